// The shared state's set-up and check: the eight system id generators, the lock tables
// and their upgrades, the process table's layout and old unique key, and the stamp rows
// rebuilt when they are not the standard six.
#include <string>

#include "../mss_scripted.h"
#include "catalog/mss_procedures.h"
#include "instance/mss_shared_setup.h"
#include "vyr/core/wstring.h"

namespace {

using msstest::Scripted;
using namespace vyr::sqlserver;

using MssSharedSetup = Scripted;

constexpr const char* kObjectIds = "{call gisdb.vyr.VYR_get_primary_oid (?,?,?) }";
const char* const kLockTables[] = {"VYR_layer_locks", "VYR_state_locks", "VYR_table_locks", "VYR_object_locks"};

// The object types of the generators in the order the check asks them.
const int kProbedTypes[] = {5, 6, 8, 7, 9, 10, 11, 12};

// Generators that answer a request for no ids: the first `present` of the eight.
void expect_probes(vyr::odbc::ScriptedOdbc& odbc, int present) {
  for (int i = 0; i < present; ++i) {
    odbc.expect(kObjectIds);
    odbc.binds({std::to_string(kProbedTypes[i]), "0", "<out>"});
    odbc.output(3, "100");
  }
}

void expect_process_layout(vyr::odbc::ScriptedOdbc& odbc, long nodename_units) {
  odbc.expect("select nodename from gisdb.vyr.VYR_process_information");
  odbc.column("nodename", SQL_WVARCHAR, nodename_units, 0, false);
}

void expect_xml_stamp(vyr::odbc::ScriptedOdbc& odbc, const char* count) {
  odbc.expect("select count(*) from gisdb.vyr.VYR_tables_modified where table_name = 'VYR_XML_COLUMNS'");
  odbc.row({count});
}

// The four lock tables there, with lock_time; the layer locks' area of 64-bit columns
// or of 32-bit ones, which are widened.
void expect_lock_tables(vyr::odbc::ScriptedOdbc& odbc, bool bigint_area) {
  for (const char* t : kLockTables) {
    odbc.expect(("select count(*) from gisdb.vyr." + std::string(t)).c_str());
    odbc.row({"0"});
    if (std::string(t) == "VYR_layer_locks") {
      odbc.expect("select minx from gisdb.vyr.VYR_layer_locks");
      odbc.column("minx", bigint_area ? SQL_BIGINT : SQL_INTEGER, bigint_area ? 19 : 10, 0, true);
      if (!bigint_area)
        for (const char* c : {"minx", "miny", "maxx", "maxy"})
          odbc.expect(("ALTER TABLE gisdb.vyr.VYR_layer_locks ALTER COLUMN " + std::string(c) + " BIGINT NULL").c_str());
    }
    odbc.expect(("select lock_time from gisdb.vyr." + std::string(t)).c_str());
  }
}

// A current set of objects passes; the first thing missing or out of date is what the
// operator is told of, with -37 for a generator and -450 for a table's layout.
TEST_F(MssSharedSetup, CheckNamesTheFirstObjectMissing) {
  struct Case {
    const char* what;
    int generators;       // present of the eight
    long nodename_units;  // 0: the column is missing
    const char* xml_rows;
    int rc;
  };
  const Case cases[] = {
      {"everything current", 8, 256, "1", 0},
      {"no LAYERS generator", 0, 256, "1", QO_TABLE_NOEXIST},
      {"no CONNECTION generator", 7, 256, "1", QO_TABLE_NOEXIST},
      {"process table without nodename", 8, 0, "1", QO_RELEASE_MISMATCH},
      {"nodename too short", 8, 64, "1", QO_RELEASE_MISMATCH},
      {"no stamp of the XML columns", 8, 256, "0", QO_RELEASE_MISMATCH},
  };
  for (const Case& c : cases) {
    odbc_.reset();
    open_ready();
    expect_probes(odbc_, c.generators);
    if (c.generators < 8) {
      odbc_.expect(kObjectIds);
      odbc_.binds({std::to_string(kProbedTypes[c.generators]), "0", "<out>"});
      odbc_.output(3, "<null>");
    } else if (c.nodename_units == 0) {
      odbc_.expect("select nodename from gisdb.vyr.VYR_process_information");
      odbc_.fail_prepare("42S22", 207, "Invalid column name 'nodename'.");
    } else {
      expect_process_layout(odbc_, c.nodename_units);
      if (c.nodename_units >= 256) expect_xml_stamp(odbc_, c.xml_rows);
    }
    if (c.rc == 0) {
      for (const char* t : kLockTables) odbc_.expect(("select lock_time from gisdb.vyr." + std::string(t)).c_str());
      odbc_.expect("SELECT 1 FROM gisdb.vyr.VYR_tables_modified");
      odbc_.expect("SELECT 1 FROM gisdb.vyr.VYR_lineages_modified");
      odbc_.expect("{ call gisdb.vyr.VYR_generator_release }");
      odbc_.row({"3"});
      odbc_.expect(kObjectIds);
      odbc_.binds({"-1", "1", "<out>"});
      odbc_.output(3, "3");
    }
    EXPECT_EQ(DB_instance_shared_memory_exists(inst_), c.rc) << c.what;
    close();
  }
}

// A lock table without lock_time is found by its probe and named.
TEST_F(MssSharedSetup, CheckFindsALockTableOfTheOldLayout) {
  open_ready();
  expect_probes(odbc_, 8);
  expect_process_layout(odbc_, 256);
  expect_xml_stamp(odbc_, "1");
  odbc_.expect("select lock_time from gisdb.vyr.VYR_layer_locks");
  odbc_.expect("select lock_time from gisdb.vyr.VYR_state_locks");
  odbc_.fail("42S22", 207, "Invalid column name 'lock_time'.");
  EXPECT_EQ(DB_instance_shared_memory_exists(inst_), QO_COLUMN_NOEXIST);
}

// A fresh database gets every generator, each after its table's highest id (1 for an
// empty table, 64 bits for states), the connection generator's procedure open to all.
TEST_F(MssSharedSetup, CreateMakesTheMissingGenerators) {
  open_ready();
  struct Generator {
    int type;
    const char* max_sql;  // null: starts at 1
    const char* highest;  // null: an empty table
    const char* object_type;
    const char* start;
  };
  const Generator generators[] = {
      {5, "SELECT MAX(layer_id) FROM gisdb.vyr.VYR_layers", "41", "LAYERS", "42"},
      {6, "SELECT MAX(registration_id) FROM gisdb.vyr.VYR_table_registry", nullptr, "REGISTERED TABLES", "1"},
      {8, "SELECT MAX(state_id) FROM gisdb.vyr.VYR_states", "4294967296", "STATES", "4294967297"},
      {7, "SELECT MAX(rastercolumn_id) FROM gisdb.vyr.VYR_raster_columns", nullptr, "RASTER COLUMNS", "1"},
      {9, "SELECT MAX(version_id) FROM gisdb.vyr.VYR_versions", "3", "VERSIONS", "4"},
      {10, "SELECT MAX(record_id) FROM gisdb.vyr.VYR_metadata", nullptr, "METADATA", "1"},
      {11, "SELECT MAX(locator_id) FROM gisdb.vyr.VYR_locators", nullptr, "LOCATORS", "1"},
      {12, nullptr, nullptr, "CONNECTIONS", "1"},
  };
  for (const Generator& g : generators) {
    odbc_.expect(kObjectIds);
    odbc_.binds({std::to_string(g.type), "0", "<out>"});
    odbc_.output(3, "<null>");
    if (g.max_sql) {
      odbc_.expect(g.max_sql);
      odbc_.row({g.highest});
    }
    odbc_.expect(("select 1 from gisdb.vyr.VYR_object_ids where id_type = " + std::to_string(g.type)).c_str());
    odbc_.expect(("INSERT INTO gisdb.vyr.VYR_object_ids (id_type, base_id,  object_type) VALUES (" +
                  std::to_string(g.type) + ", " + g.start + ", '" + g.object_type + "')")
                     .c_str());
    // the new type answers a request for no ids
    odbc_.expect(kObjectIds);
    odbc_.binds({std::to_string(g.type), "0", "<out>"});
    odbc_.output(3, g.start);
    if (g.type == 12) odbc_.expect("GRANT EXECUTE ON vyr.VYR_get_primary_oid TO PUBLIC");
  }
  // the lock tables, the process table and the stamps are there and current
  inst_->server_version_level = 6;
  expect_lock_tables(odbc_, true);
  odbc_.expect("select count(*) from gisdb.vyr.VYR_process_information");
  odbc_.row({"2"});
  expect_process_layout(odbc_, 256);
  odbc_.expect(
      "SELECT COUNT(*) FROM gisdb.INFORMATION_SCHEMA.TABLE_CONSTRAINTS        WHERE CONSTRAINT_CATALOG = ? AND "
      "CONSTRAINT_SCHEMA = ?        AND CONSTRAINT_NAME = ?");
  odbc_.binds({"gisdb", "vyr", "process_uk"});
  odbc_.column("COUNT", SQL_INTEGER, 10, 0, false);
  odbc_.row({"0"});
  odbc_.expect("select count(*) from gisdb.vyr.VYR_tables_modified");
  odbc_.row({"6"});
  expect_xml_stamp(odbc_, "1");
  odbc_.expect("select count(*) from gisdb.vyr.VYR_lineages_modified");
  odbc_.row({"0"});
  EXPECT_EQ(DB_instance_shared_memory_create(inst_, nullptr), 0);
  EXPECT_NE(odbc_.params_log().find("1=gisdb;2=vyr;3=process_uk;"), std::string::npos) << odbc_.params_log();
  EXPECT_EQ(log_text().find("Error in checking"), std::string::npos) << log_text();
}

// Older tables are brought up: INTEGER lock areas become BIGINT, a process table without
// nodename gets its columns and loses process_uk, stamps other than the six standard
// rows are made again, a missing change-stamp table is created.
TEST_F(MssSharedSetup, CreateUpgradesOlderTables) {
  open_ready();
  expect_probes(odbc_, 8);
  inst_->server_version_level = 6;
  expect_lock_tables(odbc_, false);
  odbc_.expect("select count(*) from gisdb.vyr.VYR_process_information");
  odbc_.row({"2"});
  odbc_.expect("select nodename from gisdb.vyr.VYR_process_information");
  odbc_.fail_prepare("42S22", 207, "Invalid column name 'nodename'.");
  odbc_.expect(
      "ALTER TABLE gisdb.vyr.VYR_process_information ADD sysname NVARCHAR(32) NOT NULL DEFAULT N'UNKNOWN', nodename "
      "NVARCHAR(256) NOT NULL DEFAULT N'UNKNOWN', xdr_needed VARCHAR(1) NOT NULL DEFAULT 'N', table_name "
      "NVARCHAR(95) NOT NULL DEFAULT N'UNKNOWN'");
  odbc_.expect(
      "SELECT COUNT(*) FROM gisdb.INFORMATION_SCHEMA.TABLE_CONSTRAINTS        WHERE CONSTRAINT_CATALOG = ? AND "
      "CONSTRAINT_SCHEMA = ?        AND CONSTRAINT_NAME = ?");
  odbc_.binds({"gisdb", "vyr", "process_uk"});
  odbc_.column("COUNT", SQL_INTEGER, 10, 0, false);
  odbc_.row({"1"});
  odbc_.expect("ALTER TABLE gisdb.vyr.VYR_process_information DROP CONSTRAINT process_uk");
  odbc_.expect("select count(*) from gisdb.vyr.VYR_tables_modified");
  odbc_.row({"5"});
  odbc_.expect("DROP TABLE gisdb.vyr.VYR_tables_modified");
  odbc_.expect(
      "CREATE TABLE gisdb.vyr.VYR_tables_modified ( table_name SYSNAME NOT NULL, time_last_modified DATETIME NOT "
      "NULL, CONSTRAINT tables_modified_pk PRIMARY KEY (table_name) WITH FILLFACTOR = 75)");
  odbc_.expect("GRANT SELECT ON vyr.VYR_tables_modified TO PUBLIC");
  for (const char* row : {"VYR_layers", "VYR_table_registry", "VYR_archives", "VYR_XML_COLUMNS", "VYR_raster_columns",
                          "HISTORICAL_ARCHIVES"})
    odbc_.expect(("INSERT INTO gisdb.vyr.VYR_tables_modified VALUES ('" + std::string(row) + "',getdate())").c_str());
  odbc_.expect("select count(*) from gisdb.vyr.VYR_lineages_modified");
  odbc_.fail("42S02", 208, "Invalid object name 'gisdb.vyr.VYR_lineages_modified'.");
  odbc_.expect(vyr::core::narrow(db_sql_object_text(inst_, "VYR_lineages_modified",
                                                    {{"index_text", u"WITH FILLFACTOR = 75"}, {"table_text", u""}}))
                   .c_str());
  odbc_.expect("GRANT SELECT ON vyr.VYR_lineages_modified TO PUBLIC");
  EXPECT_EQ(DB_instance_shared_memory_create(inst_, nullptr), 0);
  EXPECT_NE(odbc_.params_log().find("3=process_uk;"), std::string::npos) << odbc_.params_log();
}

// A generator that cannot be made stops the set-up with its code and the log's line.
TEST_F(MssSharedSetup, CreateStopsAtAFailingGenerator) {
  open_ready();
  expect_probes(odbc_, 2);
  odbc_.expect(kObjectIds);
  odbc_.binds({"8", "0", "<out>"});
  odbc_.output(3, "<null>");
  odbc_.expect("SELECT MAX(state_id) FROM gisdb.vyr.VYR_states");
  odbc_.fail("42S02", 208, "Invalid object name 'gisdb.vyr.VYR_states'.");
  EXPECT_EQ(DB_instance_shared_memory_create(inst_, nullptr), QO_TABLE_NOEXIST);
  EXPECT_NE(log_text().find("ERROR in creating STATE generator. Error: -37"), std::string::npos) << log_text();
}

}  // namespace
