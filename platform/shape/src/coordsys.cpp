// Default origins and units of coordinate systems, and references on the channel.
#include <cmath>

#include "vyr/errors.h"
#include "vyr/proj/rq.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/errors.h"

namespace {

// Units per plane unit of each axis: geographic degrees to 1e-9, metres (or feet) to
// 0.1 mm; z and m to 0.1 mm. Origins leave the whole horizon inside the positive
// 2^53 system range with a margin of its own size on every side.
constexpr double kGeoUnits = 1e9;
constexpr double kPlaneUnits = 1e4;
constexpr double kZmOrigin = -100000;
constexpr double kZmUnits = 1e4;

int32_t set_defaults(const RqObject* cs, int32_t flags, KxCoordRef* ref) {
  if (!ref) return QO_INVALID_POINTER;
  if (!cs) return QO_COORDSYS_UNKNOWN;
  double fx, fy, units;
  if (rq_geogcs_p(cs)) {
    fx = fy = -400;
    units = kGeoUnits;
  } else {
    RqPcsInfo info{};
    if (rq_pcsinfo_generate(cs, &info) == 0 && std::isfinite(info.minx) && std::isfinite(info.maxx) &&
        std::isfinite(info.miny) && std::isfinite(info.maxy)) {
      fx = std::floor(info.minx - (info.maxx - info.minx));
      fy = std::floor(info.miny - (info.maxy - info.miny));
    } else {
      // No area of use: centre a domain of +-2^52 / units on the origin.
      fx = fy = -std::ldexp(1.0, 52) / kPlaneUnits;
    }
    units = kPlaneUnits;
  }
  int32_t rc = KxCoordRefSetCoordSys(ref, cs);
  if (!rc) rc = KxCoordRefSetOriginsUnits(ref, fx, fy, units, kZmOrigin, kZmUnits, kZmOrigin, kZmUnits);
  if (!rc) rc = KxCoordRefSetPrecision(ref, 64);
  if (rc) return MUB_map_shape_error_to_vyr(rc);
  ref->object_flags = (ref->object_flags & ~(KX_CR_HAS_Z | KX_CR_HAS_M)) |
                      (flags & (KX_CR_HAS_Z | KX_CR_HAS_M));
  return QO_SUCCESS;
}

double to_wire(double tol) { return std::isnan(tol) ? -1.0 : tol; }
double from_wire(double tol) { return tol < 0 ? rq_double_nan() : tol; }

}  // namespace

extern "C" {

int32_t MUB_coordref_get_default_offsets_units(int32_t code, int32_t flags, KxCoordRef* ref) {
  if (!ref) return QO_INVALID_POINTER;
  RqObject* cs = rq_factory_coordsys(code);
  int32_t rc = set_defaults(cs, flags, ref);
  rq_coordsys_del(cs);
  return rc;
}

int32_t MUB_coordref_get_default_offsets_units_using_cs(const RqObject* cs, int32_t flags,
                                                        KxCoordRef* ref) {
  return set_defaults(cs, flags, ref);
}

int32_t MUB_prepare_coordsys_for_transmission(KxCoordRef* ref) {
  if (!ref) return QO_INVALID_POINTER;
  ref->xy_cluster_tol = to_wire(ref->xy_cluster_tol);
  ref->z_cluster_tol = to_wire(ref->z_cluster_tol);
  ref->m_cluster_tol = to_wire(ref->m_cluster_tol);
  return QO_SUCCESS;
}

int32_t MUB_rebuild_transmitted_coordsys(KxCoordRef* ref) {
  if (!ref) return QO_INVALID_POINTER;
  ref->xy_cluster_tol = from_wire(ref->xy_cluster_tol);
  ref->z_cluster_tol = from_wire(ref->z_cluster_tol);
  ref->m_cluster_tol = from_wire(ref->m_cluster_tol);
  int32_t rc = KxCoordRefSetByDescription(ref, nullptr);
  if (rc) return MUB_map_shape_error_to_vyr(rc);
  if (ref->xyunits >= 1 && std::isfinite(ref->xyunits)) {
    rc = KxCoordRefSetOriginsUnits(ref, ref->falsex, ref->falsey, ref->xyunits, ref->falsez,
                                   ref->zunits, ref->falsem, ref->munits);
    if (rc) return MUB_map_shape_error_to_vyr(rc);
  } else {
    ref->state_flags &= ~KX_CR_STATE_ACTIVE;
  }
  return QO_SUCCESS;
}

}  // extern "C"
