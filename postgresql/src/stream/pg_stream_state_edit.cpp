// Versioned edits in a state: each is one statement over the version's view of the
// table, so the in-place changes, the new versions and the deletes rows of one edit are
// written together from one snapshot.
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "pg_cursor.h"
#include "pg_delta_sql.h"
#include "pg_instance.h"
#include "pg_stream_edit.h"
#include "pg_text.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

using namespace vyr::pg;

namespace {

struct StateEdit {
  std::vector<std::string> columns;  // quoted update columns
  std::vector<DB_COLUMN_DEF> defs;
  std::string where;
};

void release_state_edit(void* p) { delete static_cast<StateEdit*>(p); }

int start(DB_STREAM* stream, const DB_REGINFO* r, const DB_STATE_SELECT* ss, DeltaNames* n,
          std::vector<std::string>* columns) {
  if (!stream || !r || !ss) return QO_INVALID_POINTER;
  DB_stream_clear_xerr(stream);
  if (!(r->object_flags & DB_REG_MULTIVERSION)) return QO_TABLE_NOT_VERSIONED;
  if (int rc = db_delta_names(r, n)) return rc;
  return db_delta_columns(stream->common.instance, *n, columns);
}

// Runs the statement; `rows` gets the first column of its one row.
int run_counted(DB_STREAM* stream, const DeltaSql& sql, const std::vector<PgParamDef>& extra_defs,
                const std::vector<const DB_COLUMN_DEF*>& value_defs, const int16_t* indicators, void** values,
                int64_t* rows) {
  // Parameters: the lineage values (64-bit) where they stand, then the caller's values.
  std::vector<PgParamDef> defs(sql.params.size(), PgParamDef{PG_CT_INT64, 8});
  defs.insert(defs.end(), extra_defs.begin(), extra_defs.end());
  DBCursor cur;
  cur.enableSavepoint();
  std::u16string w = from_utf8(sql.text);
  int rc = cur.prepareWithParams(stream->common.instance, stream, w.c_str(), int(defs.size()), defs.data());
  for (size_t i = 0; rc == 0 && i < sql.params.size(); ++i) rc = cur.setInt64(int(i) + 1, 0, sql.params[i]);
  for (size_t i = 0; rc == 0 && i < value_defs.size(); ++i)
    rc = db_bind_client_value(cur, int(sql.params.size() + i) + 1, *value_defs[i], indicators[i], values[i]);
  if (rc == 0) rc = cur.executeRowset(1);
  if (rc == 0) {
    int ind = 0;
    cur.getInt64(1, &ind, rows);
  }
  cur.close();
  return rc;
}

int S_stream_delete_state(DB_STREAM* stream, const DB_REGINFO* r, const std::string& cond, const DB_STATE_SELECT* ss) {
  DeltaNames n;
  std::vector<std::string> cols;
  int rc = start(stream, r, ss, &n, &cols);
  if (rc != 0) return rc;
  DeltaSql sql;
  sql << "WITH sel AS (SELECT v." << n.rowid << " AS id, v.vyr_state_id AS st FROM ";
  db_delta_version_view(stream->common.instance, n, cols, ss->lineage_name, ss->state_id, &sql);
  sql << (cond.empty() ? "" : " WHERE (" + cond + ")") << "), gone AS (DELETE FROM " << n.adds
      << " a USING sel WHERE a." << n.rowid << " = sel.id AND a.vyr_state_id = sel.st AND sel.st = ";
  sql.bind(ss->state_id) << " RETURNING 1), hidden AS (INSERT INTO " << n.deletes
                         << " (vyr_state_id, vyr_deletes_row_id, deleted_at) SELECT sel.st, sel.id, ";
  sql.bind(ss->state_id) << " FROM sel WHERE sel.st <> ";
  sql.bind(ss->state_id) << " RETURNING 1) SELECT (SELECT count(*) FROM gone) + (SELECT count(*) FROM hidden)";
  int64_t rows = 0;
  rc = run_counted(stream, sql, {}, {}, nullptr, nullptr, &rows);
  if (rc != 0) return rc;
  stream->rec.rows_affected = rows;
  return rows > 0 ? 0 : QO_NO_ROWS_DELETED;
}

}  // namespace

extern "C" {

int DB_stream_update_state_init(DB_STREAM* stream, const DB_REGINFO* r, int16_t column_count,
                                const DB_COLUMN_DEF* defs, const VYRWCHAR* where) {
  if (!stream || !r || !defs || column_count <= 0) return QO_INVALID_POINTER;
  DB_stream_clear_xerr(stream);
  try {
    auto* e = new (std::nothrow) StateEdit();
    if (!e) return QO_OUT_OF_MEMORY;
    PgOwned& o = stream->rec.edit_state;
    if (o.data) {
      if (o.release) o.release(o.data);
      else std::free(o.data);
    }
    o.data = e;
    o.release = release_state_edit;
    e->defs.assign(defs, defs + column_count);
    for (const DB_COLUMN_DEF& d : e->defs) {
      std::string c;
      PgParamDef p;
      if (int rc = db_stream_edit_column(d.name, &c)) return rc;
      if (int rc = db_stream_edit_param_def(d, &p)) return rc;
      e->columns.push_back(c);
    }
    return db_stream_edit_where(where, &e->where);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_stream_execute_update_state(DB_STREAM* stream, const DB_REGINFO* r, const DB_STATE_SELECT* ss,
                                   const int16_t* indicators, void** values, int32_t) {
  if (!stream || !indicators || !values) return QO_INVALID_POINTER;
  PgOwned& o = stream->rec.edit_state;
  if (o.release != release_state_edit || !o.data) return QO_NOT_SET_UP;
  const StateEdit& e = *static_cast<StateEdit*>(o.data);
  try {
    DeltaNames n;
    std::vector<std::string> cols;
    int rc = start(stream, r, ss, &n, &cols);
    if (rc != 0) return rc;
    for (const std::string& c : e.columns)
      if (c == n.rowid) return QO_MVV_ROWID_UPDATE;  // versions of one row share its id
    DeltaSql sql;
    sql << "WITH sel AS (SELECT v.* FROM ";
    db_delta_version_view(stream->common.instance, n, cols, ss->lineage_name, ss->state_id, &sql);
    sql << (e.where.empty() ? "" : " WHERE (" + e.where + ")") << "), ";
    // The caller's values are bound after every 64-bit value: their markers are placed
    // as tokens and numbered once the count of those is known.
    auto value_marker = [](size_t i) { return std::string("\x01") + std::to_string(i) + "\x01"; };
    std::string set, copy, list;
    for (const std::string& c : cols) {
      size_t k = 0;
      while (k < e.columns.size() && e.columns[k] != c) ++k;
      list += (list.empty() ? "" : ", ") + c;
      copy += (copy.empty() ? "" : ", ") + (k < e.columns.size() ? value_marker(k) : "sel." + c);
    }
    for (size_t k = 0; k < e.columns.size(); ++k) set += (k ? ", " : "") + e.columns[k] + " = " + value_marker(k);
    sql << "changed AS (UPDATE " << n.adds << " a SET " << set << " FROM sel WHERE a." << n.rowid << " = sel."
        << n.rowid << " AND a.vyr_state_id = sel.vyr_state_id AND sel.vyr_state_id = ";
    sql.bind(ss->state_id) << " RETURNING 1), added AS (INSERT INTO " << n.adds << " (" << list
                           << ", vyr_state_id) SELECT " << copy << ", ";
    sql.bind(ss->state_id) << " FROM sel WHERE sel.vyr_state_id <> ";
    sql.bind(ss->state_id) << " RETURNING 1), hidden AS (INSERT INTO " << n.deletes
                           << " (vyr_state_id, vyr_deletes_row_id, deleted_at) SELECT sel.vyr_state_id, sel."
                           << n.rowid << ", ";
    sql.bind(ss->state_id) << " FROM sel WHERE sel.vyr_state_id <> ";
    sql.bind(ss->state_id) << " RETURNING 1) SELECT (SELECT count(*) FROM changed) + (SELECT count(*) FROM added)";
    std::vector<PgParamDef> value_param_defs;
    std::vector<const DB_COLUMN_DEF*> value_defs;
    for (const DB_COLUMN_DEF& d : e.defs) {
      PgParamDef p;
      db_stream_edit_param_def(d, &p);
      value_param_defs.push_back(p);
      value_defs.push_back(&d);
    }
    // Markers are numbered by where they stand, so each is bound in text order: a
    // 64-bit value of the lineage or states, or one of the caller's values.
    std::string text;
    std::vector<PgParamDef> slot_defs;
    std::vector<int64_t> slot_int;
    std::vector<int> slot_value;  // -1 for a 64-bit value
    const std::string& t = sql.text;
    for (size_t i = 0; i < t.size(); ++i) {
      if (t[i] != '$' && t[i] != '\x01') {
        text += t[i];
        continue;
      }
      if (t[i] == '$') {
        size_t j = i + 1, k = 0;
        while (j < t.size() && t[j] >= '0' && t[j] <= '9') k = k * 10 + size_t(t[j++] - '0');
        if (k == 0 || k > sql.params.size()) return QO_SQL_SYNTAX_ERROR;
        slot_defs.push_back(PgParamDef{PG_CT_INT64, 8});
        slot_int.push_back(sql.params[k - 1]);
        slot_value.push_back(-1);
        i = j - 1;
      } else {
        size_t j = t.find('\x01', i + 1);
        int k = std::stoi(t.substr(i + 1, j - i - 1));
        slot_defs.push_back(value_param_defs[size_t(k)]);
        slot_int.push_back(0);
        slot_value.push_back(k);
        i = j;
      }
      text += "$" + std::to_string(slot_defs.size());
    }
    DBCursor cur;
    cur.enableSavepoint();
    std::u16string w = from_utf8(text);
    rc = cur.prepareWithParams(stream->common.instance, stream, w.c_str(), int(slot_defs.size()), slot_defs.data());
    for (size_t i = 0; rc == 0 && i < slot_defs.size(); ++i) {
      int k = slot_value[i];
      rc = k < 0 ? cur.setInt64(int(i) + 1, 0, slot_int[i])
                 : db_bind_client_value(cur, int(i) + 1, *value_defs[size_t(k)], indicators[k], values[k]);
    }
    int64_t rows = 0;
    if (rc == 0) rc = cur.executeRowset(1);
    if (rc == 0) {
      int ind = 0;
      cur.getInt64(1, &ind, &rows);
    }
    cur.close();
    if (rc != 0) return rc;
    stream->rec.rows_affected = rows;
    return rows > 0 ? 0 : QO_NO_ROWS_UPDATED;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_stream_delete_state_where(DB_STREAM* stream, const DB_REGINFO* r, const VYRWCHAR* where,
                                 const DB_STATE_SELECT* ss) {
  try {
    std::string cond;
    if (int rc = db_stream_edit_where(where, &cond)) return rc;
    return S_stream_delete_state(stream, r, cond, ss);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_stream_delete_state_by_ids(DB_STREAM* stream, const DB_REGINFO* r, const int64_t* ids, int32_t count,
                                  const DB_STATE_SELECT* ss) {
  if (count > 0 && !ids) return QO_INVALID_POINTER;
  if (count <= 0) return QO_NO_ROWS_DELETED;
  try {
    DeltaNames n;
    if (!r) return QO_INVALID_POINTER;
    if (int rc = db_delta_names(r, &n)) return rc;
    bool deleted = false;
    for (int32_t at = 0; at < count; at += 150) {
      std::string cond = n.rowid + " IN (";
      for (int32_t i = at; i < count && i < at + 150; ++i) cond += std::to_string(ids[i]) + ",";
      cond.back() = ')';
      int rc = S_stream_delete_state(stream, r, cond, ss);
      if (rc == 0) deleted = true;
      else if (rc != QO_NO_ROWS_DELETED) return rc;
    }
    return deleted ? 0 : QO_NO_ROWS_DELETED;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_stream_execute_delete_state(DB_STREAM* stream, const DB_REGINFO* r, const DB_STATE_SELECT* ss) {
  if (!stream) return QO_INVALID_POINTER;
  try {
    std::string cond;
    if (int rc = db_stream_edit_where(stream->rec.sql_text, &cond)) return rc;
    int rc = S_stream_delete_state(stream, r, cond, ss);
    if (rc != 0) log_print(stream->common.instance, 1, "Error in DB_stream_execute_delete_state()\n");
    return rc;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
