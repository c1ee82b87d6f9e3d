// Stream edit requests against the fake back-end: the reply of each set-up, the refusals
// before any back-end edit, buffered rows with their stored failure, long values through
// temporary files, automatic area locks and the safe forms of client where clauses.
#include <dirent.h>

#include <cstring>
#include <functional>

#include <vyr/client/edit.h>
#include <vyr/client/layers.h>
#include <vyr/client/query.h>
#include <vyr/client/table.h>
#include <vyr/errors.h>

#include "harness.h"

namespace vc = vyr::client;

namespace {

// The tests drive a real client and server pair over a channel, with a fake back-end beneath that
// takes its behaviour from named string settings and writes the calls it gets to a log. A test
// sets the fake, builds a Connected to start the server and open stream 1, sends requests through
// the vc functions, then checks the return codes and searches the log for calls. Settings and log
// are shared by the whole process, so a loop over cases resets them before each connection. On a
// stream the order matters: a set-up describes the columns, buffering is then switched on, and
// rows and a flush follow.
constexpr int32_t kEditRefusal = -5000;  // the parent's READONLY code in these tests

// Counts by substring, so a call name also matches longer names that begin with it:
// "DB_stream_delete" counts DB_stream_delete_row and DB_stream_delete_by_ids too. Several tests
// rely on this to show that a whole family of calls is absent.
size_t count_of(const std::string& log, const std::string& call) {
  size_t n = 0;
  for (size_t p = log.find(call); p != std::string::npos; p = log.find(call, p + 1)) ++n;
  return n;
}

// Calls from the first one named on.
std::string calls_from(const char* first) {
  // The log is copied as it stands now, so calls made after this point are not in the result.
  std::string log = fake_be_call_log();
  size_t at = log.find(first);
  // When the named call was never logged the result is empty, and an expected count above zero
  // then fails in the caller.
  return at == std::string::npos ? "" : log.substr(at);
}

// The files a temporary directory holds.
size_t files_in(const std::string& dir) {
  // A directory that cannot be opened counts as zero files, the same answer as an empty one. The
  // skipped leading dot leaves out "." and "..", and hidden files with them.
  size_t n = 0;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') ++n;
    closedir(d);
  }
  return n;
}

// Fixture that gives each test a freshly reset fake with editor1 as its user. Tests that loop over
// cases call fake_be_reset themselves and so lose that user; where ownership or privileges decide
// the answer they set it again.
class StreamEdits : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_be_reset();
    fake_be_set("current_user", "editor1");
  }
  // A server with one stream (id 1).
  struct Connected {
    // The server is declared before the client because members are built in this order and the
    // client is made from the server's end of the connection.
    ReadyServer s;
    Client c;
    // The start parameters and most settings have to be in place before this runs, since the
    // server starts here. The checks are EXPECT because the ASSERT macros return from the
    // function, which a constructor does not allow.
    explicit Connected(StartParams p = {}) : s(5, p), c(s.cl()) {
      int32_t created[5] = {};
      EXPECT_EQ(0, c.stream_create(created));
      // The first value of the reply is the stream id. A new connection gives 1, which is why the
      // tests below write the stream as a plain 1.
      EXPECT_EQ(1, created[0]);
    }
    // Runs before the members are destroyed, so client and server both still exist. In a loop this
    // ends one case's server before the next case resets the shared fake.
    ~Connected() { s.disconnect_and_join(); }
  };
  // Builds a row of an id followed by a point, for streams whose columns are in that order, such
  // as column_types "2,8". The point is moved by 100000, so row(3, 3) is logged as 3
  // shape(100003,100003).
  static vc::EditRow row(int64_t id, int64_t x) {
    return {vc::EditValue::of(id), vc::EditValue::of_bytes(vc::point_shape_bytes(100000 + x, 100000 + x))};
  }
};

// ---- set-up of an insert ----

TEST_F(StreamEdits, InsertSetUpRepliesAndRefusals) {
  // One set-up with the reply expected of it. For a refusal the types stay empty and the loop
  // stops after checking the code, so the registration id and shape flags of such a case are not
  // compared.
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> settings;
    int32_t rc;
    int32_t registration_id;
    std::vector<int32_t> types;  // of the reply
    int32_t shape_flags;         // of the one shape column, -1 when none is expected
  };
  // The first three cases vary how a registered layer is described. The next two fall back to a
  // plain insert with registration id -1. The rest are refusals, the last of them coming from the
  // back-end itself, where -51 is turned into QO_DB_IO_ERROR. The permissions value 22 is 2 + 4 +
  // 16, without the 8 that the delete tests' value 14 has.
  const std::vector<Case> cases = {
      {"registered layer, row id appended as 32-bit",
       {{"registration_id", "5"}, {"registration_flags", "7"}, {"registration_rowid_column", "objectid"},
        {"column_types", "8,2"}, {"layer_eflags", "2"}},
       0, 5, {8, 2}, 2},
      {"row id appended as 64-bit under INT64TYPES",
       {{"registration_id", "5"}, {"registration_flags", "3"}, {"registration_rowid_column", "objectid"},
        {"column_types", "8,2"}, {"int64types", "1"}},
       0, 5, {8, 11}, 0},
      {"precision flag follows DEFAULTPRECISION",
       {{"registration_id", "5"}, {"registration_flags", "4"}, {"column_types", "8"}, {"layer_mask", "4"}},
       0, 5, {8}, 0x80},
      {"not registered: plain insert", {{"column_types", "8"}}, 0, -1, {8}, 0},
      {"a shape column the back-end gives no layer for", {{"column_types", "8"}, {"shape_without_layer", "1"}}, 0, -1, {8},
       0},
      {"history table", {{"registration_id", "5"}, {"registration_flags", "1048576"}}, QO_HISTORY_TABLE_REFUSED, 0, {}, -1},
      {"view", {{"registration_id", "5"}, {"registration_flags", "128"}}, QO_EDITS_REFUSED, 0, {}, -1},
      {"no insert privilege", {{"registration_id", "5"}, {"permissions", "22"}}, QO_NO_PERMISSIONS, 0, {}, -1},
      {"id list required", {{"registration_id", "5"}, {"registration_flags", "1024"}}, QO_EDIT_NEEDS_ID_LIST, 0, {}, -1},
      {"versioned without a state", {{"registration_id", "5"}, {"registration_flags", "8"}}, QO_NO_DIFFERENCE_STATE, 0,
       {}, -1},
      {"back-end refuses", {{"registration_id", "5"}, {"DB_stream_init_insert_table", "-51"}}, QO_DB_IO_ERROR, 0, {}, -1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    fake_be_reset();
    fake_be_set("current_user", "editor1");
    // The settings go in before Connected, so the server meets them from its first request on.
    for (auto& [n, v] : k.settings) fake_be_set(n, v);
    Connected t;
    vc::EditColumns cols;
    // Works out how many columns the client asks for from the reply expected. A reply that ends in
    // type 8 has just the asked columns; one that ends otherwise has a row id appended that nobody
    // asked for. So {8, 2} and {8, 11} come to one name, as does {8}, and a refused case asks for
    // one name too.
    const size_t names = k.types.empty() ? 1 : (k.types.back() == 8 ? k.types.size() : k.types.size() - 1);
    std::vector<std::u16string> asked = {u"shape"};
    asked.resize(names, u"shape");
    ASSERT_EQ(k.rc, vc::stream_insert_table(t.c, 1, u"parcels", asked, &cols));
    if (k.rc != 0) {
      // A refused set-up must stop before the array insert is prepared, even when the refusal came
      // from the back-end's own insert set-up.
      EXPECT_EQ(0u, count_of(fake_be_call_log(), "DB_stream_init_array_insert"));
      continue;
    }
    EXPECT_EQ(k.registration_id, cols.registration_id);
    std::vector<int32_t> types;
    for (auto& d : cols.defs) types.push_back(d.type);
    EXPECT_EQ(k.types, types);
    // Shape flags are listed per shape column and not per column: the reply {8, 2} has two
    // definitions but a single flag.
    ASSERT_EQ(1u, cols.shape_flags.size());
    EXPECT_EQ(k.shape_flags, cols.shape_flags[0]);
    std::string log = fake_be_call_log();
    // The call for unregistered tables must appear once for the plain inserts and not at all for
    // registered ones, so a registered table that took the plain path would fail here.
    EXPECT_EQ(k.registration_id == -1 ? 1u : 0u, count_of(log, "DB_stream_init_insert_noreg_table parcels"));
  }
}

// Creating a stream is still allowed on a read-only server, as Connected expects it to succeed.
// The edits on that stream are then refused with the code handed over in StartParams, in place of
// one of the QO codes.
TEST_F(StreamEdits, RefusalsBeforeTheStreamIsLookedUp) {
  // Read-only: every edit set-up answers the parent's code and touches nothing.
  fake_be_set("readonly", "1");
  fake_be_set("registration_id", "5");
  StartParams p;
  // Set before Connected takes its copy of the parameters; a later change to p would not reach the
  // server.
  p.refusal_code = kEditRefusal;
  Connected t(p);
  vc::EditColumns cols;
  EXPECT_EQ(kEditRefusal, vc::stream_insert_table(t.c, 1, u"parcels", {u"a"}, &cols));
  EXPECT_EQ(kEditRefusal, vc::stream_set_buffering(t.c, 1, 1));
  EXPECT_EQ(kEditRefusal, vc::stream_set_row_by_id(t.c, 1, u"parcels", {u"a"}, &cols));
  EXPECT_EQ(kEditRefusal, vc::stream_delete_row(t.c, 1, u"parcels", 3));
  EXPECT_EQ(kEditRefusal, vc::stream_delete_by_ids(t.c, 1, u"parcels", {1, 2}));
  EXPECT_EQ(kEditRefusal, vc::stream_delete_where(t.c, 1, u"parcels", u"a = 1"));
  // Even a flush that carries no rows is refused, so the refusal does not depend on there being
  // work to do.
  EXPECT_EQ(kEditRefusal, vc::stream_flush(t.c, 1, false));
  std::string log = fake_be_call_log();
  // No deferred write was started, so the refusals leave no transaction behind to end. The second
  // count covers the delete calls by their common beginning.
  EXPECT_EQ(0u, count_of(log, "DB_trans_defwr_start"));
  EXPECT_EQ(0u, count_of(log, "DB_stream_delete"));
}

// ---- buffered inserts ----

TEST_F(StreamEdits, BufferedRowsReachTheBackEndAndFlushOnce) {
  fake_be_set("column_types", "2,8");
  Connected t;
  vc::EditColumns cols;
  ASSERT_EQ(0, vc::stream_insert_table(t.c, 1, u"parcels", {u"objectid", u"shape"}, &cols));
  ASSERT_EQ(0, vc::stream_set_buffering(t.c, 1, 1));
  // Rows 1 and 2 travel in a buffer of their own, while row 3 comes inside the flush request
  // below. The three executes expected further down show that both ways lead to the same back-end
  // call.
  ASSERT_EQ(0, vc::stream_insert_buffer(t.c, 1, cols.defs, {row(1, 1), row(2, 2)}));
  ASSERT_EQ(0, vc::stream_flush(t.c, 1, true, cols.defs, {row(3, 3)}));
  // Cuts off the set-up, so the counts that follow cover what happened from the array insert on.
  std::string log = calls_from("DB_stream_init_array_insert");
  EXPECT_EQ(3u, count_of(log, "DB_stream_execute_insert_table b=1"));
  EXPECT_NE(std::string::npos, log.find("b=1 log=-1 1 shape(100001,100001)"));
  EXPECT_NE(std::string::npos, log.find("b=1 log=-1 3 shape(100003,100003)"));
  // One flush for the three rows, although they came in two requests: the end of a buffer alone
  // does not make the back-end flush.
  EXPECT_EQ(1u, count_of(log, "DB_stream_flush_buffered_inserts"));
  EXPECT_EQ(0u, count_of(log, "DB_trans_updt_rollback"));
}

// A document reaches the back-end in the same holder whether its row came alone or in a
// buffer.
TEST_F(StreamEdits, DocumentsReachTheBackEndAsTheirRowsCameBufferedOrNot) {
  fake_be_set("column_types", "2,10");
  Connected t;
  vc::EditColumns cols;
  // The set-up's column definitions are reused for the single row and for the buffer, so both are
  // encoded from the same description.
  ASSERT_EQ(0, vc::stream_insert_table(t.c, 1, u"deeds", {u"objectid", u"deed"}, &cols));
  auto doc = [](int64_t id, const std::string& text) {
    return vc::EditRow{vc::EditValue::of(id), vc::EditValue::of_bytes(std::vector<uint8_t>(text.begin(), text.end()))};
  };
  // Sent before buffering is switched on, so this document takes the path of a lone row. Documents
  // 2 and 3 take the buffer path on the same stream.
  ASSERT_EQ(0, vc::stream_insert_row(t.c, 1, cols.defs, doc(1, "<deed>one</deed>")));
  ASSERT_EQ(0, vc::stream_set_buffering(t.c, 1, 1));
  // The null in the last row checks that a missing document stays null and does not take over the
  // value of row 2 before it.
  ASSERT_EQ(0, vc::stream_flush(t.c, 1, true, cols.defs,
                                {doc(2, "<deed>two</deed>"), {vc::EditValue::of(3), vc::EditValue::null_value()}}));
  const std::string log = calls_from("DB_stream_init_array_insert");
  EXPECT_NE(std::string::npos, log.find(" 1 xml(<deed>one</deed>)")) << log;
  EXPECT_NE(std::string::npos, log.find(" 2 xml(<deed>two</deed>)")) << log;
  EXPECT_NE(std::string::npos, log.find(" 3 null")) << log;
  // If bytes of a document were left unread, the server would take them for the start of the next
  // request. A plain request that succeeds shows that there were none.
  int32_t created[5] = {};
  EXPECT_EQ(0, t.c.stream_create(created)) << "the channel stayed in step";
}

TEST_F(StreamEdits, FailedBufferedRowIsKeptForTheNextExchange) {
  // The second row of the second buffer fails: the rest of that buffer is consumed, the
  // next request 60 answers the failure without taking a buffer, request 68 returns it.
  fake_be_set("column_types", "2,8");
  // The fake counts executes over the whole run, not per buffer. Rows 1 and 2 use up calls 1 and
  // 2, row 3 is call 3, and row 4 is the one that fails.
  fake_be_set("execute_fail_at", "4");
  Connected t;
  vc::EditColumns cols;
  ASSERT_EQ(0, vc::stream_insert_table(t.c, 1, u"parcels", {u"objectid", u"shape"}, &cols));
  ASSERT_EQ(0, vc::stream_set_buffering(t.c, 1, 1));
  ASSERT_EQ(0, vc::stream_insert_buffer(t.c, 1, cols.defs, {row(1, 1), row(2, 2)}));
  // Answers 0 although row 4 fails, because a buffer's rows are handled after the request has been
  // answered. The client learns of the failure from a later request.
  ASSERT_EQ(0, vc::stream_insert_buffer(t.c, 1, cols.defs, {row(3, 3), row(4, 4), row(5, 5)}));
  EXPECT_EQ(QO_DB_IO_ERROR, vc::stream_insert_buffer(t.c, 1, cols.defs, {row(6, 6)}));
  // Being told on the buffer request does not clear the failure from the stream: the flush gives
  // the same code again.
  EXPECT_EQ(QO_DB_IO_ERROR, vc::stream_flush(t.c, 1, true, cols.defs, {}));
  std::string log = fake_be_call_log();
  // Calls 1 to 4 are rows 1 to 4. Row 5 was read off the channel without being executed, and row 6
  // was refused before it was sent.
  EXPECT_EQ(4u, count_of(log, "DB_stream_execute_insert_table"));
  EXPECT_EQ(std::string::npos, log.find(" 5 shape(")) << "the drained row is not inserted";
  EXPECT_GE(count_of(log, "DB_trans_updt_rollback"), 1u);
  // With a failure stored, the flush request answers it and leaves the back-end's gathered rows
  // alone.
  EXPECT_EQ(0u, count_of(log, "DB_stream_flush_buffered_inserts"));
  // The channel stayed in step.
  EXPECT_EQ(0, vc::stream_set_buffering(t.c, 1, 0));
}

// The extended error of a failed buffer names the failing row by its place when the
// row was refused for itself; a DBMS failure comes back with whichever row made the
// back-end send the rows it had gathered, so no place is claimed for it.
TEST_F(StreamEdits, OnlyARowRefusedForItselfIsNamedByItsPlaceInTheBuffer) {
  // One kind of failure and the message that the extended error should carry for it.
  struct Case {
    const char* what;
    int32_t code;
    const char* message;
  };
  // Row 4 fails in both cases. It is the second row of the second buffer, so its place is given as
  // 2, counted from one within its own buffer and not over all rows sent.
  const Case cases[] = {
      {"a DBMS failure", QO_DB_IO_ERROR, ""},
      {"an invalid shape", QO_INVALID_SHAPE, "row 2 of the buffer: invalid shape"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    fake_be_reset();
    fake_be_set("column_types", "2,8");
    fake_be_set("execute_fail_at", "4");
    // Picks the code that the failing execute returns, which is what separates a row refused for
    // itself from a DBMS failure.
    fake_be_set("execute_fail_code", std::to_string(k.code).c_str());
    Connected t;
    vc::EditColumns cols;
    ASSERT_EQ(0, vc::stream_insert_table(t.c, 1, u"parcels", {u"objectid", u"shape"}, &cols));
    ASSERT_EQ(0, vc::stream_set_buffering(t.c, 1, 1));
    ASSERT_EQ(0, vc::stream_insert_buffer(t.c, 1, cols.defs, {row(1, 1), row(2, 2)}));
    ASSERT_EQ(0, vc::stream_insert_buffer(t.c, 1, cols.defs, {row(3, 3), row(4, 4), row(5, 5)}));
    // The flush reports the code first. The extended error is read afterwards and must still be
    // there, with the same code in it.
    EXPECT_EQ(k.code, vc::stream_flush(t.c, 1, true, cols.defs, {}));
    vc::XErr e;
    EXPECT_EQ(k.code, t.c.stream_ext_error_get(1, &e));
    EXPECT_EQ(k.code, e.code);
    EXPECT_EQ(k.message, std::string(e.message.begin(), e.message.end()));
    // The DBMS text stays empty in both cases; the place of the row is given in the message field
    // alone.
    EXPECT_EQ("", std::string(e.text.begin(), e.text.end()));
  }
}

// A row of the last buffer fails where the back-end writes rows at once: no later buffer
// or flush tells the client. The end the client asks for tells it instead, and a commit
// takes the work back rather than keep the rows around the failed one.
TEST_F(StreamEdits, AFailedBufferedRowNoAnswerToldIsTheAnswerOfTheEnd) {
  // The ways in which a client can come to the end of its work after the failure. The last one
  // differs in that a buffer request tells the failure before the commit is asked for.
  enum class End { kCommit, kClose, kFree, kToldByTheNextBufferThenCommit };
  struct Case {
    const char* what;
    End end;
    int32_t end_answer;     // of the close, free or commit
    int32_t commit_answer;  // of the commit that follows a close or free
    bool rolled_back;       // the user's transaction went back, not committed
  };
  // Whoever tells the failure first decides what the commit does. A commit that has to tell it
  // rolls back and returns the code. Once a close, a free or a buffer has told it, the client
  // commits knowing of it, and the commit goes through with 0.
  const Case cases[] = {
      {"commit", End::kCommit, QO_DB_IO_ERROR, QO_DB_IO_ERROR, true},
      {"close, then commit", End::kClose, QO_DB_IO_ERROR, 0, false},
      {"free, then commit", End::kFree, QO_DB_IO_ERROR, 0, false},
      {"the next buffer's answer, then commit", End::kToldByTheNextBufferThenCommit, QO_DB_IO_ERROR, 0, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    fake_be_reset();
    fake_be_set("column_types", "2,8");
    fake_be_set("execute_fail_at", "4");
    Connected t;
    // Opens a transaction for the user, so that the commits below have work of its own to keep or
    // to take back.
    ASSERT_EQ(0, t.c.call(SVR_REQ_TRANS_USER_START));
    vc::EditColumns cols;
    ASSERT_EQ(0, vc::stream_insert_table(t.c, 1, u"parcels", {u"objectid", u"shape"}, &cols));
    ASSERT_EQ(0, vc::stream_set_buffering(t.c, 1, 1));
    ASSERT_EQ(0, vc::stream_insert_buffer(t.c, 1, cols.defs, {row(1, 1), row(2, 2)}));
    // The last buffer sent. Row 4 fails in it, yet the answer is 0, which leaves the failure
    // untold when the switch below is reached.
    ASSERT_EQ(0, vc::stream_insert_buffer(t.c, 1, cols.defs, {row(3, 3), row(4, 4), row(5, 5)}));
    int32_t commit = 0;
    switch (k.end) {
      // Nothing comes between the failed buffer and the commit, so the commit itself has to bring
      // the bad news.
      case End::kCommit: commit = t.c.call(SVR_REQ_TRANS_USER_COMMIT); break;
      case End::kClose:
        EXPECT_EQ(k.end_answer, t.c.call(SVR_REQ_STREAM_CLOSE, {1, 1}));
        commit = t.c.call(SVR_REQ_TRANS_USER_COMMIT);
        break;
      case End::kFree:
        EXPECT_EQ(k.end_answer, t.c.call(SVR_REQ_STREAM_FREE, {1}));
        commit = t.c.call(SVR_REQ_TRANS_USER_COMMIT);
        break;
      case End::kToldByTheNextBufferThenCommit:
        // Row 6 is not taken; the request exists to bring out the stored failure ahead of the
        // commit.
        EXPECT_EQ(k.end_answer, vc::stream_insert_buffer(t.c, 1, cols.defs, {row(6, 6)}));
        commit = t.c.call(SVR_REQ_TRANS_USER_COMMIT);
        break;
    }
    EXPECT_EQ(k.commit_answer, commit);
    // Taken before the second commit further down, which would otherwise add a commit to the
    // counts.
    const std::string log = fake_be_call_log();
    EXPECT_EQ(k.rolled_back ? 1u : 0u, count_of(log, "DB_trans_user_rollback")) << log;
    EXPECT_EQ(k.rolled_back ? 0u : 1u, count_of(log, "DB_trans_user_commit")) << log;
    // Told once: a second commit goes through.
    EXPECT_EQ(0, t.c.call(SVR_REQ_TRANS_USER_COMMIT));
  }
}

// Sends two equal rows with a long value around the memory limit, and checks both what reached the
// back-end and that the temporary directory is empty after success and failure alike.
TEST_F(StreamEdits, LongValuesAboveBlobmemGoThroughATemporaryFileThatIsRemoved) {
  struct Case {
    int32_t size;
    int32_t fail_at;  // 0: the row succeeds
  };
  // BLOBMEM is 70,000: the first size stays in memory, the second goes through a file;
  // neither fits a buffer, so both follow it on the channel.
  const std::vector<Case> cases = {{70000, 0}, {70001, 0}, {70001, 1}, {3000, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.size) + " fail " + std::to_string(k.fail_at));
    fake_be_reset();
    // Declared before Connected, so it is destroyed after it: the server has gone by the time its
    // temporary directory does. A new directory per case keeps the file count free of leftovers
    // from earlier ones.
    ScratchHome scratch;
    std::string dir = scratch.path;
    fake_be_set("temp", dir.c_str());
    fake_be_set("blobmem", "70000");
    fake_be_set("column_types", "2,6,6");
    if (k.fail_at) fake_be_set_int("execute_fail_at", k.fail_at);
    Connected t;
    vc::EditColumns cols;
    ASSERT_EQ(0, vc::stream_insert_table(t.c, 1, u"docs", {u"id", u"a", u"b"}, &cols));
    ASSERT_EQ(0, vc::stream_set_buffering(t.c, 1, 1));
    // The second long value is short and has other bytes. It follows the large one directly, so it
    // would be logged with a wrong length if the large value were read too far or not far enough.
    vc::EditRow r = {vc::EditValue::of(1), vc::EditValue::of_bytes(std::vector<uint8_t>(size_t(k.size), 7)),
                     vc::EditValue::of_bytes(std::vector<uint8_t>(10, 8))};
    ASSERT_EQ(0, vc::stream_insert_buffer(t.c, 1, cols.defs, {r, r}));
    // The failure of a row inside the buffer shows up here, since the buffer request above has
    // already answered 0.
    EXPECT_EQ(k.fail_at ? QO_DB_IO_ERROR : 0, vc::stream_flush(t.c, 1, true, cols.defs, {}));
    std::string log = fake_be_call_log();
    std::string want = "1 long(" + std::to_string(k.size) + ") long(10)";
    // With fail_at 1 the first row is logged and fails, and the second equal row is read but not
    // executed, which leaves one match in place of two.
    EXPECT_EQ(k.fail_at ? 1u : 2u, count_of(log, want)) << log;
    // Rows with long values may be gathered: the back-end keeps its own copy of them.
    EXPECT_EQ(k.fail_at ? 1u : 2u, count_of(log, "b=1 log")) << log;
    EXPECT_EQ(0u, files_in(dir)) << "no temporary file is left";
  }
}

// Covers who may insert into a state and, once allowed, that the rows go to that state while the
// table is marked modified a single time.
TEST_F(StreamEdits, VersionedInsertGoesToTheStateAndMarksTheTableOncePerState) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> settings;
    int32_t release;
    int32_t rc;
  };
  // The same closed state is answered differently by client release: 103006 is told
  // QO_STATE_CLOSED, while 89001 gets QO_NO_PERMISSIONS. In the last case 32776 is 32768 + 8, the
  // versioned flag of the other cases with one more added. An insert is refused there too, unlike
  // the deletes by id of such a table further down.
  const std::vector<Case> cases = {
      {"open state of the user", {}, 103006, 0},
      {"closed state", {{"state_closed", "1700000000"}}, 103006, QO_STATE_CLOSED},
      {"closed state, older client", {{"state_closed", "1700000000"}}, 89001, QO_NO_PERMISSIONS},
      {"another user's state", {{"state_owner", "gis"}}, 103006, QO_NO_PERMISSIONS},
      {"closed state of a table whose edits move to the base table",
       {{"state_closed", "1700000000"}, {"registration_flags", "32776"}}, 103006, QO_STATE_CLOSED},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    fake_be_reset();
    fake_be_set("current_user", "editor1");
    fake_be_set("registration_id", "5");
    fake_be_set("registration_flags", "8");
    fake_be_set("default_state", "42");
    fake_be_set("column_types", "2");
    // Applied after the common values, so a case can replace one of them, as the last case does
    // with registration_flags.
    for (auto& [n, v] : k.settings) fake_be_set(n, v);
    Connected t;
    ASSERT_EQ(0, t.c.client_release_set(k.release));
    vc::EditColumns cols;
    ASSERT_EQ(k.rc, vc::stream_insert_table(t.c, 1, u"parcels", {u"objectid"}, &cols));
    if (k.rc != 0) continue;
    EXPECT_NE(std::string::npos, fake_be_call_log().find("DB_stream_init_insert_table parcels reg=5 state=42"));
    ASSERT_EQ(0, vc::stream_set_buffering(t.c, 1, 1));
    ASSERT_EQ(0, vc::stream_insert_buffer(t.c, 1, cols.defs, {{vc::EditValue::of(1)}, {vc::EditValue::of(2)}}));
    ASSERT_EQ(0, vc::stream_flush(t.c, 1, true, cols.defs, {{vc::EditValue::of(3)}}));
    std::string log = fake_be_call_log();
    EXPECT_EQ(3u, count_of(log, "DB_stream_execute_insert_table"));
    // Three rows arrived in two requests, yet there is one mark for table 5 in state 42, so the
    // mark does not go with the row or the buffer.
    EXPECT_EQ(1u, count_of(log, "DB_registered_table_mark_modified 5 42"));
  }
}

// ---- updates by where clause ----

TEST_F(StreamEdits, UpdateByConditionSetUpWrapsTheClientsClause) {
  // A null expect means that the clause must not get as far as the back-end's update set-up.
  struct Case {
    const char* name;
    const char16_t* where;
    int32_t registration_id;
    int32_t rc;
    const char* expect;
  };
  // The leading "where" is dropped and the rest put in parentheses. In SQL an AND binds tighter
  // than an OR, so the parentheses keep a client's clause whole when another condition is joined
  // to it. A statement end and an open quote are refused, as either could make the text run past
  // its own clause.
  const std::vector<Case> cases = {
      {"registered", u"where descr = 'a'", 5, 0, "DB_stream_init_update_table parcels reg=5 1 [(descr = 'a')]"},
      {"not registered", u"code > 3", 0, 0, "DB_stream_init_update_table parcels reg=0 1 [(code > 3)]"},
      {"statement end", u"1 = 1; drop table parcels", 5, QO_SQL_SYNTAX_ERROR, nullptr},
      {"unbalanced quote", u"descr = 'a", 5, QO_SQL_SYNTAX_ERROR, nullptr},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    fake_be_reset();
    // Zero stands for a table that is not registered, and the expected log line shows it passed on
    // as reg=0.
    fake_be_set_int("registration_id", k.registration_id);
    fake_be_set("column_types", "5");
    Connected t;
    vc::EditColumns cols;
    EXPECT_EQ(k.rc, vc::stream_update_table(t.c, 1, u"parcels", {u"descr"}, k.where, &cols));
    std::string log = fake_be_call_log();
    if (k.expect) {
      EXPECT_NE(std::string::npos, log.find(k.expect)) << log;
    }
    else EXPECT_EQ(0u, count_of(log, "DB_stream_init_update_table")) << log;
  }
}

// ---- updates by row id ----

TEST_F(StreamEdits, UpdatesByRowIdTakeTheIdFromEachRow) {
  fake_be_set("registration_id", "5");
  fake_be_set("registration_flags", "3");
  fake_be_set("registration_rowid_column", "objectid");
  // Three types for the two columns named in the set-up: the third is that of the row id column,
  // which the server adds itself.
  fake_be_set("column_types", "2,8,2");
  Connected t;
  vc::EditColumns cols;
  ASSERT_EQ(0, vc::stream_set_row_by_id(t.c, 1, u"parcels", {u"descr", u"shape"}, &cols));
  ASSERT_EQ(3u, cols.defs.size()) << "the row-id column travels last";
  EXPECT_NE(std::string::npos, fake_be_call_log().find("DB_stream_init_set_row -1 3 objectid"));
  ASSERT_EQ(0, vc::stream_set_buffering(t.c, 1, 1));
  // Values follow the order of the definitions, so the id comes last here, where the insert rows
  // have it first.
  auto upd = [](int64_t v, int64_t id) {
    return vc::EditRow{vc::EditValue::of(v), vc::EditValue::of_bytes(vc::point_shape_bytes(100000, 100000)),
                       vc::EditValue::of(id)};
  };
  // Set when no row has been executed yet, so the third row of the buffer below is the one that
  // fails, and the fourth is read and dropped.
  fake_be_set("execute_fail_at", "3");
  ASSERT_EQ(0, vc::stream_update_buffer(t.c, 1, cols.defs, {upd(10, 1), upd(20, 2), upd(30, 3), upd(40, 4)}));
  EXPECT_EQ(QO_DB_IO_ERROR, vc::stream_update_buffer(t.c, 1, cols.defs, {upd(50, 5)}));
  EXPECT_EQ(QO_DB_IO_ERROR, vc::stream_flush(t.c, 1, true, cols.defs, {}));
  std::string log = fake_be_call_log();
  // Two good rows and the failed one reached the back-end. Row 4 of that buffer and the row with
  // id 5 did not.
  EXPECT_EQ(3u, count_of(log, "DB_stream_execute_update_row 1 objectid"));
  EXPECT_NE(std::string::npos, log.find("objectid 10 shape(100000,100000) 1"));
  EXPECT_EQ(2u, count_of(log, "DB_trans_auto_commit_control")) << "each good row is committed";
}

// A row of an unregistered table can be addressed through a key column if the back-end names one.
// Without one the set-up is refused, and neither of the two back-end calls is made.
TEST_F(StreamEdits, UnregisteredRowUpdatesNeedAKeyColumn) {
  struct Case {
    const char* key;
    int32_t rc;
  };
  for (const Case& k : std::vector<Case>{{"", QO_NO_AUTOINCREMENT}, {"code", 0}}) {
    SCOPED_TRACE(k.key);
    fake_be_reset();
    fake_be_set("key_column", k.key);
    fake_be_set("column_types", "5,2");
    Connected t;
    vc::EditColumns cols;
    EXPECT_EQ(k.rc, vc::stream_set_row_by_id(t.c, 1, u"plain", {u"descr"}, &cols));
    std::string log = fake_be_call_log();
    // The 2 is the number of columns: the one asked for plus the key, which is added as the row id
    // is for a registered table.
    EXPECT_EQ(k.rc == 0 ? 1u : 0u, count_of(log, "DB_stream_init_set_noreg_row plain 2 code"));
    EXPECT_EQ(k.rc == 0 ? 1u : 0u, count_of(log, "DB_stream_set_noreg_dml_mode plain code 1"));
  }
}

// ---- automatic area locks ----

TEST_F(StreamEdits, AreaLocksAreTakenOnlyWhereTheyApplyAndAlwaysReleased) {
  // Each case turns one condition off against the first, so a missing lock can be put down to that
  // condition.
  struct Case {
    const char* name;
    int32_t registration_flags;
    int32_t layer_eflags;
    int32_t autolocking;
    bool locked;
  };
  // Flags 7 alone allow the lock. It is dropped when the server setting is 0, when the layer
  // carries 0x20000, or when the registration adds 0x20, in which case the rows are locked one by
  // one.
  const std::vector<Case> cases = {
      {"plain layer", 7, 0, 1, true},
      {"LAYERAUTOLOCKING off", 7, 0, 0, false},
      {"layer without automatic locks", 7, 0x20000, 1, false},
      {"row-locked registration", 7 | 0x20, 0, 1, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    fake_be_reset();
    fake_be_set("registration_id", "5");
    fake_be_set_int("registration_flags", k.registration_flags);
    fake_be_set("registration_rowid_column", "objectid");
    fake_be_set_int("layer_eflags", k.layer_eflags);
    fake_be_set_int("layerautolocking", k.autolocking);
    fake_be_set("layer_id", "9");
    fake_be_set("column_types", "8,2");
    fake_be_set("row_envelope", "1,1,2,2");
    Connected t;
    vc::EditColumns cols;
    ASSERT_EQ(0, vc::stream_set_row_by_id(t.c, 1, u"parcels", {u"shape"}, &cols));
    ASSERT_EQ(0, vc::stream_set_buffering(t.c, 1, 1));
    // The shape comes first and the row id 3 last, matching column_types "8,2".
    vc::EditRow r = {vc::EditValue::of_bytes(vc::point_shape_bytes(100500, 100500)), vc::EditValue::of(3)};
    ASSERT_EQ(0, vc::stream_update_buffer(t.c, 1, cols.defs, {r}));
    ASSERT_EQ(0, vc::stream_delete_row(t.c, 1, u"parcels", 3));
    // A failed delete releases its lock too.
    fake_be_set("DB_stream_delete_row", "-51");
    EXPECT_EQ(QO_DB_IO_ERROR, vc::stream_delete_row(t.c, 1, u"parcels", 4));
    std::string log = fake_be_call_log();
    size_t taken = count_of(log, "layer_lock_add 9 4");
    // Three locks: one for the updated row, one for the good delete and one for the delete that
    // fails.
    EXPECT_EQ(k.locked ? 3u : 0u, taken) << log;
    // Comparing with the number taken, and not with a fixed three, also covers the unlocked cases,
    // where no release may be logged.
    EXPECT_EQ(taken, count_of(log, "layer_lock_delete 9 1"));
    // The updated row's lock covers its old envelope (stored in layer units, in system
    // units through the back-end) and the new shape.
    if (k.locked) {
      EXPECT_NE(std::string::npos, log.find("DB_envelope_readjust 1 1 2 2")) << log;
      // The low corner 100100 comes from the old envelope, whose stored 1,1 the back-end
      // converted. The high corner 100500 is the new point. Locking just one of the two would
      // leave the area the row moves from or to uncovered.
      EXPECT_NE(std::string::npos, log.find("layer_lock_add 9 4 100100 100100 100500 100500")) << log;
    }
  }
}

// ---- deletes ----

TEST_F(StreamEdits, DeletesReachTheBackEndOrAreRefused) {
  // The request is held as a function, so that the four kinds of delete can share one loop over
  // settings, code and expected call.
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> settings;
    std::function<int32_t(Client&)> call;
    int32_t rc;
    const char* expect;  // a call of the log, or null for no back-end delete
  };
  auto reg = std::vector<std::pair<const char*, const char*>>{{"registration_id", "5"},
                                                              {"registration_rowid_column", "objectid"}};
  // Puts extra settings behind the common registration ones. They are applied in order, so an
  // addition that repeats a name would win.
  auto with = [&](std::vector<std::pair<const char*, const char*>> more) {
    auto all = reg;
    all.insert(all.end(), more.begin(), more.end());
    return all;
  };
  // A leading WHERE is stripped whatever its case. A ';' is refused as bare text but accepted
  // inside quotes, and both comment forms are refused, for direct and prepared deletes alike. The
  // permissions value 14 is 2 + 4 + 8, without the 16 that the insert tests' 22 has. A history
  // table can be deleted from by its owner but not by another user.
  const std::vector<Case> cases = {
      {"one row", reg, [](Client& c) { return vc::stream_delete_row(c, 1, u"parcels", 7); }, 0,
       "DB_stream_delete_row 5 7"},
      {"one row of a table that is not registered", {},
       [](Client& c) { return vc::stream_delete_row(c, 1, u"plain", 7); }, QO_TABLE_NOREGISTERED, nullptr},
      {"id list", reg, [](Client& c) { return vc::stream_delete_by_ids(c, 1, u"parcels", {3, 4, 9}); }, 0,
       "DB_stream_delete_by_ids 5 3 3 4 9"},
      {"id list of an unregistered table by its key", {{"key_column", "code"}},
       [](Client& c) { return vc::stream_delete_by_ids(c, 1, u"plain", {3}); }, 0, "DB_stream_set_noreg_dml_mode plain code 1"},
      {"id list of an unregistered table without a key", {},
       [](Client& c) { return vc::stream_delete_by_ids(c, 1, u"plain", {3}); }, QO_NO_AUTOINCREMENT, nullptr},
      {"where clause, parenthesised", reg,
       [](Client& c) { return vc::stream_delete_where(c, 1, u"parcels", u"WHERE objectid > 5 or 1 = 1"); }, 0,
       "DB_stream_delete_where parcels [(objectid > 5 or 1 = 1)]"},
      {"where clause with a statement end", reg,
       [](Client& c) { return vc::stream_delete_where(c, 1, u"parcels", u"1 = 1; drop table parcels"); },
       QO_SQL_SYNTAX_ERROR, nullptr},
      {"where clause with a line comment", reg,
       [](Client& c) { return vc::stream_delete_where(c, 1, u"parcels", u"objectid = 1 -- and owner = 'x'"); },
       QO_SQL_SYNTAX_ERROR, nullptr},
      {"prepared delete with a block comment", reg,
       [](Client& c) { return vc::stream_delete_table(c, 1, u"parcels", u"objectid = 1 /* x */"); },
       QO_SQL_SYNTAX_ERROR, nullptr},
      {"a quoted ';' is data", reg,
       [](Client& c) { return vc::stream_delete_where(c, 1, u"parcels", u"descr = 'a;b'"); }, 0,
       "DB_stream_delete_where parcels [(descr = 'a;b')]"},
      {"prepared delete", reg, [](Client& c) { return vc::stream_delete_table(c, 1, u"parcels", u"a = 1"); }, 0,
       "DB_stream_init_delete_table parcels [(a = 1)]"},
      {"no delete privilege", with({{"permissions", "14"}}),
       [](Client& c) { return vc::stream_delete_row(c, 1, u"parcels", 7); }, QO_NO_PERMISSIONS, nullptr},
      {"history table of another owner", with({{"registration_flags", "1048576"}, {"registration_owner", "gis"}}),
       [](Client& c) { return vc::stream_delete_row(c, 1, u"parcels", 7); }, QO_HISTORY_TABLE_REFUSED, nullptr},
      {"history table of its owner", with({{"registration_flags", "1048576"}, {"registration_owner", "editor1"}}),
       [](Client& c) { return vc::stream_delete_row(c, 1, u"gis.parcels", 7); }, 0, "DB_stream_delete_row 5 7"},
      {"nothing matched is not rolled back", with({{"DB_stream_delete_where", "-1002"}}),
       [](Client& c) { return vc::stream_delete_where(c, 1, u"parcels", u"a = 1"); }, QO_NO_ROWS_DELETED,
       "DB_stream_delete_where"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    fake_be_reset();
    fake_be_set("current_user", "editor1");
    for (auto& [n, v] : k.settings) fake_be_set(n, v);
    Connected t;
    EXPECT_EQ(k.rc, k.call(t.c));
    std::string log = fake_be_call_log();
    if (k.expect) {
      EXPECT_NE(std::string::npos, log.find(k.expect)) << log;
    } else {
      // Two counts are needed, because the name of the prepared delete has "init" in it and so is
      // not matched by the shorter beginning.
      EXPECT_EQ(0u, count_of(log, "DB_stream_delete") + count_of(log, "DB_stream_init_delete_table")) << log;
    }
    // Matching no rows is reported with a code of its own but is not a failure, so the transaction
    // must be left as it is.
    if (k.rc == 0 || k.rc == QO_NO_ROWS_DELETED) {
      EXPECT_EQ(0u, count_of(log, "DB_trans_updt_rollback"));
    }
  }
}

// A delete on a versioned table is recorded in the state, and the rows of the base table are left
// alone. The same three request kinds are sent as for plain tables, and the log has to show the
// state form of each.
TEST_F(StreamEdits, VersionedDeletesAreWrittenInTheStreamsState) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> settings;
    std::function<int32_t(Client&)> call;
    int32_t rc;
    const char* expect;  // the state delete of the log, or null for none
  };
  // A delete in a state needs the insert privilege: 22 has the 16 for deleting but lacks the 8,
  // and is refused. With flags 32776 a closed state still takes deletes by id, but another user's
  // state stays closed to this one.
  const std::vector<Case> cases = {
      {"one row", {}, [](Client& c) { return vc::stream_delete_row(c, 1, u"parcels", 7); }, 0,
       "DB_stream_delete_state_by_ids 5 state=42 lineage=3 7"},
      {"id list", {}, [](Client& c) { return vc::stream_delete_by_ids(c, 1, u"parcels", {3, 4}); }, 0,
       "DB_stream_delete_state_by_ids 5 state=42 lineage=3 3 4"},
      {"where clause", {}, [](Client& c) { return vc::stream_delete_where(c, 1, u"parcels", u"a = 1"); }, 0,
       "DB_stream_delete_state_where 5 state=42 [(a = 1)]"},
      {"no insert privilege", {{"permissions", "22"}},
       [](Client& c) { return vc::stream_delete_row(c, 1, u"parcels", 7); }, QO_NO_PERMISSIONS, nullptr},
      {"closed state", {{"state_closed", "1700000000"}},
       [](Client& c) { return vc::stream_delete_by_ids(c, 1, u"parcels", {3}); }, QO_STATE_CLOSED, nullptr},
      {"closed state of a table whose edits move to the base table",
       {{"state_closed", "1700000000"}, {"registration_flags", "32776"}},
       [](Client& c) { return vc::stream_delete_by_ids(c, 1, u"parcels", {3}); }, 0,
       "DB_stream_delete_state_by_ids 5 state=42 lineage=3 3"},
      {"another user's state of a table whose edits move to the base table",
       {{"state_owner", "gis"}, {"registration_flags", "32776"}},
       [](Client& c) { return vc::stream_delete_where(c, 1, u"parcels", u"a = 1"); }, QO_NO_PERMISSIONS, nullptr},
      {"back-end failure is rolled back", {{"DB_stream_delete_state_by_ids", "-51"}},
       [](Client& c) { return vc::stream_delete_row(c, 1, u"parcels", 7); }, QO_DB_IO_ERROR,
       "DB_stream_delete_state_by_ids"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    fake_be_reset();
    fake_be_set("current_user", "editor1");
    fake_be_set("registration_id", "5");
    fake_be_set("registration_flags", "8");
    fake_be_set("default_state", "42");
    // Gives state 42 its lineage 3, which appears as lineage=3 in the expected calls.
    fake_be_set("state_42", "3");
    for (auto& [n, v] : k.settings) fake_be_set(n, v);
    Connected t;
    // This release gets the specific code for a closed state; the insert cases above show an older
    // one being given a permission error.
    ASSERT_EQ(0, t.c.client_release_set(103006));
    EXPECT_EQ(k.rc, k.call(t.c));
    std::string log = fake_be_call_log();
    if (k.expect) {
      EXPECT_NE(std::string::npos, log.find(k.expect)) << log;
    }
    else EXPECT_EQ(0u, count_of(log, "DB_stream_delete")) << log;
    // The names of the state deletes have "state" right after "delete_", so they match neither of
    // these, and the sum counts base table deletes alone.
    EXPECT_EQ(0u, count_of(log, "DB_stream_delete_row") + count_of(log, "DB_stream_delete_by_ids")) << "no base delete";
    EXPECT_EQ(k.rc == 0 ? 1u : 0u, count_of(log, "DB_registered_table_mark_modified 5 42"));
    // Counted from the state delete on, because a control that ran earlier on the connection would
    // say nothing about the delete. For a refused request there is no such call, the text is empty
    // and the count is zero.
    EXPECT_EQ(k.rc == 0 ? 1u : 0u, count_of(calls_from("DB_stream_delete_state"), "DB_trans_auto_commit_control"))
        << "the auto-commit control runs after a versioned delete";
    // Just the failing back-end call is rolled back. A refusal comes before any write, so there is
    // nothing to take back.
    EXPECT_EQ(k.rc == QO_DB_IO_ERROR ? 1u : 0u, count_of(log, "DB_trans_updt_rollback"));
  }
}

// ---- rows out of band and prepared executes ----

TEST_F(StreamEdits, UnbufferedInsertTakesTheRowsAreaLockForTheRowOnly) {
  ScratchHome scratch;
  std::string dir = scratch.path;
  fake_be_set("temp", dir.c_str());
  // The value in the row below has 101 bytes, one more than this limit, so it goes through a
  // temporary file.
  fake_be_set("blobmem", "100");
  fake_be_set("registration_id", "5");
  fake_be_set("registration_flags", "4");
  fake_be_set("layerautolocking", "1");
  fake_be_set("layer_id", "9");
  fake_be_set("column_types", "2,8,6");
  Connected t;
  ASSERT_EQ(0, t.c.client_release_set(103006));
  vc::EditColumns cols;
  ASSERT_EQ(0, vc::stream_insert_table(t.c, 1, u"parcels", {u"objectid", u"shape", u"doc"}, &cols));
  vc::EditRow r = {vc::EditValue::of(1), vc::EditValue::of_bytes(vc::point_shape_bytes(100200, 100300)),
                   vc::EditValue::of_bytes(std::vector<uint8_t>(101, 1))};
  ASSERT_EQ(0, vc::stream_insert_row(t.c, 1, cols.defs, r));
  // The count of executes runs on from the first row, so 2 means the very next one.
  fake_be_set("execute_fail_at", "2");
  EXPECT_EQ(QO_DB_IO_ERROR, vc::stream_insert_row(t.c, 1, cols.defs, r));
  std::string log = fake_be_call_log();
  // Both rows are logged with b=0, the mark of a row sent without buffering. The failed one is
  // there too, since the fake logs a call before failing it.
  EXPECT_EQ(2u, count_of(log, "DB_stream_execute_insert_table b=0 log=-1 1 shape(100200,100300) long(101)")) << log;
  // A point has no extent, so both corners of the locked area are the point itself.
  EXPECT_EQ(2u, count_of(log, "layer_lock_add 9 4 100200 100300 100200 100300"));
  EXPECT_EQ(2u, count_of(log, "layer_lock_delete 9 1")) << "released after a failed row too";
  // One rollback for two rows: the good row was ended in its own right and is not taken back by
  // the failure after it.
  EXPECT_EQ(1u, count_of(log, "DB_trans_updt_rollback"));
  EXPECT_EQ(0u, files_in(dir));
}

TEST_F(StreamEdits, PreparedUpdateAndDeleteReadTheirParametersOnce) {
  fake_be_set("registration_id", "5");
  fake_be_set("column_types", "5");
  Connected t;
  ASSERT_EQ(0, t.c.client_release_set(103006));
  vc::EditColumns cols;
  ASSERT_EQ(0, vc::stream_update_table(t.c, 1, u"parcels", {u"descr"}, u"objectid = ?", &cols));
  vc::EditRow r = {vc::EditValue::of_text(u"new")};
  // The true marks the first execute after the set-up, which also sends the descriptions of the
  // parameters. Later executes pass false and send values alone.
  ASSERT_EQ(0, vc::stream_execute_update(t.c, 1, true, {7}, cols.defs, r));
  fake_be_set("DB_stream_execute_update_table", "-1005");
  // The back-end's -1005 becomes QO_NO_ROWS_UPDATED, and the prepared update stays usable up to
  // this point without a new set-up.
  EXPECT_EQ(QO_NO_ROWS_UPDATED, vc::stream_execute_update(t.c, 1, false, {8}, cols.defs, r));
  std::string log = fake_be_call_log();
  EXPECT_EQ(1u, count_of(log, "DB_stream_set_parameter_info 1 2"));
  EXPECT_EQ(2u, count_of(log, "DB_stream_execute_update_table new")) << log;
  EXPECT_EQ(0u, count_of(log, "DB_trans_updt_rollback")) << "an update that matched nothing is kept";

  // The same stream is prepared anew for a delete, which takes the place of the update, so the
  // next execute has to describe its parameters again.
  ASSERT_EQ(0, vc::stream_delete_table(t.c, 1, u"parcels", u"objectid = ?"));
  ASSERT_EQ(0, vc::stream_execute_delete(t.c, 1, true, {3}));
  fake_be_set("DB_stream_execute_delete_table", "-1002");
  EXPECT_EQ(QO_NO_ROWS_DELETED, vc::stream_execute_delete(t.c, 1, false, {4}));
  log = fake_be_call_log();
  EXPECT_EQ(2u, count_of(log, "DB_stream_execute_delete_table 5"));
  // The log was not reset in between: one description is from the update and one from the delete,
  // with none added by the second executes.
  EXPECT_EQ(2u, count_of(log, "DB_stream_set_parameter_info 1 2"));
  EXPECT_EQ(0u, count_of(log, "DB_trans_updt_rollback"));
  // Nothing of the executes is left on the channel.
  EXPECT_EQ(0, vc::stream_set_buffering(t.c, 1, 0));
}

// An execute with nothing prepared for it is refused only after what the client sends
// with it (descriptions of a first execute, values, and for an update the row in the
// columns the stream last described) has been read: the next request is answered.
TEST_F(StreamEdits, ExecuteWithNothingPreparedReadsTheWholeRequest) {
  // What the stream was set up for before the execute is sent. This decides both whether the
  // execute fits and which columns the client describes its row in.
  enum class Prepared { Nothing, Insert, UpdateByCondition };
  struct Case {
    const char* name;
    int32_t release;
    Prepared prepared;
    bool update;
    int32_t stream;
    std::vector<int32_t> params;
    int32_t rc;
  };
  // No case has a set-up that matches its execute. Stream 9 does not exist, as Connected creates
  // just stream 1. The old client sends no parameters, so the server must not wait for any.
  const std::vector<Case> cases = {
      {"update on a fresh stream", 103006, Prepared::Nothing, true, 1, {7, 8}, QO_NOT_SET_UP},
      {"delete on a fresh stream", 103006, Prepared::Nothing, false, 1, {3}, QO_NOT_SET_UP},
      {"update on an inserting stream sends the insert's row", 103006, Prepared::Insert, true, 1, {7}, QO_NOT_SET_UP},
      {"delete on a stream prepared to update", 103006, Prepared::UpdateByCondition, false, 1, {5, 6}, QO_NOT_SET_UP},
      {"update of an unknown stream", 103006, Prepared::Nothing, true, 9, {7}, QO_INVALID_STREAM},
      {"old client: no parameters travel", 88000, Prepared::Insert, true, 1, {}, QO_NOT_SET_UP},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    fake_be_reset();
    fake_be_set("current_user", "editor1");
    fake_be_set("registration_id", "5");
    fake_be_set("registration_flags", "4");
    fake_be_set("column_types", "5,8");
    Connected t;
    ASSERT_EQ(0, t.c.client_release_set(k.release));
    vc::EditColumns cols;
    if (k.prepared == Prepared::Insert) {
      ASSERT_EQ(0, vc::stream_insert_table(t.c, 1, u"parcels", {u"descr", u"shape"}, &cols));
    }
    if (k.prepared == Prepared::UpdateByCondition) {
      ASSERT_EQ(0, vc::stream_update_table(t.c, 1, u"parcels", {u"descr", u"shape"}, u"objectid = ?", &cols));
    }
    // Stays empty when no columns were described, in which case there is no row to send. Otherwise
    // it follows column_types "5,8", a text and then a shape.
    vc::EditRow r;
    if (!cols.defs.empty()) r = {vc::EditValue::of_text(u"abc"), vc::EditValue::of_bytes(vc::point_shape_bytes(5, 5))};
    if (k.update)
      EXPECT_EQ(k.rc, vc::stream_execute_update(t.c, k.stream, true, k.params, cols.defs, r));
    else
      EXPECT_EQ(k.rc, vc::stream_execute_delete(t.c, k.stream, true, k.params));
    EXPECT_EQ(0, vc::stream_set_buffering(t.c, 1, 0)) << "the channel is still in step";
    std::string log = fake_be_call_log();
    // The shortened names cover the row, table and state forms of the executes at once.
    EXPECT_EQ(0u, count_of(log, "DB_stream_execute_update") + count_of(log, "DB_stream_execute_delete"));
  }
}

// A layer that a stream of the connection has among its columns (from an insert, update
// or query set-up on it) can be neither deleted nor emptied, through the layer or through
// its table, until the stream is freed.
TEST_F(StreamEdits, LayerOfAnOpenStreamStaysUntilTheStreamIsFreed) {
  using SetUpFn = std::function<int32_t(Client&)>;
  using RequestFn = std::function<int32_t(Client&)>;
  // The query is prepared but neither executed nor fetched from, which shows that having the layer
  // among the columns is enough to hold it.
  const std::vector<std::pair<const char*, SetUpFn>> setups = {
      {"insert", [](Client& c) { vc::EditColumns cols; return vc::stream_insert_table(c, 1, u"parcels", {u"shape"}, &cols); }},
      {"update", [](Client& c) { vc::EditColumns cols; return vc::stream_update_table(c, 1, u"parcels", {u"shape"}, u"objectid > 3", &cols); }},
      {"query", [](Client& c) { vc::ColumnInfo info; return vc::stream_prepare_sql(c, 1, u"select objectid, name, shape from parcels", {}, &info); }},
  };
  struct Request {
    const char* name;
    RequestFn call;
    const char* work;  // the call that shows the layer or table went
  };
  // The last argument separates the two pairs: 1 removes the layer or table, 0 empties it. The
  // named call is what the back-end logs when that is carried out.
  const std::vector<Request> requests = {
      {"layer delete", [](Client& c) { return vc::layer_delete(c, u"parcels", u"shape", 1); }, "DB_layer_drop_tables"},
      {"layer truncate", [](Client& c) { return vc::layer_delete(c, u"parcels", u"shape", 0); }, "DB_layer_truncate"},
      {"table delete", [](Client& c) { return vc::table_delete(c, u"parcels", 1); }, "DB_table_drop"},
      {"table truncate", [](Client& c) { return vc::table_delete(c, u"parcels", 0); }, "DB_table_truncate"},
  };
  for (const auto& [setup_name, setup] : setups) {
    for (const Request& q : requests) {
      SCOPED_TRACE(std::string(setup_name) + ", " + q.name);
      fake_be_reset();
      fake_be_set("current_user", "editor1");
      // The layer belongs to the connected user, and its table and column match the requests, so
      // the stream is what stands in the way of the first attempt.
      fake_be_set("layer_owner", "editor1");
      fake_be_set("layer_table", "parcels");
      fake_be_set("layer_column", "shape");
      fake_be_set("layer_eflags", "16777216");  // binary storage
      fake_be_set("column_types", "8");
      Connected t;
      ASSERT_EQ(0, setup(t.c));
      EXPECT_EQ(QO_LAYER_INUSE, q.call(t.c));
      EXPECT_EQ(0u, count_of(fake_be_call_log(), q.work));
      ASSERT_EQ(0, t.c.call(SVR_REQ_STREAM_FREE, {1}));
      // The same request now succeeds, which proves that the earlier refusal came from the open
      // stream and not from the settings.
      EXPECT_EQ(0, q.call(t.c));
      EXPECT_NE(0u, count_of(fake_be_call_log(), q.work));
    }
  }
}

TEST_F(StreamEdits, VersionedUpdateByConditionChangesRowsInTheState) {
  fake_be_set("registration_id", "5");
  fake_be_set("registration_flags", "8");
  fake_be_set("default_state", "42");
  fake_be_set("state_42", "3");
  fake_be_set("column_types", "5");
  Connected t;
  ASSERT_EQ(0, t.c.client_release_set(103006));
  vc::EditColumns cols;
  ASSERT_EQ(0, vc::stream_update_table(t.c, 1, u"parcels", {u"descr"}, u"a = 1", &cols));
  // The first execute, with no parameters because the clause has none. It is the one that marks
  // the table as modified.
  ASSERT_EQ(0, vc::stream_execute_update(t.c, 1, true, {}, cols.defs, {vc::EditValue::of_text(u"x")}));
  ASSERT_EQ(0, vc::stream_execute_update(t.c, 1, false, {}, cols.defs, {vc::EditValue::of_text(u"y")}));
  std::string log = fake_be_call_log();
  EXPECT_NE(std::string::npos, log.find("DB_stream_update_state_init 5 1 [(a = 1)]"));
  EXPECT_NE(std::string::npos, log.find("DB_stream_execute_update_state 5 state=42 lineage=3 x"));
  EXPECT_NE(std::string::npos, log.find("DB_stream_execute_update_state 5 state=42 lineage=3 y"));
  // Neither the set-up nor an execute may touch the base table while the edits belong to a state.
  EXPECT_EQ(0u, count_of(log, "DB_stream_init_update_table") + count_of(log, "DB_stream_execute_update_table"));
  EXPECT_EQ(1u, count_of(log, "DB_registered_table_mark_modified 5 42")) << "marked on the first execute only";
  // Without the insert privilege the state is not written.
  fake_be_set("permissions", "6");
  fake_be_set("stamp", "2");  // the registration changed: its rights are read again
  // A new set-up on the stream that already did two updates. The value 6 is 2 + 4, without the 8
  // for inserting, so writing to the state is refused although the same user was allowed before.
  EXPECT_EQ(QO_NO_PERMISSIONS, vc::stream_update_table(t.c, 1, u"parcels", {u"descr"}, u"a = 1", &cols));
}

TEST_F(StreamEdits, LongIdListIsReadWholeAndDeletedInOneCall) {
  fake_be_set("registration_id", "5");
  Connected t;
  // At 32 bits an id this is 400,000 bytes and at 64 bits 800,000, so the list is a long read on
  // the channel.
  std::vector<int64_t> ids(100000);
  for (size_t i = 0; i < ids.size(); ++i) ids[i] = int64_t(i) + 1;
  ASSERT_EQ(0, vc::stream_delete_by_ids(t.c, 1, u"parcels", ids));
  // The log gives the count ahead of the ids, so 100000 followed by 1 2 3 4 5 shows a single call
  // that was handed the full list from its start.
  EXPECT_NE(std::string::npos, fake_be_call_log().find("DB_stream_delete_by_ids 5 100000 1 2 3 4 5"));
  EXPECT_EQ(0, vc::stream_set_buffering(t.c, 1, 0)) << "nothing of the list is left on the channel";
}

TEST_F(StreamEdits, RowIdsTravelAtTheClientsWidth) {
  struct Case {
    int32_t release;
    int64_t id;
  };
  // Below release 89312 row ids are 32-bit on the channel, from it on 64-bit.
  for (const Case& k : std::vector<Case>{{89311, 2147483647LL}, {89312, 4294967301LL}}) {
    SCOPED_TRACE(k.release);
    fake_be_reset();
    fake_be_set("registration_id", "5");
    Connected t;
    ASSERT_EQ(0, t.c.client_release_set(k.release));
    ASSERT_EQ(0, vc::stream_delete_row(t.c, 1, u"parcels", k.id));
    // The 3 after the tested id checks the step from one list element to the next: read at the
    // wrong width, it would come out as another number.
    ASSERT_EQ(0, vc::stream_delete_by_ids(t.c, 1, u"parcels", {k.id, 3}));
    std::string log = fake_be_call_log();
    EXPECT_NE(std::string::npos, log.find("DB_stream_delete_row 5 " + std::to_string(k.id))) << log;
    EXPECT_NE(std::string::npos, log.find("DB_stream_delete_by_ids 5 2 " + std::to_string(k.id) + " 3")) << log;
  }
}

TEST_F(StreamEdits, LastAutoIncrementValueFollowsTheClientsIdWidth) {
  struct Case {
    int32_t release;
    int64_t value;
    int32_t rc;
  };
  // 2147483648 is one more than a signed 32-bit id can hold. The older client is given an error in
  // place of a wrapped negative number, and the newer one gets the value itself.
  for (const Case& k : std::vector<Case>{{89311, 2147483647LL, 0},
                                         {89311, 2147483648LL, QO_VALUE_TOO_LARGE_FOR_CLIENT},
                                         {89312, 2147483648LL, 0}}) {
    SCOPED_TRACE(k.release);
    fake_be_reset();
    fake_be_set_int("aincr_id", k.value);
    Connected t;
    ASSERT_EQ(0, t.c.client_release_set(k.release));
    // Starts at zero so that the check below can tell that a refused request left the caller's
    // variable untouched.
    int64_t got = 0;
    EXPECT_EQ(k.rc, vc::stream_get_last_aincr_id(t.c, 1, u"parcels", u"objectid", &got));
    EXPECT_EQ(k.rc == 0 ? k.value : 0, got);
  }
}

}  // namespace
