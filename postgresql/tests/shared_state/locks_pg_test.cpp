// Locks placed through the back-end's lock calls by two sessions of one database: the
// lock kinds as rows, replacement, marks, refusals that leave nothing behind, and the
// batched shared schema lock.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "install_groups.h"
#include "instance/pg_sm_store.h"
#include "shared_state/pg_locks.h"
#include "statement/pg_session.h"
#include "connection/pg_text.h"
#include "statement/pg_trans.h"
#include "systab_db.h"
#include "vyr/errors.h"

using namespace vyr::pg;
using namespace vyr::pg::testing;

namespace {

// One object lock as connection 1 and as connection 2 would name it.
const SM_OBJECT_LOCK object_1{1, 11, 2, 1, 0}, object_2{2, 11, 2, 1, 0};

// Registers the session's bookkeeping connection, the one that places its locks.
int register_as(DB_INSTANCE* inst, int vyr_id) {
  std::u16string sql = from_utf8("SELECT vyr.VYR_pinfo_def_insert(" + std::to_string(vyr_id) +
                                 ", 1, '1', 'linux', 'node', '0')");
  int rc = db_execute_direct_secondary(inst, sql.c_str(), 1, 1);
  return rc;
}

class Locks : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tpl_.empty()) << "the template database could not be built";
    a_ = std::make_unique<Session>(db_.name());
    ASSERT_TRUE(a_->ok());
    b_ = std::make_unique<Session>(db_.name());
    ASSERT_EQ(register_as(A(), 1), 0);
    ASSERT_EQ(register_as(B(), 2), 0);
  }
  DB_INSTANCE* A() { return a_->get(); }
  DB_INSTANCE* B() { return b_->get(); }
  std::string outside(const std::string& sql) { return admin_exec(sql, db_.name()); }

  std::string tpl_ = groups_template({"process information", "layer locks", "state locks", "table locks", "object locks"});
  ScratchDb db_{tpl_};
  std::unique_ptr<Session> a_, b_;
};

TEST_F(Locks, LayerKindsAsRowsAndConflicts) {
  ASSERT_EQ(db_shared_state_store().layer_lock_add(A(), 1, 7, 0, 5, 5, 9, 9), 0);  // shared layer: the area is not kept
  EXPECT_EQ(outside("SELECT count(*) FROM vyr.vyr_layer_locks WHERE vyr_id = 1 AND autolock = 'N' AND lock_type = "
                    "'S' AND minx IS NULL"),
            "1");
  EXPECT_EQ(db_shared_state_store().layer_lock_add(B(), 2, 7, 3, 0, 0, 1, 1), -49);
  // B's secondary was rolled back cleanly
  EXPECT_EQ(db_shared_state_store().layer_lock_add(B(), 2, 7, 2, 0, 0, 1, 1), 0);
  // A second normal lock replaces the first; an automatic one comes beside it.
  ASSERT_EQ(db_shared_state_store().layer_lock_add(A(), 1, 7, 2, 10, 10, 20, 20), 0);
  ASSERT_EQ(db_shared_state_store().layer_lock_add(A(), 1, 7, 4, 10, 10, 20, 20), 0);
  EXPECT_EQ(outside("SELECT string_agg(autolock || lock_type, ',' ORDER BY autolock) FROM vyr.vyr_layer_locks "
                    "WHERE vyr_id = 1"),
            "NS,YE");
  EXPECT_EQ(db_shared_state_store().layer_lock_modify(B(), 2, 7, 3, 0, 0, 1, 1), 0);
  EXPECT_EQ(db_shared_state_store().layer_lock_modify(B(), 2, 7, 3, 0, 0, 15, 15), -49);  // into A's auto area
  EXPECT_EQ(db_shared_state_store().layer_lock_modify(B(), 2, 8, 3, 0, 0, 1, 1), -48);
  EXPECT_EQ(db_shared_state_store().layer_lock_delete(A(), 1, 7, 1), 0);
  EXPECT_EQ(db_shared_state_store().layer_lock_delete(A(), 1, 7, 1), -48);
  EXPECT_EQ(db_shared_state_store().layer_locks_delete_user(A(), 1), 0);
  EXPECT_EQ(outside("SELECT count(*) FROM vyr.vyr_layer_locks WHERE vyr_id = 1"), "0");
}

TEST_F(Locks, StateTableAndObjectKinds) {
  // Kind -> (autolock, lock_type) of the row.
  struct {
    int kind;
    const char* row;
  } states[] = {{0, "N-"}, {1, "NX"}, {2, "NS"}, {3, "NE"}, {4, "YS"}, {5, "YE"}, {6, "YM"}};
  for (const auto& s : states) {
    SCOPED_TRACE(s.kind);
    // one at a time: X meets every lock
    ASSERT_EQ(db_shared_state_store().state_lock_add(A(), 1, 100 + s.kind, s.kind), 0);
    EXPECT_EQ(outside("SELECT autolock || lock_type FROM vyr.vyr_state_locks WHERE state_id = " +
                      std::to_string(100 + s.kind)),
              s.row);
    ASSERT_EQ(db_shared_state_store().state_locks_delete_user(A(), 1), 0);
  }
  ASSERT_EQ(db_shared_state_store().state_lock_add(A(), 1, 100, 1), 0);
  EXPECT_EQ(db_shared_state_store().state_lock_add(B(), 2, 5, 2), -49);  // A's exclusive tree lock covers every state
  EXPECT_EQ(db_shared_state_store().state_lock_add(A(), 1, 5, 2), -49);  // A's own too
  ASSERT_EQ(db_shared_state_store().state_locks_delete_user(A(), 1), 0);
  // A normal delete leaves the mark.
  ASSERT_EQ(db_shared_state_store().state_lock_add(A(), 1, 5, 6), 0);
  ASSERT_EQ(db_shared_state_store().state_lock_add(A(), 1, 5, 3), 0);
  EXPECT_EQ(db_shared_state_store().state_lock_add(B(), 2, 5, 2), -49);
  EXPECT_EQ(db_shared_state_store().state_lock_delete(A(), 1, 5, 0), 0);
  int32_t marked = 0;
  EXPECT_EQ(db_shared_state_store().state_is_marked(B(), 5, &marked), 0);
  EXPECT_EQ(marked, 1);
  EXPECT_EQ(db_shared_state_store().state_is_marked(B(), 6, &marked), 0);
  EXPECT_EQ(marked, 0);
  EXPECT_EQ(db_shared_state_store().state_lock_add(B(), 2, 5, 3), 0);

  ASSERT_EQ(db_shared_state_store().table_lock_add(A(), 1, 3, 2), 0);
  EXPECT_EQ(db_shared_state_store().table_lock_add(B(), 2, 3, 1), -49);
  EXPECT_EQ(db_shared_state_store().table_lock_delete(A(), 1, 3), 0);
  EXPECT_EQ(db_shared_state_store().table_lock_delete(A(), 1, 3), -48);
  EXPECT_EQ(db_shared_state_store().table_lock_add(B(), 2, 3, 1), 0);

  ASSERT_EQ(db_shared_state_store().object_lock_add(A(), &object_1, 2), 0);
  EXPECT_EQ(outside("SELECT autolock || lock_type FROM vyr.vyr_object_locks WHERE vyr_id = 1"), "YE");
  EXPECT_EQ(db_shared_state_store().object_lock_add(B(), &object_2, 0), -49);
  EXPECT_EQ(db_shared_state_store().object_lock_delete(A(), &object_1, 0), -48);
  EXPECT_EQ(db_shared_state_store().object_lock_delete(A(), &object_1, 1), 0);
  EXPECT_EQ(db_shared_state_store().object_lock_add(B(), &object_2, 0), 0);
  // Kinds outside the tables are refused before the database is asked.
  EXPECT_EQ(db_shared_state_store().layer_lock_add(A(), 1, 7, 5, 0, 0, 1, 1), -66);
  EXPECT_EQ(db_shared_state_store().state_lock_add(A(), 1, 5, 7), -66);
  EXPECT_EQ(db_shared_state_store().table_lock_add(A(), 1, 3, 0), -66);
  EXPECT_EQ(db_shared_state_store().object_lock_add(A(), &object_1, 3), -66);
  // An object lock is named by its record: none is refused as well.
  EXPECT_EQ(db_shared_state_store().object_lock_add(A(), nullptr, 0), QO_INVALID_POINTER);
  EXPECT_EQ(db_shared_state_store().object_lock_delete(A(), nullptr, 0), QO_INVALID_POINTER);
}

TEST_F(Locks, SharedSchemaLockInBatches) {
  // 401 registrations, only their ids filled in.
  outside("DO $$ DECLARE c record; BEGIN FOR c IN SELECT column_name FROM information_schema.columns WHERE "
          "table_schema = 'vyr' AND table_name = 'vyr_table_registry' AND is_nullable = 'NO' AND column_name <> "
          "'registration_id' LOOP EXECUTE format('ALTER TABLE vyr.vyr_table_registry ALTER %I DROP NOT NULL', "
          "c.column_name); END LOOP; END $$");
  ASSERT_EQ(outside("INSERT INTO vyr.vyr_table_registry (registration_id) SELECT generate_series(1, 401)"), "");
  std::vector<int32_t> ids;
  for (int i = 1; i <= 401; ++i) ids.push_back(i);
  ids.push_back(9999);  // not registered: skipped
  ASSERT_EQ(db_shared_state_store().table_shared_schema_lock_add(A(), 1, int32_t(ids.size()), ids.data()), 0);
  EXPECT_EQ(outside("SELECT count(*) FROM vyr.vyr_table_locks WHERE vyr_id = 1 AND lock_type = 'S'"), "401");
  // One refusal in the last batch undoes all of B's batches.
  ASSERT_EQ(db_shared_state_store().table_lock_delete(A(), 1, 401), 0);
  ASSERT_EQ(db_shared_state_store().table_lock_add(A(), 1, 401, 2), 0);
  EXPECT_NE(db_shared_state_store().table_shared_schema_lock_add(B(), 2, int32_t(ids.size()), ids.data()), 0);
  EXPECT_EQ(outside("SELECT count(*) FROM vyr.vyr_table_locks WHERE vyr_id = 2"), "0");
}

}  // namespace
