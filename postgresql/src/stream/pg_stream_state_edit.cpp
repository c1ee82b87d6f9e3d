// Versioned edits in a state: each is one statement over the version's view of the
// table, so the in-place changes, the new versions and the deletes rows of one edit are
// written together from one snapshot.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "statement/pg_cursor.h"
#include "versioning/pg_delta_sql.h"
#include "versioning/pg_side_values.h"
#include "connection/pg_instance.h"
#include "connection/pg_db_stream.h"
#include "raster_store/pg_raster_stream.h"
#include "stream/pg_stream_edit.h"
#include "stream/pg_stream_xml.h"
#include "connection/pg_text.h"
#include "vyr/backend_api.h"
#include "vyr/common/cursor_ids.h"
#include "vyr/errors.h"

using namespace vyr::pg;

namespace {

// The alias under which the statements expose the version's view of the table.
const char* const kView = "v";

struct StateEdit {
  std::vector<std::string> columns;  // quoted update columns; in row mode the last is the row id
  std::vector<DB_COLUMN_DEF> defs;
  int shape = -1;           // the shape column among the values, -1 without one
  std::string shape_marker; // the shape's marker text, "%d" for its number
  std::string where;    // checked caller condition, or empty
  bool row_mode = false;  // the last value of each execution is the row id
  bool ordered = false;   // one row per execution, in ascending row-id order
  bool fixed_row = false;  // the one row of `row_id`
  int64_t row_id = 0;
  std::vector<int64_t> ids;  // ordered: the ids asked for, ascending, once each
  bool selected = false;     // ordered: the version's rows of `ids` are read
  std::vector<int64_t> rows;
  size_t next = 0;
  PgStreamXml xml;                              // the table's XML columns
  std::vector<PgStreamXmlColumn*> xml_columns;  // per value column, null for others
};

// What one row's XML column binds in a versioned update: the document id it holds after
// the edit, and a document to delete once the row no longer refers to it.
struct StateXmlValue {
  int32_t id = 0;
  int32_t drop_id = 0;
};

// Whether a row version other than this state's own version of the row refers to the
// document: the base table's rows and every other adds row.
int db_is_xml_multiply_used(DB_STREAM* stream, const DeltaNames& n, const std::string& column, int32_t doc_id,
                            int64_t row_id, int64_t state_id, bool* shared) {
  DeltaSql sql;
  sql << "SELECT (SELECT count(*) FROM " << n.base << " WHERE " << column << " = ";
  sql.bind(doc_id) << ") + (SELECT count(*) FROM " << n.adds << " WHERE " << column << " = ";
  sql.bind(doc_id) << " AND NOT (" << n.rowid << " = ";
  sql.bind(row_id) << " AND vyr_state_id = ";
  sql.bind(state_id) << "))";
  DBCursor cur;
  std::vector<PgParamDef> defs(sql.params.size(), PgParamDef{PG_CT_INT64, 8});
  std::u16string w = from_utf8(sql.text);
  int rc = cur.prepareWithParams(stream->common.instance, stream, w.c_str(), int(defs.size()), defs.data());
  for (size_t i = 0; rc == 0 && i < sql.params.size(); ++i) rc = cur.setInt64(int(i) + 1, 0, sql.params[i]);
  if (rc == 0) rc = cur.executeRowset(1);
  int64_t count = 0;
  int ind = 0;
  if (rc == 0) rc = cur.getInt64(1, &ind, &count);
  cur.close();
  *shared = count > 0;
  return rc;
}

void release_state_edit(void* p) { delete static_cast<StateEdit*>(p); }

StateEdit* state_edit_of(DB_STREAM* stream) {
  PgOwned& o = stream->rec.edit_state;
  return o.release == release_state_edit ? static_cast<StateEdit*>(o.data) : nullptr;
}

int new_state_edit(DB_STREAM* stream, StateEdit** out) {
  auto* e = new (std::nothrow) StateEdit();
  if (!e) return QO_OUT_OF_MEMORY;
  PgOwned& o = stream->rec.edit_state;
  if (o.data) {
    if (o.release) o.release(o.data);
    else std::free(o.data);
  }
  o.data = e;
  o.release = release_state_edit;
  *out = e;
  return 0;
}

bool state_edit_ident_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; }

bool starts_with_nocase(const std::string& t, size_t at, const std::string& head) {
  if (t.size() - at < head.size()) return false;
  for (size_t i = 0; i < head.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(t[at + i])) != std::tolower(static_cast<unsigned char>(head[i])))
      return false;
  return true;
}

// Column qualifiers that name the base table (database.owner.table, owner.table or
// table, followed by a period) become `replacement`, so that a condition written
// against the table reads the version's view of it. Quoted text stays as it is.
std::string S_replace_table_qualifiers(const std::string& where, const DB_REGINFO& r, const std::string& replacement) {
  std::string owner, table, database;
  owner = vyr::core::narrow(r.owner);
  table = vyr::core::narrow(r.table_name);
  database = vyr::core::narrow(r.database_name);
  std::vector<std::string> names;  // longest first
  if (!database.empty()) names.push_back(database + "." + owner + "." + table + ".");
  names.push_back(owner + "." + table + ".");
  names.push_back(table + ".");
  std::string out;
  for (size_t i = 0; i < where.size();) {
    char c = where[i];
    if (c == '\'' || c == '"') {
      size_t end = where.find(c, i + 1);
      while (end != std::string::npos && end + 1 < where.size() && where[end + 1] == c) end = where.find(c, end + 2);
      end = end == std::string::npos ? where.size() : end + 1;
      out.append(where, i, end - i);
      i = end;
      continue;
    }
    bool boundary = i == 0 || (!state_edit_ident_char(where[i - 1]) && where[i - 1] != '.');
    bool replaced = false;
    for (const std::string& n : names) {
      if (boundary && starts_with_nocase(where, i, n) && i + n.size() < where.size() &&
          (state_edit_ident_char(where[i + n.size()]) || where[i + n.size()] == '"')) {
        out += replacement + ".";
        i += n.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out += where[i++];
  }
  return out;
}

// The statements take their values as parameters of their own; a marker of the caller's
// condition would take one of those values, so it is refused.
int check_no_markers(const std::string& cond) {
  char quote = 0;
  for (size_t i = 0; i < cond.size(); ++i) {
    char c = cond[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if ((c == '$' || c == '?') && (i == 0 || !state_edit_ident_char(cond[i - 1]))) {
      return QO_SQL_SYNTAX_ERROR;
    }
  }
  return 0;
}

int start(DB_STREAM* stream, const DB_REGINFO* r, const DB_STATE_SELECT* ss, DeltaNames* n,
          std::vector<std::string>* columns) {
  if (!stream || !r || !ss) return QO_INVALID_POINTER;
  DB_stream_clear_xerr(stream);
  if (!(r->object_flags & DB_REG_MULTIVERSION)) return QO_TABLE_NOT_VERSIONED;
  if (int rc = db_delta_names(r, n)) return rc;
  return db_delta_columns(stream->common.instance, *n, columns);
}

// The caller's condition, checked and turned towards the view.
int view_condition(const DB_REGINFO& r, const std::string& cond, std::string* out) {
  out->clear();
  if (cond.empty()) return 0;
  if (int rc = check_no_markers(cond)) return rc;
  *out = S_replace_table_qualifiers(cond, r, kView);
  return 0;
}

// Binds one of the caller's values; `new_version`: the value of a row's new version in
// the state (the ST_Raster value carries that mark).
int bind_state_value(DB_STREAM* stream, DBCursor& cur, int pos, const DB_COLUMN_DEF& def, int16_t indicator,
                     void* value, bool new_version) {
  PgStreamRaster* raster = stream->rec.raster;
  if (!raster || def.type != DB_CT_RASTER) return db_bind_stream_value(stream, cur, pos, def, indicator, value);
  raster->versioned_update = new_version;
  const int rc = db_bind_stream_value(stream, cur, pos, def, indicator, value);
  raster->versioned_update = false;
  return rc;
}

// Prepares and runs the statement and reads the count its one row gives. The first
// `value_defs.size()` markers take the caller's values, the others the statement's own
// 64-bit values (sql.params past those). The value at `new_version` (if any) is written
// into the row's new version in the state: an ST_Raster value says so.
int run_counted(DB_STREAM* stream, const DeltaSql& sql, const std::vector<const DB_COLUMN_DEF*>& value_defs,
                const int16_t* indicators, void* const* values, int64_t* rows, size_t new_version = SIZE_MAX) {
  std::vector<PgParamDef> defs;
  for (const DB_COLUMN_DEF* d : value_defs) {
    if (d->type == DB_CT_SHAPE) {
      defs.push_back(PgParamDef{PG_CT_BLOB, 0});  // the layer's encoding of the shape
      continue;
    }
    PgParamDef p;
    if (int rc = db_stream_value_param_def(stream, *d, &p)) return rc;
    defs.push_back(p);
  }
  defs.resize(sql.params.size(), PgParamDef{PG_CT_INT64, 8});
  DBCursor cur;
  cur.enableSavepoint();
  std::u16string w = from_utf8(sql.text);
  int rc = cur.prepareWithParams(stream->common.instance, stream, w.c_str(), int(defs.size()), defs.data());
  for (size_t i = 0; rc == 0 && i < sql.params.size(); ++i) {
    int pos = int(i) + 1;
    if (i < value_defs.size() && value_defs[i]->type == DB_CT_SHAPE)
      rc = db_bind_shape_value(stream, cur, &pos, indicators[i], values[i]);
    else if (i < value_defs.size())
      rc = bind_state_value(stream, cur, pos, *value_defs[i], indicators[i], values[i], i == new_version);
    else
      rc = cur.setInt64(pos, 0, sql.params[i]);
  }
  if (rc == 0) rc = cur.executeRowset(1);
  if (rc == 0) {
    int ind = 0;
    cur.getInt64(1, &ind, rows);
  }
  cur.close();
  return rc;
}

// The rows the edit reads: the version's rows, with the caller's condition or one row id.
void select_rows(DB_STREAM* stream, const DeltaNames& n, const std::vector<std::string>& cols, const DB_STATE_SELECT* ss,
                 const std::string& select_list, const std::string& cond, const int64_t* row_id, DeltaSql* sql) {
  *sql << "SELECT " << select_list << " FROM ";
  db_delta_version_view(stream->common.instance, n, cols, ss->lineage_name, ss->state_id, sql);
  if (row_id) {
    *sql << " WHERE " << kView << "." << n.rowid << " = ";
    sql->bind(*row_id);
  } else if (!cond.empty()) {
    *sql << " WHERE (" << cond << ")";
  }
}

// Rows the state wrote itself change in place in the adds table.
void S_update_adds_row(const DeltaNames& n, const std::string& set, const DB_STATE_SELECT* ss, DeltaSql* sql) {
  *sql << "changed AS (UPDATE " << n.adds << " a SET " << set << " FROM sel WHERE a." << n.rowid << " = sel."
       << n.rowid << " AND a.vyr_state_id = sel.vyr_state_id AND sel.vyr_state_id = ";
  sql->bind(ss->state_id) << " RETURNING 1), edited AS (DELETE FROM " << n.deletes << " p USING sel WHERE p.vyr_state_id = ";
  // A copy kept there by another version's save is the state's own edit from now on.
  sql->bind(kPinnedRowMark) << " AND p.vyr_deletes_row_id = sel." << n.rowid << " AND p.deleted_at = sel.vyr_state_id AND sel.vyr_state_id = ";
  sql->bind(ss->state_id) << ")";
}

// Rows the state wrote itself leave the adds table.
void S_delete_adds_rows(const DeltaNames& n, const DB_STATE_SELECT* ss, DeltaSql* sql) {
  *sql << "gone AS (DELETE FROM " << n.adds << " a USING sel WHERE a." << n.rowid
       << " = sel.id AND a.vyr_state_id = sel.st AND sel.st = ";
  sql->bind(ss->state_id) << " RETURNING 1), unmarked AS (DELETE FROM " << n.deletes << " p USING sel WHERE p.vyr_state_id = ";
  sql->bind(kPinnedRowMark) << " AND p.vyr_deletes_row_id = sel.id AND p.deleted_at = sel.st AND sel.st = ";
  sql->bind(ss->state_id) << ")";
}

int S_stream_delete_state(DB_STREAM* stream, const DB_REGINFO* r, const std::string& where, const DB_STATE_SELECT* ss) {
  DeltaNames n;
  std::vector<std::string> cols;
  int rc = start(stream, r, ss, &n, &cols);
  std::string cond;
  if (rc == 0) rc = view_condition(*r, where, &cond);
  if (rc != 0) return rc;
  // The state's own rows leave the adds table: their documents go once no row names them
  // (a row of an older state keeps its document with it). Rasters stay: they are taken as
  // still referenced here.
  SideValueIds leaving;
  if (r->object_flags & DB_REG_XML) {
    DeltaSql own;
    own << "vyr_state_id = ";
    own.bind(ss->state_id) << " AND " << n.rowid << " IN (SELECT sel.id FROM (";
    select_rows(stream, n, cols, ss, std::string(kView) + "." + n.rowid + " AS id, " + kView + ".vyr_state_id AS st",
                cond, nullptr, &own);
    own << ") sel WHERE sel.st = ";
    own.bind(ss->state_id) << ")";
    if ((rc = db_side_values_collect(stream->common.instance, *r, n, own, &leaving)) != 0) return rc;
    leaving.rastercolumn_id = 0;
    leaving.rasters.clear();
  }
  DeltaSql sql;
  sql << "WITH sel AS (";
  select_rows(stream, n, cols, ss, std::string(kView) + "." + n.rowid + " AS id, " + kView + ".vyr_state_id AS st", cond,
              nullptr, &sql);
  sql << "), ";
  S_delete_adds_rows(n, ss, &sql);
  sql << ", hidden AS (INSERT INTO " << n.deletes << " (vyr_state_id, vyr_deletes_row_id, deleted_at) SELECT sel.st, sel.id, ";
  sql.bind(ss->state_id) << " FROM sel WHERE sel.st <> ";
  sql.bind(ss->state_id) << " RETURNING 1) SELECT (SELECT count(*) FROM gone) + (SELECT count(*) FROM hidden)";
  int64_t rows = 0;
  rc = run_counted(stream, sql, {}, nullptr, nullptr, &rows);
  if (rc != 0) return rc;
  if (!leaving.empty() && (rc = db_side_values_delete_orphans(stream->common.instance, n, leaving)) != 0) return rc;
  stream->rec.rows_affected = rows;
  return rows > 0 ? 0 : QO_NO_ROWS_DELETED;
}

int row_id_value(const DB_COLUMN_DEF& def, int16_t indicator, const void* v, int64_t* out) {
  if (!v || indicator != DB_IND_VALUE) return QO_ROW_NOEXIST;
  switch (def.type) {
    case DB_CT_SMALLINT: *out = *static_cast<const int16_t*>(v); return 0;
    case DB_CT_INTEGER: *out = *static_cast<const int32_t*>(v); return 0;
    case DB_CT_INT64: *out = *static_cast<const int64_t*>(v); return 0;
    case DB_CT_FLOAT: *out = int64_t(*static_cast<const float*>(v)); return 0;
    case DB_CT_DOUBLE: *out = int64_t(*static_cast<const double*>(v)); return 0;
    default: return QO_INVALID_COLUMN_KIND;
  }
}

// Columns, definitions and condition common to every update form.
int take_update(DB_STREAM* stream, const DB_REGINFO* r, int16_t column_count, const DB_COLUMN_DEF* defs,
                const VYRWCHAR* where, StateEdit** out) {
  if (!stream || !r || !defs || column_count <= 0) return QO_INVALID_POINTER;
  DB_stream_clear_xerr(stream);
  StateEdit* e = nullptr;
  if (int rc = new_state_edit(stream, &e)) return rc;
  e->defs.assign(defs, defs + column_count);
  std::vector<const VYRWCHAR*> names;
  for (size_t i = 0; i < e->defs.size(); ++i) {
    const DB_COLUMN_DEF& d = e->defs[i];
    std::string c;
    PgParamDef p;
    if (int rc = db_stream_edit_column(d.name, &c)) return rc;
    if (d.type == DB_CT_SHAPE) {
      e->shape = int(i);
    } else if (d.type == DB_CT_XML && (r->object_flags & DB_REG_XML)) {
      if (e->xml.reg.registration_id != r->registration_id)
        if (int rc = db_stream_xml_load(stream, *r, &e->xml)) return rc;
      e->xml_columns.resize(e->defs.size(), nullptr);
      if (!(e->xml_columns[i] = db_stream_is_xml_column(e->xml, d.name))) return QO_INVALID_COLUMN_KIND;
    } else if (int rc = db_stream_edit_param_def(d, &p)) {
      return rc;
    }
    e->columns.push_back(c);
    names.push_back(d.name);
  }
  *out = e;
  if (e->shape >= 0) {
    // A shape is written through the layer of the table, in its storage.
    std::string target;
    if (int rc = db_stream_edit_reg_target(r, &target)) return rc;
    const std::u16string table = std::u16string(r->owner) + u"." + r->table_name;
    if (int rc = db_stream_edit_layer(stream, r, table.c_str(), target, column_count, names.data())) return rc;
    if (int rc = db_stream_edit_shape_marker(stream, &e->shape_marker)) return rc;
  }
  return db_stream_edit_where(where, &e->where);
}

// The version's rows of the ordered list, ascending; read once, in slices.
int select_ordered(DB_STREAM* stream, const DeltaNames& n, const std::vector<std::string>& cols,
                   const DB_STATE_SELECT* ss, StateEdit* e) {
  e->rows.clear();
  e->next = 0;
  for (size_t at = 0; at < e->ids.size(); at += 150) {
    DeltaSql sql;
    select_rows(stream, n, cols, ss, std::string(kView) + "." + n.rowid, "", nullptr, &sql);
    sql << " WHERE " << kView << "." << n.rowid << " IN (";
    for (size_t i = at; i < e->ids.size() && i < at + 150; ++i) {
      if (i > at) sql << ", ";
      sql.bind(e->ids[i]);
    }
    sql << ") ORDER BY 1";
    DBCursor cur;
    std::vector<PgParamDef> defs(sql.params.size(), PgParamDef{PG_CT_INT64, 8});
    std::u16string w = from_utf8(sql.text);
    int rc = cur.prepareWithParams(stream->common.instance, stream, w.c_str(), int(defs.size()), defs.data());
    for (size_t i = 0; rc == 0 && i < sql.params.size(); ++i) rc = cur.setInt64(int(i) + 1, 0, sql.params[i]);
    rc = vyr::common::db_fetch_ids(cur, rc == 0 ? cur.executeRowset(150) : rc, &e->rows);
    cur.close();
    if (rc != QO_NO_MORE_ROWS) return rc;
  }
  e->selected = true;
  return 0;
}

// The row's document in the version: a shared one is never changed in place (the
// other row versions keep it), an unshared one is replaced under its id or deleted.
int db_stream_xml_update_state(DB_STREAM* stream, StateEdit& e, size_t k, const DeltaNames& n,
                               const std::vector<std::string>& cols, const DB_STATE_SELECT* ss, int64_t row_id,
                               int16_t indicator, const void* value, StateXmlValue* out) {
  PgStreamXmlColumn& col = *e.xml_columns[k];
  const std::string& column = e.columns[k];
  DeltaSql sql;
  select_rows(stream, n, cols, ss, std::string(kView) + "." + column, "", &row_id, &sql);
  DBCursor cur;
  std::vector<PgParamDef> defs(sql.params.size(), PgParamDef{PG_CT_INT64, 8});
  std::u16string w = from_utf8(sql.text);
  int rc = cur.prepareWithParams(stream->common.instance, stream, w.c_str(), int(defs.size()), defs.data());
  for (size_t i = 0; rc == 0 && i < sql.params.size(); ++i) rc = cur.setInt64(int(i) + 1, 0, sql.params[i]);
  if (rc == 0) rc = cur.executeRowset(1);
  int32_t old_id = 0;
  int ind = 0;
  if (rc == 0) rc = cur.getInt(1, &ind, &old_id);
  cur.close();
  if (rc == QO_NO_MORE_ROWS) return QO_ROW_NOEXIST;
  if (rc != 0) return rc;
  if (ind) old_id = 0;
  const auto* v = static_cast<const DB_BLOB_VALUE*>(value);
  const bool null = indicator != DB_IND_VALUE || !v || v->length < 0;
  bool shared = false;
  if (old_id > 0 && (rc = db_is_xml_multiply_used(stream, n, column, old_id, row_id, ss->state_id, &shared)) != 0)
    return rc;
  if (null) {
    if (old_id > 0 && !shared) out->drop_id = old_id;
    return 0;
  }
  if (old_id > 0 && !shared) {
    out->id = old_id;
    return db_execute_update_xml(stream, e.xml, col, old_id, v->data, v->length);
  }
  return db_stream_xml_insert_value(stream, e.xml, col, indicator, v, &out->id);
}

}  // namespace

int vyr::pg::db_stream_state_update_selection(DB_STREAM* stream, const DB_REGINFO* r, const DB_STATE_SELECT* ss,
                                              const std::string& select_list, const int64_t* row_value,
                                              DeltaSql* sql) {
  const StateEdit* e = stream ? state_edit_of(stream) : nullptr;
  if (!e) return QO_NOT_SET_UP;
  if (!r || !ss) return QO_INVALID_POINTER;
  DeltaNames n;
  std::vector<std::string> cols;
  if (int rc = db_delta_names(r, &n)) return rc;
  if (int rc = db_delta_columns(stream->common.instance, n, &cols)) return rc;
  if (e->row_mode && !row_value) return QO_INVALID_POINTER;
  const int64_t* row_id = e->fixed_row ? &e->row_id : e->row_mode ? row_value : nullptr;
  std::string cond;
  if (!row_id)
    if (int rc = view_condition(*r, e->where, &cond)) return rc;
  select_rows(stream, n, cols, ss, select_list, cond, row_id, sql);
  return 0;
}

extern "C" {

int DB_stream_update_state_init(DB_STREAM* stream, const DB_REGINFO* r, int16_t column_count,
                                const DB_COLUMN_DEF* defs, const VYRWCHAR* where) {
  try {
    StateEdit* e = nullptr;
    return take_update(stream, r, column_count, defs, where, &e);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_stream_update_row_state_init(DB_STREAM* stream, const DB_REGINFO* r, int16_t column_count,
                                    const DB_COLUMN_DEF* defs) {
  try {
    StateEdit* e = nullptr;
    if (int rc = take_update(stream, r, column_count, defs, nullptr, &e)) return rc;
    e->row_mode = true;
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_stream_set_row_state_init(DB_STREAM* stream, const DB_REGINFO* r, int16_t column_count,
                                 const DB_COLUMN_DEF* defs, int64_t row_id) {
  try {
    StateEdit* e = nullptr;
    if (int rc = take_update(stream, r, column_count, defs, nullptr, &e)) return rc;
    e->fixed_row = true;
    e->row_id = row_id;
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_stream_update_ordered_state_init(DB_STREAM* stream, const DB_REGINFO* r, const int64_t* ids, int32_t id_count,
                                        int16_t column_count, const DB_COLUMN_DEF* defs, const DB_STATE_SELECT* ss) {
  if (id_count < 0 || (id_count > 0 && !ids) || !ss) return QO_INVALID_POINTER;
  try {
    StateEdit* e = nullptr;
    if (int rc = take_update(stream, r, column_count, defs, nullptr, &e)) return rc;
    e->row_mode = e->ordered = true;
    e->ids.assign(ids, ids + id_count);
    std::sort(e->ids.begin(), e->ids.end());
    e->ids.erase(std::unique(e->ids.begin(), e->ids.end()), e->ids.end());
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_stream_execute_update_state(DB_STREAM* stream, const DB_REGINFO* r, const DB_STATE_SELECT* ss,
                                   const int16_t* indicators, void** values, int32_t) {
  if (!stream || !indicators || !values) return QO_INVALID_POINTER;
  StateEdit* ep = state_edit_of(stream);
  if (!ep) return QO_NOT_SET_UP;
  StateEdit& e = *ep;
  try {
    DeltaNames n;
    std::vector<std::string> cols;
    int rc = start(stream, r, ss, &n, &cols);
    if (rc != 0) return rc;
    // In row mode the last value names the row and is not written.
    const size_t updated = e.row_mode ? e.columns.size() - 1 : e.columns.size();
    if (updated == 0) return QO_INVALID_POINTER;
    for (size_t k = 0; k < updated; ++k)
      if (e.columns[k] == n.rowid) return QO_MVV_ROWID_UPDATE;  // versions of one row share its id
    int64_t row_id = e.row_id;
    if (e.row_mode && (rc = row_id_value(e.defs.back(), indicators[updated], values[updated], &row_id)) != 0)
      return rc;
    std::string base;
    base = vyr::core::narrow(r->table_name);
    if (e.ordered) {
      if (!e.selected && (rc = select_ordered(stream, n, cols, ss, &e)) != 0) return rc;
      if (e.next >= e.rows.size()) {
        log_print(stream->common.instance, 0,
                  "In DB_stream_execute_update_state(), performing an ordered update on %s\n*** Row id %lld not "
                  "found. ***\n",
                  base.c_str(), static_cast<long long>(row_id));
        return QO_ROW_NOEXIST;
      }
      // Each call takes one row of the selection, also when it is not the expected one.
      const int64_t received = e.rows[e.next++];
      if (received != row_id) {
        log_print(stream->common.instance, 0,
                  "In DB_stream_execute_update_state(), performing an ordered update on %s\n*** Expected row id %lld, "
                  "received row id %lld ***\n",
                  base.c_str(), static_cast<long long>(row_id), static_cast<long long>(received));
        return QO_ROW_OUT_OF_SEQUENCE;
      }
    }
    std::string cond;
    if ((rc = view_condition(*r, e.where, &cond)) != 0) return rc;
    // The caller's values are the first markers; the statement's own values follow.
    DeltaSql sql;
    // An ST_Raster value marks the row version it is written into: the rows copied into
    // the state take the value from a marker of their own.
    size_t raster_value = updated;
    for (size_t k = 0; k < updated && raster_value == updated; ++k)
      if (e.defs[k].type == DB_CT_RASTER && db_stream_raster_in_value(stream)) raster_value = k;
    const size_t caller_values = raster_value < updated ? updated + 1 : updated;
    sql.params.resize(caller_values);
    auto value_marker = [&e](size_t k) {
      return int(k) == e.shape ? db_stream_edit_shape_sql(e.shape_marker, int(k) + 1) : "$" + std::to_string(k + 1);
    };
    std::string set, copy, list;
    for (const std::string& c : cols) {
      size_t k = 0;
      while (k < updated && e.columns[k] != c) ++k;
      list += (list.empty() ? "" : ", ") + c;
      const std::string copied = k == raster_value ? "$" + std::to_string(updated + 1) : value_marker(k);
      copy += (copy.empty() ? "" : ", ") + (k < updated ? copied : "sel." + c);
    }
    for (size_t k = 0; k < updated; ++k) set += (k ? ", " : "") + e.columns[k] + " = " + value_marker(k);
    const bool one_row = e.row_mode || e.fixed_row;
    sql << "WITH sel AS (";
    select_rows(stream, n, cols, ss, std::string(kView) + ".*", cond, one_row ? &row_id : nullptr, &sql);
    sql << "), ";
    S_update_adds_row(n, set, ss, &sql);
    sql << ", added AS (INSERT INTO " << n.adds << " (" << list << ", vyr_state_id) SELECT " << copy << ", ";
    sql.bind(ss->state_id) << " FROM sel WHERE sel.vyr_state_id <> ";
    sql.bind(ss->state_id) << " RETURNING 1), hidden AS (INSERT INTO " << n.deletes
                           << " (vyr_state_id, vyr_deletes_row_id, deleted_at) SELECT sel.vyr_state_id, sel."
                           << n.rowid << ", ";
    sql.bind(ss->state_id) << " FROM sel WHERE sel.vyr_state_id <> ";
    sql.bind(ss->state_id) << " RETURNING 1) SELECT (SELECT count(*) FROM changed) + (SELECT count(*) FROM added)";
    std::vector<const DB_COLUMN_DEF*> value_defs;
    for (size_t k = 0; k < updated; ++k) value_defs.push_back(&e.defs[k]);
    // XML columns bind the document id the row holds after the edit.
    static const DB_COLUMN_DEF kXmlId = [] {
      DB_COLUMN_DEF d{};
      d.type = DB_CT_INTEGER;
      d.size = 4;
      return d;
    }();
    std::vector<StateXmlValue> xml(updated);
    std::vector<int16_t> bound_ind(indicators, indicators + updated);
    std::vector<void*> bound(values, values + updated);
    for (size_t k = 0; k < updated && k < e.xml_columns.size(); ++k) {
      if (!e.xml_columns[k]) continue;
      if (!one_row) return QO_INVALID_COLUMN_KIND;  // documents change row by row
      if ((rc = db_stream_xml_update_state(stream, e, k, n, cols, ss, row_id, indicators[k], values[k], &xml[k])) != 0)
        return rc;
      value_defs[k] = &kXmlId;
      bound[k] = &xml[k].id;
      bound_ind[k] = xml[k].id > 0 ? DB_IND_VALUE : DB_IND_NULL;
    }
    if (raster_value < updated) {
      value_defs.push_back(&e.defs[raster_value]);
      bound_ind.push_back(indicators[raster_value]);
      bound.push_back(values[raster_value]);
    }
    int64_t rows = 0;
    if ((rc = run_counted(stream, sql, value_defs, bound_ind.data(), bound.data(), &rows, updated)) != 0) return rc;
    for (size_t k = 0; k < xml.size(); ++k)
      if (xml[k].drop_id > 0 && (rc = db_stream_xml_delete_doc(stream, *e.xml_columns[k], xml[k].drop_id)) != 0)
        return rc;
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
