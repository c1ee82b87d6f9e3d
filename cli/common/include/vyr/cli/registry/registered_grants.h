// Privileges across the family of a registered table for a CLI back-end: the business
// table (through its layer or raster column when it has one, or with its XML document
// tables), the adds and deletes tables and the versioned view of a multiversioned table,
// and the row-id generators for those who may insert or update.
#pragma once

#include <cstdint>
#include <string>

#include "vyr/backend_api.h"
#include "vyr/reginfo.h"

namespace vyr::cli {

// What differs per DBMS.
struct RegisteredGrantPolicy {
  // database.owner.table of a registration, each part checked.
  int (*table_name)(DB_INSTANCE* inst, const DB_REGINFO* reg, std::u16string* name);
  std::u16string (*adds_table)(DB_INSTANCE* inst, const DB_REGINFO* reg);
  std::u16string (*deletes_table)(DB_INSTANCE* inst, const DB_REGINFO* reg);
  int (*table_grant)(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t mask, bool with_grant_option,
                     const VYRWCHAR* grantee);
  int (*table_revoke)(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t mask, const VYRWCHAR* grantee);
  // What the grantee holds on the table by explicit grants.
  int (*grantee_privileges)(DB_INSTANCE* inst, const VYRWCHAR* grantee, const VYRWCHAR* table, int32_t* mask);
  // A table with XML columns and its document tables; `held` is what the grantee held
  // before a revoke.
  int (*xml_grant)(DB_INSTANCE* inst, const DB_REGINFO& reg, int32_t mask, bool with_grant_option,
                   const VYRWCHAR* grantee);
  int (*xml_revoke)(DB_INSTANCE* inst, const DB_REGINFO& reg, int32_t mask, const VYRWCHAR* grantee, int32_t held);
  // The use of the registration's row-id generators, granted or revoked.
  int (*id_generators)(DB_INSTANCE* inst, const DB_REGINFO* reg, const VYRWCHAR* grantee, bool grant,
                       bool with_grant_option);
  // Whether the versioned view takes the table's privileges here.
  bool grants_versioned_view = true;
  // Whether a grant on a plain table that is missing (-37) ends the grant with 0.
  bool missing_table_ends_grant = false;
  // Whether a revoke takes only what the grantee holds, -105 when that is nothing.
  bool revokes_held_only = false;
};

// The exports' bodies.
int db_registered_table_grant_access(const RegisteredGrantPolicy& p, DB_INSTANCE* inst, const DB_REGINFO* reg,
                                     int32_t privileges, int32_t with_grant_option, const VYRWCHAR* grantee);
int db_registered_table_revoke_access(const RegisteredGrantPolicy& p, DB_INSTANCE* inst, const DB_REGINFO* reg,
                                      int32_t privileges, const VYRWCHAR* grantee);

}  // namespace vyr::cli
