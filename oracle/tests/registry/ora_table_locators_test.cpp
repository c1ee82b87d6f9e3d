// A registered table's locators: the ids read with the table bound, and a delete that
// hands the package the selected record ids and tells whether another locator remains.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "../statement/ora_test_instance.h"
#include "vyr/backend/registry.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace {

using testing::OraInstanceTest;

constexpr const char* kIds =
    "SELECT TO_NUMBER(prop_value) FROM VYR.METADATA WHERE object_name = :object_name AND object_owner = "
    ":object_owner AND object_type = 1 AND class_name = 'VYR internal' AND property = 'Locator ID'";
// The locator id stands in this text as the literal '3', so expect_delete fits only calls that
// pass 3.
constexpr const char* kSelectRecords =
    "SELECT m.record_id FROM VYR.METADATA m WHERE m.object_type = 1 AND m.object_owner = :owner AND m.object_name = "
    ":table_name AND (class_name = 'VYR internal' AND property = 'Locator ID' AND prop_value = '3')";
constexpr const char* kOthers =
    "SELECT record_id FROM VYR.METADATA WHERE object_name = :object_name AND object_owner = :object_owner AND "
    "object_type = 1 AND class_name = 'VYR internal' AND property = 'Locator ID' AND prop_value != :locator_id";
constexpr const char* kDeleteRecords =
    "BEGIN /* Wendal plsql */ VYR.metadata_util.delete_metadata (:record_list); :sql_code := VYR.vyr_util.QO_SUCCESS; "
    "EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;";

class OraTableLocatorsTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"SCOTT");
    vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"ROADS");
  }
  // With executes false no bind values are expected; the failing read uses this.
  void expect_ids(const std::vector<const char*>& ids, bool executes = true) {
    script.expect(kIds);
    script.column("TO_NUMBER(PROP_VALUE)", SQLT_NUM, 22);
    if (executes) script.binds({":object_name 1/10=ROADS; :object_owner 1/10=SCOTT"});
    for (const char* id : ids) script.row({id});
  }
  // A null record_list queues the select alone: with no record to delete, the package block must
  // not be run. Otherwise the ids are expected joined in one value, as "[21,22]" for the rows 21
  // and 22.
  void expect_delete(const std::vector<const char*>& records, const char* record_list) {
    script.expect(kSelectRecords);
    script.column("RECORD_ID", SQLT_NUM, 22, 38, 0);
    script.binds({":owner 1/10=SCOTT; :table_name 1/10=ROADS"});
    for (const char* r : records) script.row({r});
    if (!record_list) return;
    script.expect(kDeleteRecords);
    script.binds({std::string(":record_list 3/4=") + record_list + "; :sql_code 3/4=0; :error_string 5/1024="});
    script.output(":sql_code", "0");
  }
  // Whether a row comes back decides the answer; its id, 40, is not checked anywhere.
  void expect_others(bool another) {
    script.expect(kOthers);
    script.column("RECORD_ID", SQLT_NUM, 22, 38, 0);
    script.binds({":object_name 1/10=ROADS; :object_owner 1/10=SCOTT; :locator_id 1/2=3"});
    if (another) script.row({"40"});
  }
  DB_REGINFO reg{};
};

TEST_F(OraTableLocatorsTest, TheIdsOfEveryRowComeBackInOrder) {
  struct Case {
    const char* name;
    std::vector<const char*> rows;
  } cases[] = {{"none", {}}, {"one", {"3"}}, {"three", {"3", "8", "12"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_ids(c.rows);
    // Neither start value is a possible result, so the empty case proves that the call itself
    // writes null and 0.
    int32_t* ids = reinterpret_cast<int32_t*>(1);
    int32_t count = -1;
    ASSERT_EQ(DB_registered_table_get_locator(&inst, &reg, &ids, &count), 0);
    // This must stop the test on a mismatch, because the loop below indexes the rows by count.
    ASSERT_EQ(count, int32_t(c.rows.size()));
    for (int32_t i = 0; i < count; ++i) EXPECT_EQ(ids[i], std::atoi(c.rows[size_t(i)]));
    if (count == 0) EXPECT_EQ(ids, nullptr);
    // The caller owns the array. In the empty case this frees null, which does nothing.
    std::free(ids);
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
}

TEST_F(OraTableLocatorsTest, AFailedReadGivesNothingAndTheDbmsError) {
  expect_ids({}, false);
  script.fail(1722, "invalid number");
  int32_t* ids = nullptr;
  int32_t count = -1;
  // The caller gets a general code, while the DBMS's own number stays in xerr.dbms_code.
  EXPECT_EQ(DB_registered_table_get_locator(&inst, &reg, &ids, &count), QO_DB_IO_ERROR);
  EXPECT_EQ(ids, nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(inst.common.xerr.dbms_code, 1722);
  EXPECT_NE(log_text().find("DB_registered_table_get_locator() Fetch Error(1722)"), std::string::npos);
  EXPECT_EQ(script.faults(), "");
}

// The last flag is 1 only when no other locator's row is left for the table.
TEST_F(OraTableLocatorsTest, ADeleteTellsWhetherTheTableKeepsALocator) {
  struct Case {
    const char* name;
    std::vector<const char*> records;
    const char* record_list;
    bool another;
    int32_t last;
  } cases[] = {{"the last one", {"21", "22"}, "[21,22]", false, 1},
               {"another remains", {"21"}, "[21]", true, 0},
               {"no row of it", {}, nullptr, true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_delete(c.records, c.record_list);
    expect_others(c.another);
    int32_t last = -1;
    EXPECT_EQ(DB_registered_table_delete_locator(&inst, &reg, 3, &last), 0);
    EXPECT_EQ(last, c.last);
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
  // A refused delete is returned and asks nothing more.
  expect_delete({"21"}, "[21]");
  // This comes after the 0 queued by expect_delete and takes its place, so the block reports an
  // error.
  script.output(":sql_code", "-20042");
  int32_t last = -1;
  EXPECT_NE(DB_registered_table_delete_locator(&inst, &reg, 3, &last), 0);
  EXPECT_EQ(last, 0);
  EXPECT_EQ(script.faults(), "");
  script.reset();
  // Without records the call goes straight to the question about other locators, and there the
  // failure is met.
  expect_delete({}, nullptr);
  script.expect(kOthers);
  script.fail(942, "table or view does not exist");
  EXPECT_EQ(DB_registered_table_delete_locator(&inst, &reg, 3, &last), QO_DB_IO_ERROR);
  EXPECT_EQ(script.faults(), "");
}

}  // namespace
}  // namespace vyr::ora
