// The dimensions of a layer's Oracle Spatial metadata.
#include "layers/ora_sdo_dimensions.h"

#include <string>

#include <new>

#include "layers/ora_layer_extent.h"
#include "statement/ora_cursor.h"
#include "vyr/backend/layers.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/shape/coordref.h"

namespace vyr::ora {
namespace {

constexpr double kMaxGridCoordinate = 2147483647.0;
constexpr double kDefaultTolerance = 0.001;
constexpr double kFineTolerance = 5e-7;
constexpr int32_t kRelease10 = 10;

// -1 is the mark of a value the keyword does not give, so a real bound of exactly -1 reads as not
// given and takes the fallback.
bool is_set(double v) { return v != -1.0; }

// The upper bound of an axis in system units: the largest grid coordinate in plane
// units from the origin, except where units of at most 1 and an origin above 1 would
// put it below the origin's own scale.
double upper_of(double origin, double units) {
  // With units 1 and origin 500 the bound is 2147483647, not 2147484147. With units 1000 and
  // origin -400 the line below gives 2147483.647 - 400 = 2147083.647.
  if (units <= 1 && origin > 1) return kMaxGridCoordinate;
  return kMaxGridCoordinate / units + origin;
}

void set_dim(OraSdoDimension* d, std::u16string_view name, double lower, double upper, double tolerance) {
  vyr::core::wcopy(d->name, kSdoDimNameLen, name);
  d->lower = lower;
  d->upper = upper;
  d->tolerance = tolerance;
}

}  // namespace

// A geographic system is told by its well-known text, which starts with GEOGCS. No row therefore
// means either an unknown srid or a system of another kind, and both answer 0.
int db_sdo_srid_is_geographic(DB_INSTANCE* inst, int32_t srid) {
  OraCursor c;
  if (c.prepare(inst, nullptr, u"select srid from MDSYS.cs_srs where srid= :srid and wktext like 'GEOGCS%' ") != 0)
    return 0;
  int rc = c.setInt(1, 0, srid);
  if (rc == 0) rc = c.execute();
  if (rc == QO_NO_MORE_ROWS) return 0;
  int ind = 0;
  int32_t found = 0;
  if (rc == 0) rc = c.getInt(1, &ind, &found);
  if (rc != 0) return QO_DB_IO_ERROR;
  return ind != vyr::common::kCursorNull && found != 0 ? 1 : 0;
}

// The order matters: the srid settles whether the layer is geodetic, that settles the fallback
// bounds and the tolerance, and the keyword's own values are laid over them last. The layer itself
// is changed too, through its mask.
int db_sdo_build_dimensions(DB_INSTANCE* inst, QO_LAYER* layer, const DB_DBTUNE_KEYWORD* keyword,
                            int32_t from_reference, OraSdoMetadata* out) {
  if (!inst || !layer || !keyword || !out) return QO_INVALID_POINTER;
  *out = OraSdoMetadata{};
  vyr::core::wcopy(out->owner, QO_LAYER_NAME_LEN, std::u16string(layer->owner));
  vyr::core::wcopy(out->table, QO_LAYER_TABLE_LEN, std::u16string(layer->table_name));
  vyr::core::wcopy(out->column, QO_LAYER_NAME_LEN, std::u16string(layer->spatial_column));
  out->srid = -1;
  // Held by a plain pointer: each return from here on must delete it.
  auto* p = new (std::nothrow) DB_DBTUNE_SDO_PARAMS;
  if (!p) return QO_OUT_OF_MEMORY;
  int rc = db_dbtune_get_sdo_params(keyword, p);
  if (rc != 0) {
    delete p;
    return rc;
  }
  bool geodetic = false;
  int32_t srid = p->srid;
  // Without the keyword's srid the metadata takes the one Oracle holds for the layer's
  // system: a column whose metadata names no srid refuses the values of one that does.
  if (srid == 0 && layer->coordref) {
    int32_t valid = 0;
    // A failed look-up is no error here: srid stays 0 and the record keeps -1.
    if (DB_connection_get_valid_srid(inst, 4, layer->coordref, &valid) == 0 && valid > 0) srid = valid;
  }
  if (srid != 0) {
    out->srid = srid;
    const int geo = db_sdo_srid_is_geographic(inst, srid);
    if (geo == 1) {
      geodetic = true;
      layer->layer_mask |= kLayerMaskGeodetic;
    }
  }
  double minx = 0, miny = 0, maxx = 0, maxy = 0;
  const KxCoordRef* ref = layer->coordref;
  if (geodetic) {
    minx = -180, miny = -90, maxx = 180, maxy = 90;
  } else if (from_reference) {
    if (ref) {
      minx = ref->falsex;
      miny = ref->falsey;
      maxx = upper_of(ref->falsex, ref->xyunits);
      maxy = upper_of(ref->falsey, ref->xyunits);
    }
  } else {
    minx = layer->minx, miny = layer->miny, maxx = layer->maxx, maxy = layer->maxy;
  }
  double minz = 0, maxz = 0, minm = 0, maxm = 0;
  // Units of 0 would divide by zero; such a layer keeps the range 0 to 0 unless the keyword gives
  // bounds.
  if (ref && (layer->eflags & kLayerHasZ) && ref->zunits > 0) {
    minz = ref->falsez;
    maxz = kMaxGridCoordinate / ref->zunits + ref->falsez;
  }
  if (ref && (layer->eflags & kLayerHasM) && ref->munits > 0) {
    minm = ref->falsem;
    maxm = kMaxGridCoordinate / ref->munits + ref->falsem;
  }
  // With a srid the tolerance is 0.001, except for a geodetic layer before release 10; that case
  // and a layer without a srid get 5e-7.
  const double tolerance =
      out->srid > 0 ? (inst->dbms_release < kRelease10 && geodetic ? kFineTolerance : kDefaultTolerance)
                    : kFineTolerance;
  const DB_DBTUNE_SDO_DIM* d = p->dims;
  out->xy_from_dbtune = is_set(d[0].lower) && is_set(d[0].upper) && is_set(d[1].lower) && is_set(d[1].upper);
  auto pick = [](double given, double fallback) { return is_set(given) ? given : fallback; };
  // For a geodetic layer both branches end at -180 and 180, as the fallback was set to the earth's
  // bounds above. The keyword still decides the name and the tolerance.
  set_dim(&out->dims[0], d[0].name, is_set(d[0].lower) ? (geodetic ? -180 : d[0].lower) : minx,
          is_set(d[0].upper) ? (geodetic ? 180 : d[0].upper) : maxx, pick(d[0].tolerance, tolerance));
  set_dim(&out->dims[1], d[1].name, is_set(d[1].lower) ? (geodetic ? -90 : d[1].lower) : miny,
          is_set(d[1].upper) ? (geodetic ? 90 : d[1].upper) : maxy, pick(d[1].tolerance, tolerance));
  out->count = 2;
  const bool has_z = layer->eflags & kLayerHasZ;
  if (has_z) {
    const std::u16string name = d[2].name[0] ? std::u16string(d[2].name) : u"DEFAULT_3D";
    set_dim(&out->dims[2], name, pick(d[2].lower, minz), pick(d[2].upper, maxz), pick(d[2].tolerance, tolerance));
    out->count = 3;
  }
  if (layer->eflags & kLayerHasM) {
    // The measure follows directly after the last spatial dimension: slot 3 when the layer has Z,
    // slot 2 when not. The count indexes the output the same way, so four slots are enough.
    const DB_DBTUNE_SDO_DIM& m = d[has_z ? 3 : 2];
    const std::u16string name = m.name[0] ? std::u16string(m.name) : u"M";
    set_dim(&out->dims[out->count], name, pick(m.lower, minm), pick(m.upper, maxm), pick(m.tolerance, tolerance));
    ++out->count;
  }
  delete p;
  return 0;
}

}  // namespace vyr::ora
