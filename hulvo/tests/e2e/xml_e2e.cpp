// XML columns through the server on PostgreSQL: index definitions, a document-table XML
// column with an index of several tags and its side tables, the index changed while
// documents are stored, the tags of client documents (external entities and entity
// expansion on that path), and the schema requests, which PostgreSQL does not serve.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <vyr/backend/xml.h>
#include <vyr/chan/xml_archive_codecs.h>
#include <vyr/client/catalog.h>
#include <vyr/client/edit.h>
#include <vyr/client/logfile.h>
#include <vyr/client/query.h>
#include <vyr/client/table.h>
#include <vyr/client/stream_version.h>
#include <vyr/client/version.h>
#include <vyr/core/deflate.h>
#include <vyr/core/xml_doc.h>

#include "server_e2e_fixture.h"
#include "xml_index_info.h"

namespace {

namespace vc = vyr::client;

// The stored form of a document in a compressing column, as SQL hex.
std::string stored_hex(const std::string& doc) {
  std::vector<uint8_t> out(vyr::core::kXmlDocHeaderSize + size_t(std::floor((doc.size() + 13) * 1.01)));
  vyr::core::xml_doc_header_write(int32_t(doc.size()), false, out.data());
  MUB_ZSTREAM* z = nullptr;
  EXPECT_EQ(0, MUB_deflate_init(&z));
  int64_t n = 0;
  EXPECT_EQ(0, MUB_deflate(z, reinterpret_cast<const uint8_t*>(doc.data()), int64_t(doc.size()),
                           out.data() + vyr::core::kXmlDocHeaderSize, int64_t(out.size()) - vyr::core::kXmlDocHeaderSize,
                           &n));
  MUB_deflate_end(z);
  out.resize(vyr::core::kXmlDocHeaderSize + size_t(n));
  std::string hex;
  char b[3];
  for (uint8_t c : out) {
    std::snprintf(b, sizeof b, "%02x", c);
    hex += b;
  }
  return hex;
}

// A fetched document value back to the document: the header's length, then the payload
// inflated (or taken as it is when the header marks it uncompressed). "bad ..." when the
// layout does not hold.
std::string document_of(const uint8_t* data, int32_t size) {
  int32_t length = 0;
  bool uncompressed = false;
  if (!vyr::core::xml_doc_header_read(data, size, &length, &uncompressed)) return "bad header";
  const uint8_t* payload = data + vyr::core::kXmlDocHeaderSize;
  const int64_t payload_size = size - vyr::core::kXmlDocHeaderSize;
  if (uncompressed) return payload_size == length ? std::string(payload, payload + payload_size) : "bad length";
  std::string out(size_t(length), '\0');
  MUB_ZSTREAM* z = nullptr;
  if (MUB_inflate_init(&z) != 0) return "bad inflate";
  int64_t got = 0;
  int32_t rc = length == 0 ? 0
                           : MUB_inflate(z, payload, payload_size, reinterpret_cast<uint8_t*>(out.data()), length, &got);
  MUB_inflate_end(z);
  return rc == 0 && got == length ? out : "bad payload";
}

std::vector<uint8_t> bytes_of(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

class VYR_ON_BED(XmlColumns) : public VYR_ON_BED(Server) {
 protected:
  VYR_ON_BED(XmlColumns)() { need({"DB_xmlindex_create", "DB_xmlcolumn_create", "DB_xml_index_values"}); }

  static int32_t index_request(Client& c, SVR_REQUEST_CODE code, const DB_XMLINDEX_INFO& index) {
    if (CH_write_command(c.channel(), code) != 0 || CH_write_xml_index(c.channel(), &index) != 0) return QO_NET_FAILURE;
    int32_t rc = 0;
    return CH_read_long(c.channel(), &rc) == 0 ? rc : QO_NET_FAILURE;
  }
  static int32_t column_request(Client& c, SVR_REQUEST_CODE code, const DB_XMLCOLUMN_INFO& column,
                                const DB_XMLINDEX_INFO* index) {
    if (CH_write_command(c.channel(), code) != 0 || CH_write_xml_column(c.channel(), &column, index, nullptr) != 0)
      return QO_NET_FAILURE;
    int32_t rc = 0;
    return CH_read_long(c.channel(), &rc) == 0 ? rc : QO_NET_FAILURE;
  }
  static int32_t names_request(Client& c, SVR_REQUEST_CODE code, std::initializer_list<const char16_t*> names) {
    if (CH_write_command(c.channel(), code) != 0) return QO_NET_FAILURE;
    for (const char16_t* n : names)
      if (CH_write_nstring(c.channel(), n) != 0) return QO_NET_FAILURE;
    int32_t rc = 0;
    return CH_read_long(c.channel(), &rc) == 0 ? rc : QO_NET_FAILURE;
  }
  // "path:type" of each tag of an index read back with request 222 ("code N" on failure).
  static std::string index_tags(Client& c, const char16_t* name) {
    if (CH_write_command(c.channel(), SVR_REQ_XMLINDEX_GET_INFO) != 0 || CH_write_nstring(c.channel(), name) != 0)
      return "write";
    int32_t rc = 0;
    if (CH_read_long(c.channel(), &rc) != 0) return "read";
    if (rc != 0) return "code " + std::to_string(rc);
    DB_XMLINDEX_INFO got{};
    if (CH_read_xml_index(c.channel(), &got) != 0) return "record";
    std::string out;
    for (int32_t i = 0; i < got.tag_count; ++i) {
      std::u16string p(got.tags[i].tag_name);
      out += (out.empty() ? "" : ",") + std::string(p.begin(), p.end()) + ":" + std::to_string(got.tags[i].data_type);
    }
    CH_xml_index_free_tags(&got);
    return out;
  }
  // Request 222: the stored definition into *out (its tags for CH_xml_index_free_tags).
  static int32_t index_record(Client& c, const char16_t* name, DB_XMLINDEX_INFO* out) {
    if (CH_write_command(c.channel(), SVR_REQ_XMLINDEX_GET_INFO) != 0 || CH_write_nstring(c.channel(), name) != 0)
      return QO_NET_FAILURE;
    int32_t rc = 0;
    if (CH_read_long(c.channel(), &rc) != 0) return QO_NET_FAILURE;
    if (rc != 0) return rc;
    return CH_read_xml_index(c.channel(), out) != 0 ? QO_NET_FAILURE : 0;
  }
  // The registered column `column` (any case) of `table` into *out; false when it is not
  // registered or the list cannot be read.
  static bool registered_column(Client& c, const char16_t* table, const std::string& column, DB_COLUMN_REGINFO* out) {
    std::vector<DB_COLUMN_REGINFO> registered;
    if (c.registered_columns_get_list(table, &registered) != 0) return false;
    for (const DB_COLUMN_REGINFO& r : registered)
      if (lower(r.column_name) == column) return *out = r, true;
    return false;
  }
  // The registration's flag for columns of the DBMS's XML type, as text.
  std::string native_xml_flag(const std::string& table) {
    return q("SELECT object_flags & " + std::to_string(DB_REG_NATIVE_XML) +
             " FROM vyr.vyr_table_registry WHERE table_name = '" + table + "'");
  }
  // Keywords whose XML_COLUMN_STORAGE is the DBMS's type (NATIVEXML) and documents in
  // tables of the engine's own (DOCXML).
  void storage_keywords() {
    ASSERT_EQ("", q("INSERT INTO vyr.vyr_dbtune (keyword, parameter_name, config_string) VALUES "
                    "('NATIVEXML', 'XML_COLUMN_STORAGE', 'DB_XML'), ('DOCXML', 'XML_COLUMN_STORAGE', 'VYR_XML')"));
  }
  static std::string narrow(const VYRWCHAR* w) {
    const std::u16string u(w);
    return std::string(u.begin(), u.end());
  }
  // A name as the DBMS keeps it, without case.
  static std::string lower(const VYRWCHAR* w) {
    std::string out = narrow(w);
    for (char& ch : out) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    return out;
  }
  // Request 258: "path:type" of the document's tags (those `index` names, every tag
  // without one), or "code N".
  static std::string doc_tags(Client& c, const std::string& doc, const DB_XMLINDEX_INFO* index = nullptr) {
    DB_XMLINDEX_INFO none{};
    if (CH_write_command(c.channel(), SVR_REQ_XML_DOC_GET_TAGS) != 0 ||
        CH_write_xmldoc(c.channel(), doc.data(), int32_t(doc.size())) != 0 ||
        CH_write_xml_index(c.channel(), index ? index : &none) != 0)
      return "write";
    int32_t rc = 0, count = 0;
    if (CH_read_long(c.channel(), &rc) != 0) return "read";
    if (rc != 0) return "code " + std::to_string(rc);
    if (CH_read_long(c.channel(), &count) != 0) return "count";
    DB_XMLINDEX_TAG* tags = nullptr;
    if (count > 0 && CH_read_xml_tag_array(c.channel(), count, &tags) != 0) return "tags";
    std::string out;
    for (int32_t i = 0; i < count; ++i) {
      std::u16string p(tags[i].tag_name);
      out += (out.empty() ? "" : ",") + std::string(p.begin(), p.end()) + ":" + std::to_string(tags[i].data_type);
    }
    std::free(tags);
    return out;
  }
  // "objectid=document" of each row that a stream query of `table` reads, "objectid=NULL"
  // for a row without one; "code N" on a failure.
  static std::string read_documents(Client& c, int32_t stream, const char16_t* table) {
    const VYRWCHAR* tables[] = {table};
    const VYRWCHAR* columns[] = {u"objectid", u"doc"};
    DB_QUERYINFO qi{};
    qi.table_count = 1, qi.tables = tables, qi.column_count = 2, qi.columns = columns;
    qi.postfix = u"ORDER BY objectid";
    vc::ColumnInfo info;
    if (int32_t rc = vc::stream_query(c, SVR_REQ_STREAM_QUERY, stream, qi, &info))
      return "query code " + std::to_string(rc) + " " + stream_error(c, stream);
    // The client reads documents, not their ids.
    if (info.defs.size() != 2 || info.defs[1].type != DB_CT_XML)
      return "the query's columns are not the id and a document column";
    if (int32_t rc = vc::stream_execute(c, stream)) return "execute code " + std::to_string(rc) + " " + stream_error(c, stream);
    BufferedRows r(c, info.defs);
    std::string out;
    for (int guard = 0; guard < 20; ++guard) {
      vc::FetchedBuffer f;
      if (int32_t rc = r.fetch(c, stream, &f)) return "fetch code " + std::to_string(rc) + " " + stream_error(c, stream);
      if (f.error) return "row code " + std::to_string(f.error) + " " + stream_error(c, stream);
      while (r.next_row()) {
        out += (out.empty() ? "" : "|") + std::to_string(*static_cast<int32_t*>(r.values[0])) + "=";
        out += r.ind[1] == SB_IND_NULL ? "NULL"
                                        : document_of(static_cast<const uint8_t*>(r.values[1]), r.lengths[1]);
      }
      if (f.last) break;
    }
    c.call(SVR_REQ_STREAM_CLOSE, {stream, 0});
    return out;
  }
  // One row of editor1.books (objectid, doc) with the document "<book><title>title</title></book>".
  static void insert_book(Client& c, int32_t stream, int32_t id, const std::string& title) {
    vc::EditColumns cols;
    ASSERT_EQ(0, vc::stream_insert_table(c, stream, u"books", {u"objectid", u"doc"}, &cols)) << stream_error(c, stream);
    ASSERT_EQ(0, vc::stream_insert_row(c, stream, cols.defs,
                                       {vc::EditValue::of(id),
                                        vc::EditValue::of_bytes(bytes_of("<book><title>" + title + "</title></book>"))}))
        << stream_error(c, stream);
    ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
  }
  // The indexes but the keys of XML column n's two side tables in editor1, in name order;
  // the number a text index's name carries written R.
  static std::string side_indexes(const std::string& n) {
    const std::vector<std::string> side = {"vyr_xml_doc" + n, "vyr_xml_idx" + n};
    std::vector<std::string> names;
    for (const std::string& t : side) {
      const std::string listed_here = bed().secondary_indexes("editor1", t);
      if (listed_here.rfind("ERROR", 0) == 0) return listed_here;
      for (size_t at = 0; !listed_here.empty() && at <= listed_here.size();) {
        const size_t end = std::min(listed_here.find(',', at), listed_here.size());
        std::string name = listed_here.substr(at, end - at);
        if (const size_t digits = name.find_first_not_of("0123456789", 8);
            name.rfind("doc_val_", 0) == 0 && digits > 8 && digits != std::string::npos && name[digits] == '_')
          name = "doc_val_R" + name.substr(digits);
        names.push_back(name);
        at = end + 1;
      }
    }
    std::sort(names.begin(), names.end());
    std::string out;
    for (const std::string& i : names) out += (out.empty() ? "" : ",") + i;
    return out;
  }
  static DB_XMLCOLUMN_INFO doc_column(const char16_t* table, const char16_t* name) {
    DB_XMLCOLUMN_INFO col{};
    std::u16string t(table), n(name);
    std::copy(t.begin(), t.end(), col.table_name);
    std::copy(n.begin(), n.end(), col.column_name);
    col.minimum_id = 1;
    col.xflags = DB_XML_DOC_TABLE;
    return col;
  }
  // editor1's registered table (objectid, title) with the XML column "doc" of side-table
  // storage and an index of its own on `path`; *id the column's id.
  void doc_table(Client& c, const std::u16string& table, const char16_t* path, std::string* id) {
    const std::string t(table.begin(), table.end());
    ASSERT_EQ("", as_editor1("CREATE TABLE editor1." + t + " (objectid integer NOT NULL, title varchar(40))"));
    ASSERT_NO_FATAL_FAILURE(register_plain(c, table));
    std::vector<DB_XMLINDEX_TAG> tags;
    const std::u16string index = table + u"_doc";
    DB_XMLINDEX_INFO own = make_index(index.c_str(), DB_XML_INDEX_OWN, tags, {{path, DB_XML_TAG_TEXT}});
    DB_XMLCOLUMN_INFO col = doc_column(table.c_str(), u"doc");
    ASSERT_EQ(0, column_request(c, SVR_REQ_XMLCOLUMN_CREATE, col, &own));
    *id = q("SELECT column_id FROM vyr.vyr_xml_columns c JOIN vyr.vyr_table_registry r ON r.registration_id = "
            "c.registration_id WHERE c.column_name = 'doc' AND r.table_name = '" + t + "'");
  }
};

// Index definitions: created with their tags, read back by name with or without owner,
// listed with another user's, changed in place (the definition and the tags it keeps
// keep their ids, the one that left goes, a new one gets an id of its own) and deleted;
// a duplicate, a bad name or type, a change of the index type, a definition a column
// uses, another owner's and a missing one are refused.
TEST_F(VYR_ON_BED(XmlColumns), IndexDefinitionsAreStoredReadListedAndDeleted) {
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  std::vector<DB_XMLINDEX_TAG> tags;
  DB_XMLINDEX_INFO shared = make_index(u"books", DB_XML_INDEX_SHARED, tags,
                                       {{u"/book/title", DB_XML_TAG_TEXT},
                                        {u"/book/price", DB_XML_TAG_NUMBER},
                                        {u"/book/@isbn", DB_XML_TAG_STRING}});
  ASSERT_EQ(0, index_request(c, SVR_REQ_XMLINDEX_CREATE, shared));
  EXPECT_EQ("/book/title:1,/book/price:2,/book/@isbn:3", index_tags(c, u"books"));
  EXPECT_EQ("/book/title:1,/book/price:2,/book/@isbn:3", index_tags(c, u"editor1.books"));
  EXPECT_EQ("3", q("SELECT count(*) FROM vyr.vyr_xml_index_tags t JOIN vyr.vyr_xml_indexes i USING (index_id) "
                   "WHERE i.owner = 'editor1' AND i.index_name = 'books'"));
  // The stored definition: its owner, its type, an id of its own for it and each tag.
  DB_XMLINDEX_INFO stored{};
  ASSERT_EQ(0, index_record(c, u"books", &stored));
  EXPECT_EQ("editor1", lower(stored.owner));
  EXPECT_EQ(DB_XML_INDEX_SHARED, stored.index_type);
  EXPECT_LT(0, stored.index_id);
  std::vector<int32_t> tag_ids;
  for (int32_t i = 0; i < stored.tag_count; ++i) tag_ids.push_back(stored.tags[i].tag_id);
  CH_xml_index_free_tags(&stored);
  ASSERT_EQ(3u, tag_ids.size());
  EXPECT_TRUE(std::all_of(tag_ids.begin(), tag_ids.end(), [](int32_t id) { return id > 0; }));
  EXPECT_EQ(3u, std::set<int32_t>(tag_ids.begin(), tag_ids.end()).size()) << "an id for each tag";

  struct Refusal {
    const char16_t* name;
    int32_t type;
    Tag tag;
    int32_t code;
  } refusals[] = {
      {u"books", DB_XML_INDEX_SHARED, {u"/book/title", DB_XML_TAG_TEXT}, QO_XML_INDEX_EXISTS},
      {u"bad name", DB_XML_INDEX_SHARED, {u"/book/title", DB_XML_TAG_TEXT}, QO_INVALID_NAME},
      {u"typeless", DB_XML_INDEX_SHARED, {u"/book/title", 7}, QO_XML_INVALID_DATATYPE},
  };
  for (const Refusal& r : refusals) {
    std::vector<DB_XMLINDEX_TAG> t;
    DB_XMLINDEX_INFO index = make_index(r.name, r.type, t, {r.tag});
    EXPECT_EQ(r.code, index_request(c, SVR_REQ_XMLINDEX_CREATE, index)) << std::string(r.name, r.name + 3);
  }

  // Another user's shared definition, with a description.
  ThreadServer s2;
  start_as(s2, "editor2");
  Client c2(s2.client());
  std::vector<DB_XMLINDEX_TAG> road_tags;
  DB_XMLINDEX_INFO roads = make_index(u"roads", DB_XML_INDEX_SHARED, road_tags, {{u"/road/name", DB_XML_TAG_STRING}});
  const std::u16string papers(u"road papers");
  std::copy(papers.begin(), papers.end(), roads.description);
  ASSERT_EQ(0, index_request(c2, SVR_REQ_XMLINDEX_CREATE, roads));
  ASSERT_EQ(0, c2.disconnect());
  EXPECT_EQ(0, s2.join());

  // The list holds both shared definitions with their owners, descriptions and tags.
  ASSERT_EQ(0, CH_write_command(c.channel(), SVR_REQ_XMLINDEX_GET_LIST));
  int32_t rc = -1, count = -1;
  ASSERT_EQ(0, CH_read_long(c.channel(), &rc));
  ASSERT_EQ(0, rc);
  ASSERT_EQ(0, CH_read_long(c.channel(), &count));
  ASSERT_EQ(2, count);
  std::vector<std::string> listed_indexes;
  for (int32_t i = 0; i < count; ++i) {
    DB_XMLINDEX_INFO listed{};
    ASSERT_EQ(0, CH_read_xml_index(c.channel(), &listed));
    listed_indexes.push_back(lower(listed.owner) + "." + lower(listed.index_name) + " '" + narrow(listed.description) +
                             "' " + std::to_string(listed.tag_count));
    CH_xml_index_free_tags(&listed);
  }
  std::sort(listed_indexes.begin(), listed_indexes.end());
  EXPECT_EQ((std::vector<std::string>{"editor1.books '' 3", "editor2.roads 'road papers' 1"}), listed_indexes);

  // New tags for the same index: the stored definition follows, the title tag with its
  // alias, the year tag new, the others gone. A back-end that changes the definition in
  // place keeps its id and the title tag's; the others make it anew, every tag a new id.
  DB_XMLINDEX_INFO changed = make_index(u"books", DB_XML_INDEX_SHARED, tags,
                                        {{u"/book/title", DB_XML_TAG_TEXT}, {u"/book/year", DB_XML_TAG_NUMBER}});
  const std::u16string described(u"books of the shop");
  std::copy(described.begin(), described.end(), changed.description);
  tags[0].tag_alias = 5;
  EXPECT_EQ(0, index_request(c, SVR_REQ_XMLINDEX_ALTER, changed));
  EXPECT_EQ("/book/title:1,/book/year:2", index_tags(c, u"books"));
  DB_XMLINDEX_INFO after{};
  ASSERT_EQ(0, index_record(c, u"books", &after));
  EXPECT_EQ("books of the shop", narrow(after.description));
  ASSERT_EQ(2, after.tag_count);
  EXPECT_EQ(5, after.tags[0].tag_alias);
  EXPECT_NE(after.tags[0].tag_id, after.tags[1].tag_id);
  EXPECT_EQ(tag_ids.end(), std::find(tag_ids.begin(), tag_ids.end(), after.tags[1].tag_id)) << "the year tag is new";
  if (answer_of("an altered XML index definition keeps its id and its kept tags' ids", 0)) {
    EXPECT_EQ(stored.index_id, after.index_id) << "the definition keeps its id";
    EXPECT_EQ(tag_ids[0], after.tags[0].tag_id) << "the title tag keeps its id";
  } else {
    EXPECT_EQ(tag_ids.end(), std::find(tag_ids.begin(), tag_ids.end(), after.tags[0].tag_id))
        << "the definition made anew";
  }
  CH_xml_index_free_tags(&after);
  EXPECT_EQ("2", q("SELECT count(*) FROM vyr.vyr_xml_index_tags t JOIN vyr.vyr_xml_indexes i USING (index_id) "
                   "WHERE i.owner = 'editor1' AND i.index_name = 'books'"))
      << "the tags that left are gone";
  changed.index_type = DB_XML_INDEX_OWN;
  EXPECT_EQ(QO_XML_INDEX_TYPE_CHANGE, index_request(c, SVR_REQ_XMLINDEX_ALTER, changed));

  // Columns of two tables of editor1's share the definition: it stays while they do.
  DB_XMLINDEX_INFO use = make_index(u"books", DB_XML_INDEX_SHARED, tags,
                                    {{u"/book/title", DB_XML_TAG_TEXT}, {u"/book/year", DB_XML_TAG_NUMBER}});
  tags[0].tag_alias = 5;
  for (const char16_t* table : {u"shelf", u"stock"}) {
    const std::u16string t(table);
    ASSERT_EQ("", as_editor1("CREATE TABLE editor1." + std::string(t.begin(), t.end()) +
                             " (objectid integer NOT NULL, title varchar(40))"));
    ASSERT_NO_FATAL_FAILURE(register_plain(c, table));
    DB_XMLCOLUMN_INFO col = doc_column(table, u"doc");
    ASSERT_EQ(0, column_request(c, SVR_REQ_XMLCOLUMN_CREATE, col, &use));
  }
  EXPECT_EQ(QO_XML_INDEX_SHARED, names_request(c, SVR_REQ_XMLINDEX_DELETE, {u"books"})) << "two columns use it";
  EXPECT_EQ(QO_NOT_XML_INDEX_OWNER, names_request(c, SVR_REQ_XMLINDEX_DELETE, {u"editor2.roads"}));
  EXPECT_EQ("1", q("SELECT count(*) FROM vyr.vyr_xml_indexes WHERE index_name = 'roads'")) << "editor2's stays";
  // Where the DBMS drops no column, the delete answers so once the column's tables and
  // catalogue rows are gone.
  for (const char16_t* table : {u"shelf", u"stock"})
    ASSERT_EQ(column_drop_answer(), names_request(c, SVR_REQ_XMLCOLUMN_DELETE, {table, u"doc"}));
  EXPECT_EQ("/book/title:1,/book/year:2", index_tags(c, u"books")) << "the columns took no shared definition along";
  EXPECT_EQ("0", q("SELECT count(*) FROM vyr.vyr_table_registry WHERE LOWER(table_name) IN ('shelf', 'stock') AND "
                   "object_flags & 8192 <> 0"))
      << "neither keeps its XML flag";

  EXPECT_EQ(0, names_request(c, SVR_REQ_XMLINDEX_DELETE, {u"books"}));
  EXPECT_EQ("code " + std::to_string(QO_XML_INDEX_NOEXIST), index_tags(c, u"books"));
  EXPECT_EQ(QO_XML_INDEX_NOEXIST, names_request(c, SVR_REQ_XMLINDEX_DELETE, {u"books"}));
  EXPECT_EQ("1", q("SELECT count(*) FROM vyr.vyr_xml_index_tags")) << "editor2's tag alone";
}

TEST_F(VYR_ON_BED(XmlColumns), ColumnWithAnIndexKeepsItsTablesAndIsReindexedWhenTheIndexChanges) {
  ASSERT_EQ("", as_editor1("CREATE TABLE editor1.books (objectid integer NOT NULL, title varchar(40))"));
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  register_plain(c, u"books");
  std::vector<DB_XMLINDEX_TAG> tags;
  DB_XMLINDEX_INFO own = make_index(u"books_doc", DB_XML_INDEX_OWN, tags,
                                    {{u"/book/title", DB_XML_TAG_TEXT},
                                     {u"/book/price", DB_XML_TAG_NUMBER},
                                     {u"/book/@isbn", DB_XML_TAG_STRING}});
  DB_XMLCOLUMN_INFO col = doc_column(u"books", u"doc");
  ASSERT_EQ(0, column_request(c, SVR_REQ_XMLCOLUMN_CREATE, col, &own));
  const std::string n = q("SELECT column_id FROM vyr.vyr_xml_columns WHERE column_name = 'doc'");
  ASSERT_FALSE(n.empty());
  // Both side tables sit in the table owner's schema, and nowhere else, with their
  // indexes, the documents' text search among them.
  EXPECT_EQ("2", tables_listed("editor1", {"vyr_xml_doc" + n, "vyr_xml_idx" + n}));
  EXPECT_EQ("2", tables_listed("", {"vyr_xml_doc" + n, "vyr_xml_idx" + n}));
  EXPECT_EQ(bed().xml_side_indexes(std::stoi(n)), side_indexes(n));
  EXPECT_EQ("integer", bed().column_kind("editor1", "books", "doc"));
  EXPECT_EQ(1, bed().count_constraints("editor1.books", "vyr_xmlid_fk" + n));
  EXPECT_EQ("8192", q("SELECT object_flags & 8192 FROM vyr.vyr_table_registry WHERE table_name = 'books'"));
  // The column registry holds the column as one of documents.
  {
    DB_COLUMN_REGINFO doc{};
    ASSERT_TRUE(registered_column(c, u"books", "doc", &doc)) << "the XML column is registered";
    EXPECT_EQ(DB_CT_XML, doc.vyr_type);
  }

  // Column read back with its index.
  ASSERT_EQ(0, CH_write_command(c.channel(), SVR_REQ_XMLCOLUMN_GET_INFO));
  ASSERT_EQ(0, CH_write_nstring(c.channel(), u"books"));
  ASSERT_EQ(0, CH_write_nstring(c.channel(), u"doc"));
  int32_t rc = -1;
  ASSERT_EQ(0, CH_read_long(c.channel(), &rc));
  ASSERT_EQ(0, rc);
  DB_XMLCOLUMN_INFO got{};
  DB_XMLINDEX_INFO* got_index = nullptr;
  VYRWCHAR schema[CH_XML_COLUMN_SCHEMA_LEN];
  ASSERT_EQ(0, CH_read_xml_column(c.channel(), &got, &got_index, schema));
  EXPECT_EQ(std::to_string(got.column_id), n);
  EXPECT_EQ(DB_XML_DOC_TABLE, got.xflags);
  EXPECT_EQ(col.minimum_id, got.minimum_id);
  EXPECT_EQ("DEFAULTS", narrow(got.config_keyword)) << "the table's keyword";
  // Qualified by its registration: database, owner and table.
  EXPECT_EQ(W(bed().own_text("table of editor1's XML column books.doc as its registration qualifies it",
                             bed().database() + "." + bed().expected_user("editor1") + "." +
                                 bed().expected_name("books"))),
            std::u16string(got.table_name));
  // Its index is the column's own definition, made from the one the client sent.
  ASSERT_NE(nullptr, got_index);
  EXPECT_EQ(3, got_index->tag_count);
  EXPECT_LT(0, got.index_id);
  EXPECT_EQ(got.index_id, got_index->index_id);
  EXPECT_EQ(DB_XML_INDEX_OWN, got_index->index_type);
  EXPECT_EQ("editor1.books_doc", lower(got_index->owner) + "." + lower(got_index->index_name));
  CH_xml_index_free_tags(got_index);
  std::free(got_index);
  // A column without a catalogue row is no XML column.
  ASSERT_EQ(0, CH_write_command(c.channel(), SVR_REQ_XMLCOLUMN_GET_INFO));
  ASSERT_EQ(0, CH_write_nstring(c.channel(), u"books"));
  ASSERT_EQ(0, CH_write_nstring(c.channel(), u"title"));
  ASSERT_EQ(0, CH_read_long(c.channel(), &rc));
  EXPECT_EQ(QO_NOT_XML_COLUMN, rc);

  // Refused creations, each leaving the table as it was.
  struct Refusal {
    const char16_t* column;
    int32_t code;
  } refusals[] = {{u"doc", QO_XML_COLUMN_EXISTS}, {u"OBJECTID", QO_INVALID_COLUMN_TYPE}, {u"title", QO_INVALID_COLUMN_TYPE}};
  for (const Refusal& r : refusals) {
    DB_XMLCOLUMN_INFO again = doc_column(u"books", r.column);
    EXPECT_EQ(r.code, column_request(c, SVR_REQ_XMLCOLUMN_CREATE, again, nullptr)) << std::string(r.column, r.column + 3);
  }
  EXPECT_EQ("1", q("SELECT count(*) FROM vyr.vyr_xml_columns"));

  // Two documents stored with their rows through a stream; then the index changes.
  const std::string doc_table = "editor1.vyr_xml_doc" + n;
  {
    int32_t created[5] = {};
    ASSERT_EQ(0, c.stream_create(created));
    vc::EditColumns cols;
    ASSERT_EQ(0, vc::stream_insert_table(c, created[0], u"books", {u"objectid", u"doc"}, &cols))
        << stream_error(c, created[0]);
    const char* docs[] = {
        "<book isbn=\"A-1\" lang=\"en\"><title>Rivers of stone</title><price>12.5</price><year>1999</year></book>",
        "<book isbn=\"B-2\" lang=\"fr\"><title>Les mots</title><price>cheap</price><year>2004</year></book>"};
    for (int32_t i = 0; i < 2; ++i)
      ASSERT_EQ(0, vc::stream_insert_row(c, created[0], cols.defs,
                                         {vc::EditValue::of(i + 1), vc::EditValue::of_bytes(bytes_of(docs[i]))}))
          << stream_error(c, created[0]);
    ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {created[0], 1}));
    ASSERT_EQ("1,2", listed({.table = doc_table, .columns = {"vyr_xml_id"}, .order = "vyr_xml_id", .user = "editor1"}));
  }
  DB_XMLINDEX_INFO changed = make_index(u"books_doc", DB_XML_INDEX_OWN, tags,
                                        {{u"/book/title", DB_XML_TAG_TEXT},
                                         {u"/book/year", DB_XML_TAG_NUMBER},
                                         {u"/book/@lang", DB_XML_TAG_STRING},
                                         {u"/book/price", DB_XML_TAG_NUMBER}});
  ASSERT_EQ(0, column_request(c, SVR_REQ_XMLCOLUMN_ALTER, col, &changed));
  const std::string idx_table = "editor1.vyr_xml_idx" + n;
  // One row per value of the new tags; "cheap" is no number and marks its document (the
  // clean one keeps no mark).
  // A text or string tag's row holds its value as text, a number's as a number.
  EXPECT_EQ("1:/book/@lang:en:|1:/book/price::12.5|1:/book/title:Rivers of stone:|1:/book/year::1999|"
            "2:/book/@lang:fr:|2:/book/title:Les mots:|2:/book/year::2004",
            listed({.table = idx_table + " x JOIN vyr.vyr_xml_index_tags t ON t.tag_id = x.tag_id",
                    .columns = {"x.vyr_xml_id", "t.tag_name", "COALESCE(x.string_tag, x.text_tag)", "x.double_tag"},
                    .order = "x.vyr_xml_id, t.tag_name",
                    .column_sep = ":",
                    .row_sep = "|",
                    .user = "editor1"}));
  EXPECT_EQ("1:-1|2:1", listed({.table = doc_table,
                                .columns = {"vyr_xml_id", "COALESCE(doc_property, -1)"},
                                .order = "vyr_xml_id",
                                .column_sep = ":",
                                .row_sep = "|",
                                .user = "editor1"}));
  EXPECT_EQ("0", q("SELECT xflags & 32 FROM vyr.vyr_xml_columns WHERE column_id = " + n)) << "alteration finished";
  EXPECT_EQ(0, names_request(c, SVR_REQ_XMLINDEX_UPDATE_TEXT_INDEX, {u"books", u"doc"}));
  EXPECT_EQ(1, bed().text_search_rows(idx_table, "rivers"));
  EXPECT_EQ(1, bed().text_search_rows(idx_table, "mots"));

  // Without an index the index-values table goes; the documents stay.
  ASSERT_EQ(0, column_request(c, SVR_REQ_XMLCOLUMN_ALTER, col, nullptr));
  EXPECT_EQ("0", tables_listed("", {"vyr_xml_idx" + n}));
  EXPECT_EQ("2", as_editor1("SELECT count(*) FROM " + doc_table));
  EXPECT_EQ("code " + std::to_string(QO_XML_INDEX_NOEXIST), index_tags(c, u"books_doc")) << "its own definition went";
  // A column of documents cannot become one of the DBMS's own type.
  DB_XMLCOLUMN_INFO native = col;
  native.xflags = DB_XML_NATIVE;
  EXPECT_EQ(QO_XML_FLAG_CHANGE_REFUSED, column_request(c, SVR_REQ_XMLCOLUMN_ALTER, native, nullptr));
  EXPECT_EQ("2", as_editor1("SELECT count(*) FROM " + doc_table)) << "the documents stay";

  // Indexed again by a definition of its own, then deleted: the definition goes with it.
  DB_XMLINDEX_INFO again = make_index(u"books_doc", DB_XML_INDEX_OWN, tags, {{u"/book/title", DB_XML_TAG_TEXT}});
  ASSERT_EQ(0, column_request(c, SVR_REQ_XMLCOLUMN_ALTER, col, &again));
  EXPECT_EQ("/book/title:1", index_tags(c, u"books_doc"));
  // Where the DBMS drops no column, the column stays, its tables and catalogue row gone.
  EXPECT_EQ(column_drop_answer(), names_request(c, SVR_REQ_XMLCOLUMN_DELETE, {u"books", u"doc"}));
  EXPECT_EQ("code " + std::to_string(QO_XML_INDEX_NOEXIST), index_tags(c, u"books_doc")) << "its own definition went";
  EXPECT_EQ("0", tables_listed("", {"vyr_xml_doc" + n, "vyr_xml_idx" + n}));
  EXPECT_EQ(drops_columns() ? "" : "integer", bed().column_kind("editor1", "books", "doc"));
  if (drops_columns()) EXPECT_EQ(0, bed().count_constraints("editor1.books", "vyr_xmlid_fk" + n));
  EXPECT_EQ("0", q("SELECT object_flags & 8192 FROM vyr.vyr_table_registry WHERE table_name = 'books'"))
      << "no XML column is left, kept by the DBMS or not";
  EXPECT_EQ(QO_NOT_XML_COLUMN, names_request(c, SVR_REQ_XMLCOLUMN_DELETE, {u"books", u"doc"}));
  // Described again: no such XML column.
  ASSERT_EQ(0, CH_write_command(c.channel(), SVR_REQ_XMLCOLUMN_GET_INFO));
  ASSERT_EQ(0, CH_write_nstring(c.channel(), u"books"));
  ASSERT_EQ(0, CH_write_nstring(c.channel(), u"doc"));
  ASSERT_EQ(0, CH_read_long(c.channel(), &rc));
  EXPECT_EQ(QO_NOT_XML_COLUMN, rc);
}

// An existing column becomes an XML column of documents only when it is an integer column
// that allows NULLs and holds no value, in the business table and in the versioned
// table's adds table; a keyword without rows of its own is refused before anything is
// made. Each refusal leaves the table as it was; the empty nullable integer is taken.
TEST_F(VYR_ON_BED(XmlColumns), AnExistingColumnIsTakenOverOnlyWhenItIsAnEmptyNullableInteger) {
  namespace vc = vyr::client;
  ASSERT_EQ("", as_editor1("CREATE TABLE editor1.deeds (objectid integer NOT NULL, title varchar(40), held integer, "
                           "later integer, spare integer)"));
  ASSERT_EQ("", as_editor1("CREATE TABLE editor1.codes (objectid integer NOT NULL, code integer NOT NULL)"));
  ASSERT_EQ("", as_editor1("INSERT INTO editor1.deeds (objectid, title, held) VALUES (1, 'north', 5)"));
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  DB_REGINFO reg{};
  ASSERT_NO_FATAL_FAILURE(register_multiversioned(c, u"deeds", &reg));
  ASSERT_NO_FATAL_FAILURE(register_plain(c, u"codes"));
  // Row 1's later gets a value in a version's state: in the adds table alone.
  int64_t state = 0;
  ASSERT_NO_FATAL_FAILURE(work_state(c, &state));
  {
    int32_t created[5] = {};
    ASSERT_EQ(0, c.stream_create(created));
    ASSERT_EQ(0, vc::stream_query_state(c, created[0], state, 0, 0));
    vc::EditColumns cols;
    ASSERT_EQ(0, vc::stream_set_row_by_id(c, created[0], u"deeds", {u"later"}, &cols)) << stream_error(c, created[0]);
    ASSERT_EQ(0, vc::stream_update_row(c, created[0], cols.defs, {vc::EditValue::of(3), vc::EditValue::of(1)}))
        << stream_error(c, created[0]);
    ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {created[0], 1}));
  }
  ASSERT_EQ("1:", listed({.table = "editor1.deeds", .columns = {"objectid", "later"}, .column_sep = ":", .user = "editor1"}))
      << "the base row keeps no value";
  struct TakeOver {
    const char16_t* table;
    const char16_t* column;
    const char16_t* keyword;
    int32_t code;
  } takeovers[] = {
      {u"deeds", u"title", u"", QO_INVALID_COLUMN_TYPE},
      {u"codes", u"code", u"", QO_COLUMN_NOT_NULLABLE},  // an empty table: no value to find
      {u"deeds", u"held", u"", QO_XML_COLUMN_HAS_VALUES},
      {u"deeds", u"later", u"", QO_XML_COLUMN_HAS_VALUES},  // a value in the adds table only
      {u"deeds", u"spare", u"NOSUCH", QO_DBTUNE_KEYWORD_NOTFOUND},
  };
  for (const TakeOver& t : takeovers) {
    DB_XMLCOLUMN_INFO col = doc_column(t.table, t.column);
    const std::u16string keyword(t.keyword);
    std::copy(keyword.begin(), keyword.end(), col.config_keyword);
    EXPECT_EQ(t.code, column_request(c, SVR_REQ_XMLCOLUMN_CREATE, col, nullptr)) << narrow(t.column);
  }
  EXPECT_EQ("0", q("SELECT count(*) FROM vyr.vyr_xml_columns")) << "no refusal left a column";
  EXPECT_EQ("0", q("SELECT count(*) FROM vyr.vyr_table_registry WHERE object_flags & 8192 <> 0"));
  DB_XMLCOLUMN_INFO spare = doc_column(u"deeds", u"spare");
  ASSERT_EQ(0, column_request(c, SVR_REQ_XMLCOLUMN_CREATE, spare, nullptr));
  EXPECT_EQ("integer", bed().column_kind("editor1", "deeds", "spare")) << "the column itself, taken over";
  const std::string n = q("SELECT column_id FROM vyr.vyr_xml_columns WHERE column_name = 'spare'");
  ASSERT_FALSE(n.empty());
  EXPECT_EQ("1", tables_listed("editor1", {"vyr_xml_doc" + n}));
}

// A column of the DBMS's own XML type: the column itself, no document table, the
// registration marked as holding native XML and the column registered as XML; asked
// again on the column it made, refused as there (or, where the back-end describes no
// such column, nothing more made). A back-end without an XML type of its own refuses the
// column before anything is made.
TEST_F(VYR_ON_BED(XmlColumns), ANativeColumnIsTheDbmsXmlTypeWithItsIndexes) {
  ASSERT_EQ("", as_editor1("CREATE TABLE editor1.deeds (objectid integer NOT NULL, title varchar(40))"));
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  ASSERT_NO_FATAL_FAILURE(register_plain(c, u"deeds"));
  DB_XMLCOLUMN_INFO col = doc_column(u"deeds", u"deed");
  col.xflags = DB_XML_NATIVE;
  const int32_t made = answer_of("XML column of the DBMS's type", 0);
  ASSERT_EQ(made, column_request(c, SVR_REQ_XMLCOLUMN_CREATE, col, nullptr));
  if (made != 0) {
    EXPECT_EQ("", bed().column_kind("editor1", "deeds", "deed"));
    EXPECT_EQ("0", native_xml_flag("deeds"));
    EXPECT_EQ("0", q("SELECT object_flags & 8192 FROM vyr.vyr_table_registry WHERE table_name = 'deeds'"));
    EXPECT_EQ("0", q("SELECT count(*) FROM vyr.vyr_xml_columns")) << "no document table in its place";
    return;
  }
  EXPECT_EQ("xml", bed().column_kind("editor1", "deeds", "deed"));
  EXPECT_EQ(std::to_string(DB_REG_NATIVE_XML), native_xml_flag("deeds"));
  EXPECT_EQ("0", q("SELECT count(*) FROM vyr.vyr_xml_columns")) << "no document table of the engine's own";
  DB_COLUMN_REGINFO deed{};
  ASSERT_TRUE(registered_column(c, u"deeds", "deed", &deed));
  EXPECT_EQ(DB_CT_XML, deed.vyr_type);
  EXPECT_EQ(answer_of("XML column of the DBMS's type asked for again", QO_XML_COLUMN_EXISTS),
            column_request(c, SVR_REQ_XMLCOLUMN_CREATE, col, nullptr))
      << "asked again";
  EXPECT_EQ("xml", bed().column_kind("editor1", "deeds", "deed"));
}

// Columns of the DBMS's own XML type deleted one by one: the registration stays marked as
// holding native XML while a column of that type is left in the table, and loses the
// mark with the last one (where the DBMS drops no column, the column stays of that type
// and so does the mark). A back-end without an XML type of its own makes none.
TEST_F(VYR_ON_BED(XmlColumns), TheLastNativeColumnDeletedTakesTheNativeMark) {
  ASSERT_EQ("", as_editor1("CREATE TABLE editor1.deeds (objectid integer NOT NULL, title varchar(40))"));
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  ASSERT_NO_FATAL_FAILURE(register_plain(c, u"deeds"));
  const int32_t made = answer_of("XML column of the DBMS's type", 0);
  for (const char16_t* name : {u"deed", u"note"}) {
    DB_XMLCOLUMN_INFO col = doc_column(u"deeds", name);
    col.xflags = DB_XML_NATIVE;
    ASSERT_EQ(made, column_request(c, SVR_REQ_XMLCOLUMN_CREATE, col, nullptr));
  }
  if (made != 0) return;
  const std::string marked = std::to_string(DB_REG_NATIVE_XML);
  ASSERT_EQ(marked, native_xml_flag("deeds"));
  EXPECT_EQ(column_drop_answer(), names_request(c, SVR_REQ_XMLCOLUMN_DELETE, {u"deeds", u"deed"}));
  EXPECT_EQ(marked, native_xml_flag("deeds")) << "note is left";
  EXPECT_EQ(column_drop_answer(), names_request(c, SVR_REQ_XMLCOLUMN_DELETE, {u"deeds", u"note"}));
  EXPECT_EQ(drops_columns() ? "0" : marked, native_xml_flag("deeds")) << "none is left";
  EXPECT_EQ(drops_columns() ? "" : "xml", bed().column_kind("editor1", "deeds", "note"));
  EXPECT_EQ("0", q("SELECT object_flags & 8192 FROM vyr.vyr_table_registry WHERE table_name = 'deeds'"));
}

// A column whose client names no storage takes the one its keyword's XML_COLUMN_STORAGE
// names: the DBMS's own type (DB_XML) or documents in tables of the engine's own
// (VYR_XML). A back-end without an XML type of its own keeps every column's documents in
// tables of its own, whatever the keyword names.
TEST_F(VYR_ON_BED(XmlColumns), AColumnWithoutAStorageTakesTheKeywords) {
  ASSERT_NO_FATAL_FAILURE(storage_keywords());
  for (const char* table : {"deeds", "memos"})
    ASSERT_EQ("", as_editor1("CREATE TABLE editor1." + std::string(table) + " (objectid integer NOT NULL, title varchar(40))"));
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  for (const auto& [table, keyword] : {std::pair{u"deeds", u"NATIVEXML"}, std::pair{u"memos", u"DOCXML"}}) {
    ASSERT_NO_FATAL_FAILURE(register_plain(c, table, keyword));
    DB_XMLCOLUMN_INFO col = doc_column(table, u"doc");
    col.xflags = 0;
    const std::u16string k(keyword);
    std::copy(k.begin(), k.end(), col.config_keyword);
    ASSERT_EQ(0, column_request(c, SVR_REQ_XMLCOLUMN_CREATE, col, nullptr)) << narrow(table);
  }
  const auto in_document_tables = [&](const std::string& table) {
    EXPECT_EQ("integer", bed().column_kind("editor1", table, "doc")) << table << ": documents in tables of their own";
    const std::string n = q("SELECT column_id FROM vyr.vyr_xml_columns c JOIN vyr.vyr_table_registry r ON "
                            "r.registration_id = c.registration_id WHERE r.table_name = '" + table + "'");
    ASSERT_FALSE(n.empty()) << table;
    EXPECT_EQ("1", tables_listed("editor1", {"vyr_xml_doc" + n})) << table;
    EXPECT_EQ("8192", q("SELECT object_flags & 8192 FROM vyr.vyr_table_registry WHERE table_name = '" + table + "'"));
  };
  if (answer_of("XML column of the DBMS's type", 0) == 0) {
    EXPECT_EQ("xml", bed().column_kind("editor1", "deeds", "doc")) << "the DBMS's own type";
    EXPECT_EQ(std::to_string(DB_REG_NATIVE_XML), native_xml_flag("deeds"));
  } else {
    in_document_tables("deeds");
    EXPECT_EQ("0", native_xml_flag("deeds"));
  }
  in_document_tables("memos");
}

// A registered column's type set to XML follows its table's keyword: taken where the
// keyword keeps XML in the DBMS's own type (the column is of that type already: nothing
// changes), refused where the keyword keeps documents in tables of the engine's own. A
// back-end without an XML type of its own keeps documents in its tables whatever the
// keyword names: the column is refused there too, and stays itself.
TEST_F(VYR_ON_BED(XmlColumns), ARegisteredColumnsStorageFollowsTheKeyword) {
  ASSERT_NO_FATAL_FAILURE(storage_keywords());
  const bool native = answer_of("XML column of the DBMS's type", 0) == 0;
  ASSERT_EQ("", as_editor1(std::string("CREATE TABLE editor1.deeds (objectid integer NOT NULL, notes ") +
                           (native ? "xml)" : "varchar(40))")));
  ASSERT_EQ("", as_editor1("CREATE TABLE editor1.memos (objectid integer NOT NULL, title varchar(40))"));
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  struct Table {
    const char16_t* name;
    const char16_t* keyword;
    const char* column;
    int32_t code;
  } tables[] = {{u"deeds", u"NATIVEXML", "notes", native ? 0 : QO_INVALID_COLUMN_TYPE},
                {u"memos", u"DOCXML", "title", QO_INVALID_COLUMN_TYPE}};
  for (const Table& t : tables) {
    ASSERT_NO_FATAL_FAILURE(register_plain(c, t.name, t.keyword));
    DB_COLUMN_REGINFO as_xml{};
    ASSERT_TRUE(registered_column(c, t.name, t.column, &as_xml)) << t.column;
    as_xml.vyr_type = DB_CT_XML;
    EXPECT_EQ(t.code, vyr::client::registered_column_alter(c, t.name, as_xml)) << t.column;
  }
  EXPECT_EQ(native ? "xml" : "text", bed().column_kind("editor1", "deeds", "notes"));
  EXPECT_EQ("text", bed().column_kind("editor1", "memos", "title")) << "the refused column stays itself";
}

// A changed index changes its column's index rows in place: the rows of the tags it
// keeps stay as they were written (same rows, same tag ids), a tag that goes takes its
// rows along, a tag whose type changes and a new tag get rows from the documents, the
// marks follow the new types, and searches answer by the new index.
VYR_CASE_NEEDS(XmlColumns, AnIndexChangeKeepsTheRowsOfTheTagsItKeeps, "DB_xml_alter_index");
TEST_F(VYR_ON_BED(XmlColumns), AnIndexChangeKeepsTheRowsOfTheTagsItKeeps) {
  ASSERT_EQ("", as_editor1("CREATE TABLE editor1.books (objectid integer NOT NULL, title varchar(40))"));
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  ASSERT_NO_FATAL_FAILURE(register_plain(c, u"books"));
  std::vector<DB_XMLINDEX_TAG> tags;
  DB_XMLINDEX_INFO before = make_index(u"books_doc", DB_XML_INDEX_OWN, tags,
                                       {{u"/book/title", DB_XML_TAG_TEXT},
                                        {u"/book/price", DB_XML_TAG_NUMBER},
                                        {u"/book/@isbn", DB_XML_TAG_STRING},
                                        {u"/book/@lang", DB_XML_TAG_STRING}});
  DB_XMLCOLUMN_INFO col = doc_column(u"books", u"doc");
  ASSERT_EQ(0, column_request(c, SVR_REQ_XMLCOLUMN_CREATE, col, &before));
  const std::string n = q("SELECT column_id FROM vyr.vyr_xml_columns WHERE column_name = 'doc'");
  const std::string doc_table = "editor1.vyr_xml_doc" + n, idx_table = "editor1.vyr_xml_idx" + n;
  const char* docs[] = {
      "<book isbn=\"A-1\" lang=\"en\"><title>Rivers of stone</title><price>12.5</price><year>1999</year></book>",
      "<book isbn=\"B-2\" lang=\"fr\"><title>Les mots</title><price>cheap</price></book>",
      "<book isbn=\"C-3\" lang=\"en\"><title>Stone age</title><price>20</price><year>2004</year></book>",
  };
  int32_t created[5] = {};
  ASSERT_EQ(0, c.stream_create(created));
  const int32_t stream = created[0];
  vc::EditColumns cols;
  ASSERT_EQ(0, vc::stream_insert_table(c, stream, u"books", {u"objectid", u"title", u"doc"}, &cols))
      << stream_error(c, stream);
  for (int32_t i = 0; i < 3; ++i)
    ASSERT_EQ(0, vc::stream_insert_row(c, stream, cols.defs,
                                       {vc::EditValue::of(i + 1), vc::EditValue::of_text(u"b"),
                                        vc::EditValue::of_bytes(bytes_of(docs[i]))}))
        << stream_error(c, stream);
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
  ASSERT_EQ(0, names_request(c, SVR_REQ_XMLINDEX_UPDATE_TEXT_INDEX, {u"books", u"doc"}));

  const std::string tagged = idx_table + " x JOIN vyr.vyr_xml_index_tags t ON t.tag_id = x.tag_id JOIN editor1.books b ON "
                             "b.doc = x.vyr_xml_id";
  // Each row of a tag as it was written: document, tag id and the row's own mark.
  auto rows_of = [&](const char* tag) {
    return listed({.table = tagged,
                   .columns = {"b.objectid", "x.tag_id", bed().xml_index_row_mark()},
                   .where = "t.tag_name = '" + std::string(tag) + "'",
                   .order = "b.objectid",
                   .column_sep = ":",
                   .row_sep = "|",
                   .user = "editor1"});
  };
  // Each row's value: "text:" for a text or string, ":number" for a number.
  auto values_of = [&](const char* tag) {
    return listed({.table = tagged,
                   .columns = {"b.objectid", "COALESCE(x.string_tag, x.text_tag)", "x.double_tag"},
                   .where = "t.tag_name = '" + std::string(tag) + "'",
                   .order = "b.objectid",
                   .column_sep = ":",
                   .row_sep = "|",
                   .user = "editor1"});
  };
  auto marks = [&] {
    return listed({.table = doc_table + " d JOIN editor1.books b ON b.doc = d.vyr_xml_id",
                   .columns = {"b.objectid", "COALESCE(d.doc_property, 0)"},
                   .order = "b.objectid",
                   .column_sep = ":",
                   .row_sep = "|",
                   .user = "editor1"});
  };
  auto search = [&](const char16_t* xpath) {
    const VYRWCHAR* tables[] = {u"books"};
    const VYRWCHAR* columns[] = {u"objectid", u"title"};
    DB_XPATH_SEARCH x{u"books", u"doc", xpath};
    DB_QUERYINFO qi{};
    qi.table_count = 1, qi.tables = tables, qi.column_count = 2, qi.columns = columns;
    qi.xpath_count = 1, qi.xpath_searches = &x;
    return query_id_texts(c, stream, qi);
  };
  const std::string titles = rows_of("/book/title"), isbns = rows_of("/book/@isbn");
  ASSERT_EQ(3u, std::count(titles.begin(), titles.end(), '|') + 1u) << titles;
  EXPECT_EQ("1:0|2:1|3:0", marks()) << "\"cheap\" is no number";
  EXPECT_EQ("1:b,3:b", search(u"/book[title = \"stone\"]"));

  // Title and isbn stay (isbn with a description of its own), lang goes, price becomes a
  // string, year comes.
  DB_XMLINDEX_INFO after = make_index(u"books_doc", DB_XML_INDEX_OWN, tags,
                                      {{u"/book/title", DB_XML_TAG_TEXT},
                                       {u"/book/@isbn", DB_XML_TAG_STRING},
                                       {u"/book/price", DB_XML_TAG_STRING},
                                       {u"/book/year", DB_XML_TAG_NUMBER}});
  const std::u16string described = u"the book's number";
  std::copy(described.begin(), described.end(), after.tags[1].description);
  ASSERT_EQ(0, column_request(c, SVR_REQ_XMLCOLUMN_ALTER, col, &after));
  EXPECT_EQ(titles, rows_of("/book/title")) << "the kept tag's rows are the ones written with the documents";
  EXPECT_EQ(isbns, rows_of("/book/@isbn"));
  EXPECT_EQ("the book's number", q("SELECT description FROM vyr.vyr_xml_index_tags WHERE tag_name = '/book/@isbn'"));
  EXPECT_EQ("", values_of("/book/@lang"));
  EXPECT_EQ("0", as_editor1("SELECT count(*) FROM " + idx_table + " x WHERE NOT EXISTS (SELECT 1 FROM "
                            "vyr.vyr_xml_index_tags t WHERE t.tag_id = x.tag_id)"))
      << "no row of a tag that left";
  EXPECT_EQ("1:12.5:|2:cheap:|3:20:", values_of("/book/price"));
  EXPECT_EQ("1::1999|3::2004", values_of("/book/year"));
  EXPECT_EQ("1:0|2:0|3:0", marks()) << "\"cheap\" fits a string";
  EXPECT_EQ("0", q("SELECT xflags & 32 FROM vyr.vyr_xml_columns WHERE column_id = " + n));

  EXPECT_EQ("1:b,3:b", search(u"/book[title = \"stone\"]")) << "kept rows answer as before";
  EXPECT_EQ("2:b", search(u"/book[@isbn = \"B-2\"]"));
  EXPECT_EQ("3:b", search(u"/book[year > 2000]"));
  EXPECT_EQ("2:b", search(u"/book[price = \"CHEAP\"]"));
  EXPECT_EQ("", search(u"/book[@lang = \"en\"]")) << "a tag that left finds nothing";
}

// An index change that stops half-way (a stored string value too long for its new tag)
// leaves the column marked; once the document is mended, asking for the same index again
// finishes the change: the index rows are built and the mark goes.
TEST_F(VYR_ON_BED(XmlColumns), AnIndexChangeThatStoppedHalfWayIsFinishedByTheNextOne) {
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  std::string n;
  ASSERT_NO_FATAL_FAILURE(doc_table(c, u"books", u"/book/title", &n));
  const std::string doc_table = "editor1.vyr_xml_doc" + n, idx_table = "editor1.vyr_xml_idx" + n;
  auto store = [&](const std::string& code) {
    return as_editor1("DELETE FROM " + doc_table + "; INSERT INTO " + doc_table +
                      " (vyr_xml_id, xml_doc, xml_doc_val) VALUES (1, " +
                      bytes_sql(stored_hex("<book><title>Rivers</title><code>" + code + "</code></book>")) +
                      ", 'Rivers')");
  };
  ASSERT_EQ("", store(std::string(257, 'x')));
  std::vector<DB_XMLINDEX_TAG> tags;
  DB_XMLINDEX_INFO changed = make_index(u"books_doc", DB_XML_INDEX_OWN, tags,
                                        {{u"/book/title", DB_XML_TAG_TEXT}, {u"/book/code", DB_XML_TAG_STRING}});
  DB_XMLCOLUMN_INFO col = doc_column(u"books", u"doc");
  EXPECT_EQ(QO_XML_INVALID_TAG_VALUE, column_request(c, SVR_REQ_XMLCOLUMN_ALTER, col, &changed));
  EXPECT_EQ("32", q("SELECT xflags & 32 FROM vyr.vyr_xml_columns WHERE column_id = " + n)) << "marked unfinished";
  ASSERT_EQ("", store("B-2"));
  ASSERT_EQ(0, column_request(c, SVR_REQ_XMLCOLUMN_ALTER, col, &changed));
  EXPECT_EQ("/book/code:B-2|/book/title:Rivers",
            listed({.table = idx_table + " x JOIN vyr.vyr_xml_index_tags t ON t.tag_id = x.tag_id",
                    .columns = {"t.tag_name", "COALESCE(x.string_tag, x.text_tag)"},
                    .order = "t.tag_name",
                    .column_sep = ":",
                    .row_sep = "|",
                    .user = "editor1"}));
  EXPECT_EQ("0", q("SELECT xflags & 32 FROM vyr.vyr_xml_columns WHERE column_id = " + n)) << "the change is finished";
}

// A layer query that carries XPath searches reads exactly the rows whose documents
// match: the subquery form for steps with predicates (alone, chained, and in groups),
// the log-file form for what it cannot write (a path alone), where a text compared with
// "=" must be the tag's whole value. Searches the query cannot take are refused, and the
// log files a search made go with its query.
TEST_F(VYR_ON_BED(XmlColumns), XPathSearchesReadTheRowsOfTheMatchingDocuments) {
  ASSERT_EQ("", as_editor1("CREATE TABLE editor1.books (objectid integer NOT NULL, title varchar(40))"));
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  ASSERT_NO_FATAL_FAILURE(register_plain(c, u"books"));
  std::vector<DB_XMLINDEX_TAG> tags;
  DB_XMLINDEX_INFO own = make_index(u"books_doc", DB_XML_INDEX_OWN, tags,
                                    {{u"/book/title", DB_XML_TAG_TEXT},
                                     {u"/book/price", DB_XML_TAG_NUMBER},
                                     {u"/book/year", DB_XML_TAG_NUMBER},
                                     {u"/book/@isbn", DB_XML_TAG_STRING}});
  DB_XMLCOLUMN_INFO col = doc_column(u"books", u"doc");
  ASSERT_EQ(0, column_request(c, SVR_REQ_XMLCOLUMN_CREATE, col, &own));
  struct Book {
    int32_t id;
    const char16_t* title;
    const char* doc;
  } books[] = {
      {1, u"rivers", "<book isbn=\"A-1\"><title>Rivers of stone</title><price>12.5</price><year>1999</year></book>"},
      {2, u"mots", "<book isbn=\"B-2\"><title>Les mots</title><price>3</price></book>"},
      {3, u"age", "<book isbn=\"C-3\"><title>Stone age</title><price>20</price><year>2004</year></book>"},
      {4, u"none", nullptr},
  };
  int32_t created[5] = {};
  ASSERT_EQ(0, c.stream_create(created));
  const int32_t stream = created[0];
  vc::EditColumns cols;
  ASSERT_EQ(0, vc::stream_insert_table(c, stream, u"books", {u"objectid", u"title", u"doc"}, &cols))
      << stream_error(c, stream);
  for (const Book& b : books)
    ASSERT_EQ(0, vc::stream_insert_row(c, stream, cols.defs,
                                       {vc::EditValue::of(b.id), vc::EditValue::of_text(b.title),
                                        b.doc ? vc::EditValue::of_bytes(bytes_of(b.doc)) : vc::EditValue::null_value()}))
        << stream_error(c, stream);
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
  ASSERT_EQ(0, names_request(c, SVR_REQ_XMLINDEX_UPDATE_TEXT_INDEX, {u"books", u"doc"}));
  const std::string logs_before = bed().log_files_after_searches("editor1");

  // "id:title" of the rows a query with these searches on books.doc reads.
  auto search = [&](std::vector<std::u16string> xpaths, const char16_t* column = u"doc",
                    const char16_t* table = u"books") {
    const VYRWCHAR* tables[] = {u"books"};
    const VYRWCHAR* columns[] = {u"objectid", u"title"};
    std::vector<DB_XPATH_SEARCH> searches;
    for (const std::u16string& x : xpaths) searches.push_back({table, column, x.c_str()});
    DB_QUERYINFO qi{};
    qi.table_count = 1, qi.tables = tables, qi.column_count = 2, qi.columns = columns;
    qi.xpath_count = int32_t(searches.size()), qi.xpath_searches = searches.data();
    return query_id_texts(c, stream, qi);
  };
  // A back-end that writes no subquery for a group inside a predicate reads it from log
  // files, where a text compared with "=" is the tag's whole value.
  const bool group_in_subquery = answer_of("XPath search: a group in a predicate read by a subquery", 1) != 0;
  // Likewise a back-end whose subquery takes no AND between steps.
  const bool steps_and_in_subquery = answer_of("XPath search: an AND between steps read by a subquery", 1) != 0;
  struct Case {
    const char* what;
    std::vector<std::u16string> xpaths;
    const char* rows;
  } cases[] = {
      {"no search", {}, "1:rivers,2:mots,3:age,4:none"},
      {"a string", {u"/book[@isbn = \"b-2\"]"}, "2:mots"},
      {"a number", {u"/book[price > 10]"}, "1:rivers,3:age"},
      {"a word of a text", {u"/book[title = \"stone\"]"}, "1:rivers,3:age"},
      {"a word absent", {u"/book[title != \"stone\"]"}, "2:mots"},
      {"two predicates of one step", {u"/book[price > 10 AND @isbn != \"A-1\"]"}, "3:age"},
      {"two steps, or", {u"/book[@isbn = \"A-1\"] OR /book[price < 5]"}, "1:rivers,2:mots"},
      {"a group of steps", {u"(/book[price > 15] OR /book[@isbn = \"B-2\"]) AND /book[title = \"stone\"]"},
       steps_and_in_subquery ? "3:age" : ""},
      {"a group in a predicate", {u"/book[(price > 15 OR @isbn = \"A-1\") AND title = \"rivers\"]"},
       group_in_subquery ? "1:rivers" : ""},
      {"a group in a predicate, a whole text",
       {u"/book[(price > 15 OR @isbn = \"A-1\") AND title = \"Rivers of stone\"]"}, "1:rivers"},
      {"and before or", {u"/book[price > 15] AND /book[price < 25] OR /book[@isbn = \"B-2\"]"}, "2:mots,3:age"},
      {"two searches, both met", {u"/book[price > 10]", u"/book[title = \"age\"]"}, "3:age"},
      {"a word anywhere in the document", {u"//*[CONTAINS(doc, \"mots\")]"}, "2:mots"},
      // A path alone has no subquery: its documents come from a log file.
      {"a path alone", {u"/book/year"}, "1:rivers,3:age"},
      {"log files combined", {u"/book/year AND /book[@isbn = \"C-3\"]"}, "3:age"},
      {"log files, a whole text", {u"/book/year AND /book[title = \"Stone age\"]"}, "3:age"},
      {"log files, a word is no whole text", {u"/book/year AND /book[title = \"stone\"]"}, ""},
      {"log files in a group", {u"(/book/year OR /book[price < 5]) AND /book[price > 2]"}, "1:rivers,2:mots,3:age"},
  };
  for (const Case& k : cases) EXPECT_EQ(k.rows, search(k.xpaths)) << k.what;
  EXPECT_EQ(logs_before, bed().log_files_after_searches("editor1")) << "the searches' log files are gone";

  struct Refusal {
    const char* what;
    std::u16string xpath;
    const char16_t* column;
    const char16_t* table;
    int32_t code;
  } refusals[] = {
      {"not an XML column", u"/book[price > 1]", u"title", u"books", QO_NOT_XML_COLUMN},
      {"no such column", u"/book[price > 1]", u"notes", u"books", QO_NOT_XML_COLUMN},
      {"a table outside the query", u"/book[price > 1]", u"doc", u"maps", QO_XML_TABLE_NOT_IN_QUERY},
      {"no expression to read", u"/book[price >", u"doc", u"books", QO_XML_VALIDATION},
  };
  for (const Refusal& r : refusals) {
    const std::string code = std::to_string(answer_of(std::string("XPath search: ") + r.what, r.code));
    EXPECT_EQ("query " + code, search({r.xpath}, r.column, r.table).substr(0, 6 + code.size())) << r.what;
  }
  EXPECT_EQ("1:rivers,2:mots,3:age,4:none", search({})) << "the stream serves the next query";
}

// A layer query that carries log-file and document-property searches reads exactly the
// rows whose documents the log files list and whose property is one of those searched
// (1: a tag value of the document does not fit its index tag's type; 0: a re-index found
// it clean again), together with XPath searches; searches the query cannot take are
// refused.
TEST_F(VYR_ON_BED(XmlColumns), LogFileAndPropertySearchesReadTheRowsOfTheirDocuments) {
  ASSERT_EQ("", as_editor1("CREATE TABLE editor1.books (objectid integer NOT NULL, title varchar(40))"));
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  ASSERT_NO_FATAL_FAILURE(register_plain(c, u"books"));
  std::vector<DB_XMLINDEX_TAG> tags;
  DB_XMLINDEX_INFO own = make_index(u"books_doc", DB_XML_INDEX_OWN, tags, {{u"/book/price", DB_XML_TAG_NUMBER}});
  DB_XMLCOLUMN_INFO col = doc_column(u"books", u"doc");
  ASSERT_EQ(0, column_request(c, SVR_REQ_XMLCOLUMN_CREATE, col, &own));
  struct Book {
    int32_t id;
    const char16_t* title;
    const char* doc;
  } books[] = {
      {1, u"rivers", "<book><price>12.5</price></book>"},
      {2, u"mots", "<book><price>cheap</price></book>"},
      {3, u"age", "<book><price>20</price></book>"},
      {4, u"none", nullptr},
  };
  int32_t created[5] = {};
  ASSERT_EQ(0, c.stream_create(created));
  const int32_t stream = created[0];
  vc::EditColumns cols;
  ASSERT_EQ(0, vc::stream_insert_table(c, stream, u"books", {u"objectid", u"title", u"doc"}, &cols))
      << stream_error(c, stream);
  for (const Book& b : books)
    ASSERT_EQ(0, vc::stream_insert_row(c, stream, cols.defs,
                                       {vc::EditValue::of(b.id), vc::EditValue::of_text(b.title),
                                        b.doc ? vc::EditValue::of_bytes(bytes_of(b.doc)) : vc::EditValue::null_value()}))
        << stream_error(c, stream);
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));

  // A log file of the documents of rows 1 and 3.
  DB_LOGFILE_INFO picked{};
  const std::u16string name = u"PICKED_DOCS", table = u"editor1.books";
  std::copy(name.begin(), name.end(), picked.name);
  std::copy(table.begin(), table.end(), picked.table_name);
  picked.flags = DB_LOG_ROWID | DB_LOG_PERSISTENT;
  ASSERT_EQ(0, vc::log_create(c, &picked));
  int32_t fd = 0;
  ASSERT_EQ(0, vc::log_open(c, name, 2, u"", 0, &fd));
  std::vector<int64_t> docs;
  for (const char* id : {"1", "3"})
    docs.push_back(std::stoll(as_editor1(std::string("SELECT doc FROM editor1.books WHERE objectid = ") + id)));
  ASSERT_EQ(0, vc::log_add_id_list(c, fd, docs));
  ASSERT_EQ(0, vc::log_close(c, fd));
  // Row 1's document as a re-index leaves a document it found clean again: property 0
  // (a document never marked keeps none, and no property search finds it).
  const std::string doc_table =
      "editor1.vyr_xml_doc" + q("SELECT column_id FROM vyr.vyr_xml_columns WHERE column_name = 'doc'");
  ASSERT_EQ("", as_editor1("UPDATE " + doc_table + " SET doc_property = 0 WHERE vyr_xml_id = " + std::to_string(docs[0])));

  struct Search {
    std::vector<DB_XML_LOG_SEARCH> logs;
    std::vector<DB_XML_PROPERTY_SEARCH> properties;
    std::vector<DB_XPATH_SEARCH> xpaths;
  };
  // "id:title" of the rows a query of books with these searches reads.
  auto search = [&](const Search& k) {
    const VYRWCHAR* tables[] = {u"books"};
    const VYRWCHAR* columns[] = {u"objectid", u"title"};
    DB_QUERYINFO qi{};
    qi.table_count = 1, qi.tables = tables, qi.column_count = 2, qi.columns = columns;
    qi.xml_log_count = int32_t(k.logs.size()), qi.xml_log_searches = k.logs.data();
    qi.property_count = int32_t(k.properties.size()), qi.property_searches = k.properties.data();
    qi.xpath_count = int32_t(k.xpaths.size()), qi.xpath_searches = k.xpaths.data();
    return query_id_texts(c, stream, qi);
  };
  const DB_XML_LOG_SEARCH listed{u"books", u"doc", u"PICKED_DOCS"};
  const DB_XML_PROPERTY_SEARCH clean{u"books", u"doc", 0}, misfit{u"editor1.books", u"doc", 1};
  struct Case {
    const char* what;
    Search searches;
    const char* rows;
  } cases[] = {
      {"the listed documents", {{listed}, {}, {}}, "1:rivers,3:age"},
      {"a misfitting document", {{}, {misfit}, {}}, "2:mots"},
      {"a clean document", {{}, {clean}, {}}, "1:rivers"},
      {"one of two properties", {{}, {clean, misfit}, {}}, "1:rivers,2:mots"},
      {"listed and misfitting", {{listed}, {misfit}, {}}, ""},
      {"listed, with an XPath search", {{listed}, {}, {{u"books", u"doc", u"/book[price > 15]"}}}, "3:age"},
      {"a property, with an XPath search", {{}, {clean}, {{u"books", u"doc", u"/book[price < 15]"}}}, "1:rivers"},
  };
  for (const Case& k : cases) EXPECT_EQ(k.rows, search(k.searches)) << k.what;

  struct Refusal {
    const char* what;
    Search searches;
    int32_t code;
  } refusals[] = {
      {"a log file on a column that is not XML", {{{u"books", u"title", u"PICKED_DOCS"}}, {}, {}}, QO_NOT_XML_COLUMN},
      {"a property of a table outside the query", {{}, {{u"maps", u"doc", 0}}, {}}, QO_XML_TABLE_NOT_IN_QUERY},
      {"a property of no such column", {{}, {{u"books", u"notes", 0}}, {}}, QO_NOT_XML_COLUMN},
  };
  for (const Refusal& r : refusals) {
    const std::string code = std::to_string(answer_of(std::string("XML search: ") + r.what, r.code));
    EXPECT_EQ("query " + code, search(r.searches).substr(0, 6 + code.size())) << r.what;
  }
  EXPECT_EQ("query", search({{{u"books", u"doc", u"NO_SUCH_LOG"}}, {}, {}}).substr(0, 5)) << "an unknown log file";
  EXPECT_EQ("1:rivers,2:mots,3:age,4:none", search({})) << "the stream serves the next query";
  ASSERT_EQ(0, vc::log_delete(c, name));
}

// A search of a versioned table reads the documents of the rows the stream's state sees:
// a document changed in a version's state is found there, DEFAULT finds what it had;
// property searches read the properties of the state's documents.
TEST_F(VYR_ON_BED(XmlColumns), XPathSearchesOfAVersionedTableReadTheStatesDocuments) {
  ASSERT_EQ("", as_editor1("CREATE TABLE editor1.books (objectid integer NOT NULL, title varchar(40))"));
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  ASSERT_NO_FATAL_FAILURE(register_plain(c, u"books"));
  std::vector<DB_XMLINDEX_TAG> tags;
  DB_XMLINDEX_INFO own = make_index(u"books_doc", DB_XML_INDEX_OWN, tags, {{u"/book/price", DB_XML_TAG_NUMBER}});
  DB_XMLCOLUMN_INFO col = doc_column(u"books", u"doc");
  ASSERT_EQ(0, column_request(c, SVR_REQ_XMLCOLUMN_CREATE, col, &own));
  auto doc = [](int price) { return "<book><price>" + std::to_string(price) + "</price></book>"; };
  int32_t created[5] = {};
  ASSERT_EQ(0, c.stream_create(created));
  const int32_t stream = created[0];
  vc::EditColumns cols;
  ASSERT_EQ(0, vc::stream_insert_table(c, stream, u"books", {u"objectid", u"title", u"doc"}, &cols))
      << stream_error(c, stream);
  for (int32_t id : {1, 2, 3})
    ASSERT_EQ(0, vc::stream_insert_row(c, stream, cols.defs,
                                       {vc::EditValue::of(id), vc::EditValue::of_text(u"b"),
                                        vc::EditValue::of_bytes(bytes_of(doc(id * 10)))}))
        << stream_error(c, stream);
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
  DB_REGINFO reg{};
  ASSERT_EQ(0, c.registration_get_by_name(u"books", &reg));
  reg.object_flags |= DB_REG_MULTIVERSION;
  ASSERT_EQ(0, c.registration_alter(reg));
  int64_t state = 0;
  ASSERT_NO_FATAL_FAILURE(work_state(c, &state));
  ASSERT_EQ(0, vc::stream_query_state(c, stream, state, 0, 0));
  ASSERT_EQ(0, vc::stream_set_row_by_id(c, stream, u"books", {u"doc"}, &cols)) << stream_error(c, stream);
  ASSERT_EQ(0, vc::stream_update_row(c, stream, cols.defs, {vc::EditValue::of_bytes(bytes_of(doc(50))), vc::EditValue::of(1)}))
      << stream_error(c, stream);
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));

  auto search = [&](int32_t on, const char16_t* xpath, std::vector<DB_XML_PROPERTY_SEARCH> properties = {}) {
    if (on == stream && vc::stream_query_state(c, stream, state, 0, 0) != 0) return std::string("state");
    const VYRWCHAR* tables[] = {u"books"};
    const VYRWCHAR* columns[] = {u"objectid", u"title"};
    DB_XPATH_SEARCH x{u"books", u"doc", xpath};
    DB_QUERYINFO qi{};
    qi.table_count = 1, qi.tables = tables, qi.column_count = 2, qi.columns = columns;
    qi.xpath_count = xpath ? 1 : 0, qi.xpath_searches = &x;
    qi.property_count = int32_t(properties.size()), qi.property_searches = properties.data();
    return query_id_texts(c, on, qi);
  };
  EXPECT_EQ("1:b,3:b", search(stream, u"/book[price > 25]")) << "the state's own document";
  EXPECT_EQ("1:b", search(stream, u"/book/price AND /book[price = 50]")) << "by log files";
  // The documents the state shares with DEFAULT: row 2's marked clean, row 3's misfitting.
  const std::string doc_table =
      "editor1.vyr_xml_doc" + q("SELECT column_id FROM vyr.vyr_xml_columns WHERE column_name = 'doc'");
  for (const char* mark : {"0 WHERE vyr_xml_id = (SELECT doc FROM editor1.books WHERE objectid = 2)",
                           "1 WHERE vyr_xml_id = (SELECT doc FROM editor1.books WHERE objectid = 3)"})
    ASSERT_EQ("", as_editor1("UPDATE " + doc_table + " SET doc_property = " + mark));
  const DB_XML_PROPERTY_SEARCH clean{u"books", u"doc", 0}, misfit{u"books", u"doc", 1};
  EXPECT_EQ("3:b", search(stream, u"/book[price > 25]", {misfit})) << "a property with a search of its column";
  EXPECT_EQ("2:b,3:b", search(stream, nullptr, {clean, misfit})) << "one of two properties";
  ASSERT_EQ(0, c.stream_create(created));
  EXPECT_EQ("3:b", search(created[0], u"/book[price > 25]")) << "DEFAULT";
}

// Documents go in, change and come out with the rows of a stream; the document table
// and the index-values table follow each change, and a document no row holds is gone.
TEST_F(VYR_ON_BED(XmlColumns), DocumentsTravelWithTheRowsOfAStream) {
  ASSERT_EQ("", as_editor1("CREATE TABLE editor1.books (objectid integer NOT NULL, title varchar(40))"));
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  register_plain(c, u"books");
  std::vector<DB_XMLINDEX_TAG> tags;
  DB_XMLINDEX_INFO own = make_index(u"books_doc", DB_XML_INDEX_OWN, tags,
                                    {{u"/book/title", DB_XML_TAG_TEXT},
                                     {u"/book/price", DB_XML_TAG_NUMBER},
                                     {u"/book/@isbn", DB_XML_TAG_STRING}});
  DB_XMLCOLUMN_INFO col = doc_column(u"books", u"doc");
  ASSERT_EQ(0, column_request(c, SVR_REQ_XMLCOLUMN_CREATE, col, &own));
  const std::string n = q("SELECT column_id FROM vyr.vyr_xml_columns WHERE column_name = 'doc'");
  const std::string doc_table = "editor1.vyr_xml_doc" + n, idx_table = "editor1.vyr_xml_idx" + n;
  // "objectid:tag:value" of each index row, in that order: the texts and the numbers read
  // apart (a number's text is the DBMS's own), then merged.
  auto index_rows = [&] {
    std::vector<std::string> rows;
    for (const char* value : {"COALESCE(x.string_tag, x.text_tag)", "x.double_tag"}) {
      const std::string part = listed({.table = idx_table + " x JOIN vyr.vyr_xml_index_tags t ON t.tag_id = x.tag_id "
                                                            "JOIN editor1.books b ON b.doc = x.vyr_xml_id",
                                       .columns = {"b.objectid", "t.tag_name", value},
                                       .where = std::string(value) + " IS NOT NULL",
                                       .column_sep = ":",
                                       .row_sep = "\n",
                                       .user = "editor1"});
      if (part.rfind("ERROR", 0) == 0) return part;
      for (size_t at = 0; !part.empty() && at <= part.size();) {
        const size_t end = std::min(part.find('\n', at), part.size());
        rows.push_back(part.substr(at, end - at));
        at = end + 1;
      }
    }
    std::sort(rows.begin(), rows.end());
    std::string out;
    for (const std::string& r : rows) out += (out.empty() ? "" : "|") + r;
    return out;
  };
  auto marks = [&] {
    return listed({.table = doc_table + " d JOIN editor1.books b ON b.doc = d.vyr_xml_id",
                   .columns = {"b.objectid", "COALESCE(d.doc_property, -1)"},
                   .order = "b.objectid",
                   .column_sep = ":",
                   .row_sep = "|",
                   .user = "editor1"});
  };

  const std::string a = "<?xml version=\"1.0\"?>\n<book isbn=\"A-1\"><title>Rivers of stone</title><price>12.5</price></book>";
  const std::string b = "<book isbn=\"B-2\"><title>Les mots</title><price>cheap</price></book>";
  int32_t created[5] = {};
  ASSERT_EQ(0, c.stream_create(created));
  const int32_t stream = created[0];
  vc::EditColumns cols;
  ASSERT_EQ(0, vc::stream_insert_table(c, stream, u"books", {u"objectid", u"doc"}, &cols)) << stream_error(c, stream);
  ASSERT_EQ(2u, cols.defs.size());
  EXPECT_EQ(DB_CT_XML, cols.defs[1].type) << "described from the registered columns";
  ASSERT_EQ(0, vc::stream_insert_row(c, stream, cols.defs, {vc::EditValue::of(1), vc::EditValue::of_bytes(bytes_of(a))}))
      << stream_error(c, stream);
  ASSERT_EQ(0, vc::stream_insert_row(c, stream, cols.defs, {vc::EditValue::of(2), vc::EditValue::of_bytes(bytes_of(b))}))
      << stream_error(c, stream);
  ASSERT_EQ(0, vc::stream_insert_row(c, stream, cols.defs, {vc::EditValue::of(3), vc::EditValue::null_value()}))
      << stream_error(c, stream);
  // A document that does not parse stores neither itself nor its row.
  EXPECT_EQ(QO_XML_PARSE_ERROR,
            vc::stream_insert_row(c, stream, cols.defs, {vc::EditValue::of(4), vc::EditValue::of_bytes(bytes_of("<book>"))}));
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
  // Through buffers: a row with its document and one without.
  const std::string e = "<book isbn=\"E-5\"><title>Fifth</title><price>5</price></book>";
  ASSERT_EQ(0, vc::stream_insert_table(c, stream, u"books", {u"objectid", u"doc"}, &cols)) << stream_error(c, stream);
  ASSERT_EQ(0, vc::stream_set_buffering(c, stream, 1));
  ASSERT_EQ(0, vc::stream_flush(c, stream, true, cols.defs,
                                {{vc::EditValue::of(5), vc::EditValue::of_bytes(bytes_of(e))},
                                 {vc::EditValue::of(6), vc::EditValue::null_value()}}))
      << stream_error(c, stream);
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
  const std::string id5 = as_editor1("SELECT doc FROM editor1.books WHERE objectid = 5");
  EXPECT_EQ(stored_hex(e), listed({.table = doc_table, .columns = {"hex(xml_doc)"}, .where = "vyr_xml_id = " + id5,
                                   .user = "editor1"}))
      << "compressed behind its header, as a fresh deflate stream makes it";
  EXPECT_EQ("1:/book/@isbn:A-1|1:/book/price:12.5|1:/book/title:Rivers of stone|2:/book/@isbn:B-2|2:/book/title:Les "
            "mots|5:/book/@isbn:E-5|5:/book/price:5|5:/book/title:Fifth",
            index_rows())
      << "its index values";
  EXPECT_EQ("1=" + a + "|2=" + b + "|3=NULL|5=" + e + "|6=NULL", read_documents(c, stream, u"books"))
      << "read back: the document itself, a row without one NULL";
  ASSERT_EQ(0, vc::stream_delete_row(c, stream, u"books", 6)) << stream_error(c, stream);
  ASSERT_EQ(0, vc::stream_delete_row(c, stream, u"books", 5)) << stream_error(c, stream);
  EXPECT_EQ("0", as_editor1("SELECT count(*) FROM " + doc_table + " WHERE vyr_xml_id = " + id5))
      << "a row deleted by its id takes its document along";
  EXPECT_EQ("0", as_editor1("SELECT count(*) FROM " + idx_table + " WHERE vyr_xml_id = " + id5));

  EXPECT_EQ("1:1|2:1|3:0", listed({.table = "editor1.books",
                                    .columns = {"objectid", "CASE WHEN doc IS NULL THEN 0 ELSE 1 END"},
                                    .order = "objectid",
                                    .column_sep = ":",
                                    .row_sep = "|",
                                    .user = "editor1"}));
  EXPECT_EQ("2", as_editor1("SELECT count(*) FROM " + doc_table));
  // "cheap" is no number: the second document is stored, marked, and its other values indexed.
  EXPECT_EQ("1:-1|2:1", marks());
  EXPECT_EQ("1:/book/@isbn:A-1|1:/book/price:12.5|1:/book/title:Rivers of stone|2:/book/@isbn:B-2|2:/book/title:Les mots",
            index_rows());
  EXPECT_EQ(1, bed().text_search_rows(doc_table, "rivers")) << "the text content is searchable";
  // Byte for byte as they went in.
  EXPECT_EQ("1=" + a + "|2=" + b + "|3=NULL", read_documents(c, stream, u"books"));

  // Row 1 gets a new document under its id, row 2 lets its document go, row 3 gets its first.
  const std::string a2 = "<book isbn=\"A-9\"><title>Stone rivers</title><price>14</price></book>";
  const std::string c3 = "<book isbn=\"C-3\"><title>Third</title></book>";
  const std::string id1 = as_editor1("SELECT doc FROM editor1.books WHERE objectid = 1");
  const std::string id2 = as_editor1("SELECT doc FROM editor1.books WHERE objectid = 2");
  // The updated rows' ids go to the stream's automatic log file.
  DB_LOGFILE_INFO changed{};
  const std::u16string log_name = u"CHANGED", log_table = u"editor1.books";
  std::copy(log_name.begin(), log_name.end(), changed.name);
  std::copy(log_table.begin(), log_table.end(), changed.table_name);
  changed.flags = DB_LOG_ROWID | DB_LOG_PERSISTENT;
  ASSERT_EQ(0, vc::log_create(c, &changed));
  int32_t log_fd = 0;
  ASSERT_EQ(0, vc::log_open(c, log_name, 2, u"", 0, &log_fd));
  ASSERT_EQ(0, vc::stream_set_auto_log(c, stream, log_fd, 0));
  ASSERT_EQ(0, vc::stream_set_row_by_id(c, stream, u"books", {u"doc"}, &cols)) << stream_error(c, stream);
  ASSERT_EQ(2u, cols.defs.size());
  ASSERT_EQ(0, vc::stream_update_row(c, stream, cols.defs, {vc::EditValue::of_bytes(bytes_of(a2)), vc::EditValue::of(1)}))
      << stream_error(c, stream);
  ASSERT_EQ(0, vc::stream_update_row(c, stream, cols.defs, {vc::EditValue::null_value(), vc::EditValue::of(2)}))
      << stream_error(c, stream);
  ASSERT_EQ(0, vc::stream_update_row(c, stream, cols.defs, {vc::EditValue::of_bytes(bytes_of(c3)), vc::EditValue::of(3)}))
      << stream_error(c, stream);
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
  ASSERT_EQ(0, vc::stream_set_auto_log(c, stream, -1, 0));
  ASSERT_EQ(0, vc::log_close(c, log_fd));
  EXPECT_EQ("1,2,3", logged_ids(c, log_name)) << "each updated row's id is logged";
  ASSERT_EQ(0, vc::log_delete(c, log_name));
  EXPECT_EQ(id1, as_editor1("SELECT doc FROM editor1.books WHERE objectid = 1")) << "a replaced document keeps its id";
  {
    const std::string first = as_editor1("SELECT doc FROM editor1.books WHERE objectid = 3");
    EXPECT_TRUE(!first.empty() && first != id1 && first != id2) << "row 3's first document, under an id of its own";
  }
  EXPECT_EQ("0", as_editor1("SELECT count(*) FROM " + doc_table + " WHERE vyr_xml_id = " + id2));
  EXPECT_EQ("2", as_editor1("SELECT count(*) FROM " + doc_table));
  EXPECT_EQ("1:/book/@isbn:A-9|1:/book/price:14|1:/book/title:Stone rivers|3:/book/@isbn:C-3|3:/book/title:Third",
            index_rows());
  EXPECT_EQ("0", as_editor1("SELECT count(*) FROM " + idx_table + " WHERE vyr_xml_id = " + id2));
  EXPECT_EQ("1:-1|3:-1", marks());
  EXPECT_EQ("1=" + a2 + "|2=NULL|3=" + c3, read_documents(c, stream, u"books"));

  // A deleted row's document goes with it, by id and by condition.
  const std::string id3 = as_editor1("SELECT doc FROM editor1.books WHERE objectid = 3");
  ASSERT_EQ(0, vc::stream_delete_by_ids(c, stream, u"books", {1})) << stream_error(c, stream);
  ASSERT_EQ(0, vc::stream_delete_where(c, stream, u"books", u"objectid = 3")) << stream_error(c, stream);
  EXPECT_EQ("0", as_editor1("SELECT count(*) FROM " + doc_table + " WHERE vyr_xml_id IN (" + id1 + ", " + id3 + ")"));
  EXPECT_EQ("0", as_editor1("SELECT count(*) FROM " + idx_table));
  EXPECT_EQ("2=NULL", read_documents(c, stream, u"books"));
}

// A column that keeps its documents as text (XML_DOC_UNCOMPRESSED_TYPE TEXT) stores
// each document as the characters of its declared encoding and hands it back in that
// encoding, byte for byte: a Latin-1 document stays Latin-1, one without a declaration
// is UTF-8. A back-end that keeps every document in a column of bytes stores it unchanged
// there, in the encoding it came in.
TEST_F(VYR_ON_BED(XmlColumns), TextDocumentsKeepTheirDeclaredEncoding) {
  ASSERT_EQ("", as_editor1("CREATE TABLE editor1.books (objectid integer NOT NULL, title varchar(40))"));
  ASSERT_EQ("", q("INSERT INTO vyr.vyr_dbtune (keyword, parameter_name, config_string) VALUES "
                  "('XMLTEXT', 'XML_DOC_UNCOMPRESSED_TYPE', '" + bed().xml_doc_text_type() + "')"));
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  register_plain(c, u"books");
  std::vector<DB_XMLINDEX_TAG> tags;
  DB_XMLINDEX_INFO own = make_index(u"books_doc", DB_XML_INDEX_OWN, tags, {{u"/book/note", DB_XML_TAG_STRING}});
  DB_XMLCOLUMN_INFO col = doc_column(u"books", u"doc");
  col.xflags |= DB_XML_UNCOMPRESSED;
  const std::u16string keyword = u"XMLTEXT";
  std::copy(keyword.begin(), keyword.end(), col.config_keyword);
  ASSERT_EQ(0, column_request(c, SVR_REQ_XMLCOLUMN_CREATE, col, &own));
  const std::string n = q("SELECT column_id FROM vyr.vyr_xml_columns WHERE column_name = 'doc'");
  const std::string kind = bed().own_text("kind of the document column of a column kept as text", "text");
  ASSERT_EQ(kind, bed().column_kind("editor1", "vyr_xml_doc" + n, "xml_doc"));

  const std::string latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<book><title>Caf\xE9 cr\xE8me</title></book>";
  const std::string utf8 = "<book><title>Caf\xC3\xA9 noir</title></book>";
  int32_t created[5] = {};
  ASSERT_EQ(0, c.stream_create(created));
  const int32_t stream = created[0];
  vc::EditColumns cols;
  ASSERT_EQ(0, vc::stream_insert_table(c, stream, u"books", {u"objectid", u"doc"}, &cols)) << stream_error(c, stream);
  ASSERT_EQ(0, vc::stream_insert_row(c, stream, cols.defs, {vc::EditValue::of(1), vc::EditValue::of_bytes(bytes_of(latin1))}))
      << stream_error(c, stream);
  ASSERT_EQ(0, vc::stream_insert_row(c, stream, cols.defs, {vc::EditValue::of(2), vc::EditValue::of_bytes(bytes_of(utf8))}))
      << stream_error(c, stream);
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
  // The database holds the characters, whatever the document's bytes were.
  const struct {
    const char* title;
    const char* rows;
  } stored[] = {{"Caf\xC3\xA9 cr\xC3\xA8me", "1"}, {"Caf\xC3\xA9 noir", "2"}};
  if (kind != "text") {
    for (const auto& [id, document] : {std::pair{"1", latin1}, std::pair{"2", utf8}}) {
      std::string hex;
      char b[3];
      for (unsigned char ch : document) {
        std::snprintf(b, sizeof b, "%02x", ch);
        hex += b;
      }
      EXPECT_EQ(hex, listed({.table = "editor1.vyr_xml_doc" + n + " d JOIN editor1.books b ON b.doc = d.vyr_xml_id",
                             .columns = {"lower(hex(d.xml_doc))"},
                             .where = std::string("b.objectid = ") + id,
                             .user = "editor1"}))
          << "row " << id << ": the document's own bytes";
    }
  }
  for (const auto& k : stored)
    if (kind == "text") EXPECT_EQ(k.rows, listed({.table = "editor1.vyr_xml_doc" + n + " d JOIN editor1.books b ON b.doc = d.vyr_xml_id",
                              .columns = {"b.objectid"},
                              .where = "d.xml_doc LIKE '%<title>" + std::string(k.title) + "</title>%'",
                              .order = "b.objectid",
                              .user = "editor1"}))
        << k.title;
  EXPECT_EQ("1=" + latin1 + "|2=" + utf8, read_documents(c, stream, u"books"));

  // A replacement keeps the encoding of the new document.
  const std::string latin1b = "<?xml version='1.0' encoding='iso-8859-1'?><book><title>Gr\xFCn</title></book>";
  ASSERT_EQ(0, vc::stream_set_row_by_id(c, stream, u"books", {u"doc"}, &cols)) << stream_error(c, stream);
  ASSERT_EQ(0, vc::stream_update_row(c, stream, cols.defs, {vc::EditValue::of_bytes(bytes_of(latin1b)), vc::EditValue::of(2)}))
      << stream_error(c, stream);
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
  EXPECT_EQ("1=" + latin1 + "|2=" + latin1b, read_documents(c, stream, u"books"));

  // A tag the index gains is read from the stored characters in the encoding each
  // document declares.
  EXPECT_EQ("0", as_editor1("SELECT count(*) FROM editor1.vyr_xml_idx" + n));
  DB_XMLINDEX_INFO changed = make_index(u"books_doc", DB_XML_INDEX_OWN, tags,
                                        {{u"/book/note", DB_XML_TAG_STRING}, {u"/book/title", DB_XML_TAG_TEXT}});
  ASSERT_EQ(0, column_request(c, SVR_REQ_XMLCOLUMN_ALTER, col, &changed));
  EXPECT_EQ("/book/title:Caf\xC3\xA9 cr\xC3\xA8me|/book/title:Gr\xC3\xBCn",
            listed({.table = "editor1.vyr_xml_idx" + n + " x JOIN vyr.vyr_xml_index_tags t ON t.tag_id = x.tag_id",
                    .columns = {"t.tag_name", "COALESCE(x.string_tag, x.text_tag)"},
                    .order = "x.vyr_xml_id",
                    .column_sep = ":",
                    .row_sep = "|",
                    .user = "editor1"}));
}

// In a version's state a document shared with DEFAULT's row is never changed in place:
// the version's row gets a document of its own and DEFAULT reads what it had. A document
// only the state's own row holds is replaced under its id or deleted with its reference.
TEST_F(VYR_ON_BED(XmlColumns), DocumentsInAVersionLeaveDefaultAsItWas) {
  ASSERT_EQ("", as_editor1("CREATE TABLE editor1.books (objectid integer NOT NULL, title varchar(40))"));
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  ASSERT_NO_FATAL_FAILURE(register_plain(c, u"books"));
  std::vector<DB_XMLINDEX_TAG> tags;
  DB_XMLINDEX_INFO own = make_index(u"books_doc", DB_XML_INDEX_OWN, tags, {{u"/book/title", DB_XML_TAG_TEXT}});
  DB_XMLCOLUMN_INFO col = doc_column(u"books", u"doc");
  ASSERT_EQ(0, column_request(c, SVR_REQ_XMLCOLUMN_CREATE, col, &own));
  const std::string n = q("SELECT column_id FROM vyr.vyr_xml_columns WHERE column_name = 'doc'");
  const std::string doc_table = "editor1.vyr_xml_doc" + n, idx_table = "editor1.vyr_xml_idx" + n;
  auto doc = [](const char* title) { return std::string("<book><title>") + title + "</title></book>"; };

  int32_t created[5] = {};
  ASSERT_EQ(0, c.stream_create(created));
  const int32_t stream = created[0];
  vc::EditColumns cols;
  ASSERT_EQ(0, vc::stream_insert_table(c, stream, u"books", {u"objectid", u"doc"}, &cols)) << stream_error(c, stream);
  for (int32_t id : {1, 2})
    ASSERT_EQ(0, vc::stream_insert_row(c, stream, cols.defs,
                                       {vc::EditValue::of(id), vc::EditValue::of_bytes(bytes_of(doc(id == 1 ? "one" : "two")))}))
        << stream_error(c, stream);
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
  const std::string defaults = "1=" + doc("one") + "|2=" + doc("two");
  ASSERT_EQ(defaults, read_documents(c, stream, u"books"));
  DB_REGINFO reg{};
  ASSERT_EQ(0, c.registration_get_by_name(u"books", &reg));
  reg.object_flags |= DB_REG_MULTIVERSION;
  ASSERT_EQ(0, c.registration_alter(reg));
  const std::string adds = "editor1.a" + std::to_string(reg.registration_id);

  int64_t state = 0;
  ASSERT_NO_FATAL_FAILURE(work_state(c, &state));

  // Row 1 gets a new document, row 2 lets its document go, row 3 comes with one.
  ASSERT_EQ(0, vc::stream_query_state(c, stream, state, 0, 0));
  ASSERT_EQ(0, vc::stream_insert_table(c, stream, u"books", {u"objectid", u"doc"}, &cols)) << stream_error(c, stream);
  ASSERT_EQ(0, vc::stream_insert_row(c, stream, cols.defs, {vc::EditValue::of(3), vc::EditValue::of_bytes(bytes_of(doc("three")))}))
      << stream_error(c, stream);
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
  ASSERT_EQ(0, vc::stream_query_state(c, stream, state, 0, 0));
  ASSERT_EQ(0, vc::stream_set_row_by_id(c, stream, u"books", {u"doc"}, &cols)) << stream_error(c, stream);
  ASSERT_EQ(0, vc::stream_update_row(c, stream, cols.defs, {vc::EditValue::of_bytes(bytes_of(doc("uno"))), vc::EditValue::of(1)}))
      << stream_error(c, stream);
  ASSERT_EQ(0, vc::stream_update_row(c, stream, cols.defs, {vc::EditValue::null_value(), vc::EditValue::of(2)}))
      << stream_error(c, stream);
  const std::string id3 = as_editor1("SELECT doc FROM " + adds + " WHERE objectid = 3");
  ASSERT_TRUE(!id3.empty() && id3.find_first_not_of("0123456789") == std::string::npos) << id3;
  ASSERT_EQ(0, vc::stream_update_row(c, stream, cols.defs, {vc::EditValue::of_bytes(bytes_of(doc("tres"))), vc::EditValue::of(3)}))
      << stream_error(c, stream);
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
  EXPECT_EQ(id3, as_editor1("SELECT doc FROM " + adds + " WHERE objectid = 3")) << "the state's own document is replaced in place";
  EXPECT_EQ("4", as_editor1("SELECT count(*) FROM " + doc_table)) << "DEFAULT's two, the version's two";

  ASSERT_EQ(0, vc::stream_query_state(c, stream, state, 0, 0));
  EXPECT_EQ("1=" + doc("uno") + "|2=NULL|3=" + doc("tres"), read_documents(c, stream, u"books"));
  ASSERT_EQ(0, c.stream_create(created));
  EXPECT_EQ(defaults, read_documents(c, created[0], u"books")) << "DEFAULT reads its documents";
  // The index rows follow every document: one title each.
  EXPECT_EQ("one,tres,two,uno",
            listed({.table = idx_table + " x", .columns = {"x.text_tag"}, .order = "x.text_tag", .user = "editor1"}));

  // Rows deleted in the state: row 3, the state's own, takes its document along; row 1's
  // version in the state takes the version's, and DEFAULT's row 1 keeps its own.
  ASSERT_EQ(0, vc::stream_query_state(c, stream, state, 0, 0));
  ASSERT_EQ(0, vc::stream_delete_by_ids(c, stream, u"books", {1, 3})) << stream_error(c, stream);
  ASSERT_EQ(0, vc::stream_query_state(c, stream, state, 0, 0));
  EXPECT_EQ("2=NULL", read_documents(c, stream, u"books"));
  EXPECT_EQ("0", as_editor1("SELECT count(*) FROM " + doc_table + " WHERE vyr_xml_id = " + id3))
      << "no row keeps the state's own document";
  EXPECT_EQ("2", as_editor1("SELECT count(*) FROM " + doc_table)) << "DEFAULT's two";
  EXPECT_EQ(defaults, read_documents(c, created[0], u"books")) << "DEFAULT reads its documents still";
  EXPECT_EQ("one,two",
            listed({.table = idx_table + " x", .columns = {"x.text_tag"}, .order = "x.text_tag", .user = "editor1"}));
}

// A grant of UPDATE on a versioned table reaches its document and index-values tables,
// but not the documents of rows in another user's protected version: editor2 changes,
// deletes or adds nothing there, and editor1 reads its version as it wrote it.
TEST_F(VYR_ON_BED(XmlColumns), DocumentsOfAnotherUsersProtectedVersionStayAsTheyAre) {
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  std::string n;
  ASSERT_NO_FATAL_FAILURE(doc_table(c, u"books", u"/book/title", &n));
  const std::string doc_table = "editor1.vyr_xml_doc" + n, idx_table = "editor1.vyr_xml_idx" + n;
  ASSERT_EQ("", as_editor1("GRANT USAGE ON SCHEMA editor1 TO editor2"));
  ASSERT_EQ(0, vc::table_grant_access(c, u"editor1.books", QO_PRIV_SELECT | QO_PRIV_UPDATE | QO_PRIV_INSERT, 0,
                                      u"editor2"));
  DB_REGINFO reg{};
  ASSERT_EQ(0, c.registration_get_by_name(u"books", &reg));
  reg.object_flags |= DB_REG_MULTIVERSION;
  ASSERT_EQ(0, c.registration_alter(reg));
  DB_VERSION_INFO kept = from_default(u"kept"), v{};
  kept.status = 2;  // protected: others read it, only its owner edits it
  ASSERT_EQ(0, vc::version_create(c, kept, 1, &v));
  DB_STATE_INFO st{};
  ASSERT_EQ(0, vc::state_new_edit(c, v.state_id, &st));
  ASSERT_EQ(0, vc::version_change_state(c, v, st.state_id, true));
  ASSERT_EQ(0, c.call(SVR_REQ_TRANS_USER_COMMIT));
  vc::state_free(&st);
  int32_t created[5] = {};
  ASSERT_EQ(0, c.stream_create(created));
  const int32_t stream = created[0];
  ASSERT_EQ(0, vc::stream_query_state(c, stream, st.state_id, 0, 0));
  ASSERT_NO_FATAL_FAILURE(insert_book(c, stream, 1, "kept"));
  const std::string id =
      as_editor1("SELECT doc FROM editor1.a" + std::to_string(reg.registration_id) + " WHERE objectid = 1");
  ASSERT_TRUE(!id.empty() && id.find_first_not_of("0123456789") == std::string::npos) << id;

  // Every row of the document and index-values tables, as their owner reads them.
  const auto rows = [&] {
    return listed({.table = doc_table, .columns = {"vyr_xml_id", "xml_doc_val", "hex(xml_doc)"}, .order = "vyr_xml_id",
                   .user = "editor1"}) +
           "|" + listed({.table = idx_table, .columns = {"vyr_xml_id", "tag_id", "text_tag"},
                         .order = "vyr_xml_id, tag_id, text_tag", .user = "editor1"});
  };
  const std::string before = rows();
  ASSERT_EQ(std::string::npos, before.find("ERROR")) << before;
  ASSERT_EQ(id + " ", before.substr(0, id.size() + 1)) << before;
  // Where the DBMS guards a state's rows, editor2's writes change no row of the version's
  // document and an added index row is refused; where it keeps rights on whole tables the
  // grants the server gave let every one of them through.
  const StateRowGuard guard = state_row_guard();
  ASSERT_EQ("", guard.error);
  const struct {
    const char* what;
    std::string table;
    const char* right;
    std::string sql;
    const char* answer;
  } writes[] = {
      {"update of the document", doc_table, "UPDATE",
       "WITH w AS (UPDATE " + doc_table + " SET xml_doc = xml_doc || 'x', xml_doc_val = 'tampered by editor2' WHERE "
       "vyr_xml_id = " + id + " RETURNING 1) SELECT count(*) FROM w", "0"},
      {"delete of the document", doc_table, "DELETE", "WITH w AS (DELETE FROM " + doc_table + " WHERE vyr_xml_id = " +
       id + " RETURNING 1) SELECT count(*) FROM w", "0"},
      {"update of its index values", idx_table, "UPDATE", "WITH w AS (UPDATE " + idx_table +
       " SET text_tag = 'tampered' WHERE vyr_xml_id = " + id + " RETURNING 1) SELECT count(*) FROM w", "0"},
      {"delete of its index values", idx_table, "DELETE", "WITH w AS (DELETE FROM " + idx_table +
       " WHERE vyr_xml_id = " + id + " RETURNING 1) SELECT count(*) FROM w", "0"},
      {"an index value added", idx_table, "INSERT", "INSERT INTO " + idx_table + " (vyr_xml_id, tag_id, text_tag) "
       "SELECT vyr_xml_id, tag_id, 'tampered' FROM " + idx_table + " WHERE vyr_xml_id = " + id, "ERROR:"},
  };
  for (const auto& w : writes) {
    SCOPED_TRACE(w.what);
    const std::string got = bed().protected_side_write("editor2", w.table, w.right, w.sql);
    const std::string expected = guard.writes_refused ? w.answer : "granted";
    EXPECT_EQ(expected, got.substr(0, expected.size())) << got;
    EXPECT_EQ(before, rows());
  }
  ASSERT_EQ(0, vc::stream_query_state(c, stream, st.state_id, 0, 0));
  EXPECT_EQ("1=<book><title>kept</title></book>", read_documents(c, stream, u"books"));
  // The owner writes its documents as before.
  EXPECT_EQ(guard.writes_refused ? "1" : "granted",
            bed().protected_side_write("editor1", doc_table, "UPDATE", "WITH w AS (UPDATE " + doc_table +
                                       " SET xml_doc_val = xml_doc_val WHERE vyr_xml_id = " + id +
                                       " RETURNING 1) SELECT count(*) FROM w"));
}

// A multiversioned table with an XML column archived into a history table: the column is
// made again on the history table with its own index, and every version the history keeps
// has its document, with its index rows under the history index's tags.
VYR_CASE_NEEDS(XmlColumns, AHistoryTableKeepsTheDocumentOfEveryVersion, "DB_archive_init_history",
               "DB_registered_table_archive_table");
TEST_F(VYR_ON_BED(XmlColumns), AHistoryTableKeepsTheDocumentOfEveryVersion) {
  ASSERT_EQ("", as_editor1("CREATE TABLE editor1.books (objectid integer NOT NULL, title varchar(40))"));
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  ASSERT_NO_FATAL_FAILURE(register_plain(c, u"books"));
  std::vector<DB_XMLINDEX_TAG> tags;
  DB_XMLINDEX_INFO own = make_index(u"books_doc", DB_XML_INDEX_OWN, tags, {{u"/book/title", DB_XML_TAG_TEXT}});
  DB_XMLCOLUMN_INFO col = doc_column(u"books", u"doc");
  ASSERT_EQ(0, column_request(c, SVR_REQ_XMLCOLUMN_CREATE, col, &own));
  auto doc = [](const char* title) { return std::string("<book><title>") + title + "</title></book>"; };
  int32_t created[5] = {};
  ASSERT_EQ(0, c.stream_create(created));
  const int32_t stream = created[0];
  vc::EditColumns cols;
  ASSERT_EQ(0, vc::stream_insert_table(c, stream, u"books", {u"objectid", u"doc"}, &cols)) << stream_error(c, stream);
  for (int32_t id : {1, 2})
    ASSERT_EQ(0, vc::stream_insert_row(c, stream, cols.defs,
                                       {vc::EditValue::of(id), vc::EditValue::of_bytes(bytes_of(doc(id == 1 ? "one" : "two")))}))
        << stream_error(c, stream);
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
  DB_REGINFO reg{};
  ASSERT_EQ(0, c.registration_get_by_name(u"books", &reg));
  reg.object_flags |= DB_REG_MULTIVERSION;
  ASSERT_EQ(0, c.registration_alter(reg));

  DB_ARCHIVE_INFO archive{};
  const std::u16string table = u"editor1.books", history_name = u"editor1.books_h", from = u"from_date",
                       to = u"to_date", rowid = u"hist_oid";
  std::copy(table.begin(), table.end(), archive.table_name);
  std::copy(history_name.begin(), history_name.end(), archive.history_table_name);
  std::copy(from.begin(), from.end(), archive.from_date);
  std::copy(to.begin(), to.end(), archive.to_date);
  std::copy(rowid.begin(), rowid.end(), archive.history_rowid_column);
  ASSERT_EQ(0, vc::archive_enable(c, archive));
  DB_REGINFO history{};
  ASSERT_EQ(0, c.registration_get_by_name(u"editor1.books_h", &history));
  EXPECT_TRUE(history.object_flags & DB_REG_XML);
  const std::string hcol = q("SELECT column_id FROM vyr.vyr_xml_columns WHERE registration_id = " +
                             std::to_string(history.registration_id) + " AND column_name = 'doc'");
  ASSERT_NE("", hcol);
  // The index's name as the back-end keeps it (Oracle's in upper case).
  EXPECT_EQ(bed().ddl_name("books_doc_h"),
            q("SELECT i.index_name FROM vyr.vyr_xml_columns c JOIN vyr.vyr_xml_indexes i ON i.index_id = "
              "c.index_id WHERE c.column_id = " + hcol));
  const std::string hdoc = "editor1.vyr_xml_doc" + hcol, hidx = "editor1.vyr_xml_idx" + hcol;
  auto history_titles = [&] {
    return listed({.table = hidx + " x JOIN vyr.vyr_xml_index_tags t ON t.tag_id = x.tag_id JOIN vyr.vyr_xml_columns c "
                               "ON c.index_id = t.index_id AND c.column_id = " + hcol,
                   .columns = {"x.text_tag"},
                   .order = "x.text_tag",
                   .user = "editor1"});
  };
  EXPECT_EQ("2", as_editor1("SELECT count(*) FROM " + hdoc));
  EXPECT_EQ("one,two", history_titles()) << "the index rows under the history index's tags";

  // A save to DEFAULT gives row 1 a new document; archived, the history holds both.
  DB_VERSION_INFO v{};
  ASSERT_EQ(0, vc::version_get_by_name(c, u"vyr.DEFAULT", &v));
  const int64_t before = v.state_id;
  DB_STATE_INFO st{};
  ASSERT_EQ(0, vc::state_new_edit(c, v.state_id, &st));
  ASSERT_EQ(0, c.call(SVR_REQ_TRANS_USER_COMMIT));
  ASSERT_EQ(0, vc::version_change_state(c, v, st.state_id));
  const int64_t after = st.state_id;
  vc::state_free(&st);
  // Archive moments count seconds: the next edit once the DBMS clock has moved on (a
  // second and a bit where the bed cannot read that clock).
  if (const int64_t saved = bed().dbms_clock(); saved < 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  else
    for (int i = 0; i < 250 && bed().dbms_clock() <= saved; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(0, vc::stream_query_state(c, stream, after, 0, 0));
  ASSERT_EQ(0, vc::stream_set_row_by_id(c, stream, u"books", {u"doc"}, &cols)) << stream_error(c, stream);
  ASSERT_EQ(0, vc::stream_update_row(c, stream, cols.defs, {vc::EditValue::of_bytes(bytes_of(doc("uno"))), vc::EditValue::of(1)}))
      << stream_error(c, stream);
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
  int64_t when = 0;
  ASSERT_EQ(0, vc::archive_table(c, before, after, &when));
  EXPECT_EQ("3", as_editor1("SELECT count(*) FROM " + hdoc));
  EXPECT_EQ("one,two,uno", history_titles());
  // Each version of row 1 names a document the history holds.
  EXPECT_EQ("2", as_editor1("SELECT count(*) FROM editor1.books_h h JOIN " + hdoc + " d ON d.vyr_xml_id = h.doc WHERE "
                   "h.objectid = 1"));
}

// Emptying a table empties its XML columns and starts their document ids again; deleting
// it leaves no side table, catalogue row or index definition of its own behind.
TEST_F(VYR_ON_BED(XmlColumns), TruncateAndDeleteOfATableTakeItsXmlColumnsAlong) {
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  std::string n;
  ASSERT_NO_FATAL_FAILURE(doc_table(c, u"books", u"/book/title", &n));
  const std::string doc_table = "editor1.vyr_xml_doc" + n, idx_table = "editor1.vyr_xml_idx" + n;
  int32_t created[5] = {};
  ASSERT_EQ(0, c.stream_create(created));
  const int32_t stream = created[0];
  auto insert = [&](int32_t id) { insert_book(c, stream, id, "t"); };
  ASSERT_NO_FATAL_FAILURE(insert(1));
  ASSERT_NO_FATAL_FAILURE(insert(2));
  EXPECT_EQ("1,2", listed({.table = "editor1.books", .columns = {"doc"}, .order = "doc", .user = "editor1"}));

  ASSERT_EQ(0, vc::table_delete(c, u"books", 0));
  EXPECT_EQ("0|0|0", as_editor1("SELECT (SELECT count(*) FROM editor1.books) || '|' || (SELECT count(*) FROM " + doc_table +
                                ") || '|' || (SELECT count(*) FROM " + idx_table + ")"));
  ASSERT_NO_FATAL_FAILURE(insert(3));
  EXPECT_EQ("1", as_editor1("SELECT doc FROM editor1.books")) << "document ids start again";

  ASSERT_EQ(0, vc::table_delete(c, u"books", 1));
  EXPECT_EQ("0", tables_listed("", {"books", "vyr_xml_doc" + n, "vyr_xml_idx" + n}));
  EXPECT_EQ("0|0|0|0", q("SELECT (SELECT count(*) FROM vyr.vyr_xml_columns) || '|' || (SELECT count(*) FROM "
                         "vyr.vyr_xml_indexes) || '|' || (SELECT count(*) FROM vyr.vyr_xml_index_tags) || '|' || "
                         "(SELECT count(*) FROM vyr.vyr_table_registry WHERE table_name = 'books')"));
}

// A table's load-only switch (request 76) takes its XML columns along: load mode leaves
// only the keys on the document and index-values tables, normal mode builds the indexes
// again, and a document stored in between is found through them afterwards. The
// column's mode bit follows each switch; asking again for the mode it is in changes
// nothing.
VYR_CASE_NEEDS(XmlColumns, LoadOnlyModeDropsTheXmlIndexesAndNormalModeRebuildsThem, "DB_xml_set_load_mode",
               "DB_xml_set_normal_mode");
TEST_F(VYR_ON_BED(XmlColumns), LoadOnlyModeDropsTheXmlIndexesAndNormalModeRebuildsThem) {
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  std::string n;
  ASSERT_NO_FATAL_FAILURE(doc_table(c, u"books", u"/book/title", &n));
  const std::string doc_table = "editor1.vyr_xml_doc" + n, idx_table = "editor1.vyr_xml_idx" + n;
  const std::vector<std::string> side = {"vyr_xml_doc" + n, "vyr_xml_idx" + n};
  auto secondary_indexes = [&] { return side_indexes(n); };
  auto mode_bit = [&] { return q("SELECT xflags & 1 FROM vyr.vyr_xml_columns WHERE column_id = " + n); };
  auto keys = [&] {
    int64_t k = 0;
    for (const std::string& t : side) k += bed().primary_keys("editor1", t);
    return std::to_string(k);
  };
  int32_t created[5] = {};
  ASSERT_EQ(0, c.stream_create(created));
  const int32_t stream = created[0];
  auto insert = [&](int32_t id, const std::string& title) { insert_book(c, stream, id, title); };
  ASSERT_NO_FATAL_FAILURE(insert(1, "Rivers of stone"));
  const std::string normal = bed().xml_side_indexes(std::stoi(n));
  ASSERT_EQ(normal, secondary_indexes());
  ASSERT_EQ("2", keys());

  struct Step {
    const char* name;
    bool load_only;
    const char* indexes;  // "normal" for the full set
    const char* bit;
    const char* stored_after;  // the title of a document stored after the step, or null
  } steps[] = {
      {"to load-only", true, "", "1", "Stone bridges"},
      {"load-only again", true, "", "1", nullptr},
      {"back to normal", false, "normal", "0", nullptr},
      {"normal again", false, "normal", "0", nullptr},
  };
  for (const Step& k : steps) {
    SCOPED_TRACE(k.name);
    DB_REGINFO reg{};
    ASSERT_EQ(0, c.registration_get_by_name(u"books", &reg));
    reg.object_flags = k.load_only ? reg.object_flags | DB_REG_LOAD_ONLY : reg.object_flags & ~DB_REG_LOAD_ONLY;
    ASSERT_EQ(0, c.registration_alter(reg));
    EXPECT_EQ(std::string(k.indexes) == "normal" ? normal : std::string(k.indexes), secondary_indexes());
    EXPECT_EQ(k.bit, mode_bit());
    EXPECT_EQ("2", keys()) << "the keys stay";
    if (k.stored_after) {
      ASSERT_NO_FATAL_FAILURE(insert(2, k.stored_after));
    }
  }
  // The document stored in load mode is indexed and searchable through the rebuilt indexes.
  EXPECT_EQ("1:Rivers of stone|2:Stone bridges",
            listed({.table = idx_table + " x JOIN editor1.books b ON b.doc = x.vyr_xml_id",
                    .columns = {"b.objectid", "x.text_tag"},
                    .order = "b.objectid",
                    .column_sep = ":",
                    .row_sep = "|",
                    .user = "editor1"}));
  EXPECT_EQ(2, bed().text_search_rows(doc_table, "stone"));
}

// A grant on a table with an XML column reaches the column's document and index-values
// tables (UPDATE brings INSERT and DELETE there, since a changed document replaces its
// rows), and revokes follow: what the grantee still holds on the table keeps its rights
// on them.
TEST_F(VYR_ON_BED(XmlColumns), GrantsOnTheTableReachItsXmlTables) {
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  std::string n;
  ASSERT_NO_FATAL_FAILURE(doc_table(c, u"books", u"/book/title", &n));
  ASSERT_EQ("", as_editor1("GRANT USAGE ON SCHEMA editor1 TO editor2"));
  // SELECT/UPDATE/INSERT/DELETE of editor2 on the table, the document table and the
  // index-values table, as editor2 sees them.
  auto rights = [&] {
    std::string out;
    const char* tables[] = {"books", "vyr_xml_doc", "vyr_xml_idx"};
    for (int t = 0; t < 3; ++t) {
      const std::string name = std::string("editor1.") + tables[t] + (t ? n : "");
      if (t) out += " ";
      const char* privileges[] = {"SELECT", "UPDATE", "INSERT", "DELETE"};
      for (const char* p : privileges) {
        const std::string held = right_of("editor2", name, p);
        out += held == "true" ? std::string(1, p[0]) : held == "false" ? std::string("-") : "(" + held + ")";
      }
    }
    return out;
  };
  ASSERT_EQ("---- ---- ----", rights());
  // A back-end that keeps SELECT on the table while the grantee holds another right
  // refuses a revoke of SELECT alone as leaving nothing to revoke: the rights stay, and
  // SELECT goes last, on its own.
  const int32_t select_alone = answer_of("revoke of SELECT while the grantee holds another right", 0);
  const bool select_kept = select_alone != 0;
  struct Step {
    const char* name;
    bool grant;
    int32_t mask;
    int32_t rc;
    const char* rights;  // table, document table, index-values table
  };
  std::vector<Step> steps = {
      {"select", true, QO_PRIV_SELECT, 0, "S--- S--- S---"},
      {"update brings insert and delete on the documents", true, QO_PRIV_UPDATE, 0, "SU-- SUID SUID"},
      {"insert of its own", true, QO_PRIV_INSERT, 0, "SUI- SUID SUID"},
      {"update goes, the table's insert stays", false, QO_PRIV_UPDATE, 0, "S-I- S-I- S-I-"},
      {"select stays while insert is held", false, QO_PRIV_SELECT, select_alone,
       select_kept ? "S-I- S-I- S-I-" : "--I- S-I- S-I-"},
      {"insert goes and select with it", false, QO_PRIV_INSERT, 0, select_kept ? "S--- S--- S---" : "---- ---- ----"},
  };
  if (select_kept) steps.push_back({"select goes last", false, QO_PRIV_SELECT, 0, "---- ---- ----"});
  for (const Step& k : steps) {
    SCOPED_TRACE(k.name);
    int32_t rc = k.grant ? vc::table_grant_access(c, u"editor1.books", k.mask, 0, u"editor2")
                         : vc::table_revoke_access(c, u"editor1.books", k.mask, u"editor2");
    vyr::client::XErr e;
    if (rc != 0) c.ext_error_get(&e);
    ASSERT_EQ(k.rc, rc) << std::string(e.message.begin(), e.message.end());
    EXPECT_EQ(k.rights, rights());
  }
}

// Dropping an XML column through the table request (89) leaves it to the XML column's
// delete: the column, its side tables and catalogue rows go, the registration loses its
// XML flag, and the table's other columns stay.
TEST_F(VYR_ON_BED(XmlColumns), TableColumnDropOfAnXmlColumnTakesItsTablesAlong) {
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  std::string n;
  ASSERT_NO_FATAL_FAILURE(doc_table(c, u"notes", u"/note/title", &n));
  const auto side = [&] { return tables_listed("", {"vyr_xml_doc" + n, "vyr_xml_idx" + n}); };
  const std::string flag = "SELECT object_flags & 8192 FROM vyr.vyr_table_registry WHERE table_name = 'notes'";
  ASSERT_EQ("2", side());
  ASSERT_EQ("8192", q(flag));
  // Where the DBMS drops no column the column stays, its tables and catalogue row gone.
  ASSERT_EQ(column_drop_answer(), vc::table_drop_column(c, u"notes", u"doc"));
  // The DBMS's catalogue keeps the names in its own case.
  std::string columns = bed().table_columns("editor1", "notes");
  std::transform(columns.begin(), columns.end(), columns.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
  EXPECT_EQ(drops_columns() ? "objectid,title" : "objectid,title,doc", columns);
  EXPECT_EQ("0", side());
  EXPECT_EQ("0", q("SELECT count(*) FROM vyr.vyr_xml_columns WHERE column_name = 'doc'"));
  // A column the DBMS keeps is no XML column any more: the flag goes all the same.
  EXPECT_EQ("0", q(flag));
  EXPECT_EQ(QO_NOT_XML_COLUMN, names_request(c, SVR_REQ_XMLCOLUMN_DELETE, {u"notes", u"doc"}));
}

// An XML column added through the table request (88) is a column of the DBMS's own XML
// type, marked on the registration; the XML catalogue does not hold it, and the column
// drop (89) takes it like any other column.
TEST_F(VYR_ON_BED(XmlColumns), TableColumnAddOfAnXmlColumnIsANativeColumn) {
  ASSERT_EQ("", as_editor1("CREATE TABLE editor1.memos (objectid integer NOT NULL, title varchar(40))"));
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  register_plain(c, u"memos");
  DB_COLUMN_DEF doc{};
  const std::u16string name = u"doc";
  std::copy(name.begin(), name.end(), doc.name);
  doc.type = DB_CT_XML, doc.nullable = 1;
  const auto type = [] {
    return listed({.table = "information_schema.columns",
                   .columns = {"column_name", "data_type"},
                   .where = "table_schema = 'editor1' AND table_name = 'memos' AND column_name = 'doc'",
                   .column_sep = ":",
                   .user = "editor1"});
  };
  const std::string flag = "SELECT object_flags & 4194304 FROM vyr.vyr_table_registry WHERE table_name = 'memos'";
  ASSERT_EQ("0", q(flag));
  // A back-end whose default XML storage is its own document tables refuses the column
  // here: the table and its registration stay as they were.
  const int32_t added = answer_of("table column add of an XML column", 0);
  ASSERT_EQ(added, vc::table_add_column(c, u"memos", doc));
  if (added != 0) {
    EXPECT_EQ("", bed().column_kind("editor1", "memos", "doc"));
    EXPECT_EQ("0", q(flag));
    EXPECT_EQ("0", q("SELECT count(*) FROM vyr.vyr_xml_columns"));
    return;
  }
  EXPECT_EQ("doc:xml", type());
  EXPECT_EQ("4194304", q(flag));
  EXPECT_EQ("0", q("SELECT count(*) FROM vyr.vyr_xml_columns WHERE column_name = 'doc'"));
  ASSERT_EQ(0, vc::table_drop_column(c, u"memos", u"doc"));
  EXPECT_EQ("", type());
}

// A column of the DBMS's own XML type takes the client's document bytes in the encoding
// they declare and hands each value back as a document: behind the header, as the
// database's text. A back-end without an XML type of its own makes no such column: both
// requests that would make one refuse it, and the table stays as it was.
TEST_F(VYR_ON_BED(XmlColumns), NativeColumnsTakeTheClientsDocumentsAndHandThemBackAsDocuments) {
  const int32_t made = answer_of("XML column of the DBMS's type", 0);
  ASSERT_EQ("", as_editor1(std::string("CREATE TABLE editor1.memos (objectid integer NOT NULL") +
                           (made == 0 ? ", doc xml)" : ")")));
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  register_plain(c, u"memos");
  if (made != 0) {
    DB_XMLCOLUMN_INFO col = doc_column(u"memos", u"doc");
    col.xflags = DB_XML_NATIVE;
    EXPECT_EQ(made, column_request(c, SVR_REQ_XMLCOLUMN_CREATE, col, nullptr));
    DB_COLUMN_DEF doc{};
    const std::u16string name = u"doc";
    std::copy(name.begin(), name.end(), doc.name);
    doc.type = DB_CT_XML, doc.nullable = 1;
    EXPECT_EQ(answer_of("table column add of an XML column", 0), vc::table_add_column(c, u"memos", doc));
    EXPECT_EQ("", bed().column_kind("editor1", "memos", "doc"));
    EXPECT_EQ("0", q("SELECT object_flags & 4202496 FROM vyr.vyr_table_registry WHERE table_name = 'memos'"))
        << "neither XML mark";
    EXPECT_EQ("0", q("SELECT count(*) FROM vyr.vyr_xml_columns"));
    return;
  }
  const std::string latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><memo>Caf\xE9 cr\xE8me</memo>";
  const std::string utf8 = "<memo kind=\"n\">Gr\xC3\xBCn</memo>";
  int32_t created[5] = {};
  ASSERT_EQ(0, c.stream_create(created));
  const int32_t stream = created[0];
  vc::EditColumns cols;
  ASSERT_EQ(0, vc::stream_insert_table(c, stream, u"memos", {u"objectid", u"doc"}, &cols)) << stream_error(c, stream);
  ASSERT_EQ(2u, cols.defs.size());
  ASSERT_EQ(DB_CT_XML, cols.defs[1].type);
  const std::vector<std::pair<int32_t, vc::EditValue>> rows = {{1, vc::EditValue::of_bytes(bytes_of(latin1))},
                                                                {2, vc::EditValue::of_bytes(bytes_of(utf8))},
                                                                {3, vc::EditValue::null_value()}};
  for (const auto& [id, doc] : rows)
    ASSERT_EQ(0, vc::stream_insert_row(c, stream, cols.defs, {vc::EditValue::of(id), doc})) << id << stream_error(c, stream);
  // A value that is no XML fails its row with the DBMS's answer and writes nothing.
  EXPECT_EQ(QO_DB_IO_ERROR,
            vc::stream_insert_row(c, stream, cols.defs, {vc::EditValue::of(4), vc::EditValue::of_bytes(bytes_of("<memo>"))}));
  // The refusal's words are the DBMS's own.
  const std::string refusal = bed().xml_parse_refusal_mark();
  ASSERT_EQ(std::string::npos, refusal.find("ERROR:")) << refusal;
  EXPECT_NE(std::string::npos, stream_error(c, stream).find(refusal)) << stream_error(c, stream);
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
  // The database holds the characters: the Latin-1 bytes were read as Latin-1.
  // Read by the DBMS's own XML functions.
  EXPECT_EQ("1:Caf\xC3\xA9 cr\xC3\xA8me|2:Gr\xC3\xBCn|3:NULL",
            bed().xml_element_texts("editor1", "editor1.memos", "objectid", "doc", "/memo"));
  // Handed back as documents; the first no longer declares the encoding it came in.
  const std::string back = read_documents(c, stream, u"memos");
  EXPECT_EQ("1=<memo>Caf\xC3\xA9 cr\xC3\xA8me</memo>|2=" + utf8 + "|3=NULL", back);

  // An update writes the new document the same way.
  const std::string latin1b = "<?xml version='1.0' encoding='iso-8859-1'?><memo>\xC0 bient\xF4t</memo>";
  ASSERT_EQ(0, vc::stream_set_row_by_id(c, stream, u"memos", {u"doc"}, &cols)) << stream_error(c, stream);
  ASSERT_EQ(0, vc::stream_update_row(c, stream, cols.defs, {vc::EditValue::of_bytes(bytes_of(latin1b)), vc::EditValue::of(2)}))
      << stream_error(c, stream);
  ASSERT_EQ(0, vc::stream_update_row(c, stream, cols.defs, {vc::EditValue::null_value(), vc::EditValue::of(1)}))
      << stream_error(c, stream);
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
  EXPECT_EQ("1=NULL|2=<memo>\xC3\x80 bient\xC3\xB4t</memo>|3=NULL", read_documents(c, stream, u"memos"));

  // Through buffers: the document in its row, a row without one NULL.
  ASSERT_EQ(0, vc::stream_insert_table(c, stream, u"memos", {u"objectid", u"doc"}, &cols)) << stream_error(c, stream);
  ASSERT_EQ(0, vc::stream_set_buffering(c, stream, 1));
  ASSERT_EQ(0, vc::stream_flush(c, stream, true, cols.defs,
                                {{vc::EditValue::of(4), vc::EditValue::of_bytes(bytes_of("<memo>four</memo>"))},
                                 {vc::EditValue::of(5), vc::EditValue::null_value()}}))
      << stream_error(c, stream);
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
  EXPECT_EQ("1:NULL|2:\xC3\x80 bient\xC3\xB4t|3:NULL|4:four|5:NULL",
            bed().xml_element_texts("editor1", "editor1.memos", "objectid", "doc", "/memo"));
  EXPECT_EQ("1=NULL|2=<memo>\xC3\x80 bient\xC3\xB4t</memo>|3=NULL|4=<memo>four</memo>|5=NULL",
            read_documents(c, stream, u"memos"));
}

TEST_F(VYR_ON_BED(XmlColumns), DocumentTagsNeverFetchExternalEntitiesAndBoundExpansion) {
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  // Each level names the previous one ten times: 10^9 characters if nothing stopped it.
  std::string laughs = "<!DOCTYPE d [<!ENTITY a \"aaaaaaaaaa\">";
  for (int i = 1; i < 9; ++i) {
    std::string prev = "&" + std::string(1, char('a' + i - 1)) + ";";
    std::string body;
    for (int k = 0; k < 10; ++k) body += prev;
    laughs += "<!ENTITY " + std::string(1, char('a' + i)) + " \"" + body + "\">";
  }
  laughs += "]><d><t>&i;</t></d>";
  struct Case {
    const char* what;
    std::string doc;
    std::string answer;
  } cases[] = {
      {"plain", "<book isbn=\"1\"><title>T</title><price>3</price></book>",
       "/book/@isbn:2,/book/title:3,/book/price:2"},
      {"external entity", "<!DOCTYPE d [<!ENTITY x SYSTEM \"file:///etc/hostname\">]><d><t>&x;</t></d>", ""},
      {"external DTD", "<!DOCTYPE d SYSTEM \"http://127.0.0.1:9/none.dtd\"><d><t>x</t></d>", "/d/t:3"},
      {"entity expansion", laughs, "code " + std::to_string(QO_XML_PARSE_ERROR)},
      {"no elements", "<?xml version=\"1.0\"?><d/>", ""},
      {"not a document", "<d><t></d>", "code " + std::to_string(QO_XML_PARSE_ERROR)},
  };
  for (const Case& k : cases) EXPECT_EQ(k.answer, doc_tags(c, k.doc)) << k.what;
  int32_t id = 0;
  EXPECT_EQ(0, c.connection_id_get(&id)) << "the session goes on";
}

// The tags of a document an index names: an index tag written in upper case finds the
// document's lower-case tag; every tag without an index; a document that does not parse
// refused.
TEST_F(VYR_ON_BED(XmlColumns), DocumentTagsFollowTheDatabasesNameRule) {
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  const std::string deed = "<deed><owner>Ann</owner><area>12</area></deed>";
  std::vector<DB_XMLINDEX_TAG> storage;
  DB_XMLINDEX_INFO upper = make_index(u"deeds", DB_XML_INDEX_OWN, storage, {{u"/DEED/OWNER", DB_XML_TAG_STRING}});
  EXPECT_EQ("/deed/owner:3,/deed/area:2", doc_tags(c, deed)) << "every tag without an index";
  EXPECT_EQ("/deed/owner:3", doc_tags(c, deed, &upper)) << "the index's tag finds the document's whatever its case";
  EXPECT_EQ("code " + std::to_string(QO_XML_PARSE_ERROR), doc_tags(c, "<deed><owner></deed>"));
}

// The tags of a client's document added to the index record it came with, by the server
// alone: a tag of the record whose value is no number becomes text, the new tags follow in
// document order (a short value a string); a document that does not parse is refused.
TEST_F(VYR_ON_BED(XmlColumns), ADocumentsTagsFillTheIndexRecordItCameWith) {
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  auto tags_from = [&](const std::string& doc, const DB_XMLINDEX_INFO& index) -> std::string {
    if (CH_write_command(c.channel(), SVR_REQ_XML_INDEX_TAGS_FROM_DOC) != 0 ||
        CH_write_xmldoc(c.channel(), doc.data(), int32_t(doc.size())) != 0 || CH_write_xml_index(c.channel(), &index) != 0)
      return "write";
    int32_t rc = 0;
    if (CH_read_long(c.channel(), &rc) != 0) return "read";
    if (rc != 0) return "code " + std::to_string(rc);
    DB_XMLINDEX_INFO got{};
    if (CH_read_xml_index(c.channel(), &got) != 0) return "record";
    std::string out = narrow(got.index_name) + " [";
    for (int32_t i = 0; i < got.tag_count; ++i)
      out += (i ? "," : "") + narrow(got.tags[i].tag_name) + ":" + std::to_string(got.tags[i].data_type) + ":" +
             std::to_string(got.tags[i].tag_id);
    CH_xml_index_free_tags(&got);
    return out + "]";
  };
  std::vector<DB_XMLINDEX_TAG> tags;
  DB_XMLINDEX_INFO start = make_index(u"deeds", DB_XML_INDEX_OWN, tags, {{u"/deed/area", DB_XML_TAG_NUMBER}});
  EXPECT_EQ("deeds [/deed/area:1:0,/deed/@id:3:0,/deed/owner:3:0]",
            tags_from("<deed id=\"D-7\"><owner>Ann</owner><area>12</area><area>n/a</area></deed>", start));
  EXPECT_EQ("code " + std::to_string(QO_XML_PARSE_ERROR), tags_from("<deed><owner>Ann</deed>", start));
  int32_t id = 0;
  EXPECT_EQ(0, c.connection_id_get(&id)) << "the session goes on";
}

// Requests 305 to 308 as a client sends them; the answer code, and for 307 the
// description the record's document carries.
int32_t schema_request(Client& c, SVR_REQUEST_CODE code, const std::u16string& name, const std::string& doc,
                       std::string* info = nullptr) {
  VYR_CHANNEL* ch = c.channel();
  if (CH_write_command(ch, code) != 0) return QO_NET_FAILURE;
  int w = 0;
  switch (code) {
    case SVR_REQ_XMLSCHEMA_CREATE: w = CH_write_xml_schema(ch, name.c_str(), doc.data(), int32_t(doc.size())); break;
    case SVR_REQ_XMLSCHEMA_UPDATE:
      w = CH_write_nstring(ch, name.c_str()) || CH_write_xml_schema(ch, name.c_str(), doc.data(), int32_t(doc.size())) ||
          CH_write_xml_schema(ch, u"", "", 0) || CH_write_long(ch, 0);
      break;
    case SVR_REQ_XMLSCHEMA_GET_INFO: w = CH_write_nstring(ch, name.c_str()); break;
    default: w = CH_write_nstring(ch, name.c_str()) || CH_write_ulong(ch, 0);
  }
  if (w != 0) return QO_NET_FAILURE;
  int32_t rc = 0;
  if (CH_read_long(ch, &rc) != 0) return QO_NET_FAILURE;
  if (rc != 0 || code != SVR_REQ_XMLSCHEMA_GET_INFO) return rc;
  VYRWCHAR location[CH_XML_SCHEMA_LOCATION_LEN] = {};
  char* text = nullptr;
  int32_t length = 0;
  if (CH_read_xml_schema(ch, location, &text, &length) != 0) return QO_NET_FAILURE;
  if (info) info->assign(text ? text : "", size_t(length));
  std::free(text);
  return 0;
}

// A schema made from its document, replaced, described and dropped; then one that is
// not there: nothing to replace, drop or describe. Refused before the DBMS is asked: no
// name, no document; a document the DBMS refuses gives its error. The session goes on.
// A back-end that keeps no schemas lists the schema calls in its manifest.
VYR_CASE_NEEDS(XmlColumns, SchemasAreMadeReplacedDescribedAndDropped, "DB_xmlschema_create", "DB_xmlschema_update",
               "DB_xmlschema_get_info", "DB_xmlschema_delete");
TEST_F(VYR_ON_BED(XmlColumns), SchemasAreMadeReplacedDescribedAndDropped) {
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  const std::string schema =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
      "targetNamespace=\"urn:deeds\"><xs:annotation><xs:documentation>owner's deed</xs:documentation></xs:annotation>"
      "<xs:element name=\"deed\"/></xs:schema>";
  EXPECT_EQ(0, schema_request(c, SVR_REQ_XMLSCHEMA_CREATE, u"gis.deeds", schema));
  EXPECT_EQ(0, schema_request(c, SVR_REQ_XMLSCHEMA_UPDATE, u"gis.deeds", schema));
  std::string info = "none";
  EXPECT_EQ(0, schema_request(c, SVR_REQ_XMLSCHEMA_GET_INFO, u"gis.deeds", "", &info));
  // The back-end describes a schema in the DBMS's words: here one namespace a line.
  EXPECT_EQ(bed().own_text("XML schema described", "urn:deeds\nurn:parcels\n"), info);
  EXPECT_EQ(0, schema_request(c, SVR_REQ_XMLSCHEMA_DELETE, u"gis.deeds", ""));

  EXPECT_EQ(answer_of("XML schema replaced after it was dropped", QO_XML_SCHEMA_NOEXIST),
            schema_request(c, SVR_REQ_XMLSCHEMA_UPDATE, u"gis.deeds", schema));
  EXPECT_EQ(answer_of("XML schema dropped after it was dropped", QO_XML_SCHEMA_NOEXIST),
            schema_request(c, SVR_REQ_XMLSCHEMA_DELETE, u"gis.deeds", ""));
  EXPECT_EQ(QO_XML_SCHEMA_NOEXIST, schema_request(c, SVR_REQ_XMLSCHEMA_GET_INFO, u"gis.deeds", "", &info));
  EXPECT_EQ(QO_INVALID_PARAM_VALUE, schema_request(c, SVR_REQ_XMLSCHEMA_CREATE, u"", schema));
  EXPECT_EQ(QO_XML_SCHEMA_NO_DOCUMENT, schema_request(c, SVR_REQ_XMLSCHEMA_CREATE, u"gis.deeds", ""));
  EXPECT_EQ(QO_XML_SCHEMA_NO_DOCUMENT, schema_request(c, SVR_REQ_XMLSCHEMA_UPDATE, u"gis.deeds", ""));
  EXPECT_EQ(QO_INVALID_PARAM_VALUE, schema_request(c, SVR_REQ_XMLSCHEMA_DELETE, u"", ""));
  EXPECT_EQ(QO_DB_IO_ERROR, schema_request(c, SVR_REQ_XMLSCHEMA_CREATE, u"gis.plots", "<plot/>"));
  int32_t id = 0;
  EXPECT_EQ(0, c.connection_id_get(&id)) << "the session goes on";
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
}

TEST_F(VYR_ON_BED(XmlColumns), SchemaRequestsAnswerNotSupportedAndTheSessionGoesOn) {
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  const std::string xsd = "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"/>";
  auto send = [&](SVR_REQUEST_CODE code, const std::u16string& location, const std::string& doc) -> int32_t {
    if (CH_write_command(c.channel(), code) != 0) return QO_NET_FAILURE;
    switch (code) {
      case SVR_REQ_XMLSCHEMA_CREATE:
        if (CH_write_xml_schema(c.channel(), location.c_str(), doc.data(), int32_t(doc.size())) != 0)
          return QO_NET_FAILURE;
        break;
      case SVR_REQ_XMLSCHEMA_UPDATE:
        if (CH_write_nstring(c.channel(), location.c_str()) != 0 ||
            CH_write_xml_schema(c.channel(), location.c_str(), doc.data(), int32_t(doc.size())) != 0 ||
            CH_write_xml_schema(c.channel(), u"", "", 0) != 0 || CH_write_long(c.channel(), 0x200) != 0)
          return QO_NET_FAILURE;
        break;
      case SVR_REQ_XMLSCHEMA_GET_INFO:
        if (CH_write_nstring(c.channel(), location.c_str()) != 0) return QO_NET_FAILURE;
        break;
      default:
        if (CH_write_nstring(c.channel(), location.c_str()) != 0 || CH_write_ulong(c.channel(), 0x1000) != 0)
          return QO_NET_FAILURE;
    }
    int32_t rc = 0;
    if (CH_read_long(c.channel(), &rc) != 0) return QO_NET_FAILURE;
    // A schema described is answered with its location and document behind the code.
    if (code == SVR_REQ_XMLSCHEMA_GET_INFO && rc == 0) {
      VYRWCHAR described[CH_XML_SCHEMA_LOCATION_LEN] = {};
      char* text = nullptr;
      int32_t n = 0;
      if (CH_read_xml_schema(c.channel(), described, &text, &n) != 0) return QO_NET_FAILURE;
      std::free(text);
    }
    return rc;
  };
  struct Case {
    SVR_REQUEST_CODE code;
    std::u16string location;
    std::string doc;
    int32_t answer;
  } cases[] = {
      // A back-end that keeps schemas as the DBMS's own collections takes the location
      // for a collection's name; none of that name exists here.
      {SVR_REQ_XMLSCHEMA_CREATE, u"http://x/s.xsd", xsd,
       answer_of("XML schema made under its location's name", QO_FUNCTION_NOT_SUPPORTED)},
      {SVR_REQ_XMLSCHEMA_CREATE, u"http://x/s.xsd", "", QO_XML_SCHEMA_NO_DOCUMENT},
      {SVR_REQ_XMLSCHEMA_CREATE, u"", xsd, QO_INVALID_PARAM_VALUE},
      {SVR_REQ_XMLSCHEMA_UPDATE, u"http://x/s.xsd", xsd,
       answer_of("XML schema replaced that does not exist", QO_FUNCTION_NOT_SUPPORTED)},
      {SVR_REQ_XMLSCHEMA_UPDATE, u"http://x/s.xsd", "", QO_XML_SCHEMA_NO_DOCUMENT},
      {SVR_REQ_XMLSCHEMA_GET_INFO, u"http://x/s.xsd", "",
       answer_of("XML schema described that does not exist", QO_FUNCTION_NOT_SUPPORTED)},
      {SVR_REQ_XMLSCHEMA_DELETE, u"http://x/s.xsd", "",
       answer_of("XML schema dropped that does not exist", QO_FUNCTION_NOT_SUPPORTED)},
      {SVR_REQ_XMLSCHEMA_DELETE, u"", "", QO_INVALID_PARAM_VALUE},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(k.answer, send(k.code, k.location, k.doc)) << k.code << " " << k.doc.size();
    int32_t id = 0;
    ASSERT_EQ(0, c.connection_id_get(&id)) << "the session ended after " << k.code;
  }
}

}  // namespace
