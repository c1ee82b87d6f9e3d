// Inserts into a registered table's XML columns through the stream's exports over the
// scripted client: each row's document goes into its document table (with its tag rows)
// under an id from the server before the business row, which carries that id; a NULL
// document leaves the column NULL; a failing business row takes its documents back; the
// close synchronises buffered text indexes. A versioned update writes the documents of
// the version it makes and leaves those of other row versions alone. An XMLTYPE column
// takes each document as an object of the connection's XML context.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ora_xml_fixture.h"
#include "stream/ora_stream.h"
#include "vyr/backend/stream_edit.h"
#include "vyr/backend/stream_insert.h"
#include "vyr/backend/stream_query.h"
#include "vyr/backend/xml.h"
#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/core/xml_doc.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"
#include "xml/ora_xml_doc_write.h"
#include "xml/ora_xml_query_sql.h"
#include "xml/ora_xml_versioned.h"

// A namespace of its own: the folder's tests share a translation unit.
namespace vyr::ora::stream_insert_xml_test {

using namespace testing;

const char* kDescribe = "SELECT OBJECTID,BODY FROM  SCOTT.DOCS ";
const char* kRowInsert = "INSERT INTO SCOTT.DOCS (OBJECTID,BODY) VALUES ( :a1, :a2)";
const char* kDocInsert =
    "INSERT INTO SCOTT.vyr_xml_doc3 (VYR_XML_ID, doc_property, xml_doc, xml_doc_val) VALUES (:xml_id, :doc_prop, "
    ":xml_doc, :xml_doc_val)";
const char* kIndexInsert =
    "INSERT INTO SCOTT.vyr_xml_idx3 ( xml_key_column, VYR_XML_ID, tag_id, double_tag, string_tag, text_tag ) VALUES "
    "(:xml_key_col, :xml_id, :tag_id, :double_val, :varchar_val, :string_val )";

std::string hex(const std::string& s) {
  static const char* d = "0123456789abcdef";
  std::string out = "x'";
  for (unsigned char c : s) out += std::string{d[c >> 4], d[c & 15]};
  return out + "'";
}

int32_t insert_docs_registered(void*, const VYRWCHAR* table, DB_REGINFO* out) {
  const std::u16string t(table);
  if (t.size() < 4 || t.substr(t.size() - 4) != u"DOCS") return QO_TABLE_NOREGISTERED;
  out->registration_id = 7;
  out->object_flags = DB_REG_XML;
  vyr::core::wcopy(out->owner, QO_LAYER_NAME_LEN, u"SCOTT");
  vyr::core::wcopy(out->table_name, QO_LAYER_TABLE_LEN, u"DOCS");
  return 0;
}
int64_t insert_docs_stamp(void*) { return 5; }

// The server's document ids, and what it was asked for.
int64_t g_next_doc_id = 0;
std::string g_id_asked;
int64_t insert_docs_next_id(void*, int32_t registration_id, const VYRWCHAR* column, int32_t count) {
  g_id_asked += vyr::core::narrow(column) + "/" + std::to_string(registration_id) + "/" + std::to_string(count) + " ";
  return g_next_doc_id > 0 ? g_next_doc_id++ : g_next_doc_id;
}

DB_COLUMN_DEF def(const char16_t* name, int32_t type) {
  DB_COLUMN_DEF c{};
  vyr::core::wcopy(c.name, DB_COLUMN_NAME_LEN, name);
  c.type = type;
  return c;
}

class OraXmlStreamInsertTest : public OraXmlTest {
 protected:
  void SetUp() override {
    OraXmlTest::SetUp();
    inst.common.hooks.registration_by_name_hook = insert_docs_registered;
    inst.common.hooks.xml_stamp_get = insert_docs_stamp;
    inst.common.hooks.xml_id_range_get = insert_docs_next_id;
    inst.xml_insert_init = &db_xml_stream_insert_init;
    inst.xml_insert_docs = &db_xml_stream_insert_docs;
    inst.xml_stream_close = &db_xml_stream_close;
    inst.xml_update_init = &db_xml_stream_update_init;
    inst.xml_update_docs = &db_xml_stream_update_docs;
    inst.xml_update_rows_docs = &db_xml_stream_update_rows_docs;
    inst.xml_update_state_docs = &db_xml_update_state_docs_hook;
    g_next_doc_id = 21;
    g_id_asked.clear();
    vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"SCOTT");
    vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"DOCS");
    vyr::core::wcopy(reg.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
    reg.registration_id = 7;
    reg.object_flags = DB_REG_XML;
    DB_STREAM_OPTIONS options{};
    options.maxarraysize = 100;
    options.attrbufsize = 50000;
    const DB_STREAM_CALLER caller{u"SCOTT", "1_1"};
    ASSERT_EQ(DB_stream_init(&stream, &inst, &caller, &options), 0);
  }
  void TearDown() override {
    if (stream) {
      DB_stream_free(stream);
      std::free(stream);
    }
    OraXmlTest::TearDown();
  }
  // BODY as an engine-stored column of plain bytes, with an index on /memo/n when asked.
  void cache(bool indexed, const char16_t* keyword = u"", const char16_t* column = u"BODY") {
    XMLCOLUMN_CACHE_ENTRY* e = nullptr;
    ASSERT_EQ(db_xml_cache_store(&inst, u"", u"SCOTT", u"DOCS", column, 3, 0, 7, 1, keyword,
                                 DB_XML_DOC_TABLE | DB_XML_UNCOMPRESSED | DB_XML_DOC_BYTEA, &e),
              0);
    e->stamp = 5;
    if (!indexed) return;
    e->index.index_id = 4;
    e->index.tag_count = 1;
    e->index.tags = static_cast<DB_XMLINDEX_TAG*>(std::calloc(1, sizeof(DB_XMLINDEX_TAG)));
    vyr::core::wcopy(e->index.tags[0].tag_name, DB_XMLINDEX_TAG_NAME_LEN, u"/memo/n");
    e->index.tags[0].data_type = DB_XML_TAG_NUMBER;
    e->index.tags[0].tag_id = 40;
  }
  void describe() {
    script.expect(kDescribe);
    script.column("OBJECTID", SQLT_NUM, 22, 10, 0, false);
    script.column("BODY", SQLT_NUM, 22, 10, 0);
  }
  void doc_table() {
    script.describe_object("SCOTT.vyr_xml_doc3", OCI_PTYPE_TABLE, 9003);
    script.describe_column("XML_DOC", SQLT_BLOB, 4000);
    script.expect(kDocInsert);
  }
  int open_insert(int32_t buffered = 0) {
    if (int rc = DB_stream_init_insert_table(stream, u"DOCS", &reg, 0, 2, names, nullptr)) return rc;
    return DB_stream_init_array_insert(stream, 2, defs, buffered);
  }
  int row(int32_t id, const std::string* doc) {
    DB_BLOB_VALUE b{};
    if (doc) {
      b.length = int32_t(doc->size());
      b.data = reinterpret_cast<uint8_t*>(const_cast<char*>(doc->data()));
    }
    int16_t ind[2] = {DB_IND_VALUE, int16_t(doc ? DB_IND_VALUE : DB_IND_NULL)};
    void* values[2] = {&id, doc ? &b : nullptr};
    return DB_stream_execute_insert_table(stream, ind, values, 0, 0);
  }
  static std::string doc_binds(int id, const std::string& doc, const std::string& text) {
    return join({num(":xml_id", id), ":doc_prop 3/4=<null>",
                 ":xml_doc 24/" + std::to_string(doc.size()) + "=" + hex(doc),
                 ":xml_doc_val 8/" + std::to_string(text.size() * 2) + "=" + text});
  }
  static std::string tag_binds(int key, int id, int value) {
    return join({num(":xml_key_col", key), num(":xml_id", id), num(":tag_id", 40),
                 ":double_val 4/8=" + std::to_string(value), ":varchar_val 1/512=<null>", ":string_val 8/2=<null>"});
  }
  DB_STREAM* stream = nullptr;
  DB_REGINFO reg{};
  const VYRWCHAR* names[2] = {u"OBJECTID", u"BODY"};
  DB_COLUMN_DEF defs[2] = {def(u"OBJECTID", DB_CT_INTEGER), def(u"BODY", DB_CT_XML)};
};

// Each document goes in before its row, under the server's next id, with its tag rows;
// the row carries the id; a row without a document leaves BODY NULL and draws no id;
// rows asked to gather go one at a time.
TEST_F(OraXmlStreamInsertTest, DocumentsGoFirstAndTheRowKeepsTheirIds) {
  ASSERT_NO_FATAL_FAILURE(cache(true));
  const std::string one = "<memo><n>7</n>word</memo>", two = "<memo><n>8</n></memo>";
  describe();
  doc_table();
  script.binds({doc_binds(21, one, " ; 7")});
  script.binds({doc_binds(22, two, " ; 8")});
  script.expect(kIndexInsert);
  script.binds({tag_binds(91, 21, 7)});
  script.binds({tag_binds(101, 22, 8)});
  script.expect(kRowInsert);
  for (const char* b : {":a1 3/4=1; :a2 3/4=21", ":a1 3/4=2; :a2 3/4=22", ":a1 3/4=3; :a2 3/4=<null>"})
    script.binds({b});
  for (const char* key : {"91", "101"}) {
    script.expect("SAVEPOINT VYR_INSERT_ARRAY");
    script.expect("SELECT xml_idx3_id_generator.NEXTVAL FROM dual");
    script.row({key});
  }
  script.expect("SAVEPOINT VYR_INSERT_ARRAY");
  ASSERT_EQ(open_insert(1), 0) << log_text();
  ASSERT_EQ(row(1, &one), 0) << log_text();
  ASSERT_EQ(row(2, &two), 0) << log_text();
  ASSERT_EQ(row(3, nullptr), 0) << log_text();
  EXPECT_EQ(DB_stream_flush_buffered_inserts(stream), 0);
  EXPECT_EQ(g_id_asked, "BODY/7/1 BODY/7/1 ");
  // The first row's document, then its tag row, then the row.
  const std::string log = script.params_log();
  const size_t doc = log.find(":xml_id 3/4=21; :doc_prop"), tag = log.find(":xml_key_col 3/4=91"),
               business = log.find(":a1 3/4=1; :a2 3/4=21");
  ASSERT_NE(business, std::string::npos) << log;
  EXPECT_LT(doc, tag);
  EXPECT_LT(tag, business);
  EXPECT_EQ(script.faults(), "");
}

// A business row that fails goes back with its document to the row's savepoint, the
// DBMS error the stream's; a document the DBMS refuses writes no row; the close brings a
// BUFFERED column's text indexes up to date.
TEST_F(OraXmlStreamInsertTest, FailuresTakeTheRowsDocumentsBackAndTheCloseSyncs) {
  ASSERT_NO_FATAL_FAILURE(cache(true, u"XMLKW"));
  const std::string doc = "<memo>word</memo>";
  describe();
  keyword("XMLKW", {{"XMLKW", "XML_IDX_TEXT_UPDATE_METHOD", "BUFFERED"},
                    {"XMLKW", "XML_IDX_TEXT_UPDATE_MEMORY", "20M"}});
  doc_table();
  script.binds({doc_binds(21, doc, " ; word")});
  script.binds({doc_binds(22, doc, " ; word")});
  script.fail_execution(2, 1, "ORA-00001: unique constraint (SCOTT.XML_DOC3_PK) violated");
  script.expect(kIndexInsert);
  script.expect(kRowInsert);
  script.binds({":a1 3/4=1; :a2 3/4=21"});
  script.fail(1400, "ORA-01400: cannot insert NULL");
  script.expect("SAVEPOINT VYR_INSERT_ARRAY");
  script.expect("ROLLBACK TO SAVEPOINT VYR_INSERT_ARRAY");
  // A refused document rolls the user's transaction back itself.
  script.expect("SAVEPOINT VYR_INSERT_ARRAY");
  script.expect("ROLLBACK TO SAVEPOINT VYR_INSERT_ARRAY");
  ASSERT_EQ(open_insert(), 0) << log_text();
  EXPECT_EQ(row(1, &doc), QO_DB_IO_ERROR);
  EXPECT_EQ(stream->common.xerr.dbms_code, 1400);
  const int rollbacks = script.counts().rollbacks;
  EXPECT_EQ(row(2, &doc), QO_DB_IO_ERROR);
  EXPECT_EQ(stream->common.xerr.dbms_code, 1);
  EXPECT_EQ(script.counts().rollbacks, rollbacks + 1);
  next();

  for (const char* index : {"xmlix3_tx", "xmldocix3_tx"}) {
    script.expect((std::string("BEGIN CTXSYS.CTX_DDL.SYNC_INDEX('") + index +
                   "' , '20M'); EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;")
                      .c_str());
    script.binds({kResult});
  }
  script.expect("ALTER TABLE vyr_xml_doc3 MODIFY LOB(xml_doc) (CACHE)");
  script.expect("ALTER TABLE vyr_xml_doc3 MODIFY LOB(xml_doc_val) (CACHE)");
  script.expect("ALTER TABLE vyr_xml_idx3 MODIFY LOB(text_tag) (CACHE)");
  EXPECT_EQ(DB_stream_close(stream, 1, 1), 0);
  EXPECT_EQ(stream->xml_io, nullptr);
  EXPECT_EQ(script.faults(), "");
}

// What has no writer here is refused before anything is written (-1008): an XML column
// the cache does not know as the engine's (the table's other column is), a table not
// registered with XML columns, an instance without the XML code.
TEST_F(OraXmlStreamInsertTest, ColumnsWithoutAWriterAreRefused) {
  struct Case {
    const char* what;
    bool cached;
    int32_t flags;
    bool hooks;
  } cases[] = {{"native", false, DB_REG_XML, true},
               {"not registered with XML", true, 0, true},
               {"no XML code", true, DB_REG_XML, false}};
  for (const Case& c : cases) {
    db_xml_cache_free(&inst);
    ASSERT_NO_FATAL_FAILURE(cache(false, u"", c.cached ? u"BODY" : u"NOTES"));
    reg.object_flags = c.flags;
    inst.xml_insert_init = c.hooks ? &db_xml_stream_insert_init : nullptr;
    describe();
    EXPECT_EQ(open_insert(), QO_OPERATION_NOT_AVAILABLE) << c.what;
    EXPECT_EQ(script.counts().executes, 0) << c.what;
    DB_stream_close(stream, 1, 1);
    next();
  }
}

// One row updated by its id: a new document replaces the one the row has (the row
// keeps its id), or goes in under a new id when it has none; a NULL deletes it and the
// row's column becomes NULL; a row that is not there changes nothing and goes back to
// its savepoint.
TEST_F(OraXmlStreamInsertTest, OneRowReplacesWritesOrDeletesItsDocument) {
  ASSERT_NO_FATAL_FAILURE(cache(false));
  const std::string doc = "<memo>new</memo>";
  const char* kRowUpdate = "UPDATE SCOTT.DOCS SET BODY = :a1 WHERE SCOTT.DOCS.OBJECTID = 5";
  const char* kIds = "SELECT BODY FROM SCOTT.DOCS WHERE OBJECTID = :row_id";
  // The row's current id (nullptr: NULL), or no row at all.
  auto ids = [&](const char* id, bool row = true) {
    script.expect("SAVEPOINT VYR_INSERT_ARRAY");
    script.expect(kIds);
    script.binds({":row_id 3/8=5"});
    if (row) script.row({id});
  };
  script.expect("SELECT BODY FROM  SCOTT.DOCS ");
  script.column("BODY", SQLT_NUM, 22, 10, 0);
  doc_table();
  script.binds({doc_binds(21, doc, " ; new")});
  script.expect("UPDATE SCOTT.vyr_xml_doc3 SET xml_doc = :xml_doc, doc_property = :doc_prop, xml_doc_val = "
                ":xml_doc_val WHERE VYR_XML_ID IN ( :xml_id1)");
  script.binds({join({":xml_doc 24/" + std::to_string(doc.size()) + "=" + hex(doc), ":xml_doc_val 8/12= ; new",
                      ":doc_prop 3/4=<null>", num(":xml_id1", 12)})});
  script.expect("DELETE FROM SCOTT.vyr_xml_doc3 WHERE VYR_XML_ID IN ( :xml_id1)");
  script.binds({num(":xml_id1", 21)});
  script.expect(kRowUpdate);
  for (const char* b : {":a1 3/4=12", ":a1 3/4=21", ":a1 3/4=<null>"}) script.binds({b});
  script.row_count(1);
  ids("12");
  ids(nullptr);
  ids("21");
  ids(nullptr, false);
  script.expect("ROLLBACK TO SAVEPOINT VYR_INSERT_ARRAY");

  VYRWCHAR body[DB_COLUMN_NAME_LEN] = u"BODY";
  VYRWCHAR* update_names[1] = {body};
  ASSERT_EQ(DB_stream_init_set_row(stream, &reg, 5, 1, update_names, nullptr), 0) << log_text();
  ASSERT_EQ(DB_stream_init_update_buffer(stream, 1, &defs[1]), 0) << log_text();
  auto update = [&](const std::string* d) {
    DB_BLOB_VALUE b{};
    if (d) {
      b.length = int32_t(d->size());
      b.data = reinterpret_cast<uint8_t*>(const_cast<char*>(d->data()));
    }
    int16_t ind[1] = {int16_t(d ? DB_IND_VALUE : DB_IND_NULL)};
    void* values[1] = {d ? &b : nullptr};
    return DB_stream_execute_update_row(stream, ind, values, 0, nullptr, 0);
  };
  EXPECT_EQ(update(&doc), 0) << log_text();      // replaces document 12
  EXPECT_EQ(update(&doc), 0) << log_text();      // writes document 21
  EXPECT_EQ(update(nullptr), 0) << log_text();   // deletes document 21
  // The row is gone: nothing written, the DBMS's answer the stream's.
  EXPECT_EQ(update(&doc), QO_DB_IO_ERROR);
  EXPECT_EQ(g_id_asked, "BODY/7/1 ");
  EXPECT_EQ(script.faults(), "");
}

// An update by condition: the rows are read with the documents they hold; the UPDATE of
// the other columns goes by their ROWIDs; a new value replaces the documents held with
// one statement and goes in under a new id for a row without one, whose UPDATE then
// stores the id; a NULL deletes the documents held and sets the column NULL; no row is
// -1005; a failure goes back to the savepoint with its error kept.
TEST_F(OraXmlStreamInsertTest, RowsOfAConditionReplaceWriteOrDeleteTheirDocuments) {
  ASSERT_NO_FATAL_FAILURE(cache(false));
  const std::string doc = "<memo>new</memo>";
  const char* kSelect = "SELECT DISTINCT SCOTT.DOCS.BODY,SCOTT.DOCS.ROWID FROM SCOTT.DOCS WHERE (KIND = :i1)";
  const std::string kUpdateDocs = "UPDATE SCOTT.vyr_xml_doc3 SET xml_doc = :xml_doc, doc_property = :doc_prop, "
                                  "xml_doc_val = :xml_doc_val WHERE VYR_XML_ID IN (";
  const std::string kDeleteDocs = "DELETE FROM SCOTT.vyr_xml_doc3 WHERE VYR_XML_ID IN (";
  auto ids = [](int n) {
    std::string out;
    for (int i = 1; i <= n; ++i) out += " :xml_id" + std::to_string(i) + (i < n ? "," : ")");
    return out;
  };
  const std::string replace_binds = ":xml_doc 24/" + std::to_string(doc.size()) + "=" + hex(doc) +
                                    "; :xml_doc_val 8/12= ; new; :doc_prop 3/4=<null>; ";
  const VYRWCHAR* update_names[2] = {u"TITLE", u"BODY"};
  DB_COLUMN_DEF update_defs[2] = {def(u"TITLE", DB_CT_STRING), def(u"BODY", DB_CT_XML)};
  update_defs[0].size = 10;
  // The set-up: the documents' statements for one id; the document insert serves every
  // execute (the second refused).
  script.expect("SELECT TITLE,BODY FROM  SCOTT.DOCS ");
  script.column("TITLE", SQLT_CHR, 10);
  script.column("BODY", SQLT_NUM, 22, 10, 0);
  doc_table();
  script.binds({doc_binds(21, doc, " ; new")});
  script.binds({doc_binds(22, doc, " ; new")});
  script.fail_execution(2, 1, "ORA-00001: unique constraint (SCOTT.XML_DOC3_PK) violated");
  script.expect((kUpdateDocs + ids(1)).c_str());
  script.expect((kDeleteDocs + ids(1)).c_str());
  // The condition's marker takes the stream's parameter.
  int32_t kind = 2;
  DB_INPUT_DESC pdefs[1] = {{DB_CT_INTEGER, 0}};
  DB_PARAM_VALUE pvalues[1] = {{&kind, DB_IND_VALUE}};
  DB_stream_set_parameter_info(stream, 1, pdefs, pvalues);
  const std::u16string where = u"KIND = ?";
  auto* owned = static_cast<VYRWCHAR*>(std::calloc(where.size() + 1, sizeof(VYRWCHAR)));
  std::copy(where.begin(), where.end(), owned);
  ASSERT_EQ(DB_stream_init_update_table(stream, &reg, u"DOCS", 2, update_names, owned), 0) << log_text();
  ASSERT_EQ(DB_stream_init_update_buffer(stream, 2, update_defs), 0) << log_text();
  auto run = [&](const std::string* d) {
    std::u16string title = u"T";
    DB_BLOB_VALUE b{};
    if (d) {
      b.length = int32_t(d->size());
      b.data = reinterpret_cast<uint8_t*>(const_cast<char*>(d->data()));
    }
    int16_t ind[2] = {DB_IND_VALUE, int16_t(d ? DB_IND_VALUE : DB_IND_NULL)};
    void* values[2] = {title.data(), d ? &b : nullptr};
    return DB_stream_execute_update_table(stream, ind, values, 0);
  };

  // A new document: 12 and 14 replaced in place, the row without one given 21.
  script.expect(kSelect);
  script.binds({":i1 3/4=2"});
  script.row({"12", "AAAR1"});
  script.row({nullptr, "AAAR2"});
  script.row({"14", "AAAR3"});
  script.expect("SAVEPOINT VYR_INSERT_ARRAY");
  script.expect("UPDATE SCOTT.DOCS SET TITLE = :a1 WHERE ROWID in (:row1, :row2, :row3)");
  script.binds({":a1 1/22=T; :row1 1/10=AAAR1; :row2 1/10=AAAR2; :row3 1/10=AAAR3"});
  script.row_count(3);
  script.expect((kUpdateDocs + ids(3)).c_str());
  script.binds({replace_binds + join({num(":xml_id1", 12), num(":xml_id2", -1), num(":xml_id3", 14)})});
  script.expect((kDeleteDocs + ids(3)).c_str());
  script.expect("UPDATE SCOTT.DOCS SET BODY = :a2 WHERE ROWID = :row1");
  script.binds({":a2 3/4=21; :row1 1/10=AAAR2"});
  script.row_count(1);
  EXPECT_EQ(run(&doc), 0) << log_text();
  EXPECT_EQ(g_id_asked, "BODY/7/1 ");
  // The documents go after the rows' other columns, the new one before the UPDATE that
  // stores its id.
  const std::string log = script.params_log();
  const size_t attributes = log.find(":a1 1/22=T"), replaced = log.find(":xml_id3 3/4=14"),
               inserted = log.find(":xml_id 3/4=21"), stored = log.find(":a2 3/4=21");
  ASSERT_NE(stored, std::string::npos) << log;
  EXPECT_LT(attributes, replaced);
  EXPECT_LT(replaced, inserted);
  EXPECT_LT(inserted, stored);

  // NULL: the column set NULL with the other columns, the documents held deleted, no id
  // drawn.
  g_id_asked.clear();
  script.expect(kSelect);
  script.binds({":i1 3/4=2"});
  script.row({"12", "AAAR1"});
  script.row({nullptr, "AAAR2"});
  script.expect("SAVEPOINT VYR_INSERT_ARRAY");
  script.expect("UPDATE SCOTT.DOCS SET TITLE = :a1,BODY = :a2 WHERE ROWID in (:row1, :row2)");
  script.binds({":a1 1/22=T; :a2 3/4=<null>; :row1 1/10=AAAR1; :row2 1/10=AAAR2"});
  script.row_count(2);
  script.expect((kUpdateDocs + ids(2)).c_str());
  script.expect((kDeleteDocs + ids(2)).c_str());
  script.binds({join({num(":xml_id1", 12), num(":xml_id2", -1)})});
  EXPECT_EQ(run(nullptr), 0) << log_text();
  EXPECT_EQ(g_id_asked, "");

  // No row: -1005, nothing written.
  const int executes = script.counts().executes;
  script.expect(kSelect);
  script.binds({":i1 3/4=2"});
  EXPECT_EQ(run(&doc), QO_NO_ROWS_UPDATED);
  EXPECT_EQ(script.counts().executes, executes + 1);

  // A document the DBMS refuses: back to the savepoint with its error, the UPDATE that
  // would store its id never sent.
  script.expect(kSelect);
  script.binds({":i1 3/4=2"});
  script.row({nullptr, "AAAR2"});
  script.expect("SAVEPOINT VYR_INSERT_ARRAY");
  script.expect("UPDATE SCOTT.DOCS SET TITLE = :a1 WHERE ROWID = :row1");
  script.binds({":a1 1/22=T; :row1 1/10=AAAR2"});
  script.row_count(1);
  script.expect("ROLLBACK TO SAVEPOINT VYR_INSERT_ARRAY");
  EXPECT_EQ(run(&doc), QO_DB_IO_ERROR);
  EXPECT_EQ(stream->common.xerr.dbms_code, 1);
  EXPECT_EQ(script.faults(), "") << script.params_log();
}

// One row of a table archiving in place: its current version is archived with the
// documents it holds, so the new current version takes a new document (never the old one
// changed in place, which the archived version keeps) and a NULL leaves the old one to
// the archive; a failed UPDATE takes the new document back with the archiving.
TEST_F(OraXmlStreamInsertTest, AnArchivingTablesRowTakesNewDocumentsTheArchiveKeepsTheOld) {
  ASSERT_NO_FATAL_FAILURE(cache(false));
  reg.object_flags = DB_REG_XML | DB_REG_ARCHIVING;
  stream->archive.archive_time = 1798592523500;
  const std::string at = "180/11=2026-12-30 01:02:03.500000000", open = "12/7=9999-12-31 23:59:59";
  const std::string doc = "<memo>new</memo>";
  script.expect("SELECT BODY FROM  SCOTT.DOCS ");
  script.column("BODY", SQLT_NUM, 22, 10, 0);
  doc_table();
  script.binds({doc_binds(21, doc, " ; new")});
  script.binds({doc_binds(22, doc, " ; new")});
  script.expect("UPDATE SCOTT.vyr_xml_doc3 SET xml_doc = :xml_doc, doc_property = :doc_prop, xml_doc_val = "
                ":xml_doc_val WHERE VYR_XML_ID IN ( :xml_id1)");
  script.expect("DELETE FROM SCOTT.vyr_xml_doc3 WHERE VYR_XML_ID IN ( :xml_id1)");
  VYRWCHAR body[DB_COLUMN_NAME_LEN] = u"BODY";
  VYRWCHAR* update_names[1] = {body};
  ASSERT_EQ(DB_stream_init_set_row(stream, &reg, 5, 1, update_names, nullptr), 0) << log_text();
  ASSERT_EQ(DB_stream_init_update_buffer(stream, 1, &defs[1]), 0) << log_text();
  // The row's current version locked, archived (closed and copied) unless it became
  // current at this archive time.
  auto archive = [&](const char* oid) {
    script.expect(
        "select kwx_archive_oid from SCOTT.DOCS where OBJECTID = :id and kwx_from_date != :kwx1 and kwx_to_date = "
        ":max_date for update of kwx_archive_oid");
    script.binds({":id 3/8=5; :kwx1 " + at + "; :max_date " + open});
    if (!oid) return;
    script.row({oid});
    script.expect("SELECT * FROM SCOTT.DOCS");
    for (const char* c : {"OBJECTID", "BODY", "KWX_ARCHIVE_OID", "KWX_FROM_DATE", "KWX_TO_DATE"})
      script.column(c, SQLT_NUM, 22);
    script.expect("update SCOTT.DOCS set kwx_to_date = :kwx2 where kwx_archive_oid = :sync_id");
    script.binds({std::string(":sync_id 3/8=") + oid + "; :kwx2 " + at});
    script.expect(
        "INSERT INTO SCOTT.DOCS (OBJECTID,BODY) SELECT OBJECTID,BODY FROM SCOTT.DOCS WHERE KWX_ARCHIVE_OID = :sync_id");
    script.binds({std::string(":sync_id 3/8=") + oid});
  };
  auto update_row = [&](const char* id) {
    script.expect("UPDATE SCOTT.DOCS SET BODY = :a1,KWX_FROM_DATE = :kwx1  WHERE SCOTT.DOCS.OBJECTID = 5 AND "
                  "KWX_TO_DATE = :max_date");
    script.binds({std::string(":a1 3/4=") + id + "; :kwx1 " + at + "; :max_date " + open});
  };
  auto update = [&](const std::string* d) {
    DB_BLOB_VALUE b{};
    if (d) {
      b.length = int32_t(d->size());
      b.data = reinterpret_cast<uint8_t*>(const_cast<char*>(d->data()));
    }
    int16_t ind[1] = {int16_t(d ? DB_IND_VALUE : DB_IND_NULL)};
    void* values[1] = {d ? &b : nullptr};
    return DB_stream_execute_update_row(stream, ind, values, 0, nullptr, 0);
  };
  archive("1001");
  update_row("21");
  script.row_count(1);
  script.expect("SAVEPOINT VYR_INSERT_ARRAY");
  EXPECT_EQ(update(&doc), 0) << log_text();
  // The version is current since this archive time: NULL, and nothing of its documents
  // deleted (its copy's source may hold them).
  archive(nullptr);
  update_row("<null>");
  script.row_count(1);
  script.expect("SAVEPOINT VYR_INSERT_ARRAY");
  EXPECT_EQ(update(nullptr), 0) << log_text();
  // The UPDATE fails: the new document goes back to the savepoint, then the archiving
  // is undone; the UPDATE's error is the caller's.
  archive("1003");
  update_row("22");
  script.fail(12899, "ORA-12899: value too large for column");
  script.expect("SAVEPOINT VYR_INSERT_ARRAY");
  script.expect("ROLLBACK TO SAVEPOINT VYR_INSERT_ARRAY");
  script.expect("delete from SCOTT.DOCS where OBJECTID = :oid and kwx_to_date = :max_date");
  script.binds({":oid 3/8=5; :max_date " + open});
  script.expect("update SCOTT.DOCS set kwx_to_date = :max_date where kwx_archive_oid = :sync_id");
  script.binds({":sync_id 3/8=1003; :max_date " + open});
  EXPECT_EQ(update(&doc), QO_DB_IO_ERROR);
  EXPECT_EQ(stream->common.xerr.dbms_code, 12899);
  EXPECT_EQ(g_id_asked, "BODY/7/1 BODY/7/1 ");
  const std::string log = script.params_log();
  EXPECT_LT(log.find(":xml_id 3/4=22"), log.find(":a1 3/4=22")) << log;
  EXPECT_EQ(script.faults(), "") << log;
}

// A versioned update of one row's document, by the version the update read: a version
// the edit state did not write keeps its document (a new one for the new version, even
// when nothing else holds the old); the state's own version changes or deletes its
// document in place unless another row version holds it too.
TEST_F(OraXmlStreamInsertTest, AVersionedUpdateKeepsTheDocumentsOfOtherRowVersions) {
  ASSERT_NO_FATAL_FAILURE(cache(false));
  const std::string doc = "<memo>new</memo>";
  const char* kOwnIds = "SELECT BODY FROM SCOTT.A7 WHERE OBJECTID = :row_id AND VYR_STATE_ID = :row_state";
  const char* kShared =
      "SELECT OBJECTID, 0 AS VYR_STATE_ID FROM SCOTT.DOCS WHERE BODY = :base_xml_id UNION ALL SELECT OBJECTID, "
      "VYR_STATE_ID FROM SCOTT.A7 WHERE BODY = :adds_xml_id";
  enum Write { kNothing, kInsert, kUpdate, kDelete };
  const struct Case {
    const char* what;
    int64_t row_state;      // the version read: 0 the base row, 5 the edit state's own
    const char* current;    // the own version's document id (nullptr NULL)
    int holders;            // rows the sharing test finds (-1: no test)
    bool value;             // a new document, else NULL
    Write write;
    int32_t id;             // the id the new version holds
  } cases[] = {
      {"a base row's document stays DEFAULT's", 0, nullptr, -1, true, kInsert, 21},
      {"an ancestor's version set NULL writes nothing", 3, nullptr, -1, false, kNothing, 0},
      {"the own version's unshared document is replaced", 5, "12", 1, true, kUpdate, 12},
      {"the own version's shared document stays", 5, "12", 2, true, kInsert, 21},
      {"the own version's unshared document set NULL goes", 5, "12", 1, false, kDelete, 0},
      {"the own version's shared document set NULL stays", 5, "12", 2, false, kNothing, 0},
      {"the own version without one gets one", 5, nullptr, -1, true, kInsert, 21},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_next_doc_id = 21;
    g_id_asked.clear();
    script.describe_object("SCOTT.vyr_xml_doc3", OCI_PTYPE_TABLE, 9003);
    script.describe_column("XML_DOC", SQLT_BLOB, 4000);
    script.expect(kDocInsert);
    if (c.write == kInsert) script.binds({doc_binds(21, doc, " ; new")});
    script.expect("UPDATE SCOTT.vyr_xml_doc3 SET xml_doc = :xml_doc, doc_property = :doc_prop, xml_doc_val = "
                  ":xml_doc_val WHERE VYR_XML_ID IN ( :xml_id1)");
    if (c.write == kUpdate)
      script.binds({join({":xml_doc 24/" + std::to_string(doc.size()) + "=" + hex(doc), ":xml_doc_val 8/12= ; new",
                          ":doc_prop 3/4=<null>", num(":xml_id1", 12)})});
    script.expect("DELETE FROM SCOTT.vyr_xml_doc3 WHERE VYR_XML_ID IN ( :xml_id1)");
    if (c.write == kDelete) script.binds({num(":xml_id1", 12)});
    int32_t found = 0;
    ASSERT_EQ(db_xml_stream_update_init(stream, u"SCOTT", u"DOCS", 1, &defs[1], &found), 0) << log_text();
    ASSERT_EQ(found, 1);
    if (c.row_state == 5) {
      script.expect(kOwnIds);
      script.binds({":row_id 3/8=9; :row_state 3/8=5"});
      script.row({c.current});
    }
    if (c.holders >= 0) {
      script.expect(kShared);
      script.binds({join({num(":base_xml_id", 12), num(":adds_xml_id", 12)})});
      for (int r = 0; r < c.holders; ++r) script.row({"9", r ? "5" : "0"});
    }
    DB_BLOB_VALUE b{};
    b.length = int32_t(doc.size());
    b.data = reinterpret_cast<uint8_t*>(const_cast<char*>(doc.data()));
    int16_t ind[1] = {int16_t(c.value ? DB_IND_VALUE : DB_IND_NULL)};
    void* values[1] = {c.value ? &b : nullptr};
    int32_t ids[1] = {-7};
    const OraXmlStateRow row{u"SCOTT.DOCS", u"SCOTT.A7", u"OBJECTID", 9, c.row_state, 5};
    EXPECT_EQ(db_xml_update_state_docs(stream, 7, row, ind, values, ids), 0) << log_text();
    EXPECT_EQ(ids[0], c.id);
    EXPECT_EQ(g_id_asked, c.write == kInsert ? "BODY/7/1 " : "");
    db_xml_stream_close(stream);
    next();
  }
}

// One base row of a multiversioned table updated outside a state: its document is
// changed or deleted in place while no adds row holds it too; a document an adds row
// holds stays for it, the base row taking a new document (or NULL).
TEST_F(OraXmlStreamInsertTest, ABaseRowKeepsTheDocumentAnotherRowVersionHolds) {
  ASSERT_NO_FATAL_FAILURE(cache(false));
  // Edits sent to the base table: a plain update of a versioned table is refused otherwise.
  reg.object_flags = DB_REG_XML | DB_REG_MULTIVERSION | DB_REG_EDITS_TO_BASE;
  const std::string doc = "<memo>new</memo>";
  const char* kRowUpdate = "UPDATE SCOTT.DOCS SET BODY = :a1 WHERE SCOTT.DOCS.OBJECTID = 5";
  const char* kShared =
      "SELECT OBJECTID, 0 AS VYR_STATE_ID FROM SCOTT.DOCS WHERE BODY = :base_xml_id UNION ALL SELECT OBJECTID, "
      "VYR_STATE_ID FROM SCOTT.A7 WHERE BODY = :adds_xml_id";
  script.expect("SELECT BODY FROM  SCOTT.DOCS ");
  script.column("BODY", SQLT_NUM, 22, 10, 0);
  doc_table();
  script.binds({doc_binds(21, doc, " ; new")});
  script.expect("UPDATE SCOTT.vyr_xml_doc3 SET xml_doc = :xml_doc, doc_property = :doc_prop, xml_doc_val = "
                ":xml_doc_val WHERE VYR_XML_ID IN ( :xml_id1)");
  script.binds({join({":xml_doc 24/" + std::to_string(doc.size()) + "=" + hex(doc), ":xml_doc_val 8/12= ; new",
                      ":doc_prop 3/4=<null>", num(":xml_id1", 12)})});
  script.expect("DELETE FROM SCOTT.vyr_xml_doc3 WHERE VYR_XML_ID IN ( :xml_id1)");
  script.binds({num(":xml_id1", 13)});
  script.expect(kRowUpdate);
  for (const char* b : {":a1 3/4=12", ":a1 3/4=21", ":a1 3/4=<null>", ":a1 3/4=<null>"}) script.binds({b});
  script.row_count(1);
  // Each update reads the base row's id, then the rows holding it: the base row, and
  // an adds row of state 8 when shared.
  static std::vector<bool> g_shared;
  static std::vector<std::string> g_asked;
  g_shared = {false, true, false, true};
  g_asked.clear();
  auto held = [&](const char* id, bool prepare) {
    script.expect("SAVEPOINT VYR_INSERT_ARRAY");
    script.expect("SELECT BODY FROM SCOTT.DOCS WHERE OBJECTID = :row_id");
    script.binds({":row_id 3/8=5"});
    script.row({id});
    if (!prepare) return;
    // Prepared once, asked at each update.
    script.model(
        [kShared](const std::string& sql, std::vector<std::string>* columns) {
          if (sql != kShared) return false;
          *columns = {"OBJECTID NUMBER(10,0)", "VYR_STATE_ID NUMBER(38,0)"};
          return true;
        },
        [](vyr::oci::ScriptedCall& call) {
          const size_t n = g_asked.size();
          g_asked.push_back(call.value(":BASE_XML_ID") + "/" + call.value(":ADDS_XML_ID"));
          call.rows.push_back({"5", "0"});
          if (n < g_shared.size() && g_shared[n]) call.rows.push_back({"5", "8"});
        });
  };
  held("12", true);   // replaced in place
  held("12", false);  // an adds row holds it: a new document, 21
  held("13", false);  // set NULL: deleted
  held("14", false);  // set NULL while an adds row holds it: it stays

  VYRWCHAR body[DB_COLUMN_NAME_LEN] = u"BODY";
  VYRWCHAR* update_names[1] = {body};
  ASSERT_EQ(DB_stream_init_set_row(stream, &reg, 5, 1, update_names, nullptr), 0) << log_text();
  ASSERT_EQ(DB_stream_init_update_buffer(stream, 1, &defs[1]), 0) << log_text();
  auto update = [&](const std::string* d) {
    DB_BLOB_VALUE b{};
    if (d) {
      b.length = int32_t(d->size());
      b.data = reinterpret_cast<uint8_t*>(const_cast<char*>(d->data()));
    }
    int16_t ind[1] = {int16_t(d ? DB_IND_VALUE : DB_IND_NULL)};
    void* values[1] = {d ? &b : nullptr};
    return DB_stream_execute_update_row(stream, ind, values, 0, nullptr, 0);
  };
  EXPECT_EQ(update(&doc), 0) << log_text();
  EXPECT_EQ(update(&doc), 0) << log_text();
  EXPECT_EQ(update(nullptr), 0) << log_text();
  EXPECT_EQ(update(nullptr), 0) << log_text();
  EXPECT_EQ(g_asked, (std::vector<std::string>{"12/12", "12/12", "13/13", "14/14"}));
  EXPECT_EQ(g_id_asked, "BODY/7/1 ");
  EXPECT_EQ(script.faults(), "") << script.params_log();
}

// An update by condition of a multiversioned table's base rows: their ids read first
// (the condition's parameter bound), then each row as its update by id: row 5's
// unshared document replaced in place, row 6's, which an adds row holds, left to it and
// a new one written; each row's UPDATE by its id stores the id. A row that fails takes
// every row of the call back to the savepoint.
TEST_F(OraXmlStreamInsertTest, RowsOfAConditionOfAVersionedTableKeepSharedDocuments) {
  ASSERT_NO_FATAL_FAILURE(cache(false));
  // Edits sent to the base table: a plain update of a versioned table is refused otherwise.
  reg.object_flags = DB_REG_XML | DB_REG_MULTIVERSION | DB_REG_EDITS_TO_BASE;
  const std::string doc = "<memo>new</memo>";
  const char* kShared =
      "SELECT OBJECTID, 0 AS VYR_STATE_ID FROM SCOTT.DOCS WHERE BODY = :base_xml_id UNION ALL SELECT OBJECTID, "
      "VYR_STATE_ID FROM SCOTT.A7 WHERE BODY = :adds_xml_id";
  static std::vector<std::string> g_asked;
  g_asked.clear();
  script.model(
      [kShared](const std::string& sql, std::vector<std::string>* columns) {
        if (sql != kShared) return false;
        *columns = {"OBJECTID NUMBER(10,0)", "VYR_STATE_ID NUMBER(38,0)"};
        return true;
      },
      [](vyr::oci::ScriptedCall& call) {
        const std::string id = call.value(":BASE_XML_ID");
        g_asked.push_back(id);
        call.rows.push_back({"5", "0"});
        if (id == "14") call.rows.push_back({"6", "8"});
      });
  const VYRWCHAR* update_names[2] = {u"TITLE", u"BODY"};
  DB_COLUMN_DEF update_defs[2] = {def(u"TITLE", DB_CT_STRING), def(u"BODY", DB_CT_XML)};
  update_defs[0].size = 10;
  script.expect("SELECT TITLE,BODY FROM  SCOTT.DOCS ");
  script.column("TITLE", SQLT_CHR, 10);
  script.column("BODY", SQLT_NUM, 22, 10, 0);
  doc_table();
  script.binds({doc_binds(21, doc, " ; new")});
  script.binds({doc_binds(22, doc, " ; new")});  // the failing call's, taken back
  script.expect("UPDATE SCOTT.vyr_xml_doc3 SET xml_doc = :xml_doc, doc_property = :doc_prop, xml_doc_val = "
                ":xml_doc_val WHERE VYR_XML_ID IN ( :xml_id1)");
  script.binds({join({":xml_doc 24/" + std::to_string(doc.size()) + "=" + hex(doc), ":xml_doc_val 8/12= ; new",
                      ":doc_prop 3/4=<null>", num(":xml_id1", 12)})});
  script.expect("DELETE FROM SCOTT.vyr_xml_doc3 WHERE VYR_XML_ID IN ( :xml_id1)");
  int32_t kind = 2;
  DB_INPUT_DESC pdefs[1] = {{DB_CT_INTEGER, 0}};
  DB_PARAM_VALUE pvalues[1] = {{&kind, DB_IND_VALUE}};
  DB_stream_set_parameter_info(stream, 1, pdefs, pvalues);
  const std::u16string where = u"KIND = ?";
  auto* owned = static_cast<VYRWCHAR*>(std::calloc(where.size() + 1, sizeof(VYRWCHAR)));
  std::copy(where.begin(), where.end(), owned);
  ASSERT_EQ(DB_stream_init_update_table(stream, &reg, u"DOCS", 2, update_names, owned), 0) << log_text();
  ASSERT_EQ(DB_stream_init_update_buffer(stream, 2, update_defs), 0) << log_text();
  auto own = [&](const char* row, const char* id) {
    script.expect("SELECT BODY FROM SCOTT.DOCS WHERE OBJECTID = :row_id");
    script.binds({std::string(":row_id 3/8=") + row});
    script.row({id});
  };
  auto update_row = [&](const char* row, const char* id, bool fails = false) {
    script.expect((std::string("UPDATE SCOTT.DOCS SET TITLE = :a1,BODY = :a2 WHERE SCOTT.DOCS.OBJECTID = ") + row).c_str());
    script.binds({std::string(":a1 1/22=T; :a2 3/4=") + id});
    if (fails) script.fail(12899, "ORA-12899: value too large for column");
    else script.row_count(1);
  };
  script.expect("SELECT OBJECTID FROM SCOTT.DOCS WHERE (KIND = :i1)");
  script.binds({":i1 3/4=2"});
  script.row({"5"});
  script.row({"6"});
  script.expect("SAVEPOINT VYR_INSERT_ARRAY");
  own("5", "12");
  update_row("5", "12");
  own("6", "14");
  update_row("6", "21");
  std::u16string title = u"T";
  DB_BLOB_VALUE b{};
  b.length = int32_t(doc.size());
  b.data = reinterpret_cast<uint8_t*>(const_cast<char*>(doc.data()));
  int16_t ind[2] = {DB_IND_VALUE, DB_IND_VALUE};
  void* values[2] = {title.data(), &b};
  EXPECT_EQ(DB_stream_execute_update_table(stream, ind, values, 0), 0) << log_text();
  EXPECT_EQ(g_asked, (std::vector<std::string>{"12", "14"}));
  EXPECT_EQ(g_id_asked, "BODY/7/1 ");

  // The first row's UPDATE fails: back to the savepoint, its error the stream's.
  script.expect("SELECT OBJECTID FROM SCOTT.DOCS WHERE (KIND = :i1)");
  script.binds({":i1 3/4=2"});
  script.row({"5"});
  script.expect("SAVEPOINT VYR_INSERT_ARRAY");
  own("5", nullptr);
  update_row("5", "22", true);
  script.expect("ROLLBACK TO SAVEPOINT VYR_INSERT_ARRAY");
  EXPECT_EQ(DB_stream_execute_update_table(stream, ind, values, 0), QO_DB_IO_ERROR);
  EXPECT_EQ(stream->common.xerr.dbms_code, 12899);
  EXPECT_EQ(script.faults(), "") << script.params_log();
}

// An update by condition of a table archiving in place: the condition's current
// versions are archived first (closed and copied); then each current version, read by
// the condition and the open end date, takes a new document (the archived version keeps
// the old one) and its UPDATE by id stores it; a failure goes back to the savepoint and
// takes the archiving back.
TEST_F(OraXmlStreamInsertTest, RowsOfAConditionOfAnArchivingTableTakeNewDocuments) {
  ASSERT_NO_FATAL_FAILURE(cache(false));
  reg.object_flags = DB_REG_XML | DB_REG_ARCHIVING;
  stream->archive.archive_time = 1798592523500;
  const std::string at = "180/11=2026-12-30 01:02:03.500000000", open = "12/7=9999-12-31 23:59:59";
  const std::string doc = "<memo>new</memo>";
  const VYRWCHAR* update_names[1] = {u"BODY"};
  script.expect("SELECT BODY FROM  SCOTT.DOCS ");
  script.column("BODY", SQLT_NUM, 22, 10, 0);
  doc_table();
  script.binds({doc_binds(21, doc, " ; new")});
  script.binds({doc_binds(22, doc, " ; new")});
  script.binds({doc_binds(23, doc, " ; new")});  // the failing call's, taken back
  script.expect("UPDATE SCOTT.vyr_xml_doc3 SET xml_doc = :xml_doc, doc_property = :doc_prop, xml_doc_val = "
                ":xml_doc_val WHERE VYR_XML_ID IN ( :xml_id1)");
  script.expect("DELETE FROM SCOTT.vyr_xml_doc3 WHERE VYR_XML_ID IN ( :xml_id1)");
  const std::u16string where = u"KIND = 2";
  auto* owned = static_cast<VYRWCHAR*>(std::calloc(where.size() + 1, sizeof(VYRWCHAR)));
  std::copy(where.begin(), where.end(), owned);
  ASSERT_EQ(DB_stream_init_update_table(stream, &reg, u"DOCS", 1, update_names, owned), 0) << log_text();
  ASSERT_EQ(DB_stream_init_update_buffer(stream, 1, &defs[1]), 0) << log_text();
  auto archive = [&](const std::vector<std::pair<const char*, const char*>>& rows) {
    script.expect(
        "select kwx_archive_oid,OBJECTID FROM SCOTT.DOCS WHERE (KIND = 2) AND kwx_from_date != :kwx1 and "
        "kwx_to_date = :max_date for update of kwx_archive_oid");
    script.binds({":kwx1 " + at + "; :max_date " + open});
    for (auto [oid, id] : rows) script.row({oid, id});
    script.expect("SELECT * FROM SCOTT.DOCS");
    for (const char* c : {"OBJECTID", "BODY", "KIND", "KWX_ARCHIVE_OID", "KWX_FROM_DATE", "KWX_TO_DATE"})
      script.column(c, SQLT_NUM, 22);
    script.expect("update SCOTT.DOCS set kwx_to_date = :kwx2 where kwx_archive_oid = :sync_id");
    for (auto [oid, id] : rows) script.binds({std::string(":sync_id 3/8=") + oid + "; :kwx2 " + at});
    script.expect("INSERT INTO SCOTT.DOCS (OBJECTID,BODY,KIND) SELECT OBJECTID,BODY,KIND FROM SCOTT.DOCS WHERE "
                  "KWX_ARCHIVE_OID = :sync_id");
    for (auto [oid, id] : rows) script.binds({std::string(":sync_id 3/8=") + oid});
  };
  auto current = [&](const std::vector<const char*>& ids) {
    script.expect("SELECT OBJECTID FROM SCOTT.DOCS WHERE (KIND = 2) AND KWX_TO_DATE = :max_date");
    script.binds({":max_date " + open});
    for (const char* id : ids) script.row({id});
  };
  auto update_row = [&](const char* row, const char* id) {
    script.expect((std::string("UPDATE SCOTT.DOCS SET BODY = :a1,KWX_FROM_DATE = :kwx1  WHERE SCOTT.DOCS.OBJECTID = ") +
                   row + " AND KWX_TO_DATE = :max_date")
                      .c_str());
    script.binds({std::string(":a1 3/4=") + id + "; :kwx1 " + at + "; :max_date " + open});
  };
  DB_BLOB_VALUE b{};
  b.length = int32_t(doc.size());
  b.data = reinterpret_cast<uint8_t*>(const_cast<char*>(doc.data()));
  int16_t ind[1] = {DB_IND_VALUE};
  void* values[1] = {&b};

  // Rows 5 and 6: archived, then new documents 21 and 22; nothing changed in place.
  archive({{"1001", "5"}, {"1002", "6"}});
  current({"5", "6"});
  script.expect("SAVEPOINT VYR_INSERT_ARRAY");
  update_row("5", "21");
  script.row_count(1);
  update_row("6", "22");
  script.row_count(1);
  EXPECT_EQ(DB_stream_execute_update_table(stream, ind, values, 0), 0) << log_text();
  // The UPDATE fails: its new document goes back to the savepoint, then the archiving
  // is undone; the UPDATE's error is the caller's.
  archive({{"1003", "5"}});
  current({"5"});
  script.expect("SAVEPOINT VYR_INSERT_ARRAY");
  update_row("5", "23");
  script.fail(12899, "ORA-12899: value too large for column");
  script.expect("ROLLBACK TO SAVEPOINT VYR_INSERT_ARRAY");
  script.expect("delete from SCOTT.DOCS where OBJECTID = :oid and kwx_to_date = :max_date");
  script.binds({":oid 3/8=5; :max_date " + open});
  script.expect("update SCOTT.DOCS set kwx_to_date = :max_date where kwx_archive_oid = :sync_id");
  script.binds({":sync_id 3/8=1003; :max_date " + open});
  EXPECT_EQ(DB_stream_execute_update_table(stream, ind, values, 0), QO_DB_IO_ERROR);
  EXPECT_EQ(stream->common.xerr.dbms_code, 12899);
  EXPECT_EQ(g_id_asked, "BODY/7/1 BODY/7/1 BODY/7/1 ");
  EXPECT_EQ(script.faults(), "") << script.params_log();
}

// A table whose BODY is an XMLTYPE column (no engine storage): its documents go with
// their rows as objects of the connection's XML context.
class OraXmlNativeStreamTest : public OraXmlStreamInsertTest {
 protected:
  void SetUp() override {
    OraXmlStreamInsertTest::SetUp();
    reg.object_flags = 0x3;  // registered, no engine-stored XML
  }
  void describe_native(const char* text = kDescribe, bool with_id = true) {
    script.expect(text);
    if (with_id) script.column("OBJECTID", SQLT_NUM, 22, 10, 0, false);
    script.column("BODY", SQLT_NTY, 2000);
    script.column_object("XMLTYPE", "SYS");
  }
  static std::string xmltype(const std::string& text) { return ":a2 108/0=SYS.XMLTYPE(" + text + ")"; }
};

// Each row binds its document as an XMLTYPE object, read in the encoding it declares; a
// NULL binds NULL; asked to gather, the rows still go one at a time; a document that is
// no XML fails its row with the parser's refusal before anything runs; the close frees
// the documents and the context.
TEST_F(OraXmlNativeStreamTest, InsertsBindTheDocumentsAsXmltype) {
  describe_native();
  script.expect(kRowInsert);
  script.binds({":a1 3/4=1; " + xmltype("<memo>Caf\xC3\xA9</memo>")});
  script.binds({":a1 3/4=2; :a2 108/0=<null>"});
  script.binds({":a1 3/4=3; " + xmltype("<memo kind=\"n\">Gr\xC3\xBCn</memo>")});
  ASSERT_EQ(open_insert(1), 0) << log_text();
  EXPECT_EQ(script.xml_contexts_live(), 1);
  const std::string latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><memo>Caf\xE9</memo>";
  const std::string utf8 = "<memo kind=\"n\">Gr\xC3\xBCn</memo>", broken = "<memo>";
  EXPECT_EQ(row(1, &latin1), 0) << log_text();
  EXPECT_EQ(row(2, nullptr), 0) << log_text();
  const int executed = script.counts().executes;
  EXPECT_EQ(row(4, &broken), QO_DB_IO_ERROR);
  EXPECT_EQ(script.counts().executes, executed) << "the refused row is never sent";
  const std::string error = vyr::core::narrow(vyr::core::wstr(stream->common.xerr.message));
  EXPECT_EQ(error.rfind("LPX-", 0), 0u) << error;
  EXPECT_EQ(row(3, &utf8), 0) << log_text();
  EXPECT_EQ(g_id_asked, "") << "no document ids";
  EXPECT_EQ(DB_stream_close(stream, 1, 1), 0);
  EXPECT_EQ(stream->xml_values, nullptr);
  EXPECT_EQ(script.xml_contexts_live(), 0);
  EXPECT_EQ(script.xml_documents_live(), 0);
  EXPECT_EQ(script.faults(), "");
}

// One row updated by its id binds the new document as an XMLTYPE object, or NULL.
TEST_F(OraXmlNativeStreamTest, AnUpdateBindsTheNewDocumentAsXmltype) {
  describe_native("SELECT BODY FROM  SCOTT.DOCS ", false);
  script.expect("UPDATE SCOTT.DOCS SET BODY = :a1 WHERE SCOTT.DOCS.OBJECTID = 5");
  script.binds({":a1 108/0=SYS.XMLTYPE(<memo>\xC3\x80 bient\xC3\xB4t</memo>)"});
  script.binds({":a1 108/0=<null>"});
  script.row_count(1);
  VYRWCHAR body[DB_COLUMN_NAME_LEN] = u"BODY";
  VYRWCHAR* update_names[1] = {body};
  ASSERT_EQ(DB_stream_init_set_row(stream, &reg, 5, 1, update_names, nullptr), 0) << log_text();
  ASSERT_EQ(DB_stream_init_update_buffer(stream, 1, &defs[1]), 0) << log_text();
  auto update = [&](const std::string* d) {
    DB_BLOB_VALUE b{};
    if (d) {
      b.length = int32_t(d->size());
      b.data = reinterpret_cast<uint8_t*>(const_cast<char*>(d->data()));
    }
    int16_t ind[1] = {int16_t(d ? DB_IND_VALUE : DB_IND_NULL)};
    void* values[1] = {d ? &b : nullptr};
    return DB_stream_execute_update_row(stream, ind, values, 0, nullptr, 0);
  };
  const std::string doc = "<?xml version='1.0' encoding='iso-8859-1'?><memo>\xC0 bient\xF4t</memo>", broken = "<a><b></a>";
  EXPECT_EQ(update(&doc), 0) << log_text();
  EXPECT_EQ(update(&broken), QO_DB_IO_ERROR);
  EXPECT_EQ(update(nullptr), 0) << log_text();
  EXPECT_EQ(DB_stream_close(stream, 1, 1), 0);
  EXPECT_EQ(script.xml_documents_live(), 0);
  EXPECT_EQ(script.faults(), "");
}

// A query's XMLTYPE column is defined as that object; each row's value reaches the
// client behind the header with the plain bit, the text in UTF-8; a second read of the
// row gives it again; a NULL row reads NULL; the next batch's documents replace the
// last's, and the close frees what is left.
TEST_F(OraXmlNativeStreamTest, QueriesHandTheFetchedDocumentsOut) {
  stream->settings.maxarraysize = 2;
  script.expect("SELECT OBJECTID, BODY FROM SCOTT.DOCS");
  script.column("OBJECTID", SQLT_NUM, 22, 10, 0, false);
  script.column("BODY", SQLT_NTY, 2000);
  script.column_object("XMLTYPE", "SYS");
  script.defines({"1 3/4", "2 108/0"});
  script.fetch_rows(2);
  script.row({"1", "<memo>Caf\xC3\xA9</memo>"});
  script.row({"2", nullptr});
  script.row({"3", "<memo>drei</memo>"});
  ASSERT_EQ(DB_stream_prepare_sql(stream, u"SELECT OBJECTID, BODY FROM SCOTT.DOCS", 0), 0);
  int16_t count = 0;
  DB_COLUMN_DEF* described = nullptr;
  ASSERT_EQ(DB_stream_describe_sql(stream, nullptr, &count, &described, nullptr, nullptr), 0);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(described[1].type, DB_CT_XML);
  std::free(described);
  ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0) << log_text();
  int32_t id = 0;
  DB_BLOB_VALUE doc{};
  int16_t ind[2] = {};
  void* values[2] = {&id, &doc};
  auto text = [&]() {
    int32_t length = 0;
    bool plain = false;
    EXPECT_TRUE(vyr::core::xml_doc_header_read(doc.data, doc.length, &length, &plain));
    EXPECT_TRUE(plain);
    return std::string(reinterpret_cast<const char*>(doc.data) + vyr::core::kXmlDocHeaderSize, size_t(length));
  };
  ASSERT_EQ(DB_stream_fetch_row(stream, 0, values, ind, nullptr, nullptr), 0) << log_text();
  EXPECT_EQ(id, 1);
  ASSERT_EQ(ind[1], DB_IND_VALUE);
  EXPECT_EQ(text(), "<memo>Caf\xC3\xA9</memo>");
  // The row's value again, as a second read of it asks.
  doc.length = 0;
  bool none = true;
  ASSERT_EQ(db_xml_native_fetch(stream, 1, 0, &doc, &none), 0);
  EXPECT_FALSE(none);
  EXPECT_EQ(text(), "<memo>Caf\xC3\xA9</memo>");
  ASSERT_EQ(DB_stream_fetch_row(stream, 0, values, ind, nullptr, nullptr), 0);
  EXPECT_EQ(id, 2);
  EXPECT_EQ(ind[1], DB_IND_NULL);
  ASSERT_EQ(DB_stream_fetch_row(stream, 0, values, ind, nullptr, nullptr), 0);
  EXPECT_EQ(id, 3);
  ASSERT_EQ(ind[1], DB_IND_VALUE);
  EXPECT_EQ(text(), "<memo>drei</memo>");
  EXPECT_EQ(DB_stream_fetch_row(stream, 0, values, ind, nullptr, nullptr), QO_NO_MORE_ROWS);
  std::free(doc.data);
  EXPECT_EQ(DB_stream_close(stream, 1, 1), 0);
  EXPECT_EQ(script.xml_documents_live(), 0);
  EXPECT_EQ(script.xml_contexts_live(), 0);
  EXPECT_EQ(script.faults(), "");
}


int32_t native_docs_registered(void*, const VYRWCHAR* table, DB_REGINFO* out) {
  if (int32_t rc = insert_docs_registered(nullptr, table, out)) return rc;
  out->object_flags = 0x3 | DB_REG_NATIVE_XML;
  return 0;
}

// A query's XPath searches on the table are XMLEXISTS conditions of the statement it
// sends, behind the client's condition, the paths written into the text (nothing is
// bound); the rows the DBMS answers come back with their documents. The stream's next
// query without searches carries none of the last one's conditions.
TEST_F(OraXmlNativeStreamTest, XPathSearchesAreConditionsOfTheStatementSent) {
  inst.common.hooks.registration_by_name_hook = native_docs_registered;
  ASSERT_EQ(db_layer_cache_init(&inst, 50), 0);
  const VYRWCHAR* tables[1] = {u"SCOTT.DOCS"};
  const VYRWCHAR* columns[2] = {u"OBJECTID", u"BODY"};
  const DB_XPATH_SEARCH searches[2] = {{u"DOCS", u"body", u"/memo[@kind='n']"}, {u"SCOTT.DOCS", u"BODY", u"//n"}};
  DB_QUERYINFO query{};
  query.table_count = 1;
  query.tables = tables;
  query.column_count = 2;
  query.columns = columns;
  query.where = u"OBJECTID < 10";
  query.xpath_count = 2;
  query.xpath_searches = searches;
  auto answer = [&](const char* sql, const std::vector<std::vector<const char*>>& rows) {
    script.expect(sql);
    script.column("OBJECTID", SQLT_NUM, 22, 10, 0, false);
    script.column("BODY", SQLT_NTY, 2000);
    script.column_object("XMLTYPE", "SYS");
    script.defines({"1 3/4", "2 108/0"});
    for (const auto& r : rows) script.row(r);
  };
  auto read = [&]() {
    std::string got;
    EXPECT_EQ(DB_stream_init_query_layer(stream, &query, nullptr, nullptr, nullptr), 0) << log_text();
    int16_t count = 0;
    DB_COLUMN_DEF* described = nullptr;
    EXPECT_EQ(DB_stream_describe_sql(stream, nullptr, &count, &described, nullptr, nullptr), 0) << log_text();
    std::free(described);
    EXPECT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0) << log_text();
    for (int guard = 0; guard < 10; ++guard) {
      int32_t id = 0;
      DB_BLOB_VALUE doc{};
      int16_t ind[2] = {};
      void* values[2] = {&id, &doc};
      const int rc = DB_stream_fetch_row(stream, 0, values, ind, nullptr, nullptr);
      if (rc != 0) {
        EXPECT_EQ(rc, QO_NO_MORE_ROWS) << log_text();
        break;
      }
      int32_t length = 0;
      bool plain = false;
      got += (got.empty() ? "" : "|") + std::to_string(id) + "=";
      if (ind[1] == DB_IND_NULL) {
        got += "NULL";
      } else if (vyr::core::xml_doc_header_read(doc.data, doc.length, &length, &plain)) {
        got += std::string(reinterpret_cast<const char*>(doc.data) + vyr::core::kXmlDocHeaderSize, size_t(length));
      }
      std::free(doc.data);
    }
    EXPECT_EQ(DB_stream_close(stream, 1, 1), 0);
    return got;
  };
  const std::string eins = "<memo kind=\"n\"><n>eins</n></memo>", drei = "<memo kind=\"n\"><n>drei</n></memo>";
  answer("SELECT OBJECTID, BODY FROM SCOTT.DOCS WHERE (OBJECTID < 10) AND XMLEXISTS('$XPATHCOL/memo[@kind=''n'']' "
         "PASSING BODY AS \"XPATHCOL\")  AND XMLEXISTS('$XPATHCOL//n' PASSING BODY AS \"XPATHCOL\")",
         {{"1", eins.c_str()}, {"3", drei.c_str()}});
  EXPECT_EQ(read(), "1=" + eins + "|3=" + drei);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  // Beside them, a search the table's XMLTYPE columns cannot answer is refused before
  // anything is sent, not left out of the statement: a property search of its documents,
  // an XPath search of a table that is no native one; so is a search of a table outside
  // the query.
  inst.xml_query_init = &db_xml_stream_query_init;
  inst.xml_query_sql = &db_xml_stream_query_sql;
  const DB_XML_PROPERTY_SEARCH property{u"DOCS", u"BODY", 1};
  const DB_XPATH_SEARCH elsewhere[2] = {searches[0], {u"NOTES", u"BODY", u"/memo"}};
  query.property_count = 1;
  query.property_searches = &property;
  query.xpath_count = 1;
  EXPECT_EQ(DB_stream_init_query_layer(stream, &query, nullptr, nullptr, nullptr), QO_NOT_XML_COLUMN);
  DB_stream_close(stream, 0, 0);
  query.property_count = 0;
  query.property_searches = nullptr;
  query.xpath_count = 2;
  query.xpath_searches = elsewhere;
  EXPECT_EQ(DB_stream_init_query_layer(stream, &query, nullptr, nullptr, nullptr), QO_NOT_XML_COLUMN);
  DB_stream_close(stream, 0, 0);
  // A native table the query does not read: its bare column would be this table's.
  const DB_XPATH_SEARCH outside{u"OLDDOCS", u"BODY", u"/memo"};
  query.xpath_count = 1;
  query.xpath_searches = &outside;
  EXPECT_EQ(DB_stream_init_query_layer(stream, &query, nullptr, nullptr, nullptr), QO_XML_TABLE_NOT_IN_QUERY);
  DB_stream_close(stream, 0, 0);
  EXPECT_EQ(script.statements(), "");

  query.xpath_count = 0;
  query.xpath_searches = nullptr;
  answer("SELECT OBJECTID, BODY FROM SCOTT.DOCS WHERE (OBJECTID < 10)",
         {{"1", eins.c_str()}, {"2", nullptr}, {"3", drei.c_str()}});
  EXPECT_EQ(read(), "1=" + eins + "|2=NULL|3=" + drei);
  EXPECT_EQ(script.xml_documents_live(), 0);
  EXPECT_EQ(script.xml_contexts_live(), 0);
  EXPECT_EQ(script.faults(), "");
  db_layer_cache_free(&inst);
}

}  // namespace vyr::ora::stream_insert_xml_test
