// Process rows on Informix: written through the process routines on the secondary
// connection, read by the CLI family's reads over Informix's table, the connection ids
// drawn from their sequence, and the rows of ended sessions purged.
#include <climits>
#include <string>

#include "catalog/ifx_names.h"
#include "catalog/ifx_time.h"
#include "connection/ifx_instance.h"
#include "shared_state/ifx_routine_calls.h"
#include "shared_state/ifx_sequences.h"
#include "shared_state/ifx_sm_store.h"
#include "vyr/backend_api.h"
#include "vyr/cli/shared_state/pinfo_rows.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::informix {

namespace {

std::u16string process_table(const DB_INSTANCE* inst, std::u16string_view) {
  return db_make_system_table_name(inst, u"process_information");
}

// Informix keeps no pool of connections: a row is read on the secondary connection, as
// the scans read theirs.
const vyr::cli::PinfoPolicy kPinfo{process_table, db_timestamp_seconds, vyr::odbc::kCursorAutonomous};

std::u16string yes_no(int32_t flag) { return flag ? u"Y" : u"N"; }

// Informix's refusals of a row whose key stands.
constexpr int32_t kUniqueConstraintViolated = -268;
constexpr int32_t kDuplicateInUniqueIndex = -239;

}  // namespace

int InformixSharedStateStore::lock_and_process_tables_purge(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  DB_instance_clear_xerr(inst);
  if (!inst->system_tables) return 0;
  return db_call_routine(inst, u"{call " + db_make_vyr_object_name(inst, u"purge_processes", false) + u" ( )}", {},
                         nullptr);
}

int InformixSharedStateStore::vyr_id_get(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  int64_t id = 0;
  if (int rc = db_sequence_get_next(inst, kConnectionIdSequence, &id)) return rc;
  // The rows keep a 32-bit id: one past it is refused, not cut.
  if (id <= 0 || id > INT32_MAX) return QO_INVALID_PARAM_VALUE;
  return static_cast<int32_t>(id);
}

int InformixSharedStateStore::pinfo_insert(DB_INSTANCE* inst, int32_t vyr_id, int32_t server_id,
                                           int32_t direct_connect, const char* sysname, const char* nodename,
                                           int32_t xdr) {
  if (!inst) return QO_INVALID_POINTER;
  const int rc = db_call_routine(inst, db_routine_call_text(inst, u"insert_pinfo", 6),
                                 {routine_int(vyr_id), routine_int(server_id), routine_narrow(yes_no(direct_connect)),
                                  routine_wide(vyr::core::widen(sysname ? sysname : "")),
                                  routine_wide(vyr::core::widen(nodename ? nodename : "")),
                                  routine_narrow(yes_no(xdr))},
                                 nullptr);
  // The routine clears only a row its own session left: a row under the id that stands
  // is another connection's, whose row and locks stay; the server draws another id.
  if (rc != 0 && (inst->common.xerr.dbms_code == kUniqueConstraintViolated ||
                  inst->common.xerr.dbms_code == kDuplicateInUniqueIndex))
    return QO_NO_PERMISSIONS;
  return rc;
}

int InformixSharedStateStore::pinfo_delete(DB_INSTANCE* inst, int32_t vyr_id) {
  if (!inst) return QO_INVALID_POINTER;
  if (!inst->system_tables) return 0;
  return db_call_routine(inst, db_routine_call_text(inst, u"delete_pinfo", 1) + u" ", {routine_int(vyr_id)}, nullptr);
}

int InformixSharedStateStore::pinfo_update(DB_INSTANCE* inst, const SM_PINFO* info) {
  if (!inst || !info) return QO_INVALID_POINTER;
  int32_t values[9];
  // The counters are INTEGER columns: a count that does not fit is refused, not cut.
  if (int rc = vyr::cli::db_pinfo_counter_values(info, values)) return rc;
  std::vector<RoutineValue> inputs;
  for (int32_t v : values) inputs.push_back(routine_int(v));
  return db_call_routine(inst, db_routine_call_text(inst, u"update_pinfo", 9), inputs, nullptr);
}

int InformixSharedStateStore::pinfo_get_by_id(DB_INSTANCE* inst, int32_t vyr_id, SM_PINFO* info) {
  if (!inst || !info) return QO_INVALID_POINTER;
  return vyr::cli::db_pinfo_get(kPinfo, inst, u"vyr_id", vyr_id, info);
}

int InformixSharedStateStore::pinfo_get_by_server(DB_INSTANCE* inst, int32_t server_id, SM_PINFO* info) {
  if (!inst || !info) return QO_INVALID_POINTER;
  return vyr::cli::db_pinfo_get(kPinfo, inst, u"server_id", server_id, info);
}

int InformixSharedStateStore::pinfo_scan(DB_INSTANCE* inst, int32_t mode, SM_PINFO* row, SmScanState** scan) {
  if (!inst || !row || !scan) return QO_INVALID_POINTER;
  return vyr::cli::db_pinfo_scan(kPinfo, inst, mode, vyr::odbc::kCursorAutonomous, row, scan);
}

}  // namespace vyr::informix
