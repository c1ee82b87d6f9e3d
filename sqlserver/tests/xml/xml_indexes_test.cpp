// XML index definitions over the scripted driver: created with tags (their ids written
// back), a failed tag removing the definition with the insert's error kept, a duplicate
// name, reading by name and the shared list, and deletion refused while one column uses
// the definition or for another user.
#include <cstdlib>
#include <string>

#include "../mss_scripted.h"
#include "vyr/backend/xml.h"
#include "vyr/core/wstring.h"
#include "xml/mss_xml_indexes.h"

namespace {

using msstest::N;
using msstest::Scripted;
namespace mss = vyr::sqlserver;

using MssXmlIndexes = Scripted;

constexpr const char* kIndexInsert = "{ ? = call gisdb.vyr.VYR_xml_indexes_def_insert (?, ?, ?, ?) }";
constexpr const char* kTagInsert = "{ ? = call gisdb.vyr.VYR_xml_index_tags_def_insert (?, ?, ?, ?, ?, ?) }";
constexpr const char* kInUse =
    "SELECT COUNT(*) FROM gisdb.vyr.VYR_xml_columns WHERE index_id = (SELECT index_id FROM gisdb.vyr.VYR_xml_indexes "
    "   WHERE owner = ? AND index_name = ?)";
constexpr const char* kDelete = "{ call gisdb.vyr.VYR_xml_indexes_def_delete (?, ?) }";
constexpr const char* kTags =
    "SELECT tag_id, tag_name, data_type, tag_alias, description, is_excluded     FROM gisdb.vyr.VYR_xml_index_tags  "
    "   WHERE index_id = ? ORDER BY tag_id";

DB_XMLINDEX_INFO index_with(DB_XMLINDEX_TAG* tags, int32_t count) {
  DB_XMLINDEX_INFO x{};
  vyr::core::wcopy(x.index_name, DB_XMLINDEX_NAME_LEN, u"parcel_tags");
  vyr::core::wcopy(x.description, DB_XMLINDEX_DESCRIPTION_LEN, u"parcel documents");
  x.index_type = DB_XML_INDEX_SHARED;
  x.tag_count = count;
  x.tags = tags;
  return x;
}

void expect_definition_columns(vyr::odbc::ScriptedOdbc& odbc) {
  odbc.column("index_id", SQL_INTEGER, 10, 0, false);
  odbc.column("owner", SQL_WVARCHAR, 32, 0, false);
  odbc.column("index_name", SQL_WVARCHAR, 32, 0, false);
  odbc.column("index_type", SQL_INTEGER, 10, 0, false);
  odbc.column("description", SQL_WVARCHAR, 64, 0, true);
}

void expect_tags(vyr::odbc::ScriptedOdbc& odbc, const std::vector<std::vector<const char*>>& rows) {
  odbc.expect(kTags);
  odbc.column("tag_id", SQL_INTEGER, 10, 0, false);
  odbc.column("tag_name", SQL_WVARCHAR, 1024, 0, false);
  odbc.column("data_type", SQL_INTEGER, 10, 0, false);
  odbc.column("tag_alias", SQL_INTEGER, 10, 0, true);
  odbc.column("description", SQL_WVARCHAR, 64, 0, true);
  odbc.column("is_excluded", SQL_INTEGER, 10, 0, false);
  for (const auto& r : rows) odbc.row(r);
}

TEST_F(MssXmlIndexes, CreatedWithTagsAndRemovedWhenATagFails) {
  open_ready();
  DB_XMLINDEX_TAG tags[2]{};
  vyr::core::wcopy(tags[0].tag_name, DB_XMLINDEX_TAG_NAME_LEN, u"/parcel/owner");
  tags[0].data_type = DB_XML_TAG_STRING;
  vyr::core::wcopy(tags[1].tag_name, DB_XMLINDEX_TAG_NAME_LEN, u"/parcel/area");
  tags[1].data_type = DB_XML_TAG_NUMBER;
  tags[1].tag_alias = 7;
  odbc_.expect(kIndexInsert);
  odbc_.output(1, "4");
  odbc_.expect(kTagInsert);
  odbc_.output(1, "40");
  odbc_.expect(kTagInsert);
  odbc_.output(1, "41");
  DB_XMLINDEX_INFO x = index_with(tags, 2);
  ASSERT_EQ(DB_xmlindex_create(inst_, &x), 0);
  EXPECT_EQ(x.index_id, 4);
  EXPECT_EQ(N(x.owner), "editor1") << "the current user owns it";
  EXPECT_EQ(tags[0].tag_id, 40);
  EXPECT_EQ(tags[1].tag_id, 41);
  EXPECT_NE(odbc_.params_log().find("2=editor1;3=parcel_tags;4=1;5=parcel documents;"), std::string::npos)
      << odbc_.params_log();
  EXPECT_NE(odbc_.params_log().find("2=4;3=/parcel/area;4=2;5=7;6=<null>;7=0;"), std::string::npos)
      << "no description is NULL";
  // the second tag fails: the definition goes again, the tag's error stays
  odbc_.expect(kIndexInsert);
  odbc_.output(1, "5");
  odbc_.expect(kTagInsert);
  odbc_.output(1, "42");
  odbc_.expect(kTagInsert);
  odbc_.fail("23000", 515, "Cannot insert the value NULL into column 'tag_name'.");
  odbc_.expect(kInUse);
  odbc_.column("n", SQL_INTEGER, 10, 0, false);
  odbc_.row({"0"});
  odbc_.expect(kDelete);
  x = index_with(tags, 2);
  EXPECT_EQ(DB_xmlindex_create(inst_, &x), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, 515);
  // a name the owner has already
  odbc_.expect(kIndexInsert);
  odbc_.fail("23000", 2601, "Cannot insert duplicate key row in object 'vyr.VYR_xml_indexes'.");
  x = index_with(nullptr, 0);
  EXPECT_EQ(DB_xmlindex_create(inst_, &x), QO_XML_INDEX_EXISTS);
}

TEST_F(MssXmlIndexes, DeletionRefusedInUseOrForAnotherUser) {
  open_ready();
  // one using column is enough to keep it
  odbc_.expect(kInUse);
  odbc_.column("n", SQL_INTEGER, 10, 0, false);
  odbc_.row({"1"});
  EXPECT_EQ(DB_xmlindex_delete(inst_, u"parcel_tags"), QO_XML_INDEX_SHARED);
  const std::string log = odbc_.params_log();
  EXPECT_NE(log.find("1=EDITOR1;2=PARCEL_TAGS;"), std::string::npos) << "the current user's by default: " << log;
  odbc_.expect(kInUse);
  odbc_.column("n", SQL_INTEGER, 10, 0, false);
  odbc_.row({"0"});
  odbc_.expect(kDelete);
  EXPECT_EQ(DB_xmlindex_delete(inst_, u"editor1.parcel_tags"), 0);
}

TEST_F(MssXmlIndexes, ReadByNameAndTheSharedList) {
  open_ready();
  odbc_.expect(
      "SELECT index_id, owner, index_name,        index_type, description FROM gisdb.vyr.VYR_xml_indexes WHERE owner = "
      "? and index_name = ?");
  expect_definition_columns(odbc_);
  odbc_.row({"4", "gis", "parcel_tags", "1", "parcel documents"});
  expect_tags(odbc_, {{"40", "/parcel/owner", "3", nullptr, nullptr, "0"}, {"41", "/parcel/area", "2", "7", "m2", "1"}});
  DB_XMLINDEX_INFO x{};
  ASSERT_EQ(DB_xmlindex_get_info(inst_, u"gis.parcel_tags", &x), 0);
  EXPECT_EQ(x.index_id, 4);
  ASSERT_EQ(x.tag_count, 2);
  EXPECT_EQ(N(x.tags[1].tag_name), "/parcel/area");
  EXPECT_EQ(x.tags[1].tag_alias, 7);
  EXPECT_EQ(x.tags[1].is_excluded, 1);
  EXPECT_EQ(x.tags[0].tag_alias, 0);
  DB_xmlindex_free_tags(&x);
  // no such definition
  odbc_.expect(
      "SELECT index_id, owner, index_name,        index_type, description FROM gisdb.vyr.VYR_xml_indexes WHERE owner = "
      "? and index_name = ?");
  expect_definition_columns(odbc_);
  EXPECT_EQ(DB_xmlindex_get_info(inst_, u"nosuch", &x), QO_XML_INDEX_NOEXIST);
  // the list: shared definitions only, each with its tags
  const char* list =
      "SELECT index_id, owner, index_name,        index_type, description FROM gisdb.vyr.VYR_xml_indexes WHERE "
      "index_type = 1";
  odbc_.expect(list);
  expect_definition_columns(odbc_);
  odbc_.row({"4", "gis", "parcel_tags", "1", nullptr});
  odbc_.row({"6", "editor1", "roads", "1", "road documents"});
  expect_tags(odbc_, {{"40", "/parcel/owner", "3", nullptr, nullptr, "0"}});
  expect_tags(odbc_, {});
  int32_t count = 0;
  DB_XMLINDEX_INFO* all = nullptr;
  ASSERT_EQ(DB_xmlindex_get_list(inst_, &count, &all), 0);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(all[0].tag_count, 1);
  EXPECT_EQ(N(all[1].index_name), "roads");
  EXPECT_EQ(all[1].tag_count, 0);
  for (int32_t i = 0; i < count; ++i) DB_xmlindex_free_tags(&all[i]);
  std::free(all);
  // none at all
  odbc_.expect(list);
  expect_definition_columns(odbc_);
  EXPECT_EQ(DB_xmlindex_get_list(inst_, &count, &all), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(all, nullptr);
}

}  // namespace
