// Re-indexing an XML column over the scripted client: every document read in pieces and
// inflated, its index rows written through one prepared insert, the conflict mark set
// or cleared, the index table's text index synchronised at the end; a keyword that does
// not exist is -87.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ora_xml_fixture.h"
#include "vyr/backend/xml.h"
#include "vyr/common/xml_stored_doc.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

// A namespace of its own: the folder's tests share a translation unit.
namespace vyr::ora::reindex_test {

using namespace testing;

const char* kSelect = "SELECT VYR_XML_ID, xml_doc, doc_property FROM SCOTT.vyr_xml_doc3";
const char* kInsert =
    "INSERT INTO SCOTT.vyr_xml_idx3 ( xml_key_column, VYR_XML_ID, tag_id, double_tag, string_tag, text_tag ) VALUES "
    "(:xml_key_col, :xml_id, :tag_id, :double_val, :varchar_val, :string_val )";
const char* kMark = "UPDATE SCOTT.vyr_xml_doc3 SET doc_property = :doc_prop WHERE VYR_XML_ID = :xml_id";
const char* kSyncMemory =
    "BEGIN CTXSYS.CTX_DDL.SYNC_INDEX('xmlix3_tx' , '20M'); EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; "
    ":error_string := SQLERRM; END;";
const char* kSync =
    "BEGIN CTXSYS.CTX_DDL.SYNC_INDEX('xmlix3_tx'); EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string "
    ":= SQLERRM; END;";

std::string stored(const std::string& doc) {
  MUB_ZSTREAM* z = nullptr;
  std::vector<uint8_t> out;
  EXPECT_EQ(db_xml_compress_doc(&z, reinterpret_cast<const uint8_t*>(doc.data()), int32_t(doc.size()), &out), 0);
  MUB_deflate_end(z);
  return std::string(out.begin(), out.end());
}

std::string row(int key, int doc, int tag, const std::string& number, const std::string& text) {
  return join({num(":xml_key_col", key), num(":xml_id", doc), num(":tag_id", tag), ":double_val 4/8=" + number,
               ":varchar_val 1/512=<null>", ":string_val 8/" + std::to_string(text == "<null>" ? 2 : text.size() * 2 + 2) +
                                                "=" + text});
}

int touches = 0;
int32_t touched(void*) {
  ++touches;
  return 0;
}

class OraXmlReindexTest : public OraXmlTest {
 protected:
  void SetUp() override {
    OraXmlTest::SetUp();
    const struct {
      const char16_t* path;
      int32_t type, id;
    } defs[] = {{u"/a/n", 2, 40}, {u"/a/t", 1, 42}};
    for (int i = 0; i < 2; ++i) {
      vyr::core::wcopy(tags[i].tag_name, DB_XMLINDEX_TAG_NAME_LEN, defs[i].path);
      tags[i].data_type = defs[i].type;
      tags[i].tag_id = defs[i].id;
    }
    index.index_id = 4;
    index.tag_count = 2;
    index.tags = tags;
    column.column_id = 3;
    column.index_id = 4;
    column.xflags = DB_XML_DOC_TABLE;
    vyr::core::wcopy(column.config_keyword, DB_XMLCOLUMN_KEYWORD_LEN, u"XMLKW");
    inst.common.hooks.xml_touch = touched;
    touches = 0;
    vyr::core::wcopy(reg.owner, QO_LAYER_NAME_LEN, u"SCOTT");
    vyr::core::wcopy(reg.table_name, QO_LAYER_TABLE_LEN, u"DOCS");
  }
  void documents(const std::vector<std::vector<std::string>>& rows) {
    script.describe_object("SCOTT.vyr_xml_doc3", OCI_PTYPE_TABLE, 9003);
    script.describe_column("XML_DOC", SQLT_BLOB, 4000);
    script.expect(kSelect);
    script.column("VYR_XML_ID", SQLT_NUM, 22);
    script.column("XML_DOC", SQLT_LBI, 0);
    script.column("DOC_PROPERTY", SQLT_NUM, 22);
    std::vector<std::string> pieces;
    for (const auto& r : rows) {
      script.row({r[0].c_str(), "", r[2] == "<null>" ? nullptr : r[2].c_str()});
      script.row_bytes(1, r[1]);
      pieces.push_back("@2 first " + std::to_string(r[1].size()));
    }
    script.pieces(pieces);
  }
  DB_XMLINDEX_TAG tags[2]{};
  DB_XMLINDEX_INFO index{};
  DB_XMLCOLUMN_INFO column{};
  DB_REGINFO reg{};
};

// Three documents: one plain; one whose number tag holds a word (the parser's
// conflict) is marked; one marked before that now indexes cleanly loses its mark.
TEST_F(OraXmlReindexTest, EveryDocumentIsIndexedAndItsMarkFollows) {
  documents({{"1", stored("<a><n>7</n></a>"), "<null>"},
             {"2", stored("<a><n>seven</n><t>hello</t></a>"), "<null>"},
             {"3", stored("<a><t>ok</t></a>"), "1"}});
  script.expect(kInsert);
  script.binds({row(11, 1, 40, "7", "<null>")});
  script.binds({row(21, 2, 42, "<null>", "hello")});
  script.binds({row(31, 3, 42, "<null>", "ok")});
  for (const char* key : {"11", "21"}) {
    script.expect("SELECT xml_idx3_id_generator.NEXTVAL FROM dual");
    script.row({key});
  }
  // The first text written reads the column's update method, BUFFERED: the server is
  // told once the run is done.
  keyword("XMLKW", {{"XMLKW", "XML_IDX_TEXT_UPDATE_METHOD", "BUFFERED"},
                    {"XMLKW", "XML_IDX_TEXT_UPDATE_MEMORY", "20M"}});
  script.expect(kMark);
  script.binds({join({num(":doc_prop", 1), num(":xml_id", 2)})});
  script.expect("SELECT xml_idx3_id_generator.NEXTVAL FROM dual");
  script.row({"31"});
  script.expect(kMark);
  script.binds({join({":doc_prop 3/4=<null>", num(":xml_id", 3)})});
  script.expect(kSyncMemory);
  script.binds({kResult});
  EXPECT_EQ(DB_xml_index_values(&inst, &column, &index, &reg), 0) << log_text();
  EXPECT_EQ(touches, 1);
}

// A document longer than one piece is read whole: 10,240 bytes a piece until a shorter
// one; a compressed document whose header gives its length is inflated to that length.
TEST_F(OraXmlReindexTest, LongDocumentsAreReadInPieces) {
  std::string doc = "<a><t>";
  while (doc.size() < 30000) doc += "word" + std::to_string(doc.size()) + " ";
  doc += "</a>";
  doc.insert(doc.size() - 4, "</t>");
  column.xflags = DB_XML_DOC_TABLE | DB_XML_UNCOMPRESSED | DB_XML_DOC_BYTEA;
  script.describe_object("SCOTT.vyr_xml_doc3", OCI_PTYPE_TABLE, 9003);
  script.describe_column("XML_DOC", SQLT_BLOB, 4000);
  script.expect(kSelect);
  script.column("VYR_XML_ID", SQLT_NUM, 22);
  script.column("XML_DOC", SQLT_LBI, 0);
  script.column("DOC_PROPERTY", SQLT_NUM, 22);
  script.row({"9", "", nullptr});
  script.row_bytes(1, doc);
  const size_t last = doc.size() - 2 * 10240;
  script.pieces({"@2 first 10240", "@2 next 10240", "@2 next " + std::to_string(last)});
  script.expect(kInsert);
  const std::string text = doc.substr(6, doc.size() - 6 - 8);
  script.binds({row(61, 9, 42, "<null>", text)});
  script.expect("SELECT xml_idx3_id_generator.NEXTVAL FROM dual");
  script.row({"61"});
  keyword("XMLKW", {{"XMLKW", "XML_IDX_TEXT_UPDATE_METHOD", "NONE"}});
  script.expect(kSync);
  script.binds({kResult});
  EXPECT_EQ(DB_xml_index_values(&inst, &column, &index, &reg), 0) << log_text();
  EXPECT_EQ(touches, 0);
}

// No keyword rows: -87 once the documents are done; a failing select is -51.
TEST_F(OraXmlReindexTest, FailuresEndTheRun) {
  documents({});
  script.expect(kInsert);
  keyword("XMLKW", {});
  EXPECT_EQ(DB_xml_index_values(&inst, &column, &index, &reg), QO_DBTUNE_KEYWORD_NOTFOUND);
  next();

  script.describe_object("SCOTT.vyr_xml_doc3", OCI_PTYPE_TABLE, 9003);
  script.describe_column("XML_DOC", SQLT_BLOB, 4000);
  script.expect(kSelect);
  script.fail(942, "ORA-00942: table or view does not exist");
  script.expect(kInsert);
  EXPECT_EQ(DB_xml_index_values(&inst, &column, &index, &reg), QO_DB_IO_ERROR);
  EXPECT_EQ(inst.common.xerr.dbms_code, 942);
}

}  // namespace vyr::ora::reindex_test
