// The connection's keyset table: declared once on the primary connection and committed
// there, ids handed out in order, a keyset's rows deleted by a bound id and left in the
// client's transaction, and only the recorded table dropped.
#include <string>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using db2test::scripted_db2;

// The exact text the create must send; the 7 in the name comes from the vyr_id set in SetUp. ON
// COMMIT PRESERVE ROWS matters because DB2 otherwise empties a declared temporary table at each
// commit, and keysets have to outlive the client's commits.
constexpr const char* kDeclare =
    "DECLARE GLOBAL TEMPORARY TABLE GISDB.session.KEYSET_7 (KEYSET_ID INTEGER NOT NULL, LONG_VAL INTEGER, STR_VAL  "
    "VARCHAR(256), DBL_VAL  DOUBLE PRECISION, DATE_VAL TIMESTAMP) ON COMMIT PRESERVE ROWS WITH REPLACE";
constexpr const char16_t* kName = u"GISDB.session.KEYSET_7";

class Db2Keysets : public db2test::Db2OpenTest {
 protected:
  void SetUp() override {
    open_as("VYR", u"vyr");
    // Set before any create, since the table's name ends in this id: 7 gives KEYSET_7.
    inst_->vyr_id = 7;
  }
  std::string name() { return vyr::core::narrow(name_); }
  VYRWCHAR name_[228] = {};
};

TEST_F(Db2Keysets, MadeOnceThenIdsCountUpAndADeleteBindsItsId) {
  // The transaction log only grows, so its length is taken first and substr(mark) later shows just
  // what the call under test added.
  size_t mark = scripted_db2().transactions().size();
  scripted_db2().expect(kDeclare);
  scripted_db2().on_connection(primary_);
  ASSERT_EQ(DB_keysettable_create(inst_, name_), 0);
  EXPECT_EQ(name(), vyr::core::narrow(kName));
  // The whole remainder is compared, so a second commit, or one on another connection, fails the
  // test too.
  EXPECT_EQ(scripted_db2().transactions().substr(mark), "commit " + std::to_string(primary_) + ";");

  // A second create answers the recorded name and sends nothing.
  const std::string before = scripted_db2().statements();
  VYRWCHAR again[228] = {};
  ASSERT_EQ(DB_keysettable_create(inst_, again), 0);
  EXPECT_EQ(vyr::core::narrow(again), vyr::core::narrow(kName));
  EXPECT_EQ(scripted_db2().statements(), before);

  // Starts at -1 so that the first id, 0, can only come from the call.
  int32_t id = -1;
  for (int32_t want : {0, 1, 2}) {
    ASSERT_EQ(DB_keysettable_get_keyset_id(inst_, &id), 0);
    EXPECT_EQ(id, want);
  }
  mark = scripted_db2().transactions().size();
  scripted_db2().expect("DELETE FROM GISDB.session.KEYSET_7 WHERE KEYSET_ID = ?");
  scripted_db2().on_connection(primary_);
  scripted_db2().binds({"1"});
  ASSERT_EQ(DB_keysettable_delete_keyset(inst_, 1), 0);
  EXPECT_EQ(scripted_db2().transactions().substr(mark), "") << "the delete stays in the client's transaction";
  // Ids 0, 1 and 2 were handed out; deleting 1 takes it off the instance's list and leaves the
  // others in order.
  EXPECT_EQ(inst_->keyset_ids, (std::vector<int32_t>{0, 2}));
  ASSERT_EQ(DB_keysettable_get_keyset_id(inst_, &id), 0);
  // The next id is 3: neither the freed 1 nor the list's size, 2, is used, so a new keyset can't
  // share an id with an earlier one.
  EXPECT_EQ(id, 3);
}

TEST_F(Db2Keysets, WithoutATableTheOperationsAnswerNotSetUpAndSendNothing) {
  int32_t id = -1;
  EXPECT_EQ(DB_keysettable_get_keyset_id(inst_, &id), QO_NOT_SET_UP);
  EXPECT_EQ(DB_keysettable_delete_keyset(inst_, 0), QO_NOT_SET_UP);
  EXPECT_EQ(DB_keysettable_remove(inst_, kName), QO_NOT_SET_UP);
  // A null name is QO_FAILURE even with no table recorded, so the argument is checked before the
  // state.
  EXPECT_EQ(DB_keysettable_remove(inst_, nullptr), QO_FAILURE);
  EXPECT_EQ(DB_keysettable_create(inst_, nullptr), QO_FAILURE);
  // Searches for the table's name instead of requiring an empty log, so unrelated statements don't
  // matter.
  EXPECT_EQ(scripted_db2().statements().find("KEYSET"), std::string::npos);
}

TEST_F(Db2Keysets, AFailedDeclareKeepsNoNameSoTheNextCreateTriesAgain) {
  scripted_db2().expect(kDeclare);
  scripted_db2().fail("42704", -204, "SQL0204N  \"SESSION\" is an undefined name.");
  EXPECT_EQ(DB_keysettable_create(inst_, name_), QO_TABLE_NOEXIST);
  // The empty name is what marks the connection as having no keyset table; left filled, the next
  // create would answer it and send no DECLARE.
  EXPECT_TRUE(inst_->keyset_table.empty());
  int32_t id = -1;
  EXPECT_EQ(DB_keysettable_get_keyset_id(inst_, &id), QO_NOT_SET_UP);
  scripted_db2().expect(kDeclare);
  EXPECT_EQ(DB_keysettable_create(inst_, name_), 0);
}

TEST_F(Db2Keysets, RemoveDropsOnlyTheRecordedTableAndIdsGoOnAfterARecreate) {
  scripted_db2().expect(kDeclare);
  ASSERT_EQ(DB_keysettable_create(inst_, name_), 0);
  int32_t id = -1;
  ASSERT_EQ(DB_keysettable_get_keyset_id(inst_, &id), 0);
  // Ids 0 and 1 are now used, which sets up the 2 expected after the recreate.
  ASSERT_EQ(DB_keysettable_get_keyset_id(inst_, &id), 0);

  // Another table's name drops nothing.
  const std::string before = scripted_db2().statements();
  EXPECT_EQ(DB_keysettable_remove(inst_, u"GISDB.GIS.PARCELS"), QO_KEYSET_DROP_FAILED);
  // This one begins with the recorded name, so a prefix match would let the rest through; the
  // whole name has to agree.
  EXPECT_EQ(DB_keysettable_remove(inst_, u"GISDB.session.KEYSET_7; DROP TABLE GIS.PARCELS"), QO_KEYSET_DROP_FAILED);
  EXPECT_EQ(scripted_db2().statements(), before);

  // A failing DROP keeps the record.
  scripted_db2().expect("DROP TABLE GISDB.session.KEYSET_7");
  scripted_db2().fail("57011", -904, "SQL0904N  Unsuccessful execution caused by an unavailable resource.");
  EXPECT_EQ(DB_keysettable_remove(inst_, kName), QO_KEYSET_DROP_FAILED);
  // With the name still recorded, the remove can be tried again, as the next step does.
  EXPECT_EQ(vyr::core::narrow(inst_->keyset_table.c_str()), vyr::core::narrow(kName));

  // The table named in another case, as DB2 folds it, is the recorded one: dropped under
  // the name it was made with.
  const size_t mark = scripted_db2().transactions().size();
  scripted_db2().expect("DROP TABLE GISDB.session.KEYSET_7");
  scripted_db2().on_connection(primary_);
  ASSERT_EQ(DB_keysettable_remove(inst_, u"gisdb.SESSION.keyset_7"), 0);
  EXPECT_EQ(scripted_db2().transactions().substr(mark), "commit " + std::to_string(primary_) + ";");
  EXPECT_TRUE(inst_->keyset_table.empty());
  EXPECT_EQ(inst_->keyset_created, 0);
  EXPECT_EQ(DB_keysettable_get_keyset_id(inst_, &id), QO_NOT_SET_UP);

  scripted_db2().expect(kDeclare);
  ASSERT_EQ(DB_keysettable_create(inst_, name_), 0);
  ASSERT_EQ(DB_keysettable_get_keyset_id(inst_, &id), 0);
  // The counter is not reset by the drop: 0 and 1 went to the first table, so the new one starts
  // at 2.
  EXPECT_EQ(id, 2);
}

}  // namespace
