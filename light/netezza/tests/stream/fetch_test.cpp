// Row arrays and shape decoding: a result fetched through the driver manager in blocks
// of up to 250 rows laid column-wise in one buffer; the block size the row width allows;
// and the shape column of a row in both storage forms, byte by byte.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vyr/light/testing/shapes.h"
#include "../nz_scripted.h"
#include "catalog/nz_sref.h"
#include "stream/nz_stream.h"
#include "vyr/core/varint.h"
#include "vyr/layer_record.h"
#include "vyr/proj/rq.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/feature.h"

namespace {

using lighttest::Ref;
using lighttest::wkb_point;
using lighttest::wkt_of;

using namespace vyr::netezza;

// The eight result columns fix the order of the values in expect_wgs84_row: seven origins and
// units, then the reference text. The tests that open the stream with the maker's package expect
// this statement; the one with another package expects kOldLookupSql and its two columns.
constexpr const char* kNewLookupSql =
    " SELECT    falsex,    falsey,    xyunits,    falsez,    zunits,    falsem,    munits,    srtext  FROM "
    "INZA.SPATIAL_REF_SYS  WHERE srid = ? ";
constexpr const char* kOldLookupSql = " SELECT    auth_srid,    srtext  FROM INZA.SPATIAL_REF_SYS  WHERE srid = ? ";

class NzFetch : public nztest::Scripted {
 protected:
  // DB_stream_free releases what the stream holds and std::free the record itself. Both run before
  // the base fixture's own destructor, while its members still exist.
  ~NzFetch() override {
    if (stream_) {
      DB_stream_free(stream_);
      std::free(stream_);
    }
  }
  // The package's version text scripted here decides which storage form and lookup the stream
  // uses, so it has to be in the script before open(). The stream's own search path follows as a
  // second session.
  void open_stream(bool maker = true) {
    expect_session("7.2.1", maker ? "TULO ST 3.2" : "Spatial 2.0");
    ASSERT_EQ(open(), 0);
    expect_stream_session();
    DB_STREAM_OPTIONS options{};
    options.maxarraysize = 10;  // the build takes 250 whatever the caller asks
    ASSERT_EQ(DB_stream_init(&stream_, inst_, nullptr, &options), 0);
  }
  // The statement block of a described result: column types and buffer lengths.
  void describe(const std::vector<int16_t>& c_types, const std::vector<int32_t>& lengths) {
    LIGHT_STREAM_SQL& q = stream_->sql;
    // Only the arrays are freed, not what column_data's entries point to: put_row places the
    // fixture's own memory there. Freeing first lets one test describe several results in turn.
    std::free(q.c_types);
    std::free(q.buffer_lengths);
    std::free(q.column_data);
    q.wide_lengths_doubled = 0;
    q.column_count = int16_t(c_types.size());
    q.c_types = static_cast<int16_t*>(std::calloc(c_types.size(), sizeof(int16_t)));
    q.buffer_lengths = static_cast<int32_t*>(std::calloc(c_types.size(), sizeof(int32_t)));
    q.column_data = static_cast<void**>(std::calloc(c_types.size(), sizeof(void*)));
    for (size_t i = 0; i < c_types.size(); ++i) q.c_types[i] = c_types[i], q.buffer_lengths[i] = lengths[i];
  }
  // Runs the statement on the stream's own connection.
  void execute(const char* sql) {
    LIGHT_STREAM_SQL& q = stream_->sql;
    // An earlier cursor is not released here, so a test needing a second one releases the
    // statement first, as BlockSizeFollowsTheRowWidth does.
    q.cursor = new vyr::odbc::CliCursor;
    ASSERT_TRUE(db_cli_ok(q.cursor->allocateOn(inst_, stream_->hdbc)));
    ASSERT_EQ(q.cursor->executeImmediate(inst_, nztest::W(sql)), 0);
  }
  DB_STREAM* stream_ = nullptr;
};

TEST_F(NzFetch, RowsComeInBlocksOfUpTo250) {
  open_stream();
  const char* sql = "SELECT ID, NAME FROM GIS.PARCELS";
  odbc_.expect(sql);
  // All strings are built before the first c_str() is taken, so no growth of the vectors moves
  // text that was already handed to the script.
  std::vector<std::string> ids, names;
  for (int r = 1; r <= 600; ++r) ids.push_back(std::to_string(r)), names.push_back("parcel " + std::to_string(r));
  for (int r = 0; r < 600; ++r) odbc_.row({ids[size_t(r)].c_str(), names[size_t(r)].c_str()});
  describe({SQL_C_LONG, SQL_C_CHAR}, {4, 21});
  execute(sql);
  ASSERT_EQ(db_init_attr_array(stream_), 0);
  EXPECT_EQ(stream_->sql.rows_per_fetch, 250);
  std::vector<int32_t> blocks;
  int next_id = 1;
  int rc = 0;
  // The reader drains a block by counting rows_left down to 0 before it asks for the next;
  // db_row_value and db_row_length answer for the row that count stands at. 600 rows give 250, 250
  // and 100, and the fourth call answers QO_NO_MORE_ROWS.
  while ((rc = db_array_fetch_attrs(stream_)) == 0) {
    blocks.push_back(stream_->sql.block_rows);
    // Every row of the block, read where the block put it.
    for (; stream_->sql.rows_left > 0; --stream_->sql.rows_left, ++next_id) {
      int32_t id = 0;
      std::memcpy(&id, db_row_value(stream_, 0), sizeof id);
      ASSERT_EQ(id, next_id);
      ASSERT_EQ(std::string(reinterpret_cast<const char*>(db_row_value(stream_, 1))),
                "parcel " + std::to_string(next_id));
      // The reported length leaves out the terminator: "parcel 7" counts 8, although its column is
      // 21 bytes wide.
      ASSERT_EQ(db_row_length(stream_, 1), SQLLEN(names[size_t(next_id - 1)].size()));
    }
  }
  EXPECT_EQ(rc, QO_NO_MORE_ROWS);
  EXPECT_EQ(blocks, (std::vector<int32_t>{250, 250, 100}));
  EXPECT_EQ(next_id, 601);
}

TEST_F(NzFetch, BlockSizeFollowsTheRowWidth) {
  open_stream();
  struct Case {
    int32_t width;
    int rc;
    int32_t rows;
  };
  // Rows per block are 1048576 bytes divided by the row width, at most 250: 8192 gives 128,
  // 1048576 gives exactly 1, and one byte more gives 0.
  const Case cases[] = {
      {4096, 0, 250},  // 256 would fit: the option caps it
      {8192, 0, 128},
      {1048576, 0, 1},
      {1048577, QO_INVALID_PARAM_VALUE, 0},  // not even one row fits: refused, nothing bound
  };
  for (const Case& c : cases) {
    // One stream serves every case, so the buffers and the statement of the previous case go
    // before describe() lays out the next.
    vyr::light::db_release_array_buffers(&stream_->sql, 0, -1);
    vyr::light::db_stream_release_sql(stream_);
    describe({SQL_C_CHAR}, {c.width});
    stream_->sql.cursor = new vyr::odbc::CliCursor;
    ASSERT_TRUE(db_cli_ok(stream_->sql.cursor->allocateOn(inst_, stream_->hdbc)));
    EXPECT_EQ(db_init_attr_array(stream_), c.rc) << c.width;
    if (c.rc == 0) {
      EXPECT_EQ(stream_->sql.rows_per_fetch, c.rows) << c.width;
    }
  }
}

// A stream's own layer with an unread coordinate reference, and one row in its block.
class NzShapes : public NzFetch {
 protected:
  // Runs before ~NzFetch frees the stream. The layer is a member of this fixture, so it is taken
  // off the stream first; DB_stream_free must not find it there.
  ~NzShapes() override {
    if (stream_ && stream_->common.layer) stream_->common.layer = nullptr;
    if (layer_.coordref) {
      std::free(layer_.coordref->description);
      layer_.coordref->description = nullptr;
      KxCoordRefFree(layer_.coordref);
    }
    MUB_comp_feature_free(&shape_);
  }
  // The srid of -1 stands for a reference not read yet, so the first row decoded triggers the
  // catalogue lookup. The layer id matters too: db_copy_feature_row refuses a layer with another
  // one.
  void own_layer() {
    layer_.layer_id = LIGHT_STREAM_OWN_LAYER_ID;
    KxCoordRefCreate(&layer_.coordref);
    layer_.coordref->srid = -1;
    layer_.coordref->description = static_cast<char*>(std::calloc(1, 3072));
    stream_->common.layer = &layer_;
    stream_->spatial_shape = &shape_;
    stream_->spatial_column_index = 0;
  }
  // The value as the block would hold it.
  void put_row(const std::vector<uint8_t>& value) {
    // The copy outlives the caller's vector, which may be local to a block. describe() comes
    // before column_data[0] is set because it replaces that array with an empty one.
    value_ = value;
    LIGHT_STREAM_SQL& q = stream_->sql;
    describe({SQL_C_BINARY}, {int32_t(value.size())});
    q.column_data[0] = value_.data();
    row_length_ = SQLLEN(value.size());
    q.lengths = &row_length_;
    q.rows_per_fetch = q.block_rows = q.rows_left = 1;
  }
  void TearDown() override {
    // lengths points at row_length_, a member and no heap block, so it is cleared before the
    // stream is freed in ~NzFetch.
    if (stream_) stream_->sql.lengths = nullptr;  // the test's own
    NzFetch::TearDown();
  }
  // memcpy because the offsets used, such as 35 and 39, are not aligned for an int32_t. The vector
  // must already reach at + 4 bytes.
  static void put_int(std::vector<uint8_t>& v, size_t at, int32_t value) { std::memcpy(&v[at], &value, 4); }
  void expect_wgs84_row(const char* srid = "4326") {
    odbc_.expect(kNewLookupSql);
    odbc_.binds({srid});
    odbc_.row({"-400", "-400", "1000000000", "-100000", "10000", "-100000", "10000", wkt_of(4326).c_str()});
  }
  QO_LAYER layer_{};
  COMPRESSED_FEATURE shape_{};
  std::vector<uint8_t> value_;
  SQLLEN row_length_ = 0;
};

TEST_F(NzShapes, AnotherPackagesValueIsWkbBehindAFortyByteHeader) {
  open_stream(false);
  own_layer();
  // The 0xEE filler shows that the header's other bytes do not matter here: the SRID sits in bytes
  // 36 to 39 and the WKB starts at 40.
  std::vector<uint8_t> value(40, 0xEE);
  put_int(value, 36, 4326);
  const std::vector<uint8_t> wkb = wkb_point(1.5, 2);
  value.insert(value.end(), wkb.begin(), wkb.end());
  put_row(value);
  odbc_.expect(kOldLookupSql);
  odbc_.binds({"4326"});
  odbc_.row({"4326", "ignored"});
  ASSERT_EQ(db_copy_feature_row(stream_), 0);
  EXPECT_EQ(layer_.coordref->srid, 4326);
  EXPECT_EQ(shape_.coordref, layer_.coordref);
  EXPECT_GT(shape_.data_size, 0);
  EXPECT_EQ(layer_.eflags & 0x2, 0x2) << "the layer learns it holds points";
  ASSERT_EQ(MUB_feature_uncompress(1, &shape_, &layer_), 0);
  EXPECT_EQ(shape_.numofpts, 1);
}

TEST_F(NzShapes, MakersValueCarriesTheCompressedShapeAfterItsBlock) {
  open_stream(true);
  own_layer();
  // The compressed form of a shape, as the engine makes it, from a first decoding (of a
  // value whose header names no SRID).
  expect_wgs84_row("0");
  {
    std::vector<uint8_t> old(40, 0);
    const std::vector<uint8_t> wkb = wkb_point(1.5, 2);
    old.insert(old.end(), wkb.begin(), wkb.end());
    put_row(old);
    ASSERT_EQ(S_copy_feature_row_old(stream_), 0);
  }
  // Copied out because each case below frees shape_ before it decodes again.
  const std::vector<uint8_t> form(shape_.data, shape_.data + shape_.data_size);
  struct Case {
    int32_t flags;
    size_t block;
  };
  // The block ends at 43, right behind the flags at 39 to 42. Each of the two flag bits adds 17
  // bytes: 43 + 17 = 60 for either, 77 for both.
  const Case cases[] = {{0, 43}, {0x10000, 60}, {0x80000, 60}, {0x90000, 77}};
  for (const Case& c : cases) {
    std::vector<uint8_t> value(c.block + 8, 0);
    value[0] = 1;
    put_int(value, 35, 4326);
    put_int(value, 39, c.flags);
    // Two var-ints padded to 4 bytes each follow the block, which makes the 8 bytes added to its
    // size; the compressed form starts behind them.
    MUB_encode_varLONG(1, &value[c.block], &value[c.block] + 4);
    MUB_encode_varLONG(1, &value[c.block + 4], &value[c.block + 4] + 4);
    value.insert(value.end(), form.begin(), form.end());
    put_row(value);
    // Emptied so that the comparison sees this case's bytes and not those of the case before.
    MUB_comp_feature_free(&shape_);
    shape_ = COMPRESSED_FEATURE{};
    ASSERT_EQ(db_copy_feature_row(stream_), 0) << c.block;
    ASSERT_EQ(shape_.data_size, int32_t(form.size())) << c.block;
    EXPECT_EQ(std::memcmp(shape_.data, form.data(), form.size()), 0) << c.block;
    EXPECT_EQ(shape_.numofpts, 1);
    EXPECT_EQ(shape_.numparts, 1);
  }
}

TEST_F(NzShapes, ValuesThatCannotBeTheirFormAreRefused) {
  open_stream(true);
  own_layer();
  expect_wgs84_row();
  // With no flags set the block is 43 bytes, so the form starts at 43 + 8 = 51 and the whole value
  // is 63 bytes long.
  std::vector<uint8_t> good(43 + 8 + 12, 0);
  good[0] = 1;
  put_int(good, 35, 4326);
  MUB_encode_varLONG(4, &good[51], &good[51] + 4);  // a form of 12 bytes
  struct Case {
    const char* what;
    std::vector<uint8_t> value;
    int rc;
  };
  std::vector<uint8_t> marker = good;
  marker[0] = 2;
  // 30 bytes end before the SRID at 35.
  std::vector<uint8_t> short_value(good.begin(), good.begin() + 30);
  std::vector<uint8_t> long_claim = good;
  MUB_encode_varLONG(4000, &long_claim[51], &long_claim[51] + 4);
  const Case cases[] = {
      {"no marker byte", marker, QO_FUNCTION_NOT_SUPPORTED},
      {"shorter than its header", short_value, QO_INVALID_PARAM_VALUE},
      {"a form longer than the value", long_claim, QO_INVALID_PARAM_VALUE},
  };
  for (const Case& c : cases) {
    put_row(c.value);
    EXPECT_EQ(db_copy_feature_row(stream_), c.rc) << c.what;
  }
  // A layer the stream did not make for itself is no layer of this road.
  layer_.layer_id = 7;
  // The well-formed value is used here so that the refusal can come only from the layer's id.
  put_row(good);
  EXPECT_EQ(db_copy_feature_row(stream_), QO_FUNCTION_NOT_SUPPORTED);
}

TEST_F(NzShapes, FetchedSridMustBeTheFiltersAndTheReferenceTheCallers) {
  open_stream(true);
  own_layer();
  // The value stops where its form would begin; both refusals below are answered without one.
  std::vector<uint8_t> value(43 + 8, 0);
  value[0] = 1;
  put_int(value, 35, 3857);
  put_row(value);
  stream_->sql.srid_filter = 4326;
  odbc_.expect(kNewLookupSql);
  odbc_.binds({"3857"});
  odbc_.row({"-20037700", "-30241100", "10000", "-100000", "10000", "-100000", "10000", ""});
  EXPECT_EQ(db_copy_feature_row(stream_), QO_COORDSYS_UNKNOWN);
  // The filter met; a coordinate reference of the caller's that differs from the layer's.
  stream_->sql.srid_filter = 3857;
  KxCoordRef* other = nullptr;
  KxCoordRefCreate(&other);
  KxCoordRefSetOriginsUnits(other, 0, 0, 1000, 0, 1, 0, 1);
  // The stream only borrows this reference, so the pointer is cleared before the test frees it. No
  // second lookup is scripted: the layer keeps what the first, refused call read.
  stream_->sql.coordref = other;
  EXPECT_EQ(db_copy_feature_row(stream_), QO_COORDREF_MISMATCH);
  stream_->sql.coordref = nullptr;
  KxCoordRefFree(other);
}

}  // namespace
