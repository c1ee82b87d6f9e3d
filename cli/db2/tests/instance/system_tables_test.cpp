// The installation's system-table driver on DB2: a stored release outside the range this
// library carries forward ends the run before any table is tested; a rerun over a
// complete schema changes nothing; the version tree's tables missing from a schema are
// made in the driver's order, the lineages from the new base state, all left in the
// unit of work; a failed creation ends the run before the tables after it.
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_catalog_ddl.h"
#include "db2_scripted.h"
#include "statement/db2_grantees.h"
#include "vyr/backend_api.h"
#include "vyr/core/errlog.h"
#include "vyr/core/env.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/types.h"

namespace {

using db2test::scripted_db2;

// Points the instance's error log at a private file for the length of a test, so tests can check
// the driver's messages as well as its statements and transactions. The instance's own log handle
// is held in kept_ and has to be back in place before the private one is closed.
class Db2SystemTables : public db2test::Db2OpenTest {
 protected:
  void SetUp() override {
    open_as("VYR", u"vyr");
    // The process id in the name keeps test processes running side by side from writing to one
    // file; the unlink that follows clears what an earlier process with the same id may have left,
    // which the a+ mode would otherwise append to.
    path_ = vyr::core::temp_path() + "/db2_systables_" + std::to_string(::getpid()) + ".log";
    ::unlink(path_.c_str());
    ASSERT_EQ(MUB_errlog_open_path(path_.c_str(), "a+", &log_), 0);
    kept_ = inst_->common.log;
    inst_->common.log = log_;
  }
  // The instance gets its own log back before the private one is closed, because the base teardown
  // still works with the instance and must not find a closed handle there. log_ is already null
  // when the test has called logged().
  void TearDown() override {
    inst_->common.log = kept_;
    if (log_) MUB_errlog_close(log_);
    ::unlink(path_.c_str());
    db2test::Db2OpenTest::TearDown();
  }
  // Returns the text logged so far. Closing the handle first gets buffered lines into the file
  // before it is read back. It can be called once per test: afterwards log_ is null and the
  // instance writes to its own log again, so later messages do not reach the file.
  std::string logged() {
    inst_->common.log = kept_;
    MUB_errlog_close(log_);
    log_ = nullptr;
    std::ifstream in(path_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  void open_empty();
  std::string path_;
  VYR_ERRLOG* log_ = nullptr;
  VYR_ERRLOG* kept_ = nullptr;
};

TEST_F(Db2SystemTables, AReleaseOutsideTheCarriedRangeEndsTheRunBeforeAnyTable) {
  // One stored release from each side of the accepted range: 93000 is just under the 93001 that
  // the installer writes as vyrsvr_rel_low, and 110000 is above the 103000 that the rerun test
  // accepts.
  for (const char* stored : {"93000", "110000"}) {
    SCOPED_TRACE(stored);
    db2test::expect_release_row(scripted_db2(), stored);
    // Only the release read is expected: a table's test would be a fault of the script.
    EXPECT_EQ(DB_instance_system_tables_create(inst_, nullptr), QO_RELEASE_TABLE_INVALID);
    EXPECT_EQ(scripted_db2().faults(), "");
  }
  const std::string text = logged();
  EXPECT_NE(text.find("Previous VYR Server Release 10.3.0 is not compatible with the current Release 10.3.0."),
            std::string::npos)
      << text;
}

// The probes of the driver's steps before the version tree, over a schema that has them.
void expect_catalogue_present(vyr::odbc::ScriptedOdbc& odbc) {
  for (const char* sql : {"SELECT srs_id FROM GISDB.DB2GSE.ST_SPATIAL_REFERENCE_SYSTEMS",
                          "SELECT xycluster_tol FROM GISDB.VYR.SPATIAL_REFERENCE_AUX",
                          "SELECT * FROM GISDB.DB2GSE.ST_GEOMETRY_COLUMNS", "SELECT * FROM GISDB.VYR.LAYERS",
                          "SELECT object_database FROM GISDB.VYR.METADATA", "SELECT * FROM GISDB.VYR.RASTER_COLUMNS"})
    odbc.expect(sql);
  // This probe also describes its column, because the driver looks at the width as well as at the
  // table's presence. At 128 nothing more is sent; at 32, as in the Spatial Extender test below,
  // an ALTER follows and the rerun would no longer be free of changes.
  odbc.expect("SELECT imv_view_name FROM GISDB.VYR.TABLE_REGISTRY");
  odbc.column("IMV_VIEW_NAME", SQL_VARCHAR, 128, 0, true);
}

// Scripts a counting query that answers with one BIGINT row. Binds are declared just for queries
// with parameter markers; the index and trigger counts take schema, table or trigger, and index
// names that way, while the base lineage count has none.
void expect_count(vyr::odbc::ScriptedOdbc& odbc, const char* sql, const char* count,
                  const std::vector<std::string>& binds = {}) {
  odbc.expect(sql);
  if (!binds.empty()) odbc.binds(binds);
  odbc.column("1", SQL_BIGINT, 19, 0, false);
  odbc.row({count});
}

using db2test::kBaseLineageCount;
using db2test::kIndexCount;
using db2test::kTriggerCount;

// The probes of the steps after the lineages, over a schema that has them.
void expect_tail_present(vyr::odbc::ScriptedOdbc& odbc) {
  // On a complete schema all three XML probes are answered. When the first is refused, as in
  // EmptyInstall, the other two are not sent and the creation statements follow at once.
  for (const char* sql : {"SELECT * FROM GISDB.VYR.LOCATORS", "SELECT tag_name FROM GISDB.VYR.VYR_XML_INDEX_TAGS",
                          "SELECT index_id FROM GISDB.VYR.VYR_XML_INDEXES",
                          "SELECT xflags FROM GISDB.VYR.VYR_XML_COLUMNS", "SELECT * FROM GISDB.VYR.COLUMN_REGISTRY",
                          "SELECT * FROM GISDB.VYR.VYR_ARCHIVES", "SELECT * FROM GISDB.VYR.vyr_layer_stats"})
    odbc.expect(sql);
}

TEST_F(Db2SystemTables, ARerunOverACompleteSchemaChangesNothing) {
  auto& odbc = scripted_db2();
  db2test::expect_release_row(odbc, "103000");
  expect_catalogue_present(odbc);
  // STATES is probed twice in a row, here and in the empty installation, so both expectations are
  // needed; with one of them removed the script would be a statement short.
  odbc.expect("SELECT lineage_name FROM GISDB.VYR.STATES");
  odbc.expect("SELECT lineage_name FROM GISDB.VYR.STATES");
  odbc.expect("SELECT * FROM GISDB.VYR.VERSIONS");
  // The counts steer the run: 1 for an index or for the base lineage means it is there and no
  // CREATE INDEX or INSERT follows. Answering 0 here would call for statements this script does
  // not expect.
  expect_count(odbc, kIndexCount, "1", {"VYR", "VERSIONS", "VER_STATE_IX"});
  odbc.expect("SELECT * FROM GISDB.VYR.MVTABLES_MODIFIED");
  expect_count(odbc, kBaseLineageCount, "1");
  expect_count(odbc, kIndexCount, "1", {"VYR", "STATE_LINEAGES", "LINEAGE_ID_IDX"});
  // The trigger count is the reverse case: 0 is the answer that needs no further work, and the
  // empty installation goes on from the same 0 without making a trigger.
  expect_count(odbc, kTriggerCount, "0", {"VYR", "VYR_LINEAGE_DELETE"});
  expect_tail_present(odbc);
  // The transaction record also holds what the fixture's open did, so its length is taken now and
  // only the part after it is compared.
  const size_t mark = odbc.transactions().size();
  ASSERT_EQ(DB_instance_system_tables_create(inst_, nullptr), 0);
  // The unit of work's start and the release read end what came before; nothing after.
  const std::string before = "commit " + std::to_string(primary_) + ";";
  EXPECT_EQ(odbc.transactions().substr(mark), before + before);
  EXPECT_EQ(inst_->has_system_tables, 1);
  // Only probes and catalogue reads were sent.
  for (const char* word : {"CREATE ", "INSERT ", "GRANT ", "ALTER ", "DROP "})
    EXPECT_EQ(odbc.statements().find(word), std::string::npos) << word;
}

// The installation over an empty database, statement by statement: each creation step
// counted, and the one numbered `fail_at` (1 the first) refused, with nothing expected
// after it.
class EmptyInstall {
 public:
  // Steps are numbered from 1 and the counter is raised before it is compared, so a fail_at of 0
  // never matches and scripts a run without refusals. With 3, the release table and
  // SPATIAL_REFERENCE_AUX go through and LAYERS is refused.
  EmptyInstall(vyr::odbc::ScriptedOdbc& odbc, int fail_at) : odbc_(odbc), fail_at_(fail_at) {}
  // A statement of the run; a creation step's first statement counts.
  void run(const std::string& sql, bool creation = false, const std::vector<std::string>& binds = {}) {
    // Once a step is refused, the remaining calls add no expectations. script() can therefore list
    // the whole installation without branches, and a statement the driver sends after the refusal
    // has nothing in the script to match.
    if (stopped_) return;
    odbc_.expect(sql.c_str());
    if (!binds.empty()) odbc_.binds(binds);
    // The order of the two conditions matters: the counter moves for creation statements alone, so
    // a GRANT or INSERT is neither counted nor refused. As later calls return early, steps_ stays
    // at fail_at after a refusal.
    if (creation && ++steps_ == fail_at_) {
      odbc_.fail("42502", -551, "VYR does not have the privilege");
      stopped_ = true;
    }
  }
  void missing(const std::string& probe) {
    if (stopped_) return;
    // A probe of an absent table is refused at prepare with 42S02 and -204, DB2's undefined name.
    // That is the answer on which the driver goes on to create the table; it is no creation step
    // and leaves the counter alone.
    odbc_.expect(probe.c_str());
    odbc_.fail_prepare("42S02", -204, "an undefined name");
  }
  void count(const std::string& sql, const char* value, const std::vector<std::string>& binds = {}) {
    if (stopped_) return;
    expect_count(odbc_, sql.c_str(), value, binds);
  }
  // Covers the plain tables, whose creation is a CREATE followed by a read grant to PUBLIC. Both
  // belong to one step, counted at the CREATE.
  void created(const std::string& table, const char* columns) {
    run("CREATE TABLE GISDB.VYR." + table + " (" + columns + ")", true);
    run("GRANT SELECT ON GISDB.VYR." + table + " TO PUBLIC");
  }
  void statements(const char* const* first, const char* const* last) {
    // A group of statements counts as one step, at its first statement. The XML tables thus add 1
    // to the counter however many statements the array holds, and a refusal is tried at the first
    // of them only.
    for (const char* const* sql = first; sql != last; ++sql) run(*sql, sql == first);
  }
  int steps() const { return steps_; }

  // Lists the run in the exact order the driver has to send it. Fifteen calls are counted as
  // creation steps, from the release table to the layer statistics; a table added to the driver
  // needs its place here and a new final number in the rollback test.
  void script() {
    char r1[DB_REV_LEN] = {}, r2[DB_REV_LEN] = {}, r3[DB_REV_LEN] = {}, description[DB_REV_LEN] = {};
    // The description is asked of the library, so the bound text follows the build, whereas major,
    // minor and bugfix are fixed below as 10, 3 and 0 and have to be changed with the release.
    DB_dbms_get_rev(r1, r2, r3, description);
    // The release row of this release.
    run("CREATE TABLE GISDB.VYR.VERSION (MAJOR integer not null,MINOR integer not null,BUGFIX integer not "
        "null,DESCRIPTION varchar(96) not null,RELEASE integer not null,VYRSVR_REL_LOW integer not null)",
        true);
    run("INSERT INTO GISDB.VYR.VERSION (major, minor, bugfix, description, release, vyrsvr_rel_low) VALUES (?, ?, "
        "?, ?, ?, ?)",
        false, {"10", "3", "0", description, std::to_string(VYR_RELEASE_NUMBER), "93001"});
    run("GRANT SELECT ON GISDB.VYR.VERSION TO PUBLIC");
    // The Spatial Extender's catalogue is there; the engine's tables are not.
    run("SELECT srs_id FROM GISDB.DB2GSE.ST_SPATIAL_REFERENCE_SYSTEMS");
    missing("SELECT xycluster_tol FROM GISDB.VYR.SPATIAL_REFERENCE_AUX");
    created("SPATIAL_REFERENCE_AUX",
            "srs_id INTEGER NOT NULL, object_flags INTEGER DEFAULT 0 NOT NULL, xycluster_tol FLOAT, zcluster_tol "
            "FLOAT, mcluster_tol FLOAT");
    // The Spatial Extender owns this table as it does the reference systems above, so it is probed
    // and never created; only the tables in the VYR schema are made by the run.
    run("SELECT * FROM GISDB.DB2GSE.ST_GEOMETRY_COLUMNS");
    missing("SELECT * FROM GISDB.VYR.LAYERS");
    created("LAYERS", db2test::kLayersColumns);
    missing("SELECT object_database FROM GISDB.VYR.METADATA");
    created("METADATA", db2test::kMetadataColumns);
    missing("SELECT * FROM GISDB.VYR.RASTER_COLUMNS");
    created("RASTER_COLUMNS", db2test::kRasterColumnsColumns);
    missing("SELECT imv_view_name FROM GISDB.VYR.TABLE_REGISTRY");
    created("TABLE_REGISTRY", db2test::kRegistryColumns);
    // The version tree, its lineages from the new base state.
    missing("SELECT lineage_name FROM GISDB.VYR.STATES");
    missing("SELECT lineage_name FROM GISDB.VYR.STATES");
    run(db2test::kStatesCreate, true);
    // The base state goes in before the version tree's later steps because they rest on it: the
    // default version refers to a state, and the lineages are built from the states found.
    run(db2test::kBaseStateInsert, false, {"VYR", "0", "0", "0"});
    run("GRANT SELECT ON GISDB.VYR.STATES TO PUBLIC");
    missing("SELECT * FROM GISDB.VYR.VERSIONS");
    run(db2test::kVersionsCreate, true);
    run(db2test::kDefaultVersionInsert, false, {"DEFAULT", "VYR", "Instance default version.", "1", "1", "0"});
    run("CREATE INDEX VYR.ver_state_ix ON GISDB.VYR.VERSIONS (state_id)");
    run("GRANT SELECT ON GISDB.VYR.VERSIONS TO PUBLIC");
    missing("SELECT * FROM GISDB.VYR.MVTABLES_MODIFIED");
    run("CREATE TABLE GISDB.VYR.MVTABLES_MODIFIED (state_id BIGINT NOT NULL, registration_id INTEGER NOT NULL)", true);
    run("CREATE INDEX VYR.mvtables_mod_ix ON GISDB.VYR.MVTABLES_MODIFIED (state_id, registration_id)");
    run("GRANT SELECT ON GISDB.VYR.MVTABLES_MODIFIED TO PUBLIC");
    // The base lineage count doubles as the existence probe of STATE_LINEAGES. It is refused here
    // because the table is absent, and sent again after the creation, where it answers 0 and so
    // leads to the insert of the base lineage.
    missing(kBaseLineageCount);
    // The one state counted is the base state inserted earlier in this same unit of work, still
    // uncommitted, so the count has to be read on the connection that made it.
    count("SELECT count(*) FROM GISDB.VYR.STATES", "1");
    run(db2test::kLineagesCreate, true);
    run("GRANT SELECT ON GISDB.VYR.STATE_LINEAGES TO PUBLIC");
    count(kBaseLineageCount, "0");
    run(db2test::kBaseLineageInsert);
    // Unlike the indexes of VERSIONS and MVTABLES_MODIFIED, which are created straight after their
    // new tables, this one is looked up first; 0 leads to the CREATE INDEX on the next line.
    count(kIndexCount, "0", {"VYR", "STATE_LINEAGES", "LINEAGE_ID_IDX"});
    run(db2test::kLineageIndex);
    count(kTriggerCount, "0", {"VYR", "VYR_LINEAGE_DELETE"});
    run("CALL SYSPROC.ADMIN_CMD(?)", false,
        {"RUNSTATS ON TABLE \"VYR\".\"STATE_LINEAGES\" WITH DISTRIBUTION AND DETAILED INDEXES ALL"});
    // The tables after the version tree.
    missing("SELECT * FROM GISDB.VYR.LOCATORS");
    created("LOCATORS", db2test::kLocatorsColumns);
    missing("SELECT tag_name FROM GISDB.VYR.VYR_XML_INDEX_TAGS");
    statements(std::begin(db2test::kXmlTablesStatements), std::end(db2test::kXmlTablesStatements));
    missing("SELECT * FROM GISDB.VYR.COLUMN_REGISTRY");
    run("CREATE TABLE GISDB.VYR.COLUMN_REGISTRY (database_name VARCHAR(32) NOT NULL, table_name VARCHAR(128) NOT "
        "NULL, owner VARCHAR(32) NOT NULL, column_name VARCHAR(32) NOT NULL, vyr_type INTEGER NOT NULL, column_size "
        "INTEGER, decimal_digits INTEGER, description VARCHAR(65), object_flags INTEGER NOT NULL, object_id INTEGER, "
        "CONSTRAINT colregistry_pk PRIMARY KEY (database_name, table_name, owner, column_name))",
        true);
    run("GRANT SELECT ON GISDB.VYR.COLUMN_REGISTRY TO PUBLIC");
    // With no registered tables there is nothing to copy into the new column registry, so the run
    // moves on to the archives. The filling itself is covered by a test of its own below.
    count("SELECT COUNT(*) FROM GISDB.VYR.TABLE_REGISTRY", "0");
    missing("SELECT * FROM GISDB.VYR.VYR_ARCHIVES");
    statements(std::begin(db2test::kArchivesStatements), std::end(db2test::kArchivesStatements));
    missing("SELECT * FROM GISDB.VYR.vyr_layer_stats");
    statements(std::begin(db2test::kLayerStatsStatements), std::end(db2test::kLayerStatsStatements));
  }

 private:
  vyr::odbc::ScriptedOdbc& odbc_;
  int fail_at_;
  int steps_ = 0;
  bool stopped_ = false;
};

// An open that found no engine's tables, logging to the fixture's log.
void Db2SystemTables::open_empty() {
  // The fixture has already opened an instance that found its tables, so it is closed and the
  // script cleared before an open with a different answer can be scripted.
  DB_instance_close(inst_);
  inst_ = nullptr;
  auto& odbc = scripted_db2();
  odbc.reset();
  db2test::script_open(odbc, "VYR");
  // The refusal attaches to the last statement that script_open expects, the look for LAYERS. It
  // is what makes the open succeed with has_system_tables at 0, and it must stay directly after
  // script_open.
  odbc.fail_prepare("42S02", -204, "LAYERS is an undefined name");
  ASSERT_EQ(DB_instance_open(nullptr, nullptr, u"GISDB", u"vyr", u"pw", nullptr, 1, &inst_, nullptr), 0);
  // Connections are numbered as they are made, and the unit of work runs on the last but one. The
  // number differs on each open, so the expected commit and rollback texts are built from primary_
  // and not written out.
  primary_ = odbc.last_connection() - 1;
  // The instance is a new one, so the log handle saved in SetUp no longer belongs to it; the new
  // instance's own handle is saved before the test's log is put in its place.
  kept_ = inst_->common.log;
  inst_->common.log = log_;
  ASSERT_EQ(inst_->has_system_tables, 0);
}

// The XML tags' table and its indexes take their own slots; the others have none.
DB_SYSTAB_STORAGE_CONFIG tag_storage() {
  DB_SYSTAB_STORAGE_CONFIG st{};
  st.state = DB_SYSTAB_STORAGE_FILLED;
  // These two texts have to agree with the clauses in kXmlTablesStatements, since the scripted run
  // compares whole statements; the same configuration therefore goes to both tests that use
  // EmptyInstall.
  vyr::core::wcopy(st.text[DB_SYSTAB_XML_INDEX_TAGS_TABLE], DB_SYSTAB_STORAGE_TEXT_LEN, u"IN TAGSPACE");
  vyr::core::wcopy(st.text[DB_SYSTAB_XML_INDEX_TAGS_INDEX], DB_SYSTAB_STORAGE_TEXT_LEN, u"PCTFREE 10");
  return st;
}

TEST_F(Db2SystemTables, AnEmptyDatabaseGetsEveryTableInTheDriversOrderInOneUnitOfWork) {
  open_empty();
  auto& odbc = scripted_db2();
  EmptyInstall install(odbc, 0);
  install.script();
  const DB_SYSTAB_STORAGE_CONFIG st = tag_storage();
  const size_t mark = odbc.transactions().size();
  ASSERT_EQ(DB_instance_system_tables_create(inst_, &st), 0);
  // The unit of work's start ends what came before; the installer commits the rest.
  EXPECT_EQ(odbc.transactions().substr(mark), "commit " + std::to_string(primary_) + ";");
  EXPECT_EQ(inst_->has_system_tables, 1);
  const std::string text = logged();
  for (const char* line :
       {"VERSION table created...", "SPATIAL_REFERENCES table created...", "LAYERS table created...",
        "STATES table created...", "VERSIONS table created...", "MVTABLES_MODIFIED table created...",
        "STATE_LINEAGES table created...", "XML tables created...", "COLUMN_REGISTRY table created...",
        "LAYER_STATS table created..."})
    EXPECT_NE(text.find(line), std::string::npos) << line;
}

// A refusal at any creation step ends the run there and takes back everything it made.
TEST_F(Db2SystemTables, ARefusalAtAnyCreationStepRollsTheWholeRunBack) {
  const DB_SYSTAB_STORAGE_CONFIG st = tag_storage();
  // The number is declared outside the loop because its final value is checked afterwards. The
  // loop has no bound of its own: it ends at the first number that no creation step reaches.
  int at = 1;
  for (;; ++at) {
    SCOPED_TRACE(at);
    // Each pass needs a fresh instance and an empty script, as the refused run before it has used
    // up both.
    open_empty();
    auto& odbc = scripted_db2();
    EmptyInstall install(odbc, at);
    install.script();
    const size_t mark = odbc.transactions().size();
    const int rc = DB_instance_system_tables_create(inst_, &st);
    // For a number of 1 to 15 the refusal stops the counter at that number, so the two are equal.
    // At 16 the script ends with 15 steps counted and nothing refused, and the run must succeed.
    if (install.steps() < at) {
      // Past the last step: the whole run went through.
      EXPECT_EQ(rc, 0);
      break;
    }
    // The release table answers -51 for its failure, a table the driver's -1.
    EXPECT_EQ(rc, at == 1 ? QO_DB_IO_ERROR : QO_FAILURE);
    const std::string primary = std::to_string(primary_);
    // DB2 takes CREATE TABLE back with a rollback like other work, so a single rollback removes
    // the tables made before the refused one. A commit between the steps would show up here and
    // would leave a part of the schema behind.
    EXPECT_EQ(odbc.transactions().substr(mark), "commit " + primary + ";rollback " + primary + ";");
    EXPECT_EQ(inst_->has_system_tables, 0);
    EXPECT_EQ(odbc.faults(), "");
  }
  EXPECT_EQ(at, 16) << "the release table and fourteen tables";
}

TEST_F(Db2SystemTables, AFailedCreationEndsTheRunBeforeTheTablesAfterIt) {
  auto& odbc = scripted_db2();
  db2test::expect_release_row(odbc, "103000");
  // The Spatial Extender's catalogue is there, the engine's settings table is not, and
  // its creation is refused.
  odbc.expect("SELECT srs_id FROM GISDB.DB2GSE.ST_SPATIAL_REFERENCE_SYSTEMS");
  odbc.expect("SELECT xycluster_tol FROM GISDB.VYR.SPATIAL_REFERENCE_AUX");
  odbc.fail_prepare("42S02", -204, "SPATIAL_REFERENCE_AUX is an undefined name");
  odbc.expect(
      "CREATE TABLE GISDB.VYR.SPATIAL_REFERENCE_AUX (srs_id INTEGER NOT NULL, object_flags INTEGER DEFAULT 0 NOT "
      "NULL, xycluster_tol FLOAT, zcluster_tol FLOAT, mcluster_tol FLOAT)");
  odbc.fail("42502", -551, "VYR does not have the privilege");
  const size_t mark = odbc.transactions().size();
  EXPECT_EQ(DB_instance_system_tables_create(inst_, nullptr), QO_FAILURE);
  // What the run made is taken back with its unit of work; the refusal stays the error.
  const std::string primary = std::to_string(primary_);
  // Two commits come first because the stored release is read in this run; over an empty database
  // that read does not happen and only the commit at the start of the unit of work appears.
  EXPECT_EQ(odbc.transactions().substr(mark), "commit " + primary + ";commit " + primary + ";rollback " + primary + ";");
  EXPECT_EQ(inst_->common.xerr.dbms_code, -551);
  EXPECT_NE(logged().find("ERROR in creating SPATIAL_REFERENCE table."), std::string::npos);
}

TEST_F(Db2SystemTables, ADatabaseWithoutTheSpatialExtenderIsNamedByItsCode) {
  auto& odbc = scripted_db2();
  odbc.expect("SELECT srs_id FROM GISDB.DB2GSE.ST_SPATIAL_REFERENCE_SYSTEMS");
  odbc.fail_prepare("42S02", -204, "ST_SPATIAL_REFERENCE_SYSTEMS is an undefined name");
  // Without the Extender's catalogue the check ends at its first probe: the script has no look at
  // SPATIAL_REFERENCE_AUX, and the result differs from the one for a missing column below.
  EXPECT_EQ(DB_instance_spatial_ref_table_exists(inst_), -163);
  // An older settings table gets its tolerances; a refused ALTER keeps the mark.
  odbc.expect("SELECT srs_id FROM GISDB.DB2GSE.ST_SPATIAL_REFERENCE_SYSTEMS");
  odbc.expect("SELECT xycluster_tol FROM GISDB.VYR.SPATIAL_REFERENCE_AUX");
  odbc.fail_prepare("42S22", -206, "XYCLUSTER_TOL is not valid");
  // SQLSTATE 42S22 with -206 says the table is there and the column is not. The check also
  // remembers this, and the upgrade calls below depend on it, so the order of the calls in this
  // test must be kept.
  EXPECT_EQ(DB_instance_spatial_ref_table_exists(inst_), QO_COLUMN_NOEXIST);
  const char* alter = "ALTER TABLE GISDB.VYR.SPATIAL_REFERENCE_AUX ADD COLUMN ";
  // Only the first ALTER is expected, as its refusal ends the upgrade. The next call starts again
  // with all three columns, which shows the mark was kept; the call after that sends nothing, as
  // success has cleared it.
  odbc.expect((std::string(alter) + "xycluster_tol FLOAT").c_str());
  odbc.fail("57011", -964, "log full");
  EXPECT_EQ(DB_instance_spatial_ref_table_upgrade(inst_), QO_DB_IO_ERROR);
  for (const char* column : {"xycluster_tol", "zcluster_tol", "mcluster_tol"})
    odbc.expect((std::string(alter) + column + " FLOAT").c_str());
  EXPECT_EQ(DB_instance_spatial_ref_table_upgrade(inst_), 0);
  EXPECT_EQ(DB_instance_spatial_ref_table_upgrade(inst_), 0) << "nothing is left to add";
  // A registry of an older release gets its wide view names.
  odbc.expect("SELECT imv_view_name FROM GISDB.VYR.TABLE_REGISTRY");
  // A width of 32 is the older layout. The check widens the column itself and still answers 0, so
  // it may change the schema although its name speaks of existence.
  odbc.column("IMV_VIEW_NAME", SQL_VARCHAR, 32, 0, true);
  odbc.expect("ALTER TABLE GISDB.VYR.TABLE_REGISTRY ALTER COLUMN imv_view_name SET DATA TYPE VARCHAR(128)");
  EXPECT_EQ(DB_instance_registry_table_exists(inst_), 0);
}

// Reports success with no groups, so the grantee list in the authority query is just PUBLIC and
// VYR and does not vary with the groups of the machine that runs the test.
int vyr_without_groups(const std::string&, std::vector<std::string>* groups) {
  groups->clear();
  return 0;
}

// Without registrations the new registry stays empty; with them every column of each
// registered table gets its row with DB2's marks (the row-id column's, a nullable
// column's and those of the column's SQL type), one commit after the table's rows. A
// table that cannot be described stops the fill and the new registry is dropped again.
TEST_F(Db2SystemTables, TheColumnRegistryIsFilledFromTheRegisteredTables) {
  auto& odbc = scripted_db2();
  // The replaced lookup outlives the test, so the previous one is put back at the end. The checks
  // in between are EXPECT and not ASSERT, which would return early and leave the replacement in
  // place for later tests.
  const vyr::db2::Db2GroupLookup before = vyr::db2::db_group_lookup_set(vyr_without_groups);
  const char* create =
      "CREATE TABLE GISDB.VYR.COLUMN_REGISTRY (database_name VARCHAR(32) NOT NULL, table_name VARCHAR(128) NOT NULL, "
      "owner VARCHAR(32) NOT NULL, column_name VARCHAR(32) NOT NULL, vyr_type INTEGER NOT NULL, column_size INTEGER, "
      "decimal_digits INTEGER, description VARCHAR(65), object_flags INTEGER NOT NULL, object_id INTEGER, CONSTRAINT "
      "colregistry_pk PRIMARY KEY (database_name, table_name, owner, column_name))";
  odbc.expect(create);
  odbc.expect("GRANT SELECT ON GISDB.VYR.COLUMN_REGISTRY TO PUBLIC");
  expect_count(odbc, "SELECT COUNT(*) FROM GISDB.VYR.TABLE_REGISTRY", "0");
  EXPECT_EQ(DB_instance_column_registry_table_create(inst_, nullptr), 0);

  for (bool described : {true, false}) {
    SCOPED_TRACE(described);
    odbc.expect(create);
    odbc.expect("GRANT SELECT ON GISDB.VYR.COLUMN_REGISTRY TO PUBLIC");
    expect_count(odbc, "SELECT COUNT(*) FROM GISDB.VYR.TABLE_REGISTRY", "1");
    // The administrator query is scripted in the first pass alone. Both passes list the
    // registrations in the same way, so the second has to rely on the answer already obtained;
    // swapping the passes would break the script.
    if (described) {
      odbc.expect(
          " SELECT COUNT ( * )  FROM SYSCAT.DBAUTH  WHERE DBADMAUTH = 'Y'  AND (GRANTEE IN ( 'PUBLIC' , 'VYR' ) OR   "
          "GRANTEE IN   (SELECT rl.rolename   FROM SYSCAT.ROLEAUTH rl   WHERE rl.GRANTEE = ?) )");
      odbc.binds({"VYR"});
      odbc.column("1", SQL_INTEGER, 10, 0, false);
      odbc.row({"1"});
    }
    odbc.expect(
        "SELECT registration_id,database_name,       table_name,owner,rowid_column,       description,object_flags,"
        "registration_date,       config_keyword,minimum_id,imv_view_name FROM GISDB.VYR.TABLE_REGISTRY ORDER BY "
        "registration_id");
    for (const char* c : {"REGISTRATION_ID", "DATABASE_NAME", "TABLE_NAME", "OWNER", "ROWID_COLUMN", "DESCRIPTION",
                          "OBJECT_FLAGS", "REGISTRATION_DATE", "CONFIG_KEYWORD", "MINIMUM_ID", "IMV_VIEW_NAME"})
      odbc.column(c, std::string(c) == "MINIMUM_ID" || std::string(c) == "REGISTRATION_ID" ? SQL_INTEGER : SQL_VARCHAR,
                  160, 0, true);
    odbc.row({"3", "GISDB", "PARCELS", "EDITOR1", "OBJECTID", nullptr, "3", "1700000000", nullptr, "1", nullptr});
    odbc.expect("SELECT * FROM GISDB.EDITOR1.PARCELS");
    // The registry table has been created and granted by now. Left in place empty, it would pass
    // the next existence probe and never be filled, so it is dropped, and the caller gets the
    // error of the table that could not be described.
    if (!described) {
      odbc.fail_prepare("42S02", -204, "PARCELS is an undefined name");
      odbc.expect("DROP TABLE GISDB.VYR.COLUMN_REGISTRY");
      EXPECT_EQ(DB_instance_column_registry_table_create(inst_, nullptr), QO_TABLE_NOEXIST);
      continue;
    }
    odbc.column("OBJECTID", SQL_INTEGER, 10, 0, false);
    odbc.column("CODE", SQL_WCHAR, 4, 0, true);
    odbc.column("BUILT", SQL_TYPE_DATE, 10, 0, true);
    const char* insert =
        "INSERT INTO GISDB.VYR.COLUMN_REGISTRY   (database_name, table_name, owner, column_name,   vyr_type, "
        "column_size, decimal_digits, description,   object_flags, object_id)  VALUES (?,?,?,?,?,?,?,?,?,?)";
    // The insert is expected once with three sets of binds: one statement prepared and then
    // executed for each column of PARCELS, on the connection of the unit of work.
    odbc.expect(insert);
    odbc.on_connection(primary_);
    // The flags are sums. The row-id column gets 3; CODE gets 67108864 + 4 and BUILT 4194304 + 4,
    // where the 4 is common to the nullable columns and the large part goes with the SQL type. The
    // size is the described one for OBJECTID and CODE, 10 and 4, but 0 for the date, although it
    // was described with 10.
    odbc.binds({"GISDB", "PARCELS", "EDITOR1", "OBJECTID", "11", "10", "<null>", "<null>", "3", "<null>"});
    odbc.binds({"GISDB", "PARCELS", "EDITOR1", "CODE", "5", "4", "<null>", "<null>", "67108868", "<null>"});
    odbc.binds({"GISDB", "PARCELS", "EDITOR1", "BUILT", "7", "0", "<null>", "<null>", "4194308", "<null>"});
    const size_t mark = odbc.transactions().size();
    EXPECT_EQ(DB_instance_column_registry_table_create(inst_, nullptr), 0);
    EXPECT_NE(odbc.transactions().substr(mark).find("commit " + std::to_string(primary_) + ";"), std::string::npos);
  }
  vyr::db2::db_group_lookup_set(before);
}

TEST_F(Db2SystemTables, TheLogFilePoolTableIsKeptWhenThereAndGrantedToRead) {
  auto& odbc = scripted_db2();
  const char* create =
      "CREATE TABLE GISDB.VYR.VYR_LOGFILE_POOL (table_id INTEGER NOT NULL, vyr_id INTEGER, CONSTRAINT logfile_pool_pk "
      "PRIMARY KEY (table_id))";
  for (bool there : {false, true}) {
    odbc.expect(create);
    // DB2's -601 for a table that is already there counts as success: the grant is still sent, the
    // call answers 0, and the instance's error code must be 0 again so that no caller takes the
    // refusal for a failure.
    if (there) odbc.fail("42710", -601, "VYR_LOGFILE_POOL already exists");
    odbc.expect("GRANT SELECT, REFERENCES ON GISDB.VYR.VYR_LOGFILE_POOL TO PUBLIC");
    // Then the pool is kept at its size (here none): its tables are listed.
    odbc.expect("SELECT TABNAME FROM SYSCAT.TABLES WHERE TABSCHEMA = 'VYR' AND TABNAME LIKE 'VYR\\_LOGPOOL\\_%' ESCAPE '\\'");
    // The listing has a column and no rows, an empty pool. As the size asked for is 0 as well, no
    // pool table is created or dropped.
    odbc.column("TABNAME", SQL_VARCHAR, 128, 0, false);
    EXPECT_EQ(DB_instance_logfile_pool_tables_create(inst_, nullptr, 0), 0) << odbc.faults();
    EXPECT_EQ(inst_->common.xerr.code, 0);
  }
  odbc.expect("SELECT table_id FROM GISDB.VYR.VYR_LOGFILE_POOL");
  odbc.fail_prepare("42S02", -204, "VYR_LOGFILE_POOL is an undefined name");
  EXPECT_EQ(DB_instance_logfile_pool_tables_exist(inst_, 4), QO_TABLE_NOEXIST);
}

TEST_F(Db2SystemTables, TheColumnRegistrysXmlColumnsTakeTheirSizeAndKindFromTheCatalogue) {
  auto& odbc = scripted_db2();
  // The correlation is used three times in the statement. Its place in the EXISTS condition
  // matters most: for a registry row without a catalogue column the subqueries would yield null,
  // and object_flags is declared NOT NULL.
  const std::string column =
      "FROM SYSCAT.COLUMNS c WHERE c.tabschema = cr.owner AND c.tabname = cr.table_name AND c.colname = "
      "cr.column_name";
  // For a row of type 10 with flags 4, an XML column ends with size 60000 and flags 132 (4 with
  // 128 set), and one of another type with size 0 and flags 68 (4 with 64 set). Setting bits with
  // BITOR makes a second run harmless.
  const std::string update =
      "UPDATE GISDB.VYR.COLUMN_REGISTRY cr SET column_size = (SELECT CASE WHEN c.typename = 'XML' THEN 60000 ELSE 0 "
      "END " + column + "), object_flags = (SELECT CASE WHEN c.typename = 'XML' THEN BITOR(cr.object_flags, 128) "
      "ELSE BITOR(cr.object_flags, 64) END " + column + ") WHERE cr.vyr_type = 10 AND EXISTS (SELECT 1 " + column +
      ")";
  odbc.expect(update.c_str());
  // ODBC answers an UPDATE that touches no row with SQL_NO_DATA and not with success, so the
  // upgrade has to accept that result as well.
  odbc.no_data();
  EXPECT_EQ(DB_instance_column_registry_table_upgrade(inst_, nullptr), 0) << "no XML column is no failure";
  odbc.expect(update.c_str());
  odbc.fail("42501", -551, "no privilege");
  EXPECT_EQ(DB_instance_column_registry_table_upgrade(inst_, nullptr), QO_NO_PERMISSIONS);
  EXPECT_NE(logged().find("error updating column sizes and object flags"), std::string::npos);
}

TEST_F(Db2SystemTables, TheCheckPreparesOneStatementOverEveryTable) {
  auto& odbc = scripted_db2();
  // The join is meant to be prepared and not run: DB2 resolves each name while preparing, so one
  // round trip covers all nineteen tables and no rows are read. LINEAGES_MODIFIED, SERVER_CONFIG,
  // VYR_LOGFILE_POOL and DBTUNE are in the list although the installation script above does not
  // probe them.
  odbc.expect(
      "SELECT 1 FROM GISDB.VYR.LAYERS, GISDB.DB2GSE.ST_SPATIAL_REFERENCE_SYSTEMS, GISDB.VYR.TABLE_REGISTRY, "
      "GISDB.VYR.VERSIONS, GISDB.DB2GSE.ST_GEOMETRY_COLUMNS, GISDB.VYR.RASTER_COLUMNS, GISDB.VYR.STATES, "
      "GISDB.VYR.STATE_LINEAGES, GISDB.VYR.LINEAGES_MODIFIED, GISDB.VYR.MVTABLES_MODIFIED, GISDB.VYR.METADATA, "
      "GISDB.VYR.LOCATORS, GISDB.VYR.SERVER_CONFIG, GISDB.VYR.COLUMN_REGISTRY, GISDB.VYR.VYR_XML_INDEX_TAGS, "
      "GISDB.VYR.VYR_LOGFILE_POOL, GISDB.VYR.DBTUNE, GISDB.VYR.vyr_layer_stats, GISDB.VYR.SPATIAL_REFERENCE_AUX");
  odbc.fail_prepare("42S02", -204, "VYR_LOGFILE_POOL is an undefined name");
  // A failure of the joint statement does not say through its result which table is absent, so it
  // is the general database error and not QO_TABLE_NOEXIST; the -204 kept in the instance's error
  // tells that a name was undefined.
  EXPECT_EQ(DB_instance_system_tables_exists(inst_), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, -204);
}

}  // namespace
