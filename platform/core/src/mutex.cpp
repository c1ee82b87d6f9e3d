// Process-wide mutexes over POSIX error-checking mutexes, so that a double lock or an
// unlock by a thread that does not hold the mutex is reported instead of undefined.
#include "vyr/core/mutex.h"

#include <pthread.h>

#include <cerrno>
#include <new>

#include "vyr/errors.h"

struct MUB_MUTEX {
  pthread_mutex_t m;
};

extern "C" {

int32_t MUB_Mutex_Create(int32_t kind, const char* name, MUB_MUTEX** out) {
  if (!out) return QO_INVALID_POINTER;
  *out = nullptr;
  if (name) return QO_FUNCTION_NOT_SUPPORTED;
  if (kind != MUB_MUTEX_PROCESS) return QO_INVALID_PARAM_VALUE;
  auto* mx = new (std::nothrow) MUB_MUTEX;
  if (!mx) return QO_CORE_OUT_OF_MEMORY;
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ERRORCHECK);
  int rc = pthread_mutex_init(&mx->m, &attr);
  pthread_mutexattr_destroy(&attr);
  if (rc != 0) {
    delete mx;
    return QO_CORE_OUT_OF_MEMORY;
  }
  *out = mx;
  return QO_SUCCESS;
}

int32_t MUB_Mutex_Lock(MUB_MUTEX* mx) {
  if (!mx) return QO_INVALID_POINTER;
  int rc = pthread_mutex_lock(&mx->m);
  if (rc == 0) return QO_SUCCESS;
  return rc == EDEADLK ? QO_LOCK_CONFLICT : QO_FAILURE;
}

int32_t MUB_Mutex_UnLock(MUB_MUTEX* mx) {
  if (!mx) return QO_INVALID_POINTER;
  return pthread_mutex_unlock(&mx->m) == 0 ? QO_SUCCESS : QO_NO_LOCKS;
}

int32_t MUB_Mutex_Destroy(MUB_MUTEX* mx) {
  if (!mx) return QO_INVALID_POINTER;
  if (pthread_mutex_destroy(&mx->m) != 0) return QO_LOCK_CONFLICT;
  delete mx;
  return QO_SUCCESS;
}

}  // extern "C"
