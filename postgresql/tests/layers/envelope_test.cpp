// Pieces of the envelope and statistics code that need no server: filter texts, the
// growth of a stream's extent, kind masks and owner prefixes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "layers/pg_envelope.h"
#include "layers/pg_layer_stats.h"
#include "layers/pg_layers.h"
#include "instance/pg_upgrade.h"
#include "tables/pg_table_util.h"
#include "vyr/errors.h"

namespace vyr::pg::testing {
namespace {

TEST(EnvelopeFilter, LeadingWhereIsSkippedAndTheRestIsOneExpression) {
  struct Case {
    const char16_t* in;
    const char16_t* skipped;
    int rc;
    // The parentheses keep an OR inside the filter together when the text is joined to other
    // conditions with AND.
    const char* out;
  } cases[] = {
      {u"where a = 1", u"a = 1", 0, "(a = 1)"},
      {u"  WHERE  a = 1", u"a = 1", 0, "(a = 1)"},
      // Only "where " is the keyword: other text stays and fails as SQL of its own.
      {u"  WHERE\ta = 1", u"WHERE\ta = 1", 0, "(WHERE\ta = 1)"},
      {u"Where(a = 1)", u"Where(a = 1)", 0, "(Where(a = 1))"},
      {u"whereabouts = 1", u"whereabouts = 1", 0, "(whereabouts = 1)"},
      {u"a = 1 OR b = 2", u"a = 1 OR b = 2", 0, "(a = 1 OR b = 2)"},
      {u"s = 'x;y'", u"s = 'x;y'", 0, "(s = 'x;y')"},
      {u"", u"", 0, ""},
      {u"where   ", u"", 0, ""},
      {u"a = 1; DELETE FROM t", u"a = 1; DELETE FROM t", QO_INVALID_PARAM_VALUE, ""},
      {u"a = 1 /* x */", u"a = 1 /* x */", QO_INVALID_PARAM_VALUE, ""},
      {u"a = 1) OR (1 = 1", u"a = 1) OR (1 = 1", QO_INVALID_PARAM_VALUE, ""},
      {u"s = 'open", u"s = 'open", QO_INVALID_PARAM_VALUE, ""},
  };
  for (const Case& c : cases) {
    std::string label(c.out);
    const VYRWCHAR* rest = db_skip_where_keyword(c.in);  // none when nothing is left
    EXPECT_EQ(rest == nullptr, c.skipped[0] == 0) << label;
    EXPECT_EQ(std::u16string(rest ? rest : u""), c.skipped) << label;
    // The preset text shows that a refused or blank filter clears the output; it is not left as it
    // was.
    std::string out = "unchanged";
    // Gets the original text and not rest, so the function has to skip the keyword itself.
    EXPECT_EQ(db_client_filter(c.in, &out), c.rc) << label;
    EXPECT_EQ(out, c.out);
  }
  EXPECT_EQ(db_skip_where_keyword(nullptr), nullptr);
}

constexpr double kMin = DB_ENVELOPE_EMPTY_MIN, kMax = DB_ENVELOPE_EMPTY_MAX;

TEST(EnvelopeGrowth, StreamExtentGrowsBySideAndByDimension) {
  const int32_t zm = PG_LAYER_HAS_Z | PG_LAYER_HAS_M;
  // The steps build on one another, so their order matters: each want is the extent after all
  // steps so far. In "union", x from -1 to 0.5 moves only the minimum, and y up to 3 only the
  // maximum.
  struct Step {
    const char* name;
    int32_t eflags;
    double env[4];
    // An envelope empty in both directions leaves z and m alone, even with -9 to 9 offered. With x
    // alone empty, y still grows to -5, and NaN ranges change nothing. Without the z and m flags
    // both ranges return to empty.
    double zm[4];  // zmin, mmin, zmax, mmax
    double want[4];
    double z[2], m[2];
  } steps[] = {
      {"first", zm, {0, 0, 1, 1}, {5, 1, 6, 2}, {0, 0, 1, 1}, {5, 6}, {1, 2}},
      {"union", zm, {-1, 0.5, 0.5, 3}, {4, 0, 4, 0}, {-1, 0, 1, 3}, {4, 6}, {0, 2}},
      {"empty in both", zm, {kMin, kMin, kMax, kMax}, {-9, -9, 9, 9}, {-1, 0, 1, 3}, {4, 6}, {0, 2}},
      {"empty in x only", zm, {kMin, -5, kMax, 0}, {NAN, NAN, NAN, NAN}, {-1, -5, 1, 3}, {4, 6}, {0, 2}},
      {"no z or m", 0, {0, 0, 2, 2}, {1, 1, 1, 1}, {-1, -5, 2, 3}, {kMin, kMax}, {kMin, kMax}},
  };
  // Declared outside the loop so that the extent carries over from step to step.
  PgStreamExtent e;
  for (const Step& s : steps) {
    ASSERT_EQ(db_stream_grow_extent(&e, s.eflags, s.env, s.zm), 0);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(e.env[k], s.want[k]) << s.name << " " << k;
    EXPECT_EQ(e.z[0], s.z[0]) << s.name;
    EXPECT_EQ(e.z[1], s.z[1]) << s.name;
    EXPECT_EQ(e.m[0], s.m[0]) << s.name;
    EXPECT_EQ(e.m[1], s.m[1]) << s.name;
  }
}

TEST(EnvelopeKinds, KindCodesAndTypeNamesGiveTheSameMasks) {
  struct Case {
    int32_t kind;
    const char* name;
    // A multipart kind is its single kind plus 256: 1 gives 257, 2 gives 258 and 8 gives 264. A
    // collection has no mask. Names count with or without the st_ prefix and in either case.
    int32_t mask;
  } cases[] = {{1, "st_point", 1},       {3, "LineString", 2},        {5, "polygon", 8},
               {7, "MultiPoint", 257},   {9, "MultiLineString", 258}, {11, "ST_MULTIPOLYGON", 264},
               {2, "geometrycollection", 0}};
  for (const Case& c : cases) {
    int32_t mask = -1;
    ASSERT_EQ(db_geometry_kind_to_mask(c.kind, &mask), 0);
    EXPECT_EQ(mask, c.mask) << c.kind;
    EXPECT_EQ(db_geometry_type_name_to_mask(c.name), c.mask) << c.name;
  }
}

TEST(UpgradeText, OwnerPrefixIsFoundWhateverTheCase) {
  const char16_t* sql = u"select * from Editor1.Roads r, gis.parcels";
  // The result points into the text itself: "select * from " is 14 characters long, and
  // "Editor1.Roads r, " adds 17 to reach gis at 31.
  EXPECT_EQ(db_sql_find_owner_prefix(nullptr, u"EDITOR1", sql), sql + 14);
  EXPECT_EQ(db_sql_find_owner_prefix(nullptr, u"gis", sql), sql + 31);
  EXPECT_EQ(db_sql_find_owner_prefix(nullptr, u"vyr", sql), nullptr);
  EXPECT_EQ(db_sql_find_owner_prefix(nullptr, u"roads", sql), nullptr);  // a table, not an owner
}

}  // namespace
}  // namespace vyr::pg::testing
