// Updates through a stream: a WHERE update as one statement, and row updates by row id
// of a registered table or of a table keyed by the stream's no-registration column. The
// statement is prepared at the first execution and reused by later ones.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "statement/pg_connection.h"
#include "statement/pg_cursor.h"
#include "connection/pg_instance.h"
#include "logfile/pg_log.h"
#include "connection/pg_db_stream.h"
#include "raster_store/pg_raster_stream.h"
#include "registry/pg_registration.h"
#include "statement/pg_names.h"
#include "stream/pg_stream_archive_import.h"
#include "stream/pg_feature.h"
#include "stream/pg_stream_edit.h"
#include "stream/pg_stream_xml.h"
#include "stream/pg_stream_insert.h"
#include "stream/pg_stream_query.h"
#include "connection/pg_text.h"
#include "connection/pg_values.h"
#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/sql_fragment.h"
#include "vyr/errors.h"
#include "vyr/raster_records.h"
#include "vyr/layer_record.h"

namespace vyr::pg {

namespace {

std::string narrow_update_text(const VYRWCHAR* w) {
  std::string s;
  if (w) s = vyr::core::narrow(w);
  return s;
}

bool name_part(const std::string& s) {
  if (s.empty() || s.size() > 63) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (!(std::isalpha(c) || c == '_' || (i > 0 && (std::isdigit(c) || c == '$')))) return false;
  }
  return true;
}

std::string fold_update_name(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::vector<std::string> split_dots(const std::string& s) {
  std::vector<std::string> parts(1);
  for (char c : s) {
    if (c == '.')
      parts.emplace_back();
    else
      parts.back() += c;
  }
  return parts;
}

}  // namespace

int db_stream_edit_target(DB_INSTANCE* inst, const VYRWCHAR* table, std::string* out) {
  if (!table) return QO_INVALID_POINTER;
  std::vector<std::string> parts = split_dots(fold_update_name(narrow_update_text(table)));
  if (parts.size() > 3) return QO_INVALID_NAME;
  for (const std::string& p : parts)
    if (!name_part(p)) return QO_INVALID_NAME;
  if (parts.size() == 3) {
    VYRWCHAR current[256] = {};
    DB_database_get_current(inst, current);
    if (parts[0] != fold_update_name(narrow_update_text(current))) return QO_INVALID_DATABASE;
    parts.erase(parts.begin());
  }
  // A table named without its schema is the connecting user's, as the engine finds its
  // registration: named so, whatever the session's search path puts first.
  if (parts.size() == 1 && inst->user_name[0]) {
    std::string user = fold_update_name(narrow_update_text(inst->user_name));
    if (name_part(user)) parts.insert(parts.begin(), user);
  }
  *out = parts.size() == 2 ? db_quote_identifier(parts[0]) + "." + db_quote_identifier(parts[1])
                           : db_quote_identifier(parts[0]);
  return 0;
}

int db_stream_edit_reg_target(const DB_REGINFO* r, std::string* out) {
  std::string owner = fold_update_name(narrow_update_text(r->owner)), table = fold_update_name(narrow_update_text(r->table_name));
  if (!name_part(owner) || !name_part(table)) return QO_INVALID_NAME;
  *out = db_quote_identifier(owner) + "." + db_quote_identifier(table);
  return 0;
}

bool db_reg_archives_in_place(const DB_REGINFO& r) {
  return (r.object_flags & DB_REG_ARCHIVING) && !(r.object_flags & DB_REG_MULTIVERSION);
}

int db_stream_edit_archive_target(DB_INSTANCE* inst, const DB_REGINFO* r, const VYRWCHAR* table, std::string* target) {
  if (!target) return QO_INVALID_POINTER;
  DB_REGINFO found{};
  if (!r) {
    if (!table || db_registry_get_by_name(inst, table, &found) != 0) return 0;  // not registered: no history
    r = &found;
  }
  if (!db_reg_archives_in_place(*r)) return 0;
  // The edit view's trigger closes the current version and opens the next one, so that a
  // row's past versions are never changed or removed by an edit.
  VYRWCHAR view[PG_OBJECT_NAME_LEN] = {};
  if (r->imv_view_name[0]) {
    size_t n = 0;
    while (r->imv_view_name[n] && n + 1 < PG_OBJECT_NAME_LEN) view[n] = r->imv_view_name[n], ++n;
  } else if (int rc = db_make_edit_view_name(r->table_name, view)) {
    return rc;
  }
  const std::string owner = fold_update_name(narrow_update_text(r->owner)), name = fold_update_name(narrow_update_text(view));
  if (!name_part(owner) || !name_part(name)) return QO_INVALID_NAME;
  *target = db_quote_identifier(owner) + "." + db_quote_identifier(name);
  return 0;
}

int db_stream_edit_column(const VYRWCHAR* column, std::string* out) {
  if (!column) return QO_INVALID_POINTER;
  std::vector<std::string> parts = split_dots(fold_update_name(narrow_update_text(column)));
  for (const std::string& p : parts)
    if (!name_part(p)) return QO_INVALID_NAME;
  *out = db_quote_identifier(parts.back());
  return 0;
}

int db_stream_edit_where(const VYRWCHAR* where, std::string* out) {
  out->clear();
  std::u16string t;
  if (int rc = vyr::common::db_sql_edit_where(where, &t)) return rc;
  if (!t.empty()) *out = vyr::core::narrow(t.c_str());
  return 0;
}

int db_stream_edit_param_def(const DB_COLUMN_DEF& def, PgParamDef* out) {
  switch (def.type) {
    case DB_CT_SMALLINT: *out = {PG_CT_SMALLINT, 2}; return 0;
    case DB_CT_INTEGER:
    case DB_CT_RASTER: *out = {PG_CT_INTEGER, 4}; return 0;  // a raster cell holds its raster's id
    case DB_CT_FLOAT: *out = {PG_CT_FLOAT, 4}; return 0;
    case DB_CT_DOUBLE: *out = {PG_CT_DOUBLE, 8}; return 0;
    case DB_CT_INT64: *out = {PG_CT_INT64, 8}; return 0;
    case DB_CT_STRING:
    case DB_CT_NSTRING:
    case DB_CT_UUID: *out = {def.type, def.size > 0 ? def.size : 1}; return 0;
    case DB_CT_DATE: *out = {PG_CT_DATE, 40}; return 0;
    case DB_CT_BLOB: *out = {PG_CT_BLOB, 0}; return 0;
    case DB_CT_CLOB:
    case DB_CT_NCLOB: *out = {PG_CT_NCLOB, 0}; return 0;
    // A document of a column of PostgreSQL's XML type; the document-table columns bind
    // their document's id on their own road.
    case DB_CT_XML: *out = {PG_CT_XML, def.size > 0 ? def.size : INT32_MAX}; return 0;
    case DB_CT_SHAPE: return QO_UNSUPPORTED_STORAGE;  // shapes go through the feature conversion
    default: return QO_INVALID_COLUMN_KIND;
  }
}

int db_stream_value_param_def(const DB_STREAM* stream, const DB_COLUMN_DEF& def, PgParamDef* out) {
  if (def.type == DB_CT_RASTER && db_stream_raster_in_value(stream)) {
    *out = {PG_CT_RASTER, 0};  // declared as the column's raster type
    return 0;
  }
  return db_stream_edit_param_def(def, out);
}

int db_bind_stream_value(DB_STREAM* stream, DBCursor& cur, int pos, const DB_COLUMN_DEF& def, int16_t indicator,
                         void* value) {
  if (def.type != DB_CT_RASTER || !db_stream_raster_in_value(stream))
    return db_bind_client_value(cur, pos, def, indicator, value);
  const int null = indicator != DB_IND_VALUE || !value;
  return db_bind_st_raster_record(stream, cur, pos, null, static_cast<const QO_RASTERATTR*>(value));
}

int db_bind_client_value(DBCursor& cur, int pos, const DB_COLUMN_DEF& def, int16_t indicator, void* value) {
  const int null = indicator != DB_IND_VALUE || !value;
  switch (def.type) {
    case DB_CT_SMALLINT: return cur.setShort(pos, null, null ? 0 : *static_cast<int16_t*>(value));
    case DB_CT_INTEGER: return cur.setInt(pos, null, null ? 0 : *static_cast<int32_t*>(value));
    case DB_CT_RASTER: return cur.setInt(pos, null, null ? 0 : static_cast<const QO_RASTERATTR*>(value)->raster_id);
    case DB_CT_FLOAT: return cur.setFloat(pos, null, null ? 0.f : *static_cast<float*>(value));
    case DB_CT_DOUBLE: return cur.setDouble(pos, null, null ? 0.0 : *static_cast<double*>(value));
    case DB_CT_INT64: return cur.setInt64(pos, null, null ? 0 : *static_cast<int64_t*>(value));
    case DB_CT_STRING:
    case DB_CT_NSTRING:
    case DB_CT_UUID: return cur.setWString(pos, null, null ? u"" : static_cast<const VYRWCHAR*>(value));
    case DB_CT_DATE: {
      PgTime t;
      if (!null) {
        const DB_DATE_VALUE* d = static_cast<const DB_DATE_VALUE*>(value);
        t.tm_sec = d->tm_sec, t.tm_min = d->tm_min, t.tm_hour = d->tm_hour, t.tm_mday = d->tm_mday;
        t.tm_mon = d->tm_mon, t.tm_year = d->tm_year, t.tm_wday = d->tm_wday, t.tm_yday = d->tm_yday;
      }
      return cur.setTimestamp(pos, null, &t);
    }
    case DB_CT_BLOB: {
      std::span<const unsigned char> b;
      if (!null) {
        const DB_BLOB_VALUE* v = static_cast<const DB_BLOB_VALUE*>(value);
        b = pg_bytes(v->data, v->length);
      }
      return cur.setBlob(pos, null, b);
    }
    case DB_CT_CLOB:
    case DB_CT_NCLOB: {
      return cur.setNClob(pos, null, null ? u"" : static_cast<const VYRWCHAR*>(value));
    }
    case DB_CT_XML: return db_bind_native_xml(cur, pos, indicator, value);
    case DB_CT_SHAPE: return QO_UNSUPPORTED_STORAGE;
    default: return QO_INVALID_COLUMN_KIND;
  }
}


// The layer whose spatial column takes shape values: the registration's layer, or the
// stream's own when it is the layer of the target.
int db_stream_edit_layer(DB_STREAM* stream, const DB_REGINFO* r, const VYRWCHAR* table, const std::string& target,
                          int16_t count, const VYRWCHAR* const* columns) {
  stream->rec.spatial_column_name[0] = 0;
  stream->layer_storage_flags = 0;
  if (r && r->registration_id != 0 && (r->object_flags & DB_REG_LAYER)) {
    const VYRWCHAR* tables[1] = {table};
    if (int rc = db_layer_cache_load_tables(stream->common.instance, stream, count, columns, 1, tables)) return rc;
  }
  const QO_LAYER* layer = stream->common.layer;
  if (!layer) return 0;
  const std::string owner = fold_update_name(narrow_update_text(layer->owner)), tab = fold_update_name(narrow_update_text(layer->table_name));
  if (target != db_quote_identifier(owner) + "." + db_quote_identifier(tab)) return 0;
  wcopy(stream->rec.spatial_column_name, PG_STREAM_PART_LEN, layer->spatial_column);
  stream->layer_storage_flags = layer->eflags & (PG_STORAGE_POSTGIS | PG_STORAGE_ST_GEOMETRY);
  return 0;
}

int db_stream_edit_shape_marker(DB_STREAM* stream, std::string* out) {
  out->clear();
  if (!stream->common.layer || !stream->layer_storage_flags) return QO_UNSUPPORTED_STORAGE;
  std::u16string ph;
  if (int rc = S_make_shape_placeholder(stream, &ph)) return rc;
  *out = vyr::core::narrow(ph.c_str());
  return 0;
}

std::string db_stream_edit_shape_sql(const std::string& marker, int number) {
  std::string out = marker;
  size_t at = out.find("%d");
  if (at != std::string::npos) out.replace(at, 2, std::to_string(number));
  return out;
}

int db_bind_shape_value(DB_STREAM* stream, DBCursor& cur, int* pos, int16_t indicator, void* value) {
  const int null = indicator != DB_IND_VALUE || !value;
  auto* shape = static_cast<COMPRESSED_FEATURE*>(value);
  const QO_LAYER* layer = stream->common.layer;
  if (!null && layer)
    if (int rc = db_check_shape_for_layer(shape, layer->eflags)) return rc;
  return db_set_feature_columns(stream, &cur, pos, null, shape, -1);
}

namespace {

// What an update init leaves for its executions.
struct UpdateEdit {
  std::string target;
  std::vector<std::string> columns;  // quoted, in value order
  std::vector<DB_COLUMN_DEF> defs;
  std::string where;                 // checked condition of a WHERE update
  std::string key;                   // quoted key column of a row update
  int64_t row_id = -1;               // -1: the key is the last value
  bool row_update = false;
  int shape = -1;                    // the shape column among the values, -1 without one
  std::string placeholder;           // the shape's marker text, "%d" for its number
  DBCursor cur;                      // the WHERE update, or the selection of the rows
  bool prepared = false;
  DBCursor row_cur;                  // the update of one selected row
  bool by_row_prepared = false;
  bool executed_once = false;        // a WHERE update ran before on this set-up
  // A row update of a registered table: its XML document-table columns.
  DB_REGINFO reg{};
  bool has_reg = false;
  std::vector<std::u16string> names;              // the caller's column names
  PgStreamXml xml;
  std::vector<PgStreamXmlColumn*> xml_columns;   // per value column, null for others
  std::vector<std::pair<PgStreamXmlColumn*, int32_t>> xml_deletes;  // after the row update
};

bool is_xml_value(const UpdateEdit* e, size_t i) { return i < e->xml_columns.size() && e->xml_columns[i]; }

void release_update(void* p) { delete static_cast<UpdateEdit*>(p); }

UpdateEdit* edit_of(DB_STREAM* stream) {
  PgOwned& o = stream->rec.edit_state;
  return o.release == release_update ? static_cast<UpdateEdit*>(o.data) : nullptr;
}

int new_edit(DB_STREAM* stream, UpdateEdit** out) {
  PgOwned& o = stream->rec.edit_state;
  if (o.data) {
    if (o.release) o.release(o.data);
    else std::free(o.data);
  }
  o.data = nullptr;
  o.release = nullptr;
  auto* e = new (std::nothrow) UpdateEdit();
  if (!e) return QO_OUT_OF_MEMORY;
  o.data = e;
  o.release = release_update;
  *out = e;
  return 0;
}

int take_columns(UpdateEdit* e, int16_t count, const VYRWCHAR* const* columns) {
  if (count <= 0 || !columns) return QO_INVALID_POINTER;
  e->columns.clear();
  for (int16_t i = 0; i < count; ++i) {
    std::string c;
    if (int rc = db_stream_edit_column(columns[i], &c)) return rc;
    e->columns.push_back(c);
  }
  return 0;
}

// The row-id column of a registration, quoted; empty when it has none.
void take_key(DB_STREAM* stream, const DB_REGINFO* r, std::string* key) {
  key->clear();
  if (!r || r->registration_id == 0) return;
  VYRWCHAR name[DB_REGINFO_NAME_LEN] = {};
  if (DB_registered_table_get_row_query_column(stream->common.instance, r, name) == 0 && name[0])
    db_stream_edit_column(name, key);
}

// The values of the update columns (all of them, or all but the key), then the key.
size_t value_columns(const UpdateEdit* e) {
  return e->row_update && e->row_id == -1 ? e->columns.size() - 1 : e->columns.size();
}

// "UPDATE target SET c = $n, ..." with the parameter types of the written values.
int set_list(const DB_STREAM* stream, const UpdateEdit* e, std::string* sql, std::vector<PgParamDef>* defs) {
  if (e->defs.size() != e->columns.size()) return QO_NOT_SET_UP;
  *sql = "UPDATE " + e->target + " SET ";
  size_t n = value_columns(e);
  for (size_t i = 0; i < n; ++i) {
    *sql += (i ? ", " : "") + e->columns[i] + " = ";
    if (int(i) == e->shape) {
      // The shape goes as its encoding, turned into the column's type by the server.
      defs->push_back(PgParamDef{PG_CT_BLOB, 0});
      *sql += db_stream_edit_shape_sql(e->placeholder, int(defs->size()));
      continue;
    }
    PgParamDef d{PG_CT_INTEGER, 4};  // an XML column holds its document's id
    if (!is_xml_value(e, i))
      if (int rc = db_stream_value_param_def(stream, e->defs[i], &d)) return rc;
    defs->push_back(d);
    *sql += "$" + std::to_string(defs->size());
  }
  return 0;
}

// The update of every row the caller's condition selects.
int S_build_update_where_sql(const DB_STREAM* stream, const UpdateEdit* e, std::string* sql,
                             std::vector<PgParamDef>* defs) {
  if (int rc = set_list(stream, e, sql, defs)) return rc;
  *sql += " WHERE (" + e->where + ")";
  return 0;
}

// The update of one row by its key, bound after the values.
int S_build_update_by_id_sql(const DB_STREAM* stream, const UpdateEdit* e, std::string* sql,
                             std::vector<PgParamDef>* defs) {
  if (int rc = set_list(stream, e, sql, defs)) return rc;
  defs->push_back(PgParamDef{PG_CT_INT64, 8});
  *sql += " WHERE " + e->key + " = $" + std::to_string(defs->size());
  return 0;
}

int prepare_update(DB_STREAM* stream, UpdateEdit* e, const std::string& sql, const std::vector<PgParamDef>& defs) {
  std::u16string w = from_utf8(sql);
  e->cur.reset();
  e->cur.enableSavepoint();
  int rc = e->cur.prepareWithParams(stream->common.instance, stream, w.c_str(), int(defs.size()), defs.data());
  if (rc == 0) e->prepared = true;
  return rc;
}

int S_prepare_update_where(DB_STREAM* stream, UpdateEdit* e) {
  std::string sql;
  std::vector<PgParamDef> defs;
  if (int rc = S_build_update_where_sql(stream, e, &sql, &defs)) return rc;
  return prepare_update(stream, e, sql, defs);
}

int S_prepare_update_by_id(DB_STREAM* stream, UpdateEdit* e) {
  std::string sql;
  std::vector<PgParamDef> defs;
  if (int rc = S_build_update_by_id_sql(stream, e, &sql, &defs)) return rc;
  return prepare_update(stream, e, sql, defs);
}

int update_row_key(const UpdateEdit* e, const int16_t* indicators, void** values, int64_t* id);

// An XML column of a row update: a new document replaces the row's under its id (or
// comes with a new id when the row has none); NULL lets the row's document go.
int S_bind_xml_update(DB_STREAM* stream, UpdateEdit* e, DBCursor& cur, int pos, size_t i, const int16_t* indicators,
                      void** values) {
  if (!e->row_update) return QO_INVALID_COLUMN_KIND;
  PgStreamXmlColumn& col = *e->xml_columns[i];
  int64_t row = 0;
  if (int rc = update_row_key(e, indicators, values, &row)) return rc;
  int32_t old_id = 0;
  if (int rc = db_xml_fetch_id(stream, e->target, e->key, row, col, &old_id)) return rc;
  const auto* v = static_cast<const DB_BLOB_VALUE*>(values[i]);
  const bool null = indicators[i] != DB_IND_VALUE || !v || v->length < 0;
  if (null) {
    if (old_id > 0) e->xml_deletes.emplace_back(&col, old_id);
    return cur.setInt(pos, 1, 0);
  }
  int32_t id = old_id;
  int rc = old_id > 0 ? db_execute_update_xml(stream, e->xml, col, old_id, v->data, v->length)
                      : db_stream_xml_insert_value(stream, e->xml, col, indicators[i], v, &id);
  if (rc != 0) return rc;
  return cur.setInt(pos, id > 0 ? 0 : 1, id);
}

// Binds the written values from marker 1 on; the shape is checked against the layer
// and sent in the layer's encoding.
int bind_values(DB_STREAM* stream, UpdateEdit* e, DBCursor& cur, const int16_t* indicators, void** values,
                int* next) {
  size_t n = value_columns(e);
  int pos = 1;
  for (size_t i = 0; i < n; ++i) {
    if (int(i) == e->shape) {
      if (int rc = db_bind_shape_value(stream, cur, &pos, indicators[i], values[i])) return rc;
      continue;
    }
    if (is_xml_value(e, i)) {
      if (int rc = S_bind_xml_update(stream, e, cur, pos++, i, indicators, values)) return rc;
      continue;
    }
    if (int rc = db_bind_stream_value(stream, cur, pos++, e->defs[i], indicators[i], values[i])) return rc;
  }
  *next = pos;
  return 0;
}

// The id of the row a row update writes: set up, or the last value.
int update_row_key(const UpdateEdit* e, const int16_t* indicators, void** values, int64_t* id) {
  *id = e->row_id;
  if (*id != -1) return 0;
  size_t n = value_columns(e);
  const DB_COLUMN_DEF& k = e->defs[n];
  void* v = values[n];
  if (!v || indicators[n] != DB_IND_VALUE) return QO_ROW_NOEXIST;
  switch (k.type) {
    case DB_CT_SMALLINT: *id = *static_cast<int16_t*>(v); return 0;
    case DB_CT_INTEGER: *id = *static_cast<int32_t*>(v); return 0;
    case DB_CT_INT64: *id = *static_cast<int64_t*>(v); return 0;
    case DB_CT_FLOAT: *id = int64_t(*static_cast<float*>(v)); return 0;
    case DB_CT_DOUBLE: *id = int64_t(*static_cast<double*>(v)); return 0;
    default: return QO_INVALID_COLUMN_KIND;
  }
}

int S_execute_update_table(DB_STREAM* stream, UpdateEdit* e, const int16_t* indicators, void** values) {
  if (!values || !indicators) return QO_INVALID_POINTER;
  int key = 0;
  e->xml_deletes.clear();
  int rc = bind_values(stream, e, e->cur, indicators, values, &key);
  if (rc == 0 && e->row_update) {
    int64_t id = 0;
    if ((rc = update_row_key(e, indicators, values, &id)) != 0) return rc;
    rc = e->cur.setInt64(key, 0, id);
  }
  int32_t rows = 0;
  if (rc == 0) {
    e->cur.rearm();
    rc = e->cur.executeEx(&rows);
  }
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  // A document the row no longer refers to goes once the row lets it go.
  for (const auto& [col, doc_id] : e->xml_deletes)
    if (rc == 0) rc = db_stream_xml_delete_doc(stream, *col, doc_id);
  if (rc != 0) {
    log_print(stream->common.instance, 0, "S_execute_update_table Execute Error (%d).\n",
              int(stream->common.xerr.dbms_code));
    return rc;
  }
  stream->rec.rows_affected = rows;
  stream->rec.executed = 1;
  return rows > 0 ? 0 : QO_NO_ROWS_UPDATED;
}

// The WHERE update: prepared at the first execution, then bound and run.
int S_update_where(DB_STREAM* stream, UpdateEdit* e, const int16_t* indicators, void** values) {
  if (!e->prepared)
    if (int rc = S_prepare_update_where(stream, e)) return rc;
  return S_execute_update_table(stream, e, indicators, values);
}

// One row by its key, the same way.
int S_update_row(DB_STREAM* stream, UpdateEdit* e, const int16_t* indicators, void** values) {
  if (!e->prepared)
    if (int rc = S_prepare_update_by_id(stream, e)) return rc;
  return S_execute_update_table(stream, e, indicators, values);
}

// The automatic log file of a WHERE update: the first execution starts from what the
// file holds, every later one from an empty file. Its record is read into *log; a
// descriptor of 0 or less is none.
int update_log_attach(DB_STREAM* stream, UpdateEdit* e, int32_t descriptor, DB_LOGFILE_INFO* log) {
  *log = DB_LOGFILE_INFO{};
  if (descriptor <= 0) return 0;
  DB_INSTANCE* inst = stream->common.instance;
  if (int rc = DB_log_get_by_fdes(inst, descriptor, log)) return rc;
  return e->executed_once ? db_log_clear_by_id(inst, descriptor) : 0;
}

// Adds the ids of the rows the WHERE update is about to change to the automatic log
// file, when it is one of row ids: its own id column, or the registration's row-id
// column.
int S_log_where_rows(DB_STREAM* stream, UpdateEdit* e, int32_t descriptor, const DB_LOGFILE_INFO& log) {
  if (descriptor <= 0 || !(log.flags & DB_LOG_ROWID)) return 0;
  // The file's own id column, or its table's row-id column, of the rows the condition
  // selects.
  std::u16string column = (log.flags & DB_LOG_USER_COLUMN) && log.column_name[0] ? log.column_name
                                                                                  : log.reginfo.rowid_column;
  if (column.empty()) return QO_LOG_NO_ROWID_COLUMN;
  std::u16string condition = column + u" IS NOT NULL";
  if (!e->where.empty()) condition += u" AND (" + from_utf8(e->where) + u")";
  DB_INSTANCE* inst = stream->common.instance;
  int64_t count = 0;
  int rc = db_log_add_user_ids_sql(inst, descriptor, nullptr, nullptr, condition.c_str(), &count);
  if (rc == QO_DB_IO_ERROR || rc == QO_SQL_SYNTAX_ERROR) DB_stream_set_xerr(stream, &inst->common.xerr);
  return rc;
}

// A row update of a table with XML columns writes its row on its own, and its id goes to
// the automatic log file, when one is given.
int S_log_updated_row(DB_STREAM* stream, const UpdateEdit* e, const int16_t* indicators, void** values,
                      int32_t descriptor) {
  bool xml = false;
  for (size_t i = 0; i < e->xml_columns.size(); ++i) xml = xml || is_xml_value(e, i);
  if (descriptor <= 0 || !xml) return 0;
  int64_t id = 0;
  if (int rc = update_row_key(e, indicators, values, &id)) return rc;
  DB_INSTANCE* inst = stream->common.instance;
  int rc = DB_log_add_id_list(inst, descriptor, &id, 1);
  if (rc == QO_DB_IO_ERROR || rc == QO_SQL_SYNTAX_ERROR) DB_stream_set_xerr(stream, &inst->common.xerr);
  return rc;
}

// The row ids of the rows a WHERE update changes.
int S_build_select_rows_sql(const UpdateEdit* e, std::string* sql) {
  if (e->key.empty()) return QO_LOG_NO_ROWID_COLUMN;
  *sql = "SELECT " + e->key + " FROM " + e->target + " WHERE (" + e->where + ")";
  return 0;
}

// The update of one selected row: the values, then its row id.
int S_build_update_row_sql(const DB_STREAM* stream, const UpdateEdit* e, std::string* sql,
                           std::vector<PgParamDef>* defs) {
  if (e->key.empty()) return QO_LOG_NO_ROWID_COLUMN;
  if (int rc = set_list(stream, e, sql, defs)) return rc;
  defs->push_back(PgParamDef{PG_CT_INT64, 8});
  *sql += " WHERE " + e->key + " = $" + std::to_string(defs->size());
  return 0;
}

int S_prepare_update_by_row(DB_STREAM* stream, UpdateEdit* e) {
  std::string select, update;
  std::vector<PgParamDef> defs;
  if (int rc = S_build_select_rows_sql(e, &select)) return rc;
  if (int rc = S_build_update_row_sql(stream, e, &update, &defs)) return rc;
  DB_INSTANCE* inst = stream->common.instance;
  std::u16string w = from_utf8(select);
  e->cur.reset();
  if (int rc = e->cur.prepareWithParams(inst, stream, w.c_str(), 0, nullptr)) return rc;
  w = from_utf8(update);
  e->row_cur.reset();
  e->row_cur.enableSavepoint();
  if (int rc = e->row_cur.prepareWithParams(inst, stream, w.c_str(), int(defs.size()), defs.data())) return rc;
  e->by_row_prepared = true;
  return 0;
}

// Selects the rows first, then updates each by its row id, so that every row gets its
// shape converted and bound on its own. *count takes the rows updated.
int S_update_by_row(DB_STREAM* stream, UpdateEdit* e, const int16_t* indicators, void** values, int64_t* count) {
  *count = 0;
  if (!values || !indicators) return QO_INVALID_POINTER;
  std::vector<int64_t> ids;
  e->cur.rearm();
  int rc = e->cur.executeRowset(150);
  for (; rc == 0; rc = e->cur.fetch()) {
    int ind = 0;
    int64_t id = 0;
    e->cur.getInt64(1, &ind, &id);
    if (ind != -1) ids.push_back(id);
  }
  if (rc != QO_NO_MORE_ROWS) return rc;
  for (int64_t id : ids) {
    int key = 0;
    if ((rc = bind_values(stream, e, e->row_cur, indicators, values, &key)) != 0) return rc;
    if ((rc = e->row_cur.setInt64(key, 0, id)) != 0) return rc;
    int32_t rows = 0;
    e->row_cur.rearm();
    rc = e->row_cur.executeEx(&rows);
    if (rc == QO_NO_MORE_ROWS) rc = 0;
    if (rc != 0) return rc;
    *count += rows;
  }
  return 0;
}

}  // namespace

int db_stream_update_selection(DB_STREAM* stream, const std::string& select_list, const int64_t* row_value,
                               DeltaSql* sql) {
  const UpdateEdit* e = stream ? edit_of(stream) : nullptr;
  if (!e) return QO_NOT_SET_UP;
  *sql << "SELECT " << select_list << " FROM " << e->target;
  if (e->row_update) {
    if (e->key.empty()) return QO_NOT_SET_UP;
    if (e->row_id == -1 && !row_value) return QO_INVALID_POINTER;
    *sql << " WHERE " << e->key << " = ";
    sql->bind(e->row_id == -1 ? *row_value : e->row_id);
  } else if (!e->where.empty()) {
    *sql << " WHERE (" << e->where << ")";
  }
  return 0;
}

}  // namespace vyr::pg

using namespace vyr::pg;

extern "C" {

int DB_stream_init_update_table(DB_STREAM* stream, const DB_REGINFO* r, const VYRWCHAR* table, int16_t column_count,
                                const VYRWCHAR* const* columns, VYRWCHAR* where) {
  if (!stream || !table) {
    std::free(where);
    return QO_INVALID_POINTER;
  }
  DB_stream_clear_xerr(stream);
  try {
    UpdateEdit* e = nullptr;
    int rc = new_edit(stream, &e);
    if (rc == 0) rc = db_stream_edit_target(stream->common.instance, table, &e->target);
    if (rc == 0) rc = take_columns(e, column_count, columns);
    if (rc == 0) rc = db_stream_edit_where(where, &e->where);
    std::free(where);
    if (rc == 0) rc = db_stream_edit_layer(stream, r, table, e->target, column_count, columns);
    if (rc == 0) rc = db_stream_edit_archive_target(stream->common.instance, r, table, &e->target);
    if (rc == 0) take_key(stream, r, &e->key);
    return rc;
  } catch (...) {
    std::free(where);
    return QO_OUT_OF_MEMORY;
  }
}

int DB_stream_init_update_buffer(DB_STREAM* stream, int16_t column_count, const DB_COLUMN_DEF* defs) {
  if (!stream || !defs) return QO_INVALID_POINTER;
  UpdateEdit* e = edit_of(stream);
  if (!e) return QO_NOT_SET_UP;
  if (column_count != int16_t(e->columns.size())) return QO_INVALID_POINTER;
  try {
    e->defs.assign(defs, defs + column_count);
    e->prepared = e->by_row_prepared = false;
    e->shape = -1;
    e->placeholder.clear();
    for (size_t i = 0; i < e->defs.size(); ++i) {
      if (e->defs[i].type == DB_CT_SHAPE) {
        e->shape = int(i);  // the last one counts
        continue;
      }
      if (e->defs[i].type == DB_CT_XML && e->has_reg && e->row_update && (e->reg.object_flags & DB_REG_XML)) {
        if (e->xml.reg.registration_id != e->reg.registration_id)
          if (int rc = db_stream_xml_load(stream, e->reg, &e->xml)) return rc;
        e->xml_columns.resize(e->defs.size(), nullptr);
        if (i < e->names.size() && (e->xml_columns[i] = db_stream_is_xml_column(e->xml, e->names[i].c_str())))
          continue;
      }
      PgParamDef p;
      if (int rc = db_stream_edit_param_def(e->defs[i], &p)) return rc;
    }
    stream->rec.shape_column = int16_t(e->shape);  // read by the envelope exports
    if (e->shape >= 0) {
      if (int rc = db_stream_edit_shape_marker(stream, &e->placeholder)) return rc;
    }
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_stream_execute_update_table(DB_STREAM* stream, const int16_t* indicators, void** values,
                                   int32_t log_descriptor) {
  if (!stream) return QO_INVALID_POINTER;
  DB_stream_clear_xerr(stream);
  UpdateEdit* e = edit_of(stream);
  if (!e || e->row_update) return QO_NOT_SET_UP;
  // An update of every row is never the result of a forgotten condition.
  if (e->where.empty()) return QO_OUT_OF_MEMORY;
  try {
    DB_LOGFILE_INFO log;
    if (int rc = update_log_attach(stream, e, log_descriptor, &log)) return rc;
    e->executed_once = true;
    // The rows about to change go to the automatic log file first, while the condition
    // still selects them.
    if (int rc = S_log_where_rows(stream, e, log_descriptor, log)) return rc;
    // A shape value is written row by row; without one the update is one statement.
    if (e->shape < 0 || !indicators || indicators[e->shape] != DB_IND_VALUE)
      return S_update_where(stream, e, indicators, values);
    if (!e->by_row_prepared)
      if (int rc = S_prepare_update_by_row(stream, e)) return rc;
    int64_t rows = 0;
    if (int rc = S_update_by_row(stream, e, indicators, values, &rows)) {
      log_print(stream->common.instance, 0, "S_update_by_row ERROR %ld\n", long(rc));
      return rc;
    }
    stream->rec.rows_affected = rows;
    stream->rec.executed = 1;
    return rows > 0 ? 0 : QO_NO_ROWS_UPDATED;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_stream_init_set_row(DB_STREAM* stream, const DB_REGINFO* r, int64_t row_id, int16_t column_count,
                           VYRWCHAR** columns, int32_t*) {
  if (!stream || !r || !columns || column_count <= 0) return QO_INVALID_POINTER;
  DB_stream_clear_xerr(stream);
  try {
    UpdateEdit* e = nullptr;
    int rc = new_edit(stream, &e);
    if (rc == 0) rc = db_stream_edit_reg_target(r, &e->target);
    VYRWCHAR key[DB_REGINFO_NAME_LEN] = {};
    if (rc == 0) rc = DB_registered_table_get_row_query_column(stream->common.instance, r, key);
    if (rc == 0) rc = db_stream_edit_column(key, &e->key);
    if (rc != 0) return rc;
    if (row_id == -1) {
      // The last column is the row id, under the registration's name.
      VYRWCHAR* last = columns[column_count - 1];
      if (!last) return QO_INVALID_POINTER;
      size_t n = 0;
      while (key[n]) ++n;
      std::memcpy(last, key, (n + 1) * sizeof(VYRWCHAR));
    }
    if ((rc = take_columns(e, column_count, columns)) != 0) return rc;
    for (int16_t i = 0; i < column_count; ++i) e->names.emplace_back(columns[i]);
    e->reg = *r, e->has_reg = true;
    e->row_update = true;
    e->row_id = row_id;
    const std::u16string table = std::u16string(r->owner) + u"." + r->table_name;
    if ((rc = db_stream_edit_layer(stream, r, table.c_str(), e->target, column_count, columns)) != 0) return rc;
    return db_stream_edit_archive_target(stream->common.instance, r, nullptr, &e->target);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_stream_init_set_noreg_row(DB_STREAM* stream, const VYRWCHAR* table, int16_t column_count, VYRWCHAR** columns) {
  if (!stream || !table || !columns || column_count <= 0) return QO_INVALID_POINTER;
  DB_stream_clear_xerr(stream);
  PgStreamRecord& rec = stream->rec;
  if (!rec.noreg_dml_mode || !rec.noreg_column[0]) return QO_NOT_SET_UP;
  try {
    UpdateEdit* e = nullptr;
    int rc = new_edit(stream, &e);
    if (rc == 0) rc = db_stream_edit_target(stream->common.instance, table, &e->target);
    if (rc == 0) rc = db_stream_edit_column(rec.noreg_column, &e->key);
    if (rc != 0) return rc;
    int32_t mask = 0;
    VYRWCHAR user[DB_REGINFO_NAME_LEN] = {};
    DB_instance_get_current_user(stream->common.instance, user);
    if ((rc = DB_table_get_permissions(stream->common.instance, user, table, &mask)) != 0) return rc;
    if (!(mask & 4)) return QO_NO_PERMISSIONS;
    VYRWCHAR* last = columns[column_count - 1];
    if (!last) return QO_INVALID_POINTER;
    size_t n = 0;
    while (rec.noreg_column[n]) ++n;
    std::memcpy(last, rec.noreg_column, (n + 1) * sizeof(VYRWCHAR));
    if ((rc = take_columns(e, column_count, columns)) != 0) return rc;
    e->row_update = true;
    e->row_id = -1;
    return db_stream_edit_layer(stream, nullptr, table, e->target, column_count, columns);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_stream_execute_update_row(DB_STREAM* stream, const int16_t* indicators, void** values, int32_t,
                                 VYRWCHAR* rowid_column, int32_t log_descriptor) {
  if (!stream) return QO_INVALID_POINTER;
  DB_stream_clear_xerr(stream);
  PgStreamRecord& rec = stream->rec;
  if (rec.noreg_dml_mode && rec.noreg_column[0] && rowid_column && !rowid_column[0]) {
    size_t n = 0;
    while (rec.noreg_column[n]) ++n;
    std::memcpy(rowid_column, rec.noreg_column, (n + 1) * sizeof(VYRWCHAR));
  }
  UpdateEdit* e = edit_of(stream);
  if (!e || !e->row_update) return QO_NOT_SET_UP;
  try {
    // An import records a failed row and goes on.
    int rc = S_update_row(stream, e, indicators, values);
    if (rc == 0) rc = S_log_updated_row(stream, e, indicators, values, log_descriptor);
    return db_stream_archive_error_add(stream, e->row_id, rc);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
