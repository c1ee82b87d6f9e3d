// Views over tables and layers on DB2: a view showing a layer's spatial column gets the
// layer's row-id column through the table's alias, the client's where clause goes in
// parentheses once it is one condition, an existing or invalid view is -238, and a view's
// stored text is read back.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "raster_store/raster_column_script.h"
#include "vyr/backend/stream_query.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/backend/tables.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/reginfo.h"

namespace {

using db2test::scripted_db2;

// Drives DB_table_create_view and DB_table_get_view_definition against scripted DB2 answers: a
// test queues each expected statement with its binds and rows, calls the export, then compares the
// return code and the outputs. SetUp caches one layer, number 12 on GIS.ROADS.SHAPE, and hooks in
// a registration that names the row-id column, so neither needs a statement. A create reads the
// view's state first, then describes the table if the list is a star, looks up the columns the
// layer cache does not hold, and sends CREATE VIEW last; the scripts follow that order.
constexpr const char* kVcState = "SELECT VALID FROM SYSCAT.VIEWS WHERE VIEWSCHEMA = ? AND VIEWNAME = ?";

// Answers whatever table is asked for with the same registration, so the OBJECTID added to a
// view's column list comes from here and not from a scripted select.
int32_t vc_registration(void*, const VYRWCHAR*, DB_REGINFO* out) {
  *out = DB_REGINFO{};
  out->registration_id = 12;
  vyr::core::wcopy(out->rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  return 0;
}

class Db2ViewCreate : public db2test::Db2OpenTest {
 protected:
  void SetUp() override {
    open_as("GIS", u"gis");
    ASSERT_EQ(db_layer_cache_init(inst_, 8), 0);
    QO_LAYER l{};
    l.layer_id = 12;
    vyr::core::wcopy(l.database_name, QO_LAYER_NAME_LEN, u"GISDB");
    vyr::core::wcopy(l.owner, QO_LAYER_NAME_LEN, u"GIS");
    vyr::core::wcopy(l.table_name, QO_LAYER_TABLE_LEN, u"ROADS");
    vyr::core::wcopy(l.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
    QO_LAYER* cached = nullptr;
    // With SHAPE of GIS.ROADS cached, its lookup sends nothing; that is why the tests call
    // expect_no_layer for NAME and OBJECTID but never for SHAPE.
    ASSERT_EQ(db_layer_cache_store(inst_, nullptr, &l, &cached, LAYER_STORE_ADD), 0);
    inst_->common.hooks.registration_by_name_hook = vc_registration;
  }
  void TearDown() override {
    // Cleared before the base class's TearDown, after which the instance may no longer be there to
    // write to.
    inst_->common.hooks.registration_by_name_hook = nullptr;
    Db2OpenTest::TearDown();
  }
  // A null `valid` declares the column but adds no row, which stands for a view that does not
  // exist; "Y" and "X" are a valid and an invalid one. The schema bound is fixed, so the views
  // under test must be GIS's.
  void expect_state(const char* view, const char* valid) {
    scripted_db2().expect(kVcState);
    scripted_db2().binds({"GIS", view});
    scripted_db2().column("VALID", SQL_CHAR, 1, 0, true);
    if (valid) scripted_db2().row({valid});
  }
  // Creates a view over a single table; a view over two has to call the export directly. The
  // answers land in members that keep their values between calls, so a test that creates twice
  // resets layer_id_ itself to see the second answer.
  int create(const char16_t* view, std::initializer_list<const VYRWCHAR*> items, const VYRWCHAR* from,
             const VYRWCHAR* where) {
    items_.assign(items.begin(), items.end());
    from_[0] = from;
    DB_QUERYINFO q{};
    q.table_count = 1;
    q.tables = from_;
    q.where = where;
    return DB_table_create_view(inst_, view, 0, int32_t(items_.size()), nullptr, items_.data(), &q, &layer_id_,
                                spatial_, &raster_id_, raster_);
  }
  // A column that is no layer's: the layer cache asks LAYERS, which has no row.
  void expect_no_layer(const char* column) {
    scripted_db2().expect((std::string(db2test::kLayerColumns) + db2test::kLayerJoins +
                           "WHERE ly.srid = sr.srs_id AND ly.database_name = ? AND ly.table_name = ? AND "
                           "spatial_column = ? AND ly.owner = ?")
                              .c_str());
    // The values follow the order of the markers above: database, table, column, owner. The raster
    // select below takes the owner before the table instead.
    scripted_db2().binds({"GISDB", "ROADS", column, "GIS"});
    db2test::declare_layer_columns(scripted_db2());
    // Nor a raster column: the catalogue of raster columns has no row for it.
    db2test::expect_raster_column_select(scripted_db2(), primary_, {"GISDB", "GIS", "ROADS", column}, true);
  }
  std::vector<const VYRWCHAR*> items_;
  const VYRWCHAR* from_[1] = {};
  int32_t layer_id_ = 0, raster_id_ = 0;
  VYRWCHAR spatial_[32] = {}, raster_[32] = {};
};

TEST_F(Db2ViewCreate, ALayersViewGetsItsRowIdThroughTheAliasAndTheConditionInParentheses) {
  expect_state("RV", nullptr);
  expect_no_layer("NAME");
  // SHAPE makes this a layer's view, so OBJECTID is appended as r.OBJECTID and the column list
  // names all three columns. The client's text opens with blanks and its own WHERE; both are taken
  // off, so the statement has one WHERE and the OR stays inside the parentheses.
  scripted_db2().expect(
      "CREATE VIEW GIS.RV ( NAME, SHAPE, OBJECTID) AS SELECT  NAME, SHAPE, r.OBJECTID FROM  GIS.ROADS r WHERE (NAME <> "
      "'x' OR NAME IS NULL)");
  ASSERT_EQ(create(u"GIS.RV", {u"NAME", u"SHAPE"}, u"GIS.ROADS r", u"  WHERE NAME <> 'x' OR NAME IS NULL"), 0);
  EXPECT_EQ(layer_id_, 12);
  EXPECT_EQ(vyr::core::narrow(spatial_), "SHAPE");
  EXPECT_EQ(raster_id_, 0);

  // A "*" brings the row id itself: no column list, nothing added; blanks are no condition.
  layer_id_ = 0;
  expect_state("RV2", nullptr);
  // The star is resolved by describing the table: SHAPE is then found in the cache as layer 12,
  // and OBJECTID is asked for and found to be no layer's column.
  scripted_db2().expect("SELECT * FROM GIS.ROADS");
  scripted_db2().column("OBJECTID", SQL_INTEGER, 10, 0, false);
  // The driver reports the spatial column as a BLOB (-98, as in type_names_script.h); its type
  // name is scripted separately on the next line.
  scripted_db2().column("SHAPE", -98, 1048576, 0, true);
  scripted_db2().column_type_name("SHAPE", "DB2GSE.ST_MULTILINESTRING");
  expect_no_layer("OBJECTID");
  scripted_db2().expect("CREATE VIEW GIS.RV2 AS SELECT  * FROM  GIS.ROADS");
  ASSERT_EQ(create(u"GIS.RV2", {u"*"}, u"GIS.ROADS", u"   "), 0);
  EXPECT_EQ(layer_id_, 12) << "found among the columns the star brings";
}

TEST_F(Db2ViewCreate, AnExistingOrInvalidViewIsRefusedAndTheClientsTextIsChecked) {
  // An invalid view ends the create at the state select, so no column lookup and no CREATE VIEW
  // are scripted.
  expect_state("RV", "X");
  EXPECT_EQ(create(u"GIS.RV", {u"NAME"}, u"GIS.ROADS", nullptr), QO_VIEW_EXISTS);
  // A valid view does not stop the create: the statement is sent, and DB2's own answer of a
  // duplicate name, -601, becomes the same QO_VIEW_EXISTS. Without a spatial column in the list
  // there is no row id to add, hence no column list either.
  expect_state("RV", "Y");
  expect_no_layer("NAME");
  scripted_db2().expect("CREATE VIEW GIS.RV AS SELECT  NAME FROM  GIS.ROADS");
  scripted_db2().fail("42710", -601, "SQL0601N  The name of the object to be created is identical to \"GIS.RV\".");
  EXPECT_EQ(create(u"GIS.RV", {u"NAME"}, u"GIS.ROADS", nullptr), QO_VIEW_EXISTS) << "a valid view stays";
  // Taken after the two creates above, so the comparison at the end covers the three refusals
  // alone. Not even the state select may go out for them. A bad condition or item answers
  // QO_INVALID_PARAM_VALUE, a bad table entry QO_INVALID_NAME.
  const std::string before = scripted_db2().statements();
  EXPECT_EQ(create(u"GIS.RV", {u"NAME"}, u"GIS.ROADS", u"1 = 1; DROP TABLE GIS.ROADS"), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(create(u"GIS.RV", {u"NAME FROM X --"}, u"GIS.ROADS", nullptr), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(create(u"GIS.RV", {u"NAME"}, u"GIS.ROADS r; DROP", nullptr), QO_INVALID_NAME);
  EXPECT_EQ(scripted_db2().statements(), before) << "nothing sent";
}

TEST_F(Db2ViewCreate, TwoLayersSpatialColumnsInOneViewAreRefused) {
  QO_LAYER l{};
  l.layer_id = 13;
  vyr::core::wcopy(l.database_name, QO_LAYER_NAME_LEN, u"GISDB");
  vyr::core::wcopy(l.owner, QO_LAYER_NAME_LEN, u"GIS");
  vyr::core::wcopy(l.table_name, QO_LAYER_TABLE_LEN, u"PARCELS");
  vyr::core::wcopy(l.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
  QO_LAYER* cached = nullptr;
  // Both layers are now cached, so the state select is the one statement this test scripts.
  ASSERT_EQ(db_layer_cache_store(inst_, nullptr, &l, &cached, LAYER_STORE_ADD), 0);
  expect_state("TWO", nullptr);
  // Each SHAPE is told apart by its table's alias, given once without AS and once with it.
  const VYRWCHAR* items[] = {u"r.SHAPE", u"p.SHAPE"};
  const VYRWCHAR* from[] = {u"GIS.ROADS r", u"GIS.PARCELS AS p"};
  DB_QUERYINFO q{};
  q.table_count = 2;
  q.tables = from;
  EXPECT_EQ(DB_table_create_view(inst_, u"GIS.TWO", 0, 2, nullptr, items, &q, &layer_id_, spatial_, &raster_id_,
                                 raster_),
            QO_MULTIPLE_SPATIAL_COLUMNS);
  EXPECT_EQ(layer_id_, 0) << "nothing answered for a view not made";
}

TEST_F(Db2ViewCreate, AViewsTextIsReadBackAndAMissingViewIsSaid) {
  // The text is read in two steps, its length and then the text itself; the scripted 26 is the
  // length of the text returned below. The unqualified "rv" is folded to RV and looked up under
  // the connected user, GIS.
  scripted_db2().expect("SELECT LENGTH(TEXT) FROM SYSCAT.VIEWS WHERE OWNER = ? AND VIEWNAME = ?");
  scripted_db2().binds({"GIS", "RV"});
  scripted_db2().column("1", SQL_INTEGER, 10, 0, false);
  scripted_db2().row({"26"});
  scripted_db2().expect("SELECT TEXT FROM SYSCAT.VIEWS WHERE OWNER = ? AND VIEWNAME = ?");
  scripted_db2().binds({"GIS", "RV"});
  scripted_db2().column("TEXT", SQL_VARCHAR, 64, 0, false);
  scripted_db2().row({"CREATE VIEW RV AS SELECT 1"});
  VYRWCHAR* text = nullptr;
  ASSERT_EQ(DB_table_get_view_definition(inst_, u"rv", &text), 0);
  EXPECT_EQ(vyr::core::narrow(text), "CREATE VIEW RV AS SELECT 1");
  // The text belongs to the caller, who releases it with std::free.
  std::free(text);
  scripted_db2().expect("SELECT LENGTH(TEXT) FROM SYSCAT.VIEWS WHERE OWNER = ? AND VIEWNAME = ?");
  scripted_db2().binds({"GIS", "GONE"});
  scripted_db2().column("1", SQL_INTEGER, 10, 0, false);
  // No row from the length select ends the read, so no select of the text is scripted.
  EXPECT_EQ(DB_table_get_view_definition(inst_, u"GIS.GONE", &text), QO_VIEW_NOEXIST);
  // `text` still held the freed pointer before the call, so the null shows that the export writes
  // its output on this path too.
  EXPECT_EQ(text, nullptr);
}

}  // namespace
