// Objects, NUMBERs and collections through the connection's handles, plain and through
// the class face: what comes back, and what a failure answers.
#include <string>

#include "ora_test_instance.h"
#include "statement/ora_objects.h"
#include "statement/ora_vyr_oci.h"
#include "vyr/errors.h"
#include "vyr/oci/oci.h"

namespace ora_objects_test {

using namespace vyr::ora;
using vyr::ora::testing::OraInstanceTest;

using OraObjectsTest = OraInstanceTest;

// A type by its qualified name is the client's descriptor; a missing one answers Oracle's
// code with the extended error set, and the class face throws it as -51.
TEST_F(OraObjectsTest, TypeDescriptorsByName) {
  OCIType* tdo = nullptr;
  EXPECT_EQ(db_type_get_tdo(&inst, "MDSYS.SDO_DIM_ARRAY", &tdo), 0);
  EXPECT_EQ(tdo, script.type("MDSYS.SDO_DIM_ARRAY"));
  script.type_fails_next("MDSYS.SDO_DIM_ARRAY", 4043, "object MDSYS.SDO_DIM_ARRAY does not exist");
  EXPECT_EQ(db_type_get_tdo(&inst, "MDSYS.SDO_DIM_ARRAY", &tdo), 4043);
  EXPECT_EQ(tdo, nullptr);
  EXPECT_EQ(inst.common.xerr.code, QO_DB_IO_ERROR);
  EXPECT_EQ(inst.common.xerr.dbms_code, 4043);

  script.type_fails_next("SYS.XMLTYPE", 4043, "object SYS.XMLTYPE does not exist");
  int32_t code = 0, oracle = 0;
  try {
    VyrOCI face(&inst);
    face.typeDescriptor("SYS.XMLTYPE");
  } catch (const VyrOCIError& e) {
    code = e.code();
    oracle = e.error().code;
  }
  EXPECT_EQ(code, QO_DB_IO_ERROR);
  EXPECT_EQ(oracle, 4043);
}

// A number array built from integers and a NULL: its size, its elements and their
// indicators, cleared by its size; an append to something not a collection answers
// Oracle's code, not an OCI status.
TEST_F(OraObjectsTest, NumberCollections) {
  OCIType* tdo = nullptr;
  ASSERT_EQ(db_type_get_tdo(&inst, "MDSYS.SDO_ELEM_INFO_ARRAY", &tdo), 0);
  void* info = nullptr;
  ASSERT_EQ(db_object_new(&inst, OCI_TYPECODE_VARRAY, tdo, &info), OCI_SUCCESS);
  auto* coll = static_cast<OCIColl*>(info);
  const int32_t triplet[] = {1, 1003, 1};
  EXPECT_EQ(db_coll_append_ints(&inst, triplet, 3, coll), 0);
  EXPECT_EQ(db_coll_append_null(&inst, coll), 0);
  EXPECT_EQ(script.object_value(info), "MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 1, NULL)");
  int32_t size = 0;
  EXPECT_EQ(db_coll_size(&inst, coll, &size), OCI_SUCCESS);
  EXPECT_EQ(size, 4);
  struct Want {
    int32_t index, exists, is_null;
    double value;
  } want[] = {{1, 1, 0, 1003}, {3, 1, 1, 0}, {4, 0, 0, 0}};
  for (const Want& x : want) {
    SCOPED_TRACE(x.index);
    int32_t exists = -1, is_null = -1;
    void* elem = nullptr;
    EXPECT_EQ(db_coll_get_elem(&inst, coll, x.index, &exists, &elem, &is_null), OCI_SUCCESS);
    EXPECT_EQ(exists, x.exists);
    EXPECT_EQ(is_null, x.is_null);
    if (x.exists && !x.is_null) {
      double d = 0;
      EXPECT_EQ(db_number_to_double(&inst, static_cast<OCINumber*>(elem), &d), OCI_SUCCESS);
      EXPECT_EQ(d, x.value);
      int32_t i = 0;
      EXPECT_EQ(db_number_to_int(&inst, static_cast<OCINumber*>(elem), 1, &i), OCI_SUCCESS);
      EXPECT_EQ(i, 1003);
    }
  }
  EXPECT_EQ(db_coll_clear(&inst, coll), OCI_SUCCESS);
  EXPECT_EQ(db_coll_size(&inst, coll, &size), OCI_SUCCESS);
  EXPECT_EQ(size, 0);
  OCINumber n;
  db_number_from_double(&inst, 0.5, &n);
  int not_a_collection = 0;
  EXPECT_EQ(db_coll_append(&inst, &n, reinterpret_cast<OCIColl*>(&not_a_collection)), 22275);
  EXPECT_EQ(db_object_free(&inst, info), OCI_SUCCESS);
  EXPECT_EQ(script.objects_live(), 0);
}

// The class face over the same calls: an ordinate array made and read back, and a text
// longer than the caller's buffer thrown as -80, never cut.
TEST_F(OraObjectsTest, ClassFaceObjects) {
  const int32_t values[] = {5, -7};
  int32_t code = 0;
  void* made = nullptr;
  try {
    VyrOCI face(&inst);
    OCIType* tdo = face.typeDescriptor("MDSYS.SDO_ORDINATE_ARRAY");
    made = face.newObject(OCI_TYPECODE_VARRAY, tdo);
    auto* coll = static_cast<OCIColl*>(made);
    face.appendInts(coll, values, 2);
    OCINumber n;
    face.numberFromDouble(&n, 2.25);
    face.collAppend(coll, &n);
    EXPECT_EQ(face.collSize(coll), 3);
    void* elem = nullptr;
    ASSERT_TRUE(face.collGetElem(coll, 1, &elem));
    EXPECT_EQ(face.numberToInt(static_cast<OCINumber*>(elem)), -7);
    ASSERT_TRUE(face.collGetElem(coll, 2, &elem));
    EXPECT_EQ(face.numberToDouble(static_cast<OCINumber*>(elem)), 2.25);
    EXPECT_FALSE(face.collGetElem(coll, 3, &elem));
    face.collClear(coll);
    EXPECT_EQ(face.collSize(coll), 0);
    face.freeObject(made);
    made = nullptr;

    OCIString* s = nullptr;
    const std::u16string text = u"ROADS";
    ASSERT_EQ(OCIStringAssignText(inst.own.environment, inst.own.error,
                                  reinterpret_cast<const OraText*>(text.data()), ub4(text.size() * 2), &s),
              OCI_SUCCESS);
    VYRWCHAR fits[6], short_buf[5];
    face.stringText(s, fits, 6);
    EXPECT_EQ(std::u16string(fits), u"ROADS");
    face.stringText(s, short_buf, 5);
  } catch (const VyrOCIError& e) {
    code = e.code();
  }
  EXPECT_EQ(code, QO_BUFFER_TOO_SMALL);
  EXPECT_EQ(made, nullptr);
  EXPECT_EQ(script.objects_live(), 0);
}

}  // namespace ora_objects_test
