// Rows of a table whose XML column is DB2's own XML type: the client's document goes to
// the column's marker as binary bytes bound as XML (its length the column size, buffer
// length and indicator), a NULL or empty document binds NULL, DB2 parses the bytes and
// refuses a value that is no document, and an update by a condition stays refused.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_scripted.h"
#include "edit_stream_fixture.h"
#include "stream/db2_native_xml_values.h"
#include "vyr/backend/stream_insert.h"
#include "vyr/backend/xml.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace {

using db2test::scripted_db2;

constexpr int kSqlXml = -370;

struct Doc {
  std::string text;
  DB_BLOB_VALUE value{};
  explicit Doc(std::string t) : text(std::move(t)) {
    value.length = value.capacity = int32_t(text.size());
    value.data = reinterpret_cast<uint8_t*>(text.data());
  }
};

class Db2NativeXmlEdit : public db2test::Db2EditStreamTest {
 protected:
  void SetUp() override {
    Db2EditStreamTest::SetUp();
    reg_.object_flags = DB_REG_ROWID_COLUMN | DB_REG_NATIVE_XML;
  }
  int insert() {
    const VYRWCHAR* columns[] = {u"ID", u"DOC"};
    return DB_stream_init_insert_table(s_, u"gis.parcels", &reg_, 0, 2, columns, nullptr);
  }
  void describe(const char* sql, bool with_id) {
    expect_primary(sql);
    if (with_id) scripted_db2().column("ID", SQL_INTEGER, 10, 0, false);
    scripted_db2().column("DOC", kSqlXml, 0, 0, true);
  }
};

TEST_F(Db2NativeXmlEdit, InsertedRowsBindTheDocumentAsXmlAtItsMarker) {
  describe("SELECT ID,DOC FROM GIS.PARCELS", true);
  scripted_db2().expect("INSERT INTO GIS.PARCELS (ID, DOC) VALUES (?,?)");
  scripted_db2().on_connection(primary_);
  scripted_db2().binds({"1", "<a>north</a>"});
  scripted_db2().binds({"2", "<null>"});
  scripted_db2().binds({"3", "<null>"});
  ASSERT_EQ(insert(), 0);
  const struct {
    int32_t id;
    const char* doc;  // null: a NULL indicator
    const char* bind;  // column size / buffer length / indicator of the document's marker
  } rows[] = {{1, "<a>north</a>", "12/12/12"}, {2, nullptr, "1/0/-1"}, {3, "", "1/0/-1"}};
  for (const auto& r : rows) {
    int32_t id = r.id;
    Doc doc(r.doc ? r.doc : "");
    void* values[] = {&id, &doc.value};
    const int16_t ind[] = {DB_IND_VALUE, int16_t(r.doc ? DB_IND_VALUE : DB_IND_NULL)};
    EXPECT_EQ(DB_stream_execute_insert_table(s_, ind, values, 0, 0), 0) << r.id;
    EXPECT_EQ(scripted_db2().last_bind(), r.bind) << r.id;
  }
  EXPECT_EQ(scripted_db2().counts().executes, 3);
  next_case();
}

// The document's bytes reach DB2 as they came, whatever they hold (a declared encoding's
// bytes included): DB2 parses them, and its refusal of one that is not well formed fails
// the row with DB2's own words.
TEST_F(Db2NativeXmlEdit, ADocumentGoesToDb2AsItCameAndDb2RefusesOneNotWellFormed) {
  const std::string latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>caf\xE9</a>";
  describe("SELECT ID,DOC FROM GIS.PARCELS", true);
  scripted_db2().expect("INSERT INTO GIS.PARCELS (ID, DOC) VALUES (?,?)");
  scripted_db2().on_connection(primary_);
  scripted_db2().binds({"1", latin1});
  scripted_db2().binds({"2", "<a>kept</a>"});
  scripted_db2().binds({"3", "<a>north"});
  scripted_db2().fail_execution(3, "2200M", -16129, "SQL16129N  XML document expected end of tag \"a\".");
  ASSERT_EQ(insert(), 0);
  const struct {
    int32_t id;
    std::string doc;
    int rc;
  } rows[] = {{1, latin1, 0}, {2, "<a>kept</a>", 0}, {3, "<a>north", QO_DB_IO_ERROR}};
  for (const auto& r : rows) {
    int32_t id = r.id;
    Doc doc(r.doc);
    void* values[] = {&id, &doc.value};
    const int16_t ind[] = {DB_IND_VALUE, DB_IND_VALUE};
    EXPECT_EQ(DB_stream_execute_insert_table(s_, ind, values, 0, 0), r.rc) << r.id;
    if (r.rc == 0) continue;
    EXPECT_EQ(s_->common.xerr.dbms_code, -16129);
    EXPECT_NE(vyr::core::utf16_to_utf8(vyr::core::wstr(s_->common.xerr.message)).find("SQL16129N"), std::string::npos);
  }
  EXPECT_EQ(scripted_db2().counts().executes, 3) << "every row reached DB2";
  next_case();
}

// A record's bytes are copied, not kept: a longer document after a shorter one, and a
// shorter after a longer, bind exactly their own bytes; a record with a length and no
// bytes is the caller's fault and reaches nothing.
TEST_F(Db2NativeXmlEdit, EachRowBindsACopyOfItsOwnBytes) {
  describe("SELECT ID,DOC FROM GIS.PARCELS", true);
  scripted_db2().expect("INSERT INTO GIS.PARCELS (ID, DOC) VALUES (?,?)");
  scripted_db2().on_connection(primary_);
  scripted_db2().binds({"1", "<a/>"});
  scripted_db2().binds({"2", "<a>a longer one</a>"});
  scripted_db2().binds({"3", "<b/>"});
  ASSERT_EQ(insert(), 0);
  int32_t id = 0;
  for (const char* text : {"<a/>", "<a>a longer one</a>", "<b/>"}) {
    ++id;
    std::string bytes = text;
    Doc doc(bytes);
    void* values[] = {&id, &doc.value};
    const int16_t ind[] = {DB_IND_VALUE, DB_IND_VALUE};
    EXPECT_EQ(DB_stream_execute_insert_table(s_, ind, values, 0, 0), 0) << text;
    const std::string n = std::to_string(std::strlen(text));
    EXPECT_EQ(scripted_db2().last_bind(), n + "/" + n + "/" + n) << text;
  }
  DB_BLOB_VALUE broken{4, 4, nullptr};
  void* values[] = {&id, &broken};
  const int16_t ind[] = {DB_IND_VALUE, DB_IND_VALUE};
  EXPECT_EQ(DB_stream_execute_insert_table(s_, ind, values, 0, 0), QO_INVALID_POINTER);
  EXPECT_EQ(scripted_db2().counts().executes, 3);
  next_case();
}

TEST_F(Db2NativeXmlEdit, OneRowUpdatesSetTheDocumentAConditionsUpdateStaysRefused) {
  describe("SELECT DOC FROM GIS.PARCELS", false);
  scripted_db2().expect("UPDATE GIS.PARCELS SET DOC = ? WHERE OBJECTID = ?");
  scripted_db2().on_connection(primary_);
  scripted_db2().binds({"<a>west</a>", "42"});
  scripted_db2().binds({"<null>", "42"});
  scripted_db2().row_counts({1});
  const VYRWCHAR* columns[] = {u"DOC"};
  ASSERT_EQ(DB_stream_init_set_row(s_, &reg_, 42, 1, const_cast<VYRWCHAR**>(columns), nullptr), 0);
  ASSERT_EQ(DB_stream_init_update_buffer(s_, 1, nullptr), 0);
  Doc doc("<a>west</a>");
  void* values[] = {&doc.value};
  int16_t ind[] = {DB_IND_VALUE};
  EXPECT_EQ(DB_stream_execute_update_row(s_, ind, values, 0, nullptr, 0), 0);
  EXPECT_EQ(scripted_db2().last_bind().substr(0, 6), "11/11/") << "the document's marker came first";
  ind[0] = DB_IND_NULL;
  EXPECT_EQ(DB_stream_execute_update_row(s_, ind, values, 0, nullptr, 0), 0);
  EXPECT_EQ(scripted_db2().counts().executes, 2);
  next_case();

  EXPECT_EQ(DB_stream_init_update_table(s_, &reg_, u"gis.parcels", 1, columns, nullptr), QO_FUNCTION_NOT_SUPPORTED);
  reg_.object_flags |= DB_REG_MULTIVERSION;
  EXPECT_EQ(DB_stream_init_set_row(s_, &reg_, 42, 1, const_cast<VYRWCHAR**>(columns), nullptr),
            QO_FUNCTION_NOT_SUPPORTED)
      << "a versioned table's rows go through its states";
  EXPECT_EQ(scripted_db2().statements(), "");
}

TEST(Db2NativeXmlBind, BinaryBytesBoundAsXml) {
  std::string text = "<a/>";
  DB_BLOB_VALUE v{4, 4, reinterpret_cast<uint8_t*>(text.data())};
  std::vector<unsigned char> buffer;
  SQLLEN indicator = 0;
  ASSERT_EQ(vyr::db2::db_edit_copy_native_xml(&v, &buffer, &indicator), 0);
  text = "<b/>";
  const vyr::db2::Db2NativeXmlBind x = vyr::db2::db_edit_native_xml_bind(buffer, indicator);
  EXPECT_EQ(x.c_type, SQL_C_BINARY);
  EXPECT_EQ(x.sql_type, kSqlXml);
  EXPECT_EQ(x.size, 4u);
  EXPECT_EQ(x.length, 4);
  EXPECT_EQ(std::string(static_cast<const char*>(x.data), 4), "<a/>") << "the copy, not the caller's bytes";
  DB_BLOB_VALUE empty{0, 0, nullptr};
  ASSERT_EQ(vyr::db2::db_edit_copy_native_xml(&empty, &buffer, &indicator), 0);
  EXPECT_EQ(indicator, SQL_NULL_DATA);
  SQLLEN none = 0;
  ASSERT_EQ(vyr::db2::db_edit_copy_native_xml(nullptr, &buffer, &none), 0);
  EXPECT_EQ(none, SQL_NULL_DATA);
  for (const vyr::db2::Db2NativeXmlBind& n :
       {vyr::db2::db_edit_native_xml_bind(buffer, SQL_NULL_DATA), vyr::db2::db_edit_native_xml_bind(buffer, 0)}) {
    EXPECT_EQ(n.sql_type, kSqlXml);
    EXPECT_EQ(n.size, 1u);
    EXPECT_EQ(n.length, 0);
    EXPECT_EQ(n.data, nullptr);
  }
}

}  // namespace
