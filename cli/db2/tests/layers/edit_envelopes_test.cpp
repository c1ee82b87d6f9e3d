// The area an insert's row covers on DB2: its shape's envelope in system units and the
// layer; a row without a shape, or a stream that inserts none, sets nothing.
#include <string>

#include <gtest/gtest.h>

#include "layer_stats_fixture.h"
#include "vyr/backend/stream_edit.h"
#include "vyr/common/layer_cache.h"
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

}  // namespace
