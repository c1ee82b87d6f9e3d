// A client's SQL text on a stream through the scripted driver: prepare, describe,
// execute, fetch of each column type, statements without a select list, texts the DBMS
// cannot prepare, user parameters, re-execution, the identity value and the shape
// column's coordinate reference.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../layer_rows_script.h"
#include "../mss_scripted.h"
#include "connection/mss_stream.h"
#include "stream/mss_stream_sql.h"
#include "stream_fixture.h"
#include "vyr/backend/stream_query.h"
#include "vyr/backend/logfile.h"
#include "vyr/backend/stream_spatial.h"
#include "vyr/common/log_files.h"
#include "vyr/core/wstring.h"
#include "vyr/reginfo.h"
#include "vyr/server_config.h"

namespace {

using msstest::free_stream;
using msstest::make_stream;
using msstest::Scripted;
using namespace vyr::sqlserver;

using MssStreamSql = Scripted;

// One buffer per described column, of the form the fetch fills.
struct SqlRow {
  explicit SqlRow(int16_t n, const DB_COLUMN_DEF* defs) : values(size_t(n)), indicators(size_t(n), 0) {
    for (int16_t i = 0; i < n; ++i) {
      const int32_t t = defs[i].type;
      if (t == DB_CT_BLOB || t == DB_CT_CLOB || t == DB_CT_NCLOB) {
        blobs.emplace_back();
        blobs.back().data.resize(60000);
        storage.emplace_back(sizeof(DB_BLOB_VALUE), 0);
      } else {
        storage.emplace_back(size_t(defs[i].size + 1) * sizeof(VYRWCHAR) + 64, 0x7f);
      }
    }
    size_t b = 0;
    for (int16_t i = 0; i < n; ++i) {
      values[size_t(i)] = storage[size_t(i)].data();
      const int32_t t = defs[i].type;
      if (t == DB_CT_BLOB || t == DB_CT_CLOB || t == DB_CT_NCLOB) {
        auto* v = reinterpret_cast<DB_BLOB_VALUE*>(storage[size_t(i)].data());
        v->data = blobs[b].data.data();
        v->capacity = 60000;
        ++b;
      }
    }
  }
  int execute(DB_STREAM* s) { return DB_stream_execute_query(s, 0, 0, nullptr, values.data()); }
  int fetch(DB_STREAM* s, int64_t* id = nullptr) {
    return DB_stream_fetch_row(s, 0, values.data(), indicators.data(), nullptr, id);
  }
  template <typename T>
  T as(size_t i) const {
    T v;
    std::memcpy(&v, storage[i].data(), sizeof v);
    return v;
  }
  std::string text(size_t i) const { return vyr::core::narrow(reinterpret_cast<const VYRWCHAR*>(storage[i].data())); }
  const DB_BLOB_VALUE& blob(size_t i) const { return *reinterpret_cast<const DB_BLOB_VALUE*>(storage[i].data()); }

  struct Blob {
    std::vector<uint8_t> data;
  };
  std::vector<std::vector<unsigned char>> storage;
  std::vector<Blob> blobs;
  std::vector<void*> values;
  std::vector<int16_t> indicators;
};

// Every column type a user's query returns, converted to the client's form. A text
// longer than its column is cut to the column's size (its buffer holds size + 1
// characters); an empty long value is a value of length 0, not NULL.
TEST_F(MssStreamSql, FetchConvertsEveryColumnType) {
  open_ready();
  const char* sql = "SELECT id, name, ratio, big, born, data, code FROM gisdb.editor1.owners";
  odbc_.expect(sql);
  odbc_.column("id", SQL_INTEGER, 10, 0, false);
  odbc_.column("name", SQL_WVARCHAR, 4, 0, true);
  odbc_.column("ratio", SQL_DOUBLE, 15, 0, true);
  odbc_.column("big", SQL_BIGINT, 19, 0, true);
  odbc_.column("born", SQL_TYPE_TIMESTAMP, 23, 3, true);
  odbc_.column("data", SQL_VARBINARY, 0, 0, true);
  odbc_.column("code", SQL_SMALLINT, 5, 0, true);
  odbc_.row_bytes({"7", "abcdefgh", "2.5", "5000000000", "2024-03-05 10:20:30.000", std::string("\x01\x02\x03", 3), "4"});
  odbc_.row_bytes({"8", "", "", "", "", "", ""}, {false, true, true, true, true, false, true});
  DB_STREAM* s = make_stream(inst_, 10);
  s->settings.maxbufsize = 100000;
  ASSERT_EQ(DB_stream_prepare_sql(s, msstest::W(sql).c_str(), 0), 0) << odbc_.faults();
  int16_t n = 0;
  DB_COLUMN_DEF* defs = nullptr;
  ASSERT_EQ(DB_stream_describe_sql(s, nullptr, &n, &defs, nullptr, nullptr), 0);
  ASSERT_EQ(n, 7);
  const int32_t want_types[] = {DB_CT_INTEGER, DB_CT_NSTRING, DB_CT_DOUBLE, DB_CT_INT64,
                                DB_CT_DATE,    DB_CT_BLOB,    DB_CT_SMALLINT};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(defs[i].type, want_types[i]) << i;
    EXPECT_EQ(defs[i].rowid_kind, 3) << i;
  }
  SqlRow row(n, defs);
  ASSERT_EQ(row.execute(s), 0);
  int64_t id = -1;
  ASSERT_EQ(row.fetch(s, &id), 0) << odbc_.faults();
  EXPECT_EQ(id, 0);
  EXPECT_EQ(row.as<int32_t>(0), 7);
  EXPECT_EQ(row.text(1), "abcd") << "cut to the column's size";
  EXPECT_EQ(row.as<double>(2), 2.5);
  EXPECT_EQ(row.as<int64_t>(3), 5000000000);
  const auto born = row.as<DB_DATE_VALUE>(4);
  EXPECT_EQ(born.tm_year, 124);
  EXPECT_EQ(born.tm_mon, 2);
  EXPECT_EQ(born.tm_mday, 5);
  EXPECT_EQ(born.tm_hour, 10);
  EXPECT_EQ(born.tm_sec, 30);
  EXPECT_EQ(row.blob(5).length, 3);
  EXPECT_EQ(row.blob(5).data[2], 3);
  EXPECT_EQ(row.as<int16_t>(6), 4);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(row.indicators[size_t(i)], DB_IND_VALUE) << i;

  ASSERT_EQ(row.fetch(s, &id), 0);
  EXPECT_EQ(row.as<int32_t>(0), 8);
  for (int i : {1, 2, 3, 4, 6}) EXPECT_EQ(row.indicators[size_t(i)], DB_IND_NULL) << i;
  EXPECT_EQ(row.indicators[5], DB_IND_VALUE) << "an empty long value is not NULL";
  EXPECT_EQ(row.blob(5).length, 0);
  EXPECT_EQ(row.fetch(s, &id), QO_NO_MORE_ROWS);
  std::free(defs);
  free_stream(s);
}

// The statement runs at the first fetch, not at execute; a second execute only rebinds
// and the next fetch restarts from the first row. Parameters bind in marker order.
TEST_F(MssStreamSql, ParametersAndReexecution) {
  open_ready();
  const char* sql = "SELECT id FROM gisdb.editor1.owners WHERE id > ? AND name = ?";
  odbc_.expect(sql);
  odbc_.binds({"10", "Main St"});
  odbc_.binds({"11", "Main St"});
  odbc_.column("id", SQL_INTEGER, 10, 0, false);
  odbc_.row({"11"});
  odbc_.row({"12"});
  DB_STREAM* s = make_stream(inst_, 10);
  DB_INPUT_DESC params[] = {{DB_CT_INTEGER, 0}, {DB_CT_STRING, 20}};
  int32_t low = 10;
  VYRWCHAR name[] = u"Main St";
  DB_PARAM_VALUE values[] = {{&low, DB_IND_VALUE}, {name, DB_IND_VALUE}};
  DB_stream_set_parameter_info(s, 2, params, values);
  ASSERT_EQ(DB_stream_prepare_sql(s, msstest::W(sql).c_str(), 0), 0) << odbc_.faults();
  int16_t n = 0;
  DB_COLUMN_DEF* defs = nullptr;
  ASSERT_EQ(DB_stream_describe_sql(s, nullptr, &n, &defs, nullptr, nullptr), 0);
  ASSERT_EQ(n, 1);
  SqlRow row(n, defs);
  ASSERT_EQ(row.execute(s), 0);
  EXPECT_TRUE(msstest::bound_values(odbc_).empty()) << "nothing runs before the first fetch";
  ASSERT_EQ(row.fetch(s), 0);
  EXPECT_EQ(row.as<int32_t>(0), 11);
  EXPECT_EQ(msstest::bound_values(odbc_), (std::vector<std::string>{"1=10;2=Main St;"}));
  ASSERT_EQ(row.fetch(s), 0);
  EXPECT_EQ(row.as<int32_t>(0), 12);

  low = 11;
  ASSERT_EQ(row.execute(s), 0);
  ASSERT_EQ(row.fetch(s), 0);
  EXPECT_EQ(row.as<int32_t>(0), 11) << "restarted from the first row";
  EXPECT_EQ(msstest::bound_values(odbc_), (std::vector<std::string>{"1=10;2=Main St;", "1=11;2=Main St;"}));
  EXPECT_EQ(odbc_.statements().find(sql), odbc_.statements().rfind(sql)) << "prepared once";
  std::free(defs);
  free_stream(s);
}

// A parameter of a type that has no binding is refused at execute (-114).
TEST_F(MssStreamSql, ParameterOfAnUnboundType) {
  open_ready();
  const char* sql = "SELECT id FROM gisdb.editor1.owners WHERE doc = ?";
  odbc_.expect(sql);
  odbc_.column("id", SQL_INTEGER, 10, 0, false);
  DB_STREAM* s = make_stream(inst_, 10);
  DB_INPUT_DESC params[] = {{DB_CT_XML, 0}};
  DB_BLOB_VALUE doc{};
  DB_PARAM_VALUE values[] = {{&doc, DB_IND_VALUE}};
  DB_stream_set_parameter_info(s, 1, params, values);
  ASSERT_EQ(DB_stream_prepare_sql(s, msstest::W(sql).c_str(), 0), 0) << odbc_.faults();
  int16_t n = 0;
  DB_COLUMN_DEF* defs = nullptr;
  ASSERT_EQ(DB_stream_describe_sql(s, nullptr, &n, &defs, nullptr, nullptr), 0);
  SqlRow row(n, defs);
  EXPECT_EQ(row.execute(s), QO_INVALID_COLUMN_KIND);
  EXPECT_NE(log_text().find("db_stream_set_parameter_values::Invalid column data type (10)"), std::string::npos);
  std::free(defs);
  free_stream(s);
}

// Statements without a select list: described as nothing (-112, count 0) and run by the
// execute itself. A text the DBMS cannot prepare (11519) is run directly then.
TEST_F(MssStreamSql, StatementsWithoutSelectList) {
  open_ready();
  const char* update = "UPDATE gisdb.editor1.owners SET name = N'x' WHERE id = 1";
  odbc_.expect(update);
  odbc_.expect(update);  // prepared again on the primary connection
  odbc_.row_count(1);
  DB_STREAM* s = make_stream(inst_, 10);
  ASSERT_EQ(DB_stream_prepare_sql(s, msstest::W(update).c_str(), 0), 0) << odbc_.faults();
  int16_t n = 5;
  DB_COLUMN_DEF* defs = reinterpret_cast<DB_COLUMN_DEF*>(1);
  EXPECT_EQ(DB_stream_describe_sql(s, nullptr, &n, &defs, nullptr, nullptr), QO_NOTHING_TO_DESCRIBE);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(defs, nullptr);
  const int executes = odbc_.counts().executes;
  // A log file for the fetched rows is refused before anything runs.
  EXPECT_EQ(DB_stream_execute_query(s, 3, 0, nullptr, nullptr), QO_OPERATION_NOT_AVAILABLE);
  EXPECT_EQ(odbc_.counts().executes, executes) << "nothing run for a log file it cannot fill";
  ASSERT_EQ(DB_stream_execute_query(s, 0, 0, nullptr, nullptr), 0);
  EXPECT_EQ(odbc_.counts().executes, executes + 1) << "run by the execute";
  DB_stream_close(s, 0, 0);

  const char* batch = "SELECT id INTO #owners_copy FROM gisdb.editor1.owners";
  odbc_.expect(batch);
  odbc_.fail_prepare("42000", 11519, "The metadata could not be determined");
  odbc_.expect(batch);  // run directly at the execute
  ASSERT_EQ(DB_stream_prepare_sql(s, msstest::W(batch).c_str(), 0), 0) << odbc_.faults();
  EXPECT_EQ(s->statement_direct, 1);
  EXPECT_EQ(DB_stream_describe_sql(s, nullptr, &n, &defs, nullptr, nullptr), QO_NOTHING_TO_DESCRIBE);
  ASSERT_EQ(DB_stream_execute_query(s, 0, 0, nullptr, nullptr), 0) << odbc_.faults();
  EXPECT_EQ(s->statement_direct, 0);
  EXPECT_EQ(s->statement_text, nullptr);

  // any other failure of the prepare is the prepare's
  const char* bad = "SELECT nothing FROM gisdb.editor1.missing";
  odbc_.expect(bad);
  odbc_.fail_prepare("42S02", 208, "Invalid object name");
  EXPECT_LT(DB_stream_prepare_sql(s, msstest::W(bad).c_str(), 0), 0);
  EXPECT_EQ(s->statement_direct, 0);
  free_stream(s);
}

// A long value comes with its row up to 60,000 bytes; the rest in pieces on demand.
TEST_F(MssStreamSql, LongValueInPieces) {
  open_ready();
  const char* sql = "SELECT doc FROM gisdb.editor1.documents";
  odbc_.expect(sql);
  odbc_.column("doc", SQL_VARBINARY, 0, 0, true);
  std::string doc(70000, 'a');
  doc[60000] = 'b';
  odbc_.row_bytes({doc});
  DB_STREAM* s = make_stream(inst_, 10);
  ASSERT_EQ(DB_stream_prepare_sql(s, msstest::W(sql).c_str(), 0), 0);
  int16_t n = 0;
  DB_COLUMN_DEF* defs = nullptr;
  ASSERT_EQ(DB_stream_describe_sql(s, nullptr, &n, &defs, nullptr, nullptr), 0);
  SqlRow row(n, defs);
  ASSERT_EQ(row.execute(s), 0);
  ASSERT_EQ(row.fetch(s), 0);
  EXPECT_EQ(row.blob(0).length, 60000);
  std::vector<char> rest(60000);
  int32_t length = 0;
  ASSERT_EQ(DB_stream_get_blob_segment(s, 0, 60000, &length, rest.data()), 0);
  EXPECT_EQ(length, 10000);
  EXPECT_EQ(rest[0], 'b');
  ASSERT_EQ(DB_stream_get_blob_segment(s, 0, 60000, &length, rest.data()), 0);
  EXPECT_EQ(length, 0) << "the value is read";
  std::free(defs);
  free_stream(s);
}

// The row-id column of a registration whose row ids the engine or the user keeps.
TEST_F(MssStreamSql, RowIdKindFromTheRegistration) {
  open_ready();
  struct Case {
    int32_t flags;
    int16_t kind;
  };
  const Case cases[] = {{0, 3}, {1, 2}, {1 | 2, 1}, {1 | 0x10, 5}, {1 | 2 | 0x10, 4}};
  const char* sql = "SELECT OBJECTID, name FROM gisdb.editor1.owners";
  for (const Case& c : cases) {
    odbc_.expect(sql);
    odbc_.column("OBJECTID", SQL_INTEGER, 10, 0, false);
    odbc_.column("name", SQL_WVARCHAR, 20, 0, true);
    DB_STREAM* s = make_stream(inst_, 10);
    ASSERT_EQ(DB_stream_prepare_sql(s, msstest::W(sql).c_str(), 0), 0);
    DB_REGINFO reg{};
    reg.object_flags = c.flags;
    vyr::core::wcopy(reg.rowid_column, DB_REGINFO_NAME_LEN, u"objectid");
    int16_t n = 0;
    DB_COLUMN_DEF* defs = nullptr;
    ASSERT_EQ(DB_stream_describe_sql(s, &reg, &n, &defs, nullptr, nullptr), 0);
    EXPECT_EQ(defs[0].rowid_kind, c.kind) << c.flags;
    EXPECT_EQ(defs[1].rowid_kind, 3) << c.flags;
    std::free(defs);
    free_stream(s);
  }
}

// The identity value of the connection's last insert, 0 when there was none.
TEST_F(MssStreamSql, LastIdentityValue) {
  open_ready();
  DB_STREAM* s = make_stream(inst_, 10);
  for (const char* answer : {"42", static_cast<const char*>(nullptr)}) {
    odbc_.expect("SELECT CAST(@@IDENTITY as BIGINT)");
    odbc_.column("id", SQL_BIGINT, 19, 0, true);
    odbc_.row({answer});
    int64_t id = -1;
    ASSERT_EQ(DB_stream_get_last_aincr_id(s, &id), 0) << odbc_.faults();
    EXPECT_EQ(id, answer ? 42 : 0);
  }
  free_stream(s);
}

// A shape column gives a stream without a layer a record of its own (id -1, storage from
// the column's kind, SRID -1); the coordinate reference goes only to a shape column.
TEST(MssStreamShape, AdHocLayerAndCoordinateReference) {
  DB_STREAM* s = make_stream(nullptr, 10);
  int32_t kinds[] = {0, 1};
  s->column_spatial_types = static_cast<int32_t*>(std::malloc(sizeof kinds));
  std::memcpy(s->column_spatial_types, kinds, sizeof kinds);
  s->described_count = 2;
  ASSERT_EQ(db_stream_set_shape_column(s, 1), 0);
  ASSERT_NE(s->common.layer, nullptr);
  EXPECT_EQ(s->common.layer->layer_id, -1);
  EXPECT_EQ(s->common.layer->eflags, 0x8000);
  EXPECT_EQ(s->common.layer->coordref->srid, -1);
  EXPECT_EQ(s->shape_column, 1);

  DB_COLUMN_DEF defs[2] = {};
  defs[0].type = DB_CT_INTEGER;
  defs[1].type = DB_CT_SHAPE;
  s->columns = defs;
  s->column_count = 2;
  KxCoordRef* ref = nullptr;
  ASSERT_EQ(KxCoordRefCreate(&ref), 0);
  EXPECT_EQ(DB_stream_set_coordref(s, 0, ref), QO_INVALID_COLUMN_TYPE);
  EXPECT_EQ(DB_stream_set_coordref(s, 1, ref), 0);
  EXPECT_NE(s->coordref, nullptr);
  EXPECT_NE(s->coordref, ref) << "the stream keeps a copy of its own";
  KxCoordRefFree(ref);

  // two shape columns are refused at execute
  DB_INSTANCE inst{};
  s->common.instance = &inst;
  defs[0].type = DB_CT_SHAPE;
  EXPECT_EQ(DB_stream_execute_query(s, 0, 0, nullptr, nullptr), QO_MULTIPLE_SPATIAL_COLUMNS);
  s->common.instance = nullptr;
  free_stream(s);
}

// The cursor type a client sets decides the connection of the stream's query: type 2
// reads forward only on the primary connection; the close puts the default back.
TEST(MssStreamShape, CursorTypeSetByTheClient) {
  DB_INSTANCE inst{};
  DB_STREAM* s = make_stream(nullptr, 10);
  EXPECT_EQ(DB_stream_set_cursor_type(s, 2), 0);
  EXPECT_EQ(s->cursor_type, 2);
  EXPECT_EQ(db_stream_adjust_cursor_kind(&inst, s, kCursorAutocommit), kCursorForwardOnly);
  EXPECT_EQ(DB_stream_set_cursor_type(s, 1), 0);
  EXPECT_EQ(db_stream_adjust_cursor_kind(&inst, s, kCursorDefault), kCursorPrimaryDefault);
  DB_stream_close(s, 0, 0);
  EXPECT_EQ(s->cursor_type, -1);
  EXPECT_EQ(DB_stream_set_cursor_type(nullptr, 1), QO_INVALID_POINTER);
  free_stream(s);  // frees the layer record, the copy and the kinds
}

}  // namespace

namespace {

// Rows per round trip: the fetch buffer over the row width, a wide text counting two
// bytes a character; at least one row, at most the stream's array size.
TEST_F(MssStreamSql, RowsetFromTheFetchBuffer) {
  open_ready();
  const char* sql = "SELECT name FROM gisdb.editor1.owners";
  struct Case {
    int32_t buffer;
    int rows;
  } cases[] = {{2080, 10}, {100, 1}, {1000000, 50}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.buffer);
    odbc_.expect(sql);
    odbc_.column("name", SQL_WVARCHAR, 100, 0, true);
    odbc_.row({"a"});
    DB_STREAM* s = make_stream(inst_, 50);
    s->settings.maxbufsize = c.buffer;
    ASSERT_EQ(DB_stream_prepare_sql(s, msstest::W(sql).c_str(), 0), 0) << odbc_.faults();
    int16_t n = 0;
    DB_COLUMN_DEF* defs = nullptr;
    ASSERT_EQ(DB_stream_describe_sql(s, nullptr, &n, &defs, nullptr, nullptr), 0);
    SqlRow row(n, defs);
    ASSERT_EQ(row.execute(s), 0);
    odbc_.take_stmt_attrs();
    ASSERT_EQ(row.fetch(s), 0);
    EXPECT_NE(odbc_.take_stmt_attrs().find(std::to_string(SQL_ATTR_ROW_ARRAY_SIZE) + "=" + std::to_string(c.rows) + ";"),
              std::string::npos);
    std::free(defs);
    free_stream(s);
  }
}

// The ids a user's query fetches go into the log file handed to the execution: the id
// column is found among the described ones (the registered table's row-id column, or
// the log file's own), its value read as each row is fetched, also past the first
// block of rows; a NULL id is not logged. A log file keyed by its own column that the
// select list lacks fails the fetch (-38) and logs nothing; SQL text is never rebuilt
// to add the column.
TEST_F(MssStreamSql, FetchedIdsGoIntoTheLogFile) {
  struct Case {
    const char* what;
    int32_t log_flags;
    const char* sql;
    const char* id_column;  // described before the name
    int first_fetch;
    std::vector<int64_t> ids;
  };
  const Case cases[] = {
      {"row-id column", DB_LOG_ROWID, "SELECT OBJECTID, name FROM gisdb.editor1.PARCELS", "OBJECTID", 0, {11, 12, 13}},
      {"log file's own column", DB_LOG_USER_COLUMN, "SELECT PLOT_NO, name FROM gisdb.editor1.PARCELS", "PLOT_NO", 0,
       {11, 12, 13}},
      // Without its row-id column a row's id is its feature id: none for SQL text.
      {"row-id column not selected", DB_LOG_ROWID, "SELECT PLOT_NO, name FROM gisdb.editor1.PARCELS", "PLOT_NO", 0,
       {}},
      {"own column not selected", DB_LOG_USER_COLUMN, "SELECT OBJECTID, name FROM gisdb.editor1.PARCELS", "OBJECTID",
       QO_COLUMN_NOEXIST, {}},
  };
  open_ready();
  inst_->log_state = new vyr::common::LogFileState();
  inst_->log_state->enabled = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DB_LOGFILE_INFO log = msstest::parcels_log(DB_LOG_STANDALONE | c.log_flags, 0);
    vyr::core::wcopy(log.column_name, DB_LOG_COLUMN_LEN, u"PLOT_NO");
    vyr::common::LogFileEntry* entry = vyr::common::db_log_entry_add(inst_->log_state, log, 1, 1);
    ASSERT_NE(entry, nullptr);
    odbc_.expect(c.sql);
    odbc_.column(c.id_column, SQL_INTEGER, 10, 0, true);
    odbc_.column("name", SQL_WVARCHAR, 20, 0, true);
    // Two rows a block: the second block's ids come in as well.
    odbc_.row_bytes({"11", "Main St"});
    odbc_.row_bytes({"", "Elm St"}, {true, false});
    odbc_.row_bytes({"12", "Oak St"});
    odbc_.row_bytes({"13", "Ash St"});
    DB_STREAM* s = make_stream(inst_, 10);
    s->settings.maxbufsize = 170;
    ASSERT_EQ(DB_stream_prepare_sql(s, msstest::W(c.sql).c_str(), 0), 0) << odbc_.faults();
    int16_t n = 0;
    DB_COLUMN_DEF* defs = nullptr;
    ASSERT_EQ(DB_stream_describe_sql(s, nullptr, &n, &defs, nullptr, nullptr), 0);
    ASSERT_EQ(n, 2) << "no column added to the caller's";
    SqlRow row(n, defs);
    ASSERT_EQ(DB_stream_execute_query(s, entry->descriptor, 0, nullptr, row.values.data()), 0) << odbc_.faults();
    odbc_.take_stmt_attrs();
    ASSERT_EQ(row.fetch(s), c.first_fetch) << odbc_.faults();
    if (c.first_fetch == 0) {
      const std::string attrs = odbc_.take_stmt_attrs();
      EXPECT_NE(attrs.find(std::to_string(SQL_ATTR_ROW_ARRAY_SIZE) + "=2;"), std::string::npos) << attrs;
      std::vector<std::string> names{row.text(1)};
      while (row.fetch(s) == 0) names.push_back(row.text(1));
      EXPECT_EQ(names, (std::vector<std::string>{"Main St", "Elm St", "Oak St", "Ash St"}));
      EXPECT_EQ(row.indicators[0], DB_IND_VALUE) << "the last row's id";
    }
    EXPECT_EQ(entry->inserts, c.ids);
    EXPECT_EQ(odbc_.faults(), "");
    std::free(defs);
    free_stream(s);
  }
}

// The layer cache's read of one table's layer by its name.
const std::string kLayerOfTableSql = "SELECT " + msstest::kLayerColumns + msstest::kLayerFrom +
                                     "ly.srid = sr.srid AND ly.database_name = ? AND ly.table_name = ? AND ly.owner = ?";

// A log file attached to a user's query before the execution: the first makes its table
// the stream's (the table is no layer); a log file of another table is then refused
// (-24), leaving logging off and the stream's table as it was, and the next execution
// with the first log file logs the rows into that one only.
TEST_F(MssStreamSql, LogFileOfAnotherTableRefused) {
  open_ready();
  static DB_SERVER_CONFIG config{};  // the instance keeps it
  config.layer_cache_size = 10;
  ASSERT_EQ(DB_instance_init(inst_, &config), 0);
  inst_->log_state = new vyr::common::LogFileState();
  inst_->log_state->enabled = 1;
  DB_LOGFILE_INFO parcels = msstest::parcels_log(DB_LOG_STANDALONE | DB_LOG_ROWID, 0);
  DB_LOGFILE_INFO roads = parcels;
  vyr::core::wcopy(roads.table_name, DB_LOG_TABLE_LEN, u"ROADS");
  vyr::common::LogFileEntry* entry = vyr::common::db_log_entry_add(inst_->log_state, parcels, 1, 1);
  vyr::common::LogFileEntry* other = vyr::common::db_log_entry_add(inst_->log_state, roads, 1, 1);
  ASSERT_NE(entry, nullptr);
  ASSERT_NE(other, nullptr);
  const char* sql = "SELECT OBJECTID FROM gisdb.editor1.PARCELS";
  odbc_.expect(sql);
  odbc_.column("OBJECTID", SQL_INTEGER, 10, 0, false);
  odbc_.row({"21"});
  odbc_.row({"22"});
  DB_STREAM* s = make_stream(inst_, 10);
  ASSERT_EQ(DB_stream_prepare_sql(s, msstest::W(sql).c_str(), 0), 0) << odbc_.faults();
  int16_t n = 0;
  DB_COLUMN_DEF* defs = nullptr;
  ASSERT_EQ(DB_stream_describe_sql(s, nullptr, &n, &defs, nullptr, nullptr), 0);
  // Each log file's table is looked for among the layers: neither is one.
  for (const char* table : {"PARCELS", "ROADS"}) {
    odbc_.expect(kLayerOfTableSql.c_str());
    odbc_.binds({"gisdb", table, "editor1"});
    msstest::describe_layer_columns(odbc_);
  }
  ASSERT_EQ(DB_stream_set_auto_log(s, entry->descriptor), 0) << odbc_.faults();
  EXPECT_EQ(vyr::core::narrow(s->table_name), "PARCELS");
  EXPECT_EQ(DB_stream_set_auto_log(s, other->descriptor), QO_WRONG_LAYER_OR_TABLE) << odbc_.faults();
  EXPECT_EQ(s->auto_log, 0);
  EXPECT_EQ(vyr::core::narrow(s->table_name), "PARCELS") << "the stream's table stays";
  SqlRow row(n, defs);
  ASSERT_EQ(DB_stream_execute_query(s, entry->descriptor, 0, nullptr, row.values.data()), 0) << odbc_.faults();
  while (row.fetch(s) == 0) {
  }
  EXPECT_EQ(entry->inserts, (std::vector<int64_t>{21, 22}));
  EXPECT_TRUE(other->inserts.empty());
  EXPECT_EQ(odbc_.faults(), "");
  std::free(defs);
  free_stream(s);
}

}  // namespace
