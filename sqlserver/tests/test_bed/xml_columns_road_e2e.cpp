// XML columns, XML index definitions and text indexes through the SQL Server build's
// server over the scripted driver: each request as a client sends it, the statements the
// back-end sends for it, and the reply.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <vyr/backend/xml.h>
#include <vyr/chan/xml_archive_codecs.h>
#include <vyr/client/table.h>

#include "server_e2e_fixture.h"
#include "test_bed/mss_bed_scripts.h"
#include "xml_index_info.h"

namespace {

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

// The catalogue tables' change stamps, unmoved since the bed began: the registration
// cache reads them when it may have missed a change (after this connection's own, too),
// so how often depends on the clock.
void catalogue_stamps(mssbed::Bed& bed) {
  bed.odbc.standing("SELECT table_name, time_last_modified FROM gisdb.vyr.VYR_tables_modified");
  bed.odbc.column("table_name", SQL_WVARCHAR, 128, 0, false);
  bed.odbc.column("time_last_modified", SQL_TYPE_TIMESTAMP, 23, 3, false);
  for (const char* t : {"VYR_layers", "VYR_table_registry", "VYR_xml_columns"}) bed.odbc.row({t, "2026-03-04 05:06:07"});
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
// A definition read by its owner and name as the database folds them: `row` its five
// columns, none for no row.
void index_by_name(mssbed::Bed& bed, const char* owner, const char* name, const std::vector<const char*>& row) {
  bed.odbc.expect(kIndexByName);
  bed.odbc.binds({owner, name});
  index_columns(bed.odbc);
  if (!row.empty()) bed.odbc.row(row);
}
// The tags of definition `index`: rows of id, path, type.
void index_tags(mssbed::Bed& bed, const char* index, const std::vector<std::vector<const char*>>& rows) {
  bed.odbc.expect(
      "SELECT tag_id, tag_name, data_type, tag_alias, description, is_excluded     FROM gisdb.vyr.VYR_xml_index_tags     "
      "WHERE index_id = ? ORDER BY tag_id");
  bed.odbc.binds({index});
  bed.odbc.column("tag_id", SQL_INTEGER, 10, 0, false);
  bed.odbc.column("tag_name", SQL_WVARCHAR, 1024, 0, false);
  bed.odbc.column("data_type", SQL_INTEGER, 10, 0, false);
  bed.odbc.column("tag_alias", SQL_INTEGER, 10, 0, true);
  bed.odbc.column("description", SQL_WVARCHAR, 64, 0, true);
  bed.odbc.column("is_excluded", SQL_INTEGER, 10, 0, false);
  for (const auto& r : rows) bed.odbc.row({r[0], r[1], r[2], nullptr, nullptr, "0"});
}
// How many XML columns use the definition of an owner and name.
void index_users(mssbed::Bed& bed, const char* owner, const char* name, const char* count) {
  bed.odbc.expect(kIndexInUse);
  bed.odbc.binds({owner, name});
  bed.odbc.column("n", SQL_INTEGER, 10, 0, false);
  bed.odbc.row({count});
}

// Index definitions: created with their tags, read back, listed, and deleted; a duplicate
// name, a definition a column uses, another owner's and a missing one are refused.
MSS_BED_SCRIPT(XmlColumnRoad, IndexDefinitionsAreStoredReadListedAndDeleted, [](mssbed::Bed& bed) {
  bed.thread_session("editor1");
  catalogue_stamps(bed);
  // Created: the definition returns its id, each tag its own.
  // A shared one (type 1), without a description; its tags with their types.
  bed.odbc.expect(kIndexInsert);
  bed.odbc.binds({"<out>", "editor1", "deeds", "1", ""});
  bed.odbc.output(1, "7");
  for (const auto& [id, tag, type] : {std::tuple{"31", "/deed/owner", "1"}, std::tuple{"32", "/deed/area", "2"}}) {
    bed.odbc.expect(kTagInsert);
    bed.odbc.binds({"<out>", "7", tag, type, "0", "<null>", "0"});
    bed.odbc.output(1, id);
  }
  // Committed, the XML catalogue's stamp moves (the clock read once).
  bed.clock();
  bed.table_modified("VYR_xml_columns");
  // Read back by its name alone (the current user's) and by owner and name.
  for (int read = 0; read < 2; ++read) {
    index_by_name(bed, "EDITOR1", "DEEDS", {"7", "editor1", "deeds", "1", nullptr});
    index_tags(bed, "7", {{"31", "/deed/owner", "1"}, {"32", "/deed/area", "2"}});
  }
  // A second definition of the name: the procedure's duplicate key.
  bed.odbc.expect(kIndexInsert);
  bed.odbc.binds({"<out>", "editor1", "deeds", "1", ""});
  bed.odbc.fail("23000", 2601, "Cannot insert duplicate key row in object 'vyr.VYR_xml_indexes' with unique index "
                               "'xml_indexes_uk'.");
  // The list of shared definitions with their tags, once the list is read.
  bed.odbc.expect(
      "SELECT index_id, owner, index_name,        index_type, description FROM gisdb.vyr.VYR_xml_indexes WHERE "
      "index_type = 1");
  index_columns(bed.odbc);
  bed.odbc.row({"7", "editor1", "deeds", "1", nullptr});
  bed.odbc.row({"9", "EDITOR2", "roads", "1", "road papers"});
  index_tags(bed, "7", {{"31", "/deed/owner", "1"}, {"32", "/deed/area", "2"}});
  index_tags(bed, "9", {});
  // Deleted while one column uses it: refused.
  index_by_name(bed, "EDITOR1", "DEEDS", {"7", "editor1", "deeds", "1", nullptr});
  index_tags(bed, "7", {{"31", "/deed/owner", "1"}, {"32", "/deed/area", "2"}});
  index_users(bed, "EDITOR1", "DEEDS", "1");
  // Another owner's definition: refused before anything is asked of its users.
  index_by_name(bed, "EDITOR2", "ROADS", {"9", "EDITOR2", "roads", "1", "road papers"});
  index_tags(bed, "9", {});
  // No column uses it any more: its row goes (its tags by the key's cascade).
  index_by_name(bed, "EDITOR1", "DEEDS", {"7", "editor1", "deeds", "1", nullptr});
  index_tags(bed, "7", {{"31", "/deed/owner", "1"}, {"32", "/deed/area", "2"}});
  index_users(bed, "EDITOR1", "DEEDS", "0");
  bed.odbc.expect("{ call gisdb.vyr.VYR_xml_indexes_def_delete (?, ?) }");
  bed.odbc.binds({"EDITOR1", "DEEDS"});
  bed.table_modified("VYR_xml_columns");
  // Gone.
  index_by_name(bed, "EDITOR1", "DEEDS", {});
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
  catalogue_stamps(bed);
  // The server's look at the stored definition, then the back-end's own.
  for (int read = 0; read < 2; ++read) {
    index_by_name(bed, "EDITOR1", "DEEDS", {"7", "editor1", "deeds", "1", nullptr});
    index_tags(bed, "7", {{"31", "/deed/owner", "1"}, {"32", "/deed/area", "2"}});
  }
  // No column shares it (asked by the names as the client gave them).
  index_users(bed, "editor1", "deeds", "0");
  // Its new description; the area tag leaves, the owner tag takes alias 5, the year tag
  // is added.
  bed.odbc.expect("{ call gisdb.vyr.VYR_xml_indexes_def_update (?, ?, ?) }");
  bed.odbc.binds({"7", "deeds", "deeds of the county"});
  bed.odbc.expect("{ call gisdb.vyr.VYR_xml_index_tags_def_delete (?, ?, ?, ?, ?, ?, ?, ?, ?) }");
  bed.odbc.binds({"7", "32", "-1", "-1", "-1", "-1", "-1", "-1", "-1"});
  bed.odbc.expect("{ call gisdb.vyr.VYR_xml_index_tags_def_update (?, ?, ?, ?, ?) }");
  bed.odbc.binds({"7", "/deed/owner", "5", "<null>", "0"});
  bed.odbc.expect(kTagInsert);
  bed.odbc.binds({"<out>", "7", "/deed/year", "2", "0", "<null>", "0"});
  bed.odbc.output(1, "33");
  bed.clock();
  bed.table_modified("VYR_xml_columns");
  // Another index type: the server's look only.
  index_by_name(bed, "EDITOR1", "DEEDS", {"7", "editor1", "deeds", "1", nullptr});
  index_tags(bed, "7", {{"31", "/deed/owner", "1"}, {"33", "/deed/year", "2"}});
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
  catalogue_stamps(bed);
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

const char* const kColumnInsert = "{ ? = call gisdb.vyr.VYR_xml_columns_def_insert (?, ?, ?, ?, ?, ?) }";

// The DBTUNE rows of a keyword (with DEFAULTS'): rows of keyword, parameter, value;
// `keyword` the one the read binds before DEFAULTS, where given.
void dbtune_rows(mssbed::Bed& bed, const std::vector<std::vector<const char*>>& rows, const char* keyword = nullptr) {
  bed.odbc.expect(
      "SELECT keyword, parameter_name, config_string FROM gisdb.vyr.VYR_dbtune where keyword = ? OR keyword = ? ORDER "
      "BY parameter_name");
  if (keyword) bed.odbc.binds({keyword, "DEFAULTS"});
  bed.odbc.column("keyword", SQL_WVARCHAR, 32, 0, true);
  bed.odbc.column("parameter_name", SQL_WVARCHAR, 32, 0, true);
  bed.odbc.column("config_string", SQL_WVARCHAR, 2048, 0, true);
  for (const auto& r : rows) bed.odbc.row(r);
}
// The privileges granted on a table of EDITOR1: rows of grantee, privilege, grantable.
void table_grants(mssbed::Bed& bed, const char* table, const std::vector<std::vector<const char*>>& rows) {
  bed.odbc.expect(
      "SELECT GRANTEE, PRIVILEGE_TYPE,  case when IS_GRANTABLE = 'NO' then 0 else 1 end FROM  "
      "INFORMATION_SCHEMA.TABLE_PRIVILEGES WHERE TABLE_SCHEMA = ? AND  TABLE_NAME = ? ORDER BY GRANTEE");
  bed.odbc.binds({"EDITOR1", table});
  bed.odbc.column("GRANTEE", SQL_WVARCHAR, 128, 0, true);
  bed.odbc.column("PRIVILEGE_TYPE", SQL_WVARCHAR, 10, 0, true);
  bed.odbc.column("grantable", SQL_INTEGER, 10, 0, true);
  for (const auto& r : rows) bed.odbc.row(r);
}

// An installed object's text as the back-end sends it: its resource file on one line
// (blank and comment lines left out), its {names} filled in.
std::string resource_text(const std::string& name, const std::map<std::string, std::string>& values) {
  std::ifstream in(vyr_test_path(VYR_MSS_SQL_DIR) + "/" + name + ".sql");
  std::string out, line;
  while (std::getline(in, line)) {
    const size_t first = line.find_first_not_of(" \t\r"), last = line.find_last_not_of(" \t\r");
    if (first == std::string::npos || line.compare(first, 2, "--") == 0) continue;
    out += (out.empty() ? "" : " ") + line.substr(first, last - first + 1);
  }
  for (const auto& [key, value] : values)
    for (size_t at = out.find("{" + key + "}"); at != std::string::npos; at = out.find("{" + key + "}", at))
      out.replace(at, key.size() + 2, value), at += value.size();
  return out;
}

// A new id generator of registration 12 of EDITOR1 (ids of type `id_type` from 1),
// granted to the table's writers.
void new_generator(mssbed::Bed& bed, int id_type) {
  bed.odbc.expect(
      "CREATE TABLE [gisdb].[EDITOR1].[i12] ( id_type INTEGER NOT NULL, base_id INTEGER NOT NULL, num_ids INTEGER NOT "
      "NULL, last_id INTEGER, CONSTRAINT i12_pk PRIMARY KEY (id_type, num_ids, base_id))");
  for (const char* procedure : {"i_get_ids", "i_return_ids"})
    bed.odbc.expect(resource_text(std::string("generators/") + procedure, {{"verb", "CREATE"},
                                              {"procedure", std::string("[EDITOR1].[i12_") + (procedure + 2) + "]"},
                                              {"table", "[gisdb].[EDITOR1].[i12]"},
                                              {"base_type", "INTEGER"}})
                        .c_str());
  bed.odbc.expect(("INSERT INTO gisdb.EDITOR1.i12 (id_type, base_id, num_ids, last_id) VALUES       (" +
                   std::to_string(id_type) + ", 1, -1, 1)")
                      .c_str());
  table_grants(bed, "DEEDS", {{"EDITOR2", "UPDATE", "0"}, {"viewer", "SELECT", "0"}});
  for (const char* suffix : {"_get_ids]", "_return_ids]"})
    bed.odbc.expect((std::string("GRANT EXECUTE ON [EDITOR1].[i12") + suffix + " TO [EDITOR2]").c_str());
}

// The XML columns of registration 12: rows of id, name, index id, flags.
void registered_xml_columns(mssbed::Bed& bed, const std::vector<std::vector<const char*>>& rows) {
  bed.odbc.expect(
      "SELECT column_id, column_name, index_id, xflags FROM gisdb.vyr.VYR_xml_columns WHERE registration_id = ? ORDER "
      "BY column_id");
  bed.odbc.binds({"12"});
  bed.odbc.column("column_id", SQL_INTEGER, 10, 0, false);
  bed.odbc.column("column_name", SQL_WVARCHAR, 32, 0, false);
  bed.odbc.column("index_id", SQL_INTEGER, 10, 0, true);
  bed.odbc.column("xflags", SQL_INTEGER, 10, 0, false);
  for (const auto& r : rows) bed.odbc.row(r);
}

// DEEDS of EDITOR1: registration 12 without XML columns yet, row ids in OBJECTID.
void deed_table_registration(mssbed::Bed& bed, const char* flags = "3") {
  bed.registration("DEEDS", {"12", "DEEDS", "EDITOR1", "gisdb", "OBJECTID", nullptr, flags, "1700000000", "DEFAULTS",
                             "1", nullptr});
}
// The XML column DEED of a registration (12 unless named): `row` (id, name, index id,
// minimum id, keyword, flags), none for no row.
void xml_column_row(mssbed::Bed& bed, const std::vector<const char*>& row, const std::string& registration = "12") {
  bed.odbc.expect(
      "SELECT column_id, column_name, index_id, minimum_id, config_keyword, xflags FROM gisdb.vyr.VYR_xml_columns "
      "WHERE registration_id = ? AND column_name = ?");
  bed.odbc.binds({registration, "DEED"});
  bed.odbc.column("column_id", SQL_INTEGER, 10, 0, false);
  bed.odbc.column("column_name", SQL_WVARCHAR, 32, 0, false);
  bed.odbc.column("index_id", SQL_INTEGER, 10, 0, true);
  bed.odbc.column("minimum_id", SQL_INTEGER, 10, 0, true);
  bed.odbc.column("config_keyword", SQL_WVARCHAR, 32, 0, true);
  bed.odbc.column("xflags", SQL_INTEGER, 10, 0, false);
  if (!row.empty()) bed.odbc.row(row);
}

// The column's own index 8 read by its id, with its one tag.
void own_index_by_id(mssbed::Bed& bed) {
  bed.odbc.expect(
      "SELECT index_id, owner, index_name,        index_type, description FROM gisdb.vyr.VYR_xml_indexes WHERE "
      "index_id = ?");
  bed.odbc.binds({"8"});
  index_columns(bed.odbc);
  bed.odbc.row({"8", "editor1", "deeds_deed", "2", nullptr});
  index_tags(bed, "8", {{"41", "/deed/owner", "1"}});
}
// The column's row written: its index, minimum id, keyword and flags.
void column_written(mssbed::Bed& bed, const char* index, const char* minimum, const char* keyword, const char* flags) {
  bed.odbc.expect("{ call gisdb.vyr.VYR_xml_columns_def_update (?, ?, ?, ?, ?) }");
  bed.odbc.binds({"3", index, minimum, keyword, flags});
}
// Registration 12 written with its object flags (row ids in OBJECTID, the keyword
// DEFAULTS), at the DBMS's time.
void deeds_registration_written(mssbed::Bed& bed, const char* flags) {
  bed.odbc.expect("{ call gisdb.vyr.VYR_registry_def_update (?, ?, ?, ?, ?, ?, ?) }");
  bed.odbc.binds({"OBJECTID", "<null>", flags, "DEFAULTS", "1", "12", "<null>"});
  bed.clock();
  bed.table_modified("VYR_table_registry");
  bed.table_modified("VYR_table_registry");
}
// DEED's registered column inserted: of `type` and `size` with its flags, then the
// registry's and the XML catalogue's stamps.
void deed_column_registered(mssbed::Bed& bed, const char* type, const char* size, const char* flags) {
  bed.odbc.expect("{ call gisdb.vyr.VYR_column_registry_def_insert (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) }");
  bed.odbc.binds({"gisdb", "DEEDS", "EDITOR1", "DEED", type, size, "<null>", "<null>", flags, "<null>"});
  bed.odbc.expect("SELECT count(*) FROM gisdb.vyr.VYR_table_registry WHERE database_name = ? AND table_name = ? AND owner = ?");
  bed.odbc.binds({"gisdb", "DEEDS", "EDITOR1"});
  bed.odbc.column("n", SQL_INTEGER, 10, 0, false);
  bed.odbc.row({"1"});
  bed.table_modified("VYR_table_registry");
  bed.table_modified("VYR_xml_columns");
}
// The row id found as DEEDS' clustered primary key.
void deeds_clustered_key(mssbed::Bed& bed) {
  bed.odbc.expect(
      "SELECT C.CONSTRAINT_NAME FROM INFORMATION_SCHEMA.TABLE_CONSTRAINTS T INNER JOIN "
      "INFORMATION_SCHEMA.CONSTRAINT_COLUMN_USAGE C ON T.TABLE_CATALOG = C.TABLE_CATALOG AND T.TABLE_SCHEMA = "
      "C.TABLE_SCHEMA AND T.TABLE_NAME = C.TABLE_NAME AND T.CONSTRAINT_NAME = C.CONSTRAINT_NAME WHERE T.TABLE_SCHEMA = ? "
      "AND T.TABLE_NAME = ? AND T.CONSTRAINT_TYPE = 'PRIMARY KEY'");
  bed.odbc.binds({"EDITOR1", "DEEDS"});
  bed.odbc.column("name", SQL_WVARCHAR, 128, 0, true);
  bed.odbc.row({"R12_pk"});
  bed.odbc.expect("SELECT name FROM sys.indexes i WHERE i.object_id = object_id(?) AND i.type_desc = 'CLUSTERED'");
  bed.odbc.binds({"EDITOR1.DEEDS"});
  bed.odbc.column("name", SQL_WVARCHAR, 128, 0, true);
  bed.odbc.row({"R12_pk"});
}
// The exclusive lock of connection 41 on registration 12, taken and released.
void deeds_locked(mssbed::Bed& bed) {
  bed.odbc.expect("{ ? = call gisdb.vyr.VYR_table_lock_def_insert (?,?,?) }");
  bed.odbc.binds({"<out>", "41", "12", "E"});
  bed.odbc.output(1, "0");
}
void deeds_unlocked(mssbed::Bed& bed) {
  bed.odbc.expect("{ ? = call gisdb.vyr.VYR_table_lock_def_delete (?,?) }");
  bed.odbc.binds({"<out>", "41", "12"});
  bed.odbc.output(1, "0");
}

// A column of documents in tables of the engine's own, with an index of its own: its
// catalogue row, the document table with its indexes and full-text index, the
// index-values table, the ids' generator, the business column with its index and key,
// the grants; then the registration carries the XML flag.
MSS_BED_SCRIPT(XmlColumnRoad, ADocumentTableColumnIsMadeWithItsIndexTables, [](mssbed::Bed& bed) {
  bed.thread_session("editor1");
  catalogue_stamps(bed);
  deed_table_registration(bed);
  bed.table_exists("DEEDS");
  bed.name_case_probe();
  xml_column_row(bed, {});
  // The column's own index: not there yet, so made.
  index_by_name(bed, "EDITOR1", "DEEDS_DEED", {});
  bed.odbc.expect(kIndexInsert);
  bed.odbc.binds({"<out>", "editor1", "deeds_deed", "2", ""});
  bed.odbc.output(1, "8");
  bed.odbc.expect(kTagInsert);
  bed.odbc.binds({"<out>", "8", "/deed/owner", "1", "0", "<null>", "0"});
  bed.odbc.output(1, "41");
  // The back-end's look at the business table: no DEED column yet.
  bed.column_registry("DEEDS", {{"OBJECTID", "2", "10", nullptr, "3", nullptr, nullptr}});
  bed.catalog_columns("DEEDS", {{"OBJECTID", "int", "0", "4", "10", "0", nullptr}});
  dbtune_rows(bed, {{"DEFAULTS", "XML_COLUMN_STORAGE", "VYR_XML"}}, "DEFAULTS");
  // The column's row: no index yet, minimum id 1, its keyword, documents in tables (128).
  bed.odbc.expect(kColumnInsert);
  bed.odbc.binds({"<out>", "12", "DEED", "<null>", "1", "DEFAULTS", "128"});
  bed.odbc.output(1, "3");
  const std::string doc = "[gisdb].[EDITOR1].[vyr_xml_doc3]", idx = "[gisdb].[EDITOR1].[vyr_xml_idx3]";
  bed.odbc.expect(("CREATE TABLE " + doc +
                   "  (vyr_xml_id INTEGER NOT NULL,            doc_property INTEGER,            xml_doc    "
                   "VARBINARY(MAX) NOT NULL,            xml_doc_val NVARCHAR(MAX) NULL, vyr_time_stamp TIMESTAMP NOT "
                   "NULL,            CONSTRAINT xml_doc3_pk PRIMARY KEY CLUSTERED (vyr_xml_id) WITH FILLFACTOR = 75)  ")
                      .c_str());
  bed.odbc.expect(("CREATE INDEX xml_doc3_ix ON " + doc + " (doc_property) WITH FILLFACTOR = 75").c_str());
  bed.odbc.expect(("CREATE FULLTEXT INDEX ON " + doc +
                   " (xml_doc_val  ) KEY INDEX xml_doc3_pk      ON VYR_DEFAULT_CAT WITH CHANGE_TRACKING AUTO")
                      .c_str());
  // The index-values table, granted as the documents are, its indexes, and the column's
  // row pointing at the index.
  bed.odbc.expect(("CREATE TABLE " + idx +
                   " (xml_key_column INTEGER NOT NULL IDENTITY, vyr_xml_id INTEGER NOT    NULL, tag_id INTEGER NOT NULL, "
                   "double_tag DOUBLE PRECISION,    string_tag NVARCHAR(256), text_tag NVARCHAR(MAX),    vyr_time_stamp "
                   "TIMESTAMP NOT NULL, CONSTRAINT xmlix3_pk PRIMARY KEY CLUSTERED (xml_key_column) WITH FILLFACTOR = 75, "
                   "CONSTRAINT    xmlix3_fk1 FOREIGN KEY (vyr_xml_id) REFERENCES " +
                   doc + " (vyr_xml_id) ON DELETE CASCADE)")
                      .c_str());
  table_grants(bed, "vyr_xml_doc3", {});
  bed.odbc.expect(("CREATE FULLTEXT INDEX ON " + idx +
                   " (text_tag  ) KEY INDEX xmlix3_pk        ON VYR_DEFAULT_CAT WITH CHANGE_TRACKING AUTO")
                      .c_str());
  bed.odbc.expect(("CREATE NONCLUSTERED INDEX xmlix3_id ON " + idx + " (vyr_xml_id) WITH FILLFACTOR = 75").c_str());
  bed.odbc.expect(("CREATE NONCLUSTERED INDEX xmlix3_tg ON " + idx + " (tag_id) WITH FILLFACTOR = 75").c_str());
  bed.odbc.expect(("CREATE NONCLUSTERED INDEX xmlix3_db ON " + idx + " (double_tag) WITH FILLFACTOR = 75").c_str());
  bed.odbc.expect(("CREATE NONCLUSTERED INDEX xmlix3_st ON " + idx + " (string_tag) WITH FILLFACTOR = 75").c_str());
  column_written(bed, "8", "<null>", "<null>", "128");
  new_generator(bed, 1003);
  // The column's cache entry, its index read by its id.
  own_index_by_id(bed);
  // The business table's column of document ids, its index and its key.
  const std::string deeds = "[gisdb].[EDITOR1].[DEEDS]";
  bed.odbc.expect(("ALTER TABLE " + deeds + " ADD [DEED] INTEGER NULL").c_str());
  bed.odbc.expect(("CREATE NONCLUSTERED INDEX vyr_xmlid_ix3 on " + deeds + " ([DEED]) WITH FILLFACTOR = 75").c_str());
  bed.odbc.expect(("ALTER TABLE " + deeds + " ADD CONSTRAINT vyr_xmlid_fk3 FOREIGN KEY ([DEED]) REFERENCES " + doc +
                   " (vyr_xml_id)")
                      .c_str());
  // The table's grants made again on both new tables, then the administrator's; a
  // GRANT names them in the current database.
  const std::string doc_here = "[EDITOR1].[vyr_xml_doc3]", idx_here = "[EDITOR1].[vyr_xml_idx3]";
  table_grants(bed, "DEEDS", {{"EDITOR2", "UPDATE", "0"}, {"viewer", "SELECT", "0"}});
  for (const std::string& t : {doc_here, idx_here}) bed.odbc.expect(("GRANT UPDATE, INSERT, DELETE ON " + t + " TO [EDITOR2]").c_str());
  for (const std::string& t : {doc_here, idx_here}) bed.odbc.expect(("GRANT SELECT ON " + t + " TO [viewer]").c_str());
  for (const std::string& t : {doc_here, idx_here}) bed.odbc.expect(("GRANT SELECT,UPDATE,DELETE,INSERT ON " + t + " TO [vyr]").c_str());
  // The registration with the XML flag (0x2000).
  deeds_registration_written(bed, "8195");
  // Committed: the registered columns name the new column's type.
  bed.column_registry("DEEDS", {{"OBJECTID", "2", "10", nullptr, "3", nullptr, nullptr}});
  bed.catalog_columns("DEEDS", {{"OBJECTID", "int", "0", "4", "10", "0", nullptr}, {"DEED", "int", "1", "4", "10", "0", nullptr}});
  registered_xml_columns(bed, {{"3", "DEED", "8", "128"}});
  deed_column_registered(bed, "10", "0", "68");
  bed.close_connection();
});

TEST_F(VYR_ON_BED(XmlColumnRoad), ADocumentTableColumnIsMadeWithItsIndexTables) {
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  std::vector<DB_XMLINDEX_TAG> tags;
  DB_XMLINDEX_INFO own = make_index(u"deeds_deed", DB_XML_INDEX_OWN, tags, {{u"/deed/owner", DB_XML_TAG_TEXT}});
  DB_XMLCOLUMN_INFO col = column_record(u"DEEDS", u"DEED", DB_XML_DOC_TABLE);
  ASSERT_EQ(0, column_request(c, SVR_REQ_XMLCOLUMN_CREATE, col, &own));
  {
    const std::vector<std::string> sent = mssbed::bound_values();
    auto sent_line = [&](const std::string& line) { return std::find(sent.begin(), sent.end(), line) != sent.end(); };
    EXPECT_TRUE(sent_line("1=<out>;2=editor1;3=deeds_deed;4=2;5=;")) << "the column's own index: "
                                                                     << ::testing::PrintToString(sent);
    EXPECT_TRUE(sent_line("1=<out>;2=12;3=DEED;4=<null>;5=1;6=DEFAULTS;7=128;"))
        << "the catalogue row: registration, name, no index yet, minimum id, keyword, flags";
    EXPECT_TRUE(sent_line("1=3;2=8;3=<null>;4=<null>;5=128;")) << "the row pointing at the index, the rest kept";
    EXPECT_TRUE(sent_line("1=OBJECTID;2=<null>;3=8195;4=DEFAULTS;5=1;6=12;7=<null>;"))
        << "the registration with the XML flag (0x2000): " << ::testing::PrintToString(sent);
    EXPECT_TRUE(sent_line("1=gisdb;2=DEEDS;3=EDITOR1;4=DEED;5=10;6=0;7=<null>;8=<null>;9=68;10=<null>;"))
        << "the registered column of type XML";
  }
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
}

// An existing column becomes an XML column of documents only when it is an integer
// column that allows NULLs and holds no value, in the business and the adds table; a
// keyword without rows of its own is refused before any DDL.
// Each case on a versioned table of its own (registrations 21 on, adds tables a<id>).
struct TakeOver {
  const char* table;
  const char* type;
  const char* nullable;
  const char* counts[2];  // the count query's rows, none when not asked
  const char16_t* keyword;
  int32_t code;
};
const TakeOver kTakeOvers[] = {
    {"T1", "nvarchar", "1", {}, u"", QO_INVALID_COLUMN_TYPE},
    {"T2", "int", "0", {}, u"", QO_COLUMN_NOT_NULLABLE},
    {"T3", "int", "1", {"2"}, u"", QO_XML_COLUMN_HAS_VALUES},
    {"T4", "int", "1", {"0", "1"}, u"", QO_XML_COLUMN_HAS_VALUES},  // values in the adds table only
    {"T5", "int", "1", {"0"}, u"NOSUCH", QO_DBTUNE_KEYWORD_NOTFOUND},
};

MSS_BED_SCRIPT(XmlColumnRoad, AnExistingColumnIsTakenOverOnlyWhenItIsAnEmptyNullableInteger, [](mssbed::Bed& bed) {
  bed.thread_session("editor1");
  catalogue_stamps(bed);
  int n = 0;
  for (const TakeOver& t : kTakeOvers) {
    const std::string id = std::to_string(21 + n++), table = t.table;
    bed.registration(table, {id.c_str(), t.table, "EDITOR1", "gisdb", "OBJECTID", nullptr, "11", "1700000000",
                             "DEFAULTS", "1", nullptr});
    bed.table_exists(table);
    if (n == 1) bed.name_case_probe();
    xml_column_row(bed, {}, id);
    const bool text = t.type[0] == 'n', nullable = t.nullable[0] == '1';
    bed.column_registry(table, {{"OBJECTID", "2", "10", nullptr, "3", nullptr, nullptr},
                                {"DEED", text ? "14" : "2", "10", nullptr, nullable ? "4" : "0", nullptr, nullptr}});
    bed.catalog_columns(
        table, {{"OBJECTID", "int", "0", "4", "10", "0", nullptr}, {"DEED", t.type, t.nullable, text ? "20" : "4", "10", "0", nullptr}});
    if (t.counts[0]) {
      bed.odbc.expect(("SELECT COUNT(*)  FROM [gisdb].[EDITOR1].[a" + id +
                       "] WHERE [DEED] IS NOT NULL           UNION           SELECT COUNT(*) FROM [gisdb].[EDITOR1].[" +
                       table + "] WHERE [DEED] IS NOT NULL")
                          .c_str());
      bed.odbc.column("n", SQL_INTEGER, 10, 0, false);
      for (const char* count : t.counts)
        if (count) bed.odbc.row({count});
    }
    if (t.keyword[0]) dbtune_rows(bed, {{"DEFAULTS", "XML_COLUMN_STORAGE", "VYR_XML"}}, "NOSUCH");
  }
  bed.close_connection();
});

TEST_F(VYR_ON_BED(XmlColumnRoad), AnExistingColumnIsTakenOverOnlyWhenItIsAnEmptyNullableInteger) {
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  for (const TakeOver& t : kTakeOvers) {
    const std::string name = t.table;
    DB_XMLCOLUMN_INFO col = column_record(std::u16string(name.begin(), name.end()).c_str(), u"DEED", DB_XML_DOC_TABLE);
    std::u16string keyword(t.keyword);
    std::copy(keyword.begin(), keyword.end(), col.config_keyword);
    EXPECT_EQ(t.code, column_request(c, SVR_REQ_XMLCOLUMN_CREATE, col, nullptr)) << t.table;
  }
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
}

// The native column DEED made on DEEDS (its keyword's parameters read): the column, the
// row id found as the clustered key the XML indexes need, the primary XML index and the
// secondary ones DEFAULTS asks for; then the registration's native XML flag and the
// registered column of the XML type.
void native_deed_column_made(mssbed::Bed& bed) {
  const std::string deeds = "[gisdb].[EDITOR1].[DEEDS]";
  bed.odbc.expect(("ALTER TABLE " + deeds + " ADD [DEED] XML NULL").c_str());
  deeds_clustered_key(bed);
  bed.odbc.expect(("CREATE PRIMARY XML INDEX [xmlprim_DEEDS_DEED] on " + deeds + "([DEED])").c_str());
  for (const char* kind : {"path", "val"})
    bed.odbc.expect(("CREATE XML INDEX [xml" + std::string(kind) + "_DEEDS_DEED] on " + deeds + "([DEED])" +
                     std::string(33, ' ') + "USING XML INDEX [xmlprim_DEEDS_DEED] FOR " +
                     (kind[0] == 'p' ? "PATH" : "VALUE"))
                        .c_str());
  // The registration with the native XML flag (0x400000).
  deeds_registration_written(bed, "4194307");
  // The registered columns: DEED of the XML type.
  bed.column_registry("DEEDS", {{"OBJECTID", "2", "10", nullptr, "3", nullptr, nullptr}});
  bed.catalog_columns("DEEDS", {{"OBJECTID", "int", "0", "4", "10", "0", nullptr}, {"DEED", "xml", "1", "-1", "0", "0", nullptr}});
  deed_column_registered(bed, "10", "2147483647", "132");
}

// A column of SQL Server's own XML type: the column, the row id as the clustered key the
// XML indexes need (there already), the primary XML index and the secondary ones the
// keyword asks for; no catalogue row, no tables. The registration carries the native
// XML flag. Asked again on the column it made, nothing is done.
MSS_BED_SCRIPT(XmlColumnRoad, ANativeColumnIsTheDbmsXmlTypeWithItsIndexes, [](mssbed::Bed& bed) {
  bed.thread_session("editor1");
  catalogue_stamps(bed);
  deed_table_registration(bed);
  bed.table_exists("DEEDS");
  bed.name_case_probe();
  xml_column_row(bed, {});
  bed.column_registry("DEEDS", {{"OBJECTID", "2", "10", nullptr, "3", nullptr, nullptr}});
  bed.catalog_columns("DEEDS", {{"OBJECTID", "int", "0", "4", "10", "0", nullptr}});
  dbtune_rows(bed, {{"DEFAULTS", "XML_COLUMN_STORAGE", "DB_XML"}}, "DEFAULTS");
  native_deed_column_made(bed);
  // Asked again: the registration read anew (its stamp moved), its column described by
  // the DBMS as native registrations' are.
  deed_table_registration(bed, "4194307");
  bed.odbc.expect("select [DEED] from [gisdb].[EDITOR1].[DEEDS] where 1 = 0");
  bed.odbc.column("DEED", -152, 0, 0, true);  // SQL Server's XML type
  bed.close_connection();
});

TEST_F(VYR_ON_BED(XmlColumnRoad), ANativeColumnIsTheDbmsXmlTypeWithItsIndexes) {
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  DB_XMLCOLUMN_INFO col = column_record(u"DEEDS", u"DEED", DB_XML_NATIVE);
  ASSERT_EQ(0, column_request(c, SVR_REQ_XMLCOLUMN_CREATE, col, nullptr));
  const std::vector<std::string> sent = mssbed::bound_values();
  auto sent_line = [&](const std::string& line) { return std::find(sent.begin(), sent.end(), line) != sent.end(); };
  EXPECT_TRUE(sent_line("1=OBJECTID;2=<null>;3=4194307;4=DEFAULTS;5=1;6=12;7=<null>;"))
      << "the registration with the native XML flag (0x400000): " << ::testing::PrintToString(sent);
  EXPECT_EQ(QO_XML_COLUMN_EXISTS, column_request(c, SVR_REQ_XMLCOLUMN_CREATE, col, nullptr));
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
}

// The full-text state of one of the column's tables: change tracking and background
// update (1 on, 0 off).
void fulltext_state(mssbed::Bed& bed, const char* table, const char* tracking, const char* background) {
  bed.odbc.expect(
      "SELECT OBJECTPROPERTY(id, 'TableFullTextChangeTrackingOn'),        OBJECTPROPERTY(id, "
      "'TableFullTextBackgroundUpdateIndexOn') FROM dbo.sysobjects WHERE name = ? AND uid = schema_id(?)");
  bed.odbc.binds({table, "EDITOR1"});
  bed.odbc.column("tracking", SQL_INTEGER, 10, 0, true);
  bed.odbc.column("background", SQL_INTEGER, 10, 0, true);
  bed.odbc.row({tracking, background});
}

// A product-stored column with its own index, as creation left it: described with its
// index, its text indexes brought up to date (the index-values table's by an update
// population, the documents' left to their background update), then deleted: the
// index-values table and the column's index go first, then the business column with
// its key and index, the generator's ids, the document table and the catalogue row; the
// registration loses its XML flag.
MSS_BED_SCRIPT(XmlColumnRoad, AnIndexedColumnIsDescribedReindexedAndDeleted, [](mssbed::Bed& bed) {
  bed.thread_session("editor1");
  catalogue_stamps(bed);
  deed_table_registration(bed, "8195");
  bed.table_exists("DEEDS");
  xml_column_row(bed, {"3", "DEED", "8", "1", "DEFAULTS", "128"});
  own_index_by_id(bed);
  // The text indexes: the column's row read again (its index as the cache keeps it).
  xml_column_row(bed, {"3", "DEED", "8", "1", "DEFAULTS", "128"});
  fulltext_state(bed, "vyr_xml_idx3", "1", "0");
  bed.odbc.expect("ALTER FULLTEXT INDEX ON [EDITOR1].[vyr_xml_idx3] START UPDATE POPULATION");
  fulltext_state(bed, "vyr_xml_doc3", "1", "1");
  // Deleted.
  bed.name_case_probe();
  xml_column_row(bed, {"3", "DEED", "8", "1", "DEFAULTS", "128"});
  own_index_by_id(bed);
  const std::string deeds = "[gisdb].[EDITOR1].[DEEDS]", doc = "[gisdb].[EDITOR1].[vyr_xml_doc3]",
                    idx = "[gisdb].[EDITOR1].[vyr_xml_idx3]";
  bed.odbc.expect(("DROP TABLE " + idx).c_str());
  // The index detached, the storage flags kept.
  column_written(bed, "<null>", "<null>", "<null>", "128");
  bed.odbc.expect(("UPDATE " + doc + " SET doc_property = NULL WHERE doc_property > 0").c_str());
  // The column's own index deleted by its name as the database folds it.
  index_users(bed, "EDITOR1", "DEEDS_DEED", "0");
  bed.odbc.expect("{ call gisdb.vyr.VYR_xml_indexes_def_delete (?, ?) }");
  bed.odbc.binds({"EDITOR1", "DEEDS_DEED"});
  bed.odbc.expect(("ALTER TABLE " + deeds + " DROP CONSTRAINT vyr_xmlid_fk3").c_str());
  bed.odbc.expect(("DROP INDEX vyr_xmlid_ix3 ON " + deeds).c_str());
  bed.odbc.expect(("ALTER TABLE " + deeds + " DROP COLUMN [DEED]").c_str());
  bed.odbc.expect("DELETE FROM gisdb.EDITOR1.i12 WHERE id_type = 1003");
  bed.odbc.expect("SELECT COUNT(*) FROM gisdb.EDITOR1.i12");
  bed.odbc.column("n", SQL_INTEGER, 10, 0, false);
  bed.odbc.row({"1"});
  // The index-values table is gone already: no failure.
  bed.odbc.expect(("DROP TABLE " + idx).c_str());
  bed.odbc.fail("42S02", 3701, "Cannot drop the table 'vyr_xml_idx3', because it does not exist.");
  bed.odbc.expect(("DROP TABLE " + doc).c_str());
  bed.odbc.expect("{ call gisdb.vyr.VYR_xml_columns_def_delete (?) }");
  bed.odbc.binds({"3"});
  // The table's last XML column: the registration without the XML flag.
  bed.odbc.expect(
      "SELECT TOP 1 column_id, column_name, index_id, minimum_id, config_keyword, xflags FROM gisdb.vyr.VYR_xml_columns "
      "WHERE registration_id = ? ORDER BY column_id");
  bed.odbc.binds({"12"});
  for (const char* c : {"column_id", "column_name", "index_id", "minimum_id", "config_keyword", "xflags"})
    bed.odbc.column(c, SQL_WVARCHAR, 32, 0, true);
  deeds_registration_written(bed, "3");
  // Committed: the registered column goes with the DBMS's.
  bed.column_registry("DEEDS", {{"OBJECTID", "2", "10", nullptr, "3", nullptr, nullptr}, {"DEED", "10", "0", nullptr, "68", nullptr, nullptr}});
  bed.catalog_columns("DEEDS", {{"OBJECTID", "int", "0", "4", "10", "0", nullptr}});
  bed.odbc.expect("{ call gisdb.vyr.VYR_column_registry_def_delete (?, ?, ?, ?) }");
  bed.odbc.binds({"GISDB", "DEEDS", "EDITOR1", "DEED"});
  bed.table_modified("VYR_table_registry");
  bed.table_modified("VYR_xml_columns");
  // Described again (the registration read anew): no such XML column.
  deed_table_registration(bed);
  xml_column_row(bed, {});
  bed.close_connection();
});

TEST_F(VYR_ON_BED(XmlColumnRoad), AnIndexedColumnIsDescribedReindexedAndDeleted) {
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  ASSERT_EQ(0, CH_write_command(c.channel(), SVR_REQ_XMLCOLUMN_GET_INFO));
  ASSERT_EQ(0, CH_write_nstring(c.channel(), u"DEEDS"));
  ASSERT_EQ(0, CH_write_nstring(c.channel(), u"DEED"));
  ASSERT_EQ(0, reply_code(c));
  DB_XMLCOLUMN_INFO got{};
  DB_XMLINDEX_INFO* index = nullptr;
  VYRWCHAR schema[CH_XML_COLUMN_SCHEMA_LEN] = {};
  ASSERT_EQ(0, CH_read_xml_column(c.channel(), &got, &index, schema));
  EXPECT_EQ(3, got.column_id);
  EXPECT_EQ(8, got.index_id);
  EXPECT_EQ(DB_XML_DOC_TABLE, got.xflags);
  EXPECT_EQ("gisdb.EDITOR1.DEEDS", narrow(got.table_name));
  EXPECT_EQ("DEFAULTS", narrow(got.config_keyword));
  ASSERT_NE(nullptr, index);
  EXPECT_EQ("editor1.deeds_deed 8/2 [/deed/owner:1:41]",
            narrow(index->owner) + "." + narrow(index->index_name) + " " + std::to_string(index->index_id) + "/" +
                std::to_string(index->index_type) + " [" + tags_of(*index) + "]");
  CH_xml_index_free_tags(index);
  std::free(index);

  EXPECT_EQ(0, names_request(c, SVR_REQ_XMLINDEX_UPDATE_TEXT_INDEX, {u"DEEDS", u"DEED"}));
  EXPECT_EQ(0, names_request(c, SVR_REQ_XMLCOLUMN_DELETE, {u"DEEDS", u"DEED"}));
  {
    const std::vector<std::string> sent = mssbed::bound_values();
    auto sent_line = [&](const std::string& line) { return std::find(sent.begin(), sent.end(), line) != sent.end(); };
    EXPECT_TRUE(sent_line("1=3;2=<null>;3=<null>;4=<null>;5=128;"))
        << "the index detached, the storage flags kept: " << ::testing::PrintToString(sent);
    // The name parsed as the database folds it (this one compares names without case).
    EXPECT_TRUE(sent_line("1=EDITOR1;2=DEEDS_DEED;")) << "the column's own index deleted: "
                                                      << ::testing::PrintToString(sent);
    EXPECT_TRUE(sent_line("1=OBJECTID;2=<null>;3=3;4=DEFAULTS;5=1;6=12;7=<null>;")) << "the XML flag cleared";
  }
  ASSERT_EQ(0, CH_write_command(c.channel(), SVR_REQ_XMLCOLUMN_GET_INFO));
  ASSERT_EQ(0, CH_write_nstring(c.channel(), u"DEEDS"));
  ASSERT_EQ(0, CH_write_nstring(c.channel(), u"DEED"));
  EXPECT_EQ(QO_NOT_XML_COLUMN, reply_code(c));
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
}

// A column's index taken away under the table's exclusive lock: the row marked as being
// altered, the index-values table dropped and the column's own index deleted, the row
// written again without the index and the mark; the documents stay. A column of
// documents cannot become a native one.
MSS_BED_SCRIPT(XmlColumnRoad, AColumnLosesItsIndexAndKeepsItsStorage, [](mssbed::Bed& bed) {
  bed.thread_session("editor1");
  catalogue_stamps(bed);
  deed_table_registration(bed, "8195");
  bed.table_exists("DEEDS");
  bed.name_case_probe();
  bed.odbc.expect("SELECT vyr_id, registration_id, lock_type FROM gisdb.vyr.VYR_table_locks WHERE registration_id = 12");
  bed.odbc.column("vyr_id", SQL_INTEGER, 10, 0, false);
  bed.odbc.column("registration_id", SQL_INTEGER, 10, 0, false);
  bed.odbc.column("lock_type", SQL_VARCHAR, 1, 0, false);
  deeds_locked(bed);
  xml_column_row(bed, {"3", "DEED", "8", "1", "DEFAULTS", "128"});
  own_index_by_id(bed);
  // Marked (0x20), then the index goes with its table (the row's index detached), then
  // the row without mark or index.
  column_written(bed, "8", "1", "DEFAULTS", "160");
  bed.odbc.expect("DROP TABLE [gisdb].[EDITOR1].[vyr_xml_idx3]");
  column_written(bed, "<null>", "<null>", "<null>", "128");
  bed.odbc.expect("UPDATE [gisdb].[EDITOR1].[vyr_xml_doc3] SET doc_property = NULL WHERE doc_property > 0");
  index_users(bed, "EDITOR1", "DEEDS_DEED", "0");
  bed.odbc.expect("{ call gisdb.vyr.VYR_xml_indexes_def_delete (?, ?) }");
  bed.odbc.binds({"EDITOR1", "DEEDS_DEED"});
  column_written(bed, "<null>", "1", "DEFAULTS", "128");
  bed.clock();
  bed.table_modified("VYR_xml_columns");
  deeds_unlocked(bed);
  // Native storage asked of it: refused before anything is written (the lock taken and
  // given back).
  bed.odbc.expect("SELECT vyr_id, registration_id, lock_type FROM gisdb.vyr.VYR_table_locks WHERE registration_id = 12");
  bed.odbc.column("vyr_id", SQL_INTEGER, 10, 0, false);
  bed.odbc.column("registration_id", SQL_INTEGER, 10, 0, false);
  bed.odbc.column("lock_type", SQL_VARCHAR, 1, 0, false);
  deeds_locked(bed);
  xml_column_row(bed, {"3", "DEED", nullptr, "1", "DEFAULTS", "128"});
  deeds_unlocked(bed);
  bed.close_connection();
});

TEST_F(VYR_ON_BED(XmlColumnRoad), AColumnLosesItsIndexAndKeepsItsStorage) {
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  DB_XMLCOLUMN_INFO col = column_record(u"DEEDS", u"DEED", DB_XML_DOC_TABLE);
  ASSERT_EQ(0, column_request(c, SVR_REQ_XMLCOLUMN_ALTER, col, nullptr));
  {
    const std::vector<std::string> sent = mssbed::bound_values();
    std::vector<std::string> rows;
    for (const std::string& v : sent)
      if (v.rfind("1=3;2=", 0) == 0) rows.push_back(v);
    EXPECT_EQ((std::vector<std::string>{"1=3;2=8;3=1;4=DEFAULTS;5=160;", "1=3;2=<null>;3=<null>;4=<null>;5=128;",
                                        "1=3;2=<null>;3=1;4=DEFAULTS;5=128;"}),
              rows)
        << "the row marked (0x20), the index detached, the row without index and mark";
  }
  DB_XMLCOLUMN_INFO native = column_record(u"DEEDS", u"DEED", DB_XML_NATIVE);
  EXPECT_EQ(QO_XML_FLAG_CHANGE_REFUSED, column_request(c, SVR_REQ_XMLCOLUMN_ALTER, native, nullptr));
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
}

// A registered column's storage set to XML: allowed while the table's keyword keeps XML
// in the DBMS's own type (the definition then changed under the table's lock; here it is
// the registered one already), refused where the keyword keeps documents in tables of
// the engine's own.
MSS_BED_SCRIPT(XmlColumnRoad, ARegisteredColumnsStorageFollowsTheKeyword, [](mssbed::Bed& bed) {
  bed.thread_session("editor1");
  catalogue_stamps(bed);
  deed_table_registration(bed);
  bed.table_exists("DEEDS");
  dbtune_rows(bed, {{"DEFAULTS", "XML_COLUMN_STORAGE", "DB_XML"}}, "DEFAULTS");
  bed.odbc.expect("SELECT vyr_id, registration_id, lock_type FROM gisdb.vyr.VYR_table_locks WHERE registration_id = 12");
  bed.odbc.column("vyr_id", SQL_INTEGER, 10, 0, false);
  bed.odbc.column("registration_id", SQL_INTEGER, 10, 0, false);
  bed.odbc.column("lock_type", SQL_VARCHAR, 1, 0, false);
  // The connection's exclusive lock on registration 12 while the column is looked at.
  bed.odbc.expect("{ ? = call gisdb.vyr.VYR_table_lock_def_insert (?,?,?) }");
  bed.odbc.binds({"<out>", "41", "12", "E"});
  bed.odbc.output(1, "0");
  bed.name_case_probe();
  bed.column_registry("DEEDS", {{"OBJECTID", "2", "10", nullptr, "3", nullptr, nullptr},
                                {"NOTES", "10", "0", nullptr, "68", nullptr, nullptr}});
  for (int read = 0; read < 2; ++read)
    bed.catalog_columns("DEEDS", {{"OBJECTID", "int", "0", "4", "10", "0", nullptr}, {"NOTES", "xml", "1", "-1", "0", "0", nullptr}});
  // The definition asked for is the one registered: nothing to change.
  bed.odbc.expect("select count(*) from [EDITOR1].[DEEDS]");
  bed.odbc.column("n", SQL_INTEGER, 10, 0, false);
  bed.odbc.row({"0"});
  bed.odbc.expect("{ ? = call gisdb.vyr.VYR_table_lock_def_delete (?,?) }");
  bed.odbc.binds({"<out>", "41", "12"});
  bed.odbc.output(1, "0");
  // A table whose keyword keeps XML in document tables: refused before the lock.
  bed.registration("MEMOS", {"14", "MEMOS", "EDITOR1", "gisdb", "OBJECTID", nullptr, "3", "1700000000", "DOCS", "1",
                             nullptr});
  bed.table_exists("MEMOS");
  dbtune_rows(bed, {{"DOCS", "XML_COLUMN_STORAGE", "VYR_XML"}}, "DOCS");
  bed.close_connection();
});

TEST_F(VYR_ON_BED(XmlColumnRoad), ARegisteredColumnsStorageFollowsTheKeyword) {
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  DB_COLUMN_REGINFO notes{};
  std::u16string name(u"NOTES");
  std::copy(name.begin(), name.end(), notes.column_name);
  notes.vyr_type = DB_CT_XML;
  notes.object_flags = 68;
  EXPECT_EQ(0, vyr::client::registered_column_alter(c, u"DEEDS", notes));
  EXPECT_EQ(QO_INVALID_COLUMN_TYPE, vyr::client::registered_column_alter(c, u"MEMOS", notes));
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
}

// A column whose client names no storage takes the one its keyword names (here the
// DBMS's own XML type), as its creation would choose it.
MSS_BED_SCRIPT(XmlColumnRoad, AColumnWithoutAStorageTakesTheKeywords, [](mssbed::Bed& bed) {
  bed.thread_session("editor1");
  catalogue_stamps(bed);
  deed_table_registration(bed);
  bed.table_exists("DEEDS");
  bed.name_case_probe();
  xml_column_row(bed, {});
  dbtune_rows(bed, {{"DEFAULTS", "XML_COLUMN_STORAGE", "DB_XML"}}, "DEFAULTS");
  bed.column_registry("DEEDS", {{"OBJECTID", "2", "10", nullptr, "3", nullptr, nullptr}});
  bed.catalog_columns("DEEDS", {{"OBJECTID", "int", "0", "4", "10", "0", nullptr}});
  native_deed_column_made(bed);
  bed.close_connection();
});

TEST_F(VYR_ON_BED(XmlColumnRoad), AColumnWithoutAStorageTakesTheKeywords) {
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  DB_XMLCOLUMN_INFO col = column_record(u"DEEDS", u"DEED", 0);
  ASSERT_EQ(0, column_request(c, SVR_REQ_XMLCOLUMN_CREATE, col, nullptr));
  const std::vector<std::string> sent = mssbed::bound_values();
  EXPECT_NE(std::find(sent.begin(), sent.end(), "1=OBJECTID;2=<null>;3=4194307;4=DEFAULTS;5=1;6=12;7=<null>;"), sent.end())
      << "the registration with the native XML flag (0x400000): " << ::testing::PrintToString(sent);
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
}

}  // namespace
