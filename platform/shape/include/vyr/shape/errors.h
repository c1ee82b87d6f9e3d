// Result codes of the shape library and their mapping to product and client codes.
#pragma once

#include <cstdint>

#include "vyr/types.h"

// X(name, code)
#define KX_ERROR_CODES(X) \
  X(KX_SUCCESS, 0) \
  X(KX_FALSE, -1)                    /* relation does not hold */ \
  X(KX_FAILURE, -2000) \
  X(KX_NULL_ARGUMENT, -2001) \
  X(KX_INVALID_SHAPE_TYPE, -2002) \
  X(KX_TOO_FEW_POINTS, -2003) \
  X(KX_BUFFER_TOO_SMALL, -2004) \
  X(KX_TRUNCATED, -2005)             /* input ends inside a value */ \
  X(KX_CORRUPT, -2006)               /* input bytes do not form a shape */ \
  X(KX_COORD_OUT_OF_BOUNDS, -2007) \
  X(KX_SELF_INTERSECTING, -2008)     /* repairable ring fault */ \
  X(KX_COORDREF_INACTIVE, -2009) \
  X(KX_COORDREF_MISMATCH, -2010) \
  X(KX_UNKNOWN_COORDSYS, -2011) \
  X(KX_BAD_TEXT, -2012) \
  X(KX_INVALID_RELATION, -2013) \
  X(KX_GEOMETRY_ENGINE, -2014) \
  X(KX_NO_SEARCH_SHAPE, -2015) \
  X(KX_NIL_SHAPE, -2016) \
  X(KX_TOO_MANY_POINTS, -2017) \
  X(KX_OUT_OF_MEMORY, -2018) \
  X(KX_INVALID_PRECISION, -2019) \
  X(KX_INVALID_ENVELOPE, -2020)      /* a minimum above its maximum */ \
  X(KX_RING_NOT_CLOSED, -2027)       /* repairable ring fault */ \
  X(KX_RING_TOO_FEW_POINTS, -2030)   /* repairable ring fault */ \
  X(KX_RING_SELF_TOUCH, -2031)       /* repairable ring fault */ \
  X(KX_RINGS_OVERLAP, -2032)         /* repairable ring fault */ \
  X(KX_RING_ORIENTATION, -2034)      /* repairable ring fault */ \
  X(KX_HOLE_OUTSIDE, -2035)          /* repairable ring fault */ \
  X(KX_BAD_BYTE_ORDER, -2040) \
  X(KX_NEED_TEXT_TYPE, -2043) \
  X(KX_UNSUPPORTED, -2044) \
  X(KX_VERSION_UNKNOWN, -2045)       /* stored form of a newer release */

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
