// Row inserts, updates and deletes of tables without registration: the columns described
// by name, the INSERT with the shape column as ST_GeomFromWKB(?), each row's values bound
// in column order and the shape sent as WKB. A shape that cannot be sent as it is fails
// its row with the code: it is never stored as NULL, nor without its heights or measures.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vyr/backend_api.h"
#include "catalog/hn_names.h"
#include "catalog/hn_sref.h"
#include "stream/hn_columns.h"
#include "stream/hn_stream.h"
#include "stream/hn_wkb.h"
#include "tables/hn_table.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/light/odbc/light_table_ddl.h"
#include "vyr/light/odbc/names.h"
#include "vyr/light/odbc/light_sref.h"
#include "vyr/shape/errors.h"
#include "vyr/shape/feature.h"
#include "vyr/shape/shape.h"

#define HN_FAMILY "dbinsert"

namespace vyr::hana {

namespace edit {

constexpr const char16_t* kShapeMarker = u"ST_GeomFromWKB(?)";
constexpr int32_t kInsertRight = 8;

bool editable(int32_t type) {
  switch (type) {
    case DB_CT_SMALLINT: case DB_CT_INTEGER: case DB_CT_INT64: case DB_CT_FLOAT: case DB_CT_DOUBLE:
    case DB_CT_STRING: case DB_CT_NSTRING: case DB_CT_DATE: case DB_CT_BLOB: case DB_CT_CLOB: case DB_CT_NCLOB:
    case DB_CT_SHAPE: return true;
    default: return false;
  }
}

std::u16string date_text(const DB_DATE_VALUE* d) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", d->tm_year + 1900, d->tm_mon + 1, d->tm_mday,
                d->tm_hour, d->tm_min, d->tm_sec);
  return std::u16string(text, text + std::strlen(text));
}

// Geometry type of a column from the geometry-columns catalogue: 1 point, 3 line, 5 area,
// 7, 9, 11 their multipart forms, 0 any.
int S_get_info_from_geom_cols(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                              const VYRWCHAR* column, int32_t* type) {
  *type = 0;
  SQLLEN indicator = 0;
  HnQuery q(inst,
            u" SELECT    CASE data_type_name    WHEN 'ST_POINT'           THEN 1    WHEN 'ST_LINESTRING'      THEN 3    "
            u"WHEN 'ST_POLYGON'         THEN 5    WHEN 'ST_MULTIPOINT'      THEN 7    WHEN 'ST_MULTILINESTRING' THEN 9  "
            u"  WHEN 'ST_MULTIPOLYGON'    THEN 11    ELSE 0    END AS geometry_type  FROM SYS.ST_GEOMETRY_COLUMNS  "
            u"WHERE schema_name = ?  AND table_name = ?  AND column_name = ? ");
  q.define(SQL_C_SLONG, type, sizeof *type, &indicator).bind(owner, 32).bind(table, 160).bind(column, 32).execute();
  int rc = q.fetch();
  if (rc == QO_NO_MORE_ROWS || (rc == 0 && indicator == SQL_NULL_DATA)) {
    *type = 0;
    return 0;
  }
  return rc == 0 ? 0 : q.fail();
}

// Layer flags of a catalogue geometry type: points, lines or areas, multipart.
int32_t type_flags(int32_t code) {
  switch (code) {
    case 1: return 0x2;
    case 3: return 0x4;
    case 5: return 0x10;
    case 7: return 0x40002;
    case 9: return 0x40004;
    case 11: return 0x40010;
    default: return 0x40016;
  }
}

}  // namespace edit

// One row's values bound to markers 1 on, in column order; a shape as two-dimensional
// WKB. A value that cannot be sent as it is fails the row.
int db_bind_edit_row(DB_STREAM* stream, const int16_t* indicators, void* const* values) {
  DB_INSTANCE* inst = stream->common.instance;
  HnStreamSql& q = *stream->sql;
  vyr::odbc::CliCursor& st = *q.statement;
  std::vector<uint8_t> wkb;
  for (int16_t i = 0; i < q.column_count; ++i) {
    const int marker = i + 1;
    const DB_COLUMN_DEF& c = q.columns[i];
    const void* v = values[i];
    int rc = 0;
    if (indicators[i] == DB_IND_NULL || !v) {
      switch (db_marker(c.type, c.size).type) {
        case DB_CT_INTEGER: rc = st.setInt(marker, 1, 0); break;
        case DB_CT_INT64: rc = st.setInt64(marker, 1, 0); break;
        case DB_CT_DOUBLE: rc = st.setDouble(marker, 1, 0); break;
        case DB_CT_NSTRING: rc = st.setWString(marker, 1, nullptr); break;
        default: rc = st.setBlob(marker, 1, std::span<const unsigned char>()); break;
      }
    } else {
      switch (c.type) {
        case DB_CT_SMALLINT: rc = st.setInt(marker, 0, *static_cast<const int16_t*>(v)); break;
        case DB_CT_INTEGER: rc = st.setInt(marker, 0, *static_cast<const int32_t*>(v)); break;
        case DB_CT_INT64: rc = st.setInt64(marker, 0, *static_cast<const int64_t*>(v)); break;
        case DB_CT_FLOAT: rc = st.setDouble(marker, 0, *static_cast<const float*>(v)); break;
        case DB_CT_DOUBLE: rc = st.setDouble(marker, 0, *static_cast<const double*>(v)); break;
        case DB_CT_STRING:
        case DB_CT_NSTRING: {
          const auto* text = static_cast<const VYRWCHAR*>(v);
          // A value longer than its column fails the row: it is never cut.
          if (c.size > 0 && int64_t(vyr::core::wlen(text)) > c.size) return QO_NAME_TOO_LONG;
          rc = st.setWString(marker, 0, text);
          break;
        }
        case DB_CT_DATE:
          rc = st.setWString(marker, 0, edit::date_text(static_cast<const DB_DATE_VALUE*>(v)).c_str());
          break;
        case DB_CT_BLOB:
        case DB_CT_CLOB:
        case DB_CT_NCLOB: {
          const auto* lob = static_cast<const DB_BLOB_VALUE*>(v);
          rc = st.setBlob(marker, 0, {lob->data, size_t(lob->length > 0 ? lob->length : 0)});
          break;
        }
        case DB_CT_SHAPE: {
          auto* shape = const_cast<COMPRESSED_FEATURE*>(static_cast<const COMPRESSED_FEATURE*>(v));
          KxCoordRef* ref = stream->common.layer && stream->common.layer->coordref ? stream->common.layer->coordref
                                                                                    : shape->coordref;
          if (q.coordref) ref = q.coordref;
          if (!ref) return QO_INVALID_POINTER;
          int wrc = db_feature_to_wkb(shape, ref, &wkb);
          if (wrc == QO_NIL_SHAPE_NOT_ALLOWED || wrc == QO_TOO_MANY_POINTS || wrc == QO_INVALID_SHAPE_TYPE) {
            // The row fails with the code: the shape is never replaced by NULL nor cut.
            MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                             "db_feature_to_wkb returned %s (%d) ... the row is not written.\n",
                             wrc == QO_NIL_SHAPE_NOT_ALLOWED ? "QO_NIL_SHAPE_NOT_ALLOWED"
                             : wrc == QO_TOO_MANY_POINTS    ? "QO_TOO_MANY_POINTS"
                                                            : "QO_INVALID_SHAPE_TYPE",
                             wrc);
            return wrc;
          }
          if (wrc != 0) return wrc;
          rc = st.setBlob(marker, 0, {wkb.data(), wkb.size()});
          break;
        }
        default: return QO_INVALID_COLUMN_KIND;
      }
    }
    if (rc != 0) return db_stream_fail(stream, rc);
  }
  return 0;
}

}  // namespace vyr::hana

using namespace vyr::hana;

extern "C" {

int DB_stream_init_insert_noreg_table(DB_STREAM* stream, const VYRWCHAR* table, int16_t column_count,
                                      const VYRWCHAR* const* columns) {
  if (!stream || !stream->common.instance || !db_stream_sql(stream)) return QO_INVALID_POINTER;
  DB_INSTANCE* inst = stream->common.instance;
  vyr_xerr_clear(&inst->common.xerr);
  DB_stream_clear_xerr(stream);
  if (!table || !columns || column_count <= 0) return HN_EXIT(stream, QO_INVALID_POINTER);
  // Every name is written into SQL: each must be a name.
  if (int rc = light_check_sql_name(table)) return HN_EXIT(stream, rc);
  for (int16_t i = 0; i < column_count; ++i)
    if (int rc = light_check_sql_name(columns[i])) return HN_EXIT(stream, rc);
  HnStreamSql& q = *stream->sql;
  VYRWCHAR owner[LIGHT_OWNER_LEN + 1] = {}, name[LIGHT_TABLE_LEN + 1] = {};
  if (int rc = db_parse_table_name(inst, table, stream->user, nullptr, owner, name)) return HN_EXIT(stream, rc);
  const std::u16string full = vyr::core::wstr(owner) + u"." + name;
  int32_t rights = 0;
  if (int rc = db_get_access_info_tableEx(inst, full.c_str(), nullptr, &rights)) return HN_EXIT(stream, rc);
  if (!(rights & edit::kInsertRight)) return HN_EXIT(stream, QO_NO_PERMISSIONS);
  std::u16string list;
  for (int16_t i = 0; i < column_count; ++i) {
    VYRWCHAR o[LIGHT_OWNER_LEN + 1] = {}, t[LIGHT_TABLE_LEN + 1] = {}, c[LIGHT_COLUMN_LEN + 1] = {};
    if (int rc = light_parse_column_name(inst, columns[i], owner, nullptr, o, t, c)) return HN_EXIT(stream, rc);
    list += (i ? u", " : u"") + vyr::core::wstr(c);
  }
  int16_t n = 0;
  DB_COLUMN_DEF* defs = nullptr;
  if (int rc = db_describe_sql_stmt(inst, (u"SELECT " + list + u" FROM " + full + u" ").c_str(), &n, &defs)) {
    stream->common.xerr = inst->common.xerr;
    return HN_EXIT(stream, rc);
  }
  q.shape_column = -1;
  for (int16_t i = 0; i < n && q.shape_column < 0; ++i)
    if (defs[i].type == DB_CT_SHAPE) q.shape_column = i;
  int rc = 0;
  if (q.shape_column >= 0) {
    // The catalogue gives no dimension: the layer never gets heights or measures.
    int32_t code = 0;
    rc = edit::S_get_info_from_geom_cols(inst, owner, name, defs[q.shape_column].name, &code);
    if (rc == 0) rc = stream->common.layer ? 0 : vyr::hana::db_stream_make_layer(stream);
    if (rc == 0) stream->common.layer->eflags = 0x81 | edit::type_flags(code);
    // The shapes come in the reference the caller gave, else in the column's own.
    KxCoordRef* ref = rc == 0 ? stream->common.layer->coordref : nullptr;
    if (ref && q.coordref) {
      rc = light_coordref_duplicate_keeping_text(q.coordref, ref);
    } else if (ref) {
      int32_t srid = kNoSrid, shape_type = 0;
      rc = S_get_srid_from_geom_cols(inst, owner, name, defs[q.shape_column].name, &shape_type, &srid);
      if (rc == 0 && srid != kNoSrid) rc = db_lookup_srid(inst, srid, ref);
    }
  }
  std::free(defs);
  if (rc != 0) return HN_EXIT(stream, rc);
  std::u16string sql = u"INSERT INTO " + full + u" ( " + list + u" ) VALUES ( ";
  for (int16_t i = 0; i < column_count; ++i) {
    if (i) sql += u", ";
    sql += i == q.shape_column ? u" " + std::u16string(edit::kShapeMarker) : std::u16string(u"? ");
  }
  sql += u" ) ";
  q.text = sql;
  q.prepared_markers = -1;
  q.column_count = 0;
  q.columns = nullptr;
  return HN_EXIT(stream, 0);
}

int DB_stream_init_array_insert(DB_STREAM* stream, int16_t column_count, const DB_COLUMN_DEF* defs, int32_t) {
  if (!stream || !stream->common.instance || !db_stream_sql(stream)) return QO_INVALID_POINTER;
  DB_stream_clear_xerr(stream);
  HnStreamSql& q = *stream->sql;
  if (q.prepared_markers >= 0 && q.columns) return HN_EXIT(stream, 0);  // set up once
  if (!defs || column_count <= 0 || q.text.empty()) return HN_EXIT(stream, QO_INVALID_POINTER);
  std::vector<vyr::common::CursorParam> params;
  for (int16_t i = 0; i < column_count; ++i) {
    if (!edit::editable(defs[i].type)) {
      MUB_print_vyrerr(stream->common.instance->common.log, VYR_LOG_ERROR,
                       "S_copy_row_data::Invalid column data type (%d)\n", defs[i].type);
      return HN_EXIT(stream, QO_INVALID_COLUMN_KIND);
    }
    params.push_back(db_marker(defs[i].type, defs[i].size));
  }
  if (int rc = db_stream_prepare_statement(stream, q.text, params)) return HN_EXIT(stream, rc);
  q.prepared_markers = column_count;
  q.column_count = column_count;
  q.columns = const_cast<DB_COLUMN_DEF*>(defs);
  return HN_EXIT(stream, 0);
}

int DB_stream_execute_insert_table(DB_STREAM* stream, const int16_t* indicators, void* const* values, int32_t commit,
                                   int32_t) {
  if (!stream || !stream->common.instance || !db_stream_sql(stream)) return QO_INVALID_POINTER;
  DB_INSTANCE* inst = stream->common.instance;
  vyr_xerr_clear(&inst->common.xerr);
  DB_stream_clear_xerr(stream);
  HnStreamSql& q = *stream->sql;
  if (!q.statement || !q.columns || q.prepared_markers < 0) return HN_EXIT(stream, QO_NOT_SET_UP);
  if (!indicators || !values) return HN_EXIT(stream, QO_INVALID_POINTER);
  if (int rc = db_bind_edit_row(stream, indicators, values)) return HN_EXIT(stream, rc);
  if (int rc = q.statement->execute()) return HN_EXIT(stream, db_stream_fail(stream, rc));
  if (commit) return HN_EXIT(stream, DB_trans_auto_commit_control(inst));
  return HN_EXIT(stream, 0);
}

// The definitions of the named columns of a table.
int DB_table_get_column_defs(DB_INSTANCE* inst, DB_STREAM* stream, const VYRWCHAR* table,
                             const DB_REGINFO* registration, int16_t count, const VYRWCHAR* const* columns,
                             DB_COLUMN_DEF** definitions, QO_LAYER*** layers) {
  if (!inst && stream) inst = stream->common.instance;
  if (!inst || !definitions) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  *definitions = nullptr;
  if (layers) *layers = nullptr;
  if (!stream || !table || !columns || count <= 0) return HN_EXIT(inst, QO_INVALID_POINTER);
  // The table and the column names are written into the text: each must be a name.
  std::u16string sql = u"SELECT ";
  for (int16_t i = 0; i < count; ++i) {
    if (int rc = light_check_sql_name(columns[i])) return HN_EXIT(inst, rc);
    sql += (i ? u", " : u"") + vyr::core::wstr(columns[i]);
  }
  if (int rc = light_check_sql_name(table)) return HN_EXIT(inst, rc);
  sql += u" FROM " + vyr::core::wstr(table);
  int16_t n = 0;
  if (int rc = db_describe_sql_stmt(inst, sql.c_str(), &n, definitions)) return HN_EXIT(inst, rc);
  if (layers) {
    *layers = static_cast<QO_LAYER**>(std::calloc(size_t(n), sizeof(QO_LAYER*)));
    if (!*layers) {
      std::free(*definitions);
      *definitions = nullptr;
      return HN_EXIT(inst, QO_OUT_OF_MEMORY);
    }
    // A table without registration edited through this stream: its shape column takes
    // the layer the stream made for it.
    if (!registration && stream->common.layer)
      for (int16_t i = 0; i < n; ++i)
        if ((*definitions)[i].type == DB_CT_SHAPE) (*layers)[i] = stream->common.layer;
  }
  return HN_EXIT(inst, 0);
}

int DB_stream_flush_buffered_inserts(DB_STREAM* stream) {
  if (!stream || !stream->common.instance) return QO_INVALID_POINTER;
  return HN_EXIT(stream, DB_trans_auto_commit_control(stream->common.instance));
}

}  // extern "C"

#undef HN_FAMILY  // the trace family of this file only

#define HN_FAMILY "dbinsert"

namespace vyr::hana {

namespace update {

constexpr int32_t kUpdateRight = 4;

// UPDATE <table> SET <column> = ?, <shape column> = ST_GeomFromWKB(?) WHERE <key> = ?: the
// last column of the row is the key.
std::u16string statement(const HnStreamSql& q, const std::u16string& key) {
  std::u16string sql = u"UPDATE " + q.edit_table + u" SET ";
  for (int16_t i = 0; i + 1 < q.column_count; ++i) {
    sql += u" " + vyr::core::wstr(q.columns[i].name) + u" = ";
    sql += q.columns[i].type == DB_CT_SHAPE ? std::u16string(u"ST_GeomFromWKB(?)") : std::u16string(u"?");
    sql += u", ";
  }
  if (sql.size() >= 2 && sql.compare(sql.size() - 2, 2, u", ") == 0) sql.resize(sql.size() - 2);
  return sql + u" WHERE " + key + u" = ?";
}

}  // namespace update

}  // namespace vyr::hana

extern "C" {

int DB_stream_init_set_noreg_row(DB_STREAM* stream, const VYRWCHAR* table, int16_t column_count,
                                 VYRWCHAR** columns) {
  if (!stream || !stream->common.instance || !db_stream_sql(stream)) return QO_INVALID_POINTER;
  DB_INSTANCE* inst = stream->common.instance;
  DB_stream_clear_xerr(stream);
  HnStreamSql& q = *stream->sql;
  if (!stream->noreg_dml_mode || q.rowid_column.empty()) return HN_EXIT(stream, QO_NOT_SET_UP);
  if (!table || !columns || column_count <= 0) return HN_EXIT(stream, QO_INVALID_POINTER);
  if (int rc = light_check_sql_name(table)) return HN_EXIT(stream, rc);
  if (int rc = light_check_sql_name(q.rowid_column.c_str())) return HN_EXIT(stream, rc);
  VYRWCHAR owner[LIGHT_OWNER_LEN + 1] = {}, name[LIGHT_TABLE_LEN + 1] = {};
  if (int rc = db_parse_table_name(inst, table, inst->current_user, nullptr, owner, name)) return HN_EXIT(stream, rc);
  q.edit_table = vyr::core::wstr(owner) + u"." + name;
  int32_t rights = 0;
  if (int rc = db_get_access_info_tableEx(inst, q.edit_table.c_str(), nullptr, &rights)) return HN_EXIT(stream, rc);
  if (!(rights & update::kUpdateRight)) return HN_EXIT(stream, QO_NO_PERMISSIONS);
  // The row's last column is the key.
  vyr::core::wcopy(columns[column_count - 1], HN_NAME_LEN, q.rowid_column);
  q.update_prepared = false;
  q.column_count = 0;
  q.columns = nullptr;
  return HN_EXIT(stream, 0);
}

int DB_stream_init_update_buffer(DB_STREAM* stream, int16_t column_count, const DB_COLUMN_DEF* defs) {
  if (!stream || !stream->common.instance || !db_stream_sql(stream)) return QO_INVALID_POINTER;
  if (!defs || column_count <= 0) return HN_EXIT(stream, QO_INVALID_POINTER);
  for (int16_t i = 0; i < column_count; ++i)
    if (!edit::editable(defs[i].type)) return HN_EXIT(stream, QO_INVALID_COLUMN_KIND);
  stream->sql->columns = const_cast<DB_COLUMN_DEF*>(defs);
  stream->sql->column_count = column_count;
  stream->sql->update_prepared = false;
  return HN_EXIT(stream, 0);
}

int DB_stream_execute_update_row(DB_STREAM* stream, const int16_t* indicators, void** values, int32_t,
                                 VYRWCHAR* rowid_column, int32_t) {
  if (!stream || !stream->common.instance || !db_stream_sql(stream)) return QO_INVALID_POINTER;
  DB_stream_clear_xerr(stream);
  HnStreamSql& q = *stream->sql;
  if (!stream->noreg_dml_mode || !q.columns || q.column_count <= 0) return HN_EXIT(stream, QO_NOT_SET_UP);
  if (!indicators || !values) return HN_EXIT(stream, QO_INVALID_POINTER);
  std::u16string key = rowid_column && rowid_column[0] ? vyr::core::wstr(rowid_column) : q.rowid_column;
  if (rowid_column && !rowid_column[0]) vyr::core::wcopy(rowid_column, HN_NAME_LEN, q.rowid_column);
  if (!q.update_prepared) {
    for (int16_t i = 0; i + 1 < q.column_count; ++i)
      if (int rc = light_check_sql_name(q.columns[i].name)) return HN_EXIT(stream, rc);
    if (int rc = light_check_sql_name(key.c_str())) return HN_EXIT(stream, rc);
    std::vector<vyr::common::CursorParam> params;
    for (int16_t i = 0; i < q.column_count; ++i) params.push_back(db_marker(q.columns[i].type, q.columns[i].size));
    if (int rc = db_stream_prepare_statement(stream, update::statement(q, key), params)) return HN_EXIT(stream, rc);
    q.update_prepared = true;
  }
  if (int rc = db_bind_edit_row(stream, indicators, values)) return HN_EXIT(stream, rc);
  // HANA's driver counts the rows a change touched (none: SQL_NO_DATA).
  int32_t touched = 0;
  int rc = q.statement->executeCount(&touched);
  if (rc == 0 && touched <= 0) return HN_EXIT(stream, QO_NO_ROWS_UPDATED);  // no row had the key
  if (rc != 0) return HN_EXIT(stream, db_stream_fail(stream, rc));
  return HN_EXIT(stream, 0);
}

int DB_stream_delete_where(DB_STREAM* stream, const VYRWCHAR* table, const VYRWCHAR* where) {
  if (!stream || !stream->common.instance) return QO_INVALID_POINTER;
  return HN_EXIT(stream, light_delete_where(stream->common.instance, table, where));
}

int DB_stream_delete_by_ids(DB_STREAM* stream, const DB_REGINFO*, const int64_t* row_ids, int32_t count) {
  if (!stream || !stream->common.instance || !db_stream_sql(stream)) return QO_INVALID_POINTER;
  DB_stream_clear_xerr(stream);
  HnStreamSql& q = *stream->sql;
  if (!stream->noreg_dml_mode || q.rowid_column.empty()) return HN_EXIT(stream, QO_NOT_SET_UP);
  return HN_EXIT(stream, light_delete_by_keys(stream->common.instance, q.edit_table.c_str(), q.rowid_column.c_str(),
                                              row_ids, count));
}

int DB_stream_init_delete_table(DB_STREAM* stream, const VYRWCHAR* table, const VYRWCHAR* where) {
  if (!stream || !stream->common.instance || !db_stream_sql(stream)) return QO_INVALID_POINTER;
  DB_stream_clear_xerr(stream);
  if (!table) return HN_EXIT(stream, QO_INVALID_POINTER);
  if (int rc = light_check_sql_name(table)) return HN_EXIT(stream, rc);
  const VYRWCHAR* condition = light_skip_where(where);
  if (condition && !light_sql_is_one_expression(condition)) return HN_EXIT(stream, QO_INVALID_PARAM_VALUE);
  HnStreamSql& q = *stream->sql;
  VYRWCHAR owner[LIGHT_OWNER_LEN + 1] = {}, name[LIGHT_TABLE_LEN + 1] = {};
  if (int rc = db_parse_table_name(stream->common.instance, table, stream->user, nullptr, owner, name))
    return HN_EXIT(stream, rc);
  q.edit_table = vyr::core::wstr(owner) + u"." + name;
  q.delete_condition = condition ? vyr::core::wstr(condition) : u"";
  // A new delete prepares anew.
  q.delete_prepared = false;
  return HN_EXIT(stream, 0);
}

// The prepared delete with the caller's parameters; -1002 when it touched no row.
int DB_stream_execute_delete_table(DB_STREAM* stream, const DB_REGINFO*) {
  if (!stream || !stream->common.instance || !db_stream_sql(stream)) return QO_INVALID_POINTER;
  HnStreamSql& q = *stream->sql;
  if (q.edit_table.empty()) return HN_EXIT(stream, QO_NOT_SET_UP);
  if (!q.delete_prepared || !q.statement) {
    q.text = u"DELETE FROM " + q.edit_table + (q.delete_condition.empty() ? u" " : u" WHERE " + q.delete_condition);
    std::vector<vyr::common::CursorParam> params;
    for (int i = 0; i < q.param_count; ++i) params.push_back(db_marker(q.param_defs[i].type, q.param_defs[i].size));
    if (int rc = db_stream_prepare_statement(stream, q.text, params)) return HN_EXIT(stream, rc);
    q.prepared_markers = q.param_count;
    q.delete_prepared = true;
  }
  if (int rc = db_stream_bind_parameters(stream)) {
    q.delete_prepared = false;
    return HN_EXIT(stream, rc);
  }
  int32_t touched = 0;
  int rc = q.statement->executeCount(&touched);
  if (rc == 0 && touched <= 0) return HN_EXIT(stream, QO_NO_ROWS_DELETED);
  if (rc != 0) {
    q.delete_prepared = false;
    rc = db_stream_fail(stream, rc);
    stream->common.instance->common.xerr = stream->common.xerr;
    return HN_EXIT(stream, rc);
  }
  return HN_EXIT(stream, 0);
}

}  // extern "C"

#undef HN_FAMILY  // the trace family of this file only
