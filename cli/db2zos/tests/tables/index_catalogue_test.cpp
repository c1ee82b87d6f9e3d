// Indexes read from z/OS's SYSIBM.SYSINDEXES and SYSKEYS by the table's bound creator and
// name: a key's columns in key order with their descending flag, U, P and C unique; the
// table of an index found by its bound upper-cased name (-64 without one); an index
// dropped under the creator and name the catalogue keeps.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "tables/db2_layer_index_metadata.h"
#include "versioning/db2_delta_tables.h"
#include "vyr/layer_record.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using db2test::scripted_db2;

class Db2ZosIndexCatalogue : public db2test::Db2OpenTest {
 protected:
  void SetUp() override { open_as("EDITOR1", u"editor1"); }
};

TEST_F(Db2ZosIndexCatalogue, AKeysColumnsFoldIntoOneDescriptionInKeyOrder) {
  scripted_db2().expect(
      " SELECT    si.NAME,    sc.COLNAME,    ( CASE WHEN si.UNIQUERULE IN ( 'U', 'P', 'C' )      THEN 1      ELSE 0   "
      "   END ) AS is_unique,    ( CASE WHEN sc.ORDERING = 'D'      THEN 1      ELSE 0      END ) AS is_descending,  "
      "  0 AS index_type  FROM    SYSIBM.SYSINDEXES si,    SYSIBM.SYSKEYS sc  WHERE si.TBCREATOR = ?  AND "
      "si.TBNAME = ?  AND si.CREATOR = sc.IXCREATOR  AND si.NAME = sc.IXNAME   ORDER BY si.NAME , sc.COLSEQ ");
  scripted_db2().binds({"GIS", "ROADS"});
  scripted_db2().column("NAME", SQL_VARCHAR, 128, 0, false);
  scripted_db2().column("COLNAME", SQL_VARCHAR, 128, 0, false);
  for (const char* c : {"IS_UNIQUE", "IS_DESCENDING", "INDEX_TYPE"}) scripted_db2().column(c, SQL_INTEGER, 10, 0, false);
  scripted_db2().row({"ROADS_IX", "CODE", "1", "0", "0"});
  scripted_db2().row({"ROADS_IX", "KIND", "1", "1", "0"});
  scripted_db2().row({"ROADS_IX", "NAME", "1", "0", "0"});
  int32_t count = 0;
  DB_INDEX_DESC* list = nullptr;
  ASSERT_EQ(DB_table_describe_indexes(inst_, u"gis.roads", &count, &list), 0);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(list[0].unique, 1);
  ASSERT_EQ(list[0].column_count, 3);
  EXPECT_EQ(std::u16string(list[0].column_names[0]), u"CODE");
  EXPECT_EQ(std::u16string(list[0].column_names[2]), u"NAME");
  EXPECT_EQ(list[0].sort_orders[0], 1);
  EXPECT_EQ(list[0].sort_orders[1], 0) << "ORDERING D is descending";
  std::free(list[0].column_names);
  std::free(list[0].sort_orders);
  std::free(list);
}

TEST_F(Db2ZosIndexCatalogue, TheTableOfAnIndexIsFoundByItsBoundName) {
  struct Case {
    const char16_t* index;
    const char* bound;
    const char* table;  // the row, or none
    int rc;
  } cases[] = {{u"roads_ix", "ROADS_IX", "ROADS", 0}, {u"none_ix", "NONE_IX", nullptr, QO_INDEX_NOEXIST}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bound);
    scripted_db2().expect("SELECT TBNAME FROM SYSIBM.SYSINDEXES WHERE NAME = ?");
    scripted_db2().binds({c.bound});
    scripted_db2().column("TBNAME", SQL_VARCHAR, 128, 0, false);
    if (c.table) scripted_db2().row({c.table});
    VYRWCHAR table[DB_INDEX_NAME_LEN] = {};
    EXPECT_EQ(DB_table_get_name_from_index_name(inst_, c.index, table), c.rc);
    if (c.table) EXPECT_EQ(vyr::core::narrow(table), c.table);
  }
}

TEST_F(Db2ZosIndexCatalogue, AnIndexOfATableIsDroppedUnderItsCataloguedName) {
  scripted_db2().expect(
      "SELECT CREATOR, NAME FROM SYSIBM.SYSINDEXES WHERE TBCREATOR = ? AND TBNAME = ? AND (NAME = ? OR NAME = ?)");
  scripted_db2().binds({"GIS", "ROADS", "roads_ix", "ROADS_IX"});
  scripted_db2().column("CREATOR", SQL_VARCHAR, 128, 0, false);
  scripted_db2().column("NAME", SQL_VARCHAR, 128, 0, false);
  scripted_db2().row({"GIS", "ROADS_IX"});
  scripted_db2().expect("DROP INDEX \"GIS\".\"ROADS_IX\"");
  EXPECT_EQ(DB_table_drop_index(inst_, u"GIS.ROADS", u"roads_ix"), 0);
}

}  // namespace

namespace {

// The indexes to copy come from SYSINDEXES and SYSKEYS by the source's bound creator and
// name (no extension index); a unique one the caller did not allow refuses the copy
// before any index is made.
TEST_F(Db2ZosIndexCatalogue, AUniqueIndexNotAllowedRefusesTheCopyBeforeAnyIndex) {
  scripted_db2().expect(
      " SELECT idx.name , idx.uniquerule , idx.indextype , idc.colname  FROM sysibm.sysindexes idx , "
      "sysibm.syskeys idc  WHERE idx.tbcreator = ?  AND idx.tbname = ?  AND idx.creator = idc.ixcreator  AND "
      "idx.name = idc.ixname  AND ( idx.indextype != 'XRGN'    AND idx.indextype != 'XPTH'    AND idx.indextype != "
      "'XVIP'    AND idx.indextype != 'XVIL' )  AND IX_EXTENSION_TYPE != 'T'  ORDER BY idx.name , idc.colseq ");
  scripted_db2().binds({"GIS", "ROADS"});
  for (const char* c : {"NAME", "UNIQUERULE", "INDEXTYPE", "COLNAME"}) scripted_db2().column(c, SQL_VARCHAR, 128, 0, false);
  scripted_db2().row({"ROADS_CODE", "D", "2", "CODE"});
  scripted_db2().row({"ROADS_UK", "U", "2", "NAME"});
  EXPECT_EQ(vyr::db2::db_table_duplicate_indexes(inst_, u"GIS.ROADS", u"GIS.A12", {}, false, {}, nullptr, 1),
            QO_UNIQUE_INDEX_NOT_COPIED);
  EXPECT_EQ(scripted_db2().statements().find("CREATE"), std::string::npos);
}

}  // namespace

namespace {

// A layer's grid sizes come from its column's index in SYSINDEXES and SYSKEYS, read on
// the autonomous connection with the layer's owner, table and column bound.
TEST_F(Db2ZosIndexCatalogue, GridSizesAreReadFromTheColumnsIndex) {
  QO_LAYER layer{};
  vyr::core::wcopy(layer.owner, QO_LAYER_NAME_LEN, u"GIS");
  vyr::core::wcopy(layer.table_name, QO_LAYER_TABLE_LEN, u"ROADS");
  vyr::core::wcopy(layer.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
  scripted_db2().expect(
      " SELECT    DB2GSE.ST_GetIndexParms(si.CREATOR, si.NAME, 1) AS gsize1 ,    DB2GSE.ST_GetIndexParms(si.CREATOR, "
      "si.NAME, 2) AS gsize2 ,    DB2GSE.ST_GetIndexParms(si.CREATOR, si.NAME, 3) AS gsize3  FROM SYSIBM.SYSINDEXES si, "
      "SYSIBM.SYSKEYS sk  WHERE si.TBCREATOR = ?  AND si.TBNAME = ?  AND sk.COLNAME = ?  AND si.CREATOR = sk.IXCREATOR "
      " AND si.NAME = sk.IXNAME ");
  scripted_db2().on_connection(autonomous_);
  scripted_db2().binds({"GIS", "ROADS", "SHAPE"});
  for (const char* g : {"GSIZE1", "GSIZE2", "GSIZE3"}) scripted_db2().column(g, SQL_DOUBLE, 15, 0, true);
  scripted_db2().row({"250", "1000", nullptr});
  ASSERT_EQ(vyr::db2::S_get_spatial_index_parms(inst_, &layer), 0);
  EXPECT_EQ(layer.gsize1, 250);
  EXPECT_EQ(layer.gsize2, 1000);
  EXPECT_EQ(layer.gsize3, 0);
}

}  // namespace
