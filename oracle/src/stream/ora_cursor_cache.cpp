/*
 * Builds, hands out and tears down a connection's cached statements and array pools, reached
 * through inst->caches. SGA_Param has to run first: it sets the cursor limit and makes the empty
 * pools, and until then the lookups return null or an out-of-memory code. Callers report a
 * prepared statement through db_cache_stmt_prepared and offer it back through a release call,
 * which as a rule closes it only when the shared count open_cached is over the limit.
 * db_cache_free detaches streams, logs the hits and frees the caches.
 */
#include "stream/ora_cursor_cache.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>

#include "statement/ora_error.h"
#include "stream/ora_feature_fetch.h"
#include "stream/ora_stream.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/oci/oci.h"

namespace vyr::ora {

namespace {

// Used when neither the DBMS nor the server's configuration table gives a figure; the cursor limit
// is then 300 * 0.8 = 240.
constexpr int32_t kFallbackOpenCursors = 300;
constexpr int32_t kPointsEntries = 50;
// Both text sizes are in bytes, while the buffers hold UTF-16 units, so half as many are
// allocated: 512 for the error, 2000 for the parameter's text.
constexpr int32_t kErrorTextBytes = 1024;
constexpr int32_t kParameterTextBytes = 4000;

VYR_ERRLOG* log_of(DB_INSTANCE* inst) { return inst->common.log; }

// Initialises the statement again for the same instance, so that its cache entry can be prepared
// anew after the cursor is closed.
void free_statement(DB_VYA& vya) {
  DB_INSTANCE* inst = vya.instance;
  db_vya_free(&vya);
  db_vya_init(inst, &vya);
}

// Has to run before db_vya_free, since the error is read through the statement.
void record_statement_error(DB_INSTANCE* inst, DB_VYA* vya) {
  DB_OCI_ERROR e;
  db_vya_get_error(&e, vya);
  db_instance_set_dbms_error(inst, &e);
}

// Swapping with an empty vector gives the memory back, where clear() would keep the capacity. With
// arrays_made reset, the next db_cache_archive_diff_arrays_init allocates again.
void free_diff_arrays(OraArchiveDifferences& d) {
  std::vector<int64_t>().swap(d.fetched_ids);
  std::vector<uint8_t>().swap(d.least);
  std::vector<uint8_t>().swap(d.greatest);
  std::vector<int16_t>().swap(d.indicators);
  d.arrays_made = false;
}

}  // namespace

// Runs an anonymous block whose handler catches exceptions and returns them in :sql_code and
// :error_string. A failure therefore shows either as a failed call or as a successful one with a
// nonzero sql_code; both give QO_DB_IO_ERROR. *value is written only on success, from the integer
// result.
int32_t db_cache_get_dbms_parameter(DB_INSTANCE* inst, const VYRWCHAR* name, int32_t* value) {
  if (!inst || !name || !value) return QO_INVALID_POINTER;
  // The package's success constant where the engine's packages are installed.
  const std::u16string code = inst->admin_tables && inst->system_tables
                                  ? inst->admin_schema + u".vyr_util.QO_SUCCESS"
                                  : std::u16string(u"0");
  const std::u16string sql =
      u"BEGIN /* Wendal plsql */   :rval:= dbms_utility.get_parameter_value(:nval,:ival,:sval);:sql_code := " + code +
      u"; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;";
  DB_VYA vya;
  db_vya_init(inst, &vya);
  vya.bind_count = 6;
  int32_t rval = 0, ival = 0, sql_code = 0;
  std::u16string parameter(name);
  std::u16string sval(kParameterTextBytes / 2, u'\0'), error(kErrorTextBytes / 2, u'\0');
  sb2 ind[6] = {};
  uint16_t error_length = 0;
  int32_t rc = db_vya_prepare_stmt(&vya, sql.c_str());
  if (rc == 0) rc = db_vya_bind_by_name(&vya, ":rval", &rval, sizeof rval, SQLT_INT, &ind[0], nullptr);
  // The name goes as a terminated string, so its length counts the closing zero: open_cursors has
  // 12 characters and is bound with 26 bytes.
  if (rc == 0)
    rc = db_vya_bind_by_name(&vya, ":nval", parameter.data(), int32_t((parameter.size() + 1) * 2), SQLT_STR, &ind[1],
                             nullptr);
  if (rc == 0) rc = db_vya_bind_by_name(&vya, ":ival", &ival, sizeof ival, SQLT_INT, &ind[2], nullptr);
  if (rc == 0) rc = db_vya_bind_by_name(&vya, ":sval", sval.data(), kParameterTextBytes, SQLT_STR, &ind[3], nullptr);
  if (rc == 0) rc = db_vya_bind_by_name(&vya, ":sql_code", &sql_code, sizeof sql_code, SQLT_INT, &ind[4], nullptr);
  if (rc == 0)
    rc = db_vya_bind_by_name(&vya, ":error_string", error.data(), kErrorTextBytes, SQLT_STR, &ind[5], &error_length);
  if (rc == 0) rc = db_vya_execute(&vya, 1);
  if (rc != 0) {
    // A positive code has a DBMS error to fetch from the statement; for a negative one none is
    // recorded.
    if (rc > 0) record_statement_error(inst, &vya);
    db_vya_free(&vya);
    return QO_DB_IO_ERROR;
  }
  db_vya_free(&vya);
  if (sql_code != 0) {
    std::u16string text = u"Error executing dbms_utility function ";
    if (ind[5] != -1) text += std::u16string(error.c_str());
    db_xerr_set(&inst->common.xerr, QO_DB_IO_ERROR, sql_code, text.c_str(), nullptr);
    return QO_DB_IO_ERROR;
  }
  *value = ival;
  return 0;
}

// The second source of the open cursor setting: 0 with *value set, -1 when no row qualifies, else
// QO_DB_IO_ERROR. The query drops settings below 300, so a stored 200 looks like no setting at all
// and SGA_Param falls back to 300.
int32_t S_check_server_config_for_open_cursors(DB_INSTANCE* inst, int32_t* value) {
  if (!inst || !value) return QO_INVALID_POINTER;
  const std::u16string sql = u"SELECT NUM_PROP_VALUE FROM   " + inst->admin_schema +
                             u".server_config WHERE  PROP_NAME = 'OPEN_CURSORS' AND NUM_PROP_VALUE >= 300 ";
  DB_VYA vya;
  db_vya_init(inst, &vya);
  vya.define_count = 1;
  int32_t fetched = 0;
  sb2 ind = 0;
  int32_t rc = db_vya_prepare_stmt(&vya, sql.c_str());
  if (rc == 0) {
    rc = db_vya_define_by_pos(&vya, 1, &fetched, sizeof fetched, SQLT_INT, &ind, nullptr, nullptr);
    if (rc != 0) {
      DB_OCI_ERROR e;
      db_vya_get_error(&e, &vya);
      MUB_print_vyrerr(nullptr, VYR_LOG_DIAG, "S_check_server_config_for_open_cursors OCI Bind Error (%d).\n", e.code);
      db_instance_set_dbms_error(inst, &e);
      db_vya_free(&vya);
      return QO_DB_IO_ERROR;
    }
    // One iteration also fetches the first row into the define, which is why 1403, no data found,
    // can come back from here.
    rc = db_vya_execute(&vya, 1);
  }
  if (rc == 1403) {
    db_vya_free(&vya);
    return -1;
  }
  if (rc != 0) {
    DB_OCI_ERROR e;
    db_vya_get_error(&e, &vya);
    MUB_print_vyrerr(log_of(inst), VYR_LOG_ERROR,
                     "S_check_server_config_for_open_cursors: OCI Execute/Fetch Error (%d).\n", e.code);
    db_instance_set_dbms_error(inst, &e);
    db_vya_free(&vya);
    return QO_DB_IO_ERROR;
  }
  db_vya_free(&vya);
  if (fetched != 0 && ind != -1) *value = fetched;
  return 0;
}

// Builds the whole set before it touches the instance, so a failed allocation there returns
// QO_OUT_OF_MEMORY and leaves earlier caches in place. Called again, it replaces them.
int32_t SGA_Param(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  int32_t open_cursors = 0;
  if (db_cache_get_dbms_parameter(inst, u"open_cursors", &open_cursors) != 0 &&
      S_check_server_config_for_open_cursors(inst, &open_cursors) != 0)
    open_cursors = kFallbackOpenCursors;
  MUB_print_vyrerr(log_of(inst), VYR_LOG_DIAG, "SGA_Param - Open_Cursors: %d\n", open_cursors);
  try {
    auto caches = std::make_unique<OraCursorCaches>();
    // Leaves a fifth of the session's cursors outside the cache's limit: 1000 open cursors give
    // 800.
    caches->cursor_limit = int32_t(open_cursors * 0.8);
    // Each pool starts with one empty head entry.
    caches->attr_pool.push_back(std::make_unique<OraAttrEntry>());
    caches->feature_pool.push_back(std::make_unique<OraFeatureEntry>());
    caches->spix_pool.push_back(std::make_unique<OraSpixEntry>());
    caches->points_entries.resize(kPointsEntries);
    // The statements of all entries are initialised here because db_cache_free later frees them
    // all, used or not.
    for (OraPointsEntry& e : caches->points_entries)
      for (DB_VYA& v : e.statements) db_vya_init(inst, &v);
    caches->points.capacity = kPointsEntries;
    // The old set goes only once the new one is complete. db_cache_free sets inst->caches to null,
    // so the assignment has to follow it.
    if (inst->caches) db_cache_free(inst);
    inst->caches = caches.release();
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

OraCursorCaches* db_caches(DB_INSTANCE* inst) {
  if (!inst) return nullptr;
  return inst->caches;
}

// To be called once a prepare has succeeded. The prepared flag makes an entry count once: a
// further call returns before open_cached goes up again.
void db_cache_stmt_prepared(DB_INSTANCE* inst, DB_CACHED_CURSOR* entry) {
  if (!entry || entry->prepared) return;
  entry->prepared = 1;
  if (OraCursorCaches* c = db_caches(inst)) ++c->open_cached;
}

// Closes a statement only if it was used exactly once and the count is over the limit. With a
// limit of 240, such a statement is closed at 241 open and kept at 240. The entry itself stays,
// reset to be prepared and counted again.
void db_cache_stmt_release(DB_INSTANCE* inst, DB_CACHED_CURSOR* entry) {
  OraCursorCaches* c = inst ? inst->caches : nullptr;
  if (!c || !entry || !entry->prepared) return;
  // A statement used more than once has proved itself and stays whatever the count.
  if (entry->uses != 1 || c->open_cached <= c->cursor_limit) return;
  free_statement(entry->statement);
  entry->uses = 0;
  entry->prepared = 0;
  --c->open_cached;
}

// Looks at neither the count nor the uses: with logfile_cursors_off or proxy_active set, the
// statement is closed and its buffer freed at once. Otherwise the entry stays cached as it is.
void db_cache_logfile_stmt_release(DB_INSTANCE* inst, DB_CACHED_CURSOR* entry) {
  if (!inst || !entry) return;
  if (!inst->logfile_cursors_off && !inst->proxy_active) return;
  free_statement(entry->statement);
  entry->uses = 0;
  // The count goes down only for an entry marked prepared, so this test has to come before the
  // flag is cleared.
  if (entry->prepared && inst->caches) --inst->caches->open_cached;
  entry->prepared = 0;
  std::free(entry->buffer);
  entry->buffer = nullptr;
}

// The first non-empty name wins and later calls change nothing. The result is 0 even when nothing
// was stored, so it does not tell whether the name was kept.
int32_t db_cache_remember_config_schema(DB_INSTANCE* inst, const VYRWCHAR* schema) {
  OraCursorCaches* c = db_caches(inst);
  if (c && schema && c->config_schema.empty()) c->config_schema = schema;
  return 0;
}

// Finds the registration's entry by linear search, or adds one with its two insert statements
// initialised. Entries are held by pointer, so an address handed out survives the list's growth,
// until db_cache_versioned_cursors_free clears the list.
int32_t db_cache_versioned_cursors_get(DB_INSTANCE* inst, int32_t registration_id, DB_VERSIONED_CURSORS** out) {
  if (!out) return QO_INVALID_POINTER;
  *out = nullptr;
  OraCursorCaches* c = db_caches(inst);
  if (!c) return QO_OUT_OF_MEMORY;
  for (auto& e : c->versioned)
    if (e->registration_id == registration_id) {
      *out = e.get();
      return 0;
    }
  try {
    auto e = std::make_unique<DB_VERSIONED_CURSORS>();
    e->registration_id = registration_id;
    db_vya_init(inst, &e->adds_insert.statement);
    db_vya_init(inst, &e->deletes_insert.statement);
    c->versioned.push_back(std::move(e));
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  *out = c->versioned.back().get();
  return 0;
}

// A repeated call keeps the existing four entries. Their order matters, because the teardown
// labels them by position: F# insert, S# insert, F# delete by logfile, S# delete by logfile.
int32_t db_cache_versioned_cursors_add_block(DB_VERSIONED_CURSORS* entry) {
  if (!entry) return QO_INVALID_POINTER;
  if (entry->block) return 0;
  entry->block.reset(new (std::nothrow) DB_CACHED_CURSOR[4]);
  return entry->block ? 0 : QO_OUT_OF_MEMORY;
}

// Sizes the row arrays for count rows, rounded up to whole thousands: 0 and 1 give 1000, 1000
// stays 1000, 1001 gives 2000. Resizing can move the arrays, so addresses bound from them earlier
// have to be bound again.
int32_t db_cache_archive_cursors_grow(DB_ARCHIVE_CURSORS* e, int32_t count) {
  if (!e) return QO_INVALID_POINTER;
  constexpr int32_t kStep = 1000;
  const int32_t rows = count <= 0 ? kStep : (count + kStep - 1) / kStep * kStep;
  static const int16_t kLengths[4] = {8, 8, 7, 36};
  static const uint8_t kOpenEnd[7] = {199, 199, 12, 31, 24, 60, 60};  // 9999-12-31 23:59:59
  try {
    e->object_ids.resize(size_t(rows));
    e->row_ids.resize(size_t(rows));
    e->indicators.assign(size_t(rows), 0);
    for (int k = 0; k < 4; ++k) e->lengths[k].assign(size_t(rows), kLengths[k]);
    e->open_end.resize(size_t(rows) * 7);
    // The open end date is repeated for each row, 7 bytes apart, so row 2 starts at byte 14.
    for (int32_t r = 0; r < rows; ++r) std::copy(kOpenEnd, kOpenEnd + 7, e->open_end.begin() + r * 7);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  e->capacity = rows;
  return 0;
}

// Follows the search and pointer rules of db_cache_versioned_cursors_get. A new entry joins the
// list only after its arrays are made, so a failed allocation leaves no half-built entry behind.
int32_t db_cache_archive_cursors_get(DB_INSTANCE* inst, int32_t registration_id, DB_ARCHIVE_CURSORS** out) {
  if (!out) return QO_INVALID_POINTER;
  *out = nullptr;
  OraCursorCaches* c = db_caches(inst);
  if (!c) return QO_OUT_OF_MEMORY;
  for (auto& e : c->archive)
    if (e->registration_id == registration_id) {
      *out = e.get();
      return 0;
    }
  try {
    auto e = std::make_unique<DB_ARCHIVE_CURSORS>();
    e->registration_id = registration_id;
    for (DB_CACHED_CURSOR& s : e->statements) db_vya_init(inst, &s.statement);
    if (int32_t rc = db_cache_archive_cursors_grow(e.get(), 0)) return rc;
    c->archive.push_back(std::move(e));
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  *out = c->archive.back().get();
  return 0;
}

namespace {

// The close's statistics line of each named statement, in the enumeration's order; %U
// the admin schema.
const char* const kNamedStatementLines[] = {
    "Cached Logfile Delete Hits: %d\n",
    "Cached VYR_LOGFILE_DATA Insert Hits: %d\n",
    "Cached Logfile Insert Hits: %d\n",
    "Cached Logfile Query Hits: %d\n",
    "Cached Count Logfile Query Hits: %d\n",
    "Cached Count ALL_CATALOG Query Hits: %d\n",
    "Cached Select Time_Last_Modified Query Hits: %d\n",
    "Cached Update Time_Last_Modified Query Hits: %d\n",
    "Cached Select Logpool_Table_names Query Hits: %d\n",
    "Cached Select Logpool_Id_in_use Query Hits: %d\n",
    "Cached Delete Logpool_by_id Query Hits: %d\n",
    "Cached Insert Logpool_id Query Hits: %d\n",
    "Cached Count Session Logfile Query Hits: %d\n",
    "Cached Update Logfile Name Query Hits: %d\n",
    "Cached Select Log_Lid_Gen Sequence Query Hits: %d\n",
    "Cached Session LOGFILE_DATA Insert Hits: %d\n",
    "Cached Select Sequence Increment Hits: %d\n",
    "Cached Get Row State base Hits: %d\n",
    "Cached Get Registration Scan Hits: %d\n",
    "Cached Sel Col Privs Hits: %d\n",
    "Cached Sel PK Info Hits: %d\n",
    "Cached Sel Def Val Hits: %d\n",
    "Cached Sel 1Col UK Idx Hits: %d\n",
    "Cached Sel St grid sz Hits: %d\n",
    "Cached Sel Sdo idx dims Hits: %d\n",
    "Cached Chk Auto Incr Hits: %d\n",
    "Cached Chk Auto Incr Nowner Hits: %d\n",
    "Cached Chk 12c Identity Hits: %d\n",
    "Cached %U.TABLE_REGISTRY (id) Query Hits: %d\n",
    "Cached %U.TABLE_REGISTRY (owner:table) Query Hits: %d\n",
    "Cached %U.COLUMN_REGISTRY (owner:table) Query Hits: %d\n",
    "Cached %U.VERSIONS (owner:table) Query Hits: %d\n",
    "Cached %U.VERSIONS (Id) Query Hits: %d\n",
    "Cached %U.KWX_tables_last_modified (Name) Query Hits: %d\n",
    "Cached %U.KWX_tables_last_modified (List) Query Hits: %d\n",
    "Cached Add_table_lock Query Hits: %d\n",
    "Cached Delete_table_lock Query Hits: %d\n",
    "Cached New_edit_state Query Hits: %d\n",
    "Cached Trim_state Query Hits: %d\n",
    "Cached Change_version_state Query Hits: %d\n",
    "Cached Change_version_state_in_trans Query Hits: %d\n",
    "Cached Add_state_lock Query Hits: %d\n",
    "Cached Delete_state_lock Query Hits: %d\n",
    "Cached Rowid_range_from_pipe Query Hits: %d\n",
    "Cached Rowid_range_return_to_pipe Query Hits: %d\n",
    "Cached Add_object_lock Query Hits: %d\n",
    "Cached Del_object_lock Query Hits: %d\n",
    "Cached VYR_LOGFILE_DATA Delete Hits: %d\n",
    "Cached open_state Query Hits: %d\n",
    "Cached close_state Query Hits: %d\n",
    "Cached %U.version_util.touch_lineage Query Hits: %d\n",
    "Cached Autonomous Trans Check_TLM Hits: %d\n",
    "Cached Delete_state_list Query Hits: %d\n",
    "Cached Max Registration Id Hits: %d\n",
    "Cached Get Mod MVTables Scan Hits: %d\n",
    "Cached Get Mod MVTables By Logfile Scan Hits: %d\n",
    "Cached Temporary UUID table inserts Hits: %d\n",
    "Cached Select Tag Id Hits: %d\n",
    "Cached Get Server Status Hits: %d\n",
    "Cached Select max layer id Hits: %d\n",
    "Cached Get pinfo by server id Hits: %d\n",
    "Cached Read server config Hits: %d\n",
    "Cached del_mvmod_base Query Hits: %d\n",
    "Cached Delete all locks by Id Hits: %d\n",
    "Cached Delete pinfo Hits: %d\n",
    "Cached check_instance_tlm Hits: %d\n",
    "Cached get_instance_tlm Hits: %d\n",
    "Cached ST_GEOM Auth SRID Hits: %d\n",
};
// A statement added to the enumeration without its line stops the build. The order is not checked:
// a new line has to stand at its enumerator's position.
static_assert(sizeof kNamedStatementLines / sizeof *kNamedStatementLines == size_t(OraNamedStatement::kCount));

// Where the row-count lines stand among the named statements' lines.
constexpr int32_t kRowCountLinesAt = 52;

}  // namespace

// Does what db_cache_stmt_release does, for a statement whose use count and prepared flag are kept
// outside a DB_CACHED_CURSOR. Both apply the same rule to the same count, so they have to change
// together.
void db_cache_stmt_release_parts(DB_INSTANCE* inst, DB_VYA* statement, int32_t* uses, int32_t* prepared) {
  OraCursorCaches* c = inst ? inst->caches : nullptr;
  if (!c || !statement || !uses || !prepared || !*prepared) return;
  if (*uses != 1 || c->open_cached <= c->cursor_limit) return;
  free_statement(*statement);
  *uses = 0;
  *prepared = 0;
  --c->open_cached;
}

void db_cache_clear_stmts(DB_INSTANCE* inst) {
  OraCursorCaches* c = inst ? inst->caches : nullptr;
  if (!c) return;
  for (DB_CACHED_CURSOR& e : c->named) {
    e.prepared = 0;
    e.uses = 0;
    e.buffer = nullptr;
  }
}

// The entry is part of the cache set, so the pointer is good until db_cache_free. kCount itself is
// refused with null.
DB_CACHED_CURSOR* db_cache_named_stmt(DB_INSTANCE* inst, OraNamedStatement which) {
  OraCursorCaches* c = db_caches(inst);
  const int32_t k = int32_t(which);
  if (!c || k < 0 || k >= int32_t(OraNamedStatement::kCount)) return nullptr;
  return &c->named[k];
}

// Finds the table's entry or adds one. The comparison is exact, so ROADS and roads get separate
// statements.
DB_CACHED_CURSOR* db_cache_row_count_stmt(DB_INSTANCE* inst, const VYRWCHAR* table) {
  OraCursorCaches* c = db_caches(inst);
  if (!c || !table) return nullptr;
  for (auto& r : c->row_counts)
    if (r->table == table) return &r->cursor;
  try {
    c->row_counts.push_back(std::make_unique<OraRowCountStatement>());
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  c->row_counts.back()->table = table;
  return &c->row_counts.back()->cursor;
}

// Logs the uses of the prepared statements, then frees all of them, prepared or not. For
// registration 12 with 3 uses of its adds insert, the line reads "Table Reg [12]    A12: 3".
void db_cache_versioned_cursors_free(DB_INSTANCE* inst) {
  OraCursorCaches* c = inst ? inst->caches : nullptr;
  if (!c) return;
  VYR_ERRLOG* log = log_of(inst);
  if (!c->versioned.empty()) MUB_print_vyrerr(log, VYR_LOG_DIAG, "Cached Versioned Delta and Spatial Tables Cursor Hits.\n\n");
  for (auto& v : c->versioned) {
    // One line a registration: the uses of each statement it prepared.
    std::string line = "Table Reg [" + std::to_string(v->registration_id) + "] ";
    const std::string reg = std::to_string(v->registration_id);
    if (v->adds_insert.prepared) line += "   A" + reg + ": " + std::to_string(v->adds_insert.uses) + " ";
    if (v->deletes_insert.prepared) line += "   D" + reg + ": " + std::to_string(v->deletes_insert.uses) + " Inserts\n";
    static const char* const kBlockLabels[4] = {"   \tF# Insert: ", "   S# Insert: ", "   F# Delete by Logfile: ",
                                                "   S# Delete by Logfile: "};
    for (int k = 0; v->block && k < 4; ++k)
      if (v->block[k].prepared) line += kBlockLabels[k] + std::to_string(v->block[k].uses) + " ";
    MUB_print_vyrerr(log, VYR_LOG_DIAG, "%s\n", line.c_str());
    for (DB_CACHED_CURSOR* e : {&v->adds_insert, &v->deletes_insert}) {
      db_vya_free(&e->statement);
      std::free(e->buffer);
      *e = DB_CACHED_CURSOR{};
    }
    for (int k = 0; v->block && k < 4; ++k) {
      db_vya_free(&v->block[k].statement);
      std::free(v->block[k].buffer);
      v->block[k] = DB_CACHED_CURSOR{};
    }
  }
  c->versioned.clear();
}

// Allocates once for the connection; arrays_made turns later calls into no-ops. A row takes one
// id, 11 bytes in each of least and greatest, and three indicators.
int32_t db_cache_archive_diff_arrays_init(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  OraArchiveDifferences& d = inst->archive_differences;
  if (d.arrays_made) return 0;
  try {
    d.fetched_ids.assign(size_t(kArchiveDiffFetchRows), 0);
    d.least.assign(size_t(kArchiveDiffFetchRows) * 11, 0);
    d.greatest.assign(size_t(kArchiveDiffFetchRows) * 11, 0);
    d.indicators.assign(size_t(kArchiveDiffFetchRows) * 3, 0);
  } catch (const std::bad_alloc&) {
    // Some arrays may already be allocated; dropping them all keeps them in step with arrays_made,
    // which is still false.
    free_diff_arrays(d);
    return QO_OUT_OF_MEMORY;
  }
  d.arrays_made = true;
  return 0;
}

void db_cache_archive_cursors_free(DB_INSTANCE* inst) {
  // These arrays belong to the instance and not to the cache set, so they are freed even when
  // there are no caches.
  if (inst) free_diff_arrays(inst->archive_differences);
  OraCursorCaches* c = inst ? inst->caches : nullptr;
  if (!c) return;
  for (auto& a : c->archive)
    for (DB_CACHED_CURSOR& e : a->statements) {
      db_vya_free(&e.statement);
      std::free(e.buffer);
      e = DB_CACHED_CURSOR{};
    }
  c->archive.clear();
}

// The order matters: streams first let go of what they hold, then the caches log their hits and
// free their statements, and the set itself is deleted last. With inst->caches null, a second call
// does nothing.
void db_cache_free(DB_INSTANCE* inst) {
  if (!inst || !inst->caches) return;
  OraCursorCaches* c = inst->caches;
  VYR_ERRLOG* log = log_of(inst);
  // A stream still open forgets the sets and the statement it holds from the caches.
  for (auto& e : c->attr_pool)
    if (DB_STREAM* s = e->holder) s->fetch.attr_entry = nullptr, s->fetch.attr_buffer = nullptr, s->fetch.attr_size = 0;
  for (auto& e : c->feature_pool)
    if (DB_STREAM* s = e->holder) {
      s->fetch.feature_entry = nullptr;
      // Its feature arrays go with the pool: the stream's next fetch finds none.
      if (e->arrays && s->sql_text.features == e->arrays.get()) {
        // The arrays are cleared while they still exist. The test before it spares a stream whose
        // features are not this entry's.
        db_feature_arrays_clear(e->arrays.get());
        s->sql_text.features = nullptr;
      }
    }
  for (auto& e : c->spix_pool)
    if (e->holder) e->holder->fetch.spix_entry = nullptr;
  // A spatial node's stream is reached through the node's attribute set. Its fetch.current is
  // cleared only if it points at this node's statement, since the stream may be running another.
  for (auto& slot : c->spatial_slots)
    for (auto& n : slot.nodes)
      if (n->attr && n->attr->holder && n->attr->holder->fetch.current == &n->statement)
        n->attr->holder->fetch.current = nullptr;
  int32_t features = 0;
  for (auto& e : c->feature_pool) features += e->built ? 1 : 0;
  const int32_t spix = int32_t(c->spix_pool.size());
  MUB_print_vyrerr(log, VYR_LOG_DIAG, "db_cache_free::Attribute buffers        (%d)\n", int32_t(c->attr_pool.size()));
  MUB_print_vyrerr(log, VYR_LOG_DIAG, "db_cache_free::Feature buffers          (%d)\n", features);
  MUB_print_vyrerr(log, VYR_LOG_DIAG, "db_cache_free::Spatial Index buffers    (%d)\n", spix);
  MUB_print_vyrerr(log, VYR_LOG_DIAG,
                   "db_cache_free::Spatial buffers          (%d)\nMaximum Number of Cursors         %d\nNumber of "
                   "Cursors Used            %d\nSpatial Cursor Cache Hits....... %d\nSpatial Cursor Cache Misses..... "
                   "%d\n",
                   0, c->cursor_limit, c->open_cached, c->spatial.hits, c->spatial.misses);
  for (size_t k = 0; k < c->spatial_slots.size(); ++k) {
    OraSpatialSlot& slot = c->spatial_slots[k];
    // A slot with a zero key gets no lines in the log, but its nodes are walked and freed all the
    // same.
    if (slot.key)
      MUB_print_vyrerr(log, VYR_LOG_DIAG, "Spatial Cursor Index [%d] for Layer_id %d\nNumber of Active Cursors (%d)\n\n",
                       int32_t(k), slot.key, int32_t(slot.nodes.size()));
    for (auto& n : slot.nodes) {
      if (slot.key) MUB_print_vyrerr(log, VYR_LOG_DIAG, "Cursor Hits: %d\n", n->hits);
      db_vya_free(&n->statement);
    }
  }
  for (size_t k = 0; k < c->difference_slots.size(); ++k) {
    OraDifferenceSlot& slot = c->difference_slots[k];
    if (slot.key)
      MUB_print_vyrerr(log, VYR_LOG_DIAG, "Difference Cursor Index [%d] for Layer_id %d\nNumber of Active Cursors (%d)\n\n",
                       int32_t(k), slot.key, int32_t(slot.nodes.size()));
    for (auto& n : slot.nodes) {
      MUB_print_vyrerr(log, VYR_LOG_DIAG, "Cursor Hits: %d\n", n->hits);
      db_vya_free(&n->statement);
    }
  }
  for (size_t k = 0; k < c->state_slots.size(); ++k) {
    OraStateSlot& slot = c->state_slots[k];
    if (slot.key)
      MUB_print_vyrerr(log, VYR_LOG_DIAG, "State Cursor Index [%d] for Registration_id %d\nNumber of Active Cursors (%d)\n\n",
                       int32_t(k), slot.key, int32_t(slot.nodes.size()));
    for (auto& n : slot.nodes) {
      MUB_print_vyrerr(log, VYR_LOG_DIAG, "Cursor Hits: %d\n", n->hits);
      // A stream still open forgets the statement it runs in.
      if (n->holder && n->holder->fetch.current == &n->statement) n->holder->fetch.current = nullptr;
      db_vya_free(&n->statement);
    }
  }
  MUB_print_vyrerr(log, VYR_LOG_DIAG,
                   "db_cache_free::Generic cursor cache  \nNumber of Cursors Used            %d\nGeneric Cursor Cache "
                   "Hits....... %d\nGeneric Cursor Cache Misses..... %d\n",
                   c->generic.nodes, c->generic.hits, c->generic.misses);
  for (size_t k = 0; k < c->generic_slots.size(); ++k) {
    OraGenericSlot& slot = c->generic_slots[k];
    if (slot.key)
      MUB_print_vyrerr(log, VYR_LOG_DIAG, "Generic Cursor Index [%d] for Table id %d\nNumber of Active Cursors (%d)\n\n",
                       int32_t(k), slot.key, int32_t(slot.nodes.size()));
    for (auto& n : slot.nodes) {
      // The valid flag decides only whether the hits are logged; the statement and the node's
      // owned memory are freed either way.
      if (n->valid) MUB_print_vyrerr(log, VYR_LOG_DIAG, "Cursor Hits: %d, query_type: %d \n", n->hits, n->query_type);
      db_vya_free(&n->statement);
      std::free(n->owned);
    }
  }
  MUB_print_vyrerr(log, VYR_LOG_DIAG,
                   "db_cache_free::Points only cache \nNumber of Cursors Used            %d\nPoints only Cursor Cache "
                   "Hits....... %d\nPoints only Cursor Cache Misses..... %d\n",
                   c->points.nodes, c->points.hits, c->points.misses);
  for (size_t k = 0; k < c->points_entries.size(); ++k) {
    OraPointsEntry& e = c->points_entries[k];
    if (e.layer_id)
      MUB_print_vyrerr(log, VYR_LOG_DIAG, "Truncated feature buffer Cursor Index [%d] for Layer_id %d\nNumber of Hits (%d)\n\n",
                       int32_t(k), e.layer_id, e.hits);
    for (DB_VYA& v : e.statements) db_vya_free(&v);
  }
  MUB_print_vyrerr(log, VYR_LOG_DIAG, "Connection Cursors...\n");
  auto free_cached = [](DB_CACHED_CURSOR& e) {
    db_vya_free(&e.statement);
    std::free(e.buffer);
    e.buffer = nullptr;
  };
  // Each prepared named statement's line; the row counts' lines stand in their place.
  const std::u16string& admin = inst->admin_schema;
  auto print_named = [&](int32_t k) {
    DB_CACHED_CURSOR& e = c->named[k];
    if (!e.prepared) return;
    const std::string line = kNamedStatementLines[k];
    // A line with %U takes the admin schema before the count. Given the count alone, the logger
    // would take a number where the format expects text.
    if (line.find("%U") != std::string::npos)
      MUB_print_vyrerr(log, VYR_LOG_DIAG, line.c_str(), admin.c_str(), e.uses);
    else
      MUB_print_vyrerr(log, VYR_LOG_DIAG, line.c_str(), e.uses);
    free_cached(e);
    e = DB_CACHED_CURSOR{};
  };
  // Positions 0 to 51 are logged first, then the row counts, then position 52 to the end.
  for (int32_t k = 0; k < kRowCountLinesAt; ++k) print_named(k);
  for (auto& r : c->row_counts) {
    if (r->cursor.prepared) MUB_print_vyrerr(log, VYR_LOG_DIAG, "Cached Get %U row count(*) Hits: %d\n", r->table.c_str(),
                                              r->cursor.uses);
    free_cached(r->cursor);
  }
  for (int32_t k = kRowCountLinesAt; k < int32_t(OraNamedStatement::kCount); ++k) print_named(k);
  // Both calls find their lists through inst->caches, so they have to run before the set is
  // deleted and the pointer cleared.
  db_cache_versioned_cursors_free(inst);
  db_cache_archive_cursors_free(inst);
  delete c;
  inst->caches = nullptr;
}

}  // namespace vyr::ora
