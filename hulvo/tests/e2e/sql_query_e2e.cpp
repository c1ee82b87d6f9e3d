// SQL queries with a spatial filter end to end: the client asks the server for the
// predicate text of a geometry column, writes it into its own SELECT, binds the search
// shape and its SRID, and fetches the rows with their shapes; the statement runs again
// with another search shape. Every back-end whose query road is SQL streams runs it.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <vyr/chan/query_codecs.h>
#include <vyr/chan/channel.h>
#include <vyr/chan/shape_records.h>
#include <vyr/client/query.h>
#include <vyr/shape/coordref.h>
#include <vyr/shape/feature.h>
#include <vyr/shape/shape.h>

#include "server_e2e_fixture.h"

namespace {

class VYR_ON_BED(SqlQuery) : public VYR_ON_BED(Server) {
 protected:
  VYR_ON_BED(SqlQuery)() {
    need({"DB_connection_get_spatial_filter_sql", "DB_stream_prepare_sql", "DB_stream_describe_sql",
          "DB_stream_set_srid_filter", "DB_stream_execute_query", "DB_stream_fetch_row"});
  }
};

// Parcels around the search square (0 0, 10 10): which ones intersect it is known.
const std::vector<vyr::testing::ServerTestBed::SpatialRow> kParcels = {
    {1, "inside", "POLYGON ((2 2, 4 2, 4 4, 2 4, 2 2))"},
    {2, "outside", "POLYGON ((20 20, 24 20, 24 24, 20 24, 20 20))"},
    {3, "crossing", "LINESTRING (-5 5, 15 5)"},
    {4, "corner", "POINT (10 10)"},
    {5, "far", "POINT (50 50)"},
};

// A search shape as the filter text binds it: WKT text or WKB, then the SRID.
struct SearchShape {
  std::u16string text;
  std::vector<uint8_t> wkb;
  DB_BLOB_VALUE blob{};
  int32_t srid = 4326;
  std::vector<DB_INPUT_DESC> descs;
  std::vector<DB_PARAM_VALUE> values;
  KxCoordRef* ref = nullptr;
  SearchShape(const SearchShape&) = delete;
  SearchShape& operator=(const SearchShape&) = delete;
  ~SearchShape() { KxCoordRefFree(ref); }
  SearchShape(const std::string& wkt, bool as_text) {
    if (as_text) {
      text.assign(wkt.begin(), wkt.end());
      descs = {{DB_CT_STRING, int32_t(text.size())}, {DB_CT_INTEGER, 4}};
      values = {{text.data(), DB_IND_VALUE}, {&srid, DB_IND_VALUE}};
    } else {
      // Plane coordinates of a geographic system, as the client holds them.
      EXPECT_EQ(0, KxCoordRefCreate(&ref));
      EXPECT_EQ(0, KxCoordRefSetOriginsUnits(ref, -400, -400, 1e9, -100000, 10000, -100000, 10000));
      KxShape s = nullptr;
      EXPECT_EQ(0, KxShapeCreate(ref, &s));
      EXPECT_EQ(0, KxShapeFromText(KX_TEXT_OGC, wkt.c_str(), nullptr, s));
      int32_t size = 0;
      EXPECT_EQ(0, KxShapeGetWkbSize(s, &size));
      wkb.resize(size_t(size));
      EXPECT_EQ(0, KxShapeToWkb(s, size, &size, wkb.data()));
      KxShapeFree(s);
      blob = DB_BLOB_VALUE{int32_t(wkb.size()), int32_t(wkb.size()), wkb.data()};
      descs = {{DB_CT_BLOB, int32_t(wkb.size())}, {DB_CT_INTEGER, 4}};
      values = {{&blob, DB_IND_VALUE}, {&srid, DB_IND_VALUE}};
    }
  }
  MUB_ROW row() {
    MUB_ROW r{};
    r.param_count = int16_t(descs.size());
    r.params = descs.data();
    r.param_values = values.data();
    return r;
  }
};

// The search shape given to the stream as its filter shape (request 333): the filter
// text's kind, relation 2, SRID 4326, the shape's envelope, the shape in a plane of its
// own. Answers the server's code.
int32_t give_search_shape(Client& c, int32_t stream, int32_t kind, const std::string& wkt) {
  KxCoordRef* ref = nullptr;
  if (KxCoordRefCreate(&ref) != 0) return -1;
  KxShape shape = nullptr;
  int32_t rc = KxCoordRefSetOriginsUnits(ref, -400, -400, 1000, -100000, 10000, -100000, 10000);
  if (rc == 0) rc = KxShapeCreate(ref, &shape);
  if (rc == 0) rc = KxShapeFromText(KX_TEXT_OGC, wkt.c_str(), nullptr, shape);
  if (rc == 0) rc = MUB_feature_compress(shape, 0);
  double envelope[4] = {};
  if (rc == 0) rc = KxShapeGetExtent(shape, envelope);
  if (rc == 0) {
    VYR_CHANNEL* ch = c.channel();
    rc = CH_write_command(ch, SVR_REQ_STREAM_SET_SPATIAL_FILTER_SHAPE);
    for (int32_t v : {stream, kind, 2, 4326, 0, 0, 0})
      if (rc == 0) rc = CH_write_long(ch, v);
    for (double v : {envelope[0], envelope[1], envelope[2], envelope[3], 0.0, 0.0, 0.0, 0.0})
      if (rc == 0) rc = CH_write_lfloat(ch, v);
    char text[] = "";
    ref->description = text;
    if (rc == 0) rc = CH_write_coordref(ch, ref);
    ref->description = nullptr;
    if (rc == 0) rc = CH_write_compressed_feature(ch, shape);
    if (rc == 0) rc = CH_read_long(ch, &rc) == 0 ? rc : -1;
  }
  if (shape) KxShapeFree(shape);
  KxCoordRefFree(ref);
  return rc;
}

// "id:name" of every row with a shape, "id:name:-" of one without, in fetch order.
std::string fetched_rows(Client& c, int32_t stream, const vyr::client::ColumnInfo& info) {
  std::string out;
  BufferedRows r(c, info.defs);
  for (int guard = 0; guard < 100; ++guard) {
    vyr::client::FetchedBuffer f;
    EXPECT_EQ(0, r.fetch(c, stream, &f));
    EXPECT_EQ(0, f.error);
    while (r.next_row()) {
      const std::u16string name(static_cast<const VYRWCHAR*>(r.values[1]));
      out += (out.empty() ? "" : ",") + std::to_string(*static_cast<int32_t*>(r.values[0])) + ":" +
             std::string(name.begin(), name.end());
      if (r.ind[2] != SB_IND_VALUE || r.lengths[2] <= 0) out += ":-";
    }
    if (f.last || f.error) break;
  }
  return out;
}

TEST_F(VYR_ON_BED(SqlQuery), SpatialFilterSelectsTheRowsThatMeetTheSearchShape) {
  int32_t kind = 0;
  bool as_text = false;
  ASSERT_EQ("", bed().make_spatial_table("editor1", "sqlplots", kParcels, &kind, &as_text));
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  std::u16string filter;
  ASSERT_EQ(0, vyr::client::spatial_filter_sql_get(c, u"shape", kind, 2, u"", &filter));
  const std::u16string sql =
      u"SELECT objectid, name, shape FROM editor1.sqlplots WHERE " + filter + u" ORDER BY objectid";
  // Relation 1 is not offered where the DBMS has no primary filter of its own; a column
  // that is no name never reaches the text.
  std::u16string refused;
  EXPECT_EQ(answer_of("spatial filter text of relation 1", QO_OPERATION_NOT_AVAILABLE),
            vyr::client::spatial_filter_sql_get(c, u"shape", kind, 1, u"", &refused));
  EXPECT_EQ(answer_of("spatial filter text of a matrix that names no relation", QO_INVALID_PARAM_VALUE),
            vyr::client::spatial_filter_sql_get(c, u"shape", kind, 8, u"T') OR ('1", &refused));

  int32_t created[5] = {};
  ASSERT_EQ(0, c.stream_create(created));
  const int32_t stream = created[0];
  // The search shape is bound by the client, or given to the stream before the prepare.
  const bool on_stream = bed().search_shape_given_to_stream();
  auto run = [&](const std::string& wkt) {
    SearchShape shape(wkt, as_text);
    if (on_stream) {
      EXPECT_EQ(0, give_search_shape(c, stream, kind, wkt)) << stream_error(c, stream);
      shape.descs.clear(), shape.values.clear();
    }
    vyr::client::ColumnInfo info;
    EXPECT_EQ(0, vyr::client::stream_prepare_sql(c, stream, sql, shape.descs, &info)) << stream_error(c, stream);
    if (info.defs.size() != 3u) return "described " + std::to_string(info.defs.size()) + " columns";
    EXPECT_EQ(DB_CT_SHAPE, info.defs[2].type);
    EXPECT_EQ(0, vyr::client::stream_set_srid_filter(c, stream, 4326));
    MUB_ROW params = shape.row();
    EXPECT_EQ(0, vyr::client::stream_execute(c, stream, &params)) << stream_error(c, stream);
    return fetched_rows(c, stream, info);
  };
  EXPECT_EQ("1:inside,3:crossing,4:corner", run("POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0))"));
  // The statement again with another search shape.
  EXPECT_EQ("5:far", run("POLYGON ((45 45, 55 45, 55 55, 45 55, 45 45))"));
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 0}));
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
}

// The client's own text with its `?` markers: each execute binds the values the client
// sends, in the markers' order, and the same prepared statement runs again with others;
// a marker inside a quoted text is text, not a parameter.
TEST_F(VYR_ON_BED(SqlQuery), MarkersOfTheClientsTextTakeEachExecutesValues) {
  int32_t kind = 0;
  bool as_text = false;
  ASSERT_EQ("", bed().make_spatial_table("editor1", "sqlparams", kParcels, &kind, &as_text));
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  int32_t created[5] = {};
  ASSERT_EQ(0, c.stream_create(created));
  const int32_t stream = created[0];
  const std::u16string sql =
      u"SELECT objectid, name, shape FROM editor1.sqlparams WHERE objectid > ? AND objectid <> ? AND name <> 'a ?' "
      u"ORDER BY objectid";
  std::vector<DB_INPUT_DESC> descs = {{DB_CT_INTEGER, 4}, {DB_CT_INTEGER, 4}};
  vyr::client::ColumnInfo info;
  ASSERT_EQ(0, vyr::client::stream_prepare_sql(c, stream, sql, descs, &info)) << stream_error(c, stream);
  ASSERT_EQ(3u, info.defs.size());
  // The shapes come in the SRID the client names, as every shape column of a text query.
  EXPECT_EQ(0, vyr::client::stream_set_srid_filter(c, stream, 4326));
  auto run = [&](int32_t above, int32_t other_than) {
    std::vector<DB_PARAM_VALUE> values = {{&above, DB_IND_VALUE}, {&other_than, DB_IND_VALUE}};
    MUB_ROW params{};
    params.param_count = int16_t(descs.size());
    params.params = descs.data();
    params.param_values = values.data();
    EXPECT_EQ(0, vyr::client::stream_execute(c, stream, &params)) << stream_error(c, stream);
    return fetched_rows(c, stream, info);
  };
  EXPECT_EQ("2:outside,3:crossing,4:corner", run(1, 5));
  EXPECT_EQ("5:far", run(3, 4));
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 0}));
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
}

// Requests 309 and 332 on an SQL query's shape column: the shapes come in the coordinate
// reference the client gave (its origins and units, not the statement's own), the SRID
// filter still choosing the rows; a column that is not a shape column is refused. Where
// the DBMS keeps the reference as a filter, a shape of another reference is refused.
class VYR_ON_BED(SqlQueryReference) : public VYR_ON_BED(SqlQuery) {
 protected:
  VYR_ON_BED(SqlQueryReference)() { need({"DB_stream_set_coordref", "DB_stream_set_shape_dimension"}); }
};

// A shape's text with its rings in the library's binary form's orientation (an exterior
// ring clockwise): a DBMS may keep a ring either way round (SDO_GEOMETRY's exterior rings
// run anticlockwise, and its reader turns them), and its points are what is compared.
int32_t oriented_text(const COMPRESSED_FEATURE* shape, KxCoordRef* ref, char* text, int32_t capacity) {
  int32_t size = 0;
  int32_t rc = KxShapeGetBinarySize(shape, &size);
  if (rc) return rc;
  std::vector<uint8_t> bytes(size_t(size > 0 ? size : 1));
  if ((rc = KxShapeToBinaryByteOrder(shape, 1, size, &size, bytes.data()))) return rc;
  KxShape turned = nullptr;
  if ((rc = KxShapeCreate(ref, &turned))) return rc;
  rc = KxShapeFromBinaryByteOrder(bytes.data(), size, 0, turned);
  if (!rc) rc = KxShapeToText(turned, KX_TEXT_OGC, capacity, text);
  KxShapeFree(turned);
  return rc;
}

// The shape of a buffered row as text, read in `ref`.
std::string shape_text(const void* bytes, int32_t length, KxCoordRef* ref) {
  COMPRESSED_FEATURE f;
  std::memset(&f, 0, sizeof f);
  if (MUB_comp_feature_alloc_by_size(&f, 0, length) != 0) return "no room";
  std::memcpy(f.data, bytes, size_t(length));
  f.data_size = length;
  f.coordref = ref;
  char text[256] = {};
  int32_t rc = MUB_feature_uncompress(1, &f, nullptr);
  if (rc == 0) rc = oriented_text(&f, ref, text, sizeof text - 1);
  f.coordref = nullptr;
  MUB_comp_feature_free(&f);
  return rc == 0 ? std::string(text) : "rc " + std::to_string(rc);
}

// The text a shape of `wkt` has in `ref`, as the client's library writes it.
std::string expected_text(const std::string& wkt, KxCoordRef* ref) {
  KxShape s = nullptr;
  EXPECT_EQ(0, KxShapeCreate(ref, &s));
  EXPECT_EQ(0, KxShapeFromText(KX_TEXT_OGC, wkt.c_str(), nullptr, s));
  char text[256] = {};
  EXPECT_EQ(0, oriented_text(s, ref, text, sizeof text - 1));
  KxShapeFree(s);
  return text;
}

TEST_F(VYR_ON_BED(SqlQueryReference), ShapesComeInTheReferenceTheClientGave) {
  int32_t kind = 0;
  bool as_text = false;
  ASSERT_EQ("", bed().make_spatial_table("editor1", "sqlrefs", kParcels, &kind, &as_text));
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  VYR_CHANNEL* ch = c.channel();
  int32_t created[5] = {};
  ASSERT_EQ(0, c.stream_create(created));
  const int32_t stream = created[0];
  vyr::client::ColumnInfo info;
  ASSERT_EQ(0, vyr::client::stream_prepare_sql(c, stream, u"SELECT objectid, name, shape FROM editor1.sqlrefs ORDER BY objectid",
                                               {}, &info))
      << stream_error(c, stream);
  ASSERT_EQ(3u, info.defs.size());
  ASSERT_EQ(DB_CT_SHAPE, info.defs[2].type);

  // A geographic client's plane: other origins and units than any the server would pick.
  KxCoordRef* ref = nullptr;
  ASSERT_EQ(0, KxCoordRefCreate(&ref));
  ASSERT_EQ(0, KxCoordRefSetOriginsUnits(ref, -400, -400, 1e6, -100000, 10000, -100000, 10000));
  auto set_coordref = [&](int16_t column) {
    EXPECT_EQ(0, CH_write_command(ch, SVR_REQ_STREAM_SET_COORDREF));
    EXPECT_EQ(0, CH_write_long(ch, stream));
    EXPECT_EQ(0, CH_write_short(ch, column));
    char none[] = "";
    ref->description = none;
    EXPECT_EQ(0, CH_write_coordref(ch, ref));
    ref->description = nullptr;
    EXPECT_EQ(0, CH_flush(ch));
    int32_t rc = 1;
    EXPECT_EQ(0, CH_read_long(ch, &rc));
    return rc;
  };
  auto set_dimension = [&](int16_t column, int32_t flags) {
    EXPECT_EQ(0, CH_write_command(ch, SVR_REQ_STREAM_SET_SHAPE_DIMENSION));
    EXPECT_EQ(0, CH_write_long(ch, stream));
    EXPECT_EQ(0, CH_write_short(ch, column));
    EXPECT_EQ(0, CH_write_long(ch, flags));
    EXPECT_EQ(0, CH_flush(ch));
    int32_t rc = 1;
    EXPECT_EQ(0, CH_read_long(ch, &rc));
    return rc;
  };
  EXPECT_EQ(QO_INVALID_COLUMN_TYPE, set_coordref(1)) << "the name column";
  EXPECT_EQ(bed().shape_dimension_of_other_column(), set_dimension(0, 0x10000)) << "the id column";
  ASSERT_EQ(0, set_coordref(2)) << stream_error(c, stream);
  ASSERT_EQ(0, set_dimension(2, 0)) << stream_error(c, stream);
  ASSERT_EQ(0, vyr::client::stream_set_srid_filter(c, stream, 4326));
  ASSERT_EQ(0, vyr::client::stream_execute(c, stream, nullptr)) << stream_error(c, stream);

  std::map<int32_t, std::string> got;
  BufferedRows r(c, info.defs);
  for (int guard = 0; guard < 100; ++guard) {
    vyr::client::FetchedBuffer f;
    ASSERT_EQ(0, r.fetch(c, stream, &f)) << stream_error(c, stream);
    if (bed().coordref_is_a_filter()) {
      // No stored shape is in the client's plane: the first row is refused for it.
      EXPECT_EQ(QO_COORDREF_MISMATCH, f.error);
      break;
    }
    ASSERT_EQ(0, f.error) << stream_error(c, stream);
    while (r.next_row())
      got[*static_cast<int32_t*>(r.values[0])] =
          r.ind[2] == SB_IND_VALUE ? shape_text(r.values[2], r.lengths[2], ref) : std::string("null");
    if (f.last) break;
  }
  if (!bed().coordref_is_a_filter()) {
    ASSERT_EQ(kParcels.size(), got.size());
    for (const auto& p : kParcels) EXPECT_EQ(expected_text(p.wkt, ref), got[p.id]) << p.name;
  }
  KxCoordRefFree(ref);
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 0}));
  int32_t id = 0;
  EXPECT_EQ(0, c.connection_id_get(&id));
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
}

}  // namespace
