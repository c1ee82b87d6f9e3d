// XML columns over the scripted driver: a native column on an existing XML column, an
// existing column refused (values in the adds table only, a keyword without rows), a
// product-stored column made step by step and removed again when its business-table
// index fails, a duplicate catalogue row, the full-text index forms by server level and
// update method, a document's doc_property, the index-values table made and deleted,
// a column removed (index-values table first) or all of a registration's, a native column
// removed after its XML indexes (secondary ones first) in one unit of work, truncation,
// and load and normal mode.
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "xml_test_rows.h"
#include "catalog/mss_generators.h"
#include "catalog/mss_procedures.h"
#include "vyr/backend/xml.h"
#include "vyr/core/wstring.h"
#include "xml/mss_xml_columns.h"

namespace {

using msstest::expect_version;
using msstest::N;
using msstest::Scripted;
namespace mss = vyr::sqlserver;

using MssXmlColumns = Scripted;

// The seven selected columns are the ones expect_describe declares, in the same order. The second
// join to sys.types gives the base type of a column whose type is an alias.
constexpr const char* kColumns =
    "SELECT c.name,t.name,c.is_nullable,c.max_length,c.precision,c.scale,t2.name     FROM sys.columns c INNER JOIN "
    "sys.types t ON t.user_type_id  = c.user_type_id     INNER JOIN sys.objects o ON o.object_id = c.object_id     LEFT "
    "OUTER JOIN sys.types t2 on t.system_type_id = t2.user_type_id     WHERE o.name = ? and  schema_name(o.schema_id) "
    "= ?     ORDER BY c.column_id";
// One read returns the rows of the keyword asked for together with those of DEFAULTS. The keyword
// column tells them apart, which is how a keyword without rows of its own can be noticed.
constexpr const char* kDbtuneRows =
    "SELECT keyword, parameter_name, config_string FROM gisdb.vyr.VYR_dbtune where keyword = ? OR keyword = ? ORDER "
    "BY parameter_name";

// One column as the DBMS describes it, with its values as text; nullable is "1" or "0".
struct Col {
  const char* name;
  const char* type;
  const char* nullable;
};

// Scripts the description of the business table. Schema and table are bound in upper case although
// the record has them in lower case. Every row gets the same length, precision and scale, so a
// test can vary the name, the type and nullability only.
void expect_describe(vyr::odbc::ScriptedOdbc& odbc, const std::vector<Col>& cols) {
  odbc.expect(kColumns);
  odbc.binds({"PARCELS", "GIS"});
  odbc.column("name", SQL_WVARCHAR, 128, 0, true);
  odbc.column("type", SQL_WVARCHAR, 128, 0, true);
  odbc.column("is_nullable", SQL_INTEGER, 10, 0, true);
  odbc.column("max_length", SQL_INTEGER, 10, 0, true);
  odbc.column("precision", SQL_INTEGER, 10, 0, true);
  odbc.column("scale", SQL_INTEGER, 10, 0, true);
  odbc.column("base", SQL_WVARCHAR, 128, 0, true);
  for (const Col& c : cols) odbc.row({c.name, c.type, c.nullable, "4", "10", "0", nullptr});
}

// The keyword's rows, read under the keyword asked (DEFAULTS for none) and the defaults.
void expect_keyword(vyr::odbc::ScriptedOdbc& odbc, const std::vector<std::vector<const char*>>& rows,
                    const std::string& keyword = "") {
  odbc.expect(kDbtuneRows);
  // Without a keyword the bound values stay unchecked here. A caller may still add them
  // afterwards, since binds applies to the statement expected last.
  if (!keyword.empty()) odbc.binds({keyword, "DEFAULTS"});
  odbc.column("keyword", SQL_WVARCHAR, 32, 0, true);
  odbc.column("parameter_name", SQL_WVARCHAR, 32, 0, true);
  odbc.column("config_string", SQL_WVARCHAR, 2048, 0, true);
  for (const auto& r : rows) odbc.row({r[0], r[1], r[2]});
}

// The registration these tests share: id 12 on gisdb.gis.parcels, with a12 as the adds table when
// the multiversion flag is given.
DB_REGINFO registration(int32_t flags = 0) { return msstest::xml_test_registration(flags); }

// Builds a zeroed record, so column_id and index_id are 0 until creation or the test sets them.
// The minimum id of 1 comes back later as a bound value of the catalogue procedures.
DB_XMLCOLUMN_INFO xml_column(const char16_t* name, int32_t flags, const char16_t* keyword = u"") {
  DB_XMLCOLUMN_INFO c{};
  vyr::core::wcopy(c.table_name, DB_XMLCOLUMN_TABLE_LEN, u"gisdb.gis.parcels");
  vyr::core::wcopy(c.column_name, DB_XMLCOLUMN_NAME_LEN, name);
  vyr::core::wcopy(c.config_keyword, DB_XMLCOLUMN_KEYWORD_LEN, keyword);
  c.xflags = flags;
  c.minimum_id = 1;
  return c;
}

TEST_F(MssXmlColumns, ExistingColumnsTakenOverOrRefused) {
  open_ready();
  expect_version(odbc_, inst_);
  DB_REGINFO reg = registration();
  // already an XML column: nothing to do, no DDL
  expect_describe(odbc_, {{"OBJECTID", "int", "0"}, {"DOC", "xml", "1"}});
  // The DBMS lists the column as DOC and the record asks for doc, so names are matched without
  // regard to case.
  DB_XMLCOLUMN_INFO native = xml_column(u"doc", DB_XML_NATIVE);
  EXPECT_EQ(DB_xmlcolumn_create(inst_, &native, nullptr, &reg), 0);
  // product storage on a text column, on a NOT NULL integer
  expect_describe(odbc_, {{"DOC", "nvarchar", "1"}});
  DB_XMLCOLUMN_INFO product = xml_column(u"doc", DB_XML_DOC_TABLE);
  EXPECT_EQ(DB_xmlcolumn_create(inst_, &product, nullptr, &reg), QO_INVALID_COLUMN_TYPE);
  // The type is now acceptable, so the refusal comes from nullability: a row without a document
  // needs NULL in this column.
  expect_describe(odbc_, {{"DOC", "int", "0"}});
  EXPECT_EQ(DB_xmlcolumn_create(inst_, &product, nullptr, &reg), QO_COLUMN_NOT_NULLABLE);
  // one value in the adds table only: the UNION gives two count rows
  DB_REGINFO versioned = registration(DB_REG_MULTIVERSION);
  expect_describe(odbc_, {{"DOC", "int", "1"}});
  odbc_.expect(
      "SELECT COUNT(*)  FROM [gisdb].[gis].[a12] WHERE [doc] IS NOT NULL           UNION           SELECT COUNT(*) "
      "FROM [gisdb].[gis].[parcels] WHERE [doc] IS NOT NULL");
  odbc_.column("n", SQL_INTEGER, 10, 0, true);
  // UNION removes equal rows: two counts of 0 would come back as one row, while 0 and 1 come back
  // as two. Looking at the first row alone would take this column for empty, so every row has to
  // be read.
  odbc_.row({"0"});
  odbc_.row({"1"});
  EXPECT_EQ(DB_xmlcolumn_create(inst_, &product, nullptr, &versioned), QO_XML_COLUMN_HAS_VALUES);
  // an empty column, but a keyword with no rows of its own: -87 before any DDL
  expect_describe(odbc_, {{"DOC", "int", "1"}});
  // A table that is not versioned has no adds table to count, so the statement has no UNION.
  odbc_.expect("SELECT COUNT(*) FROM [gisdb].[gis].[parcels] WHERE [doc] IS NOT NULL");
  odbc_.column("n", SQL_INTEGER, 10, 0, true);
  odbc_.row({"0"});
  // The read answers with a row of DEFAULTS, yet a keyword that was named and has no row is an
  // error. The defaults do not take its place.
  expect_keyword(odbc_, {{"DEFAULTS", "XML_COLUMN_STORAGE", "VYR_XML"}});
  odbc_.binds({"NOSUCH", "DEFAULTS"});
  DB_XMLCOLUMN_INFO keyed = xml_column(u"doc", DB_XML_DOC_TABLE, u"nosuch");
  EXPECT_EQ(DB_xmlcolumn_create(inst_, &keyed, nullptr, &reg), QO_DBTUNE_KEYWORD_NOTFOUND);
  // product storage on SQL Azure
  inst_->azure = 1;
  // No table description is scripted for this call, so the refusal has to come before the table is
  // read.
  EXPECT_EQ(DB_xmlcolumn_create(inst_, &product, nullptr, &reg), QO_OPERATION_NOT_AVAILABLE);
  inst_->azure = 0;
}

// The row id found as the clustered keys of the business table and of the adds table.
void expect_rowid_keys(vyr::odbc::ScriptedOdbc& odbc) {
  // Looks up the primary key of the business table by schema and name; the clustered index is then
  // asked for on both tables. The whole sequence runs once for each table that gets the column.
  odbc.expect(
      "SELECT C.CONSTRAINT_NAME FROM INFORMATION_SCHEMA.TABLE_CONSTRAINTS T INNER JOIN "
      "INFORMATION_SCHEMA.CONSTRAINT_COLUMN_USAGE C ON T.TABLE_CATALOG = C.TABLE_CATALOG AND T.TABLE_SCHEMA = "
      "C.TABLE_SCHEMA AND T.TABLE_NAME = C.TABLE_NAME AND T.CONSTRAINT_NAME = C.CONSTRAINT_NAME WHERE T.TABLE_SCHEMA = ? "
      "AND T.TABLE_NAME = ? AND T.CONSTRAINT_TYPE = 'PRIMARY KEY'");
  odbc.binds({"gis", "parcels"});
  odbc.column("name", SQL_WVARCHAR, 128, 0, true);
  odbc.row({"R12_pk"});
  // The clustered index of parcels is its primary key R12_pk, and a12 has one of its own. With
  // both found, no key is made and the primary XML index can follow at once.
  for (const char* clustered : {"R12_pk", "a12_rowid_ix1"}) {
    odbc.expect("SELECT name FROM sys.indexes i WHERE i.object_id = object_id(?) AND i.type_desc = 'CLUSTERED'");
    odbc.binds({std::string(clustered) == "R12_pk" ? "gis.parcels" : "gis.a12"});  // the business table, its adds
    odbc.column("name", SQL_WVARCHAR, 128, 0, true);
    odbc.row({clustered});
  }
}

// The record names no storage, so the DB_XML of DEFAULTS decides. On a versioned table the adds
// table must get the same column and indexes as the business table, because edited rows are kept
// there.
TEST_F(MssXmlColumns, NativeColumnOnBothTablesOfAVersionedTable) {
  open_ready();
  expect_version(odbc_, inst_);
  DB_REGINFO reg = registration(DB_REG_MULTIVERSION | DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED);
  vyr::core::wcopy(reg.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  expect_describe(odbc_, {{"OBJECTID", "int", "0"}});
  expect_keyword(odbc_, {{"DEFAULTS", "XML_COLUMN_STORAGE", "DB_XML"}});
  odbc_.binds({"DEFAULTS", "DEFAULTS"});
  // Each table: the column, the clustered row-id key the XML indexes need, the primary
  // XML index and the secondary ones DEFAULTS asks for (path and value).
  for (const char* table : {"parcels", "a12"}) {
    const std::string t = std::string("[gisdb].[gis].[") + table + "]";
    // The order within a table is fixed: the column has to exist before it is indexed, and the
    // secondary XML indexes name the primary one in their USING clause.
    odbc_.expect(("ALTER TABLE " + t + " ADD [doc] XML NULL").c_str());
    expect_rowid_keys(odbc_);
    odbc_.expect(("CREATE PRIMARY XML INDEX [xmlprim_" + std::string(table) + "_doc] on " + t + "([doc])").c_str());
    // The short kind goes into the index name and its first letter picks the keyword: path gives
    // xmlpath_parcels_doc FOR PATH, val gives xmlval_parcels_doc FOR VALUE.
    for (const char* kind : {"path", "val"})
      odbc_.expect(("CREATE XML INDEX [xml" + std::string(kind) + "_" + table + "_doc] on " + t + "([doc])" +
                    std::string(33, ' ') + "USING XML INDEX [xmlprim_" + table + "_doc] FOR " +
                    (kind[0] == 'p' ? "PATH" : "VALUE"))
                       .c_str());
  }
  DB_XMLCOLUMN_INFO c = xml_column(u"doc", 0);
  EXPECT_EQ(DB_xmlcolumn_create(inst_, &c, nullptr, &reg), 0);
  EXPECT_EQ(c.xflags, DB_XML_NATIVE) << "the keyword's storage kind";
  // A native column gets no catalogue row, so there is no id to hand back.
  EXPECT_EQ(c.column_id, 0);
}

// The first marker returns the new column id. The six others take the registration, the column
// name, a value that is NULL in these tests, the minimum id, the keyword and the flags.
constexpr const char* kInsertCall = "{ ? = call gisdb.vyr.VYR_xml_columns_def_insert (?, ?, ?, ?, ?, ?) }";
// The 3 in the names is the column id from the catalogue row. xml_doc is VARCHAR(MAX) because the
// keyword's uncompressed type is text in lower case; xml_doc_val is the column the full-text index
// reads.
constexpr const char* kDocTable =
    "CREATE TABLE [gisdb].[gis].[vyr_xml_doc3]  (vyr_xml_id INTEGER NOT NULL,            doc_property INTEGER,     "
    "       xml_doc    VARCHAR(MAX) NOT NULL,            xml_doc_val NVARCHAR(MAX) NULL, vyr_time_stamp TIMESTAMP NOT "
    "NULL,            CONSTRAINT xml_doc3_pk PRIMARY KEY CLUSTERED (vyr_xml_id) WITH FILLFACTOR = 75)  ";

// A product-stored column of parcels made up to its business-table column: the
// catalogue row (column 3), the document table with its indexes, the generator i12.
void expect_product_column_tables(vyr::odbc::ScriptedOdbc& odbc_, DB_INSTANCE* inst_) {
  expect_describe(odbc_, {{"OBJECTID", "int", "0"}});
  expect_keyword(odbc_, {{"DEFAULTS", "XML_DOC_UNCOMPRESSED_TYPE", "text"}});
  odbc_.binds({"DEFAULTS", "DEFAULTS"});
  // The catalogue row comes before every table, because the id it returns names the rest: 3 gives
  // vyr_xml_doc3, xml_doc3_pk, vyr_xmlid_ix3 and the id type 1003.
  odbc_.expect(kInsertCall);
  // The flags 138 are 128 for the document table, 2 for uncompressed and 8 for the text type. The
  // caller passed 130; the 8 was added from the keyword.
  odbc_.binds({"<out>", "12", "doc", "<null>", "1", "DEFAULTS", "138"});
  odbc_.output(1, "3");
  odbc_.expect(kDocTable);
  odbc_.expect("CREATE INDEX xml_doc3_ix ON [gisdb].[gis].[vyr_xml_doc3] (doc_property) WITH FILLFACTOR = 75");
  odbc_.expect(
      "CREATE FULLTEXT INDEX ON [gisdb].[gis].[vyr_xml_doc3] (xml_doc_val  ) KEY INDEX xml_doc3_pk      ON "
      "VYR_DEFAULT_CAT WITH CHANGE_TRACKING AUTO");
  odbc_.expect(
      "CREATE TABLE [gisdb].[gis].[i12] ( id_type INTEGER NOT NULL, base_id INTEGER NOT NULL, num_ids INTEGER NOT NULL, "
      "last_id INTEGER, CONSTRAINT i12_pk PRIMARY KEY (id_type, num_ids, base_id))");
  // The generator table belongs to the registration, not to one column, so it may exist already.
  // Error 2714 is therefore no failure: the table is checked with a SELECT and then used.
  odbc_.fail("42S01", 2714, "There is already an object named 'i12' in the database.");
  odbc_.expect("SELECT id_type, base_id, num_ids, last_id from gisdb.gis.i12");
  // Both procedures are made from stored texts with the same four values filled in. Only the
  // second answers that it exists already, and creation goes on after that too.
  for (bool get : {true, false})
    odbc_.expect(vyr::core::narrow(mss::db_sql_object_text(
                                       inst_, get ? "i_get_ids" : "i_return_ids",
                                       {{"verb", u"CREATE"},
                                        {"procedure", get ? u"[gis].[i12_get_ids]" : u"[gis].[i12_return_ids]"},
                                        {"table", u"[gisdb].[gis].[i12]"},
                                        {"base_type", u"INTEGER"}}))
                     .c_str());
  odbc_.fail("42S01", 2729, "Procedure 'i12_return_ids' already exists in the database.");
  // The id type is 1000 plus the column id, which keeps the columns of one registration apart in
  // the shared table. Ids start at the record's minimum id, 1.
  odbc_.expect("INSERT INTO gisdb.gis.i12 (id_type, base_id, num_ids, last_id) VALUES       (1003, 1, -1, 1)");
  // whoever may write the table may take document ids
  msstest::expect_generator_grants(odbc_, inst_, "gis", 12, {{"EDITOR2", "UPDATE", "0"}, {"viewer", "SELECT", "0"}},
                                   {"EDITOR2"}, "parcels");
}

TEST_F(MssXmlColumns, AFailedBusinessIndexLeavesNothingBehind) {
  open_ready();
  expect_version(odbc_, inst_);
  DB_REGINFO reg = registration();
  expect_product_column_tables(odbc_, inst_);
  odbc_.expect("ALTER TABLE [gisdb].[gis].[parcels] ADD [doc] INTEGER NULL");
  // The third object made on this path to be refused after the catalogue row exists, so the table,
  // the row, the generator entry and the new column all have to be taken back.
  odbc_.expect("CREATE NONCLUSTERED INDEX vyr_xmlid_ix3 on [gisdb].[gis].[parcels] ([doc]) WITH FILLFACTOR = 75");
  odbc_.fail("42000", 1913, "The operation failed because an index or statistics with name 'vyr_xmlid_ix3' exists.");
  // the clean-up, in reverse order of creation
  odbc_.expect("ALTER TABLE [gisdb].[gis].[parcels] DROP COLUMN [doc]");
  odbc_.expect("DROP TABLE [gisdb].[gis].[vyr_xml_doc3]");
  odbc_.expect("{ call gisdb.vyr.VYR_xml_columns_def_delete (?) }");
  odbc_.binds({"3"});
  // Only this column's entry is removed from the generator table. The count of 1 that follows says
  // another entry is left, so i12 itself is not dropped.
  odbc_.expect("DELETE FROM gisdb.gis.i12 WHERE id_type = 1003");
  odbc_.expect("SELECT COUNT(*) FROM gisdb.gis.i12");
  odbc_.row({"1"});
  DB_XMLCOLUMN_INFO c = xml_column(u"doc", DB_XML_DOC_TABLE | DB_XML_UNCOMPRESSED);
  EXPECT_EQ(DB_xmlcolumn_create(inst_, &c, nullptr, &reg), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, 1913) << "the first failure's error, not a clean-up's";
  // The insert had returned 3. With that row deleted again, a record still holding the id would
  // point at a column that does not exist.
  EXPECT_EQ(c.column_id, 0);
  EXPECT_EQ(c.xflags, DB_XML_DOC_TABLE | DB_XML_UNCOMPRESSED | DB_XML_DOC_TEXT) << "lower-case text: VARCHAR(MAX)";
  EXPECT_NE(odbc_.params_log().find("1=<out>;2=12;3=doc;4=<null>;5=1;6=DEFAULTS;7=138;"), std::string::npos)
      << odbc_.params_log();
  EXPECT_NE(odbc_.params_log().find("1=3;"), std::string::npos) << "the catalogue row deleted by its id";
}

// A failure after the business column has its key to the document table (the
// administrator's grant here): the key, the index and the new column go before the document table, which the
// key would keep the DBMS from dropping.
TEST_F(MssXmlColumns, AFailureAfterTheBusinessKeyTakesTheKeyAwayFirst) {
  open_ready();
  expect_version(odbc_, inst_);
  DB_REGINFO reg = registration();
  expect_product_column_tables(odbc_, inst_);
  odbc_.expect("ALTER TABLE [gisdb].[gis].[parcels] ADD [doc] INTEGER NULL");
  odbc_.expect("CREATE NONCLUSTERED INDEX vyr_xmlid_ix3 on [gisdb].[gis].[parcels] ([doc]) WITH FILLFACTOR = 75");
  // The foreign key ties the business column to the document table. From here on the DBMS refuses
  // to drop vyr_xml_doc3 until the key is gone, which changes the order of the clean-up.
  odbc_.expect(
      "ALTER TABLE [gisdb].[gis].[parcels] ADD CONSTRAINT vyr_xmlid_fk3 FOREIGN KEY ([doc]) REFERENCES "
      "[gisdb].[gis].[vyr_xml_doc3] (vyr_xml_id)");
  // The document table takes its privileges from those of the business table. No grantee is
  // answered here, so the single grant scripted is the one to vyr.
  odbc_.expect(
      "SELECT GRANTEE, PRIVILEGE_TYPE,  case when IS_GRANTABLE = 'NO' then 0 else 1 end FROM  "
      "INFORMATION_SCHEMA.TABLE_PRIVILEGES WHERE TABLE_SCHEMA = ? AND  TABLE_NAME = ? ORDER BY GRANTEE");
  odbc_.binds({"gis", "parcels"});
  odbc_.column("GRANTEE", SQL_WVARCHAR, 128, 0, true);
  odbc_.column("PRIVILEGE_TYPE", SQL_WVARCHAR, 10, 0, true);
  odbc_.column("grantable", SQL_INTEGER, 10, 0, true);
  odbc_.expect("GRANT SELECT,UPDATE,DELETE,INSERT ON [gis].[vyr_xml_doc3] TO [vyr]");
  odbc_.fail("42000", 50000, "The grant was stopped by a trigger of the database.");
  // the business table's objects first, then as before
  odbc_.expect("ALTER TABLE [gisdb].[gis].[parcels] DROP CONSTRAINT vyr_xmlid_fk3");
  // The index has to go before the column as well, because SQL Server does not drop a column that
  // an index still uses.
  odbc_.expect("DROP INDEX vyr_xmlid_ix3 ON [gisdb].[gis].[parcels]");
  odbc_.expect("ALTER TABLE [gisdb].[gis].[parcels] DROP COLUMN [doc]");
  odbc_.expect("DROP TABLE [gisdb].[gis].[vyr_xml_doc3]");
  odbc_.expect("{ call gisdb.vyr.VYR_xml_columns_def_delete (?) }");
  odbc_.binds({"3"});
  // The generator entry goes last, as in the test before, and the remaining count of 1 again keeps
  // the table i12.
  odbc_.expect("DELETE FROM gisdb.gis.i12 WHERE id_type = 1003");
  odbc_.expect("SELECT COUNT(*) FROM gisdb.gis.i12");
  odbc_.row({"1"});
  DB_XMLCOLUMN_INFO c = xml_column(u"doc", DB_XML_DOC_TABLE | DB_XML_UNCOMPRESSED);
  const int rc = DB_xmlcolumn_create(inst_, &c, nullptr, &reg);
  EXPECT_NE(rc, 0);
  // Six clean-up statements succeed after the refused grant, and none of them may replace the
  // error the caller sees.
  EXPECT_EQ(inst_->common.xerr.dbms_code, 50000) << rc << "the first failure's error, not a clean-up's";
  EXPECT_EQ(c.column_id, 0);
}

TEST_F(MssXmlColumns, ADuplicateCatalogueRow) {
  open_ready();
  odbc_.expect(kInsertCall);
  odbc_.binds({"<out>", "12", "doc", "<null>", "1", "DEFAULTS", "128"});
  odbc_.fail("23000", 2601, "Cannot insert duplicate key row in object 'vyr.VYR_xml_columns'.");
  int32_t id = 0;
  // Error 2601, a duplicate key in a unique index, becomes the answer that the column exists
  // already instead of a general I/O error. The 0x80 passed here is the 128 bound above.
  EXPECT_EQ(mss::db_sp_xmlcolumns_def_insert(inst_, 12, u"doc", 1, u"DEFAULTS", 0x80, &id), QO_XML_COLUMN_EXISTS);
}

TEST_F(MssXmlColumns, FullTextFormsByLevelAndUpdateMethod) {
  // The expected statements for one server level and one update method, in the order in which they
  // must be sent.
  struct Case {
    int32_t level;
    const char* method;
    std::vector<std::string> statements;
  };
  const std::string doc = "[gisdb].[gis].[vyr_xml_doc3]";
  // Below level 3 the index is built by procedure calls whose order counts: the table is
  // registered, its column added, and only then can it be activated. Change tracking has to run
  // before the background update starts.
  const std::string create = "{ CALL sp_fulltext_table (N'" + doc + "', 'create', 'VYR_DEFAULT_CAT', 'xml_doc3_pk') }";
  const std::string column = "{ CALL sp_fulltext_column (N'" + doc + "', 'xml_doc_val', 'add'  ) }";
  const std::string activate = "{ CALL sp_fulltext_table (N'" + doc + "', 'activate') }";
  const std::string tracking = "{ CALL sp_fulltext_table (N'" + doc + "', 'start_change_tracking') }";
  const std::string background = "{ CALL sp_fulltext_table (N'" + doc + "', 'start_background_updateindex') }";
  const std::string level3 = "CREATE FULLTEXT INDEX ON " + doc +
                             " (xml_doc_val  ) KEY INDEX xml_doc3_pk      ON VYR_DEFAULT_CAT WITH CHANGE_TRACKING ";
  // The same method reads differently by level. CHANGE_TRACKING BACKGROUND adds two calls at level
  // 2 and gives AUTO at level 3; CHANGE_TRACKING alone adds one call or gives MANUAL. MANUAL
  // without CHANGE_TRACKING means no tracking, so it gives OFF. Case and the white space between
  // the two words do not matter.
  const Case cases[] = {
      {2, "CHANGE_TRACKING BACKGROUND", {create, column, activate, tracking, background}},
      {2, "change_tracking \tNONE", {create, column, activate}},
      {2, "CHANGE_TRACKING", {create, column, activate, tracking}},
      {2, "MANUAL", {create, column, activate}},
      {3, "CHANGE_TRACKING BACKGROUND", {level3 + "AUTO"}},
      {3, "CHANGE_TRACKING NONE", {level3 + "OFF"}},
      {3, "CHANGE_TRACKING", {level3 + "MANUAL"}},
      {6, "MANUAL", {level3 + "OFF"}},
  };
  open_ready();
  for (const Case& c : cases) {
    expect_keyword(odbc_, {{"FT", "XML_IDX_FULLTEXT_UPDATE_METHOD", c.method}});
    odbc_.binds({"FT", "DEFAULTS"});
    DB_DBTUNE_KEYWORD* k = nullptr;
    ASSERT_EQ(vyr::common::db_dbtune_get_keyword(inst_, 0, u"FT", &k), 0);
    // The level decides between the two forms when the indexes are made, so it has to be set
    // before the call below.
    inst_->server_version_level = c.level;
    odbc_.expect("CREATE INDEX xml_doc3_ix ON [gisdb].[gis].[vyr_xml_doc3] (doc_property) WITH FILLFACTOR = 75");
    for (const std::string& s : c.statements) odbc_.expect(s.c_str());
    EXPECT_EQ(mss::S_create_xml_doc_indexes(inst_, 3, vyr::core::widen(doc), k), 0) << c.level << " " << c.method;
    // Every case scripts another method under the same keyword FT. Without this the next case
    // could be answered from the cache and its scripted read would not take place.
    vyr::common::db_dbtune_cache_free(inst_);
  }
}

TEST_F(MssXmlColumns, DocumentPropertyIsBound) {
  open_ready();
  odbc_.expect("UPDATE [gisdb].[gis].[vyr_xml_doc3] SET doc_property = ? WHERE vyr_xml_id = ?");
  // Bound in marker order: the property first, then the document id.
  odbc_.binds({"1", "41"});
  EXPECT_EQ(mss::db_xml_set_doc_property(inst_, u"gisdb", u"gis", 3, 41, 1), 0);
  EXPECT_NE(odbc_.params_log().find("1=1;2=41;"), std::string::npos) << odbc_.params_log();
}

}  // namespace

namespace {

using MssXmlIndexTable = msstest::Scripted;

// The last index of this run is refused, and the index-values table must then be gone again. The
// keyword's parameters decide which index is the clustered one.
TEST_F(MssXmlIndexTable, CreatedWithTheKeywordsClusteringAndDroppedAgainOnFailure) {
  open_ready();
  DB_REGINFO reg = registration();
  DB_XMLCOLUMN_INFO c = xml_column(u"doc", DB_XML_DOC_TABLE | DB_XML_UNCOMPRESSED | DB_XML_DOC_WIDE, u"xmlk");
  c.column_id = 3;
  DB_XMLINDEX_INFO index{};
  index.index_id = 4;
  index.index_type = DB_XML_INDEX_SHARED;
  // With 0 for the primary key and 1 for the id, the key becomes NONCLUSTERED and xmlix3_id
  // CLUSTERED. A table can have one clustered index, so the tag index, for which nothing is given,
  // is NONCLUSTERED.
  expect_keyword(odbc_, {{"XMLK", "XML_IDX_CLUSTER_PK", "0"},
                         {"XMLK", "XML_IDX_CLUSTER_ID", "1"},
                         {"XMLK", "XML_IDX_FULLTEXT_TIMESTAMP", "0"},
                         {"XMLK", "XML_IDX_FULLTEXT_UPDATE_METHOD", "CHANGE_TRACKING NONE"}});
  odbc_.binds({"XMLK", "DEFAULTS"});
  inst_->server_version_level = 6;
  const std::string idx = "[gisdb].[gis].[vyr_xml_idx3]";
  // Every value row refers to its document with ON DELETE CASCADE, so deleting a document removes
  // its values without a statement of its own.
  odbc_.expect(("CREATE TABLE " + idx +
                " (xml_key_column INTEGER NOT NULL IDENTITY, vyr_xml_id INTEGER NOT    NULL, tag_id INTEGER NOT NULL, "
                "double_tag DOUBLE PRECISION,    string_tag NVARCHAR(256), text_tag NVARCHAR(MAX),      CONSTRAINT "
                "xmlix3_pk PRIMARY KEY NONCLUSTERED (xml_key_column) WITH FILLFACTOR = 75, CONSTRAINT    xmlix3_fk1 "
                "FOREIGN KEY (vyr_xml_id) REFERENCES [gisdb].[gis].[vyr_xml_doc3] (vyr_xml_id) ON DELETE CASCADE)")
                   .c_str());
  odbc_.expect(
      "SELECT GRANTEE, PRIVILEGE_TYPE,  case when IS_GRANTABLE = 'NO' then 0 else 1 end FROM  "
      "INFORMATION_SCHEMA.TABLE_PRIVILEGES WHERE TABLE_SCHEMA = ? AND  TABLE_NAME = ? ORDER BY GRANTEE");
  // The privileges are read from the document table, not from parcels: the index-values table
  // follows the table it refers to.
  odbc_.binds({"gis", "vyr_xml_doc3"});
  odbc_.column("GRANTEE", SQL_WVARCHAR, 128, 0, false);
  odbc_.column("PRIVILEGE_TYPE", SQL_WVARCHAR, 128, 0, false);
  odbc_.column("grantable", SQL_INTEGER, 10, 0, false);
  odbc_.expect(("CREATE FULLTEXT INDEX ON " + idx +
                " (text_tag  ) KEY INDEX xmlix3_pk        ON VYR_DEFAULT_CAT WITH CHANGE_TRACKING OFF")
                   .c_str());
  odbc_.expect(("CREATE CLUSTERED INDEX xmlix3_id ON " + idx + " (vyr_xml_id) WITH FILLFACTOR = 75").c_str());
  odbc_.expect(("CREATE NONCLUSTERED INDEX xmlix3_tg ON " + idx + " (tag_id) WITH FILLFACTOR = 75").c_str());
  odbc_.fail("42000", 1913, "The operation failed because an index or statistics with name 'xmlix3_tg' exists.");
  // One statement is enough here, because dropping the table takes its full-text index, the
  // clustered index and its keys along.
  odbc_.expect(("DROP TABLE " + idx).c_str());
  EXPECT_EQ(DB_xml_create_index_table(inst_, &c, &index, &reg), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, 1913) << "the failure's error, not the drop's";
}

// Removing the index of a column takes away its table and its index id, but the flags that say how
// the documents are stored must survive, or the documents could no longer be read as they were
// written.
TEST_F(MssXmlIndexTable, DeletingKeepsTheStorageFlags) {
  open_ready();
  DB_REGINFO reg = registration();
  DB_XMLCOLUMN_INFO c = xml_column(u"doc", DB_XML_DOC_TABLE | DB_XML_UNCOMPRESSED | DB_XML_DOC_WIDE);
  c.column_id = 3;
  // the table is gone already: the index is still detached and doc_property reset
  odbc_.expect("DROP TABLE [gisdb].[gis].[vyr_xml_idx3]");
  // A table that is missing already counts as dropped, so the call goes on and returns 0.
  odbc_.fail("42S02", 3701, "Cannot drop the table 'vyr_xml_idx3', because it does not exist.");
  odbc_.expect("{ call gisdb.vyr.VYR_xml_columns_def_update (?, ?, ?, ?, ?) }");
  // The flags 146 are 128 for the document table, 2 for uncompressed and 16 for the wide type,
  // just as the record had them. The index id, the minimum id and the keyword go as NULL.
  odbc_.binds({"3", "<null>", "<null>", "<null>", "146"});
  odbc_.expect("UPDATE [gisdb].[gis].[vyr_xml_doc3] SET doc_property = NULL WHERE doc_property > 0");
  EXPECT_EQ(DB_xml_delete_index_table(inst_, &c, &reg), 0);
  const std::string log = odbc_.params_log();
  EXPECT_NE(log.find("1=3;2=<null>;3=<null>;4=<null>;5=146;"), std::string::npos) << log;
}

}  // namespace

namespace {

using MssXmlColumnDelete = msstest::Scripted;

TEST_F(MssXmlColumnDelete, TheIndexValuesTableGoesBeforeTheDocumentTable) {
  open_ready();
  DB_REGINFO reg = registration();
  DB_XMLCOLUMN_INFO c = xml_column(u"doc", DB_XML_DOC_TABLE);
  c.column_id = 3;
  // The foreign key goes first, because it refers to the document table and uses the column
  // dropped below.
  odbc_.expect("ALTER TABLE [gisdb].[gis].[parcels] DROP CONSTRAINT vyr_xmlid_fk3");
  odbc_.expect("DROP INDEX vyr_xmlid_ix3 ON [gisdb].[gis].[parcels]");
  // The error is kept for the end and the remaining steps go on, so one missing object does not
  // leave the others behind.
  odbc_.fail("42S02", 3701, "Cannot drop the index 'vyr_xmlid_ix3', because it does not exist.");
  odbc_.expect("ALTER TABLE [gisdb].[gis].[parcels] DROP COLUMN [doc]");
  odbc_.expect("DELETE FROM gisdb.gis.i12 WHERE id_type = 1003");
  odbc_.expect("SELECT COUNT(*) FROM gisdb.gis.i12");
  odbc_.row({"1"});
  // The index-values table has a foreign key to vyr_xml_doc3, so the DBMS would refuse to drop the
  // document table before it.
  odbc_.expect("DROP TABLE [gisdb].[gis].[vyr_xml_idx3]");
  odbc_.expect("DROP TABLE [gisdb].[gis].[vyr_xml_doc3]");
  odbc_.expect("{ call gisdb.vyr.VYR_xml_columns_def_delete (?) }");
  odbc_.binds({"3"});
  // the missing index is reported, every other step still ran
  EXPECT_EQ(DB_xmlcolumn_delete(inst_, &c, &reg), QO_INDEX_NOEXIST);
  EXPECT_NE(N(inst_->common.xerr.message).find("'vyr_xmlid_ix3'"), std::string::npos) << "the failure's own error";
}

// Type 3 in sys.xml_indexes is an XML index. The rows come by column name and then index id, so a
// primary index with the lower id is listed before its secondary ones, the reverse of the order in
// which they are dropped.
constexpr const char* kXmlIndexesOfTable =
    "SELECT xi.index_id,xi.name,c.name ,xi.secondary_type,using_xml_index_id FROM sys.xml_indexes xi INNER JOIN "
    "sys.index_columns i ON i.index_id = xi.index_id AND i.object_id = xi.object_id INNER JOIN sys.tables t ON "
    "t.object_id = i.object_id INNER JOIN sys.columns c ON i.object_id = c.object_id  AND i.column_id = "
    "c.column_id WHERE xi.type = 3 AND  t.object_id = OBJECT_ID(?) ORDER BY c.name,index_id";

// One row of that listing. The secondary type is P for path, V for value and R for property; used
// is the index id of the primary XML index a secondary one is built on.
struct XmlIndexRow {
  const char* id;
  const char* name;
  const char* column;
  const char* secondary;  // null for a primary one
  const char* used;
};

// The XML indexes of one table as the DBMS lists them (by column, then index id).
void expect_xml_indexes(vyr::odbc::ScriptedOdbc& odbc, const char* table, const std::vector<XmlIndexRow>& rows) {
  odbc.expect(kXmlIndexesOfTable);
  odbc.binds({table});
  odbc.column("index_id", SQL_INTEGER, 10, 0, false);
  odbc.column("name", SQL_WVARCHAR, 128, 0, false);
  odbc.column("column", SQL_WVARCHAR, 128, 0, false);
  odbc.column("secondary_type", SQL_WVARCHAR, 1, 0, true);
  odbc.column("using_xml_index_id", SQL_INTEGER, 10, 0, true);
  for (const XmlIndexRow& r : rows) odbc.row({r.id, r.name, r.column, r.secondary, r.used});
}

// A column of the DBMS's XML type: on each table the column's secondary XML indexes, its
// primary one, then the column; another column's XML indexes stay, and nothing of a
// column of documents is touched (no keys, generator ids, tables or catalogue row). In
// the caller's transaction the caller ends the unit of work.
TEST_F(MssXmlColumnDelete, ANativeColumnGoesAfterItsXmlIndexesSecondaryOnesFirst) {
  open_ready();
  DB_REGINFO reg = registration(DB_REG_MULTIVERSION | DB_REG_NATIVE_XML);
  DB_XMLCOLUMN_INFO c = xml_column(u"doc", DB_XML_NATIVE);
  // DOC in upper case still belongs to the column doc. Rows 8 and 9 are on memo and must not be
  // dropped. Both tables are listed before the first DROP is sent.
  expect_xml_indexes(odbc_, "[gisdb].[gis].[parcels]",
                     {{"5", "xmlprim_parcels_doc", "DOC", nullptr, nullptr},
                      {"6", "xmlpath_parcels_doc", "DOC", "P", "5"},
                      {"7", "xmlval_parcels_doc", "DOC", "V", "5"},
                      {"8", "xmlprim_parcels_memo", "memo", nullptr, nullptr},
                      {"9", "xmlprop_parcels_memo", "memo", "R", "8"}});
  expect_xml_indexes(odbc_, "[gisdb].[gis].[a12]",
                     {{"3", "xmlprim_a12_doc", "doc", nullptr, nullptr}, {"4", "xmlpath_a12_doc", "doc", "P", "3"}});
  // SQL Server drops the secondary XML indexes together with their primary one, so dropping 5
  // first would leave nothing to drop for 6 and 7. The column comes last, because it cannot go
  // while an index uses it.
  odbc_.expect("DROP INDEX [xmlpath_parcels_doc] ON [gisdb].[gis].[parcels]");
  odbc_.expect("DROP INDEX [xmlval_parcels_doc] ON [gisdb].[gis].[parcels]");
  odbc_.expect("DROP INDEX [xmlprim_parcels_doc] ON [gisdb].[gis].[parcels]");
  odbc_.expect("ALTER TABLE [gisdb].[gis].[parcels] DROP COLUMN [doc]");
  odbc_.expect("DROP INDEX [xmlpath_a12_doc] ON [gisdb].[gis].[a12]");
  odbc_.expect("DROP INDEX [xmlprim_a12_doc] ON [gisdb].[gis].[a12]");
  odbc_.expect("ALTER TABLE [gisdb].[gis].[a12] DROP COLUMN [doc]");
  // The test depends on an open transaction. Without one the delete would begin and end a unit of
  // work itself, and the counts below would differ.
  ASSERT_TRUE(inst_->trans_active);
  const vyr::odbc::ScriptedCounts before = odbc_.counts();
  EXPECT_EQ(DB_xmlcolumn_delete(inst_, &c, &reg), 0);
  const vyr::odbc::ScriptedCounts after = odbc_.counts();
  EXPECT_EQ(after.commits, before.commits);
  EXPECT_EQ(after.rollbacks, before.rollbacks);
}

// On a connection in autocommit each drop would commit by itself: the delete is a unit
// of work of its own, committed when every statement ran, rolled back at a refusal, and
// the connection is in autocommit again either way.
TEST_F(MssXmlColumnDelete, OutsideATransactionTheDeleteIsAUnitOfItsOwn) {
  for (bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "refused" : "done");
    open_ready();
    // These fields put the instance outside a transaction, which open_ready does not leave it in.
    inst_->trans_active = inst_->trans_keep = 0;
    inst_->current_level = 1;
    DB_REGINFO reg = registration(DB_REG_NATIVE_XML);
    DB_XMLCOLUMN_INFO c = xml_column(u"doc", DB_XML_NATIVE);
    expect_xml_indexes(odbc_, "[gisdb].[gis].[parcels]", {{"5", "xmlprim_parcels_doc", "doc", nullptr, nullptr}});
    odbc_.expect("DROP INDEX [xmlprim_parcels_doc] ON [gisdb].[gis].[parcels]");
    odbc_.expect("ALTER TABLE [gisdb].[gis].[parcels] DROP COLUMN [doc]");
    // The column drop is refused after the index drop has succeeded, so there is something for the
    // rollback to take back.
    if (refused) odbc_.fail("42000", 5074, "The object 'parcels_bound' is dependent on column 'doc'.");
    const vyr::odbc::ScriptedCounts before = odbc_.counts();
    EXPECT_EQ(DB_xmlcolumn_delete(inst_, &c, &reg), refused ? QO_DB_IO_ERROR : 0);
    const vyr::odbc::ScriptedCounts after = odbc_.counts();
    EXPECT_EQ(after.autocommit_off, before.autocommit_off + 1);
    // Traced by case: when done, one commit at the start and one at the end; when refused, the
    // start's commit and one rollback.
    EXPECT_EQ(after.commits, before.commits + (refused ? 1 : 2)) << "the start's, and the end's when done";
    EXPECT_EQ(after.rollbacks, before.rollbacks + (refused ? 1 : 0));
    EXPECT_EQ(after.autocommit_on, before.autocommit_on + 1);
    EXPECT_FALSE(inst_->trans_active);
    // The second pass opens the instance again, so it starts with a new connection and the normal
    // transaction state.
    close();
  }
}

// A refused drop takes back every statement of the delete, the dropped XML indexes
// too: inside the caller's transaction by its rollback; the adds table is not touched,
// and the refusal's own error is the instance's.
TEST_F(MssXmlColumnDelete, ARefusedColumnDropTakesBackItsIndexDrops) {
  open_ready();
  // Starts the caller's own transaction; the rollback counted below is the one that ends it.
  ASSERT_EQ(DB_trans_def_start(inst_), 0);
  DB_REGINFO reg = registration(DB_REG_MULTIVERSION | DB_REG_NATIVE_XML);
  DB_XMLCOLUMN_INFO c = xml_column(u"doc", DB_XML_NATIVE);
  expect_xml_indexes(odbc_, "[gisdb].[gis].[parcels]",
                     {{"5", "xmlprim_parcels_doc", "doc", nullptr, nullptr}, {"6", "xmlpath_parcels_doc", "doc", "P", "5"}});
  // The adds table is listed although it has no XML indexes, because both listings come before the
  // first drop. No drop on a12 is scripted: the refusal on parcels ends the work.
  expect_xml_indexes(odbc_, "[gisdb].[gis].[a12]", {});
  odbc_.expect("DROP INDEX [xmlpath_parcels_doc] ON [gisdb].[gis].[parcels]");
  odbc_.expect("DROP INDEX [xmlprim_parcels_doc] ON [gisdb].[gis].[parcels]");
  odbc_.expect("ALTER TABLE [gisdb].[gis].[parcels] DROP COLUMN [doc]");
  odbc_.fail("42000", 5074, "The object 'parcels_bound' is dependent on column 'doc'.");
  const vyr::odbc::ScriptedCounts before = odbc_.counts();
  EXPECT_EQ(DB_xmlcolumn_delete(inst_, &c, &reg), QO_DB_IO_ERROR);
  const vyr::odbc::ScriptedCounts after = odbc_.counts();
  EXPECT_EQ(after.commits, before.commits) << "nothing of it committed";
  // A single rollback restores both dropped indexes, since SQL Server runs these statements as
  // part of the transaction.
  EXPECT_EQ(after.rollbacks, before.rollbacks + 1);
  EXPECT_EQ(inst_->common.xerr.dbms_code, 5074);
  EXPECT_NE(N(inst_->common.xerr.message).find("'parcels_bound'"), std::string::npos) << "the refusal's own error";
}

}  // namespace

namespace {

using MssXmlColumnsOfATable = msstest::Scripted;

// The LEFT JOIN keeps columns without an index in the result, with a null index name. An inner
// join would leave their tables behind.
constexpr const char* kColumnsOfRegistration =
    "SELECT col.column_id, col.column_name, idx.index_name FROM gisdb.vyr.VYR_xml_columns col    LEFT JOIN "
    "gisdb.vyr.VYR_xml_indexes idx ON col.index_id = idx.index_id WHERE registration_id = 12";

// Declares the columns without a row; a caller adds rows to this same statement, or leaves it
// empty for a table without XML columns.
void expect_registration_columns(vyr::odbc::ScriptedOdbc& odbc) {
  odbc.expect(kColumnsOfRegistration);
  odbc.column("column_id", SQL_INTEGER, 10, 0, false);
  odbc.column("column_name", SQL_WVARCHAR, 32, 0, false);
  odbc.column("index_name", SQL_WVARCHAR, 32, 0, true);
}

TEST_F(MssXmlColumnsOfATable, DeletingAllGoesOnPastAFailure) {
  open_ready();
  DB_REGINFO reg = registration();
  expect_registration_columns(odbc_);
  EXPECT_EQ(DB_xml_columns_delete_all(inst_, &reg), QO_NOT_XML_COLUMN) << "no XML column";
  expect_registration_columns(odbc_);
  odbc_.row({"3", "doc", nullptr});
  odbc_.row({"4", "plan", nullptr});
  // The same steps run for both columns. No DROP COLUMN is among them, unlike the delete of a
  // single column: the business table keeps its columns.
  for (const char* n : {"3", "4"}) {
    const std::string id = n;
    odbc_.expect(("ALTER TABLE [gisdb].[gis].[parcels] DROP CONSTRAINT vyr_xmlid_fk" + id).c_str());
    odbc_.expect(("DROP INDEX vyr_xmlid_ix" + id + " ON [gisdb].[gis].[parcels]").c_str());
    odbc_.fail("42S02", 3701, "Cannot drop the index, because it does not exist.");
    odbc_.expect(("DELETE FROM gisdb.gis.i12 WHERE id_type = 100" + id).c_str());
    odbc_.expect("SELECT COUNT(*) FROM gisdb.gis.i12");
    odbc_.row({"1"});
    odbc_.expect(("DROP TABLE [gisdb].[gis].[vyr_xml_idx" + id + "]").c_str());
    // A column without index has no index-values table, so error 3701 is expected here and is not
    // what the call returns.
    odbc_.fail("42S02", 3701, "Cannot drop the table, because it does not exist.");
    odbc_.expect(("DROP TABLE [gisdb].[gis].[vyr_xml_doc" + id + "]").c_str());
    // Only the document table of column 3 is refused. Its catalogue row is still deleted, and
    // column 4 goes through all its steps.
    if (id == "3") odbc_.fail("42000", 3726, "Could not drop object 'vyr_xml_doc3' because it is referenced.");
    odbc_.expect("{ call gisdb.vyr.VYR_xml_columns_def_delete (?) }");
    odbc_.binds({id});
  }
  EXPECT_EQ(DB_xml_columns_delete_all(inst_, &reg), QO_DB_IO_ERROR) << "the first failure, the second column done too";
  EXPECT_NE(N(inst_->common.xerr.message).find("vyr_xml_doc3"), std::string::npos);
}

TEST_F(MssXmlColumnsOfATable, TruncateFindsTheColumnByBoundValues) {
  open_ready();
  DB_REGINFO reg = registration();
  odbc_.expect("SELECT column_id FROM gisdb.vyr.VYR_xml_columns WHERE registration_id = ? AND column_name = ?");
  // The quote in the name arrives as part of a bound value and needs no doubling; written into the
  // text it would end the string.
  odbc_.binds({"12", "o'doc"});
  odbc_.column("column_id", SQL_INTEGER, 10, 0, false);
  odbc_.row({"3"});
  odbc_.expect("TRUNCATE TABLE [gisdb].[gis].[vyr_xml_idx3]");
  // A column without an index-values table can be truncated as well, so this error does not stop
  // the call or change its result of 0.
  odbc_.fail("42S02", 4701, "Cannot find the object \"vyr_xml_idx3\".");
  // The documents go by DELETE, because SQL Server refuses to truncate a table that a foreign key
  // refers to, and the business column has such a key to this one.
  odbc_.expect("DELETE FROM [gisdb].[gis].[vyr_xml_doc3]");
  EXPECT_EQ(DB_xml_column_truncate(inst_, &reg, u"o'doc"), 0);
  const std::string log = odbc_.params_log();
  EXPECT_NE(log.find("1=12;2=o'doc;"), std::string::npos) << log;
  odbc_.expect("SELECT column_id FROM gisdb.vyr.VYR_xml_columns WHERE registration_id = ? AND column_name = ?");
  odbc_.binds({"12", "nosuch"});
  odbc_.column("column_id", SQL_INTEGER, 10, 0, false);
  // No row came back, so there is no id to build table names from and no further statement is
  // sent.
  EXPECT_EQ(DB_xml_column_truncate(inst_, &reg, u"nosuch"), QO_NOT_XML_COLUMN);
}

}  // namespace

namespace {

using MssXmlLoadMode = msstest::Scripted;

// Answers every lookup by name with the shared registration, without regard to the name asked for.
int32_t parcels_registration(void*, const VYRWCHAR*, DB_REGINFO* out) {
  *out = registration();
  return 0;
}

TEST_F(MssXmlLoadMode, NormalModeMakesThemAgainFromTheColumnsKeyword) {
  open_ready();
  DB_XMLCOLUMN_INFO c = xml_column(u"doc", DB_XML_DOC_TABLE, u"xmlk");
  c.column_id = 3;
  c.index_id = 4;
  // The keyword can be read only with the registration at hand, so without a hook to find it the
  // call fails before any statement.
  EXPECT_EQ(DB_xml_set_normal_mode(inst_, &c), QO_TABLE_NOREGISTERED) << "no registration to read the keyword with";
  inst_->common.hooks.registration_by_name_hook = &parcels_registration;
  inst_->server_version_level = 6;
  expect_keyword(odbc_, {{"XMLK", "XML_IDX_FULLTEXT_UPDATE_METHOD", "CHANGE_TRACKING"}});
  odbc_.binds({"XMLK", "DEFAULTS"});
  // The tables are named here without database and schema, unlike at creation. The tables and
  // their keys are not made again, since load mode kept them.
  odbc_.expect("CREATE INDEX xml_doc3_ix ON vyr_xml_doc3 (doc_property) WITH FILLFACTOR = 75");
  odbc_.expect(
      "CREATE FULLTEXT INDEX ON vyr_xml_doc3 (xml_doc_val  ) KEY INDEX xml_doc3_pk      ON VYR_DEFAULT_CAT WITH "
      "CHANGE_TRACKING MANUAL");
  odbc_.expect(
      "CREATE FULLTEXT INDEX ON vyr_xml_idx3 (text_tag  ) KEY INDEX xmlix3_pk        ON VYR_DEFAULT_CAT WITH "
      "CHANGE_TRACKING MANUAL");
  // The keyword gives no clustering parameter, so the four indexes are NONCLUSTERED. They are made
  // because index_id is 4; with 0 the column would have a document table only.
  for (const char* s : {"CREATE NONCLUSTERED INDEX xmlix3_id ON vyr_xml_idx3 (vyr_xml_id) WITH FILLFACTOR = 75",
                        "CREATE NONCLUSTERED INDEX xmlix3_tg ON vyr_xml_idx3 (tag_id) WITH FILLFACTOR = 75",
                        "CREATE NONCLUSTERED INDEX xmlix3_db ON vyr_xml_idx3 (double_tag) WITH FILLFACTOR = 75",
                        "CREATE NONCLUSTERED INDEX xmlix3_st ON vyr_xml_idx3 (string_tag) WITH FILLFACTOR = 75"})
    odbc_.expect(s);
  EXPECT_EQ(DB_xml_set_normal_mode(inst_, &c), 0);
  inst_->common.hooks.registration_by_name_hook = nullptr;
}

TEST_F(MssXmlLoadMode, LoadModeDropsTheIndexesKeysStay) {
  open_ready();
  DB_XMLCOLUMN_INFO c = xml_column(u"doc", DB_XML_DOC_TABLE);
  c.column_id = 3;
  c.index_id = 4;
  inst_->server_version_level = 6;
  // The primary keys xml_doc3_pk and xmlix3_pk are not in this list: normal mode needs them again
  // as the KEY INDEX of the full-text indexes.
  for (const char* s :
       {"DROP INDEX xml_doc3_ix ON vyr_xml_doc3", "DROP FULLTEXT INDEX ON vyr_xml_doc3",
        "DROP INDEX xmlix3_id ON vyr_xml_idx3", "DROP INDEX xmlix3_tg ON vyr_xml_idx3", "DROP INDEX xmlix3_db ON vyr_xml_idx3",
        "DROP FULLTEXT INDEX ON vyr_xml_idx3", "DROP INDEX xmlix3_st ON vyr_xml_idx3"})
    odbc_.expect(s);
  EXPECT_EQ(DB_xml_set_load_mode(inst_, &c), 0);
  // below level 3 the full-text procedure; a column without index has the document table only
  inst_->server_version_level = 2;
  // With no index id the second call leaves the index-values table out: two statements in place of
  // seven.
  c.index_id = 0;
  odbc_.expect("DROP INDEX xml_doc3_ix ON vyr_xml_doc3");
  odbc_.expect("{ CALL sp_fulltext_table ('vyr_xml_doc3', 'drop') }");
  EXPECT_EQ(DB_xml_set_load_mode(inst_, &c), 0);
}

}  // namespace

namespace {

using MssXmlColumnUpdate = msstest::Scripted;

// The column's row rewritten from its record by both writers: no index id without an
// index, the minimum id and keyword as the record has them.
TEST_F(MssXmlColumnUpdate, TheRowIsRewrittenFromTheRecord) {
  // The last member is the parameter log expected. Its flags show what is written: 160 is the
  // document table's 128 and 32 for altering, 129 is 128 and 1 for load mode. An index id of 0 is
  // bound as NULL.
  struct Case {
    int32_t index_id;
    int32_t flags;
    bool alter;
    const char* bound;
  } cases[] = {
      {8, DB_XML_DOC_TABLE | DB_XML_ALTERING, true, "1=3;2=8;3=1;4=DEFAULTS;5=160;"},
      {0, DB_XML_DOC_TABLE, true, "1=3;2=<null>;3=1;4=DEFAULTS;5=128;"},
      {8, DB_XML_DOC_TABLE | DB_XML_LOAD_MODE, false, "1=3;2=8;3=1;4=DEFAULTS;5=129;"},
  };
  open_ready();
  for (const Case& c : cases) {
    DB_XMLCOLUMN_INFO col = xml_column(u"doc", c.flags, u"DEFAULTS");
    col.column_id = 3;
    col.index_id = c.index_id;
    odbc_.expect("{ call gisdb.vyr.VYR_xml_columns_def_update (?, ?, ?, ?, ?) }");
    msstest::binds_log(odbc_, std::string(c.bound) + "\n");
    // Alter and update send the same call and differ only in the function entered, so one
    // expectation serves both.
    EXPECT_EQ(c.alter ? DB_xmlcolumn_alter(inst_, &col) : DB_xmlcolumn_update(inst_, &col), 0);
    EXPECT_NE(odbc_.params_log().find(c.bound), std::string::npos) << c.bound << "\n" << odbc_.params_log();
  }
}

}  // namespace

namespace {

using MssXmlDefaultStorage = msstest::Scripted;

// The storage a keyword gives a column whose caller names none: what the column's
// creation would choose (XML_COLUMN_STORAGE without regard to case, DB_XML by default).
TEST_F(MssXmlDefaultStorage, TheKeywordsStorageParameterDecides) {
  // The third case has rows of its own but no storage parameter, so it gets the default DB_XML.
  // The fourth names a storage that does not exist, and the fifth finds rows of DEFAULTS only,
  // which does not count as finding the keyword.
  struct Case {
    const char16_t* keyword;
    std::vector<std::vector<const char*>> rows;
    int32_t rc, flags;
  } cases[] = {
      {u"", {{"DEFAULTS", "XML_COLUMN_STORAGE", "vyr_xml"}}, 0, DB_XML_DOC_TABLE},
      {u"DOCS", {{"DOCS", "XML_COLUMN_STORAGE", "DB_XML"}}, 0, DB_XML_NATIVE},
      {u"DOCS", {{"DOCS", "B_INDEX_XML", "WITH FILLFACTOR = 80"}}, 0, DB_XML_NATIVE},
      {u"DOCS", {{"DOCS", "XML_COLUMN_STORAGE", "FILES"}}, QO_UNSUPPORTED_STORAGE, 0},
      {u"NOSUCH", {{"DEFAULTS", "XML_COLUMN_STORAGE", "VYR_XML"}}, QO_DBTUNE_KEYWORD_NOTFOUND, 0},
  };
  open_ready();
  for (const Case& c : cases) {
    // An empty keyword is looked up as DEFAULTS, so that name is then bound to both markers.
    expect_keyword(odbc_, c.rows, *c.keyword ? N(c.keyword) : "DEFAULTS");
    // Starting from 0 lets the last two cases show that a refusal gives no storage flag.
    int32_t flags = 0;
    EXPECT_EQ(DB_xml_get_default_storage_type(inst_, c.keyword, &flags), c.rc) << N(c.keyword) << " " << c.rows[0][2];
    EXPECT_EQ(flags, c.flags) << N(c.keyword) << " " << c.rows[0][2];
    // DOCS is used by three cases with different rows; a cached answer would give the second
    // case's storage to the next two.
    vyr::common::db_dbtune_cache_free(inst_);
  }
}

}  // namespace
