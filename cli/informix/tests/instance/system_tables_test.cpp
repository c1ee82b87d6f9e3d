// The engine's system tables on Informix: each CREATE as written with a zeroed and with a
// DBTUNE storage record, the grants that follow it, the objects a second run meets
// passed over, the upgrades of older layouts run only where the layout asks, and a
// storage clause that could add a statement refused before anything is sent.
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "xml_tables_ddl.h"
#include "catalog/ifx_storage_clause.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using ifxtest::kXmlColumnsCreate;
using ifxtest::kXmlIndexesCreate;
using ifxtest::kXmlTagsCreate;

// The text ends in a space so that a storage clause can follow the closing parenthesis directly.
constexpr const char* kMetadataCreate =
    "CREATE TABLE VYRSCRIPT:vyr.metadata (record_id integer NOT NULL, object_name VARCHAR(160) NOT NULL, "
    "object_database VARCHAR(32), object_owner VARCHAR(32) NOT NULL, object_type INTEGER NOT NULL, class_name "
    "VARCHAR(32), property VARCHAR(32), prop_value VARCHAR(255), description VARCHAR(65), creation_date DATETIME "
    "YEAR TO SECOND NOT NULL, PRIMARY KEY (record_id) CONSTRAINT metadata_pk) ";

// Makes a record with empty slots and the given state. The caller owns it and lends the raw
// pointer to the creators for the length of a call.
std::unique_ptr<DB_SYSTAB_STORAGE_CONFIG> storage(int16_t state) {
  auto st = std::make_unique<DB_SYSTAB_STORAGE_CONFIG>();
  st->state = state;
  return st;
}

// Overwrites one slot and leaves the state alone, so a slot can be filled in a record whose state
// says it was not read. Passing an empty text clears the slot again.
void set_slot(DB_SYSTAB_STORAGE_CONFIG* st, int slot, const char16_t* text) {
  vyr::core::wcopy(st->text[slot], DB_SYSTAB_STORAGE_TEXT_LEN, text);
}

// Fixture for calling the creators, checks and upgrades one at a time on an open instance. A test
// scripts the statements and answers in the order they are to be sent, makes the call, then
// compares the transaction text with commits(n). Calling reset between parts starts a new script
// and a new transaction text, but the instance keeps its state.
class InformixSystemTables : public ifxtest::Scripted {
 protected:
  // The instance is opened without the engine's tables being found, so a test that needs the
  // release row sets inst_->system_tables itself. The reset drops what the open sent.
  void SetUp() override {
    Scripted::SetUp();
    open_ready();
    odbc_.reset();
  }
  // Ties the statement to the first connection. Failures, rows and binds given afterwards belong
  // to it until the next statement is scripted.
  void expect(const std::string& sql) {
    odbc_.expect(sql.c_str());
    odbc_.on_connection(first_);
  }
  void expect_grant(const char* table) { expect(std::string("GRANT SELECT ON VYRSCRIPT:vyr.") + table + " TO PUBLIC"); }
  // Scripts the driver's answer to one type question: a single TYPE_NAME row, whose text the
  // creator then puts into its DDL.
  void expect_types(int type, const char* name) {
    odbc_.expect_type_info(type);
    odbc_.on_connection(first_);
    odbc_.column("TYPE_NAME", SQL_WVARCHAR, 128, 0, false);
    odbc_.row({name});
  }
  // Builds the whole expected transaction text, not just a count. With first_ equal to 1,
  // commits(2) is "commit 1;commit 1;", so a rollback or a commit on another connection also makes
  // the comparison fail. Zero gives an empty text.
  std::string commits(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += "commit " + std::to_string(first_) + ";";
    return out;
  }
  // The release read: a row of `release`, or the read failing as scripted after it.
  void expect_release(const char* release) {
    // The row's values follow the order of the selected columns; only the fifth, the release,
    // varies between tests.
    expect("SELECT major, minor, bugfix, description, release, vyrsvr_rel_low FROM VYRSCRIPT:vyr.version");
    odbc_.row({"10", "3", "0", "Release 10.3", release, "100000"});
  }
};

// The driver's type names are kept for the whole process: the one case that asks them.
class InformixSystemTablesTypes : public InformixSystemTables {};

// One creator whose work is just a CREATE TABLE and a read grant. The columns text is what stands
// between the parentheses, so the test can build the statement around it in the same form for all
// cases.
struct SimpleTable {
  int (*create)(DB_INSTANCE*, const DB_SYSTAB_STORAGE_CONFIG*);
  const char* table;
  const char* columns;
  int commits;  // the CREATE commits like the grant ((1, 1) and (1, 3) alike)
};

// The creators in the list share one shape: CREATE, grant, and a commit after both. A creator that
// also makes an index, inserts a row or asks for type names does not fit the list and has its own
// test.
TEST_F(InformixSystemTables, EachTableIsCreatedWithItsConstraintsAndGrantedToPublicForReading) {
  const SimpleTable cases[] = {
      {DB_instance_rascol_table_create, "raster_columns",
       "rastercolumn_id INTEGER NOT NULL, description VARCHAR(65), database_name VARCHAR(32) NOT NULL, owner "
       "VARCHAR(32) NOT NULL, table_name VARCHAR(128) NOT NULL, raster_column VARCHAR(128) NOT NULL, cdate INTEGER "
       "NOT NULL, config_keyword VARCHAR(32), minimum_id INTEGER, base_rastercolumn_id INTEGER NOT NULL, "
       "rastercolumn_mask INTEGER NOT NULL, srid INTEGER, UNIQUE (rastercolumn_id) CONSTRAINT rascol_uk, PRIMARY "
       "KEY (owner, table_name, raster_column) CONSTRAINT rascol_pk, FOREIGN KEY (srid) REFERENCES "
       "spatial_references (srid) CONSTRAINT rascol_fk",
       2},
      {DB_instance_registry_table_create, "table_registry",
       "registration_id INTEGER NOT NULL, database_name VARCHAR(32) NOT NULL, owner VARCHAR(32) NOT NULL, "
       "table_name VARCHAR(128) NOT NULL, rowid_column VARCHAR(32), description VARCHAR(65), object_flags INTEGER "
       "NOT NULL, registration_date INTEGER NOT NULL, config_keyword VARCHAR(32), minimum_id BIGINT, imv_view_name "
       "VARCHAR(128), PRIMARY KEY (registration_id) CONSTRAINT registry_pk, UNIQUE "
       "(database_name,table_name,owner) CONSTRAINT registry_uk2",
       2},
      {DB_instance_vyrlocators_table_create, "locators",
       "locator_id INTEGER NOT NULL, name VARCHAR(32) NOT NULL, owner VARCHAR(32) NOT NULL, category VARCHAR(32) "
       "NOT NULL, type INTEGER NOT NULL, description VARCHAR(64) NOT NULL, PRIMARY KEY (locator_id) CONSTRAINT "
       "locators_pk, UNIQUE (name,owner) CONSTRAINT locators_uk",
       2},
      {DB_instance_dbtune_table_create, "dbtune",
       "keyword VARCHAR(32) NOT NULL, parameter_name VARCHAR(32) NOT NULL, config_string CHAR(2048), UNIQUE "
       "(keyword,parameter_name) CONSTRAINT dbtune_uk",
       2},
      {DB_instance_svr_config_tables_create, "server_config",
       "prop_name VARCHAR(32) NOT NULL, char_prop_value CHAR(512), num_prop_value INTEGER, UNIQUE (prop_name) "
       "CONSTRAINT server_config_uk",
       2},
      {DB_instance_archives_table_create, "vyr_archives",
       "archiving_regid INTEGER NOT NULL, history_regid INTEGER NOT NULL, from_date VARCHAR(32) NOT NULL, to_date "
       "VARCHAR(32) NOT NULL, archive_date DATETIME YEAR TO SECOND NOT NULL, archive_flags BIGINT NOT NULL, "
       "PRIMARY KEY (archiving_regid) CONSTRAINT archives_pk, UNIQUE (history_regid) CONSTRAINT archives_uk, "
       "FOREIGN KEY (archiving_regid) REFERENCES VYRSCRIPT:vyr.table_registry (registration_id) CONSTRAINT "
       "archives_fk1, FOREIGN KEY (history_regid) REFERENCES VYRSCRIPT:vyr.table_registry (registration_id) "
       "CONSTRAINT archives_fk2",
       2},
  };
  auto zeroed = storage(DB_SYSTAB_STORAGE_EMPTY);
  // A clause in a record not read from DBTUNE is not appended.
  set_slot(zeroed.get(), DB_SYSTAB_B_STORAGE, u"EXTENT SIZE 16");
  for (const SimpleTable& c : cases) {
    SCOPED_TRACE(c.table);
    // With the record's state EMPTY the statement must end at the space after the parenthesis,
    // although the general slot holds a clause. The state decides, not the text.
    expect(std::string("CREATE TABLE VYRSCRIPT:vyr.") + c.table + " (" + c.columns + ") ");
    expect_grant(c.table);
    EXPECT_EQ(c.create(inst_, zeroed.get()), 0);
    EXPECT_EQ(odbc_.transactions(), commits(c.commits));
    // The transaction text builds up across calls, so it is cleared before the next table's
    // commits are compared.
    odbc_.reset();
  }
}

// Three slots are filled with different texts, so a creator that took a clause from the wrong slot
// would send a visibly different statement. Metadata takes the general slot; the modified table
// and its index take one each.
TEST_F(InformixSystemTables, ADbtuneRecordAppendsEachTablesOwnSlot) {
  auto st = storage(DB_SYSTAB_STORAGE_FILLED);
  set_slot(st.get(), DB_SYSTAB_B_STORAGE, u"EXTENT SIZE 16 NEXT SIZE 16 LOCK MODE ROW");
  set_slot(st.get(), DB_SYSTAB_MVTABLES_MODIFIED_TABLE, u"IN dbs1 EXTENT SIZE 32 LOCK MODE ROW");
  set_slot(st.get(), DB_SYSTAB_MVTABLES_MODIFIED_INDEX, u"FILLFACTOR 90");
  expect(std::string(kMetadataCreate) + "EXTENT SIZE 16 NEXT SIZE 16 LOCK MODE ROW");
  expect_grant("metadata");
  EXPECT_EQ(DB_instance_metadata_table_create(inst_, st.get()), 0);
  // Without this reset the metadata commits would be counted in the three expected below.
  odbc_.reset();

  expect("CREATE TABLE VYRSCRIPT:vyr.mvtables_modified (state_id BIGINT NOT NULL, registration_id INTEGER NOT "
         "NULL) IN dbs1 EXTENT SIZE 32 LOCK MODE ROW");
  // The leading space and the double space before the column list belong to the statement as sent.
  expect(" CREATE INDEX mvtables_mod_ix ON VYRSCRIPT:vyr.mvtables_modified  (state_id,registration_id) FILLFACTOR "
         "90");
  expect_grant("mvtables_modified");
  EXPECT_EQ(DB_instance_modified_table_create(inst_, st.get()), 0);
  // Three commits: the table, the index and the grant.
  EXPECT_EQ(odbc_.transactions(), commits(3));
  odbc_.reset();

  // The index failing ends the create before the grant, with its own code.
  expect("CREATE TABLE VYRSCRIPT:vyr.mvtables_modified (state_id BIGINT NOT NULL, registration_id INTEGER NOT "
         "NULL) IN dbs1 EXTENT SIZE 32 LOCK MODE ROW");
  expect(" CREATE INDEX mvtables_mod_ix ON VYRSCRIPT:vyr.mvtables_modified  (state_id,registration_id) FILLFACTOR "
         "90");
  // The table has been created by now, yet an existing index still ends this creator. The XML
  // creator, by contrast, passes over the same native error for its tag indexes.
  odbc_.fail("S0011", -316, "Index (mvtables_mod_ix) already exists in database.");
  EXPECT_EQ(DB_instance_modified_table_create(inst_, st.get()), QO_INDEX_EXISTS);
  // The caller learns of the failure from the return code alone, because the instance's error
  // record stays at zero here.
  EXPECT_EQ(inst_->common.xerr.dbms_code, 0) << "the index's failure is not recorded";
}

// The parts of this test depend on their order. The first call finds no type name, the second asks
// for the names and fills the process-wide store, and the third uses the store without asking.
// Running another case that asks for the names earlier in the same process would upset the script.
TEST_F(InformixSystemTablesTypes, LayersAndTheirStatisticsTakeTheDriversTypeNames) {
  // A type the driver lacks writes no DDL (and is asked again next time).
  odbc_.expect_type_info(SQL_INTEGER);
  odbc_.on_connection(first_);
  // The result has its column but no row, which is how a type the driver does not offer looks to
  // the creator.
  odbc_.column("TYPE_NAME", SQL_WVARCHAR, 128, 0, false);
  auto zeroed = storage(DB_SYSTAB_STORAGE_EMPTY);
  EXPECT_EQ(DB_instance_layers_table_create(inst_, zeroed.get()), QO_INVALID_COLUMN_TYPE);
  // The creator gives up at the first type without a name: the other types are not asked for and
  // no CREATE is sent.
  EXPECT_EQ(odbc_.statements(), "SQLGetTypeInfo(4)\n");
  odbc_.reset();

  // The four questions come in this order, and their answers can be followed into the statement
  // below: "integer" in layer_id, "varchar" in description, "float" in minx and "int8" in
  // minimum_id. For varchar the creator adds the length itself, as in "varchar (65)".
  expect_types(SQL_INTEGER, "integer");
  expect_types(SQL_VARCHAR, "varchar");
  expect_types(SQL_DOUBLE, "float");
  odbc_.expect_type_info(-114);
  odbc_.on_connection(first_);
  odbc_.column("TYPE_NAME", SQL_WVARCHAR, 128, 0, false);
  odbc_.row({"int8"});
  expect("CREATE TABLE layers (layer_id integer NOT NULL, description varchar (65), database_name varchar (32) NOT "
         "NULL, owner varchar (32) NOT NULL, table_name varchar (128) NOT NULL, spatial_column varchar (128) NOT "
         "NULL, eflags integer NOT NULL, layer_mask integer NOT NULL, minx float NOT NULL, miny float NOT NULL, "
         "maxx float NOT NULL, maxy float NOT NULL, minz float DEFAULT NULL, maxz float DEFAULT NULL, minm float "
         "DEFAULT NULL, maxm float DEFAULT NULL, cdate integer NOT NULL, layer_config varchar (32), "
         "optimal_array_size integer, stats_date integer, minimum_id int8, srid integer NOT NULL, base_layer_id "
         "integer NOT NULL, secondary_srid integer, PRIMARY KEY (database_name,owner,table_name,spatial_column) "
         "CONSTRAINT layers_pk, UNIQUE (layer_id) CONSTRAINT layers_uk1, UNIQUE (database_name, owner, table_name) "
         "CONSTRAINT layers_uk2, FOREIGN KEY (srid) REFERENCES VYRSCRIPT:vyr.spatial_references (srid) CONSTRAINT "
         "spatial_ref_fk, FOREIGN KEY (secondary_srid) REFERENCES VYRSCRIPT:vyr.spatial_references (srid) "
         "CONSTRAINT spatial_ref_sfk) ");
  // The revoke has to come before the grant. The other way round it would take away the read right
  // just given.
  expect("revoke all on VYRSCRIPT:vyr.layers from public");
  expect("grant select on VYRSCRIPT:vyr.layers to public");
  EXPECT_EQ(DB_instance_layers_table_create(inst_, zeroed.get()), 0);
  // Three commits: the CREATE, the revoke and the grant. The type questions add none.
  EXPECT_EQ(odbc_.transactions(), commits(3));
  odbc_.reset();

  // The names are the process's now.
  expect("CREATE TABLE VYRSCRIPT:vyr.vyr_layer_stats (layer_id integer NOT NULL, version_id integer, minx float NOT "
         "NULL, miny float NOT NULL, maxx float NOT NULL, maxy float NOT NULL, minz float, minm float, maxz float, "
         "maxm float, total_features int8 NOT NULL, total_points int8 NOT NULL, last_analyzed DATETIME YEAR TO "
         "SECOND NOT NULL, FOREIGN KEY (layer_id) REFERENCES VYRSCRIPT:vyr.layers (layer_id) ON DELETE CASCADE "
         "CONSTRAINT layerid_fk, FOREIGN KEY (version_id) REFERENCES VYRSCRIPT:vyr.versions (version_id) ON DELETE "
         "CASCADE CONSTRAINT versionid_fk, UNIQUE (layer_id, version_id) CONSTRAINT layer_stats_uk) ");
  expect_grant("vyr_layer_stats");
  // No type question is scripted for this call, so the names in the statement must come from those
  // kept by the layers creator.
  EXPECT_EQ(DB_instance_layer_stats_table_create(inst_, zeroed.get()), 0);
}

// Guards the point where configuration text enters DDL. The clause check is tested directly and
// then through two creators, one for each index slot, to show that they consult it before sending
// anything.
TEST_F(InformixSystemTables, AStorageClauseThatCouldAddAStatementIsRefusedBeforeAnySql) {
  // The refused texts differ in kind: a semicolon, a line comment, an unclosed quote, an unclosed
  // parenthesis, a brace comment, a second statement without any separator, and a block comment.
  for (const char16_t* bad : {u"EXTENT SIZE 16; DROP TABLE vyr.layers", u"LOCK MODE ROW -- the rest",
                              u"IN 'dbs1", u"FILLFACTOR (90", u"IN dbs1 { hidden }",
                              u"LOCK MODE ROW GRANT DBA TO PUBLIC", u"IN dbs1 /* x */"}) {
    SCOPED_TRACE(vyr::core::narrow(bad));
    auto st = storage(DB_SYSTAB_STORAGE_FILLED);
    set_slot(st.get(), DB_SYSTAB_MVTABLES_MODIFIED_INDEX, bad);
    EXPECT_FALSE(vyr::informix::db_storage_clause_ok(bad));
    // The bad text sits in the index slot, yet the table's CREATE must not be sent either. The
    // creator therefore has to check its clauses before its first statement, or a table without
    // its index would be left behind.
    EXPECT_EQ(DB_instance_modified_table_create(inst_, st.get()), QO_INVALID_PARAM_VALUE);
    // Emptying this slot leaves the XML tag slot as the only bad one, so the next refusal can come
    // from nowhere else.
    set_slot(st.get(), DB_SYSTAB_MVTABLES_MODIFIED_INDEX, u"");
    set_slot(st.get(), DB_SYSTAB_XML_INDEX_TAGS_INDEX, bad);
    EXPECT_EQ(DB_instance_xml_tables_create(inst_, st.get()), QO_INVALID_PARAM_VALUE);
  }
  // There is no reset in the loop, so this covers both creators over all the refused texts.
  EXPECT_EQ(odbc_.statements(), "");
  // These look like the refused texts but are valid: a semicolon inside a quoted name, a single
  // minus in "-1" that starts no comment, and parentheses that close. The empty text is accepted
  // too, since a slot may be unset.
  for (const char16_t* good : {u"", u"EXTENT SIZE 16 NEXT SIZE 16 LOCK MODE ROW", u"FILLFACTOR 90",
                               u"FRAGMENT BY ROUND ROBIN IN dbs1, dbs2", u"IN \"dbs;1\" EXTENT SIZE 32",
                               u"PUT s IN (sbsp1) (LOG)", u"FRAGMENT BY EXPRESSION (a = -1) IN dbs1"})
    EXPECT_TRUE(vyr::informix::db_storage_clause_ok(good)) << vyr::core::narrow(good);
}

// Three runs over one record: a fresh creation, a repeat where the tables exist in an older
// layout, and a refusal. Together they show which native errors the creator passes over and which
// end it.
TEST_F(InformixSystemTables, XmlTablesCreatedTwiceGrantAgainAndAnOldColumnsTableGainsXflags) {
  auto st = storage(DB_SYSTAB_STORAGE_FILLED);
  set_slot(st.get(), DB_SYSTAB_XML_INDEX_TAGS_INDEX, u"FILLFACTOR 90");
  expect(kXmlIndexesCreate);
  // The clause in the tags index slot is not used here. It goes to the two tag indexes only.
  expect("CREATE UNIQUE INDEX xml_indexes_uk on VYRSCRIPT:vyr.vyr_xml_indexes (owner, index_name)");
  expect_grant("vyr_xml_indexes");
  expect(kXmlTagsCreate);
  expect("CREATE INDEX xml_tag_uk1 ON VYRSCRIPT:vyr.vyr_xml_index_tags (tag_name) FILLFACTOR 90");
  expect("CREATE INDEX xml_tag_uk2 ON VYRSCRIPT:vyr.vyr_xml_index_tags (tag_alias) FILLFACTOR 90");
  expect_grant("vyr_xml_index_tags");
  expect(kXmlColumnsCreate);
  expect_grant("vyr_xml_columns");
  ASSERT_EQ(DB_instance_xml_tables_create(inst_, st.get()), 0);
  // Nine commits: three tables, three indexes and three grants.
  EXPECT_EQ(odbc_.transactions(), commits(9));
  odbc_.reset();

  // The second run: every object exists; the unique key is not tried again, the grants
  // are, and the columns table of an older release gets xflags.
  expect(kXmlIndexesCreate);
  // The existing table lets the creator skip the unique index and go straight to the grant. The
  // tag indexes below are tried again even though their table exists.
  odbc_.fail("S0001", -310, "Table (vyr.vyr_xml_indexes) already exists in database.");
  expect_grant("vyr_xml_indexes");
  expect(kXmlTagsCreate);
  odbc_.fail("S0001", -310, "Table (vyr.vyr_xml_index_tags) already exists in database.");
  expect("CREATE INDEX xml_tag_uk1 ON VYRSCRIPT:vyr.vyr_xml_index_tags (tag_name) FILLFACTOR 90");
  odbc_.fail("S0011", -316, "Index (xml_tag_uk1) already exists in database.");
  expect("CREATE INDEX xml_tag_uk2 ON VYRSCRIPT:vyr.vyr_xml_index_tags (tag_alias) FILLFACTOR 90");
  odbc_.fail("S0011", -316, "Index (xml_tag_uk2) already exists in database.");
  expect_grant("vyr_xml_index_tags");
  expect(kXmlColumnsCreate);
  odbc_.fail("S0001", -310, "Table (vyr.vyr_xml_columns) already exists in database.");
  // The column is probed only when the CREATE found the table already there. In the first run the
  // new table has xflags from the start and no probe is sent.
  expect("SELECT xflags FROM VYRSCRIPT:vyr.vyr_xml_columns");
  odbc_.fail_prepare("S0022", -217, "Column (xflags) not found in any table in the query.");
  expect("ALTER TABLE VYRSCRIPT:vyr.vyr_xml_columns ADD xflags INTEGER DEFAULT 0");
  expect_grant("vyr_xml_columns");
  ASSERT_EQ(DB_instance_xml_tables_create(inst_, st.get()), 0);
  odbc_.reset();

  // Any other failure ends the run with its code.
  expect(kXmlIndexesCreate);
  odbc_.fail("42000", -273, "No permission to create the table.");
  // Native error -273 is not an "already exists" answer, so nothing follows it. Unlike the failing
  // index of the modified table, the native code is kept in the instance's error record.
  EXPECT_EQ(DB_instance_xml_tables_create(inst_, st.get()), QO_NO_PERMISSIONS);
  EXPECT_EQ(inst_->common.xerr.dbms_code, -273);
}

// The check and the upgrade work as a pair. The check probes both layouts and remembers what was
// missing; the upgrade sends no probe of its own and builds its ALTER from that memory. An upgrade
// must therefore follow a check on the same instance.
TEST_F(InformixSystemTables, SpatialReferencesUpgradeAddsWhatEitherCheckFoundMissing) {
  const char* object_flags = "SELECT object_flags FROM VYRSCRIPT:vyr.spatial_references";
  const char* tolerances = "SELECT xycluster_tol FROM VYRSCRIPT:vyr.spatial_references";
  // One combination of findings with the ALTER it must lead to. The two flags are independent,
  // which gives four cases.
  struct Case {
    bool flags_missing, tolerances_missing;
    const char* alter;  // null: no statement
  } cases[] = {
      {false, false, nullptr},
      {true, false, "ALTER TABLE spatial_references ADD ( object_flags INTEGER DEFAULT 1 NOT NULL)"},
      {false, true, "ALTER TABLE spatial_references ADD ( xycluster_tol FLOAT, zcluster_tol FLOAT, mcluster_tol FLOAT)"},
      {true, true,
       "ALTER TABLE spatial_references ADD ( object_flags INTEGER DEFAULT 1 NOT NULL, xycluster_tol FLOAT, "
       "zcluster_tol FLOAT, mcluster_tol FLOAT)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alter ? c.alter : "none");
    expect(object_flags);
    if (c.flags_missing) odbc_.fail_prepare("S0022", -217, "Column (object_flags) not found.");
    // The second probe is sent even when the first found its column missing. Stopping early would
    // leave the tolerances out of the ALTER in the case where both are missing.
    expect(tolerances);
    if (c.tolerances_missing) odbc_.fail_prepare("S0022", -217, "Column (xycluster_tol) not found.");
    // The answer is the same whether one layout or both are behind, so the return code alone does
    // not tell the upgrade what to add.
    EXPECT_EQ(DB_instance_spatial_ref_table_exists(inst_), c.alter ? QO_COLUMN_NOEXIST : 0);
    if (c.alter) expect(c.alter);
    // With nothing missing the upgrade succeeds without a statement. With both missing it sends
    // one ALTER holding all four columns, hence a single commit.
    EXPECT_EQ(DB_instance_spatial_ref_table_upgrade(inst_), 0);
    EXPECT_EQ(odbc_.transactions(), commits(c.alter ? 1 : 0));
    odbc_.reset();
  }

  // A missing table is the check's answer; an ALTER that fails is the upgrade's, and
  // the next upgrade tries it again.
  expect(object_flags);
  odbc_.fail_prepare("S0002", -206, "The specified table is not in the database.");
  // With the table missing the tolerance probe is not sent, and the answer differs from that for a
  // missing column, so the caller can choose between creating and upgrading.
  EXPECT_EQ(DB_instance_spatial_ref_table_exists(inst_), QO_TABLE_NOEXIST);
  expect(object_flags);
  odbc_.fail_prepare("S0022", -217, "Column (object_flags) not found.");
  expect(tolerances);
  // Asserted because the two upgrades below rest on the finding this call leaves behind.
  ASSERT_EQ(DB_instance_spatial_ref_table_exists(inst_), QO_COLUMN_NOEXIST);
  expect("ALTER TABLE spatial_references ADD ( object_flags INTEGER DEFAULT 1 NOT NULL)");
  odbc_.fail("42000", -273, "No permission.");
  // A failed ALTER must not clear the finding. The second upgrade sends the same statement with no
  // new check in between.
  EXPECT_EQ(DB_instance_spatial_ref_table_upgrade(inst_), QO_NO_PERMISSIONS);
  expect("ALTER TABLE spatial_references ADD ( object_flags INTEGER DEFAULT 1 NOT NULL)");
  EXPECT_EQ(DB_instance_spatial_ref_table_upgrade(inst_), 0);
  // The creator answers with a fixed code and sends nothing, as the table is not the engine's to
  // make. It accepts a null record.
  EXPECT_EQ(DB_instance_spatial_ref_table_create(inst_, nullptr), -163);
}

// Here the check repairs the layout by itself. A missing column leads to an ALTER and an UPDATE
// inside the same call, so the caller sees 0 and has no upgrade to run.
TEST_F(InformixSystemTables, MetadataWithoutItsDatabaseColumnGainsItFilledWithTheBoundDatabaseName) {
  expect("SELECT object_database FROM VYRSCRIPT:vyr.metadata");
  odbc_.fail_prepare("S0022", -217, "Column (object_database) not found.");
  expect("ALTER TABLE VYRSCRIPT:vyr.metadata ADD object_database VARCHAR(32) ");
  expect("UPDATE VYRSCRIPT:vyr.metadata SET VYRSCRIPT:vyr.metadata.object_database = LOWER(?) ");
  // The name is bound as the instance holds it, in capitals, and LOWER in the statement makes the
  // stored value vyrscript.
  odbc_.binds({"VYRSCRIPT"});
  EXPECT_EQ(DB_instance_metadata_table_exists(inst_), 0);
  EXPECT_EQ(odbc_.transactions(), commits(1)) << "the ALTER and the UPDATE commit together";
  odbc_.reset();
  expect("SELECT object_database FROM VYRSCRIPT:vyr.metadata");
  // With the column present the probe is the only statement: the fill is not repeated.
  EXPECT_EQ(DB_instance_metadata_table_exists(inst_), 0);
}

// The boundary is tested from both sides. Release 103002 needs no change while 103001 still does,
// so the upgrade runs at 103001 and below.
TEST_F(InformixSystemTables, ReleaseGatedUpgradesRunOnlyBelowTheBigIdRelease) {
  // Without this flag the release row is not read, and the upgrades would have no release to
  // compare.
  inst_->system_tables = 1;
  expect_release("103006");
  EXPECT_EQ(DB_instance_registry_table_upgrade(inst_, nullptr), 0);
  expect_release("103006");
  EXPECT_EQ(DB_instance_layers_table_upgrade(inst_, nullptr), 0);
  expect_release("103002");
  EXPECT_EQ(DB_instance_layer_stats_table_upgrade(inst_, nullptr), 0);
  // The comparison's result stays on the instance: 1 after release 103002, and back to 0 once
  // 103001 is read below. A later read replaces it.
  EXPECT_EQ(inst_->release_above_103001, 1);
  odbc_.reset();

  expect_release("103001");
  // Two separate statements, one for each widened count, both restating NOT NULL.
  expect("ALTER TABLE vyr_layer_stats MODIFY (total_features BIGINT NOT NULL)");
  expect("ALTER TABLE vyr_layer_stats MODIFY (total_points BIGINT NOT NULL)");
  EXPECT_EQ(DB_instance_layer_stats_table_upgrade(inst_, nullptr), 0);
  EXPECT_EQ(inst_->release_above_103001, 0);
  expect_release("92000");
  expect("ALTER TABLE table_registry MODIFY (minimum_id BIGINT)");
  EXPECT_EQ(DB_instance_registry_table_upgrade(inst_, nullptr), 0);
  expect_release("92000");
  expect("ALTER TABLE layers MODIFY (minimum_id BIGINT)");
  odbc_.fail("42000", -273, "No permission.");
  // The ALTER's failure comes back as the upgrade's own code and is not hidden by the release read
  // that succeeded before it.
  EXPECT_EQ(DB_instance_layers_table_upgrade(inst_, nullptr), QO_NO_PERMISSIONS);
  odbc_.reset();

  // This upgrade is not gated: no release read is scripted before it. BITOR makes it repeatable,
  // since flags of 5 become 69 and stay 69 on a second run.
  expect("UPDATE VYRSCRIPT:vyr.column_registry SET   column_size = 0 ,   object_flags = BITOR(object_flags,64) "
         "WHERE vyr_type = 10 ");
  // An UPDATE that matches no row counts as success, for a registry may hold no column of that
  // type.
  odbc_.no_data();
  EXPECT_EQ(DB_instance_column_registry_table_upgrade(inst_, nullptr), 0);
}

// The width is taken from the description of the result column, so the probe needs no row. At 128
// nothing more is sent, at 64 the column is widened inside the check, and a missing table is
// handed back as the answer.
TEST_F(InformixSystemTables, TheRegistryViewNameColumnIsWidenedOnlyWhenNarrow) {
  expect("SELECT imv_view_name FROM VYRSCRIPT:vyr.table_registry");
  odbc_.column("imv_view_name", SQL_VARCHAR, 128, 0, true);
  EXPECT_EQ(DB_instance_registry_table_exists(inst_), 0);
  expect("SELECT imv_view_name FROM VYRSCRIPT:vyr.table_registry");
  odbc_.column("imv_view_name", SQL_VARCHAR, 64, 0, true);
  expect("ALTER TABLE VYRSCRIPT:vyr.table_registry MODIFY (imv_view_name VARCHAR(128))");
  EXPECT_EQ(DB_instance_registry_table_exists(inst_), 0);
  expect("SELECT imv_view_name FROM VYRSCRIPT:vyr.table_registry");
  odbc_.fail_prepare("S0002", -206, "The specified table is not in the database.");
  EXPECT_EQ(DB_instance_registry_table_exists(inst_), QO_TABLE_NOEXIST);
}

// Both creators insert their first row between the CREATE and the grant. The first half follows
// that order to the end; the second refuses the rows and shows what has been committed by then.
TEST_F(InformixSystemTables, VersionsAndStatesGetTheirFirstRowAndAFailingRowKeepsTheTable) {
  // This text ends with the clause because the states table has a slot of its own, filled below.
  // The versions text ends at its space, as no slot it uses is filled.
  constexpr const char* kStatesCreate =
      "CREATE TABLE VYRSCRIPT:vyr.states (state_id BIGINT NOT NULL, owner VARCHAR(32) NOT NULL, creation_time "
      "DATETIME YEAR TO SECOND NOT NULL, closing_time DATETIME YEAR TO SECOND, parent_state_id BIGINT NOT NULL, "
      "lineage_name BIGINT NOT NULL, UNIQUE (parent_state_id,lineage_name) CONSTRAINT states_cuk, PRIMARY KEY "
      "(state_id) CONSTRAINT states_pk) LOCK MODE ROW";
  constexpr const char* kStateRow =
      "INSERT INTO VYRSCRIPT:vyr.states (state_id, owner, creation_time, closing_time, parent_state_id, "
      "lineage_name) VALUES (?, ?, ?, ?, ?, ?)";
  constexpr const char* kVersionsCreate =
      "CREATE TABLE VYRSCRIPT:vyr.versions (name VARCHAR(64) NOT NULL, owner VARCHAR(32) NOT NULL, version_id "
      "integer NOT NULL, status INTEGER NOT NULL, state_id BIGINT NOT NULL, description VARCHAR(65), parent_name "
      "VARCHAR(64), parent_owner VARCHAR(32), parent_version_id INTEGER, creation_time DATETIME YEAR TO SECOND "
      "NOT NULL, UNIQUE (name,owner) CONSTRAINT versions_uk, UNIQUE (version_id) CONSTRAINT versions_uk2) ";
  constexpr const char* kVersionRow =
      "INSERT INTO VYRSCRIPT:vyr.versions (name, owner, version_id, status, state_id, description, parent_name, "
      "parent_owner, parent_version_id, creation_time) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
  // The DBMS's clock, read once for the rows' times: the local time now.
  char now[32] = {};
  const std::time_t t = std::time(nullptr);
  // The fraction is written as .000 to match the column described below: 19 characters, a point
  // and three digits make its 23.
  std::strftime(now, sizeof now, "%Y-%m-%d %H:%M:%S.000", std::localtime(&t));
  // A standing answer is held apart from the ordered script, so the clock may be read at whatever
  // point the creator needs it.
  odbc_.standing("SELECT CURRENT FROM sysmaster:informix.sysdual");
  odbc_.column("(expression)", SQL_TYPE_TIMESTAMP, 23, 3, false);
  odbc_.row({now});

  auto st = storage(DB_SYSTAB_STORAGE_FILLED);
  set_slot(st.get(), DB_SYSTAB_STATES_TABLE, u"LOCK MODE ROW");
  // The base state: closed, the engine's, on lineage 0 under itself; the DEFAULT version
  // on it. Each row commits, as each DDL statement does.
  expect(kStatesCreate);
  expect(kStateRow);
  // The closing time is bound along with the creation time, which makes the state closed from its
  // first moment. Parent 0 is the state's own id.
  odbc_.binds({"0", "vyr", "<now>", "<now>", "0", "0"});
  expect_grant("states");
  ASSERT_EQ(DB_instance_states_table_create(inst_, st.get()), 0);
  expect(kVersionsCreate);
  expect(kVersionRow);
  // The version points at state 0, the row inserted just before by the other creator. It has no
  // parent, which is written as null names with a parent id of 0.
  odbc_.binds({"DEFAULT", "vyr", "1", "1", "0", "Instance default version.", "<null>", "<null>", "0", "<now>"});
  expect("CREATE INDEX ver_state_ix ON VYRSCRIPT:vyr.versions (state_id)");
  expect_grant("versions");
  ASSERT_EQ(DB_instance_versions_table_create(inst_, st.get()), 0);
  EXPECT_EQ(odbc_.faults(), "");
  // Seven commits: three for the states (table, row, grant) and four for the versions (table, row,
  // index, grant).
  EXPECT_EQ(odbc_.transactions(), commits(7));
  odbc_.reset();

  // A refused row ends the create with its code; the table stays for the check to find.
  expect(kStatesCreate);
  expect(kStateRow);
  odbc_.binds({"0", "vyr", "<now>", "<now>", "0", "0"});
  odbc_.fail("HY000", -271, "Could not insert new row into the table.");
  // The refused row gives the general I/O code, and neither the grant nor a DROP follows.
  EXPECT_EQ(DB_instance_states_table_create(inst_, st.get()), QO_DB_IO_ERROR);
  expect(kVersionsCreate);
  expect(kVersionRow);
  odbc_.binds({"DEFAULT", "vyr", "1", "1", "0", "Instance default version.", "<null>", "<null>", "0", "<now>"});
  odbc_.fail("HY000", -271, "Could not insert new row into the table.");
  EXPECT_EQ(DB_instance_versions_table_create(inst_, st.get()), QO_DB_IO_ERROR);
  // Nothing is granted or dropped after it: the script holds every statement sent.
  EXPECT_EQ(odbc_.faults(), "");
  // Only the two CREATE statements committed. The refused rows add neither a commit nor a
  // rollback.
  EXPECT_EQ(odbc_.transactions(), commits(2));
}

// A base state there already (an installation run again) is no failure: nothing to add.
TEST_F(InformixSystemTables, ABaseStateThereAlreadyIsKept) {
  // The clock answer is set up again because the row's times are taken from it, in the same form
  // as in the test above.
  char now[32] = {};
  const std::time_t t = std::time(nullptr);
  std::strftime(now, sizeof now, "%Y-%m-%d %H:%M:%S.000", std::localtime(&t));
  odbc_.standing("SELECT CURRENT FROM sysmaster:informix.sysdual");
  odbc_.column("(expression)", SQL_TYPE_TIMESTAMP, 23, 3, false);
  odbc_.row({now});
  expect("INSERT INTO VYRSCRIPT:vyr.states (state_id, owner, creation_time, closing_time, parent_state_id, "
         "lineage_name) VALUES (?, ?, ?, ?, ?, ?)");
  odbc_.binds({"0", "vyr", "<now>", "<now>", "0", "0"});
  // The violated constraint is the primary key on state_id, so the refusal means that a state 0 is
  // there already.
  odbc_.fail("23000", -268, "Unique constraint (vyr.states_pk) violated.");
  DB_STATE_INFO base{};
  // Four bytes, so the terminating null is copied with the three letters.
  std::memcpy(base.tag, "StA", 4);
  vyr::core::wcopy(base.owner, DB_STATE_OWNER_LEN, u"vyr");
  // The value works as a mark and not as a time: the record says 1, yet the bind expected above is
  // the current time.
  base.closing_time = 1;
  EXPECT_EQ(DB_states_def_insert(inst_, &base), 0);
  // The passed-over refusal must not stay in the error record, where a later caller could take it
  // for a failure of its own.
  EXPECT_EQ(inst_->common.xerr.dbms_code, 0);
  // The call still commits once although its row was refused, so no transaction is left open
  // behind it.
  EXPECT_EQ(odbc_.transactions(), "commit " + std::to_string(first_) + ";");
}

// A version row the caller writes inside its own unit of work is left to it; a taken name
// is refused, or with unique names given the first free suffix.
TEST_F(InformixSystemTables, AVersionInTheCallersUnitOfWorkIsLeftToItAndATakenNameFindsAFreeOne) {
  constexpr const char* kVersionRow =
      "INSERT INTO VYRSCRIPT:vyr.versions (name, owner, version_id, status, state_id, description, parent_name, "
      "parent_owner, parent_version_id, creation_time) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
  // Value-initialized, so the fields not set below are empty or zero. They show up in the binds as
  // null description and parent names, status 0 and parent id 0.
  DB_VERSION_INFO v{};
  std::memcpy(v.tag, "VeR", 4);
  vyr::core::wcopy(v.name, DB_VERSION_NAME_LEN, u"roads");
  vyr::core::wcopy(v.owner, DB_VERSION_OWNER_LEN, u"editor1");
  v.version_id = 7;
  v.state_id = 12;
  // The given time, as the server's local time.
  const std::time_t given = 1767225600;
  v.creation_time = given;
  char created[32] = {};
  // A time given by the caller is bound with one fraction digit, ".0", and the clock is not read
  // for it.
  std::strftime(created, sizeof created, "%Y-%m-%d %H:%M:%S.0", std::localtime(&given));
  expect(kVersionRow);
  odbc_.binds({"roads", "editor1", "7", "0", "12", "<null>", "<null>", "<null>", "0", created});
  odbc_.fail("23000", -268, "Unique constraint (vyr.versions_uk) violated.");
  // The third argument is 0, so the taken name is simply refused, and the violation of versions_uk
  // is reported as an existing version.
  EXPECT_EQ(DB_versions_def_insert(inst_, &v, 0, nullptr, 1), QO_VERSION_EXISTS);
  // Neither a commit nor a rollback is sent even though the insert failed. What to do with the
  // open work is left to the caller.
  EXPECT_EQ(odbc_.transactions(), "");
  odbc_.reset();

  // With unique names asked for, the name as given is tried first and then the name with 1 added.
  // Only the first is refused, so the search ends at "roads1" after two inserts.
  for (const char* name : {"roads", "roads1"}) {
    expect(kVersionRow);
    odbc_.binds({name, "editor1", "7", "0", "12", "<null>", "<null>", "<null>", "0", created});
    if (std::string(name) == "roads") odbc_.fail("23000", -268, "Unique constraint (vyr.versions_uk) violated.");
  }
  // Receives the name that was stored. The caller needs it because it may differ from the one in
  // the record.
  VYRWCHAR used[DB_VERSION_NAME_LEN] = {};
  ASSERT_EQ(DB_versions_def_insert(inst_, &v, 1, used, 1), 0);
  EXPECT_EQ(vyr::core::narrow(used), "roads1");
  EXPECT_EQ(odbc_.transactions(), "") << "the caller's unit of work ends it";
}

// One record is carried through the whole test: read, cleared by failed reads, filled by hand and
// written back. The highest-id reads at the end share no state with it.
TEST_F(InformixSystemTables, ReleaseRecordAndHighestIds) {
  RELEASE_RECORD rel = {};
  // Without the engine's tables nothing is read.
  ASSERT_EQ(DB_instance_get_release(inst_, &rel), 0);
  // The call succeeds with release -1, so a caller has to look at the release and not just at the
  // code to learn that there is none.
  EXPECT_EQ(rel.release, -1);
  EXPECT_EQ(odbc_.statements(), "");

  inst_->system_tables = 1;
  expect_release("103006");
  ASSERT_EQ(DB_instance_get_release(inst_, &rel), 0);
  EXPECT_EQ(rel.major, 10);
  EXPECT_EQ(rel.release, 103006);
  EXPECT_EQ(rel.release_low, 100000);
  EXPECT_EQ(vyr::core::wstr(rel.desc), u"Release 10.3");
  EXPECT_EQ(odbc_.transactions(), commits(1));

  expect("SELECT major, minor, bugfix, description, release, vyrsvr_rel_low FROM VYRSCRIPT:vyr.version");
  // The statement is scripted without a row, so the read finds the table empty. That gives 110,
  // which is also the number in the log line.
  EXPECT_EQ(DB_instance_get_release(inst_, &rel), 110);
  EXPECT_NE(log_text().find("DB_instance_get_release() Error fetching Release record. (110)"), std::string::npos);
  expect("SELECT major, minor, bugfix, description, release, vyrsvr_rel_low FROM VYRSCRIPT:vyr.version");
  odbc_.fail_prepare("S0002", -206, "The specified table (version) is not in the database.");
  // The missing version table has a code of its own here, not the QO_TABLE_NOEXIST that the table
  // checks give.
  EXPECT_EQ(DB_instance_get_release(inst_, &rel), QO_RELEASE_TABLE_INVALID);
  odbc_.reset();

  // A failed read leaves the record zeroed.
  EXPECT_EQ(rel.major, 0);
  // The bugfix number is left out on purpose of the script: it is still zero from the failed read,
  // and the UPDATE binds it as "0".
  rel.major = 10;
  rel.minor = 3;
  rel.release = 103007;
  rel.release_low = 100000;
  vyr::core::wcopy(rel.desc, RELEASE_DESC_LEN, u"Release 10.3.1");
  // The new values are bound while the old release, the second argument, is written into the text.
  // The row is found by the release it has before the change, 103006, and leaves with 103007.
  expect("UPDATE VYRSCRIPT:vyr.version SET major = ?, minor = ?, bugfix = ?, description = ?, release = ?, "
         "vyrsvr_rel_low = ? WHERE release = 103006");
  odbc_.binds({"10", "3", "0", "Release 10.3.1", "103007", "100000"});
  EXPECT_EQ(DB_instance_update_release(inst_, 103006, &rel), 0);
  EXPECT_EQ(odbc_.transactions(), commits(1));
  expect("UPDATE VYRSCRIPT:vyr.version SET major = ?, minor = ?, bugfix = ?, description = ?, release = ?, "
         "vyrsvr_rel_low = ? WHERE release = 103006");
  odbc_.fail_prepare("S0002", -206, "The specified table (version) is not in the database.");
  EXPECT_EQ(DB_instance_update_release(inst_, 103006, &rel), QO_RELEASE_TABLE_INVALID);
  odbc_.reset();

  // The outputs start at -1, a value no case expects, so the comparisons show that the call has
  // written them.
  int32_t version = -1;
  int64_t metadata = -1, locator = -1;
  expect("SELECT MAX(version_id) FROM  VYRSCRIPT:vyr.versions");
  odbc_.row({"17"});
  EXPECT_EQ(DB_instance_get_max_version_id(inst_, &version), 0);
  EXPECT_EQ(version, 17);
  expect("SELECT MAX(record_id) FROM  VYRSCRIPT:vyr.metadata");
  // MAX over an empty table is null, and it must come out as 0 so that the caller can count on
  // from it.
  odbc_.row({nullptr});
  EXPECT_EQ(DB_instance_get_max_metadata_id(inst_, &metadata), 0);
  EXPECT_EQ(metadata, 0);
  expect("SELECT MAX(locator_id) FROM  VYRSCRIPT:vyr.locators");
  odbc_.fail_prepare("S0002", -206, "The specified table (locators) is not in the database.");
  EXPECT_EQ(DB_instance_get_max_locator_id(inst_, &locator), QO_TABLE_NOEXIST);
  // The output is set to 0 on failure too. Only the return code tells a missing table from an
  // empty one.
  EXPECT_EQ(locator, 0);
}

// Creation has three parts in order: the CREATE, the grant, and upkeep that lists the pool's
// tables. The cases stop it at different parts and use the number of commits to tell how far it
// came.
TEST_F(InformixSystemTables, ThePoolTableIsMadeGrantedAndItsPoolBroughtToSize) {
  const std::string create =
      "CREATE TABLE VYRSCRIPT:vyr_vyr_logfile_pool (table_id INTEGER NOT NULL, vyr_id INTEGER, PRIMARY KEY "
      "(table_id) CONSTRAINT logfile_pool_pk) ";
  // The backslashes are doubled for C++, so the SQL holds \_ with a backslash as its escape.
  // Unescaped, an underscore in LIKE matches any one character, and tables with similar names
  // would be counted as part of the pool.
  const std::string list =
      "SELECT TABNAME FROM SYSTABLES WHERE OWNER = LOWER('vyr') AND TABNAME LIKE 'vyr\\_vyr\\_logpool\\_%' "
      "ESCAPE '\\'";
  // One outcome of the creation. The native code is kept as text so that null can mean success; it
  // is turned into a number when the failure is scripted.
  struct Case {
    const char* name;
    const char* create_native;  // null: the CREATE succeeds
    bool listing_fails;
    int rc;
    int commits;
  };
  // The commits follow from where the run stops. A new table gives two, CREATE and grant; an
  // existing one gives only the grant's; a refused CREATE gives none. A failing listing still
  // gives two, as both were committed before it.
  const Case cases[] = {
      {"a new table", nullptr, false, 0, 2},
      {"a table there already", "-310", false, 0, 1},
      {"a refused CREATE", "-261", false, QO_DB_IO_ERROR, 0},
      {"a failing pool upkeep", nullptr, true, QO_DB_IO_ERROR, 2},
  };
  auto zeroed = storage(DB_SYSTAB_STORAGE_EMPTY);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    odbc_.reset();
    expect(create);
    // Separates the refusal that ends the call from the "already there" answer, after which the
    // grant and the upkeep still follow.
    const bool refused = c.create_native && std::string(c.create_native) == "-261";
    if (c.create_native)
      odbc_.fail(refused ? "HY000" : "S0001", std::stoi(c.create_native), "Refused or already there.");
    if (!refused) {
      expect("GRANT SELECT, REFERENCES ON VYRSCRIPT:vyr_vyr_logfile_pool TO PUBLIC");
      expect(list);
      odbc_.column("TABNAME", SQL_VARCHAR, 128, 0, false);
      // One table is listed and the call asks for a pool of one, so the upkeep has nothing to make
      // or drop and no further statement is scripted.
      odbc_.row({"vyr_vyr_logpool_1"});
      if (c.listing_fails) odbc_.fail("42000", -272, "No SELECT permission.");
    }
    EXPECT_EQ(DB_instance_logfile_pool_tables_create(inst_, zeroed.get(), 1), c.rc);
    EXPECT_EQ(odbc_.faults(), "");
    EXPECT_EQ(odbc_.transactions(), commits(c.commits));
  }

  // The check probes the pool's table before the pool: a missing table is its answer.
  odbc_.reset();
  expect("SELECT table_id FROM VYRSCRIPT:vyr_vyr_logfile_pool");
  expect(list);
  odbc_.column("TABNAME", SQL_VARCHAR, 128, 0, false);
  odbc_.row({"vyr_vyr_logpool_1"});
  // The check passes with the table present and the pool at the size asked for, again without a
  // statement that changes anything.
  EXPECT_EQ(DB_instance_logfile_pool_tables_exist(inst_, 1), 0);
  EXPECT_EQ(odbc_.faults(), "");
  odbc_.reset();
  expect("SELECT table_id FROM VYRSCRIPT:vyr_vyr_logfile_pool");
  odbc_.fail_prepare("S0002", -206, "The specified table is not in the database.");
  // The listing is not scripted here: with the pool's own table missing, the check answers before
  // it looks at the pool.
  EXPECT_EQ(DB_instance_logfile_pool_tables_exist(inst_, 1), QO_TABLE_NOEXIST);
}

}  // namespace
