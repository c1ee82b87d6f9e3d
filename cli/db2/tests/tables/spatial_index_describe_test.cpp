// The spatial index of a column on DB2 found among the table's indexes: the one
// single-column index on it, several refused, none refused, and a multiversioned layer's
// adds table held to the same; a drop takes every such index and nothing else.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "tables/db2_spatial_index.h"
#include "vyr/backend/layers.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace {

using db2test::scripted_db2;

int32_t sx_versioned_layer(void*, const VYRWCHAR*, DB_REGINFO* out) {
  *out = DB_REGINFO{};
  out->registration_id = 12;
  out->object_flags = DB_REG_LAYER | DB_REG_MULTIVERSION;
  vyr::core::wcopy(out->owner, DB_REGINFO_NAME_LEN, u"GIS");
  return 0;
}

int32_t sx_unregistered(void*, const VYRWCHAR*, DB_REGINFO*) { return QO_TABLE_NOREGISTERED; }

struct IndexRow {
  const char* index;
  const char* column;
};

class Db2SpatialIndexDescribe : public db2test::Db2OpenTest {
 protected:
  void SetUp() override { open_as("GIS", u"gis"); }
  void TearDown() override {
    inst_->common.hooks.registration_by_name_hook = nullptr;
    inst_->has_system_tables = 0;
    Db2OpenTest::TearDown();
  }
  // The catalogue's index rows of owner.table.
  void expect_indexes(const char* owner, const char* table, const std::vector<IndexRow>& rows) {
    scripted_db2().expect(
        " SELECT    si.INDNAME,    sc.COLNAME,    ( CASE WHEN si.UNIQUERULE IN ( 'U', 'P' )      THEN 1      ELSE 0   "
        "   END ) AS is_unique,    ( CASE WHEN sc.COLORDER = 'D'      THEN 1      ELSE 0      END ) AS is_descending,  "
        "  0 AS index_type  FROM    SYSCAT.INDEXES si,    SYSCAT.INDEXCOLUSE sc  WHERE si.TABSCHEMA = ?  AND "
        "si.TABNAME = ?  AND si.INDSCHEMA = sc.INDSCHEMA  AND si.INDNAME = sc.INDNAME   ORDER BY si.INDNAME , "
        "sc.COLSEQ ");
    scripted_db2().binds({owner, table});
    scripted_db2().column("INDNAME", SQL_VARCHAR, 128, 0, false);
    scripted_db2().column("COLNAME", SQL_VARCHAR, 128, 0, false);
    for (const char* c : {"IS_UNIQUE", "IS_DESCENDING", "INDEX_TYPE"})
      scripted_db2().column(c, SQL_INTEGER, 10, 0, false);
    for (const IndexRow& r : rows) scripted_db2().row({r.index, r.column, "0", "0", "0"});
  }
  // The catalogue's schema and name of an index of GIS.ROADS, looked up as given and upper-cased.
  void expect_stored(const char* given, const char* upper, const std::vector<IndexRow>& stored) {
    scripted_db2().expect("SELECT INDSCHEMA, INDNAME FROM SYSCAT.INDEXES WHERE TABSCHEMA = ? AND TABNAME = ? AND "
                          "(INDNAME = ? OR INDNAME = ?)");
    scripted_db2().binds({"GIS", "ROADS", given, upper});
    scripted_db2().column("INDSCHEMA", SQL_VARCHAR, 128, 0, false);
    scripted_db2().column("INDNAME", SQL_VARCHAR, 128, 0, false);
    for (const IndexRow& r : stored) scripted_db2().row({r.index, r.column});
  }
};

TEST_F(Db2SpatialIndexDescribe, TheOneSingleColumnIndexOnTheColumnIsTheSpatialIndex) {
  struct Case {
    std::vector<IndexRow> rows;
    int result;
    const char* name;
  };
  const Case cases[] = {
      // A key of two columns that starts with the shape column is no spatial index.
      {{{"GIS_ROADS_SHAPE_17_SIDX", "SHAPE"}, {"IDX2", "SHAPE"}, {"IDX2", "CODE"}, {"IDX3", "CODE"}}, 0,
       "GIS_ROADS_SHAPE_17_SIDX"},
      {{{"IDX1", "SHAPE"}, {"IDX2", "SHAPE"}}, QO_MULTIPLE_SPATIAL_INDEXES, ""},
      {{{"IDX3", "CODE"}}, QO_INDEX_NOEXIST, ""},
      {{}, QO_INDEX_NOEXIST, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    expect_indexes("GIS", "ROADS", c.rows);
    SPATIAL_INDEX_INFO info{};
    info.gsize1 = 7;
    EXPECT_EQ(DB_table_describe_spatial_index(inst_, u"roads", u"shape", &info), c.result);
    EXPECT_EQ(vyr::core::narrow(info.index_name), c.name);
    EXPECT_EQ(info.gsize1, 0) << "the description starts empty";
    EXPECT_EQ(info.minx, 9.999e35);
    EXPECT_EQ(info.maxy, -9.999e35);
  }
}

TEST_F(Db2SpatialIndexDescribe, AMultiversionedLayersAddsTableNeedsItsIndexToo) {
  inst_->has_system_tables = 1;
  inst_->common.hooks.registration_by_name_hook = sx_versioned_layer;
  expect_indexes("GIS", "ROADS", {{"S3_IDX", "SHAPE"}});
  expect_indexes("GIS", "A12", {{"SA3_IDX", "SHAPE"}});
  SPATIAL_INDEX_INFO info{};
  EXPECT_EQ(DB_table_describe_spatial_index(inst_, u"gis.roads", u"SHAPE", &info), 0);
  EXPECT_EQ(vyr::core::narrow(info.index_name), "S3_IDX");

  expect_indexes("GIS", "ROADS", {{"S3_IDX", "SHAPE"}});
  expect_indexes("GIS", "A12", {});
  EXPECT_EQ(DB_table_describe_spatial_index(inst_, u"gis.roads", u"SHAPE", &info), QO_INDEX_NOEXIST);

  // A table the server has not registered has no adds table to look at.
  inst_->common.hooks.registration_by_name_hook = sx_unregistered;
  expect_indexes("GIS", "ROADS", {{"S3_IDX", "SHAPE"}});
  EXPECT_EQ(DB_table_describe_spatial_index(inst_, u"gis.roads", u"SHAPE", &info), 0);
}

TEST_F(Db2SpatialIndexDescribe, ADropTakesEverySpatialIndexOfTheColumnAndNoOther) {
  expect_indexes("GIS", "ROADS", {{"IDX1", "SHAPE"}, {"IDX2", "SHAPE"}, {"IDX2", "CODE"}, {"IDX3", "SHAPE"}});
  expect_stored("IDX1", "IDX1", {{"GIS", "IDX1"}});
  scripted_db2().expect("DROP INDEX \"GIS\".\"IDX1\"");
  expect_stored("IDX3", "IDX3", {});  // gone already
  EXPECT_EQ(vyr::db2::db_spatial_index_drop(inst_, u"roads", u"shape"), 0);

  expect_indexes("GIS", "ROADS", {{"IDX1", "SHAPE"}});
  expect_stored("IDX1", "IDX1", {{"GIS", "IDX1"}});
  scripted_db2().expect("DROP INDEX \"GIS\".\"IDX1\"");
  scripted_db2().fail("57011", -904, "no resources");
  EXPECT_EQ(vyr::db2::db_spatial_index_drop(inst_, u"roads", u"shape"), QO_DB_IO_ERROR);
}

TEST_F(Db2SpatialIndexDescribe, ADropTakesTheIndexUnderTheSchemaAndNameTheCatalogueKeeps) {
  // A quoted lower-case name kept in another schema than the current one: the name as
  // stored is preferred to an upper-case twin, and the drop names it delimited.
  expect_indexes("GIS", "ROADS", {{"rix", "SHAPE"}});
  expect_stored("rix", "RIX", {{"ANN", "RIX"}, {"ANN", "rix"}});
  scripted_db2().expect("DROP INDEX \"ANN\".\"rix\"");
  EXPECT_EQ(vyr::db2::db_spatial_index_drop(inst_, u"roads", u"shape"), 0);

  expect_stored("ix\"1", "IX\"1", {{"ANN", "IX\"1"}});
  scripted_db2().expect("DROP INDEX \"ANN\".\"IX\"\"1\"");
  EXPECT_EQ(DB_table_drop_index(inst_, u"gis.roads", u"\"ix\"\"1\""), 0);

  expect_stored("ix9", "IX9", {});
  EXPECT_EQ(DB_table_drop_index(inst_, u"gis.roads", u"ix9"), QO_INDEX_NOEXIST);
  scripted_db2().expect("SELECT INDSCHEMA, INDNAME FROM SYSCAT.INDEXES WHERE TABSCHEMA = ? AND TABNAME = ? AND "
                        "(INDNAME = ? OR INDNAME = ?)");
  scripted_db2().binds({"GIS", "ROADS", "ix9", "IX9"});
  scripted_db2().fail("57011", -904, "no resources");
  EXPECT_EQ(DB_table_drop_index(inst_, u"gis.roads", u"ix9"), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, -904);
}

}  // namespace
