// The z/OS constructor takes the shape's value alone: an insert and a one-row update send
// "...FromVyr(cast (? as blob(4M)))" with no srid, bind one value per shape, and the
// markers behind the shape follow it directly.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../../../platform/shape/tests/fixtures.h"
#include "db2_scripted.h"
#include "stream/db2_shape_value.h"
#include "stream/edit_stream_fixture.h"
#include "vyr/backend/stream_edit.h"
#include "vyr/backend/stream_insert.h"
#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/reginfo.h"
#include "vyr/shape/feature.h"

namespace {

using db2test::scripted_db2;

TEST(Db2ZosShapeConstructor, OneMarkerAndNoSridWhateverTheRange) {
  // From 0 to a very large srid the text must stay the same, since its one marker is for the blob.
  for (int64_t srid : {0, 4326, 2000000001}) {
    EXPECT_EQ(vyr::core::narrow(vyr::db2::db_shape_constructor_sql(KX_TYPE_AREA_FLAG, srid)),
              "DB2GSE.PolyFromVyr(cast (? as blob(4M)))")
        << srid;
  }
  // Columns behind the shape keep their own numbers.
  const struct {
    // With the shape at index 1, the column at index 2 keeps number 3, because the shape uses one
    // marker like any other column. A second marker in the constructor would move it to 4. The
    // last row gives -1, an index no column has, and the number stays 3 there too.
    int16_t index, shape, number, expected;
  } cases[] = {{0, 1, 1, 1}, {1, 1, 2, 2}, {2, 1, 3, 3}, {2, -1, 3, 3}};
  for (const auto& c : cases)
    EXPECT_EQ(vyr::db2::db_edit_param_number(c.index, c.shape, c.number), c.expected) << c.index << " " << c.shape;
}

class Db2ZosShapeEdits : public db2test::Db2EditStreamTest {
 protected:
  // The srid is set before parcels_layer receives the reference, and the cache is initialised
  // before the layer is added to it. The srid is the large one of the constructor test, so the
  // edits below also show that it is not sent.
  void SetUp() override {
    Db2EditStreamTest::SetUp();
    ASSERT_EQ(db_layer_cache_init(inst_, 16), 0);
    ref_.ref->srid = 2000000001;
    db2test::parcels_layer(&layer_, ref_.ref, QO_PRIV_SELECT | QO_PRIV_INSERT | QO_PRIV_UPDATE);
    reg_.object_flags |= DB_REG_LAYER;
    int16_t counter = 0;
    ASSERT_EQ(db_layer_cache_add_bulk(inst_, &layer_, &counter), 0);
    db_layer_cache_end_bulk(inst_);
  }
  // Scripts the select that describes the columns, with a type chosen by name: a spatial SHAPE, a
  // nullable double AREA, and integers for the rest. The names must follow the order of the select
  // list.
  void describe(const char* sql, const std::vector<const char*>& names) {
    expect_primary(sql);
    // The copy into a string makes the comparisons below compare text and not pointers.
    for (const std::string n : names) {
      if (n == "SHAPE") {
        scripted_db2().column("SHAPE", -98, 1048576, 0, true);
        scripted_db2().column_type_name("SHAPE", "DB2GSE.ST_POLYGON");
      } else if (n == "AREA") {
        scripted_db2().column("AREA", SQL_DOUBLE, 15, 0, true);
      } else {
        scripted_db2().column(n.c_str(), SQL_INTEGER, 10, 0, false);
      }
    }
  }
  // Gives the bytes a bind is expected to carry. The encoder gets a copy of the layer, so the
  // fields of layer_ stay as SetUp left them.
  std::string value_of(const TestShape& s) {
    QO_LAYER layer = layer_;
    std::vector<unsigned char> v;
    EXPECT_EQ(vyr::db2::db_shape_value_encode(s.s, layer, &v), 0);
    return std::string(v.begin(), v.end());
  }
  TestRef ref_;
  QO_LAYER layer_{};
};

// An annotated shape, a NULL shape: one value each, the area the third marker.
TEST_F(Db2ZosShapeEdits, AnInsertBindsOneValuePerShape) {
  TestShape square(ref_.ref, "POLYGON ((0 0, 0 10, 10 10, 10 0, 0 0))");
  ASSERT_EQ(MUB_feature_compress(square.s, 0), 0);
  MUB_ANNO anno{};
  vyr::core::wcopy(anno.text, MUB_ANNO_TEXT_LEN + 1, u"lot 4");
  describe("SELECT ID,SHAPE,AREA FROM GIS.PARCELS", {"ID", "SHAPE", "AREA"});
  scripted_db2().expect("INSERT INTO GIS.PARCELS (ID, SHAPE, AREA) VALUES (?, DB2GSE.PolyFromVyr(cast (? as blob(4M))),?)");
  scripted_db2().on_connection(primary_);
  // The expected value is taken before the annotation is attached to the square, so a match shows
  // that the annotation changes neither the shape's bytes nor the number of values.
  scripted_db2().binds({"1", value_of(square), "100.5"});
  scripted_db2().binds({"2", "<null>", "<null>"});
  const std::vector<const VYRWCHAR*> columns{u"ID", u"SHAPE", u"AREA"};
  ASSERT_EQ(DB_stream_init_insert_table(s_, u"gis.parcels", &reg_, 0, 3, columns.data(), nullptr), 0);
  ASSERT_EQ(DB_stream_init_array_insert(s_, 3, nullptr, 0), 0);
  int32_t id = 1;
  double area = 100.5;
  square.s->anno = &anno;
  void* values[] = {&id, square.s, &area};
  int16_t ind[] = {DB_IND_VALUE, DB_IND_VALUE, DB_IND_VALUE};
  ASSERT_EQ(DB_stream_execute_insert_table(s_, ind, values, 0, 0), 0);
  // The annotation is a local declared after the square and is destroyed before it, so the shape
  // must not keep the pointer.
  square.s->anno = nullptr;
  id = 2;
  // The value pointers stay as they were, with the old shape and 100.5 behind them; the indicators
  // alone make both NULL.
  ind[1] = ind[2] = DB_IND_NULL;
  ASSERT_EQ(DB_stream_execute_insert_table(s_, ind, values, 0, 0), 0);
  // Executed rows may still wait in the buffer, so the flush comes before the script is checked.
  EXPECT_EQ(DB_stream_flush_buffered_inserts(s_), 0);
  next_case();
}

// One row by its id: the key's marker directly behind the shape's one.
TEST_F(Db2ZosShapeEdits, AOneRowUpdateBindsOneValuePerShape) {
  TestShape square(ref_.ref, "POLYGON ((0 0, 0 10, 10 10, 10 0, 0 0))");
  ASSERT_EQ(MUB_feature_compress(square.s, 0), 0);
  describe("SELECT SHAPE,OBJECTID FROM GIS.PARCELS", {"SHAPE", "OBJECTID"});
  scripted_db2().expect("UPDATE GIS.PARCELS SET SHAPE = DB2GSE.PolyFromVyr(cast (? as blob(4M))) WHERE OBJECTID = ?");
  scripted_db2().on_connection(primary_);
  // The shape is marker 1 and the row id marker 2. A srid marker between them would make the id
  // the third.
  scripted_db2().binds({value_of(square), "9"});
  scripted_db2().row_count(1);
  // Slots the back-end may write, as the server's are: the row id's comes empty.
  VYRWCHAR shape[DB_REGINFO_NAME_LEN] = u"SHAPE", slot[DB_REGINFO_NAME_LEN] = {};
  VYRWCHAR* columns[] = {shape, slot};
  ASSERT_EQ(DB_stream_init_set_row(s_, &reg_, -1, 2, columns, nullptr), 0);
  // The call writes the registration's row-id column into the empty slot, which makes the second
  // value, 9, the key of the WHERE clause.
  EXPECT_EQ(std::u16string(slot), u"OBJECTID");
  ASSERT_EQ(DB_stream_init_update_buffer(s_, 2, nullptr), 0);
  int32_t id = 9;
  void* values[] = {square.s, &id};
  const int16_t ind[] = {DB_IND_VALUE, DB_IND_VALUE};
  ASSERT_EQ(DB_stream_execute_update_row(s_, ind, values, 0, nullptr, 0), 0);
  next_case();
}

}  // namespace
