// The DBADM check of the administrator and the lineage clean-up at the end of a compress,
// every text and commit asserted.
#include <string>

#include <gtest/gtest.h>

#include "connection/db2_binds.h"
#include "connection/db2_execute.h"
#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace {

using db2test::scripted_db2;

constexpr const char* kDbAdm = " SELECT COUNT ( * )  FROM SYSCAT.DBAUTH  WHERE DBADMAUTH = 'Y'  AND GRANTEE = 'VYR' ";
// A lineage goes once no state names it: with states naming 1 and 3, the rows of lineage 2 are
// deleted and those of 1 and 3 stay.
constexpr const char* kLineages =
    "DELETE FROM GISDB.VYR.STATE_LINEAGES WHERE LINEAGE_NAME NOT IN (SELECT LINEAGE_NAME FROM GISDB.VYR.STATES)";

class Db2StatementServices : public db2test::Db2OpenTest {
 protected:
  void SetUp() override { open_as("VYR", u"vyr"); }
};

struct PrivilegeCase {
  const char* name;
  const char* count;     // the DBAUTH count answered, null: the query fails
  int expected;
};

TEST_F(Db2StatementServices, DbadmIsRequiredAndAFailedQueryRefusesToo) {
  // Any count above 0 grants, so "2" passes as "1" does. A test for exactly 1 would refuse a user
  // who holds the authority through two grants.
  const PrivilegeCase cases[] = {
      {"granted", "1", 0},
      {"two grants", "2", 0},
      {"not granted", "0", QO_NO_PERMISSIONS},
      {"query fails", nullptr, QO_NO_PERMISSIONS},
  };
  for (const PrivilegeCase& c : cases) {
    SCOPED_TRACE(c.name);
    scripted_db2().expect(kDbAdm);
    if (c.count) {
      scripted_db2().column("1", SQL_INTEGER, 10, 0, false);
      scripted_db2().row({c.count});
    } else {
      // The caller gets the same refusal as for a count of 0, so a catalogue that cannot be read
      // never grants the right.
      scripted_db2().fail("42501", -551, "not authorized on SYSCAT.DBAUTH");
    }
    EXPECT_EQ(DB_check_special_privileges(inst_, 0), c.expected);
  }
}

TEST_F(Db2StatementServices, CompressStartTouchesNothing) {
  // The start of a compress (mode 1) may not issue even a query: the statement log must be the
  // same text before and after.
  const std::string before = scripted_db2().statements();
  EXPECT_EQ(DB_trans_set_compress_mode(inst_, 1), 0);
  EXPECT_EQ(scripted_db2().statements(), before);
}

TEST_F(Db2StatementServices, CompressEndRemovesOrphanLineagesAndCommitsThePrimary) {
  // A DELETE that finds no orphan still answers 0 and still commits, so the end of a compress
  // leaves no transaction open in either case.
  for (long rows : {3L, 0L}) {
    SCOPED_TRACE(rows);
    const size_t mark = scripted_db2().transactions().size();
    scripted_db2().expect(kLineages);
    scripted_db2().row_count(rows);
    EXPECT_EQ(DB_trans_set_compress_mode(inst_, 0), 0);
    EXPECT_EQ(scripted_db2().transactions().substr(mark), "commit " + std::to_string(primary_) + ";");
  }
}

TEST_F(Db2StatementServices, ACompressEndThatFailsAnswersItsCodeAndKeepsTheExtendedError) {
  // -1234 is a marker put in before the call. The failure is reported by the return value alone,
  // and an error the caller already holds there must survive it.
  inst_->common.xerr.code = -1234;
  const size_t mark = scripted_db2().transactions().size();
  scripted_db2().expect(kLineages);
  scripted_db2().fail("42S02", -204, "VYR.STATE_LINEAGES is an undefined name");
  EXPECT_EQ(DB_trans_set_compress_mode(inst_, 0), QO_TABLE_NOEXIST);
  EXPECT_EQ(inst_->common.xerr.code, -1234);
  EXPECT_EQ(scripted_db2().transactions().substr(mark), "") << "nothing committed after a failure";
}

// One text run on its own statement: each way of running it, commit kind and answer,
// with the transaction ends each connection saw and whether the extended error was kept.
enum class Run { kPrepared, kPreparedSecondary, kDirect };

struct TextCase {
  const char* name;
  Run run;
  // In the cases below 1 and 3 commit and 2 leaves the transaction open; the secondary runner
  // commits even with 2.
  int commit_kind;
  // When true, a failure is written to the extended error; when false, only the return value tells
  // of it.
  bool keep_error;
  const char* sqlstate;  // null: the statement runs
  int native;
  bool no_row;           // the statement touches no row
  int expected;
  bool commits;          // the statement's connection commits after it
};

// The three runners differ in two ways. A statement touching no row answers 100 when prepared but
// 0 when direct, and after a failure only the autonomous connection still commits. The failure
// codes are checked by SQLSTATE and native code together: 23505 with -803 and 42710 with -601 both
// answer QO_OBJECT_EXISTS.
TEST_F(Db2StatementServices, TextsRunAloneAnswerTheirMapsAndCommitAsAsked) {
  constexpr const char* kUpdate = "UPDATE GISDB.VYR.STATES SET LINEAGE_NAME = 1 WHERE STATE_ID = 7";
  const TextCase cases[] = {
      {"prepared, committed", Run::kPrepared, 1, false, nullptr, 0, false, 0, true},
      {"prepared, left open", Run::kPrepared, 2, false, nullptr, 0, false, 0, false},
      {"prepared, no row, committed", Run::kPrepared, 1, false, nullptr, 0, true, 100, true},
      {"prepared, no row, traced commit", Run::kPrepared, 3, false, nullptr, 0, true, 100, true},
      {"prepared, no row, left open", Run::kPrepared, 2, false, nullptr, 0, true, 100, false},
      {"prepared, duplicate key", Run::kPrepared, 1, true, "23505", -803, false, QO_OBJECT_EXISTS, false},
      {"prepared, foreign key", Run::kPrepared, 1, false, "23503", -530, false, QO_INTEGRITY_VIOLATION, false},
      {"prepared, undefined name", Run::kPrepared, 2, true, "42704", -204, false, QO_TABLE_NOEXIST, false},
      {"prepared, lost connection", Run::kPrepared, 1, false, "08S01", -30081, false, QO_DB_CONNECTION_LOST, false},
      {"prepared, anything else", Run::kPrepared, 1, true, "42601", -104, false, QO_DB_IO_ERROR, false},
      {"autonomous, no row, committed", Run::kPreparedSecondary, 1, false, nullptr, 0, true, 100, true},
      {"autonomous, committed", Run::kPreparedSecondary, 1, false, nullptr, 0, false, 0, true},
      // The autonomous connection commits each statement whatever the kind asks.
      {"autonomous, commits on its own", Run::kPreparedSecondary, 2, false, nullptr, 0, false, 0, true},
      // Its statement ends its transaction also after a failure (the failed statement
      // itself undone by the DBMS).
      {"autonomous, failure", Run::kPreparedSecondary, 1, true, "42710", -601, false, QO_OBJECT_EXISTS, true},
      {"direct, committed", Run::kDirect, 1, false, nullptr, 0, false, 0, true},
      {"direct, no row is no failure", Run::kDirect, 1, false, nullptr, 0, true, 0, true},
      {"direct, left open", Run::kDirect, 2, false, nullptr, 0, true, 0, false},
      {"direct, no privilege", Run::kDirect, 1, true, "42502", -551, false, QO_NO_PERMISSIONS, false},
      {"direct, undefined name", Run::kDirect, 1, false, "42704", -204, false, QO_TABLE_NOEXIST, false},
      {"direct, lost connection", Run::kDirect, 1, false, "40003", -30081, false, QO_DB_CONNECTION_LOST, false},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Set again for each case, since a case that keeps its error overwrites the marker and the
    // next one would start from that.
    inst_->common.xerr.code = -1234;
    const size_t mark = scripted_db2().transactions().size();
    scripted_db2().expect(kUpdate);
    // No case sets both no_row and sqlstate, so at most one of these two lines shapes the answer.
    if (c.no_row) scripted_db2().no_data();
    if (c.sqlstate) scripted_db2().fail(c.sqlstate, c.native, "the DBMS's message");
    const std::u16string sql = vyr::core::widen(kUpdate);
    const int rc = c.run == Run::kDirect ? vyr::db2::db_odbc_execute_ddlsql(inst_, sql, c.keep_error, c.commit_kind)
                   : c.run == Run::kPrepared
                       ? vyr::db2::db_execute_ddlsql(inst_, sql, c.keep_error, c.commit_kind)
                       : vyr::db2::db_execute_ddlsql_secondary(inst_, sql, c.keep_error, c.commit_kind);
    EXPECT_EQ(rc, c.expected);
    // The log names the connection of each commit, so a commit on the wrong one fails the
    // comparison below as surely as a missing one. An autonomous statement must leave the
    // primary's open work uncommitted.
    const int connection = c.run == Run::kPreparedSecondary ? autonomous_ : primary_;
    EXPECT_EQ(scripted_db2().transactions().substr(mark),
              c.commits ? "commit " + std::to_string(connection) + ";" : "");
    // The extended error holds the general code even where the return value is specific: a
    // duplicate key returns QO_OBJECT_EXISTS while xerr has QO_DB_IO_ERROR and -803.
    if (c.sqlstate && c.keep_error) {
      EXPECT_EQ(inst_->common.xerr.code, QO_DB_IO_ERROR);
      EXPECT_EQ(inst_->common.xerr.dbms_code, c.native);
    } else {
      EXPECT_EQ(inst_->common.xerr.code, -1234) << "the extended error as it was";
    }
  }
}

}  // namespace

namespace {

constexpr const char* kByOwner = "UPDATE GISDB.VYR.STATES SET LINEAGE_NAME = ? WHERE OWNER = ?";

TEST_F(Db2StatementServices, AWideParameterReachesTheDriverWithItsSizeInBytes) {
  vyr::db2::Db2Binds binds;
  // The answer of a bind is its marker's number, counted from 1, the same number setInt and
  // setWString take below.
  EXPECT_EQ(binds.bind(DB_CT_INTEGER, 4), 1);
  // The width is given in characters: 10 of them at 2 bytes each make the 20 expected from the
  // driver.
  EXPECT_EQ(binds.bind_wide(10), 2);
  scripted_db2().expect(kByOwner);
  scripted_db2().binds({"7", "EDITOR1234"});
  vyr::odbc::CliCursor st;
  ASSERT_EQ(st.prepareWithParams(inst_, nullptr, vyr::core::widen(kByOwner), binds.params()), 0);
  ASSERT_EQ(st.setInt(1, 0, 7), 0);
  // Ten characters fill the declared width exactly, so a size taken as 10 bytes would hold only
  // half of the value.
  ASSERT_EQ(st.setWString(2, 0, u"EDITOR1234"), 0);
  int32_t rows = 0;
  ASSERT_EQ(st.executeCount(&rows), 0);
  // The column size counts bytes; the value goes from the cursor's own slot, whose
  // length is passed as the buffer length and holds at least those bytes.
  const std::string bind = scripted_db2().last_bind();
  // last_bind gives the column size, a slash and the buffer length. The first must be exactly 20;
  // the second may be larger.
  ASSERT_EQ(bind.substr(0, 3), "20/") << bind;
  EXPECT_GE(std::stol(bind.substr(3)), 20) << bind;
  st.close();
}

TEST_F(Db2StatementServices, AMovedBindPositionNumbersTheNextBind) {
  vyr::db2::Db2Binds binds;
  EXPECT_EQ(binds.set_bind_pos(0), 0);
  EXPECT_EQ(binds.set_bind_pos(-2), 0);
  EXPECT_EQ(binds.bind(DB_CT_INTEGER, 4), 1) << "a position of 0 or less changes nothing";
  // The answer says whether the position moved, not where to: moving to 3 answers 1, and the next
  // bind then answers 3.
  EXPECT_EQ(binds.set_bind_pos(3), 1);
  EXPECT_EQ(binds.bind_wide(10), 3);
  EXPECT_EQ(binds.bind(DB_CT_INTEGER, 4), 4);
  // Markers 1, 3 and 4 were bound, yet the list has four entries: the skipped marker 2 keeps its
  // place, so that entry n - 1 stays marker n.
  ASSERT_EQ(binds.params().size(), 4u);
  EXPECT_EQ(binds.params()[2].type, DB_CT_NSTRING);
  EXPECT_EQ(binds.params()[2].size, 20);
  EXPECT_EQ(binds.params()[3].type, DB_CT_INTEGER);
  // Going back replaces the entry at that place: marker 1 turns from an integer into a double.
  EXPECT_EQ(binds.set_bind_pos(1), 1);
  EXPECT_EQ(binds.bind(DB_CT_DOUBLE, 8), 1) << "a marker bound again takes its new declaration";
  EXPECT_EQ(binds.params()[0].type, DB_CT_DOUBLE);
}

TEST_F(Db2StatementServices, ALongNarrowTextReachesTheDriverWhole) {
  // Each name added below carries the text's length at that moment. The length only grows, so no
  // two names are equal and a dropped or repeated stretch would change the text.
  std::string sql = "UPDATE GISDB.VYR.STATES SET LINEAGE_NAME = 1 WHERE OWNER IN ('A'";
  while (sql.size() < 5000) sql += ", 'OWNER_" + std::to_string(sql.size()) + "'";
  sql += ")";
  // Guards the test itself: a shorter text would pass without trying the length it is meant for.
  ASSERT_GT(sql.size(), 4095u);
  scripted_db2().expect(sql.c_str());
  EXPECT_EQ(vyr::db2::db_execute_ddlsql(inst_, vyr::core::widen(sql), true, 2), 0);
}

}  // namespace

namespace {

constexpr const char* kOneState = "UPDATE GISDB.VYR.STATES SET LINEAGE_NAME = 1 WHERE STATE_ID = ?";
constexpr const char* kStateRow = "SELECT STATE_ID FROM GISDB.VYR.STATES WHERE STATE_ID = ?";

// Prepares one of the texts with its one marker set to 7.
void prepare_state(DB_INSTANCE* inst, vyr::odbc::CliCursor* st, const char* sql) {
  // These declarations end with this function, while the caller executes the cursor after it has
  // returned.
  vyr::db2::Db2Binds binds;
  binds.bind(DB_CT_INTEGER, 4);
  // A failed ASSERT leaves only this helper, which must return void for it; the calling test goes
  // on.
  ASSERT_EQ(st->prepareWithParams(inst, nullptr, vyr::core::widen(sql), binds.params()), 0);
  ASSERT_EQ(st->setInt(1, 0, 7), 0);
}

// The same empty update is an answer of 100 from db_cli_execute_stmt but a failure from
// db_odbc_execute_stmt, which puts 110 in the extended error and, though its mode is kCommit, does
// not commit.
TEST_F(Db2StatementServices, AnUpdateTouchingNoRowAnswersEachRunnersOwnNoData) {
  using vyr::db2::Db2StatementMode;
  {
    scripted_db2().expect(kOneState);
    scripted_db2().binds({"7"});
    scripted_db2().no_data();
    vyr::odbc::CliCursor st;
    prepare_state(inst_, &st, kOneState);
    EXPECT_EQ(vyr::db2::db_cli_execute_stmt(st, 1), 100);
  }
  {
    scripted_db2().expect(kOneState);
    scripted_db2().binds({"7"});
    scripted_db2().no_data();
    const size_t mark = scripted_db2().transactions().size();
    vyr::odbc::CliCursor st;
    prepare_state(inst_, &st, kOneState);
    EXPECT_EQ(vyr::db2::db_odbc_execute_stmt(inst_, st, true, 1, nullptr, Db2StatementMode::kCommit), QO_DB_IO_ERROR);
    EXPECT_EQ(inst_->common.xerr.code, QO_DB_IO_ERROR);
    EXPECT_EQ(inst_->common.xerr.dbms_code, 110);
    EXPECT_EQ(vyr::core::wstr(inst_->common.xerr.message), u"db_odbc_execute_stmt::No data found (0)");
    EXPECT_EQ(scripted_db2().transactions().substr(mark), "") << "a failed execution is not committed";
  }
}

TEST_F(Db2StatementServices, AKeptStatementFetchesItsRowAndCommitsAsItsModeSays) {
  using vyr::db2::Db2StatementMode;
  // Unlike the update above, a fetch without a row returns 110 itself, and kFetchCommit still
  // commits after it. Whether the transaction ends depends here on the mode, not on the row.
  const struct {
    const char* name;
    Db2StatementMode mode;
    bool row;
    int expected;
    bool commits;
  } cases[] = {
      {"fetch and commit", Db2StatementMode::kFetchCommit, true, 0, true},
      {"fetch, no row", Db2StatementMode::kFetchCommit, false, 110, true},
      {"fetch only", Db2StatementMode::kFetch, true, 0, false},
      {"fetch only, no row", Db2StatementMode::kFetch, false, 110, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scripted_db2().expect(kStateRow);
    scripted_db2().binds({"7"});
    scripted_db2().column("STATE_ID", SQL_INTEGER, 10, 0, false);
    if (c.row) scripted_db2().row({"7"});
    const size_t mark = scripted_db2().transactions().size();
    vyr::odbc::CliCursor st;
    prepare_state(inst_, &st, kStateRow);
    // Neither expected count is -1, so the call must write the count also when it finds no row.
    int32_t fetched = -1;
    EXPECT_EQ(vyr::db2::db_odbc_execute_stmt(inst_, st, true, 1, &fetched, c.mode), c.expected);
    EXPECT_EQ(fetched, c.row ? 1 : 0);
    EXPECT_EQ(scripted_db2().transactions().substr(mark), c.commits ? "commit " + std::to_string(primary_) + ";" : "");
  }
  // This cursor is never prepared: with a row count of 0 the call must answer before it needs a
  // statement.
  vyr::odbc::CliCursor unused;
  EXPECT_EQ(vyr::db2::db_odbc_execute_stmt(inst_, unused, true, 0, nullptr, Db2StatementMode::kArray), 0)
      << "an array of no rows runs nothing";
}

TEST_F(Db2StatementServices, AKeptStatementsFailureAnswersTheStatementMap) {
  scripted_db2().expect(kOneState);
  scripted_db2().binds({"7"});
  // The connection's own refusal code can also come from a statement: -30082 must answer
  // QO_INVALID_USER, not the general code, with the native code kept in the extended error.
  scripted_db2().fail("28000", -30082, "authorization failure");
  vyr::odbc::CliCursor st;
  prepare_state(inst_, &st, kOneState);
  EXPECT_EQ(vyr::db2::db_odbc_execute_stmt(inst_, st, true, 1, nullptr, vyr::db2::Db2StatementMode::kCommit),
            QO_INVALID_USER);
  EXPECT_EQ(inst_->common.xerr.dbms_code, -30082);
}

}  // namespace
