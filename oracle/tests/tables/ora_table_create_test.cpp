// Tables made over the scripted client: the column types per client type and size, the
// keyword's storage and its Spatial and XML clauses, the described-types form and the
// metadata form, and the refusals that run nothing.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "catalog/ora_dbtune.h"
#include "tables/ora_table_create.h"
#include "vyr/backend/tables.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/shape/coordref.h"

namespace vyr::ora {
vyr::common::BackendServices* services();
}

namespace {

using namespace vyr::ora;
using vyr::ora::testing::w;

// One read fetches the rows of the asked keyword together with those of DEFAULTS, so a result can
// hold rows although the keyword itself has none.
const char* kReadTwo =
    "SELECT keyword, parameter_name, UPPER(config_string) FROM VYR.dbtune where keyword = :upper_lyr_keyword  OR "
    "keyword = :default_keyword";

// Builds the script's notation for a character bind: name, type 1, size in bytes, value. A
// character takes two bytes, so K gives "1/2=K" and DEFAULTS gives "1/16=DEFAULTS".
std::string text_bind(const char* name, const std::string& value) {
  return std::string(name) + " 1/" + std::to_string(value.size() * 2) + "=" + value;
}

// Size and digits of 0 mean that the caller states none, and the type's own default applies, such
// as 255 characters for a string or NUMBER(6,2) for a float.
DB_COLUMN_DEF col(const char16_t* name, int32_t type, int32_t size = 0, int32_t digits = 0, int32_t nullable = 1) {
  DB_COLUMN_DEF c{};
  vyr::core::wcopy(c.name, DB_COLUMN_NAME_LEN, name);
  c.type = type;
  c.size = size;
  c.decimal_digits = digits;
  c.nullable = nullable;
  return c;
}

using Rows = std::vector<std::vector<const char*>>;

class OraTableCreateTest : public vyr::ora::testing::OraInstanceTest {
 protected:
  // VYR is the schema the keyword read and the ST_GEOMETRY type are qualified with. GIS is the
  // user the session belongs to.
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.current_user = u"GIS";
    inst.common.backend = vyr::ora::services();
  }
  // The keyword cache belongs to inst and has to go while the instance is still up.
  void TearDown() override {
    vyr::common::db_dbtune_cache_free(&inst);
    OraInstanceTest::TearDown();
  }
  // The keyword's read with its rows; the cache forgets the keyword read before.
  void keyword(const std::string& name, const Rows& rows) {
    vyr::common::db_dbtune_cache_free(&inst);
    script.expect(kReadTwo);
    script.binds({text_bind(":upper_lyr_keyword", name), text_bind(":default_keyword", "DEFAULTS")});
    for (const auto& r : rows) script.row(r);
  }
  // The faults are read before the reset wipes them. The counts start again from zero too, so an
  // executes check covers what ran since the last call of this.
  void next() {
    EXPECT_EQ(script.faults(), "");
    script.reset();
    vyr_xerr_clear(&inst.common.xerr);
  }
};

// One column at a time, no keyword: the type text each client type, size and digits
// give, or the refusal that prepares nothing.
TEST_F(OraTableCreateTest, ColumnTypesBySizeAndDigits) {
  // The sizes sit at the edges of what a type takes. A small integer goes up to 5 digits and is
  // refused at 6; a float takes 7 and is refused at 8; an integer takes 10 but is refused at 4. A
  // plain integer with decimals is refused at size 10 and accepted at 38, where it becomes
  // NUMBER(38,4).
  struct Case {
    DB_COLUMN_DEF c;
    // Copied into inst.generic_string_ddl. When it is 1, a plain string becomes a national one:
    // NVARCHAR2 at 2000 characters, NCLOB at 3000. National string types are written the same way
    // without it.
    int32_t generic;
    // A null text marks a refusal: nothing is scripted, and the executes count has to stay at 0.
    // The XML text shows that its clause quotes the name in upper case, because Oracle stores an
    // unquoted doc as DOC and a quoted name must match that.
    const char* sql;  // or
    int rc;
  } cases[] = {
      {col(u"A", DB_CT_INTEGER), 0, "CREATE TABLE T (A INTEGER NULL) ", 0},
      {col(u"A", DB_CT_INTEGER, 38, 4, 0), 0, "CREATE TABLE T (A NUMBER(38,4) NOT NULL) ", 0},
      {col(u"A", DB_CT_INTEGER, 10), 0, "CREATE TABLE T (A NUMBER(10,0) NULL) ", 0},
      {col(u"A", DB_CT_INTEGER, 4), 0, nullptr, QO_NAME_TOO_LONG},
      {col(u"A", DB_CT_INTEGER, 10, 2), 0, nullptr, QO_NAME_TOO_LONG},
      {col(u"A", DB_CT_SMALLINT), 0, "CREATE TABLE T (A NUMBER(4,0) NULL) ", 0},
      {col(u"A", DB_CT_SMALLINT, 5), 0, "CREATE TABLE T (A NUMBER(5,0) NULL) ", 0},
      {col(u"A", DB_CT_SMALLINT, 6), 0, nullptr, QO_NAME_TOO_LONG},
      {col(u"A", DB_CT_SMALLINT, 3, 1), 0, nullptr, QO_NAME_TOO_LONG},
      {col(u"A", DB_CT_INT64), 0, "CREATE TABLE T (A INTEGER NULL) ", 0},
      {col(u"A", DB_CT_INT64, 19), 0, "CREATE TABLE T (A NUMBER(19,0) NULL) ", 0},
      {col(u"A", DB_CT_INT64, 9), 0, nullptr, QO_NAME_TOO_LONG},
      {col(u"A", DB_CT_FLOAT), 0, "CREATE TABLE T (A NUMBER(6,2) NULL) ", 0},
      {col(u"A", DB_CT_FLOAT, 7, 3), 0, "CREATE TABLE T (A NUMBER(7,3) NULL) ", 0},
      {col(u"A", DB_CT_FLOAT, 8, 3), 0, nullptr, QO_NAME_TOO_LONG},
      {col(u"A", DB_CT_DOUBLE), 0, "CREATE TABLE T (A NUMBER(15,4) NULL) ", 0},
      {col(u"A", DB_CT_DOUBLE, 12), 0, "CREATE TABLE T (A NUMBER(12) NULL) ", 0},
      {col(u"A", DB_CT_DOUBLE, 7, 2), 0, "CREATE TABLE T (A NUMBER(7,2) NULL) ", 0},
      {col(u"A", DB_CT_DOUBLE, 8), 0, nullptr, QO_NAME_TOO_LONG},
      {col(u"A", DB_CT_STRING), 0, "CREATE TABLE T (A VARCHAR2(255) NULL) ", 0},
      {col(u"A", DB_CT_STRING, 40), 0, "CREATE TABLE T (A VARCHAR2(40) NULL) ", 0},
      {col(u"A", DB_CT_STRING, -1), 0, nullptr, QO_NAME_TOO_LONG},
      {col(u"A", DB_CT_STRING), 1, "CREATE TABLE T (A NVARCHAR2(255) NULL) ", 0},
      {col(u"A", DB_CT_STRING, 2000), 1, "CREATE TABLE T (A NVARCHAR2(2000) NULL) ", 0},
      {col(u"A", DB_CT_STRING, 3000), 1, "CREATE TABLE T (A NCLOB NULL) ", 0},
      {col(u"A", DB_CT_STRING, -1), 1, nullptr, QO_NAME_TOO_LONG},
      {col(u"A", DB_CT_NSTRING), 0, "CREATE TABLE T (A NVARCHAR2(255) NULL) ", 0},
      {col(u"A", DB_CT_NSTRING, 30), 0, "CREATE TABLE T (A NVARCHAR2(30) NULL) ", 0},
      {col(u"A", DB_CT_NSTRING, 0, 2), 0, nullptr, QO_NAME_TOO_LONG},
      {col(u"A", DB_CT_BLOB), 0, "CREATE TABLE T (A BLOB NULL) ", 0},
      {col(u"A", DB_CT_DATE, 0, 0, 0), 0, "CREATE TABLE T (A DATE NOT NULL) ", 0},
      {col(u"A", DB_CT_UUID), 0, "CREATE TABLE T (A CHAR(38) NULL) ", 0},
      {col(u"A", DB_CT_CLOB), 0, "CREATE TABLE T (A CLOB NULL) ", 0},
      {col(u"A", DB_CT_NCLOB), 0, "CREATE TABLE T (A NCLOB NULL) ", 0},
      {col(u"doc", DB_CT_XML), 0, "CREATE TABLE T (doc XMLTYPE NULL)  XMLTYPE COLUMN \"DOC\" STORE AS BINARY XML ", 0},
      {col(u"A", DB_CT_SHAPE), 0, nullptr, QO_INVALID_COLUMN_TYPE},
      {col(u"A", DB_CT_RASTER), 0, nullptr, QO_INVALID_COLUMN_TYPE},
      {col(u"A", kColumnTypeNativeGeometry), 0, nullptr, QO_UNSUPPORTED_STORAGE},
      {col(u"A B", DB_CT_INTEGER), 0, nullptr, QO_INVALID_NAME},
      {col(u"S.A", DB_CT_INTEGER), 0, nullptr, QO_INVALID_NAME},
  };
  for (const Case& c : cases) {
    // A refusal has no statement to show in the trace, so its name, type and size are put together
    // instead.
    SCOPED_TRACE(c.sql ? c.sql : vyr::core::narrow(c.c.name) + " type " + std::to_string(c.c.type) + " size " +
                                     std::to_string(c.c.size));
    inst.generic_string_ddl = c.generic;
    if (c.sql) script.expect(c.sql);
    // An empty keyword means that no dbtune read takes place, so the CREATE is the one statement a
    // case may run.
    EXPECT_EQ(DB_table_create(&inst, u"T", 1, &c.c, u"", DB_TABLE_KIND_BUSINESS), c.rc);
    EXPECT_EQ(script.counts().executes, c.sql ? 1 : 0);
    next();
  }
  // The log gathers lines over the whole loop, so the refusals of earlier cases are looked for
  // once at the end.
  EXPECT_NE(log_text().find("DB_table_create()::Invalid column type (8)"), std::string::npos);
  EXPECT_NE(log_text().find("DB_table_create() - Invalid storage type. GEOMETRY_STORAGE type must be ST_GEOMETRY or "
                            "SDO_GEOMETRY."),
            std::string::npos);
}

// The keyword's storage by table kind, its binary and string choices and its Spatial
// clauses; two XML columns give the clause to the second only.
TEST_F(OraTableCreateTest, KeywordStorageAndClauses) {
  // All three storage parameters are present at once, each with its own PCTFREE, so the number in
  // the statement tells which was picked: 5 for business, 6 for adds, 7 for deletes.
  const Rows storage = {{"K", "B_STORAGE", "PCTFREE 5"},
                        {"K", "A_STORAGE", "PCTFREE 6"},
                        {"K", "D_STORAGE", "PCTFREE 7"},
                        {"K", "ATTRIBUTE_BINARY", "LONGRAW"},
                        {"K", "UNICODE_STRING", "FALSE"}};
  struct Case {
    const char* what;
    Rows rows;
    std::vector<DB_COLUMN_DEF> cols;
    // kind chooses among the storage parameters. generic is 1 in the two string cases, where the
    // keyword's UNICODE_STRING of FALSE overrules it: 3000 characters stay a VARCHAR2, and 4001
    // become a CLOB and not an NCLOB.
    int32_t kind, generic;
    // The order of the clauses is part of what is checked. The XML clause comes ahead of the
    // storage text, while the VARRAY and LOB clauses of an SDO_GEOMETRY table come after it.
    const char* sql;
  } cases[] = {
      {"business", storage, {col(u"A", DB_CT_BLOB)}, DB_TABLE_KIND_BUSINESS, 0,
       "CREATE TABLE T (A LONG RAW NULL) PCTFREE 5"},
      {"adds", storage, {col(u"A", DB_CT_INTEGER)}, DB_TABLE_KIND_ADDS, 0, "CREATE TABLE T (A INTEGER NULL) PCTFREE 6"},
      {"deletes", storage, {col(u"A", DB_CT_INTEGER)}, DB_TABLE_KIND_DELETES, 0,
       "CREATE TABLE T (A INTEGER NULL) PCTFREE 7"},
      {"history takes the business table's", storage, {col(u"A", DB_CT_INTEGER)}, DB_TABLE_KIND_HISTORY, 0,
       "CREATE TABLE T (A INTEGER NULL) PCTFREE 5"},
      {"national strings off: a long string a VARCHAR2", storage, {col(u"A", DB_CT_STRING, 3000)},
       DB_TABLE_KIND_BUSINESS, 1, "CREATE TABLE T (A VARCHAR2(3000) NULL) PCTFREE 5"},
      {"and past 4000 a CLOB", storage, {col(u"A", DB_CT_STRING, 4001)}, DB_TABLE_KIND_BUSINESS, 1,
       "CREATE TABLE T (A CLOB NULL) PCTFREE 5"},
      {"RAW is no binary kind: BLOB", {{"K", "ATTRIBUTE_BINARY", "RAW"}, {"K", "B_STORAGE", "PCTFREE 5"}},
       {col(u"A", DB_CT_BLOB)}, DB_TABLE_KIND_BUSINESS, 0, "CREATE TABLE T (A BLOB NULL) PCTFREE 5"},
      {"LONG RAW as written", {{"K", "ATTRIBUTE_BINARY", "LONG RAW"}, {"K", "B_STORAGE", "PCTFREE 5"}},
       {col(u"A", DB_CT_BLOB)}, DB_TABLE_KIND_BUSINESS, 0, "CREATE TABLE T (A LONG RAW NULL) PCTFREE 5"},
      {"ST_Geometry", {{"K", "GEOMETRY_STORAGE", "ST_GEOMETRY"}, {"K", "B_STORAGE", "PCTFREE 5"}},
       {col(u"ID", DB_CT_INTEGER, 0, 0, 0), col(u"SHAPE", kColumnTypeNativeGeometry)}, DB_TABLE_KIND_BUSINESS, 0,
       "CREATE TABLE T (ID INTEGER NOT NULL, SHAPE VYR.ST_GEOMETRY NULL) PCTFREE 5"},
      {"SDO with its VARRAY and CAD LOB storage",
       {{"K", "GEOMETRY_STORAGE", "SDO_GEOMETRY"},
        {"K", "B_STORAGE", "PCTFREE 5"},
        {"K", "SDO_ELEM_INFO_VARRAY_STORAGE", "STORE AS LOB ELEM_LOB"},
        {"K", "SDO_ORDINATES_VARRAY_STORAGE", "STORE AS LOB ORD_LOB"},
        {"K", "QO_ANNOCAD_LOB_STORAGE", "STORE AS (CACHE)"}},
       {col(u"SHAPE", kColumnTypeNativeGeometry), col(u"QO_ANNO_CAD_DATA", DB_CT_BLOB)}, DB_TABLE_KIND_BUSINESS, 0,
       "CREATE TABLE T (SHAPE MDSYS.SDO_GEOMETRY NULL, QO_ANNO_CAD_DATA BLOB NULL) PCTFREE 5 VARRAY "
       "SHAPE.SDO_ELEM_INFO STORE AS LOB ELEM_LOB VARRAY SHAPE.SDO_ORDINATES STORE AS LOB ORD_LOB LOB "
       "(QO_ANNO_CAD_DATA) STORE AS (CACHE)"},
      {"two XML columns: the clause for the second", storage, {col(u"A", DB_CT_XML), col(u"B", DB_CT_XML)},
       DB_TABLE_KIND_BUSINESS, 0,
       "CREATE TABLE T (A XMLTYPE NULL, B XMLTYPE NULL)  XMLTYPE COLUMN \"B\" STORE AS BINARY XML PCTFREE 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    inst.generic_string_ddl = c.generic;
    // The rows are scripted anew for every case under the same keyword K, which works because
    // keyword() empties the cache first.
    keyword("K", c.rows);
    script.expect(c.sql);
    EXPECT_EQ(DB_table_create(&inst, u"T", int32_t(c.cols.size()), c.cols.data(), u"K", c.kind), 0);
    next();
  }
}

// The refusals: a keyword without rows, a geometry column without GEOMETRY_STORAGE's
// two kinds, a bad table name; none prepares the CREATE.
TEST_F(OraTableCreateTest, RefusalsRunNothing) {
  const DB_COLUMN_DEF geometry = col(u"SHAPE", kColumnTypeNativeGeometry);
  // The read succeeds but brings back a DEFAULTS row alone. That does not count as finding the
  // keyword, so the call fails and does not fall back to the defaults.
  keyword("NONE", {{"DEFAULTS", "B_STORAGE", "PCTFREE 1"}});
  EXPECT_EQ(DB_table_create(&inst, u"T", 1, &geometry, u"NONE", 0), QO_DBTUNE_KEYWORD_NOTFOUND);
  next();
  // The parameter is there, but its value is neither ST_GEOMETRY nor SDO_GEOMETRY, so the column
  // has no Oracle type to be written with.
  keyword("K", {{"K", "GEOMETRY_STORAGE", "VYRBINARY"}});
  EXPECT_EQ(DB_table_create(&inst, u"T", 1, &geometry, u"K", 0), QO_UNSUPPORTED_STORAGE);
  next();
  // Without a keyword there is no GEOMETRY_STORAGE to decide the type, so the geometry column is
  // refused with the same answer.
  EXPECT_EQ(DB_table_create(&inst, u"T", 1, &geometry, u"", 0), QO_UNSUPPORTED_STORAGE);
  // The geometry column would be refused as well, so the answer shows that the table name is
  // checked before the columns are. The same holds for the column count and the instance pointer
  // below.
  EXPECT_EQ(DB_table_create(&inst, u"T; DROP TABLE X", 1, &geometry, u"", 0), QO_INVALID_NAME);
  EXPECT_EQ(DB_table_create(&inst, u"T", 0, &geometry, u"", 0), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(DB_table_create(nullptr, u"T", 1, &geometry, u"", 0), QO_INVALID_POINTER);
  // The two keyword reads ran before the last next() and are no longer counted; the zero is for
  // the four calls after it.
  EXPECT_EQ(script.counts().executes, 0);
}

// The DBMS's answers: a name in use is -62 and logged; another failure -51 with Oracle's
// error kept and the table named on its message.
TEST_F(OraTableCreateTest, ExecutionFailures) {
  const DB_COLUMN_DEF a = col(u"A", DB_CT_INTEGER);
  script.expect("CREATE TABLE GIS.T (A INTEGER NULL) ");
  // The failure belongs to the statement expected last. Oracle's 955 gets an answer of its own, so
  // a caller can tell a name in use from other failures.
  script.fail(955, "ORA-00955: name is already used by an existing object");
  EXPECT_EQ(DB_table_create(&inst, u"GIS.T", 1, &a, u"", 0), QO_OBJECT_EXISTS);
  EXPECT_NE(log_text().find("Error: Table already exists (955) SQL \"CREATE TABLE GIS.T (A INTEGER NULL) \""),
            std::string::npos)
      << log_text();
  next();
  script.expect("CREATE TABLE GIS.T (A INTEGER NULL) ");
  script.fail(1031, "ORA-01031: insufficient privileges");
  EXPECT_EQ(DB_table_create(&inst, u"GIS.T", 1, &a, u"", 0), QO_DB_IO_ERROR);
  // Oracle's own code stays in the error record although the return value is the general one, so a
  // caller can still learn the cause.
  EXPECT_EQ(inst.common.xerr.dbms_code, 1031);
  EXPECT_NE(vyr::core::narrow(inst.common.xerr.message).find("(GIS.T)"), std::string::npos)
      << vyr::core::narrow(inst.common.xerr.message);
  EXPECT_NE(log_text().find("DB_table_create() Execute Error (1031)"), std::string::npos);
  // The call leaves the transaction to its caller: after a failed CREATE it neither commits nor
  // rolls back.
  EXPECT_EQ(script.counts().commits, 0);
  EXPECT_EQ(script.counts().rollbacks, 0);
  next();
}

// Builds what a describe of an Oracle column gives. Object types need the type name and mostly the
// schema too; built-in types are told by the number alone, so the names default to empty.
DB_VYA_COLUMN described(uint16_t type, const char16_t* type_name = u"", const char16_t* schema = u"") {
  DB_VYA_COLUMN d{};
  d.type = type;
  vyr::core::wcopy(d.type_name, 32, type_name);
  vyr::core::wcopy(d.type_schema, 32, schema);
  return d;
}

// The described Oracle type decides: CHAR over VARCHAR2, LONG RAW, BLOB or CLOB for a
// binary column, and the object types; the keyword adds the clauses of what it found.
TEST_F(OraTableCreateTest, UsingDescribedTypes) {
  // The client type and the described type are read together. For a plain string 96 gives CHAR and
  // 1 gives VARCHAR2, and for a national one NCHAR and NVARCHAR2. For a binary column 24 gives
  // LONG RAW, 113 BLOB and 112 CLOB; another number, such as 23, is refused.
  struct Case {
    const char* what;
    std::vector<DB_COLUMN_DEF> cols;
    // Parallel to cols: the entry at an index describes the column at the same index, so both
    // lists need the same length. The call is given one count for the two.
    std::vector<DB_VYA_COLUMN> types;
    bool keyword;
    const char* sql;  // or
    int rc;
  } cases[] = {
      {"strings",
       {col(u"A", DB_CT_STRING), col(u"B", DB_CT_STRING, 10), col(u"C", DB_CT_NSTRING, 5), col(u"D", DB_CT_NSTRING)},
       {described(96), described(1), described(96), described(1)},
       false,
       "CREATE TABLE H1 (A CHAR(255) NULL, B VARCHAR2(10) NULL, C NCHAR(5) NULL, D NVARCHAR2(255) NULL) ",
       0},
      {"binaries and numbers",
       {col(u"A", DB_CT_BLOB), col(u"B", DB_CT_BLOB), col(u"C", DB_CT_BLOB), col(u"N", DB_CT_INTEGER, 10, 0, 0)},
       {described(24), described(113), described(112), described(2)},
       false,
       "CREATE TABLE H1 (A LONG RAW NULL, B BLOB NULL, C CLOB NULL, N NUMBER(10,0) NOT NULL) ",
       0},
      {"a binary of another Oracle type", {col(u"A", DB_CT_BLOB)}, {described(23)}, false, nullptr,
       QO_INVALID_COLUMN_TYPE},
      {"a raster is an object", {col(u"R", DB_CT_RASTER)}, {described(1)}, false, nullptr, QO_INVALID_COLUMN_TYPE},
      {"objects with the keyword's clauses",
       {col(u"SHAPE", DB_CT_SHAPE), col(u"DOC", DB_CT_XML), col(u"R", DB_CT_RASTER)},
       {described(108, u"ST_GEOMETRY", u"VYR"), described(108, u"XMLTYPE", u"SYS"), described(108, u"ST_RASTER", u"VYR")},
       true,
       "CREATE TABLE H1 (SHAPE VYR.ST_GEOMETRY NULL, DOC SYS.XMLTYPE NULL, R VYR.ST_RASTER NULL)  LOB (SHAPE.points) "
       "STORE AS (ENABLE STORAGE IN ROW CHUNK 8K PCTVERSION 0 CACHE)  XMLTYPE COLUMN \"DOC\" STORE AS BINARY XML "
       "PCTFREE 5",
       0},
      {"SDO with a VARRAY clause", {col(u"SHAPE", DB_CT_SHAPE)}, {described(108, u"SDO_GEOMETRY", u"MDSYS")}, true,
       "CREATE TABLE H1 (SHAPE MDSYS.SDO_GEOMETRY NULL)  VARRAY SHAPE.SDO_ELEM_INFO STORE AS LOB ELEM_LOB PCTFREE 5",
       0},
      {"another owner's ST_GEOMETRY", {col(u"SHAPE", DB_CT_SHAPE)}, {described(108, u"ST_GEOMETRY", u"OTHER")}, false,
       nullptr, QO_INVALID_COLUMN_TYPE},
      // A topology's geometry named bare is a spatial type: its table takes Oracle's own.
      {"a bare SDO_TOPO_GEOMETRY", {col(u"SHAPE", DB_CT_SHAPE)}, {described(108, u"SDO_TOPO_GEOMETRY")}, false,
       "CREATE TABLE H1 (SHAPE MDSYS.SDO_GEOMETRY NULL) ", 0},
      {"another owner's SDO_GEOMETRY", {col(u"SHAPE", DB_CT_SHAPE)}, {described(108, u"SDO_GEOMETRY", u"GIS")}, false,
       nullptr, QO_INVALID_COLUMN_TYPE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A refused case scripts nothing at all, so a statement it ran after all would show up as a
    // fault in next().
    if (c.sql) {
      if (c.keyword)
        keyword("K", {{"K", "B_STORAGE", "PCTFREE 5"}, {"K", "SDO_ELEM_INFO_VARRAY_STORAGE", "STORE AS LOB ELEM_LOB"}});
      // Clauses follow the geometry type found. An ST_GEOMETRY column gets a LOB clause for its
      // points that no keyword row supplies, and the VARRAY row is left out; an SDO_GEOMETRY
      // column takes the VARRAY row. Here the storage text comes last, unlike in the plain form.
      script.expect(c.sql);
    }
    EXPECT_EQ(DB_table_create_using_dbmstypes(&inst, u"H1", int32_t(c.cols.size()), c.cols.data(),
                                              c.keyword ? u"K" : u"", DB_TABLE_KIND_BUSINESS, c.types.data()),
              c.rc);
    next();
  }
}

// The metadata counterpart of col(), for another record type with its own name length. Fields set
// later by the cases, such as default_text, serial, unique and spatial_kind, start at zero.
DB_COLUMN_METADATA meta(const char16_t* name, int32_t type, int32_t size = 0, int32_t digits = 0,
                        int32_t nullable = 1) {
  DB_COLUMN_METADATA c{};
  vyr::core::wcopy(c.name, DB_METADATA_NAME_LEN, name);
  c.column_type = type;
  c.size = size;
  c.decimal_digits = digits;
  c.nullable = nullable;
  return c;
}

// Holds a table record together with the arrays it points to. md refers into cols and keys, so an
// object may be built in place or moved, which keeps the vectors' buffers, but a copy's md would
// still point into the source.
struct Metadata {
  DB_TABLE_METADATA md{};
  std::vector<DB_COLUMN_METADATA> cols;
  std::vector<std::array<VYRWCHAR, DB_METADATA_NAME_LEN>> keys;
  // The table is PARCELS in every case. An empty owner leaves the choice to the call, which then
  // uses the owner passed beside the record: GIS in the expected statements.
  Metadata(const char16_t* owner, std::vector<DB_COLUMN_METADATA> c, std::vector<const char16_t*> key = {},
           const char16_t* constraint = u"")
      : cols(std::move(c)) {
    vyr::core::wcopy(md.owner, DB_METADATA_NAME_LEN, owner);
    vyr::core::wcopy(md.table_name, DB_METADATA_TABLE_LEN, u"PARCELS");
    vyr::core::wcopy(md.pk_constraint, DB_METADATA_TABLE_LEN, constraint);
    for (const char16_t* k : key) {
      // The new element is zeroed. Adding one may move the whole vector, which is why no pointer
      // into keys is taken inside this loop.
      keys.emplace_back();
      vyr::core::wcopy(keys.back().data(), DB_METADATA_NAME_LEN, k);
    }
    // The pointers are set last, when the vectors have their final size. Without a key the pointer
    // is null and the count 0; otherwise the arrays lie one after another, as the record's block
    // of fixed-length names wants them.
    md.column_count = int32_t(cols.size());
    md.columns = cols.data();
    md.pk_column_count = int32_t(keys.size());
    md.pk_columns = keys.empty() ? nullptr : reinterpret_cast<VYRWCHAR(*)[DB_METADATA_NAME_LEN]>(keys.data());
  }
};

// The metadata form: defaults, identity columns and their key, named and unnamed keys,
// and the columns it refuses before anything runs.
TEST_F(OraTableCreateTest, FromMetadata) {
  // The default texts live in the test's own frame because the records hold bare pointers to them,
  // and these must stay valid until the last case has run.
  VYRWCHAR def[] = u"SYSDATE";
  VYRWCHAR bad_def[] = u"0); DROP TABLE X --";
  auto with_default = [](DB_COLUMN_METADATA c, VYRWCHAR* d) {
    c.default_text = d;
    return c;
  };
  // An accepted autoincrement column must also be unique, NOT NULL, of an integer type and without
  // a default; the refused cases each break one of these rules.
  auto serial = [](DB_COLUMN_METADATA c, int32_t unique) {
    c.serial = 1;
    c.unique = unique;
    return c;
  };
  auto unique = [](DB_COLUMN_METADATA c) {
    c.unique = 1;
    return c;
  };
  // The column is of a known spatial kind, but the calls below pass no layer and thus no
  // coordinate reference, so it is refused before the CREATE.
  DB_COLUMN_METADATA st = meta(u"SHAPE", DB_CT_SHAPE);
  st.spatial_kind = kMetadataKindStGeometry;
  struct Case {
    const char* what;
    int32_t release;
    Metadata md;
    // Unlike the plain form, a nullable column gets no NULL here. A key on the identity column
    // alone is written inside that column. A key in a clause of its own takes the UNIQUE away from
    // the column it covers, and a named key also names its index.
    const char* sql;  // or
    int rc;
  } cases[] = {
      {"types, a default, a unique column", 17,
       Metadata(u"", {meta(u"A", DB_CT_DOUBLE, 38, 10), meta(u"B", DB_CT_STRING, 5000),
                      meta(u"C", DB_CT_NSTRING, 100, 0, 0), with_default(meta(u"D", DB_CT_DATE), def),
                      unique(meta(u"E", DB_CT_INTEGER, 10, 0, 0))}),
       "CREATE TABLE GIS.PARCELS (A NUMBER, B CLOB, C NVARCHAR2(100) NOT NULL, D DATE DEFAULT SYSDATE, E "
       "NUMBER(10,0) NOT NULL UNIQUE) ",
       0},
      {"an identity key", 17,
       Metadata(u"MAPS", {serial(meta(u"OBJECTID", DB_CT_INTEGER, 0, 0, 0), 1), meta(u"N", DB_CT_STRING, 20)},
                {u"OBJECTID"}),
       "CREATE TABLE MAPS.PARCELS (OBJECTID INTEGER GENERATED BY DEFAULT AS IDENTITY NOT NULL PRIMARY KEY USING "
       "INDEX, N VARCHAR2(20)) ",
       0},
      {"a named key of two columns", 17,
       Metadata(u"MAPS", {meta(u"A", DB_CT_INTEGER, 0, 0, 0), meta(u"B", DB_CT_INTEGER, 0, 0, 0)}, {u"A", u"B"},
                u"PARCELS_PK"),
       "CREATE TABLE MAPS.PARCELS (A INTEGER NOT NULL, B INTEGER NOT NULL, CONSTRAINT PARCELS_PK PRIMARY KEY ( A, B) "
       "USING INDEX (CREATE INDEX PARCELS_PK ON MAPS.PARCELS( A, B)) ) ",
       0},
      {"an unnamed key over a unique column", 17,
       Metadata(u"MAPS", {unique(meta(u"A", DB_CT_INTEGER, 0, 0, 0))}, {u"A"}),
       "CREATE TABLE MAPS.PARCELS (A INTEGER NOT NULL, PRIMARY KEY ( A) USING INDEX ) ", 0},
      {"two autoincrement columns", 17,
       Metadata(u"MAPS", {serial(meta(u"A", DB_CT_INTEGER, 0, 0, 0), 1), serial(meta(u"B", DB_CT_INT64, 0, 0, 0), 1)}),
       nullptr, QO_MULTIPLE_AUTOINCREMENT},
      {"a nullable autoincrement column", 17, Metadata(u"MAPS", {serial(meta(u"A", DB_CT_INTEGER), 1)}), nullptr,
       QO_INVALID_COLUMN_TYPE},
      {"a floating autoincrement column", 17,
       Metadata(u"MAPS", {serial(meta(u"A", DB_CT_DOUBLE, 0, 0, 0), 1)}), nullptr, QO_INVALID_COLUMN_TYPE},
      {"a non-unique autoincrement column", 17,
       Metadata(u"MAPS", {serial(meta(u"A", DB_CT_INTEGER, 0, 0, 0), 0)}), nullptr, QO_INVALID_COLUMN_TYPE},
      {"an autoincrement column with a default", 17,
       Metadata(u"MAPS", {with_default(serial(meta(u"A", DB_CT_INTEGER, 0, 0, 0), 1), def)}), nullptr,
       QO_INVALID_COLUMN_TYPE},
      {"a default that is not one expression", 17, Metadata(u"MAPS", {with_default(meta(u"A", DB_CT_INTEGER), bad_def)}),
       nullptr, QO_SQL_SYNTAX_ERROR},
      {"a shape of no Oracle kind", 17, Metadata(u"MAPS", {meta(u"SHAPE", DB_CT_SHAPE)}), nullptr,
       QO_INVALID_COLUMN_TYPE},
      {"an ST_Geometry column without a coordinate reference", 17, Metadata(u"MAPS", {st}), nullptr,
       QO_INVALID_POINTER},
      {"a bad owner", 17, Metadata(u"MA PS", {meta(u"A", DB_CT_INTEGER)}), nullptr, QO_INVALID_NAME},
  };
  // The first case has an empty owner and gives GIS.PARCELS; the others name MAPS, which wins over
  // the GIS passed to the call.
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    inst.dbms_release = c.release;
    if (c.sql) script.expect(c.sql);
    EXPECT_EQ(DB_dbms_table_create_with_metadata(&inst, u"GIS", &c.md.md, nullptr), c.rc);
    EXPECT_EQ(script.counts().executes, c.sql ? 1 : 0);
    next();
  }
  // A name in use.
  inst.dbms_release = 17;
  // A single plain column keeps the statement short; Oracle's 955 has to map to the same answer as
  // in the plain form.
  Metadata one(u"MAPS", {meta(u"A", DB_CT_INTEGER)});
  script.expect("CREATE TABLE MAPS.PARCELS (A INTEGER) ");
  script.fail(955, "ORA-00955: name is already used by an existing object");
  EXPECT_EQ(DB_dbms_table_create_with_metadata(&inst, u"GIS", &one.md, nullptr), QO_OBJECT_EXISTS);
  next();
}

// The block asks for the column first and inserts it just when it is not listed, then commits its
// own insert. Errors do not come back as a failed execute: they are caught and handed over in
// :sql_code and :error_string, which the caller must look at.
const char* kRegisterStColumn =
    "DECLARE ret INTEGER; BEGIN /* Wendal plsql */ ret := VYR.st_type_util.QO_SUCCESS; ret := "
    "VYR.st_geom_cols_util.select_gcol(:owner,:table_name,:spatial_column,:geom_type,:properties,:srid); IF ret = "
    "VYR.st_type_util.ST_TABLE_NOEXIST THEN "
    "VYR.st_geom_cols_util.insert_gcol(:owner,:table_name,:spatial_column,:geom_type,:properties,:srid); COMMIT; END "
    "IF; :sql_code := VYR.st_type_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string "
    ":= SQLERRM; END;";
// The USER_ view shows the session user's own rows, so there is no owner among the conditions.
const char* kSdoRowDelete =
    "DELETE FROM USER_SDO_GEOM_METADATA WHERE table_name = :table_name AND column_name = :column_name";
// After the table, the column and the srid come four binds per dimension: name, lower bound, upper
// bound and tolerance. Two dimensions end at :11.
const char* kSdoRowInsert2 =
    "INSERT INTO USER_SDO_GEOM_METADATA (table_name,column_name,srid,diminfo) VALUES "
    "(:1,:2,:3,MDSYS.SDO_DIM_ARRAY(MDSYS.SDO_DIM_ELEMENT(:4,:5,:6,:7),MDSYS.SDO_DIM_ELEMENT(:8,:9,:10,:11)))";
// The form for a column with heights: the third element adds :12 to :15.
const char* kSdoRowInsert3 =
    "INSERT INTO USER_SDO_GEOM_METADATA (table_name,column_name,srid,diminfo) VALUES "
    "(:1,:2,:3,MDSYS.SDO_DIM_ARRAY(MDSYS.SDO_DIM_ELEMENT(:4,:5,:6,:7),MDSYS.SDO_DIM_ELEMENT(:8,:9,:10,:11) "
    ",MDSYS.SDO_DIM_ELEMENT(:12,:13,:14,:15)))";

// The srid lookup the instance was opened with, answering what a case asks.
struct SridAnswer {
  // With a code other than 0 the lookup fails, and that code is expected back from the table call.
  int rc = 0;
  // The value -999 stands for no srid. With rc 0 it is no error for an SDO_GEOMETRY column: the
  // metadata row then binds null.
  int32_t srid = -999;
  int32_t asked_kind = 0;
};
// The instance holds a plain function pointer, which can carry no state, so the answer and the
// recorded question are kept in a global.
SridAnswer srid_answer;
// Notes which geometry kind was asked for and writes the srid even when it returns an error, so a
// caller has to go by the return code.
int32_t scripted_srid(DB_INSTANCE*, int32_t kind, KxCoordRef*, int32_t* srid) {
  srid_answer.asked_kind = kind;
  *srid = srid_answer.srid;
  return srid_answer.rc;
}

// A native spatial column in the metadata record is made known after the CREATE: an
// ST_Geometry column listed with its srid and dimension code, an SDO_GEOMETRY column
// given its metadata row over the reference's extent; a failure there drops the table.
TEST_F(OraTableCreateTest, MetadataSpatialColumnsAreMadeKnown) {
  // Marks the ST_GEOMETRY type as already looked up, with the owner given on the next line, so the
  // script needs no statement for that.
  inst.st_release_read = 1;
  inst.st_owner = u"VYR";
  inst.valid_srid = &scripted_srid;
  KxCoordRef* ref = nullptr;
  ASSERT_EQ(KxCoordRefCreate(&ref), 0);
  // The x origin is -100, the y origin -200 and the z origin -50, each with a unit of 1. The
  // bounds in the metadata rows below are worked out from these.
  ASSERT_EQ(KxCoordRefSetOriginsUnits(ref, -100, -200, 1, -50, 1, 0, 1), 0);
  // Only the coordinate reference is filled in. The layer borrows it, so the reference is freed
  // after the last call that gets the layer.
  QO_LAYER layer{};
  layer.coordref = ref;
  auto shape = [](int32_t kind, int32_t flags) {
    DB_COLUMN_METADATA c = meta(u"SHAPE", DB_CT_SHAPE);
    c.spatial_kind = kind;
    c.shape_flags = flags;
    return c;
  };
  // The points LOB of an ST_GEOMETRY column is stored with CACHE in this form; an SDO_GEOMETRY
  // table has no such clause.
  const std::string st_create =
      "CREATE TABLE GIS.PARCELS (ID INTEGER NOT NULL, SHAPE VYR.ST_GEOMETRY)  LOB (SHAPE.POINTS) STORE AS (CACHE)";
  const std::string sdo_create = "CREATE TABLE GIS.PARCELS (ID INTEGER NOT NULL, SHAPE MDSYS.SDO_GEOMETRY) ";
  // The binds of the registering block. The sizes are bytes: ST_GEOMETRY has 11 characters and
  // takes 22. The two outputs go in as null and are filled by the script's output calls.
  auto st_binds = [](int32_t code, int32_t srid) {
    return std::vector<std::string>{":owner 1/6=GIS", ":table_name 1/14=PARCELS", ":spatial_column 1/10=SHAPE",
                                    ":geom_type 1/22=ST_GEOMETRY", ":properties 3/4=" + std::to_string(code),
                                    ":srid 3/4=" + std::to_string(srid), ":sql_code 3/8=<null>",
                                    ":error_string 1/1024=<null>"};
  };
  struct Case {
    const char* what;
    // Kind 3 is ST_Geometry and 4 is SDO_GEOMETRY. In the flags 0x10000 adds heights and 0x80000
    // measures, which together choose the dimension code: 1002 for x and y, 1003 with heights,
    // 1004 with both, 1005 with measures alone.
    int32_t kind, flags;
    SridAnswer srid;
    std::function<void()> after_create;  // what follows the CREATE
    int rc;
    // True when a step after the CREATE fails, which then has to be answered by a DROP of the new
    // table.
    bool dropped;
  };
  // The upper bound is the origin plus 2147483647 at a unit of 1: -100 gives 2147483547. Texts of
  // type 5 count their closing zero, so X takes 4 bytes and PARCELS 16, against 14 for the same
  // name as type 1.
  const std::string x = "#4 5/4=X; #5 4/8=-100; #6 4/8=2147483547; ";
  // The same sum from the y origin: -200 + 2147483647 = 2147483447.
  const std::string y = "#8 5/4=Y; #9 4/8=-200; #10 4/8=2147483447; ";
  // The lambdas refer to st_binds, x and y by reference and run in the loop below, while these are
  // still in scope.
  std::vector<Case> cases = {
      {"ST_Geometry, x and y", 3, 0x1, {0, 300001},
       [&] {
         script.expect(kRegisterStColumn);
         script.binds(st_binds(1002, 300001));
         script.output(":sql_code", "0");
       },
       0, false},
      {"ST_Geometry with heights", 3, 0x1 | 0x10000, {0, 300002},
       [&] {
         script.expect(kRegisterStColumn);
         script.binds(st_binds(1003, 300002));
         script.output(":sql_code", "0");
       },
       0, false},
      {"ST_Geometry with heights and measures", 3, 0x1 | 0x10000 | 0x80000, {0, 4326},
       [&] {
         script.expect(kRegisterStColumn);
         script.binds(st_binds(1004, 4326));
         script.output(":sql_code", "0");
       },
       0, false},
      {"ST_Geometry with measures", 3, 0x1 | 0x80000, {0, 300003},
       [&] {
         script.expect(kRegisterStColumn);
         script.binds(st_binds(1005, 300003));
         script.output(":sql_code", "0");
       },
       0, false},
      {"ST_Geometry: the catalogue refuses", 3, 0x1, {0, 300001},
       [&] {
         script.expect(kRegisterStColumn);
         script.binds(st_binds(1002, 300001));
         // The execute itself succeeds. The failure is seen only through this output, and it must
         // lead to the DROP just as a failed statement does.
         script.output(":sql_code", "-20001");
         script.output(":error_string", "ORA-20001: column listed with another srid");
       },
       QO_DB_IO_ERROR, true},
      {"ST_Geometry: no srid for the reference", 3, 0x1, {QO_COORDSYS_UNKNOWN, -999}, [] {}, QO_COORDSYS_UNKNOWN,
       true},
      {"SDO_GEOMETRY without an srid: the reference's extent", 4, 0x1, {0, -999},
       [&] {
         // The row for the same table and column is deleted before the insert, so one left by an
         // earlier table of that name does not stand beside the new one.
         script.expect(kSdoRowDelete);
         script.binds({":table_name 1/14=PARCELS; :column_name 1/10=SHAPE"});
         script.expect(kSdoRowInsert2);
         script.binds({"#1 5/16=PARCELS; #2 5/12=SHAPE; #3 3/4=<null>; " + x + "#7 4/8=5e-07; " + y +
                       "#11 4/8=5e-07"});
       },
       0, false},
      {"SDO_GEOMETRY with an srid and heights", 4, 0x1 | 0x10000, {0, 2193},
       [&] {
         // With an srid the call first asks whether the system is a geographic one. The column is
         // described but no row follows, so it is not, and the tolerance bound below is 0.001
         // where the case without an srid has 5e-07.
         script.expect("select srid from MDSYS.cs_srs where srid= :srid and wktext like 'GEOGCS%' ");
         script.binds({":srid 3/4=2193"});
         script.column("SRID", SQLT_NUM, 22, 10, 0);
         script.expect(kSdoRowDelete);
         script.binds({":table_name 1/14=PARCELS; :column_name 1/10=SHAPE"});
         script.expect(kSdoRowInsert3);
         // The third dimension is named DEFAULT_3D and runs from the z origin: -50 + 2147483647 =
         // 2147483597.
         script.binds({"#1 5/16=PARCELS; #2 5/12=SHAPE; #3 3/4=2193; " + x + "#7 4/8=0.001; " + y +
                       "#11 4/8=0.001; #12 5/22=DEFAULT_3D; #13 4/8=-50; #14 4/8=2147483597; #15 4/8=0.001"});
       },
       0, false},
      {"SDO_GEOMETRY: the row is refused", 4, 0x1, {0, -999},
       [&] {
         script.expect(kSdoRowDelete);
         script.binds({":table_name 1/14=PARCELS; :column_name 1/10=SHAPE"});
         script.expect(kSdoRowInsert2);
         script.binds({"#1 5/16=PARCELS; #2 5/12=SHAPE; #3 3/4=<null>; " + x + "#7 4/8=5e-07; " + y +
                       "#11 4/8=5e-07"});
         // Refuses the insert, the statement expected last. The delete has already run by then,
         // and the table is dropped without a commit.
         script.fail(1722, "ORA-01722: invalid number");
       },
       QO_DB_IO_ERROR, true},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    inst.dbms_release = 17;
    // Replacing the whole record also puts asked_kind back to 0, so the check after the call
    // cannot be met by the kind of the case before.
    srid_answer = c.srid;
    Metadata md(u"", {meta(u"ID", DB_CT_INTEGER, 0, 0, 0), shape(c.kind, c.flags)});
    script.expect((c.kind == 3 ? st_create : sdo_create).c_str());
    // The script is an ordered list: the CREATE, then what the case adds, then the DROP if one is
    // due.
    c.after_create();
    if (c.dropped) script.expect("DROP TABLE GIS.PARCELS");
    EXPECT_EQ(DB_dbms_table_create_with_metadata(&inst, u"GIS", &md.md, &layer), c.rc);
    EXPECT_EQ(srid_answer.asked_kind, c.kind);
    // A written metadata row is committed; the catalogue's block commits its own.
    EXPECT_EQ(script.counts().commits, c.kind == 4 && c.rc == 0 ? 1 : 0);
    next();
    script.discard();
  }

  // Another owner's table: USER_SDO_GEOM_METADATA would describe our namesake; nothing runs.
  Metadata other(u"MAPS", {meta(u"ID", DB_CT_INTEGER, 0, 0, 0), shape(4, 0x1)});
  // The refusal comes before the CREATE, so there is no table to drop again.
  EXPECT_EQ(DB_dbms_table_create_with_metadata(&inst, u"GIS", &other.md, &layer), QO_NO_PERMISSIONS);
  EXPECT_EQ(script.counts().executes, 0);
  next();

  // The sequence of an older release fails after the row was written: the table and
  // its row both go, and the sequence's failure is answered.
  inst.dbms_release = 12;
  srid_answer = {0, -999};
  // At this release the column is written INTEGER NOT NULL UNIQUE without an identity clause, and
  // its numbering has to be added after the CREATE.
  DB_COLUMN_METADATA id = meta(u"ID", DB_CT_INTEGER, 0, 0, 0);
  id.serial = 1;
  id.unique = 1;
  Metadata serial(u"", {id, shape(4, 0x1)});
  // No describe of the table is scripted after the metadata row, so the step that builds the
  // sequence fails with QO_TABLE_NOEXIST, and that is the answer expected.
  script.expect("CREATE TABLE GIS.PARCELS (ID INTEGER NOT NULL UNIQUE, SHAPE MDSYS.SDO_GEOMETRY) ");
  script.expect(kSdoRowDelete);
  script.binds({":table_name 1/14=PARCELS; :column_name 1/10=SHAPE"});
  script.expect(kSdoRowInsert2);
  script.binds({"#1 5/16=PARCELS; #2 5/12=SHAPE; #3 3/4=<null>; " + x + "#7 4/8=5e-07; " + y + "#11 4/8=5e-07"});
  script.expect("DROP TABLE GIS.PARCELS");
  // Dropping the table does not take its metadata row along, and that row is already committed. It
  // needs a delete of its own and a second commit.
  script.expect(kSdoRowDelete);
  script.binds({":table_name 1/14=PARCELS; :column_name 1/10=SHAPE"});
  EXPECT_EQ(DB_dbms_table_create_with_metadata(&inst, u"GIS", &serial.md, &layer), QO_TABLE_NOEXIST);
  EXPECT_EQ(script.counts().commits, 2);  // the row written, then its removal
  next();
  script.discard();
  // The layer still points at the reference, so it is freed once no further call uses the layer.
  KxCoordRefFree(ref);
}

TEST_F(OraTableCreateTest, MetadataColumnTypes) {
  // The type texts are checked directly, without a CREATE around them. A string of 4000 still is a
  // VARCHAR2, while a national one of 2001 is already an NCLOB. The size given for a BLOB is
  // ignored, and a double of 38 digits becomes a bare NUMBER.
  struct Case {
    DB_COLUMN_METADATA c;
    int32_t kind;
    // The text begins with a blank because it is appended straight to the column name. On a
    // refusal it stays empty.
    const char* type;
    int rc;
    // The flags tell the caller which kind of spatial column was met, and so which follow-up the
    // table needs. At most one of them is set.
    int st, sdo;
  } cases[] = {
      {meta(u"A", DB_CT_STRING), 0, " VARCHAR2(255)", 0, 0, 0},
      {meta(u"A", DB_CT_STRING, 4000), 0, " VARCHAR2(4000)", 0, 0, 0},
      {meta(u"A", DB_CT_STRING, -2), 0, "", QO_NAME_TOO_LONG, 0, 0},
      {meta(u"A", DB_CT_NSTRING, 2001), 0, " NCLOB", 0, 0, 0},
      {meta(u"A", DB_CT_SMALLINT, 3), 0, " NUMBER(3,0)", 0, 0, 0},
      {meta(u"A", DB_CT_DOUBLE, 38, 10), 0, " NUMBER", 0, 0, 0},
      {meta(u"A", DB_CT_BLOB, 9), 0, " BLOB", 0, 0, 0},
      {meta(u"A", DB_CT_UUID), 0, " CHAR(38)", 0, 0, 0},
      {meta(u"SHAPE", DB_CT_SHAPE), kMetadataKindStGeometry, " VYR.ST_GEOMETRY", 0, 1, 0},
      {meta(u"SHAPE", DB_CT_SHAPE), kMetadataKindSdo, " MDSYS.SDO_GEOMETRY", 0, 0, 1},
      {meta(u"SHAPE", DB_CT_SHAPE), 8, "", QO_INVALID_COLUMN_TYPE, 0, 0},
      {meta(u"A", DB_CT_XML), 0, "", QO_INVALID_COLUMN_TYPE, 0, 0},
  };
  for (Case& c : cases) {
    c.c.spatial_kind = c.kind;
    // Fresh outputs for each case, so that what an earlier column left behind cannot pass for this
    // one's result.
    std::u16string type, spatial;
    int32_t st = 0, sdo = 0;
    EXPECT_EQ(S_metadata_column_ddl_type(&inst, &c.c, "caller", &type, &spatial, &st, &sdo), c.rc) << c.type;
    EXPECT_EQ(vyr::core::narrow(type), c.type);
    EXPECT_EQ(st, c.st);
    EXPECT_EQ(sdo, c.sdo);
    // The column's name is handed back for an accepted spatial column alone; for a refused kind it
    // stays empty.
    EXPECT_EQ(vyr::core::narrow(spatial), c.st || c.sdo ? "SHAPE" : "");
  }
  // The log lines open with the caller name passed in, so the table call that asked can be told
  // from the log.
  EXPECT_NE(log_text().find("caller::Invalid spatial type (8)"), std::string::npos);
  EXPECT_NE(log_text().find("caller::Invalid column type (10)"), std::string::npos);
}

// The ST_Geometry type a table gets is the instance's owner's, whoever that is: by the
// keyword, by the described type (another schema's ST_GEOMETRY is not the engine's) and
// by the column description; without the type installed nothing is created.
TEST_F(OraTableCreateTest, TheStGeometryTypeIsTheInstancesOwners) {
  // The owner differs from the admin schema VYR on purpose: a type name built from the admin
  // schema would show at once in the statements.
  inst.st_release_read = 1;
  inst.st_owner = u"GEO_ST";
  const Rows st = {{"K", "GEOMETRY_STORAGE", "ST_GEOMETRY"}, {"K", "B_STORAGE", "PCTFREE 5"}};
  const std::vector<DB_COLUMN_DEF> cols = {col(u"ID", DB_CT_INTEGER, 0, 0, 0), col(u"SHAPE", kColumnTypeNativeGeometry)};
  keyword("K", st);
  script.expect("CREATE TABLE T (ID INTEGER NOT NULL, SHAPE GEO_ST.ST_GEOMETRY NULL) PCTFREE 5");
  EXPECT_EQ(DB_table_create(&inst, u"T", int32_t(cols.size()), cols.data(), u"K", DB_TABLE_KIND_BUSINESS), 0);
  next();

  const std::vector<DB_COLUMN_DEF> shape = {col(u"SHAPE", DB_CT_SHAPE)};
  struct Described {
    const char16_t* schema;
    const char* sql;
    int rc;
  } described_cases[] = {
      {u"GEO_ST", "CREATE TABLE H1 (SHAPE GEO_ST.ST_GEOMETRY NULL) ", 0},
      {u"VYR", nullptr, QO_INVALID_COLUMN_TYPE},
  };
  for (const Described& c : described_cases) {
    SCOPED_TRACE(vyr::core::narrow(c.schema));
    if (c.sql) script.expect(c.sql);
    // The type names the schema it was described with, and that is compared with the instance's
    // owner before anything is written.
    const std::vector<DB_VYA_COLUMN> types = {described(108, u"ST_GEOMETRY", c.schema)};
    EXPECT_EQ(DB_table_create_using_dbmstypes(&inst, u"H1", 1, shape.data(), u"", DB_TABLE_KIND_BUSINESS, types.data()),
              c.rc);
    next();
  }

  // The third way to the type: the kind on the column record is enough, and the schema comes from
  // the instance.
  DB_COLUMN_METADATA m = meta(u"SHAPE", DB_CT_SHAPE);
  m.spatial_kind = kMetadataKindStGeometry;
  std::u16string type, spatial;
  int32_t is_st = 0, is_sdo = 0;
  EXPECT_EQ(S_metadata_column_ddl_type(&inst, &m, "caller", &type, &spatial, &is_st, &is_sdo), 0);
  EXPECT_EQ(vyr::core::narrow(type), " GEO_ST.ST_GEOMETRY");

  // The release read found no type: no owner to name.
  inst.st_owner.clear();
  // The keyword is read again since its cache was emptied, and it still asks for ST_GEOMETRY. No
  // CREATE is scripted after the read, so running one would be a fault.
  keyword("K", st);
  EXPECT_EQ(DB_table_create(&inst, u"T", int32_t(cols.size()), cols.data(), u"K", DB_TABLE_KIND_BUSINESS),
            QO_TYPE_MISSING);
  // type still holds the text of the successful call above, so the return code is what counts
  // here.
  EXPECT_EQ(S_metadata_column_ddl_type(&inst, &m, "caller", &type, &spatial, &is_st, &is_sdo), QO_TYPE_MISSING);
  EXPECT_EQ(script.faults(), "");
}

}  // namespace
