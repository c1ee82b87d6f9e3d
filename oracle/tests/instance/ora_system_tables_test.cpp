// The catalogue tables of the admin schema: their DDL with and without DBTUNE's
// clauses, what each creation sends and answers, and what each exists test probes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../ora_autonomous_ddl.h"
#include "../statement/ora_test_instance.h"
#include "catalog/ora_catalogue_tables.h"
#include "registry/ora_registration_scan.h"
#include "statement/ora_sql_resources.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace {

using testing::OraInstanceTest;

// Goes through c_str(), so the text is taken as null-terminated. Expected and sent statements are
// then compared as narrow strings.
std::string text_of(const std::u16string& s) { return vyr::core::narrow(s.c_str()); }

// The built-in storage clause. kT40 and kI40 put it behind their own block settings, so one change
// here moves both the table and the index texts.
const std::string kStorage = "STORAGE (FREELISTS 4 INITIAL 40K NEXT 40K MINEXTENTS 1 MAXEXTENTS 200 PCTINCREASE 0)";
const std::string kT40 = "PCTFREE 5 PCTUSED 90 INITRANS 1 " + kStorage;
// The index form differs from kT40 in two places: it has no PCTUSED, which Oracle does not take
// for an index, and INITRANS is 2 where the table has 1. Swapping the two constants would
// therefore show up in the whole-statement checks.
const std::string kI40 = "PCTFREE 5 INITRANS 2 " + kStorage;

// Builds the storage settings as if they came from DBTUNE. The struct starts zeroed and just two
// texts are filled, the table's and the index's, so the other slots stay empty. In these tests
// state 100 stands for settings that were read, and with 0 the texts are ignored even though they
// are present.
DB_SYSTAB_STORAGE_CONFIG storage(int16_t state, const char16_t* table, const char16_t* index) {
  DB_SYSTAB_STORAGE_CONFIG st{};
  st.state = state;
  vyr::core::wcopy(st.text[DB_SYSTAB_B_STORAGE], DB_SYSTAB_STORAGE_TEXT_LEN, std::u16string_view(table));
  vyr::core::wcopy(st.text[DB_SYSTAB_B_INDEX_USER], DB_SYSTAB_STORAGE_TEXT_LEN, std::u16string_view(index));
  return st;
}

// Admin schema and connected user are both VYR here. That makes an unqualified name such as layers
// and a qualified one such as VYR.layers mean the same schema. Tests that need another owner
// change inst.admin_schema before they build their expected text.
class OraSystemTablesTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.current_user = u"VYR";
  }
  // Gives the DDL from the same builder whose output the creators are expected to send. The
  // creation tests therefore check which statements go out, in what order and with what answers,
  // while the wording itself is pinned by the literal strings of the first test. It reads the
  // instance when called, so a changed admin_schema changes the result.
  std::string ddl(OraCatalogueTable t, const DB_SYSTAB_STORAGE_CONFIG* st) {
    return text_of(db_catalogue_table_ddl(&inst, t, st));
  }
};

// Whole statements for two tables, every clause placed; the rest through the rule's
// edges and the grammar.
TEST_F(OraSystemTablesTest, TheDdlTakesDbtunesClausesOnlyWhenReadAndGiven) {
  // Three settings for the rule's edges: texts given and read, the same texts but not read, and a
  // read table text with an empty index text. The last shows that the fallback is decided
  // separately for table and index.
  const DB_SYSTAB_STORAGE_CONFIG read = storage(100, u"TABLESPACE vyr_data", u"TABLESPACE vyr_idx");
  const DB_SYSTAB_STORAGE_CONFIG unread = storage(0, u"TABLESPACE vyr_data", u"TABLESPACE vyr_idx");
  const DB_SYSTAB_STORAGE_CONFIG no_index = storage(100, u"TABLESPACE vyr_data", u"");
  // With no settings at all, both keys take kI40 and the table takes kT40 after the closing
  // bracket. The table name is unqualified here, while dbtune below carries the schema.
  EXPECT_EQ(ddl(kCatLocators, nullptr),
            "CREATE TABLE locators (locator_id INTEGER NOT NULL, name NVARCHAR2(32) NOT NULL, owner NVARCHAR2(32) NOT "
            "NULL, category NVARCHAR2(32) NOT NULL, type INTEGER NOT NULL, description NVARCHAR2(64) NULL, CONSTRAINT "
            "locators_pk PRIMARY KEY (locator_id) USING INDEX " + kI40 + ", CONSTRAINT locators_uk UNIQUE (name, owner) "
            "USING INDEX " + kI40 + ") " + kT40);
  EXPECT_EQ(ddl(kCatDbtune, &read),
            "CREATE TABLE VYR.dbtune (keyword NVARCHAR2(32) NOT NULL, parameter_name NVARCHAR2(32) NOT NULL, "
            "config_string NCLOB NULL, CONSTRAINT dbtune_uk UNIQUE (keyword, parameter_name) USING INDEX TABLESPACE "
            "vyr_idx) TABLESPACE vyr_data");
  // VERSION has no key, so its only storage clause is the table's. State 0 means vyr_data must not
  // appear, and kT40 stands in its place.
  EXPECT_EQ(ddl(kCatRelease, &unread),
            "CREATE TABLE VYR.VERSION (MAJOR INTEGER NOT NULL, MINOR INTEGER NOT NULL, BUGFIX INTEGER NOT NULL, "
            "DESCRIPTION NVARCHAR2(96) NOT NULL, RELEASE INTEGER NOT NULL, VYRSVR_REL_LOW INTEGER NOT NULL) " + kT40);
  // The instances key takes no index clause.
  EXPECT_EQ(ddl(kCatInstances, &read),
            "CREATE TABLE instances (instance_id INTEGER NOT NULL UNIQUE, instance_name NVARCHAR2(32) NOT NULL, "
            "creation_date DATE NOT NULL, status INTEGER, time_last_modified DATE DEFAULT SYSDATE, CONSTRAINT "
            "instances_pk PRIMARY KEY (instance_name)) TABLESPACE vyr_data");

  // Substring checks for the remaining tables: each text in has must occur and none in lacks may.
  // The lacks list is what proves a fallback, for example that no "vyr_" tablespace name slips
  // into METADATA's DDL when the settings were not read.
  struct Case {
    OraCatalogueTable table;
    const DB_SYSTAB_STORAGE_CONFIG* st;
    std::vector<std::string> has, lacks;
  } cases[] = {
      // METADATA's object name: 160 with the keyword read, 32 with the built-in clauses.
      {kCatMetadata, &read, {"object_name NVARCHAR2(160) NOT NULL", "USING INDEX TABLESPACE vyr_idx) TABLESPACE vyr_data"}, {"(32) NOT NULL, object_owner"}},
      {kCatMetadata, &unread, {"object_name NVARCHAR2(32) NOT NULL", "USING INDEX " + kI40 + ") " + kT40}, {"vyr_"}},
      {kCatMetadata, nullptr, {"object_name NVARCHAR2(32) NOT NULL"}, {"160"}},
      // An empty index text falls back to I40 while the table keeps DBTUNE's.
      {kCatLayers, &no_index, {"layers_uk UNIQUE (layer_id) USING INDEX " + kI40 + ",",
                               "(owner, table_name, spatial_column) USING INDEX " + kI40 + ",",
                               "REFERENCES spatial_references (srid)) TABLESPACE vyr_data"}, {kT40}},
      {kCatSpatialRefs, nullptr, {"CONSTRAINT spatial_ref_ck3 CHECK (munits >= 1)", "srtext VARCHAR2(1024) NOT NULL"}, {}},
      {kCatGeometryColumns, &read, {"CREATE TABLE geometry_columns (", "geocol_fk FOREIGN KEY (srid)"}, {}},
      {kCatRasterColumns, &read, {"CREATE TABLE raster_columns (", "srid INTEGER NULL"}, {}},
      {kCatTableRegistry, nullptr, {"registry_uk2 UNIQUE (table_name, owner) USING INDEX " + kI40 + ") " + kT40}, {}},
      {kCatColumnRegistry, nullptr, {"CREATE TABLE column_registry (", "colregistry_pk PRIMARY KEY (table_name, owner, column_name)"}, {}},
      {kCatServerConfig, &read, {"CREATE TABLE VYR.server_config (", "server_config_uk UNIQUE (prop_name) USING INDEX TABLESPACE vyr_idx"}, {}},
  };
  // Collects the generated statements, one to a line, for the single grammar check at the end.
  std::string all;
  for (const Case& c : cases) {
    const std::string got = ddl(c.table, c.st);
    SCOPED_TRACE(got);
    for (const std::string& h : c.has) EXPECT_NE(got.find(h), std::string::npos) << h;
    for (const std::string& l : c.lacks) EXPECT_EQ(got.find(l), std::string::npos) << l;
    all += got + "\n";
  }
  // Adds five tables in both the read and the unread form, ten statements in all. This brings in
  // combinations the cases above leave out, such as layers with an index clause from DBTUNE.
  for (OraCatalogueTable t : {kCatLayers, kCatLocators, kCatDbtune, kCatInstances, kCatRelease})
    for (const DB_SYSTAB_STORAGE_CONFIG* st : {&read, &unread})
      all += ddl(t, st) + "\n";
  std::string why;
  // The grammar check covers what substring tests cannot see, such as an unbalanced bracket or a
  // clause in the wrong place. On failure the parser's reason is printed from why.
  EXPECT_TRUE(testing::oracle_grammar_accepts(all, &why)) << why;
}

// Each creator sends its DDL and its read grant; a second one finds the table there.
TEST_F(OraSystemTablesTest, ACreationGrantsReadingAndASecondOneFindsTheTable) {
  using Create = int (*)(DB_INSTANCE*, const DB_SYSTAB_STORAGE_CONFIG*);
  // The grant text also records how the table is named: server_config and dbtune carry the schema,
  // the other six do not.
  struct Case {
    OraCatalogueTable table;
    Create create;
    const char* grant;
  } cases[] = {
      {kCatLayers, DB_instance_layers_table_create, "GRANT SELECT ON layers TO PUBLIC"},
      {kCatSpatialRefs, DB_instance_spatial_ref_table_create, "GRANT SELECT ON spatial_references TO PUBLIC"},
      {kCatGeometryColumns, DB_instance_geocol_table_create, "GRANT SELECT ON geometry_columns TO PUBLIC"},
      {kCatMetadata, DB_instance_metadata_table_create, "GRANT SELECT ON metadata TO PUBLIC"},
      {kCatRasterColumns, DB_instance_rascol_table_create, "GRANT SELECT ON raster_columns TO PUBLIC"},
      {kCatLocators, DB_instance_vyrlocators_table_create, "GRANT SELECT ON locators TO PUBLIC"},
      {kCatServerConfig, DB_instance_svr_config_tables_create, "GRANT SELECT ON VYR.server_config TO PUBLIC"},
      {kCatDbtune, DB_instance_dbtune_table_create, "GRANT SELECT ON VYR.dbtune TO PUBLIC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.grant);
    // First run: the DDL, then the grant, in that order, and the answer is 0.
    script.expect(ddl(c.table, nullptr).c_str());
    script.expect(c.grant);
    EXPECT_EQ(c.create(&inst, nullptr), 0);
    // Second run: ORA-955 on the CREATE becomes QO_OBJECT_EXISTS. No grant is scripted after it,
    // so the creator has to stop at the failed statement.
    script.expect(ddl(c.table, nullptr).c_str());
    script.fail(955, "name is already used by an existing object");
    EXPECT_EQ(c.create(&inst, nullptr), QO_OBJECT_EXISTS);
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
  // The registry's owner index may fail: the table stands without it.
  script.expect(ddl(kCatTableRegistry, nullptr).c_str());
  script.expect("CREATE INDEX OWNER_MVV_IX on table_registry(owner,imv_view_name)");
  // ORA-1408 on the index is passed over: the grant still follows and the creation answers 0. This
  // is the one step of the registry's creation shown here whose failure does not reach the caller.
  script.fail(1408, "such column list already indexed");
  script.expect("GRANT SELECT ON table_registry TO PUBLIC");
  EXPECT_EQ(DB_instance_registry_table_create(&inst, nullptr), 0);
  EXPECT_EQ(script.faults(), "");
  // A failed grant is the creation's answer.
  script.reset();
  script.expect(ddl(kCatLayers, nullptr).c_str());
  script.expect("GRANT SELECT ON layers TO PUBLIC");
  script.fail(1031, "insufficient privileges");
  // ORA-1031 comes back as QO_NO_PERMISSIONS. No DROP is scripted, so the layers table stays in
  // place, unlike dbtune and column_registry, which are dropped when their grant fails.
  EXPECT_EQ(DB_instance_layers_table_create(&inst, nullptr), QO_NO_PERMISSIONS);
  EXPECT_EQ(script.faults(), "");
}

// Compares two ways of handling a failed grant. The dbtune table is taken away again, which lets a
// later creation start afresh instead of meeting ORA-955, while server_config is left standing.
TEST_F(OraSystemTablesTest, DbtunesTableIsDroppedAgainWhenItsGrantFails) {
  script.expect(ddl(kCatDbtune, nullptr).c_str());
  script.expect("GRANT SELECT ON VYR.dbtune TO PUBLIC");
  script.fail(1031, "insufficient privileges");
  script.expect("DROP TABLE VYR.dbtune");
  // The answer belongs to the grant, although the DROP after it succeeds. The creator must hold on
  // to the first error while it cleans up.
  EXPECT_EQ(DB_instance_dbtune_table_create(&inst, nullptr), QO_NO_PERMISSIONS);
  EXPECT_EQ(script.faults(), "");
  // The grant's error survives the drop.
  EXPECT_EQ(inst.common.xerr.dbms_code, 1031);
  EXPECT_NE(log_text().find("Error GRANT permission on dbtune table to PUBLIC: -25"), std::string::npos);

  // The server settings' table is kept; another schema's also goes to the engine's user.
  script.reset();
  // Set before the expected DDL is built, so that both the expected and the sent text name GIS.
  inst.admin_schema = u"GIS";
  script.expect(text_of(db_catalogue_table_ddl(&inst, kCatServerConfig, nullptr)).c_str());
  script.expect("GRANT SELECT ON GIS.server_config TO PUBLIC");
  // This second grant goes out when the admin schema is not VYR; with VYR as admin schema, the
  // earlier test scripts just the one to PUBLIC. PUBLIC may only read, while the VYR user may also
  // change rows.
  script.expect("GRANT SELECT, UPDATE, INSERT, DELETE ON GIS.server_config TO VYR");
  script.fail(1917, "user or role 'VYR' does not exist");
  // ORA-1917 has no product code of its own in this path and comes back as the general
  // QO_DB_IO_ERROR. No DROP follows.
  EXPECT_EQ(DB_instance_svr_config_tables_create(&inst, nullptr), QO_DB_IO_ERROR);
  EXPECT_EQ(script.faults(), "");
}

// A clause that would end the statement is refused before anything is sent.
TEST_F(OraSystemTablesTest, ADbtuneClauseWithASecondStatementIsRefused) {
  // One bad text for each slot. The index text also closes the column list's bracket and ends in a
  // comment mark, so it would leave well-formed SQL in front of the semicolon.
  const DB_SYSTAB_STORAGE_CONFIG bad_table = storage(100, u"TABLESPACE x; DROP TABLE y", u"");
  const DB_SYSTAB_STORAGE_CONFIG bad_index = storage(100, u"", u"TABLESPACE x) ; GRANT DBA TO scott --");
  // Both settings are tried on three creators. The instances and release tables place no index
  // clause in their DDL, yet they refuse the bad index text too: the check covers the settings as
  // a whole, not just the texts a statement uses.
  for (const DB_SYSTAB_STORAGE_CONFIG* st : {&bad_table, &bad_index}) {
    EXPECT_EQ(DB_instance_layers_table_create(&inst, st), QO_INVALID_PARAM_VALUE);
    EXPECT_EQ(DB_instance_instances_table_create(&inst, st), QO_INVALID_PARAM_VALUE);
    // An empty record is enough, because the refusal comes before the row is used.
    RELEASE_RECORD r{};
    EXPECT_EQ(DB_instance_release_table_create(&inst, &r, st), QO_INVALID_PARAM_VALUE);
  }
  // Nothing was put in the script, so an empty fault list shows that the refusals came before any
  // statement was sent.
  EXPECT_EQ(script.faults(), "");
}

// The full creation takes six statements: table, sequence, the sequence's grant, the table's
// grant, the routine and the routine's grant. The two later parts of the test stop this chain at
// the routine and at the sequence.
TEST_F(OraSystemTablesTest, TheInstancesTableIsReadOnlyToPublicAndItsSequenceTellsASecondCreation) {
  script.expect(ddl(kCatInstances, nullptr).c_str());
  // The sequence and its grant are expected in the wrapper that autonomous_ddl puts around them,
  // while the table's DDL and grant go out bare. Changing how either is sent breaks the match.
  script.expect(vyr::ora::testing::autonomous_ddl("CREATE SEQUENCE VYR.INSTANCE_ID_GENERATOR INCREMENT BY 1 START WITH 1 NOCYCLE NOCACHE ").c_str());
  script.expect(vyr::ora::testing::autonomous_ddl("GRANT SELECT ON VYR.INSTANCE_ID_GENERATOR TO PUBLIC").c_str());
  script.expect("GRANT SELECT ON instances TO PUBLIC");
  // The stamps are written through the owner's routine, which PUBLIC may run.
  const std::string routine = vyr::core::narrow(db_sql_object_text(&inst, "set_instance_last_modified"));
  // rfind with position 0 is a prefix test. It is an ASSERT because the same text is used as an
  // expected statement below, and a wrong or empty routine would make those matches meaningless.
  ASSERT_EQ(routine.rfind("CREATE OR REPLACE PROCEDURE VYR.set_instance_last_modified (", 0), 0u) << routine;
  script.expect(routine.c_str());
  script.expect("GRANT EXECUTE ON VYR.set_instance_last_modified TO PUBLIC");
  EXPECT_EQ(DB_instance_instances_table_create(&inst, nullptr), 0);
  EXPECT_EQ(script.faults(), "");
  script.reset();
  // A routine that cannot be made is the creation's failure.
  script.expect(ddl(kCatInstances, nullptr).c_str());
  script.expect(vyr::ora::testing::autonomous_ddl("CREATE SEQUENCE VYR.INSTANCE_ID_GENERATOR INCREMENT BY 1 START WITH 1 NOCYCLE NOCACHE ").c_str());
  script.expect(vyr::ora::testing::autonomous_ddl("GRANT SELECT ON VYR.INSTANCE_ID_GENERATOR TO PUBLIC").c_str());
  script.expect("GRANT SELECT ON instances TO PUBLIC");
  script.expect(routine.c_str());
  script.fail(1031, "ORA-01031: insufficient privileges");
  // The table, sequence and grants before the routine have succeeded by now, and no DROP is
  // scripted for them. The caller gets the error with those objects still there.
  EXPECT_EQ(DB_instance_instances_table_create(&inst, nullptr), QO_NO_PERMISSIONS);
  EXPECT_EQ(script.faults(), "");
  script.reset();
  // The table's own ORA-955 is passed over; the sequence's is the answer.
  script.expect(ddl(kCatInstances, nullptr).c_str());
  script.fail(955, "name is already used by an existing object");
  script.expect(vyr::ora::testing::autonomous_ddl("CREATE SEQUENCE VYR.INSTANCE_ID_GENERATOR INCREMENT BY 1 START WITH 1 NOCYCLE NOCACHE ").c_str());
  script.fail(955, "name is already used by an existing object");
  // ORA-955 gives a different answer depending on the statement it meets: ignored for the table,
  // QO_SEQUENCE_EXISTS for the sequence. After the second one no grant or routine is sent.
  EXPECT_EQ(DB_instance_instances_table_create(&inst, nullptr), QO_SEQUENCE_EXISTS);
  EXPECT_EQ(script.faults(), "");
}

// Follows the release table through creation with its single row, a second creation, a failed row
// and the drop.
TEST_F(OraSystemTablesTest, TheReleaseTableIsMadeWithItsRowAndNamedInUseTheSecondTime) {
  RELEASE_RECORD r{};
  r.major = 10;
  r.minor = 3;
  r.bugfix = 1;
  vyr::core::wcopy(r.desc, RELEASE_DESC_LEN, u"10.3.1 Release");
  r.release = 103001;
  r.release_low = 93001;
  script.expect(ddl(kCatRelease, nullptr).c_str());
  // The row goes in before the grant, so PUBLIC gets access to a table that is already filled.
  script.expect("INSERT INTO VYR.VERSION (major, minor, bugfix, description, release, vyrsvr_rel_low) VALUES "
                "(:major, :minor, :bugfix, :description, :release, :vyrsvr_rel_low)");
  // Each entry reads as bind name, OCI type and buffer size, then value: 3/4 is a four-byte
  // integer and 5 a null-terminated string. The list is shared with the failing insert below,
  // which must bind exactly the same values.
  const std::vector<std::string> binds = {":major 3/4=10", ":minor 3/4=3", ":bugfix 3/4=1",
                                          ":description 5/192=10.3.1 Release", ":release 3/4=103001",
                                          ":vyrsvr_rel_low 3/4=93001"};
  script.binds(binds);
  script.expect("GRANT SELECT ON VYR.VERSION TO PUBLIC");
  EXPECT_EQ(DB_instance_release_table_create(&inst, &r, nullptr), 0);
  EXPECT_EQ(script.faults(), "");
  // The insert is ordinary DML, so the creator's commit is checked on its own and not inferred
  // from the return code.
  EXPECT_NE(script.transactions().find("commit"), std::string::npos);
  script.reset();

  script.expect(ddl(kCatRelease, nullptr).c_str());
  script.fail(955, "name is already used by an existing object");
  // For this table ORA-955 is answered with QO_NAME_IN_USE, where the other creators give
  // QO_OBJECT_EXISTS. Callers that look for one code would not notice the other.
  EXPECT_EQ(DB_instance_release_table_create(&inst, &r, nullptr), QO_NAME_IN_USE);
  // A failed row leaves the answer -51.
  script.expect(ddl(kCatRelease, nullptr).c_str());
  script.expect("INSERT INTO VYR.VERSION (major, minor, bugfix, description, release, vyrsvr_rel_low) VALUES "
                "(:major, :minor, :bugfix, :description, :release, :vyrsvr_rel_low)");
  script.binds(binds);
  script.fail(1400, "cannot insert NULL");
  // A failed insert ends the creation before the grant, and the table is not dropped by the
  // creator.
  EXPECT_EQ(DB_instance_release_table_create(&inst, &r, nullptr), QO_DB_IO_ERROR);
  // This DROP belongs to the explicit DB_instance_release_table_drop call, not to clean-up after
  // the failed row.
  script.expect("DROP TABLE VYR.VERSION");
  EXPECT_EQ(DB_instance_release_table_drop(&inst), 0);
  EXPECT_EQ(script.faults(), "");
}

// The column registry is made with its rows or not at all: a failed grant or a registered
// table the administrator cannot describe drops it again.
TEST_F(OraSystemTablesTest, TheColumnRegistryIsDroppedAgainWhenItCannotBeFilled) {
  // The privileges are set by hand together with their read flag, and no query for them appears in
  // the script.
  inst.global_privileges = 2;  // SELECT ANY TABLE
  inst.global_privileges_read = 1;
  const char* scan =
      "SELECT /* TULO PLK_10 */ registration_id,table_name,       owner,rowid_column,       description,object_flags,"
      "registration_date,       config_keyword,minimum_id,imv_view_name FROM   VYR.table_registry ORDER BY "
      "registration_id";
  // Scripts the scan of all registrations: ten described columns, an array fetch of 100 rows and
  // the buffers they are defined into. With one set, it returns a single registration, id 4,
  // GIS.PARCELS, with row-id column OBJECTID and flags 3; otherwise the result is empty.
  auto expect_scan = [&](bool one) {
    script.expect(scan);
    for (const char* c : {"REGISTRATION_ID", "TABLE_NAME", "OWNER", "ROWID_COLUMN", "DESCRIPTION", "OBJECT_FLAGS",
                          "REGISTRATION_DATE", "CONFIG_KEYWORD", "MINIMUM_ID", "IMV_VIEW_NAME"})
      script.column(c, SQLT_CHR, 320);
    script.iterations(100);
    script.fetch_rows(100);
    script.defines({"1 3/4", "2 5/322", "3 5/66", "4 5/66", "5 5/132", "6 3/4", "7 68/4", "8 5/66", "9 3/8", "10 5/322"});
    if (one) script.row({"4", "PARCELS", "GIS", "OBJECTID", nullptr, "3", "1700000000", nullptr, nullptr, nullptr});
  };
  // One registered table: a row a column, the row-id column flagged.
  script.expect(ddl(kCatColumnRegistry, nullptr).c_str());
  script.expect("GRANT SELECT ON column_registry TO PUBLIC");
  expect_scan(true);
  // The registered table's columns are learned from a select on it. Owner and table are quoted,
  // which keeps the case of the registered names.
  script.expect("SELECT * FROM \"GIS\".\"PARCELS\"");
  // The last argument tells whether the column can be null. OBJECTID cannot and NAME can, which is
  // what separates their object_flags below.
  script.column("OBJECTID", SQLT_NUM, 22, 38, 0, false);
  script.column("NAME", SQLT_CHR, 64, 0, 0, true);
  // One statement with two sets of binds, one for each described column, in the order the table
  // lists them.
  script.expect(
      "INSERT INTO VYR.column_registry (table_name, owner, column_name, vyr_type, column_size, decimal_digits, "
      "description, object_flags, object_id) VALUES (:table_name, :owner, :column_name, :vyr_type, :column_size, "
      ":decimal_digits, :description, :object_flags, :object_id)");
  // The row-id column of a registration with flags 1 and 2 takes 3; a nullable one 4.
  script.binds({":table_name 1/14=PARCELS; :owner 1/6=GIS; :column_name 1/16=OBJECTID; :vyr_type 3/4=2; :column_size "
                "3/4=10; :decimal_digits 3/4=<null>; :description 1/1=<null>; :object_flags 3/4=3; :object_id "
                "3/4=<null>"});
  // NAME is a 64-long character column, so column_size is 64 and vyr_type 5. It is nullable and
  // not the row-id column, which gives object_flags 4. Decimal digits, description and object id
  // are bound as null.
  script.binds({":table_name 1/14=PARCELS; :owner 1/6=GIS; :column_name 1/8=NAME; :vyr_type 3/4=5; :column_size "
                "3/4=64; :decimal_digits 3/4=<null>; :description 1/1=<null>; :object_flags 3/4=4; :object_id "
                "3/4=<null>"});
  EXPECT_EQ(DB_instance_column_registry_table_create(&inst, nullptr), 0);
  EXPECT_EQ(script.faults(), "");
  script.reset();
  // The scan's state hangs on the instance and script.reset() does not reach it, so it is released
  // separately before the next part scans again.
  db_registration_scan_free(&inst);

  // No registered tables: the empty table stays.
  script.expect(ddl(kCatColumnRegistry, nullptr).c_str());
  script.expect("GRANT SELECT ON column_registry TO PUBLIC");
  expect_scan(false);
  EXPECT_EQ(DB_instance_column_registry_table_create(&inst, nullptr), 0);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  script.expect(ddl(kCatColumnRegistry, nullptr).c_str());
  script.expect("GRANT SELECT ON column_registry TO PUBLIC");
  // The grant fails before the scan, so no registration is read and the DROP comes next.
  script.fail(1031, "insufficient privileges");
  script.expect("DROP TABLE VYR.column_registry");
  EXPECT_EQ(DB_instance_column_registry_table_create(&inst, nullptr), QO_NO_PERMISSIONS);
  // The DROP succeeds after the failed grant but must not overwrite the Oracle code the caller
  // will read.
  EXPECT_EQ(inst.common.xerr.dbms_code, 1031);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  script.expect(ddl(kCatColumnRegistry, nullptr).c_str());
  script.expect("GRANT SELECT ON column_registry TO PUBLIC");
  expect_scan(true);
  script.expect("SELECT * FROM \"GIS\".\"PARCELS\"");
  script.fail(942, "table or view does not exist");
  script.expect("DROP TABLE VYR.column_registry");
  // Only the sign of the answer is pinned here. The log line is what identifies the table that
  // stopped the fill, and here the drop follows a successful grant.
  EXPECT_LT(DB_instance_column_registry_table_create(&inst, nullptr), 0);
  EXPECT_NE(log_text().find("Table GIS.PARCELS either does not exist or cannot be accessed by the VYR user account."),
            std::string::npos);
  EXPECT_EQ(script.faults(), "");
  db_registration_scan_free(&inst);
}

// The instance's row goes through the definer-rights package; the master's id is 0.
TEST_F(OraSystemTablesTest, TheInstancesRowIsWrittenThroughThePackage) {
  // The block catches its own exceptions and hands SQLCODE and SQLERRM back through binds. A
  // refusal by the package therefore arrives as an output value, not as a failed statement.
  const char* block =
      "BEGIN /* Wendal plsql */ VYR.instances_util.insert_instances (:instance_id,:instance_name,:status); :sql_code := "
      "VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;";
  script.expect(block);
  script.binds({":instance_id 3/4=0; :instance_name 1/6=VYR; :status 3/4=1; :sql_code 3/8=<null>; :error_string 1/1024=<null>"});
  script.output(":sql_code", "0");
  EXPECT_EQ(DB_sp_instances_def_insert(&inst), 0);
  // The block has no COMMIT, so the one counted here is the caller's, made after :sql_code came
  // back as 0.
  EXPECT_EQ(script.counts().commits, 1);
  EXPECT_EQ(script.faults(), "");
  script.reset();
  // The package's own refusal is its product code, with its text kept.
  script.expect(block);
  script.binds({":instance_id 3/4=0; :instance_name 1/6=VYR; :status 3/4=1; :sql_code 3/8=<null>; :error_string 1/1024=<null>"});
  // The execution itself succeeds. Code that looked just at the statement's status would take this
  // refusal for a success and commit it, which the commit count of 0 below rules out.
  script.output(":sql_code", "-20062");
  script.output(":error_string", "ORA-20062: instance exists");
  EXPECT_EQ(DB_sp_instances_def_insert(&inst), QO_OBJECT_EXISTS);
  EXPECT_EQ(script.counts().commits, 0);
  EXPECT_EQ(script.faults(), "");
  script.reset();
  // A user-schema instance asks about the other instances' registrations first: without
  // that answer nothing is written.
  inst.admin_schema = u"GIS";
  script.expect(
      "SELECT instance_id,UPPER(instance_name),creation_date,status FROM VYR.instances WHERE instance_name in (select "
      "username from all_users) ORDER BY instance_id");
  script.fail(942, "ORA-00942: table or view does not exist");
  EXPECT_NE(DB_sp_instances_def_insert(&inst), 0);
  // Searches the sent statements directly, so the test shows that the insert did not go out,
  // whatever code the failed question produced.
  EXPECT_EQ(script.statements().find("insert_instances"), std::string::npos);
}

// Every exists test: the probe it sends and what each Oracle answer gives.
TEST_F(OraSystemTablesTest, EachExistsTestProbesItsColumnsAndMapsTheAnswer) {
  using Exists = int (*)(DB_INSTANCE*);
  // A zero in ora means the probe succeeds. The same Oracle error need not give the same answer:
  // 942 is QO_LAYERS_TABLE_MISSING for layers but QO_TABLE_NOEXIST for raster_columns and
  // column_registry.
  struct Case {
    Exists exists;
    const char* probe;
    int ora;
    int rc;
  } cases[] = {
      {DB_instance_layers_table_exists, "SELECT * FROM VYR.layers", 0, 0},
      {DB_instance_layers_table_exists, "SELECT * FROM VYR.layers", 942, QO_LAYERS_TABLE_MISSING},
      {DB_instance_rascol_table_exists, "SELECT srid FROM VYR.raster_columns", 904, QO_COLUMN_NOEXIST},
      {DB_instance_rascol_table_exists, "SELECT srid FROM VYR.raster_columns", 942, QO_TABLE_NOEXIST},
      {DB_instance_registry_table_exists, "SELECT imv_view_name FROM VYR.table_registry", 904, QO_COLUMN_NOEXIST},
      {DB_instance_registry_table_exists, "SELECT imv_view_name FROM VYR.table_registry", 0, 0},
      {DB_instance_column_registry_table_exists, "SELECT * FROM VYR.column_registry", 942, QO_TABLE_NOEXIST},
      {DB_instance_column_registry_table_exists, "SELECT * FROM VYR.column_registry", 1031, QO_NO_PERMISSIONS},
      {DB_instance_svr_config_table_exists, "SELECT prop_name FROM VYR.SERVER_CONFIG", 0, 0},
      {DB_instance_instances_table_exists, "SELECT time_last_modified FROM VYR.instances", 904, QO_COLUMN_NOEXIST},
      {DB_instance_vyrlocators_table_exists, "SELECT type FROM VYR.locators", 904, QO_COLUMN_NOEXIST},
      {DB_instance_metadata_table_exists, "SELECT * FROM VYR.metadata", 0, 0},
  };
  // Resetting the script after each case keeps one probe's leftovers from being matched by the
  // next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.probe);
    script.expect(c.probe);
    if (c.ora) script.fail(c.ora, "probe answer");
    EXPECT_EQ(c.exists(&inst), c.rc);
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
  // Described only: the settings' large column and the release row's six.
  struct Described {
    // Same fields as Case above. Note that 1031 gives QO_DB_IO_ERROR for dbtune, while
    // column_registry's test answers QO_NO_PERMISSIONS.
    Exists exists;
    const char* probe;
    int ora;
    int rc;
  } described[] = {
      {DB_instance_dbtune_table_exists, "SELECT config_string FROM VYR.dbtune", 0, 0},
      {DB_instance_dbtune_table_exists, "SELECT config_string FROM VYR.dbtune", 942, QO_TABLE_NOEXIST},
      {DB_instance_dbtune_table_exists, "SELECT config_string FROM VYR.dbtune", 904, QO_COLUMN_NOEXIST},
      {DB_instance_dbtune_table_exists, "SELECT config_string FROM VYR.dbtune", 1031, QO_DB_IO_ERROR},
      {DB_instance_release_table_exists, "SELECT major,minor,bugfix,release,description,vyrsvr_rel_low FROM VYR.VERSION",
       942, QO_TABLE_NOEXIST},
  };
  for (const Described& c : described) {
    SCOPED_TRACE(c.probe);
    script.expect(c.probe);
    if (c.ora) script.fail(c.ora, "probe answer");
    EXPECT_EQ(c.exists(&inst), c.rc);
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
  script.expect("SELECT major,minor,bugfix,release,description,vyrsvr_rel_low FROM VYR.VERSION");
  // This exists test does more than look: when the release table is found, it sends the read grant
  // again before it answers 0.
  script.expect("GRANT SELECT ON VYR.VERSION TO PUBLIC");
  EXPECT_EQ(DB_instance_release_table_exists(&inst), 0);
  script.expect("SELECT * FROM VYR.geometry_columns");
  script.column("F_TABLE_CATALOG", SQLT_CHR, 64);
  EXPECT_EQ(DB_instance_geocol_table_exists(&inst), 0);
  script.expect("SELECT * FROM VYR.geometry_columns");
  script.fail(942, "table or view does not exist");
  EXPECT_EQ(DB_instance_geocol_table_exists(&inst), QO_TABLE_NOEXIST);
  EXPECT_EQ(script.faults(), "");
}

// An older spatial_references table: each missing column sets its upgrade flag; the
// answer is the last probe's.
TEST_F(OraSystemTablesTest, SpatialReferencesProbesSetTheUpgradeFlags) {
  // The length of ora is the number of probes expected. The flags add up as 2 for description, 4
  // for object_flags and 8 for xycluster_tol, so three missing columns give 14. Only 904 lets the
  // probing go on: 942 stops it at the first column with flags 0, and 1031 at the second keeps the
  // 2 already set.
  struct Case {
    std::vector<int> ora;  // description, object_flags, xycluster_tol
    int rc, flags;
  } cases[] = {
      {{0, 0, 0}, 0, 0},
      {{904, 904, 0}, 0, 6},
      {{0, 0, 904}, QO_COLUMN_NOEXIST, 8},
      {{904, 904, 904}, QO_COLUMN_NOEXIST, 14},
      {{942}, QO_TABLE_NOEXIST, 0},
      {{904, 1031}, QO_NO_PERMISSIONS, 2},
  };
  const char* columns[] = {"description", "object_flags", "xycluster_tol"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    // A value that no case expects, so the function must clear the flags itself. With 942 on the
    // first probe the result has to be 0, not a leftover.
    inst.sref_upgrade_flags = 99;
    for (size_t i = 0; i < c.ora.size(); ++i) {
      script.expect((std::string("SELECT ") + columns[i] + " FROM VYR.spatial_references").c_str());
      if (c.ora[i]) script.fail(c.ora[i], "probe answer");
    }
    EXPECT_EQ(DB_instance_spatial_ref_table_exists(&inst), c.rc);
    EXPECT_EQ(inst.sref_upgrade_flags, c.flags);
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
}

// A missing metadata or locators table takes over an older one of the old name; with
// none there is nothing to move and the table is reported missing.
TEST_F(OraSystemTablesTest, AnOlderMetadataOrLocatorsTableIsMovedIntoTheNewOne) {
  // ORA-942 on the new name leads to a probe of the old one. When that succeeds, the exists test
  // creates the table, grants reading, copies the rows and only then drops the old table. Its
  // answer is 0, as if the new table had been there from the start.
  script.expect("SELECT * FROM VYR.metadata");
  script.fail(942, "table or view does not exist");
  script.expect("SELECT value FROM VYR.vyrmetadata");
  script.expect(ddl(kCatMetadata, nullptr).c_str());
  script.expect("GRANT SELECT ON metadata TO PUBLIC");
  // The copy uses select * on both sides, so columns are paired by position. The new table's
  // column order has to agree with the old one's.
  script.expect("insert into VYR.metadata select * from VYR.vyrmetadata");
  script.expect("drop table VYR.vyrmetadata");
  EXPECT_EQ(DB_instance_metadata_table_exists(&inst), 0);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  script.expect("SELECT type FROM VYR.locators");
  script.fail(942, "table or view does not exist");
  script.expect("SELECT * FROM VYR.vyrlocators");
  script.fail(942, "table or view does not exist");
  // Neither name exists, so no CREATE is sent and the caller is left to make the table.
  EXPECT_EQ(DB_instance_vyrlocators_table_exists(&inst), QO_TABLE_NOEXIST);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  // A failed copy stops before the old table is dropped.
  script.expect("SELECT type FROM VYR.locators");
  script.fail(942, "table or view does not exist");
  script.expect("SELECT * FROM VYR.vyrlocators");
  script.expect(ddl(kCatLocators, nullptr).c_str());
  script.expect("GRANT SELECT ON locators TO PUBLIC");
  script.expect("insert into VYR.locators select * from VYR.vyrlocators");
  // The copy fails after the new table was made and granted. The old table still holds the rows,
  // which is why the drop must stay the last step.
  script.fail(1536, "space quota exceeded");
  EXPECT_EQ(DB_instance_vyrlocators_table_exists(&inst), QO_DB_IO_ERROR);
  EXPECT_EQ(script.faults(), "");
}

// These entry points answer 0 without sending a statement, so shared callers can go through the
// same sequence of calls on Oracle. The null check still applies: a null instance gives
// QO_INVALID_POINTER, not 0.
TEST_F(OraSystemTablesTest, NoCoordinateSystemTableOrGeometryViewOnOracle) {
  EXPECT_EQ(DB_instance_csys_table_exists(&inst), 0);
  EXPECT_EQ(DB_instance_csys_table_create(&inst, nullptr), 0);
  EXPECT_EQ(DB_instance_geocol_view_create(&inst, 1), 0);
  EXPECT_EQ(DB_instance_csys_table_exists(nullptr), QO_INVALID_POINTER);
  EXPECT_EQ(script.faults(), "");
}

}  // namespace
}  // namespace vyr::ora
