// The direct row writers of a CLI back-end's states and versions tables: a state row, a
// version row (with a free name found when asked), the base state and the DEFAULT
// version an installation starts with. They are plain INSERTs: the tables come before
// any procedure of an installation.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <string>

#include "vyr/backend/registry.h"
#include "vyr/backend_api.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::cli {

// What differs per DBMS.
struct StateWritePolicy {
  // Qualified names of the states and versions tables.
  std::u16string (*states_table)(DB_INSTANCE* inst);
  std::u16string (*versions_table)(DB_INSTANCE* inst);
  // The engine's calendar seconds as a DBMS date-time value.
  SQL_TIMESTAMP_STRUCT (*timestamp)(int64_t seconds);
  // The DBMS's code of a duplicate key.
  int32_t duplicate_key_code;
  int (*commit)(DB_INSTANCE* inst);
  // The cursor role the rows are written in (0: the primary's); `commit` ends its unit of
  // work. With in_caller_transaction a version row the caller asks to write on the
  // primary goes there inside the caller's transaction, left uncommitted.
  int32_t role;
  bool in_caller_transaction;
  // The suffix of the n-th try (from 1) for a free version name, empty once the tries
  // are used up; null: n in decimal.
  std::u16string (*name_suffix)(int n);
};

// Binds a version row's ten values from marker 1 on in the column order of the versions
// table (name, owner, version id, status, state, description, parent name, parent owner,
// parent id, creation time); empty texts go as NULL, the owner-given bit never.
int db_bind_version_row(vyr::odbc::CliCursor* cursor, const DB_VERSION_INFO* version, const VYRWCHAR* name,
                        const SQL_TIMESTAMP_STRUCT& created);

// The exports' bodies (their names without the prefix), each after the policy.
int db_states_def_insert(const StateWritePolicy& p, DB_INSTANCE* inst, const DB_STATE_INFO* state);
int db_versions_def_insert(const StateWritePolicy& p, DB_INSTANCE* inst, const DB_VERSION_INFO* version,
                           int32_t unique_name, VYRWCHAR* out_name, int32_t on_primary = 0);

// The base state (closed, the admin owner's, on lineage 0 under itself) and the admin's
// DEFAULT version on it, written through the exports.
int db_base_state_insert(DB_INSTANCE* inst, const std::u16string& admin_owner);
int db_default_version_insert(DB_INSTANCE* inst, const std::u16string& admin_owner);

}  // namespace vyr::cli
