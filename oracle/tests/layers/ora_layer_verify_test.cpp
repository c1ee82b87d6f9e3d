// A proposed layer checked against the database over the scripted client: the storage
// settled from the keyword's GEOMETRY_STORAGE, the refusals with their codes, a failed
// probe returned, the other instances' check, the grid outcome; no check writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layers/ora_stgeom_layer.h"
#include "vyr/backend/admin_entries.h"
#include "vyr/backend/layers.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/shape/coordref.h"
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
const char* kNativeProbe = "SELECT SHAPE FROM GIS.ROADS ";
const char* kWholeTable = "SELECT * FROM GIS.ROADS";
const char* kDiminfo =
    "SELECT count(d.sdo_lb) FROM USER_SDO_GEOM_METADATA m, TABLE(m.diminfo) d WHERE upper(m.table_name) = "
    "upper(:table_name) AND upper(m.column_name) = upper(:column_name)";
const char* kEntities = "SELECT DISTINCT VYR.st_entity(SHAPE) FROM GIS.ROADS WHERE SHAPE IS NOT NULL";
const char* kNumpts = "SELECT a.SHAPE.numpts FROM GIS.ROADS a WHERE rownum = 1";
const char* kStIndex =
    "SELECT index_name FROM ALL_INDEXES WHERE owner = :owner AND table_name = :table_name AND ityp_name = "
    "'ST_SPATIAL_INDEX'";
const char* kStExtent =
    "SELECT MIN(a.SHAPE.minx), MIN(a.SHAPE.miny), MAX(a.SHAPE.maxx), MAX(a.SHAPE.maxy), MIN(a.SHAPE.minz), "
    "MAX(a.SHAPE.maxz), MIN(a.SHAPE.minm), MAX(a.SHAPE.maxm) FROM GIS.ROADS a WHERE a.SHAPE.entity != 0 AND "
    "(a.SHAPE.numpts != 0 OR (a.SHAPE.numpts = 0 AND a.SHAPE.len != 0))";
const char* kStGrid =
    "select a.grid.grid1, a.grid.grid2, a.grid.grid3, a.srid from VYR.st_geometry_index a where a.owner = :owner and "
    "a.table_name = :table_name";
const char* kSdoMetadata =
    "SELECT table_name,column_name,diminfo ,srid FROM USER_SDO_GEOM_METADATA             WHERE TABLE_NAME = "
    "UPPER(:table_name) AND COLUMN_NAME = UPPER(:column_name)";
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

// Without binary storage on the connection a binary keyword gives ST_Geometry: a column
// still to be added passes, and takes nothing from a column that is not there.
TEST_F(OraLayerVerifyTest, BinaryNotAllowedGivesStGeometry) {
  inst.allow_binary_storage = 0;
  keyword("VYRBINARY");
  script.expect(kNativeProbe);
  script.fail(904, "ORA-00904: invalid identifier");
  probe(0, 0, true, 904);
  view(false);
  instances("1");
  script.expect(kNumpts);
  script.fail(904, "ORA-00904: invalid identifier");
  EXPECT_EQ(DB_layer_verify_table(&inst, &l, nullptr), 0);
  EXPECT_EQ(l.eflags & 0x1f000000, 0x4000000);
  EXPECT_EQ(script.faults(), "");
  EXPECT_EQ(script.counts().commits, 0);
}

// The native kinds against the column as it stands: the storage and the column's type
// must agree, an SDO_GEOMETRY table holds no other object column, its metadata's
// dimensions fit the Z and M flags, an ST_Geometry column's shapes are of the layer's
// types; each refusal ends the statements, none of which writes.
TEST_F(OraLayerVerifyTest, NativeKindsAgainstTheColumn) {
  struct Column {
    const char* name;
    int type;  // SQLT_NTY: an object of `object`
    const char* object;
    const char* schema;
    bool nullable;
  };
  const Column shape_sdo = {"SHAPE", SQLT_NTY, "SDO_GEOMETRY", "MDSYS", true};
  const Column shape_st = {"SHAPE", SQLT_NTY, "ST_GEOMETRY", "VYR", true};
  const Column shape_topo = {"SHAPE", SQLT_NTY, "SDO_TOPO_GEOMETRY", "MDSYS", true};
  const Column shape_num = {"SHAPE", SQLT_NUM, nullptr, nullptr, true};
  const Column st_not_null = {"SHAPE", SQLT_NTY, "ST_GEOMETRY", "VYR", false};
  const Column objectid = {"OBJECTID", SQLT_NUM, nullptr, nullptr, false};
  const Column raster = {"IMAGE", SQLT_NTY, "SDO_GEORASTER", "MDSYS", true};
  const Column other_sdo = {"OUTLINE", SQLT_NTY, "SDO_GEOMETRY", "MDSYS", true};
  struct Case {
    const char* what;
    const char* storage;
    int32_t zm;             // the layer's Z (0x10000) and M (0x80000) flags
    const Column* column;   // null: the column is not there yet
    bool on_view;
    bool sdo_bounds;        // the keyword gives both X and both Y bounds
    std::vector<Column> table;  // every column, for an SDO_GEOMETRY layer's check
    const char* dims;       // the metadata's dimension count; null: not asked
    std::vector<const char*> entities;  // an ST_Geometry column's entity values
    int rc;
    int32_t eflags;  // the storage and view bits after the call
    const char* message;
  } cases[] = {
      {"SDO_GEOMETRY storage on a number column", "SDO_GEOMETRY", 0, &shape_num, false, false, {}, nullptr, {},
       QO_INVALID_COLUMN_KIND, 0x8000000, "Actual geometry column and geometry storage type do not match"},
      {"SDO_GEOMETRY storage on an ST_Geometry column", "SDO_GEOMETRY", 0, &shape_st, false, false, {}, nullptr, {},
       QO_INVALID_COLUMN_KIND, 0x8000000, "Actual geometry column and geometry storage type do not match"},
      {"ST_Geometry storage on an SDO_GEOMETRY column", "ST_GEOMETRY", 0, &shape_sdo, false, false, {}, nullptr, {},
       QO_INVALID_COLUMN_KIND, 0x4000000, "Actual geometry column and geometry storage type do not match"},
      {"an SDO_GEOMETRY column still to be added", "SDO_GEOMETRY", 0, nullptr, false, true, {objectid}, nullptr, {},
       0, 0x8000000 | 0x40, nullptr},
      {"an SDO_GEOMETRY column still to be added to a view", "SDO_GEOMETRY", 0, nullptr, true, false, {}, nullptr,
       {}, QO_COLUMN_NOEXIST, 0x28000000, nullptr},
      {"an SDO_GEOMETRY view whose column is there", "SDO_GEOMETRY", 0, &shape_sdo, true, false,
       {objectid, shape_sdo}, "2", {}, 0, 0x28000000, nullptr},
      {"a raster column beside the layer's", "SDO_GEOMETRY", 0, &shape_sdo, false, false,
       {objectid, shape_sdo, raster}, "2", {}, 0, 0x8000000, nullptr},
      {"another geometry column beside the layer's", "SDO_GEOMETRY", 0, &shape_sdo, false, false,
       {objectid, other_sdo, shape_sdo}, nullptr, {}, QO_UNSUPPORTED_OBJECT_COLUMN, 0x8000000, nullptr},
      {"three dimensions for a layer without Z or M", "SDO_GEOMETRY", 0, &shape_sdo, false, false,
       {objectid, shape_sdo}, "3", {}, QO_INVALID_SHAPE_TYPE, 0x8000000, nullptr},
      {"three dimensions for a layer with M", "SDO_GEOMETRY", 0x80000, &shape_sdo, false, false,
       {objectid, shape_sdo}, "3", {}, 0, 0x8000000, nullptr},
      {"four dimensions for a layer with Z only", "SDO_GEOMETRY", 0x10000, &shape_sdo, false, false,
       {objectid, shape_sdo}, "4", {}, QO_INVALID_SHAPE_TYPE, 0x8000000, nullptr},
      {"two dimensions for a layer with Z", "SDO_GEOMETRY", 0x10000, &shape_sdo, false, false,
       {objectid, shape_sdo}, "2", {}, QO_INVALID_SHAPE_TYPE, 0x8000000, nullptr},
      {"a topology column makes a topology layer", "SDO_GEOMETRY", 0, &shape_topo, false, false,
       {objectid, shape_topo}, nullptr, {}, 0, 0x800000, nullptr},
      {"an ST_Geometry column without NULLs", "ST_GEOMETRY", 0, &st_not_null,
       false, false, {}, nullptr, {}, QO_COLUMN_NOT_NULLABLE, 0x4000000, nullptr},
      {"ST_Geometry shapes of the layer's types", "ST_GEOMETRY", 0, &shape_st, false, false, {}, nullptr,
       {"8", "264"}, 0, 0x4000000, nullptr},
      {"an ST_Geometry line in an area layer", "ST_GEOMETRY", 0, &shape_st, false, false, {}, nullptr,
       {"8", "4"}, QO_INVALID_SHAPE_TYPE, 0x4000000, nullptr},
      {"an ST_Geometry entity of no shape type", "ST_GEOMETRY", 0, &shape_st, false, false, {}, nullptr, {"3"},
       QO_INVALID_SHAPE_TYPE, 0x4000000, nullptr},
  };
  const auto describe = [this](const Column& c) {
    script.column(c.name, c.type, c.type == SQLT_NTY ? 0 : 22, c.type == SQLT_NTY ? 0 : 38, 0, c.nullable);
    if (c.object) script.column_object(c.object, c.schema);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    l.eflags |= c.zm;
    vyr::core::wcopy(l.table_name, QO_LAYER_TABLE_LEN, u"ROADS");
    const bool sdo = std::string(c.storage) == "SDO_GEOMETRY";
    script.expect(kKeywordRead);
    script.binds({":upper_lyr_keyword 1/2=K", ":default_keyword 1/16=DEFAULTS"});
    script.row({"K", "GEOMETRY_STORAGE", c.storage});
    if (c.sdo_bounds)
      for (const char* p : {"SDO_LB_1", "SDO_UB_1", "SDO_LB_2", "SDO_UB_2"}) script.row({"K", p, "100"});
    script.expect(kNativeProbe);
    if (c.column) describe(*c.column);
    else script.fail(904, "ORA-00904: invalid identifier");
    const bool mismatch = c.message != nullptr;
    if (!mismatch) {
      if (sdo) view(c.on_view);
      script.expect(kProbe);
      if (c.column) describe(*c.column);
      else script.fail(904, "ORA-00904: invalid identifier");
      if (!c.column && !sdo) view(c.on_view);
    }
    const bool on = !mismatch && !(c.on_view && !c.column) && c.rc != QO_COLUMN_NOT_NULLABLE;
    if (on && sdo) {
      script.expect(kWholeTable);
      for (const Column& t : c.table) describe(t);
    }
    if (on && c.dims) {
      script.expect(kDiminfo);
      script.binds({":table_name 1/10=ROADS", ":column_name 1/10=SHAPE"});
      script.row({c.dims});
    }
    const bool checked = on && c.rc != QO_UNSUPPORTED_OBJECT_COLUMN && !(c.dims && c.rc == QO_INVALID_SHAPE_TYPE);
    if (checked) instances("1");
    if (checked && !c.entities.empty()) {
      script.expect(kEntities);
      script.column("ENTITY", SQLT_NUM, 22, 38);
      for (const char* e : c.entities) script.row({e});
    }
    if (checked && !sdo && c.rc == 0) {
      script.expect(kNumpts);
      script.row({"5"});
      script.expect(kStIndex);
      script.binds({":owner 1/6=GIS", ":table_name 1/10=ROADS"});
      script.column("INDEX_NAME", SQLT_CHR, 320);
      script.expect(kStExtent);
      script.row({"1", "2", "30", "40", nullptr, nullptr, nullptr, nullptr});
    }
    EXPECT_EQ(DB_layer_verify_table(&inst, &l, nullptr), c.rc);
    EXPECT_EQ(l.eflags & (0x3f800000 | 0x40), c.eflags);
    if (c.message) {
      EXPECT_EQ(inst.common.xerr.dbms_code, QO_INVALID_COLUMN_KIND);
      EXPECT_EQ(vyr::core::narrow(inst.common.xerr.message), c.message);
    }
    if (checked && !sdo && c.rc == 0) EXPECT_EQ(l.maxx, 30) << "the extent of the column's values";
    EXPECT_EQ(script.faults(), "");
    EXPECT_EQ(script.counts().commits, 0);
    script.reset();
  }
}

// An existing ST_Geometry column taken over: the grid sizes of its index when the caller
// gave none (the caller's stay otherwise), no reference read for an index without srid,
// and the extent of its values; a column without the type's point count is left alone.
TEST_F(OraLayerVerifyTest, ExistingStGeometryColumnTakenOver) {
  struct Case {
    const char* what;
    bool st_column;  // the numpts probe finds the type
    double caller_grid;
    double want_grid;
    double want_maxx;
  } cases[] = {
      {"the index's grid", true, 0, 250, 30},
      {"the caller's grid stays", true, 100, 100, 30},
      {"no ST_Geometry column", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QO_LAYER st{};
    st.eflags = 0x4000000 | 0x10;
    st.gsize1 = c.caller_grid;
    vyr::core::wcopy(st.owner, QO_LAYER_NAME_LEN, u"GIS");
    vyr::core::wcopy(st.table_name, QO_LAYER_TABLE_LEN, u"ROADS");
    vyr::core::wcopy(st.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
    script.expect(kNumpts);
    if (!c.st_column) script.fail(904, "ORA-00904: invalid identifier");
    else script.row({"5"});
    if (c.st_column) {
      script.expect(kStIndex);
      script.binds({":owner 1/6=GIS", ":table_name 1/10=ROADS"});
      script.column("INDEX_NAME", SQLT_CHR, 320);
      script.row({"A4_IX1"});
      script.expect(kStGrid);
      script.binds({":owner 1/6=GIS", ":table_name 1/10=ROADS"});
      script.row({"250", "0", "0", "0"});
      script.expect(kStExtent);
      script.row({"1", "2", "30", "40", nullptr, nullptr, nullptr, nullptr});
    }
    EXPECT_EQ(db_stgeom_get_external_layer_info(&inst, &st), 0);
    EXPECT_EQ(st.gsize1, c.want_grid);
    EXPECT_EQ(st.maxx, c.want_maxx);
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
}

// The probe of an existing column pastes the owner, table and column into its text:
// a part that is no identifier is refused before anything is sent.
TEST_F(OraLayerVerifyTest, ExistingStGeometryColumnNamesAreChecked) {
  struct Case {
    const char* what;
    const char16_t *owner, *table, *column;
  } cases[] = {
      {"owner", u"GIS a WHERE 1=1 --", u"ROADS", u"SHAPE"},
      {"table", u"GIS", u"ROADS;DROP TABLE X", u"SHAPE"},
      {"column", u"GIS", u"ROADS", u"SHAPE.numpts FROM DUAL --"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QO_LAYER st{};
    st.eflags = 0x4000000 | 0x10;
    vyr::core::wcopy(st.owner, QO_LAYER_NAME_LEN, c.owner);
    vyr::core::wcopy(st.table_name, QO_LAYER_TABLE_LEN, c.table);
    vyr::core::wcopy(st.spatial_column, QO_LAYER_NAME_LEN, c.column);
    EXPECT_EQ(db_stgeom_get_external_layer_info(&inst, &st), QO_INVALID_NAME);
  }
  EXPECT_EQ(script.statements(), "");
}

// A failed probe of the column is returned, with nothing after it.
TEST_F(OraLayerVerifyTest, FailedNativeProbeIsReturned) {
  keyword("SDO_GEOMETRY");
  script.expect(kNativeProbe);
  script.fail(942, "ORA-00942: table or view does not exist");
  EXPECT_EQ(DB_layer_verify_table(&inst, &l, nullptr), QO_TABLE_NOEXIST);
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
  // No storage bit is ST_Geometry, which reads its column's index; none is no failure.
  QO_LAYER st{};
  KxCoordRef* ref = nullptr;
  ASSERT_EQ(KxCoordRefCreate(&ref), 0);
  char text[1024] = "UNKNOWN";
  ref->description = text;
  st.coordref = ref;
  vyr::core::wcopy(st.owner, QO_LAYER_NAME_LEN, u"GIS");
  vyr::core::wcopy(st.table_name, QO_LAYER_TABLE_LEN, u"ROADS");
  script.expect(kStGrid);
  script.binds({":owner 1/6=GIS", ":table_name 1/10=ROADS"});
  script.column("GRID1", SQLT_NUM, 22);
  EXPECT_EQ(DB_layer_verify(&inst, &st), 0);
  EXPECT_EQ(st.eflags & 0x1f800000, 0x4000000);
  EXPECT_EQ(script.faults(), "");
  ref->description = nullptr;
  KxCoordRefFree(ref);
}

// An SDO_GEOMETRY layer completed from its column's metadata: the names upper-cased,
// the extent from the first two dimensions where the reference has units of its own;
// a layer whose storage exists, or whose caller keeps the record, changes no further.
TEST_F(OraLayerVerifyTest, SdoLayerFromItsMetadata) {
  struct Case {
    const char* what;
    bool metadata;
    int32_t eflags, mask;
    int32_t want_mask;
    double want_minx, want_maxy;
  } cases[] = {
      {"no metadata", false, 0, 0, 0, 5, 6},
      {"the extent from the dimensions", true, 0, 0, 0, -180, 90},
      {"storage that exists keeps its extent", true, 0x20, 0x40, 0x40, 5, 6},
      {"the caller keeps the record once", true, 0, 0x40 | 0x2, 0x2, 5, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    inst.dbms_release = 16;
    QO_LAYER sdo{};
    KxCoordRef* ref = nullptr;
    ASSERT_EQ(KxCoordRefCreate(&ref), 0);
    ref->xyunits = 1e9;
    sdo.coordref = ref;
    sdo.eflags = 0x8000000 | 0x10 | c.eflags;
    sdo.layer_mask = c.mask;
    sdo.gsize1 = -2;
    sdo.minx = 5, sdo.maxy = 6;
    vyr::core::wcopy(sdo.owner, QO_LAYER_NAME_LEN, u"GIS");
    vyr::core::wcopy(sdo.table_name, QO_LAYER_TABLE_LEN, u"roads");
    vyr::core::wcopy(sdo.spatial_column, QO_LAYER_NAME_LEN, u"shape");
    script.expect(kSdoMetadata);
    script.binds({":table_name 5/12=ROADS", ":column_name 5/12=SHAPE"});
    if (c.metadata)
      script.row({"ROADS", "SHAPE",
                  "MDSYS.SDO_DIM_ELEMENT('X', -180, 180, 0.005), MDSYS.SDO_DIM_ELEMENT('Y', -90, 90, 0.005)", "4326"});
    EXPECT_EQ(DB_layer_verify(&inst, &sdo), 0);
    EXPECT_EQ(vyr::core::narrow(sdo.table_name) + "/" + vyr::core::narrow(sdo.spatial_column), "ROADS/SHAPE");
    EXPECT_EQ(sdo.layer_mask, c.want_mask);
    EXPECT_EQ(sdo.minx, c.want_minx);
    EXPECT_EQ(sdo.maxy, c.want_maxy);
    EXPECT_EQ(script.faults(), "");
    script.reset();
    KxCoordRefFree(ref);
  }
}

}  // namespace
