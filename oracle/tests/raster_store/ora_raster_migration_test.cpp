// A raster column's storage move over a modelled database: the business table's
// columns, its raster-column row, its column-registry rows, the side tables, the
// registration's mark and the conversion lock. Each case pins the order of the DDL and
// row writes the move sends, and a failure at each step leaves a table the next call
// completes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "layers/ora_layer_migration.h"
#include "raster_store/ora_raster_migration.h"
#include "vyr/archive_record.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend/registry.h"
#include "vyr/column_reginfo.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/common/raster_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/instance_hooks.h"
#include "vyr/server_config.h"

namespace vyr::ora {
// These tests run the raster column storage move against an in-memory database that answers its
// SQL. The fixture's Db holds columns, registry rows, flags and side tables; a pair of callbacks
// turns each statement into an answer, a state change and, for the tracked ones, a log line. The
// registration, column and archive hooks read the same Db through g_db, so the move sees its own
// earlier writes. A test resets Db, frees the cached keyword or column where it changed them,
// calls migrate(), then compares the log and the state left behind. Because Db outlives a call, a
// second migrate() meets exactly what a failed first one left.
vyr::common::BackendServices* services();
}

namespace vyr::ora::ora_raster_migration_test {
namespace {

using vyr::oci::ScriptedCall;

// Plain case-sensitive substring match on the SQL text, so spacing counts: the two blanks in "FROM
// VYR.table_registry" have to be in the statement too.
bool contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// The state of the modelled database. Assigning Db{} resets it in place, so g_db and the callbacks
// that captured the fixture stay valid between cases.
struct Db {
  int32_t object_flags = 0x1;
  std::string raster_column = "IMG", description = "<null>";
  // Kinds as the cases use them: 0 LONG RAW blocks, 1 BLOB blocks, 2 GeoRaster, 3 ST_Raster. Kind
  // 3 is 3 << 16 = 0x30000.
  int32_t mask = 0;  // storage kind in bits 16-17
  std::vector<std::string> columns = {"OBJECTID", "IMG"};
  std::set<std::string> tables = {"VYR_RAS_5", "VYR_BND_5", "VYR_AUX_5", "VYR_BLK_5"};
  std::vector<std::string> registry = {"OBJECTID", "IMG"};
  // The real column types, held apart from the mask: after a stopped move the row can say BLOB
  // blocks while these are still true.
  bool blocks_long_raw = false, aux_long_raw = false;
  std::vector<std::string> log;  // DDL, copies and row writes, in order
  // Part of a statement's text. The first statement containing it fails once and clears this
  // field, so later statements with the same text succeed.
  std::string fail_on;
  // The whole text of the last copy statement, kept because the log holds just the name of the
  // updated table.
  std::string copy_block;
  // The history table GIS.IMAGES_H (registration 8, raster column 6), when archived.
  bool archived = false;
  int32_t h_flags = 0x1, h_mask = 0;
  bool h_blocks_long_raw = false, h_aux_long_raw = false;
};
// The hooks are plain function pointers and can't capture the fixture, so they reach its Db here.
// Set in SetUp, null again after TearDown.
Db* g_db = nullptr;

int registration_hook(void*, const VYRWCHAR* table, DB_REGINFO* out) {
  *out = DB_REGINFO{};
  // Matching on the end of the name accepts both IMAGES and GIS.IMAGES. IMAGES_H does not end with
  // IMAGES, so the two tables can't be confused.
  const std::string name = vyr::core::narrow(table);
  const bool history = name.ends_with("IMAGES_H");
  if (!name.ends_with("IMAGES") && !(history && g_db->archived)) return QO_TABLE_NOREGISTERED;
  out->registration_id = history ? 8 : 7;
  vyr::core::wcopy(out->owner, DB_REGINFO_NAME_LEN, u"GIS");
  vyr::core::wcopy(out->table_name, DB_REGINFO_TABLE_LEN, history ? u"IMAGES_H" : u"IMAGES");
  // The | binds tighter than the ?:, so 0x40000 is added for the business table alone. The bit is
  // derived from db.archived on each read, and the registration update strips it before storing,
  // so object_flags never keeps it.
  out->object_flags = history ? g_db->h_flags : g_db->object_flags | (g_db->archived ? 0x40000 : 0);
  return 0;
}
int32_t archive_hook(void*, const VYRWCHAR*, int64_t, DB_ARCHIVE_INFO* out) {
  *out = DB_ARCHIVE_INFO{};
  vyr::core::wcopy(out->history_table_name, DB_ARCHIVE_TABLE_LEN, u"GIS.IMAGES_H");
  return 0;
}
// Builds the registry records afresh on each call, so a rename or delete made by the move shows in
// the next lookup. The caller owns the array and gives it back through column_release.
int32_t column_hook(void*, const VYRWCHAR*, DB_COLUMN_REGINFO** out, int16_t* count) {
  const size_t n = g_db->registry.size();
  // calloc may return null for a size of zero, so an empty registry still allocates one record and
  // reports a count of 0.
  auto* c = static_cast<DB_COLUMN_REGINFO*>(std::calloc(n ? n : 1, sizeof(DB_COLUMN_REGINFO)));
  for (size_t i = 0; i < n; ++i) {
    vyr::core::wcopy(c[i].owner, DB_REGINFO_NAME_LEN, u"GIS");
    vyr::core::wcopy(c[i].table_name, DB_REGINFO_TABLE_LEN, u"IMAGES");
    vyr::core::wcopy(c[i].column_name, DB_COLREG_COLUMN_LEN, vyr::core::widen(g_db->registry[i]).c_str());
    // The flag goes with the name IMG: while the registry row is called VYR_CONVERSION it is
    // reported with flags 0.
    c[i].object_flags = g_db->registry[i] == "IMG" ? 4 : 0;
  }
  *out = c;
  *count = int16_t(n);
  return 0;
}
// Pairs with the calloc in column_hook; the count is not needed to free one block.
void column_release(int16_t, DB_COLUMN_REGINFO* records) { std::free(records); }

// Fixture that joins the model to the scripted client. Db is a member, so each test starts with a
// fresh one, and loops over cases reset it themselves.
class OraRasterMigrationTest : public vyr::ora::testing::OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    g_db = &db;
    inst.admin_schema = u"VYR";
    inst.current_user = u"GIS";
    inst.own_vyr_id = 31;
    inst.config = &config;
    inst.common.backend = vyr::ora::services();
    // Waits return at once, so a retry that sleeps does not slow the tests.
    inst.sleep_ms = [](DB_INSTANCE*, int32_t) {};
    inst.common.hooks.registration_by_name_hook = &registration_hook;
    inst.common.hooks.column_defs_hook = &column_hook;
    inst.common.hooks.column_defs_release = &column_release;
    inst.common.hooks.archive_find_hook = &archive_hook;
    inst.raster_storage_migrate = &db_rastercolumn_migrate_storage;
    model();
  }
  // Frees the caches while the instance still exists and releases both conversion locks, so a lock
  // left by a failed test is not carried on. g_db is cleared before the base class tears down.
  void TearDown() override {
    vyr::common::db_dbtune_cache_free(&inst);
    db_rastercolumn_cache_free(&inst);
    script.discard();
    script.lock_release(script.last_session(), "VYR_Conversion_ID#7");
    script.lock_release(script.last_session(), "VYR_Conversion_ID#8");
    g_db = nullptr;
    OraInstanceTest::TearDown();
  }
  // A row of the raster-column catalogue: column 5 of GIS.IMAGES as the model has it.
  std::vector<std::string> raster_row(bool history = false) const {
    // The 23 values follow the column list that model() gives for VYR.RASTER_COLUMNS, position by
    // position; the mask is the eleventh. A column added to one list must be added to the other.
    return {history ? "6" : "5", history ? "<null>" : db.description, "<null>", "GIS", history ? "IMAGES_H" : "IMAGES",
            history ? "IMG" : db.raster_column, "1700000000", "<null>", "<null>", "0",
            std::to_string(history ? db.h_mask : db.mask), "0", "0", "1", "0", "1", "0", "1", "<null>", "<null>",
            "<null>", "<null>", "<null>"};
  }
  static std::string upper(std::string s) {
    // The cast matters: toupper is undefined for a negative char.
    for (char& ch : s) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    return s;
  }
  // Installs two callbacks. The first names the result columns of a statement, the second executes
  // it against db. Both test the specific texts before the general ones, so the order of the
  // branches is part of the model.
  void model() {
    script.model(
        [this](const std::string& sql, std::vector<std::string>* columns) {
          if (contains(sql, "FROM VYR.dbtune")) {
            *columns = {"KEYWORD", "PARAMETER_NAME", "CONFIG_STRING"};
            return true;
          }
          if (contains(sql, "FROM VYR.RASTER_COLUMNS")) {
            *columns = {"RASTERCOLUMN_ID NUMBER(38,0)", "DESCRIPTION", "DATABASE_NAME", "OWNER", "TABLE_NAME",
                        "RASTER_COLUMN", "CDATE NUMBER(38,0)", "CONFIG_KEYWORD", "MINIMUM_ID NUMBER(38,0)",
                        "BASE_RASTERCOLUMN_ID NUMBER(38,0)", "RASTERCOLUMN_MASK NUMBER(38,0)", "FALSEX NUMBER",
                        "FALSEY NUMBER", "XYUNITS NUMBER", "FALSEZ NUMBER", "ZUNITS NUMBER", "FALSEM NUMBER",
                        "MUNITS NUMBER", "SRTEXT", "SRID NUMBER(38,0)", "XYCLUSTER_TOL NUMBER",
                        "ZCLUSTER_TOL NUMBER", "MCLUSTER_TOL NUMBER"};
            return true;
          }
          if (contains(sql, "FROM  VYR.table_registry WHERE owner")) {
            *columns = {"REGISTRATION_ID", "TABLE_NAME", "OWNER", "ROWID_COLUMN", "DESCRIPTION", "OBJECT_FLAGS",
                        "REGISTRATION_DATE", "CONFIG_KEYWORD", "MINIMUM_ID", "IMV_VIEW_NAME"};
            return true;
          }
          // The business table and the side tables as a describe sees them.
          if (sql.rfind("SELECT * FROM ", 0) == 0) {
            // IMAGES_H matches here as well, so the history table is described with the columns of
            // the business table.
            if (contains(sql, "IMAGES")) *columns = db.columns;
            else if (contains(sql, "VYR_BLK_5")) *columns = {"RASTERBAND_ID NUMBER(38,0)", db.blocks_long_raw ? "BLOCK_DATA LONG RAW" : "BLOCK_DATA BLOB"};
            else if (contains(sql, "VYR_AUX_5")) *columns = {"RASTERBAND_ID NUMBER(38,0)", db.aux_long_raw ? "OBJECT LONG RAW" : "OBJECT BLOB"};
            else if (contains(sql, "VYR_BLK_6")) *columns = {"RASTERBAND_ID NUMBER(38,0)", db.h_blocks_long_raw ? "BLOCK_DATA LONG RAW" : "BLOCK_DATA BLOB"};
            else if (contains(sql, "VYR_AUX_6")) *columns = {"RASTERBAND_ID NUMBER(38,0)", db.h_aux_long_raw ? "OBJECT LONG RAW" : "OBJECT BLOB"};
            else *columns = {"X"};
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
          // Catch-all for other queries, one column X. It has to come after the specific SELECTs,
          // which would otherwise never be reached.
          if (sql.rfind("SELECT", 0) == 0) {
            *columns = {"X"};
            return true;
          }
          return true;
        },
        [this](ScriptedCall& c) {
          const std::string& s = c.sql;
          // Checked before all other branches, so a failing statement changes nothing in the model
          // and leaves just a "failed: " line in the log.
          if (!db.fail_on.empty() && contains(s, db.fail_on.c_str())) {
            db.fail_on.clear();
            db.log.push_back("failed: " + s.substr(0, 60));
            c.error = 1652;
            c.error_message = "ORA-01652: unable to extend temp segment";
            return;
          }
          if (contains(s, "FROM VYR.dbtune")) {
            c.rows = keyword_rows;
          } else if (contains(s, "FROM VYR.RASTER_COLUMNS")) {
            // The row is found under its present name only. While it is called VYR_CONVERSION a
            // lookup that binds IMG gets no row, whereas one that binds no column name still finds
            // it.
            const std::string asked = c.value(":RASTER_COLUMN");
            if (c.value(":TABLE_NAME") == "IMAGES_H" || c.value(":RASTERCOLUMN_ID") == "6") {
              if (db.archived && (asked.empty() || asked == "IMG")) c.rows = {raster_row(true)};
            } else if (asked.empty() || asked == db.raster_column) {
              c.rows = {raster_row()};
            }
          } else if (contains(s, "FROM  VYR.table_registry")) {
            if (c.value(":TABLE_NAME") == "IMAGES_H")
              c.rows = {{"8", "IMAGES_H", "GIS", "OBJECTID", "<null>", std::to_string(db.h_flags), "1700000000",
                         "<null>", "<null>", "<null>"}};
            else
              c.rows = {{"7", "IMAGES", "GIS", "OBJECTID", "<null>",
                         std::to_string(db.object_flags | (db.archived ? 0x40000 : 0)), "1700000000", "<null>",
                         "<null>", "<null>"}};
          } else if (contains(s, "all_tables")) {
            c.rows = {{"USERS"}};
          } else if (s.rfind("SELECT * FROM ", 0) == 0) {
            if (contains(s, "VYR_BLK_5") && !db.tables.count("VYR_BLK_5")) c.error = 942;
          } else if (contains(s, "add_table_lock")) {
            // The lock is taken for the session that asks, and a refused request comes back as
            // -20049 in :sql_code rather than as a statement error.
            const int status = script.lock_request(c.session, c.value(":LOCK_NAME"));
            c.output(":sql_code", status == 0 ? "0" : "-20049");
          } else if (contains(s, "delete_table_lock")) {
            script.lock_release(c.session, c.value(":LOCK_NAME"));
            c.output(":sql_code", "0");
          } else if (contains(s, "registry_util.update_registration")) {
            (c.value(":REGISTRATION_ID") == "8" ? db.h_flags : db.object_flags) =
                std::atoi(c.value(":OBJECT_FLAGS").c_str()) & ~0x40000;
            c.output(":sql_code", "0");
          } else if (contains(s, "update_rastercolumn") && c.value(":RASTERCOLUMN_ID") == "6") {
            // History rows are caught by their id before the general update branch, which would
            // overwrite the business table's row.
            db.h_mask = std::atoi(c.value(":RMASK").c_str());
            db.log.push_back("history row kind " + std::to_string((db.h_mask >> 16) & 3));
            c.output(":sql_code", "0");
          } else if (contains(s, "update_rastercolumn")) {
            db.raster_column = c.value(":RASTER_COLUMN");
            // Oracle stores an empty string as null, so an empty bind is kept in the same "<null>"
            // form the row started with.
            db.description = c.value(":DESCRIPTION").empty() ? "<null>" : c.value(":DESCRIPTION");
            db.mask = std::atoi(c.value(":RMASK").c_str());
            // Example: mask 0x110000 shifted right by 16 is 0x11, and & 3 gives kind 1; bit
            // 0x100000 is set too, so the line reads "row IMG kind 1 migrated".
            db.log.push_back("row " + db.raster_column + " kind " + std::to_string((db.mask >> 16) & 3) +
                             (db.mask & 0x100000 ? " migrated" : ""));
            c.output(":sql_code", "0");
          } else if (contains(s, "update_registered_column")) {
            const std::string from = c.value(":OLD_COLUMN_NAME"), to = c.value(":COLUMN_NAME");
            // Replaced in place, so the registry keeps its order and can be compared as a whole
            // list after the column is renamed there and back.
            std::replace(db.registry.begin(), db.registry.end(), from, to);
            db.log.push_back("registry " + from + " to " + to);
            c.output(":sql_code", "0");
          } else if (contains(s, "delete_registered_column")) {
            const std::string name = c.value(":COLUMN_NAME");
            db.registry.erase(std::remove(db.registry.begin(), db.registry.end(), name), db.registry.end());
            db.log.push_back("registry delete " + name);
            c.output(":sql_code", "0");
          } else if (contains(s, "ST_RASTERBAND_LIST")) {
            // Cuts out what stands between "UPDATE " (7 characters) and " SET ": "UPDATE
            // GIS.IMAGES SET ..." is logged as "copy into GIS.IMAGES".
            db.log.push_back("copy into " + s.substr(s.find("UPDATE ") + 7, s.find(" SET ") - s.find("UPDATE ") - 7));
            db.copy_block = s;
            c.output(":sql_code", "0");
          } else if ((contains(s, "RENAME COLUMN VYR_CONVERSION") || contains(s, "DROP (")) &&
                     std::find(db.columns.begin(), db.columns.end(), dropped_or_renamed(s)) == db.columns.end()) {
            // A drop or rename of a column the table no longer has fails as in Oracle. This branch
            // stands before the general DDL branch, which would log the statement and apply it.
            c.error = 904;
            c.error_message = "ORA-00904: invalid identifier";
          } else if (s.rfind("create or replace trigger", 0) == 0) {
            // Logs the column between " of " and " on ", which shows whether the trigger was built
            // on the conversion column or on the final one.
            db.log.push_back("trigger on " + s.substr(s.find(" of ") + 4, s.find(" on ") - s.find(" of ") - 4));
          } else if (s.rfind("ALTER ", 0) == 0 || s.rfind("drop ", 0) == 0 || s.rfind("DROP ", 0) == 0 ||
                     s.rfind("CREATE ", 0) == 0) {
            // Logged in full, then applied, so the expected lists pin the exact DDL text and the
            // next statement sees its effect.
            db.log.push_back(s);
            apply_ddl(s);
          } else {
            // Anything else succeeds without a log line; lock calls and registration updates are
            // not logged either, so the expected lists leave them out.
            c.output(":sql_code", "0");
          }
        },
        true);
  }
  // The column that must exist for the statement to work: VYR_CONVERSION for a rename, otherwise
  // the name in the brackets, so "DROP (IMG) CASCADE" gives IMG.
  static std::string dropped_or_renamed(const std::string& s) {
    if (contains(s, "RENAME COLUMN")) return "VYR_CONVERSION";
    const size_t at = s.find("DROP (") + 6;
    return s.substr(at, s.find(')', at) - at);
  }
  // Carries DDL over into db. Text that fits no branch, such as MODIFY LOB ... (CACHE), changes
  // nothing here and shows in the log alone.
  void apply_ddl(const std::string& s) {
    auto drop = [&](const std::string& name) {
      db.columns.erase(std::remove(db.columns.begin(), db.columns.end(), name), db.columns.end());
    };
    if (contains(s, "IMAGES ADD (VYR_CONVERSION")) db.columns.push_back("VYR_CONVERSION");
    else if (contains(s, "IMAGES DROP (")) drop(s.substr(s.find("DROP (") + 6, s.find(')') - s.find("DROP (") - 6));
    else if (contains(s, "RENAME COLUMN VYR_CONVERSION TO ")) {
      drop("VYR_CONVERSION");
      // The new name goes to the end of the list. {OBJECTID, IMG} gains VYR_CONVERSION, loses IMG,
      // and the rename gives {OBJECTID, IMG} again, the order expect_st_raster compares. Upper
      // case because Oracle folds unquoted names.
      db.columns.push_back(upper(s.substr(s.rfind(' ') + 1)));
    } else if (s.rfind("drop table ", 0) == 0) {
      // Takes the name after the owner's dot up to the next blank, so "drop table GIS.VYR_BND_5"
      // erases VYR_BND_5 whether or not more words follow.
      const std::string t = s.substr(s.find('.') + 1);
      db.tables.erase(t.substr(0, t.find(' ')));
    } else if (contains(s, "MODIFY (\"BLOCK_DATA\" BLOB)")) {
      (contains(s, "VYR_BLK_6") ? db.h_blocks_long_raw : db.blocks_long_raw) = false;
    } else if (contains(s, "MODIFY (\"OBJECT\" BLOB)")) {
      (contains(s, "VYR_AUX_6") ? db.h_aux_long_raw : db.aux_long_raw) = false;
    }
  }
  // One call of the export over the model as it stands: the side tables that are left
  // are the objects a describe finds.
  int migrate(const char16_t* keyword = u"MOVE", const char16_t* column = u"IMG") {
    // The script is rebuilt for each call but db is not reset, which lets a second call continue
    // from a failed first one.
    script.discard();
    model();
    unsigned id = 100;
    for (const std::string& t : db.tables) script.describe_object(("GIS." + t).c_str(), OCI_PTYPE_TABLE, ++id);
    return DB_rastercolumn_migrate_storage(&inst, u"IMAGES", column, keyword);
  }
  // Reads the flags as the registration update stored them, so it tells what a later call would
  // find, not what the last call returned.
  bool marked() const { return db.object_flags & kRegConverting; }
  bool history_marked() const { return db.h_flags & kRegConverting; }
  // 0 means that no session holds the lock. The number in its name is the registration id, 7 for
  // IMAGES and 8 for IMAGES_H.
  int holder() const { return script.lock_holder("VYR_Conversion_ID#7"); }
  Db db;
  DB_SERVER_CONFIG config{};
  // Keyword, parameter, value. Tests that leave this alone, such as the failure at each step, run
  // with this default and so move to ST_Raster.
  std::vector<std::vector<std::string>> keyword_rows = {{"MOVE", "RASTER_STORAGE", "ST_RASTER"}};
};

// What a finished move to ST_Raster leaves: the column under its own name holding the
// values, its registry row and row back on that name, the band and raster tables gone,
// no mark and no lock.
void expect_st_raster(const Db& db, bool marked, int holder) {
  // One comparison covers three things: IMG is there, VYR_CONVERSION is gone, and OBJECTID was not
  // touched.
  EXPECT_EQ(db.columns, (std::vector<std::string>{"OBJECTID", "IMG"}));
  EXPECT_EQ(db.raster_column, "IMG");
  EXPECT_EQ((db.mask >> 16) & 3, 3);
  EXPECT_EQ(db.description, "<null>") << "the kept name is cleared";
  EXPECT_EQ(db.registry, (std::vector<std::string>{"OBJECTID", "IMG"}));
  // The block and auxiliary tables stay after the move; only the band and raster tables go.
  EXPECT_EQ(db.tables, (std::set<std::string>{"VYR_AUX_5", "VYR_BLK_5"}));
  EXPECT_FALSE(db.blocks_long_raw || db.aux_long_raw);
  EXPECT_FALSE(marked);
  EXPECT_EQ(holder, 0);
}

// The order is what makes a stop recoverable. The registry and the row are pointed at
// VYR_CONVERSION before IMG is dropped, so the row never names a dropped column at that point. The
// copy reads the band table, so the side tables go last, after the rename and the final trigger.
const std::vector<std::string> kBlobToStRaster = {
    "ALTER TABLE GIS.IMAGES ADD (VYR_CONVERSION VYR.ST_RASTER NULL)",
    "copy into GIS.IMAGES",
    "registry IMG to VYR_CONVERSION",
    "row VYR_CONVERSION kind 3 migrated",
    "trigger on VYR_CONVERSION",
    "ALTER TABLE GIS.IMAGES DROP (IMG) CASCADE CONSTRAINTS CHECKPOINT 5000",
    "registry VYR_CONVERSION to IMG",
    "row IMG kind 3 migrated",
    "ALTER TABLE GIS.IMAGES RENAME COLUMN VYR_CONVERSION TO IMG",
    "trigger on IMG",
    "drop table GIS.VYR_BND_5",
    "drop table GIS.VYR_RAS_5"};
// The row changes to kind 1 before either table is altered. A stop in between leaves a row that
// says BLOB over LONG RAW columns, the state AStoppedMoveToBlobBlocksIsFinished starts from. Each
// table is converted with NOCACHE and set to CACHE by a second statement.
const std::vector<std::string> kLongRawToBlob = {
    "row IMG kind 1 migrated",
    "ALTER TABLE \"GIS\".\"VYR_BLK_5\" MODIFY (\"BLOCK_DATA\" BLOB) LOB (\"BLOCK_DATA\") STORE AS (TABLESPACE "
    "\"USERS\" NOCACHE NOLOGGING PCTVERSION 0)",
    "ALTER TABLE \"GIS\".\"VYR_BLK_5\" MODIFY LOB (\"BLOCK_DATA\") (CACHE)",
    "ALTER TABLE \"GIS\".\"VYR_AUX_5\" MODIFY (\"OBJECT\" BLOB) LOB (\"OBJECT\") STORE AS (TABLESPACE \"USERS\" "
    "NOCACHE NOLOGGING PCTVERSION 0)",
    "ALTER TABLE \"GIS\".\"VYR_AUX_5\" MODIFY LOB (\"OBJECT\") (CACHE)"};

// Takes its first list by value, so the shared expected lists stay unchanged.
std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Each storage kind and target: the statements in their order and what is left. The copy
// into the conversion column is one block over the band table that does not commit.
TEST_F(OraRasterMigrationTest, EachKindAndTargetInItsOrder) {
  // Lower-case targets are mixed in to show that the storage name is matched without regard to
  // case. Refused moves expect an empty log as well as the error: they must stop before the first
  // write.
  struct Case {
    const char* what;
    int32_t kind;
    const char* target;  // RASTER_STORAGE of the keyword
    int rc;
    std::vector<std::string> log;
  } cases[] = {
      {"BLOB blocks to ST_Raster", 1, "ST_RASTER", 0, kBlobToStRaster},
      {"LONG RAW blocks to ST_Raster, through BLOB blocks", 0, "st_raster", 0, joined(kLongRawToBlob, kBlobToStRaster)},
      {"LONG RAW blocks to BLOB blocks", 0, "BLOB", 0, kLongRawToBlob},
      {"BLOB blocks asked for BLOB: nothing", 1, "blob", 0, {}},
      {"ST_Raster asked for ST_Raster: nothing", 3, "ST_RASTER", 0, {}},
      {"GeoRaster storage is not moved", 2, "ST_RASTER", QO_FUNCTION_NOT_SUPPORTED, {}},
      {"ST_Raster back to blocks is not offered", 3, "BLOB", QO_FUNCTION_NOT_SUPPORTED, {}},
      {"another target", 1, "GEORASTER", QO_FUNCTION_NOT_SUPPORTED, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    db = Db{};
    db_rastercolumn_cache_free(&inst);  // a new model's column
    db.mask = c.kind << 16;
    // Only kind 0 has LONG RAW columns, so the column types agree with the mask at the start of
    // each case.
    db.blocks_long_raw = db.aux_long_raw = c.kind == 0;
    keyword_rows = {{"MOVE", "RASTER_STORAGE", c.target}};
    // The keyword rows have just changed; without this the move could go on using the previous
    // case's target from the cache.
    vyr::common::db_dbtune_cache_free(&inst);
    EXPECT_EQ(migrate(), c.rc);
    EXPECT_EQ(db.log, c.log);
    EXPECT_FALSE(marked());
    EXPECT_EQ(holder(), 0);
    EXPECT_EQ(script.faults(), "");
    // Only cases that really moved to ST_Raster are checked further. The target is put in upper
    // case because one case spells it "st_raster".
    if (c.rc == 0 && c.kind != 3 && upper(c.target) == "ST_RASTER") {
      expect_st_raster(db, marked(), holder());
      {
        EXPECT_TRUE(contains(db.copy_block, "FROM GIS.VYR_BND_5 b WHERE b.raster_id IN (SELECT \"IMG\" from GIS.IMAGES) "
                                            "ORDER BY RASTER_ID,RASTERBAND_ID"));
        // The block finds its rows by the old raster id in IMG, so the old column must still be
        // there while the new one is filled.
        EXPECT_TRUE(contains(db.copy_block, "UPDATE GIS.IMAGES SET \"VYR_CONVERSION\" = in_raster WHERE \"IMG\" = "
                                            "old_rasterid"));
        EXPECT_TRUE(contains(db.copy_block, "vyr.qo_rasterproperty ('rastercolumnID', 5, NULL)"));
        EXPECT_FALSE(contains(upper(db.copy_block), "COMMIT")) << "the move's failures must roll the copy back";
      }
    }
  }
}

// No keyword, or one that names no storage, does nothing; an unknown keyword is -87.
TEST_F(OraRasterMigrationTest, TheKeywordDecidesFirst) {
  // The keyword is looked at before the column: kind 1 could be moved, yet none of these cases may
  // write anything. In the last one the table does hold a keyword, just not the one asked for.
  struct Case {
    const char* what;
    const char16_t* keyword;
    std::vector<std::vector<std::string>> rows;
    int rc;
  } cases[] = {
      {"no keyword", nullptr, {}, 0},
      {"an empty storage", u"MOVE", {{"MOVE", "RASTER_STORAGE", ""}}, 0},
      {"an unknown keyword", u"NONE", {{"DEFAULTS", "B_STORAGE", "PCTFREE 0"}}, QO_DBTUNE_KEYWORD_NOTFOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    db = Db{};
    db_rastercolumn_cache_free(&inst);  // a new model's column
    db.mask = 1 << 16;
    keyword_rows = c.rows;
    vyr::common::db_dbtune_cache_free(&inst);
    EXPECT_EQ(migrate(c.keyword), c.rc);
    EXPECT_EQ(db.log, std::vector<std::string>{});
    EXPECT_EQ(script.faults(), "");
  }
}

// A failure at each step of the move to ST_Raster: the lock goes back, the mark stays, and
// the row names a column the table has (the rasters stay readable); the next call
// finishes the move or takes it back and moves again, ending as an uninterrupted move.
TEST_F(OraRasterMigrationTest, AFailureAtEachStepIsCompletedByTheNextCall) {
  // Each text matches the first such statement of the move: "create or replace trigger" stops the
  // trigger on VYR_CONVERSION, not the later one on IMG, and "update_rastercolumn" stops the swap,
  // not the change back.
  struct Case {
    const char* step;
    const char* fail_on;
    bool readable = true;
  } cases[] = {
      {"the conversion column", "ADD (VYR_CONVERSION"},
      {"the copy", "ST_RASTERBAND_LIST"},
      {"the registry row", "update_registered_column"},
      {"the row's swap", "update_rastercolumn"},
      {"the trigger on the conversion column", "create or replace trigger"},
      {"the old column's drop", "DROP (IMG)"},
      // The row has its name back before the column does: only the next call mends it.
      {"the rename", "RENAME COLUMN VYR_CONVERSION", false},
      {"the band table's drop", "drop table GIS.VYR_BND_5"},
      {"the raster table's drop", "drop table GIS.VYR_RAS_5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    db = Db{};
    db_rastercolumn_cache_free(&inst);  // a new model's column
    db.mask = 1 << 16;
    db.fail_on = c.fail_on;
    EXPECT_NE(migrate(), 0);
    // An empty fail_on proves the call failed at the intended step and not at an earlier one.
    EXPECT_TRUE(db.fail_on.empty()) << "the step ran";
    EXPECT_TRUE(marked());
    EXPECT_EQ(holder(), 0);
    if (c.readable)
      EXPECT_NE(std::find(db.columns.begin(), db.columns.end(), db.raster_column), db.columns.end())
          << db.raster_column << " is not a column of the table";
    // The block table must survive a stop at any of these steps, since a finished move still keeps
    // it.
    EXPECT_TRUE(db.tables.count("VYR_BLK_5"));
    db.log.clear();
    // The second call asks for IMG again, even where the row is named VYR_CONVERSION after the
    // first, for example when the drop of IMG failed. The move has to recognise its own half-done
    // column.
    EXPECT_EQ(migrate(), 0);
    expect_st_raster(db, marked(), holder());
    EXPECT_EQ(script.faults(), "");
  }
}

// A move to BLOB blocks stopped after the row said BLOB blocks: the next call to BLOB
// finishes the conversion, and one to ST_Raster converts what is still LONG RAW before
// the values are built.
TEST_F(OraRasterMigrationTest, AStoppedMoveToBlobBlocksIsFinished) {
  // The first call is the same for both targets; only the target of the second differs.
  for (const char* target : {"BLOB", "ST_RASTER"}) {
    SCOPED_TRACE(target);
    db = Db{};
    db_rastercolumn_cache_free(&inst);  // a new model's column
    db.blocks_long_raw = db.aux_long_raw = true;
    keyword_rows = {{"MOVE", "RASTER_STORAGE", "BLOB"}};
    vyr::common::db_dbtune_cache_free(&inst);
    // The block table is converted first, so failing here leaves both tables LONG RAW while the
    // row already says kind 1.
    db.fail_on = "MODIFY (\"BLOCK_DATA\" BLOB)";
    EXPECT_NE(migrate(), 0);
    EXPECT_EQ((db.mask >> 16) & 3, 1);
    EXPECT_TRUE(marked());
    // With the row at kind 1 and the column still LONG RAW, the mask alone can't tell the second
    // call that work remains.
    EXPECT_TRUE(db.blocks_long_raw);
    keyword_rows = {{"MOVE", "RASTER_STORAGE", target}};
    vyr::common::db_dbtune_cache_free(&inst);
    db.log.clear();
    EXPECT_EQ(migrate(), 0);
    EXPECT_FALSE(db.blocks_long_raw);
    EXPECT_FALSE(db.aux_long_raw);
    EXPECT_FALSE(marked());
    EXPECT_EQ(holder(), 0);
    // Kind 1 was reached by the first call already, so for BLOB the proof of completion is the two
    // column flags and the cleared mark above.
    EXPECT_EQ((db.mask >> 16) & 3, std::string(target) == "BLOB" ? 1 : 3);
    EXPECT_EQ(script.faults(), "");
  }
}

// The history table follows its table, each under its own lock and mark: its LONG RAW
// blocks become BLOBs, its stopped move to BLOB blocks is finished, and a history column
// of another kind is left as it is (a move to BLOB blocks would rewrite its row as
// blocks; an unmarked ST_Raster history column is not built again).
TEST_F(OraRasterMigrationTest, TheHistoryTableFollowsItsTable) {
  // The log here lists row writes only. The stopped history move expects none, because its row
  // already says kind 1 and just the DDL is left to finish.
  struct Case {
    const char* what;
    int32_t kind, history_kind;
    bool history_marked;
    const char* target;
    std::vector<std::string> log;
  } cases[] = {
      {"both LONG RAW", 0, 0, false, "BLOB", {"row IMG kind 1 migrated", "history row kind 1"}},
      {"the history table alone", 1, 0, false, "BLOB", {"history row kind 1"}},
      {"the history table's stopped move", 1, 1, true, "BLOB", {}},
      {"an ST_Raster history column stays", 0, 3, false, "BLOB", {"row IMG kind 1 migrated"}},
      {"ST_Raster both, nothing marked", 3, 3, false, "ST_RASTER", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    db = Db{};
    db_rastercolumn_cache_free(&inst);  // a new model's column
    db.archived = true;
    db.mask = c.kind << 16;
    db.blocks_long_raw = db.aux_long_raw = c.kind == 0;
    db.h_mask = c.history_kind << 16;
    db.h_blocks_long_raw = db.h_aux_long_raw = c.history_kind == 0;
    // Marked, with kind 1 and BLOB columns: the state after the type change but before the move
    // was closed.
    if (c.history_marked) db.h_flags |= kRegConverting;
    keyword_rows = {{"MOVE", "RASTER_STORAGE", c.target}};
    vyr::common::db_dbtune_cache_free(&inst);
    EXPECT_EQ(migrate(), 0);
    std::vector<std::string> rows;
    std::string history_ddl;
    for (const std::string& l : db.log) {
      // "row " picks both "row IMG kind 1 migrated" and "history row kind 1"; the DDL on the
      // history table's side tables is gathered separately for the checks below.
      if (l.find("row ") != std::string::npos) rows.push_back(l);
      if (contains(l, "VYR_BLK_6") || contains(l, "VYR_AUX_6")) history_ddl += l + "\n";
    }
    EXPECT_EQ(rows, c.log);
    EXPECT_FALSE(db.blocks_long_raw || db.aux_long_raw);
    EXPECT_FALSE(db.h_blocks_long_raw || db.h_aux_long_raw);
    // LONG RAW history goes from 0 to 1; kinds 1 and 3 must come out as they went in.
    EXPECT_EQ((db.h_mask >> 16) & 3, c.history_kind == 0 ? 1 : c.history_kind);
    if (c.history_kind == 3) EXPECT_EQ(history_ddl, "");
    // The columns are BLOBs already, so the CACHE statement is the visible sign that the marked
    // move was taken up again and not skipped.
    if (c.history_marked) EXPECT_TRUE(contains(history_ddl, "ALTER TABLE \"GIS\".\"VYR_BLK_6\" MODIFY LOB (\"BLOCK_DATA\") (CACHE)"));
    EXPECT_FALSE(marked());
    EXPECT_FALSE(history_marked());
    EXPECT_EQ(holder(), 0);
    // The history table has a lock of its own, so the business table's lock being free does not
    // show that this one was given back.
    EXPECT_EQ(script.lock_holder("VYR_Conversion_ID#8"), 0);
    EXPECT_EQ(script.faults(), "");
  }
}

}  // namespace
}  // namespace vyr::ora::ora_raster_migration_test
