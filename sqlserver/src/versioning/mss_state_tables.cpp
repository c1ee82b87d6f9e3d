// STATES and VERSIONS: their tables with the base state and the DEFAULT version, and
// the direct row writers those use. The tables come before the stored procedures in an
// installation, so these rows are written by plain INSERTs, not through the procedures.
#include <algorithm>
#include <string>

#include "catalog/mss_names.h"
#include "catalog/mss_procedures.h"
#include "catalog/mss_system_tables.h"
#include "catalog/mss_time.h"
#include "catalog/mss_version_tables.h"
#include "versioning/mss_version_procedures.h"
#include "connection/mss_connect.h"
#include "connection/mss_cli_profile.h"
#include "connection/mss_exec.h"
#include "vyr/backend/registry.h"
#include "vyr/backend_api.h"
#include "vyr/cli/versioning/state_writes.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

constexpr int32_t kNameTakenNative = 2627;

const vyr::cli::StateWritePolicy kStateWrites = {
    [](DB_INSTANCE* inst) { return db_make_systab_name(inst, u"VYR_states"); },
    [](DB_INSTANCE* inst) { return db_make_systab_name(inst, u"VYR_versions"); },
    db_timestamp_from_time,
    kNameTakenNative,
    db_trans_commit,
};

}  // namespace

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

extern "C" {

int DB_states_def_insert(DB_INSTANCE* inst, const DB_STATE_INFO* state) {
  return vyr::cli::db_states_def_insert(kStateWrites, inst, state);
}

// A taken name is QO_VERSION_EXISTS, or with unique names the first free decimal suffix
// within the name's length.
int DB_versions_def_insert(DB_INSTANCE* inst, const DB_VERSION_INFO* version, int32_t unique_name, VYRWCHAR* out_name,
                           int32_t) {
  return vyr::cli::db_versions_def_insert(kStateWrites, inst, version, unique_name, out_name);
}

int DB_instance_states_table_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) {
  if (!inst) return QO_INVALID_POINTER;
  const std::u16string sql = db_sql_object_text(inst, "VYR_states",
                                                {{"index_text", db_versioning_index_text(st, DB_SYSTAB_STATES_INDEX)},
                                                 {"table_text", db_versioning_table_text(st, DB_SYSTAB_STATES_TABLE)}});
  int rc = db_execute_immediate(inst, sql, false, 1);
  if (rc != 0) return rc;
  // The base state: closed, the admin owner's, on lineage 0 under itself.
  if ((rc = vyr::cli::db_base_state_insert(inst, db_admin_owner(inst))) != 0) return rc;
  return db_grant_select_to_public(inst, u"VYR_states");
}

int DB_instance_versions_table_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) {
  if (!inst) return QO_INVALID_POINTER;
  // Below the marker only the primary key carries the fill factor.
  const bool filled = st && st->state >= DB_SYSTAB_STORAGE_FILLED;
  const std::u16string index_text = db_versioning_index_text(st, DB_SYSTAB_VERSIONS_INDEX);
  const std::u16string sql =
      db_sql_object_text(inst, "VYR_versions",
                         {{"index_text", index_text},
                          {"unique_text", filled ? index_text : u""},
                          {"table_text", db_versioning_table_text(st, DB_SYSTAB_VERSIONS_TABLE)}});
  int rc = db_execute_immediate(inst, sql, false, 1);
  if (rc != 0) return rc;
  if ((rc = vyr::cli::db_default_version_insert(inst, db_admin_owner(inst))) != 0) return rc;
  rc = db_execute_immediate(
      inst, u"CREATE index ver_state_ix on " + db_make_systab_name(inst, u"VYR_versions") + u" (state_id)", true, 1);
  if (rc != 0) return rc;
  return db_grant_select_to_public(inst, u"VYR_versions");
}

}  // extern "C"
