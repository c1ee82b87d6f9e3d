// A stream's SDO_GEOMETRY state over the scripted Oracle client: the column's metadata
// read once a layer, shapes written as the row object bound to :sdo1, fetched objects made
// the stream's shape and feature, filter shapes bound as a window's components, and
// everything the state made freed by the close.
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "../ora_grammar_check.h"
#include "../statement/ora_test_instance.h"
#include "shared_state/ora_moments.h"
#include "statement/ora_lob.h"
#include "statement/ora_trace_record.h"
#include "catalog/ora_object_names.h"
#include "layers/ora_sdo_layer.h"
#include "logfile/ora_log.h"
#include "xml/ora_xml_doc_write.h"
#include "xml/ora_xml_query_sql.h"
#include "xml/ora_xml_stream_io.h"
#include "stream/ora_sdo_stream.h"
#include "stream/ora_spatial_search.h"
#include "stream/ora_stream.h"
#include "stream/ora_stream_fetch.h"
#include "versioning/ora_versioned_query.h"
#include "vyr/archive_record.h"
#include "vyr/backend/stream_archive.h"
#include "vyr/backend/stream_insert.h"
#include "vyr/backend/stream_query.h"
#include "vyr/backend_api.h"
#include "vyr/common/desc_cache.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/spatial_filter.h"
#include "vyr/core/varint.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/server_config.h"
#include "vyr/oci/oci.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/feature.h"
#include "vyr/testing/time_zone.h"

namespace vyr::ora {
vyr::common::BackendServices* services();
}

namespace ora_sdo_stream_test {

using namespace vyr::ora;
using vyr::ora::testing::OraInstanceTest;
using vyr::ora::testing::w;

constexpr int32_t kSdoLayer = 0x8000000 | 0x4 | 0x10;  // lines and areas
constexpr char kMetadata[] =
    "SELECT table_name,column_name,diminfo ,srid FROM USER_SDO_GEOM_METADATA             WHERE TABLE_NAME = "
    "UPPER(:table_name) AND COLUMN_NAME = UPPER(:column_name)";
constexpr char kDims[] = "MDSYS.SDO_DIM_ELEMENT('X', -1000, 1e6, 0.5), MDSYS.SDO_DIM_ELEMENT('Y', -1000, 1e6, 0.5)";
constexpr char kInsert[] = "INSERT INTO GIS.ROADS (SHAPE) VALUES (:sdo1)";
constexpr char kColumnSelect[] = "SELECT SHAPE from GIS.ROADS";

class OraSdoStreamTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.current_user = u"GIS";
    inst.dbms_release = 17;
    inst.sdo_column_facts = &db_sdo_column_facts;
    DB_STREAM_OPTIONS options{};
    options.maxarraysize = 1;
    const DB_STREAM_CALLER caller{u"GIS", "1_1"};
    ASSERT_EQ(DB_stream_init(&stream, &inst, &caller, &options), 0);
    ASSERT_EQ(KxCoordRefCreate(&ref), 0);
    ASSERT_EQ(KxCoordRefSetOriginsUnits(ref, -1000, -1000, 1000, -1000, 1000, -1000, 1000), 0);
    layer.layer_id = 7;
    layer.eflags = kSdoLayer;
    layer.coordref = ref;
    vyr::core::wcopy(layer.owner, QO_LAYER_NAME_LEN, u"GIS");
    vyr::core::wcopy(layer.table_name, QO_LAYER_TABLE_LEN, u"ROADS");
    vyr::core::wcopy(layer.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
  }
  void TearDown() override {
    DB_stream_close(stream, 1, 1);
    EXPECT_EQ(stream->sdo, nullptr);
    EXPECT_EQ(script.objects_live(), 0) << "an SDO object left by the close";
    DB_stream_free(stream);
    std::free(stream);
    for (COMPRESSED_FEATURE* f : made) MUB_comp_feature_free(f), delete f;
    KxCoordRefFree(ref);
    OraInstanceTest::TearDown();
  }
  void expect_metadata(const char* srid) {
    script.expect(kMetadata);
    script.binds({":table_name 5/12=ROADS", ":column_name 5/12=SHAPE"});
    script.row({"ROADS", "SHAPE", kDims, srid});
  }
  // A feature as the server hands it over: compressed, from its text.
  COMPRESSED_FEATURE* feature(const char* wkt) {
    KxShape s = nullptr;
    EXPECT_EQ(KxShapeCreate(ref, &s), 0);
    COMPRESSED_FEATURE* f = new COMPRESSED_FEATURE{};
    f->coordref = ref;
    if (*wkt) {
      int32_t kind = 0;
      EXPECT_EQ(KxShapeFromText(0, wkt, &kind, s), 0) << wkt;
    } else {
      EXPECT_EQ(KxShapeMakeNil(s), 0);
    }
    EXPECT_EQ(MUB_comp_feature_alloc2(f, s), 0);
    EXPECT_EQ(KxsShapeMemcpy(f, s), 0);
    EXPECT_EQ(MUB_feature_compress(f, 0), 0);
    KxShapeFree(s);
    made.push_back(f);
    return f;
  }
  static std::vector<double> points_of(const COMPRESSED_FEATURE* f) {
    std::vector<double> xy(size_t(2 * KxShapeGetNumPoints(f)));
    EXPECT_EQ(KxShapeGetAllPoints(f, nullptr, nullptr, xy.data(), nullptr, nullptr), 0);
    return xy;
  }

  DB_STREAM* stream = nullptr;
  KxCoordRef* ref = nullptr;
  QO_LAYER layer{};
  std::vector<COMPRESSED_FEATURE*> made;
};

// Each shape becomes the one object of its row: areas with their rings (outer ring
// counter-clockwise), lines, a nil shape as the empty-point value of a registered layer;
// the column's srid goes in every value; the metadata is read once for the layer.
TEST_F(OraSdoStreamTest, InsertedShapesAreBoundAsTheRowObject) {
  struct Case {
    const char* what;
    const char* wkt;
    const char* bound;
  } cases[] = {
      {"a square", "POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0))",
       "MDSYS.SDO_GEOMETRY(2003, 8307, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 1), "
       "MDSYS.SDO_ORDINATE_ARRAY(0, 0, 10, 0, 10, 10, 0, 10, 0, 0))"},
      {"a line", "LINESTRING (1 2, 3 4, 5 2)",
       "MDSYS.SDO_GEOMETRY(2002, 8307, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 2, 1), MDSYS.SDO_ORDINATE_ARRAY(1, 2, 3, 4, 5, 2))"},
      {"a nil shape", "",
       "MDSYS.SDO_GEOMETRY(2001, 8307, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 0, 998, 1, 1, 1), "
       "MDSYS.SDO_ORDINATE_ARRAY(1, 1))"},
  };
  expect_metadata("8307");
  ASSERT_EQ(db_sqltype_init_update(stream, &layer, 1), 0) << script.faults();
  ASSERT_NE(stream->sdo, nullptr);
  EXPECT_EQ(stream->sdo->srid, 8307);
  EXPECT_EQ(stream->sdo->facts.tolerance[0], 0.5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The same layer again reads nothing.
    ASSERT_EQ(db_sqltype_init_update(stream, &layer, 1), 0);
    ASSERT_EQ(db_sqltype_buffer_feature(stream, &layer, feature(c.wkt), 0), 0);
    script.expect(kInsert);
    script.binds({std::string(":sdo1 108/0=") + c.bound});
    script.row_count(1);
    DB_VYA v;
    db_vya_init(&inst, &v);
    v.bind_count = 1;
    ASSERT_EQ(db_vya_prepare_stmt(&v, w(kInsert).c_str()), 0);
    ASSERT_EQ(db_sqltype_bind_row_object(stream, &v), 0);
    EXPECT_EQ(db_vya_execute(&v, 1), 0) << script.faults();
    db_vya_free(&v);
  }
  // The written shapes' envelope in layer units.
  EXPECT_EQ(stream->edit.min_x, 0);
  EXPECT_EQ(stream->edit.min_y, 0);
  EXPECT_EQ(stream->edit.max_x, 10);
  EXPECT_EQ(stream->edit.max_y, 10);

  // A shape as the server reads it from the client's buffer, without a reference of its
  // own, widens the envelope all the same.
  COMPRESSED_FEATURE* bare = feature("LINESTRING (-5 3, 40 30)");
  bare->coordref = nullptr;
  ASSERT_EQ(db_sqltype_buffer_feature(stream, &layer, bare, 0), 0);
  EXPECT_EQ(stream->edit.min_x, -5);
  EXPECT_EQ(stream->edit.min_y, 0);
  EXPECT_EQ(stream->edit.max_x, 40);
  EXPECT_EQ(stream->edit.max_y, 30);
}

// A row's nine indicators before its shape goes in: a NULL value has every part NULL,
// its gtype's too from release code 10 on (present before it); a value has its object
// and gtype present, its srid as the column has one, and the point or the element arrays
// as the points-only mode says.
TEST_F(OraSdoStreamTest, ARowsIndicatorsFollowItsValueReleaseSridAndPointsOnlyMode) {
  struct Case {
    const char* what;
    int32_t indicator, release, srid, points_only;
    SdoGeometryIndicator want;  // self, gtype, srid, point, x, y, z, elem_info, ordinates
  } cases[] = {
      {"NULL on release 9", -1, 9, 8307, 0, {-1, 0, -1, -1, -1, -1, -1, -1, -1}},
      {"NULL on release 10", -1, 10, 8307, 0, {-1, -1, -1, -1, -1, -1, -1, -1, -1}},
      {"a value with a srid", 0, 17, 8307, 0, {0, 0, 0, -1, 5, 5, 5, 0, 0}},
      {"a points-only value without a srid", 0, 17, 0, 1, {0, 0, -1, 0, 0, 0, 0, -1, -1}},
  };
  expect_metadata("8307");
  ASSERT_EQ(db_sqltype_init_update(stream, &layer, 1), 0) << script.faults();
  OraSdoStream* st = stream->sdo;
  ASSERT_NE(st, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    st->release = c.release, st->srid = c.srid, st->point_mode = c.points_only;
    SdoGeometryIndicator& i = *st->inds[0];
    i = SdoGeometryIndicator{5, 5, 5, 5, 5, 5, 5, 5, 5};  // a value left as it was shows 5
    ASSERT_EQ(db_sdo_set_row_indicators(stream, c.indicator, 0), 0);
    const OCIInd got[9] = {i.self, i.gtype, i.srid, i.point, i.x, i.y, i.z, i.elem_info, i.ordinates};
    const OCIInd want[9] = {c.want.self, c.want.gtype, c.want.srid,      c.want.point,    c.want.x,
                            c.want.y,    c.want.z,     c.want.elem_info, c.want.ordinates};
    for (int k = 0; k < 9; ++k) EXPECT_EQ(got[k], want[k]) << k;
  }
  EXPECT_EQ(db_sdo_set_row_indicators(stream, -1, 1), QO_OPERATION_NOT_AVAILABLE);
}

// Without a metadata row the values carry no srid; without the hook nothing is written.
TEST_F(OraSdoStreamTest, AColumnWithoutMetadataWritesNoSridAndNoHookRefuses) {
  script.expect(kMetadata);
  script.binds({":table_name 5/12=ROADS", ":column_name 5/12=SHAPE"});
  ASSERT_EQ(db_sqltype_init_update(stream, &layer, 1), 0) << script.faults();
  EXPECT_EQ(stream->sdo->srid, 0);
  ASSERT_EQ(db_sqltype_buffer_feature(stream, &layer, feature("LINESTRING (1 2, 3 4)"), 0), 0);
  script.expect(kInsert);
  script.binds({":sdo1 108/0=MDSYS.SDO_GEOMETRY(2002, NULL, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 2, 1), "
                "MDSYS.SDO_ORDINATE_ARRAY(1, 2, 3, 4))"});
  script.row_count(1);
  DB_VYA v;
  db_vya_init(&inst, &v);
  v.bind_count = 1;
  ASSERT_EQ(db_vya_prepare_stmt(&v, w(kInsert).c_str()), 0);
  ASSERT_EQ(db_sqltype_bind_row_object(stream, &v), 0);
  EXPECT_EQ(db_vya_execute(&v, 1), 0) << script.faults();
  db_vya_free(&v);

  QO_LAYER other = layer;
  other.layer_id = 8;
  inst.sdo_column_facts = nullptr;
  EXPECT_EQ(db_sqltype_init_update(stream, &other, 1), QO_OPERATION_NOT_AVAILABLE);
}

// The column select of a layer defines its object; each fetched row becomes the stream
// shape and the feature (its fid the registered row's): a NULL object flags the row and
// leaves the feature, an object without elements is the nil shape, a bad gtype fails.
TEST_F(OraSdoStreamTest, FetchedObjectsBecomeTheShapeAndTheFeature) {
  expect_metadata("8307");
  ASSERT_EQ(db_sqltype_init_query(stream, &layer), 0) << script.faults();
  script.expect(kColumnSelect);
  script.defines({"1 108/0"});
  script.row({"2003, 8307, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 1), "
              "MDSYS.SDO_ORDINATE_ARRAY(0, 0, 4, 0, 4, 4, 0, 4, 0, 0)"});
  script.row({nullptr});
  script.row({"2002, 8307, NULL, NULL, NULL"});
  script.row({"1002, 8307, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 2, 1), MDSYS.SDO_ORDINATE_ARRAY(0, 0, 1, 1)"});
  ASSERT_EQ(db_sqltype_prepare_column_select(stream, &layer), 0);
  DB_VYA* v = &stream->fetch.query[0];
  ASSERT_EQ(db_vya_execute(v, 1), 0) << script.faults();

  COMPRESSED_FEATURE* f = feature("");
  ASSERT_EQ(db_sqltype_copy_feature_row(stream, &layer, 41, f), 0);
  EXPECT_EQ(stream->sdo->fetched_null, 0);
  EXPECT_EQ(f->fid, 41);
  EXPECT_EQ(f->entity, 8);
  EXPECT_EQ(KxShapeGetNumPoints(f), 5);
  double env[4];
  ASSERT_EQ(KxShapeGetExtent(f, env), 0);
  EXPECT_EQ(std::vector<double>(env, env + 4), (std::vector<double>{0, 0, 4, 4}));
  EXPECT_GT(MUB_get_compressed_buffer_size(f), 0);

  ASSERT_EQ(db_vya_fetch(v, 1), 0);
  f->fid = 5;
  ASSERT_EQ(db_sqltype_copy_feature_row(stream, &layer, 42, f), 0);
  EXPECT_EQ(stream->sdo->fetched_null, 1);
  EXPECT_EQ(f->fid, 5);

  ASSERT_EQ(db_vya_fetch(v, 1), 0);
  ASSERT_EQ(db_sqltype_copy_feature_row(stream, &layer, 43, f), 0);
  EXPECT_EQ(stream->sdo->fetched_null, 0);
  EXPECT_TRUE(KxShapeIsNil(f));

  ASSERT_EQ(db_vya_fetch(v, 1), 0);
  EXPECT_EQ(db_sqltype_copy_feature_row(stream, &layer, 44, f), QO_GEOMETRY_TYPE_UNKNOWN);

  // An unregistered layer has no column select.
  QO_LAYER unregistered = layer;
  unregistered.layer_id = -1;
  EXPECT_EQ(db_sqltype_prepare_column_select(stream, &unregistered), 0);
}

// A registered layer's ring that fails the check and cannot be repaired (its vertices on
// one line) fails the row with its code; in invalid-shape mode the row is delivered
// marked: its entity raised by 1000, the code kept as the stream's last shape error.
TEST_F(OraSdoStreamTest, ARegisteredLayersUnrepairableRingIsMarkedInInvalidShapeMode) {
  expect_metadata("8307");
  const char* flat = "2003, 8307, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 1), "
                     "MDSYS.SDO_ORDINATE_ARRAY(0, 0, 1, 0, 2, 0, 0, 0)";
  for (int32_t mode : {0, 1}) {
    SCOPED_TRACE(mode);
    stream->edit.invalid_shape_mode = mode;
    ASSERT_EQ(db_sqltype_init_query(stream, &layer), 0) << script.faults();
    script.expect(kColumnSelect);
    script.defines({"1 108/0"});
    script.row({flat});
    ASSERT_EQ(db_sqltype_prepare_column_select(stream, &layer), 0);
    ASSERT_EQ(db_vya_execute(&stream->fetch.query[0], 1), 0) << script.faults();
    COMPRESSED_FEATURE* f = feature("");
    const int32_t rc = db_sqltype_copy_feature_row(stream, &layer, 41, f);
    EXPECT_EQ(stream->sdo->last_shape_error, QO_INVALID_SHAPE);
    if (mode == 0) {
      EXPECT_EQ(rc, QO_INVALID_SHAPE);
    } else {
      EXPECT_EQ(rc, 0);
      EXPECT_EQ(f->entity, KX_SHAPE_AREA + 1000);
      EXPECT_EQ(f->fid, 41);
    }
  }
}

// An unregistered layer's rows take the first value's srid; another srid is refused.
TEST_F(OraSdoStreamTest, AnUnregisteredLayerKeepsItsFirstSrid) {
  QO_LAYER unregistered = layer;
  unregistered.layer_id = -1;
  ASSERT_EQ(db_sqltype_init_query(stream, &unregistered), 0);
  script.expect(kColumnSelect);
  script.defines({"1 108/0"});
  script.row({"2002, 4326, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 2, 1), MDSYS.SDO_ORDINATE_ARRAY(0, 0, 1, 1)"});
  script.row({"2002, 8307, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 2, 1), MDSYS.SDO_ORDINATE_ARRAY(0, 0, 1, 1)"});
  DB_VYA* v = &stream->fetch.query[0];
  v->define_count = 1;
  ASSERT_EQ(db_stream_prepare_stmt(stream, v, w(kColumnSelect).c_str()), 0);
  ASSERT_EQ(db_sqltype_define_column(stream, v, 1), 0);
  ASSERT_EQ(db_vya_execute(v, 1), 0) << script.faults();
  COMPRESSED_FEATURE* f = feature("");
  f->fid = 9;
  ASSERT_EQ(db_sqltype_copy_feature_row(stream, &unregistered, 77, f), 0);
  EXPECT_EQ(f->fid, 9);  // an unregistered layer's fid stays
  EXPECT_EQ(points_of(f), (std::vector<double>{0, 0, 1, 1}));
  EXPECT_EQ(stream->sdo->unregistered_srid, 4326);
  ASSERT_EQ(db_vya_fetch(v, 1), 0);
  EXPECT_EQ(db_sqltype_copy_feature_row(stream, &unregistered, 78, f), QO_COORDREF_MISMATCH);
}

// A ring that crosses itself fails the shape's check and is kept as the stream's last
// shape error; in invalid-shape mode the same row is delivered as it is.
TEST_F(OraSdoStreamTest, AnInvalidShapeFailsOrIsKeptInInvalidShapeMode) {
  QO_LAYER unregistered = layer;
  unregistered.layer_id = -1;
  const char* bowtie = "2003, 4326, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 1), "
                       "MDSYS.SDO_ORDINATE_ARRAY(0, 0, 4, 4, 4, 0, 0, 4, 0, 0)";
  for (int32_t mode : {0, 1}) {
    SCOPED_TRACE(mode);
    stream->edit.invalid_shape_mode = mode;
    ASSERT_EQ(db_sqltype_init_query(stream, &unregistered), 0);
    script.expect(kColumnSelect);
    script.defines({"1 108/0"});
    script.row({bowtie});
    DB_VYA* v = &stream->fetch.query[0];
    db_vya_free(v);
    db_vya_init(&inst, v);
    v->define_count = 1;
    ASSERT_EQ(db_stream_prepare_stmt(stream, v, w(kColumnSelect).c_str()), 0);
    ASSERT_EQ(db_sqltype_define_column(stream, v, 1), 0);
    ASSERT_EQ(db_vya_execute(v, 1), 0) << script.faults();
    COMPRESSED_FEATURE* f = feature("");
    const int32_t rc = db_sqltype_copy_feature_row(stream, &unregistered, 0, f);
    if (mode == 0) {
      EXPECT_LT(rc, 0);
      EXPECT_EQ(stream->sdo->last_shape_error, rc);
    } else {
      EXPECT_EQ(rc, 0);
      EXPECT_EQ(KxShapeGetNumPoints(f), 5);
    }
    DB_stream_close(stream, 1, 1);
  }
}

// A filter shape that is not an axis-aligned rectangle goes as its envelope; the window
// binds once, or twice for a filter of kind 2 or 3; a name the text lacks fails the bind.
TEST_F(OraSdoStreamTest, FilterWindowsAreBoundAsTheirComponents) {
  const char* one =
      "SELECT OBJECTID FROM GIS.ROADS WHERE MDSYS.SDO_FILTER(SHAPE, "
      "MDSYS.SDO_GEOMETRY(:gtype1,:srid1,NULL,:elem_info1,:ordinates1), 'querytype=window') = 'TRUE'";
  const char* two =
      "SELECT OBJECTID FROM GIS.ROADS WHERE MDSYS.SDO_FILTER(SHAPE, "
      "MDSYS.SDO_GEOMETRY(:gtype1,:srid1,NULL,:elem_info1,:ordinates1), 'querytype=window') = 'TRUE' AND "
      "MDSYS.SDO_RELATE(SHAPE, MDSYS.SDO_GEOMETRY(:gtype2,:srid2,NULL,:elem_info2,:ordinates2), "
      "'mask=ANYINTERACT') = 'TRUE'";
  const std::string window =
      "3/4=2003; %s 3/4=8307; %s 108/0=MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 1); "
      "%s 108/0=MDSYS.SDO_ORDINATE_ARRAY(1, 2, 7, 2, 7, 9, 1, 9, 1, 2)";
  auto binds = [&](int k) {
    const std::string d = std::to_string(k);
    std::string s = ":gtype" + d + " " + window;
    for (const char* name : {":srid", ":elem_info", ":ordinates"}) s.replace(s.find("%s"), 2, name + d);
    return s;
  };
  expect_metadata("8307");
  ASSERT_EQ(db_sqltype_init_query(stream, &layer), 0) << script.faults();
  stream->sdo->filter_mode = 1;
  ASSERT_EQ(db_sqltype_buffer_feature(stream, &layer, feature("POLYGON ((1 2, 7 5, 3 9, 1 2))"), 0), 0);
  struct Case {
    const char* sql;
    int32_t kind;
    std::string binds;
  } cases[] = {{one, 0, binds(1)}, {two, 2, binds(1) + "; " + binds(2)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    script.expect(c.sql);
    script.binds({c.binds});
    script.column("OBJECTID", SQLT_NUM, 22, 10, 0);
    DB_VYA v;
    db_vya_init(&inst, &v);
    v.bind_count = c.kind ? 8 : 4;
    v.define_count = 1;
    ASSERT_EQ(db_vya_prepare_stmt(&v, w(c.sql).c_str()), 0);
    ASSERT_EQ(db_sqltype_bind_columns(stream, &v, c.kind), 0);
    int32_t id = 0;
    int16_t id_ind = 0;
    ASSERT_EQ(db_vya_define_by_pos(&v, 1, &id, sizeof id, SQLT_INT, &id_ind, nullptr, nullptr), 0);
    EXPECT_EQ(db_vya_execute(&v, 1), 1403) << script.faults();
    db_vya_free(&v);
  }
  // The one-window text has no :gtype2.
  script.expect(one);
  DB_VYA v;
  db_vya_init(&inst, &v);
  v.bind_count = 4;
  ASSERT_EQ(db_vya_prepare_stmt(&v, w(one).c_str()), 0);
  EXPECT_EQ(db_sqltype_bind_columns(stream, &v, 3), QO_DB_IO_ERROR);
  EXPECT_NE(log_text().find("db_sqltype_bind_columns Bind Error"), std::string::npos) << log_text();
  EXPECT_EQ(stream->common.xerr.code, QO_DB_IO_ERROR);
  db_vya_free(&v);
  script.discard();
}

// The window a filter shape becomes, by its search method and the layer's coordinate
// system: an envelope search (method 1, or a constraint's window: -1) goes by the
// envelope as the shape's kind calls for it, and on a geographic system by a rectangle
// kept within the earth's range (-369 when wholly outside, the window still stored) or,
// for a point, a rectangle as wide as the column's tolerances in degrees; any other
// method searches with the shape as it is.
TEST_F(OraSdoStreamTest, AWindowIsTheShapeItsSearchMethodAndCoordinateSystemCallFor) {
  const char* one =
      "SELECT OBJECTID FROM GIS.ROADS WHERE MDSYS.SDO_FILTER(SHAPE, "
      "MDSYS.SDO_GEOMETRY(:gtype1,:srid1,NULL,:elem_info1,:ordinates1), 'querytype=window') = 'TRUE'";
  auto text = [](double v) {
    char buf[64];
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
  };
  // The column's tolerances are 0.5 (kDims).
  const std::string w = text(3 - 0.5 / 110600), e = text(3 + 0.5 / 110600);
  const std::string s = text(4 - 0.5 / 111300), n = text(4 + 0.5 / 111300);
  struct Case {
    const char* what;
    int32_t method;
    bool geodetic;
    const char* wkt;
    int32_t rc;
    std::string gtype, elem_info, ordinates;
  } cases[] = {
      {"a point searched by its envelope", 1, false, "POINT (3 4)", 0, "2001", "1, 1, 1", "3, 4"},
      {"a geographic point: a rectangle of the tolerances", 1, true, "POINT (3 4)", 0, "2003", "1, 2003, 3",
       w + ", " + s + ", " + e + ", " + n},
      {"a constraint's geographic point", -1, true, "POINT (3 4)", 0, "2003", "1, 2003, 3",
       w + ", " + s + ", " + e + ", " + n},
      {"a line flat in y: the envelope's diagonal", 1, false, "LINESTRING (5 2, 1 2)", 0, "2002", "1, 2, 1",
       "1, 2, 5, 2"},
      {"an area: its envelope", 1, false, "POLYGON ((1 2, 7 5, 3 9, 1 2))", 0, "2003", "1, 1003, 1",
       "1, 2, 7, 2, 7, 9, 1, 9, 1, 2"},
      {"another method: the area itself", 8, false, "POLYGON ((1 2, 7 5, 3 9, 1 2))", 0, "2003", "1, 1003, 1",
       "1, 2, 7, 5, 3, 9, 1, 2"},
      {"east of 180: clipped and -369", 1, true, "POLYGON ((181 10, 190 10, 190 20, 181 20, 181 10))",
       QO_OUTSIDE_GEOGRAPHIC_RANGE, "2003", "1, 1003, 3", "180, 10, 180, 20"},
      {"east of 180 by another method: as it is", 8, true, "POLYGON ((181 10, 190 10, 190 20, 181 20, 181 10))", 0,
       "2003", "1, 1003, 1", "181, 10, 190, 10, 190, 20, 181, 20, 181, 10"},
  };
  expect_metadata("8307");
  ASSERT_EQ(db_sqltype_init_query(stream, &layer), 0) << script.faults();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    layer.layer_mask = c.geodetic ? 2 : 0;
    stream->sdo->filter_mode = 1;
    stream->sdo->filter_method = c.method;
    EXPECT_EQ(db_sqltype_buffer_feature(stream, &layer, feature(c.wkt), 0), c.rc);
    stream->sdo->filter_mode = 0;
    script.expect(one);
    script.binds({":gtype1 3/4=" + c.gtype + "; :srid1 3/4=8307; :elem_info1 108/0=MDSYS.SDO_ELEM_INFO_ARRAY(" +
                  c.elem_info + "); :ordinates1 108/0=MDSYS.SDO_ORDINATE_ARRAY(" + c.ordinates + ")"});
    script.column("OBJECTID", SQLT_NUM, 22, 10, 0);
    DB_VYA v;
    db_vya_init(&inst, &v);
    v.bind_count = 4;
    v.define_count = 1;
    ASSERT_EQ(db_vya_prepare_stmt(&v, vyr::ora::testing::w(one).c_str()), 0);
    ASSERT_EQ(db_sqltype_bind_columns(stream, &v, 0), 0);
    int32_t id = 0;
    int16_t id_ind = 0;
    ASSERT_EQ(db_vya_define_by_pos(&v, 1, &id, sizeof id, SQLT_INT, &id_ind, nullptr, nullptr), 0);
    EXPECT_EQ(db_vya_execute(&v, 1), 1403) << script.faults();
    db_vya_free(&v);
  }
  layer.layer_mask = 0;
}

// A geographic envelope window on release codes 10 to 12 binds in its viewport form when
// the text is the engine's: its own srid NULL and the column's as :srid3 (:srid4 for the
// second window); on later releases, and in a text the client wrote, the plain form.
TEST_F(OraSdoStreamTest, AGeographicWindowOnOldReleasesBindsTheViewportsSrid) {
  const std::string one =
      "SELECT OBJECTID FROM GIS.ROADS WHERE MDSYS.SDO_FILTER(SHAPE, "
      "MDSYS.SDO_CS.VIEWPORT_TRANSFORM(MDSYS.SDO_GEOMETRY(:gtype1,:srid1,NULL,:elem_info1,:ordinates1),:srid3), "
      "'querytype=window') = 'TRUE'";
  const std::string two =
      one + " AND MDSYS.SDO_FILTER(SHAPE, MDSYS.SDO_CS.VIEWPORT_TRANSFORM(MDSYS.SDO_GEOMETRY(:gtype2,:srid2,NULL,"
            ":elem_info2,:ordinates2),:srid4), 'querytype=window') = 'TRUE'";
  const std::string plain =
      "SELECT OBJECTID FROM GIS.ROADS WHERE MDSYS.SDO_FILTER(SHAPE, "
      "MDSYS.SDO_GEOMETRY(:gtype1,:srid1,NULL,:elem_info1,:ordinates1), 'querytype=window') = 'TRUE'";
  const std::string parts = ":elem_info%d 108/0=MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 3); "
                            ":ordinates%d 108/0=MDSYS.SDO_ORDINATE_ARRAY(1, 2, 7, 9)";
  auto window = [&](int k, bool viewport) {
    std::string p = parts;
    p.replace(p.find("%d"), 2, std::to_string(k));
    p.replace(p.find("%d"), 2, std::to_string(k));
    const std::string d = std::to_string(k);
    return ":gtype" + d + " 3/4=2003; :srid" + d + (viewport ? " 3/4=<null>; " : " 3/4=8307; ") + p +
           (viewport ? "; :srid" + std::to_string(k + 2) + " 3/4=8307" : "");
  };
  struct Case {
    const char* what;
    int32_t release;
    bool engines_text;
    int32_t kind;
    std::string sql, binds;
  } cases[] = {
      {"release 12, one window", 12, true, 0, one, window(1, true)},
      {"release 10, two windows", 10, true, 2, two, window(1, true) + "; " + window(2, true)},
      {"release 13: the plain form", 13, true, 0, plain, window(1, false)},
      {"the client's text", 12, false, 0, plain, window(1, false)},
  };
  layer.layer_mask = 2;
  expect_metadata("8307");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    inst.dbms_release = c.release;
    ASSERT_EQ(db_sqltype_init_query(stream, &layer), 0) << script.faults();
    stream->sdo->filter_mode = 1;
    ASSERT_EQ(db_sqltype_buffer_feature(stream, &layer, feature("POLYGON ((1 2, 7 2, 7 9, 1 9, 1 2))"), 0), 0);
    stream->sdo->filter_mode = 0;
    EXPECT_EQ(db_sqltype_window_viewport(stream), c.release <= 12);
    script.expect(c.sql.c_str());
    script.binds({c.binds});
    script.column("OBJECTID", SQLT_NUM, 22, 10, 0);
    DB_VYA v;
    db_vya_init(&inst, &v);
    v.bind_count = 10;
    v.define_count = 1;
    ASSERT_EQ(db_vya_prepare_stmt(&v, w(c.sql.c_str()).c_str()), 0);
    ASSERT_EQ(db_sqltype_bind_columns(stream, &v, c.kind, c.engines_text), 0);
    int32_t id = 0;
    int16_t id_ind = 0;
    ASSERT_EQ(db_vya_define_by_pos(&v, 1, &id, sizeof id, SQLT_INT, &id_ind, nullptr, nullptr), 0);
    EXPECT_EQ(db_vya_execute(&v, 1), 1403) << script.faults();
    db_vya_free(&v);
  }
  layer.layer_mask = 0;
}

// A measured layer's values carry the measure's position in their gtype from release
// code 15 (11.1) on, so that Oracle reads the third value as a measure, not a height.
TEST_F(OraSdoStreamTest, AMeasuredLayersValuesNameTheirMeasureFromRelease15) {
  layer.eflags = kSdoLayer | 0x80000;
  struct Case {
    int32_t release;
    const char* bound;
  } cases[] = {
      {14, "MDSYS.SDO_GEOMETRY(3001, 8307, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 1, 1), MDSYS.SDO_ORDINATE_ARRAY(3, 4, 0))"},
      {15, "MDSYS.SDO_GEOMETRY(3302, 8307, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 2, 1), "
           "MDSYS.SDO_ORDINATE_ARRAY(1, 2, 0, 3, 4, 0))"},
      {17, "MDSYS.SDO_GEOMETRY(3301, 8307, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 1, 1), MDSYS.SDO_ORDINATE_ARRAY(3, 4, 0))"},
  };
  // The column's facts are read at the first set-up (release 14: no index dimensions
  // asked) and kept for the layer.
  expect_metadata("8307");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.release);
    inst.dbms_release = c.release;
    ASSERT_EQ(db_sqltype_init_update(stream, &layer, 1), 0) << script.faults();
    const bool line = c.release == 15;
    ASSERT_EQ(db_sqltype_buffer_feature(stream, &layer, feature(line ? "LINESTRING (1 2, 3 4)" : "POINT (3 4)"), 0), 0);
    script.expect(kInsert);
    script.binds({std::string(":sdo1 108/0=") + c.bound});
    script.row_count(1);
    DB_VYA v;
    db_vya_init(&inst, &v);
    v.bind_count = 1;
    ASSERT_EQ(db_vya_prepare_stmt(&v, w(kInsert).c_str()), 0);
    ASSERT_EQ(db_sqltype_bind_row_object(stream, &v), 0);
    EXPECT_EQ(db_vya_execute(&v, 1), 0) << script.faults();
    db_vya_free(&v);
  }
}

DB_COLUMN_DEF column(const char16_t* name, int32_t type, int32_t size = 0) {
  DB_COLUMN_DEF c{};
  vyr::core::wcopy(c.name, DB_COLUMN_NAME_LEN, name);
  c.type = type;
  c.size = size;
  return c;
}

// The insert road of a registered SDO_GEOMETRY layer: the shape column is the object
// bound to :sdo1 in the INSERT text, each row's shape written into it before its execute,
// a NULL shape a NULL object; the column's srid is read once, after the prepare.
// PARCELS as an SDO_GEOMETRY layer of id 7 in the layer cache, registered with row ids.
void cache_parcels(DB_INSTANCE* inst, int32_t privileges, DB_REGINFO* reg, int32_t eflags = kSdoLayer,
                   int32_t layer_mask = 0) {
  inst->admin_schema = u"VYR";
  inst->common.backend = services();
  inst->common.hooks.layer_stamp_hook = [](void*, int32_t) -> int64_t { return 1; };
  inst->release.release = 103006;
  inst->release.major = 10, inst->release.minor = 1;
  ASSERT_EQ(db_layer_cache_init(inst, 50), 0);
  QO_LAYER row{};
  row.layer_id = 7;
  row.eflags = eflags;
  row.layer_mask = layer_mask;
  row.privileges = privileges;
  vyr::core::wcopy(row.owner, QO_LAYER_NAME_LEN, u"GIS");
  vyr::core::wcopy(row.table_name, QO_LAYER_TABLE_LEN, u"PARCELS");
  vyr::core::wcopy(row.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
  ASSERT_EQ(db_coordref_create_with_text(&row.coordref, 1024), 0);
  ASSERT_EQ(KxCoordRefSetOriginsUnits(row.coordref, -1000, -1000, 1000, -1000, 1000, -1000, 1000), 0);
  QO_LAYER* cached = nullptr;
  ASSERT_EQ(db_layer_cache_store(inst, nullptr, &row, &cached, LAYER_STORE_ADD), 0);
  db_coordref_free_with_text(row.coordref);
  cached->privileges = privileges;
  vyr::core::wcopy(reg->owner, DB_REGINFO_NAME_LEN, u"GIS");
  vyr::core::wcopy(reg->table_name, DB_REGINFO_TABLE_LEN, u"PARCELS");
  vyr::core::wcopy(reg->rowid_column, DB_REGINFO_NAME_LEN, u"CODE");
  reg->registration_id = 12;
  reg->object_flags = DB_REG_LAYER;
}

void expect_parcels_metadata(vyr::oci::ScriptedOci& script) {
  script.expect(kMetadata);
  script.binds({":table_name 5/16=PARCELS", ":column_name 5/12=SHAPE"});
  script.row({"PARCELS", "SHAPE", kDims, "8307"});
}

// The insert road of a registered SDO_GEOMETRY layer: the shape column is the object
// bound to :sdo1 in the INSERT text, each row's shape written into it before its execute,
// a NULL shape a NULL object; the column's srid is read once, after the prepare.
TEST_F(OraSdoStreamTest, TheInsertStreamWritesEachRowsShapeAsItsObject) {
  DB_REGINFO reg{};
  ASSERT_NO_FATAL_FAILURE(cache_parcels(&inst, QO_PRIV_SELECT | QO_PRIV_INSERT, &reg));
  const char* insert = "INSERT INTO GIS.PARCELS (NAME,CODE,SHAPE) VALUES ( :a1, :a2, :sdo1)";
  script.expect("SELECT NAME,CODE,SHAPE FROM  GIS.PARCELS ");
  script.column("NAME", SQLT_CHR, 10);
  script.column("CODE", SQLT_NUM, 22, 10, 0, false);
  script.column("SHAPE", SQLT_NTY, 8);
  script.column_object("SDO_GEOMETRY", "MDSYS");
  script.expect(insert);
  script.binds({":a1 1/22=A; :a2 3/4=1; :sdo1 108/0=MDSYS.SDO_GEOMETRY(2002, 8307, NULL, "
                "MDSYS.SDO_ELEM_INFO_ARRAY(1, 2, 1), MDSYS.SDO_ORDINATE_ARRAY(1, 2, 3, 4))"});
  script.binds({":a1 1/22=B; :a2 3/4=2; :sdo1 108/0=<null>"});
  script.binds({":a1 1/22=C; :a2 3/4=3; :sdo1 108/0=MDSYS.SDO_GEOMETRY(2003, 8307, NULL, "
                "MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 1), MDSYS.SDO_ORDINATE_ARRAY(0, 0, 2, 0, 2, 2, 0, 2, 0, 0))"});
  expect_parcels_metadata(script);
  const VYRWCHAR* names[3] = {u"NAME", u"CODE", u"SHAPE"};
  DB_COLUMN_DEF defs[3] = {column(u"NAME", DB_CT_STRING, 10), column(u"CODE", DB_CT_INTEGER),
                           column(u"SHAPE", DB_CT_SHAPE)};
  ASSERT_EQ(DB_stream_init_insert_table(stream, u"PARCELS", &reg, 0, 3, names, nullptr), 0) << script.faults();
  ASSERT_EQ(DB_stream_init_array_insert(stream, 3, defs, 1), 0) << script.faults();
  auto put = [&](const char16_t* name, int32_t code, COMPRESSED_FEATURE* shape) {
    std::u16string text = name;
    int16_t ind[3] = {DB_IND_VALUE, DB_IND_VALUE, int16_t(shape ? DB_IND_VALUE : DB_IND_NULL)};
    void* values[3] = {text.data(), &code, shape};
    return DB_stream_execute_insert_table(stream, ind, values, 1, 0);
  };
  EXPECT_EQ(put(u"A", 1, feature("LINESTRING (1 2, 3 4)")), 0);
  EXPECT_EQ(put(u"B", 2, nullptr), 0);
  EXPECT_EQ(put(u"C", 3, feature("POLYGON ((0 0, 2 0, 2 2, 0 2, 0 0))")), 0);
  EXPECT_EQ(stream->edit.max_x, 3);
  EXPECT_EQ(stream->edit.max_y, 4);
  EXPECT_EQ(script.faults(), "") << script.params_log();
  DB_stream_close(stream, 1, 1);
  stream->common.layer = nullptr;
  db_layer_cache_free(&inst);
}

// A table no layer registers: its SDO_GEOMETRY column takes each row's shape as the
// object bound under the column's own ":a<n>" (never the shape's feature id), in the
// srid the column's metadata names (none without a metadata row); a NULL shape is a
// NULL object, a nil shape gtype 2000 and nothing else (an unregistered table has no
// empty-point marker), and a point of the unregistered insert mode goes in SDO_POINT.
// Without the table's layer of id -1 the shape is refused before any INSERT.
TEST_F(OraSdoStreamTest, AnUnregisteredTablesShapesGoAsObjectsUnderTheirOwnBind) {
  constexpr const char* kNoregInsert = "INSERT INTO GIS.ROADS (NAME,SHAPE) VALUES ( :a1, :a2)";
  const std::string kLine = "MDSYS.SDO_GEOMETRY(2002, 8307, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 2, 1), "
                            "MDSYS.SDO_ORDINATE_ARRAY(1, 2, 3, 4))";
  struct Case {
    const char* name;
    bool with_layer;
    const char* metadata_srid;  // null: the column has no metadata row
    bool noreg_mode;
    const char* wkt;  // null: a NULL shape; "": a nil shape
    std::string bound;
    int32_t init_rc;
  } cases[] = {
      {"the metadata's srid", true, "8307", false, "LINESTRING (1 2, 3 4)", kLine, 0},
      {"a column without metadata", true, nullptr, false, "LINESTRING (1 2, 3 4)",
       "MDSYS.SDO_GEOMETRY(2002, NULL, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 2, 1), "
       "MDSYS.SDO_ORDINATE_ARRAY(1, 2, 3, 4))",
       0},
      {"a NULL shape", true, "8307", false, nullptr, "<null>", 0},
      {"a nil shape", true, "8307", false, "", "MDSYS.SDO_GEOMETRY(2000, NULL, NULL, NULL, NULL)", 0},
      {"a point in the unregistered insert mode", true, "8307", true, "POINT (3 4)",
       "MDSYS.SDO_GEOMETRY(2001, 8307, MDSYS.SDO_POINT_TYPE(3, 4, NULL), NULL, NULL)", 0},
      {"a point outside that mode", true, "8307", false, "POINT (3 4)",
       "MDSYS.SDO_GEOMETRY(2001, 8307, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 1, 1), MDSYS.SDO_ORDINATE_ARRAY(3, 4))", 0},
      {"no layer of the table", false, nullptr, false, nullptr, "", QO_FUNCTION_NOT_SUPPORTED},
  };
  QO_LAYER own{};
  own.layer_id = -1;
  own.eflags = 0x8000000;
  own.coordref = ref;
  // The layer is the test's: the close frees only a layer the stream made.
  struct Unset {
    DB_STREAM* s;
    ~Unset() { s->common.layer = nullptr; }
  } unset{stream};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    script.reset();
    stream->common.layer = k.with_layer ? &own : nullptr;
    ASSERT_EQ(DB_stream_set_noreg_insert_mode(stream, k.noreg_mode ? 1 : 0), 0);
    script.expect("SELECT NAME,SHAPE FROM  GIS.ROADS ");
    script.column("NAME", SQLT_CHR, 10);
    script.column("SHAPE", SQLT_NTY, 8);
    script.column_object("SDO_GEOMETRY", "MDSYS");
    script.expect(
        "SELECT column_name FROM ALL_TAB_COLUMNS WHERE owner = :owner_name AND table_name = :table_name AND "
        "identity_column = :id_col");
    script.column("COLUMN_NAME", SQLT_CHR, 128);
    script.binds({":owner_name 1/6=GIS", ":table_name 1/10=ROADS", ":id_col 1/6=YES"});
    if (k.init_rc == 0) {
      script.expect(kNoregInsert);
      script.binds({":a1 1/22=A; :a2 108/0=" + k.bound});
      // The column's metadata, read after the prepare.
      script.expect(kMetadata);
      script.binds({":table_name 5/12=ROADS", ":column_name 5/12=SHAPE"});
      if (k.metadata_srid) script.row({"ROADS", "SHAPE", kDims, k.metadata_srid});
    }
    const VYRWCHAR* names[2] = {u"NAME", u"SHAPE"};
    DB_COLUMN_DEF defs[2] = {column(u"NAME", DB_CT_STRING, 10), column(u"SHAPE", DB_CT_SHAPE)};
    ASSERT_EQ(DB_stream_init_insert_noreg_table(stream, u"roads", 2, names), 0) << script.faults();
    ASSERT_EQ(DB_stream_init_array_insert(stream, 2, defs, 1), k.init_rc) << script.faults();
    if (k.init_rc == 0) {
      std::u16string text = u"A";
      COMPRESSED_FEATURE* shape = k.wkt ? feature(k.wkt) : nullptr;
      int16_t ind[2] = {DB_IND_VALUE, int16_t(shape ? DB_IND_VALUE : DB_IND_NULL)};
      void* values[2] = {text.data(), shape};
      EXPECT_EQ(DB_stream_execute_insert_table(stream, ind, values, 1, 0), 0) << script.faults();
    }
    EXPECT_EQ(script.faults(), "") << script.params_log();
    stream->common.layer = nullptr;
    DB_stream_close(stream, 1, 1);
  }
}

std::string hex_of(const uint8_t* bytes, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; ++i) out += digits[bytes[i] >> 4], out += digits[bytes[i] & 15];
  return out;
}

// An annotation or CAD layer's parts go to QO_ANNO_CAD_DATA (and QO_ANNO_TEXT for
// annotation) after the given columns, derived from each row's shape: the shape's
// transfer form followed by its point count and entity, little-endian, or a CAD-less
// layer's bytes as they are; a row without a shape sends both NULL.
TEST_F(OraSdoStreamTest, AnnotationAndCadPartsReachTheirColumns) {
  constexpr int32_t kAnnotation = 0x200000, kCad = 0x400000;
  const std::string line_object =
      ":sdo1 108/0=MDSYS.SDO_GEOMETRY(2002, 8307, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 2, 1), "
      "MDSYS.SDO_ORDINATE_ARRAY(1, 2, 3, 4))";
  // The CAD block a shape carries: a varLONG size, then the block's mark.
  std::vector<uint8_t> block(MUB_VARLONG_SIZE);
  MUB_encode_varLONG(8, block.data(), block.data() + block.size());
  for (uint8_t b : {0xac, 0xdb, 0x91, 0x3a, 1, 2, 3, 4}) block.push_back(b);
  auto shape_with = [&](const char16_t* text, bool cad) {
    COMPRESSED_FEATURE* f = feature("LINESTRING (1 2, 3 4)");
    if (text) {
      EXPECT_EQ(MUB_anno_create(&f->anno), 0);
      vyr::core::wcopy(f->anno->text, MUB_ANNO_TEXT_LEN + 1, text);
    }
    if (cad) EXPECT_EQ(MUB_set_cad_buffer(f, block.data(), int32_t(block.size())), 0);
    EXPECT_EQ(MUB_feature_compress(f, text || cad ? MUB_COMP_ANNO_CAD : 0), 0);
    return f;
  };
  // What QO_ANNO_CAD_DATA holds for a shape that carries its parts.
  auto stored = [](const COMPRESSED_FEATURE* f) {
    const int32_t size = MUB_get_compressed_buffer_size(f);
    std::string tail;
    const uint8_t count[6] = {uint8_t(f->numofpts), uint8_t(f->numofpts >> 8), uint8_t(f->numofpts >> 16),
                              uint8_t(f->numofpts >> 24), uint8_t(f->entity), uint8_t(f->entity >> 8)};
    return ":anno_cad 24/" + std::to_string(size + 6) + "=x'" + hex_of(f->data, size_t(size)) + hex_of(count, 6) +
           "'";
  };
  struct Row {
    const char16_t* text;
    bool cad, null_shape;
  };
  struct Case {
    const char* what;
    int32_t eflags, layer_mask;
    const char* insert;
    std::vector<Row> rows;
    // Per row the binds after :a1 and the object.
    std::function<std::vector<std::string>(const std::vector<COMPRESSED_FEATURE*>&)> binds;
  } cases[] = {
      {"an annotation layer", kSdoLayer | kAnnotation, 0,
       "INSERT INTO GIS.PARCELS (NAME,SHAPE,QO_ANNO_CAD_DATA,QO_ANNO_TEXT) VALUES ( :a1, :sdo1,:anno_cad,:anno_text)",
       {{u"Main St", false, false}, {nullptr, false, true}},
       [&](const std::vector<COMPRESSED_FEATURE*>& f) {
         return std::vector<std::string>{stored(f[0]) + "; :anno_text 1/14=Main St",
                                         ":anno_cad 24/0=<null>; :anno_text 1/0=<null>"};
       }},
      {"a CAD layer: a shape with CAD, one without any part", kSdoLayer | kCad, 0,
       "INSERT INTO GIS.PARCELS (NAME,SHAPE,QO_ANNO_CAD_DATA) VALUES ( :a1, :sdo1,:anno_cad)",
       {{nullptr, true, false}, {nullptr, false, false}},
       [&](const std::vector<COMPRESSED_FEATURE*>& f) {
         return std::vector<std::string>{stored(f[0]), ":anno_cad 24/0=<null>"};
       }},
      {"a CAD layer sending its rows to the combined reader", kSdoLayer | kCad, 0x80,
       "INSERT INTO GIS.PARCELS (NAME,SHAPE,QO_ANNO_CAD_DATA) VALUES ( :a1, :sdo1,:anno_cad)",
       {{nullptr, false, false}},
       [&](const std::vector<COMPRESSED_FEATURE*>& f) { return std::vector<std::string>{stored(f[0])}; }},
      {"a layer flagged to keep no such columns", kSdoLayer | kAnnotation | 0x20, 0,
       "INSERT INTO GIS.PARCELS (NAME,SHAPE) VALUES ( :a1, :sdo1)", {{u"Main St", false, false}},
       [](const std::vector<COMPRESSED_FEATURE*>&) { return std::vector<std::string>{""}; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DB_REGINFO reg{};
    ASSERT_NO_FATAL_FAILURE(cache_parcels(&inst, QO_PRIV_SELECT | QO_PRIV_INSERT, &reg, c.eflags, c.layer_mask));
    std::vector<COMPRESSED_FEATURE*> shapes;
    for (const Row& r : c.rows) shapes.push_back(r.null_shape ? nullptr : shape_with(r.text, r.cad));
    const std::vector<std::string> extra = c.binds(shapes);
    script.expect("SELECT NAME,SHAPE FROM  GIS.PARCELS ");
    script.column("NAME", SQLT_CHR, 10);
    script.column("SHAPE", SQLT_NTY, 8);
    script.column_object("SDO_GEOMETRY", "MDSYS");
    script.expect(c.insert);
    for (size_t i = 0; i < c.rows.size(); ++i) {
      const std::string object = shapes[i] ? line_object : ":sdo1 108/0=<null>";
      script.binds({":a1 1/22=R" + std::to_string(i) + "; " + object + (extra[i].empty() ? "" : "; " + extra[i])});
    }
    expect_parcels_metadata(script);
    const VYRWCHAR* names[2] = {u"NAME", u"SHAPE"};
    DB_COLUMN_DEF defs[2] = {column(u"NAME", DB_CT_STRING, 10), column(u"SHAPE", DB_CT_SHAPE)};
    ASSERT_EQ(DB_stream_init_insert_table(stream, u"PARCELS", &reg, 0, 2, names, nullptr), 0) << script.faults();
    ASSERT_EQ(DB_stream_init_array_insert(stream, 2, defs, 1), 0) << script.faults();
    for (size_t i = 0; i < c.rows.size(); ++i) {
      std::u16string text = u"R" + vyr::core::widen(std::to_string(i));
      int16_t ind[2] = {DB_IND_VALUE, int16_t(shapes[i] ? DB_IND_VALUE : DB_IND_NULL)};
      void* values[2] = {text.data(), shapes[i]};
      EXPECT_EQ(DB_stream_execute_insert_table(stream, ind, values, 1, 0), 0);
    }
    EXPECT_EQ(script.faults(), "") << script.params_log();
    DB_stream_close(stream, 1, 1);
    stream->common.layer = nullptr;
    db_layer_cache_free(&inst);
    script.discard();
  }
}

// One row's update: the shape column set to the :sdo1 object written from the row's
// shape, and to NULL in the text of a row without one; the metadata read once.
TEST_F(OraSdoStreamTest, TheUpdateOfARowWritesItsShapeAsItsObject) {
  DB_REGINFO reg{};
  ASSERT_NO_FATAL_FAILURE(cache_parcels(&inst, QO_PRIV_SELECT | QO_PRIV_UPDATE, &reg));
  script.expect("SELECT NAME,SHAPE FROM  GIS.PARCELS ");
  script.column("NAME", SQLT_CHR, 10);
  script.column("SHAPE", SQLT_NTY, 8);
  script.column_object("SDO_GEOMETRY", "MDSYS");
  script.expect("UPDATE GIS.PARCELS SET NAME = :a1,SHAPE = :sdo1 WHERE GIS.PARCELS.CODE = 42");
  script.binds({":a1 1/22=A; :sdo1 108/0=MDSYS.SDO_GEOMETRY(2002, 8307, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 2, 1), "
                "MDSYS.SDO_ORDINATE_ARRAY(5, 6, 7, 8))"});
  script.row_count(1);
  expect_parcels_metadata(script);
  script.expect("UPDATE GIS.PARCELS SET NAME = :a1,SHAPE = NULL WHERE GIS.PARCELS.CODE = 42");
  script.binds({":a1 1/22=B"});
  script.row_count(1);
  VYRWCHAR a[DB_COLUMN_NAME_LEN] = u"NAME", b[DB_COLUMN_NAME_LEN] = u"SHAPE";
  VYRWCHAR* row_names[2] = {a, b};
  DB_COLUMN_DEF defs[2] = {column(u"NAME", DB_CT_STRING, 10), column(u"SHAPE", DB_CT_SHAPE)};
  ASSERT_EQ(DB_stream_init_set_row(stream, &reg, 42, 2, row_names, nullptr), 0) << script.faults();
  ASSERT_EQ(DB_stream_init_update_buffer(stream, 2, defs), 0) << script.faults();
  auto put = [&](const char16_t* name, COMPRESSED_FEATURE* shape) {
    std::u16string text = name;
    int16_t ind[2] = {DB_IND_VALUE, int16_t(shape ? DB_IND_VALUE : DB_IND_NULL)};
    void* values[2] = {text.data(), shape};
    return DB_stream_execute_update_row(stream, ind, values, 0, nullptr, 0);
  };
  EXPECT_EQ(put(u"A", feature("LINESTRING (5 6, 7 8)")), 0);
  EXPECT_EQ(put(u"B", nullptr), 0);
  EXPECT_EQ(script.faults(), "") << script.params_log();
  DB_stream_close(stream, 1, 1);
  stream->common.layer = nullptr;
  db_layer_cache_free(&inst);
}

// An annotation or CAD layer's update writes the parts its derived columns keep from each
// row's shape, by row and by condition, and sets them NULL with a NULL shape; a caller
// that names those columns gives their values itself.
TEST_F(OraSdoStreamTest, AnAnnotationLayersUpdateWritesItsPartsFromTheShape) {
  constexpr int32_t kAnnotation = 0x200000;
  COMPRESSED_FEATURE* f = feature("LINESTRING (5 6, 7 8)");
  ASSERT_EQ(MUB_anno_create(&f->anno), 0);
  vyr::core::wcopy(f->anno->text, MUB_ANNO_TEXT_LEN + 1, u"Main St");
  ASSERT_EQ(MUB_feature_compress(f, MUB_COMP_ANNO_CAD), 0);
  const int32_t size = MUB_get_compressed_buffer_size(f);
  const uint8_t count[6] = {uint8_t(f->numofpts), uint8_t(f->numofpts >> 8), uint8_t(f->numofpts >> 16),
                            uint8_t(f->numofpts >> 24), uint8_t(f->entity), uint8_t(f->entity >> 8)};
  const std::string parts = ":anno_cad 24/" + std::to_string(size + 6) + "=x'" + hex_of(f->data, size_t(size)) +
                            hex_of(count, 6) + "'; :a4 1/14=Main St";
  const std::string object = ":sdo1 108/0=MDSYS.SDO_GEOMETRY(2002, 8307, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 2, 1), "
                             "MDSYS.SDO_ORDINATE_ARRAY(5, 6, 7, 8))";
  auto put = [&](bool by_row, const char16_t* name, COMPRESSED_FEATURE* shape) {
    std::u16string text = name;
    int16_t ind[2] = {DB_IND_VALUE, int16_t(shape ? DB_IND_VALUE : DB_IND_NULL)};
    void* values[2] = {text.data(), shape};
    return by_row ? DB_stream_execute_update_row(stream, ind, values, 0, nullptr, 0)
                  : DB_stream_execute_update_table(stream, ind, values, 0);
  };
  for (bool by_row : {true, false}) {
    SCOPED_TRACE(by_row ? "by row" : "by condition");
    DB_REGINFO reg{};
    ASSERT_NO_FATAL_FAILURE(cache_parcels(&inst, QO_PRIV_SELECT | QO_PRIV_UPDATE, &reg, kSdoLayer | kAnnotation, 0));
    const std::string where = by_row ? " WHERE GIS.PARCELS.CODE = 42" : " WHERE (CODE > 1)";
    script.expect("SELECT NAME,SHAPE FROM  GIS.PARCELS ");
    script.column("NAME", SQLT_CHR, 10);
    script.column("SHAPE", SQLT_NTY, 8);
    script.column_object("SDO_GEOMETRY", "MDSYS");
    script.expect((std::string("UPDATE GIS.PARCELS SET NAME = :a1,SHAPE = :sdo1, QO_ANNO_CAD_DATA = :anno_cad,QO_ANNO_TEXT = :a4") +
                   where).c_str());
    script.binds({":a1 1/22=A; " + object + "; " + parts});
    script.row_count(1);
    expect_parcels_metadata(script);
    script.expect((std::string("UPDATE GIS.PARCELS SET NAME = :a1,SHAPE = NULL, QO_ANNO_CAD_DATA = :anno_cad,QO_ANNO_TEXT = :a4") +
                   where).c_str());
    script.binds({":a1 1/22=B; :anno_cad 24/0=<null>; :a4 1/0=<null>"});
    script.row_count(1);
    VYRWCHAR a[DB_COLUMN_NAME_LEN] = u"NAME", b[DB_COLUMN_NAME_LEN] = u"SHAPE";
    VYRWCHAR* row_names[2] = {a, b};
    const VYRWCHAR* names[2] = {u"NAME", u"SHAPE"};
    DB_COLUMN_DEF defs[2] = {column(u"NAME", DB_CT_STRING, 10), column(u"SHAPE", DB_CT_SHAPE)};
    if (by_row) {
      ASSERT_EQ(DB_stream_init_set_row(stream, &reg, 42, 2, row_names, nullptr), 0) << script.faults();
    } else {
      const char16_t cond[] = u"CODE > 1";
      auto* owned = static_cast<VYRWCHAR*>(std::malloc(sizeof cond));
      std::memcpy(owned, cond, sizeof cond);
      ASSERT_EQ(DB_stream_init_update_table(stream, &reg, u"GIS.PARCELS", 2, names, owned), 0) << script.faults();
    }
    ASSERT_EQ(DB_stream_init_update_buffer(stream, 2, defs), 0) << script.faults();
    EXPECT_EQ(put(by_row, u"A", f), 0) << vyr::core::narrow(stream->common.xerr.message);
    EXPECT_EQ(put(by_row, u"B", nullptr), 0);
    EXPECT_EQ(script.faults(), "") << script.params_log();
    DB_stream_close(stream, 1, 1);
    stream->common.layer = nullptr;
    db_layer_cache_free(&inst);
    script.discard();
  }
}

// The area an update of an SDO_GEOMETRY layer touches, for the automatic area lock: the
// DBMS's extent of the values its rows hold (by condition, or of the row of a key) grown
// by the new shape, in system units.
TEST_F(OraSdoStreamTest, AnUpdatesAreaIsTheExtentOfItsRowsValuesAndTheNewShape) {
  DB_REGINFO reg{};
  ASSERT_NO_FATAL_FAILURE(cache_parcels(&inst, QO_PRIV_SELECT | QO_PRIV_UPDATE, &reg));
  const char* extent = "1 108/0";
  const char* rectangle = "2003, NULL, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 3), MDSYS.SDO_ORDINATE_ARRAY(1, 2, 30, 40)";
  script.expect("SELECT NAME,SHAPE FROM  GIS.PARCELS ");
  script.column("NAME", SQLT_CHR, 10);
  script.column("SHAPE", SQLT_NTY, 8);
  script.column_object("SDO_GEOMETRY", "MDSYS");
  script.expect("SELECT SDO_AGGR_MBR(SHAPE) FROM GIS.PARCELS where ( CODE > 1 )");
  script.defines({extent});
  script.row({rectangle});
  const VYRWCHAR* names[2] = {u"NAME", u"SHAPE"};
  DB_COLUMN_DEF defs[2] = {column(u"NAME", DB_CT_STRING, 10), column(u"SHAPE", DB_CT_SHAPE)};
  const char16_t cond[] = u"CODE > 1";
  auto* owned = static_cast<VYRWCHAR*>(std::malloc(sizeof cond));
  std::memcpy(owned, cond, sizeof cond);
  ASSERT_EQ(DB_stream_init_update_table(stream, &reg, u"GIS.PARCELS", 2, names, owned), 0) << script.faults();
  ASSERT_EQ(DB_stream_init_update_buffer(stream, 2, defs), 0) << script.faults();
  COMPRESSED_FEATURE* shape = feature("LINESTRING (50 60, 70 80)");
  std::u16string text = u"A";
  int16_t ind[2] = {DB_IND_VALUE, DB_IND_VALUE};
  void* values[2] = {text.data(), shape};
  int64_t env[4] = {};
  int32_t layer_id = 0;
  ASSERT_EQ(DB_envelope_get_update(stream, ind, values, env, &layer_id), 0) << vyr::core::narrow(stream->common.xerr.message);
  EXPECT_EQ(layer_id, 7);
  // The rows' extent (1 2, 30 40) grown by the shape (50 60, 70 80), in the layer's
  // system units.
  EXPECT_EQ((std::vector<int64_t>{env[0], env[1], env[2], env[3]}),
            (std::vector<int64_t>{1001000, 1002000, 1070000, 1080000}));
  EXPECT_EQ(script.faults(), "");
  script.reset();
  // The row of a key: its stored value's extent, in the layer's units.
  script.expect("SELECT SDO_AGGR_MBR(SHAPE) FROM GIS.PARCELS where ( GIS.PARCELS.CODE = 42 )");
  script.defines({extent});
  script.row({rectangle});
  double old[4] = {};
  const int64_t id = 42;
  const int64_t* idp = &id;
  ASSERT_EQ(DB_envelope_get_rows_update(stream, 0, old, 0, &idp, u"CODE", &layer_id), 0);
  EXPECT_EQ((std::vector<double>{old[0], old[1], old[2], old[3]}), (std::vector<double>{1, 2, 30, 40}));
  EXPECT_EQ(script.faults(), "");
  DB_stream_close(stream, 1, 1);
  stream->common.layer = nullptr;
  db_layer_cache_free(&inst);
}

// A condition with markers: the aggregate would bind none of the stream's parameters,
// so the values it selects are read, the parameters bound, and widen the area one by
// one (NULLs passed over); an update's and a prepared delete's alike. A failing fetch is
// the stream's error.
TEST_F(OraSdoStreamTest, AConditionWithMarkersReadsItsRowsValuesWithTheParametersBound) {
  DB_REGINFO reg{};
  ASSERT_NO_FATAL_FAILURE(cache_parcels(&inst, QO_PRIV_SELECT | QO_PRIV_UPDATE, &reg));
  int32_t code = 1;
  DB_INPUT_DESC pdefs[1] = {{DB_CT_INTEGER, 0}};
  DB_PARAM_VALUE pvalues[1] = {{&code, DB_IND_VALUE}};
  DB_stream_set_parameter_info(stream, 1, pdefs, pvalues);
  const char* square = "2003, NULL, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 1), MDSYS.SDO_ORDINATE_ARRAY(5, 6, 9, 6, 9, 8, 5, 6)";
  const char* box = "2003, NULL, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 3), MDSYS.SDO_ORDINATE_ARRAY(-1, 7, 4, 20)";
  script.expect("SELECT NAME,SHAPE FROM  GIS.PARCELS ");
  script.column("NAME", SQLT_CHR, 10);
  script.column("SHAPE", SQLT_NTY, 8);
  script.column_object("SDO_GEOMETRY", "MDSYS");
  script.expect("SELECT a.SHAPE FROM GIS.PARCELS a WHERE (a.CODE > :i1)");
  script.defines({"1 108/0"});
  script.binds({":i1 3/4=1"});
  script.row({square});
  script.row({nullptr});
  script.row({box});
  const VYRWCHAR* names[2] = {u"NAME", u"SHAPE"};
  DB_COLUMN_DEF defs[2] = {column(u"NAME", DB_CT_STRING, 10), column(u"SHAPE", DB_CT_SHAPE)};
  const char16_t cond[] = u"GIS.PARCELS.CODE > ?";
  auto* owned = static_cast<VYRWCHAR*>(std::malloc(sizeof cond));
  std::memcpy(owned, cond, sizeof cond);
  ASSERT_EQ(DB_stream_init_update_table(stream, &reg, u"GIS.PARCELS", 2, names, owned), 0) << script.faults();
  ASSERT_EQ(DB_stream_init_update_buffer(stream, 2, defs), 0) << script.faults();
  COMPRESSED_FEATURE* shape = feature("LINESTRING (50 60, 70 80)");
  std::u16string text = u"A";
  int16_t ind[2] = {DB_IND_VALUE, DB_IND_VALUE};
  void* values[2] = {text.data(), shape};
  int64_t env[4] = {};
  int32_t layer_id = 0;
  ASSERT_EQ(DB_envelope_get_update(stream, ind, values, env, &layer_id), 0) << vyr::core::narrow(stream->common.xerr.message);
  EXPECT_EQ(layer_id, 7);
  // The values' extent (-1 6, 9 20) grown by the shape (50 60, 70 80), in system units.
  EXPECT_EQ((std::vector<int64_t>{env[0], env[1], env[2], env[3]}),
            (std::vector<int64_t>{999000, 1006000, 1070000, 1080000}));
  EXPECT_EQ(script.faults(), "");
  script.reset();
  // The prepared delete's condition, its values of this execute.
  code = 3;
  ASSERT_EQ(DB_stream_init_delete_table(stream, u"GIS.PARCELS", u"CODE > ?"), 0);
  script.expect("SELECT a.SHAPE FROM GIS.PARCELS a WHERE (CODE > :i1)");
  script.defines({"1 108/0"});
  script.binds({":i1 3/4=3"});
  script.row({box});
  int64_t del[4] = {};
  layer_id = 0;
  ASSERT_EQ(DB_envelope_get_delete(stream, &reg, del, &layer_id), 0) << vyr::core::narrow(stream->common.xerr.message);
  EXPECT_EQ(layer_id, 7);
  EXPECT_EQ((std::vector<int64_t>{del[0], del[1], del[2], del[3]}),
            (std::vector<int64_t>{999000, 1007000, 1004000, 1020000}));
  EXPECT_EQ(script.faults(), "");
  script.reset();
  script.expect("SELECT a.SHAPE FROM GIS.PARCELS a WHERE (CODE > :i1)");
  script.defines({"1 108/0"});
  script.binds({":i1 3/4=3"});
  script.fail(1555, "ORA-01555: snapshot too old");
  EXPECT_EQ(DB_envelope_get_delete(stream, &reg, del, &layer_id), QO_DB_IO_ERROR);
  EXPECT_EQ(stream->common.xerr.dbms_code, 1555);
  EXPECT_EQ(script.objects_live(), 0);
  EXPECT_EQ(script.faults(), "");
  DB_stream_set_parameter_info(stream, 0, nullptr, nullptr);
  DB_stream_close(stream, 1, 1);
  stream->common.layer = nullptr;
  db_layer_cache_free(&inst);
}

// A condition's rows beside a document: each row read by the condition goes as its
// update by id, its shape the :sdo1 object written from the row's shape, its document's
// id from the XML code beside it; the metadata read once; one savepoint for the call.
TEST_F(OraSdoStreamTest, AConditionsRowsTakeTheirShapesAndDocumentsRowByRow) {
  DB_REGINFO reg{};
  ASSERT_NO_FATAL_FAILURE(cache_parcels(&inst, QO_PRIV_SELECT | QO_PRIV_UPDATE, &reg));
  reg.object_flags |= DB_REG_XML;
  static std::vector<int64_t> g_rows;
  g_rows.clear();
  inst.xml_update_init = [](DB_STREAM*, const std::u16string&, const std::u16string&, int16_t, const DB_COLUMN_DEF*,
                            int32_t* found) -> int32_t {
    *found = 1;
    return 0;
  };
  inst.xml_update_docs = [](DB_STREAM*, int32_t, const std::u16string&, const std::u16string&, int64_t row_id,
                            const int16_t*, void* const*, int32_t* ids) -> int32_t {
    g_rows.push_back(row_id);
    ids[2] = 900 + int32_t(row_id);
    return 0;
  };
  script.expect("SELECT NAME,SHAPE,BODY FROM  GIS.PARCELS ");
  script.column("NAME", SQLT_CHR, 10);
  script.column("SHAPE", SQLT_NTY, 8);
  script.column_object("SDO_GEOMETRY", "MDSYS");
  script.column("BODY", SQLT_NUM, 22, 38, 0);
  const char* object =
      ":sdo1 108/0=MDSYS.SDO_GEOMETRY(2002, 8307, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 2, 1), "
      "MDSYS.SDO_ORDINATE_ARRAY(5, 6, 7, 8))";
  script.expect("SELECT CODE FROM GIS.PARCELS WHERE (AREA > 10)");
  script.row({"42"});
  script.row({"43"});
  script.expect("SAVEPOINT VYR_INSERT_ARRAY");
  script.expect("UPDATE GIS.PARCELS SET NAME = :a1,SHAPE = :sdo1,BODY = :a3 WHERE GIS.PARCELS.CODE = 42");
  script.binds({std::string(":a1 1/22=A; :a3 3/4=942; ") + object});
  script.row_count(1);
  expect_parcels_metadata(script);
  script.expect("UPDATE GIS.PARCELS SET NAME = :a1,SHAPE = :sdo1,BODY = :a3 WHERE GIS.PARCELS.CODE = 43");
  script.binds({std::string(":a1 1/22=A; :a3 3/4=943; ") + object});
  script.row_count(1);
  const VYRWCHAR* names[3] = {u"NAME", u"SHAPE", u"BODY"};
  DB_COLUMN_DEF defs[3] = {column(u"NAME", DB_CT_STRING, 10), column(u"SHAPE", DB_CT_SHAPE),
                           column(u"BODY", DB_CT_XML)};
  const std::u16string where = u"AREA > 10";
  auto* owned = static_cast<VYRWCHAR*>(std::calloc(where.size() + 1, sizeof(VYRWCHAR)));
  std::copy(where.begin(), where.end(), owned);
  ASSERT_EQ(DB_stream_init_update_table(stream, &reg, u"PARCELS", 3, names, owned), 0) << script.faults();
  ASSERT_EQ(DB_stream_init_update_buffer(stream, 3, defs), 0) << script.faults();
  std::string doc = "<deed/>";
  DB_BLOB_VALUE body{};
  body.data = reinterpret_cast<uint8_t*>(doc.data());
  body.length = int32_t(doc.size());
  std::u16string text = u"A";
  int16_t ind[3] = {DB_IND_VALUE, DB_IND_VALUE, DB_IND_VALUE};
  void* values[3] = {text.data(), feature("LINESTRING (5 6, 7 8)"), &body};
  EXPECT_EQ(DB_stream_execute_update_table(stream, ind, values, 0), 0);
  EXPECT_EQ(g_rows, (std::vector<int64_t>{42, 43}));
  EXPECT_EQ(script.faults(), "") << script.params_log();
  EXPECT_EQ(script.counts().commits, 0);
  DB_stream_close(stream, 1, 1);
  stream->common.layer = nullptr;
  db_layer_cache_free(&inst);
}

// One row of a table archiving in place beside its shape and a document: the row's
// current version archived first, then its new version's document (the archive keeps
// the old one) and the row's UPDATE with the :sdo1 object and the document's id.
TEST_F(OraSdoStreamTest, AnArchivingTablesRowTakesItsShapeAndANewDocument) {
  DB_REGINFO reg{};
  ASSERT_NO_FATAL_FAILURE(cache_parcels(&inst, QO_PRIV_SELECT | QO_PRIV_UPDATE, &reg));
  reg.object_flags |= DB_REG_XML | DB_REG_ARCHIVING;
  stream->archive.archive_time = 1798592523500;
  static std::vector<std::string> g_calls;
  g_calls.clear();
  inst.xml_update_init = [](DB_STREAM*, const std::u16string&, const std::u16string&, int16_t, const DB_COLUMN_DEF*,
                            int32_t* found) -> int32_t {
    *found = 1;
    return 0;
  };
  inst.xml_update_docs = [](DB_STREAM*, int32_t, const std::u16string&, const std::u16string&, int64_t,
                            const int16_t*, void* const*, int32_t*) -> int32_t {
    g_calls.push_back("in place");
    return 0;
  };
  inst.xml_update_state_docs = [](DB_STREAM*, int32_t, const std::u16string& base, const std::u16string& adds,
                                  const std::u16string&, int64_t row_id, int64_t row_state, int64_t,
                                  const int16_t*, void* const*, int32_t* ids) -> int32_t {
    g_calls.push_back(vyr::core::narrow(base) + "/" + vyr::core::narrow(adds) + " row " + std::to_string(row_id) +
                      " state " + std::to_string(row_state));
    ids[2] = 77;
    return 0;
  };
  const std::string at = "180/11=2026-12-30 01:02:03.500000000", open = "12/7=9999-12-31 23:59:59";
  script.expect("SELECT NAME,SHAPE,BODY FROM  GIS.PARCELS ");
  script.column("NAME", SQLT_CHR, 10);
  script.column("SHAPE", SQLT_NTY, 8);
  script.column_object("SDO_GEOMETRY", "MDSYS");
  script.column("BODY", SQLT_NUM, 22, 38, 0);
  script.expect(
      "select kwx_archive_oid from GIS.PARCELS where CODE = :id and kwx_from_date != :kwx1 and kwx_to_date = "
      ":max_date for update of kwx_archive_oid");
  script.binds({":id 3/8=42; :kwx1 " + at + "; :max_date " + open});
  script.row({"1001"});
  script.expect("SELECT * FROM GIS.PARCELS");
  for (const char* c : {"CODE", "NAME", "SHAPE", "BODY", "KWX_ARCHIVE_OID", "KWX_FROM_DATE", "KWX_TO_DATE"})
    script.column(c, SQLT_NUM, 22);
  script.expect("update GIS.PARCELS set kwx_to_date = :kwx2 where kwx_archive_oid = :sync_id");
  script.binds({":sync_id 3/8=1001; :kwx2 " + at});
  script.expect("INSERT INTO GIS.PARCELS (CODE,NAME,SHAPE,BODY) SELECT CODE,NAME,SHAPE,BODY FROM GIS.PARCELS WHERE "
                "KWX_ARCHIVE_OID = :sync_id");
  script.binds({":sync_id 3/8=1001"});
  script.expect(
      "UPDATE GIS.PARCELS SET NAME = :a1,SHAPE = :sdo1,BODY = :a3,KWX_FROM_DATE = :kwx1  WHERE GIS.PARCELS.CODE = 42 "
      "AND KWX_TO_DATE = :max_date");
  script.binds({":a1 1/22=A; :a3 3/4=77; :sdo1 108/0=MDSYS.SDO_GEOMETRY(2002, 8307, NULL, "
                "MDSYS.SDO_ELEM_INFO_ARRAY(1, 2, 1), MDSYS.SDO_ORDINATE_ARRAY(5, 6, 7, 8)); :kwx1 " +
                at + "; :max_date " + open});
  script.row_count(1);
  expect_parcels_metadata(script);
  script.expect("SAVEPOINT VYR_INSERT_ARRAY");
  VYRWCHAR a[DB_COLUMN_NAME_LEN] = u"NAME", b[DB_COLUMN_NAME_LEN] = u"SHAPE", d[DB_COLUMN_NAME_LEN] = u"BODY";
  VYRWCHAR* row_names[3] = {a, b, d};
  DB_COLUMN_DEF defs[3] = {column(u"NAME", DB_CT_STRING, 10), column(u"SHAPE", DB_CT_SHAPE),
                           column(u"BODY", DB_CT_XML)};
  ASSERT_EQ(DB_stream_init_set_row(stream, &reg, 42, 3, row_names, nullptr), 0) << script.faults();
  ASSERT_EQ(DB_stream_init_update_buffer(stream, 3, defs), 0) << script.faults();
  std::string doc = "<deed/>";
  DB_BLOB_VALUE body{};
  body.data = reinterpret_cast<uint8_t*>(doc.data());
  body.length = int32_t(doc.size());
  std::u16string text = u"A";
  int16_t ind[3] = {DB_IND_VALUE, DB_IND_VALUE, DB_IND_VALUE};
  void* values[3] = {text.data(), feature("LINESTRING (5 6, 7 8)"), &body};
  EXPECT_EQ(DB_stream_execute_update_row(stream, ind, values, 0, nullptr, 0), 0) << script.faults();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"GIS.PARCELS/GIS.PARCELS row 42 state -1"}));
  EXPECT_EQ(script.faults(), "") << script.params_log();
  DB_stream_close(stream, 1, 1);
  stream->common.layer = nullptr;
  db_layer_cache_free(&inst);
}

int32_t roads_registration(void*, const VYRWCHAR* table, DB_REGINFO* out) {
  if (std::u16string(table) != u"GIS.ROADS") return QO_TABLE_NOREGISTERED;
  out->registration_id = 3;
  out->object_flags = DB_REG_LAYER | DB_REG_ROWID_COLUMN;
  vyr::core::wcopy(out->rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  return 0;
}

// A layer query of an SDO_GEOMETRY layer, or of a topology layer through its column's
// get_geometry(): the shape column is fetched as its SDO_GEOMETRY object, one row a fetch,
// and handed out as the row's shape with the row's id; a NULL object is a NULL shape, an
// object without elements the nil shape. The column's metadata is read once for either.
TEST_F(OraSdoStreamTest, ALayerQueryHandsOutTheFetchedShapes) {
  const struct {
    const char* name;
    int32_t storage;
    const VYRWCHAR* table;
    const char* statement;
    const char* shape_item;
  } cases[] = {
      {"SDO_GEOMETRY", 0x8000000, u"GIS.ROADS", "SELECT NAME, SHAPE, GIS.ROADS.OBJECTID FROM GIS.ROADS", "SHAPE"},
      {"topology", 0x800000, u"GIS.ROADS", "SELECT tg.NAME, tg.SHAPE.get_geometry(), tg.OBJECTID FROM GIS.ROADS tg",
       "TG.SHAPE.GET_GEOMETRY()"},
      // The client's alias is the only name the FROM list gives the table.
      {"topology under the client's alias", 0x800000, u"GIS.ROADS r",
       "SELECT r.NAME, r.SHAPE.get_geometry(), r.OBJECTID FROM GIS.ROADS r", "R.SHAPE.GET_GEOMETRY()"},
  };
  inst.admin_schema = u"VYR";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    layer.eflags = c.storage | 0x4 | 0x10;
    inst.common.hooks.registration_by_name_hook = roads_registration;
    inst.common.backend = services();
    ASSERT_EQ(db_layer_cache_init(&inst, 50), 0);
    layer.privileges = QO_PRIV_SELECT;
    const VYRWCHAR* tables[1] = {c.table};
    const VYRWCHAR* columns[2] = {u"NAME", u"SHAPE"};
    DB_QUERYINFO query{};
    query.table_count = 1;
    query.tables = tables;
    query.column_count = 2;
    query.columns = columns;
    script.expect(c.statement);
    script.column("NAME", SQLT_CHR, 40);
    script.column(c.shape_item, SQLT_NTY, 8);
    script.column_object("SDO_GEOMETRY", "MDSYS");
    script.column("OBJECTID", SQLT_NUM, 22, 38, 0, false);
    script.row({"Square", "2003, 8307, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 1), "
                "MDSYS.SDO_ORDINATE_ARRAY(0, 0, 4, 0, 4, 4, 0, 4, 0, 0)", "11"});
    script.row({"Null", nullptr, "12"});
    script.row({"Empty", "2002, 8307, NULL, NULL, NULL", "13"});
    expect_metadata("8307");
    ASSERT_EQ(DB_stream_init_query_layer(stream, &query, nullptr, nullptr, &layer), 0) << script.faults();
    int16_t count = 0;
    DB_COLUMN_DEF* defs = nullptr;
    ASSERT_EQ(DB_stream_describe_sql(stream, nullptr, &count, &defs, nullptr, nullptr), 0);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(defs[1].type, DB_CT_SHAPE);
    std::free(defs);
    ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0) << script.faults();
    VYRWCHAR name[41] = {};
    COMPRESSED_FEATURE* shape = feature("");
    int16_t indicators[2] = {};
    auto next = [&] {
      void* values[2] = {name, shape};
      return DB_stream_fetch_row(stream, 0, values, indicators, nullptr, nullptr);
    };
    ASSERT_EQ(next(), 0) << script.faults();
    EXPECT_EQ(std::u16string(name), u"Square");
    EXPECT_EQ(indicators[1], DB_IND_VALUE);
    EXPECT_EQ(shape->fid, 11);
    EXPECT_EQ(KxShapeGetNumPoints(shape), 5);
    ASSERT_EQ(next(), 0);
    EXPECT_EQ(std::u16string(name), u"Null");
    EXPECT_EQ(indicators[1], DB_IND_NULL);
    ASSERT_EQ(next(), 0);
    EXPECT_EQ(std::u16string(name), u"Empty");
    EXPECT_EQ(indicators[1], DB_IND_VALUE);
    EXPECT_TRUE(KxShapeIsNil(shape));
    EXPECT_EQ(next(), QO_NO_MORE_ROWS);
    EXPECT_EQ(script.faults(), "") << script.params_log();
    DB_stream_close(stream, 1, 1);
    stream->common.layer = nullptr;
    db_layer_cache_free(&inst);
  }
}

// The same query over the describe cache, by its columns and by "*": once the cache
// holds the select list (and the row id the engine adds), the set-up sends no describe;
// the shape column is read as its SDO_GEOMETRY object with the defines and shapes of the
// described set-up. Under the client's alias for the table, which names the row id, the
// row id is looked up on the table's own name as well.
TEST_F(OraSdoStreamTest, ALayerQueryOverTheCacheReadsTheShapeObjectWithoutADescribe) {
  inst.admin_schema = u"VYR";
  inst.common.hooks.registration_by_name_hook = roads_registration;
  inst.common.backend = services();
  ASSERT_EQ(db_layer_cache_init(&inst, 50), 0);
  DB_SERVER_CONFIG config{};
  inst.config = &config;
  OraSessionTrace trace;
  trace.state = 1;
  inst.session_trace = &trace;
  layer.privileges = QO_PRIV_SELECT;
  static const VYRWCHAR* named[2] = {u"NAME", u"SHAPE"};
  static const VYRWCHAR* star[1] = {u"*"};
  struct Selection {
    const char* what;
    int32_t eflags;
    int32_t count;
    const VYRWCHAR* const* columns;
    const char* sql;
    std::vector<const char*> cache_describes;  // the list's, then the engine's items'
    std::vector<std::string> defines;
    const VYRWCHAR* table = u"GIS.ROADS";
  } selections[] = {
      {"by its columns", kSdoLayer, 2, named, "SELECT NAME, SHAPE, GIS.ROADS.OBJECTID FROM GIS.ROADS",
       {"SELECT NAME,SHAPE FROM GIS.ROADS", "SELECT GIS.ROADS.OBJECTID FROM GIS.ROADS"},
       {"1 5/82", "2 108/0", "3 3/4"}},
      {"by *", kSdoLayer, 1, star, "SELECT GIS.ROADS.* FROM GIS.ROADS", {"SELECT * FROM GIS.ROADS"},
       {"1 5/82", "2 108/0", "3 3/4"}},
      {"an annotation layer's parts column before the row id", kSdoLayer | 0x200000, 2, named,
       "SELECT NAME, SHAPE, GIS.ROADS.QO_ANNO_CAD_DATA, GIS.ROADS.OBJECTID FROM GIS.ROADS",
       {"SELECT NAME,SHAPE FROM GIS.ROADS", "SELECT GIS.ROADS.QO_ANNO_CAD_DATA,GIS.ROADS.OBJECTID FROM GIS.ROADS"},
       {"1 5/82", "2 108/0", "3 113/8", "4 3/4"}},
      // The row id on the client's alias is looked up on the table's own name.
      {"under the client's alias", kSdoLayer, 2, named, "SELECT NAME, SHAPE, r.OBJECTID FROM GIS.ROADS r",
       {"SELECT NAME,SHAPE FROM GIS.ROADS", "SELECT GIS.ROADS.OBJECTID FROM GIS.ROADS"},
       {"1 5/82", "2 108/0", "3 3/4"}, u"GIS.ROADS r"},
  };
  bool anno = false;
  auto describe = [&](const char* sql, bool with_id) {
    script.expect(sql);
    script.column("NAME", SQLT_CHR, 40);
    script.column("SHAPE", SQLT_NTY, 8);
    script.column_object("SDO_GEOMETRY", "MDSYS");
    if (with_id && anno) script.column("QO_ANNO_CAD_DATA", SQLT_BLOB, 4000);
    if (with_id) script.column("OBJECTID", SQLT_NUM, 22, 38, 0, false);
  };
  for (const Selection& sel : selections) {
    SCOPED_TRACE(sel.what);
    layer.eflags = sel.eflags;
    anno = sel.eflags & 0x200000;
    DB_QUERYINFO query{};
    query.table_count = 1;
    query.tables = &sel.table;
    query.column_count = sel.count;
    query.columns = sel.columns;
    inst.common.desc_cache.instance = &inst;
    ASSERT_EQ(db_desc_cache_init(&inst.common.desc_cache), 0);
    struct Round {
      const char* what;
      int32_t disabledc;
      bool cache_describes;
      int describes;
    } rounds[] = {{"DISABLEDC: described by the DBMS", 1, false, 2},
                  {"the cache describes", 0, true, int(sel.cache_describes.size())},
                  {"the entries serve", 0, false, 0}};
    for (const Round& r : rounds) {
      SCOPED_TRACE(r.what);
      config.disabledc = r.disabledc;
      for (size_t k = 0; r.cache_describes && k < sel.cache_describes.size(); ++k) {
        if (k == 0) {
          describe(sel.cache_describes[0], sel.count == 1);
        } else {
          script.expect(sel.cache_describes[k]);
          if (anno) script.column("QO_ANNO_CAD_DATA", SQLT_BLOB, 4000);
          script.column("OBJECTID", SQLT_NUM, 22, 38, 0, false);
        }
      }
      describe(sel.sql, true);
      script.defines(sel.defines);
      const char* square =
          "2003, 8307, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 1), MDSYS.SDO_ORDINATE_ARRAY(0, 0, 4, 0, 4, 4, 0, 4, 0, 0)";
      if (anno) {
        script.row({"Square", square, nullptr, "11"});
        script.row({"Null", nullptr, nullptr, "12"});
      } else {
        script.row({"Square", square, "11"});
        script.row({"Null", nullptr, "12"});
      }
      expect_metadata("8307");
      const int32_t before = trace.interval.describes;
      ASSERT_EQ(DB_stream_init_query_layer(stream, &query, nullptr, nullptr, &layer), 0) << script.faults();
      int16_t count = 0;
      DB_COLUMN_DEF* defs = nullptr;
      ASSERT_EQ(DB_stream_describe_sql(stream, nullptr, &count, &defs, nullptr, nullptr), 0);
      EXPECT_EQ(trace.interval.describes - before, r.describes);
      EXPECT_EQ(stream->sql_text.entry_described != nullptr, r.disabledc == 0);
      ASSERT_EQ(count, sel.count == 1 ? 3 : 2);
      EXPECT_EQ(defs[1].type, DB_CT_SHAPE);
      EXPECT_EQ(stream->query.shape_column, 1);
      std::free(defs);
      ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0) << script.faults();
      VYRWCHAR name[41] = {};
      COMPRESSED_FEATURE* shape = feature("");
      int32_t id = 0;
      int16_t indicators[3] = {};
      auto next = [&] {
        void* values[3] = {name, shape, &id};
        return DB_stream_fetch_row(stream, 0, values, indicators, nullptr, nullptr);
      };
      ASSERT_EQ(next(), 0) << script.faults();
      EXPECT_EQ(std::u16string(name), u"Square");
      EXPECT_EQ(indicators[1], DB_IND_VALUE);
      // The row id is the engine's item, or under "*" the client's column.
      EXPECT_EQ(sel.count == 1 ? int64_t(id) : shape->fid, 11);
      EXPECT_EQ(KxShapeGetNumPoints(shape), 5);
      ASSERT_EQ(next(), 0);
      EXPECT_EQ(std::u16string(name), u"Null");
      EXPECT_EQ(indicators[1], DB_IND_NULL);
      EXPECT_EQ(next(), QO_NO_MORE_ROWS);
      EXPECT_EQ(script.faults(), "") << script.params_log();
      DB_stream_close(stream, 1, 1);
      stream->common.layer = nullptr;
    }
    db_desc_cache_free(&inst.common.desc_cache, inst.common.log);
  }
  inst.session_trace = nullptr;
  inst.config = nullptr;
  db_layer_cache_free(&inst);
}

// A topology layer's query over the describe cache: the statement reads the shape
// column through its get_geometry() on the table's "tg", the row id behind it. Once the
// cache holds the client's list (the topology column) and the row id (on the table's
// own name), the set-up sends the same statement with no describe, and the client's
// columns (the shape named as the DBMS names the item), the defines and the shapes are
// those of the set-up the DBMS describes; so under the client's alias for the table,
// which names the item and the row id. A name longer than 30 characters, which
// releases cut differently, is the DBMS's to give: that statement is described.
TEST_F(OraSdoStreamTest, ATopologyLayerQueryOverTheCacheReadsTheGeometryWithoutADescribe) {
  inst.admin_schema = u"VYR";
  inst.common.hooks.registration_by_name_hook = roads_registration;
  inst.common.backend = services();
  ASSERT_EQ(db_layer_cache_init(&inst, 50), 0);
  DB_SERVER_CONFIG config{};
  inst.config = &config;
  OraSessionTrace trace;
  trace.state = 1;
  inst.session_trace = &trace;
  layer.privileges = QO_PRIV_SELECT;
  layer.eflags = 0x800000 | 0x4 | 0x10;
  struct Column {
    const char16_t* table;
    const char* alias;  // the table's name in the statement
    const char16_t* name;
    const char* item;  // as the statement writes it
    bool served;
  } shapes[] = {{u"GIS.ROADS", "tg", u"SHAPE", "SHAPE.get_geometry()", true},
                {u"GIS.ROADS r", "r", u"SHAPE", "SHAPE.get_geometry()", true},
                {u"GIS.ROADS", "tg", u"CENTRELINE_OF_ROAD", "CENTRELINE_OF_ROAD.get_geometry()", false}};
  for (const Column& shape_column : shapes) {
    SCOPED_TRACE(vyr::core::narrow(shape_column.table) + " " + vyr::core::narrow(shape_column.name));
    vyr::core::wcopy(layer.spatial_column, QO_LAYER_NAME_LEN, shape_column.name);
    const std::string column = vyr::core::narrow(shape_column.name);
    const std::string alias = shape_column.alias;
    std::string item_name = alias + "." + shape_column.item;
    for (char& c : item_name) c = char(std::toupper(static_cast<unsigned char>(c)));
    const VYRWCHAR* columns[2] = {u"NAME", shape_column.name};
    DB_QUERYINFO query{};
    query.table_count = 1;
    query.tables = &shape_column.table;
    query.column_count = 2;
    query.columns = columns;
    inst.common.desc_cache.instance = &inst;
    ASSERT_EQ(db_desc_cache_init(&inst.common.desc_cache), 0);
    struct Round {
      const char* what;
      int32_t disabledc;
      bool cache_describes;
      int describes;
    } rounds[] = {{"DISABLEDC: described by the DBMS", 1, false, 2},
                  {"the cache describes the list and the row id", 0, true, shape_column.served ? 2 : 3},
                  {"the entries serve", 0, false, shape_column.served ? 0 : 2}};
    std::vector<DB_COLUMN_DEF> described;
    std::vector<int32_t> described_types;
    for (const Round& r : rounds) {
      SCOPED_TRACE(r.what);
      config.disabledc = r.disabledc;
      if (r.cache_describes) {
        script.expect(("SELECT NAME," + column + " FROM GIS.ROADS").c_str());
        script.column("NAME", SQLT_CHR, 40);
        script.column(column.c_str(), SQLT_NTY, 8);
        script.column_object("SDO_TOPO_GEOMETRY", "MDSYS");
        if (shape_column.served) {
          script.expect("SELECT GIS.ROADS.OBJECTID FROM GIS.ROADS");
          script.column("OBJECTID", SQLT_NUM, 22, 38, 0, false);
        }
      }
      script.expect(("SELECT " + alias + ".NAME, " + alias + "." + shape_column.item + ", " + alias +
                     ".OBJECTID FROM GIS.ROADS " + alias)
                        .c_str());
      script.column("NAME", SQLT_CHR, 40);
      // The DBMS's name of the item, cut where the describe cuts names.
      script.column(item_name.c_str(), SQLT_NTY, 8);
      script.column_object("SDO_GEOMETRY", "MDSYS");
      script.column("OBJECTID", SQLT_NUM, 22, 38, 0, false);
      script.defines({"1 5/82", "2 108/0", "3 3/4"});
      script.row({"Square",
                  "2003, 8307, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 1), "
                  "MDSYS.SDO_ORDINATE_ARRAY(0, 0, 4, 0, 4, 4, 0, 4, 0, 0)",
                  "11"});
      script.row({"Null", nullptr, "12"});
      // The column's metadata is read at the execute, as an SDO_GEOMETRY layer's is.
      script.expect(kMetadata);
      script.binds({":table_name 5/12=ROADS",
                    ":column_name 5/" + std::to_string(2 * (column.size() + 1)) + "=" + column});
      script.row({"ROADS", column.c_str(), kDims, "8307"});
      const int32_t before = trace.interval.describes;
      ASSERT_EQ(DB_stream_init_query_layer(stream, &query, nullptr, nullptr, &layer), 0) << script.faults();
      int16_t count = 0;
      DB_COLUMN_DEF* list = nullptr;
      ASSERT_EQ(DB_stream_describe_sql(stream, nullptr, &count, &list, nullptr, nullptr), 0);
      const std::vector<DB_COLUMN_DEF> defs(list, list + count);
      std::free(list);
      EXPECT_EQ(trace.interval.describes - before, r.describes);
      EXPECT_EQ(stream->sql_text.entry_described != nullptr, r.disabledc == 0 && shape_column.served);
      ASSERT_EQ(count, 2);
      EXPECT_EQ(defs[1].type, DB_CT_SHAPE);
      EXPECT_EQ(vyr::core::narrow(defs[1].name), item_name.substr(0, DB_COLUMN_NAME_LEN - 1));
      EXPECT_EQ(stream->query.shape_column, 1);
      const std::vector<int32_t> types(stream->sql_text.define_types, stream->sql_text.define_types + count + 1);
      if (described.empty()) {
        described = defs;
        described_types = types;
      }
      EXPECT_EQ(types, described_types);
      for (size_t k = 0; k < defs.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(vyr::core::narrow(defs[k].name), vyr::core::narrow(described[k].name));
        EXPECT_EQ(defs[k].type, described[k].type);
        EXPECT_EQ(defs[k].size, described[k].size);
        EXPECT_EQ(defs[k].nullable, described[k].nullable);
      }
      ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0) << script.faults();
      VYRWCHAR name[41] = {};
      COMPRESSED_FEATURE* shape = feature("");
      int16_t indicators[2] = {};
      auto next = [&] {
        void* values[2] = {name, shape};
        return DB_stream_fetch_row(stream, 0, values, indicators, nullptr, nullptr);
      };
      ASSERT_EQ(next(), 0) << script.faults();
      EXPECT_EQ(std::u16string(name), u"Square");
      EXPECT_EQ(indicators[1], DB_IND_VALUE);
      EXPECT_EQ(shape->fid, 11);
      EXPECT_EQ(KxShapeGetNumPoints(shape), 5);
      ASSERT_EQ(next(), 0);
      EXPECT_EQ(std::u16string(name), u"Null");
      EXPECT_EQ(indicators[1], DB_IND_NULL);
      EXPECT_EQ(next(), QO_NO_MORE_ROWS);
      EXPECT_EQ(script.faults(), "") << script.params_log();
      DB_stream_close(stream, 1, 1);
      stream->common.layer = nullptr;
    }
    db_desc_cache_free(&inst.common.desc_cache, inst.common.log);
  }
  vyr::core::wcopy(layer.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
  inst.session_trace = nullptr;
  inst.config = nullptr;
  db_layer_cache_free(&inst);
}

// A feature read with arcs keeps them: the layer query hands out the densified shape
// with the value's curved form as its CAD part, and the feature sent back in its
// transfer form is written with the same arcs; a feature reused for a straight row
// drops the arcs of the row before; a geodetic layer gets the straight vertices.
TEST_F(OraSdoStreamTest, AFetchedArcIsWrittenBackAsTheSameArc) {
  DB_REGINFO reg{};
  ASSERT_NO_FATAL_FAILURE(cache_parcels(&inst, QO_PRIV_SELECT | QO_PRIV_UPDATE, &reg));
  inst.common.hooks.registration_by_name_hook = roads_registration;
  layer.privileges = QO_PRIV_SELECT;
  constexpr const char* kArc = "2002, 8307, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 2, 2), MDSYS.SDO_ORDINATE_ARRAY(1, 0, 0, 1, -1, 0)";
  constexpr const char* kRounded =
      "2003, 8307, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 1005, 3, 1, 2, 1, 5, 2, 2, 9, 2, 1), "
      "MDSYS.SDO_ORDINATE_ARRAY(0, 0, 2, 0, 2, 2, 1, 3, 0, 2, 0, 0)";
  constexpr const char* kStraight =
      "2002, 8307, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 2, 1), MDSYS.SDO_ORDINATE_ARRAY(5, 6, 7, 8)";
  static const VYRWCHAR* tables[1] = {u"GIS.ROADS"};
  static const VYRWCHAR* columns[2] = {u"NAME", u"SHAPE"};
  DB_QUERYINFO query{};
  query.table_count = 1;
  query.tables = tables;
  query.column_count = 2;
  query.columns = columns;
  script.expect("SELECT NAME, SHAPE, GIS.ROADS.OBJECTID FROM GIS.ROADS");
  script.column("NAME", SQLT_CHR, 40);
  script.column("SHAPE", SQLT_NTY, 8);
  script.column_object("SDO_GEOMETRY", "MDSYS");
  script.column("OBJECTID", SQLT_NUM, 22, 38, 0, false);
  script.row({"Arc", kArc, "11"});
  script.row({"Rounded", kRounded, "12"});
  script.row({"Straight", kStraight, "13"});
  expect_metadata("8307");
  ASSERT_EQ(DB_stream_init_query_layer(stream, &query, nullptr, nullptr, &layer), 0) << script.faults();
  int16_t count = 0;
  DB_COLUMN_DEF* described = nullptr;
  ASSERT_EQ(DB_stream_describe_sql(stream, nullptr, &count, &described, nullptr, nullptr), 0);
  std::free(described);
  ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0) << script.faults();
  VYRWCHAR name[41] = {};
  COMPRESSED_FEATURE* shape = feature("");
  int16_t indicators[2] = {};
  // Each row's feature as the client sends it back: its transfer form alone.
  std::vector<COMPRESSED_FEATURE*> sent;
  std::vector<double> arc_points;  // the arc densified, as the feature holds it
  struct Read {
    const char* what;
    int32_t points;
    bool cad;
  } want[] = {{"the arc", 90, true}, {"the rounded square", 93, true}, {"the straight line", 2, false}};
  for (const Read& r : want) {
    SCOPED_TRACE(r.what);
    void* values[2] = {name, shape};
    ASSERT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, nullptr, nullptr), 0) << script.faults();
    EXPECT_EQ(KxShapeGetNumPoints(shape), r.points);
    EXPECT_EQ(MUB_comp_feature_entity_has_cad(shape), r.cad ? 1 : 0);
    if (sent.empty()) arc_points = points_of(shape);
    COMPRESSED_FEATURE* back = new COMPRESSED_FEATURE{};
    made.push_back(back);
    back->coordref = ref;
    ASSERT_EQ(MUB_comp_feature_alloc_by_size(back, 0, shape->data_size), 0);
    std::memcpy(back->data, shape->data, size_t(shape->data_size));
    back->data_size = shape->data_size;
    EXPECT_EQ(MUB_comp_feature_entity_has_cad(back), r.cad ? 1 : 0);
    sent.push_back(back);
  }
  void* values[2] = {name, shape};
  EXPECT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, nullptr, nullptr), QO_NO_MORE_ROWS);
  DB_stream_close(stream, 1, 1);

  script.expect("SELECT NAME,SHAPE FROM  GIS.PARCELS ");
  script.column("NAME", SQLT_CHR, 10);
  script.column("SHAPE", SQLT_NTY, 8);
  script.column_object("SDO_GEOMETRY", "MDSYS");
  const char* update = "UPDATE GIS.PARCELS SET NAME = :a1,SHAPE = :sdo1 WHERE GIS.PARCELS.CODE = 42";
  script.expect(update);
  script.binds({std::string(":a1 1/22=Arc; :sdo1 108/0=MDSYS.SDO_GEOMETRY(") + kArc + ")"});
  script.row_count(1);
  for (const char* value : {kRounded, kStraight}) {
    script.binds({std::string(":a1 1/22=Row; :sdo1 108/0=MDSYS.SDO_GEOMETRY(") + value + ")"});
    script.row_count(1);
  }
  // On a geodetic layer the arc goes as the feature's own straight vertices.
  std::string densified;
  for (const double v : arc_points) {
    char b[32];
    densified += std::string(densified.empty() ? "" : ", ") + std::string(b, std::to_chars(b, b + sizeof b, v).ptr);
  }
  script.binds({":a1 1/22=Row; :sdo1 108/0=MDSYS.SDO_GEOMETRY(2002, 8307, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 2, 1), "
                "MDSYS.SDO_ORDINATE_ARRAY(" + densified + "))"});
  script.row_count(1);
  expect_parcels_metadata(script);
  VYRWCHAR a[DB_COLUMN_NAME_LEN] = u"NAME", b[DB_COLUMN_NAME_LEN] = u"SHAPE";
  VYRWCHAR* row_names[2] = {a, b};
  DB_COLUMN_DEF defs[2] = {column(u"NAME", DB_CT_STRING, 10), column(u"SHAPE", DB_CT_SHAPE)};
  ASSERT_EQ(DB_stream_init_set_row(stream, &reg, 42, 2, row_names, nullptr), 0) << script.faults();
  ASSERT_EQ(DB_stream_init_update_buffer(stream, 2, defs), 0) << script.faults();
  for (size_t i = 0; i < sent.size(); ++i) {
    std::u16string text = i == 0 ? u"Arc" : u"Row";
    int16_t ind[2] = {DB_IND_VALUE, DB_IND_VALUE};
    void* row[2] = {text.data(), sent[i]};
    EXPECT_EQ(DB_stream_execute_update_row(stream, ind, row, 0, nullptr, 0), 0) << i;
  }
  stream->common.layer->layer_mask |= 2;
  std::u16string text = u"Row";
  int16_t ind[2] = {DB_IND_VALUE, DB_IND_VALUE};
  void* row[2] = {text.data(), sent[0]};
  EXPECT_EQ(DB_stream_execute_update_row(stream, ind, row, 0, nullptr, 0), 0);
  EXPECT_EQ(script.faults(), "") << script.params_log();
  DB_stream_close(stream, 1, 1);
  stream->common.layer = nullptr;
  db_layer_cache_free(&inst);
}

// The window search's text: the query's select list over the layer's table, the window
// filter on its shape column first, then the client's condition and order as given.
TEST(OraSdoSearchSql, TheWindowFilterLeadsTheClientsConditionAndOrder) {
  QO_LAYER l{};
  l.eflags = kSdoLayer;
  vyr::core::wcopy(l.owner, QO_LAYER_NAME_LEN, u"GIS");
  vyr::core::wcopy(l.table_name, QO_LAYER_TABLE_LEN, u"ROADS");
  vyr::core::wcopy(l.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
  const std::string window = "MDSYS.SDO_GEOMETRY(:gtype1,:srid1,NULL,:elem_info1,:ordinates1)";
  const std::string filter = " WHERE mdsys.sdo_filter(GIS.ROADS.SHAPE, " + window + ", 'querytype=window') = 'TRUE'";
  const std::string head = "SELECT NAME, SHAPE FROM ";
  auto query = [&](const char16_t* where, const char16_t* order) {
    OraSearchQuery q;
    q.layer = &l;
    q.storage = l.eflags;
    q.select_text = u"SELECT NAME, SHAPE";
    q.where_text = where;
    q.order_by_text = order;
    q.tables = {u"GIS.ROADS"};
    return q;
  };
  auto build = [](const OraSearchQuery& q) {
    std::u16string sql;
    int32_t markers = -1;
    const int rc = db_spatial_search_build_sql(q, &sql, &markers);
    EXPECT_EQ(markers, 0);
    return rc == 0 ? vyr::core::utf16_to_utf8(sql) : "rc " + std::to_string(rc);
  };
  struct Case {
    const char16_t* where;
    const char16_t* order;
    std::string sql;
  } cases[] = {
      {u"", u"", head + "GIS.ROADS" + filter},
      {u"WHERE (NAME = 'A1')", u"", head + "GIS.ROADS" + filter + " AND (NAME = 'A1')"},
      {u"", u"ORDER BY NAME", head + "GIS.ROADS" + filter + " ORDER BY NAME"},
      {u"WHERE (LEN > 2)", u"ORDER BY NAME DESC", head + "GIS.ROADS" + filter + " AND (LEN > 2) ORDER BY NAME DESC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(build(query(c.where, c.order)), c.sql);
  }

  // The table list: the query's other tables once each (the layer's by either of its
  // names, a name equal to the layer's only in part kept), a log file's rows first, each
  // table's document tables behind it; joins stand for the tables.
  {
    OraSearchQuery q = query(u"", u"");
    q.tables = {u"GIS.ROADS", u"TOWNS", u"ROADS", u"GIS.ROADSIDE", u"OTHER.ROADS", u"towns"};
    EXPECT_EQ(build(q), head + "GIS.ROADS,TOWNS ,GIS.ROADSIDE ,OTHER.ROADS " + filter);
    q.tables = {u"GIS.ROADS"};
    q.logfile_subquery = u"(SELECT DISTINCT vyr_row_id FROM GIS.LOGS WHERE logfile_data_id = :lf_data_id ) LF_, ";
    q.xml_tables = {OraSearchXmlTables{{u"GIS.vyr_xml_doc3", u"GIS.VYR_LOGFILE_DATA XLF_4"}, false}};
    EXPECT_EQ(build(q), head + "(SELECT DISTINCT vyr_row_id FROM GIS.LOGS WHERE logfile_data_id = :lf_data_id ) LF_, "
                               "GIS.ROADS,GIS.vyr_xml_doc3,GIS.VYR_LOGFILE_DATA XLF_4" + filter);
    q.logfile_subquery.clear();
    q.tables = {u"GIS.ROADS", u"GIS.TOWNS"};
    q.xml_tables = {OraSearchXmlTables{{u"GIS.vyr_xml_doc3"}, false}, OraSearchXmlTables{}};
    q.joins = {OraQueryJoin{DB_JOIN_ITEM_TABLE, u"GIS.ROADS", DB_JOIN_LEFT_OUTER, u"", u"ON ROADS.TOWN = TOWNS.ID",
                            DB_JOIN_ITEM_TABLE, u"GIS.TOWNS"},
               OraQueryJoin{DB_JOIN_ITEM_TABLE, u"GIS.PLACES", 0, u"", u"", DB_JOIN_ITEM_TABLE, u"GIS.RIVERS"}};
    EXPECT_EQ(build(q), head + " GIS.ROADS LEFT OUTER JOIN GIS.TOWNS ON ROADS.TOWN = TOWNS.ID, GIS.PLACES,GIS.RIVERS"
                               ",GIS.vyr_xml_doc3" + filter);
  }

  // A geodetic layer's window transformed; a topology layer's tables and filter.
  {
    OraSearchQuery q = query(u"", u"");
    q.geodetic = true;
    EXPECT_EQ(build(q), head + "GIS.ROADS WHERE mdsys.sdo_filter(GIS.ROADS.SHAPE, MDSYS.SDO_CS.VIEWPORT_TRANSFORM(" +
                            window + ",:srid3), 'querytype=window') = 'TRUE'");
    q.geodetic = false;
    q.storage = 0x800000;
    EXPECT_EQ(build(q), head + "GIS.ROADS tg WHERE SDO_ANYINTERACT(tg.SHAPE, " + window + ") = 'TRUE'");
  }

  // A state's read writes the filter in its branches, on their aliases; the SDO_GEOMETRY
  // part of another storage kind is refused.
  {
    OraSearchQuery q = query(u"", u"");
    q.versioned = true;
    EXPECT_EQ(build(q), "rc " + std::to_string(QO_OPERATION_NOT_AVAILABLE));
    std::u16string part;
    ASSERT_EQ(spatialtype_spatial_query(q, 2, true, &part), 0);
    EXPECT_EQ(vyr::core::utf16_to_utf8(part),
              "mdsys.sdo_filter(a.SHAPE, MDSYS.SDO_CS.VIEWPORT_TRANSFORM(MDSYS.SDO_GEOMETRY(:gtype2,:srid2,NULL,"
              ":elem_info2,:ordinates2),:srid4), 'querytype=window') = 'TRUE'");
    q.storage = 0x1000000;
    EXPECT_EQ(spatialtype_spatial_query(q, 1, false, &part), QO_UNSUPPORTED_STORAGE);
    q.storage = 0x4000000;
    EXPECT_EQ(spatialtype_spatial_query(q, 1, false, &part), QO_UNSUPPORTED_STORAGE);
  }
}

// A layer query with spatial filters lets the DBMS select the rows whose shapes meet the
// search window, bound as its components from the search envelope; the rows it answers
// are tested in memory still: a triangle whose envelope meets the window and whose area
// does not meet the filter is dropped. Without filters the query's own text runs again.
// A topology layer is searched the same way, its column's geometry by SDO_ANYINTERACT, its
// window under the srid of the column's metadata as well; a column without a metadata row
// has none.
TEST_F(OraSdoStreamTest, AFilteredLayerQuerySearchesTheWindowAndTestsItsRows) {
  const struct {
    const char* name;
    int32_t storage;
    const char* statement;
    const char* shape_item;
    const char* metadata_srid;  // nullptr: no metadata row
    const char* search;
    const char* srid;  // the window's: the column's metadata gives it
  } cases[] = {
      {"SDO_GEOMETRY", 0x8000000, "SELECT NAME, SHAPE, GIS.ROADS.OBJECTID FROM GIS.ROADS", "SHAPE", "8307",
       "SELECT NAME, SHAPE, GIS.ROADS.OBJECTID FROM GIS.ROADS WHERE mdsys.sdo_filter(GIS.ROADS.SHAPE, "
       "MDSYS.SDO_GEOMETRY(:gtype1,:srid1,NULL,:elem_info1,:ordinates1), 'querytype=window') = 'TRUE'",
       "8307"},
      {"topology", 0x800000, "SELECT tg.NAME, tg.SHAPE.get_geometry(), tg.OBJECTID FROM GIS.ROADS tg",
       "TG.SHAPE.GET_GEOMETRY()", "8307",
       "SELECT tg.NAME, tg.SHAPE.get_geometry(), tg.OBJECTID FROM GIS.ROADS tg WHERE SDO_ANYINTERACT(tg.SHAPE, "
       "MDSYS.SDO_GEOMETRY(:gtype1,:srid1,NULL,:elem_info1,:ordinates1)) = 'TRUE'",
       "8307"},
      {"topology without a metadata row", 0x800000,
       "SELECT tg.NAME, tg.SHAPE.get_geometry(), tg.OBJECTID FROM GIS.ROADS tg", "TG.SHAPE.GET_GEOMETRY()", nullptr,
       "SELECT tg.NAME, tg.SHAPE.get_geometry(), tg.OBJECTID FROM GIS.ROADS tg WHERE SDO_ANYINTERACT(tg.SHAPE, "
       "MDSYS.SDO_GEOMETRY(:gtype1,:srid1,NULL,:elem_info1,:ordinates1)) = 'TRUE'",
       "<null>"},
  };
  inst.admin_schema = u"VYR";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    layer.eflags = c.storage | 0x4 | 0x10;
    inst.common.hooks.registration_by_name_hook = roads_registration;
    inst.common.backend = services();
    ASSERT_EQ(db_layer_cache_init(&inst, 50), 0);
    layer.privileges = QO_PRIV_SELECT;
    const VYRWCHAR* tables[1] = {u"GIS.ROADS"};
    const VYRWCHAR* columns[2] = {u"NAME", u"SHAPE"};
    DB_QUERYINFO query{};
    query.table_count = 1;
    query.tables = tables;
    query.column_count = 2;
    query.columns = columns;
    const char* own = c.statement;
    const auto described = [&] {
      script.column("NAME", SQLT_CHR, 40);
      script.column(c.shape_item, SQLT_NTY, 8);
      script.column_object("SDO_GEOMETRY", "MDSYS");
      script.column("OBJECTID", SQLT_NUM, 22, 38, 0, false);
    };
    script.expect(own);
    described();
    // Its rows come when it runs again, the filters gone.
    script.row({"Far", "2003, 8307, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 1), "
                "MDSYS.SDO_ORDINATE_ARRAY(50, 50, 54, 50, 54, 54, 50, 54, 50, 50)", "13"});
    if (c.metadata_srid) {
      expect_metadata(c.metadata_srid);
    } else {
      script.expect(kMetadata);
      script.binds({":table_name 5/12=ROADS", ":column_name 5/12=SHAPE"});
    }
    ASSERT_EQ(DB_stream_init_query_layer(stream, &query, nullptr, nullptr, &layer), 0) << script.faults();
    int16_t count = 0;
    DB_COLUMN_DEF* defs = nullptr;
    ASSERT_EQ(DB_stream_describe_sql(stream, nullptr, &count, &defs, nullptr, nullptr), 0);
    std::free(defs);
    // The filter: the square 0..10 intersected; the window its envelope in system units.
    QO_FILTER filter{};
    filter.filter_kind = QO_FILTER_KIND_SHAPE;
    filter.shape = feature("POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0))");
    filter.method = 2;
    filter.truth = 1;
    const int64_t window[4] = {1000000, 1000000, 1010000, 1010000};
    ASSERT_EQ(DB_stream_set_spatial_constraints(stream, 1, &filter, window, 0), 0);
    script.expect(c.search);
    described();
    script.binds({":gtype1 3/4=2003; :srid1 3/4=" + std::string(c.srid) +
                  "; :elem_info1 108/0=MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 1); "
                  ":ordinates1 108/0=MDSYS.SDO_ORDINATE_ARRAY(0, 0, 10, 0, 10, 10, 0, 10, 0, 0)"});
    script.row({"Square", "2003, 8307, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 1), "
                "MDSYS.SDO_ORDINATE_ARRAY(2, 2, 4, 2, 4, 4, 2, 4, 2, 2)", "11"});
    script.row({"Triangle", "2003, 8307, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 1), "
                "MDSYS.SDO_ORDINATE_ARRAY(9, 20, 20, 9, 20, 20, 9, 20)", "12"});
    ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0) << script.faults();
    VYRWCHAR name[41] = {};
    COMPRESSED_FEATURE* shape = feature("");
    int16_t indicators[2] = {};
    int32_t result = 0;
    auto next = [&] {
      void* values[2] = {name, shape};
      return DB_stream_fetch_row(stream, 0, values, indicators, &result, nullptr);
    };
    ASSERT_EQ(next(), 0) << script.faults();
    EXPECT_EQ(std::u16string(name), u"Square");
    EXPECT_EQ(shape->fid, 11);
    EXPECT_EQ(result, DB_SPATIAL_ENVELOPE_PROVEN);
    EXPECT_EQ(next(), QO_NO_MORE_ROWS) << "the triangle fails the filter";
    // The filters cleared: the query's own statement, all its rows.
    ASSERT_EQ(DB_stream_set_spatial_constraints(stream, 0, nullptr, nullptr, 0), 0);
    ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0) << script.faults();
    ASSERT_EQ(next(), 0) << script.faults();
    EXPECT_EQ(std::u16string(name), u"Far");
    EXPECT_EQ(next(), QO_NO_MORE_ROWS);
    EXPECT_EQ(script.faults(), "") << script.params_log();
    DB_stream_close(stream, 1, 1);
    stream->common.layer = nullptr;
    db_layer_cache_free(&inst);
  }
}

// A filter whose envelope is flat, a point's or a level line's, makes no rectangle: its
// window is widened by a system unit each way (the search failed with -27 before), and
// the square it meets is handed out by the in-memory test.
TEST_F(OraSdoStreamTest, AFlatFilterEnvelopeSearchesAWindowWidenedByAUnit) {
  inst.admin_schema = u"VYR";
  inst.common.hooks.registration_by_name_hook = roads_registration;
  inst.common.backend = services();
  ASSERT_EQ(db_layer_cache_init(&inst, 50), 0);
  struct CacheFree {
    DB_INSTANCE* inst;
    ~CacheFree() { db_layer_cache_free(inst); }
  } cache_free{&inst};
  layer.privileges = QO_PRIV_SELECT;
  static const VYRWCHAR* tables[1] = {u"GIS.ROADS"};
  static const VYRWCHAR* columns[2] = {u"NAME", u"SHAPE"};
  DB_QUERYINFO query{};
  query.table_count = 1;
  query.tables = tables;
  query.column_count = 2;
  query.columns = columns;
  const auto described = [&] {
    script.column("NAME", SQLT_CHR, 40);
    script.column("SHAPE", SQLT_NTY, 8);
    script.column_object("SDO_GEOMETRY", "MDSYS");
    script.column("OBJECTID", SQLT_NUM, 22, 38, 0, false);
  };
  script.expect("SELECT NAME, SHAPE, GIS.ROADS.OBJECTID FROM GIS.ROADS");
  described();
  expect_metadata("8307");
  ASSERT_EQ(DB_stream_init_query_layer(stream, &query, nullptr, nullptr, &layer), 0) << script.faults();
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  ASSERT_EQ(DB_stream_describe_sql(stream, nullptr, &count, &defs, nullptr, nullptr), 0);
  std::free(defs);
  struct Case {
    const char* what;
    const char* wkt;
    int64_t envelope[4];
    const char* ordinates;
  } cases[] = {
      {"a point", "POINT (3 3)", {1003000, 1003000, 1003000, 1003000},
       "MDSYS.SDO_ORDINATE_ARRAY(2.999, 2.999, 3.001, 2.999, 3.001, 3.001, 2.999, 3.001, 2.999, 2.999)"},
      {"a level line", "LINESTRING (0 3, 10 3)", {1000000, 1003000, 1010000, 1003000},
       "MDSYS.SDO_ORDINATE_ARRAY(0, 2.999, 10, 2.999, 10, 3.001, 0, 3.001, 0, 2.999)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QO_FILTER filter{};
    filter.filter_kind = QO_FILTER_KIND_SHAPE;
    filter.shape = feature(c.wkt);
    filter.method = 2;
    filter.truth = 1;
    ASSERT_EQ(DB_stream_set_spatial_constraints(stream, 1, &filter, c.envelope, 0), 0);
    script.expect(
        "SELECT NAME, SHAPE, GIS.ROADS.OBJECTID FROM GIS.ROADS WHERE mdsys.sdo_filter(GIS.ROADS.SHAPE, "
        "MDSYS.SDO_GEOMETRY(:gtype1,:srid1,NULL,:elem_info1,:ordinates1), 'querytype=window') = 'TRUE'");
    described();
    script.binds({":gtype1 3/4=2003", ":srid1 3/4=8307", ":elem_info1 108/0=MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 1)",
                  std::string(":ordinates1 108/0=") + c.ordinates});
    script.row({"Square", "2003, 8307, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 1), "
                "MDSYS.SDO_ORDINATE_ARRAY(2, 2, 4, 2, 4, 4, 2, 4, 2, 2)", "11"});
    ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0) << script.faults();
    VYRWCHAR name[41] = {};
    COMPRESSED_FEATURE* shape = feature("");
    int16_t indicators[2] = {};
    int32_t result = 0;
    void* values[2] = {name, shape};
    ASSERT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, &result, nullptr), 0) << script.faults();
    EXPECT_EQ(std::u16string(name), u"Square");
    EXPECT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, &result, nullptr), QO_NO_MORE_ROWS);
    EXPECT_EQ(script.faults(), "") << script.params_log();
  }
  DB_stream_close(stream, 1, 1);
  stream->common.layer = nullptr;
}

// The archive differences under a point filter: the classification's window is the
// point's envelope widened by a system unit each way (a flat envelope made no rectangle,
// and the query failed with -27), bound as the SDO window of the layer's own filter.
TEST_F(OraSdoStreamTest, ArchiveDifferencesUnderAPointFilterBindAWindowWidenedByAUnit) {
  inst.admin_schema = u"VYR";
  inst.common.hooks.registration_by_name_hook = roads_registration;
  inst.common.backend = services();
  ASSERT_EQ(db_layer_cache_init(&inst, 50), 0);
  struct CacheFree {
    DB_INSTANCE* inst;
    ~CacheFree() { db_layer_cache_free(inst); }
  } cache_free{&inst};
  layer.privileges = QO_PRIV_SELECT;
  static const VYRWCHAR* tables[1] = {u"GIS.ROADS"};
  static const VYRWCHAR* columns[2] = {u"NAME", u"SHAPE"};
  DB_QUERYINFO query{};
  query.table_count = 1;
  query.tables = tables;
  query.column_count = 2;
  query.columns = columns;
  script.expect("SELECT NAME, SHAPE, GIS.ROADS.OBJECTID FROM GIS.ROADS");
  script.column("NAME", SQLT_CHR, 40);
  script.column("SHAPE", SQLT_NTY, 8);
  script.column_object("SDO_GEOMETRY", "MDSYS");
  script.column("OBJECTID", SQLT_NUM, 22, 38, 0, false);
  ASSERT_EQ(DB_stream_init_query_layer(stream, &query, nullptr, nullptr, &layer), 0) << script.faults();
  QO_FILTER filter{};
  filter.filter_kind = QO_FILTER_KIND_SHAPE;
  filter.shape = feature("POINT (3 3)");
  filter.method = 2;
  filter.truth = 1;
  const int64_t envelope[4] = {1003000, 1003000, 1003000, 1003000};
  ASSERT_EQ(DB_stream_set_spatial_constraints(stream, 1, &filter, envelope, 0), 0);

  DB_REGINFO roads{};
  roads.registration_id = 12;
  vyr::core::wcopy(roads.owner, DB_REGINFO_NAME_LEN, u"GIS");
  vyr::core::wcopy(roads.table_name, DB_REGINFO_TABLE_LEN, u"ROADS");
  vyr::core::wcopy(roads.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  roads.object_flags = DB_REG_ARCHIVING;
  DB_ARCHIVE_INFO archive{};
  // 2024-03-01 00:00 and 2030-01-01 00:00, UTC.
  double from = 0, to = 0;
  ASSERT_EQ(db_moment_to_ole_date(int64_t(1709251200) * 1000, &from), 0);
  ASSERT_EQ(db_moment_to_ole_date(int64_t(1893456000) * 1000, &to), 0);
  script.expect(
      "SELECT OBJECTID, MIN(KWX_FROM_DATE), MAX(KWX_TO_DATE) FROM GIS.ROADS WHERE ((KWX_FROM_DATE > :i1 AND "
      "KWX_FROM_DATE <= :i2) OR (KWX_TO_DATE > :i3 AND KWX_TO_DATE <= :i4)) AND mdsys.sdo_filter(ROADS.SHAPE, "
      "mdsys.SDO_GEOMETRY(:gtype1,:srid1,NULL,:elem_info1,:ordinates1), 'querytype=window') = 'TRUE' GROUP BY "
      "OBJECTID");
  script.binds({":i1 180/11=2024-03-01 00:00:00.000000000", ":i2 180/11=2030-01-01 00:00:00.000000000",
                ":i3 180/11=2024-03-01 00:00:00.000000000", ":i4 180/11=2030-01-01 00:00:00.000000000",
                ":gtype1 3/4=2003", ":srid1 3/4=8307", ":elem_info1 108/0=MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 1)",
                ":ordinates1 108/0=MDSYS.SDO_ORDINATE_ARRAY(2.999, 2.999, 3.001, 2.999, 3.001, 3.001, 2.999, "
                "3.001, 2.999, 2.999)"});
  script.row({"11", "2024-03-10 08:00:00", "9999-12-31 23:59:59"});
  // The layer's metadata is read as the window is made, after the statement's prepare.
  expect_metadata("8307");
  int64_t counts[3] = {};
  int64_t* ids[3] = {};
  ASSERT_EQ(DB_stream_query_archive_differences(stream, &roads, &archive, from, to, counts, ids), 0)
      << script.faults();
  EXPECT_EQ(counts[0], 1);
  EXPECT_EQ(counts[1], 0);
  EXPECT_EQ(counts[2], 0);
  if (ids[0]) EXPECT_EQ(ids[0][0], 11) << "inserted inside the window";
  for (int64_t* p : ids) std::free(p);
  EXPECT_EQ(script.faults(), "") << script.params_log();
  DB_stream_close(stream, 1, 1);
  stream->common.layer = nullptr;
}

// The roads' XML searches: an XPath result in a document table and one held in a log
// file, on two XML columns of the roads.
int32_t sdo_road_xml_searches(DB_STREAM* s, const DB_QUERYINFO*, int32_t* found) {
  auto column = [](int32_t id, const char16_t* name) {
    XMLCOLUMN_CACHE_ENTRY e{};
    vyr::core::wcopy(e.owner, 32, u"GIS");
    vyr::core::wcopy(e.table_name, 160, u"ROADS");
    vyr::core::wcopy(e.column_name, 32, name);
    e.column_id = id;
    return e;
  };
  auto* io = new OraXmlStreamIo;
  OraXmlXpathPredicate in_docs, logged;
  in_docs.entry = column(3, u"BODY");
  in_docs.sql = u" GIS.vyr_xml_doc3.xml_doc IS NOT NULL";
  logged.entry = column(4, u"NOTES");
  logged.logfile_data_table = u"GIS.VYR_LOGFILE_DATA";
  logged.logfile_data_id = 77;
  io->xpaths = {in_docs, logged};
  s->xml_io = io;
  *found = 1;
  return 0;
}

// A filtered query of a log file's rows, of a layer's rows with XML searches, and of the
// roads joined to their towns: one window search reads the log file's rows, the document
// tables or the join beside the layer's table, their conditions behind the window filter
// (the log file's data id bound ahead of the window). The rows the DBMS answers are
// tested in memory: the triangle, whose envelope meets the window, is dropped.
TEST_F(OraSdoStreamTest, ALogFileXmlOrJoinedQueryIsOneWindowSearchWithItsTables) {
  inst.admin_schema = u"VYR";
  inst.common.hooks.registration_by_name_hook = roads_registration;
  inst.common.backend = services();
  inst.log_data_table = &db_make_logfile_data_table_name;
  inst.xml_query_sql = &db_xml_stream_query_sql;
  inst.xml_stream_close = &db_xml_stream_close;
  ASSERT_EQ(db_layer_cache_init(&inst, 50), 0);
  struct CacheFree {
    DB_INSTANCE* inst;
    ~CacheFree() { db_layer_cache_free(inst); }
  } cache_free{&inst};
  layer.privileges = QO_PRIV_SELECT;
  DB_LOGFILE_INFO log{};
  vyr::core::wcopy(log.name, DB_LOG_NAME_LEN, u"GIS.PICKED");
  vyr::core::wcopy(log.table_name, DB_LOG_TABLE_LEN, u"GIS.ROADS");
  vyr::core::wcopy(log.column_name, DB_LOG_COLUMN_LEN, u"SHAPE");
  log.flags = 0x4;  // the layer's own log file
  log.layer_id = layer.layer_id;
  log.data_id = 3;
  vyr::core::wcopy(log.reginfo.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  const DB_QUERY_JOIN join{DB_JOIN_ITEM_TABLE, u"GIS.ROADS", DB_JOIN_INNER, nullptr, u"ON ROADS.TOWN = TOWNS.ID",
                           DB_JOIN_ITEM_TABLE, u"GIS.TOWNS"};
  const std::string logged_rows =
      "(SELECT DISTINCT vyr_row_id FROM GIS.VYR_LOGFILE_DATA WHERE GIS.VYR_LOGFILE_DATA.logfile_data_id = "
      ":lf_data_id ) LF_, ";
  struct Case {
    const char* what;
    const DB_LOGFILE_INFO* log;
    bool xml;
    const DB_QUERY_JOIN* join;
    std::string own_from, search_from;  // the query's own FROM list, the search's
    std::string conditions;             // behind the client's
    std::vector<std::string> binds;     // ahead of the window's
  } cases[] = {
      {"log file", &log, false, nullptr, logged_rows + "GIS.ROADS", logged_rows + "GIS.ROADS",
       " AND (LF_.vyr_row_id = GIS.ROADS.OBJECTID)", {":lf_data_id 3/4=3"}},
      {"XML searches", nullptr, true, nullptr, "GIS.ROADS, GIS.vyr_xml_doc3, GIS.VYR_LOGFILE_DATA XLF_4",
       "GIS.ROADS,GIS.vyr_xml_doc3,GIS.VYR_LOGFILE_DATA XLF_4",
       " AND GIS.vyr_xml_doc3.VYR_XML_ID = GIS.ROADS.BODY AND GIS.vyr_xml_doc3.xml_doc IS NOT NULL AND "
       "GIS.ROADS.NOTES = XLF_4.vyr_row_id AND ( XLF_4.logfile_data_id = 77 )",
       {}},
      {"join", nullptr, false, &join, "GIS.ROADS INNER JOIN GIS.TOWNS ON ROADS.TOWN = TOWNS.ID",
       " GIS.ROADS INNER JOIN GIS.TOWNS ON ROADS.TOWN = TOWNS.ID", "", {}},
  };
  const std::string window = " WHERE mdsys.sdo_filter(GIS.ROADS.SHAPE, MDSYS.SDO_GEOMETRY(:gtype1,:srid1,NULL,"
                             ":elem_info1,:ordinates1), 'querytype=window') = 'TRUE'";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    inst.xml_query_init = c.xml ? &sdo_road_xml_searches : nullptr;
    static const VYRWCHAR* tables[2] = {u"GIS.ROADS", u"GIS.TOWNS"};
    static const VYRWCHAR* columns[2] = {u"NAME", u"SHAPE"};
    DB_QUERYINFO query{};
    query.table_count = c.join ? 2 : 1;
    query.tables = tables;
    query.column_count = 2;
    query.columns = columns;
    query.where = u"NAME <> 'x'";
    query.join_count = c.join ? 1 : 0;
    query.joins = c.join;
    query.xml_log_count = c.xml ? 1 : 0;  // the hook above stands for the searches
    const auto described = [&] {
      script.column("NAME", SQLT_CHR, 40);
      script.column("SHAPE", SQLT_NTY, 8);
      script.column_object("SDO_GEOMETRY", "MDSYS");
      script.column("OBJECTID", SQLT_NUM, 22, 38, 0, false);
    };
    script.expect(("SELECT NAME, SHAPE, GIS.ROADS.OBJECTID FROM " + c.own_from + " WHERE (NAME <> 'x')" + c.conditions)
                      .c_str());
    described();
    expect_metadata("8307");
    ASSERT_EQ(DB_stream_init_query_layer(stream, &query, nullptr, c.log, &layer), 0) << script.faults();
    int16_t count = 0;
    DB_COLUMN_DEF* defs = nullptr;
    ASSERT_EQ(DB_stream_describe_sql(stream, nullptr, &count, &defs, nullptr, nullptr), 0) << script.faults();
    std::free(defs);
    QO_FILTER filter{};
    filter.filter_kind = QO_FILTER_KIND_SHAPE;
    filter.shape = feature("POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0))");
    filter.method = 2;
    filter.truth = 1;
    const int64_t envelope[4] = {1000000, 1000000, 1010000, 1010000};
    ASSERT_EQ(DB_stream_set_spatial_constraints(stream, 1, &filter, envelope, 0), 0);
    script.expect(("SELECT NAME, SHAPE, GIS.ROADS.OBJECTID FROM " + c.search_from + window + " AND (NAME <> 'x')" +
                   c.conditions)
                      .c_str());
    described();
    std::vector<std::string> binds = c.binds;
    for (const char* b : {":gtype1 3/4=2003", ":srid1 3/4=8307", ":elem_info1 108/0=MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 1)",
                          ":ordinates1 108/0=MDSYS.SDO_ORDINATE_ARRAY(0, 0, 10, 0, 10, 10, 0, 10, 0, 0)"})
      binds.push_back(b);
    script.binds(binds);
    script.row({"Triangle", "2003, 8307, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 1), "
                "MDSYS.SDO_ORDINATE_ARRAY(9, 20, 20, 9, 20, 20, 9, 20)", "12"});
    script.row({"Square", "2003, 8307, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 1), "
                "MDSYS.SDO_ORDINATE_ARRAY(2, 2, 4, 2, 4, 4, 2, 4, 2, 2)", "11"});
    ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0) << script.faults();
    VYRWCHAR name[41] = {};
    COMPRESSED_FEATURE* shape = feature("");
    int16_t indicators[2] = {};
    int32_t result = 0;
    void* values[2] = {name, shape};
    ASSERT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, &result, nullptr), 0) << script.faults();
    EXPECT_EQ(std::u16string(name), u"Square");
    EXPECT_EQ(shape->fid, 11);
    EXPECT_EQ(result, DB_SPATIAL_ENVELOPE_PROVEN);
    EXPECT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, &result, nullptr), QO_NO_MORE_ROWS);
    EXPECT_EQ(DB_stream_close(stream, 1, 1), 0);
    EXPECT_EQ(script.faults(), "") << script.params_log();
  }
  stream->common.layer = nullptr;
}

// A topology layer's query of several tables names the layer's table by its own name, as
// the client's join and WHERE texts do (a method of its column needs an alias, and "tg"
// would hide the name they use), or by the client's alias: the shape is read through
// get_geometry() on it, and a filter makes the query one SDO_ANYINTERACT search on it
// over the same tables. The triangle, whose envelope meets the window, is dropped by the
// in-memory test.
TEST_F(OraSdoStreamTest, ATopologyQueryOfSeveralTablesNamesTheLayersTableAsTheClientDoes) {
  inst.admin_schema = u"VYR";
  inst.common.hooks.registration_by_name_hook = roads_registration;
  inst.common.backend = services();
  ASSERT_EQ(db_layer_cache_init(&inst, 50), 0);
  struct CacheFree {
    DB_INSTANCE* inst;
    ~CacheFree() { db_layer_cache_free(inst); }
  } cache_free{&inst};
  layer.eflags = 0x800000 | 0x4 | 0x10;
  layer.privileges = QO_PRIV_SELECT;
  const DB_QUERY_JOIN join{DB_JOIN_ITEM_TABLE, u"GIS.ROADS", DB_JOIN_INNER, nullptr, u"ON ROADS.TOWN = TOWNS.ID",
                           DB_JOIN_ITEM_TABLE, u"GIS.TOWNS"};
  const DB_QUERY_JOIN aliased{DB_JOIN_ITEM_TABLE, u"GIS.ROADS r", DB_JOIN_INNER, nullptr, u"ON r.TOWN = t.ID",
                              DB_JOIN_ITEM_TABLE, u"GIS.TOWNS t"};
  static const VYRWCHAR* named[2] = {u"GIS.ROADS", u"GIS.TOWNS"};
  static const VYRWCHAR* with_aliases[2] = {u"GIS.ROADS r", u"GIS.TOWNS t"};
  static const VYRWCHAR* alone[1] = {u"GIS.ROADS r"};
  const std::string window = "MDSYS.SDO_GEOMETRY(:gtype1,:srid1,NULL,:elem_info1,:ordinates1)";
  struct Case {
    const char* what;
    const VYRWCHAR* const* tables;
    int32_t table_count;
    const DB_QUERY_JOIN* join;
    const VYRWCHAR* where;
    std::string own, search;
    const char* shape_item;
  } cases[] = {
      {"joined", named, 2, &join, u"NAME <> 'x'",
       "SELECT NAME, ROADS.SHAPE.get_geometry(), ROADS.OBJECTID FROM GIS.ROADS ROADS INNER JOIN GIS.TOWNS ON "
       "ROADS.TOWN = TOWNS.ID WHERE (NAME <> 'x')",
       "SELECT NAME, ROADS.SHAPE.get_geometry(), ROADS.OBJECTID FROM  GIS.ROADS ROADS INNER JOIN GIS.TOWNS ON "
       "ROADS.TOWN = TOWNS.ID WHERE SDO_ANYINTERACT(ROADS.SHAPE, " + window + ") = 'TRUE' AND (NAME <> 'x')",
       "ROADS.SHAPE.GET_GEOMETRY()"},
      {"two tables listed", named, 2, nullptr, u"ROADS.TOWN = TOWNS.ID",
       "SELECT NAME, ROADS.SHAPE.get_geometry(), ROADS.OBJECTID FROM GIS.ROADS ROADS, GIS.TOWNS WHERE "
       "(ROADS.TOWN = TOWNS.ID)",
       "SELECT NAME, ROADS.SHAPE.get_geometry(), ROADS.OBJECTID FROM GIS.ROADS ROADS,GIS.TOWNS  WHERE "
       "SDO_ANYINTERACT(ROADS.SHAPE, " + window + ") = 'TRUE' AND (ROADS.TOWN = TOWNS.ID)",
       "ROADS.SHAPE.GET_GEOMETRY()"},
      {"joined under the client's aliases", with_aliases, 2, &aliased, u"NAME <> 'x'",
       "SELECT NAME, r.SHAPE.get_geometry(), r.OBJECTID FROM GIS.ROADS r INNER JOIN GIS.TOWNS t ON r.TOWN = t.ID "
       "WHERE (NAME <> 'x')",
       "SELECT NAME, r.SHAPE.get_geometry(), r.OBJECTID FROM  GIS.ROADS r INNER JOIN GIS.TOWNS t ON r.TOWN = t.ID "
       "WHERE SDO_ANYINTERACT(r.SHAPE, " + window + ") = 'TRUE' AND (NAME <> 'x')",
       "R.SHAPE.GET_GEOMETRY()"},
      {"one table under the client's alias", alone, 1, nullptr, u"NAME <> 'x'",
       "SELECT r.NAME, r.SHAPE.get_geometry(), r.OBJECTID FROM GIS.ROADS r WHERE (NAME <> 'x')",
       "SELECT r.NAME, r.SHAPE.get_geometry(), r.OBJECTID FROM GIS.ROADS r WHERE SDO_ANYINTERACT(r.SHAPE, " + window +
           ") = 'TRUE' AND (NAME <> 'x')",
       "R.SHAPE.GET_GEOMETRY()"},
  };
  std::string statements;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    statements += c.own + "\n" + c.search + "\n";
    static const VYRWCHAR* columns[2] = {u"NAME", u"SHAPE"};
    DB_QUERYINFO query{};
    query.table_count = c.table_count;
    query.tables = c.tables;
    query.column_count = 2;
    query.columns = columns;
    query.where = c.where;
    query.join_count = c.join ? 1 : 0;
    query.joins = c.join;
    const auto described = [&] {
      script.column("NAME", SQLT_CHR, 40);
      script.column(c.shape_item, SQLT_NTY, 8);
      script.column_object("SDO_GEOMETRY", "MDSYS");
      script.column("OBJECTID", SQLT_NUM, 22, 38, 0, false);
    };
    script.expect(c.own.c_str());
    described();
    expect_metadata("8307");
    ASSERT_EQ(DB_stream_init_query_layer(stream, &query, nullptr, nullptr, &layer), 0) << script.faults();
    int16_t count = 0;
    DB_COLUMN_DEF* defs = nullptr;
    ASSERT_EQ(DB_stream_describe_sql(stream, nullptr, &count, &defs, nullptr, nullptr), 0) << script.faults();
    ASSERT_EQ(count, 2);
    EXPECT_EQ(defs[1].type, DB_CT_SHAPE);
    std::free(defs);
    QO_FILTER filter{};
    filter.filter_kind = QO_FILTER_KIND_SHAPE;
    filter.shape = feature("POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0))");
    filter.method = 2;
    filter.truth = 1;
    const int64_t envelope[4] = {1000000, 1000000, 1010000, 1010000};
    ASSERT_EQ(DB_stream_set_spatial_constraints(stream, 1, &filter, envelope, 0), 0);
    script.expect(c.search.c_str());
    described();
    script.binds({":gtype1 3/4=2003; :srid1 3/4=8307; :elem_info1 108/0=MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 1); "
                  ":ordinates1 108/0=MDSYS.SDO_ORDINATE_ARRAY(0, 0, 10, 0, 10, 10, 0, 10, 0, 0)"});
    script.row({"Triangle", "2003, 8307, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 1), "
                "MDSYS.SDO_ORDINATE_ARRAY(9, 20, 20, 9, 20, 20, 9, 20)", "12"});
    script.row({"Square", "2003, 8307, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 1), "
                "MDSYS.SDO_ORDINATE_ARRAY(2, 2, 4, 2, 4, 4, 2, 4, 2, 2)", "11"});
    ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0) << script.faults();
    VYRWCHAR name[41] = {};
    COMPRESSED_FEATURE* shape = feature("");
    int16_t indicators[2] = {};
    int32_t result = 0;
    void* values[2] = {name, shape};
    ASSERT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, &result, nullptr), 0) << script.faults();
    EXPECT_EQ(std::u16string(name), u"Square");
    EXPECT_EQ(shape->fid, 11);
    EXPECT_EQ(KxShapeGetNumPoints(shape), 5);
    EXPECT_EQ(result, DB_SPATIAL_ENVELOPE_PROVEN);
    EXPECT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, &result, nullptr), QO_NO_MORE_ROWS);
    EXPECT_EQ(DB_stream_close(stream, 1, 1), 0);
    EXPECT_EQ(script.faults(), "") << script.params_log();
  }
  stream->common.layer = nullptr;
  std::string why;
  EXPECT_TRUE(vyr::ora::testing::oracle_grammar_accepts(statements, &why)) << why;
}

// An SDO_GEOMETRY layer's query under the client's alias, alone, joined to the towns
// under aliases, listed with them or with the layer's log file: the search reads the layer's table by that
// alias, as the query's items, its log-file condition and the client's texts do, its
// window filter on it. The triangle, whose envelope meets
// the window, is dropped by the in-memory test.
TEST_F(OraSdoStreamTest, AQueryUnderTheClientsAliasIsSearchedUnderIt) {
  inst.admin_schema = u"VYR";
  inst.common.hooks.registration_by_name_hook = roads_registration;
  inst.common.backend = services();
  ASSERT_EQ(db_layer_cache_init(&inst, 50), 0);
  struct CacheFree {
    DB_INSTANCE* inst;
    ~CacheFree() { db_layer_cache_free(inst); }
  } cache_free{&inst};
  layer.privileges = QO_PRIV_SELECT;
  inst.log_data_table = &db_make_logfile_data_table_name;
  DB_LOGFILE_INFO log{};
  vyr::core::wcopy(log.name, DB_LOG_NAME_LEN, u"GIS.PICKED");
  vyr::core::wcopy(log.table_name, DB_LOG_TABLE_LEN, u"GIS.ROADS");
  vyr::core::wcopy(log.column_name, DB_LOG_COLUMN_LEN, u"SHAPE");
  log.flags = 0x4;  // the layer's own log file
  log.layer_id = layer.layer_id;
  log.data_id = 3;
  vyr::core::wcopy(log.reginfo.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  const std::string logged_rows =
      "(SELECT DISTINCT vyr_row_id FROM GIS.VYR_LOGFILE_DATA WHERE GIS.VYR_LOGFILE_DATA.logfile_data_id = "
      ":lf_data_id ) LF_, ";
  const DB_QUERY_JOIN aliased{DB_JOIN_ITEM_TABLE, u"GIS.ROADS r", DB_JOIN_INNER, nullptr, u"ON r.TOWN = t.ID",
                              DB_JOIN_ITEM_TABLE, u"GIS.TOWNS t"};
  static const VYRWCHAR* with_aliases[2] = {u"GIS.ROADS r", u"GIS.TOWNS t"};
  static const VYRWCHAR* alone[1] = {u"GIS.ROADS r"};
  const std::string window =
      "mdsys.sdo_filter(r.SHAPE, MDSYS.SDO_GEOMETRY(:gtype1,:srid1,NULL,:elem_info1,:ordinates1), "
      "'querytype=window') = 'TRUE'";
  struct Case {
    const char* what;
    const VYRWCHAR* const* tables;
    int32_t table_count;
    const DB_QUERY_JOIN* join;
    std::string own, search;
    const DB_LOGFILE_INFO* log = nullptr;
    const VYRWCHAR* where = u"r.NAME <> 'x'";
  } cases[] = {
      {"one table", alone, 1, nullptr, "SELECT NAME, SHAPE, r.OBJECTID FROM GIS.ROADS r WHERE (r.NAME <> 'x')",
       "SELECT NAME, SHAPE, r.OBJECTID FROM GIS.ROADS r WHERE " + window + " AND (r.NAME <> 'x')"},
      {"joined", with_aliases, 2, &aliased, "SELECT NAME, SHAPE, r.OBJECTID FROM GIS.ROADS r INNER JOIN GIS.TOWNS t ON r.TOWN = t.ID WHERE (r.NAME <> 'x')",
       "SELECT NAME, SHAPE, r.OBJECTID FROM  GIS.ROADS r INNER JOIN GIS.TOWNS t ON r.TOWN = t.ID WHERE " + window +
           " AND (r.NAME <> 'x')"},
      {"the layer's log file", alone, 1, nullptr,
       "SELECT NAME, SHAPE, r.OBJECTID FROM " + logged_rows +
           "GIS.ROADS r WHERE (r.NAME <> 'x') AND (LF_.vyr_row_id = r.OBJECTID)",
       "SELECT NAME, SHAPE, r.OBJECTID FROM " + logged_rows + "GIS.ROADS r WHERE " + window +
           " AND (r.NAME <> 'x') AND (LF_.vyr_row_id = r.OBJECTID)",
       &log},
      {"two tables listed", with_aliases, 2, nullptr,
       "SELECT NAME, SHAPE, r.OBJECTID FROM GIS.ROADS r, GIS.TOWNS t WHERE (r.TOWN = t.ID)",
       "SELECT NAME, SHAPE, r.OBJECTID FROM GIS.ROADS r,GIS.TOWNS t  WHERE " + window + " AND (r.TOWN = t.ID)",
       nullptr, u"r.TOWN = t.ID"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    static const VYRWCHAR* columns[2] = {u"NAME", u"SHAPE"};
    DB_QUERYINFO query{};
    query.table_count = c.table_count;
    query.tables = c.tables;
    query.column_count = 2;
    query.columns = columns;
    query.where = c.where;
    query.join_count = c.join ? 1 : 0;
    query.joins = c.join;
    const auto described = [&] {
      script.column("NAME", SQLT_CHR, 40);
      script.column("SHAPE", SQLT_NTY, 8);
      script.column_object("SDO_GEOMETRY", "MDSYS");
      script.column("OBJECTID", SQLT_NUM, 22, 38, 0, false);
    };
    script.expect(c.own.c_str());
    described();
    expect_metadata("8307");
    ASSERT_EQ(DB_stream_init_query_layer(stream, &query, nullptr, c.log, &layer), 0) << script.faults();
    int16_t count = 0;
    DB_COLUMN_DEF* defs = nullptr;
    ASSERT_EQ(DB_stream_describe_sql(stream, nullptr, &count, &defs, nullptr, nullptr), 0) << script.faults();
    ASSERT_EQ(count, 2);
    EXPECT_EQ(defs[1].type, DB_CT_SHAPE);
    std::free(defs);
    QO_FILTER filter{};
    filter.filter_kind = QO_FILTER_KIND_SHAPE;
    filter.shape = feature("POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0))");
    filter.method = 2;
    filter.truth = 1;
    const int64_t envelope[4] = {1000000, 1000000, 1010000, 1010000};
    ASSERT_EQ(DB_stream_set_spatial_constraints(stream, 1, &filter, envelope, 0), 0);
    script.expect(c.search.c_str());
    described();
    std::vector<std::string> binds;
    if (c.log) binds.push_back(":lf_data_id 3/4=3");
    for (const char* b : {":gtype1 3/4=2003", ":srid1 3/4=8307", ":elem_info1 108/0=MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 1)",
                          ":ordinates1 108/0=MDSYS.SDO_ORDINATE_ARRAY(0, 0, 10, 0, 10, 10, 0, 10, 0, 0)"})
      binds.push_back(b);
    script.binds(binds);
    script.row({"Triangle", "2003, 8307, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 1), "
                "MDSYS.SDO_ORDINATE_ARRAY(9, 20, 20, 9, 20, 20, 9, 20)", "12"});
    script.row({"Square", "2003, 8307, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 1), "
                "MDSYS.SDO_ORDINATE_ARRAY(2, 2, 4, 2, 4, 4, 2, 4, 2, 2)", "11"});
    ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0) << script.faults();
    VYRWCHAR name[41] = {};
    COMPRESSED_FEATURE* shape = feature("");
    int16_t indicators[2] = {};
    int32_t result = 0;
    void* values[2] = {name, shape};
    ASSERT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, &result, nullptr), 0) << script.faults();
    EXPECT_EQ(std::u16string(name), u"Square");
    EXPECT_EQ(shape->fid, 11);
    EXPECT_EQ(KxShapeGetNumPoints(shape), 5);
    EXPECT_EQ(result, DB_SPATIAL_ENVELOPE_PROVEN);
    EXPECT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, &result, nullptr), QO_NO_MORE_ROWS);
    EXPECT_EQ(DB_stream_close(stream, 1, 1), 0);
    EXPECT_EQ(script.faults(), "") << script.params_log();
  }
  stream->common.layer = nullptr;
}

// The layer's own log file on a query that names the layer's table by the client's
// alias: its condition and the row id the fetched ids are logged by are on that alias,
// the only name the statement gives the table, on SDO_GEOMETRY and topology layers, in a
// query of one table and in a join.
TEST_F(OraSdoStreamTest, TheLayersLogFileUnderTheClientsAliasIsMatchedOnIt) {
  inst.admin_schema = u"VYR";
  inst.common.hooks.registration_by_name_hook = roads_registration;
  inst.common.backend = services();
  inst.log_data_table = &db_make_logfile_data_table_name;
  ASSERT_EQ(db_layer_cache_init(&inst, 50), 0);
  struct CacheFree {
    DB_INSTANCE* inst;
    ~CacheFree() { db_layer_cache_free(inst); }
  } cache_free{&inst};
  layer.privileges = QO_PRIV_SELECT;
  DB_LOGFILE_INFO log{};
  vyr::core::wcopy(log.name, DB_LOG_NAME_LEN, u"GIS.PICKED");
  vyr::core::wcopy(log.table_name, DB_LOG_TABLE_LEN, u"GIS.ROADS");
  vyr::core::wcopy(log.column_name, DB_LOG_COLUMN_LEN, u"SHAPE");
  log.flags = 0x4;  // the layer's own log file
  log.layer_id = layer.layer_id;
  log.data_id = 3;
  vyr::core::wcopy(log.reginfo.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  const DB_QUERY_JOIN joined{DB_JOIN_ITEM_TABLE, u"GIS.ROADS r", DB_JOIN_INNER, nullptr, u"ON r.TOWN = t.ID",
                             DB_JOIN_ITEM_TABLE, u"GIS.TOWNS t"};
  static const VYRWCHAR* alone[1] = {u"GIS.ROADS r"};
  static const VYRWCHAR* both[2] = {u"GIS.ROADS r", u"GIS.TOWNS t"};
  static const VYRWCHAR* columns[2] = {u"NAME", u"SHAPE"};
  const std::string logged =
      "FROM (SELECT DISTINCT vyr_row_id FROM GIS.VYR_LOGFILE_DATA WHERE GIS.VYR_LOGFILE_DATA.logfile_data_id = "
      ":lf_data_id ) LF_, GIS.ROADS r";
  const std::string condition = " WHERE (NAME <> 'x') AND (LF_.vyr_row_id = r.OBJECTID)";
  struct Case {
    const char* what;
    int32_t storage;
    const DB_QUERY_JOIN* join;
    std::string sql;
    const char* shape_item;
  } cases[] = {
      {"SDO_GEOMETRY, one table", kSdoLayer, nullptr, "SELECT NAME, SHAPE, r.OBJECTID " + logged + condition, "SHAPE"},
      {"SDO_GEOMETRY, joined", kSdoLayer, &joined,
       "SELECT NAME, SHAPE, r.OBJECTID " + logged + " INNER JOIN GIS.TOWNS t ON r.TOWN = t.ID" + condition, "SHAPE"},
      {"topology, one table", 0x800000 | 0x4 | 0x10, nullptr,
       "SELECT r.NAME, r.SHAPE.get_geometry(), r.OBJECTID " + logged + condition, "R.SHAPE.GET_GEOMETRY()"},
      {"topology, joined", 0x800000 | 0x4 | 0x10, &joined,
       "SELECT NAME, r.SHAPE.get_geometry(), r.OBJECTID " + logged + " INNER JOIN GIS.TOWNS t ON r.TOWN = t.ID" +
           condition,
       "R.SHAPE.GET_GEOMETRY()"},
  };
  std::string statements;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    statements += c.sql + "\n";
    layer.eflags = c.storage;
    DB_QUERYINFO query{};
    query.table_count = c.join ? 2 : 1;
    query.tables = c.join ? both : alone;
    query.column_count = 2;
    query.columns = columns;
    query.where = u"NAME <> 'x'";
    query.join_count = c.join ? 1 : 0;
    query.joins = c.join;
    script.expect(c.sql.c_str());
    script.column("NAME", SQLT_CHR, 40);
    script.column(c.shape_item, SQLT_NTY, 8);
    script.column_object("SDO_GEOMETRY", "MDSYS");
    script.column("OBJECTID", SQLT_NUM, 22, 38, 0, false);
    ASSERT_EQ(DB_stream_init_query_layer(stream, &query, nullptr, &log, &layer), 0) << script.faults();
    EXPECT_EQ(DB_stream_close(stream, 1, 1), 0);
    EXPECT_EQ(script.faults(), "") << script.params_log();
  }
  stream->common.layer = nullptr;
  std::string why;
  EXPECT_TRUE(vyr::ora::testing::oracle_grammar_accepts(statements, &why)) << why;
}

// A topology layer's one table joined to a subquery is named by its own name in the FROM
// list, as in a join of tables: every item on it, the client's, the shape's and the
// engine's row id, is written on that name, under which the ON text names it too.
TEST_F(OraSdoStreamTest, ATopologyTableJoinedToASubqueryIsNamedByItsOwnName) {
  inst.admin_schema = u"VYR";
  inst.common.hooks.registration_by_name_hook = roads_registration;
  inst.common.backend = services();
  ASSERT_EQ(db_layer_cache_init(&inst, 50), 0);
  struct CacheFree {
    DB_INSTANCE* inst;
    ~CacheFree() { db_layer_cache_free(inst); }
  } cache_free{&inst};
  layer.eflags = 0x800000 | 0x4 | 0x10;
  layer.privileges = QO_PRIV_SELECT;
  const DB_QUERY_JOIN joined{DB_JOIN_ITEM_TABLE, u"GIS.ROADS", DB_JOIN_INNER, nullptr, u"ON ROADS.TOWN = t.ID",
                             DB_JOIN_ITEM_LITERAL, u"(SELECT ID FROM GIS.TOWNS) t"};
  static const VYRWCHAR* tables[1] = {u"GIS.ROADS"};
  static const VYRWCHAR* columns[2] = {u"NAME", u"SHAPE"};
  const std::string sql =
      "SELECT ROADS.NAME, ROADS.SHAPE.get_geometry(), ROADS.OBJECTID FROM GIS.ROADS ROADS INNER JOIN "
      "(SELECT ID FROM GIS.TOWNS) t ON ROADS.TOWN = t.ID WHERE (NAME <> 'x')";
  DB_QUERYINFO query{};
  query.table_count = 1;
  query.tables = tables;
  query.column_count = 2;
  query.columns = columns;
  query.where = u"NAME <> 'x'";
  query.join_count = 1;
  query.joins = &joined;
  script.expect(sql.c_str());
  script.column("NAME", SQLT_CHR, 40);
  script.column("ROADS.SHAPE.GET_GEOMETRY()", SQLT_NTY, 8);
  script.column_object("SDO_GEOMETRY", "MDSYS");
  script.column("OBJECTID", SQLT_NUM, 22, 38, 0, false);
  ASSERT_EQ(DB_stream_init_query_layer(stream, &query, nullptr, nullptr, &layer), 0) << script.faults();
  EXPECT_EQ(DB_stream_close(stream, 1, 1), 0);
  EXPECT_EQ(script.faults(), "") << script.params_log();
  stream->common.layer = nullptr;
  std::string why;
  EXPECT_TRUE(vyr::ora::testing::oracle_grammar_accepts(sql + "\n", &why)) << why;
}

// A topology layer's one table is "tg" in the FROM list, which hides the table's name:
// the client's items and WHERE text qualified by it (with or without its owner) are
// written on tg in the query's own statement, the search and the re-query of a query
// without the shape; a quoted text naming it is left alone. The triangle, whose envelope
// meets the window, is dropped by the in-memory test.
TEST_F(OraSdoStreamTest, ATopologyQueryOfOneTableWritesTheClientsQualifiersOnTg) {
  inst.admin_schema = u"VYR";
  inst.common.hooks.registration_by_name_hook = roads_registration;
  inst.common.backend = services();
  ASSERT_EQ(db_layer_cache_init(&inst, 50), 0);
  struct CacheFree {
    DB_INSTANCE* inst;
    ~CacheFree() { db_layer_cache_free(inst); }
  } cache_free{&inst};
  layer.eflags = 0x800000 | 0x4 | 0x10;
  layer.privileges = QO_PRIV_SELECT;
  static const VYRWCHAR* tables[1] = {u"GIS.ROADS"};
  static const VYRWCHAR* by_table[2] = {u"ROADS.NAME", u"ROADS.SHAPE"};
  static const VYRWCHAR* by_owner[2] = {u"GIS.ROADS.NAME", u"SHAPE"};
  static const VYRWCHAR* name_only[1] = {u"ROADS.NAME"};
  const std::string window = "SDO_ANYINTERACT(tg.SHAPE, MDSYS.SDO_GEOMETRY(:gtype1,:srid1,NULL,:elem_info1,"
                             ":ordinates1)) = 'TRUE'";
  const std::string items = "SELECT tg.NAME, tg.SHAPE.get_geometry(), tg.OBJECTID FROM GIS.ROADS tg";
  const std::string requery = "SELECT tg.NAME, tg.OBJECTID, tg.SHAPE.get_geometry() FROM GIS.ROADS tg";
  struct Case {
    const char* what;
    const VYRWCHAR* const* columns;
    int32_t column_count;
    const VYRWCHAR* where;
    std::string own, requery, search;
  } cases[] = {
      {"by the table's name", by_table, 2, u"ROADS.NAME <> 'x'", items + " WHERE (tg.NAME <> 'x')", "",
       items + " WHERE " + window + " AND (tg.NAME <> 'x')"},
      {"by owner and table, a quoted text kept", by_owner, 2, u"GIS.ROADS.NAME <> 'ROADS.NAME'",
       items + " WHERE (tg.NAME <> 'ROADS.NAME')", "", items + " WHERE " + window + " AND (tg.NAME <> 'ROADS.NAME')"},
      {"the re-query of a query without the shape", name_only, 1, u"ROADS.NAME <> 'x'",
       "SELECT tg.NAME FROM GIS.ROADS tg WHERE (tg.NAME <> 'x')", requery + " WHERE (tg.NAME <> 'x')",
       requery + " WHERE " + window + " AND (tg.NAME <> 'x')"},
  };
  std::string statements;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    statements += c.own + "\n" + c.search + "\n";
    const bool shape = c.column_count == 2;
    DB_QUERYINFO query{};
    query.table_count = 1;
    query.tables = tables;
    query.column_count = c.column_count;
    query.columns = c.columns;
    query.where = c.where;
    script.expect(c.own.c_str());
    script.column("NAME", SQLT_CHR, 40);
    if (shape) {
      script.column("TG.SHAPE.GET_GEOMETRY()", SQLT_NTY, 8);
      script.column_object("SDO_GEOMETRY", "MDSYS");
      script.column("OBJECTID", SQLT_NUM, 22, 38, 0, false);
      expect_metadata("8307");
    }
    ASSERT_EQ(DB_stream_init_query_layer(stream, &query, nullptr, nullptr, &layer), 0) << script.faults();
    int16_t count = 0;
    DB_COLUMN_DEF* defs = nullptr;
    ASSERT_EQ(DB_stream_describe_sql(stream, nullptr, &count, &defs, nullptr, nullptr), 0) << script.faults();
    ASSERT_EQ(count, c.column_count);
    if (shape) EXPECT_EQ(defs[1].type, DB_CT_SHAPE);
    std::free(defs);
    QO_FILTER filter{};
    filter.filter_kind = QO_FILTER_KIND_SHAPE;
    filter.shape = feature("POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0))");
    filter.method = 2;
    filter.truth = 1;
    const int64_t envelope[4] = {1000000, 1000000, 1010000, 1010000};
    ASSERT_EQ(DB_stream_set_spatial_constraints(stream, 1, &filter, envelope, 0), 0);
    if (!shape) {
      statements += c.requery + "\n";
      script.expect(c.requery.c_str());
      expect_metadata("8307");
    }
    script.expect(c.search.c_str());
    script.column("NAME", SQLT_CHR, 40);
    const char* triangle = "2003, 8307, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 1), "
                           "MDSYS.SDO_ORDINATE_ARRAY(9, 20, 20, 9, 20, 20, 9, 20)";
    const char* square = "2003, 8307, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 1), "
                         "MDSYS.SDO_ORDINATE_ARRAY(2, 2, 4, 2, 4, 4, 2, 4, 2, 2)";
    if (shape) {
      script.column("TG.SHAPE.GET_GEOMETRY()", SQLT_NTY, 8);
      script.column_object("SDO_GEOMETRY", "MDSYS");
      script.column("OBJECTID", SQLT_NUM, 22, 38, 0, false);
    } else {
      script.column("OBJECTID", SQLT_NUM, 22, 38, 0, false);
      script.column("TG.SHAPE.GET_GEOMETRY()", SQLT_NTY, 8);
      script.column_object("SDO_GEOMETRY", "MDSYS");
    }
    script.binds({":gtype1 3/4=2003; :srid1 3/4=8307; :elem_info1 108/0=MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 1); "
                  ":ordinates1 108/0=MDSYS.SDO_ORDINATE_ARRAY(0, 0, 10, 0, 10, 10, 0, 10, 0, 0)"});
    if (shape) {
      script.row({"Triangle", triangle, "12"});
      script.row({"Square", square, "11"});
    } else {
      script.row({"Triangle", "12", triangle});
      script.row({"Square", "11", square});
    }
    ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0) << script.faults();
    VYRWCHAR name[41] = {};
    COMPRESSED_FEATURE* fetched = feature("");
    int16_t indicators[2] = {};
    int32_t result = 0;
    void* values[2] = {name, fetched};
    ASSERT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, &result, nullptr), 0) << script.faults();
    EXPECT_EQ(std::u16string(name), u"Square");
    EXPECT_EQ(stream->sql_text.fetch->last_id, 11);
    if (shape) EXPECT_EQ(KxShapeGetNumPoints(fetched), 5);
    EXPECT_EQ(result, DB_SPATIAL_ENVELOPE_PROVEN);
    EXPECT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, &result, nullptr), QO_NO_MORE_ROWS);
    EXPECT_EQ(DB_stream_close(stream, 1, 1), 0);
    ASSERT_EQ(DB_stream_set_spatial_constraints(stream, 0, nullptr, nullptr, 0), 0);
    EXPECT_EQ(script.faults(), "") << script.params_log();
  }
  stream->common.layer = nullptr;
  std::string why;
  EXPECT_TRUE(vyr::ora::testing::oracle_grammar_accepts(statements, &why)) << why;
}

// The roads read in state 42 of lineage 7 with a filter: one search, the query's items
// over the state's derived table of ROADS whose base branch takes the window by
// sdo_filter as :gtype1 .., its adds branch as :gtype2 .., each reading the state's
// lineage through bound subqueries (every row of the state was read before). The rows
// the DBMS answers are tested in memory: the triangle, whose envelope meets the window,
// is dropped. State 43, read next, binds the same text anew. Joined to the towns, the
// join stands over the state's derived table; a log file's rows and the document tables
// of the XML searches stand beside it as in the query's own statement, their conditions
// on the state's alias (the log file's data id bound ahead of the windows). A geographic layer's windows go through
// the viewport on release code 12 only, as the search binds them (the text wrote the
// viewport on later releases too, its :srid3 and :srid4 then never bound).
TEST_F(OraSdoStreamTest, AFilteredQueryInAStateSearchesEachBranchOfTheLayersTableByTheWindow) {
  inst.admin_schema = u"VYR";
  inst.common.hooks.registration_by_name_hook = roads_registration;
  inst.common.backend = services();
  inst.versioned_table_sql = &db_query_versioned_table;
  ASSERT_EQ(db_layer_cache_init(&inst, 50), 0);
  struct CacheFree {
    DB_INSTANCE* inst;
    ~CacheFree() { db_layer_cache_free(inst); }
  } cache_free{&inst};
  layer.privileges = QO_PRIV_SELECT;
  static const VYRWCHAR* tables[2] = {u"GIS.ROADS", u"GIS.TOWNS"};
  static const VYRWCHAR* columns[2] = {u"NAME", u"SHAPE"};
  static const VYRWCHAR* entry_columns[3] = {u"NAME", u"SHAPE", u"OBJECTID"};
  DB_STATE_SELECT_TABLE entry{};
  entry.registration_id = 3;
  vyr::core::wcopy(entry.alias, DB_STATE_SELECT_ALIAS_LEN, u"V__3");
  vyr::core::wcopy(entry.rowid_column, DB_STATE_SELECT_ALIAS_LEN, u"OBJECTID");
  entry.column_count = 3;
  entry.columns = entry_columns;
  DB_STATE_SELECT select{};
  select.filter_type = 2;
  select.state_id = 42;
  select.lineage_name = 7;
  select.table_count = 1;
  select.tables = &entry;
  const DB_QUERY_JOIN towns{DB_JOIN_ITEM_TABLE, u"GIS.ROADS", DB_JOIN_INNER, nullptr,
                            u"ON ROADS.NAME = TOWNS.ROAD_NAME", DB_JOIN_ITEM_TABLE, u"GIS.TOWNS"};
  inst.log_data_table = &db_make_logfile_data_table_name;
  inst.xml_query_sql = &db_xml_stream_query_sql;
  inst.xml_stream_close = &db_xml_stream_close;
  DB_LOGFILE_INFO log{};
  vyr::core::wcopy(log.name, DB_LOG_NAME_LEN, u"GIS.PICKED");
  vyr::core::wcopy(log.table_name, DB_LOG_TABLE_LEN, u"GIS.ROADS");
  vyr::core::wcopy(log.column_name, DB_LOG_COLUMN_LEN, u"SHAPE");
  log.flags = 0x4;  // the layer's own log file
  log.layer_id = layer.layer_id;
  log.data_id = 3;
  vyr::core::wcopy(log.reginfo.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  const std::string logged_rows =
      "(SELECT DISTINCT vyr_row_id FROM GIS.VYR_LOGFILE_DATA WHERE GIS.VYR_LOGFILE_DATA.logfile_data_id = "
      ":lf_data_id ) LF_, ";
  struct Case {
    const char* what;
    const DB_QUERY_JOIN* join;
    int32_t release, mask;
    const DB_LOGFILE_INFO* log = nullptr;
    bool xml = false;
    // Around the state's rows in the query's own FROM list and the search's, and the
    // conditions behind the client's.
    std::string before = "", own_after = "", search_after = "", conditions = "";
    std::vector<std::string> binds = {};  // ahead of the windows'
  } cases[] = {{"plain", nullptr, 17, 0},
               {"joined", &towns, 17, 0},
               {"geographic on release 12", nullptr, 12, 2},
               {"geographic on release 17", nullptr, 17, 2},
               {"log file", nullptr, 17, 0, &log, false, logged_rows, "", "",
                " AND (LF_.vyr_row_id = V__3.OBJECTID)", {":lf_data_id 3/4=3"}},
               {"XML searches", nullptr, 17, 0, nullptr, true, "", ", GIS.vyr_xml_doc3, GIS.VYR_LOGFILE_DATA XLF_4",
                ",GIS.vyr_xml_doc3,GIS.VYR_LOGFILE_DATA XLF_4",
                " AND GIS.vyr_xml_doc3.VYR_XML_ID = V__3.BODY AND GIS.vyr_xml_doc3.xml_doc IS NOT NULL AND "
                "V__3.NOTES = XLF_4.vyr_row_id AND ( XLF_4.logfile_data_id = 77 )"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const DB_QUERY_JOIN* join = c.join;
    inst.dbms_release = c.release;
    layer.layer_mask = c.mask;
    inst.xml_query_init = c.xml ? &sdo_road_xml_searches : nullptr;
    const bool viewport = c.release == 12;
    const std::string joined = join ? " INNER JOIN GIS.TOWNS ON V__3.NAME = TOWNS.ROAD_NAME" : "";
    DB_QUERYINFO query{};
    query.xml_log_count = c.xml ? 1 : 0;  // the hook above stands for the searches
    query.table_count = join ? 2 : 1;
    query.join_count = join ? 1 : 0;
    query.joins = join;
    query.tables = tables;
    query.column_count = 2;
    query.columns = columns;
    query.where = u"NAME <> 'x'";
    const auto described = [&] {
      script.column("NAME", SQLT_CHR, 40);
      script.column("SHAPE", SQLT_NTY, 8);
      script.column_object("SDO_GEOMETRY", "MDSYS");
      script.column("OBJECTID", SQLT_NUM, 22, 38, 0, false);
    };
    const std::string source = "SELECT l.lineage_id FROM VYR.state_lineages l WHERE l.lineage_name = "
                               ":source_lineage_name AND l.lineage_id <= :source_state_id";
    script.expect(("SELECT NAME, SHAPE, V__3.OBJECTID FROM " + c.before +
                   "(SELECT b.NAME,b.SHAPE,b.OBJECTID FROM GIS.ROADS b WHERE "
                   "b.OBJECTID NOT IN (SELECT /*+ HASH_AJ */ VYR_DELETES_ROW_ID FROM GIS.D3 WHERE DELETED_AT IN (" +
                   source +
                   ") AND VYR_STATE_ID = 0) UNION ALL SELECT a.NAME,a.SHAPE,a.OBJECTID FROM GIS.A3 a WHERE (a.OBJECTID, "
                   "a.VYR_STATE_ID) NOT IN (SELECT /*+ HASH_AJ */ VYR_DELETES_ROW_ID,VYR_STATE_ID  FROM GIS.D3 WHERE "
                   "DELETED_AT IN (" +
                   source + ") AND VYR_STATE_ID > 0) AND a.VYR_STATE_ID IN (" + source +
                   ") ) V__3" + joined + c.own_after + " WHERE (NAME <> 'x')" + c.conditions)
                      .c_str());
    described();
    expect_metadata("8307");
    ASSERT_EQ(DB_stream_init_query_layer(stream, &query, &select, c.log, &layer), 0) << script.faults();
    int16_t count = 0;
    DB_COLUMN_DEF* defs = nullptr;
    ASSERT_EQ(DB_stream_describe_sql(stream, nullptr, &count, &defs, nullptr, nullptr), 0) << script.faults();
    std::free(defs);
    QO_FILTER filter{};
    filter.filter_kind = QO_FILTER_KIND_SHAPE;
    filter.shape = feature("POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0))");
    filter.method = 2;
    filter.truth = 1;
    const int64_t envelope[4] = {1000000, 1000000, 1010000, 1010000};
    ASSERT_EQ(DB_stream_set_spatial_constraints(stream, 1, &filter, envelope, 0), 0);
    const auto lineage = [](const char* k) {
      return std::string("SELECT  l.lineage_id FROM VYR.state_lineages l WHERE l.lineage_name = :lineage_name") + k +
             " AND l.lineage_id <= :state_id" + k;
    };
    const auto window = [viewport](const char* alias, const char* k) {
      std::string w = std::string("MDSYS.SDO_GEOMETRY(:gtype") + k + ",:srid" + k + ",NULL,:elem_info" + k +
                      ",:ordinates" + k + ")";
      if (viewport) w = "MDSYS.SDO_CS.VIEWPORT_TRANSFORM(" + w + ",:srid" + std::to_string(std::atoi(k) + 2) + ")";
      return std::string("mdsys.sdo_filter(") + alias + ".SHAPE, " + w + ", 'querytype=window') = 'TRUE'";
    };
    const std::string search =
        "SELECT NAME, SHAPE, V__3.OBJECTID FROM " + c.before + "(SELECT b.NAME,b.SHAPE,b.OBJECTID FROM GIS.ROADS b WHERE " +
        window("b", "1") + " AND b.OBJECTID NOT IN (SELECT /*+ HASH_AJ */ VYR_DELETES_ROW_ID FROM GIS.D3 WHERE DELETED_AT IN (" +
        lineage("1") +
        ") AND VYR_STATE_ID = 0 ) UNION ALL SELECT a.NAME,a.SHAPE,a.OBJECTID FROM GIS.A3 a,VYR.state_lineages SL WHERE " +
        window("a", "2") +
        " AND (a.OBJECTID, a.VYR_STATE_ID) NOT IN (SELECT /*+ HASH_AJ */ VYR_DELETES_ROW_ID, VYR_STATE_ID FROM GIS.D3 "
        "WHERE DELETED_AT IN (" +
        lineage("2") +
        ")) AND a.VYR_STATE_ID = SL.lineage_id AND a.VYR_STATE_ID > 0 AND SL.lineage_name = :lineage_name3 AND "
        "SL.lineage_id <= :state_id3) V__3" +
        (join ? " INNER JOIN  GIS.TOWNS ON V__3.NAME = TOWNS.ROAD_NAME" : "") + c.search_after + " WHERE (NAME <> 'x')" +
        c.conditions;
    // Both windows the square's, every lineage pair the state's.
    // A geographic window goes as its rectangle's corners; through the viewport the
    // column's srid is :srid3 (:srid4) and the window's own NULL.
    const auto binds = [&c, viewport](const char* state) {
      const bool geographic = c.mask != 0;
      std::vector<std::string> b = c.binds;
      for (const char* k : {"1", "2"}) {
        for (const std::string& v :
             {std::string(":gtype") + k + " 3/4=2003", std::string(":srid") + k + (viewport ? " 3/4=<null>" : " 3/4=8307"),
              std::string(":elem_info") + k + " 108/0=MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, " + (geographic ? "3)" : "1)"),
              std::string(":ordinates") + k + " 108/0=MDSYS.SDO_ORDINATE_ARRAY(" +
                  (geographic ? "0, 0, 10, 10)" : "0, 0, 10, 0, 10, 10, 0, 10, 0, 0)")})
          b.push_back(v);
        if (viewport) b.push_back(":srid" + std::to_string(std::atoi(k) + 2) + " 3/4=8307");
      }
      for (const char* k : {"1", "2", "3"}) {
        b.push_back(std::string(":state_id") + k + " 6/22=" + state);
        b.push_back(std::string(":lineage_name") + k + " 6/22=7");
      }
      return b;
    };
    VYRWCHAR name[41] = {};
    COMPRESSED_FEATURE* shape = feature("");
    int16_t indicators[2] = {};
    int32_t result = 0;
    void* values[2] = {name, shape};
    for (const char* state : {"42", "43"}) {
      SCOPED_TRACE(state);
      select.state_id = std::atoi(state);
      script.expect(search.c_str());
      described();
      script.binds(binds(state));
      script.row({"Triangle", "2003, 8307, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 1), "
                  "MDSYS.SDO_ORDINATE_ARRAY(9, 20, 20, 9, 20, 20, 9, 20)", "12"});
      script.row({"Square", "2003, 8307, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 1), "
                  "MDSYS.SDO_ORDINATE_ARRAY(2, 2, 4, 2, 4, 4, 2, 4, 2, 2)", "11"});
      ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, &select, nullptr), 0) << script.faults();
      ASSERT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, &result, nullptr), 0) << script.faults();
      EXPECT_EQ(std::u16string(name), u"Square");
      EXPECT_EQ(shape->fid, 11);
      EXPECT_EQ(result, DB_SPATIAL_ENVELOPE_PROVEN);
      EXPECT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, &result, nullptr), QO_NO_MORE_ROWS);
      EXPECT_EQ(script.faults(), "") << script.params_log();
    }
    EXPECT_EQ(DB_stream_close(stream, 1, 1), 0);
    select.state_id = 42;
  }
  inst.xml_query_init = nullptr;
  stream->common.layer = nullptr;
  layer.layer_mask = 0;
}

// The state read of GIS.ROADS (registration 3) in a state: the whole table's rows, and
// the rows each branch searches by the window.
struct RoadsStateRows {
  std::string plain, windowed;
};

RoadsStateRows roads_state_rows() {
  RoadsStateRows r;
  const std::string source = "SELECT l.lineage_id FROM VYR.state_lineages l WHERE l.lineage_name = "
                             ":source_lineage_name AND l.lineage_id <= :source_state_id";
  r.plain =
      "(SELECT b.NAME,b.SHAPE,b.OBJECTID FROM GIS.ROADS b WHERE "
      "b.OBJECTID NOT IN (SELECT /*+ HASH_AJ */ VYR_DELETES_ROW_ID FROM GIS.D3 WHERE DELETED_AT IN (" +
      source +
      ") AND VYR_STATE_ID = 0) UNION ALL SELECT a.NAME,a.SHAPE,a.OBJECTID FROM GIS.A3 a WHERE (a.OBJECTID, "
      "a.VYR_STATE_ID) NOT IN (SELECT /*+ HASH_AJ */ VYR_DELETES_ROW_ID,VYR_STATE_ID  FROM GIS.D3 WHERE "
      "DELETED_AT IN (" +
      source + ") AND VYR_STATE_ID > 0) AND a.VYR_STATE_ID IN (" + source + ") ) V__3";
  const auto lineage = [](const char* k) {
    return std::string("SELECT  l.lineage_id FROM VYR.state_lineages l WHERE l.lineage_name = :lineage_name") + k +
           " AND l.lineage_id <= :state_id" + k;
  };
  const auto window = [](const char* alias, const char* k) {
    return std::string("SDO_ANYINTERACT(") + alias + ".SHAPE, MDSYS.SDO_GEOMETRY(:gtype" + k + ",:srid" + k +
           ",NULL,:elem_info" + k + ",:ordinates" + k + ")) = 'TRUE'";
  };
  r.windowed =
      "(SELECT b.NAME,b.SHAPE,b.OBJECTID FROM GIS.ROADS b WHERE " + window("b", "1") +
      " AND b.OBJECTID NOT IN (SELECT /*+ HASH_AJ */ VYR_DELETES_ROW_ID FROM GIS.D3 WHERE DELETED_AT IN (" +
      lineage("1") +
      ") AND VYR_STATE_ID = 0 ) UNION ALL SELECT a.NAME,a.SHAPE,a.OBJECTID FROM GIS.A3 a,VYR.state_lineages SL WHERE " +
      window("a", "2") +
      " AND (a.OBJECTID, a.VYR_STATE_ID) NOT IN (SELECT /*+ HASH_AJ */ VYR_DELETES_ROW_ID, VYR_STATE_ID FROM GIS.D3 "
      "WHERE DELETED_AT IN (" +
      lineage("2") +
      ")) AND a.VYR_STATE_ID = SL.lineage_id AND a.VYR_STATE_ID > 0 AND SL.lineage_name = :lineage_name3 AND "
      "SL.lineage_id <= :state_id3) V__3";
  return r;
}

// A topology layer's table read in a state is the state's derived table: every item the
// query writes on that table (the client's columns, the shape through get_geometry, the
// row id and the log file's key) names the derived table's alias, and the shapes come
// as outside a state. A filter searches each branch by SDO_ANYINTERACT on the branch's
// alias, under the same items, and tests the rows in memory. Joined to the towns, the
// join stands over the derived table; under the client's alias, the derived table takes
// the alias's place in the client's ON and WHERE texts (the alias names nothing there).
TEST_F(OraSdoStreamTest, ATopologyLayersQueryInAStateNamesTheDerivedTablesAlias) {
  inst.admin_schema = u"VYR";
  inst.common.hooks.registration_by_name_hook = roads_registration;
  inst.common.backend = services();
  inst.versioned_table_sql = &db_query_versioned_table;
  inst.log_data_table = &db_make_logfile_data_table_name;
  ASSERT_EQ(db_layer_cache_init(&inst, 50), 0);
  struct CacheFree {
    DB_INSTANCE* inst;
    ~CacheFree() { db_layer_cache_free(inst); }
  } cache_free{&inst};
  layer.eflags = 0x800000 | 0x4 | 0x10;
  layer.privileges = QO_PRIV_SELECT;
  static const VYRWCHAR* tables[2] = {u"GIS.ROADS", u"GIS.TOWNS"};
  static const VYRWCHAR* with_aliases[2] = {u"GIS.ROADS r", u"GIS.TOWNS t"};
  static const VYRWCHAR* alone[1] = {u"GIS.ROADS r"};
  const DB_QUERY_JOIN towns{DB_JOIN_ITEM_TABLE, u"GIS.ROADS", DB_JOIN_INNER, nullptr,
                            u"ON ROADS.NAME = TOWNS.ROAD_NAME", DB_JOIN_ITEM_TABLE, u"GIS.TOWNS"};
  const DB_QUERY_JOIN aliased{DB_JOIN_ITEM_TABLE, u"GIS.ROADS r", DB_JOIN_INNER, nullptr, u"ON r.NAME = t.ROAD_NAME",
                              DB_JOIN_ITEM_TABLE, u"GIS.TOWNS t"};
  static const VYRWCHAR* entry_columns[3] = {u"NAME", u"SHAPE", u"OBJECTID"};
  DB_STATE_SELECT_TABLE entry{};
  entry.registration_id = 3;
  vyr::core::wcopy(entry.alias, DB_STATE_SELECT_ALIAS_LEN, u"V__3");
  vyr::core::wcopy(entry.rowid_column, DB_STATE_SELECT_ALIAS_LEN, u"OBJECTID");
  entry.column_count = 3;
  entry.columns = entry_columns;
  DB_STATE_SELECT select{};
  select.filter_type = 2;
  select.state_id = 42;
  select.lineage_name = 7;
  select.table_count = 1;
  select.tables = &entry;
  DB_LOGFILE_INFO log{};
  vyr::core::wcopy(log.name, DB_LOG_NAME_LEN, u"GIS.PICKED");
  vyr::core::wcopy(log.table_name, DB_LOG_TABLE_LEN, u"GIS.ROADS");
  vyr::core::wcopy(log.column_name, DB_LOG_COLUMN_LEN, u"SHAPE");
  log.flags = 0x4;  // the layer's own log file
  log.layer_id = layer.layer_id;
  log.data_id = 3;
  vyr::core::wcopy(log.reginfo.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  const RoadsStateRows rows = roads_state_rows();
  const std::string& state_rows = rows.plain;
  const std::string& windowed_rows = rows.windowed;
  // Both windows the square's, every lineage pair the state's.
  const auto search_binds = [](bool logged) {
    std::vector<std::string> b;
    if (logged) b.push_back(":lf_data_id 3/4=3");
    for (const char* k : {"1", "2"}) {
      b.push_back(std::string(":gtype") + k + " 3/4=2003");
      b.push_back(std::string(":srid") + k + " 3/4=8307");
      b.push_back(std::string(":elem_info") + k + " 108/0=MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 1)");
      b.push_back(std::string(":ordinates") + k + " 108/0=MDSYS.SDO_ORDINATE_ARRAY(0, 0, 10, 0, 10, 10, 0, 10, 0, 0)");
    }
    for (const char* k : {"1", "2", "3"}) {
      b.push_back(std::string(":state_id") + k + " 6/22=42");
      b.push_back(std::string(":lineage_name") + k + " 6/22=7");
    }
    return b;
  };
  const std::string logged_rows =
      "(SELECT DISTINCT vyr_row_id FROM GIS.VYR_LOGFILE_DATA WHERE GIS.VYR_LOGFILE_DATA.logfile_data_id = "
      ":lf_data_id ) LF_, ";
  const std::string items = "SELECT V__3.NAME, V__3.SHAPE.get_geometry(), V__3.OBJECTID FROM ";
  // Of several tables the client's column stays as it wrote it.
  // The client's alias stands for the derived table's in its texts.
  const auto aliased_join = [](const char* blank) {
    return std::string(" INNER JOIN") + blank + "GIS.TOWNS t ON V__3.NAME = t.ROAD_NAME WHERE (V__3.NAME <> 'x')";
  };
  const std::string joined_items = "SELECT NAME, V__3.SHAPE.get_geometry(), V__3.OBJECTID FROM ";
  const auto towns_join = [](const char* blank) {
    return std::string(" INNER JOIN") + blank + "GIS.TOWNS ON V__3.NAME = TOWNS.ROAD_NAME WHERE (NAME <> 'x')";
  };
  const struct {
    const char* what;
    const DB_LOGFILE_INFO* log;
    std::string statement;
    std::vector<std::string> binds;
    std::string search;
    const DB_QUERY_JOIN* join = nullptr;
    const VYRWCHAR* const* tables = nullptr;
    const VYRWCHAR* where = u"NAME <> 'x'";
  } cases[] = {
      {"plain", nullptr, items + state_rows + " WHERE (NAME <> 'x')",
       {":source_lineage_name 6/22=7", ":source_state_id 6/22=42"}, items + windowed_rows + " WHERE (NAME <> 'x')"},
      {"the layer's log file", &log,
       items + logged_rows + state_rows + " WHERE (NAME <> 'x') AND (LF_.vyr_row_id = V__3.OBJECTID)",
       {":lf_data_id 3/4=3", ":source_lineage_name 6/22=7", ":source_state_id 6/22=42"},
       items + logged_rows + windowed_rows + " WHERE (NAME <> 'x') AND (LF_.vyr_row_id = V__3.OBJECTID)"},
      {"joined", nullptr, joined_items + state_rows + towns_join(" "), {":source_lineage_name 6/22=7", ":source_state_id 6/22=42"}, joined_items + windowed_rows + towns_join("  "), &towns, tables},
      {"joined under the client's aliases", nullptr, joined_items + state_rows + aliased_join(" "), {":source_lineage_name 6/22=7", ":source_state_id 6/22=42"},
       joined_items + windowed_rows + aliased_join("  "), &aliased, with_aliases, u"r.NAME <> 'x'"},
      {"one table under the client's alias", nullptr, items + state_rows + " WHERE (V__3.NAME <> 'x')",
       {":source_lineage_name 6/22=7", ":source_state_id 6/22=42"}, items + windowed_rows + " WHERE (V__3.NAME <> 'x')",
       nullptr, alone, u"r.NAME <> 'x'"},
  };
  static const VYRWCHAR* columns[2] = {u"NAME", u"SHAPE"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DB_QUERYINFO query{};
    query.table_count = c.join ? 2 : 1;
    query.tables = c.tables ? c.tables : tables;
    query.join_count = c.join ? 1 : 0;
    query.joins = c.join;
    query.column_count = 2;
    query.columns = columns;
    query.where = c.where;
    script.expect(c.statement.c_str());
    script.column("NAME", SQLT_CHR, 40);
    script.column("V__3.SHAPE.GET_GEOMETRY()", SQLT_NTY, 8);
    script.column_object("SDO_GEOMETRY", "MDSYS");
    script.column("OBJECTID", SQLT_NUM, 22, 38, 0, false);
    script.binds(c.binds);
    script.row({"Square", "2003, 8307, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 1), "
                "MDSYS.SDO_ORDINATE_ARRAY(0, 0, 4, 0, 4, 4, 0, 4, 0, 0)", "11"});
    script.row({"Null", nullptr, "12"});
    expect_metadata("8307");
    ASSERT_EQ(DB_stream_init_query_layer(stream, &query, &select, c.log, &layer), 0) << script.faults();
    int16_t count = 0;
    DB_COLUMN_DEF* defs = nullptr;
    ASSERT_EQ(DB_stream_describe_sql(stream, nullptr, &count, &defs, nullptr, nullptr), 0) << script.faults();
    ASSERT_EQ(count, 2);
    EXPECT_EQ(defs[1].type, DB_CT_SHAPE);
    std::free(defs);
    ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, &select, nullptr), 0) << script.faults();
    VYRWCHAR name[41] = {};
    COMPRESSED_FEATURE* shape = feature("");
    int16_t indicators[2] = {};
    void* values[2] = {name, shape};
    ASSERT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, nullptr, nullptr), 0) << script.faults();
    EXPECT_EQ(std::u16string(name), u"Square");
    EXPECT_EQ(indicators[1], DB_IND_VALUE);
    EXPECT_EQ(shape->fid, 11);
    EXPECT_EQ(KxShapeGetNumPoints(shape), 5);
    ASSERT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, nullptr, nullptr), 0) << script.faults();
    EXPECT_EQ(std::u16string(name), u"Null");
    EXPECT_EQ(indicators[1], DB_IND_NULL);
    EXPECT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, nullptr, nullptr), QO_NO_MORE_ROWS);
    EXPECT_EQ(script.faults(), "") << script.params_log();
    // A filter makes it a search of each branch of the state's rows by SDO_ANYINTERACT.
    QO_FILTER filter{};
    filter.filter_kind = QO_FILTER_KIND_SHAPE;
    filter.shape = feature("POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0))");
    filter.method = 2;
    filter.truth = 1;
    const int64_t envelope[4] = {1000000, 1000000, 1010000, 1010000};
    ASSERT_EQ(DB_stream_set_spatial_constraints(stream, 1, &filter, envelope, 0), 0);
    script.expect(c.search.c_str());
    script.column("NAME", SQLT_CHR, 40);
    script.column("V__3.SHAPE.GET_GEOMETRY()", SQLT_NTY, 8);
    script.column_object("SDO_GEOMETRY", "MDSYS");
    script.column("OBJECTID", SQLT_NUM, 22, 38, 0, false);
    script.binds(search_binds(c.log != nullptr));
    script.row({"Triangle", "2003, 8307, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 1), "
                "MDSYS.SDO_ORDINATE_ARRAY(9, 20, 20, 9, 20, 20, 9, 20)", "12"});
    script.row({"Square", "2003, 8307, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 1), "
                "MDSYS.SDO_ORDINATE_ARRAY(2, 2, 4, 2, 4, 4, 2, 4, 2, 2)", "11"});
    int32_t result = 0;
    ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, &select, nullptr), 0) << script.faults();
    ASSERT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, &result, nullptr), 0) << script.faults();
    EXPECT_EQ(std::u16string(name), u"Square");
    EXPECT_EQ(shape->fid, 11);
    EXPECT_EQ(result, DB_SPATIAL_ENVELOPE_PROVEN);
    EXPECT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, &result, nullptr), QO_NO_MORE_ROWS);
    EXPECT_EQ(script.faults(), "") << script.params_log();
    EXPECT_EQ(DB_stream_close(stream, 1, 1), 0);
  }
  stream->common.layer = nullptr;
}

// A topology layer's query in a state that does not select the shape: the filters make
// it prepared again with the row id and the column's get_geometry() on the derived
// table's alias, then one search of each branch by SDO_ANYINTERACT under those items;
// the triangle the window lets through fails the in-memory test.
TEST_F(OraSdoStreamTest, ATopologyQueryInAStateWithoutTheShapeReadsItOnTheDerivedTable) {
  inst.admin_schema = u"VYR";
  inst.common.hooks.registration_by_name_hook = roads_registration;
  inst.common.backend = services();
  inst.versioned_table_sql = &db_query_versioned_table;
  ASSERT_EQ(db_layer_cache_init(&inst, 50), 0);
  struct CacheFree {
    DB_INSTANCE* inst;
    ~CacheFree() { db_layer_cache_free(inst); }
  } cache_free{&inst};
  layer.eflags = 0x800000 | 0x4 | 0x10;
  layer.privileges = QO_PRIV_SELECT;
  static const VYRWCHAR* tables[1] = {u"GIS.ROADS"};
  static const VYRWCHAR* entry_columns[3] = {u"NAME", u"SHAPE", u"OBJECTID"};
  DB_STATE_SELECT_TABLE entry{};
  entry.registration_id = 3;
  vyr::core::wcopy(entry.alias, DB_STATE_SELECT_ALIAS_LEN, u"V__3");
  vyr::core::wcopy(entry.rowid_column, DB_STATE_SELECT_ALIAS_LEN, u"OBJECTID");
  entry.column_count = 3;
  entry.columns = entry_columns;
  DB_STATE_SELECT select{};
  select.filter_type = 2;
  select.state_id = 42;
  select.lineage_name = 7;
  select.table_count = 1;
  select.tables = &entry;
  const RoadsStateRows rows = roads_state_rows();
  const std::string& state_rows = rows.plain;
  const std::string& windowed_rows = rows.windowed;
  static const VYRWCHAR* columns[1] = {u"NAME"};
  DB_QUERYINFO query{};
  query.table_count = 1;
  query.tables = tables;
  query.column_count = 1;
  query.columns = columns;
  query.where = u"NAME <> 'x'";
  script.expect(("SELECT V__3.NAME FROM " + state_rows + " WHERE (NAME <> 'x')").c_str());
  script.column("NAME", SQLT_CHR, 40);
  ASSERT_EQ(DB_stream_init_query_layer(stream, &query, &select, nullptr, &layer), 0) << script.faults();
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  ASSERT_EQ(DB_stream_describe_sql(stream, nullptr, &count, &defs, nullptr, nullptr), 0) << script.faults();
  std::free(defs);
  ASSERT_EQ(count, 1);
  QO_FILTER filter{};
  filter.filter_kind = QO_FILTER_KIND_SHAPE;
  filter.shape = feature("POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0))");
  filter.method = 2;
  filter.truth = 1;
  const int64_t envelope[4] = {1000000, 1000000, 1010000, 1010000};
  ASSERT_EQ(DB_stream_set_spatial_constraints(stream, 1, &filter, envelope, 0), 0);
  // The re-query is prepared; the search built from its items runs.
  const std::string items = "SELECT V__3.NAME, V__3.OBJECTID, V__3.SHAPE.get_geometry() FROM ";
  script.expect((items + state_rows + " WHERE (NAME <> 'x')").c_str());
  expect_metadata("8307");
  script.expect((items + windowed_rows + " WHERE (NAME <> 'x')").c_str());
  script.column("NAME", SQLT_CHR, 40);
  script.column("OBJECTID", SQLT_NUM, 22, 38, 0, false);
  script.column("V__3.SHAPE.GET_GEOMETRY()", SQLT_NTY, 8);
  script.column_object("SDO_GEOMETRY", "MDSYS");
  std::vector<std::string> binds;
  for (const char* k : {"1", "2"}) {
    binds.push_back(std::string(":gtype") + k + " 3/4=2003");
    binds.push_back(std::string(":srid") + k + " 3/4=8307");
    binds.push_back(std::string(":elem_info") + k + " 108/0=MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 1)");
    binds.push_back(std::string(":ordinates") + k + " 108/0=MDSYS.SDO_ORDINATE_ARRAY(0, 0, 10, 0, 10, 10, 0, 10, 0, 0)");
  }
  for (const char* k : {"1", "2", "3"}) {
    binds.push_back(std::string(":state_id") + k + " 6/22=42");
    binds.push_back(std::string(":lineage_name") + k + " 6/22=7");
  }
  script.binds(binds);
  script.row({"Triangle", "12", "2003, 8307, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 1), "
              "MDSYS.SDO_ORDINATE_ARRAY(9, 20, 20, 9, 20, 20, 9, 20)"});
  script.row({"Square", "11", "2003, 8307, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 1), "
              "MDSYS.SDO_ORDINATE_ARRAY(2, 2, 4, 2, 4, 4, 2, 4, 2, 2)"});
  ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, &select, nullptr), 0) << script.faults();
  VYRWCHAR name[41] = {};
  int16_t indicators[1] = {};
  int32_t result = 0;
  void* values[1] = {name};
  ASSERT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, &result, nullptr), 0) << script.faults();
  EXPECT_EQ(std::u16string(name), u"Square");
  EXPECT_EQ(result, DB_SPATIAL_ENVELOPE_PROVEN);
  EXPECT_EQ(stream->sql_text.fetch->last_id, 11);
  EXPECT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, &result, nullptr), QO_NO_MORE_ROWS);
  EXPECT_EQ(script.faults(), "") << script.params_log();
  EXPECT_EQ(DB_stream_close(stream, 1, 1), 0);
  stream->common.layer = nullptr;
}

// On a geographic layer of release code 12 the layer search transforms its window to the
// viewport of the column's srid (it kept the query's own statement, every row read,
// before); the rows it answers are tested in memory as on any release.
TEST_F(OraSdoStreamTest, AGeographicLayersSearchOnOldReleasesGoesThroughTheViewport) {
  inst.admin_schema = u"VYR";
  inst.dbms_release = 12;
  inst.common.hooks.registration_by_name_hook = roads_registration;
  inst.common.backend = services();
  ASSERT_EQ(db_layer_cache_init(&inst, 50), 0);
  layer.privileges = QO_PRIV_SELECT;
  layer.layer_mask = 2;
  static const VYRWCHAR* tables[1] = {u"GIS.ROADS"};
  static const VYRWCHAR* columns[2] = {u"NAME", u"SHAPE"};
  DB_QUERYINFO query{};
  query.table_count = 1;
  query.tables = tables;
  query.column_count = 2;
  query.columns = columns;
  const auto described = [&] {
    script.column("NAME", SQLT_CHR, 40);
    script.column("SHAPE", SQLT_NTY, 8);
    script.column_object("SDO_GEOMETRY", "MDSYS");
    script.column("OBJECTID", SQLT_NUM, 22, 38, 0, false);
  };
  script.expect("SELECT NAME, SHAPE, GIS.ROADS.OBJECTID FROM GIS.ROADS");
  described();
  expect_metadata("8307");
  ASSERT_EQ(DB_stream_init_query_layer(stream, &query, nullptr, nullptr, &layer), 0) << script.faults();
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  ASSERT_EQ(DB_stream_describe_sql(stream, nullptr, &count, &defs, nullptr, nullptr), 0);
  std::free(defs);
  QO_FILTER filter{};
  filter.filter_kind = QO_FILTER_KIND_SHAPE;
  filter.shape = feature("POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0))");
  filter.method = 2;
  filter.truth = 1;
  const int64_t window[4] = {1000000, 1000000, 1010000, 1010000};
  ASSERT_EQ(DB_stream_set_spatial_constraints(stream, 1, &filter, window, 0), 0);
  script.expect(
      "SELECT NAME, SHAPE, GIS.ROADS.OBJECTID FROM GIS.ROADS WHERE mdsys.sdo_filter(GIS.ROADS.SHAPE, "
      "MDSYS.SDO_CS.VIEWPORT_TRANSFORM(MDSYS.SDO_GEOMETRY(:gtype1,:srid1,NULL,:elem_info1,:ordinates1),:srid3), "
      "'querytype=window') = 'TRUE'");
  described();
  script.binds({":gtype1 3/4=2003; :srid1 3/4=<null>; :elem_info1 108/0=MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 3); "
                ":ordinates1 108/0=MDSYS.SDO_ORDINATE_ARRAY(0, 0, 10, 10); :srid3 3/4=8307"});
  script.row({"Square", "2003, 8307, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 1), "
              "MDSYS.SDO_ORDINATE_ARRAY(2, 2, 4, 2, 4, 4, 2, 4, 2, 2)", "11"});
  script.row({"Triangle", "2003, 8307, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 1), "
              "MDSYS.SDO_ORDINATE_ARRAY(9, 20, 20, 9, 20, 20, 9, 20)", "12"});
  ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0) << script.faults();
  EXPECT_NE(log_text().find("spatialtype_spatial_query::geodetic layer query."), std::string::npos) << log_text();
  VYRWCHAR name[41] = {};
  COMPRESSED_FEATURE* shape = feature("");
  int16_t indicators[2] = {};
  int32_t result = 0;
  auto next = [&] {
    void* values[2] = {name, shape};
    return DB_stream_fetch_row(stream, 0, values, indicators, &result, nullptr);
  };
  ASSERT_EQ(next(), 0) << script.faults();
  EXPECT_EQ(std::u16string(name), u"Square");
  EXPECT_EQ(next(), QO_NO_MORE_ROWS) << "the triangle fails the filter";
  EXPECT_EQ(script.faults(), "") << script.params_log();
  DB_stream_close(stream, 1, 1);
  stream->common.layer = nullptr;
  db_layer_cache_free(&inst);
  layer.layer_mask = 0;
}

// Filters on a query that does not select the layer's shape: the query is prepared again
// with the registration's row-id column and the shape behind the client's columns, and
// each row is tested on its shape as a selected one is: a triangle whose envelope meets
// the filter and whose area does not is dropped, the row that passes carries its id and
// the filter's result, and the caller's one value holds only the name. With a search
// envelope the DBMS first selects the rows of the window; without one every row is read.
// A topology layer's query is prepared again the same way, its shape through get_geometry().
TEST_F(OraSdoStreamTest, FiltersOnAQueryWithoutTheShapeTestTheShapeItsRequeryReads) {
  inst.admin_schema = u"VYR";
  inst.common.hooks.registration_by_name_hook = roads_registration;
  inst.common.backend = services();
  ASSERT_EQ(db_layer_cache_init(&inst, 50), 0);
  layer.privileges = QO_PRIV_SELECT;
  layer.coordref = ref;
  static const VYRWCHAR* tables[1] = {u"GIS.ROADS"};
  static const VYRWCHAR* columns[1] = {u"NAME"};
  DB_QUERYINFO query{};
  query.table_count = 1;
  query.tables = tables;
  query.column_count = 1;
  query.columns = columns;
  const std::string requery = "SELECT NAME, GIS.ROADS.OBJECTID, GIS.ROADS.SHAPE FROM GIS.ROADS";
  // A topology layer's column is read through get_geometry() on the table's alias.
  const std::string topo_requery = "SELECT tg.NAME, tg.OBJECTID, tg.SHAPE.get_geometry() FROM GIS.ROADS tg";
  const std::string sdo_window =
      "MDSYS.SDO_GEOMETRY(:gtype1,:srid1,NULL,:elem_info1,:ordinates1)";
  const int64_t window[4] = {1000000, 1000000, 1010000, 1010000};
  struct Case {
    const char* name;
    int32_t storage;
    const char* own;
    std::string requery;
    const int64_t* envelope;
    std::string sql;
    const char* shape_item;
  } cases[] = {
      {"the window searched", 0x8000000, "SELECT NAME FROM GIS.ROADS", requery, window,
       requery + " WHERE mdsys.sdo_filter(GIS.ROADS.SHAPE, " + sdo_window + ", 'querytype=window') = 'TRUE'",
       "SHAPE"},
      {"no envelope: every row read", 0x8000000, "SELECT NAME FROM GIS.ROADS", requery, nullptr, requery, "SHAPE"},
      {"topology, the window searched", 0x800000, "SELECT tg.NAME FROM GIS.ROADS tg", topo_requery, window,
       topo_requery + " WHERE SDO_ANYINTERACT(tg.SHAPE, " + sdo_window + ") = 'TRUE'",
       "TG.SHAPE.GET_GEOMETRY()"},
      {"topology, no envelope: every row read", 0x800000, "SELECT tg.NAME FROM GIS.ROADS tg", topo_requery, nullptr,
       topo_requery, "TG.SHAPE.GET_GEOMETRY()"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    layer.eflags = c.storage | 0x4 | 0x10;
    script.expect(c.own);
    script.column("NAME", SQLT_CHR, 40);
    ASSERT_EQ(DB_stream_init_query_layer(stream, &query, nullptr, nullptr, &layer), 0) << script.faults();
    int16_t count = 0;
    DB_COLUMN_DEF* defs = nullptr;
    ASSERT_EQ(DB_stream_describe_sql(stream, nullptr, &count, &defs, nullptr, nullptr), 0);
    std::free(defs);
    ASSERT_EQ(count, 1) << "the engine's items are not the client's";
    QO_FILTER filter{};
    filter.filter_kind = QO_FILTER_KIND_SHAPE;
    filter.shape = feature("POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0))");
    filter.method = 2;
    filter.truth = 1;
    ASSERT_EQ(DB_stream_set_spatial_constraints(stream, 1, &filter, c.envelope, 0), 0);
    if (c.envelope) {
      // The window search prepares its own text from the re-query's select list.
      script.expect(c.requery.c_str());
      expect_metadata("8307");
    }
    script.expect(c.sql.c_str());
    script.column("NAME", SQLT_CHR, 40);
    script.column("OBJECTID", SQLT_NUM, 22, 38, 0, false);
    script.column(c.shape_item, SQLT_NTY, 8);
    script.column_object("SDO_GEOMETRY", "MDSYS");
    if (c.envelope)
      script.binds({":gtype1 3/4=2003; :srid1 3/4=8307; :elem_info1 108/0=MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 1); "
                    ":ordinates1 108/0=MDSYS.SDO_ORDINATE_ARRAY(0, 0, 10, 0, 10, 10, 0, 10, 0, 0)"});
    script.row({"Triangle", "12", "2003, 8307, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 1), "
                "MDSYS.SDO_ORDINATE_ARRAY(9, 20, 20, 9, 20, 20, 9, 20)"});
    script.row({"Square", "11", "2003, 8307, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 1), "
                "MDSYS.SDO_ORDINATE_ARRAY(2, 2, 4, 2, 4, 4, 2, 4, 2, 2)"});
    script.row({"Nowhere", "13", nullptr});
    // The shape's object is set up as the re-query defines it.
    if (!c.envelope) expect_metadata("8307");
    ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0) << script.faults();
    VYRWCHAR name[41] = {};
    int16_t indicators[1] = {};
    int32_t result = 0;
    void* values[1] = {name};
    ASSERT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, &result, nullptr), 0) << script.faults();
    EXPECT_EQ(std::u16string(name), u"Square");
    EXPECT_EQ(indicators[0], DB_IND_VALUE);
    EXPECT_EQ(result, DB_SPATIAL_ENVELOPE_PROVEN);
    EXPECT_EQ(stream->sql_text.fetch->last_id, 11) << "the row's id is the appended row-id column's";
    EXPECT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, &result, nullptr), QO_NO_MORE_ROWS)
        << "the triangle fails the filter, a row without a shape cannot pass it";
    EXPECT_EQ(script.faults(), "") << script.params_log();
    DB_stream_close(stream, 1, 1);
    ASSERT_EQ(DB_stream_set_spatial_constraints(stream, 0, nullptr, nullptr, 0), 0);
  }
  stream->common.layer = nullptr;
  db_layer_cache_free(&inst);
}

// A window search the DBMS refuses at its first fetch: without the column's spatial
// index (ORA-13226) the stream answers its own code; any other refusal is the DBMS's error (-51) with its code
// kept.
TEST_F(OraSdoStreamTest, AWindowSearchTheDbmsRefusesAnswersItsCode) {
  inst.admin_schema = u"VYR";
  inst.common.hooks.registration_by_name_hook = roads_registration;
  inst.common.backend = services();
  ASSERT_EQ(db_layer_cache_init(&inst, 50), 0);
  layer.privileges = QO_PRIV_SELECT;
  static const VYRWCHAR* tables[1] = {u"GIS.ROADS"};
  static const VYRWCHAR* columns[2] = {u"NAME", u"SHAPE"};
  DB_QUERYINFO query{};
  query.table_count = 1, query.tables = tables, query.column_count = 2, query.columns = columns;
  struct Case {
    int code;
    const char* message;
    int32_t rc;
  } cases[] = {{13226, "ORA-13226: interface not supported without a spatial index", QO_SDO_INDEX_NOEXIST},
               {29902, "ORA-29902: error in executing ODCIIndexStart() routine", QO_DB_IO_ERROR},
               {1013, "ORA-01013: user requested cancel of current operation", QO_DB_IO_ERROR}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    script.expect("SELECT NAME, SHAPE, GIS.ROADS.OBJECTID FROM GIS.ROADS");
    script.column("NAME", SQLT_CHR, 40);
    script.column("SHAPE", SQLT_NTY, 8);
    script.column_object("SDO_GEOMETRY", "MDSYS");
    script.column("OBJECTID", SQLT_NUM, 22, 38, 0, false);
    expect_metadata("8307");
    ASSERT_EQ(DB_stream_init_query_layer(stream, &query, nullptr, nullptr, &layer), 0) << script.faults();
    int16_t count = 0;
    DB_COLUMN_DEF* defs = nullptr;
    ASSERT_EQ(DB_stream_describe_sql(stream, nullptr, &count, &defs, nullptr, nullptr), 0);
    std::free(defs);
    QO_FILTER filter{};
    filter.filter_kind = QO_FILTER_KIND_SHAPE;
    filter.shape = feature("POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0))");
    filter.method = 2;
    filter.truth = 1;
    const int64_t window[4] = {1000000, 1000000, 1010000, 1010000};
    ASSERT_EQ(DB_stream_set_spatial_constraints(stream, 1, &filter, window, 0), 0);
    script.expect(
        "SELECT NAME, SHAPE, GIS.ROADS.OBJECTID FROM GIS.ROADS WHERE mdsys.sdo_filter(GIS.ROADS.SHAPE, "
        "MDSYS.SDO_GEOMETRY(:gtype1,:srid1,NULL,:elem_info1,:ordinates1), 'querytype=window') = 'TRUE'");
    script.binds({":gtype1 3/4=2003; :srid1 3/4=8307; :elem_info1 108/0=MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 1); "
                  ":ordinates1 108/0=MDSYS.SDO_ORDINATE_ARRAY(0, 0, 10, 0, 10, 10, 0, 10, 0, 0)"});
    script.fail(c.code, c.message);
    // The statement runs with the first fetch, which answers the refusal.
    ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0);
    VYRWCHAR name[41] = {};
    COMPRESSED_FEATURE* shape = feature("");
    int16_t indicators[2] = {};
    void* values[2] = {name, shape};
    EXPECT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, nullptr, nullptr), c.rc);
    DB_XERR x{};
    DB_stream_get_xerr(stream, &x);
    EXPECT_EQ(x.dbms_code, c.code);
    DB_stream_close(stream, 1, 1);
    EXPECT_EQ(script.faults(), "") << script.params_log();
  }
  stream->common.layer = nullptr;
  db_layer_cache_free(&inst);
}

// An annotation layer's feature read from its LOB: the compressed bytes, then the point
// count and entity little-endian; a LOB shorter than its header says is refused, never
// read past.
TEST_F(OraSdoStreamTest, AnAnnotationFeatureIsReadFromItsLob) {
  COMPRESSED_FEATURE* stored = feature("LINESTRING (1 2, 3 4, 5 6)");
  const std::string compressed(reinterpret_cast<const char*>(stored->data), size_t(stored->data_size));
  const std::string whole = compressed + std::string("\x03\x00\x00\x00\x02\x00", 6);
  const char* select = "SELECT ANNO FROM GIS.ROADS";
  struct Case {
    const char* what;
    std::string lob;
    int32_t rc;
  } cases[] = {{"whole", whole, 0},
               {"without its trailer", compressed, QO_DB_IO_ERROR},
               {"cut inside the bytes", compressed.substr(0, compressed.size() / 2), QO_DB_IO_ERROR}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    script.expect(select);
    script.defines({"1 113/8"});
    script.row({""});
    script.row_bytes(0, c.lob);
    DB_VYA v;
    db_vya_init(&inst, &v);
    v.define_count = 1;
    OCILobLocator** lobs = nullptr;
    ASSERT_EQ(db_lob_locators_alloc(&inst, 1, &lobs), 0);
    int16_t ind = 0;
    ASSERT_EQ(db_vya_prepare_stmt(&v, w(select).c_str()), 0);
    ASSERT_EQ(db_vya_define_by_pos(&v, 1, lobs, sizeof(OCILobLocator*), SQLT_BLOB, &ind, nullptr, nullptr), 0);
    ASSERT_EQ(db_vya_execute(&v, 1), 0) << script.faults();
    COMPRESSED_FEATURE* f = feature("");
    EXPECT_EQ(S_copy_SPATIAL_feature(stream, &v, lobs[0], &layer, 21, true, f), c.rc);
    if (c.rc == 0) {
      EXPECT_EQ(f->fid, 21);
      EXPECT_EQ(f->numofpts, 3);
      EXPECT_EQ(f->entity, 2);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(f->data), size_t(f->data_size)), compressed);
      EXPECT_EQ(points_of(f), (std::vector<double>{1, 2, 3, 4, 5, 6}));
    } else {
      EXPECT_NE(log_text().find("S_copy_SPATIAL_feature::Cannot read LOB of"), std::string::npos);
    }
    db_vya_free(&v);
    db_lob_locators_free(lobs, 1);
    EXPECT_EQ(script.faults(), "");
  }
}

// An annotation layer whose mask says the parts column holds the whole feature: a row
// with a parts value hands out the feature stored there (its bytes, point count and
// entity, the row's id), not the object's square; a row without one its object; a row
// with neither a NULL shape. Without the mask the parts value is not the feature.
TEST_F(OraSdoStreamTest, AWholeFeatureInThePartsColumnIsTheRowsShape) {
  inst.admin_schema = u"VYR";
  inst.common.hooks.registration_by_name_hook = roads_registration;
  inst.common.backend = services();
  ASSERT_EQ(db_layer_cache_init(&inst, 50), 0);
  layer.privileges = QO_PRIV_SELECT;
  layer.eflags = kSdoLayer | 0x200000;
  COMPRESSED_FEATURE* stored = feature("LINESTRING (1 2, 3 4, 5 6)");
  const std::string compressed(reinterpret_cast<const char*>(stored->data), size_t(stored->data_size));
  const std::string parts = compressed + std::string("\x03\x00\x00\x00\x02\x00", 6);
  static const VYRWCHAR* tables[1] = {u"GIS.ROADS"};
  static const VYRWCHAR* columns[2] = {u"NAME", u"SHAPE"};
  const char* square =
      "2003, 8307, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 1), MDSYS.SDO_ORDINATE_ARRAY(0, 0, 4, 0, 4, 4, 0, 4, 0, 0)";
  for (const int32_t mask : {0x80, 0}) {
    SCOPED_TRACE(mask);
    layer.layer_mask = mask;
    DB_QUERYINFO query{};
    query.table_count = 1;
    query.tables = tables;
    query.column_count = 2;
    query.columns = columns;
    script.expect("SELECT NAME, SHAPE, GIS.ROADS.QO_ANNO_CAD_DATA, GIS.ROADS.OBJECTID FROM GIS.ROADS");
    script.column("NAME", SQLT_CHR, 40);
    script.column("SHAPE", SQLT_NTY, 8);
    script.column_object("SDO_GEOMETRY", "MDSYS");
    script.column("QO_ANNO_CAD_DATA", SQLT_BLOB, 4000);
    script.column("OBJECTID", SQLT_NUM, 22, 38, 0, false);
    script.row({"Stored", square, "", "21"});
    script.row_bytes(2, parts);
    script.row({"Object", square, nullptr, "22"});
    script.row({"Null", nullptr, nullptr, "23"});
    expect_metadata("8307");
    ASSERT_EQ(DB_stream_init_query_layer(stream, &query, nullptr, nullptr, &layer), 0) << script.faults();
    int16_t count = 0;
    DB_COLUMN_DEF* defs = nullptr;
    ASSERT_EQ(DB_stream_describe_sql(stream, nullptr, &count, &defs, nullptr, nullptr), 0);
    std::free(defs);
    ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0) << script.faults();
    VYRWCHAR name[41] = {};
    COMPRESSED_FEATURE* shape = feature("");
    int16_t indicators[2] = {};
    auto next = [&] {
      void* values[2] = {name, shape};
      return DB_stream_fetch_row(stream, 0, values, indicators, nullptr, nullptr);
    };
    ASSERT_EQ(next(), 0) << script.faults();
    EXPECT_EQ(std::u16string(name), u"Stored");
    EXPECT_EQ(indicators[1], DB_IND_VALUE);
    EXPECT_EQ(shape->fid, 21);
    if (mask) {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(shape->data), size_t(shape->data_size)), compressed);
      EXPECT_EQ(shape->numofpts, 3);
      EXPECT_EQ(shape->entity, 2);
    } else {
      EXPECT_EQ(KxShapeGetNumPoints(shape), 5) << "the object's square";
    }
    ASSERT_EQ(next(), 0) << script.faults();
    EXPECT_EQ(std::u16string(name), u"Object");
    EXPECT_EQ(indicators[1], DB_IND_VALUE);
    EXPECT_EQ(shape->fid, 22);
    EXPECT_EQ(KxShapeGetNumPoints(shape), 5);
    ASSERT_EQ(next(), 0);
    EXPECT_EQ(std::u16string(name), u"Null");
    EXPECT_EQ(indicators[1], DB_IND_NULL);
    EXPECT_EQ(next(), QO_NO_MORE_ROWS);
    EXPECT_EQ(script.faults(), "") << script.params_log();
    DB_stream_close(stream, 1, 1);
    stream->common.layer = nullptr;
  }
  layer.layer_mask = 0;
  db_layer_cache_free(&inst);
}

// A layer that keeps its parts beside the object: a row's parts value gives the object's
// shape its annotation (its text the row's text column, empty when NULL) or its CAD part,
// and the shape's transfer form carries them; a row without one takes the text alone. A
// layer keeping the whole feature there hands it out with the text column's text.
TEST_F(OraSdoStreamTest, APartsValueGivesTheObjectsShapeItsAnnotationOrCadPart) {
  constexpr int32_t kAnnotation = 0x200000, kCad = 0x400000;
  inst.admin_schema = u"VYR";
  inst.common.hooks.registration_by_name_hook = roads_registration;
  inst.common.backend = services();
  ASSERT_EQ(db_layer_cache_init(&inst, 50), 0);
  layer.privileges = QO_PRIV_SELECT;
  std::vector<uint8_t> block(MUB_VARLONG_SIZE);
  MUB_encode_varLONG(8, block.data(), block.data() + block.size());
  for (uint8_t b : {0xac, 0xdb, 0x91, 0x3a, 1, 2, 3, 4}) block.push_back(b);
  const std::string cad_block(block.begin(), block.end());
  // What the writer keeps in QO_ANNO_CAD_DATA: a feature's transfer form with its parts,
  // then its point count and entity.
  auto parts_value = [&](const char16_t* text, bool cad) {
    COMPRESSED_FEATURE* f = feature("LINESTRING (1 2, 3 4)");
    if (text) {
      EXPECT_EQ(MUB_anno_create(&f->anno), 0);
      vyr::core::wcopy(f->anno->text, MUB_ANNO_TEXT_LEN + 1, text);
    }
    if (cad) EXPECT_EQ(MUB_set_cad_buffer(f, block.data(), int32_t(block.size())), 0);
    EXPECT_EQ(MUB_feature_compress(f, MUB_COMP_ANNO_CAD), 0);
    return std::string(reinterpret_cast<const char*>(f->data), size_t(f->data_size)) +
           std::string("\x02\x00\x00\x00\x02\x00", 6);
  };
  // The parts the shape's transfer form carries, read back as a client would.
  auto sent_parts = [&](const COMPRESSED_FEATURE* shape, std::u16string* text, std::string* cad, int32_t points) {
    COMPRESSED_FEATURE copy{};
    copy.coordref = ref;
    ASSERT_EQ(MUB_comp_feature_alloc_by_size(&copy, 0, shape->data_size), 0);
    std::memcpy(copy.data, shape->data, size_t(shape->data_size));
    copy.data_size = shape->data_size;
    MUB_ANNO anno{};
    EXPECT_EQ(MUB_uncompress_anno(&copy, &anno), 0);
    *text = anno.text;
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    EXPECT_EQ(MUB_get_cad_buffer(&copy, &bytes, &length), 0);
    *cad = std::string(reinterpret_cast<const char*>(bytes), size_t(length));
    ASSERT_EQ(MUB_feature_uncompress(1, &copy, nullptr), 0);
    EXPECT_EQ(KxShapeGetNumPoints(&copy), points);
    MUB_comp_feature_free(&copy);
  };
  const char* square =
      "2003, 8307, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 1), MDSYS.SDO_ORDINATE_ARRAY(0, 0, 4, 0, 4, 4, 0, 4, 0, 0)";
  static const VYRWCHAR* tables[1] = {u"GIS.ROADS"};
  static const VYRWCHAR* with_text[3] = {u"NAME", u"SHAPE", u"QO_ANNO_TEXT"};
  struct Row {
    const char* text;  // the text column's value, null NULL
    std::string parts;  // empty: NULL
    std::u16string want_text;
    std::string want_cad;
  };
  struct Case {
    const char* what;
    int32_t eflags, layer_mask;
    bool text_column;
    int32_t points;  // 5 the object's square, 2 the stored feature's line
    std::vector<Row> rows;
  } cases[] = {
      {"an annotation layer", kSdoLayer | kAnnotation, 0, true, 5,
       {{"Main Street", parts_value(u"Main St", false), u"Main Street", ""},
        {nullptr, parts_value(u"Main St", false), u"", ""},
        {"Side Street", "", u"Side Street", ""}}},
      {"a CAD layer", kSdoLayer | kCad, 0, false, 5,
       {{nullptr, parts_value(nullptr, true), u"", cad_block}, {nullptr, "", u"", ""}}},
      {"an annotation layer keeping the whole feature in its parts", kSdoLayer | kAnnotation, 0x80, true, 2,
       {{"Main Street", parts_value(u"Main St", false), u"Main Street", ""},
        {nullptr, parts_value(u"Main St", false), u"", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    layer.eflags = c.eflags;
    layer.layer_mask = c.layer_mask;
    DB_QUERYINFO query{};
    query.table_count = 1;
    query.tables = tables;
    query.column_count = c.text_column ? 3 : 2;
    query.columns = with_text;
    const size_t parts_at = c.text_column ? 3 : 2;
    script.expect(c.text_column
                      ? "SELECT NAME, SHAPE, QO_ANNO_TEXT, GIS.ROADS.QO_ANNO_CAD_DATA, GIS.ROADS.OBJECTID FROM GIS.ROADS"
                      : "SELECT NAME, SHAPE, GIS.ROADS.QO_ANNO_CAD_DATA, GIS.ROADS.OBJECTID FROM GIS.ROADS");
    script.column("NAME", SQLT_CHR, 40);
    script.column("SHAPE", SQLT_NTY, 8);
    script.column_object("SDO_GEOMETRY", "MDSYS");
    if (c.text_column) script.column("QO_ANNO_TEXT", SQLT_CHR, 512);
    script.column("QO_ANNO_CAD_DATA", SQLT_BLOB, 4000);
    script.column("OBJECTID", SQLT_NUM, 22, 38, 0, false);
    int id = 21;
    for (const Row& r : c.rows) {
      const std::string oid = std::to_string(id++);
      const char* parts = r.parts.empty() ? nullptr : "";
      if (c.text_column) script.row({"R", square, r.text, parts, oid.c_str()});
      else script.row({"R", square, parts, oid.c_str()});
      if (!r.parts.empty()) script.row_bytes(parts_at, r.parts);
    }
    expect_metadata("8307");
    ASSERT_EQ(DB_stream_init_query_layer(stream, &query, nullptr, nullptr, &layer), 0) << script.faults();
    int16_t count = 0;
    DB_COLUMN_DEF* defs = nullptr;
    ASSERT_EQ(DB_stream_describe_sql(stream, nullptr, &count, &defs, nullptr, nullptr), 0);
    std::free(defs);
    ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0) << script.faults();
    VYRWCHAR name[41] = {}, text[257] = {};
    COMPRESSED_FEATURE* shape = feature("");
    int16_t indicators[3] = {};
    id = 21;
    for (const Row& r : c.rows) {
      SCOPED_TRACE(id);
      void* values[3] = {name, shape, text};
      ASSERT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, nullptr, nullptr), 0) << script.faults();
      EXPECT_EQ(indicators[1], DB_IND_VALUE);
      EXPECT_EQ(shape->fid, id++);
      EXPECT_EQ(KxShapeGetNumPoints(shape), c.points);
      if (c.text_column) {
        ASSERT_NE(shape->anno, nullptr);
        EXPECT_EQ(std::u16string(shape->anno->text), r.want_text);
      }
      std::u16string sent_text;
      std::string sent_cad;
      ASSERT_NO_FATAL_FAILURE(sent_parts(shape, &sent_text, &sent_cad, c.points));
      EXPECT_EQ(sent_text, r.want_text);
      EXPECT_EQ(sent_cad, r.want_cad);
      if (!r.want_cad.empty()) {
        ASSERT_NE(shape->cad, nullptr);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(shape->cad->data), size_t(shape->cad->size)), r.want_cad);
      }
    }
    void* values[3] = {name, shape, text};
    EXPECT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, nullptr, nullptr), QO_NO_MORE_ROWS);
    EXPECT_EQ(script.faults(), "") << script.params_log();
    DB_stream_close(stream, 1, 1);
    stream->common.layer = nullptr;
  }
  layer.layer_mask = 0;
  db_layer_cache_free(&inst);
}

// A parts value that cannot be read whole fails its row with -51: a refused LOB read with
// the DBMS error in the stream, a value shorter than its size says without reading past it.
TEST_F(OraSdoStreamTest, APartsValueThatCannotBeReadFailsItsRow) {
  inst.admin_schema = u"VYR";
  inst.common.hooks.registration_by_name_hook = roads_registration;
  inst.common.backend = services();
  ASSERT_EQ(db_layer_cache_init(&inst, 50), 0);
  layer.privileges = QO_PRIV_SELECT;
  layer.eflags = kSdoLayer | 0x200000;
  COMPRESSED_FEATURE* stored = feature("LINESTRING (1 2, 3 4, 5 6)");
  const std::string compressed(reinterpret_cast<const char*>(stored->data), size_t(stored->data_size));
  static const VYRWCHAR* tables[1] = {u"GIS.ROADS"};
  static const VYRWCHAR* columns[2] = {u"NAME", u"SHAPE"};
  const char* square =
      "2003, 8307, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 1), MDSYS.SDO_ORDINATE_ARRAY(0, 0, 4, 0, 4, 4, 0, 4, 0, 0)";
  struct Case {
    const char* what;
    std::string parts;
    int failing_piece;
    std::string logged;
    int32_t dbms_code;
  } cases[] = {
      {"a refused read", compressed, 1, "S_copy_LOB_feature::OCILobRead error", 22922},
      {"a short value", compressed.substr(0, compressed.size() / 2), 0,
       "S_copy_LOB_feature::Cannot read LOB of (" + std::to_string(compressed.size()) + ") Bytes", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DB_QUERYINFO query{};
    query.table_count = 1;
    query.tables = tables;
    query.column_count = 2;
    query.columns = columns;
    script.expect("SELECT NAME, SHAPE, GIS.ROADS.QO_ANNO_CAD_DATA, GIS.ROADS.OBJECTID FROM GIS.ROADS");
    script.column("NAME", SQLT_CHR, 40);
    script.column("SHAPE", SQLT_NTY, 8);
    script.column_object("SDO_GEOMETRY", "MDSYS");
    script.column("QO_ANNO_CAD_DATA", SQLT_BLOB, 4000);
    script.column("OBJECTID", SQLT_NUM, 22, 38, 0, false);
    script.row({"R", square, "", "21"});
    script.row_bytes(2, c.parts);
    if (c.failing_piece) script.row_lob_read_fails(2, c.failing_piece, c.dbms_code, "ORA-22922: nonexistent LOB value");
    expect_metadata("8307");
    ASSERT_EQ(DB_stream_init_query_layer(stream, &query, nullptr, nullptr, &layer), 0) << script.faults();
    int16_t count = 0;
    DB_COLUMN_DEF* defs = nullptr;
    ASSERT_EQ(DB_stream_describe_sql(stream, nullptr, &count, &defs, nullptr, nullptr), 0);
    std::free(defs);
    ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0) << script.faults();
    VYRWCHAR name[41] = {};
    COMPRESSED_FEATURE* shape = feature("");
    int16_t indicators[2] = {};
    void* values[2] = {name, shape};
    EXPECT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, nullptr, nullptr), QO_DB_IO_ERROR);
    EXPECT_NE(log_text().find(c.logged), std::string::npos) << log_text();
    DB_XERR x{};
    DB_stream_get_xerr(stream, &x);
    EXPECT_EQ(x.dbms_code, c.dbms_code);
    EXPECT_EQ(script.faults(), "") << script.params_log();
    DB_stream_close(stream, 1, 1);
    stream->common.layer = nullptr;
  }
  db_layer_cache_free(&inst);
}

// A plain query's search shape: the stream takes a pseudo layer of its own in the shape's
// reference, the window (an envelope for a shape that is no rectangle) is bound by the
// next prepare with the filter's srid, and the execute clears the mark; an ST_Geometry
// search shape set before it is replaced (its binds not made), and other kinds do nothing.
TEST_F(OraSdoStreamTest, ASearchShapeIsBoundByTheNextPrepare) {
  const char* sql =
      "SELECT OBJECTID FROM GIS.ROADS WHERE MDSYS.SDO_FILTER(SHAPE, "
      "MDSYS.SDO_GEOMETRY(:gtype1,:srid1,NULL,:elem_info1,:ordinates1), 'querytype=window') = 'TRUE'";
  const double none[4] = {0, 0, 0, 0};
  COMPRESSED_FEATURE* triangle = feature("POLYGON ((1 2, 7 5, 3 9, 1 2))");
  EXPECT_EQ(DB_stream_set_spatial_filter_shape(stream, 0, 1, 8307, 0, 0, 0, none, none, triangle), 0);
  EXPECT_EQ(stream->common.layer, nullptr);
  ASSERT_EQ(DB_stream_set_spatial_filter_shape(stream, 3, 2, 8307, 0, 0, 0, none, none, triangle), 0);
  ASSERT_EQ(DB_stream_set_spatial_filter_shape(stream, 4, 1, 8307, 0, 0, 0, none, none, triangle), 0);
  ASSERT_NE(stream->common.layer, nullptr);
  EXPECT_EQ(stream->common.layer->layer_id, -1);
  EXPECT_EQ(stream->common.layer->eflags, 0x8000080);
  EXPECT_EQ(stream->common.layer->coordref->srid, 8307);
  script.expect(sql);
  script.binds({":gtype1 3/4=2003; :srid1 3/4=8307; :elem_info1 108/0=MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 1); "
                ":ordinates1 108/0=MDSYS.SDO_ORDINATE_ARRAY(1, 2, 7, 2, 7, 9, 1, 9, 1, 2)"});
  script.column("OBJECTID", SQLT_NUM, 22, 10, 0);
  ASSERT_EQ(DB_stream_prepare_sql(stream, w(sql).c_str(), 0), 0) << script.faults();
  EXPECT_EQ(stream->fetch.query[0].bind_count, 4);
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  ASSERT_EQ(DB_stream_describe_sql(stream, nullptr, &count, &defs, nullptr, nullptr), 0);
  std::free(defs);
  ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0) << script.faults();
  EXPECT_EQ(stream->sdo->filter_shape_set, 0);
  int32_t id = 0;
  int16_t ind = 0;
  void* values[1] = {&id};
  EXPECT_EQ(DB_stream_fetch_row(stream, 0, values, &ind, nullptr, nullptr), QO_NO_MORE_ROWS);
  EXPECT_EQ(script.faults(), "") << script.params_log();
}

// A second search shape on the stream replaces the first one's reference: the working
// shape takes the new one (it read the freed one before), and the next prepare binds the
// second window.
TEST_F(OraSdoStreamTest, ASecondSearchShapeReplacesTheFirst) {
  const char* sql =
      "SELECT OBJECTID FROM GIS.ROADS WHERE MDSYS.SDO_RELATE(SHAPE, "
      "MDSYS.SDO_GEOMETRY(:gtype1,:srid1,NULL,:elem_info1,:ordinates1), 'mask=ANYINTERACT') = 'TRUE'";
  const double none[4] = {0, 0, 0, 0};
  ASSERT_EQ(DB_stream_set_spatial_filter_shape(stream, 4, 2, 8307, 0, 0, 0, none, none,
                                               feature("POLYGON ((1 2, 7 2, 7 9, 1 9, 1 2))")),
            0);
  ASSERT_EQ(DB_stream_set_spatial_filter_shape(stream, 4, 2, 8307, 0, 0, 0, none, none,
                                               feature("POLYGON ((3 3, 5 3, 5 5, 3 5, 3 3))")),
            0);
  EXPECT_EQ(stream->sdo->shape->coordref, stream->common.layer->coordref);
  script.expect(sql);
  script.binds({":gtype1 3/4=2003; :srid1 3/4=8307; :elem_info1 108/0=MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 1); "
                ":ordinates1 108/0=MDSYS.SDO_ORDINATE_ARRAY(3, 3, 5, 3, 5, 5, 3, 5, 3, 3)"});
  script.column("OBJECTID", SQLT_NUM, 22, 10, 0);
  ASSERT_EQ(DB_stream_prepare_sql(stream, w(sql).c_str(), 0), 0) << script.faults();
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  ASSERT_EQ(DB_stream_describe_sql(stream, nullptr, &count, &defs, nullptr, nullptr), 0);
  std::free(defs);
  ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0) << script.faults();
  int32_t id = 0;
  int16_t ind = 0;
  void* values[1] = {&id};
  EXPECT_EQ(DB_stream_fetch_row(stream, 0, values, &ind, nullptr, nullptr), QO_NO_MORE_ROWS);
  EXPECT_EQ(script.faults(), "") << script.params_log();
}

// A query with a search shape that fetches the shapes too: the define of its shape
// column keeps the window the prepare bound (it freed it, and the execution bound NULLs),
// and the rows' shapes come back.
TEST_F(OraSdoStreamTest, AQueryFetchingShapesKeepsItsSearchWindow) {
  const char* sql =
      "SELECT OBJECTID, SHAPE FROM GIS.ROADS WHERE MDSYS.SDO_RELATE(SHAPE, "
      "MDSYS.SDO_GEOMETRY(:gtype1,:srid1,NULL,:elem_info1,:ordinates1), 'mask=ANYINTERACT') = 'TRUE'";
  const double none[4] = {0, 0, 0, 0};
  ASSERT_EQ(DB_stream_set_spatial_filter_shape(stream, 4, 2, 8307, 0, 0, 0, none, none,
                                               feature("POLYGON ((1 2, 7 2, 7 9, 1 9, 1 2))")),
            0);
  script.expect(sql);
  script.binds({":gtype1 3/4=2003; :srid1 3/4=8307; :elem_info1 108/0=MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 1); "
                ":ordinates1 108/0=MDSYS.SDO_ORDINATE_ARRAY(1, 2, 7, 2, 7, 9, 1, 9, 1, 2)"});
  script.column("OBJECTID", SQLT_NUM, 22, 10, 0);
  script.column("SHAPE", SQLT_NTY, 8);
  script.column_object("SDO_GEOMETRY", "MDSYS");
  script.row({"11", "2002, 8307, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 2, 1), MDSYS.SDO_ORDINATE_ARRAY(2, 3, 4, 5)"});
  ASSERT_EQ(DB_stream_prepare_sql(stream, w(sql).c_str(), 0), 0) << script.faults();
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  ASSERT_EQ(DB_stream_describe_sql(stream, nullptr, &count, &defs, nullptr, nullptr), 0) << script.faults();
  ASSERT_EQ(count, 2);
  EXPECT_EQ(defs[1].type, DB_CT_SHAPE);
  std::free(defs);
  ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0) << script.faults();
  int32_t id = 0;
  COMPRESSED_FEATURE* shape = feature("");
  int16_t ind[2] = {0, 0};
  void* values[2] = {&id, shape};
  ASSERT_EQ(DB_stream_fetch_row(stream, 0, values, ind, nullptr, nullptr), 0) << script.faults();
  EXPECT_EQ(id, 11);
  EXPECT_EQ(points_of(shape), (std::vector<double>{2, 3, 4, 5}));
  EXPECT_EQ(DB_stream_fetch_row(stream, 0, values, ind, nullptr, nullptr), QO_NO_MORE_ROWS);
  EXPECT_EQ(script.faults(), "") << script.params_log();
}

// The business table of GIS.ROADS_H's archive record.
int32_t roads_business(void*, const VYRWCHAR* name, DB_REGINFO* out) {
  *out = DB_REGINFO{};
  if (std::u16string(name) != u"GIS.ROADS") return QO_TABLE_NOREGISTERED;
  out->registration_id = 12;
  vyr::core::wcopy(out->owner, DB_REGINFO_NAME_LEN, u"GIS");
  vyr::core::wcopy(out->table_name, DB_REGINFO_TABLE_LEN, u"ROADS");
  vyr::core::wcopy(out->rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  return 0;
}

// The archive differences of a history layer under the stream's spatial filter: only the
// rows whose shapes meet the filters' window are classified, Oracle Spatial's window
// filter beside the whole condition on the moments. A layer of another storage, or a
// filter without a layer, is refused before anything is sent: a classification never
// drops the filter.
TEST_F(OraSdoStreamTest, ArchiveDifferencesUnderASpatialFilterClassifyTheWindowsRowsOnly) {
  vyr::testing::ZoneOfTheCase zone;
  zone.set("UTC0");
  inst.admin_schema = u"VYR";
  inst.common.hooks.registration_by_name_hook = roads_business;
  vyr::core::wcopy(layer.table_name, QO_LAYER_TABLE_LEN, u"ROADS_H");
  stream->common.layer = &layer;
  QO_FILTER filter{};
  vyr::core::wcopy(filter.table, QO_FILTER_TABLE_LEN, u"GIS.ROADS_H");
  vyr::core::wcopy(filter.column, QO_FILTER_COLUMN_LEN, u"SHAPE");
  filter.filter_kind = QO_FILTER_KIND_SHAPE;
  filter.shape = feature("POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0))");
  filter.method = 2;
  filter.truth = 1;
  const int64_t window[4] = {1000000, 1000000, 1010000, 1010000};
  ASSERT_EQ(DB_stream_set_spatial_constraints(stream, 1, &filter, window, 0), 0);
  DB_REGINFO history{};
  history.registration_id = 13;
  vyr::core::wcopy(history.owner, DB_REGINFO_NAME_LEN, u"GIS");
  vyr::core::wcopy(history.table_name, DB_REGINFO_TABLE_LEN, u"ROADS_H");
  vyr::core::wcopy(history.rowid_column, DB_REGINFO_NAME_LEN, u"HID");
  history.object_flags = DB_REG_HISTORY | DB_REG_LAYER;
  DB_ARCHIVE_INFO archive{};
  vyr::core::wcopy(archive.table_name, DB_ARCHIVE_TABLE_LEN, u"GIS.ROADS");
  vyr::core::wcopy(archive.from_date, DB_ARCHIVE_COLUMN_LEN, u"VALID_FROM");
  vyr::core::wcopy(archive.to_date, DB_ARCHIVE_COLUMN_LEN, u"VALID_TO");
  // 2024-03-01 00:00 and 2024-03-02 00:00, UTC and so local here.
  double from = 0, to = 0;
  ASSERT_EQ(db_moment_to_ole_date(int64_t(1709251200) * 1000, &from), 0);
  ASSERT_EQ(db_moment_to_ole_date(int64_t(1709337600) * 1000, &to), 0);
  int64_t counts[3] = {};
  int64_t* ids[3] = {};

  // The classification is prepared, then the column's metadata read for its window.
  script.expect(
      "SELECT OBJECTID, MIN(VALID_FROM), MAX(VALID_TO) FROM GIS.ROADS_H WHERE ((VALID_FROM > :i1 AND VALID_FROM <= "
      ":i2) OR (VALID_TO > :i3 AND VALID_TO <= :i4)) AND mdsys.sdo_filter(ROADS_H.SHAPE, "
      "mdsys.SDO_GEOMETRY(:gtype1,:srid1,NULL,:elem_info1,:ordinates1), 'querytype=window') = 'TRUE' GROUP BY OBJECTID");
  script.binds({":i1 180/11=2024-03-01 00:00:00.000000000; :i2 180/11=2024-03-02 00:00:00.000000000; "
                ":i3 180/11=2024-03-01 00:00:00.000000000; :i4 180/11=2024-03-02 00:00:00.000000000; "
                ":gtype1 3/4=2003; :srid1 3/4=8307; :elem_info1 108/0=MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 1); "
                ":ordinates1 108/0=MDSYS.SDO_ORDINATE_ARRAY(0, 0, 10, 0, 10, 10, 0, 10, 0, 0)"});
  script.row({"7", "2024-03-01 12:00:00", "9999-12-31 23:59:59"});
  script.expect(kMetadata);
  script.binds({":table_name 5/16=ROADS_H", ":column_name 5/12=SHAPE"});
  script.row({"ROADS_H", "SHAPE", kDims, "8307"});
  ASSERT_EQ(DB_stream_query_archive_differences(stream, &history, &archive, from, to, counts, ids), 0)
      << script.faults();
  ASSERT_EQ(counts[0], 1);
  EXPECT_EQ(ids[0][0], 7);
  for (int64_t*& p : ids) std::free(p), p = nullptr;
  EXPECT_EQ(script.faults(), "");
  script.reset();

  struct Refusal {
    const char* what;
    int32_t eflags;
    bool layer;
    int32_t code;
  } refusals[] = {
      {"a binary layer", 0x4 | 0x10, true, QO_FUNCTION_NOT_SUPPORTED},
      {"no layer", kSdoLayer, false, QO_FILTER_WITHOUT_LAYER},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.what);
    layer.eflags = r.eflags;
    stream->common.layer = r.layer ? &layer : nullptr;
    EXPECT_EQ(DB_stream_query_archive_differences(stream, &history, &archive, from, to, counts, ids), r.code);
    EXPECT_EQ(script.statements(), "");
    for (int k = 0; k < 3; ++k) EXPECT_EQ(ids[k], nullptr);
  }
  layer.eflags = kSdoLayer;
  DB_stream_close(stream, 1, 1);
  stream->common.layer = nullptr;
  zone.restore();
}

}  // namespace ora_sdo_stream_test
