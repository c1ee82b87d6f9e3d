// A registration's id objects on Informix over the scripted driver: the id table, its two
// routines and the open-ended row made on the secondary connection, an existing table
// used as it stands; the ids of a type cleared in the registration's own table, another
// owner's included, the objects dropped once nothing is left; the open-ended row moved;
// the sequences' answers.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <sql.h>

#include "store_fixture.h"
#include "shared_state/ifx_generators.h"
#include "shared_state/ifx_routine_texts.h"
#include "shared_state/ifx_sequences.h"
#include "shared_state/ifx_sm_store.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using vyr::informix::db_shared_state_store;

const char* const kCreate =
    " CREATE TABLE ann.i12    (id_type INTEGER NOT NULL,     base_id BIGINT NOT NULL,     num_ids BIGINT NOT NULL,   "
    "  last_id BIGINT,  PRIMARY KEY (id_type, num_ids, base_id) CONSTRAINT i12_pk)";

// A routine file's text as it is created for ann's registration 12.
std::string routine(const char* file, const char* name) {
  std::string text = vyr::informix::db_routine_texts().at(file);
  auto fill = [&](const std::string& key, const std::string& value) {
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
      text.replace(at, key.size(), value);
  };
  fill("{routine}", name);
  fill("{id_table}", "gisdb:ann.i12");
  return text;
}

class InformixGenerators : public ifxtest::StoreTest {
 protected:
  InformixGenerators() { user_ = "ann"; }
  void SetUp() override {
    StoreTest::SetUp();
    reg_.registration_id = 12;
    vyr::core::wcopy(reg_.database_name, DB_REGINFO_NAME_LEN, u"gisdb");
    vyr::core::wcopy(reg_.owner, DB_REGINFO_NAME_LEN, u"ann");
  }
  void expect(const std::string& sql, int on) { expect_on(sql, on); }
  void expect_routines_and_row(const char* type, const char* first) {
    expect(routine("registration_get_ids", "ann.i12_get_ids"), secondary());
    expect(routine("registration_return_ids", "ann.i12_return_ids"), secondary());
    expect(std::string("INSERT INTO gisdb:ann.i12 (id_type, base_id, num_ids, last_id) VALUES      (") + type + ", " +
               first + ", -1, " + first + ")",
           secondary());
  }
  DB_REGINFO reg_{};
};

TEST_F(InformixGenerators, ANewIdTableGetsItsRoutinesItsOpenEndedRowAndNoPublicAccess) {
  expect(kCreate, secondary());
  expect_routines_and_row("2", "1");
  expect("REVOKE ALL ON gisdb:ann.i12 FROM PUBLIC", secondary());
  EXPECT_EQ(vyr::informix::db_generator_create(inst_, 1, &reg_, 1), 0) << "type 1 is stored as 2";

  // A second type: the table and routines are there already, and so may the row be.
  expect(kCreate, secondary());
  odbc_.fail("42S01", -310, "Table (ann.i12) already exists in database.");
  expect("SELECT id_type, base_id, num_ids, last_id from gisdb:ann.i12", secondary());
  expect(routine("registration_get_ids", "ann.i12_get_ids"), secondary());
  odbc_.fail("HY000", -673, "Cannot create routine: a routine of that name exists.");
  expect(routine("registration_return_ids", "ann.i12_return_ids"), secondary());
  odbc_.fail("HY000", -673, "Cannot create routine: a routine of that name exists.");
  expect("INSERT INTO gisdb:ann.i12 (id_type, base_id, num_ids, last_id) VALUES      (1001, 50, -1, 50)",
         secondary());
  odbc_.fail("23000", -268, "Unique constraint (ann.i12_pk) violated.");
  expect("REVOKE ALL ON gisdb:ann.i12 FROM PUBLIC", secondary());
  EXPECT_EQ(vyr::informix::db_generator_create(inst_, 1001, &reg_, 50), 0);

  // Only row, raster, band and document ids.
  for (int32_t type : {0, 5, 1000}) EXPECT_EQ(vyr::informix::db_generator_create(inst_, type, &reg_, 1), QO_FAILURE);
}

// A registration's missing generator is made by its table's owner alone (a new history
// registration's first fill among them); another user's stands, nothing sent.
TEST_F(InformixGenerators, OnlyTheOwnerMakesARegistrationsMissingGenerator) {
  expect(kCreate, secondary());
  expect_routines_and_row("2", "1");
  expect("REVOKE ALL ON gisdb:ann.i12 FROM PUBLIC", secondary());
  EXPECT_EQ(db_shared_state_store().registration_ids_init(inst_, &reg_), 0);
  vyr::core::wcopy(reg_.owner, DB_REGINFO_NAME_LEN, u"bob");
  EXPECT_EQ(db_shared_state_store().registration_ids_init(inst_, &reg_), QO_NOT_OWNER);
}

// The id table takes the business table's storage of the registration's keyword, read
// with DEFAULTS behind it; a keyword without rows of its own makes nothing.
TEST_F(InformixGenerators, AKeywordsBusinessStorageGoesOnTheIdTable) {
  const char* const rows =
      "SELECT keyword, parameter_name, config_string FROM VYRSCRIPT:vyr.dbtune WHERE keyword = ? OR keyword = ? "
      "ORDER BY parameter_name";
  vyr::core::wcopy(reg_.config_keyword, DB_REGINFO_NAME_LEN, u"GIS_IMAGES");
  odbc_.expect(rows);
  odbc_.binds({"GIS_IMAGES", "DEFAULTS"});
  odbc_.row({"DEFAULTS", "B_STORAGE", "EXTENT SIZE 16 NEXT SIZE 16 LOCK MODE ROW"});
  odbc_.row({"GIS_IMAGES", "B_STORAGE", "IN dbs2 EXTENT SIZE 32"});
  expect(std::string(kCreate) + " IN dbs2 EXTENT SIZE 32", secondary());
  expect_routines_and_row("3", "7");
  expect("REVOKE ALL ON gisdb:ann.i12 FROM PUBLIC", secondary());
  EXPECT_EQ(vyr::informix::db_generator_create(inst_, 3, &reg_, 7), 0);

  vyr::core::wcopy(reg_.config_keyword, DB_REGINFO_NAME_LEN, u"GIS_NONE");
  odbc_.expect(rows);
  odbc_.binds({"GIS_NONE", "DEFAULTS"});
  odbc_.row({"DEFAULTS", "B_STORAGE", "EXTENT SIZE 16 NEXT SIZE 16 LOCK MODE ROW"});
  EXPECT_EQ(vyr::informix::db_generator_create(inst_, 3, &reg_, 7), QO_DBTUNE_KEYWORD_NOTFOUND);
}

// A registration's row ids start above the largest its table holds, never below its
// minimum id: a table registered with rows of its own is not handed their ids again.
TEST_F(InformixGenerators, RowIdsStartAboveTheTablesLargestId) {
  vyr::core::wcopy(reg_.table_name, DB_REGINFO_TABLE_LEN, u"parcels");
  vyr::core::wcopy(reg_.rowid_column, DB_REGINFO_NAME_LEN, u"objectid");
  struct Case {
    const char* largest;
    int64_t minimum;
    const char* first;
  } cases[] = {{"7", 1, "8"}, {"7", 20, "20"}, {nullptr, 0, "1"}};
  for (const Case& c : cases) {
    reg_.minimum_id = c.minimum;
    expect("SELECT MAX(objectid) FROM   ann.parcels", first_);
    odbc_.column("(max)", SQL_BIGINT, 19, 0, true);
    odbc_.row({c.largest});
    expect(kCreate, secondary());
    expect_routines_and_row("2", c.first);
    expect("REVOKE ALL ON gisdb:ann.i12 FROM PUBLIC", secondary());
    EXPECT_EQ(db_shared_state_store().registration_ids_init(inst_, &reg_), 0) << c.first << odbc_.faults();
    odbc_.reset();
  }
}

TEST_F(InformixGenerators, AnotherOwnersTableIsClearedByItsOwnNameAndDroppedOnlyWhenEmpty) {
  // Connected as ann, clearing bob's registration 12: bob's table, never ann's own i12.
  vyr::core::wcopy(reg_.owner, DB_REGINFO_NAME_LEN, u"bob");
  expect("DELETE FROM gisdb:bob.i12 WHERE id_type = 3", secondary());
  expect("SELECT COUNT(*) FROM gisdb:bob.i12", secondary());
  odbc_.column("(count(*))", SQL_INTEGER, 10, 0, false);
  odbc_.row({"2"});
  EXPECT_EQ(vyr::informix::db_generator_clear_ids(inst_, 3, &reg_), 0) << "other types keep the table";

  expect("DELETE FROM gisdb:bob.i12 WHERE id_type = 2", secondary());
  expect("SELECT COUNT(*) FROM gisdb:bob.i12", secondary());
  odbc_.column("(count(*))", SQL_INTEGER, 10, 0, false);
  odbc_.row({"0"});
  expect("DROP TABLE gisdb:bob.i12", secondary());
  expect("DROP PROCEDURE bob.i12_get_ids", first_);
  odbc_.fail("HY000", -674, "Routine (i12_get_ids) can not be resolved.");
  expect("DROP PROCEDURE bob.i12_return_ids", first_);
  EXPECT_EQ(vyr::informix::db_generator_clear_ids(inst_, 2, &reg_), 0) << "a routine already gone is no failure";

  // A table that is gone has nothing to clear.
  expect("DELETE FROM gisdb:bob.i12 WHERE id_type = 2", secondary());
  odbc_.fail("42S02", -206, "The specified table (bob.i12) is not in the database.");
  EXPECT_EQ(vyr::informix::db_generator_clear_ids(inst_, 2, &reg_), 0);
}

TEST_F(InformixGenerators, TheOpenEndedRowIsMovedAfterTheReturnedRangesGo) {
  auto& store = db_shared_state_store();
  expect("DELETE FROM gisdb:ann.i12 WHERE id_type = 2     AND num_ids != -1", secondary());
  expect("UPDATE gisdb:ann.i12 SET base_id = 900 WHERE id_type = 2", secondary());
  EXPECT_EQ(store.registration_ids_set_base(inst_, u"gisdb", u"ann", 12, 2, 900), 0);
  expect("DELETE FROM gisdb:ann.i12 WHERE id_type = 3 AND num_ids <> -1", secondary());
  odbc_.no_data();
  expect("UPDATE gisdb:ann.i12 SET base_id = 5000000000, last_id = 5000000000 WHERE id_type = 3", secondary());
  odbc_.no_data();
  EXPECT_EQ(store.registration_ids_reset(inst_, u"gisdb", u"ann", 12, 3, 5000000000LL), 0)
      << "no open-ended row: ids never asked for, nothing to reset";
  const std::string s = std::to_string(secondary());
  // Each statement that changed rows commits: ranges that went stay gone, so no id goes
  // out twice.
  const std::string c = "commit " + s + ";";
  EXPECT_EQ(odbc_.transactions(), c + c);

  // A registration that has drawn no ids has no id table yet: a reset finds nothing to
  // move (its first draw makes the table at the minimum); a base to set is still refused.
  odbc_.reset();
  expect("DELETE FROM gisdb:ann.i12 WHERE id_type = 2 AND num_ids <> -1", secondary());
  odbc_.fail("42S02", -206, "The specified table (ann.i12) is not in the database.");
  EXPECT_EQ(store.registration_ids_reset(inst_, u"gisdb", u"ann", 12, 2, 1), 0);
  EXPECT_EQ(inst_->common.xerr.dbms_code, 0);
  expect("DELETE FROM gisdb:ann.i12 WHERE id_type = 2     AND num_ids != -1", secondary());
  odbc_.fail("42S02", -206, "The specified table (ann.i12) is not in the database.");
  EXPECT_EQ(store.registration_ids_set_base(inst_, u"gisdb", u"ann", 12, 2, 900), QO_TABLE_NOEXIST);
  // The same missing row refuses a move of the base: the ids it would skip were never
  // handed out from it.
  expect("DELETE FROM gisdb:ann.i12 WHERE id_type = 3     AND num_ids != -1", secondary());
  odbc_.no_data();
  expect("UPDATE gisdb:ann.i12 SET base_id = 7 WHERE id_type = 3", secondary());
  odbc_.no_data();
  EXPECT_EQ(store.registration_ids_set_base(inst_, u"gisdb", u"ann", 12, 3, 7), QO_TABLE_NOEXIST);
}

TEST_F(InformixGenerators, SequencesAnswerTheirNextValueAndAMissingOneIsNamed) {
  int64_t value = -1;
  const char* current = "SELECT vyr.layer_id_generator.CURRVAL FROM sysmaster:informix.sysdual";
  const char* next = "SELECT vyr.layer_id_generator.NEXTVAL FROM sysmaster:informix.sysdual";
  // No value yet in this session: the next one is the answer.
  expect(current, first_);
  odbc_.fail("HY000", -8315, "Sequence (vyr.layer_id_generator) CURRVAL is not yet defined in this session.");
  expect(next, first_);
  odbc_.column("(expression)", SQL_BIGINT, 19, 0, false);
  odbc_.row({"17"});
  EXPECT_EQ(vyr::informix::db_sequence_get_current(inst_, u"vyr.layer_id_generator", &value), 0);
  EXPECT_EQ(value, 17);
  int32_t increment = -1;
  expect("SELECT INCREMENT FROM syssequences WHERE tabid = (SELECT tabid FROM systables WHERE tabname = ?)", first_);
  odbc_.binds({"no_such_seq"});
  odbc_.column("increment", SQL_INTEGER, 10, 0, false);
  EXPECT_EQ(vyr::informix::db_sequence_get_increment(inst_, u"vyr.\"no_such_seq\"", &increment),
            QO_SEQUENCE_NOEXIST);
  EXPECT_EQ(increment, 0);
  EXPECT_EQ(vyr::core::wstr(vyr::informix::db_sequence_make_rowid_name(&reg_).c_str()), u"gisdb:ann.R12");
}

}  // namespace
