// A layer about to be made on an Informix table checked against the shapes already
// stored: the column's declared type must accept the layer's shape types, and the layer
// takes the extent and the coordinate reference of the stored shapes (the srid itself is
// found or made when the layer is written).
#include <cstring>
#include <new>
#include <string>

#include "catalog/ifx_names.h"
#include "catalog/ifx_spatial_columns.h"
#include "catalog/ifx_primary_calls.h"
#include "connection/ifx_cli_profile.h"
#include "connection/ifx_errors.h"
#include "layers/ifx_layer_sql.h"
#include "tables/ifx_registered_tables.h"
#include "vyr/backend/registration.h"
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
// The layer's coordinates of 64 bits.
constexpr int32_t kHighPrecision = 0x80;

int failed(DB_INSTANCE* inst, vyr::odbc::CliCursor& cursor) {
  db_cli_set_instance_xerr(inst, cursor.lastError());
  return QO_DB_IO_ERROR;
}

bool missing_column_or_function(const vyr::odbc::CliCursor& cursor, int rc) {
  const vyr::common::CursorError& e = cursor.lastError();
  return rc == QO_COLUMN_NOEXIST || db_sqlstate_is(e, "S0022") || db_sqlstate_is(e, "42884");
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
  // A reference that held no value takes the column's system at the layer's precision:
  // the client's flags of an empty reference say nothing.
  const bool held_none = (ref->state_flags & KX_CR_STATE_EMPTY) != 0;
  if (int32_t kx = KxCoordRefSetOriginsUnits(ref, r[0], r[1], r[2], r[3], r[4], r[5], r[6]))
    return MUB_map_shape_error_to_vyr(kx);
  if (held_none)
    if (int32_t kx = KxCoordRefSetPrecision(ref, (layer->eflags & kHighPrecision) ? 64 : 32))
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

namespace vyr::informix {

namespace {

constexpr int32_t kOnView = 0x20000000;

Text folded_lower(Text s) {
  for (char16_t& c : s) c = vyr::core::ascii_lower(c);
  return s;
}

Text folded_upper(Text s) {
  for (char16_t& c : s)
    if (c >= u'a' && c <= u'z') c = char16_t(c - 32);
  return s;
}

// The catalogue reads end the connection's own unit of work; a client's transaction
// stays open.
int end_reads(DB_INSTANCE* inst) { return inst->user_trans_active ? 0 : ifx_primary_calls().commit(inst); }

}  // namespace

// Whether a layer can stand on the user's table: its column a nullable spatial column (or
// none yet), the table given a row-id column where it has no registered one.
int db_layer_verify_table(DB_INSTANCE* inst, QO_LAYER* layer, DB_REGINFO* registration) {
  const Text me = vyr::core::wstr(inst->current_user);
  vyr::common::ObjectName name;
  if (int rc = db_parse_table_name(inst, layer->table_name, inst->current_user, &name)) return rc;
  if (!vyr::core::wequal_nocase(name.owner, me)) return QO_NOT_OWNER;
  if (!db_plain_name(name.owner) || !db_plain_name(name.table)) return QO_INVALID_NAME;
  DB_REGINFO reg{};
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  const Text qualified = name.owner + u"." + name.table;
  const int found = h.registration_by_name_hook ? h.registration_by_name_hook(h.server_context, qualified.c_str(), &reg)
                                                : int(QO_TABLE_NOREGISTERED);
  if (found != 0 && found != QO_TABLE_NOREGISTERED) return found;
  if (found != 0) reg = DB_REGINFO{};
  if (registration) *registration = reg;
  vyr::core::wcopy(layer->database_name, QO_LAYER_NAME_LEN, name.database);
  const Text column = vyr::core::wstr(layer->spatial_column);
  // A column named like its table cannot be told from it.
  if (folded_upper(column) == folded_upper(name.table)) return QO_INVALID_SPATIAL_COLUMN_NAME;
  if (!db_plain_name(column)) return QO_INVALID_NAME;
  vyr::core::wcopy(layer->table_name, QO_LAYER_TABLE_LEN, name.table);
  DB_REGINFO object{};
  vyr::core::wcopy(object.owner, DB_REGINFO_NAME_LEN, folded_lower(name.owner));
  vyr::core::wcopy(object.table_name, DB_REGINFO_TABLE_LEN, folded_lower(name.table));
  if (int rc = db_is_object_view(inst, &object)) return rc;
  const bool view = (object.object_flags & DB_REG_VIEW) != 0;
  if (view) layer->eflags |= kOnView;

  int result = 0;
  {
    vyr::odbc::CliCursor select;
    const int rc = select.prepare(inst, nullptr, u"SELECT " + column + u" FROM " + qualified,
                                  vyr::odbc::kCursorPrimary);
    if (rc != 0 && db_sqlstate_is(select.lastError(), "S0022")) return end_reads(inst) == 0 ? 0 : QO_DB_IO_ERROR;
    if (rc != 0 && db_sqlstate_is(select.lastError(), "S0002")) return QO_TABLE_NOEXIST;
    if (rc != 0) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_layer_verify_table() Execute Error (%d)\n", rc);
      return failed(inst, select);
    }
    SQLWCHAR type[129] = {};
    SQLSMALLINT length = 0;
    SQLLEN number = 0, nullable = 0;
    if (!SQL_SUCCEEDED(select.resultColumnAttribute(1, SQL_DESC_LOCAL_TYPE_NAME, type, sizeof type, &length, &number)) ||
        !SQL_SUCCEEDED(select.resultColumnAttribute(1, SQL_DESC_NULLABLE, nullptr, 0, nullptr, &nullable)))
      return failed(inst, select);
    if (vyr::cli::db_spatial_type_code(reinterpret_cast<const char16_t*>(type)) < 0) return QO_INVALID_COLUMN_KIND;
    if (nullable != SQL_NULLABLE) return QO_COLUMN_NOT_NULLABLE;
  }
  if (!view && !(reg.object_flags & DB_REG_ROWID_COLUMN)) {
    bool added = false;
    result = db_table_add_rowid_column(inst, name.owner, name.table, &reg, &added);
    if (registration) *registration = reg;
  }
  if (end_reads(inst) != 0 && result == 0) return QO_DB_IO_ERROR;
  return result;
}

}  // namespace vyr::informix

extern "C" int DB_layer_verify_table(DB_INSTANCE* inst, QO_LAYER* layer, DB_REGINFO* registration) {
  if (!inst || !layer) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  try {
    return vyr::informix::db_layer_verify_table(inst, layer, registration);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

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
