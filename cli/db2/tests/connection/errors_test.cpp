// DB2's diagnostics as product codes: one case table per map, the procedure out-codes,
// and the extended error a CLI record becomes.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "connection/db2_errors.h"
#include "connection/db2_instance.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using namespace vyr::db2;

// One row of a map's table. The native code decides just where a state is too broad: "42000" with
// -601 is QO_OBJECT_EXISTS in the execute map, with -204 it is QO_TABLE_NOEXIST. A null sqlstate
// stands for a diagnostic that brought no state.
struct MapCase {
  const char* sqlstate;
  int32_t native;
  int32_t code;
};

// Uses EXPECT, so a wrong row is reported and the rows after it still run. The "(none)" keeps a
// null state out of the output stream, where a null char pointer is not allowed.
void expect_map(const vyr::common::SqlstateMap& map, std::initializer_list<MapCase> cases, const char* which) {
  for (const MapCase& c : cases)
    EXPECT_EQ(vyr::common::db_map_sqlstate(&map, c.sqlstate, c.native), c.code)
        << which << " " << (c.sqlstate ? c.sqlstate : "(none)") << " native " << c.native;
}

// The lost-connection states but "08001", which the execute map names first.
constexpr const char* kLost[] = {"08S01", "40003", "55032", "08002", "08004", "08007", "08003"};

// The rows with "42000" show a state that takes its meaning from the native code. The last four
// fall through to QO_DB_IO_ERROR; "23505" is among them although the DDL map below names it, so
// adding a state to one map must not leak into another.
TEST(Db2Errors, TheExecuteMapGivesEachStateAndNativeCodeItsCode) {
  expect_map(db2_execute_rules(),
             {{"42S22", 0, QO_COLUMN_NOEXIST},
              {"42s02", 0, QO_TABLE_NOEXIST},  // states compare ignoring case
              {"42502", 0, QO_NO_PERMISSIONS},
              {"42S21", 0, QO_ALREADY_REGISTERED},
              {"42S12", 0, QO_INDEX_NOEXIST},
              {"37000", 0, QO_INDEX_NOEXIST},
              {"42710", 0, QO_OBJECT_EXISTS},
              {"42S11", 0, QO_INDEX_EXISTS},
              {"38613", 0, QO_GRID_SIZE_TOO_SMALL},
              {"42501", 0, QO_NO_PERMISSIONS},
              {"28000", 0, QO_INVALID_USER},
              {"42000", -601, QO_OBJECT_EXISTS},
              {"42000", -204, QO_TABLE_NOEXIST},
              {"42000", -159, QO_TABLE_NOEXIST},
              {"42000", -156, QO_TABLE_NOEXIST},
              {"42000", -1092, QO_NO_PERMISSIONS},
              {"01504", 0, QO_SUCCESS},
              // "08001" is named before the lost connections: a refused connect
              {"08001", -30082, QO_INVALID_USER},
              // anything else, the common table's states too
              {"42601", -104, QO_DB_IO_ERROR},
              {"23505", -803, QO_DB_IO_ERROR},
              {"HY000", 0, QO_DB_IO_ERROR},
              {nullptr, 0, QO_DB_IO_ERROR}},
             "execute");
  // The state alone decides here: the same native code goes with all seven. "08001" is left out of
  // the list because the table above expects QO_INVALID_USER for it.
  for (const char* s : kLost) EXPECT_EQ(db_cli_map_sqlstate(s, -30081), QO_DB_CONNECTION_LOST) << s;
}

// DDL reads some states differently from execute: a duplicate key, "23505", means the object
// exists, and "42704" means the table is missing. "42000" is recognised here with -601, while -204
// and -1092 end as QO_DB_IO_ERROR.
TEST(Db2Errors, TheDdlMapAddsUndefinedNamesKeysAndGrants) {
  expect_map(db2_ddl_rules(),
             {{"42704", 0, QO_TABLE_NOEXIST},
              {"42S02", 0, QO_TABLE_NOEXIST},
              {"23000", 0, QO_OBJECT_EXISTS},
              {"23505", -803, QO_OBJECT_EXISTS},
              {"23520", 0, QO_INTEGRITY_VIOLATION},
              {"23503", 0, QO_INTEGRITY_VIOLATION},
              {"56092", 0, QO_GRANTEE_KIND_UNKNOWN},
              {"42504", 0, QO_GRANT_REFUSED},
              {"08001", 0, QO_INVALID_USER},
              {"42000", -601, QO_OBJECT_EXISTS},
              // the execute map's -204 and -1092 are not the DDL map's
              {"42000", -204, QO_DB_IO_ERROR},
              {"42000", -1092, QO_DB_IO_ERROR},
              {"01504", 0, QO_SUCCESS},
              {"08S01", 0, QO_DB_CONNECTION_LOST},
              {"42601", -104, QO_DB_IO_ERROR}},
             "ddl");
}

// The same state changes its meaning with the map, so a caller has to pick the map of its own kind
// of call. "37000" is a syntax error here but a missing index on execute; "01504" is a success for
// the direct map and an error for the statement map; "08001" is a lost connection here and a
// refused user in the execute and DDL maps.
TEST(Db2Errors, TheStatementAndDirectMapsKeepTheirOwnStates) {
  expect_map(db2_statement_rules(),
             {{"37000", 0, QO_SQL_SYNTAX_ERROR},
              {"42S22", 0, QO_COLUMN_NOEXIST},
              {"42S02", 0, QO_TABLE_NOEXIST},
              {"42S11", 0, QO_INDEX_EXISTS},
              {"28000", 0, QO_INVALID_USER},
              {"42704", 0, QO_DB_IO_ERROR},
              {"01504", 0, QO_DB_IO_ERROR},
              {"40003", 0, QO_DB_CONNECTION_LOST},
              {"08001", 0, QO_DB_CONNECTION_LOST}},
             "statement");
  expect_map(db2_direct_rules(),
             {{"42502", 0, QO_NO_PERMISSIONS},
              {"42704", 0, QO_TABLE_NOEXIST},
              {"42S02", 0, QO_TABLE_NOEXIST},
              {"01504", 0, QO_SUCCESS},
              {"55032", 0, QO_DB_CONNECTION_LOST},
              {"42S22", 0, QO_DB_IO_ERROR},
              {"42710", 0, QO_DB_IO_ERROR}},
             "direct");
}

// A prepare gives one state a code of its own. "08S01" comes back as the general error, so the
// prepare's code can't tell a caller that the connection is gone; the state has to be tested for
// that.
TEST(Db2Errors, APrepareAnswersMissingTablesAndElseFailsEvenOnALostConnection) {
  EXPECT_EQ(db_cli_prepare_code("42S02"), QO_TABLE_NOEXIST);
  EXPECT_EQ(db_cli_prepare_code("08S01"), QO_DB_IO_ERROR);
  EXPECT_EQ(db_cli_prepare_code("42601"), QO_DB_IO_ERROR);
  EXPECT_EQ(db_cli_prepare_code(nullptr), QO_DB_IO_ERROR);
  // The predicate counts "08001" as lost even though the execute map turns it into a refused user,
  // so the two can disagree on the same diagnostic.
  EXPECT_TRUE(db_sqlstate_is_connection_lost("08001"));
  // Four of the five characters of "08S01": a state has to match whole, a prefix is not enough.
  EXPECT_FALSE(db_sqlstate_is_connection_lost("08S0"));
  EXPECT_FALSE(db_sqlstate_is_connection_lost("HY000"));
}

// db_odbc_execute_stmt_code changes the record it is given. For these two return codes it fills in
// the native code and the message itself, since the record arrives with neither.
TEST(Db2Errors, AKeptStatementsInvalidHandleAndNoDataGetTheirOwnNativeCodes) {
  const struct {
    int32_t cli;
    int32_t native;
    const char16_t* message;
  } cases[] = {{SQL_INVALID_HANDLE, 112, u"db_odbc_execute_stmt::Invalid ODBC handle (0)"},
               {SQL_NO_DATA, 110, u"db_odbc_execute_stmt::No data found (0)"}};
  for (const auto& c : cases) {
    // Zeroed, so the state is empty and the return code is all the function can go by.
    DB_CLI_ERROR e{};
    e.return_code = c.cli;
    EXPECT_EQ(db_odbc_execute_stmt_code(&e), QO_DB_IO_ERROR);
    EXPECT_EQ(e.native, c.native);
    EXPECT_EQ(vyr::core::wstr(e.message), c.message);
  }
  // With SQL_ERROR the state decides, and by the statement map: the execute map would have made
  // "37000" QO_INDEX_NOEXIST.
  DB_CLI_ERROR e{};
  e.return_code = SQL_ERROR;
  // Six units hold the five characters of a state and its terminator.
  vyr::core::wcopy(e.sqlstate, 6, u"37000");
  EXPECT_EQ(db_odbc_execute_stmt_code(&e), QO_SQL_SYNTAX_ERROR);
}

// Out-codes from -20001 to -20998 carry an engine code shifted by 20000: -20001 + 20000 = -1 and
// -20998 + 20000 = -998. The neighbours -20000 and -20999 lie just outside both ends and stay DBMS
// errors, with the raw number in the text.
TEST(Db2Errors, ProcedureOutCodesBecomeTheInstancesExtendedError) {
  const struct {
    int32_t out_code;
    int32_t code;
    const char16_t* text;
  } cases[] = {{-20001, -1, u"Wendal error -1 returned from VYR.LOCK_UTIL"},
               {-20998, -998, u"Wendal error -998 returned from VYR.LOCK_UTIL"},
               {-20999, QO_DB_IO_ERROR, u"Error -20999 returned from VYR.LOCK_UTIL"},
               {-20000, QO_DB_IO_ERROR, u"Error -20000 returned from VYR.LOCK_UTIL"}};
  for (const auto& c : cases) {
    // A new instance per case, so an error left by the case before can't satisfy the checks.
    auto inst = std::make_unique<DB_INSTANCE>();
    DB_CLI_ERROR e{};
    EXPECT_EQ(db_cli_set_proc_error(inst.get(), &e, c.out_code, u"the procedure's message", u"VYR.LOCK_UTIL"), c.code);
    EXPECT_EQ(inst->common.xerr.code, c.code) << c.out_code;
    // The two kinds of code exclude each other: -20999 is kept as the DBMS code beside
    // QO_DB_IO_ERROR, whereas -998 is the engine's code and leaves the DBMS code at 0.
    EXPECT_EQ(inst->common.xerr.dbms_code, c.code == QO_DB_IO_ERROR ? c.out_code : 0)
        << "an engine code carries no DBMS code";
    EXPECT_EQ(vyr::core::wstr(inst->common.xerr.message), u"the procedure's message");
    EXPECT_EQ(vyr::core::wstr(inst->common.xerr.text), c.text);
  }
  auto inst = std::make_unique<DB_INSTANCE>();
  DB_CLI_ERROR e{};
  EXPECT_EQ(db_cli_set_proc_error(inst.get(), &e, 0, u"", u"VYR.LOCK_UTIL"), 0);
  EXPECT_EQ(inst->common.xerr.code, 0) << "out-code 0 leaves the extended error alone";
}

// Blanks, tabs and line feeds go from the end and the trim stops at the first other character, so
// "\r\n  " shrinks to "\r". Blanks inside the text stay.
TEST(Db2Errors, TrimmingKeepsACarriageReturnAndEmptiesBlanks) {
  const struct {
    std::u16string in, out;
  } cases[] = {{u"message\r\n  ", u"message\r"}, {u"   \t", u""}, {u"a b", u"a b"}, {u"", u""}};
  for (const auto& c : cases) {
    std::u16string buf = c.in;
    // The trim works in place on a null-terminated buffer and can't update the string's size, so
    // the result is read up to the first zero and not by size().
    buf.push_back(0);
    db_wstr_trim_right(buf.data());
    EXPECT_EQ(vyr::core::wstr(buf.data()), c.out);
  }
  // Nothing to compare here: the test passes if the call returns on null.
  db_wstr_trim_right(nullptr);
}

// Follows one long message through three holders: the CLI record keeps 1,020 characters after the
// trim, the instance cuts that to 511, and the stream gets the cut text.
TEST(Db2Errors, ALongDiagnosticKeepsItsFirst511CharactersAndItsState) {
  auto inst = std::make_unique<DB_INSTANCE>();
  DB_CLI_ERROR e{};
  e.return_code = SQL_ERROR;
  e.native = -104;
  vyr::core::wcopy(e.sqlstate, 6, u"42000");
  std::u16string text(1020, u'x');
  text += u"    ";  // 1,024 characters, the last ones blanks
  vyr::core::wcopy(e.message, kCliMessageLen, text);
  db_wstr_trim_right(e.message);
  // The trim removes the four blanks and nothing more; the shortening to 511 happens later, when
  // the record is copied into the instance.
  EXPECT_EQ(vyr::core::wlen(e.message), 1020u);
  db_cli_set_instance_xerr(inst.get(), e);
  EXPECT_EQ(inst->common.xerr.code, QO_DB_IO_ERROR);
  EXPECT_EQ(inst->common.xerr.dbms_code, -104);
  EXPECT_EQ(vyr::core::wstr(inst->common.xerr.message), std::u16string(511, u'x'));
  // The extended error has no field for the state in these checks but its text, which is what the
  // stream's copy below leaves empty.
  EXPECT_EQ(vyr::core::wstr(inst->common.xerr.text), u"42000");

  // A stream takes the code, native code and message, not the state.
  auto stream = std::make_unique<DB_STREAM>();
  stream->common.instance = inst.get();
  db_stream_take_instance_error(inst.get(), stream.get());
  EXPECT_EQ(stream->common.xerr.code, QO_DB_IO_ERROR);
  EXPECT_EQ(stream->common.xerr.dbms_code, -104);
  EXPECT_EQ(vyr::core::wstr(stream->common.xerr.message), std::u16string(511, u'x'));
  EXPECT_EQ(vyr::core::wstr(stream->common.xerr.text), u"");
}

}  // namespace
