// Upkeep of tables on the real server: DBMS statistics seen from a second connection,
// VACUUM kept out of user transactions, index rebuilds, global-id fills, migration marks
// and the upgrade driver.
#include <memory>
#include <string>

#include "engine_db.h"
#include "plain_sql_session.h"
#include "layers/pg_layer_cache.h"
#include "instance/pg_backend_services.h"
#include "registry/pg_registration.h"
#include "registry/pg_storage_migration.h"
#include "tables/pg_table_maintenance.h"
#include "tables/pg_table_util.h"
#include "statement/pg_trans.h"
#include "instance/pg_upgrade.h"
#include "connection/pg_text.h"
#include "vyr/backend/statistics.h"
#include "vyr/archive_record.h"
#include "vyr/backend_api.h"
#include "vyr/column_reginfo.h"
#include "vyr/errors.h"
#include "vyr/common/layer_cache.h"
#include "vyr/reginfo.h"

namespace vyr::pg::testing {
namespace {

// The server's registration answer: the catalogue's own row.
int32_t registration_hook(void* ctx, const VYRWCHAR* table, DB_REGINFO* out) {
  return db_registry_get_by_name(static_cast<DB_INSTANCE*>(ctx), table, out);
}

// Every table keeps its history in editor1.m_h.
int32_t archive_hook(void*, const VYRWCHAR*, int64_t, DB_ARCHIVE_INFO* out) {
  wcopy_utf8(out->history_table_name, DB_ARCHIVE_TABLE_LEN, "editor1.m_h");
  return 0;
}

class Upkeep : public EngineDbTest<1> {
 protected:
  void SetUp() override {
    EngineDbTest<1>::SetUp();
    ed_ = std::make_unique<Session>(db_->name(), "editor1", editor_password().c_str());
    ASSERT_TRUE(ed_->ok());
    DB_INSTANCE* i = ed_->get();
    i->open.system_tables = 1;
    // The connection id its locks go under, as editor1's connection drew it.
    ASSERT_EQ(give_drawn_id(db_->name(), "editor1", 12, i->vyr_id), "");
    db_backend_services_install(i);
    ASSERT_EQ(db_layer_cache_init(i, 0), 0);
    i->common.hooks.server_context = i;
    i->common.hooks.registration_by_name_hook = registration_hook;
    i->common.hooks.archive_find_hook = archive_hook;
    ASSERT_EQ(ed("CREATE TABLE editor1.m (id integer PRIMARY KEY, v integer, gid varchar(38)); "
                "INSERT INTO editor1.m SELECT i, i % 7 FROM generate_series(1, 1000) i"),
              "");
  }
  void TearDown() override {
    db_layer_cache_free(ed_->get());
    ed_.reset();
    EngineDbTest<1>::TearDown();
  }
  DB_INSTANCE* e() { return ed_->get(); }
  // editor1's own SQL: its schema is not the admin's.
  std::string ed(const std::string& sql) { return pq_exec(pq_conninfo(db_->name(), "editor1"), sql); }
  void reg(int id, const char* table, int flags, const char* view = "NULL") {
    ASSERT_EQ(ed(draw_first(db_->name(), 6, id) + "SELECT vyr.VYR_registry_def_insert(" + std::to_string(id) + ", '" + db_->name() + "', '" + table +
                "', 'editor1', 'editor1', 'id', NULL, " + std::to_string(flags) +
                ", 1700000000, NULL, NULL, " + view + ")"),
              "0");
  }
  std::unique_ptr<Session> ed_;
};

// The object mask of the statistics update: 246 passes over what the table lacks, a
// narrower mask reports it.
TEST_F(Upkeep, DbmsStatisticsByObjectMask) {
  struct Case {
    const char16_t* column;
    const char16_t* options;
    int32_t mask;
    int rc;
  } cases[] = {
      {nullptr, u"", 246, 0},
      {u"ALL", u"verbose", 246, 0},
      {u"all", u"Vacuum Full Verbose", 246, 0},
      {u"v", u"", 246, QO_INDEX_NOEXIST},
      {u"v", u"", 0x20, 0},
      {nullptr, u"", 0x2, QO_TABLE_NOT_VERSIONED},
      {nullptr, u"", 0x10, QO_LAYER_NOEXIST},
      {nullptr, u"", 0x80, QO_NOT_XML_COLUMN},
      {nullptr, u"", 0, 0},
      {nullptr, u"vacuum", 0x20, 0},
      {nullptr, u"", 0x20, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DB_table_update_dbms_stats(e(), u"editor1.m", c.column, c.options, c.mask), c.rc)
        << (c.column ? db_utf8(c.column) : "-") << " " << db_utf8(c.options) << " " << c.mask;
  // Committed: another connection reads the new row estimate.
  EXPECT_EQ(q("SELECT reltuples::bigint FROM pg_class WHERE relname = 'm'"), "1000");
  EXPECT_EQ(DB_table_update_dbms_stats(e(), u"editor1.m; drop", nullptr, u"", 246), QO_INVALID_NAME);
}

// VACUUM would need the user's open transaction committed: refused. ANALYZE is not.
TEST_F(Upkeep, VacuumIsRefusedInsideAUserTransaction) {
  ASSERT_EQ(DB_trans_user_start(e()), 0);
  EXPECT_EQ(DB_table_update_dbms_stats(e(), u"editor1.m", nullptr, u"VACUUM", 0x20), QO_TRANS_IN_PROGRESS);
  EXPECT_EQ(DB_table_update_dbms_stats(e(), u"editor1.m", u"v", u"vacuum full", 0x20), QO_TRANS_IN_PROGRESS);
  EXPECT_EQ(DB_table_update_dbms_stats(e(), u"editor1.m", nullptr, u"", 0x20), 0);
}

// A table another session holds is vacuumed without FULL instead of waited for.
TEST_F(Upkeep, VacuumFullOfAHeldTableRunsWithoutFull) {
  PlainSqlSession other(db_->name(), "editor1");
  ASSERT_TRUE(other.ok());
  ASSERT_EQ(other.value("BEGIN; LOCK TABLE editor1.m IN ACCESS SHARE MODE; SELECT 1"), "1");
  EXPECT_EQ(DB_table_update_dbms_stats(e(), u"editor1.m", nullptr, u"vacuum full", 0x20), 0) << db_utf8(
      e()->common.xerr.message);
  EXPECT_EQ(q("SELECT reltuples::bigint FROM pg_class WHERE relname = 'm'"), "1000");
}

TEST_F(Upkeep, IndexRebuilds) {
  EXPECT_EQ(DB_table_rebuild_index(e(), u"editor1.m", 0x10, nullptr), 0) << db_utf8(e()->common.xerr.message);
  // A failing REINDEX answers -1 and keeps its code in the extended error.
  EXPECT_EQ(S_rebuild_index_table(e(), u"editor1.nosuch"), QO_FAILURE);
  EXPECT_NE(e()->common.xerr.code, 0);
  // A versioned registration rebuilds its adds and deletes tables too; a missing one fails.
  reg(3, "m", 0x8);
  DB_REGINFO r{};
  ASSERT_EQ(db_registry_get_by_name(e(), u"editor1.m", &r), 0);
  EXPECT_EQ(DB_table_rebuild_index(e(), u"editor1.m", 0x4, &r), QO_FAILURE);
  ASSERT_EQ(ed("CREATE TABLE editor1.a3 (id integer PRIMARY KEY); CREATE TABLE editor1.d3 (id integer PRIMARY KEY)"),
            "");
  EXPECT_EQ(DB_table_rebuild_index(e(), u"editor1.m", 0x4, &r), 0) << db_utf8(e()->common.xerr.message);
}

// Global ids: one new UUID per row, then copied to the adds rows of the same id.
TEST_F(Upkeep, GlobalIdFillAndCopy) {
  reg(3, "m", 0x8);
  ASSERT_EQ(ed("CREATE TABLE editor1.a3 (id integer, v integer, gid varchar(38)); "
               "INSERT INTO editor1.a3 VALUES (1, 0, NULL), (5000, 0, NULL)"),
            "");
  DB_REGINFO r{};
  ASSERT_EQ(db_registry_get_by_name(e(), u"editor1.m", &r), 0);
  ASSERT_EQ(db_table_populate_uuid_rows(e(), &r, u"gid", PG_UUID_BUSINESS), 0) << db_utf8(e()->common.xerr.message);
  EXPECT_EQ(ed("SELECT count(DISTINCT gid) || '|' || count(*) FROM editor1.m WHERE gid ~ '^\\{[0-9A-F-]{36}\\}$'"),
            "1000|1000");
  ASSERT_EQ(db_table_copy_uuid_values(e(), &r, u"gid", PG_UUID_ADDS), 0);
  EXPECT_EQ(ed("SELECT count(*) FROM editor1.a3 a JOIN editor1.m b ON a.id = b.id AND a.gid = b.gid"), "1");
  // Adds rows without a business row get new ids of their own.
  ASSERT_EQ(db_table_populate_uuid_rows(e(), &r, u"gid", PG_UUID_ADDS), 0);
  EXPECT_EQ(ed("SELECT count(*) FROM editor1.a3 WHERE gid IS NULL"), "0");
  // History rows take the business table's id, else the adds table's; a row id in both
  // with different ids takes the business one instead of failing on two answers.
  ASSERT_EQ(ed("CREATE TABLE editor1.m_h (id integer, v integer, gid varchar(38)); "
               "INSERT INTO editor1.a3 VALUES (1, 1, '{00000000-0000-0000-0000-000000000001}'); "
               "INSERT INTO editor1.m_h VALUES (1, 0, NULL), (5000, 0, NULL), (9999, 0, NULL)"),
            "");
  ASSERT_EQ(db_table_copy_uuid_values(e(), &r, u"gid", PG_UUID_HISTORY), 0) << db_utf8(e()->common.xerr.message);
  EXPECT_EQ(ed("SELECT count(*) FROM editor1.m_h h JOIN editor1.m b ON h.id = b.id AND h.gid = b.gid"), "1");
  EXPECT_EQ(ed("SELECT count(*) FROM editor1.m_h h JOIN editor1.a3 a ON h.id = a.id AND h.gid = a.gid "
               "WHERE h.id = 5000"),
            "1");
  ASSERT_EQ(db_table_populate_uuid_rows(e(), &r, u"gid", PG_UUID_HISTORY), 0);
  EXPECT_EQ(ed("SELECT count(*) FROM editor1.m_h WHERE gid IS NULL"), "0");
  // An empty table: nothing to do.
  ASSERT_EQ(ed("DELETE FROM editor1.m"), "");
  EXPECT_EQ(db_table_populate_uuid_rows(e(), &r, u"gid", PG_UUID_BUSINESS), 0);
}

// The export runs the passes in order: every object of the base, adds and history tables
// ends with one value, shared by all of its rows.
TEST_F(Upkeep, GlobalIdColumnFilledAcrossVersionsAndHistory) {
  reg(4, "m", 0x8 | 0x40000);
  ASSERT_EQ(ed("CREATE TABLE editor1.a4 (id integer, v integer, gid varchar(38)); "
               "INSERT INTO editor1.a4 VALUES (1, 1, NULL), (1, 2, NULL), (7000, 0, NULL), (7000, 1, NULL); "
               "CREATE TABLE editor1.m_h (id integer, v integer, gid varchar(38)); "
               "INSERT INTO editor1.m_h VALUES (2, 0, NULL), (7000, 0, NULL), (8000, 0, NULL)"),
            "");
  DB_REGINFO r{};
  ASSERT_EQ(db_registry_get_by_name(e(), u"editor1.m", &r), 0);
  ASSERT_EQ(DB_table_populate_uuid_column(e(), &r, u"gid"), 0) << db_utf8(e()->common.xerr.message);
  EXPECT_EQ(ed("SELECT count(*) FROM (SELECT gid FROM editor1.m UNION ALL SELECT gid FROM editor1.a4 UNION ALL "
               "SELECT gid FROM editor1.m_h) x WHERE gid IS NULL"),
            "0");
  // One value per object, whichever table its rows are in.
  EXPECT_EQ(ed("SELECT count(DISTINCT id) || '|' || count(DISTINCT id || gid) FROM (SELECT id, gid FROM editor1.m "
               "UNION ALL SELECT id, gid FROM editor1.a4 UNION ALL SELECT id, gid FROM editor1.m_h) x"),
            "1002|1002");
  EXPECT_EQ(ed("SELECT count(DISTINCT gid) FROM (SELECT gid FROM editor1.m UNION ALL SELECT gid FROM editor1.a4 "
               "UNION ALL SELECT gid FROM editor1.m_h) x"),
            "1002");
}

TEST_F(Upkeep, MigrationMarkAndColumnRename) {
  reg(4, "m", 0);
  EXPECT_EQ(db_registration_migration_resumable(e(), u"m"), 0);
  ASSERT_EQ(db_registration_set_migration_mark(e(), u"m", 0), 0) << db_utf8(e()->common.xerr.message);
  EXPECT_EQ(q("SELECT object_flags & 2097152 FROM vyr.vyr_table_registry WHERE registration_id = 4"), "2097152");
  EXPECT_EQ(db_registration_migration_resumable(e(), u"m"), 1);
  ASSERT_EQ(db_registration_set_migration_mark(e(), u"m", 1), 0);
  EXPECT_EQ(db_registration_migration_resumable(e(), u"m"), 0);

  ASSERT_EQ(ed("SELECT vyr.VYR_column_registry_def_insert('" + db_->name() +
              "', 'm', 'editor1', 'v', 2, 4, 0, NULL, 0, NULL)"),
            "0");
  DB_COLUMN_REGINFO c{};
  wcopy_utf8(c.database_name, DB_REGINFO_NAME_LEN, db_->name().c_str());
  wcopy_utf8(c.owner, DB_REGINFO_NAME_LEN, "EDITOR1");
  wcopy_utf8(c.table_name, DB_REGINFO_TABLE_LEN, "M");
  wcopy_utf8(c.column_name, DB_COLREG_COLUMN_LEN, "V");
  ASSERT_EQ(db_update_column_registry(e(), &c, u"V2"), 0) << db_utf8(e()->common.xerr.message);
  EXPECT_EQ(q("SELECT string_agg(column_name, ',') FROM vyr.vyr_column_registry WHERE table_name = 'm'"), "v2");
}

// The upgrade driver: current releases finish at once, the whole instance is the
// admin's, and a scan over older registrations leaves the release unstamped only when a
// view of the old layout would need building again. A rerun changes nothing.
TEST_F(Upkeep, UpgradeDriver) {
  Session admin(db_->name());
  ASSERT_TRUE(admin.ok());
  admin.get()->open.system_tables = 1;
  reg(5, "m", 0x8, "'m_mv'");
  const int64_t before = std::stoll(q("SELECT count(*) FROM vyr.vyr_table_registry"));
  struct Case {
    DB_INSTANCE* inst;
    int32_t whole;
    int32_t release;
    int rc;
  } cases[] = {
      {e(), 0, 94002, 0},
      {e(), 1, 94002, QO_NO_PERMISSIONS},
      {admin.get(), 1, 93000, 0},
      {admin.get(), 0, 93000, 0},  // not the owner: skipped
      {e(), 0, 93000, 0},
      {e(), 0, 93000, 0},
  };
  for (const Case& c : cases) {
    RELEASE_RECORD old{};
    old.major = 9, old.minor = 3, old.release = c.release;
    EXPECT_EQ(SM_convert(c.inst, c.whole, &old, nullptr), c.rc) << c.whole << " " << c.release;
  }
  EXPECT_EQ(std::stoll(q("SELECT count(*) FROM vyr.vyr_table_registry")), before);
  // A view of the old layout: the driver cannot build it again and says so.
  ASSERT_EQ(q("UPDATE vyr.vyr_table_registry SET object_flags = object_flags | 262144 WHERE registration_id = 5"),
            "");
  RELEASE_RECORD old{};
  old.release = 93000;
  EXPECT_EQ(SM_convert(e(), 0, &old, nullptr), QO_OPERATION_NOT_AVAILABLE);
  EXPECT_EQ(SM_convert(admin.get(), 0, &old, nullptr), 0);  // another owner's table is not this schema's
  old.release = 94002;
  EXPECT_EQ(SM_convert(e(), 0, &old, nullptr), 0);
}

}  // namespace
}  // namespace vyr::pg::testing
