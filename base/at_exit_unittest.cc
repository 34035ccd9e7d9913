/*
 * Tests for ExitCallbackStack. Each callback appends its text to one shared string, and each test
 * compares that log with the expected run order. The fixture points g_log at its own string for
 * every test, so Append works only between SetUp and TearDown. Every stack here is therefore
 * destroyed inside the test body, before TearDown clears the pointer. One test adds a second
 * thread, held back by two manual-reset events, to show that a registration made while the
 * callbacks run still lands in that same run.
 */
#include "base/at_exit.h"

#include <windows.h>

#include <string>

#include "gtest/gtest.h"

namespace base {
namespace {

// Points at the running test's log_ only between SetUp and TearDown.
std::string* g_log = nullptr;

void Append(void* text) { g_log->append(static_cast<const char*>(text)); }

// Registers "B" the first time it runs.
void AppendAndRegisterOnce(void* text) {
  Append(text);
  // Static for the whole process, so only the first call in the test binary registers "B". Only
  // one test may run this callback.
  static bool registered = false;
  if (!registered) {
    registered = true;
    ExitCallbackStack::RegisterCallback(&Append, const_cast<char*>("B"));
  }
}

// A thread that registers "L" once told to, while the callbacks run.
struct LateRegistration {
  // Both events are manual-reset and start unsignalled. Once set, each stays set, so a waiter that
  // arrives late still sees it.
  LateRegistration()
      : go(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
        done(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~LateRegistration() {
    CloseHandle(go);
    CloseHandle(done);
  }
  HANDLE go;
  HANDLE done;
  bool done_while_running = false;
};

DWORD WINAPI RegisterWhenTold(void* param) {
  LateRegistration* late = static_cast<LateRegistration*>(param);
  WaitForSingleObject(late->go, INFINITE);
  ExitCallbackStack::RegisterCallback(&Append, const_cast<char*>("L"));
  SetEvent(late->done);
  return 0;
}

// Appends "A", lets the thread register and waits until it has. The wait is
// bounded so that a run that shuts the thread out fails instead of hanging.
void LetTheThreadRegister(void* param) {
  LateRegistration* late = static_cast<LateRegistration*>(param);
  Append(const_cast<char*>("A"));
  SetEvent(late->go);
  // True only when the thread signalled done within ten seconds. That means its registration did
  // not wait for the run in progress to finish.
  late->done_while_running =
      WaitForSingleObject(late->done, 10000) == WAIT_OBJECT_0;
}

class ExitCallbackStackTest : public testing::Test {
 protected:
  void SetUp() override { g_log = &log_; }
  void TearDown() override { g_log = nullptr; }
  std::string log_;
};

TEST_F(ExitCallbackStackTest, RunsInReverseOrderAtDestruction) {
  {
    ExitCallbackStack stack;
    ExitCallbackStack::RegisterCallback(&Append, const_cast<char*>("1"));
    ExitCallbackStack::RegisterCallback(&Append, const_cast<char*>("2"));
    ExitCallbackStack::RegisterTask(
        BindFunction(&Append, const_cast<char*>("3")));
    EXPECT_EQ("", log_);
  }
  EXPECT_EQ("321", log_);
}

TEST_F(ExitCallbackStackTest, RegistrationWithoutAStackIsDropped) {
  ExitCallbackStack::RegisterCallback(&Append, const_cast<char*>("lost"));
  // With no stack, the registration was dropped and there is nothing to run. The empty stack made
  // next runs nothing either.
  ExitCallbackStack::ProcessCallbacksNow();
  { ExitCallbackStack stack; }
  EXPECT_EQ("", log_);
}

TEST_F(ExitCallbackStackTest, CallbackRegisteredWhileRunningRunsNextOnce) {
  {
    ExitCallbackStack stack;
    ExitCallbackStack::RegisterCallback(&Append, const_cast<char*>("C"));
    ExitCallbackStack::RegisterCallback(&AppendAndRegisterOnce,
                                        const_cast<char*>("A"));
  }
  // A is newest, so it runs first and registers B. B is then on top and runs next, and C runs
  // last.
  EXPECT_EQ("ABC", log_);
}

// A thread registering while the stack's destructor runs the callbacks:
// the registration lands before the stack is gone and runs with the rest.
TEST_F(ExitCallbackStackTest, RegistrationFromAnotherThreadDuringTheRunRuns) {
  LateRegistration late;
  // The thread exists before the stack and blocks on go, so it registers only from inside the
  // running callback.
  HANDLE thread =
      CreateThread(nullptr, 0, &RegisterWhenTold, &late, 0, nullptr);
  ASSERT_NE(nullptr, thread);
  {
    ExitCallbackStack stack;
    ExitCallbackStack::RegisterCallback(&LetTheThreadRegister, &late);
  }
  EXPECT_TRUE(late.done_while_running);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 10000));
  CloseHandle(thread);
  EXPECT_EQ("AL", log_);
}

TEST_F(ExitCallbackStackTest, ProcessCallbacksNowEmptiesTheStack) {
  ExitCallbackStack stack;
  ExitCallbackStack::RegisterCallback(&Append, const_cast<char*>("1"));
  ExitCallbackStack::ProcessCallbacksNow();
  EXPECT_EQ("1", log_);
  ExitCallbackStack::RegisterCallback(&Append, const_cast<char*>("2"));
  ExitCallbackStack::ProcessCallbacksNow();
  ExitCallbackStack::ProcessCallbacksNow();
  // The second ProcessCallbacksNow finds the stack empty and adds nothing. The stack's destruction
  // at the end of the body runs nothing more either.
  EXPECT_EQ("12", log_);
}

TEST_F(ExitCallbackStackTest, InnerStackShadowsOuterUntilDestroyed) {
  {
    ExitCallbackStack outer;
    ExitCallbackStack::RegisterCallback(&Append, const_cast<char*>("o"));
    {
      ExitCallbackStack inner;
      ExitCallbackStack::RegisterCallback(&Append, const_cast<char*>("i"));
    }
    EXPECT_EQ("i", log_);
    ExitCallbackStack::RegisterCallback(&Append, const_cast<char*>("O"));
  }
  // Destroying inner runs "i". "O" then goes to outer, which runs it before the older "o".
  EXPECT_EQ("iOo", log_);
}

}  // namespace
}  // namespace base
