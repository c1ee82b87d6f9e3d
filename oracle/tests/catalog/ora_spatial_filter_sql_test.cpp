// The spatial filter predicate the server hands clients: per geometry kind and method,
// the SDO mask of a DE-9IM matrix, the refusals, and every predicate parsed by the Oracle
// grammar inside a query.
#include <gtest/gtest.h>

#include <string>

#include "../ora_grammar_check.h"
#include "connection/ora_instance.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

namespace ora_spatial_filter_sql_test {

// Holds the predicate builder to exact text: a table of kinds, methods and matrices gives the
// expected return code and SQL of each case, and the accepted predicates are gathered into queries
// that one grammar check parses at the end. The instance is a local object on which the tests set
// only the admin schema, which becomes the prefix of the st_ functions. A second test covers the
// column name and the pointers.
std::string narrow(const VYRWCHAR* s) {
  std::string out;
  for (; *s; ++s) out += char(*s);
  return out;
}

// The prefix O is the admin schema the tests give the instance, so the two must change together.
constexpr const char* kSt = "O.st_geometry(:st1,:st2,:st3,:st4,:st5,:st6,:st7,:st8,:st9,:st10,:st11,:st12,:st13,:st14)";
constexpr const char* kSdo = "MDSYS.SDO_GEOMETRY(:gtype1,:srid1,NULL,:elem_info1,:ordinates1)";

TEST(OraSpatialFilterSql, PredicatePerKindAndMethod) {
  DB_INSTANCE inst;
  inst.admin_schema = u"O";
  const std::string st(kSt), sdo(kSdo);
  // For kind 3, methods 6 and 7 put the filter shape before the column. Kind 4 keeps the column
  // first and turns the mask round instead: method 7 is st_contains(shape, column) for kind 3 and
  // INSIDE+COVEREDBY for kind 4. A matrix is matched by its cells: FF*FF**** says that neither
  // interiors nor boundaries meet, hence DISJOINT. Kind 3 quotes the matrix into the SQL, so one
  // holding a quote must be refused.
  const struct {
    int32_t kind, method;
    const char16_t* matrix;
    int rc;
    std::string sql;
  } cases[] = {
      {3, 1, nullptr, 0, "O.st_envintersects(T.SHAPE, :minx, :miny, :maxx, :maxy ) = 1"},
      {3, 0, nullptr, 0, "O.st_envintersects(T.SHAPE, :minx, :miny, :maxx, :maxy ) = 1"},
      {3, 2, nullptr, 0, "O.st_intersects(T.SHAPE," + st + ") = 1"},
      {3, 5, nullptr, 0, "O.st_crosses(T.SHAPE," + st + ") = 1"},
      {3, 6, nullptr, 0, "O.st_within(" + st + ",T.SHAPE) = 1"},
      {3, 7, nullptr, 0, "O.st_contains(" + st + ",T.SHAPE) = 1"},
      {3, 8, u"T*F**FFF*", 0, "O.st_relate(T.SHAPE," + st + ",'T*F**FFF*') = 1"},
      {4, 1, nullptr, 0, "sdo_filter(T.SHAPE," + sdo + ",'querytype=window') = 'TRUE'"},
      {4, 4, nullptr, 0, "sdo_relate(T.SHAPE," + sdo + ",'mask=overlapbdyintersect') = 'TRUE'"},
      {4, 7, nullptr, 0, "sdo_relate(T.SHAPE," + sdo + ",'mask=INSIDE+COVEREDBY') = 'TRUE'"},
      {4, 8, u"t*f**fff*", 0, "sdo_relate(T.SHAPE," + sdo + ",'mask=EQUAL') = 'TRUE'"},
      {4, 8, u"FF*FF****", 0, "sdo_relate(T.SHAPE," + sdo + ",'mask=DISJOINT') = 'TRUE'"},
      {4, 8, u"*T*******", 0, "sdo_relate(T.SHAPE," + sdo + ",'mask=ANYINTERACT') = 'TRUE'"},
      {4, 8, u"1*T***T**", 0, "sdo_relate(T.SHAPE," + sdo + ",'mask=OVERLAPBDYDISJOINT') = 'TRUE'"},
      {4, 8, u"F***T****", 0, "sdo_relate(T.SHAPE," + sdo + ",'mask=TOUCH') = 'TRUE'"},
      // Refusals leave nothing.
      {4, 8, u"FFFFFFFFF", QO_NOT_SHAPE_FILTER, ""},
      {4, 8, u"T*F'--", QO_NOT_SHAPE_FILTER, ""},
      {3, 8, u"T*F**FFF*') = 1 OR ('1", QO_INVALID_PARAM_VALUE, ""},
      {4, 0, nullptr, QO_OPERATION_NOT_AVAILABLE, ""},
      {3, 9, nullptr, QO_INVALID_PARAM_VALUE, ""},
      {4, -1, nullptr, QO_INVALID_PARAM_VALUE, ""},
      {5, 1, nullptr, QO_INVALID_PARAM_VALUE, ""},
  };
  std::string statements;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + "/" + std::to_string(c.method));
    VYRWCHAR out[DB_TEXT_OUT_LEN];
    // A marker, so that a refusal has to write the empty text itself.
    out[0] = u'x';
    ASSERT_EQ(DB_connection_get_spatial_filter_sql(&inst, u"T.SHAPE", c.kind, c.method, c.matrix, out), c.rc);
    EXPECT_EQ(narrow(out), c.sql);
    if (c.rc == 0) statements += "SELECT T.OBJECTID FROM EDITOR1.PARCELS T WHERE " + c.sql + "\n";
  }
  std::string why;
  EXPECT_TRUE(vyr::ora::testing::oracle_grammar_accepts(statements, &why)) << why;
}

TEST(OraSpatialFilterSql, ColumnMustBeDottedIdentifiers) {
  DB_INSTANCE inst;
  inst.admin_schema = u"O";
  VYRWCHAR out[DB_TEXT_OUT_LEN];
  for (const char16_t* bad : {u"", u"T.", u".SHAPE", u"T SHAPE", u"T.SHAPE) = 1 OR (1", u"A..B"}) {
    EXPECT_EQ(DB_connection_get_spatial_filter_sql(&inst, bad, 3, 2, nullptr, out), QO_INVALID_PARAM_VALUE);
    EXPECT_EQ(out[0], 0);
  }
  // The letters alone would make a valid identifier, so only the length can cause this refusal.
  const std::u16string long_name(300, u'A');
  EXPECT_EQ(DB_connection_get_spatial_filter_sql(&inst, long_name.c_str(), 4, 2, nullptr, out), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(DB_connection_get_spatial_filter_sql(&inst, u"EDITOR1.PARCELS.SHAPE", 4, 2, nullptr, out), 0);
  EXPECT_EQ(DB_connection_get_spatial_filter_sql(nullptr, u"T.SHAPE", 4, 2, nullptr, out), QO_INVALID_POINTER);
  EXPECT_EQ(DB_connection_get_spatial_filter_sql(&inst, u"T.SHAPE", 4, 2, nullptr, nullptr), QO_INVALID_POINTER);
}

}  // namespace ora_spatial_filter_sql_test
