// Altibase's SQLSTATE table and the DBMS version split: pure tables.
#include <gtest/gtest.h>

#include "connection/ab_instance.h"
#include "vyr/errors.h"

namespace {

using vyr::altibase::db_cli_map_sqlstate;
using vyr::altibase::db_split_dbms_version;

// The native error decides where one state covers several causes: 42000 gives a permission error
// with 201137 and a syntax error with 201138.
TEST(AbSqlstateMap, StatesAndNativeErrorsInTheTablesOrder) {
  struct Case {
    const char16_t* state;
    int32_t native;
    int expected;
  };
  // HY000 shows the fallback: native 990995 gives -53 and 990996 gives -291, while native 1, which
  // has no row of its own, ends as QO_DB_IO_ERROR.
  const Case cases[] = {
      {u"42S01", 0, QO_OBJECT_EXISTS},
      {u"42S02", 0, QO_TABLE_NOEXIST},
      {u"3F000", 7, QO_TABLE_NOEXIST},
      {u"42S21", 0, QO_COLUMN_EXISTS},
      {u"42S22", 0, QO_COLUMN_NOEXIST},
      {u"42S11", 0, QO_INDEX_EXISTS},
      {u"42S12", 0, QO_INDEX_NOEXIST},
      {u"42000", 201137, QO_NO_PERMISSIONS},
      {u"42000", 201138, QO_SQL_SYNTAX_ERROR},
      {u"311B1", 0, QO_NO_PERMISSIONS},
      {u"28000", 0, QO_INVALID_USER},
      {u"3D000", 0, QO_INVALID_USER},
      {u"IM002", 0, QO_DATASOURCE_UNUSABLE},
      {u"HY001", 0, QO_OUT_OF_MEMORY},
      {u"HY000", 201118, -222},
      {u"HY000", 990995, -53},
      {u"HY000", 990999, -53},
      {u"HY000", 990996, -291},
      {u"HY000", 990997, -268},
      {u"HY000", 990998, -142},
      {u"HY000", 1, QO_DB_IO_ERROR},
      {u"08001", 0, QO_DB_CONNECTION_LOST},
      {u"08002", 0, QO_DB_CONNECTION_LOST},
      {u"08003", 0, QO_DB_CONNECTION_LOST},
      {u"08S01", 0, QO_DB_CONNECTION_LOST},
      // The wider set of lost-connection states other builds know is not Altibase's.
      {u"08004", 0, QO_DB_IO_ERROR},
      {u"08007", 0, QO_DB_IO_ERROR},
      // States the common table knows but Altibase's does not name.
      {u"42502", 0, QO_DB_IO_ERROR},
      {u"22001", 0, QO_DB_IO_ERROR},
  };
  // The message prints the state's first unit as a number, 52 for a state that begins with 4, so
  // the native error beside it helps to find the failing row.
  for (const Case& c : cases)
    EXPECT_EQ(db_cli_map_sqlstate(c.state, c.native), c.expected)
        << static_cast<int>(c.state[0]) << " native " << c.native;
}

// Missing parts are zero and a sixth one is dropped. Text after the numbers ends the split, so the
// 4 of "7.1.0 build 4" does not become a part.
TEST(AbDbmsVersion, FirstFiveNumbersModulo256) {
  struct Case {
    const char16_t* text;
    // Each part is held in one byte, so 258 comes out as 258 - 256 = 2.
    uint8_t parts[5];
  };
  const Case cases[] = {
      {u"6.3.1.0.10", {6, 3, 1, 0, 10}},
      {u"7.1.0.1.2.9", {7, 1, 0, 1, 2}},
      {u"6.5", {6, 5, 0, 0, 0}},
      {u"258.3.1", {2, 3, 1, 0, 0}},
      {u"", {0, 0, 0, 0, 0}},
      {u"7.1.0 build 4", {7, 1, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    auto v = db_split_dbms_version(c.text);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(v.parts[i], c.parts[i]) << "part " << i;
  }
  // A null text is accepted and gives a zero first part, like the empty text above.
  EXPECT_EQ(db_split_dbms_version(nullptr).parts[0], 0);
}

}  // namespace
