// A client's layer query through the SQL Server build's server over the scripted driver:
// the layer's rows and shapes read with a spatial filter, fetched through buffers. The
// geometry layer's statement carries the native primary filter; the server tests each
// row's shape exactly, so a row inside the filter envelope but off the search shape is
// not delivered.
#include <cstring>
#include <string>
#include <vector>

#include <vyr/client/query.h>
#include <vyr/shape/feature.h>
#include <vyr/shape/shape.h>

#include "server_e2e_fixture.h"
#include "test_bed/mss_bed_scripts.h"
#include "test_bed/roads_script.h"

namespace {

// The text of a shape the client received in a buffer (the transfer form's bytes), read
// in the layer's reference.
std::string text_of(const void* bytes, int32_t length, KxCoordRef* ref) {
  KxShape s = nullptr;
  if (KxShapeCreate(ref, &s) != 0) return "no shape";
  std::string out = "unreadable";
  char text[512] = {};
  if (MUB_comp_feature_alloc_by_size(s, 0, length) == 0) {
    std::memcpy(s->data, bytes, size_t(length));
    s->data_size = length;
    if (MUB_feature_uncompress(0, s, nullptr) == 0 && KxShapeToText(s, KX_TEXT_OGC, sizeof text - 1, text) == 0)
      out = text;
  }
  KxShapeFree(s);
  return out;
}

class VYR_ON_BED(QueryRoad) : public VYR_ON_BED(Server) {
 protected:
  VYR_ON_BED(QueryRoad)() {
    need({"DB_stream_init_query_layer", "DB_stream_set_spatial_constraints", "DB_stream_execute_query",
          "DB_stream_fetch_row"});
  }
};

MSS_BED_SCRIPT(QueryRoad, ABoxFilterDeliversTheRowsAndShapesOnTheSearchShape, [](mssbed::Bed& bed) {
  bed.thread_session("editor1");
  // The first stream: DEFAULT's state under the tree's stamp, then the catalogue's stamps.
  bed.tree_stamp();
  bed.default_version();
  bed.table_stamps();
  // The registration is read once; every later look-up finds it in the shared cache.
  mssbed::roads_registration(bed);
  bed.table_exists("ROADS");
  bed.layer(mssbed::roads_row(), {"gisdb", "ROADS", "editor1"});
  // The describe cache: the query's table by its registration, its select list from the
  // server's column records, its integer columns (OBJECTID, SHAPE) marked by their
  // table's registration; the statement waits for the execution.
  mssbed::roads_columns(bed);
  // The execution: the native primary filter on the filter envelope, the rows it finds.
  mssbed::RoadsRef roads;
  bed.name_case_probe();
  bed.odbc.expect("select  OBJECTID,  NAME,  SHAPE  from  ROADS  WHERE  ROADS.SHAPE.Filter (?) =  1");
  // The filter's envelope, the square (0 0, 10 10), under the layer's SRID in SQL Server.
  bed.odbc.binds({mssbed::Shape(roads.ref, "POLYGON ((0 0, 0 10, 10 10, 10 0, 0 0))").geometry_value_srid(3)});
  bed.odbc.column("OBJECTID", SQL_INTEGER, 10, 0, false);
  bed.odbc.column("NAME", SQL_WVARCHAR, 20, 0, true);
  bed.odbc.column("SHAPE", SQL_VARBINARY, 0, 0, true);
  bed.odbc.row_bytes({"1", "inside", mssbed::Shape(roads.ref, "POLYGON ((2 2, 3 2, 3 3, 2 3, 2 2))").geometry_value()});
  bed.odbc.row_bytes({"2", "corner", mssbed::Shape(roads.ref, "POLYGON ((9.8 12, 12 12, 12 9.8, 9.8 12))").geometry_value()});
  bed.odbc.row_bytes({"3", "crossing", mssbed::Shape(roads.ref, "LINESTRING (-5 5, 15 5)").geometry_value()});
  // The layer's SRID in SQL Server, asked as the envelope is bound: its reference's row
  // names no authority's, so the reference's own id.
  bed.odbc.expect(
      "select auth_srid from gisdb.vyr.VYR_spatial_references S INNER JOIN gisdb.vyr.VYR_layers L on S.srid = L.srid "
      "where     L.layer_id = ?");
  bed.odbc.binds({"9"});
  bed.odbc.column("auth_srid", SQL_INTEGER, 10, 0, true);
  bed.odbc.row({nullptr});
  bed.close_connection();
});

TEST_F(VYR_ON_BED(QueryRoad), ABoxFilterDeliversTheRowsAndShapesOnTheSearchShape) {
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  int32_t created[5] = {};
  ASSERT_EQ(0, c.stream_create(created));
  const int32_t stream = created[0];
  const VYRWCHAR* tables[] = {u"ROADS"};
  const VYRWCHAR* cols[] = {u"OBJECTID", u"NAME", u"SHAPE"};
  DB_QUERYINFO qi{};
  qi.table_count = 1, qi.tables = tables, qi.column_count = 3, qi.columns = cols;
  vyr::client::ColumnInfo info;
  ASSERT_EQ(0, vyr::client::stream_query(c, SVR_REQ_STREAM_QUERY, stream, qi, &info)) << stream_error(c, stream);
  ASSERT_EQ(3u, info.defs.size());
  EXPECT_EQ(DB_CT_SHAPE, info.defs[2].type);
  ASSERT_EQ(1u, info.shapes.size());
  KxCoordRef& ref = info.shapes[0].primary.ref;
  // The reference as the client uses it: its origins and units made active.
  ASSERT_EQ(0, KxCoordRefSetOriginsUnits(&ref, ref.falsex, ref.falsey, ref.xyunits, ref.falsez, ref.zunits,
                                         ref.falsem, ref.munits));
  EXPECT_EQ(-400, ref.falsex);
  EXPECT_EQ(1000, ref.xyunits);

  // Every shape that meets the square (0 0, 10 10).
  KxShape square = nullptr;
  ASSERT_EQ(0, KxShapeCreate(&ref, &square));
  const double corners[4] = {0, 0, 10, 10};
  ASSERT_EQ(0, KxShapeGenerateRectangle(corners, square));
  ASSERT_EQ(0, MUB_feature_compress(square, KX_TYPE_AREA_FLAG));
  QO_FILTER f{};
  std::memcpy(f.table, u"ROADS", 12);
  std::memcpy(f.column, u"SHAPE", 12);
  f.filter_kind = QO_FILTER_KIND_SHAPE, f.shape = square, f.truth = 1, f.method = 2;
  ASSERT_EQ(0, vyr::client::stream_set_spatial_constraints(c, stream, 0, 0, 1, &f)) << stream_error(c, stream);
  ASSERT_EQ(0, vyr::client::stream_execute(c, stream)) << stream_error(c, stream);

  std::string got;
  BufferedRows r(c, info.defs);
  for (int guard = 0; guard < 10; ++guard) {
    vyr::client::FetchedBuffer fetched;
    ASSERT_EQ(0, r.fetch(c, stream, &fetched)) << stream_error(c, stream);
    ASSERT_EQ(0, fetched.error) << stream_error(c, stream);
    while (r.next_row()) {
      const std::u16string name(static_cast<const VYRWCHAR*>(r.values[1]));
      got += std::to_string(*static_cast<int32_t*>(r.values[0])) + " " + std::string(name.begin(), name.end()) + " " +
             (r.ind[2] == SB_IND_VALUE ? text_of(r.values[2], r.lengths[2], &ref) : "-") +
             "\n";
    }
    if (fetched.last) break;
  }
  // The corner's envelope meets the square, its shape does not.
  EXPECT_EQ(got,
            "1 inside POLYGON ((2 2, 3 2, 3 3, 2 3, 2 2))\n"
            "3 crossing LINESTRING (-5 5, 15 5)\n");
  KxShapeFree(square);
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 0}));
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
}

}  // namespace
