// The spatial predicate of an Altibase geometry column: the shape first as WKB, the
// column second, the second condition with its own marker; refusals leave the text empty.
#include "../ab_scripted.h"

namespace {

using abtest::N;
using abtest::Scripted;

using AbSpatialFilter = Scripted;

int filter(DB_INSTANCE* inst, const char16_t* column, int32_t kind, int32_t method, const char16_t* matrix,
           std::string* text) {
  VYRWCHAR sql[DB_TEXT_OUT_LEN];
  sql[0] = u'x';
  sql[1] = 0;
  const int rc = DB_connection_get_spatial_filter_sql(inst, column, kind, method, matrix, sql);
  *text = N(sql);
  return rc;
}

TEST_F(AbSpatialFilter, EveryMethodNamesTheShapeFirst) {
  open_ready();
  const struct {
    int32_t method;
    const char* text;
  } cases[] = {
      {0, "ISMBRINTERSECTS( GEOMFROMWKB(?), SHAPE ) AND (? IS NOT NULL)"},
      {2, "INTERSECTS( GEOMFROMWKB(?), SHAPE ) AND (? IS NOT NULL)"},
      {3, "TOUCHES( GEOMFROMWKB(?), SHAPE ) AND (? IS NOT NULL)"},
      {4, "OVERLAPS( GEOMFROMWKB(?), SHAPE ) AND (? IS NOT NULL)"},
      {5, "CROSSES( GEOMFROMWKB(?), SHAPE ) AND (? IS NOT NULL)"},
      // The column contains the shape: the shape lies within the column.
      {6, "WITHIN( GEOMFROMWKB(?), SHAPE ) AND (? IS NOT NULL)"},
      {7, "CONTAINS( GEOMFROMWKB(?), SHAPE ) AND (? IS NOT NULL)"},
      {8, "RELATE( GEOMFROMWKB(?), SHAPE, 'T*F**F***' ) AND (? IS NOT NULL)"},
  };
  for (const auto& c : cases) {
    std::string text;
    EXPECT_EQ(filter(inst_, u"SHAPE", 13, c.method, u"T*F**F***", &text), 0) << c.method;
    EXPECT_EQ(text, c.text);
  }
  EXPECT_EQ(odbc_.counts().executes, 1) << "only the open's own query ran";
}

TEST_F(AbSpatialFilter, RefusalsLeaveTheTextEmpty) {
  open_ready();
  const struct {
    const char16_t* column;
    int32_t kind;
    int32_t method;
    const char16_t* matrix;
    int expected;
  } cases[] = {
      {u"SHAPE", 10, 2, nullptr, QO_INVALID_PARAM_VALUE},
      {u"SHAPE", 13, 1, nullptr, QO_OPERATION_NOT_AVAILABLE},
      {u"SHAPE", 13, 9, nullptr, QO_INVALID_PARAM_VALUE},
      {u"SHAPE", 13, -1, nullptr, QO_INVALID_PARAM_VALUE},
      // Column and matrix go into the text: they must be a name and a matrix.
      {u"SHAPE) OR (1=1", 13, 2, nullptr, QO_INVALID_NAME},
      {u"SHAPE", 13, 8, u"T*F' OR '1", QO_INVALID_PARAM_VALUE},
      {u"SHAPE", 13, 8, nullptr, QO_INVALID_PARAM_VALUE},
      {nullptr, 13, 2, nullptr, QO_NAME_TOO_LONG},
  };
  for (const auto& c : cases) {
    std::string text = "?";
    EXPECT_EQ(filter(inst_, c.column, c.kind, c.method, c.matrix, &text), c.expected) << c.method;
    EXPECT_EQ(text, "");
  }
  // A quoted owner-qualified column is a name.
  std::string text;
  EXPECT_EQ(filter(inst_, u"R.\"Shape\"", 13, 2, nullptr, &text), 0);
  EXPECT_EQ(text, "INTERSECTS( GEOMFROMWKB(?), R.\"Shape\" ) AND (? IS NOT NULL)");
}

}  // namespace
