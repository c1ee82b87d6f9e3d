// Versioned reads of a query stream against the fake back-end: which tables a layer
// query reads in the stream's state, the columns each state view passes, the lineage it
// is built for, and the automatic state locks the read holds.
#include <cstring>
#include <string>
#include <vector>

#include <vyr/client/query.h>
#include <vyr/client/stream_version.h>
#include <vyr/client/version.h>
#include <vyr/errors.h>

#include "harness.h"

namespace {

namespace vc = vyr::client;

class VersionedReads : public ::testing::Test {
 protected:
  // Also called by hand at the start of each table case, to drop the settings of the case before.
  // The tests add their own settings afterwards, as the reset would remove them.
  void SetUp() override {
    fake_be_reset();
    fake_be_set("current_user", "editor1");
    fake_be_set("registration_id", "5");
    fake_be_set("registration_flags", "8");  // multiversioned
    fake_be_set("registration_rowid_column", "objectid");
    fake_be_set("state_7", "4");  // state 7 in lineage 4
    // Each entry is a column name and its type. doc, of type 6, is the BLOB column that a state
    // view leaves out unless the query names it or asks for every column.
    fake_be_set("described_columns", "objectid:2,name:5,shape:8,doc:6");
  }
  // Returns what was logged after an offset taken earlier, which keeps the calls of connecting and
  // stream creation out of the checks.
  static std::string log_since(size_t at) { return fake_be_call_log().substr(at); }
};

const VYRWCHAR* kVersionParcels[] = {u"editor1.parcels"};

// The result only points at the column array and the table list, so both must outlive the query
// call. The callers therefore keep their column arrays static.
DB_QUERYINFO one_table(const VYRWCHAR* const* columns, int32_t count) {
  DB_QUERYINFO q{};
  q.table_count = 1, q.tables = kVersionParcels, q.column_count = count, q.columns = columns;
  return q;
}

TEST_F(VersionedReads, LayerQueryReadsTheStreamsStateView) {
  static const VYRWCHAR* kThree[] = {u"objectid", u"name", u"shape"};
  // The BLOB column is qualified with its table here, so the table prefix has to be recognised
  // too. The roads.doc array below is the counterpart, where the prefix names a table the query
  // does not read.
  static const VYRWCHAR* kWithDoc[] = {u"objectid", u"parcels.doc"};
  static const VYRWCHAR* kStar[] = {u"*"};
  static const VYRWCHAR* kOtherTable[] = {u"objectid", u"roads.doc"};
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> settings;
    int64_t state;  // chosen with request 119; -1 keeps the stream's first state
    const VYRWCHAR* const* columns;
    int32_t column_count;
    int32_t rc;
    // The text after read= is query kind, state and lineage: 2/7/4 is a read without a difference
    // kind, in state 7 of lineage 4. A case may give only a part of the text, since it is searched
    // for and not compared whole.
    std::string read;  // what the back-end was given; empty: a plain read
  } cases[] = {
      {"a versioned table in the chosen state", {}, 7, kThree, 3, 0,
       " read=2/7/4 lineage=lineage view=5:V__5:objectid:objectid,name,shape"},
      {"a BLOB column the query names is passed", {}, 7, kWithDoc, 2, 0,
       " read=2/7/4 lineage=lineage view=5:V__5:objectid:objectid,name,shape,doc"},
      {"every column is asked for", {}, 7, kStar, 1, 0, " view=5:V__5:objectid:objectid,name,shape,doc"},
      {"the CAD annotation column is always passed", {{"described_columns", "objectid:2,QO_ANNO_CAD_DATA:6"}}, 7,
       kThree, 3, 0, " view=5:V__5:objectid:objectid,QO_ANNO_CAD_DATA"},
      {"a column of another table", {}, 7, kOtherTable, 2, QO_COLUMN_NOEXIST, ""},
      {"a plain table is read plainly", {{"registration_flags", "0"}}, 7, kThree, 3, 0, ""},
      {"an unregistered table is read plainly", {{"registration_id", "0"}}, 7, kThree, 3, 0, ""},
      {"no state: the base table", {{"default_state", "0"}}, -1, kThree, 3, 0, ""},
      {"a stream starts in the DEFAULT version's state", {{"default_state", "7"}}, -1, kThree, 3, 0,
       " read=2/7/4 lineage=lineage"},
      {"the state cannot be read", {{"DB_state_get_by_id", "-172"}}, -1, kThree, 3, QO_STATE_NOEXIST, ""},
      {"the lineage text fails", {{"DB_state_lineage_string", "-51"}}, 7, kThree, 3, -51, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    // Set before the case's own settings, so that a case can replace it, as "no state: the base
    // table" does with 0.
    fake_be_set("default_state", "7");
    for (auto& [n, v] : k.settings) fake_be_set(n, v);
    ReadyServer s(5);
    Client c = s.cl();
    ASSERT_EQ(0, c.client_release_set(103006));
    int32_t created[5];
    ASSERT_EQ(0, c.stream_create(created));
    // Cases with -1 never choose a state, so they show what the stream got from default_state when
    // it was created.
    if (k.state >= 0) {
      ASSERT_EQ(0, vc::stream_query_state(c, created[0], k.state, 0, 0));
    }
    // Taken after the state was chosen, so only the work of defining the query is looked at.
    size_t at = fake_be_call_log().size();
    vc::ColumnInfo info;
    DB_QUERYINFO q = one_table(k.columns, k.column_count);
    EXPECT_EQ(k.rc, vc::stream_query(c, SVR_REQ_STREAM_QUERY, created[0], q, &info));
    std::string log = log_since(at);
    if (k.rc == 0) {
      size_t line = log.find("DB_stream_init_query_layer");
      ASSERT_NE(std::string::npos, line) << log;
      // Cut down to the one line, because a read= elsewhere in the log must not satisfy or spoil
      // the checks below.
      std::string init = log.substr(line, log.find('\n', line) - line);
      if (k.read.empty()) {
        EXPECT_EQ(std::string::npos, init.find(" read=")) << init;
      } else {
        EXPECT_NE(std::string::npos, init.find(k.read)) << init;
      }
    } else {
      // The errors must arise before the layer query is set up in the back-end, so a failed
      // lineage text leaves no half-defined query there.
      EXPECT_EQ(std::string::npos, log.find("DB_stream_init_query_layer")) << log;
    }
    s.disconnect_and_join();
  }
}

// With STATEAUTOLOCKING a defined query holds a shared automatic lock on its state until
// the stream goes; a lock another connection holds exclusively refuses the query.
TEST_F(VersionedReads, AutomaticStateLockLivesWithTheQuery) {
  static const VYRWCHAR* kOne[] = {u"objectid"};
  // Set before the server starts, and added to the settings that SetUp already made for this test.
  fake_be_set("stateautolocking", "1");
  ReadyServer s(5);
  Client c = s.cl();
  ASSERT_EQ(0, c.client_release_set(103006));
  int32_t created[5];
  ASSERT_EQ(0, c.stream_create(created));
  // Chooses state 7 with no difference state, so exactly one lock is expected below.
  ASSERT_EQ(0, vc::stream_query_state(c, created[0], 7, 0, 0));
  vc::ColumnInfo info;
  DB_QUERYINFO q = one_table(kOne, 1);
  ASSERT_EQ(0, vc::stream_query(c, SVR_REQ_STREAM_QUERY, created[0], q, &info));
  std::vector<SVR_INSTANCE_STATE_LOCK> held;
  ASSERT_EQ(0, c.state_locks_get_all(&held));
  ASSERT_EQ(1u, held.size());
  EXPECT_EQ(7, held[0].state_id);
  // Kind 4 is the shared automatic lock described above; the difference read further down must
  // take the same kind on both of its states.
  EXPECT_EQ(4, held[0].kind);
  // A second definition takes the lock again rather than adding one.
  ASSERT_EQ(0, vc::stream_query(c, SVR_REQ_STREAM_QUERY, created[0], q, &info));
  ASSERT_EQ(0, c.state_locks_get_all(&held));
  EXPECT_EQ(1u, held.size());
  // Freeing the stream has to release the lock by itself; the client sends no unlock request.
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_FREE, {created[0]}));
  ASSERT_EQ(0, c.state_locks_get_all(&held));
  EXPECT_TRUE(held.empty()) << "the lock went with the stream";

  // A difference read holds a shared automatic lock on both states, and leaves none
  // behind.
  ASSERT_EQ(0, c.stream_create(created));
  ASSERT_EQ(0, vc::stream_query_state(c, created[0], 7, 3, 1));
  EXPECT_EQ(0, vc::stream_query(c, SVR_REQ_STREAM_QUERY, created[0], q, &info));
  ASSERT_EQ(0, c.state_locks_get_all(&held));
  ASSERT_EQ(2u, held.size());
  // The order of the two locks is left open, so their sum is compared: states 7 and 3 give 10
  // either way round.
  EXPECT_EQ(7 + 3, held[0].state_id + held[1].state_id);
  EXPECT_EQ(4, held[0].kind);
  EXPECT_EQ(4, held[1].kind);
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_FREE, {created[0]}));
  ASSERT_EQ(0, c.state_locks_get_all(&held));
  EXPECT_TRUE(held.empty());
  s.disconnect_and_join();
}

// Global ids, archive moments and archive-import errors of a stream: reply shapes and
// refusals against the fake back-end.
class ArchiveStreams : public ::testing::Test {
 protected:
  // No registration flags are set here; tests that need an archiving table add them before they
  // query.
  void SetUp() override {
    fake_be_reset();
    fake_be_set("current_user", "editor1");
    fake_be_set("registration_id", "5");
  }
  // A server and client with one open stream, whose number is kept in stream. The release is a
  // parameter because replies with 64-bit ids depend on it: 89200 stands for an old client and
  // 103006 for a new one. The server is declared first, since the client is made from it.
  struct Conn {
    ReadyServer s;
    Client c = s.cl();
    int32_t stream = -1;
    explicit Conn(int32_t release = 103006, StartParams p = {}) : s(5, p) {
      EXPECT_EQ(0, c.client_release_set(release));
      int32_t out[5] = {};
      EXPECT_EQ(0, c.stream_create(out));
      stream = out[0];
    }
    // The server is joined when the object goes out of scope, which has to happen before SetUp
    // resets the fake for the next case.
    ~Conn() { s.disconnect_and_join(); }
  };
  // Only the last letter varies and it repeats after 26, so uuids(33) contains duplicates. That is
  // harmless here because the bitmap and the id list answer by position, not by value.
  static std::vector<std::u16string> uuids(int n) {
    std::vector<std::u16string> v;
    for (int i = 0; i < n; ++i) v.push_back(u"{00000000-0000-0000-0000-0000000000" + std::u16string(1, u'a' + i % 26) + u"}");
    return v;
  }
};

TEST_F(ArchiveStreams, RowIdsByGlobalIdFollowTheClientRelease) {
  {
    // 33 global ids take two bitmap words; the 33rd is bit 0 of the second.
    fake_be_set("uuid_missing", "1,32");
    // The inner block ends this connection before the table cases reset the fake.
    Conn k;
    DB_LOGFILE_INFO log{};
    std::vector<uint32_t> bits;
    ASSERT_EQ(0, vc::stream_query_rowid_by_uuid(k.c, k.stream, u"parcels", u"globalid", uuids(33), &log, &bits));
    // A set bit marks an id that was not found. Position 1 gives 1 << 1 = 0x2 in the first word,
    // and position 32 falls into the second word as 0x1.
    EXPECT_EQ((std::vector<uint32_t>{0x2u, 0x1u}), bits);
    EXPECT_EQ(std::u16string(u"uuid_log"), log.name);
    EXPECT_NE(std::string::npos, fake_be_call_log().find("DB_stream_query_rowid_by_uuid 5 globalid 33"));
    // The same ids in order.
    fake_be_set("uuid_row_ids", "7,0,3000000000");
    std::vector<int64_t> ids;
    ASSERT_EQ(0, vc::stream_query_rowid_by_uuid_array(k.c, k.stream, u"parcels", u"globalid", uuids(3), &ids));
    // The 0 keeps its place in the list, so ids can be matched to the request by position.
    // 3000000000 is too large for a signed 32-bit value and shows that a new client gets the full
    // width.
    EXPECT_EQ((std::vector<int64_t>{7, 0, 3000000000}), ids);
  }
  // The two replies have different limits for an old client. A log whose smallest id is
  // 4294967295, the largest unsigned 32-bit value, still passes and 5000000000 is refused. In the
  // id array 2147483648, one more than a signed 32-bit value can hold, is already refused.
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> settings;
    int32_t release;
    int32_t stream;  // 0: the open stream
    // Picks the request: true asks for the id array, false for the log with its bitmap.
    bool array;
    int32_t rc;
  } cases[] = {
      {"old client, log of a table whose ids pass 32 bits", {{"uuid_log_minimum_id", "5000000000"}}, 89200, 0, false,
       QO_VALUE_TOO_LARGE_FOR_CLIENT},
      {"old client, log of small ids", {{"uuid_log_minimum_id", "4294967295"}}, 89200, 0, false, 0},
      {"old client, a row id above 2^31", {{"uuid_row_ids", "2147483648"}}, 89200, 0, true,
       QO_VALUE_TOO_LARGE_FOR_CLIENT},
      {"new client, the same row id", {{"uuid_row_ids", "2147483648"}}, 103006, 0, true, 0},
      {"unknown stream", {}, 103006, 9, false, QO_INVALID_STREAM},
      {"unregistered table", {{"registration_id", "0"}}, 103006, 0, true, QO_TABLE_NOREGISTERED},
      {"back-end failure", {{"DB_stream_query_rowid_by_uuid", "-51"}}, 103006, 0, false, -51},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    for (auto& [n, v] : k.settings) fake_be_set(n, v);
    Conn c(k.release);
    int32_t stream = k.stream ? k.stream : c.stream;
    if (k.array) {
      std::vector<int64_t> ids;
      EXPECT_EQ(k.rc, vc::stream_query_rowid_by_uuid_array(c.c, stream, u"parcels", u"globalid", uuids(1), &ids));
      // A refused call must leave the list empty, so no shortened id can reach the caller.
      EXPECT_EQ(k.rc == 0 ? 1u : 0u, ids.size());
    } else {
      DB_LOGFILE_INFO log{};
      std::vector<uint32_t> bits;
      EXPECT_EQ(k.rc, vc::stream_query_rowid_by_uuid(c.c, stream, u"parcels", u"globalid", uuids(2), &log, &bits));
    }
    // The channel is still in step.
    EXPECT_EQ(0, vc::stream_set_archive_time(c.c, c.stream, 1.0));
  }
  {
    SetUp();
    fake_be_set("readonly", "1");
    StartParams p;
    // The code is chosen by the test, so its return proves that the answer is the server's refusal
    // and not an error of the back-end.
    p.refusal_code = -5000;
    Conn k(103006, p);
    std::vector<int64_t> ids;
    EXPECT_EQ(-5000, vc::stream_query_rowid_by_uuid_array(k.c, k.stream, u"parcels", u"globalid", uuids(40), &ids));
    // The log is searched from its start, which works because SetUp emptied it at the top of this
    // block.
    EXPECT_EQ(std::string::npos, fake_be_call_log().find("DB_stream_query_rowid_by_uuid")) << "refused before";
  }
}

TEST_F(ArchiveStreams, MomentsAndDifferences) {
  fake_be_set("registration_flags", std::to_string(DB_REG_ARCHIVING).c_str());
  Conn k;
  ASSERT_EQ(0, vc::stream_set_archive_time(k.c, k.stream, 2461101.25));
  EXPECT_NE(std::string::npos, fake_be_call_log().find("DB_stream_set_archive_time 2461101.25"));
  double moment = 0;
  struct tm date{};
  ASSERT_EQ(0, vc::stream_get_archive_time(k.c, k.stream, u"parcels_h", &moment, &date));
  // The moment read back is the fake's own value for the named table and not the 2461101.25 set
  // above, so the client cannot merely have echoed its own request.
  EXPECT_DOUBLE_EQ(2461101.5, moment);
  // tm_year counts from 1900, so the reply must carry the year with that offset already taken off.
  EXPECT_EQ(126, date.tm_year);
  EXPECT_EQ(30, date.tm_min);
  EXPECT_EQ(QO_INVALID_STREAM, vc::stream_get_archive_time(k.c, 9, u"parcels_h", &moment, &date));

  struct Case {
    const char* what;
    const char* flags;
    // Three lists parted by slashes, with ids parted by commas: "1,2/5/9" gives {1, 2}, {5} and
    // {9}, in the order inserted, updated, deleted. "//" is three empty lists, which is answered
    // with QO_NO_MORE_ROWS instead of success.
    const char* lists;
    int32_t rc;
    std::vector<int64_t> expect[3];
  } cases[] = {
      {"inserted, updated and deleted", "262144", "1,2/5/9", 0, {{1, 2}, {5}, {9}}},
      {"nothing changed", "262144", "//", QO_NO_MORE_ROWS, {}},
      {"a history table", "1048576", "/4/", 0, {{}, {4}, {}}},
      {"a versioned archiving table", "262152", "1//", QO_NO_ARCHIVE, {}},
      {"a plain table", "0", "1//", QO_NO_ARCHIVE, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The connection stays open across the cases, so the flags must be looked up again for each
    // query; a value kept from an earlier case would give the wrong answer.
    fake_be_set("registration_flags", c.flags);
    fake_be_set("archive_differences", c.lists);
    // Fresh lists for each case, so the comparison also proves that a refused query returns no
    // ids.
    std::vector<int64_t> lists[3];
    EXPECT_EQ(c.rc, vc::stream_query_archive_differences(k.c, k.stream, u"parcels", 2461100.0, 2461101.0, lists));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(c.expect[i], lists[i]) << i;
  }
}

TEST_F(ArchiveStreams, OldClientsGetNoIdTheyCannotHold) {
  fake_be_set("registration_flags", std::to_string(DB_REG_ARCHIVING).c_str());
  // Only the updated list holds an id of 2^31; one such id in any position refuses the whole reply
  // rather than dropping the entry.
  fake_be_set("archive_differences", "1/2147483648/");
  fake_be_set("archive_errors", "2147483648:k:too far");
  Conn k(89200);
  std::vector<int64_t> lists[3];
  EXPECT_EQ(QO_VALUE_TOO_LARGE_FOR_CLIENT, vc::stream_query_archive_differences(k.c, k.stream, u"parcels", 1, 2, lists));
  // The import has to be opened on the stream before its errors can be asked for.
  ASSERT_EQ(0, vc::stream_archive_import_edit(k.c, k.stream));
  int64_t row = 0;
  std::u16string name, message;
  // The row id of an import error has the same limit as the ids of the difference lists.
  EXPECT_EQ(QO_VALUE_TOO_LARGE_FOR_CLIENT, vc::stream_archive_error_next(k.c, k.stream, &row, &name, &message));
  fake_be_set("archive_differences", "1/2/");
  // The same connection and the same lists are used after the refusals, so the stream must still
  // work and nothing of the refused reply may remain in the result.
  ASSERT_EQ(0, vc::stream_query_archive_differences(k.c, k.stream, u"parcels", 1, 2, lists));
  EXPECT_EQ((std::vector<int64_t>{2}), lists[1]);
}

TEST_F(ArchiveStreams, ImportErrorsAreReadBackInOrder) {
  Conn k;
  ASSERT_EQ(0, vc::stream_archive_import_edit(k.c, k.stream));
  // An import with no errors answers -1, which tells the caller that there is nothing to fetch.
  EXPECT_EQ(-1, vc::stream_archive_import_error(k.c, k.stream)) << "nothing collected yet";
  // Each entry is row id, name and message parted by colons. It is set only now, because the check
  // above needs an import without errors.
  fake_be_set("archive_errors", "7:key 7:No rows were updated,9:key 9:duplicate");
  // 0 means that errors are waiting; each following call hands over one of them.
  EXPECT_EQ(0, vc::stream_archive_import_error(k.c, k.stream));
  int64_t row = 0;
  std::u16string name, message;
  ASSERT_EQ(0, vc::stream_archive_error_next(k.c, k.stream, &row, &name, &message));
  EXPECT_EQ(7, row);
  EXPECT_EQ(u"key 7", name);
  EXPECT_EQ(u"No rows were updated", message);
  ASSERT_EQ(0, vc::stream_archive_error_next(k.c, k.stream, &row, &name, &message));
  EXPECT_EQ(9, row);
  // After the second error the list is used up, and the next call also finds none, so errors are
  // handed out once.
  EXPECT_EQ(QO_NO_MORE_ROWS, vc::stream_archive_error_next(k.c, k.stream, &row, &name, &message));
  EXPECT_EQ(-1, vc::stream_archive_import_error(k.c, k.stream));
  EXPECT_EQ(QO_INVALID_STREAM, vc::stream_archive_import_edit(k.c, 9));
}

// Request 164: the registration's row-lock mode is set only where the back-end keeps row
// locks; elsewhere the back-end's answer to the stream setting stands.
TEST_F(ArchiveStreams, RowLockingModeOfAStream) {
  // Static because the query info made by one_table keeps a pointer to it.
  static const VYRWCHAR* kOne[] = {u"objectid"};
  struct Case {
    const char* what;
    const char* row_locking;
    const char* init_rc;
    int32_t rc;
    // Whether the registration's own row-lock call is expected, separately from the stream
    // setting, which is checked in each case.
    bool init;
  } cases[] = {
      {"a back-end that keeps row locks", "1", "0", 0, true},
      {"its failure is the answer", "1", "-51", -51, true},
      {"a back-end without row locks", "0", "0", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    fake_be_set("row_locking", c.row_locking);
    fake_be_set("DB_row_lock_init", c.init_rc);
    Conn k;
    vc::ColumnInfo info;
    DB_QUERYINFO q = one_table(kOne, 1);
    // The query comes first because it ties the stream to a table; the row-lock call concerns that
    // table's registration.
    ASSERT_EQ(0, vc::stream_query(k.c, SVR_REQ_STREAM_QUERY, k.stream, q, &info));
    size_t at = fake_be_call_log().size();
    EXPECT_EQ(c.rc, vc::stream_set_row_locking(k.c, k.stream, 0x109));
    std::string log = fake_be_call_log().substr(at);
    // The mode is logged in decimal here and in hexadecimal below: 0x109 is 256 + 9 = 265. This
    // call is expected even when the row-lock call fails afterwards.
    EXPECT_NE(std::string::npos, log.find("DB_stream_set_rowlocking 265")) << log;
    // The second argument is 0 here, unlike the batches of 150 that the update set-ups ask for.
    EXPECT_EQ(c.init, log.find("DB_row_lock_init 0x109 0") != std::string::npos) << log;
  }
}

}  // namespace
