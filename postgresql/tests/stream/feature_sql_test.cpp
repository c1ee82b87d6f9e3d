// Shape conversion, spatial prefilter texts, insert texts, batch sizing, distinct-value
// lists and extent cells, without a server.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "stream/pg_distinct.h"
#include "stream/pg_extent_stats.h"
#include "stream/pg_feature.h"
#include "stream/pg_spatial_search.h"
#include "stream/pg_stream_insert.h"
#include "connection/pg_text.h"
#include "vyr/errors.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/feature.h"
#include "vyr/shape/shape.h"

using namespace vyr::pg;

namespace {

using U = std::u16string;

// Takes a terminated pointer rather than a length, so the result ends at the first zero unit.
// Narrow text lets a failed comparison print readably and match the const char* tables below.
std::string N(const U& s) {
  std::string out;
  out = vyr::core::narrow(s.c_str());
  return out;
}

// The low part of the word is the kind: 1 point, 2 line, 3 area, plus 3 for a multipart shape, so
// a multipart area is 6. Z adds 0x80000000 and M adds 0x40000000; an area with both is 0xC0000003.
// A nil shape on a point or line layer takes the multipart word even without the multipart flag,
// while a nil area takes 6 only with that flag. An unknown shape gives 0xFFFFFFFF, which no valid
// case yields.
TEST(FeatureWkb, TypeWordsOfShapesAndNilShapes) {
  const int32_t kZ = KX_TYPE_Z_FLAG, kM = KX_TYPE_M_FLAG;
  struct {
    int32_t shape;
    bool z, m;
    int32_t layer_flags;
    uint32_t word;
  } cases[] = {
      {KX_SHAPE_POINT, false, false, 0, 1},
      {KX_SHAPE_SIMPLE_LINE, true, false, 0, 0x80000002u},
      {KX_SHAPE_LINE, false, true, 0, 0x40000002u},
      {KX_SHAPE_AREA, true, true, 0, 0xC0000003u},
      {KX_SHAPE_MULTIPART | KX_SHAPE_POINT, false, false, 0, 4},
      {KX_SHAPE_MULTIPART | KX_SHAPE_SIMPLE_LINE, false, false, 0, 5},
      {KX_SHAPE_MULTIPART | KX_SHAPE_AREA, false, false, 0, 6},
      // A nil shape takes the layer's one allowed kind, with the layer's Z and M.
      {KX_SHAPE_NIL, false, false, KX_TYPE_AREA_FLAG | KX_TYPE_MULTIPART_FLAG | kZ, 0x80000006u},
      {KX_SHAPE_NIL, false, false, KX_TYPE_AREA_FLAG | kZ | kM, 0xC0000003u},
      {KX_SHAPE_NIL, false, false, KX_TYPE_AREA_FLAG | kM, 0x40000003u},
      {KX_SHAPE_NIL, false, false, KX_TYPE_POINT_FLAG, 4},
      {KX_SHAPE_NIL, false, false, KX_TYPE_SIMPLE_LINE_FLAG | kZ, 0x80000005u},
      // Several kinds or none: a collection without Z or M.
      {KX_SHAPE_NIL, false, false, KX_TYPE_POINT_FLAG | KX_TYPE_LINE_FLAG | kZ, 7},
      {KX_SHAPE_NIL, false, false, 0, 7},
      {99, false, false, 0, 0xFFFFFFFFu},
  };
  for (const auto& c : cases)
    EXPECT_EQ(db_wkb_type_word(c.shape, c.z, c.m, c.layer_flags), c.word) << c.shape << " flags " << c.layer_flags;
}

// The value is stripped in place. Byte order, type word and SRID take 1 + 4 + 4 = 9 bytes; without
// the SRID 5 are needed, so the shorter header is written at bytes 4 to 8, directly before the
// coordinates, and offset 4 tells the caller where the value now starts. The coordinates never
// move.
TEST(FeatureWkb, ExtendedValuesLoseTheirSridAndKeepZAndM) {
  // Point Z with SRID 4326, little-endian: 01 | type a0000001 | srid | x y z.
  std::vector<uint8_t> v = {1, 0x01, 0, 0, 0xA0, 0xE6, 0x10, 0, 0};
  // Three zero doubles for x, y and z, which makes the value 9 + 24 = 33 bytes long and complete
  // for a point with Z.
  v.resize(v.size() + 24, 0);
  int32_t offset = -1, srid = 0, zm = 0;
  ASSERT_EQ(db_ewkb_strip_srid(v.data(), int32_t(v.size()), &offset, &srid, &zm), 0);
  EXPECT_EQ(offset, 4);
  EXPECT_EQ(srid, 4326);
  EXPECT_EQ(zm, KX_TYPE_Z_FLAG);
  EXPECT_EQ(v[4], 1) << "byte order moved forward";
  // The last byte is 0x80, so it is widened to unsigned before the shift; as a plain int it would
  // run into the sign bit.
  EXPECT_EQ(v[5] | v[6] << 8 | v[7] << 16 | uint32_t(v[8]) << 24, 0x80000001u) << "SRID flag gone, Z kept";

  // Byte order written as a character; big-endian type word without SRID.
  std::vector<uint8_t> big = {'0', 0x40, 0, 0, 0x03, 0, 0, 0, 0};
  // The type word reads 0x40000003, an area with M and no SRID flag. Nothing has to move, so the
  // offset is 0 and the SRID is reported as -1. The output variables still hold the previous
  // results here, which shows that each is set anew and that Z does not linger in zm.
  ASSERT_EQ(db_ewkb_strip_srid(big.data(), int32_t(big.size()), &offset, &srid, &zm), 0);
  EXPECT_EQ(offset, 0);
  EXPECT_EQ(srid, -1);
  EXPECT_EQ(zm, KX_TYPE_M_FLAG);
  EXPECT_EQ(big[0], 0) << "the character becomes the byte";
  std::vector<uint8_t> little = {'1', 1, 0, 0, 0, 0, 0, 0, 0};
  // The little-endian counterpart: the character '1' is turned into the byte 1, again within the
  // caller's buffer.
  ASSERT_EQ(db_ewkb_strip_srid(little.data(), int32_t(little.size()), &offset, &srid, &zm), 0);
  EXPECT_EQ(little[0], 1);

  // 2 is neither a byte-order byte nor one of the two characters, and gets an error code of its
  // own, different from that of a value cut short.
  std::vector<uint8_t> bad = {2, 1, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(db_ewkb_strip_srid(bad.data(), int32_t(bad.size()), &offset, &srid, &zm), -2040);
  // Three bytes cannot hold the byte order and the four-byte type word, so the length has to be
  // checked before the word is read.
  uint8_t shortv[3] = {1, 1, 0};
  EXPECT_EQ(db_ewkb_strip_srid(shortv, 3, &offset, &srid, &zm), QO_INVALID_SHAPE);
}

// Checks the header by a round trip through writer and reader, so it pins the field widths but not
// the position of each field. The values are chosen to expose truncation: 70000 and 300001 need
// more than 16 bits, 264 more than 8.
TEST(FeatureWkb, StGeometryHeaderIsTwelveBytes) {
  struct {
    int32_t points;
    int16_t entity;
    int32_t srid;
  } cases[] = {{1, 1, 4326}, {70000, 264, 0}, {0, 0, 300001}};
  for (const auto& c : cases) {
    // Left unset on purpose of the check: whatever the reader looks at must have been put there by
    // the writer.
    uint8_t h[12];
    ASSERT_EQ(db_st_geometry_header_write(c.points, c.entity, c.srid, h), 0);
    int32_t p = 0, s = 0;
    int16_t e = 0;
    ASSERT_EQ(db_st_geometry_header_read(h, &p, &e, &s), 0);
    EXPECT_EQ(p, c.points);
    EXPECT_EQ(e, c.entity);
    EXPECT_EQ(s, c.srid);
  }
}

// A layer with PostGIS storage that admits areas, for tests that need a coordinate reference. The
// fixture owns the reference and the layer only points to it, so a copy of the fixture would free
// the reference twice.
struct LayerFixture {
  KxCoordRef* ref = nullptr;
  QO_LAYER layer{};
  LayerFixture() {
    // EXPECT is used because the fatal ASSERT macros return from the function, which a constructor
    // does not allow.
    EXPECT_EQ(KxCoordRefCreate(&ref), 0);
    // A thousand units to one coordinate unit lets values such as 30.5 or 0.5 pass through the
    // integer system units without rounding.
    EXPECT_EQ(KxCoordRefSetOriginsUnits(ref, -1000, -1000, 1000, 0, 1, 0, 1), 0);
    ref->srid = 4326;
    layer.eflags = PG_STORAGE_POSTGIS | KX_TYPE_AREA_FLAG;
    layer.coordref = ref;
  }
  ~LayerFixture() { KxCoordRefFree(ref); }
};

// The envelope is min x, min y, max x, max y. No extent in either direction gives a point, extent
// in just one gives a line, and extent in both gives a polygon whose five points end where they
// began. The single quotes are part of the result, so the text can go into a statement as a
// literal.
TEST(SearchEnvelope, WktIsAPointALineOrAPolygon) {
  LayerFixture f;
  struct {
    double env[4];
    const char* wkt;
  } cases[] = {
      {{10, 20, 10, 20}, "'POINT (10.00000000 20.00000000)'"},
      {{10, 20, 10, 30.5}, "'LINESTRING (10.00000000 20.00000000,10.00000000 30.50000000)'"},
      {{10, 20, 15, 20}, "'LINESTRING (10.00000000 20.00000000,15.00000000 20.00000000)'"},
      {{10, 20, 15, 30},
       "'POLYGON ((10.00000000 20.00000000,15.00000000 20.00000000,15.00000000 30.00000000,10.00000000 "
       "30.00000000,10.00000000 20.00000000))'"},
  };
  for (const auto& c : cases) {
    int64_t sys[4];
    // The function under test takes system units, so each envelope is converted first; the
    // expected texts therefore also cover the way back to coordinates through the layer's
    // reference.
    ASSERT_EQ(KxsEnvelopeToSystem(f.ref, c.env, sys), 0);
    U wkt;
    ASSERT_EQ(S_get_search_envelope_wkt(&f.layer, sys, &wkt), 0);
    EXPECT_EQ(N(wkt), c.wkt);
  }
  f.layer.eflags = KX_TYPE_AREA_FLAG;  // neither storage kind
  // An ordinary envelope, so that the storage kind is the one thing left to refuse.
  int64_t sys[4] = {0, 0, 10, 10};
  U wkt;
  EXPECT_EQ(S_get_search_envelope_wkt(&f.layer, sys, &wkt), QO_UNSUPPORTED_STORAGE);
}

// Covers the eight combinations of storage kind, alias and shape text. An alias replaces owner and
// table, and an empty shape text leaves the marker $1 to be bound. The PostGIS form qualifies the
// operator and the functions with the schema, so it does not depend on the search path. Blanks
// count: the ST_Geometry forms with an alias end without the trailing blank that the others have.
TEST(SpatialPrefilter, PredicateTexts) {
  PgPrefilterParts pg;
  pg.owner = u"gis", pg.table = u"roads", pg.column = u"shape", pg.schema = u"public", pg.srid = 4326;
  pg.storage = PG_STORAGE_POSTGIS;
  PgPrefilterParts st = pg;
  // The ST_Geometry form names no schema, so it is cleared; the SRID differs from the PostGIS one
  // to show which set of parts a text came from.
  st.storage = PG_STORAGE_ST_GEOMETRY, st.schema.clear(), st.srid = 300001;
  // Takes the parts by value, so each case starts from unchanged base parts. A null argument
  // stands for the empty text, meaning no alias or no shape text.
  auto with = [](PgPrefilterParts p, const char16_t* alias, const char16_t* wkt) {
    p.alias = alias ? alias : u"";
    p.wkt = wkt ? wkt : u"";
    return p;
  };
  struct {
    PgPrefilterParts parts;
    const char* text;
  } cases[] = {
      {with(pg, nullptr, nullptr), "((gis.roads.shape OPERATOR(public.&&) public.ST_setSRID(public.ST_GeomFromEWKB($1),4326)) = 't') "},
      {with(pg, u"V_1", nullptr), "((V_1.shape OPERATOR(public.&&) public.ST_setSRID(public.ST_GeomFromEWKB($1),4326)) = 't') "},
      {with(pg, nullptr, u"'POINT (1 2)'"), "((gis.roads.shape OPERATOR(public.&&) public.ST_GeomFromTEXT('POINT (1 2)',4326)) = 't') "},
      {with(pg, u"V_1", u"'POINT (1 2)'"), "((V_1.shape OPERATOR(public.&&) public.ST_GeomFromTEXT('POINT (1 2)',4326)) = 't') "},
      {with(st, nullptr, nullptr), "((gis.roads.shape && $1) = 't') "},
      {with(st, u"V_1", nullptr), "((V_1.shape && $1) = 't')"},
      {with(st, nullptr, u"'POINT (1 2)'"), "((gis.roads.shape && st_geometry('POINT (1 2)',300001)) = 't') "},
      {with(st, u"V_1", u"'POINT (1 2)'"), "((V_1.shape && st_geometry('POINT (1 2)',300001)) = 't')"},
  };
  for (const auto& c : cases) {
    U text;
    ASSERT_EQ(db_spatial_prefilter_sql(c.parts, &text), 0);
    EXPECT_EQ(N(text), c.text);
  }
  // Everything but the storage kind is valid, which isolates the refusal.
  PgPrefilterParts none = pg;
  none.storage = 0;
  U text;
  EXPECT_EQ(db_spatial_prefilter_sql(none, &text), QO_UNSUPPORTED_STORAGE);
}

// The search ignores case and looks for the letters anywhere, so "first_name" matches through its
// "st_". Such a match merely selects the text form for a clause that did not need it.
TEST(SpatialPrefilter, StFunctionsInTheWhereTextSwitchToText) {
  struct {
    const char16_t* where;
    bool text;
  } cases[] = {{u"", false},
               {u"name = 'x'", false},
               {u"ST_Intersects(shape, other) = 't'", true},
               {u"st_area(shape) > 4", true},
               {u"first_name = 'ann'", true}};  // a plain substring search
  for (const auto& c : cases) EXPECT_EQ(db_where_uses_st_functions(c.where), c.text) << N(c.where);
}

// Indexes count columns from 0 and parameters count from 1: a shape at index 1 is written as $2.
// An index of -1 means the column is absent. Appended columns come after the caller's, and the
// state id 77 never appears in the text but takes a parameter. The archive date is computed by the
// server, so that table has two columns and one parameter.
TEST(StreamInsertSql, TextsOfPlainAddsAndArchivedTables) {
  // The %d receives the parameter number of the shape column. The blank at the end is kept in the
  // statement, which is why two blanks stand before the comma in the expected texts.
  const U ph = u"public.ST_setSRID(public.ST_GeomFromEWKB($%d),4326) ";
  struct {
    const char* what;
    PgInsertSqlParts parts;
    const char* text;
    int32_t shape, geomattr, params;
  } cases[] = {
      {"shape with the geometry attributes appended",
       {u"owner.roads", {u"name", u"shape"}, u"shape", ph, true, false, 0},
       "INSERT INTO owner.roads (name, shape, KWX_GEOMATTR_DATA) VALUES ( $1, "
       "public.ST_setSRID(public.ST_GeomFromEWKB($2),4326)  , $3)",
       1, 2, 3},
      {"geometry attributes named by the caller",
       {u"owner.roads", {u"shape", u"owner.roads.KWX_GEOMATTR_DATA"}, u"shape", ph, true, false, 0},
       "INSERT INTO owner.roads (shape, KWX_GEOMATTR_DATA) VALUES ( "
       "public.ST_setSRID(public.ST_GeomFromEWKB($1),4326)  , $2)",
       0, 1, 2},
      {"adds table", {u"gis.a12", {u"objectid", u"name"}, u"", u"", false, false, 77},
       "INSERT INTO gis.a12 (objectid, name, VYR_STATE_ID) VALUES ( $1, $2, $3)", -1, -1, 3},
      {"archived table", {u"gis.parcels", {u"objectid"}, u"", u"", false, true, 0},
       "INSERT INTO gis.parcels (objectid, kwx_from_date) VALUES ( $1, current_timestamp(3) AT TIME ZONE 'UTC')", -1,
       -1, 1},
      {"ST_Geometry shape", {u"gis.roads", {u"shape", u"name"}, u"shape", u" $%d", false, false, 0},
       "INSERT INTO gis.roads (shape, name) VALUES (  $1 , $2)", 0, -1, 2},
  };
  // In the second case the caller names the geometry attributes with a qualified name: the column
  // list has just the bare name, and the column is not appended a second time, so the count stays
  // at 2.
  for (const auto& c : cases) {
    PgInsertSql out;
    ASSERT_EQ(S_build_insert_sql(c.parts, &out), 0) << c.what;
    EXPECT_EQ(N(out.text), c.text) << c.what;
    EXPECT_EQ(out.shape_index, c.shape) << c.what;
    EXPECT_EQ(out.geomattr_index, c.geomattr) << c.what;
    EXPECT_EQ(out.params, c.params) << c.what;
  }
  // Names reach the statement as written: anything but a plain identifier is refused.
  auto parts = [](const char16_t* target, std::vector<U> columns) {
    // Leaves the remaining parts at their defaults, so a refusal can come from nothing but the
    // target or the columns.
    PgInsertSqlParts p;
    p.target = target;
    p.columns = std::move(columns);
    return p;
  };
  // Covers extra text in a column, extra text in the target, a blank within a name, and an empty
  // column list, which leaves nothing to insert into. Names cannot be bound as parameters, so
  // checking them is the one way to keep a statement to its form.
  for (const auto& bad : {parts(u"gis.roads", {u"name) VALUES (1); DROP TABLE x; --"}),
                          parts(u"gis.roads; DROP TABLE x", {u"name"}), parts(u"gis.roads", {u"na me"}),
                          parts(u"gis.roads", {})}) {
    PgInsertSql out;
    EXPECT_EQ(S_build_insert_sql(bad, &out), QO_INVALID_PARAM_VALUE) << N(bad.target);
  }
}

// A batch's statement: every row's values with markers of their own, numbered on from
// the row before; the appended columns' parameter numbers are the first row's.
TEST(StreamInsertSql, RowsOfABatchStatement) {
  // With n parameters to a row, parameter p of row r, counted from 0, is numbered r * n + p. The
  // shape in the third row is thus 2 * 3 + 2 = $8.
  const U ph = u"public.ST_setSRID(public.ST_GeomFromEWKB($%d),4326) ";
  // The row count is set apart from the initializer lists, so these can keep the form used for
  // single rows.
  auto parts = [](PgInsertSqlParts p, int32_t rows) {
    p.rows = rows;
    return p;
  };
  struct {
    const char* what;
    PgInsertSqlParts parts;
    const char* text;
    int32_t state, params;
  } cases[] = {
      {"shape with the geometry attributes appended, three rows",
       parts({u"owner.roads", {u"name", u"shape"}, u"shape", ph, true, false, 0}, 3),
       "INSERT INTO owner.roads (name, shape, KWX_GEOMATTR_DATA) VALUES ( $1, "
       "public.ST_setSRID(public.ST_GeomFromEWKB($2),4326)  , $3), ( $4, "
       "public.ST_setSRID(public.ST_GeomFromEWKB($5),4326)  , $6), ( $7, "
       "public.ST_setSRID(public.ST_GeomFromEWKB($8),4326)  , $9)",
       -1, 3},
      {"adds table, two rows", parts({u"gis.a12", {u"objectid", u"name"}, u"", u"", false, false, 77}, 2),
       "INSERT INTO gis.a12 (objectid, name, VYR_STATE_ID) VALUES ( $1, $2, $3), ( $4, $5, $6)", 3, 3},
      {"archived table, two rows", parts({u"gis.parcels", {u"objectid"}, u"", u"", false, true, 0}, 2),
       "INSERT INTO gis.parcels (objectid, kwx_from_date) VALUES ( $1, current_timestamp(3) AT TIME ZONE 'UTC'), "
       "( $2, current_timestamp(3) AT TIME ZONE 'UTC')",
       -1, 1},
  };
  // params stays the number for one row, 3 and not 9 for the three-row statement, so the caller
  // multiplies it when binding a batch. state_param is a parameter number counted from 1, with -1
  // for a table without a state column; row two of the adds table has its state at 3 + 3 = $6.
  for (const auto& c : cases) {
    PgInsertSql out;
    ASSERT_EQ(S_build_insert_sql(c.parts, &out), 0) << c.what;
    EXPECT_EQ(N(out.text), c.text) << c.what;
    EXPECT_EQ(out.state_param, c.state) << c.what;
    EXPECT_EQ(out.params, c.params) << c.what;
  }
  // A statement for no rows would end after VALUES, so a row count of 0 is refused although the
  // other parts are valid.
  PgInsertSql out;
  EXPECT_EQ(S_build_insert_sql(parts({u"gis.parcels", {u"objectid"}, u"", u"", false, false, 0}, 0), &out),
            QO_INVALID_PARAM_VALUE);
}

// Rows are the budget divided by the row size, held between 1 and the limit: 10000 / 120 gives 83,
// and 10000 / 8 = 1250 is cut to 250. A row wider than the budget still goes out alone, and a row
// size of 0 gives 1 instead of a division by zero.
TEST(StreamInsertSql, BatchSizeAndGatheredColumns) {
  struct {
    int32_t row, budget, limit, rows;
  } cases[] = {{120, 10000, 250, 83}, {20000, 10000, 250, 1}, {8, 10000, 250, 250}, {0, 10000, 250, 1}};
  for (const auto& c : cases) EXPECT_EQ(db_insert_batch_rows(c.row, c.budget, c.limit), c.rows) << c.row;
  // Shapes and long values are gathered too: a shape counts its record (wider on a
  // layer with annotation), a long value its reference and 4 bytes more.
  struct {
    int32_t type, size;
    bool annotated;
    int32_t bytes;
  } cols[] = {{PG_CT_SMALLINT, 0, false, 12}, {PG_CT_INTEGER, 0, false, 12}, {PG_CT_DOUBLE, 0, false, 12},
              {PG_CT_STRING, 10, false, 28},  {PG_CT_DATE, 0, false, 44},    {PG_CT_BLOB, 0, false, 16},
              {PG_CT_SHAPE, 0, false, 196},   {PG_CT_SHAPE, 0, true, 780},   {PG_CT_NCLOB, 0, false, 16},
              {99, 0, false, QO_INVALID_COLUMN_KIND}};
  // The estimate is not the type's own width, as small integers, integers and doubles all count
  // 12. The error for an unknown type comes back through the same return value as the sizes, so a
  // caller has to test for it before adding the result to a row size.
  for (const auto& c : cols) EXPECT_EQ(db_insert_column_bytes(c.type, c.size, c.annotated), c.bytes) << c.type;
}

// A received row's shape (its arrays current, its own reference another than the
// layer's) is written byte for byte as the same shape held only in its transfer form: in
// the layer's reference, with its parts and the dimensions its flags give.
TEST(FeatureWkb, ReceivedShapesAreWrittenAsTheirTransferForm) {
  // Both forms of a shape are written by the same function and compared byte by byte, so the
  // expected bytes need not be spelled out for each kind.
  LayerFixture f;
  KxCoordRef* other = nullptr;  // other units: a shape written through it has other numbers
  ASSERT_EQ(KxCoordRefCreate(&other), 0);
  ASSERT_EQ(KxCoordRefSetOriginsUnits(other, 0, 0, 10, 0, 1, 0, 1), 0);
  // Copies the bytes into a vector and releases the buffer, which the writer allocates and the
  // caller must free. If nothing was written the pointer is null and the result is empty. EXPECT
  // is needed because the lambda returns a value.
  auto wkb_of = [&](const COMPRESSED_FEATURE* shape) {
    uint8_t* bytes = nullptr;
    int32_t allocated = 0, size = 0;
    EXPECT_EQ(db_feature_to_wkb(shape, f.layer.eflags, f.ref, &bytes, &allocated, &size), 0);
    std::vector<uint8_t> out(bytes, bytes + (bytes ? size : 0));
    std::free(bytes);
    return out;
  };
  // The transfer form of a shape, and the same decoded as the server decodes a row.
  auto transfer = [&](const char* wkt, COMPRESSED_FEATURE* held, COMPRESSED_FEATURE* received) {
    // The assertions in this lambda leave just the lambda when they fail; the test itself goes on
    // with whatever the records hold by then.
    KxShape made = nullptr;
    ASSERT_EQ(KxShapeCreate(f.ref, &made), 0);
    ASSERT_EQ(KxShapeFromText(0, wkt, nullptr, made), 0);
    // Z and M are both requested, so the transfer form keeps every dimension the text gives.
    ASSERT_EQ(MUB_feature_compress(made, MUB_COMP_Z | MUB_COMP_M), 0);
    for (COMPRESSED_FEATURE* c : {held, received}) {
      // Each record gets its own copy of the bytes, so the source shape can be freed and either
      // record released without touching the other.
      ASSERT_EQ(MUB_comp_feature_alloc_by_size(c, 0, made->data_size), 0);
      std::memcpy(c->data, made->data, size_t(made->data_size));
    }
    KxShapeFree(made);
    // The stored bytes are still in the layer's units. The foreign reference is there to show that
    // the writer uses the reference it is passed and ignores the one in the record.
    received->coordref = other;
    ASSERT_EQ(MUB_feature_uncompress(1, received, nullptr), 0);
  };
  const char* texts[] = {
      "POINT (1 2)",
      "POINT ZM (1 2 3 4)",
      "LINESTRING M (0 0 5, 1 1 6, 2 0.5 7)",
      "POLYGON ((0 0, 0 10, 10 10, 10 0, 0 0), (2 2, 4 2, 4 4, 2 4, 2 2))",
      "MULTIPOINT Z ((1 2 3), (3 4 5))",
      "MULTIPOLYGON (((0 0, 0 1, 1 1, 0 0)), ((5 5, 5 9, 9 9, 9 5, 5 5), (6 6, 7 6, 7 7, 6 6)))",
  };
  for (const char* wkt : texts) {
    SCOPED_TRACE(wkt);
    COMPRESSED_FEATURE held{}, received{};
    transfer(wkt, &held, &received);
    // Makes sure the two records really differ in form. If both were decoded, or neither, the
    // equality below would prove nothing.
    ASSERT_EQ(held.flags & KX_SF_ACTIVE, 0);
    ASSERT_NE(received.flags & KX_SF_ACTIVE, 0);
    const std::vector<uint8_t> expected = wkb_of(&held);
    // Two failed conversions would both give an empty vector and compare equal.
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(wkb_of(&received), expected);
    MUB_comp_feature_free(&held);
    MUB_comp_feature_free(&received);
  }
  // Heights and measures the record's flags leave out are not written, though their
  // arrays are still there.
  COMPRESSED_FEATURE held{}, received{};
  // The same x, y and measure as the ZM point below without its height: dropping 3 from (1 2 3 4)
  // leaves (1 2 4).
  transfer("POINT M (1 2 4)", &held, &received);
  const std::vector<uint8_t> without_z = wkb_of(&held);
  MUB_comp_feature_free(&held);
  MUB_comp_feature_free(&received);
  transfer("POINT ZM (1 2 3 4)", &held, &received);
  // The heights must be present for the test to mean something: the flag, and not a missing array,
  // has to keep them out.
  ASSERT_NE(received.zs, nullptr);
  received.flags &= ~KX_SF_HAS_Z;
  EXPECT_EQ(wkb_of(&received), without_z);
  MUB_comp_feature_free(&held);
  MUB_comp_feature_free(&received);
  // Freed last, because the received records pointed to it until they were released.
  KxCoordRefFree(other);
}

// One matching kind among the layer's flags is enough, but a multipart shape also needs the
// multipart flag: two points are refused by a plain point layer and accepted once the flag is
// added. A line fits neither kind of a layer for areas and points.
TEST(StreamInsertSql, ShapesOutsideTheLayerKindsAreRefused) {
  LayerFixture f;
  struct {
    const char* wkt;
    int32_t flags;
    int rc;
  } cases[] = {
      {"POINT (1 2)", KX_TYPE_POINT_FLAG, 0},
      {"POINT (1 2)", KX_TYPE_AREA_FLAG, QO_INVALID_SHAPE_TYPE},
      {"MULTIPOINT ((1 2), (3 4))", KX_TYPE_POINT_FLAG, QO_INVALID_SHAPE_TYPE},
      {"MULTIPOINT ((1 2), (3 4))", KX_TYPE_POINT_FLAG | KX_TYPE_MULTIPART_FLAG, 0},
      {"POLYGON ((0 0, 4 0, 4 4, 0 4, 0 0))", KX_TYPE_AREA_FLAG, 0},
      {"LINESTRING (0 0, 4 4)", KX_TYPE_AREA_FLAG | KX_TYPE_POINT_FLAG, QO_INVALID_SHAPE_TYPE},
  };
  for (const auto& c : cases) {
    KxShape s = nullptr;
    ASSERT_EQ(KxShapeCreate(f.ref, &s), 0);
    int32_t kind = 0;
    ASSERT_EQ(KxShapeFromText(0, c.wkt, &kind, s), 0) << c.wkt;
    // EXPECT lets the loop go on after a mismatch, so the shape is still freed and the remaining
    // cases run.
    EXPECT_EQ(db_check_shape_for_layer(s, c.flags), c.rc) << c.wkt;
    KxShapeFree(s);
  }
}

// The last value, the capacity and the list carry state from call to call and belong together;
// each list needs a set of its own.
TEST(DistinctValues, GrowthLimitAndRepeats) {
  DB_DISTINCT_LIST list;
  list.kind = DB_DISTINCT_WSTRING;
  int32_t capacity = 0;
  // Room for the 8 characters passed as the width below, and the terminator.
  VYRWCHAR last[9] = {};
  // The first value of an empty list grows it to 50, the 51st to 100.
  for (int i = 0; i < 51; ++i) {
    U v = widen(std::to_string(1000 + i).c_str());
    // A limit of 0 sets no bound here, as all 51 values are accepted.
    ASSERT_EQ(db_distinct_add_wstring(v.c_str(), 8, 0, last, &capacity, &list), 0);
    if (i == 0) {
      EXPECT_EQ(capacity, 50);
    }
  }
  EXPECT_EQ(capacity, 100);
  EXPECT_EQ(list.count, 51);
  EXPECT_EQ(N(list.entries[50].value.s), "1050");
  // A repeat raises the count of its entry and leaves the number of entries alone.
  ASSERT_EQ(db_distinct_add_wstring(u"1050", 8, 0, last, &capacity, &list), 0);
  EXPECT_EQ(list.entries[50].count, 2);
  EXPECT_EQ(list.count, 51);
  db_distinct_list_free(&list);

  // Limit 3: the fourth distinct value is refused, repeats of the third still counted.
  DB_DISTINCT_LIST dates;
  dates.kind = DB_DISTINCT_DATE;
  // The new list has no entries allocated yet. Keeping the 100 from the first list would claim
  // room that is not there.
  capacity = 0;
  DB_DATE_VALUE lastd{};
  for (int d = 1; d <= 3; ++d) {
    // The fields follow struct tm, with months from 0 and years from 1900: 5 and 126 stand for
    // June 2026, at 12:00.
    DB_DATE_VALUE v{0, 0, 12, d, 5, 126, 0, 0, 0};
    ASSERT_EQ(db_distinct_add_datetime(&v, 3, &lastd, &capacity, &dates), 0);
  }
  DB_DATE_VALUE fourth{0, 0, 12, 4, 5, 126, 0, 0, 0};
  EXPECT_EQ(db_distinct_add_datetime(&fourth, 3, &lastd, &capacity, &dates), QO_TOO_MANY_DISTINCT);
  EXPECT_EQ(dates.count, 3);
  // The same day with another weekday, day of year and daylight flag is the same value.
  DB_DATE_VALUE third{0, 0, 12, 3, 5, 126, 6, 150, 1};
  // Comes after the refused fourth value on purpose: a refusal must not replace the value that
  // repeats are compared with, or this one would be taken for new and refused too.
  EXPECT_EQ(db_distinct_add_datetime(&third, 3, &lastd, &capacity, &dates), 0);
  EXPECT_EQ(dates.entries[2].count, 2);
  EXPECT_EQ(dates.count, 3);
  db_distinct_list_free(&dates);
}

// Several type numbers share one kind. A type without distinct values is reported through the same
// return value, so a caller has to check for that code before using the result as a kind.
TEST(DistinctValues, KindsOfPostgresqlTypes) {
  struct {
    int64_t oid;
    int32_t kind;
  } cases[] = {{16, DB_DISTINCT_INT},     {20, DB_DISTINCT_INT},     {1043, DB_DISTINCT_STRING},
               {1700, DB_DISTINCT_DOUBLE}, {701, DB_DISTINCT_DOUBLE}, {1184, DB_DISTINCT_DATE},
               {1186, DB_DISTINCT_DATE},   {17, QO_NO_DISTINCT_VALUES}, {25, QO_NO_DISTINCT_VALUES}};
  for (const auto& c : cases) EXPECT_EQ(db_attr_kind_of_type(c.oid), c.kind) << c.oid;
}

// Cells run from left to right and then upwards, so with three columns the cell in column c of row
// r is at r * 3 + c. Neighbours share their edges.
TEST(ExtentCells, GridFromTheBottomLeftEndingAtTheMaximum) {
  const int64_t e[4] = {0, 0, 10, 7};
  auto cells = db_extent_cells(e, 3, 2);
  ASSERT_EQ(cells.size(), 6u);
  // Width 10 / 3 = 3, height 7 / 2 = 3: the last column and row take the remainder.
  EXPECT_EQ(cells[0], (std::array<int64_t, 4>{0, 0, 3, 3}));
  // The last column is 10 - 6 = 4 wide instead of 3. Without the remainder the strip from 9 to 10
  // would belong to no cell.
  EXPECT_EQ(cells[2], (std::array<int64_t, 4>{6, 0, 10, 3}));
  EXPECT_EQ(cells[3], (std::array<int64_t, 4>{0, 3, 3, 7}));
  EXPECT_EQ(cells[5], (std::array<int64_t, 4>{6, 3, 10, 7}));
  // A single cell is both first and last, so it has to be the whole extent.
  auto one = db_extent_cells(e, 1, 1);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0], (std::array<int64_t, 4>{0, 0, 10, 7}));
}

}  // namespace
