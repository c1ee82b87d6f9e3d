// XML documents an Informix stream writes: the document row with its stored form and its
// text as smart large objects (created in the column's storage, in that order, and
// closed after the statement), the indexed tags' values as rows of the index table, the
// documents of an update rewritten or deleted with their tag rows; a NULL value or no
// document id writes nothing, an empty text stores NULL, a string tag of 256 characters
// stops its document, a tag the index does not define is written with tag id 0, a
// failed write rolls the user's transaction back, and an external entity is never read.
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../ifx_lo_store.h"
#include "../ifx_scripted.h"
#include "vyr/backend/stream_query.h"
#include "vyr/backend/xml.h"
#include "vyr/common/xml_parse.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "xml/ifx_xml_documents.h"

namespace ifx_xml_documents_test {

using vyr::informix::XmlWriteColumn;
using vyr::informix::XmlWrites;

constexpr const char* kDocInsert =
    "INSERT INTO gis:ann.vyr_xml_doc5 (vyr_xml_id, doc_property, xml_doc, xml_doc_val) VALUES (?,?,?,?)";
constexpr const char* kTagInsert =
    "INSERT INTO gis:ann.vyr_xml_idx5 (vyr_xml_id, tag_id, double_tag, string_tag, text_tag) VALUES (?,?,?,?,?)";

class InformixXmlDocuments : public ifxtest::ScriptedStream {
 protected:
  void SetUp() override {
    ScriptedStream::SetUp();
    odbc_.reset();
    ifxtest::use_lo_store(odbc_, &store_);
    tags_[0] = tag(u"/doc/title", DB_XML_TAG_TEXT, 11);
    tags_[1] = tag(u"/doc/code", DB_XML_TAG_STRING, 12);
    tags_[2] = tag(u"/doc/price", DB_XML_TAG_NUMBER, 13);
    index_.index_id = 7;
    index_.index_type = DB_XML_INDEX_OWN;
    index_.tag_count = 3;
    index_.tags = tags_;
    auto col = std::make_unique<XmlWriteColumn>();
    col->info.column_id = 5;
    col->info.index_id = 7;
    col->info.xflags = DB_XML_UNCOMPRESSED | DB_XML_DOC_TABLE;
    col->index = &index_;
    col->stream_column = 0;
    col->doc_table = u"gis:ann.vyr_xml_doc5";
    col->idx_table = u"gis:ann.vyr_xml_idx5";
    writes_.columns.push_back(std::move(col));
  }
  void TearDown() override {
    odbc_.model(nullptr);
    ScriptedStream::TearDown();
  }
  static DB_XMLINDEX_TAG tag(const char16_t* name, int32_t type, int32_t id) {
    DB_XMLINDEX_TAG t{};
    vyr::core::wcopy(t.tag_name, DB_XMLINDEX_TAG_NAME_LEN, name);
    t.data_type = type;
    t.tag_id = id;
    return t;
  }
  void expect(const char* sql) {
    odbc_.expect(sql);
    odbc_.on_connection(first_);
  }
  XmlWriteColumn& column() { return *writes_.columns[0]; }
  int insert(const std::string& doc, int32_t doc_id, int16_t indicator = DB_IND_VALUE) {
    doc_ = doc;
    blob_ = DB_BLOB_VALUE{int32_t(doc_.size()), int32_t(doc_.size()), reinterpret_cast<uint8_t*>(doc_.data())};
    values_[0] = &blob_;
    indicators_[0] = indicator;
    column().doc_id = doc_id;
    return vyr::informix::db_execute_insert_xml(stream_, writes_, indicators_, values_);
  }
  int update(const std::string& doc, std::vector<int32_t> ids, int16_t indicator = DB_IND_VALUE) {
    doc_ = doc;
    blob_ = DB_BLOB_VALUE{int32_t(doc_.size()), int32_t(doc_.size()), reinterpret_cast<uint8_t*>(doc_.data())};
    values_[0] = &blob_;
    indicators_[0] = indicator;
    column().ids = std::move(ids);
    return vyr::informix::db_execute_update_xml(stream_, writes_, indicators_, values_);
  }
  // The large-object routines called, by name alone.
  std::vector<std::string> routines() const {
    std::vector<std::string> out;
    for (const std::string& c : store_.calls) out.push_back(c.substr(6, c.find('(') - 6));
    return out;
  }
  ifxtest::LoStore store_;
  DB_XMLINDEX_TAG tags_[3]{};
  DB_XMLINDEX_INFO index_{};
  XmlWrites writes_;
  std::string doc_;
  DB_BLOB_VALUE blob_{};
  void* values_[1] = {};
  int16_t indicators_[1] = {};
};

const std::string kDoc = "<doc><title>Old sea</title><code>A-1</code><price>9.5</price></doc>";

TEST_F(InformixXmlDocuments, AnInsertWritesItsObjectsThenTheRowThenItsTagValues) {
  expect(kDocInsert);
  odbc_.binds({"9", "<null>", "lo1", "lo2"});
  expect(kTagInsert);
  odbc_.binds({"9", "11", "<null>", "<null>", "lo3"});
  odbc_.binds({"9", "12", "<null>", "A-1", "<null>"});
  odbc_.binds({"9", "13", "9.5", "<null>", "<null>"});
  ASSERT_EQ(insert(kDoc, 9), 0) << odbc_.faults();
  // The document reads back as it was written; its text is the tags' content.
  EXPECT_EQ(store_.objects["lo1"], kDoc);
  EXPECT_NE(store_.objects["lo2"].find("Old sea"), std::string::npos) << store_.objects["lo2"];
  EXPECT_EQ(store_.objects["lo3"], "Old sea");
  // Each object made in its column's storage, written, and closed once its row is in.
  const std::vector<std::string> made = {"ifx_lo_def_create_spec", "ifx_lo_col_info", "ifx_lo_create", "ifx_lo_write"};
  std::vector<std::string> want;
  for (int i = 0; i < 2; ++i) want.insert(want.end(), made.begin(), made.end());
  want.insert(want.end(), {"ifx_lo_close", "ifx_lo_close"});
  want.insert(want.end(), made.begin(), made.end());
  want.push_back("ifx_lo_close");
  EXPECT_EQ(routines(), want);
  EXPECT_NE(store_.calls[1].find("[gis:ann.vyr_xml_doc5.xml_doc]"), std::string::npos) << store_.calls[1];
  EXPECT_NE(store_.calls[5].find("[gis:ann.vyr_xml_doc5.xml_doc_val]"), std::string::npos) << store_.calls[5];
  EXPECT_NE(store_.calls[11].find("[gis:ann.vyr_xml_idx5.text_tag]"), std::string::npos) << store_.calls[11];
  EXPECT_EQ(odbc_.transactions(), "");
}

TEST_F(InformixXmlDocuments, NoValueOrNoDocumentIdWritesNothing) {
  EXPECT_EQ(insert(kDoc, 9, DB_IND_NULL), 0);
  EXPECT_EQ(insert(kDoc, 0), 0);
  EXPECT_TRUE(store_.calls.empty());
}

TEST_F(InformixXmlDocuments, ADocumentWithoutTextStoresNull) {
  column().index = nullptr;
  column().info.index_id = 0;
  expect(kDocInsert);
  odbc_.binds({"3", "<null>", "lo1", "<null>"});
  ASSERT_EQ(insert("<doc/>", 3), 0) << odbc_.faults();
  EXPECT_EQ(store_.objects.size(), 1u);
}

TEST_F(InformixXmlDocuments, AFailedWriteLeavesNothingAndRollsBack) {
  // The document's object cannot be written: the row's statement never runs.
  expect(kDocInsert);
  store_.refuse = "ifx_lo_write";
  EXPECT_EQ(insert(kDoc, 9), QO_DB_IO_ERROR);
  EXPECT_EQ(odbc_.transactions(), "rollback " + std::to_string(first_) + ";");
  DB_XERR x{};
  DB_stream_get_xerr(stream_, &x);
  EXPECT_EQ(x.dbms_code, -9810);
}

TEST_F(InformixXmlDocuments, AFailedRowClosesItsObjectsAndRollsBack) {
  expect(kDocInsert);
  odbc_.binds({"9", "<null>", "lo1", "lo2"});
  odbc_.fail("23000", -268, "unique constraint violated");
  EXPECT_NE(insert(kDoc, 9), 0);
  EXPECT_EQ(odbc_.transactions(), "rollback " + std::to_string(first_) + ";");
  EXPECT_TRUE(store_.open.empty()) << "every object is closed";
}

TEST_F(InformixXmlDocuments, AnUpdateToNullDeletesTheDocumentsAndTheirTagRows) {
  expect("DELETE FROM gis:ann.vyr_xml_doc5 WHERE vyr_xml_id IN (?,?)");
  odbc_.binds({"4", "6"});
  expect("DELETE FROM gis:ann.vyr_xml_idx5 WHERE vyr_xml_id IN (?,?)");
  odbc_.binds({"4", "6"});
  odbc_.no_data();
  ASSERT_EQ(update("", {4, 6}, DB_IND_NULL), 0) << odbc_.faults();
  EXPECT_TRUE(store_.calls.empty());
  EXPECT_TRUE(column().ids.empty());
}

TEST_F(InformixXmlDocuments, AnUpdateRewritesTheDocumentAndItsTagRows) {
  expect("UPDATE gis:ann.vyr_xml_doc5 SET xml_doc = ?, doc_property = ?, xml_doc_val = ? WHERE vyr_xml_id IN (?)");
  odbc_.binds({"lo1", "<null>", "lo3", "4"});
  expect("DELETE FROM gis:ann.vyr_xml_idx5 WHERE vyr_xml_id IN (?)");
  odbc_.binds({"4"});
  expect(kTagInsert);
  odbc_.binds({"4", "11", "<null>", "<null>", "lo2"});
  odbc_.binds({"4", "12", "<null>", "A-1", "<null>"});
  odbc_.binds({"4", "13", "9.5", "<null>", "<null>"});
  ASSERT_EQ(update(kDoc, {4}), 0) << odbc_.faults();
  EXPECT_EQ(store_.objects["lo1"], kDoc);
}

TEST_F(InformixXmlDocuments, StringTagsUpTo255CharactersAndTagsTheIndexDoesNotDefine) {
  const std::u16string fits(255, u'x'), too_long(256, u'y');
  DB_XML_TAG_VALUE v{};
  std::u16string path = u"/doc/code";
  v.tag_path = path.data();
  v.value_class = DB_XML_CLASS_STRING;
  std::u16string text = too_long;
  v.text = text.data();
  DB_XML_TAG_VALUE_LIST list{1, &v};
  std::vector<vyr::informix::XmlKnownTag> known;
  EXPECT_EQ(vyr::informix::db_xml_index_tag_values_insert(inst_, column(), list, 4, &known), QO_XML_INVALID_TAG_VALUE);
  EXPECT_NE(log_text().find("Invalid tag value"), std::string::npos);

  // 255 characters go in; a tag of no index definition goes in with tag id 0 and is
  // known from then on: a value of another type for it conflicts.
  text = fits;
  v.text = text.data();
  DB_XML_TAG_VALUE extra{}, again{};
  std::u16string extra_path = u"/doc/Extra", again_path = u"/doc/EXTRA", word = u"w";
  extra.tag_path = extra_path.data();
  extra.value_class = DB_XML_CLASS_NUMBER;
  extra.number = 2;
  again.tag_path = again_path.data();
  again.value_class = DB_XML_CLASS_STRING;
  again.text = word.data();
  v.next = &extra;
  extra.next = &again;
  list.count = 3;
  expect(kTagInsert);
  odbc_.binds({"4", "12", "<null>", std::string(255, 'x'), "<null>"});
  odbc_.binds({"4", "0", "2", "<null>", "<null>"});
  EXPECT_EQ(vyr::informix::db_xml_index_tag_values_insert(inst_, column(), list, 4, &known), QO_XML_TAG_CONFLICT)
      << odbc_.faults();
  ASSERT_EQ(known.size(), 1u);
  EXPECT_EQ(known[0].name, u"/doc/Extra");
  EXPECT_EQ(known[0].tag_id, 0);
  DB_XERR x{};
  DB_instance_get_xerr(&x, inst_);
  EXPECT_EQ(vyr::core::narrow(x.message), "QO_XML_TAG_CONFLICT Error: /doc/EXTRA");
}

TEST_F(InformixXmlDocuments, AnExternalEntityIsNeverRead) {
  const std::string secret = dir_ + "/secret.txt";
  std::ofstream(secret) << "SECRET-CONTENT";
  column().index = nullptr;
  column().info.index_id = 0;
  const std::string doc = "<?xml version=\"1.0\"?><!DOCTYPE doc [<!ENTITY x SYSTEM \"file://" + secret +
                          "\">]><doc><title>&x;</title></doc>";
  // Parsed without the entity's text: the document is kept as written, with no text.
  expect(kDocInsert);
  odbc_.binds({"2", "<null>", "lo1", "<null>"});
  ASSERT_EQ(insert(doc, 2), 0) << odbc_.faults();
  EXPECT_EQ(store_.objects["lo1"], doc);
  for (const auto& [pointer, bytes] : store_.objects)
    EXPECT_EQ(bytes.find("SECRET-CONTENT"), std::string::npos) << pointer;
}

}  // namespace ifx_xml_documents_test
