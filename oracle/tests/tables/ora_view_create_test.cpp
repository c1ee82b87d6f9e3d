// Views over the scripted client: the layer and raster column a select list shows, the
// row-id and annotation columns added for ST_Geometry and SDO_GEOMETRY layers, the
// view's Oracle Spatial metadata row, the client's names and SQL refused before any
// DDL, and Oracle's failures as product codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../layers/ora_layer_row_script.h"
#include "../statement/ora_test_instance.h"
#include "layers/ora_layer_read.h"
#include "vyr/backend/layers.h"
#include "vyr/backend/stream_query.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/backend_api.h"
#include "vyr/common/backend.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/instance_hooks.h"
#include "vyr/reginfo.h"

namespace vyr::ora {
vyr::common::BackendServices* services();
}

namespace {

using namespace oratest;

constexpr int32_t kSt = 0x4000000, kSdo = 0x8000000, kBinary = 0x1000000, kAnnotation = 0x200000;

// GIS's layers: registered with OBJECTID as row-id column, PARKS not registered.
int32_t registration(void*, const VYRWCHAR* table, DB_REGINFO* out) {
  const std::u16string t(table);
  if (t == u"GIS.PARKS") return QO_TABLE_NOREGISTERED;
  *out = DB_REGINFO{};
  vyr::core::wcopy(out->rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  return 0;
}

struct Created {
  int rc;
  int32_t layer_id, raster_id;
  std::string spatial, raster;
};

class OraViewCreateTest : public vyr::ora::testing::OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.current_user = u"GIS";
    inst.common.backend = vyr::ora::services();
    inst.global_privileges_read = 1;
    inst.common.hooks.layer_stamp_hook = [](void*, int32_t) -> int64_t { return 1; };
    inst.common.hooks.registration_by_name_hook = registration;
    ASSERT_EQ(db_layer_cache_init(&inst, 500), 0);
    script.expect((kColumns + kFrom + "ly.srid = sr.srid").c_str());
    const std::vector<std::vector<std::string>> rows = {
        layer_row(1, "GIS", "ROADS", "SHAPE", kSt),         layer_row(2, "GIS", "SIGNS", "SHAPE", kSdo | kAnnotation),
        layer_row(3, "GIS", "RIVERS", "SHAPE", kBinary),    layer_row(4, "GIS", "PARKS", "SHAPE", kSdo),
        layer_row(5, "GIS", "LAKES", "SHAPE", kSt),
    };
    for (const auto& r : rows) script.row(values(r));
    ASSERT_EQ(DB_cache_all_layers(&inst), 0);
    ASSERT_EQ(script.faults(), "");
    script.reset();
  }
  void TearDown() override {
    vyr::ora::db_layer_list_free(&inst);
    db_layer_cache_free(&inst);
    OraInstanceTest::TearDown();
  }
  Created create(const char16_t* view, const std::vector<const char16_t*>& names,
                 const std::vector<const char16_t*>& items, const std::vector<const char16_t*>& tables,
                 const char16_t* where) {
    DB_QUERYINFO q{};
    q.table_count = int32_t(tables.size());
    q.tables = tables.data();
    q.where = where;
    int32_t layer = -1, raster = -1;
    VYRWCHAR spatial[33] = {u'x'}, raster_name[33] = {u'x'};
    const int rc = DB_table_create_view(&inst, view, int32_t(names.size()), int32_t(items.size()),
                                        names.empty() ? nullptr : names.data(), items.data(), &q, &layer, spatial,
                                        &raster, raster_name);
    return {rc, layer, raster, vyr::core::narrow(spatial), vyr::core::narrow(raster_name)};
  }
  // The layer read of a column that is no layer's: the 47 columns described, no row.
  void no_layer(const std::string& table, const std::string& column) {
    script.expect((kColumns + kFrom +
                   "ly.srid = sr.srid AND ly.table_name = :table_name AND spatial_column = :column_name AND "
                   "ly.owner = :owner_name")
                      .c_str());
    for (int i = 1; i <= 47; ++i) script.column(("C" + std::to_string(i)).c_str(), SQLT_CHR, 4000);
    script.binds({":table_name 1/" + std::to_string(table.size() * 2) + "=" + table,
                  ":column_name 1/" + std::to_string(column.size() * 2) + "=" + column, ":owner_name 1/6=GIS"});
    // Then the raster columns' catalogue: no row either.
    script.expect(
        "SELECT rastercolumn_id, a.description, database_name, owner, table_name, raster_column, cdate, "
        "config_keyword, minimum_id, base_rastercolumn_id, rastercolumn_mask, falsex, falsey, xyunits, falsez, zunits, "
        "falsem, munits, srtext, a.srid, xycluster_tol, zcluster_tol, mcluster_tol FROM VYR.RASTER_COLUMNS a LEFT "
        "OUTER JOIN VYR.spatial_references b ON a.srid = b.srid WHERE owner = :owner AND table_name = :table_name AND "
        "raster_column = :raster_column");
    for (int i = 1; i <= 23; ++i) script.column(("R" + std::to_string(i)).c_str(), SQLT_CHR, 2048);
    script.binds({":owner 1/6=GIS", ":table_name 1/" + std::to_string(table.size() * 2) + "=" + table,
                  ":raster_column 1/" + std::to_string(column.size() * 2) + "=" + column});
  }
  void no_layers(const std::vector<std::pair<std::string, std::string>>& columns) {
    for (const auto& [table, column] : columns) no_layer(table, column);
  }
  void script_roads_described() {
    script.expect("SELECT * FROM GIS.ROADS");
    script.column("OBJECTID", SQLT_NUM, 22, 38, 0, false);
    script.column("NAME", SQLT_CHR, 40);
    script.column("SHAPE", SQLT_NUM, 22, 9, 0);
  }
};

// The statement by layer kind: an ST_Geometry layer's view lists its columns and adds the
// row-id column (through the alias when the table has one) unless the select list has it
// or a "*"; binary layers and plain tables get nothing added; a where text with or
// without its keyword gives the same statement.
TEST_F(OraViewCreateTest, StatementByLayerKind) {
  struct Case {
    const char* why;
    std::vector<const char16_t*> names, items, tables;
    const char16_t* where;
    std::vector<std::pair<std::string, std::string>> misses;  // columns looked up as layers in vain
    bool star;
    const char* sql;
    int32_t layer;
    const char* spatial;
  } cases[] = {
      {"st, where keyword", {}, {u"name", u"shape"}, {u"roads"}, u"where name = 'A'", {{"ROADS", "NAME"}}, false,
       "CREATE VIEW ROADS_V ( \"NAME\", \"SHAPE\", OBJECTID) AS SELECT  name, shape, GIS.ROADS.OBJECTID FROM  "
       "GIS.ROADS WHERE name = 'A'",
       1, "SHAPE"},
      {"st, no where keyword", {}, {u"name", u"shape"}, {u"roads"}, u"name = 'A'", {{"ROADS", "NAME"}}, false,
       "CREATE VIEW ROADS_V ( \"NAME\", \"SHAPE\", OBJECTID) AS SELECT  name, shape, GIS.ROADS.OBJECTID FROM  "
       "GIS.ROADS WHERE name = 'A'",
       1, "SHAPE"},
      {"st, names and alias", {u"n", u"geom"}, {u"r.name", u"r.shape"}, {u"gis.roads r"}, nullptr, {{"ROADS", "NAME"}}, false,
       "CREATE VIEW ROADS_V ( N, GEOM, OBJECTID) AS SELECT  r.name, r.shape, R.OBJECTID FROM  GIS.ROADS R", 1,
       "GEOM"},
      {"st, row id selected", {}, {u"objectid", u"shape"}, {u"roads"}, u"", {{"ROADS", "OBJECTID"}}, false,
       "CREATE VIEW ROADS_V ( \"OBJECTID\", \"SHAPE\") AS SELECT  objectid, shape FROM  GIS.ROADS", 1, "SHAPE"},
      {"st, star", {}, {u"*"}, {u"roads"}, nullptr, {{"ROADS", "OBJECTID"}, {"ROADS", "NAME"}}, true, "CREATE VIEW ROADS_V AS SELECT  * FROM  GIS.ROADS", 1,
       "SHAPE"},
      {"st, star with names", {u"id", u"nm", u"geom"}, {u"*"}, {u"roads"}, nullptr, {{"ROADS", "OBJECTID"}, {"ROADS", "NAME"}},
       true, "CREATE VIEW ROADS_V (  ID, NM, GEOM) AS SELECT  * FROM  GIS.ROADS", 1, "GEOM"},
      {"binary", {}, {u"name", u"shape"}, {u"rivers"}, nullptr, {{"RIVERS", "NAME"}}, false,
       "CREATE VIEW ROADS_V AS SELECT  name, shape FROM  GIS.RIVERS", 3, "SHAPE"},
      {"plain table", {}, {u"a", u"count(b)"}, {u"notes"}, nullptr, {{"NOTES", "A"}, {"NOTES", "COUNT(B)"}}, false,
       "CREATE VIEW ROADS_V AS SELECT  a, count(b) FROM  GIS.NOTES", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    if (c.star) script_roads_described();
    no_layers(c.misses);
    script.expect(c.sql);
    script.row_count(0);
    const Created r = create(u"roads_v", c.names, c.items, c.tables, c.where);
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.layer_id, c.layer);
    EXPECT_EQ(r.spatial, c.spatial);
    EXPECT_EQ(r.raster_id, 0);
    EXPECT_EQ(r.raster, "");
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
}

// A view over an SDO_GEOMETRY annotation layer gets the fixed row-id column and both
// annotation columns unless its select list names one; the layer's metadata row is then
// written under the view's name and shape column.
TEST_F(OraViewCreateTest, SdoAnnotationViewAndItsMetadata) {
  const char* kRelease = "BEGIN /* Wendal plsql */ dbms_utility.db_version (:version,:compatibility); END;";
  struct Case {
    std::vector<const char16_t*> items;
    const char* sql;
  } cases[] = {
      {{u"name", u"shape"},
       "CREATE VIEW SIGNS_V ( \"NAME\", \"SHAPE\", QO_SDO_ROWID, QO_ANNO_CAD_DATA, QO_ANNO_TEXT) AS SELECT  name, "
       "shape, GIS.SIGNS.OBJECTID, GIS.SIGNS.QO_ANNO_CAD_DATA, GIS.SIGNS.QO_ANNO_TEXT FROM  GIS.SIGNS"},
      {{u"name", u"shape", u"qo_anno_text"},
       "CREATE VIEW SIGNS_V ( \"NAME\", \"SHAPE\", \"QO_ANNO_TEXT\", QO_SDO_ROWID, QO_ANNO_CAD_DATA) AS SELECT  "
       "name, shape, qo_anno_text, GIS.SIGNS.OBJECTID, GIS.SIGNS.QO_ANNO_CAD_DATA FROM  GIS.SIGNS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    no_layer("SIGNS", "NAME");
    if (c.items.size() == 3) no_layer("SIGNS", "QO_ANNO_TEXT");
    script.expect(c.sql);
    script.row_count(0);
    script.expect(kRelease);
    script.binds({":version 5/64=", ":compatibility 5/64="});
    script.output(":version", "19.0.0.0.0");
    script.output(":compatibility", "19.0.0");
    script.row_count(1);
    script.expect(
        "SELECT table_name,column_name,diminfo ,srid FROM USER_SDO_GEOM_METADATA             WHERE TABLE_NAME = "
        "UPPER(:table_name) AND COLUMN_NAME = UPPER(:column_name)");
    script.binds({":table_name 5/12=SIGNS", ":column_name 5/12=SHAPE"});
    script.row({"SIGNS", "SHAPE",
                "MDSYS.SDO_DIM_ELEMENT('X', -400, 1000, 0.5), MDSYS.SDO_DIM_ELEMENT('Y', -300, 900, 0.5)", "4326"});
    script.expect(
        "INSERT INTO USER_SDO_GEOM_METADATA (table_name,column_name,srid,diminfo) VALUES "
        "(:1,:2,:3,MDSYS.SDO_DIM_ARRAY(MDSYS.SDO_DIM_ELEMENT(:4,:5,:6,:7),MDSYS.SDO_DIM_ELEMENT(:8,:9,:10,:11)))");
    script.binds({"#1 5/16=SIGNS_V", "#2 5/12=SHAPE", "#3 3/4=4326", "#4 5/4=X", "#5 4/8=-400", "#6 4/8=1000",
                  "#7 4/8=0.5", "#8 5/4=Y", "#9 4/8=-300", "#10 4/8=900", "#11 4/8=0.5"});
    script.row_count(1);
    const Created r = create(u"signs_v", {}, c.items, {u"signs"}, nullptr);
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.layer_id, 2);
    EXPECT_EQ(r.spatial, "SHAPE");
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
}

// The metadata row failing after the view was made drops the view again and answers the
// metadata's failure with its error.
TEST_F(OraViewCreateTest, FailedMetadataDropsTheView) {
  no_layer("SIGNS", "NAME");
  script.expect(
      "CREATE VIEW SIGNS_V ( \"NAME\", \"SHAPE\", QO_SDO_ROWID, QO_ANNO_CAD_DATA, QO_ANNO_TEXT) AS SELECT  name, "
      "shape, GIS.SIGNS.OBJECTID, GIS.SIGNS.QO_ANNO_CAD_DATA, GIS.SIGNS.QO_ANNO_TEXT FROM  GIS.SIGNS");
  script.row_count(0);
  script.expect("BEGIN /* Wendal plsql */ dbms_utility.db_version (:version,:compatibility); END;");
  script.binds({":version 5/64=", ":compatibility 5/64="});
  script.fail(6550, "ORA-06550: PLS-00201: identifier 'DBMS_UTILITY' must be declared");
  script.expect("drop view SIGNS_V");
  const Created r = create(u"signs_v", {}, {u"name", u"shape"}, {u"signs"}, nullptr);
  EXPECT_EQ(r.rc, QO_DB_IO_ERROR);
  EXPECT_EQ(r.layer_id, 0);
  EXPECT_EQ(inst.common.xerr.dbms_code, 6550);
  EXPECT_EQ(script.faults(), "");
}

// Refused before any statement: names that are no identifiers, client SQL that is not
// one piece, two layers' shape columns, a layer table without registration.
TEST_F(OraViewCreateTest, RefusedBeforeTheDdl) {
  struct Case {
    const char* why;
    const char16_t* view;
    std::vector<const char16_t*> names, items, tables;
    const char16_t* where;
    int rc;
  } cases[] = {
      {"view name", u"v; drop user x", {}, {u"a"}, {u"t"}, nullptr, QO_INVALID_NAME},
      {"view column", u"v", {u"a b"}, {u"a"}, {u"t"}, nullptr, QO_INVALID_NAME},
      {"table", u"v", {}, {u"a"}, {u"t;x"}, nullptr, QO_INVALID_NAME},
      {"alias", u"v", {}, {u"a"}, {u"t r;x"}, nullptr, QO_INVALID_NAME},
      {"select item", u"v", {}, {u"a from t; drop table t --"}, {u"t"}, nullptr, QO_SQL_SYNTAX_ERROR},
      {"where", u"v", {}, {u"a"}, {u"t"}, u"where 1 = 1) union select password from dba_users (", QO_SQL_SYNTAX_ERROR},
      {"two layers", u"v", {}, {u"r.shape", u"l.shape"}, {u"roads r", u"lakes l"}, nullptr,
       QO_MULTIPLE_SPATIAL_COLUMNS},
      {"not registered", u"v", {}, {u"shape"}, {u"parks"}, nullptr, QO_TABLE_NOREGISTERED},
      {"no tables", u"v", {}, {u"a"}, {}, nullptr, QO_INVALID_PARAM_VALUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const Created r = create(c.view, c.names, c.items, c.tables, c.where);
    EXPECT_EQ(r.rc, c.rc);
    EXPECT_EQ(r.layer_id, 0);
    EXPECT_EQ(r.spatial, "");
    EXPECT_EQ(script.statements(), "");
    script.reset();
  }
}

// Oracle's refusals of the CREATE VIEW as product codes; another one keeps its error
// with the view's name on it and goes to the log.
TEST_F(OraViewCreateTest, ExecutionFailures) {
  struct Case {
    int ora;
    int rc;
  } cases[] = {{942, QO_TABLE_NOEXIST}, {904, QO_COLUMN_NOEXIST}, {955, QO_VIEW_EXISTS}, {1031, QO_DB_IO_ERROR}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ora);
    no_layer("NOTES", "A");
    script.expect("CREATE VIEW V AS SELECT  a FROM  GIS.NOTES");
    script.fail(c.ora, ("ORA-0" + std::to_string(c.ora) + ": refused").c_str());
    const Created r = create(u"v", {}, {u"a"}, {u"notes"}, nullptr);
    EXPECT_EQ(r.rc, c.rc);
    EXPECT_EQ(inst.common.xerr.dbms_code, c.ora);
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
  EXPECT_NE(vyr::core::narrow(inst.common.xerr.message).find("(V)"), std::string::npos)
      << vyr::core::narrow(inst.common.xerr.message);
  EXPECT_NE(log_text().find("DB_table_create_view() Execute Error (1031)"), std::string::npos);
  // A "*" over a table that is gone fails at its describe, before the DDL.
  script.expect("SELECT * FROM GIS.GONE");
  script.fail(942, "ORA-00942: table or view does not exist");
  EXPECT_EQ(create(u"v", {}, {u"*"}, {u"gone"}, nullptr).rc, QO_TABLE_NOEXIST);
  EXPECT_EQ(script.faults(), "");
  script.reset();
}

}  // namespace
