// ST_Geometry values written whole over the scripted Oracle client: the object bound
// with an empty points BLOB, the statement returning the rows' points locators and the
// points written through each of them; a NULL object writes nothing, a failed write is
// -51, and points larger than their shape holds are refused.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "statement/ora_vya.h"
#include "layers/ora_stgeom_columns.h"
#include "stream/ora_stgeom_objects.h"
#include "stream/ora_stgeom_write.h"
#include "stream/ora_stream.h"
#include "stream/ora_stream_sql.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/feature.h"
#include "vyr/shape/shape.h"

namespace ora_stgeom_object_write_test {

using namespace vyr::ora;
using vyr::ora::testing::OraInstanceTest;

constexpr const char* kUpdate =
    "UPDATE GIS.PARCELS p SET p.SHAPE = :st1 WHERE p.CODE < 4 RETURNING p.SHAPE.points INTO :points_out";
// Lines with measures.
constexpr int32_t kLayerFlags = 0x4000000 | 0x4 | 0x80000;

class OraStgeomObjectWriteTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.current_user = u"GIS";
    inst.st_owner = u"VYR";
    inst.st_release_read = 1;
    DB_STREAM_OPTIONS options{};
    options.maxarraysize = 10;
    options.attrbufsize = 50000;
    const DB_STREAM_CALLER caller{u"GIS", "1_1"};
    ASSERT_EQ(DB_stream_init(&stream, &inst, &caller, &options), 0);
    ASSERT_EQ(KxCoordRefCreate(&ref), 0);
    ASSERT_EQ(KxCoordRefSetOriginsUnits(ref, 0, 0, 1, 0, 1, 0, 1), 0);
    layer.layer_id = 7;
    layer.eflags = kLayerFlags;
    layer.coordref = ref;
    st.layer = &layer;
    st.srid = 300001;
    st.nil_entity = 13;
    db_vya_init(&inst, &vya);
  }
  void TearDown() override {
    db_vya_free(&vya);
    DB_stream_free(stream);
    std::free(stream);
    for (KxShape s : made) KxShapeFree(s);
    KxCoordRefFree(ref);
    OraInstanceTest::TearDown();
  }
  KxShape shape(const char* wkt) {
    KxShape s = nullptr;
    EXPECT_EQ(KxShapeCreate(ref, &s), 0);
    int32_t kind = -1;
    EXPECT_EQ(KxShapeFromText(0, wkt, &kind, s), 0) << wkt;
    EXPECT_EQ(KxsNvelop(s), 0);
    EXPECT_EQ(MUB_feature_compress(s, kLayerFlags), 0);
    made.push_back(s);
    return s;
  }
  // The statement prepared with the object and the returned points bound.
  int32_t prepare(OraStgeomObjectWrite* w) {
    vya.bind_count = 2;
    if (int32_t rc = db_stream_prepare_stmt(stream, &vya, vyr::core::widen(kUpdate).c_str())) return rc;
    return S_bind_insert_update2(stream, &vya, w);
  }

  DB_STREAM* stream = nullptr;
  KxCoordRef* ref = nullptr;
  QO_LAYER layer{};
  OraStgeomInsert st;
  DB_VYA vya{};
  std::vector<KxShape> made;
};

// The object carries the shape's values (a line without measures 0 to 0 in a measured
// layer, a nil shape the layer's empty entity with its attributes 0 and present), its
// points go through every locator the update returned (one row's points into all three
// rows it matched); a NULL object and a nil shape write nothing; a failed write is -51
// with the DBMS error; points larger than their shape holds are refused unwritten.
TEST_F(OraStgeomObjectWriteTest, ThePointsGoIntoEveryReturnedLocator) {
  KxShape line = shape("LINESTRING (0 0, 3 4)");
  const std::string points(reinterpret_cast<const char*>(line->data), size_t(line->data_size));
  KxShape nil = shape("LINESTRING EMPTY");
  KxShape overrun = shape("LINESTRING (0 0, 6 8)");
  const std::string kLine = ":st1 108/0=VYR.ST_GEOMETRY(2, 2, 0, 0, 3, 4, NULL, NULL, 0, 0, 0, 5, 300001, <a locator>)";
  const std::string kOverrun =
      ":st1 108/0=VYR.ST_GEOMETRY(2, 2, 0, 0, 6, 8, NULL, NULL, 0, 0, 0, 10, 300001, <a locator>)";
  struct Case {
    const char* name;
    KxShape shape;  // null: the object NULL
    std::string bind;
    int returned;
    int fail;  // the ORA- code of the write, 0 none
    int32_t want;
    int writes;
  } cases[] = {
      {"three rows", line, kLine, 3, 0, 0, 3},
      {"one row", line, kLine, 1, 0, 0, 1},
      {"NULL", nullptr, ":st1 108/0=<null>", 1, 0, 0, 0},
      {"nil", nil, ":st1 108/0=VYR.ST_GEOMETRY(13, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 300001, <a locator>)", 1,
       0, 0, 0},
      {"failed write", line, kLine, 2, 1691, QO_DB_IO_ERROR, 0},
      {"beyond its buffer", overrun, kOverrun, 1, 0, QO_INVALID_PARAM_VALUE, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    script.reset();
    OraStgeomObjectWrite w;
    ASSERT_EQ(db_stgeom_object_write_init(stream, &w, 5), 0);
    if (k.shape) {
      ASSERT_EQ(db_stgeom_buffer_feature(stream, &st, &w, k.shape), 0);
    } else {
      db_stgeom_set_object_null(&w, true);
    }
    // The shape says it holds fewer bytes than its points: the write must not read past them.
    if (k.shape == overrun) overrun->data_capacity = overrun->data_size - 1;
    script.expect(kUpdate);
    script.binds({k.bind + "; :points_out 113/8=<null>"});
    script.returning(":points_out", std::vector<const char*>(size_t(k.returned), ""));
    db_vya_free(&vya);
    db_vya_init(&inst, &vya);
    ASSERT_EQ(prepare(&w), 0) << script.faults();
    ASSERT_EQ(db_vya_execute(&vya, 1), 0) << script.faults();
    if (k.fail) script.lob_write_fails(k.fail, "ORA-01691: unable to extend lob segment");
    EXPECT_EQ(db_stgeom_execute_feature_update(stream, &vya, &w, k.shape), k.want);
    if (k.fail) EXPECT_EQ(stream->common.xerr.dbms_code, k.fail);
    EXPECT_EQ(script.lob_writes(), std::vector<std::string>(size_t(k.writes), points));
    EXPECT_EQ(script.faults(), "") << script.params_log();
    if (k.shape == overrun) overrun->data_capacity = overrun->data_size;
  }
}

// A table no layer registers: its ST_Geometry column takes each row's value as the
// object bound under the column's own ":a<n>", the INSERT returning the row's points
// locator. The srid is the table's reference's, else the one the column is listed
// with. A NULL shape is a NULL object and writes nothing; a failed points write takes
// its row back.
TEST_F(OraStgeomObjectWriteTest, AnUnregisteredTablesRowsGoAsObjects) {
  KxShape line = shape("LINESTRING (0 0, 3 4)");
  const std::string points(reinterpret_cast<const char*>(line->data), size_t(line->data_size));
  constexpr const char* kInsert =
      "INSERT INTO GIS.ROADS ROADS (NAME,SHAPE) VALUES ( :a1, :a2) RETURNING ROADS.SHAPE.points INTO :points_out";
  constexpr const char* kLookup =
      "select srid, properties from VYR.ST_GEOMETRY_COLUMNS where owner = upper(:owner_name) and table_name = "
      "upper(:table_name) and column_name = upper(:spatial_column)";
  auto object = [](const char* srid) {
    return std::string(":a2 108/0=VYR.ST_GEOMETRY(2, 2, 0, 0, 3, 4, NULL, NULL, 0, 0, 0, 5, ") + srid +
           ", <a locator>)";
  };
  struct Case {
    const char* name;
    int32_t ref_srid;
    const char* listed;  // the column's listed srid when the reference has none
    bool null_shape;
    int fail;  // the ORA- code of the points write, 0 none
    std::string bind;
    int32_t want;
    int writes;
  } cases[] = {
      {"the reference's srid", 300001, nullptr, false, 0, object("300001"), 0, 1},
      {"the column's listed srid", 0, "4326", false, 0, object("4326"), 0, 1},
      {"an unknown reference's srid", -1, "4326", false, 0, object("4326"), 0, 1},
      {"a NULL shape", 300001, nullptr, true, 0, ":a2 108/0=<null>", 0, 0},
      {"a failed points write", 300001, nullptr, false, 1691, object("300001"), QO_DB_IO_ERROR, 0},
  };
  layer.layer_id = -1;
  inst.st_release = 101010;
  inst.stgeom_column_properties = &db_stgeom_get_column_properties;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    script.reset();
    ref->srid = k.ref_srid;
    stream->common.layer = &layer;
    script.expect("SELECT NAME,SHAPE FROM  GIS.ROADS ");
    script.column("NAME", SQLT_CHR, 10);
    script.column("SHAPE", SQLT_NTY, 40);
    script.column_object("ST_GEOMETRY", "VYR");
    script.expect(kInsert);
    script.binds({":a1 1/22=A; " + k.bind + "; :points_out 113/8=<null>"});
    script.returning(":points_out", {""});
    if (k.listed) {
      script.expect(kLookup);
      script.binds({":owner_name 1/6=GIS", ":table_name 1/10=ROADS", ":spatial_column 1/10=SHAPE"});
      script.row({k.listed, "0"});
    }
    if (!k.null_shape) script.expect("SAVEPOINT VYR_INSERT_ARRAY");
    if (k.fail) script.expect("ROLLBACK TO SAVEPOINT VYR_INSERT_ARRAY");
    const VYRWCHAR* names[2] = {u"NAME", u"SHAPE"};
    DB_COLUMN_DEF defs[2]{};
    vyr::core::wcopy(defs[0].name, DB_COLUMN_NAME_LEN, u"NAME");
    defs[0].type = DB_CT_STRING;
    defs[0].size = 10;
    vyr::core::wcopy(defs[1].name, DB_COLUMN_NAME_LEN, u"SHAPE");
    defs[1].type = DB_CT_SHAPE;
    ASSERT_EQ(DB_stream_init_insert_noreg_table(stream, u"roads", 2, names), 0) << script.faults();
    ASSERT_EQ(DB_stream_init_array_insert(stream, 2, defs, 0), 0) << script.faults();
    if (k.fail) script.lob_write_fails(k.fail, "ORA-01691: unable to extend lob segment");
    std::u16string name = u"A";
    int16_t ind[2] = {DB_IND_VALUE, int16_t(k.null_shape ? DB_IND_NULL : DB_IND_VALUE)};
    void* values[2] = {name.data(), k.null_shape ? nullptr : line};
    EXPECT_EQ(DB_stream_execute_insert_table(stream, ind, values, 0, 0), k.want);
    if (k.fail) EXPECT_EQ(stream->common.xerr.dbms_code, k.fail);
    EXPECT_EQ(script.lob_writes(), std::vector<std::string>(size_t(k.writes), points));
    EXPECT_EQ(script.faults(), "") << script.params_log();
    // A listed srid is the reference's from now on.
    if (k.listed) EXPECT_EQ(ref->srid, 4326);
  }
  stream->common.layer = nullptr;
}

}  // namespace ora_stgeom_object_write_test

namespace ora_stgeom_object_write_test {

// Buffered rows into a table no layer registers: each row's value is its own object of
// the bind set, the rows go with one array execute, and each row's points go through the
// locator its own row returned. A NULL row and a nil shape write nothing; a failed points
// write, or fewer locators than rows, is -51 and takes the flush's rows back; a full
// array sends its rows and the next rows start the bind set again.
TEST_F(OraStgeomObjectWriteTest, AnUnregisteredTablesBufferedRowsGoAsOneArrayOfObjects) {
  constexpr const char* kInsert =
      "INSERT INTO GIS.ROADS ROADS (NAME,SHAPE) VALUES ( :a1, :a2) RETURNING ROADS.SHAPE.points INTO :points_out";
  KxShape line = shape("LINESTRING (0 0, 3 4)");
  KxShape other = shape("LINESTRING (0 0, 6 8)");
  KxShape nil = shape("LINESTRING EMPTY");
  auto bytes = [](KxShape s) { return std::string(reinterpret_cast<const char*>(s->data), size_t(s->data_size)); };
  auto object = [](KxShape s) -> std::string {
    if (!s) return "<null>";
    if (s->entity < 1) return "VYR.ST_GEOMETRY(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 300001, <a locator>)";
    return s->maxx == 3 ? "VYR.ST_GEOMETRY(2, 2, 0, 0, 3, 4, NULL, NULL, 0, 0, 0, 5, 300001, <a locator>)"
                        : "VYR.ST_GEOMETRY(2, 2, 0, 0, 6, 8, NULL, NULL, 0, 0, 0, 10, 300001, <a locator>)";
  };
  struct Case {
    const char* name;
    std::vector<KxShape> rows;  // null: a NULL shape
    int fail;                   // the ORA- code of the first points write, 0 none
    int returned;               // iterations that return a locator; -1 every one
    int32_t want;
    std::vector<KxShape> written;
  } cases[] = {
      {"a NULL row and a nil shape among them", {line, nullptr, nil, other}, 0, -1, 0, {line, other}},
      {"a failed points write", {line, other}, 1691, -1, QO_DB_IO_ERROR, {}},
      {"fewer locators than rows", {line, other}, 0, 1, QO_DB_IO_ERROR, {}},
      {"a full array and the rows after it",
       {line, other, line, other, line, other, line, other, line, other, other, line},
       0,
       -1,
       0,
       {line, other, line, other, line, other, line, other, line, other, other, line}},
  };
  layer.layer_id = -1;
  ref->srid = 300001;
  // The type's release (a 16-bit number) is never above 101009: a nil shape's entity is 0.
  inst.st_release = 1007;
  struct Unset {
    DB_STREAM* s;
    ~Unset() { s->common.layer = nullptr; }
  } unset{stream};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    script.reset();
    stream->common.layer = &layer;
    script.expect("SELECT NAME,SHAPE FROM  GIS.ROADS ");
    script.column("NAME", SQLT_CHR, 10);
    script.column("SHAPE", SQLT_NTY, 40);
    script.column_object("ST_GEOMETRY", "VYR");
    script.expect(kInsert);
    // The stream's arrays hold 10 rows: more go in a second execute.
    const size_t most = 10;
    for (size_t at = 0; at < k.rows.size(); at += most) {
      const size_t end = std::min(k.rows.size(), at + most);
      for (size_t r = at; r < end; ++r) {
        script.binds({":a1 1/42=" + std::to_string(r) + "; :a2 108/0=" + object(k.rows[r]) +
                      "; :points_out 113/8=<null>"});
        if (k.returned < 0 || int(r) < k.returned) script.returning(":points_out", {k.rows[r] ? "" : nullptr});
      }
    }
    script.expect("SAVEPOINT VYR_INSERT_ARRAY");
    if (k.rows.size() > most) script.expect("SAVEPOINT VYR_INSERT_ARRAY");
    if (k.want != 0) script.expect("ROLLBACK TO SAVEPOINT VYR_INSERT_ARRAY");
    const VYRWCHAR* names[2] = {u"NAME", u"SHAPE"};
    DB_COLUMN_DEF defs[2]{};
    vyr::core::wcopy(defs[0].name, DB_COLUMN_NAME_LEN, u"NAME");
    defs[0].type = DB_CT_STRING;
    defs[0].size = 10;
    vyr::core::wcopy(defs[1].name, DB_COLUMN_NAME_LEN, u"SHAPE");
    defs[1].type = DB_CT_SHAPE;
    ASSERT_EQ(DB_stream_init_insert_noreg_table(stream, u"roads", 2, names), 0) << script.faults();
    ASSERT_EQ(DB_stream_init_array_insert(stream, 2, defs, 1), 0) << script.faults();
    if (k.fail) script.lob_write_fails(k.fail, "ORA-01691: unable to extend lob segment");
    std::vector<std::u16string> texts;
    for (size_t r = 0; r < k.rows.size(); ++r) texts.push_back(vyr::core::widen(std::to_string(r)));
    for (size_t r = 0; r < k.rows.size(); ++r) {
      int16_t ind[2] = {DB_IND_VALUE, int16_t(k.rows[r] ? DB_IND_VALUE : DB_IND_NULL)};
      void* values[2] = {texts[r].data(), k.rows[r]};
      ASSERT_EQ(DB_stream_execute_insert_table(stream, ind, values, 1, 0), 0) << r << script.faults();
    }
    EXPECT_EQ(DB_stream_flush_buffered_inserts(stream), k.want);
    if (k.fail) EXPECT_EQ(stream->common.xerr.dbms_code, k.fail);
    std::vector<std::string> want;
    for (KxShape s : k.written) want.push_back(bytes(s));
    EXPECT_EQ(script.lob_writes(), want);
    EXPECT_EQ(script.faults(), "") << script.params_log();
  }
}

}  // namespace ora_stgeom_object_write_test
