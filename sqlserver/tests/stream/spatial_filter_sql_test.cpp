// The predicate of a spatial relation on a geometry or geography column, by method, and
// the client texts it refuses to write into SQL.
#include <string>

#include <gtest/gtest.h>

#include "connection/mss_instance.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

// Checks the predicate text that DB_connection_get_spatial_filter_sql writes for each pair of
// column kind and method, and the code it answers for pairs and texts it does not accept. The
// shape and its SRID stay as two parameter marks, whereas the column and the matrix are written
// into the text itself, which is why both are checked for form. An instance that is merely zeroed
// is enough, as no connection is used.
TEST(MssSpatialFilterSql, PredicateOfEachMethod) {
  DB_INSTANCE inst{};
  struct Case {
    int32_t kind, method;
    const char16_t* matrix;
    int rc;
    const char* text;
  };
  // Kind 1 writes geography, kinds 0 and 2 geometry. Methods 6 and 7 turn the call round: the
  // parameter's shape comes first and the column is the argument.
  const Case cases[] = {
      {2, 1, nullptr, 0, "parcels.SHAPE.Filter(geometry::STGeomFromWKB(?,?)) = 1"},
      {1, 1, nullptr, 0, "parcels.SHAPE.Filter(geography::STGeomFromWKB(?,?)) = 1"},
      {1, 2, nullptr, 0, "parcels.SHAPE.STIntersects(geography::STGeomFromWKB(?,?)) = 1"},
      {2, 3, nullptr, 0, "parcels.SHAPE.STTouches(geometry::STGeomFromWKB(?,?)) = 1"},
      {2, 4, nullptr, 0, "parcels.SHAPE.STOverlaps(geometry::STGeomFromWKB(?,?)) = 1"},
      {2, 5, nullptr, 0, "parcels.SHAPE.STCrosses(geometry::STGeomFromWKB(?,?)) = 1"},
      {2, 6, nullptr, 0, "geometry::STGeomFromWKB(?,?).STWithin(parcels.SHAPE) = 1"},
      {0, 7, nullptr, 0, "geometry::STGeomFromWKB(?,?).STContains(parcels.SHAPE) = 1"},
      {2, 8, u"T*F**F***", 0, "parcels.SHAPE.STRelate(geometry::STGeomFromWKB(?,?),'T*F**F***') = 1"},
      {2, 0, nullptr, QO_OPERATION_NOT_AVAILABLE, ""},
      {1, 3, nullptr, QO_OPERATION_NOT_AVAILABLE, ""},
      {1, 8, u"T*F**F***", QO_OPERATION_NOT_AVAILABLE, ""},
      {2, 9, nullptr, QO_INVALID_PARAM_VALUE, ""},
      {3, 2, nullptr, QO_INVALID_PARAM_VALUE, ""},
      // the matrix is written between quotes: only a DE-9IM pattern passes
      {2, 8, u"T*F**F**'", QO_INVALID_PARAM_VALUE, ""},
      {2, 8, u"T*F**F***') = 1 OR (1", QO_INVALID_PARAM_VALUE, ""},
      {2, 8, u"T*F**F**", QO_INVALID_PARAM_VALUE, ""},
      {2, 8, nullptr, QO_INVALID_PARAM_VALUE, ""},
  };
  for (const Case& c : cases) {
    // Starts with a character in it, so the empty text expected on a refusal must have been
    // written by the call.
    VYRWCHAR out[DB_TEXT_OUT_LEN] = {u'x'};
    EXPECT_EQ(DB_connection_get_spatial_filter_sql(&inst, u"parcels.SHAPE", c.kind, c.method, c.matrix, out), c.rc)
        << c.kind << "/" << c.method;
    EXPECT_EQ(vyr::core::narrow(out), c.text) << c.kind << "/" << c.method;
  }
}

// The column is written as given: only a dotted list of identifiers passes.
TEST(MssSpatialFilterSql, ColumnMustBeDottedIdentifiers) {
  DB_INSTANCE inst{};
  VYRWCHAR out[DB_TEXT_OUT_LEN];
  for (const char16_t* good : {u"SHAPE", u"gisdb.editor1.parcels.SHAPE", u"_g1"})
    EXPECT_EQ(DB_connection_get_spatial_filter_sql(&inst, good, 2, 2, nullptr, out), 0) << vyr::core::narrow(good);
  // 260 characters are all valid in an identifier, so only the length can be the reason for
  // refusing this one.
  const std::u16string long_name(260, u'a');
  for (const char16_t* bad : {u"", u"a..b", u"SHAPE.", u"1=1) OR (SHAPE", u"SHAPE--", u"x;DROP TABLE t",
                              long_name.c_str()})
    EXPECT_EQ(DB_connection_get_spatial_filter_sql(&inst, bad, 2, 2, nullptr, out), QO_INVALID_PARAM_VALUE);
  // A null column is a pointer error, while an empty one above is an invalid value.
  EXPECT_EQ(DB_connection_get_spatial_filter_sql(&inst, nullptr, 2, 2, nullptr, out), QO_INVALID_POINTER);
}

}  // namespace
