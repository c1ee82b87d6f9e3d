// Coordinate references: origins, units, rounding and the system objects.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "vyr/proj/rq.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/errors.h"
#include "internal.h"

namespace {

// Manages coordinate references and converts between plane coordinates and non-negative integer
// system units, using an origin and a scale per axis. A reference starts empty and becomes active
// once KxCoordRefSetOriginsUnits accepts its origins and units, which also derives the rounding
// values that KxsValueToPlane later snaps to. The reference owns clones of its coordinate system
// objects, and the setters obtain the new object before deleting the old one, so a failed call
// leaves the reference as it was.
void set_rounding(KxCoordRef* r) {
  auto one = [](double units, double* round, double* half) {
    if (!std::isnan(units) && units >= 1) {
      *round = KxsCalcCRound(units);
      *half = KxsCalcHalfSU(*round);
    } else {
      *round = 0;
      *half = 0;
    }
  };
  one(r->xyunits, &r->xy_round, &r->xy_half);
  one(r->zunits, &r->z_round, &r->z_half);
  one(r->munits, &r->m_round, &r->m_half);
}

// The objects are deleted before the wipe because their pointers are lost in it. The description
// buffer is carried across, with its text cut to empty.
void empty(KxCoordRef* r) {
  char* text = r->description;
  rq_coordsys_del(r->coordsys);
  rq_vertcs_del(r->vertcs);
  std::memset(r, 0, sizeof *r);
  r->description = text;
  if (text) text[0] = 0;
  r->srid = -1;
  r->precision = 64;
  r->object_flags = KX_CR_PRECISION_64;
  r->state_flags = KX_CR_STATE_EMPTY;
  // NaN stands for a tolerance without a value; ordinary comparisons with it are false.
  r->xy_cluster_tol = r->z_cluster_tol = r->m_cluster_tol = rq_double_nan();
}

// NaN equals NaN here, unlike with ==, so two references that both lack a value can still match.
bool same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

}  // namespace

extern "C" {

int32_t KxCoordRefCreate(KxCoordRef** out) {
  if (!out) return KX_NULL_ARGUMENT;
  *out = nullptr;
  // The memory must be zeroed, since empty reads the object and description pointers before it
  // overwrites them.
  auto* r = static_cast<KxCoordRef*>(std::calloc(1, sizeof(KxCoordRef)));
  if (!r) return KX_OUT_OF_MEMORY;
  empty(r);
  *out = r;
  return KX_SUCCESS;
}

void KxCoordRefFree(KxCoordRef* ref) {
  if (!ref) return;
  rq_coordsys_del(ref->coordsys);
  rq_vertcs_del(ref->vertcs);
  std::free(ref);
}

int32_t KxCoordRefDuplicate(const KxCoordRef* src, KxCoordRef* dst) {
  if (!src || !dst) return KX_NULL_ARGUMENT;
  if (src == dst) return KX_SUCCESS;
  RqObject* cs = nullptr;
  RqObject* vcs = nullptr;
  // Both clones are made before dst is touched, so running out of memory leaves dst unchanged; if
  // the second fails, the first is released.
  if (src->coordsys && !(cs = rq_coordsys_clone(src->coordsys))) return KX_OUT_OF_MEMORY;
  if (src->vertcs && !(vcs = rq_coordsys_clone(src->vertcs))) {
    rq_coordsys_del(cs);
    return KX_OUT_OF_MEMORY;
  }
  rq_coordsys_del(dst->coordsys);
  rq_vertcs_del(dst->vertcs);
  *dst = *src;
  dst->coordsys = cs;
  dst->vertcs = vcs;
  return KX_SUCCESS;
}

int32_t KxsCoordRefReset(KxCoordRef* ref) {
  if (!ref) return KX_NULL_ARGUMENT;
  empty(ref);
  return KX_SUCCESS;
}

// A null cs clears the system. Cloning first also keeps the call valid when cs is the reference's
// own object.
int32_t KxCoordRefSetCoordSys(KxCoordRef* ref, const RqObject* cs) {
  if (!ref) return KX_NULL_ARGUMENT;
  RqObject* copy = nullptr;
  if (cs && !(copy = rq_coordsys_clone(cs))) return KX_OUT_OF_MEMORY;
  rq_coordsys_del(ref->coordsys);
  ref->coordsys = copy;
  return KX_SUCCESS;
}

int32_t KxCoordRefSetVertCs(KxCoordRef* ref, const RqObject* vcs) {
  if (!ref) return KX_NULL_ARGUMENT;
  RqObject* copy = nullptr;
  if (vcs && !(copy = rq_coordsys_clone(vcs))) return KX_OUT_OF_MEMORY;
  rq_vertcs_del(ref->vertcs);
  ref->vertcs = copy;
  return KX_SUCCESS;
}

// A null text means the reference's own description. A text that cannot be resolved leaves the
// current system in place, and the text itself is not stored in the reference.
int32_t KxCoordRefSetByDescription(KxCoordRef* ref, const char* text) {
  if (!ref) return KX_NULL_ARGUMENT;
  if (!text) text = ref->description;
  // An empty text or "UNKNOWN" is the unknown system.
  if (!text || !*text || std::strcmp(text, "UNKNOWN") == 0) {
    rq_coordsys_del(ref->coordsys);
    ref->coordsys = nullptr;
    return KX_SUCCESS;
  }
  RqObject* cs = rq_coordsys_from_string(text);
  if (!cs) return KX_UNKNOWN_COORDSYS;
  rq_coordsys_del(ref->coordsys);
  ref->coordsys = cs;
  return KX_SUCCESS;
}

int32_t KxCoordRefSetPrecision(KxCoordRef* ref, int32_t precision) {
  if (!ref) return KX_NULL_ARGUMENT;
  if (precision != 64 && precision != 32) return KX_INVALID_PRECISION;
  ref->precision = precision;
  // Both bits are cleared first, so exactly one precision bit is set afterwards.
  ref->object_flags &= ~(KX_CR_PRECISION_32 | KX_CR_PRECISION_64);
  ref->object_flags |= precision == 64 ? KX_CR_PRECISION_64 : KX_CR_PRECISION_32;
  return KX_SUCCESS;
}

int32_t KxCoordRefSetOriginsUnits(KxCoordRef* ref, double falsex, double falsey, double xyunits,
                                  double falsez, double zunits, double falsem, double munits) {
  if (!ref) return KX_NULL_ARGUMENT;
  auto finite = [](double v) { return std::isfinite(v); };
  // Everything is checked before the first assignment. Units for xy must be at least 1, while z
  // and m may have 0, which KxsValueToSystem later refuses with KX_COORDREF_INACTIVE.
  if (!finite(falsex) || !finite(falsey) || !finite(falsez) || !finite(falsem) ||
      !finite(xyunits) || xyunits < 1 || !finite(zunits) || zunits < 0 || !finite(munits) ||
      munits < 0)
    return KX_COORDREF_INACTIVE;
  ref->falsex = falsex;
  ref->falsey = falsey;
  ref->xyunits = xyunits;
  ref->falsez = falsez;
  ref->zunits = zunits;
  ref->falsem = falsem;
  ref->munits = munits;
  // Must follow the assignments, as it reads the new units from the reference.
  set_rounding(ref);
  ref->state_flags = (ref->state_flags & ~KX_CR_STATE_EMPTY) | KX_CR_STATE_ACTIVE;
  return KX_SUCCESS;
}

// Two nulls are equal, one null is not. Origins and units are compared exactly, without a
// tolerance; the rounding values follow from the units and need no comparison.
int32_t KxCoordRefIsEqual(const KxCoordRef* a, const KxCoordRef* b) {
  if (!a || !b) return a == b ? 1 : 0;
  if (!same(a->falsex, b->falsex) || !same(a->falsey, b->falsey) ||
      !same(a->xyunits, b->xyunits) || !same(a->falsez, b->falsez) ||
      !same(a->zunits, b->zunits) || !same(a->falsem, b->falsem) || !same(a->munits, b->munits))
    return 0;
  return rq_coordsys_eq(a->coordsys, b->coordsys);
}

// Bit 0 of flags adds precision and the presence of z and m to the comparison.
int32_t KxCoordRefIsEqualEx(const KxCoordRef* a, const KxCoordRef* b, int32_t flags) {
  if (!KxCoordRefIsEqual(a, b)) return 0;
  if (a && b && (flags & 1)) {
    if (a->precision != b->precision) return 0;
    const int32_t zm = KX_CR_HAS_Z | KX_CR_HAS_M;
    if ((a->object_flags & zm) != (b->object_flags & zm)) return 0;
  }
  return 1;
}

int32_t KxsCoordRefIsActive(const KxCoordRef* ref) {
  return (ref && (ref->state_flags & KX_CR_STATE_ACTIVE) && ref->xyunits >= 1) ? 1 : 0;
}

// Gives the smallest power of ten not below units: 2500 gives 10000, and 10000 stays 10000. Zero,
// negative, NaN and infinite units give 0, which turns snapping off.
double KxsCalcCRound(double units) {
  if (!(units > 0) || !std::isfinite(units)) return 0;
  double r = 1;
  while (r < units && r < 1e300) r *= 10;
  return r;
}

double KxsCalcHalfSU(double rounding) { return rounding > 0 ? 0.5 / rounding : 0; }

int32_t KxsValueToSystem(double origin, double units, double value, int64_t* out) {
  if (!out) return KX_NULL_ARGUMENT;
  if (!(units > 0) || !std::isfinite(units) || !std::isfinite(origin)) return KX_COORDREF_INACTIVE;
  // With origin -100000 and units 10000, the value 12.34 becomes 100012.34 * 10000 = 1000123400.
  double v = std::nearbyint((value - origin) * units);
  // The range is tested while the value is still a double, because casting one that does not fit
  // int64_t is undefined. NaN and values that round below the origin end here too.
  if (!std::isfinite(v) || v < 0 || v > static_cast<double>(vyr::kx::kMaxSystem))
    return KX_COORD_OUT_OF_BOUNDS;
  *out = static_cast<int64_t>(v);
  return KX_SUCCESS;
}

int32_t KxsValueToPlane(double origin, double units, double rounding, double half, int64_t value,
                        double* out) {
  (void)half;
  if (!out) return KX_NULL_ARGUMENT;
  if (!(units > 0) || !std::isfinite(units)) return KX_COORDREF_INACTIVE;
  double v = static_cast<double>(value) / units + origin;
  // Snap to the axis's resolution so that decimal values print as they were given.
  if (rounding > 0) {
    // With units 10000 and origin -100000, 1000123400 comes back as roughly 12.34 with a small
    // floating-point error; scaled by 10000 it rounds to 123400, and dividing gives the double
    // nearest 12.34. If the scaling overflows, the unsnapped value is kept.
    double snapped = std::nearbyint(v * rounding) / rounding;
    if (std::isfinite(snapped)) v = snapped;
  }
  *out = v;
  return KX_SUCCESS;
}

int32_t KxsEnvelopeToSystem(const KxCoordRef* ref, const double env[4], int64_t out[4]) {
  if (!ref || !env || !out) return KX_NULL_ARGUMENT;
  // Results gather in a local array, so out is untouched if one of the four values fails.
  int64_t v[4];
  int32_t rc;
  if ((rc = KxsValueToSystem(ref->falsex, ref->xyunits, env[0], &v[0])) ||
      (rc = KxsValueToSystem(ref->falsey, ref->xyunits, env[1], &v[1])) ||
      (rc = KxsValueToSystem(ref->falsex, ref->xyunits, env[2], &v[2])) ||
      (rc = KxsValueToSystem(ref->falsey, ref->xyunits, env[3], &v[3])))
    return rc;
  std::memcpy(out, v, sizeof v);
  return KX_SUCCESS;
}

int32_t KxsEnvelopeToPlane(const KxCoordRef* ref, const int64_t env[4], double out[4]) {
  if (!ref || !env || !out) return KX_NULL_ARGUMENT;
  double v[4];
  int32_t rc;
  if ((rc = KxsValueToPlane(ref->falsex, ref->xyunits, ref->xy_round, ref->xy_half, env[0], &v[0])) ||
      (rc = KxsValueToPlane(ref->falsey, ref->xyunits, ref->xy_round, ref->xy_half, env[1], &v[1])) ||
      (rc = KxsValueToPlane(ref->falsex, ref->xyunits, ref->xy_round, ref->xy_half, env[2], &v[2])) ||
      (rc = KxsValueToPlane(ref->falsey, ref->xyunits, ref->xy_round, ref->xy_half, env[3], &v[3])))
    return rc;
  std::memcpy(out, v, sizeof v);
  return KX_SUCCESS;
}

// Writes straight into out, so a failure at one point leaves the earlier ones converted. A count
// of 0 succeeds even with null arrays.
int32_t KxsPointsToSystem(const KxCoordRef* ref, int32_t count, const double* xy, int64_t* out) {
  if (!ref || (count > 0 && (!xy || !out))) return KX_NULL_ARGUMENT;
  for (int32_t i = 0; i < count; ++i) {
    int32_t rc = KxsValueToSystem(ref->falsex, ref->xyunits, xy[2 * i], &out[2 * i]);
    if (!rc) rc = KxsValueToSystem(ref->falsey, ref->xyunits, xy[2 * i + 1], &out[2 * i + 1]);
    if (rc) return rc;
  }
  return KX_SUCCESS;
}

}  // extern "C"
