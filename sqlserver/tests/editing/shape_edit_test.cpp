// Shapes in inserts and updates: the column value each layer kind takes (SQL Server's
// serialisation, WKB under geography::STGeomFromWKB before SQL Server 2012, the empty
// multipoint), the geometry attributes beside it, the edit extent, NULL shapes, and the
// refusal of shapes that have nowhere to go.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "catalog/mss_layer_flags.h"
#include "edit_fixture.h"
#include "editing/mss_edit.h"
#include "vyr/backend/stream_edit.h"
#include "vyr/backend/stream_insert.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/feature.h"
#include "vyr/shape/shape.h"

namespace {

using msstest::column;
using msstest::EditTest;
using vyr::sqlserver::DB_HAS_GEOM_COL_MASK;

constexpr int32_t kGeometry = QO_STORAGE_GEOMETRY_TYPE;
constexpr int32_t kGeography = QO_STORAGE_GEOGRAPHY_TYPE;

const VYRWCHAR* kRoadNames[] = {u"NAME", u"SHAPE"};

// A layer of the table ROADS with its shapes in SHAPE, SRID 4326.
class ShapeEdit : public EditTest {
 protected:
  void SetUp() override {
    EditTest::SetUp();
    EXPECT_EQ(KxCoordRefCreate(&ref_), 0);
    EXPECT_EQ(MUB_coordref_get_default_offsets_units(4326, 0, ref_), 0);
    ref_->srid = 4326;
  }
  void TearDown() override {
    if (stream_) stream_->common.layer = nullptr;
    EditTest::TearDown();
    for (KxShape s : shapes_) KxShapeFree(s);
    std::free(ref_->description);
    KxCoordRefFree(ref_);
  }
  void open_layer(int32_t eflags, int32_t level, int32_t mask = 0) {
    if (!stream_) open_stream();
    inst_->server_version_level = level;
    inst_->layer_native_srids = {{5, 4326}};
    layer_ = QO_LAYER{};
    layer_.layer_id = 5;
    layer_.eflags = eflags;
    layer_.layer_mask = mask;
    layer_.privileges = 2 | 4 | 8 | 16;
    layer_.coordref = ref_;
    std::memcpy(layer_.spatial_column, u"SHAPE", 12);
    stream_->common.layer = &layer_;
  }
  KxShape shape(const char* wkt) {
    KxShape s = nullptr;
    EXPECT_EQ(KxShapeCreate(ref_, &s), 0);
    int32_t kind = -1;
    EXPECT_EQ(KxShapeFromText(0, wkt, &kind, s), 0) << wkt;
    shapes_.push_back(s);
    return s;
  }
  std::string native(KxShape s, int32_t kind) {
    int32_t size = 0;
    EXPECT_EQ(KxShapeGetSqlServerSize(s, kind, &size), 0);
    std::string out(size_t(size), '\0');
    EXPECT_EQ(KxShapeToSqlServer(s, 4326, kind, size, &size, reinterpret_cast<uint8_t*>(out.data())), 0);
    return out;
  }
  std::string wkb(KxShape s) {
    int32_t size = 0;
    EXPECT_EQ(KxShapeGetWkbSize(s, &size), 0);
    std::string out(size_t(size), '\0');
    EXPECT_EQ(KxShapeToWkb(s, size, &size, reinterpret_cast<uint8_t*>(out.data())), 0);
    return out;
  }
  KxCoordRef* ref_ = nullptr;
  QO_LAYER layer_{};
  std::vector<KxShape> shapes_;
};

// One row NAME, SHAPE.
struct RoadRow {
  std::u16string name = u"Oak";
  KxShape shape = nullptr;
  int16_t indicators[2] = {DB_IND_VALUE, DB_IND_VALUE};
  void* values[2] = {name.data(), nullptr};
  explicit RoadRow(KxShape s) : shape(s) {
    values[1] = s;
    if (!s) indicators[1] = DB_IND_NULL;
  }
};

std::vector<DB_COLUMN_DEF> road_columns() {
  return {column(u"NAME", DB_CT_NSTRING, 20), column(u"SHAPE", DB_CT_SHAPE, 0)};
}

// The value each kind of layer gives the shape column: geometry always in SQL Server's
// serialisation; geography serialised from SQL Server 2012 on, before that WKB handed to
// geography::STGeomFromWKB with the layer's SRID, an empty shape the empty multipoint.
TEST_F(ShapeEdit, InsertValueByLayerKindAndServer) {
  const std::string empty_multipoint("\x01\x04\x00\x00\x00\x00\x00\x00\x00", 9);
  struct Case {
    const char* why;
    int32_t eflags, level;
    const char* wkt;  // null: an empty shape
    const char* sql;
    int32_t kind;  // 0: WKB
  } cases[] = {
      {"geometry on 2008", kGeometry, 5, "LINESTRING (1 2, 3 4)",
       "INSERT INTO [GISDB].[EDITOR1].[ROADS] ([NAME], [SHAPE]) VALUES (?, ?)", KX_SQLSERVER_GEOMETRY},
      {"geography on 2012", kGeography, 6, "POINT (10 50)",
       "INSERT INTO [GISDB].[EDITOR1].[ROADS] ([NAME], [SHAPE]) VALUES (?, ?)", KX_SQLSERVER_GEOGRAPHY},
      {"geography on 2008 R2", kGeography, 5, "POINT (10 50)",
       "INSERT INTO [GISDB].[EDITOR1].[ROADS] ([NAME], [SHAPE]) VALUES (?, geography::STGeomFromWKB(?, 4326))", 0},
      {"empty geography on 2008 R2", kGeography, 5, nullptr,
       "INSERT INTO [GISDB].[EDITOR1].[ROADS] ([NAME], [SHAPE]) VALUES (?, geography::STGeomFromWKB(?, 4326))", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    open_layer(c.eflags, c.level);
    KxShape s = nullptr;
    if (c.wkt) {
      s = shape(c.wkt);
    } else {
      ASSERT_EQ(KxShapeCreate(ref_, &s), 0);
      shapes_.push_back(s);
    }
    odbc_.expect(c.sql);
    odbc_.binds({"Oak", !c.wkt ? empty_multipoint : c.kind ? native(s, c.kind) : wkb(s)});
    ASSERT_EQ(DB_stream_init_insert_table(stream_, u"roads", nullptr, 0, 2, kRoadNames, nullptr), 0);
    const std::vector<DB_COLUMN_DEF> defs = road_columns();
    ASSERT_EQ(DB_stream_init_array_insert(stream_, 2, defs.data(), 0), 0);
    RoadRow row(s);
    const size_t at = mark();
    ASSERT_EQ(DB_stream_execute_insert_table(stream_, row.indicators, row.values, 0, 0), 0);
    const std::string value = !c.wkt ? empty_multipoint : c.kind ? native(s, c.kind) : wkb(s);
    EXPECT_EQ(params_since(at), "1=Oak;2=" + value + ";\n");
    DB_stream_close(stream_, 0, 0);
  }
}

// A layer that keeps geometry attributes gets KWX_GEOMATTR_DATA after the state id, bound
// NULL for a shape without CAD data and for a NULL shape (whose own value is NULL too);
// rows waiting in one array keep their own values; the stream's edit extent grows by
// every shape written, in layer coordinates, and the layer's extent grows by it.
TEST_F(ShapeEdit, GeometryAttributesNullShapeAndExtent) {
  open_layer(kGeometry, 7, DB_HAS_GEOM_COL_MASK);
  const DB_REGINFO reg = msstest::registration(12, DB_REG_MULTIVERSION, u"ROADS");
  odbc_.expect(
      "INSERT INTO [gisdb].[EDITOR1].[a12] ([NAME], [SHAPE], VYR_STATE_ID,KWX_GEOMATTR_DATA) VALUES (?, ?, ?, ?)");
  odbc_.binds({"Oak", std::string("\xe6\x10\x00\x00\x01\x0c\x00\x00\x00\x00\x00\x00\xf0\x3f\x00\x00\x00\x00\x00\x00\x00\x40", 22), "9", "<null>"});
  odbc_.binds({"Oak", "<null>", "9", "<null>"});
  odbc_.binds({"Oak", std::string("\xe6\x10\x00\x00\x01\x14\x00\x00\x00\x00\x00\x00\x08\x40\x00\x00\x00\x00\x00\x00\xf0\x3f\x00\x00\x00\x00\x00\x00\x14\x40\x00\x00\x00\x00\x00\x00\x1c\x40", 38), "9", "<null>"});
  ASSERT_EQ(DB_stream_init_insert_table(stream_, u"roads", &reg, 9, 2, kRoadNames, nullptr), 0);
  const std::vector<DB_COLUMN_DEF> defs = road_columns();
  ASSERT_EQ(DB_stream_init_array_insert(stream_, 2, defs.data(), 1), 0);
  ASSERT_GT(stream_->edit->array_size, 3) << "the rows wait in one array";
  KxShape a = shape("POINT (1 2)"), b = shape("LINESTRING (3 1, 5 7)");
  std::string expected;
  const size_t at = mark();
  for (KxShape s : {a, static_cast<KxShape>(nullptr), b}) {
    RoadRow row(s);
    ASSERT_EQ(DB_stream_execute_insert_table(stream_, row.indicators, row.values, 1, 0), 0);
    expected += "1=Oak;2=" + (s ? native(s, KX_SQLSERVER_GEOMETRY) : std::string("<null>")) + ";3=9;4=<null>;\n";
  }
  EXPECT_EQ(params_since(at), "") << "nothing sent before the flush";
  ASSERT_EQ(DB_stream_flush_buffered_inserts(stream_), 0);
  EXPECT_EQ(params_since(at), expected) << "each row keeps its own shape value";
  EXPECT_DOUBLE_EQ(stream_->edit_extent[0], 1);
  EXPECT_DOUBLE_EQ(stream_->edit_extent[1], 1);
  EXPECT_DOUBLE_EQ(stream_->edit_extent[2], 5);
  EXPECT_DOUBLE_EQ(stream_->edit_extent[3], 7);
  EXPECT_GT(stream_->edit_z[0], stream_->edit_z[1]) << "no z written";
  // The layer's extent (2 2, 4 4) grows by what was written.
  layer_.minx = 2, layer_.miny = 2, layer_.maxx = 4, layer_.maxy = 4;
  layer_.minz = layer_.minm = DB_ENVELOPE_EMPTY_MIN;
  layer_.maxz = layer_.maxm = DB_ENVELOPE_EMPTY_MAX;
  QO_LAYER grown{};
  ASSERT_EQ(DB_layer_update_extent(stream_, &grown), 0);
  EXPECT_EQ(grown.layer_id, 5);
  EXPECT_DOUBLE_EQ(grown.minx, 1);
  EXPECT_DOUBLE_EQ(grown.miny, 1);
  EXPECT_DOUBLE_EQ(grown.maxx, 5);
  EXPECT_DOUBLE_EQ(grown.maxy, 7);
  EXPECT_GT(grown.minz, grown.maxz) << "no z range where none was written";
}

// On SQL Azure a shape with CAD data cannot be kept for a replay: the rows kept so far are
// committed before it goes, then recovery ends; its CAD bytes fill KWX_GEOMATTR_DATA.
TEST_F(ShapeEdit, CadDataCommitsTheKeptRowsFirst) {
  open_layer(kGeometry, 7, DB_HAS_GEOM_COL_MASK);
  inst_->azure = 1;
  ASSERT_EQ(DB_trans_set_autocommit(inst_, 50), 0);
  odbc_.expect("INSERT INTO [GISDB].[EDITOR1].[ROADS] ([NAME], [SHAPE],KWX_GEOMATTR_DATA) VALUES (?, ?, ?)");
  odbc_.binds({"Oak", std::string("\xe6\x10\x00\x00\x01\x0c\x00\x00\x00\x00\x00\x00\xf0\x3f\x00\x00\x00\x00\x00\x00\x00\x40", 22), "<null>"});
  odbc_.binds({"Oak", std::string("\xe6\x10\x00\x00\x01\x0c\x00\x00\x00\x00\x00\x00\x08\x40\x00\x00\x00\x00\x00\x00\x10\x40", 22), "CAD-PART"});
  ASSERT_EQ(DB_stream_init_insert_table(stream_, u"roads", nullptr, 0, 2, kRoadNames, nullptr), 0);
  const std::vector<DB_COLUMN_DEF> defs = road_columns();
  ASSERT_EQ(DB_stream_init_array_insert(stream_, 2, defs.data(), 0), 0);
  ASSERT_TRUE(stream_->edit->recovery.on);
  KxShape plain = shape("POINT (1 2)"), cad = shape("POINT (3 4)");
  const std::string cad_bytes = "CAD-PART";
  ASSERT_EQ(MUB_set_cad_buffer(cad, reinterpret_cast<const uint8_t*>(cad_bytes.data()), int32_t(cad_bytes.size())), 0);
  RoadRow first(plain), second(cad);
  ASSERT_EQ(DB_stream_execute_insert_table(stream_, first.indicators, first.values, 0, 0), 0);
  EXPECT_EQ(stream_->edit->recovery.rows.size(), 1u);
  const int commits = odbc_.counts().commits;
  const size_t at = mark();
  ASSERT_EQ(DB_stream_execute_insert_table(stream_, second.indicators, second.values, 0, 0), 0);
  EXPECT_EQ(odbc_.counts().commits, commits + 1) << "the kept row is committed, not left to be lost";
  EXPECT_FALSE(stream_->edit->recovery.on);
  EXPECT_EQ(params_since(at), "1=Oak;2=" + native(cad, KX_SQLSERVER_GEOMETRY) + ";3=" + cad_bytes + ";\n");
}

// The set-based update binds the shape's value like the insert (its WHERE text asks the
// shape's area by its method); a NULL shape clears the column. A binary-storage layer's
// shape without the server's feature-id hook (-1), and a shape of a table without a
// layer (-1008), are refused before anything is sent.
TEST_F(ShapeEdit, UpdateShapeValues) {
  open_layer(kGeography, 5);
  const DB_REGINFO reg = msstest::registration(12, 0, u"ROADS");
  VYRWCHAR* where = vyr::core::wdup(u"NAME = 'Oak' AND shape.area > 1");
  ASSERT_EQ(DB_stream_init_update_table(stream_, &reg, u"roads", 2, kRoadNames, where), 0);
  const std::vector<DB_COLUMN_DEF> defs = road_columns();
  ASSERT_EQ(DB_stream_init_update_buffer(stream_, 2, defs.data()), 0);
  odbc_.expect(
      "UPDATE [GISDB].[EDITOR1].[ROADS] SET [NAME] = ?, [SHAPE] = geography::STGeomFromWKB(?, 4326) WHERE (NAME = "
      "'Oak' AND shape.STArea() > 1)");
  odbc_.binds({"Oak", std::string("\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x24\x40\x00\x00\x00\x00\x00\x00\x49\x40", 21)});
  odbc_.binds({"Oak", "<null>"});
  odbc_.row_count(1);
  KxShape s = shape("POINT (10 50)");
  size_t at = mark();
  RoadRow row(s);
  ASSERT_EQ(DB_stream_execute_update_table(stream_, row.indicators, row.values, 0), 0);
  RoadRow cleared(nullptr);
  ASSERT_EQ(DB_stream_execute_update_table(stream_, cleared.indicators, cleared.values, 0), 0);
  EXPECT_EQ(params_since(at), "1=Oak;2=" + wkb(s) + ";\n1=Oak;2=<null>;\n");
  DB_stream_close(stream_, 0, 0);

  for (int32_t eflags : {0x1000000, -1}) {
    SCOPED_TRACE(eflags);
    layer_.eflags = eflags == -1 ? 0 : eflags;
    if (eflags == -1) stream_->common.layer = nullptr;
    else stream_->common.layer = &layer_;  // binary storage, and no id hook for its feature
    odbc_.expect("INSERT INTO [GISDB].[EDITOR1].[ROADS] ([NAME], [SHAPE]) VALUES (?, ?)");
    ASSERT_EQ(DB_stream_init_insert_table(stream_, u"roads", nullptr, 0, 2, kRoadNames, nullptr), 0);
    ASSERT_EQ(DB_stream_init_array_insert(stream_, 2, defs.data(), 0), 0);
    at = mark();
    EXPECT_EQ(DB_stream_execute_insert_table(stream_, row.indicators, row.values, 0, 0),
              eflags == -1 ? QO_OPERATION_NOT_AVAILABLE : -1);
    EXPECT_EQ(params_since(at), "");
    DB_stream_close(stream_, 0, 0);
  }
}

// A geography shape on a server before 2012 takes WKB only through the conversion the
// set-based UPDATE writes around its marker: an update that goes row by row for other
// reasons writes the shape that way all the same. A table archiving in place with no
// documents goes set-based alone (its current rows); document columns go through the
// row loop first (their documents need the rows' ids), then the UPDATE writes the other
// columns without them.
TEST_F(ShapeEdit, OldServerGeographyGoesInSetBased) {
  open_layer(kGeography, 5);
  KxShape s = shape("POINT (10 50)");
  const std::string point = wkb(s);
  {
    SCOPED_TRACE("a table archiving in place");
    const SQL_TIMESTAMP_STRUCT when{2026, 3, 1, 10, 20, 30, 0};
    std::memcpy(stream_->archive_time, &when, sizeof when);
    const DB_REGINFO reg = msstest::registration(12, DB_REG_ARCHIVING, u"ROADS");
    ASSERT_EQ(DB_stream_init_update_table(stream_, &reg, u"roads", 2, kRoadNames, vyr::core::wdup(u"zone = 9")), 0);
    const std::vector<DB_COLUMN_DEF> defs = road_columns();
    ASSERT_EQ(DB_stream_init_update_buffer(stream_, 2, defs.data()), 0);
    odbc_.expect(
        "select KWX_ARCHIVE_OID, [OBJECTID], KWX_TO_DATE FROM [gisdb].[EDITOR1].[ROADS] WITH (ROWLOCK,UPDLOCK) WHERE "
        "(zone = 9) AND KWX_TO_DATE = ? AND KWX_FROM_DATE <> ?");
    odbc_.binds({"9999-12-31 23:59:59.0", "2026-03-01 10:20:30.0"});
    odbc_.column("KWX_ARCHIVE_OID", SQL_BIGINT, 19, 0, false);
    odbc_.column("OBJECTID", SQL_BIGINT, 19, 0, false);
    odbc_.column("KWX_TO_DATE", SQL_TYPE_TIMESTAMP, 27, 7, false);
    odbc_.expect(
        "UPDATE [GISDB].[EDITOR1].[ROADS] SET [NAME] = ?, [SHAPE] = geography::STGeomFromWKB(?, 4326) WHERE (zone = 9) "
        "AND KWX_TO_DATE = ?");
    odbc_.binds({"Oak", point, "9999-12-31 23:59:59.0"});
    odbc_.row_count(2);
    RoadRow row(s);
    const size_t at = mark();
    ASSERT_EQ(DB_stream_execute_update_table(stream_, row.indicators, row.values, 0), 0)
        << vyr::core::narrow(stream_->common.xerr.message);
    EXPECT_EQ(params_since(at), "1=9999-12-31 23:59:59.0;2=2026-03-01 10:20:30.0;\n1=Oak;2=" + point +
                                    ";3=9999-12-31 23:59:59.0;\n");
    DB_stream_close(stream_, 0, 0);
  }
  {
    SCOPED_TRACE("a document column");
    stream_->common.layer = &layer_;  // as the server sets it for each update
    const DB_REGINFO reg = msstest::registration(12, DB_REG_XML, u"ROADS");
    const VYRWCHAR* names[] = {u"DEED", u"NAME", u"SHAPE"};
    const std::vector<DB_COLUMN_DEF> defs = {column(u"DEED", DB_CT_XML, 0), column(u"NAME", DB_CT_NSTRING, 20),
                                             column(u"SHAPE", DB_CT_SHAPE, 0)};
    ASSERT_EQ(DB_stream_init_update_table(stream_, &reg, u"roads", 3, names, vyr::core::wdup(u"zone = 9")), 0);
    msstest::expect_deed_column(odbc_);
    ASSERT_EQ(DB_stream_init_update_buffer(stream_, 3, defs.data()), 0);
    odbc_.expect("SELECT [DEED] FROM [GISDB].[EDITOR1].[ROADS] WHERE (zone = 9)");
    odbc_.column("DEED", SQL_INTEGER, 10, 0, true);
    odbc_.row({"601"});
    odbc_.row({nullptr});
    // A statement of as many ids as a rowset holds.
    odbc_.expect("DELETE FROM [gisdb].[EDITOR1].[vyr_xml_doc3] WHERE vyr_xml_id IN (?,?,?,?,?,?,?,?,?,?)");
    std::vector<std::string> ids(10, "<null>");
    ids[0] = "601";
    odbc_.binds(ids);
    odbc_.expect(
        "UPDATE [GISDB].[EDITOR1].[ROADS] SET [NAME] = ?, [SHAPE] = geography::STGeomFromWKB(?, 4326) WHERE (zone = 9)");
    odbc_.binds({"Oak", point});
    odbc_.row_count(2);
    std::u16string name = u"Oak";
    int16_t ind[] = {DB_IND_NULL, DB_IND_VALUE, DB_IND_VALUE};
    void* values[] = {nullptr, name.data(), s};
    const size_t at = mark();
    ASSERT_EQ(DB_stream_execute_update_table(stream_, ind, values, 0), 0)
        << vyr::core::narrow(stream_->common.xerr.message);
    EXPECT_EQ(params_since(at), "\nrow 1: 1=<null>;\nrow 2: 1=<null>;\n1=601;2=<null>;3=<null>;4=<null>;5=<null>;6=<null>;7=<null>;8=<null>;"
                                "9=<null>;10=<null>;\n1=Oak;2=" + point + ";\n")
        << "the documents row by row, then the rest set-based";
    DB_stream_close(stream_, 0, 0);
  }
  {
    SCOPED_TRACE("one row by its id, with a document column");
    stream_->common.layer = &layer_;
    const DB_REGINFO reg = msstest::registration(12, DB_REG_XML, u"ROADS");
    VYRWCHAR* names[] = {const_cast<VYRWCHAR*>(u"DEED"), const_cast<VYRWCHAR*>(u"NAME"),
                         const_cast<VYRWCHAR*>(u"SHAPE"), const_cast<VYRWCHAR*>(u"OBJECTID")};
    const std::vector<DB_COLUMN_DEF> defs = {column(u"DEED", DB_CT_XML, 0), column(u"NAME", DB_CT_NSTRING, 20),
                                             column(u"SHAPE", DB_CT_SHAPE, 0), column(u"OBJECTID", DB_CT_INT64, 8)};
    ASSERT_EQ(DB_stream_init_set_row(stream_, &reg, -1, 4, names, nullptr), 0);
    msstest::expect_deed_column(odbc_);
    ASSERT_EQ(DB_stream_init_update_buffer(stream_, 4, defs.data()), 0);
    odbc_.expect("SELECT [DEED] FROM [gisdb].[EDITOR1].[ROADS] WITH (READCOMMITTED) WHERE [OBJECTID] = ?");
    odbc_.binds({"42"});
    odbc_.column("DEED", SQL_INTEGER, 10, 0, true);
    odbc_.row({"601"});
    odbc_.expect("DELETE FROM [gisdb].[EDITOR1].[vyr_xml_doc3] WHERE vyr_xml_id IN (?,?)");
    odbc_.binds({"601", "<null>"});
    odbc_.expect(
        "UPDATE [gisdb].[EDITOR1].[ROADS] SET [NAME] = ?, [SHAPE] = geography::STGeomFromWKB(?, 4326) WHERE "
        "[OBJECTID] = ?");
    odbc_.binds({"Oak", point, "42"});
    odbc_.row_count(1);
    std::u16string name = u"Oak";
    int64_t row_id = 42;
    int16_t ind[] = {DB_IND_NULL, DB_IND_VALUE, DB_IND_VALUE, DB_IND_VALUE};
    void* values[] = {nullptr, name.data(), s, &row_id};
    ASSERT_EQ(DB_stream_execute_update_row(stream_, ind, values, 0, nullptr, 0), 0)
        << vyr::core::narrow(stream_->common.xerr.message);
    DB_stream_close(stream_, 0, 0);
  }
  EXPECT_EQ(odbc_.faults(), "");
}

int64_t g_next_feature_id = 0;
int64_t next_feature_ids(void*, int32_t layer_id, int32_t count, DB_INSTANCE*) {
  EXPECT_EQ(layer_id, 5);
  const int64_t id = g_next_feature_id;
  g_next_feature_id += count;
  return id;
}

// A binary layer's shape goes to the layer's feature table under the id the server's hook
// hands out, and the row keeps that id: a single row's feature is written once the row
// is in (a refused row leaves none behind); rows waiting in the insert's array keep their
// features waiting too, and the flush writes the features before the rows that refer to
// them.
TEST_F(ShapeEdit, BinaryLayerWritesFeatureRows) {
  // In load-only mode, so that no grid-index rows join the feature rows here (the feature
  // rows' own tests cover those).
  open_layer(0x1000000 | 0x100000, 11);
  vyr::core::wcopy(layer_.database_name, QO_LAYER_NAME_LEN, u"gisdb");
  vyr::core::wcopy(layer_.owner, QO_LAYER_NAME_LEN, u"EDITOR1");
  inst_->common.hooks.layer_id_range_get = &next_feature_ids;
  g_next_feature_id = 41;
  const std::vector<DB_COLUMN_DEF> defs = road_columns();
  const std::string feature_insert =
      "INSERT INTO gisdb.EDITOR1.f5 (fid, numofpts, entity, eminx, eminy, emaxx, emaxy, area, len, points) VALUES (?, ?, ?, ?, ?, "
      "?, ?, ?, ?, ?)";
  KxShape s = shape("POINT (10 50)");
  RoadRow row(s);
  // A line per execution, cut after the feature's envelope.
  auto executions = [&](size_t at) {
    std::string out;
    const std::string log = params_since(at);
    for (size_t from = 0; from < log.size();) {
      size_t next = log.find("\n1=", from);
      if (next == std::string::npos) next = log.size();
      std::string line = log.substr(from, next - from);
      const size_t cut = line.find(";8=");
      if (cut != std::string::npos) line = line.substr(0, cut + 1);
      if (!line.empty() && line.back() == '\n') line.pop_back();
      out += line + "|";
      from = next + 1;
    }
    return out;
  };

  odbc_.expect("INSERT INTO [GISDB].[EDITOR1].[ROADS] ([NAME], [SHAPE]) VALUES (?, ?)");
  odbc_.binds({"Oak", "41"});
  odbc_.expect(feature_insert.c_str());
  odbc_.binds({"41", "1", "1", "10", "50", "10", "50", "0", "0", std::string("\x12\x00\x00\x00\x00\x00\x01\x00\x02\x02\x02\x02\x02\x02\x80\x90\xbc\xde\xee\x17\x80\xd0\xb8\xe1\x98\x1a", 26)});
  ASSERT_EQ(DB_stream_init_insert_table(stream_, u"roads", nullptr, 0, 2, kRoadNames, nullptr), 0);
  ASSERT_EQ(DB_stream_init_array_insert(stream_, 2, defs.data(), 0), 0);
  size_t at = mark();
  ASSERT_EQ(DB_stream_execute_insert_table(stream_, row.indicators, row.values, 0, 0), 0);
  EXPECT_EQ(executions(at), "1=Oak;2=41;|1=41;2=1;3=1;4=10;5=50;6=10;7=50;|");
  EXPECT_EQ(s->fid, 41);
  EXPECT_EQ(params_since(at).find("10=<null>"), std::string::npos) << "the points are written";
  EXPECT_DOUBLE_EQ(stream_->edit_extent[0], 10);
  EXPECT_DOUBLE_EQ(stream_->edit_extent[3], 50);

  // The row is refused: its feature is not written.
  odbc_.expect("INSERT INTO [GISDB].[EDITOR1].[ROADS] ([NAME], [SHAPE]) VALUES (?, ?)");
  odbc_.binds({"Oak", "42"});
  odbc_.fail("23000", 2627, "Violation of PRIMARY KEY constraint");
  odbc_.expect(feature_insert.c_str());  // prepared, never run
  ASSERT_EQ(DB_stream_init_insert_table(stream_, u"roads", nullptr, 0, 2, kRoadNames, nullptr), 0);
  ASSERT_EQ(DB_stream_init_array_insert(stream_, 2, defs.data(), 0), 0);
  at = mark();
  EXPECT_NE(DB_stream_execute_insert_table(stream_, row.indicators, row.values, 0, 0), 0);
  EXPECT_EQ(executions(at), "1=Oak;2=42;|") << "no feature row without its row";

  // Buffered rows: nothing goes until the flush, features first.
  odbc_.expect("INSERT INTO [GISDB].[EDITOR1].[ROADS] ([NAME], [SHAPE]) VALUES (?, ?)");
  odbc_.binds({"Oak", "43"});
  odbc_.binds({"Oak", "44"});
  odbc_.expect(feature_insert.c_str());
  odbc_.binds({"43", "1", "1", "10", "50", "10", "50", "0", "0", std::string("\x12\x00\x00\x00\x00\x00\x01\x00\x02\x02\x02\x02\x02\x02\x80\x90\xbc\xde\xee\x17\x80\xd0\xb8\xe1\x98\x1a", 26)});
  odbc_.binds({"44", "1", "1", "12", "51", "12", "51", "0", "0", std::string("\x12\x00\x00\x00\x00\x00\x01\x00\x02\x02\x02\x02\x02\x02\x80\xe0\xe8\xd1\xfd\x17\x80\xf8\x8e\x9b\xa0\x1a", 26)});  // POINT (12 51)
  ASSERT_EQ(DB_stream_init_insert_table(stream_, u"roads", nullptr, 0, 2, kRoadNames, nullptr), 0);
  ASSERT_EQ(DB_stream_init_array_insert(stream_, 2, defs.data(), 1), 0);
  ASSERT_GT(stream_->edit->array_size, 2);
  at = mark();
  KxShape other = shape("POINT (12 51)");
  RoadRow second(other);
  ASSERT_EQ(DB_stream_execute_insert_table(stream_, row.indicators, row.values, 1, 0), 0);
  ASSERT_EQ(DB_stream_execute_insert_table(stream_, second.indicators, second.values, 1, 0), 0);
  EXPECT_EQ(executions(at), "");
  ASSERT_EQ(DB_stream_flush_buffered_inserts(stream_), 0);
  EXPECT_EQ(executions(at),
            "1=43;2=1;3=1;4=10;5=50;6=10;7=50;|1=44;2=1;3=1;4=12;5=51;6=12;7=51;|1=Oak;2=43;|1=Oak;2=44;|");
  EXPECT_EQ(stream_->batch_rows, 0);

  // A feature kept by its row is rewritten in its layer's feature table, also when the
  // stream's previous edit rewrote another layer's.
  for (int32_t layer_id : {5, 6}) {
    layer_.layer_id = layer_id;
    *stream_->edit = vyr::sqlserver::MssEditState();  // what the next set-up leaves
    const std::string update = "UPDATE gisdb.EDITOR1.f" + std::to_string(layer_id) +
                               " SET numofpts = ?, entity = ?, eminx = ?, eminy = ?, emaxx = ?, emaxy = ?, area = ?, "
                               "len = ?, points = ? WHERE fid IN (  ?  ) ";
    odbc_.expect(update.c_str());
    odbc_.binds({"1", "1", "12", "51", "12", "51", "0", "0", std::string("\x12\x00\x00\x00\x00\x00\x01\x00\x02\x02\x02\x02\x02\x02\x80\xe0\xe8\xd1\xfd\x17\x80\xf8\x8e\x9b\xa0\x1a", 26), "17"});
    int64_t id = 17;
    at = mark();
    ASSERT_EQ(vyr::sqlserver::db_edit_write_feature(stream_, other, &id), 0);
    EXPECT_EQ(id, 17);
    EXPECT_NE(params_since(at).find(";10=17;"), std::string::npos) << params_since(at);
  }
  layer_.layer_id = 5;
}

}  // namespace
