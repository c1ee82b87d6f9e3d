// The connection's keyset table: a declared temporary table of the session on the primary
// connection, where the client's queries join it. Its name is built from the connection's
// own id, so it needs no quoting; only that table is ever dropped.
#include <string>

#include "catalog/db2_names.h"
#include "connection/db2_execute.h"
#include "connection/db2_instance.h"
#include "vyr/backend_api.h"
#include "vyr/cli/catalog/keyset_table.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using Text = std::u16string;

const vyr::cli::KeysetPolicy& keyset_policy() {
  static const vyr::cli::KeysetPolicy policy{
      [](DB_INSTANCE* inst) {
        return vyr::cli::KeysetState{&inst->keyset_table, &inst->keyset_ids, &inst->keyset_next_id,
                                     &inst->keyset_created};
      },
      [](DB_INSTANCE* inst, Text* table, Text* sql) {
        *table = vyr::db2::db_make_keyset_table_name(inst, vyr::core::wstr(inst->database), u"session");
        *sql = u"DECLARE GLOBAL TEMPORARY TABLE " + *table +
               u" (KEYSET_ID INTEGER NOT NULL, LONG_VAL INTEGER, STR_VAL  VARCHAR(256), DBL_VAL  DOUBLE PRECISION, "
               u"DATE_VAL TIMESTAMP) ON COMMIT PRESERVE ROWS WITH REPLACE";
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
  return policy;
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
  return vyr::cli::db_keysettable_remove(keyset_policy(), inst, name);
}

}  // extern "C"
