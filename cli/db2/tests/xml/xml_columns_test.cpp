// XML columns made on DB2: engine storage (the catalogue row, the document table with its
// index and text-search index, the id generator, the document-id column with its index
// and key, the privileges) where a failure at any step after the catalogue row undoes
// exactly what was made and keeps the first error; the document type a keyword gives an
// uncompressed column; a reused column that holds values refused; native storage with
// its value indexes (the tag path's quotes doubled) and schema triggers.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "xml/xml_scripts.h"
#include "vyr/backend/xml.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace {

using db2test::scripted_db2;

// DB2's SQL type of an XML column.
constexpr int kSqlXml = -370;
constexpr const char* kColsInsert = "call VYR.vyr_xmlcols_ins (?,?,?,?,?,?,?,?,?)";
constexpr const char* kColsDelete = "call VYR.vyr_xmlcols_del (?,?,?) ";
constexpr const char* kDocTable =
    "CREATE TABLE GIS.VYR_XML_DOC5   (vyr_xml_id INTEGER NOT NULL,   doc_property INTEGER,   xml_doc    BLOB  NOT NULL,   "
    "xml_doc_val CLOB  ,   CONSTRAINT xml_doc5_pk PRIMARY KEY (vyr_xml_id))  ORGANIZE BY ROW ";

// The numbers in the expected names come from two ids: registration 12 gives I12 and A12, and the
// column id 5 answered by the catalogue insert gives VYR_XML_DOC5, vyr_xmlid_ix5 and
// vyr_xmlid_fk5. Changing either id means changing those texts too.
class Db2XmlColumns : public db2test::Db2OpenTest {
 protected:
  void SetUp() override {
    open_as("GIS", u"gis");
    reg_.registration_id = 12;
    vyr::core::wcopy(reg_.database_name, DB_REGINFO_NAME_LEN, u"GISDB");
    vyr::core::wcopy(reg_.owner, DB_REGINFO_NAME_LEN, u"GIS");
    vyr::core::wcopy(reg_.table_name, DB_REGINFO_TABLE_LEN, u"BOOKS");
    column_.minimum_id = 1;
    column_.xflags = DB_XML_DOC_TABLE;
    vyr::core::wcopy(column_.table_name, DB_XMLCOLUMN_TABLE_LEN, u"GIS.BOOKS");
    vyr::core::wcopy(column_.column_name, DB_XMLCOLUMN_NAME_LEN, u"doc");
  }
  static vyr::odbc::ScriptedOdbc& o() { return scripted_db2(); }
  // No rows are scripted, as the column descriptions are what counts. An empty list leaves
  // OBJECTID alone, so DOC does not exist and creation has to add it; a list naming DOC makes it a
  // reused column.
  static void expect_describe(const std::vector<std::pair<const char*, bool>>& integer_columns) {
    o().expect("SELECT * FROM GIS.BOOKS");
    o().column("OBJECTID", SQL_INTEGER, 10, 0, false);
    for (const auto& [name, nullable] : integer_columns) o().column(name, SQL_INTEGER, 10, 0, nullable);
  }
  // The failure belongs to the statement scripted last, so call this directly after its expect and
  // binds. SQL code -551 reaches the caller as QO_NO_PERMISSIONS, apart from the privileges' read.
  static void fail_if(bool fail) {
    if (fail) o().fail("42501", -551, "SQL0551N  not authorized");
  }
  static void expect_table_drop(const char* table) { db2test::expect_owned_table_drop(table); }
  // A code starting with 0 answers with column id 5; another one, such as -803, answers a null id,
  // since no row was made. Outputs 7, 8 and 9 are the id, the code and the message.
  void expect_cols_insert(const char* flags, const char* code = "0") {
    o().expect(kColsInsert);
    o().on_connection(autonomous_);
    o().binds({"12", "doc", "<null>", "1", "", flags, "<out>", "<out>", "<out>"});
    o().output(7, code[0] == '0' ? "5" : "<null>");
    o().output(8, code);
    o().output(9, "");
  }
  void expect_cols_delete() {
    o().expect(kColsDelete);
    o().on_connection(autonomous_);
    o().binds({"5", "<out>", "<out>"});
    o().output(2, "0");
    o().output(3, "");
  }
  DB_REGINFO reg_{};
  DB_XMLCOLUMN_INFO column_{};
};

// Each pass scripts the statements up to and including the failing one, then the clean-up. The
// steps are 0 document table, 1 its index, 2 text search, 3 generator, 4 to 6 the id column with
// its index and key, 7 the privileges' read, 8 the grant; pass 9 runs through without a failure.
TEST_F(Db2XmlColumns, AFailureAtAnyStepUndoesWhatWasMadeAndKeepsTheFirstError) {
  // The steps after the catalogue row, each failing in turn (kSteps: none fails).
  const int kSteps = 9;
  for (int fail_at = 0; fail_at <= kSteps; ++fail_at) {
    SCOPED_TRACE(fail_at);
    // The call writes the new column id into the structure it is given, so each pass starts from a
    // fresh copy of the template.
    DB_XMLCOLUMN_INFO column = column_;
    int k = 0;
    expect_describe({});
    expect_cols_insert("128");
    o().expect(kDocTable);
    // k++ runs whether or not the step fails, so k ends up one past the step just scripted; the
    // later tests against k depend on that.
    fail_if(fail_at == k++);
    if (fail_at >= 1) {
      o().expect("CREATE INDEX xml_doc5_ix ON GIS.VYR_XML_DOC5 (doc_property)");
      fail_if(fail_at == k++);
    }
    if (fail_at >= 2) {
      o().expect("CALL SYSPROC.SYSTS_CREATE(?, ?, ?, ?, '', ?)");
      o().on_connection(autonomous_);
      o().binds({"GIS", "XMLDOC5_TXT", "GIS.VYR_XML_DOC5(XML_DOC_VAL)", "", "<out>"});
      fail_if(fail_at == k++);
    }
    if (fail_at >= 3) {
      // The registration's generator table, and the column's base row in it.
      o().expect(" CREATE TABLE GIS.I12    (id_type INTEGER NOT NULL,     base_id BIGINT NOT NULL,     num_ids BIGINT "
                 "NOT NULL,     last_id BIGINT,  CONSTRAINT I12_pk PRIMARY KEY (id_type, num_ids, base_id))  ORGANIZE "
                 "BY ROW ");
      o().on_connection(autonomous_);
      o().expect("INSERT INTO GISDB.GIS.I12 (id_type, base_id, num_ids, last_id) VALUES      (1005, 1, -1, 1)");
      o().on_connection(autonomous_);
      // The failure is put on the INSERT, after the table was made, so step 3 fails with I12
      // present but without a row for the column. That is why the generator's clean-up below
      // starts at fail_at 4.
      fail_if(fail_at == k++);
    }
    const char* const id_column[] = {"ALTER TABLE GIS.BOOKS ADD DOC INTEGER",
                                     "CREATE INDEX vyr_xmlid_ix5 on GIS.BOOKS (DOC) ",
                                     "ALTER TABLE GIS.BOOKS ADD CONSTRAINT vyr_xmlid_fk5 FOREIGN KEY (DOC) REFERENCES "
                                     "GIS.VYR_XML_DOC5 (vyr_xml_id)"};
    for (const char* sql : id_column) {
      // Stops the script after the failing statement. With fail_at 5, ALTER is step 4 and passes,
      // CREATE INDEX is step 5 and fails, k becomes 6, and the key is not expected.
      if (fail_at < k) break;
      o().expect(sql);
      o().on_connection(primary_);
      fail_if(fail_at == k++);
    }
    if (fail_at >= k) {
      o().expect("SELECT DISTINCT auth.grantee, auth.ALTERAUTH || auth.DELETEAUTH || auth.INDEXAUTH || "
                 "auth.INSERTAUTH || auth.SELECTAUTH || auth.REFAUTH || auth.UPDATEAUTH || auth.CONTROLAUTH, "
                 "auth.granteetype FROM syscat.tabauth auth WHERE auth.tabschema = ? AND auth.tabname = ? AND "
                 "auth.grantee != ? ORDER BY auth.grantee, auth.granteetype");
      // The third value keeps the owner out of the result. No rows are scripted, so nobody else
      // holds a privilege on BOOKS and the one grant that follows is the one to VYR.
      o().binds({"GIS", "BOOKS", "GIS"});
      o().column("GRANTEE", SQL_VARCHAR, 128, 0, false);
      o().column("2", SQL_VARCHAR, 8, 0, false);
      o().column("GRANTEETYPE", SQL_CHAR, 1, 0, false);
      fail_if(fail_at == k++);
    }
    if (fail_at >= k) {
      o().expect("GRANT SELECT,UPDATE,DELETE,INSERT ON GIS.VYR_XML_DOC5 TO USER VYR ");
      fail_if(fail_at == k++);
    }
    if (fail_at < kSteps) {
      // The clean-up: the document table (once made), the catalogue row, the generator's
      // rows of the column (once made).
      if (fail_at >= 1) expect_table_drop("VYR_XML_DOC5");
      expect_cols_delete();
      if (fail_at >= 4) {
        o().expect("DELETE FROM GISDB.GIS.I12 WHERE id_type = 1005");
        o().on_connection(autonomous_);
        // The count of 1 says another row is left in I12 once this column's is gone, so no drop of
        // the generator table is expected.
        o().expect("SELECT COUNT(*) FROM GISDB.GIS.I12");
        o().column("1", SQL_INTEGER, 10, 0, false);
        o().row({"1"});
      }
    }
    const int rc = DB_xmlcolumn_create(inst_, &column, nullptr, &reg_);
    if (fail_at == kSteps) {
      EXPECT_EQ(rc, 0);
      EXPECT_EQ(column.column_id, 5);
      continue;
    }
    // The privileges' read answers -51 for any failure.
    EXPECT_EQ(rc, fail_at == 7 ? QO_DB_IO_ERROR : QO_NO_PERMISSIONS);
    // (The generator's own statements keep no extended error.)
    if (fail_at != 3) EXPECT_EQ(inst_->common.xerr.dbms_code, -551) << "the cause, not the clean-up";
  }
}

// The refusals come before the catalogue insert, except the last, which the insert itself answers;
// none of them scripts a clean-up, because nothing was made.
TEST_F(Db2XmlColumns, AReusedColumnMustBeAnEmptyNullableInteger) {
  struct Case {
    bool nullable;
    int32_t flags;
    const char* counts;  // null: no count is read
    int answer;
  } cases[] = {{false, 0, nullptr, QO_COLUMN_NOT_NULLABLE},
               {true, DB_REG_MULTIVERSION, "1", QO_XML_COLUMN_HAS_VALUES}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    // With the multiversion flag the count has to cover the adds table A12 as well as BOOKS; a
    // column that is not nullable is refused before any count.
    reg_.object_flags = c.flags;
    expect_describe({{"DOC", c.nullable}});
    if (c.counts) {
      // A value in the adds table alone is enough.
      o().expect("SELECT COUNT(*) FROM GIS.A12 WHERE DOC IS NOT NULL UNION SELECT COUNT(*) FROM GIS.BOOKS WHERE DOC "
                 "IS NOT NULL ");
      o().column("1", SQL_INTEGER, 10, 0, false);
      // The first row is 0 and the second 1, so both have to be read. UNION also drops duplicates:
      // two equal counts would arrive as one row, so the number of rows is not fixed.
      o().row({"0"});
      o().row({c.counts});
    }
    DB_XMLCOLUMN_INFO column = column_;
    EXPECT_EQ(DB_xmlcolumn_create(inst_, &column, nullptr, &reg_), c.answer);
  }
  // Of another type.
  reg_.object_flags = 0;
  o().expect("SELECT * FROM GIS.BOOKS");
  o().column("DOC", SQL_VARCHAR, 10, 0, true);
  DB_XMLCOLUMN_INFO column = column_;
  EXPECT_EQ(DB_xmlcolumn_create(inst_, &column, nullptr, &reg_), QO_INVALID_COLUMN_TYPE);
  // The catalogue holding the column already.
  expect_describe({});
  // The procedure's duplicate-key code -803 becomes QO_XML_COLUMN_EXISTS. No column id comes back,
  // so neither a document table nor a catalogue delete follows.
  expect_cols_insert("128", "-803");
  EXPECT_EQ(DB_xmlcolumn_create(inst_, &column, nullptr, &reg_), QO_XML_COLUMN_EXISTS);
}

TEST_F(Db2XmlColumns, ANativeColumnGetsItsValueIndexesAndSchemaTriggers) {
  DB_XMLCOLUMN_INFO column = column_;
  column.xflags = DB_XML_NATIVE;
  vyr::core::wcopy(column.schema, DB_XMLCOLUMN_SCHEMA_LEN, u"deeds");
  std::vector<DB_XMLINDEX_TAG> tags(3);
  const char16_t* paths[] = {u"/book/title", u"/book/@o'neil", u"/book/date"};
  // Type 1 becomes varchar hashed, 2 double and 4 date in the statements below; 9, tried later,
  // has no value index.
  const int32_t types[] = {1, 2, 4};
  for (int i = 0; i < 3; ++i) {
    vyr::core::wcopy(tags[i].tag_name, DB_XMLINDEX_TAG_NAME_LEN, paths[i]);
    tags[i].data_type = types[i];
  }
  DB_XMLINDEX_INFO index{};
  vyr::core::wcopy(index.index_name, DB_XMLINDEX_NAME_LEN, u"bk");
  index.index_type = DB_XML_INDEX_OWN;
  index.tag_count = 3;
  // The definition only points at the vector, so tags must outlive both calls, and the later
  // change to tags[1] reaches the second call without setting this again.
  index.tags = tags.data();
  o().expect("ALTER TABLE GIS.BOOKS ADD COLUMN DOC XML  COMPRESS YES");
  o().expect("SELECT * FROM GIS.BOOKS");
  o().column("OBJECTID", SQL_INTEGER, 10, 0, false);
  o().column("DOC", kSqlXml, 0, 0, true);
  // The index name is the upper-cased definition name, _b_ and the tag's position from 0: bk with
  // tag 0 gives BK_b_0.
  o().expect("CREATE INDEX BK_b_0 ON GIS.BOOKS (DOC) generate key using xmlpattern '/book/title'  as sql varchar "
             "hashed ");
  // The path stands inside a quoted SQL literal, where the single quote of o'neil would end it;
  // doubled, it stays one character of the path.
  o().expect("CREATE INDEX BK_b_1 ON GIS.BOOKS (DOC) generate key using xmlpattern '/book/@o''neil'  as sql double ");
  o().expect("CREATE INDEX BK_b_2 ON GIS.BOOKS (DOC) generate key using xmlpattern '/book/date'  as sql date ");
  // One trigger serves inserts and one updates, both before the row is written, so a document that
  // fails XMLVALIDATE does not reach the table. The schema name deeds is sent upper-cased.
  o().expect("CREATE TRIGGER BOOKS1_I NO CASCADE BEFORE INSERT ON GIS.BOOKS REFERENCING NEW AS N FOR EACH ROW BEGIN "
             "ATOMIC SET (N.DOC) = XMLVALIDATE(N.DOC ACCORDING TO XMLSCHEMA ID DEEDS); END");
  o().expect("CREATE TRIGGER BOOKS1_U NO CASCADE BEFORE UPDATE ON GIS.BOOKS REFERENCING NEW AS N FOR EACH ROW BEGIN "
             "ATOMIC SET (N.DOC) = XMLVALIDATE(N.DOC ACCORDING TO XMLSCHEMA ID DEEDS); END");
  EXPECT_EQ(DB_xmlcolumn_create(inst_, &column, &index, &reg_), 0);

  // A tag of a data type no value index takes.
  tags[1].data_type = 9;
  o().expect("ALTER TABLE GIS.BOOKS ADD COLUMN DOC XML  COMPRESS YES");
  o().expect("SELECT * FROM GIS.BOOKS");
  o().column("DOC", kSqlXml, 0, 0, true);
  o().expect("CREATE INDEX BK_b_0 ON GIS.BOOKS (DOC) generate key using xmlpattern '/book/title'  as sql varchar "
             "hashed ");
  column.schema[0] = 0;
  EXPECT_EQ(DB_xmlcolumn_create(inst_, &column, &index, &reg_), QO_XML_TAG_TYPE_NO_VALUE_INDEX);
}

// The administrator adding a column to EDITOR1's table: the document table, its index,
// the key to it and the privileges are EDITOR1's, where the readers of the documents
// look; the text-search index is the connected user's, over EDITOR1's table.
class Db2XmlColumnMadeForAnotherOwner : public db2test::Db2OpenTest {
 protected:
  void SetUp() override { open_as("ADMIN", u"admin"); }
};

TEST_F(Db2XmlColumnMadeForAnotherOwner, CreationMakesTheTablesInTheTablesOwnersSchema) {
  vyr::odbc::ScriptedOdbc& o = scripted_db2();
  DB_REGINFO reg{};
  reg.registration_id = 12;
  vyr::core::wcopy(reg.database_name, DB_REGINFO_NAME_LEN, u"GISDB");
  vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"EDITOR1");
  vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"ROADS");
  DB_XMLCOLUMN_INFO column{};
  column.minimum_id = 1;
  column.xflags = DB_XML_DOC_TABLE;
  vyr::core::wcopy(column.table_name, DB_XMLCOLUMN_TABLE_LEN, u"EDITOR1.ROADS");
  vyr::core::wcopy(column.column_name, DB_XMLCOLUMN_NAME_LEN, u"doc");
  o.expect("SELECT * FROM EDITOR1.ROADS");
  o.column("OBJECTID", SQL_INTEGER, 10, 0, false);
  o.expect(kColsInsert);
  o.on_connection(autonomous_);
  o.binds({"12", "doc", "<null>", "1", "", "128", "<out>", "<out>", "<out>"});
  o.output(7, "5");
  o.output(8, "0");
  o.output(9, "");
  o.expect("CREATE TABLE EDITOR1.VYR_XML_DOC5   (vyr_xml_id INTEGER NOT NULL,   doc_property INTEGER,   xml_doc    "
           "BLOB  NOT NULL,   xml_doc_val CLOB  ,   CONSTRAINT xml_doc5_pk PRIMARY KEY (vyr_xml_id))  ORGANIZE BY ROW ");
  o.expect("CREATE INDEX xml_doc5_ix ON EDITOR1.VYR_XML_DOC5 (doc_property)");
  o.expect("CALL SYSPROC.SYSTS_CREATE(?, ?, ?, ?, '', ?)");
  o.on_connection(autonomous_);
  o.binds({"ADMIN", "XMLDOC5_TXT", "EDITOR1.VYR_XML_DOC5(XML_DOC_VAL)", "", "<out>"});
  o.expect(" CREATE TABLE EDITOR1.I12    (id_type INTEGER NOT NULL,     base_id BIGINT NOT NULL,     num_ids BIGINT "
           "NOT NULL,     last_id BIGINT,  CONSTRAINT I12_pk PRIMARY KEY (id_type, num_ids, base_id))  ORGANIZE "
           "BY ROW ");
  o.expect("INSERT INTO GISDB.EDITOR1.I12 (id_type, base_id, num_ids, last_id) VALUES      (1005, 1, -1, 1)");
  o.expect("ALTER TABLE EDITOR1.ROADS ADD DOC INTEGER");
  o.expect("CREATE INDEX vyr_xmlid_ix5 on EDITOR1.ROADS (DOC) ");
  o.expect("ALTER TABLE EDITOR1.ROADS ADD CONSTRAINT vyr_xmlid_fk5 FOREIGN KEY (DOC) REFERENCES "
           "EDITOR1.VYR_XML_DOC5 (vyr_xml_id)");
  o.expect("SELECT DISTINCT auth.grantee, auth.ALTERAUTH || auth.DELETEAUTH || auth.INDEXAUTH || "
           "auth.INSERTAUTH || auth.SELECTAUTH || auth.REFAUTH || auth.UPDATEAUTH || auth.CONTROLAUTH, "
           "auth.granteetype FROM syscat.tabauth auth WHERE auth.tabschema = ? AND auth.tabname = ? AND "
           "auth.grantee != ? ORDER BY auth.grantee, auth.granteetype");
  // Privileges are read for the owner's table, and the grantee left out is the owner EDITOR1, not
  // the connected ADMIN.
  o.binds({"EDITOR1", "ROADS", "EDITOR1"});
  o.column("GRANTEE", SQL_VARCHAR, 128, 0, false);
  o.column("2", SQL_VARCHAR, 8, 0, false);
  o.column("GRANTEETYPE", SQL_CHAR, 1, 0, false);
  o.expect("GRANT SELECT,UPDATE,DELETE,INSERT ON EDITOR1.VYR_XML_DOC5 TO USER VYR ");
  EXPECT_EQ(DB_xmlcolumn_create(inst_, &column, nullptr, &reg), 0);
}

}  // namespace
