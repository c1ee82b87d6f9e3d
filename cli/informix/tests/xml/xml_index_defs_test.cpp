// XML index definitions on Informix over the scripted driver: a definition and its tags
// written through the catalogue procedures as one unit of work on the secondary
// connection (one commit after the last tag, everything undone on a failure), the
// duplicate answers as -333, read back by name with their tags, and a column's values of
// tags that left its definition removed.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "vyr/backend/xml.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace ifx_xml_index_defs_test {

// Counts the columns that use a definition. It is scripted on first_, the connection for reads,
// while the catalogue procedures run on first_ + 1.
constexpr const char* kUsing =
    "SELECT COUNT(*) FROM VYRSCRIPT:vyr.vyr_xml_columns WHERE index_id = (SELECT index_id FROM "
    "VYRSCRIPT:vyr.vyr_xml_indexes WHERE owner = ? AND index_name = ?)";
// Common head of the definition queries. Tests append their own WHERE clause, by owner and name,
// by index_type or by index_id, so a change to the column list here must be matched in
// definition_row().
constexpr const char* kSelect =
    "SELECT index_id, owner, index_name, index_type, description FROM VYRSCRIPT:vyr.vyr_xml_indexes";
// Tags come back in tag_id order, so a test may rely on position: with rows 21 and 22, tags[1] is
// the tag with id 22.
constexpr const char* kTags =
    "SELECT tag_id, tag_name, data_type, tag_alias, description, is_excluded FROM VYRSCRIPT:vyr.vyr_xml_index_tags "
    "WHERE index_id = ? ORDER BY tag_id";

// The value-initialised struct leaves the id, alias, description and exclusion flag at zero, which
// is why tag_insert() binds "0", "" and "0" for a tag built here.
DB_XMLINDEX_TAG tag(const char16_t* name, int32_t type) {
  DB_XMLINDEX_TAG t{};
  vyr::core::wcopy(t.tag_name, DB_XMLINDEX_TAG_NAME_LEN, name);
  t.data_type = type;
  return t;
}

// Holds one shared definition, books, with two tags, and helpers that script the statements in the
// order the calls should issue them. Writes are expected on first_ + 1 and reads on first_, so a
// statement sent over the wrong connection fails the test.
class InformixXmlIndexDefs : public ifxtest::Scripted {
 protected:
  void SetUp() override {
    Scripted::SetUp();
    open_ready();
    // Resetting after open_ready() keeps whatever the opening did out of the script and the
    // transaction log the tests compare.
    odbc_.reset();
    index_.index_type = DB_XML_INDEX_SHARED;
    vyr::core::wcopy(index_.index_name, DB_XMLINDEX_NAME_LEN, u"books");
    vyr::core::wcopy(index_.description, DB_XMLINDEX_DESCRIPTION_LEN, u"book tags");
    tags_ = {tag(u"/book/title", DB_XML_TAG_STRING), tag(u"/book/year", DB_XML_TAG_NUMBER)};
    // The definition borrows the vector's storage. A test that assigns a new list to tags_ has to
    // set index_.tags again, and tag_count too if the size changes.
    index_.tag_count = 2, index_.tags = tags_.data();
  }
  void expect(const std::string& sql, int on) {
    odbc_.expect(sql.c_str());
    odbc_.on_connection(on);
  }
  // Describes one nullable integer column per value, then gives the row; a nullptr entry stands
  // for NULL, as when a procedure fails and has no id to return.
  void answer(const std::vector<const char*>& row) {
    for (size_t i = 0; i < row.size(); ++i) odbc_.column("(expression)", SQL_INTEGER, 10, 0, true);
    odbc_.row(row);
  }
  // The fixture never sets an owner, yet editor1 is expected as the first bind, so the creation
  // itself has to supply it. The answer is the new id followed by a result code, "0" for success.
  void definition_insert(const char* id, const char* code) {
    expect("{call VYRSCRIPT:vyr.vyr_xmlidx_ins (?, ?, ?, ?)}", first_ + 1);
    odbc_.binds({"editor1", "books", "1", "book tags"});
    answer({id, code});
  }
  // The leading "7" is the id that definition_insert() hands out in these tests, so the tag must
  // be written under the id just returned. Types are bound as numbers: "3" for a string tag, "2"
  // for a number tag.
  void tag_insert(const char* name, const char* type, const char* id, const char* code) {
    expect("{call VYRSCRIPT:vyr.vyr_xmlidxtag_ins (?, ?, ?, ?, ?, ?)}", first_ + 1);
    odbc_.binds({"7", name, type, "0", "", "0"});
    answer({id, code});
  }
  // The definition's row as the catalogue answers it.
  void definition_row() {
    odbc_.column("index_id", SQL_INTEGER, 10, 0, false);
    odbc_.column("owner", SQL_VARCHAR, 32, 0, false);
    odbc_.column("index_name", SQL_VARCHAR, 32, 0, false);
    odbc_.column("index_type", SQL_INTEGER, 10, 0, false);
    odbc_.column("description", SQL_VARCHAR, 64, 0, true);
    odbc_.row({"7", "editor1", "books", "1", "book tags"});
  }
  // Scripts the tag query that follows a definition row, bound to that row's id 7. An empty list
  // still describes the columns and gives a result without rows.
  void tag_rows(const std::vector<std::vector<const char*>>& rows) {
    expect(kTags, first_);
    odbc_.binds({"7"});
    odbc_.column("tag_id", SQL_INTEGER, 10, 0, false);
    odbc_.column("tag_name", SQL_VARCHAR, 255, 0, false);
    odbc_.column("data_type", SQL_INTEGER, 10, 0, false);
    odbc_.column("tag_alias", SQL_INTEGER, 10, 0, true);
    odbc_.column("description", SQL_VARCHAR, 64, 0, true);
    odbc_.column("is_excluded", SQL_INTEGER, 10, 0, true);
    for (const auto& r : rows) odbc_.row(r);
  }
  std::string commit() const { return "commit " + std::to_string(first_ + 1) + ";"; }
  // The unit went back whole: its rollback first, no commit before it.
  bool undone() const { return odbc_.transactions().rfind("rollback " + std::to_string(first_ + 1) + ";", 0) == 0; }
  DB_XMLINDEX_INFO index_{};
  std::vector<DB_XMLINDEX_TAG> tags_;
};

TEST_F(InformixXmlIndexDefs, ADefinitionAndItsTagsCommitOnceAfterTheLastTag) {
  definition_insert("7", "0");
  tag_insert("/book/title", "3", "21", "0");
  tag_insert("/book/year", "2", "22", "0");
  ASSERT_EQ(DB_xmlindex_create(inst_, &index_), 0) << odbc_.faults();
  // Comparing the whole log, not searching it, also rules out a second commit, a rollback and any
  // commit on first_.
  EXPECT_EQ(odbc_.transactions(), commit()) << "one unit of work";
  EXPECT_EQ(index_.index_id, 7);
  EXPECT_EQ(tags_[0].tag_id, 21);
  EXPECT_EQ(tags_[1].tag_id, 22);
  EXPECT_EQ(vyr::core::wstr(index_.owner), u"editor1");
}

TEST_F(InformixXmlIndexDefs, AFailedTagLeavesNoDefinitionNorTagBehind) {
  definition_insert("7", "0");
  tag_insert("/book/title", "3", "21", "0");
  // The second tag fails after the first was given id 21, so there is an id to clear again: the
  // checks below want tags_[0].tag_id back at 0. Code -20025 must come out as QO_NO_PERMISSIONS.
  tag_insert("/book/year", "2", nullptr, "-20025");
  // The half-made definition is taken out in the same unit, which then goes back whole.
  expect(kUsing, first_);
  odbc_.binds({"editor1", "books"});
  odbc_.column("(count(*))", SQL_INTEGER, 10, 0, false);
  // A count of 0 means no column uses the definition, and the delete procedure follows.
  odbc_.row({"0"});
  expect("{call VYRSCRIPT:vyr.vyr_xmlidx_del (?, ?)}", first_ + 1);
  odbc_.binds({"editor1", "books"});
  answer({"0"});
  EXPECT_EQ(DB_xmlindex_create(inst_, &index_), QO_NO_PERMISSIONS) << odbc_.faults();
  EXPECT_TRUE(undone()) << odbc_.transactions() << ": nothing of it committed";
  EXPECT_EQ(index_.index_id, 0) << "no id the catalogue took back";
  EXPECT_EQ(tags_[0].tag_id, 0);
  EXPECT_EQ(inst_->common.xerr.dbms_code, 0) << "the tag's failure is the one kept";
}

TEST_F(InformixXmlIndexDefs, ADuplicateDefinitionAnswersThatTheIndexExists) {
  const struct {
    const char* what;
    // Two different codes must give the same return value. The first is -333 moved down by 20000:
    // -20333 + 20000 = -333.
    const char* code;
  } cases[] = {{"the routine's duplicate", "-20333"}, {"the DBMS's duplicate shifted", "-20063"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Without a reset in each round, undone() could be satisfied by the rollback of the round
    // before.
    odbc_.reset();
    definition_insert(nullptr, c.code);
    EXPECT_EQ(DB_xmlindex_create(inst_, &index_), QO_XML_INDEX_EXISTS) << odbc_.faults();
    EXPECT_TRUE(undone()) << odbc_.transactions();
    EXPECT_EQ(index_.index_id, 0);
  }
}

TEST_F(InformixXmlIndexDefs, ATagNameTheCatalogueCannotHoldStopsItBeforeAnything) {
  // The slash and 255 letters make 256 characters, one more than the 255 the tag_name column is
  // described with in tag_rows().
  const std::u16string long_name = u"/" + std::u16string(255, u'a');
  // The long name is put on the second tag, so the check has to go through the whole list before
  // the first statement is sent; a check made tag by tag would already have written the
  // definition.
  vyr::core::wcopy(tags_[1].tag_name, DB_XMLINDEX_TAG_NAME_LEN, long_name.c_str());
  EXPECT_EQ(DB_xmlindex_create(inst_, &index_), QO_XML_TAG_NAME_TOO_LONG);
  EXPECT_EQ(DB_xmlindex_alter(inst_, &index_), QO_XML_TAG_NAME_TOO_LONG);
  EXPECT_EQ(odbc_.statements(), "");
}

TEST_F(InformixXmlIndexDefs, ADefinitionIsReadByItsOwnerAndNameWithItsTags) {
  expect(std::string(kSelect) + " WHERE owner = ? and index_name = ?", first_);
  odbc_.binds({"editor1", "books"});
  definition_row();
  tag_rows({{"21", "/book/title", "3", "0", "", "0"}, {"22", "/book/year", "2", "0", "", "0"}});
  DB_XMLINDEX_INFO out{};
  // A bare name is looked up under editor1. The qualified name further down, ann.none, is split at
  // the dot and bound as owner ann and name none.
  ASSERT_EQ(DB_xmlindex_get_info(inst_, u"books", &out), 0) << odbc_.faults();
  EXPECT_EQ(out.index_id, 7);
  ASSERT_EQ(out.tag_count, 2);
  EXPECT_EQ(vyr::core::wstr(out.tags[1].tag_name), u"/book/year");
  EXPECT_EQ(out.tags[1].data_type, DB_XML_TAG_NUMBER);
  DB_xmlindex_free_tags(&out);

  odbc_.reset();
  expect(std::string(kSelect) + " WHERE owner = ? and index_name = ?", first_);
  odbc_.binds({"ann", "none"});
  // A described column with no row is an empty result: the call reports the missing definition and
  // no tag query is scripted after it.
  odbc_.column("index_id", SQL_INTEGER, 10, 0, false);
  EXPECT_EQ(DB_xmlindex_get_info(inst_, u"ann.none", &out), QO_XML_INDEX_NOEXIST) << odbc_.faults();
}

TEST_F(InformixXmlIndexDefs, TheListHoldsTheSharedDefinitionsWithTheirTags) {
  expect(std::string(kSelect) + " WHERE index_type = 1", first_);
  definition_row();
  tag_rows({{"21", "/book/title", "3", "0", "", "0"}});
  int32_t count = 0;
  DB_XMLINDEX_INFO* list = nullptr;
  ASSERT_EQ(DB_xmlindex_get_list(inst_, &count, &list), 0) << odbc_.faults();
  ASSERT_EQ(count, 1);
  EXPECT_EQ(vyr::core::wstr(list[0].index_name), u"books");
  EXPECT_EQ(list[0].tag_count, 1);
  // The tags hang from the entries, so they are freed before the array that holds the entries.
  for (int32_t i = 0; i < count; ++i) DB_xmlindex_free_tags(&list[i]);
  std::free(list);
}

TEST_F(InformixXmlIndexDefs, AnAlterationKeepsTheIdAndItsWritesGoTogether) {
  expect(std::string(kSelect) + " WHERE owner = ? and index_name = ?", first_);
  odbc_.binds({"editor1", "books"});
  definition_row();
  // The year goes, the title stays with a new description, the isbn comes.
  tag_rows({{"21", "/book/title", "3", "0", "", "0"}, {"22", "/book/year", "2", "0", "", "0"}});
  expect(kUsing, first_);
  odbc_.binds({"editor1", "books"});
  odbc_.column("(count(*))", SQL_INTEGER, 10, 0, false);
  // A column already uses the definition, and the alteration still goes ahead.
  odbc_.row({"1"});
  expect("{call VYRSCRIPT:vyr.vyr_xmlidx_upd (?, ?, ?)}", first_ + 1);
  odbc_.binds({"7", "books", "book tags"});
  answer({"0"});
  expect("{call VYRSCRIPT:vyr.vyr_xmlidxtag_del (?, ?)}", first_ + 1);
  // The caller's new list carries no ids. 22 is known from the tags read back above, where
  // /book/year is the one the new list lacks.
  odbc_.binds({"7", "22"});
  answer({"0"});
  expect("{call VYRSCRIPT:vyr.vyr_xmlidxtag_upd (?, ?, ?, ?, ?)}", first_ + 1);
  odbc_.binds({"7", "/book/title", "0", "the title", "0"});
  answer({"0"});
  expect("{call VYRSCRIPT:vyr.vyr_xmlidxtag_ins (?, ?, ?, ?, ?, ?)}", first_ + 1);
  odbc_.binds({"7", "/book/isbn", "3", "0", "", "0"});
  // The last write is the one that fails, so the update, the delete and the rewrite before it have
  // all succeeded and the rollback has something to undo.
  answer({nullptr, "-20025"});
  tags_ = {tag(u"/book/title", DB_XML_TAG_STRING), tag(u"/book/isbn", DB_XML_TAG_STRING)};
  vyr::core::wcopy(tags_[0].description, DB_XMLINDEX_DESCRIPTION_LEN, u"the title");
  // Assigning to tags_ may have moved its storage, so the pointer is taken again; the count stays
  // 2.
  index_.tags = tags_.data();
  EXPECT_EQ(DB_xmlindex_alter(inst_, &index_), QO_NO_PERMISSIONS) << odbc_.faults();
  EXPECT_TRUE(undone()) << odbc_.transactions() << ": the removed and rewritten tags go back with the failure";
}

TEST_F(InformixXmlIndexDefs, TheRedoRemovesTheValuesOfTagsThatLeftTheDefinition) {
  DB_XMLCOLUMN_INFO column{};
  column.column_id = 5;
  column.index_id = 7;
  // The index table is named from this table's qualifier and the column id: gis:ann.books with
  // column 5 gives gis:ann.vyr_xml_idx5.
  vyr::core::wcopy(column.table_name, DB_XMLCOLUMN_TABLE_LEN, u"gis:ann.books");
  const struct {
    const char* what;
    // A negative number is this test's mark for an execution that answers "no data". Having
    // nothing to delete must return 0 just as three deleted rows do.
    int rows;
  } cases[] = {{"values removed", 3}, {"none left", -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    odbc_.reset();
    expect(std::string(kSelect) + " WHERE index_id = ?", first_);
    odbc_.binds({"7"});
    definition_row();
    tag_rows({});
    // The tags to keep are chosen by the subselect on the catalogue, so the empty tag list
    // scripted above does not alter the statement. The delete runs on first_, not on the
    // connection the catalogue procedures use.
    expect("DELETE FROM gis:ann.vyr_xml_idx5 WHERE tag_id NOT IN ( SELECT tag_id FROM "
           "VYRSCRIPT:vyr.vyr_xml_index_tags WHERE index_id= ?)",
           first_);
    odbc_.binds({"7"});
    if (c.rows < 0) odbc_.no_data();
    else odbc_.row_count(c.rows);
    EXPECT_EQ(DB_xml_redo_alter_index(inst_, &column, nullptr), 0) << odbc_.faults();
  }
}

}  // namespace ifx_xml_index_defs_test
