// Updates of a layer in a version's state through the scripted driver: a binary layer's
// shape is a feature row that the row refers to, written by the use others make of it;
// a native layer's shape is a column value, its CAD rows in the side table following the
// row's versions. A row's writes fail together.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../layer_rows_script.h"
#include "catalog/mss_layer_flags.h"
#include "connection/mss_instance.h"
#include "editing/mss_edit.h"
#include "state_fixture.h"
#include "vyr/backend/stream_edit.h"
#include "vyr/column_reginfo.h"
#include "vyr/core/wstring.h"
#include "vyr/server_config.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/shape.h"

namespace update_state_layer {

using msstest::column;
using msstest::registration;

// The business table ROADS-like PARCELS of a layer: OBJECTID, NAME, SHAPE.
int32_t layer_column_cache(void*, const VYRWCHAR*, DB_COLUMN_REGINFO** out, int16_t* count) {
  static DB_COLUMN_REGINFO cols[3] = {};
  const char16_t* names[] = {u"OBJECTID", u"NAME", u"SHAPE"};
  const int32_t types[] = {DB_CT_INTEGER, DB_CT_NSTRING, DB_CT_INT64};
  const int32_t sizes[] = {4, 20, 8};
  for (int i = 0; i < 3; ++i) {
    std::copy_n(names[i], std::char_traits<char16_t>::length(names[i]) + 1, cols[i].column_name);
    cols[i].vyr_type = types[i];
    cols[i].column_size = sizes[i];
  }
  *out = cols;
  *count = 3;
  return 0;
}

int64_t g_next_fid = 41;
int64_t next_feature_ids(void*, int32_t, int32_t count, DB_INSTANCE*) {
  const int64_t id = g_next_fid;
  g_next_fid += count;
  return id;
}

constexpr int32_t kBinaryLoadOnly = 0x1000000 | 0x100000;
constexpr const char* kUseTest =
    "SELECT [OBJECTID],0 as VYR_STATE_ID FROM [gisdb].[EDITOR1].[PARCELS] WHERE [SHAPE] = ? UNION ALL SELECT "
    "[OBJECTID],VYR_STATE_ID FROM [gisdb].[EDITOR1].[a12] WHERE [SHAPE] = ?";
constexpr const char* kFeatureInsert =
    "INSERT INTO gisdb.EDITOR1.f5 (fid, numofpts, entity, eminx, eminy, emaxx, emaxy, area, len, points) VALUES (?, "
    "?, ?, ?, ?, ?, ?, ?, ?, ?)";
constexpr const char* kFeatureRewrite =
    "UPDATE gisdb.EDITOR1.f5 SET numofpts = ?, entity = ?, eminx = ?, eminy = ?, emaxx = ?, emaxy = ?, area = ?, len = "
    "?, points = ? WHERE fid IN (  ?  ) ";
// A point feature's row as the feature table takes it: its id, one point, a point
// entity, its envelope, no area or length, and its points in the binary form; a rewrite
// sends the same values with the id last.
std::vector<std::string> point_feature(const std::string& fid, const std::string& x, const std::string& y,
                                       const std::string& points) {
  return {fid, "1", "1", x, y, x, y, "0", "0", points};
}
std::vector<std::string> point_rewrite(const std::string& fid, const std::string& x, const std::string& y,
                                       const std::string& points) {
  std::vector<std::string> row = point_feature(fid, x, y, points);
  row.erase(row.begin());
  row.push_back(fid);
  return row;
}
// The binary points of POINT (10 50) and POINT (12 51) in the layer's system.
const std::string kPoints10_50 = std::string("\x12\x00\x00\x00\x00\x00\x01\x00\x02\x02\x02\x02\x02\x02\x80\x90\xbc\xde\xee\x17\x80\xd0\xb8\xe1\x98\x1a", 26);
// POINT (10 50) in SQL Server's geometry form (SRID 4326, a valid single point).
const std::string kPoint10_50Geometry = std::string("\xe6\x10\x00\x00\x01\x0c\x00\x00\x00\x00\x00\x00\x24\x40\x00\x00\x00\x00\x00\x00\x49\x40", 22);
const std::string kPoints12_51 = std::string("\x12\x00\x00\x00\x00\x00\x01\x00\x02\x02\x02\x02\x02\x02\x80\xe0\xe8\xd1\xfd\x17\x80\xf8\x8e\x9b\xa0\x1a", 26);
constexpr const char* kShapeInPlace =
    "UPDATE [gisdb].[EDITOR1].[a12] SET [SHAPE] = ? WHERE [OBJECTID] = ? AND VYR_STATE_ID = ?";
constexpr const char* kShapeCopy =
    "INSERT INTO [gisdb].[EDITOR1].[a12] ([OBJECTID],[NAME],[SHAPE],VYR_STATE_ID) SELECT [OBJECTID],[NAME],?,? FROM "
    "[gisdb].[EDITOR1].[PARCELS] WHERE [OBJECTID] = ?";
constexpr const char* kSavepoint = "IF @@TRANCOUNT > 0 SAVE TRANSACTION vyr_state_row";
constexpr const char* kStateDeletes =
    "INSERT INTO [gisdb].[EDITOR1].[d12] (VYR_DELETES_ROW_ID,VYR_STATE_ID,DELETED_AT) VALUES (?,?,?)";

class MssUpdateStateLayer : public msstest::StateEditTest {
 protected:
  void SetUp() override {
    StateEditTest::SetUp();
    EXPECT_EQ(KxCoordRefCreate(&ref_), 0);
    EXPECT_EQ(MUB_coordref_get_default_offsets_units(4326, 0, ref_), 0);
    ref_->srid = 4326;
    open_stream();
    inst_->common.hooks.column_defs_hook = &layer_column_cache;
    inst_->common.hooks.column_defs_release = nullptr;
    inst_->common.hooks.layer_id_range_get = &next_feature_ids;
    inst_->server_version_level = 11;
    inst_->layer_native_srids = {{5, 4326}};
    layer_ = msstest::shape_layer(kBinaryLoadOnly);
    layer_.coordref = ref_;
    layer_.privileges = 2 | 4 | 8 | 16;
    stream_->common.layer = &layer_;
  }
  void TearDown() override {
    if (stream_) stream_->common.layer = nullptr;
    StateEditTest::TearDown();
    for (KxShape s : shapes_) KxShapeFree(s);
    std::free(ref_->description);
    KxCoordRefFree(ref_);
  }
  KxShape shape(const char* wkt) {
    KxShape s = nullptr;
    EXPECT_EQ(KxShapeCreate(ref_, &s), 0);
    int32_t kind = -1;
    EXPECT_EQ(KxShapeFromText(0, wkt, &kind, s), 0) << wkt;
    shapes_.push_back(s);
    return s;
  }
  // A fresh edit state: the statements each case expects are prepared again.
  void fresh_edit() {
    if (stream_->edit) *stream_->edit = vyr::sqlserver::MssEditState();
  }
  std::string rows_read(bool with_fid) {
    std::vector<std::u16string> names = {u"OBJECTID", u"VYR_STATE_ID"};
    if (with_fid) names.push_back(u"SHAPE");
    return std::string("SELECT [OBJECTID],[VYR_STATE_ID]") + (with_fid ? ",[SHAPE]" : "") + " FROM " + from(names) +
           " WHERE [OBJECTID] = 7";
  }
  void answer_row(const char* state, const char* fid) {
    odbc_.column("OBJECTID", SQL_INTEGER, 10, 0, false);
    odbc_.column("VYR_STATE_ID", SQL_BIGINT, 19, 0, false);
    odbc_.column("SHAPE", SQL_BIGINT, 19, 0, true);
    odbc_.row({"7", state, fid});
  }
  void answer_users(int n) {
    odbc_.column("OBJECTID", SQL_INTEGER, 10, 0, false);
    odbc_.column("VYR_STATE_ID", SQL_BIGINT, 19, 0, false);
    if (n >= 1) odbc_.row({"7", "5"});
    if (n >= 2) odbc_.row({"7", "0"});
  }
  KxCoordRef* ref_ = nullptr;
  QO_LAYER layer_{};
  DB_SERVER_CONFIG config_{};  // kept by the instance a case initialises with it
  std::vector<KxShape> shapes_;
  std::vector<DB_COLUMN_DEF> shape_only_ = {column(u"SHAPE", DB_CT_SHAPE, 0)};
};

// A row of the edited state changes its shape by the use others make of its feature: a
// feature of its own is rewritten (or removed with a NULL shape), a shared one stays and
// a new shape gets a new feature; a row without a feature gets one. The row's adds row
// then refers to the feature id kept, new or none.
TEST_F(MssUpdateStateLayer, InPlaceShapeFollowsTheFeaturesUse) {
  const DB_REGINFO reg = registration(12, DB_REG_MULTIVERSION | DB_REG_LAYER);
  struct Case {
    const char* why;
    const char* fid;  // the row's feature id, null none
    bool given;       // a new shape, else NULL
    int users;        // rows the use test finds
    const char* feature;  // kFeatureInsert, kFeatureRewrite, "delete" or null
    const char* bound;    // the shape column's parameter in the adds row's update
  } cases[] = {
      {"no feature, no shape", nullptr, false, 0, nullptr, "1=<null>;"},
      {"no feature, a shape: a new feature", nullptr, true, 0, kFeatureInsert, "1=41;"},
      {"its own feature, NULL: removed", "18", false, 1, "delete", "1=<null>;"},
      {"a shared feature, NULL: kept", "18", false, 2, nullptr, "1=<null>;"},
      {"its own feature, a shape: rewritten", "18", true, 1, kFeatureRewrite, "1=18;"},
      {"a shared feature, a shape: a new feature", "18", true, 2, kFeatureInsert, "1=42;"},
  };
  g_next_fid = 41;
  KxShape s = shape("POINT (10 50)");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    fresh_edit();
    // the feature id the adds row keeps, as the case's parameter names it
    const std::string kept = std::string(c.bound).substr(2, std::string(c.bound).size() - 3);
    ASSERT_EQ(DB_stream_set_row_state_init(stream_, &reg, 1, shape_only_.data(), 7), 0);
    odbc_.expect(rows_read(true).c_str());
    answer_row("5", c.fid);
    odbc_.expect(kSavepoint);
    if (c.fid) {
      odbc_.expect(kUseTest);
      odbc_.binds({"18", "18"});
      answer_users(c.users);
    }
    if (c.feature && std::string(c.feature) == "delete") {
      odbc_.expect("DELETE FROM [gisdb].[EDITOR1].[f5] WHERE fid = ?");
      odbc_.binds({"18"});
      odbc_.row_count(1);
      odbc_.expect("DELETE FROM [gisdb].[EDITOR1].[s5] WHERE sp_fid = ?");
      odbc_.binds({"18"});
    } else if (c.feature) {
      odbc_.expect(c.feature);
      if (std::string(c.feature) == kFeatureInsert)
        odbc_.binds(point_feature(kept, "10", "50", kPoints10_50));
      else
        odbc_.binds(point_rewrite("18", "10", "50", kPoints10_50));
    }
    odbc_.expect(kShapeInPlace);
    odbc_.binds({kept, "7", "5"});
    odbc_.row_count(1);
    odbc_.expect("DELETE FROM [gisdb].[EDITOR1].[d12] WHERE VYR_STATE_ID = -1 AND VYR_DELETES_ROW_ID = ? AND DELETED_AT = ?");
    odbc_.binds({"7", "5"});
    int16_t ind[] = {int16_t(c.given ? DB_IND_VALUE : DB_IND_NULL)};
    void* values[] = {c.given ? s : nullptr};
    const size_t at = mark();
    ASSERT_EQ(DB_stream_execute_update_state(stream_, &reg, &ss_, ind, values, 0), 0) << odbc_.faults();
    const std::string params = params_since(at);
    EXPECT_NE(params.find(std::string(c.bound) + "2=7;3=5;"), std::string::npos) << params;
    EXPECT_EQ(odbc_.faults(), "");
  }
  EXPECT_EQ(odbc_.statements().find("UPDATE [gisdb].[EDITOR1].[PARCELS]"), std::string::npos);
}

// A row of another state is copied into the adds table with a feature of its own for a
// new shape (the old version keeps its feature), or with none for a NULL shape; its old
// version gets its deletes row.
TEST_F(MssUpdateStateLayer, CopiedRowGetsANewFeature) {
  const DB_REGINFO reg = registration(12, DB_REG_MULTIVERSION | DB_REG_LAYER);
  g_next_fid = 60;
  KxShape s = shape("POINT (12 51)");
  for (bool given : {true, false}) {
    SCOPED_TRACE(given ? "a new shape" : "a NULL shape");
    fresh_edit();
    ASSERT_EQ(DB_stream_set_row_state_init(stream_, &reg, 1, shape_only_.data(), 7), 0);
    odbc_.expect(rows_read(true).c_str());
    answer_row("0", "17");
    odbc_.expect(kSavepoint);
    odbc_.expect(kShapeCopy);
    odbc_.binds({given ? "60" : "<null>", "5", "7"});
    odbc_.row_count(1);
    if (given) {
      odbc_.expect(kFeatureInsert);
      odbc_.binds(point_feature("60", "12", "51", kPoints12_51));
    }
    odbc_.expect(kStateDeletes);
    odbc_.binds({"7", "0", "5"});
    int16_t ind[] = {int16_t(given ? DB_IND_VALUE : DB_IND_NULL)};
    void* values[] = {given ? s : nullptr};
    const size_t at = mark();
    ASSERT_EQ(DB_stream_execute_update_state(stream_, &reg, &ss_, ind, values, 0), 0) << odbc_.faults();
    const std::string params = params_since(at);
    if (given) {
      EXPECT_NE(params.find("1=60;2=1;3=1;"), std::string::npos) << "the feature row: " << params;
    }
    EXPECT_NE(params.find(std::string(given ? "1=60;" : "1=<null>;") + "2=5;3=7;"), std::string::npos) << params;
    EXPECT_NE(params.find("1=7;2=0;3=5;"), std::string::npos) << "the deletes row: " << params;
    EXPECT_EQ(odbc_.faults(), "");
  }
}

// When the adds row's write fails after the feature was written, the row's work is
// undone: its own transaction rolled back, or, inside one, back to the row's savepoint.
TEST_F(MssUpdateStateLayer, FailedRowUndoesItsFeature) {
  const DB_REGINFO reg = registration(12, DB_REG_MULTIVERSION | DB_REG_LAYER);
  KxShape s = shape("POINT (10 50)");
  for (bool inside : {false, true}) {
    SCOPED_TRACE(inside ? "inside a transaction" : "outside one");
    fresh_edit();
    inst_->trans_active = inside ? 1 : 0;
    ASSERT_EQ(DB_stream_set_row_state_init(stream_, &reg, 1, shape_only_.data(), 7), 0);
    odbc_.expect(rows_read(true).c_str());
    answer_row("5", "18");
    if (inside) odbc_.expect(kSavepoint);
    odbc_.expect(kUseTest);
    odbc_.binds({"18", "18"});
    answer_users(1);
    odbc_.expect(kFeatureRewrite);
    odbc_.binds(point_rewrite("18", "10", "50", kPoints10_50));
    odbc_.expect(kShapeInPlace);
    odbc_.binds({"18", "7", "5"});
    odbc_.fail("23000", 547, "The UPDATE statement conflicted with the CHECK constraint");
    if (inside) odbc_.expect("IF @@TRANCOUNT > 0 ROLLBACK TRANSACTION vyr_state_row");
    const int rollbacks = odbc_.counts().rollbacks;
    int16_t ind[] = {DB_IND_VALUE};
    void* values[] = {s};
    EXPECT_NE(DB_stream_execute_update_state(stream_, &reg, &ss_, ind, values, 0), 0);
    EXPECT_EQ(odbc_.counts().rollbacks - rollbacks, inside ? 0 : 1) << "the row's own transaction";
    if (inside) {
      EXPECT_TRUE(inst_->trans_active) << "the caller's transaction goes on";
    }
    EXPECT_EQ(odbc_.faults(), "");
  }
}

// A native layer's shape is the column value (WKB through STGeomFromWKB for geography
// before SQL Server 2012), its geometry attributes written beside it; no feature rows.
TEST_F(MssUpdateStateLayer, NativeShapeIsAColumnValue) {
  const DB_REGINFO reg = registration(12, DB_REG_MULTIVERSION | DB_REG_LAYER);
  layer_.eflags = QO_STORAGE_GEOGRAPHY_TYPE;
  inst_->server_version_level = 5;
  KxShape s = shape("POINT (10 50)");
  fresh_edit();
  ASSERT_EQ(DB_stream_set_row_state_init(stream_, &reg, 1, shape_only_.data(), 7), 0);
  odbc_.expect(rows_read(false).c_str());
  odbc_.column("OBJECTID", SQL_INTEGER, 10, 0, false);
  odbc_.column("VYR_STATE_ID", SQL_BIGINT, 19, 0, false);
  odbc_.row({"7", "5"});
  odbc_.expect(
      "UPDATE [gisdb].[EDITOR1].[a12] SET [SHAPE] = geography::STGeomFromWKB(?, 4326) WHERE [OBJECTID] = ? AND "
      "VYR_STATE_ID = ?");
  odbc_.binds({std::string("\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x24\x40\x00\x00\x00\x00\x00\x00\x49\x40", 21), "7", "5"});
  odbc_.row_count(1);
  odbc_.expect("DELETE FROM [gisdb].[EDITOR1].[d12] WHERE VYR_STATE_ID = -1 AND VYR_DELETES_ROW_ID = ? AND DELETED_AT = ?");
  odbc_.binds({"7", "5"});
  int16_t ind[] = {DB_IND_VALUE};
  void* values[] = {s};
  ASSERT_EQ(DB_stream_execute_update_state(stream_, &reg, &ss_, ind, values, 0), 0) << odbc_.faults();
  EXPECT_EQ(odbc_.faults(), "");
}

// A stream that carries no layer (the server's edits in a state give the back-end only the
// registration) finds it by the table alone: the update names no column a layer lookup
// could go by, and the row's shape is written all the same.
TEST_F(MssUpdateStateLayer, NativeLayerFoundByItsTable) {
  const DB_REGINFO reg = registration(12, DB_REG_MULTIVERSION | DB_REG_LAYER);
  config_.layer_cache_size = 10;
  ASSERT_EQ(DB_instance_init(inst_, &config_), 0);
  stream_->common.layer = nullptr;
  KxShape s = shape("POINT (10 50)");
  fresh_edit();
  ASSERT_EQ(DB_stream_set_row_state_init(stream_, &reg, 1, shape_only_.data(), 7), 0);
  odbc_.expect(("SELECT " + msstest::kLayerColumns + msstest::kLayerFrom +
                "ly.srid = sr.srid AND ly.database_name = ? AND ly.table_name = ? AND ly.owner = ?")
                   .c_str());
  odbc_.binds({"gisdb", "PARCELS", "EDITOR1"});
  msstest::describe_layer_columns(odbc_);
  // the layer's system is the shape's: units of 1e9 from -400, -400
  std::vector<const char*> layer = msstest::layer_row("5", "PARCELS", "SHAPE", "EDITOR1", false, "134217728");
  ASSERT_STREQ(layer[27], "1000");
  layer[27] = "1000000000";
  odbc_.row(layer);
  odbc_.expect(rows_read(false).c_str());
  odbc_.column("OBJECTID", SQL_INTEGER, 10, 0, false);
  odbc_.column("VYR_STATE_ID", SQL_BIGINT, 19, 0, false);
  odbc_.row({"7", "5"});
  odbc_.expect("UPDATE [gisdb].[EDITOR1].[a12] SET [SHAPE] = ? WHERE [OBJECTID] = ? AND VYR_STATE_ID = ?");
  odbc_.binds({kPoint10_50Geometry, "7", "5"});
  odbc_.row_count(1);
  odbc_.expect("DELETE FROM [gisdb].[EDITOR1].[d12] WHERE VYR_STATE_ID = -1 AND VYR_DELETES_ROW_ID = ? AND DELETED_AT = ?");
  odbc_.binds({"7", "5"});
  int16_t ind[] = {DB_IND_VALUE};
  void* values[] = {s};
  const size_t at = mark();
  ASSERT_EQ(DB_stream_execute_update_state(stream_, &reg, &ss_, ind, values, 0), 0) << odbc_.faults();
  EXPECT_NE(params_since(at).find("1=gisdb;2=PARCELS;3=EDITOR1;"), std::string::npos) << "the layer read by its table";
  ASSERT_NE(stream_->common.layer, nullptr);
  EXPECT_EQ(stream_->common.layer->layer_id, 5) << "the stream keeps the layer it found";
  EXPECT_EQ(odbc_.faults(), "");
}

// A native layer keeping its CAD data in the side table VYR_GEOMETRY5 has a CAD row per
// row version: a row copied into the edited state takes its source version's CAD row
// along under the edited state; a new shape without CAD data removes the state's own CAD
// row. The row's writes and its CAD row's are one unit (the row's savepoint).
TEST_F(MssUpdateStateLayer, CadRowsFollowTheirRowsIntoTheState) {
  const DB_REGINFO reg = registration(12, DB_REG_MULTIVERSION | DB_REG_LAYER);
  layer_.eflags = QO_STORAGE_GEOMETRY_TYPE | vyr::sqlserver::kLayerCad;
  layer_.layer_mask = vyr::sqlserver::kLayerMaskCadData;  // the side table holds CAD rows already
  const std::vector<DB_COLUMN_DEF> name_only = {column(u"NAME", DB_CT_NSTRING, 20)};
  auto read_one = [&](const char* state) {
    odbc_.expect(rows_read(false).c_str());
    odbc_.column("OBJECTID", SQL_INTEGER, 10, 0, false);
    odbc_.column("VYR_STATE_ID", SQL_BIGINT, 19, 0, false);
    odbc_.row({"7", state});
  };

  // A base row whose name changes: copied with its CAD row.
  fresh_edit();
  ASSERT_EQ(DB_stream_set_row_state_init(stream_, &reg, 1, name_only.data(), 7), 0);
  read_one("0");
  odbc_.expect(kSavepoint);
  odbc_.expect(
      "INSERT INTO [gisdb].[EDITOR1].[a12] ([OBJECTID],[NAME],[SHAPE],VYR_STATE_ID) SELECT [OBJECTID],?,[SHAPE],? FROM "
      "[gisdb].[EDITOR1].[PARCELS] WHERE [OBJECTID] = ?");
  odbc_.binds({"renamed", "5", "7"});
  odbc_.row_count(1);
  odbc_.expect(
      "INSERT INTO gisdb.EDITOR1.VYR_GEOMETRY5 (GEOMETRY_ID,CAD,VYR_STATE_ID) SELECT GEOMETRY_ID,CAD,? FROM "
      "gisdb.EDITOR1.VYR_GEOMETRY5 WHERE GEOMETRY_ID = ? AND VYR_STATE_ID = ?");
  odbc_.binds({"5", "7", "0"});
  odbc_.expect(kStateDeletes);
  odbc_.binds({"7", "0", "5"});
  const VYRWCHAR name[] = u"renamed";
  int16_t name_ind[] = {DB_IND_VALUE};
  void* name_values[] = {const_cast<VYRWCHAR*>(name)};
  size_t at = mark();
  ASSERT_EQ(DB_stream_execute_update_state(stream_, &reg, &ss_, name_ind, name_values, 0), 0) << odbc_.faults();
  std::string params = params_since(at);
  EXPECT_NE(params.find("1=5;2=7;3=0;"), std::string::npos) << "the CAD row of row 7 in state 0, into 5: " << params;
  EXPECT_NE(params.find("1=7;2=0;3=5;"), std::string::npos) << "the deletes row: " << params;
  EXPECT_EQ(odbc_.faults(), "");

  // A row of the edited state taking a shape without CAD data: its CAD row goes.
  KxShape s = shape("POINT (10 50)");
  fresh_edit();
  ASSERT_EQ(DB_stream_set_row_state_init(stream_, &reg, 1, shape_only_.data(), 7), 0);
  read_one("5");
  odbc_.expect(kSavepoint);
  odbc_.expect("UPDATE [gisdb].[EDITOR1].[a12] SET [SHAPE] = ? WHERE [OBJECTID] = ? AND VYR_STATE_ID = ?");
  odbc_.binds({kPoint10_50Geometry, "7", "5"});
  odbc_.row_count(1);
  odbc_.expect("DELETE FROM [gisdb].[EDITOR1].[d12] WHERE VYR_STATE_ID = -1 AND VYR_DELETES_ROW_ID = ? AND DELETED_AT = ?");
  odbc_.binds({"7", "5"});
  odbc_.expect("DELETE FROM gisdb.EDITOR1.VYR_GEOMETRY5 WHERE GEOMETRY_ID = ? AND VYR_STATE_ID = ?");
  odbc_.binds({"7", "5"});
  int16_t ind[] = {DB_IND_VALUE};
  void* values[] = {s};
  at = mark();
  ASSERT_EQ(DB_stream_execute_update_state(stream_, &reg, &ss_, ind, values, 0), 0) << odbc_.faults();
  params = params_since(at);
  EXPECT_NE(params.find("1=7;2=5;"), std::string::npos) << "row 7's CAD row in state 5: " << params;
  EXPECT_EQ(odbc_.faults(), "");

  // The CAD copy fails: the row's copy is undone with it, back to the row's savepoint.
  fresh_edit();
  ASSERT_EQ(DB_stream_set_row_state_init(stream_, &reg, 1, name_only.data(), 7), 0);
  read_one("0");
  odbc_.expect(kSavepoint);
  odbc_.expect(
      "INSERT INTO [gisdb].[EDITOR1].[a12] ([OBJECTID],[NAME],[SHAPE],VYR_STATE_ID) SELECT [OBJECTID],?,[SHAPE],? FROM "
      "[gisdb].[EDITOR1].[PARCELS] WHERE [OBJECTID] = ?");
  odbc_.binds({"renamed", "5", "7"});
  odbc_.row_count(1);
  odbc_.expect(
      "INSERT INTO gisdb.EDITOR1.VYR_GEOMETRY5 (GEOMETRY_ID,CAD,VYR_STATE_ID) SELECT GEOMETRY_ID,CAD,? FROM "
      "gisdb.EDITOR1.VYR_GEOMETRY5 WHERE GEOMETRY_ID = ? AND VYR_STATE_ID = ?");
  odbc_.binds({"5", "7", "0"});
  odbc_.fail("23000", 2627, "Violation of PRIMARY KEY constraint 'geom5_idx'.");
  odbc_.expect("IF @@TRANCOUNT > 0 ROLLBACK TRANSACTION vyr_state_row");
  EXPECT_EQ(DB_stream_execute_update_state(stream_, &reg, &ss_, name_ind, name_values, 0), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, 2627) << "the failure stays reported after the undo";
}

// Outside load-only mode the feature rows take their grid-index rows along: a copied
// row's new feature gets its cells, a rewritten feature its cells renewed.
TEST_F(MssUpdateStateLayer, FeaturesTakeTheirGridRowsAlong) {
  const DB_REGINFO reg = registration(12, DB_REG_MULTIVERSION | DB_REG_LAYER);
  layer_.eflags = 0x1000000;
  layer_.gsize1 = 10;
  g_next_fid = 70;
  KxShape s = shape("POINT (10 50)");
  const char* index_insert =
      "INSERT INTO gisdb.EDITOR1.s5 (sp_fid, gx, gy, eminx, eminy, emaxx, emaxy)     VALUES ( ?, ?, ?, ?, ?, ?, ? )";
  int16_t ind[] = {DB_IND_VALUE};
  void* values[] = {s};

  // A base row copied into the state with a new feature and its cell.
  fresh_edit();
  ASSERT_EQ(DB_stream_set_row_state_init(stream_, &reg, 1, shape_only_.data(), 7), 0);
  odbc_.expect(rows_read(true).c_str());
  answer_row("0", "17");
  odbc_.expect(kSavepoint);
  odbc_.expect(kShapeCopy);
  odbc_.binds({"70", "5", "7"});
  odbc_.row_count(1);
  odbc_.expect(kFeatureInsert);
  odbc_.binds(point_feature("70", "10", "50", kPoints10_50));
  odbc_.expect(index_insert);
  odbc_.binds({"70", "41", "45", "410000000000", "450000000000", "410000000000", "450000000000"});
  odbc_.expect("SELECT MAJOR, MINOR, BUGFIX, RELEASE, DESCRIPTION, VYRSVR_REL_LOW FROM gisdb.vyr.VYR_version");
  for (const char* column : {"MAJOR", "MINOR", "BUGFIX", "RELEASE"}) odbc_.column(column, SQL_INTEGER, 10, 0, false);
  odbc_.column("DESCRIPTION", SQL_WVARCHAR, 96, 0, false);
  odbc_.column("VYRSVR_REL_LOW", SQL_INTEGER, 10, 0, false);
  odbc_.row({"10", "1", "0", "101000", "release", "100000"});
  odbc_.expect(kStateDeletes);
  odbc_.binds({"7", "0", "5"});
  size_t at = mark();
  ASSERT_EQ(DB_stream_execute_update_state(stream_, &reg, &ss_, ind, values, 0), 0) << odbc_.faults();
  std::string params = params_since(at);
  EXPECT_NE(params.find("\n1=70;2=41;3=45;"), std::string::npos) << "the feature's grid cell: " << params;
  EXPECT_NE(params.find("\n1=70;2=5;3=7;\n1=7;2=0;3=5;"), std::string::npos) << "the copy and its deletes row";
  EXPECT_EQ(odbc_.faults(), "");

  // The state's own row rewrites its feature, its cells renewed.
  fresh_edit();
  ASSERT_EQ(DB_stream_set_row_state_init(stream_, &reg, 1, shape_only_.data(), 7), 0);
  odbc_.expect(rows_read(true).c_str());
  answer_row("5", "18");
  odbc_.expect(kSavepoint);
  odbc_.expect(kUseTest);
  odbc_.binds({"18", "18"});
  answer_users(1);
  odbc_.expect(kFeatureRewrite);
  odbc_.binds(point_rewrite("18", "10", "50", kPoints10_50));
  odbc_.expect(index_insert);
  odbc_.binds({"18", "41", "45", "410000000000", "450000000000", "410000000000", "450000000000"});
  odbc_.expect("DELETE FROM gisdb.EDITOR1.s5 WHERE sp_fid in ( ?)");
  odbc_.binds({"18"});
  odbc_.expect(kShapeInPlace);
  odbc_.binds({"18", "7", "5"});
  odbc_.row_count(1);
  odbc_.expect("DELETE FROM [gisdb].[EDITOR1].[d12] WHERE VYR_STATE_ID = -1 AND VYR_DELETES_ROW_ID = ? AND DELETED_AT = ?");
  odbc_.binds({"7", "5"});
  at = mark();
  ASSERT_EQ(DB_stream_execute_update_state(stream_, &reg, &ss_, ind, values, 0), 0) << odbc_.faults();
  params = params_since(at);
  EXPECT_NE(params.find(";10=18;\n1=18;\n1=18;2=41;3=45;"), std::string::npos)
      << "the feature rewritten, its old cells gone, the new one written: " << params;
  EXPECT_EQ(odbc_.faults(), "");
}

}  // namespace update_state_layer
