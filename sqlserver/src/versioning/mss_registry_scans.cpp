// The registry scans of SQL Server (vyr/cli/registry/registry_scans.h): its table names,
// its row reader, and the filter of a scan over every registration by the connection's
// permission cache when the user is not db_owner.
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
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

void free_registry_scans(DB_INSTANCE* inst) {
  delete inst->registry_scans;
  inst->registry_scans = nullptr;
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

const vyr::cli::RegistryScanPolicy kRegistryScanPolicy = {
    [](DB_INSTANCE* inst) { return db_make_registration_table_name(inst); },
    [](DB_INSTANCE* inst) { return db_make_mvtables_modified_table_name(inst); },
    [](DB_INSTANCE* inst) { return db_make_state_lineages_table_name(inst); },
    [](DB_INSTANCE* inst) -> vyr::cli::RegistryScans* { return db_registry_scans(inst); },
    [](vyr::odbc::CliCursor& c, DB_REGINFO* out) { return db_registration_read_row(c, out, 3, 4, 2); },
    db_current_user_name,
    permission_filter,
    [](DB_INSTANCE* inst, const VYRWCHAR* table, int32_t* mask) {
      return db_table_get_privilege_mask(inst, nullptr, table, mask);
    },
};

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
  return vyr::cli::db_registration_scan_list(kRegistryScanPolicy, inst, start, count, ids, kind, out);
}

int db_registration_scan_bitmap(DB_INSTANCE* inst, int32_t start, const MUB_BITMAP* bitmap, DB_REGINFO* out) {
  return vyr::cli::db_registration_scan_bitmap(kRegistryScanPolicy, inst, start, bitmap, out);
}

int db_registration_scan_modified(DB_INSTANCE* inst, int32_t start, int64_t low, int64_t high, int64_t lineage,
                                  DB_REGINFO* out) {
  return vyr::cli::db_registration_scan_modified(kRegistryScanPolicy, inst, start, low, high, lineage, out);
}

}  // namespace vyr::sqlserver

extern "C" {

int DB_registration_scan(DB_INSTANCE* inst, int32_t start, DB_REGINFO* out) {
  return vyr::cli::db_registration_scan(vyr::sqlserver::kRegistryScanPolicy, inst, start, out);
}

int DB_registration_list_get_permissions(DB_INSTANCE* inst, DB_REGINFO* list, int32_t count) {
  return vyr::cli::db_registration_list_get_permissions(vyr::sqlserver::kRegistryScanPolicy, inst, list, count);
}

}  // extern "C"
