/*
 * Tests the encryption helper against a private temporary folder. They check that the singleton is
 * one object across threads and carries the product key, options and data folder. Buffers and
 * files must round-trip at the same length and match the library's own byte encryption, and names
 * outside the ANSI code page must reach the real file. Decrypted copies must be deleted only in an
 * absolute folder, and each logged record must come out encrypted. The logging test comes last
 * because logging is set up once per process.
 */
#include "qzcrypto/crypt_file_helper.h"

#include <windows.h>

#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "base/file_path.h"
#include "base/file_util.h"
#include "base/logging.h"
#include "gtest/gtest.h"
#include "qzcrypto/cryptor.h"
#include "qzcrypto/format_constants.h"
#include "testing/test_support/scoped_temp_folder.h"

namespace {

// Threads may still log through the helper while the process exits, so
// nothing may ever destroy it.
static_assert(!std::is_destructible<CryptFileHelper>::value,
              "the helper must outlive every thread that logs");

// Path joins names to the fixture's own temporary folder. Write makes the file's parent folder
// first, so nested names such as "Log\bilog.elogde" work.
class CryptFileHelperTest : public testing::Test {
 protected:
  // Fails early when the temporary folder could not be made, before any helper call runs.
  void SetUp() override { ASSERT_TRUE(folder_.valid()); }

  std::wstring Path(const std::wstring& name) { return folder_.Path(name); }
  void Write(const std::wstring& name, const std::string& bytes) {
    ASSERT_TRUE(base::CreateDirectory(base::FilePath(Path(name)).DirName()));
    ASSERT_EQ(static_cast<int>(bytes.size()),
              base::WriteFile(base::FilePath(Path(name)), bytes.data(),
                              static_cast<int>(bytes.size())));
  }
  std::string Read(const std::wstring& name) {
    std::string bytes;
    EXPECT_TRUE(base::ReadFileToString(base::FilePath(Path(name)), &bytes));
    return bytes;
  }
  bool Exists(const std::wstring& name) {
    return base::PathExists(base::FilePath(Path(name)));
  }

  ScopedTempFolder folder_{L"qzhelper"};
};

TEST_F(CryptFileHelperTest, OneInstanceWithTheProductKeyAndOptions) {
  // Eight threads race GetInstance. Each result must equal the pointer fetched afterwards, which
  // holds only if the function-local static is built once.
  std::vector<CryptFileHelper*> seen(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back(
        [&seen, i] { seen[i] = CryptFileHelper::GetInstance(); });
  for (std::thread& thread : threads) thread.join();
  CryptFileHelper* helper = CryptFileHelper::GetInstance();
  for (CryptFileHelper* other : seen) EXPECT_EQ(helper, other);

  EXPECT_TRUE(IsLogEncryptionEnabled());
  EXPECT_EQ(qzcrypto::kProductKeyMaterial, helper->key().data);
  EXPECT_EQ(256u, helper->key().length);
  EXPECT_FALSE(helper->options().with_header);
  EXPECT_EQ(1u, helper->options().cryptor_type);
  // Only the suffix is compared, since the local application-data folder differs per machine and
  // user.
  const std::wstring folder = CryptFileHelper::GetDataFolder();
  EXPECT_EQ(folder, helper->data_folder());
  EXPECT_EQ(L"\\Kestrix\\QuillaVera\\",
            folder.substr(folder.size() - wcslen(L"\\Kestrix\\QuillaVera\\")));
}

TEST_F(CryptFileHelperTest, BuffersRoundTripInPlace) {
  CryptFileHelper* helper = CryptFileHelper::GetInstance();
  const std::string plain = "cookie=abc&second field\n";
  // With the switch on, force=false and force=true must give the same bytes.
  for (bool force : {false, true}) {
    std::string data = plain;
    helper->EncryptBuffer(data, force);
    ASSERT_EQ(plain.size(), data.size());
    EXPECT_NE(plain, data);
    // The same bytes as the library with the product key and type 1.
    std::string expected = plain;
    // The expected bytes come from the library's primitives: the single-byte cryptor with the byte
    // derived from the 256-byte product key.
    qzcrypto::EncryptBytes(
        reinterpret_cast<uint8_t*>(&expected[0]), expected.size(),
        qzcrypto::DeriveKeyByte(qzcrypto::kProductKeyMaterial, 256));
    EXPECT_EQ(expected, data);
    helper->DecryptBuffer(data, force);
    EXPECT_EQ(plain, data);
  }
  // For an empty string, the switched call leaves it empty and the forced call reports -2.
  std::string empty;
  helper->EncryptBuffer(empty, false);
  EXPECT_EQ("", empty);
  EXPECT_EQ(-2, helper->ForceEncryptBuffer(empty));

  // The char* overload decrypts what ForceEncryptBuffer made, returning 0 while the switch is on.
  std::string data = plain;
  EXPECT_EQ(0, helper->ForceEncryptBuffer(data));
  EXPECT_EQ(0, helper->DecryptBuffer(&data[0], data.size()));
  EXPECT_EQ(plain, data);
}

TEST_F(CryptFileHelperTest, FilesRoundTripAtTheSameLength) {
  CryptFileHelper* helper = CryptFileHelper::GetInstance();
  // 70000 bytes cycling through 0..250, so every byte value below 251, zero included, appears in
  // the file.
  std::string plain(70000, '\0');
  for (size_t i = 0; i < plain.size(); ++i)
    plain[i] = static_cast<char>(i % 251);
  Write(L"bi.plain", plain);
  ASSERT_EQ(0, helper->EncryptFile(Path(L"bi.plain"), Path(L"bi.enc")));
  const std::string encrypted = Read(L"bi.enc");
  EXPECT_EQ(plain.size(), encrypted.size());
  EXPECT_NE(plain, encrypted);
  ASSERT_EQ(0, helper->DecryptFile(Path(L"bi.enc"), Path(L"bi.back")));
  EXPECT_EQ(plain, Read(L"bi.back"));
  // A missing source gives -1 and must leave no destination file behind.
  EXPECT_EQ(-1, helper->DecryptFile(Path(L"missing"), Path(L"bi.back2")));
  EXPECT_FALSE(Exists(L"bi.back2"));
}

// "Ŝ" has no exact ANSI form; best-fit mapping would turn it into "S" and
// name a different file that exists beside it.
TEST_F(CryptFileHelperTest, NamesOutsideTheAnsiCodePageLeaveBestFitTwinsAlone) {
  CryptFileHelper* helper = CryptFileHelper::GetInstance();
  const std::wstring kHat = L"\x015Cimon";
  Write(kHat + L".txt", "the real file");
  Write(L"Simon.txt", "the twin");
  Write(L"Simon.enc", "twin's encrypted copy");
  Write(L"Simon.back", "twin's plain copy");

  // The exact ANSI conversion fails for this name, so both calls go to the UTF-8 functions;
  // success shows they reached the real file.
  ASSERT_EQ(0, helper->EncryptFile(Path(kHat + L".txt"), Path(kHat + L".enc")));
  ASSERT_EQ(0,
            helper->DecryptFile(Path(kHat + L".enc"), Path(kHat + L".back")));
  EXPECT_EQ("the real file", Read(kHat + L".back"));
  // 13 bytes, the length of "the real file": the encrypted copy kept the plain length.
  EXPECT_EQ(13u, Read(kHat + L".enc").size());

  // The twins keep their bytes, so nothing was read from or written to the best-fit name.
  EXPECT_EQ("the twin", Read(L"Simon.txt"));
  EXPECT_EQ("twin's encrypted copy", Read(L"Simon.enc"));
  EXPECT_EQ("twin's plain copy", Read(L"Simon.back"));
}

TEST_F(CryptFileHelperTest, DeletesTheDecryptedCopiesThatExist) {
  // A trailing backslash is added because DeleteDecryptedCopiesIn joins names without a separator.
  const std::wstring folder = folder_.path() + L"\\";
  Write(kDecryptedLogName, "log");
  Write(kDecryptedBiLogName, "bi");
  Write(L"quillavera.elog", "encrypted log stays");
  Write(L"Log\\bilog.elog", "encrypted BI log stays");
  // "ad\apm.de" does not exist: no harm.
  DeleteDecryptedCopiesIn(folder);
  EXPECT_FALSE(Exists(kDecryptedLogName));
  EXPECT_FALSE(Exists(kDecryptedBiLogName));
  EXPECT_TRUE(Exists(L"quillavera.elog"));
  EXPECT_TRUE(Exists(L"Log\\bilog.elog"));

  Write(kDecryptedApmName, "apm");
  DeleteDecryptedCopiesIn(folder);
  EXPECT_FALSE(Exists(kDecryptedApmName));

  // DeleteFile passes on DeleteFileW's result: true the first time, false once the file is gone.
  Write(L"gone", "x");
  CryptFileHelper* helper = CryptFileHelper::GetInstance();
  EXPECT_TRUE(helper->DeleteFile(Path(L"gone")));
  EXPECT_FALSE(helper->DeleteFile(Path(L"gone")));
}

// An unknown data folder ("") or a relative one would name files of the
// working folder, which are not the product's.
TEST_F(CryptFileHelperTest, NoFolderOrARelativeOneDeletesNothing) {
  base::FilePath original;
  ASSERT_TRUE(base::GetCurrentDirectory(&original));
  // The working folder becomes the temporary folder, so any relative name that got resolved would
  // hit the planted files.
  ASSERT_TRUE(base::SetCurrentDirectory(base::FilePath(folder_.path())));
  const std::wstring names[] = {kDecryptedLogName, kDecryptedApmName,
                                kDecryptedBiLogName};
  for (const std::wstring& name : names) {
    Write(name, "the working folder's");
    Write(L"sub\\" + name, "the working folder's");
  }
  // The temporary path's drive letter and colon followed by "sub\", for example "C:sub\":
  // drive-relative, which IsAbsolute rejects.
  const std::wstring drive_relative = folder_.path().substr(0, 2) + L"sub\\";
  for (const std::wstring& folder : {std::wstring(), std::wstring(L"sub\\"),
                                     std::wstring(L".\\sub\\"), drive_relative})
    DeleteDecryptedCopiesIn(folder);
  // The working folder is restored before the checks, which use absolute paths built from the
  // temporary folder.
  ASSERT_TRUE(base::SetCurrentDirectory(original));
  for (const std::wstring& name : names) {
    EXPECT_TRUE(Exists(name)) << name;
    EXPECT_TRUE(Exists(L"sub\\" + name)) << name;
  }
}

TEST_F(CryptFileHelperTest, LogRecordTransformIsTheBufferEncryption) {
  // The record is shaped like a log line; the transform must produce exactly the bytes of the
  // switched buffer encryption.
  std::string record = "[1:2:1210/101010:3:INFO:x.cc(1)] text\n";
  std::string expected = record;
  CryptFileHelper::GetInstance()->EncryptBuffer(expected, false);
  EXPECT_TRUE(EncryptLogRecord(&record[0], record.size()));
  EXPECT_EQ(expected, record);
  // A zero-length record returns true through the early exit, without dereferencing the pointer.
  EXPECT_TRUE(EncryptLogRecord(nullptr, 0));
}

// Last: the logging facility is set up once per process. One record in,
// one encrypted record out: the transform writes nothing of its own.
TEST_F(CryptFileHelperTest, LoggedRecordsAreWrittenEncryptedOneByOne) {
  const std::wstring log = Path(L"records.elog");
  // The transform is installed before InitLogging and removed after CloseLogFile, so later logging
  // in the process is not encrypted.
  InstallLogRecordEncryption();
  base::LoggingSettings settings;
  settings.log_file = log.c_str();
  ASSERT_TRUE(base::InitLogging(settings));
  LOG(INFO) << "first record";
  LOG(WARNING) << "second record \xC5\x9C";
  base::CloseLogFile();
  base::SetLogRecordTransform(nullptr);

  std::string text = Read(L"records.elog");
  // The whole file is decrypted as one buffer, which the test expects when records were encrypted
  // one by one with nothing written between them.
  CryptFileHelper::GetInstance()->DecryptBuffer(text, false);
  // The first newline ends the first record; the 14 bytes before it must be "] first record".
  const size_t first = text.find('\n');
  ASSERT_NE(std::string::npos, first) << text;
  EXPECT_EQ("] first record", text.substr(first - 14, 14));
  // The second newline must be the file's last byte, so exactly two records were written.
  EXPECT_EQ(first + 1 + text.substr(first + 1).find('\n'), text.size() - 1);
  EXPECT_NE(std::string::npos,
            text.find("WARNING:crypt_file_helper_unittest.cc("));
  // The UTF-8 bytes of "Ŝ" come through the encryption round trip unchanged.
  EXPECT_NE(std::string::npos, text.find("] second record \xC5\x9C\n"));
}

}  // namespace
