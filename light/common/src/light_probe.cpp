// One-row probes of what a geometry column holds, as the light builds ask them of the
// data: integer answers, aggregate doubles, the CASE over a geometry's type name, and
// the empty envelope the callers start from.
#include <cstring>
#include <string>
#include <vector>

#include "vyr/backend_api.h"
#include "vyr/backend/layers.h"
#include "vyr/common/layer_cache.h"
#include "vyr/errors.h"
#include "vyr/spatial_ref_record.h"
#include "vyr/light/light_probe.h"
#include "vyr/common/shape_type_answers.h"

namespace vyr::light {

namespace {

constexpr int32_t kNoSrid = -999;
constexpr int32_t kDefaultSrid = -998;

}  // namespace

std::u16string db_geometry_type_whens(bool upper, const int32_t (&values)[7], const char16_t* indent) {
  const char* names[] = {"Point", "LineString", "Polygon", "MultiPoint", "MultiLineString", "MultiPolygon"};
  const char* pads[] = {"           ", "      ", "         ", "      ", " ", "    "};
  std::u16string out;
  auto add = [&out](const std::string& t) { out.append(t.begin(), t.end()); };
  for (int i = 0; i < 6; ++i) {
    std::string name = std::string("ST_") + names[i];
    if (upper)
      for (char& c : name) c = char(c >= 'a' && c <= 'z' ? c - 32 : c);
    out += indent;
    add("WHEN '" + name + "'" + pads[i] + "THEN " + std::to_string(values[i]));
  }
  out += indent;
  add("ELSE " + std::to_string(values[6]));
  out += indent;
  add("END ");
  return out;
}

void db_empty_envelope(double* e) { vyr::common::db_envelope_set_empty(e); }

// Runs a one-row probe with integer columns; -4 when there is no row.
int db_probe_ints(DB_INSTANCE* inst, const VYRWCHAR* sql, int32_t* values, int32_t count) {
  const std::vector<vyr::common::CursorParam> columns(size_t(count > 0 ? count : 0),
                                                      vyr::common::CursorParam{DB_CT_INTEGER, 0});
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepare(inst, nullptr, sql);
  if (rc == 0) rc = cursor.readColumnsAs(columns);
  if (rc == 0) rc = cursor.execute();
  for (int32_t i = 0; rc == 0 && i < count; ++i) rc = cursor.getInt(i + 1, nullptr, &values[i]);
  cursor.close();
  return rc;
}

void db_spatial_index_info_empty(SPATIAL_INDEX_INFO* info) {
  std::memset(info, 0, sizeof *info);
  info->minx = info->miny = 9.999e35;
  info->maxx = info->maxy = -9.999e35;
  info->minz = info->minm = 9.999e35;
  info->maxz = info->maxm = -9.999e35;
}

int db_probe_doubles(DB_INSTANCE* inst, const VYRWCHAR* sql, double* values, SQLLEN* indicators, int32_t count) {
  const std::vector<vyr::common::CursorParam> columns(size_t(count > 0 ? count : 0),
                                                      vyr::common::CursorParam{DB_CT_DOUBLE, 0});
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepare(inst, nullptr, sql);
  if (rc == 0) rc = cursor.readColumnsAs(columns);
  if (rc == 0) rc = cursor.execute();
  for (int32_t i = 0; rc == 0 && i < count; ++i) {
    int ind = 0;
    rc = cursor.getDouble(i + 1, &ind, &values[i]);
    indicators[i] = ind == vyr::common::kCursorNull ? SQL_NULL_DATA : SQLLEN(sizeof(double));
  }
  cursor.close();
  return rc;
}

int db_query_shape_type_with(DB_INSTANCE* inst, const VYRWCHAR* sql, int16_t* count, DB_COLUMN_DEF** definitions,
                             int32_t* srid, int32_t* storage_kind, int32_t* coordref_id, int32_t* shape_flags,
                             KxCoordRef* coordref, const QueryShapeProbe& probe) {
  if (!inst || !sql || !count || !definitions || !srid || !storage_kind || !coordref_id || !shape_flags || !coordref)
    return QO_INVALID_POINTER;
  vyr::light::db_instance_xerr_clear(inst);
  *count = 0, *definitions = nullptr;
  *srid = kNoSrid, *storage_kind = 0, *coordref_id = kDefaultSrid, *shape_flags = 0;
  auto unknown_reference = [&](int rc) {
    db_coordref_set_default(coordref);
    coordref->srid = kDefaultSrid;
    *coordref_id = kDefaultSrid;
    return rc;
  };
  int rc = probe.describe(inst, sql, count, definitions, nullptr, nullptr);
  if (rc != 0) return rc;
  int shapes = 0;
  const VYRWCHAR* column = nullptr;
  for (int16_t i = 0; i < *count; ++i) {
    if ((*definitions)[i].type != DB_CT_SHAPE) continue;
    ++shapes;
    column = (*definitions)[i].name;
    *storage_kind = probe.storage_kind;
  }
  if (shapes == 0) return unknown_reference(QO_NO_SPATIAL_COLUMN);
  if (shapes > 1) return unknown_reference(QO_MULTIPLE_SPATIAL_COLUMNS);
  int32_t shape_type = 0, found = kNoSrid, dimension = 0;
  rc = probe.properties(inst, sql, column, &shape_type, &found, &dimension);
  if (rc != 0) return rc;
  *shape_flags = dimension;
  *srid = found;
  if (found == kNoSrid) return unknown_reference(0);
  rc = probe.lookup(inst, found, coordref);
  if (rc == 0) *coordref_id = found;
  return rc;
}


}  // namespace vyr::light
