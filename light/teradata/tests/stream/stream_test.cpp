// The query road over the scripted driver: the stream record, result descriptions and
// their type maps, a query with a spatial filter whose parameters are bound at every
// execute and whose WKT shapes are decoded, long values in pieces, SHOWVYR DbServer,
// and the failures that free the statement or refuse an execute.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../td_scripted.h"
#include "stream/td_stream.h"
#include "vyr/shape/feature.h"
#include "vyr/shape/row_pointers.h"
#include "vyr/shape/shape.h"

namespace {

using tdtest::W;

// Text of the query that turns a SRID into a coordinate reference. Its one marker is the SRID, so
// a test that decodes shapes scripts it with 4326 bound, or with -1 when the stream was given no
// filter.
constexpr const char* kLookupSql = " SELECT    auth_srid,    srtext  FROM SYSSPATIAL.SPATIAL_REF_SYS  WHERE srid = ? ";
// The first marker takes the search shape as WKT and the second its SRID, so the descriptions and
// values given to DB_stream_set_parameter_info have to come in that order.
constexpr const char* kQuery =
    "SELECT objectid, name, shape FROM gis.parcels WHERE (shape.ST_Intersects(NEW ST_Geometry(?,?) ) ) = 1";

// Holds one stream and the row buffers of the statement last prepared on it. A test calls
// open_stream, scripts the driver, then goes through prepare, DB_stream_execute_query and fetch;
// the buffers are replaced at the next prepare.
class TdStream : public tdtest::Scripted {
 protected:
  // The row goes first, while its definitions are still there. DB_stream_free releases what the
  // record holds but not the record itself, hence the std::free after it. A test that stops before
  // the stream exists leaves stream_ null.
  ~TdStream() override {
    release_row();
    if (stream_) {
      DB_stream_free(stream_);
      std::free(stream_);
    }
  }

  // The two sizes are arguments so that a test can ask for a buffer that is too small. The server
  // name is scripted before the connection is opened; ShowServerBindsTheServerName later expects
  // the same name as a bound value.
  void open_stream(int32_t attrbufsize = 65536, int32_t shapebufsize = 400000) {
    odbc_.info(13, "tdprod1");  // SQL_SERVER_NAME
    open_ready();
    DB_STREAM_OPTIONS o{};
    o.maxarraysize = 100;
    o.attrbufsize = attrbufsize;
    o.shapeptsbufsize = shapebufsize;
    DB_STREAM_CALLER caller{u"EDITOR1", "1_1"};
    ASSERT_EQ(DB_stream_init(&stream_, inst_, &caller, &o), 0);
  }

  // Prepares and describes; the row values are made as the server makes them.
  int prepare(const char* sql) {
    // Without this the describe below would overwrite defs_ and count_, and the old values could
    // no longer be freed with the definitions they were allocated for.
    release_row();
    int rc = DB_stream_prepare_sql(stream_, W(sql).c_str(), 0);
    if (rc != 0) return rc;
    // A statement without a result ends here: its QO_NOTHING_TO_DESCRIBE goes back to the test
    // unchanged, and no row values are allocated.
    rc = DB_stream_describe_sql(stream_, nullptr, &count_, &defs_, nullptr, nullptr);
    if (rc != 0) return rc;
    if (MUB_allocate_row_pointers(count_, defs_, &values_) != 0) return QO_OUT_OF_MEMORY;
    indicators_.assign(size_t(count_), 0);
    return 0;
  }
  // The values are freed first because MUB_free_row_pointers needs the count and definitions they
  // were made with. All members are then reset, so a second call, as from prepare and later the
  // destructor, finds nothing to do.
  void release_row() {
    if (values_) MUB_free_row_pointers(count_, defs_, values_);
    values_ = nullptr;
    std::free(defs_);
    defs_ = nullptr;
    count_ = 0;
  }
  int fetch() {
    // The row buffers are used again for each fetch. With the length set to -1 beforehand, a
    // length that a test reads afterwards cannot be left over from the previous row.
    for (int16_t i = 0; i < count_; ++i)
      if (defs_[i].type == DB_CT_BLOB || defs_[i].type == DB_CT_CLOB) static_cast<DB_BLOB_VALUE*>(values_[i])->length = -1;
    int64_t row_id = 0;
    int rc = DB_stream_fetch_row(stream_, 1, values_, indicators_.data(), nullptr, &row_id);
    // Checked before the return code is looked at, so it also covers the end of the rows and
    // failed fetches: the 0 set above must be replaced by -1 in those cases too.
    EXPECT_EQ(row_id, -1);
    return rc;
  }
  // The cast is unchecked: T has to be the C type that belongs to the described column type, for
  // instance double for DB_CT_DOUBLE or DB_DATE_VALUE for DB_CT_DATE.
  template <class T>
  T& value(int i) {
    return *static_cast<T*>(values_[i]);
  }
  std::string text(int i) { return tdtest::N(static_cast<const VYRWCHAR*>(values_[i])); }
  // Returns what was added to the parameter log since the last call and moves the mark to its end.
  // After an execute logs "1=POINT (1 1);2=<null>;" with a newline, one call gives that text and
  // the next gives an empty string. Tests call it once and drop the result to skip what opening
  // the stream bound.
  std::string new_params() {
    std::string all = odbc_.params_log();
    std::string out = all.substr(params_seen_);
    params_seen_ = all.size();
    return out;
  }

  DB_STREAM* stream_ = nullptr;
  int16_t count_ = 0;
  DB_COLUMN_DEF* defs_ = nullptr;
  void** values_ = nullptr;
  std::vector<int16_t> indicators_;
  size_t params_seen_ = 0;
};

// Follows a stream record from its defaults through the growth of its parameter slots to close and
// free. No statement is prepared, so the record is looked at directly.
TEST_F(TdStream, RecordDefaultsParameterSizesAndRelease) {
  open_stream();
  EXPECT_EQ(stream_->options.maxarraysize, 100);
  DB_STREAM* capped = nullptr;
  DB_STREAM_OPTIONS big{};
  // A request for 1000 rows is cut to 250, while the 100 asked for in open_stream is kept as it
  // is.
  big.maxarraysize = 1000;
  ASSERT_EQ(DB_stream_init(&capped, inst_, nullptr, &big), 0);
  EXPECT_EQ(capped->options.maxarraysize, 250);
  EXPECT_EQ(capped->spatial_column_index, -1);
  EXPECT_EQ(capped->shape_buffer_size, -1);
  EXPECT_EQ(capped->srid, -1);
  EXPECT_EQ(capped->sql.srid_filter, -1);
  EXPECT_EQ(capped->sql.first_param_number, 1);
  EXPECT_EQ(tdtest::N(capped->user), "EDITOR1") << "the connection's user without a caller";
  DB_stream_free(capped);
  std::free(capped);

  struct Case {
    int32_t type, size;
  };
  // Each entry is a type and a size. The call writes the sizes into this array: a fixed type given
  // as 0 comes back with its width, such as 16 for type 6, while the 42 given for type 5 stays.
  std::vector<DB_INPUT_DESC> defs = {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {6, 0}, {7, 0}, {11, 0}, {5, 42}};
  const Case want[] = {{1, 2}, {2, 4}, {3, 4}, {4, 8}, {6, 16}, {7, 16}, {11, 8}, {5, 42}};
  // Three parameters first and then eight, so the slots made by the first call are too few for the
  // second and have to grow.
  DB_stream_set_parameter_info(stream_, 3, defs.data(), nullptr);
  DB_stream_set_parameter_info(stream_, int16_t(defs.size()), defs.data(), nullptr);
  ASSERT_EQ(stream_->sql.param_slots, int32_t(defs.size())) << "grown to the second statement's parameters";
  for (size_t i = 0; i < defs.size(); ++i) {
    EXPECT_EQ(defs[i].size, want[i].size) << "type " << want[i].type;
    EXPECT_EQ(stream_->sql.param_timestamps[i] != nullptr, want[i].type == 7) << "type " << want[i].type;
  }
  // No execute has run here, so the size is put in by hand to tell the two releases apart:
  // DB_stream_close drops the statement and its parameter slots but keeps this value, and
  // DB_stream_free sets it to 0.
  stream_->shape_buffer_size = 400000;
  DB_stream_close(stream_, 0, 0);
  EXPECT_EQ(stream_->shape_buffer_size, 400000);
  EXPECT_EQ(stream_->sql.param_timestamps, nullptr);
  EXPECT_EQ(stream_->sql.cursor, nullptr);
  DB_stream_close(stream_, 0, 0);  // nothing twice
  // stream_ stays set, so the destructor calls DB_stream_free on the same record again. The call
  // therefore has to accept a stream that is already freed.
  DB_stream_free(stream_);
  EXPECT_EQ(stream_->shape_buffer_size, 0);
}

TEST_F(TdStream, ColumnTypesByTheirSqlTypes) {
  open_stream();
  struct Case {
    const char* name;
    int sql_type;
    long size;
    int digits;
    int32_t type;
    int32_t buffer;  // bytes at execute
    int16_t c_type;
  };
  // Decimals without a scale go by their digits: 4 fit a SMALLINT, 9 an INTEGER, and 18 or more
  // become DOUBLE, though 18 is still described with a 64-bit C type. With a scale, 5 digits give
  // FLOAT and 12 give DOUBLE. Character buffers hold UTF-16 and a terminator, so V20 needs (20 +
  // 1) * 2 = 42 bytes and W10 needs 22. Long values get a piece of 60,000 bytes whatever size they
  // declare.
  const Case cases[] = {
      {"D4", SQL_DECIMAL, 4, 0, DB_CT_SMALLINT, 2, SQL_C_SHORT},
      {"D9", SQL_DECIMAL, 9, 0, DB_CT_INTEGER, 4, SQL_C_LONG},
      {"D18", SQL_DECIMAL, 18, 0, DB_CT_DOUBLE, 8, SQL_C_SBIGINT},
      {"D19", SQL_DECIMAL, 19, 0, DB_CT_DOUBLE, 8, SQL_C_DOUBLE},
      {"D5_2", SQL_DECIMAL, 5, 2, DB_CT_FLOAT, 4, SQL_C_FLOAT},
      {"D12_2", SQL_DECIMAL, 12, 2, DB_CT_DOUBLE, 8, SQL_C_DOUBLE},
      {"F6", SQL_FLOAT, 6, 0, DB_CT_FLOAT, 4, SQL_C_FLOAT},
      {"F15", SQL_FLOAT, 15, 0, DB_CT_DOUBLE, 8, SQL_C_DOUBLE},
      {"BYTEINT", SQL_TINYINT, 3, 0, DB_CT_SMALLINT, 2, SQL_C_SHORT},
      {"BIG", SQL_BIGINT, 19, 0, DB_CT_DOUBLE, 8, SQL_C_SBIGINT},
      {"V20", SQL_VARCHAR, 20, 0, DB_CT_STRING, 42, SQL_C_WCHAR},
      {"W10", SQL_WVARCHAR, 10, 0, DB_CT_NSTRING, 22, SQL_C_WCHAR},
      {"LONGV", SQL_LONGVARCHAR, 64000, 0, DB_CT_CLOB, 60000, SQL_C_WCHAR},
      {"DAY", SQL_TYPE_DATE, 10, 0, DB_CT_DATE, 6, SQL_C_DATE},
      {"AT", SQL_TYPE_TIMESTAMP, 26, 0, DB_CT_DATE, 16, SQL_C_TIMESTAMP},
      {"DOC", SQL_LONGVARBINARY, 2097088000, 0, DB_CT_BLOB, 60000, SQL_C_BINARY},
      {"BITS", SQL_BINARY, 8, 0, DB_CT_OTHER, 0, 0},
  };
  odbc_.expect("SELECT * FROM t");
  for (const Case& c : cases) odbc_.column(c.name, c.sql_type, c.size, c.digits, true);
  ASSERT_EQ(prepare("SELECT * FROM t"), 0);
  ASSERT_EQ(count_, int16_t(std::size(cases)));
  for (int i = 0; i < count_; ++i) {
    EXPECT_EQ(defs_[i].type, cases[i].type) << cases[i].name;
    EXPECT_EQ(stream_->sql.c_types[i], cases[i].c_type) << cases[i].name;
    EXPECT_EQ(defs_[i].rowid_kind, 3) << cases[i].name;
  }
  EXPECT_EQ(stream_->spatial_column_index, -1);
  // 64-bit integers when the configuration enables them.
  config_.int64types = 1;
  // The instance holds a pointer to config_, so clearing int64types further down switches the
  // mapping back without another assignment.
  inst_->server_config = &config_;
  odbc_.expect("SELECT d18, big FROM t");
  odbc_.column("D18", SQL_DECIMAL, 18, 0, true);
  odbc_.column("BIG", SQL_BIGINT, 19, 0, true);
  ASSERT_EQ(prepare("SELECT d18, big FROM t"), 0);
  EXPECT_EQ(defs_[0].type, DB_CT_INT64);
  EXPECT_EQ(defs_[1].type, DB_CT_INT64);
  // A user whose default character type is not Unicode: the driver's attribute says
  // which character columns are.
  inst_->default_char_type = 1;
  odbc_.expect("SELECT a, b FROM t");
  odbc_.column("A", SQL_VARCHAR, 10, 0, true);
  odbc_.column("B", SQL_VARCHAR, 10, 0, true);
  // Both columns report SQL_VARCHAR; just B carries a character set attribute of 2, and that alone
  // makes it DB_CT_NSTRING.
  odbc_.column_charset("B", 2);
  ASSERT_EQ(prepare("SELECT a, b FROM t"), 0);
  EXPECT_EQ(defs_[0].type, DB_CT_STRING);
  EXPECT_EQ(defs_[1].type, DB_CT_NSTRING);
  // Both switches go back before the table of cases is used again: its D18 and BIG rows expect
  // DB_CT_DOUBLE, and the fetched D18 is read as a double.
  inst_->default_char_type = 2;
  config_.int64types = 0;
  // Nothing to describe.
  odbc_.expect("UPDATE t SET a = 1");
  EXPECT_EQ(prepare("UPDATE t SET a = 1"), QO_NOTHING_TO_DESCRIBE);
  odbc_.expect("SELECT * FROM t");
  for (const Case& c : cases) odbc_.column(c.name, c.sql_type, c.size, c.digits, true);
  odbc_.row({"1", "2", "3", "4", "1.5", "2.5", "1.5", "2.5", "7", "9", "abc", "w", "long", "2026-03-04",
             "2026-03-04 05:06:07", "bytes", "b"});
  ASSERT_EQ(prepare("SELECT * FROM t"), 0);
  ASSERT_EQ(DB_stream_execute_query(stream_, 0, 0, nullptr, values_), 0);
  // The C type of D18 was SQL_C_SBIGINT after the describe and is SQL_C_DOUBLE after the execute,
  // so c_types must be read with the stage of the statement in mind.
  for (int i = 0; i < count_; ++i) EXPECT_EQ(stream_->sql.buffer_lengths[i], cases[i].buffer) << cases[i].name;
  // Doubles and 64-bit integers are fetched as what the client takes.
  EXPECT_EQ(stream_->sql.c_types[2], SQL_C_DOUBLE);
  ASSERT_EQ(fetch(), 0);
  EXPECT_EQ(value<int16_t>(0), 1);
  EXPECT_EQ(value<int32_t>(1), 2);
  EXPECT_EQ(value<double>(2), 3);
  EXPECT_FLOAT_EQ(value<float>(4), 1.5f);
  EXPECT_EQ(text(10), "abc");
  // The date fields count as in struct tm: years from 1900, so 2026 is 126; months from 0, so
  // March is 2; weekdays from Sunday as 0, so Wednesday is 3.
  EXPECT_EQ(value<DB_DATE_VALUE>(13).tm_year, 126);
  EXPECT_EQ(value<DB_DATE_VALUE>(13).tm_mon, 2);
  EXPECT_EQ(value<DB_DATE_VALUE>(13).tm_wday, 3) << "4 March 2026 is a Wednesday";
  EXPECT_EQ(value<DB_DATE_VALUE>(14).tm_hour, 5);
  // A second execute of the same statement keeps the wide buffer lengths in bytes.
  ASSERT_EQ(DB_stream_execute_query(stream_, 0, 0, nullptr, values_), 0);
  // W10 again: (10 + 1) * 2 = 22. If the execute converted a length that is already in bytes, it
  // would grow to 44 here.
  EXPECT_EQ(stream_->sql.buffer_lengths[11], 22);
}

// Runs one prepared statement twice with different bound values and follows its shapes from WKT to
// the transfer form and back. The parameter log shows which call sent what, so the order of the
// new_params calls matters.
TEST_F(TdStream, QueryWithASpatialFilterDecodesItsShapes) {
  open_stream();
  new_params();
  odbc_.expect(kQuery);
  // The first list of bound values belongs to the first execute and the second to the repeat near
  // the end of the test.
  odbc_.binds({"POLYGON ((0 0, 100 0, 100 100, 0 0))", "4326"});
  odbc_.binds({"POINT (1 1)", "<null>"});
  odbc_.column("OBJECTID", SQL_INTEGER, 10, 0, false);
  odbc_.column("NAME", SQL_VARCHAR, 300, 0, true);
  odbc_.column("SHAPE", SQL_UNKNOWN_TYPE, 0, 0, true);
  odbc_.row({"1", "plot one   \t\n", "POINT (10 20)"});
  odbc_.row({"2", nullptr, "MULTIPOLYGON Z (((0 0 1, 10 0 1, 10 10 1, 0 0 1)))"});
  odbc_.row({"3", "empty", nullptr});
  // The first shape of each execute reads the SRID filter's reference.
  odbc_.expect(kLookupSql);
  odbc_.binds({"4326"});
  odbc_.row({"4326", ""});
  ASSERT_EQ(prepare(kQuery), 0);
  ASSERT_EQ(count_, 3);
  EXPECT_EQ(defs_[2].type, DB_CT_SHAPE);
  EXPECT_EQ(stream_->spatial_column_index, 2);
  // The describe already makes the layer for the shape column, but its reference has no SRID yet.
  // That arrives with the first shape fetched.
  ASSERT_NE(stream_->common.layer, nullptr);
  EXPECT_EQ(stream_->common.layer->layer_id, -1);
  EXPECT_EQ(stream_->common.layer->coordref->srid, -1);
  EXPECT_EQ(stream_->sql.c_types[2], SQL_C_CHAR) << "the geometry travels as text";

  std::u16string search = u"POLYGON ((0 0, 100 0, 100 100, 0 0))";
  int32_t srid = 4326;
  std::vector<DB_INPUT_DESC> descs = {{DB_CT_STRING, 0}, {DB_CT_INTEGER, 0}};
  // These entries hold addresses, and the stream reads through them at each execute. search, srid
  // and params must therefore stay alive and in place until the last execute.
  std::vector<DB_PARAM_VALUE> params = {{search.data(), DB_IND_VALUE}, {&srid, DB_IND_VALUE}};
  DB_stream_set_parameter_info(stream_, 2, descs.data(), params.data());
  ASSERT_EQ(DB_stream_set_srid_filter(stream_, 4326), 0);
  ASSERT_EQ(DB_stream_execute_query(stream_, 0, 0, nullptr, values_), 0);
  EXPECT_EQ(new_params(), "1=POLYGON ((0 0, 100 0, 100 100, 0 0));2=4326;\n");

  ASSERT_EQ(fetch(), 0);
  EXPECT_EQ(value<int32_t>(0), 1);
  EXPECT_EQ(text(1), "plot one") << "long strings lose their trailing blanks";
  ASSERT_EQ(indicators_[2], DB_IND_VALUE);
  // A reference into the row buffers, so the next fetch replaces what it shows. The second row's
  // shape is read through it below without asking for the value again.
  auto& shape = value<COMPRESSED_FEATURE>(2);
  EXPECT_GT(shape.data_size, 0) << "the transfer form";
  // The SRID lookup is logged by this fetch and not by the execute before it: the reference is
  // looked up when a shape has to be decoded.
  EXPECT_EQ(new_params(), "1=4326;\n");
  EXPECT_EQ(stream_->common.layer->coordref->srid, 4326);
  EXPECT_EQ(stream_->common.layer->eflags & KX_TYPE_POINT_FLAG, KX_TYPE_POINT_FLAG);

  ASSERT_EQ(fetch(), 0);
  EXPECT_EQ(value<int32_t>(0), 2);
  EXPECT_EQ(indicators_[1], DB_IND_NULL);
  // The area, multipart and Z bits come from the second row's MULTIPOLYGON Z, the point bit from
  // the first row.
  const int32_t want = KX_TYPE_POINT_FLAG | KX_TYPE_AREA_FLAG | KX_TYPE_MULTIPART_FLAG | KX_TYPE_Z_FLAG;
  EXPECT_EQ(stream_->common.layer->eflags & want, want) << "the flags of earlier rows stay";
  // Back to its transfer form: the shape's own reference reads it.
  COMPRESSED_FEATURE back{};
  // back borrows the bytes and the reference of the fetched shape instead of copying them.
  back.data = shape.data, back.data_size = shape.data_size, back.coordref = shape.coordref;
  ASSERT_EQ(MUB_feature_uncompress(0, &back, stream_->common.layer), 0);
  // The ring is written with its closing point, (0 0), (10 0), (10 10), (0 0), and all four are
  // counted.
  EXPECT_EQ(back.numofpts, 4);
  // The bytes still belong to the row value. They are taken out of back first so that KxsShapeFree
  // does not free what release_row will free later.
  back.data = nullptr, back.data_size = 0;
  KxsShapeFree(&back);

  ASSERT_EQ(fetch(), 0);
  EXPECT_EQ(indicators_[2], DB_IND_NULL);
  EXPECT_EQ(fetch(), QO_NO_MORE_ROWS);

  // The same statement again with other values: bound anew for this execute.
  search = u"POINT (1 1)";
  params[1].indicator = DB_IND_NULL;
  // Reaching the end of the rows keeps the statement, so it can be executed again without a
  // prepare. A failed fetch does not, as the next test shows.
  ASSERT_EQ(DB_stream_execute_query(stream_, 0, 0, nullptr, values_), 0);
  EXPECT_EQ(new_params(), "1=POINT (1 1);2=<null>;\n");
  ASSERT_EQ(fetch(), 0);
  EXPECT_EQ(stream_->common.layer->coordref->srid, 4326) << "looked up again (from the cache) after the execute";
}

TEST_F(TdStream, ShapesWithoutAnSridFilterOrThatCannotBeReadFail) {
  open_stream();
  odbc_.expect(kQuery);
  odbc_.column("OBJECTID", SQL_INTEGER, 10, 0, false);
  odbc_.column("NAME", SQL_VARCHAR, 20, 0, true);
  odbc_.column("SHAPE", SQL_LONGVARCHAR, 64000, 0, true);
  odbc_.binds({"POINT (1 1)", "4326"});
  odbc_.row({"1", "a", "POINT (1 2)"});
  odbc_.expect(kLookupSql);  // SRID -1: no row
  odbc_.binds({"-1"});
  ASSERT_EQ(prepare(kQuery), 0);
  EXPECT_EQ(defs_[2].type, DB_CT_SHAPE) << "long text named SHAPE is the geometry";
  std::u16string search = u"POINT (1 1)";
  int32_t srid = 4326;
  std::vector<DB_INPUT_DESC> descs = {{DB_CT_STRING, 0}, {DB_CT_INTEGER, 0}};
  std::vector<DB_PARAM_VALUE> params = {{search.data(), DB_IND_VALUE}, {&srid, DB_IND_VALUE}};
  DB_stream_set_parameter_info(stream_, 2, descs.data(), params.data());
  // DB_stream_set_srid_filter was not called, so the filter is still -1. The 4326 in the
  // parameters belongs to the query text and does not serve as the reference for decoding; the
  // lookup is made with -1, finds no row and the fetch fails.
  ASSERT_EQ(DB_stream_execute_query(stream_, 0, 0, nullptr, values_), 0);
  EXPECT_EQ(fetch(), QO_SRID_UNKNOWN);
  EXPECT_EQ(indicators_[2], DB_IND_NULL);
  // A failed fetch frees the statement: a new prepare is needed.
  EXPECT_EQ(stream_->sql.cursor, nullptr);
  EXPECT_EQ(DB_stream_execute_query(stream_, 0, 0, nullptr, values_), QO_STREAM_NOT_PREPARED);

  odbc_.expect(kQuery);
  odbc_.column("OBJECTID", SQL_INTEGER, 10, 0, false);
  odbc_.column("NAME", SQL_VARCHAR, 20, 0, true);
  odbc_.column("SHAPE", SQL_UNKNOWN_TYPE, 0, 0, true);
  odbc_.binds({"POINT (1 1)", "4326"});
  // The closing parenthesis is left out on purpose. The lookup scripted after it does find its
  // row, so the unreadable text is the one cause of this failure.
  odbc_.row({"1", "a", "POINT (1 2"});
  odbc_.expect(kLookupSql);
  odbc_.binds({"4326"});
  odbc_.row({"4326", ""});
  ASSERT_EQ(prepare(kQuery), 0);
  // The failed fetch freed the statement, so after the new prepare the parameters and the filter
  // are given again before the execute.
  DB_stream_set_parameter_info(stream_, 2, descs.data(), params.data());
  DB_stream_set_srid_filter(stream_, 4326);
  ASSERT_EQ(DB_stream_execute_query(stream_, 0, 0, nullptr, values_), 0);
  EXPECT_LT(fetch(), 0) << "a broken text is the shape library's error";
  EXPECT_EQ(indicators_[2], DB_IND_NULL);
}

TEST_F(TdStream, LongValuesComeInPieces) {
  open_stream();
  const std::string blob(150000, 'b');
  const std::string clob(70000, 'c');
  odbc_.expect("SELECT doc, note, pic FROM t");
  odbc_.column("DOC", SQL_LONGVARBINARY, 2097088000, 0, true);
  odbc_.column("NOTE", SQL_LONGVARCHAR, 64000, 0, true);
  odbc_.column("PIC", SQL_LONGVARBINARY, 2097088000, 0, true);
  // An empty string and a null pointer are different values for the scripted driver: this row's
  // PIC is present with length 0, while the next row's DOC is NULL.
  odbc_.row({blob.c_str(), clob.c_str(), ""});
  odbc_.row({nullptr, "", nullptr});
  ASSERT_EQ(prepare("SELECT doc, note, pic FROM t"), 0);
  ASSERT_EQ(DB_stream_execute_query(stream_, 0, 0, nullptr, values_), 0);
  ASSERT_EQ(fetch(), 0);
  auto& doc = value<DB_BLOB_VALUE>(0);
  EXPECT_EQ(doc.length, 60000) << "the row carries the first piece";
  std::string whole(reinterpret_cast<const char*>(doc.data), size_t(doc.length));
  std::vector<char> piece(60000);
  struct Case {
    int16_t column;
    int32_t length;
  };
  // The fetch has already delivered the first 60,000 of the 150,000 bytes. Two more calls bring
  // 60,000 and 30,000, and one after the end returns 0 with length 0 and no error, which is how a
  // reader knows that it is finished.
  for (const Case& c : {Case{0, 60000}, Case{0, 30000}, Case{0, 0}}) {
    int32_t got = -1;
    ASSERT_EQ(DB_stream_get_blob_segment(stream_, c.column, 60000, &got, piece.data()), 0);
    EXPECT_EQ(got, c.length);
    whole.append(piece.data(), size_t(got));
  }
  EXPECT_EQ(whole, blob);
  // Text read whole in pieces of 60,000 bytes: 140,000 bytes of UTF-16 and the terminator.
  EXPECT_EQ(stream_->sql.long_lengths[1], 140002);
  // The row value reports just the first piece of the text, although the stream has read all of
  // it. The whole text lies in column_data, closed by a terminator that the next line relies on.
  EXPECT_EQ(value<DB_BLOB_VALUE>(1).length, 60000);
  std::u16string note(reinterpret_cast<const char16_t*>(stream_->sql.column_data[1]));
  EXPECT_EQ(note, std::u16string(70000, u'c'));
  // An empty value is a value of length 0, not NULL.
  EXPECT_EQ(indicators_[2], DB_IND_VALUE);
  EXPECT_EQ(value<DB_BLOB_VALUE>(2).length, 0);

  ASSERT_EQ(fetch(), 0);
  EXPECT_EQ(indicators_[0], DB_IND_NULL);
  // A new row starts its long values from the beginning, so the offset reached while reading the
  // previous row's 150,000 bytes must not remain.
  EXPECT_EQ(stream_->sql.long_offsets[0], 0);
  EXPECT_EQ(indicators_[1], DB_IND_VALUE) << "an empty text";
  EXPECT_EQ(indicators_[2], DB_IND_NULL);
  EXPECT_EQ(fetch(), QO_NO_MORE_ROWS);
}

TEST_F(TdStream, ShowServerBindsTheServerName) {
  open_stream();
  new_params();
  odbc_.expect("SELECT CAST(? AS VARCHAR(256)) AS DbServer");
  odbc_.binds({"tdprod1"});
  odbc_.column("DbServer", SQL_VARCHAR, 256, 0, true);
  odbc_.row({"tdprod1"});
  // The statement is recognised in lower case and sent as a SELECT with one marker. The test gives
  // no parameters; the stream binds the server name itself.
  ASSERT_EQ(prepare("showvyr dbserver"), 0);
  ASSERT_EQ(DB_stream_execute_query(stream_, 0, 0, nullptr, values_), 0);
  EXPECT_EQ(new_params(), "1=tdprod1;\n") << "a value, never pasted into the text";
  ASSERT_EQ(fetch(), 0);
  EXPECT_EQ(text(0), "tdprod1");
  EXPECT_EQ(fetch(), QO_NO_MORE_ROWS);
}

TEST_F(TdStream, StatementsWithoutResultsAndRefusedExecutes) {
  open_stream();
  new_params();
  // An UPDATE: executed at once with its parameters; no row touched is no error.
  odbc_.expect("UPDATE t SET a = ? WHERE b = ?");
  odbc_.binds({"5", "x"});
  odbc_.no_data();
  int32_t a = 5;
  std::u16string b = u"x";
  std::vector<DB_INPUT_DESC> descs = {{DB_CT_INTEGER, 0}, {DB_CT_STRING, 0}};
  std::vector<DB_PARAM_VALUE> params = {{&a, DB_IND_VALUE}, {b.data(), DB_IND_VALUE}};
  // Given before the prepare, unlike in the queries above, because preparing a statement without a
  // result already runs it with these values.
  DB_stream_set_parameter_info(stream_, 2, descs.data(), params.data());
  EXPECT_EQ(prepare("UPDATE t SET a = ? WHERE b = ?"), QO_NOTHING_TO_DESCRIBE);
  EXPECT_EQ(DB_stream_execute_query(stream_, 0, 0, nullptr, nullptr), 0);
  // One line in the log although both prepare and execute were called: the UPDATE ran once.
  EXPECT_EQ(new_params(), "1=5;2=x;\n");

  // A parameter type this road does not bind.
  odbc_.expect("SELECT a FROM t WHERE s = ?");
  odbc_.column("A", SQL_INTEGER, 10, 0, true);
  ASSERT_EQ(prepare("SELECT a FROM t WHERE s = ?"), 0);
  std::vector<DB_INPUT_DESC> shape_param = {{DB_CT_SHAPE, 0}};
  DB_stream_set_parameter_info(stream_, 1, shape_param.data(), params.data());
  EXPECT_EQ(DB_stream_execute_query(stream_, 0, 0, nullptr, values_), QO_INVALID_COLUMN_KIND);
  EXPECT_EQ(count_in_log("db_stream_set_parameter_values::Invalid column data type (8)"), 1u);
  // Clears the refused description, which would otherwise still be set for the statements that
  // follow.
  DB_stream_set_parameter_info(stream_, 0, nullptr, nullptr);

  // Two geometry columns in one result.
  odbc_.expect("SELECT shape, shape AS shape FROM t");
  odbc_.column("SHAPE", SQL_UNKNOWN_TYPE, 0, 0, true);
  odbc_.column("SHAPE", SQL_UNKNOWN_TYPE, 0, 0, true);
  ASSERT_EQ(prepare("SELECT shape, shape AS shape FROM t"), 0);
  // Describing two shape columns succeeds, with the index moved from 0 to 1. The refusal comes at
  // the execute.
  EXPECT_EQ(stream_->spatial_column_index, 1) << "the last shape column wins";
  EXPECT_EQ(DB_stream_execute_query(stream_, 0, 0, nullptr, values_), QO_MULTIPLE_SPATIAL_COLUMNS);
  KxCoordRef* ref = nullptr;
  ASSERT_EQ(KxCoordRefCreate(&ref), 0);
  ref->srid = 4326;
  EXPECT_EQ(DB_stream_set_coordref(stream_, 1, ref), 0);
  EXPECT_EQ(stream_->srid, 4326);
  // Because the stream has a copy, closing it leaves ref alone, and the test frees ref itself.
  EXPECT_NE(stream_->sql.coordref, ref) << "the stream keeps its own copy";
  DB_stream_close(stream_, 0, 0);
  KxCoordRefFree(ref);

  // A non-shape column takes no coordinate reference; rows wider than the attribute
  // buffer are refused.
  odbc_.expect("SELECT v FROM t");
  odbc_.column("V", SQL_VARCHAR, 4000, 0, true);
  ASSERT_EQ(prepare("SELECT v FROM t"), 0);
  ASSERT_EQ(KxCoordRefCreate(&ref), 0);
  EXPECT_EQ(DB_stream_set_coordref(stream_, 0, ref), QO_INVALID_COLUMN_TYPE);
  KxCoordRefFree(ref);
  // One value of V takes (4000 + 1) * 2 = 8002 bytes, far more than 1024 but well within the 65536
  // the stream was opened with.
  stream_->options.attrbufsize = 1024;
  stream_->sql.array_buffer_size = -1;
  EXPECT_EQ(DB_stream_execute_query(stream_, 0, 0, nullptr, values_), QO_INVALID_PARAM_VALUE);
}

// The describe does not look at the buffer size; the execute does. The other tests open with
// 400000 bytes and pass this check.
TEST_F(TdStream, ShapeBufferBelowOnePieceIsRefused) {
  open_stream(65536, 1000);
  odbc_.expect("SELECT shape FROM t");
  odbc_.column("SHAPE", SQL_UNKNOWN_TYPE, 0, 0, true);
  ASSERT_EQ(prepare("SELECT shape FROM t"), 0);
  EXPECT_EQ(DB_stream_execute_query(stream_, 0, 0, nullptr, values_), QO_INVALID_PARAM_VALUE);
}

TEST_F(TdStream, OperationAndInsertModesAndTheirReset) {
  open_stream();
  struct Case {
    int32_t mode;
    int want;
  };
  // The accepted modes come before the refused ones, so the 3 found after the loop shows that
  // three refusals in a row changed nothing.
  const Case cases[] = {{0, 0}, {1, 0}, {3, 0}, {2, QO_FUNCTION_NOT_SUPPORTED}, {4, QO_INVALID_PARAM_VALUE},
                        {-1, QO_INVALID_PARAM_VALUE}};
  for (const Case& c : cases) EXPECT_EQ(DB_stream_set_operation_mode(stream_, c.mode), c.want) << c.mode;
  EXPECT_EQ(stream_->operation_mode, 3) << "a refused mode leaves the last one";
  EXPECT_EQ(DB_stream_set_noreg_insert_mode(stream_, 1), 0);
  EXPECT_EQ(stream_->noreg_insert_mode, 1);
  EXPECT_EQ(DB_stream_set_noreg_insert_mode(nullptr, 1), 0);
  DB_stream_close(stream_, 0, 0);
  EXPECT_EQ(stream_->operation_mode, 0);
  EXPECT_EQ(stream_->noreg_insert_mode, 0);
}

}  // namespace

namespace {

using TdColumnDefs = TdStream;

// The alias gives this test its own suite name while it runs on the same fixture. The call under
// test builds a SELECT from the table and column names, describes it on the given stream and hands
// out the definitions.
TEST_F(TdColumnDefs, NamedColumnsOfATableThroughItsSelect) {
  open_stream();
  odbc_.expect("SELECT objectid, name, shape FROM gis.parcels");
  odbc_.column("OBJECTID", SQL_INTEGER, 10, 0, false);
  odbc_.column("NAME", SQL_VARCHAR, 20, 0, true);
  odbc_.column("SHAPE", SQL_UNKNOWN_TYPE, 0, 0, true);
  const VYRWCHAR* names[] = {u"objectid", u"name", u"shape"};
  DB_COLUMN_DEF* defs = nullptr;
  QO_LAYER** layers = nullptr;
  ASSERT_EQ(DB_table_get_column_defs(inst_, stream_, u"gis.parcels", nullptr, 3, names, &defs, &layers), 0);
  EXPECT_EQ(defs[0].type, DB_CT_INTEGER);
  EXPECT_EQ(defs[1].type, DB_CT_STRING);
  EXPECT_EQ(defs[2].type, DB_CT_SHAPE);
  // Still counted in characters, 20 + 1 = 21, since nothing has been executed. An execute would
  // turn it into 42 bytes, as for V20 in the type test.
  EXPECT_EQ(stream_->sql.buffer_lengths[1], 21) << "the stream keeps the new buffer lengths";
  EXPECT_EQ(layers[2], nullptr) << "a registered road: no stream layer handed out";
  std::free(defs);
  std::free(layers);
  // Names are written into the text: anything else is refused before any SQL.
  struct Case {
    const char16_t* table;
    const char16_t* column;
  };
  for (const Case& c : {Case{u"gis.parcels; DROP TABLE x", u"objectid"}, Case{u"gis.parcels", u"1 FROM y --"},
                        Case{u"gis.parcels", u""}}) {
    const VYRWCHAR* one[] = {c.column};
    EXPECT_EQ(DB_table_get_column_defs(inst_, stream_, c.table, nullptr, 1, one, &defs, nullptr), QO_INVALID_NAME)
        << tdtest::N(c.table) << " / " << tdtest::N(c.column);
    // On the first pass defs still holds the address of the array freed above, so a null here
    // means that the refused call clears the result itself.
    EXPECT_EQ(defs, nullptr);
  }
  EXPECT_EQ(DB_table_get_column_defs(inst_, nullptr, u"gis.parcels", nullptr, 1, names, &defs, nullptr),
            QO_INVALID_POINTER)
      << "no stream";
  // A column the table does not have: the DBMS's answer.
  odbc_.expect("SELECT nosuch FROM gis.parcels");
  odbc_.fail_prepare("42S22", 5628, "Column nosuch not found");
  const VYRWCHAR* missing[] = {u"nosuch"};
  // The driver's state 42S22 becomes the general code for a missing column, while the DBMS's own
  // number stays readable in the instance's error record.
  EXPECT_EQ(DB_table_get_column_defs(inst_, stream_, u"gis.parcels", nullptr, 1, missing, &defs, nullptr),
            QO_COLUMN_NOEXIST);
  EXPECT_EQ(inst_->common.xerr.dbms_code, 5628);
}

}  // namespace
