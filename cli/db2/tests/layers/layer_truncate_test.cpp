// A layer's shapes emptied on DB2, in its table and a versioned table's adds table as one
// unit of work, and a grantee's privileges on the layer's table revoked.
#include <string>

#include <gtest/gtest.h>

#include "catalog/db2_names.h"
#include "layer_stats_fixture.h"

namespace {

using db2test::scripted_db2;

class Db2LayerTruncate : public db2test::Db2LayerStatsTest {
 protected:
  void SetUp() override {
    Db2LayerStatsTest::SetUp();
    reg_.registration_id = 12;
    reg_.object_flags = DB_REG_ROWID_COLUMN | DB_REG_MULTIVERSION;
    vyr::core::wcopy(reg_.owner, DB_REGINFO_NAME_LEN, u"GIS");
    vyr::core::wcopy(reg_.table_name, DB_REGINFO_TABLE_LEN, u"PARCELS");
    vyr::core::wcopy(reg_.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
    adds_ = vyr::core::narrow(vyr::db2::db_make_adds_table_name(inst_, 12, u"GISDB", u"GIS"));
  }
  void expect_primary(const std::string& sql) {
    scripted_db2().expect(sql.c_str());
    scripted_db2().on_connection(primary_);
  }
  std::string commit() const { return "commit " + std::to_string(primary_) + ";"; }
  std::string rollback() const { return "rollback " + std::to_string(primary_) + ";"; }
  DB_REGINFO reg_{};
  std::string adds_;
};

// The adds table is emptied too, also when the business table has no row left (its rows
// are only adds rows); one commit ends both. A failure of either rolls both back and is
// the answer, the first one winning.
TEST_F(Db2LayerTruncate, TheAddsTableIsEmptiedTooAsOneUnit) {
  struct Case {
    const char* name;
    const char* base_state;
    bool base_no_row;
    const char* adds_state;
    int rc;
    bool committed;
  } cases[] = {
      {"both emptied", nullptr, false, nullptr, 0, true},
      {"base rows gone already", nullptr, true, nullptr, 0, true},
      {"the base refused", "42501", false, nullptr, QO_NO_PERMISSIONS, false},
      {"the adds table refused", nullptr, false, "57011", QO_DB_IO_ERROR, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_primary("UPDATE GIS.PARCELS SET SHAPE = NULL");
    if (c.base_state) scripted_db2().fail(c.base_state, -551, "refused");
    if (c.base_no_row) scripted_db2().no_data();
    if (!c.base_state) {
      expect_primary("UPDATE " + adds_ + " SET SHAPE = NULL");
      if (c.adds_state) scripted_db2().fail(c.adds_state, -904, "refused");
    }
    EXPECT_EQ(DB_layer_truncate(inst_, 7, &reg_), c.rc);
    EXPECT_EQ(scripted_db2().transactions(), c.committed ? commit() : rollback());
    next_case();
  }
}

// A condition is one piece in its own parentheses; a blank one or one with markers is
// refused, as is one that is not a piece, before any statement. A plain table has no adds.
TEST_F(Db2LayerTruncate, AConditionIsOnePieceInItsParentheses) {
  reg_.object_flags = DB_REG_ROWID_COLUMN;
  expect_primary("UPDATE GIS.PARCELS SET SHAPE = NULL WHERE (KIND = 2)");
  EXPECT_EQ(DB_layer_null_spatial_column(inst_, &layer_, &reg_, u"where KIND = 2"), 0);
  EXPECT_EQ(scripted_db2().transactions(), commit());
  next_case();
  EXPECT_EQ(DB_layer_null_spatial_column(inst_, &layer_, &reg_, u"KIND = 2; DROP TABLE GIS.PARCELS"),
            QO_SQL_SYNTAX_ERROR);
  EXPECT_EQ(DB_layer_null_spatial_column(inst_, &layer_, &reg_, u"1 = 1) OR (1 = 1"), QO_SQL_SYNTAX_ERROR);
  EXPECT_EQ(DB_layer_null_spatial_column(inst_, &layer_, &reg_, u"   "), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(DB_layer_null_spatial_column(inst_, &layer_, &reg_, u"KIND = ?"), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(scripted_db2().statements(), "");
}

constexpr const char* kGrantsTo =
    "SELECT DELETEAUTH, INSERTAUTH, SELECTAUTH, UPDATEAUTH FROM SYSCAT.TABAUTH WHERE TABSCHEMA = ? AND TABNAME = ? "
    "AND GRANTEE = ?";

// Only what the grantee was granted is revoked: nothing of it asked is -105 without a
// REVOKE; SELECT stays while INSERT stays (-441 when nothing else is asked).
TEST_F(Db2LayerTruncate, ARevokeTakesOnlyWhatTheGranteeHolds) {
  struct Case {
    const char* name;
    int32_t mask;
    const char* revoke;
    int rc;
  } cases[] = {
      {"SELECT kept for INSERT", 2, nullptr, QO_NOTHING_TO_REVOKE},
      {"UPDATE not held", 4, nullptr, QO_GRANT_REFUSED},
      {"SELECT and INSERT", 2 | 8, "REVOKE SELECT, INSERT  ON GIS.PARCELS FROM bob", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scripted_db2().expect(kGrantsTo);
    scripted_db2().binds({"GIS", "PARCELS", "BOB"});
    for (const char* col : {"DELETEAUTH", "INSERTAUTH", "SELECTAUTH", "UPDATEAUTH"})
      scripted_db2().column(col, SQL_CHAR, 1, 0, false);
    scripted_db2().row({"N", "Y", "Y", "N"});
    if (c.revoke) scripted_db2().expect(c.revoke);
    EXPECT_EQ(DB_layer_revoke_access(inst_, &layer_, c.mask, u"bob"), c.rc);
    next_case();
  }
}

}  // namespace
