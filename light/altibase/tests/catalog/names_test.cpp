// Altibase names, function names and one-integer queries through the scripted driver.
#include <cstdlib>
#include <string>

#include "../ab_scripted.h"
#include "catalog/ab_names.h"
#include "vyr/light/testing/long_names.h"

namespace {

using abtest::N;
using abtest::Scripted;

using AbNames = Scripted;

TEST_F(AbNames, LongNamesAreRefusedNotCut) {
  open_ready();
  lighttest::expect_long_names_refused(inst_);
}

// The owner EDITOR1 is the user the scripted open answers to USER_NAME(), so it appears wherever
// the text names no owner. Unquoted parts are folded to upper case, while a quoted part keeps both
// its case and its quotes.
TEST_F(AbNames, NamesSplitWithTheSessionUserAsOwner) {
  open_ready();
  struct Case {
    const char16_t* text;
    const char* owner;
    const char* table;
  } cases[] = {
      {u"roads", "EDITOR1", "ROADS"},
      {u"owner2.roads", "OWNER2", "ROADS"},
      {u"\"Mixed\".roads", "\"Mixed\"", "ROADS"},
  };
  for (const Case& c : cases) {
    // The database buffer starts with a character in it, so the empty string expected below proves
    // that the call writes a terminator there even though the text names no database.
    VYRWCHAR database[33] = {u'x'}, owner[33] = {}, table[161] = {};
    ASSERT_EQ(DB_table_parse_name(inst_, c.text, database, owner, table), 0);
    EXPECT_EQ(N(database), "");
    EXPECT_EQ(N(owner), c.owner);
    EXPECT_EQ(N(table), c.table);
  }
  VYRWCHAR database[33] = {}, owner[33] = {}, table[161] = {}, column[33] = {};
  ASSERT_EQ(DB_column_parse_name(inst_, u"roads.shape", database, owner, table, column), 0);
  EXPECT_EQ(N(owner), "EDITOR1");
  EXPECT_EQ(N(table), "ROADS");
  EXPECT_EQ(N(column), "SHAPE");
  // The buffers are used again on purpose: owner still holds EDITOR1 from the call above, so an
  // empty owner means this call cleared it.
  ASSERT_EQ(DB_column_parse_name_no_user(inst_, u"roads.shape", database, owner, table, column), 0);
  EXPECT_EQ(N(owner), "") << "the session's own user is left out";
  ASSERT_EQ(DB_column_parse_name_no_user(inst_, u"owner2.roads.shape", database, owner, table, column), 0);
  EXPECT_EQ(N(owner), "OWNER2");
  EXPECT_EQ(DB_table_parse_name(inst_, nullptr, database, owner, table), QO_INVALID_POINTER);
}

TEST(AbFunctionNames, AltibaseNamesAndNoneWhereItHasNoSuchFunction) {
  int32_t count = 0;
  VYRWCHAR** names = nullptr;
  ASSERT_EQ(DB_dbms_get_function_name(&count, &names), 0);
  // The codes below index the array directly, up to 62, so a wrong count has to stop the test
  // before names is read.
  ASSERT_EQ(count, 66);
  const std::pair<int, const char*> expected[] = {
      {4, "CHAR_LENGTH"}, {9, "SUBSTR"}, {11, "NONE"},     {14, "CEIL"},       {38, "VARIANCE"},
      {39, "STDDEV"},     {48, "USER_NAME"}, {50, "SYSDATE"}, {51, "SYSTIMESTAMP"}, {62, "NONE"},
  };
  for (const auto& [code, name] : expected) EXPECT_EQ(N(names[code]), name) << code;
  // The caller owns both levels: each name is its own allocation and is freed before the array
  // that holds its pointer.
  for (int32_t i = 0; i < count; ++i) std::free(names[i]);
  std::free(names);
  EXPECT_EQ(DB_dbms_get_function_name(&count, nullptr), QO_INVALID_PARAM_VALUE);
}

// The value is read as 64 bits and must fit 32; no row leaves the error empty.
TEST_F(AbNames, OneIntegerQueriesCheckTheirRange) {
  open_ready();
  struct Case {
    const char* answer;  // null: no row
    int rc;
    int32_t value;
  } cases[] = {
      {"2147483647", 0, 2147483647},
      {"-2147483648", 0, INT32_MIN},
      {"2147483648", QO_VALUE_TOO_LARGE_FOR_CLIENT, -7},
      {"-2147483649", QO_VALUE_TOO_LARGE_FOR_CLIENT, -7},
      {nullptr, QO_NO_MORE_ROWS, -7},
  };
  for (const Case& c : cases) {
    odbc_.expect("SELECT COUNT(*) FROM ROADS");
    // The column is declared as BIGINT so that 2147483648 arrives whole and is refused by the
    // range check, not by the driver.
    odbc_.column("N", SQL_BIGINT, 19, 0, false);
    if (c.answer) odbc_.row({c.answer});
    // -7 marks an untouched output. The cases with a value out of range or without a row expect it
    // back, so db_fetch_int writes only on success.
    int32_t value = -7;
    EXPECT_EQ(vyr::altibase::db_fetch_int(inst_, u"SELECT COUNT(*) FROM ROADS", &value), c.rc) << c.answer;
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(inst_->common.xerr.code, 0);
  }
  odbc_.expect("SELECT COUNT(*) FROM NOPE");
  odbc_.fail("42S02", 2031, "table not found");
  int32_t value = 0;
  EXPECT_EQ(vyr::altibase::db_fetch_int(inst_, u"SELECT COUNT(*) FROM NOPE", &value), QO_TABLE_NOEXIST);
  // The state 42S02 chooses the returned code, while the DBMS's own number is kept beside it in
  // the error record.
  EXPECT_EQ(inst_->common.xerr.dbms_code, 2031);
}

}  // namespace
