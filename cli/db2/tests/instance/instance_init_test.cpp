// What the server hands an open instance, the STATUS row, the test of both connections
// and the session trace (its tables, the pseudo statements, its rows), every text,
// bound value and commit asserted.
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "connection/db2_session_stats.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "instance/db2_session_trace.h"
#include "vyr/backend/stream_query.h"
#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/server_config.h"

namespace {

using db2test::scripted_db2;

// The status is one row's number. The write below updates that row and never inserts it, so a
// missing row reads as status 1 but makes a write fail.
constexpr const char* kGetStatus = "SELECT num_prop_value FROM  GISDB.VYR.SERVER_CONFIG WHERE prop_name = 'STATUS'";
constexpr const char* kSetStatus = "UPDATE GISDB.VYR.SERVER_CONFIG SET num_prop_value = ?  WHERE prop_name = 'STATUS'";
constexpr const char* kClock = "SELECT CURRENT TIMESTAMP FROM SYSIBM.SYSDUMMY1";
// The thirty columns here stand in the same order as in the insert below. The values are bound by
// position, so a column added or moved must change in both texts and in the bindings of the test
// for OFF.
constexpr const char* kSessionTable =
    "CREATE TABLE GISDB.EDITOR1.VYR_TRACE_SESSION (vyr_id INTEGER, session_id INTEGER, user_tag VARCHAR(32), "
    "user_id INTEGER, start_time TIMESTAMP DEFAULT CURRENT TIMESTAMP,selects INTEGER, inserts INTEGER, updates "
    "INTEGER, deletes INTEGER,parse INTEGER, execute INTEGER, fetch INTEGER,rows_fetched INTEGER, commits "
    "INTEGER,describes INTEGER, desc_hits INTEGER, desc_misses INTEGER,desc_tables INTEGER, desc_columns "
    "INTEGER,desc_bytes INTEGER,spatial_selects INTEGER, sp_hits INTEGER, sp_misses INTEGER,sp_layers INTEGER, "
    "sp_cursors INTEGER, sp_bytes INTEGER,cursors_allocated INTEGER, cursors_free INTEGER,held_cursors INTEGER, "
    "elapsed_time INTEGER)";
constexpr const char* kSqlTable =
    "CREATE TABLE GISDB.EDITOR1.VYR_SQL_TRACE (vyr_id INTEGER, user_id INTEGER,sql_id INTEGER,sql_type INTEGER,text "
    "CLOB(4K))";
constexpr const char* kSessionInsert =
    "INSERT INTO GISDB.EDITOR1.VYR_TRACE_SESSION (vyr_id,session_id,user_tag,user_id,start_time,selects,inserts,"
    "updates,deletes,parse,execute,fetch,rows_fetched,commits,describes,desc_hits,desc_misses,desc_tables,"
    "desc_columns,desc_bytes,spatial_selects,sp_hits,sp_misses,sp_layers,sp_cursors,sp_bytes,cursors_allocated,"
    "cursors_free,held_cursors,elapsed_time) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
// The third value is the statement's running number within the trace, starting from 1, and the
// last is the statement's own text.
constexpr const char* kSqlInsert =
    "INSERT INTO GISDB.EDITOR1.VYR_SQL_TRACE (vyr_id,user_id,sql_id,sql_type,text) VALUES (?,?,?,?,?)";
constexpr const char* kRoads = "SELECT NAME FROM GISDB.GIS.ROADS";

// Builds a log entry such as "commit 1;". Tests compare it with all that was logged after their
// mark, so a second commit, a rollback or the wrong connection fails them.
std::string commit(int connection) { return "commit " + std::to_string(connection) + ";"; }

// Opens as EDITOR1 and not as VYR, because the trace tables are made in the connected user's
// schema, as the table names above show.
class Db2Instance : public db2test::Db2OpenTest {
 protected:
  void SetUp() override { open_as("EDITOR1", u"editor1"); }
  // The DBMS's clock as the trace's first read of it sees it (the local time now).
  void expect_clock() {
    scripted_db2().expect(kClock);
    scripted_db2().column("1", SQL_TYPE_TIMESTAMP, 26, 6, false);
    char text[32];
    // Answering with the local time keeps the two clocks within about a second, so clock_offset
    // has next to nothing to correct and start times stay close to the local time.
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S.0", &tm);
    scripted_db2().row({text});
  }
  // Both tables made anew and the statistics started.
  void start_trace(int mode) {
    // The order is fixed: the session table, the statement table, then the one read of the clock.
    scripted_db2().expect(kSessionTable);
    scripted_db2().expect(kSqlTable);
    expect_clock();
    ASSERT_EQ(vyr::db2::db_session_trace_init(inst_, mode), 0);
    ASSERT_NE(inst_->session_stats, nullptr);
  }
  // The text goes in and comes out through the same string: the trace may replace it, and out
  // receives what would then be prepared.
  int command(const char16_t* text, std::u16string* out = nullptr) {
    std::u16string sql = text;
    const int rc = vyr::db2::db_session_trace_command(inst_, &sql);
    if (out) *out = sql;
    return rc;
  }
  // The rows an earlier connection with this id left, deleted once it is known.
  void expect_old_rows_deleted(int id) {
    // The session table's rows go before the statement table's. Finding nothing to delete is no
    // failure, which the no_data answer stands for.
    for (const char* table : {"VYR_TRACE_SESSION", "VYR_SQL_TRACE"}) {
      scripted_db2().expect(("DELETE FROM GISDB.EDITOR1." + std::string(table) + " WHERE vyr_id = " + std::to_string(id))
                                .c_str());
      scripted_db2().on_connection(autonomous_);
      scripted_db2().no_data();
    }
  }
  // The next second has just begun: what a row says of the time stays true while it is written.
  void at_a_second_start() {
    // Sleeps a millisecond at a time until the clock moves on to the next second, so the wait is
    // at most about a second.
    const std::time_t s = std::time(nullptr);
    while (std::time(nullptr) == s) usleep(1000);
  }
};

// ---- settings ------------------------------------------------------------------------

TEST_F(Db2Instance, TheSettingsAreTakenAndTheLayerCacheMadeAsTheTablesAsk) {
  // An expected capacity of 0 means that no cache is made at all, not a cache with no room.
  struct Case {
    const char* name;
    int32_t system_tables, cache_size, expected_capacity;
  };
  for (const Case& c : {Case{"no engine tables: 500 whatever the size", 0, 0, 500},
                        Case{"engine tables, size 0: none", 1, 0, 0}, Case{"engine tables, size 15", 1, 15, 15}}) {
    SCOPED_TRACE(c.name);
    // The instance's common part is released at the start of each pass, so the cache checked below
    // is the one this pass's DB_instance_init made.
    db_common_instance_release(inst_);
    inst_->has_system_tables = c.system_tables;
    DB_SERVER_CONFIG config{};
    config.layer_cache_size = c.cache_size;
    config.statecaching = 1;
    config.maxstandalonelogs = 4;
    config.allowsessionlogfile = 1;
    config.holdlogpooltables = 1;
    config.first_layer_check_off = 1;
    config.disabledc = 1;
    const std::string before = scripted_db2().statements();
    ASSERT_EQ(DB_instance_init(inst_, &config), 0);
    EXPECT_EQ(scripted_db2().statements(), before) << "AUTOCOMMIT 0 sets nothing";
    EXPECT_EQ(inst_->autocommit_interval, 0);
    // The instance keeps the address of the caller's settings and not a copy, so they must live
    // for as long as the instance reads them.
    EXPECT_EQ(inst_->server_config, &config);
    EXPECT_EQ(inst_->common.hooks.statecaching, 1);
    // The capacity is compared with "at least", since the cache may be made larger than asked; a
    // size of 15 need not give exactly 15.
    EXPECT_EQ(c.expected_capacity == 0 ? inst_->common.layer_cache == nullptr
                                       : db_layer_cache_capacity(inst_) >= c.expected_capacity,
              true);
    EXPECT_EQ(inst_->max_standalone_logs, 4);
    EXPECT_EQ(inst_->allow_session_logfile, 1);
    EXPECT_EQ(inst_->hold_logpool_tables, 1);
    EXPECT_EQ(inst_->discovery_off, 1);
    EXPECT_EQ(inst_->disable_dc, 1);
    // The expected value comes from the same shared setting the code is held to, so the test
    // passes whichever way that setting stands on the machine.
    EXPECT_EQ(inst_->common.hooks.instance_lock_off, SM_shared_info(nullptr, 29) == 2 ? 1 : 0);
  }
  DB_SERVER_CONFIG config{};
  config.autocommit = 250;
  ASSERT_EQ(DB_instance_init(inst_, &config), 0);
  // A non-zero interval is kept in two places, the instance and its hooks, and both have to agree.
  EXPECT_EQ(inst_->autocommit_interval, 250);
  EXPECT_EQ(inst_->common.hooks.autocommit, 250);
  EXPECT_EQ(DB_instance_init(inst_, nullptr), QO_INVALID_POINTER);
  EXPECT_EQ(DB_instance_lineages_convert_iot_table(inst_, nullptr), 0);
}

// ---- status and the connection test ---------------------------------------------------

struct StatusCase {
  const char* name;
  const char* value;        // the row's value ("<null>"), null: no row
  const char* sqlstate;     // a failure at execute
  bool prepare_fails;       // the table is missing
  int expected;
  // What the status must hold afterwards, failures included. It starts as -7, so a 0, 1 or 3 found
  // there was written by the call.
  int32_t status;
};

TEST_F(Db2Instance, TheStatusIsReadFromServerConfig) {
  // NULL and a missing row both read as 1 and succeed. A lost connection returns its own code and
  // also sets the status to 3, while a missing table and other failures leave 0 with their codes.
  const StatusCase cases[] = {
      {"a value", "5", nullptr, false, 0, 5},
      {"NULL", "<null>", nullptr, false, 0, 1},
      {"no STATUS row", nullptr, nullptr, false, 0, 1},
      {"no SERVER_CONFIG", nullptr, "42S02", true, QO_TABLE_NOEXIST, 0},
      {"lost connection", nullptr, "08S01", false, QO_DB_CONNECTION_LOST, 3},
      {"anything else", nullptr, "42601", false, QO_DB_IO_ERROR, 0},
  };
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(c.name);
    scripted_db2().expect(kGetStatus);
    scripted_db2().column("NUM_PROP_VALUE", SQL_INTEGER, 10, 0, true);
    // The prepare failure is tested first, because that case carries an SQLSTATE too and would
    // otherwise be scripted as a failure at execute.
    if (c.prepare_fails) scripted_db2().fail_prepare(c.sqlstate, -204, "SERVER_CONFIG is an undefined name");
    else if (c.sqlstate) scripted_db2().fail(c.sqlstate, -30081, "the DBMS's message");
    else if (c.value) scripted_db2().row({std::string(c.value) == "<null>" ? nullptr : c.value});
    int32_t status = -7;
    EXPECT_EQ(DB_instance_get_status(inst_, &status), c.expected);
    EXPECT_EQ(status, c.status);
    // The DBMS's own code, here -30081, stays in the instance's error record beside the mapped
    // return value. The prepare case is left out, since it was scripted with -204.
    if (c.sqlstate && !c.prepare_fails) EXPECT_EQ(inst_->common.xerr.dbms_code, -30081);
  }
}

TEST_F(Db2Instance, TheStatusWriteCommitsAndItsCommitIsChecked) {
  size_t mark = scripted_db2().transactions().size();
  scripted_db2().expect(kSetStatus);
  scripted_db2().binds({"2"});
  EXPECT_EQ(DB_instance_set_status(inst_, 2), 0);
  // One commit on the primary connection and nothing else: the write ends its own unit of work.
  EXPECT_EQ(scripted_db2().transactions().substr(mark), commit(primary_));
  // A row that is not there is no success.
  mark = scripted_db2().transactions().size();
  scripted_db2().expect(kSetStatus);
  scripted_db2().binds({"2"});
  // The update runs but finds no row. That is reported as an error, and the empty log after it
  // shows that nothing was committed.
  scripted_db2().no_data();
  EXPECT_EQ(DB_instance_set_status(inst_, 2), QO_DB_IO_ERROR);
  EXPECT_EQ(scripted_db2().transactions().substr(mark), "");
  // Nor is a commit that fails.
  scripted_db2().expect(kSetStatus);
  scripted_db2().binds({"4"});
  scripted_db2().end_tran_fails_next(1, "40003", -30081, "A communication error was detected");
  // The update itself went through here. The failed commit alone turns the result into an error.
  EXPECT_EQ(DB_instance_set_status(inst_, 4), QO_DB_IO_ERROR);
  // Without SERVER_CONFIG: its own code.
  scripted_db2().expect(kSetStatus);
  scripted_db2().fail_prepare("42S02", -204, "SERVER_CONFIG is an undefined name");
  // The same missing table gives QO_TABLE_NOEXIST when the status is read, so callers must not
  // expect one code for both.
  EXPECT_EQ(DB_instance_set_status(inst_, 4), QO_RELEASE_TABLE_INVALID);
}

TEST_F(Db2Instance, TheServerTestRunsATrivialQueryOnEachConnection) {
  // The number selected differs by connection, 1 on the primary and 2 on the autonomous, so a test
  // sent twice to the same connection would not match.
  for (int n : {1, 2}) {
    scripted_db2().expect(("SELECT " + std::to_string(n) + " FROM SYSIBM.SYSDUMMY1").c_str());
    scripted_db2().on_connection(n == 1 ? primary_ : autonomous_);
    scripted_db2().column("1", SQL_INTEGER, 10, 0, false);
    scripted_db2().row({n == 1 ? "1" : "2"});
  }
  EXPECT_EQ(DB_instance_test_server(inst_), 0);
  scripted_db2().expect("SELECT 1 FROM SYSIBM.SYSDUMMY1");
  scripted_db2().fail("40003", -30081, "A communication error was detected");
  EXPECT_EQ(DB_instance_test_server(inst_), QO_DB_IO_ERROR) << "the autonomous one not tried after";
  EXPECT_EQ(inst_->common.xerr.dbms_code, -30081);
}

// ---- the session trace -----------------------------------------------------------------

TEST_F(Db2Instance, TraceTablesLeftByAnEarlierRunAreEmptiedOrMadeAgain) {
  // The session table is there: its rows of this connection id go. The statement table
  // has an older layout: dropped and made again.
  scripted_db2().expect(kSessionTable);
  // "Already exists" is an expected answer to the create: the table is kept and this connection's
  // rows are deleted from it.
  scripted_db2().fail("42710", -601, "VYR_TRACE_SESSION is an identical name");
  // The connection has no id of its own yet, so the rows deleted are those of id 0.
  scripted_db2().expect("DELETE FROM GISDB.EDITOR1.VYR_TRACE_SESSION WHERE vyr_id = 0");
  scripted_db2().no_data();
  scripted_db2().expect(kSqlTable);
  scripted_db2().fail("42710", -601, "VYR_SQL_TRACE is an identical name");
  scripted_db2().expect("DELETE FROM GISDB.EDITOR1.VYR_SQL_TRACE WHERE vyr_id = 0");
  // An unknown vyr_id column shows the older layout. This failure leads to the drop and a second
  // create, and the trace still starts.
  scripted_db2().fail("42S22", -206, "VYR_ID is not valid in the context");
  scripted_db2().expect("DROP TABLE GISDB.EDITOR1.VYR_SQL_TRACE");
  scripted_db2().expect(kSqlTable);
  expect_clock();
  ASSERT_EQ(vyr::db2::db_session_trace_init(inst_, 1), 0);
  ASSERT_NE(inst_->session_stats, nullptr);
  EXPECT_EQ(inst_->session_stats->mode, 1);
  EXPECT_EQ(inst_->session_stats->session, 1);
  vyr::db2::db_session_stats_free(inst_);
}

TEST_F(Db2Instance, ATraceTableThatCannotBeMadeAbortsTheTraceOnly) {
  scripted_db2().expect(kSessionTable);
  // The result is 0 although there is no trace, so the caller goes on. The null session_stats is
  // what tells that nothing is being recorded.
  scripted_db2().fail("42502", -551, "EDITOR1 does not have the privilege");
  EXPECT_EQ(vyr::db2::db_session_trace_init(inst_, 2), 0);
  EXPECT_EQ(inst_->session_stats, nullptr);
  // Nor one that cannot be emptied.
  scripted_db2().expect(kSessionTable);
  scripted_db2().fail("42710", -601, "VYR_TRACE_SESSION is an identical name");
  scripted_db2().expect("DELETE FROM GISDB.EDITOR1.VYR_TRACE_SESSION WHERE vyr_id = 0");
  // A lacking privilege is not taken for an older layout: no drop is tried, and the trace is given
  // up.
  scripted_db2().fail("42502", -551, "EDITOR1 does not have the privilege");
  EXPECT_EQ(vyr::db2::db_session_trace_init(inst_, 2), 0);
  EXPECT_EQ(inst_->session_stats, nullptr);
  // Without statistics the pseudo statements are ordinary SQL.
  std::u16string sql;
  EXPECT_EQ(command(u"VYRSESSIONTRACE ON mytag", &sql), 0);
  EXPECT_EQ(sql, u"VYRSESSIONTRACE ON mytag");
}

TEST_F(Db2Instance, PseudoStatementsStartAndStopTheStatementRows) {
  // Mode 1 keeps the statistics without a row for each statement. ON raises it to 2, which adds
  // those rows, and OFF brings it back to 1.
  start_trace(1);
  vyr::db2::Db2SessionStats* t = inst_->session_stats;
  inst_->vyr_id = 7;  // as the shared state's open gives it
  std::u16string sql;
  ASSERT_EQ(command(u"VYRSESSIONTRACE ON mytag", &sql), 0);
  // The pseudo statement is replaced by a query the DBMS can run, so the caller can prepare and
  // execute it like any other text.
  EXPECT_EQ(sql, u"SELECT 1 FROM SYSIBM.SYSDUMMY1");
  EXPECT_EQ(t->mode, 2);
  EXPECT_EQ(t->user_tag, u"mytag");
  EXPECT_EQ(t->user_id, 100);
  // A second start before any session row keeps the trace user id.
  ASSERT_EQ(command(u"VYRSESSIONTRACE ON mytag", &sql), 0);
  EXPECT_EQ(t->user_id, 100);
  // A statement's row goes first, the connection's old rows deleted before it.
  scripted_db2().expect(kRoads);
  scripted_db2().column("NAME", SQL_VARCHAR, 64, 0, true);
  scripted_db2().row({"Main"});
  // The statement is prepared first; the deletes and the trace row come when it is executed. The
  // deletes use id 7, which the instance did not have when the tables were made.
  expect_old_rows_deleted(7);
  scripted_db2().expect(kSqlInsert);
  scripted_db2().on_connection(autonomous_);
  scripted_db2().binds({"7", "100", "1", "1", "SELECT NAME FROM GISDB.GIS.ROADS"});
  {
    // The cursor is gone when the block ends, so the session row written by OFF is taken with no
    // cursor of this test still open.
    vyr::odbc::CliCursor st;
    ASSERT_EQ(st.prepare(inst_, nullptr, vyr::core::widen(kRoads)), 0);
    ASSERT_EQ(st.execute(), 0);
  }
  EXPECT_EQ(t->sql_number, 2);
  // OFF writes the period's row and commits it at once on the autonomous connection.
  at_a_second_start();
  // Puts the start five seconds back in the DBMS's time, hence the offset. With the second just
  // begun, now minus start gives 5; late in a second it could already have become 6 when the row
  // is written.
  t->start_time = std::time(nullptr) + inst_->clock_offset - 5;
  scripted_db2().expect(kSessionInsert);
  scripted_db2().on_connection(autonomous_);
  // After the start time come no counted selects, inserts, updates or deletes, then 1 each for
  // parse, execute, fetch and rows fetched. The last four values are cursors allocated 1, free 1,
  // held 2 and the 5 seconds elapsed.
  scripted_db2().binds({"7", "1", "mytag", "100", "<now>", "0", "0", "0", "0", "1", "1", "1", "1", "0", "0",
                        "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "1", "1", "2", "5"});
  const size_t mark = scripted_db2().transactions().size();
  ASSERT_EQ(command(u"SELECT 'VYRSESSIONTRACE OFF' FROM SYSIBM.SYSDUMMY1", &sql), 0);
  EXPECT_EQ(sql, u"SELECT 1 FROM SYSIBM.SYSDUMMY1") << "found inside a longer statement";
  // Just the autonomous connection commits, so writing the trace row does not end the
  // application's own transaction on the primary one.
  EXPECT_EQ(scripted_db2().transactions().substr(mark), commit(autonomous_));
  EXPECT_EQ(t->mode, 1);
  EXPECT_EQ(t->session, 2);
  // The next start is a new trace user.
  ASSERT_EQ(command(u"VYRSESSIONTRACE ON", &sql), 0);
  // A session row has been written since the last start, so the id moves from 100 to 101. The
  // repeated ON earlier had no such row behind it and stayed at 100.
  EXPECT_EQ(t->user_id, 101);
  EXPECT_EQ(t->user_tag, u"") << "nothing after the keyword";
  vyr::db2::db_session_stats_free(inst_);
}

// A stream's SQL text goes through the trace's pseudo statements before it is prepared.
TEST_F(Db2Instance, AStreamPreparesAPseudoStatementAsAHarmlessQuery) {
  start_trace(1);
  const DB_STREAM_CALLER caller{u"EDITOR1", nullptr};
  DB_STREAM* stream = nullptr;
  ASSERT_EQ(DB_stream_init(&stream, inst_, &caller, nullptr), 0);
  // Only the replacement is scripted, on the primary connection. The pseudo statement itself must
  // never reach the DBMS.
  scripted_db2().expect("SELECT 1 FROM SYSIBM.SYSDUMMY1");
  scripted_db2().on_connection(primary_);
  EXPECT_EQ(DB_stream_prepare_sql(stream, u"VYRSESSIONTRACE ON loads", 0), 0);
  EXPECT_EQ(inst_->session_stats->mode, 2);
  EXPECT_EQ(inst_->session_stats->user_tag, u"loads");
  // DB_stream_free releases what the stream holds but not the block DB_stream_init allocated, so
  // std::free must follow it, in this order.
  DB_stream_free(stream);
  std::free(stream);
  vyr::db2::db_session_stats_free(inst_);
}

TEST_F(Db2Instance, AFailedStatementRowFailsTheStatementAndStopsTheCounting) {
  start_trace(1);
  vyr::db2::Db2SessionStats* t = inst_->session_stats;
  std::u16string sql;
  ASSERT_EQ(command(u"VYRSESSIONTRACE ON", &sql), 0);
  scripted_db2().expect(kRoads);
  scripted_db2().expect(kSqlInsert);
  scripted_db2().on_connection(autonomous_);
  // The id is still 0 here, and no delete of old rows is scripted before the insert, unlike the
  // test with id 7.
  scripted_db2().binds({"0", "100", "1", "1", "SELECT NAME FROM GISDB.GIS.ROADS"});
  scripted_db2().fail("42502", -551, "EDITOR1 does not have the privilege");
  const int executes = scripted_db2().counts().executes;
  {
    vyr::odbc::CliCursor st;
    ASSERT_EQ(st.prepare(inst_, nullptr, vyr::core::widen(kRoads)), 0);
    // The trace row is written before the statement runs, so its failure becomes the statement's
    // result and the query is not executed.
    EXPECT_EQ(st.execute(), QO_DB_IO_ERROR);
  }
  EXPECT_EQ(scripted_db2().counts().executes, executes + 1) << "the row's insert ran, the statement did not";
  EXPECT_EQ(t->mode, 0) << "nothing counted or traced until the next pseudo statement";
  EXPECT_EQ(inst_->common.xerr.dbms_code, -551);
  vyr::db2::db_session_stats_free(inst_);
}

TEST(Db2Blank, BlankTexts) {
  // Null and empty texts count as blank, as do space, tab and newline. A carriage return does not,
  // so a text ending in one is not blank.
  EXPECT_EQ(vyr::db2::db_str_is_blank(nullptr), 1);
  EXPECT_EQ(vyr::db2::db_str_is_blank(u""), 1);
  EXPECT_EQ(vyr::db2::db_str_is_blank(u" \t\n "), 1);
  EXPECT_EQ(vyr::db2::db_str_is_blank(u" x "), 0);
  EXPECT_EQ(vyr::db2::db_str_is_blank(u"\r"), 0);
}

}  // namespace

namespace {

// VYRSERVERTRACE at open asks for the statistics at its level: the trace tables are made
// as the open's last statements.
TEST(Db2TraceAtOpen, TheOpenStartsTheStatisticsAtTheAskedLevel) {
  // This test has no fixture to check the scripted DBMS for it, so it stops here with the reason
  // when that is not ready.
  ASSERT_TRUE(scripted_db2().ok()) << scripted_db2().why();
  struct Case {
    const char* value;
    int mode;
  };
  // "5" asks for the statement rows, mode 2. A text that is no number still starts the statistics,
  // in mode 1.
  for (const Case& c : {Case{"5", 2}, Case{"abc", 1}}) {
    SCOPED_TRACE(c.value);
    scripted_db2().reset();
    // The open's own statements are queued first, and the trace's must follow them, because the
    // trace starts at the end of the open.
    db2test::script_open(scripted_db2(), "EDITOR1");
    scripted_db2().expect(kSessionTable);
    scripted_db2().expect(kSqlTable);
    scripted_db2().expect(kClock);
    scripted_db2().column("1", SQL_TYPE_TIMESTAMP, 26, 6, false);
    scripted_db2().row({"2027-01-02 04:00:00.0"});
    ::setenv("VYRSERVERTRACE", c.value, 1);
    DB_INSTANCE* inst = nullptr;
    // The result is kept and checked after the variable is unset. An ASSERT at this point would
    // return first and leave VYRSERVERTRACE set for the tests that follow.
    const int rc = DB_instance_open(nullptr, nullptr, u"GISDB", u"editor1", u"pw", nullptr, 1, &inst, nullptr);
    ::unsetenv("VYRSERVERTRACE");
    ASSERT_EQ(rc, 0);
    ASSERT_NE(inst->session_stats, nullptr);
    EXPECT_EQ(inst->session_stats->mode, c.mode);
    // The statistics are freed while the instance is still open, since the call reaches them
    // through it.
    vyr::db2::db_session_stats_free(inst);
    DB_instance_close(inst);
    std::string why;
    EXPECT_TRUE(vyr::cli::testing::db2_grammar_accepts(scripted_db2().statements(), &why)) << why;
    EXPECT_EQ(scripted_db2().faults(), "");
  }
}

}  // namespace
