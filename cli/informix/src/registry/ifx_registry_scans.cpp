// Informix's texts of the registry scans. The user the non-DBA scan compares with the
// catalogue's grantees and the registry's owners is a bound value, never pasted.
#include "registry/ifx_registry_scans.h"

#include <new>
#include <string>
#include <vector>

#include "catalog/ifx_names.h"
#include "catalog/ifx_spatial_columns.h"
#include "tables/ifx_table_metadata.h"
#include "vyr/backend_api.h"
#include "vyr/cli/registry/registry_scans.h"
#include "vyr/cli/shared_state/registration_reads.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/odbc/cli_session.h"

namespace vyr::informix {

namespace {

using Text = std::u16string;

// The id chunks of a bitmap's scan, as the registration lists hand them over.
constexpr int32_t kScanIdChunk = 150;

Text scan_registry_table(DB_INSTANCE* inst) { return db_make_system_table_name(inst, u"table_registry"); }

Text scan_list_text(DB_INSTANCE* inst, int32_t markers) {
  return vyr::cli::db_registration_list_text(scan_registry_table(inst), markers);
}

// A DBA reads every row; anyone else the rows of tables on which it, PUBLIC or one of
// its roles holds a privilege, and the rows it owns. Whether the user is a DBA is asked
// once a connection.
int scan_visible_text(DB_INSTANCE* inst, Text* sql, std::vector<Text>* binds) {
  if (!inst->dba_mask_known) {
    if (int rc = db_user_is_dba(inst, nullptr, &inst->dba_mask)) return rc;
    inst->dba_mask_known = 1;
  }
  const Text registry = scan_registry_table(inst);
  if (inst->dba_mask) {
    *sql = u"SELECT " + vyr::cli::db_registration_scan_columns() + u" FROM " + registry + u" ORDER BY registration_id";
    return 0;
  }
  const Text columns = vyr::cli::db_registration_scan_columns(u"r.");
  *sql = u"SELECT " + columns +
         u" FROM   informix.systabauth au,        informix.systables tab,        " + registry +
         u" r WHERE  tab.owner = REPLACE (r.owner,'\"','') AND        tab.tabname = r.table_name AND        "
         u"tab.tabid = au.tabid AND        ( au.grantee = ? OR         au.grantee = 'public' OR          "
         u"au.grantee IN (            SELECT sr.rolename            FROM   informix.sysroleauth sr            "
         u"WHERE  sr.grantee = ? ) ) UNION SELECT " +
         columns + u" FROM   " + registry + u" r WHERE  r.owner = ? ORDER BY registration_id";
  const Text user = vyr::core::wstr(inst->current_user);
  *binds = {user, user, user};
  return 0;
}

vyr::cli::RegistryScans* registry_scans_of(DB_INSTANCE* inst) {
  if (!inst->registry_scans) inst->registry_scans = new (std::nothrow) vyr::cli::RegistryScans();
  return inst->registry_scans;
}

// A view name whose view is gone from the owner's schema reads as none.
int keep_existing_view(DB_INSTANCE* inst, DB_REGINFO* out) {
  if (!out->imv_view_name[0]) return 0;
  int32_t is_view = 0;
  if (int rc = db_table_is_view(inst, vyr::core::wstr(out->imv_view_name), vyr::core::wstr(out->owner), &is_view))
    return rc;
  if (!is_view) out->imv_view_name[0] = 0;
  return 0;
}

// The secondary connection's read ends with the scan: committed after the last row,
// rolled back on a failure, whose extended error stays as the statement left it.
void registry_scan_ended(DB_INSTANCE* inst, int rc) {
  if (rc == QO_NO_MORE_ROWS) {
    (void)vyr::odbc::cli_end_transaction(inst->autonomous, true);
    return;
  }
  const DB_XERR kept = inst->common.xerr;
  (void)vyr::odbc::cli_end_transaction(inst->autonomous, false);
  inst->common.xerr = kept;
  const vyr::cli::RegistryScans* scans = inst->registry_scans;
  const char* sqlstate =
      scans ? (scans->on_short_list ? scans->short_list : scans->scan).lastError().sqlstate : "";
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_registration_scan: %d, %U\nS_registration_scan: %s\n",
                   kept.dbms_code, kept.message, sqlstate);
}

// The user and the permission filter only the family's own texts use stay unset:
// Informix writes its scans' texts itself, the modified-tables scan's excepted.
const vyr::cli::RegistryScanPolicy& scan_policy() {
  static const vyr::cli::RegistryScanPolicy policy = [] {
    vyr::cli::RegistryScanPolicy p{};
    p.registry_table = scan_registry_table;
    // The tables a save to base finds modified in the lineage it saves.
    p.modified_table = [](DB_INSTANCE* inst) { return db_make_system_table_name(inst, u"mvtables_modified"); };
    p.lineages_table = [](DB_INSTANCE* inst) { return db_make_system_table_name(inst, u"state_lineages"); };
    p.scans = registry_scans_of;
    // The connected user's privileges on a registered table; the family writes its name
    // "<database>.<owner>.<table>", Informix's form is "<database>:<owner>.<table>".
    p.privilege_mask = [](DB_INSTANCE* inst, const VYRWCHAR* table, int32_t* mask) {
      Text name = vyr::core::wstr(table);
      const size_t first = name.find(u'.');
      if (first != Text::npos && name.find(u'.', first + 1) != Text::npos) {
        if (first == 0) name.erase(0, 1);
        else name[first] = u':';
      }
      return DB_table_get_permissions(inst, nullptr, name.c_str(), mask);
    };
    p.read_row = [](vyr::odbc::CliCursor& c, DB_REGINFO* out) {
      return vyr::cli::db_registration_read_row(c, out, 3, 4, 2);
    };
    p.list_text = scan_list_text;
    p.visible_text = scan_visible_text;
    p.scan_role = vyr::odbc::kCursorAutonomous;
    p.scan_ended = registry_scan_ended;
    p.scan_row_read = keep_existing_view;
    p.bitmap_chunk = kScanIdChunk;
    p.cached_short_lists = true;
    return p;
  }();
  return policy;
}

}  // namespace

int S_registration_list_scan(DB_INSTANCE* inst, int32_t start, int32_t count, const int32_t* ids, DB_REGINFO* out) {
  return vyr::cli::db_registration_scan_list(scan_policy(), inst, start, count, ids, vyr::odbc::kCursorAutonomous,
                                             out);
}

int db_registration_scan_id_set(DB_INSTANCE* inst, int32_t start, const MUB_BITMAP* bitmap, DB_REGINFO* out) {
  return vyr::cli::db_registration_scan_bitmap(scan_policy(), inst, start, bitmap, out);
}

int db_registration_scan_modified(DB_INSTANCE* inst, int32_t start, int64_t low_state, int64_t high_state,
                                  int64_t lineage, DB_REGINFO* out) {
  return vyr::cli::db_registration_scan_modified(scan_policy(), inst, start, low_state, high_state, lineage, out);
}

void db_registry_scans_free(DB_INSTANCE* inst) {
  delete inst->registry_scans;
  inst->registry_scans = nullptr;
}

}  // namespace vyr::informix

extern "C" {

int DB_registration_scan(DB_INSTANCE* inst, int32_t start, DB_REGINFO* out) {
  return vyr::cli::db_registration_scan(vyr::informix::scan_policy(), inst, start, out);
}

int DB_registration_list_get_permissions(DB_INSTANCE* inst, DB_REGINFO* list, int32_t count) {
  try {
    return vyr::cli::db_registration_list_get_permissions(vyr::informix::scan_policy(), inst, list, count);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
