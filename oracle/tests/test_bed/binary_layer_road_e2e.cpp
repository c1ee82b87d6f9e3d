// The road of a binary layer through the Oracle build's server: editor1 connects, makes
// a table and a layer of the engine's own shapes on it (kept in a BLOB or a LONG RAW
// column of the feature table, found through the grid index), loads points, lines and
// areas through the server's buffers and reads those that meet a window; the rows that
// come back are exactly those GEOS finds meeting it, each with the shape loaded. A LONG
// RAW layer moved to a BLOB by the storage migration, or a layer converted to the other
// binary storage by the layer conversion, reads back every shape it was loaded with; a
// registered table's LONG RAW column converted to a BLOB keeps its values.
#include <geos_c.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <vyr/chan/channel.h>
#include <vyr/client/edit.h>
#include <vyr/client/layers.h>
#include <vyr/client/logfile.h>
#include <vyr/client/query.h>
#include <vyr/client/table.h>
#include <vyr/shape/feature.h>
#include <vyr/shape/shape.h>

#include "server_e2e_fixture.h"

namespace {

namespace vc = vyr::client;

// Layer flags of the binary storage kinds.
constexpr int32_t kLongRaw = 0x1000000;
constexpr int32_t kBlob = 0x10000000;
constexpr int32_t kOgcWkb = 0x2000000;
// The registration's mark of a storage move under way.
constexpr int32_t kConverting = 0x200000;
constexpr int32_t kBinarySecondaryRef = 0x8;  // the layer mask: a secondary reference

// Whether two shapes' texts are one shape within `tolerance` (rings in any order and direction).
bool equal_within(GEOSContextHandle_t g, const std::string& a, const std::string& b, double tolerance) {
  GEOSGeometry* x = GEOSGeomFromWKT_r(g, a.c_str());
  GEOSGeometry* y = GEOSGeomFromWKT_r(g, b.c_str());
  bool same = x && y && GEOSNormalize_r(g, x) == 0 && GEOSNormalize_r(g, y) == 0 &&
              GEOSEqualsExact_r(g, x, y, tolerance) == 1;
  if (x) GEOSGeom_destroy_r(g, x);
  if (y) GEOSGeom_destroy_r(g, y);
  return same;
}

class VYR_ON_BED(BinaryLayerRoad) : public VYR_ON_BED(Server) {
 protected:
  VYR_ON_BED(BinaryLayerRoad)() {
    need({"DB_table_create", "DB_layer_create_tables", "DB_layer_alter_user_table", "DB_stream_execute_insert_table",
          "DB_stream_execute_query"});
  }
  ~VYR_ON_BED(BinaryLayerRoad)() override {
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
  static std::string extended(Client& c) {
    vc::XErr e;
    c.ext_error_get(&e);
    return std::to_string(e.code) + " " + std::string(e.message.begin(), e.message.end());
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

  // The rows of `table` whose shapes intersect `box` (plane units), through a stream of
  // their own: id and shape text by id; "rc <code>" in place of the rows when a step fails.
  std::map<int32_t, std::string> intersecting(Client& c, const std::u16string& table, const double box[4],
                                              std::string* failed, int32_t method = 2) {
    std::map<int32_t, std::string> out;
    KxShape window = nullptr;
    if (KxShapeCreate(ref_, &window) != 0) return *failed = "no window", out;
    struct Freed {
      KxShape s;
      ~Freed() { KxShapeFree(s); }
    } freed{window};
    if (KxShapeGenerateRectangle(box, window) != 0 || MUB_feature_compress(window, KX_TYPE_AREA_FLAG) != 0)
      return *failed = "no window", out;
    int32_t created[5] = {};
    int32_t rc = c.stream_create(created);
    const int32_t stream = created[0];
    const VYRWCHAR* tables[] = {table.c_str()};
    const VYRWCHAR* columns[] = {u"objectid", u"shape"};
    DB_QUERYINFO qi{};
    qi.table_count = 1, qi.tables = tables, qi.column_count = 2, qi.columns = columns;
    QO_FILTER f{};
    table.copy(f.table, std::min(table.size(), sizeof f.table / sizeof f.table[0] - 1));
    std::memcpy(f.column, u"shape", 12);
    f.filter_kind = QO_FILTER_KIND_SHAPE, f.shape = window, f.truth = 1, f.method = method;  // 2 intersects, 1 envelopes
    vc::ColumnInfo info;
    if (rc == 0) rc = vc::stream_query(c, SVR_REQ_STREAM_QUERY, stream, qi, &info);
    if (rc == 0) rc = vc::stream_set_spatial_constraints(c, stream, 0, 0, 1, &f);
    if (rc == 0) rc = vc::stream_execute(c, stream);
    if (rc == 0) {
      BufferedRows r(c, info.defs);
      for (int guard = 0; guard < 10; ++guard) {
        vc::FetchedBuffer fetched;
        if ((rc = r.fetch(c, stream, &fetched)) != 0 || (rc = fetched.error) != 0) break;
        while (r.next_row())
          out[*static_cast<int32_t*>(r.values[0])] =
              r.ind[1] == SB_IND_VALUE ? received_shape_text(r.values[1], r.lengths[1], ref_, false) : "-";
        if (fetched.last) break;
      }
    }
    if (rc != 0) *failed = "rc " + std::to_string(rc) + " " + stream_error(c, stream);
    c.call(SVR_REQ_STREAM_CLOSE, {stream, 1});
    c.call(SVR_REQ_STREAM_FREE, {stream});
    return out;
  }

  // Makes `table` and its layer of the given binary storage and loads the shapes through
  // the server's buffers, in client buffers of 64 rows; with `secondary` the layer carries
  // that secondary reference.
  void make_and_load(Client& c, const std::u16string& table, int32_t storage, const std::map<int32_t, std::string>& loaded,
                     KxCoordRef* secondary = nullptr) {
    DB_COLUMN_DEF id{};
    copy_w(id.name, DB_COLUMN_NAME_LEN, u"objectid");
    id.type = DB_CT_INTEGER;
    id.nullable = 0;
    ASSERT_EQ(0, vc::table_create(c, table, {id}, u"")) << extended(c);
    QO_LAYER layer{};
    layer.minx = -180, layer.miny = -90, layer.maxx = 180, layer.maxy = 90;
    copy_w(layer.description, QO_LAYER_DESC_LEN, table);
    copy_w(layer.table_name, QO_LAYER_TABLE_LEN, table);
    copy_w(layer.spatial_column, QO_LAYER_NAME_LEN, u"shape");
    // 64-bit system coordinates
    layer.eflags = storage | KX_TYPE_POINT_FLAG | KX_TYPE_LINE_FLAG | KX_TYPE_AREA_FLAG | KX_TYPE_MULTIPART_FLAG | 0x80;
    layer.gsize1 = 8;
    layer.coordref = ref_;
    layer.minimum_id = 1;
    if (secondary) layer.secondary_coordref = secondary, layer.layer_mask = kBinarySecondaryRef;
    ASSERT_EQ(0, vc::layer_create(c, layer, 0, 0)) << extended(c);

    int32_t created[5] = {};
    ASSERT_EQ(0, c.stream_create(created));
    const int32_t stream = created[0];
    vc::EditColumns cols;
    ASSERT_EQ(0, vc::stream_insert_table(c, stream, table, {u"objectid", u"shape"}, &cols)) << stream_error(c, stream);
    ASSERT_EQ(0, vc::stream_set_buffering(c, stream, 1));
    std::vector<vc::EditRow> rows;
    size_t sent = 0;
    for (const auto& [key, wkt] : loaded) {
      const std::vector<uint8_t> bytes = shape_bytes(wkt);
      ASSERT_FALSE(bytes.empty()) << wkt;
      rows.push_back({vc::EditValue::of(int64_t(key)), vc::EditValue::of_bytes(bytes)});
      if (rows.size() == 64 && ++sent < loaded.size() / 64) {
        ASSERT_EQ(0, vc::stream_insert_buffer(c, stream, cols.defs, rows)) << stream_error(c, stream);
        rows.clear();
      }
    }
    ASSERT_EQ(0, vc::stream_flush(c, stream, true, cols.defs, rows)) << stream_error(c, stream);
    ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
    ASSERT_EQ(0, c.call(SVR_REQ_STREAM_FREE, {stream}));
  }

  // The grid search over `window` finds the rows GEOS finds (`want`), each with the shape
  // loaded, within the layer's resolution.
  void expect_read_back(Client& c, const std::u16string& table, const double window[4],
                        const std::map<int32_t, std::string>& loaded, const std::set<int32_t>& want,
                        GEOSContextHandle_t g, int32_t method = 2) {
    std::string failed;
    const std::map<int32_t, std::string> back = intersecting(c, table, window, &failed, method);
    ASSERT_EQ("", failed);
    std::set<int32_t> got;
    for (const auto& [key, text] : back) got.insert(key);
    EXPECT_EQ(want, got);
    const double resolution = 1.0 / ref_->xyunits;
    for (const auto& [key, text] : back)
      if (loaded.count(key)) EXPECT_TRUE(equal_within(g, loaded.at(key), text, resolution)) << key << ": " << text;
  }

  // A request the client library has no call of: the layer's binary conversion, whose
  // answer comes back as a plain value.
  static int32_t convert_layer(Client& c, const char16_t* table, int32_t direction) {
    int32_t rc = -1;
    if (CH_write_command(c.channel(), SVR_REQ_LAYER_CONVERT_BINARY) != 0 || CH_write_nstring(c.channel(), table) != 0 ||
        CH_write_nstring(c.channel(), u"shape") != 0 || CH_write_long(c.channel(), direction) != 0 ||
        CH_read_long(c.channel(), &rc) != 0)
      return -1;
    return rc;
  }

  // The table conversion: the binary columns of a registered table turned into the other
  // type (direction 1 towards BLOB, 2 towards LONG RAW).
  static int32_t convert_table(Client& c, const char16_t* table, int32_t direction) {
    int32_t rc = -1;
    if (CH_write_command(c.channel(), SVR_REQ_TABLE_CONVERT_BINARY) != 0 || CH_write_nstring(c.channel(), table) != 0 ||
        CH_write_long(c.channel(), direction) != 0 || CH_read_long(c.channel(), &rc) != 0)
      return -1;
    return rc;
  }

  void convert_and_read_back(const char16_t* table, int32_t storage, int32_t direction, int32_t converted);
  void make_docs(Client& c, const char16_t* keyword, const std::map<int32_t, std::vector<uint8_t>>& stored,
                 const std::set<int32_t>& sent_empty = {});
  void read_docs(Client& c, std::map<int32_t, std::vector<uint8_t>>* back, std::set<int32_t>* nulls = nullptr);

  KxCoordRef* ref_ = nullptr;
  std::vector<char> ref_text_;
};

// The keys of the shapes GEOS finds intersecting the box.
std::set<int32_t> geos_intersecting(GEOSContextHandle_t g, const std::map<int32_t, std::string>& shapes,
                                    const double box[4]) {
  GEOSGeometry* w = GEOSGeom_createRectangle_r(g, box[0], box[1], box[2], box[3]);
  std::set<int32_t> out;
  for (const auto& [key, wkt] : shapes) {
    GEOSGeometry* s = GEOSGeomFromWKT_r(g, wkt.c_str());
    if (s && GEOSIntersects_r(g, s, w) == 1) out.insert(key);
    if (s) GEOSGeom_destroy_r(g, s);
  }
  GEOSGeom_destroy_r(g, w);
  return out;
}

// The keys of the shapes whose envelopes GEOS finds meeting the box.
std::set<int32_t> geos_envelope_meets(GEOSContextHandle_t g, const std::map<int32_t, std::string>& shapes,
                                      const double box[4]) {
  GEOSGeometry* w = GEOSGeom_createRectangle_r(g, box[0], box[1], box[2], box[3]);
  std::set<int32_t> out;
  for (const auto& [key, wkt] : shapes) {
    GEOSGeometry* s = GEOSGeomFromWKT_r(g, wkt.c_str());
    GEOSGeometry* e = s ? GEOSEnvelope_r(g, s) : nullptr;
    if (e && GEOSIntersects_r(g, e, w) == 1) out.insert(key);
    if (e) GEOSGeom_destroy_r(g, e);
    if (s) GEOSGeom_destroy_r(g, s);
  }
  GEOSGeom_destroy_r(g, w);
  return out;
}

// Points, lines and areas over the plane; a line that passes the window's corner and an
// area whose envelope holds the window's corner without touching it tell an envelope
// answer from the relation's.
std::map<int32_t, std::string> road_shapes() {
  std::map<int32_t, std::string> out = {
      {1, "POINT (10 10)"},
      {2, "LINESTRING (-20 -20, -15 -12, 3 2)"},
      {3, "POLYGON ((30 30, 40 30, 40 40, 30 40, 30 30), (32 32, 32 35, 35 35, 35 32, 32 32))"},
      {4, "LINESTRING (18 -5, 26 3)"},  // passes south-east of (20, 0) without meeting the window
      {5, "POLYGON ((15 40, 40 15, 40 40, 15 40))"},  // its envelope holds (20, 20)
      {6, "POLYGON ((-10 15, 5 15, 5 30, -10 30, -10 15))"},
      {7, "POLYGON ((19 19, 30 19, 19 30, 19 19))"},
      {8, "MULTIPOINT ((-50 -50), (60 -40))"},
  };
  // A grid of points, one in the window for every few outside.
  for (int32_t i = 0; i < 300; ++i)
    out[100 + i] = "POINT (" + std::to_string(-45 + (i * 7) % 90) + " " + std::to_string(-45 + (i * 13) % 90) + ")";
  return out;
}

TEST_F(VYR_ON_BED(BinaryLayerRoad), LoadedInBuffersAndReadBackAsGeosFindsThem) {
  const struct Kind {
    const char* what;
    const char16_t* table;
    int32_t storage;
  } kinds[] = {{"compressed shapes in a BLOB", u"blob_plots", kBlob}, {"compressed shapes in a LONG RAW", u"raw_plots", kLongRaw}};
  const std::map<int32_t, std::string> loaded = road_shapes();
  const double window[4] = {0, 0, 20, 20};
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  ASSERT_EQ(0, KxCoordRefCreate(&ref_));
  ASSERT_EQ(0, geographic_coordref(ref_, &ref_text_));
  struct Geos {
    GEOSContextHandle_t h = GEOS_init_r();
    ~Geos() { GEOS_finish_r(h); }
  } geos;
  GEOSContextHandle_t g = geos.h;
  const std::set<int32_t> want = geos_intersecting(g, loaded, window);
  ASSERT_TRUE(want.count(1) && want.count(2) && want.count(6) && want.count(7) && !want.count(4) && !want.count(5))
      << "the shapes tell the relation from the envelopes";
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.what);
    ASSERT_NO_FATAL_FAILURE(make_and_load(c, k.table, k.storage, loaded));

    expect_read_back(c, k.table, window, loaded, want, g);
  }
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
}

// An OGC WKB layer: each row goes in with an empty BLOB, its row id returned, and the
// shape is written as WKB through the locator selected by that id; the relation query
// finds exactly the rows GEOS finds, each with the shape loaded.
TEST_F(VYR_ON_BED(BinaryLayerRoad), AWkbLayerLoadedThroughLocatorsReadsBackAsGeosFindsThem) {
  const std::map<int32_t, std::string> loaded = road_shapes();
  const double window[4] = {0, 0, 20, 20};
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  ASSERT_EQ(0, KxCoordRefCreate(&ref_));
  ASSERT_EQ(0, geographic_coordref(ref_, &ref_text_));
  struct Geos {
    GEOSContextHandle_t h = GEOS_init_r();
    ~Geos() { GEOS_finish_r(h); }
  } geos;
  const std::set<int32_t> want = geos_intersecting(geos.h, loaded, window);
  ASSERT_NO_FATAL_FAILURE(make_and_load(c, u"wkb_plots", kOgcWkb, loaded));
  vc::LayerRecord made;
  ASSERT_EQ(0, vc::layer_get_info_by_name(c, u"wkb_plots", u"shape", &made)) << extended(c);
  EXPECT_EQ(kOgcWkb, made.layer.eflags & (kBlob | kLongRaw | kOgcWkb));
  expect_read_back(c, u"wkb_plots", window, loaded, want, geos.h);
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
}

// An OGC WKB layer's shapes updated by condition, one row moved out of the window, one
// into it and one reshaped inside it: each row's new WKB goes through its locator, the
// grid rows follow, and the relation query finds what GEOS finds among the new shapes,
// each read back as it was updated.
TEST_F(VYR_ON_BED(BinaryLayerRoad), AWkbLayersUpdatedShapesReadBackUpdated) {
  std::map<int32_t, std::string> shapes = road_shapes();
  const double window[4] = {0, 0, 20, 20};
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  ASSERT_EQ(0, KxCoordRefCreate(&ref_));
  ASSERT_EQ(0, geographic_coordref(ref_, &ref_text_));
  struct Geos {
    GEOSContextHandle_t h = GEOS_init_r();
    ~Geos() { GEOS_finish_r(h); }
  } geos;
  ASSERT_NO_FATAL_FAILURE(make_and_load(c, u"wkb_plots", kOgcWkb, shapes));
  const std::map<int32_t, std::string> updates = {
      {1, "POINT (60 60)"},                              // out of the window
      {4, "LINESTRING (5 5, 15 15, 25 5)"},              // into it
      {6, "POLYGON ((-5 -5, 8 -5, 8 8, -5 8, -5 -5))"},  // reshaped, still in it
  };
  int32_t created[5] = {};
  ASSERT_EQ(0, c.stream_create(created));
  const int32_t stream = created[0];
  for (const auto& [key, wkt] : updates) {
    SCOPED_TRACE(wkt);
    vc::EditColumns cols;
    const std::string where = "objectid = " + std::to_string(key);
    ASSERT_EQ(0, vc::stream_update_table(c, stream, u"wkb_plots", {u"shape"}, std::u16string(where.begin(), where.end()),
                                         &cols))
        << stream_error(c, stream);
    ASSERT_EQ(0, vc::stream_execute_update(c, stream, true, {}, cols.defs, {vc::EditValue::of_bytes(shape_bytes(wkt))}))
        << stream_error(c, stream);
    ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
    shapes[key] = wkt;
  }
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_FREE, {stream}));
  const std::set<int32_t> want = geos_intersecting(geos.h, shapes, window);
  ASSERT_TRUE(!want.count(1) && want.count(4) && want.count(6)) << "the updates move rows across the window";
  expect_read_back(c, u"wkb_plots", window, shapes, want, geos.h);
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
}

// A box query (the envelope method) over every binary kind: the rows whose envelopes
// meet the window, exactly those GEOS finds, the area whose envelope holds the window's
// corner among them, each with the shape loaded.
TEST_F(VYR_ON_BED(BinaryLayerRoad), ABoxQueryFindsTheRowsWhoseEnvelopesMeetTheWindow) {
  const struct Kind {
    const char* what;
    const char16_t* table;
    int32_t storage;
  } kinds[] = {{"compressed shapes in a BLOB", u"blob_plots", kBlob},
               {"compressed shapes in a LONG RAW", u"raw_plots", kLongRaw},
               {"OGC WKB written through locators", u"wkb_plots", kOgcWkb}};
  const std::map<int32_t, std::string> loaded = road_shapes();
  const double window[4] = {0, 0, 20, 20};
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  ASSERT_EQ(0, KxCoordRefCreate(&ref_));
  ASSERT_EQ(0, geographic_coordref(ref_, &ref_text_));
  struct Geos {
    GEOSContextHandle_t h = GEOS_init_r();
    ~Geos() { GEOS_finish_r(h); }
  } geos;
  const std::set<int32_t> want = geos_envelope_meets(geos.h, loaded, window);
  ASSERT_TRUE(want.count(5) && !want.count(3)) << "the envelopes tell the box from the relation";
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.what);
    ASSERT_NO_FATAL_FAILURE(make_and_load(c, k.table, k.storage, loaded));
    expect_read_back(c, k.table, window, loaded, want, geos.h, 1);
  }
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
}

// A query the grid search cannot carry, of a log file's rows: the grid index gives the
// ids in the window whose shapes meet it, and the query's own statement restricted to
// those ids gives the logged rows among them, exactly the logged rows GEOS finds
// intersecting the window. Without the shape, and with it: then each row hands out the
// shape loaded for its key, taken from the search's lists.
TEST_F(VYR_ON_BED(BinaryLayerRoad), ALogFilesRowsInTheWindowComeByTheirIdsAsGeosFindsThem) {
  const std::map<int32_t, std::string> loaded = road_shapes();
  const double window[4] = {0, 0, 20, 20};
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  ASSERT_EQ(0, KxCoordRefCreate(&ref_));
  ASSERT_EQ(0, geographic_coordref(ref_, &ref_text_));
  struct Geos {
    GEOSContextHandle_t h = GEOS_init_r();
    ~Geos() { GEOS_finish_r(h); }
  } geos;
  ASSERT_NO_FATAL_FAILURE(make_and_load(c, u"blob_plots", kBlob, loaded));
  // A log file of the layer's features: the load gave them the ids 1, 2, ... in key
  // order. The odd keys and 2 are logged: 6 meets the window but is not logged, 3 and 5
  // are logged but do not meet it.
  std::vector<int64_t> logged;
  std::set<int32_t> logged_keys;
  int64_t fid = 0;
  for (const auto& [key, wkt] : loaded) {
    ++fid;
    if (key % 2 == 1 || key == 2) logged.push_back(fid), logged_keys.insert(key);
  }
  const std::u16string log_name = u"picked";
  int32_t fd = -1;
  ASSERT_EQ(0, vc::log_open(c, log_name, 3, u"blob_plots", 0, &fd)) << extended(c);
  ASSERT_EQ(0, vc::log_add_id_list(c, fd, logged)) << extended(c);
  ASSERT_EQ(0, vc::log_close(c, fd));
  std::set<int32_t> want;
  for (int32_t key : geos_intersecting(geos.h, loaded, window))
    if (logged_keys.count(key)) want.insert(key);
  ASSERT_TRUE(want.count(1) && want.count(2) && want.count(7) && !want.count(6) && !want.count(5))
      << "the log and the window each leave rows out";

  KxShape box = nullptr;
  ASSERT_EQ(0, KxShapeCreate(ref_, &box));
  struct Freed {
    KxShape s;
    ~Freed() { KxShapeFree(s); }
  } freed{box};
  ASSERT_EQ(0, KxShapeGenerateRectangle(window, box));
  ASSERT_EQ(0, MUB_feature_compress(box, KX_TYPE_AREA_FLAG));
  const double resolution = 1.0 / ref_->xyunits;
  for (const bool with_shape : {false, true}) {
    SCOPED_TRACE(with_shape ? "objectid, shape" : "objectid");
    int32_t created[5] = {};
    ASSERT_EQ(0, c.stream_create(created));
    const int32_t stream = created[0];
    const VYRWCHAR* tables[] = {u"blob_plots"};
    const VYRWCHAR* columns[] = {u"objectid", u"shape"};
    DB_QUERYINFO qi{};
    qi.table_count = 1, qi.tables = tables, qi.column_count = with_shape ? 2 : 1, qi.columns = columns;
    QO_FILTER f{};
    std::memcpy(f.table, u"blob_plots", 22);
    std::memcpy(f.column, u"shape", 12);
    f.filter_kind = QO_FILTER_KIND_SHAPE, f.shape = box, f.truth = 1, f.method = 2;
    vc::ColumnInfo info;
    ASSERT_EQ(0, vc::stream_query(c, SVR_REQ_STREAM_QUERY_WITH_INFO, stream, qi, &info, &log_name))
        << stream_error(c, stream) << extended(c);
    ASSERT_EQ(0, vc::stream_set_spatial_constraints(c, stream, 0, 0, 1, &f)) << stream_error(c, stream);
    ASSERT_EQ(0, vc::stream_execute(c, stream)) << stream_error(c, stream);
    std::map<int32_t, std::string> got;
    BufferedRows r(c, info.defs);
    for (int guard = 0; guard < 10; ++guard) {
      vc::FetchedBuffer fetched;
      ASSERT_EQ(0, r.fetch(c, stream, &fetched)) << stream_error(c, stream);
      ASSERT_EQ(0, fetched.error) << stream_error(c, stream);
      while (r.next_row()) {
        const int32_t key = *static_cast<int32_t*>(r.values[0]);
        EXPECT_FALSE(got.count(key)) << key << " comes twice";
        got[key] = !with_shape               ? ""
                   : r.ind[1] == SB_IND_VALUE ? received_shape_text(r.values[1], r.lengths[1], ref_, false)
                                              : "-";
      }
      if (fetched.last) break;
    }
    std::set<int32_t> keys;
    for (const auto& [key, text] : got) keys.insert(key);
    EXPECT_EQ(want, keys);
    if (with_shape)
      for (const auto& [key, text] : got)
        if (loaded.count(key)) EXPECT_TRUE(equal_within(geos.h, loaded.at(key), text, resolution)) << key << ": " << text;
    c.call(SVR_REQ_STREAM_CLOSE, {stream, 1});
    c.call(SVR_REQ_STREAM_FREE, {stream});
  }
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
}

// A LONG RAW layer moved to a BLOB by the storage migration request, in place: the layer
// row says BLOB, and the grid search finds the same rows with the same shapes as before.
// A second request with the same keyword finds the layer where it is bound: 0, and no
// statement of a move sent (the model fails the case on any DDL it does not expect).
TEST_F(VYR_ON_BED(BinaryLayerRoad), LongRawPointsMovedToABlobReadBackTheSameShapes) {
  const std::map<int32_t, std::string> loaded = road_shapes();
  const double window[4] = {0, 0, 20, 20};
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  ASSERT_EQ(0, KxCoordRefCreate(&ref_));
  ASSERT_EQ(0, geographic_coordref(ref_, &ref_text_));
  struct Geos {
    GEOSContextHandle_t h = GEOS_init_r();
    ~Geos() { GEOS_finish_r(h); }
  } geos;
  const std::set<int32_t> want = geos_intersecting(geos.h, loaded, window);
  ASSERT_NO_FATAL_FAILURE(make_and_load(c, u"raw_plots", kLongRaw, loaded));
  expect_read_back(c, u"raw_plots", window, loaded, want, geos.h);

  ASSERT_EQ(0, CH_write_command(c.channel(), SVR_REQ_LAYER_MIGRATE_STORAGE));
  for (const char16_t* v : {u"raw_plots", u"shape", u"BLOB_POINTS"}) ASSERT_EQ(0, CH_write_nstring(c.channel(), v));
  int32_t rc = -1;
  ASSERT_EQ(0, CH_read_long(c.channel(), &rc));
  ASSERT_EQ(0, rc) << extended(c);
  vc::LayerRecord moved;
  ASSERT_EQ(0, vc::layer_get_info_by_name(c, u"raw_plots", u"shape", &moved));
  EXPECT_EQ(kBlob, moved.layer.eflags & (kBlob | kLongRaw));
  DB_REGINFO reg{};
  ASSERT_EQ(0, c.registration_get_by_name(u"raw_plots", &reg));
  EXPECT_EQ(0, reg.object_flags & kConverting) << "the conversion mark is cleared";
  expect_read_back(c, u"raw_plots", window, loaded, want, geos.h);

  ASSERT_EQ(0, CH_write_command(c.channel(), SVR_REQ_LAYER_MIGRATE_STORAGE));
  for (const char16_t* v : {u"raw_plots", u"shape", u"BLOB_POINTS"}) ASSERT_EQ(0, CH_write_nstring(c.channel(), v));
  rc = -1;
  ASSERT_EQ(0, CH_read_long(c.channel(), &rc));
  EXPECT_EQ(0, rc) << "a layer already in its keyword's storage: " << extended(c);
  vc::LayerRecord again;
  ASSERT_EQ(0, vc::layer_get_info_by_name(c, u"raw_plots", u"shape", &again));
  EXPECT_EQ(moved.layer.eflags, again.layer.eflags);
  ASSERT_EQ(0, c.registration_get_by_name(u"raw_plots", &reg));
  EXPECT_EQ(0, reg.object_flags & kConverting) << "no mark is set by the second request";
  expect_read_back(c, u"raw_plots", window, loaded, want, geos.h);
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
}

// Binary layers, one of each storage, moved to ST_GEOMETRY by the storage migration
// request (keyword ST_PLOTS): each layer row says ST_GEOMETRY and no conversion mark is
// left, the window finds the rows GEOS finds with the shapes loaded, and a window away
// from every shape finds none.
TEST_F(VYR_ON_BED(BinaryLayerRoad), BinaryLayersMovedToStGeometryReadBackTheSameShapes) {
  const struct Kind {
    const char* what;
    const char16_t* table;
    int32_t storage;
  } kinds[] = {{"compressed shapes in a BLOB", u"blob_plots", kBlob}, {"compressed shapes in a LONG RAW", u"raw_plots", kLongRaw}};
  const std::map<int32_t, std::string> loaded = road_shapes();
  const double window[4] = {0, 0, 20, 20}, away[4] = {100, 60, 120, 80};
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  ASSERT_EQ(0, KxCoordRefCreate(&ref_));
  ASSERT_EQ(0, geographic_coordref(ref_, &ref_text_));
  struct Geos {
    GEOSContextHandle_t h = GEOS_init_r();
    ~Geos() { GEOS_finish_r(h); }
  } geos;
  const std::set<int32_t> want = geos_intersecting(geos.h, loaded, window);
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.what);
    ASSERT_NO_FATAL_FAILURE(make_and_load(c, k.table, k.storage, loaded));
    // The move keys its copy by the table's row ids: objectid, kept by the user.
    DB_REGINFO keyed{};
    ASSERT_EQ(0, c.registration_get_by_name(k.table, &keyed));
    keyed.object_flags |= DB_REG_ROWID_COLUMN;
    copy_w(keyed.rowid_column, DB_REGINFO_NAME_LEN, u"objectid");
    ASSERT_EQ(0, c.registration_alter(keyed)) << extended(c);
    ASSERT_EQ(0, CH_write_command(c.channel(), SVR_REQ_LAYER_MIGRATE_STORAGE));
    for (const char16_t* v : {k.table, u"shape", u"ST_PLOTS"}) ASSERT_EQ(0, CH_write_nstring(c.channel(), v));
    int32_t rc = -1;
    ASSERT_EQ(0, CH_read_long(c.channel(), &rc));
    ASSERT_EQ(0, rc) << extended(c);
    vc::LayerRecord moved;
    ASSERT_EQ(0, vc::layer_get_info_by_name(c, k.table, u"shape", &moved));
    EXPECT_EQ(QO_STORAGE_STGEOM_TYPE, moved.layer.eflags & (kBlob | kLongRaw | QO_STORAGE_STGEOM_TYPE));
    DB_REGINFO reg{};
    ASSERT_EQ(0, c.registration_get_by_name(k.table, &reg));
    EXPECT_EQ(0, reg.object_flags & kConverting) << "the conversion mark is cleared";
    expect_read_back(c, k.table, window, loaded, want, geos.h);
    expect_read_back(c, k.table, away, loaded, {}, geos.h);
  }
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
}

// Binary layers, one of each storage, that carry a secondary reference of a coarser
// precision, moved to ST_GEOMETRY by the storage migration request: each shape is decoded
// with the layer's references and written again for its own reference alone, one row at
// a time (the model answers no copy block). The layer row says ST_GEOMETRY without the
// secondary reference, no conversion mark is left, and the window finds the rows GEOS
// finds, each equal to the shape loaded within the layer's resolution.
TEST_F(VYR_ON_BED(BinaryLayerRoad), LayersWithASecondaryReferenceMovedToStGeometryRowByRowReadBackEqual) {
  const struct Kind {
    const char* what;
    const char16_t* table;
    int32_t storage;
  } kinds[] = {{"compressed shapes in a BLOB", u"blob_plots", kBlob}, {"compressed shapes in a LONG RAW", u"raw_plots", kLongRaw}};
  const std::map<int32_t, std::string> loaded = road_shapes();
  const double window[4] = {0, 0, 20, 20}, away[4] = {100, 60, 120, 80};
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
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
  struct Geos {
    GEOSContextHandle_t h = GEOS_init_r();
    ~Geos() { GEOS_finish_r(h); }
  } geos;
  const std::set<int32_t> want = geos_intersecting(geos.h, loaded, window);
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.what);
    ASSERT_NO_FATAL_FAILURE(make_and_load(c, k.table, k.storage, loaded, coarse));
    vc::LayerRecord made;
    ASSERT_EQ(0, vc::layer_get_info_by_name(c, k.table, u"shape", &made));
    ASSERT_EQ(kBinarySecondaryRef, made.layer.layer_mask & kBinarySecondaryRef) << "the layer carries its secondary reference";
    DB_REGINFO keyed{};
    ASSERT_EQ(0, c.registration_get_by_name(k.table, &keyed));
    keyed.object_flags |= DB_REG_ROWID_COLUMN;
    copy_w(keyed.rowid_column, DB_REGINFO_NAME_LEN, u"objectid");
    ASSERT_EQ(0, c.registration_alter(keyed)) << extended(c);
    ASSERT_EQ(0, CH_write_command(c.channel(), SVR_REQ_LAYER_MIGRATE_STORAGE));
    for (const char16_t* v : {k.table, u"shape", u"ST_PLOTS"}) ASSERT_EQ(0, CH_write_nstring(c.channel(), v));
    int32_t rc = -1;
    ASSERT_EQ(0, CH_read_long(c.channel(), &rc));
    ASSERT_EQ(0, rc) << extended(c);
    vc::LayerRecord moved;
    ASSERT_EQ(0, vc::layer_get_info_by_name(c, k.table, u"shape", &moved));
    EXPECT_EQ(QO_STORAGE_STGEOM_TYPE, moved.layer.eflags & (kBlob | kLongRaw | QO_STORAGE_STGEOM_TYPE));
    EXPECT_EQ(0, moved.layer.layer_mask & kBinarySecondaryRef) << "the secondary reference is gone";
    DB_REGINFO reg{};
    ASSERT_EQ(0, c.registration_get_by_name(k.table, &reg));
    EXPECT_EQ(0, reg.object_flags & kConverting) << "the conversion mark is cleared";
    expect_read_back(c, k.table, window, loaded, want, geos.h);
    expect_read_back(c, k.table, away, loaded, {}, geos.h);
  }
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
}

// A layer of one binary storage loaded through the server and converted to the other by
// the server's layer conversion (direction 1 towards BLOB, 2 towards LONG RAW): the
// layer's storage is the other after it, and every shape reads back through a search
// over the whole extent as it was loaded.
void VYR_ON_BED(BinaryLayerRoad)::convert_and_read_back(const char16_t* table, int32_t storage, int32_t direction,
                                                        int32_t converted) {
  const std::map<int32_t, std::string> loaded = road_shapes();
  const double everywhere[4] = {-180, -90, 180, 90};
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  ASSERT_EQ(0, KxCoordRefCreate(&ref_));
  ASSERT_EQ(0, geographic_coordref(ref_, &ref_text_));
  struct Geos {
    GEOSContextHandle_t h = GEOS_init_r();
    ~Geos() { GEOS_finish_r(h); }
  } geos;
  ASSERT_NO_FATAL_FAILURE(make_and_load(c, table, storage, loaded));

  ASSERT_EQ(0, convert_layer(c, table, direction)) << extended(c);
  vc::LayerRecord after;
  ASSERT_EQ(0, vc::layer_get_info_by_name(c, table, u"shape", &after)) << extended(c);
  EXPECT_EQ(converted, after.layer.eflags & (kBlob | kLongRaw)) << "the layer's storage after the conversion";

  std::set<int32_t> want;
  for (const auto& [key, wkt] : loaded) want.insert(key);
  expect_read_back(c, table, everywhere, loaded, want, geos.h);
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
}

TEST_F(VYR_ON_BED(BinaryLayerRoad), ALongRawLayerConvertedToBlobKeepsEveryShape) {
  convert_and_read_back(u"raw_plots", kLongRaw, 1, kBlob);
}

// Each point list is read from its BLOB and written back as LONG RAW by its feature id.
TEST_F(VYR_ON_BED(BinaryLayerRoad), ABlobLayerConvertedToLongRawKeepsEveryShape) {
  convert_and_read_back(u"blob_plots", kBlob, 2, kLongRaw);
}

// The values editor1's DOCS is filled with: bytes of every value, none (NULL) and one
// longer than a LONG RAW read of one piece.
std::map<int32_t, std::vector<uint8_t>> docs_values() {
  std::map<int32_t, std::vector<uint8_t>> stored = {{1, {0, 1, 2, 255}}, {2, {}}, {3, std::vector<uint8_t>(70000)}};
  for (size_t i = 0; i < stored[3].size(); ++i) stored[3][i] = uint8_t(i * 7 + i / 256);
  return stored;
}

// Makes DOCS (objectid, doc) with the storage of `keyword` and inserts the values, an
// empty one as NULL unless its id is in `sent_empty` (then as bytes of length 0).
void VYR_ON_BED(BinaryLayerRoad)::make_docs(Client& c, const char16_t* keyword,
                                            const std::map<int32_t, std::vector<uint8_t>>& stored,
                                            const std::set<int32_t>& sent_empty) {
  DB_COLUMN_DEF id{}, doc{};
  copy_w(id.name, DB_COLUMN_NAME_LEN, u"objectid");
  id.type = DB_CT_INTEGER;
  copy_w(doc.name, DB_COLUMN_NAME_LEN, u"doc");
  doc.type = DB_CT_BLOB;
  doc.nullable = 1;
  ASSERT_EQ(0, vc::table_create(c, u"docs", {id, doc}, keyword)) << extended(c);
  int32_t created[5] = {};
  ASSERT_EQ(0, c.stream_create(created));
  vc::EditColumns cols;
  ASSERT_EQ(0, vc::stream_insert_table(c, created[0], u"docs", {u"objectid", u"doc"}, &cols))
      << stream_error(c, created[0]);
  for (const auto& [key, bytes] : stored)
    ASSERT_EQ(0, vc::stream_insert_row(c, created[0], cols.defs,
                                       {vc::EditValue::of(int64_t(key)),
                                        bytes.empty() && !sent_empty.count(key) ? vc::EditValue::null_value()
                                                                                : vc::EditValue::of_bytes(bytes)}))
        << stream_error(c, created[0]);
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {created[0], 1}));
}

// DOCS read back through a stream: the bytes by id, NULL as none (its id in `nulls`).
void VYR_ON_BED(BinaryLayerRoad)::read_docs(Client& c, std::map<int32_t, std::vector<uint8_t>>* back,
                                            std::set<int32_t>* nulls) {
  int32_t created[5] = {};
  ASSERT_EQ(0, c.stream_create(created));
  const VYRWCHAR* tables[] = {u"docs"};
  const VYRWCHAR* columns[] = {u"objectid", u"doc"};
  DB_QUERYINFO qi{};
  qi.table_count = 1, qi.tables = tables, qi.column_count = 2, qi.columns = columns;
  vc::ColumnInfo info;
  ASSERT_EQ(0, vc::stream_query(c, SVR_REQ_STREAM_QUERY, created[0], qi, &info)) << stream_error(c, created[0]);
  ASSERT_EQ(0, vc::stream_execute(c, created[0])) << stream_error(c, created[0]);
  BufferedRows r(c, info.defs);
  for (int guard = 0; guard < 10; ++guard) {
    vc::FetchedBuffer fetched;
    ASSERT_EQ(0, r.fetch(c, created[0], &fetched)) << stream_error(c, created[0]);
    ASSERT_EQ(0, fetched.error) << stream_error(c, created[0]);
    while (r.next_row()) {
      const int32_t id = *static_cast<int32_t*>(r.values[0]);
      std::vector<uint8_t>& bytes = (*back)[id];
      if (r.ind[1] != SB_IND_VALUE) {
        if (nulls) nulls->insert(id);
        continue;
      }
      // A long value's first piece comes in the buffer, the rest by the blob request.
      const void* part = nullptr;
      int64_t length = 0;
      const int32_t brc = SB_get_blob(r.buffer, 1, &part, &length);
      bytes.assign(static_cast<const uint8_t*>(part), static_cast<const uint8_t*>(part) + length);
      if (brc == SB_BLOBS_OUT_OF_BAND) {
        std::vector<uint8_t> rest;
        ASSERT_EQ(0, vc::stream_get_blob(c, created[0], 1, &rest)) << stream_error(c, created[0]);
        bytes.insert(bytes.end(), rest.begin(), rest.end());
      }
    }
    if (fetched.last) break;
  }
  c.call(SVR_REQ_STREAM_CLOSE, {created[0], 1});
}

// A registered table's LONG RAW column moved to a BLOB by the binary attribute storage
// request: the column is a BLOB afterwards, and every value reads back as it read before
// the move (one longer than 64 KB, a NULL one, and one sent with no bytes, which Oracle
// keeps as NULL). A second request finds no LONG RAW column left: it answers 0 and sends
// no DDL (the bed refuses any), the column and its values as they were.
TEST_F(VYR_ON_BED(BinaryLayerRoad), ALongRawAttributeColumnMovedToABlobKeepsItsValues) {
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  std::map<int32_t, std::vector<uint8_t>> stored = docs_values();
  stored[4] = {};
  ASSERT_NO_FATAL_FAILURE(make_docs(c, u"RAW_DOCS", stored, {4}));
  std::map<int32_t, std::vector<uint8_t>> before;
  std::set<int32_t> nulls_before;
  ASSERT_NO_FATAL_FAILURE(read_docs(c, &before, &nulls_before));
  EXPECT_EQ(stored, before);
  EXPECT_EQ((std::set<int32_t>{2, 4}), nulls_before);

  const auto migrate = [&c] {
    int32_t rc = -1;
    EXPECT_EQ(0, CH_write_command(c.channel(), SVR_REQ_TABLE_MIGRATE_BINARY_STORAGE));
    for (const char16_t* v : {u"docs", u"doc", u"BLOB_DOCS"}) EXPECT_EQ(0, CH_write_nstring(c.channel(), v));
    EXPECT_EQ(0, CH_read_long(c.channel(), &rc));
    return rc;
  };
  for (const char* pass : {"the move", "a second request"}) {
    SCOPED_TRACE(pass);
    ASSERT_EQ(0, migrate()) << extended(c);
    // The column's registry row says BLOB (bit 0x10), no longer LONG RAW (bit 8).
    std::vector<DB_COLUMN_REGINFO> registered;
    ASSERT_EQ(0, c.registered_columns_get_list(u"docs", &registered));
    int32_t doc_flags = -1;
    for (const DB_COLUMN_REGINFO& r : registered)
      if (std::u16string(r.column_name) == u"DOC") doc_flags = r.object_flags;
    EXPECT_EQ(0x10, doc_flags & 0x18);
    DB_REGINFO reg{};
    ASSERT_EQ(0, c.registration_get_by_name(u"docs", &reg));
    EXPECT_EQ(0, reg.object_flags & kConverting) << "the conversion mark is cleared";
    std::vector<DB_COLUMN_DEF> described;
    ASSERT_EQ(0, vc::table_describe(c, u"docs", &described));
    ASSERT_EQ(2u, described.size());
    EXPECT_EQ(DB_CT_BLOB, described[1].type);
    std::map<int32_t, std::vector<uint8_t>> back;
    std::set<int32_t> nulls;
    ASSERT_NO_FATAL_FAILURE(read_docs(c, &back, &nulls));
    EXPECT_EQ(before, back);
    EXPECT_EQ(nulls_before, nulls);
  }
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
}

// A registered table's LONG RAW column converted to a BLOB by the table conversion: the
// values are copied aside by row id, the column dropped, added as a BLOB and filled
// again; the column is a BLOB afterwards, its registry row says so (history archiving
// picks its copy from it) and every value reads back as stored, also after a refused
// conversion back to LONG RAW.
TEST_F(VYR_ON_BED(BinaryLayerRoad), ALongRawAttributeColumnConvertedToBlobKeepsItsValues) {
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  const std::map<int32_t, std::vector<uint8_t>> stored = docs_values();
  ASSERT_NO_FATAL_FAILURE(make_docs(c, u"RAW_DOCS", stored));

  ASSERT_EQ(0, convert_table(c, u"docs", 1)) << extended(c);
  // The column's registry row says BLOB (bit 0x10), no longer LONG RAW (bit 8), as the
  // server hands it out.
  const auto doc_kind = [&c] {
    std::vector<DB_COLUMN_REGINFO> registered;
    EXPECT_EQ(0, c.registered_columns_get_list(u"docs", &registered));
    for (const DB_COLUMN_REGINFO& r : registered)
      if (std::u16string(r.column_name) == u"DOC") return r.object_flags & 0x18;
    return -1;
  };
  EXPECT_EQ(0x10, doc_kind());
  // Back towards LONG RAW: a value longer than one read of the client refuses the
  // conversion before the column is touched.
  EXPECT_EQ(QO_OPERATION_NOT_AVAILABLE, convert_table(c, u"docs", 2));
  EXPECT_EQ(0x10, doc_kind());
  std::vector<DB_COLUMN_DEF> described;
  ASSERT_EQ(0, vc::table_describe(c, u"docs", &described));
  ASSERT_EQ(2u, described.size());
  EXPECT_EQ(DB_CT_BLOB, described[1].type);
  std::map<int32_t, std::vector<uint8_t>> back;
  ASSERT_NO_FATAL_FAILURE(read_docs(c, &back));
  EXPECT_EQ(stored, back);
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
}

// A table conversion stopped once the LONG RAW column is dropped (the BLOB column's ADD
// refused) answers the failure and names the copy, which keeps every value: the bed
// refuses any drop of it.
TEST_F(VYR_ON_BED(BinaryLayerRoad), AnAttributeConversionStoppedAfterTheDropNamesTheCopy) {
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  ASSERT_NO_FATAL_FAILURE(make_docs(c, u"RAW_DOCS", docs_values()));

  EXPECT_EQ(QO_DB_IO_ERROR, convert_table(c, u"docs", 1));
  vc::XErr why;
  c.ext_error_get(&why);
  const std::string text(why.text.begin(), why.text.end());
  EXPECT_NE(std::string::npos, text.find("DOCS__BC")) << extended(c) << " / " << text;
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
}

// A conversion that stops once the old feature table is gone (the twin's rename refused)
// answers the failure and names the table that holds the shapes; the layer keeps its
// storage.
TEST_F(VYR_ON_BED(BinaryLayerRoad), AConversionStoppedAfterTheOldTableIsGoneNamesTheCopy) {
  const std::map<int32_t, std::string> loaded = {{1, "POINT (10 10)"}, {2, "LINESTRING (-20 -20, -15 -12, 3 2)"}};
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  ASSERT_EQ(0, KxCoordRefCreate(&ref_));
  ASSERT_EQ(0, geographic_coordref(ref_, &ref_text_));
  ASSERT_NO_FATAL_FAILURE(make_and_load(c, u"raw_plots", kLongRaw, loaded));

  EXPECT_EQ(QO_DB_IO_ERROR, convert_layer(c, u"raw_plots", 1));
  vc::XErr why;
  c.ext_error_get(&why);
  const std::string text(why.text.begin(), why.text.end());
  EXPECT_NE(std::string::npos, text.find("F1__BC")) << extended(c) << " / " << text;
  vc::LayerRecord after;
  ASSERT_EQ(0, vc::layer_get_info_by_name(c, u"raw_plots", u"shape", &after)) << extended(c);
  EXPECT_EQ(kLongRaw, after.layer.eflags & (kBlob | kLongRaw)) << "the layer's storage is left as it was";
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
}

// A binary layer's life through the server: made on a new table with its storage, its
// layers row, the table's registration and its columns' registry rows; described and
// listed as made; deleted with its storage, while the registration stays until the
// client's own request takes it.
TEST_F(VYR_ON_BED(BinaryLayerRoad), MadeDescribedListedAndDeleted) {
  const std::map<int32_t, std::string> loaded = {{1, "POINT (10 10)"},
                                                 {2, "POLYGON ((30 30, 40 30, 40 40, 30 40, 30 30))"}};
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  ASSERT_EQ(0, KxCoordRefCreate(&ref_));
  ASSERT_EQ(0, geographic_coordref(ref_, &ref_text_));
  ASSERT_NO_FATAL_FAILURE(make_and_load(c, u"lots", kBlob, loaded));
  EXPECT_EQ("1", q("SELECT count(*) FROM vyr.vyr_layers WHERE owner = 'EDITOR1' AND table_name = 'LOTS'"));
  EXPECT_EQ("1", q("SELECT count(*) FROM vyr.vyr_table_registry WHERE owner = 'EDITOR1' AND table_name = 'LOTS'"));

  vc::LayerRecord made;
  ASSERT_EQ(0, vc::layer_get_info_by_name(c, u"lots", u"shape", &made)) << extended(c);
  EXPECT_EQ(u"EDITOR1", std::u16string(made.layer.owner));
  EXPECT_EQ(u"LOTS", std::u16string(made.layer.table_name));
  EXPECT_EQ(kBlob, made.layer.eflags & (kBlob | kLongRaw));
  EXPECT_EQ(8, made.layer.gsize1);
  std::vector<DB_COLUMN_DEF> described;
  ASSERT_EQ(0, vc::table_describe(c, u"lots", &described)) << extended(c);
  ASSERT_EQ(2u, described.size());
  EXPECT_EQ(u"OBJECTID", std::u16string(described[0].name));
  EXPECT_EQ(u"SHAPE", std::u16string(described[1].name));
  EXPECT_EQ(DB_CT_SHAPE, described[1].type);
  std::vector<std::unique_ptr<vc::LayerRecord>> list;
  ASSERT_EQ(0, vc::layer_get_list(c, &list)) << extended(c);
  ASSERT_EQ(1u, list.size());
  EXPECT_EQ(made.layer.layer_id, list[0]->layer.layer_id);
  EXPECT_EQ(u"LOTS", std::u16string(list[0]->layer.table_name));

  // The registration the layer made, with its row-id column, and a registry row a column.
  DB_REGINFO reg{};
  ASSERT_EQ(0, c.registration_get_by_name(u"lots", &reg)) << extended(c);
  EXPECT_EQ(u"LOTS", std::u16string(reg.table_name));
  EXPECT_EQ(u"EDITOR1", std::u16string(reg.owner));
  EXPECT_EQ(4, reg.object_flags & 4) << "the table holds a layer";
  EXPECT_EQ(1, reg.registration_id);
  std::vector<DB_COLUMN_REGINFO> registered;
  ASSERT_EQ(0, c.registered_columns_get_list(u"lots", &registered)) << extended(c);
  // Each column's type and nullability as made.
  std::map<std::u16string, std::pair<int32_t, int32_t>> types;
  for (const DB_COLUMN_REGINFO& r : registered) types[r.column_name] = {r.vyr_type, r.object_flags & DB_COLREG_NULLABLE};
  EXPECT_EQ((std::map<std::u16string, std::pair<int32_t, int32_t>>{{u"OBJECTID", {DB_CT_INTEGER, 0}},
                                                                   {u"SHAPE", {DB_CT_SHAPE, DB_COLREG_NULLABLE}}}),
            types);

  ASSERT_EQ(0, vc::layer_delete(c, u"lots", u"shape", 1)) << extended(c);
  EXPECT_EQ("0", q("SELECT count(*) FROM vyr.vyr_layers WHERE owner = 'EDITOR1' AND table_name = 'LOTS'"));
  vc::LayerRecord gone;
  EXPECT_EQ(QO_LAYER_NOEXIST, vc::layer_get_info_by_name(c, u"lots", u"shape", &gone));
  list.clear();
  ASSERT_EQ(0, vc::layer_get_list(c, &list)) << extended(c);
  EXPECT_EQ(0u, list.size());
  EXPECT_EQ("1", q("SELECT count(*) FROM vyr.vyr_table_registry WHERE owner = 'EDITOR1' AND table_name = 'LOTS'"));
  ASSERT_EQ(0, c.registration_delete(u"lots")) << extended(c);
  EXPECT_EQ("0", q("SELECT count(*) FROM vyr.vyr_table_registry WHERE owner = 'EDITOR1' AND table_name = 'LOTS'"));
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
}

}  // namespace
