// A layer about to be made on an Informix table checked against the shapes already
// stored: the column's declared type must accept the layer's shape types, and the layer
// takes the extent and the coordinate reference of the stored shapes (the srid itself is
// found or made when the layer is written).
#include <cstring>
#include <new>
#include <string>

#include "catalog/ifx_names.h"
#include "catalog/ifx_spatial_columns.h"
#include "connection/ifx_cli_profile.h"
#include "vyr/backend/layers.h"
#include "vyr/cli/stream/spatial_types.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/errors.h"
#include "vyr/shape/layer.h"

namespace vyr::informix {

namespace {

using Text = std::u16string;

constexpr int32_t kNativeGeometry = 0x8000000;
constexpr int32_t kShapeKinds = 0x2 | 0x4 | 0x8 | 0x10;
constexpr size_t kTextBytes = 1024;

int failed(DB_INSTANCE* inst, vyr::odbc::CliCursor& cursor) {
  db_cli_set_instance_xerr(inst, cursor.lastError());
  return QO_DB_IO_ERROR;
}

bool missing_column_or_function(const vyr::odbc::CliCursor& cursor, int rc) {
  const std::string state = cursor.lastError().sqlstate;
  return rc == QO_COLUMN_NOEXIST || state == "S0022" || state == "42884";
}

}  // namespace

// The layer's shape types against what the column's declared type stores: -29 when they
// have none in common (an ST_Point column under a layer of areas, say).
int db_layer_check_column_type(DB_INSTANCE* inst, const QO_LAYER* layer) {
  vyr::odbc::CliCursor statement;
  const Text sql = u"SELECT " + vyr::core::wstr(layer->spatial_column) + u" FROM " + vyr::core::wstr(layer->owner) +
                   u"." + vyr::core::wstr(layer->table_name);
  if (!SQL_SUCCEEDED(statement.allocateOn(inst, inst->primary)) || !SQL_SUCCEEDED(statement.prepareStatementText(sql)))
    return failed(inst, statement);
  SQLWCHAR type[129] = {};
  SQLSMALLINT length = 0;
  SQLLEN number = 0;
  if (!SQL_SUCCEEDED(statement.resultColumnAttribute(1, SQL_DESC_LOCAL_TYPE_NAME, type, sizeof type, &length, &number)))
    return failed(inst, statement);
  const int32_t accepted =
      vyr::cli::db_spatial_type_layer_flags(vyr::cli::db_spatial_type_code(reinterpret_cast<const char16_t*>(type)));
  const int32_t asked = layer->eflags & kShapeKinds;
  return !asked || (asked & accepted) ? 0 : QO_INVALID_SHAPE_TYPE;
}

int db_layer_read_column_extent(DB_INSTANCE* inst, QO_LAYER* layer) {
  const Text column = vyr::core::wstr(layer->spatial_column), owner = vyr::core::wstr(layer->owner);
  const Text table = vyr::core::wstr(layer->table_name);
  if (column.empty() || owner.empty() || table.empty()) return 0;
  if (!db_plain_name(column) || !db_plain_name(owner) || !db_plain_name(table)) return QO_INVALID_NAME;
  const Text c = column;
  const Text sql = u"select max(st_srid(" + c + u")), min(qo_xmin(" + c + u")), min(qo_ymin(" + c + u")), max(qo_xmax(" +
                   c + u")), max(qo_ymax(" + c + u")), min(qo_zmin(" + c + u")), min(qo_mmin(" + c +
                   u")),  max(qo_zmax(" + c + u")), max(qo_mmax(" + c + u"))  from " + owner + u"." + table +
                   u" where " + c + u" is not null";
  vyr::odbc::CliCursor extent;
  int rc = extent.prepare(inst, nullptr, sql, vyr::odbc::kCursorPrimary);
  if (rc != 0) return missing_column_or_function(extent, rc) ? 0 : failed(inst, extent);
  rc = extent.executeQuery();
  if (rc == QO_NO_MORE_ROWS) return 0;
  if (rc != 0) return missing_column_or_function(extent, rc) ? 0 : failed(inst, extent);
  int32_t srid = 0;
  double v[8] = {};
  if (db_read_int(&extent, 1, &srid) != 0) return failed(inst, extent);
  // No shape stored: the client's extent and reference stay.
  if (srid < 1) return 0;
  for (int i = 0; i < 8; ++i)
    if (db_read_double(&extent, i + 2, &v[i]) != 0) return failed(inst, extent);
  extent.close();
  if (int r = db_layer_check_column_type(inst, layer)) return r;
  vyr::odbc::CliCursor reference;
  const int32_t pairs[] = {DB_CT_INTEGER, 4};
  rc = db_catalog_query(inst, &reference,
                        u"select falsex, falsey, xyunits,falsez,zunits,falsem,munits,srtext from " +
                            db_make_system_table_name(inst, u"spatial_references") + u" where srid = ?",
                        {pairs[0], pairs[1]}, [&](vyr::odbc::CliCursor* cur) { return cur->setInt(1, 0, srid); });
  if (rc != 0) return rc == QO_NO_MORE_ROWS ? QO_DB_IO_ERROR : rc;
  double r[7] = {};
  for (int i = 0; i < 7; ++i)
    if (db_read_double(&reference, i + 1, &r[i]) != 0) return failed(inst, reference);
  VYRWCHAR text[kTextBytes + 1] = {};
  int ind = 0;
  if (reference.getWString(8, &ind, text, kTextBytes + 1) != 0) return failed(inst, reference);
  layer->minx = v[0], layer->miny = v[1], layer->maxx = v[2], layer->maxy = v[3];
  layer->minz = v[4], layer->minm = v[5], layer->maxz = v[6], layer->maxm = v[7];
  KxCoordRef* ref = layer->coordref;
  if (!ref) return QO_INVALID_POINTER;
  if (int32_t kx = KxCoordRefSetOriginsUnits(ref, r[0], r[1], r[2], r[3], r[4], r[5], r[6]))
    return MUB_map_shape_error_to_vyr(kx);
  Text srtext = vyr::core::wstr(text);
  while (!srtext.empty() && srtext.back() == u' ') srtext.pop_back();
  // Into the reference's own text buffer: a buffer of ours would outlive its owner.
  if (!ref->description) return srtext.empty() ? 0 : QO_INVALID_POINTER;
  const std::string narrow = vyr::core::narrow(srtext);
  std::strncpy(ref->description, narrow.c_str(), kTextBytes - 1);
  ref->description[kTextBytes - 1] = 0;
  return 0;
}

}  // namespace vyr::informix

extern "C" int DB_layer_verify(DB_INSTANCE* inst, QO_LAYER* layer) {
  if (!inst || !layer) return QO_INVALID_POINTER;
  try {
    layer->eflags |= vyr::informix::kNativeGeometry;
    int32_t kind = 0;
    double p1 = 0, p2 = 0, p3 = 0;
    if (int32_t rc = MUB_layerinfo_get_spatial_index(layer, &kind, &p1, &p2, &p3)) return rc;
    return vyr::informix::db_layer_read_column_extent(inst, layer);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}
