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
vyr::common::BackendServices* services();
namespace {

using testing::OraInstanceTest;

const std::string kColumns =
    "SELECT record_id, object_name, NULL, object_owner, object_type, class_name, property, prop_value, description, "
    "creation_date FROM VYR.METADATA";

class OraMetadataTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.common.backend = services();
    inst.current_user = u"SCOTT";
    inst.admin_schema = u"VYR";
  }
  void TearDown() override {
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
  script.binds({":record_id 3/4=8"});
  ASSERT_EQ(DB_metadata_get_info_by_id(&inst, 8, &r), 0);
  EXPECT_EQ(r.record_id, 0);
  EXPECT_EQ(r.object_name[0], 0);
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraMetadataTest, TheScanEndsInNoMoreRowsAndKeepsTheConditionInItsParentheses) {
  DB_METADATA_RECORD r;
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
  ASSERT_EQ(DB_metadata_next(&inst, &r, nullptr, nullptr), 0);
  EXPECT_EQ(r.record_id, 9);
  EXPECT_EQ(DB_metadata_next(&inst, &r, nullptr, nullptr), QO_NO_MORE_ROWS);
  EXPECT_EQ(DB_metadata_next(&inst, &r, nullptr, nullptr), QO_NO_MORE_ROWS);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  script.expect((kColumns + " WHERE (object_type = 2) ORDER BY record_id").c_str());
  columns();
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
