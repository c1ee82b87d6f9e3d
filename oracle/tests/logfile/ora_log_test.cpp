// Log files on Oracle over the scripted client: names, the owner's catalogue, the FORALL
// blocks each open log file writes with its own data id, reading in blocks, the open
// modes and the session table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "logfile/ora_log.h"
#include "vyr/backend/logfile.h"
#include "vyr/backend_api.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {
// Both SetUp and the name test, which runs on a bare DB_INSTANCE, store this pointer in
// common.backend before calling any log-file function.
vyr::common::BackendServices* services();
namespace {

using testing::OraInstanceTest;
using testing::w;

// Narrows UTF-16 names so that assertions can compare them with plain literals and print them
// readably.
std::string text(const std::u16string& s) { return vyr::core::narrow(s.c_str()); }

// Stands in for the registration lookup by table name. The name argument is ignored, so whatever
// table a test asks about resolves to registration 7, SCOTT.ROADS with row id column OBJECTID.
// That 7 is the :reg_id in the scripted inserts and the registration_id in the scripted rows.
int32_t registration_of(void*, const VYRWCHAR*, DB_REGINFO* out) {
  *out = DB_REGINFO{};
  out->registration_id = 7;
  vyr::core::wcopy(out->owner, DB_REGINFO_NAME_LEN, u"SCOTT");
  vyr::core::wcopy(out->table_name, DB_REGINFO_TABLE_LEN, u"ROADS");
  vyr::core::wcopy(out->rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  return 0;
}
// The id is dropped and a null name passed on, which works only because registration_of never
// reads its name. If that function starts to look at the name, this one needs an answer of its
// own.
int32_t registration_by_id(void* ctx, int64_t, DB_REGINFO* out) { return registration_of(ctx, nullptr, out); }

// The owner is part of the statement text while the log file's name is a bind. This is why the
// owner has to pass as an identifier in db_log_parse_name and the bare name may hold other
// characters.
const char* kByName =
    "SELECT logfile_name, logfile_id, logfile_data_id, registration_id, flags, session_tag, column_name,logfile_data_db, "
    "logfile_data_owner, logfile_data_table FROM SCOTT.vyr_logfiles WHERE logfile_name = :log_name";
// Column order and bind order match one for one, and the binds() texts list the values in this
// order too. A new catalogue column has to be added here, in registered(), in result_made() and in
// the inserts that single tests script themselves.
const char* kInsertRow =
    "INSERT INTO SCOTT.vyr_logfiles (logfile_name,logfile_id,logfile_data_id,registration_id,flags,session_tag,"
    "column_name,logfile_data_db,logfile_data_owner,logfile_data_table) VALUES (:name,:id,:data_id,:reg_id,:flags,"
    ":ses_tag, :col_name, :data_db, :data_owner, :data_table)";
// One execution inserts a whole block: :data_id and :row_id are arrays indexed by the same indx,
// and :start and :end bound that index. The data id travels once per row, so every element of its
// array repeats the log file's id.
const char* kSharedInsert =
    "DECLARE BEGIN /* Wendal plsql */ FORALL indx IN:start .. :end INSERT INTO SCOTT.vyr_logfile_data "
    "(logfile_data_id,vyr_row_id) VALUES (:data_id(indx), :row_id(indx)); EXCEPTION WHEN OTHERS THEN RAISE; END; ";

// The binds of one FORALL block: ids first..last under one data id.
std::string block_binds(const char* data_name, const char* row_name, int32_t data_id, int64_t first, int64_t last) {
  // The bounds count array elements from 1 and are not row ids. For ids 101 to 200 under data id
  // 41 the text has :start=1, :end=100, a hundred copies of 41 and the rows 101,102,...,200. In
  // the "3/8" form the first number is the Oracle type (3, an integer) and the second the size in
  // bytes, so row ids are bound in 64 bits and data ids in 32.
  std::string data = "[", rows = "[";
  for (int64_t i = first; i <= last; ++i) {
    data += (i > first ? "," : "") + std::to_string(data_id);
    rows += (i > first ? "," : "") + std::to_string(i);
  }
  return ":start 3/4=1; :end 3/4=" + std::to_string(last - first + 1) + "; " + data_name + " 3/4=" + data + "]; " +
         row_name + " 3/8=" + rows + "]";
}

// Fixture for a connection of user SCOTT with id 1234 under admin schema VYR. Helpers queue the
// statements the log code is expected to send, in order, and tests then check script.faults(). A
// helper must therefore be called before the DB_log_* call that triggers its statements.
class OraLogTest : public OraInstanceTest {
 protected:
  // The order matters: the base SetUp prepares inst and the script, then the user, ids, hooks and
  // settings are filled in, and DB_log_init comes last because it builds the log state from them.
  // A test that changes config afterwards has to call DB_log_init again for the change to count.
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.common.backend = services();
    inst.current_user = u"SCOTT";
    inst.admin_schema = u"VYR";
    // The id 1234 comes back in many expected texts: as XX00001234 in made names, as the :ses_tag
    // of temporary log files and in the table name VYR_session_1234. Changing it here breaks all
    // of them.
    inst.own_vyr_id = inst.vyr_id_in_effect = 1234;
    inst.common.hooks.registration_by_name_hook = registration_of;
    inst.common.hooks.registration_by_id_hook = registration_by_id;
    config = DB_SERVER_CONFIG{};
    // Pool tables are held until the end by default in these tests. The one case that needs them
    // released on delete clears hold_pool in the log state itself.
    config.holdlogpooltables = 1;
    inst.config = &config;
    ASSERT_EQ(DB_log_init(&inst), 0);
  }
  // The log state and the dbtune cache hang off inst, so they are freed before the base class
  // takes the instance down. Tests that already called DB_log_end come through here as well, so
  // db_log_state_free has to accept a connection whose state is gone.
  void TearDown() override {
    db_log_state_free(&inst);
    vyr::common::db_dbtune_cache_free(&inst);
    OraInstanceTest::TearDown();
  }
  // The end's read of the user's temporary log files (942: no catalogue).
  void temporary_rows(const std::vector<std::vector<const char*>>& rows, int ora = 0) {
    // MOD(flags,2) = 0 picks the temporary log files, because the persistent flag is the lowest
    // bit: 34 (32 + 2) is selected, 3 (2 + 1) is not.
    script.expect("SELECT logfile_name, logfile_id, logfile_data_id, registration_id, flags, session_tag, "
                  "column_name,logfile_data_db, logfile_data_owner, logfile_data_table FROM SCOTT.vyr_logfiles WHERE  "
                  "MOD(flags,2) = 0 ");
    // With an error code the statement fails at once, so no columns are described and the given
    // rows are ignored.
    if (ora) return script.fail(ora, "table or view does not exist");
    for (const char* c : {"LOGFILE_NAME", "LOGFILE_ID", "LOGFILE_DATA_ID", "REGISTRATION_ID", "FLAGS", "SESSION_TAG",
                          "COLUMN_NAME", "LOGFILE_DATA_DB", "LOGFILE_DATA_OWNER", "LOGFILE_DATA_TABLE"})
      script.column(c, SQLT_CHR, 256);
    // Each row lists its values in the order of the column names above; a nullptr stands for SQL
    // NULL.
    for (const auto& r : rows) script.row(r);
  }
  // The user's log-file keyword read with LOGFILE_DEFAULTS behind it.
  void logfile_keyword(const std::vector<std::vector<const char*>>& rows) {
    // One query brings the rows of both keywords, so the code under test has to prefer the user's
    // own value per parameter and fall back to LOGFILE_DEFAULTS. The result is cached on the
    // connection: a test that wants a second read must free the dbtune cache first.
    script.expect("SELECT keyword, parameter_name, UPPER(config_string) FROM VYR.dbtune where keyword = "
                  ":upper_lyr_keyword  OR keyword = :default_keyword");
    for (const char* c : {"KEYWORD", "PARAMETER_NAME", "CONFIG_STRING"}) script.column(c, SQLT_CHR, 2000);
    script.binds({":upper_lyr_keyword 1/26=LOGFILE_SCOTT; :default_keyword 1/32=LOGFILE_DEFAULTS"});
    for (const auto& r : rows) script.row(r);
  }
  // The owner's catalogue found as it is, once per connection.
  void catalogue_found() {
    // Three probes, one for each object the catalogue needs. They run once per connection, so a
    // test queues this before its first creation only; a second call would leave expected
    // statements unsent.
    script.expect("SELECT logfile_data_id FROM SCOTT.vyr_logfiles ");
    script.expect("SELECT logfile_data_id FROM SCOTT.vyr_logfile_data ");
    script.expect("SELECT SCOTT.vyr_logfile_lid_gen.currval FROM DUAL");
    // ORA-08002 is the good answer here: CURRVAL of an existing sequence fails this way until the
    // session has called NEXTVAL. A missing sequence would give a different error, so the code
    // must tell the two apart.
    script.fail(8002, "sequence VYR_LOGFILE_LID_GEN.CURRVAL is not yet defined in this session");
  }
  // Scripts a lookup that runs and returns no row. found() builds on it by adding one, which works
  // because the row is queued after the columns and binds of the same statement.
  void not_found(const char* bare) {
    script.expect(kByName);
    for (const char* c : {"LOGFILE_NAME", "LOGFILE_ID", "LOGFILE_DATA_ID", "REGISTRATION_ID", "FLAGS", "SESSION_TAG",
                          "COLUMN_NAME", "LOGFILE_DATA_DB", "LOGFILE_DATA_OWNER", "LOGFILE_DATA_TABLE"})
      script.column(c, SQLT_CHR, 256);
    // Names are bound as two-byte characters without a terminator, hence twice the length: "SEL"
    // gives ":log_name 1/6=SEL". strlen is right only while the names stay ASCII.
    script.binds({std::string(":log_name 1/") + std::to_string(2 * std::strlen(bare)) + "=" + bare});
  }
  // The same id serves as logfile_id and logfile_data_id, the session tag is 0 and the four last
  // columns are NULL, which describes a log file whose rows lie in the owner's shared data table.
  // Flags are a decimal text, for example "3" for persistent (1) plus row ids (2).
  void found(const char* bare, const char* id, const char* flags) {
    not_found(bare);
    script.row({bare, id, id, "7", flags, "0", nullptr, nullptr, nullptr, nullptr});
  }
  // A new persistent log file under catalogue id `id`.
  void registered(const char* bare, const char* id) {
    // The sequence number becomes both :id and :data_id. A persistent log file is tied to no
    // connection, so its session tag is 0, whereas temporary ones are inserted with 1234. The NULL
    // data columns mean the shared table.
    script.expect("SELECT SCOTT.vyr_logfile_lid_gen.NEXTVAL FROM DUAL");
    script.row({id});
    script.expect(kInsertRow);
    script.binds({std::string(":name 1/") + std::to_string(2 * std::strlen(bare)) + "=" + bare + "; :id 3/4=" + id +
                  "; :data_id 3/4=" + id + "; :reg_id 3/4=7; :flags 3/4=3; :ses_tag 3/4=0; :col_name 1/1=<null>; "
                  ":data_db 1/1=<null>; :data_owner 1/1=<null>; :data_table 1/1=<null>"});
  }
  // Builds the caller's side of a request. Zeroing first matters because the log functions fill in
  // ids, flags, the qualified name and the pool number, and a leftover value would look like a
  // request or hide a missing result.
  DB_LOGFILE_INFO record(const char16_t* name, int32_t flags) {
    DB_LOGFILE_INFO r = {};
    vyr::core::wcopy(r.name, DB_LOG_NAME_LEN, name);
    vyr::core::wcopy(r.table_name, DB_LOG_TABLE_LEN, u"SCOTT.ROADS");
    r.flags = flags;
    return r;
  }
  // A member and not a local of SetUp because inst.config keeps its address for the whole test;
  // tests also change settings through it.
  DB_SERVER_CONFIG config;
};

// Needs no scripted client, as parsing a name sends no statement: the instance has only its
// services and the current user. Unquoted parts are folded to upper case, quoted parts keep their
// case and their quotes.
TEST(OraLogNameTest, EveryOwnerSeparatorAndTheDefaultOwner) {
  DB_INSTANCE inst;
  inst.common.backend = services();
  inst.current_user = u"SCOTT";
  struct Case {
    const char16_t* name;
    const char16_t* default_owner;
    const char* owner;
    const char* bare;
  } cases[] = {
      {u"ed|sel", nullptr, "ED", "SEL"},       {u"ed,sel", nullptr, "ED", "SEL"},
      {u"ed:sel", nullptr, "ED", "SEL"},       {u"ed;sel", nullptr, "ED", "SEL"},
      {u"ed!sel", nullptr, "ED", "SEL"},       {u"ed sel", nullptr, "ED", "SEL"},
      {u"ed\\sel", nullptr, "ED", "SEL"},      {u"ed.sel", nullptr, "ED", "SEL"},
      {u"sel", nullptr, "SCOTT", "SEL"},       {u"sel", u"MAP", "MAP", "SEL"},
      {u"\"Ed\".\"Sel\"", nullptr, "\"Ed\"", "\"Sel\""},
      // A pipe wins over a comma; the last of its kind is the dot.
      {u"ed|sel,x", nullptr, "ED", "SEL,X"},
  };
  // The default owner counts only when the name has no owner part, and the current user stands in
  // when there is no default either: "sel" gives SCOTT.SEL, and MAP.SEL with the default MAP.
  for (const Case& c : cases) {
    SCOPED_TRACE(text(c.name));
    OraLogName n;
    ASSERT_EQ(db_log_parse_name(&inst, c.name, c.default_owner, &n), 0);
    EXPECT_EQ(text(n.owner), c.owner);
    EXPECT_EQ(text(n.name), c.bare);
  }
  OraLogName n;
  // The owner names a catalogue in statements.
  EXPECT_EQ(db_log_parse_name(&inst, u"x from dual where 1=1 --|sel", nullptr, &n), QO_INVALID_PARAM_VALUE);
  // The pipe is split on first, which leaves "a,b" as the owner, and that is no identifier. In the
  // table above the comma falls into the name part instead ("SEL,X") and is accepted, since the
  // name is only ever bound.
  EXPECT_EQ(db_log_parse_name(&inst, u"a,b|sel", nullptr, &n), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(db_log_parse_name(&inst, nullptr, nullptr, &n), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(db_log_parse_name(&inst, u"", nullptr, &n), QO_INVALID_PARAM_VALUE);
}

// The made name is the user, a dot, the connection id padded to eight digits and a counter that
// starts at 0 for the log state, so repeated calls on one connection differ in the last part. Once
// DB_log_end has run there is no state to count in and the call is refused.
TEST_F(OraLogTest, MadeNamesCarryTheUserTheSessionAndACounter) {
  VYRWCHAR name[DB_LOG_NAME_LEN];
  ASSERT_EQ(DB_log_make_name(&inst, name), 0);
  EXPECT_EQ(text(name), "SCOTT.XX00001234_0");
  ASSERT_EQ(DB_log_make_name(&inst, name), 0);
  EXPECT_EQ(text(name), "SCOTT.XX00001234_1");
  EXPECT_EQ(DB_log_make_name(&inst, nullptr), QO_INVALID_POINTER);
  // The end purges rows no catalogue row holds; an owner without a catalogue has none.
  temporary_rows({}, 942);
  script.expect("DELETE FROM SCOTT.vyr_logfile_data WHERE logfile_data_id NOT IN (SELECT /*+ HASH_AJ */ "
                "logfile_data_id from SCOTT.vyr_logfiles)");
  // Error 942 on both statements still lets DB_log_end return 0: a user who never made a log file
  // has neither table, and that is no failure of the end.
  script.fail(942, "table or view does not exist");
  EXPECT_EQ(DB_log_end(&inst), 0);
  EXPECT_EQ(DB_log_make_name(&inst, name), QO_LOGS_NOT_ENABLED);
  EXPECT_EQ(script.faults(), "");
}

// 250 ids: two blocks of 100 at once, 50 left for the close.
TEST_F(OraLogTest, IdsTravelInBlocksOfAHundredAndTheCloseWritesTheRest) {
  // Opening in mode 1 reads the name twice, once for the open itself and once in the creation it
  // leads to. DB_log_create called directly reads it once, which is why other tests queue a single
  // not_found.
  not_found("SEL");
  not_found("SEL");
  catalogue_found();
  registered("SEL", "41");
  DB_LOGFILE_INFO info = record(u"sel", DB_LOG_PERSISTENT | DB_LOG_ROWID);
  int32_t fd = 0;
  ASSERT_EQ(DB_log_open(&inst, &info, 1, &fd), 0);
  // The caller's record is completed by the open: the name comes back with its owner and the
  // catalogue id is filled in from the sequence.
  EXPECT_EQ(text(info.name), "SCOTT.SEL");
  EXPECT_EQ(info.logfile_id, 41);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  std::vector<int64_t> ids;
  for (int64_t i = 1; i <= 250; ++i) ids.push_back(i);
  script.expect(kSharedInsert);
  script.binds({block_binds(":data_id", ":row_id", 41, 1, 100)});
  script.expect(kSharedInsert);
  script.binds({block_binds(":data_id", ":row_id", 41, 101, 200)});
  // The 250 ids go in with one call, yet only full blocks are sent: ids 1 to 100 and 101 to 200.
  // The remaining 50 stay in the writer's buffer without any statement.
  ASSERT_EQ(DB_log_add_id_list(&inst, fd, ids.data(), 250), 0);
  EXPECT_EQ(script.faults(), "");
  // Each block has its own commit in the session that ran it, so two blocks give the same commit
  // text twice. A third commit here would mean that the 50 held ids were sent early.
  const std::string commit = "commit " + std::to_string(script.last_session()) + ";";
  EXPECT_EQ(script.transactions(), commit + commit);
  script.reset();

  script.expect(kSharedInsert);
  script.binds({block_binds(":data_id", ":row_id", 41, 201, 250)});
  // The close writes the partial block, here 201 to 250 with :end=50, and then retires the
  // descriptor, so closing it again is an error and cannot write the rows twice.
  ASSERT_EQ(DB_log_close(&inst, fd), 0);
  EXPECT_EQ(DB_log_close(&inst, fd), QO_INVALID_LOG_DESCRIPTOR);
  EXPECT_EQ(script.faults(), "");
}

// Each writer needs a buffer of its own. The test interleaves additions to two open log files and
// closes them in the opposite order, so a shared buffer or a shared data id would show up as mixed
// arrays.
TEST_F(OraLogTest, TwoLogFilesOpenForWritingKeepTheirOwnIds) {
  not_found("A");
  not_found("A");
  catalogue_found();
  registered("A", "41");
  not_found("B");
  not_found("B");
  // No catalogue probes and no DDL for the second log file: the connection remembers that the
  // owner's catalogue was found.
  registered("B", "42");
  DB_LOGFILE_INFO a = record(u"a", DB_LOG_PERSISTENT | DB_LOG_ROWID), b = record(u"b", DB_LOG_PERSISTENT | DB_LOG_ROWID);
  int32_t fa = 0, fb = 0;
  ASSERT_EQ(DB_log_open(&inst, &a, 1, &fa), 0);
  ASSERT_EQ(DB_log_open(&inst, &b, 1, &fb), 0);
  EXPECT_NE(fa, fb);
  const int64_t ida[] = {1, 2, 3}, idb[] = {7, 8, 9};
  ASSERT_EQ(DB_log_add_id_list(&inst, fa, ida, 3), 0);
  ASSERT_EQ(DB_log_add_id_list(&inst, fb, idb, 3), 0);
  ASSERT_EQ(DB_log_add_id_list(&inst, fa, ida, 1), 0);
  // Seven ids in all are far below the block size of 100, so nothing may have been sent up to this
  // point.
  EXPECT_EQ(script.faults(), "");
  script.reset();
  script.expect(kSharedInsert);
  script.binds({":start 3/4=1; :end 3/4=3; :data_id 3/4=[42,42,42]; :row_id 3/8=[7,8,9]"});
  script.expect(kSharedInsert);
  // The later single id joins the three already held, which gives 1,2,3,1 in one block. Repeats
  // are written as they come; reading removes them with SELECT DISTINCT.
  script.binds({":start 3/4=1; :end 3/4=4; :data_id 3/4=[41,41,41,41]; :row_id 3/8=[1,2,3,1]"});
  ASSERT_EQ(DB_log_close(&inst, fb), 0);
  ASSERT_EQ(DB_log_close(&inst, fa), 0);
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraLogTest, ReadingTwoHundredFiftyIdsAHundredAtATime) {
  found("SEL", "41", "3");
  script.expect("SELECT DISTINCT vyr_row_id FROM SCOTT.vyr_logfile_data WHERE logfile_data_id = :lf_data_id");
  script.column("VYR_ROW_ID", SQLT_NUM, 22, 38, 0);
  script.binds({":lf_data_id 3/4=41"});
  std::vector<std::string> values;
  // All strings are built before a c_str() is handed to the script, because a push_back that grows
  // the vector moves short strings and would invalidate pointers taken earlier.
  for (int i = 1; i <= 250; ++i) values.push_back(std::to_string(i));
  for (const std::string& v : values) script.row({v.c_str()});
  DB_LOGFILE_INFO info = record(u"SCOTT.SEL", 0);
  int32_t fd = 0;
  ASSERT_EQ(DB_log_open(&inst, &info, 0, &fd), 0);
  EXPECT_EQ(info.registration_id, 7);
  EXPECT_EQ(text(info.table_name), "SCOTT.ROADS");
  int64_t ids[100];
  int32_t count = 0;
  // The last block arrives together with QO_NO_MORE_ROWS: the third call returns that code and 50
  // valid ids, the fourth the same code and 0. A caller has to use count before it stops on the
  // code, or the tail of the log file is lost.
  const int expected[][2] = {{0, 100}, {0, 100}, {QO_NO_MORE_ROWS, 50}, {QO_NO_MORE_ROWS, 0}};
  int64_t next = 1;
  for (const auto& e : expected) {
    ASSERT_EQ(DB_log_get_id_list(&inst, fd, 100, ids, &count), e[0]);
    ASSERT_EQ(count, e[1]);
    for (int32_t i = 0; i < count; ++i) EXPECT_EQ(ids[i], next++);
  }
  // A reader takes no ids.
  EXPECT_EQ(DB_log_add_id_list(&inst, fd, ids, 1), QO_LOGS_NOT_ENABLED);
  ASSERT_EQ(DB_log_close(&inst, fd), 0);
  EXPECT_EQ(script.faults(), "");
}

// Mode 0 reads, mode 2 writes to a log file that must exist, mode 3 refuses one that does, and 4
// is out of range. Each refusal leaves nothing open, so the same record can be tried again
// straight away.
TEST_F(OraLogTest, OpenModesRefuseWhatTheyMayNotDo) {
  DB_LOGFILE_INFO info = record(u"sel", 0);
  int32_t fd = 0;
  not_found("SEL");
  EXPECT_EQ(DB_log_open(&inst, &info, 2, &fd), QO_LOG_NOEXIST);
  found("SEL", "41", "3");
  EXPECT_EQ(DB_log_open(&inst, &info, 3, &fd), QO_LOG_EXISTS);
  // A bad mode or a null record is refused before the lookup, and so no statement is queued for
  // these two calls.
  EXPECT_EQ(DB_log_open(&inst, &info, 4, &fd), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(DB_log_open(&inst, nullptr, 0, &fd), QO_INVALID_POINTER);
  // Another owner's log file is written only by the admin.
  DB_LOGFILE_INFO other = record(u"ED.SEL", 0);
  // The lookup goes to the catalogue of ED, the owner in the name. The row is found and still may
  // not be written, because the current user SCOTT is neither ED nor the admin schema VYR.
  script.expect("SELECT logfile_name, logfile_id, logfile_data_id, registration_id, flags, session_tag, "
                "column_name,logfile_data_db, logfile_data_owner, logfile_data_table FROM ED.vyr_logfiles WHERE "
                "logfile_name = :log_name");
  script.binds({":log_name 1/6=SEL"});
  script.row({"SEL", "9", "9", "7", "1", "0", nullptr, nullptr, nullptr, nullptr});
  EXPECT_EQ(DB_log_open(&inst, &other, 2, &fd), QO_LOGS_NOT_ENABLED);
  // A log file of another table.
  DB_LOGFILE_INFO rivers = record(u"sel", 0);
  // The catalogue row carries registration 7, which the hook resolves to SCOTT.ROADS, so a request
  // for SCOTT.RIVERS under the same name collides with it.
  vyr::core::wcopy(rivers.table_name, DB_LOG_TABLE_LEN, u"SCOTT.RIVERS");
  found("SEL", "41", "3");
  EXPECT_EQ(DB_log_open(&inst, &rivers, 2, &fd), QO_LOG_EXISTS);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  // Mode 2 of an existing one, then a second writer.
  found("SEL", "41", "3");
  ASSERT_EQ(DB_log_open(&inst, &info, 2, &fd), 0);
  EXPECT_EQ(script.faults(), "");
  script.reset();
  // A writer buffers ids in the connection, so one log file gets one writer at a time. The refusal
  // leaves the first descriptor usable, and it closes normally below.
  DB_LOGFILE_INFO again = record(u"sel", 0);
  int32_t fd2 = 0;
  // The open entry answers the lookup: no catalogue read.
  EXPECT_EQ(DB_log_open(&inst, &again, 2, &fd2), QO_LOG_ALREADY_OPEN);
  EXPECT_EQ(script.statements(), "");
  ASSERT_EQ(DB_log_close(&inst, fd), 0);
}

TEST_F(OraLogTest, TheCatalogueIsMadeOutsideAUserTransactionOnly) {
  // The five statements for a user without any storage clause, in the order they are sent. The
  // script is matched against this text, so the uneven spaces inside the literals are significant.
  // The loop below picks entries by position: 0 and 1 are tables, 2 and 3 the indexes of the data
  // table, 4 the sequence.
  const char* ddl[] = {
      "CREATE TABLE SCOTT.vyr_logfiles (  logfile_name    NVARCHAR2(256) NOT NULL,  logfile_id      INTEGER NOT NULL,  "
      "logfile_data_id INTEGER NOT NULL,  registration_id INTEGER NOT NULL,  flags           INTEGER NOT NULL,  "
      "session_tag     INTEGER NOT NULL,  logfile_data_db    NVARCHAR2(32),  logfile_data_owner NVARCHAR2(32),  "
      "logfile_data_table NVARCHAR2(98),   column_name        NVARCHAR2(32),   CONSTRAINT vyr_logfiles_pk  PRIMARY "
      "KEY (logfile_id),  CONSTRAINT vyr_logfiles_uk  UNIQUE (logfile_name)) ",
      "CREATE TABLE SCOTT.vyr_logfile_data (  logfile_data_id INTEGER NOT NULL,  vyr_row_id      INTEGER NOT NULL) ",
      "CREATE INDEX SCOTT.vyr_logfile_data_idx1 ON SCOTT.vyr_logfile_data (logfile_data_id, vyr_row_id) ",
      "CREATE INDEX SCOTT.vyr_logfile_data_idx2 ON SCOTT.vyr_logfile_data (vyr_row_id) ",
      "CREATE SEQUENCE SCOTT.vyr_logfile_lid_gen",
  };
  DB_LOGFILE_INFO info = record(u"sel", DB_LOG_PERSISTENT | DB_LOG_ROWID);
  // The name lookup fails because the table is not there, and the first catalogue probe confirms
  // it. The other two probes are not expected, since one missing object is enough to decide that
  // the catalogue has to be made.
  auto missing = [&] {
    script.expect(kByName);
    script.fail(942, "table or view does not exist");
    script.expect("SELECT logfile_data_id FROM SCOTT.vyr_logfiles ");
    script.fail(942, "table or view does not exist");
  };
  // Inside a user transaction DDL would commit the caller's work.
  inst.own_trans.user_transaction = 1;
  missing();
  EXPECT_EQ(DB_log_create(&inst, &info), QO_LOG_SYSTEM_FAILURE);
  EXPECT_EQ(script.faults(), "");
  EXPECT_NE(log_text().find("Cannot create log sys tables while user SCOTT has open transactions"), std::string::npos);
  script.reset();
  inst.own_trans.user_transaction = 0;

  // With the storage of the user's keyword (the defaults' where the user's gives none):
  // the keys' indexes, the catalogue, the shared table and its two indexes.
  const char* with_storage[] = {
      "CREATE TABLE SCOTT.vyr_logfiles (  logfile_name    NVARCHAR2(256) NOT NULL,  logfile_id      INTEGER NOT NULL,  "
      "logfile_data_id INTEGER NOT NULL,  registration_id INTEGER NOT NULL,  flags           INTEGER NOT NULL,  "
      "session_tag     INTEGER NOT NULL,  logfile_data_db    NVARCHAR2(32),  logfile_data_owner NVARCHAR2(32),  "
      "logfile_data_table NVARCHAR2(98),  column_name        NVARCHAR2(32),   CONSTRAINT vyr_logfiles_pk  PRIMARY "
      "KEY (logfile_id)  USING INDEX TABLESPACE LOGIDX,  CONSTRAINT vyr_logfiles_uk  UNIQUE (logfile_name)  USING "
      "INDEX TABLESPACE LOGIDX) PCTFREE 10",
      "CREATE TABLE SCOTT.vyr_logfile_data (  logfile_data_id INTEGER NOT NULL,  vyr_row_id      INTEGER NOT NULL) "
      "TABLESPACE LOGDATA",
      "CREATE INDEX SCOTT.vyr_logfile_data_idx1 ON SCOTT.vyr_logfile_data (logfile_data_id, vyr_row_id) TABLESPACE "
      "LOGIDX1",
      "CREATE INDEX SCOTT.vyr_logfile_data_idx2 ON SCOTT.vyr_logfile_data (vyr_row_id) TABLESPACE LOGIDX2",
      "CREATE SEQUENCE SCOTT.vyr_logfile_lid_gen",
  };
  // Made whole; a second connection's race (955) counts as made, and a data table found
  // made keeps its own indexes; without a keyword the tables take the DBMS's defaults.
  for (int race : {0, 1}) {
    // Round 0 makes everything with the keyword's clauses. Round 1 finds both tables made by
    // someone else and has no keyword rows at all, so it also covers the plain DDL and the warning
    // checked after the loop.
    SCOPED_TRACE(race);
    missing();
    if (race) {
      logfile_keyword({});
    } else {
      // Parameters are chosen one by one: LF_STORAGE takes PCTFREE 10 from the user's keyword over
      // PCTFREE 20 from the defaults, while the LD_ clauses exist only in the defaults and are
      // taken from there.
      logfile_keyword({{"LOGFILE_SCOTT", "LF_INDEXES", "TABLESPACE LOGIDX"},
                       {"LOGFILE_SCOTT", "LF_STORAGE", "PCTFREE 10"},
                       {"LOGFILE_DEFAULTS", "LD_STORAGE", "TABLESPACE LOGDATA"},
                       {"LOGFILE_DEFAULTS", "LD_INDEX_DATA_ID", "TABLESPACE LOGIDX1"},
                       {"LOGFILE_DEFAULTS", "LD_INDEX_ROWID", "TABLESPACE LOGIDX2"},
                       {"LOGFILE_DEFAULTS", "LF_STORAGE", "PCTFREE 20"}});
    }
    for (int i = 0; i < 5; ++i) {
      // In the race round statements 2 and 3 are left out: the data table answered 955, so its
      // indexes belong to whoever made it. The sequence, statement 4, is still created.
      if (race && (i == 2 || i == 3)) continue;
      script.expect(race ? ddl[i] : with_storage[i]);
      if (race && i < 2) script.fail(955, "name is already used by an existing object");
    }
    script.expect("GRANT DELETE ON SCOTT.vyr_logfiles TO VYR");
    script.expect("GRANT DELETE ON SCOTT.vyr_logfile_data TO VYR");
    registered("SEL", "1");
    // Built anew in each round, because DB_log_create writes its results into the record and the
    // next round should start from a plain request.
    info = record(u"sel", DB_LOG_PERSISTENT | DB_LOG_ROWID);
    ASSERT_EQ(DB_log_create(&inst, &info), 0);
    EXPECT_EQ(script.faults(), "");
    script.reset();
    // Forgets that the catalogue was found and what dbtune said. Without both resets the next
    // creation would skip the probes and the keyword read, and the queued statements would go
    // unused.
    inst.log_catalogues.clear();
    vyr::common::db_dbtune_cache_free(&inst);
  }
  EXPECT_NE(log_text().find("Warning: DBTUNE file does not contain either LOGFILE_DEFAULTS or LOGFILE_SCOTT keywords. "
                            "VYR logfile system tables will be created using DBMS default values for user 'SCOTT'."),
            std::string::npos);

  // A clause that would end its statement makes nothing.
  missing();
  // The bad clause belongs to the second table, yet not even the first CREATE TABLE is expected.
  // The clauses are checked together before any DDL, so a refusal leaves no half-made catalogue
  // behind.
  logfile_keyword({{"LOGFILE_SCOTT", "LD_STORAGE", "TABLESPACE X; DROP TABLE Y"}});
  EXPECT_EQ(DB_log_create(&inst, &info), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(script.faults(), "");
  script.reset();
  vyr::common::db_dbtune_cache_free(&inst);

  // A step that fails names the object.
  missing();
  logfile_keyword({});
  // Only the first statement is queued: an error other than 955 stops the creation there, and the
  // log names the object that could not be made.
  script.expect(ddl[0]);
  script.fail(1031, "insufficient privileges");
  EXPECT_EQ(DB_log_create(&inst, &info), QO_LOG_SYSTEM_FAILURE);
  EXPECT_NE(log_text().find("Unable to create the SCOTT.VYR_LOGFILES, error = -44."), std::string::npos);
  EXPECT_EQ(script.faults(), "");
}

// With ALLOWSESSIONLOGFILE on, temporary log files share one table per connection, told apart by
// data id. Making that table is DDL, which commits in Oracle, so inside a user transaction the log
// file falls back to the owner's shared table.
TEST_F(OraLogTest, TheSessionTableIsMadeOnceAndNeverInsideAUserTransaction) {
  config.allowsessionlogfile = 1;
  ASSERT_EQ(DB_log_init(&inst), 0);
  // Inside a user transaction: the shared table, with a catalogue row.
  inst.own_trans.user_transaction = 1;
  not_found("T1");
  catalogue_found();
  script.expect("SELECT SCOTT.vyr_logfile_lid_gen.NEXTVAL FROM DUAL");
  script.row({"50"});
  script.expect(kInsertRow);
  // Flags 2 without the session bit and NULL data columns: the fallback is an ordinary
  // shared-table log file, marked as temporary only by its flags and by the session tag 1234.
  script.binds({":name 1/4=T1; :id 3/4=50; :data_id 3/4=50; :reg_id 3/4=7; :flags 3/4=2; :ses_tag 3/4=1234; "
                ":col_name 1/1=<null>; :data_db 1/1=<null>; :data_owner 1/1=<null>; :data_table 1/1=<null>"});
  DB_LOGFILE_INFO t1 = record(u"t1", DB_LOG_ROWID);
  ASSERT_EQ(DB_log_create(&inst, &t1), 0);
  EXPECT_EQ(t1.flags & (DB_LOG_SESSION | DB_LOG_STANDALONE), 0);
  EXPECT_EQ(script.transactions(), "") << "nothing committed inside the caller's transaction";
  EXPECT_EQ(script.faults(), "");
  script.reset();
  inst.own_trans.user_transaction = 0;

  // The session table and its indexes take the keyword's session clauses.
  not_found("T2");
  // The clauses may come from different keywords, here the table's from the defaults and the
  // indexes' from the user's own. The one SESSION_INDEX clause serves both indexes.
  logfile_keyword({{"LOGFILE_DEFAULTS", "SESSION_STORAGE", "TABLESPACE LOGSESSION"},
                   {"LOGFILE_SCOTT", "SESSION_INDEX", "TABLESPACE LOGSESSIONIDX"}});
  script.expect("CREATE TABLE SCOTT.VYR_session_1234 (logfile_data_id INTEGER NOT NULL,vyr_row_id INTEGER NOT NULL) "
                "TABLESPACE LOGSESSION");
  script.expect("CREATE INDEX SCOTT.vyr_logsession_1234_idx1 ON SCOTT.VYR_session_1234 (logfile_data_id,vyr_row_id) "
                "TABLESPACE LOGSESSIONIDX");
  script.expect("CREATE INDEX SCOTT.vyr_logsession_1234_idx2 ON SCOTT.VYR_session_1234 (vyr_row_id) TABLESPACE "
                "LOGSESSIONIDX");
  script.expect("GRANT ALL ON SCOTT.VYR_session_1234 TO VYR");
  script.expect("SELECT SCOTT.vyr_logfile_lid_gen.NEXTVAL FROM DUAL");
  script.row({"51"});
  script.expect(kInsertRow);
  // Flags 34 is 32 for the session table plus 2 for row ids. Owner and table are stored in the
  // row, so that a later connection can find and drop the table after this one is gone.
  script.binds({":name 1/4=T2; :id 3/4=51; :data_id 3/4=51; :reg_id 3/4=7; :flags 3/4=34; :ses_tag 3/4=1234; "
                ":col_name 1/1=<null>; :data_db 1/1=<null>; :data_owner 1/10=SCOTT; :data_table 1/32=VYR_session_1234"});
  DB_LOGFILE_INFO t2 = record(u"t2", DB_LOG_ROWID);
  ASSERT_EQ(DB_log_create(&inst, &t2), 0);
  EXPECT_EQ(t2.flags & DB_LOG_SESSION, DB_LOG_SESSION);
  EXPECT_EQ(text(db_make_logfile_data_table_name(&inst, t2)), "SCOTT.VYR_session_1234");
  EXPECT_EQ(script.faults(), "");
  script.reset();

  // The second one finds it made.
  not_found("T3");
  // Only a new id and a catalogue row are needed now: no DDL, no grant and no keyword read. The
  // rows of T2 and T3 lie in the same table under data ids 51 and 52.
  script.expect("SELECT SCOTT.vyr_logfile_lid_gen.NEXTVAL FROM DUAL");
  script.row({"52"});
  script.expect(kInsertRow);
  script.binds({":name 1/4=T3; :id 3/4=52; :data_id 3/4=52; :reg_id 3/4=7; :flags 3/4=34; :ses_tag 3/4=1234; "
                ":col_name 1/1=<null>; :data_db 1/1=<null>; :data_owner 1/10=SCOTT; :data_table 1/32=VYR_session_1234"});
  DB_LOGFILE_INFO t3 = record(u"t3", DB_LOG_ROWID);
  ASSERT_EQ(DB_log_create(&inst, &t3), 0);
  EXPECT_EQ(script.faults(), "");
}

// The end has to write the buffered ids before it purges or frees anything, because they exist
// only in the connection. The order is the open writer's block, the scan for temporary log files,
// then the purge of rows without a catalogue row.
TEST_F(OraLogTest, TheEndWritesWhatAPersistentWriterHeld) {
  not_found("SEL");
  not_found("SEL");
  catalogue_found();
  registered("SEL", "41");
  DB_LOGFILE_INFO info = record(u"sel", DB_LOG_PERSISTENT | DB_LOG_ROWID);
  int32_t fd = 0;
  ASSERT_EQ(DB_log_open(&inst, &info, 1, &fd), 0);
  const int64_t ids[] = {5, 6};
  ASSERT_EQ(DB_log_add_id_list(&inst, fd, ids, 2), 0);
  script.expect(kSharedInsert);
  script.binds({":start 3/4=1; :end 3/4=2; :data_id 3/4=[41,41]; :row_id 3/8=[5,6]"});
  temporary_rows({});
  script.expect("DELETE FROM SCOTT.vyr_logfile_data WHERE logfile_data_id NOT IN (SELECT /*+ HASH_AJ */ "
                "logfile_data_id from SCOTT.vyr_logfiles)");
  EXPECT_EQ(DB_log_end(&inst), 0);
  // The state is gone after the end, so log calls need a new DB_log_init.
  EXPECT_EQ(db_log_state(&inst), nullptr);
  EXPECT_EQ(script.faults(), "");
}

}  // namespace
}  // namespace vyr::ora

namespace vyr::ora {
namespace {

// Whole log files: combine over every kind of data table, delete, copy, sort and the
// lookups by owner.
class OraLogOperationsTest : public OraLogTest {
 protected:
  // A hidden entry of the connection standing for a log file of one kind.
  DB_LOGFILE_INFO seed(const char16_t* name, int32_t flags, int32_t data_id, const char16_t* table, int32_t pool) {
    // Puts an entry straight into the connection's list, so lookups by this name are answered
    // there and the test need not script a catalogue read. Row ids are switched on for every kind.
    DB_LOGFILE_INFO r = record(name, flags | DB_LOG_ROWID);
    r.registration_id = r.reginfo.registration_id = 7;
    vyr::core::wcopy(r.reginfo.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
    r.logfile_id = r.data_id = data_id;
    r.pool_table = pool;
    // A table name is given for session and standalone tables only. Shared-table entries leave it
    // empty, and pooled ones are identified by pool_table, from which the name VYR.VYR_logpool_<n>
    // is derived.
    if (table) {
      vyr::core::wcopy(r.data_table, DB_LOG_PART_LEN, table);
      vyr::core::wcopy(r.data_owner, DB_LOG_PART_LEN, u"SCOTT");
    }
    // The list holds its own allocated entry, so changing the returned record does not change the
    // entry. The last argument separates this hidden entry from an open writer, which a later test
    // adds with 1.
    EXPECT_NE(vyr::common::db_log_entry_add(db_log_state(&inst), r, 1, 0), nullptr);
    return r;
  }
  // A new temporary result in the shared table under catalogue id `id`.
  void result_made(const std::string& bare, const char* id) {
    // Same sequence as a mode 1 open: two lookups, the probes once per connection, a new id and
    // the insert. The result is temporary, so it has flags 2 and the session tag 1234 where
    // registered() expects 3 and 0.
    not_found(bare.c_str());
    not_found(bare.c_str());
    if (!catalogue_seen) catalogue_found();
    catalogue_seen = true;
    script.expect("SELECT SCOTT.vyr_logfile_lid_gen.NEXTVAL FROM DUAL");
    script.row({id});
    script.expect(kInsertRow);
    script.binds({":name 1/" + std::to_string(2 * bare.size()) + "=" + bare + "; :id 3/4=" + id + "; :data_id 3/4=" +
                  id + "; :reg_id 3/4=7; :flags 3/4=2; :ses_tag 3/4=1234; :col_name 1/1=<null>; :data_db 1/1=<null>; "
                  ":data_owner 1/1=<null>; :data_table 1/1=<null>"});
  }
  void counted(const std::string& bare, const char* id, const char* rows) {
    found(bare.c_str(), id, "2");
    // The count is of distinct row ids, so repeats in the data table do not inflate the number
    // handed back to the caller.
    script.expect("SELECT count(DISTINCT vyr_row_id) FROM  SCOTT.vyr_logfile_data WHERE logfile_data_id = :id");
    script.binds({std::string(":id 3/4=") + id});
    script.row({rows});
  }
  bool catalogue_seen = false;
};

// Type 1 keeps the ids in both inputs, 2 those in either, 3 those in the first but not the second,
// and 4 those in exactly one. Shared, session and pool tables hold several log files or are tagged
// by id, so they are filtered by logfile_data_id; a standalone table is read whole.
TEST_F(OraLogOperationsTest, CombineOverEveryKindOfDataTable) {
  seed(u"SCOTT.SH", 0, 41, nullptr, 0);
  seed(u"SCOTT.SE", DB_LOG_SESSION, 42, u"VYR_session_1234", 0);
  seed(u"SCOTT.ST", DB_LOG_STANDALONE, 44, u"VYR_logdata1234_1", 0);
  seed(u"SCOTT.PO", DB_LOG_STANDALONE | DB_LOG_WHOLE_NAME, 43, nullptr, 3);
  struct Case {
    const char16_t* a;
    const char16_t* b;
    int32_t type;
    const char* sql;
  } cases[] = {
      {u"SCOTT.SH", u"SCOTT.SE", 1,
       "INSERT INTO SCOTT.vyr_logfile_data (logfile_data_id,vyr_row_id) SELECT DISTINCT 50,a.vyr_row_id FROM "
       "SCOTT.vyr_logfile_data a, SCOTT.VYR_session_1234 b WHERE a.logfile_data_id = 41 AND b.logfile_data_id = 42 "
       "AND a.vyr_row_id = b.vyr_row_id"},
      {u"SCOTT.ST", u"SCOTT.PO", 2,
       "INSERT INTO SCOTT.vyr_logfile_data (logfile_data_id,vyr_row_id) SELECT 51,vyr_row_id FROM "
       "SCOTT.VYR_logdata1234_1 UNION SELECT 51,vyr_row_id FROM VYR.VYR_logpool_3 WHERE logfile_data_id = 43"},
      {u"SCOTT.PO", u"SCOTT.SH", 3,
       "INSERT INTO SCOTT.vyr_logfile_data (logfile_data_id,vyr_row_id) SELECT 52,LF1.vyr_row_id FROM "
       "VYR.VYR_logpool_3 LF1 WHERE LF1.logfile_data_id = 43 AND NOT EXISTS (SELECT * FROM SCOTT.vyr_logfile_data LF2 "
       "WHERE LF2.logfile_data_id = 41 AND LF1.vyr_row_id = LF2.vyr_row_id)"},
      {u"SCOTT.SE", u"SCOTT.ST", 4,
       "INSERT INTO SCOTT.vyr_logfile_data (logfile_data_id,vyr_row_id) SELECT 53,LF1.vyr_row_id FROM "
       "SCOTT.VYR_session_1234 LF1 WHERE LF1.logfile_data_id = 42 AND NOT EXISTS (SELECT * FROM "
       "SCOTT.VYR_logdata1234_1 LF2 WHERE LF1.vyr_row_id = LF2.vyr_row_id) UNION SELECT 53,LF1.vyr_row_id FROM "
       "SCOTT.VYR_logdata1234_1 LF1 WHERE NOT EXISTS (SELECT * FROM SCOTT.VYR_session_1234 LF2 WHERE "
       "LF2.logfile_data_id = 42 AND LF1.vyr_row_id = LF2.vyr_row_id)"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const std::string bare = "C" + std::to_string(++n);
    // The ids match the literals in the statements above: the first case has n = 1, result C1 and
    // id 50, the last n = 4, result C4 and id 53.
    const std::string id = std::to_string(49 + n);
    result_made(bare, id.c_str());
    script.expect(c.sql);
    counted(bare, id.c_str(), "5");
    int64_t count = 0;
    ASSERT_EQ(DB_log_combine(&inst, c.a, c.b, w(bare.c_str()).c_str(), c.type, &count), 0);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
}

// When the insert fails, the half-made result must not stay behind as an empty log file, and the
// two inputs must keep their rows.
TEST_F(OraLogOperationsTest, AFailedCombineDeletesOnlyItsResult) {
  seed(u"SCOTT.SH", 0, 41, nullptr, 0);
  seed(u"SCOTT.SE", DB_LOG_SESSION, 42, u"VYR_session_1234", 0);
  result_made("C", "50");
  script.expect("INSERT INTO SCOTT.vyr_logfile_data (logfile_data_id,vyr_row_id) SELECT 50,vyr_row_id FROM "
                "SCOTT.vyr_logfile_data WHERE logfile_data_id = 41 UNION SELECT 50,vyr_row_id FROM "
                "SCOTT.VYR_session_1234 WHERE logfile_data_id = 42");
  script.fail(1652, "unable to extend temp segment");
  // The result is looked up by name and its catalogue row deleted. With flags 2 no delete on the
  // data table is expected, unlike for the row with flags 9 in the delete test; the failed INSERT
  // left no rows anyway.
  found("C", "50", "2");
  script.expect("DELETE FROM SCOTT.vyr_logfiles WHERE logfile_name = :log_name ");
  script.binds({":log_name 1/2=C"});
  script.row_count(1);
  int64_t count = 0;
  EXPECT_EQ(DB_log_combine(&inst, u"SCOTT.SH", u"SCOTT.SE", u"C", 2, &count), QO_DB_IO_ERROR);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(script.faults(), "") << "nothing touched the inputs";
  // Inputs that differ in kind are refused before anything is made.
  script.reset();
  seed(u"SCOTT.LY", DB_LOG_LAYER, 45, nullptr, 0);
  EXPECT_EQ(DB_log_combine(&inst, u"SCOTT.SH", u"SCOTT.LY", u"SCOTT.SH", 1, &count), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(script.statements(), "");
}

// A session table does not outlive its connection, so a log file made persistent has to move. The
// rows are copied first, then deleted from the session table, then the flags go from 34 to 3. The
// catalogue row exists already, so id 51 is kept and no new one is drawn.
TEST_F(OraLogOperationsTest, ASessionTableLogFileMadePersistentMovesToTheSharedTable) {
  seed(u"SCOTT.T2", DB_LOG_SESSION, 51, u"VYR_session_1234", 0);
  script.expect("INSERT INTO SCOTT.vyr_logfile_data (logfile_data_id, vyr_row_id) SELECT :lf_id, vyr_row_id FROM "
                "SCOTT.VYR_session_1234 WHERE logfile_data_id = :lf_data_id");
  script.binds({":lf_id 3/4=51; :lf_data_id 3/4=51"});
  script.expect("DELETE FROM SCOTT.VYR_session_1234 WHERE logfile_data_id = :data_id");
  script.binds({":data_id 3/4=51"});
  script.expect("UPDATE SCOTT.vyr_logfiles SET flags = :flags WHERE logfile_id = :lf_id");
  script.binds({":flags 3/4=3; :lf_id 3/4=51"});
  script.row_count(1);
  DB_LOGFILE_INFO info = record(u"t2", DB_LOG_PERSISTENT | DB_LOG_ROWID);
  ASSERT_EQ(DB_log_alter(&inst, &info), 0);
  EXPECT_EQ(info.flags, DB_LOG_PERSISTENT | DB_LOG_ROWID);
  EXPECT_EQ(text(db_make_logfile_data_table_name(&inst, info)), "SCOTT.vyr_logfile_data");
  EXPECT_EQ(script.faults(), "");
}

// A pool table is lent by number from the admin schema, which saves DDL. The log file on it gets
// no catalogue row, so neither the catalogue probes nor an insert are expected.
TEST_F(OraLogOperationsTest, APoolTableServesAStandaloneLogFileAndGoesBackAtTheEnd) {
  config.maxstandalonelogs = 1;
  config.logfilepoolsize = 2;
  ASSERT_EQ(DB_log_init(&inst), 0);
  not_found("T1");
  // The block catches its own exceptions and reports them through :sql_code and :error_string. The
  // execution therefore succeeds even when the procedure failed, and the caller has to read
  // :sql_code. The bind text shows the values going in, output() those coming back.
  script.expect("BEGIN /* Wendal plsql */ VYR.logfile_util.logfile_pool_get_id (:in_vyr_id,:in_check_orphans,"
                ":out_table_id ); :sql_code := VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := "
                "SQLCODE; :error_string := SQLERRM; END;");
  script.binds({":in_vyr_id 3/4=1234; :in_check_orphans 3/4=1; :out_table_id 3/4=0; :sql_code 3/4=0; "
                ":error_string 5/1024="});
  script.output(":out_table_id", "2");
  script.output(":sql_code", "0");
  DB_LOGFILE_INFO t1 = record(u"t1", DB_LOG_ROWID);
  ASSERT_EQ(DB_log_create(&inst, &t1), 0);
  EXPECT_EQ(t1.pool_table, 2);
  EXPECT_EQ(text(db_make_logfile_data_table_name(&inst, t1)), "VYR.VYR_logpool_2");
  // 2147483646 is 2^31 - 2, at the top of the 32-bit range, while catalogue ids count up from the
  // sequence; the two kinds stay apart in practice.
  EXPECT_EQ(t1.logfile_id, 2147483646) << "no catalogue row: an id of the connection";
  EXPECT_EQ(script.faults(), "");
  script.reset();
  temporary_rows({});
  script.expect("BEGIN /* Wendal plsql */ VYR.logfile_util.logfile_pool_rel_id (:in_table_id ); :sql_code := "
                "VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; "
                "END;");
  script.binds({":in_table_id 3/4=2; :sql_code 3/4=0; :error_string 5/1024="});
  script.output(":sql_code", "0");
  EXPECT_EQ(DB_log_end(&inst), 0);
  EXPECT_EQ(script.faults(), "");
}

// A pool table's log file has no catalogue row. Made persistent it is registered under
// a new id, its rows copied under that id into the shared table, and only then is the
// pool table emptied and handed back; the connection's entry follows. A failing copy
// takes the new row back and leaves the pool table as it was. A change that keeps it
// temporary is the connection's alone.
TEST_F(OraLogOperationsTest, APooledLogFileMadePersistentIsRegisteredAndItsPoolGoesBack) {
  const char* copy =
      "INSERT INTO SCOTT.vyr_logfile_data (logfile_data_id, vyr_row_id) SELECT :lf_id, vyr_row_id FROM "
      "VYR.VYR_logpool_3 WHERE logfile_data_id = :lf_data_id";
  const std::string row =
      ":name 1/4=PO; :id 3/4=60; :data_id 3/4=60; :reg_id 3/4=7; :flags 3/4=3; :ses_tag 3/4=0; :col_name 1/1=<null>; "
      ":data_db 1/1=<null>; :data_owner 1/1=<null>; :data_table 1/1=<null>";
  const char* trunc =
      "BEGIN /* Wendal plsql */ VYR.logfile_util.logpool_tab_trunc (:in_table_name); :sql_code := "
      "VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;";
  enum Round { kCopyFails, kEmptyingFails, kDone };
  for (const Round round : {kCopyFails, kEmptyingFails, kDone}) {
    SCOPED_TRACE(round);
    const bool fails = round != kDone;
    // Every round starts from the same pooled entry: data id 2147483646 in pool table 3 and no
    // catalogue row.
    seed(u"SCOTT.PO", DB_LOG_STANDALONE | DB_LOG_WHOLE_NAME, 2147483646, nullptr, 3);
    // The owner's catalogue is probed once a connection.
    if (round == kCopyFails) catalogue_found();
    script.expect("SELECT SCOTT.vyr_logfile_lid_gen.NEXTVAL FROM DUAL");
    script.row({"60"});
    script.expect(kInsertRow);
    script.binds({row});
    script.expect(copy);
    script.binds({":lf_id 3/4=60; :lf_data_id 3/4=2147483646"});
    if (round == kCopyFails) script.fail(1653, "ORA-01653: unable to extend table");
    if (round != kCopyFails) {
      script.expect(trunc);
      // A null-terminated string this time (type 5), so the terminator counts: VYR.VYR_logpool_3
      // has 17 characters, and 18 times 2 bytes makes 36.
      script.binds({":in_table_name 5/36=VYR.VYR_logpool_3; :sql_code 3/4=0; :error_string 5/1024="});
      script.output(":sql_code", round == kEmptyingFails ? "-20010" : "0");
      if (round == kEmptyingFails) script.output(":error_string", "pool table busy");
    }
    // The undo depends on how far the change got. A failed copy inserted nothing, so only the new
    // catalogue row goes; after a failed emptying the copied rows under id 60 go as well, and the
    // original rows are still in the pool table.
    if (round == kEmptyingFails) {
      // The copied rows go again.
      script.expect("DELETE FROM SCOTT.vyr_logfile_data WHERE logfile_data_id = :data_id");
      script.binds({":data_id 3/4=60"});
      script.row_count(4);
    }
    if (fails) {
      script.expect("DELETE FROM SCOTT.vyr_logfiles WHERE logfile_id = :lf_id ");
      script.binds({":lf_id 3/4=60"});
      script.row_count(1);
    } else {
      // The pool table is released only after it was emptied, since the next connection to receive
      // it must not find old rows.
      script.expect("BEGIN /* Wendal plsql */ VYR.logfile_util.logfile_pool_rel_id (:in_table_id ); :sql_code := "
                    "VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := "
                    "SQLERRM; END;");
      script.binds({":in_table_id 3/4=3; :sql_code 3/4=0; :error_string 5/1024="});
      script.output(":sql_code", "0");
    }
    DB_LOGFILE_INFO info = record(u"po", DB_LOG_PERSISTENT | DB_LOG_ROWID);
    if (round == kCopyFails) {
      EXPECT_EQ(DB_log_alter(&inst, &info), QO_DB_IO_ERROR);
      // The undo runs a successful DELETE after the failure, so the first error has to be
      // preserved for the caller.
      EXPECT_EQ(inst.common.xerr.dbms_code, 1653) << "the copy's error survives the undo";
    } else if (round == kEmptyingFails) {
      EXPECT_EQ(DB_log_alter(&inst, &info), QO_DB_IO_ERROR);
    } else {
      ASSERT_EQ(DB_log_alter(&inst, &info), 0);
      EXPECT_EQ(info.flags, DB_LOG_PERSISTENT | DB_LOG_ROWID);
      EXPECT_EQ(info.logfile_id, 60);
      EXPECT_EQ(info.data_id, 60);
      EXPECT_EQ(info.pool_table, 0);
      EXPECT_EQ(text(db_make_logfile_data_table_name(&inst, info)), "SCOTT.vyr_logfile_data");
    }
    // The connection's entry: the pooled one still, or the registered one.
    int entries = 0;
    // Exactly one entry may carry the name in each round: a success changes the pooled entry to id
    // 60 without a pool table, and a failure leaves it as it was. Two entries would let lookups
    // answer with the stale one.
    for (const LogFileEntry* e : db_log_state(&inst)->list) {
      if (text(e->info.name) != "SCOTT.PO") continue;
      ++entries;
      EXPECT_EQ(e->info.logfile_id, fails ? 2147483646 : 60);
      EXPECT_EQ(e->info.pool_table, fails ? 3 : 0);
    }
    EXPECT_EQ(entries, 1);
    EXPECT_EQ(script.faults(), "");
    script.reset();
    if (fails) {
      // Gone from the list again for the next round.
      auto& list = db_log_state(&inst)->list;
      for (auto it = list.begin(); it != list.end(); ++it)
        if (text((*it)->info.name) == "SCOTT.PO") {
          // The list holds plain pointers, so the entry is deleted before its slot is erased. The
          // break is needed because erase invalidates the iterator.
          delete *it;
          list.erase(it);
          break;
        }
    }
  }
  // Kept temporary: its flags change in the connection, nothing is sent.
  seed(u"SCOTT.PT", DB_LOG_STANDALONE | DB_LOG_WHOLE_NAME, 2147483645, nullptr, 4);
  // The caller's record does not mention where the rows lie. The standalone and whole-name flags
  // describe the storage, so the change keeps them and adds the caller's to them.
  DB_LOGFILE_INFO info = record(u"pt", DB_LOG_ROWID | DB_LOG_USER_COLUMN);
  ASSERT_EQ(DB_log_alter(&inst, &info), 0);
  EXPECT_EQ(info.flags, DB_LOG_ROWID | DB_LOG_USER_COLUMN | DB_LOG_STANDALONE | DB_LOG_WHOLE_NAME);
  EXPECT_EQ(info.pool_table, 4);
  EXPECT_EQ(script.statements(), "");
  EXPECT_EQ(script.faults(), "");
}

// Goes through the calls that take a log file or an owner by name, including their refusals: a
// name that is not there, another owner's log file and a grantee that is no identifier.
TEST_F(OraLogOperationsTest, DeleteSortAndTheLookupsOfAnOwner) {
  // A shared-table log file deleted by id: its row, then its rows.
  found("SEL", "41", "9");
  script.expect("DELETE FROM SCOTT.vyr_logfiles WHERE logfile_name = :log_name ");
  script.binds({":log_name 1/6=SEL"});
  script.row_count(1);
  script.expect("DELETE FROM SCOTT.vyr_logfile_data WHERE logfile_data_id = :data_id");
  script.binds({":data_id 3/4=41"});
  EXPECT_EQ(DB_log_delete(&inst, u"sel"), 0);
  not_found("SEL");
  EXPECT_EQ(DB_log_delete(&inst, u"sel"), QO_LOG_NOEXIST);
  EXPECT_EQ(DB_log_delete(&inst, u"ED.SEL"), QO_LOGS_NOT_ENABLED) << "another owner's";
  EXPECT_EQ(script.faults(), "");
  script.reset();

  // A standalone table of its own is emptied; the connection keeps it for its next
  // temporary log file.
  seed(u"SCOTT.ST", DB_LOG_STANDALONE, 44, u"VYR_logdata1234_1", 0);
  // The table is emptied but neither dropped nor removed from the catalogue, so it can serve
  // again. REUSE STORAGE keeps its extents allocated for the next log file.
  script.expect("TRUNCATE TABLE SCOTT.VYR_logdata1234_1 REUSE STORAGE ");
  EXPECT_EQ(DB_log_delete(&inst, u"ST"), 0);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  // Repeats moved aside, then counted.
  found("SEL", "41", "3");
  // Of the rows with the same vyr_row_id only the one with the lowest rowid keeps its data id. If
  // id 5 is stored three times, the two later rows move to data id -1, which belongs to no
  // catalogue row, and the purge at the end removes them.
  script.expect("UPDATE SCOTT.vyr_logfile_data LF1_ SET LF1_.logfile_data_id = :deleted_log WHERE "
                "LF1_.logfile_data_id = :lf_data_id1 AND LF1_.rowid > ( SELECT MIN(LF2_.rowid) FROM "
                "SCOTT.vyr_logfile_data LF2_ WHERE LF2_.logfile_data_id = :lf_data_id2 AND LF2_.vyr_row_id = "
                "LF1_.vyr_row_id )");
  script.binds({":deleted_log 3/4=-1; :lf_data_id1 3/4=41; :lf_data_id2 3/4=41"});
  found("SEL", "41", "3");
  script.expect("SELECT count(DISTINCT vyr_row_id) FROM  SCOTT.vyr_logfile_data WHERE logfile_data_id = :id");
  script.binds({":id 3/4=41"});
  script.row({"6"});
  int64_t count = 0;
  ASSERT_EQ(DB_log_sort(&inst, u"sel", &count), 0);
  EXPECT_EQ(count, 6);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  // An owner without a catalogue has no log files, and no error.
  script.expect("SELECT logfile_name, logfile_id, logfile_data_id, registration_id, flags, session_tag, column_name "
                "FROM ED.vyr_logfiles");
  // For this call a missing catalogue means an empty answer: it returns 0 with a count of 0 and a
  // null array, so callers need not treat 942 specially.
  script.fail(942, "table or view does not exist");
  DB_LOGFILE_INFO* rows = nullptr;
  int32_t n = -1;
  ASSERT_EQ(DB_log_get_by_owner(&inst, u"ed", &rows, &n), 0);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(rows, nullptr);
  // Another user reads an owner's log files once the owner grants it.
  for (const char* object : {"SCOTT.vyr_logfiles", "SCOTT.vyr_logfile_data", "SCOTT.vyr_logfile_lid_gen"})
    script.expect((std::string("GRANT SELECT ON ") + object + " TO ED").c_str());
  EXPECT_EQ(DB_log_grant_access(&inst, nullptr, u"ed"), 0);
  EXPECT_EQ(DB_log_grant_access(&inst, u"MAP", u"ED"), QO_LOGS_NOT_ENABLED) << "not the owner";
  EXPECT_EQ(DB_log_grant_access(&inst, nullptr, u"ED; DROP USER X"), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(script.faults(), "");
}

}  // namespace
}  // namespace vyr::ora

namespace vyr::ora {
namespace {

// A deleted temporary log file lends its table, ids and catalogue row to the next one
// (renamed when the name differs); a shared-table log file of its name removes it first;
// the end drops what is still kept. A pool table goes back at once without
// HOLDLOGPOOLTABLES.
TEST_F(OraLogOperationsTest, ADeletedTemporaryLogFileLendsItsTableToTheNext) {
  seed(u"SCOTT.ST", DB_LOG_STANDALONE, 44, u"VYR_logdata1234_1", 0);
  // seed() adds the entry but does not count it, so the counter is set by hand; a later step
  // checks that dropping the table brings it back to 0.
  db_log_state(&inst)->standalone_count = 1;
  script.expect("TRUNCATE TABLE SCOTT.VYR_logdata1234_1 REUSE STORAGE ");
  ASSERT_EQ(DB_log_delete(&inst, u"ST"), 0);
  // The catalogue row is still there, as the delete only emptied the table. The connection's entry
  // marks it as kept, and that overrules what the lookup finds.
  found("ST", "44", "18");
  DB_LOGFILE_INFO gone{};
  EXPECT_EQ(DB_log_get_by_name(&inst, u"ST", &gone), QO_LOG_NOEXIST) << "kept, but gone for callers";
  EXPECT_EQ(script.faults(), "");
  script.reset();

  not_found("T9");
  // The kept row 44 is renamed from ST to T9. There is no NEXTVAL, no insert and no CREATE TABLE,
  // so the new log file takes over id, data id and table.
  script.expect("UPDATE SCOTT.vyr_logfiles SET logfile_name = :logfile_name WHERE logfile_id = :log_id ");
  script.binds({":logfile_name 1/4=T9; :log_id 3/4=44"});
  script.row_count(1);
  DB_LOGFILE_INFO t9 = record(u"t9", DB_LOG_ROWID);
  ASSERT_EQ(DB_log_create(&inst, &t9), 0);
  EXPECT_EQ(t9.logfile_id, 44);
  EXPECT_EQ(t9.data_id, 44);
  EXPECT_EQ(t9.flags, DB_LOG_STANDALONE | DB_LOG_ROWID);
  EXPECT_EQ(text(db_make_logfile_data_table_name(&inst, t9)), "SCOTT.VYR_logdata1234_1");
  EXPECT_EQ(script.faults(), "");
  script.reset();

  // The same name again: no rename.
  script.expect("TRUNCATE TABLE SCOTT.VYR_logdata1234_1 REUSE STORAGE ");
  ASSERT_EQ(DB_log_delete(&inst, u"t9"), 0);
  // The lookup finds a row named T9, which would normally mean that the name is taken. It is the
  // connection's own kept log file, so it is reused and the rename is skipped.
  found("T9", "44", "18");
  t9 = record(u"t9", DB_LOG_ROWID);
  ASSERT_EQ(DB_log_create(&inst, &t9), 0);
  EXPECT_EQ(t9.logfile_id, 44);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  // A persistent one of that name, in the shared table: the kept one goes first.
  script.expect("TRUNCATE TABLE SCOTT.VYR_logdata1234_1 REUSE STORAGE ");
  ASSERT_EQ(DB_log_delete(&inst, u"t9"), 0);
  found("T9", "44", "18");
  catalogue_found();
  // The kept table cannot serve a persistent log file, whose rows go to the shared table. Its
  // catalogue row has to go before the insert, because logfile_name is unique in the catalogue and
  // two rows named T9 would collide.
  script.expect("DROP TABLE SCOTT.VYR_logdata1234_1");
  script.expect("DELETE FROM SCOTT.vyr_logfiles WHERE logfile_name = :log_name ");
  script.binds({":log_name 1/4=T9"});
  script.row_count(1);
  registered("T9", "45");
  DB_LOGFILE_INFO kept = record(u"t9", DB_LOG_PERSISTENT | DB_LOG_ROWID);
  ASSERT_EQ(DB_log_create(&inst, &kept), 0);
  EXPECT_EQ(kept.logfile_id, 45);
  EXPECT_EQ(db_log_state(&inst)->standalone_count, 0);
  EXPECT_EQ(db_log_state(&inst)->list.size(), 0u);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  // A pooled session table goes back at once when the pool is not held.
  db_log_state(&inst)->hold_pool = 0;
  // Sets up a session table that is really pool table 3. The state fields below have to agree with
  // the entry, since the delete reads from them which table to give back.
  seed(u"SCOTT.SE", DB_LOG_SESSION, 2147483646, nullptr, 3);
  db_log_state(&inst)->session_table = 1;
  db_log_state(&inst)->session_pool = 3;
  // Emptied first, released second. The pooled log file has no catalogue row, so no DELETE
  // follows, and session_table returns to 0 so that the next temporary log file asks for a table
  // again.
  script.expect("BEGIN /* Wendal plsql */ VYR.logfile_util.logpool_tab_trunc (:in_table_name); :sql_code := "
                "VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; "
                "END;");
  script.binds({":in_table_name 5/36=VYR.VYR_logpool_3; :sql_code 3/4=0; :error_string 5/1024="});
  script.output(":sql_code", "0");
  script.expect("BEGIN /* Wendal plsql */ VYR.logfile_util.logfile_pool_rel_id (:in_table_id ); :sql_code := "
                "VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; "
                "END;");
  script.binds({":in_table_id 3/4=3; :sql_code 3/4=0; :error_string 5/1024="});
  script.output(":sql_code", "0");
  ASSERT_EQ(DB_log_delete(&inst, u"SE"), 0);
  EXPECT_EQ(db_log_state(&inst)->session_table, 0);
  EXPECT_EQ(db_log_state(&inst)->list.size(), 0u);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  // Kept at the end: dropped with its row.
  seed(u"SCOTT.ST", DB_LOG_STANDALONE, 44, u"VYR_logdata1234_1", 0);
  script.expect("TRUNCATE TABLE SCOTT.VYR_logdata1234_1 REUSE STORAGE ");
  ASSERT_EQ(DB_log_delete(&inst, u"ST"), 0);
  // The delete above only emptied the table. No later log file took it over, so the end drops it
  // and removes its row before it scans for other temporary log files.
  script.expect("DROP TABLE SCOTT.VYR_logdata1234_1");
  script.expect("DELETE FROM SCOTT.vyr_logfiles WHERE logfile_name = :log_name ");
  script.binds({":log_name 1/4=ST"});
  script.row_count(1);
  temporary_rows({});
  script.expect("DELETE FROM SCOTT.vyr_logfile_data WHERE logfile_data_id NOT IN (SELECT /*+ HASH_AJ */ "
                "logfile_data_id from SCOTT.vyr_logfiles)");
  EXPECT_EQ(DB_log_end(&inst), 0);
  EXPECT_EQ(script.faults(), "");
}

// Gives the three answers the purge has to tell apart: 77 is alive, 78 ends in an error and any
// other id is reported as gone. Only the last one permits a delete, since an error says nothing
// about whether the connection still lives.
int32_t process_of(void*, int64_t id, SM_PINFO** out) {
  static SM_PINFO live{};
  *out = nullptr;
  if (id == 77) {  // alive
    *out = &live;
    return 0;
  }
  if (id == 78) return QO_DB_IO_ERROR;  // no answer
  return QO_FAILURE;                    // no such connection
}

// The end removes this connection's temporary log files and those of connections the
// server finds gone, each table once; a live one's, or one the lookup could not
// answer for, stay.
TEST_F(OraLogOperationsTest, TheEndPurgesTheTemporaryLogFilesOfGoneConnections) {
  inst.common.hooks.pinfo_by_id_hook = process_of;
  // The sixth column is the session tag: A belongs to this connection (1234), B, C and F to 55,
  // which is gone, D to 77 and E to 78. B and C share one session table, while F has none and so
  // keeps its rows in the shared table.
  temporary_rows({{"A", "41", "41", "7", "18", "1234", nullptr, nullptr, "SCOTT", "VYR_logdata1234_1"},
                  {"B", "42", "42", "7", "34", "55", nullptr, nullptr, "SCOTT", "VYR_session_55"},
                  {"C", "43", "43", "7", "34", "55", nullptr, nullptr, "SCOTT", "VYR_session_55"},
                  {"D", "44", "44", "7", "34", "77", nullptr, nullptr, "SCOTT", "VYR_session_77"},
                  {"E", "45", "45", "7", "34", "78", nullptr, nullptr, "SCOTT", "VYR_session_78"},
                  {"F", "46", "46", "7", "10", "55", nullptr, nullptr, nullptr, nullptr}});
  auto row_gone = [&](const char* id) {
    script.expect("DELETE FROM SCOTT.vyr_logfiles WHERE logfile_id = :lf_id ");
    script.binds({std::string(":lf_id 3/4=") + id});
  };
  // The catalogue row goes first, then the table. VYR_session_55 is dropped once, after the first
  // of its two rows, and C then loses only its row; a second DROP would fail. F's rows are deleted
  // by data id because the shared table has to stay.
  row_gone("41");
  script.expect("DROP TABLE SCOTT.VYR_logdata1234_1");
  row_gone("42");
  script.expect("DROP TABLE SCOTT.VYR_session_55");
  row_gone("43");
  row_gone("46");
  script.expect("DELETE FROM SCOTT.vyr_logfile_data WHERE logfile_data_id = :data_id");
  script.binds({":data_id 3/4=46"});
  script.expect("DELETE FROM SCOTT.vyr_logfile_data WHERE logfile_data_id NOT IN (SELECT /*+ HASH_AJ */ "
                "logfile_data_id from SCOTT.vyr_logfiles)");
  EXPECT_EQ(DB_log_end(&inst), 0);
  EXPECT_EQ(script.faults(), "");
}

// The pool kept at its size: a surplus table a live connection holds stays, a free one
// is unlisted and dropped, a missing one made with the admin schema's storage, listed and
// granted; names that are no pool table's are passed over.
TEST_F(OraLogOperationsTest, ThePoolIsBroughtToItsSize) {
  // The backslashes make the underscores literal, as LIKE would otherwise match any character
  // there. X and 0 still fit the pattern, so the number has to be checked in code; pool tables
  // count from 1.
  script.expect("SELECT TABLE_NAME FROM ALL_TABLES WHERE OWNER = :owner AND TABLE_NAME LIKE 'VYR\\_LOGPOOL\\_%' ESCAPE "
                "'\\' ");
  script.column("TABLE_NAME", SQLT_CHR, 256);
  script.binds({":owner 1/6=VYR"});
  for (const char* t : {"VYR_LOGPOOL_1", "VYR_LOGPOOL_3", "VYR_LOGPOOL_4", "VYR_LOGPOOL_X", "VYR_LOGPOOL_0"})
    script.row({t});
  // The join with PROCESS_INFORMATION makes an entry count as held only while its connection is
  // listed there. Table 3 has a holder, 31, and stays although the size is 2; table 4 returns no
  // row and can go.
  const char* held = "SELECT LP.vyr_id FROM VYR.VYR_logfile_pool LP, VYR.PROCESS_INFORMATION PR WHERE LP.vyr_id = "
                     "PR.vyr_id and LP.table_id = :pool_id ";
  script.expect(held);
  script.column("VYR_ID", SQLT_NUM, 22, 38, 0);
  script.binds({":pool_id 3/4=3"});
  script.row({"31"});
  script.expect(held);
  script.column("VYR_ID", SQLT_NUM, 22, 38, 0);
  script.binds({":pool_id 3/4=4"});
  // The list entry goes before the table, so the pool cannot hand out a number whose table has
  // already been dropped.
  script.expect("DELETE FROM VYR.VYR_logfile_pool WHERE table_id = :table_id ");
  script.binds({":table_id 3/4=4"});
  script.expect("DROP TABLE VYR.VYR_logpool_4 ");
  script.expect("SELECT keyword, parameter_name, UPPER(config_string) FROM VYR.dbtune where keyword = "
                ":upper_lyr_keyword  OR keyword = :default_keyword");
  for (const char* c : {"KEYWORD", "PARAMETER_NAME", "CONFIG_STRING"}) script.column(c, SQLT_CHR, 2000);
  script.binds({":upper_lyr_keyword 1/22=LOGFILE_VYR; :default_keyword 1/32=LOGFILE_DEFAULTS"});
  script.row({"LOGFILE_VYR", "LD_STORAGE", "TABLESPACE POOLDATA"});
  script.row({"LOGFILE_DEFAULTS", "LD_INDEX_ROWID", "TABLESPACE POOLIDX"});
  // With a size of 2 and tables 1, 3 and 4 present, number 2 is the only gap. Tables above the
  // size do not fill it, even when they stay because they are held.
  script.expect("CREATE TABLE VYR.VYR_logpool_2 (logfile_data_id INTEGER NOT NULL,vyr_row_id INTEGER NOT NULL) "
                "TABLESPACE POOLDATA");
  // A clause the keyword leaves out is the built-in one.
  script.expect("CREATE INDEX vyr_logpool_2_idx1 ON VYR.VYR_logpool_2 (logfile_data_id, vyr_row_id) PCTFREE 0 INITRANS 4 "
                "NOLOGGING");
  script.expect("CREATE INDEX vyr_logpool_2_idx2 ON VYR.VYR_logpool_2 (vyr_row_id) TABLESPACE POOLIDX");
  script.expect("INSERT INTO VYR.VYR_logfile_pool (table_id) VALUES (:table_id) ");
  script.binds({":table_id 3/4=2"});
  script.expect("GRANT SELECT, INSERT, UPDATE, DELETE ON VYR.VYR_logpool_2 TO PUBLIC");
  EXPECT_EQ(db_update_logfile_pool(&inst, 2), 0);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  // A failed step ends the run.
  script.expect("SELECT TABLE_NAME FROM ALL_TABLES WHERE OWNER = :owner AND TABLE_NAME LIKE 'VYR\\_LOGPOOL\\_%' ESCAPE "
                "'\\' ");
  script.column("TABLE_NAME", SQLT_CHR, 256);
  script.binds({":owner 1/6=VYR"});
  // TABLESPACE POOLDATA appears without a new keyword read, because the clauses of the first run
  // are still in the connection's dbtune cache.
  script.expect("CREATE TABLE VYR.VYR_logpool_1 (logfile_data_id INTEGER NOT NULL,vyr_row_id INTEGER NOT NULL) "
                "TABLESPACE POOLDATA");
  script.fail(1031, "insufficient privileges");
  EXPECT_EQ(db_update_logfile_pool(&inst, 1), QO_LOGS_NOT_ENABLED);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  // The log-table settings zeroed before a pool is made; a missing one logged.
  for (const char* name : {"MINSTANDALONELOGS", "MAXSTANDALONELOGS", "LOGFILEPOOLSIZE", "ALLOWSESSIONLOGFILE"}) {
    script.expect((std::string("UPDATE  VYR.SERVER_CONFIG set num_prop_value = 0 WHERE prop_name='") + name + "' ")
                      .c_str());
    // A missing setting is only logged: the other three updates are still expected, the call
    // returns 0 and the work is committed.
    if (std::string(name) == "MINSTANDALONELOGS") script.fail(942, "table or view does not exist");
  }
  EXPECT_EQ(db_log_pool_config_reset(&inst), 0);
  EXPECT_NE(log_text().find("server_config parameter minstandalonelogs does not exist..."), std::string::npos);
  EXPECT_NE(script.transactions().find("commit"), std::string::npos);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  // The entries: the catalogue made (one made already is found) after the reset, or
  // found; then the pool.
  auto listing = [&] {
    script.expect("SELECT TABLE_NAME FROM ALL_TABLES WHERE OWNER = :owner AND TABLE_NAME LIKE 'VYR\\_LOGPOOL\\_%' "
                  "ESCAPE '\\' ");
    script.column("TABLE_NAME", SQLT_CHR, 256);
    script.binds({":owner 1/6=VYR"});
  };
  for (const char* name : {"MINSTANDALONELOGS", "MAXSTANDALONELOGS", "LOGFILEPOOLSIZE", "ALLOWSESSIONLOGFILE"})
    script.expect((std::string("UPDATE  VYR.SERVER_CONFIG set num_prop_value = 0 WHERE prop_name='") + name + "' ")
                      .c_str());
  script.expect("CREATE TABLE VYR.VYR_logfile_pool (table_id INTEGER NOT NULL, vyr_id INTEGER NULL, CONSTRAINT "
                "logfile_pool_pk PRIMARY KEY (table_id) USING INDEX TABLESPACE POOLIDX) TABLESPACE POOLDATA");
  // Error 955 means that the list table exists already, which is as good as having made it. With a
  // pool size of 0 and no tables listed, nothing more is sent.
  script.fail(955, "name is already used by an existing object");
  listing();
  DB_SYSTAB_STORAGE_CONFIG st{};
  st.state = 100;
  vyr::core::wcopy(st.text[DB_SYSTAB_B_STORAGE], DB_SYSTAB_STORAGE_TEXT_LEN, u"TABLESPACE POOLDATA");
  vyr::core::wcopy(st.text[DB_SYSTAB_B_INDEX_USER], DB_SYSTAB_STORAGE_TEXT_LEN, u"TABLESPACE POOLIDX");
  EXPECT_EQ(DB_instance_logfile_pool_tables_create(&inst, &st, 0), 0);
  // The storage texts are checked before anything is sent: no statement is queued for this call,
  // not even the reset of the settings.
  vyr::core::wcopy(st.text[DB_SYSTAB_B_STORAGE], DB_SYSTAB_STORAGE_TEXT_LEN, u"TABLESPACE X; DROP TABLE Y");
  EXPECT_EQ(DB_instance_logfile_pool_tables_create(&inst, &st, 0), QO_INVALID_PARAM_VALUE);
  script.expect("SELECT table_id FROM VYR.VYR_logfile_pool");
  listing();
  EXPECT_EQ(DB_instance_logfile_pool_tables_exist(&inst, 0), 0);
  script.expect("SELECT table_id FROM VYR.VYR_logfile_pool");
  // A missing list table is reported as QO_TABLE_NOEXIST, and the pool tables are not listed in
  // that case.
  script.fail(942, "table or view does not exist");
  EXPECT_EQ(DB_instance_logfile_pool_tables_exist(&inst, 0), QO_TABLE_NOEXIST);
  EXPECT_EQ(script.faults(), "");
}

// Lets the database fill a log file with INSERT ... SELECT, so the ids never pass through the
// client or the block buffer. A writer's descriptor supplies the target table and the data id.
TEST_F(OraLogOperationsTest, TheEnginesOwnQueriesFillAWriterAndFindItsLogFiles) {
  DB_LOGFILE_INFO sh = seed(u"SCOTT.SH", 0, 41, nullptr, 0);
  vyr::core::wcopy(sh.reginfo.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  // An open writer beside the hidden entry of the same name. Its descriptor is what the calls
  // below need.
  LogFileEntry* w = vyr::common::db_log_entry_add(db_log_state(&inst), sh, 1, 1);
  ASSERT_NE(w, nullptr);
  script.expect("INSERT INTO SCOTT.vyr_logfile_data (logfile_data_id,vyr_row_id) SELECT DISTINCT /*+ USE_CONCAT */ "
                ":logfile_data_id,  OBJECTID FROM MAP.A7 t WHERE state_id = 5");
  // The column OBJECTID in the statement comes from the registration stored in the entry, and the
  // data id is bound.
  script.binds({":logfile_data_id 3/4=41"});
  EXPECT_EQ(db_log_add_user_ids(&inst, w->descriptor, u"MAP.A7", u"state_id = 5"), 0);
  // Bound values go first, by their markers.
  script.expect("INSERT INTO SCOTT.vyr_logfile_data (logfile_data_id,vyr_row_id) SELECT DISTINCT /*+ USE_CONCAT */ "
                ":logfile_data_id,  d.OBJECTID FROM (SELECT * FROM MAP.D7) d WHERE d.deleted_at = :state");
  script.binds({":logfile_data_id 3/4=41; :state 3/8=4294967301"});
  const char* names[] = {":state"};
  // 4294967301 is 2^32 + 5. Cut to 32 bits it would turn into 5, so the expected ":state 3/8"
  // shows that bound values keep their 64 bits.
  const int64_t values[] = {4294967301LL};
  EXPECT_EQ(db_log_add_user_ids_by_bound_query(&inst, w->descriptor, u"d.OBJECTID", u"(SELECT * FROM MAP.D7) d",
                                               u"d.deleted_at = :state", 1, names, values),
            0);
  // Here the caller's SELECT supplies both columns, so the data id 41 has to be written into it
  // and nothing is bound.
  script.expect("INSERT INTO SCOTT.vyr_logfile_data (logfile_data_id,vyr_row_id) SELECT 41, OBJECTID FROM MAP.ROADS");
  EXPECT_EQ(db_log_add_ids_by_select(&inst, w->descriptor, u"SELECT 41, OBJECTID FROM MAP.ROADS"), 0);
  EXPECT_EQ(db_log_add_user_ids(&inst, 999, u"MAP.A7", nullptr), QO_INVALID_LOG_DESCRIPTOR);
  EXPECT_EQ(script.faults(), "");

  std::vector<DB_LOGFILE_INFO> found;
  ASSERT_EQ(db_log_find_open(&inst, u"sh", nullptr, 0, 0, &found), 0);
  EXPECT_EQ(found.size(), 2u) << "the hidden entry and the writer";
  found.clear();
  // Without a name the search goes by data id alone and finds the same two entries. Zero is no
  // data id, and the lookup below refuses it.
  ASSERT_EQ(db_log_find_open(&inst, nullptr, nullptr, 0, 41, &found), 0);
  EXPECT_EQ(found.size(), 2u);
  DB_LOGFILE_INFO r;
  ASSERT_EQ(db_log_get_by_data_id(&inst, 41, &r), 0);
  EXPECT_EQ(text(r.name), "SCOTT.SH");
  EXPECT_EQ(db_log_get_by_data_id(&inst, 0, &r), QO_INVALID_PARAM_VALUE);
}

// These texts are pasted into other queries that join a log file: the table name in upper case
// without its owner, and index hints that do name the index owner, SCOTT for the user's tables and
// VYR for the pool's.
TEST_F(OraLogOperationsTest, JoinNamesAndHintsOfEachKindOfTable) {
  const DB_LOGFILE_INFO sh = seed(u"SCOTT.SH", 0, 41, nullptr, 0);
  const DB_LOGFILE_INFO se = seed(u"SCOTT.SE", DB_LOG_SESSION, 42, u"VYR_session_1234", 0);
  const DB_LOGFILE_INFO st = seed(u"SCOTT.ST", DB_LOG_STANDALONE, 44, u"VYR_logdata1234_2", 0);
  const DB_LOGFILE_INFO po = seed(u"SCOTT.PO", DB_LOG_STANDALONE | DB_LOG_WHOLE_NAME, 43, nullptr, 3);
  // The cases refer to the records above and do not copy them, so those have to stay alive for the
  // whole loop.
  struct Case {
    const DB_LOGFILE_INFO& info;
    const char* table;
    const char* hint;
  } cases[] = {
      {sh, "VYR_LOGFILE_DATA",
       "INDEX(VYR_LOGFILE_DATA SCOTT.VYR_LOGFILE_DATA_IDX1) INDEX(VYR_LOGFILE_DATA SCOTT.VYR_LOGFILE_DATA_IDX2)"},
      {se, "VYR_SESSION_1234",
       "INDEX(VYR_SESSION_1234 SCOTT.VYR_LOGSESSION_1234_IDX1) INDEX(VYR_SESSION_1234 SCOTT.VYR_LOGSESSION_1234_IDX2)"},
      {st, "VYR_LOGDATA1234_2", "INDEX(VYR_LOGDATA1234_2 SCOTT.VYR_LOGDATA_1234_2_IDX1)"},
      {po, "VYR_LOGPOOL_3", "INDEX(VYR_LOGPOOL_3 VYR.VYR_LOGPOOL_3_IDX1) INDEX(VYR_LOGPOOL_3 VYR.VYR_LOGPOOL_3_IDX2)"},
  };
  // The index names do not simply extend the table's name: VYR_LOGDATA1234_2 has
  // VYR_LOGDATA_1234_2_IDX1, with one more underscore, and VYR_SESSION_1234 has
  // VYR_LOGSESSION_1234_IDX1. A standalone table gets one hint, the other kinds two.
  for (const Case& c : cases) {
    EXPECT_EQ(text(db_log_get_data_table_name(&inst, c.info)), c.table);
    EXPECT_EQ(text(db_log_get_index_hint(&inst, c.info)), c.hint);
  }
  // With tables of their own about, the shared table is joined without a hint.
  db_log_state(&inst)->allow_session = 1;
  EXPECT_EQ(text(db_log_get_index_hint(&inst, sh)), "");
}

}  // namespace
}  // namespace vyr::ora
