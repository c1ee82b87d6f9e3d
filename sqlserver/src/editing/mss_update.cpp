// Updates of plain tables: every row of a WHERE text set to the same values, or one row
// by its row id (or, for a table without registration, its key column). One UPDATE per
// stream, prepared at the first execution and run again with each call's values.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "catalog/mss_dbms.h"
#include "catalog/mss_name_parse.h"
#include "catalog/mss_procedures.h"
#include "connection/mss_cli_profile.h"
#include "editing/mss_archive_versions.h"
#include "editing/mss_edit.h"
#include "schema/mss_privileges.h"
#include "stream/mss_stream_sql.h"
#include "stream/mss_where_attributes.h"
#include "vyr/backend/logfile.h"
#include "vyr/backend/stream_edit.h"
#include "vyr/cli/stream/auto_log.h"
#include "vyr/common/decimal_text.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "xml/mss_xml_stream_state.h"

namespace vyr::sqlserver {

namespace {

constexpr int32_t kUpdatePrivilege = 4;

// The layer of a registered layer table, which must grant the update.
int check_layer(DB_STREAM* s, const DB_REGINFO* reg, const VYRWCHAR* table, int16_t count,
                const VYRWCHAR* const* columns) {
  s->spatial_column[0] = 0;
  if (!reg || reg->registration_id <= 0 || !(reg->object_flags & DB_REG_LAYER)) return 0;
  if (int rc = db_layer_cache_load_tables(s->common.instance, s, count, columns, 1, &table)) return rc;
  const QO_LAYER* l = s->common.layer;
  if (!l) return 0;
  if (!(l->privileges & kUpdatePrivilege)) return QO_NO_PERMISSIONS;
  vyr::core::wcopy(s->spatial_column, MSS_NAME_LEN, l->spatial_column);
  return 0;
}

// Whether the set-based UPDATE leaves update column i to the row-by-row way.
bool left_out(const MssEditState& e, size_t i) { return i < e.set_left_out.size() && e.set_left_out[i]; }

// The parameter types of the set columns, then the appended geometry attributes.
int pairs_of(const DB_STREAM* s, const MssEditState& e, size_t n, std::vector<int32_t>* pairs) {
  for (size_t i = 0; i < n; ++i) {
    if (left_out(e, i)) continue;
    int32_t type = DB_CT_NCLOB, size = 0;  // a document of the DBMS's own XML type as its text
    if (!db_edit_native_xml(e.update_defs[i], &e.registration))
      if (int rc = db_edit_stream_param_pair(s, e.update_defs[i], s->common.layer, &type, &size)) return rc;
    pairs->push_back(type), pairs->push_back(size);
  }
  if (e.geometry_attributes && e.attribute_index < 0) pairs->insert(pairs->end(), {DB_CT_BLOB, 0});
  return 0;
}

// "[a] = ?, [b] = ?" of the first `count` columns: a geography shape on a server before
// 2012 as WKB, and the geometry attributes appended when the caller did not name them.
int set_list(DB_STREAM* s, MssEditState& e, int16_t count, const VYRWCHAR* const* columns, std::u16string* out) {
  int16_t shape_at = -1;
  db_edit_shape_columns(s, e, count, columns, &shape_at);
  std::u16string marker = u"?";
  if (shape_at >= 0)
    if (int rc = db_edit_shape_marker(s, s->common.layer, &marker)) return rc;
  e.set_shape_at = shape_at;
  e.set_marker = marker;
  e.old_geography = marker != u"?";
  e.set_left_out.clear();
  out->clear();
  for (int16_t i = 0; i < count; ++i)
    *out += (i ? u", " : u"") + db_edit_column_name(columns[i]) + u" = " + (i == shape_at ? marker : u"?");
  if (e.geometry_attributes && e.attribute_index < 0) *out += u", KWX_GEOMATTR_DATA = ?";
  return 0;
}

// An old server's geography with document columns among the set ones: the set-based
// UPDATE (which the row-by-row way of the documents is followed by) leaves them out.
int leave_documents_out(DB_STREAM* s, MssEditState& e) {
  e.set_left_out.assign(e.update_columns.size(), false);
  if (!e.old_geography) return 0;
  MssStreamXml* x = db_stream_xml(s);
  bool any = false;
  if (x)
    for (const auto& c : x->columns)
      if (c->stream_column >= 0 && size_t(c->stream_column) < e.set_left_out.size())
        e.set_left_out[size_t(c->stream_column)] = any = true;
  if (!any) return 0;
  std::u16string set;
  for (size_t i = 0; i < e.update_columns.size(); ++i)
    if (!e.set_left_out[i])
      set += (set.empty() ? u"" : u", ") + e.update_columns[i] + u" = " +
             (int16_t(i) == e.set_shape_at ? e.set_marker : u"?");
  if (e.geometry_attributes && e.attribute_index < 0) set += u", KWX_GEOMATTR_DATA = ?";
  const std::u16string head = u"UPDATE " + e.target + u" SET ";
  if (e.update_sql.compare(0, head.size() + e.update_set.size(), head + e.update_set) != 0) return QO_NOT_SET_UP;
  e.update_sql = head + set + e.update_sql.substr(head.size() + e.update_set.size());
  e.update_set = set;
  return 0;
}

// Binary shapes need the row-by-row way.
int check_set_based(const DB_STREAM* s, const std::vector<DB_COLUMN_DEF>& defs, size_t n, const int16_t* indicators) {
  for (size_t i = 0; i < n; ++i) {
    const DB_COLUMN_DEF& d = defs[i];
    if (d.type == DB_CT_SHAPE && indicators[i] != DB_IND_NULL && !db_edit_layer_native(s->common.layer))
      return QO_OPERATION_NOT_AVAILABLE;
  }
  return 0;
}

// The row-by-row way: a binary layer's shape needs its feature row, documents kept
// in document tables need theirs, a table archiving in place is written in its current
// rows only. An old server's geography goes in set-based, after the documents went row
// by row (when there are any).
bool by_row(const DB_STREAM* s, const MssEditState& e, const int16_t*) {
  if (e.old_geography) return std::find(e.set_left_out.begin(), e.set_left_out.end(), true) != e.set_left_out.end();
  if (e.archive || e.xml_table) return true;
  // A NULL shape too: the feature rows it leaves unused are removed by their ids.
  const QO_LAYER* l = s->common.layer;
  for (const DB_COLUMN_DEF& d : e.update_defs)
    if (d.type == DB_CT_SHAPE && l && !db_edit_layer_native(l)) return true;
  return false;
}

// The set columns' values from *pos on, then the appended geometry attributes.
int bind_values(DB_STREAM* s, MssEditState& e, vyr::odbc::CliCursor* c, size_t n, const int16_t* indicators, void* const* values,
                int16_t* pos) {
  MssShapeParams shape;
  int16_t shape_at = -1;
  for (size_t i = 0; i < n; ++i) {
    if (e.update_defs[i].type != DB_CT_SHAPE) continue;
    if (int rc = db_edit_shape_params(s, e, indicators[i], values[i], &shape)) {
      // A NULL shape only clears the column, whatever the layer.
      if (indicators[i] != DB_IND_NULL) return rc;
      shape = MssShapeParams();
    }
    shape_at = int16_t(i);
  }
  for (size_t i = 0; i < n; ++i) {
    const DB_COLUMN_DEF& d = e.update_defs[i];
    if (left_out(e, i)) continue;
    const int16_t at = (*pos)++;
    if (e.geometry_attributes && int16_t(i) == e.attribute_index) {
      if (int rc = db_edit_bind_shape_attributes(c, at, shape, nullptr)) return rc;
      continue;
    }
    if (int16_t(i) == shape_at) {
      if (int rc = db_edit_bind_shape(c, at, e, shape, nullptr)) return rc;
      continue;
    }
    if (d.type == DB_CT_SHAPE) {
      if (int rc = c->setInt64(at, 1, 0)) return rc;
      continue;
    }
    if (db_edit_native_xml(d, &e.registration)) {
      // The text stays bound until the statement ran.
      if (e.xml_texts.size() < n) e.xml_texts.resize(n);
      if (int rc = db_edit_bind_native_xml(s->common.instance, c, at, indicators[i], values[i], &e.xml_texts[i],
                                           nullptr))
        return rc;
      continue;
    }
    if (int rc = db_edit_bind_stream_value(s, c, at, d, indicators[i], values[i], false, nullptr)) return rc;
  }
  if (e.geometry_attributes && e.attribute_index < 0) {
    if (int rc = db_edit_bind_shape_attributes(c, (*pos)++, shape, nullptr)) return rc;
  }
  return 0;
}

int S_execute_update_table(DB_STREAM* s, vyr::odbc::CliCursor* c);

// The set-based update of a table: prepared at its first run, the row's values bound.
int S_run_update_table(DB_STREAM* s, MssEditState& e, const int16_t* indicators, void* const* values) {
  const size_t n = e.update_defs.size();
  vyr::odbc::CliCursor* c = db_stream_statement(s, kStmtMain);
  if (!c) return QO_OUT_OF_MEMORY;
  if (!e.update_prepared) {
    std::vector<int32_t> pairs;
    if (int rc = pairs_of(s, e, n, &pairs)) return rc;
    db_edit_stream_param_pairs(s, &pairs);
    if (e.archive) pairs.insert(pairs.end(), {DB_CT_DATE, 16});
    if (int rc = c->prepareParamsKind(s->common.instance, s, e.update_sql, int16_t(pairs.size() / 2), pairs.data(),
                                      false, kCursorPrimary))
      return rc;
    e.update_prepared = true;
  }
  int16_t pos = 1;
  if (int rc = bind_values(s, e, c, n, indicators, values, &pos)) return rc;
  if (s->parameter_count > 0) {
    if (int rc = db_stream_set_parameter_values(s, c, pos)) return rc;
    pos = int16_t(pos + s->parameter_count);
  }
  if (e.archive) {
    const SQL_TIMESTAMP_STRUCT open = db_edit_open_ended_date();
    if (int rc = c->setDate(pos, 0, &open)) return rc;
  }
  return S_execute_update_table(s, c);
}

int S_execute_update_table(DB_STREAM* s, vyr::odbc::CliCursor* c) {
  int32_t rows = 0;
  int rc = c->executeCount(&rows);
  if (rc != 0) {
    MUB_print_vyrerr(s->common.instance->common.log, VYR_LOG_ERROR, "S_execute_update_table Execute Error (%d).\n",
                     rc);
    return rc;
  }
  c->flushResults();
  // Every execution tells whether it changed a row, the first as the later ones.
  return rows > 0 ? 0 : QO_NO_ROWS_UPDATED;
}

// The rows an update of a condition is about to change go into the caller's log file
// first: a binary layer's feature ids for a log file of the layer, the values of a log
// file's own column, else the row ids. The ids are read with the update's condition (and
// its join of the feature table) and the stream's parameters.
int S_log_rows_to_update(DB_STREAM* s, MssEditState& e, int32_t log_descriptor) {
  DB_INSTANCE* inst = s->common.instance;
  DB_LOGFILE_INFO log{};
  if (int rc = DB_log_get_by_fdes(inst, log_descriptor, &log)) return rc;
  const QO_LAYER* l = s->common.layer;
  const bool binary = l && l->layer_id > 0 && !db_edit_layer_native(l);
  const std::u16string g = binary ? db_edit_column_name(l->spatial_column) : std::u16string();
  std::u16string id;
  if ((log.flags & DB_LOG_LAYER) && binary) id = e.target + u"." + g;
  else if ((log.flags & DB_LOG_USER_COLUMN) && log.column_name[0]) id = e.target + u"." + db_edit_column_name(log.column_name);
  else if (e.registration.rowid_column[0]) id = e.target + u"." + db_edit_column_name(e.registration.rowid_column);
  else if (log.reginfo.rowid_column[0]) id = e.target + u"." + db_edit_column_name(log.reginfo.rowid_column);
  if (id.empty()) return QO_LOG_NO_ROWID_COLUMN;
  std::u16string sql = u"SELECT " + id + u" FROM " + e.target;
  if (e.update_joined)
    sql += u", " + db_edit_beside_layer(inst, *l, u"f" + vyr::common::db_decimal(l->layer_id)) + u" " + g + u" WHERE " +
           e.target + u"." + g + u" = " + g + u".fid AND ";
  else
    sql += u" WHERE ";
  sql += id + u" IS NOT NULL AND " + e.update_condition;
  if (e.archive) sql += u" AND " + e.target + u".KWX_TO_DATE = ?";
  std::vector<int32_t> pairs;
  db_edit_stream_param_pairs(s, &pairs);
  if (e.archive) pairs.insert(pairs.end(), {DB_CT_DATE, 16});
  vyr::odbc::CliCursor c;
  int rc = c.prepareParamsKind(inst, s, sql, int16_t(pairs.size() / 2), pairs.data(), true, kCursorPrimaryDefault);
  if (rc == 0 && s->parameter_count > 0) rc = db_stream_set_parameter_values(s, &c, 1);
  if (rc == 0 && e.archive) {
    const SQL_TIMESTAMP_STRUCT open = db_edit_open_ended_date();
    rc = c.setDate(int16_t(s->parameter_count + 1), 0, &open);
  }
  if (rc != 0) {
    c.reset();
    return rc;
  }
  return vyr::cli::db_log_selected_ids(inst, c, log_descriptor);
}

// A row written row by row goes to an auto log of row ids under its id (the row's last
// value, or the one of the set-up); a log of other ids gets none from a one-row update.
int S_log_updated_row(DB_STREAM* s, const MssEditState& e, const int16_t* indicators, void* const* values,
                      int32_t log_descriptor) {
  if (log_descriptor <= 0) return 0;
  DB_INSTANCE* inst = s->common.instance;
  DB_LOGFILE_INFO log{};
  if (int rc = DB_log_get_by_fdes(inst, log_descriptor, &log)) return rc;
  if (!(log.flags & DB_LOG_ROWID)) return 0;
  int64_t id = e.set_row_id;
  if (e.row_from_values) {
    const size_t last = e.update_defs.size() - 1;
    if (indicators[last] == DB_IND_NULL) return 0;
    id = db_edit_row_id_value(e.update_defs[last], values[last]);
  }
  const int rc = DB_log_add_id_list(inst, log_descriptor, &id, 1);
  if (rc == QO_DB_IO_ERROR || rc == QO_SQL_SYNTAX_ERROR) s->common.xerr = inst->common.xerr;
  return rc;
}

}  // namespace

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

extern "C" {

int DB_stream_init_update_table(DB_STREAM* s, const DB_REGINFO* reg, const VYRWCHAR* table, int16_t count,
                                const VYRWCHAR* const* columns, VYRWCHAR* where) {
  // The WHERE buffer is the stream's from here on: freed whatever happens.
  std::u16string w = vyr::core::wstr(where);
  std::free(where);
  if (!s || !s->common.instance || !table || (count > 0 && !columns)) return QO_INVALID_POINTER;
  vyr_xerr_clear(&s->common.xerr);
  MssEditState* e = db_stream_edit_state(s);
  if (!e) return QO_OUT_OF_MEMORY;
  TableNameParts parts;
  if (int rc = db_edit_table_name(s, table, &parts, &e->target)) return rc;
  if (int rc = check_layer(s, reg, table, count, columns)) return rc;
  std::u16string condition;
  if (int rc = db_edit_condition(w.c_str(), &condition)) return rc;
  // A native layer answers its shapes' area, length and point count by methods.
  if (db_edit_layer_native(s->common.layer))
    condition = db_where_map_geometry_attributes(condition, vyr::core::wstr(s->common.layer->spatial_column));
  std::u16string set;
  if (int rc = set_list(s, *e, count, columns, &set)) return rc;
  e->update_sql = u"UPDATE " + e->target + u" SET " + set + u" WHERE " + condition;
  e->update_condition = condition;
  e->update_set = set;
  e->update_has_where = !w.empty() && condition != u"1 = 1";
  e->update_joined = false;
  e->update_columns.clear();
  for (int16_t i = 0; i < count; ++i) e->update_columns.push_back(db_edit_column_name(columns[i]));
  e->by_row_prepared = false;
  e->xml_table = reg && reg->registration_id > 0 && (reg->object_flags & DB_REG_XML);
  e->registration = reg ? *reg : DB_REGINFO{};
  DB_REGINFO r{};
  const bool archive = (reg && reg->registration_id > 0) ? db_edit_archives_in_place(*reg)
                                                          : (db_edit_registration(s->common.instance, table, &r) &&
                                                             db_edit_archives_in_place(r));
  if (archive) e->update_sql += u" AND KWX_TO_DATE = ?";
  e->archive = archive;
  if (archive && !(reg && reg->registration_id > 0)) e->registration = r;
  e->update_column_count = count;
  e->update_defs.clear();
  e->update_prepared = false;
  e->row_from_values = false;
  e->set_row_id = -1;
  vyr::core::wcopy(s->table_database, MSS_NAME_LEN, parts.database);
  vyr::core::wcopy(s->table_owner, MSS_NAME_LEN, parts.owner);
  vyr::core::wcopy(s->table_name, 161, parts.table);
  return 0;
}

int DB_stream_init_update_buffer(DB_STREAM* s, int16_t count, const DB_COLUMN_DEF* defs) {
  if (!s || (count > 0 && !defs)) return QO_INVALID_POINTER;
  MssEditState* e = s->edit;
  if (!e || e->update_sql.empty()) return QO_NOT_SET_UP;
  for (int16_t i = 0; i < count; ++i)
    if (defs[i].type < DB_CT_SMALLINT || defs[i].type > DB_CT_NCLOB) return QO_INVALID_COLUMN_KIND;
  e->update_defs.assign(defs, defs + count);
  e->update_prepared = false;
  s->columns = e->update_defs.data();
  s->column_count = count;
  // The document columns among the set ones, for this update's columns: a registered
  // table's XML columns, and any column that says its documents are kept by id.
  bool by_id = false;
  for (int16_t i = 0; i < count; ++i)
    by_id = by_id || (defs[i].type == DB_CT_XML && !db_edit_native_xml(defs[i], &e->registration));
  if (e->xml_table || (by_id && e->registration.registration_id > 0)) {
    db_xml_stream_free(s);
    if (int rc = db_stream_xml_cache_init(s, e->registration, count, defs)) return rc;
    const MssStreamXml* x = db_stream_xml(s);
    if (x && !x->columns.empty()) e->xml_table = true;
  }
  return leave_documents_out(s, *e);
}

int DB_stream_execute_update_table(DB_STREAM* s, const int16_t* indicators, void** values, int32_t log_descriptor) {
  if (!s || !s->common.instance || !indicators || !values) return QO_INVALID_POINTER;
  vyr_xerr_clear(&s->common.xerr);
  MssEditState* e = s->edit;
  if (!e || e->update_sql.empty() || e->row_from_values || e->set_row_id >= 0) return QO_NOT_SET_UP;
  if (e->update_defs.size() != size_t(e->update_column_count)) return QO_NOT_SET_UP;
  auto run = [&]() -> int {
    const size_t n = e->update_defs.size();
    if (by_row(s, *e, indicators)) {
      int32_t rows = 0;
      if (int rc = S_update_by_row(s, *e, indicators, values, &rows)) return rc;
      if (rows <= 0) return QO_NO_ROWS_UPDATED;
      // An old server's geography: the other values go in set-based, after the documents.
      if (!e->old_geography) return 0;
    }
    if (int rc = check_set_based(s, e->update_defs, n, indicators)) return rc;
    int rc = S_run_update_table(s, *e, indicators, values);
    // A binary layer's condition may name its feature table's columns (the spatial column
    // as the table's alias): once, the update joins that table and runs again.
    const QO_LAYER* l = s->common.layer;
    if (rc == QO_COLUMN_NOEXIST && !e->update_joined && e->update_has_where && l && l->layer_id > 0 &&
        !db_edit_layer_native(l)) {
      const std::u16string g = db_edit_column_name(l->spatial_column);
      e->update_sql = u"UPDATE " + e->target + u" SET " + e->update_set + u" FROM " + e->target + u", " +
                      db_edit_beside_layer(s->common.instance, *l, u"f" + vyr::common::db_decimal(l->layer_id)) + u" " +
                      g + u" WHERE " + e->target + u"." + g + u" = " + g + u".fid AND " + e->update_condition +
                      (e->archive ? u" AND " + e->target + u".KWX_TO_DATE = ?" : u"");
      e->update_joined = true;
      e->update_prepared = false;
      rc = S_run_update_table(s, *e, indicators, values);
    }
    return rc;
  };
  // The rows about to change are logged before the update, row by row or set-based.
  if (log_descriptor > 0) {
    int rc = S_log_rows_to_update(s, *e, log_descriptor);
    // The condition names the feature table's columns: read through the join.
    const QO_LAYER* l = s->common.layer;
    if (rc == QO_COLUMN_NOEXIST && !e->update_joined && e->update_has_where && l && l->layer_id > 0 &&
        !db_edit_layer_native(l)) {
      e->update_joined = true;
      rc = S_log_rows_to_update(s, *e, log_descriptor);
      e->update_joined = false;
    }
    if (rc != 0) return rc;
  }
  if (!e->archive) return run();
  return db_edit_archived_update(s, *e, nullptr, run);
}

int DB_stream_init_set_row(DB_STREAM* s, const DB_REGINFO* reg, int64_t row_id, int16_t count, VYRWCHAR** columns,
                           int32_t*) {
  if (!s || !s->common.instance || !reg || count <= 0 || !columns) return QO_INVALID_POINTER;
  vyr_xerr_clear(&s->common.xerr);
  MssEditState* e = db_stream_edit_state(s);
  if (!e) return QO_OUT_OF_MEMORY;
  if (!reg->rowid_column[0]) return QO_NO_VYR_ROWID_COLUMN;
  e->target = db_edit_registered_name(s->common.instance, *reg);
  // Row id -1: the last name is the row id's slot (the server leaves it empty); it takes
  // the row-id column's name before any column is described.
  if (row_id == -1 && db_compare_names(s->common.instance, columns[count - 1], reg->rowid_column) != 0)
    vyr::core::wcopy(columns[count - 1], DB_REGINFO_NAME_LEN, reg->rowid_column);
  if (int rc = check_layer(s, reg, reg->table_name, count, columns)) return rc;
  // Row id -1: each row's last value is its row id, its name the row-id column's.
  const int16_t set_columns = row_id == -1 ? int16_t(count - 1) : count;
  std::u16string set;
  if (int rc = set_list(s, *e, set_columns, columns, &set)) return rc;
  e->update_sql = u"UPDATE " + e->target + u" SET " + set;
  e->update_set = set;
  const std::u16string rowid = db_edit_column_name(reg->rowid_column);
  e->update_sql +=
      u" WHERE " + rowid + (row_id == -1 ? std::u16string(u" = ?") : u" = " + vyr::common::db_decimal(row_id));
  e->archive = db_edit_archives_in_place(*reg);
  if (e->archive) e->update_sql += u" AND KWX_TO_DATE = ?";
  e->row_from_values = row_id == -1;
  e->set_row_id = row_id;
  e->registration = *reg;
  e->rowid_name = rowid;
  e->xml_table = reg->registration_id > 0 && (reg->object_flags & DB_REG_XML);
  e->update_columns.clear();
  for (int16_t i = 0; i < set_columns; ++i) e->update_columns.push_back(db_edit_column_name(columns[i]));
  e->by_row_prepared = false;
  e->update_column_count = count;
  e->update_defs.clear();
  e->update_prepared = false;
  vyr::core::wcopy(s->table_database, MSS_NAME_LEN, reg->database_name);
  vyr::core::wcopy(s->table_owner, MSS_NAME_LEN, reg->owner);
  vyr::core::wcopy(s->table_name, 161, reg->table_name);
  return 0;
}

int DB_stream_init_set_noreg_row(DB_STREAM* s, const VYRWCHAR* table, int16_t count, VYRWCHAR** columns) {
  if (!s || !s->common.instance || !table || count <= 0 || !columns) return QO_INVALID_POINTER;
  vyr_xerr_clear(&s->common.xerr);
  if (!s->noreg_dml_mode || !s->noreg_key_column[0]) return QO_NOT_SET_UP;
  MssEditState* e = db_stream_edit_state(s);
  if (!e) return QO_OUT_OF_MEMORY;
  TableNameParts parts;
  if (int rc = db_edit_table_name(s, table, &parts, &e->target)) return rc;
  int32_t mask = 0;
  int rc = db_table_get_privilege_mask(s->common.instance, s, table, &mask);
  if (rc == QO_DB_IO_ERROR) return rc;
  if (rc != 0 || !(mask & kUpdatePrivilege)) return QO_NO_PERMISSIONS;
  if (int rc = S_describe_noreg_columns(s, parts, int16_t(count - 1), columns)) return rc;
  // The last column is the key column of the mode.
  std::u16string set;
  if (int rc = set_list(s, *e, int16_t(count - 1), columns, &set)) return rc;
  e->update_sql = u"UPDATE " + e->target + u" SET " + set;
  e->update_set = set;
  e->update_sql += u" WHERE " + db_edit_column_name(s->noreg_key_column) + u" = ?";
  e->archive = false;
  e->row_from_values = true;
  e->set_row_id = -1;
  e->registration = DB_REGINFO{};
  e->rowid_name = db_edit_column_name(s->noreg_key_column);
  e->xml_table = false;
  e->update_columns.clear();
  for (int16_t i = 0; i + 1 < count; ++i) e->update_columns.push_back(db_edit_column_name(columns[i]));
  e->by_row_prepared = false;
  e->update_column_count = count;
  e->update_defs.clear();
  e->update_prepared = false;
  vyr::core::wcopy(s->table_database, MSS_NAME_LEN, parts.database);
  vyr::core::wcopy(s->table_owner, MSS_NAME_LEN, parts.owner);
  vyr::core::wcopy(s->table_name, 161, parts.table);
  return 0;
}

int DB_stream_execute_update_row(DB_STREAM* s, const int16_t* indicators, void** values, int32_t, VYRWCHAR*,
                                 int32_t log_descriptor) {
  if (!s || !s->common.instance || !indicators || !values) return QO_INVALID_POINTER;
  vyr_xerr_clear(&s->common.xerr);
  MssEditState* e = s->edit;
  if (!e || e->update_sql.empty() || (!e->row_from_values && e->set_row_id < 0)) return QO_NOT_SET_UP;
  if (e->update_defs.size() != size_t(e->update_column_count)) return QO_NOT_SET_UP;
  auto run = [&]() -> int {
    const size_t n = e->row_from_values ? e->update_defs.size() - 1 : e->update_defs.size();
    if (by_row(s, *e, indicators)) {
      int32_t rows = 0;
      if (int rc = S_update_row_by_row(s, *e, indicators, values, &rows)) return rc;
      if (rows <= 0) return QO_NO_ROWS_UPDATED;
      if (!e->old_geography) return S_log_updated_row(s, *e, indicators, values, log_descriptor);
    }
    if (int rc = check_set_based(s, e->update_defs, n, indicators)) return rc;
    vyr::odbc::CliCursor* c = db_stream_statement(s, kStmtUpdate);
    if (!c) return QO_OUT_OF_MEMORY;
    if (!e->update_prepared) {
      std::vector<int32_t> pairs;
      if (int rc = pairs_of(s, *e, n, &pairs)) return rc;
      if (e->row_from_values) {
        int32_t type = 0, size = 0;
        if (int rc = db_edit_param_pair(e->update_defs[n], &type, &size)) return rc;
        pairs.insert(pairs.end(), {type, size});
      }
      if (e->archive) pairs.insert(pairs.end(), {DB_CT_DATE, 16});
      if (int rc = c->prepareParamsKind(s->common.instance, s, e->update_sql, int16_t(pairs.size() / 2), pairs.data(),
                                        false, kCursorPrimary))
        return rc;
      e->update_prepared = true;
    }
    int16_t pos = 1;
    if (int rc = bind_values(s, *e, c, n, indicators, values, &pos)) return rc;
    if (e->row_from_values) {
      // The row id: no row has a NULL one.
      if (indicators[n] == DB_IND_NULL) return QO_NO_ROWS_UPDATED;
      if (int rc = db_edit_bind_value(s->common.instance, c, pos++, e->update_defs[n], indicators[n], values[n], nullptr))
        return rc;
    }
    if (e->archive) {
      const SQL_TIMESTAMP_STRUCT open = db_edit_open_ended_date();
      if (int rc = c->setDate(pos, 0, &open)) return rc;
    }
    return S_execute_update_table(s, c);
  };
  if (!e->archive) return run();
  // The row id: the row's last value, or the one of the set-up.
  int64_t row_id = e->set_row_id;
  if (e->row_from_values) {
    const size_t last = e->update_defs.size() - 1;
    if (indicators[last] == DB_IND_NULL) return QO_NO_ROWS_UPDATED;
    row_id = db_edit_row_id_value(e->update_defs[last], values[last]);
  }
  return db_edit_archived_update(s, *e, &row_id, run);
}

}  // extern "C"
