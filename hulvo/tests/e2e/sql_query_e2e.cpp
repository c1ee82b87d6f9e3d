// SQL queries with a spatial filter end to end: the client asks the server for the
// predicate text of a geometry column, writes it into its own SELECT, binds the search
// shape and its SRID, and fetches the rows with their shapes; the statement runs again
// with another search shape. Every back-end whose query road is SQL streams runs it.
#include <map>
#include <string>
#include <vector>

#include <vyr/chan/query_codecs.h>
#include <vyr/client/query.h>
#include <vyr/shape/coordref.h>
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
  // Relation 1 is not offered; a column that is no name never reaches the text.
  std::u16string refused;
  EXPECT_EQ(QO_OPERATION_NOT_AVAILABLE, vyr::client::spatial_filter_sql_get(c, u"shape", kind, 1, u"", &refused));
  EXPECT_EQ(QO_INVALID_PARAM_VALUE, vyr::client::spatial_filter_sql_get(c, u"shape", kind, 8, u"T') OR ('1", &refused));

  int32_t created[5] = {};
  ASSERT_EQ(0, c.stream_create(created));
  const int32_t stream = created[0];
  SearchShape square("POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0))", as_text);
  vyr::client::ColumnInfo info;
  ASSERT_EQ(0, vyr::client::stream_prepare_sql(c, stream, sql, square.descs, &info)) << stream_error(c, stream);
  ASSERT_EQ(3u, info.defs.size());
  EXPECT_EQ(DB_CT_SHAPE, info.defs[2].type);
  ASSERT_EQ(0, vyr::client::stream_set_srid_filter(c, stream, 4326));
  MUB_ROW params = square.row();
  ASSERT_EQ(0, vyr::client::stream_execute(c, stream, &params)) << stream_error(c, stream);
  EXPECT_EQ("1:inside,3:crossing,4:corner", fetched_rows(c, stream, info));

  // The statement again with another search shape.
  SearchShape far("POLYGON ((45 45, 55 45, 55 55, 45 55, 45 45))", as_text);
  ASSERT_EQ(0, vyr::client::stream_prepare_sql(c, stream, sql, far.descs, &info)) << stream_error(c, stream);
  ASSERT_EQ(0, vyr::client::stream_set_srid_filter(c, stream, 4326));
  params = far.row();
  ASSERT_EQ(0, vyr::client::stream_execute(c, stream, &params)) << stream_error(c, stream);
  EXPECT_EQ("5:far", fetched_rows(c, stream, info));
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 0}));
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
}

}  // namespace
