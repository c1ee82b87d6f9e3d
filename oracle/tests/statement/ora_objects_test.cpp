// Objects, NUMBERs and collections through the connection's handles, plain and through
// the class face: what comes back, and what a failure answers.
#include <cstdlib>
#include <string>

#include "ora_test_instance.h"
#include "statement/ora_catalog_describe.h"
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

namespace ora_objects_test {

// Objects through a class-face statement: a collection column defined into the
// program's collection and bound back, an unsigned 64-bit column, a text of a given
// length.
TEST_F(OraObjectsTest, ClassFaceStatementObjects) {
  script.expect("SELECT ordinates, minimum_id FROM GIS.SHAPES WHERE name = :name");
  script.binds({":name 1/6=abc"});
  script.defines({"1 108/0", "2 68/8"});
  script.row({"1, 2.5, 3", "9007199254740993"});
  script.expect("UPDATE GIS.SHAPES SET ordinates = :ordinates");
  script.binds({":ordinates 108/0=MDSYS.SDO_ORDINATE_ARRAY(1, 2.5, 3)"});
  script.row_count(1);
  int32_t code = 0;
  void* ordinates = nullptr;
  try {
    OraThrowingStatement cursor(&inst, 2, 1);
    OCIType* tdo = cursor.typeDescriptor("MDSYS.SDO_ORDINATE_ARRAY");
    ordinates = cursor.newObject(OCI_TYPECODE_VARRAY, tdo);
    cursor.prepare(u"SELECT ordinates, minimum_id FROM GIS.SHAPES WHERE name = :name");
    VYRWCHAR name[] = u"abcdef";
    cursor.bindTextLen(":name", name, 3);
    void* ind = nullptr;
    uint64_t minimum = 0;
    cursor.defineObject(1, tdo, &ordinates, &ind);
    cursor.defineUnsigned64(2, &minimum);
    cursor.execute();
    EXPECT_EQ(minimum, 9007199254740993u);  // past a double's exact integers
    EXPECT_EQ(cursor.collSize(static_cast<OCIColl*>(ordinates)), 3);
    OraThrowingStatement update(&inst, 0, 1);
    update.prepare(u"UPDATE GIS.SHAPES SET ordinates = :ordinates");
    update.bindObject(":ordinates", tdo, &ordinates);
    update.execute();
    cursor.freeObject(ordinates);
    ordinates = nullptr;
  } catch (const VyrOCIError& e) {
    code = e.code();
  }
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ordinates, nullptr);
}

// A session of the object's own, built and ended through the class face: every handle
// it made is freed again; a refused session begin is thrown with Oracle's code, and its
// print carries the caller's text.
TEST_F(OraObjectsTest, ClassFaceSessionOfItsOwn) {
  const int handles = script.counts().handles;
  const int ends = script.counts().session_ends;
  OraSession s;
  int32_t code = 0, oracle = 0;
  for (bool refused : {false, true}) {
    SCOPED_TRACE(refused);
    if (refused) script.session_fails_next(1, 1017, "invalid username/password; logon denied");
    VyrOCI face(&inst);
    try {
      s.environment = face.createEnvironment(OCI_THREADED);
      s.error = static_cast<OCIError*>(face.allocHandle(OCI_HTYPE_ERROR));
      s.server = static_cast<OCIServer*>(face.allocHandle(OCI_HTYPE_SERVER));
      s.service = static_cast<OCISvcCtx*>(face.allocHandle(OCI_HTYPE_SVCCTX));
      s.session = static_cast<OCISession*>(face.allocHandle(OCI_HTYPE_SESSION));
      face.serverAttach(s.server, s.error, u"orcl");
      face.setAttr(s.service, OCI_HTYPE_SVCCTX, s.server, 0, OCI_ATTR_SERVER);
      std::u16string user = u"GIS";
      face.setAttr(s.session, OCI_HTYPE_SESSION, user.data(), uint32_t(user.size() * 2), OCI_ATTR_USERNAME);
      face.sessionBegin(s.service, s.error, s.session, OCI_CRED_RDBMS);
      face.setAttr(s.service, OCI_HTYPE_SVCCTX, s.session, 0, OCI_ATTR_SESSION);
    } catch (const VyrOCIError& e) {
      code = e.code();
      oracle = e.error().code;
      VyrOCI::printOciErrorText(e, "ClassFaceSessionOfItsOwn()", "session begin");
    }
    face.endSession(&s);
    EXPECT_EQ(s.session, nullptr);
    EXPECT_EQ(script.counts().handles, handles);
  }
  EXPECT_EQ(script.counts().session_ends, ends + 1);  // the refused one never began
  EXPECT_EQ(code, QO_DB_IO_ERROR);
  EXPECT_EQ(oracle, 1017);
  // The log keeps each entry on one line.
  EXPECT_NE(log_text().find("Error: ClassFaceSessionOfItsOwn()        session begin (1017)        ORA-01017: "
                            "invalid username/password"),
            std::string::npos)
      << log_text();
  VyrOCI::printError(&inst, "DB_table_describe_indexes()", "no describe", -51, "the table went");
  EXPECT_NE(log_text().find("Error: DB_table_describe_indexes()        no describe (-51)        the table went"),
            std::string::npos);
}

}  // namespace ora_objects_test

namespace ora_objects_test {

// XML DB contexts on the connection: the session duration the caller's record gets, and
// the class face's one context freed with the object.
TEST_F(OraObjectsTest, XmlContexts) {
  OCIDuration duration = 0;
  xmlctx* ctx = db_xmldb_ctx_init_duration(&inst, &duration);
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(duration, OCI_DURATION_SESSION);
  EXPECT_EQ(script.last_xml_duration(), int(OCI_DURATION_SESSION));
  db_xmldb_ctx_free(ctx);
  {
    VyrOCI face(&inst);
    xmlctx* first = face.initXmlContext();
    EXPECT_EQ(face.initXmlContext(), first);  // made once
    EXPECT_EQ(script.xml_contexts_live(), 1);
  }
  EXPECT_EQ(script.xml_contexts_live(), 0);
}

}  // namespace ora_objects_test

namespace ora_objects_test {

// Schema objects described by name: a table or view with its object id and columns, a
// missing one -37 with ORA-942 kept, a synonym that cannot be described 24372; a type
// that exists or not; a package's subprogram found by kind and name without regard to
// case. Every describe handle is freed again.
TEST_F(OraObjectsTest, SchemaObjectsDescribedByName) {
  const int handles = script.counts().handles;
  script.describe_object("GIS.ROADS", OCI_PTYPE_TABLE, 70001);
  script.describe_column("NAME", SQLT_CHR, 64);
  script.describe_column("SHAPE", SQLT_NTY, 40);
  script.describe_object("GIS.ROADS_V", OCI_PTYPE_VIEW, 70002);
  script.describe_object("MDSYS.SDO_GEOMETRY", OCI_PTYPE_TYPE, 300);
  script.describe_object("VYR.LAYERS_UTIL", OCI_PTYPE_PKG, 500);
  script.describe_subprogram("UPDATE_LAYER_MASK", OCI_PTYPE_PROC);
  script.describe_subprogram("NEXT_LAYER_ID", OCI_PTYPE_FUNC);

  int32_t is_view = -1;
  uint32_t id = 0;
  EXPECT_EQ(db_table_object_exists(&inst, u"GIS", u"ROADS_V", &is_view, &id), 0);
  EXPECT_EQ(is_view, 1);
  EXPECT_EQ(id, 70002u);
  EXPECT_EQ(db_table_object_exists(&inst, u"GIS", u"RIVERS", &is_view, &id), QO_TABLE_NOEXIST);
  EXPECT_EQ(inst.common.xerr.dbms_code, 4043);
  script.describe_fails_next("GIS.ROADS_S", 24372, "invalid object for describe");
  EXPECT_EQ(db_table_object_exists(&inst, u"GIS", u"ROADS_S", &is_view, &id), 24372);

  DB_VYA_COLUMN* columns = nullptr;
  int32_t count = 0;
  ASSERT_EQ(db_describe_table(&inst, u"GIS", u"ROADS", &columns, &count, &is_view, &id), 0);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(is_view, 0);
  EXPECT_EQ(id, 70001u);
  EXPECT_EQ(std::u16string(columns[1].name), u"SHAPE");
  EXPECT_EQ(columns[1].type, SQLT_NTY);
  EXPECT_EQ(columns[0].size, 64);
  std::free(columns);
  EXPECT_NE(db_describe_table(&inst, u"GIS", u"RIVERS", &columns, &count, nullptr, nullptr), 0);
  EXPECT_EQ(columns, nullptr);

  EXPECT_EQ(db_type_exists(&inst, u"MDSYS.SDO_GEOMETRY"), 0);
  EXPECT_EQ(db_type_exists(&inst, u"GIS.ROADS"), QO_TYPE_MISSING);  // a table is no type
  EXPECT_EQ(db_package_has_subprogram(&inst, u"VYR.LAYERS_UTIL", u"update_layer_mask", OCI_PTYPE_PROC), 0);
  EXPECT_EQ(db_package_has_subprogram(&inst, u"VYR.LAYERS_UTIL", u"next_layer_id", OCI_PTYPE_PROC), QO_TYPE_MISSING);
  EXPECT_EQ(db_package_has_subprogram(&inst, u"VYR.NO_SUCH", u"x", OCI_PTYPE_PROC), QO_TYPE_MISSING);
  EXPECT_EQ(script.counts().handles, handles);
}

}  // namespace ora_objects_test
