// Table privileges as the CLI builds' exports hand them: masks of 2 SELECT, 4 UPDATE,
// 8 INSERT, 16 DELETE (30 the owner's), the privilege lists of GRANT and REVOKE, the
// mask a grant or revoke really changes, a table's grants read into one entry per
// grantee, and a table's grants issued again on other objects. The statement texts and
// how a DBMS names and checks a table are the caller's.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vyr/backend_api.h"
#include "vyr/cli/statement/primary_calls.h"

namespace vyr::cli {

constexpr int32_t kPrivSelect = 2;
constexpr int32_t kPrivUpdate = 4;
constexpr int32_t kPrivInsert = 8;
constexpr int32_t kPrivDelete = 16;
constexpr int32_t kPrivAll = 30;
constexpr int32_t kPrivWrites = kPrivUpdate | kPrivInsert | kPrivDelete;

// The bit of "SELECT", "UPDATE", "INSERT" or "DELETE" in any case; 0 for anything else.
int32_t db_privilege_bit(std::u16string_view name);
// The privilege list of a GRANT (UPDATE, INSERT, DELETE, SELECT) or a REVOKE (SELECT,
// UPDATE, INSERT, DELETE) of a mask, each item followed by ", " with the last comma a
// blank; empty for no privilege.
std::u16string db_privilege_list(int32_t mask, bool revoke);
// The mask a grant gives: changing rows needs reading them.
int32_t db_grant_mask(int32_t mask);

// What a revoke needs of the DBMS.
struct TableRevokePolicy {
  // What the grantee holds on the table by explicit grants, the table named as the
  // connected user means it.
  int (*grantee_privileges)(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* grantee, int32_t* held);
  int (*revoke)(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t mask, const VYRWCHAR* grantee);
};
// DB_table_revoke_access: a mask of nothing revokes nothing; SELECT stays while the
// grantee keeps a right to change rows; QO_NOTHING_TO_REVOKE when nothing is left to revoke.
int db_table_revoke_access(const TableRevokePolicy& p, DB_INSTANCE* inst, const VYRWCHAR* table, int32_t mask,
                           const VYRWCHAR* grantee);
// The same step once what the grantee holds is read: SELECT stays while the grantee
// keeps a right to change rows; QO_NOTHING_TO_REVOKE when nothing is left to revoke.
int db_table_revoke_held(const TableRevokePolicy& p, DB_INSTANCE* inst, const VYRWCHAR* table, int32_t mask,
                         const VYRWCHAR* grantee, int32_t held);

// The grants of a table: a statement whose rows are grantee, privilege name and a
// grant-option number, ordered by grantee, with the owner and the table as its markers.
struct GrantInfoPolicy {
  std::u16string_view sql;
  std::span<const vyr::common::CursorParam> params;
  // The owner as the statement takes it.
  std::u16string (*owner_value)(std::u16string_view owner);
  // When the table has no grant at all: 0 when it exists, else the failure.
  int (*probe_table)(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table);
};
// DB_table_get_grantinfo_list: consecutive rows of one grantee merge into one entry; the
// caller frees the array. QO_NAME_TOO_LONG for a grantee name too long for an entry.
int db_table_grantinfo_list(const PrimaryCalls& calls, const GrantInfoPolicy& p, DB_INSTANCE* inst,
                            const VYRWCHAR* owner, const VYRWCHAR* table, DB_GRANTINFO** list,
                            int32_t* count);

// A table's grants issued again on other objects.
struct CopyGrantsPolicy {
  // GRANT of a privilege list on one target.
  int (*grant)(DB_INSTANCE* inst, std::u16string_view privileges, std::u16string_view target,
               std::u16string_view grantee, bool with_grant_option);
};
// Runs the prepared grant statement (rows as for the grant info list) and issues the
// grants of each run of one grantee and grant option on every target; add_insert_delete
// adds INSERT and DELETE to a group holding UPDATE; a non-zero execute mask grants
// EXECUTE to the groups holding any privilege of it instead.
int db_table_copy_grants_run(const PrimaryCalls& calls, const CopyGrantsPolicy& p, DB_INSTANCE* inst,
                             vyr::odbc::CliCursor& st, const std::vector<std::u16string>& targets,
                             bool add_insert_delete, int32_t execute_mask);

}  // namespace vyr::cli
