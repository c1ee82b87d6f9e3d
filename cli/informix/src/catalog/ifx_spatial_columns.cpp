#include "catalog/ifx_spatial_columns.h"

#include <functional>
#include <string>
#include <vector>

#include "catalog/ifx_names.h"
#include "vyr/column_def.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::informix {

namespace {

constexpr int32_t kNameBound = 160;  // the longest table or column name bound

// The sample select of a spatial column `ref` (alias-qualified where `alias` is given)
// over `from`.
std::u16string sample_sql(std::u16string_view ref, std::u16string_view from) {
  const std::u16string c(ref);
  return u" SELECT FIRST 1    QO_VyrEntity ( " + c + u" ) AS kx_type ,    ST_SRID ( " + c +
         u" ) AS qo_srid ,    ( CASE QO_Is3D ( " + c + u" )      WHEN 't' THEN " + vyr::core::widen(std::to_string(kShapeHasZ)) +
         u" /* QO_THREED_TYPE_MASK */      ELSE 0      END +      CASE QO_IsMeasured ( " + c +
         u" )      WHEN 't' THEN " + vyr::core::widen(std::to_string(kShapeHasM)) +
         u" /* QO_MEASURED_TYPE_MASK */      ELSE 0      END ) AS shape_dims  FROM " + std::u16string(from) +
         u"  WHERE " + c + u" IS NOT NULL  AND NOT ST_IsEmpty ( " + c + u" ) ";
}

// Runs a sample select: 0 with the shape read, -4 without a shape.
int sample(DB_INSTANCE* inst, const std::u16string& sql, ShapeSample* out) {
  vyr::odbc::CliCursor cursor;
  const int rc = db_catalog_query(inst, &cursor, sql, {}, nullptr);
  if (rc != 0) return rc;
  if (db_read_int(&cursor, 1, &out->entity) != 0 || db_read_int(&cursor, 2, &out->srid) != 0 ||
      db_read_int(&cursor, 3, &out->dims) != 0)
    return QO_DB_IO_ERROR;
  return 0;
}

}  // namespace

int db_catalog_query(DB_INSTANCE* inst, vyr::odbc::CliCursor* cursor, const std::u16string& sql,
                     std::vector<int32_t> pairs, const std::function<int(vyr::odbc::CliCursor*)>& bind) {
  int rc = pairs.empty() ? cursor->prepare(inst, nullptr, sql, vyr::odbc::kCursorPrimary)
                         : cursor->prepareParamsKind(inst, nullptr, sql, int16_t(pairs.size() / 2), pairs.data(), true,
                                                       vyr::odbc::kCursorPrimary);
  if (rc == 0 && bind) rc = bind(cursor);
  if (rc == 0) rc = cursor->executeQuery();
  if (rc == 0 || rc == QO_NO_MORE_ROWS || rc == QO_DB_CONNECTION_LOST) return rc;
  return QO_DB_IO_ERROR;
}

std::vector<int32_t> db_name_pairs(int n) {
  std::vector<int32_t> pairs;
  for (int i = 0; i < n; ++i) pairs.insert(pairs.end(), {DB_CT_STRING, kNameBound});
  return pairs;
}

int db_bind_names(vyr::odbc::CliCursor* c, std::initializer_list<std::u16string_view> names) {
  int i = 1;
  for (std::u16string_view n : names) {
    const std::u16string text(n);
    if (c->setWString(i++, 0, text.c_str()) != 0) return QO_DB_IO_ERROR;
  }
  return 0;
}

int db_read_int(vyr::odbc::CliCursor* c, int column, int32_t* value) {
  int ind = 0;
  int32_t v = 0;
  if (c->getInt(column, &ind, &v) != 0) return QO_DB_IO_ERROR;
  *value = ind == 0 ? v : 0;
  return 0;
}

int db_read_double(vyr::odbc::CliCursor* c, int column, double* value) {
  int ind = 0;
  double v = 0;
  if (c->getDouble(column, &ind, &v) != 0) return QO_DB_IO_ERROR;
  *value = ind == 0 ? v : 0;
  return 0;
}

int db_geocol_get_srid(DB_INSTANCE* inst, std::u16string_view owner, std::u16string_view table,
                       std::u16string_view column, int32_t* srid) {
  if (!inst || !srid) return QO_INVALID_POINTER;
  *srid = kSridUnknown;
  vyr::odbc::CliCursor cursor;
  const int rc = db_catalog_query(inst, &cursor,
                     u" SELECT srid  FROM " + db_make_system_table_name(inst, u"geometry_columns") +
                         u"  WHERE f_table_schema = ?  AND f_table_name = ?  AND f_geometry_column = ?  AND srid IS "
                         u"NOT NULL ",
                     db_name_pairs(3), [&](vyr::odbc::CliCursor* c) { return db_bind_names(c, {owner, table, column}); });
  if (rc == QO_NO_MORE_ROWS) return 0;
  if (rc != 0) return rc;
  return db_read_int(&cursor, 1, srid);
}

int db_geocol_get_column_srid(DB_INSTANCE* inst, std::u16string_view owner, std::u16string_view table,
                              std::u16string* column, int32_t* srid) {
  if (!inst || !column || !srid) return QO_INVALID_POINTER;
  column->clear();
  *srid = kSridUnknown;
  vyr::odbc::CliCursor cursor;
  const int rc = db_catalog_query(inst, &cursor,
                     u" SELECT f_geometry_column, srid  FROM " + db_make_system_table_name(inst, u"geometry_columns") +
                         u"  WHERE f_table_schema = ?  AND f_table_name = ?  AND f_geometry_column IS NOT NULL  AND "
                         u"srid IS NOT NULL ",
                     db_name_pairs(2), [&](vyr::odbc::CliCursor* c) { return db_bind_names(c, {owner, table}); });
  if (rc == QO_NO_MORE_ROWS) return 0;
  if (rc != 0) return rc;
  VYRWCHAR name[33] = {};
  int ind = 0;
  if (cursor.getWString(1, &ind, name, 33) != 0) return QO_DB_IO_ERROR;
  if (db_read_int(&cursor, 2, srid) != 0) return QO_DB_IO_ERROR;
  *column = vyr::core::wstr(name);
  return 0;
}

int db_srid_get_tolerances(DB_INSTANCE* inst, int32_t srid, SridTolerances* out) {
  if (!inst || !out) return QO_INVALID_POINTER;
  vyr::odbc::CliCursor cursor;
  const int rc = db_catalog_query(inst, &cursor,
                     u" SELECT object_flags,         xycluster_tol,         zcluster_tol,         mcluster_tol  FROM " +
                         db_make_system_table_name(inst, u"spatial_references") + u"  WHERE srid = ? ",
                     {DB_CT_INTEGER, 4}, [&](vyr::odbc::CliCursor* c) { return c->setInt(1, 0, srid); });
  if (rc != 0) return rc;
  SridTolerances got;
  if (db_read_int(&cursor, 1, &got.flags) != 0 || db_read_double(&cursor, 2, &got.xy) != 0 ||
      db_read_double(&cursor, 3, &got.z) != 0 || db_read_double(&cursor, 4, &got.m) != 0)
    return QO_DB_IO_ERROR;
  *out = got;
  return 0;
}

int db_table_sample_shape_type(DB_INSTANCE* inst, std::u16string_view owner, std::u16string_view table,
                               std::u16string_view column, ShapeSample* out) {
  if (!inst || !out) return QO_INVALID_POINTER;
  if (!db_plain_name(owner) || !db_plain_name(table) || !db_plain_name(column)) return QO_INVALID_PARAM_VALUE;
  *out = ShapeSample{};
  int rc = sample(inst, sample_sql(column, std::u16string(owner) + u"." + std::u16string(table)), out);
  if (rc != QO_NO_MORE_ROWS) return rc;
  *out = ShapeSample{};
  rc = db_geocol_get_srid(inst, owner, table, column, &out->srid);
  if (out->srid == kSridUnknown) out->srid = kSridNone;
  return rc;
}

int db_query_sample_shape_type(DB_INSTANCE* inst, std::u16string_view query, std::u16string_view column,
                               ShapeSample* out) {
  if (!inst || !out) return QO_INVALID_POINTER;
  if (!db_plain_name(column)) return QO_INVALID_PARAM_VALUE;
  *out = ShapeSample{};
  const int rc = sample(inst, sample_sql(u"ql." + std::u16string(column), u"( " + std::u16string(query) + u" ) ql"), out);
  if (rc != QO_NO_MORE_ROWS) return rc;
  *out = ShapeSample{};
  return 0;
}

int db_table_is_view(DB_INSTANCE* inst, std::u16string_view table, std::u16string_view owner, int32_t* is_view) {
  if (!inst || !is_view) return QO_INVALID_POINTER;
  *is_view = 0;
  vyr::odbc::CliCursor cursor;
  const int rc = db_catalog_query(inst, &cursor,
                     u" SELECT COUNT(*)  FROM informix.systables st  WHERE st.tabtype = 'V'  AND st.owner = ?  AND "
                     u"st.tabname = ? ",
                     db_name_pairs(2), [&](vyr::odbc::CliCursor* c) { return db_bind_names(c, {owner, table}); });
  if (rc == QO_NO_MORE_ROWS) return 0;
  if (rc != 0) return rc;
  int32_t count = 0;
  if (db_read_int(&cursor, 1, &count) != 0) return QO_DB_IO_ERROR;
  *is_view = count != 0 ? 1 : 0;
  return 0;
}

int db_is_object_view(DB_INSTANCE* inst, DB_REGINFO* reg) {
  if (!inst || !reg) return QO_INVALID_POINTER;
  const std::u16string owner = vyr::core::wstr(reg->owner), table = vyr::core::wstr(reg->table_name);
  vyr::odbc::CliCursor cursor;
  int rc = db_catalog_query(inst, &cursor, u"SELECT tabtype FROM INFORMIX.SYSTABLES WHERE OWNER = ? AND TABNAME = ?",
                            {DB_CT_STRING, 32, DB_CT_STRING, 160},
                            [&](vyr::odbc::CliCursor* c) { return db_bind_names(c, {owner, table}); });
  if (rc == QO_NO_MORE_ROWS) return 0;
  char type[4] = {};
  int ind = 0;
  if (rc == 0 && cursor.getString(1, &ind, type, sizeof type) != 0) rc = QO_DB_IO_ERROR;
  if (rc != 0) {
    const vyr::common::CursorError& e = cursor.lastError();
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_is_object_view %d, %s, %U\n", int(e.native), e.sqlstate,
                     e.message.c_str());
    return rc == QO_DB_CONNECTION_LOST ? rc : QO_DB_IO_ERROR;
  }
  if (!ind && type[0] == 'V') reg->object_flags |= DB_REG_VIEW;
  return 0;
}

}  // namespace vyr::informix
