// The ST_Geometry index of a layer over the scripted client: the CREATE INDEX text the
// block joins from its pieces, grid sizes and srid, the old index dropped first, and the
// judging of what the index type answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "catalog/ora_dbtune.h"
#include "layers/ora_stgeom_index.h"
#include "vyr/backend/layers.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/shape/coordref.h"

namespace ora_stgeom_index_test {
namespace {

using namespace vyr::ora;

const char* kAuthSrid = "SELECT auth_srid FROM VYR.spatial_references WHERE srid = :srid_in";
const char* kDrop = "DROP INDEX GIS.A12_IX1";

// The statement the block runs, joined as the block joins it.
std::string joined(const vyr::oci::ScriptedCall& call) {
  const double g2 = std::stod(call.value(":G2")), g3 = std::stod(call.value(":G3"));
  std::string grids = "ST_GRIDS = " + call.value(":G1");
  if (g3 > 0)
    grids += ":" + call.value(":G2") + ":" + call.value(":G3");
  else if (g2 > 0)
    grids += ":" + call.value(":G2");
  return call.value(":STR1") + grids + " ST_SRID = " + call.value(":SRID") + " ST_COMMIT_ROWS = 10000 " +
         call.value(":STR2");
}

const std::string kHead =
    "CREATE INDEX GIS.A12_IX1 ON GIS.ROADS(SHAPE) INDEXTYPE IS VYR.ST_SPATIAL_INDEX PARAMETERS('";
const std::string kDefaultTail = " PCTFREE 0 INITRANS 4') ";

class OraStgeomIndexTest : public vyr::ora::testing::OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.st_release_read = 1;
    inst.st_owner = u"VYR";
    ASSERT_EQ(db_coordref_create_with_text(&layer.coordref, LAYER_COORDREF_TEXT_BYTES), 0);
    layer.coordref->srid = 41;
    layer.layer_id = 12;
    layer.eflags = QO_STORAGE_STGEOM_TYPE;
    layer.gsize1 = 1000;
    vyr::core::wcopy(layer.owner, QO_LAYER_NAME_LEN, u"GIS");
    vyr::core::wcopy(layer.table_name, QO_LAYER_TABLE_LEN, u"ROADS");
    vyr::core::wcopy(layer.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
    ASSERT_EQ(db_dbtune_keyword_init(&keyword), 0);
  }
  void TearDown() override {
    vyr::common::db_dbtune_keyword_free(&keyword);
    db_coordref_free_with_text(layer.coordref);
    OraInstanceTest::TearDown();
  }
  // The srid, the drop and the block, answered with this code and text; the joined
  // statement is kept.
  void script_create(const char* sql_code, const char* error = nullptr, const std::string& tail = kDefaultTail) {
    script.expect(kAuthSrid);
    script.binds({":srid_in 3/4=41"});
    script.row({"3"});
    script.expect(kDrop);
    script.fail(1418, "ORA-01418: specified index does not exist");
    script_block(sql_code, error, tail);
  }
  void script_block(const char* sql_code, const char* error = nullptr, const std::string& tail = kDefaultTail) {
    script.expect(block);
    auto text_bind = [](const char* name, const std::string& v) {
      return std::string(name) + " 1/" + std::to_string(v.size() * 2) + "=" + v;
    };
    auto grid = [](double g) { return std::to_string(int64_t(g)); };
    script.binds({text_bind(":str1", kHead), text_bind(":str2", tail), ":g1 4/8=" + grid(layer.gsize1),
                  ":g2 4/8=" + grid(layer.gsize2), ":g3 4/8=" + grid(layer.gsize3), ":srid 3/4=3",
                  ":sql_code 3/8=<null>", ":error_str 1/1024=<null>"});
    const std::string code = sql_code, text = error ? error : "";
    script.answer([this, code, text](vyr::oci::ScriptedCall& call) {
      statement = joined(call);
      call.output(":SQL_CODE", code);
      if (!text.empty()) call.output(":ERROR_STR", text);
    });
  }
  QO_LAYER layer{};
  DB_DBTUNE_KEYWORD keyword{};
  std::string statement;
  const char* block =
      "declare str1      varchar2(1024);str2      varchar2(1024);grids     varchar2(256);g1 number := 0;g2 number := "
      "0;g3 number := 0;srid      integer;stmt      varchar2(2000);cur       integer;nrows     integer; begin str1 := "
      ":str1; str2 := :str2; g1 := :g1; g2 := :g2; g3 := :g3; srid := :srid; grids := 'ST_GRIDS = ' || to_char(g1); "
      "if g3 > 0 then grids := grids || ':' || to_char(g2) || ':' || to_char(g3); elsif g2 > 0 then grids := grids || "
      "':' || to_char(g2); end if; grids := grids || ' ST_SRID = ' || to_char(srid) || ' ST_COMMIT_ROWS = 10000 '; "
      "stmt := str1 || grids || str2; cur := dbms_sql.open_cursor; dbms_sql.parse(cur, stmt, dbms_sql.native); nrows "
      ":= dbms_sql.execute(cur); dbms_sql.close_cursor(cur); :sql_code := 0; EXCEPTION WHEN OTHERS THEN :sql_code := "
      "SQLCODE; :error_str := SQLERRM; end;";
};

// The index of layer 12 with the built-in storage, its grid levels as the sizes give
// them (the third size is tested first), LOCAL only for TRUE.
TEST_F(OraStgeomIndexTest, TheStatementOfTheIndex) {
  struct Case {
    double g1, g2, g3;
    const char16_t* local;
    const char16_t* storage;
    const char* tail;
    const char* sql;
  } cases[] = {
      {1000, 0, 0, u"FALSE", nullptr, " PCTFREE 0 INITRANS 4') ",
       "CREATE INDEX GIS.A12_IX1 ON GIS.ROADS(SHAPE) INDEXTYPE IS VYR.ST_SPATIAL_INDEX PARAMETERS('ST_GRIDS = 1000 "
       "ST_SRID = 3 ST_COMMIT_ROWS = 10000  PCTFREE 0 INITRANS 4') "},
      {1000, 4000, 0, u"YES", nullptr, " PCTFREE 0 INITRANS 4') ",
       "CREATE INDEX GIS.A12_IX1 ON GIS.ROADS(SHAPE) INDEXTYPE IS VYR.ST_SPATIAL_INDEX PARAMETERS('ST_GRIDS = "
       "1000:4000 ST_SRID = 3 ST_COMMIT_ROWS = 10000  PCTFREE 0 INITRANS 4') "},
      {1000, 0, 16000, u"TRUE", u"", "') LOCAL  ",
       "CREATE INDEX GIS.A12_IX1 ON GIS.ROADS(SHAPE) INDEXTYPE IS VYR.ST_SPATIAL_INDEX PARAMETERS('ST_GRIDS = "
       "1000:0:16000 ST_SRID = 3 ST_COMMIT_ROWS = 10000 ') LOCAL  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    layer.gsize1 = c.g1, layer.gsize2 = c.g2, layer.gsize3 = c.g3;
    ASSERT_EQ(vyr::common::db_dbtune_store_param(&keyword, false, u"ST_INDEX_PARTITION_LOCAL", c.local), 0);
    if (c.storage) ASSERT_EQ(vyr::common::db_dbtune_store_param(&keyword, false, u"S_STORAGE", c.storage), 0);
    script_create("0", nullptr, c.tail);
    EXPECT_EQ(db_stgeom_create_index(&inst, &layer, &keyword), 0);
    EXPECT_EQ(statement, c.sql);
    EXPECT_EQ(script.faults(), "") << script.params_log();
    script.reset();
  }
}

// The export: a layer without a configuration keyword takes the built-in storage.
TEST_F(OraStgeomIndexTest, TheExportWithTheBuiltInStorage) {
  script_create("0");
  EXPECT_EQ(DB_stgeom_create_index(&inst, &layer), 0);
  EXPECT_EQ(statement, kHead + "ST_GRIDS = 1000 ST_SRID = 3 ST_COMMIT_ROWS = 10000 " + kDefaultTail);
  EXPECT_EQ(inst.common.xerr.code, 0);
  EXPECT_EQ(script.faults(), "") << script.params_log();
}

// What the index type answers: the index already there is success, 20092 is -60 with
// no message, a package code is that code + 20000, others -51 with the Oracle code and
// the text; 20084 is not taken for success.
TEST_F(OraStgeomIndexTest, TheIndexTypesAnswers) {
  struct Case {
    const char* code;
    const char* text;
    int rc;
    int32_t dbms_code;
  } cases[] = {
      {"-29879", "ORA-29879: cannot create multiple domain indexes on a column list using same indextype", 0, 0},
      {"-29855", "ORA-29855: error occurred in the execution of ODCIINDEXCREATE routine ORA-20092: grid too small",
       QO_GRID_SIZE_TOO_SMALL, 0},
      {"-20037", "ORA-20037: no such table", QO_TABLE_NOEXIST, 0},
      {"-29855", "ORA-29855: error occurred ORA-20084: index rows left", QO_DB_IO_ERROR, -29855},
      {"-1031", nullptr, QO_DB_IO_ERROR, -1031},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    script_create(c.code, c.text);
    EXPECT_EQ(db_stgeom_create_index(&inst, &layer, &keyword), c.rc);
    EXPECT_EQ(inst.common.xerr.dbms_code, c.dbms_code);
    if (c.rc == QO_GRID_SIZE_TOO_SMALL) EXPECT_EQ(inst.common.xerr.message[0], 0);
    if (c.rc == QO_DB_IO_ERROR && c.text)
      EXPECT_EQ(vyr::core::narrow(inst.common.xerr.text), c.text);
    EXPECT_EQ(script.faults(), "") << script.params_log();
    script.reset();
  }
}

// Values of two srids (ORA-20085 from the index type): when their references agree in
// substance the index and its table go, every value takes the column's listed srid and
// the index is built again; when they differ the first failure stands.
TEST_F(OraStgeomIndexTest, MixedSridsRebuiltWhenTheyAgree) {
  const char* mixed = "ORA-29855: error occurred in the execution of ODCIINDEXCREATE routine ORA-20085: srids differ";
  for (bool agree : {true, false}) {
    SCOPED_TRACE(agree);
    script_create("-29855", mixed);
    script.expect(
        "select srid, properties from VYR.ST_GEOMETRY_COLUMNS where owner = upper(:owner_name) and table_name = "
        "upper(:table_name) and column_name = upper(:spatial_column)");
    script.binds({":owner_name 1/6=GIS", ":table_name 1/10=ROADS", ":spatial_column 1/10=SHAPE"});
    script.row({"3", "0"});
    script.expect(
        "SELECT DISTINCT x.SHAPE.srid FROM GIS.ROADS x where x.SHAPE is not null and x.SHAPE.points is not null");
    script.row({"3"});
    script.row({"5"});
    script.expect(
        "SELECT 1 FROM (SELECT * FROM VYR.st_spatial_references WHERE srid = :id1) s1,(SELECT * FROM "
        "VYR.st_spatial_references WHERE srid = :id2) s2 WHERE s1.cs_id = s2.cs_id and s1.sr_name = s2.sr_name and "
        "s1.x_offset = s2.x_offset and s1.y_offset = s2.y_offset and s1.xyunits = s2.xyunits and s1.cs_type = "
        "s2.cs_type and s1.definition = s2.definition");
    script.binds({":id1 3/4=3", ":id2 3/4=5"});
    script.column("1", SQLT_NUM, 22);
    if (agree) {
      script.row({"1"});
      script.expect(kDrop);
      script.expect("SELECT geom_id FROM VYR.st_geometry_columns WHERE owner = :owner_name AND table_name = :table_name");
      script.binds({":owner_name 1/6=GIS", ":table_name 1/10=ROADS"});
      script.row({"7"});
      script.describe_object("GIS.S7_IDX$", OCI_PTYPE_TABLE, 77);
      script.expect("DROP TABLE GIS.S7_IDX$");
      script.expect(
          "UPDATE GIS.ROADS x set x.SHAPE.srid = 3 where x.SHAPE.srid is not null and x.SHAPE.srid <> 3 ");
      script_block("0");
    }
    const int rc = db_stgeom_create_index(&inst, &layer, &keyword);
    if (agree) {
      EXPECT_EQ(rc, 0);
      EXPECT_EQ(inst.common.xerr.code, 0);
      EXPECT_EQ(statement, kHead + "ST_GRIDS = 1000 ST_SRID = 3 ST_COMMIT_ROWS = 10000 " + kDefaultTail);
    } else {
      EXPECT_EQ(rc, QO_DB_IO_ERROR);
      EXPECT_EQ(inst.common.xerr.dbms_code, -29855);
      EXPECT_EQ(vyr::core::narrow(inst.common.xerr.text), mixed);
    }
    EXPECT_EQ(script.faults(), "") << script.params_log();
    script.reset();
  }
}

// The grid sizes the type keeps for a column, the owner's quotes stripped; none: -64
// and sizes 0.
TEST_F(OraStgeomIndexTest, TheGridSizesOfAColumnsIndex) {
  const char* grid =
      "select a.grid.grid1,a.grid.grid2,a.grid.grid3 from VYR.st_geometry_index a where owner = :owner_name and "
      "table_name = :table_name and column_name = :column_name";
  for (bool listed : {true, false}) {
    script.expect(grid);
    script.binds({":owner_name 1/6=GIS", ":table_name 1/10=ROADS", ":column_name 1/10=SHAPE"});
    for (const char* c : {"GRID1", "GRID2", "GRID3"}) script.column(c, SQLT_NUM, 22);
    if (listed) script.row({"1000", nullptr, "16000"});
    double g[3] = {-5, -5, -5};
    EXPECT_EQ(db_stgeom_get_column_grid(&inst, u"\"GIS\"", u"ROADS", u"SHAPE", &g[0], &g[1], &g[2]),
              listed ? 0 : QO_INDEX_NOEXIST);
    EXPECT_EQ(g[0], listed ? 1000 : 0);
    EXPECT_EQ(g[1], 0);
    EXPECT_EQ(g[2], listed ? 16000 : 0);
    EXPECT_EQ(script.faults(), "") << script.params_log();
    script.reset();
  }
}

// Whether the type keeps an index entry for the layer's table, the owner's quotes
// stripped: an entry is 1, none 0, and a lookup that fails is -51, not "none" (which
// would have the caller make an index over one that may be there).
TEST_F(OraStgeomIndexTest, WhetherTheTypeKeepsAnIndexEntry) {
  struct Case {
    const char* what;
    bool row;
    int fail;  // the ORA- code the lookup fails with, 0: none
    int want;
  } cases[] = {
      {"an entry", true, 0, 1},
      {"no entry", false, 0, 0},
      {"the lookup fails", false, 1031, QO_DB_IO_ERROR},
  };
  vyr::core::wcopy(layer.owner, QO_LAYER_NAME_LEN, u"\"GIS\"");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    script.expect("select 1 from VYR.st_geometry_index where owner = :owner_name and table_name = :table_name");
    // A failed execution binds nothing the script checks.
    if (!c.fail) script.binds({":owner_name 1/6=GIS", ":table_name 1/10=ROADS"});
    script.column("1", SQLT_NUM, 22);
    if (c.fail) script.fail(c.fail, "ORA-01031: insufficient privileges");
    if (c.row) script.row({"1"});
    EXPECT_EQ(db_stgeom_has_index(&inst, &layer), c.want);
    EXPECT_EQ(script.faults(), "") << script.params_log();
    script.reset();
  }
  inst.st_owner.clear();
  EXPECT_EQ(db_stgeom_has_index(&inst, &layer), QO_TYPE_MISSING);
  EXPECT_EQ(script.statements(), "");
}

// Whether the DBMS lists a domain index of the type on the layer's table: a row is -63,
// none -64, and a lookup that fails is -51 with the DBMS's code kept, never "none".
TEST_F(OraStgeomIndexTest, WhetherTheDbmsListsADomainIndex) {
  struct Case {
    const char* what;
    bool row;
    int fail;  // the ORA- code the lookup fails with, 0: none
    int want;
  } cases[] = {
      {"an index", true, 0, QO_INDEX_EXISTS},
      {"no index", false, 0, QO_INDEX_NOEXIST},
      {"the lookup fails", false, 1031, QO_DB_IO_ERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    script.expect(
        "select 1 from all_indexes where owner = :owner and table_name = :tab and ityp_name = 'ST_SPATIAL_INDEX'");
    if (!c.fail) script.binds({":owner 1/6=GIS", ":tab 1/10=ROADS"});
    script.column("1", SQLT_NUM, 22);
    if (c.fail) script.fail(c.fail, "ORA-01031: insufficient privileges");
    if (c.row) script.row({"1"});
    EXPECT_EQ(db_stogeom_verify_spatial_index(&inst, &layer), c.want);
    if (c.fail) EXPECT_EQ(inst.common.xerr.dbms_code, c.fail);
    EXPECT_EQ(script.faults(), "") << script.params_log();
    script.reset();
  }
}

// The area and length indexes of a layer: both made in their order; the first failure
// stops the second; a layer whose storage flags say none, or a name that is no
// identifier, sends nothing.
TEST_F(OraStgeomIndexTest, TheAreaAndLengthIndexes) {
  const char* area = "CREATE INDEX st_area_idx12$ ON GIS.ROADS(SHAPE.area)";
  const char* len = "CREATE INDEX st_len_idx12$ ON GIS.ROADS(SHAPE.len)";
  script.expect(area);
  script.expect(len);
  EXPECT_EQ(db_stgeom_create_area_len_indexes(&inst, &layer), 0);
  EXPECT_EQ(script.faults(), "") << script.params_log();
  script.reset();

  script.expect(area);
  script.fail(955, "ORA-00955: name is already used by an existing object");
  EXPECT_EQ(db_stgeom_create_area_len_indexes(&inst, &layer), QO_OBJECT_EXISTS);
  EXPECT_EQ(script.faults(), "") << script.params_log();
  script.reset();

  QO_LAYER none = layer;
  none.eflags |= kStgeomNoAreaLenIndexes;
  EXPECT_EQ(db_stgeom_create_area_len_indexes(&inst, &none), 0);
  for (const char16_t* column : {u"SHAPE) TABLESPACE X --", u"SHAPE;"}) {
    QO_LAYER bad = layer;
    vyr::core::wcopy(bad.spatial_column, QO_LAYER_NAME_LEN, column);
    EXPECT_EQ(db_stgeom_create_area_len_indexes(&inst, &bad), QO_INVALID_NAME);
  }
  EXPECT_EQ(script.statements(), "");
}

// Nothing is sent for a layer without a grid, without the type, or with a storage
// text that would end the PARAMETERS literal.
TEST_F(OraStgeomIndexTest, NothingSent) {
  layer.gsize1 = -1;
  EXPECT_EQ(db_stgeom_create_index(&inst, &layer, &keyword), 0);
  layer.gsize1 = 1000;
  inst.st_owner.clear();
  EXPECT_EQ(db_stgeom_create_index(&inst, &layer, &keyword), QO_TYPE_MISSING);
  inst.st_owner = u"VYR";
  ASSERT_EQ(vyr::common::db_dbtune_store_param(&keyword, false, u"S_STORAGE", u"PCTFREE 0') ; DROP TABLE X --"), 0);
  EXPECT_EQ(db_stgeom_create_index(&inst, &layer, &keyword), QO_UNKNOWN_DBTUNE_PARAMETER);
  EXPECT_EQ(script.statements(), "");
}

}  // namespace
}  // namespace ora_stgeom_index_test
