// The removal of one user's row locks (the revoke of rights runs it): what it asks the
// back-end, in which state, and what it commits.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <vyr/errors.h>
#include <vyr/reginfo.h>

#include "fake_backend.h"
#include "fake_shared_state.h"
#include "fake_internal.h"
#include "locks/svr_locks.h"
#include "registry/svr_registry.h"

namespace {

// Placed in the handle's read_only_code, so the read-only case can recognise the connection's own
// code.
constexpr int32_t kRowLockReadOnlyCode = -5000;

struct LockConn {
  DB_INSTANCE inst{};
  SVR_HANDLE* h = static_cast<SVR_HANDLE*>(std::calloc(1, sizeof(SVR_HANDLE)));
  // This constructor doesn't reset the fake, so the test must reset and configure it before
  // creating the connection.
  LockConn() {
    h->instance = &inst;
    h->connection_id = 7;
    h->registry_present = 1;
    h->read_only_code = kRowLockReadOnlyCode;
    std::memcpy(h->user_name, u"gis", sizeof u"gis");
    EXPECT_EQ(0, fake_sm_open(&h->sm_handle));
    EXPECT_EQ(0, registration_cache_init(h, &h->reg_cache));
  }
  ~LockConn() {
    registration_cache_free(h->reg_cache);
    SM_server_close(h->sm_handle, 1);
    std::free(h);
  }
};

TEST(RowLockRemoval, OneUsersLocksGoInAnyState) {
  // Default registration flags of the cases, built from the named bits; a case may replace them.
  const std::string versioned = std::to_string(DB_REG_ROWID_COLUMN | DB_REG_MULTIVERSION | DB_REG_ROW_LOCKING);
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> settings;
    int64_t state;
    bool read_only;
    int32_t rc;
    // The two differ from rc on purpose: when the removal answers -51, the call was still made and
    // a commit must still follow it.
    bool removed, committed;
  } cases[] = {
      {"a versioned table after a revoke: every state", {}, -1, false, 0, true, true},
      {"a plain row-locking table", {{"registration_flags", "33"}}, -1, false, 0, true, true},
      {"a removal failure is answered, the rest committed", {{"DB_row_lock_remove_by_query", "-51"}}, -1, false, -51,
       true, true},
      {"no update or delete right", {{"table_privileges", "2"}}, -1, false, QO_NO_PERMISSIONS, false, false},
      {"a back-end without row locks", {{"row_locking", "0"}}, -1, false, QO_OPERATION_NOT_AVAILABLE, false, false},
      {"a closed state", {{"state_closed_4", "60"}}, 4, false, QO_STATE_HAS_CHILDREN, false, false},
      {"read-only server", {}, -1, true, kRowLockReadOnlyCode, false, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    fake_be_reset();
    fake_be_set("current_user", "gis");
    fake_be_set("registration_id", "5");
    fake_be_set("registration_flags", versioned.c_str());
    fake_be_set("row_locking", "1");
    // Applied after the defaults, so a case's value replaces the default of the same name, as "33"
    // does for the flags.
    for (auto& [n, v] : k.settings) fake_be_set(n.c_str(), v.c_str());
    LockConn c;
    c.h->read_only = k.read_only ? 1 : 0;
    EXPECT_EQ(k.rc, row_lock_remove_by_user(c.h, u"parcels", k.state, u"editor2"));
    const std::string log = fake_be_call_log();
    // The logged state is -1, the value passed by the cases that get as far as the removal; the
    // closed state 4 is refused earlier.
    EXPECT_EQ(k.removed, log.find("DB_row_lock_remove_by_query editor2 -1") != std::string::npos) << log;
    size_t at = log.find("DB_row_lock_remove_by_query");
    // The commit is looked for from the removal onwards, so an earlier one doesn't count. Without
    // a removal the first test is false and the second search is not run.
    EXPECT_EQ(k.committed, at != std::string::npos && log.find("DB_trans_def_commit", at) != std::string::npos) << log;
    if (k.removed) {
      // Expected even when the removal itself fails, because the row lock setup comes before it.
      EXPECT_NE(std::string::npos, log.find("DB_row_lock_init 0x8 0")) << log;
    }
  }
}

}  // namespace
