// A stretch of a lineage trimmed onto its high state on Informix over the scripted
// driver: the caller's work committed first, the stretch written as a lineage text from
// its numbers and the trimmed states from their ids, the last statement committing the
// whole, the trim tried again after each deadlock with a pause, other failures returned
// at once with the unit rolled back.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "vyr/backend/save_trim.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

constexpr const char* kAdds = "VYRSCRIPT:'editor1'.a12";
constexpr const char* kDeletes = "VYRSCRIPT:'editor1'.d12";
// High state 9 on lineage 3 from state 5 on.
constexpr const char* kStretch =
    " SELECT /*+AVOID_INDEX(l lineage_id_idx), AVOID_FULL(l)*/ l.lineage_id  FROM VYRSCRIPT:vyr.state_lineages l  "
    "WHERE l.lineage_name = 3 AND  l.lineage_id <= 9 AND  l.lineage_id >= 5 ";

std::vector<int32_t>* g_pauses = nullptr;
void record_pause(DB_INSTANCE*, int32_t milliseconds) { g_pauses->push_back(milliseconds); }

DB_REGINFO trimmed_parcels(int32_t flags = DB_REG_MULTIVERSION) {
  DB_REGINFO r{};
  r.registration_id = 12;
  vyr::core::wcopy(r.database_name, DB_REGINFO_NAME_LEN, u"VYRSCRIPT");
  vyr::core::wcopy(r.owner, DB_REGINFO_NAME_LEN, u"editor1");
  vyr::core::wcopy(r.table_name, DB_REGINFO_TABLE_LEN, u"parcels");
  vyr::core::wcopy(r.rowid_column, DB_REGINFO_NAME_LEN, u"objectid");
  r.object_flags = flags;
  return r;
}

class InformixTrimStates : public ifxtest::ScriptedEngine {
 protected:
  void SetUp() override {
    ScriptedEngine::SetUp();
    g_pauses = &pauses_;
    inst_->retry_pause_ms = record_pause;
    k1_.identifier = '1';
    k1_.low_id = 5;
    k1_.high_id = 9;
    k1_.lineage_name = 3;
  }
  void TearDown() override {
    g_pauses = nullptr;
    ScriptedEngine::TearDown();
  }
  // The statements of one attempt; the one at `failing` (1 on, 0 none) fails as given.
  void expect_attempt(bool leaf, size_t failing = 0, const char* state = nullptr, int native = 0) {
    const std::string l = std::string("(") + kStretch + ")";
    std::vector<std::string> steps = {
        std::string("UPDATE ") + kAdds + " SET VYR_STATE_ID = 9 WHERE VYR_STATE_ID IN " + l +
            " AND objectid || '-' || VYR_STATE_ID NOT IN (SELECT VYR_DELETES_ROW_ID || '-' || VYR_STATE_ID FROM " +
            kDeletes + " WHERE DELETED_AT IN " + l + ")",
        std::string("DELETE FROM ") + kAdds + " WHERE vyr_state_id IN (5,7)",
        std::string("UPDATE ") + kDeletes + " SET deleted_at = 9 WHERE deleted_at IN " + l + " AND vyr_state_id NOT IN " + l,
    };
    if (!leaf)
      steps.push_back(std::string("UPDATE ") + kDeletes + " SET vyr_state_id = 9 WHERE deleted_at NOT IN " + l +
                      " AND vyr_state_id IN " + l);
    steps.push_back(std::string("DELETE FROM ") + kDeletes + " WHERE deleted_at IN (5,7)");
    steps.push_back(std::string("DELETE FROM ") + kDeletes + " WHERE vyr_state_id IN (5,7)");
    for (size_t i = 0; i < steps.size(); ++i) {
      expect(steps[i].c_str());
      if (i + 1 == failing) {
        odbc_.fail(state, native, "failed");
        return;
      }
      if (i == 1) odbc_.no_data();  // a trimmed state that wrote no adds row
    }
  }
  int trim(const DB_REGINFO& r, bool leaf, const VYRWCHAR* list = u"5,7", int64_t start = 5) {
    return DB_registered_table_trim_states(inst_, &r, 9, start, 0, list, &k1_, &k1_, &k1_, &k1_, leaf ? 1 : 0);
  }
  std::vector<int32_t> pauses_;
  DB_LINEAGE_SUBQUERY k1_{};
};

// Committed once before and once by its last statement; a leaf keeps its deletes rows'
// states. A deadlock's victim is rolled back and tried again after 2,000 ms; a missing
// table ends the trim at once, rolled back, its error kept.
TEST_F(InformixTrimStates, TheTrimCommitsByItsLastStatementAndRetriesADeadlockOnly) {
  const std::string c = "commit " + std::to_string(first_) + ";", r = "rollback " + std::to_string(first_) + ";";
  struct Case {
    const char* what;
    bool leaf;
    size_t failing;
    const char* state;
    int native;
    int rc;
    std::string transactions;
    std::vector<int32_t> pauses;
  };
  const Case cases[] = {
      {"inner state", false, 0, nullptr, 0, 0, c + c, {}},
      {"leaf", true, 0, nullptr, 0, 0, c + c, {}},
      {"deadlock, then through", false, 3, "40001", -143, 0, c + r + c, {2000}},
      {"missing table", false, 1, "S0002", -206, QO_TABLE_NOEXIST, c + r, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    pauses_.clear();
    expect_attempt(k.leaf, k.failing, k.state, k.native);
    if (k.rc == 0 && k.failing) expect_attempt(k.leaf);
    EXPECT_EQ(trim(trimmed_parcels(), k.leaf), k.rc) << odbc_.faults();
    EXPECT_EQ(odbc_.transactions(), k.transactions);
    EXPECT_EQ(pauses_, k.pauses);
    if (k.rc != 0) EXPECT_EQ(inst_->common.xerr.dbms_code, k.native);
    EXPECT_EQ(odbc_.faults(), "");
    odbc_.reset();
  }
}

// Refused before any statement: a start above the high state, a trimmed list that is no
// list of ids, a table with rasters or documents.
TEST_F(InformixTrimStates, BadInputIsRefusedBeforeAnyStatement) {
  EXPECT_EQ(trim(trimmed_parcels(), false, u"5,7", 10), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(trim(trimmed_parcels(), false, u"5;DELETE FROM x"), QO_INVALID_PARAM_VALUE);
  for (int32_t side : {DB_REG_RASTER, DB_REG_XML})
    EXPECT_EQ(trim(trimmed_parcels(DB_REG_MULTIVERSION | side), false), QO_OPERATION_NOT_AVAILABLE);
  EXPECT_EQ(odbc_.transactions(), "");
  EXPECT_EQ(odbc_.faults(), "");
}

}  // namespace
