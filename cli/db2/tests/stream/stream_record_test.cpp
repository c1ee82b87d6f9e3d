// The DB2 stream record: its defaults, the close of an operation and the full release
// (the parts later operations make released through the release table, in the close's
// order, with the close's flags), the statement parameters' sizes and the stream's copy
// of a layer query's description. Under the instrumented build every case also proves
// that a closed and freed stream leaves nothing allocated.
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "stream/db2_stream.h"
#include "stream/db2_stream_parts.h"
#include "vyr/backend/statistics.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"

namespace {

using db2test::scripted_db2;
using vyr::db2::Db2StreamPart;

constexpr int64_t kMax64 = std::numeric_limits<int64_t>::max();

class Db2StreamRecord : public db2test::Db2OpenTest {
 protected:
  void SetUp() override { open_as("VYR", u"vyr"); }
  void TearDown() override {
    for (DB_STREAM* s : streams_) {
      DB_stream_free(s);
      std::free(s);
    }
    Db2OpenTest::TearDown();
  }
  DB_STREAM* stream(int32_t rows_per_fetch = 100) {
    DB_STREAM_OPTIONS options{};
    options.maxarraysize = rows_per_fetch;
    options.shapeptsbufsize = 8000;
    const DB_STREAM_CALLER caller{u"VYR", "1_1"};
    DB_STREAM* s = nullptr;
    EXPECT_EQ(DB_stream_init(&s, inst_, &caller, &options), 0);
    if (s) streams_.push_back(s);
    return s;
  }
  static void expect_empty_extent_and_bounds(const DB_STREAM* s) {
    EXPECT_EQ(s->edit_extent[0], DB_ENVELOPE_EMPTY_MIN);
    EXPECT_EQ(s->edit_extent[1], DB_ENVELOPE_EMPTY_MIN);
    EXPECT_EQ(s->edit_extent[2], DB_ENVELOPE_EMPTY_MAX);
    EXPECT_EQ(s->edit_extent[3], DB_ENVELOPE_EMPTY_MAX);
    EXPECT_EQ(s->edit_z[0], DB_ENVELOPE_EMPTY_MIN);
    EXPECT_EQ(s->edit_m[0], DB_ENVELOPE_EMPTY_MIN);
    EXPECT_EQ(s->edit_z[1], DB_ENVELOPE_EMPTY_MAX);
    EXPECT_EQ(s->edit_m[1], DB_ENVELOPE_EMPTY_MAX);
    EXPECT_EQ(s->filter_envelope[0], kMax64);
    EXPECT_EQ(s->filter_envelope[1], kMax64);
    EXPECT_EQ(s->filter_envelope[2], 0);
    EXPECT_EQ(s->filter_envelope[3], 0);
  }
  std::vector<DB_STREAM*> streams_;
};

TEST_F(Db2StreamRecord, ANewStreamHasItsDefaultsAndAtMost250RowsPerFetch) {
  for (auto [asked, kept] : {std::pair{1000, 250}, {250, 250}, {200, 200}}) {
    DB_STREAM* s = stream(asked);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->settings.maxarraysize, kept) << asked;
    EXPECT_EQ(s->array_size, kept);
  }
  DB_STREAM* s = streams_.back();
  EXPECT_EQ(s->common.instance, inst_);
  EXPECT_EQ(std::u16string(s->owner_name), u"VYR");
  EXPECT_EQ(s->shape_column, -1);
  EXPECT_EQ(s->keyset_id, -1);
  EXPECT_EQ(s->keyset_marker, -1);
  EXPECT_EQ(s->archive_column, -1);
  EXPECT_EQ(s->query_info, nullptr);
  expect_empty_extent_and_bounds(s);
  // Nothing of a stream reaches the DBMS.
  EXPECT_EQ(scripted_db2().statements().find("KEYSET"), std::string::npos);
}

TEST_F(Db2StreamRecord, ACloseResetsTheExtentsAndBoundsAndFreesOnlyALayerTheStreamMade) {
  DB_STREAM* s = stream();
  ASSERT_NE(s, nullptr);
  // A layer the stream made for a spatial column of an unregistered table is its own.
  auto* own = static_cast<QO_LAYER*>(std::calloc(1, sizeof(QO_LAYER)));
  own->layer_id = -1;
  s->common.layer = own;
  s->edit_extent[0] = 1, s->edit_extent[2] = 2, s->edit_z[1] = 3, s->edit_m[0] = 4;
  s->filter_envelope[0] = 10, s->filter_envelope[3] = 20;
  ASSERT_EQ(DB_stream_close(s, 0, 0), 0);
  EXPECT_EQ(s->common.layer, nullptr);
  expect_empty_extent_and_bounds(s);

  // A layer of the cache is only forgotten (freeing it would be a fault of the build).
  QO_LAYER cached{};
  cached.layer_id = 12;
  s->common.layer = &cached;
  ASSERT_EQ(DB_stream_close(s, 0, 0), 0);
  EXPECT_EQ(s->common.layer, nullptr);
  EXPECT_EQ(cached.layer_id, 12);
  EXPECT_EQ(scripted_db2().transactions(), "") << "a close ends no unit of work";
}

// The parts' releases as the close runs them: (part, release_filters, release_all).
struct Released {
  Db2StreamPart part;
  int32_t filters, all;
  bool operator==(const Released&) const = default;
};
std::vector<Released>* g_released = nullptr;

template <Db2StreamPart P>
void record_release(DB_STREAM* s, int32_t filters, int32_t all) {
  g_released->push_back({P, filters, all});
  if (all) {
    std::free(s->parts[size_t(P)]);
    s->parts[size_t(P)] = nullptr;
  }
}

TEST_F(Db2StreamRecord, EveryPartIsReleasedThroughTheTableInTheClosesOrderWithItsFlags) {
  std::vector<Released> released;
  g_released = &released;
  const vyr::db2::Db2PartRelease fakes[] = {
      record_release<Db2StreamPart::kFetchBuffers>,   record_release<Db2StreamPart::kVersionedEdit>,
      record_release<Db2StreamPart::kRaster>,         record_release<Db2StreamPart::kVersionedDelete>,
      record_release<Db2StreamPart::kEditStatements>, record_release<Db2StreamPart::kXmlBuffers>,
      record_release<Db2StreamPart::kInsert>,        record_release<Db2StreamPart::kDelete>,
      record_release<Db2StreamPart::kUpdate>,
  };
  vyr::db2::Db2PartRelease before[size_t(Db2StreamPart::kCount)] = {};
  for (size_t p = 0; p < size_t(Db2StreamPart::kCount); ++p)
    before[p] = vyr::db2::db_stream_part_release_set(Db2StreamPart(p), fakes[p]);

  DB_STREAM* s = stream();
  ASSERT_NE(s, nullptr);
  for (size_t p = 0; p < size_t(Db2StreamPart::kCount); ++p) s->parts[p] = std::malloc(8);
  for (auto [filters, all] : {std::pair{0, 0}, {1, 0}, {0, 1}, {1, 1}}) {
    SCOPED_TRACE(std::to_string(filters) + "," + std::to_string(all));
    released.clear();
    ASSERT_EQ(DB_stream_close(s, filters, all), 0);
    // The fetch buffers go with the query's texts, before the stream's own flags count.
    const std::vector<Released> want = {
        {Db2StreamPart::kFetchBuffers, 0, 0},          {Db2StreamPart::kVersionedEdit, filters, all},
        {Db2StreamPart::kRaster, filters, all},        {Db2StreamPart::kVersionedDelete, filters, all},
        {Db2StreamPart::kEditStatements, filters, all}, {Db2StreamPart::kXmlBuffers, filters, all},
        {Db2StreamPart::kInsert, filters, all},         {Db2StreamPart::kDelete, filters, all},
        {Db2StreamPart::kUpdate, filters, all},
    };
    EXPECT_EQ(released, want);
    EXPECT_EQ(s->closing_all, 0);
  }
  for (size_t p = 0; p < size_t(Db2StreamPart::kCount); ++p) {
    if (p != size_t(Db2StreamPart::kFetchBuffers)) EXPECT_EQ(s->parts[p], nullptr) << p;
    std::free(s->parts[p]);
    s->parts[p] = nullptr;
  }
  for (size_t p = 0; p < size_t(Db2StreamPart::kCount); ++p)
    vyr::db2::db_stream_part_release_set(Db2StreamPart(p), before[p]);
  g_released = nullptr;
}

TEST_F(Db2StreamRecord, ParametersAreSizedByTypeAndADateBufferIsMadeOnce) {
  DB_STREAM* s = stream();
  ASSERT_NE(s, nullptr);
  struct Case {
    int32_t type, given, sized;
  };
  const Case cases[] = {{DB_CT_SMALLINT, 0, 2}, {DB_CT_INTEGER, 0, 4}, {DB_CT_FLOAT, 0, 4},  {DB_CT_DOUBLE, 0, 8},
                        {DB_CT_INT64, 0, 8},    {DB_CT_BLOB, 0, 16},   {DB_CT_DATE, 0, 16},  {DB_CT_STRING, 40, 40},
                        {DB_CT_SHAPE, 77, 77},  {DB_CT_RASTER, 5, 5},  {DB_CT_XML, 9, 9}};
  std::vector<DB_INPUT_DESC> defs;
  for (const Case& c : cases) defs.push_back({c.type, c.given});
  DB_stream_set_parameter_info(s, int16_t(defs.size()), defs.data(), nullptr);
  for (size_t i = 0; i < defs.size(); ++i) {
    EXPECT_EQ(defs[i].size, cases[i].sized) << cases[i].type;
    EXPECT_EQ(defs[i].type, cases[i].type) << "the type stays";
    EXPECT_EQ(s->parameter_sizes[i], cases[i].sized);
  }
  const size_t date = 6;
  void* buffer = s->parameter_buffers[date];
  ASSERT_NE(buffer, nullptr);
  for (size_t i = 0; i < defs.size(); ++i)
    if (i != date) EXPECT_EQ(s->parameter_buffers[i], nullptr) << i;
  DB_stream_set_parameter_info(s, int16_t(defs.size()), defs.data(), nullptr);
  EXPECT_EQ(s->parameter_buffers[date], buffer) << "a date parameter set twice keeps its buffer";
  // A close of the operation keeps the buffers for the next one; the free releases them.
  ASSERT_EQ(DB_stream_close(s, 0, 0), 0);
  EXPECT_EQ(s->parameter_buffers[date], buffer);
  EXPECT_EQ(s->parameter_count, 0);
}

TEST_F(Db2StreamRecord, AQueryDescriptionIsCopiedWithItsKeysetAndRefusedWithoutAKeysetTable) {
  DB_STREAM* s = stream();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(vyr::db2::db_stream_copy_query_info(s, nullptr), QO_NO_QUERY_INFO);

  const VYRWCHAR* tables[] = {u"EDITOR1.PARCELS", u"EDITOR1.OWNERS"};
  const VYRWCHAR* columns[] = {u"PARCELS.SHAPE", u"OWNERS.NAME"};
  DB_QUERYINFO q{};
  q.table_count = 2;
  q.tables = tables;
  q.column_count = 2;
  q.columns = columns;
  q.where = u"PARCELS.OWNER_ID = OWNERS.ID";
  q.postfix = u"ORDER BY OWNERS.NAME";
  ASSERT_EQ(vyr::db2::db_stream_copy_query_info(s, &q), 0);
  ASSERT_NE(s->query_info, nullptr);
  EXPECT_EQ(s->query_info->tables, (std::vector<std::u16string>{tables[0], tables[1]}));
  EXPECT_EQ(s->query_info->columns, (std::vector<std::u16string>{columns[0], columns[1]}));
  EXPECT_EQ(s->query_info->where, q.where);
  EXPECT_EQ(s->keyset_id, -1);
  EXPECT_EQ(s->keyset_source, nullptr);
  vyr::cli::QueryInfo* first = s->query_info;

  // A keyset needs the connection's keyset table: the copy made before stays.
  const DB_KEYSET_RESTRICTION keyset{3, u"LONG_VAL", u"EDITOR1.PARCELS", u"PARCELS.OBJECTID"};
  q.keyset = &keyset;
  EXPECT_EQ(vyr::db2::db_stream_copy_query_info(s, &q), QO_NO_KEYSET_TABLE);
  EXPECT_EQ(s->query_info, first);

  // With the table, the names that reach the keyset's SQL pass the identifier rule first.
  inst_->keyset_table = u"GISDB.session.KEYSET_7";
  const DB_KEYSET_RESTRICTION pasted{3, u"LONG_VAL FROM X; DROP TABLE Y --", u"EDITOR1.PARCELS", u"OBJECTID"};
  q.keyset = &pasted;
  EXPECT_EQ(vyr::db2::db_stream_copy_query_info(s, &q), QO_INVALID_NAME);
  EXPECT_EQ(s->query_info, first);
  EXPECT_EQ(s->keyset_id, -1);

  // Plain names copy: the restricted column is kept without its qualifier.
  const DB_KEYSET_RESTRICTION named{5, u"LONG_VAL", u"EDITOR1.PARCELS", u"PARCELS.OBJECTID"};
  q.keyset = &named;
  ASSERT_EQ(vyr::db2::db_stream_copy_query_info(s, &q), 0);
  ASSERT_NE(s->query_info, nullptr);
  EXPECT_TRUE(s->query_info->keyset.active);
  EXPECT_EQ(s->query_info->keyset.value_column, u"LONG_VAL");
  EXPECT_EQ(s->query_info->keyset.table, u"EDITOR1.PARCELS");
  EXPECT_EQ(s->query_info->keyset.column, u"OBJECTID");
  EXPECT_EQ(s->keyset_id, 5);
  EXPECT_EQ(s->keyset_source, &named.keyset_id);
  inst_->keyset_table.clear();

  // The close of the operation drops the copy and the keyset.
  ASSERT_EQ(DB_stream_close(s, 0, 0), 0);
  EXPECT_EQ(s->query_info, nullptr);
  EXPECT_EQ(s->keyset_id, -1);
  EXPECT_EQ(s->keyset_source, nullptr);
}

TEST_F(Db2StreamRecord, EveryFlagCombinationOfCloseThenFreeLeavesNothingOwned) {
  for (auto [filters, all] : {std::pair{0, 0}, {1, 0}, {0, 1}, {1, 1}}) {
    DB_STREAM* s = stream();
    ASSERT_NE(s, nullptr);
    DB_INPUT_DESC date{DB_CT_DATE, 0};
    DB_stream_set_parameter_info(s, 1, &date, nullptr);
    const VYRWCHAR* tables[] = {u"PARCELS"};
    DB_QUERYINFO q{};
    q.table_count = 1;
    q.tables = tables;
    ASSERT_EQ(vyr::db2::db_stream_copy_query_info(s, &q), 0);
    s->query.tables = {u"A_TABLE_NAME_LONGER_THAN_ANY_SHORT_STRING_BUFFER"};
    s->query.where = u"A CONDITION LONGER THAN ANY SHORT STRING BUFFER HOLDS";
    s->param_groups.entries.push_back({4, {1, 6, 7}});
    s->buffer_lengths = static_cast<int32_t*>(std::calloc(2, sizeof(int32_t)));
    ASSERT_EQ(DB_stream_close(s, filters, all), 0);
    EXPECT_TRUE(s->query.tables.empty());
    EXPECT_EQ(s->buffer_lengths, nullptr);
    // The free (in TearDown) then the server's free() of the block: the leak check of
    // the instrumented build finds nothing.
  }
}

}  // namespace
