// The state-tree entries of older clients: the writers the versioning package replaced
// say so and answer -1; the modification flags stay with their states; a caller's
// condition is appended to an SQL text as every back-end appends it.
#include "connection/ora_instance.h"
#include "vyr/backend/admin_entries.h"
#include "vyr/common/older_entries.h"
#include "vyr/common/sql_fragment.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

VyrErrlog* entry_log(DB_INSTANCE* inst) { return inst ? inst->common.log : nullptr; }

}  // namespace

extern "C" {

int DB_state_unflag_modified_mvtables(DB_INSTANCE*, const DB_STATE_INFO*) { return 0; }
int DB_state_list_unflag_modified_mvtables(DB_INSTANCE*, const VYRWCHAR*, const VYRWCHAR*, const VYRWCHAR*) {
  return 0;
}
int DB_states_def_delete(DB_INSTANCE* inst, int64_t) {
  return vyr::common::db_obsolete_entry(entry_log(inst), "DB_states_def_delete");
}
int DB_states_def_update(DB_INSTANCE* inst, const DB_STATE_INFO*) {
  return vyr::common::db_obsolete_entry(entry_log(inst), "DB_states_def_update");
}
int DB_states_def_trim_lineage(DB_INSTANCE* inst, int64_t, int64_t) {
  return vyr::common::db_obsolete_entry(entry_log(inst), "DB_states_def_trim_lineage");
}
int DB_versions_def_update(DB_INSTANCE* inst, const DB_VERSION_INFO*) {
  return vyr::common::db_obsolete_entry(entry_log(inst), "DB_versions_def_update");
}
int DB_versions_def_delete(DB_INSTANCE* inst, const VYRWCHAR*, const VYRWCHAR*) {
  return vyr::common::db_obsolete_entry(entry_log(inst), "DB_versions_def_delete");
}
int DB_versions_def_rename(DB_INSTANCE* inst, const VYRWCHAR*, const VYRWCHAR*, const VYRWCHAR*) {
  return vyr::common::db_obsolete_entry(entry_log(inst), "DB_versions_def_rename");
}
int DB_versions_def_change_state(DB_INSTANCE* inst, const DB_VERSION_INFO*, int64_t) {
  return vyr::common::db_obsolete_entry(entry_log(inst), "DB_versions_def_change_state");
}

// The condition is a client's filter: one balanced piece of the one statement, never a
// second SELECT joined by a leading UNION. Anything else is -42 with the text unchanged.
int DB_sql_append_constraint(VYRWCHAR* sql, const VYRWCHAR* condition) {
  if (condition) {
    try {
      const std::u16string text = condition;
      if (vyr::common::db_sql_fragment_check(text) != 0) return QO_SQL_SYNTAX_ERROR;
      const size_t first = text.find_first_not_of(u" \t\r\n");
      if (first != std::u16string::npos &&
          vyr::core::wequal_nocase(text.substr(first, 5), std::u16string(u"union")))
        return QO_SQL_SYNTAX_ERROR;
    } catch (const std::bad_alloc&) {
      return QO_OUT_OF_MEMORY;
    }
  }
  vyr::common::db_sql_append_constraint(sql, condition);
  return 0;
}

}  // extern "C"
