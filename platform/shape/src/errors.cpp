// Shape-library codes and their product and client meanings.
#include "vyr/shape/errors.h"

#include "vyr/errors.h"

extern "C" {

// Translates shape-library codes to product codes, then to client codes, and gives listed codes
// their names; the client mapping builds on the product mapping, so a change to the first switch
// reaches both.
int32_t MUB_map_shape_error_to_vyr(int32_t kx) {
  switch (kx) {
    case KX_SUCCESS: return QO_SUCCESS;
    case KX_FALSE: return QO_FAILURE;
    case KX_OUT_OF_MEMORY:
    case QO_CORE_OUT_OF_MEMORY: return QO_CORE_OUT_OF_MEMORY;
    case KX_NULL_ARGUMENT: return QO_INVALID_POINTER;
    case KX_INVALID_SHAPE_TYPE: return QO_INVALID_SHAPE_TYPE;
    case KX_TOO_MANY_POINTS: return QO_TOO_MANY_POINTS;
    case KX_COORDREF_INACTIVE: return QO_COORDREF_INACTIVE;
    case KX_COORDREF_MISMATCH: return QO_COORDREF_MISMATCH;
    case KX_UNKNOWN_COORDSYS: return QO_COORDSYS_UNKNOWN;
    case KX_BUFFER_TOO_SMALL:
    case KX_INVALID_RELATION:
    case KX_INVALID_PRECISION:
    case KX_INVALID_ENVELOPE:
    case KX_NEED_TEXT_TYPE: return QO_INVALID_PARAM_VALUE;
    case KX_UNSUPPORTED: return QO_FUNCTION_NOT_SUPPORTED;
    case KX_NIL_SHAPE: return QO_NIL_SHAPE_NOT_ALLOWED;
    default: break;
  }
  // Product codes pass through unchanged; every other shape fault is an invalid shape.
  if (kx < 0 && kx > -2000 && vyr_error_name(kx)) return kx;
  return QO_INVALID_SHAPE;
}

// Only out of memory differs for clients: KX_OUT_OF_MEMORY first becomes QO_CORE_OUT_OF_MEMORY,
// then QO_OUT_OF_MEMORY here.
int32_t MUB_map_shape_error_to_client(int32_t kx) {
  int32_t code = MUB_map_shape_error_to_vyr(kx);
  return code == QO_CORE_OUT_OF_MEMORY ? QO_OUT_OF_MEMORY : code;
}

// An unlisted code yields null, so callers must check the result before using it as text.
const char* KxErrorName(int32_t kx) {
  switch (kx) {
// The list expands to one case per entry, so two entries with the same value would not compile.
#define KX_X_NAME(name, code) case code: return #name;
    KX_ERROR_CODES(KX_X_NAME)
#undef KX_X_NAME
  }
  return nullptr;
}

}  // extern "C"
