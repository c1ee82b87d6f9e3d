// SQL Server's id generators of a registration (vyr/cli/registry/registration_generators.h):
// its generator tables, the owner check, the duplicate key's native code and the
// document tables' highest ids.
#include "versioning/mss_registration_generators.h"

#include <string>

#include "catalog/mss_dbms.h"
#include "connection/mss_exec.h"
#include "schema/mss_registration_ids.h"
#include "vyr/cli/registry/registration_generators.h"
#include "xml/mss_xml_columns.h"

namespace vyr::sqlserver {

namespace {

const vyr::cli::RegistrationGeneratorPolicy kRegistrationGeneratorPolicy = {
    [](DB_INSTANCE* inst, const VYRWCHAR* owner) {
      VYRWCHAR user[MSS_NAME_LEN] = {};
      return db_check_owner_is_user(inst, owner, user);
    },
    db_generator_init_for_registration,
    2627,
    [](DB_INSTANCE* inst, const DB_REGINFO* reg, int32_t column_id, int64_t* highest) {
      return db_fetch_int64(inst, u"SELECT MAX(vyr_xml_id) FROM " + db_xml_doc_table(*reg, column_id), highest);
    },
};

}  // namespace

int db_registration_init_id_generators(DB_INSTANCE* inst, const DB_REGINFO* reg) {
  return vyr::cli::db_registration_init_id_generators(kRegistrationGeneratorPolicy, inst, reg);
}

}  // namespace vyr::sqlserver
