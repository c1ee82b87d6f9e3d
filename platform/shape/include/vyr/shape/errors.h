// Result codes of the shape library and their mapping to product and client codes.
#pragma once

#include <cstdint>

#include "vyr/shape_codes.h"
#include "vyr/types.h"

enum KxErrorCode : int32_t {
#define KX_X_ENUM(name, code) name = code,
  KX_ERROR_CODES(KX_X_ENUM)
#undef KX_X_ENUM
};

extern "C" {
// Shape-library or core-library result -> product code. 0 and -1 pass through,
// out of memory becomes -999 (callers answer -12), unknown codes become -27.
VYR_EXPORT int32_t MUB_map_shape_error_to_vyr(int32_t kx_code);
// As above for results sent to a client: out of memory becomes -12.
VYR_EXPORT int32_t MUB_map_shape_error_to_client(int32_t kx_code);
// Name of a kx code ("KX_TRUNCATED"), or null.
VYR_EXPORT const char* KxErrorName(int32_t kx_code);
}
