/*
 * Writes the CREATE VIEW text through which a versioned table is read as of one viewed state: a
 * select of base rows and a select of adds rows, joined by UNION ALL. Both selects are left-joined
 * to the deletes table and keep the rows without a match, while a shared lineage subquery decides
 * which states count. The public function starts the buffer, lets the writer append to it piece by
 * piece, then hands the text over or frees it on an error.
 */
#include "versioning/mss_mv_view.h"

#include <cstdlib>
#include <string>

#include "catalog/mss_object_names.h"
#include "stream/mss_sql_text.h"
#include "stream/mss_version_sql.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

// The states of the viewed state's lineage; `close` ends the subquery.
int mv_view_lineage(SQL_STRING* s, const std::u16string& states, const std::u16string& lineages,
                    const std::u16string& view_state, const char* close) {
  int rc = db_sql_group(s, {"(SELECT l.lineage_id FROM ", states, " s INNER LOOP JOIN ", lineages, " l "});
  if (rc == 0) rc = db_sql_group(s, {"ON l.lineage_name = s.lineage_name "});
  if (rc == 0) rc = db_sql_group(s, {"WHERE s.state_id = ", view_state, "() "});
  // States later than the viewed one can share its lineage name, and this bound drops them: with
  // ids 1, 4 and 9 under the name and state 4 viewed, the subquery yields 1 and 4.
  if (rc == 0) rc = db_sql_group(s, {"AND l.lineage_id <= s.state_id ", close});
  return rc;
}

int mv_view_write(DB_INSTANCE* inst, const DB_REGINFO* r, const VYRWCHAR* const* columns, int16_t count,
                  SQL_STRING* s) {
  const std::u16string owner = vyr::core::wstr(r->owner), rowid = vyr::core::wstr(r->rowid_column);
  const std::u16string business = db_make_table_name(r->database_name, owner, vyr::core::wstr(r->table_name));
  const std::u16string adds = db_make_adds_table_name(inst, r->registration_id, r->database_name, r->owner);
  const std::u16string deletes = db_make_deletes_table_name(inst, r->registration_id, r->database_name, r->owner);
  const std::u16string states = db_make_states_table_name(inst), lineages = db_make_state_lineages_table_name(inst);
  const std::u16string view_state = db_make_vyr_object_name(inst, u"VYR_get_view_state", 1);
  DB_STATE_SELECT_TABLE entry{};
  entry.registration_id = r->registration_id;
  entry.column_count = count;
  entry.columns = columns;
  // Base rows are of state 0: the row id less itself, under the column's own name.
  const std::u16string base_state = u"b." + rowid + u" - b." + rowid + u" ";
#define MV_STEP(...) \
  if (int rc = db_sql_group(s, {__VA_ARGS__})) return rc
  MV_STEP("CREATE VIEW ", owner, ".", r->imv_view_name, " AS ");
  MV_STEP("SELECT ");
  // Both halves of the UNION ALL take their list from the same `entry`, which keeps the columns
  // matched by position; just the alias and the state expression differ.
  if (int rc = db_select_list_write(inst, nullptr, &entry, u"b", base_state, r->rowid_column, false, s)) return rc;
  MV_STEP("FROM ", business, " b LEFT HASH JOIN ");
  MV_STEP(" (SELECT ", "VYR_DELETES_ROW_ID", ",VYR_STATE_ID", " ");
  MV_STEP("FROM ", deletes, " ");
  MV_STEP("WHERE ", "VYR_STATE_ID", " = 0 AND ", "DELETED_AT", " IN ");
  if (int rc = mv_view_lineage(s, states, lineages, view_state, ") ) d ")) return rc;
  MV_STEP("ON b.", rowid, " = d.", "VYR_DELETES_ROW_ID", " ");
  MV_STEP("WHERE d.", "VYR_STATE_ID", " IS NULL ");
  MV_STEP("UNION ALL ");
  MV_STEP("SELECT ");
  if (int rc = db_select_list_write(inst, nullptr, &entry, u"a", "", r->rowid_column, false, s)) return rc;
  MV_STEP("FROM ", adds, " a LEFT HASH JOIN ");
  MV_STEP("(SELECT ", "VYR_DELETES_ROW_ID", ",VYR_STATE_ID", " ");
  MV_STEP("FROM ", deletes, " ");
  MV_STEP("WHERE ", "DELETED_AT", " IN ");
  if (int rc = mv_view_lineage(s, states, lineages, view_state, ") ) d ")) return rc;
  // The state must match as well as the row id, because one row id can have an adds row per edit.
  // Say row 7 was added in state 3 and edited in state 5, its child: the deletion (7, 3) made at 5
  // hides the older row when 5 is viewed, but not when 3 is.
  MV_STEP("ON (a.", rowid, " = d.", "VYR_DELETES_ROW_ID", ") AND ");
  MV_STEP(" (a.", "VYR_STATE_ID", " = d.", "VYR_STATE_ID", ") ");
  MV_STEP("WHERE a.", "VYR_STATE_ID", " IN ");
  if (int rc = mv_view_lineage(s, states, lineages, view_state, ") ")) return rc;
  MV_STEP("AND d.", "VYR_STATE_ID", " IS NULL ");
#undef MV_STEP
  return 0;
}

}  // namespace

int db_imv_view_make_sql(DB_INSTANCE* inst, const DB_REGINFO* registration, const VYRWCHAR* const* columns,
                         int16_t count, int32_t /*size*/, VYRWCHAR** text) {
  if (!inst || !registration || !text || (count > 0 && !columns)) return QO_INVALID_POINTER;
  *text = nullptr;
  SQL_STRING s;
  db_sql_text_start(&s);
  int rc = mv_view_write(inst, registration, columns, count, &s);
  if (rc == 0) rc = db_sql_text_take(&s, text);
  if (rc != 0) db_sql_string_free(&s);
  return rc;
}

}  // namespace vyr::sqlserver
