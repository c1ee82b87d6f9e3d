// The back-end's small shared services on a scripted session: statements run without a
// prepare or tried once, DBMS errors kept by a stream, the inline-CAD switch by release,
// the central database's claim on an administrative database, connection contexts, and
// the proxy users ended with the connection's log files.
#include <cstdlib>
#include <string>

#include "../mss_scripted.h"
#include "catalog/mss_admin_names.h"
#include "catalog/mss_dbms.h"
#include "connection/mss_errors.h"
#include "connection/mss_exec.h"
#include "connection/mss_stream.h"
#include "vyr/core/wstring.h"

namespace {

using msstest::Scripted;
using namespace vyr::sqlserver;

using MssServices = Scripted;

// A statement run without a prepare: committed on request; a failure keeps the driver's
// diagnostic and prints the text. The one-attempt fetch hears of a lost connection
// without reconnecting.
TEST_F(MssServices, DirectStatementsAndOneAttemptFetches) {
  open_ready();
  odbc_.expect("UPDATE t SET a = 1");
  int commits = odbc_.counts().commits;
  EXPECT_EQ(db_execute_direct(inst_, u"UPDATE t SET a = 1", true, 1), 0);
  EXPECT_EQ(odbc_.counts().commits, commits + 1);
  odbc_.expect("UPDATE u SET a = 1");
  odbc_.fail("HY000", 50000, "The trigger refused the row.");
  commits = odbc_.counts().commits;
  EXPECT_EQ(db_execute_direct(inst_, u"UPDATE u SET a = 1", true, 1), QO_DB_IO_ERROR);
  EXPECT_EQ(odbc_.counts().commits, commits) << "no commit after a failure";
  EXPECT_EQ(inst_->common.xerr.dbms_code, 50000);
  EXPECT_NE(log_text().find("SQL Stmt: <UPDATE u SET a = 1>"), std::string::npos) << log_text();

  odbc_.expect("SELECT 4294967296");
  odbc_.row({"4294967296"});
  int64_t wide = 0;
  EXPECT_EQ(db_fetch_int64_once(inst_, u"SELECT 4294967296", &wide), 0);
  EXPECT_EQ(wide, 4294967296LL);
  odbc_.expect("SELECT 4294967296");
  odbc_.row({"4294967296"});
  int32_t narrow = 7;
  EXPECT_EQ(db_fetch_int_once(inst_, u"SELECT 4294967296", &narrow), QO_INVALID_PARAM_VALUE) << "never cut";
  EXPECT_EQ(narrow, 7);
  odbc_.expect("SELECT 1");
  odbc_.fail("08S01", 10054, "Communication link failure");
  const int connects = odbc_.counts().driver_connects;
  EXPECT_EQ(db_fetch_int_once(inst_, u"SELECT 1", &narrow), QO_DB_CONNECTION_LOST);
  EXPECT_EQ(odbc_.counts().driver_connects, connects);
}

// A stream's DBMS error is the stream's: the instance's extended error stays as it was.
TEST_F(MssServices, StreamKeepsItsOwnDbmsError) {
  open_ready();
  auto* stream = static_cast<DB_STREAM*>(std::calloc(1, sizeof(DB_STREAM)));
  ASSERT_NE(stream, nullptr);
  stream->common.instance = inst_;
  DB_ODBC_ERROR block{};
  block.dbms_code = 2627;
  vyr::core::wcopy(block.message, MSS_MESSAGE_LEN, u"23000:Violation of PRIMARY KEY constraint");
  db_stream_set_dbms_error(stream, block);
  EXPECT_EQ(stream->common.xerr.code, QO_DB_IO_ERROR);
  EXPECT_EQ(stream->common.xerr.dbms_code, 2627);
  EXPECT_EQ(msstest::N(stream->common.xerr.message), "23000:Violation of PRIMARY KEY constraint");
  EXPECT_EQ(inst_->common.xerr.code, 0);
  EXPECT_NE(log_text().find("VYR DBMS Error: 2627"), std::string::npos);
  std::free(stream);
}

// Inline CAD storage needs an administrative schema of release 103006; the release is
// read once.
TEST_F(MssServices, InlineCadByRelease) {
  struct Case {
    const char* release;
    int rc;
    int32_t flag;
  };
  for (const Case& c : {Case{"103005", QO_UNSUPPORTED, 0}, Case{"103006", 0, 1}}) {
    odbc_.reset();
    open_ready();
    odbc_.expect("SELECT MAJOR, MINOR, BUGFIX, RELEASE, DESCRIPTION, VYRSVR_REL_LOW FROM gisdb.vyr.VYR_version");
    for (const char* column : {"MAJOR", "MINOR", "BUGFIX", "RELEASE"}) odbc_.column(column, SQL_INTEGER, 10, 0, false);
    odbc_.column("DESCRIPTION", SQL_WVARCHAR, 96, 0, false);
    odbc_.column("VYRSVR_REL_LOW", SQL_INTEGER, 10, 0, false);
    odbc_.row({"10", "3", "0", c.release, "10.3.1 kwexstore", "93001"});
    EXPECT_EQ(DB_connection_set_inline_cad(inst_, 1), c.rc) << c.release;
    EXPECT_EQ(inst_->inline_cad, c.flag) << c.release;
    EXPECT_EQ(DB_connection_set_inline_cad(inst_, 1), c.rc) << "answered from the release read before";
    close();
  }
}

// An administrative database that the central "vyr" database already serves is refused
// (-162), and so is a central schema too old to serve any (-158); a missing central
// schema or registry claims nothing.
TEST_F(MssServices, CentralDatabaseClaims) {
  struct Case {
    const char* what;
    const char* major;  // null: the central version table is missing
    const char* registry_rows[2];
    bool registry_missing;
    int rc;
  };
  const Case cases[] = {
      {"no central schema", nullptr, {}, false, 0},
      {"central schema too old", "8", {}, false, QO_DATASOURCE_UNUSABLE},
      {"registered there", "10", {"other", "GISDB"}, false, QO_INVALID_DATABASE},
      {"other databases only", "10", {"other", nullptr}, false, 0},
      {"no registry", "10", {}, true, 0},
  };
  for (const Case& c : cases) {
    odbc_.reset();
    open_ready();
    odbc_.expect("SELECT MAJOR FROM vyr.vyr.VYR_version");
    if (!c.major) {
      odbc_.fail("42S02", 208, "Invalid object name 'vyr.vyr.VYR_version'.");
    } else {
      odbc_.row({c.major});
      if (c.rc != QO_DATASOURCE_UNUSABLE) {
        odbc_.expect("select distinct database_name from vyr.vyr.VYR_table_registry");
        if (c.registry_missing) odbc_.fail("42S02", 208, "Invalid object name.");
        for (const char* name : c.registry_rows)
          if (name) odbc_.row({name});
      }
    }
    EXPECT_EQ(db_check_admin_database_conflict(inst_), c.rc) << c.what;
    close();
  }
  // the central database itself claims nothing of itself
  odbc_.reset();
  open_ready();
  vyr::core::wcopy(inst_->admin_database, MSS_NAME_LEN, u"VYR");
  EXPECT_EQ(db_check_admin_database_conflict(inst_), 0);
}

// One CONTEXT_INFO text per connection, the newest recorded first.
TEST_F(MssServices, ConnectionContexts) {
  open_ready();
  const char* texts[] = {"0x01", "0x02"};
  for (const char* t : texts) {
    odbc_.expect("SELECT CAST (CONTEXT_INFO() AS NVARCHAR(38))");
    odbc_.row({t});
    ASSERT_EQ(db_record_session_context(inst_, inst_->primary), 0);
  }
  ASSERT_EQ(inst_->session_contexts.size(), 1u);
  EXPECT_EQ(inst_->session_contexts[0].second, u"0x02");
  odbc_.expect("SELECT CAST (CONTEXT_INFO() AS NVARCHAR(38))");
  EXPECT_EQ(db_record_session_context(inst_, inst_->primary), 0) << "no row is no error";
}

// A proxy user met twice keeps its id; the end of the connection's log files ends every
// impersonation and the connection acts as its login again.
TEST_F(MssServices, ProxyUsersEndWithTheLogFiles) {
  open_ready();
  odbc_.expect("EXECUTE AS USER = 'viewer'");
  ASSERT_EQ(DB_connection_switch_to_proxy_session(inst_, u"viewer", nullptr, 0, nullptr, nullptr), 0);
  const int32_t id = inst_->proxy_session_id;
  odbc_.expect("EXECUTE AS USER = 'Viewer'");
  ASSERT_EQ(DB_connection_switch_to_proxy_session(inst_, u"Viewer", nullptr, 0, nullptr, nullptr), 0);
  EXPECT_EQ(inst_->proxy_session_id, id) << "the same user under the case rule";
  EXPECT_EQ(inst_->proxy_depth, 2);
  odbc_.expect("REVERT");
  odbc_.expect("REVERT");
  odbc_.expect("SELECT USER_NAME()");
  odbc_.row({"editor1"});
  ASSERT_EQ(DB_log_end(inst_), 0);
  EXPECT_EQ(inst_->proxy_session_id, -1);
  EXPECT_EQ(inst_->proxy_depth, 0);
  EXPECT_EQ(msstest::N(inst_->current_user), "editor1");
  EXPECT_NE(odbc_.session().find("execute_as=0;"), std::string::npos) << odbc_.session();
  EXPECT_EQ(DB_log_end(inst_), 0) << "nothing left to end";
}

// The administrative database is found where the system tables are: in the connected
// database, else in the central "vyr" one that registers it; a central registry that
// cannot be read refuses the connection (-162).
TEST_F(MssServices, AdministrativeDatabaseAndOwner) {
  struct Case {
    const char* what;
    bool tables_here;
    const char* central_count;  // null: the central registry fails with the state below
    const char* central_state;
    int rc;
    const char* admin;
    int32_t system_tables;
  };
  const Case cases[] = {
      {"tables in the connected database", true, nullptr, nullptr, 0, "gisdb", 1},
      {"registered with the central database", false, "3", nullptr, 0, "vyr", 1},
      {"not registered there", false, "0", nullptr, 0, "gisdb", 0},
      {"no central database", false, nullptr, "42S02", 0, "gisdb", 0},
      {"central registry unreadable", false, nullptr, "HY000", QO_INVALID_DATABASE, "", 1},
  };
  for (const Case& c : cases) {
    odbc_.reset();
    open_ready();
    VYRWCHAR name[MSS_NAME_LEN] = {};
    EXPECT_EQ(DB_instance_get_admin_user(inst_, name), 0);
    EXPECT_EQ(msstest::N(name), "vyr");
    inst_->admin_database[0] = 0;
    odbc_.expect("select TABLE_SCHEMA from INFORMATION_SCHEMA.TABLES where  TABLE_NAME = 'VYR_layers'");
    if (c.tables_here) {
      odbc_.row({"vyr"});
    } else {
      odbc_.expect("SELECT COUNT(*) FROM vyr.vyr.VYR_table_registry WHERE database_name = N'gisdb'");
      if (c.central_count)
        odbc_.row({c.central_count});
      else
        odbc_.fail(c.central_state, std::string(c.central_state) == "42S02" ? 208 : 50000, "registry");
    }
    name[0] = 0;
    EXPECT_EQ(DB_instance_get_admin_database(inst_, name), c.rc) << c.what;
    EXPECT_EQ(msstest::N(name), c.admin) << c.what;
    EXPECT_EQ(inst_->system_tables, c.system_tables) << c.what;
    close();
  }
}

// The session's schema: read once, upper-cased under a case-insensitive database and
// quoted when it is no plain identifier; set to the administrative owner, or to vyr on a
// dbo-owned single-database instance.
TEST_F(MssServices, SessionSchemaName) {
  open_ready();
  odbc_.expect("SELECT SCHEMA_NAME()");
  odbc_.row({"field crew"});
  std::u16string schema;
  ASSERT_EQ(db_get_schema_name(inst_, &schema), 0);
  EXPECT_EQ(vyr::core::narrow(schema), "\"FIELD CREW\"");
  ASSERT_EQ(db_get_schema_name(inst_, &schema), 0) << "cached: nothing asked again";
  struct Case {
    const char16_t* given;
    const char16_t* owner;
    int32_t single_database;
    const char* expected;
  };
  const Case cases[] = {
      {nullptr, u"vyr", 1, "vyr"}, {u"vyr", u"dbo", 0, "dbo"}, {u"vyr", u"dbo", 1, "VYR"}, {u"other", u"dbo", 1, "VYR"},
  };
  for (const Case& c : cases) {
    vyr::core::wcopy(inst_->admin_schema, MSS_NAME_LEN, c.owner);
    inst_->single_database = c.single_database;
    ASSERT_EQ(DB_instance_set_schema_name(inst_, c.given), 0);
    ASSERT_EQ(db_get_schema_name(inst_, &schema), 0);
    EXPECT_EQ(vyr::core::narrow(schema), c.expected);
  }
}

}  // namespace
