// The system-table driver: the release first, then every table in a fixed order, each
// created only when its test says it is missing.
#include "vyr/common/system_tables.h"

#include <string>

#include "vyr/backend_api.h"
#include "vyr/common/state.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::common {
namespace {

struct Step {
  const char* word;  // upper-case table word of the messages
  int (*exists)(DB_INSTANCE*);
  int (*create)(DB_INSTANCE*, const DB_SYSTAB_STORAGE_CONFIG*);
  int missing;                  // the test's answer for a missing table
  int inconsistent;             // a test answer that means a table of the wrong shape (0: none)
  const char* inconsistent_msg;
  const char* create_error;     // message of a failed creator, when not the common one
  const char* noun;
};

void print_dbms_error(DB_INSTANCE* inst) {
  const DB_XERR& x = common_state(inst)->xerr;
  MUB_print_vyrerr(db_instance_get_log(inst), 0, "DBMS error code: %d\n%s\n%s\n", int(x.dbms_code),
                   vyr::core::narrow(x.message).c_str(), vyr::core::narrow(x.text).c_str());
}

// 0 to go on, else the driver's result. The creator runs with the lineage arguments when
// the step has none of its own.
template <typename Create>
int run_step(DB_INSTANCE* inst, const Step& s, Create create, bool accept_any = false) {
  VyrErrlog* log = db_instance_get_log(inst);
  int rc = s.exists(inst);
  if (rc == 0 || accept_any) return 0;
  if (s.inconsistent && rc == s.inconsistent) {
    MUB_print_vyrerr(log, 0, "%s", s.inconsistent_msg);
    return QO_FAILURE;
  }
  if (rc != s.missing) {
    MUB_print_vyrerr(log, 0, "Unable to verify the existence of the %s %s, error = %d.\n", s.word, s.noun, rc);
    print_dbms_error(inst);
    return rc;
  }
  MUB_print_vyrerr(log, 2, "%s %s being created...\n", s.word, s.noun);
  if ((rc = create()) != 0) {
    if (s.create_error) MUB_print_vyrerr(log, 0, s.create_error, rc);
    else MUB_print_vyrerr(log, 0, "ERROR in creating %s %s.\nError: %d\n", s.word, s.noun, rc);
    print_dbms_error(inst);
    return QO_FAILURE;
  }
  MUB_print_vyrerr(log, 2, "%s %s created...\n", s.word, s.noun);
  return 0;
}

int run_step(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st, const Step& s, bool accept_any = false) {
  return run_step(inst, s, [&] { return s.create(inst, st); }, accept_any);
}

int lineages_exists(DB_INSTANCE* inst) {
  int rc = DB_instance_lineages_table_exists(inst);
  return rc == QO_COLUMN_NOEXIST ? QO_TABLE_NOEXIST : rc;
}

// Releases before this one keep the lineages in their older layout.
constexpr int32_t kLineagesLayoutRelease = 81200;

}  // namespace

int db_system_tables_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st, const SystemTablesPlan& plan) {
  if (!inst) return QO_INVALID_POINTER;
  VyrErrlog* log = db_instance_get_log(inst);
  RELEASE_RECORD rel = {};
  int rc = DB_instance_get_release(inst, &rel);
  if (rc != 0 && rc != QO_RELEASE_TABLE_INVALID) {
    print_dbms_error(inst);
    MUB_print_vyrerr(log, 0, "ERROR getting VYR server Release. (%d).\n", rc);
    return rc;
  }
  if (rc == QO_RELEASE_TABLE_INVALID || rel.release == -1) {
    if ((rc = DB_instance_release_table_create(inst, &plan.release, st)) != 0) {
      MUB_print_vyrerr(log, 0, "Error creating VERSION table. (%d)\n", rc);
      print_dbms_error(inst);
      return rc;
    }
    MUB_print_vyrerr(log, 2, "VERSION table created...\n");
    rel = plan.release;
  } else if (rel.release < plan.accept_low || rel.release > plan.accept_high) {
    MUB_print_vyrerr(log, 0,
                     "Previous VYR Server Release %d.%d.%d is not compatible with the current Release %d.%d.%d.\n\n",
                     int(rel.major), int(rel.minor), int(rel.bugfix), int(plan.release.major),
                     int(plan.release.minor), int(plan.release.bugfix));
    return QO_RELEASE_TABLE_INVALID;
  }
  if (plan.after_release && (rc = plan.after_release(inst)) != 0) return rc;

  const Step before_states[] = {
      {"COORDINATE_SYSTEMS", DB_instance_csys_table_exists, DB_instance_csys_table_create, QO_TABLE_NOEXIST, 0,
       nullptr, nullptr, "table"},
      {"SPATIAL_REFERENCES", DB_instance_spatial_ref_table_exists, DB_instance_spatial_ref_table_create,
       QO_TABLE_NOEXIST, 0, nullptr, "ERROR in creating SPATIAL_REFERENCE table.\nError: %d\n", "table"},
      {"GEOMETRY_COLUMNS", DB_instance_geocol_table_exists, DB_instance_geocol_table_create, QO_TABLE_NOEXIST,
       QO_INVALID_COLUMN_TYPE, "Inconsistent data type in GEOMETRY_COLUMNS table.\n", nullptr, "table"},
      {"LAYERS", DB_instance_layers_table_exists, DB_instance_layers_table_create, QO_LAYERS_TABLE_MISSING,
       QO_COLUMN_NOEXIST, "Need to upgrade VYR table schema.\n", nullptr, "table"},
      {"METADATA", DB_instance_metadata_table_exists, DB_instance_metadata_table_create, QO_TABLE_NOEXIST, 0,
       nullptr, nullptr, "table"},
      {"RASTER_COLUMNS", DB_instance_rascol_table_exists, DB_instance_rascol_table_create, QO_TABLE_NOEXIST,
       QO_INVALID_COLUMN_TYPE, "Inconsistent data type in RASTER_COLUMNS table.\n", nullptr, "table"},
      {"TABLE_REGISTRY", DB_instance_registry_table_exists, DB_instance_registry_table_create, QO_TABLE_NOEXIST,
       0, nullptr, nullptr, "table"},
  };
  for (const Step& s : before_states) {
    if (s.exists == DB_instance_csys_table_exists && !plan.coordinate_systems_table) continue;
    bool optional = s.exists == DB_instance_geocol_table_exists && plan.geocol_kept_by_dbms;
    if ((rc = run_step(inst, st, s, optional)) != 0) return rc;
  }

  // A states table made by this run starts the lineages empty.
  const bool states_missing = DB_instance_states_table_exists(inst) == QO_TABLE_NOEXIST;
  const Step rest[] = {
      {"STATES", DB_instance_states_table_exists, DB_instance_states_table_create, QO_TABLE_NOEXIST, 0, nullptr,
       nullptr, "table"},
      {"VERSIONS", DB_instance_versions_table_exists, DB_instance_versions_table_create, QO_TABLE_NOEXIST, 0,
       nullptr, nullptr, "table"},
      {"MVTABLES_MODIFIED", DB_instance_modified_table_exists, DB_instance_modified_table_create,
       QO_TABLE_NOEXIST, 0, nullptr, nullptr, "table"},
  };
  for (const Step& s : rest)
    if ((rc = run_step(inst, st, s)) != 0) return rc;

  const Step lineages = {"STATE_LINEAGES", lineages_exists, nullptr, QO_TABLE_NOEXIST, 0, nullptr, nullptr,
                         "table"};
  rc = run_step(inst, lineages, [&] {
    return DB_instance_lineages_table_create(inst, st, rel.release < kLineagesLayoutRelease ? 1 : 0,
                                             states_missing ? 1 : 0);
  });
  if (rc != 0) return rc;

  const Step tail[] = {
      {"LOCATORS", DB_instance_vyrlocators_table_exists, DB_instance_vyrlocators_table_create, QO_TABLE_NOEXIST,
       QO_INVALID_COLUMN_TYPE, "Inconsistent data type in LOCATORS table.\n", nullptr, "table"},
      {"XML", DB_instance_xmltags_table_exists, DB_instance_xml_tables_create, QO_TABLE_NOEXIST, 0, nullptr,
       nullptr, "tables"},
      {"COLUMN_REGISTRY", DB_instance_column_registry_table_exists, DB_instance_column_registry_table_create,
       QO_TABLE_NOEXIST, 0, nullptr, nullptr, "table"},
      {"ARCHIVES", DB_instance_archives_table_exists, DB_instance_archives_table_create, QO_TABLE_NOEXIST, 0,
       nullptr, nullptr, "table"},
  };
  for (const Step& s : tail)
    if ((rc = run_step(inst, st, s)) != 0) return rc;
  if (plan.instances_table && (rc = DB_instance_instances_table_exists(inst)) != 0) return rc;
  const Step stats = {"LAYER_STATS", DB_instance_layer_stats_table_exists, DB_instance_layer_stats_table_create,
                      QO_TABLE_NOEXIST, 0, nullptr, nullptr, "table"};
  return run_step(inst, st, stats);
}

}  // namespace vyr::common
