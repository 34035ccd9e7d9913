/*
 * Tests ZipReader through the handle-based C interface, on archives made by the library's own
 * writer in memory or laid out byte by byte. Each archive is opened in memory with a temporary
 * base folder. The cases cover listing and lookup, reading an entry to memory in pieces,
 * extraction to files and handles kept below the base folder, CRC failures, UTF-8 names, the bound
 * on bytes extracted in all, interrupted piecewise reads, times from the UT extra block, and
 * refused handles and sources. ReadToMemory drives the piecewise protocol by calling until a
 * result other than kZipMoreData comes back.
 */
#include "zip/zip_reader.h"

#include <windows.h>

#include <stdint.h>
#include <string.h>
#include <zlib.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "testing/test_support/scoped_temp_folder.h"
#include "zip/zip_handle_record.h"
#include "zip/zip_interface.h"

namespace {

// An archive made by our own writer in memory.
std::string WriteArchive(
    const std::vector<std::pair<std::wstring, std::string>>& files) {
  // A "/" content marks a folder entry, added with kZipFolder and no data; every other pair
  // becomes a file entry from memory.
  ZipHandle writer = ZipCreate(nullptr, 64, kZipMemory);
  EXPECT_TRUE(writer);
  for (const auto& file : files) {
    if (file.second == "/") {
      EXPECT_EQ(kZipOk, ZipAddEntry(writer, file.first.c_str(), nullptr, 0,
                                    kZipFolder));
    } else {
      EXPECT_EQ(kZipOk,
                ZipAddEntry(writer, file.first.c_str(), file.second.data(),
                            static_cast<uint32_t>(file.second.size()),
                            kZipMemory));
    }
  }
  const void* data = nullptr;
  uint32_t size = 0;
  EXPECT_EQ(kZipOk, ZipGetMemory(writer, &data, &size));
  // The bytes are copied out before ZipCloseWriter, and the returned string is all the test keeps.
  std::string archive(static_cast<const char*>(data), size);
  ZipCloseWriter(writer);
  return archive;
}

// A reader of |archive| in memory, extracting below |base|.
ZipHandle OpenInMemory(const std::string& archive, const std::wstring& base) {
  return ZipOpenReader(archive.data(), static_cast<uint32_t>(archive.size()),
                       kZipMemory, base.c_str());
}

// Gives the same text on every run, a mix of a repeated phrase and single bytes from the
// generator's state, so the result is long and still compressible.
std::string Noise(size_t size) {
  std::string text;
  uint32_t state = 12345;
  while (text.size() < size) {
    state = state * 1103515245u + 12345u;
    text += (state >> 24) < 128 ? "log line " : std::string(1, char(state >> 16));
  }
  return text.substr(0, size);
}

// Reads entry |index| to memory |piece| bytes at a time.
ZipResult ReadToMemory(ZipHandle zip, int index, size_t piece,
                       std::string* out, int* more_calls) {
  // Each piece is zeroed and appended whole, so the short last piece leaves zeros after the
  // entry's bytes, and callers trim to the expected size. more_calls counts only the kZipMoreData
  // results.
  std::vector<char> buffer(piece);
  *more_calls = 0;
  for (;;) {
    memset(buffer.data(), 0, piece);
    const ZipResult result = ZipUnzipItem(zip, index, buffer.data(),
                                          static_cast<uint32_t>(piece),
                                          kZipMemory);
    if (result != kZipMoreData) return result;
    ++*more_calls;
    // Pieces are whole until the last one.
    out->append(buffer.data(), piece);
  }
}

std::string ReadFileBytes(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  // "<missing>" stands for a file that could not be opened, so tests can tell it from an empty
  // file.
  if (file == INVALID_HANDLE_VALUE) return "<missing>";
  std::string data(GetFileSize(file, nullptr), '\0');
  DWORD got = 0;
  ReadFile(file, &data[0], static_cast<DWORD>(data.size()), &got, nullptr);
  CloseHandle(file);
  return data;
}

TEST(ZipReaderTest, ListsFindsAndReadsOurOwnArchive) {
  const std::string big = Noise(100000);
  const std::string archive = WriteArchive(
      {{L"logs", "/"}, {L"logs\\a.txt", "hello"}, {L"Data.BIN", big}});
  ZipHandle zip =
      ZipOpenReader(archive.data(), static_cast<uint32_t>(archive.size()),
                    kZipMemory, nullptr);
  ASSERT_TRUE(zip);
  EXPECT_TRUE(IsZipReaderHandle(zip));
  EXPECT_FALSE(IsZipWriterHandle(zip));

  ZipEntry whole;
  // Index -1 describes the archive: the entry count as index and an empty name.
  EXPECT_EQ(kZipOk, ZipGetItem(zip, -1, &whole));
  EXPECT_EQ(3, whole.index);
  EXPECT_STREQ("", whole.name);

  ZipEntryW entry;
  ASSERT_EQ(kZipOk, ZipGetItem(zip, 0, &entry));
  // Names were added with backslashes, and the test expects them back with forward slashes, with a
  // trailing one on the folder.
  EXPECT_STREQ(L"logs/", entry.name);
  EXPECT_TRUE(entry.attributes & FILE_ATTRIBUTE_DIRECTORY);
  ASSERT_EQ(kZipOk, ZipGetItem(zip, 1, &entry));
  EXPECT_STREQ(L"logs/a.txt", entry.name);
  EXPECT_EQ(5, entry.uncompressed_size);
  EXPECT_FALSE(entry.attributes & FILE_ATTRIBUTE_DIRECTORY);
  // 3 is one past the last entry and -2 is below the -1 archive index; both are bad arguments.
  EXPECT_EQ(kZipBadArguments, ZipGetItem(zip, 3, &entry));
  EXPECT_EQ(kZipBadArguments, ZipGetItem(zip, -2, &entry));

  int index = 7;
  ZipEntry found;
  // The exact lookup fails on case and sets index to -1 over its earlier 7, while folding finds
  // entry 2.
  EXPECT_EQ(kZipNotFound, ZipFindItem(zip, L"data.bin", false, &index, &found));
  EXPECT_EQ(-1, index);
  EXPECT_EQ(kZipOk, ZipFindItem(zip, L"data.bin", true, &index, &found));
  EXPECT_EQ(2, index);
  EXPECT_STREQ("Data.BIN", found.name);
  EXPECT_EQ(100000, found.uncompressed_size);
  EXPECT_LT(found.compressed_size, found.uncompressed_size);
  // A 256-character name matches nothing.
  EXPECT_EQ(kZipNotFound,
            ZipFindItem(zip, std::wstring(256, L'a').c_str(), true, &index,
                        &found));

  // A piece size that does not divide the entry: 0x600 per piece, then 0.
  std::string data;
  int more = 0;
  // 100000 bytes in 4096-byte pieces are 24 whole pieces and one of 1696, so there are 25
  // kZipMoreData results and then kZipOk. data holds 25 × 4096 = 102400 bytes before it is cut
  // back.
  EXPECT_EQ(kZipOk, ReadToMemory(zip, 2, 4096, &data, &more));
  EXPECT_EQ(25, more);
  data.resize(big.size());
  EXPECT_TRUE(data == big);
  char message[64];
  // kZipLastResult asks for the message of the last call's result, here the successful final read.
  ZipReaderResultMessage(kZipLastResult, message, sizeof(message));
  EXPECT_STREQ("Success", message);
  EXPECT_EQ(kZipOk, ZipCloseReader(zip));
}

// Flips a byte in the data of the single entry "a" (stored, so the byte is
// the data itself): the CRC no longer matches.
TEST(ZipReaderTest, MemoryExtractionReportsABadCrc) {
  ScopedTempFolder temp(L"zip-crc");
  ASSERT_TRUE(temp.valid());
  // The entry is stored, so its bytes appear in the archive as written and can be found and
  // changed.
  std::string archive = WriteArchive({{L"a.zip", "abcdefgh"}});
  const size_t at = archive.find("abcdefgh");
  ASSERT_NE(std::string::npos, at);
  archive[at + 3] = 'X';
  ZipHandle zip =
      ZipOpenReader(archive.data(), static_cast<uint32_t>(archive.size()),
                    kZipMemory, nullptr);
  ASSERT_TRUE(zip);
  std::string data;
  int more = 0;
  // 8 bytes in 3-byte pieces come as 3, 3 and 2, so there are three kZipMoreData results; the zero
  // read that follows fails the data check.
  EXPECT_EQ(kZipCorrupt, ReadToMemory(zip, 0, 3, &data, &more));
  EXPECT_EQ(3, more);
  const std::wstring folder = temp.path() + L"\\";
  ZipCloseReader(zip);
  zip = ZipOpenReader(archive.data(), static_cast<uint32_t>(archive.size()),
                      kZipMemory, folder.c_str());
  // Extraction to a file reports the same bad entry as kZipWriteFailed, the result CopyEntryTo
  // gives when the data check fails.
  EXPECT_EQ(kZipWriteFailed, ZipUnzipItem(zip, 0, L"a.zip", 0, kZipFileName));
  ZipCloseReader(zip);
}

TEST(ZipReaderTest, ExtractsFilesAndFoldersOnlyBelowTheBaseFolder) {
  const std::string archive = WriteArchive(
      {{L"sub\\deeper", "/"}, {L"sub\\f.txt", "file data"}});
  // The base folder sits one level down in a fresh folder, so a file that
  // escapes it lands where the test can see it and is removed with the rest.
  ScopedTempFolder temp(L"zip-extract");
  ASSERT_TRUE(temp.valid());
  const std::wstring base = temp.Path(L"base") + L"\\";
  ASSERT_TRUE(CreateDirectoryW(base.c_str(), nullptr));
  // The path a parent step in the target would reach; the test checks at the end that nothing was
  // written there.
  const std::wstring escaped = base + L"..\\up.txt";
  ZipHandle zip =
      ZipOpenReader(archive.data(), static_cast<uint32_t>(archive.size()),
                    kZipMemory, base.c_str());
  ASSERT_TRUE(zip);
  // Entry 0 is a folder: its own name makes sub\deeper, and the target is ignored.
  EXPECT_EQ(kZipOk, ZipUnzipItem(zip, 0, L"ignored", 0, kZipFileName));
  EXPECT_NE(INVALID_FILE_ATTRIBUTES,
            GetFileAttributesW((base + L"sub\\deeper").c_str()));
  // Forward slashes in the target are accepted, and the folders x and y are made first.
  EXPECT_EQ(kZipOk, ZipUnzipItem(zip, 1, L"x/y/out.txt", 0, kZipFileName));
  EXPECT_EQ("file data", ReadFileBytes(base + L"x\\y\\out.txt"));

  // Parent steps, rooted paths, a drive-relative path, a path ending in a parent step, and the
  // empty name; each must be refused before anything is created.
  const wchar_t* kEscapes[] = {L"..\\up.txt", L"x/../../up.txt", L"/abs.txt",
                               L"\\abs.txt", L"C:up.txt", L"x\\..",
                               L""};
  for (const wchar_t* target : kEscapes) {
    EXPECT_EQ(kZipBadArguments, ZipUnzipItem(zip, 1, target, 0, kZipFileName))
        << target;
  }
  // None of the refused targets wrote the file one level above the base.
  EXPECT_EQ("<missing>", ReadFileBytes(escaped));

  // To a handle: the bytes, and nothing for a folder entry.
  const std::wstring copy = base + L"copy.txt";
  HANDLE file = CreateFileW(copy.c_str(), GENERIC_WRITE, 0, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  // The folder entry writes nothing, so the copy holds only the file entry's 9 bytes.
  EXPECT_EQ(kZipOk, ZipUnzipItem(zip, 0, file, 0, kZipHandle));
  EXPECT_EQ(kZipOk, ZipUnzipItem(zip, 1, file, 0, kZipHandle));
  CloseHandle(file);
  EXPECT_EQ("file data", ReadFileBytes(copy));
  EXPECT_EQ(kZipOk, ZipCloseReader(zip));
}

// Names marked UTF-8 (flag bit 11) read back as they went in, in every
// form: described, found, and extracted under their own names.
TEST(ZipReaderTest, ReadsUtf8NamesBack) {
  // The narrow expectations below depend on the ANSI code page, so the test runs only under 1252.
  if (GetACP() != 1252) GTEST_SKIP() << "expects the code page 1252";
  const std::wstring chinese = L"\u4e2d\u6587.log";
  const std::wstring folder = L"\u6587\u4ef6\u5939";
  const std::string archive = WriteArchive({{chinese, "one"},
                                            {L"\u65e5\u672c.log", "two"},
                                            {L"caf\u00e9.log", "three"},
                                            {folder, "/"}});
  ScopedTempFolder temp(L"zip-utf8-names");
  ASSERT_TRUE(temp.valid());
  const std::wstring base = temp.path() + L"\\";
  ZipHandle zip = OpenInMemory(archive, base);
  ASSERT_TRUE(zip);
  ZipEntryW wide;
  ASSERT_EQ(kZipOk, ZipGetItem(zip, 0, &wide));
  EXPECT_EQ(chinese, wide.name);
  ASSERT_EQ(kZipOk, ZipGetItem(zip, 2, &wide));
  EXPECT_EQ(L"caf\u00e9.log", std::wstring(wide.name));
  // The ANSI form shows what the code page lacks as '?'.
  ZipEntry narrow;
  ASSERT_EQ(kZipOk, ZipGetItem(zip, 0, &narrow));
  // Each of the two Chinese characters becomes one '?' in the narrow form.
  EXPECT_STREQ("??.log", narrow.name);
  ASSERT_EQ(kZipOk, ZipGetItem(zip, 2, &narrow));
  // é exists in 1252, so it survives as a single byte.
  EXPECT_STREQ("caf\xe9.log", narrow.name);

  int index = -1;
  // Folding the ASCII "LOG" matches entry 1, while the other characters must match exactly.
  EXPECT_EQ(kZipOk, ZipFindItem(zip, L"\u65e5\u672c.LOG", true, &index,
                                &wide));
  EXPECT_EQ(1, index);
  // Only ASCII letters differ here, so folding finds entry 2.
  EXPECT_EQ(kZipOk, ZipFindItem(zip, L"CAF\u00e9.log", true, &index, &narrow));
  EXPECT_EQ(2, index);
  // Only ASCII letters fold; and the look-alike is another name.
  EXPECT_EQ(kZipNotFound, ZipFindItem(zip, L"CAF\u00c9.log", true, &index,
                                      &wide));
  // The narrow rendering is not a name: lookup compares against the stored name in wide form.
  EXPECT_EQ(kZipNotFound, ZipFindItem(zip, L"??.log", false, &index, &wide));

  ASSERT_EQ(kZipOk, ZipGetItem(zip, 0, &wide));
  // Extracted under its own wide name, the file appears below the base with that name.
  EXPECT_EQ(kZipOk, ZipUnzipItem(zip, 0, wide.name, 0, kZipFileName));
  EXPECT_EQ("one", ReadFileBytes(base + chinese));
  // The ANSI form of extraction takes a marked folder name as UTF-8 too.
  EXPECT_EQ(kZipOk, ZipUnzipItem(zip, 3, L"ignored", 0, kZipFileName));
  EXPECT_NE(INVALID_FILE_ATTRIBUTES,
            GetFileAttributesW((base + folder).c_str()));
  EXPECT_EQ(kZipOk, ZipCloseReader(zip));
}

// What one reader extracts in all stays within its limit, whatever the
// kind: the entry that would pass it is refused before anything of it is
// written, and smaller ones still fit.
TEST(ZipReaderTest, BoundsWhatIsExtractedInAll) {
  // Three 1000-byte entries and one of 400, measured against a limit of 2500.
  const std::string piece(1000, 'z');
  const std::string archive =
      WriteArchive({{L"a.txt", piece}, {L"b.txt", piece}, {L"c.txt", piece},
                    {L"small.txt", std::string(400, 's')}});
  ScopedTempFolder temp(L"zip-extraction-limit");
  ASSERT_TRUE(temp.valid());
  const std::wstring base = temp.path() + L"\\";
  ZipHandle zip = OpenInMemory(archive, base);
  ASSERT_TRUE(zip);
  ASSERT_EQ(kZipOk, ZipSetExtractionLimit(zip, 2500));
  // After this extraction, 1000 bytes are counted.
  EXPECT_EQ(kZipOk, ZipUnzipItem(zip, 0, L"a.txt", 0, kZipFileName));
  std::string data;
  int more = 0;
  // Read in 300-byte pieces, b takes the total to 2000.
  EXPECT_EQ(kZipOk, ReadToMemory(zip, 1, 300, &data, &more));
  // 2000 taken: a third 1000 would pass 2500, in any kind.
  EXPECT_EQ(kZipExtractionLimit,
            ZipUnzipItem(zip, 2, L"c.txt", 0, kZipFileName));
  // The file extraction is refused before the file is created.
  EXPECT_EQ("<missing>", ReadFileBytes(base + L"c.txt"));
  char buffer[16];
  EXPECT_EQ(kZipExtractionLimit,
            ZipUnzipItem(zip, 2, buffer, sizeof(buffer), kZipMemory));
  const std::wstring handle_target = base + L"by_handle.txt";
  // The handle's target exists and is empty, and it stays empty after the refusal, because the
  // limit is tested before any write.
  HANDLE file = CreateFileW(handle_target.c_str(), GENERIC_WRITE, 0, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_EQ(kZipExtractionLimit, ZipUnzipItem(zip, 2, file, 0, kZipHandle));
  CloseHandle(file);
  EXPECT_EQ("", ReadFileBytes(handle_target));
  char message[96];
  ZipReaderResultMessage(kZipLastResult, message, sizeof(message));
  EXPECT_STREQ("Caller: unzipping would pass the limit on what is extracted",
               message);
  // 2000 + 400 = 2400, still within 2500.
  EXPECT_EQ(kZipOk, ZipUnzipItem(zip, 3, L"small.txt", 0, kZipFileName));
  EXPECT_EQ(std::string(400, 's'), ReadFileBytes(base + L"small.txt"));
  // Now 2400: the same small entry once more would pass it.
  EXPECT_EQ(kZipExtractionLimit,
            ZipUnzipItem(zip, 3, L"again.txt", 0, kZipFileName));
  EXPECT_EQ(kZipOk, ZipCloseReader(zip));

  // A null handle is a bad argument, and a writer handle is the wrong side.
  EXPECT_EQ(kZipBadArguments, ZipSetExtractionLimit(nullptr, 1));
  ZipHandle writer = ZipCreate(nullptr, 16, kZipMemory);
  EXPECT_EQ(kZipWrongSide, ZipSetExtractionLimit(writer, 1));
  ZipCloseWriter(writer);
}

// A memory extraction read in pieces is one stream: whatever the caller
// does between two pieces, the next piece either continues it or says that
// the entry was already partly unzipped; it never starts again from the
// first byte as if nothing had been delivered.
TEST(ZipReaderTest, PiecesOfAnInterruptedExtractionNeverRestart) {
  // 50000 bytes, so one 4096-byte piece leaves most of the entry undelivered.
  const std::string a = Noise(50000);
  const std::string archive =
      WriteArchive({{L"a.log", a}, {L"b.log", "the other entry"}});
  ScopedTempFolder folder(L"zip_interrupt");
  ASSERT_TRUE(folder.valid());
  const std::wstring copy = folder.Path(L"copy.log");
  const struct {
    const char* name;
    std::function<void(ZipHandle)> between;
  } cases[] = {
      // The same entry extracted whole elsewhere: that copy is whole, and
      // the pieces read so far are still the start of a stream.
      {"extract the same entry to a handle",
       [&](ZipHandle zip) {
         HANDLE file = CreateFileW(copy.c_str(), GENERIC_WRITE, 0, nullptr,
                                   CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                   nullptr);
         ASSERT_NE(INVALID_HANDLE_VALUE, file);
         EXPECT_EQ(kZipOk, ZipUnzipItem(zip, 0, file, 0, kZipHandle));
         CloseHandle(file);
         EXPECT_TRUE(ReadFileBytes(copy) == a);
       }},
      {"extract the same entry to a file",
       [&](ZipHandle zip) {
         EXPECT_EQ(kZipOk, ZipUnzipItem(zip, 0, L"copy.log", 0, kZipFileName));
         EXPECT_TRUE(ReadFileBytes(copy) == a);
       }},
      {"describe the other entry",
       [](ZipHandle zip) {
         ZipEntry entry;
         EXPECT_EQ(kZipOk, ZipGetItem(zip, 1, &entry));
       }},
      {"describe the archive",
       [](ZipHandle zip) {
         ZipEntryW entry;
         EXPECT_EQ(kZipOk, ZipGetItem(zip, -1, &entry));
       }},
      {"find the other entry",
       [](ZipHandle zip) {
         int index = -1;
         ZipEntryW entry;
         EXPECT_EQ(kZipOk, ZipFindItem(zip, L"b.log", false, &index, &entry));
       }},
      {"read the other entry whole",
       [](ZipHandle zip) {
         std::string b;
         int more = 0;
         EXPECT_EQ(kZipOk, ReadToMemory(zip, 1, 4096, &b, &more));
       }},
      {"look for a missing entry", [](ZipHandle zip) {
         int index = 0;
         ZipEntry entry;
         EXPECT_EQ(kZipNotFound,
                   ZipFindItem(zip, L"none", false, &index, &entry));
       }},
  };
  // Each case uses a fresh reader, reads one piece, runs its action, and then reads on.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ZipHandle zip = OpenInMemory(archive, folder.path());
    ASSERT_TRUE(zip);
    std::vector<char> piece(4096);
    ASSERT_EQ(kZipMoreData,
              ZipUnzipItem(zip, 0, piece.data(), 4096, kZipMemory));
    std::string joined(piece.data(), piece.size());
    c.between(zip);
    std::string rest;
    int more = 0;
    const ZipResult result = ReadToMemory(zip, 0, 4096, &rest, &more);
    // Either outcome passes; what fails is the later pieces starting over from the entry's first
    // byte.
    if (result == kZipPartlyUnzipped) {
      // Said once; asked again, the entry is read afresh and whole.
      std::string again;
      EXPECT_EQ(kZipOk, ReadToMemory(zip, 0, 4096, &again, &more));
      again.resize(a.size());
      EXPECT_TRUE(again == a);
    } else {
      EXPECT_EQ(kZipOk, result);
      // The rest continues the first piece: the joined bytes must be the entry followed only by
      // the zeros of the padded last piece.
      joined += rest;
      // The resize keeps the substr and the search below in range even if joined came out short.
      joined.resize(std::max(joined.size(), a.size()));
      EXPECT_TRUE(joined.substr(0, a.size()) == a &&
                  joined.find_first_not_of('\0', a.size()) ==
                      std::string::npos)
          << "the pieces joined are not the entry";
    }
    EXPECT_EQ(kZipOk, ZipCloseReader(zip));
  }
}

// Low byte first, as the zip format stores integers.
void Le16(std::string* out, uint32_t value) {
  out->push_back(static_cast<char>(value));
  out->push_back(static_cast<char>(value >> 8));
}

void Le32(std::string* out, uint32_t value) {
  Le16(out, value);
  Le16(out, value >> 16);
}

// One hand-built entry: its name, which is also its data, and the bytes of its local extra field.
struct HandEntry {
  std::string name;
  std::string local_extra;
};

// Stored entries holding their own names, each with the given local extra
// field, and a central directory without extra fields; all bytes laid out
// here from the zip format, none by our writer.
std::string HandBuiltArchive(const std::vector<HandEntry>& entries,
                             uint32_t dos_stamp) {
  std::string archive;
  std::string directory;
  for (const HandEntry& entry : entries) {
    const std::string& data = entry.name;
    // zlib's crc32 of the data, the value the reader checks on extraction.
    const uint32_t crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()),
              static_cast<uInt>(data.size())));
    // The local header's offset, written into the central record below.
    const uint32_t offset = static_cast<uint32_t>(archive.size());
    Le32(&archive, 0x04034B50);
    Le16(&archive, 20);
    Le16(&archive, 0);  // flags
    Le16(&archive, 0);  // stored
    Le32(&archive, dos_stamp);
    Le32(&archive, crc);
    Le32(&archive, static_cast<uint32_t>(data.size()));
    Le32(&archive, static_cast<uint32_t>(data.size()));
    Le16(&archive, static_cast<uint32_t>(entry.name.size()));
    Le16(&archive, static_cast<uint32_t>(entry.local_extra.size()));
    // Name, then local extra field, then data. The central record gets no extra field, so the
    // reader must take the data position from the local extra length.
    archive += entry.name + entry.local_extra + data;

    Le32(&directory, 0x02014B50);
    Le16(&directory, 20);
    Le16(&directory, 20);
    Le16(&directory, 0);
    Le16(&directory, 0);
    Le32(&directory, dos_stamp);
    Le32(&directory, crc);
    Le32(&directory, static_cast<uint32_t>(data.size()));
    Le32(&directory, static_cast<uint32_t>(data.size()));
    Le16(&directory, static_cast<uint32_t>(entry.name.size()));
    for (int i = 0; i < 4; ++i) Le16(&directory, 0);  // extra to internal
    Le32(&directory, 0x81800000);  // regular file, owner read and write
    Le32(&directory, offset);
    directory += entry.name;
  }
  const uint32_t directory_offset = static_cast<uint32_t>(archive.size());
  archive += directory;
  Le32(&archive, 0x06054B50);
  // Both 16-bit disk numbers are 0, written as one 32-bit zero.
  Le32(&archive, 0);  // both disks
  // The entry counts on this disk and in all, which the reader requires to be equal.
  Le16(&archive, static_cast<uint32_t>(entries.size()));
  Le16(&archive, static_cast<uint32_t>(entries.size()));
  Le32(&archive, static_cast<uint32_t>(directory.size()));
  Le32(&archive, directory_offset);
  // The archive comment is empty, so the end record is the last bytes of the archive.
  Le16(&archive, 0);
  return archive;
}

// An "UT" block with |flags| and the times it names, in their order.
std::string UnixTimesBlock(uint8_t flags, const std::vector<uint32_t>& times) {
  // The size is one flags byte plus four bytes per time, so three times give 13.
  std::string block = "UT";
  Le16(&block, static_cast<uint32_t>(1 + 4 * times.size()));
  block.push_back(static_cast<char>(flags));
  for (uint32_t time : times) Le32(&block, time);
  return block;
}

// Builds the expected local time the way the reader does, from Unix seconds through UTC.
FILETIME LocalFromUnix(uint32_t seconds) {
  const int64_t ticks = 116444736000000000LL + seconds * 10000000LL;
  FILETIME utc = {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  FILETIME local = {};
  EXPECT_TRUE(FileTimeToLocalFileTime(&utc, &local));
  return local;
}

int64_t Ticks(const FILETIME& time) {
  // Joins the halves into one count so that times compare as numbers.
  return (static_cast<int64_t>(time.dwHighDateTime) << 32) |
         time.dwLowDateTime;
}

// The "UT" block's flags say which times follow, in the order modification,
// access, creation; each replaces the DOS time of its own field only, and
// a block after another extra block is still found.
TEST(ZipReaderTest, UnixTimesBlockGivesEachTimeItCarries) {
  // Date fields are packed into the high 16 bits and time fields into the low, the layout
  // SetDosTimes hands to DosDateTimeToFileTime.
  const uint32_t kDosStamp = (41u << 25) | (7u << 21) | (15u << 16) |
                             (13u << 11) | (4u << 5) | 3u;  // 2021-07-15
  const uint32_t kModified = 1500000000;  // 2017-07-14
  const uint32_t kAccessed = 1600000000;  // 2020-09-13
  const uint32_t kCreated = 1400000000;   // 2014-05-13
  // A block of another id with the four-byte body "abcd"; placed first, it makes the reader step 8
  // bytes past it to reach the UT block.
  const std::string other_block = std::string("\x0a\x00\x04\x00", 4) + "abcd";
  const std::string archive = HandBuiltArchive(
      {{"all.txt", UnixTimesBlock(7, {kModified, kAccessed, kCreated})},
       {"modified.txt", UnixTimesBlock(1, {kModified})},
       {"access-creation.txt",
        other_block + UnixTimesBlock(6, {kAccessed, kCreated})},
       {"none.txt", ""}},
      kDosStamp);
  FILETIME dos = {};
  ASSERT_TRUE(DosDateTimeToFileTime(static_cast<WORD>(kDosStamp >> 16),
                                    static_cast<WORD>(kDosStamp), &dos));
  const int64_t d = Ticks(dos);
  const int64_t m = Ticks(LocalFromUnix(kModified));
  const int64_t a = Ticks(LocalFromUnix(kAccessed));
  const int64_t c = Ticks(LocalFromUnix(kCreated));
  // Per entry: flags 7 give all three Unix times, 1 only the modification time, and 6 the access
  // and creation times, while no block leaves every field at the DOS time.
  const struct {
    int64_t modified, accessed, created;
  } expected[] = {{m, a, c}, {m, d, d}, {d, a, c}, {d, d, d}};

  // An empty base means the current folder; nothing here is extracted to a file.
  ZipHandle zip = OpenInMemory(archive, L"");
  ASSERT_TRUE(zip);
  for (int i = 0; i < 4; ++i) {
    ZipEntry entry;
    ASSERT_EQ(kZipOk, ZipGetItem(zip, i, &entry));
    SCOPED_TRACE(entry.name);
    EXPECT_EQ(expected[i].modified, Ticks(entry.modification_time));
    EXPECT_EQ(expected[i].accessed, Ticks(entry.access_time));
    EXPECT_EQ(expected[i].created, Ticks(entry.creation_time));
    std::string data;
    int more = 0;
    // Each entry's data is its own name, so the read also checks the data offset taken from the
    // local extra length.
    EXPECT_EQ(kZipOk, ReadToMemory(zip, i, 64, &data, &more));
    EXPECT_EQ(entry.name, data.substr(0, strlen(entry.name)));
  }
  EXPECT_EQ(kZipOk, ZipCloseReader(zip));
}

TEST(ZipReaderTest, RefusesWrongHandlesAndSources) {
  ZipHandle writer = ZipCreate(nullptr, 16, kZipMemory);
  ZipEntry entry;
  // A writer handle passed to the reader side is refused as the wrong side.
  EXPECT_EQ(kZipWrongSide, ZipGetItem(writer, 0, &entry));
  EXPECT_EQ(kZipWrongSide, ZipCloseReader(writer));
  EXPECT_EQ(kZipBadArguments, ZipGetItem(nullptr, 0, &entry));
  EXPECT_TRUE(IsZipReaderHandle(nullptr));
  EXPECT_FALSE(IsZipReaderHandle(writer));
  ZipCloseWriter(writer);

  // Opening fails with a null handle, and the reason is read from ReaderLastResult.
  EXPECT_EQ(nullptr, ZipOpenReader(L"Z:\\no\\such.zip", 0, kZipFileName,
                                   nullptr));
  EXPECT_EQ(kZipOpenFailed, zip::ReaderLastResult());
  // The end signature alone, four bytes, is corrupt.
  EXPECT_EQ(nullptr, ZipOpenReader("PK\5\6", 4, kZipMemory, nullptr));
  EXPECT_EQ(kZipCorrupt, zip::ReaderLastResult());
  const std::string no_end(5000, 'x');
  // 5000 bytes with no end signature anywhere in the search.
  EXPECT_EQ(nullptr, ZipOpenReader(no_end.data(), 5000, kZipMemory, nullptr));
  EXPECT_EQ(kZipCorrupt, zip::ReaderLastResult());
  // kZipFolder is not a source kind, so Open rejects it.
  EXPECT_EQ(nullptr, ZipOpenReader(no_end.data(), 5000, kZipFolder, nullptr));
  EXPECT_EQ(kZipBadArguments, zip::ReaderLastResult());
  HANDLE read_end = nullptr, write_end = nullptr;
  CreatePipe(&read_end, &write_end, nullptr, 0);
  // A pipe cannot seek, and the reader refuses it as a source.
  EXPECT_EQ(nullptr, ZipOpenReader(read_end, 0, kZipHandle, nullptr));
  EXPECT_EQ(kZipSeekUnseekable, zip::ReaderLastResult());
  CloseHandle(read_end);
  CloseHandle(write_end);
}

}  // namespace
