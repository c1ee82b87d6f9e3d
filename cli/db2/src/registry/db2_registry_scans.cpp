// DB2's texts of the registry scans. Names the texts compare with catalogue columns are
// bound values; only the grantee list of the user's own authorization names (each a
// quoted literal) is written into the text.
#include "registry/db2_registry_scans.h"

#include <new>
#include <string>
#include <vector>

#include "catalog/db2_names.h"
#include "connection/db2_errors.h"
#include "connection/db2_instance.h"
#include "shared_state/db2_procedures.h"
#include "statement/db2_grantees.h"
#include "tables/db2_table_grants.h"
#include "tables/db2_views.h"
#include "vyr/backend/registration.h"
#include "vyr/backend_api.h"
#include "vyr/cli/registry/registry_scans.h"
#include "vyr/cli/shared_state/registration_reads.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;

// The policy has one read_row for its scans, so the column lists of the texts must agree in number
// and order. A column added or moved here has to change in kScanAliasedColumns and
// scan_modified_text too.
constexpr char16_t kScanColumns[] =
    u"registration_id,database_name,       table_name,owner,rowid_column,       "
    u"description,object_flags,registration_date,       config_keyword,minimum_id,imv_view_name";
// The same eleven columns in the same order as kScanColumns, qualified because the visible scan
// joins the registry with SYSCAT.TABAUTH.
constexpr char16_t kScanAliasedColumns[] =
    u"r.registration_id,r.database_name,       r.table_name,r.owner,r.rowid_column,       "
    u"r.description,r.object_flags,r.registration_date,       r.config_keyword,r.minimum_id,r.imv_view_name";
// The id chunks of a bitmap's scan.
constexpr int32_t kScanIdChunk = 150;
// Whether the connection's user holds DBADM, as the instance keeps it once read.
constexpr int32_t kScanDbaUnknown = 0, kScanDbaNo = 1, kScanDbaYes = 2;

Text scan_registry_table(DB_INSTANCE* inst) { return db_make_system_table_name(inst, SystemTable::kTableRegistry); }

// Writes one marker per id: 3 markers give "IN (?,?,?)". At least one is needed, since "IN ()" is
// not valid SQL. Rows come back in id order, not in the order of the list, and an id bound twice
// still yields its row once.
Text scan_list_text(DB_INSTANCE* inst, int32_t markers) {
  Text in;
  for (int32_t i = 0; i < markers; ++i) in += i ? u",?" : u"?";
  return u"SELECT " + Text(kScanColumns) + u" FROM  " + scan_registry_table(inst) + u" WHERE registration_id IN (" + in +
         u") ORDER BY registration_id";
}

// A DBADM reads every row; anyone else the rows of tables on which it, PUBLIC, one of
// its groups or roles holds a privilege, and the rows it owns.
int scan_visible_text(DB_INSTANCE* inst, Text* sql, std::vector<Text>* binds) {
  // The privilege is read once and then kept on the instance. A failed read returns before
  // anything is kept, so the next scan asks again; any non-zero mask counts as DBADM.
  if (inst->registration_dba == kScanDbaUnknown) {
    int32_t mask = 0;
    if (int rc = db_user_get_dba_mask(inst, nullptr, &mask)) return rc;
    inst->registration_dba = mask ? kScanDbaYes : kScanDbaNo;
  }
  const Text registry = scan_registry_table(inst);
  // This text has no markers, so binds is left as the caller passed it.
  if (inst->registration_dba == kScanDbaYes) {
    *sql = u"SELECT " + Text(kScanColumns) + u" FROM " + registry + u" ORDER BY registration_id";
    return 0;
  }
  // The list lands directly after "'PUBLIC'," in the text, so it must hold at least one quoted
  // name. The two markers both take the current user: first as the grantee of a role, then as the
  // owner. UNION drops duplicate rows, so a table that is both owned and granted, or granted
  // several times, is answered once. Quotes are stripped from the owner because the catalogue
  // keeps schema names without them.
  Text grantees;
  if (int rc = db_user_grantee_list(inst, inst->current_user, &grantees)) return rc;
  *sql = u"SELECT " + Text(kScanAliasedColumns) + u" FROM   SYSCAT.TABAUTH a,        " + registry +
         u" r WHERE  a.TABSCHEMA = REPLACE (r.owner,'\"','') AND        a.TABNAME = r.table_name AND        "
         u"(a.GRANTEE IN ('PUBLIC'," +
         grantees +
         u") OR         (a.GRANTEE IN          (SELECT rl.rolename           FROM SYSCAT.ROLEAUTH rl           "
         u"WHERE rl.GRANTEE = ?) ) ) AND        ( a.SELECTAUTH IN ('Y','G') OR          a.INSERTAUTH IN "
         u"('Y','G') OR          a.UPDATEAUTH IN ('Y','G') OR          a.DELETEAUTH IN ('Y','G') ) UNION SELECT " +
         Text(kScanAliasedColumns) + u" FROM   " + registry + u" r WHERE  r.owner = ? ORDER BY registration_id";
  *binds = {vyr::core::wstr(inst->current_user), vyr::core::wstr(inst->current_user)};
  return 0;
}

// The markers are the lineage name, the lowest id and the upper bound, which is excluded: bounds
// 10 and 20 match ids 10 to 19. The nested IN conditions, unlike joins, give a registration
// modified in several of those states only once.
Text scan_modified_text(DB_INSTANCE*) {
  return u"SELECT r.registration_id,r.database_name,r.table_name,r.owner,r.rowid_column,r.description,"
         u"r.object_flags,r.registration_date,r.config_keyword,r.minimum_id,r.imv_view_name FROM   "
         u"VYR.table_registry r WHERE  r.registration_id IN (SELECT m.registration_id FROM   "
         u"VYR.mvtables_modified m WHERE  m.state_id IN (SELECT l.lineage_id FROM   VYR.state_lineages l WHERE  "
         u"l.lineage_name = ? AND l.lineage_id >= ? AND l.lineage_id < ?)) ORDER BY r.registration_id";
}

// The scan state is made on first use and kept on the instance, so a call that asks for the next
// row finds the scan an earlier call opened. The result is null when memory runs out, as the
// allocation does not throw.
vyr::cli::RegistryScans* registry_scans_of(DB_INSTANCE* inst) {
  if (!inst->registry_scans) inst->registry_scans = new (std::nothrow) vyr::cli::RegistryScans();
  return inst->registry_scans;
}

// A view name whose view is gone from the owner's schema reads as none.
int keep_existing_view(DB_INSTANCE* inst, DB_REGINFO* out) {
  // Most of the cost is the catalogue look-up, so a row without a view name skips it.
  if (!out->imv_view_name[0]) return 0;
  bool is_view = false;
  if (int rc = db_table_is_view(inst, vyr::core::wstr(out->imv_view_name), vyr::core::wstr(out->owner), &is_view))
    return rc;
  // Only the caller's record is changed; the registry row keeps the name. A failed look-up
  // returned above, so a name is never cleared just because the check could not be made.
  if (!is_view) out->imv_view_name[0] = 0;
  return 0;
}

// Each row of the modified-tables scan ends the autonomous unit of work: no read lock is
// held between calls.
int commit_modified_row(DB_INSTANCE* inst, DB_REGINFO*) { return db_autonomous_commit(inst); }

// Running out of rows is the normal end of a scan and commits; any other code rolls back. Both end
// the autonomous unit of work, so its read locks do not outlast the scan.
void registry_scan_ended(DB_INSTANCE* inst, int rc) {
  if (rc == QO_NO_MORE_ROWS) {
    (void)db_autonomous_commit(inst);
    return;
  }
  // The rollback may write its own diagnostic into the extended error, so the scan's error is
  // copied first and put back after. The log line is printed from the copy for the same reason.
  const DB_XERR kept = inst->common.xerr;
  (void)db_autonomous_rollback(inst);
  inst->common.xerr = kept;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_registration_scan: %d, %U\nS_registration_scan: %U\n",
                   kept.dbms_code, kept.text, kept.message);
}

// Built on the first call and shared by every connection afterwards, so nothing in it may depend
// on one instance; whatever does is worked out from the inst handed to each function. Members not
// set here stay zero or empty through the p{} initialisation.
const vyr::cli::RegistryScanPolicy& scan_policy() {
  static const vyr::cli::RegistryScanPolicy policy = [] {
    vyr::cli::RegistryScanPolicy p{};
    p.registry_table = scan_registry_table;
    p.modified_table = [](DB_INSTANCE* inst) {
      return db_make_system_table_name(inst, SystemTable::kMvtablesModified);
    };
    p.lineages_table = [](DB_INSTANCE* inst) { return db_make_system_table_name(inst, SystemTable::kStateLineages); };
    p.scans = registry_scans_of;
    p.read_row = [](vyr::odbc::CliCursor& c, DB_REGINFO* out) { return vyr::cli::db_registration_read_row(c, out, 3, 4, 2); };
    p.current_user = [](DB_INSTANCE* inst) { return vyr::core::wstr(inst->current_user); };
    // No extra condition is supplied: scan_visible_text already writes the privilege test into its
    // own text.
    p.permission_filter = [](DB_INSTANCE*, const Text&, const Text&) { return Text(); };
    // The connected user's privileges on the table (its groups, roles and DBADM counted).
    p.privilege_mask = [](DB_INSTANCE* inst, const VYRWCHAR* table, int32_t* mask) {
      return DB_table_get_permissions(inst, nullptr, table, mask);
    };
    p.list_text = scan_list_text;
    p.visible_text = scan_visible_text;
    p.modified_text = scan_modified_text;
    p.scan_role = vyr::odbc::kCursorAutonomous;
    p.scan_ended = registry_scan_ended;
    p.scan_row_read = keep_existing_view;
    p.modified_row_read = commit_modified_row;
    p.bitmap_chunk = kScanIdChunk;
    return p;
  }();
  return policy;
}

}  // namespace

// The cursor role is passed explicitly here. It must stay equal to the policy's scan_role, because
// registry_scan_ended commits or rolls back the autonomous unit of work and no other.
int db_registration_scan_ids(DB_INSTANCE* inst, int32_t start, int32_t count, const int32_t* ids, DB_REGINFO* out) {
  return vyr::cli::db_registration_scan_list(scan_policy(), inst, start, count, ids, vyr::odbc::kCursorAutonomous,
                                             out);
}

int db_registration_scan_id_set(DB_INSTANCE* inst, int32_t start, const MUB_BITMAP* bitmap, DB_REGINFO* out) {
  return vyr::cli::db_registration_scan_bitmap(scan_policy(), inst, start, bitmap, out);
}

// The two states and the lineage are all int64_t, so swapped arguments compile without a warning;
// the lineage comes last here although its marker is the first in the text.
int db_registration_scan_modified(DB_INSTANCE* inst, int32_t start, int64_t low_state, int64_t high_state,
                                  int64_t lineage, DB_REGINFO* out) {
  return vyr::cli::db_registration_scan_modified(scan_policy(), inst, start, low_state, high_state, lineage, out);
}

}  // namespace vyr::db2

extern "C" {

int DB_registration_scan(DB_INSTANCE* inst, int32_t start, DB_REGINFO* out) {
  return vyr::cli::db_registration_scan(vyr::db2::scan_policy(), inst, start, out);
}

int DB_registration_list_get_permissions(DB_INSTANCE* inst, DB_REGINFO* list, int32_t count) {
  return vyr::cli::db_registration_list_get_permissions(vyr::db2::scan_policy(), inst, list, count);
}

}  // extern "C"
