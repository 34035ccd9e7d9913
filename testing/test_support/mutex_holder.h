// Owns a named mutex on a thread of its own, as another process would: a
// wait for it from this process times out just the same.
#ifndef TESTING_TEST_SUPPORT_MUTEX_HOLDER_H_
#define TESTING_TEST_SUPPORT_MUTEX_HOLDER_H_

#include <windows.h>

#include <future>
#include <string>
#include <thread>

// Holds the existing mutex |name| from construction until Release().
class MutexHolder {
 public:
  explicit MutexHolder(const std::wstring& name) {
    std::promise<bool> held;
    std::future<bool> taken = held.get_future();
    thread_ = std::thread([this, name, &held] {
      HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, name.c_str());
      held.set_value(mutex && WaitForSingleObject(mutex, INFINITE) ==
                                  WAIT_OBJECT_0);
      release_.get_future().wait();
      if (mutex) {
        ReleaseMutex(mutex);
        CloseHandle(mutex);
      }
    });
    held_ = taken.get();
  }
  ~MutexHolder() { Release(); }
  MutexHolder(const MutexHolder&) = delete;
  MutexHolder& operator=(const MutexHolder&) = delete;

  bool held() const { return held_; }
  void Release() {
    if (!thread_.joinable()) return;
    release_.set_value();
    thread_.join();
  }

 private:
  std::promise<void> release_;
  std::thread thread_;
  bool held_ = false;
};

#endif  // TESTING_TEST_SUPPORT_MUTEX_HOLDER_H_
