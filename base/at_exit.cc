#include "base/at_exit.h"

namespace base {

namespace {

// Guards the top pointer and every stack's callbacks. Never destroyed: a
// thread may register while the last stack goes away, and must then find
// no stack rather than a freed one.
LockImpl& StacksLock() {
  static LockImpl* lock = new LockImpl;
  return *lock;
}

ExitCallbackStack* g_top_stack = nullptr;  // under StacksLock()

}  // namespace

ExitCallbackStack::ExitCallbackStack() {
  AutoLock lock(StacksLock());
  next_ = g_top_stack;
  g_top_stack = this;
}

ExitCallbackStack::~ExitCallbackStack() {
  AutoLock lock(StacksLock());
  if (!g_top_stack) return;
  RunTopStackLocked();
  // In the same hold of the lock as the check that the stack is empty: a
  // registration either ran above or finds the next stack (or none).
  g_top_stack = next_;
}

// static
void ExitCallbackStack::RegisterCallback(Callback function, void* param) {
  RegisterTask(BindFunction(function, param));
}

// static
void ExitCallbackStack::RegisterTask(const Closure& task) {
  AutoLock lock(StacksLock());
  if (!g_top_stack) return;
  g_top_stack->stack_.push_back(task);
}

// static
void ExitCallbackStack::ProcessCallbacksNow() {
  AutoLock lock(StacksLock());
  RunTopStackLocked();
}

// static
void ExitCallbackStack::RunTopStackLocked() {
  LockImpl& lock = StacksLock();
  while (g_top_stack && !g_top_stack->stack_.empty()) {
    // Pop before running, so that a callback registered by this one is the
    // next to run and this one never runs twice.
    Closure task = g_top_stack->stack_.back();
    g_top_stack->stack_.pop_back();
    // Run without the lock, so that a callback may wait for another thread
    // that registers (or makes a lazy instance) without a deadlock.
    lock.Unlock();
    task.Run();
    lock.Lock();
  }
}

}  // namespace base
