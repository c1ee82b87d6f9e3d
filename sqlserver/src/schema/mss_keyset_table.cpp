// The connection's keyset table: lists of keys grouped by keyset id that the connection's
// queries join as id lists. It is made on the autonomous connection, so it must be a
// global temporary table there; an unguessable suffix after the "##keyset_" prefix keeps
// other logins from finding, filling or making it first, and only the connection's own
// table is ever dropped.
#include <algorithm>
#include <string>

#include "catalog/mss_dbtune.h"
#include "catalog/mss_object_names.h"
#include "catalog/mss_procedures.h"
#include "connection/mss_cli_profile.h"
#include "connection/mss_instance.h"
#include "connection/mss_token.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/backend_api.h"
#include "vyr/cli/catalog/keyset_table.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using Text = std::u16string;

// SQL Server's limit for the name of a temporary table.
constexpr size_t kLongestTempName = 116;

// "##keyset_<id>_<database>_<token>", the database part cut so the whole fits.
Text keyset_name_with_token(DB_INSTANCE* inst) {
  const Text base = vyr::sqlserver::db_make_keyset_table_name(inst);
  const Text suffix = u"_" + vyr::core::widen(std::to_string(vyr::sqlserver::db_unguessable_token(inst)));
  return base.substr(0, kLongestTempName - suffix.size()) + suffix;
}

const vyr::cli::KeysetPolicy& keyset_policy() {
  static const vyr::cli::KeysetPolicy policy{
      [](DB_INSTANCE* inst) {
        return vyr::cli::KeysetState{&inst->keyset_table, &inst->keyset_ids, &inst->keyset_next_id,
                                     &inst->keyset_created};
      },
      [](DB_INSTANCE* inst, Text* table, Text* sql) {
        DB_DBTUNE_KEYWORD* defaults = nullptr;
        if (int rc = vyr::common::db_dbtune_get_keyword(inst, 0, u"DEFAULTS", &defaults)) return rc;
        const VYRWCHAR* collation =
            defaults ? vyr::common::db_dbtune_param_get_string(defaults, vyr::sqlserver::kCOLLATION_NAME) : nullptr;
        const Text collate = collation && collation[0] ? u"COLLATE " + vyr::core::wstr(collation) : Text();
        *table = keyset_name_with_token(inst);
        *sql = u"CREATE TABLE " + vyr::sqlserver::db_bracket_identifier(*table) +
               u" (KEYSET_ID INTEGER NOT NULL, LONG_VAL INTEGER,     STR_VAL NVARCHAR(256) " + collate +
               u", DBL_VAL DOUBLE PRECISION, DATE_VAL DATETIME)";
        return 0;
      },
      [](const Text& table) { return vyr::sqlserver::db_bracket_identifier(table); },
      vyr::sqlserver::kCursorAutonomous,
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
