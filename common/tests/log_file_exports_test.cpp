// The log-file exports every back-end answers alike, over a policy of a scripted
// back-end: the start and its settings, the export steps before any SQL, the writers'
// buffers written before a count, and what reaches the back-end's count.
#include "vyr/common/log_file_exports.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fake_services.h"
#include "vyr/testing/scripted_cursor.h"
#include "vyr/errors.h"

namespace log_file_exports_test {

using namespace vyr::common;

// What the policy's functions saw, and what they answer.
struct Scripted {
  // The policy hands out the address of this pointer, so db_log_export_init can put its new state
  // here. While it is null the exports answer QO_LOGS_NOT_ENABLED.
  LogFileState* state = nullptr;
  DB_SERVER_CONFIG config{};
  // When false, the policy answers null for the settings, which a start must accept.
  bool with_config = true;
  int purges = 0;
  std::vector<std::vector<int64_t>> inserted;  // by the store, in order
  // Written by the policy's count function alone, so an empty list proves that a refusal came
  // before the back-end was asked.
  std::vector<int32_t> counted;                // logfile ids the count read
  bool names_parse = true;
  int record_rc = 0;
  int64_t rows = 0;
};
// The policy's functions capture nothing and reach the running test's script through this pointer.
// It is valid only between SetUp and TearDown; a policy call outside that span would go through
// null.
Scripted* g = nullptr;

struct Store : LogFileStore {
  // The policy makes a new Store at each request, so the ids must be noted in the script: a list
  // inside the store would vanish with it.
  int insert_ids(const DB_LOGFILE_INFO&, const std::vector<int64_t>& ids) override {
    g->inserted.push_back(ids);
    return 0;
  }
  int delete_ids(const DB_LOGFILE_INFO&, const std::vector<int32_t>&) override { return 0; }
  int pool_take(int32_t* table) override {
    *table = 0;
    return 0;
  }
  // Fails on purpose: the writers here are put straight into the open list, so none of these tests
  // needs a table.
  int create_table(bool, int32_t*, std::u16string*, std::u16string*) override { return QO_FAILURE; }
};

// Filled by position, so the functions must stay in the order of the policy's members. None of
// them checks g.
const LogFileExportPolicy kPolicy{
    [](DB_INSTANCE*) { return &g->state; },
    [](DB_INSTANCE*) -> int32_t { return 42; },
    [](DB_INSTANCE*) -> const DB_SERVER_CONFIG* { return g->with_config ? &g->config : nullptr; },
    [](DB_INSTANCE*) { ++g->purges; },
    [](DB_INSTANCE*) { return std::u16string(u"editor1"); },
    [](DB_INSTANCE*) -> std::unique_ptr<LogFileStore> { return std::make_unique<Store>(); },
    [](DB_INSTANCE*, const VYRWCHAR*) { return g->names_parse; },
    [](DB_INSTANCE*, const DB_LOGFILE_INFO* in, DB_LOGFILE_INFO* out) {
      *out = *in;
      // The record is copied out even when a failure code is scripted, so a caller has to go by
      // the code and not by the filled record.
      return g->record_rc;
    },
    [](DB_INSTANCE*, const DB_LOGFILE_INFO& log, int64_t* count) {
      g->counted.push_back(log.logfile_id);
      *count = g->rows;
      return 0;
    },
};

DB_LOGFILE_INFO log_file(int32_t id) {
  DB_LOGFILE_INFO r = {};
  r.logfile_id = r.data_id = id;
  // Gives one digit, so id must lie in 0 to 9: id 5 makes "editor1.sel5". The copy below writes no
  // terminator; the zeroed record supplies it.
  const std::u16string name = u"editor1.sel" + std::u16string(1, char16_t(u'0' + id));
  name.copy(r.name, name.size());
  return r;
}

struct LogFileExports : ::testing::Test {
  fake::FakeConnection conn;
  DB_INSTANCE* inst = &conn.instance;
  // A member, so each test starts with a null state, empty lists and success codes.
  Scripted script;
  void SetUp() override { g = &script; }
  // Frees the state that the start left in the script. Deleting null does nothing, so a test that
  // never started log files passes through here as well.
  void TearDown() override {
    delete script.state;
    g = nullptr;
  }
  // Adds an entry held for writing directly to the open list, without an export. The start must
  // have run, since the entry goes into script.state. Returns 0 if no entry was made, a descriptor
  // that the lookups refuse.
  int32_t writer(int32_t id) {
    LogFileEntry* e = db_log_entry_add(script.state, log_file(id), 1, 1);
    return e ? e->descriptor : 0;
  }
};

TEST_F(LogFileExports, NothingAnswersBeforeTheStartAndTheStartTakesTheSettings) {
  EXPECT_EQ(db_log_export_begin(nullptr, kPolicy), QO_INVALID_POINTER);
  EXPECT_EQ(db_log_export_init(nullptr, kPolicy), QO_INVALID_POINTER);
  EXPECT_EQ(db_log_export_begin(inst, kPolicy), QO_LOGS_NOT_ENABLED);
  VYRWCHAR name[DB_LOG_NAME_LEN] = {};
  EXPECT_EQ(db_log_export_make_name(inst, kPolicy, name), QO_LOGS_NOT_ENABLED);
  EXPECT_EQ(script.purges, 0);

  script.config.maxstandalonelogs = 3;
  script.config.allowsessionlogfile = 1;
  script.config.holdlogpooltables = 0;
  // An old error is planted so that the check after the start can see it cleared.
  inst->common.xerr.code = QO_FAILURE;
  ASSERT_EQ(db_log_export_init(inst, kPolicy), 0);
  ASSERT_NE(script.state, nullptr);
  EXPECT_EQ(inst->common.xerr.code, 0) << "the extended error is cleared";
  EXPECT_EQ(script.purges, 1);
  EXPECT_TRUE(script.state->enabled);
  EXPECT_EQ(script.state->session, 42);
  EXPECT_EQ(script.state->countdown, 2147483647);
  EXPECT_EQ(script.state->max_standalone, 3);
  EXPECT_EQ(script.state->allow_session, 1);
  EXPECT_EQ(script.state->hold_pool, 0);

  // A second start keeps the state and, without settings, what it holds.
  LogFileState* first = script.state;
  // From here the policy answers null settings; the countdown is changed so that its reset by the
  // second start can be told from a value left alone.
  script.with_config = false;
  script.state->countdown = 7;
  ASSERT_EQ(db_log_export_init(inst, kPolicy), 0);
  EXPECT_EQ(script.state, first);
  EXPECT_EQ(script.state->countdown, 2147483647);
  EXPECT_EQ(script.state->max_standalone, 3);
  EXPECT_EQ(script.purges, 2);
}

TEST_F(LogFileExports, NamesAreTheUsersAndCountUp) {
  // The name is made of the policy's user name, the session id 42 padded to eight digits, and a
  // counter. The call with a null buffer is refused without using up a number, so the first good
  // call still gets 0.
  ASSERT_EQ(db_log_export_init(inst, kPolicy), 0);
  VYRWCHAR name[DB_LOG_NAME_LEN] = {};
  EXPECT_EQ(db_log_export_make_name(inst, kPolicy, nullptr), QO_INVALID_POINTER);
  ASSERT_EQ(db_log_export_make_name(inst, kPolicy, name), 0);
  EXPECT_EQ(std::u16string(name), u"editor1.XX00000042_0");
  ASSERT_EQ(db_log_export_make_name(inst, kPolicy, name), 0);
  EXPECT_EQ(std::u16string(name), u"editor1.XX00000042_1");
}

TEST_F(LogFileExports, ARecordIsFoundOnlyByADescriptorTheCallerHolds) {
  ASSERT_EQ(db_log_export_init(inst, kPolicy), 0);
  const int32_t d = writer(5);
  DB_LOGFILE_INFO out = {};
  EXPECT_EQ(db_log_export_get_by_fdes(inst, kPolicy, d, nullptr), QO_INVALID_PARAM_VALUE);
  // The list holds one entry, so d + 1 belongs to nobody. Both this and 0 are answered as unknown
  // descriptors, unlike the null record above, which is a bad argument.
  EXPECT_EQ(db_log_export_get_by_fdes(inst, kPolicy, d + 1, &out), QO_INVALID_LOG_DESCRIPTOR);
  EXPECT_EQ(db_log_export_get_by_fdes(inst, kPolicy, 0, &out), QO_INVALID_LOG_DESCRIPTOR);
  ASSERT_EQ(db_log_export_get_by_fdes(inst, kPolicy, d, &out), 0);
  EXPECT_EQ(out.logfile_id, 5);
}

TEST_F(LogFileExports, ACountWritesTheBuffersOfThatLogFilesWritersFirst) {
  ASSERT_EQ(db_log_export_init(inst, kPolicy), 0);
  // Two writers on different log files, so the test can tell a flush of the counted log file from
  // a flush of the whole open list.
  const int32_t mine = writer(5), other = writer(6);
  const int64_t ids[] = {3, 4};
  ASSERT_EQ(db_log_export_take_ids(inst, kPolicy, mine, ids, 2, true), 0);
  ASSERT_EQ(db_log_export_take_ids(inst, kPolicy, other, ids, 1, true), 0);
  EXPECT_TRUE(script.inserted.empty()) << "added ids wait in the buffer";

  // Chosen to differ from the two buffered ids: the answer must come from the back-end's count,
  // not from the size of the buffer.
  script.rows = 9;
  int64_t count = -1;
  const DB_LOGFILE_INFO log = log_file(5);
  ASSERT_EQ(db_log_export_count(inst, kPolicy, &log, &count), 0);
  EXPECT_EQ(count, 9);
  ASSERT_EQ(script.inserted.size(), 1u) << "only the counted log file's writer is written";
  EXPECT_EQ(script.inserted[0], (std::vector<int64_t>{3, 4}));
  EXPECT_EQ(script.counted, std::vector<int32_t>{5});
}

TEST_F(LogFileExports, ACountRefusedBeforeAnySql) {
  ASSERT_EQ(db_log_export_init(inst, kPolicy), 0);
  const DB_LOGFILE_INFO log = log_file(5);
  int64_t count = -1;
  EXPECT_EQ(db_log_export_count(inst, kPolicy, nullptr, &count), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(db_log_export_count(inst, kPolicy, &log, nullptr), QO_INVALID_PARAM_VALUE);
  // The arguments are good now, so the refusal comes from the name check, which runs before the
  // record is looked up.
  script.names_parse = false;
  EXPECT_EQ(db_log_export_count(inst, kPolicy, &log, &count), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(count, 0) << "the count is cleared first";
  script.names_parse = true;
  // The code of the record lookup is passed on unchanged, and the count is not reached.
  script.record_rc = QO_LOG_NOEXIST;
  EXPECT_EQ(db_log_export_count(inst, kPolicy, &log, &count), QO_LOG_NOEXIST);
  EXPECT_TRUE(script.counted.empty());
  // Descriptor 99 is unknown too, but the null id array is reported: the arguments are checked
  // before the descriptor is looked up.
  EXPECT_EQ(db_log_export_take_ids(inst, kPolicy, 99, nullptr, 1, true), QO_INVALID_PARAM_VALUE);
}

TEST_F(LogFileExports, ACloseWritesTheWritersBufferAndTheDescriptorIsGone) {
  // No state exists yet, so the answer is that log files are not started, not that descriptor 1 is
  // unknown.
  EXPECT_EQ(db_log_export_close(inst, kPolicy, 1), QO_LOGS_NOT_ENABLED);
  ASSERT_EQ(db_log_export_init(inst, kPolicy), 0);
  const int32_t d = writer(5);
  const int64_t ids[] = {3, 4};
  ASSERT_EQ(db_log_export_take_ids(inst, kPolicy, d, ids, 2, true), 0);
  ASSERT_EQ(db_log_export_close(inst, kPolicy, d), 0);
  ASSERT_EQ(script.inserted.size(), 1u) << "the buffered ids are written at the close";
  EXPECT_EQ(script.inserted[0], (std::vector<int64_t>{3, 4}));
  DB_LOGFILE_INFO out = {};
  EXPECT_EQ(db_log_export_get_by_fdes(inst, kPolicy, d, &out), QO_INVALID_LOG_DESCRIPTOR);
  EXPECT_EQ(db_log_export_close(inst, kPolicy, d), QO_INVALID_LOG_DESCRIPTOR);
}

// Reading ids back through a cursor the back-end opens, scripted at the face.
vyr::testing::CursorScript* g_ids = nullptr;
// Counts calls of the read policy's second function, which runs when a reader reaches its end. It
// outlives a test, so a test using it must set it to 0 first.
int g_finished = 0;

const LogFileReadPolicy kRead{
    [](DB_INSTANCE*, const DB_LOGFILE_INFO& log, std::unique_ptr<vyr::common::Cursor>* cursor) {
      *cursor = g_ids->new_cursor();
      const std::u16string sql = u"SELECT vyr_row_id FROM T" + std::u16string(log.name);
      int rc = (*cursor)->prepare(nullptr, nullptr, sql);
      // A failed prepare is returned at once, and the statement is not executed.
      return rc ? rc : (*cursor)->executeRowset(100);
    },
    [](DB_INSTANCE*) { ++g_finished; },
};

TEST_F(LogFileExports, IdsComeBackInBlocksAndTheEndIsAnsweredAgain) {
  // Five rows read in blocks of two: 11 and 12, then NULL and 14, then 15 alone together with the
  // end. The NULL row keeps its place in the block instead of being dropped.
  ASSERT_EQ(db_log_export_init(inst, kPolicy), 0);
  vyr::testing::CursorScript ids;
  // The script is local to the test, so g_ids has to be cleared before the test returns.
  g_ids = &ids;
  g_finished = 0;
  ids.expect(u"SELECT vyr_row_id FROM Teditor1.sel5")
      .row({int64_t(11)})
      .row({int64_t(12)})
      .row({vyr::testing::ScriptValue()})
      .row({int64_t(14)})
      .row({int64_t(15)});
  LogFileEntry* reader = db_log_entry_add(script.state, log_file(5), 0, 1);
  ASSERT_NE(reader, nullptr);
  int64_t got[2] = {};
  int32_t count = -1;
  ASSERT_EQ(db_log_export_get_id_list(inst, kPolicy, kRead, reader->descriptor, 2, got, &count), 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(got[0], 11);
  EXPECT_EQ(got[1], 12);
  ASSERT_EQ(db_log_export_get_id_list(inst, kPolicy, kRead, reader->descriptor, 2, got, &count), 0);
  EXPECT_EQ(got[0], 0) << "a NULL id reads 0";
  EXPECT_EQ(got[1], 14);
  // Two full blocks have used four of the five rows, so the end has not been met and the cursor is
  // still in use.
  EXPECT_EQ(g_finished, 0);
  // The end code does not mean an empty block: the caller must still take count ids from the
  // buffer.
  EXPECT_EQ(db_log_export_get_id_list(inst, kPolicy, kRead, reader->descriptor, 2, got, &count), QO_NO_MORE_ROWS);
  EXPECT_EQ(count, 1) << "the last block comes with the end";
  EXPECT_EQ(got[0], 15);
  EXPECT_EQ(g_finished, 1);
  EXPECT_EQ(db_log_export_get_id_list(inst, kPolicy, kRead, reader->descriptor, 2, got, &count), QO_NO_MORE_ROWS);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(g_finished, 1) << "the cursor is not opened again";

  // An entry opened for writing gives no ids back, even though its descriptor is valid.
  const int32_t written = writer(6);
  EXPECT_EQ(db_log_export_get_id_list(inst, kPolicy, kRead, written, 2, got, &count), QO_LOGS_NOT_ENABLED);
  EXPECT_EQ(db_log_export_get_id_list(inst, kPolicy, kRead, 0, 2, got, &count), QO_INVALID_LOG_DESCRIPTOR);
  g_ids = nullptr;
}

// The steps of a combination as the back-end sees them.
struct CombineScript {
  // One line for each call that does work, in call order. Checks and lookups are not noted, so a
  // refusal leaves the list empty.
  std::vector<std::string> steps;
  // A name not in this map is answered with QO_LOG_NOEXIST, which is what a new result name needs.
  std::map<std::u16string, DB_LOGFILE_INFO> stored;  // by name
  std::u16string open;                              // a log file held open
  int run_rc = 0;
  int copy_rc = 0;
  int64_t rows = 0;
};
CombineScript* c = nullptr;

std::string text(const std::u16string& s) { return fake::narrow(s); }

// Filled by position like kPolicy; the functions work on the script that c points to, which exists
// only while a LogFileCombine test runs.
const LogFileCombinePolicy kCombine{
    [](DB_INSTANCE*, const VYRWCHAR* a, const VYRWCHAR* b) { return std::u16string(a) == b; },
    [](DB_INSTANCE*, const VYRWCHAR* name) { return std::u16string(name).rfind(u"editor1.", 0) == 0; },
    [](DB_INSTANCE*, const VYRWCHAR* name) { return int(c->open == name); },
    [](DB_INSTANCE*, const VYRWCHAR* result) { return u"gis." + std::u16string(result); },
    [](DB_INSTANCE*, const DB_LOGFILE_INFO& log) { return u"T" + std::u16string(log.name); },
    [](DB_INSTANCE*, const std::u16string& sql) {
      // Keeps the statement only up to its table name: "INSERT INTO " is 12 characters long, so
      // the search for the next space starts at the name. The rest of the statement is not checked
      // here.
      c->steps.push_back("run " + text(sql.substr(0, sql.find(u' ', 12))));
      return c->run_rc;
    },
    [](DB_INSTANCE*, const DB_LOGFILE_INFO& log, int64_t* count) {
      c->steps.push_back("count " + text(log.name));
      *count = c->rows;
      return 0;
    },
    [](DB_INSTANCE*, const VYRWCHAR* input, DB_LOGFILE_INFO* log) {
      c->steps.push_back("clear " + text(input) + " " + text(log->name));
      return 0;
    },
    [](DB_INSTANCE*, const DB_LOGFILE_INFO& from, const DB_LOGFILE_INFO& to) {
      c->steps.push_back("copy " + text(from.name) + " " + text(to.name));
      return c->copy_rc;
    },
    [](DB_INSTANCE*, const VYRWCHAR* name) {
      c->steps.push_back("delete " + text(name));
      return 0;
    },
    [](DB_INSTANCE*, const VYRWCHAR* name, DB_LOGFILE_INFO* out) -> int {
      auto it = c->stored.find(name);
      if (it == c->stored.end()) return QO_LOG_NOEXIST;
      *out = it->second;
      return 0;
    },
    [](DB_INSTANCE*, VYRWCHAR* name) {
      // Copies the 11 characters of the name without a terminator, so the caller's buffer must be
      // zeroed beforehand.
      std::u16string(u"editor1.XX1").copy(name, 11);
      return 0;
    },
    [](DB_INSTANCE*, DB_LOGFILE_INFO* info) {
      // The suffix tells a lasting result from the temporary log file that holds ids on their way
      // to an input.
      c->steps.push_back("create " + text(info->name) + ((info->flags & DB_LOG_PERSISTENT) ? " persistent" : ""));
      info->logfile_id = info->data_id = 77;
      return 0;
    },
};

struct LogFileCombine : LogFileExports {
  CombineScript combine;
  void SetUp() override {
    // Must come first: the start below goes through kPolicy, which needs g.
    LogFileExports::SetUp();
    c = &combine;
    ASSERT_EQ(db_log_export_init(inst, kPolicy), 0);
    for (const char16_t* n : {u"editor1.a", u"editor1.b"}) {
      DB_LOGFILE_INFO r = {};
      std::u16string(n).copy(r.name, std::u16string(n).size());
      // Both inputs get the same kind and registration, so they can be combined until a test
      // changes one of them.
      r.flags = DB_LOG_ROWID | DB_LOG_PERSISTENT;
      r.registration_id = 4;
      combine.stored[n] = r;
    }
  }
  void TearDown() override {
    c = nullptr;
    LogFileExports::TearDown();
  }
  int run(const char16_t* result, int32_t operation, int64_t* count) {
    return db_log_export_combine(inst, kPolicy, kCombine, u"editor1.a", u"editor1.b", result, operation, count);
  }
};

TEST_F(LogFileCombine, ANewResultIsMadeFilledAndCounted) {
  // The result is neither input, so it is filled in place under its qualified name; no clear, copy
  // or delete step follows.
  combine.rows = 12;
  int64_t count = -1;
  ASSERT_EQ(run(u"editor1.c", 2, &count), 0);
  EXPECT_EQ(count, 12);
  EXPECT_EQ(combine.steps, (std::vector<std::string>{"create gis.editor1.c persistent", "run INSERT INTO Tgis.editor1.c",
                                                     "count gis.editor1.c"}));
}

TEST_F(LogFileCombine, AResultNamedLikeAnInputReplacesItThroughATemporary) {
  // The fill still reads editor1.b, so that input may be emptied only after the temporary log file
  // is filled and counted. The temporary one goes last, once its ids have been copied.
  combine.rows = 3;
  int64_t count = -1;
  ASSERT_EQ(run(u"editor1.b", 1, &count), 0);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(combine.steps,
            (std::vector<std::string>{"create editor1.XX1", "run INSERT INTO Teditor1.XX1", "count editor1.XX1",
                                      "clear editor1.b editor1.b", "copy editor1.XX1 editor1.b",
                                      "delete editor1.XX1"}));
}

TEST_F(LogFileCombine, AFailedFillDeletesTheResult) {
  // The fill fails before any count or clear, so only the new temporary log file has to be
  // removed.
  combine.run_rc = QO_DB_IO_ERROR;
  int64_t count = -1;
  EXPECT_EQ(run(u"editor1.a", 3, &count), QO_DB_IO_ERROR);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(combine.steps, (std::vector<std::string>{"create editor1.XX1", "run INSERT INTO Teditor1.XX1",
                                                     "delete editor1.XX1"}))
      << "the input it was to replace stays as it was";
}

TEST_F(LogFileCombine, AFailedCopyBackKeepsTheTemporaryLogFileThatHoldsTheResult) {
  combine.rows = 3;
  // The copy fails after the input has been cleared. A delete step here would destroy the only
  // remaining ids of the result, so the list must end with the copy.
  combine.copy_rc = QO_DB_IO_ERROR;
  int64_t count = -1;
  EXPECT_EQ(run(u"editor1.b", 1, &count), QO_DB_IO_ERROR);
  EXPECT_EQ(combine.steps,
            (std::vector<std::string>{"create editor1.XX1", "run INSERT INTO Teditor1.XX1", "count editor1.XX1",
                                      "clear editor1.b editor1.b", "copy editor1.XX1 editor1.b"}))
      << "the emptied input's ids are still in the temporary log file";
}

TEST_F(LogFileCombine, RefusalsComeBeforeAnythingIsMade) {
  int64_t count = 0;
  struct Case {
    const char16_t* result;
    int32_t operation;
    int rc;
  };
  DB_LOGFILE_INFO existing = {};
  // An empty record is enough: that the name is found at all makes it an existing result.
  combine.stored[u"editor1.d"] = existing;
  for (const Case& k : {Case{u"other.c", 1, QO_LOGS_NOT_ENABLED}, Case{u"editor1.c", 0, QO_INVALID_PARAM_VALUE},
                        Case{u"editor1.c", 5, QO_INVALID_PARAM_VALUE}, Case{u"editor1.d", 1, QO_LOG_EXISTS}})
    EXPECT_EQ(run(k.result, k.operation, &count), k.rc) << fake::narrow(k.result) << " " << k.operation;
  combine.open = u"editor1.b";
  EXPECT_EQ(run(u"editor1.c", 1, &count), QO_LOG_OPEN);
  combine.open.clear();
  // The other input keeps layer 0, so the two no longer match.
  combine.stored[u"editor1.b"].layer_id = 9;
  EXPECT_EQ(run(u"editor1.c", 1, &count), QO_INVALID_PARAM_VALUE) << "inputs of different layers";
  EXPECT_EQ(db_log_export_combine(inst, kPolicy, kCombine, u"editor1.a", nullptr, u"editor1.c", 1, &count),
            QO_INVALID_PARAM_VALUE);
  // Covers all the refusals above: with no create step there is nothing to undo.
  EXPECT_TRUE(combine.steps.empty());
}

}  // namespace log_file_exports_test
