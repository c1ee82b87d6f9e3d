// The installation of an instance: its system tables in their fixed order, the test
// that they are all there, and the engine's PL/SQL packages. Every step tests before it
// creates, so a rerun completes an interrupted one; the exists tests set the work flags
// that the create operations of the same connection consume.
#include <string>
#include <unistd.h>

#include "catalog/ora_catalogue_tables.h"
#include "catalog/ora_ddl_names.h"
#include "catalog/ora_object_names.h"
#include "catalog/ora_packages.h"
#include "instance/ora_install.h"
#include "shared_state/ora_sm_store.h"
#include "statement/ora_error.h"
#include "statement/ora_vya.h"
#include "vyr/backend_api.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace {

// The release record this build writes into a new instance.
constexpr int32_t kMajor = 10, kMinor = 3, kBugfix = 0;
// release_step writes both numbers into a new VERSION row. 103006 lies inside the accepted range
// below, so a rerun takes the row an earlier run of this build wrote. A kRelease moved outside
// that range would make the build refuse its own instance.
constexpr int32_t kRelease = 103006, kReleaseLow = 93001;
// The stored releases an installation over an existing instance accepts.
constexpr int32_t kOldestAccepted = 93001, kNewestAccepted = 109999;
// Below it the lineages table was kept in the older layout.
constexpr int32_t kLineagesLayoutRelease = 81200;

// Prints whatever error the instance holds at this moment, so call it before another call on the
// instance can replace that error.
void install_print_dbms(DB_INSTANCE* inst) {
  const DB_XERR& x = inst->common.xerr;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DBMS error code: %d\n%U\n%U\n", x.dbms_code, x.message, x.text);
}

// The comparison is exact and case-sensitive. Its answer decides three things: whether the check
// for tables registered elsewhere is skipped, whether the instances table is made, and whether the
// master schema's packages are loaded.
bool install_is_master(const DB_INSTANCE* inst) { return inst->admin_schema == u"VYR"; }

// One table of the installation: made when its test finds it missing.
struct TableStep {
  // Differs from the label only for the spatial references, which progress lines call
  // SPATIAL_REFERENCES and error lines SPATIAL_REFERENCE.
  const char* progress;  // the name in the progress lines
  const char* label;     // the name in the error lines
  // Answers 0 when the table is there. table_step compares any other answer with missing and
  // unusable, and takes the rest as a failed test.
  int (*exists)(DB_INSTANCE*);
  int (*create)(DB_INSTANCE*, const DB_SYSTAB_STORAGE_CONFIG*);
  // The LAYERS step overrides this with QO_LAYERS_TABLE_MISSING. With a wrong value here a missing
  // table would count as a failed test and never be created.
  int32_t missing = QO_TABLE_NOEXIST;  // the test's answer for a missing table
  // The test's answer that it is there in a layout this release cannot use, and what
  // is said then (the step answers -1).
  int32_t unusable = 0;
  // Must be set whenever unusable is not 0, because table_step prints it through %s.
  const char* unusable_text = nullptr;
  // Progress and errors as two-line messages (the DBMS error on a line of its own).
  bool split_messages = false;
};

// 0 when the table is there or made; *made tells which.
int32_t table_step(DB_INSTANCE* inst, const TableStep& s, const DB_SYSTAB_STORAGE_CONFIG* st, bool* made) {
  // Cleared before the test, so that every return except the one after a successful create leaves
  // it false. Callers that don't need the answer pass null.
  if (made) *made = false;
  int32_t rc = s.exists(inst);
  // An older column layout of the spatial references is the upgrade's to complete.
  if (rc == 0 || (rc == QO_COLUMN_NOEXIST && s.exists == DB_instance_spatial_ref_table_exists)) return 0;
  // An unusable of 0 switches this case off. The table is left as it is, and creation is not tried
  // over it.
  if (s.unusable && rc == s.unusable) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%s", s.unusable_text);
    return QO_FAILURE;
  }
  // Only the expected missing answer may lead on to the create. After any other answer the state
  // of the table is unknown, so the step stops and returns the test's own code.
  if (rc != s.missing) {
    if (s.split_messages) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Unable to verify the existence of the %s table, error = %d.\n",
                       s.label, rc);
      install_print_dbms(inst);
    } else {
      const DB_XERR& x = inst->common.xerr;
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                       "Unable to verify the existence of the %s table, error = %d.\nDBMS error code: %d\n%U\n%U\n",
                       s.label, rc, x.dbms_code, x.message, x.text);
    }
    return rc;
  }
  MUB_print_vyrerr(inst->common.log, VYR_LOG_INFO, "%s table being created...\n", s.progress);
  // The create function's code appears only in the log. The caller gets QO_FAILURE, unlike after a
  // failed test, where the code itself is returned.
  if (const int32_t c = s.create(inst, st)) {
    if (s.split_messages) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "ERROR in creating %s table.\nError: %d\n", s.label, c);
      install_print_dbms(inst);
    } else {
      const DB_XERR& x = inst->common.xerr;
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                       "ERROR in creating %s table.\nError: %d\nDBMS error code: %d\n%U\n%U\n", s.label, c,
                       x.dbms_code, x.message, x.text);
    }
    return QO_FAILURE;
  }
  MUB_print_vyrerr(inst->common.log, VYR_LOG_INFO, "%s table created...\n", s.progress);
  // Set only once the create has succeeded. The STATES step is the one that asks for it, and the
  // answer is passed on when STATE_LINEAGES is made.
  if (made) *made = true;
  return 0;
}

// Both flags are passed as 1 or 0: older asks for the layout used below kLineagesLayoutRelease,
// and states_new says that STATES was made in this same run.
int lineages_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st, int older, int states_new) {
  return DB_instance_lineages_table_create(inst, st, older, states_new);
}

// The release of the instance, the VERSION table made with this build's record when
// there is none. 0 with *release the release in effect.
int32_t release_step(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st, int32_t* release) {
  RELEASE_RECORD stored{};
  const int32_t rc = DB_instance_get_release(inst, &stored);
  // QO_RELEASE_TABLE_INVALID is not an error here. It goes on to the creation of the VERSION table
  // below, as does a successful read that gives release -1.
  if (rc != 0 && rc != QO_RELEASE_TABLE_INVALID) {
    const DB_XERR& x = inst->common.xerr;
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "DBMS error code: %d\n%U\n%U\nERROR getting VYR server Release. (%d).\n", x.dbms_code, x.message,
                     x.text, rc);
    // An empty release table (1403) is no positive answer of an export's.
    return rc > 0 ? QO_RELEASE_TABLE_INVALID : rc;
  }
  if (rc == 0 && stored.release != -1) {
    // Both ends are included: 93001 and 109999 are accepted, 93000 and 110000 are refused. An
    // accepted row is not rewritten here, so over an instance of release 93001 the installation
    // goes on with 93001 and not with kRelease.
    if (stored.release < kOldestAccepted || stored.release > kNewestAccepted) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                       "Previous VYR Server Release %d.%d.%d is not compatible with the current Release %d.%d.%d.\n\n",
                       stored.major, stored.minor, stored.bugfix, kMajor, kMinor, kBugfix);
      return QO_RELEASE_TABLE_INVALID;
    }
    *release = stored.release;
    return 0;
  }
  RELEASE_RECORD mine{};
  mine.major = kMajor;
  mine.minor = kMinor;
  mine.bugfix = kBugfix;
  mine.release = kRelease;
  mine.release_low = kReleaseLow;
  char description[DB_REV_LEN] = {};
  DB_dbms_get_rev(nullptr, nullptr, nullptr, description);
  // widen reads up to the terminator, so the last element is forced to 0 in case the revision text
  // fills the whole buffer.
  description[DB_REV_LEN - 1] = 0;
  vyr::core::wcopy(mine.desc, 96, vyr::core::widen(description));
  // Unlike the table steps, a failed create returns its own code here, and the instance's flags
  // and release stay untouched.
  if (const int32_t c = DB_instance_release_table_create(inst, &mine, st)) {
    const DB_XERR& x = inst->common.xerr;
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Error creating VERSION table. (%d)\nDBMS error code: %d\n%U\n%U\n",
                     c, x.dbms_code, x.message, x.text);
    return c;
  }
  MUB_print_vyrerr(inst->common.log, VYR_LOG_INFO, "VERSION table created...\n");
  // The engine's tables are there from now on: a rerun on this connection reads the row.
  inst->system_tables = inst->admin_tables = 1;
  // Set only after the table was made, so that the instance never carries a record whose creation
  // failed.
  inst->release = mine;
  *release = kRelease;
  return 0;
}

// The privileges on the built-in packages, as both installation tests report them.
int32_t builtin_privileges(DB_INSTANCE* inst, const char* role_text, bool st_geometry = false) {
  // Filled by the check with the name of the package at fault, which the two privilege messages
  // below print.
  std::string package;
  OraSharedStateStore& store = db_shared_state_store();
  const int32_t rc = st_geometry ? store.st_geometry_privileges_check(inst, int32_t(getpid()), &package)
                                 : store.system_privileges_check(inst, int32_t(getpid()), &package);
  if (rc == 0) {
    // The same flag is set for either set of packages, so it does not tell which of the two was
    // tested.
    inst->builtin_privileges_tested = 1;
    return 0;
  }
  // A missing privilege and one held only through a role both end as QO_NO_PERMISSIONS. Only the
  // log line tells them apart.
  if (rc == QO_NO_PACKAGE_EXECUTE) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "No execute privilege for required Oracle builtin package %s.\n",
                     package.c_str());
    return QO_NO_PERMISSIONS;
  }
  if (rc == QO_PACKAGE_EXECUTE_BY_ROLE) {
    // role_text is itself the format string, so a caller's text must contain exactly one %s, for
    // the package name, and no other conversion.
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, role_text, package.c_str());
    return QO_NO_PERMISSIONS;
  }
  if (rc == QO_DB_IO_ERROR) {
    const DB_XERR& x = inst->common.xerr;
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "ERROR in testing builtin package execute privileges.\nError: %d\nDBMS error code: %d\n%U\n%U\n",
                     rc, x.dbms_code, x.message, x.text);
    return rc;
  }
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "ERROR in testing builtin package execute privileges.\nError: %d\n",
                   rc);
  return rc;
}

// Reads the installed release of each item of the table; true when any is older.
bool packages_older(DB_INSTANCE* inst, OraPackageTable table) {
  bool older = false;
  for (const OraPackageItem& item : db_package_items(table)) {
    OraItemRun& run = db_item_run(inst, item.name);
    run.installed = db_package_release_get(inst, item.name);
    // The loop does not stop at the first older item, because the installed release of each one
    // has to be recorded in its run entry. An item whose release equals the expected one is
    // current.
    if (run.installed < item.expected) older = true;
  }
  return older;
}

// Marks every item of the table, also those whose own release is current, so that one older
// package has its whole table compiled again.
void mark_recompile(DB_INSTANCE* inst, OraPackageTable table) {
  for (const OraPackageItem& item : db_package_items(table)) db_item_run(inst, item.name).recompile = 1;
}

}  // namespace

// Gives the other installation sources access to the helper, which has internal linkage in this
// file.
int32_t db_install_builtin_privileges(DB_INSTANCE* inst, const char* role_text, bool st_geometry) {
  return builtin_privileges(inst, role_text, st_geometry);
}

}  // namespace vyr::ora

using namespace vyr::ora;

extern "C" {

// The first failure ends the run, and tables already made are not dropped. The order matters: the
// release record comes first because its release helps choose the layout of STATE_LINEAGES, and
// STATES comes before STATE_LINEAGES because the latter's create must know whether STATES is new.
int DB_instance_system_tables_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  // A schema other than the master may not become an instance while it owns tables registered in
  // another one. The count scans VYR.instances, so the master must be installed first. The master
  // itself skips the test, since its instances table is made only further down.
  if (!install_is_master(inst)) {
    // Must start at 0, because the counting function adds to the value and does not reset it.
    int32_t others = 0;
    if (const int32_t rc = DB_instance_hasregdata_inother_instances(inst, &others)) return rc;
    if (others > 0) return QO_SCHEMA_REGISTERED_ELSEWHERE;
  }
  if (const int32_t rc = DB_trans_def_start(inst)) {
    const DB_XERR& x = inst->common.xerr;
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "DBMS error code: %d\n%U\n%U\nERROR starting default transaction. (%d).\n", x.dbms_code,
                     x.message, x.text, rc);
    return rc;
  }
  // Holds the stored release of an existing instance, or kRelease when the VERSION table was just
  // made.
  int32_t release = 0;
  if (const int32_t rc = release_step(inst, st, &release)) return rc;

  // Entries that end after the create function take the member defaults: QO_TABLE_NOEXIST for a
  // missing table, no unusable answer, and errors in one message.
  const TableStep before_states[] = {
      {"SPATIAL_REFERENCES", "SPATIAL_REFERENCE", DB_instance_spatial_ref_table_exists,
       DB_instance_spatial_ref_table_create},
      {"GEOMETRY_COLUMNS", "GEOMETRY_COLUMNS", DB_instance_geocol_table_exists, DB_instance_geocol_table_create,
       QO_TABLE_NOEXIST, QO_INVALID_COLUMN_TYPE, "Inconsistent data type in GEOMETRY_COLUMNS table.\n"},
      {"LAYERS", "LAYERS", DB_instance_layers_table_exists, DB_instance_layers_table_create, QO_LAYERS_TABLE_MISSING,
       QO_COLUMN_NOEXIST, "Need to upgrade VYR table schema.\n"},
      {"METADATA", "METADATA", DB_instance_metadata_table_exists, DB_instance_metadata_table_create,
       QO_TABLE_NOEXIST, QO_INVALID_COLUMN_TYPE, "Inconsistent data type in METADATA table.\n"},
      {"RASTER_COLUMNS", "RASTER_COLUMNS", DB_instance_rascol_table_exists, DB_instance_rascol_table_create,
       QO_TABLE_NOEXIST, QO_INVALID_COLUMN_TYPE, "Inconsistent data type in RASTER_COLUMNS table.\n"},
      {"TABLE_REGISTRY", "TABLE_REGISTRY", DB_instance_registry_table_exists, DB_instance_registry_table_create},
      {"COLUMN_REGISTRY", "COLUMN_REGISTRY", DB_instance_column_registry_table_exists,
       DB_instance_column_registry_table_create},
  };
  for (const TableStep& s : before_states)
    if (const int32_t rc = table_step(inst, s, st, nullptr)) return rc;

  // On a first installation this becomes true and the release is 103006, so lineages_create below
  // gets older 0 and states_new 1. Where STATES was already there and only STATE_LINEAGES is
  // missing, states_new is 0.
  bool states_made = false;
  if (const int32_t rc = table_step(
          inst, {"STATES", "STATES", DB_instance_states_table_exists, DB_instance_states_table_create}, st,
          &states_made))
    return rc;
  const TableStep versions[] = {
      {"VERSIONS", "VERSIONS", DB_instance_versions_table_exists, DB_instance_versions_table_create},
      {"MVTABLES_MODIFIED", "MVTABLES_MODIFIED", DB_instance_modified_table_exists, DB_instance_modified_table_create},
  };
  for (const TableStep& s : versions)
    if (const int32_t rc = table_step(inst, s, st, nullptr)) return rc;
  {
    // Written out instead of using table_step, because this create takes two more arguments than
    // the create pointer of TableStep allows. The return codes follow the same rule: QO_FAILURE
    // after a failed create, the test's own code otherwise.
    int32_t rc = DB_instance_lineages_table_exists(inst);
    if (rc == QO_TABLE_NOEXIST) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_INFO, "STATE_LINEAGES table being created...\n");
      if (const int32_t c =
              lineages_create(inst, st, release < kLineagesLayoutRelease ? 1 : 0, states_made ? 1 : 0)) {
        const DB_XERR& x = inst->common.xerr;
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                         "ERROR in creating STATE_LINEAGES table.\nError: %d\nDBMS error code: %d\n%U\n%U\n", c,
                         x.dbms_code, x.message, x.text);
        return QO_FAILURE;
      }
      MUB_print_vyrerr(inst->common.log, VYR_LOG_INFO, "STATE_LINEAGES table created...\n");
    } else if (rc != 0) {
      const DB_XERR& x = inst->common.xerr;
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                       "Unable to verify the existence of the STATE_LINEAGES table, error = %d.\nDBMS error code: "
                       "%d\n%U\n%U\n",
                       rc, x.dbms_code, x.message, x.text);
      return rc;
    }
  }

  if (const int32_t rc = table_step(inst,
                                    {"LOCATORS", "LOCATORS", DB_instance_vyrlocators_table_exists,
                                     DB_instance_vyrlocators_table_create, QO_TABLE_NOEXIST, QO_INVALID_COLUMN_TYPE,
                                     "Inconsistent data type in LOCATORS table.\n"},
                                    st, nullptr))
    return rc;
  // The test of the tags table stands for the whole XML group, which a single call creates.
  if (DB_instance_xmltags_table_exists(inst) != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_INFO, "XML tables being created...\n");
    if (const int32_t c = DB_instance_xml_tables_create(inst, st)) {
      const DB_XERR& x = inst->common.xerr;
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                       "ERROR in creating XML tables.\nError: %d\nDBMS error code: %d\n%U\n%U\n", c, x.dbms_code,
                       x.message, x.text);
      return QO_FAILURE;
    }
  }
  // There is one instances table for the database and it lives in the master schema, so other
  // instances skip this step.
  if (install_is_master(inst)) {
    const int32_t rc = DB_instance_instances_table_exists(inst);
    if (rc == QO_TABLE_NOEXIST) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_INFO, "Instances tables being created...\n");
      if (const int32_t c = DB_instance_instances_table_create(inst, st)) {
        const DB_XERR& x = inst->common.xerr;
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                         "ERROR in creating instances tables.\nError: %d\nDBMS error code: %d\n%U\n%U\n", c,
                         x.dbms_code, x.message, x.text);
        return QO_FAILURE;
      }
    } else if (rc != 0) {
      install_print_dbms(inst);
      return rc;
    }
  }
  // The default values are spelled out here because split_messages is the last member, and
  // positional initialisation cannot skip the ones before it.
  const TableStep last[] = {
      {"ARCHIVES", "ARCHIVES", DB_instance_archives_table_exists, DB_instance_archives_table_create,
       QO_TABLE_NOEXIST, 0, nullptr, true},
      {"LAYER_STATS", "LAYER_STATS", DB_instance_layer_stats_table_exists, DB_instance_layer_stats_table_create,
       QO_TABLE_NOEXIST, 0, nullptr, true},
  };
  for (const TableStep& s : last)
    if (const int32_t rc = table_step(inst, s, st, nullptr)) return rc;
  return 0;
}

// One statement that names all the tables tests them together: Oracle refuses it with error 942 as
// soon as one is missing or not visible to the user. No row is fetched, so it does not matter what
// the tables hold. The shared memory and the two types are tested only after the tables have
// passed.
int DB_instance_system_tables_exists(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  const std::u16string& a = inst->admin_schema;
  const std::u16string names[] = {db_make_layer_table_name(inst),
                                  db_make_srid_table_name(inst),
                                  db_make_registration_table_name(inst),
                                  db_make_versions_table_name(inst),
                                  db_make_geocol_table_name(inst),
                                  db_make_rastercolumns_table_name(inst),
                                  a + u".STATES",
                                  a + u".STATE_LINEAGES",
                                  a + u".LINEAGES_MODIFIED",
                                  a + u".MVTABLES_MODIFIED",
                                  db_make_metadata_table_name(inst),
                                  db_make_locators_table_name(inst),
                                  db_make_server_config_table_name(inst),
                                  a + u".COLUMN_REGISTRY",
                                  db_make_layer_stats_table_name(inst),
                                  db_make_xml_index_tags_table_name(inst),
                                  db_make_logfile_pool_table_name(inst),
                                  a + u".DBTUNE"};
  std::u16string sql = u"SELECT DISTINCT 1 FROM ";
  // The first name gets no separator, so the text reads FROM A, B, C. A name added to the array
  // becomes part of the test without further change.
  for (size_t i = 0; i < std::size(names); ++i) sql += (i ? u", " : u"") + names[i];
  DB_VYA vya;
  db_vya_init(inst, &vya);
  int32_t rc = db_vya_prepare_stmt(&vya, sql.c_str());
  if (rc == 0) rc = db_vya_execute_stmt(&vya, 0, kExecPlain);
  if (rc != 0) {
    DB_OCI_ERROR e;
    // The error is read from the statement, so this must come before db_vya_free.
    db_vya_get_error(&e, &vya);
    db_vya_free(&vya);
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_instance_system_tables_exists parse error.\n");
    // 942 is Oracle's code for a table or view that does not exist. It is answered as a release
    // mismatch, without storing a DBMS error; any other failure is stored in the instance and
    // returned as QO_DB_IO_ERROR.
    if (e.code == 942) return QO_RELEASE_MISMATCH;
    db_instance_set_dbms_error(inst, &e);
    return QO_DB_IO_ERROR;
  }
  db_vya_free(&vya);
  if (const int32_t s = DB_instance_shared_memory_exists(inst)) return s;
  int32_t check = 1;
  if (int32_t g = DB_instance_st_geometry_exists(inst, &check)) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "ERROR in checking system st_geometry type (%d).\n", g);
    // An answer of 1 is a finding about the type and not an error code, so it is turned into a
    // mismatch. Other values are passed on unchanged.
    return g == 1 ? QO_RELEASE_MISMATCH : g;
  }
  if (const int32_t m = DB_instance_system_multiset_exists(inst)) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "ERROR in checking VYRNUMTAB type (%d).\n", m);
    // A missing type is a mismatch like a missing table. The DBMS error is printed only for the
    // other failures.
    if (m == QO_TYPE_MISSING) return QO_RELEASE_MISMATCH;
    install_print_dbms(inst);
    return m;
  }
  return 0;
}

// Answers 0 when nothing needs doing, 1 when work was flagged, and another code when a test
// failed. The flags and recompile marks stay in the instance, so the create has to run on the same
// one.
int DB_instance_stored_procedures_exists(DB_INSTANCE* inst, void* check) {
  if (!inst) return QO_INVALID_POINTER;
  // A null pointer or a value of 0 means that the caller wants no test. The answer is then 0, and
  // no flag is set.
  if (!check || *static_cast<const int32_t*>(check) == 0) return 0;
  if (const int32_t rc = builtin_privileges(
          inst, "Execute privilege for required Oracle builtin package %s must be directly granted for the VYR DBA "
                "user, granting them a ROLE with execute access is insufficient.\n"))
    return rc;
  int32_t answer = 0;
  // An older administration package brings in the master schema's packages too, whatever their own
  // releases are; these are compared only when the administration table is current.
  if (packages_older(inst, OraPackageTable::kAdministration)) {
    mark_recompile(inst, OraPackageTable::kAdministration);
    mark_recompile(inst, OraPackageTable::kMasterSchema);
    inst->st_flags |= kInstallPackages | kInstallMasterPackages;
    answer = 1;
  } else if (packages_older(inst, OraPackageTable::kMasterSchema)) {
    mark_recompile(inst, OraPackageTable::kMasterSchema);
    inst->st_flags |= kInstallMasterPackages;
    answer = 1;
  }
  // ST_Raster: the set-up object's test answers installed on Oracle, so no work here.
  int32_t found = 0;
  if (const int32_t rc = db_srid_metadata_checks(inst, &found)) return rc;
  if (found) {
    // stored_procedures_create does not look at this flag. It stays set for the upgrade of the
    // registered tables, which does the repairs and clears it.
    inst->st_flags |= kInstallSridRepair;
    answer = 1;
  }
  return answer;
}

// Works only from the flags that stored_procedures_exists left in the instance; without them no
// package is loaded. The administration packages are installed before those of the master schema.
int DB_instance_stored_procedures_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG*) {
  if (!inst) return QO_INVALID_POINTER;
  int32_t rc = 0;
  if (inst->st_flags & kInstallPackages) {
    if ((rc = db_packages_install(inst, OraPackageTable::kAdministration)) != 0) return rc;
    // Cleared only after the whole table was installed, so that a call repeated after a failure
    // tries it again.
    inst->st_flags &= ~kInstallPackages;
  }
  // For any other instance the work ends with the SRID triggers, which are looked at whether or
  // not a package flag was set. The master goes on to its own packages instead.
  if (!install_is_master(inst)) return S_srid_triggers(inst);
  if (inst->st_flags & kInstallMasterPackages) {
    if ((rc = db_packages_install(inst, OraPackageTable::kMasterSchema)) != 0) return rc;
    inst->st_flags &= ~kInstallMasterPackages;
  }
  // ST_Raster is never asked for on Oracle (its test answers installed).
  return rc;
}

// Nothing of these on Oracle: no functions apart from the packages, no kwexstore schema
// of its own and no default spatial reference.
int DB_instance_functions_exists(DB_INSTANCE* inst) { return inst ? 0 : QO_INVALID_POINTER; }
int DB_instance_functions_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG*) {
  return inst ? 0 : QO_INVALID_POINTER;
}
// Answers success and not an error, so that a caller which stops at the first nonzero code can
// carry on. Only a null instance is refused.
int DB_instance_kwx_schema_create(DB_INSTANCE* inst) { return inst ? 0 : QO_INVALID_POINTER; }

}  // extern "C"
