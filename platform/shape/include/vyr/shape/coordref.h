// Coordinate reference of the shape library: false origins and units that map plane
// coordinates to 64-bit system units, rounding values, cluster tolerances, the
// definition text and the coordinate-system objects.
#pragma once

#include <cstdint>

#include "vyr/types.h"

struct RqObject;

// Object flags.
#define KX_CR_PRECISION_32 0x1      // 32-bit (basic) system units
#define KX_CR_PRECISION_64 0x2      // 64-bit (high) system units
#define KX_CR_HAS_Z 0x10000
#define KX_CR_HAS_M 0x80000
// State flags.
#define KX_CR_STATE_ACTIVE 0x1      // origins and units set: usable
#define KX_CR_STATE_EMPTY 0x10      // holds no value

// The caller owns `description` (layer caches give 1,024- or 3,072-byte buffers); the
// reference owns `coordsys` and `vertcs`. Cluster tolerances that are NaN mean "not
// set" (rq_double_nan); writers send them as -1.
typedef struct KxCoordRef {
  double falsex, falsey, xyunits;
  double falsez, zunits;
  double falsem, munits;
  double xy_round, xy_half;
  double z_round, z_half;
  double m_round, m_half;
  char* description;
  int32_t srid;
  int32_t object_flags;
  int32_t state_flags;
  int32_t precision;          // 64 or 32
  double xy_cluster_tol, z_cluster_tol, m_cluster_tol;
  RqObject* coordsys;         // horizontal system, or null (unknown system)
  RqObject* vertcs;           // vertical system, or null
} KxCoordRef;

extern "C" {

// Empty reference (state "holds no value", precision 64, NaN tolerances).
// 0 or a kx code (out of memory).
VYR_EXPORT int32_t KxCoordRefCreate(KxCoordRef** out);
VYR_EXPORT void KxCoordRefFree(KxCoordRef* ref);
// Copies every field of src into dst, the description pointer included (callers put
// their own text buffer back); the system objects are cloned, never shared.
VYR_EXPORT int32_t KxCoordRefDuplicate(const KxCoordRef* src, KxCoordRef* dst);
// Back to the empty state; the description pointer stays, its text is emptied.
VYR_EXPORT int32_t KxsCoordRefReset(KxCoordRef* ref);

// Takes a clone of the system object (null sets the unknown system).
VYR_EXPORT int32_t KxCoordRefSetCoordSys(KxCoordRef* ref, const RqObject* cs);
VYR_EXPORT int32_t KxCoordRefSetVertCs(KxCoordRef* ref, const RqObject* vcs);
// System from a definition text (null: the reference's own description). The text is
// not copied: the description buffer belongs to the caller.
VYR_EXPORT int32_t KxCoordRefSetByDescription(KxCoordRef* ref, const char* text);
// 64 or 32; anything else is refused.
VYR_EXPORT int32_t KxCoordRefSetPrecision(KxCoordRef* ref, int32_t precision);
// Sets origins and units of all three axes, recomputes the rounding values and
// marks the reference active; units must be at least 1 (z and m units may be 0 when
// the axis is not used).
VYR_EXPORT int32_t KxCoordRefSetOriginsUnits(KxCoordRef* ref, double falsex, double falsey,
                                             double xyunits, double falsez, double zunits,
                                             double falsem, double munits);

// 1 when both describe the same system and the same origins and units, else 0.
VYR_EXPORT int32_t KxCoordRefIsEqual(const KxCoordRef* a, const KxCoordRef* b);
// flags 1: also compare precision and z/m presence.
VYR_EXPORT int32_t KxCoordRefIsEqualEx(const KxCoordRef* a, const KxCoordRef* b, int32_t flags);
// Non-zero when the reference has usable origins and units.
VYR_EXPORT int32_t KxsCoordRefIsActive(const KxCoordRef* ref);

// Units of an axis -> rounding value (the power of ten not smaller than the units);
// rounding value -> half system unit (0.5 / rounding).
VYR_EXPORT double KxsCalcCRound(double units);
VYR_EXPORT double KxsCalcHalfSU(double rounding);

// Plane value -> system units: round((value - origin) * units). 0 or a kx code when
// the result does not fit 63 bits or the units are not usable.
VYR_EXPORT int32_t KxsValueToSystem(double origin, double units, double value, int64_t* out);
// System units -> plane value, rounded to the axis's resolution.
VYR_EXPORT int32_t KxsValueToPlane(double origin, double units, double rounding, double half,
                                   int64_t value, double* out);
// Envelope (minx, miny, maxx, maxy) of plane values to and from system units.
VYR_EXPORT int32_t KxsEnvelopeToSystem(const KxCoordRef* ref, const double env[4], int64_t out[4]);
VYR_EXPORT int32_t KxsEnvelopeToPlane(const KxCoordRef* ref, const int64_t env[4], double out[4]);
// count x-y pairs of plane values to system units.
VYR_EXPORT int32_t KxsPointsToSystem(const KxCoordRef* ref, int32_t count, const double* xy,
                                     int64_t* out);

// --- core-library calls on coordinate references (results are product codes) ---------
// Coordinate system of a factory code with the default false origins and units for
// it: geographic systems -400 / -400 with 1e9 units per degree, other systems the
// lower-left of their horizon less its width and height, 10,000 units per unit; z and m
// origin -100,000 with 10,000 units. flags: the layer's Z (0x10000) and M (0x80000)
// bits are copied into the object flags. -142 for an unknown code.
VYR_EXPORT int32_t MUB_coordref_get_default_offsets_units(int32_t code, int32_t flags,
                                                          KxCoordRef* ref);
VYR_EXPORT int32_t MUB_coordref_get_default_offsets_units_using_cs(const RqObject* cs,
                                                                   int32_t flags, KxCoordRef* ref);
// Before sending: tolerances that are not set (NaN) travel as -1.
VYR_EXPORT int32_t MUB_prepare_coordsys_for_transmission(KxCoordRef* ref);
// After receiving: -1 tolerances become NaN again, the system object is rebuilt from
// the description text and the rounding values are recomputed. -142 when the text
// names no known system.
VYR_EXPORT int32_t MUB_rebuild_transmitted_coordsys(KxCoordRef* ref);

}  // extern "C"
