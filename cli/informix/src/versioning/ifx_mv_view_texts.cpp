/*
 * Builds SQL as strings and runs none of it. Both text makers check the names first, then join
 * fixed fragments with the owner, view, row-id and column names of the registration. The view text
 * selects from the business table and the adds table, filtering each through the deletes table and
 * the current state's lineage. The trigger text calls a procedure of the trigger's own name, so
 * the argument order here and the parameter order of that procedure must change together.
 */
#include "versioning/ifx_mv_view_texts.h"

#include <string>
#include <string_view>
#include <vector>

#include "catalog/ifx_names.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::informix {

namespace {

using Text = std::u16string;

constexpr const char16_t* kStateColumn = u"VYR_STATE_ID";

// The current state's lineage up to that state.
constexpr const char16_t* kLineage =
    u" IN (  SELECT sl.lineage_id  FROM vyr.state_lineages sl, vyr.states s  WHERE s.state_id = vyr.current_state()  "
    u"AND sl.lineage_name = s.lineage_name  AND sl.lineage_id <= s.state_id ) ";


// Every name pasted into the texts is checked first: nothing a caller names changes what
// the statement does.
int check_names(const DB_REGINFO& reg, const std::vector<Text>& columns, bool with_view) {
  if (!db_plain_name(vyr::core::wstr(reg.owner)) || !db_plain_name(vyr::core::wstr(reg.rowid_column)))
    return QO_INVALID_PARAM_VALUE;
  if (with_view && !db_plain_name(vyr::core::wstr(reg.imv_view_name))) return QO_INVALID_PARAM_VALUE;
  for (const Text& c : columns)
    if (!db_plain_name(c)) return QO_INVALID_PARAM_VALUE;
  return 0;
}

// Each column under the alias, the state column as the constant 0 where `base`, as the
// versioned reads select them: "," between, " " after the last.
Text select_list(const std::vector<Text>& columns, const char16_t* alias, bool base) {
  Text out;
  for (size_t i = 0; i < columns.size(); ++i) {
    // The business table supplies no state, so the column becomes a literal: NAME and VYR_STATE_ID
    // under alias b give "b.NAME,0 VYR_STATE_ID ". That 0 comes back as old.VYR_STATE_ID when such
    // a row is edited through the view.
    if (base && vyr::core::wequal_nocase(columns[i], kStateColumn))
      out += u"0 " + columns[i];
    else
      out += Text(alias) + u"." + columns[i];
    out += i + 1 < columns.size() ? u"," : u" ";
  }
  return out;
}

// " new.<column>" for every column but the row id and the state, " , " between them.
Text new_list(const std::vector<Text>& columns, const Text& rowid) {
  Text out;
  for (const Text& c : columns) {
    // Both are left out because the triggers append the row id themselves and do not pass a new
    // state. The remaining columns keep their table order, which is what matches them to the
    // procedure's parameters.
    if (vyr::core::wequal_nocase(c, rowid) || vyr::core::wequal_nocase(c, kStateColumn)) continue;
    if (!out.empty()) out += u" , ";
    out += u" new." + c;
  }
  return out;
}

}  // namespace

// Registration 42 and kind 2 give "v42_update". The clean-up that drops procedures uses this name
// too, so a change here must reach the CREATE PROCEDURE texts as well.
Text db_make_mv_edit_function_name(int64_t n, int kind) {
  static const char16_t* const kSuffix[] = {u"_insert", u"_delete", u"_update"};
  if (kind < 0 || kind > 2) return Text();
  return u"v" + vyr::core::widen(std::to_string(n)) + kSuffix[kind];
}

int db_mv_view_make_sql(DB_INSTANCE* inst, const DB_REGINFO& reg, const std::vector<Text>& columns, Text* out) {
  if (!out) return QO_INVALID_POINTER;
  if (int rc = check_names(reg, columns, true)) return rc;
  try {
    const Text owner = vyr::core::wstr(reg.owner), key = vyr::core::wstr(reg.rowid_column);
    const Text database = vyr::core::wstr(reg.database_name);
    // Informix writes a table of a named database as database:owner.table; with no database name
    // the prefix is left out.
    const Text base = (database.empty() ? Text() : database + u":") + owner + u"." + vyr::core::wstr(reg.table_name);
    const Text adds = db_make_delta_table_name(inst, u'a', reg.registration_id, reg.database_name, reg.owner);
    const Text deletes = db_make_delta_table_name(inst, u'd', reg.registration_id, reg.database_name, reg.owner);
    Text sql = u" CREATE VIEW " + owner + u"." + vyr::core::wstr(reg.imv_view_name) + u" ( ";
    for (size_t i = 0; i < columns.size(); ++i) sql += u" " + columns[i] + (i + 1 < columns.size() ? u"," : u" ");
    sql += u" ) AS  SELECT " + select_list(columns, u"b", true) + u" FROM " + base + u" b WHERE NOT EXISTS ";
    // State 0 in a deletes row marks a business row as its target, so deletes of adds rows do not
    // hide business rows here.
    sql += u" ( SELECT VYR_DELETES_ROW_ID , VYR_STATE_ID FROM " + deletes + u" d  WHERE d.VYR_STATE_ID = 0 AND ";
    sql += Text(u" d.DELETED_AT") + kLineage + u"AND  b." + key + u" = d.VYR_DELETES_ROW_ID ) ";
    sql += u" UNION ALL  SELECT " + select_list(columns, u"a", false) + u" FROM " + adds + u" a  WHERE NOT EXISTS ";
    sql += u" ( SELECT VYR_DELETES_ROW_ID , VYR_STATE_ID FROM " + deletes + u" d ";
    // A delete hides an adds row only when both row id and state match. Say row 12 was added in
    // state 5, then deleted and added again in state 7: the deletes row (12, 5) hides the first
    // version, and the one from state 7 stays visible.
    sql += Text(u" WHERE d.DELETED_AT") + kLineage + u"AND  a." + key + u" = d.VYR_DELETES_ROW_ID AND ";
    // The adds row's own state must be in the lineage too. With the current state 7 and lineage
    // ids 3, 5, 7 and 9, rows of 3, 5 and 7 pass and those of 9 do not.
    sql += Text(u" a.VYR_STATE_ID = d.VYR_STATE_ID ) AND  a.VYR_STATE_ID") + kLineage;
    *out = std::move(sql);
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int db_mv_trigger_make_sql(DB_INSTANCE*, const DB_REGINFO& reg, const std::vector<Text>& columns, int kind,
                           Text* out) {
  if (!out) return QO_INVALID_POINTER;
  // Cleared before the kind and name checks, so a refused call leaves an empty text instead of the
  // caller's previous one.
  out->clear();
  if (kind < 0 || kind > 2) return 0;
  // The delete text names no business column, so only the owner, row-id and view names are checked
  // for it.
  if (int rc = check_names(reg, kind == 1 ? std::vector<Text>{} : columns, true)) return rc;
  try {
    const Text owner = vyr::core::wstr(reg.owner), key = vyr::core::wstr(reg.rowid_column);
    const Text name = owner + u"." + db_make_mv_edit_function_name(reg.registration_id, kind);
    const Text on = u" CREATE TRIGGER " + name + (kind == 0 ? u" INSTEAD OF INSERT ON " : kind == 1
                                                                 ? u" INSTEAD OF DELETE ON "
                                                                 : u" INSTEAD OF UPDATE ON ") +
                    owner + u"." + vyr::core::wstr(reg.imv_view_name);
    // For columns name, objectid (the row id) and VYR_STATE_ID, an update passes new.name,
    // new.objectid, old.VYR_STATE_ID, old.objectid: the old pair identifies the version being
    // replaced.
    if (kind == 0)
      *out = on + u" REFERENCING NEW AS new  FOR EACH ROW ( EXECUTE PROCEDURE " + name + u" ( " +
             new_list(columns, key) + u" , new." + key + u" ) ) ";
    else if (kind == 1)
      *out = on + u" REFERENCING OLD AS old  FOR EACH ROW ( EXECUTE PROCEDURE " + name + u" ( old.VYR_STATE_ID , old." +
             key + u" ) ) ";
    else
      *out = on + u" REFERENCING NEW AS new OLD AS old  FOR EACH ROW ( EXECUTE PROCEDURE " + name + u" ( " +
             new_list(columns, key) + u" , new." + key + u" , old.VYR_STATE_ID , old." + key + u" ) ) ";
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::informix
