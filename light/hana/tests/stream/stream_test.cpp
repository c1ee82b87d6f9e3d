// SQL streams over the scripted driver: the SRID filter in the DBMS's numbering, the
// caller's parameters bound in marker order at every execute, long values of the row and
// their segments, shapes the shape library refuses, and the identity value of the last
// insert.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../hn_scripted.h"
#include "stream/hn_stream.h"
#include "vyr/shape/feature.h"

namespace {

using hntest::N;

// Adds one stream to the scripted instance. It stays null until make_stream runs and is released
// before the base TearDown, since it was initialised on the base's instance.
class HnStream : public hntest::Scripted {
 protected:
  void TearDown() override {
    if (stream_) {
      DB_stream_free(stream_);
      std::free(stream_);
    }
    hntest::Scripted::TearDown();
  }
  void make_stream() {
    open_ready();
    DB_STREAM_CALLER caller{u"EDITOR1", "1_1"};
    ASSERT_EQ(DB_stream_init(&stream_, inst_, &caller, nullptr), 0);
  }
  DB_STREAM* stream_ = nullptr;
};

// Of these three only 4326 is renumbered, by adding 1000000000; 3857 and 0 are kept as given.
TEST_F(HnStream, SridFilterInTheDbmsNumbering) {
  make_stream();
  struct Case {
    int32_t given, kept;
  };
  for (const Case& c : {Case{4326, 1000004326}, Case{3857, 3857}, Case{0, 0}}) {
    EXPECT_EQ(DB_stream_set_srid_filter(stream_, c.given), 0);
    EXPECT_EQ(stream_->sql->srid_filter, c.kept) << c.given;
  }
}

// Every execute binds the caller's values as they are then; a NULL stays NULL.
TEST_F(HnStream, ParametersInMarkerOrderAtEveryExecute) {
  make_stream();
  const char* sql = "UPDATE EDITOR1.T SET A = ?, B = ?, C = ? WHERE D = ?";
  int32_t a = 7;
  std::u16string b = u"text";
  double c = 2.5;
  DB_DATE_VALUE d{};
  // Fields count as in struct tm, years from 1900 and months from 0: 126 and 2 give 2026-03 in the
  // bound text.
  d.tm_year = 126, d.tm_mon = 2, d.tm_mday = 4, d.tm_hour = 5, d.tm_min = 6, d.tm_sec = 7;
  DB_INPUT_DESC defs[4] = {{DB_CT_INTEGER, 4}, {DB_CT_STRING, 10}, {DB_CT_DOUBLE, 8}, {DB_CT_DATE, 16}};
  // The entries hold addresses, not copies, so the later change of a to 8 reaches the second
  // execute without describing the parameters again.
  DB_PARAM_VALUE values[4] = {{&a, DB_IND_VALUE}, {b.data(), DB_IND_VALUE}, {&c, DB_IND_VALUE}, {&d, DB_IND_VALUE}};
  DB_stream_set_parameter_info(stream_, 4, defs, values);
  odbc_.expect(sql);
  odbc_.binds({"7", "text", "2.5", "2026-03-04 05:06:07"});
  odbc_.binds({"8", "<null>", "2.5", "2026-03-04 05:06:07"});
  ASSERT_EQ(DB_stream_prepare_sql(stream_, u"UPDATE EDITOR1.T SET A = ?, B = ?, C = ? WHERE D = ?", 0), 0);
  // The log is cumulative; this offset limits the comparison to the two executes below.
  const size_t before = odbc_.params_log().size();
  ASSERT_EQ(DB_stream_execute_query(stream_, 0, 0, nullptr, nullptr), 0);
  a = 8;
  // The indicator decides: the pointer still leads to "text", yet the marker is sent as NULL.
  values[1].indicator = DB_IND_NULL;
  ASSERT_EQ(DB_stream_execute_query(stream_, 0, 0, nullptr, nullptr), 0);
  EXPECT_EQ(odbc_.params_log().substr(before),
            "1=7;2=text;3=2.5;4=2026-03-04 05:06:07;\n1=8;2=<null>;3=2.5;4=2026-03-04 05:06:07;\n");
}

// The row carries the first 60,000 bytes of a long value; the rest comes by segments,
// also when a later row is shorter.
TEST_F(HnStream, LongValuesInPieces) {
  make_stream();
  odbc_.expect("SELECT id, data FROM EDITOR1.FILES");
  odbc_.column("ID", 4, 10, 0, false);
  odbc_.column("DATA", SQL_LONGVARBINARY, 0, 0, true);
  // Both values exceed the 60,000 bytes a row carries, leaving 40,000 and 30,000 for the segments.
  // The single 'z' marks the true end of the first value.
  std::string big(100000, 'a'), second(90000, 'b');
  big[99999] = 'z';
  odbc_.row_bytes({"1", big});
  odbc_.row_bytes({"2", second});
  // The second list flags NULL by column, so the empty string for DATA is a NULL here.
  odbc_.row_bytes({"3", ""}, {false, true});
  ASSERT_EQ(DB_stream_prepare_sql(stream_, u"SELECT id, data FROM EDITOR1.FILES", 0), 0);
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  ASSERT_EQ(DB_stream_describe_sql(stream_, nullptr, &count, &defs, nullptr, nullptr), 0);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(defs[1].type, DB_CT_BLOB);
  ASSERT_EQ(DB_stream_execute_query(stream_, 0, 0, nullptr, nullptr), 0);
  struct Want {
    int32_t id;
    int32_t first;
    size_t total;
    int16_t indicator;
  };
  for (const Want& w : {Want{1, 60000, 100000, DB_IND_VALUE}, Want{2, 60000, 90000, DB_IND_VALUE},
                        Want{3, 0, 0, DB_IND_NULL}}) {
    int32_t id = 0;
    // Larger than 60,000 on purpose: a first length of 60,000 then comes from the row's limit and
    // not from the size of this buffer.
    std::vector<uint8_t> room(70000);
    DB_BLOB_VALUE blob{0, int32_t(room.size()), room.data()};
    void* values[2] = {&id, &blob};
    int16_t ind[2] = {};
    ASSERT_EQ(DB_stream_fetch_row(stream_, 0, values, ind, nullptr, nullptr), 0);
    EXPECT_EQ(id, w.id);
    EXPECT_EQ(ind[1], w.indicator);
    EXPECT_EQ(blob.length, w.first) << w.id;
    size_t total = size_t(blob.length);
    std::vector<uint8_t> piece(60000);
    // Starting at 1 only enters the loop; a segment of length 0 ends it. The first row goes 60,000
    // + 40,000 = 100,000, then 0, while the NULL row gets 0 at once.
    for (int32_t got = 1; got > 0;) {
      ASSERT_EQ(DB_stream_get_blob_segment(stream_, 1, int32_t(piece.size()), &got, piece.data()), 0);
      // Runs before total grows, so it picks the segment that completes the first value; the other
      // rows never reach 100,000.
      if (got > 0 && total + size_t(got) == 100000) {
        EXPECT_EQ(piece[size_t(got) - 1], 'z');
      }
      total += size_t(got);
    }
    EXPECT_EQ(total, w.total) << w.id;
  }
  int16_t ind[2];
  EXPECT_EQ(DB_stream_fetch_row(stream_, 0, nullptr, ind, nullptr, nullptr), QO_NO_MORE_ROWS);
  std::free(defs);
}

// A WKB value the shape library refuses: its code, and the shape column NULL.
TEST_F(HnStream, RefusedShapeIsNull) {
  make_stream();
  odbc_.expect("SELECT id, shape FROM EDITOR1.PLACES");
  odbc_.column("ID", 4, 10, 0, false);
  odbc_.column("SHAPE", 74, 0, 0, true);
  // The length is explicit because the value contains zero bytes, at which a plain C string would
  // end.
  odbc_.row_bytes({"1", std::string("\x01\x03\x00\x00\x00\x01\x00\x00\x00", 9)});  // a ring without its points
  odbc_.expect(" SELECT    srs_id,    definition  FROM SYS.ST_SPATIAL_REFERENCE_SYSTEMS  WHERE srs_id = ? ");
  // The lookup uses the DBMS's number, while the layer's reference ends up with the caller's 4326,
  // as checked below.
  odbc_.binds({"1000004326"});
  odbc_.row({"1000004326", ""});
  ASSERT_EQ(DB_stream_prepare_sql(stream_, u"SELECT id, shape FROM EDITOR1.PLACES", 0), 0);
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  QO_LAYER** layers = nullptr;
  int32_t* kinds = nullptr;
  ASSERT_EQ(DB_stream_describe_sql(stream_, nullptr, &count, &defs, &layers, &kinds), 0);
  EXPECT_EQ(defs[1].type, DB_CT_SHAPE);
  EXPECT_EQ(kinds[1], 12);
  ASSERT_NE(layers[1], nullptr);
  EXPECT_EQ(layers[0], nullptr);
  ASSERT_EQ(DB_stream_set_srid_filter(stream_, 4326), 0);
  COMPRESSED_FEATURE shape;
  std::memset(&shape, 0, sizeof shape);
  // Execute gets the array with only the shape's slot filled; the id's address is added before the
  // fetch.
  void* values[2] = {nullptr, &shape};
  ASSERT_EQ(DB_stream_execute_query(stream_, 0, 0, nullptr, values), 0);
  int32_t id = 0;
  values[0] = &id;
  // Both start as DB_IND_VALUE, so a NULL found afterwards was written by the failing fetch.
  int16_t ind[2] = {DB_IND_VALUE, DB_IND_VALUE};
  EXPECT_LT(DB_stream_fetch_row(stream_, 0, values, ind, nullptr, nullptr), 0);
  EXPECT_EQ(ind[1], DB_IND_NULL);
  EXPECT_EQ(layers[1]->coordref->srid, 4326);
  // The shape's contents go back through the shape library, the two described arrays through plain
  // free.
  MUB_comp_feature_free(&shape);
  std::free(defs);
  std::free(layers);
}

TEST_F(HnStream, IdentityOfTheLastInsert) {
  make_stream();
  struct Case {
    std::vector<const char*> row;  // empty: no row
    bool fails;
    int rc;
    int64_t value;
  };
  // A NULL identity is a success with value 0, unlike a missing row or a failed statement, which
  // return codes of their own.
  const Case cases[] = {
      {{"42"}, false, 0, 42},
      {{nullptr}, false, 0, 0},
      {{}, false, QO_NO_MORE_ROWS, 0},
      {{}, true, QO_DB_IO_ERROR, 0},
  };
  for (const Case& c : cases) {
    odbc_.expect("SELECT CURRENT_IDENTITY_VALUE() FROM dummy");
    if (!c.row.empty()) odbc_.row(c.row);
    if (c.fails) odbc_.fail("HY000", 1, "no");
    // No case expects -1, so the value check proves that the output is set to 0 on the failing
    // paths too.
    int64_t value = -1;
    EXPECT_EQ(DB_stream_get_last_aincr_id(stream_, &value), c.rc);
    EXPECT_EQ(value, c.value);
  }
}

}  // namespace
