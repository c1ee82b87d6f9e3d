// A trim's statements and its attempts: plain SQL over the delta tables, but for the one
// pair test the back-end writes; a deadlock's victim is tried again after a pause.
#include "vyr/cli/versioning/state_trim.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "vyr/common/state.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::cli {

namespace {

constexpr int kTrimTries = 5;
constexpr int32_t kTrimWaitMs = 2000;
// The SQLSTATE of a deadlock or lock timeout that rolled the unit of work back.
constexpr char16_t kVictimState[] = u"40001";

}  // namespace

std::vector<TrimStatement> db_trim_state_statements(KeptAddsUpdate kept_adds, const std::u16string& adds,
                                                    const std::u16string& deletes, const std::u16string& rowid,
                                                    const std::u16string& l, const std::u16string& q,
                                                    const std::u16string& p, bool keep_deletes_states) {
  std::vector<TrimStatement> steps = {
      {kept_adds(adds, deletes, rowid, l, p), "Error when updating kept rows in adds table.\n"},
      {u"DELETE FROM " + adds + u" WHERE vyr_state_id IN (" + q + u")",
       "Error when deleting unneeded rows from the adds table.\n"},
      {u"UPDATE " + deletes + u" SET deleted_at = " + p + u" WHERE deleted_at IN (" + l + u") AND vyr_state_id NOT IN (" +
           l + u")",
       "Error when updating kept rows in deletes table.\n"},
  };
  if (!keep_deletes_states)
    steps.push_back({u"UPDATE " + deletes + u" SET vyr_state_id = " + p + u" WHERE deleted_at NOT IN (" + l +
                         u") AND vyr_state_id IN (" + l + u")",
                     "Error when updating kept rows in deletes table.\n"});
  steps.push_back({u"DELETE FROM " + deletes + u" WHERE deleted_at IN (" + q + u")",
                   "Error when deleting unneeded rows from the deletes table.\n"});
  steps.push_back({u"DELETE FROM " + deletes + u" WHERE vyr_state_id IN (" + q + u")",
                   "Error when deleting unneeded rows from the deletes table.\n"});
  return steps;
}

void db_trim_states_log_failure(DB_INSTANCE* inst, int rc) {
  const DB_XERR& x = common_state(inst)->xerr;
  MUB_print_vyrerr(db_instance_get_log(inst), VYR_LOG_DIAG,
                   "DB_registered_table_trim_states, VYR error: %d DBMS Error: %d  %U\n", rc, int(x.dbms_code),
                   x.message);
}

int db_trim_states_attempts(DB_INSTANCE* inst, void (*pause)(DB_INSTANCE*, int32_t), const std::function<int()>& once) {
  int rc = 0;
  for (int attempt = 0; attempt < kTrimTries; ++attempt) {
    vyr_xerr_clear(&common_state(inst)->xerr);
    rc = once();
    if (rc != QO_DB_IO_ERROR || vyr::core::wstr(common_state(inst)->xerr.text) != kVictimState) break;
    db_trim_states_log_failure(inst, rc);
    MUB_print_vyrerr(db_instance_get_log(inst), VYR_LOG_DIAG,
                     "DB_registered_table_trim_states, sleeping, iteration (%d).\n", attempt);
    if (pause)
      pause(inst, kTrimWaitMs);
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(kTrimWaitMs));
  }
  return rc;
}

}  // namespace vyr::cli
