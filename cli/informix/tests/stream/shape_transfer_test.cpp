// Shapes as Informix statements carry them: the transfer form behind points and kind read
// back whole and refused when cut short, the spatial type's binary header checked at each
// field, the search envelope as a point, a line or a rectangle; and a layer query over the
// scripted driver whose fetched candidates, tested in process, are the rows GEOS finds.
#include <geos_c.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../../../platform/shape/tests/fixtures.h"
#include "../ifx_scripted.h"
#include "stream/ifx_query_sql.h"
#include "stream/ifx_shape_transfer.h"
#include "stream/ifx_fetch_values.h"
#include "stream/ifx_stream.h"
#include "vyr/layer_record.h"
#include "vyr/common/spatial_filter.h"
#include "vyr/core/varint.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/shape/feature.h"

namespace {

using namespace vyr::informix;

std::vector<unsigned char> parameter_of(KxCoordRef* ref, const char* wkt) {
  TestShape s(ref, wkt);
  EXPECT_EQ(MUB_feature_compress(s.s, 0), 0);
  std::vector<unsigned char> out;
  EXPECT_EQ(db_shape_parameter_encode(s.s, &out), 0);
  return out;
}

TEST(InformixShapeTransfer, AShapeTravelsWholeAndACutValueIsRefused) {
  TestRef r;
  TestShape original(r.ref, "POLYGON ((0 0, 0 10, 10 10, 10 0, 0 0))");
  ASSERT_EQ(MUB_feature_compress(original.s, 0), 0);
  std::vector<unsigned char> bytes;
  ASSERT_EQ(db_shape_parameter_encode(original.s, &bytes), 0);
  int32_t points = 0, kind = 0;
  ASSERT_NE(MUB_decode_varLONG(bytes.data(), bytes.data() + 4, &points), nullptr);
  ASSERT_NE(MUB_decode_varLONG(bytes.data() + 4, bytes.data() + 8, &kind), nullptr);
  EXPECT_EQ(points, 5);
  EXPECT_EQ(kind, original.s->entity);
  EXPECT_EQ(bytes.size(), kShapePrefixSize + size_t(MUB_get_compressed_buffer_size(original.s)));

  TestShape back(r.ref);
  ASSERT_EQ(db_shape_parameter_decode(bytes.data(), bytes.size(), back.s), 0);
  ASSERT_EQ(MUB_feature_uncompress(1, back.s, nullptr), 0);
  EXPECT_EQ(back.wkt(), original.wkt());

  // Cut anywhere: never read past the bytes there are.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    const std::vector<unsigned char> part(bytes.begin(), bytes.begin() + long(cut));
    TestShape s(r.ref);
    EXPECT_EQ(db_shape_parameter_decode(part.data(), part.size(), s.s), QO_INVALID_SHAPE) << cut;
  }
}

std::vector<unsigned char> header(uint32_t flags, std::vector<uint32_t> more_words, size_t extra) {
  std::vector<uint32_t> words = {flags, 4326, 3, 1};
  words.insert(words.end(), more_words.begin(), more_words.end());
  std::vector<unsigned char> out(words.size() * 4 + extra, 0);
  std::memcpy(out.data(), words.data(), words.size() * 4);
  return out;
}

TEST(InformixShapeTransfer, TheSpatialBinaryHeaderIsCheckedAtEachField) {
  struct Case {
    uint32_t flags;
    size_t extra;  // bytes after the four words
    size_t size;   // the header's, when whole
  } cases[] = {
      {0, 16, 32},
      {1u << 27, 24, 40},
      {(1u << 27) | (1u << 28), 32, 48},
      {(1u << 26) | 1u | 2u, 16 + 64, 96},
      {(1u << 31) | 1u, 16 + 40, 72},
  };
  for (const Case& c : cases) {
    const std::vector<unsigned char> bytes = header(c.flags, {}, c.extra);
    SpatialBinaryHeader h;
    ASSERT_EQ(db_spatial_binary_header(bytes.data(), bytes.size(), &h), 0) << c.flags;
    EXPECT_EQ(h.size, c.size) << c.flags;
    EXPECT_EQ(h.srid, 4326);
    EXPECT_EQ(h.points, 3);
    for (size_t cut = 0; cut < c.size; ++cut)
      EXPECT_EQ(db_spatial_binary_header(bytes.data(), cut, &h), QO_INVALID_SHAPE) << c.flags << " cut " << cut;
  }
  // A length inside the header: its bytes must be there too.
  std::vector<unsigned char> sized = header(1u << 21, {}, 16);
  const uint32_t n = 12;
  sized.resize(sized.size() + 4 + n);
  std::memcpy(sized.data() + 32, &n, 4);
  SpatialBinaryHeader h;
  ASSERT_EQ(db_spatial_binary_header(sized.data(), sized.size(), &h), 0);
  EXPECT_EQ(h.size, 32u + 4 + n);
  EXPECT_EQ(db_spatial_binary_header(sized.data(), sized.size() - 1, &h), QO_INVALID_SHAPE);
  const uint32_t huge = 0xFFFFFFF0u;
  std::memcpy(sized.data() + 32, &huge, 4);
  EXPECT_EQ(db_spatial_binary_header(sized.data(), sized.size(), &h), QO_INVALID_SHAPE);
  for (uint32_t unread : {1u << 16, 1u << 17}) {
    const std::vector<unsigned char> bytes = header(unread, {}, 16);
    EXPECT_EQ(db_spatial_binary_header(bytes.data(), bytes.size(), &h), QO_FUNCTION_NOT_SUPPORTED);
  }
}

// The points-only form: x and y, then z and m where the flags say, in system units of
// the layer's reference; more than two points, one part or a kind it cannot be refused.
TEST(InformixShapeTransfer, ThePointsOnlyFormIsReadIntoTheFeature) {
  TestRef r;
  QO_LAYER layer{};
  layer.layer_id = -1;
  layer.coordref = r.ref;
  auto form = [](uint32_t flags, int32_t points, int32_t parts, const std::vector<double>& values) {
    std::vector<uint32_t> words = {flags, 4326, uint32_t(points), uint32_t(parts)};
    std::vector<unsigned char> out(16 + 16 + values.size() * 8, 0);
    std::memcpy(out.data(), words.data(), 16);
    std::memcpy(out.data() + 32, values.data(), values.size() * 8);
    return out;
  };
  const uint32_t points_only = 1u << 29;
  {
    const auto bytes = form(points_only | 2u | 4u, 1, 1, {10.5, 20.25, 3});  // a point with z
    SpatialBinaryHeader h;
    ASSERT_EQ(db_spatial_binary_header(bytes.data(), bytes.size(), &h), 0);
    COMPRESSED_FEATURE f{};
    ASSERT_EQ(db_points_only_shape(bytes.data(), bytes.size(), h, &layer, &f), 0);
    EXPECT_EQ(f.entity, KX_SHAPE_POINT);
    EXPECT_EQ(f.numofpts, 1);
    EXPECT_EQ(f.fid, 0);
    EXPECT_EQ(f.pts[0], 1010500);
    EXPECT_EQ(f.pts[1], 1020250);
    ASSERT_NE(f.zs, nullptr);
    EXPECT_EQ(f.zs[0], 1003000);
    EXPECT_NE(layer.eflags & KX_TYPE_Z_FLAG, 0);
    EXPECT_GT(f.data_size, 0) << "compressed";
    EXPECT_EQ(db_points_only_shape(bytes.data(), bytes.size() - 1, h, &layer, &f), QO_INVALID_SHAPE);
    MUB_comp_feature_free(&f);
  }
  {
    const auto bytes = form(points_only | 12u, 2, 1, {0, 0, 4, 3});  // a two-point line
    SpatialBinaryHeader h;
    ASSERT_EQ(db_spatial_binary_header(bytes.data(), bytes.size(), &h), 0);
    COMPRESSED_FEATURE f{};
    ASSERT_EQ(db_points_only_shape(bytes.data(), bytes.size(), h, &layer, &f), 0);
    EXPECT_EQ(f.entity, KX_SHAPE_SIMPLE_LINE);
    EXPECT_EQ(f.numofpts, 2);
    EXPECT_EQ(f.pts[2], 1004000);
    EXPECT_EQ(f.pts[3], 1003000);
    MUB_comp_feature_free(&f);
  }
  const struct {
    uint32_t flags;
    int32_t points, parts;
  } refused[] = {{points_only | 4u, 3, 1}, {points_only | 4u, 2, 2}, {points_only | 16u, 1, 1}};
  for (const auto& c : refused) {
    const auto bytes = form(c.flags, c.points, c.parts, std::vector<double>(size_t(c.points) * 2, 1.0));
    SpatialBinaryHeader h;
    ASSERT_EQ(db_spatial_binary_header(bytes.data(), bytes.size(), &h), 0);
    COMPRESSED_FEATURE f{};
    EXPECT_EQ(db_points_only_shape(bytes.data(), bytes.size(), h, &layer, &f), QO_INVALID_SHAPE) << c.flags;
    MUB_comp_feature_free(&f);
  }
}

TEST(InformixShapeTransfer, TheSearchEnvelopeIsAPointALineOrARectangle) {
  TestRef r;
  struct Case {
    double env[4];
    int16_t kind;
    int32_t points;
  } cases[] = {{{5, 5, 5, 5}, KX_SHAPE_POINT, 1}, {{5, 1, 5, 9}, KX_SHAPE_SIMPLE_LINE, 2},
               {{1, 5, 9, 5}, KX_SHAPE_SIMPLE_LINE, 2}, {{1, 2, 9, 8}, KX_SHAPE_AREA, 5}};
  for (const Case& c : cases) {
    int64_t sys[4] = {};
    ASSERT_EQ(KxsEnvelopeToSystem(r.ref, c.env, sys), 0);
    std::vector<unsigned char> bytes;
    ASSERT_EQ(db_envelope_shape_parameter(r.ref, sys, &bytes), 0);
    TestShape s(r.ref);
    ASSERT_EQ(db_shape_parameter_decode(bytes.data(), bytes.size(), s.s), 0);
    EXPECT_EQ(s.s->entity, c.kind);
    EXPECT_EQ(s.s->numofpts, c.points);
    ASSERT_EQ(MUB_feature_uncompress(1, s.s, nullptr), 0);
    double got[4] = {};
    ASSERT_EQ(KxShapeGetExtent(s.s, got), 0);
    for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(got[i], c.env[i]);
  }
}

// The shape column of the stream's current row, read whole.
int db_read_long_column_for_test(DB_STREAM* stream, std::vector<unsigned char>* bytes, SQLLEN* length) {
  return db_read_long_column(stream->statement, 2, bytes, length);
}

class InformixSpatialQuery : public ifxtest::Scripted {
 protected:
  void SetUp() override {
    Scripted::SetUp();
    open_ready();
  }
};

// GEOS's answer of a relation between a feature and the search shape, in the engine's
// terms (6: the feature within the search shape).
bool geos_relates(GEOSContextHandle_t g, const char* feature, const char* search, int32_t method) {
  GEOSWKTReader* reader = GEOSWKTReader_create_r(g);
  GEOSGeometry* a = GEOSWKTReader_read_r(g, reader, feature);
  GEOSGeometry* b = GEOSWKTReader_read_r(g, reader, search);
  char answer = 0;
  switch (method) {
    case 2: answer = GEOSIntersects_r(g, a, b); break;
    case 3: answer = GEOSTouches_r(g, a, b); break;
    case 5: answer = GEOSCrosses_r(g, a, b); break;
    case 6: answer = GEOSWithin_r(g, a, b); break;
  }
  GEOSGeom_destroy_r(g, a);
  GEOSGeom_destroy_r(g, b);
  GEOSWKTReader_destroy_r(g, reader);
  return answer == 1;
}

TEST_F(InformixSpatialQuery, TheRowsOfASpatialQueryAreGeossAnswer) {
  TestRef r;
  const char* search = "POLYGON ((0 0, 0 10, 10 10, 10 0, 0 0))";
  // The candidates the R-tree passes: every envelope meets the search shape's.
  const std::vector<const char*> features = {
      "POLYGON ((2 2, 2 4, 4 4, 4 2, 2 2))",     "POLYGON ((10 0, 10 10, 20 10, 20 0, 10 0))",
      "LINESTRING (-5 5, 15 5)",                 "POINT (9 11)",
      "LINESTRING (8 12, 12 8)",                 "POLYGON ((9 9, 9 12, 12 12, 12 9, 9 9))",
      "POINT (5 5)",                             "LINESTRING (10 11, 11 10)",
  };
  QuerySpec q;
  q.columns = {u"objectid"};
  q.target = {u"mydb", u"ann", u"roads"};
  q.tables = {q.target};
  q.spatial_column = u"shape";
  q.rowid_column = u"objectid";
  QueryText select, from, where, text;
  bool shape = false;
  ASSERT_EQ(db_query_select_list_build(q, &select, &shape), 0);
  ASSERT_EQ(db_query_from_list_build(q, &from), 0);
  ASSERT_EQ(db_query_where_build(q, &where), 0);
  EnvelopeQuery e;
  e.fetch_shape = true;
  e.rowid_selected = true;
  e.srid = 4326;
  int32_t shape_index = -1, rowid_index = -1;
  ASSERT_EQ(db_query_envelope_text(q, select, from, where, e, &text, &shape_index, &rowid_index), 0);
  ASSERT_EQ(shape_index, 1);

  const double box[4] = {0, 0, 10, 10};
  int64_t sys[4] = {};
  ASSERT_EQ(KxsEnvelopeToSystem(r.ref, box, sys), 0);
  MarkerValues values;
  ASSERT_EQ(db_envelope_shape_parameter(r.ref, sys, &values.envelope), 0);

  TestShape search_shape(r.ref, search);
  GEOSContextHandle_t g = GEOS_init_r();
  for (int32_t method : {2, 3, 5, 6}) {
    odbc_.expect(vyr::core::narrow(text.text()).c_str());
    odbc_.on_connection(first_);
    odbc_.binds({std::string(values.envelope.begin(), values.envelope.end())});
    odbc_.column("objectid", SQL_BIGINT, 19, 0, false);
    odbc_.column("shape", SQL_LONGVARBINARY, 0, 0, true);
    for (size_t i = 0; i < features.size(); ++i) {
      const std::vector<unsigned char> p = parameter_of(r.ref, features[i]);
      odbc_.row_bytes({std::to_string(i + 1), std::string(p.begin(), p.end())});
    }
    vyr::odbc::CliCursor cursor;
    ASSERT_TRUE(SQL_SUCCEEDED(cursor.allocateOn(inst_, inst_->primary)));
    ASSERT_TRUE(SQL_SUCCEEDED(cursor.prepareStatementText(text.text())));
    ASSERT_EQ(db_bind_query_markers(&cursor, text.markers(), &values), 0);
    ASSERT_TRUE(SQL_SUCCEEDED(cursor.executeBound()));
    std::vector<TestShape*> fetched;
    while (SQL_SUCCEEDED(cursor.fetchRow())) {
      SQLBIGINT id = 0;
      SQLLEN got = 0;
      ASSERT_TRUE(SQL_SUCCEEDED(cursor.getPiece(1, SQL_C_SBIGINT, &id, sizeof id, &got)));
      std::vector<unsigned char> bytes(4096);
      ASSERT_TRUE(SQL_SUCCEEDED(cursor.getPiece(2, SQL_C_BINARY, bytes.data(), SQLLEN(bytes.size()), &got)));
      auto* s = new TestShape(r.ref);
      ASSERT_EQ(db_shape_parameter_decode(bytes.data(), size_t(got), s->s), 0);
      s->s->fid = id;
      fetched.push_back(s);
    }
    ASSERT_EQ(fetched.size(), features.size());
    QO_FILTER f{};
    f.filter_kind = QO_FILTER_KIND_SHAPE;
    f.shape = search_shape.s;
    f.method = method;
    f.truth = 1;
    SPATIAL_FILTER_GROUP group{};
    group.count = 1;
    group.filters = &f;
    ASSERT_EQ(db_spatial_filters_make(1, &f, &group.records), 0);
    std::vector<COMPRESSED_FEATURE*> shapes;
    for (TestShape* s : fetched) shapes.push_back(s->s);
    std::vector<int64_t> ids(shapes.size(), -1);
    int32_t kept = 0;
    ASSERT_EQ(db_spatial_test_shapes(int32_t(shapes.size()), shapes.data(), nullptr, 1, nullptr, &group, nullptr,
                                     &kept, ids.data()),
              0);
    ids.resize(size_t(kept));
    db_spatial_filters_free(1, &f, group.records);
    std::vector<int64_t> want;
    for (size_t i = 0; i < features.size(); ++i)
      if (geos_relates(g, features[i], search, method)) want.push_back(int64_t(i + 1));
    EXPECT_EQ(ids, want) << "method " << method;
    EXPECT_FALSE(want.empty() || want.size() == features.size()) << "a case that tells rows apart, method " << method;
    for (TestShape* s : fetched) delete s;
  }
  GEOS_finish_r(g);
}

// The same road through a stream: its layer's reference, its filter envelope, the keyset and
// the client's value bound in the text's order, executed again with a new value.
TEST_F(InformixSpatialQuery, AStreamsLayerQueryRunsTwiceAndItsRowsAreGeossAnswer) {
  const DB_STREAM_CALLER caller{u"editor1", "1_1"};
  DB_STREAM_OPTIONS options{};
  DB_STREAM* stream = nullptr;
  ASSERT_EQ(DB_stream_init(&stream, inst_, &caller, &options), 0);
  struct Freed {
    DB_STREAM* s;
    ~Freed() {
      EXPECT_EQ(DB_stream_free(s), 0);
      std::free(s);
    }
  } freed{stream};
  auto* layer = static_cast<QO_LAYER*>(std::calloc(1, sizeof(QO_LAYER)));
  layer->layer_id = -1;
  ASSERT_EQ(KxCoordRefCreate(&layer->coordref), 0);
  layer->coordref->description = static_cast<char*>(std::calloc(1, 1024));
  ASSERT_EQ(KxCoordRefSetOriginsUnits(layer->coordref, -1000, -1000, 1000, -1000, 1000, -1000, 1000), 0);
  stream->common.layer = layer;  // the stream's close frees it
  const double box[4] = {0, 0, 10, 10};
  ASSERT_EQ(KxsEnvelopeToSystem(layer->coordref, box, stream->filter_envelope), 0);
  stream->keyset_id = 77;

  QuerySpec q;
  q.columns = {u"objectid"};
  q.target = {u"mydb", u"ann", u"roads"};
  q.tables = {q.target};
  q.spatial_column = u"shape";
  q.rowid_column = u"objectid";
  q.where = u"kind = ?";
  const QueryKeyset keyset{u"id", u"roads", u"objectid", u"keyset_7"};
  q.keyset = &keyset;
  EnvelopeQuery e;
  e.fetch_shape = true;
  e.rowid_selected = true;
  e.srid = 4326;
  // The text the builders write, which the script expects.
  QueryText select, from, where, text;
  bool shape = false;
  int32_t shape_index = -1, rowid_index = -1;
  ASSERT_EQ(db_query_select_list_build(q, &select, &shape), 0);
  ASSERT_EQ(db_query_from_list_build(q, &from), 0);
  ASSERT_EQ(db_query_where_build(q, &where), 0);
  ASSERT_EQ(db_query_envelope_text(q, select, from, where, e, &text, &shape_index, &rowid_index), 0);
  const std::string sql = vyr::core::narrow(text.text());
  std::vector<unsigned char> envelope;
  ASSERT_EQ(db_envelope_shape_parameter(layer->coordref, stream->filter_envelope, &envelope), 0);

  const char* search = "POLYGON ((0 0, 0 10, 10 10, 10 0, 0 0))";
  const std::vector<const char*> features = {"POINT (5 5)", "POINT (10 12)", "LINESTRING (9 9, 12 12)",
                                             "POLYGON ((10 10, 10 12, 12 12, 12 10, 10 10))", "POINT (11 5)"};
  odbc_.expect(sql.c_str());
  odbc_.on_connection(first_);
  odbc_.column("objectid", SQL_BIGINT, 19, 0, false);
  odbc_.column("shape", SQL_LONGVARBINARY, 0, 0, true);
  for (const char* kind : {"3", "4"}) {
    if (std::string(kind) == "4") odbc_.next_execution();
    odbc_.binds({"77", kind, std::string(envelope.begin(), envelope.end())});
    for (size_t i = 0; i < features.size(); ++i) {
      const std::vector<unsigned char> p = parameter_of(layer->coordref, features[i]);
      odbc_.row_bytes({std::to_string(i + 1), std::string(p.begin(), p.end())});
    }
  }
  ASSERT_EQ(db_stream_prepare_envelope_query(stream, q, e, &shape_index, &rowid_index), 0);
  ASSERT_EQ(shape_index, 1);
  EXPECT_EQ(vyr::core::narrow(vyr::core::wstr(stream->prepared_text)), sql);
  int32_t kind = 3;
  DB_INPUT_DESC descs[] = {{DB_CT_INTEGER, 4}};
  DB_PARAM_VALUE values[] = {{&kind, 0}};
  DB_stream_set_parameter_info(stream, 1, descs, values);
  TestShape search_shape(layer->coordref, search);
  GEOSContextHandle_t g = GEOS_init_r();
  std::vector<int64_t> want;
  for (size_t i = 0; i < features.size(); ++i)
    if (geos_relates(g, features[i], search, 2)) want.push_back(int64_t(i + 1));
  GEOS_finish_r(g);
  ASSERT_FALSE(want.empty() || want.size() == features.size());
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(db_stream_execute(stream), 0) << round;
    std::vector<TestShape*> fetched;
    while (SQL_SUCCEEDED(stream->statement->fetchRow())) {
      SQLBIGINT id = 0;
      SQLLEN got = 0;
      ASSERT_TRUE(SQL_SUCCEEDED(stream->statement->getPiece(1, SQL_C_SBIGINT, &id, sizeof id, &got)));
      std::vector<unsigned char> bytes(64);
      SQLLEN length = 0;
      ASSERT_EQ(db_read_long_column_for_test(stream, &bytes, &length), 0);
      auto* s = new TestShape(layer->coordref);
      ASSERT_EQ(db_shape_parameter_decode(bytes.data(), size_t(length), s->s), 0);
      s->s->fid = id;
      fetched.push_back(s);
    }
    QO_FILTER f{};
    f.filter_kind = QO_FILTER_KIND_SHAPE;
    f.shape = search_shape.s;
    f.method = 2;
    f.truth = 1;
    SPATIAL_FILTER_GROUP group{};
    group.count = 1;
    group.filters = &f;
    ASSERT_EQ(db_spatial_filters_make(1, &f, &group.records), 0);
    std::vector<COMPRESSED_FEATURE*> shapes;
    for (TestShape* s : fetched) shapes.push_back(s->s);
    std::vector<int64_t> ids(shapes.size(), -1);
    int32_t kept = 0;
    ASSERT_EQ(db_spatial_test_shapes(int32_t(shapes.size()), shapes.data(), nullptr, 1, nullptr, &group, nullptr,
                                     &kept, ids.data()),
              0);
    ids.resize(size_t(kept));
    db_spatial_filters_free(1, &f, group.records);
    EXPECT_EQ(ids, want) << "round " << round;
    for (TestShape* s : fetched) delete s;
    kind = 4;
  }
}

}  // namespace
