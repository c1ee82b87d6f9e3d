// The statements a connection keeps: the limit, the named entries and their release rule,
// the spatial cursor cache on hand-built stream records (lending, release, reuse, the
// free at close) and the report at close.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "connection/db2_statement_cache.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/shape/coordref.h"

namespace {

using db2test::scripted_db2;
using vyr::common::CursorParam;
using vyr::common::CursorRole;
using vyr::db2::Db2Named;
using vyr::db2::Db2SpatialCursor;

// Given to the driver as the expected text and, widened, to the cache as the statement, so both
// sides come from the same constant.
constexpr const char* kRegistryById = "SELECT OWNER, TABLE_NAME FROM GISDB.VYR.TABLE_REGISTRY WHERE REGISTRATION_ID = ?";
constexpr const char* kLogfileQuery = "SELECT LOGFILE_ID FROM GISDB.VYR.LOGFILES WHERE LOGFILE_NAME = ?";
const CursorParam kOneInt[] = {{DB_CT_INTEGER, 4}};

// The DBTUNE answer the limit reads, per case.
struct DbtuneAnswer {
  // Nonzero makes the read itself fail. The other two fields are handed out all the same, so a
  // case can show that the cache ignores them after a failure.
  int rc = 0;
  bool found = false;
  const char16_t* text = u"";
};
// The reader has no argument through which a test could pass its answer, so the answer goes
// through this global. It must be set before db_cache_init runs.
DbtuneAnswer g_dbtune;
// Also checks that the cache asks for the right keyword and parameter. It fills both outputs
// before it returns the code, whatever the code is.
int dbtune_reader(DB_INSTANCE*, const char16_t* keyword, const char16_t* parameter, bool* found,
                  std::u16string* text) {
  EXPECT_EQ(std::u16string(keyword), u"DEFAULTS");
  EXPECT_EQ(std::u16string(parameter), u"MAX_CACHED_CURSORS");
  *found = g_dbtune.found;
  *text = g_dbtune.text;
  return g_dbtune.rc;
}

// Opens one instance per test and owns what the tests hang on it: the log, the layers and the
// streams. The streams hold raw pointers to the instance, to their layers and possibly to a cached
// node, so the order of teardown matters.
class Db2StatementCache : public db2test::Db2OpenTest {
 protected:
  void SetUp() override { open_as("EDITOR1", u"editor1"); }
  // The streams go while the instance they point to is alive. The log is taken off the instance
  // before it is closed, since the base class still closes the instance afterwards and must not
  // find a closed log there.
  void TearDown() override {
    streams_.clear();
    if (log_) {
      inst_->common.log = nullptr;
      MUB_errlog_close(log_);
    }
    Db2OpenTest::TearDown();
  }
  vyr::db2::Db2StatementCache& cache() { return inst_->statements; }
  // Runs the registry entry once with the id: prepared on its first use only.
  int use_registry(int32_t id) {
    // Each use passes the text, the parameters and the connection, but they matter only while the
    // entry is unprepared. A failed prepare returns here without a release, as the cache has
    // already freed the entry.
    if (int rc = vyr::db2::db_cache_stmt_use(inst_, Db2Named::kTableRegistryById, vyr::core::widen(kRegistryById),
                                             kOneInt, CursorRole::kPrimary))
      return rc;
    vyr::db2::Db2CachedCursor& e = vyr::db2::db_cache_entry(inst_, Db2Named::kTableRegistryById);
    int rc = e.statement.setInt(1, 0, id);
    if (rc == 0) rc = e.statement.execute();
    // Released whether or not the execution worked, and the first error is still what is returned.
    // The release may free the statement, so e is not used after it.
    vyr::db2::db_cache_stmt_release(inst_, e);
    return rc;
  }
  // The connection's log from here on, read by log_text().
  void capture_log() {
    // The process id keeps test processes running side by side from sharing a file.
    path_ = "/tmp/vyrdb2_cache_" + std::to_string(::getpid()) + ".log";
    std::remove(path_.c_str());
    ASSERT_EQ(MUB_errlog_open_path(path_.c_str(), "w", &log_), 0);
    inst_->common.log = log_;
  }
  // Ends what capture_log() began and can be called once for it: the log is closed so that its
  // text is complete, taken off the instance, and the file is deleted after reading.
  std::string log_text() {
    MUB_errlog_close(log_);
    log_ = nullptr;
    inst_->common.log = nullptr;
    std::ifstream in(path_);
    std::stringstream s;
    s << in.rdbuf();
    std::remove(path_.c_str());
    return s.str();
  }
  // A layer query of `table` with the given select list on layer `layer_id`, ready for
  // the cache: a search envelope, its own (unprepared) statement.
  DB_STREAM* stream(int32_t layer_id, const char16_t* table, std::vector<const char16_t*> columns = {u"SHAPE"}) {
    auto s = std::make_unique<DB_STREAM>();
    // Binds the stream to the instance; the cache functions take just the stream and reach their
    // connection through it.
    db_common_stream_state_init(&s->common, inst_);
    auto layer = std::make_unique<QO_LAYER>();
    layer->layer_id = layer_id;
    // The stream borrows the layer, which layers_ owns. layers_ is declared before streams_ and so
    // is destroyed after it.
    s->common.layer = layer.get();
    layers_.push_back(std::move(layer));
    s->query.tables = {table};
    for (const char16_t* c : columns) {
      DB_COLUMN_DEF d{};
      vyr::core::wcopy(d.name, DB_COLUMN_NAME_LEN, c);
      s->query.columns.push_back(d);
    }
    s->query.has_envelope = true;
    // Kinds without values: two doubles are enough to compare a stream with a node, and tests that
    // need a value set one.
    s->query.params = {{DB_CT_DOUBLE, {}}, {DB_CT_DOUBLE, {}}};
    // Never prepared. The tests follow which object owns this statement and need no result from
    // it.
    s->query.own.statement = std::make_unique<vyr::odbc::CliCursor>();
    streams_.push_back(std::move(s));
    // Stays valid while streams_ grows, because the vector moves the owning pointers and not the
    // records.
    return streams_.back().get();
  }

  VYR_ERRLOG* log_ = nullptr;
  std::string path_;
  std::vector<std::unique_ptr<QO_LAYER>> layers_;
  std::vector<std::unique_ptr<DB_STREAM>> streams_;
};

struct LimitCase {
  const char* name;
  const char* driver_limit;  // SQL_MAX_CONCURRENT_ACTIVITIES, null: not scripted
  bool system_tables;
  DbtuneAnswer dbtune;
  int32_t expected;
};

// The driver's number is cut to eighty percent and rounded down: 64 gives 51.2, so 51. No number,
// or 0, gives 80, as 100 would. DBTUNE's number is taken whole, so 120 stays 120 even beside a
// driver limit of 10; a negative number or a text such as "abc" becomes 0. An empty, missing or
// unreadable entry leaves the driver's result.
TEST_F(Db2StatementCache, TheLimitIsEightyPercentOfTheDriversOrDbtunesNumber) {
  const LimitCase cases[] = {
      {"no limit told", nullptr, false, {}, 80},
      {"driver says 0", "0", false, {}, 80},
      {"driver says 10", "10", false, {}, 8},
      {"driver says 64", "64", false, {}, 51},
      {"dbtune -5 becomes 0", "0", true, {0, true, u"-5"}, 0},
      {"dbtune 120", "10", true, {0, true, u"120"}, 120},
      {"dbtune text not a number", "10", true, {0, true, u"abc"}, 0},
      {"dbtune empty keeps the driver's", "10", true, {0, true, u""}, 8},
      {"keyword not found", "10", true, {0, false, u"5"}, 8},
      {"dbtune not read", "10", true, {QO_TABLE_NOEXIST, true, u"5"}, 8},
      {"no engine tables: dbtune not asked", "10", false, {0, true, u"5"}, 8},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A scripted value stays for the cases after it, so the case without one has to come first in
    // the table.
    if (c.driver_limit) scripted_db2().info(SQL_MAX_CONCURRENT_ACTIVITIES, c.driver_limit);
    inst_->has_system_tables = c.system_tables;
    g_dbtune = c.dbtune;
    // The cache was already set up by the open; it is emptied before it is set up anew.
    vyr::db2::db_cache_release_all(inst_);
    ASSERT_EQ(vyr::db2::db_cache_init(inst_, dbtune_reader), 0);
    EXPECT_EQ(cache().max_cursors, c.expected);
    EXPECT_EQ(cache().cursors_in_use, 0);
    EXPECT_EQ(cache().slots.size(), vyr::db2::kSpatialSlots);
  }
}

TEST_F(Db2StatementCache, ANamedEntryIsPreparedOnceForTwoUses) {
  // One expected statement with two executions: a second prepare would not fit this script.
  scripted_db2().expect(kRegistryById);
  scripted_db2().binds({"7"});
  scripted_db2().next_execution();
  scripted_db2().binds({"12"});
  const int32_t before = cache().cursors_in_use;
  ASSERT_EQ(use_registry(7), 0);
  ASSERT_EQ(use_registry(12), 0);
  // A reference into the cache and not a copy, so the later checks on e see what the release does
  // to the entry.
  const vyr::db2::Db2CachedCursor& e = vyr::db2::db_cache_entry(inst_, Db2Named::kTableRegistryById);
  EXPECT_EQ(e.prepared, 1);
  EXPECT_EQ(e.hits, 2);
  // The count is of open statements, not of uses: two uses add one.
  EXPECT_EQ(cache().cursors_in_use, before + 1);
  // Over the limit now, a statement used twice stays.
  cache().max_cursors = 0;
  // One statement is open and the limit is 0, but with two hits the entry has earned its place.
  // The next test shows the other side, an entry with a single hit.
  vyr::db2::db_cache_stmt_release(inst_, vyr::db2::db_cache_entry(inst_, Db2Named::kTableRegistryById));
  EXPECT_EQ(e.prepared, 1);
}

// Freeing sets the hits back to 0, so the second use counts as a first one again and the entry
// doesn't reach the two hits that would keep it.
TEST_F(Db2StatementCache, WithALimitOfNothingANamedEntryIsFreedAfterItsFirstUse) {
  scripted_db2().info(SQL_MAX_CONCURRENT_ACTIVITIES, "0");
  inst_->has_system_tables = 1;
  g_dbtune = {0, true, u"-5"};
  vyr::db2::db_cache_release_all(inst_);
  ASSERT_EQ(vyr::db2::db_cache_init(inst_, dbtune_reader), 0);
  ASSERT_EQ(cache().max_cursors, 0);
  // Two expected statements, one per use, since each use has to prepare again.
  for (const char* id : {"7", "12"}) {
    scripted_db2().expect(kRegistryById);
    scripted_db2().binds({id});
  }
  ASSERT_EQ(use_registry(7), 0);
  const vyr::db2::Db2CachedCursor& e = vyr::db2::db_cache_entry(inst_, Db2Named::kTableRegistryById);
  EXPECT_EQ(e.prepared, 0);
  EXPECT_EQ(e.hits, 0);
  EXPECT_EQ(cache().cursors_in_use, 0);
  ASSERT_EQ(use_registry(12), 0) << "prepared again";
}

TEST_F(Db2StatementCache, LogFileStatementsArePreparedForEachUseWhileVyrdislogcurIsSet) {
  for (int off : {0, 1}) {
    SCOPED_TRACE(off);
    cache().logfile_cursors_off = off;
    // With the switch set, two uses need two prepares of one execution; without it, one prepare
    // serves both executions.
    const int prepares = off ? 2 : 1;
    for (int i = 0; i < prepares; ++i) {
      scripted_db2().expect(kLogfileQuery);
      // The log file query belongs to the autonomous connection, which is also the role passed to
      // db_cache_stmt_use below.
      scripted_db2().on_connection(autonomous_);
      scripted_db2().binds({"run7"});
      if (!off) {
        scripted_db2().next_execution();
        scripted_db2().binds({"run7"});
      }
    }
    const CursorParam name[] = {{DB_CT_STRING, 64}};
    for (int use = 0; use < 2; ++use) {
      ASSERT_EQ(vyr::db2::db_cache_stmt_use(inst_, Db2Named::kLogfileQuery, vyr::core::widen(kLogfileQuery), name,
                                            CursorRole::kAutonomous),
                0);
      vyr::db2::Db2CachedCursor& e = vyr::db2::db_cache_entry(inst_, Db2Named::kLogfileQuery);
      ASSERT_EQ(e.statement.setString(1, 0, "run7"), 0);
      ASSERT_EQ(e.statement.execute(), 0);
      // Called after each use and before the release. It frees the statement when the switch is
      // set and leaves it alone otherwise, so callers need no test of their own.
      vyr::db2::db_cache_logfile_stmt_free(inst_, e);
      vyr::db2::db_cache_stmt_release(inst_, e);
      EXPECT_EQ(e.prepared, off ? 0 : 1);
    }
    // Without the switch the entry is still prepared here, and the next round must begin with an
    // unprepared one.
    vyr::db2::db_cache_stmt_free(inst_, vyr::db2::db_cache_entry(inst_, Db2Named::kLogfileQuery));
  }
}

// The entry must not stay half prepared: the flag and the count go back to what they were, so the
// next use can try again. The driver's error has to survive that cleanup, which the native code
// -104 in the instance shows.
TEST_F(Db2StatementCache, AFailedPrepareFreesTheEntryAndKeepsTheError) {
  scripted_db2().expect(kRegistryById);
  scripted_db2().fail_prepare("42601", -104, "An unexpected token was found");
  const int32_t before = cache().cursors_in_use;
  EXPECT_NE(use_registry(7), 0);
  EXPECT_EQ(vyr::db2::db_cache_entry(inst_, Db2Named::kTableRegistryById).prepared, 0);
  EXPECT_EQ(cache().cursors_in_use, before);
  EXPECT_EQ(inst_->common.xerr.dbms_code, -104);
}

// ---- the spatial cursor cache ---------------------------------------------------------

struct CacheableCase {
  // Shown by SCOPED_TRACE when a case fails. The change is a lambda without captures, so it fits a
  // plain function pointer and gets the stream and the cache as arguments.
  const char* name;
  void (*change)(DB_STREAM* s, vyr::db2::Db2StatementCache* c);
  int expected;
};

// Starts from a stream that qualifies and spoils one property per case, so a 0 can be traced to
// that property. The result is 1 or 0, unlike the matching function further down, where 0 means a
// fit.
TEST_F(Db2StatementCache, WhatACachedSpatialQueryMayBeTestedInOrder) {
  const CacheableCase cases[] = {
      {"a plain layer query", [](DB_STREAM*, vyr::db2::Db2StatementCache*) {}, 1},
      {"connection at its limit", [](DB_STREAM*, vyr::db2::Db2StatementCache* c) { c->cursors_in_use = c->max_cursors; },
       0},
      {"marked not cacheable", [](DB_STREAM* s, vyr::db2::Db2StatementCache*) { s->query.not_cacheable = true; }, 0},
      {"no layer", [](DB_STREAM* s, vyr::db2::Db2StatementCache*) { s->common.layer = nullptr; }, 0},
      {"no envelope", [](DB_STREAM* s, vyr::db2::Db2StatementCache*) { s->query.has_envelope = false; }, 0},
      {"no columns", [](DB_STREAM* s, vyr::db2::Db2StatementCache*) { s->query.columns.clear(); }, 0},
      {"a WHERE text", [](DB_STREAM* s, vyr::db2::Db2StatementCache*) { s->query.where = u"SPEED > 30"; }, 0},
      {"two tables", [](DB_STREAM* s, vyr::db2::Db2StatementCache*) { s->query.tables.push_back(u"RIVERS"); }, 0},
      {"two tables of the description",
       [](DB_STREAM* s, vyr::db2::Db2StatementCache*) {
         // With this flag set, the description's tables are counted too: query.tables still names
         // one table here, and the answer is 0.
         s->query.has_query_info = true;
         s->query.query_tables = {u"ROADS", u"RIVERS"};
       },
       0},
      {"XML columns", [](DB_STREAM* s, vyr::db2::Db2StatementCache*) { s->query.xml_columns = 1; }, 0},
      {"archive differences",
       [](DB_STREAM* s, vyr::db2::Db2StatementCache*) {
         s->query.has_query_info = true;
         s->query.query_tables = {u"ROADS"};
         s->query.query_kind = 9;
       },
       0},
      {"another query kind",
       [](DB_STREAM* s, vyr::db2::Db2StatementCache*) {
         s->query.has_query_info = true;
         s->query.query_tables = {u"ROADS"};
         s->query.query_kind = 3;
       },
       1},
      {"already on a cached cursor, even with a WHERE text",
       [](DB_STREAM* s, vyr::db2::Db2StatementCache*) {
         // Static, because the stream keeps the node's address after the lambda has returned.
         static Db2SpatialCursor node;
         // A stream already on a node is answered first, before the WHERE text is looked at;
         // otherwise it would lose its cursor on the next execution.
         s->query.cached = &node;
         s->query.where = u"SPEED > 30";
       },
       1},
  };
  for (const CacheableCase& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t in_use = cache().cursors_in_use;
    DB_STREAM* s = stream(7, u"ROADS");
    c.change(s, &cache());
    EXPECT_EQ(vyr::db2::db_stream_spatial_cursor_cacheable(s), c.expected);
    // This node is not one the cache owns, so the pointer is removed before the stream is torn
    // down. The count is restored as well, since one case raises it to the limit and later ones
    // need room.
    s->query.cached = nullptr;
    cache().cursors_in_use = in_use;
  }
}

// The four names are the stream's and the node's table and column; the change is applied last and
// may alter either side. The expected value is 0 for a fit and -1 for none.
struct MatchCase {
  const char* name;
  const char16_t* stream_table;
  const char16_t* node_table;
  const char16_t* stream_column;
  const char16_t* node_column;
  void (*change)(DB_STREAM* s, Db2SpatialCursor* n);
  int expected;
};

// For the cases in which the names alone make the difference.
void same(DB_STREAM*, Db2SpatialCursor*) {}

// Names are compared as DB2 sees them: a plain name is folded to upper case, a delimited one keeps
// its spelling. So roads fits ROADS and "ROADS" in quotes, but "Roads" in quotes is another table.
// A qualified name is compared part by part, which lets gis.roads fit GIS."ROADS".
TEST_F(Db2StatementCache, ASpatialCursorFitsOnlyTheSameQuery) {
  const MatchCase cases[] = {
      {"the same names", u"ROADS", u"ROADS", u"SHAPE", u"SHAPE", same, 0},
      {"plain names fold up", u"roads", u"ROADS", u"shape", u"SHAPE", same, 0},
      {"a delimited upper-case name is the plain one", u"\"ROADS\"", u"ROADS", u"SHAPE", u"\"SHAPE\"", same, 0},
      {"qualified names part by part", u"gis.roads", u"GIS.\"ROADS\"", u"SHAPE", u"SHAPE", same, 0},
      {"a delimited mixed-case table is another table", u"\"Roads\"", u"ROADS", u"SHAPE", u"SHAPE", same, -1},
      {"and the other way round", u"ROADS", u"\"Roads\"", u"SHAPE", u"SHAPE", same, -1},
      {"a delimited mixed-case column is another column", u"ROADS", u"ROADS", u"\"Shape\"", u"SHAPE", same, -1},
      {"another table", u"RIVERS", u"ROADS", u"SHAPE", u"SHAPE", same, -1},
      {"a longer name", u"ROADS2", u"ROADS", u"SHAPE", u"SHAPE", same, -1},
      {"another column count", u"ROADS", u"ROADS", u"SHAPE", u"SHAPE",
       [](DB_STREAM* s, Db2SpatialCursor*) { s->query.columns.push_back(s->query.columns[0]); }, -1},
      {"the description's tables count", u"RIVERS", u"ROADS", u"SHAPE", u"SHAPE",
       [](DB_STREAM* s, Db2SpatialCursor*) {
         // The description's tables take the place of query.tables: the stream names RIVERS there
         // and still fits a node on ROADS.
         s->query.has_query_info = true;
         s->query.query_tables = {u"roads"};
       },
       0},
      {"a condition only on the stream", u"ROADS", u"ROADS", u"SHAPE", u"SHAPE",
       [](DB_STREAM* s, Db2SpatialCursor*) { s->query.where = u"SPEED > 30"; }, -1},
      {"a condition only on the node", u"ROADS", u"ROADS", u"SHAPE", u"SHAPE",
       [](DB_STREAM*, Db2SpatialCursor* n) { n->where = u"SPEED > 30"; }, -1},
      {"conditions differing in a literal's case", u"ROADS", u"ROADS", u"SHAPE", u"SHAPE",
       [](DB_STREAM* s, Db2SpatialCursor* n) {
         // Conditions are compared as text with their case, because 'Main' and 'MAIN' select
         // different rows. Folding them like names would lend a cursor that answers another query.
         s->query.where = u"NAME = 'Main'";
         n->where = u"NAME = 'MAIN'";
       },
       -1},
      {"the same condition", u"ROADS", u"ROADS", u"SHAPE", u"SHAPE",
       [](DB_STREAM* s, Db2SpatialCursor* n) { s->query.where = n->where = u"SPEED > 30"; }, 0},
      {"read through a log file", u"ROADS", u"ROADS", u"SHAPE", u"SHAPE",
       [](DB_STREAM* s, Db2SpatialCursor*) { s->query.logfile_active = true; }, -1},
      {"both through a log file", u"ROADS", u"ROADS", u"SHAPE", u"SHAPE",
       [](DB_STREAM* s, Db2SpatialCursor* n) {
         // Both sides have to agree: a log file on the stream alone is a mismatch in the case
         // above, on both it is a fit.
         s->query.logfile_active = true;
         n->logfile_restricted = 1;
       },
       0},
      {"no envelope", u"ROADS", u"ROADS", u"SHAPE", u"SHAPE",
       [](DB_STREAM* s, Db2SpatialCursor*) { s->query.has_envelope = false; }, -1},
      {"another parameter kind", u"ROADS", u"ROADS", u"SHAPE", u"SHAPE",
       [](DB_STREAM* s, Db2SpatialCursor*) { s->query.params[1].kind = DB_CT_INTEGER; }, -1},
      {"another parameter count", u"ROADS", u"ROADS", u"SHAPE", u"SHAPE",
       [](DB_STREAM* s, Db2SpatialCursor*) { s->query.params.pop_back(); }, -1},
      {"XML columns", u"ROADS", u"ROADS", u"SHAPE", u"SHAPE",
       [](DB_STREAM* s, Db2SpatialCursor*) { s->query.xml_columns = 1; }, -1},
  };
  for (const MatchCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A second column, NAME, stands before the one under test, so the comparison has to go beyond
    // the first column.
    DB_STREAM* s = stream(7, c.stream_table, {u"NAME", c.stream_column});
    Db2SpatialCursor node;
    node.tables = {c.node_table};
    // The node starts as a copy of the stream's columns and parameters. The two then differ just
    // where the case says, and a -1 can't come from something else.
    node.columns = s->query.columns;
    vyr::core::wcopy(node.columns[1].name, DB_COLUMN_NAME_LEN, c.node_column);
    node.envelope = 1;
    node.params = s->query.params;
    // Applied after the node is complete, so that nothing set above overwrites the change.
    c.change(s, &node);
    EXPECT_EQ(vyr::db2::db_stream_spatial_cursor_matches(s, &node), c.expected);
  }
}

// The stream code's part, played by the test: the layer, its spatial reference, the
// filters and the re-execution.
struct StreamCalls {
  // The callbacks are plain functions without an object, so what they answer and count is static.
  // The layer is borrowed from the test, which has to set it before a restore and clear it before
  // its own layer goes out of scope.
  static inline QO_LAYER* layer = nullptr;
  static inline int filters_prepared = 0;
  static inline int resets = 0;
  static inline int32_t last_mode = 0;
  // Counts the call and reports success; the comma makes the return value 0, not the counter.
  static int filters(DB_STREAM*) { return ++filters_prepared, 0; }
  // Knows a single layer. Another id gives QO_LAYER_NOEXIST, so a restore that asked for the wrong
  // layer would fail visibly.
  static int layer_info(DB_STREAM*, int32_t id, QO_LAYER** out) {
    if (!layer || layer->layer_id != id) return QO_LAYER_NOEXIST;
    *out = layer;
    return 0;
  }
  // A fixed number that can be recognised later in the node's state.
  static int srid(DB_STREAM*, const QO_LAYER*, int32_t* out) { return *out = 4326, 0; }
  static int reset(DB_STREAM*, int32_t mode) { return ++resets, last_mode = mode, 0; }
  static const vyr::db2::Db2SpatialStreamCalls& calls() {
    // The functions stand in the order of the struct's members, and the static object lets the
    // cache hold the reference for as long as it likes.
    static const vyr::db2::Db2SpatialStreamCalls c{&filters, &layer_info, &srid, &reset};
    return c;
  }
};

TEST_F(Db2StatementCache, ACachedSpatialCursorIsLentReleasedAndLentAgain) {
  const int32_t before = cache().cursors_in_use;
  // The first stream's prepared query becomes the node of a new slot.
  DB_STREAM* a = stream(7, u"ROADS");
  // Remembered by address, to show below that the statement is handed on and neither copied nor
  // prepared anew.
  vyr::odbc::CliCursor* prepared = a->query.own.statement.get();
  Db2SpatialCursor* node = nullptr;
  // The cache is still empty, so the search finds nothing; that doesn't bar the stream, which is
  // cacheable right after.
  EXPECT_EQ(vyr::db2::db_stream_spatial_cursor_find(a, &node), -1);
  ASSERT_EQ(vyr::db2::db_stream_spatial_cursor_cacheable(a), 1);
  // The stream's own statement moves into the new node. From here on the stream must reach it
  // through db_stream_query_state, because query.own no longer has it.
  ASSERT_EQ(vyr::db2::db_stream_spatial_cursor_cache_add(a), 0);
  ASSERT_NE(a->query.cached, nullptr);
  EXPECT_EQ(a->query.cached, cache().slots[0].first.get());
  EXPECT_EQ(cache().slots[0].layer_id, 7);
  EXPECT_EQ(cache().slots_in_use, 1);
  EXPECT_EQ(cache().spatial_misses, 1);
  EXPECT_EQ(cache().cursors_in_use, before + 1);
  EXPECT_EQ(vyr::db2::db_stream_query_state(a).statement.get(), prepared) << "the node keeps the statement";
  EXPECT_EQ(a->query.own.statement, nullptr);
  // A second stream of the same query finds the node busy and runs on its own.
  DB_STREAM* b = stream(7, u"ROADS");
  // A busy node is a fit that can't be lent. The search says so by marking the stream not
  // cacheable, which makes the add below do nothing and still return 0.
  EXPECT_EQ(vyr::db2::db_stream_spatial_cursor_find(b, &node), -1);
  EXPECT_TRUE(b->query.not_cacheable);
  ASSERT_EQ(vyr::db2::db_stream_spatial_cursor_cache_add(b), 0);
  EXPECT_EQ(b->query.cached, nullptr);
  EXPECT_EQ(cache().spatial_misses, 1) << "no node added";
  // Released, the node keeps its statement for the next stream.
  vyr::db2::db_stream_stmt_state_release(a);
  EXPECT_EQ(a->query.cached, nullptr);
  EXPECT_EQ(cache().slots[0].first->in_use, 0);
  EXPECT_EQ(cache().slots[0].first->state.statement.get(), prepared);
  // A third finds and takes it: its envelope turned into the layer's plane and its
  // spatial reference, its parameters the node's, its shape read into its buffer.
  KxCoordRef* ref = nullptr;
  ASSERT_EQ(KxCoordRefCreate(&ref), 0);
  // Origin (-100, -200) with 10 units to a step. These numbers give the plane coordinates checked
  // after the restore.
  ASSERT_EQ(KxCoordRefSetOriginsUnits(ref, -100, -200, 10, 0, 1, 0, 1), 0);
  QO_LAYER layer{};
  layer.layer_id = 7;
  layer.coordref = ref;
  StreamCalls::layer = &layer;
  DB_STREAM* c = stream(7, u"roads", {u"NAME", u"SHAPE"});
  // Leaves SHAPE alone in the list, so the stream fits the first one's node; its table name in
  // lower case folds to the same name.
  c->query.columns.erase(c->query.columns.begin());
  c->query.shape_column = 1;
  c->query.envelope[0] = 1000, c->query.envelope[1] = 2000, c->query.envelope[2] = 3000, c->query.envelope[3] = 4000;
  // A value the stream brings itself, so the check after the restore can tell that the node's
  // parameters replaced it.
  c->query.params[0].value = {1, 2, 3};
  // The hit is counted by the search, on the node, on the slot and on the connection, before the
  // stream has taken the cursor.
  ASSERT_EQ(vyr::db2::db_stream_spatial_cursor_find(c, &node), 0);
  EXPECT_EQ(node, cache().slots[0].first.get());
  EXPECT_EQ(node->hits, 1);
  EXPECT_EQ(cache().slots[0].hits, 1);
  EXPECT_EQ(cache().spatial_hits, 1);
  int buffers[2] = {};
  const std::vector<void*> columns{&buffers[0], &buffers[1]};
  // Passes the callbacks for the stream code's part. The columns are the caller's fetch buffers,
  // from which the restore picks the shape's.
  ASSERT_EQ(vyr::db2::db_stream_spatial_cursor_restore(c, node, 3, columns, StreamCalls::calls()), 0);
  EXPECT_EQ(c->query.cached, node);
  EXPECT_EQ(node->in_use, 1);
  EXPECT_EQ(c->query.own.statement, nullptr) << "its own statement released";
  EXPECT_EQ(vyr::db2::db_stream_query_state(c).statement.get(), prepared);
  // shape_column is 1 and counts from zero, so the second buffer is the one.
  EXPECT_EQ(c->query.shape_buffer, &buffers[1]);
  EXPECT_TRUE(c->query.params[0].value.empty()) << "the node's parameters";
  // The envelope is divided by the units and shifted by the origin: 1000 / 10 - 100 = 0 and 2000 /
  // 10 - 200 = 0 for the lower corner, 3000 / 10 - 100 = 200 and 4000 / 10 - 200 = 200 for the
  // upper.
  EXPECT_EQ(node->state.plane_envelope[0], 0.0);
  EXPECT_EQ(node->state.plane_envelope[1], 0.0);
  EXPECT_EQ(node->state.plane_envelope[2], 200.0);
  EXPECT_EQ(node->state.plane_envelope[3], 200.0);
  EXPECT_EQ(node->state.srid, 4326);
  EXPECT_TRUE(node->state.fetch_changed);
  EXPECT_EQ(StreamCalls::resets, 1);
  // The mode given to the restore reaches the re-execution unchanged.
  EXPECT_EQ(StreamCalls::last_mode, 3);
  EXPECT_EQ(StreamCalls::filters_prepared, 0) << "no spatial filters to prepare";
  // Once on the node, a restore only executes again.
  ASSERT_EQ(vyr::db2::db_stream_spatial_cursor_restore(c, node, 4, columns, StreamCalls::calls()), 0);
  EXPECT_EQ(StreamCalls::resets, 2);
  // Another query shape on the layer appends a node to its slot.
  DB_STREAM* d = stream(7, u"ROADS", {u"SHAPE", u"NAME"});
  // The same columns in another order are another query: fetch buffers are tied to positions, so
  // the first node doesn't fit.
  EXPECT_EQ(vyr::db2::db_stream_spatial_cursor_find(d, &node), -1);
  ASSERT_EQ(vyr::db2::db_stream_spatial_cursor_cache_add(d), 0);
  // Nodes of one layer are chained through next. The slot count stays at 1 while the slot's
  // cursors and the connection's open statements grow.
  EXPECT_EQ(d->query.cached, cache().slots[0].first->next.get());
  EXPECT_EQ(cache().slots[0].cursors, 2);
  EXPECT_EQ(cache().slots_in_use, 1);
  EXPECT_EQ(cache().spatial_misses, 2);
  EXPECT_EQ(cache().cursors_in_use, before + 2);
  // At close the counters, the slot and each node's hits, then the named entries.
  vyr::db2::db_stream_stmt_state_release(c);
  vyr::db2::db_stream_stmt_state_release(d);
  // Started here, so the log holds the report at close and nothing of the calls before.
  capture_log();
  vyr::db2::db_cache_release_all(inst_);
  const std::string log = log_text();
  std::string expected_order[] = {
      "Maximum Number of Cursors         80\n", "Number of Cursors Used            2\n",
      "Spatial Cursor Cache Hits....... 1\n",  "Spatial Cursor Cache Misses..... 2\n",
      "Spatial Cursor Index [0] for Layer_id 7\n", "  Number of Active Cursors (2)\n\n",
      "Cursor Hits: 1\n",                      "Cursor Hits: 0\n",
      "Connection Cursors...\n"};
  // Moves past each line found, so a later line can't be matched by text that stands earlier. This
  // is what proves that the node with one hit is printed before the node with none.
  size_t at = 0;
  for (const std::string& text : expected_order) {
    // The log keeps one line end of a message.
    const std::string line = text.substr(0, text.find_last_not_of(" \n") + 1) + "\n";
    const size_t found = log.find(line, at);
    EXPECT_NE(found, std::string::npos) << "missing or out of order: " << line << "in:\n" << log;
    // After a missing line the position stays, so the remaining lines are still looked for and
    // reported on their own.
    if (found != std::string::npos) at = found + line.size();
  }
  EXPECT_TRUE(cache().slots.empty());
  KxCoordRefFree(ref);
  // The layer is a local of this test; the static pointer must not outlive it.
  StreamCalls::layer = nullptr;
}

TEST_F(Db2StatementCache, ALayerQueryBeyondTwoHundredLayersRunsUncachedAndCountsNoMiss) {
  // Each id gets a slot of its own, even with the same table name. The connection's limit is far
  // lower, but the add doesn't test it: that is up to db_stream_spatial_cursor_cacheable, which
  // callers have to ask before.
  for (int32_t id = 1; id <= 200; ++id) ASSERT_EQ(vyr::db2::db_stream_spatial_cursor_cache_add(stream(id, u"T")), 0);
  EXPECT_EQ(cache().slots_in_use, 200);
  EXPECT_EQ(cache().spatial_misses, 200);
  DB_STREAM* late = stream(201, u"T");
  // Running out of slots is no error. The stream is marked instead, and as no node was made,
  // neither the miss counter nor the statement's owner changes.
  ASSERT_EQ(vyr::db2::db_stream_spatial_cursor_cache_add(late), 0);
  EXPECT_EQ(late->query.cached, nullptr);
  EXPECT_TRUE(late->query.not_cacheable);
  EXPECT_NE(late->query.own.statement, nullptr) << "it keeps its own statement";
  EXPECT_EQ(cache().spatial_misses, 200);
  // The streams outlive this loop, but the nodes go when the instance closes, so each stream gives
  // its node back first.
  for (auto& s : streams_) vyr::db2::db_stream_stmt_state_release(s.get());
}

TEST_F(Db2StatementCache, AConnectionAtItsLimitMarksTheStreamNotCacheable) {
  DB_STREAM* a = stream(7, u"ROADS");
  ASSERT_EQ(vyr::db2::db_stream_spatial_cursor_cache_add(a), 0);
  vyr::db2::db_stream_stmt_state_release(a);
  // The count equal to the limit already means full; there is no room for one more.
  cache().max_cursors = cache().cursors_in_use;
  DB_STREAM* b = stream(7, u"ROADS");
  Db2SpatialCursor* node = nullptr;
  // The search still finds the free node; the stream just adds none of its own.
  EXPECT_EQ(vyr::db2::db_stream_spatial_cursor_find(b, &node), 0);
  // Found and marked at once: the stream may still take the free node, but if it doesn't, it must
  // not add one.
  EXPECT_TRUE(b->query.not_cacheable);
  EXPECT_EQ(vyr::db2::db_stream_spatial_cursor_cacheable(b), 0);
}

TEST_F(Db2StatementCache, TheReportNamesEachPreparedEntryAndEachRegistrationsLists) {
  scripted_db2().expect(kRegistryById);
  scripted_db2().binds({"7"});
  scripted_db2().next_execution();
  scripted_db2().binds({"8"});
  ASSERT_EQ(use_registry(7), 0);
  ASSERT_EQ(use_registry(8), 0);
  vyr::db2::Db2DeltaCursors* delta = nullptr;
  // The first request for a registration makes its entry; the test then fills in by hand what the
  // stream code would have counted.
  ASSERT_EQ(vyr::db2::db_cache_delta_cursors_get(inst_, 12, &delta), 0);
  delta->adds_prepared = delta->deletes_prepared = 1;
  delta->adds_hits = 3;
  delta->deletes_hits = 5;
  ASSERT_EQ(vyr::db2::db_cache_delta_cursors_get(inst_, 7, &delta), 0);
  // Only the deletes of registration 7 are prepared, so its report line has a D part and no A
  // part, unlike that of 12.
  delta->deletes_prepared = 1;
  delta->deletes_hits = 2;
  // A second pointer, so that the value read through it shows the entry made before and not a new
  // one with zero counts.
  vyr::db2::Db2DeltaCursors* again = nullptr;
  ASSERT_EQ(vyr::db2::db_cache_delta_cursors_get(inst_, 12, &again), 0);
  EXPECT_EQ(again->adds_hits, 3) << "one entry per registration";
  vyr::db2::Db2ArchiveCursors* archive = nullptr;
  ASSERT_EQ(vyr::db2::db_cache_archive_cursors_get(inst_, 21, &archive), 0);
  // A new archive entry starts with -1 as its value and with the flags asking for a prepare, so
  // its first use can't mistake it for a ready statement.
  EXPECT_EQ(archive->values[0], -1);
  EXPECT_EQ(archive->prepare[2], 1);
  ASSERT_EQ(vyr::db2::db_cache_archive_cursors_get(inst_, 22, &archive), 0);
  // Registration 22 is made and dropped again, to show that a freed entry leaves no line in the
  // report.
  vyr::db2::db_cache_archive_cursors_free(inst_, 22);
  ASSERT_EQ(vyr::db2::db_cache_archive_diff_lists_init(inst_), 0);
  // Leaves something in a list, so that the second init has something to clear.
  cache().diff[0].push_back(5);
  ASSERT_EQ(vyr::db2::db_cache_archive_diff_lists_init(inst_), 0);
  EXPECT_TRUE(cache().diff[0].empty()) << "emptied for every query";
  cache().cursors_in_use += 3;  // the delta statements the stream code would have counted
  capture_log();
  vyr::db2::db_cache_release_all(inst_);
  const std::string log = log_text();
  for (const char* line : {"Connection Cursors...\n", "Cached VYR.TABLE_REGISTRY (id) Query Hits: 2\n",
                           "Cached Versioned Delta and Spatial Tables Cursor Hits.\n\n",
                           "Table Reg [12]    A12: 3    D12: 5 Inserts\n\n", "Table Reg [7]    D7: 2 Inserts\n\n",
                           "Cached Non-versioned Archive Cursor Hits.\n\n", "Table Reg [21] \n\n"}) {
    // The log keeps one line end of a message.
    const std::string text(line);
    // The trailing blanks and line ends are cut and one line end is put back, to match how the log
    // stores a message.
    EXPECT_NE(log.find(text.substr(0, text.find_last_not_of(" \n") + 1) + "\n"), std::string::npos)
        << line << "in:\n" << log;
  }
  EXPECT_EQ(log.find("Table Reg [22]"), std::string::npos) << "dropped before";
  // The log file query was not used in this test, so its entry was not prepared.
  EXPECT_EQ(log.find("Cached Logfile Query Hits"), std::string::npos) << "unprepared entries print nothing";
  // The close subtracts what it frees: the registry statement, and one for each prepared delta
  // statement, two for 12 and one for 7. That is why three were added above; without them the
  // count would end below 0.
  EXPECT_EQ(cache().cursors_in_use, 0);
  EXPECT_TRUE(cache().delta.empty());
  EXPECT_TRUE(cache().archive.empty());
  EXPECT_FALSE(cache().diff_lists);
}

}  // namespace
