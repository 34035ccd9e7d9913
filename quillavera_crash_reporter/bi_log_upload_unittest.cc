#include "quillavera_crash_reporter/bi_log_upload.h"

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/file_path.h"
#include "base/file_util.h"
#include "gtest/gtest.h"
#include "quillavera_crash_reporter/reporter_globals.h"
#include "quillavera_crash_reporter/reporter_paths.h"
#include "qzcrypto/crypt_file_helper.h"
#include "testing/crash_common/held_file.h"
#include "testing/crash_common/log_encryption_off.h"
#include "testing/crash_common/temp_app_data.h"
#include "upload/report_sender.h"
#include "zip/zip_interface.h"

namespace {

// No feedback server is named, so every post fails at once (the test
// build's endpoint is then the discard port of 127.0.0.1).
class BiLogUploadTest : public TempAppDataTest {
 protected:
  void SetUp() override {
    TempAppDataTest::SetUp();
    ASSERT_TRUE(base::CreateDirectory(
        base::FilePath(GetLocalDataFolder() + L"\\Log")));
    SetEnvironmentVariableW(L"QV_TEST_FEEDBACK_PORT", nullptr);
    CreateReportSender();
  }
  void TearDown() override {
    for (HANDLE held : held_) CloseHandle(held);
    DestroyReportSender();
    TempAppDataTest::TearDown();
  }
  static bool Exists(const std::wstring& path) {
    return base::PathExists(base::FilePath(path));
  }
  static std::string Read(const std::wstring& path) {
    std::string bytes;
    EXPECT_TRUE(base::ReadFileToString(base::FilePath(path), &bytes)) << path;
    return bytes;
  }
  static std::string Encrypted(std::string bytes) {
    EXPECT_EQ(0, CryptFileHelper::GetInstance()->ForceEncryptBuffer(bytes));
    return bytes;
  }
  // Opens |path| as another program may hold it; closed with the test.
  HANDLE Hold(const std::wstring& path, DWORD access, DWORD share) {
    HANDLE held = CreateFileW(path.c_str(), access, share, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(INVALID_HANDLE_VALUE, held) << GetLastError();
    held_.push_back(held);
    return held;
  }
  void Release(HANDLE held) {
    CloseHandle(held);
    held_.erase(std::find(held_.begin(), held_.end(), held));
  }
  // From now on every post reaches a stand-in that keeps the one entry of
  // the archive it carried and answers 200 when |accept|, else 500.
  void WatchPosts(bool accept) {
    ReportSender::Options options;
    options.transport = [this, accept](
                            const std::wstring&, const http_upload::StringMap&,
                            const http_upload::StringMap&,
                            const http_upload::StringMap& files, const int*,
                            std::wstring*, int* status) {
      posted_.push_back(OnlyEntryOf(files.at(L"crashInfo")));
      *status = accept ? 200 : 500;
      return accept;
    };
    SetReportSenderForTesting(new ReportSender(std::wstring(), options));
  }
  static std::string OnlyEntryOf(const std::wstring& zip_path) {
    ZipHandle zip = ZipOpenReader(zip_path.c_str(), 0, kZipFileName, nullptr);
    if (!zip) return "<no archive>";
    ZipEntryW archive = {}, entry = {};
    ZipResult result = ZipGetItem(zip, -1, &archive);
    if (result == kZipOk && archive.index != 1) result = kZipNotFound;
    if (result == kZipOk) result = ZipGetItem(zip, 0, &entry);
    // One piece takes it all; the call after it reports the check.
    std::string bytes(entry.uncompressed_size + 1, '\0');
    if (result == kZipOk) {
      result = ZipUnzipItem(zip, 0, &bytes[0],
                            static_cast<uint32_t>(bytes.size()), kZipMemory);
    }
    if (result == kZipMoreData) {
      result = ZipUnzipItem(zip, 0, &bytes[0],
                            static_cast<uint32_t>(bytes.size()), kZipMemory);
    }
    ZipCloseReader(zip);
    bytes.resize(entry.uncompressed_size);
    return result == kZipOk ? bytes : "<unreadable archive>";
  }

  std::vector<HANDLE> held_;
  std::vector<std::string> posted_;
};

TEST_F(BiLogUploadTest, NothingToPackPostsNothingAndLeavesNoArchive) {
  const std::wstring zip = GetLocalDataFolder() + L"\\BI.zip";
  EXPECT_FALSE(UploadCrashData(L"uid=1", GetBiLogBackupPath() + L"de", zip));
  EXPECT_FALSE(Exists(zip));
}

// The archive holds the records in plain text; they stay in the backup.
TEST_F(BiLogUploadTest, FailedPostRemovesTheArchive) {
  const std::wstring plain = GetBiLogBackupPath() + L"de";
  const std::wstring zip = GetLocalDataFolder() + L"\\BI.zip";
  Write(plain, "1\x01" "crash\x01{}\n");
  EXPECT_FALSE(UploadCrashData(L"uid=1\r\n", plain, zip));
  EXPECT_FALSE(Exists(zip));
  EXPECT_TRUE(Exists(plain));
}

TEST_F(BiLogUploadTest, WithoutAReportSenderNoArchiveStays) {
  const std::wstring plain = GetBiLogBackupPath() + L"de";
  const std::wstring zip = GetLocalDataFolder() + L"\\BI.zip";
  Write(plain, "1\x01" "crash\x01{}\n");
  DestroyReportSender();
  EXPECT_FALSE(UploadCrashData(L"uid=1", plain, zip));
  EXPECT_FALSE(Exists(zip));
}

const char kEarlier[] = "1\x01" "crash\x01{\"run\": \"1\"}\n";
const char kNewer[] = "2\x01" "crash\x01{\"run\": \"2\"}\n";

// The backup, left unsent, refused the newer records, which only the plain
// file holds; the post fails. They must not go with the plain file.
TEST_F(BiLogUploadTest, RecordsTheBackupLacksTakeItsPlaceAfterAFailedPost) {
  const std::wstring backup = GetBiLogBackupPath();
  Write(backup, Encrypted(kEarlier));
  Write(backup + L"de", kNewer);
  UploadBiLog(L"uid=1");
  EXPECT_EQ(Encrypted(std::string(kEarlier) + kNewer), Read(backup));
  EXPECT_FALSE(Exists(GetBiLogPath()));
  EXPECT_FALSE(Exists(backup + L"de"));
  EXPECT_FALSE(Exists(backup + L"de.tmp"));
  EXPECT_FALSE(Exists(backup + L".tmp"));
}

TEST_F(BiLogUploadTest, RecordsAHeldBackupLacksJoinTheBiLogAfterAFailedPost) {
  const std::wstring backup = GetBiLogBackupPath();
  const std::wstring plain = backup + L"de";
  Write(backup, Encrypted(kEarlier));
  Write(plain, kNewer);
  Hold(backup, GENERIC_READ, FILE_SHARE_READ);
  // The client holds the BI log too: only the plain file can keep them.
  HANDLE bi_log = Hold(GetBiLogPath(), GENERIC_READ | GENERIC_WRITE, 0);
  UploadBiLog(L"uid=1");
  EXPECT_EQ(std::string(kEarlier) + kNewer, Read(plain));
  EXPECT_FALSE(Exists(plain + L".tmp"));
  // Once the BI log is free, the newer records join it, encrypted.
  Release(bi_log);
  UploadBiLog(L"uid=1");
  EXPECT_EQ(Encrypted(kNewer), Read(GetBiLogPath()));
  EXPECT_EQ(Encrypted(kEarlier), Read(backup));
  EXPECT_FALSE(Exists(plain));
  EXPECT_FALSE(Exists(plain + L".tmp"));
}

// No backup was written (or it cannot be read), so the plain file was
// posted itself, and the post failed: its records stay, encrypted.
TEST_F(BiLogUploadTest, PlainFileRecordsStayEncryptedWhenTheBackupIsUnread) {
  const std::wstring backup = GetBiLogBackupPath();
  const std::wstring plain = backup + L"de";
  const struct {
    const char* what;
    bool backup_held;  // else there is none
  } cases[] = {{"no backup", false}, {"backup held exclusively", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DeleteFileW(backup.c_str());
    DeleteFileW(GetBiLogPath().c_str());
    Write(plain, kNewer);
    HANDLE held = nullptr;
    if (c.backup_held) {
      Write(backup, Encrypted(kEarlier));
      held = Hold(backup, GENERIC_READ | GENERIC_WRITE, 0);
    }
    UploadBiLog(L"uid=1");
    if (held) Release(held);
    // The backup, whose place nothing else takes, or else the BI log that
    // the next start hands the backup over to.
    EXPECT_EQ(Encrypted(kNewer), Read(c.backup_held ? GetBiLogPath() : backup));
    if (c.backup_held) {
      EXPECT_EQ(Encrypted(kEarlier), Read(backup));
    }
    EXPECT_FALSE(Exists(plain));
    EXPECT_FALSE(Exists(plain + L".tmp"));
    // Packed for the post and removed after it failed.
    EXPECT_FALSE(Exists(GetLocalDataFolder() + L"\\BI.zip"));
  }
}

// Where nothing of it can be kept encrypted, the plain file stays whole.
TEST_F(BiLogUploadTest, PlainFileStaysWholeWhenNothingCanKeepItEncrypted) {
  const std::wstring backup = GetBiLogBackupPath();
  const std::wstring plain = backup + L"de";
  Write(backup, Encrypted(kEarlier));
  Write(plain, kNewer);
  Hold(backup, GENERIC_READ | GENERIC_WRITE, 0);
  Hold(GetBiLogPath(), GENERIC_READ | GENERIC_WRITE, 0);
  UploadBiLog(L"uid=1");
  EXPECT_EQ(kNewer, Read(plain));
  EXPECT_FALSE(Exists(plain + L".tmp"));
}

// The backup refused the newer records, and the plain file that holds them
// is held by another program, so the complete copy cannot take its place:
// the copy is what goes out, and what stays after a failed post.
TEST_F(BiLogUploadTest, PlainFileHeldDuringThePostStillSendsEveryRecord) {
  const std::wstring backup = GetBiLogBackupPath();
  const std::wstring plain = backup + L"de";
  for (const bool accepted : {true, false}) {
    SCOPED_TRACE(accepted ? "accepted" : "refused");
    posted_.clear();
    Write(backup, Encrypted(kEarlier));
    Write(plain, kNewer);
    HeldFile held(plain, GENERIC_READ, FILE_SHARE_READ);
    ASSERT_TRUE(held.held());
    WatchPosts(accepted);
    UploadBiLog(L"uid=1");
    const std::string whole = std::string(kEarlier) + kNewer;
    EXPECT_EQ(std::vector<std::string>(accepted ? 1 : 2, whole), posted_);
    if (accepted) {
      EXPECT_FALSE(Exists(backup));
    } else {
      EXPECT_EQ(Encrypted(whole), Read(backup));
    }
    EXPECT_EQ(kNewer, Read(plain));
    EXPECT_FALSE(Exists(plain + L".tmp"));
  }
}

// With log encryption off the plain file is the BI log's only form: it is
// posted itself, and goes only once delivered.
TEST_F(BiLogUploadTest, WithEncryptionOffThePlainFileGoesOnlyOnceDelivered) {
  const std::wstring backup = GetBiLogBackupPath();
  const std::wstring plain = backup + L"de";
  ScopedLogEncryptionOff encryption_off;
  for (const bool accepted : {false, true}) {
    SCOPED_TRACE(accepted ? "accepted" : "refused");
    posted_.clear();
    Write(plain, kNewer);
    WatchPosts(accepted);
    UploadBiLog(L"uid=1");
    EXPECT_EQ(std::vector<std::string>(accepted ? 1 : 2, kNewer), posted_);
    EXPECT_EQ(!accepted, Exists(plain));
    if (!accepted) {
      EXPECT_EQ(kNewer, Read(plain));
    }
    EXPECT_FALSE(Exists(backup));
    EXPECT_FALSE(Exists(GetLocalDataFolder() + L"\\BI.zip"));
  }
}

}  // namespace
