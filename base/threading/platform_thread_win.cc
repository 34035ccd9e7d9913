/*
 * Runs platform threads on Windows. CreateThreadInternal hands a heap ThreadParams to ThreadFunc,
 * which frees it and registers the thread's real handle and id with ThreadIdNameManager around the
 * delegate's ThreadMain. A joinable thread's handle goes back to the caller and must be passed to
 * Join once, because Join closes it. A non-joinable thread has its handle closed at once and runs
 * on detached. A name goes to the name manager, to the per-thread tracking data and, under a
 * debugger or instrumentation, to the debugger through a raised exception.
 */
#include "base/threading/platform_thread.h"

#include <memory>
#include <string>

#include "base/debugger.h"
#include "base/logging.h"
#include "base/profiler.h"
#include "base/sys_info_windows_version.h"
#include "base/threading/thread_id_name_manager.h"
#include "base/time.h"
#include "base/tracked_objects.h"
#include "base/win/scoped_handle.h"

namespace base {

namespace {

// Lines of the records below, fixed so that they read the same in every
// build's log.
const int kCurrentHandleLine = 134;
const int kJoinFailedLine = 224;

// The exception a debugger reads a thread's name from.
const DWORD kVCThreadNameException = 0x406D1388;

// The record that goes with it: three pointer-sized arguments.
struct ThreadNameInfo {
  DWORD type;          // 0x1000
  const char* name;
  DWORD thread_id;
  DWORD flags;         // 0
};

// Swallows the naming exception once a debugger has had its look (g++ has
// no __try, so a vectored handler catches it), and only it.
LONG CALLBACK ContinueAfterThreadName(EXCEPTION_POINTERS* info) {
  return info->ExceptionRecord->ExceptionCode == kVCThreadNameException
             ? EXCEPTION_CONTINUE_EXECUTION
             : EXCEPTION_CONTINUE_SEARCH;
}

void SetNameForDebugger(const char* name) {
  // Installed once, last in line, so a debugger or a test's own handler
  // sees the exception first.
  static PVOID handler =
      AddVectoredExceptionHandler(0, &ContinueAfterThreadName);
  if (!handler) return;
  ThreadNameInfo info = {0x1000, name, GetCurrentThreadId(), 0};
  RaiseException(kVCThreadNameException, 0,
                 sizeof(info) / sizeof(ULONG_PTR),
                 reinterpret_cast<ULONG_PTR*>(&info));
}

struct ThreadParams {
  PlatformThread::Delegate* delegate;
  bool joinable;
};

DWORD __stdcall ThreadFunc(void* param) {
  // The start record is the new thread's to free.
  std::unique_ptr<ThreadParams> params(static_cast<ThreadParams*>(param));
  // The delegate is read out first, then the record is freed before ThreadMain so it is not held
  // for the thread's whole life.
  PlatformThread::Delegate* delegate = params->delegate;
  params.reset();

  HANDLE duplicate = nullptr;
  win::ScopedHandle thread_handle;
  // GetCurrentThread returns a pseudo-handle that means whichever thread uses it, so a real handle
  // is duplicated for the name manager to key on.
  if (DuplicateHandle(GetCurrentProcess(), GetCurrentThread(),
                      GetCurrentProcess(), &duplicate, 0, FALSE,
                      DUPLICATE_SAME_ACCESS)) {
    thread_handle.Set(duplicate);
  }
  // If duplication failed, the delegate still runs but the thread is never registered by name.
  if (thread_handle.IsValid()) {
    const PlatformThreadId id = PlatformThread::CurrentId();
    ThreadIdNameManager::GetInstance()->RegisterThread(thread_handle.Get(), id);
    delegate->ThreadMain();
    ThreadIdNameManager::GetInstance()->RemoveName(thread_handle.Get(), id);
  } else {
    delegate->ThreadMain();
  }
  return 0;
}

bool CreateThreadInternal(size_t stack_size, PlatformThread::Delegate* delegate,
                          PlatformThreadHandle* out_thread_handle) {
  DWORD flags = 0;
  // From XP on, a requested size becomes a reservation; otherwise 0 is passed, which makes
  // CreateThread use the default stack size.
  if (stack_size > 0 && GetWindowsVersion() >= VERSION_XP)
    flags = STACK_SIZE_PARAM_IS_A_RESERVATION;
  else
    stack_size = 0;

  // ThreadFunc owns params once CreateThread succeeds, so it is deleted here only on failure, when
  // no thread exists to free it.
  ThreadParams* params = new ThreadParams{delegate, out_thread_handle != nullptr};
  HANDLE thread_handle =
      CreateThread(nullptr, stack_size, &ThreadFunc, params, flags, nullptr);
  if (!thread_handle) {
    delete params;
    return false;
  }
  // Closing the handle does not stop the thread; it only leaves nothing to wait on.
  if (out_thread_handle)
    *out_thread_handle = PlatformThreadHandle(thread_handle, 0);
  else
    CloseHandle(thread_handle);
  return true;
}

}  // namespace

// static
PlatformThreadId PlatformThread::CurrentId() { return GetCurrentThreadId(); }

// static
PlatformThreadHandle PlatformThread::CurrentHandle() {
  if (LOG_IS_ON(ERROR))
    LogMessage(__FILE__, kCurrentHandleLine, LOG_ERROR).stream()
        << "NOT IMPLEMENTED";
  return PlatformThreadHandle();
}

// static
void PlatformThread::YieldCurrentThread() { ::Sleep(0); }

// static
void PlatformThread::Sleep(TimeDelta duration) {
  // Sleep may return early, so the loop sleeps again for whatever is left. It rounds up so a part
  // of a millisecond is not slept as 0: with 2.3 ms left it calls Sleep(3).
  const TimeTicks end = TimeTicks::Now() + duration;
  for (TimeTicks now = TimeTicks::Now(); now < end; now = TimeTicks::Now())
    ::Sleep(static_cast<DWORD>((end - now).InMillisecondsRoundedUp()));
}

// static
void PlatformThread::SetName(const char* name) {
  ThreadIdNameManager::GetInstance()->SetName(CurrentId(), name);
  // Threads named BrokerEvent get no tracking context; every other name sets one up.
  if (std::string(name) != "BrokerEvent")
    ThreadData::InitializeThreadContext(name);
  if (BeingDebugged() || IsBinaryInstrumented()) SetNameForDebugger(name);
}

// static
const char* PlatformThread::GetName() {
  return ThreadIdNameManager::GetInstance()->GetName(CurrentId());
}

// static
bool PlatformThread::Create(size_t stack_size, Delegate* delegate,
                            PlatformThreadHandle* thread_handle) {
  // A null handle pointer fails without creating a thread; detached threads go through
  // CreateNonJoinable.
  return thread_handle && CreateThreadInternal(stack_size, delegate,
                                               thread_handle);
}

// static
bool PlatformThread::CreateWithPriority(size_t stack_size, Delegate* delegate,
                                        PlatformThreadHandle* thread_handle,
                                        ThreadPriority priority) {
  if (!Create(stack_size, delegate, thread_handle)) return false;
  // A priority without a case leaves the thread at the priority it was created with.
  switch (priority) {
    case kThreadPriority_Normal:
      SetThreadPriority(thread_handle->handle, THREAD_PRIORITY_NORMAL);
      break;
    case kThreadPriority_RealtimeAudio:
      SetThreadPriority(thread_handle->handle, THREAD_PRIORITY_TIME_CRITICAL);
      break;
  }
  return true;
}

// static
bool PlatformThread::CreateNonJoinable(size_t stack_size, Delegate* delegate) {
  return CreateThreadInternal(stack_size, delegate, nullptr);
}

// static
void PlatformThread::Join(PlatformThreadHandle thread_handle) {
  const DWORD result = WaitForSingleObject(thread_handle.handle, INFINITE);
  if (result != WAIT_OBJECT_0) {
    // Kept on the stack for a dump.
    DWORD error = GetLastError();
    Alias(&error);
    Alias(&result);
    LogMessage(__FILE__, kJoinFailedLine, LOG_FATAL).stream()
        << "Check failed: false. ";
  }
  // The handle is closed here, so the caller must not use or close it after Join.
  CloseHandle(thread_handle.handle);
}

// Spins while the value is 1, yielding each round, and returns the first other value. The acquire
// load makes writes made before a matching release store visible to the caller.
uintptr_t WaitForInstance(std::atomic<uintptr_t>* state) {
  uintptr_t value;
  while ((value = state->load(std::memory_order_acquire)) == 1)
    PlatformThread::YieldCurrentThread();
  return value;
}

}  // namespace base
