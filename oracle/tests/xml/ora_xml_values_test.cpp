// Native XMLTYPE values over the scripted client's XML context: client documents loaded
// into DOMs and bound (NULL, malformed), fetched values handed to the client behind
// their header and again on a second read, copies, slots added once a name, and the
// XMLEXISTS conditions with hostile paths refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ora_xml_fixture.h"
#include "vyr/core/xml_doc.h"
#include "vyr/errors.h"
#include "stream/ora_stream.h"
#include "vyr/oci/oci.h"
#include "vyr/reginfo.h"
#include "stream/ora_xml_values.h"

// A namespace of its own: the folder's tests share a translation unit.
namespace vyr::ora::values_test {

using namespace testing;

class OraXmlValuesTest : public OraXmlTest {
 protected:
  void SetUp() override {
    OraXmlTest::SetUp();
    stream.common.instance = &inst;
    ASSERT_EQ(db_xml_stream_values_init(&inst, &r), 0);
    ASSERT_EQ(script.xml_contexts_live(), 1);
  }
  void TearDown() override {
    db_xml_stream_values_free(r);
    delete r;
    EXPECT_EQ(script.xml_contexts_live(), 0);
    EXPECT_EQ(script.xml_documents_live(), 0);
    OraXmlTest::TearDown();
  }
  static OraXmlDocValue doc(const std::string& s) {
    return OraXmlDocValue{0, int32_t(s.size()), reinterpret_cast<const uint8_t*>(s.data())};
  }
  static std::string plain(const OraXmlDocValue& v) {
    int32_t length = 0;
    bool uncompressed = false;
    EXPECT_TRUE(vyr::core::xml_doc_header_read(v.data, v.length + vyr::core::kXmlDocHeaderSize, &length, &uncompressed));
    EXPECT_TRUE(uncompressed);
    EXPECT_EQ(length, v.length);
    return std::string(reinterpret_cast<const char*>(v.data) + vyr::core::kXmlDocHeaderSize, size_t(v.length));
  }
  DB_STREAM stream{};
  OraXmlStreamValues* r = nullptr;
};

// A column's bind slot comes once a name; a NULL document binds NULL, a malformed one
// -1, a document a DOM holding its text.
TEST_F(OraXmlValuesTest, ClientDocumentsBoundAsDoms) {
  ASSERT_EQ(db_xml_add_stream_column(r, 3, u"DOC"), 0);
  ASSERT_EQ(db_xml_add_stream_column(r, 3, u"doc"), 0);
  EXPECT_EQ(r->binds.size(), 1u);
  EXPECT_EQ(r->names, std::vector<std::u16string>{u"DOC"});
  EXPECT_EQ(r->column_map.size(), 3u);

  EXPECT_EQ(db_xml_bind_xmltype(&stream, r, nullptr, 0), 0);
  EXPECT_EQ(r->binds[0].indicator, -1);
  const std::string memo = "<memo kind=\"n\">Gr\xC3\xBCn</memo>";
  const OraXmlDocValue good = doc(memo);
  ASSERT_EQ(db_xml_bind_xmltype(&stream, r, &good, 0), 0);
  EXPECT_EQ(r->binds[0].indicator, 0);
  EXPECT_EQ(script.object_value(r->binds[0].document), "SYS.XMLTYPE(" + memo + ")");
  const std::string unclosed = "<memo>";
  const OraXmlDocValue bad = doc(unclosed);
  EXPECT_EQ(db_xml_bind_xmltype(&stream, r, &bad, 0), QO_FAILURE);
  EXPECT_EQ(r->binds[0].indicator, -1);
  EXPECT_EQ(db_xml_bind_xmltype(&stream, r, &good, 1), QO_NOT_XML_COLUMN);
  xmldocnode* d = nullptr;
  EXPECT_EQ(XmlLoadDom(&stream, r, bad, &d), QO_FAILURE);
  EXPECT_NE(log_text().find("XmlLoadDom(): fail to load DOM"), std::string::npos);
}

// A fetched value goes out behind its header with the plain bit; reading the row again
// gives it again; a NULL row has no data; a copy is a new DOM of the same text.
TEST_F(OraXmlValuesTest, FetchedValuesAndASecondRead) {
  ASSERT_EQ(db_xml_add_xmltype_slot(r, 2, 1), 0);
  ASSERT_EQ(db_xml_add_xmltype_slot(r, 2, 1), 0);
  ASSERT_EQ(r->fetches.size(), 1u);
  const std::string memo = "<memo>Caf\xC3\xA9</memo>";
  xmldocnode* loaded = nullptr;
  ASSERT_EQ(XmlLoadDom(&stream, r, doc(memo), &loaded), 0);
  r->fetches[0].documents[0] = loaded;
  r->fetches[0].indicators[1] = -1;
  OraXmlDocValue v;
  ASSERT_EQ(db_xml_fetch_xmltype(&stream, r, 0, 0, &v), 0);
  EXPECT_EQ(v.doc_id, 0);
  EXPECT_EQ(plain(v), memo);
  EXPECT_EQ(script.xml_documents_live(), 0) << "saving frees the document";
  ASSERT_EQ(db_xml_fetch_xmltype(&stream, r, 0, 0, &v), 0);
  EXPECT_EQ(plain(v), memo);
  ASSERT_EQ(db_xml_fetch_xmltype(&stream, r, 0, 1, &v), 0);
  EXPECT_EQ(v.data, nullptr);
  EXPECT_EQ(v.length, -1);
  EXPECT_EQ(db_xml_fetch_xmltype(&stream, r, 1, 0, &v), QO_NOT_XML_COLUMN);

  xmldocnode* copy = nullptr;
  ASSERT_EQ(db_xml_copy_xmltype(&stream, r, 0, 0, &copy), 0);
  EXPECT_EQ(script.object_value(copy), "SYS.XMLTYPE(" + memo + ")");
  std::string text;
  ASSERT_EQ(XmlSaveDom(&stream, r, copy, &text), 0);
  EXPECT_EQ(text, memo);
}

// Two predicates, joined by AND and behind an existing where text with AND; quotes in a
// path are doubled inside its literal; a path not starting with "/", one holding a NUL
// and a column that is no identifier are refused, the text left as it was.
TEST_F(OraXmlValuesTest, XmlexistsConditions) {
  std::u16string where;
  ASSERT_EQ(db_xml_add_xmlexists_predicates({{u"doc", u"/memo[@kind='n']"}, {u"NOTES", u"//n"}}, &where), 0);
  EXPECT_EQ(where,
            u" XMLEXISTS('$XPATHCOL/memo[@kind=''n'']' PASSING DOC AS \"XPATHCOL\")  AND XMLEXISTS('$XPATHCOL//n' "
            u"PASSING NOTES AS \"XPATHCOL\") ");
  const std::string sql = "SELECT objectid FROM memos WHERE" + vyr::core::narrow(where);
  std::string why;
  EXPECT_TRUE(oracle_grammar_accepts(sql + "\n", &why)) << why;

  std::u16string more = u"objectid > 1";
  ASSERT_EQ(db_xml_add_xmlexists_predicates({{u"doc", u"/memo"}}, &more), 0);
  EXPECT_EQ(more, u"objectid > 1 AND XMLEXISTS('$XPATHCOL/memo' PASSING DOC AS \"XPATHCOL\") ");

  for (const OraXmlExists& hostile : std::vector<OraXmlExists>{{u"doc", u"memo"},
                                                                {u"doc", u"') OR 1=1 --"},
                                                                {u"doc", std::u16string(u"/m\0x", 4)},
                                                                {u"doc) OR (1=1", u"/memo"},
                                                                {u"doc", u""}}) {
    std::u16string kept = u"objectid > 1";
    EXPECT_EQ(db_xml_add_xmlexists_predicates({hostile}, &kept), QO_INVALID_PARAM_VALUE)
        << vyr::core::narrow(hostile.xpath);
    EXPECT_EQ(kept, u"objectid > 1");
  }
}

// An XML column is held as XMLTYPE when it is described as an object, or when the
// table's registration says its XML columns are native; a registration without an id
// says nothing, and no other column type counts.
TEST(OraNativeXmlColumn, ByTheDescribedTypeOrTheRegistration) {
  DB_REGINFO native{};
  native.registration_id = 4;
  native.object_flags = DB_REG_NATIVE_XML;
  DB_REGINFO plain = native;
  plain.object_flags = 0;
  DB_REGINFO unsaved = native;
  unsaved.registration_id = 0;
  struct Case {
    const char* what;
    const DB_REGINFO* registration;
    int32_t type;
    uint16_t dbms_type;
    bool want;
  } cases[] = {
      {"described as an object", nullptr, DB_CT_XML, SQLT_NTY, true},
      {"described as a number", nullptr, DB_CT_XML, SQLT_INT, false},
      {"a native registration", &native, DB_CT_XML, 0, true},
      {"a registration without native XML", &plain, DB_CT_XML, 0, false},
      {"a registration without an id", &unsaved, DB_CT_XML, 0, false},
      {"not an XML column", &native, DB_CT_CLOB, SQLT_NTY, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DB_COLUMN_DEF column{};
    column.type = c.type;
    EXPECT_EQ(db_column_is_native_xml(c.registration, column, c.dbms_type), c.want);
  }
}

}  // namespace vyr::ora::values_test
