// The z/OS keyset table: declared without a replace option, so a create while the
// connection's table is there drops it and declares it again, and still answers its name;
// a failed drop is the answer and keeps the record.
#include <string>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using db2test::scripted_db2;

// Drives DB_keysettable_create against a scripted DB2 and checks the statements sent, the answer
// given, the commits made and what the instance remembers. declare() builds the one declaration
// text the tests queue, so a change to the table's columns has to be made here too. State lives on
// inst_: the table's name and the keyset ids stay there between calls, so what a create does
// depends on the creates before it in the same test.
std::string declare(const std::string& table) {
  return "DECLARE GLOBAL TEMPORARY TABLE " + table +
         " (KEYSET_ID INTEGER NOT NULL, LONG_VAL INTEGER, STR_VAL  VARCHAR(256), DBL_VAL  DOUBLE PRECISION, DATE_VAL "
         "TIMESTAMP) ON COMMIT PRESERVE ROWS";
}

class Db2ZosKeysets : public db2test::Db2OpenTest {
 protected:
  void SetUp() override {
    open_as("VYR", u"vyr");
    // The table's name ends in this id, so every expected name below is KEYSET_7.
    inst_->vyr_id = 7;
  }
  std::string name() { return vyr::core::narrow(name_); }
  VYRWCHAR name_[228] = {};
};

TEST_F(Db2ZosKeysets, TheNameHasThreePartsWithADatabaseAndTwoWithout) {
  struct Case {
    bool with_database;
    std::string table;
  } cases[] = {{true, "GISDB.session.KEYSET_7"}, {false, "session.KEYSET_7"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    // Clearing the recorded name makes the second case a first create again, with no DROP to
    // expect; the empty database name then turns GISDB.session.KEYSET_7 into session.KEYSET_7.
    if (!c.with_database) {
      inst_->keyset_table.clear();
      inst_->database[0] = 0;
    }
    // The transaction log grows over both cases, so only the text after this mark belongs to the
    // create under test: one commit on the primary connection.
    const size_t mark = scripted_db2().transactions().size();
    scripted_db2().expect(declare(c.table).c_str());
    scripted_db2().on_connection(primary_);
    ASSERT_EQ(DB_keysettable_create(inst_, name_), 0);
    EXPECT_EQ(name(), c.table);
    EXPECT_EQ(scripted_db2().transactions().substr(mark), "commit " + std::to_string(primary_) + ";");
  }
}

TEST_F(Db2ZosKeysets, ACreateWhileTheTableIsThereDropsItAndDeclaresItAgain) {
  const std::string table = "GISDB.session.KEYSET_7";
  scripted_db2().expect(declare(table).c_str());
  ASSERT_EQ(DB_keysettable_create(inst_, name_), 0);
  // An id is taken before the second create, so the later check for empty keyset_ids covers a
  // table that was in use.
  int32_t id = -1;
  ASSERT_EQ(DB_keysettable_get_keyset_id(inst_, &id), 0);

  scripted_db2().expect(("DROP TABLE " + table).c_str());
  scripted_db2().on_connection(primary_);
  scripted_db2().expect(declare(table).c_str());
  scripted_db2().on_connection(primary_);
  // A fresh, zeroed buffer: the name found in it must come from the second create.
  VYRWCHAR again[228] = {};
  ASSERT_EQ(DB_keysettable_create(inst_, again), 0);
  EXPECT_EQ(vyr::core::narrow(again), table);
  EXPECT_EQ(vyr::core::narrow(inst_->keyset_table.c_str()), table);
  EXPECT_TRUE(inst_->keyset_ids.empty()) << "the dropped table's keysets are gone with it";

  // A drop that fails is the answer: the record stays, no declaration is sent.
  scripted_db2().expect(("DROP TABLE " + table).c_str());
  scripted_db2().fail("57011", -904, "SQL0904N  Unsuccessful execution caused by an unavailable resource.");
  // Two declarations are in the log already; the search below starts at this length so that they
  // don't count.
  const std::string before_failed = scripted_db2().statements();
  EXPECT_EQ(DB_keysettable_create(inst_, again), QO_KEYSET_DROP_FAILED);
  EXPECT_EQ(vyr::core::narrow(inst_->keyset_table.c_str()), table);
  EXPECT_EQ(scripted_db2().statements().find("DECLARE", before_failed.size()), std::string::npos);
}

TEST_F(Db2ZosKeysets, AFailedDeclareKeepsNoNameSoTheNextCreateTriesAgain) {
  const std::string table = "GISDB.session.KEYSET_7";
  scripted_db2().expect(declare(table).c_str());
  scripted_db2().fail("42704", -204, "SQL0204N  \"SESSION\" is an undefined name.");
  EXPECT_EQ(DB_keysettable_create(inst_, name_), QO_TABLE_NOEXIST);
  // With no name recorded, the next create goes straight to the declaration; a name kept here
  // would make it drop a table that was never declared.
  EXPECT_TRUE(inst_->keyset_table.empty());
  scripted_db2().expect(declare(table).c_str());
  EXPECT_EQ(DB_keysettable_create(inst_, name_), 0);
  // The table exists by now, yet neither DROP nor DECLARE is queued: a null name buffer is
  // answered with QO_FAILURE alone.
  EXPECT_EQ(DB_keysettable_create(inst_, nullptr), QO_FAILURE);
}

}  // namespace
