// Rebuilding the state lineages when a parent state is gone, and single DBTUNE rows
// written through a prepared insert, on fresh copies of the test bed's database.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "statement/pg_cursor.h"
#include "catalog/pg_dbtune.h"
#include "instance/pg_systables.h"
#include "statement/pg_trans.h"
#include "systab_db.h"

using namespace vyr::pg;
using namespace vyr::pg::testing;

namespace {

// The separator is added only once the text is non-empty, so {0,0},{1,0} becomes "0-0 1-0" and an
// empty list gives an empty string.
std::string pairs_text(const std::vector<std::pair<int64_t, int64_t>>& pairs) {
  std::string s;
  for (const auto& [a, b] : pairs) s += (s.empty() ? "" : " ") + std::to_string(a) + "-" + std::to_string(b);
  return s;
}

struct SystemTables : ::testing::Test {
  void SetUp() override {
    s_ = std::make_unique<Session>(db_.name());
    // A fatal failure in SetUp makes the framework skip the test body, so no test runs on a
    // session that did not open.
    ASSERT_TRUE(s_->ok());
    ASSERT_EQ(DB_instance_system_tables_create(s_->get(), nullptr), 0);
  }
  // The statement is sent by database name and not through s_, so the tests commit their session's
  // work before checking it here. Statements without a result are expected to return an empty
  // string.
  std::string q(const std::string& sql) { return admin_exec(sql, db_.name()); }
  DB_INSTANCE* inst() { return s_->get(); }

  // Members are destroyed in reverse order, so the session closes before the database it is
  // connected to goes away.
  ScratchDb db_;
  std::unique_ptr<Session> s_;
};

TEST_F(SystemTables, LineagesFollowStoredLineagesPastAMissingParent) {
  // 0 <- 1 <- 2 <- 3 in lineage 1, and 4 under 2 in lineage 4. State 2 goes while no
  // trigger removes its lineage rows (as under an older release).
  ASSERT_EQ(q("insert into vyr.vyr_states values (1,'vyr',now(),null,0,1),(2,'vyr',now(),null,1,1),"
              "(3,'vyr',now(),null,2,1),(4,'vyr',now(),null,2,4);"
              "insert into vyr.vyr_state_lineages values (1,0),(1,1),(1,2),(1,3),(4,0),(4,1),(4,2),(4,4);"
              "drop trigger vyr_lineages_delete on vyr.vyr_states; delete from vyr.vyr_states where state_id = 2"),
            "");
  std::vector<std::pair<int64_t, int64_t>> tree, pairs;
  int64_t orphan = 0;
  ASSERT_EQ(db_lineage_tree_from_stored(inst(), &tree), 0);
  // The parent is taken from the stored lineage, not from the state's own parent id. Lineage 1
  // holds 0, 1, 2, 3; with 2 gone, the nearest remaining state before 3 is 1, giving 3-1. Lineage
  // 4 gives 4-1 in the same way.
  EXPECT_EQ(pairs_text(tree), "0-0 1-0 3-1 4-1");
  ASSERT_EQ(db_lineage_pairs(tree, &pairs, &orphan), 0);
  EXPECT_EQ(pairs_text(pairs), "4-4 4-1 4-0 3-3 3-1 3-0 0-0");

  // A state whose lineage rows are missing too cannot be placed: refused, not guessed.
  ASSERT_EQ(q("insert into vyr.vyr_states values (5,'vyr',now(),null,2,5)"), "");
  EXPECT_EQ(db_lineage_tree_from_stored(inst(), &tree), -172);
  EXPECT_EQ(s_->log_lines({"State Id 5"}).size(), 1u);
}

TEST_F(SystemTables, RebuildWithoutStoredLineagesStopsBeforeChangingAnything) {
  // State 3 names a parent that does not exist, so parent ids alone cannot rebuild the tree, and
  // the stored lineages that could fill the gap are dropped as well.
  ASSERT_EQ(q("insert into vyr.vyr_states values (1,'vyr',now(),null,0,1),(3,'vyr',now(),null,2,3);"
              "drop table vyr.vyr_state_lineages cascade"),
            "");
  EXPECT_EQ(DB_instance_lineages_table_create(inst(), nullptr, 1, 0), -37);
  EXPECT_EQ(s_->log_lines({"fallingback to old lineage information"}).size(), 1u);
  // The trigger sits on the states table and so outlives the dropped lineage table. Finding it in
  // place and the table still absent shows that the failed call left no half-finished rebuild.
  EXPECT_EQ(q("select count(*) from pg_trigger where tgname = 'vyr_lineages_delete'"), "1");
  EXPECT_EQ(q("select count(*) from pg_class where relname = 'vyr_state_lineages'"), "0");
}

TEST_F(SystemTables, DbtuneRowsAreBoundUpperCasedAndNamedOnFailure) {
  if (DB_instance_dbtune_table_exists(inst()) == -37) {
    ASSERT_EQ(DB_instance_dbtune_table_create(inst(), nullptr), 0);
  }
  DBCursor cur;
  const PgParamDef defs[3] = {{PG_CT_STRING, 32}, {PG_CT_STRING, 32}, {PG_CT_STRING, 2048}};
  ASSERT_EQ(cur.prepareParams(inst(), nullptr,
                              u"INSERT INTO vyr.vyr_dbtune (keyword, parameter_name, config_string) VALUES ($1, $2, $3)",
                              3, defs),
            0);
  // These must be writable strings, because binding changes the parameter name inside the caller's
  // buffer.
  std::u16string storage = u"b_storage", comment = u"ui_text";
  DBTUNE_ERROR_INFO err = {};
  ASSERT_EQ(db_dbtune_bind_row(inst(), &cur, u"MY_KW", storage.data(), u"TABLESPACE pg_default", &err), 0);
  EXPECT_TRUE(storage == u"B_STORAGE") << "upper-cased in place";
  ASSERT_EQ(db_dbtune_bind_row(inst(), &cur, u"MY_KW", comment.data(), nullptr, &err), 0);
  ASSERT_EQ(db_trans_commit(inst()), 0);
  // The null text was stored as an empty string: a real NULL would appear as <null> through the
  // coalesce.
  EXPECT_EQ(q("select string_agg(parameter_name || '=' || coalesce(config_string, '<null>'), ',' order by "
              "parameter_name) from vyr.vyr_dbtune where keyword = 'MY_KW'"),
            "B_STORAGE=TABLESPACE pg_default,UI_TEXT=");

  // The same row again: the insert fails and the error record names it.
  std::u16string again = u"B_Storage";
  // B_Storage is upper-cased before the insert, so it collides with the existing B_STORAGE row; a
  // different spelling cannot create a second one.
  EXPECT_LT(db_dbtune_bind_row(inst(), &cur, u"MY_KW", again.data(), u"TABLESPACE other", &err), 0);
  EXPECT_TRUE(std::u16string(err.keyword) == u"MY_KW");
  EXPECT_TRUE(std::u16string(err.parameter_name) == u"B_STORAGE");
  EXPECT_TRUE(std::u16string(err.config_string) == u"TABLESPACE other");
  // In PostgreSQL an error leaves the transaction block refusing further statements until a
  // rollback, whole or to a savepoint, so one failed row could otherwise cost the caller its
  // earlier work.
  ASSERT_EQ(db_trans_commit(inst()), 0) << "the failed row did not take the transaction with it";
}

}  // namespace
