/*
 * Translates the numeric lock kinds that callers use into two letters, one for autolock and one
 * for type, and back again. The forward functions check the kind first and the out pointer second,
 * and write nothing when either is bad. The backward functions have no error answer, so any
 * letters give some kind.
 */
#include "vyr/common/sm_lock_kinds.h"

#include "vyr/errors.h"

namespace vyr::sm {

int32_t layer_lock_flags(int32_t kind, LockFlags* out) {
  if (kind < 0 || kind > 4) return QO_INVALID_PARAM_VALUE;
  if (!out) return QO_INVALID_POINTER;
  *out = {kind == 4 ? 'Y' : 'N', (kind == 1 || kind == 3 || kind == 4) ? 'E' : 'S'};
  return 0;
}

// Any automatic lock reads as the automatic area lock, whatever its type.
int32_t layer_lock_kind(LockFlags flags, bool area) {
  if (flags.autolock != 'N') return 4;
  if (flags.type == 'E') return area ? 3 : 1;
  // Kinds 0 and 2 both give N and S, so only the area flag tells them apart here.
  return area ? 2 : 0;
}

namespace {
// Both strings are indexed by kind 0 to 6 and must stay aligned: kind 5 gives Y and E, which
// state_lock_kind reads back as 5.
const char kStateAuto[] = "NNNNYYY";
const char kStateType[] = "-XSESEM";
}  // namespace

int32_t state_lock_flags(int32_t kind, LockFlags* out) {
  if (kind < 0 || kind > 6) return QO_INVALID_PARAM_VALUE;
  if (!out) return QO_INVALID_POINTER;
  *out = {kStateAuto[kind], kStateType[kind]};
  return 0;
}

// An unknown letter reads as a mark.
int32_t state_lock_kind(LockFlags flags) {
  switch (flags.type) {
    case 'X': return 1;
    case '-': return 0;
    case 'E': return flags.autolock == 'Y' ? 5 : 3;
    case 'S': return flags.autolock == 'Y' ? 4 : 2;
    default: return 6;
  }
}

int32_t table_lock_flags(int32_t kind, LockFlags* out) {
  if (kind != 1 && kind != 2) return QO_INVALID_PARAM_VALUE;
  if (!out) return QO_INVALID_POINTER;
  *out = {'N', kind == 2 ? 'E' : 'S'};
  return 0;
}

int32_t table_lock_kind(LockFlags flags) { return flags.type == 'E' ? 2 : 1; }

int32_t object_lock_flags(int32_t kind, LockFlags* out) {
  if (kind < 0 || kind > 2) return QO_INVALID_PARAM_VALUE;
  if (!out) return QO_INVALID_POINTER;
  *out = {kind == 2 ? 'Y' : 'N', kind == 0 ? 'S' : 'E'};
  return 0;
}

int32_t object_lock_kind(LockFlags flags) {
  if (flags.type != 'E') return 0;
  return flags.autolock == 'Y' ? 2 : 1;
}

}  // namespace vyr::sm
