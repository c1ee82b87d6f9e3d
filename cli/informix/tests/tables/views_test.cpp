// A client's view on Informix: a view over a layer carries the layer's row-id column in
// both lists where the select list leaves it out, never beside "*"; an existing name is
// -238; names and the where clause are checked before anything runs.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "../raster_store/raster_column_script.h"
#include "../layers/layer_rows_fixture.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace {

int32_t parcels_registered(void*, const VYRWCHAR* table, DB_REGINFO* out) {
  // The whole name is compared, so a table given as "ann.parcels p" is found only once its alias
  // is off.
  if (vyr::core::wstr(table) != u"ann.parcels") return QO_TABLE_NOREGISTERED;
  *out = DB_REGINFO{};
  out->registration_id = 12;
  out->object_flags = DB_REG_ROWID_COLUMN | DB_REG_LAYER;
  vyr::core::wcopy(out->rowid_column, DB_REGINFO_NAME_LEN, u"objectid");
  return 0;
}

const std::string kLayerByColumn = ifxtest::layer_select(
    "ly.srid = sr.srid AND ly.database_name = ? AND ly.table_name = ? AND spatial_column = ? AND ly.owner = ?");

// The markers here take the owner before the table and column, while the layer lookup above takes
// it last; the binds in expect_column follow each order.
const std::string kRasterByColumn = std::string(ifxtest::kRasterColumnSelect) +
                                    "WHERE database_name = ? AND owner = ? AND table_name = ? AND raster_column = ?";

class InformixViews : public ifxtest::ScriptedEngine {
 protected:
  void SetUp() override {
    ScriptedEngine::SetUp();
    ASSERT_EQ(db_layer_cache_init(inst_, 16), 0);
    inst_->common.hooks.registration_by_name_hook = parcels_registered;
  }
  // The layer lookup of ann.parcels.<column>: the layer row for "shape", none otherwise.
  void expect_column(const char* column) {
    // The lookups are scripted in the order they are sent: a column that is no layer's takes two
    // reads, both without a row, while "shape" takes the layer's row and then the grants.
    expect(kLayerByColumn.c_str());
    odbc_.binds({"VYRSCRIPT", "parcels", column, "ann"});
    ifxtest::declare_layer_columns(odbc_);
    if (std::string(column) != "shape") {
      // Not a layer's: nor a raster column.
      expect(kRasterByColumn.c_str());
      odbc_.binds({"VYRSCRIPT", "ann", "parcels", column});
      ifxtest::raster_column_columns(odbc_);
      return;
    }
    odbc_.row(ifxtest::listed_row("7", "ann", "134479888"));
    // The layer is ann's and the session editor1's, so the rights on the table are read too; the
    // one row gives select.
    expect(ifxtest::kTableGrants);
    odbc_.binds({"ann", "parcels", "editor1", "editor1", "editor1", "editor1"});
    odbc_.column("tabauth", SQL_WVARCHAR, 20, 0, true);
    odbc_.row({"s--------"});
  }
  // An empty view_columns is passed as a null list with count 0, which leaves the view's names to
  // be taken from the select items. The query's table list lives in a member because q_ keeps a
  // pointer to it.
  int create(const char16_t* name, const std::vector<const VYRWCHAR*>& view_columns,
             const std::vector<const VYRWCHAR*>& items, const char16_t* where, const char16_t* table = u"ann.parcels") {
    tables_[0] = table;
    q_.table_count = 1, q_.tables = tables_, q_.where = where;
    return DB_table_create_view(inst_, name, int32_t(view_columns.size()), int32_t(items.size()),
                                view_columns.empty() ? nullptr : view_columns.data(), items.data(), &q_, &layer_id_,
                                spatial_, &raster_id_, raster_);
  }
  const VYRWCHAR* tables_[1] = {};
  DB_QUERYINFO q_{};
  // Both ids start at -1, so a 0 found after a call was written by it.
  int32_t layer_id_ = -1, raster_id_ = -1;
  VYRWCHAR spatial_[32] = {}, raster_[32] = {};
};

// The view's names lose their qualifier (parcels.name becomes name), and the added objectid is
// qualified by the table in the select list, as no alias is given.
TEST_F(InformixViews, ALayersRowIdColumnJoinsBothListsWhereTheSelectLeavesItOut) {
  expect_column("name");
  expect_column("shape");
  expect("CREATE VIEW parcel_names ( name, shape, objectid) AS SELECT  parcels.name, parcels.shape, "
         "ann.parcels.objectid FROM  ann.parcels WHERE code > 2");
  ASSERT_EQ(create(u"parcel_names", {}, {u"parcels.name", u"parcels.shape"}, u"WHERE code > 2"), 0);
  EXPECT_EQ(layer_id_, 7);
  EXPECT_EQ(vyr::core::wstr(spatial_), u"shape");
  EXPECT_EQ(raster_id_, 0);
}

TEST_F(InformixViews, AnAliasedLayerTableIsReachedThroughItsAliasAndGivenNamesAreKept) {
  expect_column("name");
  expect_column("shape");
  // Two names are given for two items, and the third, objectid, is appended to both lists so that
  // their lengths still agree.
  expect("CREATE VIEW parcel_names ( label, geom, objectid) AS SELECT  p.name, p.shape, p.objectid FROM  "
         "ann.parcels p");
  ASSERT_EQ(create(u"parcel_names", {u"label", u"geom"}, {u"p.name", u"p.shape"}, nullptr, u"ann.parcels p"), 0);
  EXPECT_EQ(vyr::core::wstr(spatial_), u"geom") << "the spatial column under the view's name";
}

TEST_F(InformixViews, ASelectedRowIdColumnIsNotAddedAndAnExistingNameIsViewExists) {
  expect_column("objectid");
  expect_column("shape");
  expect("CREATE VIEW parcel_ids ( objectid, shape) AS SELECT  objectid, shape FROM  ann.parcels");
  // The refusal comes from the DBMS at the CREATE VIEW itself, after the lookups have found layer
  // 7; -310 is answered as QO_VIEW_EXISTS.
  odbc_.fail("S0001", -310, "Table (editor1.parcel_ids) already exists in database.");
  EXPECT_EQ(create(u"parcel_ids", {}, {u"objectid", u"shape"}, nullptr), QO_VIEW_EXISTS);
  EXPECT_EQ(layer_id_, 0) << "a view not made answers no layer";
}

TEST_F(InformixViews, AStarOverALayerFindsItsSpatialColumnAndAddsNoRowIdColumn) {
  // A star names no columns, so the table is described first and each column looked up in turn
  // until shape proves to be the layer's. The view then gets no column list.
  expect("SELECT * FROM VYRSCRIPT:ann.parcels");
  odbc_.column("name", SQL_WVARCHAR, 40, 0, true);
  odbc_.column("shape", SQL_LONGVARBINARY, 2048, 0, true);
  expect_column("name");
  expect_column("shape");
  expect("CREATE VIEW all_parcels AS SELECT  * FROM  ann.parcels");
  ASSERT_EQ(create(u"all_parcels", {}, {u"*"}, nullptr), 0);
  EXPECT_EQ(layer_id_, 7);
  EXPECT_EQ(vyr::core::wstr(spatial_), u"shape");
}

// Nothing is scripted here. Names, select items, tables and the condition go into the statement as
// text, not as bound values, so each is checked beforehand, with a code by kind: a name, an item
// or table, the condition, and an empty select list.
TEST_F(InformixViews, NamesAndTheConditionAreCheckedBeforeAnythingRuns) {
  EXPECT_EQ(create(u"v; DROP TABLE x", {}, {u"name"}, nullptr), QO_INVALID_NAME);
  EXPECT_EQ(create(u"v", {u"a b"}, {u"name"}, nullptr), QO_INVALID_NAME);
  EXPECT_EQ(create(u"v", {}, {u"name) FROM x --"}, nullptr), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(create(u"v", {}, {u"name"}, nullptr, u"ann.parcels; DROP"), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(create(u"v", {}, {u"name"}, u"code > 2; DROP TABLE x"), QO_SQL_SYNTAX_ERROR);
  EXPECT_EQ(create(u"v", {}, {}, nullptr), QO_INVALID_POINTER);
}

}  // namespace
