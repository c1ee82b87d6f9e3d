// The connection's keyset table: a declared temporary table of the session on the primary
// connection, where the client's queries join it. Its name is built from the connection's
// own id, so it needs no quoting; only that table is ever dropped.
#include <string>

#include "catalog/db2_names.h"
#include "connection/db2_execute.h"
#include "connection/db2_instance.h"
#include "tables/db2_keyset_declare.h"
#include "vyr/backend_api.h"
#include "vyr/cli/catalog/keyset_table.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using Text = std::u16string;

vyr::cli::KeysetPolicy make_keyset_policy() {
  vyr::cli::KeysetPolicy policy{
      [](DB_INSTANCE* inst) {
        return vyr::cli::KeysetState{&inst->keyset_table, &inst->keyset_ids, &inst->keyset_next_id,
                                     &inst->keyset_created};
      },
      [](DB_INSTANCE* inst, Text* table, Text* sql) {
        *table = vyr::db2::db_make_keyset_table_name(inst, vyr::core::wstr(inst->database), u"session");
        *sql = u"DECLARE GLOBAL TEMPORARY TABLE " + *table +
               u" (KEYSET_ID INTEGER NOT NULL, LONG_VAL INTEGER, STR_VAL  VARCHAR(256), DBL_VAL  DOUBLE PRECISION, "
               u"DATE_VAL TIMESTAMP) ON COMMIT PRESERVE ROWS" +
               vyr::db2::db_keyset_declaration().options;
        return 0;
      },
      [](const Text& table) { return table; },
      0,
      // Committed on the primary connection once it ran.
      [](DB_INSTANCE* inst, const Text& sql) { return vyr::db2::db_execute_ddlsql(inst, sql, true, 1); },
      // The rows of a deleted keyset stay in the client's transaction.
      false,
      QO_NOT_SET_UP,
      // On the connection whose session holds the table.
      static_cast<int32_t>(vyr::common::CursorRole::kPrimary),
  };
  policy.redeclare_existing = vyr::db2::db_keyset_declaration().redeclare_existing;
  return policy;
}

const vyr::cli::KeysetPolicy& keyset_policy() {
  static const vyr::cli::KeysetPolicy policy = make_keyset_policy();
  return policy;
}

// Whether the client's name denotes the recorded table: DB2 folds ordinary names, so the
// parts are compared as names, not as the texts were written.
bool names_recorded_table(DB_INSTANCE* inst, const VYRWCHAR* name) {
  const Text user = vyr::core::wstr(inst->current_user);
  vyr::db2::TableName given, recorded;
  if (vyr::db2::db_parse_table_name(inst, vyr::core::wstr(name), user, true, &given) != 0 ||
      vyr::db2::db_parse_table_name(inst, inst->keyset_table, user, true, &recorded) != 0)
    return false;
  return vyr::db2::db_compare_names(given.database.c_str(), recorded.database.c_str()) == 0 &&
         vyr::db2::db_compare_names(given.owner.c_str(), recorded.owner.c_str()) == 0 &&
         vyr::db2::db_compare_names(given.table.c_str(), recorded.table.c_str()) == 0;
}

}  // namespace

extern "C" {

int DB_keysettable_create(DB_INSTANCE* inst, VYRWCHAR* name) {
  return vyr::cli::db_keysettable_create(keyset_policy(), inst, name);
}

int DB_keysettable_get_keyset_id(DB_INSTANCE* inst, int32_t* id) {
  return vyr::cli::db_keysettable_get_keyset_id(keyset_policy(), inst, id);
}

int DB_keysettable_delete_keyset(DB_INSTANCE* inst, int32_t id) {
  return vyr::cli::db_keysettable_delete_keyset(keyset_policy(), inst, id);
}

int DB_keysettable_remove(DB_INSTANCE* inst, const VYRWCHAR* name) {
  // Only the recorded table is ever dropped, under the name it was made with.
  if (inst && name && !inst->keyset_table.empty() && names_recorded_table(inst, name))
    name = inst->keyset_table.c_str();
  return vyr::cli::db_keysettable_remove(keyset_policy(), inst, name);
}

}  // extern "C"
