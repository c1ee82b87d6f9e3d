#include "stream/mss_column_defs.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "catalog/mss_layer_flags.h"
#include "catalog/mss_name_parse.h"
#include "catalog/mss_dbms.h"
#include "catalog/mss_names.h"
#include "vyr/backend/describe.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend_api.h"
#include "vyr/common/column_def_arrays.h"
#include "vyr/column_reginfo.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/raster_column_record.h"
#include "vyr/shape/coordref.h"

namespace vyr::sqlserver {

namespace {

constexpr int32_t kLongStringLimit = 4000;

bool same_name(DB_INSTANCE* inst, const VYRWCHAR* a, const VYRWCHAR* b) { return db_compare_names(inst, a, b) == 0; }

void set_def(DB_COLUMN_DEF* d, const char16_t* name, int32_t type, int32_t size, int32_t nullable) {
  std::memset(d, 0, sizeof *d);
  vyr::core::wcopy(d->name, DB_COLUMN_NAME_LEN, name);
  d->type = type;
  d->size = size;
  d->nullable = nullable;
  d->rowid_kind = 3;
}

}  // namespace

const std::vector<DB_COLUMN_DEF>& db_keyset_columns() {
  static const std::vector<DB_COLUMN_DEF> defs = [] {
    std::vector<DB_COLUMN_DEF> d(5);
    set_def(&d[0], u"KEYSET_ID", DB_CT_INTEGER, 10, 0);
    set_def(&d[1], u"LONG_VAL", DB_CT_INTEGER, 10, 1);
    set_def(&d[2], u"STR_VAL", DB_CT_NSTRING, 256, 1);
    set_def(&d[3], u"DBL_VAL", DB_CT_DOUBLE, 8, 1);
    set_def(&d[4], u"DATE_VAL", DB_CT_DATE, 16, 1);
    return d;
  }();
  return defs;
}

namespace {

using Outputs = vyr::common::ColumnDefArrays;

int keyset_defs(DB_INSTANCE* inst, int16_t count, const VYRWCHAR* const* columns, Outputs* out) {
  for (int16_t i = 0; i < count; ++i) {
    const DB_COLUMN_DEF* found = nullptr;
    for (const DB_COLUMN_DEF& d : db_keyset_columns())
      if (same_name(inst, d.name, columns[i])) found = &d;
    if (!found) return QO_COLUMN_NOEXIST;
    out->defs[i] = *found;
  }
  return 0;
}

// The layer of a shape column: the stream's own when it is this table's column (a query
// or an insert set it), else the column's layer looked up; null when it has none. A
// stream set up for updates alone has no layer of its own yet.
QO_LAYER* shape_column_layer(DB_INSTANCE* inst, DB_STREAM* stream, const VYRWCHAR* table, const VYRWCHAR* column) {
  QO_LAYER* own = stream ? stream->common.layer : nullptr;
  TableNameParts parts;
  if (own && db_parse_table_name(vyr::core::wstr(table), u"", &parts) == 0 &&
      same_name(inst, own->table_name, parts.table.c_str()) && same_name(inst, own->spatial_column, column))
    return own;
  VYRWCHAR user[MSS_NAME_LEN] = {};
  QO_LAYER* found = nullptr;
  if (DB_instance_get_current_user(inst, user) != 0 ||
      DB_layer_get_info_by_table_name(inst, stream, table, column, user, &found) != 0)
    found = nullptr;
  vyr_xerr_clear(&inst->common.xerr);  // a column of no layer keeps no layer
  return found ? found : own;
}

// The server's cached column records: 0 when every requested column is among them, 1
// when one is missing (the describer answers), or the lookup's code.
int cached_defs(DB_INSTANCE* inst, DB_STREAM* stream, const VYRWCHAR* table, const DB_REGINFO* reg, int16_t count,
                const VYRWCHAR* const* columns, Outputs* out) {
  const DB_INSTANCE_HOOKS& hooks = inst->common.hooks;
  DB_COLUMN_REGINFO* records = nullptr;
  int16_t n = 0;
  int rc = hooks.column_defs_hook(hooks.server_context, table, &records, &n);
  // A table not registered yet (a registration being created) has no records: every
  // column is missing and the describer answers.
  if (rc == QO_TABLE_NOREGISTERED) return 1;
  if (rc != 0) return rc;
  const int32_t reg_flags = reg ? reg->object_flags : 0;
  int missing = 0;
  for (int16_t i = 0; i < count && !missing; ++i) {
    const DB_COLUMN_REGINFO* r = nullptr;
    for (int16_t j = 0; j < n && !r; ++j)
      if (same_name(inst, records[j].column_name, columns[i])) r = &records[j];
    if (!r) {
      missing = 1;
      break;
    }
    DB_COLUMN_DEF& d = out->defs[i];
    vyr::core::wcopy(d.name, DB_COLUMN_NAME_LEN, r->column_name);
    d.type = r->vyr_type;
    d.size = r->column_size;
    d.decimal_digits = r->decimal_digits;
    d.nullable = (r->object_flags & kColNullable) ? 1 : 0;
    d.rowid_kind = (r->object_flags & kColRowid) ? db_rowid_kind(reg_flags, r->object_flags & kColRowidByEngine) : 3;
    if (d.type == DB_CT_SHAPE && out->layers) out->layers[i] = shape_column_layer(inst, stream, table, r->column_name);
  }
  if (hooks.column_defs_release) hooks.column_defs_release(n, records);
  return missing;
}

}  // namespace

int db_database_is_usable(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* database) {
  std::u16string name = vyr::core::wstr(database);
  if (table && table[0]) {
    TableNameParts parts;
    if (db_parse_table_name(vyr::core::wstr(table), db_current_user_name(inst), &parts) == 0) name = parts.database;
  }
  if (name.empty() || same_name(inst, name.c_str(), inst->current_database)) return 1;
  if (inst->single_database) return 0;
  if (db_database_is_standalone(inst, name)) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Database %U is a instance admin db.\n", name.c_str());
    return 0;
  }
  return 1;
}

int db_stream_is_spatial_column(DB_STREAM* stream, const VYRWCHAR* reference) {
  if (!stream || !reference || !stream->spatial_column[0]) return 0;
  DB_INSTANCE* inst = stream->common.instance;
  const std::u16string text = vyr::core::wstr(reference);
  const size_t dot = text.rfind(u'.');
  const std::u16string column = dot == std::u16string::npos ? text : text.substr(dot + 1);
  if (!same_name(inst, column.c_str(), stream->spatial_column)) return 0;
  if (dot == std::u16string::npos) return 1;
  TableNameParts parts;
  if (db_parse_table_name(text.substr(0, dot), vyr::core::wstr(stream->owner_name), &parts) != 0) return 0;
  if (!parts.database.empty() && stream->table_database[0] &&
      !same_name(inst, parts.database.c_str(), stream->table_database))
    return 0;
  return same_name(inst, parts.owner.c_str(), stream->table_owner) &&
                 same_name(inst, parts.table.c_str(), stream->table_name)
             ? 1
             : 0;
}

int db_table_describe_columns(DB_INSTANCE* inst, DB_STREAM* stream, const VYRWCHAR* table,
                              const DB_REGINFO* reg, int16_t count, const VYRWCHAR* const* columns,
                              DB_COLUMN_DEF** definitions, QO_LAYER*** layers, int16_t* described) {
  *definitions = nullptr;
  if (described) *described = 0;
  if (layers) *layers = nullptr;
  if (!db_database_is_usable(inst, table, nullptr)) return QO_INVALID_DATABASE;
  std::u16string sql = u"SELECT ";
  for (int16_t i = 0; i < count; ++i) sql += (i ? u", " : u"") + vyr::core::wstr(columns[i]);
  sql += u" FROM " + vyr::core::wstr(table);
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepare(inst, stream, sql, kCursorPrimary);
  int16_t n = 0;
  DB_COLUMN_DEF* defs = nullptr;
  if (rc == 0) rc = cursor.getColumnDefs(&n, &defs, nullptr, nullptr);
  if (rc == QO_NOTHING_TO_DESCRIBE) return QO_TABLE_NOEXIST;
  if (rc != 0) return rc;
  QO_LAYER** lays = nullptr;
  if (layers && !(lays = static_cast<QO_LAYER**>(std::calloc(size_t(n > 0 ? n : 1), sizeof(QO_LAYER*))))) {
    std::free(defs);
    return QO_OUT_OF_MEMORY;
  }
  const int32_t flags = reg ? reg->object_flags : 0;
  QO_LAYER* layer = stream ? stream->common.layer : nullptr;
  const bool native = layer && (layer->eflags & kLayerNativeStorage);
  for (int16_t i = 0; i < n; ++i) {
    DB_COLUMN_DEF& d = defs[i];
    d.rowid_kind = 3;
    if (reg && (flags & kRegRowidEngine) && same_name(inst, d.name, reg->rowid_column))
      d.rowid_kind = db_rowid_kind(flags, flags & kRegRowidByEngine);
    const bool shape_like = d.type == DB_CT_INTEGER || d.type == DB_CT_SHAPE || (d.type == DB_CT_BLOB && native);
    if (stream && lays && (flags & kRegLayer) && shape_like && db_stream_is_spatial_column(stream, d.name)) {
      d.type = DB_CT_SHAPE;
      lays[i] = layer;
    }
  }
  *definitions = defs;
  if (layers) *layers = lays;
  if (described) *described = n;
  return 0;
}

int db_column_is_bigint(DB_INSTANCE* inst, std::u16string_view column, std::u16string_view table, int32_t* is_bigint) {
  *is_bigint = 0;
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepare(inst, nullptr, u"select " + std::u16string(column) + u" from " + std::u16string(table),
                          kCursorPrimary);
  int16_t n = 0;
  DB_COLUMN_DEF* defs = nullptr;
  int32_t* types = nullptr;
  if (rc == 0) rc = cursor.getColumnDefs(&n, &defs, nullptr, &types);
  if (rc == 0 && n > 0) *is_bigint = types[0] == SQL_BIGINT ? 1 : 0;
  std::free(defs);
  std::free(types);
  return rc;
}

int db_stream_insert_param_types(DB_STREAM* stream, const VYRWCHAR* table, const DB_REGINFO* reg, int32_t extra_id,
                                 int16_t count, const VYRWCHAR* const* columns, int16_t* out_count, int32_t** pairs) {
  *out_count = 0;
  *pairs = nullptr;
  const int32_t flags = reg ? reg->object_flags : 0;
  const bool archiving = !extra_id && reg && reg->registration_id != 0 && (flags & kRegArchiving) &&
                         !(flags & kRegVersioned) && !stream->archive_columns;
  const bool geometry_attributes = stream->common.layer && stream->geometry_attributes &&
                                   stream->geometry_attribute_position >= count;
  int32_t total = count + (extra_id ? 1 : archiving ? 2 : 0) + (geometry_attributes ? 1 : 0);
  auto* out = static_cast<int32_t*>(std::calloc(size_t(total) * 2 + 2, sizeof(int32_t)));
  if (!out) return QO_OUT_OF_MEMORY;
  DB_COLUMN_DEF* defs = nullptr;
  int rc = DB_table_get_column_defs(stream->common.instance, stream, table, reg, count, columns, &defs, nullptr);
  if (rc != 0) {
    std::free(out);
    return rc;
  }
  int raster_rc = 0;
  for (int16_t i = 0; i < count; ++i) {
    const DB_COLUMN_DEF& d = defs[i];
    int32_t type = d.type, size = 0;
    switch (d.type) {
      case DB_CT_SMALLINT: size = 2; break;
      case DB_CT_INTEGER:
      case DB_CT_FLOAT: size = 4; break;
      case DB_CT_DOUBLE:
      case DB_CT_INT64: size = 8; break;
      case DB_CT_STRING:
        if (d.size <= kLongStringLimit) {
          type = DB_CT_NSTRING;
          size = d.size;
        } else {
          type = DB_CT_NCLOB;
        }
        break;
      case DB_CT_BLOB: size = d.size; break;
      case DB_CT_DATE: size = 16; break;
      case DB_CT_SHAPE: type = DB_CT_BLOB; break;
      case DB_CT_RASTER: {
        // Rasters kept in the row travel as bytes; the others as their raster id.
        QO_RASTERCOLUMN info{};
        int r = DB_rastercolumn_get_info_by_name(stream->common.instance, stream, table, d.name, nullptr, &info);
        if (r != 0 && raster_rc == 0) raster_rc = r;
        const bool in_row =
            r == 0 && (info.rastercolumn_mask & QO_RASTERCOLUMN_STORAGE_MASK) == QO_RASTERCOLUMN_STORAGE_MASK;
        if (info.coordref) KxCoordRefFree(info.coordref);
        type = in_row ? DB_CT_BLOB : DB_CT_INTEGER;
        size = in_row ? 0 : 4;
        break;
      }
      case DB_CT_XML:
        type = (flags & kRegXmlBinary) ? DB_CT_BLOB : DB_CT_INTEGER;  // else the document id
        size = (flags & kRegXmlBinary) ? 0 : 4;
        break;
      case DB_CT_UUID: size = d.size + 1; break;
      case DB_CT_CLOB:
      case DB_CT_NCLOB: type = DB_CT_NCLOB; break;
      case DB_CT_NSTRING: size = d.size; break;
      default:
        std::free(defs);
        std::free(out);
        return QO_INVALID_PARAM_VALUE;
    }
    out[2 * i] = type;
    out[2 * i + 1] = size;
  }
  if (extra_id) {
    out[2 * count] = DB_CT_INT64;
    out[2 * count + 1] = 8;
  } else if (archiving) {
    const bool wide = flags & kRegRowid64;
    out[2 * count] = wide ? DB_CT_INT64 : DB_CT_INTEGER;
    out[2 * count + 1] = wide ? 8 : 4;
    out[2 * count + 2] = DB_CT_DATE;
    out[2 * count + 3] = 16;
  }
  if (geometry_attributes && stream->geometry_attribute_position < total) {
    out[2 * stream->geometry_attribute_position] = DB_CT_BLOB;
    out[2 * stream->geometry_attribute_position + 1] = 0;
  }
  std::free(defs);
  *out_count = static_cast<int16_t>(total);
  *pairs = out;
  return raster_rc;
}

std::optional<size_t> db_sql_find_qualifier(const DB_INSTANCE* inst, std::u16string_view qualifier,
                                            std::u16string_view sql) {
  // Folded whole: a qualifier deep in a long text is found as well as one near its start.
  const std::u16string wanted = db_name_fold_case(inst, std::u16string(qualifier) + u".");
  const std::u16string text = db_name_fold_case(inst, sql);
  const size_t at = text.find(wanted);
  if (at == std::u16string::npos) return std::nullopt;
  return at;
}

int db_stream_set_query_layer(DB_STREAM* stream, int32_t count, const VYRWCHAR* const* tables) {
  DB_INSTANCE* inst = stream->common.instance;
  VYRWCHAR user[MSS_NAME_LEN] = {};
  if (int rc = DB_instance_get_current_user(inst, user)) return rc;
  QO_LAYER* first = nullptr;
  for (int32_t i = 0; i < count && !first; ++i) {
    QO_LAYER* layer = nullptr;
    if (DB_layer_get_info_by_table_name(inst, stream, tables[i], nullptr, user, &layer) == 0 && layer) first = layer;
  }
  vyr_xerr_clear(&inst->common.xerr);  // a table that is no layer is no error here
  if (!first) return QO_COLUMN_NOEXIST;
  stream->common.layer = first;
  vyr::core::wcopy(stream->table_database, MSS_NAME_LEN, first->database_name);
  vyr::core::wcopy(stream->table_owner, MSS_NAME_LEN, first->owner);
  vyr::core::wcopy(stream->table_name, 161, first->table_name);
  vyr::core::wcopy(stream->spatial_column, MSS_NAME_LEN, first->spatial_column);
  vyr::core::wcopy(stream->feature_table_name, 161, db_make_feature_table_name(*first));
  return 0;
}

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

extern "C" int DB_table_get_column_defs(DB_INSTANCE* inst, DB_STREAM* stream, const VYRWCHAR* table,
                                        const DB_REGINFO* registration, int16_t count,
                                        const VYRWCHAR* const* columns, DB_COLUMN_DEF** definitions,
                                        QO_LAYER*** layers) {
  if (definitions) *definitions = nullptr;
  if (layers) *layers = nullptr;
  if (!inst && stream) inst = stream->common.instance;
  if (!inst || !table || !definitions || (count > 0 && !columns)) return QO_INVALID_POINTER;
  TableNameParts parts;
  if (int rc = db_parse_table_name(vyr::core::wstr(table), u"", &parts)) return rc;
  Outputs out;
  if (db_is_keyset_table(inst, parts.table)) {
    if (int rc = out.allocate(count, layers != nullptr)) return rc;
    if (int rc = keyset_defs(inst, count, columns, &out)) {
      out.release();
      return rc;
    }
  } else if (inst->common.hooks.column_defs_hook && inst->common.hooks.server_context) {
    if (int rc = out.allocate(count, layers != nullptr)) return rc;
    int rc = cached_defs(inst, stream, table, registration, count, columns, &out);
    if (rc != 0) {
      out.release();
      if (rc < 0) return rc;
      return db_table_describe_columns(inst, stream, table, registration, count, columns, definitions, layers);
    }
  } else {
    return db_table_describe_columns(inst, stream, table, registration, count, columns, definitions, layers);
  }
  *definitions = out.defs;
  if (layers) *layers = out.layers;
  return 0;
}
