// The grid-index search: its statement per fetch kind and level count, the order-by of a
// kind-3 search, the placeholder values, and a search over a few hundred shapes whose
// index rows are the engine's own cells: the rows the statement selects hold every
// shape the filter meets, and the fetch returns exactly the shapes an exact relation
// test accepts.
#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "grid_fixture.h"
#include "stream/mss_grid_search.h"
#include "stream/mss_layer_query.h"
#include "stream/mss_layer_sql.h"
#include "stream/mss_query_info.h"
#include "vyr/backend/stream_query.h"
#include "vyr/common/spatial_filter.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/feature.h"
#include "vyr/shape/relation.h"
#include "vyr/shape/shape.h"

namespace {

using namespace vyr::sqlserver;

// Brings statement text down to the narrow strings the expectations are written in, so a failed
// comparison prints readable SQL on both sides.
std::string N16(const std::u16string& s) { return msstest::N(s.c_str()); }

// Fills the business table and the query's columns whatever the kind, although the statements of
// kinds 3 and 10 write neither. The expected texts of those kinds therefore also prove that the
// unused parts stay out. Tests change single members of the result to build their variants.
MssGridSearchQuery parcels(int32_t kind, int32_t levels) {
  MssGridSearchQuery q;
  q.kind = kind;
  q.levels = levels;
  q.spatial_column = u"SHAPE";
  q.index_table = u"gisdb.EDITOR1.s7";
  q.feature_table = u"gisdb.EDITOR1.f7";
  q.layer_table = u"PARCELS";
  q.tables = {u"PARCELS"};
  q.columns = {u"NAME", u"SHAPE"};
  return q;
}

// Level 1 carries 12 markers: 4 cell bounds and 4 envelope bounds for the ordinary rows, then 4
// envelope bounds for the overflow rows. Overflow rows sit in the cell (-1, -1), which no cell
// range of the search describes, so they are picked by negative gx and gy and by their envelope
// alone. The spaces, doubled ones included, belong to the text, because the tests compare whole
// statements.
const std::string kLevel1 =
    " SELECT sp_fid,eminx,eminy,emaxx,emaxy FROM gisdb.EDITOR1.s7 SP1_ WHERE SP1_.gx >= ? AND SP1_.gx <= ? AND "
    "SP1_.gy >= ? AND SP1_.gy <= ? AND SP1_.eminx <= ? AND SP1_.eminy <= ? AND SP1_.emaxx >= ? AND SP1_.emaxy >= ? "
    " UNION ALL SELECT sp_fid,eminx,eminy,emaxx,emaxy FROM gisdb.EDITOR1.s7 SP11_ WHERE SP11_.gx < 0 AND "
    "SP11_.gy < 0 AND SP11_.eminx <= ? AND SP11_.eminy <= ? AND SP11_.emaxx >= ? AND SP11_.emaxy >= ? ";
// Levels 2 and 3 add 8 markers each and have no overflow branch, since the one in level 1 already
// covers a feature with too many cells. One level thus has 12 markers, two have 20 and three have
// 28.
std::string level(int k) {
  const std::string a = "SP" + std::to_string(k) + "_";
  return " SELECT sp_fid,eminx,eminy,emaxx,emaxy FROM gisdb.EDITOR1.s7 " + a + " WHERE " + a + ".gx >= ? AND " + a +
         ".gx <= ? AND " + a + ".gy >= ? AND " + a + ".gy <= ? AND " + a + ".eminx <= ? AND " + a + ".eminy <= ? AND " +
         a + ".emaxx >= ? AND " + a + ".emaxy >= ? ";
}
// The envelope comes from the candidate rows S_ and the rest from the feature table, whose alias
// is SHAPE. Statements that select the query's own columns write them ahead of these.
const std::string kShapeColumns =
    "S_.eminx,S_.eminy,S_.emaxx,S_.emaxy ,SHAPE.fid F_fid,SHAPE.numofpts F_numofpts,SHAPE.entity F_entity,"
    "SHAPE.points F_points ";

// Compares the complete text for each kind, so a changed space or a reordered table fails here.
// The later tests that script a statement through db_grid_search_statement rely on this one to pin
// the text itself, as they would follow any change in it.
TEST(MssGridSearch, StatementPerKindAndLevels) {
  struct Case {
    const char* what;
    MssGridSearchQuery query;
    int32_t markers;
    int32_t statement_kind;
    std::string sql;
  };
  MssGridSearchQuery with_where = parcels(kGridKindBusiness, 3);
  with_where.where = u"NAME = 'Main St'";
  // The kind asked for and the kind written differ for view layers: kind 3 becomes a kind 4
  // statement and kind 10 a kind 11 one, because the business table has to be joined to limit the
  // rows to the view's. The query's columns are still not selected, so the grid columns come first
  // in the result.
  MssGridSearchQuery view = parcels(kGridKindFeature, 1);
  view.view_layer = true;
  MssGridSearchQuery view_points = parcels(kGridKindPoints, 1);
  view_points.view_layer = true;
  MssGridSearchQuery anno = parcels(kGridKindFeature, 1);
  anno.annotation = true;
  MssGridSearchQuery points_where = parcels(kGridKindPoints, 1);
  points_where.where = u"1=1) or (1=1";
  const std::string cells1 = " (" + kLevel1 + ") SS_ ";
  const std::string cells3 = " (" + kLevel1 + " UNION ALL " + level(2) + " UNION ALL " + level(3) + ") SS_ ";
  // The index holds one row per cell of a feature, each with the same envelope. DISTINCT folds
  // them, so a feature found in four cells gives one candidate; without it the join to the feature
  // table would return that shape four times.
  const std::string candidates = "(SELECT DISTINCT SS_.sp_fid,SS_.eminx,SS_.eminy,SS_.emaxx,SS_.emaxy FROM ";
  const Case cases[] = {
      {"kind 3: index and feature tables", parcels(kGridKindFeature, 1), 12, 3,
       "SELECT " + kShapeColumns + " FROM " + candidates + cells1 + ") S_ , gisdb.EDITOR1.f7 SHAPE  WHERE S_.sp_fid = SHAPE.fid "},
      {"kind 3, two levels", parcels(kGridKindFeature, 2), 20, 3,
       "SELECT " + kShapeColumns + " FROM " + candidates + " (" + kLevel1 + " UNION ALL " + level(2) +
           ") SS_ ) S_ , gisdb.EDITOR1.f7 SHAPE  WHERE S_.sp_fid = SHAPE.fid "},
      {"kind 4, three levels and the client's condition in parentheses", with_where, 28, 4,
       "SELECT NAME,SHAPE," + kShapeColumns + " FROM " + candidates + cells3 +
           ") S_ , PARCELS, gisdb.EDITOR1.f7 SHAPE  WHERE S_.sp_fid = SHAPE.fid  AND PARCELS.SHAPE = S_.sp_fid AND "
           "(NAME = 'Main St')"},
      {"kind 10: the index table alone, no condition", parcels(kGridKindPoints, 1), 12, 10,
       "SELECT DISTINCT sp_fid, emaxx, emaxy  FROM  " + cells1},
      {"kind 10 keeps a client's condition apart", points_where, 12, 10,
       "SELECT DISTINCT sp_fid, emaxx, emaxy  FROM  " + cells1 + " WHERE (1=1) or (1=1)"},
      {"kind 11: index and business tables", parcels(kGridKindPointsBusiness, 1), 12, 11,
       "SELECT NAME,SHAPE,S_.sp_fid,S_.emaxx,S_.emaxy  FROM (SELECT DISTINCT SS_.sp_fid,SS_.emaxx,SS_.emaxy FROM " +
           cells1 + ") S_ , PARCELS WHERE S_.sp_fid = PARCELS.SHAPE"},
      {"a view layer reads kind 4, the grid columns first", view, 12, 4,
       "SELECT " + kShapeColumns + " FROM " + candidates + cells1 +
           ") S_ , PARCELS, gisdb.EDITOR1.f7 SHAPE  WHERE S_.sp_fid = SHAPE.fid  AND PARCELS.SHAPE = S_.sp_fid"},
      {"a points-only view layer reads kind 11, the grid columns first", view_points, 12, 11,
       "SELECT S_.sp_fid,S_.emaxx,S_.emaxy  FROM (SELECT DISTINCT SS_.sp_fid,SS_.emaxx,SS_.emaxy FROM " + cells1 +
           ") S_ , PARCELS WHERE S_.sp_fid = PARCELS.SHAPE"},
      {"an annotation layer reads its text", anno, 12, 3,
       "SELECT " + kShapeColumns + ",SHAPE.anno_text F_anno_text  FROM " + candidates + cells1 +
           ") S_ , gisdb.EDITOR1.f7 SHAPE  WHERE S_.sp_fid = SHAPE.fid "},
  };
  // The marker count is checked twice, as reported by the statement and as question marks in its
  // text. That works because no case here has a marker of the caller's in its condition; such a
  // marker would be counted in the text but is not an envelope marker.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const MssGridStatement st = db_grid_search_statement(c.query);
    EXPECT_EQ(N16(st.sql), c.sql);
    EXPECT_EQ(st.envelope_markers, c.markers);
    EXPECT_EQ(std::count(st.sql.begin(), st.sql.end(), u'?'), c.markers);
    EXPECT_EQ(st.statement_kind, c.statement_kind);
  }
}

// The first table shows when the index row alone is enough: flag 0x2 without 0x10 or 0x80000, and
// no full shapes asked for, gives kind 10, or kind 11 when the business table is read. Otherwise
// the feature table is needed and the kind is 3, or 4 with the business table.
TEST(MssGridSearch, FetchKindsAndTheKind3OrderBy) {
  const struct {
    int32_t eflags;
    bool business, full;
    int32_t kind;
  } kinds[] = {{0x1000000 | 0x2, false, false, 10}, {0x1000000 | 0x2, true, false, 11},
               {0x1000000 | 0x2, false, true, 3},   {0x1000000 | 0x2 | 0x10, false, false, 3},
               {0x1000000 | 0x2 | 0x10, true, false, 4}, {0x1000000 | 0x2 | 0x80000, false, false, 3}};
  for (const auto& k : kinds)
    EXPECT_EQ(db_grid_search_fetch_kind(k.eflags, k.business, k.full), k.kind) << std::hex << k.eflags;

  // In a kind 3 statement SHAPE is the alias of the feature table and not a column, so a bare
  // spatial column in the order-by has to become its fid. The match ignores case and keeps the
  // caller's spelling (Shape becomes Shape.fid). Longer names such as shape_len, names already
  // followed by a dot, quoted text and bracketed names stay as they are.
  const struct {
    const char* order;
    const char* out;
  } orders[] = {
      {"ORDER BY shape DESC", "ORDER BY shape.fid DESC"},
      {"ORDER BY SHAPE.numofpts, name", "ORDER BY SHAPE.numofpts, name"},
      {"ORDER BY shape_len, Shape", "ORDER BY shape_len, Shape.fid"},
      {"ORDER BY 'Shape', [shape], shape", "ORDER BY 'Shape', [shape], shape.fid"},
  };
  for (const auto& o : orders)
    EXPECT_EQ(N16(db_grid_search_order_by(msstest::W(o.order), u"SHAPE")), o.out) << o.order;
  MssGridSearchQuery q = parcels(kGridKindFeature, 1);
  q.order = u"ORDER BY name, shape";
  EXPECT_NE(N16(db_grid_search_statement(q).sql).find("S_.sp_fid = SHAPE.fid  ORDER BY name, shape.fid"),
            std::string::npos);
  // Kind 4 has the business table in its FROM list, where the spatial column exists under its own
  // name, so the same order-by is passed through unchanged.
  q.kind = kGridKindBusiness;
  EXPECT_NE(N16(db_grid_search_statement(q).sql).find(" ORDER BY name, shape"), std::string::npos);
}

// Cell bounds are the envelope divided by the grid size. At level 1, x runs from 150 / 100 = 1 to
// 950 / 100 = 9 and y from 2 to 12. At level 2, x runs from 150 / 400 = 0 to 950 / 400 = 2 and y
// from 0 to 3, each with 0x1000000 added to mark the level. The third grid size is 0 and yields no
// values.
TEST(MssGridSearch, PlaceholderValuesPerLevel) {
  const int64_t grid[3] = {100, 400, 0};
  // The input order is minx, miny, maxx, maxy, but the values bound for the envelope put the
  // maxima first (950, 1250, 150, 250). The statement tests eminx and eminy against the search's
  // upper corner, then emaxx and emaxy against its lower one.
  const int64_t env[4] = {150, 250, 950, 1250};
  const std::vector<int64_t> want = {1,   9,   2,   12, 950, 1250, 150, 250,  // level 1 cells and envelope
                                     950, 1250, 150, 250,                     // overflow rows
                                     0x1000000, 0x1000002, 0x1000000, 0x1000003, 950, 1250, 150, 250};
  EXPECT_EQ(db_grid_search_values(grid, env), want);
}

// ---- a search over a few hundred shapes ---------------------------------------------

// A small deterministic generator: the same shapes on every run.
struct Lcg {
  uint64_t s = 12345;
  // Returns 0 to n - 1, so n must be above 0. The product wraps modulo 2^64, which unsigned
  // arithmetic defines. The low bits of such a generator repeat after short periods, so the top 31
  // are used.
  int64_t next(int64_t n) {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    return int64_t((s >> 33) % uint64_t(n));
  }
};

// Owns the coordinate reference and each shape made on it, and frees the shapes before the
// reference they were created with. The members are raw handles, so use one instance in place and
// pass it by reference; a copy would release the same handles again.
struct Shapes {
  KxCoordRef* ref = nullptr;
  std::vector<KxShape> all;
  Shapes() {
    EXPECT_EQ(KxCoordRefCreate(&ref), 0);
    // Origin 0 and one unit per coordinate make the numbers in the WKT equal to the system units
    // of the envelopes, cells and bound values, so the expectations can be worked out from the
    // texts directly.
    EXPECT_EQ(KxCoordRefSetOriginsUnits(ref, 0, 0, 1, 0, 1, 0, 1), 0);
  }
  ~Shapes() {
    for (KxShape s : all) KxShapeFree(s);
    KxCoordRefFree(ref);
  }
  // The handle returned stays owned by this object and is valid until it is destroyed. Failures
  // are reported with EXPECT, since the ASSERT macros of the test library can only be used in
  // functions returning void.
  KxShape make(const std::string& wkt) {
    KxShape s = nullptr;
    EXPECT_EQ(KxShapeCreate(ref, &s), 0);
    int32_t kind = 0;
    EXPECT_EQ(KxShapeFromText(0, wkt.c_str(), &kind, s), 0) << wkt;
    // The callers read minx to maxy straight from the handle, for the search's filter envelope and
    // for the index cells, so this has to be done before the shape is given out.
    EXPECT_EQ(KxsNvelop(s), 0);
    all.push_back(s);
    return s;
  }
};

// One coordinate pair of a WKT text, x first.
std::string pt(int64_t x, int64_t y) { return std::to_string(x) + " " + std::to_string(y); }

// Points, lines, triangles and a few large areas over 5000 x 5000 units.
std::vector<std::string> shape_texts(int count) {
  // The generator is local and starts from the same seed on each call, and i % 5 picks the sort of
  // shape, so a count of 300 gives 60 of each. Adding a draw anywhere shifts the shapes that
  // follow it, and with them the sets the search test compares.
  Lcg r;
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) {
    const int64_t x = r.next(5000), y = r.next(5000);
    switch (i % 5) {
      case 0:
        out.push_back("POINT (" + pt(x, y) + ")");
        break;
      case 1:
        // A line may run up to 300 units below its start, so y can go negative, while x never
        // drops below 0. Either offset may also be 0, which makes horizontal and vertical lines
        // possible.
        out.push_back("LINESTRING (" + pt(x, y) + ", " + pt(x + r.next(600), y + r.next(600) - 300) + ")");
        break;
      case 2: {
        // The 1 + keeps width and height above zero, so the ring always encloses an area. The
        // first point is written again at the end because a WKT polygon ring has to be closed.
        const int64_t w = 1 + r.next(400), h = 1 + r.next(400);
        out.push_back("POLYGON ((" + pt(x, y) + ", " + pt(x + w, y) + ", " + pt(x, y + h) + ", " + pt(x, y) + "))");
        break;
      }
      case 3: {
        const int64_t w = 1 + r.next(150);
        out.push_back("POLYGON ((" + pt(x, y) + ", " + pt(x + w, y) + ", " + pt(x + w, y + w) + ", " + pt(x, y + w) +
                      ", " + pt(x, y) + "))");
        break;
      }
      default: {
        // Sides of 800 to 3299 units. With w = 3000 the envelope touches at least 3000 / 400 + 1 =
        // 8 level-2 cells in each direction, 64 in all, which is past the 60 cells the search test
        // allows. Smaller ones stay below the limit and get ordinary level-2 rows, so both sorts
        // occur.
        const int64_t w = 800 + r.next(2500);  // many cells: the overflow row
        out.push_back("POLYGON ((" + pt(x, y) + ", " + pt(x + w, y + w / 3) + ", " + pt(x + w / 4, y + w) + ", " +
                      pt(x, y) + "))");
      }
    }
  }
  return out;
}

// The layer in system units (origin 0, one unit per coordinate), grid sizes 100 and 400.
class MssGridSearchRun : public msstest::GridLayerTest {
 protected:
  // With one unit per coordinate, the grid sizes 100 and 400 are system units as they stand. The
  // stream is given record_ as the place for its fetched shapes, so a test reads a row from
  // record_ after db_grid_search_fetch. Call this first: filter_by and the stream settings need
  // the stream it opens.
  void open_layer(int32_t eflags) {
    msstest::GridLayer g;
    g.gsize1 = 100, g.gsize2 = 400, g.xyunits = 1, g.eflags = eflags;
    open_with(g);
    stream_->shape_record = &record_;
    record_.coordref = layer_->coordref;
  }
  // Releases the filters, the shape record, the stream and the instance.
  void release_run() {
    // Runs a second time from TearDown after a test that ended with reset_run, so each part is put
    // back to its empty state once released. The filter records are freed only if filter_by made
    // some.
    if (group_.records) db_spatial_filters_free(group_.count, group_.filters, group_.records);
    group_ = SPATIAL_FILTER_GROUP{};
    MUB_comp_feature_free(&record_);
    record_ = COMPRESSED_FEATURE{};
    // The stream still points at group_, a member of this fixture, so the link is cut before the
    // stream is released.
    if (stream_) stream_->common.spatial_filters = nullptr;
    release_stream();
  }
  // The same, ready for the next open.
  void reset_run() {
    // Tests that loop over cases call this at the end of each round. What a round needs from the
    // driver, such as its faults or its list of statements, has to be read before, as the script
    // is cleared here.
    release_run();
    close();
    odbc_.reset();
  }
  // Our own release comes first because it still works on the stream, before the base class takes
  // the rest down.
  void TearDown() override {
    release_run();
    msstest::GridLayerTest::TearDown();
  }
  // One intersects filter on the shape; the stream's filter envelope is its envelope.
  void filter_by(KxShape shape) {
    // Starts from an empty filter so that nothing of an earlier round remains. The filter stores
    // the shape's handle, not a copy made here, so the Shapes object that made it has to live
    // through the fetches.
    filter_ = QO_FILTER{};
    filter_.filter_kind = QO_FILTER_KIND_SHAPE;
    filter_.shape = shape;
    filter_.method = 2;
    filter_.truth = 1;
    // A failing ASSERT leaves only this helper and not the calling test, which then runs on
    // without a filter; the failure is still recorded.
    ASSERT_EQ(db_spatial_filters_make(1, &filter_, &group_.records), 0);
    group_.count = 1;
    group_.filters = &filter_;
    stream_->common.spatial_filters = &group_;
    // Stored as minx, miny, maxx, maxy, the order db_grid_search_values takes. These four numbers
    // decide the candidates, while the shape itself decides which of them the fetch returns.
    stream_->filter_envelope[0] = shape->minx, stream_->filter_envelope[1] = shape->miny;
    stream_->filter_envelope[2] = shape->maxx, stream_->filter_envelope[3] = shape->maxy;
  }

  COMPRESSED_FEATURE record_{};
  QO_FILTER filter_{};
  SPATIAL_FILTER_GROUP group_{};
};

// The search of layer 7 by kind, two levels, no query columns.
MssGridSearchQuery layer7(int32_t kind) {
  MssGridSearchQuery q;
  q.kind = kind;
  q.levels = 2;
  q.spatial_column = u"SHAPE";
  q.index_table = u"gisdb.EDITOR1.s7";
  q.feature_table = u"gisdb.EDITOR1.f7";
  q.layer_table = u"gisdb.EDITOR1.PARCELS";
  return q;
}

// The result columns of a kind-3 search.
void shape_columns(vyr::odbc::ScriptedOdbc& odbc) {
  for (const char* c : {"eminx", "eminy", "emaxx", "emaxy", "F_fid", "F_numofpts"}) odbc.column(c, SQL_INTEGER, 10, 0, false);
  odbc.column("F_entity", SQL_SMALLINT, 5, 0, false);
  odbc.column("F_points", SQL_VARBINARY, 0, 0, true);
}

// The rows the statement's conditions select from the index rows, by the values bound
// in the statement's order; each feature once.
std::set<int64_t> selected(const std::vector<MssGridCell>& index, const std::vector<int64_t>& v, int32_t levels) {
  std::set<int64_t> ids;
  // Envelopes that only touch count as meeting, as the comparisons include equality. The values at
  // this offset are the search's maximum x and y, then its minimum x and y.
  auto meets = [&](const MssGridCell& c, size_t at) {
    return c.eminx <= v[at] && c.eminy <= v[at + 1] && c.emaxx >= v[at + 2] && c.emaxy >= v[at + 3];
  };
  for (const MssGridCell& c : index) {
    size_t at = 0;
    for (int32_t k = 0; k < levels; ++k) {
      if (c.gx >= v[at] && c.gx <= v[at + 1] && c.gy >= v[at + 2] && c.gy <= v[at + 3] && meets(c, at + 4))
        ids.insert(c.fid);
      // Keeps step with the marker order: level 1 takes values 0 to 7, the overflow rows 8 to 11,
      // and level 2 starts at 12. Changing one advance without the statement would compare cells
      // with envelope values.
      at += 8;
      if (k == 0) {
        if (c.gx < 0 && c.gy < 0 && meets(c, at)) ids.insert(c.fid);
        at += 4;
      }
    }
  }
  return ids;
}

// Works in three stages: the index rows are computed for 300 shapes, the bound values select
// candidates from them, and those candidates are played back as the result of the statement. The
// fetch must then return what a direct relation test of all 300 shapes accepts, no more and no
// fewer.
TEST_F(MssGridSearchRun, CandidatesHoldEveryShapeTheFilterMeetsAndTheFetchKeepsExactlyThose) {
  const int32_t eflags = 0x1000000 | 0x2 | 0x4 | 0x10;
  open_layer(eflags);
  Shapes shapes;
  const std::vector<std::string> texts = shape_texts(300);
  // Feature ids are the position in this vector plus 1, here and in the loops below, so id - 1
  // leads back to the shape.
  std::vector<KxShape> features;
  for (const std::string& t : texts) features.push_back(shapes.make(t));
  KxShape search = shapes.make("POLYGON ((1200 900, 3300 1500, 2600 3400, 1500 2600, 1200 900))");
  filter_by(search);

  // The index the engine writes for these features (grid 100 and 400, at most 60 cells),
  // by envelopes and by shapes.
  const MssGridRule rule{{100, 400, 0}, 60, true};
  std::vector<MssGridCell> index, sparse_index;
  int overflow = 0;
  for (size_t i = 0; i < features.size(); ++i) {
    const int64_t e[4] = {features[i]->minx, features[i]->miny, features[i]->maxx, features[i]->maxy};
    // The same vector serves both calls, so the cells by envelope are copied into index before the
    // vector is passed on for the cells by shape.
    std::vector<MssGridCell> cells;
    ASSERT_EQ(db_spix_feature_cells(rule, int64_t(i + 1), e, &cells), 0);
    // An overflow feature has a single row in the cell -1. The count is asserted after the loop,
    // as otherwise the overflow branch of the statement could go untested without anyone noticing.
    overflow += cells.size() == 1 && cells[0].gx == -1;
    index.insert(index.end(), cells.begin(), cells.end());
    ASSERT_EQ(S_calc_sparse_cells(rule, int64_t(i + 1), e, features[i], &cells), 0);
    sparse_index.insert(sparse_index.end(), cells.begin(), cells.end());
  }
  ASSERT_GT(overflow, 10) << "the overflow rows are searched too";

  // What an exact relation test accepts.
  std::set<int64_t> exact;
  // KxsSrchComp returns 0 for a shape that meets the search shape. The record is reused for all
  // features and released once after the loop.
  KxSearchRecord rec{};
  rec.shape = search;
  for (size_t i = 0; i < features.size(); ++i)
    if (KxsSrchComp(&rec, features[i], KX_SM_INTERSECTS, nullptr, nullptr, 0) == 0) exact.insert(int64_t(i + 1));
  KxsSearchRecordRelease(&rec);
  ASSERT_GT(exact.size(), 20u);

  const int64_t grid[3] = {100, 400, 0};
  const std::vector<int64_t> values = db_grid_search_values(grid, stream_->filter_envelope);
  const std::set<int64_t> candidates = selected(index, values, 2);
  // This is the direction that matters for correct results: the fetch can only drop candidates, so
  // a shape missing here could never be found again. It must hold for both ways of computing the
  // cells, since either may have filled the index.
  for (int64_t id : exact) EXPECT_TRUE(candidates.count(id)) << "feature " << id << " is not a candidate";
  const std::set<int64_t> sparse_candidates = selected(sparse_index, values, 2);
  for (int64_t id : exact)
    EXPECT_TRUE(sparse_candidates.count(id)) << "feature " << id << " is not a candidate by its shape's cells";
  EXPECT_LT(candidates.size(), features.size()) << "the index narrows the search";
  // At least one candidate must be turned down by the exact test. If the two sets were equal, a
  // fetch that accepted each row unseen would pass as well.
  EXPECT_GT(candidates.size(), exact.size()) << "some candidates fail the exact test";

  // The search runs them through the scripted driver and fetches the accepted ones.
  odbc_.expect(N16(db_grid_search_statement(layer7(kGridKindFeature)).sql).c_str());
  // The search envelope is 1200, 900 to 3300, 3400. Level 1 gives 12 to 33 and 9 to 34; level 2
  // gives 1200 / 400 = 3 to 8 and 900 / 400 = 2 to 8, each added to 16777216. The numbers are
  // written out here so that they do not depend on db_grid_search_values.
  odbc_.binds({"12", "33", "9", "34", "3300", "3400", "1200", "900", "3300", "3400", "1200", "900", "16777219", "16777224", "16777218", "16777224", "3300", "3400", "1200", "900"});
  shape_columns(odbc_);
  for (int64_t id : candidates) {
    KxShape f = features[size_t(id - 1)];
    // Compressing has to come before the row is built, because the points column is filled from
    // the data and data_size it leaves in the shape. The flags are those of the opened layer.
    ASSERT_EQ(MUB_feature_compress(f, eflags), 0);
    odbc_.row_bytes({std::to_string(f->minx), std::to_string(f->miny), std::to_string(f->maxx),
                     std::to_string(f->maxy), std::to_string(id), std::to_string(f->numofpts),
                     std::to_string(f->entity), std::string(reinterpret_cast<char*>(f->data), size_t(f->data_size))});
  }
  stream_->business_table_needed = 0;
  stream_->full_shape_fetch = 1;  // the layer holds more than points
  ASSERT_EQ(db_grid_search_prepare(stream_), 0);
  EXPECT_EQ(stream_->fetch_kind, kGridKindFeature);
  std::set<int64_t> fetched;
  for (;;) {
    // The odd start value shows whether the fetch wrote a result: in the check below, one of the
    // two accepting bits must be set, either the relation holding or the envelope having been
    // enough to prove it.
    int32_t result = -7;
    int64_t id = 0;
    const int rc = db_grid_search_fetch(stream_, &result, &id);
    // Only the end of the rows leaves the loop; any other code stops the test, so an error cannot
    // pass for a short result.
    if (rc == QO_NO_MORE_ROWS) break;
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(record_.fid, id);
    EXPECT_NE(result & (KX_RESULT_HOLDS | DB_SPATIAL_ENVELOPE_PROVEN), 0) << "feature " << id << ": " << result;
    EXPECT_TRUE(fetched.insert(id).second) << "feature " << id << " came twice";
  }
  EXPECT_EQ(fetched, exact);
  std::string bound;
  // The driver's log numbers the parameters from 1, so value 0 of the vector appears as 1=12. This
  // ties the values used for the selection above to the ones actually bound.
  for (size_t i = 0; i < values.size(); ++i) bound += std::to_string(i + 1) + "=" + std::to_string(values[i]) + ";";
  EXPECT_NE(odbc_.params_log().find(bound + "\n"), std::string::npos) << odbc_.params_log();
}

// Points-only layers: the index row alone gives the point (emaxx, emaxy).
TEST_F(MssGridSearchRun, PointsOnlySearchRebuildsEachPointFromItsIndexRow) {
  // 32-bit index values, and 64-bit ones (layer flag 0x80) beyond 2^31.
  const struct {
    // The second layer scales each coordinate by 10000000, so 1000 becomes 10000000000, which does
    // not fit in 32 bits. The index columns are then described to the driver as 64-bit integers,
    // and a value cut off anywhere on the way would change the point compared at the end.
    int32_t eflags;
    int64_t scale;
    int sql_type;
  } layers[] = {{0x1000000 | 0x2, 1, SQL_INTEGER}, {0x1000000 | 0x2 | 0x80, 10000000, SQL_BIGINT}};
  for (const auto& l : layers) {
    SCOPED_TRACE(l.scale);
    open_layer(l.eflags);
    Shapes shapes;
    auto v = [&](int64_t n) { return std::to_string(n * l.scale); };
    filter_by(shapes.make("POLYGON ((0 0, " + v(1000) + " 0, " + v(1000) + " " + v(1000) + ", 0 0))"));
    odbc_.expect(N16(db_grid_search_statement(layer7(kGridKindPoints)).sql).c_str());
    // the search shape's cells: level 1 (grid size 100) 0 to its last, level 2 (400) from
    // its marker 2^24, each with the envelope's bounds
    const std::string last1 = std::to_string(1000 * l.scale / 100);
    // For scale 1 the last cells are 1000 / 100 = 10 and 16777216 + 1000 / 400 = 16777218. For the
    // large scale they are 100000000 and 16777216 + 25000000 = 41777216.
    const std::string last2 = std::to_string(16777216 + 1000 * l.scale / 400);
    odbc_.binds({"0", last1, "0", last1, v(1000), v(1000), "0", "0", v(1000), v(1000), "0", "0", "16777216", last2,
                 "16777216", last2, v(1000), v(1000), "0", "0"});
    for (const char* c : {"sp_fid", "emaxx", "emaxy"}) odbc_.column(c, l.sql_type, 19, 0, false);
    const std::string rows[3][3] = {{"1", v(900), v(100)},    // inside the triangle
                                    {"2", v(100), v(900)},    // in the envelope, outside the triangle
                                    {"3", v(1000), v(1000)}}; // on its edge
    for (const auto& r : rows) odbc_.row({r[0].c_str(), r[1].c_str(), r[2].c_str()});
    ASSERT_EQ(db_grid_search_prepare(stream_), 0);
    EXPECT_EQ(stream_->fetch_kind, kGridKindPoints);
    std::vector<std::string> got;
    int64_t id = 0;
    // The loop ends at any code other than 0, so a failure shows up as missing points in the
    // comparison below. The result pointer may be null when the caller does not want to know how
    // the filter decided.
    while (db_grid_search_fetch(stream_, nullptr, &id) == 0) {
      double xy[2] = {};
      // The fetch leaves a compressed record, which has to be unpacked before its points can be
      // read. The doubles hold these whole numbers exactly, even at the large scale, so converting
      // them back loses nothing.
      ASSERT_EQ(MUB_feature_uncompress(1, &record_, layer_), 0);
      ASSERT_EQ(KxShapeGetAllPoints(&record_, nullptr, nullptr, xy, nullptr, nullptr), 0);
      got.push_back(std::to_string(id) + ":" + std::to_string(int64_t(xy[0])) + "," + std::to_string(int64_t(xy[1])));
      EXPECT_EQ(record_.numofpts, 1);
    }
    EXPECT_EQ(got, (std::vector<std::string>{"1:" + v(900) + "," + v(100), "3:" + v(1000) + "," + v(1000)}));
    EXPECT_EQ(odbc_.faults(), "");
    reset_run();
  }
}

// A points-only statement that the DBMS refuses for an unknown column is built once more
// with the feature table, and its rows are read as kind 3.
TEST_F(MssGridSearchRun, UnknownColumnAtTheFirstExecutionRetriesWithFullShapes) {
  // With flag 0x2 alone the first choice is kind 10, which reads the envelope columns from the
  // index table only.
  open_layer(0x1000000 | 0x2);
  Shapes shapes;
  KxShape search = shapes.make("POLYGON ((0 0, 1000 0, 1000 1000, 0 0))");
  filter_by(search);
  odbc_.expect(N16(db_grid_search_statement(layer7(kGridKindPoints)).sql).c_str());
  odbc_.binds({"0", "10", "0", "10", "1000", "1000", "0", "0", "1000", "1000", "0", "0", "16777216", "16777218", "16777216", "16777218", "1000", "1000", "0", "0"});
  odbc_.fail("42S22", 207, "Invalid column name 'emaxx'.");
  odbc_.expect(N16(db_grid_search_statement(layer7(kGridKindFeature)).sql).c_str());
  // The second statement has the same 20 envelope markers as the first, so the same values must be
  // bound anew after the failure.
  odbc_.binds({"0", "10", "0", "10", "1000", "1000", "0", "0", "1000", "1000", "0", "0", "16777216", "16777218", "16777216", "16777218", "1000", "1000", "0", "0"});
  shape_columns(odbc_);
  KxShape point = shapes.make("POINT (900 100)");
  ASSERT_EQ(MUB_feature_compress(point, 0x1000000 | 0x2), 0);
  // Envelope, id, point count, entity and points in the order of shape_columns: the row fits only
  // a reader that has switched to kind 3, since kind 10 would take the first column for the id.
  odbc_.row_bytes({"900", "100", "900", "100", "8", "1", "1",
                   std::string(reinterpret_cast<char*>(point->data), size_t(point->data_size))});
  ASSERT_EQ(db_grid_search_prepare(stream_), 0);
  int64_t id = 0;
  ASSERT_EQ(db_grid_search_fetch(stream_, nullptr, &id), 0);
  EXPECT_EQ(id, 8);
  // Checked after the first fetch, so the test does not fix whether the prepare or the fetch
  // repeats the statement. The full_shape_fetch flag stays set on the stream, which makes the
  // change last beyond this one statement.
  EXPECT_EQ(stream_->fetch_kind, kGridKindFeature);
  EXPECT_EQ(stream_->full_shape_fetch, 1);
  EXPECT_EQ(db_grid_search_fetch(stream_, nullptr, &id), QO_NO_MORE_ROWS);
}

// Stands in for the registration lookup: it gives id 3 for whatever name is asked and sends no
// statement, so the script need not hold one.
int32_t parcels_registration(void*, const VYRWCHAR*, DB_REGINFO* out) {
  out->registration_id = 3;
  out->object_flags = 0;
  return 0;
}

// A query with attributes and a condition reads the business table (kind 4), its grid
// columns after the query's own, and takes the layer keyword's search hint.
TEST_F(MssGridSearchRun, BusinessTableSearchWithTheKeywordsHint) {
  open_layer(0x1000000 | 0x2 | 0x10);
  // Copies the 10 characters without a terminator, so the buffer has to hold a zero behind them
  // already. A longer keyword needs the count changed with it.
  std::u16string(u"PARCELS_KW").copy(layer_->layer_config, 10);
  inst_->common.hooks.registration_by_name_hook = &parcels_registration;
  Shapes shapes;
  filter_by(shapes.make("POLYGON ((0 0, 1000 0, 1000 1000, 0 0))"));
  stream_->query_info = new MssQueryInfo();
  stream_->query_info->tables = {u"PARCELS"};
  stream_->query_info->columns = {u"NAME", u"SHAPE"};
  stream_->query_info->where = u"NAME = 'Main St'";
  MssGridSearchQuery q = layer7(kGridKindBusiness);
  q.layer_table = u"PARCELS";
  q.tables = stream_->query_info->tables;
  q.columns = stream_->query_info->columns;
  q.where = stream_->query_info->where;
  // The hint is looked up before the search statement is sent, for the layer's keyword together
  // with DEFAULTS. The value found is then appended to the search as OPTION (MAXDOP 1), behind the
  // condition.
  odbc_.expect(
      "SELECT keyword, parameter_name, config_string FROM gisdb.vyr.VYR_dbtune where keyword = ? OR keyword = ? ORDER "
      "BY parameter_name");
  odbc_.binds({"PARCELS_KW", "DEFAULTS"});
  odbc_.row({"PARCELS_KW", "SPATIALQUERY_HINT", "MAXDOP 1"});
  const std::string sql = N16(db_grid_search_statement(q).sql) + " OPTION (MAXDOP 1)";
  odbc_.expect(sql.c_str());
  odbc_.binds({"0", "10", "0", "10", "1000", "1000", "0", "0", "1000", "1000", "0", "0", "16777216", "16777218", "16777216", "16777218", "1000", "1000", "0", "0"});
  odbc_.column("NAME", SQL_WVARCHAR, 40, 0, true);
  odbc_.column("SHAPE", SQL_INTEGER, 10, 0, true);
  shape_columns(odbc_);
  KxShape point = shapes.make("POINT (900 100)");
  ASSERT_EQ(MUB_feature_compress(point, 0x1000000 | 0x2), 0);
  odbc_.row_bytes({"Main St", "8", "900", "100", "900", "100", "8", "1", "1",
                   std::string(reinterpret_cast<char*>(point->data), size_t(point->data_size))});
  // Unlike db_grid_search_prepare, which the other tests give a ready business_table_needed, this
  // entry works the flag out itself. The query has the attribute NAME and a condition, so the flag
  // becomes 1 and the kind 4.
  ASSERT_EQ(db_stream_run_grid_search(stream_), 0);
  EXPECT_EQ(stream_->business_table_needed, 1);
  EXPECT_EQ(stream_->fetch_kind, kGridKindBusiness);
  int64_t id = 0;
  ASSERT_EQ(db_grid_search_fetch(stream_, nullptr, &id), 0);
  EXPECT_EQ(id, 8);
  EXPECT_EQ(record_.minx, 900);
  EXPECT_EQ(db_grid_search_fetch(stream_, nullptr, &id), QO_NO_MORE_ROWS);
  // The hook is taken out again so that closing the instance does not call into this test.
  inst_->common.hooks.registration_by_name_hook = nullptr;
}

// The search statement names the layer's table as the layer query's FROM list leaves it
// in scope: a lone table without its alias, written so in the FROM list too; the alias
// written behind it among several tables; its name when it is not the first table.
TEST_F(MssGridSearchRun, ConditionsNameTheLayerTableAsItIsInScope) {
  const std::string cells = " (" + kLevel1 + " UNION ALL " + level(2) + ") SS_ ";
  const std::string shapes = "(SELECT DISTINCT SS_.sp_fid,SS_.eminx,SS_.eminy,SS_.emaxx,SS_.emaxy FROM " + cells +
                             ") S_ ";
  const std::string points = "(SELECT DISTINCT SS_.sp_fid,SS_.emaxx,SS_.emaxy FROM " + cells + ") S_ ";
  // Each case differs in how the FROM list leaves the layer's table reachable. The name chosen
  // shows up in the link to the candidates: PARCELS.SHAPE or p.SHAPE = S_.sp_fid, and S_.sp_fid =
  // PARCELS.SHAPE for points.
  const struct {
    const char* what;
    int32_t eflags;
    std::vector<std::u16string> tables, columns;
    std::u16string where;
    std::string sql;
  } cases[] = {
      {"a lone aliased table", 0x2000000 | 0x10, {u"PARCELS p"}, {u"NAME", u"SHAPE"}, u"NAME <> 'x'",
       "SELECT NAME,SHAPE," + kShapeColumns + " FROM " + shapes +
           ", PARCELS, gisdb.EDITOR1.f7 SHAPE  WHERE S_.sp_fid = SHAPE.fid  AND PARCELS.SHAPE = S_.sp_fid AND "
           "(NAME <> 'x')"},
      {"an aliased layer table among two", 0x2000000 | 0x10, {u"PARCELS p", u"OWNERS o"},
       {u"p.NAME", u"o.NAME", u"p.SHAPE"}, u"p.OWNER_ID = o.ID",
       "SELECT p.NAME,o.NAME,p.SHAPE," + kShapeColumns + " FROM " + shapes +
           ", PARCELS p, OWNERS o, gisdb.EDITOR1.f7 SHAPE  WHERE S_.sp_fid = SHAPE.fid  AND p.SHAPE = S_.sp_fid AND "
           "(p.OWNER_ID = o.ID)"},
      {"the layer table second among two", 0x2000000 | 0x10, {u"OWNERS", u"PARCELS"},
       {u"OWNERS.NAME", u"PARCELS.SHAPE"}, u"PARCELS.OWNER_ID = OWNERS.ID",
       "SELECT OWNERS.NAME,PARCELS.SHAPE," + kShapeColumns + " FROM " + shapes +
           ", OWNERS, PARCELS, gisdb.EDITOR1.f7 SHAPE  WHERE S_.sp_fid = SHAPE.fid  AND PARCELS.SHAPE = S_.sp_fid AND "
           "(PARCELS.OWNER_ID = OWNERS.ID)"},
      {"a lone aliased table of points", 0x2000000 | 0x2, {u"PARCELS p"}, {u"NAME", u"SHAPE"}, u"NAME <> 'x'",
       "SELECT NAME,SHAPE,S_.sp_fid,S_.emaxx,S_.emaxy  FROM " + points +
           ", PARCELS WHERE S_.sp_fid = PARCELS.SHAPE AND (NAME <> 'x')"},
  };
  // Statements are gathered from all the cases and parsed together at the end. Each round has to
  // add its own before reset_run clears the driver.
  std::string statements;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    open_layer(c.eflags);
    Shapes shapes_of;
    filter_by(shapes_of.make("POLYGON ((0 0, 1000 0, 1000 1000, 0 0))"));
    stream_->query_info = new MssQueryInfo();
    MssQueryInfo& info = *stream_->query_info;
    info.tables = c.tables;
    info.columns = c.columns;
    info.where = c.where;
    // The layer query's record of the same query, as its init leaves it.
    info.layer_sql = std::make_shared<MssLayerSql>();
    info.layer_sql->inst = inst_;
    info.layer_sql->user = u"EDITOR1";
    info.layer_sql->layer = layer_;
    // The layer query's record must list the same tables as the query info, since the name in
    // scope is found from that list.
    info.layer_sql->tables = c.tables;
    stream_->business_table_needed = 1;
    odbc_.expect(c.sql.c_str());
    // EXPECT rather than ASSERT, so a failing case still reaches reset_run and the next one starts
    // clean.
    EXPECT_EQ(db_grid_search_prepare(stream_), 0);
    EXPECT_EQ(odbc_.faults(), "");
    statements += odbc_.statements();
    reset_run();
  }
  std::string why;
  EXPECT_TRUE(msstest::tsql_grammar_accepts(statements, dir_, &why)) << why;
}

// A query with a join list reads it as one more table reference behind the candidates;
// the caller's markers (in the ON text, the condition and the order-by) follow the
// envelope markers and are bound with the caller's types and values in that order.
TEST_F(MssGridSearchRun, JoinsAndTheCallersMarkersFollowTheEnvelopeMarkers) {
  const std::string cells = " (" + kLevel1 + " UNION ALL " + level(2) + ") SS_ ";
  const std::string shapes = "(SELECT DISTINCT SS_.sp_fid,SS_.eminx,SS_.eminy,SS_.emaxx,SS_.emaxy FROM " + cells +
                             ") S_ ";
  // The 20 values for two levels over the envelope 0, 0 to 1000, 1000: cells 0 to 10 at level 1,
  // the overflow rows' envelope, and cells 0 to 1000 / 400 = 2 at level 2, counted from 16777216.
  const std::vector<std::string> envelope = {"0",        "10",       "0",    "10",   "1000", "1000", "0",
                                             "0",        "1000",     "1000", "0",    "0",    "16777216",
                                             "16777218", "16777216", "16777218", "1000", "1000", "0", "0"};
  // The parameter values hold the addresses of these locals, so the variables have to stay in
  // place until the statement has run.
  int32_t min_area = 50;
  std::u16string owner = u"Main St";
  DB_INPUT_DESC types[] = {{DB_CT_INTEGER, 4}, {DB_CT_NSTRING, 16}};
  DB_PARAM_VALUE values[] = {{&min_area, DB_IND_VALUE}, {owner.data(), DB_IND_VALUE}};
  const struct {
    const char* what;
    std::vector<MssQueryJoin> joins;
    // An operand of kind none on the left continues the chain: the cross join of the second case
    // attaches to the result of the join before it, so the statement writes no second left table.
    std::u16string where;
    int16_t parameters;
    std::string from;
    std::vector<std::string> callers;
  } cases[] = {
      {"an inner join with a marker in its ON text",
       {{DB_JOIN_ITEM_TABLE, u"PARCELS p", DB_JOIN_INNER, u"", u"ON o.ID = p.OWNER_ID AND p.AREA > ?",
         DB_JOIN_ITEM_TABLE, u"OWNERS o"}},
       u"o.NAME = ?", 2,
       ", gisdb.EDITOR1.f7 SHAPE , PARCELS p INNER  JOIN  OWNERS o ON o.ID = p.OWNER_ID AND p.AREA > ? WHERE "
       "S_.sp_fid = SHAPE.fid  AND p.SHAPE = S_.sp_fid AND (o.NAME = ?)",
       {"50", "Main St"}},
      {"a left outer join to a literal subquery, then a cross join",
       {{DB_JOIN_ITEM_TABLE, u"PARCELS p", DB_JOIN_LEFT_OUTER, u"", u"ON z.PID = p.ID", DB_JOIN_ITEM_LITERAL,
         u"(SELECT PID FROM ZONES) z"},
        {DB_JOIN_ITEM_NONE, u"", DB_JOIN_CROSS, u"", u"", DB_JOIN_ITEM_TABLE, u"OWNERS o"}},
       u"", 0,
       ", gisdb.EDITOR1.f7 SHAPE , PARCELS p LEFT OUTER  JOIN (SELECT PID FROM ZONES) z ON z.PID = p.ID CROSS JOIN  "
       "OWNERS o WHERE S_.sp_fid = SHAPE.fid  AND p.SHAPE = S_.sp_fid",
       {}},
  };
  std::string statements;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    open_layer(0x2000000 | 0x10);
    Shapes shapes_of;
    filter_by(shapes_of.make("POLYGON ((0 0, 1000 0, 1000 1000, 0 0))"));
    stream_->query_info = new MssQueryInfo();
    MssQueryInfo& info = *stream_->query_info;
    info.tables = {u"PARCELS p", u"OWNERS o"};
    info.columns = {u"p.NAME", u"o.NAME", u"p.SHAPE"};
    info.where = c.where;
    info.joins = c.joins;
    info.layer_sql = std::make_shared<MssLayerSql>();
    info.layer_sql->inst = inst_;
    info.layer_sql->user = u"EDITOR1";
    info.layer_sql->layer = layer_;
    info.layer_sql->tables = info.tables;
    stream_->parameter_count = c.parameters;
    stream_->parameter_types = types;
    stream_->parameter_values = values;
    stream_->business_table_needed = 1;
    const std::string sql = "SELECT p.NAME,o.NAME,p.SHAPE," + kShapeColumns + " FROM " + shapes + c.from;
    odbc_.expect(sql.c_str());
    std::vector<std::string> binds = envelope;
    // The marker in the ON text stands ahead of the one in the condition, so 50 is bound as
    // parameter 21 and the name as 22. Binding them in the wrong order would also mix up an
    // integer and a string type.
    binds.insert(binds.end(), c.callers.begin(), c.callers.end());
    odbc_.binds(binds);
    for (const char* name : {"NAME", "NAME"}) odbc_.column(name, SQL_WVARCHAR, 40, 0, true);
    odbc_.column("SHAPE", SQL_INTEGER, 10, 0, true);
    shape_columns(odbc_);
    ASSERT_EQ(db_grid_search_prepare(stream_), 0);
    int64_t id = 0;
    // No rows are scripted: the case is about the statement text and its bound values, and the
    // fetch need only report the end.
    EXPECT_EQ(db_grid_search_fetch(stream_, nullptr, &id), QO_NO_MORE_ROWS);
    EXPECT_EQ(odbc_.faults(), "");
    statements += odbc_.statements();
    // The stream must not keep pointers to the test's own arrays when it is released, so they are
    // taken back before reset_run.
    stream_->parameter_count = 0;
    stream_->parameter_types = nullptr;
    stream_->parameter_values = nullptr;
    reset_run();
  }
  std::string why;
  EXPECT_TRUE(msstest::tsql_grammar_accepts(statements, dir_, &why)) << why;
}

// A layer table read in a version: the search reads the candidates out of the state's
// read made for its kind (each branch joining the cells, both bound with the same
// envelope), by the read's alias; the other tables stand as the layer query writes them
// and the caller's texts name the versioned table by its alias. A versioned query with
// pieces the search does not write (a keyset) runs its own statement.
TEST_F(MssGridSearchRun, AVersionedLayerTableGivesItsCandidatesOutOfItsStateRead) {
  const std::string cells = " (" + kLevel1 + " UNION ALL " + level(2) + ") SS_ ";
  // The state's read of PARCELS as the versioned-read writer gives it for a kind (its
  // base and adds branches), its markers the cells' of both.
  auto state_read = [&](int32_t kind) {
    const bool points = kind == kGridKindPoints || kind == kGridKindPointsBusiness;
    // What the state read hands outward depends on the kind. Kind 4 needs the envelope but no
    // sp_fid, since v.SHAPE links to the feature table; kind 3 needs both; the points kinds need
    // sp_fid and the upper corner, which is the point itself.
    const std::string carried = kind == kGridKindFeature    ? ",S_.sp_fid,S_.eminx,S_.eminy, S_.emaxx,S_.emaxy "
                                : kind == kGridKindBusiness ? ",S_.eminx,S_.eminy, S_.emaxx,S_.emaxy "
                                                            : ",S_.sp_fid,S_.emaxx,S_.emaxy ";
    auto branch = [&](const std::string& a, const std::string& table) {
      return "SELECT " + a + ".OBJECTID," + a + ".NAME," + a + ".OWNER_ID," + a + ".SHAPE" + carried + "FROM " + table +
             " " + a + " INNER JOIN (SELECT DISTINCT SS_.sp_fid," + (points ? "" : "SS_.eminx,SS_.eminy,") +
             "SS_.emaxx,SS_.emaxy FROM " + cells + ") S_ ON S_.sp_fid = " + a + ".SHAPE";
    };
    // Two branches, each with its own copy of the cell conditions, give 2 x 20 = 40 markers. That
    // is the count recorded in grid_version_markers, and the reason the envelope is bound twice
    // further down.
    return "(" + branch("b", "gisdb.EDITOR1.PARCELS") + " UNION ALL " + branch("a", "gisdb.EDITOR1.a7") + ") v";
  };
  const std::vector<std::string> envelope = {"0",        "10",       "0",    "10",   "1000", "1000", "0",
                                             "0",        "1000",     "1000", "0",    "0",    "16777216",
                                             "16777218", "16777216", "16777218", "1000", "1000", "0", "0"};
  std::u16string owner = u"Main St";
  DB_INPUT_DESC types[] = {{DB_CT_NSTRING, 16}};
  DB_PARAM_VALUE values[] = {{owner.data(), DB_IND_VALUE}};
  // The feature table's columns without the envelope, which comes from the versioned read v and is
  // written ahead of them.
  const std::string cols = ",SHAPE.fid F_fid,SHAPE.numofpts F_numofpts,SHAPE.entity F_entity,SHAPE.points F_points ";
  const struct {
    const char* what;
    int32_t eflags;
    bool business;
    std::vector<std::u16string> tables, columns;
    std::u16string where, order;
    int32_t kind;
    std::string sql;
  } cases[] = {
      {"kind 4: the query's columns first, another table as written", 0x2000000 | 0x10, true,
       {u"PARCELS", u"OWNERS o"}, {u"PARCELS.NAME", u"o.NAME", u"SHAPE"}, u"PARCELS.OWNER_ID = o.ID AND o.NAME = ?",
       u"", kGridKindBusiness,
       "SELECT v.NAME,o.NAME,SHAPE,v.eminx,v.eminy,v.emaxx,v.emaxy " + cols + " FROM  " + state_read(kGridKindBusiness) +
           " , OWNERS o  , gisdb.EDITOR1.f7 SHAPE  WHERE v.SHAPE = SHAPE.fid  AND (v.OWNER_ID = o.ID AND o.NAME = ?)"},
      {"kind 11: points out of the read alone", 0x2000000 | 0x2, true, {u"PARCELS", u"OWNERS o"},
       {u"PARCELS.NAME", u"o.NAME", u"SHAPE"}, u"PARCELS.OWNER_ID = o.ID AND o.NAME = ?", u"",
       kGridKindPointsBusiness,
       "SELECT v.NAME,o.NAME,SHAPE,v.sp_fid,v.emaxx,v.emaxy  FROM  " + state_read(kGridKindPointsBusiness) +
           " , OWNERS o  WHERE v.sp_fid = v.SHAPE  AND (v.OWNER_ID = o.ID AND o.NAME = ?)"},
      {"kind 3: the shapes alone, ordered by their ids", 0x2000000 | 0x10, false, {u"PARCELS"}, {u"SHAPE"}, u"",
       u"ORDER BY PARCELS.SHAPE DESC", kGridKindFeature,
       "SELECT v.eminx,v.eminy,v.emaxx,v.emaxy " + cols + " FROM  " + state_read(kGridKindFeature) +
           "  , gisdb.EDITOR1.f7 SHAPE  WHERE v.sp_fid = SHAPE.fid  ORDER BY v.SHAPE DESC"},
  };
  std::string statements;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    open_layer(c.eflags);
    Shapes shapes_of;
    filter_by(shapes_of.make("POLYGON ((0 0, 1000 0, 1000 1000, 0 0))"));
    stream_->query_info = new MssQueryInfo();
    MssQueryInfo& info = *stream_->query_info;
    info.tables = c.tables;
    info.columns = c.columns;
    info.where = c.where;
    info.order = c.order;
    info.layer_sql = std::make_shared<MssLayerSql>();
    MssLayerSql& ls = *info.layer_sql;
    ls.inst = inst_;
    ls.user = u"EDITOR1";
    ls.layer = layer_;
    ls.tables = info.tables;
    // These lists run parallel to the tables, one entry each, and 0 in versioned means the table
    // is read plainly.
    ls.versioned.assign(c.tables.size(), 0);
    ls.version_aliases.assign(c.tables.size(), u"");
    ls.version_texts.assign(c.tables.size(), u"");
    // The plain read is a marker text that appears in none of the expected statements. If the
    // search took it in place of the read made for its kind, the driver would see a different
    // statement.
    ls.versioned[0] = 12, ls.version_aliases[0] = u"v", ls.version_texts[0] = u"(SELECT 1 AS plain) v";
    ls.grid_version_table = 0, ls.grid_version_layer = layer_->layer_id;
    // The position in this array is the slot of the text for that kind, so the order 3, 4, 10, 11
    // must match the one the search uses to look it up.
    const int32_t kinds[4] = {kGridKindFeature, kGridKindBusiness, kGridKindPoints, kGridKindPointsBusiness};
    for (int k = 0; k < 4; ++k) {
      ls.grid_version_texts[k] = msstest::W(state_read(kinds[k]).c_str());
      ls.grid_version_markers[k] = 40;
    }
    stream_->grid_search = 1;
    ASSERT_TRUE(db_stream_uses_grid_search(stream_));
    stream_->parameter_count = c.where.empty() ? 0 : 1;
    stream_->parameter_types = types;
    stream_->parameter_values = values;
    stream_->business_table_needed = c.business ? 1 : 0;
    const int16_t shape_column = stream_->shape_column;
    // A query for the shape alone needs no business column, so both this and business_table_needed
    // are 0, which leads to kind 3. The old value is put back at the end of the round.
    if (!c.business) stream_->shape_column = 0;  // the shape alone is selected
    odbc_.expect(c.sql.c_str());
    std::vector<std::string> binds = envelope;
    // One set of envelope values for the base branch and one for the adds branch; the caller's
    // value follows as the 41st.
    binds.insert(binds.end(), envelope.begin(), envelope.end());
    if (!c.where.empty()) binds.push_back("Main St");
    odbc_.binds(binds);
    if (c.business) {
      for (const char* name : {"NAME", "NAME"}) odbc_.column(name, SQL_WVARCHAR, 40, 0, true);
      odbc_.column("SHAPE", SQL_INTEGER, 10, 0, true);
    }
    if (c.kind == kGridKindPointsBusiness)
      for (const char* name : {"sp_fid", "emaxx", "emaxy"}) odbc_.column(name, SQL_INTEGER, 10, 0, false);
    else
      shape_columns(odbc_);
    ASSERT_EQ(db_stream_run_grid_search(stream_), 0);
    EXPECT_EQ(stream_->fetch_kind, c.kind);
    int64_t id = 0;
    EXPECT_EQ(db_grid_search_fetch(stream_, nullptr, &id), QO_NO_MORE_ROWS);
    EXPECT_EQ(odbc_.faults(), "");
    statements += odbc_.statements();

    // Pieces the search does not write into a versioned read.
    struct Fallback {
      const char* what;
      std::function<void(MssLayerSql&)> set, undo;
    } fallbacks[] = {
        {"a keyset", [](MssLayerSql& q) { q.keyset.active = true; }, [](MssLayerSql& q) { q.keyset.active = false; }},
        {"no read of the layer's table made", [](MssLayerSql& q) { q.grid_version_table = -1; },
         [](MssLayerSql& q) { q.grid_version_table = 0; }},
        {"another layer's", [](MssLayerSql& q) { q.grid_version_layer = 8; },
         [&](MssLayerSql& q) { q.grid_version_layer = layer_->layer_id; }},
    };
    // Each condition is set by itself and undone at once, and the check after the loop shows the
    // search allowed again. A refusal is therefore due to that one change and not to something
    // left over from the step before.
    for (const Fallback& f : fallbacks) {
      f.set(ls);
      EXPECT_FALSE(db_stream_uses_grid_search(stream_)) << f.what;
      f.undo(ls);
    }
    EXPECT_TRUE(db_stream_uses_grid_search(stream_));
    stream_->grid_search = 0;
    stream_->shape_column = shape_column;
    stream_->parameter_count = 0;
    stream_->parameter_types = nullptr;
    stream_->parameter_values = nullptr;
    reset_run();
  }
  std::string why;
  EXPECT_TRUE(msstest::tsql_grammar_accepts(statements, dir_, &why)) << why;
}

// A versioned search writes the query's join list (last: no table follows an ON text)
// with each table operand as the layer query reads it (the layer table's state read
// holding the envelope markers where it stands), the ON text naming the versioned table
// by its alias; a log file joins its
// data table as LF_, its data id bound ahead of the caller's condition, its ids matched
// against the read's row ids. A log file makes a shapes-only search read the business
// columns (kind 4). A layer table read plainly beside a versioned table is joined by the
// candidate table, which stands first, the other table standing as its read.
TEST_F(MssGridSearchRun, AVersionedSearchWritesTheJoinListAndTheLogFile) {
  const std::string cells = " (" + kLevel1 + " UNION ALL " + level(2) + ") SS_ ";
  // The state's read of PARCELS (one branch here), its markers the cells'.
  const std::string read =
      "(SELECT b.OBJECTID,b.NAME,b.OWNER_ID,b.SHAPE,S_.eminx,S_.eminy, S_.emaxx,S_.emaxy FROM gisdb.EDITOR1.PARCELS b "
      "INNER JOIN (SELECT DISTINCT SS_.sp_fid,SS_.eminx,SS_.eminy,SS_.emaxx,SS_.emaxy FROM " +
      cells + ") S_ ON S_.sp_fid = b.SHAPE) v";
  const std::vector<std::string> envelope = {"0",        "10",       "0",    "10",   "1000", "1000", "0",
                                             "0",        "1000",     "1000", "0",    "0",    "16777216",
                                             "16777218", "16777216", "16777218", "1000", "1000", "0", "0"};
  std::u16string owner = u"Main St";
  DB_INPUT_DESC types[] = {{DB_CT_NSTRING, 16}};
  DB_PARAM_VALUE values[] = {{owner.data(), DB_IND_VALUE}};
  const std::string cols = ",SHAPE.fid F_fid,SHAPE.numofpts F_numofpts,SHAPE.entity F_entity,SHAPE.points F_points ";
  // A read of another versioned table, complete with its alias and without markers, so it adds
  // nothing to the bound values.
  const std::string owners = "(SELECT r.ID,r.NAME FROM gisdb.EDITOR1.OWNERS r WHERE r.STATE = 3) o";
  const struct {
    const char* what;
    std::vector<MssQueryJoin> joins;
    bool log, plain;
    int32_t base_layer;  // above 0: a view layer
    std::vector<std::u16string> columns;
    std::u16string where;
    std::string sql;
    std::vector<std::string> binds;  // after the read's envelope markers
  } cases[] = {
      {"a join list, the versioned table on the right",
       {{DB_JOIN_ITEM_TABLE, u"OWNERS o", DB_JOIN_LEFT_OUTER, u"", u"ON PARCELS.OWNER_ID = o.ID", DB_JOIN_ITEM_TABLE,
         u"PARCELS"}},
       false, false, 0, {u"PARCELS.NAME", u"o.NAME", u"SHAPE"}, u"o.NAME = ?",
       "SELECT v.NAME,o.NAME,SHAPE,v.eminx,v.eminy,v.emaxx,v.emaxy " + cols +
           " FROM  gisdb.EDITOR1.f7 SHAPE , OWNERS o  LEFT OUTER  JOIN  " + read +
           "  ON v.OWNER_ID = o.ID WHERE v.SHAPE = SHAPE.fid  AND (o.NAME = ?)",
       {"Main St"}},
      {"a log file of row ids", {}, true, false, 0, {u"SHAPE"}, u"",
       "SELECT SHAPE,v.eminx,v.eminy,v.emaxx,v.emaxy " + cols + " FROM  " + read +
           " , gisdb.EDITOR1.VYR_logfile_data LF_  , gisdb.EDITOR1.f7 SHAPE  WHERE v.SHAPE = SHAPE.fid  AND "
           "LF_.logfile_data_id = ? AND LF_.vyr_row_id = v.OBJECTID ",
       {"33"}},
      {"the layer table read plainly beside a versioned one", {}, false, true, 0,
       {u"PARCELS.NAME", u"o.NAME", u"SHAPE"}, u"PARCELS.OWNER_ID = o.ID AND o.NAME = ?",
       "SELECT PARCELS.NAME,o.NAME,SHAPE,S_.eminx,S_.eminy,S_.emaxx,S_.emaxy " + cols +
           " FROM (SELECT DISTINCT SS_.sp_fid,SS_.eminx,SS_.eminy,SS_.emaxx,SS_.emaxy FROM " + cells + ") S_ , " +
           owners + " , PARCELS  , gisdb.EDITOR1.f7 SHAPE  WHERE S_.sp_fid = SHAPE.fid  AND PARCELS.SHAPE = S_.sp_fid "
           "AND (PARCELS.OWNER_ID = o.ID AND o.NAME = ?)",
       {"Main St"}},
      {"a view layer's table read plainly: joined for its rows alone, the grid columns first", {}, false, true, 3,
       {u"SHAPE"}, u"",
       "SELECT S_.eminx,S_.eminy,S_.emaxx,S_.emaxy " + cols +
           " FROM (SELECT DISTINCT SS_.sp_fid,SS_.eminx,SS_.eminy,SS_.emaxx,SS_.emaxy FROM " + cells + ") S_ , " +
           owners + " , PARCELS  , gisdb.EDITOR1.f7 SHAPE  WHERE S_.sp_fid = SHAPE.fid  AND PARCELS.SHAPE = S_.sp_fid",
       {}},
  };
  std::string statements;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    open_layer(0x2000000 | 0x10);
    layer_->base_layer_id = c.base_layer;
    Shapes shapes_of;
    filter_by(shapes_of.make("POLYGON ((0 0, 1000 0, 1000 1000, 0 0))"));
    stream_->query_info = new MssQueryInfo();
    MssQueryInfo& info = *stream_->query_info;
    // A join list or the plain case needs two tables; the log file case has PARCELS alone. PARCELS
    // stands last either way, which is what the index taken below relies on.
    info.tables = c.joins.empty() && !c.plain ? std::vector<std::u16string>{u"PARCELS"}
                                              : std::vector<std::u16string>{u"OWNERS o", u"PARCELS"};
    info.columns = c.columns;
    info.where = c.where;
    info.joins = c.joins;
    info.layer_sql = std::make_shared<MssLayerSql>();
    MssLayerSql& ls = *info.layer_sql;
    ls.inst = inst_;
    ls.user = u"EDITOR1";
    ls.layer = layer_;
    ls.tables = info.tables;
    ls.joins = c.joins;
    const size_t at = info.tables.size() - 1;  // PARCELS
    ls.versioned.assign(info.tables.size(), 0);
    ls.version_aliases.assign(info.tables.size(), u"");
    ls.version_texts.assign(info.tables.size(), u"");
    ls.versioned[at] = 12, ls.version_aliases[at] = u"v", ls.version_texts[at] = u"(SELECT 1 AS plain) v";
    ls.grid_version_table = int32_t(at), ls.grid_version_layer = layer_->layer_id;
    // Turns the roles round: OWNERS is now the versioned table and PARCELS is read plainly. With
    // grid_version_table at -1 the search is still used, because a missing state read only rules
    // it out while the layer's own table is versioned.
    if (c.plain) {
      ls.versioned[at] = 0, ls.version_aliases[at] = u"", ls.version_texts[at] = u"";
      ls.versioned[0] = 15, ls.version_aliases[0] = u"o", ls.version_texts[0] = msstest::W(owners.c_str());
      ls.grid_version_table = -1;
    }
    // All four slots get the same text, since the cases that read PARCELS through its state are
    // all kind 4.
    for (int k = 0; k < 4; ++k) ls.grid_version_texts[k] = msstest::W(read.c_str()), ls.grid_version_markers[k] = 20;
    // The data id 33 becomes the parameter right behind the envelope markers, and the row id
    // column named here is the one compared with LF_.vyr_row_id, written as v.OBJECTID through the
    // read's alias.
    if (c.log) {
      ls.has_log = true;
      ls.log.flags = DB_LOG_ROWID;
      ls.log.registration_id = 12;
      ls.log.data_id = 33;
      vyr::core::wcopy(ls.log.table_name, DB_LOG_TABLE_LEN, u"gisdb.EDITOR1.PARCELS");
      vyr::core::wcopy(ls.log.reginfo.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
    }
    stream_->grid_search = 1;
    ASSERT_TRUE(db_stream_uses_grid_search(stream_));
    stream_->parameter_count = c.where.empty() ? 0 : 1;
    stream_->parameter_types = types;
    stream_->parameter_values = values;
    const bool shape_alone = c.columns.size() == 1;
    // The log file case also sets this to 0 and still ends as kind 4: its row ids are matched
    // against the business table, so the search has to read that table whatever the query selects.
    stream_->business_table_needed = shape_alone ? 0 : 1;
    const int16_t shape_column = stream_->shape_column;
    if (shape_alone) stream_->shape_column = 0;  // the shape alone is selected
    odbc_.expect(c.sql.c_str());
    std::vector<std::string> binds = envelope;
    binds.insert(binds.end(), c.binds.begin(), c.binds.end());
    odbc_.binds(binds);
    // For a view layer asked for the shape alone, the business table is joined but none of its
    // columns are selected. The rows then look like those of kind 3, and the stream's kind has to
    // say so or the readers would look for the grid columns too far right.
    const bool view_alone = c.base_layer > 0 && shape_alone;
    for (size_t i = 0; i + 1 < c.columns.size(); ++i) odbc_.column("NAME", SQL_WVARCHAR, 40, 0, true);
    if (!view_alone) odbc_.column("SHAPE", SQL_INTEGER, 10, 0, true);
    shape_columns(odbc_);
    ASSERT_EQ(db_stream_run_grid_search(stream_), 0) << odbc_.faults();
    EXPECT_EQ(stream_->fetch_kind, view_alone ? kGridKindFeature : kGridKindBusiness) << "the readers' kind";
    // Counted from 1: with the three columns of the join case the grid columns start at 4, with
    // the log file's single column at 2, and for the view layer at 1.
    EXPECT_EQ(stream_->grid_first_column, view_alone ? 1 : int32_t(c.columns.size()) + 1);
    int64_t id = 0;
    EXPECT_EQ(db_grid_search_fetch(stream_, nullptr, &id), QO_NO_MORE_ROWS);
    EXPECT_EQ(odbc_.faults(), "");
    statements += odbc_.statements();
    stream_->grid_search = 0;
    stream_->shape_column = shape_column;
    stream_->parameter_count = 0;
    stream_->parameter_types = nullptr;
    stream_->parameter_values = nullptr;
    layer_->base_layer_id = 0;
    reset_run();
  }
  std::string why;
  EXPECT_TRUE(msstest::tsql_grammar_accepts(statements, dir_, &why)) << why;
}

// Markers of the statement in text order: a select list left out by a view layer's
// statement keeps its caller numbers, the order-by's come last.
TEST(MssGridSearch, CallerMarkersKeepTheLayerQuerysNumbers) {
  // The caller's markers are numbered from 0 through the whole layer query: TOP has 0, the CASE 1,
  // the condition 2 and the order-by 3. The search does not write the prefix, so 0 is missing from
  // its list. The 12 envelope markers stand between the select list and the condition.
  MssGridSearchQuery q = parcels(kGridKindBusiness, 1);
  q.prefix = u"TOP (?)";
  q.columns = {u"NAME", u"CASE WHEN AREA > ? THEN 1 ELSE 0 END", u"SHAPE"};
  q.where = u"NAME = ?";
  q.order = u"ABS(AREA - ?)";
  std::vector<int32_t> want = {1};
  want.insert(want.end(), 12, kGridMarkerEnvelope);
  want.insert(want.end(), {2, 3});
  EXPECT_EQ(db_grid_search_statement(q).markers, want);
  q.kind = kGridKindFeature;
  q.view_layer = true;  // kind 4 for the statement, the select list not written
  // Without the select list marker 1 drops out, but the others remain 2 and 3. Renumbering them
  // from the markers left would bind the caller's values one place off.
  want.erase(want.begin());
  EXPECT_EQ(db_grid_search_statement(q).markers, want);
}

// A long value of the query's columns read in pieces comes from the search's own
// statement, where its rows are.
TEST_F(MssGridSearchRun, LongValuesInPiecesComeFromTheSearchStatement) {
  open_layer(0x1000000 | 0x2 | 0x10);
  Shapes shapes;
  filter_by(shapes.make("POLYGON ((0 0, 1000 0, 1000 1000, 0 0))"));
  stream_->query_info = new MssQueryInfo();
  MssQueryInfo& info = *stream_->query_info;
  info.tables = {u"PARCELS"};
  info.columns = {u"PLAN", u"SHAPE"};
  info.layer_sql = std::make_shared<MssLayerSql>();
  info.layer_sql->inst = inst_;
  info.layer_sql->user = u"EDITOR1";
  info.layer_sql->layer = layer_;
  info.layer_sql->tables = info.tables;
  // Needed for db_stream_uses_grid_search to answer yes, which is asserted before the value is
  // read. The script holds just the one statement, so a reader that ran another for the long value
  // would have nothing to answer it.
  stream_->grid_search = 1;
  MssGridSearchQuery q = layer7(kGridKindBusiness);
  q.layer_table = u"PARCELS";
  q.tables = info.tables;
  q.columns = info.columns;
  odbc_.expect(N16(db_grid_search_statement(q).sql).c_str());
  odbc_.binds({"0", "10", "0", "10", "1000", "1000", "0", "0", "1000", "1000", "0", "0", "16777216", "16777218", "16777216", "16777218", "1000", "1000", "0", "0"});
  odbc_.column("PLAN", SQL_VARBINARY, 0, 0, true);
  odbc_.column("SHAPE", SQL_INTEGER, 10, 0, true);
  shape_columns(odbc_);
  KxShape point = shapes.make("POINT (900 100)");
  ASSERT_EQ(MUB_feature_compress(point, 0x1000000 | 0x2), 0);
  std::string plan(100, 'a');
  // The letters repeat every 26 bytes and the pieces are 60 long, so the second piece starts with
  // a different letter (60 % 26 = 8, an i). A piece read twice or from the wrong offset therefore
  // changes the text.
  for (size_t i = 0; i < plan.size(); ++i) plan[i] = char('a' + i % 26);
  odbc_.row_bytes({plan, "8", "900", "100", "900", "100", "8", "1", "1",
                   std::string(reinterpret_cast<char*>(point->data), size_t(point->data_size))});
  ASSERT_EQ(db_stream_run_grid_search(stream_), 0);
  ASSERT_TRUE(db_stream_uses_grid_search(stream_));
  int64_t id = 0;
  ASSERT_EQ(db_grid_search_fetch(stream_, nullptr, &id), 0);
  std::string read;
  char piece[60];
  // The 100 bytes come as 60 and then 40; the short piece ends the loop. The limit of 3 keeps a
  // reader that always fills the buffer from looping for ever.
  for (int pieces = 0; pieces < 3; ++pieces) {
    int32_t got = 0;
    ASSERT_EQ(DB_stream_get_blob_segment(stream_, 0, int32_t(sizeof piece), &got, piece), 0);
    read.append(piece, size_t(got));
    if (got < int32_t(sizeof piece)) break;
  }
  EXPECT_EQ(read, plan);
  stream_->grid_search = 0;
}

// No statement is scripted: the layer is refused for its storage type before anything is sent,
// with the error code and a line in the log.
TEST_F(MssGridSearchRun, OnlyBinaryLayersHaveAGridSearch) {
  open_layer(QO_STORAGE_GEOMETRY_TYPE | 0x10);
  EXPECT_EQ(db_grid_search_prepare(stream_), QO_UNSUPPORTED_STORAGE);
  EXPECT_NE(log_text().find("Invalid layer storage type."), std::string::npos);
}

}  // namespace
