// The area an edit's row covers on DB2: an insert's shape in system units and the layer
// (a row without a shape, or a stream that inserts none, sets nothing); an update's rows
// as its condition picks them, joined with the new shape; the rows a set-up delete picks.
#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "layer_stats_fixture.h"
#include "vyr/backend/stream_edit.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/shape/feature.h"

namespace {

using db2test::scripted_db2;

class Db2InsertEnvelope : public db2test::Db2EditStreamTest {
 protected:
  void SetUp() override {
    Db2EditStreamTest::SetUp();
    ref_.ref->srid = 2000000001;
    db2test::cache_parcels_layer(inst_, &layer_, ref_.ref, QO_PRIV_SELECT | QO_PRIV_INSERT);
    reg_.object_flags |= DB_REG_LAYER;
  }
  TestRef ref_;
  QO_LAYER layer_{};
};

TEST_F(Db2InsertEnvelope, TheRowsShapeIsTheArea) {
  TestShape square(ref_.ref, "POLYGON ((0 0, 0 10, 10 10, 10 0, 0 0))");
  ASSERT_EQ(MUB_feature_compress(square.s, 0), 0);
  int32_t id = 1;
  void* values[] = {&id, square.s};
  int16_t ind[] = {DB_IND_VALUE, DB_IND_VALUE};
  int64_t env[4] = {-1, -1, -1, -1};
  int32_t layer_id = 0;
  EXPECT_EQ(DB_envelope_get_insert(s_, ind, values, env, &layer_id), 0) << "no insert set up";
  EXPECT_EQ(layer_id, 0);

  expect_primary("SELECT ID,SHAPE FROM GIS.PARCELS");
  scripted_db2().column("ID", SQL_INTEGER, 10, 0, false);
  scripted_db2().column("SHAPE", -98, 1048576, 0, true);
  scripted_db2().column_type_name("SHAPE", "DB2GSE.ST_POLYGON");
  expect_primary(
      "INSERT INTO GIS.PARCELS (ID, SHAPE) VALUES (?, DB2GSE.PolyFromVyr(cast (? as blob(4M)),cast (? as "
      "varchar(255)),2000000001))");
  const VYRWCHAR* columns[] = {u"ID", u"SHAPE"};
  ASSERT_EQ(DB_stream_init_insert_table(s_, u"gis.parcels", &reg_, 0, 2, columns, nullptr), 0);
  ind[1] = DB_IND_NULL;
  EXPECT_EQ(DB_envelope_get_insert(s_, ind, values, env, &layer_id), 0);
  EXPECT_EQ(layer_id, 0) << "a row without a shape";
  ind[1] = DB_IND_VALUE;
  ASSERT_EQ(DB_envelope_get_insert(s_, ind, values, env, &layer_id), 0);
  EXPECT_EQ(layer_id, 7);
  const COMPRESSED_FEATURE* f = square.s;
  EXPECT_EQ(env[0], f->minx);
  EXPECT_EQ(env[1], f->miny);
  EXPECT_EQ(env[2], f->maxx);
  EXPECT_EQ(env[3], f->maxy);
  EXPECT_LT(env[0], env[2]);
  next_case();
}

// A stream over GIS.PARCELS (a layer, rights to change its rows) for the update and
// delete envelopes; the square (0 0, 10 10) as the new shape.
class Db2EditRowsEnvelope : public db2test::Db2EditStreamTest {
 protected:
  void SetUp() override {
    Db2EditStreamTest::SetUp();
    ref_.ref->srid = 2000000001;
    db2test::cache_parcels_layer(inst_, &layer_, ref_.ref,
                                 QO_PRIV_SELECT | QO_PRIV_INSERT | QO_PRIV_UPDATE | QO_PRIV_DELETE);
    reg_.object_flags |= DB_REG_LAYER;
    ASSERT_EQ(MUB_feature_compress(square_.s, 0), 0);
  }
  // The update's describe and prepare, by its condition or by a fixed row id.
  // An id of -1: each row's id its last value.
  void update(const char16_t* where, int64_t row_id = 0) {
    const bool id_per_row = !where && row_id == -1;
    expect_primary(id_per_row ? "SELECT SHAPE,OBJECTID FROM GIS.PARCELS" : "SELECT SHAPE FROM GIS.PARCELS");
    scripted_db2().column("SHAPE", -98, 1048576, 0, true);
    scripted_db2().column_type_name("SHAPE", "DB2GSE.ST_POLYGON");
    if (id_per_row) scripted_db2().column("OBJECTID", SQL_INTEGER, 10, 0, false);
    const std::string constructor = "DB2GSE.PolyFromVyr(cast (? as blob(4M)),cast (? as varchar(255)),2000000001)";
    expect_primary("UPDATE GIS.PARCELS SET SHAPE = " + constructor +
                   (where ? " WHERE (" + vyr::core::narrow(where) + ")" : " WHERE OBJECTID = ?"));
    // Slots the back-end may write, as the server's are: the row id's comes empty.
    VYRWCHAR shape[DB_REGINFO_NAME_LEN] = u"SHAPE", slot[DB_REGINFO_NAME_LEN] = {};
    VYRWCHAR* columns[] = {shape, slot};
    const int16_t count = id_per_row ? 2 : 1;
    if (where) {
      VYRWCHAR* owned = static_cast<VYRWCHAR*>(std::malloc((std::char_traits<char16_t>::length(where) + 1) * 2));
      std::memcpy(owned, where, (std::char_traits<char16_t>::length(where) + 1) * 2);
      ASSERT_EQ(DB_stream_init_update_table(s_, &reg_, u"gis.parcels", 1, columns, owned), 0);
    } else {
      ASSERT_EQ(DB_stream_init_set_row(s_, &reg_, row_id, count, columns, nullptr), 0);
    }
    ASSERT_EQ(DB_stream_init_update_buffer(s_, count, nullptr), 0);
    next_case();
  }
  // The layer's (x, y) in system units (origins -1000, units 1000).
  static int64_t sys(double v) { return int64_t((v + 1000) * 1000); }
  TestRef ref_;
  QO_LAYER layer_{};
  TestShape square_{ref_.ref, "POLYGON ((0 0, 0 10, 10 10, 10 0, 0 0))"};
};

// The stored rows' extent under the update's condition joined with the new shape: each
// alone when the other is empty, nothing at all when both are; a failed query returned
// with the DBMS's words on the stream.
TEST_F(Db2EditRowsEnvelope, AnUpdateJoinsItsRowsExtentWithTheNewShape) {
  update(u"AREA < 5");
  using db2test::envelope_head;
  const std::string sql = envelope_head("GIS.PARCELS") + "GIS.PARCELS where (AREA < 5)";
  const std::vector<const char*> none(6, nullptr);
  struct Case {
    const char* name;
    std::vector<const char*> stored;  // empty: the query fails with `state`
    const char* state;
    bool shape;
    int rc;
    int32_t layer_id;
    int64_t want[4];
  } cases[] = {
      {"both", {"-5", "2", "3", "20", nullptr, nullptr}, nullptr, true, 0, 7, {sys(-5), sys(0), sys(10), sys(20)}},
      {"rows alone", {"-5", "2", "3", "20", nullptr, nullptr}, nullptr, false, 0, 7, {sys(-5), sys(2), sys(3), sys(20)}},
      {"shape alone", none, nullptr, true, 0, 7, {sys(0), sys(0), sys(10), sys(10)}},
      {"neither", none, nullptr, false, 0, 0, {-1, -1, -1, -1}},
      {"failed", {}, "57011", true, QO_DB_IO_ERROR, 0, {-1, -1, -1, -1}},
      {"rejected", {}, "42S22", true, QO_SQL_SYNTAX_ERROR, 0, {-1, -1, -1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scripted_db2().expect(sql.c_str());
    db2test::double_columns(6);
    if (c.state) scripted_db2().fail(c.state, -904, "refused");
    else scripted_db2().row(c.stored);
    void* values[] = {square_.s};
    const int16_t ind[] = {int16_t(c.shape ? DB_IND_VALUE : DB_IND_NULL)};
    int64_t env[4] = {-1, -1, -1, -1};
    int32_t layer_id = 0;
    EXPECT_EQ(DB_envelope_get_update(s_, ind, values, env, &layer_id), c.rc);
    EXPECT_EQ(layer_id, c.layer_id);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(env[i], c.want[i]) << i;
    if (c.rc == QO_DB_IO_ERROR) EXPECT_EQ(s_->common.xerr.dbms_code, -904);
    next_case();
  }
}

// One row by a fixed id is its row-id condition; a row whose id comes with each row's
// values has no condition to ask by; a stream that updates nothing asks nothing.
TEST_F(Db2EditRowsEnvelope, AnUpdatesOneRowIsItsRowIdCondition) {
  void* values[] = {square_.s};
  const int16_t ind[] = {DB_IND_VALUE};
  int64_t env[4] = {-1, -1, -1, -1};
  int32_t layer_id = 0;
  EXPECT_EQ(DB_envelope_get_update(s_, ind, values, env, &layer_id), 0) << "no update";
  EXPECT_EQ(layer_id, 0);

  update(nullptr, 42);
  scripted_db2().expect((db2test::envelope_head("GIS.PARCELS") + "GIS.PARCELS where (OBJECTID = 42)").c_str());
  db2test::double_columns(6);
  scripted_db2().row({"1", "2", "3", "4", nullptr, nullptr});
  ASSERT_EQ(DB_envelope_get_update(s_, ind, values, env, &layer_id), 0);
  EXPECT_EQ(env[0], sys(0));
  EXPECT_EQ(env[3], sys(10));
  EXPECT_EQ(layer_id, 7);
  next_case();

  update(nullptr, -1);
  EXPECT_EQ(DB_envelope_get_update(s_, ind, values, env, &layer_id), QO_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(scripted_db2().statements(), "");
}

// The server's one-row update: the stored row's extent, asked by its key bound at the
// row's marker (layer units), then widened by the new shape, is the area it locks. A row
// without a shape, or no such row, leaves the new shape alone; a stream that updates
// nothing asks nothing and answers no area.
TEST_F(Db2EditRowsEnvelope, AOneRowUpdatesAreaIsTheRowsOldAndNewExtent) {
  const int64_t key = 9;
  const int64_t* keys = &key;
  double old[4] = {DBL_MAX, DBL_MAX, -DBL_MAX, -DBL_MAX};
  int32_t layer_id = 0;
  EXPECT_EQ(DB_envelope_get_rows_update(s_, 0, old, 0, &keys, u"OBJECTID", &layer_id), 0) << "no update";
  EXPECT_EQ(old[0], DBL_MAX);
  EXPECT_EQ(layer_id, 0);
  EXPECT_EQ(scripted_db2().statements(), "");

  update(nullptr, -1);
  const std::string sql = db2test::envelope_head("GIS.PARCELS") + "GIS.PARCELS where (GIS.PARCELS.OBJECTID = ?)";
  const std::vector<const char*> no_shape(6, nullptr);
  struct Case {
    const char* name;
    const std::vector<const char*>* stored;  // null: no such row
    bool shape;
    int64_t want[4];
  } cases[] = {
      {"old and new", nullptr, true, {sys(-5), sys(0), sys(10), sys(20)}},
      {"old alone", nullptr, false, {sys(-5), sys(2), sys(3), sys(20)}},
      {"a row without a shape", &no_shape, true, {sys(0), sys(0), sys(10), sys(10)}},
      {"no such row", nullptr, true, {sys(0), sys(0), sys(10), sys(10)}},
  };
  const std::vector<const char*> stored = {"-5", "2", "3", "20", nullptr, nullptr};
  cases[0].stored = cases[1].stored = &stored;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scripted_db2().expect(sql.c_str());
    db2test::double_columns(6);
    scripted_db2().binds({"9"});
    if (c.stored) scripted_db2().row(*c.stored);
    double env[4] = {DBL_MAX, DBL_MAX, -DBL_MAX, -DBL_MAX};
    layer_id = 0;
    ASSERT_EQ(DB_envelope_get_rows_update(s_, 0, env, 0, &keys, u"OBJECTID", &layer_id), 0);
    EXPECT_EQ(layer_id, 7);
    int64_t id = key;
    void* values[] = {square_.s, &id};
    const int16_t ind[] = {int16_t(c.shape ? DB_IND_VALUE : DB_IND_NULL), DB_IND_VALUE};
    int64_t area[4] = {-1, -1, -1, -1};
    ASSERT_EQ(DB_envelope_readjust(s_, ind, values, env, area), 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(area[i], c.want[i]) << i;
    next_case();
  }
}

// A stored envelope handed in (layer units) joined with the update's new shape.
TEST_F(Db2EditRowsEnvelope, AReadjustJoinsTheStoredEnvelopeWithTheNewShape) {
  void* values[] = {square_.s};
  int16_t ind[] = {DB_IND_VALUE};
  const double stored[4] = {-5, 2, 3, 20};
  const double empty[4] = {1, 1, 0, 0};
  int64_t env[4] = {-1, -1, -1, -1};
  EXPECT_EQ(DB_envelope_readjust(s_, ind, values, stored, env), 0);
  EXPECT_EQ(env[0], -1) << "no update: no shape column";

  update(u"AREA < 5");
  struct Case {
    const double* given;
    bool shape;
    int64_t want[4];
  } cases[] = {
      {stored, true, {sys(-5), sys(0), sys(10), sys(20)}},
      {stored, false, {sys(-5), sys(2), sys(3), sys(20)}},
      {empty, true, {sys(0), sys(0), sys(10), sys(10)}},
      {empty, false, {-1, -1, -1, -1}},
  };
  for (const Case& c : cases) {
    ind[0] = c.shape ? DB_IND_VALUE : DB_IND_NULL;
    int64_t out[4] = {-1, -1, -1, -1};
    ASSERT_EQ(DB_envelope_readjust(s_, ind, values, c.given, out), 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], c.want[i]) << i << (c.shape ? " with shape" : "");
  }
  EXPECT_EQ(scripted_db2().statements(), "");
}

// A delete's envelope needs a delete set up on the stream; one without a condition asks
// for every row.
TEST_F(Db2EditRowsEnvelope, ADeleteWithoutAConditionAsksForEveryRow) {
  int64_t env[4] = {-1, -1, -1, -1};
  int32_t layer_id = 0;
  EXPECT_EQ(DB_envelope_get_delete(s_, &reg_, env, &layer_id), QO_NOT_SET_UP);
  EXPECT_EQ(DB_envelope_get_delete(s_, nullptr, env, &layer_id), QO_INVALID_POINTER);
  ASSERT_EQ(DB_stream_init_delete_table(s_, u"gis.parcels", nullptr), 0);
  scripted_db2().expect((db2test::envelope_head("GIS.PARCELS") + "GIS.PARCELS").c_str());
  db2test::double_columns(6);
  scripted_db2().row({"1", "2", "3", "4", nullptr, nullptr});
  EXPECT_EQ(DB_envelope_get_delete(s_, &reg_, env, &layer_id), 0);
  EXPECT_EQ(env[0], sys(1));
  EXPECT_EQ(layer_id, 7);
  next_case();
}

}  // namespace
