// The direct rows of the states and versions tables: the base state and the DEFAULT
// version an installation writes once it made their tables, on the primary connection
// where the installation runs, each committed there. A version asked for inside the
// caller's unit of work is left to that unit, uncommitted.
#include <string>

#include "catalog/ifx_names.h"
#include "catalog/ifx_primary_calls.h"
#include "catalog/ifx_time.h"
#include "connection/ifx_instance.h"
#include "vyr/backend_api.h"
#include "vyr/cli/versioning/state_writes.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::informix {

namespace {

// Informix's refusal of a row its unique constraint holds already.
constexpr int32_t kUniqueViolated = -268;

const vyr::cli::StateWritePolicy kStateWrites = [] {
  vyr::cli::StateWritePolicy p{};
  p.states_table = [](DB_INSTANCE* inst) { return db_make_system_table_name(inst, u"states"); };
  p.versions_table = [](DB_INSTANCE* inst) { return db_make_system_table_name(inst, u"versions"); };
  p.timestamp = vyr::cli::db_seconds_timestamp;
  p.duplicate_key_code = kUniqueViolated;
  p.commit = [](DB_INSTANCE* inst) { return ifx_primary_calls().commit(inst); };
  p.role = vyr::odbc::kCursorPrimary;
  p.in_caller_transaction = true;
  p.name_suffix = nullptr;
  return p;
}();

}  // namespace

}  // namespace vyr::informix

extern "C" {

int DB_states_def_insert(DB_INSTANCE* inst, const DB_STATE_INFO* state) {
  return vyr::cli::db_states_def_insert(vyr::informix::kStateWrites, inst, state);
}

// A taken name is -177, or with unique names the first free decimal suffix within the
// name's 64 characters.
int DB_versions_def_insert(DB_INSTANCE* inst, const DB_VERSION_INFO* version, int32_t unique_name, VYRWCHAR* out_name,
                           int32_t on_primary) {
  return vyr::cli::db_versions_def_insert(vyr::informix::kStateWrites, inst, version, unique_name, out_name,
                                          on_primary);
}

}  // extern "C"
