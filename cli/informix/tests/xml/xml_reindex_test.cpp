// A column's index values made again from its documents on Informix: the documents read
// as their bytes through a bound result column (the driver's large-object mode set on the
// select first), each one's values inserted with a long text as a large object of the
// index table, the conflict marks brought up to date, a long document read whole, kept
// tags and tags the index does not define left alone, and a string value over the index
// table's 255 characters stopping the run before its values.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <sql.h>

#include "../ifx_lo_store.h"
#include "../ifx_scripted.h"
#include "vyr/backend/xml.h"
#include "vyr/backend_api.h"
#include "vyr/common/xml_stored_doc.h"
#include "vyr/core/deflate.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace ifx_xml_reindex_test {

constexpr const char* kDocSelect = "SELECT vyr_xml_id, doc_property, xml_doc FROM gis:ann.vyr_xml_doc5";
constexpr const char* kTagInsert =
    "INSERT INTO gis:ann.vyr_xml_idx5 (vyr_xml_id, tag_id, double_tag, string_tag, text_tag) VALUES (?,?,?,?,?)";
constexpr const char* kDocProperty = "UPDATE gis:ann.vyr_xml_doc5 SET doc_property = ? WHERE vyr_xml_id = ?";

std::string compressed_form(const std::string& doc) {
  MUB_ZSTREAM* z = nullptr;
  std::vector<uint8_t> out;
  EXPECT_EQ(db_xml_compress_doc(&z, reinterpret_cast<const uint8_t*>(doc.data()), int32_t(doc.size()), &out), 0);
  MUB_deflate_end(z);
  return std::string(out.begin(), out.end());
}
std::string plain_form(const std::string& doc) { return doc; }

class InformixXmlReindex : public ifxtest::ScriptedEngine {
 protected:
  void SetUp() override {
    ScriptedEngine::SetUp();
    ifxtest::use_lo_store(odbc_, &store_);
    vyr::core::wcopy(reg_.database_name, DB_REGINFO_NAME_LEN, u"gis");
    vyr::core::wcopy(reg_.owner, DB_REGINFO_NAME_LEN, u"ann");
    vyr::core::wcopy(reg_.table_name, DB_REGINFO_TABLE_LEN, u"parcels");
    reg_.registration_id = 12;
    column_.column_id = 5;
    column_.index_id = 7;
    const struct {
      const char16_t* path;
      int32_t type, id;
    } defs[] = {{u"/parcel/area", DB_XML_TAG_NUMBER, 11}, {u"/parcel/name", DB_XML_TAG_STRING, 12},
                {u"/parcel/note", DB_XML_TAG_TEXT, 13}, {u"/parcel/kept", DB_XML_TAG_STRING, 0}};
    for (int i = 0; i < 4; ++i) {
      vyr::core::wcopy(tags_[i].tag_name, DB_XMLINDEX_TAG_NAME_LEN, defs[i].path);
      tags_[i].data_type = defs[i].type;
      tags_[i].tag_id = defs[i].id;
    }
    index_.index_id = 7;
    index_.index_type = DB_XML_INDEX_OWN;
    index_.tag_count = 4;
    index_.tags = tags_;
  }
  void TearDown() override {
    odbc_.model(nullptr);
    ScriptedEngine::TearDown();
  }
  void expect_documents() {
    expect(kDocSelect);
    odbc_.column("vyr_xml_id", SQL_INTEGER, 10, 0, false);
    odbc_.column("doc_property", SQL_INTEGER, 10, 0, true);
    odbc_.column("xml_doc", SQL_LONGVARBINARY, 0, 0, false);
  }
  int run() { return DB_xml_index_values(inst_, &column_, &index_, &reg_); }
  ifxtest::LoStore store_;
  DB_REGINFO reg_{};
  DB_XMLCOLUMN_INFO column_{};
  DB_XMLINDEX_TAG tags_[4]{};
  DB_XMLINDEX_INFO index_{};
};

TEST_F(InformixXmlReindex, AColumnWithoutDocumentsPreparesNoInsert) {
  expect_documents();
  EXPECT_EQ(run(), 0);
  // The select hands its large objects over as their bytes.
  const std::string attrs = odbc_.take_stmt_attrs();
  EXPECT_NE(attrs.find(";2262=1;"), std::string::npos) << attrs;
  EXPECT_EQ(DB_xml_index_values(nullptr, &column_, &index_, &reg_), QO_INVALID_POINTER);
}

TEST_F(InformixXmlReindex, EachDocumentsValuesGoInAndItsMarkIsBroughtUpToDate) {
  struct Case {
    const char* what;
    int32_t flags;
    std::string (*stored)(const std::string&);
  } cases[] = {
      {"compressed", DB_XML_DOC_TABLE, compressed_form},
      {"plain", DB_XML_DOC_TABLE | DB_XML_UNCOMPRESSED, plain_form},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    column_.xflags = c.flags;
    store_.objects.clear();
    store_.made = 0;
    expect_documents();
    // 21 fits and is unmarked; 22 was marked and fits now; 23 conflicts (text on the
    // number tag) and is marked; 24 conflicts and was marked already. A kept tag and a
    // tag the index does not define add no row.
    odbc_.row_bytes({"21", "", c.stored("<parcel><area>4.5</area><name>North</name><kept>k</kept></parcel>")},
                    {false, true, false});
    odbc_.row_bytes({"22", "1", c.stored("<parcel><note>old mill</note><other>x</other></parcel>")});
    odbc_.row_bytes({"23", "0", c.stored("<parcel><area>wide</area><name>South</name></parcel>")});
    odbc_.row_bytes({"24", "1", c.stored("<parcel><area>x</area></parcel>")});
    expect(kTagInsert);  // prepared once, executed a value each
    odbc_.binds({"21", "11", "4.5", "<null>", "<null>"});
    odbc_.binds({"21", "12", "<null>", "North", "<null>"});
    odbc_.binds({"22", "13", "<null>", "<null>", "lo1"});
    odbc_.binds({"23", "12", "<null>", "South", "<null>"});
    expect(kDocProperty);
    odbc_.binds({"0", "22"});
    expect(kDocProperty);
    odbc_.binds({"1", "23"});
    ASSERT_EQ(run(), 0) << vyr::core::narrow(inst_->common.xerr.message);
    EXPECT_EQ(odbc_.faults(), "");
    // The long text went in as an object of the index table's text_tag, closed after.
    EXPECT_EQ(store_.objects["lo1"], "old mill");
    EXPECT_TRUE(store_.open.empty());
    EXPECT_NE(store_.calls[1].find("[gis:ann.vyr_xml_idx5.text_tag]"), std::string::npos) << store_.calls[1];
  }
}

TEST_F(InformixXmlReindex, ADocumentLongerThanTheBoundPieceIsReadWhole) {
  column_.xflags = DB_XML_DOC_TABLE | DB_XML_UNCOMPRESSED;
  const std::string name(200, 'n');
  std::string doc = "<parcel><name>" + name + "</name><note>";
  doc += std::string(20000, 'w') + "</note><area>7</area></parcel>";
  expect_documents();
  odbc_.row_bytes({"31", "", doc}, {false, true, false});
  expect(kTagInsert);
  odbc_.binds({"31", "12", "<null>", name, "<null>"});
  odbc_.binds({"31", "13", "<null>", "<null>", "lo1"});
  odbc_.binds({"31", "11", "7", "<null>", "<null>"});
  ASSERT_EQ(run(), 0) << vyr::core::narrow(inst_->common.xerr.message);
  EXPECT_EQ(store_.objects["lo1"], std::string(20000, 'w'));
}

TEST_F(InformixXmlReindex, AStringValueOverTheIndexTablesWidthStopsTheRunBeforeItsValues) {
  column_.xflags = DB_XML_DOC_TABLE;
  for (const auto& [length, result] : {std::pair{255, 0}, std::pair{256, int(QO_XML_INVALID_TAG_VALUE)}}) {
    SCOPED_TRACE(length);
    const std::string name(size_t(length), 'n');
    expect_documents();
    odbc_.row_bytes({"21", "0", compressed_form("<parcel><area>3</area><name>" + name + "</name></parcel>")});
    expect(kTagInsert);
    if (result == 0) {
      odbc_.binds({"21", "11", "3", "<null>", "<null>"});
      odbc_.binds({"21", "12", "<null>", name, "<null>"});
    }
    EXPECT_EQ(run(), result);
    EXPECT_EQ(odbc_.faults(), "");
  }
}

TEST_F(InformixXmlReindex, AFailedValueInsertEndsTheRunWithTheDbmsError) {
  column_.xflags = DB_XML_DOC_TABLE;
  expect_documents();
  odbc_.row_bytes({"21", "0", compressed_form("<parcel><name>North</name></parcel>")});
  odbc_.row_bytes({"22", "0", compressed_form("<parcel><name>South</name></parcel>")});
  expect(kTagInsert);
  odbc_.binds({"21", "12", "<null>", "North", "<null>"});
  odbc_.fail("23000", -691, "missing key in referenced table");
  EXPECT_NE(run(), 0);
  EXPECT_EQ(inst_->common.xerr.dbms_code, -691);
}

}  // namespace ifx_xml_reindex_test
