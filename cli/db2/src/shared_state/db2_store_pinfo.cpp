// Process rows on DB2: written through the engine's procedures on the autonomous
// connection, read by the shared reads of the CLI family over DB2's table, and the
// connection ids drawn from their sequence.
#include <climits>
#include <string>

#include "catalog/db2_names.h"
#include "connection/db2_instance.h"
#include "shared_state/db2_procedures.h"
#include "shared_state/db2_sequences.h"
#include "shared_state/db2_store.h"
#include "shared_state/db2_time.h"
#include "vyr/cli/shared_state/pinfo_rows.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::db2 {

namespace {

std::u16string process_table(const DB_INSTANCE* inst, std::u16string_view) {
  return db_make_system_table_name(inst, SystemTable::kProcessInformation);
}

const vyr::cli::PinfoPolicy kPinfo{process_table, db_timestamp_seconds};

// The procedures' answer for a process row of another user's.
constexpr int32_t kNotOwnerCode = -20025;

std::u16string yes_no(int32_t flag) { return flag ? u"Y" : u"N"; }

// The connection's own id stands for its proxy sessions too: theirs go first.
template <typename Each>
int own_and_proxies(DB_INSTANCE* inst, int32_t vyr_id, Each each) {
  if (vyr_id == inst->vyr_id)
    for (const Db2ProxySession& s : inst->proxy_sessions) (void)each(s.vyr_id);
  return each(vyr_id);
}

}  // namespace

int Db2SharedStateStore::vyr_id_get(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  int64_t id = 0;
  if (int rc = db_sequence_get_next(inst, kConnectionIdSequence, &id)) return rc;
  // The rows keep a 32-bit id: one past it is refused, not cut.
  if (id <= 0 || id > INT32_MAX) return QO_INVALID_PARAM_VALUE;
  return static_cast<int32_t>(id);
}

int Db2SharedStateStore::pinfo_insert(DB_INSTANCE* inst, int32_t vyr_id, int32_t server_id, int32_t direct_connect,
                                      const char* sysname, const char* nodename, int32_t xdr) {
  if (!inst) return QO_INVALID_POINTER;
  Db2ProcCall call{u"vyr_insert_pinfo",
                   u" " + db_call_text(u"vyr_insert_pinfo", 8),
                   {proc_int(vyr_id), proc_int(server_id), proc_narrow(yes_no(direct_connect)),
                    proc_wide(vyr::core::widen(sysname ? sysname : "")),
                    proc_wide(vyr::core::widen(nodename ? nodename : "")), proc_narrow(yes_no(xdr))}};
  call.order = Db2CallOrder::kCommitFirst;
  call.map = Db2CodeMap::kDbmsError;
  call.clears_error = false;
  Db2ProcAnswer answer;
  const int rc = db_call_procedure(inst, call, &answer);
  // Another user's connection holds the id: its row and locks stay, and the server
  // draws another id.
  if (rc != 0 && !answer.code_null && answer.code == kNotOwnerCode) return QO_NO_PERMISSIONS;
  return rc;
}

int Db2SharedStateStore::pinfo_delete(DB_INSTANCE* inst, int32_t vyr_id) {
  if (!inst) return QO_INVALID_POINTER;
  if (!inst->has_system_tables) return 0;
  return own_and_proxies(inst, vyr_id, [&](int32_t id) {
    Db2ProcCall call{u"vyr_delete_pinfo", db_call_text(u"vyr_delete_pinfo", 3) + u" ", {proc_int(id)}};
    call.order = Db2CallOrder::kCommitFirst;
    call.map = Db2CodeMap::kDbmsError;
    call.clears_error = false;
    return db_call_procedure(inst, call);
  });
}

int Db2SharedStateStore::pinfo_update(DB_INSTANCE* inst, const SM_PINFO* info) {
  if (!inst || !info) return QO_INVALID_POINTER;
  int32_t values[9];
  // The counters are INTEGER columns: a count that does not fit is refused, not cut.
  if (int rc = vyr::cli::db_pinfo_counter_values(info, values)) return rc;
  Db2ProcCall call{u"vyr_update_pinfo", db_call_text(u"vyr_update_pinfo", 11), {}};
  for (int32_t v : values) call.inputs.push_back(proc_int(v));
  call.order = Db2CallOrder::kCommitFirst;
  call.map = Db2CodeMap::kDbmsError;
  call.clears_error = false;
  return db_call_procedure(inst, call);
}

int Db2SharedStateStore::pinfo_get_by_id(DB_INSTANCE* inst, int32_t vyr_id, SM_PINFO* info) {
  if (!inst || !info) return QO_INVALID_POINTER;
  return vyr::cli::db_pinfo_get(kPinfo, inst, u"vyr_id", vyr_id, info);
}

int Db2SharedStateStore::pinfo_get_by_server(DB_INSTANCE* inst, int32_t server_id, SM_PINFO* info) {
  if (!inst || !info) return QO_INVALID_POINTER;
  return vyr::cli::db_pinfo_get(kPinfo, inst, u"server_id", server_id, info);
}

int Db2SharedStateStore::pinfo_scan(DB_INSTANCE* inst, int32_t mode, SM_PINFO* row, SmScanState** scan) {
  if (!inst || !row || !scan) return QO_INVALID_POINTER;
  return vyr::cli::db_pinfo_scan(kPinfo, inst, mode, vyr::odbc::kCursorAutonomous, row, scan);
}

}  // namespace vyr::db2
