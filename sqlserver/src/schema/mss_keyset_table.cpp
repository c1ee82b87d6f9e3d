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
#include "vyr/common/dbtune_keyword.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using Text = std::u16string;
using vyr::odbc::CliCursor;

// SQL Server's limit for the name of a temporary table.
constexpr size_t kLongestTempName = 116;
constexpr size_t kKeysetNameBuffer = 227;

// "##keyset_<id>_<database>_<token>", the database part cut so the whole fits.
Text keyset_name_with_token(DB_INSTANCE* inst) {
  const Text base = vyr::sqlserver::db_make_keyset_table_name(inst);
  const Text suffix = u"_" + vyr::core::widen(std::to_string(vyr::sqlserver::db_unguessable_token(inst)));
  return base.substr(0, kLongestTempName - suffix.size()) + suffix;
}

void log_keyset_failure(DB_INSTANCE* inst, const char* what, const Text& name, int rc) {
  const DB_XERR& x = inst->common.xerr;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, what, name.c_str(), rc);
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DBMS error code: %d\n%U\n%U\n ", static_cast<int>(x.dbms_code),
                   x.message, x.text);
}

void copy_name(const Text& name, VYRWCHAR* out) {
  const size_t n = std::min(name.size(), kKeysetNameBuffer - 1);
  name.copy(reinterpret_cast<char16_t*>(out), n);
  out[n] = 0;
}

}  // namespace

extern "C" {

int DB_keysettable_create(DB_INSTANCE* inst, VYRWCHAR* name) {
  if (!inst) return QO_INVALID_POINTER;
  if (!name) return QO_FAILURE;
  try {
    if (!inst->keyset_table.empty()) {
      copy_name(inst->keyset_table, name);
      return 0;
    }
    DB_DBTUNE_KEYWORD* defaults = nullptr;
    if (int rc = vyr::common::db_dbtune_get_keyword(inst, 0, u"DEFAULTS", &defaults)) return rc;
    const VYRWCHAR* collation = defaults ? vyr::common::db_dbtune_param_get_string(defaults, vyr::sqlserver::kCOLLATION_NAME) : nullptr;
    const Text collate = collation && collation[0] ? u"COLLATE " + vyr::core::wstr(collation) : Text();
    const Text table = keyset_name_with_token(inst);
    copy_name(table, name);
    const Text sql = u"CREATE TABLE " + vyr::sqlserver::db_bracket_identifier(table) +
                     u" (KEYSET_ID INTEGER NOT NULL, LONG_VAL INTEGER,     STR_VAL NVARCHAR(256) " + collate +
                     u", DBL_VAL DOUBLE PRECISION, DATE_VAL DATETIME)";
    vyr::odbc::CliCursor cursor;
    if (int rc = cursor.prepare(inst, nullptr, sql, vyr::sqlserver::kCursorAutonomous)) return rc;
    if (int rc = cursor.execute(); rc != 0 && rc != QO_NO_MORE_ROWS) {
      log_keyset_failure(inst, "Unable to create keyset table %U, error = %d.\n ", table, rc);
      return rc;
    }
    inst->keyset_created = 1;
    inst->keyset_ids.clear();
    inst->keyset_table = table;
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_keysettable_get_keyset_id(DB_INSTANCE* inst, int32_t* id) {
  if (!inst || !id) return QO_INVALID_POINTER;
  if (inst->keyset_table.empty()) return QO_NOT_SET_UP;
  try {
    inst->keyset_ids.push_back(inst->keyset_next_id);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
  *id = inst->keyset_next_id++;
  return 0;
}

int DB_keysettable_delete_keyset(DB_INSTANCE* inst, int32_t id) {
  if (!inst) return QO_INVALID_POINTER;
  if (inst->keyset_table.empty()) return QO_NOT_SET_UP;
  if (inst->keyset_ids.empty()) return 0;
  try {
    const Text sql = u"DELETE FROM " + vyr::sqlserver::db_bracket_identifier(inst->keyset_table) + u" WHERE KEYSET_ID = ?";
    const int32_t pairs[] = {DB_CT_INTEGER, 10};
    vyr::odbc::CliCursor cursor;
    int rc = cursor.prepareWithParams(inst, nullptr, sql, 1, pairs);
    if (rc == 0) rc = cursor.setInt(1, 0, id);
    if (rc == 0) rc = cursor.execute();
    if (rc != 0 && rc != QO_NO_MORE_ROWS) return rc;
    cursor.close();
    for (auto it = inst->keyset_ids.begin(); it != inst->keyset_ids.end(); ++it) {
      if (*it == id) {
        inst->keyset_ids.erase(it);
        break;
      }
    }
    return DB_trans_def_commit(inst);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_keysettable_remove(DB_INSTANCE* inst, const VYRWCHAR* name) {
  if (!inst) return QO_INVALID_POINTER;
  if (!name) return QO_FAILURE;
  try {
    // Only the table this connection made: a name handed in from outside never drops
    // another connection's keysets.
    if (inst->keyset_table.empty() || vyr::core::wstr(name) != inst->keyset_table) return QO_KEYSET_DROP_FAILED;
    const Text sql = u"DROP TABLE " + vyr::sqlserver::db_bracket_identifier(inst->keyset_table);
    vyr::odbc::CliCursor cursor;
    if (int rc = cursor.prepareWithParams(inst, nullptr, sql, 0, nullptr)) return rc;
    if (int rc = cursor.execute(); rc != 0 && rc != QO_NO_MORE_ROWS) {
      log_keyset_failure(inst, "Unable to drop keyset table %U, error = %d.\n ", inst->keyset_table, rc);
      return QO_KEYSET_DROP_FAILED;
    }
    inst->keyset_ids.clear();
    inst->keyset_created = 0;
    inst->keyset_table.clear();
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
