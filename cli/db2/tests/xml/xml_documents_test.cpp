// The documents of an engine-storage XML column: re-indexing a column over the scripted
// driver (every stored form read back, the values of the index's tags inserted, the
// conflict marks brought up to date, nothing prepared for a column without documents).
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <sql.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "vyr/backend/xml.h"
#include "vyr/backend_api.h"
#include "vyr/common/xml_stored_doc.h"
#include "vyr/core/deflate.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using db2test::scripted_db2;

constexpr const char* kDocSelect = "SELECT vyr_xml_id, xml_doc, doc_property FROM GIS.VYR_XML_DOC5";
constexpr const char* kIdxInsert =
    "INSERT INTO GIS.VYR_XML_IDX5 (vyr_xml_id, tag_id, double_tag, text_tag, string_tag) VALUES (?,?,?,?,?)";
constexpr const char* kDocProperty = "UPDATE GIS.VYR_XML_DOC5 SET doc_property = ? WHERE vyr_xml_id = ?";

// The index of the cases: a number, a string and a text tag.
struct ParcelIndex {
  ParcelIndex() {
    const struct {
      const char16_t* path;
      int32_t type, id;
    } defs[] = {{u"/parcel/area", 2, 11}, {u"/parcel/name", 3, 12}, {u"/parcel/note", 1, 13}};
    for (int i = 0; i < 3; ++i) {
      vyr::core::wcopy(tags[i].tag_name, DB_XMLINDEX_TAG_NAME_LEN, defs[i].path);
      tags[i].data_type = defs[i].type;
      tags[i].tag_id = defs[i].id;
    }
    info.index_id = 7;
    info.index_type = 2;
    info.tag_count = 3;
    info.tags = tags;
  }
  DB_XMLINDEX_TAG tags[3]{};
  DB_XMLINDEX_INFO info{};
};

std::string plain_form(const std::string& doc) { return doc; }
std::string compressed_form(const std::string& doc) {
  MUB_ZSTREAM* z = nullptr;
  std::vector<uint8_t> out;
  EXPECT_EQ(db_xml_compress_doc(&z, reinterpret_cast<const uint8_t*>(doc.data()), int32_t(doc.size()), &out), 0);
  MUB_deflate_end(z);
  return std::string(out.begin(), out.end());
}

class Db2XmlDocuments : public db2test::Db2OpenTest {
 protected:
  void SetUp() override {
    open_as("GIS", u"gis");
    vyr::core::wcopy(reg_.owner, DB_REGINFO_NAME_LEN, u"GIS");
    vyr::core::wcopy(reg_.table_name, DB_REGINFO_TABLE_LEN, u"PARCELS");
    reg_.registration_id = 12;
    column_.column_id = 5;
    column_.index_id = 7;
  }
  // Every statement of the run is the primary connection's, in the caller's unit of work.
  void expect(const char* sql) {
    scripted_db2().expect(sql);
    scripted_db2().on_connection(primary_);
  }
  void expect_documents() {
    expect(kDocSelect);
    scripted_db2().column("VYR_XML_ID", SQL_INTEGER, 10, 0, false);
    scripted_db2().column("XML_DOC", SQL_LONGVARBINARY, 0, 0, false);
    scripted_db2().column("DOC_PROPERTY", SQL_INTEGER, 10, 0, true);
  }
  DB_REGINFO reg_{};
  DB_XMLCOLUMN_INFO column_{};
  ParcelIndex index_;
};

TEST_F(Db2XmlDocuments, AColumnWithoutDocumentsIsReindexedWithoutAnInsert) {
  expect_documents();
  EXPECT_EQ(DB_xml_index_values(inst_, &column_, &index_.info, &reg_), 0);
  EXPECT_EQ(DB_xml_index_values(nullptr, &column_, &index_.info, &reg_), QO_INVALID_POINTER);
}

TEST_F(Db2XmlDocuments, ReindexingWritesEachDocumentsValuesAndBringsItsMarkUpToDate) {
  // Each storage the column's flags name is read back to the same document.
  struct Case {
    const char* what;
    int32_t flags;
    std::string (*stored)(const std::string&);
  } cases[] = {
      {"compressed", DB_XML_DOC_TABLE, compressed_form},
      {"plain BLOB", DB_XML_DOC_TABLE | DB_XML_UNCOMPRESSED | DB_XML_DOC_BYTEA, plain_form},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    column_.xflags = c.flags;
    expect_documents();
    // 21 fits and is unmarked; 22 was marked and fits now; 23 conflicts (text on the
    // number tag) and is marked; 24 conflicts and was marked already.
    scripted_db2().row_bytes({"21", c.stored("<parcel><area>4.5</area><name>North</name></parcel>"), ""},
                             {false, false, true});
    scripted_db2().row_bytes({"22", c.stored("<parcel><note>old mill</note></parcel>"), "1"});
    scripted_db2().row_bytes({"23", c.stored("<parcel><area>wide</area><name>South</name></parcel>"), "0"});
    scripted_db2().row_bytes({"24", c.stored("<parcel><area>x</area></parcel>"), "1"});
    expect(kIdxInsert);  // prepared once, executed a value each
    scripted_db2().binds({"21", "11", "4.5", "<null>", "<null>"});
    scripted_db2().binds({"21", "12", "<null>", "<null>", "North"});
    scripted_db2().binds({"22", "13", "<null>", "old mill", "<null>"});
    scripted_db2().binds({"23", "12", "<null>", "<null>", "South"});
    expect(kDocProperty);
    scripted_db2().binds({"0", "22"});
    expect(kDocProperty);
    scripted_db2().binds({"1", "23"});
    ASSERT_EQ(DB_xml_index_values(inst_, &column_, &index_.info, &reg_), 0)
        << vyr::core::narrow(inst_->common.xerr.message);
    EXPECT_EQ(scripted_db2().faults(), "");
  }
}

TEST_F(Db2XmlDocuments, AFailedValueInsertEndsTheRunWithTheDbmsError) {
  column_.xflags = DB_XML_DOC_TABLE;
  expect_documents();
  scripted_db2().row_bytes({"21", compressed_form("<parcel><name>North</name></parcel>"), "0"});
  scripted_db2().row_bytes({"22", compressed_form("<parcel><name>South</name></parcel>"), "0"});
  expect(kIdxInsert);
  scripted_db2().binds({"21", "12", "<null>", "<null>", "North"});
  scripted_db2().fail("23503", -530, "SQL0530N foreign key");
  EXPECT_NE(DB_xml_index_values(inst_, &column_, &index_.info, &reg_), 0);
  EXPECT_EQ(inst_->common.xerr.dbms_code, -530);
}

TEST_F(Db2XmlDocuments, AStringValueOverTheLimitStopsTheRunBeforeItsValues) {
  column_.xflags = DB_XML_DOC_TABLE;
  for (const auto& [length, result] : {std::pair{256, 0}, std::pair{257, int(QO_XML_INVALID_TAG_VALUE)}}) {
    SCOPED_TRACE(length);
    const std::string name(size_t(length), 'n');
    expect_documents();
    scripted_db2().row_bytes({"21", compressed_form("<parcel><name>" + name + "</name></parcel>"), "0"});
    expect(kIdxInsert);
    if (result == 0) scripted_db2().binds({"21", "12", "<null>", "<null>", name});
    EXPECT_EQ(DB_xml_index_values(inst_, &column_, &index_.info, &reg_), result);
    EXPECT_EQ(scripted_db2().faults(), "");
  }
}

}  // namespace
