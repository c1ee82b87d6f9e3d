// The extent of listed rows' shapes, taken before they are deleted: the rows' shapes in
// system units, slice by slice, and the empty answer when none of them has a shape. The
// areas an insert, an update and a set delete lock: the new shape, the stored rows'
// extent joined with it, and the extent of the rows the delete will remove.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "../layers/layers_fixture.h"
#include "connection/pg_instance.h"
#include "connection/pg_db_stream.h"
#include "layers/pg_layer_cache.h"
#include "instance/pg_backend_services.h"
#include "registry/pg_registration.h"
#include "vyr/backend/admin_entries.h"
#include "vyr/backend/statistics.h"
#include "vyr/backend/stream_insert.h"
#include "vyr/backend/stream_query.h"
#include "vyr/reginfo.h"
#include "vyr/shape/shape.h"

namespace vyr::pg::testing {
namespace {

int32_t registration_hook(void* ctx, const VYRWCHAR* table, DB_REGINFO* out) {
  return db_registry_get_by_name(static_cast<DB_INSTANCE*>(ctx), table, out);
}

class IdListEnvelope : public Layers {
 protected:
  void SetUp() override {
    Layers::SetUp();
    DB_INSTANCE* i = inst();
    db_backend_services_install(i);
    ASSERT_EQ(db_layer_cache_init(i, 0), 0);
    i->common.hooks.server_context = i;
    i->common.hooks.registration_by_name_hook = registration_hook;
    // Row 1 and 2 have points; 3 to 160 none.
    ASSERT_EQ(as_editor("CREATE TABLE editor1.pts (id integer PRIMARY KEY, g geometry); INSERT INTO editor1.pts "
                        "VALUES (1, 'POINT(10 20)'), (2, 'POINT(30 5)'); INSERT INTO editor1.pts SELECT n, NULL "
                        "FROM generate_series(3, 160) n"),
              "");
    ASSERT_EQ(as_editor(draw_first(db_->name(), 6, 41) + "SELECT vyr.VYR_registry_def_insert(41, '" + db_->name() +
                        "', 'pts', 'editor1', 'editor1', 'id', NULL, 7, 1700000000, NULL, NULL, NULL)"),
              "0");
    LayerRecord l(41, "editor1", "pts", "g", QO_STORAGE_GEOMETRY_TYPE | PG_LAYER_POINT);
    ASSERT_EQ(give_drawn_id(db_->name(), "editor1", 5, l.rec.layer_id), "");
    ASSERT_EQ(DB_sp_layers_def_insert(i, &l.rec), 0) << why(i);
    ASSERT_EQ(db_registry_get_by_name(i, u"editor1.pts", &reg_), 0);
    ASSERT_EQ(DB_layer_get_info(i, nullptr, 41, &layer_), 0) << why(i);
    DB_STREAM_OPTIONS options{};
    options.maxarraysize = 1;
    DB_STREAM_CALLER caller{u"editor1", "7_3"};
    ASSERT_EQ(DB_stream_init(&stream_, i, &caller, &options), 0);
  }
  void TearDown() override {
    if (stream_) {
      DB_stream_free(stream_);
      stream_->~DB_STREAM();
      std::free(stream_);
    }
    db_layer_cache_free(inst());
    Layers::TearDown();
  }
  // One row's extent in system units, as the delete-by-id envelope gives it.
  std::vector<int64_t> row(int64_t id) {
    int64_t sys[4] = {};
    int32_t layer_id = 0;
    EXPECT_EQ(DB_envelope_get_delete_by_id(stream_, &reg_, id, sys, &layer_id), 0) << why(inst());
    return {sys[0], sys[1], sys[2], sys[3]};
  }
  DB_REGINFO reg_{};
  QO_LAYER* layer_ = nullptr;
  DB_STREAM* stream_ = nullptr;
};

TEST_F(IdListEnvelope, ListedRowsShapesInSystemUnits) {
  const int64_t big = std::numeric_limits<int64_t>::max();
  const std::vector<int64_t> r1 = row(1), r2 = row(2);
  const std::vector<int64_t> both = {std::min(r1[0], r2[0]), std::min(r1[1], r2[1]), std::max(r1[2], r2[2]),
                                     std::max(r1[3], r2[3])};
  std::vector<int64_t> second_slice;  // 150 ids without shapes, then row 2
  for (int64_t id = 3; id <= 152; ++id) second_slice.push_back(id);
  second_slice.push_back(2);
  struct Case {
    const char* what;
    std::vector<int64_t> ids;
    std::vector<int64_t> want;
  } cases[] = {
      {"two shapes", {1, 2}, both},
      {"one shape and rows without", {3, 2, 99}, r2},
      {"no shape at all", {3, 4, 99}, {big, big, 0, 0}},
      {"no ids", {}, {big, big, 0, 0}},
      {"a shape in the second slice only", second_slice, r2},
  };
  for (const Case& c : cases) {
    int64_t env[4] = {1, 2, 3, 4};
    ASSERT_EQ(DB_envelope_get_id_list(stream_, &reg_, layer_, c.ids.data(), int32_t(c.ids.size()), env), 0)
        << c.what << ": " << why(inst());
    EXPECT_EQ(std::vector<int64_t>(env, env + 4), c.want) << c.what;
  }
  EXPECT_EQ(DB_envelope_get_id_list(stream_, &reg_, nullptr, nullptr, 0, nullptr), QO_INVALID_POINTER);
}


// The area of the rows a stream's delete removes: the extent of exactly those rows, and
// nothing (layer id untouched) when none of them has a shape.
TEST_F(IdListEnvelope, DeleteLocksTheExtentOfTheRowsItRemoves) {
  const std::vector<int64_t> r1 = row(1), r2 = row(2);
  const std::vector<int64_t> both = {std::min(r1[0], r2[0]), std::min(r1[1], r2[1]), std::max(r1[2], r2[2]),
                                     std::max(r1[3], r2[3])};
  struct Case {
    const char16_t* where;
    std::vector<int64_t> want;  // empty: nothing set
  } cases[] = {
      {u"id < 3", both},
      {u"where id = 2", r2},
      {u"id > 2", {}},
      {u"id = 2 or id = 1", both},
      {nullptr, both},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(DB_stream_init_delete_table(stream_, u"editor1.pts", c.where), 0);
    int64_t env[4] = {-1, -1, -1, -1};
    int32_t layer_id = -1;
    ASSERT_EQ(DB_envelope_get_delete(stream_, &reg_, env, &layer_id), 0) << why(inst());
    if (c.want.empty()) {
      EXPECT_EQ(std::vector<int64_t>(env, env + 4), std::vector<int64_t>(4, -1));
      EXPECT_EQ(layer_id, -1);
    } else {
      EXPECT_EQ(std::vector<int64_t>(env, env + 4), c.want);
      EXPECT_EQ(layer_id, 41);
    }
  }
  // A filter that is not one expression never reaches the DBMS.
  ASSERT_EQ(DB_stream_init_delete_table(stream_, u"editor1.pts", u"id = 1; DROP TABLE editor1.pts"), 0);
  int64_t env[4] = {};
  EXPECT_EQ(DB_envelope_get_delete(stream_, &reg_, env, nullptr), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(as_editor("SELECT count(*) FROM editor1.pts"), "160");
  EXPECT_EQ(DB_envelope_get_delete(stream_, nullptr, env, nullptr), QO_INVALID_POINTER);
}

// An insert locks its new shape's envelope; a NULL shape locks nothing.
TEST_F(IdListEnvelope, InsertLocksTheNewShape) {
  stream_->common.layer = layer_;
  const VYRWCHAR* cols[] = {u"id", u"g"};
  ASSERT_EQ(DB_stream_init_insert_noreg_table(stream_, u"editor1.pts", 2, cols), 0);
  DB_COLUMN_DEF defs[2] = {};
  defs[0].type = PG_CT_INTEGER, defs[0].size = 4, defs[1].type = PG_CT_SHAPE;
  ASSERT_EQ(DB_stream_init_array_insert(stream_, 2, defs, 0), 0) << why(inst());
  COMPRESSED_FEATURE shape{};
  shape.minx = 500, shape.miny = 600, shape.maxx = 700, shape.maxy = 800;
  int32_t id = 200;
  void* values[2] = {&id, &shape};
  int16_t ind[2] = {DB_IND_VALUE, DB_IND_VALUE};
  int64_t env[4] = {-1, -1, -1, -1};
  int32_t layer_id = -1;
  ASSERT_EQ(DB_envelope_get_insert(stream_, ind, values, env, &layer_id), 0);
  EXPECT_EQ(std::vector<int64_t>(env, env + 4), (std::vector<int64_t>{500, 600, 700, 800}));
  EXPECT_EQ(layer_id, 41);
  ind[1] = DB_IND_NULL;
  int64_t untouched[4] = {-1, -1, -1, -1};
  layer_id = -1;
  ASSERT_EQ(DB_envelope_get_insert(stream_, ind, values, untouched, &layer_id), 0);
  EXPECT_EQ(std::vector<int64_t>(untouched, untouched + 4), std::vector<int64_t>(4, -1));
  EXPECT_EQ(layer_id, -1);
}

// An update by row id locks the row's stored shape joined with its new one: the stored
// extent from the update stream's shape column, then the new shape's envelope added.
TEST_F(IdListEnvelope, UpdateLocksTheStoredShapeJoinedWithTheNewOne) {
  const std::vector<int64_t> r1 = row(1), r2 = row(2);
  const VYRWCHAR* cols[] = {u"g"};
  ASSERT_EQ(DB_stream_init_update_table(stream_, &reg_, u"editor1.pts", 1, cols, nullptr), 0) << why(inst());
  DB_COLUMN_DEF defs[1] = {};
  defs[0].type = PG_CT_SHAPE;
  ASSERT_EQ(DB_stream_init_update_buffer(stream_, 1, defs), 0) << why(inst());
  const int64_t key = 1;
  const int64_t* key_ptr = &key;
  double stored[4] = {};
  int32_t layer_id = 0;
  ASSERT_EQ(DB_envelope_get_rows_update(stream_, 0, stored, 0, &key_ptr, u"id", &layer_id), 0) << why(inst());
  EXPECT_EQ(layer_id, 41);
  EXPECT_DOUBLE_EQ(stored[0], 10);
  EXPECT_DOUBLE_EQ(stored[1], 20);
  EXPECT_DOUBLE_EQ(stored[2], 10);
  EXPECT_DOUBLE_EQ(stored[3], 20);

  COMPRESSED_FEATURE shape{};  // row 2's place
  shape.minx = r2[0], shape.miny = r2[1], shape.maxx = r2[2], shape.maxy = r2[3];
  void* values[1] = {&shape};
  int16_t ind[1] = {DB_IND_VALUE};
  const double empty[4] = {DB_ENVELOPE_EMPTY_MIN, DB_ENVELOPE_EMPTY_MIN, DB_ENVELOPE_EMPTY_MAX,
                           DB_ENVELOPE_EMPTY_MAX};
  struct Case {
    const char* what;
    const double* layer_env;
    int16_t shape_ind;
    std::vector<int64_t> want;  // empty: nothing set
  } cases[] = {
      {"stored and new", stored, DB_IND_VALUE,
       {std::min(r1[0], r2[0]), std::min(r1[1], r2[1]), std::max(r1[2], r2[2]), std::max(r1[3], r2[3])}},
      {"stored, the new shape NULL", stored, DB_IND_NULL, r1},
      {"nothing stored: the new shape", empty, DB_IND_VALUE, r2},
      {"nothing stored, no new shape", empty, DB_IND_NULL, {}},
  };
  for (const Case& c : cases) {
    ind[0] = c.shape_ind;
    int64_t env[4] = {-1, -1, -1, -1};
    ASSERT_EQ(DB_envelope_readjust(stream_, ind, values, c.layer_env, env), 0) << c.what;
    EXPECT_EQ(std::vector<int64_t>(env, env + 4), c.want.empty() ? std::vector<int64_t>(4, -1) : c.want) << c.what;
  }
}

}  // namespace
}  // namespace vyr::pg::testing
