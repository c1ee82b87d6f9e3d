// A stream's XML documents written over the scripted client: the stored form and bind
// type of every storage kind, inserts with their tag rows, a parser's conflict marking
// the document, a malformed document refused, a failed insert rolled back, and updates
// and deletes of documents by id with their index rows.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ora_xml_fixture.h"
#include "vyr/backend/xml.h"
#include "vyr/common/xml_doc_text.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"
#include "xml/ora_xml_doc_write.h"
#include "xml/ora_xml_tag_rows.h"

// A namespace of its own: the folder's tests share a translation unit.
namespace vyr::ora::doc_write_test {

using namespace testing;

const char* kDocInsert =
    "INSERT INTO SCOTT.vyr_xml_doc3 (VYR_XML_ID, doc_property, xml_doc, xml_doc_val) VALUES (:xml_id, :doc_prop, "
    ":xml_doc, :xml_doc_val)";
const char* kIndexInsert =
    "INSERT INTO SCOTT.vyr_xml_idx3 ( xml_key_column, VYR_XML_ID, tag_id, double_tag, string_tag, text_tag ) VALUES "
    "(:xml_key_col, :xml_id, :tag_id, :double_val, :varchar_val, :string_val )";
const char* kMark = "UPDATE SCOTT.vyr_xml_doc3 SET doc_property = :doc_prop WHERE VYR_XML_ID = :xml_id";
const char* kNextKey = "SELECT xml_idx3_id_generator.NEXTVAL FROM dual";

std::string hex(const std::string& s) {
  static const char* d = "0123456789abcdef";
  std::string out = "x'";
  for (unsigned char c : s) out += std::string{d[c >> 4], d[c & 15]};
  return out + "'";
}

class OraXmlDocWriteTest : public OraXmlTest {
 protected:
  void SetUp() override {
    OraXmlTest::SetUp();
    stream.common.instance = &inst;
    io = new OraXmlStreamIo;
    io->owner = u"SCOTT";
    io->columns.emplace_back();
    OraXmlIoColumn& c = io->columns.back();
    vyr::core::wcopy(c.entry.column_name, 32, u"BODY");
    c.entry.column_id = 3;
    c.entry.xflags = DB_XML_DOC_TABLE | DB_XML_UNCOMPRESSED | DB_XML_DOC_BYTEA;
    vyr::core::wcopy(tag.tag_name, DB_XMLINDEX_TAG_NAME_LEN, u"/memo/n");
    tag.data_type = DB_XML_TAG_NUMBER;
    tag.tag_id = 40;
    c.entry.index.index_id = 4;
    c.entry.index.tag_count = 1;
    c.entry.index.tags = &tag;
  }
  void TearDown() override {
    for (OraXmlIoColumn& c : io->columns) c.entry.index.tags = nullptr;
    db_xml_free_stream_io(io);
    OraXmlTest::TearDown();
  }
  void prepared(int kind = SQLT_BLOB) {
    script.describe_object("SCOTT.vyr_xml_doc3", OCI_PTYPE_TABLE, 9003);
    script.describe_column("XML_DOC", kind, 4000);
    script.expect(kDocInsert);
  }
  OraXmlIoColumn& col() { return io->columns[0]; }
  DB_XMLINDEX_TAG tag{};
  DB_STREAM stream{};
  OraXmlStreamIo* io = nullptr;
};

std::u16string as_text(const std::vector<uint8_t>& b) {
  std::u16string t(b.size() / 2, u'\0');
  std::memcpy(t.data(), b.data(), t.size() * 2);
  return t;
}

// Compressed documents read back through their header; plain bytes stay; CLOB text is
// converted from the declared encoding; NCLOB text from its declaration, else its
// byte-order mark, else UTF-8, its terminator kept. Compressed documents bind as LONG
// RAW, texts as LONG; an update binds plain bytes by the document column's kind.
TEST_F(OraXmlDocWriteTest, StoredFormsAndTheirBindTypes) {
  const std::string doc = "<memo>Caf\xE9</memo>";
  const auto* bytes = reinterpret_cast<const uint8_t*>(doc.data());
  std::vector<uint8_t> out, back;
  col().entry.xflags = DB_XML_DOC_TABLE;
  ASSERT_EQ(db_xml_stored_form(io, col(), bytes, int32_t(doc.size()), "", false, &out), 0);
  EXPECT_LE(out.size(), size_t(8 + 1.01 * (doc.size() + 13)));
  MUB_ZSTREAM* z = nullptr;
  ASSERT_EQ(MUB_inflate_init(&z), 0);
  ASSERT_EQ(db_xml_stored_to_doc(z, out, 0, &back), 0);
  MUB_inflate_end(z);
  EXPECT_EQ(std::string(back.begin(), back.end()), doc);
  EXPECT_EQ(db_xml_doc_bind_type(col(), false), SQLT_LBI);
  EXPECT_EQ(db_xml_doc_bind_type(col(), true), SQLT_LBI);

  col().entry.xflags = DB_XML_DOC_TABLE | DB_XML_UNCOMPRESSED | DB_XML_DOC_BYTEA;
  ASSERT_EQ(db_xml_stored_form(io, col(), bytes, int32_t(doc.size()), "", false, &out), 0);
  EXPECT_EQ(std::string(out.begin(), out.end()), doc);
  col().storage_kind = kXmlKindBlob;
  EXPECT_EQ(db_xml_doc_bind_type(col(), false), SQLT_LBI);
  EXPECT_EQ(db_xml_doc_bind_type(col(), true), SQLT_LBI);
  col().storage_kind = kXmlKindClob;
  EXPECT_EQ(db_xml_doc_bind_type(col(), true), SQLT_LNG);

  col().entry.xflags = DB_XML_DOC_TABLE | DB_XML_UNCOMPRESSED | DB_XML_DOC_TEXT;
  ASSERT_EQ(db_xml_stored_form(io, col(), bytes, int32_t(doc.size()), "ISO-8859-1", false, &out), 0);
  EXPECT_EQ(as_text(out), u"<memo>Caf\u00E9</memo>");
  EXPECT_EQ(db_xml_doc_bind_type(col(), false), SQLT_LNG);
  col().storage_kind = kXmlKindBlob;
  EXPECT_EQ(db_xml_doc_bind_type(col(), true), SQLT_LBI);

  col().entry.xflags = DB_XML_DOC_TABLE | DB_XML_UNCOMPRESSED | DB_XML_DOC_WIDE;
  const std::string utf8 = "<memo>Caf\xC3\xA9</memo>";
  ASSERT_EQ(db_xml_stored_form(io, col(), reinterpret_cast<const uint8_t*>(utf8.data()), int32_t(utf8.size()), "",
                               false, &out),
            0);
  EXPECT_EQ(as_text(out), std::u16string(u"<memo>Caf\u00E9</memo>") + u'\0');
  const std::string le("\xFF\xFE<\0m\0/\0>\0", 10);
  ASSERT_EQ(db_xml_stored_form(io, col(), reinterpret_cast<const uint8_t*>(le.data()), int32_t(le.size()), "", false, &out),
            0);
  const std::u16string wide = as_text(out);
  EXPECT_NE(wide.find(u"<m/>"), std::u16string::npos);
  EXPECT_EQ(wide.back(), u'\0');
}

// One document row and one index row a value; a NULL value and an id of 0 write nothing;
// the statements are prepared once.
TEST_F(OraXmlDocWriteTest, InsertsWriteTheDocumentAndItsTagRows) {
  const std::string doc = "<memo><n>7</n>word</memo>";
  prepared();
  script.binds({join({num(":xml_id", 12), ":doc_prop 3/4=<null>", ":xml_doc 24/" + std::to_string(doc.size()) + "=" + hex(doc),
                      ":xml_doc_val 8/8= ; 7"})});
  script.expect(kIndexInsert);
  script.binds({join({num(":xml_key_col", 91), num(":xml_id", 12), num(":tag_id", 40), ":double_val 4/8=7",
                      ":varchar_val 1/512=<null>", ":string_val 8/2=<null>"})});
  ASSERT_EQ(db_xml_insert_prepare(&stream, io), 0);
  EXPECT_EQ(col().storage_kind, kXmlKindBlob);
  ASSERT_EQ(db_xml_insert_prepare(&stream, io), 0);
  script.expect(kNextKey);
  script.row({"91"});
  const OraXmlDocValue v{12, int32_t(doc.size()), reinterpret_cast<const uint8_t*>(doc.data())};
  EXPECT_EQ(db_execute_insert_xml(&stream, io, 0, &v), 0) << log_text();
  EXPECT_EQ(db_execute_insert_xml(&stream, io, 0, nullptr), 0);
  const OraXmlDocValue none{0, int32_t(doc.size()), reinterpret_cast<const uint8_t*>(doc.data())};
  EXPECT_EQ(db_execute_insert_xml(&stream, io, 0, &none), 0);
  EXPECT_EQ(db_execute_insert_xml(&stream, io, 1, &v), QO_NOT_XML_COLUMN);
}

// A number tag holding a word: the document goes in, is marked, and the insert
// succeeds with the conflict in the stream's extended error; a malformed document is
// the parser's -340 before anything is written; a failed document insert rolls back.
TEST_F(OraXmlDocWriteTest, ConflictsMarkMalformedRefusedFailuresRollBack) {
  const std::string doc = "<memo><n>seven</n></memo>";
  prepared();
  script.binds({join({num(":xml_id", 13), ":doc_prop 3/4=<null>", ":xml_doc 24/" + std::to_string(doc.size()) + "=" + hex(doc),
                      ":xml_doc_val 8/16= ; seven"})});
  script.binds({join({num(":xml_id", 13), ":doc_prop 3/4=<null>", ":xml_doc 24/" + std::to_string(doc.size()) + "=" + hex(doc),
                      ":xml_doc_val 8/16= ; seven"})});
  script.fail_execution(2, 1, "ORA-00001: unique constraint (SCOTT.XML_DOC3_PK) violated");
  script.expect(kIndexInsert);
  ASSERT_EQ(db_xml_insert_prepare(&stream, io), 0);
  script.expect(kMark);
  script.binds({join({num(":doc_prop", 1), num(":xml_id", 13)})});
  const OraXmlDocValue v{13, int32_t(doc.size()), reinterpret_cast<const uint8_t*>(doc.data())};
  EXPECT_EQ(db_execute_insert_xml(&stream, io, 0, &v), 0) << log_text();
  EXPECT_NE(vyr::core::narrow(stream.common.xerr.message).find("/memo/n"), std::string::npos)
      << vyr::core::narrow(stream.common.xerr.message);

  const std::string bad = "<memo><n>1</memo>";
  const OraXmlDocValue b{14, int32_t(bad.size()), reinterpret_cast<const uint8_t*>(bad.data())};
  EXPECT_EQ(db_execute_insert_xml(&stream, io, 0, &b), QO_XML_PARSE_ERROR);

  vyr_xerr_clear(&stream.common.xerr);
  const int rollbacks = script.counts().rollbacks;
  EXPECT_EQ(db_execute_insert_xml(&stream, io, 0, &v), QO_DB_IO_ERROR);
  EXPECT_EQ(stream.common.xerr.dbms_code, 1);
  EXPECT_EQ(script.counts().rollbacks, rollbacks + 1);
}

// Two ids at once: a new document replaces both, their index rows deleted and written
// again for each id; a NULL value deletes both documents and their index rows.
TEST_F(OraXmlDocWriteTest, UpdatesReplaceOrDeleteDocumentsById) {
  const char* kUpdate =
      "UPDATE SCOTT.vyr_xml_doc3 SET xml_doc = :xml_doc, doc_property = :doc_prop, xml_doc_val = :xml_doc_val WHERE "
      "VYR_XML_ID IN ( :xml_id1, :xml_id2)";
  const char* kDelete = "DELETE FROM SCOTT.vyr_xml_doc3 WHERE VYR_XML_ID IN ( :xml_id1, :xml_id2)";
  const char* kIndexDelete = "DELETE FROM SCOTT.vyr_xml_idx3 WHERE VYR_XML_ID IN ( :xml_id1, :xml_id2)";
  const std::string doc = "<memo><n>8</n></memo>";
  script.describe_object("SCOTT.vyr_xml_doc3", OCI_PTYPE_TABLE, 9003);
  script.describe_column("XML_DOC", SQLT_CLOB, 4000);
  script.expect(kUpdate);
  // Plain bytes into a CLOB column go as the text they are, never as UTF-16 bytes.
  script.binds({join({":xml_doc 8/" + std::to_string(doc.size() * 2) + "=" + doc, ":xml_doc_val 8/8= ; 8",
                      ":doc_prop 3/4=<null>", num(":xml_id1", 21), num(":xml_id2", 22)})});
  script.expect(kDelete);
  script.binds({join({num(":xml_id1", 21), num(":xml_id2", 22)})});
  script.expect(kIndexInsert);
  for (int k : {101, 111})
    script.binds({join({num(":xml_key_col", k), num(":xml_id", k == 101 ? 21 : 22), num(":tag_id", 40),
                        ":double_val 4/8=8", ":varchar_val 1/512=<null>", ":string_val 8/2=<null>"})});
  script.expect(kIndexDelete);
  script.binds({join({num(":xml_id1", 21), num(":xml_id2", 22)})});
  script.binds({join({num(":xml_id1", 21), num(":xml_id2", 22)})});
  ASSERT_EQ(db_xml_update_prepare(&stream, io, 2), 0);
  EXPECT_EQ(col().storage_kind, kXmlKindClob);
  for (const char* k : {"101", "111"}) {
    script.expect(kNextKey);
    script.row({k});
  }
  const int32_t ids[] = {21, 22};
  const OraXmlDocValue v{21, int32_t(doc.size()), reinterpret_cast<const uint8_t*>(doc.data())};
  EXPECT_EQ(db_execute_update_xml(&stream, io, 0, &v, ids), 0) << log_text();
  EXPECT_EQ(db_execute_update_xml(&stream, io, 0, nullptr, ids), 0) << log_text();
  EXPECT_EQ(db_xml_update_prepare(&stream, io, 101), QO_INVALID_PARAM_VALUE);
}

// A stream's close synchronises the text indexes of its BUFFERED columns only: the
// index table's and the document table's, with the column's memory value.
TEST_F(OraXmlDocWriteTest, BufferedColumnsSynchroniseTheirTextIndexes) {
  col().text_update_method = kXmlTextUpdateImmediate;
  EXPECT_EQ(db_xml_sync_text_indexes(&inst, io, kXmlTextUpdateBuffered), 0);
  EXPECT_EQ(script.statements(), "");
  col().text_update_method = kXmlTextUpdateBuffered;
  col().text_update_memory = u"20M";
  for (const char* index : {"xmlix3_tx", "xmldocix3_tx"}) {
    script.expect((std::string("BEGIN CTXSYS.CTX_DDL.SYNC_INDEX('") + index +
                   "' , '20M'); EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;")
                      .c_str());
    script.binds({kResult});
  }
  script.expect("ALTER TABLE vyr_xml_doc3 MODIFY LOB(xml_doc) (CACHE)");
  script.expect("ALTER TABLE vyr_xml_doc3 MODIFY LOB(xml_doc_val) (CACHE)");
  script.expect("ALTER TABLE vyr_xml_idx3 MODIFY LOB(text_tag) (CACHE)");
  EXPECT_EQ(db_xml_sync_text_indexes(&inst, io, kXmlTextUpdateBuffered), 0);
}

}  // namespace vyr::ora::doc_write_test
