// The documents of rows a DB2 stream writes: each inserted row's document goes into its
// column's document table under an id from the server, its index values beside it, and
// the row takes the id; the row and its documents are one unit under a savepoint, so a
// failure of either (a tag value over the limit, a failed row) leaves neither behind.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <sql.h>

#include "connection/db2_instance.h"
#include "db2_xml_catalogue.h"
#include "stream/edit_stream_fixture.h"
#include "vyr/backend/stream_insert.h"
#include "vyr/backend/xml.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/reginfo.h"
#include "xml/db2_xml_stream.h"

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
  void expect_xml_columns() {
    expect_primary("SELECT ID,DOC FROM GIS.PARCELS");
    scripted_db2().column("ID", SQL_INTEGER, 10, 0, false);
    scripted_db2().column("DOC", SQL_INTEGER, 10, 0, true);
    expect_doc_column();
  }
  // The registration's XML columns read and DOC described with its index.
  void expect_doc_column() {
    db2test::expect_xml_column_marks({{"5", "DOC", "7", "130"}}, primary_);
    db2test::expect_xml_column_info("5", "DOC", "7", "130");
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
  // Document 501 rewritten in place with `doc`: the document, its index values written
  // again and the old ones deleted, the row's unit released.
  void expect_rewritten_501(const std::string& doc) {
    expect_primary("UPDATE GIS.VYR_XML_DOC5 SET xml_doc = ?, doc_property = ?, xml_doc_val = ? WHERE vyr_xml_id IN (? )");
    scripted_db2().binds({doc, "<null>", " ; North", "501"});
    expect_primary(kIdxInsert);
    scripted_db2().binds({"501", "12", "<null>", "<null>", "North"});
    expect_primary("DELETE FROM GIS.VYR_XML_IDX5 WHERE vyr_xml_id IN (?)");
    scripted_db2().binds({"501"});
    expect_primary(kRelease);
  }
  std::vector<int32_t> asked_;
  int64_t next_id_ = 501;
  void set_next_id(int64_t id) { next_id_ = id; }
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
  next_case();

  // The next set-up is of a table without XML columns: the documents' state went with
  // the last one, and the row's integer goes in as it is.
  reg_.object_flags = DB_REG_ROWID_COLUMN;
  expect_primary("SELECT ID,DOC FROM GIS.PARCELS");
  scripted_db2().column("ID", SQL_INTEGER, 10, 0, false);
  scripted_db2().column("DOC", SQL_INTEGER, 10, 0, true);
  expect_primary("INSERT INTO GIS.PARCELS (ID, DOC) VALUES (?,?)");
  scripted_db2().binds({"5", "77"});
  ASSERT_EQ(DB_stream_init_insert_table(s_, u"gis.parcels", &reg_, 0, 2, columns.data(), nullptr), 0);
  int32_t id = 5, doc = 77;
  void* values[] = {&id, &doc};
  const int16_t ind[] = {DB_IND_VALUE, DB_IND_VALUE};
  EXPECT_EQ(DB_stream_execute_insert_table(s_, ind, values, 0, 0), 0);
  EXPECT_EQ(scripted_db2().faults(), "");
}

// A row updated by its id: its current document is rewritten in place (the same id) or
// deleted once the row no longer refers to it; a row without one gets a new document
// before the row takes its id; a failed row leaves every document as it was.
TEST_F(Db2XmlStreamDocs, AnUpdatedRowsDocumentIsRewrittenInPlaceWrittenNewOrDeleted) {
  set_next_id(601);
  const std::string north = "<parcel><name>North</name></parcel>";
  constexpr const char* kCurrent = "SELECT DOC FROM GIS.PARCELS WHERE OBJECTID = ?";
  expect_doc_column();
  expect_primary("SELECT DOC FROM GIS.PARCELS");
  scripted_db2().column("DOC", SQL_INTEGER, 10, 0, true);
  expect_primary("UPDATE GIS.PARCELS SET DOC = ? WHERE OBJECTID = ?");
  scripted_db2().binds({"501", "4"});     // kept in place
  scripted_db2().binds({"601", "4"});     // a new document
  scripted_db2().binds({"<null>", "4"});  // its document deleted
  scripted_db2().binds({"501", "4"});     // fails
  scripted_db2().row_count(1);
  scripted_db2().fail_execution(4, "23513", -545, "check constraint");
  const auto current = [&](const char* id) {
    expect_primary(kSavepoint);
    expect_primary(kCurrent);
    scripted_db2().binds({"4"});
    scripted_db2().column("DOC", SQL_INTEGER, 10, 0, true);
    scripted_db2().row({id});
  };
  // 501 rewritten: its index values deleted and written again, then the document.
  current("501");
  expect_rewritten_501(north);
  // No document yet: one under a new id, before the row.
  current(nullptr);
  expect_primary(kDocInsert);
  scripted_db2().binds({"601", "<null>", north, " ; North"});
  expect_primary(kIdxInsert);
  scripted_db2().binds({"601", "12", "<null>", "<null>", "North"});
  expect_primary(kRelease);
  // NULL: the row lets go of 601 first, then it goes with its index values.
  current("601");
  expect_primary("DELETE FROM GIS.VYR_XML_DOC5 WHERE vyr_xml_id IN (? )");
  scripted_db2().binds({"601"});
  expect_primary(kIdxInsert);
  expect_primary("DELETE FROM GIS.VYR_XML_IDX5 WHERE vyr_xml_id IN (?)");
  scripted_db2().binds({"601"});
  expect_primary(kRelease);
  // The row fails: nothing of its documents is touched.
  current("501");
  expect_primary(kRollback);

  VYRWCHAR doc_column[] = u"DOC";
  VYRWCHAR* columns[] = {doc_column};
  ASSERT_EQ(DB_stream_init_set_row(s_, &reg_, 4, 1, columns, nullptr), 0) << vyr::core::narrow(s_->common.xerr.message);
  ASSERT_EQ(DB_stream_init_update_buffer(s_, 1, nullptr), 0);
  const auto update = [&](const std::string* doc) {
    std::string bytes = doc ? *doc : std::string();
    DB_BLOB_VALUE v{};
    v.length = int32_t(bytes.size());
    v.data = reinterpret_cast<uint8_t*>(bytes.data());
    void* values[] = {doc ? &v : nullptr};
    const int16_t ind[] = {int16_t(doc ? DB_IND_VALUE : DB_IND_NULL)};
    return DB_stream_execute_update_row(s_, ind, values, 0, nullptr, 0);
  };
  EXPECT_EQ(update(&north), 0) << vyr::core::narrow(s_->common.xerr.message);
  EXPECT_EQ(update(&north), 0) << vyr::core::narrow(s_->common.xerr.message);
  EXPECT_EQ(update(nullptr), 0) << vyr::core::narrow(s_->common.xerr.message);
  EXPECT_EQ(update(&north), QO_DB_IO_ERROR);
  EXPECT_EQ(asked_, (std::vector<int32_t>{12})) << "one new document";
  EXPECT_EQ(scripted_db2().faults(), "");
}

// An update by a condition of a table with documents: the rows the condition picks are
// read first, held for update, then each goes alone by its row id with the condition
// asked again, its documents as a one-row update writes them (one unit per row). A row
// that no longer matches is passed over with its new document undone; no row at all
// answers -1005.
TEST_F(Db2XmlStreamDocs, AConditionsRowsGoOneByOneEachWithItsDocuments) {
  set_next_id(601);
  const std::string north = "<parcel><name>North</name></parcel>";
  constexpr const char* kCurrent = "SELECT DOC FROM GIS.PARCELS WHERE OBJECTID = ?";
  constexpr const char* kPicked = "SELECT OBJECTID FROM GIS.PARCELS WHERE (AREA > 10) FOR UPDATE";
  expect_doc_column();
  expect_primary("SELECT DOC FROM GIS.PARCELS");
  scripted_db2().column("DOC", SQL_INTEGER, 10, 0, true);
  expect_primary("UPDATE GIS.PARCELS SET DOC = ? WHERE OBJECTID = ? AND (AREA > 10)");
  scripted_db2().binds({"501", "4"});  // kept in place
  scripted_db2().binds({"601", "7"});  // changed meanwhile: no longer picked
  scripted_db2().row_counts({1, 0});
  expect_primary(kPicked);
  scripted_db2().column("OBJECTID", SQL_INTEGER, 10, 0, false);
  scripted_db2().row({"4"});
  scripted_db2().row({"7"});
  const auto current = [&](const char* row, const char* id) {
    expect_primary(kSavepoint);
    expect_primary(kCurrent);
    scripted_db2().binds({row});
    scripted_db2().column("DOC", SQL_INTEGER, 10, 0, true);
    scripted_db2().row({id});
  };
  current("4", "501");
  expect_rewritten_501(north);
  // Row 7 had no document: the new one goes back with the row that changed nothing.
  current("7", nullptr);
  expect_primary(kDocInsert);
  scripted_db2().binds({"601", "<null>", north, " ; North"});
  expect_primary(kIdxInsert);
  scripted_db2().binds({"601", "12", "<null>", "<null>", "North"});
  expect_primary(kRollback);
  // A second run finds no row.
  expect_primary(kPicked);
  scripted_db2().column("OBJECTID", SQL_INTEGER, 10, 0, false);

  VYRWCHAR doc_column[] = u"DOC";
  const VYRWCHAR* columns[] = {doc_column};
  VYRWCHAR* where = static_cast<VYRWCHAR*>(std::malloc(sizeof(u"where AREA > 10")));
  std::memcpy(where, u"where AREA > 10", sizeof(u"where AREA > 10"));
  ASSERT_EQ(DB_stream_init_update_table(s_, &reg_, u"GIS.PARCELS", 1, columns, where), 0)
      << vyr::core::narrow(s_->common.xerr.message);
  ASSERT_EQ(DB_stream_init_update_buffer(s_, 1, nullptr), 0) << vyr::core::narrow(s_->common.xerr.message);
  DB_BLOB_VALUE v{};
  std::string bytes = north;
  v.length = int32_t(bytes.size());
  v.data = reinterpret_cast<uint8_t*>(bytes.data());
  void* values[] = {&v};
  const int16_t ind[] = {DB_IND_VALUE};
  EXPECT_EQ(DB_stream_execute_update_table(s_, ind, values, 0), 0) << vyr::core::narrow(s_->common.xerr.message);
  EXPECT_EQ(DB_stream_execute_update_table(s_, ind, values, 0), QO_NO_ROWS_UPDATED);
  EXPECT_EQ(scripted_db2().faults(), "");
}

}  // namespace

namespace {

using db2test::scripted_db2;

class Db2XmlRowDocs : public db2test::Db2EditStreamTest {
 protected:
  void expect_catalogue() {
    expect_primary(
        "SELECT column_id, column_name FROM GISDB.VYR.VYR_XML_COLUMNS WHERE registration_id = ?");
    scripted_db2().binds({"12"});
    scripted_db2().column("COLUMN_ID", SQL_INTEGER, 10, 0, false);
    scripted_db2().column("COLUMN_NAME", SQL_VARCHAR, 32, 0, false);
    scripted_db2().row({"5", "DOC"});
    scripted_db2().row({"6", "PLAN"});
    db2test::expect_xml_column_info("5", "DOC", nullptr, "128");
    db2test::expect_xml_column_info("6", "PLAN", nullptr, "128");
  }
};

// The document ids of one row, read before the row goes: one per XML column, -1 for a
// NULL and for a row that is not there; a table without XML columns reads nothing.
TEST_F(Db2XmlRowDocs, ARowsDocumentIdsAreReadOnePerColumn) {
  const struct {
    const char* what;
    int64_t row;
    std::vector<const char*> fetched;  // empty: no such row
    std::vector<int32_t> ids;
  } cases[] = {
      {"a row with one document", 4, {"501", nullptr}, {501, -1}},
      {"no such row", 9, {}, {-1, -1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    reg_.object_flags = DB_REG_ROWID_COLUMN | DB_REG_XML;
    expect_catalogue();
    expect_primary("SELECT DOC, PLAN FROM GIS.PARCELS WHERE OBJECTID = ?");
    scripted_db2().binds({std::to_string(c.row)});
    scripted_db2().column("DOC", SQL_INTEGER, 10, 0, true);
    scripted_db2().column("PLAN", SQL_INTEGER, 10, 0, true);
    if (!c.fetched.empty()) scripted_db2().row(c.fetched);
    std::vector<int32_t> ids;
    ASSERT_EQ(vyr::db2::db_xml_fetch_ids(s_, reg_, u"OBJECTID", c.row, &ids), 0);
    EXPECT_EQ(ids, c.ids);
    EXPECT_EQ(scripted_db2().faults(), "");
    next_case();
  }
  reg_.object_flags = DB_REG_ROWID_COLUMN;
  std::vector<int32_t> ids = {7};
  EXPECT_EQ(vyr::db2::db_xml_fetch_ids(s_, reg_, u"OBJECTID", 4, &ids), 0);
  EXPECT_TRUE(ids.empty()) << "no XML columns, no statement";
  EXPECT_EQ(scripted_db2().counts().executes, 0);
}

// A document is shared when two rows of the table and its adds table together refer to
// it; a failed read is the answer, logged, and leaves the statement to be prepared again.
TEST_F(Db2XmlRowDocs, ADocumentIsSharedWhenASecondRowRefersToIt) {
  constexpr const char* kUse =
      "SELECT DOC,0 as VYR_STATE_ID_W FROM GIS.PARCELS WHERE DOC = ? UNION ALL SELECT DOC,VYR_STATE_ID FROM "
      "GIS.A12 WHERE DOC = ?";
  const struct {
    const char* what;
    std::vector<std::vector<const char*>> rows;
    bool fails;
    bool used;
  } cases[] = {
      {"the base row and an adds row", {{"501", "0"}, {"501", "3"}}, false, true},
      {"one row alone", {{"501", "3"}}, false, false},
      {"no row", {}, false, false},
      {"a failed read", {}, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    expect_primary(kUse);
    scripted_db2().binds({"501", "501"});
    scripted_db2().column("DOC", SQL_INTEGER, 10, 0, true);
    scripted_db2().column("VYR_STATE_ID_W", SQL_BIGINT, 19, 0, false);
    for (const auto& r : c.rows) scripted_db2().row(r);
    if (c.fails) scripted_db2().fail("40001", -911, "deadlock");
    vyr::odbc::CliCursor st;
    bool used = true;
    const int rc = vyr::db2::db_is_xml_multiply_used(inst_, s_, u"GIS.PARCELS", u"GIS.A12", u"DOC", 501, true, st,
                                                     &used);
    EXPECT_EQ(rc, c.fails ? QO_DB_IO_ERROR : 0);
    EXPECT_EQ(used, c.used);
    if (c.fails) EXPECT_EQ(inst_->common.xerr.dbms_code, -911);
    EXPECT_EQ(scripted_db2().faults(), "");
    next_case();
  }
}

}  // namespace
