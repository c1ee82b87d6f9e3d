// Log-file requests against the fake back-end: the back-end calls each request makes,
// the shape of its reply, its refusals, and the ids and counts an older client can hold.
#include <climits>
#include <cstring>
#include <functional>

#include <vyr/client/logfile.h>
#include <vyr/errors.h>

#include "harness.h"

namespace vc = vyr::client;

namespace {

constexpr int32_t kLogfileRefusal = -5000;

// Fixture that gives each test a fresh fake back-end. The fake's settings and call log are shared
// by the whole process, so a test that starts a new server for each case has to reset them again
// inside its loop.
class LogfileRequests : public ::testing::Test {
 protected:
  void SetUp() override { fake_be_reset(); }
  // Calls made since `before` (a size of the call log).
  static std::string since(size_t before) { return fake_be_call_log().substr(before); }
  // Plain substring search. An empty text is found in every log, which is why tables that use ""
  // for "no call" test its first character before asking.
  static bool has(const std::string& log, const std::string& what) { return log.find(what) != std::string::npos; }
};

// Modes 1 and 3 look up the layer and hand its table name to DB_log_open; modes 0 and 2 leave that
// name blank there. The last number of the call is 4 plus the persistence argument for modes 1 and
// 3, so 1 with persistent 1 gives 5, while mode 2 with persistent 1 still sends 4.
TEST_F(LogfileRequests, OpenKindsLookUpTheLayerOnlyWhenTheyCreate) {
  struct Case {
    int32_t mode, persistent;
    const char* open_call;  // the record DB_log_open receives
    bool looks_up;
    const char16_t* table_back;  // the table name answered before the descriptor
  } cases[] = {
      {0, 0, "DB_log_open LOG1   0 4", false, u""},
      {1, 1, "DB_log_open LOG1 gis.parcels  1 5", true, u""},
      {1, 0, "DB_log_open LOG1 gis.parcels  1 4", true, u""},
      {2, 1, "DB_log_open LOG1   2 4", false, u"gis.stored_table"},
      {3, 1, "DB_log_open LOG1 gis.parcels  3 5", true, u""},
  };
  fake_be_set("log_table", "gis.stored_table");
  fake_be_set("log_fd", "9");
  ReadyServer s(5);
  Client c = s.cl();
  for (const Case& k : cases) {
    SCOPED_TRACE("mode " + std::to_string(k.mode));
    // One server serves all the cases, so the log keeps growing; the size taken here keeps an
    // earlier case's layer lookup from counting for this one.
    size_t before = fake_be_call_log().size();
    int32_t fd = 0;
    std::u16string table_back;
    // The same table name goes in for every mode, so the blank in the expected calls of modes 0
    // and 2 shows that it is dropped before the back-end.
    ASSERT_EQ(0, vc::log_open(c, u"LOG1", k.mode, u"gis.parcels", k.persistent, &fd, &table_back));
    EXPECT_EQ(9, fd);
    EXPECT_EQ(k.table_back, table_back);
    std::string made = since(before);
    EXPECT_TRUE(has(made, k.open_call)) << made;
    EXPECT_EQ(k.looks_up, has(made, "DB_layer_get_info_by_table_name")) << made;
    // Only mode 2 reads the record of the new descriptor, and the table name answered to the
    // client is the stored one, not the one passed in.
    EXPECT_EQ(k.mode == 2, has(made, "DB_log_get_by_fdes 9")) << made;
  }
  s.disconnect_and_join();
}

// Each case makes one back-end call fail and expects that exact code twice: as the result of the
// request and again from the extended error.
TEST_F(LogfileRequests, FailuresPassThroughWithTheExtendedError) {
  struct Case {
    const char* name;
    const char* setting;
    int32_t code;
    // Runs the request and returns its code. The count case also checks its output here: n starts
    // at 5 and must come back as 0, so a failed count leaves no stale number.
    std::function<int32_t(Client&)> request;
    const char* not_called;  // a later call the failure must prevent
  } cases[] = {
      {"open on a table that is no layer", "DB_layer_get_info_by_table_name", QO_LAYER_NOEXIST,
       [](Client& c) { int32_t fd; return vc::log_open(c, u"LOG1", 1, u"gis.roads", 0, &fd); }, "DB_log_open"},
      {"count of a descriptor not open", "DB_log_get_by_fdes", QO_INVALID_LOG_DESCRIPTOR,
       [](Client& c) { int64_t n = 5; int32_t rc = vc::log_count(c, 4, &n); EXPECT_EQ(0, n); return rc; },
       "DB_log_count"},
      {"alter of a missing log file", "DB_log_get_by_name", QO_LOG_NOEXIST,
       [](Client& c) { return vc::log_alter(c, u"NONE", 1); }, "DB_log_alter"},
      {"another user's log file", "DB_log_delete", QO_LOGS_NOT_ENABLED,
       [](Client& c) { return vc::log_delete(c, u"editor1.LOG9"); }, ""},
      {"copy onto an existing name", "DB_log_copy", QO_LOG_EXISTS,
       [](Client& c) { return vc::log_copy(c, u"LOG1", u"LOG2"); }, ""},
      {"count by record of a missing name", "DB_log_get_by_name", QO_LOG_NOEXIST,
       [](Client& c) { DB_LOGFILE_INFO i{}; i.name[0] = u'X'; int64_t n; return vc::log_count_info(c, i, &n); },
       "DB_log_count"},
      {"sort that fails", "DB_log_sort", QO_LOG_OPEN,
       [](Client& c) { int64_t n; return vc::log_sort(c, u"LOG1", &n); }, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    fake_be_reset();
    // A setting named after a back-end call makes that call return the code. It has to follow the
    // reset to be in force for this case.
    fake_be_set_int(k.setting, k.code);
    ReadyServer s(5);
    Client c = s.cl();
    EXPECT_EQ(k.code, k.request(c));
    vyr::client::XErr e;
    EXPECT_EQ(k.code, c.ext_error_get(&e)) << "the back-end's error is kept for request 0";
    // An empty name marks the cases where the failing call is the request's own work, with no
    // later call to rule out.
    if (*k.not_called) {
      EXPECT_FALSE(has(fake_be_call_log(), k.not_called)) << fake_be_call_log();
    }
    s.disconnect_and_join();
  }
}

// Change 1 sets bit 0 and change 2 clears it; the other bits of the stored flags must survive. So
// 0x75 (117) with change 2 is written as 116, and 0x35 (53) with change 1 is written as 53 again
// although the bit was already set. Changes 0 and 3 are refused before anything is written.
TEST_F(LogfileRequests, AlterChangesOnlyThePersistenceBit) {
  struct Case {
    int32_t flags, change, rc;
    const char* written;  // "" when nothing may be written
  } cases[] = {
      {0x75, 2, 0, "DB_log_alter LOG1 116"},  // data-kind bits kept, bit 0 cleared
      {0x74, 1, 0, "DB_log_alter LOG1 117"},
      {0x35, 1, 0, "DB_log_alter LOG1 53"},
      {0x35, 0, QO_INVALID_PARAM_VALUE, ""},
      {0x35, 3, QO_INVALID_PARAM_VALUE, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.flags) + " change " + std::to_string(k.change));
    fake_be_reset();
    fake_be_set_int("log_flags", k.flags);
    ReadyServer s(5);
    Client c = s.cl();
    EXPECT_EQ(k.rc, vc::log_alter(c, u"LOG1", k.change));
    std::string log = fake_be_call_log();
    if (*k.written)
      EXPECT_TRUE(has(log, k.written)) << log;
    else
      EXPECT_FALSE(has(log, "DB_log_alter")) << log;
    s.disconnect_and_join();
  }
}

TEST_F(LogfileRequests, IdListsGoWholeAndEmptyListsCallNothing) {
  ReadyServer s(5);
  Client c = s.cl();
  // Told first because the list below holds 5000000000, which does not fit in 32 bits.
  ASSERT_EQ(0, c.client_release_set(CH_RELEASE_64BIT_IDS));
  struct Case {
    const char* name;
    std::vector<int64_t> ids;
    // Sent apart from the vector, so a count that no list can have, such as -2, can be tried. Zero
    // and negative counts both succeed without a back-end call.
    int64_t count;
    const char* call;  // "" for none
  } cases[] = {
      {"three ids", {7, 8, 5000000000}, 3, "DB_log_add_id_list 3 3 7 8 5000000000"},
      {"none", {}, 0, ""},
      {"negative count", {}, -2, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    size_t before = fake_be_call_log().size();
    EXPECT_EQ(0, vc::log_add_id_list(c, 3, k.ids, &k.count));
    std::string made = since(before);
    if (*k.call)
      EXPECT_TRUE(has(made, k.call)) << made;
    else
      EXPECT_FALSE(has(made, "DB_log_add_id_list")) << made;
  }
  size_t before = fake_be_call_log().size();
  // A single id travels as a list of one, so the log shows the list call with count 1.
  EXPECT_EQ(0, vc::log_add_id(c, 3, 42));
  EXPECT_EQ(0, vc::log_delete_id_list(c, 3, {9, 10}));
  std::string made = since(before);
  EXPECT_TRUE(has(made, "DB_log_add_id_list 3 1 42")) << made;
  EXPECT_TRUE(has(made, "DB_log_delete_id_list 3 2 9 10")) << made;
  // From here the add call fails, with the ids already on their way. The count request after it
  // would go wrong if part of the list or of the reply were left unread.
  fake_be_set_int("DB_log_add_id_list", QO_INVALID_LOG_DESCRIPTOR);
  EXPECT_EQ(QO_INVALID_LOG_DESCRIPTOR, vc::log_add_id_list(c, 8, {1, 2}));
  int64_t n = 0;
  EXPECT_EQ(0, vc::log_count(c, 3, &n)) << "the channel stayed in step";
  s.disconnect_and_join();
}

// A request asks the back-end for at most 1000 ids: 5000 wanted becomes 1000 asked and 1000
// returned with code 0. The end code -4 still delivers the ids found, even when there are none,
// while another error such as -45 delivers no ids although the back-end had 3.
TEST_F(LogfileRequests, FetchIsCutToOneBlockAndEndsWithMinusFour) {
  struct Case {
    int64_t wanted, have;
    const char* end;  // DB_log_get_id_list result
    int32_t rc;
    size_t got;
    const char* asked;
  } cases[] = {
      {5000, 3000, "0", 0, 1000, "DB_log_get_id_list 4 1000"},
      {10, 3, "-4", QO_NO_MORE_ROWS, 3, "DB_log_get_id_list 4 10"},
      {10, 0, "-4", QO_NO_MORE_ROWS, 0, "DB_log_get_id_list 4 10"},
      {10, 3, "-45", QO_INVALID_LOG_DESCRIPTOR, 0, "DB_log_get_id_list 4 10"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.wanted) + " of " + std::to_string(k.have));
    fake_be_reset();
    fake_be_set_int("log_id_count", k.have);
    fake_be_set("DB_log_get_id_list", k.end);
    ReadyServer s(5);
    Client c = s.cl();
    std::vector<int64_t> ids;
    EXPECT_EQ(k.rc, vc::log_get_id_list(c, 4, k.wanted, &ids));
    EXPECT_EQ(k.got, ids.size());
    if (!ids.empty()) {
      EXPECT_EQ(100, ids[0]);
    }
    EXPECT_TRUE(has(fake_be_call_log(), k.asked)) << fake_be_call_log();
    s.disconnect_and_join();
  }
}

// Ids and counts past 32 bits reach a client from the release of 64-bit ids on; an older
// client (or one that never told its release) gets -410 instead of a cut value.
TEST_F(LogfileRequests, WideValuesByClientRelease) {
  struct Case {
    int32_t release;  // 0: never sent
    bool wide;
  } cases[] = {{0, false}, {89311, false}, {CH_RELEASE_64BIT_IDS, true}, {103006, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE("release " + std::to_string(k.release));
    fake_be_reset();
    fake_be_set("log_count", "3000000000");
    fake_be_set("log_min_id", "5000000000");
    // The largest signed 32-bit value, so a list that starts here passes the limit at its next id,
    // 2^31. One such id is enough to refuse the whole list.
    fake_be_set("log_id_base", "2147483647");
    ReadyServer s(5);
    Client c = s.cl();
    // Release 0 skips the call altogether, which tests a client the server knows nothing about.
    if (k.release) {
      ASSERT_EQ(0, c.client_release_set(k.release));
    }
    const int32_t refused = QO_VALUE_TOO_LARGE_FOR_CLIENT;
    int64_t n = 0;
    EXPECT_EQ(k.wide ? 0 : refused, vc::log_count(c, 3, &n));
    // A refused count comes back as 0, unlike the combine request below, whose single value
    // carries the refusal code itself.
    EXPECT_EQ(k.wide ? 3000000000 : 0, n);
    EXPECT_EQ(k.wide ? 0 : refused, vc::log_sort(c, u"LOG1", &n));
    DB_LOGFILE_INFO named{};
    named.name[0] = u'L';
    EXPECT_EQ(k.wide ? 0 : refused, vc::log_count_info(c, named, &n));
    int64_t value = 0;
    EXPECT_EQ(k.wide ? 0 : refused, vc::log_combine(c, u"A", u"B", u"C", 2, &value));
    EXPECT_EQ(k.wide ? 3000000000 : refused, value) << "one value: the count or the code";
    DB_LOGFILE_INFO r{};
    EXPECT_EQ(k.wide ? 0 : refused, vc::log_get_by_name(c, u"LOG1", &r));
    EXPECT_EQ(k.wide ? 5000000000 : 0, r.reginfo.minimum_id);
    EXPECT_EQ(k.wide ? 0 : refused, vc::log_get_by_fdes(c, 3, &r));
    std::vector<DB_LOGFILE_INFO> list;
    EXPECT_EQ(k.wide ? 0 : refused, vc::log_get_by_owner(c, u"", &list));
    // A refusal leaves the list empty; no records that came before the wide value are handed over.
    EXPECT_EQ(k.wide ? 2u : 0u, list.size());
    std::vector<int64_t> ids;
    EXPECT_EQ(k.wide ? 0 : refused, vc::log_get_id_list(c, 3, 10, &ids)) << "id 2^31 is past 32 bits";
    // The channel is still in step after every refusal.
    std::u16string name;
    EXPECT_EQ(0, vc::log_make_name(c, &name));
    s.disconnect_and_join();
  }
}

TEST_F(LogfileRequests, RecordsAndListsRoundTrip) {
  ReadyServer s(5);
  Client c = s.cl();
  ASSERT_EQ(0, c.client_release_set(103006));
  // Zeroed first because the copy below brings no terminator; the zeros after the name end it.
  DB_LOGFILE_INFO info{};
  std::u16string name = u"gis.SELECTED";
  std::copy(name.begin(), name.end(), info.name);
  info.flags = 5;
  int32_t fd = 0;
  ASSERT_EQ(0, vc::log_open_info(c, &info, 1, &fd));
  EXPECT_EQ(3, fd);
  EXPECT_EQ(std::u16string(u"gis.parcels"), info.table_name) << "the record the back-end settled";
  // Four bytes take in the three letters and the zero that ends them.
  EXPECT_EQ(0, std::memcmp(info.reginfo.tag, "ReG", 4));
  ASSERT_EQ(0, vc::log_create(c, &info));
  EXPECT_EQ(12, info.logfile_id);
  // Uses the record as the create call filled it in, with its new id.
  EXPECT_EQ(0, vc::log_alter_info(c, info));

  struct ListCase {
    const char* name;
    int32_t count;
    bool by_table;
    const char* call;
  } lists[] = {
      {"own log files", 2, false, "DB_log_get_by_owner (null)"},
      {"none", 0, false, "DB_log_get_by_owner (null)"},
      {"of a table", 3, true, "DB_log_get_by_table gis gis.parcels"},
  };
  for (const ListCase& k : lists) {
    SCOPED_TRACE(k.name);
    fake_be_set_int("log_list_count", k.count);
    size_t before = fake_be_call_log().size();
    std::vector<DB_LOGFILE_INFO> got;
    // An empty owner reaches the back-end as a null owner, seen as "(null)" in the call log.
    EXPECT_EQ(0, k.by_table ? vc::log_get_by_table(c, u"gis", u"gis.parcels", &got) : vc::log_get_by_owner(c, u"", &got));
    ASSERT_EQ(size_t(k.count), got.size());
    // The second record is the one worth checking, since a wrong record size on the way would
    // shift it; the empty list has none to look at.
    if (k.count > 1) {
      EXPECT_EQ(std::u16string(u"LOG2"), got[1].name);
    }
    EXPECT_TRUE(has(since(before), k.call)) << since(before);
  }
  std::u16string a, b;
  ASSERT_EQ(0, vc::log_make_name(c, &a));
  ASSERT_EQ(0, vc::log_make_name(c, &b));
  EXPECT_NE(a, b);
  EXPECT_EQ(0, vc::log_grant_access(c, u"gis", u"editor1"));
  EXPECT_EQ(0, vc::log_revoke_access(c, u"gis", u"editor1"));
  EXPECT_TRUE(has(fake_be_call_log(), "DB_log_revoke_access gis editor1"));
  s.disconnect_and_join();
}

// Log files are usable on a read-only connection: none of their requests is refused.
TEST_F(LogfileRequests, ReadOnlyConnectionKeepsLogFiles) {
  fake_be_set("readonly", "1");
  StartParams p;
  p.refusal_code = kLogfileRefusal;
  ReadyServer s(5, p);
  Client c = s.cl();
  int32_t fd = 0;
  // Mode 3 creates a log file, and the requests after it add, copy, alter and delete, so the calls
  // that write are the ones tried under the read-only setting.
  EXPECT_EQ(0, vc::log_open(c, u"LOG1", 3, u"gis.parcels", 0, &fd));
  EXPECT_EQ(0, vc::log_add_id_list(c, fd, {1, 2, 3}));
  EXPECT_EQ(0, vc::log_copy(c, u"LOG1", u"LOG2"));
  EXPECT_EQ(0, vc::log_alter(c, u"LOG2", 1));
  EXPECT_EQ(0, vc::log_delete(c, u"LOG2"));
  EXPECT_EQ(0, vc::log_close(c, fd));
  s.disconnect_and_join();
}

}  // namespace
