// The stream record: set-up, what a close releases (leaks and double frees show under
// the sanitizer build), statement parameters and the no-registration edit mode.
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "connection/pg_db_stream.h"
#include "instance/pg_instance_open.h"
#include "raster_store/pg_raster_stream.h"
#include "stream/pg_stream.h"
#include "pg_testbed.h"
#include "connection/pg_text.h"
#include "vyr/layer_record.h"
#include "vyr/shape/feature.h"
#include "vyr/shape/shape.h"

using namespace vyr::pg;

namespace {

// Takes one stream record through its life on a real connection and checks its fields after each
// step. The fixture opens an instance for each test from the PG* environment variables. On that
// instance init makes a stream, load plants heap blocks and non-default values as a statement
// would, and destroy ends it. DB_stream_close may run repeatedly and leaves the stream usable,
// while destroy runs once, before TearDown closes the instance. The RowLocksAndRelease test uses
// no fixture and calls its entry points without a connection.
class Stream : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must come first: the getenv results below go straight into strings, which must not be built
    // from null.
    ASSERT_TRUE(vyr::pg::testing::testbed_configured()) << "PG* variables of the test bed are not set";
    std::string server = std::string("127.0.0.1,") + std::getenv("PGPORT");
    wcopy(hooks_.server_part, DB_HOOKS_SERVER_PART_LEN, from_utf8(server).c_str());
    std::u16string db = from_utf8(std::getenv("PGDATABASE")), user = from_utf8(std::getenv("PGUSER")),
                   pw = from_utf8(std::getenv("PGPASSWORD"));
    ASSERT_EQ(DB_instance_open("i", u"vyr", db.c_str(), user.c_str(), pw.c_str(), &hooks_, 0, &inst_, nullptr), 0);
  }
  void TearDown() override { DB_instance_close(inst_); }

  DB_STREAM* init(int32_t array_size) {
    DB_STREAM_OPTIONS options{};
    options.maxarraysize = array_size;
    DB_STREAM_CALLER caller{u"editor1", "7_3"};
    DB_STREAM* s = nullptr;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this method returns
    // one; after a failed init the caller may get null.
    EXPECT_EQ(DB_stream_init(&s, inst_, &caller, &options), 0);
    return s;
  }
  static void destroy(DB_STREAM* s) {
    EXPECT_EQ(DB_stream_free(s), 0);
    // The record lies in malloc memory, so its destructor is called by hand and the block then
    // goes back through free. The order matters: DB_stream_free still needs a live object.
    s->~DB_STREAM();
    std::free(s);  // as the server does
  }

  DB_INSTANCE_HOOKS hooks_{};
  DB_INSTANCE* inst_ = nullptr;
};

// Fills what a statement leaves behind, all heap-allocated.
void load(DB_STREAM* s, bool own_layer) {
  PgStreamRecord& r = s->rec;
  r.row_buffer = std::malloc(64);
  r.values = static_cast<void**>(std::calloc(4, sizeof(void*)));
  // Releasing both pointers separately would be a double free.
  r.values2 = r.values;  // one block for both arrays
  r.value_buffers[1] = std::malloc(16);
  // The count says two, but entry 1 stays null from calloc, so the release also meets an empty
  // slot.
  r.table_list_count = 2;
  r.table_list = static_cast<VYRWCHAR**>(std::calloc(2, sizeof(VYRWCHAR*)));
  r.table_list[0] = static_cast<VYRWCHAR*>(std::calloc(8, sizeof(VYRWCHAR)));
  r.param_buffer = std::malloc(8);
  r.column_storage = static_cast<int32_t*>(std::calloc(3, sizeof(int32_t)));
  r.query_info.data = std::malloc(100);
  r.edit_state.data = std::malloc(10);
  r.rowid_list = static_cast<int64_t*>(std::calloc(5, sizeof(int64_t)));
  r.array_fetch = 1;
  r.array_rowids = static_cast<int64_t*>(std::calloc(5, sizeof(int64_t)));
  r.array_indicators = static_cast<int16_t*>(std::calloc(5, sizeof(int16_t)));
  r.fetch_buffer_count = 2;
  for (auto& column_buffers : r.fetch_buffers) {
    column_buffers = static_cast<void**>(std::calloc(2, sizeof(void*)));
    column_buffers[0] = std::malloc(4);
    column_buffers[1] = std::malloc(4);
  }
  r.shape = static_cast<COMPRESSED_FEATURE*>(std::calloc(1, sizeof(COMPRESSED_FEATURE)));
  r.shape->data = static_cast<uint8_t*>(std::malloc(32));
  r.shape_owned = 1;
  // Differs from the -1 that init sets, so the close test can tell a reset field from an untouched
  // one; the ids and indexes set further down serve the same way.
  r.shape_column = 2;
  r.filter_buffers[0] = std::malloc(8);
  // Sized by the array size init stored, so init must have run with at least 1: init(10) gives ten
  // pointers, of which the first is filled.
  r.array_row_buffers = static_cast<void**>(std::calloc(size_t(r.settings[3]), sizeof(void*)));
  r.array_row_buffers[0] = std::malloc(8);
  // The struct comes from new and its tile buffer from malloc, so each needs its matching release.
  r.raster = new PgStreamRaster();
  r.raster->tile_buffer = static_cast<unsigned char*>(std::malloc(8));
  r.raster->tile_capacity = 8;
  r.rastercolumn_id = 4;
  r.registration_id = 12;
  r.stmt_index[0] = 7;
  r.globalid_column = 3;
  r.archive_from_param = 5;
  r.archive_import = 1;
  r.archive_import_errors = std::malloc(40);
  if (own_layer) {
    auto* layer = static_cast<QO_LAYER*>(std::calloc(1, sizeof(QO_LAYER)));
    // The id -1 marks a layer the stream owns and must free; a layer with a real id, such as 8 in
    // CachedLayerIsOnlyForgotten, belongs to someone else.
    layer->layer_id = -1;
    s->common.layer = layer;
  }
}

TEST_F(Stream, InitSetsMarkersAndCapsTheArraySize) {
  DB_STREAM* s = init(1000);
  ASSERT_NE(s, nullptr);
  const PgStreamRecord& r = s->rec;
  // The requested 1000 is cut to 250; a smaller request such as 10 is kept as it is.
  EXPECT_EQ(r.settings[3], 250);
  EXPECT_STREQ(r.name, "7_3");
  EXPECT_EQ(ascii_of(r.user), "editor1");
  EXPECT_EQ(s->common.instance, inst_);
  EXPECT_EQ(r.shape_column, -1);
  EXPECT_EQ(r.rowid_column, -1);
  EXPECT_EQ(r.coordref_id, -1);
  EXPECT_EQ(r.registration_id, -1);
  EXPECT_EQ(r.fetch_kind, 5);
  EXPECT_EQ(r.start_flags[0] + r.start_flags[1], 2);
  EXPECT_EQ(r.rastercolumn_id, -1);
  // The empty extent is inverted, minimum high and maximum low, so the first coordinate compared
  // with it replaces both.
  EXPECT_DOUBLE_EQ(r.extents[0].minx, 9.999e35);
  EXPECT_DOUBLE_EQ(r.extents[1].maxy, -9.999e35);
  destroy(s);
  EXPECT_EQ(DB_stream_init(nullptr, inst_, nullptr, nullptr), -65);
}

TEST_F(Stream, CloseReleasesTheStatementAndKeepsTheStreamUsable) {
  DB_STREAM* s = init(10);
  load(s, true);
  EXPECT_EQ(DB_stream_close(s, 0, 0), 0);
  const PgStreamRecord& r = s->rec;
  EXPECT_EQ(r.row_buffer, nullptr);
  EXPECT_EQ(r.values, nullptr);
  EXPECT_EQ(r.table_list, nullptr);
  EXPECT_EQ(r.shape, nullptr);
  EXPECT_EQ(r.shape_column, -1);
  EXPECT_EQ(s->common.layer, nullptr);
  EXPECT_EQ(r.registration_id, -1);
  EXPECT_EQ(r.rastercolumn_id, -1);
  EXPECT_EQ(r.stmt_index[0], 0);
  EXPECT_EQ(r.bounds[0], INT64_MAX);
  EXPECT_EQ(r.globalid_column, -1);
  // Kept without the release flags: filters, array rows, archive settings.
  EXPECT_NE(r.filter_buffers[0], nullptr);
  EXPECT_NE(r.array_row_buffers, nullptr);
  EXPECT_EQ(r.archive_from_param, 5);
  EXPECT_EQ(r.archive_import, 1);
  // Survivors of every close.
  EXPECT_STREQ(r.name, "7_3");
  EXPECT_EQ(r.settings[3], 10);
  EXPECT_EQ(s->common.instance, inst_);

  // A second close finds nothing left to free; free releases the rest.
  EXPECT_EQ(DB_stream_close(s, 0, 0), 0);
  destroy(s);
}

TEST_F(Stream, CachedLayerIsOnlyForgotten) {
  DB_STREAM* s = init(5);
  // Lives on the stack, so a close that tried to free it would fail at once, even with the first
  // release flag set.
  QO_LAYER cached{};
  cached.layer_id = 8;
  s->common.layer = &cached;
  EXPECT_EQ(DB_stream_close(s, 1, 0), 0);
  EXPECT_EQ(s->common.layer, nullptr);
  EXPECT_EQ(cached.layer_id, 8);
  destroy(s);
}

TEST_F(Stream, FreeAfterLoadedStatementLeavesNothing) {
  DB_STREAM* s = init(3);
  load(s, true);
  destroy(s);  // close(1, 1): the sanitizer build reports anything left
}

TEST_F(Stream, ParameterInfoFixesSizesAndWidensNarrowText) {
  DB_STREAM* s = init(1);
  struct Case {
    int32_t type, size, want_type, want_size;
  };
  // Fixed-size types get their own size whatever the caller gave: type 2 with size 9 comes back as
  // 4. Type 5 becomes 14 and keeps its 40, and type 13 keeps its 77.
  const Case cases[] = {{1, 0, 1, 2}, {2, 9, 2, 4}, {3, 0, 3, 4}, {4, 1, 4, 8}, {11, 0, 11, 8},
                        {6, 0, 6, 16}, {7, 0, 7, 36}, {5, 40, 14, 40}, {13, 77, 13, 77}};
  PgParamInfo defs[sizeof cases / sizeof cases[0]];
  for (size_t i = 0; i < std::size(cases); ++i) defs[i] = {cases[i].type, cases[i].size};
  int values = 0;
  DB_stream_set_parameter_info(s, int16_t(std::size(cases)), defs, &values);
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(defs[i].type, cases[i].want_type) << i;
    EXPECT_EQ(defs[i].size, cases[i].want_size) << i;
  }
  EXPECT_EQ(s->rec.param_count, int32_t(std::size(cases)));
  // The stream holds the caller's pointer, not a copy, so the values must outlive their use.
  EXPECT_EQ(s->rec.param_values, &values);
  destroy(s);
}

TEST_F(Stream, NoRegistrationEditModeParsesItsNames) {
  DB_STREAM* s = init(1);
  // Both names are lowercased and split at the dot: the table's qualifier becomes the owner, while
  // the column's qualifier is dropped.
  EXPECT_EQ(DB_stream_set_noreg_dml_mode(s, u"Editor1.Parcels", u"Parcels.ObjectId", 2), 0);
  EXPECT_EQ(ascii_of(s->rec.table), "parcels");
  EXPECT_EQ(ascii_of(s->rec.owner), "editor1");
  EXPECT_EQ(ascii_of(s->rec.noreg_column), "objectid");
  EXPECT_EQ(s->rec.noreg_dml_mode, 2);
  EXPECT_EQ(DB_stream_set_noreg_dml_mode(nullptr, u"t", u"c", 1), 0);
  destroy(s);
}

TEST(RowLocksAndRelease, EntryPointsSucceedWithoutTouchingOutputs) {
  int32_t conflicts = 77;
  int64_t ids[2] = {1, 2};
  int64_t failed = 9;
  EXPECT_EQ(DB_row_lock_add(nullptr, 2, ids, -1, &failed), 0);
  // The failed id is cleared from 9 to 0, unlike the conflict count and the table name below,
  // which keep what the caller put there.
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(DB_row_lock_conflict_by_ids(nullptr, 2, ids, &conflicts), 0);
  EXPECT_EQ(conflicts, 77);
  VYRWCHAR name[8] = u"keep";
  db_make_row_lock_table_name(3, u"gis", name);
  EXPECT_EQ(ascii_of(name), "keep");

  char d[DB_REV_LEN], t[DB_REV_LEN], b[DB_REV_LEN], r[DB_REV_LEN];
  // Longer than the text that replaces it, so a missing terminator would leave a visible tail.
  std::strcpy(d, "stale text that is long");
  EXPECT_EQ(DB_dbms_get_rev(d, t, b, r), 0);
  EXPECT_STREQ(d, " for PostgreSQL");
  EXPECT_STREQ(t, "Wed Jan 20 10:01:53  2016");
  EXPECT_STREQ(b, "Build 2520");
  EXPECT_STREQ(r, "10.3.1 kwexstore");
}

}  // namespace
