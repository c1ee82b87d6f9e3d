// Informix's rules through the common map, one table per statement path: the state
// first, then the native number, first match wins.
#include <gtest/gtest.h>

#include "connection/ifx_errors.h"
#include "vyr/common/sqlstate_map.h"
#include "vyr/errors.h"

namespace {

using vyr::common::SqlstateMap;

// One answer of the driver and the code its map must give; `name` is printed when the row fails.
struct Case {
  const SqlstateMap* map;
  const char* name;
  const char* sqlstate;
  int32_t native;
  // Either a QO_ code or the native number handed back unchanged, as -268 and -674 are in the
  // execute rows.
  int32_t code;
};

// The same answer can mean different things on different paths, so each row names its map: 42000
// with -201 is QO_NO_PERMISSIONS through `st` but QO_SQL_SYNTAX_ERROR through `raw`, and HY000
// with -634 is success through `ex` but QO_TABLE_NOEXIST through `di`.
TEST(InformixSqlstateRules, EachPathMapsTheDriversAnswers) {
  const SqlstateMap* ex = &vyr::informix::execute_rules();
  const SqlstateMap* st = &vyr::informix::statement_rules();
  const SqlstateMap* di = &vyr::informix::direct_rules();
  const SqlstateMap* raw = &vyr::informix::raw_statement_rules();
  // Rows that share a state or a native pin the order of the rules. Through `st`, 42000 with -201
  // gives QO_NO_PERMISSIONS while 42000 with -674 stays -674, so that native has to be matched
  // ahead of the state.
  const Case cases[] = {
      {ex, "a missing column", "42S22", -217, QO_COLUMN_NOEXIST},
      {st, "a missing table, as handed on", "42S02", -206, QO_TABLE_NOEXIST},
      {ex, "the state wins over a passed-through native", "42S22", -268, QO_COLUMN_NOEXIST},
      {ex, "letters of the state in either case", "42s02", -206, QO_TABLE_NOEXIST},
      {ex, "a unique constraint under a state outside the table", "HY000", -268, -268},
      {ex, "a routine that cannot be resolved", "HY000", -674, -674},
      {ex, "a routine that cannot be resolved, under a syntax error's state", "42000", -674, -674},
      {st, "a routine that cannot be resolved after an execute, under a syntax error's state", "42000", -674, -674},
      {ex, "a missing trigger is no failure", "HY000", -634, QO_SUCCESS},
      {ex, "a broken connection outside class 08", "HY000", -25580, QO_DB_CONNECTION_LOST},
      {ex, "a lost connection by its state", "08S01", -1, QO_DB_CONNECTION_LOST},
      {ex, "a state of class 08 not in the list", "08009", -1, QO_DB_IO_ERROR},
      {ex, "a missing view", "HY000", -394, QO_VIEW_NOEXIST},
      {ex, "anything else", "HY000", -1, QO_DB_IO_ERROR},
      {st, "a native passed through only after an execute", "HY000", -710, -710},
      {st, "a state the execute map does not read", "42704", -1, QO_DB_IO_ERROR},
      {ex, "that state after a prepare and execute", "42704", -1, QO_TABLE_NOEXIST},
      {st, "a unique constraint is no pass-through here", "HY000", -268, QO_DB_IO_ERROR},
      {st, "a syntax error as it arrives, read as no privilege first", "42000", -201, QO_NO_PERMISSIONS},
      {di, "a missing trigger run directly", "HY000", -634, QO_TABLE_NOEXIST},
      {di, "no privilege", "42000", -1, QO_NO_PERMISSIONS},
      {raw, "a syntax error of a raw statement as it arrives", "42000", -201, QO_SQL_SYNTAX_ERROR},
      {raw, "a lost connection", "08003", -1, QO_DB_CONNECTION_LOST},
  };
  for (const Case& c : cases)
    EXPECT_EQ(vyr::common::db_map_sqlstate(c.map, c.sqlstate, c.native), c.code) << c.name;
}

TEST(InformixSqlstateRules, ALostConnectionIsItsStatesOrTheBrokenNative) {
  // Native 0 leaves the state alone to decide.
  for (const char* s : {"08S01", "08001", "08002", "08004", "08007", "08003"})
    EXPECT_EQ(vyr::informix::db_sqlstate_is_connection_lost(s, 0), 1) << s;
  // HY000 says nothing of a connection, so here the native decides.
  EXPECT_EQ(vyr::informix::db_sqlstate_is_connection_lost("HY000", -25580), 1);
  // The DB2 states of a lost connection are not Informix's.
  EXPECT_EQ(vyr::informix::db_sqlstate_is_connection_lost("40003", 0), 0);
  // This check compares letters exactly, unlike the map, which takes 42s02 for 42S02.
  EXPECT_EQ(vyr::informix::db_sqlstate_is_connection_lost("08s01", 0), 0);
  // A null state is allowed and counts as no match.
  EXPECT_EQ(vyr::informix::db_sqlstate_is_connection_lost(nullptr, 0), 0);
}

}  // namespace
