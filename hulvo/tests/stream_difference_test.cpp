// Difference reads of a query stream against the fake back-end: the query kind each
// difference kind of request 119 hands over, the lineage parts of the two states, and
// the kind that reads no rows when a part the kind needs is empty.
#include <cstring>
#include <string>
#include <vector>

#include <vyr/client/query.h>
#include <vyr/client/version.h>
#include <vyr/errors.h>

#include "harness.h"

namespace {

namespace vc = vyr::client;

class StreamDifferences : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_be_reset();
    fake_be_set("current_user", "editor1");
    fake_be_set("registration_id", "5");
    fake_be_set("registration_flags", "8");  // multiversioned
    fake_be_set("registration_rowid_column", "objectid");
    fake_be_set("described_columns", "objectid:2,name:5");
    // 0 - 1 - 3 - 7 on lineage 4, 1 - 2 - 5 on lineage 2: 7 and 5 part after 1.
    fake_be_set("state_7", "4/0/1/3");
    fake_be_set("state_3", "4/0/1");
    fake_be_set("state_5", "2/0/1/2");
  }
};

const VYRWCHAR* kDifferenceParcels[] = {u"editor1.parcels"};
const VYRWCHAR* kColumns[] = {u"objectid", u"name"};

TEST_F(StreamDifferences, EachKindHandsOverItsQueryKindAndTheLineageParts) {
  const std::string both = " diff=5/2 sub=3,7 dsub=2,5 past=3,7";
  struct Case {
    const char* what;
    int64_t state, diff_state;
    int32_t kind;
    std::string read;  // what the back-end was given
  } cases[] = {
      {"nochange-update", 7, 5, 1, " read=6/7/4 lineage=lineage" + both},
      {"nochange-delete", 7, 5, 2, " read=7/7/4 lineage=lineage" + both},
      {"update-nochange", 7, 5, 3, " read=8/7/4 lineage=lineage" + both},
      {"update-update", 7, 5, 4, " read=9/7/4 lineage=lineage" + both},
      {"update-delete", 7, 5, 5, " read=10/7/4 lineage=lineage" + both},
      {"insert", 7, 5, 6, " read=11/7/4 lineage=lineage" + both},
      {"restore", 7, 5, 7, " read=14/7/4 lineage=lineage" + both},
      {"insert-restore", 7, 5, 8, " read=15/7/4 lineage=lineage" + both},
      {"update", 7, 5, 9, " read=12/7/4 lineage=lineage" + both},
      {"delete", 7, 5, 10, " read=13/7/4 lineage=lineage" + both},
      {"kind 11", 7, 5, 11, " read=16/7/4 lineage=lineage" + both},
      // 3 lies on 7's lineage: 3 has no part of its own, 7 has 7.
      {"an ancestor's updates: nothing of its own", 3, 7, 3, " read=17/3/4 lineage=null diff=7/4 sub=null dsub=null past=null"},
      {"an ancestor against its descendant's updates", 3, 7, 1,
       " read=6/3/4 lineage=lineage diff=7/4 sub=null dsub=7 past=null"},
      {"a descendant's inserts since the ancestor", 7, 3, 6, " read=11/7/4 lineage=lineage diff=3/4 sub=7 dsub=null past=7"},
      {"a descendant against an ancestor that changed nothing", 7, 3, 1,
       " read=17/7/4 lineage=null diff=3/4 sub=null dsub=null past=null"},
      {"the same state twice", 7, 7, 9, " read=17/7/4 lineage=null diff=7/4 sub=null dsub=null past=null"},
      {"no difference kind", 7, 5, 0, " read=2/7/4 lineage=lineage"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ReadyServer s(5);
    Client c = s.cl();
    ASSERT_EQ(0, c.client_release_set(103006));
    int32_t created[5];
    ASSERT_EQ(0, c.stream_create(created));
    ASSERT_EQ(0, vc::stream_query_state(c, created[0], k.state, k.diff_state, k.kind));
    const size_t at = fake_be_call_log().size();
    DB_QUERYINFO q{};
    q.table_count = 1, q.tables = kDifferenceParcels, q.column_count = 2, q.columns = kColumns;
    vc::ColumnInfo info;
    ASSERT_EQ(0, vc::stream_query(c, SVR_REQ_STREAM_QUERY, created[0], q, &info));
    const std::string log = fake_be_call_log().substr(at);
    const size_t line = log.find("DB_stream_init_query_layer");
    ASSERT_NE(std::string::npos, line) << log;
    std::string read = log.substr(line, log.find('\n', line) - line);
    const size_t from = read.find(" read=");
    read = from == std::string::npos ? "" : read.substr(from);
    const size_t view = read.find(" view=");
    EXPECT_EQ(k.read, read.substr(0, view)) << read;
    s.disconnect_and_join();
  }
}

TEST_F(StreamDifferences, FailedLineagePartsFailTheQueryAndKeepNoLock) {
  for (const char* failing : {"DB_state_sublineage_string", "DB_state_past_sublineage_string"}) {
    SCOPED_TRACE(failing);
    fake_be_set("stateautolocking", "1");
    fake_be_set(failing, std::to_string(QO_OUT_OF_MEMORY).c_str());
    ReadyServer s(5);
    Client c = s.cl();
    ASSERT_EQ(0, c.client_release_set(103006));
    int32_t created[5];
    ASSERT_EQ(0, c.stream_create(created));
    ASSERT_EQ(0, vc::stream_query_state(c, created[0], 7, 5, 4));
    DB_QUERYINFO q{};
    q.table_count = 1, q.tables = kDifferenceParcels, q.column_count = 2, q.columns = kColumns;
    vc::ColumnInfo info;
    EXPECT_EQ(QO_OUT_OF_MEMORY, vc::stream_query(c, SVR_REQ_STREAM_QUERY, created[0], q, &info));
    std::vector<SVR_INSTANCE_STATE_LOCK> held;
    ASSERT_EQ(0, c.state_locks_get_all(&held));
    EXPECT_TRUE(held.empty());
    s.disconnect_and_join();
    fake_be_set(failing, "0");
  }
}

// A stream that kept the state it was given follows the DEFAULT version while state
// records are cached; without caching it stays where it is.
class StreamDefaultState : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_be_reset();
    fake_be_set("current_user", "editor1");
    fake_be_set("registration_id", "5");
    fake_be_set("registration_flags", "8");  // multiversioned
    fake_be_set("registration_rowid_column", "objectid");
    fake_be_set("described_columns", "objectid:2,name:5");
    fake_be_set("version_state", "11");  // the stored DEFAULT version's state
  }
};

TEST_F(StreamDefaultState, AStreamInItsFirstStateFollowsDefaultWhileStatesAreCached) {
  struct Case {
    const char* what;
    const char* caching;
    const char* later_default;  // DEFAULT's state when the query is defined (this connection moves it)
    std::string read;           // the state the query reads; empty: no state
    bool by_name;               // DEFAULT was read by its name and the shared state set
  } cases[] = {
      // Read by name, the stored DEFAULT version (state 11) brings the shared state up to date.
      {"DEFAULT unchanged: read again by name", "1", "7", " read=2/11/", true},
      {"DEFAULT moved: the stream moves with it", "1", "9", " read=2/9/", false},
      {"no DEFAULT state any more: no state", "1", "0", "", false},
      {"without caching the stream stays", "0", "9", " read=2/7/", false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    fake_be_set("statecaching", k.caching);
    fake_be_set("default_state", "7");
    ReadyServer s(5);
    Client c = s.cl();
    ASSERT_EQ(0, c.client_release_set(103006));
    int32_t created[5];
    ASSERT_EQ(0, c.stream_create(created));
    if (std::strcmp(k.later_default, "7") != 0) {
      // The administrator moves DEFAULT on this connection: the shared DEFAULT state
      // follows at once (another connection's move is read at most once a second).
      fake_be_set("admin", "1");
      DB_VERSION_INFO def{};
      std::memcpy(def.tag, "VeR", 4);
      std::u16string(u"vyr").copy(def.owner, 3);
      std::u16string(u"DEFAULT").copy(def.name, 7);
      ASSERT_EQ(0, vc::version_change_state(c, def, std::stoll(k.later_default)));
      fake_be_set("admin", "0");
    }
    const size_t at = fake_be_call_log().size();
    DB_QUERYINFO q{};
    q.table_count = 1, q.tables = kDifferenceParcels, q.column_count = 2, q.columns = kColumns;
    vc::ColumnInfo info;
    ASSERT_EQ(0, vc::stream_query(c, SVR_REQ_STREAM_QUERY, created[0], q, &info));
    const std::string log = fake_be_call_log().substr(at);
    const size_t line = log.find("DB_stream_init_query_layer");
    ASSERT_NE(std::string::npos, line) << log;
    const std::string init = log.substr(line, log.find('\n', line) - line);
    if (k.read.empty()) {
      EXPECT_EQ(std::string::npos, init.find(" read=")) << init;
    }
    else EXPECT_NE(std::string::npos, init.find(k.read)) << init;
    EXPECT_EQ(k.by_name, log.find("DB_version_get_by_name vyr.DEFAULT") != std::string::npos) << log;
    EXPECT_EQ(k.by_name, log.find("lineage_time_last_modified_set -1 ") != std::string::npos) << log;
    s.disconnect_and_join();
  }
}

}  // namespace
