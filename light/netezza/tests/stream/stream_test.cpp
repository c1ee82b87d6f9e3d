// The Netezza SQL stream through the driver manager and the scripted driver: a layer
// query with a spatial filter prepared on the stream's own session, its search shape
// bound as text or as binary by the spatial package, 600 rows handed out from blocks
// of 250, re-executed with other values, and the refusals of the parameter binding;
// the type map of the described columns.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vyr/light/testing/shapes.h"
#include "../nz_scripted.h"
#include "stream/nz_stream.h"

namespace {

using lighttest::Ref;
using lighttest::wkb_point;
using lighttest::wkt_of;

using namespace vyr::netezza;
using nztest::N;

// Builds WKB by hand: a 9-byte header (byte-order mark 1, type 3, ring count), then 68 bytes per
// ring, so one ring gives 77 bytes and two give 145. The numbers are copied in host order, which
// matches the mark only on a little-endian machine. The rings are all alike; a second one counts
// as a hole purely by its position.
std::vector<uint8_t> wkb_ring_polygon(int rings) {
  std::vector<uint8_t> out(9);
  out[0] = 1;
  const uint32_t type = 3;
  std::memcpy(&out[1], &type, 4);
  std::memcpy(&out[5], &rings, 4);
  for (int r = 0; r < rings; ++r) {
    const uint32_t count = 4;
    // Four x,y pairs, the last equal to the first, because a WKB ring has to be closed.
    const double pts[8] = {0, 0, 10, 0, 10, 10, 0, 0};
    out.insert(out.end(), reinterpret_cast<const uint8_t*>(&count), reinterpret_cast<const uint8_t*>(&count) + 4);
    out.insert(out.end(), reinterpret_cast<const uint8_t*>(pts), reinterpret_cast<const uint8_t*>(pts) + 64);
  }
  return out;
}

class NzStream : public nztest::Scripted {
 protected:
  // Runs before the base class is torn down, so the stream goes while the members of the base
  // still exist. The stream's contents and its struct are released in two steps, and the arrays
  // from the last describe belong to the fixture.
  ~NzStream() override {
    if (stream_) {
      DB_stream_free(stream_);
      std::free(stream_);
    }
    std::free(defs_);
    std::free(layers_);
  }
  // Statements are scripted just ahead of the call that sends them: the session's before open(),
  // the stream's own before DB_stream_init. The flag only changes the reported spatial package,
  // which later decides between text and binary shapes. A failed ASSERT_EQ leaves this helper
  // alone, not the test that called it.
  void open_stream(bool maker) {
    expect_session("7.2.1", maker ? "TULO ST 3.2" : "Spatial 2.0");
    ASSERT_EQ(open(), 0);
    ASSERT_EQ(DB_server_config_read(inst_, 1, &config_), 0);
    ASSERT_EQ(DB_instance_init(inst_, &config_), 0);
    expect_stream_session();
    ASSERT_EQ(DB_stream_init(&stream_, inst_, nullptr, nullptr), 0);
  }
  // Prepares and describes in one go and returns the first failing code. The old descriptions are
  // dropped only after a successful prepare, so one test may prepare repeatedly, as the refusal
  // cases do.
  int prepare(const char* sql) {
    std::u16string text = nztest::W(sql);
    int rc = DB_stream_prepare_sql(stream_, text.c_str(), 0);
    if (rc != 0) return rc;
    std::free(defs_);
    std::free(layers_);
    // Cleared before the describe, so that a failure there cannot leave the destructor freeing the
    // same arrays twice.
    defs_ = nullptr;
    layers_ = nullptr;
    int32_t* kinds = nullptr;
    rc = DB_stream_describe_sql(stream_, nullptr, &count_, &defs_, &layers_, &kinds);
    values_.assign(size_t(count_), nullptr);
    storage_.assign(size_t(count_), std::vector<uint8_t>(512));
    // values_ only points into storage_, so the addresses are taken after storage_ has its final
    // size; resizing it later would leave them dangling.
    for (int i = 0; i < count_; ++i) values_[size_t(i)] = storage_[size_t(i)].data();
    indicators_.assign(size_t(count_), 0);
    return rc;
  }
  int fetch() { return DB_stream_fetch_row(stream_, 0, values_.data(), indicators_.data(), nullptr, nullptr); }
  int32_t int_value(int i) {
    // Copied out because the column buffer is raw bytes, not an int32_t object.
    int32_t v = 0;
    std::memcpy(&v, values_[size_t(i)], sizeof v);
    return v;
  }
  // Returns what was bound since the previous call and moves the mark to the end of the log. Tests
  // call it once right after open_stream, dropping whatever the session setup bound, so that later
  // comparisons can be exact.
  std::string new_params() {
    std::string all = odbc_.params_log();
    std::string out = all.substr(params_before_);
    params_before_ = all.size();
    return out;
  }
  DB_STREAM* stream_ = nullptr;
  DB_COLUMN_DEF* defs_ = nullptr;
  QO_LAYER** layers_ = nullptr;
  int16_t count_ = 0;
  std::vector<void*> values_;
  std::vector<std::vector<uint8_t>> storage_;
  std::vector<int16_t> indicators_;
  size_t params_before_ = 0;
};

// Two markers: the search shape as text and its SRID. The shape is the client's blob, which the
// stream has to turn into WKT for this function.
constexpr const char* kQuery =
    "SELECT OBJECTID, NAME, SHAPE FROM GIS.PARCELS WHERE ST_Intersects( ST_WKTTOSQL(?,?), SHAPE )";

TEST_F(NzStream, LayerQueryRowsComeFromBlocksAndRunAgainWithOtherValues) {
  open_stream(false);
  new_params();
  odbc_.expect(kQuery);
  // One binds() per execution, in order: the point first, then the polygon with a NULL SRID.
  odbc_.binds({"POINT (1.5 2)", "4326"});
  odbc_.binds({"POLYGON ((0 0, 10 0, 10 10, 0 0))", "<null>"});
  odbc_.column("OBJECTID", SQL_INTEGER, 10, 0, false);
  odbc_.column("NAME", SQL_VARCHAR, 40, 0, true);
  odbc_.column("SHAPE", SQL_VARCHAR, 1000, 0, true);
  std::vector<std::string> ids;
  for (int r = 1; r <= 600; ++r) ids.push_back(std::to_string(r));
  // ids is complete before its c_str() pointers are taken, since growing the vector could move the
  // strings. Names alternate: r = 0 is row 1 with "parcel", r = 1 is row 2 with NULL, so odd row
  // numbers carry a value.
  for (int r = 0; r < 600; ++r) odbc_.row({ids[size_t(r)].c_str(), r % 2 ? nullptr : "parcel", nullptr});
  ASSERT_EQ(prepare(kQuery), 0);
  ASSERT_EQ(count_, 3);
  EXPECT_EQ(defs_[2].type, DB_CT_SHAPE) << "a character column named SHAPE without the maker's package";
  EXPECT_EQ(stream_->spatial_column_index, 2);
  EXPECT_EQ(stream_->sql.column_storage_kinds[2], NZ_STORAGE_ST_GEOMETRY);
  ASSERT_NE(stream_->common.layer, nullptr);

  std::vector<uint8_t> wkb = wkb_point(1.5, 2);
  DB_BLOB_VALUE blob{int32_t(wkb.size()), int32_t(wkb.size()), wkb.data()};
  int32_t srid = 4326;
  std::vector<DB_INPUT_DESC> descs = {{DB_CT_BLOB, 0}, {DB_CT_INTEGER, 0}};
  std::vector<DB_PARAM_VALUE> params = {{&blob, DB_IND_VALUE}, {&srid, DB_IND_VALUE}};
  // Called once for both executions. The second run sees the changed indicator without another
  // call, so the stream reads these arrays at execution and they must stay alive and in place
  // until then.
  DB_stream_set_parameter_info(stream_, 2, descs.data(), params.data());
  ASSERT_EQ(DB_stream_execute_query(stream_, 0, 0, nullptr, values_.data()), 0);
  EXPECT_EQ(new_params(), "1=POINT (1.5 2);2=4326;\n") << "the search shape as text for ST_WKTTOSQL";
  // 600 rows thus take blocks of 250, 250 and 100, and the loop below crosses two block boundaries
  // and ends in a partly filled block.
  EXPECT_EQ(stream_->sql.rows_per_fetch, 250);

  int rows = 0;
  int rc = 0;
  while ((rc = fetch()) == 0) {
    ++rows;
    // The id must equal the running count, so a row lost or repeated at a boundary, such as row
    // 251, stops the test at once.
    ASSERT_EQ(int_value(0), rows);
    ASSERT_EQ(indicators_[1], rows % 2 ? DB_IND_VALUE : DB_IND_NULL) << rows;
    ASSERT_EQ(indicators_[2], DB_IND_NULL);
  }
  EXPECT_EQ(rc, QO_NO_MORE_ROWS);
  EXPECT_EQ(rows, 600);

  // The same statement with another shape and a NULL SRID: bound anew.
  wkb = wkb_ring_polygon(1);
  // Assigning wkb may have moved its bytes and has changed their number, so pointer and lengths
  // are renewed. params still points at this same blob object.
  blob = {int32_t(wkb.size()), int32_t(wkb.size()), wkb.data()};
  params[1].indicator = DB_IND_NULL;
  ASSERT_EQ(DB_stream_execute_query(stream_, 0, 0, nullptr, values_.data()), 0);
  EXPECT_EQ(new_params(), "1=POLYGON ((0 0, 10 0, 10 10, 0 0));2=<null>;\n");
}

TEST_F(NzStream, WithTheMakersPackageTheShapeGoesAsBinary) {
  open_stream(true);
  new_params();
  const char* sql = "SELECT OBJECTID FROM GIS.PARCELS WHERE ST_Intersects( "
                    "ST_WKBTOSQL(CAST (? AS VARBINARY(64000)), ?), SHAPE )";
  // (the statement's text is the client's: the query lists the shape too)
  std::vector<uint8_t> wkb = wkb_point(1.5, 2);
  odbc_.expect(sql);
  // Built from iterators because WKB contains zero bytes, at which a C string would end.
  odbc_.binds({std::string(wkb.begin(), wkb.end()), "4326"});
  odbc_.column("OBJECTID", SQL_INTEGER, 10, 0, false);
  odbc_.column("SHAPE", SQL_VARBINARY, 64000, 0, true);
  odbc_.column_type_name("SHAPE", "ST_GEOMETRY(64000)");
  ASSERT_EQ(prepare(sql), 0);
  // The maker's geometry is found by its type name and fetched as bytes.
  EXPECT_EQ(stream_->spatial_column_index, 1);
  EXPECT_EQ(stream_->sql.c_types[1], SQL_C_BINARY);
  DB_BLOB_VALUE blob{int32_t(wkb.size()), int32_t(wkb.size()), wkb.data()};
  int32_t srid = 4326;
  std::vector<DB_INPUT_DESC> descs = {{DB_CT_BLOB, 0}, {DB_CT_INTEGER, 0}};
  std::vector<DB_PARAM_VALUE> params = {{&blob, DB_IND_VALUE}, {&srid, DB_IND_VALUE}};
  DB_stream_set_parameter_info(stream_, 2, descs.data(), params.data());
  ASSERT_EQ(DB_stream_execute_query(stream_, 0, 0, nullptr, values_.data()), 0);
  // The bytes themselves, not a text.
  EXPECT_EQ(new_params().substr(0, 4), "1=\x01\x01");
  // No row was scripted, so the first fetch already reports the end.
  EXPECT_EQ(fetch(), QO_NO_MORE_ROWS);
}

TEST_F(NzStream, ParametersThisBuildCannotBind) {
  open_stream(false);
  const char* sql = "SELECT OBJECTID FROM GIS.PARCELS WHERE NAME = ?";
  struct Case {
    const char* what;
    int32_t type;
    std::vector<uint8_t> wkb;
    int rc;
  };
  // The first two are refused for their type, the third for its second ring. The 40000 bytes of 1
  // are no real shape, so the size code shows that length is judged before content.
  const Case cases[] = {
      {"a string", DB_CT_STRING, {}, QO_INVALID_COLUMN_KIND},
      {"a date", DB_CT_DATE, {}, QO_INVALID_COLUMN_KIND},
      {"a polygon with a hole", DB_CT_BLOB, wkb_ring_polygon(2), QO_FUNCTION_NOT_SUPPORTED},
      {"a shape whose text cannot fit", DB_CT_BLOB, std::vector<uint8_t>(40000, 1), QO_BUFFER_TOO_SMALL},
  };
  for (const Case& c : cases) {
    // Scripted anew on each pass, because each case prepares the statement again.
    odbc_.expect(sql);
    odbc_.column("OBJECTID", SQL_INTEGER, 10, 0, false);
    ASSERT_EQ(prepare(sql), 0);
    std::u16string text = u"x";
    std::vector<uint8_t> bytes = c.wkb;
    DB_BLOB_VALUE blob{int32_t(bytes.size()), int32_t(bytes.size()), bytes.data()};
    DB_DATE_VALUE date{};
    // Points at the local that matches the declared type; all three live until the execution
    // below.
    void* value = c.type == DB_CT_STRING ? static_cast<void*>(text.data())
                  : c.type == DB_CT_DATE ? static_cast<void*>(&date)
                                         : static_cast<void*>(&blob);
    std::vector<DB_INPUT_DESC> descs = {{c.type, 0}};
    std::vector<DB_PARAM_VALUE> params = {{value, DB_IND_VALUE}};
    DB_stream_set_parameter_info(stream_, 1, descs.data(), params.data());
    EXPECT_EQ(DB_stream_execute_query(stream_, 0, 0, nullptr, values_.data()), c.rc) << c.what;
  }
  EXPECT_NE(log_text().find("db_stream_set_parameter_values::Invalid column data type (5)"), std::string::npos);
}

TEST_F(NzStream, ServersOwnQuestionInAnyCaseIsAnsweredWithItsNameBound) {
  // Set before the session opens, so that the name is there for the instance to pick up.
  odbc_.info(13, "nzhost1");  // SQL_SERVER_NAME
  open_stream(false);
  new_params();
  // The client's text holds no marker and the test passes no parameter: the stream replaces the
  // statement and binds the server's name itself.
  odbc_.expect("SELECT CAST(? AS VARCHAR(256)) AS DbServer");
  odbc_.binds({"nzhost1"});
  odbc_.column("DbServer", SQL_WVARCHAR, 256, 0, true);
  // Differs from the bound name on purpose, so the two values cannot be confused.
  odbc_.row({"nz1"});
  ASSERT_EQ(prepare("showvyr dbserver"), 0);
  ASSERT_EQ(DB_stream_execute_query(stream_, 0, 0, nullptr, values_.data()), 0);
  EXPECT_EQ(new_params(), "1=" + N(inst_->server_name) + ";\n");
}

TEST_F(NzStream, DescribedTypes) {
  open_stream(false);
  const char* sql = "SELECT * FROM GIS.T";
  struct Case {
    const char* name;
    int sql_type;
    long size;
    int digits;
    int32_t type;
    int32_t buffer;
    int16_t c_type;
  };
  // Unsupported types get no buffer and no C type. Whole numerics go by digits: 9 fit a 32-bit
  // integer, 18 are fetched as 64-bit integers but described as double, 19 are fetched as double.
  // With decimals, 6 digits give float and 8 give double. Character columns get one place more
  // than their size, 200 becoming 201; "Shape" and "NAME" differ only in name, yet one is a shape
  // and the other a string.
  const Case cases[] = {
      {"D", SQL_DECIMAL, 10, 2, DB_CT_OTHER, 0, 0},
      {"TI", SQL_TINYINT, 3, 0, DB_CT_OTHER, 0, 0},
      {"LV", SQL_LONGVARCHAR, 100, 0, DB_CT_OTHER, 0, 0},
      {"LB", SQL_LONGVARBINARY, 100, 0, DB_CT_OTHER, 0, 0},
      {"N62", SQL_NUMERIC, 6, 2, DB_CT_FLOAT, 4, SQL_C_FLOAT},
      {"N82", SQL_NUMERIC, 8, 2, DB_CT_DOUBLE, 8, SQL_C_DOUBLE},
      {"N90", SQL_NUMERIC, 9, 0, DB_CT_INTEGER, 4, SQL_C_LONG},
      {"N180", SQL_NUMERIC, 18, 0, DB_CT_DOUBLE, 8, SQL_C_SBIGINT},
      {"N190", SQL_NUMERIC, 19, 0, DB_CT_DOUBLE, 8, SQL_C_DOUBLE},
      {"R", SQL_REAL, 7, 0, DB_CT_FLOAT, 4, SQL_C_FLOAT},
      {"DBL", SQL_DOUBLE, 15, 0, DB_CT_DOUBLE, 8, SQL_C_DOUBLE},
      {"DT", SQL_TYPE_DATE, 10, 0, DB_CT_DATE, 6, SQL_C_TYPE_DATE},
      {"TS", SQL_TYPE_TIMESTAMP, 26, 0, DB_CT_DATE, 16, SQL_C_TYPE_TIMESTAMP},
      {"VB", SQL_VARBINARY, 100, 0, DB_CT_SHAPE, 100, SQL_C_BINARY},
      {"Shape", SQL_VARCHAR, 200, 0, DB_CT_SHAPE, 201, SQL_C_CHAR},
      {"NAME", SQL_VARCHAR, 200, 0, DB_CT_STRING, 201, SQL_C_WCHAR},
  };
  odbc_.expect(sql);
  // All cases are columns of one statement, so a case's index is also its column's index.
  for (const Case& c : cases) odbc_.column(c.name, c.sql_type, c.size, c.digits, true);
  ASSERT_EQ(prepare(sql), 0);
  ASSERT_EQ(count_, int16_t(std::size(cases)));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(defs_[i].type, c.type) << c.name;
    EXPECT_EQ(stream_->sql.buffer_lengths[i], c.buffer) << c.name;
    EXPECT_EQ(stream_->sql.c_types[i], c.c_type) << c.name;
  }
  // Index 14 is the "Shape" case counted from 0; a case inserted above it shifts this number.
  EXPECT_EQ(stream_->sql.column_storage_kinds[14], NZ_STORAGE_ST_GEOMETRY) << "Shape is the spatial column";
}

}  // namespace
