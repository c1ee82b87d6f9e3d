// XML columns on Oracle over the scripted client: the storage choice of a keyword, the
// document storage's objects in order with their clean-up when a step fails, the checks
// of an existing column, native XMLTYPE columns, the description of a column, the
// catalogue update and the removal of one column or all of a table's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../ora_autonomous_ddl.h"
#include "ora_xml_fixture.h"
#include "vyr/backend/xml.h"
#include "vyr/column_reginfo.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/common/xml_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"
#include "xml/ora_xml_catalog.h"

namespace vyr::ora {
namespace {

using namespace testing;

std::string columns_insert() {
  return std::string("DECLARE xml_column_t VYR.xml_util.xml_columns_record_t; BEGIN /* Wendal plsql */ "
                     "xml_column_t.column_id         := :column_id; xml_column_t.registration_id   := "
                     ":registration_id; xml_column_t.column_name       := :column_name; xml_column_t.minimum_id     "
                     "   := :minimum_id; xml_column_t.config_keyword    := :config_keyword; xml_column_t.xflags      "
                     "      := :xflags; VYR.xml_util.xml_columns_def_insert(xml_column_t);") + kBlockEnd;
}
std::string columns_delete() {
  return std::string("DECLARE column_id_t VYR.xml_util.xml_columns_column_id_t; BEGIN /* Wendal plsql */ column_id_t  "
                     "    := :column_id; VYR.xml_util.xml_columns_def_delete(column_id_t);") + kBlockEnd;
}

const char* kDocTable =
    "CREATE TABLE vyr_xml_doc5   (VYR_XML_ID INTEGER NOT NULL,   doc_property INTEGER,   xml_doc    NCLOB NOT NULL,   "
    "xml_doc_val CLOB,   CONSTRAINT xml_doc5_pk PRIMARY KEY (VYR_XML_ID) USING INDEX PCTFREE 0 INITRANS 4 NOLOGGING ) "
    "LOB (xml_doc) STORE AS (NOCACHE NOLOGGING CHUNK 4K PCTVERSION 5 DISABLE STORAGE IN ROW) LOB (xml_doc_val) STORE AS "
    "(NOCACHE NOLOGGING CHUNK 4K PCTVERSION 5 DISABLE STORAGE IN ROW)  PCTFREE 0 INITRANS 4";
const char* kGrantList =
    "SELECT DISTINCT grantee,privilege,grantable FROM user_tab_privs_made WHERE table_name = :table_name ORDER BY "
    "grantee";

// The business table's registered columns, as the server's hook hands them.
struct HookColumn {
  const char16_t* name;
  int32_t type;
  bool nullable;
};
std::vector<HookColumn>& hook_columns() {
  static std::vector<HookColumn> columns;
  return columns;
}
int32_t defs_hook(void*, const VYRWCHAR* table, DB_COLUMN_REGINFO** out, int16_t* count) {
  auto& cols = hook_columns();
  auto* r = static_cast<DB_COLUMN_REGINFO*>(std::calloc(cols.size() + 1, sizeof(DB_COLUMN_REGINFO)));
  for (size_t i = 0; i < cols.size(); ++i) {
    vyr::core::wcopy(r[i].table_name, DB_REGINFO_TABLE_LEN, table);
    vyr::core::wcopy(r[i].column_name, DB_COLREG_COLUMN_LEN, cols[i].name);
    r[i].vyr_type = cols[i].type;
    r[i].column_size = 10;
    r[i].object_flags = cols[i].nullable ? DB_COLREG_NULLABLE : 0;
  }
  *out = r;
  *count = int16_t(cols.size());
  return 0;
}
void defs_release(int16_t, DB_COLUMN_REGINFO* r) { std::free(r); }

class OraXmlColumnTest : public OraXmlTest {
 protected:
  void SetUp() override {
    OraXmlTest::SetUp();
    inst.common.hooks.column_defs_hook = defs_hook;
    inst.common.hooks.column_defs_release = defs_release;
    hook_columns() = {{u"ID", DB_CT_INTEGER, false}, {u"TITLE", DB_CT_STRING, true}};
    reg = DB_REGINFO{};
    reg.registration_id = 7;
    vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"SCOTT");
    vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"DOCS");
  }
  // Everything a new column of id 5 sends after its keyword's read, up to `last`
  // statements when given (the last of them then fails).
  void script_document_storage(size_t last = 0, int ora = 0) {
    std::vector<std::pair<std::string, std::string>> steps = {
        {"SELECT VYR.XML_COLUMN_ID_GENERATOR.NEXTVAL FROM dual", "5"},
        {columns_insert(), join({num(":column_id", 5), num(":registration_id", 7), str(":column_name", "BODY"),
                                 num(":minimum_id", 1), str(":config_keyword", "XMLK"), num(":xflags", 0x92), kResult})},
        {kDocTable, ""},
        {"CREATE INDEX xml_doc5_ix ON vyr_xml_doc5 (doc_property) PCTFREE 0 INITRANS 4 NOLOGGING", ""},
        {"CREATE INDEX xmldocix5_tx ON vyr_xml_doc5 (xml_doc_val) INDEXTYPE IS CTXSYS.CONTEXT", ""},
        {vyr::ora::testing::autonomous_ddl("CREATE SEQUENCE SCOTT.xml_doc5_id_generator INCREMENT BY 10 START WITH 1 NOCYCLE "), ""},
        {vyr::ora::testing::autonomous_ddl("GRANT SELECT ON SCOTT.xml_doc5_id_generator TO PUBLIC"), ""},
        {"ALTER TABLE SCOTT.DOCS ADD BODY INTEGER NULL", ""},
        {"CREATE INDEX vyr_xmlid_ix5 on SCOTT.DOCS (BODY) PCTFREE 0 INITRANS 4 NOLOGGING", ""},
        {"ALTER TABLE SCOTT.DOCS ADD CONSTRAINT vyr_xmlid_fk5 FOREIGN KEY (BODY)REFERENCES vyr_xml_doc5 (VYR_XML_ID)", ""},
        {"ALTER TABLE A7 ADD BODY INTEGER NULL", ""},
        {"CREATE INDEX vyr_xmlid_aix5 on A7 (BODY) PCTFREE 0 INITRANS 4 NOLOGGING", ""},
        {"ALTER TABLE A7 ADD CONSTRAINT vyr_xmlid_afk5 FOREIGN KEY (BODY)REFERENCES vyr_xml_doc5 (VYR_XML_ID)", ""},
        {kGrantList, wide(":table_name", "DOCS")},
        {"GRANT UPDATE, INSERT, DELETE, SELECT ON vyr_xml_doc5 to  VYR", ""},
    };
    const size_t n = last ? last : steps.size();
    for (size_t i = 0; i < n; ++i) {
      const auto& [sql, binds] = steps[i];
      script.expect(sql.c_str());
      if (i == 0) script.row({"5"});
      else if (!binds.empty()) script.binds({binds});
      if (sql == kGrantList) {
        script.column("GRANTEE", SQLT_CHR, 128);
        script.column("PRIVILEGE", SQLT_CHR, 80);
        script.column("GRANTABLE", SQLT_CHR, 6);
      }
      if (last && i + 1 == n) script.fail(ora, "ORA failure");
    }
  }
  DB_XMLCOLUMN_INFO column(const char16_t* name, const char16_t* keyword = u"XMLK", int32_t xflags = DB_XML_DOC_TABLE) {
    DB_XMLCOLUMN_INFO c{};
    vyr::core::wcopy(c.table_name, DB_XMLCOLUMN_TABLE_LEN, u"SCOTT.DOCS");
    vyr::core::wcopy(c.column_name, DB_XMLCOLUMN_NAME_LEN, name);
    vyr::core::wcopy(c.config_keyword, DB_XMLCOLUMN_KEYWORD_LEN, keyword);
    c.minimum_id = 1;
    c.xflags = xflags;
    return c;
  }
  DB_REGINFO reg;
};

// The document storage of a multiversioned table's new column, object by object: the
// catalogue row under a new id, the document table in the keyword's NCLOB form with its
// indexes and sequence, the id column with its index and key on the table and its adds
// table, then the grants.
TEST_F(OraXmlColumnTest, DocumentStorageInOrder) {
  reg.object_flags = DB_REG_MULTIVERSION;
  DB_XMLCOLUMN_INFO c = column(u"body");
  keyword("XMLK", {{"XMLK", "XML_DOC_MODE", "UNCOMPRESSED"}, {"XMLK", "XML_DOC_UNCOMPRESSED_TYPE", "NCLOB"}});
  script_document_storage();
  EXPECT_EQ(DB_xmlcolumn_create(&inst, &c, nullptr, &reg), 0);
  EXPECT_EQ(c.column_id, 5);
  EXPECT_EQ(c.xflags, DB_XML_DOC_TABLE | DB_XML_UNCOMPRESSED | DB_XML_DOC_WIDE);
  EXPECT_EQ(vyr::core::wstr(c.column_name), u"BODY");
  next();
}

// A step that fails takes away everything made before it, in reverse, and returns its
// failure with its DBMS error: the catalogue row never outlives its document table, and
// the keys on the table come off before the document table they point at is dropped.
TEST_F(OraXmlColumnTest, FailedStepLeavesNothingBehind) {
  const std::string row_delete = columns_delete();
  const char* undo_adds[] = {"DROP INDEX vyr_xmlid_aix5", "ALTER TABLE A7 DROP COLUMN BODY"};
  const char* undo_keys[] = {"ALTER TABLE SCOTT.DOCS DROP CONSTRAINT vyr_xmlid_fk5", "DROP INDEX vyr_xmlid_ix5",
                             "ALTER TABLE SCOTT.DOCS DROP COLUMN BODY"};
  const char* undo_all_keys[] = {"ALTER TABLE SCOTT.DOCS DROP CONSTRAINT vyr_xmlid_fk5", "DROP INDEX vyr_xmlid_ix5",
                                 "ALTER TABLE SCOTT.DOCS DROP COLUMN BODY", "ALTER TABLE A7 DROP CONSTRAINT vyr_xmlid_afk5",
                                 "DROP INDEX vyr_xmlid_aix5", "ALTER TABLE A7 DROP COLUMN BODY"};
  struct Case {
    const char* name;
    size_t failing_step;
    int ora;
    std::vector<std::string> undo;
  } cases[] = {
      {"document table", 3, 1652, {row_delete}},
      {"text index", 5, 29855, {"DROP TABLE vyr_xml_doc5", row_delete}},
      {"adds table's key", 13, 2270,
       {undo_adds[0], undo_adds[1], undo_keys[0], undo_keys[1], undo_keys[2], "DROP TABLE vyr_xml_doc5", row_delete,
        vyr::ora::testing::autonomous_ddl("DROP SEQUENCE SCOTT.xml_doc5_id_generator")}},
      {"grant to the admin schema", 15, 1031,
       {undo_all_keys[0], undo_all_keys[1], undo_all_keys[2], undo_all_keys[3], undo_all_keys[4], undo_all_keys[5],
        "DROP TABLE vyr_xml_doc5", row_delete,
        vyr::ora::testing::autonomous_ddl("DROP SEQUENCE SCOTT.xml_doc5_id_generator")}},
  };
  reg.object_flags = DB_REG_MULTIVERSION;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    DB_XMLCOLUMN_INFO c = column(u"BODY");
    keyword("XMLK", {{"XMLK", "XML_DOC_MODE", "UNCOMPRESSED"}, {"XMLK", "XML_DOC_UNCOMPRESSED_TYPE", "NCLOB"}});
    script_document_storage(k.failing_step, k.ora);
    for (const std::string& sql : k.undo) {
      script.expect(sql.c_str());
      if (sql == row_delete) script.binds({join({num(":column_id", 5), kResult})});
    }
    EXPECT_NE(DB_xmlcolumn_create(&inst, &c, nullptr, &reg), 0);
    EXPECT_EQ(inst.common.xerr.dbms_code, k.ora);
    next();
    db_xml_cache_free(&inst);
  }
}

// An existing column of the name is kept only when it is a nullable integer column
// without values in the table or its adds table (every count looked at, not the first
// alone); a name that is no identifier never reaches the DDL.
TEST_F(OraXmlColumnTest, ExistingColumnAndNameChecks) {
  reg.object_flags = DB_REG_MULTIVERSION;
  const char* counts =
      "SELECT COUNT(*)  FROM A7 WHERE BODY IS NOT NULL \t        UNION \t        SELECT COUNT(*) FROM SCOTT.DOCS WHERE "
      "BODY IS NOT NULL";
  struct Case {
    const char* name;
    HookColumn existing;
    Rows rows;
    int rc;
  } cases[] = {
      {"not an integer", {u"BODY", DB_CT_STRING, true}, {}, QO_INVALID_COLUMN_TYPE},
      {"not nullable", {u"BODY", DB_CT_INTEGER, false}, {}, QO_COLUMN_NOT_NULLABLE},
      {"values in the table, none in the adds table", {u"BODY", DB_CT_INTEGER, true}, {{"0"}, {"3"}},
       QO_XML_COLUMN_HAS_VALUES},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    hook_columns() = {{u"ID", DB_CT_INTEGER, false}, k.existing};
    if (!k.rows.empty()) {
      script.expect(counts);
      script.column("COUNT(*)", SQLT_NUM, 22);
      for (const auto& r : k.rows) script.row(r);
    }
    DB_XMLCOLUMN_INFO c = column(u"body");
    EXPECT_EQ(DB_xmlcolumn_create(&inst, &c, nullptr, &reg), k.rc);
    next();
  }
  for (const char16_t* hostile : {u"BODY; DROP TABLE X", u"A.B", u"BO\"DY", u"B\nODY"}) {
    DB_XMLCOLUMN_INFO c = column(hostile);
    EXPECT_NE(DB_xmlcolumn_create(&inst, &c, nullptr, &reg), 0);
    c.xflags = DB_XML_NATIVE;
    EXPECT_NE(DB_xmlcolumn_create(&inst, &c, nullptr, &reg), 0);
    next();
  }
}

// The storage a keyword chooses: no keyword and "VYR_XML" the document storage, "DB_XML"
// the native one, any other value nothing; a keyword without rows is -87.
TEST_F(OraXmlColumnTest, DefaultStorageType) {
  int32_t flags = 0;
  EXPECT_EQ(DB_xml_get_default_storage_type(&inst, u"", &flags), 0);
  EXPECT_EQ(flags, DB_XML_DOC_TABLE);
  struct Case {
    const char* value;
    int32_t flags;
  } cases[] = {{"vyr_xml", DB_XML_DOC_TABLE}, {"DB_XML", DB_XML_NATIVE}, {"BLOB", 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.value);
    keyword("XMLK", {{"XMLK", "XML_COLUMN_STORAGE", k.value}});
    flags = 0;
    EXPECT_EQ(DB_xml_get_default_storage_type(&inst, u"XMLK", &flags), 0);
    EXPECT_EQ(flags, k.flags);
    next();
  }
  keyword("NONE", {});
  EXPECT_EQ(DB_xml_get_default_storage_type(&inst, u"NONE", &flags), QO_DBTUNE_KEYWORD_NOTFOUND);
  next();
}

// A native column replaces an existing integer column only while it is empty, and comes
// with the DBMS's XML index as the keyword asks.
TEST_F(OraXmlColumnTest, NativeColumn) {
  DB_XMLINDEX_INFO index{};
  index.index_type = DB_XML_INDEX_OWN;
  hook_columns() = {{u"ID", DB_CT_INTEGER, false}, {u"BODY", DB_CT_INTEGER, true}};
  DB_XMLCOLUMN_INFO c = column(u"body", u"", DB_XML_NATIVE);
  script.expect("SELECT COUNT(*) FROM SCOTT.DOCS WHERE BODY IS NOT NULL");
  script.column("COUNT(*)", SQLT_NUM, 22);
  script.row({"2"});
  EXPECT_EQ(DB_xmlcolumn_create(&inst, &c, &index, &reg), QO_XML_COLUMN_HAS_VALUES);
  next();

  script.expect("SELECT COUNT(*) FROM SCOTT.DOCS WHERE BODY IS NOT NULL");
  script.column("COUNT(*)", SQLT_NUM, 22);
  script.row({"0"});
  script.expect("ALTER TABLE SCOTT.DOCS DROP COLUMN BODY");
  script.expect("ALTER TABLE SCOTT.DOCS ADD (BODY XMLTYPE) XMLTYPE COLUMN \"BODY\" STORE AS BINARY XML");
  script.expect("CREATE INDEX b_xml_idx1_7_1 ON SCOTT.DOCS (BODY) INDEXTYPE IS XDB.XMLINDEX ");
  EXPECT_EQ(DB_xmlcolumn_create(&inst, &c, &index, &reg), 0);
  EXPECT_EQ(c.column_id, 0);
  next();

  // A schema named: the trigger that validates each document goes on the table and its
  // adds table, the URL's quote doubled in both literals.
  reg.object_flags = DB_REG_MULTIVERSION;
  hook_columns() = {{u"ID", DB_CT_INTEGER, false}};
  vyr::core::wcopy(c.schema, DB_XMLCOLUMN_SCHEMA_LEN, u"http://x/o'k.xsd");
  auto trigger = [](const char* table) {
    return std::string("CREATE OR REPLACE TRIGGER ") + table + "2_IU BEFORE INSERT OR UPDATE ON " + table +
           " FOR EACH ROW BEGIN IF :NEW.BODY IS NOT NULL AND :NEW.BODY.isSchemaValid('http://x/o''k.xsd') != 1 THEN "
           "RAISE_APPLICATION_ERROR(-20000, '''Fail to validate XML document against http://x/o''k.xsd schema.'''); "
           "END IF; END;";
  };
  script.expect("ALTER TABLE SCOTT.DOCS ADD (BODY XMLTYPE) XMLTYPE COLUMN \"BODY\" STORE AS BINARY XML");
  script.expect("CREATE INDEX b_xml_idx1_7_2 ON SCOTT.DOCS (BODY) INDEXTYPE IS XDB.XMLINDEX ");
  script.expect(trigger("SCOTT.DOCS").c_str());
  script.expect("ALTER TABLE A7 ADD (BODY XMLTYPE) XMLTYPE COLUMN \"BODY\" STORE AS BINARY XML");
  script.expect("CREATE INDEX a_xml_idx1_7_2 ON A7 (BODY) INDEXTYPE IS XDB.XMLINDEX ");
  script.expect(trigger("A7").c_str());
  EXPECT_EQ(DB_xmlcolumn_create(&inst, &c, &index, &reg), 0);
  next();
  // A trigger that fails to compile fails the column with the DBMS's error.
  reg.object_flags = 0;
  script.expect("ALTER TABLE SCOTT.DOCS ADD (BODY XMLTYPE) XMLTYPE COLUMN \"BODY\" STORE AS BINARY XML");
  script.expect("CREATE INDEX b_xml_idx1_7_2 ON SCOTT.DOCS (BODY) INDEXTYPE IS XDB.XMLINDEX ");
  script.expect(trigger("SCOTT.DOCS").c_str());
  script.fail(4098, "ORA-04098: trigger 'SCOTT.DOCS2_IU' is invalid and failed re-validation");
  EXPECT_EQ(DB_xmlcolumn_create(&inst, &c, &index, &reg), QO_DB_IO_ERROR);
  EXPECT_EQ(inst.common.xerr.dbms_code, 4098);
  next();
}

// The schema a trigger body names for the column: its literal unquoted; a body for
// another column, another call or none names nothing.
TEST(OraXmlTriggerSchemaTest, TheLiteralOfTheColumnsValidation) {
  const struct Case {
    const char16_t* body;
    const char16_t* column;
    bool found;
    const char16_t* schema;
  } cases[] = {
      {u"BEGIN IF :NEW.BODY IS NOT NULL AND :NEW.BODY.isSchemaValid('http://x/o''k.xsd') != 1 THEN NULL; END IF; END;",
       u"BODY", true, u"http://x/o'k.xsd"},
      {u"begin if :new.body.isschemavalid( 'plain') != 1 then null; end if; end;", u"BODY", true, u"plain"},
      {u"BEGIN IF :NEW.NOTES.isSchemaValid('a.xsd') != 1 THEN NULL; END IF; END;", u"BODY", false, u""},
      {u"BEGIN IF :OLD.BODY.isSchemaValid('a.xsd') != 1 THEN NULL; END IF; END;", u"BODY", false, u""},
      {u"BEGIN IF :NEW.BODY.isSchemaValid('never ended) != 1 THEN NULL; END IF; END;", u"BODY", false, u""},
      {u"BEGIN NULL; END;", u"BODY", false, u""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(vyr::core::narrow(k.body));
    std::u16string schema = u"x";
    EXPECT_EQ(db_xml_trigger_schema(k.body, k.column, &schema), k.found);
    EXPECT_EQ(schema, k.found ? std::u16string(k.schema) : std::u16string());
  }
}

// A column's description from the catalogue with its index definition; none is -343; a
// native table's column must be an XMLTYPE column.
TEST_F(OraXmlColumnTest, GetInfo) {
  const char* by_name =
      "SELECT column_id, column_name, index_id, minimum_id, config_keyword, xflags FROM VYR.vyr_xml_columns WHERE "
      "registration_id = :registration_id AND column_name = :column_name ORDER BY column_id";
  auto catalogue = [&](const std::vector<const char*>& row) {
    script.expect(by_name);
    script.binds({join({":registration_id 3/4=7", wide(":column_name", "BODY")})});
    for (const char* name : {"COLUMN_ID", "COLUMN_NAME", "INDEX_ID", "MINIMUM_ID", "CONFIG_KEYWORD", "XFLAGS"})
      script.column(name, SQLT_CHR, 64);
    if (!row.empty()) script.row(row);
  };
  catalogue({"5", "BODY", nullptr, "1", nullptr, "130"});
  DB_XMLCOLUMN_INFO out{};
  DB_XMLINDEX_INFO* index = nullptr;
  ASSERT_EQ(DB_xmlcolumn_get_info(&inst, &reg, u"body", &out, &index), 0);
  EXPECT_EQ(out.column_id, 5);
  EXPECT_EQ(out.index_id, 0);
  EXPECT_EQ(out.xflags, 130);
  EXPECT_EQ(vyr::core::wstr(out.table_name), u"SCOTT.DOCS");
  EXPECT_EQ(index, nullptr);
  next();

  catalogue({});
  EXPECT_EQ(DB_xmlcolumn_get_info(&inst, &reg, u"BODY", &out, &index), QO_NOT_XML_COLUMN);
  next();

  reg.object_flags = DB_REG_NATIVE_XML;
  hook_columns() = {{u"ID", DB_CT_INTEGER, false}, {u"BODY", DB_CT_XML, true}, {u"TITLE", DB_CT_STRING, true}};
  // The table's validation triggers (owner, table and the trigger names bound, the
  // table's own wildcards escaped): the one on the column gives its schema.
  auto triggers = [&](const std::vector<const char*>& bodies) {
    script.expect(
        "SELECT TRIGGER_BODY FROM ALL_TRIGGERS WHERE TABLE_OWNER = :owner AND TABLE_NAME = :table_name AND "
        "TRIGGER_NAME LIKE :trigger_name ESCAPE '\\'");
    script.binds({join({wide(":owner", "SCOTT"), wide(":table_name", "DOCS"), wide(":trigger_name", "DOCS%\\_IU")})});
    script.column("TRIGGER_BODY", SQLT_CHR, 8000);
    for (const char* b : bodies) script.row({b});
  };
  triggers({"BEGIN IF :NEW.NOTES.isSchemaValid('n.xsd') != 1 THEN NULL; END IF; END;",
            "BEGIN IF :NEW.BODY IS NOT NULL AND :NEW.BODY.isSchemaValid('http://x/s.xsd') != 1 THEN NULL; END IF; END;"});
  ASSERT_EQ(DB_xmlcolumn_get_info(&inst, &reg, u"BODY", &out, &index), 0);
  EXPECT_EQ(out.xflags, DB_XML_NATIVE);
  EXPECT_EQ(vyr::core::wstr(out.schema), u"http://x/s.xsd");
  triggers({});
  ASSERT_EQ(DB_xmlcolumn_get_info(&inst, &reg, u"BODY", &out, &index), 0);
  EXPECT_EQ(out.schema[0], 0);
  EXPECT_EQ(DB_xmlcolumn_get_info(&inst, &reg, u"TITLE", &out, &index), QO_NOT_XML_COLUMN);
  next();
}

// Removing one column runs every step even after a failure and returns the first; all
// of a table's columns go with their index tables, sequences, rows and definitions, a
// failed drop answered -51 rather than Oracle's number.
TEST_F(OraXmlColumnTest, DeleteColumns) {
  DB_XMLCOLUMN_INFO c = column(u"BODY");
  c.column_id = 5;
  script.expect("ALTER TABLE SCOTT.DOCS DROP COLUMN BODY");
  script.fail(54, "ORA-00054: resource busy");
  script.expect(vyr::ora::testing::autonomous_ddl("DROP SEQUENCE SCOTT.xml_doc5_id_generator").c_str());
  script.expect("DROP TABLE vyr_xml_doc5");
  script.fail(942, "ORA-00942: table or view does not exist");
  script.expect(columns_delete().c_str());
  script.binds({join({num(":column_id", 5), kResult})});
  EXPECT_EQ(DB_xmlcolumn_delete(&inst, &c, &reg), QO_DB_IO_ERROR);
  EXPECT_EQ(inst.common.xerr.dbms_code, 54);
  next();

  script.expect("SELECT col.column_id, col.column_name, idx.index_name FROM VYR.vyr_xml_columns col,     "
                "VYR.vyr_xml_indexes idx WHERE col.index_id = idx.index_id(+) AND registration_id = :reg_id");
  script.binds({":reg_id 3/4=7"});
  script.column("COLUMN_ID", SQLT_NUM, 22);
  script.column("COLUMN_NAME", SQLT_CHR, 64);
  script.column("INDEX_NAME", SQLT_CHR, 64);
  script.row({"5", "BODY", "BODYIX"});
  script.expect("ALTER TABLE SCOTT.DOCS DROP CONSTRAINT vyr_xmlid_fk5");
  script.expect("DROP INDEX SCOTT.vyr_xmlid_ix5");
  script.expect(vyr::ora::testing::autonomous_ddl("DROP SEQUENCE SCOTT.xml_doc5_id_generator").c_str());
  script.expect(vyr::ora::testing::autonomous_ddl("DROP SEQUENCE SCOTT.xml_idx5_id_generator").c_str());
  script.fail(2289, "ORA-02289: sequence does not exist");
  script.expect("DROP TABLE vyr_xml_idx5");
  script.expect("DROP TABLE vyr_xml_doc5");
  script.fail(2449, "ORA-02449: unique/primary keys in table referenced by foreign keys");
  script.expect(columns_delete().c_str());
  script.binds({join({num(":column_id", 5), kResult})});
  in_use("SCOTT", "BODYIX", "1");
  script.expect(indexes_delete_block().c_str());
  script.binds({join({str(":owner", "SCOTT"), str(":index_name", "BODYIX"), kResult})});
  EXPECT_EQ(DB_xml_columns_delete_all(&inst, &reg), QO_DB_IO_ERROR);
  EXPECT_EQ(inst.common.xerr.dbms_code, 2449);
  next();

  script.expect("SELECT col.column_id, col.column_name, idx.index_name FROM VYR.vyr_xml_columns col,     "
                "VYR.vyr_xml_indexes idx WHERE col.index_id = idx.index_id(+) AND registration_id = :reg_id");
  script.binds({":reg_id 3/4=7"});
  script.column("COLUMN_ID", SQLT_NUM, 22);
  script.column("COLUMN_NAME", SQLT_CHR, 64);
  script.column("INDEX_NAME", SQLT_CHR, 64);
  EXPECT_EQ(DB_xml_columns_delete_all(&inst, &reg), QO_NOT_XML_COLUMN);
  next();
}

TEST_F(OraXmlColumnTest, UpdateWritesTheRow) {
  DB_XMLCOLUMN_INFO c = column(u"BODY", u"");
  c.column_id = 5;
  c.index_id = 41;
  c.minimum_id = 100;
  script.expect(columns_update_block().c_str());
  script.binds({join({num(":column_id", 5), num(":index_id", 41), num(":minimum_id", 100), ":config_keyword 5/2=<null>",
                      num(":xflags", DB_XML_DOC_TABLE), kResult})});
  EXPECT_EQ(DB_xmlcolumn_alter(&inst, &c), 0);
  next();
}

}  // namespace
}  // namespace vyr::ora
