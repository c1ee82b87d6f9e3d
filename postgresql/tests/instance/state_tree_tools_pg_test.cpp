// The state-tree tools hand the instance back with the configuration and hooks its
// caller gave it, on every way out; the repair of a table takes with its removed adds rows
// the rasters and XML documents only they held; a run stops at its safe point.
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <gtest/gtest.h>

#include "connection/pg_instance.h"
#include "editor_registry.h"
#include "engine_db.h"
#include "instance/pg_state_tree_tools.h"
#include "statement/pg_dbms.h"
#include "vyr/raster_column_record.h"
#include "vyr/raster_records.h"
#include "xml/pg_xml.h"
#include "systab_db.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

using namespace vyr::pg;
using namespace vyr::pg::testing;

namespace {

class StateTreeTools : public EngineDbTest<1> {
 protected:
  void SetUp() override {
    EngineDbTest<1>::SetUp();
    s_ = std::make_unique<Session>(db_->name());
    ASSERT_TRUE(s_->ok());
    s_->get()->open.system_tables = 1;
  }
  void TearDown() override {
    s_.reset();
    EngineDbTest<1>::TearDown();
  }
  DB_INSTANCE* inst() { return s_->get(); }
  std::unique_ptr<Session> s_;
};

int64_t caller_stamp(void*, int32_t) { return 7; }

TEST_F(StateTreeTools, TheCallersConfigurationAndHooksStayOnEveryWayOut) {
  struct Case {
    const char* what;
    std::function<int(DB_INSTANCE*, FILE*)> run;
    int rc;
  } cases[] = {
      {"metadata diagnosed", [](DB_INSTANCE* i, FILE* f) { return DB_instance_state_tree_diagnose_metadata(i, f); }, 0},
      {"metadata repaired", [](DB_INSTANCE* i, FILE* f) { return DB_instance_state_tree_repair_metadata(i, f); }, 0},
      {"tables diagnosed", [](DB_INSTANCE* i, FILE* f) { return DB_instance_state_tree_diagnose_tables(i, u"", u"*", f); },
       0},
      {"a state that does not exist",
       [](DB_INSTANCE* i, FILE* f) { return DB_instance_state_tree_diagnose_tables(i, u"", u"State: 99999", f); },
       QO_STATE_NOEXIST},
      {"a table file that cannot be read",
       [](DB_INSTANCE* i, FILE* f) { return DB_instance_state_tree_repair_tables(i, u"file=/nonexistent/list", u"", f); },
       QO_TEMP_FILE_WRITE},
      {"a version that does not exist",
       [](DB_INSTANCE* i, FILE* f) { return DB_instance_state_tree_repair_tables(i, u"", u"vyr.nosuch", f); },
       QO_VERSION_NOEXIST},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    inst()->cfg_int64types = 0;
    inst()->common.hooks.layer_stamp_hook = caller_stamp;
    FILE* f = std::tmpfile();
    EXPECT_EQ(k.rc, k.run(inst(), f));
    std::fclose(f);
    EXPECT_EQ(0, inst()->cfg_int64types);
    EXPECT_EQ(&caller_stamp, inst()->common.hooks.layer_stamp_hook);
  }
}

}  // namespace

namespace vyr::pg::testing {
namespace {

// editor1's multiversioned tables, made by hand as a restore leaves them: photos (a
// raster column and an XML column whose documents live in a table of their own) and
// roads; each has adds rows of a state that is gone.
class StateTreeToolsOnTables : public EditorRegistry {
 protected:
  static constexpr int32_t kPhotos = 7, kRoads = 8, kRasterColumn = 5;
  void SetUp() override {
    EditorRegistry::SetUp();
    for (auto [id, table] : {std::pair{kPhotos, "photos"}, std::pair{kRoads, "roads"}}) {
      const std::string n = std::to_string(id);
      ASSERT_EQ(ed("CREATE TABLE editor1." + std::string(table) + " (objectid integer, name text); CREATE TABLE "
                   "editor1.a" + n + " (objectid integer, name text, vyr_state_id bigint); CREATE TABLE editor1.d" +
                   n + " (vyr_state_id bigint, vyr_deletes_row_id integer, deleted_at bigint)"),
                "");
      ASSERT_NO_FATAL_FAILURE(reg(id, table, id == kPhotos ? 0x1 | 0x8 | 0x40 | 0x2000 : 0x1 | 0x8));
    }
    std::string pw = editor_password();
    ed_ = std::make_unique<Session>(db_->name(), "editor1", pw.c_str());
    ed_->get()->open.system_tables = 1;
    db_instance_set_session_user(ed_->get(), u"editor1");
    DB_INSTANCE* e = ed_->get();

    // The raster column img on photos and its adds table; rasters 1 to 5.
    QO_RASTERCOLUMN c = {};
    std::memcpy(c.tag, "RaC", 4);
    c.rastercolumn_id = kRasterColumn;
    wcopy_utf8(c.table_name, QO_RASTERCOLUMN_TABLE_LEN, "editor1.photos");
    wcopy_utf8(c.column_name, QO_RASTERCOLUMN_NAME_LEN, "img");
    c.minimum_id = 1;
    ASSERT_EQ(DB_rastercolumn_verify_table(e, &c), 0);
    ASSERT_EQ(give_drawn_id(db_->name(), "editor1", 7, c.rastercolumn_id), "");
    ASSERT_EQ(DB_sp_rastercolumn_def_insert(e, &c), 0);
    ASSERT_EQ(DB_rastercolumn_create_tables(e, &c), 0);
    DB_REGINFO r = {};
    std::memcpy(r.tag, "ReG", 4);
    r.registration_id = kPhotos;
    wcopy_utf8(r.owner, DB_REGINFO_NAME_LEN, "editor1");
    wcopy_utf8(r.table_name, DB_REGINFO_TABLE_LEN, "photos");
    r.object_flags = 0x40 | 0x8;
    ASSERT_EQ(DB_rastercolumn_alter_user_table(e, &c, &r), 0);
    for (int32_t id = 1; id <= 5; ++id) {
      QO_RASTER raster = {};
      raster.raster_id = id;
      raster.rastercolumn_id = kRasterColumn;
      ASSERT_EQ(DB_raster_def_insert(e, &raster), 0);
    }
    ASSERT_EQ(DB_trans_def_commit(e), 0);

    // The XML column doc, its documents 1 to 5 in their own table.
    int32_t xml_column = 0;
    ASSERT_EQ(db_xml_columns_def_insert(e, kPhotos, u"doc", 1, nullptr, DB_XML_DOC_TABLE, &xml_column), 0);
    ASSERT_EQ(DB_trans_def_commit(e), 0);
    docs_ = "editor1.vyr_xml_doc" + std::to_string(xml_column);
    ASSERT_EQ(ed("CREATE TABLE " + docs_ + " (vyr_xml_id INTEGER NOT NULL PRIMARY KEY, doc_property INTEGER, xml_doc "
                 "BYTEA NOT NULL, xml_doc_val TEXT NULL); INSERT INTO " + docs_ + " (vyr_xml_id, xml_doc) VALUES "
                 "(1, 'a'), (2, 'b'), (3, 'c'), (4, 'd'), (5, 'e'); ALTER TABLE editor1.photos ADD doc INTEGER; ALTER TABLE editor1.a7 "
                 "ADD doc INTEGER"),
              "");

    // Base row 2 and a live adds row hold raster and document 2 and 3; rows of the gone
    // state 99001 hold 1, 2 and 3.
    ASSERT_EQ(ed("INSERT INTO editor1.photos VALUES (2, 'kept', 2, 2); INSERT INTO editor1.a7 (objectid, name, "
                 "img, doc, vyr_state_id) VALUES (1, 'lost', 1, 1, 99001), (2, 'lost', 2, 2, 99001), (3, 'live', 3, "
                 "3, 0), (3, 'lost', 3, 3, 99001); INSERT INTO editor1.a8 VALUES (5, 'lost', 99001); GRANT USAGE ON "
                 "SCHEMA editor1 TO vyr; GRANT ALL ON ALL TABLES IN SCHEMA editor1 TO vyr"),
              "");
    admin_ = std::make_unique<Session>(db_->name());
    ASSERT_TRUE(admin_->ok());
    admin_->get()->open.system_tables = 1;
  }
  void TearDown() override {
    db_state_tree_tools_set_point(nullptr);
    admin_.reset();
    ed_.reset();
    EditorRegistry::TearDown();
  }
  std::string ed(const std::string& sql) { return editor_->value(sql); }
  std::string repair(const VYRWCHAR* tables, int expected_rc = 0) {
    FILE* f = std::tmpfile();
    EXPECT_EQ(expected_rc, DB_instance_state_tree_repair_tables(admin_->get(), tables, u"", f));
    std::string text;
    std::rewind(f);
    char buf[512];
    while (std::fgets(buf, sizeof buf, f)) text += buf;
    std::fclose(f);
    return text;
  }
  std::string rasters() {
    return ed("SELECT string_agg(raster_id::text, ',' ORDER BY raster_id) FROM editor1.vyr_ras_" +
              std::to_string(kRasterColumn));
  }
  std::string documents() { return ed("SELECT string_agg(vyr_xml_id::text, ',' ORDER BY vyr_xml_id) FROM " + docs_); }

  std::unique_ptr<Session> ed_, admin_;
  std::string docs_;
};

TEST_F(StateTreeToolsOnTables, RastersAndDocumentsOnlyRemovedAddsRowsHeldGoWithThem) {
  std::string report = repair(u"editor1.photos");
  EXPECT_NE(report.find("Successfully cleaned editor1.photos\n  3 adds rows removed.\n"), std::string::npos) << report;
  EXPECT_EQ("3", ed("SELECT string_agg(objectid::text, ',') FROM editor1.a7"));
  // 1 was held by a removed row alone; the base row holds 2, the live adds row 3.
  EXPECT_EQ("2,3,4,5", rasters());
  EXPECT_EQ("2,3,4,5", documents());
  EXPECT_EQ("0", ed("SELECT count(*) FROM editor1.vyr_bnd_" + std::to_string(kRasterColumn) + " WHERE raster_id = 1"));
  EXPECT_EQ("1", ed("SELECT count(*) FROM editor1.a8")) << "a table not in the list is not touched";
}

// A trim of state 5 into 6: row 10, made in 5 and deleted in 6, goes with its raster and
// document; row 11 moves to 6 and keeps its own.
TEST_F(StateTreeToolsOnTables, ATrimTakesTheRastersAndDocumentsOfTheRowsItRemoves) {
  ASSERT_EQ(q("INSERT INTO vyr.vyr_states (state_id, owner, creation_time, parent_state_id, lineage_name) VALUES "
              "(5, 'editor1', LOCALTIMESTAMP, 0, 5), (6, 'editor1', LOCALTIMESTAMP, 5, 5); INSERT INTO "
              "vyr.vyr_state_lineages (lineage_name, lineage_id) VALUES (5, 0), (5, 5), (5, 6)"),
            "");
  ASSERT_EQ(ed("INSERT INTO editor1.a7 (objectid, name, img, doc, vyr_state_id) VALUES (10, 'gone', 4, 4, 5), (11, "
               "'moved', 5, 5, 5); INSERT INTO editor1.d7 (vyr_state_id, vyr_deletes_row_id, deleted_at) VALUES "
               "(5, 10, 6)"),
            "");
  std::deque<std::u16string> texts;
  auto lineage = [&](int64_t name, int64_t high, int64_t low) {
    texts.push_back(u"SELECT l.lineage_id FROM vyr.vyr_state_lineages l WHERE l.lineage_name = $1 AND  "
                    u"l.lineage_id <= $2 AND l.lineage_id >= $3");
    DB_LINEAGE_SUBQUERY k = {};
    k.identifier = 1;
    k.text = texts.back().data();
    k.lineage_name = name, k.high_id = high, k.low_id = low, k.bind = 1;
    return k;
  };
  DB_LINEAGE_SUBQUERY k1 = lineage(5, 6, 5), k2 = lineage(5, 6, 5), k3 = lineage(5, 5, 5), k4 = lineage(5, 5, 5);
  DB_REGINFO r = {};
  std::memcpy(r.tag, "ReG", 4);
  r.registration_id = kPhotos;
  wcopy_utf8(r.owner, DB_REGINFO_NAME_LEN, "editor1");
  wcopy_utf8(r.table_name, DB_REGINFO_TABLE_LEN, "photos");
  wcopy_utf8(r.rowid_column, DB_REGINFO_NAME_LEN, "objectid");
  r.object_flags = 0x1 | 0x8 | 0x40 | 0x2000;
  ASSERT_EQ(0, DB_registered_table_trim_states(admin_->get(), &r, 6, 5, 0, u"5", &k1, &k2, &k3, &k4, 1));
  EXPECT_EQ("11:6", ed("SELECT string_agg(objectid || ':' || vyr_state_id, ',') FROM editor1.a7 WHERE objectid >= 10"));
  EXPECT_EQ("1,2,3,5", rasters());
  EXPECT_EQ("1,2,3,5", documents());
}

// A state deleted (a leaf the compress removes) takes its adds rows; raster and document
// 1 only they held, 2 and 3 other rows hold too.
TEST_F(StateTreeToolsOnTables, ARemovedStateTakesTheRastersAndDocumentsOnlyItsRowsHeld) {
  DB_REGINFO r = {};
  std::memcpy(r.tag, "ReG", 4);
  r.registration_id = kPhotos;
  wcopy_utf8(r.owner, DB_REGINFO_NAME_LEN, "editor1");
  wcopy_utf8(r.table_name, DB_REGINFO_TABLE_LEN, "photos");
  wcopy_utf8(r.rowid_column, DB_REGINFO_NAME_LEN, "objectid");
  r.object_flags = 0x1 | 0x8 | 0x40 | 0x2000;
  ASSERT_EQ(0, DB_registered_table_remove_state(ed_->get(), &r, 99001));
  ASSERT_EQ(0, DB_trans_def_commit(ed_->get()));
  EXPECT_EQ("3", ed("SELECT string_agg(objectid::text, ',') FROM editor1.a7"));
  EXPECT_EQ("2,3,4,5", rasters());
  EXPECT_EQ("2,3,4,5", documents());
}

// State 5 moved to the base table, by the compress's move and by a save: base row 2 is
// replaced by 5's version, row 10 added; raster and document 2 go with the replaced base
// row. Raster and document 1, which no row names but which the move never touched, stay.
TEST_F(StateTreeToolsOnTables, AMoveToBaseTakesTheRastersAndDocumentsOfTheBaseRowsItReplaces) {
  DB_REGINFO r = {};
  std::memcpy(r.tag, "ReG", 4);
  r.registration_id = kPhotos;
  wcopy_utf8(r.owner, DB_REGINFO_NAME_LEN, "editor1");
  wcopy_utf8(r.table_name, DB_REGINFO_TABLE_LEN, "photos");
  wcopy_utf8(r.rowid_column, DB_REGINFO_NAME_LEN, "objectid");
  r.object_flags = 0x1 | 0x8 | 0x40 | 0x2000;
  std::u16string text = u"SELECT l.lineage_id FROM vyr.vyr_state_lineages l WHERE l.lineage_name = $1 AND  "
                        u"l.lineage_id <= $2";
  struct Case {
    const char* what;
    std::function<int(DB_INSTANCE*)> move;
  } cases[] = {
      {"the compress's move", [&](DB_INSTANCE* i) { return DB_registered_table_make_state_base(i, &r, 5, 0, u"5", u"5"); }},
      {"a save",
       [&](DB_INSTANCE* i) {
         DB_LINEAGE_SUBQUERY lq = {};
         lq.identifier = 1;
         lq.text = text.data();
         lq.lineage_name = 5, lq.high_id = 5, lq.bind = 1;
         int rc = DB_registered_table_save_to_base(i, &r, 5, 0, &lq, nullptr, 0);
         return rc == 0 ? DB_trans_def_commit(i) : rc;
       }},
  };
  ASSERT_EQ(q("INSERT INTO vyr.vyr_states (state_id, owner, creation_time, parent_state_id, lineage_name) VALUES "
              "(5, 'editor1', LOCALTIMESTAMP, 0, 5); INSERT INTO vyr.vyr_state_lineages (lineage_name, lineage_id) "
              "VALUES (5, 0), (5, 5)"),
            "");
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ASSERT_EQ(ed("DELETE FROM editor1.a7; DELETE FROM editor1.d7; DELETE FROM editor1.photos; INSERT INTO "
                 "editor1.photos VALUES (2, 'kept', 2, 2); INSERT INTO editor1.a7 (objectid, name, img, doc, "
                 "vyr_state_id) VALUES (10, 'added', 4, 4, 5), (2, 'new', 5, 5, 5); INSERT INTO editor1.d7 "
                 "(vyr_state_id, vyr_deletes_row_id, deleted_at) VALUES (0, 2, 5)"),
              "");
    ASSERT_EQ("1,2,3,4,5", rasters());
    ASSERT_EQ(0, k.move(ed_->get()));
    EXPECT_EQ("2:5,10:4", ed("SELECT string_agg(objectid || ':' || img, ',' ORDER BY objectid) FROM editor1.photos"));
    EXPECT_EQ("0", ed("SELECT count(*) FROM editor1.a7"));
    EXPECT_EQ("1,3,4,5", rasters());
    EXPECT_EQ("1,3,4,5", documents());
    // The next case finds raster and document 2 again.
    QO_RASTER raster = {};
    raster.raster_id = 2;
    raster.rastercolumn_id = kRasterColumn;
    ASSERT_EQ(DB_raster_def_insert(ed_->get(), &raster), 0);
    ASSERT_EQ(DB_trans_def_commit(ed_->get()), 0);
    ASSERT_EQ(ed("INSERT INTO " + docs_ + " (vyr_xml_id, xml_doc) VALUES (2, 'x')"), "");
  }
}

// Keeping one state (request 231's write of version state 5 into the base, then the
// registration made single-version): base row 2, deleted in 5, goes with document 2;
// rows 3 and 10 come in with 3 and 4. The documents only the dropped versions named (1 of
// a gone state's row, 2 of the deleted base row, 5 of no row) go with the delta tables;
// shapes live in the rows themselves and leave nothing behind.
TEST_F(StateTreeToolsOnTables, KeepingOneStateLeavesNoDocumentOnlyTheDroppedVersionsHeld) {
  DB_REGINFO r = {};
  std::memcpy(r.tag, "ReG", 4);
  r.registration_id = kPhotos;
  wcopy_utf8(r.owner, DB_REGINFO_NAME_LEN, "editor1");
  wcopy_utf8(r.table_name, DB_REGINFO_TABLE_LEN, "photos");
  wcopy_utf8(r.rowid_column, DB_REGINFO_NAME_LEN, "objectid");
  r.object_flags = 0x1 | 0x8 | 0x40 | 0x2000;
  ASSERT_EQ(q("INSERT INTO vyr.vyr_states (state_id, owner, creation_time, parent_state_id, lineage_name) VALUES "
              "(5, 'editor1', LOCALTIMESTAMP, 0, 5); INSERT INTO vyr.vyr_state_lineages (lineage_name, lineage_id) "
              "VALUES (5, 0), (5, 5)"),
            "");
  ASSERT_EQ(ed("DELETE FROM editor1.a7; DELETE FROM editor1.d7; INSERT INTO editor1.a7 (objectid, name, img, doc, "
               "vyr_state_id) VALUES (10, 'added', 4, 4, 5), (1, 'other', 1, 1, 99001), (3, 'live', 3, 3, 0); INSERT "
               "INTO editor1.d7 (vyr_state_id, vyr_deletes_row_id, deleted_at) VALUES (0, 2, 5)"),
            "");
  ASSERT_EQ("1,2,3,4,5", documents());
  DB_INSTANCE* e = ed_->get();
  ASSERT_EQ(0, DB_registered_table_make_single_version(e, &r, 5, 5));
  ASSERT_EQ(0, DB_trans_def_commit(e));
  EXPECT_EQ("3:3,10:4", ed("SELECT string_agg(objectid || ':' || doc, ',' ORDER BY objectid) FROM editor1.photos"));
  EXPECT_EQ("1,2,3,4,5", documents()) << "the delta tables still name them";
  ASSERT_EQ(0, DB_registered_table_multiversion(e, &r, 0, 0));
  EXPECT_EQ("0", ed("SELECT count(*) FROM pg_class WHERE relname IN ('a7', 'd7') AND relnamespace = "
                    "'editor1'::regnamespace"));
  EXPECT_EQ("3,4", documents());
}

// The substitutes as a tool run sees them, read at its safe point.
struct SeenAtPoint {
  int calls = 0;
  int32_t by_id_rc = -1, by_name_rc = -1;
  std::u16string by_id_table;
  int32_t adds_flags = -1;
  int64_t current_id = -1, taken_id = 0;
};
SeenAtPoint seen;

int look_and_stop(DB_INSTANCE* inst, const DB_REGINFO& table) {
  ++seen.calls;
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  if (!h.registration_by_id_hook || !h.registration_by_name_hook || !h.layer_id_range_get) return 1;
  DB_REGINFO out{};
  seen.by_id_rc = h.registration_by_id_hook(h.server_context, table.registration_id, &out);
  seen.by_id_table = out.table_name;
  std::u16string adds = u"editor1.a" + from_utf8(std::to_string(table.registration_id));
  seen.by_name_rc = h.registration_by_name_hook(h.server_context, adds.c_str(), &out);
  seen.adds_flags = out.object_flags;
  seen.current_id = h.layer_id_range_get(h.server_context, 0, 0, inst);
  seen.taken_id = h.layer_id_range_get(h.server_context, 0, 1, inst);  // no generator made here
  return 1;
}

TEST_F(StateTreeToolsOnTables, ARunStopsAtItsSafePointWithTheSubstituteHooksInPlaceAndTheCallersBack) {
  seen = SeenAtPoint{};
  db_state_tree_tools_set_point(look_and_stop);
  DB_INSTANCE* inst = admin_->get();
  ASSERT_EQ(nullptr, inst->common.hooks.registration_by_id_hook);
  std::string report = repair(u"");
  EXPECT_EQ(1, seen.calls) << "the run ends at the first safe point that asks it to";
  EXPECT_NE(report.find("Quiting...\n"), std::string::npos) << report;
  EXPECT_NE(report.find("1 multiversioned tables examined"), std::string::npos) << report;
  // One table was cleaned whole and committed, the other not touched; no lock is left.
  EXPECT_EQ("1", ed("SELECT (SELECT count(*) FROM editor1.a7 WHERE vyr_state_id = 99001) + (SELECT count(*) FROM "
                    "editor1.a8) "));
  EXPECT_EQ("0", q("SELECT count(*) FROM vyr.vyr_table_locks"));
  EXPECT_EQ(0, seen.by_id_rc);
  EXPECT_EQ(0, seen.by_name_rc);
  EXPECT_EQ(0x1 | 0x40 | 0x2000, seen.adds_flags & (0x1 | 0x8 | 0x40 | 0x2000)) << "the adds table is not multiversioned";
  EXPECT_EQ(0, seen.current_id);
  EXPECT_EQ(QO_DB_IO_ERROR, seen.taken_id) << "no generator: the row-id hook answers -51";
  EXPECT_TRUE(seen.by_id_table == u"photos" || seen.by_id_table == u"roads");
  EXPECT_EQ(nullptr, inst->common.hooks.registration_by_id_hook) << "the caller's empty slots are empty again";
  EXPECT_EQ(nullptr, inst->common.hooks.layer_id_range_get);
  EXPECT_EQ(nullptr, inst->common.hooks.server_context);

  // Run again without the point: the rest is cleaned.
  db_state_tree_tools_set_point(nullptr);
  report = repair(u"");
  EXPECT_EQ("0", ed("SELECT (SELECT count(*) FROM editor1.a7 WHERE vyr_state_id = 99001) + (SELECT count(*) FROM "
                    "editor1.a8) "));
}

}  // namespace
}  // namespace vyr::pg::testing
