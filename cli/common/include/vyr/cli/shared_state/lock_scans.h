// The lock rows of the shared-state tables read back into the manager's lock records on a
// CLI back-end, kinds decoded from the autolock and type letters, and whether a state
// carries a mark. The tables' names and the server's level are the build's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "vyr/backend_api.h"
#include "vyr/cli/shared_state/scan_step.h"
#include "vyr/common/shared_state_store.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::cli {

struct LockScanPolicy {
  // A shared-state table by its name.
  std::u16string (*table)(const DB_INSTANCE* inst, std::u16string_view name);
  // The server's level: below 2 a layer lock's area columns are INTEGER.
  int (*server_level)(DB_INSTANCE* inst, int32_t* level);
  // The connection the scans read on (a vyr::odbc cursor kind).
  int32_t role = vyr::odbc::kCursorPrimary;
};

// Mode 1 opens (with the filter) and gives the first row, 2 the next (-4 after the last,
// -14 without an open scan), 3 ends the scan.
int db_layer_locks_scan(const LockScanPolicy& p, DB_INSTANCE* inst, int32_t mode, int32_t filter, int64_t value,
                        SM_LAYER_LOCK* out, SmScanState** scan);
int db_state_locks_scan(const LockScanPolicy& p, DB_INSTANCE* inst, int32_t mode, int32_t filter, int64_t value,
                        SM_STATE_LOCK* out, SmScanState** scan);
int db_table_locks_scan(const LockScanPolicy& p, DB_INSTANCE* inst, int32_t mode, int32_t filter, int64_t value,
                        SM_TABLE_LOCK* out, SmScanState** scan);
// The object locks like the example's non-zero object id, type and application id.
int db_object_locks_scan(const LockScanPolicy& p, DB_INSTANCE* inst, int32_t mode, const SM_OBJECT_LOCK* example,
                         SM_OBJECT_LOCK* out, SmScanState** scan);
// Whether a state carries a mark; state id -1 only releases (nothing is kept here).
int db_state_is_marked(const LockScanPolicy& p, DB_INSTANCE* inst, int64_t state_id, int32_t* marked);

// A shared-state store whose lock scans and state marks are the ones above over the
// build's policy; the build's store derives from it and writes the rest.
class LockScanStore : public vyr::sm::SharedStateStore {
 public:
  int layer_locks_scan(DB_INSTANCE* inst, int32_t mode, int32_t filter, int64_t value, SM_LAYER_LOCK* row,
                       SmScanState** scan) override;
  int state_locks_scan(DB_INSTANCE* inst, int32_t mode, int32_t filter, int64_t value, SM_STATE_LOCK* row,
                       SmScanState** scan) override;
  int table_locks_scan(DB_INSTANCE* inst, int32_t mode, int32_t filter, int64_t value, SM_TABLE_LOCK* row,
                       SmScanState** scan) override;
  int object_locks_scan(DB_INSTANCE* inst, int32_t mode, const SM_OBJECT_LOCK* example, SM_OBJECT_LOCK* row,
                        SmScanState** scan) override;
  int state_is_marked(DB_INSTANCE* inst, int64_t state_id, int32_t* marked) override;

 protected:
  // The policy outlives the store (the build keeps it at namespace scope).
  explicit LockScanStore(const LockScanPolicy& scans) : scans_(scans) {}

 private:
  const LockScanPolicy& scans_;
};

}  // namespace vyr::cli
