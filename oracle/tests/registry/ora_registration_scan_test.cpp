// Registration scans over the scripted client: 100 rows a fetch, the privilege forms,
// the fill rule, and the id batches of a bitmap.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "registry/ora_registration_scan.h"
#include "vyr/backend/admin_entries.h"
#include "vyr/backend_api.h"
#include "vyr/core/bitmap.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace {

using testing::OraInstanceTest;

std::string text(const VYRWCHAR* s) { return vyr::core::narrow(s); }

// The statement for a user who may select from any table: the whole registry, with no privilege
// join and no bound owner.
const char* kAll =
    "SELECT /* TULO PLK_10 */ registration_id,table_name,       owner,rowid_column,       description,object_flags,"
    "registration_date,       config_keyword,minimum_id,imv_view_name FROM   VYR.table_registry ORDER BY "
    "registration_id";

// VYR as admin schema is what qualifies table_registry in the expected statements. SCOTT is the
// user that the plain-user form binds and that the permission test treats as the owner.
class OraRegistrationScanTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.current_user = u"SCOTT";
    inst.admin_schema = u"VYR";
  }
  void TearDown() override {
    // Frees a scan the test left open while the instance still exists, so it must come before the
    // base teardown. It also runs after tests that opened no scan or read one to its end.
    db_registration_scan_free(&inst);
    OraInstanceTest::TearDown();
  }
  // The order here fixes the position of the values in every scripted row. Numbers are scripted as
  // text too.
  void columns() {
    for (const char* c : {"REGISTRATION_ID", "TABLE_NAME", "OWNER", "ROWID_COLUMN", "DESCRIPTION", "OBJECT_FLAGS",
                          "REGISTRATION_DATE", "CONFIG_KEYWORD", "MINIMUM_ID", "IMV_VIEW_NAME"})
      script.column(c, SQLT_CHR, 320);
  }
  // n registrations numbered from `first`.
  void rows(int first, int n) {
    // Strings go into names in pairs, id then table name. The rows take raw pointers into them,
    // and a vector that grows would leave earlier pointers dangling, so tests reserve room first:
    // rows(1, 250) adds 500 strings to a reserve of 600.
    for (int i = first; i < first + n; ++i) {
      names.push_back(std::to_string(i));
      names.push_back("T" + std::to_string(i));
    }
    // Starts at the first string this call added. After rows(1, 150), rows(151, 1) makes 302
    // strings and starts at 302 - 2 = 300, the id 151.
    for (size_t i = names.size() - size_t(2 * n); i < names.size(); i += 2)
      script.row({names[i].c_str(), names[i + 1].c_str(), "SCOTT", "OBJECTID", nullptr, "3", "1700000000", nullptr,
                  nullptr, nullptr});
  }
  std::vector<std::string> names;
};

TEST_F(OraRegistrationScanTest, TwoHundredFiftyRowsComeAHundredAFetch) {
  inst.global_privileges = 2;  // SELECT ANY TABLE
  // Marks the privileges as already read, so the scan's own statement is the first one expected.
  inst.global_privileges_read = 1;
  names.reserve(600);
  script.expect(kAll);
  columns();
  // At 100 rows a fetch the 250 rows come as 100, 100 and 50, so the loop below crosses two fetch
  // boundaries.
  script.iterations(100);
  script.fetch_rows(100);
  // Each entry is position, OCI type and buffer bytes. Strings take two bytes a character plus a
  // terminator: 322 is 160 characters and one more, times two. The minimum id has eight bytes
  // where the registration id has four.
  script.defines({"1 3/4", "2 5/322", "3 5/66", "4 5/66", "5 5/132", "6 3/4", "7 68/4", "8 5/66", "9 3/8", "10 5/322"});
  rows(1, 250);
  DB_REGINFO r;
  ASSERT_EQ(DB_registration_scan(&inst, 1, &r), 0);
  EXPECT_EQ(r.registration_id, 1);
  EXPECT_EQ(text(r.table_name), "T1");
  EXPECT_EQ(text(r.owner), "SCOTT");
  EXPECT_EQ(text(r.rowid_column), "OBJECTID");
  EXPECT_EQ(text(r.description), "");
  EXPECT_EQ(r.object_flags, 3);
  EXPECT_EQ(r.registration_date, 1700000000);
  EXPECT_EQ(r.minimum_id, 1) << "NULL reads as 1";
  EXPECT_EQ(std::string(r.tag), "ReG");
  // The opening call already returned row 1, so the loop goes on from there. Comparing with ++n
  // catches a row skipped or repeated where one fetch ends and the next begins.
  int n = 1;
  int rc = 0;
  while ((rc = DB_registration_scan(&inst, 0, &r)) == 0) EXPECT_EQ(r.registration_id, ++n);
  EXPECT_EQ(rc, QO_NO_MORE_ROWS);
  EXPECT_EQ(n, 250);
  // The call that reports the end also closes the scan, so one more call finds none open.
  EXPECT_EQ(DB_registration_scan(&inst, 0, &r), QO_SCAN_NOT_OPEN);
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraRegistrationScanTest, APlainUserSeesGrantedTablesAndItsOwnByBoundName) {
  inst.global_privileges = 0;
  inst.global_privileges_read = 1;
  // The join yields a table once for each privilege granted, so one with both SELECT and UPDATE
  // would come twice without the DISTINCT. REPLACE strips the quotes an owner may be registered
  // with before it is compared with the dictionary's name.
  script.expect(
      "SELECT /* TULO PLK_10 */ DISTINCT * FROM (SELECT  r.registration_id,       r.table_name,r.owner,"
      "r.rowid_column,       r.description,r.object_flags,r.registration_date,       r.config_keyword,r.minimum_id,"
      "r.imv_view_name FROM   all_tab_privs_recd a,        VYR.table_registry r WHERE  a.owner = REPLACE "
      "(r.owner,'\"') AND        a.table_name = r.table_name AND        a.privilege IN ('SELECT','UPDATE','INSERT',"
      "                       'DELETE') UNION ALL SELECT r.registration_id,       r.table_name,r.owner,"
      "r.rowid_column,       r.description,r.object_flags,r.registration_date,       r.config_keyword,r.minimum_id,"
      "r.imv_view_name FROM   VYR.table_registry r WHERE  r.owner = :owner) ORDER BY registration_id");
  columns();
  script.binds({":owner 5/12=SCOTT"});
  // A view name stays only while the view is there.
  script.row({"4", "ROADS", "SCOTT", nullptr, "main roads", "12", "1700000000", "DEFAULTS", "500", "ROADS_MV"});
  // The lookup for RIVERS_MV gets a column but no row, which is how a dropped view looks. The name
  // is then cleared and the registration itself is still returned.
  script.row({"5", "RIVERS", "SCOTT", nullptr, nullptr, "12", "1700000000", nullptr, nullptr, "RIVERS_MV"});
  script.expect("SELECT view_name FROM all_views WHERE owner = :owner AND view_name = :view_table");
  script.binds({":owner 1/10=SCOTT; :view_table 1/16=ROADS_MV"});
  script.row({"ROADS_MV"});
  script.expect("SELECT view_name FROM all_views WHERE owner = :owner AND view_name = :view_table");
  script.column("VIEW_NAME", SQLT_CHR, 320);
  script.binds({":owner 1/10=SCOTT; :view_table 1/18=RIVERS_MV"});
  DB_REGINFO r;
  ASSERT_EQ(DB_registration_scan(&inst, 1, &r), 0);
  EXPECT_EQ(text(r.imv_view_name), "ROADS_MV");
  EXPECT_EQ(text(r.description), "main roads");
  EXPECT_EQ(text(r.config_keyword), "DEFAULTS");
  EXPECT_EQ(r.minimum_id, 500);
  ASSERT_EQ(DB_registration_scan(&inst, 0, &r), 0);
  EXPECT_EQ(text(r.imv_view_name), "") << "the view is gone";
  EXPECT_EQ(DB_registration_scan(&inst, 0, &r), QO_NO_MORE_ROWS);
  EXPECT_EQ(script.faults(), "");
}

// Builds the placeholders by number: n = 3 gives ":1,:2,:3".
std::string id_list_sql(int n) {
  std::string list;
  for (int i = 1; i <= n; ++i) list += (i > 1 ? ",:" : ":") + std::to_string(i);
  return "SELECT /* TULO PLK_10 */ /*+ FIRST_ROWS */registration_id,table_name,owner,rowid_column,description,"
         "object_flags,registration_date,config_keyword,minimum_id,imv_view_name FROM VYR.table_registry WHERE "
         "registration_id IN (" + list + ") ORDER BY registration_id";
}

// Positions start at 1 in each batch while the ids run on: id_binds(1, 150) ends in "#150
// 3/4=150", and id 151 is bound at #1 of the next batch.
std::string id_binds(int first, int n) {
  std::string b;
  for (int i = 0; i < n; ++i) b += (i ? "; #" : "#") + std::to_string(i + 1) + " 3/4=" + std::to_string(first + i);
  return b;
}

TEST_F(OraRegistrationScanTest, ABitmapOfOneHundredFiftyOneIdsRunsTwoBatches) {
  MUB_BITMAP* bits = MUB_Bitmap_Create(400, 0);
  // Bit id - 1 stands for registration id, so ids 1 to 151 are bits 0 to 150.
  for (int64_t id = 1; id <= 151; ++id) MUB_Bitmap_Set(bits, id - 1, 1);
  names.reserve(400);
  script.expect(id_list_sql(150).c_str());
  columns();
  script.binds({id_binds(1, 150)});
  rows(1, 150);
  // The second statement has a list only as long as the ids left, 151 - 150 = 1, and is not padded
  // to the size of a full batch.
  script.expect(id_list_sql(1).c_str());
  columns();
  script.binds({"#1 3/4=151"});
  rows(151, 1);
  DB_REGINFO r;
  int n = 0;
  // The loop sees one unbroken run of ids: the second batch is asked for inside the scan when the
  // first is used up. Only the first call passes 1.
  for (int rc = db_registration_scan_bitmap(&inst, 1, bits, &r); rc == 0;
       rc = db_registration_scan_bitmap(&inst, 0, bits, &r))
    EXPECT_EQ(r.registration_id, ++n);
  EXPECT_EQ(n, 151);
  EXPECT_EQ(db_registration_scan_bitmap(&inst, 0, bits, &r), QO_SCAN_NOT_OPEN);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  // No id set: nothing asked.
  MUB_Bitmap_Clear(bits, 0);
  EXPECT_EQ(db_registration_scan_bitmap(&inst, 1, bits, &r), QO_NO_MORE_ROWS);
  EXPECT_EQ(script.statements(), "");
  MUB_Bitmap_Destroy(bits);
}

}  // namespace
}  // namespace vyr::ora

namespace vyr::ora {
namespace {

// One statement serves three entries. The first belongs to the current user and gets all rights
// unasked: 30 is 2 + 4 + 8 + 16. The second is looked up, and the third keeps the value it came
// with.
TEST_F(OraRegistrationScanTest, PermissionsAreFilledOnlyWhereAsked) {
  inst.global_privileges = 0;
  inst.global_privileges_read = 1;
  DB_REGINFO list[3] = {};
  const char16_t* owners[] = {u"SCOTT", u"ED", u"ED"};
  for (int i = 0; i < 3; ++i) {
    vyr::core::wcopy(list[i].owner, DB_REGINFO_NAME_LEN, owners[i]);
    vyr::core::wcopy(list[i].table_name, DB_REGINFO_TABLE_LEN, u"ROADS");
    // -1 marks permissions not yet known, which is what asks for them to be filled.
    list[i].permissions = -1;
  }
  list[2].permissions = 6;  // known already
  script.expect("SELECT DISTINCT PRIVILEGE FROM ALL_TAB_PRIVS_RECD WHERE OWNER = :owner AND TABLE_NAME = :table_name "
                "AND PRIVILEGE IN ('SELECT','UPDATE','INSERT','DELETE')");
  script.column("PRIVILEGE", SQLT_CHR, 80);
  script.binds({":owner 1/4=ED; :table_name 1/10=ROADS"});
  script.row({"SELECT"});
  ASSERT_EQ(DB_registration_list_get_permissions(&inst, list, 3), 0);
  EXPECT_EQ(list[0].permissions, 30) << "the owner";
  EXPECT_EQ(list[1].permissions, 2);
  EXPECT_EQ(list[2].permissions, 6);
  EXPECT_EQ(script.faults(), "");
}

}  // namespace
}  // namespace vyr::ora

namespace vyr::ora {
namespace {

TEST_F(OraRegistrationScanTest, TheModifiedScanBindsTheLineageAndKeepsViewNamesAsTheyAre) {
  script.expect("SELECT r.registration_id,r.table_name,r.owner,r.rowid_column,r.description,r.object_flags,"
                "r.registration_date,r.config_keyword,r.minimum_id,r.imv_view_name FROM   VYR.table_registry r WHERE  "
                "r.registration_id IN (SELECT m.registration_id FROM   VYR.mvtables_modified m WHERE  m.state_id IN "
                "(SELECT l.lineage_id FROM   VYR.state_lineages l WHERE  l.lineage_name = :lineage_name AND "
                "l.lineage_id >= :low_state_id AND l.lineage_id < :high_state_id)) ORDER BY r.registration_id");
  columns();
  // The range takes the low state and leaves out the high one. The high value is 2^32 + 100, so it
  // passes only if bound in eight bytes; cut to four it would become 100 and the range would be
  // empty.
  script.binds({":lineage_name 3/8=9; :low_state_id 3/8=100; :high_state_id 3/8=4294967396"});
  script.row({"4", "ROADS", "SCOTT", nullptr, nullptr, "8", "1700000000", nullptr, nullptr, "ROADS_MV"});
  DB_REGINFO r;
  ASSERT_EQ(db_registration_scan_modified(&inst, 1, 100, 4294967396LL, 9, &r), 0);
  EXPECT_EQ(std::string(vyr::core::narrow(r.imv_view_name)), "ROADS_MV") << "no view lookup";
  // Later calls take their range from the open scan, so the zeros passed here have no effect.
  EXPECT_EQ(db_registration_scan_modified(&inst, 0, 0, 0, 0, &r), QO_NO_MORE_ROWS);
  EXPECT_EQ(db_registration_scan_modified(&inst, 0, 0, 0, 0, &r), QO_SCAN_NOT_OPEN);
  EXPECT_EQ(script.faults(), "");
}

}  // namespace
}  // namespace vyr::ora

namespace vyr::ora {
namespace {

TEST_F(OraRegistrationScanTest, OneRegistrationByIdOrName) {
  const std::string cols =
      "registration_id,table_name,owner,rowid_column,description,object_flags,registration_date,config_keyword,"
      "minimum_id,imv_view_name FROM  VYR.table_registry WHERE ";
  script.expect(("SELECT /* TULO PLK_7 */ " + cols + "registration_id = :id").c_str());
  columns();
  script.binds({":id 3/4=4"});
  script.row({"4", "ROADS", "SCOTT", "OBJECTID", nullptr, "3", "1700000000", nullptr, nullptr, nullptr});
  DB_REGINFO r;
  ASSERT_EQ(DBS_registration_get_by_id(&inst, 4, &r), 0);
  EXPECT_EQ(std::string(r.tag), "ReG");
  EXPECT_EQ(r.minimum_id, 1);
  script.expect(("SELECT /* TULO PLK_6 */ " + cols + "owner = :owner AND table_name = :table_name").c_str());
  columns();
  // With no owner given, the qualified name is split at the dot and put in upper case: "ed.rivers"
  // binds ED and RIVERS.
  script.binds({":owner 1/4=ED; :table_name 1/12=RIVERS"});
  // No row is scripted. The output still holds registration 4 from the call before and must not
  // keep it when nothing is found.
  EXPECT_EQ(S_query_registry_table_by_name(&inst, nullptr, u"ed.rivers", &r), QO_TABLE_NOREGISTERED);
  EXPECT_EQ(r.registration_id, 0) << "cleared";
  script.expect(("SELECT /* TULO PLK_7 */ " + cols + "registration_id = :id").c_str());
  // Oracle's 942 means the registry itself could not be read, and is told apart from a registry
  // that merely lacks the row.
  script.fail(942, "table or view does not exist");
  EXPECT_EQ(DBS_registration_get_by_id(&inst, 5, &r), QO_TABLE_NOEXIST);
  EXPECT_EQ(script.faults(), "");
}

}  // namespace
}  // namespace vyr::ora
