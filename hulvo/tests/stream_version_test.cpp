// Versioned reads of a query stream against the fake back-end: which tables a layer
// query reads in the stream's state, the columns each state view passes, the lineage it
// is built for, and the automatic state locks the read holds.
#include <cstring>
#include <string>
#include <vector>

#include <vyr/client/query.h>
#include <vyr/client/version.h>
#include <vyr/errors.h>

#include "harness.h"

namespace {

namespace vc = vyr::client;

class VersionedReads : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_be_reset();
    fake_be_set("current_user", "editor1");
    fake_be_set("registration_id", "5");
    fake_be_set("registration_flags", "8");  // multiversioned
    fake_be_set("registration_rowid_column", "objectid");
    fake_be_set("state_7", "4");  // state 7 in lineage 4
    fake_be_set("described_columns", "objectid:2,name:5,shape:8,doc:6");
  }
  static std::string log_since(size_t at) { return fake_be_call_log().substr(at); }
};

const VYRWCHAR* kParcels[] = {u"editor1.parcels"};

DB_QUERYINFO one_table(const VYRWCHAR* const* columns, int32_t count) {
  DB_QUERYINFO q{};
  q.table_count = 1, q.tables = kParcels, q.column_count = count, q.columns = columns;
  return q;
}

TEST_F(VersionedReads, LayerQueryReadsTheStreamsStateView) {
  static const VYRWCHAR* kThree[] = {u"objectid", u"name", u"shape"};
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
    fake_be_set("default_state", "7");
    for (auto& [n, v] : k.settings) fake_be_set(n, v);
    ReadyServer s(5);
    Client c = s.cl();
    ASSERT_EQ(0, c.client_release_set(103006));
    int32_t created[5];
    ASSERT_EQ(0, c.stream_create(created));
    if (k.state >= 0) ASSERT_EQ(0, vc::stream_query_state(c, created[0], k.state, 0, 0));
    size_t at = fake_be_call_log().size();
    vc::ColumnInfo info;
    DB_QUERYINFO q = one_table(k.columns, k.column_count);
    EXPECT_EQ(k.rc, vc::stream_query(c, SVR_REQ_STREAM_QUERY, created[0], q, &info));
    std::string log = log_since(at);
    if (k.rc == 0) {
      size_t line = log.find("DB_stream_init_query_layer");
      ASSERT_NE(std::string::npos, line) << log;
      std::string init = log.substr(line, log.find('\n', line) - line);
      if (k.read.empty()) {
        EXPECT_EQ(std::string::npos, init.find(" read=")) << init;
      } else {
        EXPECT_NE(std::string::npos, init.find(k.read)) << init;
      }
    } else {
      EXPECT_EQ(std::string::npos, log.find("DB_stream_init_query_layer")) << log;
    }
    s.disconnect_and_join();
  }
}

// With STATEAUTOLOCKING a defined query holds a shared automatic lock on its state until
// the stream goes; a lock another connection holds exclusively refuses the query.
TEST_F(VersionedReads, AutomaticStateLockLivesWithTheQuery) {
  static const VYRWCHAR* kOne[] = {u"objectid"};
  fake_be_set("stateautolocking", "1");
  ReadyServer s(5);
  Client c = s.cl();
  ASSERT_EQ(0, c.client_release_set(103006));
  int32_t created[5];
  ASSERT_EQ(0, c.stream_create(created));
  ASSERT_EQ(0, vc::stream_query_state(c, created[0], 7, 0, 0));
  vc::ColumnInfo info;
  DB_QUERYINFO q = one_table(kOne, 1);
  ASSERT_EQ(0, vc::stream_query(c, SVR_REQ_STREAM_QUERY, created[0], q, &info));
  std::vector<SVR_INSTANCE_STATE_LOCK> held;
  ASSERT_EQ(0, c.state_locks_get_all(&held));
  ASSERT_EQ(1u, held.size());
  EXPECT_EQ(7, held[0].state_id);
  EXPECT_EQ(4, held[0].kind);
  // A second definition takes the lock again rather than adding one.
  ASSERT_EQ(0, vc::stream_query(c, SVR_REQ_STREAM_QUERY, created[0], q, &info));
  ASSERT_EQ(0, c.state_locks_get_all(&held));
  EXPECT_EQ(1u, held.size());
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_FREE, {created[0]}));
  ASSERT_EQ(0, c.state_locks_get_all(&held));
  EXPECT_TRUE(held.empty()) << "the lock went with the stream";

  // A difference read is refused, and leaves no lock behind.
  ASSERT_EQ(0, c.stream_create(created));
  ASSERT_EQ(0, vc::stream_query_state(c, created[0], 7, 3, 1));
  EXPECT_EQ(QO_OPERATION_NOT_AVAILABLE, vc::stream_query(c, SVR_REQ_STREAM_QUERY, created[0], q, &info));
  ASSERT_EQ(0, c.state_locks_get_all(&held));
  EXPECT_TRUE(held.empty());
  s.disconnect_and_join();
}

}  // namespace
