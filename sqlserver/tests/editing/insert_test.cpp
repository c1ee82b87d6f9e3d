// Insert streams through the scripted driver: the INSERT text and the values bound for
// each kind of table, the sizing of parameter arrays, what a failing batch leaves (what
// was committed stays, the rest is the caller's to roll back) and the replay of the rows
// since the last commit after a lost connection on SQL Azure.
#include <cstring>
#include <string>
#include <vector>

#include "edit_fixture.h"
#include "editing/mss_edit.h"
#include "stream/mss_st_raster_value.h"
#include "vyr/backend/stream_insert.h"
#include "vyr/common/log_files.h"
#include "vyr/backend_api.h"
#include "vyr/backend/stream_query.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"
#include "vyr/layer_record.h"
#include "vyr/proj/rq.h"
#include "vyr/shape/coordref.h"

namespace {

using msstest::column;
using msstest::EditTest;
using msstest::ParcelRow;
using msstest::parcel_columns;
using msstest::registration;

using MssInsert = EditTest;

const VYRWCHAR* kParcelNames[] = {u"OBJECTID", u"NAME", u"AREA"};

int insert_rows(DB_STREAM* s, std::vector<ParcelRow>& rows, int32_t buffered) {
  for (ParcelRow& r : rows)
    if (int rc = DB_stream_execute_insert_table(s, r.indicators, r.values, buffered, 0)) return rc;
  return 0;
}

// Plain, versioned (the adds table and the state id last), archiving (the archive row id
// and time after the columns) and a connection's keyset table (its name alone).
TEST_F(MssInsert, TextAndValuesByKindOfTable) {
  struct Case {
    const char* why;
    const char16_t* table;
    int32_t reg_id, flags;
    int64_t state;
    const char* sql;
    const char* params;
  } cases[] = {
      {"plain table", u"parcels", 0, 0, 0,
       "INSERT INTO [GISDB].[EDITOR1].[PARCELS] ([OBJECTID], [NAME], [AREA]) VALUES (?, ?, ?)",
       "1=5;2=Oak;3=1.5;\n"},
      {"versioned", u"parcels", 12, DB_REG_MULTIVERSION, 7,
       "INSERT INTO [gisdb].[EDITOR1].[a12] ([OBJECTID], [NAME], [AREA], VYR_STATE_ID) VALUES (?, ?, ?, ?)",
       "1=5;2=Oak;3=1.5;4=7;\n"},
      {"archiving", u"gisdb.editor1.parcels", 12, DB_REG_ARCHIVING, 0,
       "INSERT INTO [GISDB].[EDITOR1].[PARCELS] ([OBJECTID], [NAME], [AREA],KWX_ARCHIVE_OID,KWX_FROM_DATE) VALUES "
       "(?, ?, ?, ?, ?)",
       "1=5;2=Oak;3=1.5;4=5;5=2026-03-01 10:20:30.0;\n"},
      {"keyset table", u"##keyset_5f3a", 0, 0, 0, "INSERT INTO [##KEYSET_5F3A] ([OBJECTID], [NAME], [AREA]) VALUES (?, ?, ?)",
       "1=5;2=Oak;3=1.5;\n"},
  };
  open_stream();
  const std::vector<DB_COLUMN_DEF> defs = parcel_columns();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const DB_REGINFO reg = registration(c.reg_id, c.flags);
    SQL_TIMESTAMP_STRUCT at{2026, 3, 1, 10, 20, 30, 0};
    std::memcpy(stream_->archive_time, &at, sizeof at);
    odbc_.expect(c.sql);
    msstest::binds_log(odbc_, c.params);
    ASSERT_EQ(DB_stream_init_insert_table(stream_, c.table, &reg, c.state, 3, kParcelNames, nullptr), 0);
    ASSERT_EQ(DB_stream_init_array_insert(stream_, 3, defs.data(), 0), 0);
    std::vector<ParcelRow> rows{{5, u"Oak", 1.5}};
    const size_t at_mark = mark();
    ASSERT_EQ(insert_rows(stream_, rows, 0), 0);
    EXPECT_EQ(params_since(at_mark), c.params);
    DB_stream_close(stream_, 0, 0);
  }
}

// A row of an archiving table whose stream was given no time of the edit starts at the
// DBMS's UTC clock, milliseconds kept, read as the row goes: a zero date is out of the
// column's range.
TEST_F(MssInsert, AnArchivedRowWithoutATimeOfTheEditStartsAtTheDbmsClock) {
  open_stream();
  const std::vector<DB_COLUMN_DEF> defs = parcel_columns();
  const DB_REGINFO reg = registration(12, DB_REG_ARCHIVING);
  std::memset(stream_->archive_time, 0, sizeof stream_->archive_time);
  odbc_.expect(
      "INSERT INTO [GISDB].[EDITOR1].[PARCELS] ([OBJECTID], [NAME], [AREA],KWX_ARCHIVE_OID,KWX_FROM_DATE) VALUES "
      "(?, ?, ?, ?, ?)");
  msstest::binds_log(odbc_, "1=5;2=Oak;3=1.5;4=5;5=2026-11-01 06:30:00.250000000;\n");
  odbc_.expect("select CONVERT(DATETIME2,GETUTCDATE()), GETDATE()");
  odbc_.column("", SQL_TYPE_TIMESTAMP, 27, 7, false);
  odbc_.column("", SQL_TYPE_TIMESTAMP, 23, 3, false);
  odbc_.row({"2026-11-01 06:30:00.25", "2026-11-01 01:30:00.25"});
  ASSERT_EQ(DB_stream_init_insert_table(stream_, u"gisdb.editor1.parcels", &reg, 0, 3, kParcelNames, nullptr), 0);
  ASSERT_EQ(DB_stream_init_array_insert(stream_, 3, defs.data(), 0), 0);
  std::vector<ParcelRow> rows{{5, u"Oak", 1.5}};
  const size_t at_mark = mark();
  ASSERT_EQ(insert_rows(stream_, rows, 0), 0) << odbc_.faults();
  EXPECT_EQ(params_since(at_mark), "\n1=5;2=Oak;3=1.5;4=5;5=2026-11-01 06:30:00.250000000;\n")
      << "the clock's read (no values), then the row";
  DB_stream_close(stream_, 0, 0);
}

// The automatic log file an insert names is read before its row is taken: one that is
// not open refuses the row, and nothing is sent for it.
TEST_F(MssInsert, ALogFileThatIsNotOpenRefusesTheRow) {
  open_stream();
  ASSERT_EQ(DB_log_init(inst_), 0);
  inst_->log_state->catalogue_checked = 1;
  const std::vector<DB_COLUMN_DEF> defs = parcel_columns();
  const DB_REGINFO reg = registration(0, 0);
  odbc_.expect("INSERT INTO [GISDB].[EDITOR1].[PARCELS] ([OBJECTID], [NAME], [AREA]) VALUES (?, ?, ?)");
  ASSERT_EQ(DB_stream_init_insert_table(stream_, u"parcels", &reg, 0, 3, kParcelNames, nullptr), 0);
  ASSERT_EQ(DB_stream_init_array_insert(stream_, 3, defs.data(), 0), 0);
  ParcelRow row{5, u"Oak", 1.5};
  const size_t at_mark = mark();
  EXPECT_EQ(DB_stream_execute_insert_table(stream_, row.indicators, row.values, 0, 99), QO_INVALID_LOG_DESCRIPTOR);
  EXPECT_EQ(params_since(at_mark), "");
  DB_stream_close(stream_, 0, 0);
}

// A text longer than its column is refused before anything is sent: the statement would
// cut it. A type outside 1..15 is refused when the columns are given.
TEST_F(MssInsert, ValuesThatWouldNotArriveAsGivenAreRefused) {
  open_stream();
  odbc_.expect("INSERT INTO [GISDB].[EDITOR1].[PARCELS] ([OBJECTID], [NAME], [AREA]) VALUES (?, ?, ?)");
  ASSERT_EQ(DB_stream_init_insert_table(stream_, u"parcels", nullptr, 0, 3, kParcelNames, nullptr), 0);
  std::vector<DB_COLUMN_DEF> defs = parcel_columns();
  defs[1].size = 4;
  ASSERT_EQ(DB_stream_init_array_insert(stream_, 3, defs.data(), 0), 0);
  std::vector<ParcelRow> rows{{5, u"Hawthorn", 1.5}};
  const size_t at = mark();
  EXPECT_EQ(insert_rows(stream_, rows, 0), QO_NAME_TOO_LONG);
  EXPECT_EQ(params_since(at), "") << "nothing was executed";
  DB_stream_close(stream_, 0, 0);

  odbc_.expect("INSERT INTO [GISDB].[EDITOR1].[PARCELS] ([OBJECTID], [NAME], [AREA]) VALUES (?, ?, ?)");
  ASSERT_EQ(DB_stream_init_insert_table(stream_, u"parcels", nullptr, 0, 3, kParcelNames, nullptr), 0);
  defs[2].type = 16;
  EXPECT_EQ(DB_stream_init_array_insert(stream_, 3, defs.data(), 1), QO_INVALID_COLUMN_KIND);
  EXPECT_NE(log_text().find("DB_init_array_insert::Invalid column data type (16)"), std::string::npos);
  // The refused columns prepare nothing: the second insert's statement is never sent.
  EXPECT_EQ(odbc_.faults(),
            "expected statement never run: INSERT INTO [GISDB].[EDITOR1].[PARCELS] ([OBJECTID], [NAME], [AREA]) "
            "VALUES (?, ?, ?)\n");
  odbc_.discard();  // that expectation was the point, asserted above
}

// A column of the DBMS's own XML type (described with a size) takes the document as
// UTF-16 text, its declared encoding blanked (the DBMS would refuse a UTF-16 text that
// names another encoding); a NULL stays NULL.
TEST_F(MssInsert, NativeXmlColumnTakesTheDocumentAsText) {
  struct Case {
    const char* why;
    int32_t size;  // as the column is described
    int32_t flags;
  } cases[] = {
      {"described by the DBMS", 2147483647, 0},
      {"registered without a size", 0, DB_REG_NATIVE_XML},
  };
  open_stream();
  const VYRWCHAR* names[] = {u"OBJECTID", u"PLAN"};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.why);
    const std::vector<DB_COLUMN_DEF> defs = {column(u"OBJECTID", DB_CT_INTEGER, 4), column(u"PLAN", DB_CT_XML, k.size)};
    const DB_REGINFO reg = registration(12, k.flags);
    odbc_.expect("INSERT INTO [GISDB].[EDITOR1].[PARCELS] ([OBJECTID], [PLAN]) VALUES (?, ?)");
    odbc_.binds({"5", std::string("\x3c\x3f\x78\x6d\x6c\x20\x76\x65\x72\x73\x69\x6f\x6e\x3d\x22\x31\x2e\x30\x22\x20\x20\x20\x20\x20\x20\x20\x20\x20\x20\x20\x20\x20\x20\x20\x20\x20\x3f\x3e\x3c\x70\x6c\x61\x6e\x3e\x63\x61\x66\xc3\xa9\x3c\x2f\x70\x6c\x61\x6e\x3e", 56)});
    odbc_.binds({"6", "<null>"});  // the second row: a NULL document
    ASSERT_EQ(DB_stream_init_insert_table(stream_, u"parcels", &reg, 0, 2, names, nullptr), 0);
    ASSERT_EQ(DB_stream_init_array_insert(stream_, 2, defs.data(), 0), 0);
    const std::string plan = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plan>caf\xC3\xA9</plan>";
    DB_BLOB_VALUE doc{int32_t(plan.size()), int32_t(plan.size()), reinterpret_cast<uint8_t*>(const_cast<char*>(plan.data()))};
    int32_t id = 5;
    int16_t ind[] = {DB_IND_VALUE, DB_IND_VALUE};
    void* values[] = {&id, &doc};
    size_t at = mark();
    ASSERT_EQ(DB_stream_execute_insert_table(stream_, ind, values, 0, 0), 0);
    // The driver logs wide text as UTF-8.
    EXPECT_EQ(params_since(at), "1=5;2=<?xml version=\"1.0\"                 ?><plan>caf\xC3\xA9</plan>;\n");
    EXPECT_EQ(plan.substr(0, 29), "<?xml version=\"1.0\" encoding=") << "the client's document is left as it was";
    ind[1] = DB_IND_NULL;
    id = 6;
    at = mark();
    ASSERT_EQ(DB_stream_execute_insert_table(stream_, ind, values, 0, 0), 0);
    EXPECT_EQ(params_since(at), "1=6;2=<null>;\n");
    EXPECT_EQ(odbc_.faults(), "");
    DB_stream_close(stream_, 0, 0);
  }
}

// A raster column's value is the raster value record the server's row buffer gives the
// column; binary storage binds the raster id it holds (the record lies on the heap here,
// its other fields set apart from the id, so a read of the wrong field or past it is caught).
TEST_F(MssInsert, RasterColumnBindsTheRasterIdItsValueHolds) {
  open_stream();
  const VYRWCHAR* names[] = {u"OBJECTID", u"IMAGE"};
  odbc_.expect("INSERT INTO [GISDB].[EDITOR1].[PARCELS] ([OBJECTID], [IMAGE]) VALUES (?, ?)");
  odbc_.binds({"5", "41"});
  ASSERT_EQ(DB_stream_init_insert_table(stream_, u"parcels", nullptr, 0, 2, names, nullptr), 0);
  const std::vector<DB_COLUMN_DEF> defs = {column(u"OBJECTID", DB_CT_INTEGER, 4), column(u"IMAGE", DB_CT_RASTER, 4)};
  ASSERT_EQ(DB_stream_init_array_insert(stream_, 2, defs.data(), 0), 0);
  std::vector<int32_t> id(1, 5);
  std::vector<QO_RASTERATTR> raster(1);
  raster[0].band_capacity = 7, raster[0].raster_id = 41, raster[0].band_count = 0;
  int16_t ind[] = {DB_IND_VALUE, DB_IND_VALUE};
  void* values[] = {id.data(), raster.data()};
  const size_t at = mark();
  ASSERT_EQ(DB_stream_execute_insert_table(stream_, ind, values, 0, 0), 0);
  EXPECT_EQ(params_since(at), "1=5;2=41;\n");
  DB_stream_close(stream_, 0, 0);
}

// The stream's ST_Raster column takes the value of the record's bands as a long binary
// (written by an insert: write mark -1); NULL stays NULL; a record without bands has no
// value to write and is refused (-66) before the row is.
TEST_F(MssInsert, StRasterColumnBindsTheValueOfItsBands) {
  open_stream();
  const VYRWCHAR* names[] = {u"OBJECTID", u"IMAGE"};
  odbc_.expect("INSERT INTO [GISDB].[EDITOR1].[PARCELS] ([OBJECTID], [IMAGE]) VALUES (?, ?)");
  odbc_.binds({"5", std::string("\x3c\x00\x00\x00\xff\xff\xff\xff\x00\x00\x00\x00\x00\x00\xf0\xbf\x01\x00\x00\x00\x0e\x72\x61\x73\x74\x65\x72\x63\x6f\x6c\x75\x6d\x6e\x49\x44\x07\x00\x00\x00\x00\x03\x00\x00\x00\x3d\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x5a\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x3e\x00\x00\x00\x02\x00\x00\x00\x00\x00\x00\x00\x5a\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x3f\x00\x00\x00\x03\x00\x00\x00\x00\x00\x00\x00\x5a\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\xff\xff\xff\xff", 288)});
  odbc_.binds({"5", "<null>"});
  ASSERT_EQ(DB_stream_init_insert_table(stream_, u"parcels", nullptr, 0, 2, names, nullptr), 0);
  stream_->raster_storage_kind = 3;  // as the stream's raster column sets it
  const std::vector<DB_COLUMN_DEF> defs = {column(u"OBJECTID", DB_CT_INTEGER, 4), column(u"IMAGE", DB_CT_RASTER, 0)};
  ASSERT_EQ(DB_stream_init_array_insert(stream_, 2, defs.data(), 0), 0);
  std::vector<QO_RASTERBAND> bands(3);
  for (int i = 0; i < 3; ++i) {
    bands[size_t(i)] = QO_RASTERBAND{};
    bands[size_t(i)].rasterband_id = 61 + i, bands[size_t(i)].sequence_nbr = i + 1;
    bands[size_t(i)].raster_id = 60, bands[size_t(i)].rastercolumn_id = 7, bands[size_t(i)].band_width = 90;
  }
  std::vector<uint8_t> expected;
  ASSERT_EQ(vyr::sqlserver::db_st_raster_write_value(bands.data(), 3, false, &expected), 0);
  ASSERT_EQ(expected.size(), 48u + 3 * 80);
  std::vector<int32_t> id(1, 5);
  std::vector<QO_RASTERATTR> raster(1);
  raster[0].band_capacity = 3, raster[0].raster_id = 60, raster[0].band_count = 3, raster[0].bands = bands.data();
  int16_t ind[] = {DB_IND_VALUE, DB_IND_VALUE};
  void* values[] = {id.data(), raster.data()};
  size_t at = mark();
  ASSERT_EQ(DB_stream_execute_insert_table(stream_, ind, values, 0, 0), 0);
  EXPECT_EQ(params_since(at), "1=5;2=" + std::string(expected.begin(), expected.end()) + ";\n");
  EXPECT_EQ(expected[4], 0xff) << "write mark -1";
  ind[1] = DB_IND_NULL;
  at = mark();
  ASSERT_EQ(DB_stream_execute_insert_table(stream_, ind, values, 0, 0), 0);
  EXPECT_EQ(params_since(at), "1=5;2=<null>;\n");
  ind[1] = DB_IND_VALUE;
  raster[0].band_count = 0;
  at = mark();
  EXPECT_EQ(DB_stream_execute_insert_table(stream_, ind, values, 0, 0), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(params_since(at), "");
  DB_stream_close(stream_, 0, 0);
}

// Rows per array: the array buffer over the row size, at most MAXARRAYSIZE; a long text
// column, or no wish for arrays, means one row at a time; a second set-up changes nothing.
TEST_F(MssInsert, ArraySizing) {
  struct Case {
    const char* why;
    int32_t max_array, attrbuf;
    std::vector<DB_COLUMN_DEF> defs;
    int32_t buffered, rows;
  } cases[] = {
      {"row of 1000 bytes", 100, 50000, {column(u"NAME", DB_CT_STRING, 991)}, 1, 50},
      {"capped by MAXARRAYSIZE", 20, 50000, {column(u"NAME", DB_CT_STRING, 991)}, 1, 20},
      {"row above the buffer", 100, 50000, std::vector<DB_COLUMN_DEF>(13, column(u"NAME", DB_CT_STRING, 4000)), 1, 1},
      {"text of 4001", 100, 50000, {column(u"NAME", DB_CT_STRING, 4001)}, 1, 1},
      {"no arrays wanted", 100, 50000, {column(u"NAME", DB_CT_STRING, 991)}, 0, 1},
      {"a blob", 100, 50000, {column(u"DOC", DB_CT_BLOB, 0)}, 1, 1},
  };
  open_ready();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    DB_STREAM_OPTIONS options{};
    options.maxarraysize = c.max_array;
    options.attrbufsize = c.attrbuf;
    const DB_STREAM_CALLER caller{u"editor1", "12_3"};
    DB_STREAM* s = nullptr;
    ASSERT_EQ(DB_stream_init(&s, inst_, &caller, &options), 0);
    std::vector<const VYRWCHAR*> names(c.defs.size(), u"NAME");
    std::string sql = "INSERT INTO [GISDB].[EDITOR1].[NOTES] (";
    for (size_t i = 0; i < c.defs.size(); ++i) sql += std::string(i ? ", " : "") + (c.defs[i].type == DB_CT_BLOB ? "[NAME]" : "[NAME]");
    sql += ") VALUES (";
    for (size_t i = 0; i < c.defs.size(); ++i) sql += i ? ", ?" : "?";
    sql += ")";
    odbc_.expect(sql.c_str());
    ASSERT_EQ(DB_stream_init_insert_table(s, u"notes", nullptr, 0, int16_t(names.size()), names.data(), nullptr), 0);
    ASSERT_EQ(DB_stream_init_array_insert(s, int16_t(c.defs.size()), c.defs.data(), c.buffered), 0);
    EXPECT_EQ(s->edit->array_size, c.rows);
    EXPECT_EQ(DB_stream_init_array_insert(s, 1, c.defs.data(), 0), 0);
    EXPECT_EQ(s->edit->array_size, c.rows) << "the second set-up changes nothing";
    msstest::free_stream(s);
  }
}

// Arrays of three rows, a commit every three rows: the batch that fails returns its code
// at the row that sent it (or at the flush), the batches before it are committed and
// stay, the failing one and what follows are the caller's to roll back.
TEST_F(MssInsert, FailingBatchAtEachPosition) {
  const char* sql = "INSERT INTO [GISDB].[EDITOR1].[PARCELS] ([OBJECTID], [NAME], [AREA]) VALUES (?, ?, ?)";
  struct Case {
    int failing_batch;  // 0 rows 1-3, 1 rows 4-6, 2 the flush of rows 7-8
    int failing_row;    // the row whose call returns the failure, 9 the flush
    int commits;        // batches committed before the failure
  } cases[] = {{0, 3, 0}, {1, 6, 1}, {2, 9, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failing_batch);
    odbc_.reset();
    open_stream(3);
    ASSERT_EQ(DB_trans_set_autocommit(inst_, 3), 0);
    odbc_.expect(sql);
    // the rows up to the failing batch: arrays of three, the flush of the last two
    const char* areas[] = {"1.5", "3", "4.5", "6", "7.5", "9", "10.5", "12"};
    for (int i = 1; i <= std::min(3 * (c.failing_batch + 1), 8); ++i)
      odbc_.binds({std::to_string(i), "P" + std::to_string(i), areas[i - 1]});
    odbc_.fail_execution(c.failing_batch + 1, "23000", 2627, "Violation of PRIMARY KEY constraint 'PK_PARCELS'.");
    ASSERT_EQ(DB_stream_init_insert_table(stream_, u"parcels", nullptr, 0, 3, kParcelNames, nullptr), 0);
    const std::vector<DB_COLUMN_DEF> defs = parcel_columns();
    ASSERT_EQ(DB_stream_init_array_insert(stream_, 3, defs.data(), 1), 0);
    ASSERT_EQ(stream_->edit->array_size, 3);
    const int commits = odbc_.counts().commits;
    int failed_at = 0, rc = 0;
    for (int32_t row = 1; row <= 8 && rc == 0; ++row) {
      ParcelRow r(row, u"P" + std::u16string(1, char16_t(u'0' + row)), row * 1.5);
      rc = DB_stream_execute_insert_table(stream_, r.indicators, r.values, 1, 0);
      if (rc) failed_at = row;
    }
    if (rc == 0) {
      rc = DB_stream_flush_buffered_inserts(stream_);
      if (rc) failed_at = 9;
    }
    EXPECT_EQ(rc, QO_DB_IO_ERROR);
    EXPECT_EQ(failed_at, c.failing_row);
    EXPECT_EQ(stream_->common.xerr.dbms_code, 2627) << "the failure names its cause";
    EXPECT_EQ(odbc_.counts().commits - commits, c.commits) << "the batches before the failing one are committed";
    EXPECT_EQ(stream_->edit->array_rows, c.failing_batch == 2 ? 2 : 3) << "a failed batch keeps its rows counted";
    // The failed batch went back with the transaction: the flush at the stream's end
    // sends none of it again.
    const int executes = odbc_.counts().executes;
    EXPECT_EQ(DB_stream_flush_buffered_inserts(stream_), 0);
    EXPECT_EQ(odbc_.counts().executes, executes) << "the failed rows were sent again";
    EXPECT_EQ(stream_->edit->array_rows, 0);
    msstest::free_stream(stream_);
    stream_ = nullptr;
    close();
  }
}

// On SQL Azure the rows since the last commit are kept whole: after a lost connection
// every one of them (this one too) goes again on the new connection, with the archive
// row id and time they carried; a commit empties the buffer, which never holds more
// rows than the autocommit interval; an interval of 0 means no recovery at all.
TEST_F(MssInsert, RowsSinceTheCommitReplayedAfterALostConnection) {
  const char* sql =
      "INSERT INTO [GISDB].[EDITOR1].[PARCELS] ([OBJECTID], [NAME], [AREA],KWX_ARCHIVE_OID,KWX_FROM_DATE) VALUES "
      "(?, ?, ?, ?, ?)";
  open_stream();
  inst_->azure = 1;
  ASSERT_EQ(DB_trans_set_autocommit(inst_, 3), 0);
  SQL_TIMESTAMP_STRUCT at{2026, 3, 1, 10, 20, 30, 0};
  std::memcpy(stream_->archive_time, &at, sizeof at);
  const DB_REGINFO reg = registration(12, DB_REG_ARCHIVING);
  odbc_.expect(sql);
  odbc_.binds({"1", "Ash", "1", "1", "2026-03-01 10:20:30.0"});
  odbc_.binds({"2", "Birch", "2", "2", "2026-03-01 10:20:30.0"});
  odbc_.binds({"3", "Cedar", "3", "3", "2026-03-01 10:20:30.0"});
  odbc_.fail_execution(3, "08S01", 0, "Communication link failure");
  ASSERT_EQ(DB_stream_init_insert_table(stream_, u"parcels", &reg, 0, 3, kParcelNames, nullptr), 0);
  const std::vector<DB_COLUMN_DEF> defs = parcel_columns();
  ASSERT_EQ(DB_stream_init_array_insert(stream_, 3, defs.data(), 0), 0);
  ASSERT_TRUE(stream_->edit->recovery.on);
  EXPECT_EQ(stream_->edit->recovery.capacity, 3);
  // the new connection: its session, the statement again, the three rows
  odbc_.expect("use [gisdb]");
  odbc_.expect("SET NOCOUNT OFF");
  odbc_.expect(sql);
  odbc_.binds({"1", "Ash", "1", "1", "2026-03-01 10:20:30.0"});
  odbc_.binds({"2", "Birch", "2", "2", "2026-03-01 10:20:30.0"});
  odbc_.binds({"3", "Cedar", "3", "3", "2026-03-01 10:20:30.0"});
  std::vector<ParcelRow> rows{{1, u"Ash", 1.0}, {2, u"Birch", 2.0}, {3, u"Cedar", 3.0}};
  const int commits = odbc_.counts().commits;
  const size_t m = mark();
  ASSERT_EQ(insert_rows(stream_, rows, 0), 0);
  const std::string row1 = "1=1;2=Ash;3=1;4=1;5=2026-03-01 10:20:30.0;\n";
  const std::string row2 = "1=2;2=Birch;3=2;4=2;5=2026-03-01 10:20:30.0;\n";
  const std::string row3 = "1=3;2=Cedar;3=3;4=3;5=2026-03-01 10:20:30.0;\n";
  // (the two empty lines: the new connection's session statements)
  EXPECT_EQ(params_since(m), row1 + row2 + row3 + "\n\n" + row1 + row2 + row3) << "sent, lost, sent again whole";
  EXPECT_EQ(inst_->reconnect_count, 1);
  EXPECT_GE(odbc_.counts().commits - commits, 1) << "the full buffer is committed";
  EXPECT_TRUE(stream_->edit->recovery.rows.empty());
  DB_stream_close(stream_, 0, 0);

  ASSERT_EQ(DB_trans_set_autocommit(inst_, 0), 0);
  odbc_.expect(sql);
  ASSERT_EQ(DB_stream_init_insert_table(stream_, u"parcels", &reg, 0, 3, kParcelNames, nullptr), 0);
  ASSERT_EQ(DB_stream_init_array_insert(stream_, 3, defs.data(), 0), 0);
  EXPECT_FALSE(stream_->edit->recovery.on) << "no interval, no buffer to overflow";
}

}  // namespace

namespace {

// An insert into a table that is not registered describes the named columns first. A
// geometry column becomes the stream's shape column with a layer record of the stream's
// own, named after it; the caller's coordinate reference gives it its SRID. A column
// list the DBMS describes nothing of is -37 before the insert is prepared.
TEST_F(MssInsert, UnregisteredTableDescribesItsColumnsFirst) {
  open_stream();
  stream_->noreg_insert_mode = 1;
  KxCoordRef* ref = nullptr;
  ASSERT_EQ(KxCoordRefCreate(&ref), 0);
  ASSERT_EQ(MUB_coordref_get_default_offsets_units(4326, 0, ref), 0);
  RqObject* cs = rq_factory_coordsys(4326);
  char text[1024] = {};
  rq_coordsys_to_string(cs, text, sizeof text);
  rq_coordsys_del(cs);
  ref->description = text;
  ASSERT_EQ(DB_stream_set_coordref(stream_, 0, ref), 0);
  const VYRWCHAR* names[] = {u"SITE_ID", u"editor1.sites.LOCATION"};
  odbc_.expect("SELECT [SITE_ID], [LOCATION] FROM [EDITOR1].[SITES]");
  odbc_.column("SITE_ID", SQL_INTEGER, 10, 0, false);
  odbc_.column("LOCATION", -151, 0, 0, true);
  odbc_.column_type_name("LOCATION", "geometry");
  ASSERT_EQ(DB_stream_init_insert_noreg_table(stream_, u"sites", 2, names), 0) << odbc_.faults();
  ASSERT_NE(stream_->edit, nullptr);
  EXPECT_EQ(msstest::N(stream_->edit->insert_sql.c_str()),
            "INSERT INTO [GISDB].[EDITOR1].[SITES] ([SITE_ID], [LOCATION]) VALUES (?, ?)");
  const QO_LAYER* layer = stream_->common.layer;
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->layer_id, -1);
  EXPECT_EQ(layer->eflags & QO_STORAGE_GEOMETRY_TYPE, QO_STORAGE_GEOMETRY_TYPE);
  EXPECT_EQ(msstest::N(layer->spatial_column), "LOCATION");
  EXPECT_EQ(msstest::N(stream_->spatial_column), "LOCATION");
  ASSERT_NE(layer->coordref, nullptr);
  EXPECT_EQ(layer->coordref->srid, 4326);
  EXPECT_EQ(odbc_.faults(), "");

  odbc_.expect("SELECT [GONE] FROM [EDITOR1].[SITES]");
  odbc_.fail("42S22", 207, "Invalid column name 'GONE'.");
  const VYRWCHAR* gone[] = {u"GONE"};
  EXPECT_NE(DB_stream_init_insert_noreg_table(stream_, u"sites", 1, gone), 0);
  DB_stream_close(stream_, 0, 0);
  ref->description = nullptr;
  KxCoordRefFree(ref);
}

}  // namespace
