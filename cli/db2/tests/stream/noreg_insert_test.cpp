// Inserts into a table that has no registration, over the scripted driver: the user's
// insert right read before the columns are described, the INSERT's text and every value
// a row binds, and each answer of the rights' read (the owner's table gone, a DBMS
// failure, a right that is not held) ending the set-up before the INSERT is prepared.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "db2_scripted.h"
#include "edit_stream_fixture.h"
#include "statement/db2_grantees.h"
#include "vyr/backend/stream_insert.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

namespace {

using db2test::scripted_db2;

constexpr const char* kOwnerRights = "SELECT COUNT(*) FROM SYSCAT.TABAUTH WHERE TABSCHEMA = ? AND TABNAME = ?";

class Db2NoregInsert : public db2test::Db2EditStreamTest {
 protected:
  void TearDown() override {
    vyr::db2::db_group_lookup_set(before_);
    Db2EditStreamTest::TearDown();
  }
  // The owner's table: the rights' read counts its grants.
  void expect_owner_rights(const char* table, const char* count) {
    expect_primary(kOwnerRights);
    scripted_db2().binds({"GIS", table});
    scripted_db2().column("1", SQL_INTEGER, 10, 0, false);
    scripted_db2().row({count});
  }
  int init(const VYRWCHAR* table, const std::vector<const VYRWCHAR*>& columns) {
    return DB_stream_init_insert_noreg_table(s_, table, int16_t(columns.size()), columns.data());
  }
  vyr::db2::Db2GroupLookup before_ = vyr::db2::db_group_lookup_set(
      [](const std::string&, std::vector<std::string>* groups) {
        groups->clear();
        return 0;
      });
};

TEST_F(Db2NoregInsert, TheRightIsReadThenTheRowsBindTheirValues) {
  expect_owner_rights("NOTES", "1");
  expect_primary("SELECT ID,NAME FROM GIS.NOTES");
  scripted_db2().column("ID", SQL_INTEGER, 10, 0, false);
  scripted_db2().column("NAME", SQL_VARCHAR, 20, 0, true);
  expect_primary("INSERT INTO GIS.NOTES ( ID, NAME ) VALUES ( ?, ? ) ");
  scripted_db2().binds({"2000000000", "north"});
  scripted_db2().binds({"2", "<null>"});
  ASSERT_EQ(init(u"notes", {u"ID", u"NAME"}), 0);
  DB_COLUMN_DEF defs[2]{};
  ASSERT_EQ(DB_stream_init_array_insert(s_, 2, defs, 0), 0);
  int32_t id = 2000000000;
  void* values[] = {&id, const_cast<VYRWCHAR*>(u"north")};
  int16_t ind[] = {DB_IND_VALUE, DB_IND_VALUE};
  EXPECT_EQ(DB_stream_execute_insert_table(s_, ind, values, 0, 0), 0);
  id = 2;
  ind[1] = DB_IND_NULL;
  EXPECT_EQ(DB_stream_execute_insert_table(s_, ind, values, 0, 0), 0);
  EXPECT_EQ(s_->spatial_column[0], 0) << "no layer: no shape column";
  next_case();
}

TEST_F(Db2NoregInsert, EachAnswerOfTheRightsReadEndsTheSetUpUnprepared) {
  // The owner's table that does not exist.
  expect_owner_rights("NOTES", "0");
  EXPECT_EQ(init(u"gis.notes", {u"ID"}), QO_TABLE_NOEXIST);
  next_case();
  // The read itself failing.
  expect_primary(kOwnerRights);
  scripted_db2().binds({"GIS", "NOTES"});
  scripted_db2().fail("57011", -904, "resource unavailable");
  EXPECT_EQ(init(u"gis.notes", {u"ID"}), QO_DB_IO_ERROR);
  next_case();
  // Another owner's table: only SELECT is held.
  expect_primary(
      "SELECT DELETEAUTH, INSERTAUTH, SELECTAUTH, UPDATEAUTH FROM SYSCAT.TABAUTH WHERE TABSCHEMA = ? AND TABNAME = ? "
      "AND  (GRANTEE IN ('PUBLIC','GIS') OR   GRANTEE IN   (SELECT rl.rolename   FROM SYSCAT.ROLEAUTH rl   WHERE "
      "rl.GRANTEE = ?) ) UNION SELECT 'Y','Y','Y','Y' FROM SYSCAT.DBAUTH WHERE (GRANTEE IN ('PUBLIC','GIS') OR   "
      "GRANTEE IN   (SELECT rl.rolename   FROM SYSCAT.ROLEAUTH rl   WHERE rl.GRANTEE = ?) ) AND DBADMAUTH = 'Y'");
  scripted_db2().binds({"OTHER", "NOTES", "GIS", "GIS"});
  for (const char* c : {"DELETEAUTH", "INSERTAUTH", "SELECTAUTH", "UPDATEAUTH"})
    scripted_db2().column(c, SQL_CHAR, 1, 0, false);
  scripted_db2().row({"N", "N", "Y", "N"});
  EXPECT_EQ(init(u"other.notes", {u"ID"}), QO_NO_PERMISSIONS);
  // Nothing described, nothing prepared: a statement beyond the read would be a fault.
  next_case();
  EXPECT_EQ(init(u"gis.notes", {u"gis.parcels.ID"}), QO_INVALID_NAME) << "a column of another table";
  EXPECT_EQ(scripted_db2().statements(), "");
  next_case();
}

}  // namespace
