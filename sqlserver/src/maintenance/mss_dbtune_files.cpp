// DBTUNE and a file of the installation's etc folder: SQL Server's call that empties the
// table.
#include <string>

#include "catalog/mss_names.h"
#include "catalog/mss_primary_calls.h"
#include "vyr/backend_api.h"
#include "vyr/cli/maintenance/dbtune_files.h"
#include "vyr/errors.h"

using namespace vyr::sqlserver;

extern "C" {

int DB_instance_load_dbtune_table(DB_INSTANCE* inst, const VYRWCHAR* file, int32_t options) {
  return vyr::cli::dbtune_load_file(inst, file, options);
}

int DB_instance_export_dbtune(DB_INSTANCE* inst, const VYRWCHAR* file) {
  return vyr::cli::dbtune_export_file(inst, file);
}

int DB_instance_import_dbtune(DB_INSTANCE* inst, const VYRWCHAR* file, int32_t options) {
  if (!inst) return QO_INVALID_POINTER;
  return vyr::cli::dbtune_import_file(inst, db_primary_calls(),
                                      u"{ call " + db_make_systab_name(inst, u"VYR_dbtune_def_truncate") + u" }",
                                      file, options);
}

}  // extern "C"
