/*
 * Feeds small documents to the XML parser and the document writer and compares what comes back
 * with literal expectations. A Parse object runs one parse in its constructor and keeps the return
 * code, value lists, full text, encoding and extended error until its destructor frees them, so a
 * test reads results while the object is in scope. list_of turns the linked value list into a
 * vector that gtest can compare, and index_of builds the tag table that makes a parse select and
 * type values by path. The writer tests take the other direction: build or load a document,
 * serialise it and look at the bytes. Tests that need a file on disk make a temporary one and
 * unlink it themselves.
 */
#include "fake_services.h"
#include <vyr/common/xml_error.h>
#include <vyr/common/xml_parse.h>
#include <vyr/common/xml_write.h>

#include <gtest/gtest.h>
#include <vyr/errors.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>


namespace {

using vyr::core::narrow;

// A copy of one list node that no longer depends on the parser's memory. The classes these tests
// meet are 1 for general text, 2 for a number, 3 for a single word and 5 for binary data. The
// defaulted comparison is exact on the double too, so expected numbers have to be ones the parser
// converts to the same bits.
struct Value {
  std::string path;
  int32_t cls;
  double number;
  std::string text;
  bool operator==(const Value&) const = default;
};

// Copies the list in document order so that it can be compared as a whole.
std::vector<Value> list_of(const DB_XML_TAG_VALUE_LIST& l) {
  std::vector<Value> out;
  int32_t i = 0;
  // The walk ends at the null link or at the count, whichever comes first. A chain longer than its
  // count is therefore cut off, which is why some tests check the count as well.
  for (const DB_XML_TAG_VALUE* n = l.first; n && i < l.count; n = n->next, ++i)
    out.push_back({narrow(n->tag_path), n->value_class, n->number, narrow(n->text)});
  return out;
}

// One parse with its outputs; frees everything it was given.
struct Parse {
  // The members are initialised before the constructor body runs, so the parse starts with empty
  // lists, a null text and a clear extended error. The object owns raw pointers and has no copy
  // handling of its own: keep it a local, since a copy would free the same memory twice.
  DB_INSTANCE inst{};
  DB_XML_TAG_VALUE_LIST values{};
  DB_XML_TAG_VALUE_LIST conflicts{};
  VYRWCHAR* text = nullptr;
  int32_t capacity = 0;
  // Starts as "x" so that a parse that writes an empty name can be told from one that leaves the
  // buffer alone.
  char encoding[DB_XML_ENCODING_LEN] = "x";
  int32_t rc = 0;

  Parse(const std::string& doc, const DB_XMLINDEX_INFO* index = nullptr, bool with_conflicts = false,
        int32_t case_sensitive = 1) {
    // Passing no conflict list changes the outcome and not just the output: a value that does not
    // fit its number tag then fails the parse instead of being collected.
    rc = DB_xml_parse_doc(&inst, doc.data(), doc.size(), index, case_sensitive, &values,
                          with_conflicts ? &conflicts : nullptr, &text, &capacity, encoding);
  }
  // Runs after failed parses too. The lists are then null with a count of zero, and free does
  // nothing for a null text.
  ~Parse() {
    DB_xml_free_tag_values(values.first, values.count);
    DB_xml_free_tag_values(conflicts.first, conflicts.count);
    std::free(text);
  }
  std::string full_text() const { return narrow(text); }
};

// Builds an index definition whose tags array belongs to the caller, who releases it with free.
// The names must fit into tag_name, as nothing here checks their length.
DB_XMLINDEX_INFO index_of(std::vector<std::pair<std::u16string, int32_t>> tags, int32_t type = 2) {
  DB_XMLINDEX_INFO info{};
  info.index_type = type;
  info.tag_count = static_cast<int32_t>(tags.size());
  // The extra entry keeps the request above zero bytes for an empty tag list. The zeroed memory
  // also ends the names, because the copy below writes no terminator, and leaves is_excluded at 0.
  info.tags = static_cast<DB_XMLINDEX_TAG*>(std::calloc(tags.size() + 1, sizeof(DB_XMLINDEX_TAG)));
  for (size_t i = 0; i < tags.size(); ++i) {
    tags[i].first.copy(info.tags[i].tag_name, tags[i].first.size());
    info.tags[i].data_type = tags[i].second;
  }
  return info;
}

// A "billion laughs" document: ten levels of entities, each ten of the one below.
std::string billion_laughs() {
  // Entity a holds 10 characters and each later letter multiplies that by ten: b gives 100, c
  // gives 1000, and j would give 10 to the power of 10 characters from a document of a few hundred
  // bytes.
  std::string bomb = "<!DOCTYPE d [<!ENTITY a \"aaaaaaaaaa\">";
  char prev = 'a';
  for (char c = 'b'; c <= 'j'; ++c) {
    bomb += std::string("<!ENTITY ") + c + " \"";
    for (int i = 0; i < 10; ++i) bomb += std::string("&") + prev + ";";
    bomb += "\">";
    prev = c;
  }
  return bomb + "]><d>&j;</d>";
}

// Of the eleven elements nine give a value: the empty e and the blank-only g give none. One
// trailing blank is enough to turn "42 " into text, and "nan" and "1e999" stay words although C
// number conversion would accept the first and overflow on the second.
TEST(XmlParse, ValuesAreClassifiedByTheirText) {
  Parse p("<doc><a>42</a><b>hello</b><c>hello world</c><d>12 apples</d><e></e><f>42 </f>"
          "<g>  </g><h>0</h><i>-1.5e3</i><j>nan</j><k>1e999</k></doc>");
  ASSERT_EQ(p.rc, 0);
  std::vector<Value> want = {
      {"/doc/a", 2, 42, ""},          {"/doc/b", 3, 0, "hello"},    {"/doc/c", 1, 0, "hello world"},
      {"/doc/d", 1, 0, "12 apples"},  {"/doc/f", 1, 0, "42 "},      {"/doc/h", 2, 0, ""},
      {"/doc/i", 2, -1500, ""},       {"/doc/j", 3, 0, "nan"},      {"/doc/k", 3, 0, "1e999"},
  };
  EXPECT_EQ(list_of(p.values), want);  // number texts are dropped at the end of the parse
  EXPECT_EQ(p.values.count, 9);
}

// The class belongs to the path, not to the single value. When "abc" follows 5 under /doc/v, the
// earlier number is changed as well and both end as class 1, while /doc/w, which saw only numbers,
// keeps class 2.
TEST(XmlParse, MixedClassesOfOnePathBecomeText) {
  Parse p("<doc><v>5</v><v>abc</v><w>1</w><w>2</w></doc>");
  ASSERT_EQ(p.rc, 0);
  auto v = list_of(p.values);
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(v[0].cls, 1);
  EXPECT_EQ(v[1].cls, 1);
  EXPECT_EQ(v[2].cls, 2);
  EXPECT_EQ(v[3].cls, 2);
}

// The attribute comes before the text of its own element, and its path ends in /@id. The Data
// element is class 5 whatever its text looks like.
TEST(XmlParse, AttributesBinaryDataAndFullText) {
  Parse p("<metadata><item id=\"7\">a</item><Binary><Thumbnail><Data>QUJD</Data></Thumbnail></Binary>"
          "<x>b</x></metadata>");
  ASSERT_EQ(p.rc, 0);
  std::vector<Value> want = {{"/metadata/item/@id", 2, 7, ""},
                             {"/metadata/item", 3, 0, "a"},
                             {"/metadata/Binary/Thumbnail/Data", 5, 0, "QUJD"},
                             {"/metadata/x", 3, 0, "b"}};
  EXPECT_EQ(list_of(p.values), want);
  // Each value is preceded by the separator, the first one included, which is why the text begins
  // with it.
  EXPECT_EQ(p.full_text(), " ; 7 ; a ; b");  // binary data never enters the full text
  EXPECT_GE(p.capacity, 40000);
}

// With an index the tag's data type decides the class instead of the text: 42 under a type 3 tag
// stays a string and keeps its text, and a single word under a type 1 tag is class 1. The path
// /doc/other is not listed, so it gives no value.
TEST(XmlParse, IndexTagsSelectAndTypeTheValues) {
  DB_XMLINDEX_INFO idx = index_of({{u"/doc/n", 2}, {u"/doc/s", 3}, {u"/doc/t", 1}, {u"/doc/x", 3}});
  // An excluded tag matches its path but drops the value, so "skip" must be missing from the list.
  idx.tags[3].is_excluded = 1;
  Parse p("<doc><n>12</n><s>42</s><t>word</t><x>skip</x><other>1</other></doc>", &idx);
  ASSERT_EQ(p.rc, 0);
  std::vector<Value> want = {{"/doc/n", 2, 12, ""}, {"/doc/s", 3, 0, "42"}, {"/doc/t", 1, 0, "word"}};
  EXPECT_EQ(list_of(p.values), want);

  // Paths compare ignoring case unless the case flag is set.
  Parse loose("<DOC><N>3</N></DOC>", &idx, false, 0);
  EXPECT_EQ(list_of(loose.values).size(), 1u);
  Parse exact("<DOC><N>3</N></DOC>", &idx, false, 1);
  EXPECT_EQ(exact.values.count, 0);
  // The Parse objects are destroyed after this line. Their destructors touch only the value lists
  // and the text, not the index.
  std::free(idx.tags);
}

TEST(XmlParse, NumberTagMeetingTextIsATagConflict) {
  DB_XMLINDEX_INFO idx = index_of({{u"/doc/n", 2}});
  {
    // With a conflict list the parse goes on: 1 is kept as a value, and "abc" is set aside under
    // the class its own text has.
    Parse p("<doc><n>1</n><n>abc</n></doc>", &idx, true);
    ASSERT_EQ(p.rc, 0);
    EXPECT_EQ(list_of(p.values), (std::vector<Value>{{"/doc/n", 2, 1, ""}}));
    EXPECT_EQ(list_of(p.conflicts), (std::vector<Value>{{"/doc/n", 3, 0, "abc"}}));
    EXPECT_EQ(p.conflicts.count, 1);
  }
  {
    // The same document without a conflict list fails as a whole. The general code is the return
    // value and the extended error's code, and dbms_code tells the conflict apart from a syntax
    // error, which reports -1 there.
    Parse p("<doc><n>1</n><n>abc</n></doc>", &idx, false);
    EXPECT_EQ(p.rc, QO_XML_PARSE_ERROR);
    EXPECT_EQ(p.inst.common.xerr.code, QO_XML_PARSE_ERROR);
    EXPECT_EQ(p.inst.common.xerr.dbms_code, QO_XML_TAG_CONFLICT);
    EXPECT_EQ(narrow(p.inst.common.xerr.message), "DB_xml_parse_doc: A syntax error was found in the XML document");
    EXPECT_NE(narrow(p.inst.common.xerr.text).find("/doc/n"), std::string::npos);
    EXPECT_EQ(p.values.first, nullptr);  // already freed
  }
  // Index type 4 passes such a tag over.
  idx.index_type = 4;
  Parse p4("<doc><n>abc</n></doc>", &idx, false);
  EXPECT_EQ(p4.rc, 0);
  EXPECT_EQ(p4.values.count, 0);
  std::free(idx.tags);
}

// The wrong end tag is met while b is open, so the reported tag is /doc/b. The value of a was read
// before the error, yet the caller gets an empty list and has nothing to free.
TEST(XmlParse, MalformedDocumentReportsWhereAndWhich) {
  Parse p("<doc><a>1</a><b>oops</c></doc>");
  EXPECT_EQ(p.rc, QO_XML_PARSE_ERROR);
  EXPECT_EQ(p.inst.common.xerr.dbms_code, -1);
  std::string t = narrow(p.inst.common.xerr.text);
  EXPECT_NE(t.find(", line 1, char "), std::string::npos) << t;
  EXPECT_NE(t.find(", tag: /doc/b"), std::string::npos) << t;
  EXPECT_EQ(p.values.first, nullptr);
  EXPECT_EQ(p.values.count, 0);
}

TEST(XmlParse, ExternalEntitiesAreNeverFetched) {
  // mkstemp replaces the X characters in place, so this has to be a writable array.
  char path[] = "/tmp/vyr_xxe_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "TOPSECRET", 9), 9);
  close(fd);
  std::string file = std::string("file://") + path;
  // Three ways to name an outside file: a general entity used in content, a parameter entity used
  // inside the DTD, and an external DTD subset.
  const std::string docs[] = {
      "<!DOCTYPE d [<!ENTITY x SYSTEM \"" + file + "\">]><d><v>&x;</v><w>ok</w></d>",
      "<!DOCTYPE d [<!ENTITY % p SYSTEM \"" + file + "\"> %p;]><d><w>ok</w></d>",
      "<!DOCTYPE d SYSTEM \"" + file + "\"><d><w>ok</w></d>",
  };
  for (const auto& doc : docs) {
    // The return code is left open on purpose of the check: a refused document and one parsed
    // without the entity both pass, as long as the file's text shows up in no value, in the full
    // text or in the error text.
    Parse p(doc);
    for (const auto& v : list_of(p.values)) EXPECT_EQ(v.text.find("SECRET"), std::string::npos) << doc;
    EXPECT_EQ(p.full_text().find("SECRET"), std::string::npos) << doc;
    EXPECT_EQ(narrow(p.inst.common.xerr.text).find("SECRET"), std::string::npos);
  }
  unlink(path);

  // Nested expansion is bounded: a "billion laughs" document fails instead of growing.
  const std::string bomb = billion_laughs();
  Parse b(bomb);
  EXPECT_EQ(b.rc, QO_XML_PARSE_ERROR);
}

// Entity references below the limit expand in full, one after another and nested (the
// parser reuses the memory of a finished reference for the next).
TEST(XmlParse, NestedInternalEntitiesExpandInFull) {
  // Here b is ten times "ab" and c ten times b, so v expands to 200 characters, and w to 20
  // characters, a dash and one more "ab".
  Parse p("<!DOCTYPE d [<!ENTITY a \"ab\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
          "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]><d><v>&c;</v><w>&b;-&a;</w></d>");
  ASSERT_EQ(p.rc, 0);
  std::string ab100;
  for (int i = 0; i < 100; ++i) ab100 += "ab";
  // Each expanded piece is a value of its own.
  std::string v, w;
  // The number of pieces is up to the parser, so they are joined per path before the comparison.
  for (const Value& x : list_of(p.values)) (x.path == "/d/v" ? v : w) += x.text;
  EXPECT_EQ(v, ab100);
  EXPECT_EQ(w, ab100.substr(0, 20) + "-ab");
}

// The byte E9 is e with an acute accent in ISO-8859-1 and would be malformed as UTF-8. Finding the
// code unit 0xe9 at index 3 shows that the declared encoding was used to convert the text.
TEST(XmlParse, DeclaredEncodingIsReported) {
  Parse p("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><d><v>caf\xe9</v></d>");
  ASSERT_EQ(p.rc, 0);
  EXPECT_STREQ(p.encoding, "ISO-8859-1");
  EXPECT_EQ(p.values.first->text[3], 0xe9);
  Parse none("<d/>");
  EXPECT_STREQ(none.encoding, "");
}

// Sixty levels are opened and closed again below r. The path has to shrink by as much as it grew,
// even for levels too deep to be recorded, or the value after them would not be found at /r/after.
// How the deep "x" itself is reported is not checked.
TEST(XmlParse, TooDeepElementsKeepTheirAncestorsPath) {
  std::string doc = "<r>";
  for (int i = 0; i < 60; ++i) doc += "<level_" + std::to_string(i) + ">";
  doc += "x";
  for (int i = 59; i >= 0; --i) doc += "</level_" + std::to_string(i) + ">";
  doc += "<after>1</after></r>";
  Parse p(doc);
  ASSERT_EQ(p.rc, 0);
  auto v = list_of(p.values);
  ASSERT_FALSE(v.empty());
  EXPECT_EQ(v.back().path, "/r/after");
}

// The case flag of 0 lets /doc/A meet the existing /doc/a instead of adding a tag, and the two b
// values give one tag between them.
TEST(XmlParse, CopyTagsIntoAnIndexDefinition) {
  DB_XMLINDEX_INFO idx = index_of({{u"/doc/a", 2}});
  Parse p("<doc><A>some words</A><b>word</b><c>5</c><b>other</b></doc>");
  ASSERT_EQ(p.rc, 0);
  ASSERT_EQ(DB_xml_copy_xmlindexinfo_from_tags(&idx, 0, &p.values), 0);
  // index_of made room for two entries and three come back, so the array has to be read and freed
  // through idx, not through a pointer saved before the call.
  ASSERT_EQ(idx.tag_count, 3);
  EXPECT_EQ(narrow(idx.tags[0].tag_name), "/doc/a");
  EXPECT_EQ(idx.tags[0].data_type, 1);  // a text value widens a number tag
  EXPECT_EQ(narrow(idx.tags[1].tag_name), "/doc/b");
  EXPECT_EQ(idx.tags[1].data_type, 3);
  EXPECT_EQ(narrow(idx.tags[2].tag_name), "/doc/c");
  EXPECT_EQ(idx.tags[2].data_type, 2);
  std::free(idx.tags);

  DB_XMLINDEX_INFO empty{};
  DB_XML_TAG_VALUE_LIST none{};
  EXPECT_EQ(DB_xml_copy_xmlindexinfo_from_tags(&empty, 1, &none), 0);
  EXPECT_EQ(empty.tag_count, 0);
  std::free(empty.tags);
}

// Each thread parses twenty documents, with numbers from t * 100 up, so no two documents share a
// number and a value that strayed between threads would be noticed.
TEST(XmlParse, ConnectionThreadsParseAtTheSameTime) {
  // Xerces starts once, whichever thread comes first.
  std::vector<std::thread> threads;
  // Each thread counts in its own element and the main thread reads them only after the joins, so
  // no lock is needed. The elements are int because neighbouring bools in a vector share bytes.
  std::vector<int> ok(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t, &ok] {
      for (int i = 0; i < 20; ++i) {
        Parse p("<doc><n>" + std::to_string(t * 100 + i) + "</n></doc>");
        if (p.rc == 0 && p.values.count == 1 && p.values.first->number == t * 100 + i) ++ok[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(ok[t], 20) << t;
}

// An element takes the short form and may use an exponent, while an attribute shows a decimal
// point and full digits: 1.0 is "1" against "1.0", and 1e20 is "1E+20" against 21 digits and ".0".
TEST(XmlWrite, NumbersAreWrittenInTheCForm) {
  struct Case {
    double v;
    const char* element;
    const char* attribute;
  } cases[] = {
      {1.0, "1", "1.0"},       {0.1, "0.1", "0.1"},  {2.5, "2.5", "2.5"},
      {12.5, "12.5", "12.5"},  {3, "3", "3.0"},      {0.25, "0.25", "0.25"},
      {1e20, "1E+20", "100000000000000000000.0"}, {-0.0625, "-0.0625", "-0.0625"},
  };
  // setlocale changes nothing if the locale is not installed, so the test then passes without
  // having tried the comma. The setting is process-wide, hence the return to "C" at the end.
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");  // a decimal comma where the locale exists
  for (const auto& c : cases) {
    // The largest double has 309 digits before the point, so the buffer also has room for long
    // attribute forms.
    char buf[400];
    db_xml_format_double(c.v, buf, sizeof buf);
    EXPECT_STREQ(buf, c.element) << c.v;
    db_xml_format_double_attr(c.v, buf, sizeof buf);
    EXPECT_STREQ(buf, c.attribute) << c.v;
  }
  std::setlocale(LC_NUMERIC, "C");
}

TEST(XmlWrite, DocumentSerialisesAndTheTargetIsReused) {
  ASSERT_TRUE(XercesLib::initialize());
  // A repeated start must succeed as well, since callers cannot know who came first.
  ASSERT_TRUE(XercesLib::initialize());
  XmlDocWriter w;
  w.create();
  auto* root = w.addElement(nullptr, "Raster");
  double v[4] = {1.0, 0.1, 2.5, 9.0};
  w.addDoublesElement(root, "Origin", v, 4);
  w.addIntElement(root, "Bands", 3);
  w.addBoolElement(root, "Tiled", true);
  auto* e = w.addTextElement(root, "Name", "caf\xc3\xa9");
  w.setDoubleAttribute(e, "scale", 12.5);
  w.setIntAttribute(e, "id", -4);
  w.setEncoding("UTF-8");
  w.setOption("no-such-option", true);  // silently ignored
  const unsigned char* buf = nullptr;
  size_t len = 0;
  w.serialize(&buf, &len);
  // The bytes are copied before the writer is used again, and buf is not freed here.
  std::string first(reinterpret_cast<const char*>(buf), len);
  EXPECT_NE(first.find("<Origin>1 0.1 2.5</Origin>"), std::string::npos) << first;
  EXPECT_NE(first.find("<Bands>3</Bands>"), std::string::npos);
  EXPECT_NE(first.find("<Tiled>true</Tiled>"), std::string::npos);
  EXPECT_NE(first.find("scale=\"12.5\""), std::string::npos);
  EXPECT_NE(first.find("id=\"-4\""), std::string::npos);
  EXPECT_NE(first.find("caf\xc3\xa9"), std::string::npos);

  // Creating again on the same writer has to drop the old tree: no Raster may be left in the
  // second output. A null parent makes the new element the root.
  w.create();
  w.addTextElement(nullptr, "Other", "x");
  w.serialize(&buf, &len);
  std::string second(reinterpret_cast<const char*>(buf), len);
  EXPECT_EQ(second.find("Raster"), std::string::npos);
  EXPECT_NE(second.find("<Other>x</Other>"), std::string::npos);

  // A name of 9000 characters is refused with an exception instead of being cut short.
  std::string too_long(9000, 'n');
  EXPECT_THROW(w.addElement(nullptr, too_long.c_str()), VyrXMLError);
  w.free();
}

// A stored document loaded to edit: children found by name in order, text read, an
// element moved and one removed, written back with its attributes and the rest as they
// were; text that is no document, and a DTD's entities, refused.
TEST(XmlWrite, StoredDocumentLoadsEditsAndSerialisesAgain) {
  ASSERT_TRUE(XercesLib::initialize());
  const std::string stored =
      "<?xml version=\"1.0\"?><m xmlns=\"urn:x\"><a n=\"1\">one</a><b/><a n=\"2\">t&amp;wo</a></m>";
  XmlDocWriter w;
  w.load(stored.data(), stored.size());
  auto* root = w.root();
  ASSERT_NE(root, nullptr);
  auto* first = w.childElement(root, "a");
  // The third argument is the element to continue after, so the search has to be done before first
  // is removed below.
  auto* second = w.childElement(root, "a", first);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(w.childElement(root, "a", second), nullptr);
  EXPECT_EQ(w.childElement(root, "c"), nullptr);
  EXPECT_EQ(w.elementText(second), "t&wo");
  EXPECT_EQ(w.elementText(nullptr), "");
  // The new c is added as the last child and then moved in front of b, which gives c, b, a once
  // the first a is gone.
  w.moveBefore(w.addIntElement(root, "c", 3), w.childElement(root, "b"));
  w.removeElement(first);
  // Without the declaration the output can be compared as one exact string.
  w.setOption("xml-declaration", false);
  const unsigned char* buf = nullptr;
  size_t len = 0;
  w.serialize(&buf, &len);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buf), len),
            "<m xmlns=\"urn:x\"><c>3</c><b/><a n=\"2\">t&amp;wo</a></m>");

  const std::string bomb = billion_laughs();
  // An unclosed element, an empty input, text without an element, and an entity bomb. A failed
  // load has to leave no partial tree, so root is null afterwards.
  for (const std::string& bad : {std::string("<m><a></m>"), std::string(), std::string("just text"), bomb}) {
    SCOPED_TRACE(bad);
    XmlDocWriter other;
    EXPECT_THROW(other.load(bad.data(), bad.size()), VyrXMLError);
    EXPECT_EQ(other.root(), nullptr);
  }

  // An external entity is never read into the document.
  char path[] = "/tmp/vyr_xxe_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "TOPSECRET", 9), 9);
  close(fd);
  const std::string xxe = "<!DOCTYPE d [<!ENTITY x SYSTEM \"file://" + std::string(path) + "\">]><d><v>&x;</v></d>";
  XmlDocWriter other;
  // Refusing the document and loading it without the file's text are both accepted, so the
  // exception is swallowed.
  try {
    other.load(xxe.data(), xxe.size());
    other.serialize(&buf, &len);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buf), len).find("SECRET"), std::string::npos);
  } catch (const VyrXMLError&) {
  }
  unlink(path);
}

}  // namespace
