// Probes of a geometry column over the scripted driver: the sampled value's shape type
// and SRID (1000004326 reported as 4326, the catalogue asked when nothing is sampled or
// the value has no system), the flags of a column (0x4001f when it is empty) and its
// extent.
#include <string>
#include <vector>

#include "../hn_scripted.h"
#include "tables/hn_table.h"
#include "vyr/shape/coordref.h"

namespace {

using hntest::N;

// The sampled row carries the shape type and the SRID. A multi-part type is its single type plus
// 256: 1, 2 and 8 become 257, 258 and 264, and a type outside the list gives 0.
constexpr const char* kShapeSql =
    " SELECT TOP 1   CASE SHAPE.ST_GeometryType()    WHEN 'ST_POINT'           THEN 1    WHEN 'ST_LINESTRING'      "
    "THEN 2    WHEN 'ST_POLYGON'         THEN 8    WHEN 'ST_MULTIPOINT'      THEN 257    WHEN 'ST_MULTILINESTRING' "
    "THEN 258    WHEN 'ST_MULTIPOLYGON'    THEN 264    ELSE 0    END ,    SHAPE.ST_SRID()  FROM EDITOR1.PLACES  WHERE "
    "SHAPE IS NOT NULL AND        SHAPE.ST_IsEmpty() = 0";
// The same sampling as for the shape type, but with other codes: 2, 4 and 16 for the single types,
// and 262144 more for the multi-part ones. The two sets of numbers must not be mixed.
constexpr const char* kFlagsSql =
    " SELECT TOP 1    CASE SHAPE.ST_GeometryType()    WHEN 'ST_POINT'           THEN 2    WHEN 'ST_LINESTRING'      "
    "THEN 4    WHEN 'ST_POLYGON'         THEN 16    WHEN 'ST_MULTIPOINT'      THEN 262146    WHEN "
    "'ST_MULTILINESTRING' THEN 262148    WHEN 'ST_MULTIPOLYGON'    THEN 262160    ELSE 1    END  FROM "
    "EDITOR1.PLACES  WHERE SHAPE IS NOT NULL AND        SHAPE.ST_IsEmpty() = 0";
// The last condition skips columns registered without a reference system, so a row that comes back
// has an SRID to use.
constexpr const char* kGeocolSql =
    " SELECT SRS_ID, DATA_TYPE_NAME  FROM SYS.ST_GEOMETRY_COLUMNS  WHERE schema_name = ?  AND table_name = ?  AND "
    "column_name = ?  AND srs_id IS NOT NULL ";

using HnShapeProbe = hntest::Scripted;

TEST_F(HnShapeProbe, ShapeTypeAndSridOfAColumn) {
  open_ready();
  struct Case {
    std::vector<const char*> sampled;  // empty: no row
    std::vector<const char*> catalogue;  // null entry list: not asked
    // Tells a question with no answer from no question at all: the last case has an empty
    // catalogue list and still expects the query.
    bool asks_catalogue;
    int32_t shape_type, srid;
  };
  // An SRID of 1000004326 loses 1000000000 and becomes 4326, while 3857 stays as it is. In the
  // third case the sampled type 8 is kept and only the SRID comes from the catalogue; in the
  // fourth both do, ST_POINT giving type 1. With no answer from either, the call still succeeds
  // with type 0 and SRID -999.
  const Case cases[] = {
      {{"1", "1000004326"}, {}, false, 1, 4326},
      {{"264", "3857"}, {}, false, 264, 3857},
      {{"8", "0"}, {"1000004326", "ST_POLYGON"}, true, 8, 4326},   // a value without a system
      {{}, {"3857", "ST_POINT"}, true, 1, 3857},                   // nothing to sample
      {{}, {}, true, 0, -999},                                     // nor a catalogue row
  };
  for (const Case& c : cases) {
    odbc_.expect(kShapeSql);
    if (!c.sampled.empty()) odbc_.row(c.sampled);
    if (c.asks_catalogue) {
      odbc_.expect(kGeocolSql);
      odbc_.binds({"EDITOR1", "PLACES", "SHAPE"});
      if (!c.catalogue.empty()) odbc_.row(c.catalogue);
    }
    // The outputs start at -1 and the envelopes at 0, values that the checks below do not expect,
    // so a result the call failed to write would show.
    int32_t type = -1, srid = -1, cs_kind = -1, flags = -1, dims = -1;
    double env[4] = {}, env2[4] = {};
    EXPECT_EQ(DB_table_get_shape_type(inst_, nullptr, u"places", u"SHAPE", &type, &srid, &cs_kind, &flags, &dims, env,
                                      env2),
              0);
    EXPECT_EQ(type, c.shape_type);
    EXPECT_EQ(srid, c.srid);
    EXPECT_EQ(flags, 0) << "no 3D probe";
    EXPECT_EQ(env[0], 9.999e35);
  }
  int32_t type = 0, srid = 0, flags = 0;
  // A column name becomes part of the statement text and cannot be bound as a parameter, so it has
  // to be checked as a name before the statement is built.
  EXPECT_EQ(DB_table_get_shape_type(inst_, nullptr, u"places", u"SHAPE) FROM X --", &type, &srid, nullptr, &flags,
                                    nullptr, nullptr, nullptr),
            QO_INVALID_NAME);
}

TEST_F(HnShapeProbe, FlagsOfAColumnAndItsExtent) {
  open_ready();
  odbc_.expect(kFlagsSql);
  odbc_.row({"262160"});
  int32_t flags = 0;
  EXPECT_EQ(vyr::hana::db_table_get_spatial_col_eflags(inst_, u"EDITOR1", u"PLACES", u"SHAPE", &flags), 0);
  // 262160 is 0x40010, that is 0x40000 for multi-part and 0x10 for polygon.
  EXPECT_EQ(flags, 0x40010);
  // No row is scripted this time, and the call still returns 0.
  odbc_.expect(kFlagsSql);
  EXPECT_EQ(vyr::hana::db_table_get_spatial_col_eflags(inst_, u"EDITOR1", u"PLACES", u"SHAPE", &flags), 0);
  EXPECT_EQ(flags, 0x4001f) << "an empty column may hold any kind";

  constexpr const char* kExtentSql =
      " SELECT MIN(SHAPE.ST_XMIN()),         MIN(SHAPE.ST_YMIN()),         MAX(SHAPE.ST_XMAX()),         "
      "MAX(SHAPE.ST_YMAX())  FROM EDITOR1.PLACES  WHERE SHAPE IS NOT NULL AND        SHAPE.ST_IsEmpty() = 0";
  odbc_.expect(kExtentSql);
  // The values come in the order of the select list: minimum x, minimum y, maximum x, maximum y.
  // The statement asks for nothing else, so zm, which starts at 0, ends up with the empty value
  // 9.999e35.
  odbc_.row({"-10.5", "-2", "30", "40.25"});
  double env[4] = {}, zm[4] = {};
  EXPECT_EQ(DB_table_get_spatial_extent(inst_, nullptr, u"places", u"SHAPE", 0, 0, env, zm), 0);
  EXPECT_EQ(env[0], -10.5);
  EXPECT_EQ(env[3], 40.25);
  EXPECT_EQ(zm[0], 9.999e35);
  odbc_.expect(kExtentSql);
  // Aggregates over an empty table answer one row of nulls, not an absence of rows. The nulls must
  // not be read as 0, which would be a real coordinate.
  odbc_.row({nullptr, nullptr, nullptr, nullptr});
  EXPECT_EQ(DB_table_get_spatial_extent(inst_, nullptr, u"places", u"SHAPE", 0, 0, env, zm), 0);
  EXPECT_EQ(env[0], 9.999e35) << "an empty table keeps the empty envelope";
  odbc_.expect(kExtentSql);
  odbc_.fail("HY000", 259, "invalid table name");
  EXPECT_EQ(DB_table_get_spatial_extent(inst_, nullptr, u"places", u"SHAPE", 0, 0, env, zm), QO_TABLE_NOEXIST);
}

}  // namespace

namespace {

using HnQueryShape = hntest::Scripted;

// A query's shape column: described, sampled inside the probe (1000004326 as 4326), its
// reference looked up; a query that is more than one expression never runs.
TEST_F(HnQueryShape, ShapeOfAQuery) {
  open_ready();
  odbc_.expect("SELECT id, shape FROM editor1.places");
  odbc_.column("ID", 4, 10, 0, false);
  odbc_.column("SHAPE", 74, 0, 0, true);
  // The caller's query is set inside parentheses under the alias ql, and each use of the shape
  // column carries that alias. The query therefore has to be a single expression that can stand as
  // a subquery.
  odbc_.expect(
      " SELECT TOP 1   CASE ql.SHAPE.ST_GeometryType()    WHEN 'ST_POINT'           THEN 1    WHEN 'ST_LINESTRING'   "
      "   THEN 2    WHEN 'ST_POLYGON'         THEN 8    WHEN 'ST_MULTIPOINT'      THEN 257    WHEN "
      "'ST_MULTILINESTRING' THEN 258    WHEN 'ST_MULTIPOLYGON'    THEN 264    ELSE 0    END ,    ql.SHAPE.ST_SRID()  "
      "FROM ( SELECT id, shape FROM editor1.places ) ql  WHERE ql.SHAPE IS NOT NULL AND        ql.SHAPE.ST_IsEmpty() = "
      "0");
  odbc_.row({"264", "1000004326"});
  odbc_.expect(" SELECT    srs_id,    definition  FROM SYS.ST_SPATIAL_REFERENCE_SYSTEMS  WHERE srs_id = ? ");
  // The lookup binds the SRID as the server knows it, 1000004326; only the values handed back to
  // the caller are reduced to 4326.
  odbc_.binds({"1000004326"});
  odbc_.row({"1000004326", ""});
  KxCoordRef* ref = nullptr;
  ASSERT_EQ(0, KxCoordRefCreate(&ref));
  // The caller supplies the description buffer here, zeroed and 1024 bytes long, and frees it
  // itself at the end of the test.
  ref->description = static_cast<char*>(std::calloc(1, 1024));
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  int32_t srid = 0, kind = 0, ref_id = 0, flags = -1;
  EXPECT_EQ(DB_query_get_shape_type(inst_, nullptr, u"SELECT id, shape FROM editor1.places", &count, &defs, &srid,
                                    &kind, &ref_id, &flags, ref),
            0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(srid, 4326);
  EXPECT_EQ(kind, 12);
  EXPECT_EQ(ref_id, 4326);
  EXPECT_EQ(flags, 0);
  EXPECT_EQ(ref->srid, 4326);
  std::free(defs);
  // Clears the freed pointer, so that the refused call below is not handed a stale address.
  defs = nullptr;
  EXPECT_EQ(DB_query_get_shape_type(inst_, nullptr, u"SELECT 1 FROM dummy; DELETE FROM editor1.places", &count, &defs,
                                    &srid, &kind, &ref_id, &flags, ref),
            QO_INVALID_PARAM_VALUE);
  std::free(ref->description);
  // The buffer is already freed, so the reference must not still point to it when it is released.
  ref->description = nullptr;
  KxCoordRefFree(ref);
}

}  // namespace
