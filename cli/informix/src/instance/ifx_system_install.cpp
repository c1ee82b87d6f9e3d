// The installation's system tables on Informix: the release read (or written for a new
// schema) and gated, then every table tested and the missing ones made, in the engine's
// order (common's driver with Informix's tests and creators). Informix commits each
// table's DDL as it goes: a failed run keeps what it made before the failing step, and a
// later run makes only what is still missing.
#include <string>

#include "catalog/ifx_probes.h"
#include "catalog/ifx_system_ddl.h"
#include "connection/ifx_instance.h"
#include "vyr/backend_api.h"
#include "vyr/cli/instance/release_plan.h"
#include "vyr/common/system_tables.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"

namespace vyr::informix {

namespace {

// The releases an installation of this library carries forward.
constexpr int32_t kAcceptLow = 93001;
constexpr int32_t kAcceptHigh = 109999;

vyr::common::SystemTablesPlan informix_plan() {
  vyr::common::SystemTablesPlan plan = vyr::cli::library_release_plan(kAcceptLow, kAcceptHigh);
  // The spatial extension keeps the geometry columns and the coordinate systems;
  // Informix keeps no instances list.
  plan.geocol_kept_by_dbms = true;
  plan.coordinate_systems_table = false;
  plan.instances_table = false;
  return plan;
}

int probe(DB_INSTANCE* inst, std::u16string_view table, std::u16string_view columns = u"*") {
  if (!inst) return QO_INVALID_POINTER;
  return db_check_table_columns(inst, columns, systab(inst, table));
}

}  // namespace

}  // namespace vyr::informix

using vyr::informix::probe;

extern "C" {

int DB_instance_layers_table_exists(DB_INSTANCE* inst) {
  const int rc = probe(inst, u"layers");
  return rc == QO_TABLE_NOEXIST ? QO_LAYERS_TABLE_MISSING : rc;
}
int DB_instance_rascol_table_exists(DB_INSTANCE* inst) { return probe(inst, u"raster_columns"); }
int DB_instance_states_table_exists(DB_INSTANCE* inst) { return probe(inst, u"states"); }
int DB_instance_versions_table_exists(DB_INSTANCE* inst) { return probe(inst, u"versions"); }
int DB_instance_modified_table_exists(DB_INSTANCE* inst) { return probe(inst, u"mvtables_modified"); }
int DB_instance_vyrlocators_table_exists(DB_INSTANCE* inst) { return probe(inst, u"locators"); }
int DB_instance_column_registry_table_exists(DB_INSTANCE* inst) { return probe(inst, u"column_registry"); }
int DB_instance_archives_table_exists(DB_INSTANCE* inst) { return probe(inst, u"vyr_archives"); }
int DB_instance_layer_stats_table_exists(DB_INSTANCE* inst) { return probe(inst, u"vyr_layer_stats"); }

// The three XML tables as one: any of them missing, or a columns table without xflags,
// sends the installer to their creator, which passes over what exists and adds xflags.
int DB_instance_xmltags_table_exists(DB_INSTANCE* inst) {
  int rc = probe(inst, u"vyr_xml_index_tags");
  if (rc == 0) rc = probe(inst, u"vyr_xml_indexes");
  if (rc == 0) rc = probe(inst, u"vyr_xml_columns", u"xflags");
  return rc == QO_COLUMN_NOEXIST ? QO_TABLE_NOEXIST : rc;
}

int DB_instance_system_tables_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) {
  if (!inst) return QO_INVALID_POINTER;
  if (int rc = DB_trans_def_start(inst)) {
    const DB_XERR& x = inst->common.xerr;
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DBMS error code: %d\n%U\n%U\n", int(x.dbms_code), x.message,
                     x.text);
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "ERROR starting default transaction. (%d).\n", rc);
    return rc;
  }
  const int rc = vyr::common::db_system_tables_create(inst, st, vyr::informix::informix_plan());
  if (rc == 0) inst->system_tables = 1;
  return rc;
}

}  // extern "C"
