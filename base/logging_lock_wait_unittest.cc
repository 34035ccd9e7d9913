// Records while another thread holds the log's machine-wide mutex. A thread
// of this process owns a mutex just as another process would: a record's
// wait is the same. In a process of its own: the mutex is named once, by the
// set-up below.

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "base/file_path.h"
#include "base/file_util.h"
#include "base/logging.h"
#include "gtest/gtest.h"
#include "testing/test_support/mutex_holder.h"
#include "testing/test_support/scoped_temp_folder.h"

namespace base {
namespace {

using Clock = std::chrono::steady_clock;

std::wstring MutexNameFor(std::wstring path) {
  std::replace(path.begin(), path.end(), L'\\', L'/');
  return L"Global\\" + path;
}

int64_t MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() -
                                                               start)
      .count();
}

// Milliseconds one record takes.
int64_t TimeRecord(const char* text) {
  const Clock::time_point start = Clock::now();
  LOG(INFO) << text;
  return MillisecondsSince(start);
}

// The result of a wait for |name| on a thread of its own, which lets go of
// what it got at once.
DWORD WaitOnOtherThread(const std::wstring& name, DWORD timeout_ms) {
  return std::async(std::launch::async, [&] {
           HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, name.c_str());
           if (!mutex) return WAIT_FAILED;
           const DWORD result = WaitForSingleObject(mutex, timeout_ms);
           if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED)
             ReleaseMutex(mutex);
           CloseHandle(mutex);
           return result;
         })
      .get();
}

class LoggingLockWaitTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new ScopedTempFolder(L"logging_lock_wait");
    path_ = new std::wstring(folder_->Path(L"wait.log"));
    LoggingSettings settings;
    settings.log_file = path_->c_str();
    ASSERT_TRUE(InitLogging(settings));
  }
  static void TearDownTestSuite() {
    CloseLogFile();
    delete path_;
    delete folder_;
  }

  // Each test starts with both mutexes had: nothing waited for in vain.
  void SetUp() override {
    LOG(INFO) << "set up";
    start_ = WholeLog().size();
  }

  static std::wstring mutex_name() { return MutexNameFor(*path_); }

  static std::string WholeLog() {
    std::string text;
    ReadFileToString(FilePath(*path_), &text);
    return text;
  }

  // What the test wrote.
  std::string LogText() const { return WholeLog().substr(start_); }

  size_t start_ = 0;

  static ScopedTempFolder* folder_;
  static std::wstring* path_;
};

ScopedTempFolder* LoggingLockWaitTest::folder_ = nullptr;
std::wstring* LoggingLockWaitTest::path_ = nullptr;

TEST_F(LoggingLockWaitTest, HeldMutexIsWaitedForOnceUntilItIsHadAgain) {
  const int64_t bound = kLogFileLockWaitMs;
  MutexHolder holder(mutex_name());
  ASSERT_TRUE(holder.held());

  const int64_t first = TimeRecord("first while held");
  EXPECT_GE(first, bound - 20);
  EXPECT_LT(first, 20 * bound);
  // Paying the wait again, ten records would take ten bounds.
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < 10; ++i) LOG(INFO) << "still held " << i;
  EXPECT_LT(MillisecondsSince(start), 5 * bound);

  holder.Release();
  TimeRecord("once it is free");
  // Had again: a holder that comes back is waited for again.
  MutexHolder second_holder(mutex_name());
  ASSERT_TRUE(second_holder.held());
  EXPECT_GE(TimeRecord("held again"), bound - 20);
  second_holder.Release();

  // Each record whole, in order, the mutex free again.
  std::string expected = "first while held\n";
  for (int i = 0; i < 10; ++i)
    expected += "still held " + std::to_string(i) + "\n";
  expected += "once it is free\nheld again\n";
  std::string messages;
  const std::string text = LogText();
  for (size_t start_of_line = 0; start_of_line < text.size();) {
    const size_t end = text.find('\n', start_of_line);
    ASSERT_NE(std::string::npos, end) << text;
    const size_t message = text.find(")] ", start_of_line);
    ASSERT_LT(message, end) << text;
    messages += text.substr(message + 3, end + 1 - message - 3);
    start_of_line = end + 1;
  }
  EXPECT_EQ(expected, messages);
  EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0),
            WaitOnOtherThread(mutex_name(), 0));
}

// A writer of this library stuck inside its write holds the write mutex
// too: a record waits for each mutex once.
TEST_F(LoggingLockWaitTest, StuckWriterCostsOneWaitForEachMutex) {
  const int64_t bound = kLogFileLockWaitMs;
  MutexHolder holder(mutex_name());
  MutexHolder write_holder(mutex_name() + L"/write");
  ASSERT_TRUE(holder.held());
  ASSERT_TRUE(write_holder.held());

  const int64_t first = TimeRecord("both held");
  EXPECT_GE(first, 2 * bound - 40);
  EXPECT_LT(first, 20 * bound);
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < 10; ++i) LOG(INFO) << "both still held " << i;
  EXPECT_LT(MillisecondsSince(start), 5 * bound);

  write_holder.Release();
  holder.Release();
  LOG(INFO) << "both free";
  const std::string text = LogText();
  EXPECT_NE(std::string::npos, text.find("] both held\n"));
  EXPECT_NE(std::string::npos, text.find("] both still held 9\n"));
  EXPECT_NE(std::string::npos, text.find("] both free\n"));
}

// Its holder ended without letting go: the next record owns the mutex, as
// ever, and lets it go after its write.
TEST_F(LoggingLockWaitTest, AbandonedMutexIsTakenAndLetGo) {
  std::thread([] {
    HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, mutex_name().c_str());
    if (!mutex) return;
    WaitForSingleObject(mutex, INFINITE);
    CloseHandle(mutex);
  }).join();

  EXPECT_LT(TimeRecord("after its holder ended"), kLogFileLockWaitMs / 2);
  EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0),
            WaitOnOtherThread(mutex_name(), kLogFileLockWaitMs));
  EXPECT_NE(std::string::npos, LogText().find("after its holder ended\n"));
}

}  // namespace
}  // namespace base
