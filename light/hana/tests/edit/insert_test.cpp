// Row inserts over the scripted driver: the INSERT of the named columns with the shape
// as ST_GeomFromWKB(?), the right to insert asked first, the row bound in column order
// with the shape sent as WKB, and the refusals that fail a row instead of storing less
// than it held.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../hn_scripted.h"
#include "stream/hn_wkb.h"
#include "stream/hn_stream.h"
#include "stream/hn_wkb.h"
#include "vyr/core/wstring.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/feature.h"
#include "vyr/shape/shape.h"

namespace {

constexpr const char* kGeomTypeSql =
    " SELECT    CASE data_type_name    WHEN 'ST_POINT'           THEN 1    WHEN 'ST_LINESTRING'      THEN 3    WHEN "
    "'ST_POLYGON'         THEN 5    WHEN 'ST_MULTIPOINT'      THEN 7    WHEN 'ST_MULTILINESTRING' THEN 9    WHEN "
    "'ST_MULTIPOLYGON'    THEN 11    ELSE 0    END AS geometry_type  FROM SYS.ST_GEOMETRY_COLUMNS  WHERE "
    "schema_name = ?  AND table_name = ?  AND column_name = ? ";
constexpr const char* kGeomSridSql =
    " SELECT SRS_ID, DATA_TYPE_NAME  FROM SYS.ST_GEOMETRY_COLUMNS  WHERE schema_name = ?  AND table_name = ?  AND "
    "column_name = ?  AND srs_id IS NOT NULL ";
constexpr const char* kInsertSql = "INSERT INTO EDITOR1.PLACES ( ID, NAME, SHAPE ) VALUES ( ? , ? ,  ST_GeomFromWKB(?) ) ";

// A point of the given ISO type (1 plain, 1001 heights, 2001 measures, 3001 both).
std::vector<uint8_t> point_wkb(uint32_t type, double x, double y) {
  std::vector<uint8_t> w = {1, uint8_t(type), uint8_t(type >> 8), 0, 0};
  std::vector<double> ordinates = {x, y};
  if (type == 1001 || type == 2001) ordinates.push_back(5.0);
  if (type == 3001) ordinates.insert(ordinates.end(), {5.0, 6.0});
  for (double d : ordinates) {
    uint8_t b[8];
    std::memcpy(b, &d, 8);
    w.insert(w.end(), b, b + 8);
  }
  return w;
}

// The shape as the server hands it on, decoded in the layer's reference.
struct Shape {
  COMPRESSED_FEATURE f;
  explicit Shape(QO_LAYER* layer, const std::vector<uint8_t>& wkb) {
    std::memset(&f, 0, sizeof f);
    KxsShapeInit(layer->coordref, &f);
    if (!wkb.empty()) {
      EXPECT_EQ(vyr::hana::S_comp_feature_from_wkb(wkb.data(), int64_t(wkb.size()), layer, &f), 0);
    }
  }
  ~Shape() { MUB_comp_feature_free(&f); }
};

class HnInsert : public hntest::Scripted {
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
    ASSERT_EQ(DB_stream_init(&stream_, inst_, nullptr, nullptr), 0);
  }
  // The set-up of an insert into EDITOR1.PLACES (id, name, shape).
  void expect_setup() {
    odbc_.expect("SELECT ID, NAME, SHAPE FROM EDITOR1.PLACES ");
    odbc_.column("ID", 4, 10, 0, false);
    odbc_.column("NAME", 12, 5, 0, true);
    odbc_.column("SHAPE", 74, 0, 0, true);
    odbc_.expect(kGeomTypeSql);
    odbc_.binds({"EDITOR1", "PLACES", "SHAPE"});
    odbc_.row({"1"});
    odbc_.expect(kGeomSridSql);
    odbc_.binds({"EDITOR1", "PLACES", "SHAPE"});
    odbc_.row({"3857", "ST_POINT"});
    odbc_.expect(" SELECT    srs_id,    definition  FROM SYS.ST_SPATIAL_REFERENCE_SYSTEMS  WHERE srs_id = ? ");
    odbc_.binds({"3857"});
    odbc_.row({"3857", ""});
  }
  DB_STREAM* stream_ = nullptr;
};

TEST_F(HnInsert, RowsGoInWithTheirShapesAsWkb) {
  make_stream();
  expect_setup();
  const VYRWCHAR* names[] = {u"id", u"name", u"shape"};
  ASSERT_EQ(DB_stream_init_insert_noreg_table(stream_, u"places", 3, names), 0);
  EXPECT_EQ(stream_->common.layer->eflags, 0x81 | 0x2);
  EXPECT_EQ(stream_->common.layer->coordref->srid, 3857);
  DB_COLUMN_DEF defs[3] = {};
  defs[0].type = DB_CT_INTEGER, defs[1].type = DB_CT_STRING, defs[1].size = 5, defs[2].type = DB_CT_SHAPE;
  odbc_.expect(kInsertSql);
  // The row in column order, the point's WKB in the layer's reference.
  const std::vector<uint8_t> sent_wkb = point_wkb(1, 1000, 2000);
  odbc_.binds({"6", "new", std::string(sent_wkb.begin(), sent_wkb.end())});
  ASSERT_EQ(DB_stream_init_array_insert(stream_, 3, defs, 0), 0);

  QO_LAYER layer{};
  layer.coordref = stream_->common.layer->coordref;
  Shape point(&layer, point_wkb(1, 1000, 2000));
  int32_t id = 6;
  std::u16string name = u"new";
  const void* values[3] = {&id, name.data(), &point.f};
  const int16_t ind[3] = {DB_IND_VALUE, DB_IND_VALUE, DB_IND_VALUE};
  ASSERT_EQ(DB_stream_execute_insert_table(stream_, ind, const_cast<void* const*>(values), 0, 0), 0);
  EXPECT_NE(odbc_.params_log().find("\n1=6;2=new;3="), std::string::npos) << "the row in column order";

  // What the shape parameter carries: x and y, in the layer's reference.
  std::vector<uint8_t> wkb;
  ASSERT_EQ(vyr::hana::db_feature_to_wkb(&point.f, layer.coordref, &wkb), 0);
  ASSERT_EQ(wkb.size(), 21u) << "a two-dimensional point";
  EXPECT_EQ(std::vector<uint8_t>(wkb.begin(), wkb.begin() + 5), (std::vector<uint8_t>{1, 1, 0, 0, 0}));
  double x = 0, y = 0;
  std::memcpy(&x, wkb.data() + 5, 8);
  std::memcpy(&y, wkb.data() + 13, 8);
  EXPECT_NEAR(x, 1000, 1e-3);
  EXPECT_NEAR(y, 2000, 1e-3);
  // The planar twin of 4326 goes out as 4326, in the caller's reference too.
  layer.coordref->srid = 1000004326;
  ASSERT_EQ(vyr::hana::db_feature_to_wkb(&point.f, layer.coordref, &wkb), 0);
  EXPECT_EQ(layer.coordref->srid, 4326);
  layer.coordref->srid = 3857;

  // Values the DBMS cannot hold as they are fail the row: a text longer than its column,
  // heights or measures HANA does not store, a nil shape. Nothing is sent.
  const int executes = odbc_.counts().executes;
  std::u16string long_name = u"toolong";
  values[1] = long_name.data();
  EXPECT_EQ(DB_stream_execute_insert_table(stream_, ind, const_cast<void* const*>(values), 0, 0), QO_NAME_TOO_LONG);
  values[1] = name.data();
  for (uint32_t type : {1001u, 2001u, 3001u}) {
    Shape dimensional(&layer, point_wkb(type, 1000, 2000));
    values[2] = &dimensional.f;
    EXPECT_EQ(DB_stream_execute_insert_table(stream_, ind, const_cast<void* const*>(values), 0, 0),
              QO_INVALID_SHAPE_TYPE)
        << type;
  }
  Shape nil(&layer, {});
  values[2] = &nil.f;
  EXPECT_EQ(DB_stream_execute_insert_table(stream_, ind, const_cast<void* const*>(values), 0, 0),
            QO_NIL_SHAPE_NOT_ALLOWED);
  EXPECT_EQ(odbc_.counts().executes, executes);
  EXPECT_NE(log_text().find("db_feature_to_wkb returned QO_NIL_SHAPE_NOT_ALLOWED (-208) ... the row is not written."),
            std::string::npos);
  EXPECT_NE(log_text().find("db_feature_to_wkb returned QO_INVALID_SHAPE_TYPE (-29) ... the row is not written."),
            std::string::npos);
}

// The right to insert is asked before anything is described; names that carry SQL
// reach no statement.
TEST_F(HnInsert, RightsAndNamesFirst) {
  make_stream();
  odbc_.expect(
      " SELECT MAX (CASE privilege WHEN 'SELECT' THEN 2 ELSE 0 END) +        MAX (CASE privilege WHEN 'INSERT' THEN 8 "
      "ELSE 0 END) +        MAX (CASE privilege WHEN 'UPDATE' THEN 4 ELSE 0 END) +        MAX (CASE privilege WHEN "
      "'DELETE' THEN 16 ELSE 0 END) AS mask  FROM   PUBLIC.GRANTED_PRIVILEGES  WHERE  GRANTEE = CURRENT_USER AND "
      "SCHEMA_NAME = ? AND OBJECT_NAME = ?");
  odbc_.binds({"OTHER", "PLACES"});
  odbc_.row({"2"});
  const VYRWCHAR* names[] = {u"id"};
  EXPECT_EQ(DB_stream_init_insert_noreg_table(stream_, u"other.places", 1, names), QO_NO_PERMISSIONS);
  const VYRWCHAR* bad[] = {u"id) SELECT 1 --"};
  EXPECT_EQ(DB_stream_init_insert_noreg_table(stream_, u"places", 1, bad), QO_INVALID_NAME);
  EXPECT_EQ(DB_stream_init_insert_noreg_table(stream_, u"places; DROP TABLE x", 1, names), QO_INVALID_NAME);
}

}  // namespace
