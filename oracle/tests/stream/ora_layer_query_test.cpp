// A layer query's set-up over the scripted Oracle client: its refusals, the SELECT of a
// plain read as a golden with the log file, keyset and client fragments, and the retry
// through the feature-table join when the first prepare does not know a column.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "catalog/ora_object_names.h"
#include "logfile/ora_log.h"
#include "stream/ora_layer_query.h"
#include "stream/ora_long_columns.h"
#include "stream/ora_stream.h"
#include "stream/ora_stream_fetch.h"
#include "stream/ora_select_layout.h"
#include "vyr/backend/stream_query.h"
#include "vyr/backend/xml.h"
#include "vyr/backend_api.h"
#include "vyr/common/backend.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/raster_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/raster_records.h"
#include "vyr/reginfo.h"
#include "vyr/server_config.h"

namespace vyr::ora {
vyr::common::BackendServices* services();
}

namespace ora_layer_query_test {

using namespace vyr::ora;
using vyr::ora::testing::OraInstanceTest;

class OraLayerQueryTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.current_user = u"SCOTT";
    inst.admin_schema = u"VYR";
    DB_STREAM_OPTIONS options{};
    options.maxarraysize = 10;
    const DB_STREAM_CALLER caller{u"SCOTT", "1_1"};
    ASSERT_EQ(DB_stream_init(&stream, &inst, &caller, &options), 0);
    layer.layer_id = 7;
    layer.eflags = 0x1000000;  // binary storage: shapes in F7
    layer.privileges = QO_PRIV_SELECT;
    vyr::core::wcopy(layer.owner, QO_LAYER_NAME_LEN, u"SCOTT");
    vyr::core::wcopy(layer.table_name, QO_LAYER_TABLE_LEN, u"ROADS");
    vyr::core::wcopy(layer.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
    query.table_count = 1;
    query.tables = tables;
    query.column_count = 2;
    query.columns = columns;
    query.where = u"where NAME = ? ORDER BY NAME";
  }
  void TearDown() override {
    stream->common.layer = nullptr;  // the test's record
    DB_stream_free(stream);
    std::free(stream);
    OraInstanceTest::TearDown();
  }
  DB_STREAM* stream = nullptr;
  QO_LAYER layer{};
  const VYRWCHAR* tables[1] = {u"SCOTT.ROADS"};
  const VYRWCHAR* columns[2] = {u"ROADS.NAME", u"SHAPE.NUMOFPTS"};
  DB_QUERYINFO query{};
};

TEST_F(OraLayerQueryTest, Refusals) {
  EXPECT_EQ(DB_stream_init_query_layer(stream, nullptr, nullptr, nullptr, &layer), QO_NO_QUERY_INFO);
  DB_STATE_SELECT versioned{};
  versioned.filter_type = 2;
  EXPECT_EQ(DB_stream_init_query_layer(stream, &query, &versioned, nullptr, &layer), QO_OPERATION_NOT_AVAILABLE);

  QO_LAYER unreadable = layer;
  unreadable.privileges = QO_PRIV_UPDATE;
  EXPECT_EQ(DB_stream_init_query_layer(stream, &query, nullptr, nullptr, &unreadable), QO_NO_PERMISSIONS);
  stream->common.layer = nullptr;

  QO_LAYER elsewhere = layer;
  vyr::core::wcopy(elsewhere.table_name, QO_LAYER_TABLE_LEN, u"RIVERS");
  EXPECT_EQ(DB_stream_init_query_layer(stream, &query, nullptr, nullptr, &elsewhere), QO_WRONG_LAYER_OR_TABLE);
  stream->common.layer = nullptr;

  struct Log {
    const char16_t* table;
    int32_t flags, layer_id;
    int rc;
  } logs[] = {{u"SCOTT.RIVERS", 0, 7, QO_WRONG_LAYER_OR_TABLE}, {u"ROADS", 0x4, 8, QO_MULTIPLE_SPATIAL_COLUMNS}};
  for (const Log& c : logs) {
    DB_LOGFILE_INFO log{};
    vyr::core::wcopy(log.table_name, DB_LOG_TABLE_LEN, c.table);
    log.flags = c.flags;
    log.layer_id = c.layer_id;
    EXPECT_EQ(DB_stream_init_query_layer(stream, &query, nullptr, &log, &layer), c.rc);
    stream->common.layer = nullptr;
  }

  // Client fragments that would reach past the engine's parentheses: nothing is sent.
  const char16_t* bad[] = {u"1=1) OR (1=1", u"a = 1; DELETE FROM ROADS"};
  for (const char16_t* where : bad) {
    query.where = where;
    EXPECT_EQ(DB_stream_init_query_layer(stream, &query, nullptr, nullptr, &layer), QO_SQL_SYNTAX_ERROR);
    stream->common.layer = nullptr;
  }
  EXPECT_EQ(script.statements(), "");
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraLayerQueryTest, PlainReadWithLogFileKeysetAndFeatureJoinRetry) {
  DB_LOGFILE_INFO log{};
  vyr::core::wcopy(log.table_name, DB_LOG_TABLE_LEN, u"ROADS");
  vyr::core::wcopy(log.data_owner, DB_LOG_PART_LEN, u"VYR");
  vyr::core::wcopy(log.data_table, DB_LOG_PART_LEN, u"LOG_DATA_3");
  vyr::core::wcopy(log.reginfo.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  DB_KEYSET_RESTRICTION keyset{12, u"KEY_ID", u"SCOTT.ROADS", u"ROADS.CODE"};
  query.keyset = &keyset;
  // Before the connection makes its keyset table a keyset restricts nothing: refused unsent.
  EXPECT_EQ(DB_stream_init_query_layer(stream, &query, nullptr, &log, &layer), QO_NO_KEYSET_TABLE);
  EXPECT_EQ(script.statements(), "");
  stream->common.layer = nullptr;
  inst.keyset_table = db_make_keyset_table_name(&inst, u"SCOTT");
  const std::string head =
      "SELECT ROADS.NAME, SHAPE.NUMOFPTS FROM (SELECT DISTINCT vyr_row_id FROM VYR.LOG_DATA_3 WHERE "
      "VYR.LOG_DATA_3.logfile_data_id = :lf_data_id ) LF_, (SELECT DISTINCT KEY_ID FROM ";
  const std::string conditions =
      " WHERE (NAME = :i1) AND (LF_.vyr_row_id = SCOTT.ROADS.OBJECTID) AND (KS.KEY_ID = ROADS.CODE)";
  // SHAPE.NUMOFPTS names the feature table by its alias: the first text does not know it.
  std::string keysets;
  {
    const std::u16string k = db_make_keyset_table_name(&inst, nullptr);
    keysets = vyr::core::utf16_to_utf8(k);
  }
  const std::string first =
      head + keysets + " WHERE keyset_id = :keyset_id) KS,SCOTT.ROADS" + conditions + " ORDER BY NAME";
  const std::string joined = head + keysets + " WHERE keyset_id = :keyset_id) KS,SCOTT.ROADS, SCOTT.F7 SHAPE" +
                             conditions + " AND SHAPE.FID(+) = SCOTT.ROADS.SHAPE ORDER BY NAME";
  // Oracle names the unknown column at the prepare, or at the describe.
  for (bool at_prepare : {true, false}) {
    SCOPED_TRACE(at_prepare);
    script.expect(first.c_str());
    if (at_prepare)
      script.fail_prepare(904, "ORA-00904: \"SHAPE\".\"NUMOFPTS\": invalid identifier");
    else
      script.fail(904, "ORA-00904: \"SHAPE\".\"NUMOFPTS\": invalid identifier");
    script.expect(joined.c_str());
    script.column("NAME", SQLT_CHR, 40);
    script.column("NUMOFPTS", SQLT_NUM, 22, 9, 0);
    ASSERT_EQ(DB_stream_init_query_layer(stream, &query, nullptr, &log, &layer), 0);
    EXPECT_EQ(stream->fetch.feature_table_joined, 1);
    EXPECT_EQ(stream->common.xerr.code, 0);
    EXPECT_EQ(vyr::core::utf16_to_utf8(vyr::core::wstr(stream->query.spatial_column)), "SHAPE");
    DB_stream_close(stream, 0, 0);
    stream->common.layer = nullptr;
  }
  EXPECT_EQ(script.faults(), "");
}

// Without a layer from the server, a column the first prepare does not know may be the
// feature table's: the first of the query's tables that is a layer becomes the stream's,
// and the statement is built again with its feature table joined.
TEST_F(OraLayerQueryTest, AnUnknownColumnFindsTheLayerAmongTheTables) {
  inst.common.backend = services();
  inst.common.hooks.layer_stamp_hook = [](void*, int32_t) -> int64_t { return 1; };
  ASSERT_EQ(db_layer_cache_init(&inst, 50), 0);
  QO_LAYER* cached = nullptr;
  ASSERT_EQ(db_layer_cache_store(&inst, nullptr, &layer, &cached, LAYER_STORE_ADD), 0);
  query.where = nullptr;
  const std::string first = "SELECT ROADS.NAME, SHAPE.NUMOFPTS FROM SCOTT.ROADS";
  script.expect(first.c_str());
  script.fail(904, "ORA-00904: \"SHAPE\".\"NUMOFPTS\": invalid identifier");
  script.expect("SELECT ROADS.NAME, SHAPE.NUMOFPTS FROM SCOTT.ROADS, SCOTT.F7 SHAPE WHERE SHAPE.FID(+) = "
                "SCOTT.ROADS.SHAPE");
  script.column("NAME", SQLT_CHR, 40);
  script.column("NUMOFPTS", SQLT_NUM, 22, 9, 0);
  ASSERT_EQ(DB_stream_init_query_layer(stream, &query, nullptr, nullptr, nullptr), 0) << script.faults();
  EXPECT_EQ(stream->fetch.feature_table_joined, 1);
  ASSERT_NE(stream->common.layer, nullptr);
  EXPECT_EQ(stream->common.layer->layer_id, 7);
  DB_stream_close(stream, 0, 0);
  stream->common.layer = nullptr;

  // None of the tables is a layer: the describe's -38 stands.
  const VYRWCHAR* other[1] = {u"SCOTT.RIVERS"};
  const VYRWCHAR* river_columns[1] = {u"SHAPE.NUMOFPTS"};
  query.tables = other;
  query.column_count = 1;
  query.columns = river_columns;
  script.expect("SELECT SHAPE.NUMOFPTS FROM SCOTT.RIVERS");
  script.fail(904, "ORA-00904: \"SHAPE\".\"NUMOFPTS\": invalid identifier");
  script.expect(
      "SELECT layer_id, ly.description, gsize1, gsize2, gsize3, minx, miny, maxx, maxy, minz, minm, maxz, maxm, "
      "eflags, layer_mask, ly.database_name, ly.table_name, ly.owner, spatial_column, cdate, layer_config, "
      "optimal_array_size, stats_date, ly.minimum_id, base_layer_id, sr.falsex, sr.falsey, sr.xyunits, "
      "sr.falsez,sr.zunits, sr.falsem, sr.munits, sr.srtext, ly.srid,sr.object_flags,sr.xycluster_tol, "
      "sr.zcluster_tol, sr.mcluster_tol,sr2.falsex, sr2.falsey, sr2.xyunits, sr2.falsez,sr2.zunits, sr2.falsem, "
      "sr2.munits, ly.secondary_srid,sr2.object_flags FROM VYR.LAYERS ly LEFT OUTER JOIN VYR.spatial_references sr2 "
      "ON ly.secondary_srid = sr2.srid, VYR.spatial_references sr WHERE ly.srid = sr.srid AND ly.table_name = "
      ":table_name AND ly.owner = :owner_name");
  EXPECT_EQ(DB_stream_init_query_layer(stream, &query, nullptr, nullptr, nullptr), QO_COLUMN_NOEXIST) << script.params_log();
  EXPECT_EQ(stream->common.layer, nullptr);
  EXPECT_EQ(script.faults(), "");
  stream->common.layer = nullptr;
  db_layer_cache_free(&inst);
}

// The log file's key behind the client's columns: the builder appends it only when the
// client's columns lack it, the describe hides it, and the fetch reads the row's id from
// the position the one layout gives, for every combination.
TEST_F(OraLayerQueryTest, SelectLayoutOfTheLogFilesKey) {
  struct Case {
    std::vector<const VYRWCHAR*> columns;
    int32_t flags;  // 0x80 keyed by its own column, 0x2 by row id
    const char* select_list;
    const char* key;
    int16_t reported;
  } cases[] = {
      {{u"ROADS.NAME"}, 0x80, "ROADS.NAME, SCOTT.ROADS.CODE", "CODE", 1},
      {{u"ROADS.NAME", u"ROADS.CODE"}, 0x80, "ROADS.NAME, ROADS.CODE", "CODE", 2},
      {{u"ROADS.NAME"}, 0x2, "ROADS.NAME, SCOTT.ROADS.OBJECTID", "OBJECTID", 1},
      {{u"ROADS.NAME", u"objectid"}, 0x2, "ROADS.NAME, objectid", "OBJECTID", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.select_list);
    DB_LOGFILE_INFO log{};
    vyr::core::wcopy(log.table_name, DB_LOG_TABLE_LEN, u"ROADS");
    vyr::core::wcopy(log.data_owner, DB_LOG_PART_LEN, u"VYR");
    vyr::core::wcopy(log.data_table, DB_LOG_PART_LEN, u"LOG_DATA_3");
    vyr::core::wcopy(log.column_name, DB_LOG_COLUMN_LEN, u"CODE");
    vyr::core::wcopy(log.reginfo.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
    log.flags = c.flags;
    log.data_id = 3;
    query.columns = c.columns.data();
    query.column_count = int32_t(c.columns.size());
    query.where = nullptr;
    const std::string sql = std::string("SELECT ") + c.select_list +
                            " FROM (SELECT DISTINCT vyr_row_id FROM VYR.LOG_DATA_3 WHERE VYR.LOG_DATA_3.logfile_data_id"
                            " = :lf_data_id ) LF_, SCOTT.ROADS WHERE (LF_.vyr_row_id = SCOTT.ROADS." +
                            c.key + ")";
    script.expect(sql.c_str());
    script.column("NAME", SQLT_CHR, 40);
    script.column(c.key, SQLT_NUM, 22, 9, 0, false);
    script.binds({":lf_data_id 3/4=3"});
    script.defines({"1 5/82", "2 3/4"});
    script.row({"Main", "41"});
    ASSERT_EQ(DB_stream_init_query_layer(stream, &query, nullptr, &log, &layer), 0);
    int16_t count = 0;
    DB_COLUMN_DEF* defs = nullptr;
    ASSERT_EQ(DB_stream_describe_sql(stream, nullptr, &count, &defs, nullptr, nullptr), 0);
    EXPECT_EQ(count, c.reported);
    std::free(defs);
    ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0);
    stream->archive.auto_log = 5;  // attached, as DB_stream_set_auto_log does
    stream->archive.auto_log_file = log;
    VYRWCHAR name[41] = {};
    int32_t code = 0;
    void* values[2] = {name, &code};
    int16_t indicators[2] = {};
    ASSERT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, nullptr, nullptr), 0);
    EXPECT_EQ(stream->sql_text.fetch->last_id, 41);
    EXPECT_EQ(code, c.reported == 2 ? 41 : 0);  // an internal item is not the caller's
    DB_stream_close(stream, 0, 0);
    stream->common.layer = nullptr;
  }
  EXPECT_EQ(script.faults(), "");
}

// A log file of a binary layer's features that keeps its ids in its owner's shared
// table, on a table registered without a row-id column: the query reads the shared table
// and matches the ids with the layer's feature ids.
TEST_F(OraLayerQueryTest, ALayerLogFileInTheSharedTableMatchesTheFeatureIds) {
  inst.log_data_table = &db_make_logfile_data_table_name;  // as the open sets it
  DB_LOGFILE_INFO log{};
  vyr::core::wcopy(log.name, DB_LOG_NAME_LEN, u"SCOTT.PICKED");
  vyr::core::wcopy(log.table_name, DB_LOG_TABLE_LEN, u"SCOTT.ROADS");
  vyr::core::wcopy(log.column_name, DB_LOG_COLUMN_LEN, u"SHAPE");
  log.flags = 0x4;
  log.layer_id = 7;
  log.data_id = 3;
  static const VYRWCHAR* name_only[1] = {u"ROADS.NAME"};
  query.columns = name_only;
  query.column_count = 1;
  query.where = nullptr;
  script.expect(
      "SELECT ROADS.NAME FROM (SELECT DISTINCT vyr_row_id FROM SCOTT.VYR_LOGFILE_DATA WHERE "
      "SCOTT.VYR_LOGFILE_DATA.logfile_data_id = :lf_data_id ) LF_, SCOTT.ROADS WHERE (LF_.vyr_row_id = SCOTT.ROADS.SHAPE)");
  script.column("NAME", SQLT_CHR, 40);
  ASSERT_EQ(DB_stream_init_query_layer(stream, &query, nullptr, &log, &layer), 0) << script.statements();
  EXPECT_EQ(script.faults(), "");
}

// A 64-bit integer column arrives as Oracle's NUMBER: a value past 64 bits reads as 0
// with the overflow message naming the column, and the rows go on.
TEST_F(OraLayerQueryTest, Int64ColumnOverflowReadsAsZeroWithTheMessage) {
  DB_SERVER_CONFIG config{};
  config.int64types = 1;
  inst.config = &config;
  const VYRWCHAR* big[1] = {u"ROADS.BIG"};
  query.columns = big;
  query.column_count = 1;
  query.where = nullptr;
  script.expect("SELECT ROADS.BIG FROM SCOTT.ROADS");
  script.column("BIG", SQLT_NUM, 22, 38, 0);
  script.defines({"1 6/22"});
  const char* sent[] = {"9223372036854775807", "-9223372036854775808", "9223372036854775808", "0",
                        "-123456789012345678901234567"};
  for (const char* v : sent) script.row({v});
  ASSERT_EQ(DB_stream_init_query_layer(stream, &query, nullptr, nullptr, &layer), 0);
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  ASSERT_EQ(DB_stream_describe_sql(stream, nullptr, &count, &defs, nullptr, nullptr), 0);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(defs[0].type, DB_CT_INT64);
  std::free(defs);
  ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0);
  const int64_t expected[] = {INT64_MAX, INT64_MIN, 0, 0, 0};
  for (int64_t want : expected) {
    int64_t value = -1;
    void* values[1] = {&value};
    int16_t indicators[1] = {};
    ASSERT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, nullptr, nullptr), 0);
    EXPECT_EQ(value, want);
  }
  EXPECT_EQ(DB_stream_fetch_row(stream, 0, nullptr, nullptr, nullptr, nullptr), QO_NO_MORE_ROWS);
  const std::string log = log_text();
  const std::string message = "Numeric overflow converting QO_INT64_TYPE column SCOTT.ROADS.BIG.";
  const size_t first = log.find(message);
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_NE(log.find(message, first + 1), std::string::npos) << "one message a value";
  EXPECT_EQ(log.find(message, log.find(message, first + 1) + 1), std::string::npos);
  inst.config = nullptr;
  EXPECT_EQ(script.faults(), "");
}

// A LONG RAW column of a layer query: the rows still come in batches with each value's
// first 60,000 bytes and the row's ROWID behind the client's columns; a longer value is
// read whole by its ROWID through a statement of its own when its segments are asked for.
TEST_F(OraLayerQueryTest, LongRawColumnsReadByTheirRowsKey) {
  const VYRWCHAR* columns[2] = {u"ROADS.NAME", u"ROADS.DOC"};
  query.columns = columns;
  query.column_count = 2;
  query.where = nullptr;
  script.expect("SELECT ROADS.NAME, ROADS.DOC FROM SCOTT.ROADS");
  script.column("NAME", SQLT_CHR, 40);
  script.column("DOC", SQLT_LBI, 0);
  script.expect("SELECT ROADS.NAME, ROADS.DOC, SCOTT.ROADS.rowid FROM SCOTT.ROADS");
  script.column("NAME", SQLT_CHR, 40);
  script.column("DOC", SQLT_LBI, 0);
  script.column("ROWID", SQLT_RDD, 18);
  script.defines({"1 5/82", "2 24/60000", "3 5/40"});
  script.fetch_rows(10);
  const std::string big = std::string(60000, 'A') + std::string(10000, 'B');
  const std::string whole = std::string(60000, 'C');
  script.row({"Main", "xyz", "AAAR1"});
  script.row({"Side", big.c_str(), "AAAR2"});
  script.row({"Full", whole.c_str(), "AAAR3"});
  script.row({"None", nullptr, "AAAR4"});
  script.expect("SELECT DOC FROM SCOTT.ROADS WHERE SCOTT.ROADS.rowid = :rowid0");
  script.binds({":rowid0 5/12=AAAR2"});
  script.column("DOC", SQLT_LBI, 0);
  script.row({big.c_str()});
  script.pieces({"@1 first 60000", "@1 next 10000"});
  ASSERT_EQ(DB_stream_init_query_layer(stream, &query, nullptr, nullptr, &layer), 0);
  EXPECT_EQ(stream->sql_text.layout.position(OraSelectItem::LongKey), 2);
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  ASSERT_EQ(DB_stream_describe_sql(stream, nullptr, &count, &defs, nullptr, nullptr), 0);
  EXPECT_EQ(count, 2);
  std::free(defs);
  ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0);
  VYRWCHAR name[41] = {};
  std::vector<uint8_t> data(70000);
  DB_BLOB_VALUE blob{};
  blob.data = data.data();
  blob.capacity = int32_t(data.size());
  void* values[2] = {name, &blob};
  int16_t indicators[2] = {};
  auto segments = [&]() {
    std::string read;
    std::vector<char> buffer(25000);
    for (int32_t n = 1; n > 0;) {
      EXPECT_EQ(DB_stream_get_blob_segment(stream, 1, int32_t(buffer.size()), &n, buffer.data()), 0);
      read.append(buffer.data(), size_t(n));
      if (n <= 0) break;
    }
    return read;
  };
  ASSERT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, nullptr, nullptr), 0);
  EXPECT_EQ(blob.length, 3);
  EXPECT_EQ(std::string(data.begin(), data.begin() + 3), "xyz");
  ASSERT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, nullptr, nullptr), 0);
  EXPECT_EQ(blob.length, -1);  // by segments
  const std::string read = segments();
  EXPECT_EQ(read.size(), big.size());
  EXPECT_TRUE(read == big);
  // Exactly 60,000 bytes came whole with the row: nothing more is read.
  ASSERT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, nullptr, nullptr), 0);
  EXPECT_EQ(blob.length, 60000);
  EXPECT_EQ(std::string(data.begin(), data.begin() + 60000), whole);
  ASSERT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, nullptr, nullptr), 0);
  EXPECT_EQ(indicators[1], DB_IND_NULL);
  EXPECT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, nullptr, nullptr), QO_NO_MORE_ROWS);
  DB_stream_close(stream, 0, 0);
  EXPECT_EQ(stream->sql_text.long_columns, nullptr);
  EXPECT_EQ(script.faults(), "");
}

// A "*" standing for a LONG RAW column: each position's name and table come from the
// tables' descriptions, and the query is built again over those names with the row's key
// behind them, so that the key's position is the layout's; a list that does not match
// what the DBMS made of the "*" leaves the values read with their rows.
TEST_F(OraLayerQueryTest, StarColumnsAreExpandedBeforeTheLongColumnSplit) {
  const VYRWCHAR* two_tables[2] = {u"SCOTT.ROADS R", u"SCOTT.OWNERS O"};
  auto roads = [&](bool with_doc) {
    script.column("OBJECTID", SQLT_NUM, 22, 9, 0, false);
    script.column("NAME", SQLT_CHR, 40);
    if (with_doc) script.column("DOC", SQLT_LBI, 0);
  };
  enum Described { kSame, kFewer, kOtherOrder };
  auto owners = [&]() {
    script.column("ID", SQLT_NUM, 22, 9, 0, false);
    script.column("Owner Name", SQLT_CHR, 40);
  };
  struct Case {
    const char* name;
    std::vector<const VYRWCHAR*> columns;
    bool two;
    const char* first;
    const char* again;  // null: read with the rows
    Described described;  // the table's description against what the DBMS made of the "*"
    int16_t client;
  } cases[] = {
      {"bare over one table", {u"*"}, false, "SELECT SCOTT.ROADS.* FROM SCOTT.ROADS",
       "SELECT OBJECTID, NAME, DOC, SCOTT.ROADS.rowid FROM SCOTT.ROADS", kSame, 3},
      {"after the table's name, beside a column", {u"NAME", u"ROADS.*"}, false, "SELECT NAME, ROADS.* FROM SCOTT.ROADS",
       "SELECT NAME, ROADS.OBJECTID, ROADS.NAME, ROADS.DOC, SCOTT.ROADS.rowid FROM SCOTT.ROADS", kSame, 4},
      {"bare over two tables, on their aliases", {u"*"}, true, "SELECT * FROM SCOTT.ROADS R, SCOTT.OWNERS O",
       "SELECT R.OBJECTID, R.NAME, R.DOC, O.ID, O.\"Owner Name\", R.rowid FROM SCOTT.ROADS R, SCOTT.OWNERS O", kSame,
       5},
      {"a description with fewer columns", {u"*"}, false, "SELECT SCOTT.ROADS.* FROM SCOTT.ROADS", nullptr, kFewer, 3},
      {"a description in another order", {u"*"}, false, "SELECT SCOTT.ROADS.* FROM SCOTT.ROADS", nullptr, kOtherOrder,
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    query.columns = c.columns.data();
    query.column_count = int32_t(c.columns.size());
    query.tables = c.two ? two_tables : tables;
    query.table_count = c.two ? 2 : 1;
    query.where = nullptr;
    script.expect(c.first);
    if (c.columns.size() == 2) script.column("NAME", SQLT_CHR, 40);
    roads(true);
    if (c.two) owners();
    script.expect("SELECT * FROM \"SCOTT\".\"ROADS\"");
    if (c.described == kOtherOrder) {
      script.column("NAME", SQLT_CHR, 40);
      script.column("OBJECTID", SQLT_NUM, 22, 9, 0, false);
      script.column("DOC", SQLT_LBI, 0);
    } else {
      roads(c.described == kSame);
    }
    if (c.two) {
      script.expect("SELECT * FROM \"SCOTT\".\"OWNERS\"");
      owners();
    }
    if (c.again) {
      script.expect(c.again);
      if (c.columns.size() == 2) script.column("NAME", SQLT_CHR, 40);
      roads(true);
      if (c.two) owners();
      script.column("ROWID", SQLT_RDD, 18);
    }
    ASSERT_EQ(DB_stream_init_query_layer(stream, &query, nullptr, nullptr, &layer), 0);
    EXPECT_EQ(stream->fetch.long_columns, c.again ? 1 : 0);
    if (c.again) {
      ASSERT_NE(stream->sql_text.long_columns, nullptr);
      ASSERT_EQ(stream->sql_text.long_columns->columns.size(), 1u);
      EXPECT_EQ(stream->sql_text.long_columns->columns[0].column, int32_t(c.columns.size()) + 1);
      EXPECT_EQ(stream->sql_text.layout.position(OraSelectItem::LongKey), c.client);
    }
    int16_t count = 0;
    DB_COLUMN_DEF* defs = nullptr;
    ASSERT_EQ(DB_stream_describe_sql(stream, nullptr, &count, &defs, nullptr, nullptr), 0);
    EXPECT_EQ(count, c.client);
    std::free(defs);
    EXPECT_EQ(script.faults(), "");
    DB_stream_close(stream, 0, 0);
    stream->common.layer = nullptr;
  }

  // The value past its first 60,000 bytes is read whole by the row's key.
  const VYRWCHAR* star[1] = {u"*"};
  query.columns = star;
  query.column_count = 1;
  query.tables = tables;
  query.table_count = 1;
  script.expect("SELECT SCOTT.ROADS.* FROM SCOTT.ROADS");
  roads(true);
  script.expect("SELECT * FROM \"SCOTT\".\"ROADS\"");
  roads(true);
  script.expect("SELECT OBJECTID, NAME, DOC, SCOTT.ROADS.rowid FROM SCOTT.ROADS");
  roads(true);
  script.column("ROWID", SQLT_RDD, 18);
  script.defines({"1 3/4", "2 5/82", "3 24/60000", "4 5/40"});
  script.fetch_rows(10);
  const std::string big = std::string(60000, 'A') + std::string(5000, 'B');
  script.row({"1", "Main", big.c_str(), "AAAR1"});
  script.expect("SELECT DOC FROM SCOTT.ROADS WHERE SCOTT.ROADS.rowid = :rowid0");
  script.binds({":rowid0 5/12=AAAR1"});
  script.column("DOC", SQLT_LBI, 0);
  script.row({big.c_str()});
  script.pieces({"@1 first 60000", "@1 next 5000"});
  ASSERT_EQ(DB_stream_init_query_layer(stream, &query, nullptr, nullptr, &layer), 0);
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  ASSERT_EQ(DB_stream_describe_sql(stream, nullptr, &count, &defs, nullptr, nullptr), 0);
  EXPECT_EQ(count, 3);
  std::free(defs);
  ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0);
  int32_t id = 0;
  VYRWCHAR name[41] = {};
  std::vector<uint8_t> data(70000);
  DB_BLOB_VALUE blob{};
  blob.data = data.data();
  blob.capacity = int32_t(data.size());
  void* values[3] = {&id, name, &blob};
  int16_t indicators[3] = {};
  ASSERT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, nullptr, nullptr), 0);
  EXPECT_EQ(id, 1);
  EXPECT_EQ(blob.length, -1);  // by segments
  std::string read;
  std::vector<char> buffer(25000);
  for (int32_t n = 1; n > 0;) {
    EXPECT_EQ(DB_stream_get_blob_segment(stream, 2, int32_t(buffer.size()), &n, buffer.data()), 0);
    if (n > 0) read.append(buffer.data(), size_t(n));
  }
  EXPECT_EQ(read.size(), big.size());
  EXPECT_TRUE(read == big);
  EXPECT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, nullptr, nullptr), QO_NO_MORE_ROWS);
  EXPECT_EQ(script.faults(), "");
  DB_stream_close(stream, 0, 0);
}

// Join definitions make the FROM list: sides as tables (under the identifier rule) or
// as the client's text, the kind with its hint, the ON condition but for a cross join;
// a definition without a left side goes on joining the one before. Client texts that are
// no balanced fragment and table names outside the rule are refused before any SQL.
TEST_F(OraLayerQueryTest, JoinDefinitionsMakeTheFromList) {
  const VYRWCHAR* tables[2] = {u"SCOTT.ROADS R", u"SCOTT.OWNERS O"};
  const VYRWCHAR* columns[2] = {u"R.NAME", u"O.NAME"};
  query.tables = tables;
  query.table_count = 2;
  query.columns = columns;
  query.column_count = 2;
  query.where = nullptr;
  DB_QUERY_JOIN joins[2] = {
      {DB_JOIN_ITEM_TABLE, u"SCOTT.ROADS R", DB_JOIN_LEFT_OUTER, nullptr, u"ON R.OWNER_ID = O.ID", DB_JOIN_ITEM_TABLE,
       u"SCOTT.OWNERS O"},
      {DB_JOIN_ITEM_NONE, nullptr, DB_JOIN_CROSS, nullptr, u"ON 1 = 1", DB_JOIN_ITEM_LITERAL,
       u"(SELECT 1 AS ONE FROM DUAL) D"},
  };
  query.joins = joins;
  query.join_count = 2;
  script.expect(
      "SELECT R.NAME, O.NAME FROM SCOTT.ROADS R LEFT OUTER JOIN SCOTT.OWNERS O ON R.OWNER_ID = O.ID CROSS JOIN "
      "(SELECT 1 AS ONE FROM DUAL) D");
  script.column("NAME", SQLT_CHR, 40);
  script.column("NAME", SQLT_CHR, 40);
  ASSERT_EQ(DB_stream_init_query_layer(stream, &query, nullptr, nullptr, &layer), 0);
  DB_stream_close(stream, 0, 0);
  stream->common.layer = nullptr;

  // The feature table's alias names a column of the first text: joined the ANSI way, as
  // Oracle takes no (+) beside ANSI joins, on the business table as the query names it.
  const VYRWCHAR* feature_columns[2] = {u"R.NAME", u"SHAPE.NUMOFPTS"};
  query.columns = feature_columns;
  const char* first = "SELECT R.NAME, SHAPE.NUMOFPTS FROM SCOTT.ROADS R LEFT OUTER JOIN SCOTT.OWNERS O ON R.OWNER_ID = O.ID";
  script.expect(first);
  script.fail_prepare(904, "ORA-00904: \"SHAPE\".\"NUMOFPTS\": invalid identifier");
  script.expect(
      "SELECT R.NAME, SHAPE.NUMOFPTS FROM SCOTT.ROADS R LEFT OUTER JOIN SCOTT.OWNERS O ON R.OWNER_ID = O.ID LEFT OUTER "
      "JOIN SCOTT.F7 SHAPE ON SHAPE.FID = R.SHAPE");
  script.column("NAME", SQLT_CHR, 40);
  script.column("NUMOFPTS", SQLT_NUM, 22, 9, 0);
  query.join_count = 1;
  ASSERT_EQ(DB_stream_init_query_layer(stream, &query, nullptr, nullptr, &layer), 0);
  EXPECT_EQ(stream->fetch.feature_table_joined, 1);
  DB_stream_close(stream, 0, 0);
  stream->common.layer = nullptr;
  query.columns = columns;

  struct Bad {
    const char* what;
    DB_QUERY_JOIN join;
    int rc;
  } bad[] = {
      {"a table that is no name", {DB_JOIN_ITEM_TABLE, u"SCOTT.ROADS;DROP", 1, nullptr, u"ON 1 = 1", 2, u"SCOTT.OWNERS"},
       QO_INVALID_NAME},
      {"an alias of two words", {DB_JOIN_ITEM_TABLE, u"SCOTT.ROADS R X", 1, nullptr, u"ON 1 = 1", 2, u"SCOTT.OWNERS"},
       QO_INVALID_NAME},
      {"a condition with a second statement",
       {DB_JOIN_ITEM_TABLE, u"SCOTT.ROADS", 1, nullptr, u"ON 1 = 1; DELETE FROM ROADS", 2, u"SCOTT.OWNERS"},
       QO_SQL_SYNTAX_ERROR},
      {"a hint that opens a comment", {DB_JOIN_ITEM_TABLE, u"SCOTT.ROADS", 1, u"/*+ x", u"ON 1 = 1", 2, u"SCOTT.OWNERS"},
       QO_SQL_SYNTAX_ERROR},
      {"a literal side reaching past its parentheses",
       {DB_JOIN_ITEM_TABLE, u"SCOTT.ROADS", 5, nullptr, nullptr, DB_JOIN_ITEM_LITERAL, u"DUAL) X, (SELECT 1 FROM DUAL"},
       QO_SQL_SYNTAX_ERROR},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.what);
    query.joins = &b.join;
    query.join_count = 1;
    EXPECT_EQ(DB_stream_init_query_layer(stream, &query, nullptr, nullptr, &layer), b.rc);
    DB_stream_close(stream, 0, 0);
    stream->common.layer = nullptr;
  }
  // A construct table outside the rule is refused as well.
  const VYRWCHAR* odd[1] = {u"SCOTT.ROADS WHERE 1=1"};
  query.tables = odd;
  query.table_count = 1;
  query.joins = nullptr;
  query.join_count = 0;
  EXPECT_EQ(DB_stream_init_query_layer(stream, &query, nullptr, nullptr, &layer), QO_INVALID_NAME);
  EXPECT_EQ(script.faults(), "");
}

}  // namespace ora_layer_query_test

namespace ora_layer_query_test {

int32_t archiving_roads(void*, const VYRWCHAR* table, DB_REGINFO* out) {
  *out = DB_REGINFO{};
  if (std::u16string(table) != u"SCOTT.ROADS") return QO_TABLE_NOREGISTERED;
  out->registration_id = 12;
  vyr::core::wcopy(out->owner, DB_REGINFO_NAME_LEN, u"SCOTT");
  vyr::core::wcopy(out->table_name, DB_REGINFO_TABLE_LEN, u"ROADS");
  vyr::core::wcopy(out->rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  out->object_flags = DB_REG_ROWID_COLUMN | DB_REG_ARCHIVING;
  return 0;
}

// A query of the archive-difference kind reads the versions of the connection's last
// classification: the inserted and updated rows as they were at its end, the deleted
// ones as they were at its start and every version that lived inside it; a list that is
// empty matches nothing and binds nothing; the client's condition keeps its meaning.
TEST_F(OraLayerQueryTest, AnArchiveDifferenceQueryReadsTheClassifiedVersions) {
  inst.common.hooks.registration_by_name_hook = archiving_roads;
  OraArchiveDifferences& d = inst.archive_differences;
  d.from = 1709251200000;  // 2024-03-01 00:00:00 UTC
  d.to = 2224670400000;    // 2040-06-30 12:00:00 UTC
  d.ids[0] = {5};
  d.ids[1].clear();
  d.ids[2] = {7, 8};
  const VYRWCHAR* read[2] = {u"ROADS.NAME", u"ROADS.OBJECTID"};
  query.columns = read;
  query.column_count = 2;
  query.where = u"where NAME LIKE 'A%' OR NAME IS NULL";
  query.query_kind = DB_QUERY_KIND_ARCHIVE_DIFFERENCES;
  const char* sql =
      "WITH DifferenceQ AS (SELECT a.KWX_ARCHIVE_OID as ARCHIVE_ROWID_,1 t1 FROM SCOTT.ROADS a WHERE a.OBJECTID IN "
      "(SELECT /*+ CARDINALITY (t 10) */ t.column_value FROM TABLE (CAST (:insert_oids AS VYR.vyrnumtab)) t) AND "
      "a.KWX_FROM_DATE <= :i1 AND a.KWX_TO_DATE > :i2  UNION ALL SELECT a.KWX_ARCHIVE_OID as ARCHIVE_ROWID_,2 t1 FROM "
      "SCOTT.ROADS a WHERE a.OBJECTID IN (0) AND a.KWX_FROM_DATE <= :i3 AND a.KWX_TO_DATE > :i4  UNION ALL SELECT "
      "a.KWX_ARCHIVE_OID as ARCHIVE_ROWID_,3 t1 FROM SCOTT.ROADS a WHERE a.OBJECTID IN (SELECT /*+ CARDINALITY (t 10) "
      "*/ t.column_value FROM TABLE (CAST (:delete_oids AS VYR.vyrnumtab)) t) AND ((a.KWX_FROM_DATE <= :i5 AND "
      "a.KWX_TO_DATE > :i6) OR (a.KWX_FROM_DATE >= :i7 AND a.KWX_TO_DATE <= :i8))) SELECT ROADS.NAME, ROADS.OBJECTID "
      "FROM SCOTT.ROADS ROADS, DifferenceQ i WHERE ROADS.KWX_ARCHIVE_OID = i.ARCHIVE_ROWID_  AND (NAME LIKE 'A%' OR "
      "NAME IS NULL) ORDER BY i.t1";
  script.expect(sql);
  script.column("NAME", SQLT_CHR, 40);
  script.column("OBJECTID", SQLT_NUM, 22, 38, 0);
  script.binds({":i1 180/11=2040-06-30 12:00:00.000000000; :i2 180/11=2040-06-30 12:00:00.000000000; "
                ":i3 180/11=2040-06-30 12:00:00.000000000; :i4 180/11=2040-06-30 12:00:00.000000000; "
                ":i5 180/11=2024-03-01 00:00:00.000000000; :i6 180/11=2024-03-01 00:00:00.000000000; "
                ":i7 180/11=2024-03-01 00:00:00.000000000; :i8 180/11=2040-06-30 12:00:00.000000000; "
                ":insert_oids 108/0=VYR.VYRNUMTAB(5); :delete_oids 108/0=VYR.VYRNUMTAB(7, 8)"});
  script.row({"A1", "5"});
  ASSERT_EQ(DB_stream_init_query_layer(stream, &query, nullptr, nullptr, &layer), 0);
  ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0);
  DB_stream_close(stream, 0, 0);
  EXPECT_EQ(script.objects_live(), 0) << "the lists' collections go with the query";
  EXPECT_EQ(script.faults(), "");
}

}  // namespace ora_layer_query_test

namespace vyr::ora {
vyr::common::BackendServices* services();
}

namespace ora_layer_query_raster_test {

using namespace vyr::ora;
using vyr::ora::testing::OraInstanceTest;

DB_REGINFO g_raster_registration{};

// A query of a raster-registered table names its raster column to the stream, the
// position in the client's list and the column's id, which the tile and pixel reads of
// its rows go by; a query that lacks the right to read it is refused before anything is
// sent, and one that does not list it leaves the stream without one.
TEST_F(OraInstanceTest, AQueryOfARasterTableNamesItsRasterColumnToTheStream) {
  inst.current_user = u"SCOTT";
  inst.admin_schema = u"VYR";
  inst.common.backend = services();
  ASSERT_EQ(db_layer_cache_init(&inst, 50), 0);
  inst.common.hooks.rastercolumn_stamp_get = [](void*) -> int64_t { return 1; };
  g_raster_registration = DB_REGINFO{};
  g_raster_registration.object_flags = DB_REG_RASTER;
  inst.common.hooks.registration_by_name_hook = [](void*, const VYRWCHAR* table, DB_REGINFO* out) -> int32_t {
    if (std::u16string(table) != u"SCOTT.IMAGES") return QO_TABLE_NOREGISTERED;
    *out = g_raster_registration;
    return 0;
  };
  QO_RASTERCOLUMN c{};
  c.rastercolumn_id = 7;
  vyr::core::wcopy(c.owner, QO_RASTERCOLUMN_NAME_LEN, u"SCOTT");
  vyr::core::wcopy(c.table_name, QO_RASTERCOLUMN_TABLE_LEN, u"IMAGES");
  vyr::core::wcopy(c.column_name, QO_RASTERCOLUMN_NAME_LEN, u"IMG");
  c.rastercolumn_mask = 0x10000;
  c.permissions = QO_PRIV_UPDATE;  // no SELECT
  ASSERT_EQ(db_rastercolumn_cache_add(&inst, &c, 1), 0);
  DB_STREAM* stream = nullptr;
  DB_STREAM_OPTIONS options{};
  options.maxarraysize = 10;
  const DB_STREAM_CALLER caller{u"SCOTT", "1_1"};
  ASSERT_EQ(DB_stream_init(&stream, &inst, &caller, &options), 0);
  const std::unique_ptr<DB_STREAM, void (*)(DB_STREAM*)> owned(stream, [](DB_STREAM* s) {
    DB_stream_free(s);
    std::free(s);
  });
  const VYRWCHAR* tables[1] = {u"SCOTT.IMAGES"};
  const VYRWCHAR* columns[2] = {u"NAME", u"IMAGES.IMG"};
  DB_QUERYINFO query{};
  query.table_count = 1;
  query.tables = tables;
  query.column_count = 2;
  query.columns = columns;

  EXPECT_EQ(DB_stream_init_query_layer(stream, &query, nullptr, nullptr, nullptr), QO_NO_PERMISSIONS);
  EXPECT_EQ(script.statements(), "");

  c.permissions = QO_PRIV_SELECT;
  db_rastercolumn_cache_free(&inst);
  ASSERT_EQ(db_rastercolumn_cache_add(&inst, &c, 1), 0);
  script.expect("SELECT NAME, IMAGES.IMG FROM SCOTT.IMAGES");
  script.column("NAME", SQLT_CHR, 40);
  script.column("IMG", SQLT_NUM, 22, 38, 0);
  ASSERT_EQ(DB_stream_init_query_layer(stream, &query, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(stream->raster.position, 1);
  EXPECT_EQ(stream->raster.column_id, 7);
  EXPECT_EQ(vyr::core::narrow(stream->raster.column), "IMG");
  DB_stream_close(stream, 0, 0);

  query.column_count = 1;
  script.expect("SELECT NAME FROM SCOTT.IMAGES");
  script.column("NAME", SQLT_CHR, 40);
  ASSERT_EQ(DB_stream_init_query_layer(stream, &query, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(stream->raster.position, -1);
  EXPECT_EQ(stream->raster.column_id, 0);
  DB_stream_close(stream, 0, 0);
  EXPECT_EQ(script.faults(), "");
  db_rastercolumn_cache_free(&inst);
  db_layer_cache_free(&inst);
}

// XPath searches on a table registered with XMLTYPE columns become XMLEXISTS conditions
// of the query, joined by AND behind the client's condition, with their quotes doubled;
// a path not starting with "/" or a column that is no plain name is refused before
// anything is sent; the document column is defined as XMLTYPE.
TEST_F(OraInstanceTest, XPathSearchesOfXmltypeColumnsAreXmlexistsConditions) {
  inst.current_user = u"SCOTT";
  inst.admin_schema = u"VYR";
  inst.common.backend = services();
  ASSERT_EQ(db_layer_cache_init(&inst, 50), 0);
  inst.common.hooks.registration_by_name_hook = [](void*, const VYRWCHAR* table, DB_REGINFO* out) -> int32_t {
    if (std::u16string(table) != u"SCOTT.MEMOS") return QO_TABLE_NOREGISTERED;
    *out = DB_REGINFO{};
    out->registration_id = 4;
    out->object_flags = 0x3 | DB_REG_NATIVE_XML;
    return 0;
  };
  DB_STREAM* stream = nullptr;
  DB_STREAM_OPTIONS options{};
  options.maxarraysize = 10;
  const DB_STREAM_CALLER caller{u"SCOTT", "1_1"};
  ASSERT_EQ(DB_stream_init(&stream, &inst, &caller, &options), 0);
  const std::unique_ptr<DB_STREAM, void (*)(DB_STREAM*)> owned(stream, [](DB_STREAM* s) {
    DB_stream_free(s);
    std::free(s);
  });
  const VYRWCHAR* tables[1] = {u"SCOTT.MEMOS"};
  const VYRWCHAR* columns[2] = {u"OBJECTID", u"DOC"};
  DB_XPATH_SEARCH searches[2] = {{u"SCOTT.MEMOS", u"doc", u"/memo[@kind='n']"}, {u"MEMOS", u"NOTES", u"//n"}};
  DB_QUERYINFO query{};
  query.table_count = 1;
  query.tables = tables;
  query.column_count = 2;
  query.columns = columns;
  query.where = u"OBJECTID > 1";
  query.xpath_count = 2;
  query.xpath_searches = searches;
  const char* kText =
      "SELECT OBJECTID, DOC FROM SCOTT.MEMOS WHERE (OBJECTID > 1) AND XMLEXISTS('$XPATHCOL/memo[@kind=''n'']' PASSING "
      "DOC AS \"XPATHCOL\")  AND XMLEXISTS('$XPATHCOL//n' PASSING NOTES AS \"XPATHCOL\")";
  script.expect(kText);
  script.column("OBJECTID", SQLT_NUM, 22, 10, 0, false);
  script.column("DOC", SQLT_NTY, 2000);
  script.column_object("XMLTYPE", "SYS");
  ASSERT_EQ(DB_stream_init_query_layer(stream, &query, nullptr, nullptr, nullptr), 0) << log_text();
  EXPECT_EQ(script.faults(), "");
  DB_stream_close(stream, 0, 0);
  script.reset();

  for (const DB_XPATH_SEARCH& hostile : std::vector<DB_XPATH_SEARCH>{{u"MEMOS", u"DOC", u"memo"},
                                                                      {u"MEMOS", u"DOC", u"') OR 1=1 --"},
                                                                      {u"MEMOS", u"DOC) OR (1=1", u"/memo"}}) {
    query.xpath_count = 1;
    query.xpath_searches = &hostile;
    EXPECT_EQ(DB_stream_init_query_layer(stream, &query, nullptr, nullptr, nullptr), QO_INVALID_PARAM_VALUE)
        << vyr::core::narrow(hostile.xpath);
    DB_stream_close(stream, 0, 0);
  }
  EXPECT_EQ(script.statements(), "");
  EXPECT_EQ(script.faults(), "");
  db_layer_cache_free(&inst);
}

// An ST_Raster column's rows hand each caller's raster record the raster id its value
// carries, NULL for no value or one without an id, over batches of several rows; the
// fetched objects go with the query.
TEST_F(OraInstanceTest, AnStRasterColumnsRowsGiveTheIdsTheirValuesCarry) {
  inst.current_user = u"SCOTT";
  inst.admin_schema = u"VYR";
  inst.common.backend = services();
  ASSERT_EQ(db_layer_cache_init(&inst, 50), 0);
  inst.common.hooks.rastercolumn_stamp_get = [](void*) -> int64_t { return 1; };
  g_raster_registration = DB_REGINFO{};
  g_raster_registration.object_flags = DB_REG_RASTER;
  inst.common.hooks.registration_by_name_hook = [](void*, const VYRWCHAR* table, DB_REGINFO* out) -> int32_t {
    if (std::u16string(table) != u"SCOTT.IMAGES") return QO_TABLE_NOREGISTERED;
    *out = g_raster_registration;
    return 0;
  };
  const std::string band = "VYR.ST_RASTERBAND_LIST(VYR.ST_RASTERBAND(31, 1, 4194304, 300, 200, 0, 0, 0, 0, 0, 0, "
                           "256, 256, 0))";
  const std::string first = "VYR.ST_RASTER(12, -1, NULL, NULL, " + band + ", NULL, NULL)";
  const std::string third = "VYR.ST_RASTER(14, -1, NULL, NULL, " + band + ", NULL, NULL)";
  struct Kind {
    int32_t mask;
    std::vector<const char*> values;
    std::vector<std::string> want;
  };
  const Kind kinds[] = {
      {0x30000, {first.c_str(), nullptr, third.c_str(), "VYR.ST_RASTER(NULL, -1, NULL, NULL, NULL, NULL, NULL)"},
       {"1:12", "2:null", "3:14", "4:null"}},
  };
  for (const Kind& kind : kinds) {
    QO_RASTERCOLUMN c{};
    c.rastercolumn_id = 7;
    vyr::core::wcopy(c.owner, QO_RASTERCOLUMN_NAME_LEN, u"SCOTT");
    vyr::core::wcopy(c.table_name, QO_RASTERCOLUMN_TABLE_LEN, u"IMAGES");
    vyr::core::wcopy(c.column_name, QO_RASTERCOLUMN_NAME_LEN, u"IMG");
    c.rastercolumn_mask = kind.mask;
    c.permissions = QO_PRIV_SELECT;
    ASSERT_EQ(db_rastercolumn_cache_add(&inst, &c, 1), 0);
    DB_STREAM* stream = nullptr;
    DB_STREAM_OPTIONS options{};
    options.maxarraysize = 2;
    const DB_STREAM_CALLER caller{u"SCOTT", "1_1"};
    ASSERT_EQ(DB_stream_init(&stream, &inst, &caller, &options), 0);
    const std::unique_ptr<DB_STREAM, void (*)(DB_STREAM*)> owned(stream, [](DB_STREAM* s) {
      DB_stream_free(s);
      std::free(s);
    });
    const VYRWCHAR* tables[1] = {u"SCOTT.IMAGES"};
    const VYRWCHAR* columns[2] = {u"ID", u"IMG"};
    DB_QUERYINFO query{};
    query.table_count = 1;
    query.tables = tables;
    query.column_count = 2;
    query.columns = columns;
    script.expect("SELECT ID, IMG FROM SCOTT.IMAGES");
    script.column("ID", SQLT_NUM, 22, 10, 0);
    script.column("IMG", SQLT_NTY, 0);
    script.column_object("ST_RASTER", "VYR");
    for (size_t r = 0; r < kind.values.size(); ++r) script.row({std::to_string(r + 1).c_str(), kind.values[r]});
    ASSERT_EQ(DB_stream_init_query_layer(stream, &query, nullptr, nullptr, nullptr), 0);
    int16_t count = 0;
    DB_COLUMN_DEF* defs = nullptr;
    ASSERT_EQ(DB_stream_describe_sql(stream, nullptr, &count, &defs, nullptr, nullptr), 0);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(defs[1].type, DB_CT_RASTER);
    std::free(defs);
    ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0)
        << vyr::core::narrow(stream->common.xerr.message);
    std::vector<std::string> got;
    for (int guard = 0; guard < 10; ++guard) {
      int32_t id = 0;
      QO_RASTERATTR raster{};
      raster.raster_id = -1, raster.band_count = -1;
      void* values[2] = {&id, &raster};
      int16_t indicators[2] = {};
      const int rc = DB_stream_fetch_row(stream, 0, values, indicators, nullptr, nullptr);
      if (rc == QO_NO_MORE_ROWS) break;
      ASSERT_EQ(rc, 0) << vyr::core::narrow(stream->common.xerr.message);
      if (indicators[1] != DB_IND_NULL) EXPECT_EQ(raster.band_count, 0) << "bands come by the raster requests";
      got.push_back(std::to_string(id) + ":" +
                    (indicators[1] == DB_IND_NULL ? "null" : std::to_string(raster.raster_id)));
    }
    EXPECT_EQ(got, kind.want);
    EXPECT_EQ(script.faults(), "");
    DB_stream_close(stream, 0, 0);
    EXPECT_EQ(script.objects_live(), 0);
    db_rastercolumn_cache_free(&inst);
  }
  db_layer_cache_free(&inst);
}

}  // namespace ora_layer_query_raster_test
