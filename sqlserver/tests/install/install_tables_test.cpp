// The installation's side of the catalogue tables: the release table's removal only in
// its own database, RASTER_COLUMNS' older key found and rebuilt, TABLE_REGISTRY's
// view-name width and its database rule (check or trigger), COLUMN_REGISTRY made with
// its foreign key and dropped again when its grant or its fill fails, and the system
// tables run that stops before any table when the stored release is not compatible,
// and at LAYERS when that table is of an older layout.
#include <algorithm>
#include <string>

#include "../mss_scripted.h"
#include "../versioning/registry_rows.h"
#include "catalog/mss_procedures.h"
#include "vyr/core/wstring.h"

namespace {

using msstest::Scripted;

using MssInstallTables = Scripted;

// The order is part of the contract: the scan of the registry selects these columns as they stand,
// the trigger inserts and selects them in the same order, and the scripted registry rows below
// give their eleven values in it.
constexpr const char* kRegistryColumns =
    "registration_id, database_name, table_name, owner, rowid_column, description, object_flags, registration_date, "
    "config_keyword, minimum_id, imv_view_name";

// The columns of a table, asked by its name and owner as the engine keeps them: upper case.
void expect_catalog_columns(vyr::odbc::ScriptedOdbc& odbc, const char* table, const char* owner) {
  // Scripts the query and its seven described columns but no outcome. The caller adds rows, or a
  // failure, straight after the call, and each row has to follow the column order set here.
  odbc.expect(
      "SELECT c.name,t.name,c.is_nullable,c.max_length,c.precision,c.scale,t2.name     FROM sys.columns c INNER JOIN "
      "sys.types t ON t.user_type_id  = c.user_type_id     INNER JOIN sys.objects o ON o.object_id = c.object_id     "
      "LEFT OUTER JOIN sys.types t2 on t.system_type_id = t2.user_type_id     WHERE o.name = ? and  "
      "schema_name(o.schema_id) = ?     ORDER BY c.column_id");
  odbc.binds({table, owner});
  for (const char* c : {"name", "type"}) odbc.column(c, SQL_WVARCHAR, 128, 0, true);
  for (const char* c : {"is_nullable", "max_length", "precision", "scale"}) odbc.column(c, SQL_INTEGER, 10, 0, true);
  // The base type comes from the outer join, so it may be NULL; the rows in these tests leave it
  // so.
  odbc.column("base", SQL_WVARCHAR, 128, 0, true);
}

TEST_F(MssInstallTables, ReleaseTableIsDroppedOnlyInItsOwnDatabase) {
  open_ready();
  // This is the one drop scripted. The two refusals further down script no statement, since they
  // are answered from the database name and the null instance.
  odbc_.expect("drop table gisdb.vyr.VYR_version");
  EXPECT_EQ(DB_instance_release_table_drop(inst_), 0);
  // Connected to another database: nothing is dropped.
  std::u16string other = u"otherdb";
  std::copy(other.begin(), other.end() + 1, inst_->current_database);
  EXPECT_EQ(DB_instance_release_table_drop(inst_), QO_INVALID_DATABASE);
  EXPECT_EQ(DB_instance_release_table_drop(nullptr), QO_INVALID_POINTER);
}

// A nullable database_name is the older layout whose key the upgrade rebuilds.
TEST_F(MssInstallTables, RasterColumnsOlderKeyFoundAndRebuilt) {
  open_ready();
  // The flag goes into is_nullable, the third value of the database_name row: "0" is the current
  // layout and answers 0, "1" the older one and answers -314.
  for (const char* nullable : {"0", "1"}) {
    msstest::expect_version(odbc_, inst_);
    expect_catalog_columns(odbc_, "VYR_RASTER_COLUMNS", "VYR");
    odbc_.row({"rastercolumn_id", "int", "0", "4", "10", "0", nullptr});
    // max_length counts bytes, two to an NVARCHAR character, so 64 here is the NVARCHAR(32) that
    // the rebuild below declares.
    odbc_.row({"database_name", "nvarchar", nullable, "64", "0", "0", nullptr});
    EXPECT_EQ(DB_instance_rascol_table_exists(inst_), nullable[0] == '1' ? -314 : 0);
  }
  // NOT NULL has to come first, because SQL Server accepts no nullable column in a primary key.
  odbc_.expect("ALTER TABLE gisdb.vyr.VYR_raster_columns ALTER COLUMN database_name NVARCHAR(32) NOT NULL");
  odbc_.expect("ALTER TABLE gisdb.vyr.VYR_raster_columns DROP CONSTRAINT rascol_pk");
  // A key that is not there is no obstacle: the drop fails with 3728, yet the new key is still
  // added and the upgrade answers 0.
  odbc_.fail("42000", 3728, "'rascol_pk' is not a constraint.");
  odbc_.expect(
      "ALTER TABLE gisdb.vyr.VYR_raster_columns ADD CONSTRAINT rascol_pk PRIMARY KEY (database_name, owner, "
      "table_name, raster_column) WITH FILLFACTOR = 75");
  EXPECT_EQ(DB_instance_rascol_constraint_upgrade(inst_, nullptr), 0);
  // A failure of the first step is returned before the key is touched.
  odbc_.expect("ALTER TABLE gisdb.vyr.VYR_raster_columns ALTER COLUMN database_name NVARCHAR(32) NOT NULL");
  // Error 515 stands for a row that still holds NULL in database_name. Neither the drop nor the
  // new key is scripted after it, so the table keeps the key it had.
  odbc_.fail("23000", 515, "Cannot insert the value NULL into column 'database_name'.");
  EXPECT_NE(DB_instance_rascol_constraint_upgrade(inst_, nullptr), 0);
}

TEST_F(MssInstallTables, RegistryGetsItsWidthAndItsDatabaseRule) {
  // One pass of the check as a chain of questions. width decides the ALTER; triggers, checks and
  // databases are the counts answered in turn, and a null one marks a question that an earlier
  // answer made needless.
  struct Case {
    const char* what;
    long width;
    const char* triggers;
    const char* checks;
    const char* databases;  // null: not asked
    bool trigger_made;
  };
  // The first two rows stop at a rule already in place. The last two find neither trigger nor
  // check, so the number of databases picks the rule: 1 gives the check, 2 the trigger.
  const Case cases[] = {
      {"current layout with its check", 128, "0", "1", nullptr, false},
      {"current layout with its trigger", 128, "1", nullptr, nullptr, false},
      {"narrow column, one database: the check", 64, "0", "0", "1", false},
      {"several databases: the trigger", 128, "0", "0", "2", true},
  };
  open_ready();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    odbc_.expect("SELECT imv_view_name FROM gisdb.vyr.VYR_table_registry");
    // The width is taken from the described column, not from data, so no row is scripted for this
    // query.
    odbc_.column("imv_view_name", SQL_WVARCHAR, c.width, 0, true);
    // Only the 64 case gets here; at 128 an ALTER would be a statement the script does not expect.
    if (c.width < 128)
      odbc_.expect("ALTER TABLE gisdb.vyr.VYR_table_registry ALTER COLUMN imv_view_name NVARCHAR(128) NULL");
    // The trigger is looked for before the check. A count of 1 settles the matter, and the check
    // constraint is then not asked for.
    odbc_.expect("SELECT COUNT(*) FROM sys.triggers WHERE name = 'table_registry_ins'");
    odbc_.row({c.triggers});
    if (c.checks) {
      odbc_.expect(
          "SELECT COUNT(*) FROM INFORMATION_SCHEMA.CHECK_CONSTRAINTS WHERE CONSTRAINT_NAME = 'registry_chk'");
      odbc_.row({c.checks});
    }
    if (c.databases) {
      odbc_.expect("SELECT COUNT(DISTINCT database_name) FROM gisdb.vyr.VYR_table_registry");
      odbc_.row({c.databases});
      // A check against DB_NAME() can hold only while the rows belong to one database. With 2
      // distinct names, some existing row would break it and SQL Server would refuse to add it,
      // hence the trigger.
      if (c.trigger_made)
        odbc_.expect(vyr::core::narrow(vyr::sqlserver::db_sql_object_text(inst_, "table_registry_ins")).c_str());
      else
        odbc_.expect(
            "ALTER TABLE gisdb.vyr.VYR_table_registry ADD CONSTRAINT registry_chk CHECK (database_name = DB_NAME())");
    }
    EXPECT_EQ(DB_instance_registry_table_exists(inst_), 0);
    // Looked at in every pass, so that a departure from the script is reported under the case that
    // caused it.
    EXPECT_EQ(odbc_.faults(), "");
  }
  // A missing table (or column) is the prepare's answer.
  odbc_.expect("SELECT imv_view_name FROM gisdb.vyr.VYR_table_registry");
  // The failure comes at the prepare, before any column is described, and error 208 is turned into
  // the table-missing code.
  odbc_.fail_prepare("42S02", 208, "Invalid object name 'gisdb.vyr.VYR_table_registry'.");
  EXPECT_EQ(DB_instance_registry_table_exists(inst_), QO_TABLE_NOEXIST);
}

TEST_F(MssInstallTables, RegistryTriggerRefusesForeignDatabasesAndInsertsEveryColumn) {
  open_ready();
  const std::string text = vyr::core::narrow(vyr::sqlserver::db_sql_object_text(inst_, "table_registry_ins"));
  // An INSTEAD OF trigger replaces the insert that fired it, so the rows reach the table only if
  // the trigger writes them itself.
  EXPECT_NE(text.find("INSTEAD OF INSERT"), std::string::npos);
  EXPECT_NE(text.find("RAISERROR ('You cannot create data in this database from an Brisko 10.0 client; the database "
                      "is not part of an existing multiple-spatial database model kwexstore and cannot be added to "
                      "it.', 16, -1)"),
            std::string::npos);
  // A column left out of either list would be lost without an error on each insert, so both lists
  // are compared with the full column list. A new registry column has to be added to the trigger
  // as well.
  EXPECT_NE(text.find(std::string("INSERT INTO vyr.VYR_table_registry (") + kRegistryColumns + ") SELECT " +
                      kRegistryColumns + " FROM inserted"),
            std::string::npos)
      << text;
}

// The foreign key ties each column row to its registration with both cascades: deleting a
// registration removes its column rows, and a change of its table name, owner or database is
// carried into them.
constexpr const char* kColumnRegistry =
    "CREATE TABLE gisdb.vyr.VYR_column_registry ( database_name NVARCHAR(32) NOT NULL, table_name SYSNAME NOT NULL, "
    "owner NVARCHAR(32) NOT NULL, column_name NVARCHAR(32) NOT NULL, vyr_type INTEGER NOT NULL, column_size INTEGER "
    "NULL, decimal_digits INTEGER NULL, description NVARCHAR(65) NULL, object_flags INTEGER NOT NULL, object_id "
    "INTEGER NULL, CONSTRAINT colregistry_pk PRIMARY KEY (database_name, table_name, owner, column_name) WITH "
    "FILLFACTOR=75, CONSTRAINT colregistry_fk FOREIGN KEY (table_name, owner, database_name) REFERENCES "
    "gisdb.vyr.VYR_table_registry (table_name, owner, database_name) ON DELETE CASCADE ON UPDATE CASCADE)";

TEST_F(MssInstallTables, ColumnRegistryMadeFilledOrDroppedAgain) {
  open_ready();
  inst_->permission_threshold = -1;  // the scan reads every registration
  // No registration: the table and its grant.
  msstest::expect_version(odbc_, inst_);
  odbc_.expect(kColumnRegistry);
  odbc_.expect("GRANT SELECT ON vyr.VYR_column_registry TO PUBLIC");
  odbc_.expect((std::string("SELECT ") + kRegistryColumns + " FROM gisdb.vyr.VYR_table_registry").c_str());
  // The columns are described but no row follows, so the fill has nothing to write and the call
  // succeeds with the table empty.
  msstest::registry_columns(odbc_, true);
  EXPECT_EQ(DB_instance_column_registry_table_create(inst_, nullptr), 0);
  // A failed grant drops the new table, keeping the grant's error.
  odbc_.expect(kColumnRegistry);
  odbc_.expect("GRANT SELECT ON vyr.VYR_column_registry TO PUBLIC");
  odbc_.fail("42000", 15151, "Cannot find the object 'VYR_column_registry'.");
  // The registry is not read after a failed grant; the drop is the next statement.
  odbc_.expect("drop table gisdb.vyr.VYR_column_registry");
  EXPECT_NE(DB_instance_column_registry_table_create(inst_, nullptr), 0);
  // A registered table that cannot be described stops the fill: the table goes again.
  odbc_.expect(kColumnRegistry);
  odbc_.expect("GRANT SELECT ON vyr.VYR_column_registry TO PUBLIC");
  odbc_.expect((std::string("SELECT ") + kRegistryColumns + " FROM gisdb.vyr.VYR_table_registry").c_str());
  msstest::registry_columns(odbc_, true);
  odbc_.row({"3", "gisdb", "ROADS", "editor1", "OBJECTID", "roads", "3", "1700000000", "DEFAULTS", "1", nullptr});
  // The registration holds the owner as editor1, but the column query binds EDITOR1. The log
  // message checked below uses the registered spelling again.
  expect_catalog_columns(odbc_, "ROADS", "EDITOR1");
  odbc_.fail("42000", 229, "The SELECT permission was denied on the object 'columns'.");
  odbc_.expect("drop table gisdb.vyr.VYR_column_registry");
  EXPECT_NE(DB_instance_column_registry_table_create(inst_, nullptr), 0);
  EXPECT_NE(log_text().find("Table gisdb.editor1.ROADS either does not exist or cannot be accessed"),
            std::string::npos);
}

// One registered table: a row per column, the row-id column flagged 3 (the engine keeps
// the ids), the nullable one 4.
TEST_F(MssInstallTables, ColumnRegistryFilledFromARegisteredTable) {
  open_ready();
  inst_->permission_threshold = -1;
  msstest::expect_version(odbc_, inst_);
  odbc_.expect(kColumnRegistry);
  odbc_.expect("GRANT SELECT ON vyr.VYR_column_registry TO PUBLIC");
  odbc_.expect((std::string("SELECT ") + kRegistryColumns + " FROM gisdb.vyr.VYR_table_registry").c_str());
  msstest::registry_columns(odbc_, true);
  odbc_.row({"3", "gisdb", "ROADS", "editor1", "OBJECTID", "roads", "2", "1700000000", "DEFAULTS", "1", nullptr});
  expect_catalog_columns(odbc_, "ROADS", "EDITOR1");
  odbc_.row({"OBJECTID", "int", "0", "4", "10", "0", nullptr});
  odbc_.row({"NAME", "nvarchar", "1", "100", "0", "0", nullptr});
  // One statement with two sets of values: the insert runs once for each column of the table.
  odbc_.expect(
      "INSERT INTO gisdb.vyr.VYR_column_registry (database_name, table_name, owner, column_name, vyr_type, column_size, "
      "decimal_digits, description, object_flags, object_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  // the owner as registered; an NVARCHAR(50) is 100 bytes
  odbc_.binds({"gisdb", "ROADS", "editor1", "OBJECTID", "2", "10", "<null>", "<null>", "3", "<null>"});
  odbc_.binds({"gisdb", "ROADS", "editor1", "NAME", "14", "50", "<null>", "<null>", "4", "<null>"});
  EXPECT_EQ(DB_instance_column_registry_table_create(inst_, nullptr), 0);
  const std::vector<std::string> lines = msstest::bound_values(odbc_);
  std::string written;
  // Each line keeps its own line end, so a searched piece cannot match across two of them.
  for (const std::string& l : lines) written += l + "\n";
  EXPECT_NE(written.find("1=gisdb;2=ROADS;3=editor1;4=OBJECTID;5=2;"), std::string::npos) << written;
  // The semicolons on both sides keep the search to the whole ninth value, so 30 or 34 would not
  // pass for 3.
  EXPECT_NE(written.find(";9=3;"), std::string::npos) << written;
  EXPECT_NE(written.find("4=NAME;5=14;6=50;"), std::string::npos) << written;
  EXPECT_NE(written.find(";9=4;"), std::string::npos) << written;
}

// The stored release decides before any table is tested.
TEST_F(MssInstallTables, AnIncompatibleReleaseStopsTheSystemTables) {
  open_ready();
  // One release below and one above the current 10.3.0 of the message checked at the end, so both
  // directions are refused.
  for (const char* release : {"92000", "110000"}) {
    // no central database on the server
    odbc_.expect("SELECT MAJOR FROM vyr.vyr.VYR_version");
    odbc_.fail("42S02", 208, "Invalid object name 'vyr.vyr.VYR_version'.");
    odbc_.expect("SELECT MAJOR, MINOR, BUGFIX, RELEASE, DESCRIPTION, VYRSVR_REL_LOW FROM gisdb.vyr.VYR_version");
    for (const char* c : {"MAJOR", "MINOR", "BUGFIX", "RELEASE"}) odbc_.column(c, SQL_INTEGER, 10, 0, false);
    odbc_.column("DESCRIPTION", SQL_WVARCHAR, 96, 0, false);
    odbc_.column("VYRSVR_REL_LOW", SQL_INTEGER, 10, 0, false);
    // Only RELEASE changes between the passes. The message is built from 9, 2 and 0, the first
    // three values, so it reads 9.2.0 for 110000 too.
    odbc_.row({"9", "2", "0", release, "9.2 kwexstore", "90000"});
    EXPECT_EQ(DB_instance_system_tables_create(inst_, nullptr), QO_RELEASE_TABLE_INVALID) << release;
  }
  EXPECT_NE(log_text().find("Previous VYR Server Release 9.2.0 is not compatible with the current Release 10.3.0."),
            std::string::npos);
}

// A LAYERS table without minz stops the run before any later table is touched.
TEST_F(MssInstallTables, AnOlderLayersTableStopsTheSystemTables) {
  open_ready();
  odbc_.expect("SELECT MAJOR FROM vyr.vyr.VYR_version");
  odbc_.fail("42S02", 208, "Invalid object name 'vyr.vyr.VYR_version'.");
  odbc_.expect("SELECT MAJOR, MINOR, BUGFIX, RELEASE, DESCRIPTION, VYRSVR_REL_LOW FROM gisdb.vyr.VYR_version");
  for (const char* c : {"MAJOR", "MINOR", "BUGFIX", "RELEASE"}) odbc_.column(c, SQL_INTEGER, 10, 0, false);
  odbc_.column("DESCRIPTION", SQL_WVARCHAR, 96, 0, false);
  odbc_.column("VYRSVR_REL_LOW", SQL_INTEGER, 10, 0, false);
  // This release passes the check, so the run goes on to test the tables.
  odbc_.row({"10", "3", "0", "103006", "10.3.1 kwexstore", "93001"});
  // These selects are probes: no rows are scripted, and a statement that merely succeeds shows
  // that the table or column exists. They are expected in this order, with LAYERS after the
  // spatial reference and geometry tables.
  odbc_.expect("select object_flags from gisdb.vyr.VYR_spatial_references");
  odbc_.expect("select xycluster_tol from gisdb.vyr.VYR_spatial_references");
  odbc_.expect("select * from gisdb.vyr.VYR_geometry_columns");
  odbc_.expect("select * from gisdb.vyr.ST_SPATIAL_REFERENCE_SYSTEMS");
  odbc_.expect("select minz from gisdb.vyr.VYR_layers");
  odbc_.fail("42S22", 207, "Invalid column name 'minz'.");
  // The caller gets only the general failure code; the log line checked next is what tells that
  // the schema needs an upgrade.
  EXPECT_EQ(DB_instance_system_tables_create(inst_, nullptr), QO_FAILURE);
  EXPECT_NE(log_text().find("Need to upgrade VYR table schema."), std::string::npos);
}

}  // namespace
