// Names go into the texts through the engine's name builders; the registration id is the
// only number written into them.
#include "registry/db2_mv_texts.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "catalog/db2_names.h"
#include "connection/db2_instance.h"
#include "registry/db2_registered_indexes.h"
#include "registry/db2_registration_lookup.h"
#include "vyr/archive_record.h"
#include "vyr/backend_api.h"
#include "vyr/column_reginfo.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/instance_hooks.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;

constexpr char16_t kStateId[] = u"VYR_STATE_ID";
constexpr char16_t kDeletedAt[] = u"DELETED_AT";
constexpr char16_t kDeletesRowId[] = u"VYR_DELETES_ROW_ID";
// Registration flags: raster column, XML columns, the standard edit mode; column flag of
// a raster column the engine keeps apart.
constexpr int32_t kRegRaster = 0x40, kRegXml = 0x2000, kRegStandardMode = 0x10000, kRegArchiving = 0x40000;
constexpr int32_t kColRasterApart = 0x80000;
constexpr int32_t kClientRaster = 9;
constexpr int32_t kNoTriggerForTable = -556;

// Appended straight after a column name, hence the leading space and the missing left operand. The
// subquery takes the current state's lineage name and keeps that lineage's ids up to the state
// itself. With current state 7 on a lineage holding ids 2, 5, 7 and 9, the column must be 2, 5 or
// 7; 9 came later and stays out.
constexpr char16_t kLineage[] =
    u" IN (  SELECT sl.lineage_id  FROM vyr.state_lineages sl, vyr.states s  WHERE s.state_id = "
    u"VYR.vyr_current_state()  AND sl.lineage_name = s.lineage_name  AND sl.lineage_id <= s.state_id ) ";

// `table`, `adds` and `deletes` go into the texts as they stand, `table` already carrying its
// owner. `view` has no owner, so the statement builders put `owner` and a period before it.
struct MvNames {
  Text owner, view, table, adds, deletes, generator, rowid, id;
  int32_t registration = 0;
};

MvNames mv_names(DB_INSTANCE* inst, const DB_REGINFO& reg) {
  MvNames n;
  // A registration record without a database name falls back to the instance's database, so the
  // name builders below get the same database whichever way the record was filled.
  const Text database = vyr::core::wstr(reg.database_name[0] ? reg.database_name : inst->database);
  n.owner = vyr::core::wstr(reg.owner);
  n.view = vyr::core::wstr(reg.imv_view_name);
  n.table = n.owner + u"." + vyr::core::wstr(reg.table_name);
  n.adds = db_make_adds_table_name(inst, reg.registration_id, database, n.owner);
  n.deletes = db_make_deletes_table_name(inst, reg.registration_id, database, n.owner);
  n.generator = db_make_rowid_generator_name(reg.registration_id, database, n.owner);
  n.rowid = vyr::core::wstr(reg.rowid_column);
  // Kept as decimal text because it is spliced into the CALL in modified_call; `registration`
  // keeps the number for the trigger name builder.
  n.id = vyr::core::widen(std::to_string(reg.registration_id));
  n.registration = reg.registration_id;
  return n;
}

bool same_name(const VYRWCHAR* a, const Text& b) { return MUB_wstrcasecmp(a, b.c_str()) == 0; }

// The select list of one part of the view: each column with the part's prefix, the base
// part's first VYR_STATE_ID as the constant state 0 (a later one left out); a name that
// is "null" or no ordinary identifier without prefix.
Text view_columns(const DB_COLUMN_DEF* columns, int16_t count, const Text& prefix, bool base) {
  // With columns ID, NAME, VYR_STATE_ID the base part gives "b.ID,b.NAME,0 VYR_STATE_ID " and the
  // adds part "a.ID,a.NAME,a.VYR_STATE_ID ". UNION ALL pairs columns by position, so both parts
  // must be built from the same column array in the same order.
  Text list;
  bool state_seen = false;
  for (int16_t i = 0; i < count; ++i) {
    const Text name = vyr::core::wstr(columns[i].name);
    Text item;
    if (base && same_name(columns[i].name, kStateId)) {
      if (state_seen) continue;
      state_seen = true;
      // The business table has no state column of its own. The constant 0 is what the triggers
      // later see as Old.VYR_STATE_ID for a base row, and what the view's first NOT EXISTS looks
      // for in the deletes table.
      item = u"0 " + Text(kStateId);
    } else if (same_name(columns[i].name, u"null") || db_identifier_needs_quotes(name)) {
      item = name;
    } else {
      item = prefix + u"." + name;
    }
    list += (list.empty() ? u"" : u",") + item;
  }
  return list + u" ";
}

// The passed columns less the row-id column and VYR_STATE_ID.
std::vector<Text> data_columns(const DB_COLUMN_DEF* columns, int16_t count, const Text& rowid) {
  // Input order is kept. The INSERT builders use this one list for both the column names and the
  // values, so the two line up by position; the row id and the state are appended separately with
  // values of their own.
  std::vector<Text> out;
  for (int16_t i = 0; i < count; ++i)
    if (!same_name(columns[i].name, rowid) && !same_name(columns[i].name, kStateId))
      out.push_back(vyr::core::wstr(columns[i].name));
  return out;
}

// `before` goes in front of each item, `between` only from the second on: items A and B with "
// NEW." and " , " give " NEW.A ,  NEW.B". An empty list gives an empty text, which is not valid
// after SET, so callers building an UPDATE test for that first.
Text joined(const std::vector<Text>& items, const Text& before, const Text& between) {
  Text out;
  for (size_t i = 0; i < items.size(); ++i) out += (i ? between : Text()) + before + items[i];
  return out;
}

// The data columns followed by the separator, nothing for a table without any: a table
// of its row-id column alone still gets valid lists.
Text joined_then(const std::vector<Text>& items, const Text& before, const Text& between, const Text& after) {
  return items.empty() ? Text() : joined(items, before, between) + after;
}

// Standard mode or -556, read as the check of the triggers says.
int S_mv_trigger_check(DB_INSTANCE* inst, const DB_REGINFO& reg, bool* standard) {
  *standard = (reg.object_flags & kRegStandardMode) != 0;
  // XML refuses the registration whatever its other flags say. `standard` is already set by then,
  // but the caller reads it only after a return of 0.
  if (reg.object_flags & kRegXml) return kNoTriggerForTable;
  if (!(reg.object_flags & kRegRaster)) return 0;
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  // Without the hook there are no column records to look at here, so a raster registration passes
  // on its flag alone.
  if (!h.column_defs_hook) return 0;
  const Text table = vyr::core::wstr(reg.database_name) + u"." + vyr::core::wstr(reg.owner) + u"." +
                     vyr::core::wstr(reg.table_name);
  DB_COLUMN_REGINFO* records = nullptr;
  int16_t n = 0;
  if (int rc = h.column_defs_hook(h.server_context, table.c_str(), &records, &n)) return rc;
  // The loop notes a refusal instead of returning it, so that the records still go back through
  // column_defs_release before the function ends.
  int rc = 0;
  for (int16_t i = 0; i < n; ++i)
    if (records[i].vyr_type == kClientRaster && (records[i].object_flags & kColRasterApart)) rc = kNoTriggerForTable;
  if (h.column_defs_release) h.column_defs_release(n, records);
  return rc;
}

// Compares with C_EDIT_STATE_START, so a trigger using this text must have declared that constant
// first. SIGNAL inside BEGIN ATOMIC ends the trigger and undoes the statement that fired it, so
// nothing of the refused edit remains.
const Text kEditCheck =
    u" /** Raise QO_MVV_NOT_STD_EDIT_MODE ( -504 ) error if appropriate. **/ "
    u" IF VYR.G_EDIT_STATE != C_EDIT_STATE_START THEN  SIGNAL SQLSTATE '70504' /* QO_MVV_NOT_STD_EDIT_MODE (-504) */  "
    u"SET MESSAGE_TEXT = 'User must call edit_version before editing the view.';  END IF ; ";
// Zero is the answer that lets the edit go on; any other value raises the error. Read the function
// by this test rather than by its name.
const Text kWritableCheck =
    u" /** Check if current version is writable. **/  IF VYR.vyr_v_is_writable () <> 0 THEN  SIGNAL SQLSTATE "
    u"'70025'  SET MESSAGE_TEXT = 'QO_NO_PERMISSIONS ( -25 ) Version is not writable.';  END IF;";
// Must come before any text that reads L_CURRENT_STATE_ID, which the adds, deletes and
// modified-table statements all do. Until it runs the variable is null, and comparisons with it
// are neither true nor false.
const Text kCurrentState =
    u" /** Get current STATE_ID value. **/  SET L_CURRENT_STATE_ID = VYR.vyr_current_state () ; ";
// Enough for the standard delete and update triggers. QO_SUCCESS and the id constants are not
// declared here, so rowid_block cannot follow this text; modified_call can, because it compares
// L_MSGCODE with a literal 0.
const Text kShortDeclares =
    u" DECLARE C_EDIT_STATE_START     INTEGER DEFAULT 2;  DECLARE L_CURRENT_STATE_ID     BIGINT ;  DECLARE L_MSGCODE "
    u"             INTEGER ;  DECLARE L_MESSAGE              VARCHAR(1024) ; ";

// `kind` indexes both arrays unchecked, so it must be 0 to 2; db_mv_trigger_create_sql sees to
// that. An insert trigger has only New and a delete trigger only Old, which decides the fragments
// that may follow. The BEGIN ATOMIC opened here is closed by the END in modified_record or
// default_close, and the DECLAREs have to come directly after it.
Text trigger_head(const MvNames& n, int kind) {
  static const char16_t* const kEvents[] = {u"INSERT", u"DELETE", u"UPDATE"};
  static const char16_t* const kReferencing[] = {
      u" REFERENCING NEW AS New FOR EACH ROW MODE DB2SQL ", u" REFERENCING OLD AS Old FOR EACH ROW MODE DB2SQL ",
      u" REFERENCING NEW AS New OLD AS Old FOR EACH ROW MODE DB2SQL "};
  Text trigger;
  db_make_mv_trigger_name(n.registration, kind, &trigger);
  return u"CREATE TRIGGER " + n.owner + u"." + trigger + u" INSTEAD OF " + kEvents[kind] + u" ON " + n.owner + u"." +
         n.view + u" " + kReferencing[kind] + u" BEGIN ATOMIC ";
}

// Records which stored row was removed and where: the state that wrote it, its row id, the state
// removing it. Row 12 written in state 5 and deleted in state 9 becomes (5, 12, 9); a base row
// becomes (0, 12, 9). The view hides a row when such a record matches it and the third value is in
// the current lineage.
Text deletes_insert(const MvNames& n) {
  return u" INSERT INTO " + n.deletes + u" ( " + kStateId + u" , " + kDeletesRowId + u" , " + kDeletedAt +
         u" ) VALUES ( Old." + kStateId + u" , Old." + n.rowid + u" , L_CURRENT_STATE_ID ) ; ";
}

// The modified-tables record goes through the admin procedure (EXECUTE granted to
// PUBLIC): no table owner needs a write right on the shared MVTABLES_MODIFIED.
Text modified_call(const MvNames& n) {
  // Needs L_CURRENT_STATE_ID set to the state the edit was really written under, so it comes after
  // the edit and after any branching.
  return u" /** Flag the table modified in the current state. **/  CALL VYR.vyr_flag_modified ( " + n.id +
         u" , L_CURRENT_STATE_ID , L_MSGCODE , L_MESSAGE ) ;  IF L_MSGCODE != 0 THEN  SIGNAL SQLSTATE '70051' /* "
         u"QO_DB_IO_ERROR (-51) */  SET MESSAGE_TEXT = L_MESSAGE ;  END IF ; ";
}
// The END closes trigger_head's BEGIN ATOMIC, so this must be the last piece of a standard-mode
// trigger.
Text modified_record(const MvNames& n) { return modified_call(n) + u" END "; }

// The blocks both edit modes share.
Text rowid_block(const MvNames& n) {
  // A positive row id from the caller is kept. Zero, a negative number or null takes the ELSE,
  // since null > 0 is not true, and one id is drawn from the generator. Leaves the result in
  // L_ROWID for the INSERT that follows, and relies on the id constants and QO_SUCCESS being
  // declared.
  return u" /** Generate new ROWID value if appropriate. **/  IF New." + n.rowid + u" > 0 THEN  SET L_ROWID =  New." +
         n.rowid + u" ;  ELSE  CALL VYR.vyr_get_rowids ('" + n.generator +
         u"',  C_ID_TYPE,  C_NUM_REQUESTED_IDS,  L_ROWID,  L_NUM_OBTAINED_IDS,  L_MSGCODE,  L_MESSAGE ) ;   IF "
         u"L_MSGCODE != QO_SUCCESS THEN  SIGNAL SQLSTATE '70051' /* QO_DB_IO_ERROR (-51) */  SET MESSAGE_TEXT = "
         u"L_MESSAGE ;  END IF ;  END IF ; ";
}
// Reads L_ROWID, so rowid_block must run first. For data column NAME and row id ID the lists are
// "NAME , ID , VYR_STATE_ID" and "NEW.NAME , L_ROWID , L_CURRENT_STATE_ID".
Text adds_insert_new(const MvNames& n, const std::vector<Text>& data) {
  return u" /** INSERT INTO adds table. **/  INSERT INTO " + n.adds + u" (" + joined_then(data, u"", u" , ", u" , ") +
         n.rowid + u" , " + kStateId + u" ) VALUES (" + joined_then(data, u" NEW.", u" , ", u" , ") +
         u"L_ROWID  , L_CURRENT_STATE_ID ) ; ";
}
// The adds table can hold the same row id once for each state that changed the row. Without the
// state in the condition, the copies that other states show would go too.
Text adds_delete(const MvNames& n) {
  return u" DELETE FROM " + n.adds + u" WHERE " + n.rowid + u" = Old." + n.rowid + u" AND " + kStateId + u" = Old." +
         kStateId + u" ; ";
}
// A row written by an earlier state may still be seen by other versions, so it is only marked
// deleted. A row of the current state is removed outright. Say row 12 of state 5 was updated in
// state 9: adds holds (12, 9) and deletes holds (5, 12, 9). Deleting it in state 9 drops the adds
// row, while the deletes record keeps the state 5 row hidden.
Text delete_body(const MvNames& n) {
  return u" /** INSERT INTO deletes or DELETE FROM adds table as appropriate. **/  IF Old." + Text(kStateId) +
         u" != L_CURRENT_STATE_ID THEN  /** INSERT INTO deletes table. **/ " + deletes_insert(n) +
         u" ELSE  /** DELETE FROM adds table. **/ " + adds_delete(n) + u" END IF ; ";
}
// The write statements identify and store the row by Old's id, so a changed id would otherwise be
// dropped without a word. A null New id compares as unknown and raises nothing; Old's id stays in
// use.
Text rowid_check(const MvNames& n) {
  return u" /** Raise QO_MVV_ROWID_UPDATE ( -499 ) error if appropriate. **/  IF New." + n.rowid + u" != Old." +
         n.rowid +
         u" THEN  SIGNAL SQLSTATE '70499' /* QO_MVV_ROWID_UPDATE (-499) */  SET MESSAGE_TEXT = 'Cannot update "
         u"multiversion view ROWID.';  END IF ; ";
}
std::vector<Text> sets_of(const std::vector<Text>& data) {
  std::vector<Text> sets;
  for (const Text& c : data) sets.push_back(c + u" = New." + c);
  return sets;
}
// Call it only with at least one data column; an empty list would leave SET with nothing after it.
// Both update paths test data.empty() before they use it.
Text adds_update(const MvNames& n, const std::vector<Text>& data) {
  return u" UPDATE " + n.adds + u" SET " + joined(sets_of(data), u"", u" , ") + u" WHERE " + n.rowid + u" = Old." +
         n.rowid + u" AND " + kStateId + u" = Old." + kStateId + u" ; ";
}
// Unlike adds_insert_new, this keeps Old's row id: the new copy is the same row under another
// state, and needs no id from the generator.
Text adds_insert_old(const MvNames& n, const std::vector<Text>& data) {
  return u" /** INSERT INTO adds table. **/  INSERT INTO " + n.adds + u" ( " + joined_then(data, u"", u" , ", u" , ") +
         n.rowid + u" , " + kStateId + u" ) VALUES ( " + joined_then(data, u" New.", u" , ", u" , ") + u"Old." +
         n.rowid + u" , L_CURRENT_STATE_ID ) ; ";
}
// Updating row 12 of state 5 while in state 9 writes an adds copy (12, 9) and a deletes record (5,
// 12, 9), so the lineage shows the copy in place of the original. A second update in state 9 sees
// Old's state as 9 and changes that copy in place, adding no further rows.
Text update_body(const MvNames& n, const std::vector<Text>& data) {
  // A row of the current state has nothing to change in place without data columns.
  const Text in_place = data.empty() ? Text() : u" ELSE  /** UPDATE adds table. **/ " + adds_update(n, data);
  return u" /** INSERT INTO adds / deletes tables , or UPDATE adds table as appropriate. **/  IF Old." +
         Text(kStateId) + u" != L_CURRENT_STATE_ID THEN " + adds_insert_old(n, data) +
         u" /** INSERT INTO deletes table. **/ " + deletes_insert(n) + in_place + u" END IF ; ";
}

// Carries its own declarations because rowid_block needs the id constants and QO_SUCCESS. The
// checks come before rowid_block, so a refused insert draws no id.
Text S_mv_std_insert_trigger_sql(const MvNames& n, const std::vector<Text>& data) {
  return trigger_head(n, 0) +
         u" DECLARE C_EDIT_STATE_START     INTEGER DEFAULT 2;  DECLARE C_ID_TYPE              INTEGER DEFAULT 2 ; "
         u"DECLARE C_NUM_REQUESTED_IDS    BIGINT DEFAULT 1 ; DECLARE L_CURRENT_STATE_ID     BIGINT ;  DECLARE L_ROWID "
         u"               BIGINT ;  DECLARE L_NUM_OBTAINED_IDS     BIGINT DEFAULT NULL ;  DECLARE L_MSGCODE          "
         u"    INTEGER ;  DECLARE L_MESSAGE              VARCHAR(1024) ;  DECLARE QO_SUCCESS             INTEGER "
         u"DEFAULT 0 ; " +
         kEditCheck + kWritableCheck + kCurrentState + rowid_block(n) + adds_insert_new(n, data) + modified_record(n);
}

Text S_mv_std_delete_trigger_sql(const MvNames& n) {
  return trigger_head(n, 1) + kShortDeclares + kEditCheck + kWritableCheck + kCurrentState + delete_body(n) +
         modified_record(n);
}

Text S_mv_std_update_trigger_sql(const MvNames& n, const std::vector<Text>& data) {
  return trigger_head(n, 2) + kShortDeclares + kEditCheck + rowid_check(n) + kWritableCheck + kCurrentState +
         update_body(n, data) + modified_record(n);
}

// The DEFAULT edit mode: the triggers also edit the DEFAULT version directly, in the
// base table while DEFAULT stands at state 0, else under DEFAULT's state (branching a
// new state first when a child lineage already deleted the row). A registration that
// archives keeps its history table's open rows in step; the edit time there is local.

// The history table of an archiving registration: its name, its row-id column, its
// date columns and its id generator.
struct MvHistory {
  // `rowid` is the history table's own id column. The business row id is a separate column there,
  // found under MvNames::rowid, and that is the one used to find a row's history.
  Text table, rowid, from, to, generator;
};

int mv_history(DB_INSTANCE* inst, const DB_REGINFO& reg, MvHistory* out) {
  Text name;
  if (int rc = db_registration_get_history_table_name(inst, &reg, &name)) return rc;
  DB_REGINFO history{};
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  // The server's hook, when set, answers in place of the registry lookup. Either way the record
  // wanted is the history table's own registration, not the business table's.
  int rc = h.registration_by_name_hook ? h.registration_by_name_hook(h.server_context, name.c_str(), &history)
                                       : db_registration_get_by_name(inst, name.c_str(), &history);
  if (rc != 0) return rc;
  DB_ARCHIVE_INFO archive{};
  if ((rc = DB_archive_get_info(inst, reg.registration_id, -1, &archive)) != 0) return rc;
  out->table = name;
  out->rowid = db_delimited_identifier(vyr::core::wstr(archive.history_rowid_column));
  out->from = db_delimited_identifier(vyr::core::wstr(archive.from_date));
  out->to = db_delimited_identifier(vyr::core::wstr(archive.to_date));
  // An archive record lacking one of these three names is refused here, before it could leave a
  // gap in the trigger's column lists.
  if (out->rowid.empty() || out->from.empty() || out->to.empty()) return QO_INVALID_NAME;
  // Built from the history table's registration id and owner, so history ids come from that
  // table's generator and not from the business table's.
  out->generator = db_make_rowid_generator_name(
      history.registration_id, vyr::core::wstr(history.database_name[0] ? history.database_name : inst->database),
      vyr::core::wstr(history.owner));
  return 0;
}

const Text kDualConstants =
    u" DECLARE C_VYR_DBA              CHAR(3) DEFAULT 'VYR' ;  DECLARE C_DEFAULT_VERSION      CHAR(7) DEFAULT "
    u"'DEFAULT' ;  DECLARE C_EDIT_STATE_START     INTEGER DEFAULT 2;  ";
const Text kIdConstants = u"DECLARE C_ID_TYPE              INTEGER DEFAULT 2 ; DECLARE C_NUM_REQUESTED_IDS    BIGINT DEFAULT 1 ; ";
const Text kBranchDeclares =
    u"DECLARE L_CURRENT_LINEAGE_NAME BIGINT ;  DECLARE L_NEW_STATE_ID         BIGINT ;  DECLARE L_EDIT_COUNT           "
    u"INTEGER ;  ";
const Text kTimeDeclares = u" DECLARE L_CURRENT_TIMESTAMP    TIMESTAMP ;  DECLARE L_MAXIMUM_TIMESTAMP    TIMESTAMP ; ";
const Text kHistoryRowidDeclare = u" DECLARE L_HISTORY_ROWID        BIGINT ; ";
// QO_SUCCESS is declared here for the dual triggers. The id, lock and branch calls compare with
// it, so this text has to stand before them in all three.
const Text kMessageDeclares =
    u" DECLARE L_MSGCODE              INTEGER ;  DECLARE L_MESSAGE              VARCHAR(1024) ;  DECLARE QO_SUCCESS "
    u"            INTEGER DEFAULT 0 ; ";
// Opens an IF that kDefaultOpen continues with its ELSE and default_close ends. The three must
// appear once each and in that order, or the trigger's blocks do not balance.
const Text kStandardOpen = u" IF VYR.G_EDIT_MODE_DEFAULT = 0 THEN  /** Begin STANDARD edit mode. **/ ";
const Text kDefaultOpen = u" /** End STANDARD edit mode. **/  ELSE  /** Begin DEFAULT edit mode. **/ ";
const Text kDefaultCheck =
    u" /** Raise QO_MVV_SET_DEFAULT ( -507 ) error if appropriate. **/  IF VYR.G_DEFAULT_VERSION_SET = 1 /* TRUE */ "
    u"THEN  SIGNAL SQLSTATE '70507' /* QO_MVV_SET_DEFAULT (-507) */  SET MESSAGE_TEXT = 'Call SET_DEFAULT routine "
    u"before attempting to edit the DEFAULT version.';  END IF ; ";
// Takes both values from one row, so the state and its lineage name belong together; kNewState
// passes the pair on. Needs the two constants of kDualConstants and the variables of
// kBranchDeclares.
const Text kDefaultState =
    u" /** Get current STATE_ID / LINEAGE_NAME values for DEFAULT version. **/  SET ( L_CURRENT_STATE_ID, "
    u"L_CURRENT_LINEAGE_NAME) =  ( SELECT s.state_id, s.lineage_name    FROM vyr.states s    WHERE s.state_id = (      "
    u"SELECT v.state_id      FROM vyr.versions v      WHERE v.name = C_DEFAULT_VERSION      AND v.owner = C_VYR_DBA "
    u") ) ; ";
// The last step replaces L_CURRENT_STATE_ID, so whatever follows is written under the new state.
// If DEFAULT stood at 4 and the call gives 11, a delete is recorded with DELETED_AT 11 and the
// table is flagged modified for 11. A version that has moved meanwhile gets an SQLSTATE of its
// own, apart from other failures.
const Text kNewState =
    u" /** Create a new edit state. **/  CALL VYR.vyr_new_branch_state ( L_CURRENT_STATE_ID,  L_CURRENT_LINEAGE_NAME,  "
    u"L_NEW_STATE_ID,  L_MSGCODE,  L_MESSAGE ) ;   IF L_MSGCODE = -20174 THEN    SIGNAL SQLSTATE '70174' /* "
    u"QO_VERSION_HAS_MOVED (-174) */   SET MESSAGE_TEXT = L_MESSAGE ; ELSEIF L_MSGCODE != QO_SUCCESS THEN    SIGNAL "
    u"SQLSTATE '70051' /* QO_DB_IO_ERROR (-51) */    SET MESSAGE_TEXT = L_MESSAGE ;  END IF ;  /** Set current state "
    u"to new edit state. **/  SET L_CURRENT_STATE_ID = L_NEW_STATE_ID ; ";
// The far-future value marks a history row as still open. Later statements find the open row by an
// end date at or above it, so opening and closing must use the same value.
const Text kHistoryTimes =
    u" /** Get timestamp values for history table columns. **/  SET L_CURRENT_TIMESTAMP =  CURRENT TIMESTAMP ;  SET "
    u"L_MAXIMUM_TIMESTAMP = TIMESTAMP '9999-12-31 23:59:59.000000' ; ";

// Has to come before edit_count: the lock keeps other connections from adding deletes records
// between the count and the edit that relies on it.
Text lock_deletes(const MvNames& n) {
  return u" /** LOCK deletes table in exclusive mode. **/  CALL VYR.S_LOCK_TABLE('" + n.deletes +
         u"', 1, L_MSGCODE, L_MESSAGE) ;  IF L_MSGCODE != QO_SUCCESS THEN  SIGNAL SQLSTATE '70051' /* QO_DB_IO_ERROR "
         u"(-51) */  SET MESSAGE_TEXT = L_MESSAGE ;  END IF ; ";
}
// Read it from the inside out: states after DEFAULT's that deleted this row, the lineages those
// states are in, and whether DEFAULT's state is in one of them too. With DEFAULT at 4 and the row
// deleted in state 9, a lineage holding both 4 and 9 makes the count positive; if 9 is only in
// lineages without 4, it is 0. An update in a later state counts as well, since it writes a
// deletes record.
Text edit_count(const MvNames& n) {
  return u" /** Check if row has been edited in sublineage. **/  SET L_EDIT_COUNT =  ( SELECT COUNT ( * )    FROM "
         u"vyr.state_lineages    WHERE lineage_id = L_CURRENT_STATE_ID    AND lineage_id IN (      SELECT DISTINCT "
         u"lineage_id      FROM vyr.state_lineages      WHERE lineage_name IN (        SELECT lineage_name        FROM "
         u"vyr.state_lineages        WHERE lineage_id IN (  SELECT deleted_at FROM " +
         n.deletes + u" WHERE vyr_deletes_row_id = Old." + n.rowid + u" AND deleted_at > L_CURRENT_STATE_ID  ) ) ) ) ; ";
}
// The modified-tables record through the admin procedure, as in the standard mode.
Text default_close(const MvNames& n) {
  // Stands after the END IF, so both edit modes reach it. At state 0 the edit went into the
  // business table itself and no state is flagged. The last END closes trigger_head's BEGIN
  // ATOMIC.
  return u" /** End DEFAULT edit mode. **/  END IF ;  /** INSERT INTO mvtables_modified if appropriate. **/  IF "
         u"L_CURRENT_STATE_ID > 0 THEN " +
         modified_call(n) + u" END IF ;  END ";
}
Text history_rowid(const MvHistory& h) {
  return u" /** Generate new ROWID value for history table. **/  CALL VYR.vyr_get_rowids ('" + h.generator +
         u"',  C_ID_TYPE,  C_NUM_REQUESTED_IDS,  L_HISTORY_ROWID,  L_NUM_OBTAINED_IDS,  L_MSGCODE,  L_MESSAGE ) ;   IF "
         u"L_MSGCODE != QO_SUCCESS THEN  SIGNAL SQLSTATE '70051' /* QO_DB_IO_ERROR (-51) */  SET MESSAGE_TEXT = "
         u"L_MESSAGE ;  END IF ; ";
}
// Touches only the open row: earlier history rows of the same row id have a real end date below
// the maximum and keep it. kHistoryTimes must have set both timestamps first.
Text history_close(const MvNames& n, const MvHistory& h) {
  return u" UPDATE " + h.table + u" SET " + h.to + u" = L_CURRENT_TIMESTAMP WHERE " + n.rowid + u" = Old." + n.rowid +
         u" AND " + h.to + u" >= L_MAXIMUM_TIMESTAMP ; ";
}
// The DEFAULT branch's common start: DEFAULT not yet set, its version writable (the
// same test as the standard mode's), its state and lineage, the deletes table locked,
// the row's deletes in child lineages counted.
Text default_start(const MvNames& n) {
  // The insert trigger does without this start: its row is new, so there are no deletes in later
  // states to count and no reason to lock or branch. The texts here use L_EDIT_COUNT and the
  // lineage name, so kBranchDeclares must have been declared.
  return kDefaultOpen + kDefaultCheck + kWritableCheck + kDefaultState + lock_deletes(n) + edit_count(n);
}
Text deletes_row(const MvNames& n) { return u" /** INSERT INTO deletes table. **/ " + deletes_insert(n); }

Text S_mv_dual_insert_trigger_sql(const MvNames& n, const std::vector<Text>& data, const MvHistory* h) {
  Text t = trigger_head(n, 0) + kDualConstants + kIdConstants +
           u"DECLARE L_CURRENT_STATE_ID     BIGINT ;  DECLARE L_ROWID                BIGINT ;  DECLARE "
           u"L_NUM_OBTAINED_IDS     BIGINT DEFAULT NULL ; ";
  // Declarations have to precede the first statement of the block, so the history variables are
  // added here and not beside the history statements further down.
  if (h) t += kTimeDeclares + kHistoryRowidDeclare;
  // rowid_block is written into each branch, after that branch's checks. In the DEFAULT branch the
  // state decides the target: at 0 the row goes into the business table without a state, otherwise
  // into adds under DEFAULT's state.
  t += kMessageDeclares + kStandardOpen + kEditCheck + kWritableCheck + kCurrentState + rowid_block(n) +
       adds_insert_new(n, data) + kDefaultOpen + kDefaultCheck + kWritableCheck + rowid_block(n) +
       u" /** Get current STATE_ID value for DEFAULT version. **/  SET L_CURRENT_STATE_ID =  ( SELECT v.state_id    "
       u"FROM vyr.versions v    WHERE v.name = C_DEFAULT_VERSION    AND v.owner = C_VYR_DBA ) ; "
       u" /** INSERT INTO business or adds table as appropriate. **/  IF L_CURRENT_STATE_ID = 0 THEN  /** INSERT INTO "
       u"business table. **/  INSERT INTO " +
       n.table + u" (" + joined_then(data, u"", u" , ", u" , ") + n.rowid + u" ) VALUES (" +
       joined_then(data, u" NEW.", u" , ", u" , ") + u"L_ROWID ) ;  ELSE " + adds_insert_new(n, data) + u" END IF ; ";
  // Still inside the DEFAULT branch, as default_close has not yet ended the IF. A standard-mode
  // insert therefore writes no history row.
  if (h)
    t += kHistoryTimes + history_rowid(*h) + u" /** INSERT INTO history table. **/  INSERT INTO " + h->table + u" (" +
         joined_then(data, u"", u" , ", u" , ") + n.rowid + u" , " + h->from + u" , " + h->to + u" , " + h->rowid +
         u" ) VALUES (" + joined_then(data, u" NEW.", u" , ", u" , ") +
         u"L_ROWID  , L_CURRENT_TIMESTAMP  , L_MAXIMUM_TIMESTAMP  , L_HISTORY_ROWID ) ; ";
  return t + default_close(n);
}

Text S_mv_dual_delete_trigger_sql(const MvNames& n, const MvHistory* h) {
  Text t = trigger_head(n, 1) + kDualConstants + u"DECLARE L_CURRENT_STATE_ID     BIGINT ;  " + kBranchDeclares;
  if (h) t += kTimeDeclares;
  // With DEFAULT at 0 and no edit in later states, the business row is deleted outright. If
  // DEFAULT is at 4, the row was written in 4 and a later state has edited it, a new state, say
  // 11, is made and (4, 12, 11) recorded for row 12, leaving the adds row that the other lineage's
  // record points to. Without such edits that adds row is simply deleted. A row from another state
  // always gets a deletes record, under a new state if the count is positive.
  t += kMessageDeclares + kStandardOpen + kEditCheck + kWritableCheck + kCurrentState + delete_body(n) +
       default_start(n) + u" IF L_CURRENT_STATE_ID = 0 THEN  IF L_EDIT_COUNT > 0 THEN " + kNewState + deletes_row(n) +
       u" ELSE  /** DELETE FROM business table. **/  DELETE FROM " + n.table + u" WHERE " + n.rowid + u" = Old." +
       n.rowid + u" ;  END IF ;  ELSE  IF Old." + kStateId + u" != L_CURRENT_STATE_ID THEN  IF L_EDIT_COUNT > 0 THEN " +
       kNewState + u" END IF ; " + deletes_row(n) + u" ELSE  IF L_EDIT_COUNT > 0 THEN " + kNewState + deletes_row(n) +
       u" ELSE  /** DELETE FROM adds table. **/ " + adds_delete(n) + u" END IF ;  END IF ;  END IF ; ";
  // A row of DEFAULT's own state replaces its open history row; another closes it.
  if (h)
    t += kHistoryTimes + u" /** DELETE FROM / UPDATE history table as appropriate. **/  IF Old." + Text(kStateId) +
         u" = L_CURRENT_STATE_ID THEN  /** DELETE FROM history table. **/  DELETE FROM " + h->table + u" WHERE " +
         n.rowid + u" = Old." + n.rowid + u" AND " + h->to + u" >= L_MAXIMUM_TIMESTAMP ;  ELSE  /** UPDATE history "
         u"table. **/ " + history_close(n, *h) + u" END IF ; ";
  // The history test just added compares with L_CURRENT_STATE_ID as it stands after any branching.
  // A row of state 4 deleted under new state 11 no longer matches, so its open history row is
  // closed with a date rather than removed.
  return t + default_close(n);
}

Text S_mv_dual_update_trigger_sql(const MvNames& n, const std::vector<Text>& data,
                                  const std::vector<Text>& history_columns, const MvHistory* h) {
  Text t = trigger_head(n, 2) + kDualConstants + kIdConstants + u"DECLARE L_CURRENT_STATE_ID     BIGINT ;  " +
           kBranchDeclares + u"DECLARE L_NUM_OBTAINED_IDS     BIGINT DEFAULT NULL ; ";
  if (h) t += kTimeDeclares + kHistoryRowidDeclare;
  // The ELSE is part of this text, so a table without data columns loses the whole alternative and
  // the surrounding IF still ends correctly. The same holds for `in_place` below.
  const Text business_update = data.empty() ? Text()
                                            : u" ELSE  /** UPDATE business table. **/  UPDATE " + n.table + u" SET " +
                                                  joined(sets_of(data), u"", u" , ") + u" WHERE " + n.rowid +
                                                  u" = Old." + n.rowid + u" ; ";
  const Text in_place = data.empty() ? Text() : u" ELSE  /** UPDATE adds table. **/ " + adds_update(n, data);
  // rowid_check stands before the mode test and so covers both modes. In the DEFAULT branch, a
  // branched edit at state 0 writes an adds copy and a deletes record and leaves the business row
  // for the lineages that still use it; only without later edits is the business row changed
  // itself.
  t += kMessageDeclares + rowid_check(n) + kStandardOpen + kEditCheck + kWritableCheck + kCurrentState +
       update_body(n, data) + default_start(n) + u" IF L_CURRENT_STATE_ID = 0 THEN  IF L_EDIT_COUNT > 0 THEN " +
       kNewState + adds_insert_old(n, data) + deletes_row(n) + business_update + u" END IF ;  ELSE  IF Old." +
       kStateId + u" != L_CURRENT_STATE_ID THEN  IF L_EDIT_COUNT > 0 THEN " + kNewState + u" END IF ; " +
       adds_insert_old(n, data) + deletes_row(n) + in_place + u" END IF ;  END IF ; ";
  // A row of DEFAULT's own state changes its open history row in place; another closes it
  // and opens the next one.
  // (Without data columns there is nothing to change in place: the row is closed and opened.)
  const Text same_state = data.empty() ? Text()
                                       : u" IF Old." + Text(kStateId) +
                                             u" = L_CURRENT_STATE_ID THEN  /** UPDATE history table. **/  UPDATE " +
                                             (h ? h->table : Text()) + u" SET " + joined(sets_of(data), u"", u" , ") +
                                             u" WHERE " + n.rowid + u" = Old." + n.rowid + u" AND " +
                                             (h ? h->to : Text()) + u" >= L_MAXIMUM_TIMESTAMP ;  ELSE ";
  if (h)
    t += kHistoryTimes + u" /** UPDATE / INSERT INTO history table as appropriate. **/ " + same_state +
         u" /** UPDATE history table. **/ " + history_close(n, *h) + history_rowid(*h) +
         u" /** INSERT INTO history table. **/  INSERT INTO " + h->table + u" (" + joined(history_columns, u"", u" , ") +
         u" , " + h->from + u" , " + h->to + u" , " + h->rowid + u" ) VALUES (" +
         joined(history_columns, u" NEW.", u" , ") + u" , L_CURRENT_TIMESTAMP  , L_MAXIMUM_TIMESTAMP  , L_HISTORY_ROWID ) ; " +
         (data.empty() ? Text() : Text(u" END IF ; "));
  // The history IF opened by `same_state` gets its END IF under the same data.empty() test, so the
  // two conditions must change together. As for deletes, a branched edit no longer matches Old's
  // state and closes the open history row, then opens another.
  return t + default_close(n);
}

}  // namespace

// Suppose row 12 is in the business table and was updated in state 9. The record (0, 12, 9) hides
// the base row and the adds copy (12, 9) is shown, but only where 9 is in the lineage; a version
// at state 5 still sees the base row. The adds half also matches the record's state with the
// row's, so that deleting an older copy does not hide a newer one with the same id.
int db_mv_view_create_sql(DB_INSTANCE* inst, const DB_REGINFO& reg, const DB_COLUMN_DEF* columns, int16_t count,
                          Text* out) {
  if (!inst || !out || count < 0 || (count > 0 && !columns)) return QO_INVALID_POINTER;
  // Cleared before the names are checked, so a refusal leaves an empty text and not the caller's
  // earlier one.
  out->clear();
  const MvNames n = mv_names(inst, reg);
  if (n.view.empty() || n.rowid.empty()) return QO_INVALID_NAME;
  *out = u" CREATE VIEW " + n.owner + u"." + n.view + u" AS  SELECT " + view_columns(columns, count, u"b", true) +
         u" FROM " + n.table + u" b WHERE NOT EXISTS  ( SELECT " + kDeletesRowId + u" , " + kStateId + u" FROM " +
         n.deletes + u" d  WHERE d." + kStateId + u" = 0 AND  d." + kDeletedAt + kLineage + u"AND  b." + n.rowid +
         u" = d." + kDeletesRowId + u" )  UNION ALL  SELECT " + view_columns(columns, count, u"a", false) + u" FROM " +
         n.adds + u" a  WHERE NOT EXISTS  ( SELECT " + kDeletesRowId + u" , VYR_STATE_ID FROM " + n.deletes +
         u" d  WHERE d." + kDeletedAt + kLineage + u"AND  a." + n.rowid + u" = d." + kDeletesRowId + u" AND  a." +
         kStateId + u" = d." + kStateId + u" ) AND  a." + kStateId + kLineage;
  return 0;
}

int db_mv_trigger_create_sql(DB_INSTANCE* inst, const DB_REGINFO& reg, const DB_COLUMN_DEF* columns, int16_t count,
                             int kind, Text* out) {
  if (!inst || !out || count < 0 || (count > 0 && !columns)) return QO_INVALID_POINTER;
  out->clear();
  bool standard = false;
  if (int rc = S_mv_trigger_check(inst, reg, &standard)) return rc;
  // Comes after the registration check, so an XML registration answers -556 even for a kind
  // outside 0 to 2. Past this line `kind` can be used as an array index.
  if (kind < 0 || kind > 2) return 0;
  const MvNames n = mv_names(inst, reg);
  if (n.view.empty() || n.rowid.empty()) return QO_INVALID_NAME;
  const std::vector<Text> data = data_columns(columns, count, n.rowid);
  if (standard) {
    *out = kind == 0 ? S_mv_std_insert_trigger_sql(n, data) : kind == 1 ? S_mv_std_delete_trigger_sql(n) : S_mv_std_update_trigger_sql(n, data);
    return 0;
  }
  // The history values come before any text: a failed lookup writes none.
  MvHistory history;
  const bool archives = (reg.object_flags & kRegArchiving) != 0;
  if (archives)
    if (int rc = mv_history(inst, reg, &history)) return rc;
  // A null pointer is what switches the history off: the three builders add their history
  // declarations and statements only when it is set.
  const MvHistory* h = archives ? &history : nullptr;
  // Unlike `data`, this list keeps the row-id column, because the update trigger's history INSERT
  // takes it from New along with the others and does not append it separately.
  std::vector<Text> history_columns;
  for (int16_t i = 0; i < count; ++i)
    if (!same_name(columns[i].name, kStateId)) history_columns.push_back(vyr::core::wstr(columns[i].name));
  *out = kind == 0   ? S_mv_dual_insert_trigger_sql(n, data, h)
         : kind == 1 ? S_mv_dual_delete_trigger_sql(n, h)
                     : S_mv_dual_update_trigger_sql(n, data, history_columns, h);
  return 0;
}

}  // namespace vyr::db2
