// The scripted Oracle client's object model: collections defined from a row and bound
// from the program, their elements laid out as OCI lays them out, NUMBER conversions and
// type look-ups, and the faults a misuse leaves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "vyr/core/wstring.h"
#include "vyr/oci/oci.h"
#include "vyr/oci/scripted.h"

namespace {

using vyr::oci::ScriptedOci;

// MDSYS.SDO_DIM_ELEMENT as a program declares it.
struct DimElement {
  OCIString* name;
  OCINumber lower, upper, tolerance;
};
struct DimElementInd {
  OCIInd self, name, lower, upper, tolerance;
};

// MDSYS.SDO_GEOMETRY as a program declares it, and its indicator structure.
struct PointObject {
  OCINumber x, y, z;
};
struct GeometryObject {
  OCINumber gtype, srid;
  PointObject point;
  OCIArray* elem_info;
  OCIArray* ordinates;
};
struct GeometryInd {
  OCIInd self, gtype, srid, point, x, y, z, elem_info, ordinates;
};

class ScriptedObjectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    script.discard();
    ASSERT_EQ(OCIEnvNlsCreate(&env, OCI_THREADED | OCI_OBJECT, nullptr, nullptr, nullptr, nullptr, 0, nullptr,
                              OCI_UTF16ID, OCI_UTF16ID),
              OCI_SUCCESS);
    alloc(&err, OCI_HTYPE_ERROR);
    alloc(&srv, OCI_HTYPE_SERVER);
    alloc(&svc, OCI_HTYPE_SVCCTX);
    alloc(&stmt, OCI_HTYPE_STMT);
    alloc(&ses, OCI_HTYPE_SESSION);
    const std::u16string d = u"svc", u = u"vyr", p = u"secret";
    ASSERT_EQ(OCIServerAttach(srv, err, reinterpret_cast<const OraText*>(d.data()), sb4(d.size() * 2), 0),
              OCI_SUCCESS);
    OCIAttrSet(svc, OCI_HTYPE_SVCCTX, srv, 0, OCI_ATTR_SERVER, err);
    OCIAttrSet(ses, OCI_HTYPE_SESSION, const_cast<char16_t*>(u.data()), ub4(u.size() * 2), OCI_ATTR_USERNAME, err);
    OCIAttrSet(ses, OCI_HTYPE_SESSION, const_cast<char16_t*>(p.data()), ub4(p.size() * 2), OCI_ATTR_PASSWORD, err);
    ASSERT_EQ(OCISessionBegin(svc, err, ses, OCI_CRED_RDBMS, OCI_DEFAULT), OCI_SUCCESS);
    OCIAttrSet(svc, OCI_HTYPE_SVCCTX, ses, 0, OCI_ATTR_SESSION, err);
    live_at_start = script.objects_live();
  }
  void TearDown() override {
    OCISessionEnd(svc, err, ses, OCI_DEFAULT);
    OCIServerDetach(srv, err, OCI_DEFAULT);
    OCIHandleFree(stmt, OCI_HTYPE_STMT);
    OCIHandleFree(ses, OCI_HTYPE_SESSION);
    OCIHandleFree(svc, OCI_HTYPE_SVCCTX);
    OCIHandleFree(srv, OCI_HTYPE_SERVER);
    OCIHandleFree(err, OCI_HTYPE_ERROR);
    OCIHandleFree(env, OCI_HTYPE_ENV);
    script.reset();
  }
  template <class H>
  void alloc(H** h, ub4 type) {
    ASSERT_EQ(OCIHandleAlloc(env, reinterpret_cast<void**>(h), type, 0, nullptr), OCI_SUCCESS);
  }
  sword prepare(const char* sql) {
    const std::u16string t = vyr::core::widen(sql);
    return OCIStmtPrepare(stmt, err, reinterpret_cast<const OraText*>(t.data()), ub4(t.size() * 2), OCI_NTV_SYNTAX,
                          OCI_DEFAULT);
  }
  OCIType* type(const char* schema, const char* name) {
    const std::u16string s = vyr::core::widen(schema), n = vyr::core::widen(name);
    OCIType* tdo = nullptr;
    last = OCITypeByName(env, err, svc, reinterpret_cast<const OraText*>(s.data()), ub4(s.size() * 2),
                         reinterpret_cast<const OraText*>(n.data()), ub4(n.size() * 2), nullptr, 0,
                         OCI_DURATION_SESSION, OCI_TYPEGET_HEADER, &tdo);
    return tdo;
  }
  int error_code() {
    sb4 code = 0;
    OraText buf[512];
    OCIErrorGet(err, 1, nullptr, &code, buf, sizeof buf, OCI_HTYPE_ERROR);
    return code;
  }
  double real(const OCINumber& n) {
    double d = -1;
    EXPECT_EQ(OCINumberToReal(err, &n, sizeof d, &d), OCI_SUCCESS);
    return d;
  }
  std::string text(const OCIString* s) {
    const auto* p = reinterpret_cast<const char16_t*>(OCIStringPtr(env, s));
    return vyr::core::narrow(std::u16string(p, OCIStringSize(env, s) / 2));
  }

  ScriptedOci script;
  OCIEnv* env = nullptr;
  OCIError* err = nullptr;
  OCIServer* srv = nullptr;
  OCISvcCtx* svc = nullptr;
  OCIStmt* stmt = nullptr;
  OCISession* ses = nullptr;
  sword last = 0;
  int live_at_start = 0;
};

// A DIMINFO column read into a collection the program made: each element a structure of
// its four attributes with their indicators; a NULL row a NULL collection; freeing it
// leaves nothing behind.
TEST_F(ScriptedObjectsTest, DefinedCollectionHoldsTheRowsElementsAsStructures) {
  script.expect("SELECT diminfo FROM user_sdo_geom_metadata");
  script.column("DIMINFO", SQLT_NTY, 40);
  script.column_object("SDO_DIM_ARRAY", "MDSYS");
  script.row({"MDSYS.SDO_DIM_ELEMENT('X', -180, 180, .005), MDSYS.SDO_DIM_ELEMENT('Y''s', -90, NULL, 5e-1)"});
  script.row({nullptr});
  OCIType* tdo = type("MDSYS", "SDO_DIM_ARRAY");
  ASSERT_EQ(last, OCI_SUCCESS);
  EXPECT_EQ(tdo, script.type("MDSYS.SDO_DIM_ARRAY"));
  void* dims = nullptr;
  ASSERT_EQ(OCIObjectNew(env, err, svc, OCI_TYPECODE_VARRAY, tdo, nullptr, OCI_DURATION_SESSION, 1, &dims),
            OCI_SUCCESS);
  EXPECT_EQ(script.objects_live(), live_at_start + 1);
  void* dims_made = dims;
  void* ind = nullptr;
  ASSERT_EQ(prepare("SELECT diminfo FROM user_sdo_geom_metadata"), OCI_SUCCESS);
  OCIDefine* d = nullptr;
  ASSERT_EQ(OCIDefineByPos(stmt, &d, err, 1, nullptr, 0, SQLT_NTY, nullptr, nullptr, nullptr, OCI_DEFAULT),
            OCI_SUCCESS);
  ASSERT_EQ(OCIDefineObject(d, err, tdo, &dims, nullptr, &ind, nullptr), OCI_SUCCESS);
  ASSERT_EQ(OCIStmtExecute(svc, stmt, err, 1, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS);
  EXPECT_EQ(dims, dims_made);  // the program's collection, filled
  EXPECT_EQ(*static_cast<OCIInd*>(ind), OCI_IND_NOTNULL);
  sb4 size = 0;
  ASSERT_EQ(OCICollSize(env, err, static_cast<OCIColl*>(dims), &size), OCI_SUCCESS);
  ASSERT_EQ(size, 2);
  struct Want {
    const char* name;
    double lower, upper, tolerance;
    bool upper_null;
  } want[] = {{"X", -180, 180, 0.005, false}, {"Y's", -90, 0, 0.5, true}};
  for (sb4 i = 0; i < 2; ++i) {
    boolean exists = 0;
    void* elem = nullptr;
    void* elemind = nullptr;
    ASSERT_EQ(OCICollGetElem(env, err, static_cast<OCIColl*>(dims), i, &exists, &elem, &elemind), OCI_SUCCESS);
    ASSERT_TRUE(exists);
    const auto* e = static_cast<const DimElement*>(elem);
    const auto* ei = static_cast<const DimElementInd*>(elemind);
    EXPECT_EQ(ei->self, OCI_IND_NOTNULL);
    EXPECT_EQ(text(e->name), want[i].name);
    EXPECT_EQ(real(e->lower), want[i].lower);
    EXPECT_EQ(ei->upper, want[i].upper_null ? OCI_IND_NULL : OCI_IND_NOTNULL);
    if (!want[i].upper_null) {
      EXPECT_EQ(real(e->upper), want[i].upper);
    }
    EXPECT_EQ(real(e->tolerance), want[i].tolerance);
  }
  boolean exists = 1;
  void* elem = nullptr;
  EXPECT_EQ(OCICollGetElem(env, err, static_cast<OCIColl*>(dims), 2, &exists, &elem, nullptr), OCI_SUCCESS);
  EXPECT_FALSE(exists);
  EXPECT_EQ(script.object_value(dims),
            "MDSYS.SDO_DIM_ARRAY(MDSYS.SDO_DIM_ELEMENT('X', -180, 180, 0.005), "
            "MDSYS.SDO_DIM_ELEMENT('Y''s', -90, NULL, 0.5))");

  ASSERT_EQ(OCIStmtFetch(stmt, err, 1, OCI_FETCH_NEXT, OCI_DEFAULT), OCI_SUCCESS);
  EXPECT_EQ(*static_cast<OCIInd*>(ind), OCI_IND_NULL);
  EXPECT_EQ(script.object_value(dims), "<null>");
  EXPECT_EQ(OCIObjectFree(env, err, dims, OCI_OBJECTFREE_FORCE), OCI_SUCCESS);
  EXPECT_EQ(script.objects_live(), live_at_start);
}

// A number array built by the program and bound: integers, a double and a NULL element as
// the bind shows them; trimming by its size empties it.
TEST_F(ScriptedObjectsTest, BoundCollectionShowsTheElementsAppended) {
  OCIType* tdo = type("MDSYS", "SDO_ORDINATE_ARRAY");
  void* ords = nullptr;
  ASSERT_EQ(OCIObjectNew(env, err, svc, OCI_TYPECODE_VARRAY, tdo, nullptr, OCI_DURATION_SESSION, 1, &ords),
            OCI_SUCCESS);
  OCINumber n;
  const int32_t one = 1;
  const int64_t big = int64_t(1) << 40;
  const double half = 2.5;
  ASSERT_EQ(OCINumberFromInt(err, &one, sizeof one, OCI_NUMBER_SIGNED, &n), OCI_SUCCESS);
  ASSERT_EQ(OCICollAppend(env, err, &n, nullptr, static_cast<OCIColl*>(ords)), OCI_SUCCESS);
  ASSERT_EQ(OCINumberFromInt(err, &big, sizeof big, OCI_NUMBER_SIGNED, &n), OCI_SUCCESS);
  ASSERT_EQ(OCICollAppend(env, err, &n, nullptr, static_cast<OCIColl*>(ords)), OCI_SUCCESS);
  OCINumberSetZero(err, &n);
  ASSERT_EQ(OCINumberFromReal(err, &half, sizeof half, &n), OCI_SUCCESS);
  ASSERT_EQ(OCICollAppend(env, err, &n, nullptr, static_cast<OCIColl*>(ords)), OCI_SUCCESS);
  const OCIInd null_ind = OCI_IND_NULL;
  ASSERT_EQ(OCICollAppend(env, err, &n, &null_ind, static_cast<OCIColl*>(ords)), OCI_SUCCESS);

  script.expect("UPDATE t SET o = :o");
  script.binds({":o 108/0=MDSYS.SDO_ORDINATE_ARRAY(1, 1099511627776, 2.5, NULL)"});
  script.row_count(1);
  ASSERT_EQ(prepare("UPDATE t SET o = :o"), OCI_SUCCESS);
  OCIBind* b = nullptr;
  const std::u16string name = u":o";
  OCIBindByName(stmt, &b, err, reinterpret_cast<const OraText*>(name.data()), 4, nullptr, 0, SQLT_NTY, nullptr,
                nullptr, nullptr, 0, nullptr, OCI_DEFAULT);
  ASSERT_EQ(OCIBindObject(b, err, tdo, &ords, nullptr, nullptr, nullptr), OCI_SUCCESS);
  EXPECT_EQ(OCIStmtExecute(svc, stmt, err, 1, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS);

  sb4 size = 0;
  OCICollSize(env, err, static_cast<OCIColl*>(ords), &size);
  EXPECT_EQ(OCICollTrim(env, err, size + 1, static_cast<OCIColl*>(ords)), OCI_ERROR);
  EXPECT_EQ(error_code(), 22167);
  EXPECT_EQ(OCICollTrim(env, err, size, static_cast<OCIColl*>(ords)), OCI_SUCCESS);
  EXPECT_EQ(script.object_value(ords), "MDSYS.SDO_ORDINATE_ARRAY()");

  // The VARRAY's bound (lowered here): the append past it fails as Oracle's does and
  // leaves the array as it was; discard() gives the type its own bound again.
  script.collection_limit("MDSYS.SDO_ORDINATE_ARRAY", 2);
  ASSERT_EQ(OCICollAppend(env, err, &n, nullptr, static_cast<OCIColl*>(ords)), OCI_SUCCESS);
  ASSERT_EQ(OCICollAppend(env, err, &n, nullptr, static_cast<OCIColl*>(ords)), OCI_SUCCESS);
  EXPECT_EQ(OCICollAppend(env, err, &n, nullptr, static_cast<OCIColl*>(ords)), OCI_ERROR);
  EXPECT_EQ(error_code(), 22165);
  EXPECT_EQ(script.object_value(ords), "MDSYS.SDO_ORDINATE_ARRAY(2.5, 2.5)");
  script.discard();
  EXPECT_EQ(OCICollAppend(env, err, &n, nullptr, static_cast<OCIColl*>(ords)), OCI_SUCCESS);
  EXPECT_EQ(OCIObjectFree(env, err, ords, OCI_OBJECTFREE_FORCE), OCI_SUCCESS);
}

// NUMBER conversions both ways: exact 64-bit integers, the fraction cut off, a value too
// large for the integer asked ORA-22053, a NUMBER never set ORA-22060 and a fault.
TEST_F(ScriptedObjectsTest, NumberConversions) {
  struct Case {
    const char* what;
    double from_real;        // used when from_int is not set
    bool from_int;
    int64_t int_value;
    ub4 to_length;
    sword status;
    int code;
    int64_t want;
  } cases[] = {
      {"a 64-bit integer kept exactly", 0, true, INT64_MAX, 8, OCI_SUCCESS, 0, INT64_MAX},
      {"a negative integer into 4 bytes", 0, true, -7, 4, OCI_SUCCESS, 0, -7},
      {"2^31 does not fit 4 bytes", 0, true, int64_t(1) << 31, 4, OCI_ERROR, 22053, 0},
      {"the fraction cut off", -2.75, false, 0, 4, OCI_SUCCESS, 0, -2},
      {"a real too large for 8 bytes", 1e19, false, 0, 8, OCI_ERROR, 22053, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OCINumber n;
    if (c.from_int) ASSERT_EQ(OCINumberFromInt(err, &c.int_value, 8, OCI_NUMBER_SIGNED, &n), OCI_SUCCESS);
    else ASSERT_EQ(OCINumberFromReal(err, &c.from_real, 8, &n), OCI_SUCCESS);
    int64_t out8 = 0;
    int32_t out4 = 0;
    void* out = c.to_length == 8 ? static_cast<void*>(&out8) : static_cast<void*>(&out4);
    EXPECT_EQ(OCINumberToInt(err, &n, c.to_length, OCI_NUMBER_SIGNED, out), c.status);
    if (c.status == OCI_SUCCESS) {
      EXPECT_EQ(c.to_length == 8 ? out8 : out4, c.want);
    } else {
      EXPECT_EQ(error_code(), c.code);
    }
  }
  OCINumber unset;
  std::memset(&unset, 0, sizeof unset);
  double d = 0;
  EXPECT_EQ(OCINumberToReal(err, &unset, sizeof d, &d), OCI_ERROR);
  EXPECT_EQ(error_code(), 22060);
  script.discard({"OCINumberToReal of a NUMBER never set"});
}

// A type looked up by schema and name is the script's descriptor of "SCHEMA.NAME"; the
// failure a test names comes once; a lost session answers its error.
TEST_F(ScriptedObjectsTest, TypeLookUp) {
  EXPECT_EQ(type("MDSYS", "SDO_DIM_ARRAY"), script.type("MDSYS.SDO_DIM_ARRAY"));
  script.type_fails_next("MDSYS.SDO_DIM_ARRAY", 4043, "object MDSYS.SDO_DIM_ARRAY does not exist");
  EXPECT_EQ(type("MDSYS", "SDO_DIM_ARRAY"), nullptr);
  EXPECT_EQ(last, OCI_ERROR);
  EXPECT_EQ(error_code(), 4043);
  EXPECT_NE(type("MDSYS", "SDO_DIM_ARRAY"), nullptr);
  script.lose_session(script.last_session(), 3113, "end-of-file on communication channel");
  EXPECT_EQ(type("MDSYS", "SDO_DIM_ARRAY"), nullptr);
  EXPECT_EQ(error_code(), 3113);
}

// A row value that is no list of the element type's values is the script's fault.
TEST_F(ScriptedObjectsTest, MalformedCollectionValuesAreFaults) {
  struct Case {
    const char* value;
    const char* fault;
  } cases[] = {
      {"MDSYS.SDO_DIM_ELEMENT('X', 1, 2)", "MDSYS.SDO_DIM_ELEMENT has 4 attributes"},
      {"MDSYS.SDO_DIM_ELEMENT('X, 1, 2, 3)", "a text without its closing quote"},
      {"MDSYS.SDO_DIM_ELEMENT(X, 1, 2, 3)", "a quoted text expected"},
      {"MDSYS.SDO_DIM_ELEMENT('X', a, 2, 3)", "\"a\" is no number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    void* dims = script.object("MDSYS.SDO_DIM_ARRAY", c.value);
    script.discard({c.fault});
    OCIObjectFree(env, err, dims, OCI_OBJECTFREE_FORCE);
  }
}

}  // namespace

namespace {

// XML DB contexts: counted until freed, the duration a parameter names kept, none made on
// a lost session; freeing one twice is a fault.
TEST_F(ScriptedObjectsTest, XmlContexts) {
  const int live = script.xml_contexts_live();
  xmlctx* plain = OCIXmlDbInitXmlCtx(env, svc, err, nullptr, 0);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(script.last_xml_duration(), 0);
  OCIDuration duration = OCI_DURATION_SESSION;
  ocixmldbparam param{XCTXINIT_OCIDUR, &duration};
  xmlctx* timed = OCIXmlDbInitXmlCtx(env, svc, err, &param, 1);
  ASSERT_NE(timed, nullptr);
  EXPECT_EQ(script.last_xml_duration(), int(OCI_DURATION_SESSION));
  EXPECT_EQ(script.xml_contexts_live(), live + 2);
  OCIXmlDbFreeXmlCtx(plain);
  OCIXmlDbFreeXmlCtx(timed);
  EXPECT_EQ(script.xml_contexts_live(), live);
  OCIXmlDbFreeXmlCtx(timed);
  script.discard({"OCIXmlDbFreeXmlCtx of something not an XML context"});
  script.lose_session(script.last_session(), 3113, "end-of-file on communication channel");
  EXPECT_EQ(OCIXmlDbInitXmlCtx(env, svc, err, nullptr, 0), nullptr);
  EXPECT_EQ(error_code(), 3113);
}

}  // namespace

namespace {

// Descriptions by name: the kind asked must be the object's, a name not described is
// ORA-4043, a scripted failure comes once; a description's lists hand out their
// elements from 1.
TEST_F(ScriptedObjectsTest, DescriptionsByName) {
  script.describe_object("GIS.ROADS", OCI_PTYPE_TABLE, 42);
  script.describe_column("NAME", SQLT_CHR, 64);
  OCIDescribe* d = nullptr;
  ASSERT_EQ(OCIHandleAlloc(env, reinterpret_cast<void**>(&d), OCI_HTYPE_DESCRIBE, 0, nullptr), OCI_SUCCESS);
  auto describe = [&](const char16_t* name, ub1 kind) {
    const std::u16string n(name);
    return OCIDescribeAny(svc, err, const_cast<char16_t*>(n.data()), ub4(n.size() * 2), OCI_OTYPE_NAME,
                          OCI_DEFAULT_INFO_LEVEL, kind, d);
  };
  ASSERT_EQ(describe(u"GIS.ROADS", OCI_PTYPE_UNK), OCI_SUCCESS);
  OCIParam* object = nullptr;
  ASSERT_EQ(OCIAttrGet(d, OCI_HTYPE_DESCRIBE, &object, nullptr, OCI_ATTR_PARAM, err), OCI_SUCCESS);
  ub1 kind = 0;
  ub4 id = 0;
  ub2 columns = 0;
  OCIParam* list = nullptr;
  EXPECT_EQ(OCIAttrGet(object, OCI_DTYPE_PARAM, &kind, nullptr, OCI_ATTR_PTYPE, err), OCI_SUCCESS);
  EXPECT_EQ(OCIAttrGet(object, OCI_DTYPE_PARAM, &id, nullptr, OCI_ATTR_OBJID, err), OCI_SUCCESS);
  EXPECT_EQ(OCIAttrGet(object, OCI_DTYPE_PARAM, &columns, nullptr, OCI_ATTR_NUM_COLS, err), OCI_SUCCESS);
  EXPECT_EQ(OCIAttrGet(object, OCI_DTYPE_PARAM, &list, nullptr, OCI_ATTR_LIST_COLUMNS, err), OCI_SUCCESS);
  EXPECT_EQ(kind, OCI_PTYPE_TABLE);
  EXPECT_EQ(id, 42u);
  EXPECT_EQ(columns, 1);
  OCIParam* column = nullptr;
  EXPECT_EQ(OCIParamGet(list, OCI_DTYPE_PARAM, err, reinterpret_cast<void**>(&column), 2), OCI_ERROR);
  EXPECT_EQ(error_code(), 24334);
  ASSERT_EQ(OCIParamGet(list, OCI_DTYPE_PARAM, err, reinterpret_cast<void**>(&column), 1), OCI_SUCCESS);
  ub2 type = 0;
  EXPECT_EQ(OCIAttrGet(column, OCI_DTYPE_PARAM, &type, nullptr, OCI_ATTR_DATA_TYPE, err), OCI_SUCCESS);
  EXPECT_EQ(type, SQLT_CHR);

  EXPECT_EQ(describe(u"GIS.ROADS", OCI_PTYPE_TYPE), OCI_ERROR);  // a table is no type
  EXPECT_EQ(error_code(), 4043);
  EXPECT_EQ(describe(u"GIS.RIVERS", OCI_PTYPE_UNK), OCI_ERROR);
  EXPECT_EQ(error_code(), 4043);
  script.describe_fails_next("GIS.ROADS", 24372, "invalid object for describe");
  EXPECT_EQ(describe(u"GIS.ROADS", OCI_PTYPE_UNK), OCI_ERROR);
  EXPECT_EQ(error_code(), 24372);
  EXPECT_EQ(describe(u"GIS.ROADS", OCI_PTYPE_UNK), OCI_SUCCESS);
  EXPECT_EQ(OCIHandleFree(d, OCI_HTYPE_DESCRIBE), OCI_SUCCESS);
}

// What one case scripted for descriptions and type look-ups goes with discard(): a later
// case of the same program finds no object it did not describe itself, and no failure
// left pending.
TEST_F(ScriptedObjectsTest, DiscardDropsDescriptionsAndPendingFailures) {
  script.describe_object("GIS.ROADS", OCI_PTYPE_TABLE, 42);
  script.describe_column("NAME", SQLT_CHR, 64);
  script.describe_object("GIS.RIVERS", OCI_PTYPE_VIEW, 43);
  script.describe_fails_next("GIS.LAKES", 24372, "invalid object for describe");
  script.type_fails_next("MDSYS.SDO_DIM_ARRAY", 4043, "object MDSYS.SDO_DIM_ARRAY does not exist");
  script.discard();

  OCIDescribe* d = nullptr;
  ASSERT_EQ(OCIHandleAlloc(env, reinterpret_cast<void**>(&d), OCI_HTYPE_DESCRIBE, 0, nullptr), OCI_SUCCESS);
  auto describe = [&](const char16_t* name) {
    const std::u16string n(name);
    return OCIDescribeAny(svc, err, const_cast<char16_t*>(n.data()), ub4(n.size() * 2), OCI_OTYPE_NAME,
                          OCI_DEFAULT_INFO_LEVEL, OCI_PTYPE_UNK, d);
  };
  for (const char16_t* name : {u"GIS.ROADS", u"GIS.RIVERS", u"GIS.LAKES"}) {
    EXPECT_EQ(describe(name), OCI_ERROR);
    EXPECT_EQ(error_code(), 4043);  // not described, and no failure left over
  }
  // describe_column() has no object described last to add to.
  script.describe_column("NAME", SQLT_CHR, 64);
  script.discard({"describe_column before describe_object"});
  // Described again, the object is only what this case gave it.
  script.describe_object("GIS.ROADS", OCI_PTYPE_TABLE, 44);
  ASSERT_EQ(describe(u"GIS.ROADS"), OCI_SUCCESS);
  OCIParam* object = nullptr;
  ub2 columns = 9;
  ASSERT_EQ(OCIAttrGet(d, OCI_HTYPE_DESCRIBE, &object, nullptr, OCI_ATTR_PARAM, err), OCI_SUCCESS);
  EXPECT_EQ(OCIAttrGet(object, OCI_DTYPE_PARAM, &columns, nullptr, OCI_ATTR_NUM_COLS, err), OCI_SUCCESS);
  EXPECT_EQ(columns, 0);
  EXPECT_EQ(OCIHandleFree(d, OCI_HTYPE_DESCRIBE), OCI_SUCCESS);

  EXPECT_NE(type("MDSYS", "SDO_DIM_ARRAY"), nullptr);  // the type failure went too
  EXPECT_EQ(last, OCI_SUCCESS);
}

// Temporary LOBs are counted until freed; freeing one that is not temporary is a fault.
TEST_F(ScriptedObjectsTest, TemporaryLobs) {
  OCILobLocator* lob = nullptr;
  ASSERT_EQ(OCIDescriptorAlloc(env, reinterpret_cast<void**>(&lob), OCI_DTYPE_LOB, 0, nullptr), OCI_SUCCESS);
  const int live = script.temporary_lobs_live();
  ASSERT_EQ(OCILobCreateTemporary(svc, err, lob, 0, SQLCS_IMPLICIT, OCI_TEMP_BLOB, 0, OCI_DURATION_SESSION),
            OCI_SUCCESS);
  boolean temporary = 0;
  EXPECT_EQ(OCILobIsTemporary(env, err, lob, &temporary), OCI_SUCCESS);
  EXPECT_TRUE(temporary);
  EXPECT_EQ(script.temporary_lobs_live(), live + 1);
  EXPECT_EQ(OCILobFreeTemporary(svc, err, lob), OCI_SUCCESS);
  EXPECT_EQ(script.temporary_lobs_live(), live);
  EXPECT_EQ(OCILobFreeTemporary(svc, err, lob), OCI_ERROR);
  script.discard({"OCILobFreeTemporary of a LOB that is not temporary"});
  OCIDescriptorFree(lob, OCI_DTYPE_LOB);
}

}  // namespace

namespace {

// A model's SDO_GEOMETRY column describes as MDSYS's object type, and each row's text is
// the object a define of that type fills: its attributes, or the value as a bind of it
// reads (a model handing back what was bound).
TEST_F(ScriptedObjectsTest, AModelsGeometryColumnIsAnObjectOfItsRowsText) {
  OCIType* tdo = type("MDSYS", "SDO_GEOMETRY");
  script.model(
      [](const std::string& sql, std::vector<std::string>* columns) {
        *columns = {"ID NUMBER(38,0)", "SHAPE SDO_GEOMETRY"};
        return sql == "SELECT id, shape FROM modelled";
      },
      [](vyr::oci::ScriptedCall& c) {
        c.rows.push_back({"7", "2001, 4326, MDSYS.SDO_POINT_TYPE(3, 4, NULL), NULL, NULL"});
        c.rows.push_back({"8", "<null>"});
        c.rows.push_back({"9", "MDSYS.SDO_GEOMETRY(2001, NULL, MDSYS.SDO_POINT_TYPE(30, 31, NULL), NULL, NULL)"});
      });
  const char* sql = "SELECT id, shape FROM modelled";
  ASSERT_EQ(prepare(sql), OCI_SUCCESS);
  ASSERT_EQ(OCIStmtExecute(svc, stmt, err, 0, 0, nullptr, nullptr, OCI_DESCRIBE_ONLY), OCI_SUCCESS);
  OCIParam* p = nullptr;
  ASSERT_EQ(OCIParamGet(stmt, OCI_HTYPE_STMT, err, reinterpret_cast<void**>(&p), 2), OCI_SUCCESS);
  ub2 dtype = 0;
  ASSERT_EQ(OCIAttrGet(p, OCI_DTYPE_PARAM, &dtype, nullptr, OCI_ATTR_DATA_TYPE, err), OCI_SUCCESS);
  EXPECT_EQ(dtype, SQLT_NTY);
  const auto text_attr = [&](ub4 attr) {
    OraText* text = nullptr;
    ub4 length = 0;
    EXPECT_EQ(OCIAttrGet(p, OCI_DTYPE_PARAM, &text, &length, attr, err), OCI_SUCCESS);
    std::u16string wide(reinterpret_cast<const char16_t*>(text), length / 2);
    return std::string(wide.begin(), wide.end());
  };
  EXPECT_EQ(text_attr(OCI_ATTR_TYPE_NAME), "SDO_GEOMETRY");
  EXPECT_EQ(text_attr(OCI_ATTR_SCHEMA_NAME), "MDSYS");
  OCIDefine* d = nullptr;
  ASSERT_EQ(OCIDefineByPos(stmt, &d, err, 2, nullptr, 0, SQLT_NTY, nullptr, nullptr, nullptr, OCI_DEFAULT),
            OCI_SUCCESS);
  GeometryObject* g = nullptr;
  GeometryInd* ind = nullptr;
  ASSERT_EQ(OCIDefineObject(d, err, tdo, reinterpret_cast<void**>(&g), nullptr, reinterpret_cast<void**>(&ind),
                            nullptr),
            OCI_SUCCESS);
  ASSERT_EQ(OCIStmtExecute(svc, stmt, err, 0, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS);
  ASSERT_EQ(OCIStmtFetch(stmt, err, 1, OCI_FETCH_NEXT, OCI_DEFAULT), OCI_SUCCESS);
  ASSERT_TRUE(g && ind);
  EXPECT_EQ(script.object_value(g), "MDSYS.SDO_GEOMETRY(2001, 4326, MDSYS.SDO_POINT_TYPE(3, 4, NULL), NULL, NULL)");
  ASSERT_EQ(OCIStmtFetch(stmt, err, 1, OCI_FETCH_NEXT, OCI_DEFAULT), OCI_SUCCESS);
  EXPECT_EQ(ind->self, OCI_IND_NULL);
  ASSERT_EQ(OCIStmtFetch(stmt, err, 1, OCI_FETCH_NEXT, OCI_DEFAULT), OCI_SUCCESS);
  EXPECT_EQ(ind->self, OCI_IND_NOTNULL);
  EXPECT_EQ(script.object_value(g), "MDSYS.SDO_GEOMETRY(2001, NULL, MDSYS.SDO_POINT_TYPE(30, 31, NULL), NULL, NULL)");
  EXPECT_EQ(OCIStmtFetch(stmt, err, 1, OCI_FETCH_NEXT, OCI_DEFAULT), OCI_NO_DATA);
  EXPECT_EQ(OCIObjectFree(env, err, g, OCI_OBJECTFREE_FORCE), OCI_SUCCESS);
  EXPECT_EQ(script.faults(), "");
}

// A geometry defined from a row is its C structure: numbers and the point in place, the
// collections behind pointers, nine indicators; a NULL row a NULL object. A geometry
// made new and filled by the program binds as the same text.
TEST_F(ScriptedObjectsTest, GeometriesAreLaidOutAsTheirStructures) {
  OCIType* tdo = type("MDSYS", "SDO_GEOMETRY");
  const char* sql = "SELECT shape FROM roads";
  script.expect(sql);
  script.defines({"1 108/0"});
  script.row({"2003, 8307, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 3), MDSYS.SDO_ORDINATE_ARRAY(0, 0, 1.5, 1)"});
  script.row({"2001, NULL, MDSYS.SDO_POINT_TYPE(3, 4, NULL), NULL, NULL"});
  script.row({nullptr});
  ASSERT_EQ(prepare(sql), OCI_SUCCESS);
  OCIDefine* d = nullptr;
  ASSERT_EQ(OCIDefineByPos(stmt, &d, err, 1, nullptr, 0, SQLT_NTY, nullptr, nullptr, nullptr, OCI_DEFAULT),
            OCI_SUCCESS);
  GeometryObject* g = nullptr;
  GeometryInd* ind = nullptr;
  ASSERT_EQ(OCIDefineObject(d, err, tdo, reinterpret_cast<void**>(&g), nullptr, reinterpret_cast<void**>(&ind),
                            nullptr),
            OCI_SUCCESS);
  ASSERT_EQ(OCIStmtExecute(svc, stmt, err, 0, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS);
  ASSERT_EQ(OCIStmtFetch(stmt, err, 1, OCI_FETCH_NEXT, OCI_DEFAULT), OCI_SUCCESS);
  ASSERT_TRUE(g && ind);
  EXPECT_EQ(ind->self, OCI_IND_NOTNULL);
  EXPECT_EQ(real(g->gtype), 2003);
  EXPECT_EQ(real(g->srid), 8307);
  EXPECT_EQ(ind->point, OCI_IND_NULL);
  EXPECT_EQ(ind->elem_info, OCI_IND_NOTNULL);
  sb4 size = 0;
  ASSERT_EQ(OCICollSize(env, err, g->ordinates, &size), OCI_SUCCESS);
  EXPECT_EQ(size, 4);
  boolean exists = 0;
  void* elem = nullptr;
  ASSERT_EQ(OCICollGetElem(env, err, g->ordinates, 2, &exists, &elem, nullptr), OCI_SUCCESS);
  EXPECT_EQ(real(*static_cast<OCINumber*>(elem)), 1.5);

  ASSERT_EQ(OCIStmtFetch(stmt, err, 1, OCI_FETCH_NEXT, OCI_DEFAULT), OCI_SUCCESS);
  EXPECT_EQ(ind->srid, OCI_IND_NULL);
  EXPECT_EQ(ind->point, OCI_IND_NOTNULL);
  EXPECT_EQ(ind->z, OCI_IND_NULL);
  EXPECT_EQ(real(g->point.y), 4);
  EXPECT_EQ(ind->elem_info, OCI_IND_NULL);
  EXPECT_EQ(script.object_value(g), "MDSYS.SDO_GEOMETRY(2001, NULL, MDSYS.SDO_POINT_TYPE(3, 4, NULL), NULL, NULL)");
  ASSERT_EQ(OCIStmtFetch(stmt, err, 1, OCI_FETCH_NEXT, OCI_DEFAULT), OCI_SUCCESS);
  EXPECT_EQ(ind->self, OCI_IND_NULL);
  EXPECT_EQ(script.object_value(g), "<null>");
  EXPECT_EQ(OCIObjectFree(env, err, g, OCI_OBJECTFREE_FORCE), OCI_SUCCESS);
  EXPECT_EQ(script.objects_live(), live_at_start);  // its collections went with it

  // Made new by the program: collections there to append to.
  GeometryObject* mine = nullptr;
  ASSERT_EQ(OCIObjectNew(env, err, svc, OCI_TYPECODE_OBJECT, tdo, nullptr, OCI_DURATION_SESSION, 1,
                         reinterpret_cast<void**>(&mine)),
            OCI_SUCCESS);
  GeometryInd* mine_ind = nullptr;
  ASSERT_EQ(OCIObjectGetInd(env, err, mine, reinterpret_cast<void**>(&mine_ind)), OCI_SUCCESS);
  const int32_t gtype = 2002;
  OCINumberFromInt(err, &gtype, sizeof gtype, OCI_NUMBER_SIGNED, &mine->gtype);
  for (const int32_t v : {1, 2, 1}) {
    OCINumber n;
    OCINumberFromInt(err, &v, sizeof v, OCI_NUMBER_SIGNED, &n);
    ASSERT_EQ(OCICollAppend(env, err, &n, nullptr, mine->elem_info), OCI_SUCCESS);
  }
  for (const double v : {0.0, 0.5, 2.0, 3.0}) {
    OCINumber n;
    OCINumberFromReal(err, &v, sizeof v, &n);
    ASSERT_EQ(OCICollAppend(env, err, &n, nullptr, mine->ordinates), OCI_SUCCESS);
  }
  *mine_ind = {OCI_IND_NOTNULL, OCI_IND_NOTNULL, OCI_IND_NULL, OCI_IND_NULL, OCI_IND_NULL,
               OCI_IND_NULL,    OCI_IND_NULL,    OCI_IND_NOTNULL, OCI_IND_NOTNULL};
  const char* insert = "INSERT INTO roads (shape) VALUES (:sdo1)";
  script.expect(insert);
  script.binds({":sdo1 108/0=MDSYS.SDO_GEOMETRY(2002, NULL, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 2, 1), "
                "MDSYS.SDO_ORDINATE_ARRAY(0, 0.5, 2, 3))"});
  script.row_count(1);
  ASSERT_EQ(prepare(insert), OCI_SUCCESS);
  OCIBind* b = nullptr;
  const std::u16string name = u":sdo1";
  OCIBindByName(stmt, &b, err, reinterpret_cast<const OraText*>(name.data()), 10, nullptr, 0, SQLT_NTY, nullptr,
                nullptr, nullptr, 0, nullptr, OCI_DEFAULT);
  void* bound = mine;
  void* bound_ind = mine_ind;
  ASSERT_EQ(OCIBindObject(b, err, tdo, &bound, nullptr, &bound_ind, nullptr), OCI_SUCCESS);
  EXPECT_EQ(OCIStmtExecute(svc, stmt, err, 1, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS);
  EXPECT_EQ(OCIObjectFree(env, err, mine, OCI_OBJECTFREE_FORCE), OCI_SUCCESS);
  EXPECT_EQ(script.objects_live(), live_at_start);
  // A script's geometry with a malformed value is a fault.
  void* bad = script.object("MDSYS.SDO_GEOMETRY", "2001, NULL");
  OCIObjectFree(env, err, bad, OCI_OBJECTFREE_FORCE);
  script.discard({"MDSYS.SDO_GEOMETRY has 5 attributes"});
}

// VYR.ST_GEOMETRY as a program declares it: thirteen numbers and the points BLOB.
struct StGeometryObject {
  OCINumber n[13];
  OCILobLocator* points;
};
struct StGeometryInd {
  OCIInd self, n[13], points;
};

// An ST_GEOMETRY value's points are a BLOB of the bytes its text gives in hex, read
// alone or in an array read (which a script can fail once); writes are logged; a text
// that is no hex is a fault.
TEST_F(ScriptedObjectsTest, StGeometryPointsAreABlobOfTheTextsBytes) {
  auto* o = static_cast<StGeometryObject*>(
      script.object("VYR.ST_GEOMETRY", "8, 5, 0, 0, 1, 1, NULL, NULL, -1, -1, 1, 4, 300001, '0A00FF'"));
  ASSERT_NE(o, nullptr);
  ASSERT_NE(o->points, nullptr);
  EXPECT_EQ(script.lob_content(o->points), std::string("\x0a\x00\xff", 3));
  char buf[8] = {};
  void* bufs[1] = {buf};
  uint64_t bytes[1] = {0}, chars[1] = {0}, offsets[1] = {1}, lengths[1] = {sizeof buf};
  ub4 n = 1;
  EXPECT_EQ(OCILobArrayRead(svc, err, &n, &o->points, bytes, chars, offsets, bufs, lengths, OCI_ONE_PIECE, nullptr,
                            nullptr, 0, SQLCS_IMPLICIT),
            OCI_SUCCESS);
  EXPECT_EQ(bytes[0], 3u);
  EXPECT_EQ(std::string(buf, 3), std::string("\x0a\x00\xff", 3));
  script.lob_array_read_fails(22275, "invalid LOB locator specified");
  EXPECT_EQ(OCILobArrayRead(svc, err, &n, &o->points, bytes, chars, offsets, bufs, lengths, OCI_ONE_PIECE, nullptr,
                            nullptr, 0, SQLCS_IMPLICIT),
            OCI_ERROR);
  EXPECT_EQ(OCILobArrayRead(svc, err, &n, &o->points, bytes, chars, offsets, bufs, lengths, OCI_ONE_PIECE, nullptr,
                            nullptr, 0, SQLCS_IMPLICIT),
            OCI_SUCCESS);
  ub4 amount = 2;
  EXPECT_EQ(OCILobWrite(svc, err, o->points, &amount, 1, const_cast<char*>("xy"), 2, OCI_ONE_PIECE, nullptr, nullptr,
                        0, SQLCS_IMPLICIT),
            OCI_SUCCESS);
  EXPECT_EQ(script.lob_writes(), std::vector<std::string>{"xy"});
  EXPECT_EQ(script.faults(), "");
  OCIObjectFree(env, err, o, OCI_OBJECTFREE_FORCE);
  void* bad = script.object("VYR.ST_GEOMETRY", "8, 5, 0, 0, 1, 1, NULL, NULL, -1, -1, 1, 4, 300001, '0G'");
  if (bad) OCIObjectFree(env, err, bad, OCI_OBJECTFREE_FORCE);
  script.discard({"\"0G\" is no hex byte"});
}

}  // namespace

namespace {

// XML documents loaded from a buffer in a context: counted until freed, shown by an
// SDO_GEORASTER object that points at one; a text that is no document does not load, a
// source other than a buffer, no context or a double free are faults.
TEST_F(ScriptedObjectsTest, XmlDocumentsOfAnObject) {
  xmlctx* ctx = OCIXmlDbInitXmlCtx(env, svc, err, nullptr, 0);
  ASSERT_NE(ctx, nullptr);
  const std::string text = "<georasterMetadata><objectInfo/></georasterMetadata>";
  xmlerr e = 7;
  xmldocnode* doc = XmlLoadDom(ctx, &e, "buffer", text.c_str(), "buffer_length", text.size(),
                               static_cast<const char*>(nullptr));
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(e, 0u);
  EXPECT_EQ(script.objects_live(), live_at_start + 1);
  EXPECT_EQ(XmlLoadDom(ctx, &e, "buffer", "no document", "buffer_length", size_t(11),
                       static_cast<const char*>(nullptr)),
            nullptr);
  EXPECT_NE(e, 0u);
  OCIType* tdo = type("MDSYS", "SDO_GEORASTER");
  ASSERT_NE(tdo, nullptr);
  // rasterType, the extent, the data table, the raster id, the metadata.
  struct GeoRaster {
    OCINumber raster_type;
    GeometryObject extent;
    OCIString* table;
    OCINumber id;
    xmldocnode* metadata;
  }* g = nullptr;
  ASSERT_EQ(OCIObjectNew(env, err, svc, OCI_TYPECODE_OBJECT, tdo, nullptr, OCI_DURATION_SESSION, 1,
                         reinterpret_cast<void**>(&g)),
            OCI_SUCCESS);
  OCIInd* ind = nullptr;
  ASSERT_EQ(OCIObjectGetInd(env, err, g, reinterpret_cast<void**>(&ind)), OCI_SUCCESS);
  const int32_t type_code = 20001;
  OCINumberFromInt(err, &type_code, sizeof type_code, OCI_NUMBER_SIGNED, &g->raster_type);
  g->metadata = doc;
  for (int i : {0, 1, 13}) ind[i] = OCI_IND_NOTNULL;  // the object, rasterType, metadata
  EXPECT_EQ(script.object_value(g),
            "MDSYS.SDO_GEORASTER(20001, NULL, NULL, NULL, SYS.XMLTYPE(" + text + "))");
  EXPECT_EQ(OCIObjectFree(env, err, g, OCI_OBJECTFREE_FORCE), OCI_SUCCESS);
  XmlFreeDocument(ctx, doc);
  EXPECT_EQ(script.objects_live(), live_at_start);
  EXPECT_EQ(script.faults(), "");
  XmlFreeDocument(ctx, doc);
  EXPECT_EQ(XmlLoadDom(ctx, &e, "file", "/tmp/x.xml", static_cast<const char*>(nullptr)), nullptr);
  EXPECT_EQ(XmlLoadDom(nullptr, &e, "buffer", text.c_str(), "buffer_length", text.size(),
                       static_cast<const char*>(nullptr)),
            nullptr);
  script.discard({"XmlFreeDocument of something not an XML document",
                  "a DOM property the scripted client does not know: file",
                  "XmlLoadDom of something other than a buffer and its length", "XmlLoadDom without an XML context"});
  OCIXmlDbFreeXmlCtx(ctx);
}


// A DOM holds a document's characters: bytes in the encoding the declaration names are
// read as that encoding and saved as UTF-8 without the declaration (or a byte-order
// mark); an encoding the parser does not know loads nothing.
TEST_F(ScriptedObjectsTest, XmlDocumentsKeepTheirCharactersNotTheirDeclaration) {
  xmlctx* ctx = OCIXmlDbInitXmlCtx(env, svc, err, nullptr, 0);
  ASSERT_NE(ctx, nullptr);
  struct Case {
    const char* what;
    std::string bytes, kept;
  } cases[] = {
      {"Latin-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><m>Caf\xE9</m>", "<m>Caf\xC3\xA9</m>"},
      {"single quotes, lower case", "<?xml version='1.0' encoding='iso-8859-1'?><m a='\xC0'/>", "<m a='\xC3\x80'/>"},
      {"UTF-8 with its mark", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?><m>\xC3\xBC</m>",
       "<m>\xC3\xBC</m>"},
      {"no declaration", "<m kind=\"n\">x</m>", "<m kind=\"n\">x</m>"},
  };
  for (const Case& c : cases) {
    xmlerr e = 7;
    xmldocnode* doc = XmlLoadDom(ctx, &e, "buffer", c.bytes.data(), "buffer_length", ub4(c.bytes.size()),
                                 static_cast<const char*>(nullptr));
    ASSERT_NE(doc, nullptr) << c.what;
    EXPECT_EQ(e, 0u) << c.what;
    EXPECT_EQ(script.object_value(doc), "SYS.XMLTYPE(" + c.kept + ")") << c.what;
    const ub4 needed = XmlSaveDom(ctx, &e, doc, "output_encoding", "UTF-8", static_cast<const char*>(nullptr));
    std::string saved(needed, '\0');
    EXPECT_EQ(XmlSaveDom(ctx, &e, doc, "buffer", saved.data(), "buffer_length", needed, "output_encoding", "UTF-8",
                         static_cast<const char*>(nullptr)),
              needed);
    EXPECT_EQ(saved, c.kept) << c.what;
    XmlFreeDocument(ctx, doc);
  }
  const std::string unknown = "<?xml version=\"1.0\" encoding=\"NO-SUCH-SET\"?><m/>";
  xmlerr e = 0;
  EXPECT_EQ(XmlLoadDom(ctx, &e, "buffer", unknown.data(), "buffer_length", ub4(unknown.size()),
                       static_cast<const char*>(nullptr)),
            nullptr);
  EXPECT_NE(e, 0u);
  EXPECT_EQ(script.xml_documents_live(), 0);
  EXPECT_EQ(script.faults(), "");
  OCIXmlDbFreeXmlCtx(ctx);
}

// A define of SYS.XMLTYPE makes a document of the context per row (a model's value given
// as it was bound reads as its text), NULL rows too, each freed through the context.
TEST_F(ScriptedObjectsTest, DefinedXmltypeValuesAreDocumentsOfTheContext) {
  xmlctx* ctx = OCIXmlDbInitXmlCtx(env, svc, err, nullptr, 0);
  ASSERT_NE(ctx, nullptr);
  script.expect("SELECT doc FROM memos");
  script.column("DOC", SQLT_NTY, 2000);
  script.column_object("XMLTYPE", "SYS");
  script.row({"<m>a</m>"});
  script.row({"SYS.XMLTYPE(<m>b</m>)"});
  script.row({nullptr});
  OCIType* tdo = type("SYS", "XMLTYPE");
  ASSERT_EQ(last, OCI_SUCCESS);
  xmldocnode* docs[3] = {};
  void* inds[3] = {};
  ASSERT_EQ(prepare("SELECT doc FROM memos"), OCI_SUCCESS);
  OCIDefine* d = nullptr;
  ASSERT_EQ(OCIDefineByPos(stmt, &d, err, 1, nullptr, 0, SQLT_NTY, nullptr, nullptr, nullptr, OCI_DEFAULT),
            OCI_SUCCESS);
  ASSERT_EQ(OCIDefineObject(d, err, tdo, reinterpret_cast<void**>(docs), nullptr, inds, nullptr), OCI_SUCCESS);
  ASSERT_EQ(OCIStmtExecute(svc, stmt, err, 0, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS);
  EXPECT_EQ(OCIStmtFetch(stmt, err, 3, OCI_FETCH_NEXT, OCI_DEFAULT), OCI_SUCCESS);
  EXPECT_EQ(script.xml_documents_live(), 3);
  const char* want[] = {"<m>a</m>", "<m>b</m>", nullptr};
  for (int r = 0; r < 3; ++r) {
    ASSERT_NE(docs[r], nullptr);
    ASSERT_NE(inds[r], nullptr);
    EXPECT_EQ(*static_cast<OCIInd*>(inds[r]), want[r] ? OCI_IND_NOTNULL : OCI_IND_NULL) << r;
    xmlerr e = 0;
    const ub4 n = XmlSaveDom(ctx, &e, docs[r], static_cast<const char*>(nullptr));
    if (want[r]) {
      EXPECT_EQ(e, 0u) << r;
      std::string text(n, '\0');
      XmlSaveDom(ctx, &e, docs[r], "buffer", text.data(), "buffer_length", n, static_cast<const char*>(nullptr));
      EXPECT_EQ(text, want[r]);
    } else {
      EXPECT_NE(e, 0u) << "a NULL value saves nothing";
    }
    XmlFreeDocument(ctx, docs[r]);
  }
  EXPECT_EQ(script.xml_documents_live(), 0);
  EXPECT_EQ(script.faults(), "");
  OCIXmlDbFreeXmlCtx(ctx);
}

// A fetched SDO_GEORASTER's metadata is a document the row's text makes (quoted, or as a
// bind shows it), readable through the context and freed with its object: the next row
// into the same define replaces it, freeing the object frees it, and a program that frees
// it itself, or a row whose text is no document, leaves a fault.
TEST_F(ScriptedObjectsTest, FetchedGeoRasterMetadataIsADocumentOfItsObject) {
  xmlctx* ctx = OCIXmlDbInitXmlCtx(env, svc, err, nullptr, 0);
  ASSERT_NE(ctx, nullptr);
  OCIType* tdo = type("MDSYS", "SDO_GEORASTER");
  const char* sql = "SELECT img FROM scenes";
  script.expect(sql);
  script.defines({"1 108/0"});
  script.row({"20001, NULL, 'RDT_1', 7, SYS.XMLTYPE('<georasterMetadata><a x=''1''>(b)</a></georasterMetadata>')"});
  script.row({"MDSYS.SDO_GEORASTER(21001, NULL, NULL, 8, SYS.XMLTYPE(<m v=\"2\">)</m>))"});
  script.row({"20001, NULL, NULL, 9, NULL"});
  script.row({nullptr});
  struct GeoRaster {
    OCINumber raster_type;
    GeometryObject extent;
    OCIString* table;
    OCINumber id;
    xmldocnode* metadata;
  }* g = nullptr;
  OCIInd* ind = nullptr;
  ASSERT_EQ(prepare(sql), OCI_SUCCESS);
  OCIDefine* d = nullptr;
  ASSERT_EQ(OCIDefineByPos(stmt, &d, err, 1, nullptr, 0, SQLT_NTY, nullptr, nullptr, nullptr, OCI_DEFAULT),
            OCI_SUCCESS);
  ASSERT_EQ(OCIDefineObject(d, err, tdo, reinterpret_cast<void**>(&g), nullptr, reinterpret_cast<void**>(&ind),
                            nullptr),
            OCI_SUCCESS);
  ASSERT_EQ(OCIStmtExecute(svc, stmt, err, 0, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS);
  auto saved = [&](xmldocnode* doc) {
    xmlerr e = 0;
    const ub4 n = XmlSaveDom(ctx, &e, doc, static_cast<const char*>(nullptr));
    std::string text(n, '\0');
    XmlSaveDom(ctx, &e, doc, "buffer", text.data(), "buffer_length", n, static_cast<const char*>(nullptr));
    return e == 0 ? text : std::string("<error>");
  };
  struct Row {
    double id;
    const char* metadata;  // null: a NULL document
  } rows[] = {{7, "<georasterMetadata><a x='1'>(b)</a></georasterMetadata>"}, {8, "<m v=\"2\">)</m>"}, {9, nullptr}};
  for (const Row& r : rows) {
    ASSERT_EQ(OCIStmtFetch(stmt, err, 1, OCI_FETCH_NEXT, OCI_DEFAULT), OCI_SUCCESS) << r.id;
    ASSERT_TRUE(g && ind);
    EXPECT_EQ(ind[0], OCI_IND_NOTNULL) << r.id;
    EXPECT_EQ(real(g->id), r.id);
    // The object's own indicator, rasterType, nine of the extent, table, id, metadata.
    EXPECT_EQ(ind[13], r.metadata ? OCI_IND_NOTNULL : OCI_IND_NULL) << r.id;
    EXPECT_EQ(script.xml_documents_live(), r.metadata ? 1 : 0) << "the row before's went with it";
    if (r.metadata) EXPECT_EQ(saved(g->metadata), r.metadata);
    if (r.id == 7) EXPECT_EQ(script.object_value(g), "MDSYS.SDO_GEORASTER(20001, NULL, 'RDT_1', 7, SYS.XMLTYPE(" +
                                                         std::string(r.metadata) + "))");
    if (r.id == 8) {
      XmlFreeDocument(ctx, g->metadata);
      EXPECT_EQ(script.xml_documents_live(), 1) << "still its object's";
      script.discard({"XmlFreeDocument of the metadata of a fetched object"});
    }
  }
  ASSERT_EQ(OCIStmtFetch(stmt, err, 1, OCI_FETCH_NEXT, OCI_DEFAULT), OCI_SUCCESS);
  EXPECT_EQ(ind[0], OCI_IND_NULL);
  EXPECT_EQ(OCIObjectFree(env, err, g, OCI_OBJECTFREE_FORCE), OCI_SUCCESS);
  EXPECT_EQ(script.objects_live(), live_at_start);
  EXPECT_EQ(script.faults(), "");

  // The documents of a row go with the object when it is freed.
  const char* one = "SELECT img FROM one_scene";
  script.expect(one);
  script.defines({"1 108/0"});
  script.row({"20001, NULL, NULL, 3, SYS.XMLTYPE('<m/>')"});
  g = nullptr;
  ASSERT_EQ(prepare(one), OCI_SUCCESS);
  ASSERT_EQ(OCIDefineByPos(stmt, &d, err, 1, nullptr, 0, SQLT_NTY, nullptr, nullptr, nullptr, OCI_DEFAULT),
            OCI_SUCCESS);
  ASSERT_EQ(OCIDefineObject(d, err, tdo, reinterpret_cast<void**>(&g), nullptr, reinterpret_cast<void**>(&ind),
                            nullptr),
            OCI_SUCCESS);
  ASSERT_EQ(OCIStmtExecute(svc, stmt, err, 1, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS);
  EXPECT_EQ(script.xml_documents_live(), 1);
  const int freed = script.xml_documents_freed();
  EXPECT_EQ(OCIObjectFree(env, err, g, OCI_OBJECTFREE_FORCE), OCI_SUCCESS);
  EXPECT_EQ(script.xml_documents_live(), 0);
  EXPECT_EQ(script.xml_documents_freed(), freed + 1);

  // Text that is no document is the script's fault.
  const char* bad = "SELECT img FROM bad_scene";
  script.expect(bad);
  script.defines({"1 108/0"});
  script.row({"20001, NULL, NULL, 4, SYS.XMLTYPE('<m>')"});
  g = nullptr;
  ASSERT_EQ(prepare(bad), OCI_SUCCESS);
  ASSERT_EQ(OCIDefineByPos(stmt, &d, err, 1, nullptr, 0, SQLT_NTY, nullptr, nullptr, nullptr, OCI_DEFAULT),
            OCI_SUCCESS);
  ASSERT_EQ(OCIDefineObject(d, err, tdo, reinterpret_cast<void**>(&g), nullptr, reinterpret_cast<void**>(&ind),
                            nullptr),
            OCI_SUCCESS);
  OCIStmtExecute(svc, stmt, err, 1, 0, nullptr, nullptr, OCI_DEFAULT);
  if (g) OCIObjectFree(env, err, g, OCI_OBJECTFREE_FORCE);
  script.discard({"an XML document that is not well-formed: <m> in \"20001, NULL, NULL, 4, SYS.XMLTYPE('<m>')\""});
  EXPECT_EQ(script.xml_documents_live(), 0);
  OCIXmlDbFreeXmlCtx(ctx);
}

}  // namespace
