// The documents of rows a DB2 stream writes: each inserted row's document goes into its
// column's document table under an id from the server, its index values beside it, and
// the row takes the id; the row and its documents are one unit under a savepoint, so a
// failure of either (a tag value over the limit, a failed row) leaves neither behind.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <sql.h>

#include "connection/db2_instance.h"
#include "stream/edit_stream_fixture.h"
#include "vyr/backend/stream_insert.h"
#include "vyr/backend/xml.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace {

using db2test::scripted_db2;

constexpr const char* kDocInsert =
    "INSERT INTO GIS.VYR_XML_DOC5 (vyr_xml_id, doc_property, xml_doc, xml_doc_val) VALUES (?,?,?,?)";
constexpr const char* kIdxInsert =
    "INSERT INTO GIS.VYR_XML_IDX5 (vyr_xml_id, tag_id, double_tag, text_tag, string_tag) VALUES (?,?,?,?,?)";
constexpr const char* kSavepoint = "SAVEPOINT VYR_XML_ROW ON ROLLBACK RETAIN CURSORS";
constexpr const char* kRollback = "ROLLBACK TO SAVEPOINT VYR_XML_ROW";
constexpr const char* kRelease = "RELEASE SAVEPOINT VYR_XML_ROW";

class Db2XmlStreamDocs : public db2test::Db2EditStreamTest {
 protected:
  void SetUp() override {
    Db2EditStreamTest::SetUp();
    reg_.object_flags = DB_REG_ROWID_COLUMN | DB_REG_XML;
    inst_->common.hooks.server_context = this;
    inst_->common.hooks.xml_id_range_get = [](void* ctx, int32_t registration, const VYRWCHAR*,
                                              int32_t count) -> int64_t {
      auto* self = static_cast<Db2XmlStreamDocs*>(ctx);
      self->asked_.push_back(registration);
      const int64_t id = self->next_id_;
      self->next_id_ += count;
      return id;
    };
  }
  // DOC (column 5) keeps plain documents with an index of a string tag.
  void expect_xml_columns(const char* table = "GIS.PARCELS", const char* columns = "ID,DOC") {
    expect_primary((std::string("SELECT ") + columns + " FROM " + table).c_str());
    scripted_db2().column("ID", SQL_INTEGER, 10, 0, false);
    scripted_db2().column("DOC", SQL_INTEGER, 10, 0, true);
    expect_primary(
        "SELECT column_id, column_name, index_id, xflags FROM GISDB.VYR.VYR_XML_COLUMNS WHERE registration_id = ? "
        "ORDER BY column_id");
    scripted_db2().binds({"12"});
    scripted_db2().column("COLUMN_ID", SQL_INTEGER, 10, 0, false);
    scripted_db2().column("COLUMN_NAME", SQL_VARCHAR, 32, 0, false);
    scripted_db2().column("INDEX_ID", SQL_INTEGER, 10, 0, true);
    scripted_db2().column("XFLAGS", SQL_INTEGER, 10, 0, true);
    scripted_db2().row({"5", "DOC", "7", "130"});
    scripted_db2().expect(
        "SELECT column_id, column_name, index_id, minimum_id, config_keyword, xflags FROM "
        "GISDB.VYR.VYR_XML_COLUMNS WHERE registration_id = ? AND UPPER(column_name) = UPPER(?)");
    scripted_db2().binds({"12", "DOC"});
    scripted_db2().column("COLUMN_ID", SQL_INTEGER, 10, 0, false);
    scripted_db2().column("COLUMN_NAME", SQL_VARCHAR, 32, 0, false);
    scripted_db2().column("INDEX_ID", SQL_INTEGER, 10, 0, true);
    scripted_db2().column("MINIMUM_ID", SQL_INTEGER, 10, 0, true);
    scripted_db2().column("CONFIG_KEYWORD", SQL_VARCHAR, 32, 0, true);
    scripted_db2().column("XFLAGS", SQL_INTEGER, 10, 0, false);
    scripted_db2().row({"5", "DOC", "7", "1", nullptr, "130"});
    scripted_db2().expect(
        "SELECT index_id, owner, index_name,index_type, description FROM GISDB.VYR.VYR_XML_INDEXES WHERE "
        "index_id = ?");
    scripted_db2().binds({"7"});
    scripted_db2().column("INDEX_ID", SQL_INTEGER, 10, 0, false);
    scripted_db2().column("OWNER", SQL_VARCHAR, 32, 0, false);
    scripted_db2().column("INDEX_NAME", SQL_VARCHAR, 32, 0, false);
    scripted_db2().column("INDEX_TYPE", SQL_INTEGER, 10, 0, false);
    scripted_db2().column("DESCRIPTION", SQL_VARCHAR, 64, 0, true);
    scripted_db2().row({"7", "GIS", "PX", "2", nullptr});
    scripted_db2().expect(
        "SELECT tag_id, tag_name, data_type, tag_alias, description, is_excluded FROM "
        "GISDB.VYR.VYR_XML_INDEX_TAGS WHERE index_id = ? ORDER BY tag_id");
    scripted_db2().binds({"7"});
    scripted_db2().column("TAG_ID", SQL_INTEGER, 10, 0, false);
    scripted_db2().column("TAG_NAME", SQL_VARCHAR, 896, 0, false);
    scripted_db2().column("DATA_TYPE", SQL_INTEGER, 10, 0, false);
    scripted_db2().column("TAG_ALIAS", SQL_INTEGER, 10, 0, true);
    scripted_db2().column("DESCRIPTION", SQL_VARCHAR, 64, 0, true);
    scripted_db2().column("IS_EXCLUDED", SQL_INTEGER, 10, 0, false);
    scripted_db2().row({"12", "/parcel/name", "3", nullptr, nullptr, "0"});
  }
  int insert(int32_t id, const std::string* doc) {
    DB_BLOB_VALUE v{};
    std::string bytes = doc ? *doc : std::string();
    v.length = int32_t(bytes.size());
    v.data = reinterpret_cast<uint8_t*>(bytes.data());
    void* values[] = {&id, doc ? &v : nullptr};
    const int16_t ind[] = {DB_IND_VALUE, int16_t(doc ? DB_IND_VALUE : DB_IND_NULL)};
    return DB_stream_execute_insert_table(s_, ind, values, 0, 0);
  }
  std::vector<int32_t> asked_;
  int64_t next_id_ = 501;
};

TEST_F(Db2XmlStreamDocs, EachRowsDocumentGoesInBeforeTheRowAndTheRowTakesItsId) {
  const std::string north = "<parcel><name>North</name></parcel>";
  const std::string wide = "<parcel><name>" + std::string(257, 'n') + "</name></parcel>";
  // The statements are prepared once; each row binds them anew.
  expect_xml_columns();
  expect_primary(kDocInsert);
  // Rows 1, 3 (over the limit) and 4 (its row fails) write a document; row 2 has none.
  scripted_db2().binds({"501", "<null>", north, " ; North"});
  scripted_db2().binds({"502", "<null>", wide, " ; " + std::string(257, 'n')});
  scripted_db2().binds({"503", "<null>", north, " ; North"});
  expect_primary(kIdxInsert);
  scripted_db2().binds({"501", "12", "<null>", "<null>", "North"});
  scripted_db2().binds({"503", "12", "<null>", "<null>", "North"});
  expect_primary("INSERT INTO GIS.PARCELS (ID, DOC) VALUES (?,?)");
  scripted_db2().binds({"1", "501"});
  scripted_db2().binds({"2", "<null>"});
  scripted_db2().binds({"4", "503"});
  scripted_db2().fail_execution(3, "23505", -803, "duplicate key");
  // Each row one unit: released when it went in, rolled back when anything failed.
  for (const char* end : {kRelease, kRelease, kRollback, kRollback}) {
    expect_primary(kSavepoint);
    expect_primary(end);
  }
  const std::vector<const VYRWCHAR*> columns = {u"ID", u"DOC"};
  ASSERT_EQ(DB_stream_init_insert_table(s_, u"gis.parcels", &reg_, 0, 2, columns.data(), nullptr), 0)
      << vyr::core::narrow(s_->common.xerr.message);
  const int64_t commits = scripted_db2().counts().commits;
  EXPECT_EQ(insert(1, &north), 0) << vyr::core::narrow(s_->common.xerr.message);
  EXPECT_EQ(insert(2, nullptr), 0);
  EXPECT_EQ(insert(3, &wide), QO_XML_INVALID_TAG_VALUE);
  EXPECT_EQ(insert(4, &north), QO_DB_IO_ERROR);
  EXPECT_EQ(s_->common.xerr.dbms_code, -803);
  EXPECT_EQ(asked_, (std::vector<int32_t>{12, 12, 12})) << "ids of the registration, one per document";
  EXPECT_EQ(scripted_db2().counts().commits, commits) << "rows never end the caller's transaction";
  EXPECT_EQ(scripted_db2().faults(), "");
}

}  // namespace
