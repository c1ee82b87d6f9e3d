// The behaviour every back-end shares, written once over the DB_/SM_ exports: process
// rows, lock conflicts between two connections, read-only handles, the DBMS and user a
// connection answers, transaction brackets, the log-file rules, the identifier and
// table-name rules, a DBTUNE keyword's write, listing and delete, the server settings'
// normalising, a missing layer's read through the layer cache, a stream record's life
// from init to free, and the description of a select list and of a table. A back-end's test bed (vyr_add_backend's TEST_BED) defines
// make_backend_under_test(), and the build instantiates the suite with it. A case that
// needs an export the back-end's manifest lists is skipped.
//
// Include it from one test source of a back-end only: it defines the tests.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vyr/backend/registration.h"
#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/dbtune.h"
#include "vyr/server_config.h"
#include "vyr/common/backend.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/logfile_record.h"
#include "vyr/sm_locks.h"
#include "vyr/testing/backend_under_test.h"

// Skips a case on kept rows when the back-end keeps no shared state in the DBMS (its
// facts: the manager then answers "not supported" for locks and sees no other
// connection's process row), or when its bed cannot count the rows it keeps (a
// scripted driver: CountRows answers -1).
#define VYR_CONFORMANCE_NEEDS_SHARED_STATE()                                                       \
  do {                                                                                             \
    if (!::vyr::common::backend_facts().shared_state_in_dbms)                                      \
      GTEST_SKIP() << "the back-end keeps no shared state in the DBMS (its facts)";                \
    if (be_->CountRows("process_information", -1) < 0)                                             \
      GTEST_SKIP() << "the bed cannot count the rows the DBMS keeps";                              \
  } while (0)

namespace vyr::testing {

class BackendConformance : public ::testing::TestWithParam<BackendFactory> {
 protected:
  void SetUp() override {
    be_ = GetParam()();
    std::string why;
    ASSERT_TRUE(be_->SetUp(&why)) << why;
  }
  void TearDown() override {
    for (SM_HANDLE* h : handles_) SM_server_close(h, 1);
    handles_.clear();
    if (be_) be_->DisconnectAll();
  }
  SM_HANDLE* Open(DB_INSTANCE* inst, int read_only = 0) {
    SM_HANDLE* h = nullptr;
    EXPECT_EQ(SM_server_open(inst, "svc", "", 1, read_only, 0, "", &h, nullptr), 0);
    if (h) handles_.push_back(h);
    return h;
  }
  void Close(SM_HANDLE* h) {
    for (auto it = handles_.begin(); it != handles_.end(); ++it)
      if (*it == h) {
        handles_.erase(it);
        break;
      }
    SM_server_close(h, 1);
  }
  // A name with the DBMS's folding of ASCII letters undone.
  static std::u16string folded(const VYRWCHAR* s) {
    std::u16string out(s ? s : u"");
    for (char16_t& c : out)
      if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
    return out;
  }
  static int32_t IdOf(SM_HANDLE* h) { return static_cast<int32_t>(SM_shared_info(h, SM_INFO_CONNECTION_ID)); }

  struct LockReq {
    char what;  // 'L' layer, 'S' state, 'T' table, 'O' object
    int32_t target;
    int32_t kind;
    SM_AREA area;
  };
  static int Place(SM_HANDLE* h, const LockReq& r) {
    switch (r.what) {
      case 'L': return SM_lock_add(h, r.target, r.kind, &r.area);
      case 'S': return SM_state_lock_add(h, r.target, r.kind);
      case 'T': return SM_table_lock_add(h, r.target, r.kind);
      default: {
        SM_OBJECT_LOCK o{IdOf(h), r.target, 4, 1001, 0};
        return SM_object_lock_add(h, &o, r.kind);
      }
    }
  }

  std::unique_ptr<BackendUnderTest> be_;
  std::vector<SM_HANDLE*> handles_;
};

// A handle's process row is there while it is open and goes with the close of an
// in-process handle; other connections see it.
TEST_P(BackendConformance, ProcessRowsFollowTheHandle) {
  VYR_CONFORMANCE_NEEDS_SHARED_STATE();
  SM_HANDLE* a = Open(be_->Connect());
  SM_HANDLE* b = Open(be_->Connect());
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_GT(IdOf(a), 0);
  EXPECT_NE(IdOf(a), IdOf(b));
  ASSERT_EQ(SM_pinfo_add(a, IdOf(a), "linux", "node'; drop table x; --", 1, 1), 0);
  ASSERT_EQ(SM_pinfo_add(b, IdOf(b), "linux", "node-b", 1, 1), 0);
  EXPECT_EQ(be_->CountRows("process_information", IdOf(a)), 1);
  SM_PINFO* seen = SM_pinfo_find(b, IdOf(a));
  ASSERT_NE(seen, nullptr);
  EXPECT_STREQ(seen->nodename, "node'; drop table x; --") << "the node name is a value, never SQL";
  const int32_t gone = IdOf(a);
  Close(a);
  EXPECT_EQ(be_->CountRows("process_information", gone), 0);
  EXPECT_EQ(be_->CountRows("process_information", IdOf(b)), 1);
}

TEST_P(BackendConformance, ConflictsBetweenTwoConnections) {
  VYR_CONFORMANCE_NEEDS_SHARED_STATE();
  const SM_AREA a{0, 0, 10, 10}, far{20, 20, 30, 30}, touching{10, 10, 20, 20};
  struct Case {
    const char* name;
    LockReq first, second;
    int expected;
  } cases[] = {
      {"update layer vs shared layer", {'L', 7, 1, {}}, {'L', 7, 0, {}}, QO_LOCK_CONFLICT},
      {"shared layer twice", {'L', 7, 0, {}}, {'L', 7, 0, {}}, 0},
      {"other layer", {'L', 7, 1, {}}, {'L', 8, 1, {}}, 0},
      {"update areas apart", {'L', 7, 3, a}, {'L', 7, 3, far}, 0},
      {"update areas touching", {'L', 7, 3, a}, {'L', 7, 3, touching}, QO_LOCK_CONFLICT},
      {"shared areas overlapping", {'L', 7, 2, a}, {'L', 7, 2, touching}, 0},
      {"area vs whole layer", {'L', 7, 2, a}, {'L', 7, 1, {}}, QO_LOCK_CONFLICT},
      {"auto area vs shared area", {'L', 7, 4, a}, {'L', 7, 2, a}, QO_LOCK_CONFLICT},
      {"exclusive state vs shared", {'S', 5, 3, {}}, {'S', 5, 2, {}}, QO_LOCK_CONFLICT},
      {"shared states", {'S', 5, 2, {}}, {'S', 5, 2, {}}, 0},
      {"exclusive tree vs other state", {'S', 5, 1, {}}, {'S', 9, 2, {}}, QO_LOCK_CONFLICT},
      {"mark vs exclusive", {'S', 5, 6, {}}, {'S', 5, 3, {}}, 0},
      {"shared tables", {'T', 3, 1, {}}, {'T', 3, 1, {}}, 0},
      {"exclusive table vs shared", {'T', 3, 2, {}}, {'T', 3, 1, {}}, QO_LOCK_CONFLICT},
      {"exclusive object vs shared", {'O', 11, 1, {}}, {'O', 11, 0, {}}, QO_LOCK_CONFLICT},
      {"other object", {'O', 11, 1, {}}, {'O', 12, 1, {}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SM_HANDLE* x = Open(be_->Connect());
    SM_HANDLE* y = Open(be_->Connect());
    ASSERT_EQ(SM_pinfo_add(x, IdOf(x), "l", "x", 0, 1), 0);
    ASSERT_EQ(SM_pinfo_add(y, IdOf(y), "l", "y", 0, 1), 0);
    ASSERT_EQ(Place(x, c.first), 0);
    EXPECT_EQ(Place(y, c.second), c.expected);
    // Closing x ends its locks: the request goes through.
    SM_server_close(x, 0);
    EXPECT_EQ(Place(y, c.second), 0);
    Close(x);
    Close(y);
    be_->DisconnectAll();
  }
}

TEST_P(BackendConformance, ReadOnlyHandlesPlaceNothing) {
  VYR_CONFORMANCE_NEEDS_SHARED_STATE();
  SM_HANDLE* ro = Open(be_->Connect(), 1);
  SM_HANDLE* rw = Open(be_->Connect());
  // A lock procedure may ask for its caller's process row: rw has one, as a server's has.
  ASSERT_EQ(SM_pinfo_add(rw, IdOf(rw), "l", "rw", 0, 1), 0);
  SM_OBJECT_LOCK o{IdOf(ro), 1, 1, 1, 0};
  EXPECT_EQ(SM_lock_add(ro, 7, 1, nullptr), 0);
  EXPECT_EQ(SM_state_lock_add(ro, 5, 3), 0);
  EXPECT_EQ(SM_table_lock_add(ro, 3, 2), 0);
  EXPECT_EQ(SM_object_lock_add(ro, &o, 1), 0);
  EXPECT_EQ(SM_lock_delete(ro, 7), 0);
  EXPECT_EQ(SM_lock_modify(ro, 7, 3, nullptr), QO_INVALID_POINTER) << "an area kind needs its area";
  for (const char* t : {"layer_locks", "state_locks", "table_locks", "object_locks"})
    EXPECT_EQ(be_->CountRows(t, -1), 0) << t;
  EXPECT_EQ(SM_lock_add(rw, 7, 1, nullptr), 0);
  EXPECT_EQ(be_->CountRows("layer_locks", -1), 1);
}

// A modified layer lock is the kind it was changed to: after an update lock becomes a
// shared one, an automatic lock of the same connection is no longer covered by it and
// reaches the DBMS.
TEST_P(BackendConformance, AModifiedLayerLockTakesItsNewKind) {
  VYR_CONFORMANCE_NEEDS_SHARED_STATE();
  SM_HANDLE* h = Open(be_->Connect());
  ASSERT_EQ(SM_pinfo_add(h, IdOf(h), "l", "h", 0, 1), 0);
  const SM_AREA area{0, 0, 10, 10};
  ASSERT_EQ(SM_lock_add(h, 7, 1, nullptr), 0);
  ASSERT_EQ(SM_autolock_add(h, 7, &area), 0);
  EXPECT_EQ(be_->CountRows("layer_locks", -1), 1) << "covered by the update lock";
  ASSERT_EQ(SM_autolock_delete(h, 7), 0);
  ASSERT_EQ(SM_lock_modify(h, 7, 0, nullptr), 0);
  ASSERT_EQ(SM_autolock_add(h, 7, &area), 0);
  EXPECT_EQ(be_->CountRows("layer_locks", -1), 2) << "the shared lock covers nothing";
  Close(h);
}

// A connection names its DBMS as the back-end's facts do, and knows its user.
TEST_P(BackendConformance, AConnectionAnswersItsDbmsAndItsUser) {
  VYR_CONFORMANCE_NEEDS("DB_dbms_get_id", "DB_dbms_get_name", "DB_instance_get_current_user");
  DB_INSTANCE* inst = be_->Connect();
  ASSERT_NE(inst, nullptr);
  EXPECT_EQ(DB_dbms_get_id(), ::vyr::common::backend_facts().dbms_id);
  char name[64] = {};
  EXPECT_EQ(DB_dbms_get_name(name), 0);
  EXPECT_STRNE(name, "");
  VYRWCHAR user[33] = {};
  EXPECT_EQ(DB_instance_get_current_user(inst, user), 0);
  EXPECT_NE(user[0], 0);
}

// The update and user transaction brackets of a fresh connection answer success, also
// a rollback with nothing done and an update bracket inside a user transaction.
TEST_P(BackendConformance, TransactionBracketsOfAFreshConnection) {
  VYR_CONFORMANCE_NEEDS("DB_trans_updt_start", "DB_trans_updt_commit", "DB_trans_updt_rollback",
                        "DB_trans_user_start", "DB_trans_user_commit", "DB_trans_user_rollback");
  DB_INSTANCE* inst = be_->Connect();
  ASSERT_NE(inst, nullptr);
  EXPECT_EQ(DB_trans_updt_start(inst), 0);
  EXPECT_EQ(DB_trans_updt_commit(inst), 0);
  EXPECT_EQ(DB_trans_updt_start(inst), 0);
  EXPECT_EQ(DB_trans_updt_rollback(inst), 0);
  EXPECT_EQ(DB_trans_user_start(inst), 0);
  EXPECT_EQ(DB_trans_updt_start(inst), 0);
  EXPECT_EQ(DB_trans_updt_commit(inst), 0);
  EXPECT_EQ(DB_trans_user_commit(inst), 0);
  EXPECT_EQ(DB_trans_user_start(inst), 0);
  EXPECT_EQ(DB_trans_user_rollback(inst), 0);
}

// Log-file calls outside DB_log_init .. DB_log_end answer "not enabled"; inside, an
// unknown descriptor or name is told apart, and made names carry the owner and the
// connection id.
TEST_P(BackendConformance, LogFileExportsAnswerNotEnabledOutsideInitAndEnd) {
  VYR_CONFORMANCE_NEEDS("DB_log_open", "DB_log_create", "DB_log_make_name", "DB_log_get_by_name");
  DB_INSTANCE* inst = be_->ConnectEditor(41);
  ASSERT_NE(inst, nullptr);
  DB_LOGFILE_INFO r = {};
  const std::u16string sel = u"sel", table = u"editor1.parcels";
  sel.copy(r.name, DB_LOG_NAME_LEN - 1);
  table.copy(r.table_name, DB_LOG_TABLE_LEN - 1);
  r.flags = DB_LOG_ROWID;
  int32_t fd = 0;
  int64_t n = 0;
  VYRWCHAR name[DB_LOG_NAME_LEN] = {};
  auto all = [&] {
    return std::vector<int>{DB_log_open(inst, &r, 3, &fd), DB_log_create(inst, &r), DB_log_close(inst, 1),
                            DB_log_count(inst, &r, &n), DB_log_get_by_name(inst, u"sel", &r),
                            DB_log_delete(inst, u"sel"), DB_log_make_name(inst, name),
                            DB_log_combine(inst, u"a", u"b", u"c", 1, &n)};
  };
  EXPECT_EQ(all(), std::vector<int>(8, QO_LOGS_NOT_ENABLED));
  ASSERT_EQ(DB_log_init(inst), 0);
  EXPECT_EQ(DB_log_close(inst, 1), QO_INVALID_LOG_DESCRIPTOR);
  EXPECT_EQ(DB_log_get_by_name(inst, u"sel", &r), QO_LOG_NOEXIST);
  ASSERT_EQ(DB_log_make_name(inst, name), 0);
  // The owner as the DBMS spells the user (Oracle in upper case, Informix in single quotes).
  std::u16string made(name);
  if (made.size() > 1 && made[0] == u'\'' && made.find(u"'.") != std::u16string::npos)
    made.erase(made.find(u"'."), 1).erase(0, 1);
  for (size_t i = 0; i < made.size() && made[i] != u'.'; ++i)
    if (made[i] >= u'A' && made[i] <= u'Z') made[i] = char16_t(made[i] - u'A' + u'a');
  EXPECT_EQ(made.rfind(u"editor1.XX00000041_", 0), 0u);
  EXPECT_EQ(DB_log_end(inst), 0);
  EXPECT_EQ(all(), std::vector<int>(8, QO_LOGS_NOT_ENABLED));
  EXPECT_EQ(DB_log_end(inst), 0);  // a second end is harmless
}

// A name that is one bare identifier passes the DBMS's identifier rule; a blank or a
// statement separator in it does not (-322).
TEST_P(BackendConformance, TheIdentifierRuleRefusesBlanksAndSeparators) {
  VYR_CONFORMANCE_NEEDS("DB_check_identifier");
  DB_INSTANCE* inst = be_->Connect();
  ASSERT_NE(inst, nullptr);
  const struct {
    const VYRWCHAR* name;
    int rc;
  } cases[] = {{u"parcels_2", 0}, {u"PARCELS", 0}, {u"par cels", QO_INVALID_NAME}, {u"x;drop", QO_INVALID_NAME}};
  for (const auto& c : cases) {
    EXPECT_EQ(DB_check_identifier(inst, c.name), c.rc) << ::vyr::core::narrow(c.name);
  }
}

// A table name splits into owner and table, the connection's user standing in for a
// missing owner; the DBMS's folding of the parts aside.
TEST_P(BackendConformance, TableNamesSplitWithTheUserAsDefaultOwner) {
  VYR_CONFORMANCE_NEEDS("DB_table_parse_name", "DB_instance_get_current_user");
  DB_INSTANCE* inst = be_->Connect();
  ASSERT_NE(inst, nullptr);
  VYRWCHAR user[33] = {};
  ASSERT_EQ(DB_instance_get_current_user(inst, user), 0);
  const struct {
    const VYRWCHAR* name;
    std::u16string owner, table;
  } cases[] = {{u"editor1.parcels", u"editor1", u"parcels"}, {u"parcels", folded(user), u"parcels"}};
  for (const auto& c : cases) {
    VYRWCHAR database[161] = {}, owner[161] = {}, table[161] = {};
    ASSERT_EQ(DB_table_parse_name(inst, c.name, database, owner, table), 0) << ::vyr::core::narrow(c.name);
    EXPECT_EQ(folded(owner), c.owner) << ::vyr::core::narrow(c.name);
    EXPECT_EQ(folded(table), c.table) << ::vyr::core::narrow(c.name);
  }
}

// A keyword written without templates reads back through the listing as written (names
// as the table keeps them, upper-case) and goes with its delete; a delete needs a keyword
// (-66).
TEST_P(BackendConformance, ADbtuneKeywordIsWrittenListedAndDeleted) {
  VYR_CONFORMANCE_NEEDS("DB_dbtune_insert", "DB_dbtune_get_list", "DB_dbtune_delete_data");
  DB_INSTANCE* inst = be_->Connect();
  ASSERT_NE(inst, nullptr);
  std::u16string value = u"conformance text";
  DBTUNE_PARAM_INFO param{};
  std::u16string(u"ui_text").copy(param.parameter_name, DBTUNE_NAME_LEN - 1);
  param.config_string = value.data();
  DBTUNE_KEYWORD_INFO keyword{};
  std::u16string(u"conformance_kw").copy(keyword.keyword, DBTUNE_NAME_LEN - 1);
  keyword.num_parameters = 1;
  keyword.parameters = &param;
  DBTUNE_KEYWORD_INFO* records[] = {&keyword};
  DBTUNE_ERROR_INFO error{};
  ASSERT_EQ(DB_dbtune_insert(inst, records, 1, 1, &error), 0);
  DBTUNE_KEYWORD_INFO** list = nullptr;
  int32_t count = 0;
  ASSERT_EQ(DB_dbtune_get_list(inst, u"conformance_kw", nullptr, &list, &count), 0);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(std::u16string(list[0]->keyword), u"CONFORMANCE_KW");
  ASSERT_EQ(list[0]->num_parameters, 1);
  EXPECT_EQ(std::u16string(list[0]->parameters[0].parameter_name), u"UI_TEXT");
  EXPECT_EQ(std::u16string(list[0]->parameters[0].config_string), value);
  MUB_dbtunekeywordinfo_free_list(list, count);
  EXPECT_EQ(DB_dbtune_delete_data(inst, u"", nullptr), QO_INVALID_PARAM_VALUE);
  ASSERT_EQ(DB_dbtune_delete_data(inst, u"conformance_kw", nullptr), 0);
  list = nullptr;
  ASSERT_EQ(DB_dbtune_get_list(inst, u"conformance_kw", nullptr, &list, &count), 0);
  EXPECT_EQ(count, 0);
  MUB_dbtunekeywordinfo_free_list(list, count);
}

// A fresh connection of the admin reads the server settings as every back-end normalises
// them: state caching on and a precision of 64 bits. A scripted bed's table holds a
// STATECACHING of 5 and a DEFAULTPRECISION of 0, which read the same.
TEST_P(BackendConformance, TheServerSettingsReadNormalised) {
  VYR_CONFORMANCE_NEEDS("DB_server_config_read");
  DB_INSTANCE* inst = be_->Connect();
  ASSERT_NE(inst, nullptr);
  DB_SERVER_CONFIG cfg{};
  ASSERT_EQ(DB_server_config_read(inst, 0, &cfg), 0);
  EXPECT_EQ(cfg.statecaching, 1);
  EXPECT_EQ(cfg.defaultprecision, 64);
}

// A layer that is not there reads -20 through the layer cache, by id and by its table and
// column. A back-end that reads no layers answers -83 and the case is skipped.
TEST_P(BackendConformance, ALayerThatIsNotThereReadsNoSuchLayer) {
  VYR_CONFORMANCE_NEEDS("DB_instance_open", "DB_instance_init");
  DB_INSTANCE* inst = be_->Connect();
  ASSERT_NE(inst, nullptr);
  QO_LAYER* layer = nullptr;
  const int by_id = DB_layer_get_info(inst, nullptr, 987654, &layer);
  if (by_id == QO_FUNCTION_NOT_SUPPORTED) GTEST_SKIP() << "the back-end reads no layers";
  EXPECT_EQ(by_id, QO_LAYER_NOEXIST);
  EXPECT_EQ(DB_layer_get_info_by_table_name(inst, nullptr, u"no_such_table", u"shape", nullptr, &layer),
            QO_LAYER_NOEXIST);
  EXPECT_EQ(layer, nullptr);
}

// A stream record lives from init to free without the DBMS: an operation mode above 3
// (a negative one counts as above) is refused with -66 and a valid one stored; a close
// with both flags 0 leaves the stream usable for the next statement; the free releases
// what the record holds and the caller frees the record (ASan sees any leak). A mode the
// back-end lacks answers -83. The extended error a close keeps reads back after it,
// whichever flags it had and however often it ran, until it is cleared.
TEST_P(BackendConformance, AStreamRecordLivesFromInitToFree) {
  VYR_CONFORMANCE_NEEDS("DB_stream_init", "DB_stream_close", "DB_stream_free");
  // The record's life is checked even where the manifest lists the mode setter.
  const bool sets_modes = be_->unsupported().count("DB_stream_set_operation_mode") == 0;
  DB_INSTANCE* inst = be_->Connect();
  ASSERT_NE(inst, nullptr);
  const std::u16string user = u"conformance";
  const DB_STREAM_CALLER caller{user.c_str(), "1_1"};
  DB_STREAM_OPTIONS options{};
  DB_STREAM* stream = nullptr;
  ASSERT_EQ(DB_stream_init(&stream, inst, &caller, &options), 0);
  ASSERT_NE(stream, nullptr);
  struct Case {
    int32_t mode;
    std::set<int> answers;
  };
  const Case cases[] = {
      {4, {QO_INVALID_PARAM_VALUE}},       {-1, {QO_INVALID_PARAM_VALUE}},
      {INT32_MIN, {QO_INVALID_PARAM_VALUE}}, {0, {0}},
      {1, {0, QO_FUNCTION_NOT_SUPPORTED}}, {3, {0, QO_FUNCTION_NOT_SUPPORTED}},
  };
  DB_XERR last{};
  last.code = QO_DB_IO_ERROR;
  last.dbms_code = 942;
  std::u16string(u"the last error").copy(last.message, DB_XERR_MSG_LEN - 1);
  std::u16string(u"its text").copy(last.text, DB_XERR_TEXT_LEN - 1);
  DB_stream_set_xerr(stream, &last);
  auto kept = [&](const char* after) {
    SCOPED_TRACE(after);
    DB_XERR x{};
    DB_stream_get_xerr(stream, &x);
    EXPECT_EQ(x.code, QO_DB_IO_ERROR);
    EXPECT_EQ(x.dbms_code, 942);
    EXPECT_EQ(std::u16string(x.message), u"the last error");
    EXPECT_EQ(std::u16string(x.text), u"its text");
  };
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : cases)
      if (sets_modes)
        EXPECT_TRUE(c.answers.count(DB_stream_set_operation_mode(stream, c.mode)))
          << "mode " << c.mode << " round " << round;
    // Its result carries nothing; the stream must take the next statement after it.
    DB_stream_close(stream, 0, 0);
    kept(round ? "a second close" : "a close");
  }
  DB_stream_close(stream, 1, 1);
  kept("a close releasing filters and columns");
  DB_stream_clear_xerr(stream);
  DB_XERR cleared{};
  cleared.code = 1;
  DB_stream_get_xerr(stream, &cleared);
  EXPECT_EQ(cleared.code, 0);
  EXPECT_EQ(cleared.dbms_code, 0);
  EXPECT_EQ(cleared.message[0], 0);
  EXPECT_EQ(cleared.text[0], 0);
  DB_stream_free(stream);
  std::free(stream);
}

// A prepared select list describes as its columns, in order: names (the DBMS's folding
// aside) and types, the row-id kind 3 without a registration; after the close of its
// operation nothing is described. A statement without a
// select list describes no column: -112, or 0 where the back-end counts that as success
// (PostgreSQL); one naming a column the table lacks fails with -38 at its prepare or its
// describe and describes nothing. The fixture is editor1's table parcels (objectid INTEGER
// NOT NULL, code INTEGER); the nullability of a select-list item is not every DBMS's to
// tell.
TEST_P(BackendConformance, ASelectListDescribesItsColumns) {
  VYR_CONFORMANCE_NEEDS("DB_stream_init", "DB_stream_prepare_sql", "DB_stream_describe_sql", "DB_stream_close",
                        "DB_stream_free");
  DB_INSTANCE* inst = be_->ConnectEditor(41);
  ASSERT_NE(inst, nullptr);
  const std::u16string user = u"conformance";
  const DB_STREAM_CALLER caller{user.c_str(), "1_2"};
  DB_STREAM_OPTIONS options{};
  options.maxarraysize = 10;
  DB_STREAM* stream = nullptr;
  ASSERT_EQ(DB_stream_init(&stream, inst, &caller, &options), 0);
  ASSERT_NE(stream, nullptr);
  struct Column {
    std::u16string name;
    int32_t type;
  };
  const struct {
    const char* what;
    const VYRWCHAR* sql;
    std::set<int> answers;
    std::vector<Column> columns;
  } cases[] = {
      {"two columns", u"SELECT objectid, code FROM editor1.parcels", {0},
       {{u"objectid", DB_CT_INTEGER}, {u"code", DB_CT_INTEGER}}},
      {"the order asked", u"SELECT code, objectid FROM editor1.parcels WHERE objectid > 5", {0},
       {{u"code", DB_CT_INTEGER}, {u"objectid", DB_CT_INTEGER}}},
      {"no select list", u"DELETE FROM editor1.parcels WHERE code = 5", {QO_NOTHING_TO_DESCRIBE, 0}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(DB_stream_prepare_sql(stream, c.sql, 0), 0);
    int16_t count = -1;
    DB_COLUMN_DEF* defs = nullptr;
    const int rc = DB_stream_describe_sql(stream, nullptr, &count, &defs, nullptr, nullptr);
    EXPECT_TRUE(c.answers.count(rc)) << rc;
    EXPECT_EQ(count, static_cast<int16_t>(c.columns.size()));
    if (c.columns.empty()) EXPECT_EQ(defs, nullptr);
    for (size_t i = 0; defs && i < c.columns.size() && i < size_t(std::max<int16_t>(count, 0)); ++i) {
      EXPECT_EQ(folded(defs[i].name), c.columns[i].name) << i;
      EXPECT_EQ(defs[i].type, c.columns[i].type) << i;
      EXPECT_EQ(defs[i].rowid_kind, 3) << i;
    }
    std::free(defs);
    DB_stream_close(stream, 0, 0);
    // The close dropped the statement and its description (the answer is the back-end's:
    // no statement, nothing to describe, or success with no column).
    count = -1;
    defs = nullptr;
    EXPECT_LE(DB_stream_describe_sql(stream, nullptr, &count, &defs, nullptr, nullptr), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(defs, nullptr);
    std::free(defs);
  }
  // A column the table does not have.
  int rc = DB_stream_prepare_sql(stream, u"SELECT no_such_column FROM editor1.parcels", 0);
  int16_t count = -1;
  DB_COLUMN_DEF* defs = nullptr;
  if (rc == 0) rc = DB_stream_describe_sql(stream, nullptr, &count, &defs, nullptr, nullptr);
  EXPECT_EQ(rc, QO_COLUMN_NOEXIST);
  EXPECT_EQ(defs, nullptr);
  EXPECT_LE(count, 0);
  std::free(defs);
  DB_stream_free(stream);
  std::free(stream);
}

// A table describes as its columns in the table's order, with their nullability (the
// row-id kind is not every back-end's to set here: the light builds leave it); a table
// that is not there fails with -37 and describes nothing. The fixture is editor1's table
// parcels (objectid INTEGER NOT NULL, code INTEGER).
TEST_P(BackendConformance, ATableDescribesItsColumns) {
  VYR_CONFORMANCE_NEEDS("DB_table_describe");
  DB_INSTANCE* inst = be_->ConnectEditor(41);
  ASSERT_NE(inst, nullptr);
  int16_t count = -1;
  DB_COLUMN_DEF* defs = nullptr;
  ASSERT_EQ(DB_table_describe(inst, u"editor1.parcels", nullptr, &count, &defs), 0);
  const struct {
    std::u16string name;
    int32_t type, nullable;
  } want[] = {{u"objectid", DB_CT_INTEGER, 0}, {u"code", DB_CT_INTEGER, 1}};
  EXPECT_EQ(count, 2);
  for (int16_t i = 0; defs && i < count && i < 2; ++i) {
    EXPECT_EQ(folded(defs[i].name), want[i].name) << i;
    EXPECT_EQ(defs[i].type, want[i].type) << i;
    EXPECT_EQ(defs[i].nullable, want[i].nullable) << i;
  }
  std::free(defs);
  count = -1;
  defs = nullptr;
  EXPECT_EQ(DB_table_describe(inst, u"editor1.no_such_table", nullptr, &count, &defs), QO_TABLE_NOEXIST);
  EXPECT_EQ(defs, nullptr);
  EXPECT_LE(count, 0);
  std::free(defs);
}

}  // namespace vyr::testing
