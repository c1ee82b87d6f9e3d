// The installation's system-table step on Informix: over an installed database every
// table is tested in the engine's order and nothing is written; a missing table is made
// where its turn comes (the lineage table rebuilt from the states the database holds);
// a creator that fails ends the run with the tables made before it kept, since Informix
// commits each one.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "xml_tables_ddl.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

// The trailing space is part of the expected text. A storage clause is appended right after it,
// giving "locators_uk) EXTENT SIZE 16 ...", and with a zeroed record the statement must arrive
// ending in that space.
constexpr const char* kLocatorsCreate =
    "CREATE TABLE VYRSCRIPT:vyr.locators (locator_id INTEGER NOT NULL, name VARCHAR(32) NOT NULL, owner VARCHAR(32) "
    "NOT NULL, category VARCHAR(32) NOT NULL, type INTEGER NOT NULL, description VARCHAR(64) NOT NULL, PRIMARY KEY "
    "(locator_id) CONSTRAINT locators_pk, UNIQUE (name,owner) CONSTRAINT locators_uk) ";
constexpr const char* kArchivesCreate =
    "CREATE TABLE VYRSCRIPT:vyr.vyr_archives (archiving_regid INTEGER NOT NULL, history_regid INTEGER NOT NULL, "
    "from_date VARCHAR(32) NOT NULL, to_date VARCHAR(32) NOT NULL, archive_date DATETIME YEAR TO SECOND NOT NULL, "
    "archive_flags BIGINT NOT NULL, PRIMARY KEY (archiving_regid) CONSTRAINT archives_pk, UNIQUE (history_regid) "
    "CONSTRAINT archives_uk, FOREIGN KEY (archiving_regid) REFERENCES VYRSCRIPT:vyr.table_registry "
    "(registration_id) CONSTRAINT archives_fk1, FOREIGN KEY (history_regid) REFERENCES "
    "VYRSCRIPT:vyr.table_registry (registration_id) CONSTRAINT archives_fk2) ";
// This asks for the root row (0, 0) through aggregates, so the query yields a row even when
// nothing matches: a count of 0 and a null maximum. A found root answers 1 and 0, as expect_step
// scripts it.
constexpr const char* kLineagesCheck =
    "SELECT count(*),max(lineage_name) FROM  VYRSCRIPT:vyr.state_lineages WHERE  lineage_name = 0 AND lineage_id = 0";
// LOWER folds the bound names inside the SQL, so the upper-case binds LINEAGE_ID_IDX and
// STATE_LINEAGES match catalogue names kept in lower case.
constexpr const char* kIndexLookup =
    "SELECT  COUNT(*) FROM systables tab, sysindexes idx WHERE tab.tabid = idx.tabid AND idxname = LOWER(?) AND "
    "tabname = LOWER(?) ";

// One test of the run, by the table (or the tables) it looks at, in the run's order.
enum class Step {
  // kStatesKnown and kStates send the same probe. They are two steps because the run asks for the
  // states table twice in a row, and the script needs an entry for both.
  kSpatialReferences, kLayers, kMetadata, kRasterColumns, kRegistry, kStatesKnown, kStates, kVersions, kModified,
  kLineages, kLocators, kXml, kColumnRegistry, kArchives, kLayerStats
};

// Fixture that writes the expected conversation in advance. The helpers append statements with
// their answers, a test then makes one call to DB_instance_system_tables_create, and the checks
// compare its code, log and transactions with the script. Order matters throughout, because an
// answer belongs to the statement scripted just before it.
class InformixSystemInstall : public ifxtest::Scripted {
 protected:
  void SetUp() override {
    Scripted::SetUp();
    // The release row is read only where the open found the engine's tables.
    open_ready("editor1", true);
    // The open sends statements of its own. Clearing them here lets a test's script start with the
    // installation's first statement.
    odbc_.reset();
  }
  // Zero means the first connection. A default argument cannot name the member first_, so the
  // choice is made in the body. A nonzero value is needed only where the run uses another
  // connection.
  void expect(const std::string& sql, int connection = 0) {
    odbc_.expect(sql.c_str());
    odbc_.on_connection(connection ? connection : first_);
  }
  void probe(const char* columns, const char* table) {
    expect(std::string("SELECT ") + columns + " FROM VYRSCRIPT:vyr." + table);
  }
  // The failure is attached to the statement scripted last, so this must directly follow the probe
  // it is meant for.
  void missing() { odbc_.fail_prepare("S0002", -206, "The specified table is not in the database."); }
  // The run's tests up to and including `last`, each finding its table as it should be
  // but for those in `absent`, which fail as missing tables (their creators scripted by
  // the case after the step's test).
  void expect_release() {
    expect("SELECT major, minor, bugfix, description, release, vyrsvr_rel_low FROM VYRSCRIPT:vyr.version");
    odbc_.row({"10", "3", "6", "Release 10.3.6", "103006", "93001"});
  }
  // A true `absent` fails the step's last probe, or the root check for the lineages. It has no
  // effect on the spatial reference, registry and XML steps, which return before it is looked at;
  // a test that wants one of those to fail scripts the probes itself.
  void expect_step(Step s, bool absent = false) {
    switch (s) {
      case Step::kSpatialReferences:
        // The two probes name columns that came with different layouts, so a table that exists but
        // is old fails one of them.
        probe("object_flags", "spatial_references");
        probe("xycluster_tol", "spatial_references");
        // The spatial extension's geometry columns, looked at and never made.
        probe("*", "geometry_columns");
        return;
      case Step::kLayers: probe("*", "layers"); break;
      case Step::kMetadata: probe("object_database", "metadata"); break;
      case Step::kRasterColumns: probe("*", "raster_columns"); break;
      case Step::kRegistry:
        probe("imv_view_name", "table_registry");
        // The reported width matters as well as the column's presence: 128 is wide enough, while a
        // narrower column would make the registry check send an ALTER.
        odbc_.column("imv_view_name", SQL_VARCHAR, 128, 0, true);
        return;
      case Step::kStatesKnown:
      case Step::kStates: probe("*", "states"); break;
      case Step::kVersions: probe("*", "versions"); break;
      case Step::kModified: probe("*", "mvtables_modified"); break;
      case Step::kLineages:
        expect(kLineagesCheck);
        // With the table missing, the index lookup and the trigger drop are not sent; the
        // creator's statements come next instead.
        if (absent) return missing();
        odbc_.row({"1", "0"});
        // The lookup runs on the second connection, and the trigger drop after it is back on the
        // first.
        expect(kIndexLookup, first_ + 1);
        odbc_.binds({"LINEAGE_ID_IDX", "STATE_LINEAGES"});
        odbc_.row({"1"});
        expect("DROP TRIGGER VYR_LINEAGE_DELETE");
        return;
      case Step::kLocators: probe("*", "locators"); break;
      case Step::kXml:
        probe("*", "vyr_xml_index_tags");
        probe("*", "vyr_xml_indexes");
        // The columns table is probed by xflags and not by "*", so a table without that column
        // fails here although it exists.
        probe("xflags", "vyr_xml_columns");
        return;
      case Step::kColumnRegistry: probe("*", "column_registry"); break;
      case Step::kArchives: probe("*", "vyr_archives"); break;
      case Step::kLayerStats: probe("*", "vyr_layer_stats"); break;
    }
    if (absent) missing();
  }
  // make_unique value-initializes the record, so its slots are empty until a test fills them.
  std::unique_ptr<DB_SYSTAB_STORAGE_CONFIG> st_ = std::make_unique<DB_SYSTAB_STORAGE_CONFIG>();
};

// This order is the contract under test and follows the dependencies. Lineages come after states
// because a rebuild reads them, and archives after the registry because their foreign keys refer
// to it. Moving an entry changes the script of the tests that walk the list.
constexpr Step kAll[] = {Step::kSpatialReferences, Step::kLayers,   Step::kMetadata,       Step::kRasterColumns,
                         Step::kRegistry,          Step::kStatesKnown, Step::kStates,      Step::kVersions,
                         Step::kModified,          Step::kLineages, Step::kLocators,       Step::kXml,
                         Step::kColumnRegistry,    Step::kArchives, Step::kLayerStats};

TEST_F(InformixSystemInstall, AnInstalledDatabaseIsTestedTableByTableAndNothingIsWritten) {
  expect_release();
  for (Step s : kAll) expect_step(s);
  EXPECT_EQ(DB_instance_system_tables_create(inst_, st_.get()), 0);
  // The return code alone would not show a statement that differed from the script; the empty
  // fault text does.
  EXPECT_EQ(odbc_.faults(), "");
}

TEST_F(InformixSystemInstall, MissingTablesAreMadeInTheirTurnWithTheRecordsStorageClause) {
  // A record read from DBTUNE: the general clause ends each CREATE.
  st_->state = DB_SYSTAB_STORAGE_FILLED;
  // The text counts only because the state above is FILLED. The copy is bounded by the slot's
  // length.
  vyr::core::wcopy(st_->text[DB_SYSTAB_B_STORAGE], DB_SYSTAB_STORAGE_TEXT_LEN, u"EXTENT SIZE 16 NEXT SIZE 16 LOCK MODE ROW");
  expect_release();
  for (Step s : kAll) {
    // Two absent tables with other steps between them show that the run goes on testing after it
    // has made one.
    const bool absent = s == Step::kLocators || s == Step::kArchives;
    expect_step(s, absent);
    // The creator's statements go between this step's probe and the next step's, which is what
    // pins the creation to the table's turn.
    if (s == Step::kLocators) {
      expect(std::string(kLocatorsCreate) + "EXTENT SIZE 16 NEXT SIZE 16 LOCK MODE ROW");
      expect("GRANT SELECT ON VYRSCRIPT:vyr.locators TO PUBLIC");
    } else if (s == Step::kArchives) {
      expect(std::string(kArchivesCreate) + "EXTENT SIZE 16 NEXT SIZE 16 LOCK MODE ROW");
      expect("GRANT SELECT ON VYRSCRIPT:vyr.vyr_archives TO PUBLIC");
    }
  }
  EXPECT_EQ(DB_instance_system_tables_create(inst_, st_.get()), 0);
  EXPECT_NE(log_text().find("LOCATORS table created..."), std::string::npos);
  EXPECT_NE(log_text().find("ARCHIVES table created..."), std::string::npos);
}

TEST_F(InformixSystemInstall, AMissingLineageTableIsRebuiltFromTheStatesTheDatabaseHolds) {
  expect_release();
  for (Step s : kAll) {
    expect_step(s, s == Step::kLineages);
    if (s != Step::kLineages) continue;
    // The states exist: the rows are the lineages their names say, not the root alone.
    expect("SELECT state_id, parent_state_id, lineage_name FROM VYRSCRIPT:vyr.states ORDER BY state_id");
    for (const char* c : {"state_id", "parent_state_id", "lineage_name"}) odbc_.column(c, SQL_BIGINT, 19, 0, false);
    // Both states carry lineage name 0, so the rebuild must write the pairs (0, 0) and (0, 1), the
    // state's id being the lineage_id. A root-only fill would stop after the first pair.
    odbc_.row({"0", "0", "0"});
    odbc_.row({"1", "0", "0"});
    expect("CREATE TABLE VYRSCRIPT:vyr.state_lineages   (lineage_name    BIGINT NOT NULL,   lineage_id      BIGINT "
           "NOT NULL,   PRIMARY KEY (lineage_name,lineage_id)    CONSTRAINT lineage_pks ) ");
    expect("GRANT SELECT ON VYRSCRIPT:vyr.state_lineages TO PUBLIC");
    // One statement with two sets of binds: the INSERT is scripted once and executed for both
    // rows.
    expect("INSERT INTO vyr.state_lineages (lineage_name,         lineage_id) VALUES (?,?)");
    odbc_.binds({"0", "0"});
    odbc_.binds({"0", "1"});
    // The index is made last, after the rows are in.
    expect("CREATE INDEX lineage_id_idx ON state_lineages ( lineage_id ) ");
  }
  EXPECT_EQ(DB_instance_system_tables_create(inst_, st_.get()), 0);
}

TEST_F(InformixSystemInstall, AFailingCreatorEndsTheRunAndKeepsTheTablesMadeBeforeIt) {
  expect_release();
  for (Step s : kAll) {
    expect_step(s, s == Step::kLocators || s == Step::kArchives);
    if (s == Step::kLocators) {
      // A zeroed record: the statement ends after its last constraint.
      expect(kLocatorsCreate);
      expect("GRANT SELECT ON VYRSCRIPT:vyr.locators TO PUBLIC");
    } else if (s == Step::kArchives) {
      expect(kArchivesCreate);
      // The refusal belongs to the CREATE, so no GRANT is scripted after it.
      odbc_.fail("42000", -273, "No permission to create the table.");
      // Leaving the loop keeps the layer statistics step out of the script, so a run that carried
      // on would send a statement nobody expects.
      break;
    }
  }
  // The run answers with the general failure code, not with the one that belongs to native error
  // -273.
  EXPECT_EQ(DB_instance_system_tables_create(inst_, st_.get()), QO_FAILURE);
  EXPECT_NE(log_text().find("ERROR in creating ARCHIVES table."), std::string::npos);
  // Nothing after the failure and nothing taken back: the locators stay for the next run.
  EXPECT_EQ(odbc_.faults(), "");
  EXPECT_EQ(odbc_.transactions().find("rollback"), std::string::npos);
}

TEST_F(InformixSystemInstall, AnOldXmlColumnsTableSendsTheRunToTheXmlCreatorWhichAddsXflags) {
  expect_release();
  for (Step s : kAll) {
    // The XML step is scripted by hand because expect_step cannot make its last probe fail.
    if (s != Step::kXml) {
      expect_step(s);
      continue;
    }
    probe("*", "vyr_xml_index_tags");
    probe("*", "vyr_xml_indexes");
    probe("xflags", "vyr_xml_columns");
    odbc_.fail_prepare("S0022", -217, "Column (xflags) not found in any table in the query.");
    // What exists is passed over and granted again; only the column is added.
    expect(ifxtest::kXmlIndexesCreate);
    // Since this table exists, its unique index is not tried, and the grant follows at once.
    odbc_.fail("S0001", -310, "Table (vyr.vyr_xml_indexes) already exists in database.");
    expect("GRANT SELECT ON VYRSCRIPT:vyr.vyr_xml_indexes TO PUBLIC");
    expect(ifxtest::kXmlTagsCreate);
    odbc_.fail("S0001", -310, "Table (vyr.vyr_xml_index_tags) already exists in database.");
    expect("CREATE INDEX xml_tag_uk1 ON VYRSCRIPT:vyr.vyr_xml_index_tags (tag_name) ");
    odbc_.fail("S0011", -316, "Index (xml_tag_uk1) already exists in database.");
    expect("CREATE INDEX xml_tag_uk2 ON VYRSCRIPT:vyr.vyr_xml_index_tags (tag_alias) ");
    odbc_.fail("S0011", -316, "Index (xml_tag_uk2) already exists in database.");
    expect("GRANT SELECT ON VYRSCRIPT:vyr.vyr_xml_index_tags TO PUBLIC");
    expect(ifxtest::kXmlColumnsCreate);
    odbc_.fail("S0001", -310, "Table (vyr.vyr_xml_columns) already exists in database.");
    // The creator probes xflags again for itself and does not rely on the run's test, so the same
    // failure is scripted twice.
    probe("xflags", "vyr_xml_columns");
    odbc_.fail_prepare("S0022", -217, "Column (xflags) not found in any table in the query.");
    expect("ALTER TABLE VYRSCRIPT:vyr.vyr_xml_columns ADD xflags INTEGER DEFAULT 0");
    expect("GRANT SELECT ON VYRSCRIPT:vyr.vyr_xml_columns TO PUBLIC");
  }
  EXPECT_EQ(DB_instance_system_tables_create(inst_, st_.get()), 0);
}

TEST_F(InformixSystemInstall, ATestThatCannotReadTheCatalogueStopsTheRunWithItsCode) {
  expect_release();
  expect_step(Step::kSpatialReferences);
  expect_step(Step::kLayers);
  // This native error means neither a missing table nor a missing column, so no creator may be
  // tried. The run stops and hands back the test's own code.
  odbc_.fail_prepare("HY000", -908, "Attempt to connect to database server failed.");
  EXPECT_EQ(DB_instance_system_tables_create(inst_, st_.get()), QO_DB_IO_ERROR);
  EXPECT_NE(log_text().find("Unable to verify the existence of the LAYERS table"), std::string::npos);
}

TEST_F(InformixSystemInstall, ADatabaseWithoutTheSpatialExtensionGetsNoTables) {
  expect_release();
  // The missing table is already the answer to the first probe, so the xycluster_tol probe is not
  // sent. The creator then gives -163 without any SQL; the log keeps that number while the caller
  // gets QO_FAILURE.
  probe("object_flags", "spatial_references");
  missing();
  EXPECT_EQ(DB_instance_system_tables_create(inst_, st_.get()), QO_FAILURE);
  EXPECT_NE(log_text().find("ERROR in creating SPATIAL_REFERENCE table. Error: -163"), std::string::npos);
}

}  // namespace
