// Listed rows moved between states with the versioned reads' values bound: the working
// log files of the rows, the statements over the delta tables, and the rasters and
// documents that removed rows orphan, in the primary connection's unit of work. The
// lineages are written from the ids given and bound, never the caller's text.
#include "vyr/cli/versioning/bound_state_rows.h"

#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "vyr/backend/logfile.h"
#include "vyr/backend/state_tree.h"
#include "vyr/cli/versioning/delta_rows.h"
#include "vyr/common/cursor_ids.h"
#include "vyr/common/state.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::cli {

namespace {

using Text = std::u16string;

// These name the key columns of the delta tables. An entry in the deletes table says that the
// version of row VYR_DELETES_ROW_ID made in state VYR_STATE_ID was removed in state DELETED_AT;
// the adds table holds VYR_STATE_ID too, beside the row's own columns.
constexpr char16_t kStateId[] = u"VYR_STATE_ID";
constexpr char16_t kDeletesRowId[] = u"VYR_DELETES_ROW_ID";
constexpr char16_t kDeletedAt[] = u"DELETED_AT";

// The text goes in as an argument to "%s", so a percent sign in it is not read as a format.
void print(DB_INSTANCE* inst, const char* text) { MUB_print_vyrerr(db_instance_get_log(inst), VYR_LOG_ERROR, "%s", text); }

Text state_text(int64_t state) { return vyr::core::widen(std::to_string(state)); }

// Undoes the unit of work and hands back the failure that caused it. The rollback's own result is
// dropped, and KeptError is constructed first so that its scope covers the rollback.
int rolled_back(const BoundRowMovePolicy& p, DB_INSTANCE* inst, int rc) {
  KeptError keep(inst);
  p.rollback(inst);
  return rc;
}

// The documents' logs could not be made: nothing has changed yet.
int documents_failed(const BoundRowMovePolicy& p, DB_INSTANCE* inst, int rc) {
  print(inst, "Error when removing rows from the adds table.\n");
  return rolled_back(p, inst, rc);
}

// Turns a failed allocation inside f into QO_OUT_OF_MEMORY. Other exceptions pass through.
template <typename F>
int guarded(F&& f) {
  try {
    return f();
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// The raster and document helpers are optional: where the policy has no factory the result is
// null, so callers test the pointer before each use.
std::unique_ptr<MovedRowRasters> rasters_of(const BoundRowMovePolicy& p, DB_INSTANCE* inst, const DB_REGINFO& reg,
                                            const BoundMoveNames& n) {
  return p.rasters ? p.rasters(inst, reg, n) : nullptr;
}
std::unique_ptr<MovedRowDocuments> documents_of(const BoundRowMovePolicy& p, DB_INSTANCE* inst, const DB_REGINFO& reg,
                                                const BoundMoveNames& n) {
  return p.documents ? p.documents(inst, reg, n) : nullptr;
}

}  // namespace

// made_ is set only once DB_log_open has succeeded, which is how drop() knows whether there is a
// log to delete.
int BoundWorkingLog::open(const DB_REGINFO& reg, const std::u16string& table) {
  info = DB_LOGFILE_INFO{};
  if (int rc = DB_log_make_name(inst_, info.name)) return rc;
  vyr::core::wcopy(info.table_name, DB_LOG_TABLE_LEN, table);
  info.registration_id = reg.registration_id;
  info.flags = p_.working_log_flags;
  info.reginfo = reg;
  if (int rc = DB_log_open(inst_, &info, 1, &descriptor_)) return rc;
  made_ = true;
  return 0;
}

int BoundWorkingLog::add(const int64_t* ids, int32_t count) {
  return count > 0 ? DB_log_add_id_list(inst_, descriptor_, ids, count) : 0;
}

// The descriptor is cleared even when the close fails, so drop() does not close it a second time.
int BoundWorkingLog::close() {
  const int rc = DB_log_close(inst_, descriptor_);
  descriptor_ = 0;
  return rc;
}

// An error in add() leaves the log open with made_ set; drop() then closes and deletes it.
int BoundWorkingLog::make(const DB_REGINFO& reg, const std::u16string& table, const int64_t* ids, int32_t count) {
  if (int rc = open(reg, table)) return rc;
  if (int rc = add(ids, count)) return rc;
  return close();
}

// Clearing made_ first makes a second call do nothing. A log that can't be deleted is reported but
// not returned as an error, so it does not change the outcome of the operation.
void BoundWorkingLog::drop() {
  if (!made_) return;
  made_ = false;
  KeptError keep(inst_);
  if (descriptor_ != 0) DB_log_close(inst_, descriptor_);
  descriptor_ = 0;
  if (DB_log_delete(inst_, info.name) != 0)
    MUB_print_vyrerr(db_instance_get_log(inst_), VYR_LOG_ERROR, "Unable to delete working logfile %U.\n", info.name);
}

// When this is true, the statements below narrow the data table by logfile_data_id; otherwise they
// take all rows of data_table() as the log's.
bool BoundWorkingLog::keyed() const { return p_.log_keyed(info); }

std::u16string BoundWorkingLog::data_table() const { return p_.log_data_table(inst_, info); }

// Running out of rows is the normal end of the read, so a query that matches nothing succeeds with
// no ids added.
int db_bound_fetch_ids(vyr::odbc::CliCursor& st, std::vector<int64_t>* ids) {
  const int rc = vyr::common::db_fetch_ids_checked(st, st.execute(), ids, true);
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

// The backend allocates the lineage text and it is freed here after being copied. A null text
// gives an empty string, so callers must look at *rc and not at the text.
Text db_bound_lineage_text(DB_INSTANCE* inst, int64_t state, int64_t lineage_name, int* rc) {
  DB_STATE_INFO s{};
  s.state_id = state;
  s.lineage_name = lineage_name;
  VYRWCHAR* t = nullptr;
  *rc = DB_state_lineage_string(inst, &s, nullptr, 0, &t, 1, 0, 6);
  Text out = t ? vyr::core::wstr(t) : Text();
  std::free(t);
  return out;
}

// Makes the listed rows look in the target state as they do in the source. It narrows the list to
// rows the source sees, drops the target's own adds rows for them, marks the versions the target
// still sees as deleted, then inserts the source's versions as the target's. Rows the source does
// not see are left as they are in the target.
int db_bound_copy_state_rows(const BoundRowMovePolicy& p, DB_INSTANCE* inst, const DB_REGINFO* reg, int64_t source,
                             int64_t source_lineage_name, int64_t target, int64_t target_lineage_name,
                             const int64_t* row_ids, int64_t count) {
  // The log takes a 32-bit count, so a larger one is refused before it is narrowed below. A count
  // of zero is accepted even with a null list.
  if (!inst || !reg || count < 0 || (count > 0 && !row_ids) || count > INT32_MAX) return QO_INVALID_POINTER;
  return guarded([&]() -> int {
    BoundMoveNames n;
    if (int rc = p.names(inst, *reg, &n)) return rc;
    const Text& r = n.rowid;
    const Text t = state_text(target);
    BoundWorkingLog listed(p, inst);
    if (int rc = listed.make(*reg, n.business, row_ids, int32_t(count))) return rc;
    BoundWorkingLog seen(p, inst);
    if (int rc = seen.open(*reg, n.table)) return rc;
    // The listed rows the source sees.
    int rc = 0;
    const Text source_lineage = db_bound_lineage_text(inst, source, source_lineage_name, &rc);
    if (rc != 0) return rc;
    // The first two reads need just the state and row id of each version; the last read swaps in
    // the full column list.
    const VYRWCHAR* pair[] = {kStateId, reg->rowid_column};
    DB_STATE_SELECT_TABLE entry{};
    entry.registration_id = reg->registration_id;
    vyr::core::wcopy(entry.alias, DB_STATE_SELECT_ALIAS_LEN, n.table);
    vyr::core::wcopy(entry.rowid_column, DB_STATE_SELECT_ALIAS_LEN, reg->rowid_column);
    entry.column_count = 2;
    entry.columns = pair;
    DB_STATE_SELECT select{};
    select.filter_type = 4;
    select.table_count = 1;
    select.tables = &entry;
    select.state_id = source;
    select.lineage_name = source_lineage_name;
    // select holds bare pointers to the lineage strings, the table entry and the log infos, so
    // these locals must outlive the last statement that uses it.
    select.lineage_text = source_lineage.c_str();
    select.log = &listed.info;
    Text rows;
    if ((rc = p.versioned_rows(inst, select, n.business, &rows))) return rc;
    std::vector<int64_t> ids;
    // DISTINCT gives one id per row, so the result is no longer than the caller's list and fits
    // the 32-bit count.
    if ((rc = p.read_ids(inst, u"SELECT DISTINCT " + n.table + u"." + r + u" FROM " + rows, &select, &ids))) return rc;
    if ((rc = seen.add(ids.data(), int32_t(ids.size())))) return rc;
    if ((rc = seen.close())) return rc;
    // From here on the narrowed log stands in for the caller's list; select.log still points at
    // the dropped one until it is reassigned below.
    listed.drop();
    const std::unique_ptr<MovedRowRasters> rasters = rasters_of(p, inst, *reg, n);
    // Both collections run before the DELETE, while the target's adds rows are still in place.
    if (rasters && (rc = rasters->collect(seen.info, target))) return rolled_back(p, inst, rc);
    const std::unique_ptr<MovedRowDocuments> documents = documents_of(p, inst, *reg, n);
    if (documents && (rc = documents->collect(seen.info, target))) return documents_failed(p, inst, rc);
    // The target's own edits of those rows go.
    Text del = u"DELETE FROM " + n.adds + u" WHERE  " + kStateId + u" = ? AND " + r +
               u" IN (SELECT l.vyr_row_id FROM   " + seen.data_table() + u" l ";
    const int32_t data_id = seen.info.data_id;
    if (seen.keyed()) del += u" WHERE  l.logfile_data_id = ?";
    del += u") ";
    // The state's placeholder comes before the data id's in the text, and the data id is passed
    // only when the log is keyed, so values and question marks agree.
    if ((rc = p.bound(inst, del, &target, nullptr, seen.keyed() ? &data_id : nullptr, p.keep_open,
                      u"Error when deleting new rows before copy between states.")))
      return rolled_back(p, inst, rc);
    if (rasters && (rc = rasters->remove_orphans())) return rolled_back(p, inst, rc);
    // The versions the target sees are deleted in it.
    const Text target_lineage = db_bound_lineage_text(inst, target, target_lineage_name, &rc);
    if (rc != 0) return rolled_back(p, inst, rc);
    // With the target's own adds rows gone, what this read finds for the rows are versions
    // inherited from earlier states. Those need delete entries, or they would show beside the
    // copied ones.
    select.state_id = target;
    select.lineage_name = target_lineage_name;
    select.lineage_text = target_lineage.c_str();
    select.log = &seen.info;
    if ((rc = p.versioned_rows(inst, select, n.business, &rows))) return rolled_back(p, inst, rc);
    // There is no column list, so the values go in by position: the version's state, its row id,
    // then the target as the deleting state. A version from state 5 of row 42 copied into state 12
    // gives 5,42,12.
    if ((rc = p.bound(inst,
                      u"INSERT INTO " + n.deletes + u" SELECT " + n.table + u"." + kStateId + u"," + n.table + u"." + r +
                          u"," + t + u" FROM " + rows,
                      nullptr, &select, nullptr, p.keep_open, u"Error when adding delete entries for copy between states.")))
      return rolled_back(p, inst, rc);
    // The source's versions become the target's adds rows.
    std::vector<Text> columns;
    if ((rc = p.column_names(inst, n.adds, *reg, &columns))) return rolled_back(p, inst, rc);
    Text insert_list, select_list;
    std::vector<Text> read_columns;
    for (const Text& c : columns) {
      // The state column is replaced by the target's number in the select list but keeps its name
      // in the insert list. With columns OBJECTID and VYR_STATE_ID and target 12, the insert names
      // OBJECTID,VYR_STATE_ID and the select reads OBJECTID,12.
      const bool state = vyr::core::wequal_nocase(c, kStateId);
      insert_list += (insert_list.empty() ? u"" : u",") + c;
      select_list += (select_list.empty() ? u"" : u",") + (state ? t : c);
      read_columns.push_back(state ? t : c);
    }
    // The pointers are taken after read_columns is complete, because a growing vector may move its
    // strings and leave them dangling.
    std::vector<const VYRWCHAR*> read_names;
    for (const Text& c : read_columns) read_names.push_back(c.c_str());
    entry.column_count = int16_t(read_names.size());
    entry.columns = read_names.data();
    select.state_id = source;
    select.lineage_name = source_lineage_name;
    select.lineage_text = source_lineage.c_str();
    if ((rc = p.versioned_rows(inst, select, n.business, &rows))) return rolled_back(p, inst, rc);
    if ((rc = p.bound(inst, u"INSERT INTO " + n.adds + u" (" + insert_list + u")SELECT " + select_list + u" FROM   " + rows,
                      nullptr, &select, nullptr, p.keep_open, u"Error when copying rows between states.")))
      return rolled_back(p, inst, rc);
    if (documents && (rc = documents->delete_orphans())) return rolled_back(p, inst, rc);
    seen.drop();
    // The documents' helper is finished only after the commit has succeeded.
    if ((rc = p.commit(inst)) == 0 && documents) documents->finish();
    return rc;
  });
}

// Undoes a state's edits of the listed rows. If state 7 replaced row 42's version from state 5,
// the adds row of state 7 and the delete entry with DELETED_AT 7 both go, and the version from
// state 5 is seen again.
int db_bound_restore_rows(const BoundRowMovePolicy& p, DB_INSTANCE* inst, const DB_REGINFO* reg, int64_t state,
                          const int64_t* row_ids, int32_t count) {
  if (!inst || !reg || count < 0 || (count > 0 && !row_ids)) return QO_INVALID_POINTER;
  return guarded([&]() -> int {
    BoundMoveNames n;
    if (int rc = p.names(inst, *reg, &n)) return rc;
    const Text& r = n.rowid;
    BoundWorkingLog listed(p, inst);
    if (int rc = listed.make(*reg, n.business, row_ids, count)) return rc;
    const std::unique_ptr<MovedRowDocuments> documents = documents_of(p, inst, *reg, n);
    if (documents)
      if (int rc = documents->collect(listed.info, state)) return documents_failed(p, inst, rc);
    const Text data = listed.data_table();
    const int32_t data_id = listed.info.data_id;
    // Null exactly when the statements carry no logfile_data_id placeholder; the two choices must
    // change together.
    const int32_t* bound_id = listed.keyed() ? &data_id : nullptr;
    const Text keyed = listed.keyed() ? u" WHERE logfile_data_id = ?" : u"";
    const std::unique_ptr<MovedRowRasters> rasters = rasters_of(p, inst, *reg, n);
    if (rasters)
      if (int rc = rasters->collect(listed.info, state)) return rolled_back(p, inst, rc);
    int rc = p.bound(inst,
                     u"DELETE FROM " + n.adds + u" WHERE  " + kStateId + u" = ? AND " + r +
                         u" IN (SELECT vyr_row_id FROM   " + data + u" " + keyed + u") ",
                     &state, nullptr, bound_id, p.keep_open, u"Error when removing rows from the adds table");
    // Both deletes must succeed, as one alone would leave the row either missing or doubled in the
    // state. The later steps are skipped after an error, and the single return at the end rolls
    // back.
    if (rc == 0)
      rc = p.bound(inst,
                   u"DELETE FROM " + n.deletes + u" WHERE  " + kDeletedAt + u" = ? AND " + kDeletesRowId +
                       u" IN (SELECT vyr_row_id FROM   " + data + keyed + u")",
                   &state, nullptr, bound_id, p.keep_open, u"Error when removing rows from the deletes table");
    if (rc == 0 && rasters) rc = rasters->remove_orphans();
    if (rc == 0 && documents && (rc = documents->delete_orphans()) == 0) documents->finish();
    return rc == 0 ? 0 : rolled_back(p, inst, rc);
  });
}

}  // namespace vyr::cli
