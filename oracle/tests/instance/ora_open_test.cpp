// The instance's open, init and close over the scripted client: the open's answers to
// what the DBMS says, where it finds the engine's tables, the read-only probe, the init's
// layer cache and instance lock, the close releasing every handle whatever fails; and
// the accessors and the administration password check over an opened instance.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "connection/ora_instance.h"
#include "layers/ora_stgeom_layer.h"
#include "session/ora_connect.h"
#include "stream/ora_cursor_cache.h"
#include "stream/ora_session_trace.h"
#include "versioning/ora_versioned_query.h"
#include "vyr/backend/admin_entries.h"
#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"
#include "vyr/oci/scripted.h"
#include "vyr/server_config.h"
#include "../test_bed/ora_open_script.h"
// The grammar check of every statement the program sends.
#include "../statement/ora_test_instance.h"

namespace {

using vyr::oci::ScriptedOci;

using vyr::ora::testing::OpenAnswers;
using vyr::ora::testing::script_open;

class OraOpenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    script.discard();
    vyr::ora::db_set_connect_retry_delay(0);
    log_path = ::testing::TempDir() + "ora_open_" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".log";
    std::remove(log_path.c_str());
    ASSERT_EQ(MUB_errlog_open_path(log_path.c_str(), "a+", &log), 0);
  }
  void TearDown() override {
    if (inst) DB_instance_close(inst);
    MUB_errlog_close(log);
    EXPECT_EQ(script.counts().handles, 0) << "handles left";
    EXPECT_EQ(log_text().find("s3cret"), std::string::npos) << "a password in the log";
    std::remove(log_path.c_str());
    script.reset();
  }
  int open(const char16_t* admin = u"vyr", const char16_t* password = u"s3cret@orcl") {
    DB_INSTANCE_HOOKS hooks{};
    return DB_instance_open(nullptr, u"vyr", admin, u"vyr", password, &hooks, 0, &inst, log);
  }
  int open_as_dba(const char16_t* password) {
    DB_INSTANCE_HOOKS hooks{};
    return DB_instance_open_as_dba(nullptr, u"vyr", u"", password, &hooks, &inst, log);
  }
  void close() {
    DB_instance_close(inst);
    inst = nullptr;
  }
  std::string log_text() {
    std::ifstream in(log_path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  ScriptedOci script;
  DB_INSTANCE* inst = nullptr;
  VYR_ERRLOG* log = nullptr;
  std::string log_path;
};

// The open sizes the cursor budget and makes every cache before anything keeps a
// statement: open_cursors from the DBMS, else the server configuration's row, else 300.
TEST_F(OraOpenTest, TheOpenMakesTheCachesWithTheCursorBudget) {
  const struct {
    const char* name;
    int layers;        // the probe of VYR.LAYERS
    int open_cursors;  // negative: the parameter block fails with that code
    int32_t limit;
    const char* logged;
  } cases[] = {
      {"the DBMS's parameter", 0, 1000, 800, "SGA_Param - Open_Cursors: 1000"},
      {"neither source answers", 0, -6550, 240, "SGA_Param - Open_Cursors: 300"},
      {"a connection without the engine's tables", 942, 501, 400, "SGA_Param - Open_Cursors: 501"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OpenAnswers answers;
    answers.layers = c.layers;
    answers.open_cursors = c.open_cursors;
    script_open(script, answers);
    ASSERT_EQ(open(), 0);
    EXPECT_EQ(script.faults(), "");
    ASSERT_NE(inst->caches, nullptr);
    EXPECT_EQ(inst->caches->cursor_limit, c.limit);
    EXPECT_EQ(inst->caches->open_cached, 0);
    EXPECT_EQ(inst->caches->points.capacity, 50);
    EXPECT_EQ(inst->caches->attr_pool.size(), 1u);
    EXPECT_EQ(inst->caches->pool_state, 0x1E);
    EXPECT_NE(log_text().find(c.logged), std::string::npos) << log_text();
    close();
    script.reset();
  }
}

// What the connect says, as the open answers it.
TEST_F(OraOpenTest, TheOpensAnswersToTheConnect) {
  struct Case {
    int oracle, failing;
    const char* message;
    bool dba;
    int rc, dbms;
    int tries;
  } cases[] = {
      {1017, 1, "ORA-01017: invalid username/password; logon denied", false, QO_INVALID_USER, 1017, 1},
      {1017, 1, "ORA-01017: invalid username/password; logon denied", true, QO_LOGIN_REFUSED, 1017, 1},
      {1089, 1, "ORA-01089: immediate shutdown in progress", false, QO_DB_CONNECTION_LOST, 1089, 1},
      {12514, 1, "ORA-12514: listener does not currently know of service", false, QO_DB_CONNECTION_LOST, 12514, 1},
      {28001, 1, "ORA-28001: the password has expired", false, QO_PASSWORD_EXPIRED, 28001, 1},
      {1033, 25, "ORA-01033: ORACLE initialization or shutdown in progress", false, QO_DB_IO_ERROR, 1033, 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.oracle) + (c.dba ? " (dba)" : ""));
    script.discard();
    if (c.oracle == 12514) {
      script.attach_fails_next(c.failing, c.oracle, c.message);
    } else {
      script.session_fails_next(c.failing, c.oracle, c.message);
    }
    EXPECT_EQ(c.dba ? open_as_dba(u"s3cret@orcl") : open(), c.rc);
    ASSERT_NE(inst, nullptr) << "the failed open keeps its record for the extended error";
    DB_XERR x{};
    DB_instance_get_xerr(&x, inst);
    EXPECT_EQ(x.dbms_code, c.dbms);
    EXPECT_EQ(script.counts().attaches + (c.oracle == 12514 ? c.failing : 0), c.tries);
    EXPECT_EQ(script.statements(), "") << "a failed connect sends nothing";
    close();
  }
}

TEST_F(OraOpenTest, AnExpiringPasswordOpensWithMinus1020AndItsDays) {
  script.session_warns_next(28002, "ORA-28002: the password will expire within 7 days");
  script_open(script, {});
  EXPECT_EQ(open(), QO_PASSWORD_EXPIRES);
  DB_XERR x{};
  DB_instance_get_xerr(&x, inst);
  EXPECT_EQ(x.code, QO_PASSWORD_EXPIRES);
  EXPECT_EQ(x.dbms_code, 7);
  VYRWCHAR user[33] = {};
  EXPECT_EQ(DB_instance_get_current_user(inst, user), 0) << "the connection is usable";
  EXPECT_EQ(std::u16string(user), u"VYR");
}

// Where the engine's tables are, and what the read-only probe finds.
TEST_F(OraOpenTest, TheEnginesTablesAndTheReadOnlyProbe) {
  struct Case {
    const char* name;
    OpenAnswers answers;
    const char16_t* admin;
    int rc;
    int admin_tables;
    const char16_t* admin_after;
    int read_only;
  } cases[] = {
      {"tables under VYR", {}, u"vyr", 0, 1, u"VYR", 0},
      {"read-only database", {.sql_code = "-16000"}, u"vyr", 0, 1, u"VYR", 1},
      {"another error of the block's own statement", {.sql_code = "-2289"}, u"vyr", 0, 1, u"VYR", 0},
      {"user-schema mode", {.user = "SCOTT", .layers = 942}, u"vyr", 0, 0, u"SCOTT", 0},
      {"tables under VYR, not GIS", {.layers = 942, .admin = "GIS", .vyr_layers = 0}, u"gis",
       QO_CONNECTED_WITH_WARNING, 1, u"GIS", 0},
      {"no tables at all", {.layers = 942, .admin = "GIS", .vyr_layers = 942}, u"gis", QO_ADMIN_TABLES_NOT_FOUND, 1,
       u"GIS", 0},
      {"the block fails", {.block_fails = 6550}, u"vyr", QO_DB_IO_ERROR, 1, u"VYR", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    script.discard();
    script_open(script, c.answers);
    EXPECT_EQ(open(c.admin), c.rc);
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(inst->admin_tables, c.admin_tables);
    EXPECT_EQ(inst->system_tables, c.admin_tables);
    VYRWCHAR admin[33] = {};
    EXPECT_EQ(DB_instance_get_admin_user(inst, admin), 0);
    EXPECT_EQ(std::u16string(admin), c.admin_after);
    EXPECT_EQ(DB_instance_is_read_only(inst), c.read_only);
    EXPECT_EQ(inst->dbms_release, 17);
    // Streams reach the versioning code's generator through the instance.
    EXPECT_EQ(inst->versioned_table_sql, &vyr::ora::db_query_versioned_table);
    if (c.rc == QO_DB_IO_ERROR) {
      DB_XERR x{};
      DB_instance_get_xerr(&x, inst);
      EXPECT_EQ(x.dbms_code, 6550);
    }
    EXPECT_EQ(script.faults(), "");
    close();
  }
}

// The ST_Geometry type the open finds: its owner and release, its partition index
// table; a type that is not there leaves the open going, a release it cannot read ends it.
TEST_F(OraOpenTest, TheStGeometryTypeTheOpenFinds) {
  struct Case {
    const char* name;
    OpenAnswers answers;
    int rc;
    const char16_t* owner;
    uint16_t release;
    int32_t old_flag, partition;
    const char* logged;
  } cases[] = {
      {"installed", {}, 0, u"VYR", 1010, 0, 0, "ST_Geometry Schema Owner: (VYR) Type Release: 1010"},
      {"old, with partitions", {.st_type_text = "C_Type_Release 1006", .st_partition = 0}, 0, u"VYR", 1006,
       vyr::ora::kStgeomOldRelease, 1, "Type Release: 1006"},
      {"not installed", {.st_type_text = nullptr}, 0, u"", 0, 0, 0, "ST_Geometry is not installed."},
      {"a release beyond 16 bits", {.st_type_text = "C_Type_Release 70000"}, QO_DB_IO_ERROR, u"VYR", 0, 0, 0,
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    script.discard();
    const size_t logged_from = log_text().size();
    script_open(script, c.answers);
    EXPECT_EQ(open(), c.rc);
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(inst->st_owner, c.owner);
    EXPECT_EQ(inst->st_release, c.release);
    EXPECT_EQ(inst->st_flags & vyr::ora::kStgeomOldRelease, c.old_flag);
    EXPECT_EQ(inst->st_partition_index, c.partition);
    if (c.logged) EXPECT_NE(log_text().find(c.logged, logged_from), std::string::npos) << log_text();
    if (c.rc == 0) {
      DB_XERR x{};
      DB_instance_get_xerr(&x, inst);
      EXPECT_EQ(x.code, 0) << "the probes leave no error behind";
    } else {
      // The open ends at the release: the partition probe the script holds is never sent.
      EXPECT_EQ(script.statements().find("ST_PARTITION_INDEX"), std::string::npos);
      script.discard({"expected statement never prepared: SELECT * FROM VYR.ST_PARTITION_INDEX"});
    }
    EXPECT_EQ(script.faults(), "");
    close();
  }
}

// The environment's switches of a connection, read at its open; NLS_LANG from the
// connection properties after their ";".
TEST_F(OraOpenTest, TheEnvironmentsSwitches) {
  struct Case {
    const char *trace, *cursors, *dislog, *spatial;
    int32_t trace_level, max_cursors, logfile_off, spatial_off;
  } cases[] = {
      {nullptr, nullptr, nullptr, nullptr, -1, 10, 0, 0},
      {"0", "1000", "1", "", 0, 250, 1, 1},
      {"2", "-3", nullptr, nullptr, 2, 250, 0, 0},
      {"5", "250", nullptr, nullptr, 2, 250, 0, 0},
      {"abc", "7", nullptr, nullptr, 1, 7, 0, 0},
      {"-1", "0", nullptr, nullptr, 1, 0, 0, 0},
  };
  auto set = [](const char* name, const char* value) {
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.trace ? c.trace : "-") + " " + (c.cursors ? c.cursors : "-"));
    set("VYRSERVERTRACE", c.trace);
    set("MAX_SPATIAL_CURSORS_PER_LAYER", c.cursors);
    set("VYRDISLOGCUR", c.dislog);
    set("DISABLE_SPATIAL_CACHE", c.spatial);
    script.discard();
    OpenAnswers answers;
    if (c.trace_level > 0) answers.trace_clock = "2026-03-01 10:00:00";
    answers.trace_sql = c.trace_level == 2;
    script_open(script, answers);
    ASSERT_EQ(open(), 0);
    EXPECT_EQ(script.faults(), "");
    EXPECT_EQ(inst->trace_level, c.trace_level);
    // A level starts the session trace in that state.
    ASSERT_EQ(inst->session_trace != nullptr, c.trace_level > 0);
    if (inst->session_trace) EXPECT_EQ(inst->session_trace->state, c.trace_level);
    vyr::ora::db_session_trace_free(inst);
    EXPECT_EQ(inst->max_spatial_cursors, c.max_cursors);
    EXPECT_EQ(inst->logfile_cursors_off, c.logfile_off);
    EXPECT_EQ(inst->spatial_cache_off, c.spatial_off);
    close();
  }
  for (const char* v : {"VYRSERVERTRACE", "MAX_SPATIAL_CURSORS_PER_LAYER", "VYRDISLOGCUR", "DISABLE_SPATIAL_CACHE"})
    unsetenv(v);
  unsetenv("NLS_LANG");
  script.discard();
  script_open(script, {});
  DB_INSTANCE_HOOKS hooks{};
  ASSERT_EQ(DB_instance_open(nullptr, u"vyr;AMERICAN_AMERICA.AL32UTF8", u"vyr", u"vyr", u"s3cret@orcl", &hooks, 0,
                             &inst, log),
            0);
  ASSERT_NE(std::getenv("NLS_LANG"), nullptr);
  EXPECT_STREQ(std::getenv("NLS_LANG"), "AMERICAN_AMERICA.AL32UTF8");
}

// A traced connection's close writes its last session row (state 2 from the open: the
// counters of the interval, no tag) before the connection goes.
TEST_F(OraOpenTest, ATracedConnectionsCloseWritesItsLastRow) {
  setenv("VYRSERVERTRACE", "2", 1);
  OpenAnswers answers;
  answers.trace_clock = "2026-03-01 10:00:00";
  answers.trace_sql = true;
  script_open(script, answers);
  ASSERT_EQ(open(), 0);
  unsetenv("VYRSERVERTRACE");
  ASSERT_NE(inst->session_trace, nullptr);
  inst->session_trace->interval.selects = 3;
  inst->clock_offset = 0x7FFFFFFF;
  script.expect("SELECT SYSDATE FROM DUAL ");
  script.row({"2026-03-01 10:00:09"});
  script.expect(
      "INSERT INTO WENDAL_TRACE_SESSION (session_id,user_tag,user_id,start_time,selects,inserts,updates,deletes,"
      "parse,execute,fetch,rows_fetched,commits,describes,desc_hits,desc_misses,desc_tables,desc_columns,desc_bytes,"
      "spatial_selects,sp_hits,sp_misses,sp_layers,sp_cursors,sp_bytes,cursors_allocated,cursors_free,held_cursors,"
      "elapsed_time) VALUES (:1,:2,:3,:4,:5,:6,:7,:8,:9,:10,:11,:12,:13,:14,:15,:16,:17,:18,:19,:20,:21,:22,:23,:24,"
      ":25,:26,:27,:28,:29)");
  // Counted by the statements after the trace began: two prepares (the type release
  // read and the partition probe, whose describe fails), one execution, one fetch of
  // one row, one describe; the trace's own SQL rows count nothing. The caches are made at
  // the open (300 cursors: a budget of 240): at the close 239 are free beside the kept
  // SQL-row INSERT, and the session-row INSERT is held beside it.
  std::string binds = ":1 3/4=1; :2 1/1=<null>; :3 3/4=0; :4 12/7=2026-03-01 10:00:00; :5 3/4=3";
  int counted[24] = {3, 0, 0, 0, 2, 1, 1, 1, 0, 1};
  counted[22] = 239;
  counted[23] = 2;
  for (int i = 6; i <= 28; ++i) binds += "; :" + std::to_string(i) + " 3/4=" + std::to_string(counted[i - 5]);
  script.binds({binds + "; :29 3/4=9"});
  const int commits = script.counts().commits;
  close();
  EXPECT_EQ(script.counts().commits, commits + 1);
  EXPECT_EQ(script.faults(), "");
}

// The init's layer cache is never smaller than 500 entries, and only an administration
// run keeps the instance lock on.
TEST_F(OraOpenTest, InitMakesTheLayerCacheAndSetsTheLockAsTheRunNeeds) {
  struct Case {
    const char* name;
    bool dba;
    int32_t cache_size, autocommit;
    int32_t capacity_at_least, lock_off;
  } cases[] = {
      {"server, no size", false, 0, 0, 500, 1},
      {"server, a small size", false, 20, 3, 500, 1},
      {"server, a large size", false, 2000, 0, 2000, 1},
      {"administration", true, 0, 0, 500, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    script.discard();
    script_open(script, {});
    ASSERT_EQ(c.dba ? open_as_dba(u"s3cret@orcl") : open(), 0);
    DB_SERVER_CONFIG config{};
    config.layer_cache_size = c.cache_size;
    config.autocommit = c.autocommit;
    ASSERT_EQ(DB_instance_init(inst, &config), 0);
    EXPECT_GE(db_layer_cache_capacity(inst), c.capacity_at_least);
    EXPECT_EQ(inst->instance_lock_off, c.lock_off);
    int32_t interval = -1;
    EXPECT_EQ(DB_trans_get_autocommit(inst, &interval), 0);
    EXPECT_EQ(interval, c.autocommit);
    close();
  }
}

// Close releases every handle and ends the sessions whatever fails on the way; a
// failure is logged, never a password.
TEST_F(OraOpenTest, CloseReleasesEverythingWhateverFails) {
  struct Case {
    const char* name;
    int fault;  // 0 none, 1 the session end, 2 the detach, 3 both, 4 a lost session
    bool proxy;  // a proxy session begun, whose end comes first
  } cases[] = {{"clean", 0, false},       {"session end fails", 1, false}, {"detach fails", 2, false},
               {"both fail", 3, false},   {"session lost", 4, false},      {"proxy, clean", 0, true},
               {"proxy end fails", 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    script.discard();
    script_open(script, {});
    ASSERT_EQ(open(), 0);
    DB_SERVER_CONFIG config{};
    ASSERT_EQ(DB_instance_init(inst, &config), 0);
    ASSERT_EQ(DB_trans_user_start(inst), 0);
    if (c.proxy) {
      script.expect("SELECT USER FROM DUAL");
      script.row({"ED1"});
      // The proxy's connection id, from the package that keeps the process rows.
      script.expect(
          "BEGIN /* Wendal plsql */ :vyr_id := VYR.pinfo_util.get_vyr_id; :sql_code := VYR.vyr_util.QO_SUCCESS; "
          "EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;");
      script.binds({":vyr_id 3/4=0", ":sql_code 3/4=0", ":error_string 5/1024="});
      script.output(":vyr_id", "32");
      script.output(":sql_code", "0");
      ASSERT_EQ(DB_connection_switch_to_proxy_session(inst, u"ed1", u"", 0, nullptr, nullptr), 0);
    }
    if (c.fault == 4) script.lose_session(script.last_session(), 3113, "ORA-03113: end-of-file on communication channel");
    if (c.fault & 1) script.session_end_fails_next(1, 1012, "ORA-01012: not logged on");
    if (c.fault & 2) script.detach_fails_next(1, 12560, "ORA-12560: TNS:protocol adapter error");
    const vyr::oci::ScriptedCounts before = script.counts();
    EXPECT_EQ(DB_instance_close(inst), 0);
    inst = nullptr;
    const vyr::oci::ScriptedCounts after = script.counts();
    EXPECT_EQ(after.handles, 0);
    EXPECT_EQ(after.session_ends, before.session_ends + (c.proxy ? 2 : 1));
    EXPECT_EQ(after.detaches, before.detaches + 1);
    if (c.fault & 1) {
      EXPECT_NE(log_text().find("db_disconnect::Error ending session: 1012"), std::string::npos);
    }
    if (c.fault & 2) {
      EXPECT_NE(log_text().find("db_disconnect::Error detaching server session: 12560"), std::string::npos);
    }
  }
  EXPECT_NE(log_text().find("In DB_close_instance..."), std::string::npos);
}

// The connection's keyset table goes with the connection.
TEST_F(OraOpenTest, CloseDropsTheConnectionsKeysetTable) {
  script_open(script, {});
  ASSERT_EQ(open(), 0);
  inst->own_vyr_id = inst->vyr_id_in_effect = 7;
  inst->keyset_table = u"VYR.keyset_7";
  script.expect("DECLARE PRAGMA AUTONOMOUS_TRANSACTION; sqlstmt VARCHAR2(1024); tname   VARCHAR2(256); BEGIN /* "
                "Wendal plsql */ tname  := :table_name; sqlstmt :='DROP TABLE '||tname||'';EXECUTE IMMEDIATE "
                "sqlstmt; EXCEPTION WHEN OTHERS THEN ROLLBACK; RAISE; END; ");
  script.binds({":table_name 5/26=VYR.keyset_7"});
  close();
  EXPECT_EQ(script.faults(), "");
}

// The accessors of an opened instance.
TEST_F(OraOpenTest, TheInstancesUsersAndReleaseTexts) {
  script_open(script, {.user = "scott_lower"});
  ASSERT_EQ(open(), 0);
  VYRWCHAR user[33] = {};
  ASSERT_EQ(DB_instance_get_real_user(inst, user), 0);
  EXPECT_EQ(std::u16string(user), u"\"scott_lower\"") << "a name that needs quotes is quoted";
  struct Admin {
    const char16_t* user;
    int answer;
  } admins[] = {{u"vyr", 1}, {u"VYR", 1}, {u"", 0}, {u"scott", 0}};
  for (const Admin& a : admins) EXPECT_EQ(DB_instance_user_is_vyr_admin(inst, a.user), a.answer);
  char suffix[64] = "x", date[64], build[64], release[64];
  EXPECT_EQ(DB_dbms_get_rev(suffix, date, build, release), 0);
  EXPECT_STREQ(suffix, " for Oracle11g");
  EXPECT_STREQ(build, "Build 2520");
}

// The administration password is compared exactly, with no copy of it in the instance;
// an instance not opened for administration refuses the check.
TEST_F(OraOpenTest, TheDbaPasswordCheck) {
  script_open(script, {});
  ASSERT_EQ(open(), 0);
  EXPECT_EQ(DB_instance_check_dba_password(inst, u"s3cret"), QO_FAILURE);
  close();
  script.discard();
  script_open(script, {});
  ASSERT_EQ(open_as_dba(u"s3cret@orcl"), 0);
  struct Case {
    const char16_t* given;
    int rc;
  } cases[] = {{u"s3cret", 0}, {u"S3CRET", QO_LOGIN_REFUSED}, {u"s3cre", QO_LOGIN_REFUSED},
               {u"s3cret@orcl", QO_LOGIN_REFUSED}, {u"", QO_LOGIN_REFUSED}, {u"s3cretx", QO_LOGIN_REFUSED}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.given, c.given + std::char_traits<char16_t>::length(c.given)));
    EXPECT_EQ(DB_instance_check_dba_password(inst, c.given), c.rc);
  }
  // An expiring password opens the administration run too, and the check holds; a
  // password changed at the open is the new one.
  close();
  script.discard();
  script.session_warns_next(28002, "ORA-28002: the password will expire within 3 days");
  script_open(script, {});
  ASSERT_EQ(open_as_dba(u"s3cret@orcl"), QO_PASSWORD_EXPIRES);
  EXPECT_EQ(DB_instance_check_dba_password(inst, u"s3cret"), 0);
  close();
  script.discard();
  script_open(script, {});
  ASSERT_EQ(open_as_dba(u"s3cret^ ^n3w@orcl"), 0);
  EXPECT_EQ(DB_instance_check_dba_password(inst, u"n3w"), 0);
  EXPECT_EQ(DB_instance_check_dba_password(inst, u"s3cret"), QO_LOGIN_REFUSED);
  // The check needs no copy of the password: without the own session's one (kept for a
  // session begun again) no byte run of it is in the record, and the check still holds.
  vyr::ora::wipe(&inst->own.password);
  EXPECT_EQ(DB_instance_check_dba_password(inst, u"n3w"), 0);
  EXPECT_EQ(DB_instance_check_dba_password(inst, u"N3W"), QO_LOGIN_REFUSED);
  const std::u16string pw = u"n3w";
  const std::string record(reinterpret_cast<const char*>(inst), sizeof *inst);
  EXPECT_EQ(record.find(std::string(reinterpret_cast<const char*>(pw.data()), pw.size() * 2)), std::string::npos);
}

// The instance lock: off for a server's connection, taken by an administration run.
TEST_F(OraOpenTest, TheInstanceLock) {
  script_open(script, {});
  ASSERT_EQ(open_as_dba(u"s3cret@orcl"), 0);
  struct Case {
    int oracle;
    int rc;
    int commits;
  } cases[] = {{0, 0, 0}, {54, QO_LOCK_CONFLICT, 1}, {942, QO_FAILURE, 0}, {1031, QO_DB_IO_ERROR, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.oracle);
    script.discard();
    script.expect("LOCK TABLE VERSION IN EXCLUSIVE MODE NOWAIT");
    if (c.oracle) script.fail(c.oracle, "ORA- scripted");
    const int commits = script.counts().commits;
    EXPECT_EQ(DB_instance_lock(inst), c.rc);
    EXPECT_EQ(script.counts().commits - commits, c.commits);
  }
  close();
  script.discard();
  script_open(script, {});
  ASSERT_EQ(open(), 0);
  DB_SERVER_CONFIG config{};
  ASSERT_EQ(DB_instance_init(inst, &config), 0);
  EXPECT_EQ(DB_instance_lock(inst), 0);
  EXPECT_EQ(script.statements().find("LOCK TABLE"), std::string::npos) << "a server's connection takes no lock";
}

}  // namespace
