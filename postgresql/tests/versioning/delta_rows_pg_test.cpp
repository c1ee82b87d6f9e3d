// Multiversioned tables on the real server: the adds and deletes tables, the delta rows
// written by state edits, and saving and trimming, checked through what each version
// sees of the table.
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "editor_registry.h"
#include "connection/pg_db_stream.h"
#include "layers/pg_layer_cache.h"
#include "instance/pg_backend_services.h"
#include "raster_store/pg_raster_stream.h"
#include "stream/pg_stream.h"
#include "connection/pg_text.h"
#include "statement/pg_trans.h"
#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/bitmap.h"
#include "vyr/errors.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/shape.h"

namespace vyr::pg::testing {
namespace {

class DeltaTables : public EditorRegistry {
 protected:
  void SetUp() override {
    EditorRegistry::SetUp();
    ASSERT_EQ(editor_->value("CREATE TABLE editor1.parcels (objectid integer NOT NULL, name varchar(20), "
                             "score numeric(6,2) DEFAULT 1 CHECK (score >= 0), code text)"),
              "");
    ASSERT_EQ(editor_->value("CREATE UNIQUE INDEX parcels_oid_ix ON editor1.parcels (objectid); "
                             "CREATE INDEX parcels_name_and_a_long_index_name ON editor1.parcels (name, code)"),
              "");
    ASSERT_EQ(editor_->value("INSERT INTO editor1.parcels (objectid, name) VALUES (1, 'a'), (2, 'b'), (3, 'c')"), "");
    ed_ = as("editor1");
  }
  std::unique_ptr<Session> as(const char* user) {
    std::string pw = editor_password();
    auto s = std::make_unique<Session>(db_->name(), user, pw.c_str());
    s->get()->open.system_tables = 1;
    return s;
  }
  // The administrator's session: the state catalogue's trim step is the administrator's,
  // so the tables' trim is too.
  std::unique_ptr<Session> as_admin() {
    EXPECT_EQ(editor_->value("GRANT USAGE ON SCHEMA editor1 TO vyr; GRANT SELECT, INSERT, UPDATE, DELETE ON "
                             "editor1.parcels, editor1.a1, editor1.d1 TO vyr"),
              "");
    auto s = std::make_unique<Session>(db_->name());
    s->get()->open.system_tables = 1;
    return s;
  }
  DB_REGINFO registration(int flags = 1 | DB_REG_MULTIVERSION, const char* owner = "editor1") {
    DB_REGINFO r = {};
    std::memcpy(r.tag, "ReG", 4);
    r.registration_id = 1;
    wcopy_utf8(r.owner, DB_REGINFO_NAME_LEN, owner);
    wcopy_utf8(r.table_name, DB_REGINFO_TABLE_LEN, "parcels");
    wcopy_utf8(r.rowid_column, DB_REGINFO_NAME_LEN, "objectid");
    r.object_flags = flags;
    return r;
  }
  std::string tables() {
    return editor_->value("SELECT count(*) FROM pg_class WHERE relname IN ('a1', 'd1') AND relnamespace = 'editor1'::regnamespace");
  }
  std::unique_ptr<Session> ed_;
};

TEST_F(DeltaTables, AddsAndDeletesTablesTakeTheBaseShapeKeysIndexesAndChecksAndGoAgain) {
  DB_REGINFO r = registration();
  ASSERT_EQ(DB_registered_table_multiversion(ed_->get(), &r, 1, 0), 0);
  EXPECT_EQ(editor_->value("SELECT string_agg(a.attname || ' ' || format_type(a.atttypid, a.atttypmod) || "
              "CASE WHEN a.attnotnull THEN ' nn' ELSE '' END, ', ' ORDER BY a.attnum) FROM pg_attribute a "
              "WHERE a.attrelid = 'editor1.a1'::regclass AND a.attnum > 0"),
            "objectid integer nn, name character varying(20), score numeric(6,2), code text, vyr_state_id bigint nn");
  EXPECT_EQ(editor_->value("SELECT pg_get_expr(adbin, adrelid) FROM pg_attrdef WHERE adrelid = 'editor1.a1'::regclass"), "1");
  EXPECT_EQ(editor_->value("SELECT string_agg(attname || ' ' || format_type(atttypid, atttypmod), ', ' ORDER BY attnum) FROM "
              "pg_attribute WHERE attrelid = 'editor1.d1'::regclass AND attnum > 0 AND attnotnull"),
            "vyr_state_id bigint, vyr_deletes_row_id integer, deleted_at bigint");
  // Keys and indexes: the user's index copied non-unique under a cut name, the row-id
  // index not copied.
  EXPECT_EQ(editor_->value("SELECT string_agg(c.relname || CASE WHEN i.indisunique THEN ' u' ELSE '' END, ', ' ORDER BY "
              "c.relname) FROM pg_index i JOIN pg_class c ON c.oid = i.indexrelid WHERE i.indrelid IN "
              "('editor1.a1'::regclass, 'editor1.d1'::regclass)"),
            "a1_rowid_ix1 u, a1_state_ix2, d1_idx2, d1_pk u, parcels_name_and_a_long_inde_a");
  EXPECT_EQ(editor_->value("SELECT pg_get_constraintdef(oid) FROM pg_constraint WHERE conrelid = 'editor1.a1'::regclass AND "
              "contype = 'c'"),
            "CHECK ((score >= (0)::numeric))");
  EXPECT_EQ(editor_->value("SELECT has_table_privilege('vyr', 'editor1.a1', 'INSERT') AND has_table_privilege('vyr', "
              "'editor1.d1', 'DELETE') AND has_table_privilege('vyr', 'editor1.parcels', 'UPDATE')"),
            "t");
  // Versions of one row in one state are one key.
  EXPECT_EQ(editor_->value("INSERT INTO editor1.a1 (objectid, vyr_state_id) VALUES (7, 1), (7, 2)"), "");
  EXPECT_NE(editor_->value("INSERT INTO editor1.a1 (objectid, vyr_state_id) VALUES (7, 1)"), "");

  ASSERT_EQ(DB_registered_table_multiversion(ed_->get(), &r, 0, 0), 0);
  EXPECT_EQ(tables(), "0");
  EXPECT_EQ(editor_->value("SELECT count(*) FROM editor1.parcels"), "3");
}

// A column renamed or dropped on a multiversioned table changes its adds table the same
// way, so versioned reads and edits keep naming columns both tables have.
TEST_F(DeltaTables, ColumnRenameAndDropKeepTheAddsTableInStep) {
  // The column calls ask the layer catalogue whether the column is a layer's.
  DB_INSTANCE* i = ed_->get();
  db_backend_services_install(i);
  ASSERT_EQ(db_layer_cache_init(i, 0), 0);
  struct CacheFree {
    DB_INSTANCE* i;
    ~CacheFree() { db_layer_cache_free(i); }
  } cache_free{i};
  DB_REGINFO r = registration();
  ASSERT_EQ(DB_registered_table_multiversion(ed_->get(), &r, 1, 0), 0);
  const std::string columns =
      "SELECT string_agg(table_name || '.' || column_name, ',' ORDER BY table_name, column_name) FROM "
      "information_schema.columns WHERE table_schema = 'editor1' AND table_name IN ('parcels', 'a1') AND "
      "column_name IN ('name', 'title')";
  ASSERT_EQ(editor_->value(columns), "a1.name,parcels.name");
  ASSERT_EQ(DB_registered_table_rename_column(ed_->get(), &r, u"name", u"title"), 0);
  EXPECT_EQ(editor_->value(columns), "a1.title,parcels.title");
  ASSERT_EQ(DB_registered_table_drop_column(ed_->get(), &r, u"title"), 0);
  EXPECT_EQ(editor_->value(columns), "<null>");
  // A table that is not multiversioned has no adds table to follow.
  ASSERT_EQ(DB_registered_table_multiversion(ed_->get(), &r, 0, 0), 0);
  DB_REGINFO plain = registration(1);
  ASSERT_EQ(DB_registered_table_rename_column(ed_->get(), &plain, u"code", u"tag"), 0);
  EXPECT_EQ(editor_->value("SELECT count(*) FROM information_schema.columns WHERE table_schema = 'editor1' AND "
                           "table_name = 'parcels' AND column_name = 'tag'"),
            "1");
}

TEST_F(DeltaTables, RefusalsLeaveNoDeltaTableBehind) {
  ASSERT_EQ(editor_->value("CREATE UNIQUE INDEX parcels_code_uk ON editor1.parcels (code)"), "");
  auto other = as("editor2");
  struct Case {
    const char* what;
    DB_INSTANCE* inst;
    int flags;
    int allow_unique;
    const char* database;
    int rc;
    const char* tables;
  } cases[] = {
      {"a unique user index", ed_->get(), 1 | DB_REG_MULTIVERSION, 0, "", QO_UNIQUE_INDEX_NOT_COPIED, "0"},
      // The stored view flag is no leave to copy unique indexes.
      {"a table with a multiversioned view", ed_->get(), 1 | DB_REG_MULTIVERSION | DB_REG_HAS_MV_VIEW, 0, "",
       QO_UNIQUE_INDEX_NOT_COPIED, "0"},
      {"another user's table", other->get(), 1 | DB_REG_MULTIVERSION, 1, "", QO_NOT_OWNER, "0"},
      {"a table of another database", ed_->get(), 1 | DB_REG_MULTIVERSION, 1, "elsewhere", QO_INVALID_DATABASE,
       "0"},
      {"unique indexes allowed", ed_->get(), 1 | DB_REG_MULTIVERSION, 1, "", 0, "2"},
  };
  for (const Case& c : cases) {
    DB_REGINFO r = registration(c.flags);
    wcopy_utf8(r.database_name, DB_REGINFO_NAME_LEN, c.database);
    EXPECT_EQ(DB_registered_table_multiversion(c.inst, &r, 1, c.allow_unique), c.rc) << c.what;
    EXPECT_EQ(tables(), c.tables) << c.what;
  }
  // A name taken by a table of the user fails the whole; nothing of it stays.
  DB_REGINFO r = registration();
  ASSERT_EQ(DB_registered_table_multiversion(ed_->get(), &r, 0, 0), 0);
  ASSERT_EQ(editor_->value("DROP INDEX editor1.parcels_code_uk; CREATE TABLE editor1.a1 (x integer)"), "");
  EXPECT_EQ(DB_registered_table_multiversion(ed_->get(), &r, 1, 0), QO_OBJECT_EXISTS);
  EXPECT_EQ(editor_->value("SELECT count(*) FROM pg_class WHERE relname = 'd1'"), "0");
}

// A CAD layer's table keeps its CAD data in a column of its own rows (no side table to
// re-key): versioning copies the column into the adds table and leaves every key of the
// table as it was, whether it fails halfway or succeeds.
TEST_F(DeltaTables, VersioningACadTableKeepsItsKeysWhetherItFailsOrNot) {
  ASSERT_EQ(editor_->value("ALTER TABLE editor1.parcels ADD kwx_geomattr_data bytea NULL; UPDATE editor1.parcels SET "
                           "kwx_geomattr_data = '\\x0102'::bytea WHERE objectid = 2"),
            "");
  const std::string keys =
      "SELECT string_agg(c.relname || CASE WHEN i.indisunique THEN ' u' ELSE '' END, ', ' ORDER BY c.relname) FROM "
      "pg_index i JOIN pg_class c ON c.oid = i.indexrelid WHERE i.indrelid = 'editor1.parcels'::regclass";
  const std::string before = editor_->value(keys);
  ASSERT_EQ(before, "parcels_name_and_a_long_index_name, parcels_oid_ix u");
  DB_REGINFO r = registration();
  // The adds table's name taken: the deletes table made before it goes again.
  ASSERT_EQ(editor_->value("CREATE TABLE editor1.a1 (x integer)"), "");
  EXPECT_EQ(DB_registered_table_multiversion(ed_->get(), &r, 1, 0), QO_OBJECT_EXISTS);
  EXPECT_EQ(editor_->value("SELECT count(*) FROM pg_class WHERE relname = 'd1'"), "0");
  EXPECT_EQ(editor_->value(keys), before);
  ASSERT_EQ(editor_->value("DROP TABLE editor1.a1"), "");
  ASSERT_EQ(DB_registered_table_multiversion(ed_->get(), &r, 1, 0), 0);
  EXPECT_EQ(editor_->value(keys), before);
  EXPECT_EQ(editor_->value("SELECT format_type(atttypid, atttypmod) FROM pg_attribute WHERE attrelid = "
                           "'editor1.a1'::regclass AND attname = 'kwx_geomattr_data'"),
            "bytea");
  EXPECT_EQ(editor_->value("INSERT INTO editor1.a1 (objectid, kwx_geomattr_data, vyr_state_id) SELECT objectid, "
                           "kwx_geomattr_data, 5 FROM editor1.parcels WHERE objectid = 2; SELECT "
                           "encode(kwx_geomattr_data, 'hex') FROM editor1.a1"),
            "0102");
  ASSERT_EQ(DB_registered_table_multiversion(ed_->get(), &r, 0, 0), 0);
  EXPECT_EQ(editor_->value(keys), before);
}

TEST_F(DeltaTables, WritersGainChangeRightsOnTheDeltaTablesOnly) {
  ASSERT_EQ(editor_->value("GRANT SELECT, UPDATE ON editor1.parcels TO editor2; "
                           "GRANT SELECT ON editor1.parcels TO PUBLIC"),
            "");
  DB_REGINFO r = registration();
  ASSERT_EQ(DB_registered_table_multiversion(ed_->get(), &r, 1, 0), 0);
  struct Case {
    const char* table;
    const char* privileges;
  } cases[] = {
      {"editor1.parcels", "false/true/true/false"},  // as granted: no INSERT or DELETE on the base table
      {"editor1.a1", "true/true/true/true"},
      {"editor1.d1", "true/true/true/true"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(editor_->value(std::string("SELECT has_table_privilege('editor2', '") + c.table + "', 'INSERT') || '/' || "
                "has_table_privilege('editor2', '" + c.table + "', 'SELECT') || '/' || has_table_privilege("
                "'editor2', '" + c.table + "', 'UPDATE') || '/' || has_table_privilege('editor2', '" + c.table +
                "', 'DELETE')"),
              c.privileges)
        << c.table;
  EXPECT_EQ(editor_->value("SELECT has_table_privilege('public', 'editor1.a1', 'SELECT')::text || has_table_privilege("
              "'editor1', 'editor1.a1', 'INSERT')::text"),
            "truetrue");
}

// A tree of states over the table: 0 -> 1 -> 2 -> 5 (version v5), 1 -> 3 (version v3),
// 0 -> 4 (version v4). Lineage names are the ids of the lineages' first own states.
class VersionTree : public DeltaTables {
 protected:
  void SetUp() override {
    DeltaTables::SetUp();
    r_ = registration();
    ASSERT_EQ(DB_registered_table_multiversion(ed_->get(), &r_, 1, 0), 0);
    ASSERT_EQ(q("INSERT INTO vyr.vyr_states (state_id, owner, creation_time, parent_state_id, lineage_name) VALUES "
                "(1, 'editor1', LOCALTIMESTAMP, 0, 1), (2, 'editor1', LOCALTIMESTAMP, 1, 1), "
                "(5, 'editor1', LOCALTIMESTAMP, 2, 1), (3, 'editor1', LOCALTIMESTAMP, 1, 3), "
                "(4, 'editor1', LOCALTIMESTAMP, 0, 4); "
                "INSERT INTO vyr.vyr_state_lineages VALUES (1, 0), (1, 1), (1, 2), (1, 5), (3, 0), (3, 1), (3, 3), "
                "(4, 0), (4, 4); "
                "INSERT INTO vyr.vyr_versions (version_id, name, owner, status, state_id, creation_time) VALUES "
                "(205, 'v5', 'editor1', 1, 5, LOCALTIMESTAMP), (203, 'v3', 'editor1', 1, 3, LOCALTIMESTAMP), "
                "(204, 'v4', 'editor1', 1, 4, LOCALTIMESTAMP)"),
              "");
    update(1, 2, "b1", 0);
    add(1, 4, "d1");
    remove(2, 1, 0);
    update(2, 2, "b2", 1);
    add(2, 5, "e2");
    update(5, 5, "e5", 2);
    update(5, 3, "c5", 0);
    remove(3, 4, 1);
    update(3, 2, "b3", 1);
    update(4, 1, "a4", 0);
    ASSERT_EQ(db_trans_commit(ed_->get()), 0);
    ASSERT_EQ(before(), expected_);
  }
  void add(int64_t state, int id, const char* name) {
    ASSERT_EQ(editor_->value("INSERT INTO editor1.a1 (objectid, name, vyr_state_id) VALUES (" + std::to_string(id) +
                             ", '" + name + "', " + std::to_string(state) + ")"),
              "");
  }
  // The edit of a row version made in `from`, the way a versioned edit writes it.
  void update(int64_t state, int id, const char* name, int64_t from) {
    add(state, id, name);
    remove(state, id, from);
  }
  void remove(int64_t state, int id, int64_t from) {
    ASSERT_EQ(DB_registered_table_insert_delete_row(ed_->get(), &r_, id, from, state), 0);
  }
  // What the version at a state sees, by the lineage table.
  std::string view(int64_t state) {
    std::string l = "SELECT lineage_id FROM vyr.vyr_state_lineages WHERE lineage_name = (SELECT lineage_name FROM "
                    "vyr.vyr_states WHERE state_id = " + std::to_string(state) + ") AND lineage_id <= " +
                    std::to_string(state);
    return editor_->value("SELECT coalesce(string_agg(objectid || ':' || name, ',' ORDER BY objectid), '-') FROM (SELECT "
             "objectid, name FROM editor1.parcels b WHERE NOT EXISTS (SELECT 1 FROM editor1.d1 d WHERE "
             "d.vyr_deletes_row_id = b.objectid AND d.deleted_at IN (" + l + ")) UNION ALL SELECT objectid, name "
             "FROM editor1.a1 a WHERE a.vyr_state_id IN (" + l + ") AND NOT EXISTS (SELECT 1 FROM editor1.d1 d "
             "WHERE d.vyr_deletes_row_id = a.objectid AND d.vyr_state_id = a.vyr_state_id AND d.deleted_at IN (" +
             l + "))) v");
  }
  std::vector<std::string> before() {
    std::vector<std::string> v;
    for (int64_t s : {1, 2, 5, 3, 4}) v.push_back(view(s));
    return v;
  }
  // The bound lineage of a state, from a start state.
  DB_LINEAGE_SUBQUERY lineage(int64_t name, int64_t state, int64_t start = -1) {
    text_.push_back(from_utf8(std::string("SELECT l.lineage_id FROM vyr.vyr_state_lineages l WHERE l.lineage_name "
                                          "= $1 AND  l.lineage_id <= $2") +
                              (start >= 0 ? " AND l.lineage_id >= $3" : "")));
    DB_LINEAGE_SUBQUERY q = {};
    q.identifier = 1;
    q.text = text_.back().data();
    q.lineage_name = name;
    q.high_id = state;
    q.low_id = start;
    q.bind = 1;
    return q;
  }
  DB_REGINFO r_;
  std::deque<std::u16string> text_;  // texts the records point into
  const std::vector<std::string> expected_ = {"1:a,2:b1,3:c,4:d1", "2:b2,3:c,4:d1,5:e2", "2:b2,3:c5,4:d1,5:e5",
                                              "1:a,2:b3,3:c", "1:a4,2:b,3:c"};
};

TEST_F(VersionTree, RowStateIsTheStateOfTheVisibleVersion) {
  struct Case {
    int64_t lineage, state, row;
    int rc;
    int64_t found;
  } cases[] = {
      {1, 5, 2, 0, 2},  {1, 5, 3, 0, 5},  {1, 1, 2, 0, 1},  {1, 1, 3, 0, 0},
      {1, 2, 1, QO_ROW_NOEXIST, 0},       {3, 3, 4, QO_ROW_NOEXIST, 0},  {4, 4, 1, 0, 4},
      {1, 5, 99, QO_ROW_NOEXIST, 0},
  };
  for (const Case& c : cases) {
    DB_LINEAGE_SUBQUERY l1 = lineage(c.lineage, c.state), l2 = lineage(c.lineage, c.state);
    int64_t state = -1, feature = -1;
    int32_t* xml = nullptr;
    int32_t raster = -1;
    EXPECT_EQ(DB_registered_table_get_row_state(ed_->get(), nullptr, &r_, c.state, nullptr, &l1, &l2, c.row, &state,
                                                &feature, &xml, &raster),
              c.rc)
        << c.state << "/" << c.row;
    if (c.rc == 0) {
      EXPECT_EQ(state, c.found) << c.state << "/" << c.row;
    }
  }
}

TEST_F(VersionTree, StateListsAreIdListsAndTheirRowsGoTogether) {
  struct Case {
    const char* list;
    int rc;
  } hostile[] = {
      {"2) OR (1 = 1", QO_SQL_SYNTAX_ERROR},
      {"SELECT state_id FROM vyr.vyr_states", QO_SQL_SYNTAX_ERROR},
      {"", QO_SQL_SYNTAX_ERROR},
      {"2,,5", QO_SQL_SYNTAX_ERROR},
      {"2,9999999999999999999", QO_SQL_SYNTAX_ERROR},
      {"-", QO_SQL_SYNTAX_ERROR},
  };
  for (const Case& c : hostile) {
    std::u16string w = from_utf8(c.list);
    EXPECT_EQ(DB_registered_table_remove_state_list(ed_->get(), &r_, w.c_str()), c.rc) << c.list;
  }
  ASSERT_EQ(db_trans_commit(ed_->get()), 0);
  EXPECT_EQ(before(), expected_);
  // State 5 loses its rows: it sees what 2 sees.
  ASSERT_EQ(DB_registered_table_remove_state(ed_->get(), &r_, 5), 0);
  ASSERT_EQ(db_trans_commit(ed_->get()), 0);
  EXPECT_EQ(view(5), expected_[1]);
  EXPECT_EQ(view(3), expected_[3]);
}

TEST_F(VersionTree, RestoredRowsShowTheirParentsVersion) {
  const int64_t ids[] = {2, 5};
  ASSERT_EQ(DB_registered_table_restore_rows(ed_->get(), &r_, 5, ids, 2), 0);
  ASSERT_EQ(db_trans_commit(ed_->get()), 0);
  EXPECT_EQ(view(5), "2:b2,3:c5,4:d1,5:e2");
  EXPECT_EQ(view(2), expected_[1]);
}

// Rows copied from one version's state into another's take the source's versions; the
// versions the target saw are recorded as deleted there.
TEST_F(VersionTree, CopiedRowsShowTheSourceVersionInTheTarget) {
  struct Step {
    int64_t source, source_lineage;
    std::vector<int64_t> ids;
    const char* target_sees;
  } steps[] = {
      {3, 3, {2, 4}, "1:a4,2:b3,3:c"},  // 3's edit of row 2; row 4 is seen by neither
      {5, 1, {1, 5}, "2:b3,3:c,5:e5"},  // 5 sees no row 1 and its own row 5
  };
  for (const Step& st : steps) {
    ASSERT_EQ(DB_registered_table_copy_state_rows(ed_->get(), &r_, st.source, nullptr, st.source_lineage, 4, nullptr, 4,
                                                  st.ids.data(), int64_t(st.ids.size())),
              0);
    ASSERT_EQ(db_trans_commit(ed_->get()), 0);
    EXPECT_EQ(view(4), st.target_sees) << "from state " << st.source;
  }
  EXPECT_EQ(view(5), expected_[2]);
  EXPECT_EQ(view(3), expected_[3]);
}

// Each row loses its newest change in the lineage: the adds row and the deletes rows of
// that state.
TEST_F(VersionTree, RowsRestoredFromTheLineageLoseTheirNewestChange) {
  const int64_t ids[] = {2, 5};
  ASSERT_EQ(DB_registered_table_restore_rows_from_lineage_by_rowid(ed_->get(), &r_, 5, 1, ids, 2), 0);
  ASSERT_EQ(db_trans_commit(ed_->get()), 0);
  EXPECT_EQ(view(5), "2:b1,3:c5,4:d1,5:e2") << "row 2 back to state 1's version, row 5 to state 2's";
  EXPECT_EQ(view(3), expected_[3]);
  EXPECT_EQ(view(4), expected_[4]);
  // Again on the same rows: the next older change goes, and the helper table is gone.
  ASSERT_EQ(DB_registered_table_restore_rows_from_lineage_by_rowid(ed_->get(), &r_, 5, 1, ids, 2), 0);
  ASSERT_EQ(db_trans_commit(ed_->get()), 0);
  EXPECT_EQ(view(5), "2:b,3:c5,4:d1");
}

TEST_F(VersionTree, MarkedTablesOfAStateCountOnce) {
  ASSERT_EQ(q("ALTER TABLE vyr.vyr_mvtables_modified DROP CONSTRAINT IF EXISTS mvtables_modified_fk1, DROP "
              "CONSTRAINT IF EXISTS mvtables_modified_fk2"),
            "");
  DB_STATE_INFO s = {};
  s.state_id = 5;
  EXPECT_EQ(DB_registered_table_mark_modified(ed_->get(), &r_, nullptr), 0);
  EXPECT_EQ(DB_registered_table_mark_modified(ed_->get(), &r_, &s), 0);
  EXPECT_EQ(DB_registered_table_mark_modified(ed_->get(), &r_, &s), 0);
  EXPECT_EQ(editor_->value("SELECT count(*) FROM vyr.vyr_mvtables_modified WHERE registration_id = 1 AND state_id = 5"), "1");
}

TEST_F(VersionTree, ChangesOfAStateCopyOntoAnother) {
  // State 3's changes onto 4: 4 sees 3's new version of row 2 and loses row 4 of 1.
  std::u16string src = u"3", la = u"0,1", ld = u"0,1";
  ASSERT_EQ(DB_registered_table_copy_changes(ed_->get(), &r_, 4, 0, ld.c_str(), src.c_str(), la.c_str()), 0);
  EXPECT_EQ(editor_->value("SELECT string_agg(objectid || ':' || name, ',' ORDER BY objectid) FROM editor1.a1 WHERE "
              "vyr_state_id = 4"),
            "1:a4,2:b3");
  EXPECT_EQ(editor_->value("SELECT string_agg(vyr_deletes_row_id || ':' || vyr_state_id, ',' ORDER BY vyr_deletes_row_id) FROM editor1.d1 WHERE "
              "deleted_at = 4"),
            "1:0,2:1,4:1");
}

// A copy another version's save kept in 3 (row 3) and a row it hid from 3 (row 1) are no
// changes of 3's: the merge onto 4 takes neither, so 4 keeps its own row 1 and base row 3.
TEST_F(VersionTree, ChangesOfAStateCopyOntoAnotherLeaveKeptCopiesBehind) {
  ASSERT_EQ(editor_->value("INSERT INTO editor1.a1 (objectid, name, vyr_state_id) VALUES (3, 'kept c', 3); "
                           "INSERT INTO editor1.d1 (vyr_state_id, vyr_deletes_row_id, deleted_at) VALUES (-1, 3, 3), "
                           "(0, 3, 3), (-1, 1, 3), (0, 1, 3)"),
            "");
  std::u16string src = u"3", la = u"0,1", ld = u"0,1";
  ASSERT_EQ(DB_registered_table_copy_changes(ed_->get(), &r_, 4, 0, ld.c_str(), src.c_str(), la.c_str()), 0);
  EXPECT_EQ(editor_->value("SELECT string_agg(objectid || ':' || name, ',' ORDER BY objectid) FROM editor1.a1 WHERE "
                           "vyr_state_id = 4"),
            "1:a4,2:b3");
  EXPECT_EQ(editor_->value("SELECT string_agg(vyr_deletes_row_id || ':' || vyr_state_id, ',' ORDER BY "
                           "vyr_deletes_row_id) FROM editor1.d1 WHERE deleted_at = 4"),
            "1:0,2:1,4:1");
}

TEST_F(VersionTree, StateBaseFailingHalfwayChangesNothing) {
  // Row 5's version of state 2 clashes with a base row of its name under a unique index
  // the table allows: the merge fails after its first statement and is undone whole.
  ASSERT_EQ(editor_->value("UPDATE editor1.parcels SET name = 'e2' WHERE objectid = 3; "
                           "CREATE UNIQUE INDEX parcels_name_uk ON editor1.parcels (name)"),
            "");
  const std::string base = editor_->value("SELECT string_agg(objectid || ':' || name, ',' ORDER BY objectid) FROM editor1.parcels");
  const std::string deltas = editor_->value("SELECT (SELECT count(*) FROM editor1.a1) || '/' || (SELECT count(*) FROM editor1.d1)");
  std::u16string merged = u"1,2", discarded = u"";
  discarded = u"4";
  EXPECT_EQ(DB_registered_table_make_state_base(ed_->get(), &r_, 2, 0, merged.c_str(), discarded.c_str()),
            QO_DB_IO_ERROR);
  EXPECT_EQ(editor_->value("SELECT string_agg(objectid || ':' || name, ',' ORDER BY objectid) FROM editor1.parcels"), base);
  EXPECT_EQ(editor_->value("SELECT (SELECT count(*) FROM editor1.a1) || '/' || (SELECT count(*) FROM editor1.d1)"), deltas);
  // Without the clash the base table takes state 2's rows.
  ASSERT_EQ(editor_->value("DROP INDEX editor1.parcels_name_uk; UPDATE editor1.parcels SET name = 'c' WHERE "
                           "objectid = 3"),
            "");
  ASSERT_EQ(DB_registered_table_make_state_base(ed_->get(), &r_, 2, 0, merged.c_str(), discarded.c_str()), 0);
  EXPECT_EQ(editor_->value("SELECT string_agg(objectid || ':' || name, ',' ORDER BY objectid) FROM editor1.parcels"),
            "2:b2,3:c,4:d1,5:e2");
  EXPECT_EQ(editor_->value("SELECT count(*) FROM editor1.a1 WHERE vyr_state_id IN (2, 4)"), "0");
}

// The session's locks of a kind.
std::string locks_of(PlainSqlSession& s, DB_INSTANCE* inst, const char* kind) {
  return s.value(std::string("SELECT count(*) FROM pg_locks WHERE locktype = '") + kind +
                 "' AND pid = " + std::to_string(PQbackendPID(inst->primary)));
}

TEST_F(VersionTree, SaveToBaseKeepsWhatEveryVersionSees) {
  DB_LINEAGE_SUBQUERY lq = lineage(1, 5);
  const std::string first_new_id = editor_->value("SELECT pg_snapshot_xmax(pg_current_snapshot())");
  std::vector<std::string> sent;
  ed_->get()->exec_observer = [](void* ctx, PGconn*, const char* sql) {
    static_cast<std::vector<std::string>*>(ctx)->push_back(sql);
  };
  ed_->get()->exec_observer_ctx = &sent;
  ASSERT_EQ(DB_registered_table_save_to_base(ed_->get(), &r_, 5, 0, &lq, nullptr, 0), 0);
  ed_->get()->exec_observer = nullptr;
  ASSERT_EQ(db_trans_commit(ed_->get()), 0);
  // One text, so one round trip, for the pin of each other version's head (states 3 and
  // 4): its lock, copy, hide and release. A save pins every other version, and on a busy
  // server each round trip waits for a processor.
  std::vector<std::string> pins;
  for (const std::string& t : sent)
    if (t.find("pg_advisory_lock_shared") != std::string::npos) pins.push_back(t);
  ASSERT_EQ(pins.size(), 2u);
  for (const std::string& t : pins)
    for (const char* part : {"WITH copied", "WITH hidden", "pg_advisory_unlock_shared"})
      EXPECT_NE(t.find(part), std::string::npos) << part << " is not in " << t;
  // Every row the save wrote has the one transaction id of the save: none of its
  // statements ran in a subtransaction of its own. A save runs two statements for every
  // other version, and past 64 subtransactions in one transaction every session's
  // snapshot reads the subtransaction log while the save lasts.
  EXPECT_EQ(editor_->value("SELECT count(DISTINCT x) FROM (SELECT xmin::text::bigint x FROM editor1.parcels UNION "
                           "ALL SELECT xmin::text::bigint FROM editor1.a1 UNION ALL SELECT xmin::text::bigint FROM "
                           "editor1.d1) w WHERE x >= " + first_new_id),
            "1");
  EXPECT_EQ(editor_->value("SELECT string_agg(objectid || ':' || name, ',' ORDER BY objectid) FROM editor1.parcels"),
            "2:b2,3:c5,4:d1,5:e5");
  EXPECT_EQ(editor_->value("SELECT count(*) FROM editor1.a1 WHERE vyr_state_id IN (0, 1, 2, 5)"), "0");
  EXPECT_EQ(editor_->value("SELECT count(*) FROM editor1.d1 WHERE deleted_at IN (0, 1, 2, 5)"), "0");
  EXPECT_EQ(view(5), expected_[2]);
  EXPECT_EQ(view(3), expected_[3]);
  EXPECT_EQ(view(4), expected_[4]);
}

// A pin that fails (here the copy into v4's head, after v3's head was pinned) fails the
// save with nothing of it left: no row, no head's lock held by the session, which saves
// afterwards as if it had never been tried.
TEST_F(VersionTree, ASaveFailingInAPinLeavesNoRowAndNoLock) {
  ASSERT_EQ(editor_->value("CREATE FUNCTION editor1.no_copy() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RAISE "
                           "EXCEPTION 'no copy'; END$$; CREATE TRIGGER no_copy BEFORE INSERT ON editor1.a1 FOR EACH "
                           "ROW WHEN (NEW.vyr_state_id = 4) EXECUTE FUNCTION editor1.no_copy()"),
            "");
  const std::string deltas = "SELECT (SELECT count(*) FROM editor1.a1) || '/' || (SELECT count(*) FROM editor1.d1)";
  const std::string rows = editor_->value(deltas);
  DB_LINEAGE_SUBQUERY lq = lineage(1, 5);
  EXPECT_EQ(DB_registered_table_save_to_base(ed_->get(), &r_, 5, 0, &lq, nullptr, 0), QO_DB_IO_ERROR);
  EXPECT_EQ(locks_of(*editor_, ed_->get(), "advisory"), "0");
  EXPECT_EQ(editor_->value(deltas), rows);
  EXPECT_EQ(before(), expected_);
  ASSERT_EQ(editor_->value("DROP TRIGGER no_copy ON editor1.a1"), "");
  ASSERT_EQ(DB_registered_table_save_to_base(ed_->get(), &r_, 5, 0, &lq, nullptr, 0), 0);
  ASSERT_EQ(db_trans_commit(ed_->get()), 0);
  EXPECT_EQ(editor_->value("SELECT string_agg(objectid || ':' || name, ',' ORDER BY objectid) FROM editor1.parcels"),
            "2:b2,3:c5,4:d1,5:e5");
  EXPECT_EQ(view(3), expected_[3]);
  EXPECT_EQ(view(4), expected_[4]);
}

// The tables a state holds rows of, as a state's deletion and a trim ask for them.
std::vector<int64_t> marked_tables(DB_INSTANCE* inst, const char* states) {
  MUB_BITMAP* bits = MUB_Bitmap_Create(64, 0);
  std::u16string list = from_utf8(states);
  std::vector<int64_t> out;
  EXPECT_EQ(DB_state_list_get_modified_mvtables(inst, u"", list.c_str(), nullptr, bits), 0);
  for (int64_t b = MUB_Bitmap_Scan(bits, 0, 1); b >= 0; b = MUB_Bitmap_Scan(bits, b + 1, 1)) out.push_back(b + 1);
  MUB_Bitmap_Destroy(bits);
  return out;
}

// v5's save keeps v3's and v4's views with rows in their heads, where neither marked the
// table (their rows here were written directly): the save marks them, so that the
// deletion of v4's state, once v4 has left it, takes its rows with it, and a trim of v3's
// head into a child state moves them there.
TEST_F(VersionTree, ASaveMarksThePinnedHeadsSoThatTheirRowsGoWithTheirStates) {
  ASSERT_EQ(q("ALTER TABLE vyr.vyr_mvtables_modified DROP CONSTRAINT IF EXISTS mvtables_modified_fk2"), "");
  ASSERT_TRUE(marked_tables(ed_->get(), "3,4").empty());
  DB_LINEAGE_SUBQUERY lq = lineage(1, 5);
  ASSERT_EQ(DB_registered_table_save_to_base(ed_->get(), &r_, 5, 0, &lq, nullptr, 0), 0);
  ASSERT_EQ(db_trans_commit(ed_->get()), 0);
  EXPECT_EQ(marked_tables(ed_->get(), "3"), std::vector<int64_t>{1});
  EXPECT_EQ(marked_tables(ed_->get(), "4"), std::vector<int64_t>{1});
  const std::string v5 = view(5);
  const std::string rows_of_4 = "SELECT (SELECT count(*) FROM editor1.a1 WHERE vyr_state_id = 4) || '/' || (SELECT "
                                "count(*) FROM editor1.d1 WHERE deleted_at = 4 OR vyr_state_id = 4)";
  ASSERT_NE(editor_->value(rows_of_4), "0/0");

  // v4 leaves its state, which goes as a compress deletes it: by the marked tables.
  ASSERT_EQ(q("UPDATE vyr.vyr_versions SET state_id = 0 WHERE version_id = 204"), "");
  for (int64_t reg : marked_tables(ed_->get(), "4")) {
    ASSERT_EQ(reg, r_.registration_id);
    ASSERT_EQ(DB_registered_table_remove_state(ed_->get(), &r_, 4), 0);
    ASSERT_EQ(db_trans_commit(ed_->get()), 0);
  }
  EXPECT_EQ(editor_->value(rows_of_4), "0/0");
  EXPECT_EQ(view(3), expected_[3]);
  EXPECT_EQ(view(5), v5);

  // v3 moves to a child state 6; state 3 is trimmed into it, the table among the ones
  // the trim takes.
  ASSERT_EQ(q("INSERT INTO vyr.vyr_states (state_id, owner, creation_time, parent_state_id, lineage_name) VALUES "
              "(6, 'editor1', LOCALTIMESTAMP, 3, 3); INSERT INTO vyr.vyr_state_lineages VALUES (3, 6); "
              "UPDATE vyr.vyr_versions SET state_id = 6 WHERE version_id = 203"),
            "");
  ASSERT_EQ(view(6), expected_[3]);
  ASSERT_EQ(marked_tables(ed_->get(), "3,6"), std::vector<int64_t>{1});
  DB_LINEAGE_SUBQUERY k1 = lineage(3, 6, 3), k2 = lineage(3, 6, 3), k3 = lineage(3, 3, 3), k4 = lineage(3, 3, 3);
  const std::u16string plain = u"3";
  ASSERT_EQ(DB_registered_table_trim_states(as_admin()->get(), &r_, 6, 3, 0, plain.c_str(), &k1, &k2, &k3, &k4, 1), 0);
  ASSERT_EQ(q("DELETE FROM vyr.vyr_state_lineages WHERE lineage_id = 3"), "");
  EXPECT_EQ(view(6), expected_[3]);
  EXPECT_EQ(view(5), v5);
  EXPECT_EQ(editor_->value("SELECT count(*) FROM editor1.d1 WHERE deleted_at = 3 OR vyr_state_id = 3"), "0");
}

// A second save, of a version the first one kept its view for: the rows that version
// never edited (or never saw) stay as the first save left them, its own edits and
// deletes go in.
class SecondSave : public VersionTree, public ::testing::WithParamInterface<std::tuple<int, int, const char*>> {};

TEST_P(SecondSave, KeepsTheRowsOfTheFirst) {
  const auto [name, state, base] = GetParam();
  DB_LINEAGE_SUBQUERY first = lineage(1, 5), second = lineage(name, state);
  ASSERT_EQ(DB_registered_table_save_to_base(ed_->get(), &r_, 5, 0, &first, nullptr, 0), 0);
  ASSERT_EQ(db_trans_commit(ed_->get()), 0);
  ASSERT_EQ(view(state), state == 4 ? expected_[4] : expected_[3]);
  ASSERT_EQ(DB_registered_table_save_to_base(ed_->get(), &r_, state, 0, &second, nullptr, 0), 0);
  ASSERT_EQ(db_trans_commit(ed_->get()), 0);
  EXPECT_EQ(editor_->value("SELECT string_agg(objectid || ':' || name, ',' ORDER BY objectid) FROM editor1.parcels"),
            base);
}

// v4's save after v5's: the copies and marks v5's save left in state 4 are not v4's
// changes, so v4's save keeps in view only row 1 (the one row v4 changed): v5, which
// saw none of the others from anywhere but the base table, gets no copy of them.
TEST_F(VersionTree, ASaveKeepsInViewOnlyTheRowsItChangedItself) {
  DB_LINEAGE_SUBQUERY first = lineage(1, 5), second = lineage(4, 4);
  ASSERT_EQ(DB_registered_table_save_to_base(ed_->get(), &r_, 5, 0, &first, nullptr, 0), 0);
  ASSERT_EQ(db_trans_commit(ed_->get()), 0);
  // Deletes rows made at a state, and the adds rows of it.
  auto at = [&](int state) {
    const std::string s = std::to_string(state);
    return editor_->value("SELECT (SELECT coalesce(string_agg(vyr_state_id || ':' || vyr_deletes_row_id, ',' ORDER "
                          "BY vyr_state_id, vyr_deletes_row_id), '-') FROM editor1.d1 WHERE deleted_at = " + s +
                          ") || ' ' || (SELECT coalesce(string_agg(objectid::text, ',' ORDER BY objectid), '-') FROM "
                          "editor1.a1 WHERE vyr_state_id = " + s + ")");
  };
  ASSERT_EQ(at(5), "- -");
  const std::string v3 = at(3);
  ASSERT_EQ(DB_registered_table_save_to_base(ed_->get(), &r_, 4, 0, &second, nullptr, 0), 0);
  ASSERT_EQ(db_trans_commit(ed_->get()), 0);
  // Row 1, gone from v5's view with its save, is hidden from it and marked as never seen.
  EXPECT_EQ(at(5), "-1:1,0:1 -");
  EXPECT_EQ(at(3), v3);  // v3 has its copy of row 1 from the first save
  EXPECT_EQ(view(5), expected_[2]);
  EXPECT_EQ(view(3), expected_[3]);
}

// v5 deletes its row 2 and moves onto a new state 6 under v4's head, taking its changed
// rows along (the way a reconcile does). v3's save then keeps row 2 in view for v4 with
// a copy in state 4, which lies in state 6's lineage: v5's own delete and update there
// must still hide that copy, and v5's save after v3's must delete row 2 from the base
// table and write its own version of row 3.
TEST_F(VersionTree, ASaveAfterAnotherKeepsTheDeletesOfAVersionMovedUnderAHead) {
  remove(5, 2, 2);
  ASSERT_EQ(q("INSERT INTO vyr.vyr_states (state_id, owner, creation_time, parent_state_id, lineage_name) VALUES "
              "(6, 'editor1', LOCALTIMESTAMP, 4, 4); INSERT INTO vyr.vyr_state_lineages VALUES (4, 6)"),
            "");
  const int64_t ids[] = {1, 2, 3, 4, 5};
  ASSERT_EQ(DB_registered_table_copy_state_rows(ed_->get(), &r_, 5, nullptr, 1, 6, nullptr, 4, ids, 5), 0);
  ASSERT_EQ(db_trans_commit(ed_->get()), 0);
  ASSERT_EQ(q("UPDATE vyr.vyr_versions SET state_id = 6 WHERE version_id = 205"), "");
  ASSERT_EQ(view(6), "3:c5,4:d1,5:e5");
  struct Save {
    int64_t name, state;
    const char* base;
    const char* head4;  // v4's view; the second save takes state 4 in with it
  } saves[] = {{3, 3, "1:a,2:b3,3:c", "1:a4,2:b,3:c"}, {4, 6, "3:c5,4:d1,5:e5", "3:c5,4:d1,5:e5"}};
  for (const Save& s : saves) {
    DB_LINEAGE_SUBQUERY lq = lineage(s.name, s.state);
    ASSERT_EQ(DB_registered_table_save_to_base(ed_->get(), &r_, s.state, 0, &lq, nullptr, 0), 0);
    ASSERT_EQ(db_trans_commit(ed_->get()), 0);
    EXPECT_EQ(editor_->value("SELECT string_agg(objectid || ':' || name, ',' ORDER BY objectid) FROM editor1.parcels"),
              s.base)
        << "after the save of state " << s.state;
    EXPECT_EQ(view(6), "3:c5,4:d1,5:e5") << "after the save of state " << s.state;
    EXPECT_EQ(view(4), s.head4) << "after the save of state " << s.state;
  }
}

// Saves in two sessions at once, one of them in a thread (it may wait).
class ConcurrentSaves : public VersionTree {
 protected:
  void SetUp() override {
    VersionTree::SetUp();
    other_ = as("editor1");
  }
  std::string base() {
    return editor_->value("SELECT string_agg(objectid || ':' || name, ',' ORDER BY objectid) FROM editor1.parcels");
  }
  int save(Session* s, int64_t state, const DB_LINEAGE_SUBQUERY& lq) {
    int rc = DB_registered_table_save_to_base(s->get(), &r_, state, 0, &lq, nullptr, 0);
    return rc == 0 ? db_trans_commit(s->get()) : rc;
  }
  int save(Session* s, int64_t state) { return save(s, state, lineage(state, state)); }
  // Sessions of the test's database waiting for a lock.
  std::string waiting() {
    return editor_->value("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND "
                          "wait_event_type = 'Lock'");
  }
  static bool until(const std::function<bool()>& done) {
    for (int i = 0; i < 3000; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  // A save that writes base row 2 stops right after it, as long as the returned session
  // holds its lock.
  std::unique_ptr<PlainSqlSession> hold_writes_of_row_2() {
    EXPECT_EQ(editor_->value("CREATE FUNCTION editor1.hold_save() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN "
                             "PERFORM pg_advisory_xact_lock(777); RETURN NULL; END$$; CREATE TRIGGER hold_save "
                             "AFTER UPDATE ON editor1.parcels FOR EACH ROW WHEN (OLD.objectid = 2) EXECUTE FUNCTION "
                             "editor1.hold_save()"),
              "");
    auto holder = std::make_unique<PlainSqlSession>(db_->name(), "editor1");
    EXPECT_EQ(holder->value("SELECT pg_advisory_lock(777)::text"), "");
    return holder;
  }
  std::unique_ptr<Session> other_;
  int rc6_ = -1, rc7_ = -1;
};

// Two saves at once in versions v6 and v7 (states 6 and 7 under state 0), each save
// pinning the other's head. A session of its own holds v7's adds row of row 2, so that
// v7's save stops as it clears its lineage's delta rows; v6's save then runs (in a
// thread: it may wait) and the held row is let go.
class TwoSaves : public ConcurrentSaves {
 protected:
  void SetUp() override {
    ConcurrentSaves::SetUp();
    ASSERT_EQ(q("INSERT INTO vyr.vyr_states (state_id, owner, creation_time, parent_state_id, lineage_name) VALUES "
                "(6, 'editor1', LOCALTIMESTAMP, 0, 6), (7, 'editor1', LOCALTIMESTAMP, 0, 7); "
                "INSERT INTO vyr.vyr_state_lineages VALUES (6, 0), (6, 6), (7, 0), (7, 7); "
                "INSERT INTO vyr.vyr_versions (version_id, name, owner, status, state_id, creation_time) VALUES "
                "(206, 'v6', 'editor1', 1, 6, LOCALTIMESTAMP), (207, 'v7', 'editor1', 1, 7, LOCALTIMESTAMP)"),
              "");
    update(7, 2, "x7", 0);
    ASSERT_EQ(db_trans_commit(ed_->get()), 0);
  }
  // Both saves as above; true when v6's save ended while v7's was held.
  bool race() {
    PlainSqlSession holder(db_->name(), "editor1");
    EXPECT_EQ(holder.value("BEGIN"), "");
    EXPECT_EQ(holder.value("SELECT objectid FROM editor1.a1 WHERE objectid = 2 AND vyr_state_id = 7 FOR UPDATE"), "2");
    const DB_LINEAGE_SUBQUERY l6 = lineage(6, 6), l7 = lineage(7, 7);  // made here, not in the threads
    std::atomic<bool> saved6{false};
    std::thread save7([&] { rc7_ = save(other_.get(), 7, l7); });
    const bool held = until([&] { return waiting() == "1"; });
    std::thread save6([&] {
      rc6_ = save(ed_.get(), 6, l6);
      saved6 = true;
    });
    const bool went_on = held && until([&] { return saved6 || waiting() == "2"; });
    const bool meanwhile = saved6;
    EXPECT_EQ(holder.value("ROLLBACK"), "");
    save7.join();
    save6.join();
    EXPECT_TRUE(held) << "the save of state 7 never waited for the held row";
    EXPECT_TRUE(went_on);
    EXPECT_EQ(rc7_, 0);
    EXPECT_EQ(rc6_, 0);
    return meanwhile;
  }
  // v7 edits row 1 and saves again.
  void save_v7_again() {
    update(7, 1, "x71", 0);
    ASSERT_EQ(db_trans_commit(ed_->get()), 0);
    ASSERT_EQ(save(ed_.get(), 7), 0);
  }
};

// v6 deletes row 3 and its save keeps it in v7's view with a copy in state 7: it must
// wait for v7's save to end before it pins state 7. Pinned in the middle of it, the
// copy would be cleared without its mark and v7's next save would write row 3 back.
TEST_F(TwoSaves, APinWaitsForTheSaveOfItsHead) {
  remove(6, 3, 0);
  ASSERT_EQ(db_trans_commit(ed_->get()), 0);
  EXPECT_FALSE(race()) << "v6's save pinned state 7 while v7's save cleared it";
  EXPECT_EQ(base(), "1:a,2:x7");
  EXPECT_EQ(view(7), "1:a,2:x7,3:c");
  EXPECT_EQ(view(6), "1:a,2:x7");  // v6's save came second
  save_v7_again();
  EXPECT_EQ(base(), "1:x71,2:x7");
  EXPECT_EQ(view(7), "1:x71,2:x7");
  EXPECT_EQ(view(4), expected_[4]);
}

// v6 changed row 3 and saved before: state 7 holds the copy that keeps v7 seeing the
// old row 3, which v7's save clears. v6 changes row 3 again and saves while v7's save
// is held: the new pin of state 7 must not be half made before and half after v7's save
// (a hide of row 3 with neither copy nor mark, which v7's next save would take for its
// own delete of row 3 in the base table).
TEST_F(TwoSaves, ASaveOfTheHeadNeverSplitsAPin) {
  update(6, 3, "c6", 0);
  ASSERT_EQ(db_trans_commit(ed_->get()), 0);
  ASSERT_EQ(save(ed_.get(), 6), 0);
  ASSERT_EQ(view(7), "1:a,2:x7,3:c");
  update(6, 3, "c66", 0);
  ASSERT_EQ(db_trans_commit(ed_->get()), 0);
  race();
  EXPECT_EQ(base(), "1:a,2:x7,3:c66");
  save_v7_again();
  EXPECT_EQ(base(), "1:x71,2:x7,3:c66");
  EXPECT_EQ(view(6), "1:a,2:x7,3:c66");  // v7 never saw row 3 gone
}

// v6's save pins state 7 (row 3, which v6 deletes, kept in v7's view) and is held
// writing the base table; v7's save, held in turn as it clears its lineage's rows, sees
// v6's save commit in between. v6's copy, mark and hide in state 7 are cleared all
// together or kept all together: a copy kept without its mark would be written back by
// v7's next save.
TEST_F(TwoSaves, ASaveClearsAPinOfItsHeadWholeOrNotAtAll) {
  remove(6, 3, 0);
  ASSERT_EQ(db_trans_commit(ed_->get()), 0);
  PlainSqlSession base_row(db_->name(), "editor1"), adds_row(db_->name(), "editor1");
  ASSERT_EQ(base_row.value("BEGIN"), "");
  ASSERT_EQ(base_row.value("SELECT objectid FROM editor1.parcels WHERE objectid = 3 FOR UPDATE"), "3");
  const DB_LINEAGE_SUBQUERY l6 = lineage(6, 6), l7 = lineage(7, 7);
  std::thread save6([&] { rc6_ = save(ed_.get(), 6, l6); });
  ASSERT_TRUE(until([&] { return waiting() == "1"; })) << "v6's save never waited for the base row";
  ASSERT_EQ(adds_row.value("BEGIN"), "");
  ASSERT_EQ(adds_row.value("SELECT objectid FROM editor1.a1 WHERE objectid = 2 AND vyr_state_id = 7 FOR UPDATE"), "2");
  std::thread save7([&] { rc7_ = save(other_.get(), 7, l7); });
  const bool both = until([&] { return waiting() == "2"; });
  EXPECT_EQ(base_row.value("ROLLBACK"), "");
  save6.join();
  EXPECT_EQ(adds_row.value("ROLLBACK"), "");
  save7.join();
  ASSERT_TRUE(both) << "v7's save never waited for its adds row";
  ASSERT_EQ(rc6_, 0);
  ASSERT_EQ(rc7_, 0);
  EXPECT_EQ(base(), "1:a,2:x7");
  EXPECT_EQ(view(7), "1:a,2:x7,3:c");
  save_v7_again();
  EXPECT_EQ(base(), "1:x71,2:x7");
}

// v3 and v5 share state 1 and both changed its row 2 (b3 in state 3, b2 in state 2); v4
// has a version of its own of it. v3's save is held by a trigger right after it wrote
// row 2 into the base table, and v5's save runs meanwhile; the trigger lets go once v5's
// save waits. Had v5's save pinned v3's head while v3's save was under way (row 2 still
// state 3's there, and the hide v3's own change, since v3 replaced state 1's version)
// and written row 2 after v3's save ended, v3 would see no row 2 at all.
TEST_F(ConcurrentSaves, SavesOfARowBothChangedInAStateTheyShareRunOneAfterTheOther) {
  update(4, 2, "b4", 0);
  ASSERT_EQ(db_trans_commit(ed_->get()), 0);
  const std::string v3 = view(3), v4 = view(4);
  ASSERT_EQ(v3, "1:a,2:b3,3:c");
  ASSERT_EQ(v4, "1:a4,2:b4,3:c");
  auto holder = hold_writes_of_row_2();
  const DB_LINEAGE_SUBQUERY l3 = lineage(3, 3), l5 = lineage(1, 5);
  std::thread save3([&] { rc6_ = save(other_.get(), 3, l3); });
  const bool held = until([&] { return waiting() == "1"; });
  std::thread save5([&] { rc7_ = save(ed_.get(), 5, l5); });
  const bool both = held && until([&] { return waiting() == "2"; });
  EXPECT_EQ(holder->value("SELECT pg_advisory_unlock(777)::text"), "true");
  save3.join();
  save5.join();
  ASSERT_TRUE(held) << "v3's save never reached the trigger";
  EXPECT_TRUE(both) << "v5's save never waited for v3's";
  ASSERT_EQ(rc6_, 0) << vyr::core::narrow(other_->get()->common.xerr.message);
  ASSERT_EQ(rc7_, 0) << vyr::core::narrow(ed_->get()->common.xerr.message);
  // v5's save came second: its row 2 wins, and state 1's row 4, which v3 deleted and v5
  // never changed, stays deleted.
  EXPECT_EQ(base(), "2:b2,3:c5,5:e5");
  EXPECT_EQ(view(3), v3);
  EXPECT_EQ(view(4), v4);
}

// The row locks are the changed rows' only: v4's save of row 1 ends while v3's save of
// rows 2 and 4 is held. v3's save, which ends last, leaves its version reading the base
// table; v4 keeps its view (row 2 from before v3's save) and v5 its own.
TEST_F(ConcurrentSaves, ASaveOfOtherRowsGoesOnWhileOneIsHeld) {
  auto holder = hold_writes_of_row_2();
  const DB_LINEAGE_SUBQUERY l3 = lineage(3, 3), l4 = lineage(4, 4);
  std::thread save3([&] { rc6_ = save(other_.get(), 3, l3); });
  const bool held = until([&] { return waiting() == "1"; });
  rc7_ = save(ed_.get(), 4, l4);
  const std::string waits = waiting();
  EXPECT_EQ(holder->value("SELECT pg_advisory_unlock(777)::text"), "true");
  save3.join();
  ASSERT_TRUE(held) << "v3's save never reached the trigger";
  EXPECT_EQ(waits, "1") << "v3's save stopped holding its row 2";
  ASSERT_EQ(rc7_, 0) << vyr::core::narrow(ed_->get()->common.xerr.message);
  ASSERT_EQ(rc6_, 0) << vyr::core::narrow(other_->get()->common.xerr.message);
  EXPECT_EQ(base(), "1:a4,2:b3,3:c");
  EXPECT_EQ(view(3), "1:a4,2:b3,3:c");
  EXPECT_EQ(view(4), expected_[4]);
  EXPECT_EQ(view(5), expected_[2]);
}

// A save of more rows than one lock each would allow takes the table's save lock
// exclusive instead: it waits for the save under way (a session holding the lock shared stands
// for it) and keeps every other version's view.
TEST_F(ConcurrentSaves, ASaveOfManyRowsTakesTheTableLockExclusive) {
  ASSERT_EQ(editor_->value("INSERT INTO editor1.a1 (objectid, name, vyr_state_id) SELECT g, 'n' || g, 4 FROM "
                           "generate_series(100, 399) g"),
            "");
  PlainSqlSession holder(db_->name(), "editor1");
  const std::string key = std::to_string(r_.registration_id) + ", -1";
  ASSERT_EQ(holder.value("BEGIN"), "");
  ASSERT_EQ(holder.value("SELECT pg_advisory_xact_lock_shared(" + key + ")::text"), "");
  const DB_LINEAGE_SUBQUERY l4 = lineage(4, 4);
  std::atomic<bool> saved{false};
  std::thread save4([&] {
    rc7_ = save(other_.get(), 4, l4);
    saved = true;
  });
  const std::string table_lock = "SELECT string_agg(mode || ':' || granted, ',' ORDER BY mode) FROM pg_locks WHERE locktype = "
                                 "'advisory' AND classid = " + std::to_string(r_.registration_id) +
                                 " AND objid = 4294967295 AND objsubid = 2";
  const bool waited =
      until([&] { return saved || editor_->value(table_lock) == "ExclusiveLock:false,ShareLock:true"; }) && !saved;
  EXPECT_EQ(holder.value("ROLLBACK"), "");
  save4.join();
  EXPECT_TRUE(waited) << "the save of 300 rows did not wait for the table's save lock";
  ASSERT_EQ(rc7_, 0) << vyr::core::narrow(other_->get()->common.xerr.message);
  EXPECT_EQ(editor_->value("SELECT count(*) FROM editor1.parcels WHERE objectid >= 100"), "300");
  EXPECT_EQ(view(5), expected_[2]);
  EXPECT_EQ(view(3), expected_[3]);
}

// A trim holds the locks of the heads that see its stretch, which a save's pin of such a
// head takes for its two statements: a trim of v3's lineage onto its head waits while a
// pin of that head is under way, and ends once it is done.
TEST_F(TwoSaves, ATrimWaitsForAPinOfAHeadThatSeesItsStretch) {
  auto admin = as_admin();
  ASSERT_EQ(q("INSERT INTO vyr.vyr_states (state_id, owner, creation_time, parent_state_id, lineage_name) VALUES "
              "(8, 'editor1', LOCALTIMESTAMP, 3, 3); INSERT INTO vyr.vyr_state_lineages VALUES (3, 8); "
              "UPDATE vyr.vyr_versions SET state_id = 8 WHERE version_id = 203"),
            "");
  update(8, 3, "c8", 0);
  ASSERT_EQ(db_trans_commit(ed_->get()), 0);
  const std::string key = std::to_string(r_.registration_id) + ", 8";
  PlainSqlSession pin(db_->name(), "editor1");
  ASSERT_EQ(pin.value("SELECT pg_advisory_lock_shared(" + key + ")::text"), "");
  DB_LINEAGE_SUBQUERY k1 = lineage(3, 8, 3), k2 = lineage(3, 8, 3), k3 = lineage(3, 3, 3), k4 = lineage(3, 3, 3);
  const std::u16string plain = u"3";
  std::atomic<bool> trimmed{false};
  int rc = -1;
  std::thread trim([&] {
    rc = DB_registered_table_trim_states(admin->get(), &r_, 8, 3, 0, plain.c_str(), &k1, &k2, &k3, &k4, 1);
    trimmed = true;
  });
  // The administrator's session waits: seen in the lock table, which every role reads.
  const std::string trim_waits = "SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND NOT granted AND "
                                 "database = (SELECT oid FROM pg_database WHERE datname = current_database())";
  const bool waited = until([&] { return trimmed || editor_->value(trim_waits) == "1"; }) && !trimmed;
  EXPECT_EQ(pin.value("SELECT pg_advisory_unlock_shared(" + key + ")::text"), "true");
  trim.join();
  EXPECT_TRUE(waited) << "the trim moved the stretch while a pin of its head was under way";
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(view(8), "1:a,2:b3,3:c8");
}

// A copy the first save kept in state 3, changed in a child state that a trim then
// merges into: the change is the version's own and its save writes it.
TEST_F(VersionTree, ACopyChangedAndTrimmedIsSaved) {
  DB_LINEAGE_SUBQUERY first = lineage(1, 5);
  ASSERT_EQ(DB_registered_table_save_to_base(ed_->get(), &r_, 5, 0, &first, nullptr, 0), 0);
  ASSERT_EQ(db_trans_commit(ed_->get()), 0);
  ASSERT_EQ(q("INSERT INTO vyr.vyr_states (state_id, owner, creation_time, parent_state_id, lineage_name) VALUES "
              "(6, 'editor1', LOCALTIMESTAMP, 3, 3); INSERT INTO vyr.vyr_state_lineages VALUES (3, 6)"),
            "");
  update(6, 3, "c6", 3);
  ASSERT_EQ(db_trans_commit(ed_->get()), 0);
  DB_LINEAGE_SUBQUERY k1 = lineage(3, 6, 3), k2 = lineage(3, 6, 3), k3 = lineage(3, 3, 3), k4 = lineage(3, 3, 3);
  std::u16string plain = u"3";
  ASSERT_EQ(DB_registered_table_trim_states(as_admin()->get(), &r_, 6, 3, 0, plain.c_str(), &k1, &k2, &k3, &k4, 1), 0);
  ASSERT_EQ(q("DELETE FROM vyr.vyr_state_lineages WHERE lineage_id = 3"), "");
  EXPECT_EQ(view(6), "1:a,2:b3,3:c6");
  DB_LINEAGE_SUBQUERY second = lineage(3, 6);
  ASSERT_EQ(DB_registered_table_save_to_base(ed_->get(), &r_, 6, 0, &second, nullptr, 0), 0);
  ASSERT_EQ(db_trans_commit(ed_->get()), 0);
  EXPECT_EQ(editor_->value("SELECT string_agg(objectid || ':' || name, ',' ORDER BY objectid) FROM editor1.parcels"),
            "2:b3,3:c6,5:e5");
}

// v4 changed row 1, which the first save deleted, and never saw rows 4 and 5; v3 shares
// state 1 with the first save, changed row 2 and deleted row 4 made there, and never saw
// row 5.
INSTANTIATE_TEST_SUITE_P(VersionTree, SecondSave,
                         ::testing::Values(std::make_tuple(4, 4, "1:a4,2:b2,3:c5,4:d1,5:e5"),
                                           std::make_tuple(3, 3, "2:b3,3:c5,5:e5")));

TEST_F(VersionTree, SaveToBaseTakesOnlyTheEnginesLineageText) {
  for (const char* text : {"SELECT l.lineage_id FROM vyr.vyr_state_lineages l WHERE l.lineage_name = $1 AND "
                           "l.lineage_id <= $2; DROP TABLE editor1.parcels",
                           "SELECT l.lineage_id FROM vyr.vyr_state_lineages l WHERE l.lineage_name = $1 OR 1 = 1",
                           "SELECT l.lineage_id FROM editor1.parcels l WHERE l.lineage_name = $1",
                           "SELECT l.lineage_id FROM vyr.vyr_state_lineages l WHERE l.lineage_name = $9"}) {
    std::u16string w = from_utf8(text);
    DB_LINEAGE_SUBQUERY lq = lineage(1, 5);
    lq.text = w.data();
    EXPECT_EQ(DB_registered_table_save_to_base(ed_->get(), &r_, 5, 0, &lq, nullptr, 0), QO_SQL_SYNTAX_ERROR) << text;
  }
  EXPECT_EQ(before(), expected_);
}

// Two users edit the table in two versions through the stream exports; each reads only
// its own version's rows.
class VersionedEdits : public VersionTree {
 protected:
  DB_STREAM* stream(Session& s) {
    DB_STREAM_OPTIONS options{};
    options.maxarraysize = 100;
    DB_STREAM_CALLER caller{u"editor1", "7_4"};
    DB_STREAM* out = nullptr;
    EXPECT_EQ(DB_stream_init(&out, s.get(), &caller, &options), 0);
    streams_.push_back(out);
    return out;
  }
  void TearDown() override {
    for (DB_STREAM* s : streams_) {
      DB_stream_close(s, 1, 1);
      DB_stream_free(s);
      s->~DB_STREAM();
      std::free(s);
    }
    streams_.clear();
    other_.reset();
    VersionTree::TearDown();
  }
  static DB_STATE_SELECT state(int64_t lineage, int64_t id) {
    DB_STATE_SELECT ss = {};
    ss.lineage_name = lineage;
    ss.state_id = id;
    return ss;
  }
  int update(DB_STREAM* s, int64_t lineage, int64_t id, const char* where, const char* name) {
    DB_COLUMN_DEF d = {};
    wcopy_utf8(d.name, DB_COLUMN_NAME_LEN, "name");
    d.type = DB_CT_STRING;
    d.size = 20;
    std::u16string w = from_utf8(where), v = from_utf8(name);
    if (int rc = DB_stream_update_state_init(s, &r_, 1, &d, w.c_str())) return rc;
    void* values[] = {v.data()};
    int16_t ind[] = {DB_IND_VALUE};
    DB_STATE_SELECT ss = state(lineage, id);
    return DB_stream_execute_update_state(s, &r_, &ss, ind, values, 0);
  }
  std::vector<DB_STREAM*> streams_;
  std::unique_ptr<Session> other_;
};

TEST_F(VersionedEdits, TwoUsersInTwoVersionsSeeOnlyTheirOwnEdits) {
  ASSERT_EQ(editor_->value("GRANT USAGE ON SCHEMA editor1 TO editor2; GRANT SELECT ON editor1.parcels TO editor2; GRANT SELECT, INSERT, UPDATE, DELETE ON "
                           "editor1.a1, editor1.d1 TO editor2"),
            "");
  other_ = as("editor2");
  DB_STREAM* s5 = stream(*ed_);
  DB_STREAM* s4 = stream(*other_);
  // editor1 in state 5: row 3 is 5's own version (changed in place), row 4 is state 1's
  // (a new version in 5 and a deletes row for 1's).
  EXPECT_EQ(update(s5, 1, 5, "objectid IN (3, 4)", "u5"), 0);
  EXPECT_EQ(editor_->value("SELECT count(*) FROM editor1.a1 WHERE objectid = 3"), "1");
  // editor2 in state 4: the base row 2 gets a version in 4; its own row 1 goes.
  EXPECT_EQ(update(s4, 4, 4, "WHERE name = 'b'", "u4"), 0);
  DB_STATE_SELECT ss4 = state(4, 4), ss5 = state(1, 5);
  EXPECT_EQ(DB_stream_delete_state_where(s4, &r_, u"objectid = 1", &ss4), 0);
  ASSERT_EQ(db_trans_commit(ed_->get()), 0);
  ASSERT_EQ(db_trans_commit(other_->get()), 0);
  EXPECT_EQ(view(5), "2:b2,3:u5,4:u5,5:e5");
  EXPECT_EQ(view(4), "2:u4,3:c");
  EXPECT_EQ(view(3), expected_[3]);
  EXPECT_EQ(view(2), expected_[1]);
  EXPECT_EQ(editor_->value("SELECT string_agg(vyr_deletes_row_id || ':' || vyr_state_id || ':' || deleted_at, ',' "
                           "ORDER BY deleted_at, vyr_deletes_row_id) FROM editor1.d1 WHERE deleted_at IN (4, 5)"),
            "1:0:4,2:0:4,3:0:5,4:1:5,5:2:5");

  // Edits that find nothing, and the row id, which versions share.
  EXPECT_EQ(update(s5, 1, 5, "objectid = 99", "x"), QO_NO_ROWS_UPDATED);
  EXPECT_EQ(DB_stream_delete_state_where(s5, &r_, u"objectid = 1", &ss5), QO_NO_ROWS_DELETED);
  DB_COLUMN_DEF id = {};
  wcopy_utf8(id.name, DB_COLUMN_NAME_LEN, "objectid");
  id.type = DB_CT_INTEGER;
  ASSERT_EQ(DB_stream_update_state_init(s5, &r_, 1, &id, u"objectid = 2"), 0);
  int32_t v = 77;
  void* values[] = {&v};
  int16_t ind[] = {DB_IND_VALUE};
  EXPECT_EQ(DB_stream_execute_update_state(s5, &r_, &ss5, ind, values, 0), QO_MVV_ROWID_UPDATE);
  EXPECT_EQ(DB_stream_update_state_init(s5, &r_, 1, &id, u"objectid = 2; DELETE FROM editor1.a1"),
            QO_SQL_SYNTAX_ERROR);

  // By ids in 5: its own row 5 leaves the adds table, a missing id is no error.
  const int64_t ids[] = {5, 999};
  EXPECT_EQ(DB_stream_delete_state_by_ids(s5, &r_, ids, 2, &ss5), 0);
  EXPECT_EQ(DB_stream_delete_state_by_ids(s5, &r_, ids, 2, &ss5), QO_NO_ROWS_DELETED);
  ASSERT_EQ(db_trans_commit(ed_->get()), 0);
  EXPECT_EQ(view(5), "2:b2,3:u5,4:u5");
  EXPECT_EQ(editor_->value("SELECT count(*) FROM editor1.a1 WHERE objectid = 5 AND vyr_state_id = 5"), "0");
  EXPECT_EQ(view(4), "2:u4,3:c");
}

// A grantee with the engine's grant of UPDATE on the versioned table: its plain SQL
// neither rewrites the base rows every version reads nor takes deletes rows away in a
// state it may edit (4, of editor1's public version), while its edits there through
// the engine go on. The owner's own SQL is not bound.
TEST_F(VersionedEdits, AGranteesPlainSqlLeavesTheBaseAndDeletesTablesAlone) {
  ASSERT_EQ(editor_->value("GRANT USAGE ON SCHEMA editor1 TO editor2"), "");
  ASSERT_EQ(DB_registered_table_grant_access(ed_->get(), &r_, 4, 0, u"editor2"), 0);
  PlainSqlSession grantee(db_->name(), "editor2");
  ASSERT_TRUE(grantee.ok());
  const std::string tables =
      "SELECT (SELECT string_agg(objectid || ':' || coalesce(name, '-'), ',' ORDER BY objectid) FROM editor1.parcels) "
      "|| ' / ' || (SELECT string_agg(vyr_deletes_row_id || ':' || vyr_state_id || ':' || deleted_at, ',' ORDER BY "
      "deleted_at, vyr_deletes_row_id, vyr_state_id) FROM editor1.d1) || ' / ' || (SELECT count(*) FROM editor1.a1)";
  const std::string before_rows = editor_->value(tables);
  struct Probe {
    const char* sql;
    const char* answer;
  } probes[] = {
      {"UPDATE editor1.parcels SET name = 'x'", "ERROR:"},
      {"UPDATE editor1.parcels SET name = 'x' WHERE objectid = 2", "ERROR:"},
      {"DELETE FROM editor1.parcels WHERE objectid = 3", "ERROR:"},
      {"INSERT INTO editor1.parcels (objectid, name) VALUES (9, 'x')", "ERROR:"},
      {"WITH g AS (DELETE FROM editor1.d1 WHERE deleted_at = 4 RETURNING 1) SELECT count(*) FROM g", "0"},
      {"WITH g AS (DELETE FROM editor1.d1 RETURNING 1) SELECT count(*) FROM g", "0"},
      {"WITH g AS (UPDATE editor1.d1 SET vyr_deletes_row_id = 3 WHERE deleted_at = 4 RETURNING 1) "
       "SELECT count(*) FROM g", "0"},
  };
  for (const Probe& p : probes) {
    const std::string got = grantee.value(p.sql);
    EXPECT_EQ(got.substr(0, std::strlen(p.answer)), p.answer) << p.sql << ": " << got;
  }
  EXPECT_EQ(editor_->value(tables), before_rows);
  EXPECT_EQ(before(), expected_);

  other_ = as("editor2");
  DB_STREAM* s4 = stream(*other_);
  EXPECT_EQ(update(s4, 4, 4, "WHERE name = 'b'", "u4"), 0);
  DB_STATE_SELECT ss4 = state(4, 4);
  EXPECT_EQ(DB_stream_delete_state_where(s4, &r_, u"objectid = 1", &ss4), 0);
  // A row the state changed itself changes again in place.
  EXPECT_EQ(update(s4, 4, 4, "objectid = 2", "w4"), 0);
  ASSERT_EQ(db_trans_commit(other_->get()), 0);
  EXPECT_EQ(view(4), "2:w4,3:c");
  EXPECT_EQ(view(5), expected_[2]);
  EXPECT_EQ(editor_->value("UPDATE editor1.parcels SET name = name WHERE objectid = 3"), "");
}

// Values of the row forms: the name, then the row id.
struct NameAndId {
  std::u16string name;
  int32_t id;
  void* values[2];
  int16_t ind[2] = {DB_IND_VALUE, DB_IND_VALUE};
  NameAndId(const char* n, int32_t i) : name(from_utf8(n)), id(i) {
    values[0] = name.data();
    values[1] = &id;
  }
};

std::vector<DB_COLUMN_DEF> name_and_id_defs() {
  std::vector<DB_COLUMN_DEF> d(2);
  wcopy_utf8(d[0].name, DB_COLUMN_NAME_LEN, "name");
  d[0].type = DB_CT_STRING;
  d[0].size = 20;
  wcopy_utf8(d[1].name, DB_COLUMN_NAME_LEN, "objectid");
  d[1].type = DB_CT_INTEGER;
  return d;
}

TEST_F(VersionedEdits, RowFormsChangeTheirOneRowInTheState) {
  DB_STREAM* s = stream(*ed_);
  DB_STATE_SELECT ss5 = state(1, 5);
  std::vector<DB_COLUMN_DEF> defs = name_and_id_defs();
  ASSERT_EQ(DB_stream_update_row_state_init(s, &r_, 2, defs.data()), 0);
  struct Row {
    const char* name;
    int32_t id;
    int rc;
  } rows[] = {
      {"r2", 2, 0},                    // state 2's version: a new one in 5
      {"r3", 3, 0},                    // 5's own version: changed in place
      {"r1", 1, QO_NO_ROWS_UPDATED},   // deleted in the lineage
      {"r9", 99, QO_NO_ROWS_UPDATED},  // no such row
  };
  for (const Row& row : rows) {
    NameAndId v(row.name, row.id);
    EXPECT_EQ(DB_stream_execute_update_state(s, &r_, &ss5, v.ind, v.values, 0), row.rc) << row.id;
  }
  // One given row; all columns are values.
  ASSERT_EQ(DB_stream_set_row_state_init(s, &r_, 1, defs.data(), 4), 0);
  NameAndId v("s4", 0);
  EXPECT_EQ(DB_stream_execute_update_state(s, &r_, &ss5, v.ind, v.values, 0), 0);
  ASSERT_EQ(DB_stream_set_row_state_init(s, &r_, 1, defs.data(), 1), 0);
  EXPECT_EQ(DB_stream_execute_update_state(s, &r_, &ss5, v.ind, v.values, 0), QO_NO_ROWS_UPDATED);
  // The row id is the key of the row forms, never a value they write.
  std::vector<DB_COLUMN_DEF> id_only(defs.begin() + 1, defs.end());
  ASSERT_EQ(DB_stream_set_row_state_init(s, &r_, 1, id_only.data(), 4), 0);
  EXPECT_EQ(DB_stream_execute_update_state(s, &r_, &ss5, v.ind + 1, v.values + 1, 0), QO_MVV_ROWID_UPDATE);
  ASSERT_EQ(db_trans_commit(ed_->get()), 0);

  EXPECT_EQ(view(5), "2:r2,3:r3,4:s4,5:e5");
  EXPECT_EQ(editor_->value("SELECT string_agg(objectid || ':' || name || ':' || vyr_state_id, ',' ORDER BY objectid) "
                           "FROM editor1.a1 WHERE vyr_state_id = 5"),
            "2:r2:5,3:r3:5,4:s4:5,5:e5:5");
  EXPECT_EQ(editor_->value("SELECT string_agg(vyr_deletes_row_id || ':' || vyr_state_id, ',' ORDER BY "
                           "vyr_deletes_row_id) FROM editor1.d1 WHERE deleted_at = 5"),
            "2:2,3:0,4:1,5:2");
  EXPECT_EQ(view(2), expected_[1]);
  EXPECT_EQ(view(3), expected_[3]);
  EXPECT_EQ(view(4), expected_[4]);
}

// Shapes written in a state: a base row updated by row id and an adds row by a WHERE
// text get the new shape in the state's version only; the base table and another
// version keep what they had.
// A versioned update of a row with a raster reads the raster id the state's version sees:
// its own row version, the base row, or none for a row the version never saw.
TEST_F(VersionedEdits, RasterIdOfTheRowIsTheOneTheVersionSees) {
  ASSERT_EQ(editor_->value("ALTER TABLE editor1.parcels ADD img integer; ALTER TABLE editor1.a1 ADD img integer; "
                           "UPDATE editor1.parcels SET img = objectid * 10; "
                           "UPDATE editor1.a1 SET img = objectid * 100 + vyr_state_id"),
            "");
  DB_REGINFO raster_reg = r_;
  raster_reg.object_flags |= DB_REG_RASTER;
  DB_COLUMN_DEF d = {};
  wcopy_utf8(d.name, DB_COLUMN_NAME_LEN, "name");
  d.type = DB_CT_STRING;
  d.size = 20;
  struct Case {
    int64_t lineage, state;
    const char* where;  // null: the row-id form, the row id passed as the row value
    int64_t row;
    int rc;
    int32_t raster_id;
  };
  const Case cases[] = {
      {1, 5, "objectid = 3", 0, 0, 305},  // state 5's own version of row 3
      {4, 4, "objectid = 3", 0, 0, 30},   // v4 reads the base row
      {4, 4, "objectid = 5", 0, 0, 0},    // v4 never saw row 5
      {1, 5, nullptr, 5, 0, 505},
      {1, 5, "objectid > 1", 0, QO_FUNCTION_NOT_SUPPORTED, 0},  // not one row
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.state) + (c.where ? std::string(" ") + c.where : " by row id"));
    DB_STREAM* s = stream(*ed_);
    // The stream's raster column, as a query or insert set-up finds it.
    PgStreamRaster& raster = db_stream_raster(s);
    raster.column.rastercolumn_id = 9;
    wcopy_utf8(raster.column.column_name, QO_RASTERCOLUMN_NAME_LEN, "img");
    std::u16string w = from_utf8(c.where ? c.where : "");
    ASSERT_EQ(c.where ? DB_stream_update_state_init(s, &raster_reg, 1, &d, w.c_str())
                      : DB_stream_update_row_state_init(s, &raster_reg, 1, &d),
              0);
    DB_STATE_SELECT ss = state(c.lineage, c.state);
    int32_t raster_id = -1, bands = -1;
    EXPECT_EQ(DB_stream_query_raster_id(s, &raster_reg, &ss, nullptr, &c.row, c.where ? 0 : 1, &raster_id, &bands,
                                        nullptr),
              c.rc);
    EXPECT_EQ(raster_id, c.raster_id);
    EXPECT_EQ(bands, 0);
  }
}

TEST_F(VersionedEdits, ShapesUpdatedInAStateStayInItsVersion) {
  ASSERT_EQ(editor_->value("ALTER TABLE editor1.parcels ADD COLUMN shape public.geometry; ALTER TABLE editor1.a1 ADD "
                           "COLUMN shape public.geometry; UPDATE editor1.parcels SET shape = "
                           "ST_SetSRID(ST_MakePoint(objectid, objectid), 4326); UPDATE editor1.a1 SET shape = "
                           "ST_SetSRID(ST_MakePoint(objectid + 100, 0), 4326)"),
            "");
  KxCoordRef* ref = nullptr;
  ASSERT_EQ(KxCoordRefCreate(&ref), 0);
  ASSERT_EQ(KxCoordRefSetOriginsUnits(ref, -10000, -10000, 1000, 0, 1000, 0, 1000), 0);
  ref->srid = 4326;
  QO_LAYER layer{};
  layer.layer_id = 7;
  layer.eflags = PG_STORAGE_POSTGIS | KX_TYPE_POINT_FLAG | KX_TYPE_AREA_FLAG;
  wcopy_utf8(layer.owner, QO_LAYER_NAME_LEN, "editor1");
  wcopy_utf8(layer.table_name, QO_LAYER_TABLE_LEN, "parcels");
  wcopy_utf8(layer.spatial_column, QO_LAYER_NAME_LEN, "shape");
  layer.coordref = ref;
  auto make = [&](const char* wkt) {
    KxShape sh = nullptr;
    EXPECT_EQ(KxShapeCreate(ref, &sh), 0);
    int32_t kind = 0;
    EXPECT_EQ(KxShapeFromText(0, wkt, &kind, sh), 0);
    EXPECT_EQ(KxsNvelop(sh), 0);
    return sh;
  };
  // What the version at a state sees of the shapes, by the lineage table.
  auto shapes = [&](int64_t state) {
    std::string l = "SELECT lineage_id FROM vyr.vyr_state_lineages WHERE lineage_name = (SELECT lineage_name FROM "
                    "vyr.vyr_states WHERE state_id = " + std::to_string(state) + ") AND lineage_id <= " +
                    std::to_string(state);
    return editor_->value("SELECT string_agg(objectid || ':' || coalesce(ST_AsText(shape), '-'), ',' ORDER BY objectid) "
             "FROM (SELECT objectid, shape FROM editor1.parcels b WHERE NOT EXISTS (SELECT 1 FROM editor1.d1 d WHERE "
             "d.vyr_deletes_row_id = b.objectid AND d.deleted_at IN (" + l + ")) UNION ALL SELECT objectid, shape "
             "FROM editor1.a1 a WHERE a.vyr_state_id IN (" + l + ") AND NOT EXISTS (SELECT 1 FROM editor1.d1 d "
             "WHERE d.vyr_deletes_row_id = a.objectid AND d.vyr_state_id = a.vyr_state_id AND d.deleted_at IN (" +
             l + "))) v");
  };
  ASSERT_EQ(shapes(4), "1:POINT(101 0),2:POINT(2 2),3:POINT(3 3)");
  const std::string state3 = shapes(3);

  DB_STREAM* s4 = stream(*ed_);
  s4->common.layer = &layer;
  DB_COLUMN_DEF defs[2] = {};
  wcopy_utf8(defs[0].name, DB_COLUMN_NAME_LEN, "shape");
  defs[0].type = DB_CT_SHAPE;
  wcopy_utf8(defs[1].name, DB_COLUMN_NAME_LEN, "objectid");
  defs[1].type = DB_CT_INTEGER;
  defs[1].size = 4;
  DB_STATE_SELECT ss4 = state(4, 4);
  // The base row 2 by its row id: a new version in state 4.
  KxShape p = make("POINT (20 21)"), a = make("POINT (5 6)");
  ASSERT_EQ(DB_stream_update_row_state_init(s4, &r_, 2, defs), 0);
  int32_t id = 2;
  void* row[] = {p, &id};
  int16_t ind[] = {DB_IND_VALUE, DB_IND_VALUE};
  EXPECT_EQ(DB_stream_execute_update_state(s4, &r_, &ss4, ind, row, 0), 0);
  // State 4's own row 1 by a WHERE text: changed in place.
  ASSERT_EQ(DB_stream_update_state_init(s4, &r_, 1, defs, u"objectid = 1"), 0);
  void* where_row[] = {a};
  EXPECT_EQ(DB_stream_execute_update_state(s4, &r_, &ss4, ind, where_row, 0), 0);
  ASSERT_EQ(db_trans_commit(ed_->get()), 0);

  EXPECT_EQ(shapes(4), "1:POINT(5 6),2:POINT(20 21),3:POINT(3 3)");
  EXPECT_EQ(editor_->value("SELECT string_agg(objectid || ':' || ST_AsText(shape), ',' ORDER BY objectid) FROM "
                           "editor1.parcels"),
            "1:POINT(1 1),2:POINT(2 2),3:POINT(3 3)");
  EXPECT_EQ(shapes(3), state3);
  EXPECT_EQ(editor_->value("SELECT count(*) FROM editor1.a1 WHERE vyr_state_id = 4"), "2");
  KxShapeFree(p);
  KxShapeFree(a);
  KxCoordRefFree(ref);
}

TEST_F(VersionedEdits, OrderedUpdatesTakeTheListedRowsInSequence) {
  DB_STREAM* s = stream(*ed_);
  DB_STATE_SELECT ss5 = state(1, 5);
  std::vector<DB_COLUMN_DEF> defs = name_and_id_defs();
  // Short lists and lists beyond one slice: state 5 holds rows 2 to 5 of them.
  std::vector<int64_t> short_list = {5, 2, 4, 1}, long_list;
  for (int64_t id = 200; id >= 1; --id) long_list.push_back(id);
  for (const std::vector<int64_t>* ids : {&short_list, &long_list}) {
    ASSERT_EQ(DB_stream_update_ordered_state_init(s, &r_, ids->data(), int32_t(ids->size()), 2, defs.data(), &ss5),
              0);
    // The next row is 3 (long list) or 4 (short list): a call for 5 takes it and fails;
    // the next call gets the row after it.
    NameAndId first("o2", 2), skip("o5", 5), v4("o", 4), v5("o", 5);
    EXPECT_EQ(DB_stream_execute_update_state(s, &r_, &ss5, first.ind, first.values, 0), 0);
    EXPECT_EQ(DB_stream_execute_update_state(s, &r_, &ss5, skip.ind, skip.values, 0), QO_ROW_OUT_OF_SEQUENCE);
    if (ids == &long_list) {
      EXPECT_EQ(DB_stream_execute_update_state(s, &r_, &ss5, v4.ind, v4.values, 0), 0);
    }
    EXPECT_EQ(DB_stream_execute_update_state(s, &r_, &ss5, v5.ind, v5.values, 0), 0);
    NameAndId past("o6", 6);
    EXPECT_EQ(DB_stream_execute_update_state(s, &r_, &ss5, past.ind, past.values, 0), QO_ROW_NOEXIST);
  }
  ASSERT_EQ(db_trans_commit(ed_->get()), 0);
  EXPECT_EQ(view(5), "2:o2,3:c5,4:o,5:o");
  EXPECT_EQ(editor_->value("SELECT string_agg(objectid::text, ',' ORDER BY objectid) FROM editor1.a1 WHERE "
                           "vyr_state_id = 5"),
            "2,3,4,5");
  EXPECT_EQ(view(3), expected_[3]);
  EXPECT_EQ(view(4), expected_[4]);
}

// Conditions written against the table read the version's view; markers of their own
// are refused, since the statement's values would take their places.
TEST_F(VersionedEdits, ConditionsNameTheTableAndCarryNoMarkers) {
  DB_STREAM* s = stream(*ed_);
  struct Case {
    const char* where;
    int rc;
  } cases[] = {
      {"editor1.parcels.name = 'b2'", 0},
      {"PARCELS.objectid = 3 AND name <> 'parcels.name $1'", 0},
      {"objectid = $1", QO_SQL_SYNTAX_ERROR},
      {"objectid = ?", QO_SQL_SYNTAX_ERROR},
  };
  for (const Case& c : cases) EXPECT_EQ(update(s, 1, 5, c.where, "q"), c.rc) << c.where;
  DB_STATE_SELECT ss5 = state(1, 5);
  EXPECT_EQ(DB_stream_delete_state_where(s, &r_, u"editor1.parcels.objectid = 5", &ss5), 0);
  EXPECT_EQ(DB_stream_delete_state_where(s, &r_, u"objectid = $2", &ss5), QO_SQL_SYNTAX_ERROR);
  ASSERT_EQ(db_trans_commit(ed_->get()), 0);
  EXPECT_EQ(view(5), "2:q,3:q,4:d1");
  EXPECT_EQ(view(2), expected_[1]);
}

// Two users edit in two versions; saving one version and trimming the other's lineage
// leave what every remaining state sees as it was.
TEST_F(VersionedEdits, SaveAndTrimAfterTwoUsersEditKeepEveryVersion) {
  ASSERT_EQ(editor_->value("GRANT USAGE ON SCHEMA editor1 TO editor2; GRANT SELECT ON editor1.parcels TO editor2; "
                           "GRANT SELECT, INSERT, UPDATE, DELETE ON editor1.a1, editor1.d1 TO editor2"),
            "");
  other_ = as("editor2");
  DB_STREAM* s5 = stream(*ed_);
  DB_STREAM* s4 = stream(*other_);
  DB_STATE_SELECT ss4 = state(4, 4), ss5 = state(1, 5);
  std::vector<DB_COLUMN_DEF> defs = name_and_id_defs();
  EXPECT_EQ(update(s5, 1, 5, "objectid = 2", "u5"), 0);
  ASSERT_EQ(DB_stream_update_row_state_init(s4, &r_, 2, defs.data()), 0);
  NameAndId v("u4", 3);
  EXPECT_EQ(DB_stream_execute_update_state(s4, &r_, &ss4, v.ind, v.values, 0), 0);
  // Neither sees the other's open edits.
  EXPECT_EQ(update(s4, 4, 4, "name = 'u5'", "x"), QO_NO_ROWS_UPDATED);
  EXPECT_EQ(update(s5, 1, 5, "name = 'u4'", "x"), QO_NO_ROWS_UPDATED);
  const int64_t gone4[] = {2}, gone5[] = {4};
  EXPECT_EQ(DB_stream_delete_state_by_ids(s4, &r_, gone4, 1, &ss4), 0);
  EXPECT_EQ(DB_stream_delete_state_by_ids(s5, &r_, gone5, 1, &ss5), 0);
  ASSERT_EQ(db_trans_commit(ed_->get()), 0);
  ASSERT_EQ(db_trans_commit(other_->get()), 0);
  // Committed, still apart.
  EXPECT_EQ(update(s4, 4, 4, "name = 'u5'", "x"), QO_NO_ROWS_UPDATED);
  ASSERT_EQ(db_trans_commit(other_->get()), 0);
  const std::vector<std::string> seen = {view(5), view(3), view(4), view(2)};
  EXPECT_EQ(seen[0], "2:u5,3:c5,5:e5");
  EXPECT_EQ(seen[2], "1:a4,3:u4");
  EXPECT_EQ(seen[1], expected_[3]);
  EXPECT_EQ(seen[3], expected_[1]);

  DB_LINEAGE_SUBQUERY lq = lineage(4, 4);
  ASSERT_EQ(DB_registered_table_save_to_base(ed_->get(), &r_, 4, 0, &lq, nullptr, 0), 0);
  ASSERT_EQ(db_trans_commit(ed_->get()), 0);
  EXPECT_EQ(editor_->value("SELECT string_agg(objectid || ':' || name, ',' ORDER BY objectid) FROM editor1.parcels"),
            seen[2]);
  // The versions' states see what they saw.
  EXPECT_EQ((std::vector<std::string>{view(5), view(3), view(4)}), std::vector<std::string>(seen.begin(), seen.begin() + 3));

  DB_LINEAGE_SUBQUERY k1 = lineage(1, 5, 2), k2 = lineage(1, 5, 2), k3 = lineage(1, 2, 2), k4 = lineage(1, 2, 2);
  std::u16string plain = u"2";
  ASSERT_EQ(DB_registered_table_trim_states(as_admin()->get(), &r_, 5, 2, 0, plain.c_str(), &k1, &k2, &k3, &k4, 1), 0)
      << vyr::core::narrow(ed_->get()->common.xerr.message);
  ASSERT_EQ(q("DELETE FROM vyr.vyr_state_lineages WHERE lineage_id = 2"), "");
  EXPECT_EQ(view(5), seen[0]);
  EXPECT_EQ(view(3), seen[1]);
  EXPECT_EQ(view(4), seen[2]);
}

// Trims state 2 onto 5 (stretch 2..5): every remaining state sees what it saw.
class Trim : public VersionTree {
 protected:
  void trim(bool bound) {
    DB_LINEAGE_SUBQUERY k1 = lineage(1, 5, 2), k2 = lineage(1, 5, 2);
    DB_LINEAGE_SUBQUERY k3 = lineage(1, 2, 2), k4 = lineage(1, 2, 2);
    std::u16string plain = u"2";
    if (!bound) {
      k3.bind = k4.bind = 0;
      k3.text = k4.text = plain.data();
    }
    ASSERT_EQ(DB_registered_table_trim_states(as_admin()->get(), &r_, 5, 2, 0, plain.c_str(), &k1, &k2, &k3, &k4, 1), 0);
    // The state code takes the trimmed state out of the tree.
    ASSERT_EQ(q("DELETE FROM vyr.vyr_state_lineages WHERE lineage_id = 2"), "");
    EXPECT_EQ(view(5), expected_[2]);
    EXPECT_EQ(view(3), expected_[3]);
    EXPECT_EQ(view(4), expected_[4]);
    EXPECT_EQ(editor_->value("SELECT count(*) FROM editor1.a1 WHERE vyr_state_id = 2"), "0");
    EXPECT_EQ(editor_->value("SELECT count(*) FROM editor1.d1 WHERE vyr_state_id = 2 OR deleted_at = 2"), "0");
  }
};

TEST_F(Trim, TrimmedStatesAsAPlainList) { trim(false); }
TEST_F(Trim, TrimmedStatesAsALineage) { trim(true); }

}  // namespace
}  // namespace vyr::pg::testing
