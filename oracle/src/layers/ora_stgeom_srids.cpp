// ST_SPATIAL_REFERENCES lookups on Oracle.
#include "layers/ora_stgeom_srids.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "catalog/ora_ddl_names.h"
#include "statement/ora_cursor.h"
#include "stream/ora_type_map.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace {

using vyr::common::kCursorNull;

constexpr size_t kSridDefinitionBytes = 2048;
constexpr size_t kParamsDefinitionBytes = 4096;
constexpr size_t kCs0DescriptionBytes = 256;

// A read's failure other than no row: the statement layer made it the extended error.
int srid_read_failure(int rc) { return rc == QO_DB_CONNECTION_LOST ? rc : QO_DB_IO_ERROR; }

std::u16string st_schema(const DB_INSTANCE* inst) { return db_stgeom_type_owner(inst); }

std::u16string srid_definition_of(const KxCoordRef* ref) {
  return ref->description && ref->description[0] ? vyr::core::widen(ref->description) : u"UNKNOWN";
}

}  // namespace

int32_t db_stgeom_pick_srid(const std::vector<int32_t>& srids) {
  for (int32_t s : srids)
    if (s >= kStgeomSridLow && s <= kStgeomSridHigh) return s;
  return srids.empty() ? kStgeomNoSrid : srids.back();
}

void db_stgeom_cs_id_range(std::u16string_view cs_type, int32_t* low, int32_t* high) {
  if (cs_type == u"PROJECTED") *low = 202000, *high = 204000;
  else if (cs_type == u"GEOGRAPHIC") *low = 204000, *high = 500000;
  else *low = 500000, *high = 502000;
}

int db_stgeom_get_cs_id(DB_INSTANCE* inst, int32_t srid, int32_t* cs_id) {
  if (!inst || !cs_id) return QO_INVALID_POINTER;
  *cs_id = 0;
  OraCursor c;
  int rc = c.prepare(inst, nullptr, u"SELECT cs_id FROM " + st_schema(inst) + u".ST_SPATIAL_REFERENCES WHERE srid = :srid");
  if (rc == 0) rc = c.setInt(1, 0, srid);
  if (rc == 0) rc = c.execute();
  if (rc == QO_NO_MORE_ROWS) return 0;
  int ind = 0;
  int32_t v = 0;
  if (rc == 0) rc = c.getInt(1, &ind, &v);
  if (rc != 0) return srid_read_failure(rc);
  if (ind != kCursorNull) *cs_id = v;
  return 0;
}

int db_stgeom_get_srid_definition(DB_INSTANCE* inst, int32_t srid, std::string* definition) {
  if (!inst || !definition) return QO_INVALID_POINTER;
  OraCursor c;
  int rc = c.prepare(inst, nullptr, u"SELECT definition from " + st_schema(inst) + u".ST_SPATIAL_REFERENCES WHERE srid = :id");
  if (rc == 0) rc = c.setInt(1, 0, srid);
  if (rc == 0) rc = c.execute();
  if (rc == QO_NO_MORE_ROWS) return QO_SRID_UNKNOWN;
  char text[kSridDefinitionBytes] = {};
  int ind = 0;
  if (rc == 0) rc = c.getString(1, &ind, text, sizeof text);
  if (rc != 0) return srid_read_failure(rc);
  definition->assign(ind == kCursorNull ? "" : text);
  return 0;
}

int db_stgeom_get_spref_params(DB_INSTANCE* inst, int32_t srid, StSprefParams* out) {
  if (!inst || !out) return QO_INVALID_POINTER;
  *out = StSprefParams{};
  OraCursor c;
  int rc = c.prepare(inst, nullptr,
                     u"SELECT cs_id,x_offset,y_offset,xyunits,z_offset,z_scale,m_offset,m_scale,definition FROM " +
                         st_schema(inst) + u".st_spatial_references WHERE srid = :srid");
  if (rc == 0) rc = c.setInt(1, 0, srid);
  if (rc == 0) rc = c.execute();
  if (rc == QO_NO_MORE_ROWS) return QO_SRID_UNKNOWN;
  int ind = 0;
  StSprefParams p;
  if (rc == 0) rc = c.getInt(1, &ind, &p.cs_id);
  if (ind == kCursorNull) p.cs_id = 0;
  double* values[] = {&p.x_offset, &p.y_offset, &p.xyunits, &p.z_offset, &p.z_scale, &p.m_offset, &p.m_scale};
  for (int i = 0; i < 7 && rc == 0; ++i) {
    rc = c.getDouble(i + 2, &ind, values[i]);
    if (ind == kCursorNull) *values[i] = 0;
  }
  char text[kParamsDefinitionBytes] = {};
  if (rc == 0) rc = c.getString(9, &ind, text, sizeof text);
  if (rc != 0) return srid_read_failure(rc);
  p.definition = ind == kCursorNull ? "" : text;
  *out = std::move(p);
  return 0;
}

int db_stgeom_srid_coordref(DB_INSTANCE* inst, int32_t srid, KxCoordRef* ref) {
  if (!inst || !ref) return QO_INVALID_POINTER;
  StSprefParams p;
  if (int rc = db_stgeom_get_spref_params(inst, srid, &p)) return rc;
  if (p.xyunits > 0)
    if (int rc = KxCoordRefSetOriginsUnits(ref, p.x_offset, p.y_offset, p.xyunits, p.z_offset,
                                           p.z_scale > 0 ? p.z_scale : 1, p.m_offset, p.m_scale > 0 ? p.m_scale : 1))
      return rc;
  if (ref->description && !p.definition.empty()) {
    // The layers' description buffers hold 1,024 bytes.
    const size_t n = std::min<size_t>(p.definition.size(), 1023);
    std::memcpy(ref->description, p.definition.data(), n);
    ref->description[n] = 0;
    if (KxCoordRefSetByDescription(ref, nullptr) != 0) KxCoordRefSetCoordSys(ref, nullptr);
  }
  ref->srid = srid;
  return 0;
}

int db_stgeom_srids_equal(DB_INSTANCE* inst, int32_t srid1, int32_t srid2, int32_t* equal) {
  if (!inst || !equal) return QO_INVALID_POINTER;
  *equal = 0;
  const std::u16string st = st_schema(inst);
  OraCursor c;
  int rc = c.prepare(inst, nullptr,
                     u"SELECT 1 FROM (SELECT * FROM " + st + u".st_spatial_references WHERE srid = :id1) s1,(SELECT * "
                     u"FROM " + st + u".st_spatial_references WHERE srid = :id2) s2 WHERE s1.cs_id = s2.cs_id and "
                     u"s1.sr_name = s2.sr_name and s1.x_offset = s2.x_offset and s1.y_offset = s2.y_offset and "
                     u"s1.xyunits = s2.xyunits and s1.cs_type = s2.cs_type and s1.definition = s2.definition");
  if (rc == 0) rc = c.setInt(1, 0, srid1);
  if (rc == 0) rc = c.setInt(2, 0, srid2);
  if (rc == 0) rc = c.execute();
  if (rc == QO_NO_MORE_ROWS) return 0;
  if (rc != 0) return srid_read_failure(rc);
  *equal = 1;
  return 0;
}

int db_stgeom_get_stored_srids(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                               const VYRWCHAR* column, int32_t* first, int32_t* second) {
  if (!inst || !owner || !table || !column || !first || !second) return QO_INVALID_POINTER;
  *first = *second = kStgeomNoSrid;
  const std::u16string o = owner, t = table, k = column;
  for (const std::u16string* name : {&o, &t, &k})
    if (int rc = db_ddl_name_check(*name); rc != 0) return rc;
  OraCursor c;
  int rc = c.prepare(inst, nullptr,
                     u"SELECT DISTINCT x." + k + u".srid FROM " + o + u"." + t + u" x where x." + k +
                         u" is not null and x." + k + u".points is not null");
  if (rc == 0) rc = c.execute();
  int32_t* outs[] = {first, second};
  for (int i = 0; i < 2 && rc == 0; ++i) {
    int ind = 0;
    int32_t v = 0;
    if ((rc = c.getInt(1, &ind, &v)) != 0) break;
    if (ind != kCursorNull) *outs[i] = v;
    if (i == 0) rc = c.fetch();
  }
  if (rc == QO_NO_MORE_ROWS) return 0;
  return rc == 0 ? 0 : srid_read_failure(rc);
}

int db_stgeom_srid_is_unshared(DB_INSTANCE* inst, int32_t srid, int32_t layer_id, int32_t* unshared) {
  if (!inst || !unshared) return QO_INVALID_POINTER;
  *unshared = 0;
  OraCursor c;
  int rc = c.prepare(inst, nullptr,
                     u"select 1 FROM " + inst->admin_schema +
                         u".layers where srid = :lyr_srid and layer_id != :lyr_id and bitand(eflags,67108864) = 0");
  if (rc == 0) rc = c.setInt(1, 0, srid);
  if (rc == 0) rc = c.setInt(2, 0, layer_id);
  if (rc == 0) rc = c.execute();
  if (rc == QO_NO_MORE_ROWS) {
    *unshared = 1;
    return 0;
  }
  return rc == 0 ? 0 : srid_read_failure(rc);
}

int db_stgeom_get_cs0_description(DB_INSTANCE* inst, std::u16string* description) {
  if (!inst || !description) return QO_INVALID_POINTER;
  OraCursor c;
  int rc = c.prepare(inst, nullptr, u"SELECT description from ST_COORDINATE_SYSTEMS WHERE ID = 0");
  if (rc == 0) rc = c.execute();
  if (rc == QO_NO_MORE_ROWS) {
    description->clear();
    return 0;
  }
  char text[kCs0DescriptionBytes] = {};
  int ind = 0;
  if (rc == 0) rc = c.getString(1, &ind, text, sizeof text);
  if (rc != 0) return srid_read_failure(rc);
  if (ind != kCursorNull) *description = vyr::core::widen(text);
  return 0;
}

int db_stgeom_find_srid_by_cs_id(DB_INSTANCE* inst, const KxCoordRef* ref, int32_t cs_id, int32_t* srid) {
  if (!inst || !ref || !srid) return QO_INVALID_POINTER;
  *srid = 0;
  const bool z = !(ref->falsez == 0.0 && ref->zunits == 1.0);
  const bool m = !(ref->falsem == 0.0 && ref->munits == 1.0);
  std::u16string sql = u"SELECT srid FROM " + st_schema(inst) +
                       u".ST_SPATIAL_REFERENCES WHERE x_offset = :falsex AND y_offset = :falsey AND xyunits = "
                       u":xyunits AND definition = :srtext AND cs_id = :csid AND srid >= :min_id AND srid <= :max_id ";
  if (z) sql += u" AND z_offset = :falsez AND z_scale = :zunits ";
  if (m) sql += u" AND m_offset = :falsem AND m_scale = :munits ";
  OraCursor c;
  int rc = c.prepare(inst, nullptr, sql);
  const std::u16string text = srid_definition_of(ref);
  int pos = 1;
  if (rc == 0) rc = c.setDouble(pos++, 0, ref->falsex);
  if (rc == 0) rc = c.setDouble(pos++, 0, ref->falsey);
  if (rc == 0) rc = c.setDouble(pos++, 0, ref->xyunits);
  if (rc == 0) rc = c.setWString(pos++, 0, text.c_str());
  if (rc == 0) rc = c.setInt(pos++, 0, cs_id);
  if (rc == 0) rc = c.setInt(pos++, 0, kStgeomSridLow);
  if (rc == 0) rc = c.setInt(pos++, 0, kStgeomSridHigh);
  if (z && rc == 0) rc = c.setDouble(pos++, 0, ref->falsez);
  if (z && rc == 0) rc = c.setDouble(pos++, 0, ref->zunits);
  if (m && rc == 0) rc = c.setDouble(pos++, 0, ref->falsem);
  if (m && rc == 0) rc = c.setDouble(pos++, 0, ref->munits);
  if (rc == 0) rc = c.execute();
  if (rc == QO_NO_MORE_ROWS) {
    *srid = kStgeomNoSrid;
    return 0;
  }
  int ind = 0;
  int32_t v = 0;
  if (rc == 0) rc = c.getInt(1, &ind, &v);
  if (rc != 0) return srid_read_failure(rc);
  *srid = ind == kCursorNull ? kStgeomNoSrid : v;
  return 0;
}

}  // namespace vyr::ora
