// The global-id index upgrade over the registrations of two databases: an old one-column
// index rebuilt as the two-column one (dropped and made again when the name is taken),
// tables that are not versioned skipped, a table already upgraded left with its index,
// and the connection back in the database it started from.
#include <string>

#include "../mss_scripted.h"
#include "catalog/mss_upgrades.h"

namespace {

using msstest::Scripted;

using MssUpgrades = Scripted;

constexpr const char* kRows =
    "SELECT a.database_name,a.owner,a.table_name,a.column_name,b.registration_id,b.object_flags,b.rowid_column,"
    "b.config_keyword FROM gisdb.vyr.VYR_column_registry a,gisdb.vyr.VYR_table_registry b WHERE a.object_flags = 256 "
    "and a.owner = b.owner and a.table_name = b.table_name and a.database_name = b.database_name and b.table_name NOT "
    "LIKE 'KWX[_]%'";

void describe_rows(vyr::odbc::ScriptedOdbc& odbc) {
  for (const char* c : {"database_name", "owner", "table_name", "column_name"}) odbc.column(c, SQL_WVARCHAR, 160, 0, false);
  odbc.column("registration_id", SQL_INTEGER, 10, 0, false);
  odbc.column("object_flags", SQL_INTEGER, 10, 0, false);
  odbc.column("rowid_column", SQL_WVARCHAR, 32, 0, true);
  odbc.column("config_keyword", SQL_WVARCHAR, 32, 0, true);
}

std::string count_two_column(const std::string& table, int id, const std::string& column) {
  return "select count(*) from sys.indexes i join sys.sysindexkeys k on i.object_id = k.id and i.index_id = k.indid "
         "join sys.syscolumns c on i.object_id = c.id and c.colid= k.colid where i.object_id = object_id('" +
         table + "') and i.name = 'UUID_OID_" + std::to_string(id) + "' and c.name in ('" + column + "', 'OBJECTID')";
}

std::string find_old(const std::string& table, int id, const std::string& column) {
  return "select 1 from sys.indexes i join sys.sysindexkeys k on i.object_id = k.id and i.index_id = k.indid join "
         "sys.syscolumns c on i.object_id = c.id and c.colid= k.colid where i.object_id = object_id('" +
         table + "') and c.name = '" + column + "' and i.name = 'UUID_" + std::to_string(id) + "'";
}

void expect_adds(vyr::odbc::ScriptedOdbc& odbc, const std::string& owner, const std::string& table, int id) {
  const std::string n = std::to_string(id);
  odbc.expect(("CREATE INDEX UUID_" + n + "_a ON " + owner + ".A" + n + "(GlobalID)").c_str());
  odbc.expect(("CREATE INDEX UUID_OID_" + n + "_a ON " + owner + ".a" + n + "(GlobalID,OBJECTID)").c_str());
  odbc.fail("42S11", 1913, "The operation failed because an index already exists.");  // ignored
  odbc.expect(("UPDATE STATISTICS " + owner + "." + table).c_str());
  odbc.expect(("UPDATE STATISTICS " + owner + ".a" + n).c_str());
}

TEST_F(MssUpgrades, GlobalIdIndexesAcrossDatabases) {
  open_ready();
  odbc_.expect(kRows);
  describe_rows(odbc_);
  odbc_.row({"gisdb", "editor1", "parcels", "GlobalID", "12", "8", "OBJECTID", nullptr});
  odbc_.row({"otherdb", "editor2", "plain", "GlobalID", "13", "1", "OBJECTID", nullptr});
  odbc_.row({"otherdb", "editor2", "roads", "GlobalID", "14", "9", "OBJECTID", nullptr});
  // versioned, with the old index: rebuilt, dropped and made again when the name is taken
  odbc_.expect(count_two_column("editor1.parcels", 12, "GlobalID").c_str());
  odbc_.row({"1"});
  odbc_.expect(find_old("editor1.parcels", 12, "GlobalID").c_str());
  odbc_.row({"1"});
  odbc_.expect("CREATE UNIQUE INDEX UUID_OID_12 ON editor1.parcels(GlobalID,OBJECTID)");
  odbc_.fail("42S11", 1913, "The operation failed because an index already exists.");
  odbc_.expect("DROP INDEX UUID_OID_12 ON editor1.parcels");
  odbc_.expect("CREATE INDEX UUID_OID_12 ON editor1.parcels(GlobalID,OBJECTID)");
  expect_adds(odbc_, "editor1", "parcels", 12);
  // another database: switched to; a table that is not versioned is not looked at
  odbc_.expect("use [otherdb]");
  // already two columns: only the adds table's indexes and the statistics
  odbc_.expect(count_two_column("editor2.roads", 14, "GlobalID").c_str());
  odbc_.row({"2"});
  expect_adds(odbc_, "editor2", "roads", 14);
  odbc_.expect("use [gisdb]");
  EXPECT_EQ(vyr::sqlserver::db_upgrade_globalid_index(inst_), 0);
  EXPECT_EQ(msstest::N(inst_->current_database), "gisdb");
}

TEST_F(MssUpgrades, GlobalIdUpgradeWithoutRowsOrWithAFailedQuery) {
  open_ready();
  odbc_.expect(kRows);
  describe_rows(odbc_);
  EXPECT_EQ(vyr::sqlserver::db_upgrade_globalid_index(inst_), 0);
  odbc_.expect(kRows);
  odbc_.fail("42S02", 208, "Invalid object name 'gisdb.vyr.VYR_column_registry'.");
  EXPECT_EQ(vyr::sqlserver::db_upgrade_globalid_index(inst_), QO_TABLE_NOEXIST);
  EXPECT_NE(log_text().find("db_upgrade_globalid_index - execute error (-37)."), std::string::npos) << log_text();
  // a table whose check fails is logged and the next one goes on
  odbc_.expect(kRows);
  describe_rows(odbc_);
  odbc_.row({"gisdb", "editor1", "parcels", "GlobalID", "12", "8", "OBJECTID", nullptr});
  odbc_.row({"gisdb", "editor1", "roads", "GlobalID", "14", "8", "OBJECTID", nullptr});
  odbc_.expect(count_two_column("editor1.parcels", 12, "GlobalID").c_str());
  odbc_.fail("42000", 229, "The SELECT permission was denied.");
  odbc_.expect(count_two_column("editor1.roads", 14, "GlobalID").c_str());
  odbc_.row({"1"});
  odbc_.expect(find_old("editor1.roads", 14, "GlobalID").c_str());  // no old index: nothing rebuilt
  expect_adds(odbc_, "editor1", "roads", 14);
  EXPECT_EQ(vyr::sqlserver::db_upgrade_globalid_index(inst_), 0);
  EXPECT_NE(log_text().find("Exec error checking UUID_OID_12("), std::string::npos) << log_text();
}

}  // namespace
