// Type maps both ways, index-definition keys, geometry type names, the spatial
// registration texts and the single-expression check, without a server.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tables/pg_column_types.h"
#include "tables/pg_table_create.h"
#include "tables/pg_table_index.h"
#include "tables/pg_table_util.h"
#include "connection/pg_instance.h"
#include "connection/pg_text.h"

namespace vyr::pg::testing {
namespace {

std::string n8(const std::u16string& s) {
  std::string out;
  out = vyr::core::narrow(s);
  return out;
}

TEST(PgCatalogTypeMap, CatalogTypesDescribeAsThePartSays) {
  auto inst = std::make_unique<DB_INSTANCE>();
  // Extension types have no fixed oid, so the map compares against those held by the instance. The
  // values only need to match the last rows of the table.
  inst->oids.geometry = 90001;
  inst->oids.st_raster = 90002;
  struct Case {
    int64_t oid;
    const char16_t* text;
    // Decides whether 64-bit integers are reported as such: bigint and numeric(12,0) become INT64
    // with 1 and DOUBLE with 0.
    int int64types;
    // For numeric, precision and scale choose the type: (4) fits SMALLINT, (8,0) INTEGER, (5,2)
    // FLOAT and (12,3) DOUBLE. Without either, the answer is DOUBLE with 16 and 3.
    int type, size, digits, bytes;
  } cases[] = {
      {16, u"boolean", 0, DB_CT_SMALLINT, 5, 0, 2},
      {1043, u"character varying(20)", 0, DB_CT_STRING, 20, 0, 20},
      {1043, u"character varying", 0, DB_CT_STRING, 0, 0, 0},
      {20, u"bigint", 1, DB_CT_INT64, 19, 0, 8},
      {20, u"bigint", 0, DB_CT_DOUBLE, 19, 0, 8},
      {1700, u"numeric(8,0)", 0, DB_CT_INTEGER, 8, 0, 4},
      {1700, u"numeric(12,0)", 1, DB_CT_INT64, 12, 0, 8},
      {1700, u"numeric(12,0)", 0, DB_CT_DOUBLE, 12, 0, 8},
      {1700, u"numeric( 12 , 3 )", 0, DB_CT_DOUBLE, 12, 3, 8},
      {1700, u"numeric(5,2)", 0, DB_CT_FLOAT, 5, 2, 4},
      {1700, u"numeric(4)", 0, DB_CT_SMALLINT, 4, 0, 2},
      {1700, u"numeric", 0, DB_CT_DOUBLE, 16, 3, 8},
      {142, u"xml", 0, DB_CT_XML, 2147483647, 0, 0},
      {1114, u"timestamp without time zone", 0, DB_CT_DATE, 0, 0, 8},
      {1082, u"date", 0, DB_CT_DATE, 0, 0, 4},
      {90001, u"geometry(Point)", 0, DB_CT_SHAPE, 0, 0, 0},
      {90002, u"st_raster", 0, DB_CT_RASTER, 0, 0, 0},
      {3802, u"jsonb", 0, DB_CT_OTHER, 0, 0, 0},
  };
  for (const Case& c : cases) {
    inst->cfg_int64types = c.int64types;
    DB_COLUMN_DEF d;
    // Starts at -1 because 0 is a valid answer, so an output that is never set fails the
    // comparison.
    int32_t bytes = -1;
    ASSERT_EQ(db_column_def_from_pg_type(inst.get(), u"c", c.oid, c.text, 1, &d, &bytes), 0);
    SCOPED_TRACE(n8(c.text));
    EXPECT_EQ(d.type, c.type);
    EXPECT_EQ(d.size, c.size);
    EXPECT_EQ(d.decimal_digits, c.digits);
    EXPECT_EQ(bytes, c.bytes);
    EXPECT_EQ(d.rowid_kind, 3);
    EXPECT_EQ(d.nullable, 1);
  }
}

TEST(PgCatalogTypeMap, GeometryColumnNeedsAKeywordWithAKnownStorage) {
  // Only the type is set, and the instance and last argument are null, so each refusal has to come
  // without their help.
  DB_COLUMN_DEF c{};
  c.type = DB_CT_SHAPE_BY_KEYWORD;
  std::u16string out;
  EXPECT_EQ(S_get_native_type(nullptr, &c, &out, nullptr), -196);
  c.type = DB_CT_SHAPE;
  EXPECT_EQ(S_get_native_type(nullptr, &c, &out, nullptr), -53);
  c.type = DB_CT_RASTER;
  EXPECT_EQ(S_get_native_type(nullptr, &c, &out, nullptr), -53);
}

TEST(PgMetadataTypes, TypeTextsAndGeometryNames) {
  struct Case {
    // Size picks the integer type: an INT64 of size 0 gives INTEGER, 12 gives the BIGINT family,
    // and 20 is refused with -56. A string of size 0 gets 255 characters, and one of 10485760
    // becomes TEXT.
    int type, size, digits, serial, kind, flags;
    const char* text;
    // Flag 0x40000 turns a single shape into its multi form, so 0x2 with it gives MULTIPOINT;
    // alone it gives GEOMETRYCOLLECTION. Kind 7 prefixes ST_ and also returns the name as column
    // type, while kind 8 leaves that text empty.
    const char* geometry;
    int rc;
  } cases[] = {
      {DB_CT_INTEGER, 0, 0, 1, 0, 0, " SERIAL", "", 0},
      {DB_CT_INT64, 0, 0, 0, 0, 0, " INTEGER", "", 0},
      {DB_CT_INT64, 12, 0, 1, 0, 0, " BIGSERIAL", "", 0},
      {DB_CT_INT64, 20, 0, 0, 0, 0, "", "", -56},
      {DB_CT_STRING, 0, 0, 0, 0, 0, " VARCHAR(255)", "", 0},
      {DB_CT_STRING, 10485760, 0, 0, 0, 0, " TEXT", "", 0},
      {DB_CT_DOUBLE, 12, 0, 0, 0, 0, " NUMERIC(12,0)", "", 0},
      {DB_CT_FLOAT, 7, 2, 0, 0, 0, "", "", -56},
      {DB_CT_XML, 0, 0, 0, 0, 0, "", "", -53},
      {DB_CT_SHAPE, 0, 0, 0, 8, 0x2 | 0x40000, "", "MULTIPOINT", 0},
      {DB_CT_SHAPE, 0, 0, 0, 8, 0x8, "", "LINESTRING", 0},
      {DB_CT_SHAPE, 0, 0, 0, 8, 0x40000, "", "GEOMETRYCOLLECTION", 0},
      {DB_CT_SHAPE_BY_KEYWORD, 0, 0, 0, 7, 0x10 | 0x40000, " ST_MULTIPOLYGON", "ST_MULTIPOLYGON", 0},
      {DB_CT_SHAPE, 0, 0, 0, 7, 0, " ST_GEOMETRY", "ST_GEOMETRY", 0},
  };
  for (const Case& c : cases) {
    DB_COLUMN_METADATA m{};
    m.column_type = c.type, m.size = c.size, m.decimal_digits = c.digits, m.serial = c.serial;
    m.spatial_kind = c.kind, m.shape_flags = c.flags;
    std::u16string text, geometry;
    // The refused cases expect both texts to stay empty as well as the error code.
    EXPECT_EQ(db_metadata_column_type_text(nullptr, &m, "t", &text, &geometry), c.rc) << c.text;
    EXPECT_EQ(n8(text), c.text);
    EXPECT_EQ(n8(geometry), c.geometry);
  }
}

TEST(PgSpatialRegistration, StGeometryAndPostgisTextsAreGolden) {
  auto inst = std::make_unique<DB_INSTANCE>();
  inst->postgis_version[0] = 3;
  wcopy(inst->postgis_schema, PG_POSTGIS_SCHEMA_LEN, u"public");
  // The trailing 4 is the coordinate dimension: 2, plus one each for 0x10000 and 0x80000. It is
  // written only when the last argument is true, so the next call leaves it out.
  EXPECT_EQ(db_spatial_column_sql(inst.get(), u"gisdb", u"gis", u"gis", u"parcels", u"shape", u"ST_POLYGON", 7,
                                  0x10 | 0x10000 | 0x80000, 300001, true),
            " SELECT vyr.ST_register_spatial_column ('gisdb', 'gis', 'parcels', 'shape', 300001, 4)");
  EXPECT_EQ(db_spatial_column_sql(inst.get(), u"gisdb", u"gis", u"gis", u"parcels", u"shape", u"ST_POLYGON", 7, 0x80000,
                                  300001, false),
            " SELECT vyr.ST_register_spatial_column ('gisdb', 'gis', 'parcels', 'shape', 300001)");
  // The quote in the table name must be doubled inside the SQL literal. The unknown SRID -1
  // becomes 0 for PostGIS 3, and the final false asks for constraints instead of a type modifier.
  EXPECT_EQ(db_spatial_column_sql(inst.get(), u"gisdb", u"gis", u"gis", u"o'brien", u"shape", u"POINT", 8, 0x10000, -1,
                                  false),
            "SELECT \"public\".AddGeometryColumn ('gis', 'o''brien', 'shape', 0, upper('POINT'), 3, false)");
  // PostGIS 1 keeps -1 as its unknown SRID and its AddGeometryColumn has no seventh argument, so
  // both differ from the text above.
  inst->postgis_version[0] = 1;
  EXPECT_EQ(db_spatial_column_sql(inst.get(), u"gisdb", u"gis", u"gis", u"t", u"shape", u"POINT", 8, 0, -1, false),
            "SELECT \"public\".AddGeometryColumn ('gis', 't', 'shape', -1, upper('POINT'), 2)");
}

TEST(PgIndexKeys, DefinitionsSplitIntoKeys) {
  struct Case {
    const char16_t* def;
    // Quotes are removed but case and blanks inside them stay. Parentheses within a key belong to
    // it, so lower(name) is one key wherever it stands in the list.
    std::vector<std::u16string> keys;
    int rc;
  } cases[] = {
      // A quoted name keeps its inner blank; an ordering word stays a word of its own.
      {u"CREATE INDEX ix ON gis.t USING btree (a, \"B c\")", {u"a", u"B c"}, 0},
      {u"CREATE INDEX ix ON gis.t USING btree (a, b DESC)", {u"a", u"b DESC"}, 0},
      {u"CREATE INDEX ix ON gis.t USING gist (shape)", {u"shape"}, 0},
      {u"CREATE INDEX ix ON gis.t USING btree (lower(name), id)", {u"lower(name)", u"id"}, 0},
      {u"CREATE INDEX ix ON gis.t USING btree (id, lower(name))", {u"id", u"lower(name)"}, 0},
      {u"CREATE INDEX ix ON gis.t USING btree (a, b", {}, -51},
  };
  for (const Case& c : cases) {
    std::vector<std::u16string> keys;
    EXPECT_EQ(db_index_definition_keys(c.def, &keys), c.rc) << n8(c.def);
    // A definition whose list never closes answers -51, and its keys are then not compared.
    if (c.rc == 0) {
      EXPECT_EQ(keys, c.keys) << n8(c.def);
    }
  }
}

TEST(PgIdentifierRule, NamesAndExpressions) {
  EXPECT_TRUE(db_identifier_ok(u"Parcels_2$"));
  // 63 characters is PostgreSQL's usual identifier limit; 64 is refused below, since the server
  // would cut the name short.
  EXPECT_TRUE(db_identifier_ok(std::u16string(63, u'a')));
  for (const char16_t* bad : {u"", u"1abc", u"$x", u"a;b", u"a\"b", u"a b", u"a.b", u"a'b"})
    EXPECT_FALSE(db_identifier_ok(bad)) << n8(bad);
  EXPECT_FALSE(db_identifier_ok(std::u16string(64, u'a')));
  EXPECT_EQ(db_quote_ident(u"Parcels"), "\"parcels\"");
  // Semicolons and parentheses inside a string literal are plain text, so 'a;b' and 'x)' pass.
  for (const char16_t* ok : {u"0", u"'a;b'", u"now()", u"(a > 0) AND (b < 'x)')"}) EXPECT_EQ(db_expression_text_ok(ok), 0) << n8(ok);
  // "1) OR (1" has as many opening as closing parentheses, but closes one before any is open.
  // Comparing totals would let it through; the depth must never fall below zero.
  for (const char16_t* bad : {u"1; DROP TABLE t", u"1) OR (1", u"1 -- x", u"1 /* x */", u"'open", u"$$x$$", u""})
    EXPECT_EQ(db_expression_text_ok(bad), -66) << n8(bad);
}

}  // namespace
}  // namespace vyr::pg::testing
