// Polygons with holes and lines through the Oracle build's server into an ST_Geometry
// layer and back: editor1 makes a table and its layer of the engine's own geometry type
// (GEOMETRY_STORAGE ST_GEOMETRY), loads the shapes and reads them in a box that holds
// them all; each shape read back is the one loaded, by GEOS, within the layer's
// resolution, and a box that meets none of them reads nothing. An SDO_GEOMETRY layer
// moved to ST_GEOMETRY by the storage migration request reads back the same way.
#include <geos_c.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <vyr/chan/channel.h>
#include <vyr/client/edit.h>
#include <vyr/client/layers.h>
#include <vyr/client/query.h>
#include <vyr/client/table.h>
#include <vyr/shape/feature.h>
#include <vyr/shape/shape.h>

#include "server_e2e_fixture.h"

namespace {

namespace vc = vyr::client;

// The layer mask's secondary reference, and the registration's precision move states.
constexpr int32_t kSecondaryRef = 0x8;
constexpr int32_t kCopyPending = 0x800000, kPrecisionStarted = 0x1000000;

class VYR_ON_BED(StShapesRoad) : public VYR_ON_BED(Server) {
 protected:
  VYR_ON_BED(StShapesRoad)() {
    need({"DB_table_create", "DB_layer_create_tables", "DB_layer_alter_user_table", "DB_stream_execute_insert_table",
          "DB_stream_execute_query"});
  }
  ~VYR_ON_BED(StShapesRoad)() override {
    if (ref_) {
      ref_->description = nullptr;
      KxCoordRefFree(ref_);
    }
  }
  static void copy_w(VYRWCHAR* dst, size_t cap, const std::u16string& s) {
    const size_t n = std::min(s.size(), cap - 1);
    std::memcpy(dst, s.data(), n * sizeof(VYRWCHAR));
    dst[n] = 0;
  }
  // A shape of its text in the layer's reference, in the transfer form.
  std::vector<uint8_t> shape_bytes(const std::string& wkt) const {
    std::vector<uint8_t> out;
    KxShape s = nullptr;
    if (KxShapeCreate(ref_, &s) != 0) return out;
    if (KxShapeFromText(KX_TEXT_OGC, wkt.c_str(), nullptr, s) == 0 && MUB_feature_compress(s, 0) == 0)
      out.assign(s->data, s->data + s->data_size);
    KxShapeFree(s);
    return out;
  }

  // PLOTS made by editor1 with an ST_Geometry layer and loaded with `loaded` through
  // the server.
  void make_st_plots(Client& c, const std::map<int32_t, std::string>& loaded) {
    DB_COLUMN_DEF id{};
    copy_w(id.name, DB_COLUMN_NAME_LEN, u"objectid");
    id.type = DB_CT_INTEGER;
    id.nullable = 0;
    ASSERT_EQ(0, vc::table_create(c, u"plots", {id}, u""));
    ASSERT_EQ(0, KxCoordRefCreate(&ref_));
    ASSERT_EQ(0, geographic_coordref(ref_, &ref_text_));
    QO_LAYER layer{};
    layer.minx = -180, layer.miny = -90, layer.maxx = 180, layer.maxy = 90;
    copy_w(layer.description, QO_LAYER_DESC_LEN, u"plots");
    copy_w(layer.table_name, QO_LAYER_TABLE_LEN, u"plots");
    copy_w(layer.spatial_column, QO_LAYER_NAME_LEN, u"shape");
    layer.eflags = QO_STORAGE_STGEOM_TYPE | KX_TYPE_AREA_FLAG | KX_TYPE_LINE_FLAG | KX_TYPE_NIL_FLAG | 0x80;
    layer.gsize1 = -2;
    layer.coordref = ref_;
    layer.minimum_id = 1;
    ASSERT_EQ(0, vc::layer_create(c, layer, 0, 0));
    int32_t created[5] = {};
    ASSERT_EQ(0, c.stream_create(created));
    const int32_t stream = created[0];
    vc::EditColumns cols;
    ASSERT_EQ(0, vc::stream_insert_table(c, stream, u"plots", {u"objectid", u"shape"}, &cols)) << stream_error(c, stream);
    for (const auto& [key, wkt] : loaded) {
      SCOPED_TRACE(wkt);
      const std::vector<uint8_t> bytes = shape_bytes(wkt);
      ASSERT_FALSE(bytes.empty());
      ASSERT_EQ(0, vc::stream_insert_row(c, stream, cols.defs, {vc::EditValue::of(int64_t(key)), vc::EditValue::of_bytes(bytes)}))
          << stream_error(c, stream);
    }
    ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
  }

  KxCoordRef* ref_ = nullptr;
  std::vector<char> ref_text_;
};

// Whether two shapes' texts are the same shape within `tolerance`: normalised (rings
// and parts in one order, whichever way round a DBMS keeps a ring), vertex by vertex.
bool st_same_shape(GEOSContextHandle_t g, const std::string& a, const std::string& b, double tolerance) {
  GEOSGeometry* x = GEOSGeomFromWKT_r(g, a.c_str());
  GEOSGeometry* y = GEOSGeomFromWKT_r(g, b.c_str());
  bool same = x && y && GEOSNormalize_r(g, x) == 0 && GEOSNormalize_r(g, y) == 0 &&
              GEOSEqualsExact_r(g, x, y, tolerance) == 1;
  if (x) GEOSGeom_destroy_r(g, x);
  if (y) GEOSGeom_destroy_r(g, y);
  return same;
}

TEST_F(VYR_ON_BED(StShapesRoad), AnStGeometryLayerLoadedBoxQueriedAndReadBackEqualByGeos) {
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  const std::map<int32_t, std::string> loaded = {
      {1, "POLYGON ((10 10, 20 10, 20 20, 10 20, 10 10), (12 12, 12 14, 14 14, 14 12, 12 12))"},
      {2, "LINESTRING (1 1, 5 3, 8 -2)"},
      {3, "MULTIPOLYGON (((30 30, 40 30, 40 40, 30 40, 30 30), (32 32, 32 35, 35 35, 35 32, 32 32), "
          "(36 36, 36 38, 38 38, 38 36, 36 36)), ((50 50, 55 50, 52.5 55, 50 50)))"},
      {4, "MULTILINESTRING ((-10 -10, -5 -8.5), (-4 -4, -2.25 -3, 0 -5.125))"},
  };
  ASSERT_NO_FATAL_FAILURE(make_st_plots(c, loaded));
  const double box[4] = {-60, -60, 60, 60};
  const std::string read = box_query_rows(c, ref_, u"plots", u"objectid", u"shape", box, -2, false);
  // Each line "<id> <text>": anything else is the query's failure.
  ASSERT_TRUE(!read.empty() && std::isdigit(static_cast<unsigned char>(read[0]))) << read;
  std::map<int32_t, std::string> back;
  std::istringstream lines(read);
  for (std::string line; std::getline(lines, line);) back[std::stoi(line)] = line.substr(line.find(' ') + 1);
  ASSERT_EQ(loaded.size(), back.size()) << read;
  GEOSContextHandle_t g = GEOS_init_r();
  const double resolution = 1.0 / ref_->xyunits;
  for (const auto& [key, wkt] : loaded) {
    SCOPED_TRACE(wkt);
    EXPECT_TRUE(st_same_shape(g, wkt, back[key], resolution)) << back[key];
    // A shape another one's vertices moved by more than the resolution is not it.
    EXPECT_FALSE(st_same_shape(g, wkt, key == 1 ? back[3] : back[1], resolution));
  }
  GEOS_finish_r(g);
  const double away[4] = {100, 60, 120, 80};
  EXPECT_EQ("", box_query_rows(c, ref_, u"plots", u"objectid", u"shape", away, -2, false));
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
}

// An update by condition gives one row a new shape through the server: the row's
// value is bound whole and its points written through the locator the update returns;
// read back in the box, that row holds the new shape and the others theirs as loaded,
// all equal by GEOS within the layer's resolution.
TEST_F(VYR_ON_BED(StShapesRoad), AnUpdateByConditionReadsBackTheNewShapeEqualByGeos) {
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  std::map<int32_t, std::string> shapes = {
      {1, "POLYGON ((10 10, 20 10, 20 20, 10 20, 10 10), (12 12, 12 14, 14 14, 14 12, 12 12))"},
      {2, "LINESTRING (1 1, 5 3, 8 -2)"},
      {3, "LINESTRING (-10 -10, -5 -8.5)"},
  };
  ASSERT_NO_FATAL_FAILURE(make_st_plots(c, shapes));
  shapes[2] = "POLYGON ((-20 -20, -14.5 -20, -14.5 -12.25, -20 -20))";
  int32_t created[5] = {};
  ASSERT_EQ(0, c.stream_create(created));
  const int32_t stream = created[0];
  vc::EditColumns cols;
  ASSERT_EQ(0, vc::stream_update_table(c, stream, u"plots", {u"shape"}, u"objectid = 2", &cols))
      << stream_error(c, stream);
  ASSERT_EQ(0, vc::stream_execute_update(c, stream, true, {}, cols.defs, {vc::EditValue::of_bytes(shape_bytes(shapes[2]))}))
      << stream_error(c, stream);
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
  const double box[4] = {-60, -60, 60, 60};
  const std::string read = box_query_rows(c, ref_, u"plots", u"objectid", u"shape", box, -2, false);
  ASSERT_TRUE(!read.empty() && std::isdigit(static_cast<unsigned char>(read[0]))) << read;
  std::map<int32_t, std::string> back;
  std::istringstream lines(read);
  for (std::string line; std::getline(lines, line);) back[std::stoi(line)] = line.substr(line.find(' ') + 1);
  ASSERT_EQ(shapes.size(), back.size()) << read;
  GEOSContextHandle_t g = GEOS_init_r();
  const double resolution = 1.0 / ref_->xyunits;
  for (const auto& [key, wkt] : shapes) {
    SCOPED_TRACE(wkt);
    EXPECT_TRUE(st_same_shape(g, wkt, back[key], resolution)) << back[key];
  }
  EXPECT_FALSE(st_same_shape(g, "LINESTRING (1 1, 5 3, 8 -2)", back[2], resolution)) << "the old shape stayed";
  GEOS_finish_r(g);
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
}

// The shapes an SDO_GEOMETRY layer is loaded with before its move.
const std::map<int32_t, std::string>& sdo_move_shapes() {
  static const std::map<int32_t, std::string> loaded = {
      {1, "POLYGON ((10 10, 20 10, 20 20, 10 20, 10 10), (12 12, 12 14, 14 14, 14 12, 12 12))"},
      {2, "LINESTRING (1 1, 5 3, 8 -2)"},
      {3, "MULTIPOLYGON (((30 30, 40 30, 40 40, 30 40, 30 30), (32 32, 32 35, 35 35, 35 32, 32 32)), "
          "((50 50, 55 50, 52.5 55, 50 50)))"},
      {4, "MULTILINESTRING ((-10 -10, -5 -8.5), (-4 -4, -2.25 -3, 0 -5.125))"},
  };
  return loaded;
}

// PLOTS made with an SDO_GEOMETRY layer and loaded with the shapes through the server.
void make_sdo_plots(Client& c, KxCoordRef* ref, const std::function<std::vector<uint8_t>(const std::string&)>& bytes) {
  DB_COLUMN_DEF id{};
  const std::u16string name = u"objectid";
  std::memcpy(id.name, name.data(), name.size() * sizeof(VYRWCHAR));
  id.type = DB_CT_INTEGER;
  id.nullable = 0;
  ASSERT_EQ(0, vc::table_create(c, u"plots", {id}, u""));
  QO_LAYER layer{};
  layer.minx = -180, layer.miny = -90, layer.maxx = 180, layer.maxy = 90;
  for (auto [dst, text] : {std::pair{layer.description, u"plots"}, std::pair{layer.table_name, u"plots"},
                           std::pair{layer.spatial_column, u"shape"}})
    std::memcpy(dst, text, std::char_traits<char16_t>::length(text) * sizeof(VYRWCHAR));
  layer.eflags = QO_STORAGE_GEOMETRY_TYPE | KX_TYPE_AREA_FLAG | KX_TYPE_LINE_FLAG | KX_TYPE_NIL_FLAG | 0x80;
  layer.gsize1 = -2;
  layer.coordref = ref;
  layer.minimum_id = 1;
  ASSERT_EQ(0, vc::layer_create(c, layer, 0, 0));
  int32_t created[5] = {};
  ASSERT_EQ(0, c.stream_create(created));
  vc::EditColumns cols;
  ASSERT_EQ(0, vc::stream_insert_table(c, created[0], u"plots", {u"objectid", u"shape"}, &cols));
  for (const auto& [key, wkt] : sdo_move_shapes())
    ASSERT_EQ(0, vc::stream_insert_row(c, created[0], cols.defs,
                                       {vc::EditValue::of(int64_t(key)), vc::EditValue::of_bytes(bytes(wkt))}))
        << wkt;
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {created[0], 1}));
}

// The storage migration request on PLOTS with the keyword ST_PLOTS: its answer.
int32_t migrate_plots(Client& c) {
  int32_t rc = -1;
  if (CH_write_command(c.channel(), SVR_REQ_LAYER_MIGRATE_STORAGE) != 0) return rc;
  for (const char16_t* v : {u"plots", u"shape", u"ST_PLOTS"})
    if (CH_write_nstring(c.channel(), v) != 0) return rc;
  return CH_read_long(c.channel(), &rc) == 0 ? rc : -1;
}

// PLOTS' storage, its conversion mark, and every shape loaded read back in a box that
// holds them all, equal by GEOS within the layer's resolution; a box away reads none.
void expect_plots_read_back(Client& c, KxCoordRef* ref, int32_t storage) {
  vc::LayerRecord now;
  ASSERT_EQ(0, vc::layer_get_info_by_name(c, u"plots", u"shape", &now));
  EXPECT_EQ(storage, now.layer.eflags & (QO_STORAGE_GEOMETRY_TYPE | QO_STORAGE_STGEOM_TYPE));
  DB_REGINFO reg{};
  ASSERT_EQ(0, c.registration_get_by_name(u"plots", &reg));
  EXPECT_EQ(0, reg.object_flags & 0x200000) << "no conversion mark";
  const double box[4] = {-60, -60, 60, 60}, away[4] = {100, 60, 120, 80};
  const std::string read = box_query_rows(c, ref, u"plots", u"objectid", u"shape", box, -2, false);
  ASSERT_TRUE(!read.empty() && std::isdigit(static_cast<unsigned char>(read[0]))) << read;
  std::map<int32_t, std::string> back;
  std::istringstream lines(read);
  for (std::string line; std::getline(lines, line);) back[std::stoi(line)] = line.substr(line.find(' ') + 1);
  ASSERT_EQ(sdo_move_shapes().size(), back.size()) << read;
  GEOSContextHandle_t g = GEOS_init_r();
  const double resolution = 1.0 / ref->xyunits;
  for (const auto& [key, wkt] : sdo_move_shapes())
    EXPECT_TRUE(st_same_shape(g, wkt, back[key], resolution)) << key << ": " << back[key];
  GEOS_finish_r(g);
  EXPECT_EQ("", box_query_rows(c, ref, u"plots", u"objectid", u"shape", away, -2, false));
}

// An SDO_GEOMETRY layer loaded through the server and moved to ST_GEOMETRY by the
// storage migration request (keyword ST_PLOTS): the layer row says ST_GEOMETRY, the
// conversion mark is gone, and the box reads every shape loaded.
TEST_F(VYR_ON_BED(StShapesRoad), AnSdoLayerMovedToStGeometryReadsBackEqualByGeos) {
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  ASSERT_EQ(0, KxCoordRefCreate(&ref_));
  ASSERT_EQ(0, geographic_coordref(ref_, &ref_text_));
  ASSERT_NO_FATAL_FAILURE(make_sdo_plots(c, ref_, [this](const std::string& wkt) { return shape_bytes(wkt); }));
  // The layer's row ids, which the move keys its copy by, are the engine's.
  DB_REGINFO reg{};
  ASSERT_EQ(0, c.registration_get_by_name(u"plots", &reg));
  ASSERT_TRUE(reg.object_flags & DB_REG_ROWID_COLUMN);
  ASSERT_EQ(0, migrate_plots(c));
  expect_plots_read_back(c, ref_, QO_STORAGE_STGEOM_TYPE);
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
}

// The DBMS refuses the copy's third row: the request fails, and the layer is SDO_GEOMETRY
// as before, no conversion column left, every shape read as loaded. The next request
// finds the stopped move by its mark, cleans it up and moves the layer.
TEST_F(VYR_ON_BED(StShapesRoad), AFailedCopyLeavesTheSdoLayerReadableAndTheNextRequestMovesIt) {
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  ASSERT_EQ(0, KxCoordRefCreate(&ref_));
  ASSERT_EQ(0, geographic_coordref(ref_, &ref_text_));
  ASSERT_NO_FATAL_FAILURE(make_sdo_plots(c, ref_, [this](const std::string& wkt) { return shape_bytes(wkt); }));
  EXPECT_EQ(QO_DB_IO_ERROR, migrate_plots(c));
  vc::LayerRecord before;
  ASSERT_EQ(0, vc::layer_get_info_by_name(c, u"plots", u"shape", &before));
  EXPECT_EQ(QO_STORAGE_GEOMETRY_TYPE, before.layer.eflags & (QO_STORAGE_GEOMETRY_TYPE | QO_STORAGE_STGEOM_TYPE));
  const double box[4] = {-60, -60, 60, 60};
  const std::string read = box_query_rows(c, ref_, u"plots", u"objectid", u"shape", box, -2, false);
  std::map<int32_t, std::string> back;
  std::istringstream lines(read);
  for (std::string line; std::getline(lines, line);) back[std::stoi(line)] = line.substr(line.find(' ') + 1);
  ASSERT_EQ(sdo_move_shapes().size(), back.size()) << read;
  GEOSContextHandle_t g = GEOS_init_r();
  for (const auto& [key, wkt] : sdo_move_shapes())
    EXPECT_TRUE(st_same_shape(g, wkt, back[key], 1.0 / ref_->xyunits)) << key << ": " << back[key];
  GEOS_finish_r(g);
  ASSERT_EQ(0, migrate_plots(c));
  expect_plots_read_back(c, ref_, QO_STORAGE_STGEOM_TYPE);
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
}

// An ST_GEOMETRY layer made with a secondary reference of a coarser precision, loaded,
// and moved by the storage migration request (keyword ST_PLOTS): every value is written
// again for the layer's own reference, the secondary one goes from the layer row, the
// precision state bits are cleared, and the box reads every shape loaded within the
// layer's resolution.
TEST_F(VYR_ON_BED(StShapesRoad), AnStLayersPrecisionMoveReadsBackWithinTheLayersResolution) {
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  DB_COLUMN_DEF id{};
  copy_w(id.name, DB_COLUMN_NAME_LEN, u"objectid");
  id.type = DB_CT_INTEGER;
  id.nullable = 0;
  ASSERT_EQ(0, vc::table_create(c, u"plots", {id}, u""));
  ASSERT_EQ(0, KxCoordRefCreate(&ref_));
  ASSERT_EQ(0, geographic_coordref(ref_, &ref_text_));
  KxCoordRef* coarse = nullptr;
  std::vector<char> coarse_text;
  ASSERT_EQ(0, KxCoordRefCreate(&coarse));
  struct Freed {
    KxCoordRef* r;
    ~Freed() {
      r->description = nullptr;
      KxCoordRefFree(r);
    }
  } freed{coarse};
  ASSERT_EQ(0, geographic_coordref(coarse, &coarse_text));
  coarse->xyunits = 1000;
  QO_LAYER layer{};
  layer.minx = -180, layer.miny = -90, layer.maxx = 180, layer.maxy = 90;
  copy_w(layer.description, QO_LAYER_DESC_LEN, u"plots");
  copy_w(layer.table_name, QO_LAYER_TABLE_LEN, u"plots");
  copy_w(layer.spatial_column, QO_LAYER_NAME_LEN, u"shape");
  layer.eflags = QO_STORAGE_STGEOM_TYPE | KX_TYPE_AREA_FLAG | KX_TYPE_LINE_FLAG | KX_TYPE_NIL_FLAG | 0x80;
  layer.gsize1 = -2;
  layer.coordref = ref_;
  layer.secondary_coordref = coarse;
  layer.layer_mask = kSecondaryRef;
  layer.minimum_id = 1;
  ASSERT_EQ(0, vc::layer_create(c, layer, 0, 0));
  vc::LayerRecord made;
  ASSERT_EQ(0, vc::layer_get_info_by_name(c, u"plots", u"shape", &made));
  ASSERT_EQ(kSecondaryRef, made.layer.layer_mask & kSecondaryRef) << "the layer carries its secondary reference";
  const std::map<int32_t, std::string> loaded = {
      {1, "POLYGON ((10 10, 20 10, 20 20, 10 20, 10 10), (12 12, 12 14, 14 14, 14 12, 12 12))"},
      {2, "LINESTRING (1.123456789 1, 5 3.000000123, 8 -2)"},
      {3, "MULTILINESTRING ((-10 -10, -5 -8.5), (-4 -4, -2.25 -3, 0 -5.125))"},
  };
  int32_t created[5] = {};
  ASSERT_EQ(0, c.stream_create(created));
  vc::EditColumns cols;
  ASSERT_EQ(0, vc::stream_insert_table(c, created[0], u"plots", {u"objectid", u"shape"}, &cols))
      << stream_error(c, created[0]);
  for (const auto& [key, wkt] : loaded)
    ASSERT_EQ(0, vc::stream_insert_row(c, created[0], cols.defs,
                                       {vc::EditValue::of(int64_t(key)), vc::EditValue::of_bytes(shape_bytes(wkt))}))
        << stream_error(c, created[0]);
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {created[0], 1}));

  ASSERT_EQ(0, CH_write_command(c.channel(), SVR_REQ_LAYER_MIGRATE_STORAGE));
  for (const char16_t* v : {u"plots", u"shape", u"ST_PLOTS"}) ASSERT_EQ(0, CH_write_nstring(c.channel(), v));
  int32_t rc = -1;
  ASSERT_EQ(0, CH_read_long(c.channel(), &rc));
  ASSERT_EQ(0, rc);
  vc::LayerRecord moved;
  ASSERT_EQ(0, vc::layer_get_info_by_name(c, u"plots", u"shape", &moved));
  EXPECT_EQ(0, moved.layer.layer_mask & kSecondaryRef) << "the secondary reference is gone";
  EXPECT_EQ(QO_STORAGE_STGEOM_TYPE, moved.layer.eflags & QO_STORAGE_STGEOM_TYPE);
  DB_REGINFO reg{};
  ASSERT_EQ(0, c.registration_get_by_name(u"plots", &reg));
  EXPECT_EQ(0, reg.object_flags & (kCopyPending | kPrecisionStarted)) << "the state bits are cleared";

  const double box[4] = {-60, -60, 60, 60};
  const std::string read = box_query_rows(c, ref_, u"plots", u"objectid", u"shape", box, -2, false);
  ASSERT_TRUE(!read.empty() && std::isdigit(static_cast<unsigned char>(read[0]))) << read;
  std::map<int32_t, std::string> back;
  std::istringstream lines(read);
  for (std::string line; std::getline(lines, line);) back[std::stoi(line)] = line.substr(line.find(' ') + 1);
  ASSERT_EQ(loaded.size(), back.size()) << read;
  GEOSContextHandle_t g = GEOS_init_r();
  const double resolution = 1.0 / ref_->xyunits;
  for (const auto& [key, wkt] : loaded) EXPECT_TRUE(st_same_shape(g, wkt, back[key], resolution)) << key << ": " << back[key];
  GEOS_finish_r(g);
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
}

}  // namespace
