// The shared-state tables: their creation by the storage rule (the lock area's type by
// server level, the six stamp rows), the lock_time upgrade that may run twice, the
// process procedures by server level and Azure SQL Database, and the purge of dead
// connections' rows on the autonomous connection.
#include <string>

#include "../mss_scripted.h"
#include "catalog/mss_procedures.h"
#include "shared_state/mss_sm_store.h"
#include "shared_state/mss_sm_tables.h"
#include "vyr/core/wstring.h"

namespace {

using msstest::Scripted;
using namespace vyr::sqlserver;

using MssSharedTables = Scripted;

// The expected text is rendered by db_sql_object_text rather than spelled out, so a test that uses
// it checks which object is sent and with which values, not the wording of the text.
std::string text_of(DB_INSTANCE* inst, const char* name, const std::map<std::string, std::u16string>& values) {
  return vyr::core::narrow(db_sql_object_text(inst, name, values));
}

// The level is set on the open instance before each creation. Level 6 must give the four area
// columns minx, miny, maxx and maxy as BIGINT and level 1 as INTEGER; the key and the fill factor
// are the same for both.
TEST_F(MssSharedTables, LockAreaTypeByServerLevel) {
  open_ready();
  for (const auto& [level, type] : {std::pair{6, "BIGINT"}, {1, "INTEGER"}}) {
    inst_->server_version_level = level;
    // A std::string is needed here: the + below joins it to string literals, which two plain char
    // pointers could not do.
    const std::string area = std::string(type);
    odbc_.expect(("CREATE TABLE gisdb.vyr.VYR_layer_locks ( vyr_id INTEGER NOT NULL, layer_id INTEGER NOT NULL, "
                  "autolock CHAR(1) NOT NULL, lock_type CHAR(1) NOT NULL, lock_time DATETIME NOT NULL DEFAULT "
                  "getdate(), minx " + area + " NULL, miny " + area + " NULL, maxx " + area + " NULL, maxy " + area +
                  " NULL, CONSTRAINT layer_locks_pk PRIMARY KEY (vyr_id, layer_id, autolock, lock_type) WITH "
                  "FILLFACTOR = 75)")
                     .c_str());
    // CREATE TABLE names the database too, but the grant gives only the schema and table, since
    // SQL Server grants object permissions in the current database alone.
    odbc_.expect("GRANT SELECT ON vyr.VYR_layer_locks TO PUBLIC");
    EXPECT_EQ(db_layer_locks_table_create(inst_, nullptr), 0) << level;
  }
}

// The stamp table's six rows, VYR_xml_columns upper-cased unless names keep their case.
TEST_F(MssSharedTables, StampTableWithItsRows) {
  open_ready();
  // Only the XML columns' row differs between the two rules. The other five are spelled alike
  // under both, so HISTORICAL_ARCHIVES is in capitals even when names keep their case.
  for (int32_t rule : {2, 1}) {
    inst_->case_rule = rule;
    odbc_.expect(
        "CREATE TABLE gisdb.vyr.VYR_tables_modified ( table_name SYSNAME NOT NULL, time_last_modified DATETIME NOT "
        "NULL, CONSTRAINT tables_modified_pk PRIMARY KEY (table_name) WITH FILLFACTOR = 75)");
    odbc_.expect("GRANT SELECT ON vyr.VYR_tables_modified TO PUBLIC");
    for (const char* row : {"VYR_layers", "VYR_table_registry", "VYR_archives",
                            rule == 1 ? "VYR_xml_columns" : "VYR_XML_COLUMNS", "VYR_raster_columns",
                            "HISTORICAL_ARCHIVES"})
      odbc_.expect(("INSERT INTO gisdb.vyr.VYR_tables_modified VALUES ('" + std::string(row) + "',getdate())").c_str());
    EXPECT_EQ(db_tables_modified_table_create(inst_, nullptr), 0);
  }
}

TEST_F(MssSharedTables, EveryTableCreatedAndLockTimeAdded) {
  open_ready();
  struct Case {
    const char* name;
    int (*create)(DB_INSTANCE*, const DB_SYSTAB_STORAGE_CONFIG*);
  };
  // Each name must be paired with its own function, because the name picks both the expected text
  // and the table in the grant.
  const Case cases[] = {{"VYR_state_locks", db_state_locks_table_create},
                        {"VYR_table_locks", db_table_locks_table_create},
                        {"VYR_object_locks", db_object_locks_table_create},
                        {"VYR_process_information", db_process_information_table_create},
                        {"VYR_lineages_modified", db_lineages_modified_table_create}};
  for (const Case& c : cases) {
    // The creation gets a null storage configuration below, and these are the values that must
    // then be filled in: a fill factor of 75 for the index and nothing for the table.
    odbc_.expect(text_of(inst_, c.name, {{"index_text", u"WITH FILLFACTOR = 75"}, {"table_text", u""}}).c_str());
    odbc_.expect(("GRANT SELECT ON vyr." + std::string(c.name) + " TO PUBLIC").c_str());
    EXPECT_EQ(c.create(inst_, nullptr), 0) << c.name;
  }
  struct Upgrade {
    const char* table;
    int (*upgrade)(DB_INSTANCE*);
  };
  const Upgrade upgrades[] = {{"VYR_layer_locks", db_layer_locks_table_upgrade},
                              {"VYR_state_locks", db_state_locks_table_upgrade},
                              {"VYR_table_locks", db_table_locks_table_upgrade},
                              {"VYR_object_locks", db_object_locks_table_upgrade}};
  for (const Upgrade& u : upgrades) {
    const std::string alter =
        "ALTER TABLE gisdb.vyr." + std::string(u.table) + " ADD lock_time DATETIME NOT NULL DEFAULT getdate()";
    odbc_.expect(alter.c_str());
    EXPECT_EQ(u.upgrade(inst_), 0);
    // The same ALTER TABLE is sent again without a look first. The server's error 2705, a
    // duplicate column name, is what tells the upgrade that lock_time is already there, and it
    // counts as success.
    odbc_.expect(alter.c_str());
    odbc_.fail("42S21", 2705, "Column names in each table must be unique.");
    EXPECT_EQ(u.upgrade(inst_), 0) << "a second run finds the column";
  }
  // Only the duplicate column is forgiven: another failure, here 1088 for a table that cannot be
  // found, must come back as a nonzero code.
  odbc_.expect("ALTER TABLE gisdb.vyr.VYR_layer_locks ADD lock_time DATETIME NOT NULL DEFAULT getdate()");
  odbc_.fail("42000", 1088, "Cannot find the object.");
  EXPECT_NE(db_layer_locks_table_upgrade(inst_), 0);
}

// The purge's liveness test, cursor and lock hint follow the server; on Azure SQL
// Database the session view decides, the purge runs with the installing user's rights
// and VYR_process_exists is made first.
TEST_F(MssSharedTables, ProcessProceduresByServer) {
  open_ready();
  // The join, cursor and hint fragments serve twice: the template values are cut from them, and
  // the finished purge text is searched for them whole.
  struct Case {
    int32_t level, azure;
    const char* join;
    const char* cursor;
    const char* hint;
  };
  const Case cases[] = {
      {1, 0, "LEFT JOIN tempdb.dbo.sysobjects SO ON OBJECT_ID(PR.table_name) = SO.id",
       "CURSOR LOCAL FOR SELECT PR.vyr_id, SO.id", "WITH (TABLOCKX,HOLDLOCK)"},
      {6, 0, "LEFT JOIN tempdb.sys.objects SO ON OBJECT_ID(PR.table_name) = SO.object_id",
       "CURSOR LOCAL FAST_FORWARD FOR SELECT PR.vyr_id, SO.object_id", "WITH (TABLOCK,XLOCK,HOLDLOCK)"},
      {7, 1,
       "LEFT JOIN sys.dm_exec_sessions SO ON SO.session_id = PR.spid AND SO.host_process_id = PR.server_id AND "
       "SO.host_name = PR.nodename",
       "CURSOR LOCAL FAST_FORWARD FOR SELECT PR.vyr_id, SO.host_process_id", "WITH (TABLOCK,XLOCK,HOLDLOCK)"},
  };
  for (const Case& c : cases) {
    inst_->server_version_level = c.level;
    inst_->azure = c.azure;
    // Six procedures are dropped but VYR_pinfo_cleanup is not among those created again below, so
    // it is gone after a run.
    for (const char* name : {"VYR_pinfo_def_insert", "VYR_pinfo_def_insert_ex", "VYR_pinfo_def_update",
                             "VYR_pinfo_def_delete", "VYR_pinfo_cleanup", "VYR_purge_processes"})
      odbc_.expect(("DROP PROCEDURE vyr." + std::string(name)).c_str());
    std::vector<std::string> order;
    if (c.azure) {
      odbc_.expect("DROP PROCEDURE vyr.VYR_process_exists");
      order.push_back("VYR_process_exists");
    }
    for (const char* name : {"VYR_pinfo_def_insert", "VYR_pinfo_def_insert_ex", "VYR_pinfo_def_update",
                             "VYR_pinfo_def_delete", "VYR_purge_processes"})
      order.push_back(name);
    // The column is what follows the cursor's last space, so "CURSOR LOCAL FOR SELECT PR.vyr_id,
    // SO.id" gives "SO.id". Dropping five characters takes "WITH " off the hint and leaves
    // "(TABLOCKX,HOLDLOCK)". The option and the execute clause end in a space because the
    // template's next word follows them directly; when empty they leave no gap.
    const std::map<std::string, std::u16string> values = {
        {"liveness_join", vyr::core::widen(c.join)},
        {"liveness_column", vyr::core::widen(std::string(c.cursor).substr(std::string(c.cursor).rfind(' ') + 1))},
        {"cursor_option", c.level <= 1 ? u"" : u"FAST_FORWARD "},
        {"purge_hint", vyr::core::widen(std::string(c.hint).substr(5))},
        {"execute_as", c.azure ? u"WITH EXECUTE AS SELF " : u""}};
    std::string purge;
    for (const std::string& name : order) {
      const std::string text = text_of(inst_, name.c_str(), values);
      if (name == "VYR_purge_processes") purge = text;
      odbc_.expect(text.c_str());
      odbc_.expect(("GRANT EXECUTE ON vyr." + name + " TO PUBLIC").c_str());
    }
    MssObjectList list;
    ASSERT_EQ(db_create_pinfo_procedures(inst_, &list), 0) << c.level;
    // The list gets the created procedures, not the dropped ones: five on a server, six on Azure
    // SQL Database with VYR_process_exists.
    EXPECT_EQ(list.names.size(), order.size());
    EXPECT_NE(purge.find(c.join), std::string::npos) << purge;
    EXPECT_NE(purge.find(c.cursor), std::string::npos) << purge;
    EXPECT_NE(purge.find(c.hint), std::string::npos) << purge;
    // The last AS is the one that opens the procedure's body, so the clause must stand right
    // before it. Comparing with the azure flag also demands that the clause is absent at levels 1
    // and 6.
    EXPECT_EQ(purge.find("WITH EXECUTE AS SELF AS") != std::string::npos, c.azure == 1);
  }
}

TEST_F(MssSharedTables, PurgeOnTheAutonomousConnection) {
  open_ready();
  odbc_.expect("{call gisdb.vyr.VYR_purge_processes}");
  EXPECT_EQ(db_shared_state_store().lock_and_process_tables_purge(inst_), 0);
  // One connection comes from opening the instance, so a second is the least that shows the purge
  // did not run on the caller's own.
  EXPECT_EQ(odbc_.counts().driver_connects >= 2, true) << "the autonomous connection was opened";
  // Counted after the purge that does run, so the two calls below must add no statement and still
  // return 0 rather than an error.
  const size_t sent = odbc_.statements().size();
  inst_->read_only = 1;
  EXPECT_EQ(db_shared_state_store().lock_and_process_tables_purge(inst_), 0);
  // Read-only is taken back first, so that the last call is held back by the missing installation
  // alone.
  inst_->read_only = 0;
  inst_->installed = 0;
  EXPECT_EQ(db_shared_state_store().lock_and_process_tables_purge(inst_), 0);
  EXPECT_EQ(odbc_.statements().size(), sent) << "nothing sent without tables or on a read-only connection";
}

}  // namespace
