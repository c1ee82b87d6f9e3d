// The direct row writers of the states and versions tables, and the base state and
// DEFAULT version an installation starts with.
#include "vyr/cli/versioning/state_writes.h"

#include <algorithm>
#include <string>

#include "vyr/backend/registry.h"
#include "vyr/backend_api.h"
#include "vyr/common/state.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::cli {

namespace {

constexpr int32_t kBaseVersionId = 1;
constexpr uint32_t kPublicStatus = 1;
constexpr char16_t kDefaultVersion[] = u"DEFAULT";
constexpr char16_t kDefaultDescription[] = u"Instance default version.";

int32_t write_role(const StateWritePolicy& p) { return p.role ? p.role : vyr::odbc::kCursorPrimaryDefault; }

int insert_version(const StateWritePolicy& p, DB_INSTANCE* inst, const DB_VERSION_INFO* v, const std::u16string& name,
                   int64_t now, int32_t role) {
  const int32_t pairs[] = {DB_CT_NSTRING, DB_VERSION_NAME_LEN, DB_CT_NSTRING, DB_VERSION_OWNER_LEN,
                           DB_CT_INTEGER, 4,  DB_CT_INTEGER, 4, DB_CT_INT64, 8,
                           DB_CT_NSTRING, DB_VERSION_DESCRIPTION_LEN, DB_CT_NSTRING, DB_VERSION_NAME_LEN,
                           DB_CT_NSTRING, DB_VERSION_OWNER_LEN, DB_CT_INTEGER, 4, DB_CT_DATE, 16};
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareParamsKind(inst, nullptr,
                                    u"INSERT INTO " + p.versions_table(inst) +
                                        u" (name, owner, version_id, status, state_id, description, parent_name, "
                                        u"parent_owner, parent_version_id, creation_time) VALUES (?, ?, ?, ?, ?, ?, ?, "
                                        u"?, ?, ?)",
                                    10, pairs, false, role);
  const SQL_TIMESTAMP_STRUCT created = p.timestamp(now);
  if (rc == 0) rc = db_bind_version_row(&cursor, v, name.c_str(), created);
  if (rc == 0) rc = cursor.execute();
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

}  // namespace

int db_bind_version_row(vyr::odbc::CliCursor* cursor, const DB_VERSION_INFO* v, const VYRWCHAR* name,
                        const SQL_TIMESTAMP_STRUCT& created) {
  int rc = cursor->setWString(1, 0, name);
  if (rc == 0) rc = cursor->setWString(2, 0, v->owner);
  if (rc == 0) rc = cursor->setInt(3, 0, v->version_id);
  if (rc == 0) rc = cursor->setInt(4, 0, int32_t(v->status & ~uint32_t(DB_VERSION_STATUS_OWNER_GIVEN)));
  if (rc == 0) rc = cursor->setInt64(5, 0, v->state_id);
  if (rc == 0) rc = cursor->setWString(6, v->description[0] == 0, v->description);
  if (rc == 0) rc = cursor->setWString(7, v->parent_name[0] == 0, v->parent_name);
  if (rc == 0) rc = cursor->setWString(8, v->parent_owner[0] == 0, v->parent_owner);
  if (rc == 0) rc = cursor->setInt(9, 0, v->parent_version_id);
  if (rc == 0) rc = cursor->setDate(10, 0, &created);
  return rc;
}

int db_states_def_insert(const StateWritePolicy& p, DB_INSTANCE* inst, const DB_STATE_INFO* state) {
  if (!inst || !state) return QO_INVALID_POINTER;
  int64_t now = 0;
  if (int rc = DB_dbms_current_time(inst, &now)) return rc;
  const SQL_TIMESTAMP_STRUCT ts = p.timestamp(now);
  const int32_t pairs[] = {DB_CT_INT64, 8,  DB_CT_NSTRING, DB_STATE_OWNER_LEN, DB_CT_DATE, 16,
                           DB_CT_DATE,  16, DB_CT_INT64,   8,                  DB_CT_INT64, 8};
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareParamsKind(inst, nullptr,
                                    u"INSERT INTO " + p.states_table(inst) +
                                        u" (state_id, owner, creation_time, closing_time, parent_state_id, "
                                        u"lineage_name) VALUES (?, ?, ?, ?, ?, ?)",
                                    6, pairs, false, write_role(p));
  if (rc == 0) rc = cursor.setInt64(1, 0, state->state_id);
  if (rc == 0) rc = cursor.setWString(2, 0, state->owner);
  if (rc == 0) rc = cursor.setDate(3, 0, &ts);
  if (rc == 0) rc = cursor.setDate(4, state->closing_time == 0, &ts);
  if (rc == 0) rc = cursor.setInt64(5, 0, state->parent_state_id);
  if (rc == 0) rc = cursor.setInt64(6, 0, state->lineage_name);
  if (rc == 0) rc = cursor.execute();
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  // The state is there already (an installation run again): nothing to add.
  if (rc == QO_DB_IO_ERROR && common_state(inst)->xerr.dbms_code == p.duplicate_key_code) {
    vyr_xerr_clear(&common_state(inst)->xerr);
    rc = 0;
  }
  if (rc != 0) {
    MUB_print_vyrerr(common_state(inst)->log, VYR_LOG_ERROR, "DB_state_def_insert() Exec error \nstate_id       = %lld\n",
                     static_cast<long long>(state->state_id));
    return rc;
  }
  return p.commit(inst);
}

// A taken name is QO_VERSION_EXISTS, or with unique names the first free suffix within
// the name's length.
int db_versions_def_insert(const StateWritePolicy& p, DB_INSTANCE* inst, const DB_VERSION_INFO* version,
                           int32_t unique_name, VYRWCHAR* out_name, int32_t on_primary) {
  if (!inst || !version) return QO_INVALID_POINTER;
  int64_t now = version->creation_time;
  if (now == 0)
    if (int rc = DB_dbms_current_time(inst, &now)) return rc;
  const bool callers = p.in_caller_transaction && on_primary;
  const int32_t role = callers ? vyr::odbc::kCursorPrimaryDefault : write_role(p);
  const std::u16string base = vyr::core::wstr(version->name);
  std::u16string name = base;
  int rc = 0;
  for (int n = 1;; ++n) {
    rc = insert_version(p, inst, version, name, now, role);
    if (rc == 0 || common_state(inst)->xerr.dbms_code != p.duplicate_key_code) break;
    const std::u16string suffix = p.name_suffix ? p.name_suffix(n) : vyr::core::widen(std::to_string(n));
    name = base + suffix;
    if (!unique_name || suffix.empty() || name.size() >= DB_VERSION_NAME_LEN) return QO_VERSION_EXISTS;
  }
  if (rc != 0) return rc;
  if (out_name) vyr::core::wcopy(out_name, DB_VERSION_NAME_LEN, name);
  return callers ? 0 : p.commit(inst);
}

int db_base_state_insert(DB_INSTANCE* inst, const std::u16string& admin_owner) {
  DB_STATE_INFO base{};
  std::copy_n("StA", 4, base.tag);
  vyr::core::wcopy(base.owner, DB_STATE_OWNER_LEN, admin_owner);
  base.closing_time = 1;
  return DB_states_def_insert(inst, &base);
}

int db_default_version_insert(DB_INSTANCE* inst, const std::u16string& admin_owner) {
  DB_VERSION_INFO v{};
  std::copy_n("VeR", 4, v.tag);
  vyr::core::wcopy(v.name, DB_VERSION_NAME_LEN, kDefaultVersion);
  vyr::core::wcopy(v.owner, DB_VERSION_OWNER_LEN, admin_owner);
  vyr::core::wcopy(v.description, DB_VERSION_DESCRIPTION_LEN, kDefaultDescription);
  v.version_id = kBaseVersionId;
  v.status = kPublicStatus;
  return DB_versions_def_insert(inst, &v, 0, nullptr, 0);
}

}  // namespace vyr::cli
