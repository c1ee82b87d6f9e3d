// The DBTUNE table and what the engine reads and writes of it on Informix.
#include <string>

#include "catalog/ifx_system_ddl.h"
#include "connection/ifx_instance.h"
#include "vyr/backend_api.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"

namespace vyr::informix {

namespace {

constexpr char16_t kDbtuneColumns[] =
    u"keyword VARCHAR(32) NOT NULL, parameter_name VARCHAR(32) NOT NULL, config_string CHAR(2048), UNIQUE "
    u"(keyword,parameter_name) CONSTRAINT dbtune_uk";

}  // namespace

}  // namespace vyr::informix

using namespace vyr::informix;

extern "C" {

int DB_instance_dbtune_table_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) {
  if (!inst) return QO_INVALID_POINTER;
  return create_printing(inst, st, u"dbtune", kDbtuneColumns,
                         "DB_instance_dbtune_table_create()::\n\t                     Error creating dbtune table: %d\n",
                         "DB_instance_dbtune_table_create()::\n\t          Error GRANT permission on dbtune table to PUBLIC: %d\n");
}

}  // extern "C"
