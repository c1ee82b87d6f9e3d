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
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

constexpr int32_t kNameTakenNative = 2627;
constexpr int32_t kBaseVersionId = 1;
constexpr uint32_t kPublicStatus = 1;
constexpr char16_t kDefaultVersion[] = u"DEFAULT";
constexpr char16_t kDefaultDescription[] = u"Instance default version.";

int insert_version(DB_INSTANCE* inst, const DB_VERSION_INFO* v, const std::u16string& name, int64_t now) {
  const int32_t pairs[] = {DB_CT_NSTRING, DB_VERSION_NAME_LEN, DB_CT_NSTRING, DB_VERSION_OWNER_LEN,
                           DB_CT_INTEGER, 4,  DB_CT_INTEGER, 4, DB_CT_INT64, 8,
                           DB_CT_NSTRING, DB_VERSION_DESCRIPTION_LEN, DB_CT_NSTRING, DB_VERSION_NAME_LEN,
                           DB_CT_NSTRING, DB_VERSION_OWNER_LEN, DB_CT_INTEGER, 4, DB_CT_DATE, 16};
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareParamsKind(inst, nullptr,
                                    u"INSERT INTO " + db_make_systab_name(inst, u"VYR_versions") +
                                        u" (name, owner, version_id, status, state_id, description, parent_name, "
                                        u"parent_owner, parent_version_id, creation_time) VALUES (?, ?, ?, ?, ?, ?, ?, "
                                        u"?, ?, ?)",
                                    10, pairs, false, kCursorPrimaryDefault);
  const SQL_TIMESTAMP_STRUCT created = db_timestamp_from_time(now);
  if (rc == 0) rc = db_bind_version_row(&cursor, v, name.c_str(), created);
  if (rc == 0) rc = cursor.execute();
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

}  // namespace

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

extern "C" {

int DB_states_def_insert(DB_INSTANCE* inst, const DB_STATE_INFO* state) {
  if (!inst || !state) return QO_INVALID_POINTER;
  int64_t now = 0;
  if (int rc = DB_dbms_current_time(inst, &now)) return rc;
  const SQL_TIMESTAMP_STRUCT ts = db_timestamp_from_time(now);
  const int32_t pairs[] = {DB_CT_INT64, 8,  DB_CT_NSTRING, DB_STATE_OWNER_LEN, DB_CT_DATE, 16,
                           DB_CT_DATE,  16, DB_CT_INT64,   8,                  DB_CT_INT64, 8};
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareParamsKind(inst, nullptr,
                                    u"INSERT INTO " + db_make_systab_name(inst, u"VYR_states") +
                                        u" (state_id, owner, creation_time, closing_time, parent_state_id, "
                                        u"lineage_name) VALUES (?, ?, ?, ?, ?, ?)",
                                    6, pairs, false, kCursorPrimaryDefault);
  if (rc == 0) rc = cursor.setInt64(1, 0, state->state_id);
  if (rc == 0) rc = cursor.setWString(2, 0, state->owner);
  if (rc == 0) rc = cursor.setDate(3, 0, &ts);
  if (rc == 0) rc = cursor.setDate(4, state->closing_time == 0, &ts);
  if (rc == 0) rc = cursor.setInt64(5, 0, state->parent_state_id);
  if (rc == 0) rc = cursor.setInt64(6, 0, state->lineage_name);
  if (rc == 0) rc = cursor.execute();
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  // The state is there already (an installation run again): nothing to add.
  if (rc == QO_DB_IO_ERROR && inst->common.xerr.dbms_code == kNameTakenNative) {
    vyr_xerr_clear(&inst->common.xerr);
    rc = 0;
  }
  if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_state_def_insert() Exec error \nstate_id       = %lld\n",
                     static_cast<long long>(state->state_id));
    return rc;
  }
  return db_trans_commit(inst);
}

// A taken name is QO_VERSION_EXISTS, or with unique names the first free decimal suffix
// within the name's length.
int DB_versions_def_insert(DB_INSTANCE* inst, const DB_VERSION_INFO* version, int32_t unique_name, VYRWCHAR* out_name,
                           int32_t) {
  if (!inst || !version) return QO_INVALID_POINTER;
  int64_t now = version->creation_time;
  if (now == 0)
    if (int rc = DB_dbms_current_time(inst, &now)) return rc;
  const std::u16string base = vyr::core::wstr(version->name);
  std::u16string name = base;
  int rc = 0;
  for (int suffix = 1;; ++suffix) {
    rc = insert_version(inst, version, name, now);
    if (rc == 0 || inst->common.xerr.dbms_code != kNameTakenNative) break;
    name = base + vyr::core::widen(std::to_string(suffix));
    if (!unique_name || name.size() >= DB_VERSION_NAME_LEN) return QO_VERSION_EXISTS;
  }
  if (rc != 0) return rc;
  if (out_name) vyr::core::wcopy(out_name, DB_VERSION_NAME_LEN, name);
  return db_trans_commit(inst);
}

int DB_instance_states_table_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) {
  if (!inst) return QO_INVALID_POINTER;
  const std::u16string sql = db_sql_object_text(inst, "VYR_states",
                                                {{"index_text", db_versioning_index_text(st, DB_SYSTAB_STATES_INDEX)},
                                                 {"table_text", db_versioning_table_text(st, DB_SYSTAB_STATES_TABLE)}});
  int rc = db_execute_immediate(inst, sql, false, 1);
  if (rc != 0) return rc;
  // The base state: closed, the admin owner's, on lineage 0 under itself.
  DB_STATE_INFO base{};
  std::copy_n("StA", 4, base.tag);
  vyr::core::wcopy(base.owner, DB_STATE_OWNER_LEN, db_admin_owner(inst));
  base.closing_time = 1;
  if ((rc = DB_states_def_insert(inst, &base)) != 0) return rc;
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
  DB_VERSION_INFO v{};
  std::copy_n("VeR", 4, v.tag);
  vyr::core::wcopy(v.name, DB_VERSION_NAME_LEN, kDefaultVersion);
  vyr::core::wcopy(v.owner, DB_VERSION_OWNER_LEN, db_admin_owner(inst));
  vyr::core::wcopy(v.description, DB_VERSION_DESCRIPTION_LEN, kDefaultDescription);
  v.version_id = kBaseVersionId;
  v.status = kPublicStatus;
  if ((rc = DB_versions_def_insert(inst, &v, 0, nullptr, 0)) != 0) return rc;
  rc = db_execute_immediate(
      inst, u"CREATE index ver_state_ix on " + db_make_systab_name(inst, u"VYR_versions") + u" (state_id)", true, 1);
  if (rc != 0) return rc;
  return db_grant_select_to_public(inst, u"VYR_versions");
}

}  // extern "C"
