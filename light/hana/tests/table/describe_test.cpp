// Column descriptions and table metadata over the scripted driver: the geometry types
// of HANA's driver are the shape column, the catalogue gives views, defaults, identity
// columns (a BIGINT identity reported as an integer), the primary key in position order,
// and only single-column unique constraints mark a column unique.
#include <cstdlib>
#include <string>

#include "../hn_scripted.h"

namespace {

using hntest::N;

// A count answers one row in any case, so "0" means a table and "1" a view.
constexpr const char* kIsViewSql = " SELECT count(*)  FROM views  WHERE schema_name = ? AND view_name = ?";
// Samples one value that is neither null nor empty. A multi-part type has the code of its single
// type plus 262144, as in 262144 + 16 = 262160 for ST_MULTIPOLYGON.
constexpr const char* kEmptyFlagsSql =
    " SELECT TOP 1    CASE SHAPE.ST_GeometryType()    WHEN 'ST_POINT'           THEN 2    WHEN 'ST_LINESTRING'      "
    "THEN 4    WHEN 'ST_POLYGON'         THEN 16    WHEN 'ST_MULTIPOINT'      THEN 262146    WHEN "
    "'ST_MULTILINESTRING' THEN 262148    WHEN 'ST_MULTIPOLYGON'    THEN 262160    ELSE 1    END  FROM "
    "EDITOR1.PLACES  WHERE SHAPE IS NOT NULL AND        SHAPE.ST_IsEmpty() = 0";
// There is no ORDER BY, so the order of the rows says nothing about the order of the table's
// columns; column_name is what identifies a row.
constexpr const char* kExtendedSql =
    " SELECT   column_name, default_value, data_type_id, length, scale,   generated_always_as  FROM  table_columns "
    "WHERE schema_name = ?  AND table_name = ? ";
constexpr const char* kPrimaryKeySql =
    " SELECT    COALESCE(index_name,'(Unnamed Index)') AS pk_name ,    column_name     AS  pkcol_name ,    position "
    "AS  pkcol_num  FROM index_columns  WHERE schema_name = ? AND table_name = ? AND constraint = 'PRIMARY KEY' ORDER "
    "BY position ";
// The inner query keeps the indexes that have exactly one column. Both levels are limited to the
// same table, so the schema and the name are bound twice, four parameters in all.
constexpr const char* kUniqueSql =
    " SELECT column_name  FROM index_columns  WHERE schema_name = ? AND table_name = ? AND (constraint = 'UNIQUE' OR "
    "constraint = 'NOT_NULL_UNIQUE') AND index_oid IN   (SELECT index_oid    FROM index_columns    WHERE schema_name "
    "= ? AND table_name = ?    GROUP BY index_oid    HAVING COUNT(*) = 1) ORDER BY position ";

class HnDescribe : public hntest::Scripted {
 protected:
  // Scripts the answer to the column query of EDITOR1.PLACES. Call it at the point where that
  // statement is due among the other expectations. The last argument says whether the column
  // accepts nulls.
  void expect_places_columns() {
    odbc_.expect("SELECT * FROM EDITOR1.PLACES");
    odbc_.column("ID", -5, 19, 0, false);      // BIGINT
    odbc_.column("CODE", 12, 10, 0, false);    // VARCHAR(10)
    odbc_.column("ZONE", 4, 10, 0, true);      // INTEGER
    odbc_.column("SHAPE", 74, 0, 0, true);     // ST_GEOMETRY
  }
};

TEST_F(HnDescribe, GeometryTypesAreTheShapeColumn) {
  open_ready();
  expect_places_columns();
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  ASSERT_EQ(DB_table_describe(inst_, u"EDITOR1.PLACES", nullptr, &count, &defs), 0);
  ASSERT_EQ(count, 4);
  EXPECT_EQ(defs[0].type, DB_CT_DOUBLE) << "64-bit integers are doubles unless the server keeps them";
  EXPECT_EQ(defs[1].type, DB_CT_STRING);
  EXPECT_EQ(defs[2].type, DB_CT_INTEGER);
  EXPECT_EQ(defs[3].type, DB_CT_SHAPE);
  EXPECT_EQ(defs[3].nullable, 1);
  // The definitions are one block, so a single free releases them.
  std::free(defs);
  EXPECT_EQ(DB_table_describe(inst_, u"EDITOR1.PLACES WHERE 1=0 --", nullptr, &count, &defs), QO_INVALID_NAME);
}

TEST_F(HnDescribe, MetadataFromTheCatalogue) {
  open_ready();
  odbc_.expect(kIsViewSql);
  odbc_.binds({"EDITOR1", "PLACES"});
  odbc_.row({"0"});
  expect_places_columns();
  // No row follows, so nothing could be sampled; this is what leads to the shape_flags of 0x4001f
  // checked below.
  odbc_.expect(kEmptyFlagsSql);  // an empty column
  odbc_.expect(kExtendedSql);
  odbc_.binds({"EDITOR1", "PLACES"});
  // The type id -5 is the BIGINT of the column query. The IDENTITY text makes the column serial,
  // and being serial turns its type into an integer, where a plain BIGINT is described as a
  // double.
  odbc_.row({"ID", nullptr, "-5", "19", "0", "IDENTITY"});
  odbc_.row({"CODE", "'none'", "12", "10", "0", nullptr});
  odbc_.row({"ZONE", nullptr, "3", "10", "0", nullptr});
  odbc_.expect(kPrimaryKeySql);
  odbc_.binds({"EDITOR1", "PLACES"});
  odbc_.row({"PLACES_PK", "ID", "1"});
  odbc_.expect(kUniqueSql);
  odbc_.binds({"EDITOR1", "PLACES", "EDITOR1", "PLACES"});
  // CODE alone is unique; a composite (CODE, ZONE) constraint gives no row here.
  odbc_.row({"CODE"});
  DB_TABLE_METADATA m{};
  ASSERT_EQ(DB_table_get_dbms_metadata(inst_, nullptr, u"places", 0x10, &m), 0);
  EXPECT_EQ(N(m.owner), "EDITOR1");
  EXPECT_EQ(m.is_view, 0);
  // The session's user owns the table, so all rights, 2 + 4 + 8 + 16, are reported and no grant
  // query is scripted.
  EXPECT_EQ(m.privileges, 30);
  ASSERT_EQ(m.column_count, 4);
  EXPECT_EQ(m.columns[0].serial, 1);
  EXPECT_EQ(m.columns[0].column_type, DB_CT_INTEGER) << "a BIGINT identity as the client's identity column";
  EXPECT_EQ(N(m.columns[1].default_text), "'none'");
  EXPECT_EQ(m.columns[1].unique, 1);
  EXPECT_EQ(m.columns[1].serial, 0);
  EXPECT_EQ(m.columns[2].unique, 0);
  EXPECT_EQ(m.columns[2].size, 10);
  EXPECT_EQ(m.columns[3].spatial_kind, 12);
  EXPECT_EQ(m.columns[3].shape_flags, 0x4001f);
  ASSERT_EQ(m.pk_column_count, 1);
  EXPECT_EQ(N(m.pk_columns[0]), "ID");
  EXPECT_EQ(N(m.pk_constraint), "PLACES_PK");
  // Each default text is an allocation of its own and must be freed before the column array that
  // points to it. Columns without a default hold null, which free accepts.
  for (int32_t i = 0; i < m.column_count; ++i) std::free(m.columns[i].default_text);
  std::free(m.columns);
  std::free(m.pk_columns);

  // A key position outside any key is refused.
  DB_TABLE_METADATA bad{};
  odbc_.expect(kIsViewSql);
  odbc_.binds({"EDITOR1", "PLACES"});
  odbc_.row({"1"});
  expect_places_columns();
  odbc_.expect(kEmptyFlagsSql);
  odbc_.expect(kPrimaryKeySql);
  odbc_.binds({"EDITOR1", "PLACES"});
  // The position comes from the catalogue as text, and 65 must be turned down before it is used to
  // place a key column.
  odbc_.row({"K", "ID", "65"});
  EXPECT_EQ(DB_table_get_dbms_metadata(inst_, nullptr, u"places", 0x8, &bad), QO_INVALID_PARAM_VALUE);
  // The view flag was read before the key failed, so a refused call can leave the structure partly
  // filled. The caller still has to free both arrays; the zero initialisation makes that valid
  // even where nothing was allocated.
  EXPECT_EQ(bad.is_view, 1);
  std::free(bad.columns);
  std::free(bad.pk_columns);
}

}  // namespace
