// The catalogue tables the installation makes: each DDL with its built name, keys and
// the storage clause, the SELECT grant, nothing committed; the probes' answers and the
// older METADATA brought forward with a bound database name.
#include <string>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_catalog_ddl.h"
#include "db2_scripted.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using db2test::scripted_db2;

// One row of the creation test's table. `table` is the bare name, which the test prefixes with
// GISDB.VYR., and `ddl` is only the text between the parentheses of CREATE TABLE.
struct CreateCase {
  const char* table;
  int (*create)(DB_INSTANCE*, const DB_SYSTAB_STORAGE_CONFIG*);
  const char* ddl;
};

class Db2CatalogTables : public db2test::Db2OpenTest {
 protected:
  void SetUp() override { open_as("VYR", u"vyr"); }
};

TEST_F(Db2CatalogTables, EachTableIsMadeWithItsKeysAndStorageAndGrantedToRead) {
  // The refused creation at the end of the test takes its column list from cases[4], so LOCATORS
  // has to stay the fifth row.
  const CreateCase cases[] = {
      {"LAYERS", DB_instance_layers_table_create, db2test::kLayersColumns},
      {"METADATA", DB_instance_metadata_table_create, db2test::kMetadataColumns},
      {"RASTER_COLUMNS", DB_instance_rascol_table_create, db2test::kRasterColumnsColumns},
      {"TABLE_REGISTRY", DB_instance_registry_table_create, db2test::kRegistryColumns},
      {"LOCATORS", DB_instance_vyrlocators_table_create, db2test::kLocatorsColumns},
  };
  // Value-initialised, so each storage slot not set below is an empty text.
  DB_SYSTAB_STORAGE_CONFIG st{};
  st.state = DB_SYSTAB_STORAGE_FILLED;
  vyr::core::wcopy(st.text[DB_SYSTAB_B_STORAGE], DB_SYSTAB_STORAGE_TEXT_LEN, u"IN USERSPACE1");
  for (const CreateCase& c : cases) {
    SCOPED_TRACE(c.table);
    const std::string table = std::string("GISDB.VYR.") + c.table;
    // The storage text follows the closing parenthesis after one space: with the slot set above,
    // LAYERS ends in ") IN USERSPACE1".
    scripted_db2().expect(("CREATE TABLE " + table + " (" + c.ddl + ") IN USERSPACE1").c_str());
    scripted_db2().expect(("GRANT SELECT ON " + table + " TO PUBLIC").c_str());
    // The transaction log only grows, so its length before the call marks where the call's own
    // entries would begin. An empty remainder means the creation neither committed nor rolled
    // back, leaving the unit of work to its caller.
    const size_t mark = scripted_db2().transactions().size();
    ASSERT_EQ(c.create(inst_, &st), 0);
    EXPECT_EQ(scripted_db2().transactions().substr(mark), "");
  }
  // A refused creation is the DBMS's answer and nothing is granted.
  scripted_db2().expect(("CREATE TABLE GISDB.VYR.LOCATORS (" + std::string(cases[4].ddl) + ")").c_str());
  // The refusal belongs to the CREATE just scripted, and no GRANT is scripted after it. With null
  // storage that statement ends at its closing parenthesis.
  scripted_db2().fail("42710", -601, "LOCATORS already exists");
  EXPECT_EQ(DB_instance_vyrlocators_table_create(inst_, nullptr), QO_OBJECT_EXISTS);
}

TEST_F(Db2CatalogTables, TablesWithForeignKeysAndIndexesReferToTheBuiltNames) {
  for (const char* sql : db2test::kLayerStatsStatements) scripted_db2().expect(sql);
  ASSERT_EQ(DB_instance_layer_stats_table_create(inst_, nullptr), 0);

  for (const char* sql : db2test::kArchivesStatements) scripted_db2().expect(sql);
  ASSERT_EQ(DB_instance_archives_table_create(inst_, nullptr), 0);

  // The XML tags' table and its indexes take their own storage slots.
  DB_SYSTAB_STORAGE_CONFIG st{};
  // The table and its indexes read separate slots, so two different clauses show that neither is
  // used in place of the other. The statements in kXmlTablesStatements have to agree with both
  // texts.
  st.state = DB_SYSTAB_STORAGE_FILLED;
  vyr::core::wcopy(st.text[DB_SYSTAB_XML_INDEX_TAGS_TABLE], DB_SYSTAB_STORAGE_TEXT_LEN, u"IN TAGSPACE");
  vyr::core::wcopy(st.text[DB_SYSTAB_XML_INDEX_TAGS_INDEX], DB_SYSTAB_STORAGE_TEXT_LEN, u"PCTFREE 10");
  for (const char* sql : db2test::kXmlTablesStatements) scripted_db2().expect(sql);
  const size_t mark = scripted_db2().transactions().size();
  ASSERT_EQ(DB_instance_xml_tables_create(inst_, &st), 0);
  EXPECT_EQ(scripted_db2().transactions().substr(mark), "");
}

// The tables are probed in order: tags, indexes, columns. A refusal on the first ends the probe as
// missing with the other two not asked, whereas a missing xflags on the last is repaired by the
// ALTER and answered 0.
TEST_F(Db2CatalogTables, TheXmlProbeStandsForItsThreeTablesAndAddsTheFlagsColumn) {
  scripted_db2().expect("SELECT tag_name FROM GISDB.VYR.VYR_XML_INDEX_TAGS");
  scripted_db2().fail_prepare("42S22", -206, "TAG_NAME is not valid");
  EXPECT_EQ(DB_instance_xmltags_table_exists(inst_), QO_TABLE_NOEXIST);
  scripted_db2().expect("SELECT tag_name FROM GISDB.VYR.VYR_XML_INDEX_TAGS");
  scripted_db2().expect("SELECT index_id FROM GISDB.VYR.VYR_XML_INDEXES");
  scripted_db2().expect("SELECT xflags FROM GISDB.VYR.VYR_XML_COLUMNS");
  scripted_db2().fail_prepare("42S22", -206, "XFLAGS is not valid");
  scripted_db2().expect("ALTER TABLE GISDB.VYR.VYR_XML_COLUMNS ADD xflags INTEGER DEFAULT 0");
  EXPECT_EQ(DB_instance_xmltags_table_exists(inst_), 0);
}

TEST_F(Db2CatalogTables, ProbesAnswerPresentMissingOrOlder) {
  struct ProbeCase {
    int (*exists)(DB_INSTANCE*);
    const char* sql;
    // Given to the driver as a refusal of the prepare.
    const char* sqlstate;  // null: present
    int answer;
  };
  const ProbeCase cases[] = {
      {DB_instance_layers_table_exists, "SELECT * FROM GISDB.VYR.LAYERS", nullptr, 0},
      {DB_instance_layers_table_exists, "SELECT * FROM GISDB.VYR.LAYERS", "42S02", QO_LAYERS_TABLE_MISSING},
      {DB_instance_rascol_table_exists, "SELECT * FROM GISDB.VYR.RASTER_COLUMNS", "42S02", QO_TABLE_NOEXIST},
      {DB_instance_vyrlocators_table_exists, "SELECT * FROM GISDB.VYR.LOCATORS", nullptr, 0},
      {DB_instance_column_registry_table_exists, "SELECT * FROM GISDB.VYR.COLUMN_REGISTRY", "42S02",
       QO_TABLE_NOEXIST},
      {DB_instance_layer_stats_table_exists, "SELECT * FROM GISDB.VYR.vyr_layer_stats", "57011", QO_DB_IO_ERROR},
      {DB_instance_metadata_table_exists, "SELECT object_database FROM GISDB.VYR.METADATA", nullptr, 0},
      {DB_instance_archives_table_exists, "SELECT * FROM GISDB.VYR.VYR_ARCHIVES", "42S02", QO_TABLE_NOEXIST},
  };
  for (const ProbeCase& c : cases) {
    SCOPED_TRACE(c.sql);
    scripted_db2().expect(c.sql);
    // The native code is -904 for every refusal, so the differing answers rest on the SQLSTATE:
    // 42S02 means a missing table, while 57011 comes back as an I/O error and is not mistaken for
    // one.
    if (c.sqlstate) scripted_db2().fail_prepare(c.sqlstate, -904, "refused");
    EXPECT_EQ(c.exists(inst_), c.answer);
    // Even a refused probe leaves no error on the instance; the return code alone carries the
    // answer.
    EXPECT_EQ(inst_->common.xerr.code, 0);
  }
}

TEST_F(Db2CatalogTables, AnOlderMetadataTableGetsItsDatabaseColumn) {
  scripted_db2().expect("SELECT object_database FROM GISDB.VYR.METADATA");
  scripted_db2().fail_prepare("42S22", -206, "OBJECT_DATABASE is not valid");
  scripted_db2().expect("ALTER TABLE GISDB.VYR.METADATA ADD object_database VARCHAR(32)");
  // The added column has no default, so existing rows hold null until this update, which has no
  // WHERE and so fills them all.
  scripted_db2().expect("UPDATE GISDB.VYR.METADATA SET object_database = UPPER(?)");
  scripted_db2().binds({"GISDB"});
  const size_t mark = scripted_db2().transactions().size();
  EXPECT_EQ(DB_instance_metadata_table_exists(inst_), 0);
  // Unlike the creations, this probe commits its own work: exactly one commit, on the primary
  // connection, for the ALTER and the UPDATE together.
  EXPECT_EQ(scripted_db2().transactions().substr(mark), "commit " + std::to_string(primary_) + ";");
}

}  // namespace
