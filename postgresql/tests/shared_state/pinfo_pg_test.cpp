// Process rows, connection ids and change stamps through the back-end calls of two
// sessions of one database.
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include "install_groups.h"
#include "instance/pg_sm_store.h"
#include "round_trips.h"
#include "shared_state/pg_pinfo.h"
#include "connection/pg_text.h"
#include "statement/pg_session.h"
#include "statement/pg_trans.h"
#include "systab_db.h"

using namespace vyr::pg;
using namespace vyr::pg::testing;

namespace {

class Pinfo : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tpl_.empty()) << "the template database could not be built";
    a_ = std::make_unique<Session>(db_.name());
    ASSERT_TRUE(a_->ok());
    b_ = std::make_unique<Session>(db_.name());
  }
  DB_INSTANCE* A() { return a_->get(); }
  DB_INSTANCE* B() { return b_->get(); }

  std::string tpl_ = groups_template({"process information", "layer locks", "last modified", "lineage modification"});
  ScratchDb db_{tpl_};
  std::unique_ptr<Session> a_, b_;
};

TEST_F(Pinfo, RowsAddedReadCountedRemoved) {
  int id_a = db_shared_state_store().vyr_id_get(A()), id_b = db_shared_state_store().vyr_id_get(B());
  ASSERT_GT(id_a, 0);
  EXPECT_NE(id_a, id_b);
  ASSERT_EQ(db_shared_state_store().pinfo_insert(A(), id_a, 4001, 1, "linux", "node-a'; DROP TABLE x; --", 0), 0);
  ASSERT_EQ(db_shared_state_store().pinfo_insert(B(), id_b, 4002, 0, "linux", "node-b", 1), 0);
  // again: replaced
  ASSERT_EQ(db_shared_state_store().pinfo_insert(A(), id_a, 4001, 1, "linux", "node-a'; DROP TABLE x; --", 0), 0);
  int32_t count = 0;
  EXPECT_EQ(DB_instance_get_process_count(B(), 0, &count), 0);
  EXPECT_EQ(count, 2);

  SM_PINFO p;
  ASSERT_EQ(db_shared_state_store().pinfo_get_by_server(B(), 4001, &p), 0);
  EXPECT_EQ(p.connection_id, id_a);
  EXPECT_EQ(p.direct_connect, 1);
  EXPECT_EQ(p.xdr, 0);
  EXPECT_STREQ(p.nodename, "node-a'; DROP TABLE x; --");
  std::string owner;
  owner = vyr::core::narrow(p.owner);
  EXPECT_EQ(owner, "vyr");
  EXPECT_LE(std::abs(p.start_time - int64_t(std::time(nullptr))), 5);

  p.rcount = 3;
  p.fb_kbytes = 9;
  ASSERT_EQ(db_shared_state_store().pinfo_update(A(), &p), 0);
  SM_PINFO q;
  ASSERT_EQ(db_shared_state_store().pinfo_get_by_id(B(), id_a, &q), 0);
  EXPECT_EQ(q.rcount, 3);
  EXPECT_EQ(q.fb_kbytes, 9);
  EXPECT_EQ(q.xdr, 0);
  ASSERT_EQ(db_shared_state_store().pinfo_get_by_id(B(), id_b, &q), 0);
  EXPECT_EQ(q.xdr, 1);

  EXPECT_EQ(DB_instance_connection_exists(B(), 4001), 0);
  EXPECT_EQ(DB_instance_connection_exists(B(), 4999), -1);
  ASSERT_EQ(db_shared_state_store().pinfo_delete(A(), id_a), 0);
  EXPECT_EQ(db_shared_state_store().pinfo_get_by_id(B(), id_a, &q), -97);
  EXPECT_EQ(DB_instance_get_process_count(B(), 0, &count), 0);
  EXPECT_EQ(count, 1);
}

// A process row is committed in the insert's own round trip: its COMMIT and the next
// BEGIN follow the execution, then the row's read-back, the row is seen from another
// session at once, and the statement is gone after the next commit. An insert the table
// refuses answers its error and leaves the bookkeeping connection in a transaction that
// goes on.
TEST_F(Pinfo, InsertCommitsInItsRoundTrip) {
  ASSERT_EQ(admin_exec("ALTER TABLE vyr.vyr_process_information ADD CONSTRAINT pinfo_refused CHECK (nodename <> "
                       "'refused')", db_.name()), "");
  DB_INSTANCE* inst = A();
  struct Seen {
    PGconn* secondary;
    std::vector<std::string> texts;
  } seen{inst->secondary, {}};
  inst->exec_observer = [](void* ctx, PGconn* c, const char* sql) {
    auto* o = static_cast<Seen*>(ctx);
    if (c == o->secondary) o->texts.push_back(sql);
  };
  inst->exec_observer_ctx = &seen;
  const int id = db_shared_state_store().vyr_id_get(inst);
  ASSERT_GT(id, 0);
  const struct {
    const char* what;
    const char* node;
    bool ok;
  } cases[] = {{"new", "node-a", true}, {"replaced", "node-b", true}, {"refused", "refused", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    seen.texts.clear();
    const int rc = db_shared_state_store().pinfo_insert(inst, id, 4001, 1, "linux", c.node, 0);
    EXPECT_EQ(rc == 0, c.ok) << rc;
    db_fetch_ahead_settle(inst, inst->secondary);  // an end sent without waiting, before asking the connection
    EXPECT_EQ(PQtransactionStatus(inst->secondary), PQTRANS_INTRANS);
    EXPECT_EQ(inst->in_trans_secondary, 1);
    if (c.ok) {
      ASSERT_GE(seen.texts.size(), 4u) << ::testing::PrintToString(seen.texts);
      EXPECT_EQ(seen.texts[seen.texts.size() - 3], "COMMIT");
      EXPECT_EQ(seen.texts[seen.texts.size() - 2], "BEGIN");
      EXPECT_NE(seen.texts.back().find("WHERE vyr_id = $1"), std::string::npos) << seen.texts.back();
    }
    EXPECT_EQ(admin_exec("SELECT nodename FROM vyr.vyr_process_information WHERE server_id = 4001", db_.name()),
              c.ok ? c.node : "node-b");
  }
  inst->exec_observer = nullptr;
  // The row read back, by id and by server: parsed with its execution.
  SM_PINFO p;
  EXPECT_EQ(round_trips(inst->secondary, [&] { EXPECT_EQ(db_shared_state_store().pinfo_get_by_id(inst, id, &p), 0); }),
            1u);
  EXPECT_EQ(p.pid, 4001);
  EXPECT_EQ(p.connection_id, id);
  EXPECT_STREQ(p.nodename, "node-b");
  EXPECT_EQ(round_trips(inst->secondary,
                        [&] { EXPECT_EQ(db_shared_state_store().pinfo_get_by_server(inst, 4999, &p), QO_PROCESS_NOT_FOUND); }),
            1u);
  ASSERT_EQ(db_trans_commit_secondary(inst), 0);
  PGresult* left = PQexec(inst->secondary, "SELECT count(*) FROM pg_prepared_statements");
  ASSERT_EQ(PQresultStatus(left), PGRES_TUPLES_OK);
  EXPECT_STREQ(PQgetvalue(left, 0, 0), "0");
  PQclear(left);
}

// The server reads its own row right after adding it: that read goes in the insert's
// round trip, after the row's commit, and the look-up of that id that follows takes it
// without a statement. It serves once, and only while nothing else went on the
// bookkeeping connection; a row the insert refused, or one of another id, is read anew.
TEST_F(Pinfo, TheRowReadBackInItsInsertsRoundTripServesTheLookUpThatFollows) {
  ASSERT_EQ(admin_exec("ALTER TABLE vyr.vyr_process_information ADD CONSTRAINT pinfo_refused CHECK (nodename <> "
                       "'refused')", db_.name()), "");
  DB_INSTANCE* inst = A();
  const int id = db_shared_state_store().vyr_id_get(inst);
  const int other = db_shared_state_store().vyr_id_get(B());
  ASSERT_GT(id, 0);
  ASSERT_GT(other, 0);
  ASSERT_EQ(db_shared_state_store().pinfo_insert(B(), other, 4002, 0, "linux", "node-b", 1), 0);
  auto look_up = [&](int which, SM_PINFO* p, int expected_rc = 0) {
    return round_trips(inst->secondary,
                       [&] { EXPECT_EQ(db_shared_state_store().pinfo_get_by_id(inst, which, p), expected_rc); });
  };
  enum class Between { kNothing, kCounterWrite, kOtherLookUp, kRefusedInsert };
  const struct {
    const char* what;
    Between between;
    size_t trips;  // of the look-up of the own id
  } cases[] = {{"right after", Between::kNothing, 0},
               {"after a counter write", Between::kCounterWrite, 1},
               {"after a look-up of another id", Between::kOtherLookUp, 1},
               {"after a refused insert", Between::kRefusedInsert, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(db_shared_state_store().pinfo_insert(inst, id, 4001, 1, "linux", "node-a", 0), 0);
    SM_PINFO fresh{};
    switch (c.between) {
      case Between::kNothing: break;
      case Between::kCounterWrite:
        fresh.connection_id = id;
        fresh.rcount = 7;
        ASSERT_EQ(db_shared_state_store().pinfo_update(inst, &fresh), 0);
        break;
      case Between::kOtherLookUp: EXPECT_EQ(look_up(other, &fresh), 1u); break;
      case Between::kRefusedInsert:
        EXPECT_NE(db_shared_state_store().pinfo_insert(inst, id, 4001, 1, "linux", "refused", 0), 0);
        break;
    }
    SM_PINFO p{};
    EXPECT_EQ(look_up(id, &p), c.trips);
    // What it gives is what a read of the stored row gives.
    SM_PINFO stored{};
    EXPECT_EQ(look_up(id, &stored), 1u) << "taken once";
    EXPECT_EQ(p.connection_id, id);
    EXPECT_EQ(p.pid, stored.pid);
    EXPECT_EQ(p.start_time, stored.start_time);
    EXPECT_EQ(p.rcount, stored.rcount);
    EXPECT_EQ(p.rcount, c.between == Between::kCounterWrite ? 7 : 0);
    EXPECT_EQ(p.direct_connect, 1);
    EXPECT_EQ(p.xdr, 0);
    EXPECT_STREQ(p.sysname, stored.sysname);
    EXPECT_STREQ(p.nodename, "node-a");
    EXPECT_EQ(vyr::core::narrow(p.owner), vyr::core::narrow(stored.owner));
    EXPECT_EQ(vyr::core::narrow(p.owner), "vyr");
  }
}

// The connection id is committed in its draw's round trip (its COMMIT and the next
// BEGIN follow the call), so another session's draw gets another id at once; a draw
// that fails leaves the bookkeeping connection in a transaction that goes on.
TEST_F(Pinfo, TheConnectionIdIsCommittedInItsDrawsRoundTrip) {
  DB_INSTANCE* inst = A();
  int id = 0;
  EXPECT_EQ(round_trips(inst->secondary, [&] { id = db_shared_state_store().vyr_id_get(inst); }), 1u);
  ASSERT_GT(id, 0);
  EXPECT_EQ(PQtransactionStatus(inst->secondary), PQTRANS_INTRANS);
  EXPECT_EQ(admin_exec("SELECT count(*) FROM vyr.vyr_object_ids WHERE id_type = 12 AND base_id > " +
                           std::to_string(id), db_.name()), "1")
      << "the draw is seen from another session";
  const int next = db_shared_state_store().vyr_id_get(B());
  EXPECT_GT(next, 0);
  EXPECT_NE(next, id);

  ASSERT_EQ(admin_exec("DROP FUNCTION vyr.VYR_get_primary_oid(integer, integer)", db_.name()), "");
  EXPECT_LT(db_shared_state_store().vyr_id_get(inst), 0);
  db_fetch_ahead_settle(inst, inst->secondary);  // an end sent without waiting, before asking the connection
  EXPECT_EQ(PQtransactionStatus(inst->secondary), PQTRANS_INTRANS);
  EXPECT_EQ(inst->in_trans_secondary, 1);
  int64_t one = 0;
  EXPECT_EQ(db_select_int64_secondary(inst, u"SELECT 1", &one), 0);
  EXPECT_EQ(one, 1);
}

TEST_F(Pinfo, ConnectionOfAnEndedSessionIsGone) {
  int id = db_shared_state_store().vyr_id_get(B());
  ASSERT_EQ(db_shared_state_store().pinfo_insert(B(), id, 4002, 0, "linux", "node-b", 0), 0);
  EXPECT_EQ(DB_instance_connection_exists(A(), 4002), 0);
  std::string pid = admin_exec("SELECT spid FROM vyr.vyr_process_information WHERE server_id = 4002", db_.name());
  b_.reset();
  for (int i = 0; i < 100 && admin_exec("SELECT count(*) FROM pg_stat_activity WHERE pid = " + pid) != "0"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(DB_instance_connection_exists(A(), 4002), -1);
}

TEST_F(Pinfo, LineageStampsReadTogetherWithTheTreeStamp) {
  int64_t stamp = 0, tree = 0;
  ASSERT_EQ(db_shared_state_store().lineage_time_last_modified_get(A(), 5, &stamp, &tree), 0);
  EXPECT_EQ(stamp, 1);
  EXPECT_EQ(tree, 0);
  int64_t now = std::time(nullptr);
  ASSERT_EQ(db_shared_state_store().lineage_time_last_modified_set(A(), 5, now), 0);
  ASSERT_EQ(db_shared_state_store().lineage_time_last_modified_set(B(), 5, now), 0);  // same second: one on
  ASSERT_EQ(db_shared_state_store().lineage_time_last_modified_set(B(), -1, now - 60), 0);
  ASSERT_EQ(db_shared_state_store().lineage_time_last_modified_get(A(), 5, &stamp, &tree), 0);
  EXPECT_EQ(stamp, now + 1);
  EXPECT_EQ(tree, now - 60);

  // Two touches of a table within one second are a second apart; other owners' tables
  // have no stamps.
  int64_t first = now, second = now;
  ASSERT_EQ(db_table_touch(A(), u"vyr.vyr_layers", &first), 0);
  ASSERT_EQ(db_table_touch(B(), u"vyr.vyr_layers", &second), 0);
  EXPECT_GE(first, now);
  EXPECT_EQ(second, first + 1);
  int64_t other = now;
  EXPECT_EQ(db_table_touch(A(), u"editor1.vyr_layers", &other), -37);

  int64_t t[5] = {};
  ASSERT_EQ(db_shared_state_store().tables_get_last_modified(A(), t), 0);
  for (int64_t v : t) EXPECT_LE(std::abs(v - now), 3600 * 24);
  EXPECT_EQ(t[0], second);  // layers
}

}  // namespace
