// Versions read from the versions table: by id, by owner and name, and by scan with a
// condition the where grammar reads (its literals bound, never pasted).
#include <cstring>
#include <string>
#include <vector>

#include "vyr/cli/versioning/state_reads.h"
#include "vyr/common/cursor.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/odbc/cli_profile.h"

namespace vyr::cli {

namespace {

constexpr int32_t kVersionRowset = 100;

std::u16string version_select(const StateReadPolicy& p, DB_INSTANCE* inst) {
  return u"SELECT name, owner, version_id, status, state_id, description, parent_name, parent_owner, "
         u"parent_version_id, creation_time FROM " +
         p.versions_table(inst);
}

int read_version_row(const StateReadPolicy& p, vyr::odbc::CliCursor& c, DB_VERSION_INFO* v) {
  std::memset(v, 0, sizeof *v);
  int null = 0;
  int32_t status = 0;
  SQL_TIMESTAMP_STRUCT created{};
  int rc = c.getWString(1, &null, v->name, DB_VERSION_NAME_LEN);
  if (rc == 0) rc = c.getWString(2, &null, v->owner, DB_VERSION_OWNER_LEN);
  if (rc == 0) rc = c.getInt(3, &null, &v->version_id);
  if (rc == 0) rc = c.getInt(4, &null, &status);
  if (rc == 0) rc = c.getInt64(5, &null, &v->state_id);
  if (rc == 0) rc = c.getWString(6, &null, v->description, DB_VERSION_DESCRIPTION_LEN);
  if (rc == 0) rc = c.getWString(7, &null, v->parent_name, DB_VERSION_NAME_LEN);
  if (rc == 0) rc = c.getWString(8, &null, v->parent_owner, DB_VERSION_OWNER_LEN);
  if (rc == 0) rc = c.getInt(9, &null, &v->parent_version_id);
  if (rc == 0) rc = c.getDate(10, &null, &created);
  if (rc == 0 && !null) v->creation_time = p.seconds(created);
  v->status = uint32_t(status);
  std::memcpy(v->tag, "VeR", 4);
  return rc;
}

// One version by id (above 0) or by owner and name.
int db_version_get_where(const StateReadPolicy& p, DB_INSTANCE* inst, const char16_t* condition, bool by_id,
                         int32_t id, const VYRWCHAR* owner, const VYRWCHAR* name, DB_VERSION_INFO* out) {
  if (!vyr::odbc::cli_profile()->session(inst)->primary) {
    std::memset(out, 0, sizeof *out);
    return 0;
  }
  const int32_t pairs[] = {DB_CT_NSTRING, DB_VERSION_OWNER_LEN, DB_CT_NSTRING, DB_VERSION_NAME_LEN};
  const int32_t id_pair[] = {DB_CT_INTEGER, 4};
  vyr::odbc::CliCursor c;
  int rc = c.prepareParamsKind(inst, nullptr,
                               version_select(p, inst) + p.version_key_read_hint + u" WHERE " + condition,
                               by_id ? 1 : 2, by_id ? id_pair : pairs, true, vyr::odbc::kCursorPrimary);
  if (rc == 0) rc = by_id ? c.setInt(1, 0, id) : c.setWString(1, 0, owner);
  if (rc == 0 && !by_id) rc = c.setWString(2, 0, name);
  if (rc == 0) rc = c.execute();
  if (rc == QO_NO_MORE_ROWS) return QO_VERSION_NOEXIST;
  return rc == 0 ? read_version_row(p, c, out) : rc;
}

const vyr::common::WhereColumn kVersionWhere[] = {
    {"name", vyr::common::WhereKind::text},
    {"owner", vyr::common::WhereKind::text},
    {"version_id", vyr::common::WhereKind::integer},
    {"status", vyr::common::WhereKind::integer},
    {"state_id", vyr::common::WhereKind::integer},
    {"description", vyr::common::WhereKind::text},
    {"parent_name", vyr::common::WhereKind::text},
    {"parent_owner", vyr::common::WhereKind::text},
    {"parent_version_id", vyr::common::WhereKind::integer},
    {"creation_time", vyr::common::WhereKind::time},
};

int version_scan(const StateReadPolicy& p, DB_INSTANCE* inst, int32_t mode, const VYRWCHAR* where,
                 DB_VERSION_INFO* out) {
  VersioningScans* all = p.scans(inst);
  if (!all) return QO_OUT_OF_MEMORY;
  vyr::odbc::CliCursor& c = all->version;
  if (mode == 3) {
    c.reset();
    all->version_open = false;
    return 0;
  }
  int rc = 0;
  if (mode == 1) {
    if (all->version_open) c.reset();
    all->version_open = false;
    vyr::common::WhereText w;
    if ((rc = vyr::common::db_where_parse(where, kVersionWhere, std::size(kVersionWhere), 0, &w, "datetime")) != 0)
      return rc;
    std::u16string sql = version_select(p, inst);
    if (!w.condition.empty()) sql += u" WHERE " + vyr::core::widen(w.condition);
    if (!w.order_by.empty()) sql += u" ORDER BY " + vyr::core::widen(w.order_by);
    rc = db_prepare_where_values(inst, c, sql, w.values, vyr::odbc::kCursorDefault);
    if (rc == 0) rc = c.executeRowset(kVersionRowset);
    if (rc == 0) all->version_open = true;
  } else if (mode == 2) {
    if (!all->version_open) return QO_SCAN_NOT_OPEN;
    rc = c.fetch();
  } else {
    return QO_INVALID_PARAM_VALUE;
  }
  if (rc == 0) rc = read_version_row(p, c, out);
  if (rc != 0) {
    c.reset();
    all->version_open = false;
  }
  return rc;
}

}  // namespace

int db_version_get_by_id(const StateReadPolicy& p, DB_INSTANCE* inst, int32_t version_id, DB_VERSION_INFO* out) {
  if (!inst || !out) return QO_INVALID_POINTER;
  return db_version_get_where(p, inst, u"version_id = ?", true, version_id, nullptr, nullptr, out);
}

int db_version_get_by_name(const StateReadPolicy& p, DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* name,
                           DB_VERSION_INFO* out) {
  if (!inst || !owner || !name || !out) return QO_INVALID_POINTER;
  std::u16string folded = p.fold_owner(inst, owner);
  if (folded.size() > DB_VERSION_OWNER_LEN - 1) folded.resize(DB_VERSION_OWNER_LEN - 1);
  return db_version_get_where(p, inst, u"owner = ? AND name = ?", false, 0, folded.c_str(), name, out);
}

int db_version_scan(const StateReadPolicy& p, DB_INSTANCE* inst, int32_t mode, const VYRWCHAR* where,
                    DB_VERSION_INFO* out) {
  if (!inst || (mode != 3 && !out)) return QO_INVALID_POINTER;
  return version_scan(p, inst, mode, where, out);
}

}  // namespace vyr::cli
