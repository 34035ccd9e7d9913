/*
 * Tests the BI record builders and writers. MakeCrashBiRecords output is checked byte for byte
 * against a fixed format, and also split into lines and parsed with a strict JSON reader, to show
 * that values full of quotes, backslashes, control and non-ASCII characters come back unchanged.
 * AppendBiRecords and the Write functions run against the temporary data folder of
 * TempAppDataTest, and the checks read the plain file, the encrypted backup and the BI log,
 * including while other handles hold them. Encrypted files are compared by encrypting the expected
 * plain text with ForceEncryptBuffer, so each check needs equal input to give equal bytes.
 */
#include "quillavera_crash_reporter/bi_records.h"

#include <memory>
#include <optional>
#include <string>

#include "base/file_path.h"
#include "base/file_util.h"
#include "gtest/gtest.h"
#include "json/json.h"
#include "quillavera_crash_reporter/bi_log_encryption.h"
#include "quillavera_crash_reporter/reporter_paths.h"
#include "qzcrypto/crypt_file_helper.h"
#include "testing/crash_common/held_file.h"
#include "testing/crash_common/temp_app_data.h"
#include "testing/test_support/full_disk_file.h"
#include "upload/text_helpers.h"

namespace {

// Lines end in CRLF, and no CR survives into the expected records. The two crash lines turn into
// "message", the thread header and the first frame into "stackTrace" and "crashinfo", and
// "client.e", the first eight characters of the first frame's module, into "page".
const char kAnalysis[] =
    "Crash reason:  EXCEPTION_ACCESS_VIOLATION_WRITE\r\n"
    "Crash address: 0x10\r\n"
    "\r\n"
    "Thread 0 (crashed)\r\n"
    " 0  client.exe + 0x1a2b\r\n"
    "    rip = 0x0000000140001a2b\r\n"
    "    Found by: given as instruction pointer in context\r\n"
    " 1  client.exe + 0x2000\r\n";

// Every value is distinct, so each one can be traced to its key in the expected record: "GPU"
// shows up as "_model", brand and model are joined by an underscore into "_brand", and "host"
// appears in neither record.
CrashInfoParams Params() {
  return {{"appChannel", "stable"},   {"appVersion", "3.2.1"},
          {"appPlatform", "win64"},   {"buildVersion", "3201"},
          {"patchVersion", "7"},      {"host", "127.0.0.1:80"},
          {"model", "XPS"},           {"brand", "Dell"},
          {"osVersion", "10.0"},      {"startTime", "09:00"},
          {"GPU", "Iris"},            {"crashTime", "2026-12-10T10:00:00"},
          {"processInfo", "process:7 type:main,memory:5MB; "},
          {"searchTags", MakeSearchTags("main", 7, "t0")},
          {"trackid", "0"},           {"resource", "bucket/key.zip"}};
}

// Parses one record line: time, kind and the JSON object.
struct Record {
  // The text before the first U+0001 and the text between the first and the second; the object is
  // whatever follows.
  std::string time, kind;
  Json::Value object;
};

::testing::AssertionResult ParseRecord(const std::string& line, Record* out) {
  // For "5\x01crash\x01{}" the separators are at 1 and 7, so the kind is the substring from 2 of
  // length 7 - 1 - 1 = 5, which is "crash".
  const size_t first = line.find('\x01');
  const size_t second = line.find('\x01', first + 1);
  if (first == std::string::npos || second == std::string::npos)
    return ::testing::AssertionFailure() << "no separators: " << line;
  out->time = line.substr(0, first);
  out->kind = line.substr(first + 1, second - first - 1);
  const std::string json = line.substr(second + 1);
  Json::CharReaderBuilder builder;
  // In strict mode the parse fails on comments, on text after the object and on duplicate keys, so
  // a record with a repeated key fails the check as well.
  Json::CharReaderBuilder::strictMode(&builder.settings_);
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  if (!reader->parse(json.data(), json.data() + json.size(), &out->object,
                     &errors))
    return ::testing::AssertionFailure() << errors << " in " << json;
  return ::testing::AssertionSuccess();
}

// Splits on '\n' and drops the separator: "a\nb\n" gives {"a", "b"} and leaves start at 4, the
// text size.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0, end;
  while ((end = text.find('\n', start)) != std::string::npos) {
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  // A last piece with no '\n' after it is not returned, so this check reports it instead of
  // letting it vanish silently.
  EXPECT_EQ(text.size(), start) << "text ends inside a line";
  return lines;
}

class BiRecordsTest : public TempAppDataTest {
 protected:
  void SetUp() override {
    TempAppDataTest::SetUp();
    // Each test gets kAnalysis as a fresh analysis file in its own temporary folder.
    analysis_ = dir_.value() + L"\\dump_analyse_result.txt";
    Write(analysis_, kAnalysis);
  }
  static std::string ReadPlain() {
    std::string bytes;
    EXPECT_TRUE(base::ReadFileToString(
        base::FilePath(GetBiLogBackupPath() + L"de"), &bytes));
    return bytes;
  }

  std::wstring analysis_;
};

TEST_F(BiRecordsTest, PlainAsciiRecordsAreTheFixedFormat) {
  CrashBiWriter writer;
  const std::wstring records =
      MakeCrashBiRecords(&writer, 1765360000, analysis_, Params(), L"");
  // The backslash-quote pairs are literal characters, because searchTags is JSON written inside a
  // JSON string.
  const std::string tags = "{\\\"process\\\": \\\"main_7_t0\\\"}";
  // The separator before "crash" sits in its own literal, because "\x01c" would be read as one hex
  // escape. Inside the values, the analysis line ends come out as "," in "message" and as an
  // escaped "\n" in "stackTrace".
  const std::string expected =
      "1765360000\x01mobile_monitor\x01{\"language\": \"Native\", "
      "\"type\": \"Crash\", \"mspm\": \"NativeApplication\", "
      "\"category\": \"Error\", \"_model\": \"Iris\", \"_brand\": "
      "\"Dell_XPS\", \"searchTags\": \"" + tags + "\", \"appVersion\": "
      "\"3.2.1\", \"buildver\": \"3201\", \"patchversion\": \"7\", "
      "\"osVersion\": \"10.0\", \"startTime\": \"09:00\", \"crashTime\": "
      "\"2026-12-10T10:00:00\", \"_appChannel\": \"stable\", \"runtime\": "
      "\"win64\", \"resource\": \"bucket/key.zip\", \"message\": "
      "\"Crash reason:  EXCEPTION_ACCESS_VIOLATION_WRITE,Crash address: "
      "0x10\", \"page\": \"client.e\", \"stackTrace\": \"Thread 0 "
      "(crashed)\\n  0  client.exe + 0x1a2b\\n     rip = "
      "0x0000000140001a2b,\\n process:7 type:main,memory:5MB; \\n\"}\n"
      "1765360000\x01" "crash\x01{\"searchTags\": \"" + tags + "\", "
      "\"crashdata\": \"bucket/key.zip\", \"trackid\": \"0\", "
      "\"patchversion\": \"7\", \"crashinfo\": \"Crash reason:  "
      "EXCEPTION_ACCESS_VIOLATION_WRITE,Thread 0 (crashed), 0  client.exe + "
      "0x1a2b,\"}\n";
  EXPECT_EQ(expected, BiRecordBytes(records));
  std::wstring page;
  // The writer keeps the page it picked, so GetCrashPage returns the same text as the record's
  // "page".
  writer.GetCrashPage(&page);
  EXPECT_EQ(L"client.e", page);
}

TEST_F(BiRecordsTest, OddValuesStillGiveValidJson) {
  CrashInfoParams params = Params();
  // Quotes, backslashes, a control character, a character above 0xFF and
  // one outside the basic plane (Latin-1 is written a byte a character).
  const std::string odd = "a\"b\\c\td \xe2\x9c\x93 \xf0\x9f\x98\x80 \\n";
  // The trailing "\\n" in odd is a backslash followed by n, and it must come back as those two
  // characters, not as a newline.
  for (const char* key : {"GPU", "appVersion", "resource", "trackid",
                          "processInfo", "crashTime"})
    params[key] = odd;
  params["searchTags"] = MakeSearchTags("ren\"der\\er", 7, odd);
  CrashBiWriter writer;
  const std::string bytes = BiRecordBytes(
      MakeCrashBiRecords(&writer, 5, analysis_, params, L""));
  const std::vector<std::string> lines = Lines(bytes);
  ASSERT_EQ(2u, lines.size());
  Record monitor, crash;
  ASSERT_TRUE(ParseRecord(lines[0], &monitor));
  ASSERT_TRUE(ParseRecord(lines[1], &crash));
  EXPECT_EQ("mobile_monitor", monitor.kind);
  EXPECT_EQ("crash", crash.kind);
  EXPECT_EQ("5", crash.time);
  EXPECT_EQ(odd, monitor.object["_model"].asString());
  EXPECT_EQ(odd, monitor.object["appVersion"].asString());
  EXPECT_EQ(odd, crash.object["crashdata"].asString());
  EXPECT_EQ(odd, crash.object["trackid"].asString());
  // The processInfo value sits in "stackTrace" between "\n " and "\n", so it is checked there with
  // its surroundings.
  EXPECT_NE(std::string::npos,
            monitor.object["stackTrace"].asString().find("\n " + odd + "\n"))
      << monitor.object["stackTrace"].asString();
  // searchTags is JSON inside the string, and decodes once more.
  Json::Value tags;
  Json::Reader reader;
  // The role contains a quote and a backslash, so it only comes back intact if it was escaped for
  // both decoding levels.
  ASSERT_TRUE(reader.parse(crash.object["searchTags"].asString(), tags));
  EXPECT_EQ("ren\"der\\er_7_" + odd, tags["process"].asString());
}

// JSON allows no character below 0x20 inside a string, and a quote or a
// backslash there must be escaped: each such character in a value gives
// records whose JSON text holds no raw control character and decodes back
// to the value (jsoncpp alone would take a raw control character as it is).
TEST_F(BiRecordsTest, EveryControlCharacterQuoteAndBackslashIsEscaped) {
  // From 0x01: a parameter's text ends at a 0 byte (it is converted as a C
  // string).
  std::string specials;
  for (int c = 1; c < 0x20; ++c) specials += static_cast<char>(c);
  specials += "\"\\";
  for (char special : specials) {
    const std::string value = std::string("x") + special + "y";
    // Casting through unsigned char makes the trace print the character's code, for example 31 for
    // 0x1F.
    SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(special)));
    CrashInfoParams params = Params();
    for (const char* key : {"GPU", "resource", "trackid", "processInfo"})
      params[key] = value;
    CrashBiWriter writer;
    const std::vector<std::string> lines = Lines(
        BiRecordBytes(MakeCrashBiRecords(&writer, 5, analysis_, params, L"")));
    ASSERT_EQ(2u, lines.size());
    for (const std::string& line : lines) {
      // After the time and the kind, each ended by U+0001.
      const std::string json =
          line.substr(line.find('\x01', line.find('\x01') + 1) + 1);
      // Any byte below 0x20 in the JSON text means a raw control character got through, since the
      // values here are ASCII apart from the special character.
      for (char c : json)
        ASSERT_GE(static_cast<unsigned char>(c), 0x20) << json;
    }
    Record monitor, crash;
    ASSERT_TRUE(ParseRecord(lines[0], &monitor));
    ASSERT_TRUE(ParseRecord(lines[1], &crash));
    EXPECT_EQ(value, monitor.object["_model"].asString());
    EXPECT_EQ(value, monitor.object["resource"].asString());
    EXPECT_EQ(value, crash.object["crashdata"].asString());
    EXPECT_EQ(value, crash.object["trackid"].asString());
    EXPECT_NE(std::string::npos,
              monitor.object["stackTrace"].asString().find("\n " + value));
  }
}

// A missing analysis file still gives two parseable records: "page" becomes "UNKNOWN" and
// "crashinfo" is empty.
TEST_F(BiRecordsTest, MissingAnalysisGivesTheDefaultTextAsValidJson) {
  CrashBiWriter writer;
  const std::string bytes = BiRecordBytes(MakeCrashBiRecords(
      &writer, 5, dir_.value() + L"\\gone.txt", Params(), L""));
  const std::vector<std::string> lines = Lines(bytes);
  ASSERT_EQ(2u, lines.size());
  Record monitor, crash;
  ASSERT_TRUE(ParseRecord(lines[0], &monitor));
  ASSERT_TRUE(ParseRecord(lines[1], &crash));
  EXPECT_EQ("UNKNOWN", monitor.object["page"].asString());
  EXPECT_EQ("", crash.object["crashinfo"].asString());
}

TEST_F(BiRecordsTest, RecordsAreAppendedBehindEarlierOnesInANewLogFolder) {
  CrashBiWriter writer;
  // The first write has to create the Log folder, and the second has to append behind the first
  // two records.
  WriteCrashBiRecord(&writer, analysis_, Params(), L"");
  // A record holding a character the old wide stream could not write.
  CrashInfoParams params = Params();
  params["GPU"] = "\xe2\x9c\x93";
  WriteCrashBiRecord(&writer, analysis_, params, L"");
  const std::vector<std::string> lines = Lines(ReadPlain());
  ASSERT_EQ(4u, lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    Record record;
    ASSERT_TRUE(ParseRecord(lines[i], &record)) << i;
    // Each call adds a mobile_monitor line followed by a crash line, so even indexes hold monitor
    // records.
    EXPECT_EQ(i % 2 ? "crash" : "mobile_monitor", record.kind);
  }
  Record last;
  ASSERT_TRUE(ParseRecord(lines[2], &last));
  EXPECT_EQ("\xe2\x9c\x93", last.object["_model"].asString());
}

// Takes a copy, encrypts it in place and expects ForceEncryptBuffer to return 0.
std::string Encrypted(std::string bytes) {
  EXPECT_EQ(0, CryptFileHelper::GetInstance()->ForceEncryptBuffer(bytes));
  return bytes;
}

// A backup left unsent (its post failed, and the next start could not hand
// it to the BI log) holds records the plain file does not: they must stay.
TEST_F(BiRecordsTest, RecordsJoinWhatAnUnsentBackupHolds) {
  const std::wstring backup = GetBiLogBackupPath();
  const std::string earlier = "1\x01" "crash\x01{\"run\": \"1\"}\n";
  ASSERT_TRUE(base::CreateDirectory(base::FilePath(backup).DirName()));
  Write(backup, Encrypted(earlier));
  CrashBiWriter writer;
  WriteMemoryMonitorRecord(&writer, 1, 42, 60, {7});
  // The plain file is new, so it holds only the memory-monitor record just written.
  const std::string record = ReadPlain();
  std::string kept;
  ASSERT_TRUE(base::ReadFileToString(base::FilePath(backup), &kept));
  // The backup must equal the encryption of the earlier and the new records together, so the
  // appended encrypted part must match what encrypting them as one buffer would give.
  EXPECT_EQ(Encrypted(earlier + record), kept);
  // Without a backup, the backup is the plain file encrypted.
  ASSERT_TRUE(base::Delete(base::FilePath(backup), false));
  WriteMemoryMonitorRecord(&writer, 1, 42, 60, {8});
  std::string rewritten;
  ASSERT_TRUE(base::ReadFileToString(base::FilePath(backup), &rewritten));
  // The plain file now holds both memory-monitor records, and the rebuilt backup must be all of it
  // encrypted.
  EXPECT_EQ(Encrypted(ReadPlain()), rewritten);
}

bool UnknownAppData(std::wstring*) { return false; }

TEST_F(BiRecordsTest, NothingIsWrittenWithoutADataFolder) {
  // The data folder query now fails, which AppendBiRecords takes as an unknown data folder.
  SetAppDataFolderQueryForTesting(&UnknownAppData);
  EXPECT_FALSE(AppendBiRecords(L"1\x01" L"crash\x01{}\n"));
  // Joined to "", the plain file would be "de" in the working folder.
  EXPECT_FALSE(base::PathExists(base::FilePath(L"de")));
}

TEST_F(BiRecordsTest, ExtraInformationFollowsTheProcessInformation) {
  const std::wstring extra = dir_.value() + L"\\extra.txt";
  Write(extra, "gpu \"hung\"\nline two\n");
  CrashBiWriter writer;
  Record monitor;
  ASSERT_TRUE(ParseRecord(
      Lines(BiRecordBytes(MakeCrashBiRecords(&writer, 5, analysis_, Params(),
                                             extra)))[0],
      &monitor));
  // The extra file's text follows the process information after a "\n", with its own line breaks
  // dropped: "line two" directly follows "gpu \"hung\"".
  EXPECT_NE(std::string::npos,
            monitor.object["stackTrace"].asString().find(
                "memory:5MB; \ngpu \"hung\"line two"));
}

TEST_F(BiRecordsTest, MemoryMonitorRecord) {
  // No samples gives an empty record.
  EXPECT_EQ(L"", MakeMemoryMonitorRecord(5, 1, 2, 3, {}));
  // Every number is written as a quoted decimal string, and the samples are joined by "_";
  // 4000000000 checks a sample above the signed 32-bit range.
  EXPECT_EQ(
      "9\x01" "error\x01{\"errorType\": \"MemoryMonitor\", \"processType\": "
      "\"1\", \"processID\": \"42\", \"period\": \"60\", \"memory\": "
      "\"100_250_4000000000\"}\n",
      BiRecordBytes(
          MakeMemoryMonitorRecord(9, 1, 42, 60, {100, 250, 4000000000u})));
  CrashBiWriter writer;
  WriteMemoryMonitorRecord(&writer, 1, 42, 60, {});
  // An empty record writes nothing, so the plain file is never created.
  EXPECT_FALSE(base::PathExists(base::FilePath(GetBiLogBackupPath() + L"de")));
  WriteMemoryMonitorRecord(&writer, 1, 42, 60, {7});
  Record record;
  ASSERT_TRUE(ParseRecord(Lines(ReadPlain())[0], &record));
  EXPECT_EQ("7", record.object["memory"].asString());
}

TEST(BiRecordBytesTest, UnitsUpTo0xFFAreBytesOthersUtf8) {
  EXPECT_EQ(std::string("a\xe9\xff\x01", 4), BiRecordBytes(L"a\u00e9\u00ff\x01"));
  EXPECT_EQ("\xe2\x9c\x93", BiRecordBytes(L"\u2713"));
  // The surrogate pair D83D DE00 becomes one four-byte UTF-8 character, not two three-byte ones.
  EXPECT_EQ("\xf0\x9f\x98\x80", BiRecordBytes(L"\xd83d\xde00"));
}

// The plain BI file, left by an ended run, refuses the append: another
// program holds it with read sharing only. The records must be kept
// encrypted this run, and the stale plain file must not stand in for them.
TEST_F(BiRecordsTest, RecordsThePlainFileRefusesAreKeptEncrypted) {
  const std::wstring backup = GetBiLogBackupPath();
  const std::wstring plain = backup + L"de";
  const std::wstring bi_log = GetBiLogPath();
  const std::string stale = "1\x01" "crash\x01{\"run\": \"1\"}\n";
  const std::string earlier = "2\x01" "crash\x01{\"run\": \"2\"}\n";
  const std::string record = "3\x01" "crash\x01{\"run\": \"3\"}\n";
  // A share value that no case passes to HeldFile, used to mark "no handle held on the backup".
  const DWORD kNotHeld = ~0u;
  const struct {
    const char* what;
    bool backup;         // one left unsent, holding |earlier|
    DWORD backup_share;  // how another program holds it
    bool bi_log_held;
    bool kept;
    // What the backup and the BI log decrypt to afterwards.
    std::string in_backup, in_bi_log;
  } cases[] = {
      {"no backup: the records become it", false, kNotHeld, false, true,
       record, ""},
      {"an unsent backup takes them", true, kNotHeld, false, true,
       earlier + record, ""},
      {"the backup refuses: the BI log takes them", true, FILE_SHARE_READ,
       false, true, earlier, record},
      {"the backup is held exclusively", true, 0, false, true, earlier, record},
      {"nothing takes them", true, FILE_SHARE_READ, true, false, earlier, ""},
  };
  ASSERT_TRUE(base::CreateDirectory(base::FilePath(backup).DirName()));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts with no backup, an empty BI log and the stale plain file.
    DeleteFileW(backup.c_str());
    Write(bi_log, "");
    Write(plain, stale);
    if (c.backup) Write(backup, Encrypted(earlier));
    // Held with read access and read sharing only, so opening the plain file for writing fails.
    HeldFile held_plain(plain, GENERIC_READ, FILE_SHARE_READ);
    ASSERT_TRUE(held_plain.held());
    std::optional<HeldFile> held_backup, held_bi_log;
    if (c.backup_share != kNotHeld)
      held_backup.emplace(backup, GENERIC_READ, c.backup_share);
    if (c.bi_log_held) held_bi_log.emplace(bi_log, GENERIC_READ, FILE_SHARE_READ);
    const bool kept =
        AppendBiRecords(L"3\x01" L"crash\x01{\"run\": \"3\"}\n");
    // The handles are released before the files are read back.
    held_backup.reset();
    held_bi_log.reset();
    EXPECT_EQ(c.kept, kept);
    // The records never reach the plain file, and the stale line is not copied anywhere else
    // either.
    EXPECT_EQ(stale, ReadPlain());
    std::string in_backup, in_bi_log;
    EXPECT_TRUE(base::ReadFileToString(base::FilePath(backup), &in_backup));
    EXPECT_EQ(Encrypted(c.in_backup), in_backup);
    EXPECT_TRUE(base::ReadFileToString(base::FilePath(bi_log), &in_bi_log));
    // An empty expectation is compared with an empty file, not with an encrypted empty buffer.
    EXPECT_EQ(c.in_bi_log.empty() ? "" : Encrypted(c.in_bi_log), in_bi_log);
  }
}

// Records whose last bytes find no room on the disk were not kept: the
// append must say so, or the caller would count them as stored.
TEST(BiRecordsOnAFullDiskTest, AnAppendThatFindsNoRoomFails) {
  // kFullDiskFileWide is a target whose writes run out of room, so the append must return false.
  EXPECT_FALSE(AppendBiRecordsEncrypted("1\x01" "crash\x01{}\n",
                                        kFullDiskFileWide));
}

}  // namespace
