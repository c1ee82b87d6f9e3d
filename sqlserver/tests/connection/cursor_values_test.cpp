// vyr::odbc::CliCursor's values: typed and described parameters of every type with their NULL rules
// and range checks, result columns of every type read back (rowsets among them), long
// values read in pieces, parameter arrays with long values sent at execution, and output
// parameters available once the results are drained.
#include <cmath>
#include <cstdlib>
#include <string>

#include "../mss_scripted.h"
#include "connection/mss_cli_profile.h"
#include "vyr/core/wstring.h"
#include "vyr/server_config.h"

namespace {

using msstest::Scripted;
using vyr::odbc::CliCursor;

using MssCursorValues = Scripted;

// The last n lines of the driver's parameter log (one a parameter row executed).
std::string last_lines(const std::string& log, int n) {
  size_t at = log.size();
  for (int i = 0; i <= n && at != std::string::npos && at > 0; ++i) at = log.rfind('\n', at - 1);
  return at == std::string::npos ? log : log.substr(at + 1);
}

SQL_TIMESTAMP_STRUCT date(int y, int m, int d) {
  SQL_TIMESTAMP_STRUCT t{};
  t.year = static_cast<SQLSMALLINT>(y);
  t.month = static_cast<SQLUSMALLINT>(m);
  t.day = static_cast<SQLUSMALLINT>(d);
  return t;
}

// Every typed parameter kind reaches the driver as its value, NULL as NULL.
TEST_F(MssCursorValues, TypedParametersOfEveryType) {
  open_ready();
  const char* sql = "INSERT INTO gisdb.editor1.parcels (s, i, f, d, name, born, big, guid, wname, doc, note) VALUES "
                    "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
  const int32_t types[] = {DB_CT_SMALLINT, 0, DB_CT_INTEGER, 0,  DB_CT_FLOAT, 0,  DB_CT_DOUBLE, 0,
                           DB_CT_STRING,   5, DB_CT_DATE,    0,  DB_CT_INT64, 0,  DB_CT_UUID,   38,
                           DB_CT_NSTRING,  4, DB_CT_BLOB,    0,  DB_CT_CLOB,  0};
  odbc_.expect(sql);
  // the texts at their column sizes, the wide long text narrowed
  odbc_.binds({"-7", "70000", "1.5", "-2.25", "abcde", "2031-02-03 04:00:00.500", "-5000000000",
               "7d0a5b80-0000-4000-8000-000000000001", "wxyz", "\x01\x02zz", "long note"});
  odbc_.binds(std::vector<std::string>(11, "<null>"));
  vyr::odbc::CliCursor c;
  ASSERT_EQ(c.prepareWithParams(inst_, nullptr, msstest::W(sql), 11, types), 0);
  EXPECT_EQ(c.connection()->kind, 5);
  SQL_TIMESTAMP_STRUCT born = date(2031, 2, 3);
  born.hour = 4;
  born.fraction = 500;
  char bytes[] = "\x01\x02zz";
  std::u16string note = u"long note";
  ASSERT_EQ(c.setShort(1, 0, -7), 0);
  ASSERT_EQ(c.setInt(2, 0, 70000), 0);
  ASSERT_EQ(c.setFloat(3, 0, 1.5f), 0);
  ASSERT_EQ(c.setDouble(4, 0, -2.25), 0);
  // A text longer than its column is refused, never cut; at the size it goes whole.
  EXPECT_EQ(c.setString(5, 0, "abcdefgh"), QO_NAME_TOO_LONG);
  ASSERT_EQ(c.setString(5, 0, "abcde"), 0);
  ASSERT_EQ(c.setDate(6, 0, &born), 0);
  ASSERT_EQ(c.setInt64(7, 0, -5000000000LL), 0);
  ASSERT_EQ(c.setWString(8, 0, u"7d0a5b80-0000-4000-8000-000000000001"), 0);
  EXPECT_EQ(c.setWString(9, 0, u"wxyz!"), QO_NAME_TOO_LONG);
  ASSERT_EQ(c.setWString(9, 0, u"wxyz"), 0);
  ASSERT_EQ(c.setBlob(10, 0, 4, bytes), 0);
  ASSERT_EQ(c.setBlob(11, 0, static_cast<int32_t>(note.size() * 2), note.data()), 0);
  ASSERT_EQ(c.execute(), 0);
  // the same statement again, every value NULL (a NaN double is NULL too)
  ASSERT_EQ(c.setShort(1, 1, 0), 0);
  ASSERT_EQ(c.setInt(2, 1, 0), 0);
  ASSERT_EQ(c.setFloat(3, 1, 0), 0);
  ASSERT_EQ(c.setDouble(4, 0, std::nan("")), 0);
  ASSERT_EQ(c.setString(5, 1, "x"), 0);
  ASSERT_EQ(c.setDate(6, 1, &born), 0);
  ASSERT_EQ(c.setInt64(7, 1, 0), 0);
  ASSERT_EQ(c.setWString(8, 1, u""), 0);
  ASSERT_EQ(c.setWString(9, 1, u""), 0);
  ASSERT_EQ(c.setBlob(10, 1, 0, nullptr), 0);
  ASSERT_EQ(c.setBlob(11, 1, 0, nullptr), 0);
  ASSERT_EQ(c.execute(), 0);
  EXPECT_EQ(last_lines(odbc_.params_log(), 2),
            "1=-7;2=70000;3=1.5;4=-2.25;5=abcde;6=2031-02-03 04:00:00.500;7=-5000000000;"
            "8=7d0a5b80-0000-4000-8000-000000000001;9=wxyz;10=\x01\x02zz;11=long note;\n"
            "1=<null>;2=<null>;3=<null>;4=<null>;5=<null>;6=<null>;7=<null>;8=<null>;9=<null>;10=<null>;"
            "11=<null>;\n");
}

// The range rules of dates: years 1 to 9999 always; without fraction digits (a described
// smalldatetime) also 1900-01-01 to 2079-06-06.
TEST_F(MssCursorValues, DateRangesFollowTheFractionDigits) {
  open_ready();
  const char* sql = "UPDATE gisdb.editor1.parcels SET born = ?, seen = ? WHERE id = 1";
  odbc_.expect(sql);
  odbc_.describe_param(SQL_TYPE_TIMESTAMP, 16, 0);
  odbc_.describe_param(SQL_TYPE_TIMESTAMP, 27, 7);
  vyr::odbc::CliCursor c;
  ASSERT_EQ(c.prepare(inst_, nullptr, msstest::W(sql), 5), 0);
  struct Case {
    SQL_TIMESTAMP_STRUCT when;
    int without_fraction, with_fraction;
  };
  const Case cases[] = {
      {date(2079, 6, 6), 0, 0},
      {date(2079, 6, 7), QO_DATE_OUT_OF_RANGE, 0},
      {date(1900, 1, 1), 0, 0},
      {date(1899, 12, 31), QO_DATE_OUT_OF_RANGE, 0},
      {date(1, 1, 1), QO_DATE_OUT_OF_RANGE, 0},
      {date(0, 12, 31), QO_DATE_OUT_OF_RANGE, QO_DATE_OUT_OF_RANGE},
      {date(10000, 1, 1), QO_DATE_OUT_OF_RANGE, QO_DATE_OUT_OF_RANGE},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(c.setDate(1, 0, &k.when), k.without_fraction) << k.when.year << "-" << k.when.month << "-" << k.when.day;
    EXPECT_EQ(c.setDate(2, 0, &k.when), k.with_fraction) << k.when.year << "-" << k.when.month << "-" << k.when.day;
  }
}

// Parameters of a statement prepared without types are described by the driver at the
// first setter; a text parameter is bound wide, a type that cannot be bound is refused.
TEST_F(MssCursorValues, DescribedParameters) {
  open_ready();
  const char* sql = "UPDATE gisdb.editor1.parcels SET name = ?, area = ?, big = ? WHERE id = ?";
  odbc_.expect(sql);
  odbc_.describe_param(SQL_VARCHAR, 20, 0);
  odbc_.describe_param(SQL_DECIMAL, 12, 3);
  odbc_.describe_param(SQL_NUMERIC, 15, 0);
  odbc_.describe_param(SQL_INTEGER, 10, 0);
  odbc_.row_count(1);
  odbc_.binds({"north lot", "12.5", "-3", "9"});
  vyr::odbc::CliCursor c;
  ASSERT_EQ(c.prepare(inst_, nullptr, msstest::W(sql), 5), 0);
  ASSERT_EQ(c.setString(1, 0, "north lot"), 0);
  ASSERT_EQ(c.setDouble(2, 0, 12.5), 0);
  ASSERT_EQ(c.setDouble(3, 0, -3.0), 0);  // a BIGINT parameter takes the whole number
  ASSERT_EQ(c.setInt(4, 0, 9), 0);
  int32_t rows = -1;
  ASSERT_EQ(c.executeCount(&rows), 0);
  EXPECT_EQ(rows, 1);
  EXPECT_EQ(last_lines(odbc_.params_log(), 1), "1=north lot;2=12.5;3=-3;4=9;\n");
  // a double that is no 64-bit integer is refused, not wrapped
  EXPECT_EQ(c.setDouble(3, 0, 1e19), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(c.setDouble(3, 0, -1e19), QO_INVALID_PARAM_VALUE);

  const char* odd = "UPDATE gisdb.editor1.parcels SET odd = ? WHERE id = 1";
  odbc_.expect(odd);
  odbc_.describe_param(99, 0, 0);
  vyr::odbc::CliCursor d;
  ASSERT_EQ(d.prepare(inst_, nullptr, msstest::W(odd), 5), 0);
  EXPECT_EQ(d.setInt(1, 0, 1), QO_INVALID_DATA_TYPE);
  EXPECT_NE(log_text().find("S_allocate_input_bindings::Error binding DBMS type = 99"), std::string::npos);
  // a typed parameter of an unknown client type
  const int32_t unknown[] = {42, 0};
  vyr::odbc::CliCursor e;
  EXPECT_EQ(e.prepareWithParams(inst_, nullptr, u"SELECT 1", 1, unknown), QO_INVALID_PARAM_VALUE);
}

// Result columns of every type, described, read back with their getters and conversions,
// and their definitions copied out.
TEST_F(MssCursorValues, ColumnsOfEveryType) {
  open_ready();
  const char* sql = "SELECT i, big, wname, s, r, f, born, guid, name, n12, d10, blob FROM gisdb.editor1.parcels";
  odbc_.expect(sql);
  odbc_.column("i", SQL_INTEGER, 10, 0, false);
  odbc_.column("big", SQL_BIGINT, 19, 0, true);
  odbc_.column("wname", SQL_WVARCHAR, 10, 0, true);
  odbc_.column("s", SQL_SMALLINT, 5, 0, true);
  odbc_.column("r", SQL_REAL, 24, 0, true);
  odbc_.column("f", SQL_FLOAT, 53, 0, true);
  odbc_.column("born", SQL_TYPE_TIMESTAMP, 23, 3, true);
  odbc_.column("guid", SQL_GUID, 36, 0, true);
  odbc_.column("name", SQL_VARCHAR, 20, 0, true);
  odbc_.column("n12", SQL_NUMERIC, 12, 0, true);
  odbc_.column("d10", SQL_DECIMAL, 10, 2, true);
  odbc_.column("a_column_name_well_beyond_thirty_one", SQL_VARBINARY, 0, 0, true);
  odbc_.row({"-12", "-9000000000", "north", "7", "0.5", "-2.75", "2040-03-04 05:06:07", "7D0A5B80-0000-4000-8000-000000000001",
             "plain", "123456789012", "3.25", "xyz"});
  odbc_.row({"1", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr});
  vyr::odbc::CliCursor c;
  ASSERT_EQ(c.prepareAndExecute(inst_, nullptr, msstest::W(sql), 1), 0);
  int32_t i = 0;
  int64_t wide = 0;
  int null = -1;
  int16_t s = 0;
  ASSERT_EQ(c.getInt(1, &null, &i), 0);
  EXPECT_EQ(i, -12);
  EXPECT_EQ(null, 0);
  ASSERT_EQ(c.getInt64(1, &null, &wide), 0);
  EXPECT_EQ(wide, -12) << "an INTEGER column widened";
  double d = 0;
  ASSERT_EQ(c.getDouble(2, &null, &d), 0);
  EXPECT_EQ(d, -9000000000.0) << "a BIGINT column converted";
  char narrow[16];
  ASSERT_EQ(c.getString(3, &null, narrow, sizeof narrow), 0);
  EXPECT_STREQ(narrow, "north");
  ASSERT_EQ(c.getShort(4, &null, &s), 0);
  EXPECT_EQ(s, 7);
  float r = 0;
  ASSERT_EQ(c.getFloat(5, &null, &r), 0);
  EXPECT_EQ(r, 0.5f);
  ASSERT_EQ(c.getDouble(6, &null, &d), 0);
  EXPECT_EQ(d, -2.75);
  // INTEGER and SMALLINT columns read as doubles: converted, not read past their 4 or 2 bytes.
  ASSERT_EQ(c.getDouble(1, &null, &d), 0);
  EXPECT_EQ(d, -12.0);
  ASSERT_EQ(c.getDouble(4, &null, &d), 0);
  EXPECT_EQ(d, 7.0);
  // Integer columns read into a variable of another width: by the width they were bound
  // with, and a value the variable cannot hold refused, not cut.
  ASSERT_EQ(c.getInt(4, &null, &i), 0);
  EXPECT_EQ(i, 7) << "a SMALLINT column read into 32 bits";
  ASSERT_EQ(c.getInt64(4, &null, &wide), 0);
  EXPECT_EQ(wide, 7);
  EXPECT_EQ(c.getInt(2, &null, &i), QO_INVALID_DATA_TYPE) << "-9000000000 does not fit 32 bits";
  EXPECT_EQ(c.getShort(1, &null, &s), 0) << "-12 fits 16 bits";
  EXPECT_EQ(s, -12);
  SQL_TIMESTAMP_STRUCT born{};
  ASSERT_EQ(c.getDate(7, &null, &born), 0);
  EXPECT_EQ(born.year, 2040);
  EXPECT_EQ(born.second, 7);
  VYRWCHAR text[48];
  ASSERT_EQ(c.getWString(8, &null, text, 48), 0);
  EXPECT_EQ(std::u16string(text), u"{7D0A5B80-0000-4000-8000-000000000001}") << "a UUID in braces";
  ASSERT_EQ(c.getWString(9, &null, text, 48), 0);
  EXPECT_EQ(std::u16string(text), u"plain");
  ASSERT_EQ(c.getInt64(10, &null, &wide), 0);
  EXPECT_EQ(wide, 123456789012LL);
  ASSERT_EQ(c.getDouble(11, &null, &d), 0);
  EXPECT_EQ(d, 3.25);
  char blob[8] = {};
  int32_t got = -1;
  ASSERT_EQ(c.getBlobSegment(12, 8, &null, &got, blob), 0);
  EXPECT_EQ(std::string(blob, size_t(got)), "xyz");

  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  int32_t *sizes = nullptr, *sql_types = nullptr;
  ASSERT_EQ(c.getColumnDefs(&count, &defs, &sizes, &sql_types), 0);
  ASSERT_EQ(count, 12);
  const int32_t want_types[] = {DB_CT_INTEGER, DB_CT_INT64,  DB_CT_NSTRING, DB_CT_SMALLINT, DB_CT_FLOAT, DB_CT_DOUBLE,
                                DB_CT_DATE,    DB_CT_UUID,   DB_CT_STRING,  DB_CT_INT64,    DB_CT_DOUBLE, DB_CT_BLOB};
  for (int k = 0; k < 12; ++k) EXPECT_EQ(defs[k].type, want_types[k]) << k;
  EXPECT_EQ(sql_types[0], SQL_INTEGER);
  EXPECT_EQ(sql_types[1], SQL_BIGINT);
  EXPECT_EQ(sql_types[2], SQL_WVARCHAR);
  EXPECT_EQ(sizes[0], 10);
  EXPECT_EQ(sizes[1], 19);
  EXPECT_EQ(sizes[2], 10);
  EXPECT_EQ(defs[0].nullable, 0);
  EXPECT_EQ(defs[6].decimal_digits, 3);
  EXPECT_EQ(vyr::core::narrow(defs[11].name), "a_column_name_well_beyond_thirt") << "cut at 31 characters";
  std::free(defs);
  std::free(sizes);
  std::free(sql_types);

  // the second row: NULLs leave the outputs alone
  ASSERT_EQ(c.fetch(), 0);
  i = 99;
  ASSERT_EQ(c.getInt(2, &null, &i), 0);
  EXPECT_EQ(null, vyr::common::kCursorNull);
  EXPECT_EQ(i, 99);
  ASSERT_EQ(c.getBlobSegment(12, 8, &null, &got, blob), 0);
  EXPECT_EQ(null, vyr::common::kCursorNull);
  EXPECT_EQ(got, 0);
  EXPECT_EQ(c.fetch(), QO_NO_MORE_ROWS);

  // with the server setting INT64TYPES off, 64-bit columns are doubles read from BIGINT
  DB_SERVER_CONFIG config{};
  config.int64types = 0;
  inst_->server_config = &config;
  odbc_.expect("SELECT big, n12 FROM gisdb.editor1.parcels");
  odbc_.column("big", SQL_BIGINT, 19, 0, true);
  odbc_.column("n12", SQL_NUMERIC, 12, 0, true);
  odbc_.row({"-9000000000", "123456789012"});
  vyr::odbc::CliCursor off;
  ASSERT_EQ(off.prepareAndExecute(inst_, nullptr, u"SELECT big, n12 FROM gisdb.editor1.parcels", 1), 0);
  ASSERT_EQ(off.getColumnDefs(&count, &defs, &sizes, &sql_types), 0);
  EXPECT_EQ(defs[0].type, DB_CT_DOUBLE);
  EXPECT_EQ(defs[1].type, DB_CT_DOUBLE);
  EXPECT_EQ(sql_types[0], SQL_BIGINT) << "a BIGINT column told by its SQL type";
  std::free(defs);
  std::free(sizes);
  std::free(sql_types);
  ASSERT_EQ(off.getDouble(1, &null, &d), 0);
  EXPECT_EQ(d, -9000000000.0);
  ASSERT_EQ(off.getDouble(2, &null, &d), 0);
  EXPECT_EQ(d, 123456789012.0);
  inst_->server_config = nullptr;

  // a column of a type the engine does not know fails the execution
  odbc_.expect("SELECT odd FROM gisdb.editor1.parcels");
  odbc_.column("odd", 99, 0, 0, true);
  vyr::odbc::CliCursor o;
  EXPECT_EQ(o.prepareAndExecute(inst_, nullptr, u"SELECT odd FROM gisdb.editor1.parcels", 1), QO_INVALID_DATA_TYPE);
  // nothing described
  vyr::odbc::CliCursor n;
  int16_t none = 0;
  EXPECT_EQ(n.getColumnDefs(&none, &defs, &sizes, &sql_types), QO_NOTHING_TO_DESCRIBE);
}

// Long values are read in pieces into a buffer that grows to the whole value; a segment
// reader hands them out in parts; NULL and empty values are told apart.
TEST_F(MssCursorValues, LongValuesInPieces) {
  open_ready();
  const std::string big(150000, 'q');
  const std::string mid = std::string(1000, 'a') + std::string(1000, 'b') + std::string(500, 'c');
  std::string wide_text(70000, 'w');
  wide_text += "end";
  const char* sql = "SELECT doc, note FROM gisdb.editor1.parcels";
  odbc_.expect(sql);
  odbc_.column("doc", SQL_LONGVARBINARY, 0, 0, true);
  odbc_.column("note", SQL_WLONGVARCHAR, 0, 0, true);
  odbc_.row({big.c_str(), wide_text.c_str()});
  odbc_.row({mid.c_str(), ""});
  odbc_.row({"", nullptr});
  vyr::odbc::CliCursor c;
  ASSERT_EQ(c.prepareAndExecuteRowset(inst_, nullptr, msstest::W(sql), 1, 100), 0);
  EXPECT_EQ(c.rowsFetched(), 0) << "a long column fetches one row at a time";
  std::string doc(big.size() + 10, 0);
  int null = -1;
  int32_t got = 0;
  ASSERT_EQ(c.getBlobSegment(1, int32_t(doc.size()), &null, &got, doc.data()), 0);
  EXPECT_EQ(got, 150000);
  EXPECT_EQ(doc.substr(0, size_t(got)), big);
  std::u16string note(wide_text.size() + 10, 0);
  ASSERT_EQ(c.getBlobSegment(2, int32_t(note.size() * 2), &null, &got, note.data()), 0);
  EXPECT_EQ(got, int32_t(wide_text.size() * 2));
  EXPECT_EQ(vyr::core::narrow(note.substr(0, size_t(got) / 2)), wide_text);

  ASSERT_EQ(c.fetch(), 0);
  std::string parts;
  char piece[1000];
  std::vector<int32_t> lengths;
  do {
    ASSERT_EQ(c.getBlobSegment(1, 1000, &null, &got, piece), 0);
    lengths.push_back(got);
    parts.append(piece, size_t(got));
  } while (got > 0);
  EXPECT_EQ(lengths, (std::vector<int32_t>{1000, 1000, 500, 0}));
  EXPECT_EQ(parts, mid);
  ASSERT_EQ(c.getBlobSegment(2, 1000, &null, &got, piece), 0);
  EXPECT_EQ(null, 0) << "an empty text is not NULL";
  EXPECT_EQ(got, 0);

  ASSERT_EQ(c.fetch(), 0);
  ASSERT_EQ(c.getBlobSegment(1, 1000, &null, &got, piece), 0);
  EXPECT_EQ(null, 0);
  EXPECT_EQ(got, 0);
  ASSERT_EQ(c.getBlobSegment(2, 1000, &null, &got, piece), 0);
  EXPECT_EQ(null, vyr::common::kCursorNull);
  // a long column is read in segments only
  int32_t not_a_number = 0;
  EXPECT_EQ(c.getInt(1, &null, &not_a_number), QO_INVALID_DATA_TYPE);
  EXPECT_EQ(c.fetch(), QO_NO_MORE_ROWS);
}

// A select list without long columns is fetched a rowset at a time; the getters walk its
// rows. A query with no row answers -4 at once.
TEST_F(MssCursorValues, RowsetsFetchManyRowsPerCall) {
  open_ready();
  const char* sql = "SELECT id, name FROM gisdb.editor1.parcels ORDER BY id";
  odbc_.expect(sql);
  odbc_.column("id", SQL_INTEGER, 10, 0, false);
  odbc_.column("name", SQL_WVARCHAR, 8, 0, true);
  const char* names[] = {"one", "two", "three", "four", "five"};
  std::vector<std::string> ids;
  for (int k = 1; k <= 5; ++k) ids.push_back(std::to_string(k));
  for (int k = 0; k < 5; ++k) odbc_.row({ids[size_t(k)].c_str(), k == 3 ? nullptr : names[k]});
  vyr::odbc::CliCursor c;
  odbc_.take_stmt_attrs();
  ASSERT_EQ(c.prepareAndExecuteRowset(inst_, nullptr, msstest::W(sql), 1, 2), 0);
  EXPECT_NE(odbc_.take_stmt_attrs().find(std::to_string(SQL_ATTR_ROW_ARRAY_SIZE) + "=2;"), std::string::npos);
  std::vector<std::string> seen;
  int rc = 0;
  int fetched_sizes = 0;
  for (; rc == 0; rc = c.fetch()) {
    int32_t id = 0;
    int null = 0;
    VYRWCHAR name[16] = u"-";
    ASSERT_EQ(c.getInt(1, &null, &id), 0);
    ASSERT_EQ(c.getWString(2, &null, name, 16), 0);
    seen.push_back(std::to_string(id) + ":" + (null ? std::string("NULL") : vyr::core::narrow(name)));
    fetched_sizes = std::max(fetched_sizes, c.rowsFetched());
  }
  EXPECT_EQ(rc, QO_NO_MORE_ROWS);
  EXPECT_EQ(seen, (std::vector<std::string>{"1:one", "2:two", "3:three", "4:NULL", "5:five"}));
  EXPECT_EQ(fetched_sizes, 2);

  odbc_.expect("SELECT id FROM gisdb.editor1.parcels WHERE id < 0");
  odbc_.column("id", SQL_INTEGER, 10, 0, false);
  vyr::odbc::CliCursor empty;
  EXPECT_EQ(empty.prepareAndExecute(inst_, nullptr, u"SELECT id FROM gisdb.editor1.parcels WHERE id < 0", 1),
            QO_NO_MORE_ROWS);
}

// Row-wise parameter arrays: full arrays are executed as the rows are moved past, the
// rest by the last execute; long values go at execution, a NULL one as NULL; wide long
// text cannot be sent in an array.
TEST_F(MssCursorValues, ParameterArraysSendLongValuesAtExecution) {
  open_ready();
  const char* sql = "INSERT INTO gisdb.editor1.parcels (id, doc) VALUES (?, ?)";
  odbc_.expect(sql);
  std::string values[] = {"alpha", "", "gamma", std::string(70000, 'd'), "epsilon"};
  // two arrays (three rows, then two), then the one row set after an empty execute
  for (const auto& row : std::vector<std::vector<std::string>>{
           {"1", "alpha"}, {"2", "<null>"}, {"3", "gamma"}, {"4", values[3]}, {"5", "epsilon"}, {"6", "alph"}})
    odbc_.binds(row);
  const int32_t types[] = {DB_CT_INTEGER, 0, DB_CT_BLOB, 0};
  vyr::odbc::CliCursor c;
  ASSERT_EQ(c.prepareParams(inst_, nullptr, msstest::W(sql), 2, types, false), 0);
  ASSERT_EQ(c.setArraySize(3), 0);
  odbc_.take_stmt_attrs();
  for (int row = 0; row < 5; ++row) {
    if (row > 0) {
      ASSERT_EQ(c.nextParamRow(), 0) << row;
    }
    ASSERT_EQ(c.setInt(1, 0, row + 1), 0);
    const bool null = row == 1;
    ASSERT_EQ(c.setBlob(2, null, int32_t(values[row].size()), values[row].data()), 0);
  }
  EXPECT_EQ(c.setNClob(2, 0, 2, u"x"), QO_ARRAY_LONG_TEXT);
  ASSERT_EQ(c.execute(), 0);
  const std::string attrs = odbc_.take_stmt_attrs();
  EXPECT_NE(attrs.find(std::to_string(SQL_ATTR_PARAMSET_SIZE) + "=3;"), std::string::npos) << attrs;
  EXPECT_NE(attrs.find(std::to_string(SQL_ATTR_PARAMSET_SIZE) + "=2;"), std::string::npos) << attrs;
  EXPECT_EQ(last_lines(odbc_.params_log(), 5),
            "1=1;2=alpha;\n1=2;2=<null>;\n1=3;2=gamma;\n1=4;2=" + values[3] + ";\n1=5;2=epsilon;\n");
  // nothing set since: nothing is sent
  const size_t lines = odbc_.params_log().size();
  ASSERT_EQ(c.execute(), 0);
  EXPECT_EQ(odbc_.params_log().size(), lines);
  // one row set: that row is sent
  ASSERT_EQ(c.setInt(1, 0, 6), 0);
  ASSERT_EQ(c.setBlob(2, 0, 4, values[0].data()), 0);
  ASSERT_EQ(c.execute(), 0);
  EXPECT_EQ(last_lines(odbc_.params_log(), 1), "1=6;2=alph;\n");
}

// Output parameters and a procedure's return value are there once the results are
// drained.
TEST_F(MssCursorValues, OutputParametersAfterTheResults) {
  open_ready();
  const char* call = "{? = call gisdb.vyr.next_id(?)}";
  odbc_.expect(call);
  odbc_.output(1, "7");
  odbc_.more_results(2);
  odbc_.binds({"<out>", "parcels"});
  const int32_t input[] = {DB_CT_STRING, 32};
  vyr::odbc::CliCursor c;
  ASSERT_EQ(c.prepareCall(inst_, nullptr, msstest::W(call), 1, input, false), 0);
  ASSERT_EQ(c.setString(1, 0, "parcels"), 0);
  ASSERT_EQ(c.execute(), 0);
  int32_t value = 0;
  ASSERT_EQ(c.getReturnValue(&value), 0);
  EXPECT_EQ(value, 7);
  EXPECT_EQ(last_lines(odbc_.params_log(), 1), "1=<out>;2=parcels;\n");

  const char* directed = "{call gisdb.vyr.layer_ids(?, ?, ?)}";
  odbc_.expect(directed);
  odbc_.output(2, "41");
  odbc_.output(3, "9000000000");
  odbc_.binds({"3", "<out>", "1"});  // the input-output marker sends its value in
  const int32_t triples[] = {DB_CT_INTEGER, 0, vyr::sqlserver::kParamInput, DB_CT_INTEGER, 0,
                             vyr::sqlserver::kParamOutput, DB_CT_INT64, 0, vyr::sqlserver::kParamInputOutput};
  vyr::odbc::CliCursor d;
  ASSERT_EQ(d.prepareCallWithDirections(inst_, nullptr, msstest::W(directed), 3, triples, 5), 0);
  ASSERT_EQ(d.setInt(1, 0, 3), 0);
  ASSERT_EQ(d.setInt64(3, 0, 1), 0);
  ASSERT_EQ(d.execute(), 0);
  int64_t big = 0;
  ASSERT_EQ(d.getParamInt(2, &value), 0);
  ASSERT_EQ(d.getParamInt64(3, &big), 0);
  EXPECT_EQ(value, 41);
  EXPECT_EQ(big, 9000000000LL);
}

// A value written for a positioned update into a column bound as BIGINT: a double is
// converted signed, and refused when it has no 64-bit value; dates keep their ranges.
TEST_F(MssCursorValues, ColumnValuesForAnUpdate) {
  open_ready();
  const char* sql = "SELECT big, born FROM gisdb.editor1.parcels";
  odbc_.expect(sql);
  odbc_.column("big", SQL_BIGINT, 19, 0, true);
  odbc_.column("born", SQL_TYPE_TIMESTAMP, 16, 0, true);
  odbc_.row({"1", "2000-01-01 00:00:00"});
  vyr::odbc::CliCursor c;
  ASSERT_EQ(c.prepare(inst_, nullptr, msstest::W(sql), 0), 0);
  DB_COLUMN_DEF as_double[1] = {};
  as_double[0].type = DB_CT_DOUBLE;
  ASSERT_EQ(c.overrideColumnTypes(1, as_double), 0);
  ASSERT_EQ(c.execute(), 0);
  struct Case {
    double value;
    int rc;
    int64_t stored;
  };
  const Case cases[] = {{-5.0, 0, -5}, {4.9, 0, 4}, {-9.2e18, 0, -9200000000000000000LL}, {1e19, QO_INVALID_PARAM_VALUE, 0},
                        {-1e30, QO_INVALID_PARAM_VALUE, 0}, {std::nan(""), QO_INVALID_PARAM_VALUE, 0}};
  for (const Case& k : cases) {
    EXPECT_EQ(c.setColumnValue(1, 0, &k.value), k.rc) << k.value;
    if (k.rc != 0) continue;
    int64_t stored = 0;
    int null = -1;
    ASSERT_EQ(c.getInt64(1, &null, &stored), 0);
    EXPECT_EQ(stored, k.stored) << k.value;
  }
  const SQL_TIMESTAMP_STRUCT late = date(2079, 6, 7);
  EXPECT_EQ(c.setColumnValue(2, 0, &late), QO_DATE_OUT_OF_RANGE);
  const SQL_TIMESTAMP_STRUCT fine = date(2079, 6, 6);
  EXPECT_EQ(c.setColumnValue(2, 0, &fine), 0);
  EXPECT_EQ(c.setColumnValue(2, 1, nullptr), 0);
  int null = 0;
  SQL_TIMESTAMP_STRUCT out{};
  ASSERT_EQ(c.getDate(2, &null, &out), 0);
  EXPECT_EQ(null, vyr::common::kCursorNull);
}

}  // namespace
