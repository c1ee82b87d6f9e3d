// A proposed layer checked against the database over the scripted client: the storage
// settled from the keyword's GEOMETRY_STORAGE, the refusals with their codes, a failed
// probe returned, the other instances' check, the grid outcome; no check writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vyr/backend/admin_entries.h"
#include "vyr/backend/layers.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "../statement/ora_test_instance.h"

namespace vyr::ora {
vyr::common::BackendServices* services();
}

namespace {

using namespace vyr::ora;

const char* kKeywordRead =
    "SELECT keyword, parameter_name, UPPER(config_string) FROM VYR.dbtune where keyword = :upper_lyr_keyword  OR "
    "keyword = :default_keyword";
const char* kProbe = "SELECT t.SHAPE FROM GIS.ROADS t";
const char* kView = "SELECT view_name FROM all_views WHERE owner = :owner AND view_name = :view_table";
const char* kInstances = "SELECT COUNT(*) FROM VYR.instances";
const char* kConflicts =
    "BEGIN /* Wendal plsql */ VYR.instances_util.check_instance_table_conflicts (:table_name,:owner_name,"
    ":schema_name); :sql_code := VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; "
    ":error_string := SQLERRM; END;";

class OraLayerVerifyTest : public vyr::ora::testing::OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.current_user = u"GIS";
    inst.common.backend = services();
    fresh();
  }
  // Each case its own layer, keyword cache and instance count.
  void fresh() {
    vyr::common::db_dbtune_cache_free(&inst);
    inst.registry_conflict_check = 0;
    l = QO_LAYER{};
    l.layer_id = 4;
    l.eflags = 0x10;
    vyr::core::wcopy(l.owner, QO_LAYER_NAME_LEN, u"GIS");
    vyr::core::wcopy(l.table_name, QO_LAYER_TABLE_LEN, u"gis.ROADS");
    vyr::core::wcopy(l.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
    vyr::core::wcopy(l.layer_config, QO_LAYER_KEYWORD_LEN, u"K");
  }
  void TearDown() override {
    vyr::common::db_dbtune_cache_free(&inst);
    OraInstanceTest::TearDown();
  }
  void keyword(const char* storage, bool own_rows = true) {
    script.expect(kKeywordRead);
    script.binds({":upper_lyr_keyword 1/2=K", ":default_keyword 1/16=DEFAULTS"});
    script.row({own_rows ? "K" : "DEFAULTS", "GEOMETRY_STORAGE", storage});
  }
  // The probe's one column, or its failure.
  void probe(int type, int precision, bool nullable, int ora = 0) {
    script.expect(kProbe);
    if (ora) script.fail(ora, "refused");
    else script.column("SHAPE", type, 22, precision, 0, nullable);
  }
  void view(bool is_view) {
    script.expect(kView);
    script.binds({":owner 1/6=GIS", ":view_table 1/10=ROADS"});
    script.column("VIEW_NAME", SQLT_CHR, 128);
    if (is_view) script.row({"ROADS"});
  }
  void instances(const char* count) {
    script.expect(kInstances);
    script.row({count});
  }
  QO_LAYER l{};
};

// Each refusal with its code; the statements each case reaches, and none after it.
TEST_F(OraLayerVerifyTest, RefusalsAndTheStorageSettled) {
  struct Case {
    const char* what;
    const char16_t* table;
    const char16_t* column;
    const char* storage;  // null: no keyword read
    bool own_rows;
    int probe_type, probe_ora;
    bool nullable;
    int view;  // -1 not asked, 0 a table, 1 a view
    const char* instances;
    int rc;
    int32_t storage_bit;
  } cases[] = {
      {"another owner's table", u"MAPS.ROADS", u"SHAPE", nullptr, true, 0, 0, true, -1, nullptr, QO_NOT_OWNER, 0},
      {"a keyword without rows of its own", u"ROADS", u"SHAPE", "OGCWKB", false, 0, 0, true, -1, nullptr,
       QO_DBTUNE_KEYWORD_NOTFOUND, 0},
      {"an unknown storage", u"ROADS", u"SHAPE", "VYRBLOB", true, 0, 0, true, -1, nullptr, QO_DBTUNE_KEYWORD_NOTFOUND,
       0},
      {"the column named as the table", u"ROADS", u"roads", "OGCWKB", true, 0, 0, true, -1, nullptr,
       QO_INVALID_SPATIAL_COLUMN_NAME, 0x2000000},
      {"a column with a dash", u"ROADS", u"SH-APE", "OGCWKB", true, 0, 0, true, -1, nullptr,
       QO_INVALID_SPATIAL_COLUMN_NAME, 0x2000000},
      {"a text column", u"ROADS", u"SHAPE", "OGCWKB", true, SQLT_CHR, 0, true, -1, nullptr, QO_INVALID_COLUMN_KIND,
       0x2000000},
      {"a column without NULLs", u"ROADS", u"SHAPE", "VYRLOB", true, SQLT_NUM, 0, false, -1, nullptr,
       QO_COLUMN_NOT_NULLABLE, 0x10000000},
      {"a failed probe is returned", u"ROADS", u"SHAPE", "VYRBINARY", true, 0, 942, true, -1, nullptr,
       QO_TABLE_NOEXIST, 0x1000000},
      {"a missing column on a view", u"ROADS", u"SHAPE", "VYRBINARY", true, 0, 904, true, 1, nullptr,
       QO_COLUMN_NOEXIST, 0x1000000},
      {"a missing column on a table: it is added later", u"ROADS", u"SHAPE", "VYRBINARY", true, 0, 904, true, 0,
       "1", 0, 0x1000000},
      {"an integer column", u"ROADS", u"SHAPE", "OGCWKB", true, SQLT_NUM, 0, true, -1, "0", 0, 0x2000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    vyr::core::wcopy(l.table_name, QO_LAYER_TABLE_LEN, c.table);
    vyr::core::wcopy(l.spatial_column, QO_LAYER_NAME_LEN, c.column);
    if (c.storage) keyword(c.storage, c.own_rows);
    if (c.probe_type || c.probe_ora) probe(c.probe_type, 9, c.nullable, c.probe_ora);
    if (c.view >= 0) view(c.view == 1);
    if (c.instances) instances(c.instances);
    EXPECT_EQ(DB_layer_verify_table(&inst, &l, nullptr), c.rc);
    EXPECT_EQ(l.eflags & 0x1f000000, c.storage_bit);
    if (c.rc == 0) EXPECT_EQ(vyr::core::narrow(l.table_name), "ROADS") << "the owner is taken off";
    EXPECT_EQ(script.faults(), "");
    EXPECT_EQ(script.counts().commits, 0);
    script.reset();
  }
}

// The storage names compare exactly: a value the keyword read keeps as written in mixed
// case is not a storage, and its message names it.
TEST_F(OraLayerVerifyTest, StorageNamesCompareExactly) {
  script.expect(kKeywordRead);
  script.fail(932, "ORA-00932: inconsistent datatypes");
  script.expect(
      "SELECT keyword, parameter_name, config_string FROM VYR.dbtune where keyword = :upper_lyr_keyword  OR keyword "
      "= :default_keyword");
  script.binds({":upper_lyr_keyword 1/2=K", ":default_keyword 1/16=DEFAULTS"});
  script.row({"K", "GEOMETRY_STORAGE", "VyrBinary"});
  EXPECT_EQ(DB_layer_verify_table(&inst, &l, nullptr), QO_DBTUNE_KEYWORD_NOTFOUND);
  EXPECT_EQ(inst.common.xerr.dbms_code, QO_DBTUNE_KEYWORD_NOTFOUND);
  EXPECT_EQ(vyr::core::narrow(inst.common.xerr.message), "Invalid Geometry Storage type: VyrBinary");
  EXPECT_EQ(l.eflags & 0x1f000000, 0);
  EXPECT_EQ(script.faults(), "");
}

// Without binary storage on the connection a binary keyword gives ST_Geometry, whose
// checks are not built: refused before any statement on the table.
TEST_F(OraLayerVerifyTest, BinaryNotAllowedGivesStGeometry) {
  inst.allow_binary_storage = 0;
  keyword("VYRBINARY");
  EXPECT_EQ(DB_layer_verify_table(&inst, &l, nullptr), QO_OPERATION_NOT_AVAILABLE);
  EXPECT_EQ(l.eflags & 0x1f000000, 0x4000000);
  EXPECT_EQ(script.faults(), "");
}

// Other instances are asked of only while there are others: once one instance is
// counted, later checks touch nothing; a table of another instance is -419.
TEST_F(OraLayerVerifyTest, AnotherInstancesTable) {
  l.eflags |= 0x1000000;
  vyr::core::wcopy(l.layer_config, QO_LAYER_KEYWORD_LEN, u"");
  probe(SQLT_NUM, 9, true);
  instances("2");
  script.expect(kConflicts);
  script.binds({":table_name 5/12=ROADS", ":owner_name 5/8=GIS", ":schema_name 5/8=VYR", ":sql_code 3/4=0",
                ":error_string 5/1024="});
  script.output(":sql_code", "-20420");
  EXPECT_EQ(DB_layer_verify_table(&inst, &l, nullptr), QO_LAYER_TABLE_IN_OTHER_INSTANCE);
  EXPECT_EQ(script.faults(), "");
  script.reset();
  inst.registry_conflict_check = 0;
  instances("1");
  EXPECT_EQ(DB_sp_check_table_registry_conflicts(&inst, u"GIS", u"ROADS"), 0);
  EXPECT_EQ(DB_sp_check_table_registry_conflicts(&inst, u"GIS", u"ROADS"), 0);
  EXPECT_EQ(script.statements(), std::string(kInstances) + "\n") << "counted once";
  // An instance in a user's schema always asks.
  inst.registry_conflict_check = 0;
  inst.admin_schema = u"EDITOR1";
  script.reset();
  script.expect(kConflicts);
  script.binds({":table_name 5/12=ROADS", ":owner_name 5/8=GIS", ":schema_name 5/16=EDITOR1", ":sql_code 3/4=0",
                ":error_string 5/1024="});
  script.output(":sql_code", "0");
  EXPECT_EQ(DB_sp_check_table_registry_conflicts(&inst, u"GIS", u"ROADS"), 0);
  EXPECT_EQ(script.faults(), "");
}

// The grid outcome: kind -2 makes a layer without spatial index; a zero grid on an old
// schema release has none either.
TEST_F(OraLayerVerifyTest, GridOutcome) {
  l.eflags = 0x1000000 | 0x10;
  l.gsize1 = -2;
  EXPECT_EQ(DB_layer_verify(&inst, &l), 0);
  EXPECT_EQ(l.gsize1, -1);
  EXPECT_NE(l.eflags & 0x40000000, 0);
  QO_LAYER st{};
  EXPECT_EQ(DB_layer_verify(&inst, &st), QO_OPERATION_NOT_AVAILABLE);
  EXPECT_EQ(st.eflags, 0x4000000) << "no storage bit is ST_Geometry";
  EXPECT_EQ(script.statements(), "");
}

}  // namespace
