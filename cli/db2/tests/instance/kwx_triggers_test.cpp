// The item tables' change-count triggers made again by the upgrade: an existing trigger
// dropped first, a table that is not there passed over, one commit at the end or a
// rollback at the first failure.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

namespace {

using db2test::scripted_db2;

// Item types left out of the count. The list is spliced into each trigger's WHEN as NOT IN, so a
// row of one of these five types changes no counter.
constexpr const char* kItemTypes =
    "'{4ED4A58E-621F-4043-95ED-850FBA45FCBC}', '{D98421EB-D582-4713-9484-43304D0810F6}', "
    "'{DC64B6E4-DC0F-43BD-B4F5-F22385DCF055}', '{5B966567-FB87-4DDE-938B-B4B37423539D}', "
    "'{D86502F9-9758-45C6-9D23-6DD1A0107B47}'";

class Db2KwxTriggers : public db2test::Db2OpenTest {
 protected:
  void SetUp() override { open_as("VYR", u"vyr"); }
  // Scripts the catalog's answer to whether a trigger exists. The count decides what must follow:
  // after "1" the test expects a DROP before the CREATE, after "0" the CREATE alone.
  void expect_trigger_count(const std::string& name, const char* count) {
    scripted_db2().expect("SELECT COUNT(*) FROM SYSCAT.TRIGGERS WHERE TRIGSCHEMA = ? AND TRIGNAME = ?");
    scripted_db2().binds({"VYR", name});
    scripted_db2().column("1", SQL_BIGINT, 19, 0, false);
    scripted_db2().row({count});
  }
  // Builds the full CREATE TRIGGER text for one event. The row is called N whether it is the NEW
  // or the OLD one, so the type filter and the body are the same for all three triggers. The body
  // adds 1 to the KWX_ITEMS counter, or inserts it with 1 when it has no row yet.
  static std::string trigger(const std::string& name, const char* event, const char* referencing) {
    return "CREATE TRIGGER VYR." + name + " AFTER " + event + " ON VYR.KWX_ITEMS REFERENCING " + referencing +
           " AS N FOR EACH ROW MODE DB2SQL WHEN (N.TYPE NOT IN (" + kItemTypes +
           ")) BEGIN ATOMIC IF EXISTS (SELECT 1 FROM VYR.KWX_TABLES_LAST_MODIFIED WHERE table_name = 'KWX_ITEMS') "
           "THEN UPDATE VYR.KWX_TABLES_LAST_MODIFIED SET last_modified_count = last_modified_count + 1 WHERE "
           "table_name = 'KWX_ITEMS'; ELSE INSERT INTO VYR.KWX_TABLES_LAST_MODIFIED (table_name, "
           "last_modified_count) VALUES ('KWX_ITEMS', 1); END IF; END";
  }
};

TEST_F(Db2KwxTriggers, EachItemTableGetsItsThreeTriggersAgain) {
  auto& odbc = scripted_db2();
  odbc.expect("SELECT * FROM GISDB.VYR.KWX_ITEMS");
  expect_trigger_count("KWX_ITEMS_TAB_TR_U", "1");
  odbc.expect("DROP TRIGGER VYR.KWX_ITEMS_TAB_TR_U");
  odbc.expect(trigger("KWX_ITEMS_TAB_TR_U", "UPDATE", "NEW").c_str());
  expect_trigger_count("KWX_ITEMS_TAB_TR_I", "0");
  odbc.expect(trigger("KWX_ITEMS_TAB_TR_I", "INSERT", "NEW").c_str());
  expect_trigger_count("KWX_ITEMS_TAB_TR_D", "0");
  // A delete trigger has no new row to look at, so N must stand for the OLD one here.
  odbc.expect(trigger("KWX_ITEMS_TAB_TR_D", "DELETE", "OLD").c_str());
  // No relationships table in this schema: nothing made for it.
  odbc.expect("SELECT * FROM GISDB.VYR.KWX_ITEMRELATIONSHIPS");
  // The failure comes at prepare and is taken as an answer, not an error: the call still returns 0
  // and commits.
  odbc.fail_prepare("42S02", -204, "KWX_ITEMRELATIONSHIPS is an undefined name");
  // The transaction log keeps growing during a test, so only what follows this mark belongs to the
  // upgrade.
  const size_t mark = odbc.transactions().size();
  RELEASE_RECORD old{};
  old.release = 102000;
  ASSERT_EQ(DB_kwx_tab_schema_upgrade(inst_, &old), 0);
  EXPECT_EQ(odbc.transactions().substr(mark), "commit " + std::to_string(primary_) + ";");
}

TEST_F(Db2KwxTriggers, AFailedTriggerRollsTheUpgradeBack) {
  auto& odbc = scripted_db2();
  odbc.expect("SELECT * FROM GISDB.VYR.KWX_ITEMS");
  expect_trigger_count("KWX_ITEMS_TAB_TR_U", "0");
  odbc.expect(trigger("KWX_ITEMS_TAB_TR_U", "UPDATE", "NEW").c_str());
  // The very first CREATE fails, and nothing is scripted after it: the insert and delete triggers
  // and the relationships table must not be tried.
  odbc.fail("42704", -204, "VYR.KWX_TABLES_LAST_MODIFIED is an undefined name");
  const size_t mark = odbc.transactions().size();
  RELEASE_RECORD old{};
  EXPECT_EQ(DB_kwx_tab_schema_upgrade(inst_, &old), QO_TABLE_NOEXIST);
  EXPECT_EQ(odbc.transactions().substr(mark), "rollback " + std::to_string(primary_) + ";");
  // The caller gets the translated code, while the extended error keeps DB2's own -204.
  EXPECT_EQ(inst_->common.xerr.dbms_code, -204);
}

}  // namespace
