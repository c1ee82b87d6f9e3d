// The explain snapshot switch: its two texts on the primary connection, no commit, and a
// refusal that becomes the extended error.
#include <string>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "statement/db2_analyze.h"
#include "vyr/errors.h"

namespace {

using db2test::scripted_db2;
using vyr::db2::db_analyze_sql;

// Opens as an ordinary user, since the switch is a setting of the user's own session and must run
// on the primary connection to affect it.
class Db2Analyze : public db2test::Db2OpenTest {
 protected:
  void SetUp() override { open_as("EDITOR1", u"editor1"); }
};

TEST_F(Db2Analyze, TheSnapshotSwitchesOnAndOffOnThePrimary) {
  // The whole transaction log is compared before and after, so a rollback would fail the test just
  // as a commit would.
  const std::string before = scripted_db2().transactions();
  scripted_db2().expect("SET CURRENT EXPLAIN SNAPSHOT YES");
  scripted_db2().on_connection(primary_);
  EXPECT_EQ(db_analyze_sql(inst_, true), 0);
  scripted_db2().expect("SET CURRENT EXPLAIN SNAPSHOT NO");
  scripted_db2().on_connection(primary_);
  EXPECT_EQ(db_analyze_sql(inst_, false), 0);
  EXPECT_EQ(scripted_db2().transactions(), before) << "a session switch commits nothing";
}

TEST_F(Db2Analyze, ARefusalIsTheExtendedError) {
  scripted_db2().expect("SET CURRENT EXPLAIN SNAPSHOT YES");
  // The caller gets the general I/O code, and the DBMS's own -219 stays readable in the extended
  // error.
  scripted_db2().fail("42704", -219, "The required explain table EXPLAIN_INSTANCE does not exist.");
  EXPECT_EQ(db_analyze_sql(inst_, true), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, -219);
  // A null instance is refused before a statement is sent; none is scripted for this call.
  EXPECT_EQ(db_analyze_sql(nullptr, true), QO_INVALID_POINTER);
}

}  // namespace
