// A document's tag index rows over the scripted client: how values are batched, keys
// drawn ten at a time, rows bound as arrays, a value of the wrong type marking its
// document, a string over 255 characters refused, long texts a row at a time and in
// pieces of 100,000 bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "ora_xml_fixture.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "xml/ora_xml_tag_rows.h"

// A namespace of its own: the folder's tests share a translation unit.
namespace vyr::ora::tag_rows_test {

using namespace testing;

// A parser's value list made by hand.
struct Values {
  std::deque<std::u16string> texts;
  std::deque<DB_XML_TAG_VALUE> nodes;
  DB_XML_TAG_VALUE_LIST list{};
  void add(const std::u16string& path, int32_t cls, const std::u16string& text, double number = 0) {
    texts.push_back(path);
    VYRWCHAR* p = texts.back().data();
    texts.push_back(text);
    nodes.push_back(DB_XML_TAG_VALUE{p, cls, number, texts.back().data(), nullptr, nullptr});
    if (nodes.size() > 1) nodes[nodes.size() - 2].next = &nodes.back();
    list.first = &nodes.front();
    list.count = int32_t(nodes.size());
  }
};

const char* kInsert =
    "INSERT INTO SCOTT.vyr_xml_idx3 ( xml_key_column, VYR_XML_ID, tag_id, double_tag, string_tag, text_tag ) VALUES "
    "(:xml_key_col, :xml_id, :tag_id, :double_val, :varchar_val, :string_val )";
const char* kMark = "UPDATE SCOTT.vyr_xml_doc3 SET doc_property = :doc_prop WHERE VYR_XML_ID = :xml_id";

class OraXmlTagRowsTest : public OraXmlTest {
 protected:
  void SetUp() override {
    OraXmlTest::SetUp();
    static DB_XMLINDEX_TAG tags[4]{};
    const struct {
      const char16_t* path;
      int32_t type, id;
    } defs[] = {{u"/a/n", 2, 40}, {u"/a/s", 3, 41}, {u"/a/t", 1, 42}, {u"/a/kept", 1, 0}};
    for (int i = 0; i < 4; ++i) {
      vyr::core::wcopy(tags[i].tag_name, DB_XMLINDEX_TAG_NAME_LEN, defs[i].path);
      tags[i].data_type = defs[i].type;
      tags[i].tag_id = defs[i].id;
    }
    index.index_id = 4;
    index.tag_count = 4;
    index.tags = tags;
    entry.column_id = 3;
    ASSERT_EQ(db_vya_init(&inst, &insert), 0);
    insert.bind_count = 6;
  }
  void TearDown() override {
    db_vya_free(&insert);
    OraXmlTest::TearDown();
  }
  void keys(std::initializer_list<const char*> values) {
    for (const char* v : values) {
      script.expect("SELECT xml_idx3_id_generator.NEXTVAL FROM dual");
      script.row({v});
    }
  }
  // The insert is prepared first, as a stream prepares it before its rows.
  int32_t run(const Values& v, int32_t* method = nullptr) {
    if (db_vya_prepare_stmt(&insert, vyr::core::widen(kInsert).c_str()) != 0) return -1000;
    return S_insert_indexed_tags(&inst, entry, u"SCOTT", v.list, 5, index, 3, &insert, method);
  }
  static std::string row(int key, int tag, const std::string& number, const std::string& str, int slot,
                         const std::string& text) {
    return join({num(":xml_key_col", key), num(":xml_id", 5), num(":tag_id", tag), ":double_val 4/8=" + number,
                 ":varchar_val 1/512=" + str, ":string_val 8/" + std::to_string(slot) + "=" + text});
  }
  DB_XMLINDEX_INFO index{};
  XMLCOLUMN_CACHE_ENTRY entry{};
  DB_VYA insert{};
};

// Rows per execution by the longest text: 100 without texts, as many as fit 100,000
// bytes, one from 50,000 bytes on, and a row at a time in long-text mode past 65,535.
TEST_F(OraXmlTagRowsTest, BatchesBySizeOfTheirTexts) {
  struct Case {
    const char* what;
    int32_t cls;
    size_t chars;
    OraXmlTagBatch plan;
  } cases[] = {
      {"number", 2, 0, {0, 100, false}},
      {"short string", 3, 10, {22, 100, false}},
      {"text of 1,000", 1, 1000, {2002, 49, false}},
      {"text of 30,000", 1, 30000, {60002, 1, false}},
      {"text of 32,766", 1, 32766, {65534, 1, false}},
      {"text of 32,767", 1, 32767, {65536, 1, true}},
      {"text of 40,000", 1, 40000, {80002, 1, true}},
  };
  for (const Case& c : cases) {
    Values v;
    v.add(u"/a/n", 2, u"", 1);
    v.add(u"/a/x", c.cls, std::u16string(c.chars, u'x'));
    const OraXmlTagBatch b = db_xml_tag_batch(v.list);
    EXPECT_EQ(b.max_bytes, c.plan.max_bytes) << c.what;
    EXPECT_EQ(b.rows, c.plan.rows) << c.what;
    EXPECT_EQ(b.long_text, c.plan.long_text) << c.what;
  }
  EXPECT_EQ(db_xml_tag_batch(Values{}.list).rows, 100);
}

// 25 keys take three values of the generator: v..v+9, w..w+9, x..x+4; a generator that
// cannot be read is -51 with -1 as the first key.
TEST_F(OraXmlTagRowsTest, KeysAreDrawnTenAtATime) {
  keys({"11", "21", "101"});
  int32_t k[25] = {};
  ASSERT_EQ(S_get_xml_idxid_range(&inst, 3, 25, k), 0);
  EXPECT_EQ(k[0], 11);
  EXPECT_EQ(k[9], 20);
  EXPECT_EQ(k[10], 21);
  EXPECT_EQ(k[19], 30);
  EXPECT_EQ(k[20], 101);
  EXPECT_EQ(k[24], 105);
  next();
  script.expect("SELECT xml_idx3_id_generator.NEXTVAL FROM dual");
  script.fail(2289, "ORA-02289: sequence does not exist");
  EXPECT_EQ(S_get_xml_idxid_range(&inst, 3, 5, k), QO_DB_IO_ERROR);
  EXPECT_EQ(k[0], -1);
}

// One array execution of the accepted values, each with its own key; a value of a tag
// the index lacks or keeps without an id uses no key; a value of another type than its
// tag's marks the document and makes the result -332.
TEST_F(OraXmlTagRowsTest, ValuesBecomeRowsOfOneArrayExecution) {
  Values v;
  v.add(u"/a/n", 2, u"", 5.5);
  v.add(u"/a/other", 1, u"skipped");
  v.add(u"/A/S", 3, u"red");
  v.add(u"/a/kept", 1, u"no id");
  v.add(u"/a/t", 1, u"some words");
  v.add(u"/a/n", 3, u"five");
  script.expect(kInsert);
  script.iterations(3);
  script.binds({row(11, 40, "5.5", "<null>", 22, "<null>")});
  script.binds({row(12, 41, "<null>", "red", 22, "<null>")});
  script.binds({row(13, 42, "<null>", "<null>", 22, "some words")});
  keys({"11"});
  script.expect(kMark);
  script.binds({join({num(":doc_prop", 1), num(":xml_id", 5)})});
  int32_t method = -1;
  EXPECT_EQ(run(v, &method), QO_XML_TAG_CONFLICT);
  EXPECT_EQ(method, kXmlTextUpdateNone);
  EXPECT_NE(vyr::core::narrow(inst.common.xerr.message).find("QO_XML_TAG_CONFLICT Error: /a/n"), std::string::npos);
  next();

  // Nothing to index: no key is drawn.
  script.expect(kInsert);
  EXPECT_EQ(run(Values{}), 0);
}

// A string tag's value of 255 characters is indexed; one of 256 is -451 and its batch is
// not written.
TEST_F(OraXmlTagRowsTest, StringValuesUpTo255Characters) {
  Values ok;
  ok.add(u"/a/s", 3, std::u16string(255, u's'));
  script.expect(kInsert);
  script.binds({row(31, 41, "<null>", std::string(255, 's'), 512, "<null>")});
  keys({"31"});
  EXPECT_EQ(run(ok), 0);
  next();

  Values big;
  big.add(u"/a/n", 2, u"", 1);
  big.add(u"/a/s", 3, std::u16string(256, u's'));
  script.expect(kInsert);
  keys({"41"});
  EXPECT_EQ(run(big), QO_XML_INVALID_TAG_VALUE);
}

// Past 65,535 bytes rows go one at a time: a shorter text as one plain text, a text of
// 40,000 characters as one single piece, one of 60,000 as 100,000 and 20,000 bytes (LONG
// texts carry no terminator); after each text sent in pieces the insert is prepared
// again.
TEST_F(OraXmlTagRowsTest, LongTextsGoInPieces) {
  Values v;
  v.add(u"/a/t", 1, std::u16string(60000, u'a'));
  v.add(u"/a/t", 1, std::u16string(20, u'b'));
  v.add(u"/a/t", 1, std::u16string(40000, u'c'));
  script.expect(kInsert);
  script.binds({join({num(":xml_key_col", 51), num(":xml_id", 5), num(":tag_id", 42), ":double_val 4/8=<null>",
                      ":varchar_val 1/512=<null>", ":string_val 8/120000=" + std::string(60000, 'a')})});
  script.pieces({":string_val first 100000=" + std::string(50000, 'a'),
                 ":string_val last 20000=" + std::string(10000, 'a')});
  keys({"51"});
  script.expect(kInsert);
  script.binds({row(52, 42, "<null>", "<null>", 120002, std::string(20, 'b'))});
  script.binds({join({num(":xml_key_col", 53), num(":xml_id", 5), num(":tag_id", 42), ":double_val 4/8=<null>",
                      ":varchar_val 1/512=<null>", ":string_val 8/80000=" + std::string(40000, 'c')})});
  script.pieces({":string_val one 80000=" + std::string(40000, 'c')});
  script.expect(kInsert);
  EXPECT_EQ(run(v), 0) << vyr::core::narrow(inst.common.xerr.message) << log_text();
}

}  // namespace vyr::ora::tag_rows_test
