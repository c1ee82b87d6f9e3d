// A client's SQL query with a spatial filter through the Netezza build and its server
// pairing: the predicate text of the column (the search shape's WKB and its SRID as
// markers) goes into the client's SELECT, the rows come back in a block with their
// shapes in the spatial package's binary form; then a row with its shape inserted. The
// stream's statements run on a DBMS connection of its own.
#include <vyr/client/edit.h>
#include <vyr/client/query.h>
#include <vyr/shape/coordref.h>
#include <vyr/shape/shape.h>

#include "server_e2e_fixture.h"

namespace {

class VYR_ON_BED(QueryRoad) : public VYR_ON_BED(Server) {
 protected:
  VYR_ON_BED(QueryRoad)() {
    need({"DB_connection_get_spatial_filter_sql", "DB_stream_prepare_sql", "DB_stream_describe_sql",
          "DB_stream_set_srid_filter", "DB_stream_execute_query", "DB_stream_fetch_row",
          "DB_stream_init_insert_noreg_table", "DB_table_get_column_defs", "DB_stream_execute_insert_table"});
  }
};

// The search shape's two markers: its WKB and its SRID.
struct Search {
  std::vector<uint8_t> wkb;
  DB_BLOB_VALUE blob{};
  int32_t srid = 4326;
  std::vector<DB_INPUT_DESC> descs;
  std::vector<DB_PARAM_VALUE> values;
  KxCoordRef* ref = nullptr;
  Search(const Search&) = delete;
  Search& operator=(const Search&) = delete;
  explicit Search(const char* wkt) {
    EXPECT_EQ(0, KxCoordRefCreate(&ref));
    EXPECT_EQ(0, KxCoordRefSetOriginsUnits(ref, -400, -400, 1e9, -100000, 10000, -100000, 10000));
    KxShape s = nullptr;
    EXPECT_EQ(0, KxShapeCreate(ref, &s));
    EXPECT_EQ(0, KxShapeFromText(KX_TEXT_OGC, wkt, nullptr, s));
    int32_t size = 0;
    EXPECT_EQ(0, KxShapeGetWkbSize(s, &size));
    wkb.resize(size_t(size));
    EXPECT_EQ(0, KxShapeToWkb(s, size, &size, wkb.data()));
    KxShapeFree(s);
    blob = DB_BLOB_VALUE{int32_t(wkb.size()), int32_t(wkb.size()), wkb.data()};
    descs = {{DB_CT_BLOB, int32_t(wkb.size())}, {DB_CT_INTEGER, 4}};
    values = {{&blob, DB_IND_VALUE}, {&srid, DB_IND_VALUE}};
  }
  ~Search() { KxCoordRefFree(ref); }
  MUB_ROW row() {
    MUB_ROW r{};
    r.param_count = int16_t(descs.size());
    r.params = descs.data();
    r.param_values = values.data();
    return r;
  }
};

// "id:name" of every row with a shape, "id:name:-" of one without, in fetch order.
std::string rows_with_shapes(Client& c, int32_t stream, const vyr::client::ColumnInfo& info) {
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

TEST_F(VYR_ON_BED(QueryRoad), SpatialFilterInABlockAndAnInsert) {
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  std::u16string filter;
  ASSERT_EQ(0, vyr::client::spatial_filter_sql_get(c, u"shape", 9, 2, u"", &filter));
  const std::u16string sql = u"SELECT id, name, shape FROM editor1.places WHERE " + filter + u" ORDER BY id";

  int32_t created[5] = {};
  ASSERT_EQ(0, c.stream_create(created));
  const int32_t stream = created[0];
  Search square("POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0))");
  vyr::client::ColumnInfo info;
  ASSERT_EQ(0, vyr::client::stream_prepare_sql(c, stream, sql, square.descs, &info)) << stream_error(c, stream);
  ASSERT_EQ(3u, info.defs.size());
  EXPECT_EQ(DB_CT_SHAPE, info.defs[2].type);
  ASSERT_EQ(0, vyr::client::stream_set_srid_filter(c, stream, 4326));
  MUB_ROW params = square.row();
  ASSERT_EQ(0, vyr::client::stream_execute(c, stream, &params)) << stream_error(c, stream);
  EXPECT_EQ("1:inside,3:crossing,4:corner:-", rows_with_shapes(c, stream, info));
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));

  // A new place with its shape: the row goes in in the package's binary form.
  namespace vc = vyr::client;
  vc::EditColumns cols;
  ASSERT_EQ(0, vc::stream_insert_table(c, stream, u"places", {u"id", u"name", u"shape"}, &cols)) << stream_error(c, stream);
  ASSERT_EQ(3u, cols.defs.size());
  ASSERT_EQ(0, vc::stream_insert_row(c, stream, cols.defs,
                                     {vc::EditValue::of(6), vc::EditValue::of_text(u"new"),
                                      vc::EditValue::of_bytes(vc::point_shape_bytes(100000, 100000))}))
      << stream_error(c, stream);
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
}

}  // namespace
