// The installation's test of the shared-state tables on Informix: every lock table with
// its lock_time, the process table with its old constraint dropped on the way, the stamp
// tables present; the first table that fails the test stops it with its code.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "store_fixture.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

namespace {

// Counts the constraints of one name on one table. The constraint and table names are lowered by
// the statement itself, while the owner is compared exactly as bound.
constexpr const char* kProcessUkLookup =
    "SELECT COUNT(*) FROM sysobjstate so, systables t WHERE so.objtype = 'C' AND so.name = LOWER(?) AND so.tabid = "
    "t.tabid AND t.tabname = LOWER(?) AND t.owner = ?";

class InformixSharedSetup : public ifxtest::StoreTest {
 protected:
  // The first connection cannot be written as the default argument, since first_ is a member of
  // the object; 0 stands for it instead.
  void expect(const std::string& sql, int on = 0) { expect_on(sql, on ? on : first_); }
};

TEST_F(InformixSharedSetup, TheTestFindsEachTableAndDropsTheProcessTablesOldConstraint) {
  struct Case {
    const char* what;
    const char* constraint_count;  // null: the lookup fails
    const char* failing;           // the table whose test fails as missing (null: none)
    int result;
  };
  const std::vector<Case> cases = {
      {"current", "0", nullptr, 0},
      {"the old constraint", "1", nullptr, 0},
      {"an unreadable catalogue", nullptr, nullptr, QO_DB_IO_ERROR},
      {"an old lock table", "0", "state_locks", QO_COLUMN_NOEXIST},
      {"no stamps table", "0", "tables_modified", QO_TABLE_NOEXIST},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    odbc_.reset();
    // The order of this list is the order in which the reads are expected, with the constraint's
    // look-up between process_information and the two stamp tables.
    for (const char* table : {"layer_locks", "state_locks", "table_locks", "object_locks", "process_information",
                              "tables_modified", "lineages_modified"}) {
      const std::string t = table;
      // The four lock tables are asked for their lock_time column, so one that exists without it
      // fails too. The other three only have to be there.
      const bool lock_table = t.find("_locks") != std::string::npos;
      expect(std::string("SELECT ") + (lock_table ? "lock_time" : "*") + " FROM VYRSCRIPT:vyr." + t);
      if (c.failing && t == c.failing) {
        // The error comes at the prepare, before anything is executed. A lock table lacks the
        // column and gives QO_COLUMN_NOEXIST; another table is missing altogether and gives
        // QO_TABLE_NOEXIST. With state_locks failing, the script holds just two statements.
        if (lock_table) odbc_.fail_prepare("S0022", -217, "Column (lock_time) not found in any table in the query.");
        else odbc_.fail_prepare("S0002", -206, "The specified table is not in the database.");
        break;
      }
      if (t != "process_information") continue;
      // The look-up goes to the secondary connection, while the table reads and the ALTER stay on
      // the first.
      expect(kProcessUkLookup, first_ + 1);
      odbc_.binds({"process_uk", "process_information", "vyr"});
      // A failed look-up is not taken as a count of zero: it ends the test with QO_DB_IO_ERROR,
      // and the stamp tables are not read.
      if (!c.constraint_count) {
        odbc_.fail("HY000", -908, "Attempt to connect to database server failed.");
        break;
      }
      odbc_.column("(count(*))", SQL_BIGINT, 19, 0, false);
      // A count of "1" puts the ALTER next in the script, ahead of the stamp tables; "0" goes
      // straight on to them.
      odbc_.row({c.constraint_count});
      if (std::string(c.constraint_count) != "0")
        expect("ALTER TABLE VYRSCRIPT:vyr.process_information DROP CONSTRAINT process_uk");
    }
    EXPECT_EQ(DB_instance_shared_memory_exists(inst_), c.result);
    EXPECT_EQ(odbc_.faults(), "");
  }
}

TEST_F(InformixSharedSetup, TheCreateMakesWhatIsMissingAndReturnsTheFirstFailure) {
  // Creation first counts the table's rows; the missing-table error at the prepare is what leads
  // to the CREATE and is not itself returned.
  expect("SELECT COUNT(*) FROM VYRSCRIPT:vyr.layer_locks");
  odbc_.fail_prepare("42S02", -206, "The specified table is not in the database.");
  expect("CREATE TABLE VYRSCRIPT:vyr.layer_locks (vyr_id INTEGER NOT NULL, layer_id INTEGER NOT NULL, autolock "
         "CHAR(1) NOT NULL, lock_type CHAR(1) NOT NULL, lock_time DATETIME YEAR TO SECOND DEFAULT CURRENT YEAR TO "
         "SECOND NOT NULL, minx INTEGER, miny INTEGER, maxx INTEGER, maxy INTEGER, PRIMARY KEY (vyr_id, layer_id, "
         "autolock, lock_type) CONSTRAINT layer_locks_pk) ");
  odbc_.fail("42000", -273, "No permission to create the table.");
  // make_unique value-initialises the configuration, and the expected CREATE accordingly ends
  // after its closing bracket and a space, with no storage clause.
  const auto st = std::make_unique<DB_SYSTAB_STORAGE_CONFIG>();
  // The refused CREATE of the first table is the last statement scripted, so no other table is
  // tried after it.
  EXPECT_EQ(DB_instance_shared_memory_create(inst_, st.get()), QO_NO_PERMISSIONS);
  EXPECT_EQ(odbc_.faults(), "");
}

}  // namespace
