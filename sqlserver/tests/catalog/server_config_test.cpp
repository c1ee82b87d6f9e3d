// SERVER_CONFIG on SQL Server: the rows read into the settings record through the
// engine's rules with SQL Server's defaults, every setting written through the insert
// procedure, the upgrade that adds missing settings, and the table's creation.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "../mss_scripted.h"
#include "vyr/backend/layers.h"
#include "vyr/core/wstring.h"

namespace {

using msstest::N;
using msstest::Scripted;

using MssServerConfig = Scripted;

// The column order is the order of the values in each scripted row: name, text, number. There is
// no ORDER BY, so the reader cannot count on the rows coming in a fixed sequence.
constexpr const char* kReadSql = "SELECT prop_name, char_prop_value, num_prop_value FROM gisdb.vyr.VYR_server_config";
// Sent after the settings have been read; the count decides layer_cache_size. In the tests below
// 37 layers give 45 and an empty table gives 10.
constexpr const char* kLayerCountSql = "SELECT COUNT(*) FROM gisdb.vyr.VYR_layers";
// The ODBC call escape with three markers, bound as name, text value and number.
constexpr const char* kInsertCall = "{ call gisdb.vyr.VYR_server_config_insert (?, ?, ?) }";

// The number of settings SQL Server writes, and the first and last of them as the
// procedure receives them.
constexpr int kWrittenSettings = 36;

// Every setting as the procedure receives it, in order: name, text value, number; the
// stored minimum of buffered objects and the temporary folder given.
void binds_written_settings(vyr::odbc::ScriptedOdbc& odbc, const std::string& minbufobjects, const std::string& temp) {
  // Values are given as strings, with "<null>" for a bound NULL. TEMP alone carries a text, and
  // its number is 0; all other rows have a null text. The order is part of the check, because each
  // row is matched to the next execution of the one prepared call.
  std::vector<std::vector<std::string>> rows = {
      {"CONNECTIONS", "<null>", "999999"},
      {"RASTERBUFSIZE", "<null>", "204800"},
      {"MINBUFSIZE", "<null>", "16384"},
      {"MAXBUFSIZE", "<null>", "65536"},
      {"MINBUFOBJECTS", "<null>", "512"},
      {"MAXTIMEDIFF", "<null>", "-1"},
      {"TEMP", "/scratch", "0"},
      {"MAXBLOBSIZE", "<null>", "-1"},
      {"BLOBMEM", "<null>", "1000000"},
      {"AUTOCOMMIT", "<null>", "1000"},
      {"MAXINITIALFEATS", "<null>", "10000"},
      {"MAXDISTINCT", "<null>", "512"},
      {"SHAPEPTSBUFSIZE", "<null>", "400000"},
      {"ATTRBUFSIZE", "<null>", "50000"},
      {"MAXARRAYSIZE", "<null>", "100"},
      {"MAXARRAYBYTES", "<null>", "550000"},
      {"STREAMPOOLSIZE", "<null>", "3"},
      {"STATECACHING", "<null>", "1"},
      {"TCPKEEPALIVE", "<null>", "0"},
      {"READONLY", "<null>", "0"},
      {"STATUS", "<null>", "1"},
      {"DEFAULTPRECISION", "<null>", "64"},
      {"TLMINTERVAL", "<null>", "1"},
      {"STATEAUTOLOCKING", "<null>", "0"},
      {"LAYERAUTOLOCKING", "<null>", "0"},
      {"INT64TYPES", "<null>", "0"},
      {"MAXSTANDALONELOGS", "<null>", "3"},
      {"ALLOWSESSIONLOGFILE", "<null>", "1"},
      {"LOGFILEPOOLSIZE", "<null>", "10"},
      {"HOLDLOGPOOLTABLES", "<null>", "1"},
      {"LARGEIDBLOCK", "<null>", "0"},
      {"SMALLIDBLOCK", "<null>", "16"},
      {"ERRLOGMODE", "<null>", "7"},
      {"PROCSTATS", "<null>", "-1"},
      {"DISABLEDC", "<null>", "0"},
      {"MAXGRIDSPERFEAT", "<null>", "8000"}
  };
  // Only these two values differ between callers. The rows are changed in place by name, so the
  // table above may be reordered without touching this loop.
  for (std::vector<std::string>& r : rows) {
    if (r[0] == "MINBUFOBJECTS") r[2] = minbufobjects;
    if (r[0] == "TEMP") r[1] = temp;
    odbc.binds(r);
  }
}

// The parameter lines of the executions that had parameters (the open's statements have
// none).
std::string calls_of(const std::string& log) {
  // Builds one line at a time and keeps it only when its newline arrives and it holds more than
  // that newline. "\n\n1=TEMP;2=/scratch;3=0;\n" is reduced to its last line, and a tail without a
  // newline is dropped.
  std::string out, line;
  for (char c : log) {
    line += c;
    if (c != '\n') continue;
    if (line != "\n") out += line;
    line.clear();
  }
  return out;
}

int lines_of(const std::string& text) {
  // Counts newlines, not text. After calls_of each kept line ends in exactly one, so the result is
  // the number of executions that had parameters.
  int n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

TEST_F(MssServerConfig, RowsGoThroughTheEngineRulesOverSqlServerDefaults) {
  open_ready();
  odbc_.expect(kReadSql);
  // An alternative name in lower case: the value 256 must arrive in minbufobjects, so names are
  // matched without regard to case.
  odbc_.row({"maxbufcount", nullptr, "256"});
  // Values outside the rules do not fail the read but are replaced: 5 becomes 1 here, and the
  // precision 0 in the next row becomes 64.
  odbc_.row({"STATECACHING", nullptr, "5"});
  odbc_.row({"DEFAULTPRECISION", nullptr, "0"});
  odbc_.row({"PRECISION10", nullptr, "1"});  // another DBMS's setting: ignored
  odbc_.row({"TEMP", "/var/tmp/vyr", "0"});
  // A row with an unknown name is skipped, so a table holding extra settings can still be read.
  odbc_.row({"NO_SUCH_SETTING", nullptr, "7"});
  odbc_.expect(kLayerCountSql);
  odbc_.row({"37"});
  // Left uninitialised on purpose of the check: every field compared below has to be filled by the
  // read itself, from a row or from a default.
  DB_SERVER_CONFIG cfg;
  ASSERT_EQ(DB_server_config_read(inst_, 0, &cfg), 0);
  EXPECT_EQ(cfg.minbufobjects, 256);
  EXPECT_EQ(cfg.statecaching, 1);
  EXPECT_EQ(cfg.defaultprecision, 64);
  EXPECT_EQ(cfg.precision10, 0);
  EXPECT_EQ(N(cfg.temp), "/var/tmp/vyr");
  EXPECT_EQ(cfg.layer_cache_size, 45);
  // SQL Server's own defaults, and the engine's where it has none
  EXPECT_EQ(cfg.streampoolsize, 3);
  EXPECT_EQ(cfg.logfilepoolsize, 10);
  EXPECT_EQ(cfg.maxstandalonelogs, 3);
  EXPECT_EQ(cfg.allowsessionlogfile, 1);
  EXPECT_EQ(cfg.connections, 999999);
  EXPECT_EQ(cfg.maxgridsperfeat, 8000);
}

// The stored TEMP row against the directory of the environment.
TEST_F(MssServerConfig, TempRowAgainstTheEnvironment) {
  // Combines the validate argument with whether the directory in VYRTMP exists.
  struct Case {
    int32_t validate;
    bool environment_usable;
    const char* expected;  // "env": the environment's directory
  };
  // The environment wins only when validation is asked for and its directory is usable; in the
  // other two cases the stored row stands.
  const Case cases[] = {
      {0, true, "/var/tmp/stored"},
      {1, true, "env"},
      {1, false, "/var/tmp/stored"},
  };
  open_ready();
  for (const Case& c : cases) {
    // dir_ is the test's own directory, and the "missing" folder beneath it is not created here,
    // which gives the unusable case.
    const std::string env = c.environment_usable ? dir_ : dir_ + "/missing";
    setenv("VYRTMP", env.c_str(), 1);
    odbc_.expect(kReadSql);
    odbc_.row({"TEMP", "/var/tmp/stored", "0"});
    odbc_.expect(kLayerCountSql);
    odbc_.row({"0"});
    DB_SERVER_CONFIG cfg;
    ASSERT_EQ(DB_server_config_read(inst_, c.validate, &cfg), 0);
    EXPECT_EQ(N(cfg.temp), std::string(c.expected) == "env" ? env : c.expected)
        << c.validate << " " << c.environment_usable;
    // No layers at all still gives a cache of 10 entries, not zero.
    EXPECT_EQ(cfg.layer_cache_size, 10);
  }
  // The environment belongs to the whole process, so the variable is removed before other tests
  // read their defaults.
  unsetenv("VYRTMP");
}

TEST_F(MssServerConfig, WithoutSystemTablesTheDefaultsStand) {
  open_ready();
  // Marks the system tables as not installed. No statement is scripted for this read: neither the
  // settings nor the layer count may be asked for, and the temporary folder comes from VYRTMP.
  inst_->installed = 0;
  setenv("VYRTMP", "/scratch", 1);
  DB_SERVER_CONFIG cfg;
  ASSERT_EQ(DB_server_config_read(inst_, 1, &cfg), 0);
  unsetenv("VYRTMP");
  EXPECT_EQ(N(cfg.temp), "/scratch");
  EXPECT_EQ(cfg.minbufobjects, 512);
  EXPECT_EQ(cfg.statecaching, 1);
}

TEST_F(MssServerConfig, ReadFailuresAreReturned) {
  open_ready();
  // The first read fails on the settings themselves, so the layer count is not expected after it.
  odbc_.expect(kReadSql);
  odbc_.fail("42S02", 208, "Invalid object name 'gisdb.vyr.VYR_server_config'.");
  DB_SERVER_CONFIG cfg;
  EXPECT_EQ(DB_server_config_read(inst_, 0, &cfg), QO_TABLE_NOEXIST);
  // the defaults are in place for the caller to keep
  EXPECT_EQ(cfg.minbufobjects, 512);

  // Here the settings query succeeds with no rows and the count fails. Both cases return
  // QO_TABLE_NOEXIST, so only the log line tells which step failed.
  odbc_.expect(kReadSql);
  odbc_.expect(kLayerCountSql);
  odbc_.fail("42S02", 208, "Invalid object name 'gisdb.vyr.VYR_layers'.");
  EXPECT_EQ(DB_server_config_read(inst_, 0, &cfg), QO_TABLE_NOEXIST);
  EXPECT_NE(log_text().find("Error -37 in getting layer count for instance."), std::string::npos);
}

TEST_F(MssServerConfig, EverySettingIsWrittenThroughTheProcedureInOrder) {
  open_ready();
  DB_SERVER_CONFIG cfg;
  // Reading with the tables marked as absent fills cfg with defaults without sending SQL, which
  // leaves the script free for the writes.
  inst_->installed = 0;
  setenv("VYRTMP", "/scratch", 1);
  ASSERT_EQ(DB_server_config_read(inst_, 0, &cfg), 0);
  unsetenv("VYRTMP");
  // Both values are set after the read, so nothing has corrected them yet. The write must apply
  // the rules itself and send 64 for the precision and 1 for the state caching.
  cfg.defaultprecision = 0;
  cfg.statecaching = 9;
  // prepared once, executed per setting
  odbc_.expect(kInsertCall);
  binds_written_settings(odbc_, "512", "/scratch");
  SERVER_CONFIG_PROPERTY failed{};
  ASSERT_EQ(DB_instance_load_svr_config_table(inst_, &cfg, &failed), 0);
  const std::string params = calls_of(odbc_.params_log());
  // Together with the row-by-row binds, the total makes sure that no setting is left out or sent
  // twice.
  EXPECT_EQ(lines_of(params), kWrittenSettings);
  EXPECT_EQ(params.rfind("1=CONNECTIONS;2=<null>;3=999999;\n", 0), 0u) << params;
  EXPECT_NE(params.find("1=TEMP;2=/scratch;3=0;\n"), std::string::npos);
  EXPECT_NE(params.find("1=DEFAULTPRECISION;2=<null>;3=64;\n"), std::string::npos);
  EXPECT_NE(params.find("1=STATECACHING;2=<null>;3=1;\n"), std::string::npos);
  // Settings that the record or the engine knows but SQL Server does not use must not reach its
  // table.
  EXPECT_EQ(params.find("PRECISION10"), std::string::npos);
  EXPECT_EQ(params.find("TRIMLOCKINGTYPE"), std::string::npos);
  EXPECT_NE(params.find("1=MAXGRIDSPERFEAT;2=<null>;3=8000;\n"), std::string::npos);
}

TEST_F(MssServerConfig, AFailedWriteStopsAndNamesTheSetting) {
  open_ready();
  DB_SERVER_CONFIG cfg;
  inst_->installed = 0;
  setenv("VYRTMP", "/scratch", 1);
  ASSERT_EQ(DB_server_config_read(inst_, 0, &cfg), 0);
  unsetenv("VYRTMP");
  odbc_.expect(kInsertCall);
  odbc_.binds({"CONNECTIONS", "<null>", "999999"});
  // The failure hits the very first setting, so a single execution is all that may appear in the
  // parameter log.
  odbc_.fail("42000", 229, "The EXECUTE permission was denied on the object 'VYR_server_config_insert'.");
  SERVER_CONFIG_PROPERTY failed{};
  EXPECT_EQ(DB_instance_load_svr_config_table(inst_, &cfg, &failed), QO_NO_PERMISSIONS);
  // The caller gets the setting that failed, in the form in which it was sent. The text is empty
  // because CONNECTIONS has a null text value.
  EXPECT_EQ(N(failed.name), "CONNECTIONS");
  EXPECT_EQ(N(failed.char_value), "");
  EXPECT_EQ(failed.numeric_value, 999999);
  // nothing after the failing setting was sent
  EXPECT_EQ(lines_of(calls_of(odbc_.params_log())), 1);
  const std::string log = log_text();
  EXPECT_NE(log.find("Error inserting following data into Server Config table:"), std::string::npos);
  EXPECT_NE(log.find("\tProperty name: CONNECTIONS"), std::string::npos);
  EXPECT_NE(log.find("\tNumeric property value : 999999"), std::string::npos);
  // This looks for absence, so it proves something only while the text is spelled exactly as the
  // logger spells it.
  EXPECT_EQ(log.find("Charactor property value"), std::string::npos);
}

TEST_F(MssServerConfig, UpgradeWritesAllSettingsOnlyWhenTheNewestIsMissing) {
  open_ready();
  // MAXGRIDSPERFEAT is the last of the written settings, and its presence alone is taken to mean
  // that the table is complete.
  const std::string count = "SELECT count(*) FROM gisdb.vyr.VYR_server_config WHERE prop_name = N'MAXGRIDSPERFEAT'";
  // present: nothing more
  odbc_.expect(count.c_str());
  odbc_.row({"1"});
  EXPECT_EQ(DB_svr_config_table_migrate(inst_, nullptr), 0);
  // a failing count is the upgrade's failure, never a silent skip
  odbc_.expect(count.c_str());
  odbc_.fail("42000", 229, "The SELECT permission was denied on the object 'VYR_server_config'.");
  EXPECT_EQ(DB_svr_config_table_migrate(inst_, nullptr), QO_NO_PERMISSIONS);
  // missing: the stored settings are read and every one written back
  odbc_.expect(count.c_str());
  odbc_.row({"0"});
  odbc_.expect(kReadSql);
  // A stored value that differs from the default of 512. It must come back as 300 in the write,
  // which shows that the upgrade keeps what was set and fills in only the rest.
  odbc_.row({"MINBUFOBJECTS", nullptr, "300"});
  odbc_.expect(kLayerCountSql);
  odbc_.row({"3"});
  // All 36 settings go through the same procedure as in a first installation, including those
  // already stored.
  odbc_.expect(kInsertCall);
  // the temporary folder comes from the environment
  binds_written_settings(odbc_, "300", "/scratch");
  setenv("VYRTMP", "/scratch", 1);
  EXPECT_EQ(DB_svr_config_table_migrate(inst_, nullptr), 0);
  unsetenv("VYRTMP");
  EXPECT_NE(odbc_.params_log().find("1=MINBUFOBJECTS;2=<null>;3=300;\n"), std::string::npos);
}

TEST_F(MssServerConfig, TableCreationByTheStorageRule) {
  // The state of the storage record, its index and table texts, and the CREATE statement they must
  // lead to.
  struct Case {
    int16_t state;
    const char16_t* index_text;
    const char16_t* table_text;
    const char* create;
  };
  // A text is used only when the state is 100 and the text is not empty. Otherwise the index gets
  // WITH FILLFACTOR=75 and the table gets no storage clause. Given texts are inserted word for
  // word, which is why the third case has spaces around the equals sign and the defaults do not.
  const Case cases[] = {
      {0, u"", u"",
       "CREATE TABLE gisdb.vyr.VYR_server_config ( prop_name NVARCHAR(32) NOT NULL, char_prop_value NVARCHAR(512) "
       "NULL, num_prop_value INTEGER NULL, CONSTRAINT server_config_pk PRIMARY KEY (prop_name) WITH FILLFACTOR=75)"},
      // the record read, its texts empty: the same defaults
      {100, u"", u"",
       "CREATE TABLE gisdb.vyr.VYR_server_config ( prop_name NVARCHAR(32) NOT NULL, char_prop_value NVARCHAR(512) "
       "NULL, num_prop_value INTEGER NULL, CONSTRAINT server_config_pk PRIMARY KEY (prop_name) WITH FILLFACTOR=75)"},
      {100, u"WITH FILLFACTOR = 90", u"ON [PRIMARY]",
       "CREATE TABLE gisdb.vyr.VYR_server_config ( prop_name NVARCHAR(32) NOT NULL, char_prop_value NVARCHAR(512) "
       "NULL, num_prop_value INTEGER NULL, CONSTRAINT server_config_pk PRIMARY KEY (prop_name) WITH FILLFACTOR = 90) "
       "ON [PRIMARY]"},
      // texts of a record not read are not used
      {0, u"WITH FILLFACTOR = 90", u"ON [PRIMARY]",
       "CREATE TABLE gisdb.vyr.VYR_server_config ( prop_name NVARCHAR(32) NOT NULL, char_prop_value NVARCHAR(512) "
       "NULL, num_prop_value INTEGER NULL, CONSTRAINT server_config_pk PRIMARY KEY (prop_name) WITH FILLFACTOR=75)"},
  };
  open_ready();
  for (const Case& c : cases) {
    // The braces zero the record, so the characters copied below are already followed by a
    // terminator.
    DB_SYSTAB_STORAGE_CONFIG st{};
    st.state = c.state;
    std::u16string index = c.index_text, table = c.table_text;
    // The index text belongs to the primary key inside the parentheses, and the storage text goes
    // after the closing one.
    std::copy(index.begin(), index.end(), st.text[DB_SYSTAB_B_INDEX_USER]);
    std::copy(table.begin(), table.end(), st.text[DB_SYSTAB_B_STORAGE]);
    odbc_.expect(c.create);
    odbc_.expect("GRANT SELECT ON vyr.VYR_server_config TO PUBLIC");
    EXPECT_EQ(DB_instance_svr_config_tables_create(inst_, &st), 0) << c.create;
  }
  // Existence is judged by whether the query runs, not by its rows: no row is scripted, and the
  // answer is still 0.
  odbc_.expect("select 1 from gisdb.vyr.VYR_server_config");
  EXPECT_EQ(DB_instance_svr_config_table_exists(inst_), 0);
  odbc_.expect("select 1 from gisdb.vyr.VYR_server_config");
  odbc_.fail("42S02", 208, "Invalid object name 'gisdb.vyr.VYR_server_config'.");
  EXPECT_EQ(DB_instance_svr_config_table_exists(inst_), QO_TABLE_NOEXIST);
}

// An instance owned by dbo: a failed grant drops the half-made table under that owner,
// so the next installation does not meet it, and the grant's error is what is kept.
TEST_F(MssServerConfig, AFailedGrantDropsTheNewTableOfItsOwner) {
  msstest::Session s;
  open_ready(s);
  vyr::core::wcopy(inst_->admin_schema, MSS_NAME_LEN, u"dbo");
  odbc_.expect(
      "CREATE TABLE gisdb.dbo.VYR_server_config ( prop_name NVARCHAR(32) NOT NULL, char_prop_value NVARCHAR(512) "
      "NULL, num_prop_value INTEGER NULL, CONSTRAINT server_config_pk PRIMARY KEY (prop_name) WITH FILLFACTOR=75)");
  odbc_.expect("GRANT SELECT ON dbo.VYR_server_config TO PUBLIC");
  // A refused grant on the table is undone, unlike one on a procedure, which leaves the procedure
  // in place.
  odbc_.fail("42000", 4613, "Grantor does not have GRANT permission.");
  odbc_.expect("drop table gisdb.dbo.VYR_server_config");
  // A null storage record is allowed and gives the same default clauses as an unread one.
  EXPECT_EQ(DB_instance_svr_config_tables_create(inst_, nullptr), QO_NO_PERMISSIONS);
  // The drop runs after the grant has failed, so its own success must not overwrite the stored
  // server error 4613.
  EXPECT_EQ(inst_->common.xerr.dbms_code, 4613);
}

}  // namespace
