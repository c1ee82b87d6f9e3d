// Altibase row editing through the scripted driver: the INSERT with a plain marker for
// every column, the geometry kind from the column's comment or the data, the shape sent
// per row as a geometry value (NULL for none), and updates that bind the new geometry
// with each row.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../ab_scripted.h"
#include "stream/ab_geometry.h"
#include "vyr/core/wstring.h"
#include "vyr/layer_record.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/feature.h"

namespace {

constexpr const char* kEditComment =
    " SELECT comments FROM   system_.sys_comments_ WHERE  user_name = UPPER(?) AND        table_name = UPPER(?) AND "
    "       column_name = UPPER(?)";
constexpr const char* kKindFromData =
    " SELECT MAX  (CASE GEOMETRYTYPE (SHAPE)    WHEN 'POINT'           THEN 1    WHEN 'LINESTRING'      THEN 3    "
    "WHEN 'POLYGON'         THEN 5    WHEN 'MULTIPOINT'      THEN 7    WHEN 'MULTILINESTRING' THEN 9    WHEN "
    "'MULTIPOLYGON'    THEN 11    ELSE 0    END) AS geometry_type,    2 AS coord_dimension  FROM EDITOR1.PARCELS  "
    "WHERE SHAPE IS NOT NULL AND       ISEMPTY (SHAPE) = 0 AND       ISVALID (SHAPE) = 1 LIMIT 1";
constexpr const char* kInsert = "INSERT INTO EDITOR1.PARCELS ( ID, SHAPE ) VALUES ( ? , ?  ) ";

DB_COLUMN_DEF def(const char16_t* name, int32_t type) {
  DB_COLUMN_DEF d{};
  vyr::core::wcopy(d.name, DB_COLUMN_NAME_LEN, name);
  d.type = type;
  d.nullable = 1;
  return d;
}

std::string geometry_bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

class AbEdit : public abtest::Scripted {
 protected:
  void SetUp() override {
    Scripted::SetUp();
    open_ready();
    DB_STREAM_OPTIONS o{};
    o.shapeptsbufsize = 60000;
    ASSERT_EQ(DB_stream_init(&stream_, inst_, nullptr, &o), 0);
  }
  void TearDown() override {
    if (shape_) KxShapeFree(shape_);
    DB_stream_free(stream_);
    std::free(stream_);
    Scripted::TearDown();
  }
  void expect_describe() {
    odbc_.expect("SELECT ID, SHAPE FROM EDITOR1.PARCELS ");
    odbc_.column("ID", SQL_INTEGER, 10, 0, false);
    odbc_.column("SHAPE", 10003, 0, 0, true);
  }
  int init_insert() {
    const VYRWCHAR* columns[] = {u"id", u"shape"};
    return DB_stream_init_insert_noreg_table(stream_, u"parcels", 2, columns);
  }
  COMPRESSED_FEATURE* point(double x, double y) {
    if (shape_) KxShapeFree(shape_);
    KxCoordRef* ref = stream_->common.layer->coordref;
    EXPECT_EQ(KxCoordRefSetOriginsUnits(ref, -1000, -1000, 1000, -1000, 1000, -1000, 1000), 0);
    EXPECT_EQ(KxShapeCreate(ref, &shape_), 0);
    const double xy[] = {x, y};
    EXPECT_EQ(KxShapeGeneratePoint(1, xy, nullptr, nullptr, shape_), 0);
    EXPECT_EQ(MUB_feature_compress(shape_, 0), 0);
    return shape_;
  }
  std::string sent() {
    const std::string all = odbc_.params_log();
    const std::string out = all.substr(seen_);
    seen_ = all.size();
    return out;
  }
  DB_STREAM* stream_ = nullptr;
  KxShape shape_ = nullptr;
  size_t seen_ = 0;
};

// The kind the comment records, or the data's when it records none; an empty table
// leaves the layer open to every kind.
TEST_F(AbEdit, LayerKindFromTheCommentElseTheData) {
  struct Case {
    const char* comment;
    const char* data;  // null: the data is not asked; "" a NULL answer
    int32_t flags;
  } cases[] = {
      {"multipolygon", nullptr, 0x81 | 0x40010},
      {"GEOMETRY", "3", 0x81 | 0x4},
      {nullptr, "", 0x81 | 0x40016},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comment ? c.comment : "(none)");
    DB_stream_close(stream_, 1, 1);
    expect_describe();
    odbc_.expect(kEditComment);
    odbc_.binds({"EDITOR1", "PARCELS", "SHAPE"});
    if (c.comment) odbc_.row({c.comment});
    if (c.data) {
      odbc_.expect(kKindFromData);
      odbc_.column("T", SQL_INTEGER, 10, 0, true);
      odbc_.row({c.data[0] ? c.data : nullptr});
    }
    odbc_.expect(kInsert);
    ASSERT_EQ(init_insert(), 0);
    ASSERT_NE(stream_->common.layer, nullptr);
    EXPECT_EQ(stream_->common.layer->eflags, c.flags);
    EXPECT_EQ(stream_->spatial_column_index, 1);
    EXPECT_EQ(odbc_.faults(), "");
  }
}

TEST_F(AbEdit, EveryRowSendsItsGeometryValueOrNull) {
  expect_describe();
  odbc_.expect(kEditComment);
  odbc_.binds({"EDITOR1", "PARCELS", "SHAPE"});
  odbc_.row({"POINT"});
  odbc_.expect(kInsert);
  odbc_.binds({"7", geometry_bytes(abtest::point_value(3, 4))});
  odbc_.binds({"8", "<null>"});
  ASSERT_EQ(init_insert(), 0);
  std::vector<DB_COLUMN_DEF> defs = {def(u"ID", DB_CT_INTEGER), def(u"SHAPE", DB_CT_SHAPE)};
  ASSERT_EQ(DB_stream_init_array_insert(stream_, 2, defs.data(), 0), 0);
  sent();
  int32_t id = 7;
  int16_t ind[2] = {DB_IND_VALUE, DB_IND_VALUE};
  void* values[2] = {&id, point(3, 4)};
  ASSERT_EQ(DB_stream_execute_insert_table(stream_, ind, values, 0, 0), 0);
  const std::string first = sent();
  ASSERT_EQ(first.substr(0, 5), "1=7;2");
  const std::string value = first.substr(6, first.size() - 8);
  ASSERT_EQ(value.size(), 56u) << "a point is a 56-byte geometry value";
  double x = 0, y = 0;
  std::memcpy(&x, value.data() + 40, 8);
  std::memcpy(&y, value.data() + 48, 8);
  EXPECT_EQ(x, 3);
  EXPECT_EQ(y, 4);

  id = 8;
  ind[1] = DB_IND_NULL;
  ASSERT_EQ(DB_stream_execute_insert_table(stream_, ind, values, 0, 0), 0);
  EXPECT_EQ(sent(), "1=8;2=<null>;\n");

  int16_t bad[2] = {DB_IND_VALUE, DB_IND_VALUE};
  std::vector<DB_COLUMN_DEF> wrong = {def(u"ID", DB_CT_INTEGER), def(u"X", 99)};
  stream_->sql.columns = wrong.data();
  EXPECT_EQ(DB_stream_execute_insert_table(stream_, bad, values, 0, 0), QO_INVALID_COLUMN_KIND);
}

// A table or key too long for its part leaves the mode off: cut, either would be another
// one.
TEST_F(AbEdit, LongNamesLeaveTheKeyModeOff) {
  const std::u16string long_table = u"editor1." + std::u16string(160, u'p'), long_key(33, u'k');
  EXPECT_EQ(DB_stream_set_noreg_dml_mode(stream_, long_table.c_str(), u"OBJECTID", 1), QO_NAME_TOO_LONG);
  EXPECT_EQ(DB_stream_set_noreg_dml_mode(stream_, u"parcels", long_key.c_str(), 1), QO_NAME_TOO_LONG);
  VYRWCHAR c0[33] = u"SHAPE", c1[33] = u"";
  VYRWCHAR* columns[] = {c0, c1};
  EXPECT_EQ(DB_stream_init_set_noreg_row(stream_, u"parcels", 2, columns), QO_NOT_SET_UP);
}

TEST_F(AbEdit, UpdateBindsTheNewGeometryWithEachRow) {
  ASSERT_EQ(DB_stream_set_noreg_dml_mode(stream_, u"parcels", u"OBJECTID", 1), 0);
  expect_describe();
  odbc_.expect(kEditComment);
  odbc_.binds({"EDITOR1", "PARCELS", "SHAPE"});
  odbc_.row({"POINT"});
  odbc_.expect(kInsert);
  ASSERT_EQ(init_insert(), 0);  // the stream's layer, as a first edit leaves it
  VYRWCHAR c0[33] = u"SHAPE", c1[33] = u"";
  VYRWCHAR* columns[] = {c0, c1};
  ASSERT_EQ(DB_stream_init_set_noreg_row(stream_, u"parcels", 2, columns), 0);
  EXPECT_EQ(abtest::N(c1), "OBJECTID") << "the key is the row's last column";
  std::vector<DB_COLUMN_DEF> defs = {def(u"SHAPE", DB_CT_SHAPE), def(u"OBJECTID", DB_CT_INTEGER)};
  ASSERT_EQ(DB_stream_init_update_buffer(stream_, 2, defs.data()), 0);
  odbc_.expect("UPDATE EDITOR1.PARCELS SET  SHAPE = ? WHERE OBJECTID = ?");
  odbc_.binds({geometry_bytes(abtest::point_value(1, 2)), "5"});
  odbc_.binds({geometry_bytes(abtest::point_value(9, 9)), "6"});
  sent();
  int32_t key = 5;
  int16_t ind[2] = {DB_IND_VALUE, DB_IND_VALUE};
  void* values[2] = {point(1, 2), &key};
  VYRWCHAR rowid[33] = u"";
  ASSERT_EQ(DB_stream_execute_update_row(stream_, ind, values, 0, rowid, 0), 0);
  std::string row = sent();
  EXPECT_EQ(row.size(), 2 + 56 + 1 + 4 + 1u) << "1=<56-byte value>;2=5; and the line's end";
  EXPECT_EQ(row.substr(row.size() - 5), "2=5;\n");
  values[0] = point(9, 9);
  key = 6;
  ASSERT_EQ(DB_stream_execute_update_row(stream_, ind, values, 0, rowid, 0), 0);
  row = sent();
  double x = 0;
  std::memcpy(&x, row.data() + 2 + 40, 8);
  EXPECT_EQ(x, 9) << "the second row's geometry, not the first's";
}

}  // namespace
