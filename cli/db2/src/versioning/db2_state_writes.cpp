// The direct rows of DB2's STATES and VERSIONS tables: the base state and the DEFAULT
// version an installation starts with, written on the autonomous connection and committed
// there, as the procedures' bookkeeping is. A version asked for inside the caller's unit of
// work goes on the primary, left to that unit.
#include <cstdio>
#include <string>

#include "catalog/db2_names.h"
#include "connection/db2_instance.h"
#include "shared_state/db2_procedures.h"
#include "shared_state/db2_time.h"
#include "vyr/backend_api.h"
#include "vyr/cli/versioning/state_writes.h"
#include "vyr/core/wstring.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::db2 {

namespace {

// DB2's duplicate key.
constexpr int32_t kRowDuplicateKey = -803;

// The tries of a free name: 01..99, then 0a..9f (a hexadecimal high digit over the low
// letters a..f), then a0..ff, then 00; none after that.
std::u16string version_name_suffix(int n) {
  char s[3] = {};
  if (n >= 1 && n <= 99) {
    std::snprintf(s, sizeof s, "%02d", n);
  } else if (n >= 100 && n <= 159) {
    s[0] = "0123456789"[(n - 100) / 6];
    s[1] = char('a' + (n - 100) % 6);
  } else if (n >= 160 && n <= 255) {
    std::snprintf(s, sizeof s, "%02x", n);
  } else if (n == 256) {
    s[0] = s[1] = '0';
  }
  return vyr::core::widen(s);
}

std::u16string written_table(DB_INSTANCE* inst, SystemTable t) { return db_make_system_table_name(inst, t); }

const vyr::cli::StateWritePolicy kDb2StateWrites = [] {
  vyr::cli::StateWritePolicy p{};
  p.states_table = [](DB_INSTANCE* inst) { return written_table(inst, SystemTable::kStates); };
  p.versions_table = [](DB_INSTANCE* inst) { return written_table(inst, SystemTable::kVersions); };
  p.timestamp = db_seconds_timestamp;
  p.duplicate_key_code = kRowDuplicateKey;
  p.commit = db_autonomous_commit;
  p.role = vyr::odbc::kCursorAutonomous;
  p.in_caller_transaction = true;
  p.name_suffix = version_name_suffix;
  return p;
}();

}  // namespace

}  // namespace vyr::db2

extern "C" {

int DB_states_def_insert(DB_INSTANCE* inst, const DB_STATE_INFO* state) {
  return vyr::cli::db_states_def_insert(vyr::db2::kDb2StateWrites, inst, state);
}

// A taken name is -177, or with unique names the first free suffix within the name's
// 64 characters.
int DB_versions_def_insert(DB_INSTANCE* inst, const DB_VERSION_INFO* version, int32_t unique_name, VYRWCHAR* out_name,
                           int32_t on_primary) {
  return vyr::cli::db_versions_def_insert(vyr::db2::kDb2StateWrites, inst, version, unique_name, out_name, on_primary);
}

}  // extern "C"
