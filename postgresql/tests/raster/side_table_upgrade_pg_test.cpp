// The instance upgrade over columns an older release made: raster and XML side tables
// without row policies get them, a view's raster side views that are updatable become
// read-only; the admin leaves the tables it may not alter (another user's) as they are
// and names them, their owner's schema upgrade changes them; a second run changes
// nothing. After it, editor2's writes with table grants on editor1's protected rows are
// refused.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "editor_registry.h"
#include "instance/pg_upgrade.h"
#include "layers/pg_layer_cache.h"
#include "instance/pg_backend_services.h"
#include "raster_store/pg_raster_store.h"
#include "registry/pg_registration.h"
#include "statement/pg_names.h"
#include "statement/pg_session.h"
#include "statement/pg_trans.h"
#include "vyr/backend_api.h"
#include "xml/pg_xml.h"

namespace vyr::pg::testing {
namespace {

// Checks that an instance upgrade gives raster and XML side tables their protection back, and that
// the protection then holds against another user's writes. SetUp builds, as editor1, a table with
// raster column 5, a view with raster column 6 and XML column 3, each with its side tables or
// views, and fills them with one set of rows in state 30 and one in state 0. The tests weaken that
// protection, run upgrade() and compare protection() strings taken before and after. Library calls
// go through inst_ and plain SQL through editor_, so work done on inst_ has to be committed before
// the SQL side can see it.
class SideTableUpgrade : public EditorRegistry {
 protected:
  void SetUp() override {
    EditorRegistry::SetUp();
    // editor1's versioned images, its adds table holding raster 1 and document 1 in state
    // 30 (editor1's, in no public version), and raster 2 and document 2 in DEFAULT's.
    ASSERT_EQ(ed("CREATE TABLE editor1.images (objectid integer, doc integer); CREATE TABLE editor1.a7 (objectid "
                 "integer, doc integer, img integer, vyr_state_id bigint)"),
              "");
    reg(7, "images", 8);
    ed_ = std::make_unique<Session>(db_->name(), "editor1", editor_password().c_str());
    ASSERT_TRUE(ed_->ok());
    inst_ = ed_->get();
    inst_->open.system_tables = 1;
    db_instance_set_session_user(inst_, u"editor1");
    ASSERT_EQ(give_drawn_id(db_->name(), "editor1", 12, inst_->vyr_id), "");
    db_backend_services_install(inst_);
    ASSERT_EQ(db_layer_cache_init(inst_, 0), 0);
    // The hook is a lambda without captures, so it reaches the fixture, and through it inst_, by
    // the context pointer. The context must therefore be this very fixture type.
    inst_->common.hooks.server_context = this;
    inst_->common.hooks.registration_by_name_hook = [](void* ctx, const VYRWCHAR* table, DB_REGINFO* out) {
      return db_registry_get_by_name(static_cast<SideTableUpgrade*>(ctx)->inst_, table, out);
    };

    QO_RASTERCOLUMN c = {};
    // The fourth byte copied is the literal's terminating null.
    std::memcpy(c.tag, "RaC", 4);
    c.rastercolumn_id = 5;
    wcopy_utf8(c.table_name, QO_RASTERCOLUMN_TABLE_LEN, "editor1.images");
    wcopy_utf8(c.column_name, QO_RASTERCOLUMN_NAME_LEN, "img");
    c.minimum_id = 1;
    ASSERT_EQ(DB_rastercolumn_verify_table(inst_, &c), 0) << db_utf8(inst_->common.xerr.message);
    // The id is fixed instead of drawn because the SQL below spells it out: column 5 has its rows
    // in vyr_ras_5, vyr_bnd_5, vyr_aux_5 and vyr_blk_5.
    ASSERT_EQ(give_drawn_id(db_->name(), "editor1", 7, 5), "");
    ASSERT_EQ(DB_sp_rastercolumn_def_insert(inst_, &c), 0) << db_utf8(inst_->common.xerr.message);
    ASSERT_EQ(DB_rastercolumn_create_tables(inst_, &c), 0) << db_utf8(inst_->common.xerr.message);
    // The raster column of a view over images, with its side views.
    ASSERT_EQ(ed("ALTER TABLE editor1.images ADD img integer; CREATE VIEW editor1.images_v AS SELECT objectid, img "
                 "FROM editor1.images"),
              "");
    // Starting from a copy keeps what the verification left in c. Only the id, the table, the base
    // column and the view flag change, and the flag is or-ed in so that bits already set stay.
    QO_RASTERCOLUMN v = c;
    v.rastercolumn_id = 6;
    wcopy_utf8(v.table_name, QO_RASTERCOLUMN_TABLE_LEN, "images_v");
    v.base_rastercolumn_id = 5;
    v.rastercolumn_mask |= QO_RASTERCOLUMN_OF_VIEW;
    ASSERT_EQ(give_drawn_id(db_->name(), "editor1", 7, 6), "");
    ASSERT_EQ(DB_sp_rastercolumn_def_insert(inst_, &v), 0) << db_utf8(inst_->common.xerr.message);
    ASSERT_EQ(DB_rastercolumn_create_views(inst_, &v), 0) << db_utf8(inst_->common.xerr.message);
    // Until this commit the side tables and views exist only inside inst_'s transaction, and the
    // inserts and grants sent through editor_ would not find them.
    ASSERT_EQ(DB_trans_def_commit(inst_), 0);

    // An XML column's document and index-values tables, as its creation makes them.
    ASSERT_EQ(q("INSERT INTO vyr.vyr_xml_columns (column_id, registration_id, column_name, xflags) VALUES (3, 7, "
                "'doc', 0); INSERT INTO vyr.vyr_states (state_id, owner, creation_time, parent_state_id, "
                "lineage_name) VALUES (30, 'editor1', LOCALTIMESTAMP, 0, 30); INSERT INTO vyr.vyr_state_lineages "
                "VALUES (30, 0), (30, 30)"),
              "");
    // The index table refers to the document table, so the document table is created first and its
    // rows are inserted first below.
    ASSERT_EQ(ed("CREATE TABLE editor1.vyr_xml_doc3 (vyr_xml_id integer PRIMARY KEY, doc_property integer, xml_doc "
                 "text NOT NULL, xml_doc_val text); CREATE TABLE editor1.vyr_xml_idx3 (vyr_xml_id integer "
                 "REFERENCES editor1.vyr_xml_doc3, tag_id integer, text_tag text)"),
              "");
    DB_REGINFO r{};
    ASSERT_EQ(db_registry_get_by_name(inst_, u"editor1.images", &r), 0);
    for (const char* t : {"editor1.vyr_xml_doc3", "editor1.vyr_xml_idx3"})
      ASSERT_EQ(db_xml_side_table_policies(inst_, r, 3, t), 0) << t;
    // Creating a policy locks its table until the transaction ends, so without this commit the
    // inserts on the other connection would wait.
    ASSERT_EQ(db_trans_commit(inst_), 0);

    // The rows hang together by id: raster 1 has band 11, with a tile and an auxiliary object, and
    // raster 2 has band 21, with a tile. The rows of a7 tie raster 1 and document 1 to state 30,
    // and raster 2 and document 2 to state 0.
    ASSERT_EQ(ed("INSERT INTO editor1.vyr_ras_5 VALUES (1, NULL, 'kept'), (2, NULL, 'free'); INSERT INTO "
                 "editor1.vyr_bnd_5 VALUES (11, 1, 1, 'b', 0, 8, 8, 1, 4, 4, 0, 0, 0, 0, 8, 8, 1, 1), (21, 1, 2, "
                 "'b', 0, 8, 8, 1, 4, 4, 0, 0, 0, 0, 8, 8, 1, 1); INSERT INTO editor1.vyr_blk_5 VALUES (11, 0, 0, 0, "
                 "'\\x01'), (21, 0, 0, 0, '\\x01'); INSERT INTO editor1.vyr_aux_5 VALUES (11, 1, '\\x02'); INSERT "
                 "INTO editor1.vyr_xml_doc3 VALUES (1, 0, '<a>kept</a>', 'kept'), (2, 0, '<a>free</a>', 'free'); "
                 "INSERT INTO editor1.vyr_xml_idx3 VALUES (1, 1, 'kept'); INSERT INTO editor1.a7 VALUES (1, 1, 1, "
                 "30), (2, 2, 2, 0); GRANT USAGE ON SCHEMA editor1 TO editor2"),
              "");
    // With full table grants in place, a write that fails later is stopped by a row policy or a
    // read-only view and not by a missing privilege.
    for (const std::string& t : tables())
      ASSERT_EQ(ed("GRANT SELECT, INSERT, UPDATE, DELETE ON " + t + " TO editor2"), "") << t;
    ASSERT_EQ(ed("GRANT SELECT, UPDATE ON editor1.a7 TO editor2"), "");
  }
  void TearDown() override {
    // The order is SetUp's reversed: the cache hangs on inst_, which ed_ owns, and the base
    // fixture, set up first, goes last. After the reset inst_ must not be used.
    db_layer_cache_free(inst_);
    ed_.reset();
    EditorRegistry::TearDown();
  }

  // Runs SQL as editor1. A statement that succeeds without returning a value gives an empty
  // string, which is why the set-up steps compare with "".
  std::string ed(const std::string& sql) { return editor_->value(sql); }
  // The last character of a name tells its kind: 6 is a view over the table ending in 5, the rest
  // are tables. The helpers branch on it, and the order here is the order of the parts in
  // protection()'s string.
  static std::vector<std::string> tables() {
    return {"editor1.vyr_ras_5", "editor1.vyr_bnd_5", "editor1.vyr_aux_5", "editor1.vyr_blk_5",
            "editor1.vyr_ras_6", "editor1.vyr_bnd_6", "editor1.vyr_aux_6", "editor1.vyr_blk_6",
            "editor1.vyr_xml_doc3", "editor1.vyr_xml_idx3"};
  }
  // The form an older release left: side tables without row policies, side views that a
  // write goes through.
  void make_older() {
    for (const std::string& t : tables()) {
      const std::string n = t.substr(t.find('.') + 1);
      if (n.back() == '6') {
        // For example, editor1.vyr_ras_6 becomes a plain SELECT * over editor1.vyr_ras_5.
        // PostgreSQL lets writes pass through such a simple one-table view, and replacing the view
        // instead of dropping it keeps its grants.
        const std::string base = t.substr(0, t.size() - 1) + "5";
        ASSERT_EQ(ed("CREATE OR REPLACE VIEW " + t + " AS SELECT * FROM " + base), "") << t;
      } else {
        // The loop reads the policy names from the catalog, so none need be known here. Row
        // security is switched off as well, because a table that has it on without any policy
        // denies other users every row.
        ASSERT_EQ(ed("DO $$ DECLARE p record; BEGIN FOR p IN SELECT policyname FROM pg_policies WHERE schemaname = "
                     "'editor1' AND tablename = '" + n + "' LOOP EXECUTE format('DROP POLICY %I ON " + t +
                     "', p.policyname); END LOOP; END $$; ALTER TABLE " + t + " DISABLE ROW LEVEL SECURITY"),
                  "")
            << t;
      }
    }
  }
  // Per side table: the policies it has, or for a view whether a write may go through.
  std::string protection() {
    // A table's part reads like "vyr_ras_5:t/4", row security on with four policies. A view is
    // read-only when the mask of writes it accepts is 0; the false argument leaves triggers out of
    // account. Each part ends in a space, the last one too.
    std::string out;
    for (const std::string& t : tables()) {
      const std::string n = t.substr(t.find('.') + 1);
      out += n + ":" +
             (n.back() == '6'
                  ? ed("SELECT CASE WHEN pg_relation_is_updatable('" + t + "'::regclass, false) = 0 THEN 'read-only' "
                       "ELSE 'updatable' END")
                  : ed("SELECT CASE WHEN relrowsecurity THEN 't' ELSE 'f' END || '/' || (SELECT count(*) FROM pg_policies WHERE schemaname = "
                       "'editor1' AND tablename = '" + n + "') FROM pg_class WHERE oid = '" + t + "'::regclass")) +
             " ";
    }
    return out;
  }
  int upgrade(DB_INSTANCE* inst, int32_t whole_instance) {
    RELEASE_RECORD old{};
    // The instance is presented to the upgrade as release 10.3.
    old.major = 10, old.minor = 3, old.release = 103005;
    int rc = db_instance_upgrade(inst, whole_instance, &old, inst->common.log);
    // The commit comes before the result is returned, so that protection(), on its other
    // connection, sees the changes and does not wait on their locks.
    EXPECT_EQ(db_trans_commit(inst), 0);
    return rc;
  }
  // editor2's writes on editor1's rows in state 30: each is refused or changes nothing.
  void expect_writes_refused() {
    PlainSqlSession editor2(db_->name(), "editor2");
    ASSERT_TRUE(editor2.ok());
    // Builds one query that joins the sorted rows of all the tables into a single string. Views
    // are skipped since they only show the tables' rows. An empty table would turn the whole
    // string null, so SetUp puts at least one row in each.
    std::string rows = "SELECT ''";
    for (const std::string& t : tables())
      if (t.back() != '6') rows += " || '|' || (SELECT string_agg(x::text, ',' ORDER BY x::text) FROM " + t + " x)";
    const std::string before = ed(rows);
    // Wraps an UPDATE or DELETE so that its answer is the number of rows it touched, "0" when the
    // policies hide the row from it.
    const auto changed = [](const std::string& sql) {
      return "WITH w AS (" + sql + " RETURNING 1) SELECT count(*) FROM w";
    };
    // The expected answers follow PostgreSQL's rules: an UPDATE or DELETE passes over rows a
    // policy hides and reports 0, while an INSERT that fails a policy's check, or a write to a
    // view that takes none, raises an error.
    const struct {
      const char* what;
      std::string sql;
      const char* answer;
    } writes[] = {
        {"raster row", changed("UPDATE editor1.vyr_ras_5 SET description = 'tampered' WHERE raster_id = 1"), "0"},
        {"band", changed("DELETE FROM editor1.vyr_bnd_5 WHERE raster_id = 1"), "0"},
        {"tile", changed("UPDATE editor1.vyr_blk_5 SET block_data = '\\x00' WHERE rasterband_id = 11"), "0"},
        {"auxiliary object", "INSERT INTO editor1.vyr_aux_5 VALUES (11, 2, '\\x03')", "ERROR:"},
        {"raster row through the view", "UPDATE editor1.vyr_ras_6 SET description = 'tampered'", "ERROR:"},
        {"tile through the view", "DELETE FROM editor1.vyr_blk_6", "ERROR:"},
        {"document", changed("UPDATE editor1.vyr_xml_doc3 SET xml_doc_val = 'tampered' WHERE vyr_xml_id = 1"), "0"},
        {"index value", "INSERT INTO editor1.vyr_xml_idx3 VALUES (1, 2, 'tampered')", "ERROR:"},
    };
    for (const auto& w : writes) {
      SCOPED_TRACE(w.what);
      const std::string got = editor2.value(w.sql);
      // Only the beginning is compared, as long as the expected answer, so the wording after
      // "ERROR:" does not matter.
      EXPECT_EQ(w.answer, got.substr(0, std::string(w.answer).size())) << got;
      EXPECT_EQ(before, ed(rows));
    }
    // Rows of an editable state stay writable for the grantee.
    EXPECT_EQ("1", editor2.value(changed("UPDATE editor1.vyr_ras_5 SET description = 'free' WHERE raster_id = 2")));
    // Raster 2 and document 2 already hold 'free', so these updates count one row each and leave
    // the contents as they were.
    EXPECT_EQ("1", editor2.value(changed("UPDATE editor1.vyr_xml_doc3 SET xml_doc_val = 'free' WHERE vyr_xml_id = 2")));
  }

  // Owns the instance that inst_ points to.
  std::unique_ptr<Session> ed_;
  DB_INSTANCE* inst_ = nullptr;
};

TEST_F(SideTableUpgrade, OlderColumnsGetTheirRowPoliciesFromTheirOwnersUpgrade) {
  const std::string made = protection();
  EXPECT_EQ(made,
            "vyr_ras_5:t/4 vyr_bnd_5:t/4 vyr_aux_5:t/4 vyr_blk_5:t/4 vyr_ras_6:read-only vyr_bnd_6:read-only "
            "vyr_aux_6:read-only vyr_blk_6:read-only vyr_xml_doc3:t/4 vyr_xml_idx3:t/4 ");
  // An ASSERT inside a helper only leaves that helper; this wrapper ends the test as well.
  ASSERT_NO_FATAL_FAILURE(make_older());
  const std::string older = protection();
  ASSERT_EQ(older,
            "vyr_ras_5:f/0 vyr_bnd_5:f/0 vyr_aux_5:f/0 vyr_blk_5:f/0 vyr_ras_6:updatable vyr_bnd_6:updatable "
            "vyr_aux_6:updatable vyr_blk_6:updatable vyr_xml_doc3:f/0 vyr_xml_idx3:f/0 ");

  // The admin may not alter editor1's tables: it names each and goes on.
  Session admin(db_->name());
  ASSERT_TRUE(admin.ok());
  admin.get()->open.system_tables = 1;
  db_instance_set_session_user(admin.get(), u"vyr");
  // The upgrade still reports success although it could alter none of the tables.
  EXPECT_EQ(upgrade(admin.get(), 1), 0);
  EXPECT_EQ(older, protection());
  std::vector<std::string> lines = admin.log_lines({"Side table", "brought up to date", "Error"});
  // Ten "stays" lines and one summary make 11. Asking for "Error" too means that a stray error
  // line would break the count.
  ASSERT_EQ(lines.size(), tables().size() + 1);
  // The log's order differs from that of tables(): the XML tables come first, and the first two
  // entries get "xml_" put before them, as in editor1.vyr_xml_doc3.
  const char* const left[] = {"doc3", "idx3", "ras_5", "bnd_5", "aux_5", "blk_5", "ras_6", "bnd_6", "aux_6", "blk_6"};
  for (size_t i = 0; i < tables().size(); ++i) {
    std::string line = lines[i];
    line.erase(std::remove(line.begin(), line.end(), '"'), line.end());
    EXPECT_NE(line.find("editor1.vyr_" + std::string(i < 2 ? "xml_" : "") + left[i] + " stays"), std::string::npos)
        << line;
  }
  // The space before the 0 matters: without it "10 side tables" would match too.
  EXPECT_NE(lines.back().find(" 0 side tables"), std::string::npos) << lines.back();

  // editor1's schema upgrade, twice: the second finds nothing to do.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    EXPECT_EQ(upgrade(inst_, 0), 0) << db_utf8(inst_->common.xerr.message);
    // Compared after both runs, so a second run that added policies again would show as a count
    // above 4.
    EXPECT_EQ(made, protection());
    const std::vector<std::string> done = ed_->log_lines({"brought up to date"});
    ASSERT_FALSE(done.empty());
    // The session's log keeps the lines of both runs, so the last one is the current run's: 10
    // tables and views changed in run 0, none in run 1.
    EXPECT_NE(done.back().find(run == 0 ? " 10 side tables" : " 0 side tables"), std::string::npos) << done.back();
  }
  expect_writes_refused();
}

// Policies an older release left incomplete are made whole again, without a duplicate.
TEST_F(SideTableUpgrade, AnIncompleteSetOfPoliciesIsMadeAgain) {
  // Row security stays on and three policies remain on each of the two tables, so the upgrade
  // meets a partly protected table and not a bare one.
  ASSERT_EQ(ed("DROP POLICY vyr_update ON editor1.vyr_blk_5; DROP POLICY vyr_delete ON editor1.vyr_xml_idx3"), "");
  EXPECT_EQ(upgrade(inst_, 0), 0) << db_utf8(inst_->common.xerr.message);
  // The count must be exactly 4: 3 would mean the dropped policy is still gone, and more than 4
  // that the remaining ones were made twice.
  EXPECT_EQ(protection(),
            "vyr_ras_5:t/4 vyr_bnd_5:t/4 vyr_aux_5:t/4 vyr_blk_5:t/4 vyr_ras_6:read-only vyr_bnd_6:read-only "
            "vyr_aux_6:read-only vyr_blk_6:read-only vyr_xml_doc3:t/4 vyr_xml_idx3:t/4 ");
  expect_writes_refused();
}

}  // namespace
}  // namespace vyr::pg::testing
