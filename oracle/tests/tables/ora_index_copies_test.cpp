// A table's indexes copied onto its adds and history tables over the scripted client:
// copies never unique and named by the target's rule, the skip and allowed-unique
// lists, an existing copy passed over, spatial groups by storage.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "tables/ora_index_copies.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace {

using namespace vyr::ora;

const char* kIndexRead =
    "SELECT uic.index_name,uic.column_name,ui.uniqueness,ui.ityp_owner,ui.ityp_name, ui.parameters FROM "
    "user_ind_columns uic, user_indexes ui WHERE uic.index_name = ui.index_name AND uic.table_name = ui.table_name AND "
    "uic.table_name = :table_name AND (ui.ityp_name is NULL OR ui.ityp_name <> 'XMLINDEX') ORDER by "
    "uic.index_name,uic.column_position";

using Rows = std::vector<std::vector<const char*>>;

class OraIndexCopiesTest : public vyr::ora::testing::OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.current_user = u"GIS";
    reg.registration_id = 7;
    vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"GIS");
    vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"PARCELS");
  }
  void next() {
    EXPECT_EQ(script.faults(), "");
    script.reset();
    vyr_xerr_clear(&inst.common.xerr);
  }
  void indexes(const Rows& rows) {
    script.expect(kIndexRead);
    script.binds({":table_name 1/14=PARCELS"});
    // A read without rows still describes its columns.
    if (rows.empty())
      for (const char* c : {"INDEX_NAME", "COLUMN_NAME", "UNIQUENESS", "ITYP_OWNER", "ITYP_NAME", "PARAMETERS"})
        script.column(c, SQLT_CHR, 160);
    for (const auto& r : rows) script.row(r);
  }
  DB_REGINFO reg{};
};

const Rows kRows = {{"PARCELS_IX1", "NAME", "NONUNIQUE", nullptr, nullptr, nullptr},
                    {"PARCELS_UX2", "CODE", "UNIQUE", nullptr, nullptr, nullptr},
                    {"PARCELS_UX2", "PART", "UNIQUE", nullptr, nullptr, nullptr},
                    {"R7_IX", "OBJECTID", "UNIQUE", nullptr, nullptr, nullptr}};

TEST_F(OraIndexCopiesTest, AddsCopiesAreNeverUnique) {
  const VYRWCHAR* skip[] = {u"r7_ix"};
  OraIndexCopyRules rules;
  rules.skip = skip;
  rules.skip_count = 1;
  rules.allow_unique = 1;
  indexes(kRows);
  script.expect("CREATE  INDEX PARCELS_IX1_a on A7 (NAME )");
  script.expect("CREATE  INDEX PARCELS_UX2_a on A7 (CODE,PART )");
  EXPECT_EQ(db_table_duplicate_indexes(&inst, &reg, u"PARCELS", u"A7", rules, u"", kIndexCopyAdds), 0);
  next();
  // A copy that exists already is logged and passed over.
  indexes(kRows);
  script.expect("CREATE  INDEX PARCELS_IX1_a on A7 (NAME )");
  script.fail(955, "ORA-00955: name is already used by an existing object");
  script.expect("CREATE  INDEX PARCELS_UX2_a on A7 (CODE,PART )");
  EXPECT_EQ(db_table_duplicate_indexes(&inst, &reg, u"PARCELS", u"A7", rules, u"", kIndexCopyAdds), 0);
  EXPECT_NE(log_text().find("Unable to duplicate index PARCELS_IX1 for table PARCELS onto table A7 because index "
                            "PARCELS_IX1_a already exists."),
            std::string::npos);
  next();
  // Without the flag only the allowed unique indexes go; another one stops the copy.
  rules.allow_unique = 0;
  indexes(kRows);
  script.expect("CREATE  INDEX PARCELS_IX1_a on A7 (NAME )");
  EXPECT_EQ(db_table_duplicate_indexes(&inst, &reg, u"PARCELS", u"A7", rules, u"", kIndexCopyAdds),
            QO_UNIQUE_INDEX_NOT_COPIED);
  next();
  const VYRWCHAR* allowed[] = {u"PARCELS_UX2"};
  rules.allowed = allowed;
  rules.allowed_count = 1;
  indexes(kRows);
  script.expect("CREATE  INDEX PARCELS_IX1_a on A7 (NAME )");
  script.expect("CREATE  INDEX PARCELS_UX2_a on A7 (CODE,PART )");
  EXPECT_EQ(db_table_duplicate_indexes(&inst, &reg, u"PARCELS", u"A7", rules, u"", kIndexCopyAdds), 0);
  next();
}

// History copies: H<id>_ names, the spatial index left out; a spatial index on a table
// that is no layer cannot be copied onto the adds table.
TEST_F(OraIndexCopiesTest, HistoryCopiesAndSpatialGroups) {
  const Rows rows = {{"PARCELS_IX1", "NAME", "NONUNIQUE", nullptr, nullptr, nullptr},
                     {"PARCELS_SIX", "SHAPE", "NONUNIQUE", "MDSYS", "SPATIAL_INDEX", "layer_gtype=POLYGON"}};
  OraIndexCopyRules rules;
  indexes(rows);
  script.expect("CREATE  INDEX H7_PARCELS_IX1 on H7 (NAME )");
  EXPECT_EQ(db_table_duplicate_indexes(&inst, &reg, u"PARCELS", u"H7", rules, u"", kIndexCopyHistory), 0);
  next();
  indexes(rows);
  script.expect("CREATE  INDEX PARCELS_IX1_a on A7 (NAME )");
  EXPECT_EQ(db_table_duplicate_indexes(&inst, &reg, u"PARCELS", u"A7", rules, u"", kIndexCopyAdds),
            QO_UNSUPPORTED_STORAGE);
  next();
  // No indexes: nothing to copy.
  indexes({});
  EXPECT_EQ(db_table_duplicate_indexes(&inst, &reg, u"PARCELS", u"A7", rules, u"", kIndexCopyAdds), 0);
  next();
  EXPECT_EQ(db_table_duplicate_indexes(&inst, &reg, u"PARCELS", u"A7; DROP TABLE X", rules, u"", kIndexCopyAdds),
            QO_INVALID_NAME);
}

}  // namespace
