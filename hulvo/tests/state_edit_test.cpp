// Row updates of a multiversioned table in the stream's state against the fake back-end:
// each set-up request reaches the state form of the back-end with the right columns,
// every row then goes to the state update, and a refused or failed set-up writes nothing.
#include <cstring>
#include <functional>

#include <vyr/client/edit.h>
#include <vyr/errors.h>

#include "harness.h"

namespace vc = vyr::client;

namespace {

// Counts plain substring hits, moving one character past each, so a call name without arguments
// counts that call whatever its arguments were. Given "DB_registered_table_mark_modified 5 42" it
// would also count a line for state 420, so the tests pass as much of the line as they need.
size_t count_state_edit_calls(const std::string& log, const std::string& call) {
  size_t n = 0;
  for (size_t p = log.find(call); p != std::string::npos; p = log.find(call, p + 1)) ++n;
  return n;
}

class StateRowUpdates : public ::testing::Test {
 protected:
  // A multiversioned layer (registration 5) with a row-id column, edited in state 42 of
  // lineage 3; columns descr (integer), shape and the row id.
  static void versioned_table() {
    // The reset comes first because the fake's settings outlive a test case; a failure code set by
    // an earlier case would otherwise still be in force here.
    fake_be_reset();
    fake_be_set("current_user", "editor1");
    fake_be_set("registration_id", "5");
    fake_be_set("registration_flags", "15");
    fake_be_set("registration_rowid_column", "objectid");
    // One type per column in the order the rows are sent: descr, shape, row id. A test that sends
    // no row id has to replace this list, as the request 64 test does with "2,8".
    fake_be_set("column_types", "2,8,2");
    fake_be_set("default_state", "42");
    fake_be_set("state_42", "3");
  }
  // A running server and a client that has opened one stream. The client is built from the server,
  // so s must stay declared before c. The tests then address the stream as number 1.
  struct Connected {
    ReadyServer s;
    Client c;
    Connected() : s(5, StartParams{}), c(s.cl()) {
      // The constructor uses EXPECT because the ASSERT macros return from the function they stand
      // in, which a constructor does not allow.
      int32_t created[5] = {};
      EXPECT_EQ(0, c.stream_create(created));
      EXPECT_EQ(0, c.client_release_set(103006));
    }
    // Joining in the destructor also covers a test that leaves early through a failed ASSERT.
    ~Connected() { s.disconnect_and_join(); }
  };
  // Builds the values in column order with the id last. The x offset makes each shape recognisable
  // in the log: row(10, 1, 3) is logged as 10 shape(100001,100000) 3.
  static vc::EditRow row(int64_t descr, int64_t x, int64_t id) {
    return {vc::EditValue::of(descr), vc::EditValue::of_bytes(vc::point_shape_bytes(100000 + x, 100000)),
            vc::EditValue::of(id)};
  }
};

TEST_F(StateRowUpdates, EachSetUpReachesTheStateFormAndRowsGoToTheState) {
  struct Case {
    const char* name;
    std::function<int32_t(Client&, vc::EditColumns*)> setup;
    const char* init;       // the state set-up of the log
    bool row_locks;         // the set-up initialises the row locks in batches of 150
  };
  const std::vector<Case> cases = {
      {"request 65: the row id is each row's last value",
       [](Client& c, vc::EditColumns* cols) { return vc::stream_set_row_by_id(c, 1, u"parcels", {u"descr", u"shape"}, cols); },
       "DB_stream_update_row_state_init 5 3 objectid", true},
      {"request 204: the ids in the client's order",
       [](Client& c, vc::EditColumns* cols) {
         // The ids are deliberately unsorted, so a set-up that sorted them would no longer match
         // "ids 9 3 5".
         return vc::stream_set_row_by_ids(c, 1, u"parcels", {9, 3, 5}, {u"descr", u"shape"}, cols);
       },
       "DB_stream_update_ordered_state_init 5 3 objectid state=42 ids 9 3 5", true},
      {"request 204 with no ids",
       [](Client& c, vc::EditColumns* cols) { return vc::stream_set_row_by_ids(c, 1, u"parcels", {}, {u"descr", u"shape"}, cols); },
       "DB_stream_update_ordered_state_init 5 3 objectid state=42 ids\n", true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // The settings must be in place before Connected opens the stream, since a new stream takes
    // its state from default_state.
    versioned_table();
    Connected t;
    vc::EditColumns cols;
    ASSERT_EQ(0, k.setup(t.c, &cols));
    // Two columns were named but three definitions come back; the row values below have to follow
    // this longer list.
    ASSERT_EQ(3u, cols.defs.size()) << "the row-id column travels last";
    std::string log = fake_be_call_log();
    // The case without ids ends its text with a line break to prove that nothing follows "ids".
    // The added line break lets it match even when that line is the last of the log.
    EXPECT_NE(std::string::npos, (log + "\n").find(k.init)) << log;
    EXPECT_EQ(k.row_locks ? 1u : 0u, count_state_edit_calls(log, "DB_row_lock_init 0x0 150"));
    EXPECT_EQ(0u, count_state_edit_calls(log, "DB_stream_init_set_row")) << "no update of the base table is prepared";
    ASSERT_EQ(0, vc::stream_set_buffering(t.c, 1, 1));
    // The rows take the buffered path here, so the log is read again only after the flush. The
    // request 64 test covers the direct call.
    ASSERT_EQ(0, vc::stream_update_buffer(t.c, 1, cols.defs, {row(10, 1, 3), row(20, 2, 5)}));
    ASSERT_EQ(0, vc::stream_flush(t.c, 1, true, cols.defs, {}));
    log = fake_be_call_log();
    EXPECT_NE(std::string::npos, log.find("DB_stream_execute_update_state 5 state=42 lineage=3 10 shape(100001,100000) 3"))
        << log;
    EXPECT_NE(std::string::npos, log.find("DB_stream_execute_update_state 5 state=42 lineage=3 20 shape(100002,100000) 5"));
    // This name is no prefix of DB_stream_execute_update_state, so the two state updates above
    // cannot be counted by mistake.
    EXPECT_EQ(0u, count_state_edit_calls(log, "DB_stream_execute_update_row"));
    EXPECT_EQ(1u, count_state_edit_calls(log, "DB_registered_table_mark_modified 5 42")) << "marked once per state";
    EXPECT_EQ(0u, count_state_edit_calls(log, "DB_trans_updt_rollback"));
  }
}

TEST_F(StateRowUpdates, RequestSixtyFourUpdatesTheRowItNamed) {
  versioned_table();
  // The row is named in the set-up, so no id column travels and the type list shrinks to two
  // entries.
  fake_be_set("column_types", "2,8");
  Connected t;
  vc::EditColumns cols;
  ASSERT_EQ(0, vc::stream_set_row(t.c, 1, u"parcels", 7, {u"descr", u"shape"}, &cols));
  ASSERT_EQ(2u, cols.defs.size());
  std::string log = fake_be_call_log();
  EXPECT_NE(std::string::npos, log.find("DB_stream_set_row_state_init 5 2 shape row=7")) << log;
  // Only descr and shape are sent; row 7 was already fixed by the set-up call.
  ASSERT_EQ(0, vc::stream_update_row(t.c, 1, cols.defs,
                                     {vc::EditValue::of(int64_t(4)), vc::EditValue::of_bytes(vc::point_shape_bytes(100005, 100000))}));
  log = fake_be_call_log();
  EXPECT_NE(std::string::npos, log.find("DB_stream_execute_update_state 5 state=42 lineage=3 4 shape(100005,100000)")) << log;
  EXPECT_EQ(1u, count_state_edit_calls(log, "DB_registered_table_mark_modified 5 42"));
  EXPECT_EQ(1u, count_state_edit_calls(log, "DB_trans_auto_commit_control"));
}

TEST_F(StateRowUpdates, RefusedOrFailedSetUpsWriteNothing) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> settings;
    int32_t rc;
    // Separates the two ways to fail: a refusal comes before there is anything to undo, while a
    // back-end call that fails during set-up must be followed by one rollback.
    bool rolled_back;
  };
  // Updating a row in a state needs the insert, delete and update privileges together. Each
  // permission value drops one bit from 30: 22 lacks 8, 14 lacks 16 and 26 lacks 4.
  const std::vector<Case> cases = {
      {"no insert privilege", {{"permissions", "22"}}, QO_NO_PERMISSIONS, false},
      {"no delete privilege", {{"permissions", "14"}}, QO_NO_PERMISSIONS, false},
      {"no update privilege", {{"permissions", "26"}}, QO_NO_PERMISSIONS, false},
      {"closed state", {{"state_closed", "1700000000"}}, QO_STATE_CLOSED, false},
      {"another user's state", {{"state_owner", "gis"}}, QO_NO_PERMISSIONS, false},
      {"back-end set-up fails", {{"DB_stream_update_row_state_init", "-51"}}, QO_DB_IO_ERROR, true},
      {"row locks fail", {{"DB_row_lock_init", "-51"}}, QO_DB_IO_ERROR, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    versioned_table();
    // Applied after versioned_table, whose reset would wipe them, and before the connection
    // starts.
    for (auto& [n, v] : k.settings) fake_be_set(n, v);
    Connected t;
    vc::EditColumns cols;
    EXPECT_EQ(k.rc, vc::stream_set_row_by_id(t.c, 1, u"parcels", {u"descr", u"shape"}, &cols));
    std::string log = fake_be_call_log();
    EXPECT_EQ(0u, count_state_edit_calls(log, "DB_stream_init_set_row")) << "no base-table update instead";
    EXPECT_EQ(k.rolled_back ? 1u : 0u, count_state_edit_calls(log, "DB_trans_updt_rollback")) << log;
    EXPECT_EQ(0u, count_state_edit_calls(log, "DB_stream_execute_update_state"));
  }
}

TEST_F(StateRowUpdates, AFailedRowIsRolledBackAndNotMarked) {
  versioned_table();
  // Set-up still succeeds with this setting; the failure appears when the row is executed, and
  // -1005 reaches the client as QO_NO_ROWS_UPDATED.
  fake_be_set("DB_stream_execute_update_state", "-1005");
  Connected t;
  vc::EditColumns cols;
  ASSERT_EQ(0, vc::stream_set_row_by_id(t.c, 1, u"parcels", {u"descr", u"shape"}, &cols));
  EXPECT_EQ(QO_NO_ROWS_UPDATED, vc::stream_update_row(t.c, 1, cols.defs, row(1, 1, 99)));
  std::string log = fake_be_call_log();
  // Searched without arguments, so a mark for another table or state would fail the test too.
  EXPECT_EQ(0u, count_state_edit_calls(log, "DB_registered_table_mark_modified"));
  EXPECT_EQ(1u, count_state_edit_calls(log, "DB_trans_updt_rollback"));
}

}  // namespace
