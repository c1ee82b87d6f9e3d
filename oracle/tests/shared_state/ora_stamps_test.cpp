// Change stamps written through their blocks, as local DATEs of a non-UTC zone, and the
// lineage stamps read back with the tree's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <regex>
#include <string>

#include "vyr/testing/time_zone.h"
#include "../statement/ora_test_instance.h"
#include "shared_state/ora_sm_store.h"
#include "statement/ora_sql_resources.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace {

using testing::OraInstanceTest;

// Drives the store's change-stamp calls against a scripted Oracle client. A test queues the
// expected statement, its binds and its answers, calls the store, then compares the return code,
// the outputs and the error record. The writing blocks catch their own exceptions, so a refusal
// arrives in :sql_code while the client call itself succeeds. The fixture sets a zone with summer
// time before any stamp is computed, because the expected DATE texts are wall times of that zone.
// Cases run in a loop share one script and reset it between them.
constexpr const char* kStampEnd =
    " :sql_code := VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := "
    "SQLERRM; END;";

// The admin schema set here is the VYR prefix in the expected statements, and both it and the zone
// must be in place before a test body calls local().
class OraStampsTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    // One hour ahead of UTC in winter and two in summer, from the last Sunday of March to the last
    // Sunday of October. A DATE written in UTC would show: 2024-07-01 00:00:01 here is 2024-06-30
    // 22:00:01 there.
    zone_.set("CET-1CEST,M3.5.0,M10.5.0/3");
  }
  void TearDown() override {
    // The zone belongs to the whole process, so it is put back before the base fixture ends and
    // later tests run.
    zone_.restore();
    OraInstanceTest::TearDown();
  }
  // Seconds of a local wall time.
  static int64_t local(int y, int mo, int d, int h, int mi, int s) {
    std::tm t{};
    // struct tm counts years from 1900 and months from 0, so March 2024 goes in as 124 and 2.
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    // A negative flag makes mktime work out from the zone whether summer time holds; a fixed 0
    // would move the July case by an hour.
    t.tm_isdst = -1;
    return int64_t(std::mktime(&t));
  }
  vyr::testing::ZoneOfTheCase zone_;
  OraSharedStateStore store;
};

// Each catalogue table by its stamp row's name; the stamp a local DATE, one past 2038
// too; a refusal of the package named with the table.
TEST_F(OraStampsTest, ATableStampGoesThroughTheUtilityPackage) {
  // The array is filled inside the test body, after SetUp, so local() already sees the fixture's
  // zone. The October case falls on the day summer time ends, at an hour that occurs only once.
  struct Case {
    int32_t which;
    const char* name;
    int64_t when;
    const char* date;
  } cases[] = {{SM_STAMP_LAYERS, "LAYERS", local(2024, 3, 5, 12, 34, 56), "2024-03-05 12:34:56"},
               {SM_STAMP_REGISTRY, "TABLE_REGISTRY", local(2024, 7, 1, 0, 0, 1), "2024-07-01 00:00:01"},
               {SM_STAMP_XML_COLUMNS, "VYR_XML_COLUMNS", local(2040, 1, 2, 3, 4, 5), "2040-01-02 03:04:05"},
               {SM_STAMP_RASTER_COLUMNS, "RASTER_COLUMNS", local(2024, 10, 27, 4, 0, 0), "2024-10-27 04:00:00"},
               {SM_STAMP_ARCHIVES, "VYR_ARCHIVES", local(2024, 12, 31, 23, 59, 59), "2024-12-31 23:59:59"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    script.expect((std::string("DECLARE tlm VYR.vyr_util.tlm_record_t;BEGIN /* Wendal plsql */ tlm.table_name := "
                               ":table_name; tlm.time_last_modified := :time_last_modified; "
                               "VYR.vyr_util.set_table_last_modified(tlm);") +
                   kStampEnd)
                      .c_str());
    // The name's length counts its terminator at two bytes a character: LAYERS gives (6 + 1) * 2 =
    // 14, VYR_XML_COLUMNS gives 32. The code and error text are bound with starting values of 0
    // and empty.
    script.binds({":table_name 5/" + std::to_string((std::string(c.name).size() + 1) * 2) + "=" + c.name,
                  ":time_last_modified 12/7=" + std::string(c.date), ":sql_code 3/4=0", ":error_string 5/1024="});
    script.output(":sql_code", "0");
    // The stamp is passed by pointer, so a copy goes in and must come back unchanged when it was
    // given.
    int64_t when = c.when;
    EXPECT_EQ(store.table_touch(&inst, c.which, &when), 0);
    EXPECT_EQ(when, c.when);
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
  script.expect((std::string("DECLARE tlm VYR.vyr_util.tlm_record_t;BEGIN /* Wendal plsql */ tlm.table_name := "
                             ":table_name; tlm.time_last_modified := :time_last_modified; "
                             "VYR.vyr_util.set_table_last_modified(tlm);") +
                 kStampEnd)
                    .c_str());
  script.binds({":table_name 5/14=LAYERS", ":time_last_modified 12/7=2024-03-05 12:34:56", ":sql_code 3/4=0",
                ":error_string 5/1024="});
  // The statement runs, and the block's handler reports the refusal through its outputs. The store
  // has to turn that into QO_DB_IO_ERROR and keep the code with its sign, -1031.
  script.output(":sql_code", "-1031");
  script.output(":error_string", "ORA-01031: insufficient privileges");
  int64_t when = local(2024, 3, 5, 12, 34, 56);
  EXPECT_EQ(store.table_touch(&inst, SM_STAMP_LAYERS, &when), QO_DB_IO_ERROR);
  EXPECT_EQ(std::u16string(inst.common.xerr.message), u"Error executing PL/SQL block to set time last modified for VYR.LAYERS.");
  EXPECT_EQ(inst.common.xerr.dbms_code, -1031);
  script.reset();
  // SM_STAMP_COUNT names no table. After the reset the statement record is empty, so it shows that
  // the bad selector was refused before any SQL was sent.
  EXPECT_EQ(store.table_touch(&inst, SM_STAMP_COUNT, &when), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(script.statements(), "");
}

// Both rows give both stamps; without the lineage's row its stamp is 1; without the
// engine's tables nothing is asked.
TEST_F(OraStampsTest, ALineageStampIsReadWithTheTrees) {
  // Row -1 carries the tree's stamp, so one query answers both questions and the rows must be told
  // apart by name.
  const char* sql =
      "SELECT lineage_name, time_last_modified FROM VYR.LINEAGES_MODIFIED WHERE lineage_name = :lineage_name OR "
      "lineage_name = -1";
  struct Case {
    std::vector<std::vector<const char*>> rows;
    int64_t stamp, tree;
  } cases[] = {
      {{{"6000000000", "2024-03-05 12:34:56"}, {"-1", "2024-03-05 12:35:00"}}, local(2024, 3, 5, 12, 34, 56),
       local(2024, 3, 5, 12, 35, 0)},
      {{{"-1", "2041-03-05 12:35:00"}}, 1, local(2041, 3, 5, 12, 35, 0)},
      {{}, 1, 0},
  };
  for (const Case& c : cases) {
    script.expect(sql);
    script.column("LINEAGE_NAME", SQLT_NUM, 22, 38, 0);
    script.column("TIME_LAST_MODIFIED", SQLT_DAT, 7);
    // 6000000000 does not fit in 32 bits, hence the eight-byte bind.
    script.binds({":lineage_name 3/8=6000000000"});
    for (const auto& r : c.rows) script.row(r);
    // Neither -5 is a possible answer, so a stamp the store failed to set would be noticed even in
    // the case without rows.
    int64_t stamp = -5, tree = -5;
    EXPECT_EQ(store.lineage_time_last_modified_get(&inst, 6000000000, &stamp, &tree), 0);
    EXPECT_EQ(stamp, c.stamp);
    EXPECT_EQ(tree, c.tree);
    script.reset();
  }
  // With system_tables at 0 the call still succeeds and gives the defaults, 1 for the lineage and
  // 0 for the tree.
  inst.system_tables = 0;
  int64_t stamp = -5, tree = -5;
  EXPECT_EQ(store.lineage_time_last_modified_get(&inst, 7, &stamp, &tree), 0);
  EXPECT_EQ(stamp, 1);
  EXPECT_EQ(tree, 0);
  EXPECT_EQ(script.statements(), "");
}

// The block differs from the table's: two plain arguments and no record, with the stamp handed
// over by value.
TEST_F(OraStampsTest, ALineageStampGoesThroughVersionUtil) {
  const std::string block =
      std::string("BEGIN /* Wendal plsql */ VYR.version_util.touch_lineage (:lineage_name,:time_last_modified);") +
      kStampEnd;
  script.expect(block.c_str());
  script.binds({":lineage_name 3/8=6000000000", ":time_last_modified 12/7=2024-03-05 12:34:56", ":sql_code 3/4=0",
                ":error_string 5/1024="});
  script.output(":sql_code", "0");
  EXPECT_EQ(store.lineage_time_last_modified_set(&inst, 6000000000, local(2024, 3, 5, 12, 34, 56)), 0);

  script.expect(block.c_str());
  script.binds({":lineage_name 3/8=-1", ":time_last_modified 12/7=2024-03-05 12:34:56", ":sql_code 3/4=0",
                ":error_string 5/1024="});
  // Codes of the package's own range map to product codes by dropping 20000: -20171 becomes -171,
  // whereas -1403 or -1031 become QO_DB_IO_ERROR in the other tests.
  script.output(":sql_code", "-20171");
  EXPECT_EQ(store.lineage_time_last_modified_set(&inst, -1, local(2024, 3, 5, 12, 34, 56)), -171);
  EXPECT_EQ(std::u16string(inst.common.xerr.message),
            u"Error executing PL/SQL block to set time last modified for lineage -1.");
  EXPECT_NE(log_text().find("Error in DBS_lineage_time_last_modified_set()"), std::string::npos);
  EXPECT_EQ(script.faults(), "");
}

// The owner's routine over VYR.instances (PUBLIC only reads the table): the instance
// and the time bound, its failure named with the instance.
TEST_F(OraStampsTest, AnInstanceStampIsWrittenInItsOwnTransaction) {
  const char* block =
      "BEGIN /* Wendal plsql */ VYR.set_instance_last_modified (:schema_name,:time_last_modified); :sql_code := "
      "VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;";
  // The failing case goes through the same block, binds and call; only the code handed back
  // differs.
  struct Case {
    const char* sql_code;
    int32_t rc;
  } cases[] = {{"0", 0}, {"-1403", QO_DB_IO_ERROR}};
  for (const Case& c : cases) {
    script.expect(block);
    script.binds({":schema_name 5/10=GIS1", ":time_last_modified 12/7=2040-03-05 12:34:56", ":sql_code 3/4=0",
                  ":error_string 5/1024="});
    script.output(":sql_code", c.sql_code);
    EXPECT_EQ(store.instance_time_last_modified_set(&inst, u"GIS1", local(2040, 3, 5, 12, 34, 56)), c.rc);
    if (c.rc) {
      // The message gives the bare instance name, without the schema prefix that a table's message
      // has.
      EXPECT_EQ(std::u16string(inst.common.xerr.message), u"Error executing PL/SQL block to set time last modified for GIS1.");
    }
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
  // The routine takes the instance and the time in the order the block binds them, runs
  // with its owner's rights in a transaction of its own, and hands a failure back after
  // its rollback, so that :sql_code carries it.
  const std::string* routine = db_sql_resource("set_instance_last_modified");
  // The loop below dereferences the pointer, so a missing resource has to end the test here.
  ASSERT_NE(routine, nullptr);
  // {owner} is literal text in the resource, so its braces are escaped, as are dots and
  // parentheses. The first part is tied to the start and the last to the end; those between may
  // match anywhere. An autonomous transaction must be ended before the routine returns, which is
  // why both the COMMIT and the ROLLBACK are looked for.
  for (const char* part :
       {"^CREATE OR REPLACE PROCEDURE \\{owner\\}\\.set_instance_last_modified \\(passed_schema_name IN NVARCHAR2, "
        "passed_time_last_modified IN DATE\\) AUTHID DEFINER IS PRAGMA AUTONOMOUS_TRANSACTION;",
        "FROM \\{owner\\}\\.instances WHERE instance_name = check_schema_name FOR UPDATE;",
        "UPDATE \\{owner\\}\\.instances SET time_last_modified = new_time_last_modified WHERE instance_name = "
        "passed_schema_name; COMMIT;",
        "EXCEPTION WHEN OTHERS THEN ROLLBACK; RAISE; END;$"})
    EXPECT_TRUE(std::regex_search(*routine, std::regex(part))) << part << "\n" << *routine;
}

}  // namespace
}  // namespace vyr::ora
