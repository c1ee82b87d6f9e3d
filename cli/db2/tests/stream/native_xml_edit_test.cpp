// Rows of a table whose XML column is DB2's own XML type: the client's document goes to
// the column's marker as binary bytes bound as XML (its length the column size, buffer
// length and indicator), a NULL or empty document binds NULL, a value that is no document
// is refused before the statement runs, and an update by a condition stays refused.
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

TEST_F(Db2NativeXmlEdit, AValueThatIsNoDocumentIsRefusedBeforeTheRowRuns) {
  describe("SELECT ID,DOC FROM GIS.PARCELS", true);
  scripted_db2().expect("INSERT INTO GIS.PARCELS (ID, DOC) VALUES (?,?)");
  scripted_db2().on_connection(primary_);
  scripted_db2().binds({"2", "<a>kept</a>"});
  ASSERT_EQ(insert(), 0);
  for (const char* bad : {"<a>north", "plain words", "<a></b>"}) {
    int32_t id = 1;
    Doc doc(bad);
    void* values[] = {&id, &doc.value};
    const int16_t ind[] = {DB_IND_VALUE, DB_IND_VALUE};
    EXPECT_EQ(DB_stream_execute_insert_table(s_, ind, values, 0, 0), QO_XML_PARSE_ERROR) << bad;
  }
  EXPECT_EQ(scripted_db2().counts().executes, 0) << "no refused row reaches DB2";
  // Bytes without their record's data pointer are the caller's fault.
  int32_t id = 2;
  DB_BLOB_VALUE broken{4, 4, nullptr};
  void* values[] = {&id, &broken};
  const int16_t ind[] = {DB_IND_VALUE, DB_IND_VALUE};
  EXPECT_EQ(DB_stream_execute_insert_table(s_, ind, values, 0, 0), QO_INVALID_POINTER);
  // The stream goes on with the next good row.
  Doc doc("<a>kept</a>");
  values[1] = &doc.value;
  EXPECT_EQ(DB_stream_execute_insert_table(s_, ind, values, 0, 0), 0);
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
  Doc bad("<a>west");
  values[0] = &bad.value;
  ind[0] = DB_IND_VALUE;
  EXPECT_EQ(DB_stream_execute_update_row(s_, ind, values, 0, nullptr, 0), QO_XML_PARSE_ERROR);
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
  const vyr::db2::Db2NativeXmlBind x = vyr::db2::db_edit_native_xml_bind(&v, 4);
  EXPECT_EQ(x.c_type, SQL_C_BINARY);
  EXPECT_EQ(x.sql_type, kSqlXml);
  EXPECT_EQ(x.size, 4u);
  EXPECT_EQ(x.length, 4);
  EXPECT_EQ(x.data, v.data);
  for (const vyr::db2::Db2NativeXmlBind& n :
       {vyr::db2::db_edit_native_xml_bind(nullptr, SQL_NULL_DATA), vyr::db2::db_edit_native_xml_bind(&v, SQL_NULL_DATA)}) {
    EXPECT_EQ(n.sql_type, kSqlXml);
    EXPECT_EQ(n.size, 1u);
    EXPECT_EQ(n.length, 0);
    EXPECT_EQ(n.data, nullptr);
  }
}

}  // namespace
