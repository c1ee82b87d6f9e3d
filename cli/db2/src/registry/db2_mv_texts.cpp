// Names go into the texts through the engine's name builders; the registration id is the
// only number written into them.
#include "registry/db2_mv_texts.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "catalog/db2_names.h"
#include "connection/db2_instance.h"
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
constexpr int32_t kRegRaster = 0x40, kRegXml = 0x2000, kRegStandardMode = 0x10000;
constexpr int32_t kColRasterApart = 0x80000;
constexpr int32_t kClientRaster = 9;
constexpr int32_t kNoTriggerForTable = -556;

constexpr char16_t kLineage[] =
    u" IN (  SELECT sl.lineage_id  FROM vyr.state_lineages sl, vyr.states s  WHERE s.state_id = "
    u"VYR.vyr_current_state()  AND sl.lineage_name = s.lineage_name  AND sl.lineage_id <= s.state_id ) ";

struct MvNames {
  Text owner, view, table, adds, deletes, generator, rowid, id;
  int32_t registration = 0;
};

MvNames mv_names(DB_INSTANCE* inst, const DB_REGINFO& reg) {
  MvNames n;
  const Text database = vyr::core::wstr(reg.database_name[0] ? reg.database_name : inst->database);
  n.owner = vyr::core::wstr(reg.owner);
  n.view = vyr::core::wstr(reg.imv_view_name);
  n.table = n.owner + u"." + vyr::core::wstr(reg.table_name);
  n.adds = db_make_adds_table_name(inst, reg.registration_id, database, n.owner);
  n.deletes = db_make_deletes_table_name(inst, reg.registration_id, database, n.owner);
  n.generator = db_make_rowid_generator_name(reg.registration_id, database, n.owner);
  n.rowid = vyr::core::wstr(reg.rowid_column);
  n.id = vyr::core::widen(std::to_string(reg.registration_id));
  n.registration = reg.registration_id;
  return n;
}

bool same_name(const VYRWCHAR* a, const Text& b) { return MUB_wstrcasecmp(a, b.c_str()) == 0; }

// The select list of one part of the view: each column with the part's prefix, the base
// part's first VYR_STATE_ID as the constant state 0 (a later one left out); a name that
// is "null" or no ordinary identifier without prefix.
Text view_columns(const DB_COLUMN_DEF* columns, int16_t count, const Text& prefix, bool base) {
  Text list;
  bool state_seen = false;
  for (int16_t i = 0; i < count; ++i) {
    const Text name = vyr::core::wstr(columns[i].name);
    Text item;
    if (base && same_name(columns[i].name, kStateId)) {
      if (state_seen) continue;
      state_seen = true;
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
  std::vector<Text> out;
  for (int16_t i = 0; i < count; ++i)
    if (!same_name(columns[i].name, rowid) && !same_name(columns[i].name, kStateId))
      out.push_back(vyr::core::wstr(columns[i].name));
  return out;
}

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
  if (reg.object_flags & kRegXml) return kNoTriggerForTable;
  if (!(reg.object_flags & kRegRaster)) return 0;
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  if (!h.column_defs_hook) return 0;
  const Text table = vyr::core::wstr(reg.database_name) + u"." + vyr::core::wstr(reg.owner) + u"." +
                     vyr::core::wstr(reg.table_name);
  DB_COLUMN_REGINFO* records = nullptr;
  int16_t n = 0;
  if (int rc = h.column_defs_hook(h.server_context, table.c_str(), &records, &n)) return rc;
  int rc = 0;
  for (int16_t i = 0; i < n; ++i)
    if (records[i].vyr_type == kClientRaster && (records[i].object_flags & kColRasterApart)) rc = kNoTriggerForTable;
  if (h.column_defs_release) h.column_defs_release(n, records);
  return rc;
}

const Text kEditCheck =
    u" /** Raise QO_MVV_NOT_STD_EDIT_MODE ( -504 ) error if appropriate. **/ "
    u" IF VYR.G_EDIT_STATE != C_EDIT_STATE_START THEN  SIGNAL SQLSTATE '70504' /* QO_MVV_NOT_STD_EDIT_MODE (-504) */  "
    u"SET MESSAGE_TEXT = 'User must call edit_version before editing the view.';  END IF ; ";
const Text kWritableCheck =
    u" /** Check if current version is writable. **/  IF VYR.vyr_v_is_writable () <> 0 THEN  SIGNAL SQLSTATE "
    u"'70025'  SET MESSAGE_TEXT = 'QO_NO_PERMISSIONS ( -25 ) Version is not writable.';  END IF;";
const Text kCurrentState =
    u" /** Get current STATE_ID value. **/  SET L_CURRENT_STATE_ID = VYR.vyr_current_state () ; ";
const Text kShortDeclares =
    u" DECLARE C_EDIT_STATE_START     INTEGER DEFAULT 2;  DECLARE L_CURRENT_STATE_ID     BIGINT ;  DECLARE L_MSGCODE "
    u"             INTEGER ;  DECLARE L_MESSAGE              VARCHAR(1024) ; ";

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

Text deletes_insert(const MvNames& n) {
  return u" INSERT INTO " + n.deletes + u" ( " + kStateId + u" , " + kDeletesRowId + u" , " + kDeletedAt +
         u" ) VALUES ( Old." + kStateId + u" , Old." + n.rowid + u" , L_CURRENT_STATE_ID ) ; ";
}

// The modified-tables record goes through the admin procedure (EXECUTE granted to
// PUBLIC): no table owner needs a write right on the shared MVTABLES_MODIFIED.
Text modified_record(const MvNames& n) {
  return u" /** Flag the table modified in the current state. **/  CALL VYR.vyr_flag_modified ( " + n.id +
         u" , L_CURRENT_STATE_ID , L_MSGCODE , L_MESSAGE ) ;  IF L_MSGCODE != 0 THEN  SIGNAL SQLSTATE '70051' /* "
         u"QO_DB_IO_ERROR (-51) */  SET MESSAGE_TEXT = L_MESSAGE ;  END IF ;  END ";
}

Text S_mv_std_insert_trigger_sql(const MvNames& n, const std::vector<Text>& data) {
  return trigger_head(n, 0) +
         u" DECLARE C_EDIT_STATE_START     INTEGER DEFAULT 2;  DECLARE C_ID_TYPE              INTEGER DEFAULT 2 ; "
         u"DECLARE C_NUM_REQUESTED_IDS    BIGINT DEFAULT 1 ; DECLARE L_CURRENT_STATE_ID     BIGINT ;  DECLARE L_ROWID "
         u"               BIGINT ;  DECLARE L_NUM_OBTAINED_IDS     BIGINT DEFAULT NULL ;  DECLARE L_MSGCODE          "
         u"    INTEGER ;  DECLARE L_MESSAGE              VARCHAR(1024) ;  DECLARE QO_SUCCESS             INTEGER "
         u"DEFAULT 0 ; " +
         kEditCheck + kWritableCheck + kCurrentState +
         u" /** Generate new ROWID value if appropriate. **/  IF New." + n.rowid + u" > 0 THEN  SET L_ROWID =  New." +
         n.rowid + u" ;  ELSE  CALL VYR.vyr_get_rowids ('" + n.generator +
         u"',  C_ID_TYPE,  C_NUM_REQUESTED_IDS,  L_ROWID,  L_NUM_OBTAINED_IDS,  L_MSGCODE,  L_MESSAGE ) ;   IF "
         u"L_MSGCODE != QO_SUCCESS THEN  SIGNAL SQLSTATE '70051' /* QO_DB_IO_ERROR (-51) */  SET MESSAGE_TEXT = "
         u"L_MESSAGE ;  END IF ;  END IF ; " +
         u" /** INSERT INTO adds table. **/  INSERT INTO " + n.adds + u" (" + joined_then(data, u"", u" , ", u" , ") +
         n.rowid + u" , " + kStateId + u" ) VALUES (" + joined_then(data, u" NEW.", u" , ", u" , ") +
         u"L_ROWID  , L_CURRENT_STATE_ID ) ; " + modified_record(n);
}

Text S_mv_std_delete_trigger_sql(const MvNames& n) {
  return trigger_head(n, 1) + kShortDeclares + kEditCheck + kWritableCheck + kCurrentState +
         u" /** INSERT INTO deletes or DELETE FROM adds table as appropriate. **/  IF Old." + kStateId +
         u" != L_CURRENT_STATE_ID THEN  /** INSERT INTO deletes table. **/ " + deletes_insert(n) +
         u" ELSE  /** DELETE FROM adds table. **/  DELETE FROM " + n.adds + u" WHERE " + n.rowid + u" = Old." +
         n.rowid + u" AND " + kStateId + u" = Old." + kStateId + u" ;  END IF ; " + modified_record(n);
}

Text S_mv_std_update_trigger_sql(const MvNames& n, const std::vector<Text>& data) {
  std::vector<Text> sets;
  for (const Text& c : data) sets.push_back(c + u" = New." + c);
  // A row of the current state has nothing to change in place without data columns.
  const Text in_place = data.empty() ? Text()
                                     : u" ELSE  /** UPDATE adds table. **/  UPDATE " + n.adds + u" SET " +
                                           joined(sets, u"", u" , ") + u" WHERE " + n.rowid + u" = Old." + n.rowid +
                                           u" AND " + kStateId + u" = Old." + kStateId + u" ; ";
  return trigger_head(n, 2) + kShortDeclares + kEditCheck +
         u" /** Raise QO_MVV_ROWID_UPDATE ( -499 ) error if appropriate. **/  IF New." + n.rowid + u" != Old." +
         n.rowid +
         u" THEN  SIGNAL SQLSTATE '70499' /* QO_MVV_ROWID_UPDATE (-499) */  SET MESSAGE_TEXT = 'Cannot update "
         u"multiversion view ROWID.';  END IF ; " +
         kWritableCheck + kCurrentState +
         u" /** INSERT INTO adds / deletes tables , or UPDATE adds table as appropriate. **/  IF Old." + kStateId +
         u" != L_CURRENT_STATE_ID THEN  /** INSERT INTO adds table. **/  INSERT INTO " + n.adds + u" ( " +
         joined_then(data, u"", u" , ", u" , ") + n.rowid + u" , " + kStateId + u" ) VALUES ( " +
         joined_then(data, u" New.", u" , ", u" , ") + u"Old." + n.rowid + u" , L_CURRENT_STATE_ID ) ; " +
         u" /** INSERT INTO deletes table. **/ " + deletes_insert(n) + in_place + u" END IF ; " + modified_record(n);
}

}  // namespace

int db_mv_view_create_sql(DB_INSTANCE* inst, const DB_REGINFO& reg, const DB_COLUMN_DEF* columns, int16_t count,
                          Text* out) {
  if (!inst || !out || count < 0 || (count > 0 && !columns)) return QO_INVALID_POINTER;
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
  if (kind < 0 || kind > 2) return 0;
  if (!standard) return QO_OPERATION_NOT_AVAILABLE;
  const MvNames n = mv_names(inst, reg);
  if (n.view.empty() || n.rowid.empty()) return QO_INVALID_NAME;
  const std::vector<Text> data = data_columns(columns, count, n.rowid);
  *out = kind == 0 ? S_mv_std_insert_trigger_sql(n, data) : kind == 1 ? S_mv_std_delete_trigger_sql(n) : S_mv_std_update_trigger_sql(n, data);
  return 0;
}

}  // namespace vyr::db2
