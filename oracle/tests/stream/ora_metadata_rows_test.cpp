// Metadata rows over the scripted client: one by id, and the connection's scan by
// object, by a checked condition and over every row.
#include <gtest/gtest.h>

#include <string>

#include "../statement/ora_test_instance.h"
#include "stream/ora_metadata_rows.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {
// Drives the metadata reads, inserts and deletes against a script that lists the expected SQL,
// described columns, bind values and rows, so the exact statement text is part of each check. The
// fixture sets the user and admin schema on the shared instance. A scan starts with the first
// call, which fixes its filter, and later next calls continue it through that instance. Inserts
// and deletes go through PL/SQL blocks that report their result in output binds. Each test sets up
// its expectations before the call that uses them and ends by checking that the script recorded no
// faults.
vyr::common::BackendServices* services();
namespace {

using testing::OraInstanceTest;

// The third item is a literal NULL, so each scripted row needs a nullptr in that position to keep
// later values under their own columns.
const std::string kColumns =
    "SELECT record_id, object_name, NULL, object_owner, object_type, class_name, property, prop_value, description, "
    "creation_date FROM VYR.METADATA";

class OraMetadataTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.common.backend = services();
    // An object name given without an owner is looked up under this user: "roads" is bound as
    // ROADS with owner SCOTT.
    inst.current_user = u"SCOTT";
    inst.admin_schema = u"VYR";
  }
  void TearDown() override {
    // The open scan is reached through inst, so it is released before the base class tears the
    // instance down.
    db_metadata_scan_free(&inst);
    OraInstanceTest::TearDown();
  }
  void columns() {
    for (const char* c : {"RECORD_ID", "OBJECT_NAME", "NULL", "OBJECT_OWNER", "OBJECT_TYPE", "CLASS_NAME", "PROPERTY",
                          "PROP_VALUE", "DESCRIPTION"})
      script.column(c, SQLT_CHR, 512);
    script.column("CREATION_DATE", SQLT_DAT, 7);
  }
};

std::string meta_text(const VYRWCHAR* s) { return vyr::core::narrow(s); }

TEST_F(OraMetadataTest, OneRowByIdAndAMissingIdGivesAnEmptyRecord) {
  script.expect((kColumns + " WHERE record_id = :record_id").c_str());
  columns();
  script.binds({":record_id 3/4=7"});
  script.row({"7", "ROADS", nullptr, "SCOTT", "1", "VYR internal", "Locator ID", "3", nullptr, "2024-03-05 12:34:56"});
  DB_METADATA_RECORD r;
  ASSERT_EQ(DB_metadata_get_info_by_id(&inst, 7, &r), 0);
  EXPECT_EQ(r.record_id, 7);
  EXPECT_EQ(meta_text(r.property), "Locator ID");
  EXPECT_EQ(meta_text(r.description), "");
  EXPECT_GT(r.creation_date, 0);
  script.expect((kColumns + " WHERE record_id = :record_id").c_str());
  columns();
  // No row is scripted for id 8, yet the call returns 0. Since r still holds record 7, the zero id
  // and empty name below show that the record is cleared.
  script.binds({":record_id 3/4=8"});
  ASSERT_EQ(DB_metadata_get_info_by_id(&inst, 8, &r), 0);
  EXPECT_EQ(r.record_id, 0);
  EXPECT_EQ(r.object_name[0], 0);
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraMetadataTest, TheScanEndsInNoMoreRowsAndKeepsTheConditionInItsParentheses) {
  DB_METADATA_RECORD r;
  // The parentheses balance in number, but the first one closes the group the engine would open,
  // giving (1=1) OR (1=1). The text is refused before any statement is issued.
  EXPECT_EQ(DB_metadata_first(&inst, &r, u"1=1) OR (1=1", nullptr), QO_SQL_SYNTAX_ERROR);
  EXPECT_EQ(script.statements(), "");

  // One object's rows, its names bound.
  script.expect((kColumns + " WHERE object_name = :object_name AND object_owner = :object_owner ORDER BY record_id").c_str());
  columns();
  script.binds({":object_name 1/10=ROADS; :object_owner 1/10=SCOTT"});
  script.row({"7", "ROADS", nullptr, "SCOTT", "1", nullptr, "P1", "V1", nullptr, nullptr});
  script.row({"9", "ROADS", nullptr, "SCOTT", "1", nullptr, "P2", "V2", nullptr, nullptr});
  ASSERT_EQ(DB_metadata_first(&inst, &r, nullptr, u"roads"), 0);
  EXPECT_EQ(r.record_id, 7);
  // Null filters are enough here because the scan keeps the condition and names from the first
  // call.
  ASSERT_EQ(DB_metadata_next(&inst, &r, nullptr, nullptr), 0);
  EXPECT_EQ(r.record_id, 9);
  EXPECT_EQ(DB_metadata_next(&inst, &r, nullptr, nullptr), QO_NO_MORE_ROWS);
  // Asking again after the end gives the same code and issues no new statement.
  EXPECT_EQ(DB_metadata_next(&inst, &r, nullptr, nullptr), QO_NO_MORE_ROWS);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  script.expect((kColumns + " WHERE (object_type = 2) ORDER BY record_id").c_str());
  columns();
  // The leading "where" is dropped before the condition is wrapped. With no rows, the first call
  // itself reports the end, unlike the lookup by id, which returns 0.
  EXPECT_EQ(DB_metadata_first(&inst, &r, u"where object_type = 2", nullptr), QO_NO_MORE_ROWS);
  script.expect((kColumns + " ORDER BY record_id").c_str());
  columns();
  script.row({"1", "RIVERS", nullptr, "ED", "1", nullptr, nullptr, nullptr, nullptr, nullptr});
  ASSERT_EQ(DB_metadata_first(&inst, &r, nullptr, nullptr), 0);
  EXPECT_EQ(meta_text(r.object_owner), "ED");
  EXPECT_EQ(r.creation_date, -1) << "a NULL date";
  EXPECT_EQ(DB_metadata_next(&inst, &r, nullptr, nullptr), QO_NO_MORE_ROWS);
  EXPECT_EQ(script.faults(), "");
}

}  // namespace
}  // namespace vyr::ora

namespace vyr::ora {
namespace {

// The block fills only metadata(1), so each record takes its own execution. An exception is caught
// inside the block and comes back through :sql_code and :error_string.
const char* kMetadataInsert =
    "DECLARE metadata  VYR.metadata_util.metadata_record_list_t; BEGIN /* Wendal plsql */ metadata(1).record_id := "
    ":record_id; metadata(1).object_name := :object_name; metadata(1).object_owner := :object_owner; "
    "metadata(1).object_type := :object_type; metadata(1).class_name := :class_name; metadata(1).description := "
    ":description; metadata(1).property := :property; metadata(1).prop_value := :prop_value; "
    "metadata(1).creation_date := SYSDATE; VYR.metadata_util.insert_metadata (metadata); :sql_code := "
    "VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;";

TEST_F(OraMetadataTest, InsertsStopAtTheFirstFailureAndEmptyTextsGoAsNull) {
  DB_METADATA_RECORD rows[3] = {};
  for (int i = 0; i < 3; ++i) {
    rows[i].record_id = 10 + i;
    rows[i].object_type = 1;
    vyr::core::wcopy(rows[i].object_name, DB_METADATA_OBJECT_LEN, u"ROADS");
    vyr::core::wcopy(rows[i].object_owner, DB_METADATA_PART_LEN, u"SCOTT");
  }
  // Only the first row has a property, so the two calls cover both a text bind and a null one.
  vyr::core::wcopy(rows[0].property, DB_METADATA_PART_LEN, u"P");
  for (int i = 0; i < 2; ++i) {
    script.expect(kMetadataInsert);
    // Text sizes are in bytes and include the terminator: ROADS is (5 + 1) * 2 = 12, P is 4, and
    // an empty text is 2 and goes as null.
    script.binds({":record_id 3/4=" + std::to_string(10 + i) +
                  "; :object_name 5/12=ROADS; :object_owner 5/12=SCOTT; :object_type 3/4=1; :class_name 5/2=<null>; "
                  ":description 5/2=<null>; :property " +
                  (i == 0 ? std::string("5/4=P") : std::string("5/2=<null>")) +
                  "; :prop_value 5/2=<null>; :sql_code 3/4=0; :error_string 5/1024="});
    // The second call reports -20011, which the caller sees as -20011 + 20000 = -11.
    script.output(":sql_code", i == 0 ? "0" : "-20011");
  }
  DB_METADATA_RECORD* list = rows;
  EXPECT_EQ(DB_sp_metadata_def_insert(&inst, &list, 3), -11) << "the third is not tried";
  // A count of zero succeeds without running a statement, as none is scripted for it.
  EXPECT_EQ(DB_sp_metadata_def_insert(&inst, &list, 0), 0);
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraMetadataTest, DeletesHandThePackageIdsNeverACondition) {
  const int32_t ids[] = {7, 9};
  const char* del = "BEGIN /* Wendal plsql */ VYR.metadata_util.delete_metadata (:record_list); :sql_code := "
                    "VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := "
                    "SQLERRM; END;";
  script.expect(del);
  // Both ids travel as one array bind, so a single execution deletes them.
  script.binds({":record_list 3/4=[7,9]; :sql_code 3/4=0; :error_string 5/1024="});
  script.output(":sql_code", "0");
  ASSERT_EQ(DB_sp_metadata_def_delete(&inst, 2, ids), 0);
  EXPECT_EQ(script.faults(), "");

  DB_REGINFO reg{};
  vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"SCOTT");
  vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"ROADS");
  // A condition that tries to leave its parentheses reaches nothing.
  EXPECT_EQ(DB_sp_metadata_def_delete_by_where(&inst, &reg, u"1=1) OR (1=1"), QO_SQL_SYNTAX_ERROR);
  script.reset();
  EXPECT_EQ(script.statements(), "");
  // The condition is used only in this SELECT, inside its own parentheses after the owner and
  // table tests. The ids it finds are then handed to the package.
  script.expect("SELECT m.record_id FROM VYR.METADATA m WHERE m.object_type = 1 AND m.object_owner = :owner AND "
                "m.object_name = :table_name AND (property = 'Locator ID')");
  script.column("RECORD_ID", SQLT_NUM, 22, 38, 0);
  script.binds({":owner 1/10=SCOTT; :table_name 1/10=ROADS"});
  script.row({"40"});
  script.expect(del);
  // The 40 fetched by the SELECT is the only id in the list, which ties the delete to the rows the
  // condition matched.
  script.binds({":record_list 3/4=[40]; :sql_code 3/4=0; :error_string 5/1024="});
  script.output(":sql_code", "0");
  ASSERT_EQ(DB_sp_metadata_def_delete_by_where(&inst, &reg, u"property = 'Locator ID'"), 0);
  EXPECT_EQ(script.faults(), "");
}

}  // namespace
}  // namespace vyr::ora
