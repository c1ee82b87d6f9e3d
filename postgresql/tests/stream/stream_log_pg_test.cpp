// Layer queries with log files on a real server: a log file restricts the rows to its
// ids; an automatic log file attached at execution, or before it, collects the ids of
// fetched rows.
// A description from the describe cache defers the prepare to execution; rows of a
// statement without a layer pass the SRID filter of its pseudo layer.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine_db.h"
#include "connection/pg_db_stream.h"
#include "logfile/pg_log.h"
#include "stream/pg_metadata_row.h"
#include "stream/pg_stream.h"
#include "stream/pg_stream_query.h"
#include "connection/pg_text.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/common/desc_cache.h"
#include "vyr/server_config.h"
#include "vyr/shape/feature.h"

using namespace vyr::pg;
using namespace vyr::pg::testing;

namespace {

class StreamLog : public EngineDbTest<1> {
 protected:
  void SetUp() override {
    EngineDbTest<1>::SetUp();
    ASSERT_EQ(eq("CREATE TABLE editor1.parcels (objectid INTEGER NOT NULL, code INTEGER, label TEXT)"), "");
    ASSERT_EQ(eq("INSERT INTO editor1.parcels SELECT i, i * 10, 'p' || i FROM generate_series(1, 20) i"), "");
    ASSERT_EQ(q("INSERT INTO vyr.vyr_table_registry (database_name, owner, table_name, rowid_column, object_flags, "
                "registration_date) VALUES ('" + db_->name() + "', 'editor1', 'parcels', 'objectid', 3, 0)"),
              "");
    s_ = std::make_unique<Session>(db_->name(), "editor1", editor_password().c_str());
    ASSERT_TRUE(s_->ok());
    inst()->vyr_id = 61;
    inst()->open.system_tables = 1;
    inst()->open.config = &cfg_;
    ASSERT_EQ(DB_log_init(inst()), 0);
    DB_STREAM_OPTIONS options{};
    options.maxarraysize = 250;
    options.attrbufsize = 64000;
    ASSERT_EQ(DB_stream_init(&stream_, inst(), nullptr, &options), 0);
  }
  void TearDown() override {
    if (stream_) {
      DB_stream_free(stream_);
      stream_->~DB_STREAM();
      std::free(stream_);
    }
    if (s_ && s_->get()) DB_log_end(s_->get());
    s_.reset();
    EngineDbTest<1>::TearDown();
  }
  DB_INSTANCE* inst() { return s_->get(); }
  std::string eq(const std::string& sql) {
    return admin_exec(sql, db_->name() + " user=editor1 password=" + editor_password());
  }
  static DB_LOGFILE_INFO record(const char16_t* name) {
    DB_LOGFILE_INFO r{};
    wcopy(r.name, DB_LOG_NAME_LEN, name);
    wcopy(r.table_name, DB_LOG_TABLE_LEN, u"editor1.parcels");
    r.flags = DB_LOG_ROWID;
    return r;
  }
  int query(const char16_t* where, const DB_LOGFILE_INFO* log) {
    const VYRWCHAR* tables[] = {u"editor1.parcels"};
    const VYRWCHAR* cols[] = {u"objectid", u"code"};
    DB_QUERYINFO info{};
    info.table_count = 1, info.tables = tables, info.column_count = 2, info.columns = cols;
    info.where = where;
    info.postfix = u"ORDER BY objectid";
    return DB_stream_init_query_layer(stream_, &info, nullptr, log, nullptr);
  }
  // "objectid:row id" of every fetched row.
  std::vector<std::string> fetch_all(int32_t add_to_log = 0) {
    std::vector<std::string> out;
    int32_t id = 0, code = 0;
    void* values[2] = {&id, &code};
    int16_t ind[2];
    int64_t row_id = 0;
    int rc;
    while ((rc = DB_stream_fetch_row(stream_, add_to_log, values, ind, nullptr, &row_id)) == 0)
      out.push_back(std::to_string(id) + ":" + std::to_string(row_id));
    EXPECT_EQ(rc, -4);
    return out;
  }

  DB_SERVER_CONFIG cfg_{};
  std::unique_ptr<Session> s_;
  DB_STREAM* stream_ = nullptr;
};

TEST_F(StreamLog, LogFileRestrictsTheRowsWithAndWithoutAWhereClause) {
  DB_LOGFILE_INFO w = record(u"sel");
  int32_t fd = 0;
  ASSERT_EQ(DB_log_open(inst(), &w, 3, &fd), 0);
  int64_t ids[] = {2, 5, 9, 17};
  ASSERT_EQ(DB_log_add_id_list(inst(), fd, ids, 4), 0);
  ASSERT_EQ(DB_log_close(inst(), fd), 0);
  DB_LOGFILE_INFO r = record(u"sel");
  ASSERT_EQ(DB_log_open(inst(), &r, 0, &fd), 0);
  struct {
    const char16_t* where;
    std::vector<std::string> rows;
  } cases[] = {{nullptr, {"2:0", "5:0", "9:0", "17:0"}}, {u"code > 50", {"9:0", "17:0"}}};
  for (const auto& c : cases) {
    ASSERT_EQ(query(c.where, &r), 0);
    ASSERT_EQ(DB_stream_execute_query(stream_, 0, 0, nullptr, nullptr), 0);
    EXPECT_EQ(fetch_all(), c.rows);
    ASSERT_EQ(DB_stream_close(stream_, 0, 0), 0);
  }
  DB_log_close(inst(), fd);
}

TEST_F(StreamLog, AutomaticLogFileCollectsTheIdsOfFetchedRows) {
  DB_LOGFILE_INFO w = record(u"picked");
  int32_t fd = 0;
  ASSERT_EQ(DB_log_open(inst(), &w, 3, &fd), 0);
  // The select list lacks the row-id column: it is added as a hidden column.
  const VYRWCHAR* tables[] = {u"editor1.parcels"};
  const VYRWCHAR* cols[] = {u"code"};
  DB_QUERYINFO info{};
  info.table_count = 1, info.tables = tables, info.column_count = 1, info.columns = cols;
  info.where = u"code <= 40";
  ASSERT_EQ(DB_stream_init_query_layer(stream_, &info, nullptr, nullptr, nullptr), 0);
  int16_t n = 0;
  ASSERT_EQ(DB_stream_describe_sql(stream_, nullptr, &n, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(n, 1);
  ASSERT_EQ(DB_stream_execute_query(stream_, fd, 0, nullptr, nullptr), 0);
  int32_t code = 0;
  void* values[1] = {&code};
  int16_t ind[1];
  int64_t row_id = 0;
  std::vector<int64_t> got;
  int rc;
  while ((rc = DB_stream_fetch_row(stream_, 1, values, ind, nullptr, &row_id)) == 0) {
    EXPECT_EQ(row_id * 10, code) << "the row id is the row's objectid";
    got.push_back(row_id);
  }
  EXPECT_EQ(rc, -4);
  EXPECT_EQ(got.size(), 4u);
  ASSERT_EQ(DB_log_close(inst(), fd), 0);
  DB_LOGFILE_INFO c = record(u"picked");
  int64_t count = 0;
  ASSERT_EQ(DB_log_count(inst(), &c, &count), 0);
  EXPECT_EQ(count, 4);
  // Executed again without a log file: the same rows, the hidden column still there.
  ASSERT_EQ(DB_stream_execute_query(stream_, 0, 0, nullptr, nullptr), 0);
  got.clear();
  while (DB_stream_fetch_row(stream_, 0, values, ind, nullptr, &row_id) == 0) got.push_back(row_id);
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<int64_t>{1, 2, 3, 4}));
}

// Attached before the execution: another table's log file is refused and leaves logging
// off; the query's own takes the ids of the rows fetched by the execution that names it.
TEST_F(StreamLog, LogFileAttachedBeforeTheExecutionIsCheckedThere) {
  ASSERT_EQ(eq("CREATE TABLE editor1.roads (objectid INTEGER NOT NULL, code INTEGER)"), "");
  ASSERT_EQ(q("INSERT INTO vyr.vyr_table_registry (database_name, owner, table_name, rowid_column, object_flags, "
              "registration_date) VALUES ('" + db_->name() + "', 'editor1', 'roads', 'objectid', 3, 0)"),
            "");
  DB_LOGFILE_INFO other = record(u"elsewhere");
  wcopy(other.table_name, DB_LOG_TABLE_LEN, u"editor1.roads");
  int32_t other_fd = 0, fd = 0;
  ASSERT_EQ(DB_log_open(inst(), &other, 3, &other_fd), 0);
  DB_LOGFILE_INFO w = record(u"early");
  ASSERT_EQ(DB_log_open(inst(), &w, 3, &fd), 0);
  EXPECT_EQ(DB_stream_set_auto_log(stream_, fd), QO_OPERATION_NOT_AVAILABLE) << "no layer query yet";

  const VYRWCHAR* tables[] = {u"editor1.parcels"};
  const VYRWCHAR* cols[] = {u"code"};
  DB_QUERYINFO info{};
  info.table_count = 1, info.tables = tables, info.column_count = 1, info.columns = cols;
  info.where = u"code <= 30";
  ASSERT_EQ(DB_stream_init_query_layer(stream_, &info, nullptr, nullptr, nullptr), 0);
  int16_t n = 0;
  ASSERT_EQ(DB_stream_describe_sql(stream_, nullptr, &n, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(DB_stream_set_auto_log(stream_, other_fd), QO_WRONG_LAYER_OR_TABLE);
  EXPECT_FALSE(db_stream_query_get(stream_, false)->log_attached);
  ASSERT_EQ(DB_stream_set_auto_log(stream_, fd), 0);
  ASSERT_EQ(DB_stream_execute_query(stream_, fd, 0, nullptr, nullptr), 0);
  int32_t code = 0;
  void* values[1] = {&code};
  int16_t ind[1];
  int64_t row_id = 0;
  std::vector<int64_t> got;
  while (DB_stream_fetch_row(stream_, 1, values, ind, nullptr, &row_id) == 0) got.push_back(row_id);
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<int64_t>{1, 2, 3}));
  ASSERT_EQ(DB_log_close(inst(), fd), 0);
  ASSERT_EQ(DB_log_close(inst(), other_fd), 0);
  int64_t count = -1;
  DB_LOGFILE_INFO c = record(u"early");
  ASSERT_EQ(DB_log_count(inst(), &c, &count), 0);
  EXPECT_EQ(count, 3);
  DB_LOGFILE_INFO o = record(u"elsewhere");
  wcopy(o.table_name, DB_LOG_TABLE_LEN, u"editor1.roads");
  count = -1;
  ASSERT_EQ(DB_log_count(inst(), &o, &count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(DB_stream_set_auto_log(nullptr, fd), QO_INVALID_POINTER);
}

// SQL text takes an automatic log file too: it is not written again, so the ids come
// from a column its select list holds (the log file's own column, or the row-id
// column); a log file keyed by a column the text lacks fails the fetch (-38). Attached
// before the execution, the log file's table becomes the stream's, and another table's
// log file is refused then (-24), leaving logging off.
TEST_F(StreamLog, SqlTextLogsTheIdsOfFetchedRows) {
  ASSERT_EQ(eq("CREATE TABLE editor1.roads (objectid INTEGER NOT NULL, code INTEGER)"), "");
  ASSERT_EQ(q("INSERT INTO vyr.vyr_table_registry (database_name, owner, table_name, rowid_column, object_flags, "
              "registration_date) VALUES ('" + db_->name() + "', 'editor1', 'roads', 'objectid', 3, 0)"),
            "");
  // The log file's table is looked for among the layers: the server's layer cache.
  cfg_.layer_cache_size = 10;
  ASSERT_EQ(DB_instance_init(inst(), &cfg_), 0);
  struct Case {
    const char* name;
    const char16_t* sql;
    int32_t flags;
    const char16_t* column;  // the log file's own column
    bool attach_first;       // DB_stream_set_auto_log before the execution
    int fetch_rc;            // of the first fetch
    std::vector<int64_t> row_ids;
    int64_t logged;
  };
  const Case cases[] = {
      {"row-id column selected", u"SELECT objectid, code FROM editor1.parcels WHERE code <= 40 ORDER BY objectid",
       DB_LOG_ROWID, nullptr, false, 0, {1, 2, 3, 4}, 4},
      {"attached first", u"SELECT objectid, code FROM editor1.parcels WHERE code <= 20 ORDER BY objectid",
       DB_LOG_ROWID, nullptr, true, 0, {1, 2}, 2},
      {"the log file's own column", u"SELECT objectid, code FROM editor1.parcels WHERE objectid <= 3 ORDER BY objectid",
       DB_LOG_USER_COLUMN, u"code", false, 0, {10, 20, 30}, 3},
      {"its own column not selected", u"SELECT objectid, objectid + 1 AS other FROM editor1.parcels ORDER BY objectid",
       DB_LOG_USER_COLUMN, u"code", false, QO_COLUMN_NOEXIST, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DB_LOGFILE_INFO w = record(u"picked");
    w.flags = c.flags;
    if (c.column) wcopy(w.column_name, DB_LOG_COLUMN_LEN, c.column);
    int32_t fd = 0;
    ASSERT_EQ(DB_log_open(inst(), &w, 3, &fd), 0);
    ASSERT_EQ(DB_stream_prepare_sql(stream_, c.sql, 0), 0);
    int16_t n = 0;
    ASSERT_EQ(DB_stream_describe_sql(stream_, nullptr, &n, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(n, 2) << "no column added to the text's";
    if (c.attach_first) {
      DB_LOGFILE_INFO other = record(u"elsewhere");
      wcopy(other.table_name, DB_LOG_TABLE_LEN, u"editor1.roads");
      int32_t other_fd = 0;
      ASSERT_EQ(DB_log_open(inst(), &other, 3, &other_fd), 0);
      ASSERT_EQ(DB_stream_set_auto_log(stream_, fd), 0);
      EXPECT_EQ(vyr::core::narrow(stream_->rec.table), "parcels");
      db_stream_query_get(stream_, false)->log_attached = false;
      EXPECT_EQ(DB_stream_set_auto_log(stream_, other_fd), QO_WRONG_LAYER_OR_TABLE);
      EXPECT_FALSE(db_stream_query_get(stream_, false)->log_attached);
      EXPECT_EQ(vyr::core::narrow(stream_->rec.table), "parcels") << "the stream's table stays";
      ASSERT_EQ(DB_stream_set_auto_log(stream_, fd), 0);
      ASSERT_EQ(DB_log_close(inst(), other_fd), 0);
    }
    ASSERT_EQ(DB_stream_execute_query(stream_, fd, 0, nullptr, nullptr), 0);
    int32_t first = 0, second = 0;
    void* values[2] = {&first, &second};
    int16_t ind[2];
    int64_t row_id = 0;
    std::vector<int64_t> got;
    int rc;
    while ((rc = DB_stream_fetch_row(stream_, 1, values, ind, nullptr, &row_id)) == 0) got.push_back(row_id);
    EXPECT_EQ(rc, c.fetch_rc ? c.fetch_rc : QO_NO_MORE_ROWS);
    EXPECT_EQ(got, c.row_ids);
    ASSERT_EQ(DB_stream_close(stream_, 0, 0), 0);
    ASSERT_EQ(DB_log_close(inst(), fd), 0);
    DB_LOGFILE_INFO r = record(u"picked");
    int64_t count = -1;
    ASSERT_EQ(DB_log_count(inst(), &r, &count), 0);
    EXPECT_EQ(count, c.logged);
    ASSERT_EQ(DB_log_delete(inst(), u"picked"), 0);
  }
  // A statement without a select list has no rows to log.
  ASSERT_EQ(DB_stream_prepare_sql(stream_, u"UPDATE editor1.parcels SET code = code WHERE objectid = 0", 0), 0);
  DB_LOGFILE_INFO w = record(u"picked");
  int32_t fd = 0;
  ASSERT_EQ(DB_log_open(inst(), &w, 3, &fd), 0);
  EXPECT_EQ(DB_stream_execute_query(stream_, fd, 0, nullptr, nullptr), QO_OPERATION_NOT_AVAILABLE);
  ASSERT_EQ(DB_log_close(inst(), fd), 0);
}

TEST_F(StreamLog, CachedDescriptionDefersThePrepareToExecution) {
  ASSERT_EQ(query(u"objectid < 4", nullptr), 0);
  // What the describe cache keeps for this select list: the row id noted on objectid.
  DB_COLUMN_DEF cols[2] = {};
  wcopy(cols[0].name, DB_COLUMN_NAME_LEN, u"objectid");
  cols[0].type = PG_CT_INTEGER, cols[0].size = 4, cols[0].rowid_kind = 2;
  wcopy(cols[1].name, DB_COLUMN_NAME_LEN, u"code");
  cols[1].type = PG_CT_INTEGER, cols[1].size = 4, cols[1].rowid_kind = 3;
  int32_t types[2] = {23, 23}, sizes[2] = {4, 4};
  DESC_CACHE_ENTRY e{};
  e.described_count = 2, e.columns = cols, e.bind_types = types, e.bind_sizes = sizes;
  e.rowid_column = 0, e.shape_column = -1, e.raster_column = -1;
  stream_->common.desc_entry = &e;
  db_stream_query_get(stream_, false)->cache_deferred = true;
  int16_t n = 0;
  DB_COLUMN_DEF* defs = nullptr;
  ASSERT_EQ(DB_stream_describe_sql(stream_, nullptr, &n, &defs, nullptr, nullptr), 0);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(defs[0].type, PG_CT_INT64) << "a row-id column is reported as a 64-bit integer";
  EXPECT_EQ(db_stream_query_get(stream_, false)->rowid_pos, 0);
  std::free(defs);
  ASSERT_EQ(DB_stream_execute_query(stream_, 0, 0, nullptr, nullptr), 0);
  int64_t id = 0;
  int32_t code = 0;
  void* values[2] = {&id, &code};
  int16_t ind[2];
  int64_t row_id = 0;
  std::vector<std::string> got;
  while (DB_stream_fetch_row(stream_, 0, values, ind, nullptr, &row_id) == 0)
    got.push_back(std::to_string(id) + "/" + std::to_string(code) + "/" + std::to_string(row_id));
  EXPECT_EQ(got, (std::vector<std::string>{"1/10/1", "2/20/2", "3/30/3"}));
  stream_->common.desc_entry = nullptr;
}

TEST_F(StreamLog, PseudoLayerRowsPassItsSridFilter) {
  ASSERT_EQ(eq("CREATE TABLE editor1.pts (id integer, shape public.geometry)"), "");
  ASSERT_EQ(eq("INSERT INTO editor1.pts VALUES (1, public.ST_SetSRID(public.ST_MakePoint(1, 2), 4326)), "
               "(2, public.ST_MakePoint(3, 4)), (3, NULL), (4, public.ST_SetSRID(public.ST_MakePoint(5, 6), 3857))"),
            "");
  struct {
    int32_t filter;
    std::vector<int32_t> ids;
  } cases[] = {{-1, {1, 2, 3, 4}}, {4326, {1, 3}}, {0, {2, 3}}, {3857, {3, 4}}};
  for (const auto& c : cases) {
    ASSERT_EQ(DB_stream_prepare_sql(stream_, u"SELECT id, shape FROM editor1.pts ORDER BY id", 0), 0);
    int16_t n = 0;
    ASSERT_EQ(DB_stream_describe_sql(stream_, nullptr, &n, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(n, 2);
    ASSERT_NE(stream_->common.layer, nullptr);
    EXPECT_EQ(stream_->common.layer->layer_id, -1) << "a pseudo layer";
    db_stream_query_get(stream_, false)->srid_filter = c.filter;
    int32_t id = 0;
    COMPRESSED_FEATURE shape{};
    void* values[2] = {&id, &shape};
    int16_t ind[2];
    // The caller's shape buffer becomes the stream's shape record, still the caller's.
    ASSERT_EQ(DB_stream_execute_query(stream_, 0, 0, nullptr, values), 0);
    std::vector<int32_t> got;
    int rc;
    while ((rc = DB_stream_fetch_row(stream_, 0, values, ind, nullptr, nullptr)) == 0) got.push_back(id);
    EXPECT_EQ(rc, -4);
    EXPECT_EQ(got, c.ids) << "filter " << c.filter;
    ASSERT_EQ(DB_stream_close(stream_, 0, 0), 0);
    MUB_comp_feature_free(&shape);
  }
}

// A caller's shape buffer lent to a query stays the caller's whatever the operation
// mode: the stream's close leaves it and its points for the caller to free.
TEST_F(StreamLog, ALentShapeBufferStaysTheCallersInEveryOperationMode) {
  ASSERT_EQ(eq("CREATE TABLE editor1.pts (id integer, shape public.geometry)"), "");
  ASSERT_EQ(eq("INSERT INTO editor1.pts VALUES (1, public.ST_MakePoint(1, 2)), (2, public.ST_MakePoint(3, 4))"), "");
  for (int32_t mode : {0, 1, 2, 3}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(DB_stream_prepare_sql(stream_, u"SELECT id, shape FROM editor1.pts ORDER BY id", 0), 0);
    int16_t n = 0;
    ASSERT_EQ(DB_stream_describe_sql(stream_, nullptr, &n, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(n, 2);
    ASSERT_EQ(DB_stream_set_operation_mode(stream_, mode), 0);
    int32_t id = 0;
    auto* shape = static_cast<COMPRESSED_FEATURE*>(std::calloc(1, sizeof(COMPRESSED_FEATURE)));
    ASSERT_NE(shape, nullptr);
    void* values[2] = {&id, shape};
    int16_t ind[2];
    ASSERT_EQ(DB_stream_execute_query(stream_, 0, 0, nullptr, values), 0);
    int rows = 0;
    while (DB_stream_fetch_row(stream_, 0, values, ind, nullptr, nullptr) == 0) ++rows;
    EXPECT_EQ(rows, 2);
    EXPECT_NE(shape->data, nullptr) << "the last row's points";
    ASSERT_EQ(DB_stream_close(stream_, 0, 0), 0);
    EXPECT_EQ(stream_->rec.shape, nullptr);
    MUB_comp_feature_free(shape);
    std::free(shape);
  }
}

TEST_F(StreamLog, UnknownTypesEmptyBlobsAndTwoShapesOfAPseudoLayer) {
  // A type the statement layer does not map is described as 99 and cannot be fetched.
  ASSERT_EQ(DB_stream_prepare_sql(stream_, u"SELECT '(1,2)'::point AS spot, ''::bytea AS empty", 0), 0);
  int16_t n = 0;
  DB_COLUMN_DEF* defs = nullptr;
  ASSERT_EQ(DB_stream_describe_sql(stream_, nullptr, &n, &defs, nullptr, nullptr), 0);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(defs[0].type, 99);
  EXPECT_EQ(defs[1].type, PG_CT_BLOB);
  std::free(defs);
  ASSERT_EQ(DB_stream_execute_query(stream_, 0, 0, nullptr, nullptr), 0);
  int64_t dummy = 0;
  uint8_t bytes[16];
  DB_BLOB_VALUE blob{0, sizeof bytes, bytes};
  void* values[2] = {&dummy, &blob};
  int16_t ind[2];
  EXPECT_EQ(DB_stream_fetch_row(stream_, 0, values, ind, nullptr, nullptr), -55);
  // Without the unknown column, the empty binary value is reported as NULL.
  ASSERT_EQ(DB_stream_prepare_sql(stream_, u"SELECT ''::bytea AS empty, '\\x0102'::bytea AS two", 0), 0);
  ASSERT_EQ(DB_stream_describe_sql(stream_, nullptr, &n, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(DB_stream_execute_query(stream_, 0, 0, nullptr, nullptr), 0);
  uint8_t more[16];
  DB_BLOB_VALUE two{0, sizeof more, more};
  void* blobs[2] = {&blob, &two};
  ASSERT_EQ(DB_stream_fetch_row(stream_, 0, blobs, ind, nullptr, nullptr), 0);
  EXPECT_EQ(ind[0], DB_IND_NULL);
  EXPECT_EQ(ind[1], DB_IND_VALUE);
  EXPECT_EQ(two.length, 2);

  // Two shape columns on a statement without a layer: which one is the layer's is unknown.
  ASSERT_EQ(eq("CREATE TABLE editor1.twin (a public.geometry, b public.geometry)"), "");
  ASSERT_EQ(DB_stream_close(stream_, 0, 0), 0);
  ASSERT_EQ(DB_stream_prepare_sql(stream_, u"SELECT a, b FROM editor1.twin", 0), 0);
  ASSERT_EQ(DB_stream_describe_sql(stream_, nullptr, &n, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(DB_stream_execute_query(stream_, 0, 0, nullptr, nullptr), -133);
}

TEST_F(StreamLog, MetadataRowsBecomeRecords) {
  // Local time in a zone with daylight saving; NULL texts stay empty after a full row.
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  DBCursor cur;
  ASSERT_EQ(cur.prepare(inst(), nullptr,
                        u"SELECT * FROM (VALUES (1, 'roads', 'gisdb', 'editor1', 4, 'cls', 'prop', 'val', 'about', "
                        u"'2026-07-01 12:00:00'::timestamp), (2, 'parcels', NULL, 'gis', 5, NULL, NULL, NULL, NULL, "
                        u"'2040-01-15 08:30:00'::timestamp)) v ORDER BY 1"),
            0);
  ASSERT_EQ(cur.execute(), 0);
  DB_METADATA_RECORD rec;
  db_metadata_read_row(cur, &rec);
  EXPECT_EQ(rec.record_id, 1);
  EXPECT_TRUE(std::u16string(rec.description) == u"about");
  EXPECT_EQ(rec.creation_date, 1782900000) << "12:00 summer time in Berlin is 10:00 UTC";
  ASSERT_EQ(cur.fetch(), 0);
  db_metadata_read_row(cur, &rec);
  EXPECT_EQ(rec.record_id, 2);
  EXPECT_EQ(rec.object_type, 5);
  EXPECT_TRUE(std::u16string(rec.object_name) == u"parcels");
  EXPECT_TRUE(std::u16string(rec.object_owner) == u"gis");
  for (const VYRWCHAR* t : {rec.object_database, rec.class_name, rec.property, rec.prop_value, rec.description})
    EXPECT_EQ(t[0], 0) << "not the previous row's text";
  EXPECT_EQ(rec.creation_date, 2210225400) << "after 2038, winter time";
  unsetenv("TZ");
  tzset();
}

}  // namespace
