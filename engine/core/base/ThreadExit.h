// Per-thread objects released when their thread ends.
//
// thread_local objects with destructors are not used in this code: under the
// Windows runtime's emulated thread storage, the storage of a thread's
// thread_local objects is freed before their destructors run, so a destructor
// that reads its own members reads freed memory. Per-thread state is a
// thread_local pointer (trivially destructible) to a heap object that a
// thread-exit callback deletes.
#pragma once

#include <new>

namespace pg {

// Calls fn(arg) when the calling thread ends, after the callbacks the thread
// registered later. Not called for the main thread at process exit (the
// objects are reachable until then). Returns false when it could not register.
bool callAtThreadExit(void (*fn)(void*), void* arg);

// The calling thread's T held in `slot` (a thread_local T*), created on first
// use and deleted when the thread ends. The callback leaves `slot` alone: it
// runs when nothing on the thread uses the object any more.
template <class T>
T& threadObject(T*& slot) {
  T* object = slot;
  if (!object) {
    object = new T();
    if (!callAtThreadExit([](void* p) { delete static_cast<T*>(p); }, object)) {
      delete object;
      throw std::bad_alloc();
    }
    slot = object;
  }
  return *object;
}

}  // namespace pg
