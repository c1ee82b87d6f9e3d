// Writing SQL in a dialect: markers, quoted and folded names, type names and temporary
// tables, over three records that differ in each respect.
#include <string>

#include <gtest/gtest.h>

#include "vyr/column_def.h"
#include "vyr/common/sql_dialect.h"
#include "vyr/core/wstring.h"

namespace {

using vyr::common::MarkerStyle;
using vyr::common::NameFolding;
using vyr::common::SqlDialect;

// The type names are given by position, so the three records must keep one order: three integers,
// two floating types, sized string, long text, binary and timestamp. The %d takes the string size;
// in the table form the first %s is the name and the second the column list.
const SqlDialect kDollarLower{"dollar", MarkerStyle::Dollar, u'"', u'"', NameFolding::Lower,
                              {"SMALLINT", "INTEGER", "BIGINT", "REAL", "DOUBLE PRECISION", "VARCHAR(%d)", "TEXT",
                               "BYTEA", "TIMESTAMP"},
                              "CREATE TEMPORARY TABLE %s (%s)", "", nullptr};
// The null in the last place means that this dialect names no timestamp type; asking for a date
// then gives an empty text.
const SqlDialect kQuestionUpper{"question", MarkerStyle::Question, u'"', u'"', NameFolding::Upper,
                                {"SMALLINT", "INTEGER", "BIGINT", "REAL", "FLOAT", "VARCHAR(%d) CHARACTER SET UNICODE",
                                 "CLOB", "BLOB", nullptr},
                                "CREATE VOLATILE TABLE %s (%s) ON COMMIT PRESERVE ROWS", "", nullptr};
// The only record whose opening and closing quotes differ, and the one with a table-name prefix,
// the # that has to appear in the statement and in the name alike.
const SqlDialect kBracketKept{"bracket", MarkerStyle::Named, u'[', u']', NameFolding::Kept,
                              {"SMALLINT", "INT", "BIGINT", "REAL", "FLOAT", "NVARCHAR(%d)", "NVARCHAR(MAX)",
                               "VARBINARY(MAX)", "DATETIME2"},
                              "CREATE TABLE %s (%s)", "#", nullptr};

std::string dialect_text(const std::u16string& s) { return vyr::core::narrow(s); }

// Question markers carry no number, so 7 still gives a bare ?, and such parameters go by their
// order. The 12 shows that a number of two digits is written whole.
TEST(SqlDialect, MarkersTakeTheDialectsForm) {
  struct Case {
    const SqlDialect* d;
    int n;
    const char* want;
  };
  const Case cases[] = {
      {&kDollarLower, 1, "$1"},  {&kDollarLower, 12, "$12"}, {&kQuestionUpper, 1, "?"},
      {&kQuestionUpper, 7, "?"}, {&kBracketKept, 3, ":3"},
  };
  for (const Case& c : cases) EXPECT_EQ(dialect_text(vyr::common::sql_marker(*c.d, c.n)), c.want) << c.d->name << " " << c.n;
}

TEST(SqlDialect, QuotingDoublesTheClosingQuoteAndFoldingKeepsOtherLetters) {
  struct Case {
    const SqlDialect* d;
    const char16_t* name;
    const char* quoted;
    const char* folded;
  };
  const Case cases[] = {
      {&kDollarLower, u"Parcel", "\"Parcel\"", "parcel"},
      {&kDollarLower, u"a\"b", "\"a\"\"b\"", "a\"b"},
      {&kQuestionUpper, u"parcel_2", "\"parcel_2\"", "PARCEL_2"},
      {&kQuestionUpper, u"Stra\u00dfe", "\"Stra\u00dfe\"", "STRA\u00dfE"},
      {&kBracketKept, u"My Table", "[My Table]", "My Table"},
      {&kBracketKept, u"a]b[c", "[a]]b[c]", "a]b[c"},
      {&kBracketKept, u"", "[]", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dialect_text(vyr::common::sql_quote_identifier(*c.d, c.name)), c.quoted) << c.d->name;
    EXPECT_EQ(dialect_text(vyr::common::sql_fold_identifier(*c.d, c.name)), c.folded) << c.d->name;
  }
}

// The size counts only where the type's text has a place for it, so the other cases pass 0.
// DB_CT_STRING and DB_CT_NSTRING share one entry. A type without a name gives an empty text, which
// a caller has to check before building a column from it.
TEST(SqlDialect, TypeNamesTakeTheSizeWhereTheyHaveOne) {
  struct Case {
    const SqlDialect* d;
    int32_t type;
    int32_t size;
    const char* want;
  };
  const Case cases[] = {
      {&kDollarLower, DB_CT_STRING, 40, "VARCHAR(40)"},
      {&kDollarLower, DB_CT_NSTRING, 7, "VARCHAR(7)"},
      {&kDollarLower, DB_CT_INT64, 0, "BIGINT"},
      {&kDollarLower, DB_CT_DOUBLE, 0, "DOUBLE PRECISION"},
      {&kDollarLower, DB_CT_NCLOB, 0, "TEXT"},
      {&kQuestionUpper, DB_CT_STRING, 128, "VARCHAR(128) CHARACTER SET UNICODE"},
      {&kQuestionUpper, DB_CT_BLOB, 0, "BLOB"},
      {&kQuestionUpper, DB_CT_DATE, 0, ""},  // a type the record does not name
      {&kBracketKept, DB_CT_INTEGER, 0, "INT"},
      {&kBracketKept, DB_CT_SHAPE, 0, ""},
      {&kBracketKept, DB_CT_OTHER, 0, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(dialect_text(vyr::common::sql_type_name(*c.d, c.type, c.size)), c.want) << c.d->name << " " << c.type;
}

// The statement and the name function must agree, because later statements reach the table by that
// name. For the bracket record t1 becomes #t1, and its form then gives CREATE TABLE #t1 (id
// INTEGER).
TEST(SqlDialect, TemporaryTablesTakeTheFormAndThePrefix) {
  struct Case {
    const SqlDialect* d;
    const char* name;
    const char* statement;
  };
  const Case cases[] = {
      {&kDollarLower, "t1", "CREATE TEMPORARY TABLE t1 (id INTEGER)"},
      {&kQuestionUpper, "t1", "CREATE VOLATILE TABLE t1 (id INTEGER) ON COMMIT PRESERVE ROWS"},
      {&kBracketKept, "#t1", "CREATE TABLE #t1 (id INTEGER)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dialect_text(vyr::common::sql_temporary_table(*c.d, u"t1", u"id INTEGER")), c.statement) << c.d->name;
    EXPECT_EQ(dialect_text(vyr::common::sql_temporary_table_name(*c.d, u"t1")), c.name) << c.d->name;
  }
}

}  // namespace
