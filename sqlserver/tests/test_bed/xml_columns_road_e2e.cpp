// XML columns, XML index definitions and text indexes through the SQL Server build's
// server over the scripted driver: each request as a client sends it, the statements the
// back-end sends for it, and the reply.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <vyr/backend/xml.h>
#include <vyr/chan/xml_archive_codecs.h>

#include "server_e2e_fixture.h"
#include "test_bed/mss_bed_scripts.h"

namespace {

struct Tag {
  const char16_t* path;
  int32_t type;
};

DB_XMLINDEX_INFO make_index(const char16_t* name, int32_t type, std::vector<DB_XMLINDEX_TAG>& storage,
                            std::initializer_list<Tag> tags) {
  storage.clear();
  for (const Tag& t : tags) {
    DB_XMLINDEX_TAG r{};
    std::u16string p(t.path);
    std::copy(p.begin(), p.end(), r.tag_name);
    r.data_type = t.type;
    storage.push_back(r);
  }
  DB_XMLINDEX_INFO index{};
  index.index_type = type;
  std::u16string n(name);
  std::copy(n.begin(), n.end(), index.index_name);
  index.tag_count = int32_t(storage.size());
  index.tags = storage.empty() ? nullptr : storage.data();
  return index;
}

std::string narrow(const VYRWCHAR* s) {
  std::u16string w(s);
  return std::string(w.begin(), w.end());
}

// "path:type:id" of each tag of a record.
std::string tags_of(const DB_XMLINDEX_INFO& index) {
  std::string out;
  for (int32_t i = 0; i < index.tag_count; ++i)
    out += (out.empty() ? "" : ",") + narrow(index.tags[i].tag_name) + ":" + std::to_string(index.tags[i].data_type) +
           ":" + std::to_string(index.tags[i].tag_id);
  return out;
}

class VYR_ON_BED(XmlColumnRoad) : public VYR_ON_BED(Server) {
 protected:
  VYR_ON_BED(XmlColumnRoad)() { need({"DB_xmlindex_create", "DB_xmlcolumn_create", "DB_xmlcolumn_get_info"}); }

  static int32_t reply_code(Client& c) {
    int32_t rc = 0;
    return CH_read_long(c.channel(), &rc) == 0 ? rc : QO_NET_FAILURE;
  }
  static int32_t index_request(Client& c, SVR_REQUEST_CODE code, const DB_XMLINDEX_INFO& index) {
    if (CH_write_command(c.channel(), code) != 0 || CH_write_xml_index(c.channel(), &index) != 0) return QO_NET_FAILURE;
    return reply_code(c);
  }
  static int32_t column_request(Client& c, SVR_REQUEST_CODE code, const DB_XMLCOLUMN_INFO& column,
                                const DB_XMLINDEX_INFO* index) {
    if (CH_write_command(c.channel(), code) != 0 || CH_write_xml_column(c.channel(), &column, index, nullptr) != 0)
      return QO_NET_FAILURE;
    return reply_code(c);
  }
  static int32_t names_request(Client& c, SVR_REQUEST_CODE code, std::initializer_list<const char16_t*> names) {
    if (CH_write_command(c.channel(), code) != 0) return QO_NET_FAILURE;
    for (const char16_t* n : names)
      if (CH_write_nstring(c.channel(), n) != 0) return QO_NET_FAILURE;
    return reply_code(c);
  }
  // Request 222: the definition read back ("code N" on a failure) as "owner.name type
  // [tags]".
  static std::string index_info(Client& c, const char16_t* name) {
    if (CH_write_command(c.channel(), SVR_REQ_XMLINDEX_GET_INFO) != 0 || CH_write_nstring(c.channel(), name) != 0)
      return "write";
    const int32_t rc = reply_code(c);
    if (rc != 0) return "code " + std::to_string(rc);
    DB_XMLINDEX_INFO got{};
    if (CH_read_xml_index(c.channel(), &got) != 0) return "record";
    std::string out = narrow(got.owner) + "." + narrow(got.index_name) + " " + std::to_string(got.index_id) + "/" +
                      std::to_string(got.index_type) + " [" + tags_of(got) + "]";
    CH_xml_index_free_tags(&got);
    return out;
  }
  static DB_XMLCOLUMN_INFO column_record(const char16_t* table, const char16_t* name, int32_t flags) {
    DB_XMLCOLUMN_INFO col{};
    std::u16string t(table), n(name);
    std::copy(t.begin(), t.end(), col.table_name);
    std::copy(n.begin(), n.end(), col.column_name);
    col.minimum_id = 1;
    col.xflags = flags;
    return col;
  }
};

// The statements of the index definitions (in the admin schema's catalogue).
const char* const kIndexInsert = "{ ? = call gisdb.vyr.VYR_xml_indexes_def_insert (?, ?, ?, ?) }";
const char* const kTagInsert = "{ ? = call gisdb.vyr.VYR_xml_index_tags_def_insert (?, ?, ?, ?, ?, ?) }";
const char* const kIndexByName =
    "SELECT index_id, owner, index_name,        index_type, description FROM gisdb.vyr.VYR_xml_indexes WHERE owner = ? "
    "and index_name = ?";
const char* const kIndexInUse =
    "SELECT COUNT(*) FROM gisdb.vyr.VYR_xml_columns WHERE index_id = (SELECT index_id FROM gisdb.vyr.VYR_xml_indexes    "
    "WHERE owner = ? AND index_name = ?)";

void index_columns(vyr::odbc::ScriptedOdbc& odbc) {
  odbc.column("index_id", SQL_INTEGER, 10, 0, false);
  odbc.column("owner", SQL_WVARCHAR, 32, 0, false);
  odbc.column("index_name", SQL_WVARCHAR, 32, 0, false);
  odbc.column("index_type", SQL_INTEGER, 10, 0, false);
  odbc.column("description", SQL_WVARCHAR, 64, 0, true);
}
// A definition read by its owner and name: `row` its five columns, none for no row.
void index_by_name(mssbed::Bed& bed, const std::vector<const char*>& row) {
  bed.odbc.expect(kIndexByName);
  index_columns(bed.odbc);
  if (!row.empty()) bed.odbc.row(row);
}
// The tags of a definition: rows of id, path, type.
void index_tags(mssbed::Bed& bed, const std::vector<std::vector<const char*>>& rows) {
  bed.odbc.expect(
      "SELECT tag_id, tag_name, data_type, tag_alias, description, is_excluded     FROM gisdb.vyr.VYR_xml_index_tags     "
      "WHERE index_id = ? ORDER BY tag_id");
  bed.odbc.column("tag_id", SQL_INTEGER, 10, 0, false);
  bed.odbc.column("tag_name", SQL_WVARCHAR, 1024, 0, false);
  bed.odbc.column("data_type", SQL_INTEGER, 10, 0, false);
  bed.odbc.column("tag_alias", SQL_INTEGER, 10, 0, true);
  bed.odbc.column("description", SQL_WVARCHAR, 64, 0, true);
  bed.odbc.column("is_excluded", SQL_INTEGER, 10, 0, false);
  for (const auto& r : rows) bed.odbc.row({r[0], r[1], r[2], nullptr, nullptr, "0"});
}
// How many XML columns use a definition.
void index_users(mssbed::Bed& bed, const char* count) {
  bed.odbc.expect(kIndexInUse);
  bed.odbc.column("n", SQL_INTEGER, 10, 0, false);
  bed.odbc.row({count});
}

// Index definitions: created with their tags, read back, listed, and deleted; a duplicate
// name, a definition a column uses, another owner's and a missing one are refused.
MSS_BED_SCRIPT(XmlColumnRoad, IndexDefinitionsAreStoredReadListedAndDeleted, [](mssbed::Bed& bed) {
  bed.thread_session("editor1");
  // Created: the definition returns its id, each tag its own.
  bed.odbc.expect(kIndexInsert);
  bed.odbc.output(1, "7");
  for (const char* id : {"31", "32"}) {
    bed.odbc.expect(kTagInsert);
    bed.odbc.output(1, id);
  }
  // Committed, the XML catalogue's stamp moves (the clock read once).
  bed.clock();
  bed.table_modified();
  // Read back by its name alone (the current user's) and by owner and name.
  for (int read = 0; read < 2; ++read) {
    index_by_name(bed, {"7", "editor1", "deeds", "1", nullptr});
    index_tags(bed, {{"31", "/deed/owner", "1"}, {"32", "/deed/area", "2"}});
  }
  // A second definition of the name: the procedure's duplicate key.
  bed.odbc.expect(kIndexInsert);
  bed.odbc.fail("23000", 2601, "Cannot insert duplicate key row in object 'vyr.VYR_xml_indexes' with unique index "
                               "'xml_indexes_uk'.");
  // The list of shared definitions with their tags, once the list is read.
  bed.odbc.expect(
      "SELECT index_id, owner, index_name,        index_type, description FROM gisdb.vyr.VYR_xml_indexes WHERE "
      "index_type = 1");
  index_columns(bed.odbc);
  bed.odbc.row({"7", "editor1", "deeds", "1", nullptr});
  bed.odbc.row({"9", "EDITOR2", "roads", "1", "road papers"});
  index_tags(bed, {{"31", "/deed/owner", "1"}, {"32", "/deed/area", "2"}});
  index_tags(bed, {});
  // Deleted while one column uses it: refused.
  index_by_name(bed, {"7", "editor1", "deeds", "1", nullptr});
  index_tags(bed, {{"31", "/deed/owner", "1"}, {"32", "/deed/area", "2"}});
  index_users(bed, "1");
  // Another owner's definition: refused before anything is asked of its users.
  index_by_name(bed, {"9", "EDITOR2", "roads", "1", "road papers"});
  index_tags(bed, {});
  // No column uses it any more: its row goes (its tags by the key's cascade).
  index_by_name(bed, {"7", "editor1", "deeds", "1", nullptr});
  index_tags(bed, {{"31", "/deed/owner", "1"}, {"32", "/deed/area", "2"}});
  index_users(bed, "0");
  bed.odbc.expect("{ call gisdb.vyr.VYR_xml_indexes_def_delete (?, ?) }");
  bed.table_modified();
  // Gone.
  index_by_name(bed, {});
  bed.close_connection();
});

TEST_F(VYR_ON_BED(XmlColumnRoad), IndexDefinitionsAreStoredReadListedAndDeleted) {
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  std::vector<DB_XMLINDEX_TAG> tags;
  DB_XMLINDEX_INFO deeds = make_index(u"deeds", DB_XML_INDEX_SHARED, tags,
                                      {{u"/deed/owner", DB_XML_TAG_TEXT}, {u"/deed/area", DB_XML_TAG_NUMBER}});
  ASSERT_EQ(0, index_request(c, SVR_REQ_XMLINDEX_CREATE, deeds));
  {
    const std::vector<std::string> sent = mssbed::bound_values();
    auto sent_line = [&](const std::string& line) { return std::find(sent.begin(), sent.end(), line) != sent.end(); };
    EXPECT_TRUE(sent_line("1=<out>;2=editor1;3=deeds;4=1;5=;")) << ::testing::PrintToString(sent);
    EXPECT_TRUE(sent_line("1=<out>;2=7;3=/deed/owner;4=1;5=0;6=<null>;7=0;")) << ::testing::PrintToString(sent);
    EXPECT_TRUE(sent_line("1=<out>;2=7;3=/deed/area;4=2;5=0;6=<null>;7=0;")) << ::testing::PrintToString(sent);
  }
  const std::string stored = "editor1.deeds 7/1 [/deed/owner:1:31,/deed/area:2:32]";
  EXPECT_EQ(stored, index_info(c, u"deeds"));
  EXPECT_EQ(stored, index_info(c, u"editor1.deeds"));
  EXPECT_EQ(QO_XML_INDEX_EXISTS, index_request(c, SVR_REQ_XMLINDEX_CREATE, deeds));

  ASSERT_EQ(0, CH_write_command(c.channel(), SVR_REQ_XMLINDEX_GET_LIST));
  ASSERT_EQ(0, reply_code(c));
  int32_t count = -1;
  ASSERT_EQ(0, CH_read_long(c.channel(), &count));
  ASSERT_EQ(2, count);
  std::string listed;
  for (int32_t i = 0; i < count; ++i) {
    DB_XMLINDEX_INFO got{};
    ASSERT_EQ(0, CH_read_xml_index(c.channel(), &got));
    listed += narrow(got.owner) + "." + narrow(got.index_name) + " '" + narrow(got.description) + "' [" + tags_of(got) +
              "];";
    CH_xml_index_free_tags(&got);
  }
  EXPECT_EQ("editor1.deeds '' [/deed/owner:1:31,/deed/area:2:32];EDITOR2.roads 'road papers' [];", listed);

  struct Delete {
    const char16_t* name;
    int32_t code;
  } deletes[] = {{u"deeds", QO_XML_INDEX_SHARED}, {u"EDITOR2.roads", QO_NOT_XML_INDEX_OWNER}, {u"deeds", 0}};
  for (const Delete& d : deletes) EXPECT_EQ(d.code, names_request(c, SVR_REQ_XMLINDEX_DELETE, {d.name})) << narrow(d.name);
  EXPECT_EQ("code " + std::to_string(QO_XML_INDEX_NOEXIST), index_info(c, u"deeds"));
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
}

// A definition's tags changed in place: the tag that left goes (eight slots a call, the
// empty ones -1), the one kept takes its new alias, the new one gets an id; a change of
// the index type is refused before anything is written.
MSS_BED_SCRIPT(XmlColumnRoad, AnIndexDefinitionKeepsItsIdWhenItsTagsChange, [](mssbed::Bed& bed) {
  bed.thread_session("editor1");
  // The server's look at the stored definition, then the back-end's own.
  for (int read = 0; read < 2; ++read) {
    index_by_name(bed, {"7", "editor1", "deeds", "1", nullptr});
    index_tags(bed, {{"31", "/deed/owner", "1"}, {"32", "/deed/area", "2"}});
  }
  bed.odbc.expect("{ call gisdb.vyr.VYR_xml_indexes_def_update (?, ?, ?) }");
  bed.odbc.expect("{ call gisdb.vyr.VYR_xml_index_tags_def_delete (?, ?, ?, ?, ?, ?, ?, ?, ?) }");
  bed.odbc.expect("{ call gisdb.vyr.VYR_xml_index_tags_def_update (?, ?, ?, ?, ?) }");
  bed.odbc.expect(kTagInsert);
  bed.odbc.output(1, "33");
  bed.clock();
  bed.table_modified();
  // Another index type: the server's look only.
  index_by_name(bed, {"7", "editor1", "deeds", "1", nullptr});
  index_tags(bed, {{"31", "/deed/owner", "1"}, {"33", "/deed/year", "2"}});
  bed.close_connection();
});

TEST_F(VYR_ON_BED(XmlColumnRoad), AnIndexDefinitionKeepsItsIdWhenItsTagsChange) {
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  std::vector<DB_XMLINDEX_TAG> tags;
  DB_XMLINDEX_INFO changed = make_index(u"deeds", DB_XML_INDEX_SHARED, tags,
                                        {{u"/deed/owner", DB_XML_TAG_TEXT}, {u"/deed/year", DB_XML_TAG_NUMBER}});
  std::u16string description(u"deeds of the county");
  std::copy(description.begin(), description.end(), changed.description);
  tags[0].tag_alias = 5;
  ASSERT_EQ(0, index_request(c, SVR_REQ_XMLINDEX_ALTER, changed));
  const std::vector<std::string> sent = mssbed::bound_values();
  auto sent_line = [&](const std::string& line) { return std::find(sent.begin(), sent.end(), line) != sent.end(); };
  EXPECT_TRUE(sent_line("1=7;2=deeds;3=deeds of the county;")) << ::testing::PrintToString(sent);
  EXPECT_TRUE(sent_line("1=7;2=32;3=-1;4=-1;5=-1;6=-1;7=-1;8=-1;9=-1;")) << "the area tag left";
  EXPECT_TRUE(sent_line("1=7;2=/deed/owner;3=5;4=<null>;5=0;")) << "the owner tag kept, with its new alias";
  EXPECT_TRUE(sent_line("1=<out>;2=7;3=/deed/year;4=2;5=0;6=<null>;7=0;")) << "the year tag added";
  changed.index_type = DB_XML_INDEX_OWN;
  EXPECT_EQ(QO_XML_INDEX_TYPE_CHANGE, index_request(c, SVR_REQ_XMLINDEX_ALTER, changed));
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
}

// The tags of a client's document added to the index record it sent: no statement but
// the server's question whether names compare with case; a document that does not parse
// is answered with its code.
MSS_BED_SCRIPT(XmlColumnRoad, ADocumentsTagsFillTheIndexRecordItCameWith, [](mssbed::Bed& bed) {
  bed.thread_session("editor1");
  bed.name_case_probe();
  bed.close_connection();
});

TEST_F(VYR_ON_BED(XmlColumnRoad), ADocumentsTagsFillTheIndexRecordItCameWith) {
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  auto tags_from = [&](const std::string& doc, const DB_XMLINDEX_INFO& index) -> std::string {
    if (CH_write_command(c.channel(), SVR_REQ_XML_INDEX_TAGS_FROM_DOC) != 0 ||
        CH_write_xmldoc(c.channel(), doc.data(), int32_t(doc.size())) != 0 || CH_write_xml_index(c.channel(), &index) != 0)
      return "write";
    const int32_t rc = reply_code(c);
    if (rc != 0) return "code " + std::to_string(rc);
    DB_XMLINDEX_INFO got{};
    if (CH_read_xml_index(c.channel(), &got) != 0) return "record";
    std::string out = narrow(got.index_name) + " [" + tags_of(got) + "]";
    CH_xml_index_free_tags(&got);
    return out;
  };
  // The record's number tag meets a value that is none and becomes text; the new tags
  // come in document order, a short value a string.
  std::vector<DB_XMLINDEX_TAG> tags;
  DB_XMLINDEX_INFO start = make_index(u"deeds", DB_XML_INDEX_OWN, tags, {{u"/deed/area", DB_XML_TAG_NUMBER}});
  EXPECT_EQ("deeds [/deed/area:1:0,/deed/@id:3:0,/deed/owner:3:0]",
            tags_from("<deed id=\"D-7\"><owner>Ann</owner><area>12</area><area>n/a</area></deed>", start));
  EXPECT_EQ("code " + std::to_string(QO_XML_PARSE_ERROR), tags_from("<deed><owner>Ann</deed>", start));
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
}

}  // namespace
