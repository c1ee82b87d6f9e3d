// The Spatial Extender predicate a client's own SQL takes: each relation with the search
// shape's markers first and the column second, the selectivity behind it, and the
// refusals of what the client may not put into the text.
#include <string>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using vyr::core::wstr;

// Checks the predicate text made for a client's own SQL, one table row for each combination of
// kind, relation method, column and matrix. Each row gives the wanted return code and the exact
// text, which is empty for a refusal. A single loop runs all rows through the exported function,
// and a column that is too long and a null one follow on their own.
struct FilterCase {
  // Kinds 5 and 6 are the two accepted. Kind 5 names its functions in DB2GSE and casts both
  // markers, while kind 6 writes bare names and bare markers. The method picks the relation, for
  // example 7 for ST_Contains under kind 5.
  int32_t kind, method;
  const char16_t* column;
  // Only method 8, ST_Relate, puts the matrix into the text, and there a null one is refused.
  const char16_t* matrix;
  int rc;
  const char16_t* text;
};

TEST(Db2SpatialFilterSql, EachRelationAndEachRefusal) {
  // An empty instance that was never opened is enough, as the text is made without asking the
  // database.
  DB_INSTANCE inst{};
  // In each text the markers for the shape's bytes and its integer come before the column, so a
  // caller has to bind them in that order. The matrix goes in as a quoted literal, which is why a
  // quote in it must be refused.
  const FilterCase cases[] = {
      {5, 8, u"SHAPE", u"T*F**F***", 0,
       u"DB2GSE.ST_Relate( DB2GSE.ST_GeomFromWKB(cast(? as BLOB(4M)), cast(? as INTEGER)), SHAPE, 'T*F**F***' ) = 1 "
       u"SELECTIVITY 0.0001 "},
      {5, 0, u"GIS.PARCELS.SHAPE", nullptr, 0,
       u"DB2GSE.EnvelopesIntersect( DB2GSE.ST_GeomFromWKB(cast(? as BLOB(4M)), cast(? as INTEGER)), "
       u"GIS.PARCELS.SHAPE ) = 1 SELECTIVITY 0.0001 "},
      {5, 7, u"p.shape", nullptr, 0,
       u"DB2GSE.ST_Contains( DB2GSE.ST_GeomFromWKB(cast(? as BLOB(4M)), cast(? as INTEGER)), p.shape ) = 1 "
       u"SELECTIVITY 0.0001 "},
      {6, 2, u"SHAPE", nullptr, 0, u"ST_Intersects( ST_GeomFromWKB(?,?), SHAPE ) = 1 SELECTIVITY 0.0001 "},
      {6, 0, u"SHAPE", nullptr, 0, u"QO_EnvelopesIntersect( ST_GeomFromWKB(?,?), SHAPE ) = 1 SELECTIVITY 0.0001 "},
      {6, 3, u"SHAPE", nullptr, 0, u"ST_Touches( ST_GeomFromWKB(?,?), SHAPE ) = 1 SELECTIVITY 0.0001 "},
      {6, 4, u"SHAPE", nullptr, 0, u"ST_Overlaps( ST_GeomFromWKB(?,?), SHAPE ) = 1 SELECTIVITY 0.0001 "},
      {6, 5, u"SHAPE", nullptr, 0, u"ST_Crosses( ST_GeomFromWKB(?,?), SHAPE ) = 1 SELECTIVITY 0.0001 "},
      {6, 6, u"SHAPE", nullptr, 0, u"ST_Within( ST_GeomFromWKB(?,?), SHAPE ) = 1 SELECTIVITY 0.0001 "},
      {6, 8, u"SHAPE", u"FF*FF0212", 0,
       u"ST_Relate( ST_GeomFromWKB(?,?), SHAPE, 'FF*FF0212' ) = 1 SELECTIVITY 0.0001 "},
      // Method 1 has no predicate; other kinds and methods are no filters.
      {5, 1, u"SHAPE", nullptr, QO_OPERATION_NOT_AVAILABLE, u""},
      {6, 1, u"SHAPE", nullptr, QO_OPERATION_NOT_AVAILABLE, u""},
      {7, 2, u"SHAPE", nullptr, QO_INVALID_PARAM_VALUE, u""},
      {5, 9, u"SHAPE", nullptr, QO_INVALID_PARAM_VALUE, u""},
      {5, -1, u"SHAPE", nullptr, QO_INVALID_PARAM_VALUE, u""},
      // The matrix: nine characters of T, F, *, 0, 1 and 2.
      {5, 8, u"SHAPE", u"T*F**F**", QO_INVALID_PARAM_VALUE, u""},
      {5, 8, u"SHAPE", u"T*F**F***'", QO_INVALID_PARAM_VALUE, u""},
      {5, 8, u"SHAPE", u"T*F**F**'", QO_INVALID_PARAM_VALUE, u""},
      {5, 8, u"SHAPE", u"t*F**F***", QO_INVALID_PARAM_VALUE, u""},
      {5, 8, u"SHAPE", nullptr, QO_INVALID_PARAM_VALUE, u""},
      // The column: a chain of ordinary identifiers only.
      {5, 2, u"SHAPE) = 1 OR (1=1", nullptr, QO_INVALID_PARAM_VALUE, u""},
      {5, 2, u"T..SHAPE", nullptr, QO_INVALID_PARAM_VALUE, u""},
      {5, 2, u"\"Shape\"", nullptr, QO_INVALID_PARAM_VALUE, u""},
      {5, 2, u"SHAPE--", nullptr, QO_INVALID_PARAM_VALUE, u""},
      {5, 2, u"", nullptr, QO_INVALID_PARAM_VALUE, u""},
  };
  for (const FilterCase& c : cases) {
    // The first character is set so that the empty text expected of a refusal proves that the
    // buffer was cleared.
    VYRWCHAR out[DB_TEXT_OUT_LEN] = {u'x'};
    EXPECT_EQ(DB_connection_get_spatial_filter_sql(&inst, c.column, c.kind, c.method, c.matrix, out), c.rc)
        << c.kind << "/" << c.method << " " << vyr::core::utf16_to_utf8(c.column);
    EXPECT_EQ(wstr(out), c.text) << c.kind << "/" << c.method;
  }
  // The 260 characters are all ordinary ones, so only the length can be the reason for this
  // refusal.
  const std::u16string long_column(260, u'C');
  VYRWCHAR out[DB_TEXT_OUT_LEN] = {};
  EXPECT_EQ(DB_connection_get_spatial_filter_sql(&inst, long_column.c_str(), 5, 2, nullptr, out),
            QO_INVALID_PARAM_VALUE);
  // A null column is a pointer error, unlike the empty column in the table, which is an invalid
  // value.
  EXPECT_EQ(DB_connection_get_spatial_filter_sql(&inst, nullptr, 5, 2, nullptr, out), QO_INVALID_POINTER);
}

}  // namespace
