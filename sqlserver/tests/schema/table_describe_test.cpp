// A table's columns in the client's terms: the type mapping as one table of cases, the
// catalogue description over the scripted driver (row-id marks, the layer's spatial
// column, names too long, tables of another database left again on every path), keyset
// tables without SQL, support-table names, spatial kinds and a registration's table.
#include <cstdlib>
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "schema/mss_table_describe.h"
#include "vyr/backend/tables.h"
#include "vyr/core/wstring.h"

namespace {

using msstest::expect_version;
using msstest::N;
using msstest::Scripted;
using namespace vyr::sqlserver;

TEST(MssTypeMapping, EverySqlServerTypeName) {
  DB_INSTANCE inst{};
  inst.case_rule = 2;
  // The two configurations differ in int64types alone, so a pair of cases such as the two bigint
  // rows shows the effect of that one switch.
  DB_SERVER_CONFIG with_int64{}, without_int64{};
  with_int64.int64types = 1;
  // The first fields are what the catalogue reports for a column, and the last three are the
  // client's type, size and decimal digits expected for it.
  struct Case {
    const char16_t* type;
    int32_t max_length, precision, scale;
    bool int64;
    int32_t client_type, size, digits;
  };
  // max_length counts bytes, so nvarchar 100 gives 50 characters, while -1 marks a MAX type and
  // gives a large-object type. Numerics of scale 0 go by precision: 4 is SMALLINT, 9 is INTEGER,
  // and 18 is INT64, or DOUBLE without 64-bit support. With scale 2, precision 5 gives FLOAT and
  // 10 gives DOUBLE. The NVARCHAR row shows that a type name in capitals is matched as well.
  const Case cases[] = {
      {u"varchar", -1, 0, 0, true, DB_CT_CLOB, 2147483647, 0},
      {u"char", 10, 0, 0, true, DB_CT_STRING, 10, 0},
      {u"nvarchar", 100, 0, 0, true, DB_CT_NSTRING, 50, 0},
      {u"NVARCHAR", -1, 0, 0, true, DB_CT_NCLOB, 2147483647, 0},
      {u"int", 4, 10, 0, true, DB_CT_INTEGER, 10, 0},
      {u"bit", 1, 1, 0, true, DB_CT_SMALLINT, 1, 0},
      {u"bigint", 8, 19, 0, true, DB_CT_INT64, 19, 0},
      {u"bigint", 8, 19, 0, false, DB_CT_DOUBLE, 19, 0},
      {u"numeric", 5, 4, 0, true, DB_CT_SMALLINT, 4, 0},
      {u"numeric", 5, 9, 0, true, DB_CT_INTEGER, 9, 0},
      {u"numeric", 9, 18, 0, true, DB_CT_INT64, 18, 0},
      {u"decimal", 9, 18, 0, false, DB_CT_DOUBLE, 18, 0},
      {u"numeric", 9, 10, 2, true, DB_CT_DOUBLE, 10, 2},
      {u"numeric", 5, 5, 2, true, DB_CT_FLOAT, 5, 2},
      {u"float", 8, 53, 0, true, DB_CT_DOUBLE, 0, 0},
      {u"real", 4, 24, 0, true, DB_CT_FLOAT, 0, 0},
      {u"money", 8, 19, 4, true, DB_CT_DOUBLE, 19, 4},
      {u"datetime2", 8, 27, 7, true, DB_CT_DATE, 0, 0},
      {u"varbinary", -1, 0, 0, true, DB_CT_BLOB, 2147483647, 0},
      {u"ntext", 16, 0, 0, true, DB_CT_NCLOB, 1073741823, 0},
      {u"uniqueidentifier", 16, 0, 0, true, DB_CT_UUID, 38, 0},
      {u"geometry", -1, 0, 0, true, DB_CT_SHAPE, 0, 0},
      {u"xml", -1, 0, 0, true, DB_CT_XML, 2147483647, 0},
      {u"ST_Raster", -1, 0, 0, true, DB_CT_RASTER, 0, 0},
      {u"sql_variant", 8016, 0, 0, true, DB_CT_OTHER, 0, 0},
  };
  for (const Case& c : cases) {
    // The instance borrows a pointer to one of the two local configurations, so it must be set
    // before the mapping is called.
    inst.server_config = c.int64 ? &with_int64 : &without_int64;
    DB_COLUMN_DEF d{};
    db_map_dbms_to_vyr_type(&inst, u"c", c.type, true, c.max_length, c.precision, c.scale, &d);
    const std::string what = N(c.type) + "(" + std::to_string(c.precision) + "," + std::to_string(c.scale) + ")";
    EXPECT_EQ(d.type, c.client_type) << what;
    EXPECT_EQ(d.size, c.size) << what;
    EXPECT_EQ(d.decimal_digits, c.digits) << what;
    EXPECT_EQ(d.nullable, 1) << what;
  }
}

TEST(MssTypeMapping, SupportTableNames) {
  DB_INSTANCE inst{};
  inst.case_rule = 2;
  // A short name is one of certain letters followed by nothing or by digits up to the end, so f
  // and f12 match but f1x and a7b do not. Case matters for these: D7 matches and F12 does not. An
  // owner in front, as in gis.f12, is no obstacle.
  for (const char16_t* yes : {u"f12", u"s3", u"D7", u"a1", u"i15", u"f", u"gis.f12", u"VYR_XML_DOC4", u"keyset_17_gisdb",
                              u"gis.VYR_GEOMETRY3", u"VYR_logfile_data"})
    EXPECT_EQ(db_is_support_table_name(&inst, yes), 1) << N(yes);
  for (const char16_t* no : {u"F12", u"f1x", u"a7b", u"parcels", u"gis.roads"})
    EXPECT_EQ(db_is_support_table_name(&inst, no), 0) << N(no);
  // The same name was accepted under rule 2 above, so the comparison of the longer names depends
  // on the instance's case rule.
  inst.case_rule = 1;
  EXPECT_EQ(db_is_support_table_name(&inst, u"VYR_XML_DOC4"), 0) << "exact on a case-sensitive database";
}

using MssTableDescribe = Scripted;

// The outer join keeps a column whose type finds no base type, and the last name is then null.
// Ordering by column_id fixes the order in which the definitions come back.
constexpr const char* kColumns =
    "SELECT c.name,t.name,c.is_nullable,c.max_length,c.precision,c.scale,t2.name     FROM sys.columns c INNER JOIN "
    "sys.types t ON t.user_type_id  = c.user_type_id     INNER JOIN sys.objects o ON o.object_id = c.object_id     LEFT "
    "OUTER JOIN sys.types t2 on t.system_type_id = t2.user_type_id     WHERE o.name = ? and  schema_name(o.schema_id) "
    "= ?     ORDER BY c.column_id";

// Describes the seven result columns in the order of the select list. The scripted rows give their
// values as strings in this same order, so a change in the query has to be made here and in the
// rows too.
void describe_columns(vyr::odbc::ScriptedOdbc& odbc) {
  odbc.column("name", SQL_WVARCHAR, 128, 0, true);
  odbc.column("type", SQL_WVARCHAR, 128, 0, true);
  odbc.column("is_nullable", SQL_INTEGER, 10, 0, true);
  odbc.column("max_length", SQL_INTEGER, 10, 0, true);
  odbc.column("precision", SQL_INTEGER, 10, 0, true);
  odbc.column("scale", SQL_INTEGER, 10, 0, true);
  odbc.column("base", SQL_WVARCHAR, 128, 0, true);
}

TEST_F(MssTableDescribe, CatalogueColumnsRowIdsAndTheLayersSpatialColumn) {
  open_ready();
  expect_version(odbc_, inst_);
  odbc_.expect(kColumns);
  odbc_.binds({"PARCELS", "GIS"});
  describe_columns(odbc_);
  odbc_.row({"OBJECTID", "int", "0", "4", "10", "0", nullptr});
  odbc_.row({"NAME", "nvarchar", "1", "100", "0", "0", nullptr});
  odbc_.row({"SHAPE", "int", "1", "4", "10", "0", nullptr});
  // postcode is unknown to the mapping, so the base name varchar in the last place decides the
  // type.
  odbc_.row({"CODE", "postcode", "1", "12", "0", "0", "varchar"});
  odbc_.expect(
      "SELECT spatial_column FROM gisdb.vyr.VYR_layers WHERE database_name = ? AND table_name = ? AND owner = ? AND ( "
      "spatial_column = ? OR spatial_column = ?)");
  // Only the integer columns are asked about, OBJECTID and SHAPE, which is why the query has two
  // spatial_column conditions. NAME and CODE are left out.
  odbc_.binds({"GISDB", "PARCELS", "GIS", "OBJECTID", "SHAPE"});
  odbc_.row({"SHAPE"});
  DB_REGINFO reg{};
  reg.object_flags = 1 | 2 | 0x10 | 4;
  // The registration names the row-id column. It makes OBJECTID come back with rowid_kind 4, while
  // NAME, a plain column of the same table, gets 3.
  vyr::core::wcopy(reg.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  ASSERT_EQ(DB_table_describe_from_dbms(inst_, u"gis.parcels", &reg, &count, &defs), 0);
  ASSERT_EQ(count, 4);
  EXPECT_EQ(defs[0].rowid_kind, 4) << "engine ids of 64 bits";
  EXPECT_EQ(defs[0].nullable, 0);
  EXPECT_EQ(defs[1].type, DB_CT_NSTRING);
  EXPECT_EQ(defs[1].size, 50);
  EXPECT_EQ(defs[1].rowid_kind, 3);
  // The catalogue reported this column as int. The layers table's answer turns it into a shape
  // after the mapping has run.
  EXPECT_EQ(defs[2].type, DB_CT_SHAPE) << "the layer's spatial column";
  EXPECT_EQ(defs[3].type, DB_CT_STRING) << "a user type described as its base type";
  // The array is allocated by the call and handed over to the caller, who frees it with free.
  std::free(defs);
  EXPECT_NE(odbc_.params_log().find("1=PARCELS;2=GIS;"), std::string::npos) << odbc_.params_log();
  EXPECT_NE(odbc_.params_log().find("1=GISDB;2=PARCELS;3=GIS;4=OBJECTID;5=SHAPE;"), std::string::npos);
}

// A table none of whose integer columns is a layer's spatial column: the layers table
// answers no row, and the columns stay as the catalogue describes them.
TEST_F(MssTableDescribe, IntegerColumnsNoLayerNamesStayIntegers) {
  open_ready();
  expect_version(odbc_, inst_);
  odbc_.expect(kColumns);
  odbc_.binds({"PLAIN", "GIS"});
  describe_columns(odbc_);
  odbc_.row({"OBJECTID", "int", "0", "4", "10", "0", nullptr});
  odbc_.row({"NAME", "nvarchar", "1", "100", "0", "0", nullptr});
  odbc_.expect(
      "SELECT spatial_column FROM gisdb.vyr.VYR_layers WHERE database_name = ? AND table_name = ? AND owner = ? AND ( "
      "spatial_column = ?)");
  // OBJECTID is the one integer column, so the query shrinks to a single spatial_column condition
  // and binds four values instead of five.
  odbc_.binds({"GISDB", "PLAIN", "GIS", "OBJECTID"});
  DB_REGINFO reg{};
  reg.object_flags = 1 | 2 | 0x10 | 4;
  vyr::core::wcopy(reg.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  ASSERT_EQ(DB_table_describe_from_dbms(inst_, u"gis.plain", &reg, &count, &defs), 0);
  ASSERT_EQ(count, 2);
  // An empty answer from the layers table is not an error: the description succeeds and the mapped
  // types stand.
  EXPECT_EQ(defs[0].type, DB_CT_INTEGER);
  EXPECT_EQ(defs[1].type, DB_CT_NSTRING);
  std::free(defs);
}

TEST_F(MssTableDescribe, RefusalsAndAnotherDatabase) {
  open_ready();
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  // No column: no such table.
  expect_version(odbc_, inst_);
  odbc_.expect(kColumns);
  odbc_.binds({"GONE", "GIS"});
  describe_columns(odbc_);
  // The registration may be null. With no column found, no layers query is expected before the
  // refusal.
  EXPECT_EQ(DB_table_describe_from_dbms(inst_, u"gis.gone", nullptr, &count, &defs), QO_TABLE_NOEXIST);
  // A name of 32 characters stops the description, in another database, which is left again.
  inst_->single_database = 0;
  odbc_.expect("SELECT count(*) FROM other.vyr.VYR_table_registry where database_name != 'other'");
  odbc_.row({"1"});
  odbc_.expect("use [other]");
  odbc_.expect(kColumns);
  odbc_.binds({"WIDE", "GIS"});
  describe_columns(odbc_);
  // A good column comes first, so the refusal strikes when one definition has already been read.
  // The null array checked below shows that a partial result is not handed over.
  odbc_.row({"A", "int", "1", "4", "10", "0", nullptr});
  // The 26 letters and 6 digits make 32 characters, one more than the 31 that a name may have.
  odbc_.row({"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", "int", "1", "4", "10", "0", nullptr});
  // The switch back is expected although the description fails. Without it, the connection's later
  // statements would run in the other database.
  odbc_.expect("use [gisdb]");
  EXPECT_EQ(DB_table_describe_from_dbms(inst_, u"[other].gis.wide", nullptr, &count, &defs), QO_NAME_TOO_LONG);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(defs, nullptr);
  EXPECT_EQ(N(inst_->current_database), "gisdb") << "back on the first database";
  EXPECT_EQ(N(inst_->common.xerr.message), "Column name 'ABCDEFGHIJKLMNOPQRSTUVWXYZ012345' exceeds 31 characters long.");

  // A keyset table is described without any statement.
  const size_t sent = odbc_.statements().size();
  ASSERT_EQ(DB_table_describe(inst_, u"tempdb.dbo.##keyset_17_gisdb", nullptr, &count, &defs), 0);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(N(defs[0].name), "KEYSET_ID");
  std::free(defs);
  EXPECT_EQ(odbc_.statements().size(), sent);
}

TEST_F(MssTableDescribe, SpatialKindsAndARegistrationsTable) {
  open_ready();
  constexpr const char* kKind =
      "SELECT DATA_TYPE FROM INFORMATION_SCHEMA.COLUMNS WHERE    table_schema = ? AND table_name = ? AND column_name = ?";
  struct Case {
    const char* answer;  // null: no row
    int rc, kind;
  };
  // geography gives 1 and geometry gives 2, with the case of the answer ignored. A column of
  // another type and a column that is not found have separate codes, and both leave kind at 0.
  for (const Case& c : {Case{"geography", 0, 1}, Case{"Geometry", 0, 2}, Case{"int", QO_INVALID_COLUMN_KIND, 0},
                        Case{nullptr, QO_COLUMN_NOEXIST, 0}}) {
    odbc_.expect(kKind);
    odbc_.binds({"gis", "parcels", "shape"});
    odbc_.column("DATA_TYPE", SQL_WVARCHAR, 128, 0, true);
    // Without a row the statement still has its column description, so the call sees an empty
    // result and not a failed statement.
    if (c.answer) odbc_.row({c.answer});
    // The start value -1 is none of the expected results, so a kind of 0 after a refusal must have
    // been written by the call.
    int32_t kind = -1;
    EXPECT_EQ(db_column_get_spatial_kind(inst_, u"\"gis\"", u"parcels", u"shape", &kind), c.rc) << c.answer;
    EXPECT_EQ(kind, c.kind);
  }
  EXPECT_NE(odbc_.params_log().find("1=gis;2=parcels;3=shape;"), std::string::npos) << "the owner without quotes";

  DB_REGINFO reg{};
  vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"gis");
  vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"parcels_v");
  expect_version(odbc_, inst_);
  odbc_.expect("SELECT xtype from sys.sysobjects where name = ? and schema_name(uid) = ? ");
  odbc_.binds({"parcels_v", "gis"});
  odbc_.column("xtype", SQL_WVARCHAR, 2, 0, true);
  // The type comes back padded to two characters, so V must be recognised with its trailing blank.
  odbc_.row({"V "});
  ASSERT_EQ(db_registration_verify_table(inst_, &reg), 0);
  EXPECT_EQ(reg.object_flags & 0x80, 0x80) << "a view";
  // The same lookup now has no row to answer, so the registration's table or view is gone and the
  // call reports that. The version is not asked for again.
  odbc_.expect("SELECT xtype from sys.sysobjects where name = ? and schema_name(uid) = ? ");
  odbc_.binds({"parcels_v", "gis"});
  odbc_.column("xtype", SQL_WVARCHAR, 2, 0, true);
  EXPECT_EQ(db_registration_verify_table(inst_, &reg), QO_TABLE_NOEXIST);
}


// Builds the exact text the describe call is expected to send. The prefix goes before each sys.
// name in the FROM and join clauses, so "tempdb." moves the whole lookup into that database.
std::string metadata_query(bool extended, const char* prefix) {
  const std::string p = prefix;
  std::string sql =
      "SELECT c.name,t.name,c.is_nullable,c.max_length,c.precision,c.scale,    t2.name,c.is_identity,c.is_computed,o.type";
  // This adds a marker inside the select list, ahead of those in the WHERE clause. The table's
  // full name is therefore bound first, and the table and owner become the second and third
  // values.
  if (extended) sql += ",d.definition,has_perms_by_name (?,'OBJECT','UPDATE', c.name,'COLUMN')";
  sql += " FROM " + p + "sys.columns c INNER JOIN " + p + "sys.types t ON t.user_type_id  = c.user_type_id     INNER JOIN " +
         p + "sys.objects o ON o.object_id = c.object_id     LEFT OUTER JOIN " + p +
         "sys.types t2 on t.system_type_id = t2.user_type_id";
  // A left join, because most columns have no default constraint and would otherwise drop out of
  // the description.
  if (extended)
    sql += " LEFT JOIN " + p +
           "sys.default_constraints d      ON d.parent_object_id = c.object_id      AND c.column_id = d.parent_column_id";
  return sql + " WHERE o.name = ? and  schema_name(o.schema_id) = ?     ORDER BY c.column_id";
}

// The first seven columns are those of the plain description, so this builds on describe_columns.
// The last two exist only in the extended query and must follow the same switch as metadata_query.
void describe_metadata(vyr::odbc::ScriptedOdbc& odbc, bool extended) {
  describe_columns(odbc);
  odbc.column("is_identity", SQL_INTEGER, 10, 0, true);
  odbc.column("is_computed", SQL_INTEGER, 10, 0, true);
  odbc.column("type", SQL_VARCHAR, 2, 0, true);
  if (!extended) return;
  odbc.column("definition", SQL_WLONGVARCHAR, 0, 0, true);
  odbc.column("may_update", SQL_INTEGER, 10, 0, true);
}

// The default texts are separate allocations, so they go before the array that points to them. A
// column without a default holds null, which free accepts.
void free_metadata(int32_t count, DB_COLUMN_METADATA* columns) {
  for (int32_t i = 0; i < count; ++i) std::free(columns[i].default_text);
  std::free(columns);
}


// The client's table metadata: types, identity, computed and numeric marks, spatial kinds;
// with defaults and rights asked for, the default texts and the columns the user may not
// update; the geometry attribute column left out on request.
TEST_F(MssTableDescribe, ColumnMetadataWithDefaultsAndRights) {
  open_ready();
  inst_->system_tables = 0;
  // The extended form matches the true passed to the call below, which asks for defaults and
  // rights.
  odbc_.expect(metadata_query(true, "").c_str());
  odbc_.binds({"gis.parcels", "PARCELS", "GIS"});
  describe_metadata(odbc_, true);
  odbc_.row({"OBJECTID", "int", "0", "4", "10", "0", nullptr, "1", "0", "U ", nullptr, "1"});
  // The last value 0 says that the user may not update PRICE, and ((0)) is its default as the
  // catalogue stores it.
  odbc_.row({"PRICE", "money", "1", "8", "19", "4", nullptr, "0", "0", "U ", "((0))", "0"});
  // AREA may be updated as far as rights go, but it is computed, and that alone must make it
  // read-only.
  odbc_.row({"AREA", "float", "1", "8", "53", "0", nullptr, "0", "1", "U ", nullptr, "1"});
  odbc_.row({"SHAPE", "geography", "1", "-1", "0", "0", nullptr, "0", "0", "U ", nullptr, "1"});
  odbc_.row({"KWX_GEOMATTR_DATA", "varbinary", "1", "-1", "0", "0", nullptr, "0", "0", "U ", nullptr, "1"});
  // The spatial column's entity mask comes from a sampled shape: none here.
  odbc_.expect("SELECT DATA_TYPE FROM INFORMATION_SCHEMA.COLUMNS WHERE    table_schema = ? AND table_name = ? AND column_name = ?");
  odbc_.binds({"GIS", "PARCELS", "SHAPE"});
  odbc_.column("DATA_TYPE", SQL_WVARCHAR, 128, 0, true);
  odbc_.row({"geography"});
  // The sampling statement skips null shapes and here finds no row, which must not fail the
  // description.
  odbc_.expect("SELECT top 1 [SHAPE] FROM [GISDB].[GIS].[PARCELS] WHERE [SHAPE] IS NOT NULL");
  odbc_.column("SHAPE", -151, 0, 0, true);
  odbc_.column_type_name("SHAPE", "geography");
  int32_t count = 0, view = 0;
  DB_COLUMN_METADATA* cols = nullptr;
  ASSERT_EQ(db_table_describe_column_metadata(inst_, u"gis.parcels", 0x10, true, &count, &cols, &view), 0);
  // Five rows were answered and four columns come back, because KWX_GEOMATTR_DATA is left out. The
  // later call, which passes 0 and false, keeps it.
  ASSERT_EQ(count, 4);
  EXPECT_EQ(view, 0);
  EXPECT_EQ(N(cols[0].name), "OBJECTID");
  EXPECT_EQ(cols[0].column_type, DB_CT_INTEGER);
  EXPECT_EQ(cols[0].serial, 1);
  EXPECT_EQ(cols[0].nullable, 0);
  EXPECT_EQ(cols[0].default_text, nullptr);
  EXPECT_EQ(cols[1].column_type, DB_CT_DOUBLE);
  EXPECT_EQ(cols[1].decimal_digits, 4);
  // The mark follows the scale: money has scale 4 and gets 1, while the float column AREA has
  // scale 0 and gets 0.
  EXPECT_EQ(cols[1].has_decimals, 1);
  ASSERT_NE(cols[1].default_text, nullptr);
  EXPECT_EQ(N(cols[1].default_text), "((0))");
  EXPECT_EQ(cols[1].readonly, 1) << "the user may not update it";
  EXPECT_EQ(cols[2].readonly, 1) << "computed";
  EXPECT_EQ(cols[2].has_decimals, 0);
  EXPECT_EQ(cols[3].column_type, DB_CT_SHAPE);
  EXPECT_EQ(cols[3].spatial_kind, 1);
  EXPECT_EQ(cols[3].shape_flags, 2);
  free_metadata(count, cols);
  EXPECT_NE(odbc_.params_log().find("1=gis.parcels;2=PARCELS;3=GIS;"), std::string::npos) << odbc_.params_log();

  // A view, a global temporary table read from tempdb, and the attribute column kept.
  odbc_.expect(metadata_query(false, "tempdb.").c_str());
  // The name was given without an owner, so dbo is bound for it. The table's name is put in
  // capitals, but dbo stays as it is.
  odbc_.binds({"##VYR_9_SHAPES", "dbo"});
  describe_metadata(odbc_, false);
  odbc_.row({"SHAPE", "geometry", "1", "-1", "0", "0", nullptr, "0", "0", "V ", nullptr});
  odbc_.row({"KWX_GEOMATTR_DATA", "varbinary", "1", "-1", "0", "0", nullptr, "0", "0", "V ", nullptr});
  // The sample names the temporary table alone, without database or owner. No DATA_TYPE query is
  // scripted for this table, yet the kind still comes out as 2 for geometry.
  odbc_.expect("SELECT top 1 [SHAPE] FROM [##VYR_9_SHAPES] WHERE [SHAPE] IS NOT NULL");
  odbc_.column("SHAPE", -151, 0, 0, true);
  odbc_.column_type_name("SHAPE", "geometry");
  ASSERT_EQ(db_table_describe_column_metadata(inst_, u"##VYR_9_shapes", 0, false, &count, &cols, &view), 0);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(view, 1);
  // The number agrees with the separate kind query, where geometry also gives 2 and geography
  // gives 1.
  EXPECT_EQ(cols[0].spatial_kind, 2);
  EXPECT_EQ(cols[0].readonly, 0) << "rights not asked for";
  free_metadata(count, cols);
  EXPECT_NE(odbc_.params_log().find("=dbo;"), std::string::npos) << odbc_.params_log();

  // No column, and a name too long: nothing handed back.
  odbc_.expect(metadata_query(false, "").c_str());
  odbc_.binds({"MISSING", "GIS"});
  describe_metadata(odbc_, false);
  // As in the plain description, a table that does not exist shows itself by a result without
  // rows.
  EXPECT_EQ(db_table_describe_column_metadata(inst_, u"gis.missing", 0, false, &count, &cols, &view), QO_TABLE_NOEXIST);
  // Thirty-two letters are one over the limit of 31, and the message repeats the name in full.
  const std::string longest(32, 'n');
  odbc_.expect(metadata_query(false, "").c_str());
  odbc_.binds({"WIDE", "GIS"});
  describe_metadata(odbc_, false);
  // ID is valid and is read before the long name, so count 0 and a null array afterwards show that
  // the columns already collected are given up.
  odbc_.row({"ID", "int", "0", "4", "10", "0", nullptr, "0", "0", "U ", nullptr});
  odbc_.row({longest.c_str(), "int", "0", "4", "10", "0", nullptr, "0", "0", "U ", nullptr});
  EXPECT_EQ(db_table_describe_column_metadata(inst_, u"gis.wide", 0, false, &count, &cols, &view), QO_NAME_TOO_LONG);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(cols, nullptr);
  EXPECT_EQ(N(inst_->common.xerr.message), "Column name '" + longest + "' exceeds 31 characters long.");
}

}  // namespace
