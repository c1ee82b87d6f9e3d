// MVTABLES_MODIFIED and the XML tables: the foreign keys added after the table (3378
// ignored, any other failure named, rolled back and returned), the versioning tables'
// storage texts, and the XML tables' indexes, existing tables and the xflags column an
// older layout lacks; nothing at all on a server before SQL Server 2000.
#include <algorithm>
#include <string>

#include "../mss_scripted.h"
#include "catalog/mss_procedures.h"
#include "catalog/mss_version_tables.h"
#include "vyr/core/wstring.h"

namespace {

using msstest::Scripted;

using MssVersionTables = Scripted;

constexpr const char* kModifiedHead =
    "CREATE TABLE gisdb.vyr.VYR_mvtables_modified ( state_id BIGINT NOT NULL, registration_id INTEGER NOT NULL, "
    "CONSTRAINT mvtables_modified_pk PRIMARY KEY (state_id, registration_id) ";
constexpr const char* kFk1 =
    "ALTER TABLE gisdb.vyr.VYR_mvtables_modified ADD CONSTRAINT mvtables_modified_fk1 FOREIGN KEY (state_id) "
    "REFERENCES gisdb.vyr.VYR_states (state_id)";
constexpr const char* kFk2 =
    "ALTER TABLE gisdb.vyr.VYR_mvtables_modified ADD CONSTRAINT mvtables_modified_fk2 FOREIGN KEY (registration_id) "
    "REFERENCES gisdb.vyr.VYR_table_registry (registration_id)";

DB_SYSTAB_STORAGE_CONFIG read_storage() {
  DB_SYSTAB_STORAGE_CONFIG st{};
  st.state = DB_SYSTAB_STORAGE_FILLED;
  return st;
}

void set_text(DB_SYSTAB_STORAGE_CONFIG* st, int32_t slot, const std::u16string& text) {
  std::copy(text.begin(), text.end(), st->text[slot]);
}

TEST_F(MssVersionTables, ModifiedTableAndItsForeignKeys) {
  open_ready();
  // without a read keyword the key takes the fill factor
  odbc_.expect((std::string(kModifiedHead) + "WITH FILLFACTOR = 75)").c_str());
  odbc_.expect("GRANT SELECT ON vyr.VYR_mvtables_modified TO PUBLIC");
  odbc_.expect(kFk1);
  odbc_.expect(kFk2);
  EXPECT_EQ(DB_instance_modified_table_create(inst_, nullptr), 0);
  // a read keyword's texts stand even when empty; an existing table still gets its keys,
  // and a key SQL Server answers 3378 for is left as it is
  DB_SYSTAB_STORAGE_CONFIG st = read_storage();
  set_text(&st, DB_SYSTAB_MVTABLES_MODIFIED_TABLE, u"ON [VERSIONS]");
  odbc_.expect((std::string(kModifiedHead) + ") ON [VERSIONS]").c_str());
  odbc_.fail("42S01", 2714, "There is already an object named 'VYR_mvtables_modified' in the database.");
  odbc_.expect(kFk1);
  odbc_.fail("42000", 3378, "Foreign key refers to a key in another form.");
  odbc_.expect(kFk2);
  EXPECT_EQ(DB_instance_modified_table_create(inst_, &st), 0);
}

TEST_F(MssVersionTables, AFailedForeignKeyIsNamedAndRolledBack) {
  open_ready();
  struct Case {
    bool first;
    const char* log;
    const char* name;
  };
  for (const Case& c : {Case{true, "db_add_foreign_constraint() Error (-51)", "(mvtables_modified_fk1)"},
                        Case{false, "S_add_foreign_constraint() Error (-51)", "(mvtables_modified_fk2)"}}) {
    odbc_.expect((std::string(kModifiedHead) + "WITH FILLFACTOR = 75)").c_str());
    odbc_.expect("GRANT SELECT ON vyr.VYR_mvtables_modified TO PUBLIC");
    odbc_.expect(kFk1);
    if (c.first) {
      odbc_.fail("42000", 1776, "There are no primary or candidate keys in the referenced table.");
    } else {
      odbc_.expect(kFk2);
      odbc_.fail("42000", 1776, "There are no primary or candidate keys in the referenced table.");
    }
    const int32_t rollbacks = inst_->trans_rollbacks;
    EXPECT_EQ(DB_instance_modified_table_create(inst_, nullptr), QO_DB_IO_ERROR);
    const std::string message = msstest::N(inst_->common.xerr.message);
    EXPECT_NE(message.find(c.name), std::string::npos) << message;
    EXPECT_EQ(inst_->common.xerr.dbms_code, 1776);
    EXPECT_NE(log_text().find(c.log), std::string::npos) << log_text();
    EXPECT_EQ(inst_->trans_rollbacks, rollbacks + 1);
  }
}

constexpr const char* kXmlIndexes =
    "CREATE TABLE gisdb.vyr.VYR_xml_indexes ( index_id INTEGER IDENTITY (1,1) NOT NULL, index_name NVARCHAR (32) NOT "
    "NULL, owner NVARCHAR (32) NOT NULL, index_type INTEGER NOT NULL, description NVARCHAR (64) NULL, CONSTRAINT "
    "xml_indexes_pk PRIMARY KEY CLUSTERED (index_id) ";
constexpr const char* kXmlTags =
    "CREATE TABLE gisdb.vyr.VYR_xml_index_tags ( index_id INTEGER NOT NULL, tag_id INTEGER IDENTITY (1,1) NOT NULL, "
    "tag_name NVARCHAR (1024) NOT NULL, data_type INTEGER NOT NULL, tag_alias INTEGER NULL, description NVARCHAR(64) "
    "NULL, is_excluded INTEGER NOT NULL, CONSTRAINT xml_indextags_pk PRIMARY KEY CLUSTERED (index_id, tag_id) ";
constexpr const char* kXmlTagsEnd =
    ", CONSTRAINT xml_indextags_fk1 FOREIGN KEY (index_id) REFERENCES gisdb.vyr.VYR_xml_indexes (index_id) ON DELETE "
    "CASCADE)";
constexpr const char* kXmlColumns =
    "CREATE TABLE gisdb.vyr.VYR_xml_columns ( column_id INTEGER IDENTITY (1,1) NOT NULL, registration_id INTEGER NOT "
    "NULL, column_name NVARCHAR (32) NOT NULL, index_id INTEGER NULL, minimum_id INTEGER NULL, config_keyword "
    "NVARCHAR (32) NULL, xflags INTEGER NOT NULL, CONSTRAINT xml_columns_pk PRIMARY KEY NONCLUSTERED (column_id) ";
constexpr const char* kXmlColumnsEnd =
    ", CONSTRAINT xml_columns_fk1 FOREIGN KEY (registration_id) REFERENCES gisdb.vyr.VYR_table_registry "
    "(registration_id), CONSTRAINT xml_columns_fk2 FOREIGN KEY (index_id) REFERENCES gisdb.vyr.VYR_xml_indexes "
    "(index_id))";
constexpr const char* kAddXflags = "ALTER TABLE gisdb.vyr.VYR_xml_columns ADD xflags INTEGER NOT NULL DEFAULT 0";

// New tables with a read keyword: each key and index with its texts, each table granted.
TEST_F(MssVersionTables, XmlTablesCreatedWithTheirIndexes) {
  open_ready();
  DB_SYSTAB_STORAGE_CONFIG st = read_storage();
  set_text(&st, DB_SYSTAB_B_INDEX_USER, u"WITH FILLFACTOR = 90");
  set_text(&st, DB_SYSTAB_B_STORAGE, u"ON [XMLDATA]");
  set_text(&st, DB_SYSTAB_XML_INDEX_TAGS_INDEX, u"ON [TAGIDX]");
  odbc_.expect((std::string(kXmlIndexes) + "WITH FILLFACTOR = 90) ON [XMLDATA]").c_str());
  odbc_.expect("CREATE UNIQUE INDEX xml_indexes_uk ON gisdb.vyr.VYR_xml_indexes (owner, index_name) WITH FILLFACTOR = 90");
  odbc_.expect("GRANT SELECT ON vyr.VYR_xml_indexes TO PUBLIC");
  odbc_.expect((std::string(kXmlTags) + "ON [TAGIDX]" + kXmlTagsEnd).c_str());
  odbc_.expect("CREATE INDEX xml_indextags_ix1 ON gisdb.vyr.VYR_xml_index_tags (tag_name) ON [TAGIDX]");
  odbc_.expect("CREATE INDEX xml_indextags_ix2 ON gisdb.vyr.VYR_xml_index_tags (tag_alias) ON [TAGIDX]");
  odbc_.expect("GRANT SELECT ON vyr.VYR_xml_index_tags TO PUBLIC");
  odbc_.expect((std::string(kXmlColumns) + "WITH FILLFACTOR = 90" + kXmlColumnsEnd + " ON [XMLDATA]").c_str());
  odbc_.expect(
      "CREATE UNIQUE CLUSTERED INDEX xml_columns_uk ON gisdb.vyr.VYR_xml_columns (registration_id, column_name) WITH "
      "FILLFACTOR = 90");
  odbc_.expect("GRANT SELECT ON vyr.VYR_xml_columns TO PUBLIC");
  EXPECT_EQ(DB_instance_xml_tables_create(inst_, &st), 0);
}

// The index and tag tables already there: the creation falls back to their probes.
void expect_existing_index_and_tag_tables(vyr::odbc::ScriptedOdbc& odbc) {
  odbc.expect((std::string(kXmlIndexes) + ")").c_str());
  odbc.fail("42S01", 2714, "There is already an object named 'VYR_xml_indexes' in the database.");
  odbc.expect("GRANT SELECT ON vyr.VYR_xml_indexes TO PUBLIC");
  odbc.expect((std::string(kXmlTags) + kXmlTagsEnd).c_str());
  odbc.fail("42S01", 2714, "There is already an object named 'VYR_xml_index_tags' in the database.");
  odbc.expect("select tag_name from gisdb.vyr.VYR_xml_index_tags");
}

// Existing tables: no second unique index, the tag indexes made where missing, the
// xflags column added to an older columns table.
TEST_F(MssVersionTables, ExistingXmlTablesAreBroughtUpToDate) {
  open_ready();
  expect_existing_index_and_tag_tables(odbc_);
  odbc_.expect("CREATE INDEX xml_indextags_ix1 ON gisdb.vyr.VYR_xml_index_tags (tag_name)");
  odbc_.fail("42S11", 1913, "The operation failed because an index already exists.");
  odbc_.expect("CREATE INDEX xml_indextags_ix2 ON gisdb.vyr.VYR_xml_index_tags (tag_alias)");
  odbc_.expect("GRANT SELECT ON vyr.VYR_xml_index_tags TO PUBLIC");
  odbc_.expect((std::string(kXmlColumns) + kXmlColumnsEnd).c_str());
  odbc_.fail("42S01", 2714, "There is already an object named 'VYR_xml_columns' in the database.");
  odbc_.expect("select xflags from gisdb.vyr.VYR_xml_columns");
  odbc_.fail("42S22", 207, "Invalid column name 'xflags'.");
  odbc_.expect(kAddXflags);
  odbc_.expect("GRANT SELECT ON vyr.VYR_xml_columns TO PUBLIC");
  EXPECT_EQ(DB_instance_xml_tables_create(inst_, nullptr), 0);
}

// A tag table of the older layout (tags kept in VYR_xml_tags) is rebuilt in the current
// one: its tags numbered on after the old highest id, each indexed XML column's values
// renumbered, the old tables dropped and the new one renamed. When the values cannot be
// renumbered the old tables stay, so that nothing loses its tags.
TEST_F(MssVersionTables, AnOlderTagTableIsRebuiltInTheCurrentLayout) {
  const std::string temp_table =
      "CREATE TABLE gisdb.vyr.VYR_xml_index_tags_temp ( index_id INTEGER NOT NULL, tag_id INTEGER IDENTITY (58,1) NOT "
      "NULL, tag_name NVARCHAR (1024) NOT NULL, data_type INTEGER NOT NULL, tag_alias INTEGER NULL, description "
      "NVARCHAR(64) NULL, is_excluded INTEGER NOT NULL, CONSTRAINT xml_indextags_pk PRIMARY KEY CLUSTERED (index_id, "
      "tag_id) " + std::string(kXmlTagsEnd);
  const char* update =
      "UPDATE gisdb.editor1.vyr_xml_idx4 SET tag_id = xt.tag_id FROM gisdb.editor1.vyr_xml_idx4 idx INNER JOIN "
      "gisdb.vyr.VYR_xml_tags t     INNER JOIN  gisdb.vyr.VYR_xml_index_tags_temp xt ON t.tag_name = xt.tag_name ON "
      "idx.tag_id =  t.tag_id    WHERE xt.index_id = 2";
  for (bool renumbered : {true, false}) {
    odbc_.reset();
    open_ready();
    expect_existing_index_and_tag_tables(odbc_);
    odbc_.fail("42S22", 207, "Invalid column name 'tag_name'.");
    odbc_.expect("exec sp_rename N'gisdb.vyr.VYR_xml_index_tags.xml_indextags_pk' , 'xml_indextags_pk2' ,'index'");
    odbc_.fail("42000", 15248, "Either the parameter @objname is ambiguous or the claimed @objtype (index) is wrong.");
    odbc_.expect("ALTER TABLE gisdb.vyr.VYR_xml_index_tags DROP CONSTRAINT xml_indextags_fk1");
    odbc_.expect("SELECT MAX(tag_id) FROM gisdb.vyr.VYR_xml_tags");
    odbc_.row({"57"});
    odbc_.expect(temp_table.c_str());
    odbc_.fail("42S01", 2714, "There is already an object named 'VYR_xml_index_tags_temp' in the database.");
    odbc_.expect("TRUNCATE TABLE gisdb.vyr.VYR_xml_index_tags_temp");
    odbc_.expect(
        "INSERT INTO gisdb.vyr.VYR_xml_index_tags_temp (index_id, tag_name, data_type, tag_alias, description,    "
        "is_excluded) SELECT I.index_id, T.tag_name, T.data_type, T.tag_alias,    T.description, I.is_excluded FROM "
        "gisdb.vyr.VYR_xml_index_tags I INNER JOIN gisdb.vyr.VYR_xml_tags T    ON I.tag_id = T.tag_id");
    odbc_.expect(
        "SELECT x.column_id, x.index_id, r.database_name, r.owner     FROM gisdb.vyr.VYR_xml_columns x INNER JOIN "
        "gisdb.vyr.VYR_table_registry r ON x.registration_id = r.registration_id     WHERE index_id IS NOT NULL");
    odbc_.column("column_id", SQL_INTEGER, 10, 0, false);
    odbc_.column("index_id", SQL_INTEGER, 10, 0, true);
    odbc_.column("database_name", SQL_WVARCHAR, 32, 0, true);
    odbc_.column("owner", SQL_WVARCHAR, 32, 0, false);
    odbc_.row({"4", "2", "gisdb", "editor1"});
    odbc_.expect(update);
    if (!renumbered) {
      odbc_.fail("42S02", 208, "Invalid object name 'gisdb.editor1.vyr_xml_idx4'.");
      EXPECT_EQ(DB_instance_xml_tables_create(inst_, nullptr), QO_TABLE_NOEXIST);
      EXPECT_NE(log_text().find("Failed to to update tag ids on gisdb.editor1.vyr_xml_idx4"), std::string::npos)
          << log_text();
      break;
    }
    odbc_.expect("DROP TABLE gisdb.vyr.VYR_xml_index_tags");
    odbc_.expect("DROP TABLE gisdb.vyr.VYR_xml_tags");
    odbc_.expect("exec sp_rename N'gisdb.vyr.VYR_xml_index_tags_temp' , N'VYR_xml_index_tags'");
    odbc_.expect("CREATE INDEX xml_indextags_ix1 ON gisdb.vyr.VYR_xml_index_tags (tag_name)");
    odbc_.expect("CREATE INDEX xml_indextags_ix2 ON gisdb.vyr.VYR_xml_index_tags (tag_alias)");
    odbc_.expect("GRANT SELECT ON vyr.VYR_xml_index_tags TO PUBLIC");
    odbc_.expect((std::string(kXmlColumns) + kXmlColumnsEnd).c_str());
    odbc_.fail("42S01", 2714, "There is already an object named 'VYR_xml_columns' in the database.");
    odbc_.expect("select xflags from gisdb.vyr.VYR_xml_columns");
    odbc_.expect("GRANT SELECT ON vyr.VYR_xml_columns TO PUBLIC");
    EXPECT_EQ(DB_instance_xml_tables_create(inst_, nullptr), 0);
    EXPECT_NE(log_text().find("warning, failed to rename pk on gisdb.vyr.VYR_xml_index_tags"), std::string::npos);
    close();
  }
}

TEST_F(MssVersionTables, XmlTablesCheck) {
  open_ready();
  struct Case {
    const char* name;
    const char* failing_probe;  // null: every probe answers
    const char* sqlstate;
    int native;
    int want;
  };
  const Case cases[] = {
      {"all there", nullptr, nullptr, 0, 0},
      {"tag table of the older layout", "select tag_name from gisdb.vyr.VYR_xml_index_tags", "42S22", 207,
       QO_TABLE_NOEXIST},
      {"no tag table", "select tag_name from gisdb.vyr.VYR_xml_index_tags", "42S02", 208, QO_TABLE_NOEXIST},
      {"no index table", "select index_id from gisdb.vyr.VYR_xml_indexes", "42S02", 208, QO_TABLE_NOEXIST},
      {"columns without xflags", "select xflags from gisdb.vyr.VYR_xml_columns", "42S22", 207, 0},
  };
  for (const Case& c : cases) {
    bool stopped = false;
    for (const char* probe : {"select tag_name from gisdb.vyr.VYR_xml_index_tags",
                              "select index_id from gisdb.vyr.VYR_xml_indexes",
                              "select xflags from gisdb.vyr.VYR_xml_columns"}) {
      if (stopped) break;
      odbc_.expect(probe);
      if (c.failing_probe && std::string(probe) == c.failing_probe) {
        odbc_.fail(c.sqlstate, c.native, "probe");
        if (c.native == 207 && std::string(probe).find("xflags") != std::string::npos)
          odbc_.expect(kAddXflags);
        else
          stopped = true;
      }
    }
    EXPECT_EQ(DB_instance_xmltags_table_exists(inst_), c.want) << c.name;
  }
  // before SQL Server 2000 there are no XML tables to make or check
  inst_->server_version_level = 1;
  EXPECT_EQ(DB_instance_xmltags_table_exists(inst_), 0);
  EXPECT_EQ(DB_instance_xml_tables_create(inst_, nullptr), 0);
}

}  // namespace

namespace {

using msstest::Scripted;

using MssVersionChecks = Scripted;

std::string has_index(const char* table, const char* index) {
  return std::string("SELECT count(*) FROM gisdb.sys.indexes WHERE object_id = OBJECT_ID('gisdb.vyr.") + table +
         "') AND name = '" + index + "'";
}

void answer_index(vyr::odbc::ScriptedOdbc& odbc, const char* table, const char* index, bool present) {
  odbc.expect(has_index(table, index).c_str());
  odbc.row({present ? "1" : "0"});
}

constexpr const char* kAddKey =
    "ALTER TABLE gisdb.vyr.VYR_mvtables_modified ADD CONSTRAINT mvtables_modified_pk PRIMARY KEY (state_id, "
    "registration_id)";

// The check drops the older layout's index and makes the key where it is missing; over
// duplicate pairs the table is thinned to one row a pair first, through a temporary
// index that is gone afterwards.
TEST_F(MssVersionChecks, ModifiedTableKeepsItsKey) {
  open_ready();
  const std::string dedupe =
      vyr::core::narrow(vyr::sqlserver::db_sql_object_text(inst_, "VYR_mvtables_modified_dedupe"));
  EXPECT_EQ(dedupe.rfind("DECLARE @last_reg_id INTEGER", 0), 0u) << dedupe;
  EXPECT_NE(dedupe.find("DELETE FROM gisdb.vyr.VYR_mvtables_modified WHERE CURRENT OF mv_cursor"), std::string::npos);

  odbc_.expect("select 1 from gisdb.vyr.VYR_mvtables_modified");
  answer_index(odbc_, "VYR_mvtables_modified", "mvtables_modified_ix", true);
  odbc_.expect("DROP INDEX mvtables_modified_ix ON gisdb.vyr.VYR_mvtables_modified");
  answer_index(odbc_, "VYR_mvtables_modified", "mvtables_modified_pk", true);
  EXPECT_EQ(DB_instance_modified_table_exists(inst_), 0);

  odbc_.expect("select 1 from gisdb.vyr.VYR_mvtables_modified");
  answer_index(odbc_, "VYR_mvtables_modified", "mvtables_modified_ix", false);
  answer_index(odbc_, "VYR_mvtables_modified", "mvtables_modified_pk", false);
  odbc_.expect(kAddKey);
  odbc_.fail("23000", 1505, "The CREATE UNIQUE INDEX statement terminated because a duplicate key was found.");
  odbc_.expect("CREATE INDEX vyr_temp_mv_ix ON gisdb.vyr.VYR_mvtables_modified (registration_id, state_id)");
  odbc_.expect(dedupe.c_str());
  odbc_.expect("DROP INDEX vyr_temp_mv_ix ON gisdb.vyr.VYR_mvtables_modified");
  odbc_.expect(kAddKey);
  EXPECT_EQ(DB_instance_modified_table_exists(inst_), 0);

  // a key that cannot be made for another reason is logged and returned
  odbc_.expect("select 1 from gisdb.vyr.VYR_mvtables_modified");
  answer_index(odbc_, "VYR_mvtables_modified", "mvtables_modified_ix", false);
  answer_index(odbc_, "VYR_mvtables_modified", "mvtables_modified_pk", false);
  odbc_.expect(kAddKey);
  odbc_.fail("42000", 1750, "Could not create constraint.");
  EXPECT_EQ(DB_instance_modified_table_exists(inst_), QO_DB_IO_ERROR);
  EXPECT_NE(log_text().find("S_create_mv_modified_pk Error(1750)."), std::string::npos) << log_text();
  // and so is an old index that cannot be dropped
  odbc_.expect("select 1 from gisdb.vyr.VYR_mvtables_modified");
  answer_index(odbc_, "VYR_mvtables_modified", "mvtables_modified_ix", true);
  odbc_.expect("DROP INDEX mvtables_modified_ix ON gisdb.vyr.VYR_mvtables_modified");
  odbc_.fail("42000", 3701, "Cannot drop the index.");
  EXPECT_EQ(DB_instance_modified_table_exists(inst_), QO_DB_IO_ERROR);
  EXPECT_NE(log_text().find("DB_instance_modified_table_exists Error(3701) dropping index."), std::string::npos);
}

constexpr const char* kBaseLineage =
    "SELECT count(*),max(lineage_name) FROM gisdb.vyr.VYR_state_lineages WHERE  lineage_name = 0 AND lineage_id = 0";

// The base row (0, 0) is put back when missing; a table without its lineage_id index
// is of an older layout, except on Azure SQL Database where the indexes are not read.
TEST_F(MssVersionChecks, LineagesKeepTheBaseRowAndTheirIndex) {
  open_ready();
  odbc_.expect(kBaseLineage);
  odbc_.row({"0", nullptr});
  odbc_.expect(
      "INSERT INTO gisdb.vyr.VYR_state_lineages SELECT state_id,state_id FROM gisdb.vyr.VYR_states WHERE  state_id = 0");
  answer_index(odbc_, "VYR_state_lineages", "lineage_id_idx2", true);
  EXPECT_EQ(DB_instance_lineages_table_exists(inst_), 0);
  odbc_.expect(kBaseLineage);
  odbc_.row({"1", "0"});
  answer_index(odbc_, "VYR_state_lineages", "lineage_id_idx2", false);
  EXPECT_EQ(DB_instance_lineages_table_exists(inst_), QO_COLUMN_NOEXIST);
  inst_->azure = 1;
  odbc_.expect(kBaseLineage);
  odbc_.row({"1", "0"});
  EXPECT_EQ(DB_instance_lineages_table_exists(inst_), 0);
  odbc_.expect(kBaseLineage);
  odbc_.fail("42S02", 208, "Invalid object name 'gisdb.vyr.VYR_state_lineages'.");
  EXPECT_EQ(DB_instance_lineages_table_exists(inst_), QO_TABLE_NOEXIST);
}

TEST_F(MssVersionChecks, VersionsGetTheirStateIndex) {
  open_ready();
  for (const char* answer : {static_cast<const char*>(nullptr), "42S11"}) {
    answer_index(odbc_, "VYR_versions", "ver_state_ix", false);
    odbc_.expect("CREATE index ver_state_ix on gisdb.vyr.VYR_versions (state_id)");
    if (answer) odbc_.fail(answer, 1913, "The operation failed because an index already exists.");
    EXPECT_EQ(vyr::sqlserver::db_upgrade_version_state_index(inst_), 0);
  }
  answer_index(odbc_, "VYR_versions", "ver_state_ix", true);
  EXPECT_EQ(vyr::sqlserver::db_upgrade_version_state_index(inst_), 0);
}

}  // namespace
