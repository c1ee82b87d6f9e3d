// Process-wide mutexes (not shared between processes).
#pragma once

#include <cstdint>

#include "vyr/types.h"

typedef struct MUB_MUTEX MUB_MUTEX;

// The one kind there is: a mutex of this process.
#define MUB_MUTEX_PROCESS 2

extern "C" {

// Creates an unnamed mutex of kind MUB_MUTEX_PROCESS. Named mutexes are not offered:
// a name gives QO_FUNCTION_NOT_SUPPORTED, another kind QO_INVALID_PARAM_VALUE,
// no memory QO_CORE_OUT_OF_MEMORY. 0 with *out set on success.
VYR_EXPORT int32_t MUB_Mutex_Create(int32_t kind, const char* name, MUB_MUTEX** out);
// 0 once held. Locking a mutex the caller already holds answers QO_LOCK_CONFLICT
// instead of dead-locking.
VYR_EXPORT int32_t MUB_Mutex_Lock(MUB_MUTEX* m);
// 0; QO_NO_LOCKS when the calling thread does not hold the mutex.
VYR_EXPORT int32_t MUB_Mutex_UnLock(MUB_MUTEX* m);
// Frees the mutex; it must not be held.
VYR_EXPORT int32_t MUB_Mutex_Destroy(MUB_MUTEX* m);

}  // extern "C"
