// A client's SQL text on a DB2 stream: the failures of each step as the client sees
// them, a query's rows with their parameters bound by type, run again with new values on
// the one prepared statement, an open cursor closed and the run repeated, a statement
// without result columns, and long values that arrive whole through their pieces.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../../../platform/shape/tests/fixtures.h"
#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "vyr/backend/stream_query.h"
#include "vyr/backend_api.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/cli/stream/shape_transfer.h"
#include "vyr/shape/feature.h"

namespace {

using vyr::core::wstr;

// The two markers are filled in this order by parameters(): ID from an int32_t, then NAME from a
// wide string.
constexpr const char* kQuery = "SELECT ID, NAME, AREA FROM GIS.PARCELS WHERE ID > ? AND NAME <> ?";
constexpr const char* kBlobQuery = "SELECT ID, DOC FROM GIS.DOCS";

// Each test gets one stream of its own. The fixture owns the stream and the column definitions,
// while values_ only points at variables of the test, which therefore have to live until the last
// execution that uses them.
class Db2StreamSql : public db2test::Db2OpenTest {
 protected:
  // A fatal failure here skips the test body, but TearDown still runs; s_ may then be null, hence
  // its check there.
  void SetUp() override {
    open_as("VYR", u"vyr");
    DB_STREAM_OPTIONS options{};
    options.maxarraysize = 100;
    const DB_STREAM_CALLER caller{u"VYR", "1_1"};
    ASSERT_EQ(DB_stream_init(&s_, inst_, &caller, &options), 0);
  }
  // DB_stream_free releases what the stream holds and std::free the block itself. Both come before
  // the base's TearDown, because the stream was made on inst_.
  void TearDown() override {
    std::free(defs_);
    if (s_) {
      DB_stream_free(s_);
      std::free(s_);
    }
    Db2OpenTest::TearDown();
  }
  // May be called again for each new statement: the definitions of the previous one are freed
  // first. The pointer is cleared too, so that a describe that sets nothing leaves TearDown no
  // stale pointer to free twice.
  int describe() {
    std::free(defs_);
    defs_ = nullptr;
    return DB_stream_describe_sql(s_, nullptr, &count_, &defs_, nullptr, nullptr);
  }
  static void query_columns() {
    auto& odbc = db2test::scripted_db2();
    odbc.column("ID", SQL_INTEGER, 10, 0, false);
    odbc.column("NAME", SQL_VARCHAR, 20, 0, true);
    odbc.column("AREA", SQL_DOUBLE, 15, 0, true);
  }
  // Binds the two parameters: an integer and a wide string.
  void parameters(int32_t* id, VYRWCHAR* name, int16_t name_indicator) {
    inputs_[0] = {DB_CT_INTEGER, 4};
    inputs_[1] = {DB_CT_STRING, 20};
    // The stream gets addresses, not values, so a test can change the integer or the string after
    // this call and simply execute again.
    values_[0] = {id, 0};
    values_[1] = {name, name_indicator};
    DB_stream_set_parameter_info(s_, 2, inputs_, values_);
  }
  DB_STREAM* s_ = nullptr;
  int16_t count_ = 0;
  DB_COLUMN_DEF* defs_ = nullptr;
  DB_INPUT_DESC inputs_[2]{};
  DB_PARAM_VALUE values_[2]{};
};

struct PrepareFailure {
  const char* sqlstate;
  int native;
  int rc;
  bool kept;  // the failure is the stream's extended error
};

TEST_F(Db2StreamSql, PrepareFailuresMapByState) {
  // The answer goes by SQLSTATE: -104 comes with two states and both are syntax errors. Only 57011
  // has no answer of its own and becomes QO_DB_IO_ERROR with its details kept. It stands last
  // because all cases share one stream and the ones before it expect an empty extended error.
  const PrepareFailure cases[] = {
      {"42601", -104, QO_SQL_SYNTAX_ERROR, false}, {"42707", -208, QO_SQL_SYNTAX_ERROR, false},
      {"37000", -104, QO_SQL_SYNTAX_ERROR, false}, {"42S02", -204, QO_TABLE_NOEXIST, false},
      {"42S22", -206, QO_COLUMN_NOEXIST, false},  {"42502", -551, QO_NO_PERMISSIONS, false},
      {"42501", -551, QO_NO_PERMISSIONS, false},  {"57011", -904, QO_DB_IO_ERROR, true},
  };
  for (const PrepareFailure& c : cases) {
    db2test::scripted_db2().expect(kQuery);
    // Every case carries the same message text, so an empty message below means that it was
    // dropped and not that there was none to keep.
    db2test::scripted_db2().fail_prepare(c.sqlstate, c.native, "SQL0904N resource unavailable");
    EXPECT_EQ(DB_stream_prepare_sql(s_, vyr::core::widen(kQuery).c_str(), 0), c.rc) << c.sqlstate;
    if (c.kept) {
      EXPECT_EQ(s_->common.xerr.code, QO_DB_IO_ERROR);
      EXPECT_EQ(s_->common.xerr.dbms_code, c.native);
      EXPECT_EQ(wstr(s_->common.xerr.message), u"SQL0904N resource unavailable");
      EXPECT_EQ(wstr(s_->common.xerr.text), u"57011");
    } else {
      EXPECT_EQ(s_->common.xerr.code, 0) << c.sqlstate;
      EXPECT_EQ(s_->common.xerr.message[0], 0) << c.sqlstate;
    }
    // Nothing is left to run.
    EXPECT_EQ(DB_stream_execute_query(s_, -1, 0, nullptr, nullptr), QO_INVALID_POINTER) << c.sqlstate;
  }
}

TEST_F(Db2StreamSql, RowsOfAQueryRunAgainWithNewValuesOnOnePrepare) {
  auto& odbc = db2test::scripted_db2();
  odbc.expect(kQuery);
  query_columns();
  // The values the first run must send, written as text: 7 from the int32_t and x from the wide
  // string. A NULL is written "<null>", as in the second run.
  odbc.binds({"7", "x"});
  odbc.row({"8", "north", "12.5"});
  odbc.row({"9", nullptr, nullptr});
  // What follows belongs to the second run of the same statement. No second statement text is
  // scripted, since the rerun does not prepare again.
  odbc.next_execution();
  odbc.binds({"100", "<null>"});
  odbc.row({"101", "south", "3.25"});
  ASSERT_EQ(DB_stream_prepare_sql(s_, vyr::core::widen(kQuery).c_str(), 0), 0);
  ASSERT_EQ(describe(), 0);
  ASSERT_EQ(count_, 3);
  EXPECT_EQ(defs_[0].type, DB_CT_INTEGER);
  EXPECT_EQ(defs_[1].type, DB_CT_STRING);
  EXPECT_EQ(defs_[2].type, DB_CT_DOUBLE);
  EXPECT_EQ(defs_[0].rowid_kind, 3);
  int32_t id = 7;
  VYRWCHAR name[21] = u"x";
  parameters(&id, name, 0);

  int32_t got_id = 0;
  VYRWCHAR got_name[21] = {};
  double area = 0;
  // One destination for each result column, in select order. The same array goes to the execution
  // and to each fetch.
  void* values[] = {&got_id, got_name, &area};
  int16_t ind[3] = {};
  int64_t row_id = 0;
  ASSERT_EQ(DB_stream_execute_query(s_, -1, 0, nullptr, values), 0);
  ASSERT_EQ(DB_stream_fetch_row(s_, 0, values, ind, nullptr, &row_id), 0);
  // A client's own SQL has no row id to give: the answer is -1 even though the ID column holds 8.
  EXPECT_EQ(row_id, -1);
  EXPECT_EQ(got_id, 8);
  EXPECT_EQ(wstr(got_name), u"north");
  EXPECT_EQ(area, 12.5);
  EXPECT_EQ(ind[0], DB_IND_VALUE);
  EXPECT_EQ(ind[1], DB_IND_VALUE);
  // The second row has NULL for NAME and AREA, so only the indicators are checked; got_name and
  // area say nothing about this row.
  ASSERT_EQ(DB_stream_fetch_row(s_, 0, values, ind, nullptr, &row_id), 0);
  EXPECT_EQ(got_id, 9);
  EXPECT_EQ(ind[1], DB_IND_NULL);
  EXPECT_EQ(ind[2], DB_IND_NULL);
  EXPECT_EQ(DB_stream_fetch_row(s_, 0, values, ind, nullptr, &row_id), QO_NO_MORE_ROWS);
  // The end stays the end without asking DB2 again.
  EXPECT_EQ(DB_stream_fetch_row(s_, 0, values, ind, nullptr, &row_id), QO_NO_MORE_ROWS);

  // The same statement with the values the caller holds now: a NULL string this time.
  id = 100;
  // The array given to DB_stream_set_parameter_info is changed in place, without setting the
  // parameters again. The string still holds x, but the indicator wins and NULL is sent.
  values_[1].indicator = DB_IND_NULL;
  // The run before this one ended with QO_NO_MORE_ROWS. The new execution has to clear that end,
  // or the next fetch would repeat it instead of reading row 101.
  ASSERT_EQ(DB_stream_execute_query(s_, -1, 0, nullptr, values), 0);
  ASSERT_EQ(DB_stream_fetch_row(s_, 0, values, ind, nullptr, &row_id), 0);
  EXPECT_EQ(got_id, 101);
  EXPECT_EQ(wstr(got_name), u"south");
  EXPECT_EQ(area, 3.25);
  EXPECT_EQ(DB_stream_fetch_row(s_, 0, values, ind, nullptr, &row_id), QO_NO_MORE_ROWS);
}

TEST_F(Db2StreamSql, AnOpenCursorIsClosedAndTheRunRepeatedOnce) {
  auto& odbc = db2test::scripted_db2();
  odbc.expect(kBlobQuery);
  odbc.column("ID", SQL_INTEGER, 10, 0, false);
  odbc.column("DOC", -98, 1048576, 0, true);
  // Only the first execution fails, with state 24000 (invalid cursor state). The client never sees
  // it: the one DB_stream_execute_query below closes the cursor, runs again and answers 0.
  odbc.fail_execution(1, "24000", -502, "SQL0502N The cursor is already open.");
  odbc.row({"1", nullptr});
  ASSERT_EQ(DB_stream_prepare_sql(s_, vyr::core::widen(kBlobQuery).c_str(), 0), 0);
  ASSERT_EQ(describe(), 0);
  int32_t id = 0;
  // No buffer is supplied for the long value; the only row has NULL there, so nothing has to be
  // written.
  DB_BLOB_VALUE doc{};
  void* values[] = {&id, &doc};
  int16_t ind[2] = {};
  ASSERT_EQ(DB_stream_execute_query(s_, -1, 0, nullptr, values), 0);
  ASSERT_EQ(DB_stream_fetch_row(s_, 0, values, ind, nullptr, nullptr), 0);
  EXPECT_EQ(id, 1);
  EXPECT_EQ(ind[1], DB_IND_NULL);
}

struct ExecuteFailure {
  const char* sqlstate;
  int rc;
};

TEST_F(Db2StreamSql, ExecuteFailuresMapAndStay) {
  const ExecuteFailure cases[] = {{"42S02", QO_TABLE_NOEXIST}, {"42704", QO_TABLE_NOEXIST},
                                  {"42710", QO_OBJECT_EXISTS}, {"37000", QO_SQL_SYNTAX_ERROR},
                                  {"57011", QO_DB_IO_ERROR}};
  for (const ExecuteFailure& c : cases) {
    auto& odbc = db2test::scripted_db2();
    odbc.expect(kBlobQuery);
    odbc.column("ID", SQL_INTEGER, 10, 0, false);
    odbc.column("DOC", -98, 1048576, 0, true);
    odbc.fail(c.sqlstate, -904, "SQL0904N resource unavailable");
    // The cases share one stream without a close between them, so preparing has to replace the
    // failed statement of the case before and its remembered answer.
    ASSERT_EQ(DB_stream_prepare_sql(s_, vyr::core::widen(kBlobQuery).c_str(), 0), 0);
    ASSERT_EQ(describe(), 0);
    EXPECT_EQ(DB_stream_execute_query(s_, -1, 0, nullptr, nullptr), c.rc) << c.sqlstate;
    // Unlike a failed prepare, where a mapped state leaves the extended error empty, a failed
    // execution records its code there for every state in the table.
    EXPECT_EQ(s_->common.xerr.code, c.rc) << c.sqlstate;
    // All cases use the same native code, so the different answers can only come from the
    // SQLSTATE.
    EXPECT_EQ(s_->common.xerr.dbms_code, -904);
    // The driver manager gives an ODBC 3 application "37000" as "42000".
    EXPECT_EQ(wstr(s_->common.xerr.text), vyr::core::widen(c.rc == QO_SQL_SYNTAX_ERROR ? "42000" : c.sqlstate));
    // The statement went with the failure: the next execution answers it again.
    EXPECT_EQ(DB_stream_execute_query(s_, -1, 0, nullptr, nullptr), c.rc) << c.sqlstate;
    // The fetch repeats the remembered failure before any row is read, which is why null
    // destinations are enough.
    EXPECT_EQ(DB_stream_fetch_row(s_, 0, nullptr, nullptr, nullptr, nullptr), c.rc) << c.sqlstate;
  }
}

TEST_F(Db2StreamSql, AStatementThatTouchesNoRowRunsAndAnswersZero) {
  auto& odbc = db2test::scripted_db2();
  const char* del = "DELETE FROM GIS.PARCELS WHERE ID = 7";
  odbc.expect(del);
  // An ODBC 3 driver answers SQL_NO_DATA when a searched DELETE matches no row. That has to count
  // as success here and not as an error or an end of rows.
  odbc.no_data();
  ASSERT_EQ(DB_stream_prepare_sql(s_, vyr::core::widen(del).c_str(), 0), 0);
  // Having no result columns is an answer of the describe only; the statement stays prepared and
  // is executed next.
  EXPECT_EQ(describe(), QO_NOTHING_TO_DESCRIBE);
  EXPECT_EQ(DB_stream_execute_query(s_, -1, 0, nullptr, nullptr), 0);
}

TEST_F(Db2StreamSql, ParametersOfATypeNeverBoundAreRefused) {
  auto& odbc = db2test::scripted_db2();
  odbc.expect(kQuery);
  query_columns();
  ASSERT_EQ(DB_stream_prepare_sql(s_, vyr::core::widen(kQuery).c_str(), 0), 0);
  ASSERT_EQ(describe(), 0);
  int32_t v = 0;
  inputs_[0] = {DB_CT_SHAPE, 4};
  // The address is valid and four bytes long, as the description says, so neither a null value nor
  // a wrong size explains the refusal, which comes at the execution.
  values_[0] = {&v, 0};
  DB_stream_set_parameter_info(s_, 1, inputs_, values_);
  EXPECT_EQ(DB_stream_execute_query(s_, -1, 0, nullptr, nullptr), QO_INVALID_COLUMN_KIND);
}

// A long value's bytes: a repeating pattern, so that a piece out of place shows.
std::string pattern(size_t n) {
  std::string out(n, '\0');
  // The period of 23 does not divide the piece size of 60,000 (the remainder is 16), so the second
  // piece starts with 'q' and not 'a'. A piece lost, repeated or swapped therefore changes the
  // text.
  for (size_t i = 0; i < n; ++i) out[i] = char('a' + i % 23);
  return out;
}

// The value read back: the row's first piece, then pieces of 60,000 bytes until one is empty.
std::string read_whole(DB_STREAM* s, const DB_BLOB_VALUE& first) {
  std::string out(reinterpret_cast<const char*>(first.data), size_t(first.length));
  std::vector<unsigned char> piece(60000);
  // The bound keeps a stream that never answers an empty piece from looping forever. It allows
  // 6,000,000 bytes; the largest value here, 1,500,000 bytes, needs 24 pieces after the row's
  // first and then one empty one.
  for (int i = 0; i < 100; ++i) {
    // Starting at -1 ends the loop when a failing call leaves the length unset, instead of
    // appending bytes that were never read.
    int32_t length = -1;
    EXPECT_EQ(DB_stream_get_blob_segment(s, 1, 60000, &length, piece.data()), 0);
    if (length <= 0) break;
    out.append(reinterpret_cast<const char*>(piece.data()), size_t(length));
  }
  return out;
}

TEST_F(Db2StreamSql, LongValuesArriveWholeThroughTheirPieces) {
  // One byte less than the client's buffer, exactly the buffer, and far more than it.
  const size_t sizes[] = {59999, 60000, 1500000};
  auto& odbc = db2test::scripted_db2();
  odbc.expect(kBlobQuery);
  odbc.column("ID", SQL_INTEGER, 10, 0, false);
  odbc.column("DOC", -98, 2147483647, 0, true);
  for (size_t n : sizes) odbc.row_bytes({"1", pattern(n)});
  ASSERT_EQ(DB_stream_prepare_sql(s_, vyr::core::widen(kBlobQuery).c_str(), 0), 0);
  ASSERT_EQ(describe(), 0);
  EXPECT_EQ(defs_[1].type, DB_CT_BLOB);
  EXPECT_EQ(defs_[1].size, 2147483647);
  std::vector<unsigned char> first(60000);
  int32_t id = 0;
  DB_BLOB_VALUE doc{0, int32_t(first.size()), first.data()};
  void* values[] = {&id, &doc};
  int16_t ind[2] = {};
  ASSERT_EQ(DB_stream_execute_query(s_, -1, 0, nullptr, values), 0);
  for (size_t n : sizes) {
    ASSERT_EQ(DB_stream_fetch_row(s_, 0, values, ind, nullptr, nullptr), 0) << n;
    EXPECT_EQ(ind[1], DB_IND_VALUE);
    // The length is that of the piece delivered with the row and not of the whole value: 1,500,000
    // bytes still answer 60,000 here.
    EXPECT_EQ(size_t(doc.length), n < 60000 ? n : 60000) << n;
    EXPECT_EQ(read_whole(s_, doc), pattern(n)) << n;
  }
  // A 59,999-byte value came whole with the row: its next piece is empty at once.
  EXPECT_EQ(DB_stream_fetch_row(s_, 0, values, ind, nullptr, nullptr), QO_NO_MORE_ROWS);
}

TEST_F(Db2StreamSql, ACharacterLongValueIsContinuedOverItsTerminator) {
  auto& odbc = db2test::scripted_db2();
  const char* text = "SELECT ID, NOTE FROM GIS.NOTES";
  odbc.expect(text);
  odbc.column("ID", SQL_INTEGER, 10, 0, false);
  odbc.column("NOTE", -99, 2000000, 0, true);
  // Plain ASCII, so each character becomes exactly one UTF-16 unit of two bytes.
  const std::string note = pattern(700000);
  odbc.row_bytes({"1", note});
  ASSERT_EQ(DB_stream_prepare_sql(s_, vyr::core::widen(text).c_str(), 0), 0);
  ASSERT_EQ(describe(), 0);
  EXPECT_EQ(defs_[1].type, DB_CT_CLOB);
  std::vector<unsigned char> first(60000);
  int32_t id = 0;
  DB_BLOB_VALUE doc{0, int32_t(first.size()), first.data()};
  void* values[] = {&id, &doc};
  int16_t ind[2] = {};
  ASSERT_EQ(DB_stream_execute_query(s_, -1, 0, nullptr, values), 0);
  ASSERT_EQ(DB_stream_fetch_row(s_, 0, values, ind, nullptr, nullptr), 0);
  // UTF-16 of 700,000 characters: 1,400,000 bytes, the first 999,998 of them read first.
  const std::string whole = read_whole(s_, doc);
  // The copy below writes whole.size() bytes into a string of exactly 1,400,000, so a wrong size
  // has to stop the test here. The client's pieces of 60,000 do not line up with the first read:
  // the 17th covers bytes 960,000 to 1,020,000 and so crosses its end at 999,998, where a
  // terminator left in the data would show.
  ASSERT_EQ(whole.size(), 1400000u);
  std::u16string chars(700000, u'\0');
  std::memcpy(chars.data(), whole.data(), whole.size());
  EXPECT_EQ(vyr::core::utf16_to_utf8(chars), note);
}

// A shape as DB2 sends it for a column of no registered layer: the transfer form, then
// two bytes, the byte order and the SRID.
std::string shape_value(KxCoordRef* ref, const char* wkt, char order = '1', int32_t srid = 4326) {
  TestShape shape(ref, wkt);
  // The value is sent in compressed form, which is why the tests uncompress a fetched shape before
  // they compare its WKT.
  EXPECT_EQ(MUB_feature_compress(shape.s, 0), 0);
  std::vector<unsigned char> bytes;
  EXPECT_EQ(vyr::cli::db_shape_parameter_encode(shape.s, &bytes), 0);
  std::string out(bytes.begin(), bytes.end());
  out += "  ";
  out += order;
  // Order '1' writes the lowest byte first, any other character the highest. For 4326 (0x10E6)
  // that is E6 10 00 00 or 00 00 10 E6. The unsigned cast keeps the shifts well defined for a
  // negative SRID.
  for (int i = 0; i < 4; ++i) out += char((uint32_t(srid) >> (order == '1' ? 8 * i : 8 * (3 - i))) & 0xff);
  return out;
}

class Db2StreamShapes : public Db2StreamSql {
 protected:
  static constexpr const char* kShapeQuery = "SELECT ID, SHAPE FROM GIS.PARCELS";
  static void expect_query() {
    auto& odbc = db2test::scripted_db2();
    odbc.expect(kShapeQuery);
    odbc.column("ID", SQL_INTEGER, 10, 0, false);
    odbc.column("SHAPE", -98, 1048576, 0, true);
    // The type name is what makes this column a shape: the same type number without it is
    // described as DB_CT_BLOB in the long value test.
    odbc.column_type_name("SHAPE", "DB2GSE.ST_POLYGON");
  }
  static void expect_reference() {
    auto& odbc = db2test::scripted_db2();
    odbc.expect(
        " SELECT    x_offset,    y_offset,    x_scale,    z_offset,    z_scale,    m_offset,    m_scale,    definition  "
        "FROM GISDB.DB2GSE.ST_SPATIAL_REFERENCE_SYSTEMS  WHERE srs_id = ? ");
    odbc.binds({"4326"});
    // One value for each selected column, in order: the offsets are -1000, the scales 1000, and
    // the last is the definition.
    odbc.row({"-1000", "-1000", "1000", "-1000", "1000", "-1000", "1000", "UNKNOWN"});
  }
  void start() {
    ASSERT_EQ(DB_stream_prepare_sql(s_, vyr::core::widen(kShapeQuery).c_str(), 0), 0);
    ASSERT_EQ(describe(), 0);
    ASSERT_EQ(count_, 2);
    EXPECT_EQ(defs_[1].type, DB_CT_SHAPE);
    ASSERT_EQ(DB_stream_execute_query(s_, -1, 0, nullptr, values_), 0);
  }
  // The order of these members matters: shape_ is built on ref_, and values_ takes the addresses
  // of id_ and of the shape.
  TestRef ref_;
  TestShape shape_{ref_.ref};
  int32_t id_ = 0;
  // Hides the base's values_, which holds parameters; here the name means the destinations of a
  // row. The shape query has no markers, so the base's array is not needed.
  void* values_[2] = {&id_, shape_.s};
  int16_t ind_[2] = {};
};

TEST_F(Db2StreamShapes, ShapesArriveWithTheReferenceOfTheirSrid) {
  const char* square = "POLYGON ((0 0, 0 10, 10 10, 10 0, 0 0))";
  const char* other = "POLYGON ((20 20, 20 30, 30 30, 20 20))";
  expect_query();
  db2test::scripted_db2().row_bytes({"1", shape_value(ref_.ref, square)});
  // The second list marks the NULL columns, so this is a NULL shape between two real ones and not
  // a shape of zero bytes.
  db2test::scripted_db2().row_bytes({"2", ""}, {false, true});
  db2test::scripted_db2().row_bytes({"3", shape_value(ref_.ref, other, '0')});
  // Scripted once for two rows that carry a shape, since the reference found for the first is used
  // for the third as well.
  expect_reference();
  start();
  ASSERT_EQ(DB_stream_fetch_row(s_, 0, values_, ind_, nullptr, nullptr), 0);
  EXPECT_EQ(id_, 1);
  EXPECT_EQ(ind_[1], DB_IND_VALUE);
  ASSERT_NE(shape_.s->coordref, nullptr);
  EXPECT_EQ(shape_.s->coordref->srid, 4326);
  ASSERT_EQ(MUB_feature_uncompress(1, shape_.s, nullptr), 0);
  // The expected text is printed by the same class from the same WKT, so differences in number
  // format or spacing cannot fail the test.
  EXPECT_EQ(shape_.wkt(), TestShape(ref_.ref, square).wkt());
  ASSERT_EQ(DB_stream_fetch_row(s_, 0, values_, ind_, nullptr, nullptr), 0);
  EXPECT_EQ(ind_[1], DB_IND_NULL);
  // The SRID was read once; a big-endian marker on a later row is not read again.
  ASSERT_EQ(DB_stream_fetch_row(s_, 0, values_, ind_, nullptr, nullptr), 0);
  ASSERT_EQ(MUB_feature_uncompress(1, shape_.s, nullptr), 0);
  EXPECT_EQ(shape_.wkt(), TestShape(ref_.ref, other).wkt());
  EXPECT_EQ(DB_stream_fetch_row(s_, 0, values_, ind_, nullptr, nullptr), QO_NO_MORE_ROWS);
}

TEST_F(Db2StreamShapes, AShapeOfAnotherSridOrABadMarkerIsNotTheCallers) {
  struct Case {
    char order;
    int32_t srid_filter;
    int rc;
  };
  // The first value is well formed with SRID 4326 but the filter asks for 3857. The second has an
  // unknown byte order; its filter of -1 replaces the 3857 that the first case set on the same
  // stream.
  const Case cases[] = {{'1', 3857, QO_COORDSYS_UNKNOWN}, {'x', -1, QO_INVALID_SHAPE}};
  for (const Case& c : cases) {
    expect_query();
    db2test::scripted_db2().row_bytes({"1", shape_value(ref_.ref, "POINT (1 2)", c.order)});
    // A bad byte order is refused before any SRID can be read from the value, so no reference is
    // looked up in that case.
    if (c.order == '1') expect_reference();
    DB_stream_set_srid_filter(s_, c.srid_filter);
    start();
    EXPECT_EQ(DB_stream_fetch_row(s_, 0, values_, ind_, nullptr, nullptr), c.rc);
    EXPECT_EQ(ind_[1], DB_IND_NULL);
    // The statement went with the row.
    EXPECT_EQ(DB_stream_fetch_row(s_, 0, values_, ind_, nullptr, nullptr), c.rc);
    // Both cases run on the same stream, so the failed operation is closed before the next case
    // sets its filter and prepares.
    DB_stream_close(s_, 1, 0);
  }
}

TEST_F(Db2StreamShapes, AShapeLongerThanItsBufferGrowsIt) {
  std::string wkt = "LINESTRING (";
  // Point i is (i % 997, i / 997): 996 gives "996 0", 997 gives "0 1" and the last, 399999, gives
  // "202 401". Neighbours always differ, so no two points in a row are equal.
  for (int i = 0; i < 400000; ++i) wkt += (i ? ", " : "") + std::to_string(i % 997) + " " + std::to_string(i / 997);
  wkt += ")";
  const std::string big = shape_value(ref_.ref, wkt.c_str());
  // The column is declared with 1,048,576 bytes. The value has to be longer than that and one byte
  // more, or the test would pass without the buffer ever growing.
  ASSERT_GT(big.size(), 1048577u);
  expect_query();
  db2test::scripted_db2().row_bytes({"1", big});
  // A tiny shape after the huge one checks that the grown buffer still serves the next row and
  // that nothing of the line is left in it.
  db2test::scripted_db2().row_bytes({"2", shape_value(ref_.ref, "POINT (5 5)")});
  expect_reference();
  start();
  ASSERT_EQ(DB_stream_fetch_row(s_, 0, values_, ind_, nullptr, nullptr), 0);
  EXPECT_EQ(shape_.s->numofpts, 400000);
  ASSERT_EQ(DB_stream_fetch_row(s_, 0, values_, ind_, nullptr, nullptr), 0);
  ASSERT_EQ(MUB_feature_uncompress(1, shape_.s, nullptr), 0);
  EXPECT_EQ(shape_.wkt(), TestShape(ref_.ref, "POINT (5 5)").wkt());
}

}  // namespace
