// The kwexstore utility package kwx_util: whether it is older than this release wants,
// and its (re)installation from the script files, which the server offers as a request.
#include <string>

#include "catalog/ora_packages.h"
#include "statement/ora_vya.h"
#include "vyr/backend_api.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"

using namespace vyr::ora;

extern "C" {

// Answers 1 when the package needs installing, that is when the installed release is below the
// expected one: 3 against 4 gives 1, while 4 or 5 against 4 gives 0. The release found is also
// stored in the item's run record.
int DB_kwx_util_functions_exists(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  const OraPackageItem& item = db_package_items(OraPackageTable::kKwxUtil)[0];
  OraItemRun& run = db_item_run(inst, item.name);
  run.installed = db_package_release_get(inst, item.name);
  return run.installed < item.expected ? 1 : 0;
}

int DB_kwx_util_functions_create(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  const OraPackageItem& item = db_package_items(OraPackageTable::kKwxUtil)[0];
  const std::string folder = db_script_folder();
  std::string file = folder + "/" + item.name + ".sps";
  // Without a script folder nothing is executed; the code chosen leads to the "file not found"
  // message below.
  int32_t rc = folder.empty() ? QO_TEMP_FILE_WRITE : db_script_execute(inst, file);
  if (rc == 0) {
    // The specification (.sps) must be loaded before the body (.spb), which Oracle cannot compile
    // without it. Reusing the variable makes the message below name the script that failed.
    file = folder + "/" + item.name + ".spb";
    rc = db_script_execute(inst, file);
  }
  if (rc == QO_TEMP_FILE_WRITE) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Unable to load Type %s, file %s not found or badly formatted.\n",
                     item.name, file.c_str());
    return rc;
  }
  if (rc == QO_OUT_OF_MEMORY) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Unable to load Type %s, Unable to allocate sufficient memory.\n",
                     item.name);
    return rc;
  }
  if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Unable to load Type %s, underlying DBMS error encountered.\n",
                     item.name);
    return QO_DB_IO_ERROR;
  }
  // Reads the release back from the database instead of assuming that the scripts took effect, and
  // updates the same record that the check above fills.
  OraItemRun& run = db_item_run(inst, item.name);
  run.installed = db_package_release_get(inst, item.name);
  // Stricter than the check above: here a newer release than expected is refused too, and no grant
  // is made.
  if (run.installed != item.expected) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "WARNING!! Release %u of ST_GEOMETRY Type/Package %s found, release %u expected.\n",
                     unsigned(run.installed), item.name, unsigned(item.expected));
    return QO_RELEASE_TABLE_INVALID;
  }
  // Executing the package is all a peer needs: no grant option.
  const std::u16string grant = u"GRANT EXECUTE ON " + db_package_qualified(inst, item.name) + u" TO PUBLIC";
  // The grant comes last, so if it fails the package stays installed at the right release but
  // PUBLIC has not been given access by this call.
  if (db_execute_immediate(inst, grant.c_str(), 1, kExecEndsTransaction) != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "WARNING: unable to make Type/Package %s accessible to PUBLIC -- manual action required!\n",
                     item.name);
    return QO_DB_IO_ERROR;
  }
  return 0;
}

}  // extern "C"
