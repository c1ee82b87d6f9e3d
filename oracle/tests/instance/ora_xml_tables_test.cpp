// The XML columns' tables with their sequences and the layer-statistics table: made,
// completed when there, and checked.
#include <gtest/gtest.h>

#include <string>

#include "../ora_autonomous_ddl.h"
#include "../statement/ora_test_instance.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace {

using testing::OraInstanceTest;

// Drives the instance's DDL entry points against a scripted Oracle client: each test queues the
// statements it expects, with an Oracle error attached to the statement queued just before, then
// makes the call and compares its return code. An empty faults() afterwards shows that the script
// was met, and reset() clears it before the next scenario. The long DDL strings are shared, so the
// fresh, completing and migrating runs are all held to the same table definitions. The
// expectations match whole statement texts, so a changed storage clause or column has to be
// changed here as well.
const std::string kXmlStorage = "STORAGE (FREELISTS 4 INITIAL 40K NEXT 40K MINEXTENTS 1 MAXEXTENTS 200 PCTINCREASE 0)";
// Strings in one source file are initialised from top to bottom, so the storage clause must stay
// above the strings built from it, and these above the table DDL.
const std::string kXmlT40 = "PCTFREE 5 PCTUSED 90 INITRANS 1 " + kXmlStorage;
const std::string kXmlI40 = "PCTFREE 5 INITRANS 2 " + kXmlStorage;
const std::string kIndexes =
    "CREATE TABLE VYR.vyr_xml_indexes (index_id INTEGER NOT NULL, index_name NVARCHAR2(32) NOT NULL, owner "
    "NVARCHAR2(32) NOT NULL, index_type INTEGER NOT NULL, description NVARCHAR2(64), CONSTRAINT xml_indexes_pk PRIMARY "
    "KEY (index_id) USING INDEX " + kXmlI40 + ", CONSTRAINT xml_indexes_uk UNIQUE (owner,index_name) USING INDEX " + kXmlI40 +
    ") " + kXmlT40;
// The foreign key cascades, so deleting an index row takes its tags with it. It also requires
// vyr_xml_indexes to exist before this table is made.
const std::string kTags =
    "CREATE TABLE VYR.vyr_xml_index_tags (index_id INTEGER NOT NULL, tag_id INTEGER NOT NULL, tag_name "
    "NVARCHAR2(1024) NOT NULL, data_type INTEGER NOT NULL, tag_alias INTEGER, description NVARCHAR2(64) NULL, "
    "is_excluded INTEGER NOT NULL, CONSTRAINT xml_indextags_pk PRIMARY KEY (index_id,tag_id) USING INDEX INITRANS 5 "
    "STORAGE (FREELISTS 4 INITIAL 128K NEXT 128K MINEXTENTS 1 MAXEXTENTS 200), CONSTRAINT xml_indextags_fk1 FOREIGN "
    "KEY (index_id) REFERENCES VYR.vyr_xml_indexes (index_id) ON DELETE CASCADE) INITRANS 4 STORAGE (FREELISTS 4 "
    "INITIAL 1M NEXT 128K MINEXTENTS 1 MAXEXTENTS 200)";
const std::string kTagIndex = " INITRANS 4 STORAGE (FREELISTS 4 INITIAL 2M NEXT 1M MINEXTENTS 1 MAXEXTENTS 200)";
const std::string kColumns =
    "CREATE TABLE VYR.vyr_xml_columns (column_id INTEGER NOT NULL, registration_id INTEGER NOT NULL, column_name "
    "NVARCHAR2(32) NOT NULL, index_id INTEGER NULL, minimum_id INTEGER NULL, config_keyword NVARCHAR2(32) NULL, xflags "
    "INTEGER DEFAULT 0, CONSTRAINT xml_columns_pk PRIMARY KEY (column_id) USING INDEX " + kXmlI40 +
    ", CONSTRAINT xml_columns_fk1 FOREIGN KEY (registration_id) REFERENCES VYR.table_registry (registration_id), "
    "CONSTRAINT xml_columns_uk UNIQUE (registration_id,column_name) USING INDEX " + kXmlI40 + ") " + kXmlT40;

class OraXmlTablesTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.schema_name = u"VYR";
    inst.current_user = u"VYR";
  }
  // The sequence and its grant are both expected in their autonomous_ddl form, unlike the table
  // DDL, which is expected as plain text. The trailing space after NOCACHE is part of the expected
  // statement.
  void expect_sequence(const char* name) {
    script.expect(vyr::ora::testing::autonomous_ddl((std::string("CREATE SEQUENCE VYR.") + name + " INCREMENT BY 1 START WITH 1 NOCYCLE NOCACHE ")).c_str());
    script.expect(vyr::ora::testing::autonomous_ddl(std::string("GRANT SELECT ON VYR.") + name + " TO PUBLIC").c_str());
  }
  // A nonzero fail_first is the Oracle error given to the first index. The second index is
  // expected either way, so an already indexed tag_name must not stop tag_alias from getting its
  // index.
  void expect_tag_indexes(int fail_first = 0) {
    script.expect(("CREATE INDEX xml_indextags_ix1 ON VYR.vyr_xml_index_tags (tag_name)" + kTagIndex).c_str());
    if (fail_first) script.fail(fail_first, "such column list already indexed");
    script.expect(("CREATE INDEX xml_indextags_ix2 ON VYR.vyr_xml_index_tags (tag_alias)" + kTagIndex).c_str());
  }
};

TEST_F(OraXmlTablesTest, AFreshSchemaGetsTheThreeTablesTheirSequencesAndGrants) {
  // The index table comes first because the tags table references it. Each sequence follows
  // directly after its own table, before the table's grant.
  script.expect(kIndexes.c_str());
  expect_sequence("XML_INDEX_ID_GENERATOR");
  script.expect("GRANT SELECT ON VYR.vyr_xml_indexes TO PUBLIC");
  script.expect(kTags.c_str());
  expect_sequence("XML_TAG_ID_GENERATOR");
  expect_tag_indexes();
  script.expect("GRANT SELECT ON VYR.vyr_xml_index_tags TO PUBLIC");
  script.expect(kColumns.c_str());
  expect_sequence("XML_COLUMN_ID_GENERATOR");
  script.expect("GRANT SELECT ON VYR.vyr_xml_columns TO PUBLIC");
  EXPECT_EQ(DB_instance_xml_tables_create(&inst, nullptr), 0);
  EXPECT_EQ(script.faults(), "");
}

// Tables there already are granted again and completed: an indexed tag column passes,
// a columns table without xflags gets it.
TEST_F(OraXmlTablesTest, ExistingTablesAreCompletedNotMadeAgain) {
  script.expect(kIndexes.c_str());
  // ORA-00955 means the table is there. No sequence statements follow in that case, since they are
  // expected only after a CREATE TABLE that succeeded.
  script.fail(955, "name is already used by an existing object");
  script.expect("GRANT SELECT ON VYR.vyr_xml_indexes TO PUBLIC");
  script.expect(kTags.c_str());
  script.fail(955, "name is already used by an existing object");
  // Reading tag_name tells the layouts apart: success means the current one, so only the indexes
  // and the grant remain to be done.
  script.expect("SELECT tag_name FROM VYR.vyr_xml_index_tags");
  expect_tag_indexes(1408);
  script.expect("GRANT SELECT ON VYR.vyr_xml_index_tags TO PUBLIC");
  script.expect(kColumns.c_str());
  script.fail(955, "name is already used by an existing object");
  script.expect("SELECT xflags FROM VYR.vyr_xml_columns");
  script.fail(904, "invalid identifier");
  // The default matches the one in the CREATE TABLE text, so a completed table and a fresh one
  // treat xflags alike.
  script.expect("ALTER TABLE VYR.VYR_XML_COLUMNS ADD xflags INTEGER DEFAULT 0");
  script.expect("GRANT SELECT ON VYR.vyr_xml_columns TO PUBLIC");
  EXPECT_EQ(DB_instance_xml_tables_create(&inst, nullptr), 0);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  // An older tags layout is moved into a new table of the current layout: the old key
  // renamed (a failure only logged), its foreign key dropped, a left-over new table
  // emptied, the tags copied over, the old tables dropped and the new one renamed.
  std::string temp = kTags;
  // Only the first match, the 18 characters of the table's own name, is replaced. The constraint
  // names stay the same, and Oracle allows a constraint name once per schema, which is why the old
  // key is renamed and the old foreign key dropped before this table is created.
  temp.replace(temp.find("vyr_xml_index_tags"), 18, "vyr_xml_index_tags_temp");
  // The script ends at the drop of the old index tags table, so a caller can either continue the
  // move or make that last statement fail.
  auto older_layout = [&]() {
    script.expect(kIndexes.c_str());
    script.fail(955, "name is already used by an existing object");
    script.expect("GRANT SELECT ON VYR.vyr_xml_indexes TO PUBLIC");
    script.expect(kTags.c_str());
    script.fail(955, "name is already used by an existing object");
    script.expect("SELECT tag_name FROM VYR.vyr_xml_index_tags");
    script.fail(904, "invalid identifier");
    script.expect("ALTER TABLE VYR.vyr_xml_index_tags RENAME CONSTRAINT xml_indextags_pk TO xml_indextags_pk2");
    // Renaming a constraint leaves its index name alone, so the index needs its own rename. Error
    // 1418 here does not stop the move.
    script.expect("ALTER INDEX VYR.xml_indextags_pk RENAME TO xml_indextags_pk2");
    script.fail(1418, "specified index does not exist");
    script.expect("ALTER TABLE VYR.vyr_xml_index_tags DROP CONSTRAINT xml_indextags_fk1");
    script.expect(temp.c_str());
    script.fail(955, "name is already used by an existing object");
    script.expect("TRUNCATE TABLE VYR.vyr_xml_index_tags_temp");
    // The inner join takes the name, type, alias and description from vyr_xml_tags and the rest
    // from the old table. A row whose tag_id has no match there is not copied.
    script.expect("INSERT INTO VYR.vyr_xml_index_tags_temp (index_id, tag_id, tag_name, data_type, tag_alias, "
                  "description, is_excluded) SELECT I.index_id, T.tag_id, T.tag_name, T.data_type, T.tag_alias, "
                  "T.description, I.is_excluded FROM VYR.vyr_xml_index_tags I INNER JOIN VYR.vyr_xml_tags T ON "
                  "I.tag_id = T.tag_id");
    script.expect("DROP TABLE VYR.vyr_xml_index_tags");
  };
  older_layout();
  script.expect("DROP TABLE VYR.vyr_xml_tags");
  // Oracle's RENAME takes no schema and acts on the current user's objects, which fits
  // current_user being VYR in this fixture.
  script.expect("RENAME vyr_xml_index_tags_temp TO vyr_xml_index_tags");
  expect_tag_indexes();
  script.expect("GRANT SELECT ON VYR.vyr_xml_index_tags TO PUBLIC");
  script.expect(kColumns.c_str());
  script.fail(955, "name is already used by an existing object");
  script.expect("SELECT xflags FROM VYR.vyr_xml_columns");
  script.expect("GRANT SELECT ON VYR.vyr_xml_columns TO PUBLIC");
  EXPECT_EQ(DB_instance_xml_tables_create(&inst, nullptr), 0);
  EXPECT_NE(log_text().find("db_migrate_xml_tags: warning, failed to rename pk on VYR.vyr_xml_index_tags."),
            std::string::npos);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  // The old tags table that cannot be dropped ends the move.
  older_layout();
  // This error belongs to the DROP TABLE queued last by older_layout. Neither the drop of
  // vyr_xml_tags nor the rename is expected after it, so the copied rows stay in the temp table.
  script.fail(1031, "insufficient privileges");
  EXPECT_EQ(DB_instance_xml_tables_create(&inst, nullptr), QO_DB_IO_ERROR);
  EXPECT_NE(log_text().find("db_migrate_xml_tags: Failed to drop table VYR.vyr_xml_index_tags."), std::string::npos);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  // Any other failure of a table's creation is -51 with the table named.
  script.expect(kIndexes.c_str());
  script.fail(1031, "insufficient privileges");
  EXPECT_EQ(DB_instance_xml_tables_create(&inst, nullptr), QO_DB_IO_ERROR);
  EXPECT_NE(log_text().find("Creating VYR.vyr_xml_indexes table, OCI execute Error(1031)."), std::string::npos);
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraXmlTablesTest, TheCheckProbesEachTableAndAddsAMissingXflags) {
  // The three numbers are the Oracle errors answered by the probes, 0 for success. A missing
  // xflags still returns 0 because the check adds the column itself, while a missing table or
  // tag_name is reported to the caller.
  struct Case {
    int tags_ora, indexes_ora, xflags_ora;
    bool added;
    int rc;
  } cases[] = {
      {0, 0, 0, false, 0},
      {904, 0, 0, false, QO_TABLE_NOEXIST},  // an older tags table: the creation migrates it
      {942, 0, 0, false, QO_TABLE_NOEXIST},
      {0, 942, 0, false, QO_TABLE_NOEXIST},
      {0, 0, 904, true, 0},
  };
  for (const Case& c : cases) {
    // One number labels the case: an indexes error of 942 shows as 9420, a tags error of 904 as
    // 9040000. The labels stay distinct because no case sets more than one error.
    SCOPED_TRACE(c.tags_ora * 10000 + c.indexes_ora * 10 + c.xflags_ora);
    script.expect("SELECT tag_name FROM VYR.vyr_xml_index_tags");
    if (c.tags_ora) script.fail(c.tags_ora, "probe answer");
    // The probes run in the order tags, indexes, columns, and the first failure ends them, so
    // later ones are queued only when the earlier ones succeed.
    if (!c.tags_ora) {
      script.expect("SELECT index_id FROM VYR.vyr_xml_indexes");
      if (c.indexes_ora) script.fail(c.indexes_ora, "probe answer");
    }
    if (!c.tags_ora && !c.indexes_ora) {
      script.expect("SELECT xflags FROM VYR.vyr_xml_columns");
      if (c.xflags_ora) script.fail(c.xflags_ora, "probe answer");
    }
    if (c.added) script.expect("ALTER TABLE VYR.VYR_XML_COLUMNS ADD xflags INTEGER DEFAULT 0");
    EXPECT_EQ(DB_instance_xmltags_table_exists(&inst), c.rc);
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
}

TEST_F(OraXmlTablesTest, TheLayerStatisticsTableIsGrantedWhetherMadeOrFound) {
  // version_id may be NULL. Oracle compares the remaining columns of a composite unique key when
  // one is NULL, so a layer can have just one row without a version.
  const std::string ddl =
      "CREATE TABLE VYR.vyr_layer_stats (layer_id INTEGER NOT NULL, version_id INTEGER, minx DOUBLE PRECISION NOT "
      "NULL, miny DOUBLE PRECISION NOT NULL, maxx DOUBLE PRECISION NOT NULL, maxy DOUBLE PRECISION NOT NULL, minz "
      "DOUBLE PRECISION, minm DOUBLE PRECISION, maxz DOUBLE PRECISION, maxm DOUBLE PRECISION, total_features INTEGER "
      "NOT NULL, total_points INTEGER NOT NULL, last_analyzed TIMESTAMP NOT NULL, CONSTRAINT layer_stats_uk UNIQUE "
      "(layer_id, version_id) USING INDEX PCTFREE 0 INITRANS 4 NOLOGGING, CONSTRAINT layer_stats_fk1 FOREIGN KEY "
      "(layer_id) REFERENCES VYR.LAYERS (layer_id) ON DELETE CASCADE, CONSTRAINT layer_stats_fk2 FOREIGN KEY "
      "(version_id) REFERENCES VYR.versions (version_id) ON DELETE CASCADE) PCTFREE 0 INITRANS 4";
  for (int ora : {0, 955}) {
    SCOPED_TRACE(ora);
    script.expect(ddl.c_str());
    if (ora) script.fail(ora, "name is already used by an existing object");
    script.expect("GRANT SELECT ON VYR.vyr_layer_stats TO PUBLIC");
    EXPECT_EQ(DB_instance_layer_stats_table_create(&inst, nullptr), 0);
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
  script.expect(ddl.c_str());
  script.fail(1031, "insufficient privileges");
  // The same error 1031 gives QO_NO_PERMISSIONS here, but QO_DB_IO_ERROR when an XML table is
  // created.
  EXPECT_EQ(DB_instance_layer_stats_table_create(&inst, nullptr), QO_NO_PERMISSIONS);
  script.expect("SELECT version_id FROM VYR.vyr_layer_stats");
  script.fail(904, "invalid identifier");
  EXPECT_EQ(DB_instance_layer_stats_table_exists(&inst), QO_COLUMN_NOEXIST);
  // No statement is queued for the upgrade, which returns 0 even though the probe just before
  // reported a missing column. The final faults() covers the refused creation, the probe and this
  // call together.
  EXPECT_EQ(DB_instance_layer_stats_table_upgrade(&inst, nullptr), 0);
  EXPECT_EQ(script.faults(), "");
}

}  // namespace
}  // namespace vyr::ora
