// SERVER_CONFIG, the instance status and the small counts on Oracle over the scripted
// client: the defaults and the rows over them, the layer-cache size, the trim-locking
// override, the writer's refusal and failed row, and what the counts read of empty,
// missing and unreachable tables.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "vyr/backend/instance_admin.h"
#include "vyr/backend/layers.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/backend/admin_entries.h"
#include "vyr/backend_api.h"
#include "vyr/core/bitmap.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/server_config.h"
#include "../statement/ora_test_instance.h"

namespace {

using vyr::ora::testing::w;

const char* kConfigQuery = "SELECT prop_name, char_prop_value, num_prop_value FROM VYR.SERVER_CONFIG ";
const char* kLayerCount = "SELECT count(*) FROM  VYR.layers";

// An environment variable set for one scope, as it was after.
class EnvVar {
 public:
  // The old value is copied into a string at once, since the pointer from getenv may go stale
  // after the next setenv or unsetenv. A null value removes the variable for the scope instead of
  // setting it to an empty text.
  EnvVar(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  // A variable that did not exist before is removed, not left empty, so later tests see the
  // environment they would have seen without this object.
  ~EnvVar() {
    if (had_) setenv(name_, old_.c_str(), 1);
    else unsetenv(name_);
  }

 private:
  // Kept as a pointer and used again in the destructor, so the name must outlive the object; the
  // tests pass string literals.
  const char* name_;
  bool had_ = false;
  std::string old_;
};

// Runs the session as the owner of the admin schema with the system tables present. Tests that
// need a plain user, or a server without system tables, change the one field concerned after
// SetUp.
class OraServerConfigTest : public vyr::ora::testing::OraInstanceTest {
 protected:
  // The current user equals the admin schema, which lets the writer tests past the permission
  // check; the refusal test breaks that match with another user. With system_tables at 1 the
  // configuration is read by SQL, with 0 it is not.
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.current_user = u"VYR";
    inst.system_tables = 1;
  }
  // Scripts the two statements of one configuration read in the order they are sent: first the
  // parameter rows, then the layer count that sizes the layer cache. A null in a row stands for a
  // NULL column, so a numeric parameter is given as name, null, number.
  void script_config(const std::vector<std::vector<const char*>>& rows, const char* layers) {
    script.expect(kConfigQuery);
    script.column("PROP_NAME", SQLT_CHR, 64);
    script.column("CHAR_PROP_VALUE", SQLT_CHR, 1024);
    script.column("NUM_PROP_VALUE", SQLT_NUM, 22, 10, 0);
    for (const auto& r : rows) script.row(r);
    script.expect(kLayerCount);
    script.row({layers});
  }
};

// The cache size moves in steps of the layer count: 0 and 4 layers both give 10, while 5 and 7
// both give 15. The pair 4 and 5 pins the boundary.
TEST_F(OraServerConfigTest, AnEmptyTableGivesTheDefaultsAndTheLayerCacheFromTheCount) {
  // Unset, so that a value in the environment of whoever runs the test cannot replace the expected
  // trim-locking default of 3.
  EnvVar trim("VYRTRIMLOCKING", nullptr);
  struct Case {
    const char* layers;
    int32_t cache;
  } cases[] = {{"7", 15}, {"0", 10}, {"4", 10}, {"5", 15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layers);
    script.discard();
    script_config({}, c.layers);
    DB_SERVER_CONFIG cfg;
    ASSERT_EQ(DB_server_config_read(&inst, 0, &cfg), 0);
    EXPECT_EQ(cfg.layer_cache_size, c.cache);
    EXPECT_EQ(cfg.trimlockingtype, 3);
    EXPECT_EQ(cfg.connections, 999999);
    EXPECT_EQ(cfg.defaultprecision, 64);
    EXPECT_EQ(cfg.statecaching, 1);
    EXPECT_EQ(cfg.maxarraysize, 100);
    EXPECT_EQ(script.faults(), "");
  }
}

// Each case goes through three layers: the defaults, the table's rows over them, then the
// environment for trim locking. A stored STATECACHING of 5 comes out as 1 and a DEFAULTPRECISION
// of 0 as 64. For trim locking the default is 3, "none" gives 1 even over a stored 2, "ALL" gives
// 2, and "sometimes" leaves the stored 2 standing.
TEST_F(OraServerConfigTest, RowsOverTheDefaultsAreNormalisedAndTheEnvironmentDecidesTrimLocking) {
  struct Case {
    const char* what;
    const char* trim_env;
    std::vector<std::vector<const char*>> rows;
    int32_t statecaching, defaultprecision, trimlockingtype, minbufobjects;
  } cases[] = {
      {"flags and precision", nullptr,
       {{"STATECACHING", nullptr, "5"}, {"DEFAULTPRECISION", nullptr, "0"}}, 1, 64, 3, 512},
      {"none over a table value", "none", {{"TRIMLOCKINGTYPE", nullptr, "2"}}, 1, 64, 1, 512},
      {"all", "ALL", {}, 1, 64, 2, 512},
      {"an unknown word changes nothing", "sometimes", {{"TRIMLOCKINGTYPE", nullptr, "2"}}, 1, 64, 2, 512},
      {"MAXBUFCOUNT sets the object count, the later row wins", nullptr,
       {{"MINBUFOBJECTS", nullptr, "100"}, {"MAXBUFCOUNT", nullptr, "200"}, {"NOT_A_PARAMETER", nullptr, "9"}}, 1,
       64, 3, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Declared inside the loop, so the variable is put back at the end of each case and one case's
    // word cannot reach the next.
    EnvVar trim("VYRTRIMLOCKING", c.trim_env);
    script.discard();
    script_config(c.rows, "1");
    DB_SERVER_CONFIG cfg;
    ASSERT_EQ(DB_server_config_read(&inst, 0, &cfg), 0);
    EXPECT_EQ(cfg.statecaching, c.statecaching);
    EXPECT_EQ(cfg.defaultprecision, c.defaultprecision);
    EXPECT_EQ(cfg.trimlockingtype, c.trimlockingtype);
    EXPECT_EQ(cfg.minbufobjects, c.minbufobjects);
    EXPECT_EQ(script.faults(), "");
  }
}

// Without system tables the read returns before the adjustments of the normal path: the variable
// says ALL, which would give 2 there, yet trim locking stays 0, and the layer cache stays 0
// because no layers are counted.
TEST_F(OraServerConfigTest, WithoutSystemTablesTheDefaultsComeWithoutSqlAndAPosixTemp) {
  EnvVar trim("VYRTRIMLOCKING", "ALL");
  // All three are cleared because a value in one of them could be taken as the temporary
  // directory; with none set the result is /tmp.
  EnvVar a("VYRTMP", nullptr), b("TEMP", nullptr), c("TMP", nullptr);
  inst.system_tables = 0;
  DB_SERVER_CONFIG cfg;
  ASSERT_EQ(DB_server_config_read(&inst, 0, &cfg), 0);
  EXPECT_EQ(cfg.trimlockingtype, 0);
  EXPECT_EQ(cfg.layer_cache_size, 0);
  EXPECT_EQ(vyr::core::narrow(std::u16string(cfg.temp)), "/tmp");
  EXPECT_EQ(script.counts().executes, 0);
}

// Follows the writer from refusal to a failing row. The permission check comes before any SQL, so
// the refused call leaves the execute count at 0. For the administrator a parameter is inserted
// first and updated when the insert does not take it; if both fail, the write ends and the failing
// parameter is handed back.
TEST_F(OraServerConfigTest, TheWriterRefusesANonAdministratorAndReportsTheRowThatFailed) {
  DB_SERVER_CONFIG cfg;
  // Lets the defaults be read without scripting any SQL; the execute count of 0 checked after the
  // refusal depends on that.
  inst.system_tables = 0;
  ASSERT_EQ(DB_server_config_read(&inst, 0, &cfg), 0);
  SERVER_CONFIG_PROPERTY failed{};
  inst.current_user = u"EDITOR";
  EXPECT_EQ(DB_instance_load_svr_config_table(&inst, &cfg, &failed), QO_NO_PERMISSIONS);
  EXPECT_EQ(script.counts().executes, 0);
  inst.current_user = u"VYR";
  // The block catches its own exceptions, so the execution succeeds even when the row fails. The
  // outcome has to be read from :sql_code and :error_string, not from the return of the execute.
  const std::string tail =
      " (:prop_name,:char_prop_value,:num_prop_value); :sql_code := VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS "
      "THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;";
  // Each entry reads name, type/size, value. Texts are bound as UTF-16, so the 11 characters of
  // CONNECTIONS take 22 bytes; 999999 is a 4-byte integer, and a missing text shows as a null of
  // size 1.
  const std::vector<std::string> binds = {":prop_name 1/22=CONNECTIONS", ":char_prop_value 1/1=<null>",
                                          ":num_prop_value 3/4=999999", ":sql_code 3/8=<null>",
                                          ":error_string 1/1024=<null>"};
  script.expect(("BEGIN /* Wendal plsql */ VYR.svr_config_util.insert_server_config" + tail).c_str());
  script.binds(binds);
  // SQLCODE -1 is Oracle's unique constraint violation: the row is already there, so the same
  // values go to the update.
  script.output(":sql_code", "-1");
  script.expect(("BEGIN /* Wendal plsql */ VYR.svr_config_util.update_server_config" + tail).c_str());
  script.binds(binds);
  // The update fails too, with a code from the range Oracle leaves to applications. The caller
  // gets QO_DB_IO_ERROR instead of that number.
  script.output(":sql_code", "-20004");
  EXPECT_EQ(DB_instance_load_svr_config_table(&inst, &cfg, &failed), QO_DB_IO_ERROR);
  // The output parameter carries the name and value of the row that failed, so the caller can
  // report it; the same value also goes to the log.
  EXPECT_EQ(vyr::core::narrow(std::u16string(failed.name)), "CONNECTIONS");
  EXPECT_EQ(failed.numeric_value, 999999);
  EXPECT_NE(log_text().find("Numeric property value : 999999"), std::string::npos);
  EXPECT_EQ(script.faults(), "");
}

// The upgrade writes the parameters only when the grid row is missing; a count that
// fails is the upgrade's answer, not a reason to skip it.
TEST_F(OraServerConfigTest, TheUpgradeWritesOnlyWithoutTheGridRowAndAFailedCountIsItsAnswer) {
  const char* count = "SELECT count(*) FROM   VYR.server_config WHERE  PROP_NAME = :prop_name";
  struct Case {
    const char* what;
    const char* rows;  // the count's answer; null: it fails
    int fail;
    int rc;
  } cases[] = {{"the row is there", "1", 0, 0},
               {"no table", nullptr, 942, QO_TABLE_NOEXIST},
               {"another failure", nullptr, 1722, QO_DB_IO_ERROR}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    script.discard();
    script.expect(count);
    // A failing count fails as it is described, before its value is bound.
    if (c.fail) {
      script.fail(c.fail, "ORA-error");
    } else {
      script.binds({":prop_name 1/30=MAXGRIDSPERFEAT"});
      script.row({c.rows});
    }
    SERVER_CONFIG_PROPERTY failed{};
    EXPECT_EQ(DB_svr_config_table_migrate(&inst, &failed), c.rc);
    // The search is case-sensitive: the upper-case name followed by a blank occurs in the query
    // that reads the parameters, while the count spells the table in lower case. Finding nothing
    // shows that the parameters were not read.
    EXPECT_EQ(script.statements().find("SERVER_CONFIG "), std::string::npos);
    EXPECT_EQ(script.statements().find("server_config_util"), std::string::npos);
    EXPECT_EQ(script.faults(), "");
  }
  // Without the row the parameters are read and written; the first row that neither
  // block takes ends it.
  script.discard();
  script.expect(count);
  script.binds({":prop_name 1/30=MAXGRIDSPERFEAT"});
  script.row({"0"});
  // A count of 0 leads to a full configuration read. The table is empty, so what gets written
  // below are the defaults, beginning with CONNECTIONS at 999999.
  script_config({}, "0");
  const std::string tail =
      " (:prop_name,:char_prop_value,:num_prop_value); :sql_code := VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS "
      "THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;";
  const std::string row =
      ":prop_name 1/22=CONNECTIONS; :char_prop_value 1/1=<null>; :num_prop_value 3/4=999999; :sql_code 3/8=<null>; "
      ":error_string 1/1024=<null>";
  script.expect(("BEGIN /* Wendal plsql */ VYR.svr_config_util.insert_server_config" + tail).c_str());
  script.binds({row});
  script.output(":sql_code", "-1");
  script.expect(("BEGIN /* Wendal plsql */ VYR.svr_config_util.update_server_config" + tail).c_str());
  script.binds({row});
  script.output(":sql_code", "-20004");
  SERVER_CONFIG_PROPERTY failed{};
  EXPECT_EQ(DB_svr_config_table_migrate(&inst, &failed), QO_DB_IO_ERROR);
  EXPECT_EQ(vyr::core::narrow(std::u16string(failed.name)), "CONNECTIONS");
  script.discard();
}

// A lost connection is an answer here, not an error: ORA-03113 returns 0 with status 3. Other
// failures return an error code and set the status to 0, and a missing row reads as 1.
TEST_F(OraServerConfigTest, TheStatusReadsOneWithoutARowAndThreeWithoutTheConnection) {
  const char* sql = "SELECT num_prop_value FROM  VYR.server_config WHERE prop_name = :prop_name";
  struct Case {
    const char* what;
    const char* value;  // the row's value; null: no row
    int fail;           // the execution's ORA- code, 0 none
    int rc;
    int32_t status;
  } cases[] = {{"a stored value", "7", 0, 0, 7},
               {"no row", nullptr, 0, 0, 1},
               {"a lost connection", nullptr, 3113, 0, 3},
               {"no table", nullptr, 942, QO_TABLE_NOEXIST, 0},
               {"another failure", nullptr, 1722, QO_DB_IO_ERROR, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    script.discard();
    script.expect(sql);
    script.column("NUM_PROP_VALUE", SQLT_NUM, 22, 10, 0);
    // A failing statement fails as it is described, before its value is bound.
    if (c.fail) script.fail(c.fail, "ORA-error");
    else script.binds({":prop_name 1/12=STATUS"});
    if (c.value) script.row({c.value});
    // None of the expected results, so a path that forgets to set the output is noticed.
    int32_t status = -5;
    EXPECT_EQ(DB_instance_get_status(&inst, &status), c.rc);
    EXPECT_EQ(status, c.status);
    script.discard();
  }
}

// MAX over an empty table still returns one row, holding NULL, and that must read as 0. A missing
// table is an error, yet it also sets the output to 0 in place of the 9 it started with.
TEST_F(OraServerConfigTest, MaximaOfEmptyTablesReadZeroAndMissingOnesMinus37) {
  struct Case {
    const char* sql;
    bool missing;
  } cases[] = {{"SELECT MAX(version_id) FROM  VYR.versions", false},
               {"SELECT MAX(state_id) FROM  VYR.states", false},
               {"SELECT MAX(version_id) FROM  VYR.versions", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    script.discard();
    script.expect(c.sql);
    script.column("MAX", SQLT_NUM, 22, 38, 0);
    if (c.missing) script.fail(942, "ORA-00942: table or view does not exist");
    else script.row({nullptr});
    int32_t v32 = 9;
    int64_t v64 = 9;
    // The statement text selects the function to call, as state ids are 64-bit and version ids
    // 32-bit; the check below widens the latter to compare both alike.
    const bool states = std::string(c.sql).find("state_id") != std::string::npos;
    const int rc = states ? DB_instance_get_max_state_id(&inst, &v64) : DB_instance_get_max_version_id(&inst, &v32);
    EXPECT_EQ(rc, c.missing ? QO_TABLE_NOEXIST : 0);
    EXPECT_EQ(states ? v64 : int64_t(v32), 0);
  }
}

// The caller's filter runs in the caller's session: it is wrapped, and refused when it
// could end the statement or comment the rest out.
TEST_F(OraServerConfigTest, TheMetadataFilterIsWrappedOrRefused) {
  // A leading "where" is dropped and a blank filter counts as none. A semicolon inside a quoted
  // text passes, as do balanced parentheses. The filter "x = 1) OR (1 = 1" has equal numbers of
  // both parentheses but is refused, because its first closing one would end the wrapper's;
  // counting them alone is not enough. An unclosed quote would swallow the wrapper's closing
  // parenthesis.
  struct Case {
    const VYRWCHAR* where;
    const char* sql;  // null: refused before any SQL
  } cases[] = {{u"  where x = 1", "SELECT count(*) FROM VYR.METADATA WHERE (x = 1)"},
               {u" \t ", "SELECT count(*) FROM VYR.METADATA"},
               {nullptr, "SELECT count(*) FROM VYR.METADATA"},
               {u"name = 'a;b' AND (x = 1)", "SELECT count(*) FROM VYR.METADATA WHERE (name = 'a;b' AND (x = 1))"},
               {u"1 = 1; DELETE FROM VYR.METADATA", nullptr},
               {u"x = 1 -- and more", nullptr},
               {u"x = 1 /* and more */", nullptr},
               {u"x = 1) OR (1 = 1", nullptr},
               {u"name = 'open", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql ? c.sql : "refused");
    script.discard();
    if (c.sql) {
      script.expect(c.sql);
      script.row({"4"});
    }
    int64_t n = -1;
    // A refused filter scripts no statement and must set the count to 0, not leave the -1.
    EXPECT_EQ(DB_instance_get_metadata_count(&inst, c.where, &n), c.sql ? 0 : QO_INVALID_PARAM_VALUE);
    EXPECT_EQ(n, c.sql ? 4 : 0);
    EXPECT_EQ(script.faults(), "");
  }
  // One object's rows: its name bound, a quote in it harmless.
  script.discard();
  script.expect("SELECT count(*) FROM VYR.METADATA WHERE object_name = :object_name");
  // The name is upper-cased before it is bound. Being a bind value, its quote is not doubled: six
  // characters, 12 bytes.
  script.binds({":object_name 1/12=O'NEIL"});
  script.row({"2"});
  int32_t n = 0;
  EXPECT_EQ(DB_instance_get_metadata_count_by_table(&inst, u"o'neil", &n), 0);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(script.faults(), "");
}

// For a single counter, a missing row and a missing table give the same QO_TABLE_NOEXIST, and the
// counter is set to 0 on failure. The list differs: an empty table is a success with a count of 0.
TEST_F(OraServerConfigTest, KwexstoreCountersByNameAndAsAList) {
  const char* one =
      "SELECT /* TULO PLK_5 */ last_modified_count FROM VYR.KWX_tables_last_modified WHERE table_name = "
      ":kwx_table_name";
  struct Case {
    const char* row;  // null: no row
    int fail;
    int rc;
    uint32_t counter;
  } cases[] = {{"12", 0, 0, 12}, {nullptr, 0, QO_TABLE_NOEXIST, 0}, {nullptr, 942, QO_TABLE_NOEXIST, 0},
               {nullptr, 1722, QO_DB_IO_ERROR, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rc);
    script.discard();
    script.expect(one);
    script.column("LAST_MODIFIED_COUNT", SQLT_NUM, 22, 10, 0);
    // A failing statement fails as it is described, before its value is bound.
    if (c.fail) script.fail(c.fail, "ORA-error");
    else script.binds({":kwx_table_name 1/18=KWX_ITEMS"});
    if (c.row) script.row({c.row});
    uint32_t counter = 99;
    EXPECT_EQ(DB_kwxtable_get_timestamp(&inst, u"kwx_items", &counter), c.rc);
    EXPECT_EQ(counter, c.counter);
    script.discard();
  }
  const char* all = "SELECT table_name, last_modified_count FROM VYR.KWX_tables_last_modified ";
  script.expect(all);
  script.column("TABLE_NAME", SQLT_CHR, 320);
  script.column("LAST_MODIFIED_COUNT", SQLT_NUM, 22, 10, 0);
  for (int i = 0; i < 250; ++i) {
    static std::vector<std::string> names;
    names.push_back("T" + std::to_string(i));
    script.row({names.back().c_str(), "3"});
  }
  DB_KWX_TABLE_TIMESTAMP* list = nullptr;
  int32_t count = 0;
  ASSERT_EQ(DB_kwxtable_get_timestamp_list(&inst, &list, &count), 0);
  ASSERT_EQ(count, 250);
  EXPECT_EQ(vyr::core::narrow(std::u16string(list[249].table_name)), "T249");
  EXPECT_EQ(list[0].last_modified_count, 3u);
  // The list is one malloc block that the caller owns and releases with free.
  std::free(list);
  // An empty table leaves the caller's pointer alone.
  script.expect(all);
  script.column("TABLE_NAME", SQLT_CHR, 320);
  script.column("LAST_MODIFIED_COUNT", SQLT_NUM, 22, 10, 0);
  DB_KWX_TABLE_TIMESTAMP keep{};
  // Points at a local object, so the unchanged pointer checked below must not be freed.
  list = &keep;
  ASSERT_EQ(DB_kwxtable_get_timestamp_list(&inst, &list, &count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(list, &keep);
  EXPECT_EQ(script.faults(), "");
}

// Ids start at 1 and bits at 0, so with a limit of 8 the ids 1, 3 and 8 set bits 0, 2 and 7. Both
// 0 and 9 fall outside. In the case of 2 and 0 a valid id comes first, and still no bitmap is
// handed back.
TEST_F(OraServerConfigTest, NumberBitmapsRefuseANumberOutOfRange) {
  struct Case {
    std::vector<const char*> ids;
    int rc;
  } cases[] = {{{"1", "3", "8"}, 0}, {{"2", "0"}, QO_LAYER_NUMBER_OUT_OF_RANGE}, {{"9"}, QO_LAYER_NUMBER_OUT_OF_RANGE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ids.size());
    script.discard();
    script.expect("SELECT layer_id FROM VYR.layers");
    script.column("LAYER_ID", SQLT_NUM, 22, 9, 0);
    for (const char* id : c.ids) script.row({id});
    MUB_BITMAP* bits = nullptr;
    EXPECT_EQ(DB_instance_get_layer_number_bitmap(&inst, 8, &bits), c.rc);
    if (c.rc == 0) {
      ASSERT_NE(bits, nullptr);
      EXPECT_EQ(MUB_Bitmap_Scan(bits, 0, 1), 0);
      // The scan starts at the given bit and looks for a set one: from bit 1 it passes over the
      // clear bit and stops at 2, which is id 3.
      EXPECT_EQ(MUB_Bitmap_Scan(bits, 1, 1), 2);
      EXPECT_EQ(MUB_Bitmap_Scan(bits, 3, 1), 7);
      // A bitmap handed back on success belongs to the caller, who must destroy it.
      MUB_Bitmap_Destroy(bits);
    } else {
      EXPECT_EQ(bits, nullptr);
    }
    script.discard();
  }
}

// ORA-03113, a broken channel, and ORA-01012, not logged on, both mean the session is gone and
// share one code; ORA-01722 shows that other errors stay plain I/O errors.
TEST_F(OraServerConfigTest, TheLivenessTestTurnsALostConnectionIntoMinus409) {
  struct Case {
    int fail;
    int rc;
  } cases[] = {{0, 0}, {3113, QO_DB_CONNECTION_LOST}, {1012, QO_DB_CONNECTION_LOST}, {1722, QO_DB_IO_ERROR}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fail);
    script.discard();
    inst.clock_offset = 0;  // known: the test must ask the DBMS all the same
    script.expect("SELECT SYSDATE FROM DUAL ");
    script.column("SYSDATE", SQLT_DAT, 7);
    if (c.fail) script.fail(c.fail, "ORA-error");
    else script.row({"2039-07-01 12:30:05"});
    EXPECT_EQ(DB_instance_test_server(&inst), c.rc);
    EXPECT_EQ(script.counts().executes, 1);
    script.discard();
  }
  // The statistics refresh never fails its caller.
  script.expect("BEGIN DBMS_STATS.gather_table_stats (:owner, :table_name); END;");
  script.binds({":owner 1/6=VYR", ":table_name 1/28=STATE_LINEAGES"});
  script.fail(942, "ORA-00942: table or view does not exist");
  // The failure is visible in the log alone, under the table's name, so the return value of 0 says
  // nothing about whether the statistics were gathered.
  EXPECT_EQ(DB_instance_update_system_table_stats(&inst, nullptr), 0);
  EXPECT_NE(log_text().find("Unable to analyze system table STATE_LINEAGES"), std::string::npos);
  script.discard();
}

// An empty name and a null one both fall back to VYR. The longest case has 39 characters and keeps
// the first 31.
TEST_F(OraServerConfigTest, TheAdminSchemaIsSetUpperCasedOrVyr) {
  struct Case {
    const VYRWCHAR* given;
    const char* schema;
  } cases[] = {{u"gis_admin", "GIS_ADMIN"}, {u"", "VYR"}, {nullptr, "VYR"},
               {u"a_name_of_forty_characters_is_cut_to_31", "A_NAME_OF_FORTY_CHARACTERS_IS_C"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.schema);
    EXPECT_EQ(DB_instance_set_schema_name(&inst, c.given), 0);
    EXPECT_EQ(vyr::core::narrow(inst.admin_schema), c.schema);
  }
  // The loop has just left the long name as the schema, yet the database still reads VYR: it does
  // not follow the schema name.
  VYRWCHAR db[8] = {};
  EXPECT_EQ(DB_instance_get_admin_database(&inst, db), 0);
  EXPECT_EQ(vyr::core::narrow(std::u16string(db)), "VYR");
}

}  // namespace
