// Row ids by global id on a real server: the log-file form with its bitmap of missing
// ids, the array form, repeated and missing ids, 40-character comparison, and a second
// call in the same session.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine_db.h"
#include "connection/pg_db_stream.h"
#include "logfile/pg_log.h"
#include "stream/pg_stream.h"
#include "connection/pg_text.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"
#include "vyr/server_config.h"

using namespace vyr::pg;
using namespace vyr::pg::testing;

namespace {

// Global ids of 38 characters, and one of the full 40.
std::string gid(int i) {
  // The two-digit field keeps the text at 38 characters for ids 0 to 99, so gid(5) ends in "05}".
  // An id of 100 or more would lengthen it.
  char b[48];
  std::snprintf(b, sizeof b, "{00000000-0000-0000-0000-0000000000%02d}", i);
  return b;
}
// Fills the VARCHAR(40) column exactly, so anything appended to it lies beyond what a stored value
// can hold.
const char* kLong = "{LONG0000-0000-0000-0000-000000000009}AB";  // 40 characters

// Each test starts with 20 rows in editor1.parcels, a session logged in as editor1, and one stream
// on that session's instance. reg_ is filled by hand rather than read from the registry, so tests
// can copy it and change its flags.
class StreamUuid : public EngineDbTest<1> {
 protected:
  void SetUp() override {
    EngineDbTest<1>::SetUp();
    ASSERT_EQ(eq("CREATE TABLE editor1.parcels (objectid INTEGER NOT NULL, globalid VARCHAR(40))"), "");
    // Row 9 gets the 40-character id instead of gid(9), so no row matches gid(9).
    for (int i = 1; i <= 20; ++i)
      ASSERT_EQ(eq("INSERT INTO editor1.parcels VALUES (" + std::to_string(i) + ", '" + (i == 9 ? kLong : gid(i)) +
                   "')"),
                "");
    s_ = std::make_unique<Session>(db_->name(), "editor1", editor_password().c_str());
    ASSERT_TRUE(s_->ok());
    inst()->vyr_id = 62;
    inst()->open.system_tables = 1;
    // The instance keeps a pointer to cfg_, which must outlive the session. TearDown resets s_
    // while the fixture's members still exist.
    inst()->open.config = &cfg_;
    ASSERT_EQ(DB_log_init(inst()), 0);
    DB_STREAM_OPTIONS options{};
    options.maxarraysize = 250;
    options.attrbufsize = 64000;
    ASSERT_EQ(DB_stream_init(&stream_, inst(), nullptr, &options), 0);
    reg_.registration_id = 7;
    wcopy(reg_.owner, DB_REGINFO_NAME_LEN, u"editor1");
    wcopy(reg_.table_name, DB_REGINFO_TABLE_LEN, u"parcels");
    wcopy(reg_.rowid_column, DB_REGINFO_NAME_LEN, u"objectid");
    reg_.object_flags = DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED;
  }
  void TearDown() override {
    // gtest runs TearDown even when an assertion stops SetUp early, so the stream and the session
    // may both still be null here.
    if (stream_) {
      DB_stream_free(stream_);
      // The stream's memory is returned with std::free, which runs no destructor, so the
      // destructor is called by hand first. A plain delete would not match.
      stream_->~DB_STREAM();
      std::free(stream_);
    }
    // Ending the log needs the live instance, so it comes before the session is reset. The base
    // class goes last, once this connection is closed.
    if (s_ && s_->get()) DB_log_end(s_->get());
    s_.reset();
    EngineDbTest<1>::TearDown();
  }
  DB_INSTANCE* inst() { return s_->get(); }
  // Runs SQL as editor1 by adding the login to the database name. The answer is empty for a
  // statement that succeeds without rows, otherwise the value read or the error text.
  std::string eq(const std::string& sql) {
    return admin_exec(sql, db_->name() + " user=editor1 password=" + editor_password());
  }

  // Input: ids of rows 5 and 7, a missing id, row 5 again, row 9's 40 characters with
  // more after them, the missing id again.
  std::vector<std::u16string> input() {
    // The fifth entry is 45 characters long and finds row 9 only if the comparison stops after 40.
    std::vector<std::string> n = {gid(5), gid(7), gid(77), gid(5), std::string(kLong) + "-more", gid(77)};
    std::vector<std::u16string> out;
    for (const auto& s : n) out.push_back(widen(s.c_str()));
    return out;
  }

  DB_SERVER_CONFIG cfg_{};
  std::unique_ptr<Session> s_;
  DB_STREAM* stream_ = nullptr;
  DB_REGINFO reg_{};
};

TEST_F(StreamUuid, LogFileFormMarksMissingIdsOnce) {
  auto texts = input();
  std::vector<const VYRWCHAR*> uuids;
  // The pointers borrow from texts, which must stay alive and unchanged through both calls.
  for (const auto& t : texts) uuids.push_back(t.c_str());
  for (int call = 0; call < 2; ++call) {  // the second call reuses the session's table
    // One 32-bit word covers the six inputs, one bit per position. It is cleared for each call so
    // that bits from the first cannot satisfy the second.
    uint32_t missing[1] = {0};
    DB_LOGFILE_INFO log{};
    ASSERT_EQ(DB_stream_query_rowid_by_uuid(stream_, &reg_, nullptr, u"globalid", uuids.data(), int32_t(uuids.size()),
                                            missing, &log),
              0)
        << "call " << call;
    // The missing id stands at positions 2 and 5. Marking both would give 4 + 32 = 36; the
    // expected value is 4. The repeat of row 5 at position 3 is not marked either.
    EXPECT_EQ(missing[0], 1u << 2) << "the missing id marked at its first position only";
    EXPECT_EQ(log.registration_id, 7);
    int32_t fd = 0;
    DB_LOGFILE_INFO read{};
    // The name alone is enough to find the file again; the other fields of read stay zero.
    wcopy(read.name, DB_LOG_NAME_LEN, log.name);
    ASSERT_EQ(DB_log_open(inst(), &read, 0, &fd), 0);
    std::vector<int64_t> got;
    int rc = 0;
    while (rc == 0) {
      int64_t ids[16] = {};
      int32_t n = 0;
      rc = DB_log_get_id_list(inst(), fd, 16, ids, &n);
      // Ids are taken before rc is tested again, so a last batch that arrives together with a
      // non-zero code still counts.
      got.insert(got.end(), ids, ids + n);
    }
    // Any non-zero code ends the loop, but only -4 is accepted as the end of the list.
    EXPECT_EQ(rc, -4);
    // Sorting and removing repeats leaves the file's order and any duplicate ids out of the
    // comparison.
    std::sort(got.begin(), got.end());
    got.erase(std::unique(got.begin(), got.end()), got.end());
    EXPECT_EQ(got, (std::vector<int64_t>{5, 7, 9}));
    DB_log_close(inst(), fd);
  }
}

TEST_F(StreamUuid, ArrayFormAlignsIdsWithTheInput) {
  auto texts = input();
  std::vector<const VYRWCHAR*> uuids;
  for (const auto& t : texts) uuids.push_back(t.c_str());
  for (int call = 0; call < 2; ++call) {
    // The filler -5 is neither a row id nor the 0 for "no id", so a slot the call leaves unwritten
    // shows up.
    std::vector<int64_t> ids(uuids.size(), -5);
    ASSERT_EQ(DB_stream_query_rowid_by_uuid_array(stream_, &reg_, nullptr, u"globalid", uuids.data(),
                                                  int32_t(uuids.size()), ids.data()),
              0);
    // Position 3 repeats row 5 but gets 0, as the missing ids at 2 and 5 do: a row id appears only
    // at the first position of its global id.
    EXPECT_EQ(ids, (std::vector<int64_t>{5, 7, 0, 0, 9, 0})) << "call " << call;
  }
  // The UUID column enters the statements as an identifier: anything else is refused.
  std::vector<int64_t> ids(uuids.size());
  EXPECT_EQ(DB_stream_query_rowid_by_uuid_array(stream_, &reg_, nullptr, u"globalid); DROP TABLE x; --", uuids.data(),
                                                int32_t(uuids.size()), ids.data()),
            QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(eq("SELECT count(*) FROM editor1.parcels"), "20");
}

}  // namespace

namespace {

// Inserts into registered tables: the automatic log file gets each row id; archived
// tables get the start of the record, adds tables the state id.
TEST_F(StreamUuid, RegisteredInsertsLogIdsAndFillTheAppendedColumns) {
  ASSERT_EQ(eq("CREATE TABLE editor1.hist (objectid INTEGER, globalid VARCHAR(40), kwx_from_date TIMESTAMP)"), "");
  // The adds table's name carries the registration id, 7 in reg_. The third case names
  // editor1.parcels, yet its rows must arrive here.
  ASSERT_EQ(eq("CREATE TABLE editor1.a7 (objectid INTEGER, globalid VARCHAR(40), vyr_state_id BIGINT)"), "");
  for (const char* t : {"parcels", "hist"})
    ASSERT_EQ(q("INSERT INTO vyr.vyr_table_registry (database_name, owner, table_name, rowid_column, object_flags, "
                "registration_date) VALUES ('" + db_->name() + "', 'editor1', '" + t + "', 'objectid', 3, 0)"),
              "");
  // parcels already holds rows 1 to 20, so its check counts only ids above 100; hist and a7 start
  // empty. A check that fails yields NULL, never "ok".
  struct {
    const char* what;
    const char16_t* table;
    int32_t flags;
    int64_t state;
    const char* check;  // SQL answering "ok" when the appended column holds what it should
  } cases[] = {
      {"plain", u"editor1.parcels", DB_REG_ROWID_COLUMN, 0,
       "SELECT CASE WHEN count(*) = 3 THEN 'ok' END FROM editor1.parcels WHERE objectid > 100"},
      {"archived", u"editor1.hist", DB_REG_ROWID_COLUMN | DB_REG_ARCHIVING, 0,
       "SELECT CASE WHEN count(*) = 3 AND min(kwx_from_date) > (now() at time zone 'utc') - interval '1 hour' "
       "AND max(kwx_from_date) < (now() at time zone 'utc') + interval '1 hour' THEN 'ok' END FROM editor1.hist"},
      {"adds table", u"editor1.parcels", DB_REG_ROWID_COLUMN | DB_REG_MULTIVERSION, 42,
       "SELECT CASE WHEN count(*) = 3 AND min(vyr_state_id) = 42 AND max(vyr_state_id) = 42 THEN 'ok' END "
       "FROM editor1.a7"},
  };
  for (const auto& c : cases) {
    DB_REGINFO reg = reg_;
    reg.object_flags = c.flags;
    DB_LOGFILE_INFO log{};
    wcopy(log.name, DB_LOG_NAME_LEN, u"inserted");
    wcopy(log.table_name, DB_LOG_TABLE_LEN, c.table);
    log.flags = DB_LOG_ROWID;
    int32_t fd = 0;
    ASSERT_EQ(DB_log_open(inst(), &log, 1, &fd), 0) << c.what;
    const VYRWCHAR* cols[] = {u"objectid", u"globalid"};
    // Only two columns are named. The date or state column must be added by the call itself, from
    // the flags and the state id.
    ASSERT_EQ(DB_stream_init_insert_table(stream_, c.table, &reg, c.state, 2, cols, nullptr), 0) << c.what;
    DB_COLUMN_DEF defs[2] = {};
    defs[0].type = PG_CT_INTEGER, defs[0].size = 4, defs[1].type = PG_CT_STRING, defs[1].size = 40;
    ASSERT_EQ(DB_stream_init_array_insert(stream_, 2, defs, 0), 0) << c.what;
    for (int32_t id = 101; id <= 103; ++id) {
      // 101 to 103 become gid(1) to gid(3), keeping the two-digit form. They repeat ids of
      // existing parcels rows, which the column allows.
      std::u16string g = widen(gid(id % 100).c_str());
      void* values[2] = {&id, const_cast<char16_t*>(g.c_str())};
      int16_t ind[2] = {DB_IND_VALUE, DB_IND_VALUE};
      ASSERT_EQ(DB_stream_execute_insert_table(stream_, ind, values, 0, fd), 0) << c.what;
    }
    // Rows can still be waiting in the buffer after the last execute, so they are flushed before
    // the check counts them.
    ASSERT_EQ(DB_stream_flush_buffered_inserts(stream_), 0);
    ASSERT_EQ(DB_stream_close(stream_, 1, 0), 0);
    ASSERT_EQ(DB_log_close(inst(), fd), 0);
    EXPECT_EQ(eq(c.check), "ok") << c.what;
    DB_LOGFILE_INFO read{};
    wcopy(read.name, DB_LOG_NAME_LEN, u"inserted");
    ASSERT_EQ(DB_log_open(inst(), &read, 0, &fd), 0);
    int64_t ids[8] = {};
    int32_t n = 0;
    DB_log_get_id_list(inst(), fd, 8, ids, &n);
    std::vector<int64_t> got(ids, ids + n);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<int64_t>{101, 102, 103})) << c.what;
    DB_log_close(inst(), fd);
    // Every case uses the same log name, so the file is removed before the next one creates it.
    DB_log_delete(inst(), u"inserted");
  }
  // Row ids for the log file need the row-id column among the inserted ones.
  DB_LOGFILE_INFO log{};
  wcopy(log.name, DB_LOG_NAME_LEN, u"noid");
  wcopy(log.table_name, DB_LOG_TABLE_LEN, u"editor1.parcels");
  log.flags = DB_LOG_ROWID;
  int32_t fd = 0;
  ASSERT_EQ(DB_log_open(inst(), &log, 1, &fd), 0);
  const VYRWCHAR* cols[] = {u"globalid"};
  // hist allows a null objectid, unlike parcels, so a refusal here cannot come from a NOT NULL
  // constraint.
  ASSERT_EQ(DB_stream_init_insert_table(stream_, u"editor1.hist", &reg_, 0, 1, cols, nullptr), 0);
  DB_COLUMN_DEF def{};
  def.type = PG_CT_STRING, def.size = 40;
  ASSERT_EQ(DB_stream_init_array_insert(stream_, 1, &def, 0), 0);
  std::u16string g = u"{no-id}";
  void* values[1] = {const_cast<char16_t*>(g.c_str())};
  int16_t ind[1] = {DB_IND_VALUE};
  // Preparing the insert succeeds without the row-id column; the refusal comes at execute, where
  // the log file is passed in.
  EXPECT_EQ(DB_stream_execute_insert_table(stream_, ind, values, 0, fd), QO_LOG_NO_ROWID_COLUMN);
  DB_log_close(inst(), fd);
}

}  // namespace
