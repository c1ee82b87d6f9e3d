// Projection library `rq`: coordinate-system objects, their definition texts,
// authorities and codes, and geodesic distance (backed by PROJ).
#pragma once

#include <cstddef>
#include <cstdint>

#include "vyr/types.h"

extern "C" {

// One coordinate-system object: projected, geographic, vertical or an authority.
typedef struct RqObject RqObject;

// Largest definition text the library writes, terminator included.
#define RQ_TEXT_MAX 3072
// Buffer size callers give for names and authority names.
#define RQ_NAME_MAX 256

// Horizon of a projected system: the envelope, in its own units, where it is usable.
typedef struct RqPcsInfo {
  double minx, miny, maxx, maxy;
  int32_t factory_code;
} RqPcsInfo;

// Object of a factory code, looked up across the authorities PROJ knows (EPSG first);
// null when the code is unknown.
VYR_EXPORT RqObject* rq_factory_coordsys(int32_t code);
// Geographic system of a factory code; null when the code is unknown or not geographic.
VYR_EXPORT RqObject* rq_factory_geogcs(int32_t code);
// Factory code of an object, or 0 when it has none.
VYR_EXPORT int32_t rq_factory_code(const RqObject* obj);

// Object from a narrow definition text (WKT of either dialect, "EPSG:n", PROJ
// strings); null when the text does not parse.
VYR_EXPORT RqObject* rq_coordsys_from_string(const char* text);
// As above; a bare number in the text is a code of the named authority.
VYR_EXPORT RqObject* rq_coordsys_from_string_auth(const char* text, const char* authority);
// Geographic system from a text; null unless it is geographic.
VYR_EXPORT RqObject* rq_geogcs_from_string(const char* text);

// Definition text (WKT1 well-known text without authority codes, one line) into
// text[capacity]. Returns the length written, or a negative code: -1 no object, -2 text
// does not fit (text emptied).
VYR_EXPORT int32_t rq_coordsys_to_string(const RqObject* obj, char* text, size_t capacity);
VYR_EXPORT int32_t rq_coordsys_to_string_auth(const RqObject* obj, const char* authority,
                                              char* text, size_t capacity);
VYR_EXPORT int32_t rq_geogcs_to_string(const RqObject* obj, char* text, size_t capacity);

// Names into name[capacity]; same results as the text writers.
VYR_EXPORT int32_t rq_coordsys_name(const RqObject* obj, char* name, size_t capacity);
VYR_EXPORT int32_t rq_projcs_name(const RqObject* obj, char* name, size_t capacity);
VYR_EXPORT int32_t rq_geogcs_name(const RqObject* obj, char* name, size_t capacity);
// Authority of an object (free with rq_coordsys_del); null when it has none.
VYR_EXPORT RqObject* rq_object_authority(const RqObject* obj);
VYR_EXPORT int32_t rq_authority_name(const RqObject* authority, char* name, size_t capacity);

VYR_EXPORT void rq_coordsys_del(RqObject* obj);
VYR_EXPORT void rq_geogcs_del(RqObject* obj);
VYR_EXPORT void rq_vertcs_del(RqObject* obj);
VYR_EXPORT RqObject* rq_coordsys_clone(const RqObject* obj);
// 1 when both describe the same system (null equals only null), else 0.
VYR_EXPORT int32_t rq_coordsys_eq(const RqObject* a, const RqObject* b);

// Kind tests: 1 or 0. rq_coordsys_p is 1 for any horizontal system.
VYR_EXPORT int32_t rq_coordsys_p(const RqObject* obj);
VYR_EXPORT int32_t rq_projcs_p(const RqObject* obj);
VYR_EXPORT int32_t rq_geogcs_p(const RqObject* obj);
VYR_EXPORT int32_t rq_vertcs_p(const RqObject* obj);

// Horizon of a system from its area of use, in the system's own units. 0, or -1
// when the object is missing or has no area of use.
VYR_EXPORT int32_t rq_pcsinfo_generate(const RqObject* obj, RqPcsInfo* info);

// Semi-major axis and flattening of a geographic system's spheroid. 0, or -1 when the
// object is no geographic system or has no spheroid.
VYR_EXPORT int32_t rq_geogcs_spheroid(const RqObject* obj, double* semi_major, double* flattening);

// Distance in the spheroid's units between two points given in radians
// (a = semi-major axis, e2 = (2 - f) * f). Negative on bad arguments.
VYR_EXPORT double rq_geodesic_distance(double a, double e2, double lon1, double lat1,
                                       double lon2, double lat2);

VYR_EXPORT int32_t rq_is_little_endian(void);
VYR_EXPORT double rq_double_nan(void);
VYR_EXPORT int32_t rq_double_is_nan(double v);

}  // extern "C"
