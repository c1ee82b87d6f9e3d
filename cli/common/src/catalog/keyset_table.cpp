/*
 * Manages the one keyset table a connection may have: creating it, handing out keyset ids,
 * deleting a keyset's rows and dropping the table. KeysetState holds pointers into the
 * connection's state, so writes through k last beyond the call. An empty table name means there is
 * no table, and until one is created the id functions answer QO_NOT_SET_UP. The policy decides the
 * SQL, the way DDL runs and whether a delete commits.
 */
#include "vyr/cli/catalog/keyset_table.h"

#include <algorithm>
#include <string>

#include "vyr/backend/table_catalog.h"
#include "vyr/common/state.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::cli {

namespace {

using Text = std::u16string;

// Counts the terminator. A caller of db_keysettable_create has to supply a buffer of this many
// units.
constexpr size_t kKeysetNameBuffer = 227;

void log_keyset_failure(DB_INSTANCE* inst, const char* what, const Text& name, int rc) {
  const DB_XERR& x = common_state(inst)->xerr;
  MUB_print_vyrerr(common_state(inst)->log, VYR_LOG_ERROR, what, name.c_str(), rc);
  MUB_print_vyrerr(common_state(inst)->log, VYR_LOG_ERROR, "DBMS error code: %d\n%U\n%U\n ", static_cast<int>(x.dbms_code),
                   x.message, x.text);
}

// A longer name is cut: of 300 units, 226 are copied and out[226] is the terminator.
void copy_name(const Text& name, VYRWCHAR* out) {
  const size_t n = std::min(name.size(), kKeysetNameBuffer - 1);
  name.copy(reinterpret_cast<char16_t*>(out), n);
  out[n] = 0;
}

// A run_ddl hook in the policy replaces the cursor entirely, and create_kind then plays no part.
int run_create(const KeysetPolicy& p, DB_INSTANCE* inst, const Text& sql) {
  if (p.run_ddl) return p.run_ddl(inst, sql);
  vyr::odbc::CliCursor cursor;
  if (int rc = cursor.prepare(inst, nullptr, sql, p.create_kind)) return rc;
  return cursor.execute();
}

}  // namespace

int db_keysettable_create(const KeysetPolicy& p, DB_INSTANCE* inst, VYRWCHAR* name) {
  if (!inst) return QO_INVALID_POINTER;
  if (!name) return QO_FAILURE;
  try {
    const KeysetState k = p.state(inst);
    if (!k.table->empty()) {
      if (!p.redeclare_existing) {
        copy_name(*k.table, name);
        return 0;
      }
      // A copy, because the removal clears *k.table while the argument still points at the name.
      const Text old = *k.table;
      if (int rc = db_keysettable_remove(p, inst, old.c_str())) return rc;
    }
    Text table, sql;
    if (int rc = p.create_sql(inst, &table, &sql)) return rc;
    // Filled before the DDL runs, so after an error the buffer does not show that a table exists.
    copy_name(table, name);
    if (int rc = run_create(p, inst, sql); rc != 0 && rc != QO_NO_MORE_ROWS) {
      log_keyset_failure(inst, "Unable to create keyset table %U, error = %d.\n ", table, rc);
      return rc;
    }
    *k.created = 1;
    // The state changes only after the create succeeded. The id counter is not reset, so ids go on
    // rising across tables.
    k.ids->clear();
    *k.table = table;
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int db_keysettable_get_keyset_id(const KeysetPolicy& p, DB_INSTANCE* inst, int32_t* id) {
  if (!inst || !id) return QO_INVALID_POINTER;
  const KeysetState k = p.state(inst);
  if (k.table->empty()) return QO_NOT_SET_UP;
  try {
    // Recorded before the counter moves: if the list cannot grow, no id is used up. With the
    // counter at 7, 7 is listed and returned and the counter becomes 8.
    k.ids->push_back(*k.next_id);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
  *id = (*k.next_id)++;
  return 0;
}

int db_keysettable_delete_keyset(const KeysetPolicy& p, DB_INSTANCE* inst, int32_t id) {
  if (!inst) return QO_INVALID_POINTER;
  const KeysetState k = p.state(inst);
  if (k.table->empty()) return QO_NOT_SET_UP;
  if (k.ids->empty()) return 0;
  try {
    const Text sql = u"DELETE FROM " + p.quoted(*k.table) + u" WHERE KEYSET_ID = ?";
    const int32_t pairs[] = {DB_CT_INTEGER, 10};
    vyr::odbc::CliCursor cursor;
    int rc = cursor.openAndPrepareWithParams(inst, nullptr, sql, 1, pairs, p.delete_kind);
    if (rc == 0) rc = cursor.setInt(1, 0, id);
    if (rc == 0) rc = cursor.execute();
    // QO_NO_MORE_ROWS is a success here: the keyset simply had no rows.
    if (rc != 0 && rc != QO_NO_MORE_ROWS) return rc;
    cursor.close();
    // The id is forgotten only once its rows are gone, so a failed delete can be repeated.
    for (auto it = k.ids->begin(); it != k.ids->end(); ++it) {
      if (*it == id) {
        k.ids->erase(it);
        break;
      }
    }
    return p.commit_delete ? DB_trans_def_commit(inst) : 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int db_keysettable_remove(const KeysetPolicy& p, DB_INSTANCE* inst, const VYRWCHAR* name) {
  if (!inst) return QO_INVALID_POINTER;
  if (!name) return QO_FAILURE;
  const KeysetState k = p.state(inst);
  try {
    // Only the table this connection made: a name handed in from outside never drops
    // another connection's keysets.
    if (k.table->empty()) return p.no_table_remove_rc;
    if (vyr::core::wstr(name) != *k.table) return QO_KEYSET_DROP_FAILED;
    const Text sql = u"DROP TABLE " + p.quoted(*k.table);
    int rc = 0;
    if (p.run_ddl) {
      rc = p.run_ddl(inst, sql);
    } else {
      vyr::odbc::CliCursor cursor;
      if ((rc = cursor.prepareWithParams(inst, nullptr, sql, 0, nullptr))) return rc;
      rc = cursor.execute();
    }
    if (rc != 0 && rc != QO_NO_MORE_ROWS) {
      log_keyset_failure(inst, "Unable to drop keyset table %U, error = %d.\n ", *k.table, rc);
      return QO_KEYSET_DROP_FAILED;
    }
    // Reached only after a successful drop; a failed one keeps the name, so the removal can be
    // tried again.
    k.ids->clear();
    *k.created = 0;
    k.table->clear();
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::cli
