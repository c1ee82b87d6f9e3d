// The shape library's result codes (-2000 and below, with 0 and -1): the table sits here,
// beside the product codes, so that the code texts of the bottom library can name them
// without including the shape library, which is above it. Macros only.
#pragma once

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
