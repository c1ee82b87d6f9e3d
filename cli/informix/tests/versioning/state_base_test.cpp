// A lineage segment merged into the base table on Informix, over the scripted driver:
// the tables locked in a compress that asks for it, five statements in one unit of work
// committed by the last, a failure at any of them rolled back with its code kept (-37 and
// -25) or reported as a DBMS error, and segments that are not this back-end's texts
// refused before any statement.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "vyr/backend/save_trim.h"
#include "vyr/backend/state_rows.h"
#include "vyr/backend/state_tree.h"
#include "vyr/backend_api.h"
#include "vyr/common/lineage_list.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

DB_REGINFO parcels(int32_t flags = DB_REG_MULTIVERSION) {
  DB_REGINFO r{};
  r.registration_id = 12;
  vyr::core::wcopy(r.database_name, DB_REGINFO_NAME_LEN, u"VYRSCRIPT");
  vyr::core::wcopy(r.owner, DB_REGINFO_NAME_LEN, u"editor1");
  vyr::core::wcopy(r.table_name, DB_REGINFO_TABLE_LEN, u"parcels");
  vyr::core::wcopy(r.rowid_column, DB_REGINFO_NAME_LEN, u"objectid");
  r.object_flags = flags;
  return r;
}

class InformixStateBase : public ifxtest::ScriptedEngine {
 protected:
  void SetUp() override {
    ScriptedEngine::SetUp();
    // State 12 of lineage 7 (0 - 4 - 9 - 12), the segment from the base on.
    DB_STATE_INFO s{};
    s.state_id = 12;
    s.lineage_name = 7;
    const int64_t ancestors[] = {0, 4, 9};
    ASSERT_EQ(vyr::common::db_lineage_encode(ancestors, 3, &s.lineage_list), 0);
    s.lineage_count = 3;
    VYRWCHAR* t = nullptr;
    ASSERT_EQ(DB_state_partial_lineage_string(inst_, &s, 0, nullptr, &t), 0);
    segment_ = vyr::core::narrow(t);
    std::free(t);
    std::free(s.lineage_list);
  }
  // The five statements (and the describe) in order; the one at `failing` (0: none)
  // fails with the state and native code given.
  std::vector<std::string> steps() const {
    const std::string d = "VYRSCRIPT:'editor1'.d12", a = "VYRSCRIPT:'editor1'.a12", b = "VYRSCRIPT:editor1.parcels";
    return {
        "DELETE FROM " + b + " WHERE objectid IN (SELECT DISTINCT VYR_DELETES_ROW_ID FROM " + d +
            " WHERE DELETED_AT IN (" + segment_ + "))",
        "SELECT * FROM " + b,
        "INSERT INTO " + b + " SELECT a.objectid,a.name FROM " + a + " a WHERE a.VYR_STATE_ID IN (" + segment_ +
            ") AND NOT EXISTS (SELECT * FROM " + d +
            " d WHERE a.objectid = d.VYR_DELETES_ROW_ID AND a.VYR_STATE_ID = d.VYR_STATE_ID AND EXISTS(" + segment_ +
            " AND d.DELETED_AT=l.lineage_id))",
        "DELETE FROM " + a + " WHERE vyr_state_id IN (" + segment_ + ") OR vyr_state_id = 12",
        "DELETE FROM " + d + " WHERE  deleted_at IN (" + segment_ + ") OR deleted_at = 12",
        "UPDATE " + d + " SET    VYR_STATE_ID = 0 WHERE  VYR_STATE_ID IN (" + segment_ + ")",
    };
  }
  void expect_steps(size_t failing, const char* state, int native) {
    const std::vector<std::string> all = steps();
    for (size_t i = 0; i < all.size(); ++i) {
      expect(all[i].c_str());
      if (i == 1) {
        odbc_.column("objectid", SQL_INTEGER, 10, 0, false);
        odbc_.column("name", SQL_WVARCHAR, 40, 0, true);
      } else if (i == 3) {
        odbc_.no_data();
      }
      if (i + 1 == failing) {
        if (i == 1)
          odbc_.fail_prepare(state, native, "failed");
        else
          odbc_.fail(state, native, "failed");
        return;
      }
    }
  }
  int merge(const DB_REGINFO& r) {
    const std::u16string segment = vyr::core::widen(segment_);
    return DB_registered_table_make_state_base(inst_, &r, 12, 0, segment.c_str(), u"4,9");
  }
  std::string segment_;
};

// Locked only in a compress that asks for it; committed once, by the last statement.
TEST_F(InformixStateBase, FiveStatementsInOneUnitWithOrWithoutLocks) {
  for (int32_t locking : {1, 0}) {
    inst_->exclusive_locking = locking;
    if (locking)
      for (const char* t : {"VYRSCRIPT:editor1.parcels", "VYRSCRIPT:'editor1'.a12", "VYRSCRIPT:'editor1'.d12"})
        expect(("LOCK TABLE " + std::string(t) + " IN EXCLUSIVE MODE").c_str());
    expect_steps(0, nullptr, 0);
    ASSERT_EQ(merge(parcels()), 0) << locking << odbc_.faults();
    EXPECT_EQ(odbc_.transactions(), "commit " + std::to_string(first_) + ";") << locking;
    odbc_.reset();
  }
}

// A failure at each step: rolled back, nothing committed, -37 and -25 as they are and
// any other DBMS failure -51 with its code kept.
TEST_F(InformixStateBase, AFailureAtAnyStepRollsTheMergeBack) {
  struct Case {
    size_t step;
    const char* state;
    int native;
    int code;
  } cases[] = {
      {1, "42S02", -206, QO_TABLE_NOEXIST}, {3, "42000", -273, QO_NO_PERMISSIONS}, {3, "IX000", -239, QO_DB_IO_ERROR},
      {4, "IX000", -243, QO_DB_IO_ERROR},   {5, "IX000", -244, QO_DB_IO_ERROR},    {6, "IX000", -245, QO_DB_IO_ERROR},
  };
  for (const Case& c : cases) {
    expect_steps(c.step, c.state, c.native);
    EXPECT_EQ(merge(parcels()), c.code) << c.step << odbc_.faults();
    EXPECT_EQ(odbc_.transactions(), "rollback " + std::to_string(first_) + ";") << c.step;
    if (c.code == QO_DB_IO_ERROR) EXPECT_EQ(inst_->common.xerr.dbms_code, c.native) << c.step;
    odbc_.reset();
  }
}

// Only this back-end's lineage texts and id lists reach a statement; a table with
// rasters or XML documents is not merged without their clean-up.
TEST_F(InformixStateBase, OtherTextsAndTablesWithRastersAreRefusedBeforeAnyStatement) {
  const DB_REGINFO r = parcels();
  for (const char16_t* bad : {u"1); DROP TABLE parcels; --", u"SELECT l.lineage_id FROM x l WHERE 1 = 1", u""})
    EXPECT_EQ(DB_registered_table_make_state_base(inst_, &r, 12, 0, bad, u""), QO_SQL_SYNTAX_ERROR);
  EXPECT_EQ(merge(parcels(DB_REG_MULTIVERSION | DB_REG_RASTER)), QO_OPERATION_NOT_AVAILABLE);
  EXPECT_EQ(odbc_.statements(), "");
}

// Saving state 3 of lineage 1 to base: a failing first step (the other versions' current
// states, on the primary connection) rolls the unit of work back with the failure's
// error kept, nothing committed. Refused before any statement: a lineage record of
// another state, a table with rasters or documents, a row-id column that is no name.
TEST_F(InformixStateBase, SaveToBaseRollsBackAFailingStepAndRefusesBadInput) {
  DB_LINEAGE_SUBQUERY lineage{};
  lineage.high_id = 3;
  lineage.lineage_name = 1;
  expect("SELECT * FROM VYRSCRIPT:editor1.parcels");
  odbc_.column("objectid", SQL_INTEGER, 10, 0, false);
  odbc_.column("name", SQL_WVARCHAR, 40, 0, true);
  expect("SELECT DISTINCT s.state_id,s.lineage_name FROM VYRSCRIPT:vyr.states s, VYRSCRIPT:vyr.versions v WHERE "
         "s.state_id = v.state_id AND s.state_id NOT IN (SELECT l.lineage_id FROM VYRSCRIPT:vyr.state_lineages l "
         "WHERE l.lineage_name = 1 AND l.lineage_id <= 3) ORDER BY 1");
  odbc_.fail("IX000", -243, "Could not position within a table (vyr.states).");
  const DB_REGINFO r = parcels();
  EXPECT_EQ(DB_registered_table_save_to_base(inst_, &r, 3, 0, &lineage, nullptr, 0), QO_DB_IO_ERROR) << odbc_.faults();
  EXPECT_EQ(odbc_.transactions(), "rollback " + std::to_string(first_) + ";");
  EXPECT_EQ(inst_->common.xerr.dbms_code, -243);
  EXPECT_EQ(odbc_.faults(), "");
  odbc_.reset();
  EXPECT_EQ(DB_registered_table_save_to_base(inst_, &r, 4, 0, &lineage, nullptr, 0), QO_INVALID_PARAM_VALUE);
  for (int32_t side : {DB_REG_RASTER, DB_REG_XML}) {
    const DB_REGINFO with = parcels(DB_REG_MULTIVERSION | side);
    EXPECT_EQ(DB_registered_table_save_to_base(inst_, &with, 3, 0, &lineage, nullptr, 0), QO_OPERATION_NOT_AVAILABLE);
  }
  DB_REGINFO odd = parcels();
  vyr::core::wcopy(odd.rowid_column, DB_REGINFO_NAME_LEN, u"id); DROP TABLE x; --");
  EXPECT_EQ(DB_registered_table_save_to_base(inst_, &odd, 3, 0, &lineage, nullptr, 0), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(odbc_.faults(), "");
}

}  // namespace
