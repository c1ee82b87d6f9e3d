// The spatial predicate a client's own SQL takes: the search shape's markers first and the
// column second for every relation, Informix's and the DB2 family's forms, the matrix of
// a relate checked, and the refusals; and the grid sizes Informix does not propose.
#include <string>

#include <gtest/gtest.h>

#include "connection/ifx_instance.h"
#include "vyr/backend/stream_query.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using vyr::core::wstr;

// Checks the text that DB_connection_get_spatial_filter_sql writes and the code it returns, row by
// row from a table, then the fixed result of DB_layer_calculate_grid_sizes. A row holds the inputs
// and the expected outcome, with matrix null where no matrix is passed. The instance is only
// zero-initialised and no connection is opened, so the text has to come from the arguments alone.
struct FilterCase {
  int32_t kind, method;
  const char16_t* column;
  const char16_t* matrix;
  int rc;
  const char16_t* text;
};

TEST(InformixSpatialFilter, EachRelationIsABareCallWithTheShapeFirst) {
  DB_INSTANCE inst{};
  // Kind 6 gives bare calls with plain markers, kind 5 gives calls qualified with vyr and markers
  // inside casts, and 3, 7 and 8 are refused. Method 1 is "not available" under 5 and 6, but {8,
  // 1} expects QO_INVALID_PARAM_VALUE, so a bad kind outranks the method. The matrix ends up
  // inside a quoted literal: eight characters, a trailing quote or a lower-case t are each
  // refused.
  const FilterCase cases[] = {
      {6, 0, u"t.shape", nullptr, 0, u"QO_EnvelopesIntersect( ST_GeomFromWKB(?,?), t.shape )"},
      {6, 2, u"shape", nullptr, 0, u"ST_Intersects( ST_GeomFromWKB(?,?), shape )"},
      {6, 3, u"shape", nullptr, 0, u"ST_Touches( ST_GeomFromWKB(?,?), shape )"},
      {6, 4, u"shape", nullptr, 0, u"ST_Overlaps( ST_GeomFromWKB(?,?), shape )"},
      {6, 5, u"shape", nullptr, 0, u"ST_Crosses( ST_GeomFromWKB(?,?), shape )"},
      {6, 6, u"shape", nullptr, 0, u"ST_Within( ST_GeomFromWKB(?,?), shape )"},
      {6, 7, u"ann.parcels.shape", nullptr, 0, u"ST_Contains( ST_GeomFromWKB(?,?), ann.parcels.shape )"},
      {6, 8, u"shape", u"T*F**F***", 0, u"ST_Relate( ST_GeomFromWKB(?,?), shape, 'T*F**F***' )"},
      {5, 0, u"shape", nullptr, 0,
       u"vyr.EnvelopesIntersect( vyr.ST_GeomFromWKB(cast(? as BLOB(4M)), cast(? as INTEGER)), shape )"},
      {5, 8, u"shape", u"FF*FF****", 0,
       u"vyr.ST_Relate( vyr.ST_GeomFromWKB(cast(? as BLOB(4M)), cast(? as INTEGER)), shape, 'FF*FF****' )"},
      // The refusals leave the text empty.
      {6, 1, u"shape", nullptr, QO_OPERATION_NOT_AVAILABLE, u""},
      {5, 1, u"shape", nullptr, QO_OPERATION_NOT_AVAILABLE, u""},
      {6, 9, u"shape", nullptr, QO_INVALID_PARAM_VALUE, u""},
      {6, -1, u"shape", nullptr, QO_INVALID_PARAM_VALUE, u""},
      {3, 2, u"shape", nullptr, QO_INVALID_PARAM_VALUE, u""},
      {7, 2, u"shape", nullptr, QO_INVALID_PARAM_VALUE, u""},
      {8, 1, u"shape", nullptr, QO_INVALID_PARAM_VALUE, u""},
      {6, 8, u"shape", u"", QO_INVALID_PARAM_VALUE, u""},
      {6, 8, u"shape", u"T*F**F**", QO_INVALID_PARAM_VALUE, u""},
      {6, 8, u"shape", u"T*F**F***'", QO_INVALID_PARAM_VALUE, u""},
      {6, 8, u"shape", u"t*F**F***", QO_INVALID_PARAM_VALUE, u""},
      {6, 8, u"shape", nullptr, QO_INVALID_PARAM_VALUE, u""},
      {6, 2, u"shape) OR (1=1", nullptr, QO_INVALID_PARAM_VALUE, u""},
      {6, 2, u"t..shape", nullptr, QO_INVALID_PARAM_VALUE, u""},
      {6, 2, u"", nullptr, QO_INVALID_PARAM_VALUE, u""},
  };
  for (const FilterCase& c : cases) {
    // The buffer starts as "x" so that an empty text after a refusal proves the call cleared it
    // and did not merely leave it alone.
    VYRWCHAR out[DB_TEXT_OUT_LEN] = {u'x'};
    EXPECT_EQ(DB_connection_get_spatial_filter_sql(&inst, c.column, c.kind, c.method, c.matrix, out), c.rc)
        << c.kind << "/" << c.method;
    EXPECT_EQ(wstr(out), c.text) << c.kind << "/" << c.method;
  }
  // Every character of this name is a plain letter, so it is the length of 260 that gets it
  // refused, not its content.
  const std::u16string long_column(260, u'c');
  VYRWCHAR out[DB_TEXT_OUT_LEN] = {};
  EXPECT_EQ(DB_connection_get_spatial_filter_sql(&inst, long_column.c_str(), 6, 2, nullptr, out),
            QO_INVALID_PARAM_VALUE);
}

TEST(InformixSpatialFilter, NoGridSizesAreProposed) {
  // All three start at 1, a value none of them may keep, so each output is shown to be written
  // even with null for the first two arguments.
  double g1 = 1, g2 = 1, g3 = 1;
  EXPECT_EQ(DB_layer_calculate_grid_sizes(nullptr, nullptr, &g1, &g2, &g3), 0);
  EXPECT_EQ(g1, -2.0);
  EXPECT_EQ(g2, 0.0);
  EXPECT_EQ(g3, 0.0);
}

}  // namespace
