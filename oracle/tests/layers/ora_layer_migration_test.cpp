// The layer storage migration over a modelled database: the registry row with its
// conversion mark, the conversion lock, the layer row, the spatial column's registry row
// and the feature table's points column. A failure injected at each step leaves a
// residue the next call reads: the mark, a free lock, the layer row's kind, and the
// clean-up or the finishing it then chooses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "layers/ora_layer_read.h"
#include "ora_layer_row_script.h"
#include "vyr/backend/layers.h"
#include "vyr/common/layer_cache.h"
#include "layers/ora_layer_migration.h"
#include "layers/ora_layer_storage.h"
#include "vyr/archive_record.h"
#include "vyr/column_reginfo.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/instance_hooks.h"
#include "vyr/server_config.h"

namespace vyr::ora {
// Handed to the instance in SetUp as its backend services.
vyr::common::BackendServices* services();
}

namespace vyr::ora::ora_layer_migration_test {
namespace {

using vyr::oci::ScriptedCall;

// Gives the names A7, GTT_7 and VYR_Conversion_ID#7. The feature table is F12, after the layer id,
// so the two numbers must not be mixed up in the expected texts.
constexpr int32_t kRegistrationId = 7;
// 0x1000000 is the LONG RAW kind. 0x80 is the precision bit that the migration checks ask for;
// without it a move to ST_GEOMETRY is refused.
constexpr int32_t kLongRawLayer = 0x1000000 | 0x80 | 0x4;

// The database the model plays.
struct Db {
  int32_t object_flags = 0x1;  // a row-id column
  int32_t eflags = kLongRawLayer;
  // A finished move to BLOB adds 0x40000 to this, giving 0x40004.
  int32_t column_flags = 0x4;
  bool points_blob = false, points_cached = false;
  int rebuilt = 0;
  // Holds only the statements that succeeded: an injected failure returns before the text is
  // recorded.
  std::vector<std::string> ddl;
  // Used up by the first match, so a second attempt within the same case runs without the failure.
  // The registration hook is the exception: it compares the whole text and leaves it set.
  std::string fail_on;  // the first statement holding this text fails
  int session = 0;
  int views = 0;  // view layers on the layer
  // 904, an invalid identifier, plays a column that is already gone; the default 1652 is a failure
  // that the clean-ups can't take for a missing column.
  int fail_code = 1652;
  bool conversion_row = false;  // the registry has a row for the conversion column
  int column_deletes = 0;
  // What a rollback goes back to: rows written since the last commit are lost. Oracle
  // commits before every DDL statement (a failing one too), and the column-registry
  // writer commits.
  int32_t committed_flags = 0x1, committed_eflags = kLongRawLayer;
  // Only the two flag words are tracked. The column registry's writer commits by itself and DDL
  // can't be undone, so column_flags and the points fields need no committed copy.
  void commit() { committed_flags = object_flags, committed_eflags = eflags; }
  void rollback() { object_flags = committed_flags, eflags = committed_eflags; }
};
// The hooks are plain functions and can't capture the fixture, so they reach the current database
// through this pointer. It is set in SetUp and cleared in TearDown.
Db* g_db = nullptr;

// Describes GIS.ROADS whatever name is asked for, with the flags as the model now holds them, so a
// mark set through the registry is seen at the next lookup. The record is filled even when the
// failure is injected.
int registration_hook(void*, const VYRWCHAR*, DB_REGINFO* out) {
  *out = DB_REGINFO{};
  out->registration_id = kRegistrationId;
  vyr::core::wcopy(out->owner, DB_REGINFO_NAME_LEN, u"GIS");
  vyr::core::wcopy(out->table_name, DB_REGINFO_TABLE_LEN, u"ROADS");
  vyr::core::wcopy(out->rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  out->object_flags = g_db->object_flags;
  return g_db->fail_on == "registration hook" ? QO_DB_IO_ERROR : 0;
}
// Names the history table ROADS_H, which the entry test lists as layer 13.
int32_t archive_hook(void*, const VYRWCHAR*, int64_t, DB_ARCHIVE_INFO* out) {
  *out = DB_ARCHIVE_INFO{};
  vyr::core::wcopy(out->history_table_name, DB_ARCHIVE_TABLE_LEN, u"GIS.ROADS_H");
  return 0;
}
// Room for three records is always allocated; the count says whether the third, for the conversion
// column, is there. The caller gets the array and gives it back through column_release, which must
// match the calloc. SHAPE and VYR_CONVERSION share the same flags.
int32_t column_hook(void*, const VYRWCHAR*, DB_COLUMN_REGINFO** out, int16_t* count) {
  auto* cols = static_cast<DB_COLUMN_REGINFO*>(std::calloc(3, sizeof(DB_COLUMN_REGINFO)));
  const char16_t* names[] = {u"OBJECTID", u"SHAPE", u"VYR_CONVERSION"};
  const int n = g_db->conversion_row ? 3 : 2;
  for (int i = 0; i < n; ++i) {
    vyr::core::wcopy(cols[i].owner, DB_REGINFO_NAME_LEN, u"GIS");
    vyr::core::wcopy(cols[i].table_name, DB_REGINFO_TABLE_LEN, u"ROADS");
    vyr::core::wcopy(cols[i].column_name, DB_COLREG_COLUMN_LEN, names[i]);
    cols[i].vyr_type = i ? 8 : 2;
    cols[i].object_flags = i ? g_db->column_flags : 0;
  }
  *out = cols;
  *count = int16_t(n);
  return 0;
}
void column_release(int16_t, DB_COLUMN_REGINFO* records) { std::free(records); }

bool contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

class OraLayerMigrationTest : public vyr::ora::testing::OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    g_db = &db;
    inst.admin_schema = u"VYR";
    inst.current_user = u"GIS";
    inst.own_vyr_id = 31;
    inst.config = &config;
    inst.common.backend = vyr::ora::services();
    // Waiting between attempts costs no time in these tests.
    inst.sleep_ms = [](DB_INSTANCE*, int32_t) {};
    inst.common.hooks.registration_by_name_hook = &registration_hook;
    inst.common.hooks.column_defs_hook = &column_hook;
    inst.common.hooks.column_defs_release = &column_release;
    // Remembered so that a test can derive a session id that differs from the connection's own.
    db.session = script.last_session();
    layer.layer_id = 12;
    layer.eflags = kLongRawLayer;
    vyr::core::wcopy(layer.owner, QO_LAYER_NAME_LEN, u"GIS");
    vyr::core::wcopy(layer.table_name, QO_LAYER_TABLE_LEN, u"ROADS");
    vyr::core::wcopy(layer.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
    vyr::core::wcopy(layer.layer_config, QO_LAYER_KEYWORD_LEN, u"DEFAULTS");
    layer.coordref = nullptr;
    // Installs the answering functions. The entry test must call it again after each
    // script.reset().
    model();
  }
  // The lock is released for both sessions and the caches are emptied before the base class takes
  // the instance down. g_db is cleared after that, so hooks called while the caches are freed
  // still find the database.
  void TearDown() override {
    vyr::common::db_dbtune_cache_free(&inst);
    script.discard();
    script.lock_release(db.session, "VYR_Conversion_ID#7");
    script.lock_release(other, "VYR_Conversion_ID#7");
    vyr::ora::db_layer_list_free(&inst);
    db_layer_cache_free(&inst);
    g_db = nullptr;
    OraInstanceTest::TearDown();
  }
  // The text to fail on is cleared before the error is set, which makes the failure happen once.
  // The message follows the code, so that 904 reads as an invalid identifier.
  bool fails(ScriptedCall& c) {
    if (db.fail_on.empty() || !contains(c.sql, db.fail_on.c_str())) return false;
    db.fail_on.clear();
    c.error = db.fail_code;
    c.error_message = db.fail_code == 904 ? "ORA-00904: invalid identifier" : "ORA-01652: unable to extend temp segment";
    return true;
  }
  void model() {
    // The first function says whether the model answers a statement and names the columns of a
    // query; the second carries it out. A new statement in the migration code usually needs an
    // entry in both.
    script.model(
        [](const std::string& sql, std::vector<std::string>* columns) {
          // The two blanks after FROM belong to the statement text, and a single one would not
          // match.
          if (contains(sql, "FROM  VYR.table_registry WHERE owner")) {
            *columns = {"REGISTRATION_ID", "TABLE_NAME", "OWNER", "ROWID_COLUMN", "DESCRIPTION", "OBJECT_FLAGS",
                        "REGISTRATION_DATE", "CONFIG_KEYWORD", "MINIMUM_ID", "IMV_VIEW_NAME"};
            return true;
          }
          if (contains(sql, "FROM VYR.dbtune")) {
            *columns = {"KEYWORD", "PARAMETER_NAME", "CONFIG_STRING"};
            return true;
          }
          if (contains(sql, "select srid from VYR.spatial_references where falsex")) {
            *columns = {"SRID"};
            return true;
          }
          if (contains(sql, "SELECT COUNT(*) FROM VYR.LAYERS WHERE base_layer_id")) {
            *columns = {"COUNT(*)"};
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
          // rfind at position 0 is a test for a prefix: PL/SQL blocks and DDL are taken by their
          // first word alone.
          return sql.rfind("DECLARE", 0) == 0 || sql.rfind("BEGIN", 0) == 0 || sql.rfind("ALTER ", 0) == 0 ||
                 sql.rfind("TRUNCATE ", 0) == 0 || sql.rfind("DROP ", 0) == 0;
        },
        [this](ScriptedCall& c) {
          const std::string& s = c.sql;
          const bool is_ddl = s.rfind("ALTER ", 0) == 0 || s.rfind("TRUNCATE ", 0) == 0 || s.rfind("DROP ", 0) == 0;
          // The commit comes before the injected failure, as Oracle commits ahead of a DDL
          // statement that then fails. This is why a failed type change leaves the layer row
          // already saying BLOB, while a failed tablespace query lets a rollback undo it.
          if (is_ddl) db.commit();
          if (fails(c)) return;
          if (contains(s, "FROM  VYR.table_registry")) {
            c.rows = {{"7", "ROADS", "GIS", "OBJECTID", "<null>", std::to_string(db.object_flags), "1700000000",
                       "<null>", "<null>", "<null>"}};
          } else if (contains(s, "FROM VYR.dbtune")) {
            c.rows = keyword_rows;
          } else if (contains(s, "from VYR.spatial_references")) {
            c.rows = {{"4326"}};
          } else if (contains(s, "base_layer_id = :layer_id")) {
            c.rows = {{std::to_string(db.views)}};
          } else if (contains(s, "all_tables")) {
            c.rows = {{"USERS"}};
          } else if (contains(s, "all_indexes")) {
            // Two indexes, one unique and one not, so a complete conversion or finish rebuilds
            // two.
            c.rows = {{"F12_IX1", "NONUNIQUE", "FID"}, {"F12_IX2", "UNIQUE", "AREA"}};
          } else if (contains(s, "add_table_lock")) {
            // The lock is really requested in the script's table, so a second session is refused.
            // -20049 is the code of a refusal; the BLOB clean-up turns it into QO_LOCK_CONFLICT.
            const int status = script.lock_request(c.session, c.value(":LOCK_NAME"));
            c.output(":sql_code", status == 0 ? "0" : "-20049");
          } else if (contains(s, "delete_table_lock")) {
            script.lock_release(c.session, c.value(":LOCK_NAME"));
            c.output(":sql_code", "0");
          } else if (contains(s, "registry_util.update_registration")) {
            // The bound flags replace the whole word, and there is no commit here. A mark just set
            // is therefore lost if the call rolls back before something commits.
            db.object_flags = std::atoi(c.value(":OBJECT_FLAGS").c_str());
            c.output(":sql_code", "0");
          } else if (contains(s, "update_registered_column")) {
            db.column_flags = std::atoi(c.value(":OBJECT_FLAGS").c_str());
            // This commit also makes the mark permanent, since the mark was written earlier in the
            // same transaction. Failures after this point leave the mark; failures at or before it
            // do not.
            db.commit();
            c.output(":sql_code", "0");
          } else if (contains(s, "delete_registered_column")) {
            ++db.column_deletes;
            c.output(":sql_code", "0");
          } else if (contains(s, "layers_util.update_layer")) {
            // Written without a commit: the next DDL statement keeps it and a rollback loses it.
            db.eflags = std::atoi(c.value(":EFLAGS").c_str());
            c.output(":sql_code", "0");
          } else if (is_ddl) {
            // Reached only by DDL that did not fail, so the fields set here describe work that was
            // really done.
            db.ddl.push_back(s);
            if (contains(s, "MODIFY (POINTS BLOB)")) db.points_blob = true;
            if (contains(s, "MODIFY LOB (POINTS) (CACHE)")) db.points_cached = true;
            if (contains(s, "REBUILD PARALLEL")) ++db.rebuilt;
          } else {
            // Other blocks are answered as successful, so a failure in them has to be injected
            // through fail_on.
            c.output(":sql_code", "0");
          }
        });
  }
  bool marked() const { return db.object_flags & kRegConverting; }
  // Answers the session that holds the conversion lock, or 0 when it is free.
  int holder() const { return script.lock_holder("VYR_Conversion_ID#7"); }
  // The next call's choice for the layer as its row now reads.
  MigrationPath next_choice() {
    // Starts at -1, a value that is neither yes nor no, so that an output left unwritten would not
    // pass for an interrupted move. The path is then chosen from the flags the row now has, with
    // BLOB as the target.
    int32_t interrupted = -1;
    EXPECT_EQ(db_conversion_interrupted(&inst, u"GIS.ROADS", &interrupted), 0);
    return db_layer_migration_path(db.eflags, u"VYRLOB", interrupted == 1, false);
  }
  Db db;
  DB_SERVER_CONFIG config{};
  QO_LAYER layer{};
  int other = 0;
  // Read when the keywords are queried. A test that changes the rows first frees the keyword
  // cache, or the old ones might still be used.
  std::vector<std::vector<std::string>> keyword_rows = {{"LOBS", "F_STORAGE", "PCTFREE 0"}};
};

// The choice of path by the layer's storage, the target and an interruption; the kinds
// are read in the order LONG RAW, BLOB, ST_GEOMETRY, SDO_GEOMETRY.
TEST(OraLayerMigrationPathTest, PathsByStorageTargetAndInterruption) {
  // The last of these kinds is never a source for BLOB here; only LONG RAW is. A layer with both
  // the LONG RAW and BLOB bits counts as LONG RAW, so it is converted and not taken as done.
  constexpr int32_t raw = 0x1000000, lob = 0x10000000, st = 0x4000000, sdo = 0x8000000;
  struct Case {
    int32_t eflags;
    const char16_t* target;
    // An interruption changes the answer mostly when the layer already has the target kind: BLOB
    // and ST_GEOMETRY are then finished, while LONG RAW and SDO_GEOMETRY are unsupported. When the
    // kinds differ, the interrupted cases take the path from the old kind. The secondary flag
    // matters in the one case where ST_GEOMETRY stays ST_GEOMETRY. The target's case is ignored.
    bool interrupted, secondary;
    MigrationPath want;
  } cases[] = {
      {raw, u"VYRBINARY", false, false, MigrationPath::kNothing},
      {lob, u"vyrlob", false, false, MigrationPath::kNothing},
      {sdo, u"SDO_GEOMETRY", false, false, MigrationPath::kNothing},
      {st, u"ST_GEOMETRY", false, false, MigrationPath::kNothing},
      {st, u"ST_GEOMETRY", false, true, MigrationPath::kStGeometryPrecision},
      {lob, u"VYRLOB", true, false, MigrationPath::kFinishLob},
      {st, u"ST_GEOMETRY", true, false, MigrationPath::kFinishStGeometry},
      {raw, u"VYRLOB", false, false, MigrationPath::kLongRawToBlob},
      {raw, u"VYRLOB", true, false, MigrationPath::kLongRawToBlob},
      {raw, u"ST_GEOMETRY", true, false, MigrationPath::kLongRawToStGeometry},
      {lob, u"ST_GEOMETRY", false, false, MigrationPath::kBlobToStGeometry},
      {sdo, u"ST_GEOMETRY", true, false, MigrationPath::kSdoToStGeometry},
      {raw | lob, u"VYRLOB", false, false, MigrationPath::kLongRawToBlob},
      {raw, u"VYRBINARY", true, false, MigrationPath::kUnsupported},
      {sdo, u"SDO_GEOMETRY", true, false, MigrationPath::kUnsupported},
      {lob, u"VYRBINARY", false, false, MigrationPath::kUnsupported},
      {st, u"SDO_GEOMETRY", false, false, MigrationPath::kUnsupported},
      {sdo, u"WKB", false, false, MigrationPath::kUnsupported},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(vyr::core::narrow(c.target) + " from " + std::to_string(c.eflags) +
                 (c.interrupted ? " interrupted" : ""));
    EXPECT_EQ(db_layer_migration_path(c.eflags, c.target, c.interrupted, c.secondary), c.want);
  }
  // The checks run in a fixed order. An empty layer and registration fail on precision first, and
  // only with 0x80 set does the missing row-id column show.
  QO_LAYER l{};
  DB_REGINFO r{};
  EXPECT_EQ(db_layer_migration_checks(l, r), QO_PRECISION_MISMATCH);
  l.eflags = 0x80;
  EXPECT_EQ(db_layer_migration_checks(l, r), QO_LOG_NO_ROWID_COLUMN);
  r.object_flags = 1;
  vyr::core::wcopy(r.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  EXPECT_EQ(db_layer_migration_checks(l, r), 0);
}

// The mark is set and cleared as asked, never turned over; an interrupted move is a mark
// whose lock is free, a running one holds it, and a failed lookup is a failure.
TEST_F(OraLayerMigrationTest, TheMarkAndTheInterruptedMove) {
  // Each request is made twice in a row: a call that toggled the mark would fail on the second 0
  // or the second 1.
  for (int32_t clear : {0, 0, 1, 1}) {
    ASSERT_EQ(db_conversion_mark_set(&inst, u"ROADS", clear), 0);
    EXPECT_EQ(marked(), !clear);
  }
  int32_t interrupted = -1;
  EXPECT_EQ(db_conversion_interrupted(&inst, u"ROADS", &interrupted), 0);
  EXPECT_EQ(interrupted, 0) << "no mark";
  // Set straight in the model, without a conversion, so that only the lock decides between a
  // running move and an interrupted one.
  db.object_flags |= kRegConverting;
  // An id that differs from the connection's own, which makes the lock look held by somebody else.
  other = db.session + 1000;
  ASSERT_EQ(script.lock_request(other, "VYR_Conversion_ID#7"), 0);
  EXPECT_EQ(db_conversion_interrupted(&inst, u"ROADS", &interrupted), 0);
  EXPECT_EQ(interrupted, 0) << "another connection converts the table";
  EXPECT_EQ(holder(), other);
  script.lock_release(other, "VYR_Conversion_ID#7");
  EXPECT_EQ(db_conversion_interrupted(&inst, u"ROADS", &interrupted), 0);
  EXPECT_EQ(interrupted, 1);
  EXPECT_EQ(holder(), 0) << "the test's lock is given back";
  db.fail_on = "registration hook";
  // Back to -1, so the 0 expected below proves that the failing call wrote its output.
  interrupted = -1;
  EXPECT_EQ(db_conversion_interrupted(&inst, u"ROADS", &interrupted), QO_DB_IO_ERROR);
  EXPECT_EQ(interrupted, 0) << "a failed lookup is no interrupted move";
  // The registration hook does not use up its own failure, so it has to be cleared here.
  db.fail_on.clear();
  EXPECT_EQ(script.faults(), "");
}

// The LONG RAW points become a BLOB in the keyword's tablespace, or the feature
// table's, then are cached, the indexes rebuilt; the layer row and the spatial column's
// registry row say BLOB; mark cleared, lock free.
TEST_F(OraLayerMigrationTest, LongRawPointsBecomeABlob) {
  struct Case {
    const char* what;
    // The first text names the tablespace in lower case after two blanks, and the DDL must have it
    // quoted in upper case, "LOB_TS". The second text names none, so the one that all_tables
    // answers, USERS, is taken.
    const char* f_storage;
    const char* tablespace;
  } cases[] = {
      {"the keyword names the tablespace", "PCTFREE 0 LOB (POINTS) STORE AS (tablespace  lob_ts)", "\"LOB_TS\""},
      {"the feature table's tablespace", "PCTFREE 0", "\"USERS\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this, the keyword read for the case before could hide the new F_STORAGE text.
    vyr::common::db_dbtune_cache_free(&inst);
    keyword_rows = {{"LOBS", "F_STORAGE", c.f_storage}};
    db = Db{};
    // The call writes the new kind and keyword into the layer it is given, so each case starts
    // from a copy.
    QO_LAYER l = layer;
    ASSERT_EQ(db_layer_migrate_lraw_to_lob(&inst, &l, u"LOBS"), 0);
    // Both kind bits are masked in: BLOB must be set and LONG RAW must be gone, since a layer with
    // both would be read as LONG RAW again.
    EXPECT_EQ(db.eflags & (0x1000000 | 0x10000000), 0x10000000);
    EXPECT_EQ(l.eflags, db.eflags);
    EXPECT_EQ(vyr::core::narrow(l.layer_config), "LOBS");
    EXPECT_EQ(db.column_flags, 0x40004);
    EXPECT_FALSE(marked());
    EXPECT_EQ(holder(), 0);
    // One type change, one cache setting and two index rebuilds. The BLOB is made with NOCACHE
    // NOLOGGING and switched to CACHE only by the second statement.
    ASSERT_EQ(db.ddl.size(), 4u);
    EXPECT_EQ(db.ddl[0], std::string("ALTER TABLE \"GIS\".\"F12\" MODIFY (POINTS BLOB) LOB (POINTS) STORE AS (TABLESPACE ") +
                             c.tablespace + " NOCACHE NOLOGGING PCTVERSION 0)");
    EXPECT_EQ(db.ddl[1], "ALTER TABLE \"GIS\".\"F12\" MODIFY LOB (POINTS) (CACHE)");
    EXPECT_EQ(db.ddl[2], "ALTER INDEX \"GIS\".\"F12_IX1\" REBUILD PARALLEL");
    EXPECT_EQ(db.ddl[3], "ALTER INDEX \"GIS\".\"F12_IX2\" REBUILD PARALLEL");
    EXPECT_EQ(script.faults(), "");
  }
}

// A failure at each step: the lock is given back, the mark stays (unless the lock was
// never had), and the next call finishes the conversion when the layer row already says
// BLOB, else cleans up and starts again; either way it ends converted, unmarked, unlocked.
TEST_F(OraLayerMigrationTest, AFailureAtEachStepIsFinishedOrCleanedUpNext) {
  struct Case {
    const char* step;
    const char* fail_on;
    // Follows from the order of the writes: the mark, the column's registry row with its commit,
    // the layer row, the tablespace query, then DDL. If the column's row fails, the rollback takes
    // the uncommitted mark with it. If the layer row fails, the commit before it has kept the
    // mark, but the layer still says LONG RAW.
    bool mark_left;
    // The layer row decides. A failed type change comes after the DDL's own commit, so the row
    // says BLOB and the move is finished; a failed tablespace query comes before it, so the row is
    // back to LONG RAW and the move starts again.
    MigrationPath next;
  } cases[] = {
      {"the conversion lock", "add_table_lock", false, MigrationPath::kLongRawToBlob},
      {"the mark", "registry_util.update_registration", false, MigrationPath::kLongRawToBlob},
      {"the column's registry row: its rollback takes the mark", "update_registered_column", false,
       MigrationPath::kLongRawToBlob},
      {"the layer row", "layers_util.update_layer", true, MigrationPath::kLongRawToBlob},
      {"the feature table's tablespace: the layer row rolled back", "all_tables", true,
       MigrationPath::kLongRawToBlob},
      {"the type change", "MODIFY (POINTS BLOB)", true, MigrationPath::kFinishLob},
      {"the cache setting", "(CACHE)", true, MigrationPath::kFinishLob},
      {"an index rebuild", "F12_IX2\" REBUILD", true, MigrationPath::kFinishLob},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    vyr::common::db_dbtune_cache_free(&inst);
    db = Db{};
    db.fail_on = c.fail_on;
    QO_LAYER l = layer;
    const int rollbacks = script.counts().rollbacks;
    EXPECT_NE(db_layer_migrate_lraw_to_lob(&inst, &l, u"LOBS"), 0);
    // The script only counts rollbacks, so the model's own rollback is applied here, once the call
    // has returned and before the mark is looked at.
    if (script.counts().rollbacks > rollbacks) db.rollback();
    EXPECT_EQ(marked(), c.mark_left);
    EXPECT_EQ(holder(), 0) << "the lock is given back";
    if (!c.mark_left) continue;  // nothing was started: a plain new call
    const MigrationPath next = next_choice();
    EXPECT_EQ(next, c.next);
    // The second call gets the original layer with the kind that the first attempt left in the
    // row, as a fresh read would give it.
    l = layer;
    l.eflags = db.eflags;
    if (next == MigrationPath::kFinishLob) {
      // Emptied so that the checks below see only what the finishing call sends.
      db.ddl.clear();
      db.rebuilt = 0;
      ASSERT_EQ(S_finish_lob_conversion(&inst, l), 0);
      EXPECT_EQ(db.ddl.front(), "ALTER TABLE \"GIS\".\"F12\" MODIFY LOB (POINTS) (CACHE)");
      // When the first attempt failed at F12_IX2, F12_IX1 had already been rebuilt; the finishing
      // call rebuilds it once more, hence two.
      EXPECT_EQ(db.rebuilt, 2) << "every index rebuilt again";
    } else {
      ASSERT_EQ(S_clean_interrupted_lob_conversion(&inst, l), 0);
      EXPECT_FALSE(marked());
      // The failure was used up by the first attempt, so this conversion must run to its end.
      ASSERT_EQ(db_layer_migrate_lraw_to_lob(&inst, &l, u"LOBS"), 0);
      EXPECT_TRUE(db.points_blob);
    }
    EXPECT_FALSE(marked());
    EXPECT_EQ(holder(), 0);
    EXPECT_EQ(db.eflags & 0x10000000, 0x10000000);
    EXPECT_TRUE(db.points_cached);
  }
  EXPECT_EQ(script.faults(), "");
}

// The clean-up drops what an attempt may have left and clears the mark; a failed step
// does not stop the others.
TEST_F(OraLayerMigrationTest, TheCleanUpDropsTheLeftoversAndClearsTheMark) {
  db.object_flags |= kRegConverting | 0x8;
  // A failing statement is not recorded in db.ddl, so one that contains this text would be missing
  // from the list below. The five statements expected there must come all the same.
  db.fail_on = "LOGGING";
  ASSERT_EQ(S_clean_interrupted_lob_conversion(&inst, layer), 0);
  EXPECT_EQ(db.ddl, (std::vector<std::string>{"ALTER TABLE \"GIS\".\"F12\" DROP COLUMN VYR_CONVERSION",
                                              "ALTER TABLE \"GIS\".\"ROADS\" DROP COLUMN VYR_CONVERSION",
                                              "ALTER TABLE \"GIS\".\"A7\" DROP COLUMN VYR_CONVERSION",
                                              "TRUNCATE TABLE \"GIS\".\"GTT_7\" DROP STORAGE",
                                              "DROP TABLE \"GIS\".\"GTT_7\""}));
  EXPECT_FALSE(marked());
  EXPECT_EQ(holder(), 0);
  EXPECT_EQ(script.faults(), "");
}

// The clean-ups of moves to ST_GEOMETRY that stopped early: the conversion columns of
// the business and adds tables go (a missing one is no failure), the binary source's
// copy table too; the BLOB source's clean-up holds the lock, deletes the conversion
// column's registry row and answers a failure with the mark left.
TEST_F(OraLayerMigrationTest, TheStGeometryCleanUps) {
  const std::string drop_business = "ALTER TABLE \"GIS\".\"ROADS\" DROP COLUMN VYR_CONVERSION",
                    drop_adds = "ALTER TABLE \"GIS\".\"A7\" DROP COLUMN VYR_CONVERSION";
  struct Case {
    const char* what;
    // The three clean-ups share a signature, so one table can drive them all.
    int (*clean)(DB_INSTANCE*, const QO_LAYER&);
    const char* fail_on;
    int fail_code;
    bool other_holds_lock;
    // The LONG RAW and SDO_GEOMETRY clean-ups answer 0 in these cases, and the SDO one clears the
    // mark even when a drop fails. The BLOB one accepts a column that is already gone, ORA-904,
    // but returns any other failed drop and leaves the mark for another try.
    int rc;
    std::vector<std::string> ddl;
    bool mark_left;
    // Only the BLOB clean-up deletes the conversion column's registry row, and only once both
    // drops are done: the failing drop on A7 leaves the count at 0.
    int column_deletes;
  } cases[] = {
      {"LONG RAW source", &S_clean_interrupted_lraw_to_stgeom, "", 1652, false, 0,
       {drop_business, drop_adds, "TRUNCATE TABLE \"GIS\".\"GTT_7\" DROP STORAGE", "DROP TABLE \"GIS\".\"GTT_7\""},
       false, 0},
      {"SDO_GEOMETRY source", &S_clean_interrupted_sdo_to_stgeom, "", 1652, false, 0, {drop_business, drop_adds},
       false, 0},
      {"SDO_GEOMETRY source, a drop failing", &S_clean_interrupted_sdo_to_stgeom, "\"ROADS\" DROP", 1652, false, 0,
       {drop_adds}, false, 0},
      {"BLOB source", &S_clean_interrupted_blob_to_stgeom, "", 1652, false, 0, {drop_business, drop_adds}, false, 1},
      {"BLOB source, the column already gone", &S_clean_interrupted_blob_to_stgeom, "\"ROADS\" DROP", 904, false, 0,
       {drop_adds}, false, 1},
      {"BLOB source, a drop failing", &S_clean_interrupted_blob_to_stgeom, "\"A7\" DROP", 1652, false,
       QO_DB_IO_ERROR, {drop_business}, true, 0},
      {"BLOB source while another connection converts", &S_clean_interrupted_blob_to_stgeom, "", 1652, true,
       QO_LOCK_CONFLICT, {}, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    db = Db{};
    // The committed copy is set as well, so the mark counts as left by an earlier, finished
    // transaction.
    db.object_flags = db.committed_flags = 0x1 | 0x8 | kRegConverting;
    db.fail_on = c.fail_on;
    db.fail_code = c.fail_code;
    // Every case has the registry row, so a count of 0 means it was left alone and not that there
    // was none to delete.
    db.conversion_row = true;
    other = db.session + 1000;
    if (c.other_holds_lock) ASSERT_EQ(script.lock_request(other, "VYR_Conversion_ID#7"), 0);
    EXPECT_EQ(c.clean(&inst, layer), c.rc);
    EXPECT_EQ(db.ddl, c.ddl);
    EXPECT_EQ(marked(), c.mark_left);
    EXPECT_EQ(db.column_deletes, c.column_deletes);
    // A refused clean-up must leave the other session's lock in place; all the others end with the
    // lock free.
    EXPECT_EQ(holder(), c.other_holds_lock ? other : 0);
    script.lock_release(other, "VYR_Conversion_ID#7");
  }
  EXPECT_EQ(script.faults(), "");
}

// The entry: who may migrate, what the keyword asks for against what the layer has, and
// the path it takes.
TEST_F(OraLayerMigrationTest, TheEntryChoosesByLayerAndKeyword) {
  inst.global_privileges_read = 1;
  // The stamp never changes, so the layer cache sees no reason to take its list as out of date.
  inst.common.hooks.layer_stamp_hook = [](void*, int32_t) -> int64_t { return 1; };
  struct Case {
    const char* what;
    const char16_t* table;
    int32_t eflags;
    // Null means that the keyword MOVE is absent: the rows then hold only DEFAULTS, and the call
    // must answer that the keyword was not found.
    const char* storage;  // GEOMETRY_STORAGE of the keyword
    bool marked;
    int views;
    // The layer without 0x80 gets the precision error although the move hook is missing there too,
    // so the precision is checked first.
    int rc;
    int32_t want_eflags;
    // Four statements for a whole BLOB conversion, three for a finish, which sends the cache
    // setting and two rebuilds, and eight when the history layer is converted as well. Refused
    // moves send none.
    size_t ddl;
    bool archived = false;
  } cases[] = {
      {"another owner's table", u"MAP.ROADS", kLongRawLayer, "VYRLOB", false, 0, QO_NOT_OWNER, kLongRawLayer, 0},
      {"the storage asked for", u"ROADS", kLongRawLayer, "VYRBINARY", false, 0, 0, kLongRawLayer, 0},
      {"a dependent view layer", u"ROADS", kLongRawLayer, "VYRLOB", false, 1, QO_EDITS_REFUSED, kLongRawLayer, 0},
      {"an unknown keyword", u"ROADS", kLongRawLayer, nullptr, false, 0, QO_DBTUNE_KEYWORD_NOTFOUND, kLongRawLayer, 0},
      {"LONG RAW to BLOB", u"GIS.ROADS", kLongRawLayer, "vyrlob", false, 0, 0, 0x10000000 | 0x80 | 0x4, 4},
      {"an interrupted BLOB move is finished", u"ROADS", 0x10000000 | 0x80 | 0x4, "VYRLOB", true, 0, 0,
       0x10000000 | 0x80 | 0x4, 3},
      {"a move to ST_GEOMETRY without the instance's move hook", u"ROADS", 0x10000000 | 0x80 | 0x4, "ST_GEOMETRY", false, 0,
       QO_FUNCTION_NOT_SUPPORTED, 0x10000000 | 0x80 | 0x4, 0},
      {"a move to ST_GEOMETRY of a layer without 64-bit precision", u"ROADS", 0x10000000 | 0x4, "ST_GEOMETRY", false, 0,
       QO_PRECISION_MISMATCH, 0x10000000 | 0x4, 0},
      {"an archived table: its history layer moves after it", u"ROADS", kLongRawLayer, "VYRLOB", false, 0, 0,
       0x10000000 | 0x80 | 0x4, 8, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    db = Db{};
    db.eflags = db.committed_eflags = c.eflags;
    db.views = c.views;
    if (c.marked) db.object_flags = db.committed_flags = 0x1 | kRegConverting;
    // The layer list, the layer cache and the keywords are all emptied, or a case would work on
    // the flags and storage of the one before.
    vyr::ora::db_layer_list_free(&inst);
    db_layer_cache_free(&inst);
    vyr::common::db_dbtune_cache_free(&inst);
    keyword_rows = {{c.storage ? "MOVE" : "DEFAULTS", "GEOMETRY_STORAGE", c.storage ? c.storage : "VYRLOB"}};
    ASSERT_EQ(db_layer_cache_init(&inst, 500), 0);
    // The layer list is scripted and not modelled. DB_cache_all_layers reads it below, and the
    // migration then finds its layer there.
    script.expect((oratest::kColumns + oratest::kFrom + "ly.srid = sr.srid").c_str());
    script.row(oratest::values(oratest::layer_row(12, "GIS", "ROADS", "SHAPE", c.eflags)));
    if (c.archived) script.row(oratest::values(oratest::layer_row(13, "GIS", "ROADS_H", "SHAPE", c.eflags)));
    inst.common.hooks.archive_find_hook = c.archived ? &archive_hook : nullptr;
    // An archived table needs the 0x40000 flag besides the hook that names its history table. The
    // model keeps a single set of flags, which serves both tables.
    if (c.archived) db.object_flags = db.committed_flags = 0x1 | 0x40000;
    ASSERT_EQ(DB_cache_all_layers(&inst), 0);
    EXPECT_EQ(DB_layer_migrate_storage(&inst, c.table, u"SHAPE", u"MOVE"), c.rc);
    EXPECT_EQ(db.eflags, c.want_eflags);
    EXPECT_EQ(db.ddl.size(), c.ddl);
    // The business table's layer takes the first four statements, so the fifth must be the type
    // change of F13, the history layer's feature table. The size test keeps the index in range.
    if (c.archived && db.ddl.size() == 8) EXPECT_EQ(db.ddl[4].rfind("ALTER TABLE \"GIS\".\"F13\" MODIFY (POINTS BLOB)", 0), 0u);
    EXPECT_EQ(marked(), false);
    EXPECT_EQ(holder(), 0);
    if (c.rc == QO_EDITS_REFUSED) {
      // The error text carries the owner although the call was given plain ROADS.
      EXPECT_EQ(vyr::core::narrow(inst.common.xerr.text), "GIS.ROADS");
      EXPECT_EQ(inst.common.xerr.code, QO_EDITS_REFUSED);
    }
    EXPECT_EQ(script.faults(), "");
    script.reset();
    // The reset clears what the script was set up with, so the model is installed again for the
    // next case.
    model();
  }
}

}  // namespace
}  // namespace vyr::ora::ora_layer_migration_test
