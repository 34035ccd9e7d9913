/*
 * Tests the encrypted stream against FakeProvider, an in-memory store whose open, write, seek,
 * read and close results can be forced, and against real files in a temporary folder. The header
 * layout and the encrypted payload are checked against DeriveKeyByte and EncryptBytes, and reading
 * back checks that Tell, Seek and GetSize count payload bytes only. Further cases cover refused
 * headers, store failures surfacing as -1, the close result of written and read stores, the state
 * and argument codes, opening by path, and the seek bounds around the header.
 */
#include "qzcrypto/encrypt_file_io.h"

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "base/file_path.h"
#include "base/file_util.h"
#include "base/utf_string_conversions.h"
#include "gtest/gtest.h"
#include "qzcrypto/format_constants.h"
#include "testing/test_support/scoped_temp_folder.h"

namespace qzcrypto {
namespace {

// A byte store in memory that can be told to fail.
class FakeProvider : public IEncryptFileIOProvider {
 public:
  // The store's contents; Open in mode 0 clears them, like "wb+".
  std::string bytes;
  // One cursor shared by Read, Write and Seek, as with a single FILE.
  size_t position = 0;
  // Non-zero makes Open fail with this code and leaves |open| false.
  int32_t open_result = 0;
  // Caps the bytes each Write takes: the default means no cap, 0 fails every write, and 5 cuts the
  // six-byte header short.
  size_t write_limit = static_cast<size_t>(-1);
  // Non-zero makes every Seek fail with this code without moving.
  int32_t seek_result = 0;
  // Read then returns 0 while Eof is false, which the stream reports as an I/O error rather than
  // as the end.
  bool read_fails = false;
  // Returned by Close; -1 stands for a failed final flush.
  int32_t close_result = 0;
  // Lets a test check that the stream left no store open.
  bool open = false;

  int32_t Open(uint32_t mode) override {
    if (open_result) return open_result;
    open = true;
    if (mode == 0) bytes.clear();
    position = 0;
    return 0;
  }
  size_t Write(const void* data, size_t length) override {
    const size_t count = std::min(length, write_limit);
    // Overwrites from the cursor and extends the string past its end, as writing a file does.
    bytes.replace(position, count, static_cast<const char*>(data), count);
    position += count;
    return count;
  }
  size_t Read(void* buffer, size_t length) override {
    if (read_fails) return 0;
    // Returns what remains after the cursor; at the end this is 0 bytes with Eof true.
    const size_t count = std::min(length, bytes.size() - position);
    memcpy(buffer, bytes.data() + position, count);
    position += count;
    return count;
  }
  bool Eof() override { return !read_fails && position >= bytes.size(); }
  int32_t Seek(int32_t offset, uint32_t origin) override {
    if (seek_result) return seek_result;
    // Any origin other than set or current counts from the end.
    const size_t base = origin == kSeekSet   ? 0
                        : origin == kSeekCur ? position
                                             : bytes.size();
    position = base + offset;
    return 0;
  }
  int32_t Tell() override { return static_cast<int32_t>(position); }
  int32_t Close() override {
    open = false;
    return close_result;
  }
};

// The type is set first so SetKey finds a cryptor; |keyed| false leaves the key to a header.
// EXPECT_EQ makes a refused key fail the calling test.
std::unique_ptr<EncryptFileIO> Stream(uint32_t type, bool header,
                                      bool keyed = true) {
  std::unique_ptr<EncryptFileIO> stream = CreateEncryptFileIO();
  stream->SetCryptoType(type);
  if (keyed) {
    EXPECT_EQ(0, stream->SetKey(kProductKeyMaterial, kProductKeyLength));
  }
  stream->SetWithHeader(header);
  return stream;
}

const uint8_t kPlain[] = "payload bytes of a headed file";
// sizeof counts the terminator, hence the 1 off: 30 payload bytes.
const size_t kPlainLength = sizeof(kPlain) - 1;

TEST(EncryptFileIOTest, HeadedFileCarriesMagicAndKeyByteAndCountsPayload) {
  auto store = std::make_shared<FakeProvider>();
  std::unique_ptr<EncryptFileIO> writer = Stream(1, true);
  ASSERT_EQ(0, writer->Open(store, kOpenWrite));
  // Right after the header is written the provider is at 6, yet Tell reports 0.
  EXPECT_EQ(0, writer->Tell());
  ASSERT_EQ(static_cast<int32_t>(kPlainLength),
            writer->Write(kPlain, kPlainLength));
  EXPECT_EQ(static_cast<int32_t>(kPlainLength), writer->Tell());
  EXPECT_EQ(static_cast<int32_t>(kPlainLength), writer->GetSize());
  ASSERT_EQ(0, writer->Close());

  // 6 header bytes plus the 30-byte payload.
  ASSERT_EQ(kPlainLength + 6, store->bytes.size());
  const uint8_t key_byte =
      DeriveKeyByte(kProductKeyMaterial, kProductKeyLength);
  // Magic, a zero byte, then the key byte derived from the key material.
  EXPECT_EQ(std::string("KXQZ\0", 5) + static_cast<char>(key_byte),
            store->bytes.substr(0, 6));
  std::string payload(reinterpret_cast<const char*>(kPlain), kPlainLength);
  // The expected payload comes from EncryptBytes with the same key byte, tying type 1 to the
  // format_constants helpers.
  EncryptBytes(reinterpret_cast<uint8_t*>(&payload[0]), payload.size(),
               key_byte);
  EXPECT_EQ(payload, store->bytes.substr(6));

  // A reader needs no key material: the header brings the key byte.
  std::unique_ptr<EncryptFileIO> reader = Stream(1, true, false);
  ASSERT_EQ(0, reader->Open(store, kOpenRead));
  EXPECT_EQ(0, reader->Tell());
  EXPECT_EQ(static_cast<int32_t>(kPlainLength), reader->GetSize());
  EXPECT_EQ(0, reader->Tell());
  // Payload offset 8 is file position 14, so the Read returns the remaining 22 bytes and the next
  // Read 0 for the end.
  ASSERT_EQ(0, reader->Seek(8));
  EXPECT_EQ(8, reader->Tell());
  uint8_t buffer[64] = {};
  ASSERT_EQ(static_cast<int32_t>(kPlainLength - 8),
            reader->Read(buffer, sizeof(buffer)));
  EXPECT_EQ(0, memcmp(kPlain + 8, buffer, kPlainLength - 8));
  EXPECT_EQ(0, reader->Read(buffer, sizeof(buffer)));
}

TEST(EncryptFileIOTest, WithoutHeaderOrWithTypeZeroNothingPrecedesThePayload) {
  struct Case {
    uint32_t type;
    bool header;
  } cases[] = {{1, false}, {0, true}, {0, false}};
  for (const Case& c : cases) {
    auto store = std::make_shared<FakeProvider>();
    std::unique_ptr<EncryptFileIO> writer = Stream(c.type, c.header);
    ASSERT_EQ(0, writer->Open(store, kOpenWrite));
    ASSERT_EQ(static_cast<int32_t>(kPlainLength),
              writer->Write(kPlain, kPlainLength));
    writer->Close();
    EXPECT_EQ(kPlainLength, store->bytes.size()) << c.type << c.header;
    const bool plain =
        store->bytes ==
        std::string(reinterpret_cast<const char*>(kPlain), kPlainLength);
    // Type 0 stores the bytes unchanged; type 1 changes them.
    EXPECT_EQ(c.type == 0, plain) << c.type << c.header;
  }
}

// A cryptor chosen after the key was given works with that key, and the
// header names the key the payload was written with.
TEST(EncryptFileIOTest, ATypeSetAfterTheKeyKeepsTheKey) {
  const uint8_t key_byte =
      DeriveKeyByte(kProductKeyMaterial, kProductKeyLength);
  std::string expected(reinterpret_cast<const char*>(kPlain), kPlainLength);
  EncryptBytes(reinterpret_cast<uint8_t*>(&expected[0]), expected.size(),
               key_byte);
  // With first type 0 the key is given to that cryptor, with 1 to a type-1 one; either way
  // SetCryptoType(1) below must re-key from the kept key.
  for (uint32_t first_type : {0u, 1u}) {
    for (bool header : {true, false}) {
      SCOPED_TRACE(testing::Message() << first_type << " " << header);
      auto store = std::make_shared<FakeProvider>();
      std::unique_ptr<EncryptFileIO> writer = Stream(first_type, header);
      ASSERT_EQ(0, writer->SetCryptoType(1));
      ASSERT_EQ(0, writer->Open(store, kOpenWrite));
      ASSERT_EQ(static_cast<int32_t>(kPlainLength),
                writer->Write(kPlain, kPlainLength));
      ASSERT_EQ(0, writer->Close());
      const size_t offset = header ? 6 : 0;
      ASSERT_EQ(offset + kPlainLength, store->bytes.size());
      if (header) {
        EXPECT_EQ(static_cast<char>(key_byte), store->bytes[5]);
      }
      EXPECT_EQ(expected, store->bytes.substr(offset));

      // The reader is keyed only without a header, so the headed case relies on the file's key
      // byte.
      std::unique_ptr<EncryptFileIO> reader = Stream(1, header, !header);
      ASSERT_EQ(0, reader->Open(store, kOpenRead));
      uint8_t buffer[64] = {};
      ASSERT_EQ(static_cast<int32_t>(kPlainLength),
                reader->Read(buffer, sizeof(buffer)));
      EXPECT_EQ(0, memcmp(kPlain, buffer, kPlainLength));
    }
  }
}

TEST(EncryptFileIOTest, BadHeadersAreRefused) {
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"shorter than a header", std::string("KXQZ\0", 5)},
      {"empty", std::string()},
      {"wrong magic", std::string("KXQY\0\x01payload", 13)},
  };
  for (const Case& c : cases) {
    auto store = std::make_shared<FakeProvider>();
    store->bytes = c.bytes;
    std::unique_ptr<EncryptFileIO> reader = Stream(1, true, false);
    // -3 is the bad-header code.
    EXPECT_EQ(-3, reader->Open(store, kOpenRead)) << c.what;
    // A stream that did not open holds nothing open.
    EXPECT_FALSE(store->open) << c.what;
    uint8_t buffer[8];
    // -4, wrong state: the failed Open left the stream closed.
    EXPECT_EQ(-4, reader->Read(buffer, sizeof(buffer))) << c.what;
  }
}

TEST(EncryptFileIOTest, StoreFailuresAreIoErrors) {
  {
    auto store = std::make_shared<FakeProvider>();
    store->open_result = 2;  // ENOENT
    EXPECT_EQ(-1, Stream(1, false)->Open(store, kOpenRead));
  }
  {
    auto store = std::make_shared<FakeProvider>();
    store->write_limit = 5;
    // The 5-byte limit shortens the six-byte header, so Open fails with -1.
    EXPECT_EQ(-1, Stream(1, true)->Open(store, kOpenWrite));  // header
  }
  {
    auto store = std::make_shared<FakeProvider>();
    store->bytes = "KXQZ";
    // ReadHeader's seek to the start fails before any byte is read.
    store->seek_result = -7;
    EXPECT_EQ(-1, Stream(1, true)->Open(store, kOpenRead));
  }
  {
    auto store = std::make_shared<FakeProvider>();
    store->bytes = "some bytes";
    std::unique_ptr<EncryptFileIO> reader = Stream(1, false);
    ASSERT_EQ(0, reader->Open(store, kOpenRead));
    // Set after Open, which needs no read without a header, so the first Read gets 0 bytes without
    // end of file.
    store->read_fails = true;
    uint8_t buffer[8];
    EXPECT_EQ(-1, reader->Read(buffer, sizeof(buffer)));
  }
  {
    auto store = std::make_shared<FakeProvider>();
    std::unique_ptr<EncryptFileIO> writer = Stream(1, false);
    ASSERT_EQ(0, writer->Open(store, kOpenWrite));
    // A write that takes no bytes is an I/O error.
    store->write_limit = 0;
    EXPECT_EQ(-1, writer->Write(kPlain, kPlainLength));
  }
}

// A written store whose close fails (its last flush found the disk full)
// may have lost bytes: the stream's close is no success then, whether its
// writes got through or failed too. A store only read lost nothing.
TEST(EncryptFileIOTest, AWrittenStoreThatFailsToCloseFailsTheClose) {
  for (bool writes_fail : {false, true}) {
    SCOPED_TRACE(writes_fail ? "writes fail too" : "writes got through");
    auto store = std::make_shared<FakeProvider>();
    std::unique_ptr<EncryptFileIO> writer = Stream(1, false);
    ASSERT_EQ(0, writer->Open(store, kOpenWrite));
    if (writes_fail) store->write_limit = 0;
    // The Write result is ignored; only Close is under test.
    writer->Write(kPlain, kPlainLength);
    store->close_result = -1;
    EXPECT_EQ(-1, writer->Close());
    EXPECT_FALSE(store->open);
    // Closed now: a second close has nothing left to report.
    EXPECT_EQ(0, writer->Close());
  }
  auto store = std::make_shared<FakeProvider>();
  store->bytes = "some bytes";
  std::unique_ptr<EncryptFileIO> reader = Stream(1, false);
  ASSERT_EQ(0, reader->Open(store, kOpenRead));
  store->close_result = -1;
  // A read store's failed close is ignored.
  EXPECT_EQ(0, reader->Close());
}

TEST(EncryptFileIOTest, OperationsOutOfStateOrWithBadArguments) {
  auto store = std::make_shared<FakeProvider>();
  uint8_t buffer[8] = {};
  std::unique_ptr<EncryptFileIO> stream = CreateEncryptFileIO();
  // No cryptor yet.
  EXPECT_EQ(-5, stream->SetKey(kProductKeyMaterial, kProductKeyLength));
  stream->SetCryptoType(1);
  EXPECT_EQ(-2, stream->SetKey(nullptr, 4));
  EXPECT_EQ(-2, stream->SetKey(kProductKeyMaterial, 0));
  EXPECT_EQ(-4, stream->Write(kPlain, kPlainLength));
  EXPECT_EQ(-4, stream->Read(buffer, sizeof(buffer)));
  EXPECT_EQ(-4, stream->GetSize());
  EXPECT_EQ(-4, stream->Tell());
  EXPECT_EQ(-4, stream->Seek(0));
  // A null provider is refused before the mode is checked.
  EXPECT_EQ(-2, stream->Open(std::shared_ptr<IEncryptFileIOProvider>(), 0));
  // Mode 2 is refused with -4 even though the provider could open it.
  EXPECT_EQ(-4, stream->Open(store, 2));

  ASSERT_EQ(0, stream->Open(store, kOpenWrite));
  EXPECT_EQ(-4, stream->Open(store, kOpenWrite));
  // The key cannot change while open.
  EXPECT_EQ(-4, stream->SetKey(kProductKeyMaterial, kProductKeyLength));
  EXPECT_EQ(-2, stream->Write(nullptr, 4));
  EXPECT_EQ(-2, stream->Write(kPlain, 0));
  EXPECT_EQ(-2, stream->Read(nullptr, 4));
  // A zero-length Read returns 0 before the store is read.
  EXPECT_EQ(0, stream->Read(buffer, 0));
  EXPECT_EQ(0, stream->Close());
  EXPECT_EQ(0, stream->Close());
}

// Writes kPlain with the header, as a file at |path|.
::testing::AssertionResult WriteHeadedFile(const std::string& path) {
  // Returns an AssertionResult so ASSERT_TRUE in the callers reports the path.
  std::unique_ptr<EncryptFileIO> writer = Stream(1, true);
  if (writer->Open(path.c_str(), kOpenWrite) != 0 ||
      writer->Write(kPlain, kPlainLength) !=
          static_cast<int32_t>(kPlainLength) ||
      writer->Close() != 0) {
    return ::testing::AssertionFailure() << "cannot write " << path;
  }
  return ::testing::AssertionSuccess();
}

TEST(EncryptFileIOTest, OpensFilesByPath) {
  ScopedTempFolder folder(L"qzio");
  ASSERT_TRUE(folder.valid());
  const std::string path = base::WideToUTF8(folder.Path(L"stream.bin"));
  ASSERT_TRUE(WriteHeadedFile(path));
  int64_t size = 0;
  ASSERT_TRUE(
      base::GetFileSize(base::FilePath(folder.Path(L"stream.bin")), &size));
  // Header plus payload: 36 bytes on disk.
  EXPECT_EQ(static_cast<int64_t>(kPlainLength + 6), size);

  std::unique_ptr<EncryptFileIO> reader = Stream(1, true, false);
  ASSERT_EQ(0, reader->Open(path.c_str(), kOpenRead));
  uint8_t buffer[64] = {};
  ASSERT_EQ(static_cast<int32_t>(kPlainLength),
            reader->Read(buffer, sizeof(buffer)));
  EXPECT_EQ(0, memcmp(kPlain, buffer, kPlainLength));
  reader->Close();

  // Read mode opens "rb", so a missing file fails with -1.
  EXPECT_EQ(-1, Stream(1, false)->Open((path + ".missing").c_str(), kOpenRead));
}

// Positions count from the payload; the header is not part of it.
TEST(EncryptFileIOTest, SeekBeforeThePayloadFailsAndStaysPut) {
  ScopedTempFolder folder(L"qzseek");
  ASSERT_TRUE(folder.valid());
  const std::string path = base::WideToUTF8(folder.Path(L"headed.bin"));
  ASSERT_TRUE(WriteHeadedFile(path));

  for (bool header : {true, false}) {
    SCOPED_TRACE(header);
    // Keyed either way; with the flag off, payload positions are raw file positions and no header
    // is read.
    std::unique_ptr<EncryptFileIO> reader = Stream(1, header);
    ASSERT_EQ(0, reader->Open(path.c_str(), kOpenRead));
    ASSERT_EQ(0, reader->Seek(8));
    // Negative offsets are refused, and Tell staying at 8 shows the refusal did not move the
    // stream.
    for (int32_t offset : {-1, -6, -7, INT32_MIN}) {
      EXPECT_EQ(-2, reader->Seek(offset)) << offset;
      EXPECT_EQ(8, reader->Tell()) << offset;
    }
    // Past the header, the largest offset has no file position.
    if (header) {
      // 2147483647 plus the 6-byte offset exceeds INT32_MAX; without a header the bound check
      // accepts it, so it is not tried there.
      EXPECT_EQ(-2, reader->Seek(INT32_MAX));
    }
    EXPECT_EQ(8, reader->Tell());
    reader->Close();
  }

  std::unique_ptr<EncryptFileIO> reader = Stream(1, true, false);
  ASSERT_EQ(0, reader->Open(path.c_str(), kOpenRead));
  ASSERT_EQ(0, reader->Seek(8));
  EXPECT_EQ(-2, reader->Seek(-3));
  uint8_t buffer[64] = {};
  ASSERT_EQ(static_cast<int32_t>(kPlainLength - 8),
            reader->Read(buffer, sizeof(buffer)));
  EXPECT_EQ(0, memcmp(kPlain + 8, buffer, kPlainLength - 8));
  // Payload offset 0 is file position 6, just past the header.
  ASSERT_EQ(0, reader->Seek(0));
  ASSERT_EQ(4, reader->Read(buffer, 4));
  EXPECT_EQ(0, memcmp(kPlain, buffer, 4));
}

}  // namespace
}  // namespace qzcrypto
