// A one-row update of a table with an XML column on Informix: the row's document before
// the update read by its row id, a new value rewriting the document the row holds under
// its id (a row without one gets a new document before it takes it); a NULL value leaves
// the row without one and deletes the document it held once no row holds it (its tag
// rows with it); a row that fails takes its document's rewrite back; an update by a
// condition that sets the column is refused.
#include <string>

#include <gtest/gtest.h>

#include "../ifx_lo_store.h"
#include "../ifx_scripted.h"
#include "vyr/backend/stream_edit.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace ifx_xml_update_test {

constexpr const char* kOldDocs = "SELECT doc FROM ann.books WHERE objectid = ?";
constexpr const char* kDocInsert =
    "INSERT INTO ann.vyr_xml_doc5 (vyr_xml_id, doc_property, xml_doc, xml_doc_val) VALUES (?,?,?,?)";
constexpr const char* kDocRewrite =
    "UPDATE ann.vyr_xml_doc5 SET xml_doc = ?, doc_property = ?, xml_doc_val = ? WHERE vyr_xml_id IN (?)";
constexpr const char* kUnheldDelete =
    "DELETE FROM ann.vyr_xml_doc5 WHERE vyr_xml_id = ? AND NOT EXISTS (SELECT 1 FROM ann.books WHERE doc = "
    "vyr_xml_id)";

class InformixXmlUpdate : public ifxtest::ScriptedStream {
 protected:
  void SetUp() override {
    ScriptedStream::SetUp();
    odbc_.reset();
    ifxtest::use_lo_store(odbc_, &store_);
    inst_->common.hooks.xml_id_range_get = [](void*, int32_t registration, const VYRWCHAR*, int32_t) -> int64_t {
      return registration == 12 ? 9 : -1;
    };
    reg_.registration_id = 12;
    reg_.object_flags = DB_REG_XML | DB_REG_ROWID_COLUMN;
    vyr::core::wcopy(reg_.owner, DB_REGINFO_NAME_LEN, u"ann");
    vyr::core::wcopy(reg_.table_name, DB_REGINFO_TABLE_LEN, u"books");
    vyr::core::wcopy(reg_.rowid_column, DB_REGINFO_NAME_LEN, u"objectid");
  }
  void TearDown() override {
    odbc_.model(nullptr);
    ScriptedStream::TearDown();
  }
  void expect(const char* sql) {
    odbc_.expect(sql);
    odbc_.on_connection(first_);
  }
  void xml_columns() {
    expect("SELECT column_id, column_name, index_id, minimum_id, config_keyword, xflags FROM "
           "VYRSCRIPT:vyr.vyr_xml_columns WHERE registration_id = ?");
    odbc_.binds({"12"});
    odbc_.column("column_id", SQL_INTEGER, 10, 0, false);
    odbc_.column("column_name", SQL_VARCHAR, 32, 0, false);
    odbc_.column("index_id", SQL_INTEGER, 10, 0, true);
    odbc_.column("minimum_id", SQL_INTEGER, 10, 0, true);
    odbc_.column("config_keyword", SQL_VARCHAR, 32, 0, true);
    odbc_.column("xflags", SQL_INTEGER, 10, 0, true);
    odbc_.row({"5", "doc", nullptr, "1", "", "2"});
  }
  // The row held document 4 before.
  void old_document(const char* id) {
    expect(kOldDocs);
    odbc_.binds({"3"});
    odbc_.column("doc", SQL_INTEGER, 10, 0, true);
    odbc_.row({id});
  }
  void update() { expect("UPDATE /*+AVOID_FULL(ann.books)*/ ann.books SET doc = ? WHERE objectid = ?"); }
  void set_up() {
    xml_columns();
    VYRWCHAR doc[] = u"doc";
    VYRWCHAR* columns[] = {doc};
    ASSERT_EQ(DB_stream_init_set_row(stream_, &reg_, 3, 1, columns, nullptr), 0);
    DB_COLUMN_DEF def{};
    vyr::core::wcopy(def.name, DB_COLUMN_NAME_LEN, u"doc");
    def.type = DB_CT_XML;
    ASSERT_EQ(DB_stream_init_update_buffer(stream_, 1, &def), 0) << odbc_.faults();
  }
  int run(int16_t indicator) {
    blob_ = DB_BLOB_VALUE{int32_t(doc_.size()), int32_t(doc_.size()), reinterpret_cast<uint8_t*>(doc_.data())};
    void* values[] = {&blob_};
    int16_t given[] = {indicator};
    return DB_stream_execute_update_row(stream_, given, values, 0, nullptr, 0);
  }
  ifxtest::LoStore store_;
  DB_REGINFO reg_{};
  std::string doc_ = "<doc><title>sea</title></doc>";
  DB_BLOB_VALUE blob_{};
};

TEST_F(InformixXmlUpdate, ANewValueRewritesTheRowsDocumentUnderItsId) {
  set_up();
  // The row's statement is prepared first, then runs after the document is rewritten;
  // the row keeps its id, no new one is drawn and nothing is deleted.
  update();
  odbc_.binds({"4", "3"});
  odbc_.row_count(1);
  old_document("4");
  expect(kDocRewrite);
  odbc_.binds({"lo1", "<null>", "lo2", "4"});
  ASSERT_EQ(run(DB_IND_VALUE), 0) << odbc_.faults();
  EXPECT_EQ(store_.objects["lo1"], doc_);
  EXPECT_EQ(odbc_.transactions(), "");
}

TEST_F(InformixXmlUpdate, ANullValueLeavesTheRowWithoutADocumentAndARowWithoutOneDeletesNothing) {
  set_up();
  update();
  odbc_.binds({"<null>", "3"});
  odbc_.row_count(1);
  odbc_.next_execution();
  odbc_.binds({"9", "3"});
  odbc_.row_count(1);
  old_document("4");
  expect(kUnheldDelete);
  odbc_.binds({"4"});
  odbc_.no_data();  // another row still holds it
  ASSERT_EQ(run(DB_IND_NULL), 0) << odbc_.faults();
  EXPECT_TRUE(store_.objects.empty()) << "no document written";

  // The row had none: nothing to delete.
  old_document(nullptr);
  expect(kDocInsert);
  odbc_.binds({"9", "<null>", "lo1", "lo2"});
  ASSERT_EQ(run(DB_IND_VALUE), 0) << odbc_.faults();
}

TEST_F(InformixXmlUpdate, ARowThatFailsTakesItsDocumentsRewriteBack) {
  set_up();
  update();
  odbc_.binds({"4", "3"});
  odbc_.fail("23000", -691, "Missing key in referenced table for referential constraint.");
  old_document("4");
  expect(kDocRewrite);
  odbc_.binds({"lo1", "<null>", "lo2", "4"});
  EXPECT_NE(run(DB_IND_VALUE), 0);
  EXPECT_EQ(odbc_.transactions(), "rollback " + std::to_string(first_) + ";");

  // A row that is not there changes nothing and writes no document.
  odbc_.reset();
  update();
  expect(kOldDocs);
  odbc_.binds({"3"});
  odbc_.column("doc", SQL_INTEGER, 10, 0, true);
  EXPECT_EQ(run(DB_IND_VALUE), QO_NO_ROWS_UPDATED) << odbc_.faults();
}

TEST_F(InformixXmlUpdate, AnUpdateByAConditionThatSetsTheColumnIsRefused) {
  xml_columns();
  const VYRWCHAR* columns[] = {u"doc"};
  VYRWCHAR* where = static_cast<VYRWCHAR*>(std::calloc(16, sizeof(VYRWCHAR)));
  vyr::core::wcopy(where, 16, u"objectid > 2");
  ASSERT_EQ(DB_stream_init_update_table(stream_, &reg_, u"ann.books", 1, columns, where), 0);
  DB_COLUMN_DEF def{};
  def.type = DB_CT_XML;
  EXPECT_EQ(DB_stream_init_update_buffer(stream_, 1, &def), QO_FUNCTION_NOT_SUPPORTED) << odbc_.faults();
}

}  // namespace ifx_xml_update_test
