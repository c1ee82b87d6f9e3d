// XML index definitions over the scripted driver: created with tags (their ids written
// back), a failed tag removing the definition with the insert's error kept, a duplicate
// name, reading by name and the shared list, and deletion refused while one column uses
// the definition or for another user, and altered in place under its own id unless
// several columns use it; a column's index changed in place, tag by tag.
#include <cstdlib>
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "vyr/backend/xml.h"
#include "vyr/core/wstring.h"
#include "xml/mss_xml_indexes.h"

namespace {

using msstest::N;
using msstest::Scripted;
namespace mss = vyr::sqlserver;

using MssXmlIndexes = Scripted;

// In this call form the procedure's return value is parameter 1, so the inputs are numbered from
// 2. The return value carries the new id, and the scripts supply it with output(1, ...).
constexpr const char* kIndexInsert = "{ ? = call gisdb.vyr.VYR_xml_indexes_def_insert (?, ?, ?, ?) }";
constexpr const char* kTagInsert = "{ ? = call gisdb.vyr.VYR_xml_index_tags_def_insert (?, ?, ?, ?, ?, ?) }";
// Counts the columns that use a definition, found by owner and name. Deletion and alteration both
// ask it but draw the line differently: one using column already blocks a deletion, while an
// alteration is refused only from the second.
constexpr const char* kInUse =
    "SELECT COUNT(*) FROM gisdb.vyr.VYR_xml_columns WHERE index_id = (SELECT index_id FROM gisdb.vyr.VYR_xml_indexes "
    "   WHERE owner = ? AND index_name = ?)";
constexpr const char* kDelete = "{ call gisdb.vyr.VYR_xml_indexes_def_delete (?, ?) }";
constexpr const char* kTags =
    "SELECT tag_id, tag_name, data_type, tag_alias, description, is_excluded     FROM gisdb.vyr.VYR_xml_index_tags  "
    "   WHERE index_id = ? ORDER BY tag_id";

// The tags are not copied: the info points at the caller's array, so ids that a call writes
// through it appear in the test's own tags. The owner stays empty, which stands for the current
// user, and the index id stays 0.
DB_XMLINDEX_INFO index_with(DB_XMLINDEX_TAG* tags, int32_t count) {
  DB_XMLINDEX_INFO x{};
  vyr::core::wcopy(x.index_name, DB_XMLINDEX_NAME_LEN, u"parcel_tags");
  vyr::core::wcopy(x.description, DB_XMLINDEX_DESCRIPTION_LEN, u"parcel documents");
  x.index_type = DB_XML_INDEX_SHARED;
  x.tag_count = count;
  x.tags = tags;
  return x;
}

// The columns come in the order of the select list shared by the read by name, the read by id and
// the shared list, so a change to that list has to be made here too.
void expect_definition_columns(vyr::odbc::ScriptedOdbc& odbc) {
  odbc.column("index_id", SQL_INTEGER, 10, 0, false);
  odbc.column("owner", SQL_WVARCHAR, 32, 0, false);
  odbc.column("index_name", SQL_WVARCHAR, 32, 0, false);
  odbc.column("index_type", SQL_INTEGER, 10, 0, false);
  odbc.column("description", SQL_WVARCHAR, 64, 0, true);
}

// A nullptr cell is a NULL. With no rows the result still has its columns, which is how a
// definition without tags looks to the reader.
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
  odbc_.binds({"<out>", "editor1", "parcel_tags", "1", "parcel documents"});
  // The id the procedure returns, 4, must reach the tag inserts: each of them binds it as
  // parameter 2, so the definition has to be inserted before its tags.
  odbc_.output(1, "4");
  odbc_.expect(kTagInsert);
  odbc_.binds({"<out>", "4", "/parcel/owner", "3", "0", "<null>", "0"});
  odbc_.output(1, "40");
  odbc_.expect(kTagInsert);
  odbc_.binds({"<out>", "4", "/parcel/area", "2", "7", "<null>", "0"});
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
  odbc_.binds({"<out>", "editor1", "parcel_tags", "1", "parcel documents"});
  odbc_.output(1, "5");
  odbc_.expect(kTagInsert);
  odbc_.binds({"<out>", "5", "/parcel/owner", "3", "0", "<null>", "0"});
  odbc_.output(1, "42");
  odbc_.expect(kTagInsert);
  odbc_.binds({"<out>", "5", "/parcel/area", "2", "7", "<null>", "0"});
  // The failure comes on the second tag, when the definition and the first tag are already stored,
  // so there is something to undo.
  odbc_.fail("23000", 515, "Cannot insert the value NULL into column 'tag_name'.");
  // The removal takes the same two steps as DB_xmlindex_delete, the use count and then the delete.
  // Both bind owner and name in capitals, while the insert stored them as given.
  odbc_.expect(kInUse);
  odbc_.binds({"EDITOR1", "PARCEL_TAGS"});
  odbc_.column("n", SQL_INTEGER, 10, 0, false);
  odbc_.row({"0"});
  odbc_.expect(kDelete);
  odbc_.binds({"EDITOR1", "PARCEL_TAGS"});
  // Built anew, because the first creation wrote an id and an owner into the struct.
  x = index_with(tags, 2);
  EXPECT_EQ(DB_xmlindex_create(inst_, &x), QO_DB_IO_ERROR);
  // The clean-up statements run after the failed insert and succeed. The code is still 515, so the
  // insert's error has to be saved before them and put back afterwards.
  EXPECT_EQ(inst_->common.xerr.dbms_code, 515);
  // a name the owner has already
  odbc_.expect(kIndexInsert);
  odbc_.binds({"<out>", "editor1", "parcel_tags", "1", "parcel documents"});
  // 2601 is the server's code for a duplicate key in a unique index, and it alone becomes the
  // result for an existing name here; the 515 above stays a general I/O error. Nothing was stored,
  // so the script has no removal after it.
  odbc_.fail("23000", 2601, "Cannot insert duplicate key row in object 'vyr.VYR_xml_indexes'.");
  x = index_with(nullptr, 0);
  EXPECT_EQ(DB_xmlindex_create(inst_, &x), QO_XML_INDEX_EXISTS);
}

TEST_F(MssXmlIndexes, DeletionRefusedInUseOrForAnotherUser) {
  open_ready();
  // one using column is enough to keep it
  odbc_.expect(kInUse);
  odbc_.binds({"EDITOR1", "PARCEL_TAGS"});
  odbc_.column("n", SQL_INTEGER, 10, 0, false);
  odbc_.row({"1"});
  EXPECT_EQ(DB_xmlindex_delete(inst_, u"parcel_tags"), QO_XML_INDEX_SHARED);
  const std::string log = odbc_.params_log();
  EXPECT_NE(log.find("1=EDITOR1;2=PARCEL_TAGS;"), std::string::npos) << "the current user's by default: " << log;
  odbc_.expect(kInUse);
  odbc_.binds({"EDITOR1", "PARCEL_TAGS"});
  odbc_.column("n", SQL_INTEGER, 10, 0, false);
  odbc_.row({"0"});
  odbc_.expect(kDelete);
  odbc_.binds({"EDITOR1", "PARCEL_TAGS"});
  // A name with an owner is split at the dot, and here gives the same two bindings as the bare
  // name above. With a count of 0 the delete follows.
  EXPECT_EQ(DB_xmlindex_delete(inst_, u"editor1.parcel_tags"), 0);
}

TEST_F(MssXmlIndexes, ReadByNameAndTheSharedList) {
  open_ready();
  odbc_.expect(
      "SELECT index_id, owner, index_name,        index_type, description FROM gisdb.vyr.VYR_xml_indexes WHERE owner = "
      "? and index_name = ?");
  // Both halves of gis.parcel_tags are bound in capitals. The owner in the name replaces the
  // current user, so definitions of other users can be read.
  odbc_.binds({"GIS", "PARCEL_TAGS"});
  expect_definition_columns(odbc_);
  odbc_.row({"4", "gis", "parcel_tags", "1", "parcel documents"});
  expect_tags(odbc_, {{"40", "/parcel/owner", "3", nullptr, nullptr, "0"}, {"41", "/parcel/area", "2", "7", "m2", "1"}});
  odbc_.binds({"4"});
  DB_XMLINDEX_INFO x{};
  ASSERT_EQ(DB_xmlindex_get_info(inst_, u"gis.parcel_tags", &x), 0);
  EXPECT_EQ(x.index_id, 4);
  ASSERT_EQ(x.tag_count, 2);
  EXPECT_EQ(N(x.tags[1].tag_name), "/parcel/area");
  EXPECT_EQ(x.tags[1].tag_alias, 7);
  EXPECT_EQ(x.tags[1].is_excluded, 1);
  // A NULL alias is read as 0, the same value that an insert binds when no alias is set.
  EXPECT_EQ(x.tags[0].tag_alias, 0);
  // The read allocates the tag array and the caller gives it back; the struct itself belongs to
  // the test and can be used for the next read.
  DB_xmlindex_free_tags(&x);
  // no such definition
  odbc_.expect(
      "SELECT index_id, owner, index_name,        index_type, description FROM gisdb.vyr.VYR_xml_indexes WHERE owner = "
      "? and index_name = ?");
  odbc_.binds({"EDITOR1", "NOSUCH"});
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
  // The tags are read in one further query per definition, after the rows of the list: first for
  // index 4, then for index 6, which has none.
  expect_tags(odbc_, {{"40", "/parcel/owner", "3", nullptr, nullptr, "0"}});
  odbc_.binds({"4"});
  expect_tags(odbc_, {});
  odbc_.binds({"6"});
  int32_t count = 0;
  DB_XMLINDEX_INFO* all = nullptr;
  ASSERT_EQ(DB_xmlindex_get_list(inst_, &count, &all), 0);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(all[0].tag_count, 1);
  EXPECT_EQ(N(all[1].index_name), "roads");
  EXPECT_EQ(all[1].tag_count, 0);
  // The tags of each entry go first, since the entries that point to them lie in the block freed
  // on the next line.
  for (int32_t i = 0; i < count; ++i) DB_xmlindex_free_tags(&all[i]);
  std::free(all);
  // none at all
  odbc_.expect(list);
  expect_definition_columns(odbc_);
  // An empty list is a success, unlike the read of a single name that doesn't exist. The pointer
  // still holds the address of the freed block here, so the call has to set it to null itself.
  EXPECT_EQ(DB_xmlindex_get_list(inst_, &count, &all), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(all, nullptr);
}

TEST_F(MssXmlIndexes, AlteredInPlaceKeepingItsIdAndTheTagsThatStay) {
  open_ready();
  const char* read =
      "SELECT index_id, owner, index_name,        index_type, description FROM gisdb.vyr.VYR_xml_indexes WHERE owner = "
      "? and index_name = ?";
  odbc_.expect(read);
  odbc_.binds({"EDITOR1", "PARCEL_TAGS"});
  expect_definition_columns(odbc_);
  odbc_.row({"4", "editor1", "parcel_tags", "1", "parcel documents"});
  expect_tags(odbc_, {{"40", "/parcel/owner", "3", nullptr, nullptr, "0"},
                      {"41", "/parcel/area", "2", nullptr, nullptr, "0"},
                      {"42", "/parcel/zone", "3", nullptr, nullptr, "0"}});
  odbc_.binds({"4"});
  // the column it belongs to may change it
  odbc_.expect(kInUse);
  odbc_.binds({"editor1", "parcel_tags"});
  odbc_.column("n", SQL_INTEGER, 10, 0, false);
  odbc_.row({"1"});
  odbc_.expect("{ call gisdb.vyr.VYR_xml_indexes_def_update (?, ?, ?) }");
  odbc_.binds({"4", "parcel_tags", "parcel documents"});
  // One call has eight slots for tag ids after the index id; two tags leave, so the other six are
  // filled with -1.
  odbc_.expect("{ call gisdb.vyr.VYR_xml_index_tags_def_delete (?, ?, ?, ?, ?, ?, ?, ?, ?) }");
  odbc_.binds({"4", "41", "42", "-1", "-1", "-1", "-1", "-1", "-1"});
  // The update finds the tag by index id and name and sets alias, description and the excluded
  // mark. It has no parameter for the data type, so a tag whose type changes can't be updated: it
  // is deleted and inserted again.
  odbc_.expect("{ call gisdb.vyr.VYR_xml_index_tags_def_update (?, ?, ?, ?, ?) }");
  odbc_.binds({"4", "/parcel/owner", "5", "<null>", "0"});
  // The old /parcel/area is deleted before the new one is inserted under the same name, so the two
  // don't exist side by side.
  odbc_.expect(kTagInsert);
  odbc_.binds({"<out>", "4", "/parcel/area", "3", "0", "<null>", "0"});
  odbc_.output(1, "43");
  odbc_.expect(kTagInsert);
  odbc_.binds({"<out>", "4", "/parcel/deed", "3", "0", "<null>", "0"});
  odbc_.output(1, "44");
  // the owner stays, its alias changes; the area changes type, so it leaves and comes
  // back under a new id; the zone leaves; the deed is new
  DB_XMLINDEX_TAG tags[3]{};
  vyr::core::wcopy(tags[0].tag_name, DB_XMLINDEX_TAG_NAME_LEN, u"/parcel/owner");
  tags[0].data_type = DB_XML_TAG_STRING;
  tags[0].tag_alias = 5;
  vyr::core::wcopy(tags[1].tag_name, DB_XMLINDEX_TAG_NAME_LEN, u"/parcel/area");
  tags[1].data_type = DB_XML_TAG_STRING;
  vyr::core::wcopy(tags[2].tag_name, DB_XMLINDEX_TAG_NAME_LEN, u"/parcel/deed");
  tags[2].data_type = DB_XML_TAG_STRING;
  DB_XMLINDEX_INFO x = index_with(tags, 3);
  ASSERT_EQ(DB_xmlindex_alter(inst_, &x), 0);
  EXPECT_EQ(x.index_id, 4) << "the columns using it keep their index id";
  // The caller gave no ids. The kept tag is matched by its name and gets the stored id written
  // back, as the new ones get theirs.
  EXPECT_EQ(tags[0].tag_id, 40);
  EXPECT_EQ(tags[1].tag_id, 43);
  EXPECT_EQ(tags[2].tag_id, 44);
  const std::vector<std::string> bound = msstest::bound_values(odbc_);
  // Eight statements: the definition, its tags and the use count are read, then come the
  // definition's update, the deletion of two tags, one tag update and two inserts.
  ASSERT_EQ(bound.size(), 8u) << odbc_.params_log();
  EXPECT_EQ(bound[2], "1=editor1;2=parcel_tags;") << "the stored definition's use";
  EXPECT_EQ(bound[3], "1=4;2=parcel_tags;3=parcel documents;");
  EXPECT_EQ(bound[4], "1=4;2=41;3=42;4=-1;5=-1;6=-1;7=-1;8=-1;9=-1;") << "the tags that left";
  EXPECT_EQ(bound[5], "1=4;2=/parcel/owner;3=5;4=<null>;5=0;");
  EXPECT_EQ(bound[6], "1=<out>;2=4;3=/parcel/area;4=3;5=0;6=<null>;7=0;");
  // several columns use it: refused, nothing written
  odbc_.expect(read);
  odbc_.binds({"EDITOR1", "PARCEL_TAGS"});
  expect_definition_columns(odbc_);
  odbc_.row({"4", "editor1", "parcel_tags", "1", "parcel documents"});
  expect_tags(odbc_, {});
  odbc_.binds({"4"});
  odbc_.expect(kInUse);
  odbc_.binds({"editor1", "parcel_tags"});
  odbc_.column("n", SQL_INTEGER, 10, 0, false);
  odbc_.row({"2"});
  // The log also holds the statements of the first alteration, so the refused one is measured from
  // here.
  const size_t statements = msstest::bound_values(odbc_).size();
  x = index_with(nullptr, 0);
  EXPECT_EQ(DB_xmlindex_alter(inst_, &x), QO_XML_INDEX_SHARED);
  EXPECT_EQ(msstest::bound_values(odbc_).size(), statements + 3) << "the reads and the use count alone";
  // another user's definition
  odbc_.expect(read);
  odbc_.binds({"GIS", "PARCEL_TAGS"});
  expect_definition_columns(odbc_);
  odbc_.row({"9", "gis", "roads", "1", nullptr});
  expect_tags(odbc_, {});
  odbc_.binds({"9"});
  x = index_with(nullptr, 0);
  vyr::core::wcopy(x.owner, DB_XMLINDEX_NAME_LEN, u"gis");
  // The owner is compared once the definition has been read, and the refusal comes before the use
  // count: the script has just the two reads.
  EXPECT_EQ(DB_xmlindex_alter(inst_, &x), QO_NOT_XML_INDEX_OWNER);
  // no such definition
  odbc_.expect(read);
  odbc_.binds({"EDITOR1", "PARCEL_TAGS"});
  expect_definition_columns(odbc_);
  x = index_with(nullptr, 0);
  EXPECT_EQ(DB_xmlindex_alter(inst_, &x), QO_XML_INDEX_NOEXIST);
}

}  // namespace

namespace {

using MssXmlIndexTags = msstest::Scripted;

// Nine parameters: the index id and then eight tag ids. The statement on the index table below has
// the eight ids alone, because each column has a table of its own.
constexpr const char* kTagDelete = "{ call gisdb.vyr.VYR_xml_index_tags_def_delete (?, ?, ?, ?, ?, ?, ?, ?, ?) }";
constexpr const char* kValuesDelete = "DELETE FROM vyr_xml_idx3 WHERE tag_id IN (?, ?, ?, ?, ?, ?, ?, ?)";

TEST_F(MssXmlIndexTags, RemovedInBatchesOfEight) {
  open_ready();
  DB_XMLCOLUMN_INFO column{};
  // The two ids do different work: the column id 3 gives the table name vyr_xml_idx3, the index id
  // 4 is the procedure's first parameter.
  column.column_id = 3;
  column.index_id = 4;
  std::vector<DB_XMLINDEX_TAG> tags(17);
  for (size_t i = 0; i < tags.size(); ++i) tags[i].tag_id = int32_t(100 + i);
  // 17 tags in batches of eight, the last filled up with -1; the procedure takes the index id first
  odbc_.expect(kTagDelete);
  odbc_.binds({"4", "100", "101", "102", "103", "104", "105", "106", "107"});
  odbc_.binds({"4", "108", "109", "110", "111", "112", "113", "114", "115"});
  odbc_.binds({"4", "116", "-1", "-1", "-1", "-1", "-1", "-1", "-1"});
  odbc_.expect(kValuesDelete);
  odbc_.binds({"100", "101", "102", "103", "104", "105", "106", "107"});
  odbc_.binds({"108", "109", "110", "111", "112", "113", "114", "115"});
  odbc_.binds({"116", "-1", "-1", "-1", "-1", "-1", "-1", "-1"});
  ASSERT_EQ(mss::db_xml_remove_index_tags(inst_, int32_t(tags.size()), tags.data(), &column, false), 0);
  const std::vector<std::string> bound = msstest::bound_values(odbc_);
  // 8 + 8 + 1: the values, then the procedure, per batch
  ASSERT_EQ(bound.size(), 6u) << odbc_.params_log();
  // In each batch the index rows go before the tag definitions. A failure between the two then
  // leaves a definition without rows, which can be removed again, and not rows whose tag is gone.
  EXPECT_EQ(bound[0], "1=100;2=101;3=102;4=103;5=104;6=105;7=106;8=107;");
  EXPECT_EQ(bound[1], "1=4;2=100;3=101;4=102;5=103;6=104;7=105;8=106;9=107;");
  EXPECT_EQ(bound[4], "1=116;2=-1;3=-1;4=-1;5=-1;6=-1;7=-1;8=-1;");
  EXPECT_EQ(bound[5], "1=4;2=116;3=-1;4=-1;5=-1;6=-1;7=-1;8=-1;9=-1;");
  // no tags: one call of eight empty slots
  odbc_.expect(kTagDelete);
  odbc_.binds({"4", "-1", "-1", "-1", "-1", "-1", "-1", "-1", "-1"});
  odbc_.expect(kValuesDelete);
  odbc_.binds({"-1", "-1", "-1", "-1", "-1", "-1", "-1", "-1"});
  // A count of 0 with a null array is accepted, and the batch still runs once, with filler in each
  // slot.
  ASSERT_EQ(mss::db_xml_remove_index_tags(inst_, 0, nullptr, &column, false), 0);
  const std::vector<std::string> none = msstest::bound_values(odbc_);
  // The log goes on from the six entries above, so the two new ones are at 6 and 7.
  ASSERT_EQ(none.size(), 8u);
  EXPECT_EQ(none[6], "1=-1;2=-1;3=-1;4=-1;5=-1;6=-1;7=-1;8=-1;");
  EXPECT_EQ(none[7], "1=4;2=-1;3=-1;4=-1;5=-1;6=-1;7=-1;8=-1;9=-1;");
}

// The stored index of column 3: owner and zone strings, area a number.
struct StoredIndex {
  // The info points at this array inside the same object, so a copy would refer to the tags of the
  // original. The tests keep it where it was built and pass the address of its info.
  DB_XMLINDEX_TAG tags[3]{};
  DB_XMLINDEX_INFO info{};
  StoredIndex() {
    const struct {
      int32_t id;
      const char16_t* name;
      int32_t type;
    } rows[] = {{40, u"/parcel/owner", DB_XML_TAG_STRING}, {41, u"/parcel/area", 2}, {42, u"/parcel/zone", DB_XML_TAG_STRING}};
    for (int i = 0; i < 3; ++i) {
      tags[i].tag_id = rows[i].id;
      vyr::core::wcopy(tags[i].tag_name, DB_XMLINDEX_TAG_NAME_LEN, rows[i].name);
      tags[i].data_type = rows[i].type;
    }
    info = index_with(tags, 3);
    // Id and owner are set after index_with, whose result replaces the whole struct and has
    // neither.
    info.index_id = 4;
    vyr::core::wcopy(info.owner, DB_XMLINDEX_NAME_LEN, u"editor1");
  }
};

// Owner and name are bound here as the stored definition spells them, not in capitals as when a
// caller's name is looked up.
void expect_column_count(vyr::odbc::ScriptedOdbc& odbc, const char* count) {
  odbc.expect(kInUse);
  odbc.binds({"editor1", "parcel_tags"});
  odbc.column("n", SQL_INTEGER, 10, 0, false);
  odbc.row({count});
}

// The owner keeps its rows and takes a new alias; the area changes type, so it leaves
// with its index rows and comes back under a new id; the zone leaves; the deed is new.
// The definition keeps its id and takes the new description.
TEST_F(MssXmlIndexTags, AColumnsIndexChangedInPlaceMovesOnlyTheTagsThatChanged) {
  open_ready();
  DB_XMLCOLUMN_INFO column{};
  // The column's own index id stays 0 in this test; the 4 bound in the statements comes from the
  // stored definition that is passed in.
  column.column_id = 3;
  const StoredIndex old_index;
  DB_XMLINDEX_TAG tags[3]{};
  vyr::core::wcopy(tags[0].tag_name, DB_XMLINDEX_TAG_NAME_LEN, u"/PARCEL/OWNER");  // names match in any case
  tags[0].data_type = DB_XML_TAG_STRING;
  tags[0].tag_alias = 5;
  tags[0].tag_id = 40;
  vyr::core::wcopy(tags[1].tag_name, DB_XMLINDEX_TAG_NAME_LEN, u"/parcel/area");
  tags[1].data_type = DB_XML_TAG_STRING;
  vyr::core::wcopy(tags[2].tag_name, DB_XMLINDEX_TAG_NAME_LEN, u"/parcel/deed");
  tags[2].data_type = DB_XML_TAG_STRING;
  DB_XMLINDEX_INFO x = index_with(tags, 3);
  vyr::core::wcopy(x.description, DB_XMLINDEX_DESCRIPTION_LEN, u"parcel deeds");
  expect_column_count(odbc_, "1");
  odbc_.expect("{ call gisdb.vyr.VYR_xml_indexes_def_update (?, ?, ?) }");
  odbc_.binds({"4", "parcel_tags", "parcel deeds"});
  odbc_.expect("{ call gisdb.vyr.VYR_xml_index_tags_def_update (?, ?, ?, ?, ?) }");
  odbc_.binds({"4", "/PARCEL/OWNER", "5", "<null>", "0"});
  // The tags that left are the zone, which the new list lacks, and the area, whose type went from
  // number to string: ids 41 and 42. The owner's 40 must not be among them, or its index rows
  // would be lost although the rebuild doesn't write them again.
  odbc_.expect(kTagDelete);
  odbc_.binds({"4", "41", "42", "-1", "-1", "-1", "-1", "-1", "-1"});
  odbc_.expect(kValuesDelete);
  odbc_.binds({"41", "42", "-1", "-1", "-1", "-1", "-1", "-1"});
  odbc_.expect(kTagInsert);
  odbc_.binds({"<out>", "4", "/parcel/area", "3", "0", "<null>", "0"});
  odbc_.output(1, "43");
  odbc_.expect(kTagInsert);
  odbc_.binds({"<out>", "4", "/parcel/deed", "3", "0", "<null>", "0"});
  odbc_.output(1, "44");
  // 7 is neither of the expected answers, so the check on it proves that the call wrote the value.
  int32_t reindex = 7;
  ASSERT_EQ(DB_xml_alter_index(inst_, &column, &x, &old_index.info, 0, &reindex, nullptr), 0) << odbc_.params_log();
  EXPECT_EQ(reindex, 1) << "tags came and went: the documents are indexed again";
  EXPECT_EQ(x.index_id, 4) << "the column keeps pointing at its definition";
  // The id 0 is a message to the indexing that follows: a tag with it gets no rows, because they
  // are there already, but its values are still checked against its type. With the id 40 left in,
  // the owner's rows would be written twice.
  EXPECT_EQ(tags[0].tag_id, 0) << "a kept tag's rows are left alone by the rebuild";
  EXPECT_EQ(tags[1].tag_id, 43);
  EXPECT_EQ(tags[2].tag_id, 44);
  const std::vector<std::string> bound = msstest::bound_values(odbc_);
  ASSERT_EQ(bound.size(), 7u) << odbc_.params_log();
  EXPECT_EQ(bound[0], "1=editor1;2=parcel_tags;");
  EXPECT_EQ(bound[1], "1=4;2=parcel_tags;3=parcel deeds;");
  EXPECT_EQ(bound[2], "1=4;2=/PARCEL/OWNER;3=5;4=<null>;5=0;");
  EXPECT_EQ(bound[3], "1=41;2=42;3=-1;4=-1;5=-1;6=-1;7=-1;8=-1;") << "the rows of the tags that left";
  EXPECT_EQ(bound[4], "1=4;2=41;3=42;4=-1;5=-1;6=-1;7=-1;8=-1;9=-1;");
  EXPECT_EQ(bound[6], "1=<out>;2=4;3=/parcel/deed;4=3;5=0;6=<null>;7=0;");
}

// With the redo mark every kept tag is defined again, so an interrupted alteration's
// rows are rebuilt whole; with only an alias changed nothing is rebuilt.
TEST_F(MssXmlIndexTags, ARedoDefinesEveryTagAgainAnAliasAloneRebuildsNothing) {
  open_ready();
  DB_XMLCOLUMN_INFO column{};
  column.column_id = 3;
  const StoredIndex old_index;
  // Taken over with their stored ids, so the alias set below is the one difference from the old
  // definition.
  DB_XMLINDEX_TAG tags[3];
  for (int i = 0; i < 3; ++i) tags[i] = old_index.tags[i];
  tags[2].tag_alias = 9;
  DB_XMLINDEX_INFO x = index_with(tags, 3);
  expect_column_count(odbc_, "1");
  // Only the tag that changed is updated. The description is the same as before, so the definition
  // itself gets no update, and no tag is removed or inserted.
  odbc_.expect("{ call gisdb.vyr.VYR_xml_index_tags_def_update (?, ?, ?, ?, ?) }");
  odbc_.binds({"4", "/parcel/zone", "9", "<null>", "0"});
  int32_t reindex = 7;
  ASSERT_EQ(DB_xml_alter_index(inst_, &column, &x, &old_index.info, 0, &reindex, nullptr), 0) << odbc_.params_log();
  EXPECT_EQ(reindex, 0);
  EXPECT_EQ(msstest::bound_values(odbc_).size(), 2u) << odbc_.params_log();

  // The tags are copied afresh because the first call wrote into them: a kept tag comes back with
  // the id 0, and the alias was changed.
  for (int i = 0; i < 3; ++i) tags[i] = old_index.tags[i];
  x = index_with(tags, 3);
  expect_column_count(odbc_, "1");
  // Nothing differs from the stored definition this time, yet all three tags go and return as 50,
  // 51 and 52. The redo argument, 1 in the call below, overrides the comparison that would have
  // kept them.
  odbc_.expect(kTagDelete);
  odbc_.binds({"4", "40", "41", "42", "-1", "-1", "-1", "-1", "-1"});
  odbc_.expect(kValuesDelete);
  odbc_.binds({"40", "41", "42", "-1", "-1", "-1", "-1", "-1"});
  odbc_.expect(kTagInsert);
  odbc_.binds({"<out>", "4", "/parcel/owner", "3", "0", "<null>", "0"});
  odbc_.output(1, "50");
  odbc_.expect(kTagInsert);
  odbc_.binds({"<out>", "4", "/parcel/area", "2", "0", "<null>", "0"});
  odbc_.output(1, "51");
  odbc_.expect(kTagInsert);
  odbc_.binds({"<out>", "4", "/parcel/zone", "3", "0", "<null>", "0"});
  odbc_.output(1, "52");
  ASSERT_EQ(DB_xml_alter_index(inst_, &column, &x, &old_index.info, 1, &reindex, nullptr), 0) << odbc_.params_log();
  EXPECT_EQ(reindex, 1);
  EXPECT_EQ(tags[0].tag_id, 50);
  EXPECT_EQ(tags[2].tag_id, 52);
}

// Refusals come before any write: another user's index, a change between a shared and a
// column's own definition, a definition a second column uses. A native column's index
// is the DBMS's: nothing to do.
TEST_F(MssXmlIndexTags, AnAlterationThatMayNotRunWritesNothing) {
  // A single connection serves all the cases, so each is measured by how much the log grows and
  // not by its total size.
  open_ready();
  const StoredIndex old_index;
  const struct Case {
    const char* what;
    // An empty owner passes the ownership check. EDITOR1 passes too although the definition is
    // stored as editor1, since that case gets as far as the use count.
    const char16_t* owner;
    int32_t index_type;
    int32_t xflags;
    const char* using_columns;  // the count read, or none
    int code;
  } cases[] = {
      {"another user's index", u"gis", DB_XML_INDEX_SHARED, 0, nullptr, QO_NOT_XML_INDEX_OWNER},
      {"a shared definition made the column's own", u"", 0, 0, nullptr, QO_XML_INDEX_TYPE_CHANGE},
      {"a definition two columns use", u"EDITOR1", DB_XML_INDEX_SHARED, 0, "2", QO_XML_INDEX_SHARED},
      {"a native column", u"", DB_XML_INDEX_SHARED, DB_XML_NATIVE, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DB_XMLCOLUMN_INFO column{};
    column.column_id = 3;
    column.xflags = c.xflags;
    DB_XMLINDEX_INFO x = index_with(nullptr, 0);
    vyr::core::wcopy(x.owner, DB_XMLINDEX_NAME_LEN, c.owner);
    x.index_type = c.index_type;
    // Of the four cases only the one with two columns gets as far as the count; the owner, the
    // type and the native storage are judged from the structs alone, without a statement.
    if (c.using_columns) expect_column_count(odbc_, c.using_columns);
    const size_t before = msstest::bound_values(odbc_).size();
    int32_t reindex = 7;
    EXPECT_EQ(DB_xml_alter_index(inst_, &column, &x, &old_index.info, 0, &reindex, nullptr), c.code);
    // The answer is set to 0 on refusals and for the native column too, so a caller that looks at
    // it first doesn't start a rebuild.
    EXPECT_EQ(reindex, 0);
    EXPECT_EQ(msstest::bound_values(odbc_).size(), before + (c.using_columns ? 1 : 0)) << odbc_.params_log();
  }
  int32_t reindex = 0;
  // The column and the new definition are both null here; the call answers with an error code and
  // doesn't use them.
  EXPECT_EQ(DB_xml_alter_index(inst_, nullptr, nullptr, &old_index.info, 0, &reindex, nullptr), QO_INVALID_POINTER);
}

TEST_F(MssXmlIndexTags, RedoAfterAlterReadsTheColumnsOwnDefinition) {
  open_ready();
  DB_XMLCOLUMN_INFO column{};
  column.column_id = 3;
  column.index_id = 9;  // another user's definition, shared with this column
  // The definition is read by the id the column holds. A lookup by name would take the current
  // user as owner and miss this one, which belongs to gis.
  odbc_.expect(
      "SELECT index_id, owner, index_name,        index_type, description FROM gisdb.vyr.VYR_xml_indexes WHERE "
      "index_id = ?");
  odbc_.binds({"9"});
  expect_definition_columns(odbc_);
  odbc_.row({"9", "gis", "parcel_tags", "1", nullptr});
  // The definition has no tags, so the subselect of the next statement is empty and NOT IN holds
  // for each row: the column's index table is emptied. With tags, just the rows of tags no longer
  // defined would go.
  expect_tags(odbc_, {});
  odbc_.binds({"9"});
  odbc_.expect(
      "DELETE FROM vyr_xml_idx3 WHERE tag_id NOT IN (SELECT tag_id FROM gisdb.vyr.VYR_xml_index_tags WHERE    "
      "index_id = ?)");
  odbc_.binds({"9"});
  ASSERT_EQ(DB_xml_redo_alter_index(inst_, &column, nullptr), 0);
  const std::string log = odbc_.params_log();
  // Three lines, each with the id 9: the definition, its tags, then the delete. They are searched
  // as one text, so their order and the absence of anything between them are checked as well.
  EXPECT_NE(log.find("1=9;\n1=9;\n1=9;"), std::string::npos) << "read and deleted by the column's index id: " << log;
}

}  // namespace
