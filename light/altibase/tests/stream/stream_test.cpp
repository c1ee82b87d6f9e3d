// The Altibase SQL stream through the scripted driver: column types from the SQL type
// alone, the shape column told by its type, a query's rows with their shapes, the paging
// clause's offset counted from 1, and the parameter types.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../ab_scripted.h"
#include "stream/ab_geometry.h"
#include "stream/ab_stream.h"
#include "vyr/layer_record.h"
#include "vyr/light/testing/shapes.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/feature.h"

namespace {

using namespace vyr::altibase;

// One mapping case: the first four fields go in, the last four are what must come out. SQL_NUMERIC
// of size 18 with digits 0 appears twice, and only int64 differs: true gives DB_CT_INT64, false
// gives DB_CT_DOUBLE.
struct TypeCase {
  int16_t sql_type;
  uint32_t size;
  int16_t digits;
  bool int64;
  int32_t type;
  // For plain text this is the size plus one for the terminator, so SQL_VARCHAR 20 gives 21. Large
  // objects and shapes get 60000 whatever their size, and an unsupported type gets 0.
  int32_t buffer;
  int16_t c_type;
  // The size left in the column definition. The three date and time types keep 0, and a size above
  // the signed 32-bit range is held at 2147483647.
  int32_t kept_size;
};

TEST(AbColumnTypes, EverySqlTypeMapsByItselfAlone) {
  // The SQL_NUMERIC rows sit on the limits of each choice. With digits 0, size 4 is still a small
  // integer, 9 an integer and 18 a 64-bit integer, while 19 becomes a double even when int64 is
  // true. Size 5 with 2 digits becomes a float.
  const TypeCase cases[] = {
      {SQL_VARCHAR, 20, 0, false, DB_CT_STRING, 21, SQL_C_WCHAR, 20},
      {SQL_CHAR, 3, 0, false, DB_CT_STRING, 4, SQL_C_WCHAR, 3},
      {AB_SQL_CLOB, 1000, 0, false, DB_CT_CLOB, 60000, SQL_C_WCHAR, 1000},
      {SQL_WVARCHAR, 10, 0, false, DB_CT_NSTRING, 11, SQL_C_WCHAR, 10},
      {SQL_WLONGVARCHAR, 10, 0, false, DB_CT_NCLOB, 60000, SQL_C_WCHAR, 10},
      {SQL_TINYINT, 3, 0, false, DB_CT_SMALLINT, 2, SQL_C_SHORT, 3},
      {SQL_INTEGER, 10, 0, false, DB_CT_INTEGER, 4, SQL_C_LONG, 10},
      {SQL_BIGINT, 19, 0, true, DB_CT_INT64, 8, SQL_C_SBIGINT, 19},
      {SQL_BIGINT, 19, 0, false, DB_CT_DOUBLE, 8, SQL_C_DOUBLE, 19},
      {SQL_NUMERIC, 4, 0, false, DB_CT_SMALLINT, 2, SQL_C_SHORT, 4},
      {SQL_NUMERIC, 9, 0, false, DB_CT_INTEGER, 4, SQL_C_LONG, 9},
      {SQL_NUMERIC, 18, 0, true, DB_CT_INT64, 8, SQL_C_SBIGINT, 18},
      {SQL_NUMERIC, 18, 0, false, DB_CT_DOUBLE, 8, SQL_C_DOUBLE, 18},
      {SQL_NUMERIC, 19, 0, true, DB_CT_DOUBLE, 8, SQL_C_DOUBLE, 19},
      {SQL_NUMERIC, 5, 2, false, DB_CT_FLOAT, 4, SQL_C_FLOAT, 5},
      {SQL_REAL, 7, 0, false, DB_CT_FLOAT, 4, SQL_C_FLOAT, 7},
      {SQL_FLOAT, 6, 0, false, DB_CT_FLOAT, 4, SQL_C_FLOAT, 6},
      {SQL_DOUBLE, 15, 0, false, DB_CT_DOUBLE, 8, SQL_C_DOUBLE, 15},
      {SQL_TYPE_DATE, 10, 0, false, DB_CT_DATE, 6, SQL_C_DATE, 0},
      {SQL_TYPE_TIME, 8, 0, false, DB_CT_DATE, 6, SQL_C_TIME, 0},
      {SQL_TYPE_TIMESTAMP, 26, 0, false, DB_CT_DATE, 16, SQL_C_TYPE_TIMESTAMP, 0},
      {SQL_LONGVARBINARY, 100, 0, false, DB_CT_BLOB, 60000, SQL_C_BINARY, 100},
      {AB_SQL_BLOB, 100, 0, false, DB_CT_BLOB, 60000, SQL_C_BINARY, 100},
      {SQL_BINARY, 0, 0, false, DB_CT_SHAPE, 60000, SQL_C_BINARY, 0},
      {AB_SQL_GEOMETRY, 0, 0, false, DB_CT_SHAPE, 60000, SQL_C_BINARY, 0},
      {SQL_DECIMAL, 10, 2, false, DB_CT_OTHER, 0, 0, 0},
      {SQL_VARBINARY, 10, 0, false, DB_CT_OTHER, 0, 0, 0},
      {SQL_BIT, 1, 0, false, DB_CT_OTHER, 0, 0, 0},
      {AB_SQL_CLOB, 4294967295u, 0, false, DB_CT_CLOB, 60000, SQL_C_WCHAR, 2147483647},
      // A size near 2^31 must not overflow the text buffer's terminator.
      {SQL_VARCHAR, 4294967295u, 0, false, DB_CT_STRING, 2147483647, SQL_C_WCHAR, 2147483647},
  };
  // Zeroed structures on the stack are enough here, because the mapping needs the instance only
  // for its server configuration. No connection is opened.
  DB_SERVER_CONFIG config{};
  DB_INSTANCE inst{};
  inst.server_config = &config;
  for (const TypeCase& c : cases) {
    // All cases share one instance, so the setting is written anew each time. A value left over
    // from the row before would change the SQL_BIGINT and SQL_NUMERIC results.
    config.int64types = c.int64;
    DB_COLUMN_DEF def{};
    // Both outputs start at -1 so that the zeros expected for DB_CT_OTHER prove that the call
    // wrote them.
    int32_t buffer = -1;
    int16_t c_type = -1;
    ASSERT_EQ(db_map_dbms_to_vyr_type(&inst, u"A_VERY_LONG_COLUMN_NAME_OF_FORTY_CHARACTERS", c.sql_type, c.size,
                                      c.size, c.digits, SQL_NO_NULLS, &def, &buffer, &c_type),
              0);
    SCOPED_TRACE(testing::Message() << "SQL type " << c.sql_type << " size " << c.size << "," << c.digits);
    EXPECT_EQ(def.type, c.type);
    EXPECT_EQ(buffer, c.buffer);
    EXPECT_EQ(c_type, c.c_type);
    EXPECT_EQ(def.size, c.kept_size);
    EXPECT_EQ(def.nullable, 0);
    // The name passed in has 43 characters and must be cut to 31, whatever the type.
    EXPECT_EQ(abtest::N(def.name).size(), 31u);
  }
}

class AbStream : public abtest::Scripted {
 protected:
  // The order matters: open_ready needs the base set up, and the stream is made on the instance it
  // leaves in inst_. The configuration is attached before the stream is created.
  void SetUp() override {
    Scripted::SetUp();
    open_ready();
    inst_->server_config = &config_;
    DB_STREAM_OPTIONS options{};
    options.shapeptsbufsize = 60000;
    ASSERT_EQ(DB_stream_init(&stream_, inst_, nullptr, &options), 0);
  }
  // DB_stream_free releases what the stream holds, and the structure itself is then freed
  // separately. Both happen before the base is torn down, since the stream works on its instance.
  // A test that never described anything leaves null arrays, which free accepts.
  void TearDown() override {
    DB_stream_free(stream_);
    std::free(stream_);
    std::free(defs_);
    std::free(layers_);
    MUB_comp_feature_free(&feature_);
    Scripted::TearDown();
  }
  // The values sent since the open, one execute a line.
  std::string sent() {
    // An execute without parameters leaves an empty line, so those ahead of the first bound one
    // are dropped: "\n1=1;2=10;\n" becomes "1=1;2=10;\n". Empty lines further on stay and would
    // fail a comparison.
    std::string log = odbc_.params_log();
    while (!log.empty() && log[0] == '\n') log.erase(0, 1);
    return log;
  }
  void prepare(const char* sql) {
    // A fatal assertion inside a helper returns from the helper only, so the calling test goes on
    // after a failure here.
    ASSERT_EQ(DB_stream_prepare_sql(stream_, abtest::W(sql).c_str(), 0), 0);
  }
  void describe() {
    // A test may describe more than once, and each description overwrites these pointers, so the
    // earlier arrays have to go first.
    std::free(defs_);
    std::free(layers_);
    ASSERT_EQ(DB_stream_describe_sql(stream_, nullptr, &count_, &defs_, &layers_, &kinds_), 0);
  }
  // The parameters of the next executes: integers, as the caller keeps them.
  void int_params(std::vector<int32_t>& values) {
    // The stream is handed raw pointers to these vectors, which is why they are members and not
    // locals: they must still exist when a later execute reads them.
    descs_.assign(values.size(), DB_INPUT_DESC{});
    params_.assign(values.size(), DB_PARAM_VALUE{});
    for (size_t i = 0; i < values.size(); ++i) {
      descs_[i].type = DB_CT_INTEGER;
      descs_[i].size = 4;
      // Points into the caller's vector without copying. The vector must not grow or go away
      // before the last execute that uses it.
      params_[i].value = &values[i];
      params_[i].indicator = DB_IND_VALUE;
    }
    DB_stream_set_parameter_info(stream_, int16_t(values.size()), descs_.data(), params_.data());
  }

  DB_STREAM* stream_ = nullptr;
  int16_t count_ = 0;
  DB_COLUMN_DEF* defs_ = nullptr;
  QO_LAYER** layers_ = nullptr;
  int32_t* kinds_ = nullptr;
  // The shape target of a fetch. It can own memory after a row is read, so TearDown releases it
  // even if a test stops early.
  COMPRESSED_FEATURE feature_{};
  std::vector<DB_INPUT_DESC> descs_;
  std::vector<DB_PARAM_VALUE> params_;
};

TEST_F(AbStream, GeometryTypedColumnIsTheShapeAndANameAloneIsNot) {
  odbc_.expect("SELECT ID, GEOM, SHAPE FROM ROADS");
  odbc_.column("ID", SQL_INTEGER, 10, 0, false);
  odbc_.column("GEOM", AB_SQL_GEOMETRY, 0, 0, true);
  // The decoy: its name suggests a shape, but its SQL type is text.
  odbc_.column("SHAPE", SQL_VARCHAR, 20, 0, true);
  // A value that nothing in the description supplies, so any write to the stream's SRID would show
  // at the end of the test.
  stream_->srid = 77;
  prepare("SELECT ID, GEOM, SHAPE FROM ROADS");
  describe();
  ASSERT_EQ(count_, 3);
  EXPECT_EQ(defs_[0].type, DB_CT_INTEGER);
  EXPECT_EQ(defs_[1].type, DB_CT_SHAPE);
  EXPECT_EQ(defs_[1].nullable, 1);
  EXPECT_EQ(defs_[2].type, DB_CT_STRING) << "a column named SHAPE of a text type stays text";
  // Column indexes count from 0, so this is GEOM, the second of the three.
  EXPECT_EQ(stream_->spatial_column_index, 1);
  EXPECT_EQ(kinds_[1], AB_STORAGE_GEOMETRY);
  EXPECT_EQ(kinds_[2], 0);
  EXPECT_EQ(stream_->sql.c_types[1], SQL_C_BINARY);
  EXPECT_EQ(stream_->sql.buffer_lengths[1], 60000);
  ASSERT_NE(layers_[1], nullptr);
  EXPECT_EQ(layers_[1]->layer_id, LIGHT_STREAM_OWN_LAYER_ID);
  ASSERT_NE(layers_[1]->coordref, nullptr);
  // The layer made for the shape column starts with an unknown reference, -1, and does not borrow
  // the stream's 77.
  EXPECT_EQ(layers_[1]->coordref->srid, -1);
  EXPECT_STREQ(layers_[1]->coordref->description, "UNKNOWN");
  EXPECT_EQ(stream_->srid, 77) << "the stream's own SRID does not change";
}

TEST_F(AbStream, QueryRowsComeWithTheirShapesAndEndWithMinusFour) {
  const char* sql = "SELECT ID, NAME, GEOM FROM ROADS";
  odbc_.expect(sql);
  odbc_.column("ID", SQL_INTEGER, 10, 0, false);
  odbc_.column("NAME", SQL_VARCHAR, 20, 0, true);
  odbc_.column("GEOM", SQL_BINARY, 0, 0, true);
  const std::vector<uint8_t> point = abtest::point_value(3, 4);
  // Built from an iterator pair because the shape's bytes may contain zeros, which would end a
  // string made from a plain character pointer.
  odbc_.row_bytes({"7", "Main", std::string(point.begin(), point.end())});
  // The second list marks the nulls by column: ID has a value, NAME and GEOM are null. The empty
  // strings only hold their places.
  odbc_.row_bytes({"8", "", ""}, {false, true, true});
  prepare(sql);
  describe();
  stream_->sql.srid_filter = 0;  // the unknown system: no lookup
  int32_t id = 0;
  VYRWCHAR name[21] = {};
  // One address per selected column, in select order. The same array goes to the execute and to
  // each fetch, so every row overwrites the row before it.
  void* values[3] = {&id, name, &feature_};
  ASSERT_EQ(DB_stream_execute_query(stream_, 0, 0, nullptr, values), 0);
  int16_t ind[3] = {};
  int64_t row_id = 0;
  ASSERT_EQ(DB_stream_fetch_row(stream_, 0, values, ind, nullptr, &row_id), 0);
  // The variable started at 0, so -1 was written by the fetch.
  EXPECT_EQ(row_id, -1);
  EXPECT_EQ(id, 7);
  EXPECT_EQ(abtest::N(name), "Main");
  // The indicator is asserted before the feature is read, since a null shape would leave nothing
  // valid to take points from.
  ASSERT_EQ(ind[2], DB_IND_VALUE);
  ASSERT_EQ(KxShapeGetNumPoints(&feature_), 1);
  double xy[2] = {};
  int32_t parts[2] = {}, rings[2] = {};
  ASSERT_EQ(KxShapeGetAllPoints(&feature_, parts, rings, xy, nullptr, nullptr), 0);
  EXPECT_EQ(xy[0], 3);
  EXPECT_EQ(xy[1], 4);
  ASSERT_EQ(DB_stream_fetch_row(stream_, 0, values, ind, nullptr, &row_id), 0);
  EXPECT_EQ(id, 8);
  EXPECT_EQ(ind[1], DB_IND_NULL);
  EXPECT_EQ(ind[2], DB_IND_NULL);
  EXPECT_EQ(DB_stream_fetch_row(stream_, 0, values, ind, nullptr, &row_id), QO_NO_MORE_ROWS);
  EXPECT_NE(stream_->sql.cursor, nullptr) << "the end of the rows keeps the prepared statement";
  EXPECT_EQ(count_in_log("EXIT"), 0u) << "this build writes no trace";
}

// The offset of the paging clause counts from 1 here: each execute binds one more than
// the caller's value, which stays as it is; a clause that does not end the text is not
// the paging clause.
TEST_F(AbStream, PagingOffsetIsBoundOneHigherAtEveryExecute) {
  // The log text numbers the parameters from 1. In the second case the caller's 20 and 10 are sent
  // as "1=21;2=10;". In the third the LIMIT sits inside a subquery and more text follows it, so
  // its 0 is sent as 0.
  struct Case {
    const char* sql;
    std::vector<int32_t> values;
    const char* sent;
    std::vector<std::string> bound;  // each execution's values
  } cases[] = {
      {"SELECT ID FROM ROADS LIMIT ?,?", {0, 10}, "1=1;2=10;", {"1", "10"}},
      {"SELECT ID FROM ROADS limit ?,?", {20, 10}, "1=21;2=10;", {"21", "10"}},
      {"SELECT ID FROM (SELECT ID FROM ROADS LIMIT ?,?) R WHERE ID > ?", {0, 10, 5}, "1=0;2=10;3=5;", {"0", "10", "5"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    // Clears the previous case's script and log. The comparison at the end expects exactly this
    // case's three executes.
    odbc_.reset();
    for (int run = 0; run < 2; ++run) {
      odbc_.expect(c.sql);
      // The first preparation runs once, the second twice.
      for (int execution = 0; execution <= run; ++execution) odbc_.binds(c.bound);
      odbc_.column("ID", SQL_INTEGER, 10, 0, false);
      odbc_.row({"1"});
    }
    // A working copy, so that a change made through the bound pointers can be seen by comparing it
    // with the case's own values.
    std::vector<int32_t> values = c.values;
    prepare(c.sql);
    int_params(values);
    describe();
    int32_t id = 0;
    void* out[1] = {&id};
    ASSERT_EQ(DB_stream_execute_query(stream_, 0, 0, nullptr, out), 0);
    EXPECT_EQ(values, c.values) << "the caller's storage is left alone";
    // Preparing the same text again must not add to the earlier shift: 20 is sent as 21 again, not
    // as 22.
    prepare(c.sql);
    int_params(values);
    describe();
    ASSERT_EQ(DB_stream_execute_query(stream_, 0, 0, nullptr, out), 0);
    // A repeat without a new prepare. The shift has to start from the caller's value each time, so
    // 0 is sent as 1 twice and never as 2.
    ASSERT_EQ(DB_stream_execute_query(stream_, 0, 0, nullptr, out), 0);
    EXPECT_EQ(values, c.values);
    EXPECT_EQ(sent(), std::string(c.sent) + "\n" + c.sent + "\n" + c.sent + "\n");
  }
}

TEST_F(AbStream, ServerQuestionAnswersTheDataSourceFromOneRow) {
  // The text prepared below is a command and not SQL. The stream swaps it for this query, whose
  // single parameter carries the name.
  odbc_.expect("SELECT CAST(? AS VARCHAR(256)) AS DbServer");
  odbc_.binds({"ALTI_GIS"});
  odbc_.column("DBSERVER", SQL_VARCHAR, 256, 0, true);
  odbc_.row({"ALTI_GIS"});
  prepare("showvyr dbserver");
  describe();
  ASSERT_EQ(count_, 1);
  VYRWCHAR name[257] = {};
  void* values[1] = {name};
  ASSERT_EQ(DB_stream_execute_query(stream_, 0, 0, nullptr, values), 0);
  // The data source's name as the client answers it.
  EXPECT_EQ(sent(), "1=ALTI_GIS;\n") << "the name is bound, never pasted";
  int16_t ind[1] = {};
  ASSERT_EQ(DB_stream_fetch_row(stream_, 0, values, ind, nullptr, nullptr), 0);
  EXPECT_EQ(abtest::N(name), "ALTI_GIS");
  // The replacement query has a parameter but no paging clause, so nothing is shifted.
  EXPECT_EQ(stream_->sql.limit_offset_shift, 0);
}

TEST_F(AbStream, BlobAndDateParametersAndAnUnknownType) {
  const char* sql = "SELECT ID FROM ROADS WHERE SHAPE_WKB = ? AND SEEN < ?";
  odbc_.expect(sql);
  odbc_.binds({"abc", "2024-05-06 07:08:09.0"});
  odbc_.column("ID", SQL_INTEGER, 10, 0, false);
  prepare(sql);
  describe();
  uint8_t bytes[3] = {'a', 'b', 'c'};
  DB_BLOB_VALUE blob{};
  blob.data = bytes;
  blob.length = 3;
  DB_DATE_VALUE when{};
  // The fields follow the C tm convention: years count from 1900 and months from 0. So 124 and 4
  // mean May 2024, sent as "2024-05".
  when.tm_year = 124, when.tm_mon = 4, when.tm_mday = 6, when.tm_hour = 7, when.tm_min = 8, when.tm_sec = 9;
  DB_INPUT_DESC descs[2]{};
  descs[0].type = DB_CT_BLOB;
  descs[1].type = DB_CT_DATE;
  DB_PARAM_VALUE params[2]{};
  params[0].value = &blob, params[0].indicator = DB_IND_VALUE;
  params[1].value = &when, params[1].indicator = DB_IND_VALUE;
  DB_stream_set_parameter_info(stream_, 2, descs, params);
  int32_t id = 0;
  void* out[1] = {&id};
  ASSERT_EQ(DB_stream_execute_query(stream_, 0, 0, nullptr, out), 0);
  EXPECT_EQ(sent(), "1=abc;2=2024-05-06 07:08:09.0;\n");

  // The descriptions are changed in place and not set again. The next execute still meets type 99,
  // which shows that the stream reads the caller's array at execute time.
  descs[1].type = 99;
  odbc_.reset();
  EXPECT_EQ(DB_stream_execute_query(stream_, 0, 0, nullptr, out), QO_INVALID_COLUMN_KIND);
  EXPECT_EQ(count_in_log("db_stream_set_parameter_values::Invalid column data type (99)"), 1u);
}

TEST_F(AbStream, CoordrefGoesToTheShapeColumnOnlyAndLeavesTheSrid) {
  odbc_.expect("SELECT ID, GEOM FROM ROADS");
  odbc_.column("ID", SQL_INTEGER, 10, 0, false);
  odbc_.column("GEOM", AB_SQL_GEOMETRY, 0, 0, true);
  prepare("SELECT ID, GEOM FROM ROADS");
  describe();
  lighttest::Ref ref("UNKNOWN");
  ref.ref->srid = 4326;
  stream_->srid = 5;
  // Column 0 is the integer ID. Once the columns are described, only the shape column accepts a
  // reference.
  EXPECT_EQ(DB_stream_set_coordref(stream_, 0, ref.ref), QO_INVALID_COLUMN_TYPE);
  ASSERT_EQ(DB_stream_set_coordref(stream_, 1, ref.ref), 0);
  ASSERT_NE(stream_->sql.coordref, nullptr);
  EXPECT_NE(stream_->sql.coordref, ref.ref) << "the stream keeps its own copy";
  EXPECT_EQ(stream_->sql.coordref->srid, 4326);
  EXPECT_EQ(stream_->srid, 5);

  // Before any description the stream keeps it for the layer an edit makes.
  DB_stream_close(stream_, 1, 1);
  ASSERT_EQ(stream_->sql.coordref, nullptr);
  // Column 0 was refused above, but with no description there is no column type to refuse it by.
  ASSERT_EQ(DB_stream_set_coordref(stream_, 0, ref.ref), 0);
  ASSERT_NE(stream_->sql.coordref, nullptr);
  EXPECT_EQ(stream_->sql.coordref->srid, 4326);
}

}  // namespace
