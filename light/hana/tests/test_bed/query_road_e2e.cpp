// A client's SQL query with a spatial filter through the SAP HANA build and its server
// pairing: the predicate text of the column (one WKB marker for a relation) goes into
// the client's SELECT, the search shape is bound as WKB, the rows come back with their
// shapes decoded from HANA's WKB; then the same statement with another search shape, and
// a row with its shape inserted. Then the envelope test with the search shape set on the
// stream, whose two points the back-end binds ahead of the caller's values.
#include <vyr/chan/channel.h>
#include <vyr/chan/shape_records.h>
#include <vyr/client/edit.h>
#include <vyr/client/query.h>
#include <vyr/shape/coordref.h>
#include <vyr/shape/feature.h>
#include <vyr/shape/shape.h>

#include "server_e2e_fixture.h"

namespace {

class VYR_ON_BED(QueryRoad) : public VYR_ON_BED(Server) {
 protected:
  VYR_ON_BED(QueryRoad)() {
    need({"DB_connection_get_spatial_filter_sql", "DB_stream_prepare_sql", "DB_stream_describe_sql",
          "DB_stream_set_srid_filter", "DB_stream_execute_query", "DB_stream_fetch_row",
          "DB_stream_init_insert_noreg_table", "DB_stream_execute_insert_table"});
  }
};

// A search shape as the relation's one marker takes it: its WKB.
struct SearchWkb {
  std::vector<uint8_t> wkb;
  DB_BLOB_VALUE blob{};
  std::vector<DB_INPUT_DESC> descs;
  std::vector<DB_PARAM_VALUE> values;
  KxCoordRef* ref = nullptr;
  SearchWkb(const SearchWkb&) = delete;
  SearchWkb& operator=(const SearchWkb&) = delete;
  explicit SearchWkb(const char* wkt) {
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
    descs = {{DB_CT_BLOB, int32_t(wkb.size())}};
    values = {{&blob, DB_IND_VALUE}};
  }
  ~SearchWkb() { KxCoordRefFree(ref); }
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

TEST_F(VYR_ON_BED(QueryRoad), SpatialFilterOnWkbAndAnInsert) {
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  std::u16string filter;
  ASSERT_EQ(0, vyr::client::spatial_filter_sql_get(c, u"shape", 12, 2, u"", &filter));
  const std::u16string sql = u"SELECT id, name, shape FROM editor1.places WHERE" + filter + u"ORDER BY id";

  int32_t created[5] = {};
  ASSERT_EQ(0, c.stream_create(created));
  const int32_t stream = created[0];
  SearchWkb square("POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0))");
  vyr::client::ColumnInfo info;
  ASSERT_EQ(0, vyr::client::stream_prepare_sql(c, stream, sql, square.descs, &info)) << stream_error(c, stream);
  ASSERT_EQ(3u, info.defs.size());
  EXPECT_EQ(DB_CT_SHAPE, info.defs[2].type);
  ASSERT_EQ(0, vyr::client::stream_set_srid_filter(c, stream, 4326));
  MUB_ROW params = square.row();
  ASSERT_EQ(0, vyr::client::stream_execute(c, stream, &params)) << stream_error(c, stream);
  EXPECT_EQ("1:inside,3:crossing,4:corner:-", rows_with_shapes(c, stream, info));

  SearchWkb far("POLYGON ((45 45, 55 45, 55 55, 45 55, 45 45))");
  ASSERT_EQ(0, vyr::client::stream_prepare_sql(c, stream, sql, far.descs, &info)) << stream_error(c, stream);
  ASSERT_EQ(0, vyr::client::stream_set_srid_filter(c, stream, 4326));
  params = far.row();
  ASSERT_EQ(0, vyr::client::stream_execute(c, stream, &params)) << stream_error(c, stream);
  EXPECT_EQ("5:far", rows_with_shapes(c, stream, info));
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));

  // A new place with its shape: the row goes in as WKB.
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

// The search shape of the stream (request 333): an envelope test on 4326 over a box
// wider than the globe; the statement carries no parameter of the caller's.
TEST_F(VYR_ON_BED(QueryRoad), EnvelopeSearchShapeOfTheStream) {
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  std::u16string filter;
  ASSERT_EQ(0, vyr::client::spatial_filter_sql_get(c, u"shape", 12, 0, u"", &filter));
  const std::u16string sql = u"SELECT id, name, shape FROM editor1.places WHERE" + filter + u"ORDER BY id";
  int32_t created[5] = {};
  ASSERT_EQ(0, c.stream_create(created));
  const int32_t stream = created[0];
  vyr::client::ColumnInfo info;
  ASSERT_EQ(0, vyr::client::stream_prepare_sql(c, stream, sql, {}, &info)) << stream_error(c, stream);
  ASSERT_EQ(0, vyr::client::stream_set_srid_filter(c, stream, 4326));

  KxCoordRef* ref = nullptr;
  ASSERT_EQ(0, KxCoordRefCreate(&ref));
  ASSERT_EQ(0, KxCoordRefSetOriginsUnits(ref, -400, -400, 1e9, -100000, 10000, -100000, 10000));
  KxShape box = nullptr;
  ASSERT_EQ(0, KxShapeCreate(ref, &box));
  ASSERT_EQ(0, KxShapeFromText(KX_TEXT_OGC, "POLYGON ((-200 -100, 200 -100, 200 100, -200 100, -200 -100))", nullptr,
                               box));
  ASSERT_EQ(0, MUB_feature_compress(box, 0));
  VYR_CHANNEL* ch = c.channel();
  ASSERT_EQ(0, CH_write_command(ch, SVR_REQ_STREAM_SET_SPATIAL_FILTER_SHAPE));
  ASSERT_EQ(0, CH_write_long(ch, stream));
  // Kind, method 0 (envelope), SRID, and three words of another storage's set-up.
  for (int32_t v : {3, 0, 4326, 0, 0, 0}) ASSERT_EQ(0, CH_write_long(ch, v));
  for (int i = 0; i < 8; ++i) ASSERT_EQ(0, CH_write_lfloat(ch, 0));
  char text[] = "";
  ref->description = text;
  ASSERT_EQ(0, CH_write_coordref(ch, ref));
  ref->description = nullptr;
  ASSERT_EQ(0, CH_write_compressed_feature(ch, box));
  ASSERT_EQ(0, CH_flush(ch));
  int32_t rc = -1;
  ASSERT_EQ(0, CH_read_long(ch, &rc));
  KxShapeFree(box);
  KxCoordRefFree(ref);
  ASSERT_EQ(0, rc) << stream_error(c, stream);
  ASSERT_EQ(0, vyr::client::stream_execute(c, stream)) << stream_error(c, stream);
  EXPECT_EQ("5:far", rows_with_shapes(c, stream, info));
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
}

}  // namespace

// The main road on the bed's model: the shape column's kind, the search shape as WKB or
// text, the reduced server, the codes of a table made twice and of a row without its key,
// what the DBMS keeps of a client's point, and whether the insert stream is told its units
// before its set-up.
#define VYR_LIGHT_ROAD_TRAITS \
  lightroad::RoadTraits { 12, false, false, QO_OBJECT_EXISTS, QO_DB_IO_ERROR, "POINT", false }
#include "vyr/light/testing/main_road_e2e.h"
#undef VYR_LIGHT_ROAD_TRAITS

namespace {

// The statements of each stage with the values they bind, in order (bytes as \\xHH, the
// search box by its name).
const lightroad::RoadSent& road_sent() {
  static const lightroad::RoadSent sent{
    /* connect */
      "SELECT CURRENT_USER FROM DUMMY\n"
      "SELECT CURRENT_TIMESTAMP from dummy\n"
      "binds:\n"
      "\n"
      "\n",
    /* table */
      " SELECT srs_id  FROM SYS.ST_SPATIAL_REFERENCE_SYSTEMS  WHERE ( definition = ? OR         ( organization = ? AND           organization_coordsys_id = ? ) ) \n"
      "CREATE COLUMN TABLE EDITOR1.PARCELS (ID INTEGER NOT NULL, NAME VARCHAR(32) NULL, SHAPE ST_GEOMETRY (1000004326) NULL, PRIMARY KEY ( ID )  ) \n"
      " SELECT srs_id  FROM SYS.ST_SPATIAL_REFERENCE_SYSTEMS  WHERE ( definition = ? OR         ( organization = ? AND           organization_coordsys_id = ? ) ) \n"
      "CREATE COLUMN TABLE EDITOR1.PARCELS (ID INTEGER NOT NULL, NAME VARCHAR(32) NULL, SHAPE ST_GEOMETRY (1000004326) NULL, PRIMARY KEY ( ID )  ) \n"
      "binds:\n"
      "1=GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,298.257223563]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]];2=EPSG;3=4326;\n"
      "\n"
      "1=GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,298.257223563]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]];2=EPSG;3=4326;\n",
    /* prepare */
      "SELECT id, name, shape FROM editor1.parcels WHERE  shape.ST_Intersects(ST_GeomFromWKB(?)) = 1  ORDER BY id\n"
      "binds:\n",
    /* load */
      "SELECT ID, NAME, SHAPE FROM EDITOR1.PARCELS \n"
      " SELECT    CASE data_type_name    WHEN 'ST_POINT'           THEN 1    WHEN 'ST_LINESTRING'      THEN 3    WHEN 'ST_POLYGON'         THEN 5    WHEN 'ST_MULTIPOINT'      THEN 7    WHEN 'ST_MULTILINESTRING' THEN 9    WHEN 'ST_MULTIPOLYGON'    THEN 11    ELSE 0    END AS geometry_type  FROM SYS.ST_GEOMETRY_COLUMNS  WHERE schema_name = ?  AND table_name = ?  AND column_name = ? \n"
      " SELECT SRS_ID, DATA_TYPE_NAME  FROM SYS.ST_GEOMETRY_COLUMNS  WHERE schema_name = ?  AND table_name = ?  AND column_name = ?  AND srs_id IS NOT NULL \n"
      " SELECT    srs_id,    definition  FROM SYS.ST_SPATIAL_REFERENCE_SYSTEMS  WHERE srs_id = ? \n"
      "SELECT id, name, shape FROM parcels\n"
      "INSERT INTO EDITOR1.PARCELS ( ID, NAME, SHAPE ) VALUES ( ? , ? ,  ST_GeomFromWKB(?) ) \n"
      "SELECT ID, NAME, SHAPE FROM EDITOR1.PARCELS \n"
      " SELECT    CASE data_type_name    WHEN 'ST_POINT'           THEN 1    WHEN 'ST_LINESTRING'      THEN 3    WHEN 'ST_POLYGON'         THEN 5    WHEN 'ST_MULTIPOINT'      THEN 7    WHEN 'ST_MULTILINESTRING' THEN 9    WHEN 'ST_MULTIPOLYGON'    THEN 11    ELSE 0    END AS geometry_type  FROM SYS.ST_GEOMETRY_COLUMNS  WHERE schema_name = ?  AND table_name = ?  AND column_name = ? \n"
      " SELECT SRS_ID, DATA_TYPE_NAME  FROM SYS.ST_GEOMETRY_COLUMNS  WHERE schema_name = ?  AND table_name = ?  AND column_name = ?  AND srs_id IS NOT NULL \n"
      "SELECT id, name, shape FROM parcels\n"
      "INSERT INTO EDITOR1.PARCELS ( ID, NAME, SHAPE ) VALUES ( ? , ? ,  ST_GeomFromWKB(?) ) \n"
      "binds:\n"
      "1=EDITOR1;2=PARCELS;3=SHAPE;\n"
      "1=EDITOR1;2=PARCELS;3=SHAPE;\n"
      "1=1000004326;\n"
      "1=1;2=mill;3=<wkb POINT (2 3)>;\n"
      "1=2;2=ford;3=<wkb POINT (5 5)>;\n"
      "1=3;2=hill;3=<wkb POINT (40 40)>;\n"
      "1=EDITOR1;2=PARCELS;3=SHAPE;\n"
      "1=EDITOR1;2=PARCELS;3=SHAPE;\n"
      "1=<null>;2=again;3=<wkb POINT (1 1)>;\n",
    /* query */
      "SELECT id, nosuch FROM editor1.parcels\n"
      "binds:\n"
      "1=<box>;\n",
    /* reads */
      "SELECT id, name FROM editor1.parcels ORDER BY id\n"
      "SELECT id FROM editor1.nosuch\n"
      "binds:\n"
      "\n",
    /* save */
      "SELECT ID, NAME, SHAPE FROM EDITOR1.PARCELS \n"
      " SELECT    CASE data_type_name    WHEN 'ST_POINT'           THEN 1    WHEN 'ST_LINESTRING'      THEN 3    WHEN 'ST_POLYGON'         THEN 5    WHEN 'ST_MULTIPOINT'      THEN 7    WHEN 'ST_MULTILINESTRING' THEN 9    WHEN 'ST_MULTIPOLYGON'    THEN 11    ELSE 0    END AS geometry_type  FROM SYS.ST_GEOMETRY_COLUMNS  WHERE schema_name = ?  AND table_name = ?  AND column_name = ? \n"
      " SELECT SRS_ID, DATA_TYPE_NAME  FROM SYS.ST_GEOMETRY_COLUMNS  WHERE schema_name = ?  AND table_name = ?  AND column_name = ?  AND srs_id IS NOT NULL \n"
      "SELECT id, name, shape FROM parcels\n"
      "INSERT INTO EDITOR1.PARCELS ( ID, NAME, SHAPE ) VALUES ( ? , ? ,  ST_GeomFromWKB(?) ) \n"
      "binds:\n"
      "1=EDITOR1;2=PARCELS;3=SHAPE;\n"
      "1=EDITOR1;2=PARCELS;3=SHAPE;\n"
      "1=4;2=weir;3=<wkb POINT (6 7)>;\n",
    /* disconnect */
      "binds:\n"};
  return sent;
}

// A refusal at each stage: a step of the table's making, the first row of the load, the
// client's query at its prepare, the save's commit.
const std::vector<lightroad::StageFault>& road_faults() {
  static const std::vector<lightroad::StageFault> faults = {
      {"table", "CREATE COLUMN TABLE EDITOR1.PARCELS (ID INTEGER NOT NULL, NAME VARCHAR(32) NULL, SHAPE ST_GEOMETRY (1000004326) NULL, PRIMARY KEY ( ID )  ) ", {}, "HY000", 0, QO_DB_IO_ERROR},
      {"load", "INSERT INTO EDITOR1.PARCELS ( ID, NAME, SHAPE ) VALUES ( ? , ? ,  ST_GeomFromWKB(?) ) ", {"1", "mill", "<wkb POINT (2 3)>"}, "23000", 301, QO_DB_IO_ERROR},
      {"query", "SELECT id, name, shape FROM editor1.parcels WHERE  shape.ST_Intersects(ST_GeomFromWKB(?)) = 1  ORDER BY id", {}, "42000", 257, QO_SQL_SYNTAX_ERROR},
      {"save", "", {}, "HY000", 0, QO_DB_IO_ERROR},
  };
  return faults;
}

}  // namespace
