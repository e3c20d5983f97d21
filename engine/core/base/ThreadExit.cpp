#include "engine/core/base/ThreadExit.h"

#include <pthread.h>

#include <cstdlib>

namespace pg {
namespace {

struct ExitCall {
  void (*fn)(void*);
  void* arg;
  ExitCall* next;
};

// The key's value is the thread's list, newest first; the key's destructor
// gets it directly, with no thread storage involved.
void runExitCalls(void* head) {
  ExitCall* call = static_cast<ExitCall*>(head);
  while (call) {
    ExitCall* next = call->next;
    call->fn(call->arg);
    std::free(call);
    call = next;
  }
}

struct ExitKey {
  pthread_key_t key;
  bool ok;
  ExitKey() { ok = pthread_key_create(&key, runExitCalls) == 0; }
};

const ExitKey& exitKey() {
  static const ExitKey k;
  return k;
}

}  // namespace

bool callAtThreadExit(void (*fn)(void*), void* arg) {
  const ExitKey& k = exitKey();
  if (!k.ok) return false;
  ExitCall* call = static_cast<ExitCall*>(std::malloc(sizeof(ExitCall)));
  if (!call) return false;
  call->fn = fn;
  call->arg = arg;
  call->next = static_cast<ExitCall*>(pthread_getspecific(k.key));
  if (pthread_setspecific(k.key, call) != 0) {
    std::free(call);
    return false;
  }
  return true;
}

}  // namespace pg
