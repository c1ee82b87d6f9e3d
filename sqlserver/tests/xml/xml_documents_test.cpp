// XML documents: the encoding a document's first bytes give, the UTF-16 storage forms and
// the way back (a CJK-heavy document comes back whole), blanking of the declared
// encoding, the index values of one document (the 256-character limit, type conflicts)
// and the re-indexing of a column over the scripted driver.
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "../mss_scripted.h"
#include "xml_test_rows.h"
#include "vyr/backend/xml.h"
#include "vyr/core/wstring.h"
#include "vyr/core/xml_doc.h"
#include "xml/mss_xml_documents.h"

namespace {

using msstest::Scripted;
namespace mss = vyr::sqlserver;

using MssXmlDocuments = Scripted;

// Copies by iterator, so zero bytes inside the string survive. That holds only when the string was
// built with an explicit length, as the UTF-16 and UTF-32 cases below are; a plain literal would
// end at its first zero byte.
std::vector<uint8_t> xdt_bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

TEST(MssXmlEncoding, DetectionByFirstBytes) {
  struct Case {
    std::string bytes;
    const char* encoding;
    bool blank;
  } cases[] = {
      {"<a>", "UTF-8", true},                              // under 4 bytes: no test at all
      {"<a>x</a>", "UTF-8", true},                         // '<' then '>' in the narrow bytes
      {std::string("\xFF\xFE<\0a\0>\0", 8), "UTF-16LE", false},  // a mark clears the flag
      {std::string("\xFE\xFF\0<\0a", 6), "UTF-16BE", false},
      {std::string("\0\0\xFE\xFF", 4), "UTF-32BE", false},
      {std::string("\0<\0a\0>", 6), "UTF-16BE", true},     // no mark: the flag is set
      {std::string("<\0a\0>\0", 6), "UTF-16LE", false},    // UTF-16LE needs no blanking
      {std::string("<\0\0\0a\0\0\0", 8), "UTF-32LE", true},
      {std::string("\0\0\0<\0\0\0a", 8), "UTF-32BE", true},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> doc = xdt_bytes(c.bytes);
    std::string name;
    // Starts as true, so a case that expects false passes only if the call really writes the flag.
    // With a false start, a detection that left the flag alone would look right for the marked
    // documents.
    bool blank = true;
    // These cases pass no instance: detection works from the bytes and their count. The length
    // must be the vector's size, because the wide forms contain zero bytes and no terminator marks
    // their end.
    ASSERT_EQ(mss::db_xml_detect_encoding(nullptr, doc.data(), int32_t(doc.size()), &name, &blank), 0) << c.encoding;
    EXPECT_EQ(name, c.encoding);
    EXPECT_EQ(blank, c.blank) << c.encoding;
  }
}

// Blanking overwrites the declaration with as many spaces instead of cutting it out, so the text
// keeps its length and everything after it keeps its position. The 17 characters of
// encoding='UTF-16' become 17 spaces behind the one that was there already. The search ends with
// the XML declaration, which is why an attribute named encoding on an element stays.
TEST(MssXmlEncoding, BlankingTheDeclaredEncoding) {
  struct Case {
    std::u16string text, blanked;
  } cases[] = {
      {u"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a/>", u"<?xml version=\"1.0\"                      ?><a/>"},
      {u"<?xml version='1.0' encoding='UTF-16'?><a/>", u"<?xml version='1.0'                  ?><a/>"},
      {u"<?xml version=\"1.0\"?><a encoding=\"x\"/>", u"<?xml version=\"1.0\"?><a encoding=\"x\"/>"},  // after "?>"
      {u"<a/>", u"<a/>"},
  };
  for (const Case& c : cases) {
    // The call changes the string in place, so it gets a copy and the case keeps its original text
    // for the failure message.
    std::u16string t = c.text;
    mss::db_xml_blank_encoding(&t);
    EXPECT_EQ(t, c.blanked) << vyr::core::narrow(c.text);
  }
}

TEST(MssXmlEncoding, StorageFormsAndTheWayBack) {
  // With its tags this document has 3 + 900 + 4 = 907 bytes in UTF-8 but only 307 UTF-16 units. On
  // the way back an output buffer of two bytes a unit would hold 614 bytes and lose the end, so
  // the conversion has to allow for three.
  std::string cjk = "<a>";
  for (int i = 0; i < 300; ++i) cjk += "\xE6\xBC\xA2";  // U+6F22: three UTF-8 bytes, one UTF-16 unit
  cjk += "</a>";
  struct Case {
    const char* what;
    std::string doc;
    int32_t flags;
    std::u16string encoding;  // what the parser reported, empty when nothing
    // Left empty where the stored text isn't compared; such a case is judged by its round trip
    // alone.
    std::u16string text;      // the stored UTF-16 form
    std::string back;     // the document read back
  } cases[] = {
      {"utf-8 as VARCHAR", "<a>h\xC3\xA9</a>", DB_XML_UNCOMPRESSED | DB_XML_DOC_TEXT, u"", u"<a>h\u00E9</a>",
       "<a>h\xC3\xA9</a>"},
      {"latin-1 declared", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>h\xE9</a>",
       DB_XML_UNCOMPRESSED | DB_XML_DOC_TEXT, u"", u"<?xml version=\"1.0\"                      ?><a>h\u00E9</a>",
       "<?xml version=\"1.0\"                      ?><a>h\xC3\xA9</a>"},
      {"utf-16le as NVARCHAR", std::string("<\0b\0/\0>\0", 8), DB_XML_UNCOMPRESSED | DB_XML_DOC_WIDE, u"UTF-16LE", u"<b/>",
       "<b/>"},
      {"a mark read as NVARCHAR", std::string("\xFE\xFF\0<\0b\0/\0>", 10), DB_XML_UNCOMPRESSED | DB_XML_DOC_WIDE, u"",
       u"", "\xEF\xBB\xBF<b/>"},  // the mark stays a character
      {"cjk-heavy", cjk, DB_XML_UNCOMPRESSED | DB_XML_DOC_WIDE, u"", u"", cjk},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> doc = xdt_bytes(c.doc);
    std::u16string text;
    // The false argument asks for no byte-order mark; the last check of this test passes true and
    // gets one. The encoding is passed apart from the bytes, because a document without a mark,
    // like the utf-16le case, doesn't state it itself.
    ASSERT_EQ(mss::db_xml_doc_to_wchars(nullptr, doc.data(), int32_t(doc.size()), c.encoding, c.flags, false, &text), 0)
        << c.what;
    if (!c.text.empty()) EXPECT_EQ(text, c.text) << c.what;
    std::string back;
    // A text that declares no encoding comes back as UTF-8. The Latin-1 case shows the effect of
    // blanking: the byte E9 goes in, the declaration is blanked in the stored text, and C3 A9
    // comes out. Were the old declaration still there, it would contradict the bytes.
    ASSERT_EQ(mss::db_xml_wchars_to_doc(nullptr, text, &back), 0) << c.what;
    EXPECT_EQ(back, c.back) << c.what;
  }
  // A declared single-byte encoding is written back in that encoding.
  std::string latin;
  // Here the declaration is still in the text and decides the output: U+00E9 becomes the single
  // byte E9, and the declaration itself is written back unchanged, so that it agrees with the
  // bytes that follow.
  ASSERT_EQ(mss::db_xml_wchars_to_doc(nullptr, u"<?xml version='1.0' encoding='ISO-8859-1'?><a>\u00E9</a>", &latin), 0);
  EXPECT_EQ(latin, "<?xml version='1.0' encoding='ISO-8859-1'?><a>\xE9</a>");
  // An unknown encoding is the converter's failure, not a guess.
  std::vector<uint8_t> odd = xdt_bytes("<?xml version=\"1.0\" encoding=\"NO-SUCH-SET\"?><a/>");
  std::u16string text;
  EXPECT_NE(mss::db_xml_doc_to_wchars(nullptr, odd.data(), int32_t(odd.size()), u"", DB_XML_DOC_TEXT, false, &text), 0);
  // A byte-order mark on request leads the text of the non-wide kinds.
  std::vector<uint8_t> plain = xdt_bytes("<a>x</a>");
  // The length 8 is that of <a>x</a>, 3 + 1 + 4 bytes. The result has nine units, since the mark
  // is put in front of the text and replaces none of it.
  ASSERT_EQ(mss::db_xml_doc_to_wchars(nullptr, plain.data(), 8, u"", DB_XML_DOC_TEXT, true, &text), 0);
  EXPECT_EQ(text, u"\uFEFF<a>x</a>");
}

TEST(MssXmlEncoding, TransferFormAndCompressedBound) {
  const uint8_t doc[] = {'<', 'a', '/', '>'};
  std::vector<uint8_t> form = mss::db_xml_plain_transfer_form(doc, 4);
  // The transfer form is an eight-byte header and then the document unchanged: 8 + 4 = 12 bytes.
  ASSERT_EQ(form.size(), 12u);
  int32_t length = 0;
  bool plain = false;
  ASSERT_TRUE(vyr::core::xml_doc_header_read(form.data(), int64_t(form.size()), &length, &plain));
  EXPECT_EQ(length, 4);
  EXPECT_TRUE(plain);
  // The flag is also checked as a raw bit. The header reader alone would not notice if writer and
  // reader moved together to another bit, while documents already in this form would then be
  // misread.
  EXPECT_EQ(form[5] & 0x02, 0x02);
  EXPECT_EQ(std::memcmp(form.data() + 8, doc, 4), 0);
  // The bound is the eight header bytes plus the document length with 13 added and then 1 percent,
  // rounded down. For an empty document 13 * 1.01 = 13.13 gives 13, so even that needs room for 21
  // bytes.
  EXPECT_EQ(mss::db_xml_compressed_bound(0), 8 + 13);
  EXPECT_EQ(mss::db_xml_compressed_bound(1000), 8 + 1023);  // floor(1013 * 1.01)
}

// A tag-value node the parser would give.
struct XdtValues {
  // These vectors own the characters the nodes point to. Growing a vector can move its strings,
  // and a short string keeps its characters inside itself, so a pointer taken while values are
  // still being added could dangle.
  std::vector<std::u16string> paths, texts;
  std::vector<DB_XML_TAG_VALUE> nodes;
  DB_XML_TAG_VALUE_LIST list{};
  void add(const std::u16string& path, int32_t kind, const std::u16string& text, double number = 0) {
    paths.push_back(path);
    texts.push_back(text);
    // The pointers stay null here and are filled in by link(), once all the strings have their
    // final place.
    nodes.push_back(DB_XML_TAG_VALUE{nullptr, kind, number, nullptr, nullptr, nullptr});
  }
  // Call it after the last add(). The list it returns points into this object's vectors, so it is
  // good only while the object lives and gets no further values; adding one means linking again.
  DB_XML_TAG_VALUE_LIST& link() {
    for (size_t i = 0; i < nodes.size(); ++i) {
      nodes[i].tag_path = paths[i].data();
      nodes[i].text = texts[i].data();
      nodes[i].next = i + 1 < nodes.size() ? &nodes[i + 1] : nullptr;
      nodes[i].prev = i ? &nodes[i - 1] : nullptr;
    }
    list.count = int32_t(nodes.size());
    // Without values the list has a count of 0 and a null first node, so a reader can go by
    // either.
    list.first = nodes.empty() ? nullptr : nodes.data();
    return list;
  }
};

struct XdtIndex {
  std::vector<DB_XMLINDEX_TAG> tags;
  DB_XMLINDEX_INFO info{};
  // The info points into this object's own vector, so a copied object would still refer to the
  // tags of its source. That is why the tests build a new one where they need a separate set.
  XdtIndex() {
    const struct {
      const char16_t* path;
      int32_t type, id;
    } t[] = {{u"/parcel/name", DB_XML_CLASS_STRING, 11}, {u"/parcel/area", DB_XML_CLASS_NUMBER, 12},
             {u"/parcel/note", DB_XML_CLASS_TEXT, 13}};
    for (const auto& x : t) {
      DB_XMLINDEX_TAG tag{};
      vyr::core::wcopy(tag.tag_name, DB_XMLINDEX_TAG_NAME_LEN, x.path);
      tag.data_type = x.type;
      tag.tag_id = x.id;
      tags.push_back(tag);
    }
    // The tag pointer is taken after the loop because push_back may move the array while it grows.
    info.index_id = 4;
    info.tag_count = int32_t(tags.size());
    info.tags = tags.data();
  }
};

constexpr const char* kIdxInsert =
    "INSERT INTO [gisdb].[gis].[vyr_xml_idx3] (vyr_xml_id, tag_id, double_tag, text_tag, string_tag)      VALUES "
    "(?,?,?,?,?)";

TEST_F(MssXmlDocuments, TagValuesByTypeWithTheLengthLimitAndConflicts) {
  XdtIndex index;
  // The two sides of the limit: a string value of 256 characters still gets its row, one of 257 is
  // refused.
  const std::u16string longest(256, u'x'), too_long(257, u'x');
  struct Case {
    const char* what;
    std::vector<std::tuple<std::u16string, int32_t, std::u16string, double>> values;
    int result;
    std::vector<std::string> rows;  // bound values of each insert
    const char16_t* kept = nullptr;  // a tag an index change kept (tag id 0)
  } cases[] = {
      {"each type to its column",
       {{u"/parcel/name", 3, u"North", 0}, {u"/parcel/area", 2, u"12.5", 12.5}, {u"/parcel/note", 1, u"a field", 0},
        {u"/parcel/other", 3, u"skipped", 0}},
       0,
       {"1=7;2=11;3=<null>;4=<null>;5=North;", "1=7;2=12;3=12.5;4=<null>;5=<null>;",
        "1=7;2=13;3=<null>;4=a field;5=<null>;"}},
      {"256 characters are indexed", {{u"/parcel/name", 3, longest, 0}}, 0,
       {"1=7;2=11;3=<null>;4=<null>;5=" + std::string(256, 'x') + ";"}},
      {"257 characters stop the whole document first",
       {{u"/parcel/note", 1, u"first", 0}, {u"/parcel/name", 3, too_long, 0}}, QO_XML_INVALID_TAG_VALUE, {}},
      {"a text on a numeric tag is left out", {{u"/parcel/area", 1, u"abc", 0}, {u"/parcel/name", 3, u"N", 0}},
       QO_XML_TAG_CONFLICT, {"1=7;2=11;3=<null>;4=<null>;5=N;"}},
      // Its rows are there already: a re-index writes none again, but its type still counts.
      {"a kept tag gets no second row",
       {{u"/parcel/note", 1, u"a field", 0}, {u"/parcel/name", 3, u"N", 0}}, 0, {"1=7;2=11;3=<null>;4=<null>;5=N;"},
       u"/parcel/note"},
      {"a kept tag's misfit still conflicts", {{u"/parcel/area", 1, u"abc", 0}}, QO_XML_TAG_CONFLICT, {},
       u"/parcel/area"},
  };
  for (const Case& c : cases) {
    // Each case starts with an empty log, because bound_values gives everything bound since the
    // last reset and is compared whole with the rows of this one case. The statement prepared in
    // the previous case ends with its connection.
    close();
    odbc_.reset();
    open_ready();
    XdtValues v;
    for (const auto& [path, kind, text, number] : c.values) v.add(path, kind, text, number);
    // The insert is expected once however many rows follow: it is prepared before the values are
    // known and then run again for each row.
    odbc_.expect(kIdxInsert);
    for (const std::string& row : c.rows) msstest::binds_log(odbc_, row + "\n");
    vyr::odbc::CliCursor insert;
    ASSERT_EQ(mss::db_xml_prepare_index_insert(inst_, u"[gisdb].[gis].[vyr_xml_idx3]", &insert), 0);
    // A set of tags of its own for each case, so that an id set to 0 for a kept tag doesn't carry
    // over to the next one.
    XdtIndex used;
    for (DB_XMLINDEX_TAG& t : used.tags)
      if (c.kept && std::u16string(t.tag_name) == c.kept) t.tag_id = 0;
    // The two failures differ in reach. Lengths are checked before the first insert: in the 257
    // case the valid note comes first in the list, yet no row is bound. A type conflict drops just
    // its own value, the remaining ones are still written, and the code is returned at the end.
    // The 7 is the document id, parameter 1 of each row.
    EXPECT_EQ(mss::db_xml_insert_tag_values(inst_, v.link(), 7, used.info, insert), c.result) << c.what;
    const std::vector<std::string> bound = msstest::bound_values(odbc_);
    EXPECT_EQ(bound, c.rows) << c.what;
    EXPECT_EQ(odbc_.faults(), "") << c.what;
    if (c.result == QO_XML_TAG_CONFLICT)
      EXPECT_NE(vyr::core::narrow(inst_->common.xerr.message).find("QO_XML_TAG_CONFLICT Error: /parcel/area"),
                std::string::npos);
  }
}

constexpr const char* kDocSelect = "SELECT vyr_xml_id, xml_doc, doc_property FROM [gisdb].[gis].[vyr_xml_doc3]";
// The condition 0 = 1 can't yield a row, so the probe can tell something only by succeeding or
// failing, that is, by whether the name resolves in capitals.
constexpr const char* kCaseProbe = "SELECT 1 from gisdb.dbo.SYSOBJECTS WHERE 0 = 1";
constexpr const char* kDocProperty = "UPDATE [gisdb].[gis].[vyr_xml_doc3] SET doc_property = ? WHERE vyr_xml_id = ?";

TEST_F(MssXmlDocuments, ReindexingAColumnBringsDocPropertyUpToDate) {
  open_ready();
  XdtIndex index;
  DB_REGINFO reg = msstest::xml_test_registration();
  DB_XMLCOLUMN_INFO column{};
  column.column_id = 3;
  column.xflags = 0;  // compressed storage: the header then the payload
  // No documents: nothing is prepared.
  odbc_.expect(kCaseProbe);
  odbc_.expect(kDocSelect);
  odbc_.column("vyr_xml_id", SQL_INTEGER, 10, 0, false);
  odbc_.column("xml_doc", SQL_LONGVARBINARY, 0, 0, true);
  odbc_.column("doc_property", SQL_INTEGER, 10, 0, true);
  EXPECT_EQ(DB_xml_index_values(inst_, &column, &index.info, &reg), 0);
  EXPECT_EQ(odbc_.faults(), "");

  // Gives a document the header that a compressed column stores, with the plain flag set, so the
  // payload can stay readable text in the script.
  auto stored = [](const std::string& doc) {
    std::vector<uint8_t> f = mss::db_xml_plain_transfer_form(reinterpret_cast<const uint8_t*>(doc.data()),
                                                             int32_t(doc.size()));
    return std::string(f.begin(), f.end());
  };
  close();
  odbc_.reset();
  open_ready();
  odbc_.expect(kCaseProbe);
  odbc_.expect(kDocSelect);
  odbc_.column("vyr_xml_id", SQL_INTEGER, 10, 0, false);
  odbc_.column("xml_doc", SQL_LONGVARBINARY, 0, 0, true);
  odbc_.column("doc_property", SQL_INTEGER, 10, 0, true);
  // 21 conflicts now (text on the numeric tag), 22 was marked and fits now.
  odbc_.row_bytes({"21", stored("<parcel><area>abc</area><name>N</name></parcel>"), "0"});
  odbc_.row_bytes({"22", stored("<parcel><area>4</area></parcel>"), "1"});
  odbc_.expect(kIdxInsert);  // prepared once, executed a row each
  odbc_.binds({"21", "11", "<null>", "<null>", "N"});
  odbc_.binds({"22", "12", "4", "<null>", "<null>"});
  odbc_.expect(kDocProperty);
  odbc_.binds({"1", "21"});
  odbc_.expect(kDocProperty);
  odbc_.binds({"0", "22"});
  // A conflict in one document doesn't fail the run: document 21 leaves out its area, gets a row
  // for its name, and has the conflict recorded as doc_property 1. Document 22 held a 1 from
  // before, but 4 fits the numeric tag, so it goes back to 0.
  ASSERT_EQ(DB_xml_index_values(inst_, &column, &index.info, &reg), 0) << vyr::core::narrow(inst_->common.xerr.message);
  const std::vector<std::string> bound = msstest::bound_values(odbc_);
  // The script groups the bindings by statement; this list gives the real order. Each document's
  // rows are followed by its doc_property before the next document is begun.
  const std::vector<std::string> want = {"1=21;2=11;3=<null>;4=<null>;5=N;", "1=1;2=21;",
                                         "1=22;2=12;3=4;4=<null>;5=<null>;", "1=0;2=22;"};
  EXPECT_EQ(bound, want);
  EXPECT_EQ(odbc_.faults(), "");
}

TEST_F(MssXmlDocuments, FetchedDocumentsInTransferForm) {
  open_ready();
  // The loop adds 11 characters at a time and stops at 35,005; with the end tag that makes 35,009,
  // or 70,018 bytes as UTF-16.
  std::string big = "<a>";
  while (big.size() < 35000) big += "field text ";
  big += "</a>";  // more than 60,000 bytes as UTF-16 (the driver hands text columns out wide)
  // Byte 5 of this header is 0, so the plain flag is off. The case expects the very same bytes
  // back, which means the fetch neither unpacks the payload nor adds a second header.
  const std::string packed = std::string("\x05\0\0\0\0\0\0\0", 8) + "zzzzz";  // stored as it travels
  auto form = [](const std::string& doc) {
    std::vector<uint8_t> f = mss::db_xml_plain_transfer_form(reinterpret_cast<const uint8_t*>(doc.data()),
                                                             int32_t(doc.size()));
    return std::string(f.begin(), f.end());
  };
  struct Case {
    const char* what;
    int32_t flags;
    int sql_type;
    std::string stored;
    bool null_id;
    std::string transfer;
  } cases[] = {
      {"compressed: unchanged", 0, SQL_LONGVARBINARY, packed, false, packed},
      {"plain bytes get the header", DB_XML_UNCOMPRESSED | DB_XML_DOC_BYTEA, SQL_LONGVARBINARY, "<a/>", false,
       form("<a/>")},
      {"NVARCHAR read whole and converted", DB_XML_UNCOMPRESSED | DB_XML_DOC_WIDE, SQL_WLONGVARCHAR, big, false,
       form(big)},
      {"no id: no document", 0, SQL_LONGVARBINARY, "", true, ""},
  };
  const char* sql = "SELECT vyr_xml_id, xml_doc FROM [gisdb].[gis].[vyr_xml_doc3]";
  for (const Case& c : cases) {
    odbc_.expect(sql);
    odbc_.column("vyr_xml_id", SQL_INTEGER, 10, 0, true);
    odbc_.column("xml_doc", c.sql_type, 0, 0, true);
    odbc_.row_bytes({"21", c.stored}, {c.null_id, c.null_id});
    vyr::odbc::CliCursor cursor;
    ASSERT_EQ(cursor.prepareAndExecute(inst_, nullptr, msstest::W(sql), 1), 0) << c.what;
    int32_t id = -1;
    std::vector<uint8_t> transfer;
    bool none = false;
    // 1 and 2 are the result columns of the id and the document. The flags tell how the column
    // stores it, and so whether the bytes pass through, get a header, or are converted from UTF-16
    // first. A null id is a success with the none flag set and no bytes, not an error.
    ASSERT_EQ(mss::db_xml_fetch_doc(inst_, cursor, 1, 2, c.flags, &id, &transfer, &none), 0) << c.what;
    EXPECT_EQ(none, c.null_id) << c.what;
    // Compared as a bool, so a failure prints the case and the size instead of two documents of
    // 35,000 bytes.
    EXPECT_EQ(std::string(transfer.begin(), transfer.end()) == c.transfer, true) << c.what << " " << transfer.size();
  }
}

}  // namespace
