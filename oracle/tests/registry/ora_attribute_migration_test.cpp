// A LONG RAW attribute column moved to a BLOB over a modelled database: the registry
// row's mark, the conversion lock, the column's registry flags, and the DDL each table
// gets. The column's describe is scripted (its Oracle type), the rest modelled.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "layers/ora_layer_migration.h"
#include "registry/ora_attribute_migration.h"
#include "vyr/backend/layers.h"
#include "vyr/column_reginfo.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/instance_hooks.h"
#include "vyr/server_config.h"

namespace vyr::ora {
// Runs the column conversion against a small in-memory database, then checks the DDL helpers of
// the storage migrations one statement at a time. In the first part the hooks and the registry
// query read Db and the modelled registry procedures write it back, so a mark left by one call is
// seen by the next. Selects the model declines, such as the column describes, must be queued in
// the script before the call, in the order they are sent. The second part has no model and scripts
// each statement with its exact text.
vyr::common::BackendServices* services();
}

namespace vyr::ora::ora_attribute_migration_test {
namespace {

using vyr::oci::ScriptedCall;

// What the modelled database remembers between statements. Assigning Db{} brings back a
// multiversioned table whose column is still LONG RAW, with no DDL recorded, which is how each
// loop pass starts afresh.
struct Db {
  int32_t object_flags = 0x1 | 0x8;  // row-id column, multiversioned (adds table A7)
  int32_t column_flags = 0x8;        // LONG RAW
  std::vector<std::string> ddl;
  // Text that picks the statement to fail. It works once: the model empties it on the first match,
  // so the same statement succeeds when a later call repeats it.
  std::string fail_on;
  int column_writes = 0;
};
// The hooks are plain function pointers and cannot capture the fixture, so they reach its Db
// through this pointer. They use it unchecked, so they may only run between SetUp and TearDown.
Db* g_db = nullptr;
// The other instances' stamps, read before the migration asks whether a table is the engine's.
const char* kOtherInstances =
    "SELECT instance_name,time_last_modified FROM   VYR.instances WHERE instance_name <> :schema_name "
    "AND instance_name in (select username from all_users)";

bool contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// Answers with the same registration whatever name is asked for. The flags are taken from Db at
// the time of the call, so a conversion mark written earlier shows in the next lookup.
int registration_hook(void*, const VYRWCHAR*, DB_REGINFO* out) {
  *out = DB_REGINFO{};
  // The id is part of other names used here: 7 gives the adds table A7 and the lock
  // VYR_Conversion_ID#7. Changing it means changing those too.
  out->registration_id = 7;
  vyr::core::wcopy(out->owner, DB_REGINFO_NAME_LEN, u"GIS");
  vyr::core::wcopy(out->table_name, DB_REGINFO_TABLE_LEN, u"PARCELS");
  out->object_flags = g_db->object_flags;
  return 0;
}
// Hands the caller one zeroed heap record, which goes back through column_release. The name is
// upper case whatever the test passed, so the DDL can be checked for the catalogue's spelling.
int32_t column_hook(void*, const VYRWCHAR*, DB_COLUMN_REGINFO** out, int16_t* count) {
  auto* c = static_cast<DB_COLUMN_REGINFO*>(std::calloc(1, sizeof(DB_COLUMN_REGINFO)));
  vyr::core::wcopy(c->owner, DB_REGINFO_NAME_LEN, u"GIS");
  vyr::core::wcopy(c->table_name, DB_REGINFO_TABLE_LEN, u"PARCELS");
  vyr::core::wcopy(c->column_name, DB_COLREG_COLUMN_LEN, u"DEED");
  c->vyr_type = 4;
  c->object_flags = g_db->column_flags;
  *out = c;
  *count = 1;
  return 0;
}
// Pairs with the calloc in column_hook; the records are one block, so the count is not needed.
void column_release(int16_t, DB_COLUMN_REGINFO* records) { std::free(records); }

class OraAttributeMigrationTest : public vyr::ora::testing::OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    // Points at the member itself, so the tests may assign a new Db to it without setting the
    // pointer again.
    g_db = &db;
    inst.admin_schema = u"VYR";
    inst.current_user = u"GIS";
    inst.own_vyr_id = 31;
    inst.config = &config;
    inst.common.backend = vyr::ora::services();
    // Any wait through this hook returns at once, so lock retries cost the test no time.
    inst.sleep_ms = [](DB_INSTANCE*, int32_t) {};
    inst.common.hooks.registration_by_name_hook = &registration_hook;
    inst.common.hooks.column_defs_hook = &column_hook;
    inst.common.hooks.column_defs_release = &column_release;
    inst.attribute_binary_migrate = &db_table_migrate_attribute_binary_storage;
    model();
  }
  void TearDown() override {
    vyr::common::db_dbtune_cache_free(&inst);
    script.discard();
    // A test that stops at a failed ASSERT may still hold the lock, so it is released here in any
    // case.
    script.lock_release(script.last_session(), "VYR_Conversion_ID#7");
    g_db = nullptr;
    OraInstanceTest::TearDown();
  }
  // Installs two callbacks: the first says whether the model takes a statement and names its
  // result columns, the second runs it against Db and fills in rows, outputs or an error.
  void model() {
    script.model(
        [](const std::string& sql, std::vector<std::string>* columns) {
          // The match is on exact text, including the two spaces after FROM. The ten column names
          // must stay in the order of the ten values in the row built below.
          if (contains(sql, "FROM  VYR.table_registry WHERE owner")) {
            *columns = {"REGISTRATION_ID", "TABLE_NAME", "OWNER", "ROWID_COLUMN", "DESCRIPTION", "OBJECT_FLAGS",
                        "REGISTRATION_DATE", "CONFIG_KEYWORD", "MINIMUM_ID", "IMV_VIEW_NAME"};
            return true;
          }
          if (contains(sql, "FROM VYR.dbtune")) {
            *columns = {"KEYWORD", "PARAMETER_NAME", "CONFIG_STRING"};
            return true;
          }
          if (sql == "SELECT COUNT(*) FROM VYR.instances") {
            *columns = {"COUNT(*)"};
            return true;
          }
          if (sql == kOtherInstances) {
            *columns = {"INSTANCE_NAME", "TIME_LAST_MODIFIED"};
            return true;
          }
          if (contains(sql, "SELECT tablespace_name FROM all_tables")) {
            *columns = {"TABLESPACE_NAME"};
            return true;
          }
          if (contains(sql, "FROM all_indexes ind")) {
            *columns = {"INDEX_NAME", "UNIQUENESS", "COLUMN_NAME"};
            return true;
          }
          // Blocks and ALTER statements are taken without result columns. Any other SELECT is
          // declined and left to the script, which is how the statements queued by describe() get
          // their answer.
          return sql.rfind("DECLARE", 0) == 0 || sql.rfind("BEGIN", 0) == 0 || sql.rfind("ALTER ", 0) == 0;
        },
        [this](ScriptedCall& c) {
          const std::string& s = c.sql;
          // Checked before any branch that changes Db, so a failed statement has no effect on the
          // flags, the lock or the write count.
          if (!db.fail_on.empty() && contains(s, db.fail_on.c_str())) {
            db.fail_on.clear();
            c.error = 1652;
            c.error_message = "ORA-01652: unable to extend temp segment";
            // The prefix keeps a refused ALTER apart from the ones that ran when a test compares
            // the list.
            if (s.rfind("ALTER ", 0) == 0) db.ddl.push_back("failed: " + s);
            return;
          }
          if (contains(s, "FROM  VYR.table_registry")) {
            c.rows = {{"7", "PARCELS", "GIS", "OBJECTID", "<null>", std::to_string(db.object_flags), "1700000000",
                       "<null>", "<null>", "<null>"}};
          } else if (contains(s, "FROM VYR.dbtune")) {
            // The binds are not looked at: each keyword query gets all of keyword_rows, and
            // finding the wanted keyword among them is left to the code under test.
            c.rows = keyword_rows;
          } else if (s == "SELECT COUNT(*) FROM VYR.instances" || s == kOtherInstances) {
            if (s != kOtherInstances) c.rows = {{"1"}};  // no other instance registers tables
          } else if (contains(s, "all_tables")) {
            c.rows = {{"USERS"}};
          } else if (contains(s, "all_indexes")) {
            // Only PARCELS has an index. A7 gets no rows, so no ALTER INDEX is expected for it.
            if (contains(c.value(":TABLE_NAME").c_str(), "PARCELS")) c.rows = {{"PARCELS_IX1", "UNIQUE", "OBJECTID"}};
          } else if (contains(s, "add_table_lock")) {
            // The lock lives in the script under the calling session, so holder() can see it; a
            // request that is not granted is reported as -20049.
            const int status = script.lock_request(c.session, c.value(":LOCK_NAME"));
            c.output(":sql_code", status == 0 ? "0" : "-20049");
          } else if (contains(s, "delete_table_lock")) {
            script.lock_release(c.session, c.value(":LOCK_NAME"));
            c.output(":sql_code", "0");
          } else if (contains(s, "registry_util.update_registration")) {
            // Both setting and clearing the mark arrive here as a whole new flags value, which
            // replaces the old one.
            db.object_flags = std::atoi(c.value(":OBJECT_FLAGS").c_str());
            c.output(":sql_code", "0");
          } else if (contains(s, "update_registered_column")) {
            db.column_flags = std::atoi(c.value(":OBJECT_FLAGS").c_str());
            ++db.column_writes;
            c.output(":sql_code", "0");
          } else if (s.rfind("ALTER ", 0) == 0) {
            db.ddl.push_back(s);
          } else {
            c.output(":sql_code", "0");
          }
        });
  }
  // The table's columns as Oracle describes them: the column LONG RAW or a BLOB.
  void describe(const char* table, bool blob) {
    // Queues one describe. The converter's view of the column comes from this alone, not from
    // Db::column_flags, so a test can make the two disagree.
    script.expect((std::string("SELECT * FROM \"GIS\".\"") + table + "\"").c_str());
    script.column("OBJECTID", SQLT_NUM, 22, 38, 0, false);
    script.column("DEED", blob ? SQLT_BLOB : SQLT_LBI, blob ? 4000 : 2147483647);
  }
  bool marked() const { return db.object_flags & kRegConverting; }
  // The session holding the conversion lock, 0 when it is free.
  int holder() const { return script.lock_holder("VYR_Conversion_ID#7"); }
  Db db;
  DB_SERVER_CONFIG config{};
  // The LOB clause supplies the tablespace: ts1 here becomes "TS1" in the expected DDL, while
  // PCTFREE 0 does not appear there.
  std::vector<std::vector<std::string>> keyword_rows = {
      {"BLOBS", "ATTRIBUTE_BINARY", "BLOB"}, {"BLOBS", "B_STORAGE", "PCTFREE 0 LOB (DEED) STORE AS (TABLESPACE ts1)"}};
};

// The table and its adds table: the column becomes a BLOB in the keyword's tablespace
// (the adds table, an engine table without A_STORAGE, in its own), each table's indexes rebuilt, and
// the registry row written BLOB after its DDL; mark cleared, lock free. The DDL names the
// column as the catalogue does, in whatever case the caller wrote it.
TEST_F(OraAttributeMigrationTest, TheColumnOfTheTableAndItsAddsTableBecomesABlob) {
  for (const char16_t* column : {u"DEED", u"deed"}) {
    SCOPED_TRACE(vyr::core::narrow(column));
    db = Db{};
    // Queued in the order the tables are converted: the business table first, then its adds table.
    describe("PARCELS", false);
    describe("A7", false);
    ASSERT_EQ(DB_table_migrate_attribute_binary_storage(&inst, u"PARCELS", column, u"BLOBS"), 0);
    // The whole list is compared, so order counts: for each table the type change, then the cache
    // setting, then its index rebuilds, and A7 only after PARCELS is finished.
    EXPECT_EQ(db.ddl, (std::vector<std::string>{
                          "ALTER TABLE \"GIS\".\"PARCELS\" MODIFY (\"DEED\" BLOB) LOB (\"DEED\") STORE AS (TABLESPACE "
                          "\"TS1\" NOCACHE NOLOGGING PCTVERSION 0)",
                          "ALTER TABLE \"GIS\".\"PARCELS\" MODIFY LOB (\"DEED\") (CACHE)",
                          "ALTER INDEX \"GIS\".\"PARCELS_IX1\" REBUILD PARALLEL",
                          "ALTER TABLE \"GIS\".\"A7\" MODIFY (\"DEED\" BLOB) LOB (\"DEED\") STORE AS (TABLESPACE "
                          "\"USERS\" NOCACHE NOLOGGING PCTVERSION 0)",
                          "ALTER TABLE \"GIS\".\"A7\" MODIFY LOB (\"DEED\") (CACHE)"}));
    EXPECT_EQ(db.column_flags, 0x10) << "LONG RAW's bit off, BLOB's on";
    EXPECT_EQ(db.column_writes, 1) << "the adds table has no registry row of its own";
    EXPECT_FALSE(marked());
    EXPECT_EQ(holder(), 0);
    EXPECT_EQ(script.faults(), "");
  }
}

// The keyword decides: none does nothing, another kind is
// refused, an unknown keyword is -87; another owner's table -96. Nothing is converted.
TEST_F(OraAttributeMigrationTest, TheKeywordAndTheOwnerDecideFirst) {
  // Each case must end before the column is described, so no describe is queued. The last one has
  // no keyword rows either, yet expects QO_NOT_OWNER: the owner's answer comes ahead of the
  // keyword's.
  struct Case {
    const char* what;
    const char16_t* table;
    const char16_t* keyword;
    std::vector<std::vector<std::string>> rows;
    int rc;
  } cases[] = {
      {"no keyword", u"PARCELS", nullptr, {}, 0},
      {"LONG RAW asked for", u"PARCELS", u"RAW", {{"RAW", "ATTRIBUTE_BINARY", "LONGRAW"}}, QO_FUNCTION_NOT_SUPPORTED},
      {"an unknown keyword", u"PARCELS", u"NONE", {{"DEFAULTS", "B_STORAGE", "PCTFREE 0"}}, QO_DBTUNE_KEYWORD_NOTFOUND},
      {"another owner's table", u"MAP.PARCELS", u"BLOBS", {}, QO_NOT_OWNER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Keywords are cached on the instance; without this a case would be judged by the rows of the
    // one before.
    vyr::common::db_dbtune_cache_free(&inst);
    db = Db{};
    keyword_rows = c.rows;
    EXPECT_EQ(DB_table_migrate_attribute_binary_storage(&inst, c.table, u"DEED", c.keyword), c.rc);
    EXPECT_TRUE(db.ddl.empty());
    EXPECT_EQ(db.column_writes, 0);
    EXPECT_FALSE(marked());
    EXPECT_EQ(script.faults(), "");
  }
}

// A failure in the middle: the lock goes back, the mark stays, the registry row still
// says LONG RAW when the DDL did not run; the next call finishes from what the column
// is: converted when still LONG RAW, else cached, its indexes rebuilt and its registry
// row written BLOB.
TEST_F(OraAttributeMigrationTest, AnInterruptedMigrationIsFinishedByTheNextCall) {
  struct Case {
    const char* step;
    // Must match only the intended statement. "PARCELS" MODIFY LOB, for example, skips the type
    // change, whose text goes on with MODIFY ("DEED" BLOB).
    const char* fail_on;
    bool blob_after;  // the column's type after the failed call
  } cases[] = {
      {"the type change", "MODIFY (\"DEED\" BLOB)", false},
      {"the cache setting", "\"PARCELS\" MODIFY LOB", true},
      {"the index rebuild", "REBUILD PARALLEL", true},
      {"the registry row", "update_registered_column", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    db = Db{};
    db.fail_on = c.fail_on;
    // Only PARCELS is described, because each failing step belongs to it and the call ends before
    // reaching A7.
    describe("PARCELS", false);
    EXPECT_NE(DB_table_migrate_attribute_binary_storage(&inst, u"PARCELS", u"DEED", u"BLOBS"), 0);
    EXPECT_TRUE(marked());
    EXPECT_EQ(holder(), 0);
    EXPECT_EQ(db.column_flags, 0x8) << "no BLOB bit before the column is one";
    int32_t interrupted = 0;
    // The mark is set and nobody holds the lock, which is the state reported as interrupted.
    ASSERT_EQ(db_conversion_interrupted(&inst, u"PARCELS", &interrupted), 0);
    EXPECT_EQ(interrupted, 1);

    // Drops the first call's statements, so that front() below is the first one sent by the second
    // call.
    db.ddl.clear();
    describe("PARCELS", c.blob_after);
    // The adds table was never reached, so it is still LONG RAW even when PARCELS is already a
    // BLOB.
    describe("A7", false);
    ASSERT_EQ(DB_table_migrate_attribute_binary_storage(&inst, u"PARCELS", u"DEED", u"BLOBS"), 0);
    ASSERT_FALSE(db.ddl.empty());
    if (c.blob_after) EXPECT_EQ(db.ddl.front(), "ALTER TABLE \"GIS\".\"PARCELS\" MODIFY LOB (\"DEED\") (CACHE)");
    else EXPECT_NE(db.ddl.front().find("MODIFY (\"DEED\" BLOB)"), std::string::npos);
    EXPECT_EQ(db.column_flags, 0x10);
    EXPECT_FALSE(marked());
    EXPECT_EQ(holder(), 0);
    EXPECT_EQ(script.faults(), "");
  }
}

}  // namespace
}  // namespace vyr::ora::ora_attribute_migration_test

namespace vyr::ora::ora_attribute_migration_test {
namespace {

// The DDL of the storage migrations: names through the identifier rule, the instance's
// ST_Geometry type, a LOB clause that could end the statement refused, and the drop's
// answers by Oracle's code.
class OraMigrationDdlTest : public vyr::ora::testing::OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.current_user = u"GIS";
    inst.common.backend = vyr::ora::services();
  }
  void TearDown() override {
    vyr::common::db_dbtune_cache_free(&inst);
    OraInstanceTest::TearDown();
  }
  // Queues the keyword query and its single row. The cache is emptied first, since a cached
  // keyword would leave the queued statement unsent.
  void keyword(const char* lob_storage) {
    vyr::common::db_dbtune_cache_free(&inst);
    script.expect(
        "SELECT keyword, parameter_name, UPPER(config_string) FROM VYR.dbtune where keyword = :upper_lyr_keyword  OR "
        "keyword = :default_keyword");
    // The binds read as type/bytes=value: MOVES is 5 characters of 2 bytes, so 10, and DEFAULTS is
    // 8, so 16.
    script.binds({":upper_lyr_keyword 1/10=MOVES", ":default_keyword 1/16=DEFAULTS"});
    script.row({"MOVES", "ST_GEOM_LOB_STORAGE", lob_storage});
  }
};

TEST_F(OraMigrationDdlTest, TheStGeometryColumnOfTheInstancesOwner) {
  inst.st_release_read = 1;
  inst.st_owner = u"GEO_ST";
  keyword(" STORE AS (CHUNK 8K CACHE)");
  // The lower-case names come out in upper case. The two spaces before STORE are right: one is
  // from the statement and one starts the configured text.
  script.expect("ALTER TABLE GIS.ROADS ADD (VYR_CONVERSION GEO_ST.ST_GEOMETRY NULL) LOB (VYR_CONVERSION.points)  STORE AS "
                "(CHUNK 8K CACHE)");
  EXPECT_EQ(db_table_add_stgeom_column(&inst, u"roads", u"vyr_conversion", u"MOVES"), 0);
  EXPECT_EQ(script.faults(), "");
  script.reset();
  // The semicolon would end the ALTER. Only the keyword query is queued, so sending any DDL would
  // show as a fault.
  keyword(" STORE AS (CACHE); DROP TABLE X");
  EXPECT_EQ(db_table_add_stgeom_column(&inst, u"roads", u"vyr_conversion", u"MOVES"), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(script.faults(), "");
  script.reset();
  // A quote that is opened and not closed is refused as a name.
  EXPECT_EQ(db_table_add_stgeom_column(&inst, u"roads", u"\"bad", u"MOVES"), QO_INVALID_NAME);
}

TEST_F(OraMigrationDdlTest, RenameAndDropCascade) {
  // A quoted name keeps its quotes and case, while the plain ones stay unquoted.
  script.expect("ALTER TABLE GIS.ROADS RENAME COLUMN VYR_CONVERSION TO \"Shape\"");
  EXPECT_EQ(db_table_rename_column_ddl(&inst, u"ROADS", u"VYR_CONVERSION", u"\"Shape\""), 0);
  script.expect("ALTER TABLE GIS.ROADS RENAME COLUMN VYR_CONVERSION TO SHAPE");
  script.fail(957, "ORA-00957: duplicate column name");
  EXPECT_EQ(db_table_rename_column_ddl(&inst, u"ROADS", u"VYR_CONVERSION", u"SHAPE"), 957) << "Oracle's own code";
  // Unlike the rename, the drop translates Oracle's code: 942, 1403 and 1031 have answers of their
  // own, and 54 gives the general QO_DB_IO_ERROR. An ora of 0 lets the statement succeed.
  struct Case {
    int ora;
    int rc;
  } cases[] = {{0, 0}, {942, QO_TABLE_NOEXIST}, {1403, QO_ROW_NOEXIST}, {1031, QO_NO_PERMISSIONS}, {54, QO_DB_IO_ERROR}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ora);
    script.expect("drop table GIS.GTT_7 cascade constraints");
    if (c.ora) script.fail(c.ora, "refused");
    EXPECT_EQ(db_table_drop_cascade(&inst, u"gtt_7"), c.rc);
  }
  EXPECT_EQ(script.faults(), "");
}

}  // namespace
}  // namespace vyr::ora::ora_attribute_migration_test
