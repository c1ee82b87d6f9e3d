// Deletes through a stream: one row by row id, the rows of a WHERE text, a list of row
// ids in slices, and a prepared delete run with the stream's parameters. A set delete
// on a multiversioned table clears the delta tables too in schema-edit mode; otherwise
// it runs only while no state has changed the table, since base rows are shared by
// every version.
#include <algorithm>
#include <cctype>
#include <limits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "statement/pg_connection.h"
#include "statement/pg_cursor.h"
#include "connection/pg_instance.h"
#include "connection/pg_db_stream.h"
#include "registry/pg_registration.h"
#include "stream/pg_stream_edit.h"
#include "stream/pg_stream_xml.h"
#include "stream/pg_stream_query.h"
#include "connection/pg_text.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/errors.h"

using namespace vyr::pg;

namespace {

int run_delete(DB_STREAM* stream, const std::string& sql, int64_t* key, int32_t* rows) {
  DBCursor cur;
  cur.enableSavepoint();
  std::u16string w = from_utf8(sql);
  PgParamDef def{PG_CT_INT64, 8};
  int rc = cur.prepareWithParams(stream->common.instance, stream, w.c_str(), key ? 1 : 0, key ? &def : nullptr);
  if (rc == 0 && key) rc = cur.setInt64(1, 0, *key);
  if (rc == 0) rc = cur.executeCount(rows);
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  cur.close();
  return rc;
}


// Base, adds and deletes tables lose the rows of the condition together.
int S_delete_where_all_tables(DB_STREAM* stream, const DB_REGINFO& r, const std::string& base, const std::string& cond) {
  VYRWCHAR key[DB_REGINFO_NAME_LEN] = {};
  int rc = DB_registered_table_get_row_query_column(stream->common.instance, &r, key);
  std::string rowid;
  if (rc == 0) rc = db_stream_edit_column(key, &rowid);
  if (rc != 0) return rc;
  std::string owner;
  owner = vyr::core::narrow(r.owner);
  for (char& c : owner) c = char(std::tolower(static_cast<unsigned char>(c)));
  const std::string id = std::to_string(r.registration_id);
  const std::string adds = db_quote_identifier(owner) + "." + db_quote_identifier("a" + id);
  const std::string deletes = db_quote_identifier(owner) + "." + db_quote_identifier("d" + id);
  int32_t n_deletes = 0, n_adds = 0, n_base = 0;
  rc = run_delete(stream,
           "DELETE FROM " + deletes + " WHERE vyr_deletes_row_id IN ( SELECT " + rowid + " FROM " + base + " WHERE " +
               cond + " UNION SELECT " + rowid + " FROM " + adds + " WHERE " + cond + ")",
           nullptr, &n_deletes);
  if (rc == 0) rc = run_delete(stream, "DELETE FROM " + adds + " WHERE " + cond, nullptr, &n_adds);
  if (rc == 0) rc = run_delete(stream, "DELETE FROM " + base + " WHERE " + cond, nullptr, &n_base);
  if (rc != 0) return rc;
  return n_base + n_adds + n_deletes > 0 ? 0 : QO_NO_ROWS_DELETED;
}

// Documents no row refers to any more go with the rows that held them.
int S_delete_orphan_xml(DB_STREAM* stream, const DB_REGINFO& r, int rc) {
  if (rc != 0 || r.registration_id == 0 || !(r.object_flags & DB_REG_XML)) return rc;
  return db_xml_delete_orphan_docs(stream->common.instance, r, (r.object_flags & DB_REG_MULTIVERSION) != 0);
}

// One delete of the rows of a checked condition; -1002 when none went.
int S_delete_where(DB_STREAM* stream, const std::string& target, const std::string& cond) {
  int32_t rows = 0;
  if (int rc = run_delete(stream, "DELETE FROM " + target + " WHERE " + cond, nullptr, &rows)) return rc;
  stream->rec.rows_affected = rows;
  return rows > 0 ? 0 : QO_NO_ROWS_DELETED;
}

}  // namespace

extern "C" {

int DB_stream_delete_row(DB_STREAM* stream, const DB_REGINFO* r, int64_t row_id) {
  if (!stream || !r) return QO_INVALID_POINTER;
  DB_stream_clear_xerr(stream);
  try {
    std::string target, key;
    VYRWCHAR column[DB_REGINFO_NAME_LEN] = {};
    int rc = db_stream_edit_reg_target(r, &target);
    if (rc == 0) rc = db_stream_edit_archive_target(stream->common.instance, r, nullptr, &target);
    if (rc == 0) rc = DB_registered_table_get_row_query_column(stream->common.instance, r, column);
    if (rc == 0) rc = db_stream_edit_column(column, &key);
    if (rc != 0) return rc;
    int32_t rows = 0;
    rc = run_delete(stream, "DELETE FROM " + target + " WHERE " + key + " = $1", &row_id, &rows);
    if (rc != 0) return rc;
    return rows > 0 ? S_delete_orphan_xml(stream, *r, 0) : QO_ROW_NOEXIST;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_stream_delete_where(DB_STREAM* stream, const VYRWCHAR* table, const VYRWCHAR* where) {
  if (!stream || !table) return QO_INVALID_POINTER;
  DB_INSTANCE* inst = stream->common.instance;
  try {
    std::string target, cond;
    int rc = db_stream_edit_target(inst, table, &target);
    if (rc == 0) rc = db_stream_edit_where(where, &cond);
    if (rc != 0) return rc;
    if (cond.empty()) cond = "1 = 1";
    DB_REGINFO r = {};
    bool registered = db_registry_get_by_name(inst, table, &r) == 0;
    // History rows are closed, not deleted: the delete goes through the edit view.
    if (registered && db_reg_archives_in_place(r)) {
      if ((rc = db_stream_edit_archive_target(inst, &r, nullptr, &target)) != 0) return rc;
      return S_delete_where(stream, target, cond);
    }
    if (registered && (r.object_flags & DB_REG_MULTIVERSION)) {
      if (stream->rec.schema_edit_mode)
        return S_delete_orphan_xml(stream, r, S_delete_where_all_tables(stream, r, target, cond));
      int32_t delta = 0;
      if ((rc = DB_registered_table_has_delta_rows(inst, &r, &delta)) != 0) return rc;
      if (delta) return QO_DELTA_ROWS_EXIST;
    }
    rc = S_delete_where(stream, target, cond);
    return registered ? S_delete_orphan_xml(stream, r, rc) : rc;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_stream_delete_by_ids(DB_STREAM* stream, const DB_REGINFO* r, const int64_t* ids, int32_t count) {
  if (!stream || (count > 0 && !ids)) return QO_INVALID_POINTER;
  DB_stream_clear_xerr(stream);
  if (count <= 0) return 0;
  try {
    PgStreamRecord& rec = stream->rec;
    std::u16string table, key;
    if (rec.noreg_dml_mode && rec.noreg_column[0]) {
      table = std::u16string(rec.owner[0] ? rec.owner : u"") + (rec.owner[0] ? u"." : u"") + rec.table;
      key = rec.noreg_column;
    } else {
      if (!r) return QO_INVALID_POINTER;
      VYRWCHAR column[DB_REGINFO_NAME_LEN] = {};
      if (int rc = DB_registered_table_get_row_query_column(stream->common.instance, r, column)) return rc;
      table = std::u16string(r->owner) + u"." + r->table_name;
      key = column;
    }
    std::string checked;
    if (int rc = db_stream_edit_column(key.c_str(), &checked)) return rc;
    bool deleted = false;
    int rc = 0;
    for (int32_t at = 0; at < count; at += 150) {
      std::u16string cond = key + u" IN (";
      for (int32_t i = at; i < count && i < at + 150; ++i) cond += from_utf8(std::to_string(ids[i])) + u",";
      cond.back() = u')';
      rc = DB_stream_delete_where(stream, table.c_str(), cond.c_str());
      if (rc == 0) deleted = true;
      else if (rc != QO_NO_ROWS_DELETED) return rc;
    }
    return deleted ? 0 : rc;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_stream_init_delete_table(DB_STREAM* stream, const VYRWCHAR* table, const VYRWCHAR* where) {
  if (!stream || !table) return QO_INVALID_POINTER;
  PgStreamRecord& rec = stream->rec;
  size_t n = 0;
  while (table[n]) ++n;
  if (n >= PG_STREAM_TABLE_LEN) return QO_INVALID_NAME;
  std::memcpy(rec.table_names[0], table, (n + 1) * sizeof(VYRWCHAR));
  std::free(rec.sql_text);
  rec.sql_text = nullptr;
  rec.executed = 0;
  if (where) {
    size_t m = 0;
    while (where[m]) ++m;
    rec.sql_text = static_cast<VYRWCHAR*>(std::malloc((m + 1) * sizeof(VYRWCHAR)));
    if (!rec.sql_text) return QO_OUT_OF_MEMORY;
    std::memcpy(rec.sql_text, where, (m + 1) * sizeof(VYRWCHAR));
  }
  return 0;
}

int DB_stream_execute_delete_table(DB_STREAM* stream, const DB_REGINFO* r) {
  if (!stream) return QO_INVALID_POINTER;
  DB_stream_clear_xerr(stream);
  PgStreamRecord& rec = stream->rec;
  if (!rec.table_names[0][0]) return QO_NOT_SET_UP;
  if (rec.param_count <= 0) return DB_stream_delete_where(stream, rec.table_names[0], rec.sql_text);
  // With the stream's parameters: prepared once, executed per call.
  try {
    int rc = 0;
    if (!rec.executed) {
      std::string target, cond;
      if ((rc = db_stream_edit_target(stream->common.instance, rec.table_names[0], &target)) != 0) return rc;
      if ((rc = db_stream_edit_archive_target(stream->common.instance, r, rec.table_names[0], &target)) != 0) return rc;
      if ((rc = db_stream_edit_where(rec.sql_text, &cond)) != 0) return rc;
      if (cond.empty()) cond = "1 = 1";
      if (!rec.stmt) {
        rec.stmt = new (std::nothrow) DBCursor();
        if (!rec.stmt) return QO_OUT_OF_MEMORY;
      }
      std::u16string text = from_utf8("DELETE FROM " + target + " WHERE " + cond);
      if ((rc = db_stream_prepare_caller_params(stream, text.c_str())) != 0) return rc;
      rec.executed = 1;
    }
    if ((rc = db_stream_bind_query_parameters(stream)) != 0) return rc;
    int32_t rows = 0;
    rec.stmt->rearm();
    rc = rec.stmt->executeEx(&rows);
    if (rc == QO_NO_MORE_ROWS) rc = 0;
    if (rc != 0) return rc;
    rec.rows_affected = rows;
    return rows > 0 ? 0 : QO_NO_ROWS_DELETED;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_envelope_get_id_list(DB_STREAM* stream, const DB_REGINFO* r, const QO_LAYER* layer, const int64_t* ids,
                            int32_t count, int64_t envelope[4]) {
  if (!stream || !r || !layer || !envelope || (count > 0 && !ids)) return QO_INVALID_POINTER;
  DB_stream_clear_xerr(stream);
  DB_INSTANCE* inst = stream->common.instance;
  envelope[0] = envelope[1] = std::numeric_limits<int64_t>::max();
  envelope[2] = envelope[3] = 0;
  try {
    VYRWCHAR column[DB_REGINFO_NAME_LEN] = {};
    std::string key;
    int rc = DB_registered_table_get_row_query_column(inst, r, column);
    if (rc == 0) rc = db_stream_edit_column(column, &key);
    if (rc != 0) return rc;
    if (!layer->coordref) return QO_INVALID_POINTER;
    std::u16string table;
    if (layer->database_name[0]) table += std::u16string(layer->database_name) + u".";
    if (layer->owner[0]) table += std::u16string(layer->owner) + u".";
    table += layer->table_name;
    const VYRWCHAR* names[1] = {table.c_str()};
    for (int32_t at = 0; at < count; at += 150) {
      // The ids go in as numbers, which the text cannot carry anything else in.
      std::string cond = key + " IN (";
      for (int32_t i = at; i < count && i < at + 150; ++i) cond += std::to_string(ids[i]) + ",";
      cond.back() = ')';
      const std::u16string where = from_utf8(cond);
      DB_QUERYINFO q{};
      q.table_count = 1, q.tables = names, q.where = where.c_str();
      DB_STATE_SELECT none{};
      double env[4] = {DB_ENVELOPE_EMPTY_MIN, DB_ENVELOPE_EMPTY_MIN, DB_ENVELOPE_EMPTY_MAX, DB_ENVELOPE_EMPTY_MAX};
      if ((rc = DB_layer_calculate_envelope(inst, layer, &q, &none, 0, env, nullptr, nullptr)) != 0) {
        db_stream_copy_instance_xerr(inst, stream);
        return rc;
      }
      if (env[0] > env[2] || env[1] > env[3]) continue;  // no shape in this slice
      int64_t sys[4];
      if (int32_t krc = KxsEnvelopeToSystem(layer->coordref, env, sys)) return MUB_map_shape_error_to_vyr(krc);
      envelope[0] = std::min(envelope[0], sys[0]), envelope[1] = std::min(envelope[1], sys[1]);
      envelope[2] = std::max(envelope[2], sys[2]), envelope[3] = std::max(envelope[3], sys[3]);
    }
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
