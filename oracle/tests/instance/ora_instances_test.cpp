// The instances table of the master schema over the scripted client: the scan (rows in
// order, its end, next without a start, a failure that leaves it closed), the checks
// built on it, the count, and the tables this schema owns in other registries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "instance/ora_instances.h"
#include "vyr/backend/admin_entries.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace ora_instances_test {

using testing::OraInstanceTest;

const std::string kScan =
    "SELECT instance_id,UPPER(instance_name),creation_date,status FROM VYR.instances WHERE instance_name in (select "
    "username from all_users)";

class OraInstancesTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"GIS";
    inst.current_user = u"GIS";
  }
  void TearDown() override {
    db_instance_scan_free(&inst);
    OraInstanceTest::TearDown();
  }
  void scan_rows(const std::string& condition, const std::vector<std::vector<const char*>>& rows) {
    script.expect((kScan + condition + " ORDER BY instance_id").c_str());
    script.column("INSTANCE_ID", SQLT_NUM, 22);
    script.column("UPPER(INSTANCE_NAME)", SQLT_CHR, 32);
    script.column("CREATION_DATE", SQLT_DAT, 7);
    script.column("STATUS", SQLT_NUM, 22);
    for (const auto& r : rows) script.row(r);
  }
  void next() {
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
};

TEST_F(OraInstancesTest, TheScanHandsOutEveryRowThenEnds) {
  DB_INSTANCE_INFO row{};
  EXPECT_EQ(DB_instance_scan(&inst, 2, &row), QO_SCAN_NOT_OPEN) << "next without a start";
  std::vector<std::vector<std::string>> texts;
  for (int i = 1; i <= 100; ++i) texts.push_back({std::to_string(i), "U" + std::to_string(i), "2024-03-05 12:34:56", "1"});
  std::vector<std::vector<const char*>> rows;
  for (const auto& t : texts) rows.push_back({t[0].c_str(), t[1].c_str(), t[2].c_str(), t[3].c_str()});
  scan_rows("", rows);
  ASSERT_EQ(DB_instance_scan(&inst, 1, &row), 0);
  EXPECT_EQ(row.id, 1);
  EXPECT_EQ(vyr::core::narrow(row.schema), "U1");
  EXPECT_EQ(vyr::core::narrow(row.name), "U1");
  int calls = 1;
  int rc = 0;
  while ((rc = DB_instance_scan(&inst, 2, &row)) == 0) ++calls;
  EXPECT_EQ(calls, 100);
  EXPECT_EQ(rc, QO_NO_MORE_ROWS) << "the 101st call";
  EXPECT_EQ(row.id, 0) << "the record is cleared at the end";
  EXPECT_EQ(DB_instance_scan(&inst, 2, &row), QO_SCAN_NOT_OPEN) << "the end closes the scan";
  next();

  // A DBMS failure closes the scan; ending a closed scan is harmless.
  script.expect((kScan + " ORDER BY instance_id").c_str());
  script.fail(942, "ORA-00942: table or view does not exist");
  EXPECT_NE(DB_instance_scan(&inst, 1, &row), 0);
  EXPECT_EQ(DB_instance_scan(&inst, 2, &row), QO_SCAN_NOT_OPEN);
  EXPECT_EQ(DB_instance_scan(&inst, 3, &row), 0);
}

// Whether this schema has a row, or another one does: one scan each, with its condition.
TEST_F(OraInstancesTest, TheChecksOfThisAndOtherRows) {
  const struct {
    int (*check)(DB_INSTANCE*);
    const char* condition;
    bool row;
  } cases[] = {{DB_instance_instancename_exists, " AND  INSTANCE_NAME='GIS'  ", true},
               {DB_instance_instancename_exists, " AND  INSTANCE_NAME='GIS'  ", false},
               {DB_instance_dependent_instances_exist, " AND  INSTANCE_NAME != 'GIS'  ", true},
               {DB_instance_dependent_instances_exist, " AND  INSTANCE_NAME != 'GIS'  ", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.condition);
    scan_rows(c.condition, c.row ? std::vector<std::vector<const char*>>{{"2", "GIS", "2024-03-05 12:34:56", "1"}}
                                 : std::vector<std::vector<const char*>>{});
    EXPECT_EQ(c.check(&inst), c.row ? 1 : 0);
    DB_INSTANCE_INFO row{};
    EXPECT_EQ(DB_instance_scan(&inst, 2, &row), QO_SCAN_NOT_OPEN) << "the check ends its scan";
    next();
  }
  // A quote in the schema name stays inside the literal.
  inst.admin_schema = u"O'NEIL";
  scan_rows(" AND  INSTANCE_NAME='O''NEIL'  ", {});
  EXPECT_EQ(DB_instance_instancename_exists(&inst), 0);
  next();
  VYRWCHAR name[33] = {};
  ASSERT_EQ(DB_instance_get_schema_name(&inst, name), 0);
  EXPECT_EQ(vyr::core::narrow(name), "O'NEIL");
}

TEST_F(OraInstancesTest, TheCountAndItsFailure) {
  script.expect("SELECT COUNT(*) FROM VYR.INSTANCES");
  script.row({"3"});
  int32_t count = -1;
  ASSERT_EQ(DB_instance_get_instances_count(&inst, &count), 0);
  EXPECT_EQ(count, 3);
  next();
  script.expect("SELECT COUNT(*) FROM VYR.INSTANCES");
  script.fail(942, "ORA-00942: table or view does not exist");
  EXPECT_EQ(DB_instance_get_instances_count(&inst, &count), QO_TABLE_NOEXIST);
  EXPECT_EQ(count, 0);
  EXPECT_NE(log_text().find("DBMS error code: "), std::string::npos);
}

// Every kwexstore's registry is asked for this schema's tables; this schema's own
// count is not added. A failed count ends the scan with -51.
TEST_F(OraInstancesTest, RegisteredDataInOtherInstancesIsAddedUp) {
  scan_rows("", {{"1", "VYR", "2024-03-05 12:34:56", "1"},
                 {"2", "GIS", "2024-03-05 12:34:56", "1"},
                 {"3", "MAP", "2024-03-05 12:34:56", "1"}});
  for (const auto& [schema, n] : std::vector<std::pair<const char*, const char*>>{{"VYR", "2"}, {"GIS", "5"},
                                                                                  {"MAP", "1"}}) {
    script.expect((std::string("select count(*) FROM ") + schema + ".table_registry where owner = :owner ").c_str());
    script.binds({":owner 1/6=GIS"});
    script.row({n});
  }
  int32_t count = 10;
  ASSERT_EQ(DB_instance_hasregdata_inother_instances(&inst, &count), 0);
  EXPECT_EQ(count, 13) << "added to the caller's count";
  next();

  scan_rows("", {{"1", "VYR", "2024-03-05 12:34:56", "1"}, {"3", "MAP", "2024-03-05 12:34:56", "1"}});
  script.expect("select count(*) FROM VYR.table_registry where owner = :owner ");
  script.fail(1031, "ORA-01031: insufficient privileges");
  count = 0;
  EXPECT_EQ(DB_instance_hasregdata_inother_instances(&inst, &count), QO_DB_IO_ERROR);
  DB_INSTANCE_INFO row{};
  EXPECT_EQ(DB_instance_scan(&inst, 2, &row), QO_SCAN_NOT_OPEN);
}

// Every kwexstore's process table adds its rows; a failed count ends with its code.
TEST_F(OraInstancesTest, ConnectionsOfEveryKwexstoreAreAddedUp) {
  scan_rows("", {{"1", "VYR", "2024-03-05 12:34:56", "1"}, {"2", "GIS", "2024-03-05 12:34:56", "1"}});
  script.expect("SELECT COUNT(*) FROM VYR.PROCESS_INFORMATION");
  script.row({"1"});
  script.expect("SELECT COUNT(*) FROM GIS.PROCESS_INFORMATION");
  script.row({"2"});
  int32_t count = -1;
  ASSERT_EQ(DB_instance_has_connections(&inst, &count), 0);
  EXPECT_EQ(count, 3);
  next();
  scan_rows("", {{"1", "VYR", "2024-03-05 12:34:56", "1"}, {"2", "GIS", "2024-03-05 12:34:56", "1"}});
  script.expect("SELECT COUNT(*) FROM VYR.PROCESS_INFORMATION");
  script.fail(942, "ORA-00942: table or view does not exist");
  EXPECT_EQ(DB_instance_has_connections(&inst, &count), QO_TABLE_NOEXIST);
  DB_INSTANCE_INFO row{};
  EXPECT_EQ(DB_instance_scan(&inst, 2, &row), QO_SCAN_NOT_OPEN);
}

TEST_F(OraInstancesTest, ARowDeletedThroughThePackage) {
  const std::string block =
      "BEGIN /* Wendal plsql */ VYR.instances_util.delete_instances(:instance_id); :sql_code := VYR.vyr_util.QO_SUCCESS; "
      "EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;";
  for (const auto& [code, rc] : std::vector<std::pair<const char*, int>>{{"0", 0}, {"-20220", -220}, {"-1", -51}}) {
    SCOPED_TRACE(code);
    script.expect(block.c_str());
    script.binds({":instance_id 3/4=4; :sql_code 3/4=0; :error_string 5/1024="});
    script.output(":sql_code", code);
    EXPECT_EQ(DB_sp_instances_def_delete(&inst, 4), rc);
    if (rc != 0)
      EXPECT_EQ(vyr::core::narrow(inst.common.xerr.message),
                "Error executing stored procedure VYR.instances_util.delete_instances");
    next();
  }
}

// A schema that already holds a kwexstore is refused; a missing instances table is the
// statement layer's code.
TEST_F(OraInstancesTest, ANewSchemaMustNotHoldAKwexstore) {
  const char* sql = "SELECT COUNT(*) FROM  VYR.instances WHERE UPPER(INSTANCE_NAME)=UPPER('GIS')";
  for (const auto& [n, rc] : std::vector<std::pair<const char*, int>>{{"0", 0}, {"1", QO_SCHEMA_EXISTS}, {nullptr, 0}}) {
    script.expect(sql);
    script.column("COUNT(*)", SQLT_NUM, 22);
    script.row({n});
    EXPECT_EQ(DB_check_user_schema(&inst), rc);
    next();
  }
  script.expect(sql);
  script.fail(942, "ORA-00942: table or view does not exist");
  EXPECT_EQ(DB_check_user_schema(&inst), QO_TABLE_NOEXIST);
}


// Who may register tables in this instance's registry: the admin always; in the master
// a user without an instance of his own, or one already owning tables there; in another
// user's instance only a user owning tables there. The registry is asked as the scan
// finds the user's own row, or once after it.
TEST_F(OraInstancesTest, WhoMayRegisterTablesHere) {
  const char* owns_any = "select 1 from {}.table_registry where owner = upper(:owner_in)";
  const char* owns_count = "select count(*) from {}.table_registry where owner = upper(:owner_in)";
  struct Case {
    const char* what;
    const char16_t* admin;
    std::vector<const char*> instances;  // the scan's rows
    const char* query;                    // the registry's question, or none
    const char* answer;                   // its row, or none
    int rc;
  } cases[] = {
      {"the admin", u"ED", {}, nullptr, nullptr, 0},
      {"the master, a user with his own instance and no tables here", u"VYR", {"VYR", "ED"}, owns_any, nullptr,
       QO_USER_HAS_OWN_INSTANCE},
      {"the master, a user with his own instance and tables here", u"VYR", {"VYR", "ED", "MAP"}, owns_any, "1", 0},
      {"the master, a user without an instance", u"VYR", {"VYR", "MAP"}, nullptr, nullptr, 0},
      {"another user's instance, a user with his own", u"MAP", {"VYR", "ED", "MAP"}, owns_any, nullptr,
       QO_USER_NOT_IN_INSTANCE},
      {"another user's instance, a user without one who owns nothing there", u"MAP", {"VYR", "MAP"}, owns_count, "0",
       QO_USER_NOT_IN_INSTANCE},
      {"another user's instance, a user without one who owns tables there", u"MAP", {"VYR", "MAP"}, owns_count, "2",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    inst.admin_schema = c.admin;
    inst.current_user = u"ED";
    std::vector<std::vector<const char*>> rows;
    int id = 0;
    static const char* ids[] = {"1", "2", "3"};
    for (const char* n : c.instances) rows.push_back({ids[id++], n, "2024-03-05 12:34:56", "1"});
    if (std::u16string(c.admin) != u"ED") scan_rows("", rows);
    if (c.query) {
      std::string sql = c.query;
      sql.replace(sql.find("{}"), 2, vyr::core::narrow(c.admin));
      script.expect(sql.c_str());
      script.binds({":owner_in 1/4=ED"});
      script.column("N", SQLT_NUM, 22);
      if (c.answer) script.row({c.answer});
    }
    EXPECT_EQ(db_instance_check_user(&inst), c.rc);
    DB_INSTANCE_INFO row{};
    EXPECT_EQ(DB_instance_scan(&inst, 2, &row), QO_SCAN_NOT_OPEN) << "the check ends its scan";
    next();
  }
  // The registry's failure: -51 with its line.
  inst.admin_schema = u"VYR";
  inst.current_user = u"ED";
  scan_rows("", {{"1", "VYR", "2024-03-05 12:34:56", "1"}, {"2", "ED", "2024-03-05 12:34:56", "1"}});
  script.expect("select 1 from VYR.table_registry where owner = upper(:owner_in)");
  script.fail(1031, "ORA-01031: insufficient privileges");
  EXPECT_EQ(db_instance_check_user(&inst), QO_DB_IO_ERROR);
  EXPECT_NE(log_text().find("db_instance_check_user() OCI bind error (1031).\n"), std::string::npos) << log_text();
}

// A name in the instances table that no schema can have never reaches a statement; one
// that needs quotes is quoted.
TEST_F(OraInstancesTest, SchemaNamesFromTheTableAreCheckedAndQuoted) {
  scan_rows("", {{"1", "VYR", "2024-03-05 12:34:56", "1"}, {"2", "GIS-2", "2024-03-05 12:34:56", "1"}});
  script.expect("SELECT COUNT(*) FROM VYR.PROCESS_INFORMATION");
  script.row({"1"});
  script.expect("SELECT COUNT(*) FROM \"GIS-2\".PROCESS_INFORMATION");
  script.row({"2"});
  int32_t count = -1;
  ASSERT_EQ(DB_instance_has_connections(&inst, &count), 0);
  EXPECT_EQ(count, 3);
  next();
  const char* hostile = "GIS\".T; DROP USER X; --";
  scan_rows("", {{"2", hostile, "2024-03-05 12:34:56", "1"}});
  EXPECT_EQ(DB_instance_has_connections(&inst, &count), QO_INVALID_NAME);
  next();
  scan_rows("", {{"2", hostile, "2024-03-05 12:34:56", "1"}});
  count = 0;
  EXPECT_EQ(DB_instance_hasregdata_inother_instances(&inst, &count), QO_INVALID_NAME);
  DB_INSTANCE_INFO row{};
  EXPECT_EQ(DB_instance_scan(&inst, 2, &row), QO_SCAN_NOT_OPEN);
}

}  // namespace ora_instances_test
}  // namespace vyr::ora
