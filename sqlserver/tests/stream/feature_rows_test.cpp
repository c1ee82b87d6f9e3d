// Feature rows of binary layers over the scripted driver: the insert text per layer
// kind, the values a row is written with (layer coordinates, NULL for missing measures,
// WKB points), batches under the area lock (its order, and what a failure leaves), the
// update of n features and its reuse, the edit extent, and the CAD side table (one row,
// the current row, many rows through the work table).
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "catalog/mss_layer_flags.h"
#include "stream/mss_array_fetch.h"
#include "stream/mss_feature_rows.h"
#include "stream/mss_stream_sql.h"
#include "stream_fixture.h"
#include "vyr/backend/layers.h"
#include "vyr/backend/statistics.h"
#include "vyr/core/varint.h"
#include "vyr/core/wstring.h"
#include "vyr/reginfo.h"
#include "vyr/shape/feature.h"

namespace {

using msstest::free_stream;
using msstest::make_stream;
using msstest::Scripted;
using namespace vyr::sqlserver;

// Bits of the layer's eflags. kZ and kM each add a pair of range columns to the feature row and
// kAnno adds the text column; kWkb changes the form of the shape bytes, and kLoadOnly keeps index
// rows from being written.
constexpr int32_t kZ = 0x10000;
constexpr int32_t kM = 0x80000;
constexpr int32_t kAnno = 0x200000;
constexpr int32_t kWkb = 0x2000000;
constexpr int32_t kLoadOnly = 0x100000;
// The statement is compared as text, so the run of spaces before VALUES belongs to it. Its seven
// markers are the feature id, the grid cell and the envelope.
constexpr const char* kIndexInsert =
    "INSERT INTO gisdb.editor1.s7 (sp_fid, gx, gy, eminx, eminy, emaxx, emaxy)     VALUES ( ?, ?, ?, ?, ?, ?, ? )";

// A feature of the shape text in the reference, compressed with its CAD bytes (if any)
// and with what the transfer form does not carry filled in, as the server hands it over.
struct TestFeature {
  COMPRESSED_FEATURE f{};
  // The steps depend on each other: the shape is parsed first because the allocation is sized from
  // it, and the CAD bytes are attached before the compression. EXPECT is used throughout since a
  // gtest ASSERT cannot return from a constructor.
  TestFeature(KxCoordRef* ref, const char* wkt, int64_t fid, const std::vector<uint8_t>& cad = {}) {
    KxShape s = nullptr;
    EXPECT_EQ(KxShapeCreate(ref, &s), 0);
    int32_t kind = 0;
    EXPECT_EQ(KxShapeFromText(0, wkt, &kind, s), 0) << wkt;
    // Borrowed and not owned. The fixture frees the reference in TearDown, after the features of
    // the test body have been destroyed.
    f.coordref = ref;
    EXPECT_EQ(MUB_comp_feature_alloc2(&f, s), 0);
    EXPECT_EQ(KxsShapeMemcpy(&f, s), 0);
    if (!cad.empty()) EXPECT_EQ(MUB_set_cad_buffer(&f, cad.data(), int32_t(cad.size())), 0);
    EXPECT_EQ(MUB_feature_compress(&f, kZ | kM | kLayerCad), 0);
    EXPECT_EQ(MUB_calc_notransmit_fields(&f), 0);
    f.fid = fid;
    KxShapeFree(s);
  }
  ~TestFeature() { MUB_comp_feature_free(&f); }
};

// CAD bytes as the client sends them: their length as a varLONG, then the block (its
// mark and the data), which is what the side table stores.
const std::string kCadStored = "\xac\xdb\x91\x3a" "cad";
// The length prefix takes the whole MUB_VARLONG_SIZE, as the vector is not shortened after
// encoding. kCadStored has to be defined above this, because both are set up at start-up in the
// order they are written.
const std::vector<uint8_t> kCadBytes = [] {
  std::vector<uint8_t> out(MUB_VARLONG_SIZE);
  MUB_encode_varLONG(int32_t(kCadStored.size()), out.data(), out.data() + out.size());
  out.insert(out.end(), kCadStored.begin(), kCadStored.end());
  return out;
}();

struct LockCall {
  int32_t layer_id;
  int64_t env[4];
  int32_t mode;
};
// Global because the hook is a plain function that has no fixture to write to. SetUp empties the
// list and resets the answer, so tests do not see each other's calls.
std::vector<LockCall> g_lock_calls;
int32_t g_lock_answer = 0;

// Mode 1 takes the lock and mode 0 releases it. The scripted answer applies to taking alone, so a
// test that refuses the lock does not also make a release fail. The envelope is copied, since the
// pointer belongs to the caller.
int32_t record_lock(void*, int32_t layer_id, const int64_t env[4], int32_t mode) {
  g_lock_calls.push_back({layer_id, {env[0], env[1], env[2], env[3]}, mode});
  return mode == 1 ? g_lock_answer : 0;
}

// Flags handed out for whatever table is asked for; a test sets them before the first statement
// that depends on them.
int32_t g_reg_flags = 0;
int32_t fake_registration(void*, const VYRWCHAR*, DB_REGINFO* out) {
  std::memset(out, 0, sizeof *out);
  out->object_flags = g_reg_flags;
  return 0;
}

class MssFeatureRows : public Scripted {
 protected:
  void SetUp() override {
    Scripted::SetUp();
    ASSERT_EQ(KxCoordRefCreate(&ref_), 0);
    // Origin -1000 and 1000 units to one: a coordinate x becomes (x + 1000) * 1000. So -3 is
    // stored as 997000 and 20 as 1020000, the numbers the index and lock tests expect.
    ASSERT_EQ(KxCoordRefSetOriginsUnits(ref_, -1000, -1000, 1000, -1000, 1000, -1000, 1000), 0);
    layer_.layer_id = 7;
    vyr::core::wcopy(layer_.database_name, QO_LAYER_NAME_LEN, u"gisdb");
    vyr::core::wcopy(layer_.owner, QO_LAYER_NAME_LEN, u"editor1");
    vyr::core::wcopy(layer_.table_name, QO_LAYER_TABLE_LEN, u"parcels");
    vyr::core::wcopy(layer_.spatial_column, QO_LAYER_NAME_LEN, u"shape");
    layer_.coordref = ref_;
    g_lock_calls.clear();
    g_lock_answer = 0;
    g_reg_flags = 0;
    db_set_area_lock_hook(&record_lock);
  }
  void TearDown() override {
    // Stays null in a test that makes its own streams and does not call ready.
    if (s_) {
      // The layer is a member of the fixture and not the stream's to free, so it is detached
      // before the stream goes. The reference it uses is freed after that.
      s_->common.layer = nullptr;
      free_stream(s_);
    }
    db_set_area_lock_hook(nullptr);
    KxCoordRefFree(ref_);
    Scripted::TearDown();
  }
  // An open instance and a stream on the layer with these flags; without `index` the
  // layer is in load-only mode, so no index rows go with the features.
  void ready(int32_t eflags, int32_t batch_size = 0, bool index = false) {
    open_ready();
    // Most tests want feature rows alone, so load-only is the default here and the index has to be
    // asked for.
    layer_.eflags = index ? eflags : eflags | kLoadOnly;
    s_ = make_stream(inst_, 250);
    s_->common.layer = &layer_;
    s_->batch_size = batch_size;
    // Opening the instance already ran statements with parameters. Remembering the length of the
    // log keeps them out of executions().
    log_from_ = odbc_.params_log().size();
  }
  // Builds the marker list from the count, 3 giving "?, ?, ?", so the number must match the
  // columns named.
  static std::string insert_text(const std::string& columns, int markers) {
    std::string values;
    for (int i = 0; i < markers; ++i) values += i ? ", ?" : "?";
    return "INSERT INTO gisdb.editor1.f7 (" + columns + ") VALUES (" + values + ")";
  }
  // A line per execution; shape bytes may hold line breaks, so a line starts at "1=".
  std::vector<std::string> executions() {
    const std::string log = odbc_.params_log().substr(log_from_);
    std::vector<std::string> out;
    for (size_t at = 0; at < log.size();) {
      // The break is looked for together with the first parameter's label, since a line break by
      // itself may be part of a shape's bytes.
      size_t next = log.find("\n1=", at);
      if (next == std::string::npos) next = log.size();
      std::string line = log.substr(at, next - at);
      if (!line.empty() && line.back() == '\n') line.pop_back();
      if (!line.empty()) out.push_back(line);
      // Steps over the break so that the next line starts at its "1=". After the last line this
      // goes past the end, which ends the loop.
      at = next + 1;
    }
    return out;
  }

  KxCoordRef* ref_ = nullptr;
  QO_LAYER layer_{};
  DB_STREAM* s_ = nullptr;
  size_t log_from_ = 0;  // the session's own executions come before
};

// Ten columns, and their order is also the order of the bound values: in a plain layer, area is
// parameter 8, len 9 and points 10.
const std::string kPlainColumns = "fid, numofpts, entity, eminx, eminy, emaxx, emaxy, area, len, points";

TEST_F(MssFeatureRows, InsertTextFollowsTheLayerKind) {
  struct Case {
    int32_t eflags;
    std::string columns;
    int markers;
  };
  // Ten markers for the plain row, two more for z and two for measures make 14, measures alone 12,
  // and the annotation text 11. The ranges go in before area, while the text goes last, after
  // points.
  const Case cases[] = {
      {0, kPlainColumns, 10},
      {kZ | kM, "fid, numofpts, entity, eminx, eminy, emaxx, emaxy, eminz, emaxz, min_measure, max_measure, area, len, points",
       14},
      {kM, "fid, numofpts, entity, eminx, eminy, emaxx, emaxy, min_measure, max_measure, area, len, points", 12},
      {kAnno, kPlainColumns + ", anno_text", 11},
  };
  // Opens the instance without ready(), because a stream is made for each layer kind and the layer
  // must not be load-only: the index insert is expected as well.
  open_ready();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.columns);
    layer_.eflags = c.eflags;
    DB_STREAM* s = make_stream(inst_, 250);
    s->common.layer = &layer_;
    odbc_.expect(insert_text(c.columns, c.markers).c_str());
    odbc_.expect(kIndexInsert);
    EXPECT_EQ(db_init_insert_feature(s), 0);
    EXPECT_EQ(msstest::N(s->feature_table_name), "gisdb.editor1.f7");
    // As in TearDown, the fixture's layer is detached so that freeing the stream leaves it alone.
    s->common.layer = nullptr;
    free_stream(s);
  }
  // Succeeds without a statement being scripted for it.
  EXPECT_EQ(DB_sqltype_create_index(inst_, &layer_), 0);
}

TEST_F(MssFeatureRows, SingleRowsCarryLayerCoordinatesAndWidenTheEditExtent) {
  ready(kM);
  odbc_.expect(insert_text("fid, numofpts, entity, eminx, eminy, emaxx, emaxy, min_measure, max_measure, area, len, points",
                           12)
                   .c_str());
  // The explicit length is needed: the shape bytes contain zeros, at which a string built from the
  // literal alone would end. Parameters 8 and 9 are the measure range, NULL since the shape has
  // none although the layer allows them.
  odbc_.binds({"5", "5", "8", "0", "0", "10", "10", "<null>", "<null>", "100", "40", std::string("\x1c\x00\x00\x00\x00\x00\x01\x00\x10\x0a\x02\x02\x02\x0a\x80\x89\x7a\x80\x89\x7a\x00\xa0\x9c\x01\xa0\x9c\x01\x00\x00\x9f\x9c\x01\x9f\x9c\x01\x00", 36)});
  odbc_.binds({"6", "1", "1", "-3", "20", "-3", "20", "<null>", "<null>", "0", "0", std::string("\x0c\x00\x00\x00\x00\x00\x01\x00\x02\x02\x02\x02\x02\x02\x90\xda\x79\xc0\xc1\x7c", 20)});
  // An empty shape still gets a row, with no points and an envelope of -1000, the origin of the
  // reference. These numbers are a placeholder and must not reach the edit extent.
  odbc_.binds({"9", "0", "0", "-1000", "-1000", "-1000", "-1000", "<null>", "<null>", "0", "0", std::string("\x04\x00\x00\x00\x00\x00\x01\x00\x00\x00\x00\x00", 12)});
  ASSERT_EQ(db_init_insert_feature(s_), 0);
  TestFeature square(ref_, "POLYGON ((0 0, 0 10, 10 10, 10 0, 0 0))", 5);
  TestFeature far(ref_, "POINT (-3 20)", 6);
  TestFeature nil(ref_, "POINT EMPTY", 9);
  // Becomes 0 and not 3: rows written directly are not reported here. In the batch test it turns 1
  // when a batch goes out.
  int written = -1;
  for (TestFeature* f : {&square, &far, &nil}) ASSERT_EQ(db_execute_insert_feature(s_, &f->f, 0, &written), 0);
  EXPECT_EQ(written, 0);
  const std::vector<std::string> rows = executions();
  ASSERT_EQ(rows.size(), 3u);
  // No measures: NULL, not a made-up range.
  EXPECT_EQ(rows[0].substr(0, rows[0].find("12=")), "1=5;2=5;3=8;4=0;5=0;6=10;7=10;8=<null>;9=<null>;10=100;11=40;");
  // Cut before the first value that is not of interest, so that the binary shape does not have to
  // be repeated.
  EXPECT_EQ(rows[1].substr(0, rows[1].find("8=")), "1=6;2=1;3=1;4=-3;5=20;6=-3;7=20;");
  EXPECT_EQ(rows[2].substr(0, 12), "1=9;2=0;3=0;");
  // The nil shape leaves the extent alone; the layer has no measures to widen.
  EXPECT_EQ(s_->edit_extent[0], -3);
  // The square covers 0 to 10 both ways and the point is (-3 20), so the union is -3, 0, 10, 20.
  // Had the empty shape counted, the minimum would be -1000.
  EXPECT_EQ(s_->edit_extent[1], 0);
  EXPECT_EQ(s_->edit_extent[2], 10);
  EXPECT_EQ(s_->edit_extent[3], 20);
  EXPECT_EQ(s_->edit_m[0], DB_ENVELOPE_EMPTY_MIN);
  EXPECT_TRUE(g_lock_calls.empty()) << "single rows take no area lock";
}

// The layer extent the server writes back: the stream's layer record widened by the
// edit extent, an empty layer extent replaced by it, a layer extent that holds it kept;
// no layer, no record.
TEST_F(MssFeatureRows, LayerExtentGrowsByTheEditExtent) {
  ready(kZ);
  // NaN marks a missing range, so the measures of the stream stay empty while z becomes 5 to 9.
  const double env[4] = {-3, 0, 10, 20}, z[2] = {5, 9}, m[2] = {std::nan(""), std::nan("")};
  db_stream_extend_edit_extent(s_, env, z, m);
  struct Case {
    const char* name;
    double layer[4];
    double zrange[2];
    double want[4];
    double want_z[2];
  };
  // An empty range has its minimum above its maximum. The two constants are placed so in the
  // second case below and in the measures of each case.
  const double e_min = DB_ENVELOPE_EMPTY_MIN, e_max = DB_ENVELOPE_EMPTY_MAX;
  // In the first case each side is decided on its own: minx -3, miny 0 and maxx 10 come from the
  // edit, while maxy stays 30 because the edit reaches only 20. The z range 6 to 7 widens to 5 to
  // 9.
  const Case cases[] = {
      {"widened", {0, 5, 4, 30}, {6, 7}, {-3, 0, 10, 30}, {5, 9}},
      {"empty layer extent", {e_min, e_min, e_max, e_max}, {e_min, e_max}, {-3, 0, 10, 20}, {5, 9}},
      {"held already", {-10, -10, 50, 50}, {0, 100}, {-10, -10, 50, 50}, {0, 100}},
  };
  for (const Case& c : cases) {
    // Written anew for each case, so the outcome of one cannot be the starting extent of the next.
    // The stream's edit extent stays the same throughout.
    layer_.minx = c.layer[0], layer_.miny = c.layer[1], layer_.maxx = c.layer[2], layer_.maxy = c.layer[3];
    layer_.minz = c.zrange[0], layer_.maxz = c.zrange[1];
    layer_.minm = e_min, layer_.maxm = e_max;
    QO_LAYER out{};
    ASSERT_EQ(DB_layer_update_extent(s_, &out), 0) << c.name;
    EXPECT_EQ(out.layer_id, layer_.layer_id) << c.name;
    EXPECT_EQ(out.minx, c.want[0]) << c.name;
    EXPECT_EQ(out.miny, c.want[1]) << c.name;
    EXPECT_EQ(out.maxx, c.want[2]) << c.name;
    EXPECT_EQ(out.maxy, c.want[3]) << c.name;
    EXPECT_EQ(out.minz, c.want_z[0]) << c.name;
    EXPECT_EQ(out.maxz, c.want_z[1]) << c.name;
    EXPECT_GT(out.minm, out.maxm) << c.name << ": no measures written";
  }
  auto* own = s_->common.layer;
  // Detached for the failing call only and put back afterwards; without a layer there is no extent
  // to start from, and the call answers QO_FAILURE.
  s_->common.layer = nullptr;
  QO_LAYER out{};
  EXPECT_EQ(DB_layer_update_extent(s_, &out), QO_FAILURE);
  s_->common.layer = own;
}

// Index rows go with written features, each feature's cells in one execution: none for a
// nil shape, none in load-only mode, and an update renews them for its positive ids only.
TEST_F(MssFeatureRows, IndexRowsGoWithWrittenFeatures) {
  // The third argument leaves load-only mode off, which is what makes index rows appear in this
  // test.
  ready(0, 0, true);
  layer_.gsize1 = 10;  // 10,000 system units
  // Values are scripted per statement, while the log follows the order of execution. That is why
  // the three feature rows stand together here but are found at places 0, 5 and 6 of the log.
  odbc_.expect(insert_text(kPlainColumns, 10).c_str());
  odbc_.binds({"5", "5", "8", "0", "0", "10", "10", "100", "40", std::string("\x1c\x00\x00\x00\x00\x00\x01\x00\x10\x0a\x02\x02\x02\x0a\x80\x89\x7a\x80\x89\x7a\x00\xa0\x9c\x01\xa0\x9c\x01\x00\x00\x9f\x9c\x01\x9f\x9c\x01\x00", 36)});
  // then the nil shape's row (no points) and POINT (-3 20)'s
  odbc_.binds({"9", "0", "0", "-1000", "-1000", "-1000", "-1000", "0", "0", std::string("\x04\x00\x00\x00\x00\x00\x01\x00\x00\x00\x00\x00", 12)});
  odbc_.binds({"6", "1", "1", "-3", "20", "-3", "20", "0", "0", std::string("\x0c\x00\x00\x00\x00\x00\x01\x00\x02\x02\x02\x02\x02\x02\x90\xda\x79\xc0\xc1\x7c", 20)});
  odbc_.expect(kIndexInsert);
  // the square's four cells, the point's one
  odbc_.binds({"5", "100", "100", "1000000", "1000000", "1010000", "1010000"});
  odbc_.binds({"5", "100", "101", "1000000", "1000000", "1010000", "1010000"});
  odbc_.binds({"5", "101", "100", "1000000", "1000000", "1010000", "1010000"});
  odbc_.binds({"5", "101", "101", "1000000", "1000000", "1010000", "1010000"});
  // A cell number is the system coordinate divided by the cell size: 997000 / 10000 gives 99 and
  // 1020000 / 10000 gives 102. The square runs from 1000000 to 1010000, so it touches cells 100
  // and 101 both ways, four in all.
  odbc_.binds({"6", "99", "102", "997000", "1020000", "997000", "1020000"});
  ASSERT_EQ(db_init_insert_feature(s_), 0);
  // Scripted after the init, since the version is expected to be asked for by the writes and not
  // by the preparation.
  odbc_.expect("SELECT MAJOR, MINOR, BUGFIX, RELEASE, DESCRIPTION, VYRSVR_REL_LOW FROM gisdb.vyr.VYR_version");
  for (const char* column : {"MAJOR", "MINOR", "BUGFIX", "RELEASE"}) odbc_.column(column, SQL_INTEGER, 10, 0, false);
  odbc_.column("DESCRIPTION", SQL_WVARCHAR, 96, 0, false);
  odbc_.column("VYRSVR_REL_LOW", SQL_INTEGER, 10, 0, false);
  odbc_.row({"10", "1", "0", "101000", "release", "100000"});
  TestFeature square(ref_, "POLYGON ((0 0, 0 10, 10 10, 10 0, 0 0))", 5);
  TestFeature nil(ref_, "POINT EMPTY", 9);
  TestFeature point(ref_, "POINT (-3 20)", 6);
  for (TestFeature* f : {&square, &nil, &point}) ASSERT_EQ(db_execute_insert_feature(s_, &f->f, 0, nullptr), 0);
  std::vector<std::string> rows = executions();
  // One feature row and four cells for the square, one row for the empty shape, and one row and
  // one cell for the point make 8.
  ASSERT_EQ(rows.size(), 8u) << odbc_.faults();
  const std::vector<std::string> square_cells = {
      "1=5;2=100;3=100;4=1000000;5=1000000;6=1010000;7=1010000;", "1=5;2=100;3=101;4=1000000;5=1000000;6=1010000;7=1010000;",
      "1=5;2=101;3=100;4=1000000;5=1000000;6=1010000;7=1010000;", "1=5;2=101;3=101;4=1000000;5=1000000;6=1010000;7=1010000;"};
  EXPECT_EQ(std::vector<std::string>(rows.begin() + 1, rows.begin() + 5), square_cells);
  EXPECT_EQ(rows[5].substr(0, 4), "1=9;") << "the nil shape's feature row, and no index row";
  EXPECT_EQ(rows[6].substr(0, 4), "1=6;");
  EXPECT_EQ(rows[7], "1=6;2=99;3=102;4=997000;5=1020000;6=997000;7=1020000;");
  EXPECT_EQ(s_->spix_counters[0], 0) << "nothing left buffered";

  // An update deletes the index rows of every id and writes them for the positive ones.
  odbc_.expect("UPDATE gisdb.editor1.f7 SET numofpts = ?, entity = ?, eminx = ?, eminy = ?, emaxx = ?, emaxy = ?, area = "
               "?, len = ?, points = ? WHERE fid IN (  ?,  ?  ) ");
  // The ids follow the nine new values. The negative id is updated like the other; the difference
  // shows in the index rows alone, where just 11 gets a cell.
  odbc_.binds({"1", "1", "-3", "20", "-3", "20", "0", "0", std::string("\x0c\x00\x00\x00\x00\x00\x01\x00\x02\x02\x02\x02\x02\x02\x90\xda\x79\xc0\xc1\x7c", 20), "11", "-4"});
  odbc_.binds({"0", "0", "-1000", "-1000", "-1000", "-1000", "0", "0", std::string("\x04\x00\x00\x00\x00\x00\x01\x00\x00\x00\x00\x00", 12), "11", "-4"});
  odbc_.expect(kIndexInsert);
  odbc_.binds({"11", "99", "102", "997000", "1020000", "997000", "1020000"});
  // Scripted after the insert, but it runs before it: the checks below find the delete in second
  // place and the new index row in third. The other order would remove the row just written.
  odbc_.expect("DELETE FROM gisdb.editor1.s7 WHERE sp_fid in ( ?, ?)");
  odbc_.binds({"11", "-4"});
  odbc_.binds({"11", "-4"});
  ASSERT_EQ(db_init_update_features(s_, 2), 0);
  // Moves the start of the log, so that executions() returns this update and not the inserts
  // before it.
  log_from_ = odbc_.params_log().size();
  const int64_t ids[2] = {11, -4};
  ASSERT_EQ(db_execute_update_features(s_, 2, ids, &point.f), 0);
  rows = executions();
  ASSERT_EQ(rows.size(), 3u) << odbc_.faults();
  EXPECT_EQ(rows[1], "1=11;2=-4;");
  EXPECT_EQ(rows[2], "1=11;2=99;3=102;4=997000;5=1020000;6=997000;7=1020000;");
  // The point was written under ids 11 and -4, yet the caller's feature keeps its own id.
  EXPECT_EQ(point.f.fid, 6);

  // Updated to a nil shape: the old index rows go, no new ones come.
  log_from_ = odbc_.params_log().size();
  // Runs on the statements prepared for two ids; no new text is scripted for it.
  ASSERT_EQ(db_execute_update_features(s_, 2, ids, &nil.f), 0);
  rows = executions();
  ASSERT_EQ(rows.size(), 2u);
  // The delete is the last execution, so neither id has index rows afterwards.
  EXPECT_EQ(rows[1], "1=11;2=-4;");

  // Load-only: feature rows alone.
  layer_.eflags = kLoadOnly;
  odbc_.expect(insert_text(kPlainColumns, 10).c_str());
  odbc_.binds({"5", "5", "8", "0", "0", "10", "10", "100", "40", std::string("\x1c\x00\x00\x00\x00\x00\x01\x00\x10\x0a\x02\x02\x02\x0a\x80\x89\x7a\x80\x89\x7a\x00\xa0\x9c\x01\xa0\x9c\x01\x00\x00\x9f\x9c\x01\x9f\x9c\x01\x00", 36)});
  // Prepared again because the layer's flags changed; from here no index insert is scripted.
  ASSERT_EQ(db_init_insert_feature(s_), 0);
  log_from_ = odbc_.params_log().size();
  ASSERT_EQ(db_execute_insert_feature(s_, &square.f, 0, nullptr), 0);
  EXPECT_EQ(executions().size(), 1u);
  EXPECT_EQ(odbc_.faults(), "");
}

TEST_F(MssFeatureRows, WkbLayersWriteOgcWkbAndRefuseCad) {
  ready(kWkb | kLayerCad);
  odbc_.expect(insert_text(kPlainColumns, 10).c_str());
  // Standard WKB of a point: one byte for the byte order, four for the type and two doubles, 21
  // bytes together.
  odbc_.binds({"3", "1", "1", "1", "2", "1", "2", "0", "0", std::string("\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\xf0\x3f\x00\x00\x00\x00\x00\x00\x00\x40", 21)});
  ASSERT_EQ(db_init_insert_feature(s_), 0);
  TestFeature point(ref_, "POINT (1 2)", 3);
  ASSERT_EQ(db_execute_insert_feature(s_, &point.f, 0, nullptr), 0);
  const std::vector<std::string> rows = executions();
  ASSERT_EQ(rows.size(), 1u);
  std::string wkb(21, '\0');
  wkb[0] = 1, wkb[1] = 1;
  const double xy[2] = {1, 2};
  // The coordinates start after the order byte and the four type bytes. They are copied as the
  // machine stores them, which matches the order byte 1 on a little-endian host. They are plain
  // layer coordinates and not system units.
  std::memcpy(&wkb[5], xy, 16);
  EXPECT_NE(rows[0].find("10=" + wkb + ";"), std::string::npos);

  TestFeature with_cad(ref_, "POINT (1 2)", 4, kCadBytes);
  // Refused although the layer's own flags allow CAD: the WKB form has no place for it. The check
  // comes before the write, so the log still holds just the first row.
  EXPECT_EQ(db_execute_insert_feature(s_, &with_cad.f, 0, nullptr), QO_INVALID_FLAGS);
  EXPECT_EQ(executions().size(), 1u) << "nothing written";
}

TEST_F(MssFeatureRows, BatchesAreWrittenUnderTheAreaLock) {
  // A batch of two rows on a load-only layer, so the log holds feature rows and nothing else.
  ready(0, 2);
  odbc_.expect(insert_text(kPlainColumns, 10).c_str());
  odbc_.binds({"1", "1", "1", "1", "2", "1", "2", "0", "0", std::string("\x0c\x00\x00\x00\x00\x00\x01\x00\x02\x02\x02\x02\x02\x02\xd0\x98\x7a\xa0\xa8\x7a", 20)});
  // the points (5 -1) and (3 3); the refused batch's (3 3) goes with the next (5 -1)
  const std::vector<std::string> b_row = {"2", "1", "1", "5", "-1", "5", "-1", "0", "0", std::string("\x0c\x00\x00\x00\x00\x00\x01\x00\x02\x02\x02\x02\x02\x02\x90\xd7\x7a\xb0\xf9\x79", 20)};
  const std::vector<std::string> c_row = {"3", "1", "1", "3", "3", "3", "3", "0", "0", std::string("\x0c\x00\x00\x00\x00\x00\x01\x00\x02\x02\x02\x02\x02\x02\xf0\xb7\x7a\xf0\xb7\x7a", 20)};
  // Bound in the order the rows go out: b with a in the first batch, then c and b in the second.
  // The refused flush in between binds nothing.
  odbc_.binds(b_row);
  odbc_.binds(c_row);
  odbc_.binds(b_row);
  ASSERT_EQ(db_init_insert_feature(s_), 0);
  TestFeature a(ref_, "POINT (1 2)", 1), b(ref_, "POINT (5 -1)", 2), c(ref_, "POINT (3 3)", 3);
  int written = -1;
  // The third argument asks for batching. One of two places is taken, so the row is held back and
  // written is 0.
  ASSERT_EQ(db_execute_insert_feature(s_, &a.f, 1, &written), 0);
  EXPECT_EQ(written, 0);
  EXPECT_TRUE(executions().empty());
  ASSERT_EQ(db_execute_insert_feature(s_, &b.f, 1, &written), 0);
  // Tells that the batch went out, not how many rows it had: two rows were written.
  EXPECT_EQ(written, 1);
  EXPECT_EQ(executions().size(), 2u) << "both rows in one execute";
  // Lock first, then the write, then the release, and one pair of calls for the whole batch
  // instead of one per row.
  ASSERT_EQ(g_lock_calls.size(), 2u);
  EXPECT_EQ(g_lock_calls[0].mode, 1);
  EXPECT_EQ(g_lock_calls[1].mode, 0);
  EXPECT_EQ(g_lock_calls[0].layer_id, 7);
  // System units of (1 2) and (5 -1): origin -1000, 1000 per unit.
  const int64_t env[4] = {1001000, 999000, 1005000, 1002000};
  // The lock covers the union of the batch: x from 1 to 5 gives 1001000 to 1005000, and y from -1
  // to 2 gives 999000 to 1002000.
  EXPECT_EQ(std::vector<int64_t>(g_lock_calls[0].env, g_lock_calls[0].env + 4), std::vector<int64_t>(env, env + 4));
  EXPECT_EQ(s_->batch_rows, 0);

  // A lock refused leaves the batch unwritten and the instance's error on the stream.
  ASSERT_EQ(db_execute_insert_feature(s_, &c.f, 1, &written), 0);
  g_lock_calls.clear();
  g_lock_answer = QO_LOCK_CONFLICT;
  // The refusing hook returns just a code, so the test puts the message on the instance, from
  // where the flush has to carry it to the stream.
  db_xerr_set_a(&inst_->common.xerr, QO_LOCK_CONFLICT, 0, "area locked");
  // Flushes a batch that is not full, holding one row of two, as is needed at the end of a load.
  EXPECT_EQ(db_flush_insert_batch(s_), QO_LOCK_CONFLICT);
  // Only the attempt to take the lock: what was not granted is not released.
  EXPECT_EQ(g_lock_calls.size(), 1u);
  EXPECT_EQ(s_->common.xerr.code, QO_LOCK_CONFLICT);
  EXPECT_EQ(executions().size(), 2u);
  // The row stays buffered, so it can go out with a later flush once the lock is free. The next
  // insert proves it by filling the batch.
  EXPECT_EQ(s_->batch_rows, 1);

  // With the lock switched off no hook is called.
  g_lock_calls.clear();
  g_lock_answer = 0;
  s_->area_lock_off = 1;
  ASSERT_EQ(db_execute_insert_feature(s_, &b.f, 1, &written), 0);
  EXPECT_EQ(written, 1);
  // Two rows from the first batch, then the retained c together with the new b.
  EXPECT_EQ(executions().size(), 4u);
  EXPECT_TRUE(g_lock_calls.empty());

  // A failed execute still releases the lock, and the extent of the lost rows goes.
  s_->area_lock_off = 0;
  odbc_.expect(insert_text(kPlainColumns, 10).c_str());
  odbc_.binds({"1", "1", "1", "1", "2", "1", "2", "0", "0", std::string("\x0c\x00\x00\x00\x00\x00\x01\x00\x02\x02\x02\x02\x02\x02\xd0\x98\x7a\xa0\xa8\x7a", 20)});
  odbc_.binds(b_row);
  // The failure is scripted for the execute, after the lock was taken and the rows were bound.
  odbc_.fail("23000", 2627, "Violation of PRIMARY KEY constraint");
  ASSERT_EQ(db_init_insert_feature(s_), 0);
  ASSERT_EQ(db_execute_insert_feature(s_, &a.f, 1, &written), 0);
  EXPECT_NE(db_execute_insert_feature(s_, &b.f, 1, &written), 0);
  EXPECT_EQ(written, 0);
  // Taken and released as on success. Without the release a failed load would keep others out of
  // the area.
  ASSERT_EQ(g_lock_calls.size(), 2u);
  EXPECT_EQ(g_lock_calls[1].mode, 0);
  EXPECT_EQ(s_->edit_extent[0], DB_ENVELOPE_EMPTY_MIN);
}

TEST_F(MssFeatureRows, UpdatesOfNFeaturesAreRepreparedOnlyWhenNChanges) {
  ready(0);
  constexpr const char* kSet =
      "UPDATE gisdb.editor1.f7 SET numofpts = ?, entity = ?, eminx = ?, eminy = ?, emaxx = ?, emaxy = ?, area = ?, len = ?, "
      "points = ?";
  odbc_.expect((std::string(kSet) + " WHERE fid IN (  ?,  ?,  ?  ) ").c_str());
  // Nine values to set, then the three ids. The id 0 is bound like the others, so the number of
  // markers depends on the count alone. The line from (0 0) to (3 4) has area 0 and length 5.
  odbc_.binds({"2", "2", "0", "0", "3", "4", "0", "5", std::string("\x10\x00\x00\x00\x00\x00\x01\x00\x04\x04\x02\x02\x02\x04\x80\x89\x7a\x80\x89\x7a\xf0\x2e\xc0\x3e", 24), "11", "0", "13"});
  ASSERT_EQ(db_init_update_features(s_, 3), 0);
  // The same count gives the same text, so the statement is kept; the script holds a single one
  // for both calls.
  ASSERT_EQ(db_init_update_features(s_, 3), 0) << "no second prepare";
  TestFeature line(ref_, "LINESTRING (0 0, 3 4)", 0);
  const int64_t ids[3] = {11, 0, 13};
  ASSERT_EQ(db_execute_update_features(s_, 3, ids, &line.f), 0);
  const std::vector<std::string> rows = executions();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].substr(0, rows[0].find("9=")), "1=2;2=2;3=0;4=0;5=3;6=4;7=0;8=5;");
  EXPECT_NE(rows[0].find(";10=11;11=0;12=13;"), std::string::npos) << rows[0];
  EXPECT_EQ(line.f.fid, 0) << "the caller's feature keeps its id";
  // The number of id markers is fixed when the statement is prepared. Another count is refused
  // before anything is bound, so an init for the new count has to come first.
  EXPECT_EQ(db_execute_update_features(s_, 2, ids, &line.f), QO_INVALID_POINTER) << "prepared for 3";

  // Going from three ids to one changes the text, and so a new statement is prepared.
  odbc_.expect((std::string(kSet) + " WHERE fid IN (  ?  ) ").c_str());
  odbc_.binds({"2", "2", "0", "0", "3", "4", "0", "5", std::string("\x10\x00\x00\x00\x00\x00\x01\x00\x04\x04\x02\x02\x02\x04\x80\x89\x7a\x80\x89\x7a\xf0\x2e\xc0\x3e", 24), "11"});
  odbc_.fail("42000", 50000, "raised");
  ASSERT_EQ(db_init_update_features(s_, 1), 0);
  EXPECT_NE(db_execute_update_features(s_, 1, ids, &line.f), 0);
  EXPECT_EQ(s_->edit_extent[0], DB_ENVELOPE_EMPTY_MIN) << "a failed write empties the extent";
}

TEST_F(MssFeatureRows, CadOfInsertedFeaturesMarksTheLayerOnce) {
  ready(kLayerCad);
  // The registration decides whether the side table has a state column, so the hook must be in
  // place before the first CAD insert builds its text.
  inst_->common.hooks.registration_by_name_hook = &fake_registration;
  g_reg_flags = 8;  // versioned: the state id goes with the CAD row
  s_->edit_state_id = 42;
  TestFeature plain(ref_, "POINT (1 2)", 1);
  // Nothing is scripted yet at this point, so a statement sent for a feature without CAD would not
  // go unnoticed.
  EXPECT_EQ(db_execute_insert_cad(s_, &plain.f, 100, 0, nullptr), 0) << "no CAD, no statement";

  TestFeature cad(ref_, "POINT (1 2)", 2, kCadBytes);
  odbc_.expect("{ call gisdb.vyr.VYR_layer_def_mask_update ( ?, ? ) }");
  // The mask bit kLayerMaskCadData, written in decimal, and the layer id.
  odbc_.binds({"8388608", "7"});
  odbc_.expect("INSERT INTO gisdb.editor1.VYR_GEOMETRY7 (GEOMETRY_ID, CAD, VYR_STATE_ID) VALUES (?,?,?)");
  // The seven bytes of kCadStored: the length prefix that the client sends in front of them is not
  // stored.
  odbc_.binds({"100", std::string("\xac\xdb\x91\x3a\x63\x61\x64", 7), "42"});
  odbc_.binds({"101", std::string("\xac\xdb\x91\x3a\x63\x61\x64", 7), "42"});
  ASSERT_EQ(db_execute_insert_cad(s_, &cad.f, 100, 0, nullptr), 0);
  // The bit is also set in the layer record held in memory. The record then shows that the layer
  // is marked, and the second insert makes no call to the procedure.
  EXPECT_EQ(layer_.layer_mask & kLayerMaskCadData, kLayerMaskCadData);
  ASSERT_EQ(db_execute_insert_cad(s_, &cad.f, 101, 0, nullptr), 0) << "marked once, prepared once";
  const std::vector<std::string> rows = executions();
  // One marking of the layer and two side-table rows.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], "1=" + std::to_string(kLayerMaskCadData) + ";2=7;");
  EXPECT_EQ(rows[1], "1=100;2=" + kCadStored + ";3=42;");
  EXPECT_EQ(rows[2], "1=101;2=" + kCadStored + ";3=42;");
}

TEST_F(MssFeatureRows, CadOfTheCurrentRowIsUpdatedInsertedOrRemoved) {
  ready(kLayerCad);
  // The layer is marked as having CAD from the start, so no marking call is scripted in this test.
  layer_.layer_mask = kLayerMaskCadData;
  // Selects the shape among the row's values: position 1 in both arrays below, counted from 0. The
  // id for the side table comes from update_row_id, not from the feature, whose own id is 2.
  s_->shape_position = 1;
  s_->update_row_id = 77;
  TestFeature cad(ref_, "POINT (1 2)", 2, kCadBytes);
  void* values[2] = {nullptr, &cad.f};
  int16_t nulls[2] = {0, 0};
  // No side-table row yet: one is inserted.
  odbc_.expect("UPDATE gisdb.editor1.VYR_GEOMETRY7 SET CAD = ? WHERE GEOMETRY_ID = ?");
  odbc_.binds({std::string("\xac\xdb\x91\x3a\x63\x61\x64", 7), "77"});
  // An update that finds no row is not an error; the count of 0 is the signal to insert instead.
  odbc_.row_count(0);
  // The id comes first here and last in the update, so the same two values are bound in opposite
  // order.
  odbc_.expect("INSERT INTO gisdb.editor1.VYR_GEOMETRY7 (GEOMETRY_ID, CAD) VALUES (?,?)");
  odbc_.binds({"77", std::string("\xac\xdb\x91\x3a\x63\x61\x64", 7)});
  // State -1 means no state, which leaves VYR_STATE_ID out of both statements.
  ASSERT_EQ(db_execute_update_cad(s_, nulls, values, -1), 0);
  // A NULL shape removes the row's CAD; with a state id only that state's.
  nulls[1] = 1;
  odbc_.expect("DELETE FROM gisdb.editor1.VYR_GEOMETRY7 WHERE GEOMETRY_ID = ? AND VYR_STATE_ID = ?");
  odbc_.binds({"77", "9"});
  odbc_.binds({"77", "9"});
  ASSERT_EQ(db_execute_update_cad(s_, nulls, values, 9), 0);
  ASSERT_EQ(db_execute_update_cad(s_, nulls, values, 9), 0) << "prepared once";
  const std::vector<std::string> rows = executions();
  // One update, one insert and two runs of the delete.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0], "1=" + kCadStored + ";2=77;");
  EXPECT_EQ(rows[1], "1=77;2=" + kCadStored + ";");
  EXPECT_EQ(rows[2], "1=77;2=9;");
}

TEST_F(MssFeatureRows, CadOfManyRowsGoesThroughAWorkTableOfTheConnection) {
  ready(kLayerCad);
  layer_.layer_mask = kLayerMaskCadData;
  // A fixed number makes the name of the work table predictable. The name is made of the
  // connection id, this number, a counter that starts at 1, and the layer id.
  inst_->random = [](DB_INSTANCE*) -> uint64_t { return 4242; };
  const std::string work = "##geom_c" + std::to_string(inst_->connection_id) + "_4242_1_t7";
  TestFeature cad(ref_, "POINT (1 2)", 2, kCadBytes);
  const int64_t ids[3] = {5, 6, 7};
  odbc_.expect(("CREATE TABLE " + work + " (GEOMETRY_ID BIGINT)").c_str());
  odbc_.expect(("INSERT INTO " + work + " VALUES(?)").c_str());
  // One execution per id, not one statement with three markers, so the text does not depend on how
  // many rows are updated.
  for (const char* id : {"5", "6", "7"}) odbc_.binds({id});
  odbc_.expect(("UPDATE gisdb.editor1.VYR_GEOMETRY7 SET CAD = ? FROM gisdb.editor1.VYR_GEOMETRY7 INNER JOIN " + work +
                " ON " + work + ".GEOMETRY_ID = gisdb.editor1.VYR_GEOMETRY7.GEOMETRY_ID")
                   .c_str());
  odbc_.binds({std::string("\xac\xdb\x91\x3a\x63\x61\x64", 7)});
  // One row updated for three ids tells that some have no side-table row yet, which is why the
  // select and the inserts follow.
  odbc_.row_count(1);
  odbc_.expect(("SELECT GEOMETRY_ID FROM " + work +
                " WHERE GEOMETRY_ID NOT IN (SELECT GEOMETRY_ID    FROM gisdb.editor1.VYR_GEOMETRY7)")
                   .c_str());
  odbc_.column("GEOMETRY_ID", SQL_BIGINT, 19, 0, false);
  // Ids 5 and 7 are reported missing, so 6 was the one that the update reached. Just the missing
  // two are inserted.
  odbc_.row({"5"});
  odbc_.row({"7"});
  odbc_.expect("INSERT INTO gisdb.editor1.VYR_GEOMETRY7 (GEOMETRY_ID, CAD) VALUES (?,?)");
  odbc_.binds({"5", std::string("\xac\xdb\x91\x3a\x63\x61\x64", 7)});
  odbc_.binds({"7", std::string("\xac\xdb\x91\x3a\x63\x61\x64", 7)});
  // Emptied and not dropped, so the next call can fill it again without creating it. Ids left
  // behind would be taken for part of the next list.
  odbc_.expect(("TRUNCATE TABLE " + work).c_str());
  ASSERT_EQ(db_execute_update_cad_list(s_, 3, ids, &cad.f), 0);
  const std::vector<std::string> rows = executions();
  ASSERT_GE(rows.size(), 4u);
  EXPECT_EQ(rows[0] + rows[1] + rows[2], "1=5;1=6;1=7;");
  EXPECT_NE(odbc_.params_log().find("1=7;2=" + kCadStored + ";"), std::string::npos) << odbc_.params_log();

  // Removal; a work table that cannot be emptied is dropped and made anew next time.
  odbc_.expect(("INSERT INTO " + work + " VALUES(?)").c_str());
  // No CREATE is scripted before this insert: the table of the first call is used again.
  odbc_.binds({"5"});
  odbc_.expect(("DELETE gisdb.editor1.VYR_GEOMETRY7 FROM gisdb.editor1.VYR_GEOMETRY7 INNER JOIN " + work + " ON " +
                work + ".GEOMETRY_ID = gisdb.editor1.VYR_GEOMETRY7.GEOMETRY_ID")
                   .c_str());
  odbc_.expect(("TRUNCATE TABLE " + work).c_str());
  odbc_.fail("42000", 50000, "cannot truncate");
  odbc_.expect(("DROP TABLE " + work).c_str());
  // No feature means removal. The rows are already deleted when the emptying fails, so the call
  // still reports success.
  ASSERT_EQ(db_execute_update_cad_list(s_, 1, ids, nullptr), 0);
  // The cleared name is what makes the next call create a new table under the next counter value.
  EXPECT_EQ(s_->cad_temp_table[0], 0);

  // Azure has no global temporary tables: a table of the connection's own, clustered.
  inst_->azure = 1;
  // Without the ## prefix, and with the counter at 2, since the dropped table had used 1.
  const std::string own = "geom_c" + std::to_string(inst_->connection_id) + "_4242_2_t7";
  odbc_.expect(("CREATE TABLE " + own + " (GEOMETRY_ID BIGINT)  CREATE CLUSTERED INDEX " + own + "_idx on " + own +
                "(GEOMETRY_ID)")
                   .c_str());
  odbc_.expect(("INSERT INTO " + own + " VALUES(?)").c_str());
  odbc_.binds({"5"});
  odbc_.expect(("DELETE gisdb.editor1.VYR_GEOMETRY7 FROM gisdb.editor1.VYR_GEOMETRY7 INNER JOIN " + own + " ON " + own +
                ".GEOMETRY_ID = gisdb.editor1.VYR_GEOMETRY7.GEOMETRY_ID")
                   .c_str());
  odbc_.expect(("TRUNCATE TABLE " + own).c_str());
  ASSERT_EQ(db_execute_update_cad_list(s_, 1, ids, nullptr), 0);
  // The stream remembers the name after a successful call; the close below needs it, as an
  // ordinary table would otherwise stay in the database.
  EXPECT_EQ(msstest::N(s_->cad_temp_table), own);
  // The close drops it.
  odbc_.expect(("DROP TABLE " + own).c_str());
  // Closed here while the instance still counts as Azure, and before the flag is set back.
  DB_stream_close(s_, 0, 0);
  inst_->azure = 0;
}

// Shape-only queries read the feature table straight, many rows a fetch.
using MssArrayFetch = MssFeatureRows;

TEST_F(MssArrayFetch, ShapesComeFromTheFeatureTableAndRunAgainWithoutAPrepare) {
  ready(kAnno);
  s_->array_size = 3;
  // Three rows at the minimum of 8 bytes each. The end of the test lowers this by one to go below
  // the limit.
  s_->settings.shapeptsbufsize = 24;
  s_->shape_only = 1;
  TestFeature a(ref_, "POINT (1 2)", 0), b(ref_, "LINESTRING (0 0, 3 4)", 0);
  // The expected bytes are taken from the compressed features themselves, so the test compares
  // what the fetch delivers with what was put in.
  const std::string pa(reinterpret_cast<char*>(a.f.data), size_t(MUB_get_compressed_buffer_size(&a.f)));
  const std::string pb(reinterpret_cast<char*>(b.f.data), size_t(MUB_get_compressed_buffer_size(&b.f)));
  auto script = [&](const char* sql) {
    odbc_.expect(sql);
    odbc_.column("fid", SQL_BIGINT, 19, 0, false);
    odbc_.column("numofpts", SQL_INTEGER, 10, 0, false);
    odbc_.column("entity", SQL_SMALLINT, 5, 0, false);
    odbc_.column("points", SQL_VARBINARY, 0, 0, true);
    odbc_.column("anno_text", SQL_WVARCHAR, 255, 0, true);
    odbc_.row_bytes({"21", "1", "1", pa, "Main St"});
    // The second list marks the NULL columns of the row: the line has no annotation text.
    odbc_.row_bytes({"22", "2", "2", pb, ""}, {false, false, false, false, true});
  };
  script("SELECT F_.fid,F_.numofpts,F_.entity,F_.points, F_.anno_text FROM gisdb.editor1.f7 F_");
  // The reset comes first, and it has to leave a main statement on the stream before rows can be
  // fetched.
  ASSERT_EQ(db_array_reset(s_), 0);
  ASSERT_NE(db_stream_statement(s_, kStmtMain), nullptr);
  s_->executed = 1;
  // Owned by the test: the fetches fill it, and the buffers they attach are released below, after
  // which the stream's pointer is cleared so that it does not refer to this local.
  COMPRESSED_FEATURE record{};
  s_->shape_record = &record;
  int64_t first = 0;
  void* values[1] = {&first};
  int64_t id = 0;
  ASSERT_EQ(DB_stream_fetch_row(s_, 0, values, nullptr, nullptr, &id), 0) << odbc_.faults();
  EXPECT_EQ(id, 21);
  // The feature id is delivered twice, as the row's id and as the value of the first column.
  EXPECT_EQ(first, 21);
  EXPECT_EQ(record.numofpts, 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(record.data), size_t(record.data_size)), pa);
  ASSERT_NE(record.anno, nullptr);
  EXPECT_EQ(msstest::N(record.anno->text), "Main St");
  ASSERT_EQ(DB_stream_fetch_row(s_, 0, values, nullptr, nullptr, &id), 0);
  EXPECT_EQ(id, 22);
  EXPECT_EQ(record.entity, 2);
  // The annotation buffer of the first row is still there, so a NULL text has to overwrite "Main
  // St" with an empty string, or the line would seem to carry it.
  EXPECT_EQ(record.anno->text[0], 0);
  // Two rows do not fill an array of three, and the end is reported by a code of its own and not
  // as a failure.
  EXPECT_EQ(DB_stream_fetch_row(s_, 0, values, nullptr, nullptr, &id), QO_NO_MORE_ROWS);
  // The text of the statements so far, kept to show below that running again adds none.
  const std::string prepared = odbc_.statements();
  // Executed again: the same statement from its first row.
  s_->array_execute_pending = 1;
  // The pending mark makes the next fetch execute the statement again, so it delivers row 21 and
  // not the end reached before.
  EXPECT_EQ(DB_stream_fetch_row(s_, 0, values, nullptr, nullptr, &id), 0);
  EXPECT_EQ(id, 21);
  EXPECT_EQ(odbc_.statements(), prepared) << "no second prepare";
  MUB_comp_feature_free(&record);
  s_->shape_record = nullptr;

  // The business table joined: only rows of features it refers to.
  layer_.eflags = 0;
  // The spatial column of the business table holds the feature id, hence the join of F_.fid to
  // B_.shape. The layer has lost its annotation flag above, so anno_text is gone from the select
  // list too.
  s_->array_business_join = 1;
  ASSERT_EQ(db_array_reset(s_), 0);
  odbc_.expect("SELECT F_.fid,F_.numofpts,F_.entity,F_.points FROM gisdb.editor1.f7 F_, gisdb.editor1.parcels B_ "
               "WHERE F_.fid = B_.shape");
  EXPECT_EQ(db_array_prepare(s_), 0);

  // The shape buffer must hold 8 bytes a row.
  s_->settings.shapeptsbufsize = 23;
  // Three rows need 3 * 8 = 24 bytes, one more than there are, and the reset refuses before a
  // statement is built.
  EXPECT_EQ(db_array_reset(s_), QO_ARRAY_BUFFER_TOO_SMALL);
}

}  // namespace
