/*
 * Creates the id generator of a registration and then lets those who may write the table run its
 * procedures. The grants are attempted only after a successful creation, so a non-zero code from
 * any step ends the sequence.
 */
#include "schema/mss_registration_ids.h"

#include <string>

#include "catalog/mss_generators.h"
#include "schema/mss_privileges.h"

namespace vyr::sqlserver {

int db_generator_grant_execute(DB_INSTANCE* inst, const DB_REGINFO* reg) {
  IdGeneratorNames names;
  if (int rc = db_generator_names(inst, reg->database_name, reg->owner, reg->registration_id, &names)) return rc;
  // GRANT names no database: the procedures were just made in the current one.
  return db_table_copy_grants(inst, reg->owner, reg->table_name, {names.get_ids_ddl, names.return_ids_ddl}, false,
                              kPrivUpdate | kPrivInsert);
}

int db_generator_init_for_registration(DB_INSTANCE* inst, int32_t id_type, const DB_REGINFO* reg, int64_t start_id) {
  std::u16string storage;
  bool bigint = false;
  if (int rc = db_generator_registration_options(inst, reg, &storage, &bigint)) return rc;
  // Null stands for "no storage text given", so an empty text is not passed on as one.
  int rc = db_generator_init(inst, id_type, reg, storage.empty() ? nullptr : storage.c_str(), bigint, start_id);
  if (rc != 0) return rc;
  return db_generator_grant_execute(inst, reg);
}

}  // namespace vyr::sqlserver
