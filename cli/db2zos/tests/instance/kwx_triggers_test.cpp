// The item tables' change-count triggers on z/OS: each hands the change to
// VYR.VYR_UPDT_LMOD, made on the admin schema's table; an item table that is not there is
// passed over and the next one still gets its triggers; the existing one is found in
// SYSIBM.SYSTRIGGERS and dropped first; one commit at the end.
#include <string>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

namespace {

using db2test::scripted_db2;

constexpr const char* kRelationshipTypes =
    "'{8DB31AF1-DF7C-4632-AA10-3CC44B0C6914}',  '{CC28387C-441F-4D7C-A802-41A160317FE0}',  "
    "'{79CC71C8-B7D9-4141-9014-B6373E236ABB}',  '{D022DE33-45BD-424C-88BF-5B1B6B957BD3}'";

class Db2ZosKwxTriggers : public db2test::Db2OpenTest {
 protected:
  void SetUp() override { open_as("VYR", u"vyr"); }
  void expect_trigger_count(const std::string& name, const char* count) {
    scripted_db2().expect("SELECT COUNT(*) FROM SYSIBM.SYSTRIGGERS WHERE SCHEMA = ? AND NAME = ?");
    scripted_db2().binds({"VYR", name});
    scripted_db2().column("1", SQL_BIGINT, 19, 0, false);
    scripted_db2().row({count});
  }
  static std::string trigger(const std::string& name, const char* event, const char* referencing) {
    return "CREATE TRIGGER VYR." + name + " AFTER " + event + " ON VYR.KWX_ITEMRELATIONSHIPS REFERENCING " +
           referencing + " AS N FOR EACH ROW MODE DB2SQL WHEN (N.TYPE NOT IN (" + kRelationshipTypes +
           ")) BEGIN ATOMIC CALL VYR.VYR_UPDT_LMOD('KWX_ITEMRELATIONSHIPS'); END ";
  }
};

TEST_F(Db2ZosKwxTriggers, ATableThatIsNotThereIsPassedOverAndTheNextGetsItsTriggers) {
  auto& odbc = scripted_db2();
  odbc.expect("SELECT * FROM GISDB.VYR.KWX_ITEMS");
  odbc.fail_prepare("42S02", -204, "KWX_ITEMS is an undefined name");
  odbc.expect("SELECT * FROM GISDB.VYR.KWX_ITEMRELATIONSHIPS");
  expect_trigger_count("KWX_ITEMS_REL_TR_U", "1");
  odbc.expect("DROP TRIGGER VYR.KWX_ITEMS_REL_TR_U");
  odbc.expect(trigger("KWX_ITEMS_REL_TR_U", "UPDATE", "NEW").c_str());
  expect_trigger_count("KWX_ITEMS_REL_TR_I", "0");
  odbc.expect(trigger("KWX_ITEMS_REL_TR_I", "INSERT", "NEW").c_str());
  expect_trigger_count("KWX_ITEMS_REL_TR_D", "0");
  odbc.expect(trigger("KWX_ITEMS_REL_TR_D", "DELETE", "OLD").c_str());
  const size_t mark = odbc.transactions().size();
  RELEASE_RECORD old{};
  ASSERT_EQ(DB_kwx_tab_schema_upgrade(inst_, &old), 0);
  EXPECT_EQ(odbc.transactions().substr(mark), "commit " + std::to_string(primary_) + ";");
  EXPECT_EQ(odbc.statements().find("KWX_TABLES_LAST_MODIFIED"), std::string::npos);
}

}  // namespace
