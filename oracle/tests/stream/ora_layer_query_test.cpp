// A layer query's set-up over the scripted Oracle client: its refusals, the SELECT of a
// plain read as a golden with the log file, keyset and client fragments, and the retry
// through the feature-table join when the first prepare does not know a column.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "catalog/ora_object_names.h"
#include "logfile/ora_log.h"
#include "statement/ora_trace_record.h"
#include "stream/ora_layer_query.h"
#include "stream/ora_long_columns.h"
#include "stream/ora_stream.h"
#include "stream/ora_stream_fetch.h"
#include "stream/ora_st_raster_values.h"
#include "stream/ora_tile_stream.h"
#include "stream/ora_select_layout.h"
#include "xml/ora_xml_doc_write.h"
#include "xml/ora_xml_query_sql.h"
#include "xml/ora_xml_stream_io.h"
#include "vyr/backend/stream_query.h"
#include "vyr/backend/xml.h"
#include "vyr/backend_api.h"
#include "vyr/common/backend.h"
#include "vyr/common/desc_cache.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/raster_cache.h"
#include "vyr/core/raster.h"
#include "vyr/core/wstring.h"
#include "vyr/core/xml_doc.h"
#include "vyr/errors.h"
#include "vyr/raster_records.h"
#include "vyr/reginfo.h"
#include "vyr/server_config.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/feature.h"
#include "vyr/shape/shape.h"
#include "vyr/shape/row_pointers.h"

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

// Layer queries over the connection's describe cache: a set-up whose select list the cache
// holds prepares the statement and sends no describe, the describe hands out the cached
// columns and the rows are fetched with the buffers they give.
class OraCachedQueryTest : public OraLayerQueryTest {
 protected:
  void SetUp() override {
    OraLayerQueryTest::SetUp();
    inst.common.backend = services();
    inst.common.desc_cache.instance = &inst;
    ASSERT_EQ(db_desc_cache_init(&inst.common.desc_cache), 0);
    inst.common.hooks.registration_by_name_hook = [](void*, const VYRWCHAR* table, DB_REGINFO* out) -> int32_t {
      if (std::u16string(table) != u"SCOTT.ROADS") return QO_TABLE_NOREGISTERED;
      out->registration_id = 5;
      return 0;
    };
    config.disabledc = 0;
    inst.config = &config;
    trace = new OraSessionTrace;
    trace->state = 1;
    inst.session_trace = trace;
    query.where = nullptr;
  }
  void TearDown() override {
    layer.coordref = nullptr;
    if (line) KxShapeFree(line);
    if (ref) KxCoordRefFree(ref);
    inst.session_trace = nullptr;
    delete trace;
    inst.config = nullptr;
    db_desc_cache_free(&inst.common.desc_cache, inst.common.log);
    OraLayerQueryTest::TearDown();
  }
  // A fresh cache, as a new connection has.
  void empty_cache() {
    db_desc_cache_free(&inst.common.desc_cache, inst.common.log);
    inst.common.desc_cache.instance = &inst;
    ASSERT_EQ(db_desc_cache_init(&inst.common.desc_cache), 0);
  }
  // The set-up and the describe; the DBMS describes they sent.
  int32_t set_up_and_describe(int16_t* count, std::vector<DB_COLUMN_DEF>* defs, int* rc) {
    const int32_t before = trace->interval.describes;
    *rc = DB_stream_init_query_layer(stream, &query, nullptr, nullptr, &layer);
    if (*rc != 0) return trace->interval.describes - before;
    DB_COLUMN_DEF* list = nullptr;
    *rc = DB_stream_describe_sql(stream, nullptr, count, &list, nullptr, nullptr);
    if (list) defs->assign(list, list + *count);
    std::free(list);
    return trace->interval.describes - before;
  }
  // An ST_Geometry line layer on SCOTT.ROADS, OBJECTID its row id: the reference, the
  // line's compressed points and its envelope in plane units.
  void st_line_layer() {
    inst.st_owner = u"VYR";
    inst.st_release_read = 1;
    inst.common.hooks.registration_by_name_hook = [](void*, const VYRWCHAR* table, DB_REGINFO* out) -> int32_t {
      if (std::u16string(table) != u"SCOTT.ROADS") return QO_TABLE_NOREGISTERED;
      out->registration_id = 5;
      out->object_flags = DB_REG_LAYER | DB_REG_ROWID_COLUMN;
      vyr::core::wcopy(out->rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
      return 0;
    };
    ASSERT_EQ(KxCoordRefCreate(&ref), 0);
    ASSERT_EQ(KxCoordRefSetOriginsUnits(ref, 100, 100, 10, 0, 1, 0, 1), 0);
    layer.coordref = ref;
    layer.eflags = 0x4000000 | 0x4;  // ST_Geometry, lines
    ASSERT_EQ(KxShapeCreate(ref, &line), 0);
    int32_t kind = -1;
    ASSERT_EQ(KxShapeFromText(0, "LINESTRING (101 102, 150 160, 190 101)", &kind, line), 0);
    ASSERT_EQ(KxsNvelop(line), 0);
    ASSERT_EQ(MUB_feature_compress(line, layer.eflags), 0);
    points.assign(reinterpret_cast<const char*>(line->data), size_t(line->data_size));
    const int64_t sys[4] = {line->minx, line->miny, line->maxx, line->maxy};
    ASSERT_EQ(KxsEnvelopeToPlane(ref, sys, env), 0);
  }
  // The client's columns of a round against those of the first round.
  static void expect_described_columns(const std::vector<DB_COLUMN_DEF>& defs, std::vector<DB_COLUMN_DEF>* described,
                                       bool digits = false) {
    if (described->empty()) *described = defs;
    for (size_t k = 0; k < defs.size(); ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(vyr::core::wstr(defs[k].name), vyr::core::wstr((*described)[k].name));
      EXPECT_EQ(defs[k].type, (*described)[k].type);
      EXPECT_EQ(defs[k].size, (*described)[k].size);
      if (digits) EXPECT_EQ(defs[k].decimal_digits, (*described)[k].decimal_digits);
    }
  }
  DB_SERVER_CONFIG config{};
  OraSessionTrace* trace = nullptr;
  KxCoordRef* ref = nullptr;
  KxShape line = nullptr;
  std::string points;
  double env[4] = {};
};

TEST_F(OraCachedQueryTest, ASecondSetUpOfTheSameSelectListSendsNoDescribe) {
  const VYRWCHAR* columns[2] = {u"ROADS.NAME", u"ROADS.CODE"};
  query.columns = columns;
  const char* cache_describe = "SELECT SCOTT.ROADS.NAME,SCOTT.ROADS.CODE FROM SCOTT.ROADS";
  struct Case {
    const char* what;
    int32_t disabledc;
    int32_t storage;
    const char* sql;
    int first, second;  // DBMS describes of each set-up with its describe
  } cases[] = {
      {"the cache serves", 0, 0x1000000, "SELECT ROADS.NAME, ROADS.CODE FROM SCOTT.ROADS", 1, 0},
      {"DISABLEDC: every statement described", 1, 0x1000000, "SELECT ROADS.NAME, ROADS.CODE FROM SCOTT.ROADS", 2,
       2},
      {"DISABLEDC leaves ST_Geometry layers cached", 1, 0x4000000,
       "SELECT ROADS.NAME, ROADS.CODE FROM SCOTT.ROADS ROADS", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    empty_cache();
    config.disabledc = c.disabledc;
    layer.eflags = c.storage;
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      const bool cached = c.disabledc == 0 || c.storage == 0x4000000;
      if (cached && round == 0) {
        script.expect(cache_describe);
        script.column("NAME", SQLT_CHR, 40);
        script.column("CODE", SQLT_NUM, 22, 9, 0);
      }
      script.expect(c.sql);
      script.column("NAME", SQLT_CHR, 40);
      script.column("CODE", SQLT_NUM, 22, 9, 0);
      script.defines({"1 5/82", "2 3/4"});
      script.row({"Main", "12"});
      int16_t count = 0;
      std::vector<DB_COLUMN_DEF> defs;
      int rc = 0;
      EXPECT_EQ(set_up_and_describe(&count, &defs, &rc), round == 0 ? c.first : c.second);
      ASSERT_EQ(rc, 0);
      ASSERT_EQ(count, 2);
      EXPECT_EQ(vyr::core::utf16_to_utf8(vyr::core::wstr(defs[0].name)), "NAME");
      EXPECT_EQ(defs[0].type, DB_CT_STRING);
      EXPECT_EQ(defs[0].size, 40);
      EXPECT_EQ(defs[1].type, DB_CT_INTEGER);
      ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0);
      VYRWCHAR name[41] = {};
      int32_t code = 0;
      void* values[2] = {name, &code};
      int16_t indicators[2] = {};
      ASSERT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, nullptr, nullptr), 0);
      EXPECT_EQ(vyr::core::utf16_to_utf8(vyr::core::wstr(name)), "Main");
      EXPECT_EQ(code, 12);
      EXPECT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, nullptr, nullptr), QO_NO_MORE_ROWS);
      DB_stream_close(stream, 0, 0);
      stream->common.layer = nullptr;
    }
  }
  EXPECT_EQ(script.faults(), "");
}

// The cache's describe of an ST_Geometry layer's select list failing with ORA-04063 is a
// type schema newer than the data: -445 with its message; on another layer the DBMS error.
TEST_F(OraCachedQueryTest, ATypeSchemaMismatchAtTheCachesDescribeIsRefused) {
  const VYRWCHAR* columns[1] = {u"ROADS.NAME"};
  query.columns = columns;
  query.column_count = 1;
  struct Case {
    int32_t storage;
    int rc;
  } cases[] = {{0x4000000, QO_STGEOM_SCHEMA_MISMATCH}, {0x1000000, QO_DB_IO_ERROR}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rc);
    layer.eflags = c.storage;
    script.expect("SELECT SCOTT.ROADS.NAME FROM SCOTT.ROADS");
    script.fail_prepare(4063, "ORA-04063: type body \"VYR.ST_GEOMETRY\" has errors");
    EXPECT_EQ(DB_stream_init_query_layer(stream, &query, nullptr, nullptr, &layer), c.rc);
    EXPECT_EQ(stream->common.xerr.code, c.rc);
    EXPECT_EQ(stream->common.xerr.dbms_code, c.rc == QO_DB_IO_ERROR ? 4063 : stream->common.xerr.dbms_code);
    const std::string message = vyr::core::utf16_to_utf8(vyr::core::wstr(stream->common.xerr.message));
    EXPECT_EQ(message.find("ST_GEOMETRY Type Schema mismatch - ORA-4063.") != std::string::npos,
              c.rc == QO_STGEOM_SCHEMA_MISMATCH)
        << message;
    DB_stream_close(stream, 0, 0);
    stream->common.layer = nullptr;
  }
  EXPECT_EQ(script.faults(), "");
}

// A SCOTT table's records as the server keeps them; the first column its row id where
// asked, the others nullable.
struct RecordColumn {
  const char16_t* name;
  int32_t type, size;
};
int32_t table_records(const char16_t* table, std::initializer_list<RecordColumn> columns, bool rowid_first,
                      DB_COLUMN_REGINFO** out, int16_t* count) {
  auto* r = static_cast<DB_COLUMN_REGINFO*>(std::calloc(columns.size(), sizeof(DB_COLUMN_REGINFO)));
  int i = 0;
  for (const RecordColumn& c : columns) {
    vyr::core::wcopy(r[i].owner, DB_REGINFO_NAME_LEN, u"SCOTT");
    vyr::core::wcopy(r[i].table_name, DB_REGINFO_TABLE_LEN, table);
    vyr::core::wcopy(r[i].column_name, DB_COLREG_COLUMN_LEN, c.name);
    r[i].vyr_type = c.type;
    r[i].column_size = c.size;
    r[i].object_flags = rowid_first && i == 0 ? DB_COLREG_ROWID : DB_COLREG_NULLABLE;
    ++i;
  }
  *out = r;
  *count = int16_t(columns.size());
  return 0;
}

// The business table's records: OBJECTID, NAME and the binary shape column.
int32_t road_records(void*, const VYRWCHAR*, DB_COLUMN_REGINFO** out, int16_t* count) {
  return table_records(u"ROADS",
                       {{u"OBJECTID", DB_CT_INTEGER, 10}, {u"NAME", DB_CT_STRING, 40}, {u"SHAPE", DB_CT_SHAPE, 0}},
                       true, out, count);
}

// Items of a binary layer's feature table: placed by the server's records, the statement
// joins the feature table at once and is not described; an item the cache's own describe
// does not know (it reads the business table alone) leaves the set-up to its describe,
// which joins the feature table on the unknown column.
TEST_F(OraCachedQueryTest, FeatureTableItemsJoinTheFeatureTable) {
  const char* joined =
      "SELECT ROADS.NAME, SHAPE.NUMOFPTS FROM SCOTT.ROADS, SCOTT.F7 SHAPE WHERE SHAPE.FID(+) = SCOTT.ROADS.SHAPE";
  inst.common.hooks.column_defs_hook = &road_records;
  inst.common.hooks.column_defs_release = [](int16_t, DB_COLUMN_REGINFO* r) { std::free(r); };
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    script.expect(joined);
    script.defines({"1 5/82", "2 3/4"});
    script.row({"Main", "4"});
    int16_t count = 0;
    std::vector<DB_COLUMN_DEF> defs;
    int rc = 0;
    EXPECT_EQ(set_up_and_describe(&count, &defs, &rc), 0);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(stream->fetch.feature_table_joined, 1);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(defs[1].type, DB_CT_INTEGER);
    ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0);
    VYRWCHAR name[41] = {};
    int32_t points = 0;
    void* values[2] = {name, &points};
    int16_t indicators[2] = {};
    ASSERT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, nullptr, nullptr), 0);
    EXPECT_EQ(points, 4);
    DB_stream_close(stream, 0, 0);
    stream->common.layer = nullptr;
  }
  EXPECT_EQ(script.faults(), "");

  inst.common.hooks.column_defs_hook = nullptr;
  empty_cache();
  script.expect("SELECT SCOTT.ROADS.NAME,SHAPE.NUMOFPTS FROM SCOTT.ROADS");
  script.fail(904, "ORA-00904: \"SHAPE\".\"NUMOFPTS\": invalid identifier");
  script.expect("SELECT ROADS.NAME, SHAPE.NUMOFPTS FROM SCOTT.ROADS");
  script.fail_prepare(904, "ORA-00904: \"SHAPE\".\"NUMOFPTS\": invalid identifier");
  script.expect("SELECT ROADS.NAME, SHAPE.NUMOFPTS FROM SCOTT.ROADS, SCOTT.F7 SHAPE WHERE SHAPE.FID(+) = "
                "SCOTT.ROADS.SHAPE");
  script.column("NAME", SQLT_CHR, 40);
  script.column("NUMOFPTS", SQLT_NUM, 22, 9, 0);
  ASSERT_EQ(DB_stream_init_query_layer(stream, &query, nullptr, nullptr, &layer), 0);
  EXPECT_EQ(stream->fetch.feature_table_joined, 1);
  EXPECT_EQ(stream->common.xerr.code, 0);
  EXPECT_EQ(script.faults(), "");
}

// A binary layer's shape column in a list the server's records describe: the cache
// stands for it as the feature id it holds, so no round is described, and each gives
// the client the shape column, the same defines and the row's feature.
TEST_F(OraCachedQueryTest, ABinaryLayersShapeColumnIsServedAsItsFeatureId) {
  const VYRWCHAR* columns[2] = {u"ROADS.NAME", u"ROADS.SHAPE"};
  query.columns = columns;
  inst.common.hooks.column_defs_hook = &road_records;
  inst.common.hooks.column_defs_release = [](int16_t, DB_COLUMN_REGINFO* r) { std::free(r); };
  stream->settings.shapeptsbufsize = 4000;  // 400 bytes of points a row
  const std::string points(40, 'p');
  struct Round {
    const char* what;
    int32_t disabledc;
    int describes;
  } rounds[] = {{"DISABLEDC: described by the DBMS", 1, 2}, {"the records fill the entry", 0, 0},
                {"the entry serves", 0, 0}};
  std::vector<DB_COLUMN_DEF> described;
  for (const Round& r : rounds) {
    SCOPED_TRACE(r.what);
    config.disabledc = r.disabledc;
    script.expect("SELECT ROADS.NAME, ROADS.SHAPE FROM SCOTT.ROADS");
    script.column("NAME", SQLT_CHR, 40);
    script.column("SHAPE", SQLT_NUM, 22, 9, 0);
    script.defines({"1 5/82", "2 3/4"});
    script.row({"Main", "7"});
    script.expect(
        "SELECT /*+ INDEX(F_ F7_UK1) */ F_.fid,F_.numofpts,F_.entity,F_.points,F_.rowid FROM SCOTT.F7 F_ WHERE F_.FID "
        "IN (:fid1,:fid2,:fid3,:fid4,:fid5,:fid6,:fid7,:fid8,:fid9,:fid10) ORDER BY F_.FID");
    script.column("FID", SQLT_NUM, 22, 38, 0);
    script.column("NUMOFPTS", SQLT_NUM, 22, 38, 0);
    script.column("ENTITY", SQLT_NUM, 22, 38, 0);
    script.column("POINTS", SQLT_LBI, 0);
    script.column("ROWID", SQLT_RDD, 18);
    script.binds({":fid1 3/8=7", ":fid2 3/8=0", ":fid3 3/8=0", ":fid4 3/8=0", ":fid5 3/8=0", ":fid6 3/8=0",
                  ":fid7 3/8=0", ":fid8 3/8=0", ":fid9 3/8=0", ":fid10 3/8=0"});
    script.row({"7", "2", "2", points.c_str(), "AAAF7"});
    int16_t count = 0;
    std::vector<DB_COLUMN_DEF> defs;
    int rc = 0;
    EXPECT_EQ(set_up_and_describe(&count, &defs, &rc), r.describes);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(stream->sql_text.entry_described != nullptr, r.disabledc == 0);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(defs[1].type, DB_CT_SHAPE);
    expect_described_columns(defs, &described);
    ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0);
    VYRWCHAR name[41] = {};
    COMPRESSED_FEATURE shape{};
    void* values[2] = {name, &shape};
    int16_t indicators[2] = {};
    ASSERT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, nullptr, nullptr), 0);
    EXPECT_EQ(vyr::core::utf16_to_utf8(vyr::core::wstr(name)), "Main");
    EXPECT_EQ(shape.fid, 7);
    EXPECT_EQ(shape.numofpts, 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(shape.data), size_t(shape.data_size)), points);
    EXPECT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, nullptr, nullptr), QO_NO_MORE_ROWS);
    MUB_comp_feature_free(&shape);
    EXPECT_EQ(script.faults(), "");
    DB_stream_close(stream, 0, 0);
    stream->common.layer = nullptr;
  }
}

// An ST_Geometry layer's shape over the cache: the statement reads a constant in the
// shape's place, the value's points, counts and envelope, and the registration's row id
// behind the client's columns. Once the cache holds the list and the row id, the set-up
// sends no describe, and the defines and shapes are those of the described set-up.
TEST_F(OraCachedQueryTest, AnStGeometryShapesReaderItemsComeFromTheCache) {
  const VYRWCHAR* columns[2] = {u"NAME", u"SHAPE"};
  query.columns = columns;
  ASSERT_NO_FATAL_FAILURE(st_line_layer());
  std::string e[4];
  for (int k = 0; k < 4; ++k) {
    char b[64];
    std::snprintf(b, sizeof b, "%.17g", env[k]);
    e[k] = b;
  }
  const char* sql =
      "SELECT NAME, 0, ROADS.SHAPE.points, ROADS.SHAPE.numpts, ROADS.SHAPE.entity, ROADS.SHAPE.minx, "
      "ROADS.SHAPE.miny, ROADS.SHAPE.maxx, ROADS.SHAPE.maxy, ROADS.OBJECTID FROM SCOTT.ROADS ROADS";
  struct Round {
    const char* what;
    bool cache_describes;  // the cache's own describes of the list and the row id, first
    int describes;
  } rounds[] = {{"the cache describes the list and the row id", true, 2}, {"the entries serve", false, 0},
                {"and serve again", false, 0}};
  std::vector<DB_COLUMN_DEF> described;
  for (const Round& r : rounds) {
    SCOPED_TRACE(r.what);
    if (r.cache_describes) {
      script.expect("SELECT NAME,SHAPE FROM SCOTT.ROADS");
      script.column("NAME", SQLT_CHR, 40);
      script.column("SHAPE", SQLT_NTY, 0);
      script.column_object("ST_GEOMETRY", "VYR");
      script.expect("SELECT SCOTT.ROADS.OBJECTID FROM SCOTT.ROADS");
      script.column("OBJECTID", SQLT_NUM, 22, 9, 0, false);
    }
    script.expect(sql);
    // As Oracle describes them: the constant and the value's attributes are NUMBERs of
    // no precision and scale.
    script.column("NAME", SQLT_CHR, 40);
    script.column("0", SQLT_NUM, 22, 0, -127);
    script.column("SHAPE.POINTS", SQLT_BLOB, 4000);
    for (const char* c : {"SHAPE.NUMPTS", "SHAPE.ENTITY", "SHAPE.MINX", "SHAPE.MINY", "SHAPE.MAXX", "SHAPE.MAXY"})
      script.column(c, SQLT_NUM, 22, 0, -127);
    script.column("OBJECTID", SQLT_NUM, 22, 9, 0, false);
    // The points inline as LONG RAW, each row's share of the points buffer.
    script.defines({"1 5/82", "2 3/4", "3 24/400", "4 3/4", "5 3/2", "6 4/8", "7 4/8", "8 4/8", "9 4/8", "10 3/4"});
    script.row({"Line", "0", "", "3", "4", e[0].c_str(), e[1].c_str(), e[2].c_str(), e[3].c_str(), "14"});
    script.row_bytes(2, points);
    script.row({"Null", "0", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "15"});
    int16_t count = 0;
    std::vector<DB_COLUMN_DEF> defs;
    int rc = 0;
    EXPECT_EQ(set_up_and_describe(&count, &defs, &rc), r.describes);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(stream->sql_text.entry_described != nullptr, !r.cache_describes || r.describes == 2);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(defs[1].type, DB_CT_SHAPE);
    expect_described_columns(defs, &described);
    ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0);
    VYRWCHAR name[41] = {};
    COMPRESSED_FEATURE shape{};
    shape.coordref = ref;
    void* values[2] = {name, &shape};
    int16_t indicators[2] = {};
    ASSERT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, nullptr, nullptr), 0);
    EXPECT_EQ(vyr::core::utf16_to_utf8(vyr::core::wstr(name)), "Line");
    EXPECT_EQ(shape.fid, 14);
    EXPECT_EQ(shape.numofpts, 3);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(shape.data), size_t(shape.data_size)), points);
    ASSERT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, nullptr, nullptr), 0);
    EXPECT_EQ(vyr::core::utf16_to_utf8(vyr::core::wstr(name)), "Null");
    EXPECT_EQ(indicators[1], DB_IND_NULL);
    EXPECT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, nullptr, nullptr), QO_NO_MORE_ROWS);
    MUB_comp_feature_free(&shape);
    EXPECT_EQ(script.faults(), "");
    DB_stream_close(stream, 0, 0);
    stream->common.layer = nullptr;
  }
}

// A "*" over an ST_Geometry layer's table reads the shape column as its object, fetched
// whole. The set-up the DBMS describes (the cache's own describe refused) and the two
// over the cache give the same columns, defines and shapes; only the first sends the
// statement's describe.
TEST_F(OraCachedQueryTest, AStarOverAnStGeometryTableReadsTheObjectFromTheCache) {
  const VYRWCHAR* columns[1] = {u"*"};
  query.columns = columns;
  query.column_count = 1;
  ASSERT_NO_FATAL_FAILURE(st_line_layer());
  std::string value = "VYR.ST_GEOMETRY(4, 3";
  for (double v : env) {
    char b[64];
    std::snprintf(b, sizeof b, ", %.17g", v);
    value += b;
  }
  value += ", NULL, NULL, -1, -1, 0, 0, 300001, '";
  for (unsigned char c : points) {
    char b[3];
    std::snprintf(b, sizeof b, "%02X", c);
    value += b;
  }
  value += "')";
  const char* cache_describe = "SELECT * FROM SCOTT.ROADS";
  const char* sql = "SELECT ROADS.* FROM SCOTT.ROADS ROADS";
  auto table_columns = [&] {
    script.column("NAME", SQLT_CHR, 40);
    script.column("SHAPE", SQLT_NTY, 0);
    script.column_object("ST_GEOMETRY", "VYR");
    script.column("OBJECTID", SQLT_NUM, 22, 38, 0, false);
  };
  struct Round {
    const char* what;
    bool fresh_cache;
    int cache_describe;  // 0 none, 1 described, -1 refused by the DBMS
    int describes;
    bool served;
  } rounds[] = {{"the DBMS describes the statement", true, -1, 2, false},
                {"the cache describes the table", true, 1, 1, true},
                {"the entry serves", false, 0, 0, true}};
  std::vector<DB_COLUMN_DEF> described;
  for (const Round& r : rounds) {
    SCOPED_TRACE(r.what);
    if (r.fresh_cache) empty_cache();
    if (r.cache_describe != 0) script.expect(cache_describe);
    if (r.cache_describe < 0) script.fail(904, "ORA-00904: \"SHAPE\": invalid identifier");
    if (r.cache_describe > 0) table_columns();
    script.expect(sql);
    table_columns();
    script.defines({"1 5/82", "2 108/0", "3 3/4"});
    script.row({"Line", value.c_str(), "14"});
    script.row({"Null", nullptr, "15"});
    int16_t count = 0;
    std::vector<DB_COLUMN_DEF> defs;
    int rc = 0;
    EXPECT_EQ(set_up_and_describe(&count, &defs, &rc), r.describes);
    ASSERT_EQ(rc, 0) << script.faults();
    EXPECT_EQ(stream->sql_text.entry_described != nullptr, r.served);
    EXPECT_EQ(stream->query.shape_column, 1);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(defs[1].type, DB_CT_SHAPE);
    expect_described_columns(defs, &described);
    ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0) << script.faults();
    VYRWCHAR name[41] = {};
    COMPRESSED_FEATURE shape{};
    shape.coordref = ref;
    int32_t id = 0;
    void* values[3] = {name, &shape, &id};
    int16_t indicators[3] = {};
    ASSERT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, nullptr, nullptr), 0) << script.faults();
    EXPECT_EQ(vyr::core::utf16_to_utf8(vyr::core::wstr(name)), "Line");
    EXPECT_EQ(indicators[1], DB_IND_VALUE);
    EXPECT_EQ(id, 14);
    EXPECT_EQ(shape.numofpts, 3);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(shape.data), size_t(shape.data_size)), points);
    ASSERT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, nullptr, nullptr), 0);
    EXPECT_EQ(vyr::core::utf16_to_utf8(vyr::core::wstr(name)), "Null");
    EXPECT_EQ(indicators[1], DB_IND_NULL);
    EXPECT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, nullptr, nullptr), QO_NO_MORE_ROWS);
    MUB_comp_feature_free(&shape);
    EXPECT_EQ(script.faults(), "");
    DB_stream_close(stream, 0, 0);
    stream->common.layer = nullptr;
  }
}

// An ST_Geometry layer's shape fetched whole, its column named by the WHERE text: the
// statement reads the object, its points and the registration's row id. Once the cache
// holds the list and the row id, the set-up sends no describe, and the client's columns,
// the defines and the shapes are those of the described set-up.
TEST_F(OraCachedQueryTest, AnStGeometryShapeFetchedWholeComesFromTheCache) {
  const VYRWCHAR* columns[2] = {u"NAME", u"SHAPE"};
  query.columns = columns;
  query.where = u"roads.shape IS NOT NULL";
  ASSERT_NO_FATAL_FAILURE(st_line_layer());
  std::string value = "VYR.ST_GEOMETRY(4, 3";
  for (double v : env) {
    char b[64];
    std::snprintf(b, sizeof b, ", %.17g", v);
    value += b;
  }
  value += ", NULL, NULL, -1, -1, 0, 0, 300001, '')";  // the points come inline
  const char* sql =
      "SELECT NAME, ROADS.SHAPE, ROADS.SHAPE.points, ROADS.OBJECTID FROM SCOTT.ROADS ROADS WHERE (roads.shape IS "
      "NOT NULL)";
  auto list_columns = [&] {
    script.column("NAME", SQLT_CHR, 40);
    script.column("SHAPE", SQLT_NTY, 0);
    script.column_object("ST_GEOMETRY", "VYR");
  };
  struct Round {
    const char* what;
    bool fresh_cache;
    int cache_describe;  // the cache's own describes of the list and the row id: 0 none, 1 made, -1 refused
    int describes;
    bool served;
  } rounds[] = {{"the DBMS describes the statement", true, -1, 2, false},
                {"the cache describes the list and the row id", true, 1, 2, true},
                {"the entries serve", false, 0, 0, true}};
  std::vector<DB_COLUMN_DEF> described;
  std::vector<int32_t> described_types, described_sizes;
  for (const Round& r : rounds) {
    SCOPED_TRACE(r.what);
    if (r.fresh_cache) empty_cache();
    if (r.cache_describe != 0) script.expect("SELECT NAME,SHAPE FROM SCOTT.ROADS");
    if (r.cache_describe < 0) script.fail(904, "ORA-00904: \"SHAPE\": invalid identifier");
    if (r.cache_describe > 0) {
      list_columns();
      script.expect("SELECT SCOTT.ROADS.OBJECTID FROM SCOTT.ROADS");
      script.column("OBJECTID", SQLT_NUM, 22, 9, 0, false);
    }
    script.expect(sql);
    list_columns();
    script.column("SHAPE.POINTS", SQLT_BLOB, 4000);
    script.column("OBJECTID", SQLT_NUM, 22, 9, 0, false);
    script.defines({"1 5/82", "2 108/0", "3 24/400", "4 3/4"});
    script.row({"Line", value.c_str(), "", "14"});
    script.row_bytes(2, points);
    script.row({"Null", nullptr, nullptr, "15"});
    int16_t count = 0;
    std::vector<DB_COLUMN_DEF> defs;
    int rc = 0;
    EXPECT_EQ(set_up_and_describe(&count, &defs, &rc), r.describes);
    ASSERT_EQ(rc, 0) << script.faults();
    EXPECT_EQ(stream->sql_text.entry_described != nullptr, r.served);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(defs[1].type, DB_CT_SHAPE);
    const std::vector<int32_t> types(stream->sql_text.define_types, stream->sql_text.define_types + 4);
    const std::vector<int32_t> sizes(stream->sql_text.define_sizes, stream->sql_text.define_sizes + 4);
    if (described.empty()) {
      described_types = types;
      described_sizes = sizes;
    }
    EXPECT_EQ(types, described_types);
    EXPECT_EQ(sizes, described_sizes);
    expect_described_columns(defs, &described);
    ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0) << script.faults();
    VYRWCHAR name[41] = {};
    COMPRESSED_FEATURE shape{};
    shape.coordref = ref;
    void* values[2] = {name, &shape};
    int16_t indicators[2] = {};
    ASSERT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, nullptr, nullptr), 0) << script.faults();
    EXPECT_EQ(vyr::core::utf16_to_utf8(vyr::core::wstr(name)), "Line");
    EXPECT_EQ(indicators[1], DB_IND_VALUE);
    EXPECT_EQ(shape.fid, 14);
    EXPECT_EQ(shape.numofpts, 3);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(shape.data), size_t(shape.data_size)), points);
    ASSERT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, nullptr, nullptr), 0);
    EXPECT_EQ(vyr::core::utf16_to_utf8(vyr::core::wstr(name)), "Null");
    EXPECT_EQ(indicators[1], DB_IND_NULL);
    EXPECT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, nullptr, nullptr), QO_NO_MORE_ROWS);
    MUB_comp_feature_free(&shape);
    EXPECT_EQ(script.faults(), "");
    DB_stream_close(stream, 0, 0);
    EXPECT_EQ(script.objects_live(), 0);
    stream->common.layer = nullptr;
  }
}

// A LONG RAW column of a cached select list is split as after a DBMS describe: the same
// statement with the row's key, the same client columns and defines, its value read by
// the key in pieces.
TEST_F(OraCachedQueryTest, TheLongColumnSplitOverACachedDescriptionIsTheDescribedOne) {
  const VYRWCHAR* columns[2] = {u"ROADS.NAME", u"ROADS.DOC"};
  query.columns = columns;
  const std::string big = std::string(60000, 'A') + std::string(10000, 'B');
  std::vector<DB_COLUMN_DEF> seen[2];
  for (int32_t disabledc : {1, 0}) {
    SCOPED_TRACE(disabledc);
    empty_cache();
    config.disabledc = disabledc;
    if (disabledc) {
      script.expect("SELECT ROADS.NAME, ROADS.DOC FROM SCOTT.ROADS");
    } else {
      script.expect("SELECT SCOTT.ROADS.NAME,SCOTT.ROADS.DOC FROM SCOTT.ROADS");
      script.column("NAME", SQLT_CHR, 40);
      script.column("DOC", SQLT_LBI, 0);
      // The cached path prepares the first text and describes nothing.
      script.expect("SELECT ROADS.NAME, ROADS.DOC FROM SCOTT.ROADS");
    }
    script.column("NAME", SQLT_CHR, 40);
    script.column("DOC", SQLT_LBI, 0);
    script.expect("SELECT ROADS.NAME, ROADS.DOC, SCOTT.ROADS.rowid FROM SCOTT.ROADS");
    script.column("NAME", SQLT_CHR, 40);
    script.column("DOC", SQLT_LBI, 0);
    script.column("ROWID", SQLT_RDD, 18);
    script.defines({"1 5/82", "2 24/60000", "3 5/40"});
    script.row({"Side", big.c_str(), "AAAR2"});
    script.expect("SELECT DOC FROM SCOTT.ROADS WHERE SCOTT.ROADS.rowid = :rowid0");
    script.binds({":rowid0 5/12=AAAR2"});
    script.column("DOC", SQLT_LBI, 0);
    script.row({big.c_str()});
    script.pieces({"@1 first 60000", "@1 next 10000"});
    int16_t count = 0;
    int rc = 0;
    const int described = set_up_and_describe(&count, &seen[disabledc], &rc);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(described, disabledc ? 3 : 1);
    EXPECT_EQ(stream->sql_text.layout.position(OraSelectItem::LongKey), 2);
    ASSERT_EQ(count, 2);
    ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0);
    VYRWCHAR name[41] = {};
    std::vector<uint8_t> data(70000);
    DB_BLOB_VALUE blob{};
    blob.data = data.data();
    blob.capacity = int32_t(data.size());
    void* values[2] = {name, &blob};
    int16_t indicators[2] = {};
    ASSERT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, nullptr, nullptr), 0);
    EXPECT_EQ(blob.length, -1);  // by segments
    std::string read;
    std::vector<char> buffer(25000);
    for (int32_t n = 1; n > 0;) {
      EXPECT_EQ(DB_stream_get_blob_segment(stream, 1, int32_t(buffer.size()), &n, buffer.data()), 0);
      if (n > 0) read.append(buffer.data(), size_t(n));
    }
    EXPECT_TRUE(read == big) << read.size();
    EXPECT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, nullptr, nullptr), QO_NO_MORE_ROWS);
    DB_stream_close(stream, 0, 0);
    stream->common.layer = nullptr;
  }
  ASSERT_EQ(seen[0].size(), seen[1].size());
  for (size_t k = 0; k < seen[0].size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(vyr::core::utf16_to_utf8(vyr::core::wstr(seen[0][k].name)),
              vyr::core::utf16_to_utf8(vyr::core::wstr(seen[1][k].name)));
    EXPECT_EQ(seen[0][k].type, seen[1][k].type);
    EXPECT_EQ(seen[0][k].size, seen[1][k].size);
    EXPECT_EQ(seen[0][k].nullable, seen[1][k].nullable);
  }
  EXPECT_EQ(script.faults(), "");
}

// A registered table without shape: OBJECTID and NAME, in the table's order.
int32_t park_records(void*, const VYRWCHAR*, DB_COLUMN_REGINFO** out, int16_t* count) {
  return table_records(u"ROADS", {{u"OBJECTID", DB_CT_INTEGER, 10}, {u"NAME", DB_CT_STRING, 40}}, true, out, count);
}

// A "*" list over a table the server's records describe: the cache holds every column,
// so no set-up sends a describe, and the statement, its defines and the client's
// columns and values are those of the set-up the DBMS describes.
TEST_F(OraCachedQueryTest, AStarListOverTheTablesRecordsIsNotDescribed) {
  inst.common.hooks.column_defs_hook = &park_records;
  inst.common.hooks.column_defs_release = [](int16_t, DB_COLUMN_REGINFO* r) { std::free(r); };
  inst.common.hooks.layer_stamp_hook = [](void*, int32_t) -> int64_t { return 1; };
  ASSERT_EQ(db_layer_cache_init(&inst, 50), 0);
  struct List {
    const char16_t* star;
    const char* sql;
  } lists[] = {{u"*", "SELECT SCOTT.ROADS.* FROM SCOTT.ROADS"}, {u"ROADS.*", "SELECT ROADS.* FROM SCOTT.ROADS"}};
  for (const List& list : lists) {
    SCOPED_TRACE(list.sql);
    const VYRWCHAR* columns[1] = {list.star};
    query.columns = columns;
    query.column_count = 1;
    const std::string sql = list.sql;
    empty_cache();
    struct Round {
      const char* what;
      int32_t disabledc;
      int describes;
    } rounds[] = {{"DISABLEDC: described by the DBMS", 1, 2}, {"the cache fills its entry", 0, 0},
                  {"the entry serves", 0, 0}};
    std::vector<DB_COLUMN_DEF> described;
    for (const Round& r : rounds) {
      SCOPED_TRACE(r.what);
      config.disabledc = r.disabledc;
      script.expect(sql.c_str());
      script.column("OBJECTID", SQLT_NUM, 22, 10, 0, false);
      script.column("NAME", SQLT_CHR, 40);
      script.defines({"1 3/4", "2 5/82"});
      script.row({"17", "Elm"});
      const int32_t before = trace->interval.describes;
      ASSERT_EQ(DB_stream_init_query_layer(stream, &query, nullptr, nullptr, nullptr), 0);
      int16_t count = 0;
      DB_COLUMN_DEF* list = nullptr;
      ASSERT_EQ(DB_stream_describe_sql(stream, nullptr, &count, &list, nullptr, nullptr), 0);
      std::vector<DB_COLUMN_DEF> defs(list, list + count);
      std::free(list);
      EXPECT_EQ(trace->interval.describes - before, r.describes);
      ASSERT_EQ(count, 2);
      expect_described_columns(defs, &described, true);
      ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0);
      int32_t id = 0;
      VYRWCHAR name[41] = {};
      void* values[2] = {&id, name};
      int16_t indicators[2] = {};
      ASSERT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, nullptr, nullptr), 0);
      EXPECT_EQ(id, 17);
      EXPECT_EQ(vyr::core::utf16_to_utf8(vyr::core::wstr(name)), "Elm");
      EXPECT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, nullptr, nullptr), QO_NO_MORE_ROWS);
      EXPECT_EQ(script.faults(), "");
      DB_stream_close(stream, 0, 0);
      stream->common.layer = nullptr;
    }
  }
  db_layer_cache_free(&inst);
}

// The roads table's records: NAME, and DOC an XML column of the engine, which holds its
// documents' ids.
int32_t engine_xml_records(void*, const VYRWCHAR*, DB_COLUMN_REGINFO** out, int16_t* count) {
  return table_records(u"ROADS", {{u"NAME", DB_CT_STRING, 40}, {u"DOC", DB_CT_XML, 0}}, false, out, count);
}

// An XMLTYPE column of a list the cache holds: the set-up over the entry sends no
// describe and gives the client the column the DBMS describes (XML), the define of its
// object and the rows' documents, as the set-up the DBMS describes does.
TEST_F(OraCachedQueryTest, AnXmltypeColumnIsServedFromTheCache) {
  const VYRWCHAR* columns[2] = {u"NAME", u"DOC"};
  query.columns = columns;
  query.column_count = 2;
  const char* sql = "SELECT NAME, DOC FROM SCOTT.ROADS";
  auto table_columns = [&] {
    script.column("NAME", SQLT_CHR, 40);
    script.column("DOC", SQLT_NTY, 2000);
    script.column_object("XMLTYPE", "SYS");
  };
  struct Round {
    const char* what;
    int32_t disabledc;
    bool cache_describes;
    int describes;
  } rounds[] = {{"DISABLEDC: described by the DBMS", 1, false, 2},
                {"the cache describes the list", 0, true, 1},
                {"the entry serves", 0, false, 0}};
  std::vector<DB_COLUMN_DEF> described;
  for (const Round& r : rounds) {
    SCOPED_TRACE(r.what);
    config.disabledc = r.disabledc;
    if (r.cache_describes) {
      script.expect("SELECT NAME,DOC FROM SCOTT.ROADS");
      table_columns();
    }
    script.expect(sql);
    table_columns();
    script.defines({"1 5/82", "2 108/0"});
    script.row({"Main", "<memo>eins</memo>"});
    script.row({"Elm", nullptr});
    int16_t count = 0;
    std::vector<DB_COLUMN_DEF> defs;
    int rc = 0;
    EXPECT_EQ(set_up_and_describe(&count, &defs, &rc), r.describes);
    ASSERT_EQ(rc, 0) << script.faults();
    EXPECT_EQ(stream->sql_text.entry_described != nullptr, r.disabledc == 0);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(defs[1].type, DB_CT_XML);
    expect_described_columns(defs, &described);
    ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0) << script.faults();
    VYRWCHAR name[41] = {};
    DB_BLOB_VALUE doc{};
    void* values[2] = {name, &doc};
    int16_t indicators[2] = {};
    ASSERT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, nullptr, nullptr), 0) << script.faults();
    EXPECT_EQ(vyr::core::utf16_to_utf8(vyr::core::wstr(name)), "Main");
    ASSERT_EQ(indicators[1], DB_IND_VALUE);
    int32_t length = 0;
    bool plain = false;
    ASSERT_TRUE(vyr::core::xml_doc_header_read(doc.data, doc.length, &length, &plain));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(doc.data) + vyr::core::kXmlDocHeaderSize, size_t(length)),
              "<memo>eins</memo>");
    ASSERT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, nullptr, nullptr), 0);
    EXPECT_EQ(vyr::core::utf16_to_utf8(vyr::core::wstr(name)), "Elm");
    EXPECT_EQ(indicators[1], DB_IND_NULL);
    EXPECT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, nullptr, nullptr), QO_NO_MORE_ROWS);
    std::free(doc.data);
    EXPECT_EQ(DB_stream_close(stream, 1, 1), 0);
    EXPECT_EQ(script.xml_documents_live(), 0);
    EXPECT_EQ(script.faults(), "");
    stream->common.layer = nullptr;
  }

  // The engine's XML column, as the server's records describe it, holds ids its reader
  // follows: without the stream's XML set-up the statement is described by the DBMS,
  // every time.
  inst.common.hooks.column_defs_hook = &engine_xml_records;
  inst.common.hooks.column_defs_release = [](int16_t, DB_COLUMN_REGINFO* r) { std::free(r); };
  empty_cache();
  config.disabledc = 0;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    script.expect(sql);
    script.column("NAME", SQLT_CHR, 40);
    script.column("DOC", SQLT_NUM, 22, 10, 0);
    int16_t count = 0;
    std::vector<DB_COLUMN_DEF> defs;
    int rc = 0;
    EXPECT_EQ(set_up_and_describe(&count, &defs, &rc), 2);
    ASSERT_EQ(rc, 0) << script.faults();
    EXPECT_EQ(stream->sql_text.entry_described, nullptr);
    DB_stream_close(stream, 0, 0);
    stream->common.layer = nullptr;
  }
  EXPECT_EQ(script.faults(), "");
  inst.common.hooks.column_defs_hook = nullptr;
}

// XPath searches of a table registered with native XML columns are XMLEXISTS conditions
// of the statement: over a list the cache holds, the set-up sends the searched statement
// with no describe, and the client's columns, the XMLTYPE define and the rows' documents
// are those of the set-up the DBMS describes.
TEST_F(OraCachedQueryTest, NativeXPathSearchesAreServedFromTheCache) {
  inst.common.hooks.registration_by_name_hook = [](void*, const VYRWCHAR* table, DB_REGINFO* out) -> int32_t {
    if (std::u16string(table) != u"SCOTT.ROADS") return QO_TABLE_NOREGISTERED;
    *out = DB_REGINFO{};
    out->registration_id = 5;
    out->object_flags = DB_REG_NATIVE_XML;
    return 0;
  };
  const VYRWCHAR* columns[2] = {u"NAME", u"DOC"};
  const DB_XPATH_SEARCH search{u"ROADS", u"DOC", u"/memo[@kind='n']"};
  query.columns = columns;
  query.column_count = 2;
  query.xpath_count = 1;
  query.xpath_searches = &search;
  auto table_columns = [&] {
    script.column("NAME", SQLT_CHR, 40);
    script.column("DOC", SQLT_NTY, 2000);
    script.column_object("XMLTYPE", "SYS");
  };
  struct Round {
    const char* what;
    int32_t disabledc;
    bool cache_describes;
    int describes;
  } rounds[] = {{"DISABLEDC: described by the DBMS", 1, false, 2},
                {"the cache describes the list", 0, true, 1},
                {"the entry serves", 0, false, 0}};
  std::vector<DB_COLUMN_DEF> described;
  std::vector<int32_t> described_types;
  for (const Round& r : rounds) {
    SCOPED_TRACE(r.what);
    config.disabledc = r.disabledc;
    if (r.cache_describes) {
      script.expect("SELECT NAME,DOC FROM SCOTT.ROADS");
      table_columns();
    }
    script.expect(
        "SELECT NAME, DOC FROM SCOTT.ROADS WHERE XMLEXISTS('$XPATHCOL/memo[@kind=''n'']' PASSING DOC AS \"XPATHCOL\")");
    table_columns();
    script.defines({"1 5/82", "2 108/0"});
    script.row({"Main", "<memo kind=\"n\">eins</memo>"});
    int16_t count = 0;
    std::vector<DB_COLUMN_DEF> defs;
    int rc = 0;
    EXPECT_EQ(set_up_and_describe(&count, &defs, &rc), r.describes);
    ASSERT_EQ(rc, 0) << script.faults();
    EXPECT_EQ(stream->sql_text.entry_described != nullptr, r.disabledc == 0);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(defs[1].type, DB_CT_XML);
    const std::vector<int32_t> types(stream->sql_text.define_types, stream->sql_text.define_types + count);
    if (described_types.empty()) described_types = types;
    EXPECT_EQ(types, described_types);
    expect_described_columns(defs, &described);
    ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0) << script.faults();
    VYRWCHAR name[41] = {};
    DB_BLOB_VALUE doc{};
    void* values[2] = {name, &doc};
    int16_t indicators[2] = {};
    ASSERT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, nullptr, nullptr), 0) << script.faults();
    ASSERT_EQ(indicators[1], DB_IND_VALUE);
    int32_t length = 0;
    bool plain = false;
    ASSERT_TRUE(vyr::core::xml_doc_header_read(doc.data, doc.length, &length, &plain));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(doc.data) + vyr::core::kXmlDocHeaderSize, size_t(length)),
              "<memo kind=\"n\">eins</memo>");
    EXPECT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, nullptr, nullptr), QO_NO_MORE_ROWS);
    std::free(doc.data);
    EXPECT_EQ(DB_stream_close(stream, 1, 1), 0);
    EXPECT_EQ(script.xml_documents_live(), 0);
    EXPECT_EQ(script.faults(), "");
    stream->common.layer = nullptr;
  }
}

// The roads' records for their XML set-up: NAME, CODE and DOC, an XML column of the
// engine holding its documents' ids.
int32_t xml_road_records(void*, const VYRWCHAR*, DB_COLUMN_REGINFO** out, int16_t* count) {
  return table_records(u"ROADS", {{u"NAME", DB_CT_STRING, 40}, {u"CODE", DB_CT_INTEGER, 10}, {u"DOC", DB_CT_XML, 0}},
                       false, out, count);
}

// The roads' XML set-up as the XML code makes it: DOC's documents in document table 3
// when `g_xml_doc_read` (read by id), and searches when `g_xml_searched` (an XPath
// result in document table 3 and ids a log file holds for NOTES).
bool g_xml_doc_read = false, g_xml_searched = false;
int32_t road_xml_setup(DB_STREAM* s, const DB_QUERYINFO*, int32_t* found) {
  auto column = [](int32_t id, const char16_t* name) {
    XMLCOLUMN_CACHE_ENTRY e{};
    vyr::core::wcopy(e.owner, 32, u"SCOTT");
    vyr::core::wcopy(e.table_name, 160, u"ROADS");
    vyr::core::wcopy(e.column_name, 32, name);
    e.column_id = id;
    e.xflags = DB_XML_DOC_TABLE | DB_XML_UNCOMPRESSED | DB_XML_DOC_BYTEA;
    return e;
  };
  auto* io = new OraXmlStreamIo;
  if (g_xml_doc_read) {
    io->columns.emplace_back();
    io->columns.back().entry = column(3, u"DOC");
    io->columns.back().storage_kind = kXmlKindBlob;
  }
  if (g_xml_searched) {
    OraXmlXpathPredicate in_docs, logged;
    in_docs.entry = column(3, u"DOC");
    in_docs.sql = u" SCOTT.vyr_xml_doc3.xml_doc IS NOT NULL";
    logged.entry = column(4, u"NOTES");
    logged.logfile_data_table = u"SCOTT.VYR_LOGFILE_DATA";
    logged.logfile_data_id = 77;
    io->xpaths = {in_docs, logged};
  }
  s->xml_io = io;
  *found = 1;
  return 0;
}

// Queries with the engine's XML set-up over a list the server's records describe: XML
// searches (their document tables and log files joined, their conditions behind the
// client's) and a selected XML column of the engine (its ids fetched, its documents read
// by id) are served by the cached entry with the client's columns, defines and rows of
// the set-up the DBMS describes, and no describe. A table registered with native XML
// columns is described by the DBMS: the records do not tell its XMLTYPE values apart.
TEST_F(OraCachedQueryTest, XmlSearchesAndTheEnginesXmlColumnsAreServedFromTheCache) {
  inst.common.hooks.column_defs_hook = &xml_road_records;
  inst.common.hooks.column_defs_release = [](int16_t, DB_COLUMN_REGINFO* r) { std::free(r); };
  static int32_t registration_flags = 0;
  inst.common.hooks.registration_by_name_hook = [](void*, const VYRWCHAR* table, DB_REGINFO* out) -> int32_t {
    if (std::u16string(table) != u"SCOTT.ROADS") return QO_TABLE_NOREGISTERED;
    *out = DB_REGINFO{};
    out->registration_id = 5;
    out->object_flags = registration_flags;
    return 0;
  };
  inst.xml_query_init = &road_xml_setup;
  inst.xml_query_sql = &db_xml_stream_query_sql;
  inst.xml_query_column = &db_xml_stream_query_column;
  inst.xml_query_value = &db_xml_stream_query_value;
  inst.xml_stream_close = &db_xml_stream_close;
  const VYRWCHAR* searched_columns[2] = {u"NAME", u"CODE"};
  const VYRWCHAR* doc_columns[2] = {u"NAME", u"DOC"};
  const char* joined =
      ", SCOTT.vyr_xml_doc3, SCOTT.VYR_LOGFILE_DATA XLF_4 WHERE SCOTT.vyr_xml_doc3.VYR_XML_ID = SCOTT.ROADS.DOC AND "
      "SCOTT.vyr_xml_doc3.xml_doc IS NOT NULL AND SCOTT.ROADS.NOTES = XLF_4.vyr_row_id AND ( XLF_4.logfile_data_id = "
      "77 )";
  struct Case {
    const char* what;
    bool doc_read, searched;
    int32_t flags;  // the registration's
    const char* sql;
    bool cached;
  } cases[] = {
      {"XML searches", false, true, DB_REG_XML, "SELECT NAME, CODE FROM SCOTT.ROADS", true},
      {"the engine's XML column", true, false, DB_REG_XML, "SELECT NAME, DOC FROM SCOTT.ROADS", true},
      {"the engine's XML column, searched", true, true, DB_REG_XML, "SELECT NAME, DOC FROM SCOTT.ROADS", true},
      {"a table with native XML columns", true, false, DB_REG_XML | DB_REG_NATIVE_XML,
       "SELECT NAME, DOC FROM SCOTT.ROADS", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_xml_doc_read = c.doc_read;
    g_xml_searched = c.searched;
    registration_flags = c.flags;
    query.columns = c.doc_read ? doc_columns : searched_columns;
    query.column_count = 2;
    const std::string sql = std::string(c.sql) + (c.searched ? joined : "");
    empty_cache();
    struct Round {
      const char* what;
      int32_t disabledc;
    } rounds[] = {{"DISABLEDC: described by the DBMS", 1}, {"the cache fills its entry", 0}, {"the entry serves", 0}};
    std::vector<DB_COLUMN_DEF> described;
    std::vector<int32_t> described_types, described_sizes;
    for (const Round& r : rounds) {
      SCOPED_TRACE(r.what);
      config.disabledc = r.disabledc;
      const bool served = c.cached && r.disabledc == 0;
      script.expect(sql.c_str());
      script.column("NAME", SQLT_CHR, 40);
      script.column(c.doc_read ? "DOC" : "CODE", SQLT_NUM, 22, 10, 0);
      script.defines({"1 5/82", "2 3/4"});
      script.row({"Main", "41"});
      script.row({"Elm", nullptr});
      if (c.doc_read) {
        script.expect(
            "SELECT SCOTT.vyr_xml_doc3.xml_doc FROM SCOTT.vyr_xml_doc3 WHERE SCOTT.vyr_xml_doc3.VYR_XML_ID = :xml_id");
        script.binds({":xml_id 3/4=41"});
        script.column("XML_DOC", SQLT_LBI, 0);
        script.row({""});
        script.row_bytes(0, "<memo>eins</memo>");
        script.pieces({"@1 first 17"});
      }
      int16_t count = 0;
      std::vector<DB_COLUMN_DEF> defs;
      int rc = 0;
      EXPECT_EQ(set_up_and_describe(&count, &defs, &rc), served ? 0 : 2);
      ASSERT_EQ(rc, 0) << script.faults();
      EXPECT_EQ(stream->sql_text.entry_described != nullptr, served);
      ASSERT_EQ(count, 2);
      EXPECT_EQ(defs[1].type, c.doc_read ? DB_CT_XML : DB_CT_INTEGER);
      const std::vector<int32_t> types(stream->sql_text.define_types, stream->sql_text.define_types + count);
      const std::vector<int32_t> sizes(stream->sql_text.define_sizes, stream->sql_text.define_sizes + count);
      if (described.empty()) {
        described_types = types;
        described_sizes = sizes;
      }
      EXPECT_EQ(types, described_types);
      EXPECT_EQ(sizes, described_sizes);
      expect_described_columns(defs, &described, true);
      ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0) << script.faults();
      VYRWCHAR name[41] = {};
      int32_t code = 0;
      DB_BLOB_VALUE doc{};
      void* values[2] = {name, c.doc_read ? static_cast<void*>(&doc) : &code};
      int16_t indicators[2] = {};
      ASSERT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, nullptr, nullptr), 0) << script.faults();
      EXPECT_EQ(vyr::core::utf16_to_utf8(vyr::core::wstr(name)), "Main");
      ASSERT_EQ(indicators[1], DB_IND_VALUE);
      if (c.doc_read) {
        int32_t length = 0;
        bool plain = false;
        ASSERT_TRUE(vyr::core::xml_doc_header_read(doc.data, doc.length, &length, &plain));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(doc.data) + vyr::core::kXmlDocHeaderSize, size_t(length)),
                  "<memo>eins</memo>");
      } else {
        EXPECT_EQ(code, 41);
      }
      ASSERT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, nullptr, nullptr), 0);
      EXPECT_EQ(vyr::core::utf16_to_utf8(vyr::core::wstr(name)), "Elm");
      EXPECT_EQ(indicators[1], DB_IND_NULL);
      EXPECT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, nullptr, nullptr), QO_NO_MORE_ROWS);
      std::free(doc.data);
      EXPECT_EQ(DB_stream_close(stream, 1, 1), 0);
      EXPECT_EQ(stream->xml_io, nullptr);
      EXPECT_EQ(script.faults(), "");
      stream->common.layer = nullptr;
    }
  }
  inst.common.hooks.column_defs_hook = nullptr;
}

// The same XML column of the engine selected twice: the stream reads one column's
// documents, so the describe marks the first item an XML column and leaves the second
// the ids it holds. The cache does not serve what its entry would make two XML columns:
// every round gives the client's columns, defines and rows of the set-up the DBMS
// describes.
TEST_F(OraCachedQueryTest, AnXmlColumnSelectedTwiceIsAnXmlColumnOnce) {
  inst.common.hooks.column_defs_hook = &xml_road_records;
  inst.common.hooks.column_defs_release = [](int16_t, DB_COLUMN_REGINFO* r) { std::free(r); };
  inst.common.hooks.registration_by_name_hook = [](void*, const VYRWCHAR* table, DB_REGINFO* out) -> int32_t {
    if (std::u16string(table) != u"SCOTT.ROADS") return QO_TABLE_NOREGISTERED;
    *out = DB_REGINFO{};
    out->registration_id = 5;
    out->object_flags = DB_REG_XML;
    return 0;
  };
  inst.xml_query_init = &road_xml_setup;
  inst.xml_query_sql = &db_xml_stream_query_sql;
  inst.xml_query_column = &db_xml_stream_query_column;
  inst.xml_query_value = &db_xml_stream_query_value;
  inst.xml_stream_close = &db_xml_stream_close;
  g_xml_doc_read = true;
  g_xml_searched = false;
  const VYRWCHAR* columns[3] = {u"NAME", u"DOC", u"DOC"};
  query.columns = columns;
  query.column_count = 3;
  empty_cache();
  struct Round {
    const char* what;
    int32_t disabledc;
  } rounds[] = {{"DISABLEDC: described by the DBMS", 1}, {"the cache fills its entry", 0}, {"the entry is refused", 0}};
  std::vector<DB_COLUMN_DEF> described;
  std::vector<int32_t> described_types, described_sizes;
  for (const Round& r : rounds) {
    SCOPED_TRACE(r.what);
    config.disabledc = r.disabledc;
    script.expect("SELECT NAME, DOC, DOC FROM SCOTT.ROADS");
    script.column("NAME", SQLT_CHR, 40);
    script.column("DOC", SQLT_NUM, 22, 10, 0);
    script.column("DOC", SQLT_NUM, 22, 10, 0);
    script.defines({"1 5/82", "2 3/4", "3 3/4"});
    script.row({"Main", "41", "41"});
    script.expect(
        "SELECT SCOTT.vyr_xml_doc3.xml_doc FROM SCOTT.vyr_xml_doc3 WHERE SCOTT.vyr_xml_doc3.VYR_XML_ID = :xml_id");
    script.binds({":xml_id 3/4=41"});
    script.column("XML_DOC", SQLT_LBI, 0);
    script.row({""});
    script.row_bytes(0, "<memo>eins</memo>");
    script.pieces({"@1 first 17"});
    int16_t count = 0;
    std::vector<DB_COLUMN_DEF> defs;
    int rc = 0;
    EXPECT_EQ(set_up_and_describe(&count, &defs, &rc), 2);
    ASSERT_EQ(rc, 0) << script.faults();
    EXPECT_EQ(stream->sql_text.entry_described, nullptr);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(defs[1].type, DB_CT_XML);
    EXPECT_EQ(defs[2].type, DB_CT_INTEGER);
    const std::vector<int32_t> types(stream->sql_text.define_types, stream->sql_text.define_types + count);
    const std::vector<int32_t> sizes(stream->sql_text.define_sizes, stream->sql_text.define_sizes + count);
    if (described.empty()) {
      described_types = types;
      described_sizes = sizes;
    }
    EXPECT_EQ(types, described_types);
    EXPECT_EQ(sizes, described_sizes);
    expect_described_columns(defs, &described, true);
    ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0) << script.faults();
    VYRWCHAR name[41] = {};
    DB_BLOB_VALUE doc{};
    int32_t id = 0;
    void* values[3] = {name, &doc, &id};
    int16_t indicators[3] = {};
    ASSERT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, nullptr, nullptr), 0) << script.faults();
    EXPECT_EQ(vyr::core::utf16_to_utf8(vyr::core::wstr(name)), "Main");
    ASSERT_EQ(indicators[1], DB_IND_VALUE);
    int32_t length = 0;
    bool plain = false;
    ASSERT_TRUE(vyr::core::xml_doc_header_read(doc.data, doc.length, &length, &plain));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(doc.data) + vyr::core::kXmlDocHeaderSize, size_t(length)),
              "<memo>eins</memo>");
    EXPECT_EQ(id, 41);
    EXPECT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, nullptr, nullptr), QO_NO_MORE_ROWS);
    std::free(doc.data);
    EXPECT_EQ(DB_stream_close(stream, 1, 1), 0);
    EXPECT_EQ(script.faults(), "");
    stream->common.layer = nullptr;
  }
  inst.common.hooks.column_defs_hook = nullptr;
}

// The records of the roads (NAME) and the towns (TOWN), both registered.
int32_t road_and_town_records(void*, const VYRWCHAR* table, DB_COLUMN_REGINFO** out, int16_t* count) {
  if (std::u16string(table).find(u"TOWNS") != std::u16string::npos)
    return table_records(u"TOWNS", {{u"TOWN", DB_CT_STRING, 40}}, false, out, count);
  return table_records(u"ROADS", {{u"NAME", DB_CT_STRING, 40}}, false, out, count);
}

// A "*" over several tables is written bare, so it reads every table of the FROM list:
// the XML searches' document tables and log files, a keyset's rows and the binary layer's
// feature table a condition on it joins (after the DBMS refused it unjoined). The entry holds
// the query's tables' columns only, so such a statement is described by the DBMS on
// every round, with the same columns, defines and rows. Over one table the "*" is the
// table's own and the entry serves it with the joined feature table alike.
TEST_F(OraCachedQueryTest, ABareStarOverTheEnginesAddedTablesIsDescribed) {
  inst.common.hooks.column_defs_hook = &road_and_town_records;
  inst.common.hooks.column_defs_release = [](int16_t, DB_COLUMN_REGINFO* r) { std::free(r); };
  inst.common.hooks.layer_stamp_hook = [](void*, int32_t) -> int64_t { return 1; };
  inst.common.hooks.registration_by_name_hook = [](void*, const VYRWCHAR* table, DB_REGINFO* out) -> int32_t {
    const std::u16string t(table);
    if (t != u"SCOTT.ROADS" && t != u"SCOTT.TOWNS") return QO_TABLE_NOREGISTERED;
    *out = DB_REGINFO{};
    out->registration_id = t == u"SCOTT.ROADS" ? 5 : 6;
    out->object_flags = t == u"SCOTT.ROADS" ? DB_REG_XML : 0;
    return 0;
  };
  ASSERT_EQ(db_layer_cache_init(&inst, 50), 0);
  inst.xml_query_init = &road_xml_setup;
  inst.xml_query_sql = &db_xml_stream_query_sql;
  inst.xml_query_column = &db_xml_stream_query_column;
  inst.xml_query_value = &db_xml_stream_query_value;
  inst.xml_stream_close = &db_xml_stream_close;
  inst.keyset_table = db_make_keyset_table_name(&inst, u"SCOTT");
  const std::string keysets = vyr::core::utf16_to_utf8(db_make_keyset_table_name(&inst, nullptr));
  const VYRWCHAR* tables[2] = {u"SCOTT.ROADS", u"SCOTT.TOWNS"};
  query.tables = tables;
  query.table_count = 2;
  const VYRWCHAR* columns[1] = {u"*"};
  query.columns = columns;
  query.column_count = 1;
  DB_KEYSET_RESTRICTION keyset{12, u"KEY_ID", u"SCOTT.ROADS", u"ROADS.CODE"};
  struct Column {
    const char* name;
    bool text;
    const char* value;
  };
  struct Case {
    const char* what;
    bool searched, keyset;
    std::string sql;
    std::vector<Column> columns;
    std::vector<std::string> binds;
    const VYRWCHAR* where = nullptr;
    const char* unjoined = nullptr;  // refused with ORA-00904 before the feature table is joined
    int32_t table_count = 2;
    // The cache's own describe of the "*"; over one table the records are the entry.
    const char* cache_sql = "SELECT * FROM SCOTT.ROADS,SCOTT.TOWNS";
    bool served = false;  // the entry's rounds take its columns
  } cases[] = {
      {"XML searches", true, false,
       "SELECT * FROM SCOTT.ROADS, SCOTT.TOWNS, SCOTT.vyr_xml_doc3, SCOTT.VYR_LOGFILE_DATA XLF_4 WHERE "
       "SCOTT.vyr_xml_doc3.VYR_XML_ID = SCOTT.ROADS.DOC AND SCOTT.vyr_xml_doc3.xml_doc IS NOT NULL AND "
       "SCOTT.ROADS.NOTES = XLF_4.vyr_row_id AND ( XLF_4.logfile_data_id = 77 )",
       {{"NAME", true, "Main"}, {"TOWN", true, "Bern"}, {"VYR_XML_ID", false, "41"}, {"DOC_PROPERTY", true, "p"}},
       {}},
      {"a keyset", false, true,
       "SELECT * FROM (SELECT DISTINCT KEY_ID FROM " + keysets +
           " WHERE keyset_id = :keyset_id) KS,SCOTT.ROADS, SCOTT.TOWNS WHERE (KS.KEY_ID = ROADS.CODE)",
       {{"KEY_ID", false, "12"}, {"NAME", true, "Main"}, {"TOWN", true, "Bern"}},
       {":keyset_id 3/4=12"}},
      {"a feature-table condition", false, false,
       "SELECT * FROM SCOTT.ROADS, SCOTT.TOWNS, SCOTT.F7 SHAPE WHERE (SHAPE.NUMOFPTS > 2) AND SHAPE.FID(+) = "
       "SCOTT.ROADS.SHAPE",
       {{"NAME", true, "Main"}, {"TOWN", true, "Bern"}, {"FID", false, "9"}, {"NUMOFPTS", false, "4"}},
       {},
       u"SHAPE.NUMOFPTS > 2",
       "SELECT * FROM SCOTT.ROADS, SCOTT.TOWNS WHERE (SHAPE.NUMOFPTS > 2)"},
      // Over one table "*" is written as that table's: the entry's columns are the statement's.
      {"a feature-table condition on one table", false, false,
       "SELECT SCOTT.ROADS.* FROM SCOTT.ROADS, SCOTT.F7 SHAPE WHERE (SHAPE.NUMOFPTS > 2) AND SHAPE.FID(+) = "
       "SCOTT.ROADS.SHAPE",
       {{"NAME", true, "Main"}},
       {},
       u"SHAPE.NUMOFPTS > 2",
       "SELECT SCOTT.ROADS.* FROM SCOTT.ROADS WHERE (SHAPE.NUMOFPTS > 2)",
       1,
       nullptr,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_xml_doc_read = false;
    g_xml_searched = c.searched;
    query.keyset = c.keyset ? &keyset : nullptr;
    query.where = c.where;
    query.table_count = c.table_count;
    empty_cache();
    struct Round {
      const char* what;
      int32_t disabledc;
    } rounds[] = {{"DISABLEDC: described by the DBMS", 1}, {"the cache fills its entry", 0}, {"the entry is refused", 0}};
    std::vector<DB_COLUMN_DEF> described;
    std::vector<int32_t> described_types;
    for (const Round& r : rounds) {
      SCOPED_TRACE(r.what);
      config.disabledc = r.disabledc;
      // The cache describes the "*" of several tables itself, once.
      const bool served = c.served && r.disabledc == 0;
      if (&r == &rounds[1] && c.cache_sql) {
        script.expect(c.cache_sql);
        script.column("NAME", SQLT_CHR, 40);
        if (c.table_count > 1) script.column("TOWN", SQLT_CHR, 40);
      }
      if (c.unjoined && !served) {
        script.expect(c.unjoined);
        script.fail_prepare(904, "ORA-00904: \"SHAPE\".\"NUMOFPTS\": invalid identifier");
      }
      script.expect(c.sql.c_str());
      if (!c.binds.empty()) script.binds(c.binds);
      std::vector<std::string> defines;
      std::vector<const char*> row;
      for (size_t k = 0; k < c.columns.size(); ++k) {
        const Column& col = c.columns[k];
        if (served) {
          // Not described: the entry's columns.
        } else if (col.text)
          script.column(col.name, SQLT_CHR, 40);
        else
          script.column(col.name, SQLT_NUM, 22, 10, 0);
        defines.push_back(std::to_string(k + 1) + (col.text ? " 5/82" : " 3/4"));
        row.push_back(col.value);
      }
      script.defines(defines);
      script.row(row);
      int16_t count = 0;
      std::vector<DB_COLUMN_DEF> defs;
      int rc = 0;
      set_up_and_describe(&count, &defs, &rc);
      ASSERT_EQ(rc, 0) << script.faults();
      EXPECT_EQ(stream->sql_text.entry_described != nullptr, served);
      ASSERT_EQ(count, int16_t(c.columns.size()));
      const std::vector<int32_t> types(stream->sql_text.define_types, stream->sql_text.define_types + count);
      if (described_types.empty()) described_types = types;
      EXPECT_EQ(types, described_types);
      expect_described_columns(defs, &described, true);
      ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0) << script.faults();
      std::vector<std::array<VYRWCHAR, 41>> texts(c.columns.size());
      std::vector<int32_t> numbers(c.columns.size());
      std::vector<void*> values;
      for (size_t k = 0; k < c.columns.size(); ++k)
        values.push_back(c.columns[k].text ? static_cast<void*>(texts[k].data()) : &numbers[k]);
      std::vector<int16_t> indicators(c.columns.size());
      ASSERT_EQ(DB_stream_fetch_row(stream, 0, values.data(), indicators.data(), nullptr, nullptr), 0)
          << script.faults();
      for (size_t k = 0; k < c.columns.size(); ++k) {
        SCOPED_TRACE(c.columns[k].name);
        if (c.columns[k].text)
          EXPECT_EQ(vyr::core::utf16_to_utf8(vyr::core::wstr(texts[k].data())), c.columns[k].value);
        else
          EXPECT_EQ(std::to_string(numbers[k]), c.columns[k].value);
      }
      EXPECT_EQ(DB_stream_fetch_row(stream, 0, values.data(), indicators.data(), nullptr, nullptr), QO_NO_MORE_ROWS);
      EXPECT_EQ(DB_stream_close(stream, 1, 1), 0);
      EXPECT_EQ(script.faults(), "");
      stream->common.layer = nullptr;
    }
  }
  query.keyset = nullptr;
  query.where = nullptr;
  query.table_count = 1;
  db_layer_cache_free(&inst);
  inst.common.hooks.column_defs_hook = nullptr;
}

// Under INT64TYPES the DBMS describes the engine's XML column (an INTEGER) as a 64-bit
// integer: it is the XML column all the same, on the described set-up and over the cache.
// Both define its ids 8 bytes wide and read the document an id names; an id past 32 bits
// names no document the reader can ask for and is refused on both, never cut to another.
TEST_F(OraCachedQueryTest, TheEnginesXmlColumnDescribedAs64BitIdsIsTheXmlColumn) {
  inst.common.hooks.column_defs_hook = &xml_road_records;
  inst.common.hooks.column_defs_release = [](int16_t, DB_COLUMN_REGINFO* r) { std::free(r); };
  inst.common.hooks.registration_by_name_hook = [](void*, const VYRWCHAR* table, DB_REGINFO* out) -> int32_t {
    if (std::u16string(table) != u"SCOTT.ROADS") return QO_TABLE_NOREGISTERED;
    *out = DB_REGINFO{};
    out->registration_id = 5;
    out->object_flags = DB_REG_XML;
    return 0;
  };
  inst.xml_query_init = &road_xml_setup;
  inst.xml_query_sql = &db_xml_stream_query_sql;
  inst.xml_query_column = &db_xml_stream_query_column;
  inst.xml_query_value = &db_xml_stream_query_value;
  inst.xml_stream_close = &db_xml_stream_close;
  g_xml_doc_read = true;
  g_xml_searched = false;
  config.int64types = 1;
  const VYRWCHAR* columns[2] = {u"NAME", u"DOC"};
  query.columns = columns;
  query.column_count = 2;
  struct Case {
    const char* what;
    const char* id;
    int32_t fetched;  // the fetch's result
  } cases[] = {
      {"an id of 32 bits", "41", 0},
      {"an id past 32 bits (2^31 + 41)", "2147483689", QO_INVALID_PARAM_VALUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    empty_cache();
    for (const int32_t disabledc : {1, 0}) {
      SCOPED_TRACE(disabledc ? "described by the DBMS" : "over the cache");
      config.disabledc = disabledc;
      script.expect("SELECT NAME, DOC FROM SCOTT.ROADS");
      script.column("NAME", SQLT_CHR, 40);
      script.column("DOC", SQLT_NUM, 22, 38, 0);
      script.defines({"1 5/82", "2 3/8"});
      script.row({"Main", c.id});
      if (c.fetched == 0) {
        script.expect(
            "SELECT SCOTT.vyr_xml_doc3.xml_doc FROM SCOTT.vyr_xml_doc3 WHERE SCOTT.vyr_xml_doc3.VYR_XML_ID = :xml_id");
        script.binds({":xml_id 3/4=41"});
        script.column("XML_DOC", SQLT_LBI, 0);
        script.row({""});
        script.row_bytes(0, "<memo>eins</memo>");
        script.pieces({"@1 first 17"});
      }
      int16_t count = 0;
      std::vector<DB_COLUMN_DEF> defs;
      int rc = 0;
      set_up_and_describe(&count, &defs, &rc);
      ASSERT_EQ(rc, 0) << script.faults();
      EXPECT_EQ(stream->sql_text.entry_described != nullptr, disabledc == 0);
      ASSERT_EQ(count, 2);
      EXPECT_EQ(defs[1].type, DB_CT_XML);
      EXPECT_EQ(defs[1].size, 0);
      ASSERT_NE(stream->sql_text.define_sizes, nullptr);
      EXPECT_EQ(stream->sql_text.define_sizes[1], 8);
      ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0) << script.faults();
      VYRWCHAR name[41] = {};
      DB_BLOB_VALUE doc{};
      void* values[2] = {name, &doc};
      int16_t indicators[2] = {};
      ASSERT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, nullptr, nullptr), c.fetched) << script.faults();
      if (c.fetched == 0) {
        ASSERT_EQ(indicators[1], DB_IND_VALUE);
        int32_t length = 0;
        bool plain = false;
        ASSERT_TRUE(vyr::core::xml_doc_header_read(doc.data, doc.length, &length, &plain));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(doc.data) + vyr::core::kXmlDocHeaderSize, size_t(length)),
                  "<memo>eins</memo>");
        EXPECT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, nullptr, nullptr), QO_NO_MORE_ROWS);
      } else {
        EXPECT_EQ(doc.data, nullptr);
      }
      std::free(doc.data);
      EXPECT_EQ(DB_stream_close(stream, 1, 1), 0);
      EXPECT_EQ(script.faults(), "");
      stream->common.layer = nullptr;
    }
  }
  inst.common.hooks.column_defs_hook = nullptr;
}

// The images table's records: NAME and its raster column IMG, whose values are the
// rasters' ids in block tables.
int32_t image_records(void*, const VYRWCHAR*, DB_COLUMN_REGINFO** out, int16_t* count) {
  return table_records(u"IMAGES", {{u"NAME", DB_CT_STRING, 40}, {u"IMG", DB_CT_RASTER, 0}}, false, out, count);
}

// A raster column of block tables in a list the server's records describe: the set-up
// over the cache sends no describe, and the client's columns (the raster marked), the
// defines of its id and the rows are those of the set-up the DBMS describes.
TEST_F(OraCachedQueryTest, ARasterColumnIsServedFromTheCache) {
  inst.common.hooks.column_defs_hook = &image_records;
  inst.common.hooks.column_defs_release = [](int16_t, DB_COLUMN_REGINFO* r) { std::free(r); };
  inst.common.hooks.layer_stamp_hook = [](void*, int32_t) -> int64_t { return 1; };
  inst.common.hooks.rastercolumn_stamp_get = [](void*) -> int64_t { return 1; };
  inst.common.hooks.registration_by_name_hook = [](void*, const VYRWCHAR* table, DB_REGINFO* out) -> int32_t {
    if (std::u16string(table) != u"SCOTT.IMAGES") return QO_TABLE_NOREGISTERED;
    *out = DB_REGINFO{};
    out->registration_id = 9;
    out->object_flags = DB_REG_RASTER;
    return 0;
  };
  ASSERT_EQ(db_layer_cache_init(&inst, 50), 0);
  QO_RASTERCOLUMN raster{};
  raster.rastercolumn_id = 7;
  vyr::core::wcopy(raster.owner, QO_RASTERCOLUMN_NAME_LEN, u"SCOTT");
  vyr::core::wcopy(raster.table_name, QO_RASTERCOLUMN_TABLE_LEN, u"IMAGES");
  vyr::core::wcopy(raster.column_name, QO_RASTERCOLUMN_NAME_LEN, u"IMG");
  raster.rastercolumn_mask = 0x10000;
  raster.permissions = QO_PRIV_SELECT;
  ASSERT_EQ(db_rastercolumn_cache_add(&inst, &raster, 1), 0);
  DB_REGINFO reg{};
  reg.registration_id = 9;
  reg.object_flags = DB_REG_RASTER;
  const VYRWCHAR* tables[1] = {u"SCOTT.IMAGES"};
  const VYRWCHAR* columns[2] = {u"NAME", u"IMAGES.IMG"};
  DB_QUERYINFO images{};
  images.table_count = 1;
  images.tables = tables;
  images.column_count = 2;
  images.columns = columns;
  struct Round {
    const char* what;
    int32_t disabledc;
    int describes;
  } rounds[] = {{"DISABLEDC: described by the DBMS", 1, 2}, {"the cache fills its entry", 0, 0},
                {"the entry serves", 0, 0}};
  std::vector<DB_COLUMN_DEF> described;
  std::vector<int32_t> described_types, described_sizes;
  for (const Round& r : rounds) {
    SCOPED_TRACE(r.what);
    config.disabledc = r.disabledc;
    script.expect("SELECT NAME, IMAGES.IMG FROM SCOTT.IMAGES");
    script.column("NAME", SQLT_CHR, 40);
    script.column("IMG", SQLT_NUM, 22, 38, 0);
    script.defines({"1 5/82", "2 3/4"});
    script.row({"Main", nullptr});
    const int32_t before = trace->interval.describes;
    ASSERT_EQ(DB_stream_init_query_layer(stream, &images, nullptr, nullptr, nullptr), 0);
    int16_t count = 0;
    DB_COLUMN_DEF* list = nullptr;
    ASSERT_EQ(DB_stream_describe_sql(stream, &reg, &count, &list, nullptr, nullptr), 0);
    std::vector<DB_COLUMN_DEF> defs(list, list + count);
    std::free(list);
    EXPECT_EQ(trace->interval.describes - before, r.describes);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(defs[1].type, DB_CT_RASTER);
    const std::vector<int32_t> types(stream->sql_text.define_types, stream->sql_text.define_types + count);
    const std::vector<int32_t> sizes(stream->sql_text.define_sizes, stream->sql_text.define_sizes + count);
    if (described.empty()) {
      described = defs;
      described_types = types;
      described_sizes = sizes;
    }
    EXPECT_EQ(types, described_types);
    EXPECT_EQ(sizes, described_sizes);
    expect_described_columns(defs, &described);
    EXPECT_EQ(stream->raster.position, 1);
    ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0);
    VYRWCHAR name[41] = {};
    QO_RASTERATTR value{};
    void* values[2] = {name, &value};
    int16_t indicators[2] = {};
    ASSERT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, nullptr, nullptr), 0);
    EXPECT_EQ(vyr::core::utf16_to_utf8(vyr::core::wstr(name)), "Main");
    EXPECT_EQ(indicators[1], DB_IND_NULL);
    EXPECT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, nullptr, nullptr), QO_NO_MORE_ROWS);
    EXPECT_EQ(script.faults(), "");
    DB_stream_close(stream, 0, 0);
    stream->common.layer = nullptr;
  }
  db_rastercolumn_cache_free(&inst);
  db_layer_cache_free(&inst);
}

// A logged table's records: OBJECTID (its row id), NAME and the log file's key CODE.
int32_t logged_road_records(void*, const VYRWCHAR*, DB_COLUMN_REGINFO** out, int16_t* count) {
  return table_records(u"ROADS",
                       {{u"OBJECTID", DB_CT_INTEGER, 10}, {u"NAME", DB_CT_STRING, 40}, {u"CODE", DB_CT_INTEGER, 9}},
                       true, out, count);
}

// The log file's key behind the client's columns (its own column, or the row id) is
// described by the cache as a list of its own: the set-up over the cache sends the same
// statement and defines as the described one, hides the key from the client and reads
// the row's id from it. The server's records leave every round undescribed; without
// them the cache describes the client's list and the key once, and a second set-up
// describes nothing.
TEST_F(OraCachedQueryTest, TheLogFilesKeyBehindTheColumnsComesFromTheCache) {
  static const VYRWCHAR* name_only[1] = {u"ROADS.NAME"};
  query.columns = name_only;
  query.column_count = 1;
  inst.common.hooks.column_defs_release = [](int16_t, DB_COLUMN_REGINFO* r) { std::free(r); };
  struct Key {
    int32_t flags;  // 0x80 keyed by its own column, 0x2 by row id
    const char* key;
  } keys[] = {{0x80, "CODE"}, {0x2, "OBJECTID"}};
  for (const Key& k : keys) {
    SCOPED_TRACE(k.key);
    DB_LOGFILE_INFO log{};
    vyr::core::wcopy(log.table_name, DB_LOG_TABLE_LEN, u"ROADS");
    vyr::core::wcopy(log.data_owner, DB_LOG_PART_LEN, u"VYR");
    vyr::core::wcopy(log.data_table, DB_LOG_PART_LEN, u"LOG_DATA_3");
    vyr::core::wcopy(log.column_name, DB_LOG_COLUMN_LEN, u"CODE");
    vyr::core::wcopy(log.reginfo.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
    log.flags = k.flags;
    log.data_id = 3;
    const std::string key = k.key;
    const std::string sql = "SELECT ROADS.NAME, SCOTT.ROADS." + key +
                            " FROM (SELECT DISTINCT vyr_row_id FROM VYR.LOG_DATA_3 WHERE VYR.LOG_DATA_3.logfile_data_id"
                            " = :lf_data_id ) LF_, SCOTT.ROADS WHERE (LF_.vyr_row_id = SCOTT.ROADS." + key + ")";
    const std::string key_describe = "SELECT SCOTT.ROADS." + key + " FROM SCOTT.ROADS";
    struct Round {
      const char* what;
      bool records;
      int32_t disabledc;
      std::vector<std::string> cache_describes;  // the cache's own, before the statement
      int describes;
    } rounds[] = {
        {"DISABLEDC: described by the DBMS", true, 1, {}, 2},
        {"the records fill both entries", true, 0, {}, 0},
        {"the entries serve", true, 0, {}, 0},
        {"without records the cache describes", false, 0, {"SELECT SCOTT.ROADS.NAME FROM SCOTT.ROADS", key_describe}, 2},
        {"and then serves", false, 0, {}, 0},
    };
    std::vector<DB_COLUMN_DEF> described;
    for (const Round& r : rounds) {
      SCOPED_TRACE(r.what);
      if (r.records && r.disabledc) empty_cache();
      if (!r.records && !r.cache_describes.empty()) empty_cache();
      inst.common.hooks.column_defs_hook = r.records ? &logged_road_records : nullptr;
      config.disabledc = r.disabledc;
      for (const std::string& text : r.cache_describes) {
        script.expect(text.c_str());
        if (text == key_describe)
          script.column(k.key, SQLT_NUM, 22, 9, 0, false);
        else
          script.column("NAME", SQLT_CHR, 40);
      }
      script.expect(sql.c_str());
      script.column("NAME", SQLT_CHR, 40);
      script.column(k.key, SQLT_NUM, 22, 9, 0, false);
      script.binds({":lf_data_id 3/4=3"});
      script.defines({"1 5/82", "2 3/4"});
      script.row({"Main", "41"});
      const int32_t before = trace->interval.describes;
      ASSERT_EQ(DB_stream_init_query_layer(stream, &query, nullptr, &log, &layer), 0) << script.faults();
      int16_t count = 0;
      DB_COLUMN_DEF* list = nullptr;
      ASSERT_EQ(DB_stream_describe_sql(stream, nullptr, &count, &list, nullptr, nullptr), 0);
      std::vector<DB_COLUMN_DEF> defs(list, list + count);
      std::free(list);
      EXPECT_EQ(trace->interval.describes - before, r.describes);
      EXPECT_EQ(stream->sql_text.entry_described != nullptr, r.disabledc == 0);
      ASSERT_EQ(count, 1);
      if (described.empty()) described = defs;
      EXPECT_EQ(vyr::core::wstr(defs[0].name), vyr::core::wstr(described[0].name));
      EXPECT_EQ(defs[0].type, described[0].type);
      EXPECT_EQ(defs[0].size, described[0].size);
      ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0);
      stream->archive.auto_log = 5;  // attached, as DB_stream_set_auto_log does
      stream->archive.auto_log_file = log;
      VYRWCHAR name[41] = {};
      void* values[1] = {name};
      int16_t indicators[1] = {};
      ASSERT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, nullptr, nullptr), 0);
      EXPECT_EQ(vyr::core::utf16_to_utf8(vyr::core::wstr(name)), "Main");
      EXPECT_EQ(stream->sql_text.fetch->last_id, 41);
      EXPECT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, nullptr, nullptr), QO_NO_MORE_ROWS);
      EXPECT_EQ(script.faults(), "");
      DB_stream_close(stream, 0, 0);
      stream->common.layer = nullptr;
    }
  }
}

// The log file's key and a LONG RAW column's row key behind the client's columns: over
// the cache the key comes first and the row key after it, as on the described path, so
// both set-ups send the same statements and defines, read the row's id from the key and
// the value by the row key.
TEST_F(OraCachedQueryTest, TheLogFilesKeyStandsBeforeALongColumnsRowKey) {
  const VYRWCHAR* columns[2] = {u"ROADS.NAME", u"ROADS.DOC"};
  query.columns = columns;
  DB_LOGFILE_INFO log{};
  vyr::core::wcopy(log.table_name, DB_LOG_TABLE_LEN, u"ROADS");
  vyr::core::wcopy(log.data_owner, DB_LOG_PART_LEN, u"VYR");
  vyr::core::wcopy(log.data_table, DB_LOG_PART_LEN, u"LOG_DATA_3");
  vyr::core::wcopy(log.column_name, DB_LOG_COLUMN_LEN, u"CODE");
  log.flags = 0x80;
  log.data_id = 3;
  const std::string from =
      " FROM (SELECT DISTINCT vyr_row_id FROM VYR.LOG_DATA_3 WHERE VYR.LOG_DATA_3.logfile_data_id = :lf_data_id ) LF_, "
      "SCOTT.ROADS WHERE (LF_.vyr_row_id = SCOTT.ROADS.CODE)";
  const std::string first = "SELECT ROADS.NAME, ROADS.DOC, SCOTT.ROADS.CODE" + from;
  const std::string keyed = "SELECT ROADS.NAME, ROADS.DOC, SCOTT.ROADS.CODE, SCOTT.ROADS.rowid" + from;
  const std::string big = std::string(60000, 'A') + std::string(5000, 'B');
  for (int32_t disabledc : {1, 0}) {
    SCOPED_TRACE(disabledc);
    empty_cache();
    config.disabledc = disabledc;
    if (!disabledc) {
      script.expect("SELECT SCOTT.ROADS.NAME,SCOTT.ROADS.DOC FROM SCOTT.ROADS");
      script.column("NAME", SQLT_CHR, 40);
      script.column("DOC", SQLT_LBI, 0);
      script.expect("SELECT SCOTT.ROADS.CODE FROM SCOTT.ROADS");
      script.column("CODE", SQLT_NUM, 22, 9, 0, false);
    }
    script.expect(first.c_str());
    script.column("NAME", SQLT_CHR, 40);
    script.column("DOC", SQLT_LBI, 0);
    script.column("CODE", SQLT_NUM, 22, 9, 0, false);
    script.expect(keyed.c_str());
    script.column("NAME", SQLT_CHR, 40);
    script.column("DOC", SQLT_LBI, 0);
    script.column("CODE", SQLT_NUM, 22, 9, 0, false);
    script.column("ROWID", SQLT_RDD, 18);
    script.binds({":lf_data_id 3/4=3"});
    script.defines({"1 5/82", "2 24/60000", "3 3/4", "4 5/40"});
    script.row({"Side", big.c_str(), "41", "AAAR2"});
    script.expect("SELECT DOC FROM SCOTT.ROADS WHERE SCOTT.ROADS.rowid = :rowid0");
    script.binds({":rowid0 5/12=AAAR2"});
    script.column("DOC", SQLT_LBI, 0);
    script.row({big.c_str()});
    script.pieces({"@1 first 60000", "@1 next 5000"});
    const int32_t before = trace->interval.describes;
    ASSERT_EQ(DB_stream_init_query_layer(stream, &query, nullptr, &log, &layer), 0) << script.faults();
    int16_t count = 0;
    DB_COLUMN_DEF* list = nullptr;
    ASSERT_EQ(DB_stream_describe_sql(stream, nullptr, &count, &list, nullptr, nullptr), 0);
    std::free(list);
    EXPECT_EQ(trace->interval.describes - before, disabledc ? 3 : 2);
    EXPECT_EQ(count, 2);
    const OraSelectLayout& layout = stream->sql_text.layout;
    EXPECT_EQ(layout.position(OraSelectItem::AutoLog), 2);
    EXPECT_EQ(layout.position(OraSelectItem::LongKey), 3);
    ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0);
    stream->archive.auto_log = 5;  // attached, as DB_stream_set_auto_log does
    stream->archive.auto_log_file = log;
    VYRWCHAR name[41] = {};
    std::vector<uint8_t> data(70000);
    DB_BLOB_VALUE blob{};
    blob.data = data.data();
    blob.capacity = int32_t(data.size());
    void* values[2] = {name, &blob};
    int16_t indicators[2] = {};
    ASSERT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, nullptr, nullptr), 0);
    EXPECT_EQ(stream->sql_text.fetch->last_id, 41);
    std::string read;
    std::vector<char> buffer(25000);
    for (int32_t n = 1; n > 0;) {
      EXPECT_EQ(DB_stream_get_blob_segment(stream, 1, int32_t(buffer.size()), &n, buffer.data()), 0);
      if (n > 0) read.append(buffer.data(), size_t(n));
    }
    EXPECT_TRUE(read == big) << read.size();
    EXPECT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, nullptr, nullptr), QO_NO_MORE_ROWS);
    EXPECT_EQ(script.faults(), "");
    DB_stream_close(stream, 0, 0);
    stream->common.layer = nullptr;
  }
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

  // A join of no kind lists its two tables (not the second as the first's alias).
  const DB_QUERY_JOIN listed{DB_JOIN_ITEM_TABLE, u"SCOTT.ROADS R", 0, nullptr, u"ON ignored", DB_JOIN_ITEM_TABLE,
                             u"SCOTT.OWNERS O"};
  query.joins = &listed;
  query.join_count = 1;
  script.expect("SELECT R.NAME, O.NAME FROM SCOTT.ROADS R,SCOTT.OWNERS O");
  script.column("NAME", SQLT_CHR, 40);
  script.column("NAME", SQLT_CHR, 40);
  ASSERT_EQ(DB_stream_init_query_layer(stream, &query, nullptr, nullptr, &layer), 0) << script.faults();
  DB_stream_close(stream, 0, 0);
  stream->common.layer = nullptr;
  query.joins = joins;
  query.join_count = 2;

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
// carries and the bands of its list, NULL for no value or one without an id, over
// batches of several rows (two rows of one raster each with its bands, one record reused
// row after row); the fetched objects go with the query.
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
      {0x30000,
       {first.c_str(), nullptr, third.c_str(), "VYR.ST_RASTER(NULL, -1, NULL, NULL, NULL, NULL, NULL)", first.c_str(),
        "VYR.ST_RASTER(15, -1, NULL, NULL, VYR.ST_RASTERBAND_LIST(), NULL, NULL)"},
       {"1:12/31", "2:null", "3:14/31", "4:null", "5:12/31", "6:15/"}},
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
    QO_RASTERATTR raster{};
    for (int guard = 0; guard < 10; ++guard) {
      int32_t id = 0;
      raster.raster_id = -1, raster.band_count = -1;
      void* values[2] = {&id, &raster};
      int16_t indicators[2] = {};
      const int rc = DB_stream_fetch_row(stream, 0, values, indicators, nullptr, nullptr);
      if (rc == QO_NO_MORE_ROWS) break;
      ASSERT_EQ(rc, 0) << vyr::core::narrow(stream->common.xerr.message);
      std::string row = std::to_string(id) + ":";
      if (indicators[1] == DB_IND_NULL) {
        row += "null";
      } else {
        row += std::to_string(raster.raster_id) + "/";
        for (int32_t b = 0; b < raster.band_count; ++b) {
          row += std::to_string(raster.bands[b].rasterband_id);
          EXPECT_EQ(raster.bands[b].raster_id, raster.raster_id);
          EXPECT_EQ(raster.bands[b].rastercolumn_id, 7);
          EXPECT_EQ(raster.bands[b].band_types, 4194304);
        }
      }
      got.push_back(row);
    }
    std::free(raster.bands);
    EXPECT_EQ(got, kind.want);
    EXPECT_EQ(script.faults(), "");
    DB_stream_close(stream, 0, 0);
    EXPECT_EQ(script.objects_live(), 0);
    db_rastercolumn_cache_free(&inst);
  }
  db_layer_cache_free(&inst);
}


// A query of SCOTT.IMAGES (ID, IMG) over raster column 7 stored as `mask`, its values
// objects of `type` (raster ids for none), `rows` rows a fetch; executed.
class OraRasterRowsTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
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
  }
  void TearDown() override {
    close();
    db_rastercolumn_cache_free(&inst);
    db_layer_cache_free(&inst);
    OraInstanceTest::TearDown();
  }
  void close() {
    if (!stream) return;
    DB_stream_close(stream, 0, 0);
    DB_stream_free(stream);
    std::free(stream);
    stream = nullptr;
  }
  void open(int32_t mask, const char* type, const char* schema, const std::vector<const char*>& values, int rows) {
    close();
    db_rastercolumn_cache_free(&inst);
    QO_RASTERCOLUMN c{};
    c.rastercolumn_id = 7;
    vyr::core::wcopy(c.owner, QO_RASTERCOLUMN_NAME_LEN, u"SCOTT");
    vyr::core::wcopy(c.table_name, QO_RASTERCOLUMN_TABLE_LEN, u"IMAGES");
    vyr::core::wcopy(c.column_name, QO_RASTERCOLUMN_NAME_LEN, u"IMG");
    c.rastercolumn_mask = mask;
    c.permissions = QO_PRIV_SELECT;
    ASSERT_EQ(db_rastercolumn_cache_add(&inst, &c, 1), 0);
    DB_STREAM_OPTIONS options{};
    options.maxarraysize = rows;
    options.rasterbufsize = 262144;
    const DB_STREAM_CALLER caller{u"SCOTT", "1_1"};
    ASSERT_EQ(DB_stream_init(&stream, &inst, &caller, &options), 0);
    const VYRWCHAR* tables[1] = {u"SCOTT.IMAGES"};
    const VYRWCHAR* columns[2] = {u"ID", u"IMG"};
    DB_QUERYINFO query{};
    query.table_count = 1;
    query.tables = tables;
    query.column_count = 2;
    query.columns = columns;
    script.expect("SELECT ID, IMG FROM SCOTT.IMAGES");
    script.column("ID", SQLT_NUM, 22, 10, 0);
    // No type: the column holds the raster id, as block-table storage keeps it.
    if (*type) {
      script.column("IMG", SQLT_NTY, 0);
      script.column_object(type, schema);
    } else {
      script.column("IMG", SQLT_NUM, 22, 10, 0);
    }
    for (size_t r = 0; r < values.size(); ++r) script.row({std::to_string(r + 1).c_str(), values[r]});
    ASSERT_EQ(DB_stream_init_query_layer(stream, &query, nullptr, nullptr, nullptr), 0);
    int16_t count = 0;
    DB_COLUMN_DEF* defs = nullptr;
    ASSERT_EQ(DB_stream_describe_sql(stream, &g_raster_registration, &count, &defs, nullptr, nullptr), 0);
    // The raster column is described as a raster however it is stored; the others keep
    // their types.
    std::vector<int32_t> types;
    for (int16_t i = 0; i < count; ++i) types.push_back(defs[i].type);
    std::free(defs);
    ASSERT_EQ(types, (std::vector<int32_t>{DB_CT_INTEGER, DB_CT_RASTER}));
    ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0)
        << vyr::core::narrow(stream->common.xerr.message);
  }
  // The next row into `id` and `raster`: the fetch's answer.
  int next(int32_t* id, QO_RASTERATTR* raster, int16_t* indicator) {
    raster->raster_id = -1, raster->band_count = -1;
    void* values[2] = {id, raster};
    int16_t indicators[2] = {};
    const int rc = DB_stream_fetch_row(stream, 0, values, indicators, nullptr, nullptr);
    *indicator = indicators[1];
    return rc;
  }
  DB_STREAM* stream = nullptr;
};

// The band statement of a fetch of `n` rows of SCOTT.IMAGES.IMG: its twenty metadata
// items, of the raster ids ":rid1" to ":rid<n>".
std::string geor_band_sql(int n) {
  const std::string ns = "'xmlns=\"http://xmlns.oracle.com/spatial/georaster\"'";
  const char* const paths[20] = {
      "/georasterMetadata/spatialReferenceInfo",
      "/georasterMetadata/layerInfo/subLayer/colorMap",
      "/georasterMetadata/layerInfo/subLayer/statisticDataset",
      "/georasterMetadata/rasterInfo/cellDepth",
      "/georasterMetadata/rasterInfo/dimensionSize[@type=\"COLUMN\"]/size",
      "/georasterMetadata/rasterInfo/dimensionSize[@type=\"ROW\"]/size",
      "/georasterMetadata/rasterInfo/dimensionSize[@type=\"BAND\"]/size",
      "/georasterMetadata/rasterInfo/blocking/columnBlockSize",
      "/georasterMetadata/rasterInfo/blocking/rowBlockSize",
      "/georasterMetadata/rasterInfo/blocking/bandBlockSize",
      "/georasterMetadata/rasterInfo/interleaving",
      "/georasterMetadata/rasterInfo/pyramid/type",
      "/georasterMetadata/rasterInfo/pyramid/resampling",
      "/georasterMetadata/rasterInfo/pyramid/maxLevel",
      "/georasterMetadata/rasterInfo/compression/type",
      "/georasterMetadata/spatialReferenceInfo/modelType",
      "/georasterMetadata/spatialReferenceInfo/spatialResolution[@dimensionType=\"X\"]/resolution",
      "/georasterMetadata/spatialReferenceInfo/spatialResolution[@dimensionType=\"Y\"]/resolution",
      "/georasterMetadata/spatialReferenceInfo/polynomialModel/pPolynomial/polynomialCoefficients",
      "/georasterMetadata/spatialReferenceInfo/polynomialModel/rPolynomial/polynomialCoefficients"};
  std::string sql = "SELECT /*+ NO_EXPAND */ ";
  for (int i = 0; i < 20; ++i)
    sql += std::string(i < 3 ? " EXISTSNODE" : " EXTRACTVALUE") + "(t.IMG.metadata, '" + paths[i] + "', " + ns +
           (i < 19 ? "), " : ") ");
  sql += "FROM SCOTT.IMAGES t WHERE t.IMG.rasterid IN (:rid1";
  for (int j = 2; j <= n; ++j) sql += ",:rid" + std::to_string(j);
  return sql + ") ORDER BY t.IMG.rasterid";
}

// The twenty metadata items of one raster ("<null>" for none).
using MetadataItems = std::vector<std::string>;
MetadataItems metadata_items(const char* depth, const char* bands, const char* per_block, const char* interleaving) {
  MetadataItems m(20, "<null>");
  m[0] = m[1] = m[2] = "0";
  m[3] = depth, m[4] = "300", m[5] = "200", m[7] = "128", m[8] = "64", m[10] = interleaving;
  if (bands) m[6] = bands;
  if (per_block) m[9] = per_block;
  return m;
}

// The band statement as the DBMS answers it: one row a raster bound that `metadata`
// holds, by raster id; each execution's bound ids are logged.
void model_band_statement(vyr::oci::ScriptedOci& script, int n, std::map<int, MetadataItems>* metadata,
                          std::vector<std::string>* executions, int* error) {
  const std::string sql = geor_band_sql(n);
  script.model(
      [sql](const std::string& text, std::vector<std::string>* columns) {
        if (text != sql) return false;
        for (int c = 1; c <= 20; ++c)
          columns->push_back("C" + std::to_string(c) + (c <= 3 ? " NUMBER(1,0)" : " VARCHAR2(100)"));
        return true;
      },
      [n, metadata, executions, error](vyr::oci::ScriptedCall& call) {
        std::string ids;
        std::vector<int> found;
        for (int j = 1; j <= n; ++j) {
          const std::string v = call.value((":RID" + std::to_string(j)).c_str());
          ids += (j > 1 ? "," : "") + v;
          if (metadata->count(std::atoi(v.c_str()))) found.push_back(std::atoi(v.c_str()));
        }
        executions->push_back(ids);
        if (*error) {
          call.error = *error;
          call.error_message = "ORA-00600: internal error code";
          return;
        }
        std::sort(found.begin(), found.end());
        found.erase(std::unique(found.begin(), found.end()), found.end());
        for (int id : found) call.rows.push_back((*metadata)[id]);
      });
}

// Each fetch of GeoRaster rows reads the bands of all its rasters from their metadata in
// one statement (the ids bound in ascending order, each raster once, 0 for the rest);
// each row gets the bands of its own raster (two rows of one raster both), a NULL value
// none. Pixel reads then go to the data table of the row read last, a raster's tiles to
// that of its own fetched row.
TEST_F(OraRasterRowsTest, GeoRasterRowsCarryTheBandsOfTheirMetadata) {
  std::map<int, MetadataItems> metadata = {
      {41, metadata_items("8BIT_U", nullptr, nullptr, "BSQ")},
      {42, metadata_items("16BIT_U", "3", "3", "BIP")},
      {7, metadata_items("32BIT_REAL", nullptr, nullptr, "BSQ")},
  };
  std::vector<std::string> executions;
  int error = 0;
  model_band_statement(script, 3, &metadata, &executions, &error);
  ASSERT_NO_FATAL_FAILURE(open(0x20000, "SDO_GEORASTER", "MDSYS",
                               {"MDSYS.SDO_GEORASTER(20001, NULL, 'VYR_RDT_7', 41, NULL)", nullptr,
                                "MDSYS.SDO_GEORASTER(20001, NULL, 'VYR_RDT_7', 41, NULL)",
                                "MDSYS.SDO_GEORASTER(21001, NULL, 'IMG_RDT_2', 42, NULL)",
                                "MDSYS.SDO_GEORASTER(20001, NULL, 'VYR_RDT_7', 7, NULL)"},
                               3));
  std::vector<std::string> got;
  QO_RASTERATTR raster{};
  for (int guard = 0; guard < 10; ++guard) {
    int32_t id = 0;
    int16_t indicator = 0;
    const int rc = next(&id, &raster, &indicator);
    if (rc == QO_NO_MORE_ROWS) break;
    ASSERT_EQ(rc, 0) << vyr::core::narrow(stream->common.xerr.message);
    std::string row = std::to_string(id) + ":";
    if (indicator == DB_IND_NULL) {
      got.push_back(row + "null");
      continue;
    }
    row += std::to_string(raster.raster_id) + " bands";
    for (int32_t b = 0; b < raster.band_count; ++b) {
      const QO_RASTERBAND& band = raster.bands[b];
      row += " " + std::to_string(band.sequence_nbr) + "/" + std::to_string(band.band_types >> 16) + "/" +
             std::to_string((band.band_types >> 8) & 3);
      EXPECT_EQ(band.raster_id, raster.raster_id);
      EXPECT_EQ(band.rastercolumn_id, 7);
      EXPECT_EQ(band.band_width, 300);
    }
    ASSERT_NE(stream->tiles, nullptr);
    row += " in " + vyr::core::narrow(stream->tiles->value_data_table) + " of " +
           std::to_string(stream->tiles->value_raster_id);
    got.push_back(row);
  }
  std::free(raster.bands);
  EXPECT_EQ(got, (std::vector<std::string>{"1:41 bands 1/64/0 in VYR_RDT_7 of 41", "2:null",
                                           "3:41 bands 1/64/0 in VYR_RDT_7 of 41",
                                           "4:42 bands 1/128/1 2/128/1 3/128/1 in IMG_RDT_2 of 42",
                                           "5:7 bands 1/258/0 in VYR_RDT_7 of 7"}));
  // Prepared once for the query, run after each fetch that holds a raster.
  EXPECT_EQ(executions, (std::vector<std::string>{"41,0,0", "7,42,0"}));
  EXPECT_EQ(script.faults(), "");
  script.reset();
  // A raster's tiles come from the data table its fetched row names, with the band types
  // and pixel count of its first band.
  auto text = [](const char* table) {
    return std::string("SELECT /* INDEX (SCOTT.") + table + " VYR_BLK_7_UK) */ pyramidLevel, bandBlockNumber, "
           "rowBlockNumber, columnBlockNumber, rasterBlock FROM SCOTT." + table +
           " WHERE rasterId = :rasterId AND pyramidLevel = :pyramidLevel";
  };
  auto* all = static_cast<QO_RASTERCONSTRAINT*>(std::calloc(1, sizeof(QO_RASTERCONSTRAINT)));
  all->order = -1;
  ASSERT_EQ(DB_stream_set_raster_constraint(stream, all, 0, 0, 4096), 0);
  script.expect(text("VYR_RDT_7").c_str());  // the row read last
  ASSERT_EQ(DB_stream_init_raster_query(stream), 0) << vyr::core::narrow(stream->common.xerr.message);
  struct TileCase {
    int32_t raster;
    const char* table;
    int32_t band_types, pixels;
  } tile_cases[] = {{42, "IMG_RDT_2", (128 << 16) | (1 << 8), 128 * 64}, {7, "VYR_RDT_7", 258 << 16, 128 * 64}};
  for (const TileCase& k : tile_cases) {
    SCOPED_TRACE(k.table);
    script.expect(text(k.table).c_str());
    script.binds({":rasterId 3/4=" + std::to_string(k.raster), ":pyramidLevel 3/4=0"});
    for (const char* col : {"PYRAMIDLEVEL", "BANDBLOCKNUMBER", "ROWBLOCKNUMBER", "COLUMNBLOCKNUMBER"})
      script.column(col, SQLT_CHR, 40);
    script.column("RASTERBLOCK", SQLT_BLOB, 0);
    script.row({"0", "1", "2", "3", ""});
    script.row_bytes(4, "block");
    QO_RASTERTILE tile{};
    ASSERT_EQ(DB_stream_fetch_tile(stream, k.raster, &tile), 0) << script.faults();
    EXPECT_EQ(tile.rasterband_id, 2);
    EXPECT_EQ(tile.row, 2);
    EXPECT_EQ(tile.column, 3);
    EXPECT_EQ(tile.band_types, k.band_types);
    EXPECT_EQ(tile.pixels, k.pixels);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(tile.data), size_t(tile.length)), "block");
    EXPECT_EQ(DB_stream_fetch_tile(stream, k.raster, &tile), QO_NO_MORE_ROWS);
  }
  EXPECT_EQ(script.faults(), "") << script.params_log();
  close();
  EXPECT_EQ(script.objects_live(), 0);
}

// Metadata that maps to no band record and a failing band statement end the fetch with
// -446 (its reason in the stream) and -51 (the DBMS error in the stream); a fetch whose
// rows hold no raster runs no band statement.
TEST_F(OraRasterRowsTest, AFetchsBandStatementRefusals) {
  struct Case {
    const char* what;
    MetadataItems items;
    int error, rc;
    const char* text;
  } cases[] = {
      {"three BSQ bands without a band block size", metadata_items("8BIT_U", "3", nullptr, "BSQ"), 0,
       QO_GEORASTER_METADATA_INVALID, "Invalid bandBlockSize"},
      {"an unknown cell depth", metadata_items("2BIT", nullptr, nullptr, "BSQ"), 0, QO_GEORASTER_METADATA_INVALID,
       "Invalid cell depth"},
      {"the DBMS fails", metadata_items("8BIT_U", nullptr, nullptr, "BSQ"), 600, QO_DB_IO_ERROR, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    script.discard();
    std::map<int, MetadataItems> metadata = {{41, c.items}};
    std::vector<std::string> executions;
    int error = c.error;
    model_band_statement(script, 2, &metadata, &executions, &error);
    ASSERT_NO_FATAL_FAILURE(
        open(0x20000, "SDO_GEORASTER", "MDSYS", {"MDSYS.SDO_GEORASTER(20001, NULL, 'VYR_RDT_7', 41, NULL)"}, 2));
    vyr_xerr_clear(&stream->common.xerr);
    int32_t id = 0;
    int16_t indicator = 0;
    QO_RASTERATTR raster{};
    EXPECT_EQ(next(&id, &raster, &indicator), c.rc);
    std::free(raster.bands);
    if (c.text) {
      EXPECT_EQ(stream->common.xerr.code, QO_GEORASTER_METADATA_INVALID);
      EXPECT_EQ(vyr::core::narrow(stream->common.xerr.text), c.text);
    } else {
      EXPECT_EQ(stream->common.xerr.dbms_code, c.error);
    }
    EXPECT_EQ(executions, (std::vector<std::string>{"41,0"}));
    close();
  }
  script.discard();
  std::map<int, MetadataItems> metadata;
  std::vector<std::string> executions;
  int error = 0;
  model_band_statement(script, 2, &metadata, &executions, &error);
  ASSERT_NO_FATAL_FAILURE(open(0x20000, "SDO_GEORASTER", "MDSYS", {nullptr, nullptr}, 2));
  int32_t id = 0;
  int16_t indicator = 0;
  QO_RASTERATTR raster{};
  ASSERT_EQ(next(&id, &raster, &indicator), 0);
  EXPECT_EQ(indicator, DB_IND_NULL);
  EXPECT_TRUE(executions.empty());
  EXPECT_EQ(script.faults(), "");
}

// GeoRaster and ST_Raster columns over the cache, named or in a "*": the entry's object
// column is the raster column's object, so the set-up over the entry sends no describe,
// and the client's columns (the raster marked), the define of its object and each row's
// raster id and bands are those of the set-up the DBMS describes.
using ora_layer_query_test::OraCachedQueryTest;

TEST_F(OraCachedQueryTest, AnObjectRasterColumnIsServedFromTheCache) {
  inst.common.hooks.layer_stamp_hook = [](void*, int32_t) -> int64_t { return 1; };
  inst.common.hooks.rastercolumn_stamp_get = [](void*) -> int64_t { return 1; };
  inst.common.hooks.registration_by_name_hook = [](void*, const VYRWCHAR* table, DB_REGINFO* out) -> int32_t {
    if (std::u16string(table) != u"SCOTT.IMAGES") return QO_TABLE_NOREGISTERED;
    *out = DB_REGINFO{};
    out->registration_id = 9;
    out->object_flags = DB_REG_RASTER;
    return 0;
  };
  ASSERT_EQ(db_layer_cache_init(&inst, 50), 0);
  std::map<int, MetadataItems> metadata = {{41, metadata_items("8BIT_U", nullptr, nullptr, "BSQ")}};
  std::vector<std::string> executions;
  int error = 0;
  model_band_statement(script, 10, &metadata, &executions, &error);
  DB_REGINFO reg{};
  reg.registration_id = 9;
  reg.object_flags = DB_REG_RASTER;
  const VYRWCHAR* tables[1] = {u"SCOTT.IMAGES"};
  const VYRWCHAR* named[2] = {u"NAME", u"IMAGES.IMG"};
  const VYRWCHAR* star[1] = {u"*"};
  struct List {
    const VYRWCHAR* const* columns;
    int32_t count;
    const char *cache_sql, *sql;
  } lists[] = {
      {named, 2, "SELECT NAME,SCOTT.IMAGES.IMG FROM SCOTT.IMAGES", "SELECT NAME, IMAGES.IMG FROM SCOTT.IMAGES"},
      {star, 1, "SELECT * FROM SCOTT.IMAGES", "SELECT SCOTT.IMAGES.* FROM SCOTT.IMAGES"}};
  const std::string st_value =
      "VYR.ST_RASTER(12, -1, NULL, NULL, VYR.ST_RASTERBAND_LIST(VYR.ST_RASTERBAND(31, 1, 4194304, 300, 200, 0, 0, 0, "
      "0, 0, 0, 256, 256, 0)), NULL, NULL)";
  struct Kind {
    const char* what;
    int32_t mask;
    const char *type, *schema;
    std::string value;
    const char* row;  // raster id and band count
  } kinds[] = {
      {"GeoRaster", 0x20000, "SDO_GEORASTER", "MDSYS", "MDSYS.SDO_GEORASTER(20001, NULL, 'VYR_RDT_7', 41, NULL)",
       "41/1"},
      {"ST_Raster", 0x30000, "ST_RASTER", "VYR", st_value, "12/1"},
  };
  for (const List& list : lists) {
    for (const Kind& kind : kinds) {
      SCOPED_TRACE(list.sql);
      SCOPED_TRACE(kind.what);
      DB_QUERYINFO images{};
      images.table_count = 1;
      images.tables = tables;
      images.column_count = list.count;
      images.columns = list.columns;
      empty_cache();
      db_rastercolumn_cache_free(&inst);
      QO_RASTERCOLUMN raster{};
      raster.rastercolumn_id = 7;
      vyr::core::wcopy(raster.owner, QO_RASTERCOLUMN_NAME_LEN, u"SCOTT");
      vyr::core::wcopy(raster.table_name, QO_RASTERCOLUMN_TABLE_LEN, u"IMAGES");
      vyr::core::wcopy(raster.column_name, QO_RASTERCOLUMN_NAME_LEN, u"IMG");
      raster.rastercolumn_mask = kind.mask;
      raster.permissions = QO_PRIV_SELECT;
      ASSERT_EQ(db_rastercolumn_cache_add(&inst, &raster, 1), 0);
      auto table_columns = [&] {
        script.column("NAME", SQLT_CHR, 40);
        script.column("IMG", SQLT_NTY, 0);
        script.column_object(kind.type, kind.schema);
      };
      struct Round {
        const char* what;
        int32_t disabledc;
        bool cache_describes;
        int describes;
      } rounds[] = {{"DISABLEDC: described by the DBMS", 1, false, 2},
                    {"the cache describes the list", 0, true, 1},
                    {"the entry serves", 0, false, 0}};
      std::vector<DB_COLUMN_DEF> described;
      std::vector<int32_t> described_types, described_sizes;
      for (const Round& r : rounds) {
        SCOPED_TRACE(r.what);
        config.disabledc = r.disabledc;
        if (r.cache_describes) {
          script.expect(list.cache_sql);
          table_columns();
        }
        script.expect(list.sql);
        table_columns();
        script.defines({"1 5/82", "2 108/0"});
        script.row({"Main", kind.value.c_str()});
        script.row({"None", nullptr});
        const int32_t before = trace->interval.describes;
        ASSERT_EQ(DB_stream_init_query_layer(stream, &images, nullptr, nullptr, nullptr), 0) << script.faults();
        int16_t count = 0;
        DB_COLUMN_DEF* list = nullptr;
        ASSERT_EQ(DB_stream_describe_sql(stream, &reg, &count, &list, nullptr, nullptr), 0);
        std::vector<DB_COLUMN_DEF> defs(list, list + count);
        std::free(list);
        EXPECT_EQ(trace->interval.describes - before, r.describes);
        EXPECT_EQ(stream->sql_text.entry_described != nullptr, r.disabledc == 0);
        ASSERT_EQ(count, 2);
        EXPECT_EQ(defs[1].type, DB_CT_RASTER);
        const std::vector<int32_t> types(stream->sql_text.define_types, stream->sql_text.define_types + count);
        const std::vector<int32_t> sizes(stream->sql_text.define_sizes, stream->sql_text.define_sizes + count);
        if (described.empty()) {
          described = defs;
          described_types = types;
          described_sizes = sizes;
        }
        EXPECT_EQ(types, described_types);
        EXPECT_EQ(sizes, described_sizes);
        expect_described_columns(defs, &described);
        ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0) << script.faults();
        std::vector<std::string> got;
        QO_RASTERATTR value{};
        for (int guard = 0; guard < 3; ++guard) {
          VYRWCHAR name[41] = {};
          void* values[2] = {name, &value};
          int16_t indicators[2] = {};
          const int rc = DB_stream_fetch_row(stream, 0, values, indicators, nullptr, nullptr);
          if (rc == QO_NO_MORE_ROWS) break;
          ASSERT_EQ(rc, 0) << vyr::core::narrow(stream->common.xerr.message) << script.faults();
          std::string row = vyr::core::utf16_to_utf8(vyr::core::wstr(name)) + ":";
          if (indicators[1] == DB_IND_NULL) row += "null";
          else row += std::to_string(value.raster_id) + "/" + std::to_string(value.band_count);
          got.push_back(row);
        }
        std::free(value.bands);
        EXPECT_EQ(got, (std::vector<std::string>{std::string("Main:") + kind.row, "None:null"}));
        EXPECT_EQ(script.faults(), "");
        DB_stream_close(stream, 0, 0);
        EXPECT_EQ(script.objects_live(), 0);
        stream->common.layer = nullptr;
      }
    }
  }
  // A GeoRaster row's bands come from its metadata, one statement a fetch of each round.
  EXPECT_EQ(executions.size(), 6u);
  db_rastercolumn_cache_free(&inst);
  db_layer_cache_free(&inst);
}

std::string stored_tile(const std::string& payload) {
  const uint32_t len = uint32_t(payload.size());
  std::string s;
  for (int i = 0; i < 4; ++i) s += char((len >> (8 * i)) & 0xff);
  return s + payload;
}

QO_RASTERCONSTRAINT* tile_constraint(int level, std::vector<int32_t> bands, bool window, int order) {
  auto* c = static_cast<QO_RASTERCONSTRAINT*>(std::calloc(1, sizeof(QO_RASTERCONSTRAINT)));
  c->level = level;
  c->band_count = int32_t(bands.size());
  if (!bands.empty()) {
    c->bands = static_cast<int32_t*>(std::calloc(bands.size(), sizeof(int32_t)));
    for (size_t i = 0; i < bands.size(); ++i) c->bands[i] = bands[i];
  }
  c->has_window = window ? 1 : 0;
  if (window) c->window[0] = 1, c->window[1] = 2, c->window[2] = 3, c->window[3] = 4;
  c->order = order;
  return c;
}

// The tile query of an ST_Raster column reads its blocks table by the band ids the
// fetched row of the raster holds: all of them for a constraint without bands, else
// those of the sequence numbers it names (one band compares, several go in a list; a
// band the raster lacks is left out, and a raster without any band asked reads
// nothing). Tiles take the constraint's level and the band types and pixel count of the
// raster's first band, come relative to the origins (row 5, column 7 with origins 2 and
// 3 is row 2, column 5) and without the length prefix. A raster no fetched row holds is
// -235; a DBMS failure -51 with its error in the stream.
TEST_F(OraRasterRowsTest, AnStRastersTileQueryReadsTheBandsOfItsFetchedRow) {
  const std::string twelve =
      "VYR.ST_RASTER(12, -1, NULL, NULL, VYR.ST_RASTERBAND_LIST("
      "VYR.ST_RASTERBAND(31, 1, 4194304, 300, 200, 0, 0, 0, 0, 0, 0, 256, 256, 0), "
      "VYR.ST_RASTERBAND(32, 2, 4194304, 300, 200, 0, 0, 0, 0, 0, 0, 256, 256, 0)), NULL, NULL)";
  const std::string fourteen =
      "VYR.ST_RASTER(14, -1, NULL, NULL, VYR.ST_RASTERBAND_LIST("
      "VYR.ST_RASTERBAND(41, 1, 8388608, 300, 200, 0, 0, 0, 0, 0, 0, 128, 64, 0)), NULL, NULL)";
  ASSERT_NO_FATAL_FAILURE(open(0x30000, "ST_RASTER", "VYR", {twelve.c_str(), fourteen.c_str()}, 3));
  QO_RASTERATTR raster{};
  for (int i = 0; i < 2; ++i) {
    int32_t id = 0;
    int16_t indicator = 0;
    ASSERT_EQ(next(&id, &raster, &indicator), 0);
  }
  std::free(raster.bands);
  script.reset();
  const std::string head =
      "SELECT /* NO_EXPAND INDEX (SCOTT.VYR_BLK_7 VYR_BLK_7_UK) */ rasterband_id, row_nbr, col_nbr, block_data FROM "
      "SCOTT.VYR_BLK_7 WHERE ";
  const std::string win = " AND (row_nbr >= :miny AND row_nbr <= :maxy AND col_nbr >= :minx AND col_nbr <= :maxx)";
  auto ib = [](const char* name, int v) { return std::string(name) + " 3/4=" + std::to_string(v); };
  struct Case {
    const char* what;
    int level;
    std::vector<int32_t> bands;
    bool window;
    int order;
    int32_t raster;
    std::string tail;  // empty: no statement
    std::vector<std::string> binds;
    int band_types, pixels;
  };
  const std::vector<Case> cases = {
      {"every band", 0, {}, false, -1, 12,
       "(rasterband_id IN (:rasterband_id0, :rasterband_id1))  AND rrd_factor = :rrd_factor",
       {ib(":rasterband_id0", 31), ib(":rasterband_id1", 32), ib(":rrd_factor", 0)}, 4194304, 65536},
      {"one band, a window", 1, {2}, true, 1, 12,
       "rasterband_id = :rasterband_id  AND rrd_factor = :rrd_factor" + win + " ORDER BY row_nbr, col_nbr, rasterband_id",
       {ib(":rasterband_id", 32), ib(":rrd_factor", 1), ib(":miny", 2), ib(":maxy", 4), ib(":minx", 1),
        ib(":maxx", 3)},
       4194304, 65536},
      {"two bands, one of them missing", 0, {3, 1}, false, 0, 12,
       "(rasterband_id IN (:rasterband_id0))  AND rrd_factor = :rrd_factor ORDER BY rasterband_id, row_nbr, col_nbr",
       {ib(":rasterband_id0", 31), ib(":rrd_factor", 0)}, 4194304, 65536},
      {"the other raster's only band", 2, {}, false, -1, 14,
       "(rasterband_id IN (:rasterband_id0))  AND rrd_factor = :rrd_factor",
       {ib(":rasterband_id0", 41), ib(":rrd_factor", 2)}, 8388608, 8192},
      {"a band the raster lacks", 0, {2}, false, -1, 14, "", {}, 0, 0},
  };
  const std::string a = "tile a \x01\x00\xff" + std::string(100, 'a');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(DB_stream_set_raster_constraint(stream, tile_constraint(c.level, c.bands, c.window, c.order), 2, 3, 4096),
              0);
    ASSERT_EQ(DB_stream_init_raster_query(stream), 0) << vyr::core::narrow(stream->common.xerr.message);
    QO_RASTERTILE tile{};
    if (c.tail.empty()) {
      EXPECT_EQ(DB_stream_fetch_tile(stream, c.raster, &tile), QO_NO_MORE_ROWS);
      EXPECT_EQ(script.statements(), "");
      script.reset();
      continue;
    }
    script.expect((head + c.tail).c_str());
    script.binds(c.binds);
    script.column("RASTERBAND_ID", SQLT_CHR, 40);
    script.column("ROW_NBR", SQLT_CHR, 40);
    script.column("COL_NBR", SQLT_CHR, 40);
    script.column("BLOCK_DATA", SQLT_BLOB, 0);
    script.row({c.bands.empty() && c.raster == 14 ? "41" : "31", "5", "7", ""});
    script.row_bytes(3, stored_tile(a));
    ASSERT_EQ(DB_stream_fetch_tile(stream, c.raster, &tile), 0) << script.faults();
    EXPECT_EQ(tile.rasterband_id, c.raster == 14 ? 41 : 31);
    EXPECT_EQ(tile.level, c.level);
    EXPECT_EQ(tile.row, 2);
    EXPECT_EQ(tile.column, 5);
    EXPECT_EQ(tile.band_types, c.band_types);
    EXPECT_EQ(tile.pixels, c.pixels);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(tile.data), size_t(tile.length)), a);
    EXPECT_EQ(DB_stream_fetch_tile(stream, c.raster, &tile), QO_NO_MORE_ROWS);
    EXPECT_EQ(script.faults(), "") << script.params_log();
    script.reset();
  }
  // A raster the fetch does not hold, and the DBMS failing the query.
  ASSERT_EQ(DB_stream_set_raster_constraint(stream, tile_constraint(0, {1}, false, -1), 0, 0, 4096), 0);
  ASSERT_EQ(DB_stream_init_raster_query(stream), 0);
  QO_RASTERTILE tile{};
  EXPECT_EQ(DB_stream_fetch_tile(stream, 99, &tile), QO_RASTER_NOEXIST);
  EXPECT_EQ(script.statements(), "");
  script.expect((head + "rasterband_id = :rasterband_id  AND rrd_factor = :rrd_factor").c_str());
  script.fail(600, "ORA-00600: internal error code");
  EXPECT_EQ(DB_stream_fetch_tile(stream, 12, &tile), QO_DB_IO_ERROR);
  EXPECT_EQ(stream->common.xerr.dbms_code, 600);
  EXPECT_EQ(script.faults(), "") << script.params_log();
  script.reset();
  // A tile row beyond the raster buffer is refused before any statement.
  ASSERT_EQ(DB_stream_set_raster_constraint(stream, tile_constraint(0, {}, false, -1), 0, 0, 262144 - 11), 0);
  EXPECT_EQ(DB_stream_init_raster_query(stream), QO_ROW_TOO_LARGE);
  ASSERT_EQ(DB_stream_set_raster_constraint(stream, tile_constraint(0, {}, false, -1), 0, 0, 262144 - 12), 0);
  EXPECT_EQ(DB_stream_init_raster_query(stream), 0);
  EXPECT_EQ(script.statements(), "");
}

// Hex of a value's data: its 4-byte length header, then `payload`.
std::string st_data_hex(const std::string& payload, uint32_t header) {
  static const char* digits = "0123456789ABCDEF";
  std::string bytes;
  for (int k = 0; k < 4; ++k) bytes += char((header >> (8 * k)) & 0xff);
  bytes += payload;
  std::string hex;
  for (unsigned char ch : bytes) hex += digits[ch >> 4], hex += digits[ch & 15];
  return hex;
}

std::string st_value(int id, const std::string& data) {
  return "VYR.ST_RASTER(" + std::to_string(id) +
         ", -1, NULL, NULL, VYR.ST_RASTERBAND_LIST(VYR.ST_RASTERBAND(" + std::to_string(id * 10 + 1) +
         ", 1, 4194304, 300, 200, 0, 0, 0, 0, 0, 0, 256, 256, 0)), NULL, " + data + ")";
}

// Data-model types 3 and 4 keep the raster in the value: a fetched row hands out its
// serialized raster (type 3, no bands) or its pixel block with its bands (type 4), read
// from the value's data behind the length header; one larger than the read buffers is
// read whole, and a row without data leaves the reused record empty, never with the
// row before's (a type-4 value without data has no band records).
TEST_F(OraRasterRowsTest, StRasterValuesOfTypesThreeAndFourCarryTheirData) {
  std::string big(70000, '\0');
  for (size_t k = 0; k < big.size(); ++k) big[k] = char(k * 7 + 3);
  const std::string small = "\x01\x02\x03\x04\x05";
  const std::string rows[] = {
      st_value(12, "'" + st_data_hex(small, 5) + "'"),
      st_value(13, "NULL"),
      st_value(14, "'" + st_data_hex(big, uint32_t(big.size())) + "'"),
      st_value(15, "''"),
      st_value(16, "'" + st_data_hex(small, 5) + "'"),
  };
  std::vector<const char*> values;
  for (const std::string& r : rows) values.push_back(r.c_str());
  values.insert(values.begin() + 1, nullptr);  // a NULL value
  // What each row gives: raster id, bands, and the bytes (empty for none).
  struct Want {
    int32_t id;
    bool null;
    std::string data;
    bool data_null = false;
  };
  const std::vector<Want> want = {{12, false, small}, {0, true, ""},  {13, false, "", true},
                                  {14, false, big},   {15, false, ""}, {16, false, small}};
  for (int32_t type : {kStRasterContent, kStRasterBandList}) {
    SCOPED_TRACE(type);
    ASSERT_NO_FATAL_FAILURE(open(0x30000, "ST_RASTER", "VYR", values, 4));
    stream->raster.model_type = type;
    // The server's row value, which the row pointers' free takes with all it holds.
    DB_COLUMN_DEF def{};
    def.type = DB_CT_RASTER;
    void** row = nullptr;
    ASSERT_EQ(MUB_allocate_row_pointers(1, &def, &row), 0);
    QO_RASTERATTR& raster = *static_cast<QO_RASTERATTR*>(row[0]);
    for (const Want& w : want) {
      SCOPED_TRACE(w.id);
      int32_t id = 0;
      int16_t indicator = 0;
      ASSERT_EQ(next(&id, &raster, &indicator), 0) << vyr::core::narrow(stream->common.xerr.message);
      ASSERT_EQ(indicator == DB_IND_NULL, w.null);
      if (w.null) continue;
      EXPECT_EQ(raster.raster_id, w.id);
      const SerializedObject* got = nullptr;
      if (type == kStRasterContent) {
        EXPECT_EQ(raster.band_count, 0);
        EXPECT_EQ(raster.pixel_block, nullptr);
        got = raster.object;
      } else if (w.data_null) {
        // A value without data makes no band records either.
        EXPECT_EQ(raster.band_count, 0);
      } else {
        ASSERT_EQ(raster.band_count, 1);
        EXPECT_EQ(raster.bands[0].rasterband_id, w.id * 10 + 1);
        EXPECT_EQ(raster.bands[0].raster_id, w.id);
        EXPECT_EQ(raster.object, nullptr);
        got = raster.pixel_block ? raster.pixel_block->getSerializedObject() : nullptr;
      }
      const std::string bytes = got && got->getObject()
                                    ? std::string(reinterpret_cast<const char*>(got->getObject()),
                                                  size_t(got->getObjectLength()))
                                    : std::string();
      EXPECT_EQ(bytes.size(), w.data.size());
      EXPECT_TRUE(bytes == w.data);
    }
    int32_t id = 0;
    int16_t indicator = 0;
    EXPECT_EQ(next(&id, &raster, &indicator), QO_NO_MORE_ROWS);
    MUB_free_row_pointers(1, &def, row);  // the sanitizer checks nothing is left
    EXPECT_EQ(script.faults(), "");
  }
}

// Data that does not match its length header is refused with the row, for either type:
// a header recording more bytes than follow, fewer, or no whole header.
TEST_F(OraRasterRowsTest, StRasterDataNotMatchingItsHeaderIsRefused) {
  const std::string payload = "\x0a\x0b\x0c";
  const struct {
    const char* what;
    std::string data;
  } cases[] = {
      {"header records more", "'" + st_data_hex(payload, 9) + "'"},
      {"header records fewer", "'" + st_data_hex(payload, 2) + "'"},
      {"no whole header", "'0102'"},
  };
  for (int32_t type : {kStRasterContent, kStRasterBandList})
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " type " + std::to_string(type));
      const std::string value = st_value(12, c.data);
      ASSERT_NO_FATAL_FAILURE(open(0x30000, "ST_RASTER", "VYR", {value.c_str()}, 2));
      stream->raster.model_type = type;
      QO_RASTERATTR raster{};
      int32_t id = 0;
      int16_t indicator = 0;
      EXPECT_EQ(next(&id, &raster, &indicator), QO_TILE_LENGTH_MISMATCH);
      std::free(raster.bands);
      delete raster.object;
      delete raster.pixel_block;
    }
}

// The band statement of a fetch of `n` rows of a raster column in block tables.
std::string block_band_sql(int n) {
  std::string sql =
      "SELECT /*+ NO_EXPAND */ rasterband_id, sequence_nbr, raster_id, band_flags, eminx, eminy, emaxx, emaxy, cdate, "
      "mdate, band_width, band_height, block_width, block_height, block_origin_x, block_origin_y, band_types, name "
      "FROM SCOTT.VYR_BND_7 WHERE raster_id IN (:rid1";
  for (int j = 2; j <= n; ++j) sql += ",:rid" + std::to_string(j);
  return sql + ") ORDER BY raster_id, sequence_nbr";
}

// A band row of a raster in block tables: band id, sequence number, name (nullptr for NULL).
struct BlockBandRow {
  int raster, band, sequence;
  const char* name;
};

// SCOTT.VYR_BND_7 in the model: the band statement of `n` raster ids answers the rows of
// `band_rows` whose raster it names, or fails with `*error` when that is set; each
// execution's bound ids into `executions`.
void model_block_band_statement(vyr::oci::ScriptedOci& script, int n, const std::vector<BlockBandRow>* band_rows,
                                std::vector<std::string>* executions, const int* error) {
  const std::string sql = block_band_sql(n);
  script.model(
      [sql](const std::string& text, std::vector<std::string>* columns) {
        if (text != sql) return false;
        for (const char* c : {"RASTERBAND_ID", "SEQUENCE_NBR", "RASTER_ID", "BAND_FLAGS"})
          columns->push_back(std::string(c) + " NUMBER(10,0)");
        for (const char* c : {"EMINX", "EMINY", "EMAXX", "EMAXY"}) columns->push_back(std::string(c) + " NUMBER(38,8)");
        for (const char* c : {"CDATE", "MDATE", "BAND_WIDTH", "BAND_HEIGHT", "BLOCK_WIDTH", "BLOCK_HEIGHT"})
          columns->push_back(std::string(c) + " NUMBER(10,0)");
        for (const char* c : {"BLOCK_ORIGIN_X", "BLOCK_ORIGIN_Y"}) columns->push_back(std::string(c) + " NUMBER(38,8)");
        columns->push_back("BAND_TYPES NUMBER(10,0)");
        columns->push_back("NAME NVARCHAR2(64)");
        return true;
      },
      [n, band_rows, executions, error](vyr::oci::ScriptedCall& call) {
        std::string ids;
        std::vector<int> wanted;
        for (int j = 1; j <= n; ++j) {
          const std::string v = call.value((":RID" + std::to_string(j)).c_str());
          ids += (j > 1 ? "," : "") + v;
          wanted.push_back(std::atoi(v.c_str()));
        }
        executions->push_back(ids);
        if (*error) {
          call.error = *error;
          call.error_message = "ORA-00600: internal error code";
          return;
        }
        for (const BlockBandRow& b : *band_rows)
          if (std::find(wanted.begin(), wanted.end(), b.raster) != wanted.end())
            call.rows.push_back({std::to_string(b.band), std::to_string(b.sequence), std::to_string(b.raster), "0",
                                 "1.5", "2.5", "300.5", "200.5", "11", "12", "300", "200", "128", "64", "0.5", "-0.5",
                                 "4194304", b.name ? b.name : "<null>"});
      });
}

// Each fetch of a raster column in block tables reads the bands of all its rasters with
// one statement (the fetched rows' ids sorted, NULL rows as 0 first, 0 for the rows the
// fetch did not fill), and each row gets its own raster's bands: two rows of one raster
// both, a raster without band rows and a NULL row none, a NULL name an empty one.
TEST_F(OraRasterRowsTest, BlockTableRowsCarryTheBandsOfTheirBandTable) {
  const std::vector<BlockBandRow> band_rows = {{3, 31, 1, "red"}, {3, 32, 2, nullptr}, {7, 71, 1, "grey"},
                                               {9, 91, 1, "a"},   {9, 92, 2, "b"},     {9, 93, 3, "c"}};
  std::vector<std::string> executions;
  const int no_error = 0;
  model_block_band_statement(script, 4, &band_rows, &executions, &no_error);
  // Rows 1-4 the first fetch (7, NULL, 3, 9), rows 5-6 the second (8 without bands, 7).
  ASSERT_NO_FATAL_FAILURE(open(0x10000, "", "", {"7", nullptr, "3", "9", "8", "7"}, 4));
  std::vector<std::string> got;
  QO_RASTERATTR raster{};
  for (int guard = 0; guard < 10; ++guard) {
    int32_t id = 0;
    int16_t indicator = 0;
    const int rc = next(&id, &raster, &indicator);
    if (rc == QO_NO_MORE_ROWS) break;
    ASSERT_EQ(rc, 0) << vyr::core::narrow(stream->common.xerr.message);
    std::string row = std::to_string(id) + ":";
    if (indicator == DB_IND_NULL) {
      got.push_back(row + "null");
      continue;
    }
    row += std::to_string(raster.raster_id) + " bands";
    for (int32_t b = 0; b < raster.band_count; ++b) {
      const QO_RASTERBAND& band = raster.bands[b];
      row += " " + std::to_string(band.rasterband_id) + "/" + std::to_string(band.sequence_nbr) + "/" +
             vyr::core::narrow(band.name);
      EXPECT_EQ(band.raster_id, raster.raster_id);
      EXPECT_EQ(band.rastercolumn_id, 7);
      EXPECT_EQ(band.band_types, 4194304);
      EXPECT_EQ(band.eminx, 1.5);
      EXPECT_EQ(band.emaxy, 200.5);
      EXPECT_EQ(band.block_origin_y, -0.5);
      EXPECT_EQ(band.mdate, 12);
      EXPECT_EQ(band.block_width * band.block_height, 128 * 64);
    }
    got.push_back(row);
  }
  std::free(raster.bands);
  EXPECT_EQ(got, (std::vector<std::string>{"1:7 bands 71/1/grey", "2:null", "3:3 bands 31/1/red 32/2/",
                                           "4:9 bands 91/1/a 92/2/b 93/3/c", "5:8 bands", "6:7 bands 71/1/grey"}));
  // Prepared once for the query, run after each fetch.
  EXPECT_EQ(executions, (std::vector<std::string>{"0,3,7,9", "7,8,0,0"}));
  EXPECT_EQ(script.faults(), "");
}

// A failing band statement ends the fetch with -51, the DBMS error in the stream, and
// hands out no row; a fetch whose rows hold no raster runs no band statement and gives
// its NULL rows.
TEST_F(OraRasterRowsTest, ABlockTableFetchsBandStatementFailureEndsTheFetch) {
  const std::vector<BlockBandRow> band_rows = {{7, 71, 1, "grey"}};
  std::vector<std::string> executions;
  const int error = 600;
  model_block_band_statement(script, 2, &band_rows, &executions, &error);
  ASSERT_NO_FATAL_FAILURE(open(0x10000, "", "", {"7", nullptr}, 2));
  vyr_xerr_clear(&stream->common.xerr);
  int32_t id = 0;
  int16_t indicator = 0;
  QO_RASTERATTR raster{};
  EXPECT_EQ(next(&id, &raster, &indicator), QO_DB_IO_ERROR);
  EXPECT_EQ(stream->common.xerr.dbms_code, 600);
  EXPECT_EQ(executions, (std::vector<std::string>{"0,7"}));
  close();

  script.discard();
  executions.clear();
  model_block_band_statement(script, 2, &band_rows, &executions, &error);
  ASSERT_NO_FATAL_FAILURE(open(0x10000, "", "", {nullptr, nullptr}, 2));
  for (int r = 0; r < 2; ++r) {
    EXPECT_EQ(next(&id, &raster, &indicator), 0);
    EXPECT_EQ(indicator, DB_IND_NULL);
  }
  EXPECT_EQ(next(&id, &raster, &indicator), QO_NO_MORE_ROWS);
  std::free(raster.bands);
  EXPECT_EQ(executions, std::vector<std::string>{});
  EXPECT_EQ(script.faults(), "");
}

}  // namespace ora_layer_query_raster_test
