// Deletes of rows of tables edited in place: one row by its row id, the rows of a WHERE
// text, the rows of a list of ids, and a prepared delete run with the stream's
// parameters. A table archiving in place has its current rows closed at the stream's
// archive time instead; a multiversioned one is deleted from only in schema-edit mode,
// from its deletes, adds and base tables. Nothing here commits or rolls back.
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "stream/ora_archive_moment.h"
#include "catalog/ora_ddl_names.h"
#include "catalog/ora_names.h"
#include "catalog/ora_object_names.h"
#include "shared_state/ora_moments.h"
#include "statement/ora_objects.h"
#include "stream/ora_change_stream.h"
#include "stream/ora_codecs.h"
#include "stream/ora_placeholders.h"
#include "stream/ora_raster_kind.h"
#include "stream/ora_row_locks.h"
#include "stream/ora_shared_rasters.h"
#include "stream/ora_state_edit.h"
#include "stream/ora_stream.h"
#include "stream/ora_stream_sql.h"
#include "transactions/ora_trans.h"
#include "vyr/backend/logfile.h"
#include "vyr/backend/stream_edit.h"
#include "vyr/backend_api.h"
#include "vyr/common/decimal_text.h"
#include "vyr/common/id_in_lists.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/sql_fragment.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/oci/oci.h"

// Helpers of their own namespace: the unity build puts this file beside others.
namespace vyr::ora::deletes {

namespace {

constexpr int32_t kIdsPerBatch = 150;

std::u16string stream_user(DB_STREAM* s) {
  return s->identity.user && s->identity.user[0] ? std::u16string(s->identity.user)
                                                 : db_connected_user(s->common.instance);
}

// A multiversioned table whose raster column keeps its rasters outside its rows' values
// (block tables, GeoRaster): the rasters its deleted rows named may still be named by
// its other versions.
bool versioned_block_rasters(DB_INSTANCE* inst, const DB_REGINFO* r, int32_t* rc) {
  *rc = 0;
  if (!r || r->registration_id <= 0 || !(r->object_flags & DB_REG_RASTER) || !(r->object_flags & DB_REG_MULTIVERSION))
    return false;
  bool in_values = false;
  *rc = db_raster_kept_in_values(inst, *r, &in_values);
  return *rc == 0 && !in_values;
}

// What a deleted row leaves behind. A raster column's rasters go through the raster
// code's cleaners (`xml_cleaned`, the instance's hooks): the block-table rasters its
// trigger marked, or for a versioned table those of a log of the rows about to go that
// no row names any more (as the state-tree operations clean them). A versioned table's
// GeoRaster and ST_Raster values lose their raster data through their own triggers: its
// deletes first ask the rows that stay (refuse_shared_rasters). XML documents are deleted
// by the XML code's cleaner, which keeps those another version's adds row still names.
int32_t refuse_dependents(const DB_REGINFO* r, DB_INSTANCE* xml_cleaned = nullptr) {
  if (!r || r->registration_id <= 0) return 0;
  if (r->object_flags & DB_REG_RASTER) {
    if (!xml_cleaned) return QO_OPERATION_NOT_AVAILABLE;
    if (r->object_flags & DB_REG_MULTIVERSION) {
      // The hooks first: without them nothing is read either.
      if (!xml_cleaned->raster_log_where || !xml_cleaned->raster_delete_logged) return QO_OPERATION_NOT_AVAILABLE;
    } else if (!xml_cleaned->raster_delete_orphans) {
      return QO_OPERATION_NOT_AVAILABLE;
    }
  }
  if (!(r->object_flags & DB_REG_XML)) return 0;
  return xml_cleaned && xml_cleaned->xml_delete_orphan_docs ? 0 : QO_OPERATION_NOT_AVAILABLE;
}

// The documents of a registered table's XML columns that the deleted rows left, in the
// caller's transaction (a multiversioned table's adds rows keep theirs).
int32_t delete_orphan_docs(DB_STREAM* s, const DB_REGINFO* r) {
  if (!r || r->registration_id <= 0 || !(r->object_flags & DB_REG_XML)) return 0;
  DB_INSTANCE* inst = s->common.instance;
  if (!inst->xml_delete_orphan_docs) return QO_OPERATION_NOT_AVAILABLE;
  if (int32_t rc = inst->xml_delete_orphan_docs(inst, r)) {
    s->common.xerr = inst->common.xerr;
    return rc;
  }
  return 0;
}

// The rasters the deleted rows of a registered table leave: ST_Raster and GeoRaster
// values keep their raster data through their own triggers; a block-table column's
// rasters that its trigger marked go with their bands, in the caller's transaction.
int32_t delete_orphan_rasters(DB_STREAM* s, const DB_REGINFO* r) {
  if (!r || r->registration_id <= 0 || !(r->object_flags & DB_REG_RASTER)) return 0;
  DB_INSTANCE* inst = s->common.instance;
  const std::u16string table = std::u16string(r->owner) + u"." + r->table_name;
  QO_RASTERCOLUMN column{};
  int32_t rc = DB_rastercolumn_get_info_by_name(inst, nullptr, table.c_str(), nullptr, r->owner, &column);
  if (rc == 0) {
    const int32_t kind = db_raster_storage_kind(column);
    if (kind == kRasterGeoRaster || kind == kRasterStRaster) return 0;
    rc = inst->raster_delete_orphans ? inst->raster_delete_orphans(inst, &column) : QO_OPERATION_NOT_AVAILABLE;
  }
  if (rc != 0) s->common.xerr = inst->common.xerr;
  return rc;
}

// A versioned table's block-table rasters of the rows a condition of one of its tables
// selects, logged (the raster code's log) before those rows go; the logs' steps stay in
// the caller's transaction (the caller holds commits).
int32_t log_versioned_rasters(DB_STREAM* s, const DB_REGINFO& r, const std::u16string& table,
                              const std::u16string& condition, std::vector<DB_LOGFILE_INFO>* logs) {
  DB_INSTANCE* inst = s->common.instance;
  DB_LOGFILE_INFO log{};
  const int32_t rc = inst->raster_log_where(inst, &r, table.c_str(), condition.c_str(), &log);
  if (rc == 0 || log.name[0]) logs->push_back(log);
  if (rc != 0) s->common.xerr = inst->common.xerr;
  return rc;
}

// After the rows went (`rc` 0): the logged rasters no base or adds row names any more
// removed, in the caller's transaction; then the logs, the first failure kept.
int32_t clean_versioned_rasters(DB_STREAM* s, const DB_REGINFO& r, std::vector<DB_LOGFILE_INFO>* logs, int32_t rc) {
  DB_INSTANCE* inst = s->common.instance;
  for (const DB_LOGFILE_INFO& log : *logs)
    if (rc == 0 && (rc = inst->raster_delete_logged(inst, &r, &log, 0)) != 0) s->common.xerr = inst->common.xerr;
  for (const DB_LOGFILE_INFO& log : *logs) {
    if (!log.name[0]) continue;
    const DB_XERR kept = s->common.xerr;
    const int deleted = DB_log_delete(inst, log.name);
    if (rc != 0) s->common.xerr = kept;
    else if (deleted != 0) rc = deleted, s->common.xerr = inst->common.xerr;
  }
  logs->clear();
  return rc;
}

// The ids of the rows a condition with the stream's parameters selects, read with them
// bound: the raster log's query and the shared-raster check bind no marker.
int32_t bound_row_ids(DB_STREAM* s, const std::u16string& table, const std::u16string& rowid,
                      const std::u16string& condition, std::vector<int64_t>* ids) {
  ids->clear();
  return db_select_bound_ids(s, u"SELECT " + rowid + u" FROM " + table + u" WHERE " + condition, nullptr, ids);
}

// The same log for the rows of a condition with the stream's parameters: their ids in
// literal lists of 150.
int32_t log_versioned_rasters_bound(DB_STREAM* s, const DB_REGINFO& r, const std::u16string& table,
                                    const std::u16string& rowid, const std::vector<int64_t>& ids,
                                    std::vector<DB_LOGFILE_INFO>* logs) {
  for (const std::u16string& list : vyr::common::db_id_in_conditions(rowid, ids.data(), ids.size(), kIdsPerBatch))
    if (int32_t rc = log_versioned_rasters(s, r, table, list, logs)) return rc;
  return 0;
}

// Before a versioned table's GeoRaster or ST_Raster rows go: refused (-1008, nothing
// deleted) when a row that stays names one of their rasters, whose data the going row's
// trigger would remove. Each table's rows about to go by its condition, or, read with the
// stream's parameters bound (`rowid` given), by their ids.
int32_t refuse_shared_rasters(DB_STREAM* s, const QO_RASTERCOLUMN& column, const std::vector<OraRasterRows>& tables,
                              const std::u16string& rowid = u"", const std::vector<int64_t>* ids = nullptr) {
  bool shared = false;
  int32_t rc = 0;
  if (rowid.empty()) {
    rc = db_rasters_named_by_staying_rows(s, column, tables, &shared);
  } else {
    std::vector<OraRasterIdRows> rows;
    for (size_t i = 0; i < tables.size(); ++i) rows.push_back({tables[i].table, ids[i], tables[i].removes});
    rc = db_rasters_named_by_staying_rows_of_ids(s, column, rowid, rows, &shared);
  }
  if (rc != 0) return rc;
  return shared ? QO_OPERATION_NOT_AVAILABLE : 0;
}

// A multiversioned table whose registration moves its edits to the base table: outside
// schema-edit mode its deletes take base rows alone, as a plain table's do.
bool edits_to_base(const DB_STREAM* s, const DB_REGINFO* r) {
  return r && (r->object_flags & DB_REG_MULTIVERSION) && (r->object_flags & DB_REG_EDITS_TO_BASE) &&
         s->state_edits.schema_edit_mode != 1;
}

int32_t refuse_versioned(DB_STREAM* s, const DB_REGINFO* r) { return db_refuse_plain_versioned_edit(s, r); }

// The table's deletes write its versioned tables one statement each (schema-edit mode).
bool versioned_tables_deleted(const DB_STREAM* s, const DB_REGINFO* r) {
  return r && (r->object_flags & DB_REG_MULTIVERSION) && !edits_to_base(s, r);
}

int32_t registered_name(const DB_REGINFO& r, std::u16string* out) {
  VYRWCHAR name[kOwnerPartUnits + 1 + kTablePartUnits + 1] = {};
  if (int rc = DB_table_make_name(r.database_name, r.owner, r.table_name, name)) return rc;
  *out = name;
  return 0;
}

// Key columns are written into the statements as they are: a plain or well-formed
// quoted name only.
int32_t rowid_column(const DB_REGINFO& r, std::u16string* out) {
  if (!r.rowid_column[0]) return QO_NO_VYR_ROWID_COLUMN;
  if (int rc = db_ddl_name_check(r.rowid_column)) return rc;
  *out = r.rowid_column;
  return 0;
}

// The caller's condition checked as one piece and parenthesised; none deletes every row.
int32_t condition_of(const VYRWCHAR* where, std::u16string* out) {
  std::u16string text;
  if (int rc = vyr::common::db_sql_edit_where(where, &text)) return rc;
  *out = text.empty() ? std::u16string(u"1 = 1") : u"(" + text + u")";
  return 0;
}

// A prepared delete's condition with its markers made positional, parenthesised; none
// deletes every row.
int32_t prepared_condition_of(const std::u16string& where, std::u16string* out) {
  *out = u"1 = 1";
  if (where.empty()) return 0;
  std::u16string rewritten;
  const int32_t markers = db_sql_rewrite_placeholders(where, &rewritten);
  if (markers < 0) return markers;
  *out = u"(" + (markers > 0 ? rewritten : where) + u")";
  return 0;
}

// What one statement binds besides its text: the archive moments of a closing, the id
// collection of a list.
struct DeleteBinds {
  bool closing = false;
  uint8_t archive_time[kOraTimestampBytes] = {};
  bool open_end = false;
  uint8_t max_date[kOraDateBytes] = {};
  OCIType* numtab_type = nullptr;
  void* numtab = nullptr;
  // The stream's parameters, for the markers of a prepared delete's condition.
  bool parameters = false;
};

// One statement on a statement record of its own, run once: *rows the rows it changed.
int32_t run_once(DB_STREAM* s, const std::u16string& sql, DeleteBinds* b, int64_t* rows,
                 DB_OCI_ERROR* error = nullptr) {
  DB_INSTANCE* inst = s->common.instance;
  *rows = 0;
  DB_VYA vya{};
  if (int32_t rc = db_vya_init(inst, &vya)) return rc;
  const bool parameters = b && b->parameters && s->sql_text.param_count > 0;
  vya.bind_count = (b && b->closing ? 1 : 0) + (b && b->open_end ? 1 : 0) + (b && b->numtab ? 1 : 0) +
                   (parameters ? s->sql_text.param_count : 0);
  int32_t rc = db_stream_prepare_stmt(s, &vya, sql.c_str());
  if (rc > 0) rc = db_map_execute_error(inst, rc);
  // A failed bind frees the statement and keeps its error in the stream.
  if (rc == 0 && parameters) rc = db_stream_set_parameter_values(s, &vya);
  if (rc == 0 && b && b->closing &&
      db_vya_bind_by_name(&vya, ":kwx2", b->archive_time, kOraTimestampBytes, SQLT_TIMESTAMP, nullptr, nullptr) != 0)
    rc = db_stream_statement_error(s, &vya, QO_DB_IO_ERROR, error);
  if (rc == 0 && b && b->open_end &&
      db_vya_bind_by_name(&vya, ":max_date", b->max_date, kOraDateBytes, SQLT_DAT, nullptr, nullptr) != 0)
    rc = db_stream_statement_error(s, &vya, QO_DB_IO_ERROR, error);
  if (rc == 0 && b && b->numtab &&
      db_vya_bind_object(&vya, ":numtab", b->numtab_type, &b->numtab, SQLT_NTY, nullptr) != 0)
    rc = db_stream_statement_error(s, &vya, QO_DB_IO_ERROR, error);
  if (rc == 0) {
    rc = db_vya_execute(&vya, 1);
    if (rc != 0) rc = db_stream_statement_error(s, &vya, rc, error);
    else *rows = db_vya_get_row_count(&vya);
  }
  db_vya_free(&vya);
  return rc;
}

// A closed row whose object already has a history row ending at this archive time.
bool duplicate_history_end(const DB_OCI_ERROR& e) {
  return e.code == 1 && std::u16string_view(e.message).find(u"KWX_CT2") != std::u16string_view::npos;
}

// The current versions of the condition deleted instead of closed (one id, or the id
// collection the binds carry).
int32_t db_archive_delete_current_where(DB_STREAM* s, const std::u16string& table, const std::u16string& condition,
                                        DeleteBinds* b, int64_t* rows) {
  b->closing = false;
  return run_once(s, u"DELETE FROM " + table + u" WHERE " + condition + u" AND kwx_to_date = :max_date", b, rows);
}

int32_t archive_binds(DB_STREAM* s, DeleteBinds* b) {
  b->closing = b->open_end = true;
  db_ora_open_end_date(b->max_date);
  int64_t moment = 0;
  if (int32_t rc = db_archive_stream_moment(s, &moment)) return rc;
  return db_moment_to_ora_timestamp(moment, OraTimeBase::kUtc, b->archive_time);
}

// The current rows of the condition: closed at the archive time, or, when one of them
// already has a history row ending then, deleted.
int32_t close_current_rows(DB_STREAM* s, const std::u16string& table, const std::u16string& condition,
                           DeleteBinds* b, int64_t* rows) {
  if (int32_t rc = archive_binds(s, b)) return rc;
  DB_OCI_ERROR e{};
  int32_t rc = run_once(s,
                        u"UPDATE " + table + u" SET kwx_to_date = :kwx2 WHERE " + condition +
                            u" and kwx_to_date = :max_date",
                        b, rows, &e);
  if (rc != QO_DB_IO_ERROR || !duplicate_history_end(e)) return rc;
  return db_archive_delete_current_where(s, table, condition, b, rows);
}

int32_t S_execute_delete_where(DB_STREAM* s, const std::u16string& table, const std::u16string& condition, DeleteBinds* b,
                    int64_t* rows) {
  return run_once(s, u"DELETE FROM " + table + u" WHERE " + condition, b, rows);
}

// A multiversioned table in schema-edit mode: the deletes-table rows of every matching
// base or adds row, then the adds rows, then the base rows. A condition with the
// stream's parameters (`b`) names each marker once a statement: the deletes-table rows
// of base and adds rows go in two statements then.
int32_t S_schema_edit_delete_where(DB_STREAM* s, const std::u16string& table, const std::u16string& condition,
                                   const DB_REGINFO& r, DeleteBinds* b = nullptr) {
  std::u16string rowid;
  if (int32_t rc = rowid_column(r, &rowid)) return rc;
  const std::u16string adds = db_make_adds_table_name(r.registration_id, r.owner);
  const std::u16string deletes = db_make_deletes_table_name(r.registration_id, r.owner);
  int64_t earlier = 0, rows = 0;
  int32_t rc = 0;
  // The rasters of the base and adds rows about to go: a GeoRaster or ST_Raster value's
  // checked against the rows that stay; logged first, cleaned after.
  int32_t blocks_rc = 0;
  const bool blocks = versioned_block_rasters(s->common.instance, &r, &blocks_rc);
  if (blocks_rc != 0) return blocks_rc;
  QO_RASTERCOLUMN column{};
  const bool objects = db_versioned_object_rasters(s->common.instance, &r, &column, &blocks_rc);
  if (blocks_rc != 0) return blocks_rc;
  const bool bound = b && b->parameters && s->sql_text.param_count > 0;
  std::vector<int64_t> ids[2];
  if (bound && (blocks || objects))
    for (int i = 0; i < 2; ++i)
      if ((rc = bound_row_ids(s, i == 0 ? table : adds, rowid, condition, &ids[i])) != 0) return rc;
  if (objects) {
    // The adds table's ST_Raster values have a trigger of their own; GeoRaster values
    // only the base table's.
    const bool adds_removes = db_raster_storage_kind(column) == kRasterStRaster;
    const std::vector<OraRasterRows> rows = {{table, condition, true}, {adds, condition, adds_removes}};
    if ((rc = refuse_shared_rasters(s, column, rows, bound ? rowid : u"", ids)) != 0) return rc;
  }
  std::optional<OraCommitHold> hold;
  std::vector<DB_LOGFILE_INFO> logs;
  if (blocks) {
    hold.emplace(s->common.instance);
    for (int i = 0; i < 2; ++i) {
      const std::u16string& from = i == 0 ? table : adds;
      rc = bound ? log_versioned_rasters_bound(s, r, from, rowid, ids[i], &logs)
                 : log_versioned_rasters(s, r, from, condition, &logs);
      if (rc != 0) return clean_versioned_rasters(s, r, &logs, rc);
    }
  }
  if (b && b->parameters) {
    for (const std::u16string* from : {&table, &adds}) {
      rc = S_execute_delete_where(
          s, deletes, u"VYR_DELETES_ROW_ID IN (SELECT " + rowid + u" FROM " + *from + u" WHERE " + condition + u")", b,
          &rows);
      earlier += rows;
      if (rc != 0) break;
    }
  } else {
    rc = S_execute_delete_where(s, deletes,
                                u"VYR_DELETES_ROW_ID IN ( SELECT " + rowid + u" FROM " + table + u" WHERE " +
                                    condition + u" UNION SELECT " + rowid + u" FROM " + adds + u" WHERE " + condition +
                                    u")",
                                nullptr, &rows);
    earlier += rows;
  }
  if (rc == 0) rc = S_execute_delete_where(s, adds, condition, b, &rows), earlier += rows;
  if (rc == 0) rc = S_execute_delete_where(s, table, condition, b, &rows);
  if (blocks) rc = clean_versioned_rasters(s, r, &logs, rc);
  if (rc != 0) return rc;
  // The documents no base or adds row names any more go with the rows.
  if (rows > 0 || earlier > 0)
    if (int32_t x = delete_orphan_docs(s, &r)) return x;
  return rows > 0 || earlier > 0 ? 0 : QO_NO_ROWS_DELETED;
}

// The rows of a checked condition of a table, registered or not.
int32_t S_delete_where(DB_STREAM* s, const std::u16string& table, const DB_REGINFO* r,
                       const std::u16string& condition, DeleteBinds* b = nullptr) {
  if (int32_t rc = refuse_dependents(r, s->common.instance)) return rc;
  if (versioned_tables_deleted(s, r)) {
    if (int32_t rc = refuse_versioned(s, r)) return rc;
    return S_schema_edit_delete_where(s, table, condition, *r);
  }
  DeleteBinds none;
  if (!b) b = &none;
  int64_t rows = 0;
  const bool closing = r && (r->object_flags & DB_REG_ARCHIVING);
  // A versioned table's base rows (its edits moved to the base): a GeoRaster or
  // ST_Raster value's raster checked against the rows that stay; block-table rasters
  // logged first, those no other version names removed after.
  int32_t blocks_rc = 0;
  const bool blocks = versioned_block_rasters(s->common.instance, r, &blocks_rc);
  if (blocks_rc != 0) return blocks_rc;
  QO_RASTERCOLUMN column{};
  const bool objects = db_versioned_object_rasters(s->common.instance, r, &column, &blocks_rc);
  if (blocks_rc != 0) return blocks_rc;
  // The log's query and the check bind no list.
  if ((blocks || objects) && b->numtab) return QO_OPERATION_NOT_AVAILABLE;
  std::u16string rowid;
  std::vector<int64_t> ids;
  if ((blocks || objects) && b->parameters && s->sql_text.param_count > 0) {
    if (int32_t rc = rowid_column(*r, &rowid)) return rc;
    if (int32_t rc = bound_row_ids(s, table, rowid, condition, &ids)) return rc;
  }
  if (objects) {
    const std::u16string adds = db_make_adds_table_name(r->registration_id, r->owner);
    const std::vector<OraRasterRows> rows = {{table, condition, true},
                                             {adds, u"", db_raster_storage_kind(column) == kRasterStRaster}};
    const std::vector<int64_t> both[2] = {ids, {}};
    if (int32_t rc = refuse_shared_rasters(s, column, rows, rowid, both)) return rc;
  }
  std::optional<OraCommitHold> hold;
  std::vector<DB_LOGFILE_INFO> logs;
  if (blocks) {
    hold.emplace(s->common.instance);
    const int32_t rc = rowid.empty() ? log_versioned_rasters(s, *r, table, condition, &logs)
                                     : log_versioned_rasters_bound(s, *r, table, rowid, ids, &logs);
    if (rc != 0) return clean_versioned_rasters(s, *r, &logs, rc);
  }
  int32_t rc = closing ? close_current_rows(s, table, condition, b, &rows) : S_execute_delete_where(s, table, condition, b, &rows);
  if (blocks) rc = clean_versioned_rasters(s, *r, &logs, rc);
  if (rc != 0) return rc;
  // The documents and rasters of the rows gone go with them; an archived row closed
  // keeps its own.
  if (rows > 0 && !closing) {
    if (int32_t x = delete_orphan_docs(s, r)) return x;
    if (!blocks)
      if (int32_t x = delete_orphan_rasters(s, r)) return x;
  }
  return rows > 0 ? 0 : QO_NO_ROWS_DELETED;
}

// The registration of a table by the name a client gave; none for a table without one.
int32_t registration_of(DB_STREAM* s, const std::u16string& name, DB_REGINFO* out, bool* registered) {
  *registered = false;
  const DB_INSTANCE_HOOKS& hooks = s->common.instance->common.hooks;
  if (!hooks.registration_by_name_hook) return 0;
  const int rc = hooks.registration_by_name_hook(hooks.server_context, name.c_str(), out);
  if (rc == QO_TABLE_NOREGISTERED) return 0;
  if (rc != 0) return rc;
  *registered = true;
  return 0;
}

// The ids of a registered table's list, in one statement over the admin schema's number
// collection: never a text that grows with the list.
int32_t delete_id_collection(DB_STREAM* s, const DB_REGINFO& r, const int64_t* ids, int32_t count) {
  DB_INSTANCE* inst = s->common.instance;
  std::u16string table, rowid;
  if (int32_t rc = registered_name(r, &table)) return rc;
  if (int32_t rc = rowid_column(r, &rowid)) return rc;
  DeleteBinds b;
  const std::string type = vyr::core::narrow(inst->admin_schema.c_str()) + ".VYRNUMTAB";
  if (db_type_get_tdo(inst, type.c_str(), &b.numtab_type) != 0) {
    s->common.xerr = inst->common.xerr;
    return QO_DB_IO_ERROR;
  }
  int32_t rc = db_state_id_collection(s, ids, count, &b.numtab);
  if (rc == 0) {
    const std::u16string condition = rowid + u" IN (select /*+ CARDINALITY (t 1) */ t.column_value from table (CAST "
                                             u"(:numtab as " +
                                     inst->admin_schema + u".vyrnumtab)) t) ";
    rc = S_delete_where(s, table, &r, condition, &b);
    // A list is done when no row of it is left, deleted now or before.
    if (rc == QO_NO_ROWS_DELETED) rc = 0;
  }
  if (b.numtab) db_object_free(inst, b.numtab);
  return rc;
}

// The ids as literal lists of 150 at most: a batch that deletes nothing is no failure,
// the first failing batch ends the call.
int32_t delete_id_batches(DB_STREAM* s, const std::u16string& table, const DB_REGINFO* r, const std::u16string& key,
                          const int64_t* ids, int32_t count) {
  return vyr::common::db_delete_by_id_conditions(
      vyr::common::db_id_in_conditions(key, ids, size_t(count > 0 ? count : 0), kIdsPerBatch),
      [&](const std::u16string& condition) { return S_delete_where(s, table, r, condition); });
}

}  // namespace

// The exports' bodies.
int32_t export_delete_row(DB_STREAM* s, const DB_REGINFO* reg, int64_t row_id) {
  if (!s || !s->common.instance || !reg) return QO_INVALID_POINTER;
  vyr_xerr_clear(&s->common.xerr);
  try {
    if (int32_t rc = refuse_dependents(reg, s->common.instance)) return rc;
    if (int32_t rc = refuse_versioned(s, reg)) return rc;
    std::u16string table, rowid;
    if (int32_t rc = registered_name(*reg, &table)) return rc;
    if (reg->object_flags & DB_REG_LAYER) {
      QO_LAYER* layer = nullptr;
      if (int rc = DB_layer_get_info_by_table_name(s->common.instance, s, table.c_str(), nullptr, stream_user(s).c_str(),
                                                   &layer))
        return rc;
    }
    if (int32_t rc = rowid_column(*reg, &rowid)) return rc;
    const std::u16string condition = rowid + u" = " + vyr::common::db_decimal(row_id);
    const int32_t rc = S_delete_where(s, table, reg, condition);
    return rc == QO_NO_ROWS_DELETED ? QO_ROW_NOEXIST : rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int32_t export_delete_where(DB_STREAM* s, const VYRWCHAR* table, const VYRWCHAR* where) {
  if (!s || !s->common.instance || !table) return QO_INVALID_POINTER;
  vyr_xerr_clear(&s->common.xerr);
  try {
    OraTableName name;
    if (int rc = db_parse_table_name(table, stream_user(s), &name)) return rc;
    std::u16string condition;
    if (int32_t rc = condition_of(where, &condition)) return rc;
    if (int rc = db_row_lock_set_edit_where(s, where)) return rc;
    const std::u16string target = name.owner + u"." + name.table;
    DB_REGINFO reg{};
    bool registered = false;
    if (int32_t rc = registration_of(s, target, &reg, &registered)) return rc;
    return S_delete_where(s, target, registered ? &reg : nullptr, condition);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int32_t export_delete_by_ids(DB_STREAM* s, const DB_REGINFO* reg, const int64_t* ids, int32_t count) {
  if (!s || !s->common.instance) return QO_INVALID_POINTER;
  vyr_xerr_clear(&s->common.xerr);
  if (count <= 0) return 0;
  if (!ids) return QO_INVALID_POINTER;
  try {
    if (s->state_edits.noreg_dml_mode) {
      if (!s->query.table[0] || !s->state_edits.key_column[0]) return QO_NOT_SET_UP;
      const std::u16string table = std::u16string(s->query.owner) + u"." + s->query.table;
      OraColumnName key;
      if (int rc = db_parse_column_name(s->state_edits.key_column, s->query.owner, &key)) return rc;
      if (int rc = db_ddl_name_check(key.column)) return rc;
      return delete_id_batches(s, table, nullptr, key.column, ids, count);
    }
    if (!reg) return QO_INVALID_POINTER;
    if (int32_t rc = refuse_dependents(reg, s->common.instance)) return rc;
    if (int32_t rc = refuse_versioned(s, reg)) return rc;
    // Schema-edit deletes run three statements over the list, and a versioned table's
    // rasters are logged by a query of the rows: literal batches there.
    int32_t blocks_rc = 0;
    const bool blocks = versioned_block_rasters(s->common.instance, reg, &blocks_rc);
    if (blocks_rc != 0) return blocks_rc;
    QO_RASTERCOLUMN column{};
    const bool objects = db_versioned_object_rasters(s->common.instance, reg, &column, &blocks_rc);
    if (blocks_rc != 0) return blocks_rc;
    if (versioned_tables_deleted(s, reg) || blocks || objects) {
      std::u16string table, rowid;
      if (int32_t rc = registered_name(*reg, &table)) return rc;
      if (int32_t rc = rowid_column(*reg, &rowid)) return rc;
      return delete_id_batches(s, table, reg, rowid, ids, count);
    }
    // Its delete where takes the documents along.
    return delete_id_collection(s, *reg, ids, count);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int32_t export_init_delete_table(DB_STREAM* s, const VYRWCHAR* table, const VYRWCHAR* where) {
  if (!s || !s->common.instance || !table) return QO_INVALID_POINTER;
  vyr_xerr_clear(&s->common.xerr);
  OraChangeStream* c = db_change_stream(s);
  if (!c) return QO_OUT_OF_MEMORY;
  try {
    OraTableName name;
    if (int rc = db_parse_table_name(table, stream_user(s), &name)) return rc;
    std::u16string text;
    if (int rc = vyr::common::db_sql_edit_where(where, &text)) return rc;
    // The rows the delete is about to remove, for the row locks' conflict test.
    if (int rc = db_row_lock_set_edit_where(s, where)) return rc;
    c->delete_target = name.owner + u"." + name.table;
    c->delete_where = text;
    c->delete_prepared = 0;
    db_vya_free(&s->edit.remove);
    db_vya_init(s->common.instance, &s->edit.remove);
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int32_t export_execute_delete_table(DB_STREAM* s, const DB_REGINFO* reg) {
  if (!s || !s->common.instance) return QO_INVALID_POINTER;
  OraChangeStream* c = s->change;
  if (!c || c->delete_target.empty()) return QO_NOT_SET_UP;
  const DB_REGINFO* r = reg && reg->registration_id > 0 ? reg : nullptr;
  if (int32_t rc = refuse_dependents(r, s->common.instance)) return rc;
  if (int32_t rc = refuse_versioned(s, r)) return rc;
  DB_VYA* vya = &s->edit.remove;
  try {
    // A versioned table's base rows with rasters outside their rows or in object values
    // (its edits moved to the base): their rasters are logged or checked by a query of
    // the rows before they go, the stream's parameters bound on each statement.
    int32_t blocks_rc = 0;
    QO_RASTERCOLUMN column{};
    const bool blocks = versioned_block_rasters(s->common.instance, r, &blocks_rc);
    if (blocks_rc != 0) return blocks_rc;
    const bool objects = db_versioned_object_rasters(s->common.instance, r, &column, &blocks_rc);
    if ((blocks || objects) && !versioned_tables_deleted(s, r)) {
      std::u16string condition;
      if (int32_t rc = prepared_condition_of(c->delete_where, &condition)) return rc;
      DeleteBinds b;
      b.parameters = true;
      return S_delete_where(s, c->delete_target, r, condition, &b);
    }
    if (blocks_rc != 0) return blocks_rc;
    // In schema-edit mode a multiversioned table's deletes, adds and base tables are
    // written one statement each, the stream's parameters bound on every one: the
    // prepared form would cover the base table alone.
    if (versioned_tables_deleted(s, r)) {
      std::u16string condition;
      if (int32_t rc = prepared_condition_of(c->delete_where, &condition)) return rc;
      DeleteBinds b;
      b.parameters = true;
      return S_schema_edit_delete_where(s, c->delete_target, condition, *r, &b);
    }
    if (!c->delete_prepared) {
      std::u16string sql = u"DELETE FROM " + c->delete_target;
      if (!c->delete_where.empty()) {
        std::u16string condition;
        if (int32_t rc = prepared_condition_of(c->delete_where, &condition)) return rc;
        sql += u" WHERE " + condition;
      }
      db_vya_free(vya);
      db_vya_init(s->common.instance, vya);
      vya->bind_count = s->sql_text.param_count;
      int32_t rc = db_stream_prepare_stmt(s, vya, sql.c_str());
      if (rc != 0) return rc > 0 ? db_map_execute_error(s->common.instance, rc) : rc;
      c->delete_prepared = 1;
    }
    if (s->sql_text.param_count > 0)
      if (int32_t rc = db_stream_set_parameter_values(s, vya)) return rc;
    int32_t rc = db_vya_execute(vya, 1);
    if (rc != 0) {
      // The next execute prepares again.
      rc = db_stream_statement_error(s, vya, rc, nullptr);
      c->delete_prepared = 0;
      return rc;
    }
    if (db_vya_get_row_count(vya) <= 0) return QO_NO_ROWS_DELETED;
    if (int32_t x = delete_orphan_docs(s, r)) return x;
    // An archiving table's closed rows keep their rasters.
    return r && (r->object_flags & DB_REG_ARCHIVING) ? 0 : delete_orphan_rasters(s, r);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::ora::deletes

namespace vyr::ora {

int32_t db_refuse_plain_versioned_edit(const DB_STREAM* s, const DB_REGINFO* r) {
  if (!r || !(r->object_flags & DB_REG_MULTIVERSION) || deletes::edits_to_base(s, r)) return 0;
  return s->state_edits.schema_edit_mode != 1 ? QO_NOT_SET_UP : 0;
}

}  // namespace vyr::ora

extern "C" {

int DB_stream_delete_row(DB_STREAM* s, const DB_REGINFO* reg, int64_t row_id) {
  return vyr::ora::deletes::export_delete_row(s, reg, row_id);
}

int DB_stream_delete_where(DB_STREAM* s, const VYRWCHAR* table, const VYRWCHAR* where) {
  return vyr::ora::deletes::export_delete_where(s, table, where);
}

int DB_stream_delete_by_ids(DB_STREAM* s, const DB_REGINFO* reg, const int64_t* ids, int32_t count) {
  return vyr::ora::deletes::export_delete_by_ids(s, reg, ids, count);
}

int DB_stream_init_delete_table(DB_STREAM* s, const VYRWCHAR* table, const VYRWCHAR* where) {
  return vyr::ora::deletes::export_init_delete_table(s, table, where);
}

int DB_stream_execute_delete_table(DB_STREAM* s, const DB_REGINFO* reg) {
  return vyr::ora::deletes::export_execute_delete_table(s, reg);
}

}  // extern "C"
