// The DBMS services that ask the connection: the database list with its queries and
// order, the current database and a database switch, and the version support.
#include <cstdlib>
#include <string>

#include "../mss_scripted.h"

namespace {

using msstest::N;
using msstest::Scripted;

using MssDatabases = Scripted;

std::string listed(int32_t count, VYRWCHAR** names) {
  std::string out;
  for (int32_t i = 0; i < count; ++i) {
    out += N(names[i]) + ",";
    std::free(names[i]);
  }
  std::free(names);
  return out;
}

TEST_F(MssDatabases, ListsTheUsableDatabasesInTheirOrder) {
  open_ready();
  odbc_.expect(" select dbname from sys.syslogins where name =  N'editor1'");
  odbc_.row({"home"});
  odbc_.expect("select name from sys.databases where has_dbaccess(name)=1");
  for (const char* n : {"master", "tempdb", "parcels", "gisdb", "msdb", "a_database_name_of_32_characters"})
    odbc_.row({n});
  odbc_.expect("SELECT 1 from gisdb.dbo.SYSOBJECTS WHERE 0 = 1");
  int32_t count = 0;
  VYRWCHAR** names = nullptr;
  ASSERT_EQ(DB_database_list(inst_, &count, &names), 0);
  // the current database is also the administrative one: it ends the list as well
  EXPECT_EQ(listed(count, names), "gisdb,parcels,home,gisdb,");
}

TEST_F(MssDatabases, SwitchingTheDatabaseClearsTheUser) {
  open_ready();
  odbc_.expect("use [other]]db]");
  ASSERT_EQ(DB_database_use(inst_, u"other]db"), 0);
  EXPECT_EQ(N(inst_->current_database), "other]db");
  EXPECT_EQ(inst_->current_user[0], 0);
  odbc_.expect(msstest::kUserSql);
  odbc_.row({"editor1"});
  VYRWCHAR user[33] = {};
  ASSERT_EQ(DB_instance_get_current_user(inst_, user), 0);
  EXPECT_EQ(N(user), "editor1");
  VYRWCHAR database[33] = {};
  DB_database_get_current(inst_, database);
  EXPECT_EQ(N(database), "other]db");
  // a refused switch leaves the database as it was
  odbc_.expect("use [missing]");
  odbc_.fail("08004", 911, "Database 'missing' does not exist.");
  EXPECT_EQ(DB_database_use(inst_, u"missing"), QO_INVALID_DATABASE);
  EXPECT_EQ(N(inst_->current_database), "other]db");
}

TEST_F(MssDatabases, VersionSupportByLevel) {
  open_ready();
  EXPECT_EQ(DB_connection_is_dbms_ver_supported(inst_), 0);
  inst_->server_version_level = 3;
  EXPECT_EQ(DB_connection_is_dbms_ver_supported(inst_), QO_DBMS_VERSION_UNSUPPORTED);
}

// A commit that fails at the close still lets every handle go.
TEST_F(MssDatabases, CloseReleasesTheConnectionAfterAFailedCommit) {
  open_ready();
  odbc_.fail_end_tran("08S01", 10054, "Communication link failure");
  close();
  EXPECT_EQ(odbc_.counts().disconnects, 1);
}

}  // namespace
