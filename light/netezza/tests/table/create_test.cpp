// Table creation and new columns of the Netezza build over the scripted driver: type
// clauses, the geometry column sized to the room a row leaves, distribution on the key,
// defaults and keys, the geometry catalogue's rows, a failed create undone, and the
// refusals of new columns.
#include <cstring>
#include <string>
#include <vector>

#include "vyr/light/testing/shapes.h"
#include "../nz_scripted.h"
#include "tables/nz_table.h"
#include "vyr/core/wstring.h"

namespace {

using nztest::N;
using nztest::tail;

// Expected after each successful create, even without a geometry column, and again when a failed
// create is undone.
constexpr const char* kDeleteRows =
    " DELETE FROM INZA.GEOMETRY_COLUMNS  WHERE f_table_schema = ?  AND f_table_name = ? ";
// A reference system matches by its full text or by authority name and number; the SRID found goes
// into the geometry row.
constexpr const char* kMatchSql =
    " SELECT srid  FROM INZA.SPATIAL_REF_SYS  WHERE ( srtext = ? OR         ( auth_name = ? AND           "
    "auth_srid = ? ) ) ";
constexpr const char* kInsertRow =
    " INSERT INTO INZA.GEOMETRY_COLUMNS  (    f_table_catalog,    f_table_schema,    f_table_name,    "
    "f_geometry_column,    geometry_type,    coord_dimension,    srid  )  VALUES (?, ?, ?, ?, ?, ?, ?) ";

// Everything not passed stays zero or null through the braces: no default, not unique, not serial,
// no shape flags. Columns are nullable unless the last argument says otherwise.
DB_COLUMN_METADATA col(const char16_t* name, int32_t type, int32_t size = 0, int32_t digits = 0, int32_t nullable = 1) {
  DB_COLUMN_METADATA c{};
  vyr::core::wcopy(c.name, DB_METADATA_NAME_LEN, name);
  c.column_type = type, c.size = size, c.decimal_digits = digits, c.nullable = nullable;
  return c;
}

// Owns the memory its metadata points to. m.columns and m.pk_columns refer to members of this
// object, so it must be used where it was built; in a copy, the pointers would still lead to the
// first one.
struct Table {
  std::vector<DB_COLUMN_METADATA> columns;
  VYRWCHAR keys[2][DB_METADATA_NAME_LEN] = {};
  DB_TABLE_METADATA m{};
  explicit Table(std::vector<DB_COLUMN_METADATA> c, int32_t key_count = 0) : columns(std::move(c)) {
    vyr::core::wcopy(m.table_name, DB_METADATA_TABLE_LEN, u"PARCELS");
    m.column_count = int32_t(columns.size());
    m.columns = columns.data();
    vyr::core::wcopy(keys[0], DB_METADATA_NAME_LEN, u"ID");
    vyr::core::wcopy(keys[1], DB_METADATA_NAME_LEN, u"PART");
    // Both key names are always filled in; this count alone decides how many are used, and a test
    // may lower it later.
    m.pk_column_count = key_count;
    m.pk_columns = key_count ? keys : nullptr;
  }
};

class NzCreate : public nztest::Scripted {
 protected:
  // May be called repeatedly in one test: it drops the old script and session first, so each call
  // starts from a fresh instance.
  void open_with(bool maker) {
    odbc_.reset();
    if (inst_) DB_instance_close(inst_), inst_ = nullptr;
    expect_session("7.2.1", maker ? "TULO ST 3.2" : "Spatial 2.0");
    ASSERT_EQ(open(), 0);
  }
};

TEST(NzRowWidth, EstimateCountsEachKindAsStored) {
  struct Case {
    DB_COLUMN_METADATA c;
    int32_t adds;
  };
  // Each table has one column, so its share stands alone above the fixed 1 + 28. Strings add 2 to
  // their size, and size 0 counts as 255, giving 257. National strings take 4 bytes a character,
  // so 10 give 40 and size 0 gives 1020. A double goes from 8 to 16 bytes at 19 digits. CLOB and
  // shape columns add nothing.
  const Case cases[] = {
      {col(u"A", DB_CT_SMALLINT), 2},      {col(u"A", DB_CT_INTEGER), 4},
      {col(u"A", DB_CT_FLOAT, 9), 4},      {col(u"A", DB_CT_DOUBLE, 18), 8},
      {col(u"A", DB_CT_DOUBLE, 19), 16},   {col(u"A", DB_CT_STRING, 0), 257},
      {col(u"A", DB_CT_STRING, 40), 42},   {col(u"A", DB_CT_DATE), 8},
      {col(u"A", DB_CT_INT64), 8},         {col(u"A", DB_CT_UUID), 40},
      {col(u"A", DB_CT_NSTRING, 0), 1020}, {col(u"A", DB_CT_NSTRING, 10), 40},
      {col(u"A", DB_CT_CLOB, 100), 0},     {col(u"A", DB_CT_SHAPE), 0},
  };
  for (const Case& c : cases) {
    Table t({c.c});
    EXPECT_EQ(vyr::netezza::S_table_estimate_row_width(t.m), 1 + 28 + c.adds) << c.c.column_type;
  }
}

TEST(NzRowWidth, TypeClauses) {
  struct Case {
    DB_COLUMN_METADATA c;
    const char* clause;
  };
  // Clauses begin with a space, as they follow the column name directly. A double without decimals
  // becomes BIGINT at 19 digits but stays DOUBLE PRECISION at 15; decimals turn either floating
  // type into NUMERIC. A string without a size gets 255, the length the width estimate assumes
  // too.
  const Case cases[] = {
      {col(u"A", DB_CT_DOUBLE, 19, 0), " BIGINT"},           {col(u"A", DB_CT_DOUBLE, 15, 0), " DOUBLE PRECISION"},
      {col(u"A", DB_CT_DOUBLE, 12, 3), " NUMERIC(12,3)"},    {col(u"A", DB_CT_FLOAT, 6, 0), " REAL"},
      {col(u"A", DB_CT_FLOAT, 6, 2), " NUMERIC(6,2)"},       {col(u"A", DB_CT_STRING, 0), " VARCHAR(255)"},
      {col(u"A", DB_CT_NSTRING, 30), " NVARCHAR(30)"},       {col(u"A", DB_CT_UUID), " CHAR(38)"},
      {col(u"A", DB_CT_DATE), " TIMESTAMP"},                 {col(u"A", DB_CT_INT64), " BIGINT"},
  };
  for (const Case& c : cases) {
    std::u16string clause;
    ASSERT_EQ(vyr::netezza::S_make_dbms_column_type(c.c, &clause), 0);
    EXPECT_EQ(N(clause.c_str()), c.clause);
  }
  std::u16string clause;
  // A type number outside the known ones is an error, not a fallback to some default clause.
  EXPECT_EQ(vyr::netezza::S_make_dbms_column_type(col(u"A", 42), &clause), QO_INVALID_COLUMN_TYPE);
}

TEST_F(NzCreate, GeometryColumnTakesTheRoomTheRowLeaves) {
  struct Case {
    bool maker;
    const char16_t* name;
    int32_t flags;
    const char* clause;  // null: refused before any statement
  };
  // Flag 0x10 gets the ceiling of 64000, while flag 2 gets a small fixed size, 140 as geometry or
  // 80 as text. Without the maker's package the column is a plain VARCHAR that only its name marks
  // as spatial, so SHAPE is accepted in either case and GEOM is refused.
  const Case cases[] = {
      {true, u"GEOM", 0x10, " ST_GEOMETRY(64000)"},  // the room left (65535 - 35) is above the ceiling
      {true, u"GEOM", 2, " ST_GEOMETRY(140)"},
      {false, u"SHAPE", 0x10, " VARCHAR(64000)"},
      {false, u"shape", 2, " VARCHAR(80)"},
      {false, u"GEOM", 0x10, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(N(c.name));
    open_with(c.maker);
    DB_COLUMN_METADATA shape = col(c.name, DB_CT_SHAPE);
    shape.shape_flags = c.flags;
    // The CLOB column is left out of the expected CREATE TABLE: the statement goes straight to ID.
    Table t({col(u"NOTES", DB_CT_CLOB), col(u"ID", DB_CT_INTEGER, 10, 0, 0), shape});
    // The create itself refused, so nothing else is asked: the text is what counts here.
    if (c.clause) {
      odbc_.expect(("CREATE TABLE EDITOR1.PARCELS (ID INTEGER NOT NULL, " + N(c.name) + c.clause + " ) ").c_str());
      odbc_.fail("42000", 1100, "refused");
    }
    EXPECT_EQ(DB_dbms_table_create_with_metadata(inst_, nullptr, &t.m, nullptr),
              c.clause ? QO_DB_IO_ERROR : QO_NAME_TOO_LONG);
  }
}

TEST_F(NzCreate, KeyDistributesAndConstrainsTheTable) {
  open_with(true);
  Table t({col(u"ID", DB_CT_INTEGER, 10, 0, 0), col(u"PART", DB_CT_SMALLINT, 5, 0, 0), col(u"NAME", DB_CT_STRING, 20)},
          2);
  // default_text is a bare pointer into this string, so the string has to outlive the create.
  std::u16string dflt = u"'none'";
  t.columns[2].default_text = dflt.data();
  t.columns[2].unique = 1;
  // The order is fixed: the table, then defaults, primary key, unique constraints, and last the
  // geometry rows. The distribution lists the key columns in key order.
  odbc_.expect(
      "CREATE TABLE EDITOR1.PARCELS (ID INTEGER NOT NULL, PART SMALLINT NOT NULL, NAME VARCHAR(20) )  DISTRIBUTE ON "
      "( ID , PART ) ");
  odbc_.expect(" ALTER TABLE EDITOR1.PARCELS ALTER COLUMN NAME SET DEFAULT 'none' ");
  odbc_.expect(" ALTER TABLE EDITOR1.PARCELS ADD PRIMARY KEY  ( ID , PART )");
  odbc_.expect(" ALTER TABLE EDITOR1.PARCELS ADD UNIQUE ( NAME ) ");
  odbc_.expect(kDeleteRows);
  odbc_.binds({"EDITOR1", "PARCELS"});
  ASSERT_EQ(DB_dbms_table_create_with_metadata(inst_, nullptr, &t.m, nullptr), 0);
  // A named key keeps its name.
  open_with(true);
  vyr::core::wcopy(t.m.pk_constraint, DB_METADATA_TABLE_LEN, u"PARCELS_PK");
  // Default and unique are cleared on the same table object; otherwise the second create would
  // send their ALTER statements again.
  t.columns[2].default_text = nullptr;
  t.columns[2].unique = 0;
  // PART stays in the key array but is no longer counted, so distribution and key name ID alone.
  t.m.pk_column_count = 1;
  odbc_.expect(
      "CREATE TABLE EDITOR1.PARCELS (ID INTEGER NOT NULL, PART SMALLINT NOT NULL, NAME VARCHAR(20) )  DISTRIBUTE ON "
      "( ID ) ");
  odbc_.expect(" ALTER TABLE EDITOR1.PARCELS ADD CONSTRAINT PARCELS_PK PRIMARY KEY  ( ID )");
  odbc_.expect(kDeleteRows);
  odbc_.binds({"EDITOR1", "PARCELS"});
  ASSERT_EQ(DB_dbms_table_create_with_metadata(inst_, nullptr, &t.m, nullptr), 0);
}

TEST_F(NzCreate, GeometryColumnIsRegisteredWithItsTypeAndDimension) {
  open_with(false);
  lighttest::Ref ref(lighttest::wkt_of(4326).c_str());
  ASSERT_EQ(KxCoordRefSetOriginsUnits(ref.ref, -400, -400, 1000000, -100000, 1000, -100000, 1000), 0);
  QO_LAYER layer{};
  // The layer only borrows the reference, so ref must live until the create returns.
  layer.coordref = ref.ref;
  DB_COLUMN_METADATA shape = col(u"SHAPE", DB_CT_SHAPE);
  shape.shape_flags = 0x10 | 0x40000 | 0x10000 | 0x80000;  // multipart areas with z values and measures
  Table t({col(u"ID", DB_CT_INTEGER, 10, 0, 0), shape});
  odbc_.expect("CREATE TABLE EDITOR1.PARCELS (ID INTEGER NOT NULL, SHAPE VARCHAR(64000) ) ");
  odbc_.expect(kDeleteRows);
  odbc_.binds({"EDITOR1", "PARCELS"});
  odbc_.expect(kMatchSql);
  odbc_.binds({lighttest::wkt_of(4326), "EPSG", "4326"});
  // The SRID found here is used as it is; no new reference system is inserted.
  odbc_.row({"4326"});
  odbc_.expect(kInsertRow);
  // 3006 is the WKB code of a multipolygon, 6, plus 3000 for z and m together. The dimension 4
  // counts x, y, z and m.
  odbc_.binds({"GISDB", "EDITOR1", "PARCELS", "SHAPE", "3006", "4", "4326"});
  ASSERT_EQ(DB_dbms_table_create_with_metadata(inst_, nullptr, &t.m, &layer), 0);
  const std::string row = "\n1=GISDB;2=EDITOR1;3=PARCELS;4=SHAPE;5=3006;6=4;7=4326;\n";
  EXPECT_EQ(tail(odbc_.params_log(), row.size()), row);
}

TEST_F(NzCreate, FailedStepDropsTheTableItMade) {
  open_with(true);
  Table t({col(u"ID", DB_CT_INTEGER, 10, 0, 0)}, 1);
  odbc_.expect("CREATE TABLE EDITOR1.PARCELS (ID INTEGER NOT NULL )  DISTRIBUTE ON ( ID ) ");
  odbc_.expect(" ALTER TABLE EDITOR1.PARCELS ADD PRIMARY KEY  ( ID )");
  odbc_.fail("42000", 1100, "key refused");
  // The undo mirrors the create: the geometry rows go first, then the table. The key fails after
  // the table exists, so without the drop a half-made table would remain.
  odbc_.expect(kDeleteRows);
  odbc_.binds({"EDITOR1", "PARCELS"});
  odbc_.expect("DROP TABLE EDITOR1.PARCELS");
  EXPECT_EQ(DB_dbms_table_create_with_metadata(inst_, nullptr, &t.m, nullptr), QO_DB_IO_ERROR);
  // Delete and drop both succeed after the failure, yet the message must still be that of the key,
  // or the caller would not learn the cause.
  EXPECT_NE(N(inst_->common.xerr.message).find("key refused"), std::string::npos) << "the failing step's diagnostic";
}

TEST_F(NzCreate, NewColumns) {
  struct Case {
    DB_COLUMN_METADATA c;
    const char* sql;  // null: refused before any statement
    int rc;
  };
  DB_COLUMN_METADATA serial = col(u"N", DB_CT_INTEGER);
  serial.serial = 1;
  DB_COLUMN_METADATA unique = col(u"CODE", DB_CT_STRING, 8);
  unique.unique = 1;
  // A NOT NULL column needs a value for rows already in the table, so a default is added by type:
  // the current time, 0 or the all-zero identifier. A nullable column such as CODE gets none.
  // Serial and BLOB columns are refused as unavailable, a shape as an invalid type.
  const Case cases[] = {
      {col(u"SEEN", DB_CT_DATE, 0, 0, 0),
       " ALTER TABLE parcels ADD COLUMN SEEN  TIMESTAMP  NOT NULL  DEFAULT  CURRENT_TIMESTAMP ", 0},
      {col(u"N", DB_CT_SMALLINT, 0, 0, 0), " ALTER TABLE parcels ADD COLUMN N  SMALLINT  NOT NULL  DEFAULT  0 ", 0},
      {col(u"U", DB_CT_UUID, 0, 0, 0),
       " ALTER TABLE parcels ADD COLUMN U  CHAR(38)  NOT NULL  DEFAULT  '{00000000-0000-0000-0000-000000000000}' ", 0},
      {unique, " ALTER TABLE parcels ADD COLUMN CODE  VARCHAR(8)  UNIQUE ", 0},
      {serial, nullptr, QO_OPERATION_NOT_AVAILABLE},
      {col(u"B", DB_CT_BLOB), nullptr, QO_OPERATION_NOT_AVAILABLE},
      {col(u"G", DB_CT_SHAPE), nullptr, QO_INVALID_COLUMN_TYPE},
  };
  // One session serves all cases, as each sends at most one statement. The table name is sent as
  // given, neither folded nor prefixed with its owner, unlike in the create.
  open_with(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(N(c.c.name));
    if (c.sql) odbc_.expect(c.sql);
    EXPECT_EQ(DB_table_add_column_with_metadata(inst_, u"parcels", &c.c), c.rc);
  }
}

}  // namespace
