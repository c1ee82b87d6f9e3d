// The spatial predicate texts of the Netezza build, with the maker's package and without
// it, and the refusals: another storage kind, the method without a predicate, a column
// that is no name, a matrix that is no matrix.
#include <string>

#include "../nz_scripted.h"

namespace {

using nztest::N;

// Each test scripts the session it opens, then compares the SQL text the export writes for one
// storage kind and method. Storage kind 9 is the one answered with text; the other kind tried, 10,
// is refused.
class NzSpatialFilter : public nztest::Scripted {
 protected:
  std::string text(int32_t kind, int32_t method, const char16_t* column = u"SHAPE",
                   const char16_t* matrix = u"T*F**F***", int* rc = nullptr) {
    // The buffer is not cleared here, so the empty text that Refusals expects has to be written by
    // the export itself.
    VYRWCHAR out[DB_TEXT_OUT_LEN];
    int r = DB_connection_get_spatial_filter_sql(inst_, column, kind, method, matrix, out);
    if (rc) *rc = r;
    return N(out);
  }
};

TEST_F(NzSpatialFilter, ShapeFirstThenTheColumn) {
  struct Case {
    int32_t method;
    const char* maker;
  };
  const Case cases[] = {
      {0, "ST_MBRINTERSECTS( ST_WKBTOSQL(CAST (? AS VARBINARY(64000)), ?), SHAPE )"},
      {2, "ST_Intersects( ST_WKBTOSQL(CAST (? AS VARBINARY(64000)), ?), SHAPE )"},
      {3, "ST_Touches( ST_WKBTOSQL(CAST (? AS VARBINARY(64000)), ?), SHAPE )"},
      {4, "ST_Overlaps( ST_WKBTOSQL(CAST (? AS VARBINARY(64000)), ?), SHAPE )"},
      {5, "ST_Crosses( ST_WKBTOSQL(CAST (? AS VARBINARY(64000)), ?), SHAPE )"},
      // The column contains the shape: the shape is within the column.
      {6, "ST_Within( ST_WKBTOSQL(CAST (? AS VARBINARY(64000)), ?), SHAPE )"},
      {7, "ST_Contains( ST_WKBTOSQL(CAST (? AS VARBINARY(64000)), ?), SHAPE )"},
      {8, "ST_Relate( ST_WKBTOSQL(CAST (? AS VARBINARY(64000)), ?), SHAPE, 'T*F**F***' )"},
  };
  // The package text sets how the bound shape is converted: from WKB with the maker's package,
  // from WKT with another. The predicate around it stays the same.
  for (bool maker : {true, false}) {
    odbc_.reset();
    expect_session("7.2.1", maker ? "TULO ST 3.2" : "Spatial 2.0");
    ASSERT_EQ(open(), 0);
    for (const Case& c : cases) {
      std::string want = c.maker;
      // 44 is the length of the WKB conversion being searched for. If the wording in the cases
      // changes, the length must change with it; a text not found makes replace throw.
      if (!maker) want.replace(want.find("ST_WKBTOSQL(CAST (? AS VARBINARY(64000)), ?)"), 44, "ST_WKTTOSQL(?,?)");
      int rc = -1;
      EXPECT_EQ(text(9, c.method, u"SHAPE", u"T*F**F***", &rc), want) << c.method;
      EXPECT_EQ(rc, 0);
    }
    DB_instance_close(inst_);
    inst_ = nullptr;
  }
}

TEST_F(NzSpatialFilter, Refusals) {
  open_ready();
  struct Case {
    int32_t kind, method;
    const char16_t* column;
    const char16_t* matrix;
    int rc;
  };
  // Each row breaks one rule: the kind, a method without a predicate, a method past the last, the
  // column, the matrix text, and a null matrix for method 8, which needs one.
  const Case cases[] = {
      {10, 2, u"SHAPE", nullptr, QO_INVALID_PARAM_VALUE},
      {9, 1, u"SHAPE", nullptr, QO_OPERATION_NOT_AVAILABLE},
      {9, 9, u"SHAPE", nullptr, QO_INVALID_PARAM_VALUE},
      {9, 2, u"SHAPE ) OR 1=1 --", nullptr, QO_INVALID_NAME},
      {9, 8, u"SHAPE", u"T*F**F**' OR '1", QO_INVALID_PARAM_VALUE},
      {9, 8, u"SHAPE", nullptr, QO_INVALID_PARAM_VALUE},
  };
  for (const Case& c : cases) {
    int rc = 0;
    EXPECT_EQ(text(c.kind, c.method, c.column, c.matrix, &rc), "");
    EXPECT_EQ(rc, c.rc) << c.kind << "/" << c.method;
  }
}

}  // namespace
