// Log files on SQL Server through the scripted driver: names, where a temporary log file
// keeps its ids (pool, standalone, session or shared table), ids written in guarded
// arrays and read back in rowsets, set operations, and what the end of log files purges.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "logfile/mss_log.h"
#include "../mss_scripted.h"
#include "../stream/stream_fixture.h"
#include "stream/mss_version_sql.h"
#include "vyr/backend/stream_edit.h"
#include "vyr/column_reginfo.h"
#include "vyr/layer_record.h"
#include "vyr/backend_api.h"
#include "vyr/common/log_files.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/server_config.h"

namespace {

using msstest::N;
using vyr::sqlserver::MssLogName;

constexpr const char* kPoolGet = "{? = call gisdb.vyr.VYR_logfile_pool_get_id (?, ?, ?)}";
constexpr const char* kPoolRelease = "{call gisdb.vyr.VYR_logfile_pool_release_id (?)}";

int32_t find_parcels(void*, const VYRWCHAR* table, DB_REGINFO* out) {
  if (vyr::core::wcasecmp(table, u"parcels") != 0 && vyr::core::wcasecmp(table, u"gisdb.editor1.parcels") != 0 &&
      vyr::core::wcasecmp(table, u"GISDB.EDITOR1.PARCELS") != 0)
    return QO_TABLE_NOEXIST;
  *out = {};
  out->registration_id = 7;
  vyr::core::wcopy(out->database_name, sizeof out->database_name / 2, u"gisdb");
  vyr::core::wcopy(out->owner, sizeof out->owner / 2, u"editor1");
  vyr::core::wcopy(out->table_name, sizeof out->table_name / 2, u"parcels");
  vyr::core::wcopy(out->rowid_column, sizeof out->rowid_column / 2, u"OBJECTID");
  return 0;
}

int32_t parcels_by_id(void* ctx, int64_t id, DB_REGINFO* out) {
  return id == 7 ? find_parcels(ctx, u"parcels", out) : QO_TABLE_NOEXIST;
}

int64_t g_now_ms = 0;
int64_t fake_clock(DB_INSTANCE*) { return g_now_ms; }

class MssLogFiles : public msstest::Scripted {
 protected:
  // An instance with log files started: session tag 42, MAXSTANDALONELOGS 3, session
  // tables allowed, pool tables held, the registration hook and a fake clock.
  void start(int32_t max_standalone = 3) {
    open_ready();
    inst_->vyr_id = 42;
    config_.maxstandalonelogs = max_standalone;
    config_.allowsessionlogfile = 1;
    config_.holdlogpooltables = 1;
    inst_->server_config = &config_;
    inst_->common.hooks.registration_by_name_hook = &find_parcels;
    inst_->common.hooks.registration_by_id_hook = &parcels_by_id;
    inst_->clock_ms = &fake_clock;
    inst_->log_truncate = 0;
    g_now_ms = 1000000;
    ASSERT_EQ(DB_log_init(inst_), 0);
  }
  void TearDown() override {
    if (inst_ && inst_->log_state) {
      inst_->server_config = nullptr;
    }
    msstest::Scripted::TearDown();
  }
  static DB_LOGFILE_INFO record(const char16_t* name, int32_t flags = DB_LOG_ROWID) {
    DB_LOGFILE_INFO r = {};
    vyr::core::wcopy(r.name, DB_LOG_NAME_LEN, name);
    vyr::core::wcopy(r.table_name, DB_LOG_TABLE_LEN, u"parcels");
    r.flags = flags;
    return r;
  }
  // The id the catalogue's insert answers.
  void answer_id(const char* id) {
    odbc_.column("logfile_id", SQL_INTEGER, 10, 0, false);
    odbc_.row({id});
  }
  // A catalogue row as the DBMS types it.
  void catalogue_row(const std::vector<const char*>& values) {
    typed_catalogue_columns(values.size() > 7);
    odbc_.row(values);
  }
  void typed_catalogue_columns(bool with_location) {
    odbc_.column("logfile_name", SQL_WVARCHAR, 255, 0, false);
    for (const char* c : {"logfile_id", "logfile_data_id", "registration_id", "flags", "session_tag"})
      odbc_.column(c, SQL_INTEGER, 10, 0, false);
    odbc_.column("column_name", SQL_WVARCHAR, 32, 0, true);
    if (with_location)
      for (const char* c : {"logfile_data_db", "logfile_data_owner", "logfile_data_table"})
        odbc_.column(c, SQL_WVARCHAR, 32, 0, true);
  }
  // The pool asked for a table: the return value, vyr id 42, dead sessions' tables
  // reclaimed, no truncation.
  void expect_pool(const char* answer) {
    odbc_.expect(kPoolGet);
    odbc_.binds({"<out>", "42", "1", "0"});
    odbc_.output(1, answer);
  }
  // The catalogue row of a new log file: its name, the data id (the session tag until the
  // row's own id is written), registration 7, flags, session tag, no column, and where
  // its ids live.
  void binds_catalogue_row(const char* name, const char* tag, const char* flags, const char* owner,
                           const std::string& table) {
    odbc_.binds({name, tag, "7", flags, tag, "<null>", "gisdb", owner, table});
  }
  // The keywords a log file's table settings are read under: the owner's, then the defaults.
  void binds_keywords(const char* owner) { odbc_.binds({std::string("LOGFILE_") + owner, "LOGFILE_DEFAULTS"}); }
  DB_SERVER_CONFIG config_ = {};
};

// Names split at the first separator the name holds when it has no dot, fold to the
// database's case, and refuse owners that cannot be part of a table name.
TEST_F(MssLogFiles, NamesSplitFoldAndRefuse) {
  start();
  struct Case {
    const char16_t* name;
    const char16_t* default_owner;
    int rc;
    const char* owner;
    const char* table;
  } cases[] = {
      {u"editor1|SEL1", nullptr, 0, "EDITOR1", "SEL1"},
      {u"sel1", nullptr, 0, "EDITOR1", "SEL1"},
      {u"DOM\\editor.SEL1", u"DOM\\editor", 0, "DOM\\EDITOR", "SEL1"},
      {u"viewer:sel2", nullptr, 0, "VIEWER", "SEL2"},
      {u"x].sel", nullptr, QO_INVALID_PARAM_VALUE, "", ""},
      {u"x'y.sel", nullptr, QO_INVALID_PARAM_VALUE, "", ""},
      {u"", nullptr, QO_INVALID_PARAM_VALUE, "", ""},
  };
  for (const Case& c : cases) {
    MssLogName n;
    ASSERT_EQ(vyr::sqlserver::db_log_parse_name(inst_, c.name, c.default_owner, &n), c.rc) << N(c.name);
    if (c.rc) continue;
    EXPECT_EQ(N(n.owner.c_str()), c.owner) << N(c.name);
    EXPECT_EQ(N(n.table.c_str()), c.table) << N(c.name);
    EXPECT_EQ(N(n.database.c_str()), "GISDB") << N(c.name);
  }
  MssLogName a, b;
  ASSERT_EQ(vyr::sqlserver::db_log_parse_name(inst_, u"Editor1.Sel", nullptr, &a), 0);
  ASSERT_EQ(vyr::sqlserver::db_log_parse_name(inst_, u"EDITOR1.SEL", nullptr, &b), 0);
  EXPECT_TRUE(vyr::sqlserver::db_log_same_name(inst_, a, b)) << "names differing in case are one log file";
  VYRWCHAR name[DB_LOG_NAME_LEN] = {};
  for (const char* want : {"editor1.XX00000042_0", "editor1.XX00000042_1", "editor1.XX00000042_2"}) {
    ASSERT_EQ(DB_log_make_name(inst_, name), 0);
    EXPECT_EQ(N(name), want);
  }
  ASSERT_EQ(DB_log_end(inst_), 0);
  EXPECT_EQ(DB_log_make_name(inst_, name), QO_LOGS_NOT_ENABLED);
}

constexpr const char* kKeywordRows =
    "SELECT keyword, parameter_name, config_string FROM gisdb.vyr.VYR_dbtune where keyword = ? OR keyword = ? ORDER "
    "BY parameter_name";
constexpr const char* kCatalogueRead =
    "SELECT logfile_name, logfile_id, logfile_data_id,             registration_id, flags, session_tag, column_name";

// The ten catalogue columns for answers without rows.
void catalogue_columns(vyr::odbc::ScriptedOdbc& odbc, bool with_location) {
  for (const char* c : {"logfile_name", "logfile_id", "logfile_data_id", "registration_id", "flags", "session_tag",
                        "column_name"})
    odbc.column(c, SQL_WVARCHAR, 255, 0, true);
  if (with_location)
    for (const char* c : {"logfile_data_db", "logfile_data_owner", "logfile_data_table"})
      odbc.column(c, SQL_WVARCHAR, 32, 0, true);
}

// With MAXSTANDALONELOGS 3 the first temporary log files take a pool table while one is
// free, then standalone tables of their own; after that they share the session table.
// An empty pool is not asked again within 10 seconds. The end of log files purges the
// connection's catalogue rows, drops its own tables and gives the pool table back.
TEST_F(MssLogFiles, TemporaryLogFilesChooseTheirTables) {
  start();
  std::vector<DB_LOGFILE_INFO> made;
  // a pool table, claimed for this connection (vyr id 42, dead sessions' tables too)
  expect_pool("4");
  made.push_back(record(u"sel1"));
  ASSERT_EQ(DB_log_create(inst_, &made.back()), 0);
  EXPECT_EQ(msstest::bound_values(odbc_).back(), "1=<out>;2=42;3=1;4=0;");
  EXPECT_EQ(made.back().pool_table, 4);
  EXPECT_EQ(made.back().logfile_id, 2147483646) << "no catalogue row: a temporary id";
  EXPECT_EQ(N(made.back().name), "GISDB.EDITOR1.SEL1");
  // none free: a standalone table of its own, catalogued
  expect_pool("0");
  odbc_.expect(kKeywordRows);
  binds_keywords("EDITOR1");
  odbc_.row({"LOGFILE_DEFAULTS", "SESSION_TEMP_TABLE", "0"});
  odbc_.expect("CREATE TABLE gisdb.editor1.VYR_logdata42_1 ( vyr_row_id INTEGER NOT NULL, CONSTRAINT   "
               "vyr_standalone_pk42_1 PRIMARY KEY  CLUSTERED (vyr_row_id) WITH FILLFACTOR = 75) ");
  const char* insert =
      "INSERT INTO gisdb.EDITOR1.VYR_logfiles (logfile_name,logfile_data_id,registration_id,flags,session_tag,"
      "column_name,logfile_data_db,logfile_data_owner,logfile_data_table) OUTPUT INSERTED.logfile_id VALUES "
      "(?,?,?,?,?,?,?,?,?)";
  odbc_.expect(insert);
  binds_catalogue_row("SEL2", "42", "18", "EDITOR1", "VYR_logdata42_1");
  answer_id("101");
  odbc_.expect("UPDATE gisdb.EDITOR1.VYR_logfiles SET logfile_data_id = 101 WHERE logfile_id = 101");
  made.push_back(record(u"sel2"));
  ASSERT_EQ(DB_log_create(inst_, &made.back()), 0);
  EXPECT_EQ(made.back().flags, DB_LOG_ROWID | DB_LOG_STANDALONE);
  EXPECT_EQ(N(made.back().data_table), "VYR_logdata42_1");
  EXPECT_NE(odbc_.params_log().find("1=SEL2;2=42;3=7;4=18;5=42;6=<null>;7=gisdb;8=EDITOR1;9=VYR_logdata42_1;"),
            std::string::npos)
      << odbc_.params_log();
  // within 10 s of the empty answer the pool is not asked
  g_now_ms += 5000;
  odbc_.expect(kKeywordRows);
  binds_keywords("EDITOR1");
  odbc_.row({"LOGFILE_DEFAULTS", "SESSION_TEMP_TABLE", "0"});
  odbc_.expect("CREATE TABLE gisdb.editor1.VYR_logdata42_2 ( vyr_row_id INTEGER NOT NULL, CONSTRAINT   "
               "vyr_standalone_pk42_2 PRIMARY KEY  CLUSTERED (vyr_row_id) WITH FILLFACTOR = 75) ");
  odbc_.expect(insert);
  binds_catalogue_row("SEL3", "42", "18", "EDITOR1", "VYR_logdata42_2");
  answer_id("102");
  odbc_.expect("UPDATE gisdb.EDITOR1.VYR_logfiles SET logfile_data_id = 102 WHERE logfile_id = 102");
  made.push_back(record(u"sel3"));
  ASSERT_EQ(DB_log_create(inst_, &made.back()), 0);
  // the fourth joins the session: a new session table
  odbc_.expect(kKeywordRows);
  binds_keywords("EDITOR1");
  odbc_.row({"LOGFILE_DEFAULTS", "SESSION_TEMP_TABLE", "0"});
  odbc_.expect("CREATE TABLE gisdb.editor1.VYR_session42 ( logfile_data_id INTEGER NOT NULL,   vyr_row_id INTEGER NOT "
               "NULL, CONSTRAINT vyr_session_pk42_5 PRIMARY KEY    CLUSTERED (logfile_data_id,vyr_row_id) WITH "
               "FILLFACTOR = 75) ");
  odbc_.expect(insert);
  binds_catalogue_row("SEL4", "42", "34", "EDITOR1", "VYR_session42");
  answer_id("103");
  odbc_.expect("UPDATE gisdb.EDITOR1.VYR_logfiles SET logfile_data_id = 103 WHERE logfile_id = 103");
  made.push_back(record(u"sel4"));
  ASSERT_EQ(DB_log_create(inst_, &made.back()), 0);
  EXPECT_EQ(made.back().flags, DB_LOG_ROWID | DB_LOG_SESSION);
  // the fifth shares it, the pool unasked
  g_now_ms += 20000;
  odbc_.expect(insert);
  binds_catalogue_row("SEL5", "42", "34", "EDITOR1", "VYR_session42");
  answer_id("104");
  odbc_.expect("UPDATE gisdb.EDITOR1.VYR_logfiles SET logfile_data_id = 104 WHERE logfile_id = 104");
  made.push_back(record(u"sel5"));
  ASSERT_EQ(DB_log_create(inst_, &made.back()), 0);
  EXPECT_EQ(N(made.back().data_table), "VYR_session42");
  EXPECT_EQ(odbc_.faults(), "");
  // deleting one of two session log files removes only its rows
  odbc_.expect("DELETE FROM gisdb.EDITOR1.VYR_session42 WHERE logfile_data_id = 104");
  ASSERT_EQ(DB_log_delete(inst_, u"sel5"), 0);
  EXPECT_EQ(odbc_.faults(), "");

  odbc_.expect((std::string(kCatalogueRead) +
                ", logfile_data_db, logfile_data_owner, logfile_data_table FROM gisdb.EDITOR1.VYR_logfiles WHERE "
                "flags%2 = 0 AND session_tag = 42")
                   .c_str());
  catalogue_columns(odbc_, true);
  odbc_.expect("DELETE FROM gisdb.EDITOR1.VYR_logfiles WHERE flags%2 = 0 AND session_tag = 42");
  odbc_.expect("DROP TABLE gisdb.EDITOR1.VYR_session42");
  odbc_.expect("DROP TABLE gisdb.EDITOR1.VYR_logdata42_2");
  odbc_.expect("DROP TABLE gisdb.EDITOR1.VYR_logdata42_1");
  odbc_.expect(kPoolRelease);
  odbc_.binds({"4"});
  ASSERT_EQ(DB_log_end(inst_), 0);
  EXPECT_EQ(msstest::bound_values(odbc_).back(), "1=4;");
}

// A persistent log file keeps its ids in the owner's shared table, keyed by its data id:
// added ids skip repeats and ids not above 0 and go out in arrays guarded against ids
// already there; deletions are written every 100; a reader gets 250 ids as 100, 100 and
// the last 50 with "no more rows", and again "no more rows" at once.
TEST_F(MssLogFiles, IdsOfASharedLogFile) {
  start();
  odbc_.expect("SELECT logfile_data_id FROM gisdb.editor1.VYR_logfiles");
  odbc_.column("logfile_data_id", SQL_INTEGER, 10, 0, false);
  odbc_.expect("SELECT logfile_data_id FROM gisdb.editor1.VYR_logfile_data");
  odbc_.column("logfile_data_id", SQL_INTEGER, 10, 0, false);
  const char* insert =
      "INSERT INTO gisdb.EDITOR1.VYR_logfiles (logfile_name,logfile_data_id,registration_id,flags,session_tag,"
      "column_name,logfile_data_db,logfile_data_owner,logfile_data_table) OUTPUT INSERTED.logfile_id VALUES "
      "(?,?,?,?,?,?,?,?,?)";
  odbc_.expect(insert);
  binds_catalogue_row("KEEP", "0", "3", "EDITOR1", "VYR_logfile_data");
  answer_id("201");
  odbc_.expect("UPDATE gisdb.EDITOR1.VYR_logfiles SET logfile_data_id = 201 WHERE logfile_id = 201");
  DB_LOGFILE_INFO keep = record(u"keep", DB_LOG_ROWID | DB_LOG_PERSISTENT);
  ASSERT_EQ(DB_log_create(inst_, &keep), 0);
  EXPECT_EQ(keep.data_id, 201);
  EXPECT_EQ(keep.session_tag, 0);

  const std::string by_name =
      std::string(kCatalogueRead) + " FROM gisdb.EDITOR1.VYR_logfiles WHERE logfile_name = ?";
  odbc_.expect(by_name.c_str());
  odbc_.binds({"KEEP"});
  catalogue_row({"KEEP", "201", "201", "7", "3", "0", nullptr});
  DB_LOGFILE_INFO open = record(u"keep");
  int32_t fd = 0;
  ASSERT_EQ(DB_log_open(inst_, &open, 2, &fd), 0);
  const int64_t ids[] = {5, 5, 0, 7, 7, -3};
  ASSERT_EQ(DB_log_add_id_list(inst_, fd, ids, 6), 0);
  const char* guarded =
      "INSERT INTO gisdb.EDITOR1.VYR_logfile_data (logfile_data_id,vyr_row_id) SELECT 201, ? WHERE NOT EXISTS "
      "(SELECT 1 FROM gisdb.EDITOR1.VYR_logfile_data WHERE logfile_data_id = 201 AND vyr_row_id = ?)";
  const char* remove = "DELETE FROM gisdb.EDITOR1.VYR_logfile_data WHERE logfile_data_id = 201 AND vyr_row_id = ?";
  // deleting writes the buffered ids first (each twice: the value and its guard), then
  // every full hundred
  auto binds_removed = [&](int from, int to) {
    for (int i = from; i <= to; ++i) odbc_.binds({std::to_string(i)});
  };
  odbc_.expect(guarded);
  odbc_.binds({"5", "5"});
  odbc_.binds({"7", "7"});
  odbc_.expect(remove);
  binds_removed(1001, 1100);
  odbc_.expect(remove);
  binds_removed(1101, 1200);
  std::vector<int64_t> gone;
  for (int64_t i = 1; i <= 250; ++i) gone.push_back(1000 + i);
  ASSERT_EQ(DB_log_delete_id_list(inst_, fd, gone.data(), 250), 0);
  const std::vector<std::string> bound = msstest::bound_values(odbc_);
  ASSERT_GE(bound.size(), 2u);
  EXPECT_NE(odbc_.params_log().find("1=5;2=5;"), std::string::npos) << odbc_.params_log();
  EXPECT_NE(odbc_.params_log().find("1=7;2=7;"), std::string::npos) << odbc_.params_log();
  EXPECT_EQ(odbc_.params_log().find("1=0;"), std::string::npos) << "ids not above 0 are never written";
  // the last 50 go at close
  odbc_.expect(remove);
  binds_removed(1201, 1250);
  ASSERT_EQ(DB_log_close(inst_, fd), 0);
  EXPECT_EQ(DB_log_close(inst_, fd), QO_INVALID_LOG_DESCRIPTOR);

  odbc_.expect(by_name.c_str());
  odbc_.binds({"KEEP"});
  catalogue_row({"KEEP", "201", "201", "7", "3", "0", nullptr});
  ASSERT_EQ(DB_log_open(inst_, &open, 0, &fd), 0);
  odbc_.expect("SELECT vyr_row_id FROM gisdb.EDITOR1.VYR_logfile_data WHERE logfile_data_id = 201");
  odbc_.column("vyr_row_id", SQL_INTEGER, 10, 0, false);
  for (int i = 1; i <= 250; ++i) odbc_.row({std::to_string(i).c_str()});
  std::vector<int64_t> got(100);
  int32_t n = 0;
  EXPECT_EQ(DB_log_get_id_list(inst_, fd, 100, got.data(), &n), 0);
  EXPECT_EQ(n, 100);
  EXPECT_EQ(DB_log_get_id_list(inst_, fd, 100, got.data(), &n), 0);
  EXPECT_EQ(got[0], 101);
  EXPECT_EQ(DB_log_get_id_list(inst_, fd, 100, got.data(), &n), QO_NO_MORE_ROWS);
  EXPECT_EQ(n, 50);
  EXPECT_EQ(got[49], 250);
  EXPECT_EQ(DB_log_get_id_list(inst_, fd, 100, got.data(), &n), QO_NO_MORE_ROWS);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(DB_log_add_id_list(inst_, fd, ids, 1), QO_LOGS_NOT_ENABLED) << "a reader takes no ids";
  ASSERT_EQ(DB_log_close(inst_, fd), 0);
}

// A temporary log file made during a proxy session lives in the proxy user's catalogue
// and shared table; the end of log files purges it there while the connection still acts
// as that user, and only then ends the impersonation.
TEST_F(MssLogFiles, AProxySessionsLogFilesArePurgedAtItsEnd) {
  start(0);
  config_.allowsessionlogfile = 0;
  inst_->log_state->allow_session = 0;
  odbc_.expect("EXECUTE AS USER = 'viewer'");
  ASSERT_EQ(DB_connection_switch_to_proxy_session(inst_, u"viewer", nullptr, 0, nullptr, nullptr), 0);
  // the first statement on a connection of its own acts as the proxy user too
  odbc_.expect("EXECUTE AS USER = 'viewer'");
  odbc_.expect("SELECT logfile_data_id FROM gisdb.VIEWER.VYR_logfiles");
  odbc_.column("logfile_data_id", SQL_INTEGER, 10, 0, false);
  odbc_.expect("SELECT logfile_data_id FROM gisdb.VIEWER.VYR_logfile_data");
  odbc_.column("logfile_data_id", SQL_INTEGER, 10, 0, false);
  odbc_.expect(
      "INSERT INTO gisdb.VIEWER.VYR_logfiles (logfile_name,logfile_data_id,registration_id,flags,session_tag,"
      "column_name,logfile_data_db,logfile_data_owner,logfile_data_table) OUTPUT INSERTED.logfile_id VALUES "
      "(?,?,?,?,?,?,?,?,?)");
  binds_catalogue_row("PICKED", "42", "2", "VIEWER", "VYR_logfile_data");
  answer_id("11");
  odbc_.expect("UPDATE gisdb.VIEWER.VYR_logfiles SET logfile_data_id = 11 WHERE logfile_id = 11");
  DB_LOGFILE_INFO sel = record(u"picked");
  ASSERT_EQ(DB_log_create(inst_, &sel), 0);
  EXPECT_EQ(N(sel.name), "GISDB.VIEWER.PICKED");
  EXPECT_EQ(sel.session_tag, 42);

  odbc_.expect((std::string(kCatalogueRead) +
                ", logfile_data_db, logfile_data_owner, logfile_data_table FROM gisdb.VIEWER.VYR_logfiles WHERE "
                "flags%2 = 0 AND session_tag = 42")
                   .c_str());
  catalogue_row({"PICKED", "11", "11", "7", "2", "42", nullptr, "gisdb", "VIEWER", "VYR_logfile_data"});
  odbc_.expect("DELETE FROM gisdb.VIEWER.VYR_logfiles WHERE flags%2 = 0 AND session_tag = 42");
  odbc_.expect(
      "DELETE FROM gisdb.VIEWER.VYR_logfile_data WHERE logfile_data_id NOT IN (SELECT logfile_data_id FROM "
      "gisdb.VIEWER.VYR_logfiles)");
  odbc_.expect("REVERT");
  odbc_.expect("SELECT USER_NAME()");
  odbc_.row({"editor1"});
  odbc_.expect("REVERT");  // the bookkeeping connection acts as the login again
  odbc_.expect(
      "DELETE FROM gisdb.editor1.VYR_logfile_data WHERE logfile_data_id NOT IN (SELECT logfile_data_id FROM "
      "gisdb.editor1.VYR_logfiles)");
  ASSERT_EQ(DB_log_end(inst_), 0);
  EXPECT_EQ(odbc_.faults(), "") << odbc_.statements();
  const std::string all = odbc_.statements();
  EXPECT_LT(all.find("gisdb.VIEWER.VYR_logfile_data WHERE"), all.find("REVERT")) << all;
  EXPECT_EQ(inst_->proxy_session_id, -1);
}

// Set operations run in the DBMS over the inputs' data tables; a result named as an input
// is built under a temporary name and copied back, leaving no temporary log file behind.
// Inputs of other tables or kinds, an unknown type, and a copy onto itself are refused.
TEST_F(MssLogFiles, SetOperationsAndCopies) {
  start(0);
  inst_->log_state->allow_session = 0;
  inst_->log_state->catalogue_checked = 1;
  const std::string by_name = std::string(kCatalogueRead) + " FROM gisdb.EDITOR1.VYR_logfiles WHERE logfile_name = ?";
  auto expect_log = [&](const char* bound, const char* name, const char* id, const char* flags) {
    odbc_.expect(by_name.c_str());
    odbc_.binds({bound});
    if (name) catalogue_row({name, id, id, "7", flags, "0", nullptr});
    else catalogue_columns(odbc_, false);
  };
  const char* insert =
      "INSERT INTO gisdb.EDITOR1.VYR_logfiles (logfile_name,logfile_data_id,registration_id,flags,session_tag,"
      "column_name,logfile_data_db,logfile_data_owner,logfile_data_table) OUTPUT INSERTED.logfile_id VALUES "
      "(?,?,?,?,?,?,?,?,?)";
  // the difference of la and lb into a new log file
  expect_log("LA", "LA", "301", "3");
  expect_log("LB", "LB", "302", "3");
  expect_log("LDIFF", nullptr, nullptr, nullptr);
  odbc_.expect(insert);
  binds_catalogue_row("LDIFF", "0", "3", "EDITOR1", "VYR_logfile_data");
  answer_id("303");
  odbc_.expect("UPDATE gisdb.EDITOR1.VYR_logfiles SET logfile_data_id = 303 WHERE logfile_id = 303");
  odbc_.expect(
      "INSERT INTO gisdb.EDITOR1.VYR_logfile_data (logfile_data_id,vyr_row_id) SELECT 303,LF1.vyr_row_id FROM "
      "gisdb.EDITOR1.VYR_logfile_data LF1 WHERE LF1.logfile_data_id = 301 AND NOT EXISTS (SELECT * FROM "
      "gisdb.EDITOR1.VYR_logfile_data LF2 WHERE LF2.logfile_data_id = 302 AND LF1.vyr_row_id = LF2.vyr_row_id)");
  odbc_.expect("SELECT count(*) FROM  gisdb.EDITOR1.VYR_logfile_data WHERE logfile_data_id = 303");
  odbc_.row({"4"});
  int64_t n = 0;
  ASSERT_EQ(DB_log_combine(inst_, u"la", u"lb", u"ldiff", 3, &n), 0);
  EXPECT_EQ(n, 4);
  EXPECT_EQ(odbc_.faults(), "");

  // the union onto la: a temporary result, la emptied under a fresh data id, the ids
  // copied in, the temporary deleted
  expect_log("LA", "LA", "301", "3");
  expect_log("LB", "LB", "302", "3");
  odbc_.expect(insert);
  // the temporary result
  binds_catalogue_row("XX00000042_0", "42", "2", "EDITOR1", "VYR_logfile_data");
  answer_id("304");
  odbc_.expect("UPDATE gisdb.EDITOR1.VYR_logfiles SET logfile_data_id = 304 WHERE logfile_id = 304");
  odbc_.expect(
      "INSERT INTO gisdb.EDITOR1.VYR_logfile_data (logfile_data_id,vyr_row_id) SELECT 304,vyr_row_id FROM "
      "gisdb.EDITOR1.VYR_logfile_data WHERE logfile_data_id = 301 UNION SELECT 304,vyr_row_id FROM "
      "gisdb.EDITOR1.VYR_logfile_data WHERE logfile_data_id = 302");
  odbc_.expect("SELECT count(*) FROM  gisdb.EDITOR1.VYR_logfile_data WHERE logfile_data_id = 304");
  odbc_.row({"9"});
  odbc_.expect(
      "INSERT INTO gisdb.EDITOR1.VYR_logfiles (logfile_name, logfile_data_id, registration_id,      flags, "
      "session_tag) VALUES (N'42', 42, 0, 0, 0)");
  odbc_.expect("SELECT logfile_id FROM gisdb.EDITOR1.VYR_logfiles where logfile_name = '42'");
  answer_id("305");
  odbc_.expect("UPDATE gisdb.EDITOR1.VYR_logfiles SET logfile_data_id = 305 WHERE logfile_id = 301");
  odbc_.expect("DELETE FROM gisdb.EDITOR1.VYR_logfiles WHERE logfile_id = 305");
  odbc_.expect(
      "INSERT INTO gisdb.EDITOR1.VYR_logfile_data ( logfile_data_id, vyr_row_id) SELECT 305, vyr_row_id FROM "
      "gisdb.EDITOR1.VYR_logfile_data WHERE logfile_data_id = 304");
  odbc_.expect(by_name.c_str());
  odbc_.binds({"XX00000042_0"});
  catalogue_row({"XX00000042_0", "304", "304", "7", "2", "42", nullptr});
  odbc_.expect("DELETE FROM gisdb.EDITOR1.VYR_logfiles WHERE logfile_name = ?");
  odbc_.binds({"XX00000042_0"});
  ASSERT_EQ(DB_log_combine(inst_, u"la", u"lb", u"la", 2, &n), 0);
  EXPECT_EQ(n, 9);
  EXPECT_NE(odbc_.params_log().find("1=XX00000042_0;"), std::string::npos) << "the temporary is deleted by name";

  struct Refused {
    const char* what;
    const char* second_flags;
    const char16_t* second_name;
    int32_t type;
  } refused[] = {
      {"another id kind", "5", u"lb", 1},
      {"an unknown type", nullptr, u"lb", 5},
  };
  for (const Refused& r : refused) {
    if (r.second_flags) {
      expect_log("LA", "LA", "301", "3");
      expect_log("LB", "LB", "302", r.second_flags);
      expect_log("LNEW", nullptr, nullptr, nullptr);
    }
    EXPECT_EQ(DB_log_combine(inst_, u"la", r.second_name, u"lnew", r.type, &n), QO_INVALID_PARAM_VALUE) << r.what;
    EXPECT_EQ(odbc_.faults(), "") << r.what;
  }
  EXPECT_EQ(DB_log_copy(inst_, u"la", u"EDITOR1.LA"), QO_INVALID_PARAM_VALUE) << "a copy onto itself";
  // the temporary result's owner is purged at the end, with the shared rows it left
  odbc_.expect((std::string(kCatalogueRead) +
                ", logfile_data_db, logfile_data_owner, logfile_data_table FROM gisdb.EDITOR1.VYR_logfiles WHERE "
                "flags%2 = 0 AND session_tag = 42")
                   .c_str());
  catalogue_columns(odbc_, true);
  odbc_.expect("DELETE FROM gisdb.EDITOR1.VYR_logfiles WHERE flags%2 = 0 AND session_tag = 42");
  odbc_.expect(
      "DELETE FROM gisdb.EDITOR1.VYR_logfile_data WHERE logfile_data_id NOT IN (SELECT logfile_data_id FROM "
      "gisdb.EDITOR1.VYR_logfiles)");
  ASSERT_EQ(DB_log_end(inst_), 0);
}

}  // namespace

namespace {

// The pool sized down from what it holds: a surplus table still held by a live
// connection stays, a free one is dropped with its pool row, missing ones are made,
// listed and granted; with 64-bit ids a table of 32-bit ids is made again unless a live
// connection holds it.
TEST_F(MssLogFiles, PoolTablesFollowTheConfiguredSize) {
  start();
  auto expect_listing = [&](const std::vector<const char*>& tables) {
    odbc_.expect("{call sp_tables ('VYR_logpool_%', N'vyr', N'gisdb')}");
    for (const char* c : {"TABLE_QUALIFIER", "TABLE_OWNER", "TABLE_NAME", "TABLE_TYPE", "REMARKS"})
      odbc_.column(c, SQL_WVARCHAR, 128, 0, true);
    for (const char* t : tables) odbc_.row({"gisdb", "vyr", t, "TABLE", nullptr});
  };
  auto expect_holder = [&](int table, const char* holder) {
    odbc_.expect(("SELECT LP.vyr_id FROM  gisdb.vyr.VYR_logfile_pool LP INNER JOIN "
                  "gisdb.vyr.VYR_process_information PR          ON LP.vyr_id = PR.vyr_id          WHERE "
                  "LP.table_id = " + std::to_string(table))
                     .c_str());
    odbc_.column("vyr_id", SQL_INTEGER, 10, 0, true);
    if (holder) odbc_.row({holder});
  };
  auto expect_made = [&](int table, const char* type, bool listed) {
    const std::string n = std::to_string(table);
    odbc_.expect(("CREATE TABLE gisdb.vyr.VYR_logpool_" + n + " (logfile_data_id INTEGER NOT NULL,           "
                  "vyr_row_id " + type + " NOT NULL, CONSTRAINT vyr_logpool" + n +
                  "_pk PRIMARY KEY           CLUSTERED (logfile_data_id,vyr_row_id) WITH FILLFACTOR = 75) ")
                     .c_str());
    odbc_.expect(("INSERT INTO gisdb.vyr.VYR_logfile_pool (table_id) VALUES (" + n + ")").c_str());
    if (listed) odbc_.fail("23000", 2627, "Violation of PRIMARY KEY constraint 'logfile_pool_pk'.");
    odbc_.expect(("GRANT SELECT, INSERT, UPDATE, DELETE ON vyr.VYR_logpool_" + n + " TO PUBLIC").c_str());
  };
  expect_listing({"VYR_logpool_1", "VYR_logpool_2", "VYR_logpool_3", "VYR_logpool_6", "VYR_logpool_7"});
  expect_holder(6, "17");
  expect_holder(7, nullptr);
  odbc_.expect("DELETE FROM gisdb.vyr.VYR_logfile_pool WHERE table_id = 7");
  odbc_.expect("DROP TABLE gisdb.vyr.VYR_logpool_7");
  odbc_.expect(kKeywordRows);
  // the pool tables are the administrator's
  binds_keywords("VYR");
  odbc_.row({"LOGFILE_DEFAULTS", "SESSION_TEMP_TABLE", "1"});
  expect_made(4, "INTEGER", true);
  expect_made(5, "INTEGER", false);
  ASSERT_EQ(vyr::sqlserver::db_log_pool_tables_maintain(inst_, 5), 0);
  EXPECT_EQ(odbc_.faults(), "");

  config_.int64types = 1;
  expect_listing({"VYR_logpool_1", "VYR_logpool_2"});
  expect_holder(1, "17");
  odbc_.expect("select vyr_row_id from gisdb.vyr.VYR_logpool_1");
  odbc_.column("vyr_row_id", SQL_INTEGER, 10, 0, false);
  expect_holder(2, nullptr);
  odbc_.expect("select vyr_row_id from gisdb.vyr.VYR_logpool_2");
  odbc_.column("vyr_row_id", SQL_INTEGER, 10, 0, false);
  odbc_.expect("DROP TABLE gisdb.vyr.VYR_logpool_2");
  odbc_.expect(kKeywordRows);
  binds_keywords("VYR");
  odbc_.row({"LOGFILE_DEFAULTS", "SESSION_TEMP_TABLE", "1"});
  expect_made(2, "BIGINT", true);
  ASSERT_EQ(vyr::sqlserver::db_log_pool_tables_maintain(inst_, 2), 0);
  EXPECT_EQ(odbc_.statements().find("DROP TABLE gisdb.vyr.VYR_logpool_1"), std::string::npos)
      << "a held table keeps its ids";
}

}  // namespace

namespace {

// A deleted temporary log file keeps its pool table for the next one of the connection;
// made persistent, a log file is registered first and its ids copied under the id it got;
// the end of log files writes what an open writer still holds before the tables go.
TEST_F(MssLogFiles, TemporaryLogFilesAreReusedMadePersistentAndWrittenAtTheEnd) {
  start();
  inst_->log_state->catalogue_checked = 1;
  expect_pool("4");
  DB_LOGFILE_INFO first = record(u"sel1");
  ASSERT_EQ(DB_log_create(inst_, &first), 0);
  int32_t fd = 0;
  ASSERT_EQ(DB_log_open(inst_, &first, 2, &fd), 0);
  int32_t refused = 0;
  EXPECT_EQ(DB_log_open(inst_, &first, 2, &refused), QO_LOG_ALREADY_OPEN) << "one writer at a time";
  EXPECT_EQ(refused, 0);
  const int64_t nine[] = {9};
  ASSERT_EQ(DB_log_add_id_list(inst_, fd, nine, 1), 0);
  EXPECT_EQ(DB_log_delete(inst_, u"sel1"), QO_LOG_OPEN);
  const char* pool4 =
      "INSERT INTO gisdb.vyr.VYR_logpool_4 (logfile_data_id,vyr_row_id) SELECT 2147483646, ? WHERE NOT EXISTS "
      "(SELECT 1 FROM gisdb.vyr.VYR_logpool_4 WHERE logfile_data_id = 2147483646 AND vyr_row_id = ?)";
  odbc_.expect(pool4);
  odbc_.binds({"9", "9"});
  ASSERT_EQ(DB_log_close(inst_, fd), 0);
  // deleted: emptied (DELETE, the user may not truncate), the pool table held
  odbc_.expect("DELETE FROM gisdb.vyr.VYR_logpool_4");
  ASSERT_EQ(DB_log_delete(inst_, u"sel1"), 0);
  const std::string by_name = std::string(kCatalogueRead) + " FROM gisdb.EDITOR1.VYR_logfiles WHERE logfile_name = ?";
  odbc_.expect(by_name.c_str());
  odbc_.binds({"SEL1"});
  odbc_.fail("42S02", 208, "Invalid object name 'gisdb.EDITOR1.VYR_logfiles'.");
  DB_LOGFILE_INFO got = {};
  EXPECT_EQ(DB_log_get_by_name(inst_, u"sel1", &got), QO_LOG_NOEXIST);
  // the next temporary log file takes the kept table without asking the pool
  DB_LOGFILE_INFO second = record(u"sel2");
  ASSERT_EQ(DB_log_create(inst_, &second), 0);
  EXPECT_EQ(second.pool_table, 4);
  ASSERT_EQ(DB_log_open(inst_, &second, 2, &fd), 0);
  const int64_t two[] = {11, 12};
  ASSERT_EQ(DB_log_add_id_list(inst_, fd, two, 2), 0);
  odbc_.expect(pool4);
  odbc_.binds({"11", "11"});
  odbc_.binds({"12", "12"});
  ASSERT_EQ(DB_log_close(inst_, fd), 0);

  // persistent: registered, then the ids copied under the registered id
  odbc_.expect(
      "INSERT INTO gisdb.EDITOR1.VYR_logfiles (logfile_name,logfile_data_id,registration_id,flags,session_tag,"
      "column_name,logfile_data_db,logfile_data_owner,logfile_data_table) OUTPUT INSERTED.logfile_id VALUES "
      "(?,?,?,?,?,?,?,?,?)");
  binds_catalogue_row("SEL2", "0", "3", "EDITOR1", "VYR_logfile_data");
  answer_id("401");
  odbc_.expect("UPDATE gisdb.EDITOR1.VYR_logfiles SET logfile_data_id = 401 WHERE logfile_id = 401");
  odbc_.expect(
      "INSERT INTO gisdb.EDITOR1.VYR_logfile_data (logfile_data_id, vyr_row_id) SELECT 401, vyr_row_id FROM "
      "gisdb.vyr.VYR_logpool_4 WHERE logfile_data_id = 2147483646");
  odbc_.expect(kPoolRelease);
  odbc_.binds({"4"});
  odbc_.expect("UPDATE gisdb.EDITOR1.VYR_logfiles SET flags = 3, session_tag = 0 WHERE logfile_id = 401");
  DB_LOGFILE_INFO keep = record(u"sel2", DB_LOG_ROWID | DB_LOG_PERSISTENT);
  ASSERT_EQ(DB_log_alter(inst_, &keep), 0);
  EXPECT_EQ(keep.flags, DB_LOG_ROWID | DB_LOG_PERSISTENT);
  odbc_.expect("SELECT count(*) FROM  gisdb.EDITOR1.VYR_logfile_data WHERE logfile_data_id = 401");
  odbc_.row({"2"});
  int64_t n = 0;
  ASSERT_EQ(DB_log_count(inst_, &second, &n), 0);
  EXPECT_EQ(n, 2) << "the persistent log file reads the ids it had";

  // a writer left open at the end
  expect_pool("5");
  DB_LOGFILE_INFO third = record(u"sel3");
  ASSERT_EQ(DB_log_create(inst_, &third), 0);
  EXPECT_EQ(DB_log_open(inst_, &third, 3, &refused), QO_LOG_EXISTS);
  ASSERT_EQ(DB_log_open(inst_, &third, 2, &fd), 0);
  const int64_t last[] = {21};
  ASSERT_EQ(DB_log_add_id_list(inst_, fd, last, 1), 0);
  odbc_.expect(
      "INSERT INTO gisdb.vyr.VYR_logpool_5 (logfile_data_id,vyr_row_id) SELECT 2147483645, ? WHERE NOT EXISTS "
      "(SELECT 1 FROM gisdb.vyr.VYR_logpool_5 WHERE logfile_data_id = 2147483645 AND vyr_row_id = ?)");
  odbc_.binds({"21", "21"});
  odbc_.expect(
      "DELETE FROM gisdb.editor1.VYR_logfile_data WHERE logfile_data_id NOT IN (SELECT logfile_data_id FROM "
      "gisdb.editor1.VYR_logfiles)");
  odbc_.expect(kPoolRelease);
  odbc_.binds({"5"});
  ASSERT_EQ(DB_log_end(inst_), 0);
  EXPECT_NE(odbc_.params_log().find("1=21;2=21;"), std::string::npos) << odbc_.params_log();
  EXPECT_EQ(msstest::bound_values(odbc_).back(), "1=5;");
}

}  // namespace

namespace {

// A table's log files: the catalogued ones of the owner, then the connection's own list
// entries of that table, which only this connection knows. A temporary log file living
// only in memory is found by name here, not in another connection's catalogue read.
TEST_F(MssLogFiles, LookupsByTableAndName) {
  start();
  expect_pool("4");
  DB_LOGFILE_INFO temp = record(u"picked");
  ASSERT_EQ(DB_log_create(inst_, &temp), 0);
  odbc_.expect((std::string(kCatalogueRead) + " FROM gisdb.editor1.VYR_logfiles WHERE (registration_id = 7)").c_str());
  typed_catalogue_columns(false);
  odbc_.row({"KEEP", "201", "201", "7", "3", "0", nullptr});
  odbc_.row({"MINE", "202", "202", "7", "18", "42", nullptr});  // standalone: its place is not read here
  DB_LOGFILE_INFO* rows = nullptr;
  int32_t count = 0;
  ASSERT_EQ(DB_log_get_by_table(inst_, nullptr, u"parcels", &rows, &count), 0);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(N(rows[0].name), "editor1.KEEP");
  EXPECT_EQ(N(rows[0].table_name), "gisdb.editor1.parcels");
  EXPECT_EQ(N(rows[1].name), "GISDB.EDITOR1.PICKED");
  std::free(rows);
  DB_LOGFILE_INFO got = {};
  ASSERT_EQ(DB_log_get_by_name(inst_, u"editor1.picked", &got), 0);
  EXPECT_EQ(got.pool_table, 4);
  EXPECT_EQ(DB_log_get_by_name(inst_, u"", &got), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(DB_log_get_by_table(inst_, nullptr, u"", &rows, &count), QO_INVALID_PARAM_VALUE);
  odbc_.expect(kPoolRelease);
  odbc_.binds({"4"});
  ASSERT_EQ(DB_log_end(inst_), 0);
}

}  // namespace

namespace {

// A catalogue made before the column names were kept answers the read with a missing
// column: it is brought up to date (the DBTUNE keyword read for its storage) and read
// once more; a failing step ends the lookup with its own code and no second read.
TEST_F(MssLogFiles, AnOlderCatalogueIsUpgradedAndReadAgain) {
  start();
  const std::string by_name = std::string(kCatalogueRead) + " FROM gisdb.EDITOR1.VYR_logfiles WHERE logfile_name = ?";
  const std::string alter = "ALTER TABLE gisdb.EDITOR1.VYR_logfiles ";
  odbc_.expect(by_name.c_str());
  odbc_.binds({"OLD"});
  odbc_.fail("42S22", 207, "Invalid column name 'column_name'.");
  odbc_.expect(kKeywordRows);
  binds_keywords("EDITOR1");
  odbc_.row({"LOGFILE_DEFAULTS", "LF_STORAGE", "ON [PRIMARY]"});
  for (const char* step :
       {"ADD column_name NVARCHAR(32) NULL", "DROP CONSTRAINT vyr_logfiles_uk",
        "ALTER COLUMN logfile_name NVARCHAR(255) NOT NULL",
        "ADD CONSTRAINT vyr_logfiles_uk UNIQUE  (logfile_name) ON [PRIMARY]",
        "ALTER COLUMN logfile_data_db NVARCHAR(32) NULL", "ALTER COLUMN logfile_data_owner NVARCHAR(32) NULL",
        "ALTER COLUMN logfile_data_table NVARCHAR(32) NULL"})
    odbc_.expect((alter + step).c_str());
  odbc_.expect(by_name.c_str());
  odbc_.binds({"OLD"});
  catalogue_row({"OLD", "301", "301", "7", "3", "0", nullptr});
  DB_LOGFILE_INFO got = {};
  ASSERT_EQ(DB_log_get_by_name(inst_, u"old", &got), 0);
  EXPECT_EQ(N(got.name), "EDITOR1.OLD");
  EXPECT_EQ(got.logfile_id, 301);
  EXPECT_EQ(N(got.table_name), "gisdb.editor1.parcels");

  odbc_.expect(by_name.c_str());
  odbc_.binds({"OLDER"});
  odbc_.fail("42S22", 207, "Invalid column name 'column_name'.");
  odbc_.expect(kKeywordRows);
  binds_keywords("EDITOR1");
  odbc_.row({"LOGFILE_DEFAULTS", "LF_STORAGE", "ON [PRIMARY]"});
  odbc_.expect((alter + "ADD column_name NVARCHAR(32) NULL").c_str());
  odbc_.fail("42000", 1088, "Cannot find the object because it does not exist or you do not have permissions.");
  EXPECT_NE(DB_log_get_by_name(inst_, u"older", &got), 0);
}

// A query's ids go into a writer in one statement in the DBMS: distinct, above 0, and
// none the log file holds already; the condition stays one bracketed expression.
// Emptying through the descriptor drops the buffered ids and deletes the rows by data id.
TEST_F(MssLogFiles, QueryIdsAndEmptyingThroughADescriptor) {
  start();
  const std::string by_name = std::string(kCatalogueRead) + " FROM gisdb.EDITOR1.VYR_logfiles WHERE logfile_name = ?";
  odbc_.expect(by_name.c_str());
  odbc_.binds({"KEEP"});
  catalogue_row({"KEEP", "201", "201", "7", "11", "0", nullptr});
  DB_LOGFILE_INFO keep = record(u"keep");
  int32_t fd = 0;
  ASSERT_EQ(DB_log_open(inst_, &keep, 2, &fd), 0);
  odbc_.expect(
      "INSERT INTO gisdb.EDITOR1.VYR_logfile_data (logfile_data_id, vyr_row_id) SELECT 201, v.id FROM (SELECT "
      "DISTINCT OBJECTID AS id FROM gisdb.editor1.parcels WHERE (zone = 4 OR zone = 5)) v WHERE v.id > 0 AND NOT "
      "EXISTS (SELECT 1 FROM gisdb.EDITOR1.VYR_logfile_data WHERE logfile_data_id = 201 AND vyr_row_id = v.id)");
  odbc_.row_count(5);
  int64_t n = 0;
  ASSERT_EQ(vyr::sqlserver::db_log_add_ids_by_query(inst_, fd, nullptr, nullptr, u"zone = 4 OR zone = 5", &n), 0);
  EXPECT_EQ(n, 5);
  const int64_t pending[] = {77};
  ASSERT_EQ(DB_log_add_id_list(inst_, fd, pending, 1), 0);
  odbc_.expect("DELETE FROM gisdb.EDITOR1.VYR_logfile_data WHERE logfile_data_id = 201");
  ASSERT_EQ(vyr::sqlserver::db_log_clear_by_id(inst_, fd), 0);
  ASSERT_EQ(DB_log_close(inst_, fd), 0) << "nothing is left to write";
  EXPECT_EQ(vyr::sqlserver::db_log_clear_by_id(inst_, fd), QO_INVALID_LOG_DESCRIPTOR);
}

}  // namespace

namespace {

SM_PINFO g_live_process{};
// Connection 78 is alive; the server knows no other.
int32_t only_78_alive(void*, int64_t id, SM_PINFO** out) {
  *out = id == 78 ? &g_live_process : nullptr;
  return *out ? 0 : QO_FAILURE;
}

// The start of log files removes what dead connections of the owner left: their
// catalogue rows, their own tables and their rows in the shared table; a live
// connection's log files stay.
TEST_F(MssLogFiles, TheStartPurgesWhatDeadConnectionsLeft) {
  open_ready();
  inst_->vyr_id = 42;
  inst_->server_config = &config_;
  inst_->common.hooks.pinfo_by_id_hook = &only_78_alive;
  odbc_.expect((std::string(kCatalogueRead) +
                ", logfile_data_db, logfile_data_owner, logfile_data_table FROM gisdb.editor1.VYR_logfiles WHERE "
                "flags%2 = 0")
                   .c_str());
  typed_catalogue_columns(true);
  odbc_.row({"A", "31", "31", "7", "18", "77", nullptr, "gisdb", "editor1", "VYR_logdata77_1"});
  odbc_.row({"B", "32", "32", "7", "2", "78", nullptr, "gisdb", "editor1", "VYR_logfile_data"});
  odbc_.row({"C", "33", "33", "7", "2", "77", nullptr, "gisdb", "editor1", "VYR_logfile_data"});
  odbc_.row({"D", "34", "34", "7", "18", "77", nullptr, "gisdb", "editor1", "parcels"});
  odbc_.expect("DELETE FROM gisdb.editor1.VYR_logfiles WHERE logfile_id = 31");
  odbc_.expect("DROP TABLE gisdb.editor1.VYR_logdata77_1");
  odbc_.expect("DELETE FROM gisdb.editor1.VYR_logfiles WHERE logfile_id = 33");
  odbc_.expect("DELETE FROM gisdb.editor1.VYR_logfile_data WHERE logfile_data_id = 33");
  odbc_.expect("DELETE FROM gisdb.editor1.VYR_logfiles WHERE logfile_id = 34");
  ASSERT_EQ(DB_log_init(inst_), 0);
  EXPECT_EQ(odbc_.statements().find("DROP TABLE gisdb.editor1.parcels"), std::string::npos)
      << "a catalogue row never makes the purge drop a table the log files did not make";
  ASSERT_EQ(DB_log_end(inst_), 0);
}

}  // namespace

namespace {

// Reading an owner's log files is granted table by table: the catalogue, then the data
// tables of the log files the connection holds open (its shared table once); without
// any open only the catalogue. Another owner's log files only their owner or the
// administrator may grant.
TEST_F(MssLogFiles, GrantsCoverTheCatalogueAndTheOpenLogFilesTables) {
  start();
  odbc_.expect("GRANT SELECT   ON [EDITOR1].[VYR_LOGFILES] TO [viewer]");
  ASSERT_EQ(DB_log_grant_access(inst_, nullptr, u"viewer"), 0);
  const std::string by_name = std::string(kCatalogueRead) + " FROM gisdb.EDITOR1.VYR_logfiles WHERE logfile_name = ?";
  for (const char* name : {"KEEP", "MORE"}) {
    odbc_.expect(by_name.c_str());
    odbc_.binds({name});
    catalogue_row({name, name[0] == 'K' ? "201" : "202", name[0] == 'K' ? "201" : "202", "7", "3", "0", nullptr});
  }
  DB_LOGFILE_INFO keep = record(u"keep"), more = record(u"more");
  int32_t a = 0, b = 0;
  ASSERT_EQ(DB_log_open(inst_, &keep, 0, &a), 0);
  ASSERT_EQ(DB_log_open(inst_, &more, 0, &b), 0);
  odbc_.expect("GRANT SELECT   ON [EDITOR1].[VYR_LOGFILES] TO [viewer]");
  odbc_.expect("GRANT SELECT   ON [EDITOR1].[VYR_LOGFILE_DATA] TO [viewer]");
  ASSERT_EQ(DB_log_grant_access(inst_, nullptr, u"viewer"), 0);
  EXPECT_EQ(DB_log_grant_access(inst_, u"planner", u"viewer"), QO_LOGS_NOT_ENABLED);
  EXPECT_EQ(odbc_.faults(), "");
}

}  // namespace

namespace {

// Each user the connection acts as keeps its session log files in a session table of
// its own, named by the vyr id in effect: a proxy user's never join the login's.
TEST_F(MssLogFiles, AProxyUserHasASessionTableOfItsOwn) {
  start(0);
  const char* insert_tail =
      " (logfile_name,logfile_data_id,registration_id,flags,session_tag,column_name,logfile_data_db,"
      "logfile_data_owner,logfile_data_table) OUTPUT INSERTED.logfile_id VALUES (?,?,?,?,?,?,?,?,?)";
  expect_pool("0");
  odbc_.expect(kKeywordRows);
  binds_keywords("EDITOR1");
  odbc_.row({"LOGFILE_DEFAULTS", "SESSION_TEMP_TABLE", "0"});
  odbc_.expect("CREATE TABLE gisdb.editor1.VYR_session42 ( logfile_data_id INTEGER NOT NULL,   vyr_row_id INTEGER NOT "
               "NULL, CONSTRAINT vyr_session_pk42_5 PRIMARY KEY    CLUSTERED (logfile_data_id,vyr_row_id) WITH "
               "FILLFACTOR = 75) ");
  odbc_.expect((std::string("INSERT INTO gisdb.EDITOR1.VYR_logfiles") + insert_tail).c_str());
  binds_catalogue_row("MINE", "42", "34", "EDITOR1", "VYR_session42");
  answer_id("51");
  odbc_.expect("UPDATE gisdb.EDITOR1.VYR_logfiles SET logfile_data_id = 51 WHERE logfile_id = 51");
  DB_LOGFILE_INFO mine = record(u"mine");
  ASSERT_EQ(DB_log_create(inst_, &mine), 0);
  EXPECT_EQ(N(mine.data_table), "VYR_session42");

  odbc_.expect("EXECUTE AS USER = 'viewer'");
  odbc_.expect("EXECUTE AS USER = 'viewer'");  // the autonomous connection the pool was asked on
  ASSERT_EQ(DB_connection_switch_to_proxy_session(inst_, u"viewer", nullptr, 0, nullptr, nullptr), 0);
  const std::string id = std::to_string(inst_->proxy_session_id);
  odbc_.expect(kKeywordRows);
  binds_keywords("VIEWER");
  odbc_.row({"LOGFILE_DEFAULTS", "SESSION_TEMP_TABLE", "0"});
  odbc_.expect("EXECUTE AS USER = 'viewer'");
  odbc_.expect(("CREATE TABLE gisdb.VIEWER.VYR_session" + id +
                " ( logfile_data_id INTEGER NOT NULL,   vyr_row_id INTEGER NOT NULL, CONSTRAINT vyr_session_pk" + id +
                "_5 PRIMARY KEY    CLUSTERED (logfile_data_id,vyr_row_id) WITH FILLFACTOR = 75) ")
                   .c_str());
  odbc_.expect((std::string("INSERT INTO gisdb.VIEWER.VYR_logfiles") + insert_tail).c_str());
  // the proxy user's own session table, the session tag still the connection's
  binds_catalogue_row("THEIRS", "42", "34", "VIEWER", "VYR_session" + id);
  answer_id("61");
  odbc_.expect("UPDATE gisdb.VIEWER.VYR_logfiles SET logfile_data_id = 61 WHERE logfile_id = 61");
  DB_LOGFILE_INFO theirs = record(u"theirs");
  ASSERT_EQ(DB_log_create(inst_, &theirs), 0);
  EXPECT_EQ(N(theirs.data_table), "VYR_session" + id);
  EXPECT_EQ(N(theirs.data_owner), "VIEWER");
  EXPECT_EQ(odbc_.faults(), "") << odbc_.statements();
}

// An update of a condition given a log file logs the row ids of the rows it is about to
// change, read with its condition before the update runs.
TEST_F(MssLogFiles, UpdateLogsTheRowsItChanges) {
  start();
  const std::string by_name =
      std::string(kCatalogueRead) + " FROM gisdb.EDITOR1.VYR_logfiles WHERE logfile_name = ?";
  odbc_.expect(by_name.c_str());
  odbc_.binds({"KEEP"});
  catalogue_row({"KEEP", "201", "201", "7", "3", "0", nullptr});
  DB_LOGFILE_INFO open = record(u"keep");
  int32_t fd = 0;
  ASSERT_EQ(DB_log_open(inst_, &open, 2, &fd), 0);

  DB_STREAM* s = msstest::make_stream(inst_, 10);
  DB_REGINFO reg{};
  find_parcels(nullptr, u"parcels", &reg);
  const VYRWCHAR* names[] = {u"NAME"};
  DB_COLUMN_DEF def{};
  vyr::core::wcopy(def.name, sizeof def.name / 2, u"NAME");
  def.type = DB_CT_NSTRING;
  def.size = 20;
  ASSERT_EQ(DB_stream_init_update_table(s, &reg, u"parcels", 1, names, vyr::core::wdup(u"zone = 9 OR zone = 8")), 0);
  ASSERT_EQ(DB_stream_init_update_buffer(s, 1, &def), 0);
  odbc_.expect(
      "SELECT [GISDB].[EDITOR1].[PARCELS].[OBJECTID] FROM [GISDB].[EDITOR1].[PARCELS] WHERE "
      "[GISDB].[EDITOR1].[PARCELS].[OBJECTID] IS NOT NULL AND (zone = 9 OR zone = 8)");
  odbc_.column("OBJECTID", SQL_INTEGER, 10, 0, false);
  odbc_.row({"4"});
  odbc_.row({"6"});
  odbc_.expect("UPDATE [GISDB].[EDITOR1].[PARCELS] SET [NAME] = ? WHERE (zone = 9 OR zone = 8)");
  odbc_.binds({"Elm"});
  odbc_.row_count(2);
  std::u16string name = u"Elm";
  int16_t ind[] = {DB_IND_VALUE};
  void* values[] = {name.data()};
  EXPECT_EQ(DB_stream_execute_update_table(s, ind, values, fd), 0);
  odbc_.expect(
      "INSERT INTO gisdb.EDITOR1.VYR_logfile_data (logfile_data_id,vyr_row_id) SELECT 201, ? WHERE NOT EXISTS "
      "(SELECT 1 FROM gisdb.EDITOR1.VYR_logfile_data WHERE logfile_data_id = 201 AND vyr_row_id = ?)");
  odbc_.binds({"4", "4"});
  odbc_.binds({"6", "6"});
  ASSERT_EQ(DB_log_close(inst_, fd), 0);
  EXPECT_NE(odbc_.params_log().find("1=4;2=4;"), std::string::npos) << odbc_.params_log();
  EXPECT_NE(odbc_.params_log().find("1=6;2=6;"), std::string::npos) << odbc_.params_log();
  msstest::free_stream(s);
  EXPECT_EQ(odbc_.faults(), "") << odbc_.statements();
}

int32_t name_and_shape(void*, const VYRWCHAR*, DB_COLUMN_REGINFO** out, int16_t* count) {
  static DB_COLUMN_REGINFO cols[3] = {};
  const char16_t* names[] = {u"OBJECTID", u"NAME", u"SHAPE"};
  for (int i = 0; i < 3; ++i) {
    vyr::core::wcopy(cols[i].column_name, sizeof cols[i].column_name / 2, names[i]);
    cols[i].vyr_type = i == 1 ? DB_CT_NSTRING : DB_CT_INTEGER;
    cols[i].column_size = i == 1 ? 20 : 4;
  }
  *out = cols;
  *count = 3;
  return 0;
}

// A versioned update of a binary layer given a log file of the layer's features logs the
// feature id of each row it wrote, read with the row; a log file of row ids gets the row's
// id.
TEST_F(MssLogFiles, VersionedUpdateLogsTheRowsFeatureIds) {
  start();
  inst_->common.hooks.column_defs_hook = &name_and_shape;
  inst_->common.hooks.column_defs_release = nullptr;
  const std::string by_name =
      std::string(kCatalogueRead) + " FROM gisdb.EDITOR1.VYR_logfiles WHERE logfile_name = ?";
  odbc_.expect(by_name.c_str());
  odbc_.binds({"KEEP"});
  catalogue_row({"KEEP", "201", "201", "7", "7", "0", nullptr});
  DB_LOGFILE_INFO open = record(u"keep", DB_LOG_ROWID | DB_LOG_LAYER | DB_LOG_PERSISTENT);
  int32_t fd = 0;
  ASSERT_EQ(DB_log_open(inst_, &open, 2, &fd), 0);

  DB_STREAM* s = msstest::make_stream(inst_, 10);
  QO_LAYER layer{};
  layer.layer_id = 5;
  layer.eflags = 0x1000000;
  vyr::core::wcopy(layer.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
  s->common.layer = &layer;
  DB_REGINFO reg{};
  find_parcels(nullptr, u"parcels", &reg);
  reg.object_flags = DB_REG_MULTIVERSION | DB_REG_LAYER;
  DB_COLUMN_DEF def{};
  vyr::core::wcopy(def.name, sizeof def.name / 2, u"NAME");
  def.type = DB_CT_NSTRING;
  def.size = 20;
  DB_STATE_SELECT_TABLE entry{};
  entry.registration_id = 7;
  vyr::core::wcopy(entry.alias, sizeof entry.alias / 2, u"v");
  vyr::core::wcopy(entry.rowid_column, sizeof entry.rowid_column / 2, u"OBJECTID");
  DB_STATE_SELECT ss{};
  ss.filter_type = 2;
  ss.table_count = 1;
  ss.tables = &entry;
  ss.state_id = 5;
  ss.lineage_name = 3;
  ss.lineage_text = u"L";
  // The read as the generator writes it: row id, state and feature id.
  std::vector<const VYRWCHAR*> columns = {u"OBJECTID", u"VYR_STATE_ID", u"SHAPE"};
  DB_STATE_SELECT_TABLE read = entry;
  read.column_count = 3;
  read.columns = columns.data();
  DB_STATE_SELECT read_ss = ss;
  read_ss.tables = &read;
  VYRWCHAR* text = nullptr;
  int64_t uses = 0;
  ASSERT_EQ(vyr::sqlserver::db_state_select_generate_sql(inst_, nullptr, &read_ss, u"gisdb.editor1.parcels", 0, 0,
                                                         false, nullptr, &text, &uses),
            0);
  const std::string from = msstest::N(text);
  std::free(text);
  ASSERT_EQ(DB_stream_set_row_state_init(s, &reg, 1, &def, 4), 0);
  odbc_.expect(("SELECT [OBJECTID],[VYR_STATE_ID],[SHAPE] FROM " + from + " WHERE [OBJECTID] = 4").c_str());
  odbc_.column("OBJECTID", SQL_INTEGER, 10, 0, false);
  odbc_.column("VYR_STATE_ID", SQL_BIGINT, 19, 0, false);
  odbc_.column("SHAPE", SQL_BIGINT, 19, 0, true);
  odbc_.row({"4", "5", "88"});
  odbc_.expect("UPDATE [gisdb].[editor1].[a7] SET [NAME] = ? WHERE [OBJECTID] = ? AND VYR_STATE_ID = ?");
  odbc_.binds({"Elm", "4", "5"});
  odbc_.row_count(1);
  odbc_.expect("DELETE FROM [gisdb].[editor1].[d7] WHERE VYR_STATE_ID = -1 AND VYR_DELETES_ROW_ID = ? AND DELETED_AT = ?");
  odbc_.binds({"4", "5"});
  std::u16string name = u"Elm";
  int16_t ind[] = {DB_IND_VALUE};
  void* values[] = {name.data()};
  EXPECT_EQ(DB_stream_execute_update_state(s, &reg, &ss, ind, values, fd), 0) << odbc_.faults();
  odbc_.expect(
      "INSERT INTO gisdb.EDITOR1.VYR_logfile_data (logfile_data_id,vyr_row_id) SELECT 201, ? WHERE NOT EXISTS "
      "(SELECT 1 FROM gisdb.EDITOR1.VYR_logfile_data WHERE logfile_data_id = 201 AND vyr_row_id = ?)");
  // the feature id, not the row id
  odbc_.binds({"88", "88"});
  ASSERT_EQ(DB_log_close(inst_, fd), 0);
  EXPECT_NE(odbc_.params_log().find("1=88;2=88;"), std::string::npos) << odbc_.params_log();
  s->common.layer = nullptr;
  msstest::free_stream(s);
  EXPECT_EQ(odbc_.faults(), "") << odbc_.statements();
}

}  // namespace
