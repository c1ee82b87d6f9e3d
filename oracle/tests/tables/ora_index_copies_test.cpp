// A table's indexes copied onto its adds and history tables over the scripted client:
// copies never unique and named by the target's rule, the skip and allowed-unique
// lists, an existing copy passed over, spatial groups by storage, an Oracle Spatial
// index built anew on the adds table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "tables/ora_index_copies.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace vyr::ora {
vyr::common::BackendServices* services();
}

namespace {

using namespace vyr::ora;

int copies_not_registered(void*, const VYRWCHAR*, DB_REGINFO*) { return QO_TABLE_NOREGISTERED; }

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
  // A source named with its owner is looked up by its table's name alone, as the
  // catalogue keeps it: its indexes are copied all the same.
  for (const char16_t* source : {u"GIS.PARCELS", u"\"GIS\".\"PARCELS\""}) {
    indexes(rows);
    script.expect("CREATE  INDEX H7_PARCELS_IX1 on GIS.H7 (NAME )");
    EXPECT_EQ(db_table_duplicate_indexes(&inst, &reg, source, u"GIS.H7", rules, u"", kIndexCopyHistory), 0);
    next();
  }
  EXPECT_EQ(db_table_duplicate_indexes(&inst, &reg, u"PARCELS", u"A7; DROP TABLE X", rules, u"", kIndexCopyAdds),
            QO_INVALID_NAME);
}

// An SDO_GEOMETRY layer: its domain index (found by the layer's column) is made anew on
// the adds table with the source's parameters, a quote in them doubled, or none; a copy
// that exists already is passed over, another failure is the answer.
TEST_F(OraIndexCopiesTest, SdoDomainIndexBuiltAnew) {
  inst.common.backend = services();
  inst.common.hooks.registration_by_name_hook = copies_not_registered;
  inst.common.hooks.layer_stamp_hook = [](void*, int32_t) -> int64_t { return 1; };
  ASSERT_EQ(db_layer_cache_init(&inst, 50), 0);
  QO_LAYER l{};
  l.layer_id = 3;
  l.eflags = 0x8000000;
  vyr::core::wcopy(l.owner, QO_LAYER_NAME_LEN, u"GIS");
  vyr::core::wcopy(l.table_name, QO_LAYER_TABLE_LEN, u"PARCELS");
  vyr::core::wcopy(l.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
  ASSERT_EQ(db_coordref_create_with_text(&l.coordref, 1024), 0);
  QO_LAYER* cached = nullptr;
  ASSERT_EQ(db_layer_cache_store(&inst, nullptr, &l, &cached, LAYER_STORE_ADD), 0);
  db_coordref_free_with_text(l.coordref);
  reg.object_flags = 0x3 | 0x4;
  const char* sql = "CREATE INDEX PARCELS_SIX_a ON A7 (SHAPE) INDEXTYPE IS MDSYS.SPATIAL_INDEX";
  struct Case {
    const char* what;
    const char* parameters;
    std::string sent;
    int ora, rc;
  } cases[] = {
      {"with parameters", "layer_gtype='POLYGON'", std::string(sql) + " PARAMETERS('layer_gtype=''POLYGON''')", 0, 0},
      {"without", nullptr, sql, 0, 0},
      {"a copy made already", nullptr, sql, 955, 0},
      {"another failure", nullptr, sql, 1652, QO_DB_IO_ERROR},
  };
  OraIndexCopyRules rules;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    script.expect(
        "select ai.index_name from all_indexes ai,all_ind_columns aic where ai.index_name = aic.index_name and "
        "ai.owner = aic.index_owner and aic.index_owner = :owner_name and aic.table_name = :table_name and "
        "aic.column_name = :column_name and ai.index_type = :index_type");
    script.binds({":owner_name 5/8=GIS; :table_name 5/16=PARCELS; :column_name 5/12=SHAPE; :index_type 5/14=DOMAIN"});
    script.row({"PARCELS_SIX"});
    indexes({{"PARCELS_IX1", "NAME", "NONUNIQUE", nullptr, nullptr, nullptr},
             {"PARCELS_SIX", "SHAPE", "NONUNIQUE", "MDSYS", "SPATIAL_INDEX", c.parameters}});
    script.expect("CREATE  INDEX PARCELS_IX1_a on A7 (NAME )");
    script.expect(c.sent.c_str());
    if (c.ora) script.fail(c.ora, "ORA-00955: name is already used by an existing object");
    EXPECT_EQ(db_table_duplicate_indexes(&inst, &reg, u"PARCELS", u"A7", rules, u"", kIndexCopyAdds), c.rc);
    if (c.ora == 955) EXPECT_NE(log_text().find("because index PARCELS_SIX_a already exists"), std::string::npos);
    next();
  }
  db_layer_cache_free(&inst);
}

}  // namespace
