// The table registry's rows written through the installed registry procedures, for a
// CLI back-end: checks of database and owner first, empty texts bound as NULL, a
// duplicate row the product's -218.
#pragma once

#include <cstdint>
#include <string>

#include "vyr/backend_api.h"
#include "vyr/reginfo.h"

namespace vyr::cli {

// What differs per DBMS.
struct RegistryWritePolicy {
  // The call of an installed procedure of the admin schema with `params` markers, and
  // the names of the insert, update and rename procedures.
  std::u16string (*call_text)(DB_INSTANCE* inst, const char16_t* procedure, int params);
  const char16_t* insert_procedure;
  const char16_t* update_procedure;
  const char16_t* rename_procedure;
  // 0 when two name parts name the same object under the DBMS's rules.
  int (*compare_names)(DB_INSTANCE* inst, const VYRWCHAR* a, const VYRWCHAR* b);
  // The user a new registration is owned by, and the login that may register too.
  std::u16string (*current_user)(DB_INSTANCE* inst);
  const VYRWCHAR* (*login_name)(DB_INSTANCE* inst);
  // The DBMS's native code of a duplicate key.
  int32_t duplicate_key_code;
  int (*commit)(DB_INSTANCE* inst);
  void (*rollback)(DB_INSTANCE* inst);
};

// A registration that can be read by id must live in the current database; one that
// cannot be read is let through.
int db_registry_check_database_by_id(const RegistryWritePolicy& p, DB_INSTANCE* inst, int32_t registration_id);

// The exports' bodies.
int db_sp_registry_def_insert(const RegistryWritePolicy& p, DB_INSTANCE* inst, const DB_REGINFO* reg);
int db_sp_registry_def_update(const RegistryWritePolicy& p, DB_INSTANCE* inst, const DB_REGINFO* reg);
int db_sp_registry_def_change_table_name(const RegistryWritePolicy& p, DB_INSTANCE* inst, int32_t registration_id,
                                         const VYRWCHAR* new_table);

}  // namespace vyr::cli
