/*
 * Tests DumpWriter against real files in a temporary folder. They cover naming, the GUID the two
 * files share, removal of files never written, the streams a real dump of this process carries,
 * and how long the debug-help library stays loaded. Other tests use ScopedDumpFunction to replace
 * the dump call with functions that record what each call was handed, fail the full or the normal
 * dump on purpose, or count overlapping calls. The fixture's LocalWriter and WriteAndClose give
 * most tests a writer for this process and the path of a closed dump file to read back.
 */
#include "crash_capture/dump_writer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <regex>
#include <thread>
#include <string>
#include <vector>

#include "crash_capture/crash_pipe_protocol.h"
#include "crash_capture/handle_trace.h"
#include "testing/crash_common/dump_file.h"
#include "testing/test_support/scoped_temp_folder.h"

namespace crash_capture {
namespace {

using crash_testing::DumpFile;

class DumpWriterTest : public ::testing::Test {
 protected:
  // Every test writes into this folder, and Files() lists it to check what the writer left behind.
  void SetUp() override { ASSERT_TRUE(folder_holder_.valid()); }

  std::vector<std::wstring> Files() const {
    return crash_testing::FileNamesIn(folder_);
  }

  // A writer for this process; its pointers are local ones.
  std::unique_ptr<DumpWriter> LocalWriter(uint64_t exception_pointers,
                                          uint64_t assertion, DWORD type) {
    // 777 is the requesting thread id, which the dump-info stream must carry verbatim. false means
    // both pointers are read directly in this process.
    return std::make_unique<DumpWriter>(
        folder_, GetCurrentProcess(), GetCurrentProcessId(),
        GetCurrentThreadId(), 777, exception_pointers, assertion, type, false);
  }

  // Writes |writer|'s dump, lets the writer go and returns the dump's path
  // ("" when it was not written).
  std::wstring WriteAndClose(std::unique_ptr<DumpWriter> writer) {
    std::wstring path;
    // Either failure returns an empty path, which DumpFile then reports as not valid.
    if (!writer->CreateDumpFile(&path) || !writer->WriteMinidump()) return L"";
    // The file was opened with no sharing, so it can only be read back after the writer closes it.
    writer.reset();  // closes the file
    return path;
  }

  ScopedTempFolder folder_holder_{L"dump_writer_test"};
  const std::wstring folder_ = folder_holder_.path();
};

TEST(GuidToDumpNameTest, LowercaseHexWithFourHyphens) {
  const GUID guid = {0x0A1B2C3D,
                     0x4E5F,
                     0x6071,
                     {0x82, 0x93, 0xA4, 0xB5, 0xC6, 0xD7, 0xE8, 0xF9}};
  EXPECT_EQ(GuidToDumpName(guid), L"0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9");
  // The all-zero GUID still formats at full width.
  EXPECT_EQ(GuidToDumpName(GUID{}), L"00000000-0000-0000-0000-000000000000");
}

TEST_F(DumpWriterTest, FullDumpFileSharesTheGuidAndNeedsFullMemory) {
  auto normal = LocalWriter(0, 0, MiniDumpNormal);
  std::wstring path, full_path;
  ASSERT_TRUE(normal->CreateDumpFile(&path));
  // Fails the second time because the handle is already open.
  EXPECT_FALSE(normal->CreateDumpFile(&path));  // only once
  // No full file for a type without MiniDumpWithFullMemory, even though the normal file exists.
  EXPECT_FALSE(normal->CreateFullDumpFile(&full_path));

  auto full = LocalWriter(0, 0, MiniDumpWithFullMemory);
  ASSERT_TRUE(full->CreateDumpFile(&path));
  ASSERT_TRUE(full->CreateFullDumpFile(&full_path));
  // Captures the GUID stem of the normal name, so the expected full name can be built from it.
  const std::wregex name(
      L".*\\\\([0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12})\\.dmp");
  std::wsmatch match;
  ASSERT_TRUE(std::regex_match(path, match, name)) << path;
  EXPECT_EQ(full_path, folder_ + L"\\" + match[1].str() + L"-full.dmp");
}

TEST_F(DumpWriterTest, NoFolderMakesNoPath) {
  DumpWriter writer(L"", GetCurrentProcess(), GetCurrentProcessId(), 0, 0, 0,
                    0, MiniDumpWithFullMemory, false);
  std::wstring path, full_path;
  // Both fail before any GUID or file is made, and path stays empty.
  EXPECT_FALSE(writer.CreateDumpFile(&path));
  EXPECT_FALSE(writer.CreateFullDumpFile(&full_path));
  EXPECT_TRUE(path.empty());
}

TEST_F(DumpWriterTest, FilesNeverWrittenAreRemoved) {
  {
    auto writer = LocalWriter(0, 0, MiniDumpWithFullMemory);
    std::wstring path, full_path;
    ASSERT_TRUE(writer->CreateDumpFile(&path));
    ASSERT_TRUE(writer->CreateFullDumpFile(&full_path));
    EXPECT_EQ(Files().size(), 2u);
  }
  // Neither file was written, so the destructor deleted both.
  EXPECT_TRUE(Files().empty());
}

TEST_F(DumpWriterTest, UnreadableAssertionFailsAndLeavesNoFile) {
  // In client mode the assertion record is fetched with ReadProcessMemory. The test expects that
  // read of 0x10 to fail, which makes WriteMinidump delete the created file at once.
  auto writer = std::make_unique<DumpWriter>(
      folder_, GetCurrentProcess(), GetCurrentProcessId(), 0, 0, 0,
      /*assertion_info=*/0x10, MiniDumpNormal, true);
  std::wstring path;
  ASSERT_TRUE(writer->CreateDumpFile(&path));
  EXPECT_FALSE(writer->WriteMinidump());
  EXPECT_TRUE(Files().empty());
  // The destructor finds both paths already cleared and deletes nothing.
  writer.reset();  // closes nothing twice
  EXPECT_TRUE(Files().empty());
}

TEST_F(DumpWriterTest, LocalDumpCarriesThreadIdsAndAssertion) {
  AssertionInfo assertion = {};
  wcscpy(assertion.expression, L"pure virtual call");
  assertion.type = kAssertionPureVirtualCall;
  DumpFile dump(WriteAndClose(
      LocalWriter(0, reinterpret_cast<uint64_t>(&assertion), MiniDumpNormal)));
  ASSERT_TRUE(dump.valid());
  std::string body;
  ASSERT_TRUE(dump.Find(kDumpInfoStreamType, &body));
  // 3 is kDumpThreadIdValid plus kRequestingThreadIdValid. It is followed by this thread's id and
  // the 777 from LocalWriter.
  const uint32_t expected_info[3] = {3, GetCurrentThreadId(), 777};
  EXPECT_EQ(body,
            std::string(reinterpret_cast<const char*>(expected_info), 12));
  ASSERT_TRUE(dump.Find(kAssertionInfoStreamType, &body));
  EXPECT_EQ(body, std::string(reinterpret_cast<const char*>(&assertion),
                              sizeof(assertion)));
  EXPECT_FALSE(dump.Find(ExceptionStream, &body));  // no exception given
}

bool IsLoaded(const wchar_t* library) {
  return GetModuleHandleW(library) != nullptr;
}

// The debug-help library is loaded on first use and kept while the writer
// lives, not loaded and freed around every call.
TEST_F(DumpWriterTest, DebugHelpLibraryLivesAsLongAsTheWriter) {
  // Assumes nothing else in the test process has loaded the library. The writer loads it only
  // inside WriteMinidump, not when constructed or when the file is created.
  ASSERT_FALSE(IsLoaded(L"dbghelp.dll"));
  auto writer = LocalWriter(0, 0, MiniDumpNormal);
  EXPECT_FALSE(IsLoaded(L"dbghelp.dll"));
  std::wstring path;
  ASSERT_TRUE(writer->CreateDumpFile(&path));
  EXPECT_FALSE(IsLoaded(L"dbghelp.dll"));
  ASSERT_TRUE(writer->WriteMinidump());
  EXPECT_TRUE(IsLoaded(L"dbghelp.dll"));
  writer.reset();
  // Destroying the writer releases its ScopedLibrary, and the test expects the module to be gone
  // then.
  EXPECT_FALSE(IsLoaded(L"dbghelp.dll"));
  EXPECT_TRUE(DumpFile(path).valid());
}

constexpr ULONG kCallersStreamType = 0x51560001;

BOOL CALLBACK CountCallback(void* param, const PMINIDUMP_CALLBACK_INPUT,
                            PMINIDUMP_CALLBACK_OUTPUT) {
  // param is the address of the test's counter, passed in through MINIDUMP_CALLBACK_INFORMATION.
  ++*static_cast<int*>(param);
  return TRUE;
}

TEST_F(DumpWriterTest, CallersStreamAndCallbackReachTheDump) {
  char body[] = "the caller's own stream";
  MINIDUMP_USER_STREAM stream = {kCallersStreamType, sizeof(body), body};
  MINIDUMP_USER_STREAM_INFORMATION streams = {1, &stream};
  int calls = 0;
  MINIDUMP_CALLBACK_INFORMATION callback = {&CountCallback, &calls};
  auto writer = LocalWriter(0, 0, MiniDumpNormal);
  writer->set_additional_streams(&streams);
  writer->set_callback_info(&callback);
  DumpFile dump(WriteAndClose(std::move(writer)));
  ASSERT_TRUE(dump.valid());
  std::string found;
  ASSERT_TRUE(dump.Find(kCallersStreamType, &found));
  // sizeof(body) includes the terminating null, so the comparison covers it too.
  EXPECT_EQ(std::string(body, sizeof(body)), found);
  EXPECT_TRUE(dump.Find(kDumpInfoStreamType, &found));  // the writer's own
  // The real dump call invoked the caller's callback at least once.
  EXPECT_GT(calls, 0);
}

// What each dump call was handed.
struct DumpCall {
  bool full_memory;
  std::vector<ULONG> stream_types;
  PMINIDUMP_CALLBACK_INFORMATION callback;
};
std::vector<DumpCall> g_dump_calls;

BOOL WINAPI RecordDumpCall(HANDLE, DWORD, HANDLE file, MINIDUMP_TYPE type,
                           PMINIDUMP_EXCEPTION_INFORMATION,
                           PMINIDUMP_USER_STREAM_INFORMATION streams,
                           PMINIDUMP_CALLBACK_INFORMATION callback) {
  // Keeps only the full-memory bit, the stream types in order and the callback pointer.
  DumpCall call = {(type & MiniDumpWithFullMemory) != 0, {}, callback};
  for (ULONG i = 0; streams && i < streams->UserStreamCount; ++i)
    call.stream_types.push_back(streams->UserStreamArray[i].Type);
  g_dump_calls.push_back(call);
  DWORD written = 0;
  // A few bytes so the file is not empty; no test parses it.
  WriteFile(file, "MDMP", 4, &written, nullptr);
  return TRUE;
}

// Copies of an exception raised and caught here, for a dump of this process.
EXCEPTION_RECORD g_record;
CONTEXT g_context;

LONG CALLBACK KeepException(EXCEPTION_POINTERS* pointers) {
  // Other exceptions pass on to the next handler.
  if (pointers->ExceptionRecord->ExceptionCode != kStatusInvalidHandle)
    return EXCEPTION_CONTINUE_SEARCH;
  // Record and context are copied because the pointers are only valid while the handler runs.
  g_record = *pointers->ExceptionRecord;
  g_context = *pointers->ContextRecord;
  // RaiseException was called with no flags, so execution resumes right after it.
  return EXCEPTION_CONTINUE_EXECUTION;
}

TEST_F(DumpWriterTest, InvalidHandleCrashIsDumpedWithoutAVerifier) {
  PVOID handler = AddVectoredExceptionHandler(1, KeepException);
  // Caught by KeepException and resumed, leaving only the copies in g_record and g_context.
  RaiseException(kStatusInvalidHandle, 0, 0, nullptr);
  RemoveVectoredExceptionHandler(handler);
  EXCEPTION_POINTERS pointers = {&g_record, &g_context};

  DumpFile dump(WriteAndClose(
      LocalWriter(reinterpret_cast<uint64_t>(&pointers), 0, MiniDumpNormal)));
  ASSERT_TRUE(dump.valid());
  std::string body;
  ASSERT_TRUE(dump.Find(ExceptionStream, &body));
  uint32_t code = 0;
  // In the exception stream, the exception code follows a 4-byte thread id and 4 bytes of
  // alignment, so it sits at offset 8.
  memcpy(&code, body.data() + 8, sizeof(code));
  EXPECT_EQ(code, kStatusInvalidHandle);
  // The writer appends this stream only when the collected trace is non-empty, and the test
  // expects none here.
  EXPECT_FALSE(dump.Find(HandleOperationListStream, &body));
}

// Stand-ins for the dump call: a few bytes of dump, or a full-memory dump
// that runs out of space half-way.
BOOL WINAPI WriteTinyDump(HANDLE, DWORD, HANDLE file, MINIDUMP_TYPE type,
                          PMINIDUMP_EXCEPTION_INFORMATION,
                          PMINIDUMP_USER_STREAM_INFORMATION,
                          PMINIDUMP_CALLBACK_INFORMATION) {
  DWORD written = 0;
  WriteFile(file, "MDMP", 4, &written, nullptr);
  // Only the full-memory call fails, after writing, which leaves a partial file that must be
  // removed.
  if (type & MiniDumpWithFullMemory) {
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
  }
  return TRUE;
}

class ScopedDumpFunction {
 public:
  explicit ScopedDumpFunction(MiniDumpWriteDumpFunction function) {
    SetMiniDumpWriteDumpForTesting(function);
  }
  // Null makes GetWriteDump return the library's own entry point again for later tests.
  ~ScopedDumpFunction() { SetMiniDumpWriteDumpForTesting(nullptr); }
};

TEST_F(DumpWriterTest, FailedFullDumpLeavesTheNormalDumpOnly) {
  ScopedDumpFunction stand_in(&WriteTinyDump);
  auto writer = LocalWriter(0, 0, MiniDumpWithFullMemory);
  std::wstring path, full_path;
  ASSERT_TRUE(writer->CreateDumpFile(&path));
  ASSERT_TRUE(writer->CreateFullDumpFile(&full_path));
  // True because the normal dump succeeded; DiscardFullDump has already deleted the partial full
  // file.
  EXPECT_TRUE(writer->WriteMinidump());
  writer.reset();
  // The file name after the last backslash must be the only entry in the folder.
  const std::wstring name = path.substr(path.rfind(L'\\') + 1);
  EXPECT_EQ(Files(), std::vector<std::wstring>{name});
}

// The full-memory dump is written, then the normal one fails.
BOOL WINAPI FailTheNormalDump(HANDLE, DWORD, HANDLE file, MINIDUMP_TYPE type,
                              PMINIDUMP_EXCEPTION_INFORMATION,
                              PMINIDUMP_USER_STREAM_INFORMATION,
                              PMINIDUMP_CALLBACK_INFORMATION) {
  DWORD written = 0;
  WriteFile(file, "MDMP", 4, &written, nullptr);
  // The full-memory call succeeds and the normal call fails.
  if (type & MiniDumpWithFullMemory) return TRUE;
  SetLastError(ERROR_DISK_FULL);
  return FALSE;
}

// A failed dump names no file, so nothing would ever remove a full-memory
// dump left beside it.
TEST_F(DumpWriterTest, FailedNormalDumpTakesTheWrittenFullDumpWithIt) {
  ScopedDumpFunction stand_in(&FailTheNormalDump);
  auto writer = LocalWriter(0, 0, MiniDumpWithFullMemory);
  std::wstring path, full_path;
  ASSERT_TRUE(writer->CreateDumpFile(&path));
  ASSERT_TRUE(writer->CreateFullDumpFile(&full_path));
  EXPECT_FALSE(writer->WriteMinidump());
  // Both files are gone as soon as WriteMinidump returns, not only after the writer is destroyed.
  EXPECT_TRUE(Files().empty());
  writer.reset();
  EXPECT_TRUE(Files().empty());
}

// A full-memory dump whose file could not be made: the normal one still is.
TEST_F(DumpWriterTest, MissingFullDumpFileStillWritesTheNormalDump) {
  ScopedDumpFunction stand_in(&WriteTinyDump);
  auto writer = LocalWriter(0, 0, MiniDumpWithFullMemory);
  std::wstring path;
  ASSERT_TRUE(writer->CreateDumpFile(&path));
  // With no full file created, full is false, so only the normal call is made.
  EXPECT_TRUE(writer->WriteMinidump());
  writer.reset();
  EXPECT_EQ(Files().size(), 1u);
}

// Both dumps carry the caller's streams after the writer's own; only the
// normal one gets the caller's callback.
TEST_F(DumpWriterTest, FullDumpGetsTheCallersStreamsButNotTheCallback) {
  ScopedDumpFunction stand_in(&RecordDumpCall);
  g_dump_calls.clear();
  MINIDUMP_USER_STREAM extra[2] = {{kCallersStreamType, 1, (void*)"a"},
                                   {kCallersStreamType + 1, 1, (void*)"b"}};
  MINIDUMP_USER_STREAM_INFORMATION streams = {2, extra};
  int calls = 0;
  MINIDUMP_CALLBACK_INFORMATION callback = {&CountCallback, &calls};
  auto writer = LocalWriter(0, 0, MiniDumpWithFullMemory);
  writer->set_additional_streams(&streams);
  writer->set_callback_info(&callback);
  std::wstring path, full_path;
  ASSERT_TRUE(writer->CreateDumpFile(&path));
  ASSERT_TRUE(writer->CreateFullDumpFile(&full_path));
  ASSERT_TRUE(writer->WriteMinidump());

  // The full-memory dump is written first, so it is index 0 and the normal dump is index 1.
  ASSERT_EQ(2u, g_dump_calls.size());
  // With no exception and no assertion, the writer's only own stream is dump-info, and no handle
  // trace is appended.
  const std::vector<ULONG> expected = {kDumpInfoStreamType, kCallersStreamType,
                                       kCallersStreamType + 1};
  EXPECT_TRUE(g_dump_calls[0].full_memory);
  EXPECT_EQ(expected, g_dump_calls[0].stream_types);
  EXPECT_EQ(nullptr, g_dump_calls[0].callback);
  EXPECT_FALSE(g_dump_calls[1].full_memory);
  EXPECT_EQ(expected, g_dump_calls[1].stream_types);
  EXPECT_EQ(&callback, g_dump_calls[1].callback);
}

std::atomic<int> g_calls_in_flight{0};
std::atomic<int> g_most_in_flight{0};

// Stays in the call until another call has come in too, or a second went
// by; records how many calls were ever inside at once.
BOOL WINAPI WriteWhileCountingCalls(HANDLE, DWORD, HANDLE file,
                                    MINIDUMP_TYPE,
                                    PMINIDUMP_EXCEPTION_INFORMATION,
                                    PMINIDUMP_USER_STREAM_INFORMATION,
                                    PMINIDUMP_CALLBACK_INFORMATION) {
  const int now = ++g_calls_in_flight;
  int most = g_most_in_flight.load();
  // Raises g_most_in_flight to now unless another thread already stored a larger value.
  // compare_exchange_weak reloads most when it fails.
  while (now > most && !g_most_in_flight.compare_exchange_weak(most, now)) {
  }
  const DWORD start = GetTickCount();
  // Waits up to a second for a second caller. The process-wide lock keeps the other thread out, so
  // the wait times out and the peak stays 1.
  while (g_calls_in_flight.load() < 2 && GetTickCount() - start < 1000)
    Sleep(5);
  DWORD written = 0;
  WriteFile(file, "MDMP", 4, &written, nullptr);
  --g_calls_in_flight;
  return TRUE;
}

TEST_F(DumpWriterTest, DumpsOfTwoClientsAreWrittenOneAtATime) {
  ScopedDumpFunction stand_in(&WriteWhileCountingCalls);
  g_most_in_flight = 0;
  // Manual-reset event, so one SetEvent releases both threads at once.
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<int> written{0};
  std::vector<std::thread> dumps;
  for (int i = 0; i < 2; ++i) {
    dumps.emplace_back([&] {
      auto writer = LocalWriter(0, 0, MiniDumpNormal);
      std::wstring path;
      // Files are created before the wait so both threads reach WriteMinidump together.
      if (!writer->CreateDumpFile(&path)) return;
      WaitForSingleObject(go, INFINITE);
      if (writer->WriteMinidump()) ++written;
    });
  }
  SetEvent(go);
  for (std::thread& dump : dumps) dump.join();
  CloseHandle(go);
  EXPECT_EQ(written.load(), 2);
  // Each thread has its own DumpWriter, so only the process-wide lock in Write keeps their calls
  // apart.
  EXPECT_EQ(g_most_in_flight.load(), 1);
}

}  // namespace
}  // namespace crash_capture
