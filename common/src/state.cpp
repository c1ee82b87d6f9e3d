// Common per-connection state: initialisation and the extended-error accessors that
// every back-end exports.
#include "vyr/common/state.h"

#include <cstring>

#include "vyr/common/backend.h"

#include "vyr/core/wstring.h"

namespace {

using vyr::core::wcopy;

// Copies field by field, with each string bounded by the length of its destination buffer.
void copy_xerr(DB_XERR* dst, const DB_XERR* src) {
  dst->code = src->code;
  dst->dbms_code = src->dbms_code;
  wcopy(dst->message, DB_XERR_MSG_LEN, src->message);
  wcopy(dst->text, DB_XERR_TEXT_LEN, src->text);
}

// The pointer lives inside a function and starts as null before any dynamic initialisation, so a
// registration object built during static initialisation can set it whatever the order of the
// translation units.
vyr::common::BackendServices*& registered_root() {
  static vyr::common::BackendServices* root = nullptr;
  return root;
}

}  // namespace

namespace vyr::common {

// Dereferences the pointer unchecked: a BackendRegistration must have been constructed before the
// first call. If several are constructed, the last one is used.
BackendServices& backend() { return *registered_root(); }

BackendRegistration::BackendRegistration(BackendServices& root) { registered_root() = &root; }

}  // namespace vyr::common

CommonInstanceState* common_state(DB_INSTANCE* instance) {
  return instance ? vyr::common::backend().common_state(instance) : nullptr;
}

CommonStreamState* common_state(DB_STREAM* stream) {
  return stream ? vyr::common::backend().common_state(stream) : nullptr;
}

// Zeroes every field, including the log pointer, so anything the state should hold must be set
// after this call.
void db_common_instance_state_init(CommonInstanceState* state) {
  if (state) std::memset(state, 0, sizeof(*state));
}

void db_common_stream_state_init(CommonStreamState* state, DB_INSTANCE* instance) {
  if (!state) return;
  std::memset(state, 0, sizeof(*state));
  // Set after the memset, which would otherwise wipe it.
  state->instance = instance;
}

void db_xerr_set(DB_XERR* x, int32_t code, int32_t dbms_code, const VYRWCHAR* message,
                 const VYRWCHAR* text) {
  if (!x) return;
  x->code = code;
  x->dbms_code = dbms_code;
  wcopy(x->message, DB_XERR_MSG_LEN, message);
  wcopy(x->text, DB_XERR_TEXT_LEN, text);
}

void db_xerr_set_a(DB_XERR* x, int32_t code, int32_t dbms_code, const char* message) {
  if (!x) return;
  x->code = code;
  x->dbms_code = dbms_code;
  // Messages of our own are ASCII; anything else is replaced rather than misread.
  size_t n = 0;
  // A null message leaves n at 0 and gives an empty string. The n + 1 bound keeps one unit free
  // for the terminator, so a message that is too long is cut.
  if (message)
    for (; n + 1 < DB_XERR_MSG_LEN && message[n]; ++n)
      x->message[n] = static_cast<unsigned char>(message[n]) < 0x80
                          ? static_cast<VYRWCHAR>(message[n])
                          : static_cast<VYRWCHAR>(0xFFFD);
  x->message[n] = 0;
  x->text[0] = 0;
}

// A null instance or record leaves the stored error as it was; it does not clear it.
void db_instance_set_xerr(DB_INSTANCE* instance, const DB_XERR* record) {
  if (!instance || !record) return;
  copy_xerr(&common_state(instance)->xerr, record);
}

// In this and the next function the first argument is the source and the second the destination,
// so the two signatures take the handles in opposite order.
void db_stream_copy_instance_xerr(DB_INSTANCE* instance, DB_STREAM* stream) {
  if (!instance || !stream) return;
  copy_xerr(&common_state(stream)->xerr, &common_state(instance)->xerr);
}

void db_instance_copy_stream_xerr(DB_STREAM* stream, DB_INSTANCE* instance) {
  if (!instance || !stream) return;
  copy_xerr(&common_state(instance)->xerr, &common_state(stream)->xerr);
}

VyrErrlog* db_instance_get_log(DB_INSTANCE* instance) {
  return instance ? common_state(instance)->log : nullptr;
}

extern "C" {

VYR_EXPORT DB_XERR* DB_instance_get_xerr(DB_XERR* out, DB_INSTANCE* instance) {
  if (!out) return out;
  // Without an instance the caller still gets a cleared record, not whatever its buffer held.
  if (!instance) {
    vyr_xerr_clear(out);
    return out;
  }
  copy_xerr(out, &common_state(instance)->xerr);
  return out;
}

VYR_EXPORT int DB_instance_clear_xerr(DB_INSTANCE* instance) {
  if (instance) vyr_xerr_clear(&common_state(instance)->xerr);
  return 0;
}

// Returns the stream's own record, not the copy in out, so later errors on the stream show through
// the returned pointer. out may be null when only that pointer is wanted. A null stream clears out
// and returns null.
VYR_EXPORT DB_XERR* DB_stream_get_xerr(DB_STREAM* stream, DB_XERR* out) {
  if (!stream) {
    if (out) vyr_xerr_clear(out);
    return nullptr;
  }
  DB_XERR* own = &common_state(stream)->xerr;
  if (out) copy_xerr(out, own);
  return own;
}

VYR_EXPORT void DB_stream_set_xerr(DB_STREAM* stream, const DB_XERR* record) {
  if (stream && record) copy_xerr(&common_state(stream)->xerr, record);
}

VYR_EXPORT void DB_stream_clear_xerr(DB_STREAM* stream) {
  if (stream) vyr_xerr_clear(&common_state(stream)->xerr);
}

}  // extern "C"
