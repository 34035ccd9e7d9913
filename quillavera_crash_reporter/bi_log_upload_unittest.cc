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
#include "testing/crash_common/temp_app_data.h"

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

  std::vector<HANDLE> held_;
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

}  // namespace
