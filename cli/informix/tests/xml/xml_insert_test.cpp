// A stream's insert into a table with an XML column on Informix: the column found in the
// catalogue at the set-up, each row's document written under a new id from the server
// before the row that refers to it, a NULL document leaving the row's id NULL, and a
// row that fails taking its document back.
#include <string>

#include <gtest/gtest.h>

#include "../ifx_lo_store.h"
#include "../ifx_scripted.h"
#include "vyr/backend/stream_insert.h"
#include "vyr/backend/stream_query.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace ifx_xml_insert_test {

// Sets up a registered table, books, whose doc column holds document ids, with an in-memory store
// for the large objects. Every statement is expected on first_, so the document and the row that
// refers to it share a transaction.
class InformixXmlInsert : public ifxtest::ScriptedStream {
 protected:
  void SetUp() override {
    ScriptedStream::SetUp();
    odbc_.reset();
    ifxtest::use_lo_store(odbc_, &store_);
    // Stands in for the server's id source: registration 12 gets 9 and others get -1. The id never
    // advances, so a test here can write just one document.
    inst_->common.hooks.xml_id_range_get = [](void*, int32_t registration, const VYRWCHAR*, int32_t) -> int64_t {
      return registration == 12 ? 9 : -1;
    };
    reg_.registration_id = 12;
    reg_.object_flags = DB_REG_XML;
    vyr::core::wcopy(reg_.owner, DB_REGINFO_NAME_LEN, u"ann");
    vyr::core::wcopy(reg_.table_name, DB_REGINFO_TABLE_LEN, u"books");
  }
  void TearDown() override {
    // The driver was given a pointer to store_, so it is detached before the base fixture is torn
    // down.
    odbc_.model(nullptr);
    ScriptedStream::TearDown();
  }
  void expect(const char* sql) {
    odbc_.expect(sql);
    odbc_.on_connection(first_);
  }
  // Scripts the two queries of the set-up: the table's own columns, then the XML columns
  // registered under id 12. It has to come before the test's INSERT statements.
  void set_up_insert() {
    expect("SELECT name, doc FROM ann.books");
    odbc_.column("name", SQL_VARCHAR, 40, 0, true);
    // The table itself stores an integer, the document's id; the XML goes to the document table.
    odbc_.column("doc", SQL_INTEGER, 10, 0, true);
    expect("SELECT column_id, column_name, index_id, minimum_id, config_keyword, xflags FROM "
           "VYRSCRIPT:vyr.vyr_xml_columns WHERE registration_id = ?");
    odbc_.binds({"12"});
    odbc_.column("column_id", SQL_INTEGER, 10, 0, false);
    odbc_.column("column_name", SQL_VARCHAR, 32, 0, false);
    odbc_.column("index_id", SQL_INTEGER, 10, 0, true);
    odbc_.column("minimum_id", SQL_INTEGER, 10, 0, true);
    odbc_.column("config_keyword", SQL_VARCHAR, 32, 0, true);
    odbc_.column("xflags", SQL_INTEGER, 10, 0, true);
    // Column id 5 gives the document table its name, vyr_xml_doc5. The NULL index_id means no
    // index, so the tests expect no tag rows.
    odbc_.row({"5", "doc", nullptr, "1", "", "2"});
  }
  // State 0 inserts into the base table; a state above 0, on a multiversion table, sends the row
  // to the adds table.
  int init(int64_t state = 0) {
    const VYRWCHAR* columns[] = {u"name", u"doc"};
    return DB_stream_init_insert_table(stream_, u"ann.books", &reg_, state, 2, columns, nullptr);
  }
  ifxtest::LoStore store_;
  DB_REGINFO reg_{};
};

TEST_F(InformixXmlInsert, TheDocumentGoesInUnderANewIdBeforeTheRowThatRefersToIt) {
  set_up_insert();
  // The script follows the order in which statements are prepared, not executed: the row's INSERT
  // is listed first although the document is written before the row.
  expect("INSERT INTO ann.books (name, doc) VALUES (?,?)");
  odbc_.binds({"first", "9"});
  // The second row runs the same prepared statement again with new binds, and no second document
  // INSERT is expected.
  odbc_.next_execution();
  odbc_.binds({"second", "<null>"});
  expect("INSERT INTO ann.vyr_xml_doc5 (vyr_xml_id, doc_property, xml_doc, xml_doc_val) VALUES (?,?,?,?)");
  odbc_.binds({"9", "<null>", "lo1", "lo2"});
  ASSERT_EQ(init(), 0) << odbc_.faults();
  VYRWCHAR name[41] = u"first";
  std::string doc = "<doc><title>sea</title></doc>";
  // The blob points into doc and copies nothing, so doc must stay alive and unchanged until the
  // insert has run.
  DB_BLOB_VALUE blob{int32_t(doc.size()), int32_t(doc.size()), reinterpret_cast<uint8_t*>(doc.data())};
  void* values[] = {name, &blob};
  int16_t given[] = {DB_IND_VALUE, DB_IND_VALUE};
  ASSERT_EQ(DB_stream_execute_insert_table(stream_, given, values, 0, 0), 0) << odbc_.faults();
  EXPECT_EQ(store_.objects["lo1"], doc);
  // No document: no id, nothing written.
  vyr::core::wcopy(name, 41, u"second");
  // The blob pointer is still in values; the indicator alone makes the document NULL.
  given[1] = DB_IND_NULL;
  ASSERT_EQ(DB_stream_execute_insert_table(stream_, given, values, 0, 0), 0) << odbc_.faults();
  // Both objects belong to the first row, its document and its text; a third would mean the NULL
  // row had written something.
  EXPECT_EQ(store_.objects.size(), 2u);
  EXPECT_EQ(DB_stream_close(stream_, 1, 0), 0);
}

TEST_F(InformixXmlInsert, ARowThatFailsTakesItsDocumentBack) {
  set_up_insert();
  expect("INSERT INTO ann.books (name, doc) VALUES (?,?)");
  odbc_.binds({"first", "9"});
  // The failure hits the row's own INSERT, by which time the document is already in its table
  // under id 9.
  odbc_.fail("23000", -268, "Unique constraint violated.");
  expect("INSERT INTO ann.vyr_xml_doc5 (vyr_xml_id, doc_property, xml_doc, xml_doc_val) VALUES (?,?,?,?)");
  odbc_.binds({"9", "<null>", "lo1", "lo2"});
  ASSERT_EQ(init(), 0) << odbc_.faults();
  VYRWCHAR name[41] = u"first";
  std::string doc = "<doc><title>sea</title></doc>";
  DB_BLOB_VALUE blob{int32_t(doc.size()), int32_t(doc.size()), reinterpret_cast<uint8_t*>(doc.data())};
  void* values[] = {name, &blob};
  int16_t given[] = {DB_IND_VALUE, DB_IND_VALUE};
  EXPECT_NE(DB_stream_execute_insert_table(stream_, given, values, 0, 0), 0);
  // One rollback on first_ undoes the document along with the row, since both were written over
  // that connection.
  EXPECT_EQ(odbc_.transactions(), "rollback " + std::to_string(first_) + ";");
  EXPECT_EQ(DB_stream_close(stream_, 1, 0), 0);
}

// A row inserted in a version's state goes to the adds table; its document goes to the
// column's document table as a base row's does, and the adds row refers to it.
TEST_F(InformixXmlInsert, ARowInAStateWritesItsDocumentAndTheAddsRowRefersToIt) {
  reg_.object_flags |= DB_REG_MULTIVERSION;
  set_up_insert();
  // The adds table is named after the registration id, 12. The caller passes two columns, and the
  // state is added as a third and bound from init(5). That 5 is unrelated to the one in
  // vyr_xml_doc5, which is the column id.
  expect("INSERT INTO VYRSCRIPT:'ann'.a12 (name, doc, VYR_STATE_ID) VALUES (?,?,?)");
  odbc_.binds({"first", "9", "5"});
  expect("INSERT INTO ann.vyr_xml_doc5 (vyr_xml_id, doc_property, xml_doc, xml_doc_val) VALUES (?,?,?,?)");
  odbc_.binds({"9", "<null>", "lo1", "lo2"});
  ASSERT_EQ(init(5), 0) << odbc_.faults();
  VYRWCHAR name[41] = u"first";
  std::string doc = "<doc><title>sea</title></doc>";
  DB_BLOB_VALUE blob{int32_t(doc.size()), int32_t(doc.size()), reinterpret_cast<uint8_t*>(doc.data())};
  void* values[] = {name, &blob};
  int16_t given[] = {DB_IND_VALUE, DB_IND_VALUE};
  ASSERT_EQ(DB_stream_execute_insert_table(stream_, given, values, 0, 0), 0) << odbc_.faults();
  EXPECT_EQ(store_.objects["lo1"], doc);
  EXPECT_EQ(DB_stream_close(stream_, 1, 0), 0);
}

}  // namespace ifx_xml_insert_test
