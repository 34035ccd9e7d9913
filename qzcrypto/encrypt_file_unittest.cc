/*
 * Tests EncryptFile, DecryptFile and their UTF-8, buffer and string forms against files in a
 * temporary folder made for each test. The fixture writes, reads and checks files by wide name,
 * and Narrow turns each name into the UTF-8 path the library takes. The tests pin down the return
 * codes: 0 for success; -1 when a file cannot be opened, read or written; -2 for bad arguments or
 * one file given as both source and destination; -3 for a headed source shorter than its header.
 * Headed output is six bytes longer than its input.
 */
#include "qzcrypto/encrypt_file.h"

#include <windows.h>

#include <string>

#include "base/file_path.h"
#include "base/file_util.h"
#include "base/utf_string_conversions.h"
#include "gtest/gtest.h"
#include "qzcrypto/cryptor.h"
#include "qzcrypto/format_constants.h"
#include "testing/test_support/full_disk_file.h"
#include "testing/test_support/scoped_temp_folder.h"

namespace qzcrypto {
namespace {

const CryptKey kKey = {kProductKeyMaterial, kProductKeyLength};
// The first field is what the tests read back as options.with_header, and it is the only
// difference between the two option sets.
const CryptOptions kPlainOptions = {false, 1};
const CryptOptions kHeadedOptions = {true, 1};

class EncryptFileTest : public testing::Test {
 protected:
  // If the folder could not be made, each test fails here, before it touches any path.
  void SetUp() override { ASSERT_TRUE(folder_.valid()); }

  std::wstring Path(const wchar_t* name) { return folder_.Path(name); }
  // Narrow paths for the library (the temporary folder's name is ASCII).
  std::string Narrow(const wchar_t* name) {
    return base::WideToUTF8(Path(name));
  }
  // A short write fails the test, but an ASSERT inside a helper only leaves the helper, so the
  // calling test keeps running.
  void Write(const wchar_t* name, const std::string& bytes) {
    ASSERT_EQ(static_cast<int>(bytes.size()),
              base::WriteFile(base::FilePath(Path(name)), bytes.data(),
                              static_cast<int>(bytes.size())));
  }
  // Uses EXPECT rather than ASSERT so that a missing file gives an empty string and a failure that
  // names the file.
  std::string Read(const wchar_t* name) {
    std::string bytes;
    EXPECT_TRUE(base::ReadFileToString(base::FilePath(Path(name)), &bytes))
        << name;
    return bytes;
  }
  bool Exists(const wchar_t* name) {
    return base::PathExists(base::FilePath(Path(name)));
  }

  ScopedTempFolder folder_{L"qzfile"};
};

// Byte i is the low eight bits of i*13+5, so the pattern repeats every 256 bytes. For example,
// i=20 gives 265, which is stored as 9.
std::string Sample(size_t length) {
  std::string bytes(length, '\0');
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>(i * 13 + 5);
  return bytes;
}

TEST_F(EncryptFileTest, RoundTripsWithAndWithoutHeader) {
  // Sizes around both functions' chunk lengths.
  for (size_t length :
       {size_t{1}, size_t{1024}, size_t{10240}, size_t{25001}}) {
    const std::string plain = Sample(length);
    Write(L"plain", plain);
    for (const CryptOptions& options : {kPlainOptions, kHeadedOptions}) {
      ASSERT_EQ(0, EncryptFile(kKey, options, Narrow(L"plain").c_str(),
                               Narrow(L"enc").c_str()));
      const std::string encrypted = Read(L"enc");
      // The header adds six bytes, so a 1-byte input encrypted with a header gives a 7-byte file.
      EXPECT_EQ(plain.size() + (options.with_header ? 6 : 0), encrypted.size());
      // Only the last plain.size() bytes are compared, which skips the header in headed output.
      EXPECT_NE(plain, encrypted.substr(encrypted.size() - plain.size()));
      ASSERT_EQ(0, DecryptFile(kKey, options, Narrow(L"enc").c_str(),
                               Narrow(L"back").c_str()));
      EXPECT_EQ(plain, Read(L"back")) << length << options.with_header;
    }
  }
  // A headed file decrypts without key material.
  ASSERT_EQ(0, DecryptFile(CryptKey{nullptr, 0}, kHeadedOptions,
                           Narrow(L"enc").c_str(), Narrow(L"back").c_str()));
  // The last pass of the loop left the headed encryption of the 25001-byte sample in "enc", so
  // decrypting it without a key must give back that sample.
  EXPECT_EQ(Sample(25001), Read(L"back"));
}

// With plain options, an empty source gives an empty encrypted file, and that file decrypts to an
// empty file.
TEST_F(EncryptFileTest, EmptySourceGivesAnEmptyDestination) {
  Write(L"empty", "");
  ASSERT_EQ(0, EncryptFile(kKey, kPlainOptions, Narrow(L"empty").c_str(),
                           Narrow(L"enc").c_str()));
  EXPECT_EQ("", Read(L"enc"));
  ASSERT_EQ(0, DecryptFile(kKey, kPlainOptions, Narrow(L"enc").c_str(),
                           Narrow(L"back").c_str()));
  EXPECT_EQ("", Read(L"back"));
}

TEST_F(EncryptFileTest, MissingSourceLeavesTheDestinationAlone) {
  EXPECT_EQ(-1, EncryptFile(kKey, kPlainOptions, Narrow(L"missing").c_str(),
                            Narrow(L"enc").c_str()));
  // If the source cannot be opened, the destination is not even created.
  EXPECT_FALSE(Exists(L"enc"));
  EXPECT_EQ(-1, DecryptFile(kKey, kPlainOptions, Narrow(L"missing").c_str(),
                            Narrow(L"back").c_str()));
  EXPECT_FALSE(Exists(L"back"));
  // An earlier copy is not truncated by a decryption that cannot start.
  Write(L"back", "earlier copy");
  EXPECT_EQ(-1, DecryptFile(kKey, kPlainOptions, Narrow(L"missing").c_str(),
                            Narrow(L"back").c_str()));
  EXPECT_EQ("earlier copy", Read(L"back"));
  // Three bytes are fewer than the six-byte header, so the headed decryption reports -3 and does
  // not touch "back".
  Write(L"short", "KXQ");
  EXPECT_EQ(-3, DecryptFile(kKey, kHeadedOptions, Narrow(L"short").c_str(),
                            Narrow(L"back").c_str()));
  EXPECT_EQ("earlier copy", Read(L"back"));
}

// None of these files exist, so getting -2 rather than -1 shows that arguments are checked before
// anything is opened. A null key is refused for plain options here but accepted for headed ones in
// the round-trip test.
TEST_F(EncryptFileTest, BadArguments) {
  const std::string a = Narrow(L"a");
  EXPECT_EQ(-2, EncryptFile(CryptKey{nullptr, 256}, kPlainOptions, a.c_str(),
                            a.c_str()));
  EXPECT_EQ(-2, EncryptFile(CryptKey{kProductKeyMaterial, 0}, kPlainOptions,
                            a.c_str(), a.c_str()));
  EXPECT_EQ(-2, EncryptFile(kKey, kPlainOptions, nullptr, a.c_str()));
  EXPECT_EQ(-2, EncryptFile(kKey, kPlainOptions, a.c_str(), nullptr));
  EXPECT_EQ(-2, DecryptFile(CryptKey{nullptr, 0}, kPlainOptions, a.c_str(),
                            a.c_str()));
  EXPECT_EQ(-2, DecryptFile(kKey, kPlainOptions, nullptr, a.c_str()));
  EXPECT_EQ(-2, DecryptFile(kKey, kPlainOptions, a.c_str(), nullptr));
}

// Writing the destination would cut the source before it is read: one file
// under two spellings, or two names of one file, is refused untouched.
TEST_F(EncryptFileTest, OneFileAsSourceAndDestinationIsRefused) {
  const std::string plain = Sample(3000);
  Write(L"one", plain);
  // The hard link gives the same file a second name, which string comparison of the paths cannot
  // catch.
  ASSERT_TRUE(CreateHardLinkW(Path(L"alias").c_str(), Path(L"one").c_str(),
                              nullptr));
  const std::string one = Narrow(L"one");
  // Differs from "one" only in case, and Windows file names ignore case, so it names the same
  // file.
  const std::string upper = Narrow(L"ONE");
  const std::string alias = Narrow(L"alias");
  for (const std::string& other : {one, upper, alias}) {
    for (const CryptOptions& options : {kPlainOptions, kHeadedOptions}) {
      EXPECT_EQ(-2, EncryptFile(kKey, options, one.c_str(), other.c_str()));
      EXPECT_EQ(-2, DecryptFile(kKey, options, one.c_str(), other.c_str()));
      EXPECT_EQ(-2, EncryptFileUtf8(kKey, options, other.c_str(), one.c_str()));
      EXPECT_EQ(-2, DecryptFileUtf8(kKey, options, other.c_str(), one.c_str()));
      // After every refusal the source must still hold its original bytes.
      EXPECT_EQ(plain, Read(L"one")) << other;
    }
  }
  // A copy is another file.
  Write(L"copy", plain);
  EXPECT_EQ(0, EncryptFile(kKey, kPlainOptions, one.c_str(),
                           Narrow(L"copy").c_str()));
  EXPECT_NE(plain, Read(L"copy"));
}

// A file that opens but whose reads fail: under Wine, the host's
// /proc/self/mem, which cannot be read at offset 0.
const char kUnreadableFile[] = "Z:\\proc\\self\\mem";

// A source that cannot be read to its end is no success, and the file
// written stays open for nobody: the crash flow deletes it right after.
TEST_F(EncryptFileTest, ReadErrorsFailAndCloseTheDestination) {
  // Checks that this platform has a file that opens but fails reads; otherwise the test is
  // skipped.
  FILE* unreadable = fopen(kUnreadableFile, "rb");
  if (!unreadable) GTEST_SKIP() << "no file here fails its reads";
  char byte;
  const bool read_fails =
      fread(&byte, 1, 1, unreadable) == 0 && ferror(unreadable);
  fclose(unreadable);
  ASSERT_TRUE(read_fails);

  EXPECT_EQ(-1, DecryptFile(kKey, kPlainOptions, kUnreadableFile,
                            Narrow(L"back").c_str()));
  // Deleting succeeds only if the library has closed its handle to the destination.
  EXPECT_TRUE(DeleteFileW(Path(L"back").c_str()));
  EXPECT_EQ(-1, EncryptFile(kKey, kPlainOptions, kUnreadableFile,
                            Narrow(L"enc").c_str()));
  EXPECT_TRUE(DeleteFileW(Path(L"enc").c_str()));
}

// A destination whose disk refuses the bytes (they wait in the stream's
// buffer until the close) is no file written: callers keep what it was to
// replace.
TEST_F(EncryptFileTest, ADestinationWithNoRoomFails) {
  Write(L"plain", Sample(100));
  EXPECT_EQ(0, EncryptFile(kKey, kPlainOptions, Narrow(L"plain").c_str(),
                           Narrow(L"enc").c_str()));
  // The bytes that cannot be written surface only when the stream is flushed or closed, and that
  // failure must still give -1.
  EXPECT_EQ(-1, EncryptFile(kKey, kPlainOptions, Narrow(L"plain").c_str(),
                            kFullDiskFile));
  EXPECT_EQ(-1, DecryptFile(kKey, kPlainOptions, Narrow(L"enc").c_str(),
                            kFullDiskFile));
}

TEST_F(EncryptFileTest, FilesCloseWhenTheDestinationCannotBeMade) {
  Write(L"enc", Sample(100));
  // The nested folders do not exist, so opening the destination fails after the source has been
  // opened.
  EXPECT_EQ(-1, DecryptFile(kKey, kPlainOptions, Narrow(L"enc").c_str(),
                            Narrow(L"no\\such\\folder").c_str()));
  // Deleting the source succeeds only if the failed call closed it.
  EXPECT_TRUE(DeleteFileW(Path(L"enc").c_str()));
}

TEST_F(EncryptFileTest, Utf8FormsReachNamesOutsideTheAnsiCodePage) {
  // The name holds characters outside the ANSI code page, so only the UTF-8 forms can reach the
  // file.
  const wchar_t kName[] = L"\x015Cimon \x4E2D.txt";
  const std::string plain = Sample(3000);
  Write(kName, plain);
  const std::string src = base::WideToUTF8(Path(kName));
  const std::string dst = base::WideToUTF8(Path(L"\x015Cimon.enc"));
  ASSERT_EQ(0, EncryptFileUtf8(kKey, kPlainOptions, src.c_str(), dst.c_str()));
  // With plain options the encrypted file is exactly as long as the input.
  EXPECT_EQ(plain.size(), Read(L"\x015Cimon.enc").size());
  const std::string back = base::WideToUTF8(Path(L"\x015Cimon.back"));
  ASSERT_EQ(0, DecryptFileUtf8(kKey, kPlainOptions, dst.c_str(), back.c_str()));
  EXPECT_EQ(plain, Read(L"\x015Cimon.back"));
}

TEST_F(EncryptFileTest, BufferToFileAndFileToString) {
  const std::string plain = Sample(5000);
  ASSERT_EQ(0,
            EncryptBufferToFile(kKey, kHeadedOptions,
                                reinterpret_cast<const uint8_t*>(plain.data()),
                                plain.size(), Narrow(L"enc").c_str()));
  EXPECT_EQ(plain.size() + 6, Read(L"enc").size());
  // "back" starts non-empty to show that the call replaces its contents rather than appending to
  // them.
  std::string back = "replaced";
  ASSERT_EQ(0, DecryptFileToString(kKey, kHeadedOptions, Narrow(L"enc").c_str(),
                                   &back));
  EXPECT_EQ(plain, back);
  // A missing source gives -1 for the string form as well.
  EXPECT_EQ(-1, DecryptFileToString(kKey, kHeadedOptions,
                                    Narrow(L"missing").c_str(), &back));
}

}  // namespace
}  // namespace qzcrypto
