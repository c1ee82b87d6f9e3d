// Scans of the table registry into registration records: by id list, over every visible
// registration, and over the registrations modified in a segment of a lineage.
#include "vyr/cli/registry/registry_scans.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "vyr/backend_api.h"
#include "vyr/column_def.h"
#include "vyr/common/cursor.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::cli {

namespace {

constexpr int32_t kRegistryRowset = 100;
constexpr int32_t kLeastIdMarkers = 30;
// The interface's database names: 32 wide characters and the terminator.
constexpr size_t kDatabaseNameLen = 33;
constexpr char16_t kRegistryColumns[] =
    u"registration_id, database_name, table_name, owner, rowid_column, description, object_flags, "
    u"registration_date, config_keyword, minimum_id, imv_view_name";
constexpr const char16_t* kRegistryColumnList[] = {
    u"registration_id", u"database_name",     u"table_name", u"owner",      u"rowid_column", u"description",
    u"object_flags",    u"registration_date", u"config_keyword", u"minimum_id", u"imv_view_name"};

// One row in select-list order into a zeroed record; the permission mask stays 0.
int read_registry_row(const RegistryScanPolicy& p, vyr::odbc::CliCursor& c, DB_REGINFO* out) {
  std::memset(out, 0, sizeof *out);
  std::memcpy(out->tag, "ReG", 4);
  return p.read_row(c, out);
}

// A failure, the end of rows included, closes the scan.
int next_registry_row(const RegistryScanPolicy& p, bool* open, vyr::odbc::CliCursor& c, DB_REGINFO* out) {
  if (!*open) return QO_SCAN_NOT_OPEN;
  int rc = c.fetch();
  if (rc == 0) rc = read_registry_row(p, c, out);
  if (rc != 0) {
    *open = false;
    c.closeStatement(false);
  }
  return rc;
}

// The first row of a just executed scan.
int first_registry_row(const RegistryScanPolicy& p, bool* open, vyr::odbc::CliCursor& c, int rc, DB_REGINFO* out) {
  if (rc == 0) rc = read_registry_row(p, c, out);
  if (rc == 0) {
    *open = true;
    return 0;
  }
  c.closeStatement(false);
  return rc;
}

}  // namespace

int db_registration_scan_list(const RegistryScanPolicy& p, DB_INSTANCE* inst, int32_t start, int32_t count,
                              const int32_t* ids, int32_t role, DB_REGINFO* out) {
  if (!inst || !out || (count > 0 && !ids)) return QO_INVALID_POINTER;
  RegistryScans* scans = p.scans(inst);
  if (!scans) return QO_OUT_OF_MEMORY;
  if (!start) return next_registry_row(p, &scans->open, scans->scan, out);
  if (scans->open) {
    scans->scan.closeStatement(false);
    scans->open = false;
  }
  const std::u16string registry = p.registry_table(inst);
  std::u16string sql = u"SELECT " + std::u16string(kRegistryColumns) + u" FROM " + registry;
  std::vector<int32_t> pairs;
  std::vector<std::u16string> texts;
  if (count > 0) {
    const int32_t markers = std::max(count, kLeastIdMarkers);
    sql += u" WHERE registration_id IN (";
    for (int32_t i = 0; i < markers; ++i) {
      sql += i ? u",?" : u"?";
      pairs.insert(pairs.end(), {DB_CT_INTEGER, 4});
    }
    sql += u") ORDER BY registration_id";
  } else {
    VYRWCHAR database[kDatabaseNameLen] = {};
    DB_database_get_current(inst, database);
    const std::u16string user = p.current_user(inst);
    const std::u16string cache = p.permission_filter(inst, vyr::core::wstr(database), user);
    if (!cache.empty()) {
      std::u16string all;
      for (const char16_t* column : kRegistryColumnList) all += (all.empty() ? u"" : u",") + std::u16string(column);
      sql = u"SELECT DISTINCT(t.registration_id)" + all.substr(all.find(u',')) + u" FROM " + registry +
            u" t inner join " + cache + u" p on t.registration_id = p.registration_id UNION ALL SELECT " + all +
            u" FROM " + registry + u" WHERE database_name = ? AND owner = ?";
      pairs = {DB_CT_NSTRING, 32, DB_CT_NSTRING, 32};
      texts = {vyr::core::wstr(database), user};
    }
  }
  vyr::odbc::CliCursor& c = scans->scan;
  int rc = c.prepareParamsKind(inst, nullptr, sql, int16_t(pairs.size() / 2), pairs.data(), true, role);
  for (size_t i = 0; rc == 0 && i < texts.size(); ++i) rc = c.setWString(int16_t(i + 1), 0, texts[i].c_str());
  for (int32_t i = 0; rc == 0 && count > 0 && i < int32_t(pairs.size() / 2); ++i)
    rc = c.setInt(int16_t(i + 1), 0, i < count ? ids[i] : 0);
  if (rc == 0) rc = c.executeRowset(kRegistryRowset);
  return first_registry_row(p, &scans->open, c, rc, out);
}

int db_registration_scan_bitmap(const RegistryScanPolicy& p, DB_INSTANCE* inst, int32_t start,
                                const MUB_BITMAP* bitmap, DB_REGINFO* out) {
  if (!start || !bitmap) return db_registration_scan_list(p, inst, start, 0, nullptr, vyr::odbc::kCursorAutocommit, out);
  std::vector<int32_t> ids;
  for (int64_t b = MUB_Bitmap_Scan(bitmap, 0, 1); b >= 0; b = MUB_Bitmap_Scan(bitmap, b + 1, 1))
    ids.push_back(int32_t(b + 1));
  if (ids.empty()) return QO_NO_MORE_ROWS;
  return db_registration_scan_list(p, inst, start, int32_t(ids.size()), ids.data(), vyr::odbc::kCursorAutocommit, out);
}

int db_registration_scan_modified(const RegistryScanPolicy& p, DB_INSTANCE* inst, int32_t start, int64_t low,
                                  int64_t high, int64_t lineage, DB_REGINFO* out) {
  if (!inst || !out) return QO_INVALID_POINTER;
  RegistryScans* scans = p.scans(inst);
  if (!scans) return QO_OUT_OF_MEMORY;
  if (!start) return next_registry_row(p, &scans->modified_open, scans->modified, out);
  if (scans->modified_open) {
    scans->modified.closeStatement(false);
    scans->modified_open = false;
  }
  std::u16string columns;
  for (const char16_t* column : kRegistryColumnList) columns += (columns.empty() ? u"r." : u", r.") + std::u16string(column);
  const std::u16string sql = u"SELECT " + columns + u" FROM " + p.registry_table(inst) +
                             u" r WHERE r.registration_id IN (SELECT m.registration_id FROM " +
                             p.modified_table(inst) + u" m WHERE m.state_id IN (SELECT l.lineage_id FROM " +
                             p.lineages_table(inst) +
                             u" l WHERE l.lineage_name = ? AND l.lineage_id >= ? AND l.lineage_id < ?)) "
                             u"ORDER BY r.registration_id";
  const int32_t pairs[] = {DB_CT_INT64, 8, DB_CT_INT64, 8, DB_CT_INT64, 8};
  vyr::odbc::CliCursor& c = scans->modified;
  int rc = c.prepareParamsKind(inst, nullptr, sql, 3, pairs, true, vyr::odbc::kCursorAutocommit);
  if (rc == 0) rc = c.setInt64(1, 0, lineage);
  if (rc == 0) rc = c.setInt64(2, 0, low);
  if (rc == 0) rc = c.setInt64(3, 0, high);
  if (rc == 0) rc = c.executeRowset(kRegistryRowset);
  return first_registry_row(p, &scans->modified_open, c, rc, out);
}

int db_registration_scan(const RegistryScanPolicy& p, DB_INSTANCE* inst, int32_t start, DB_REGINFO* out) {
  return db_registration_scan_list(p, inst, start, 0, nullptr, vyr::odbc::kCursorAutocommit, out);
}

int db_registration_list_get_permissions(const RegistryScanPolicy& p, DB_INSTANCE* inst, DB_REGINFO* list,
                                         int32_t count) {
  if (!inst || (count > 0 && !list)) return QO_INVALID_POINTER;
  RegistryScans* scans = p.scans(inst);
  if (!scans) return QO_OUT_OF_MEMORY;
  scans->reuse = true;
  int rc = 0;
  for (int32_t i = 0; i < count; ++i) {
    DB_REGINFO& r = list[i];
    if (r.permissions != -1) continue;
    const std::u16string name =
        vyr::core::wstr(r.database_name) + u"." + vyr::core::wstr(r.owner) + u"." + vyr::core::wstr(r.table_name);
    // Other failures leave the mask as the look-up left it.
    int got = p.privilege_mask(inst, name.c_str(), &r.permissions);
    if (got == QO_DB_IO_ERROR) {
      rc = got;
      break;
    }
  }
  scans->permissions.reset();
  scans->reuse = false;
  return rc;
}

}  // namespace vyr::cli
