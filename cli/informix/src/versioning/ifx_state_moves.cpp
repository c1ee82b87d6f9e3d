// A source's changes of a multiversioned table written again as changes of a new state
// on Informix, through the CLI builds' merge: plain SQL over the delta tables in the
// primary connection's unit of work, rolled back on any failure and committed once.
#include <string>

#include "catalog/ifx_names.h"
#include "catalog/ifx_primary_calls.h"
#include "connection/ifx_cli_profile.h"
#include "connection/ifx_instance.h"
#include "connection/ifx_statement.h"
#include "tables/ifx_table_create.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/state_rows.h"
#include "vyr/backend_api.h"
#include "vyr/cli/versioning/state_moves.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::informix {

namespace {

using U = std::u16string;

// The business table under its registration's own database and owner; Informix keeps no
// CAD side table, so no layer is wanted.
int move_names(DB_INSTANCE* inst, const DB_REGINFO& r, vyr::cli::DeltaNames* n, const QO_LAYER** layer) {
  *layer = nullptr;
  VYRWCHAR business[DB_REGINFO_NAME_LEN * 2 + DB_REGINFO_TABLE_LEN + 3] = {};
  if (int rc = DB_table_make_name(r.database_name, r.owner, r.table_name, business)) return rc;
  const U b = vyr::core::wstr(business);
  const U a = db_make_delta_table_name(inst, u'a', r.registration_id, r.database_name, r.owner);
  const U d = db_make_delta_table_name(inst, u'd', r.registration_id, r.database_name, r.owner);
  const U rowid = vyr::core::wstr(r.rowid_column);
  if (!db_ddl_identifier_ok(rowid)) return QO_INVALID_NAME;
  *n = vyr::cli::DeltaNames{b, a, d, rowid, b, a};
  return 0;
}

const vyr::cli::CopyChangesPolicy kCopyChanges = {
    move_names,
    [](const VYRWCHAR* column) { return vyr::core::wstr(column); },
    [](const QO_LAYER*) { return U(); },
    // A change that touched no row is no failure.
    [](DB_INSTANCE* inst, const U& sql) {
      const int rc = db_execute_ddlsql(inst, sql, true, kKeepOpen);
      return rc == kNoRowTouched ? 0 : rc;
    },
    [](DB_INSTANCE* inst) { (void)cli_profile().rollback_primary(inst); },
    [](DB_INSTANCE* inst) { return ifx_primary_calls().commit(inst); },
};

}  // namespace

}  // namespace vyr::informix

extern "C" int DB_registered_table_copy_changes(DB_INSTANCE* inst, const DB_REGINFO* r, int64_t target, int32_t,
                                                const VYRWCHAR* target_lineage, const VYRWCHAR* sources,
                                                const VYRWCHAR* base_lineage) {
  return vyr::cli::db_registered_table_copy_changes(vyr::informix::kCopyChanges, inst, r, target, target_lineage,
                                                    sources, base_lineage);
}
