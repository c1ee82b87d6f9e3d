// SDO_GEOMETRY objects over the scripted client: fetched values read into the record
// (points, empty and NULL values, dropped etype-0 elements, NULL ordinates, bad gtypes)
// and on into binary shapes, and rows' objects filled from written records and bound.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "ora_sdo_fixture.h"
#include "sdo/ora_sdo_object.h"
#include "sdo/ora_sdo_shape.h"
#include "vyr/shape/shape.h"
#include "statement/ora_objects.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using namespace vyr::ora;
using namespace vyr::ora::testing;

// Checks both directions between Oracle geometry objects and the library's own record. On the read
// side a scripted row is defined, executed, read into a record and then turned into a binary
// shape, a shape handle or an envelope. On the write side a record fills a row's object or a
// window's four components, which are then bound and compared as text. The tests share the
// fixture's instance and script: the expected statement, its defines or binds and its rows are
// queued first, then the statement is prepared, defined or bound, and executed. Statements are
// freed before the objects they refer to.
constexpr char kSelect[] = "SELECT shape FROM GIS.ROADS";

// Sets the four options the write cases vary and leaves direct_dml at its default; direct() below
// turns that on.
SdoRowOptions row(int32_t srid, bool layer_z, bool layer_m, bool point_mode) {
  SdoRowOptions o;
  o.srid = srid, o.layer_z = layer_z, o.layer_m = layer_m, o.point_mode = point_mode;
  return o;
}
// Takes its argument by value, so it can wrap a row() call inside a case table without altering
// anything shared.
SdoRowOptions direct(SdoRowOptions o) {
  o.direct_dml = true;
  return o;
}
// Replaces the heights of a copy. An empty vector gives a shape without heights, which the 4D
// window case relies on to have them filled in from window_z.
ShapeBinary with_z(ShapeBinary s, std::vector<double> z) {
  s.z = std::move(z);
  return s;
}
std::u16string w16(const char* s) { return vyr::core::widen(s); }

class OraSdoObjectTest : public OraInstanceTest {
 protected:
  // EXPECT is used because gtest's ASSERT macros return void and cannot stand in a function with a
  // result. If the lookup fails, the test is marked failed but goes on with whatever tdo holds,
  // null unless the call set it.
  OCIType* geometry_type() {
    OCIType* tdo = nullptr;
    EXPECT_EQ(db_type_get_tdo(&inst, kSdoGeometryType, &tdo), 0);
    return tdo;
  }
};

TEST_F(OraSdoObjectTest, FetchedValuesAreReadIntoTheRecord) {
  // The columns from gtype onwards are compared only when rc is 0, so in the other rows they are
  // just filler. In the etype-0 rows the element (5, 0, 99) covers ordinates 5 and 6, the pair 9,
  // 9. Dropping it leaves 8 of the 10 ordinates, and the next element's offset moves from 7 down
  // to 5, since offsets count from 1 into the ordinates that remain.
  struct Case {
    const char* what;
    const char* value;  // null: a NULL object
    bool layer_z, layer_m;
    // The same etype-0 value is read with release 17 and with 12, and both must give the same
    // record.
    int32_t release;
    int rc;
    int32_t gtype, srid;
    std::vector<int32_t> elements;
    std::vector<double> ordinates;
    double point[3];
  } cases[] = {
      {"a NULL object", nullptr, false, false, 17, kSdoValueNull, 0, 0, {}, {}, {}},
      {"a point in SDO_POINT, its NULL z 0", "2001, NULL, MDSYS.SDO_POINT_TYPE(3, 4, NULL), NULL, NULL", true,
       false, 17, 0, 2001, 0, {1, 1, 1}, {}, {3, 4, 0}},
      {"a point in SDO_POINT with z", "3001, 8307, MDSYS.SDO_POINT_TYPE(3, 4, 5), NULL, NULL", true, false, 17, 0,
       3001, 8307, {1, 1, 1}, {}, {3, 4, 5}},
      {"the empty-point value",
       "2001, NULL, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 0, 998, 1, 1, 1), MDSYS.SDO_ORDINATE_ARRAY(1, 1)", false,
       false, 17, kSdoValueEmpty, 0, 0, {}, {}, {}},
      {"neither point nor elements", "2002, NULL, NULL, NULL, NULL", false, false, 17, kSdoValueEmpty, 0, 0, {}, {},
       {}},
      {"an empty element info", "2002, NULL, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(), MDSYS.SDO_ORDINATE_ARRAY()", false,
       false, 17, kSdoValueEmpty, 0, 0, {}, {}, {}},
      {"a rectangle with its srid",
       "2003, 8307, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 3), MDSYS.SDO_ORDINATE_ARRAY(0, 0, 2, 1)", false, false,
       17, 0, 2003, 8307, {1, 1003, 3}, {0, 0, 2, 1}, {}},
      {"an etype-0 element goes with its ordinates",
       "2006, NULL, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 2, 1, 5, 0, 99, 7, 2, 1), "
       "MDSYS.SDO_ORDINATE_ARRAY(0, 0, 1, 1, 9, 9, 2, 2, 3, 3)",
       false, false, 17, 0, 2006, 0, {1, 2, 1, 5, 2, 1}, {0, 0, 1, 1, 2, 2, 3, 3}, {}},
      {"element by element before release 13",
       "2006, NULL, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 2, 1, 5, 0, 99, 7, 2, 1), "
       "MDSYS.SDO_ORDINATE_ARRAY(0, 0, 1, 1, 9, 9, 2, 2, 3, 3)",
       false, false, 12, 0, 2006, 0, {1, 2, 1, 5, 2, 1}, {0, 0, 1, 1, 2, 2, 3, 3}, {}},
      {"a NULL x", "2002, NULL, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 2, 1), MDSYS.SDO_ORDINATE_ARRAY(NULL, 0, 1, 1)",
       false, false, 17, QO_INVALID_SHAPE, 2002, 0, {}, {}, {}},
      {"a gtype below 2000", "1002, NULL, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 2, 1), MDSYS.SDO_ORDINATE_ARRAY(0, 0)",
       false, false, 17, QO_GEOMETRY_TYPE_UNKNOWN, 1002, 0, {}, {}, {}},
      {"an element info not whole triplets",
       "2002, NULL, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 2), MDSYS.SDO_ORDINATE_ARRAY(0, 0, 1, 1)", false, false, 17,
       QO_GEOMETRY_TYPE_UNKNOWN, 2002, 0, {}, {}, {}},
      {"an offset past the ordinates",
       "2002, NULL, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(9, 2, 1), MDSYS.SDO_ORDINATE_ARRAY(0, 0, 1, 1)", false, false, 17,
       QO_GEOMETRY_TYPE_UNKNOWN, 2002, 0, {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The define string stands for column 1 as type 108, which is SQLT_NTY, the named object type
    // that the next test passes explicitly.
    script.expect(kSelect);
    script.defines({"1 108/0"});
    script.row({c.value});
    DB_VYA v;
    db_vya_init(&inst, &v);
    v.define_count = 1;
    // The define is given the addresses of these two pointers, so both must outlive the
    // statement's use of them. The fetch makes them point at the object and its NULL indicators.
    SdoGeometryImage* value = nullptr;
    SdoGeometryIndicator* ind = nullptr;
    ASSERT_EQ(db_vya_prepare_stmt(&v, w(kSelect).c_str()), 0);
    ASSERT_EQ(db_sdo_define_column(&inst, &v, 1, reinterpret_cast<void**>(&value), reinterpret_cast<void**>(&ind)), 0);
    // Executing with a count of 1 also fetches the first row; db_vya_fetch is needed only for the
    // rows after it.
    ASSERT_EQ(db_vya_execute(&v, 1), 0);
    Record r(db_sdo_header_new());
    SdoReadOptions o;
    o.layer_z = c.layer_z, o.layer_m = c.layer_m, o.release = c.release;
    // A mismatch here is reported without leaving the test, so the statement and object are still
    // freed and the live count at the end stays meaningful.
    EXPECT_EQ(db_sdo_read_value(&inst, value, ind, o, r.get()), c.rc);
    if (c.rc == 0) {
      EXPECT_EQ(r->gtype, c.gtype);
      EXPECT_EQ(r->srid, c.srid);
      EXPECT_EQ(elements_of(r.get()), c.elements);
      EXPECT_EQ(std::vector<double>(r->ordinates, r->ordinates + r->ordinate_count), c.ordinates);
      // A successful read with no ordinates is a point held in SDO_POINT. Its coordinates are in
      // the point fields, and the element info is the made-up triplet 1, 1, 1. A NULL z reads as 0
      // here, unlike a NULL height among ordinates, which becomes NaN.
      if (c.ordinates.empty()) {
        EXPECT_EQ(r->point_x, c.point[0]);
        EXPECT_EQ(r->point_y, c.point[1]);
        EXPECT_EQ(r->point_z, c.point[2]);
      }
    }
    db_vya_free(&v);
    db_object_free(&inst, value);
  }
  // Also covers the NULL row and the refused values: their objects must be released like the
  // others.
  EXPECT_EQ(script.objects_live(), 0);
}

// NULL heights read as NaN and come out of the reader as they are; a point only in
// SDO_POINT becomes a binary point.
TEST_F(OraSdoObjectTest, ReadValuesBecomeBinaryShapes) {
  OCIType* tdo = geometry_type();
  script.expect(kSelect);
  script.defines({"1 108/0"});
  // With gtype 3002 the six ordinates are two vertices of three numbers, (0, 0, NULL) and (1, 1,
  // 2), so the NULL is the first vertex's height.
  script.row({"3002, NULL, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 2, 1), MDSYS.SDO_ORDINATE_ARRAY(0, 0, NULL, 1, 1, 2)"});
  script.row({"3001, NULL, MDSYS.SDO_POINT_TYPE(7, 8, 9), NULL, NULL"});
  DB_VYA v;
  db_vya_init(&inst, &v);
  v.define_count = 1;
  SdoGeometryImage* value = nullptr;
  SdoGeometryIndicator* ind = nullptr;
  ASSERT_EQ(db_vya_prepare_stmt(&v, w(kSelect).c_str()), 0);
  // Defines the column with a type descriptor the test looked up itself, where the other fetch
  // tests leave that to db_sdo_define_column.
  ASSERT_EQ(db_vya_define_object(&v, 1, tdo, reinterpret_cast<void**>(&value), SQLT_NTY,
                                 reinterpret_cast<void**>(&ind)),
            0);
  ASSERT_EQ(db_vya_execute(&v, 1), 0);
  Record r(db_sdo_header_new());
  SdoReadOptions o;
  o.layer_z = true, o.release = 17;
  ASSERT_EQ(db_sdo_read_value(&inst, value, ind, o, r.get()), 0);
  ReadShape got = read_shape(r.get());
  ASSERT_EQ(got.rc, 0);
  // 10 is the type of a line with heights and 9, further down, that of a point with heights; the
  // write cases build their shapes with the same numbers.
  EXPECT_EQ(got.type, 10);
  ASSERT_EQ(got.shape.z.size(), 2u);
  // NaN compares unequal to itself, so EXPECT_EQ could not check this height.
  EXPECT_TRUE(std::isnan(got.shape.z[0]));
  EXPECT_EQ(got.shape.z[1], 2);
  // The second row arrives through the same value and indicator pointers and is read into the same
  // record. The line's elements and ordinates left there by the first row must not show in the
  // point.
  ASSERT_EQ(db_vya_fetch(&v, 1), 0);
  ASSERT_EQ(db_sdo_read_value(&inst, value, ind, o, r.get()), 0);
  got = read_shape(r.get());
  ASSERT_EQ(got.rc, 0);
  EXPECT_EQ(got.type, 9);
  EXPECT_EQ(got.shape.xy, (std::vector<double>{7, 8}));
  EXPECT_EQ(got.shape.z, (std::vector<double>{9}));
  db_vya_free(&v);
  db_object_free(&inst, value);
}

TEST_F(OraSdoObjectTest, RowObjectsAreFilledFromWrittenRecordsAndBound) {
  SdoWriteOptions z_layer;
  z_layer.layer_has_z = true;
  SdoWriteOptions plain;
  // The bound text shows which form was chosen. A point goes into SDO_POINT when the row has
  // point_mode or direct_dml set, and otherwise into a 1, 1, 1 element with ordinates. A NaN
  // height is bound as NULL. A null shape gets gtype 2000 and a NULL srid even though the row's
  // srid is 8307.
  struct Case {
    const char* what;
    ShapeBinary shape;
    SdoWriteOptions write;
    SdoRowOptions row;
    const char* bound;
  } cases[] = {
      {"a point of a point layer in SDO_POINT", with_z(polyline(9, {}, {3, 4}), {5}), z_layer, row(8307, true, false, true),
       "MDSYS.SDO_GEOMETRY(3001, 8307, MDSYS.SDO_POINT_TYPE(3, 4, 5), NULL, NULL)"},
      {"a point of another layer in its elements", polyline(1, {}, {3, 4}), plain, row(0, false, false, false),
       "MDSYS.SDO_GEOMETRY(2001, NULL, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 1, 1), MDSYS.SDO_ORDINATE_ARRAY(3, 4))"},
      {"a point without registration in SDO_POINT", polyline(1, {}, {3, 4}), plain, direct(row(0, false, false, false)),
       "MDSYS.SDO_GEOMETRY(2001, NULL, MDSYS.SDO_POINT_TYPE(3, 4, NULL), NULL, NULL)"},
      {"a line with a NaN height", with_z(polyline(10, {0}, {0, 0, 1, 1}), {NAN, 2}), z_layer,
       row(8307, true, false, false),
       "MDSYS.SDO_GEOMETRY(3002, 8307, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 2, 1), "
       "MDSYS.SDO_ORDINATE_ARRAY(0, 0, NULL, 1, 1, 2))"},
      {"a null shape", polyline(0, {}, {}), plain, row(8307, false, false, false),
       "MDSYS.SDO_GEOMETRY(2000, NULL, NULL, NULL, NULL)"},
  };
  OCIType* tdo = geometry_type();
  std::u16string text = u"INSERT INTO GIS.ROADS (shape) VALUES (";
  // The two layers differ only in their low flag, 0x2 here and 0x4 below. For the first the call
  // returns true and appends the bind name :sdo1, for the second it returns false.
  QO_LAYER points{};
  points.eflags = 0x8000000 | 0x2;
  EXPECT_TRUE(db_sdo_append_bind_name(&text, &points));
  text += u")";
  // Must stay alive as long as insert, which points into its characters.
  const std::string insert_text = vyr::core::narrow(text);
  const char* insert = insert_text.c_str();
  EXPECT_EQ(insert_text, "INSERT INTO GIS.ROADS (shape) VALUES (:sdo1)");
  QO_LAYER lines{};
  lines.eflags = 0x8000000 | 0x4;
  std::u16string other;
  EXPECT_FALSE(db_sdo_append_bind_name(&other, &lines));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Record written = write_shape(c.shape, c.write);
    ASSERT_TRUE(written);
    void* object = nullptr;
    ASSERT_EQ(db_object_new(&inst, OCI_TYPECODE_OBJECT, tdo, &object), 0);
    // The indicator is obtained from the object rather than allocated, so the object alone is
    // freed at the end of the loop.
    void* ind = nullptr;
    ASSERT_EQ(db_object_get_ind(&inst, object, &ind), 0);
    // Fills the object and its indicator together; the indicator is what makes an attribute come
    // out as NULL in the bound text.
    ASSERT_EQ(db_sqltype_buffer_element2(&inst, written.get(), c.row, static_cast<SdoGeometryImage*>(object),
                                         static_cast<SdoGeometryIndicator*>(ind)),
              0);
    script.expect(insert);
    script.binds({std::string(":sdo1 108/0=") + c.bound});
    script.row_count(1);
    DB_VYA v;
    db_vya_init(&inst, &v);
    v.bind_count = 1;
    ASSERT_EQ(db_vya_prepare_stmt(&v, w(insert).c_str()), 0);
    // Takes the addresses of the object and indicator pointers and no name or position, so the
    // statement has to use the :sdo1 name that db_sdo_append_bind_name produced.
    ASSERT_EQ(db_sqltype_bind_columns2(&inst, &v, &object, &ind), 0);
    EXPECT_EQ(db_vya_execute(&v, 1), 0);
    db_vya_free(&v);
    db_object_free(&inst, object);
  }
  // The NaN height is only logged: its case above still had to return 0 and be inserted.
  EXPECT_NE(log_text().find("db_sqltype_buffer_element2::ELEVATION IS A NaN."), std::string::npos);
  EXPECT_EQ(script.objects_live(), 0);
}

// A value with more element-info numbers or ordinates than its Oracle collection type
// holds fails with -1016, kept as the extended error, whether it is a row's object or a
// window's components; one that just fits is written. (The bounds are lowered from
// Oracle's 1,048,576 so that small values reach them.)
TEST_F(OraSdoObjectTest, AValueOutgrowingItsCollectionTypeIsRefusedByItsOwnCode) {
  // The limits count single numbers, not vertices or triplets. Eight ordinates are four 2D
  // vertices and just fit, ten do not. Six element-info numbers are two triplets, so the nine
  // numbers of three triplets are refused although their eight ordinates would fit.
  script.collection_limit("MDSYS.SDO_ORDINATE_ARRAY", 8);
  script.collection_limit("MDSYS.SDO_ELEM_INFO_ARRAY", 6);
  OCIType* tdo = geometry_type();
  struct Case {
    const char* what;
    std::vector<int32_t> elements;
    std::vector<double> ordinates;
    int rc;
  } cases[] = {
      {"eight ordinates fit", {1, 2, 1}, {0, 0, 1, 1, 2, 2, 3, 3}, 0},
      {"ten do not", {1, 2, 1}, {0, 0, 1, 1, 2, 2, 3, 3, 4, 4}, QO_COLLECTION_TOO_LARGE},
      {"three triplets do not", {1, 2, 1, 3, 2, 1, 5, 2, 1}, {0, 0, 1, 1, 2, 2, 3, 3}, QO_COLLECTION_TOO_LARGE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // More than one triplet means several lines, hence the multi-line gtype 2006 in place of 2002.
    Record r = make_record(c.elements.size() > 3 ? 2006 : 2002, c.elements, c.ordinates);
    // The code is compared for the fitting case too, where it must be 0, so an error kept from an
    // earlier call has to be cleared first.
    vyr_xerr_clear(&inst.common.xerr);
    void* object = nullptr;
    ASSERT_EQ(db_object_new(&inst, OCI_TYPECODE_OBJECT, tdo, &object), 0);
    void* ind = nullptr;
    ASSERT_EQ(db_object_get_ind(&inst, object, &ind), 0);
    EXPECT_EQ(db_sqltype_buffer_element2(&inst, r.get(), row(0, false, false, false),
                                         static_cast<SdoGeometryImage*>(object), static_cast<SdoGeometryIndicator*>(ind)),
              c.rc);
    EXPECT_EQ(inst.common.xerr.code, c.rc);
    // The client's own error number is kept next to the library's code.
    if (c.rc) EXPECT_EQ(inst.common.xerr.dbms_code, 22165);
    db_object_free(&inst, object);

    // Cleared again so that the code checked below can only come from filling the window, not from
    // the row object just refused.
    vyr_xerr_clear(&inst.common.xerr);
    SdoWindowComponents window;
    ASSERT_EQ(db_sdo_window_components_new(&inst, &window), 0);
    EXPECT_EQ(db_sqltype_buffer_element(&inst, r.get(), SdoWindowOptions{}, &window), c.rc);
    EXPECT_EQ(inst.common.xerr.code, c.rc);
    // The components are released whether or not filling them succeeded, and the live count at the
    // end includes them.
    db_sdo_window_components_free(&inst, &window);
  }
  EXPECT_EQ(script.objects_live(), 0);
}

TEST_F(OraSdoObjectTest, AnAttributeBindTakesTheStatementsNextNameAndItsFailureIsKept) {
  // The script builds this object straight from its text, without a fetch or a written record, but
  // the test still has to free it.
  void* object = script.object(kSdoGeometryType, "2001, NULL, MDSYS.SDO_POINT_TYPE(1, 2, NULL), NULL, NULL");
  void* ind = nullptr;
  ASSERT_EQ(db_object_get_ind(&inst, object, &ind), 0);
  const char* update = "UPDATE GIS.ROADS SET shape = :a3 WHERE objectid = 7";
  script.expect(update);
  script.binds({":a3 108/0=MDSYS.SDO_GEOMETRY(2001, NULL, MDSYS.SDO_POINT_TYPE(1, 2, NULL), NULL, NULL)"});
  script.row_count(1);
  DB_VYA v;
  db_vya_init(&inst, &v);
  v.bind_count = 1;
  ASSERT_EQ(db_vya_prepare_stmt(&v, w16(update).c_str()), 0);
  // The number passed in selects the bind name: 3 binds :a3. The call further down passes 4, and
  // as the statement has no :a4 it fails, after the update itself has already run.
  ASSERT_EQ(db_sdo_bind_columns(&inst, &v, 3, &object, &ind), 0);
  EXPECT_EQ(db_vya_execute(&v, 1), 0);
  // A name the statement does not have.
  EXPECT_EQ(db_sdo_bind_columns(&inst, &v, 4, &object, &ind), QO_DB_IO_ERROR);
  EXPECT_NE(log_text().find("db_sdo_bind_columns Bind Error"), std::string::npos) << log_text();
  EXPECT_NE(inst.common.xerr.dbms_code, 0);
  db_vya_free(&v);
  db_object_free(&inst, object);
}

// Rows of one query made shapes: a NULL value flagged, an empty one nil, an unregistered
// layer's srid taken from its first value and another refused; in envelope-only mode the
// corners, the ranges a value does not carry the widest.
TEST_F(OraSdoObjectTest, FetchedRowsBecomeShapesOrTheirCorners) {
  KxCoordRef* ref = nullptr;
  ASSERT_EQ(KxCoordRefCreate(&ref), 0);
  ASSERT_EQ(KxCoordRefSetOriginsUnits(ref, -1000, -1000, 1000, -1000, 1000, -1000, 1000), 0);
  KxShape shape = nullptr;
  ASSERT_EQ(KxShapeCreate(ref, &shape), 0);
  // Four rows for one statement. The order matters, because the srid learned from the third row is
  // what the fourth is checked against.
  script.expect(kSelect);
  script.defines({"1 108/0"});
  script.row({nullptr});
  script.row({"2002, NULL, NULL, NULL, NULL"});
  script.row({"2002, 8307, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 2, 1), MDSYS.SDO_ORDINATE_ARRAY(0, 0, 1, 1)"});
  script.row({"2002, 4326, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 2, 1), MDSYS.SDO_ORDINATE_ARRAY(0, 0, 1, 1)"});
  DB_VYA v;
  db_vya_init(&inst, &v);
  v.define_count = 1;
  SdoGeometryImage* value = nullptr;
  SdoGeometryIndicator* ind = nullptr;
  ASSERT_EQ(db_vya_prepare_stmt(&v, w16(kSelect).c_str()), 0);
  ASSERT_EQ(db_sdo_define_column(&inst, &v, 1, reinterpret_cast<void**>(&value), reinterpret_cast<void**>(&ind)), 0);
  ASSERT_EQ(db_vya_execute(&v, 1), 0);
  Record r(db_sdo_header_new());
  // Capacity and buffer start as 0 and null together and are handed to every later read, those of
  // the envelope cases included. The buffer belongs to the test, which releases it with std::free
  // at the end.
  int32_t capacity = 0;
  uint8_t* buffer = nullptr;
  // -1 means no srid is known yet. The NULL and the empty row leave it so, the third row sets it
  // to 8307, and the fourth, with 4326, is refused and leaves 8307 in place. The options hold a
  // pointer to this variable, so it carries over from row to row.
  int32_t srid = -1;
  SdoFetchOptions o;
  o.release = 17;
  o.unregistered_srid = &srid;
  SdoFetchResult got;
  const struct {
    int rc;
    bool null_value, nil;
    int32_t srid;
  } want[] = {{0, true, false, -1}, {0, false, true, -1}, {0, false, false, 8307}, {QO_COORDREF_MISMATCH, false, false, 8307}};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    // The first row already came with the execute.
    if (i > 0) ASSERT_EQ(db_vya_fetch(&v, 1), 0);
    EXPECT_EQ(db_sdo_copy_fetched_value(&inst, value, ind, o, r.get(), &capacity, &buffer, shape, &got), want[i].rc);
    EXPECT_EQ(got.null_value, want[i].null_value);
    // The shape is looked at only after a successful read of a value that was not NULL; in the
    // other cases the result code and the flag are the answer.
    if (want[i].rc == 0 && !want[i].null_value) EXPECT_EQ(KxShapeIsNil(shape) != 0, want[i].nil);
    EXPECT_EQ(srid, want[i].srid);
  }
  db_vya_free(&v);
  db_object_free(&inst, value);

  // The envelope lists the low x, y, z, m and then the high x, y, z, m. Ordinates 1 to 6 of a 3003
  // value are the corners (1, 2, 3) and (4, 5, 6). When the layer has measures but the value has
  // none, m runs from 0 to 2147483647; when the layer has no measures, both ends are 0. A 4003
  // value carries its own measures, here 7 and 8.
  struct Corner {
    const char* what;
    const char* value;
    bool z, m;
    double envelope[8];
  } corners[] = {
      {"heights", "3003, NULL, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 3), MDSYS.SDO_ORDINATE_ARRAY(1, 2, 3, 4, 5, 6)",
       true, false, {1, 2, 3, 0, 4, 5, 6, 0}},
      {"measures the value lacks", "2003, NULL, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 3), "
       "MDSYS.SDO_ORDINATE_ARRAY(1, 2, 4, 5)", false, true, {1, 2, 0, 0, 4, 5, 0, 2147483647}},
      {"heights and measures of six values", "3003, NULL, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 3), "
       "MDSYS.SDO_ORDINATE_ARRAY(1, 2, 3, 4, 5, 6)", true, true, {1, 2, 3, 0, 4, 5, 6, 2147483647}},
      {"heights and measures of eight", "4003, NULL, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 3), "
       "MDSYS.SDO_ORDINATE_ARRAY(1, 2, 3, 7, 4, 5, 6, 8)", true, true, {1, 2, 3, 7, 4, 5, 6, 8}},
  };
  for (const Corner& c : corners) {
    SCOPED_TRACE(c.what);
    script.expect(kSelect);
    script.defines({"1 108/0"});
    script.row({c.value});
    db_vya_init(&inst, &v);
    v.define_count = 1;
    // Both pointers still refer to the object freed at the end of the previous round, so they are
    // reset before being defined again.
    value = nullptr;
    ind = nullptr;
    ASSERT_EQ(db_vya_prepare_stmt(&v, w16(kSelect).c_str()), 0);
    ASSERT_EQ(db_sdo_define_column(&inst, &v, 1, reinterpret_cast<void**>(&value), reinterpret_cast<void**>(&ind)),
              0);
    ASSERT_EQ(db_vya_execute(&v, 1), 0);
    SdoFetchOptions e;
    e.release = 17;
    e.layer_z = c.z, e.layer_m = c.m;
    // The answer is read from got.envelope; the shape is passed along but not examined in this
    // mode.
    e.envelope_only = true;
    ASSERT_EQ(db_sdo_copy_fetched_value(&inst, value, ind, e, r.get(), &capacity, &buffer, shape, &got), 0);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(got.envelope[k], c.envelope[k]) << k;
    db_vya_free(&v);
    db_object_free(&inst, value);
  }
  std::free(buffer);
  KxShapeFree(shape);
  KxCoordRefFree(ref);
}

TEST_F(OraSdoObjectTest, FilterWindowsAreBoundAsTheirComponents) {
  const char* query =
      "SELECT objectid FROM GIS.ROADS WHERE MDSYS.SDO_FILTER(shape, "
      "MDSYS.SDO_GEOMETRY(:gtype1,:srid1,NULL,:elem_info1,:ordinates1), 'querytype=window') = 'TRUE'";
  SdoWriteOptions plain;
  plain.window_mode = true;
  // Copied after window_mode is set, so the 4D options are window options as well.
  SdoWriteOptions four = plain;
  four.layer_has_z = four.layer_has_m = true;
  four.index_dims_check = true;
  four.index_dims = 3;
  // These heights supply the z of a window that has none: its corners (1, 2) and (3, 4) are bound
  // as (1, 2, -5) and (3, 4, 50).
  four.window_z[0] = -5, four.window_z[1] = 50;
  // The plane window's ring is given clockwise and bound counter-clockwise, as (1, 2), (3, 2), (3,
  // 4), (1, 4), (1, 2). The 4D one is bound as a rectangle of two corners with gtype 3003: heights
  // stay, measures are left out to match the index's 3 dimensions. A srid of 0 is bound as NULL.
  // For an empty window all four binds are NULL, the srid too, although 8307 was given.
  struct Case {
    const char* what;
    ShapeBinary shape;
    SdoWriteOptions write;
    SdoWindowOptions window;
    std::vector<std::string> binds;
  } cases[] = {
      {"a plane window", polyline(5, {0}, {1, 2, 1, 4, 3, 4, 3, 2, 1, 2}), plain, {8307, false, false, 17, true, -1},
       {":gtype1 3/4=2003", ":srid1 3/4=8307", ":elem_info1 108/0=MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 1)",
        ":ordinates1 108/0=MDSYS.SDO_ORDINATE_ARRAY(1, 2, 3, 2, 3, 4, 1, 4, 1, 2)"}},
      {"a 4D window over a 3D index keeps its heights", with_z(polyline(5, {0}, {1, 2, 1, 4, 3, 4, 3, 2, 1, 2}), {}),
       four, {0, true, true, 17, true, 1},
       {":gtype1 3/4=3003", ":srid1 3/4=<null>", ":elem_info1 108/0=MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 3)",
        ":ordinates1 108/0=MDSYS.SDO_ORDINATE_ARRAY(1, 2, -5, 3, 4, 50)"}},
      {"an empty window", polyline(0, {}, {}), plain, {8307, false, false, 17, true, -1},
       {":gtype1 3/4=<null>", ":srid1 3/4=<null>", ":elem_info1 108/0=<null>", ":ordinates1 108/0=<null>"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SdoWindowResult result;
    Record window = write_shape(c.shape, c.write, &result);
    ASSERT_TRUE(window);
    SdoWindowComponents w;
    ASSERT_EQ(db_sdo_window_components_new(&inst, &w), 0);
    SdoWindowOptions o = c.window;
    // The dimension count is known only once the window is written, so the writer's result is
    // carried over into the options for filling the components.
    o.window_dims = result.dims;
    ASSERT_EQ(db_sqltype_buffer_element(&inst, window.get(), o, &w), 0);
    script.expect(query);
    // The script takes the binds of one execution as a single line, so the four are joined with
    // semicolons in statement order.
    std::string line;
    for (const std::string& b : c.binds) line += (line.empty() ? "" : "; ") + b;
    script.binds({line});
    // The result column is described but no row is queued, so the execute below ends with 1403,
    // Oracle's "no data found". That is the expected outcome here, and it shows that the binds
    // were accepted.
    script.column("OBJECTID", SQLT_NUM, 22, 10, 0);
    DB_VYA v;
    db_vya_init(&inst, &v);
    v.bind_count = 4;
    v.define_count = 1;
    ASSERT_EQ(db_vya_prepare_stmt(&v, w16(query).c_str()), 0);
    // The binds refer to the components in w, which is why w is freed only after the statement.
    ASSERT_EQ(db_sdo_bind_ql_filter_columns(&inst, &v, &w), 0);
    int32_t id = 0;
    int16_t id_ind = 0;
    ASSERT_EQ(db_vya_define_by_pos(&v, 1, &id, sizeof id, SQLT_INT, &id_ind, nullptr, nullptr), 0);
    EXPECT_EQ(db_vya_execute(&v, 1), 1403);
    db_vya_free(&v);
    db_sdo_window_components_free(&inst, &w);
  }
  EXPECT_EQ(script.objects_live(), 0);
  // Mismatches that the script recorded on its side would appear here even if every call returned
  // the expected code.
  EXPECT_EQ(script.faults(), "");
}

}  // namespace
