// Scans of the table registry into registration records: by id list (at least 30
// markers so short lists share one text), over every visible registration (filtered by
// the connection's permission cache when the user is not db_owner), and over the
// registrations modified in a segment of a lineage.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "catalog/mss_dbms.h"
#include "catalog/mss_name_parse.h"
#include "catalog/mss_object_names.h"
#include "connection/mss_connect.h"
#include "schema/mss_privileges.h"
#include "shared_state/mss_sm_registrations.h"
#include "versioning/mss_registry.h"
#include "vyr/backend/registration.h"
#include "vyr/backend_api.h"
#include "vyr/column_def.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

constexpr int32_t kRegistryRowset = 100;
constexpr int32_t kLeastIdMarkers = 30;
constexpr char16_t kRegistryColumns[] =
    u"registration_id, database_name, table_name, owner, rowid_column, description, object_flags, "
    u"registration_date, config_keyword, minimum_id, imv_view_name";
constexpr const char16_t* kRegistryColumnList[] = {
    u"registration_id", u"database_name",     u"table_name", u"owner",      u"rowid_column", u"description",
    u"object_flags",    u"registration_date", u"config_keyword", u"minimum_id", u"imv_view_name"};

void free_registry_scans(DB_INSTANCE* inst) {
  delete inst->registry_scans;
  inst->registry_scans = nullptr;
}

// One row in select-list order into a zeroed record; the permission mask stays 0.
int read_scan_row(vyr::odbc::CliCursor& c, DB_REGINFO* out) {
  std::memset(out, 0, sizeof *out);
  std::memcpy(out->tag, "ReG", 4);
  return db_registration_read_row(c, out, 3, 4, 2);
}

// A failure, the end of rows included, closes the scan.
int next_row(bool* open, vyr::odbc::CliCursor& c, DB_REGINFO* out) {
  if (!*open) return QO_SCAN_NOT_OPEN;
  int rc = c.fetch();
  if (rc == 0) rc = read_scan_row(c, out);
  if (rc != 0) {
    *open = false;
    c.closeStatement(false);
  }
  return rc;
}

// The first row of a just executed scan.
int first_row(bool* open, vyr::odbc::CliCursor& c, int rc, DB_REGINFO* out) {
  if (rc == 0) rc = read_scan_row(c, out);
  if (rc == 0) {
    *open = true;
    return 0;
  }
  c.closeStatement(false);
  return rc;
}

// The cache table of the user's permissions on other owners' registered tables, or empty
// when the scan goes unfiltered.
std::u16string permission_filter(DB_INSTANCE* inst, const std::u16string& database, const std::u16string& user) {
  if (inst->azure || !inst->single_database || inst->permission_threshold < 0) return u"";
  int32_t mask = 0;
  const std::vector<std::u16string>* roles = nullptr;
  if (db_get_user_roles(inst, database, &mask, &roles) == 0 && mask == kPrivAll) return u"";
  std::u16string cache = db_perm_cache_find(inst, database);
  if (!cache.empty()) return cache;
  if (inst->permission_threshold > 0) {
    const std::u16string sql = u"SELECT TOP 1 owner, table_name from " + db_make_registration_table_name(inst) +
                               u" WHERE database_name = ? AND OWNER != ?";
    const int32_t pairs[] = {DB_CT_NSTRING, 32, DB_CT_NSTRING, 32};
    vyr::odbc::CliCursor c;
    int rc = c.prepareParamsKind(inst, nullptr, sql, 2, pairs, true, kCursorPrimary);
    if (rc == 0) rc = c.setWString(1, 0, database.c_str());
    if (rc == 0) rc = c.setWString(2, 0, user.c_str());
    if (rc == 0) rc = c.execute();
    VYRWCHAR owner[DB_REGINFO_NAME_LEN] = {}, table[DB_REGINFO_TABLE_LEN] = {};
    int null = 0;
    if (rc == 0) rc = c.getWString(1, &null, owner, DB_REGINFO_NAME_LEN);
    if (rc == 0) rc = c.getWString(2, &null, table, DB_REGINFO_TABLE_LEN);
    c.closeStatement(false);
    if (rc == 0) {
      // The look-up builds the cache table when the DBMS is slow to answer.
      const std::u16string name = vyr::core::wstr(owner) + u"." + vyr::core::wstr(table);
      int32_t held = 0;
      db_table_get_privilege_mask(inst, nullptr, name.c_str(), &held);
      return db_perm_cache_find(inst, database);
    }
    return u"";
  }
  std::u16string built;
  if (db_perm_cache_create(inst, database, user, &built) != 0) {
    inst->permission_threshold = -1;
    return u"";
  }
  return db_perm_cache_find(inst, database);
}

}  // namespace

MSS_REGISTRY_SCANS* db_registry_scans(DB_INSTANCE* inst) {
  if (!inst->registry_scans) {
    inst->registry_scans = new (std::nothrow) MSS_REGISTRY_SCANS();
    inst->registry_scans_free = free_registry_scans;
  }
  return inst->registry_scans;
}

int db_registration_scan_list(DB_INSTANCE* inst, int32_t start, int32_t count, const int32_t* ids, int32_t kind,
                              DB_REGINFO* out) {
  if (!inst || !out || (count > 0 && !ids)) return QO_INVALID_POINTER;
  MSS_REGISTRY_SCANS* scans = db_registry_scans(inst);
  if (!scans) return QO_OUT_OF_MEMORY;
  if (!start) return next_row(&scans->open, scans->scan, out);
  if (scans->open) {
    scans->scan.closeStatement(false);
    scans->open = false;
  }
  const std::u16string registry = db_make_registration_table_name(inst);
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
    VYRWCHAR database[MSS_NAME_LEN] = {};
    DB_database_get_current(inst, database);
    const std::u16string user = db_current_user_name(inst);
    const std::u16string cache = permission_filter(inst, vyr::core::wstr(database), user);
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
  int rc = c.prepareParamsKind(inst, nullptr, sql, int16_t(pairs.size() / 2), pairs.data(), true, kind);
  for (size_t i = 0; rc == 0 && i < texts.size(); ++i) rc = c.setWString(int16_t(i + 1), 0, texts[i].c_str());
  for (int32_t i = 0; rc == 0 && count > 0 && i < int32_t(pairs.size() / 2); ++i)
    rc = c.setInt(int16_t(i + 1), 0, i < count ? ids[i] : 0);
  if (rc == 0) rc = c.executeRowset(kRegistryRowset);
  return first_row(&scans->open, c, rc, out);
}

int db_registration_scan_bitmap(DB_INSTANCE* inst, int32_t start, const MUB_BITMAP* bitmap, DB_REGINFO* out) {
  if (!start || !bitmap) return db_registration_scan_list(inst, start, 0, nullptr, kCursorAutocommit, out);
  std::vector<int32_t> ids;
  for (int64_t b = MUB_Bitmap_Scan(bitmap, 0, 1); b >= 0; b = MUB_Bitmap_Scan(bitmap, b + 1, 1))
    ids.push_back(int32_t(b + 1));
  if (ids.empty()) return QO_NO_MORE_ROWS;
  return db_registration_scan_list(inst, start, int32_t(ids.size()), ids.data(), kCursorAutocommit, out);
}

int db_registration_scan_modified(DB_INSTANCE* inst, int32_t start, int64_t low, int64_t high, int64_t lineage,
                                  DB_REGINFO* out) {
  if (!inst || !out) return QO_INVALID_POINTER;
  MSS_REGISTRY_SCANS* scans = db_registry_scans(inst);
  if (!scans) return QO_OUT_OF_MEMORY;
  if (!start) return next_row(&scans->modified_open, scans->modified, out);
  if (scans->modified_open) {
    scans->modified.closeStatement(false);
    scans->modified_open = false;
  }
  std::u16string columns;
  for (const char16_t* column : kRegistryColumnList) columns += (columns.empty() ? u"r." : u", r.") + std::u16string(column);
  const std::u16string sql = u"SELECT " + columns + u" FROM " + db_make_registration_table_name(inst) +
                             u" r WHERE r.registration_id IN (SELECT m.registration_id FROM " +
                             db_make_mvtables_modified_table_name(inst) +
                             u" m WHERE m.state_id IN (SELECT l.lineage_id FROM " +
                             db_make_state_lineages_table_name(inst) +
                             u" l WHERE l.lineage_name = ? AND l.lineage_id >= ? AND l.lineage_id < ?)) "
                             u"ORDER BY r.registration_id";
  const int32_t pairs[] = {DB_CT_INT64, 8, DB_CT_INT64, 8, DB_CT_INT64, 8};
  vyr::odbc::CliCursor& c = scans->modified;
  int rc = c.prepareParamsKind(inst, nullptr, sql, 3, pairs, true, kCursorAutocommit);
  if (rc == 0) rc = c.setInt64(1, 0, lineage);
  if (rc == 0) rc = c.setInt64(2, 0, low);
  if (rc == 0) rc = c.setInt64(3, 0, high);
  if (rc == 0) rc = c.executeRowset(kRegistryRowset);
  return first_row(&scans->modified_open, c, rc, out);
}

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

extern "C" {

int DB_registration_scan(DB_INSTANCE* inst, int32_t start, DB_REGINFO* out) {
  return db_registration_scan_list(inst, start, 0, nullptr, kCursorAutocommit, out);
}

int DB_registration_list_get_permissions(DB_INSTANCE* inst, DB_REGINFO* list, int32_t count) {
  if (!inst || (count > 0 && !list)) return QO_INVALID_POINTER;
  MSS_REGISTRY_SCANS* scans = db_registry_scans(inst);
  if (!scans) return QO_OUT_OF_MEMORY;
  scans->reuse = true;
  int rc = 0;
  for (int32_t i = 0; i < count; ++i) {
    DB_REGINFO& r = list[i];
    if (r.permissions != -1) continue;
    const std::u16string name =
        vyr::core::wstr(r.database_name) + u"." + vyr::core::wstr(r.owner) + u"." + vyr::core::wstr(r.table_name);
    // Other failures leave the mask as the look-up left it.
    int got = db_table_get_privilege_mask(inst, nullptr, name.c_str(), &r.permissions);
    if (got == QO_DB_IO_ERROR) {
      rc = got;
      break;
    }
  }
  scans->permissions.reset();
  scans->reuse = false;
  return rc;
}

}  // extern "C"
