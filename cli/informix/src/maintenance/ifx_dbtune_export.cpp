// DBTUNE written to a file of the installation's etc folder (a bare file name only).
#include "vyr/backend/admin_entries.h"
#include "vyr/cli/maintenance/dbtune_files.h"

extern "C" {

int DB_instance_export_dbtune(DB_INSTANCE* inst, const VYRWCHAR* file) {
  return vyr::cli::dbtune_export_file(inst, file);
}

}  // extern "C"
