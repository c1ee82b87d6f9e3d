// A client's view: the spatial column its select list shows, the row-id column a view
// over a native-geometry layer gets, the where clause in parentheses, a view that exists,
// and the texts refused before anything is sent.
#include <sql.h>
#include <sqlext.h>

#include <string>
#include <vector>

#include "../layer_rows_script.h"
#include "../mss_scripted.h"
#include "vyr/backend/stream_query.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/common/layer_cache.h"
#include "vyr/layer_record.h"
#include "vyr/reginfo.h"

namespace {

using msstest::N;
class MssViewCreate : public msstest::Scripted {
 protected:
  DB_SERVER_CONFIG config_{};
};

// The reads of a column of EDITOR1's table that is neither a layer's spatial column nor a
// raster column.
void expect_plain_column(vyr::odbc::ScriptedOdbc& odbc, const char* table, const char* column) {
  odbc.expect(("SELECT " + msstest::kLayerColumns +
               " FROM gisdb.vyr.VYR_layers ly LEFT OUTER JOIN gisdb.vyr.VYR_spatial_references sr2 ON "
               "ly.secondary_srid = sr2.srid, gisdb.vyr.VYR_spatial_references sr WHERE ly.srid = sr.srid AND "
               "ly.database_name = ? AND ly.table_name = ? AND spatial_column = ?  AND ly.owner = ?")
                  .c_str());
  odbc.binds({"GISDB", table, column, "EDITOR1"});
  msstest::describe_layer_columns(odbc);
  odbc.expect(
      "SELECT rastercolumn_id, a.description, database_name, owner, table_name, raster_column, cdate, config_keyword, "
      "minimum_id, base_rastercolumn_id, rastercolumn_mask, falsex, falsey, xyunits, falsez, zunits, falsem, munits, "
      "srtext, a.srid, xycluster_tol, zcluster_tol, mcluster_tol FROM gisdb.vyr.VYR_raster_columns a LEFT JOIN "
      "gisdb.vyr.VYR_spatial_references b ON a.srid = b.srid WHERE database_name = ? AND owner = ? AND table_name = ? "
      " AND raster_column = ?");
  odbc.binds({"GISDB", "EDITOR1", table, column});
  for (int i = 0; i < 23; ++i) odbc.column(("c" + std::to_string(i)).c_str(), SQL_WVARCHAR, 64, 0, true);
}

// PARCELS of EDITOR1 in the connection's layer cache: layer 7 on SHAPE in SQL Server's
// geometry type.
void cache_layer(DB_INSTANCE* inst, int32_t id, const char16_t* table) {
  QO_LAYER l{};
  l.layer_id = id;
  vyr::core::wcopy(l.database_name, QO_LAYER_NAME_LEN, u"gisdb");
  vyr::core::wcopy(l.owner, QO_LAYER_NAME_LEN, u"EDITOR1");
  vyr::core::wcopy(l.table_name, QO_LAYER_TABLE_LEN, table);
  vyr::core::wcopy(l.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
  l.eflags = QO_STORAGE_GEOMETRY_TYPE;
  l.privileges = QO_PRIV_SELECT;
  QO_LAYER* cached = nullptr;
  EXPECT_EQ(db_layer_cache_store(inst, nullptr, &l, &cached, LAYER_STORE_ADD), 0);
}

void cache_parcels_layer(DB_INSTANCE* inst, DB_SERVER_CONFIG* config) {
  config->layer_cache_size = 10;
  ASSERT_EQ(DB_instance_init(inst, config), 0);
  cache_layer(inst, 7, u"PARCELS");
}

// "SELECT * FROM" a table, described as its columns.
void expect_described(vyr::odbc::ScriptedOdbc& odbc, const char* table, std::vector<const char*> columns) {
  odbc.expect((std::string("SELECT * FROM ") + table).c_str());
  for (const char* c : columns) odbc.column(c, SQL_INTEGER, 10, 0, true);
}

int32_t registration(void*, const VYRWCHAR* table, DB_REGINFO* out) {
  *out = DB_REGINFO{};
  if (N(table) != "gisdb.EDITOR1.PARCELS") return QO_TABLE_NOREGISTERED;
  vyr::core::wcopy(out->rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  return 0;
}

struct View {
  std::vector<const VYRWCHAR*> items, tables;
  const VYRWCHAR* where = nullptr;
  int32_t layer_id = -1, raster_id = -1;
  VYRWCHAR spatial[33] = {u'x'}, raster[33] = {u'x'};
  int create(DB_INSTANCE* inst, const VYRWCHAR* name, std::vector<const VYRWCHAR*> view_columns = {}) {
    DB_QUERYINFO from{};
    from.table_count = int32_t(tables.size());
    from.tables = tables.data();
    from.where = where;
    return DB_table_create_view(inst, name, int32_t(view_columns.size()), int32_t(items.size()),
                                view_columns.empty() ? nullptr : view_columns.data(), items.data(), &from, &layer_id,
                                spatial, &raster_id, raster);
  }
};

// Only the shape column of the layer's table: the row-id column is added to the select
// list, through the table's alias when it has one.
TEST_F(MssViewCreate, TheRowidColumnOfANativeGeometryLayerIsAdded) {
  struct Case {
    const char* what;
    const VYRWCHAR* table;
    const VYRWCHAR* item;
    std::string sql;
  };
  const Case cases[] = {
      {"the table named", u"editor1.parcels", u"parcels.shape",
       "CREATE VIEW [EDITOR1].[PV] AS SELECT  parcels.shape, [EDITOR1].[PARCELS].[OBJECTID] FROM  editor1.parcels"},
      {"through an alias", u"editor1.parcels p", u"p.shape",
       "CREATE VIEW [EDITOR1].[PV] AS SELECT  p.shape, p.[OBJECTID] FROM  editor1.parcels p"},
  };
  for (const Case& c : cases) {
    open_ready();
    inst_->common.hooks.registration_by_name_hook = registration;
    cache_parcels_layer(inst_, &config_);
    odbc_.expect(c.sql.c_str());
    View v;
    v.items = {c.item};
    v.tables = {c.table};
    ASSERT_EQ(v.create(inst_, u"editor1.pv"), 0) << c.what << "\n" << odbc_.faults();
    EXPECT_EQ(v.layer_id, 7) << c.what;
    EXPECT_EQ(N(v.spatial), "SHAPE") << c.what;
    EXPECT_EQ(v.raster_id, 0) << c.what;
    EXPECT_EQ(N(v.raster), "") << c.what;
    close();
  }
}

// The row-id column selected already, and view column names given: nothing is added but
// the names, and the where clause keeps one WHERE, in parentheses.
TEST_F(MssViewCreate, NamesGivenAndTheWhereClause) {
  open_ready();
  inst_->common.hooks.registration_by_name_hook = registration;
  cache_parcels_layer(inst_, &config_);
  expect_plain_column(odbc_, "PARCELS", "OBJECTID");
  odbc_.expect(
      "CREATE VIEW [EDITOR1].[PV] (  [id], [geom]) AS SELECT  objectid, shape FROM  editor1.parcels WHERE (objectid > 10)");
  View v;
  v.items = {u"objectid", u"shape"};
  v.tables = {u"editor1.parcels"};
  v.where = u"  where objectid > 10  ";
  ASSERT_EQ(v.create(inst_, u"editor1.pv", {u"id", u"geom"}), 0) << odbc_.faults();
  EXPECT_EQ(v.layer_id, 7);
  EXPECT_EQ(N(v.spatial), "GEOM") << "the view's own name of the column";
}

// Another table's columns among the items, one named like the row-id column: the view's
// names are made, that one with "_<position>", and the added row-id column keeps its name.
TEST_F(MssViewCreate, ColumnNamesAreMadeWhenAnotherTableHasTheRowidName) {
  open_ready();
  inst_->common.hooks.registration_by_name_hook = registration;
  cache_parcels_layer(inst_, &config_);
  expect_described(odbc_, "GISDB.EDITOR1.ROADS", {"OBJECTID", "NAME"});
  expect_plain_column(odbc_, "ROADS", "OBJECTID");
  expect_plain_column(odbc_, "ROADS", "NAME");
  expect_described(odbc_, "GISDB.EDITOR1.ROADS", {"OBJECTID", "NAME"});
  expect_described(odbc_, "GISDB.EDITOR1.ROADS", {"OBJECTID", "NAME"});
  odbc_.expect(
      "CREATE VIEW [EDITOR1].[PV] (  [SHAPE], [OBJECTID_1], [NAME], [OBJECTID]) AS SELECT  parcels.shape, r.*, "
      "[EDITOR1].[PARCELS].[OBJECTID] FROM  editor1.parcels, editor1.roads r");
  View v;
  v.items = {u"parcels.shape", u"r.*"};
  v.tables = {u"editor1.parcels", u"editor1.roads r"};
  ASSERT_EQ(v.create(inst_, u"editor1.pv"), 0) << odbc_.faults();
  EXPECT_EQ(v.layer_id, 7);
}

// Two items that are spatial columns of layers: -133, and no view.
TEST_F(MssViewCreate, TwoSpatialColumnsAreRefused) {
  open_ready();
  cache_parcels_layer(inst_, &config_);
  cache_layer(inst_, 9, u"ROADS");
  View v;
  v.items = {u"parcels.shape", u"roads.shape"};
  v.tables = {u"editor1.parcels", u"editor1.roads"};
  EXPECT_EQ(v.create(inst_, u"editor1.pv"), QO_MULTIPLE_SPATIAL_COLUMNS);
  EXPECT_EQ(v.layer_id, 0);
  EXPECT_EQ(odbc_.statements().find("CREATE VIEW"), std::string::npos);
}

// A name the DBMS has already: -238, the DBMS's error kept.
TEST_F(MssViewCreate, AViewThatExists) {
  open_ready();
  inst_->common.hooks.registration_by_name_hook = registration;
  cache_parcels_layer(inst_, &config_);
  expect_plain_column(odbc_, "PARCELS", "OBJECTID");
  odbc_.expect("CREATE VIEW [EDITOR1].[PV] AS SELECT  objectid, shape FROM  editor1.parcels");
  odbc_.fail("42S01", 2714, "There is already an object named 'PV' in the database.");
  View v;
  v.items = {u"objectid", u"shape"};
  v.tables = {u"editor1.parcels"};
  EXPECT_EQ(v.create(inst_, u"editor1.pv"), QO_VIEW_EXISTS);
  EXPECT_EQ(v.layer_id, 0);
  EXPECT_NE(N(inst_->common.xerr.message).find("already an object"), std::string::npos);
}

// Texts that would end the statement or start another, and names that are none, are
// refused before anything reaches the DBMS.
TEST_F(MssViewCreate, TextsThatAreNotOneExpressionAreRefused) {
  open_ready();
  struct Case {
    const char* what;
    const VYRWCHAR* name;
    const VYRWCHAR* item;
    const VYRWCHAR* table;
    const VYRWCHAR* where;
    const VYRWCHAR* column;
    int rc;
  };
  const Case cases[] = {
      {"a second statement in an item", u"editor1.pv", u"shape; DROP TABLE editor1.parcels", u"editor1.parcels", nullptr, nullptr,
       QO_INVALID_PARAM_VALUE},
      {"a comment in the table", u"editor1.pv", u"shape", u"editor1.parcels --", nullptr, nullptr, QO_INVALID_PARAM_VALUE},
      {"a batch end in the where clause", u"editor1.pv", u"shape", u"editor1.parcels", u"1=1\nGO\nDROP VIEW x", nullptr,
       QO_INVALID_PARAM_VALUE},
      {"an unbalanced where clause", u"editor1.pv", u"shape", u"editor1.parcels", u"1=1) OR (1=1", nullptr,
       QO_INVALID_PARAM_VALUE},
      {"a view name that is none", u"gis.p v]; x", u"shape", u"editor1.parcels", nullptr, nullptr, QO_INVALID_NAME},
      {"a column name that is none", u"editor1.pv", u"shape", u"editor1.parcels", nullptr, u"a b", QO_INVALID_NAME},
  };
  for (const Case& c : cases) {
    View v;
    v.items = {c.item};
    v.tables = {c.table};
    v.where = c.where;
    std::vector<const VYRWCHAR*> names;
    if (c.column) names.push_back(c.column);
    EXPECT_EQ(v.create(inst_, c.name, names), c.rc) << c.what;
  }
  EXPECT_EQ(odbc_.statements().find("CREATE VIEW"), std::string::npos);
}

}  // namespace
