// XML index definitions on DB2: the storage kind a keyword names; definitions created
// with their tags through the engine's procedures on the autonomous connection (each
// generated id written back, a duplicate refused, an over-long tag name refused before
// anything is sent), read back and listed, deleted by their owner only while no column
// uses them; a column's tags removed with their index values, 180 ids a call; an
// interrupted index change completed.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "vyr/backend/xml.h"
#include "vyr/backend_api.h"
#include "vyr/core/env.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "xml/db2_xml_index_defs.h"
#include "xml/db2_xml_procs.h"

namespace {

using db2test::scripted_db2;

constexpr const char* kKeywordRead =
    "SELECT keyword, parameter_name, config_string FROM GISDB.VYR.DBTUNE WHERE keyword = ? OR keyword = ? ORDER BY "
    "parameter_name";
constexpr const char* kIndexInsert = "call VYR.vyr_xmlidx_ins (?, ?, ?, ?, ?, ?, ?) ";
// Markers 1 to 6 are inputs (index id, name, data type, alias, description, exclusion); 7 returns
// the tag id, 8 the code and 9 the message, the layout that run() scripts.
constexpr const char* kTagInsert = "call VYR.vyr_xmlidxtag_ins (?, ?, ?, ?, ?, ?, ?, ?, ? )";
constexpr const char* kIndexDelete = "call VYR.vyr_xmlidx_del (?, ?,?,?)";
// The second marker takes one string of comma-separated tag ids, such as 1,2,3, not a marker for
// each id.
constexpr const char* kTagDelete = "call VYR.vyr_xmlidxtag_del (?,?,?,?)";
constexpr const char* kInUse =
    "SELECT COUNT(*) FROM GISDB.VYR.VYR_XML_COLUMNS WHERE index_id = (SELECT index_id FROM GISDB.VYR.VYR_XML_INDEXES "
    "WHERE owner = ? AND index_name = ?)";
constexpr const char* kSelect = "SELECT index_id, owner, index_name,index_type, description FROM GISDB.VYR.VYR_XML_INDEXES";
constexpr const char* kTags =
    "SELECT tag_id, tag_name, data_type, tag_alias, description, is_excluded FROM GISDB.VYR.VYR_XML_INDEX_TAGS WHERE "
    "index_id = ? ORDER BY tag_id";

// info.tags points into this object's own vector, so an Index must not be copied, and tags must
// not grow after construction: either would leave the pointer on other storage.
struct Index {
  DB_XMLINDEX_INFO info{};
  std::vector<DB_XMLINDEX_TAG> tags;
  Index(const char16_t* name, int32_t type, const std::vector<std::pair<std::u16string, int32_t>>& paths) {
    info.index_type = type;
    vyr::core::wcopy(info.index_name, DB_XMLINDEX_NAME_LEN, name);
    vyr::core::wcopy(info.description, DB_XMLINDEX_DESCRIPTION_LEN, u"books");
    for (const auto& [path, type_of] : paths) {
      // Zeroed, so alias, exclusion and id are 0 and the description is empty; the tests expect
      // these as bound values, and the 0 id shows whether an id was written back.
      DB_XMLINDEX_TAG t{};
      vyr::core::wcopy(t.tag_name, DB_XMLINDEX_TAG_NAME_LEN, path.c_str());
      t.data_type = type_of;
      tags.push_back(t);
    }
    info.tag_count = int32_t(tags.size());
    info.tags = tags.data();
  }
};

class Db2XmlIndexDefs : public db2test::Db2OpenTest {
 protected:
  void SetUp() override { open_as("GIS", u"gis"); }
  static vyr::odbc::ScriptedOdbc& o() { return scripted_db2(); }
  // A procedure's execution: its inputs, `outputs` more output markers and the code and
  // message, answering `values` in those outputs and then `code`.
  void run(std::vector<std::string> inputs, const std::vector<const char*>& values, const char* code) {
    // Taken before the output markers are appended. With four inputs and one value, first is 5:
    // output 5 is the value, 6 the code and 7 the message, the seven markers of kIndexInsert.
    const int first = int(inputs.size()) + 1;
    for (size_t i = 0; i < values.size() + 2; ++i) inputs.push_back("<out>");
    o().binds(inputs);
    for (size_t i = 0; i < values.size(); ++i) o().output(first + int(i), values[i]);
    o().output(first + int(values.size()), code);
    o().output(first + int(values.size()) + 1, code[0] == '0' ? "" : "refused by the procedure");
  }
  void expect_in_use(const char* owner, const char* name, const char* count) {
    o().expect(kInUse);
    o().binds({owner, name});
    o().column("1", SQL_INTEGER, 10, 0, false);
    o().row({count});
  }
  // mark is the length of the transaction log before the call under test, so what is left is what
  // that call ended.
  std::string ended(size_t mark) { return o().transactions().substr(mark); }
  // Only the autonomous connection's work was ended, and never by a rollback.
  void committed_only(size_t mark) {
    const std::string e = ended(mark);
    EXPECT_NE(e.find("commit " + std::to_string(autonomous_) + ";"), std::string::npos) << e;
    EXPECT_EQ(e.find("rollback"), std::string::npos) << e;
    // The leading space and the semicolon match the whole connection number: looking for 1 does
    // not hit 11.
    EXPECT_EQ(e.find(" " + std::to_string(primary_) + ";"), std::string::npos) << e;
  }
  // The autonomous connection rolled back first.
  void rolled_back_first(size_t mark) {
    // rfind from position 0 can match at the start only, so other endings may follow the rollback
    // but none may come before it.
    EXPECT_EQ(ended(mark).rfind("rollback " + std::to_string(autonomous_) + ";", 0), 0u) << ended(mark);
  }
  static void definition_columns() {
    o().column("INDEX_ID", SQL_INTEGER, 10, 0, false);
    o().column("OWNER", SQL_VARCHAR, 32, 0, false);
    o().column("INDEX_NAME", SQL_VARCHAR, 32, 0, false);
    o().column("INDEX_TYPE", SQL_INTEGER, 10, 0, false);
    o().column("DESCRIPTION", SQL_VARCHAR, 64, 0, true);
  }
  static void tag_columns(const char* id) {
    o().expect(kTags);
    o().binds({id});
    o().column("TAG_ID", SQL_INTEGER, 10, 0, false);
    o().column("TAG_NAME", SQL_VARCHAR, 896, 0, false);
    o().column("DATA_TYPE", SQL_INTEGER, 10, 0, false);
    o().column("TAG_ALIAS", SQL_INTEGER, 10, 0, true);
    o().column("DESCRIPTION", SQL_VARCHAR, 64, 0, true);
    o().column("IS_EXCLUDED", SQL_INTEGER, 10, 0, false);
  }
};

TEST_F(Db2XmlIndexDefs, TheStorageKindIsWhatTheKeywordNames) {
  // The bit already set has to survive: the call adds to the flags and does not replace them.
  int32_t flags = 0x2;
  ASSERT_EQ(DB_xml_get_default_storage_type(inst_, u"", &flags), 0);
  EXPECT_EQ(flags, 0x2 | DB_XML_NATIVE) << "no keyword: DB2's own XML type";
  EXPECT_EQ(o().statements(), std::string(db2test::kFunctionPath) + "\n" + db2test::kFunctionPath + "\n" +
                                  db2test::kTransformGroup + "\n" + db2test::kCurrentUser + "\n" +
                                  db2test::kLayersProbe + "\n")
      << "nothing read for an empty keyword";
  // Storage names are compared without regard to case. A name that is neither of the two adds no
  // flag, while a keyword without the parameter counts as no keyword and gives native storage.
  struct Case {
    const char* keyword;
    const char* storage;  // null: the keyword leaves the parameter unset
    int32_t added;
  } cases[] = {{"KW_ENGINE", "vyr_xml", DB_XML_DOC_TABLE},
               {"KW_NATIVE", "DB_Xml", DB_XML_NATIVE},
               {"KW_OTHER", "OTHER", 0},
               {"KW_UNSET", nullptr, DB_XML_NATIVE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keyword);
    o().expect(kKeywordRead);
    o().binds({c.keyword, "DEFAULTS"});
    o().column("KEYWORD", SQL_VARCHAR, 32, 0, false);
    o().column("PARAMETER_NAME", SQL_VARCHAR, 32, 0, false);
    o().column("CONFIG_STRING", SQL_VARCHAR, 2048, 0, true);
    // A row of another parameter comes first, so the call has to pick its own by name, not take
    // the first row.
    o().row({c.keyword, "B_STORAGE", "IN GISSPACE"});
    if (c.storage) o().row({c.keyword, "XML_COLUMN_STORAGE", c.storage});
    int32_t f = 0;
    const std::u16string kw = vyr::core::widen(c.keyword);
    EXPECT_EQ(DB_xml_get_default_storage_type(inst_, kw.c_str(), &f), 0);
    EXPECT_EQ(f, c.added);
  }
  EXPECT_EQ(DB_xml_get_default_storage_type(inst_, u"", nullptr), QO_INVALID_POINTER);
}

TEST_F(Db2XmlIndexDefs, ADefinitionIsStoredWithItsTagsAndTheirIds) {
  // 896 characters is the longest tag name taken; the next test refuses 897.
  Index books(u"books", DB_XML_INDEX_SHARED, {{u"/book/title", 1}, {u"/book/price", 2}, {std::u16string(896, u'a'), 3}});
  o().expect(kIndexInsert);
  o().on_connection(autonomous_);
  // The id 7 answered here is the first input of each tag call, so the definition has to go in
  // before its tags.
  run({"GIS", "BOOKS", "1", "books"}, {"7"}, "0");
  o().expect(kTagInsert);
  o().on_connection(autonomous_);
  run({"7", "/book/title", "1", "0", "", "0"}, {"11"}, "0");
  // One prepared statement serves all the tags: it is expected once and then executed again with
  // new values.
  o().next_execution();
  run({"7", "/book/price", "2", "0", "", "0"}, {"12"}, "0");
  o().next_execution();
  run({"7", std::string(896, 'a'), "3", "0", "", "0"}, {"13"}, "0");
  const size_t mark = o().transactions().size();
  ASSERT_EQ(DB_xmlindex_create(inst_, &books.info), 0);
  EXPECT_EQ(vyr::core::narrow(books.info.owner), "GIS") << "the owner is the connected user";
  EXPECT_EQ(books.info.index_id, 7);
  EXPECT_EQ(books.tags[0].tag_id, 11);
  EXPECT_EQ(books.tags[1].tag_id, 12);
  EXPECT_EQ(books.tags[2].tag_id, 13);
  committed_only(mark);
}

TEST_F(Db2XmlIndexDefs, ADefinitionThatCannotBeStoredLeavesNothingBehind) {
  // A third tag name of 897 characters: one log line, nothing sent.
  const std::string path = vyr::core::temp_path() + "/db2_xmlidx_" + std::to_string(::getpid()) + ".log";
  ::unlink(path.c_str());
  VYR_ERRLOG* log = nullptr;
  ASSERT_EQ(MUB_errlog_open_path(path.c_str(), "a+", &log), 0);
  // The log is put back before the temporary one is closed, so that the instance does not keep a
  // closed log; the file is read after the close, when its lines have been written out.
  VYR_ERRLOG* const kept = inst_->common.log;
  inst_->common.log = log;
  // The bad name comes third, behind two good ones: all names are checked before the first call,
  // or the definition and two tags would already be stored.
  Index wide(u"wide", DB_XML_INDEX_SHARED, {{u"/a", 1}, {u"/b", 1}, {std::u16string(897, u'c'), 1}});
  const std::string before = o().statements();
  EXPECT_EQ(DB_xmlindex_create(inst_, &wide.info), QO_XML_TAG_NAME_TOO_LONG);
  EXPECT_EQ(o().statements(), before);
  inst_->common.log = kept;
  MUB_errlog_close(log);
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  ::unlink(path.c_str());
  const std::string line = "Error (-467) - Invalid tag name: << " + std::string(897, 'c') + " >>";
  EXPECT_NE(text.str().find(line), std::string::npos) << text.str();
  EXPECT_EQ(text.str().find("<< /a >>"), std::string::npos);

  // A second definition of the owner's name: the procedure's duplicate key.
  Index books(u"books", DB_XML_INDEX_SHARED, {{u"/book/title", 1}});
  o().expect(kIndexInsert);
  // The insert returns no id, so no tag call follows and nothing needs deleting; the rollback ends
  // the work of the refused call.
  run({"GIS", "BOOKS", "1", "books"}, {"<null>"}, "-803");
  size_t mark = o().transactions().size();
  EXPECT_EQ(DB_xmlindex_create(inst_, &books.info), QO_XML_INDEX_EXISTS);
  rolled_back_first(mark);
  EXPECT_EQ(inst_->common.xerr.dbms_code, -803);

  // A tag the procedure refuses: the half-made definition is deleted again, and the
  // tag's failure is what the caller reads.
  o().expect(kIndexInsert);
  run({"GIS", "BOOKS", "1", "books"}, {"8"}, "0");
  o().expect(kTagInsert);
  // The engine's own codes come back less 20000: -20066 is engine error -66, which the caller gets
  // as QO_DB_IO_ERROR while the error text keeps the -66.
  run({"8", "/book/title", "1", "0", "", "0"}, {"<null>"}, "-20066");
  // The clean-up goes by the ordinary delete, in-use test included. Its calls succeed and must not
  // overwrite the error the tag left.
  expect_in_use("GIS", "BOOKS", "0");
  o().expect(kIndexDelete);
  o().on_connection(autonomous_);
  run({"GIS", "BOOKS"}, {}, "0");
  mark = o().transactions().size();
  EXPECT_EQ(DB_xmlindex_create(inst_, &books.info), QO_DB_IO_ERROR);
  EXPECT_NE(ended(mark).find("rollback " + std::to_string(autonomous_)), std::string::npos);
  EXPECT_EQ(vyr::core::narrow(inst_->common.xerr.text), "Wendal error -66 returned from vyr_xmlidxtag_ins")
      << "the tag's failure survives the clean-up";
}

TEST_F(Db2XmlIndexDefs, ADefinitionIsReadWithItsTagsAndListed) {
  auto definition_row = [](const char* id, const char* owner, const char* name) {
    definition_columns();
    o().row({id, owner, name, "1", nullptr});
  };
  auto tag_rows = [](const char* id, int count) {
    tag_columns(id);
    for (int i = 1; i <= count; ++i) {
      const std::string tag_id = std::to_string(i), name = "/t" + tag_id;
      o().row({tag_id.c_str(), name.c_str(), "2", nullptr, nullptr, "0"});
    }
  };
  // Another owner's, named with it; 250 tags in their order.
  o().expect((std::string(kSelect) + " WHERE owner = ? and index_name = ?").c_str());
  o().binds({"EDITOR1", "BOOKS"});
  definition_row("7", "EDITOR1", "BOOKS");
  tag_rows("7", 250);
  DB_XMLINDEX_INFO got{};
  // A name with an owner is split at the point and upper-cased; without one, as with maps below,
  // the connected user GIS is the owner.
  ASSERT_EQ(DB_xmlindex_get_info(inst_, u"editor1.books", &got), 0);
  EXPECT_EQ(got.index_id, 7);
  ASSERT_EQ(got.tag_count, 250);
  EXPECT_EQ(vyr::core::narrow(got.tags[249].tag_name), "/t250");
  EXPECT_EQ(got.tags[0].tag_alias, 0) << "a NULL alias";
  EXPECT_EQ(vyr::core::narrow(got.description), "");
  // The read allocated the tags for the caller, who gives them back with this call.
  DB_xmlindex_free_tags(&got);

  // None of that name: -334.
  o().expect((std::string(kSelect) + " WHERE owner = ? and index_name = ?").c_str());
  o().binds({"GIS", "MAPS"});
  definition_columns();
  DB_XMLINDEX_INFO none{};
  EXPECT_EQ(DB_xmlindex_get_info(inst_, u"maps", &none), QO_XML_INDEX_NOEXIST);

  // The list of shared definitions, empty: a null array.
  o().expect((std::string(kSelect) + " WHERE index_type = 1").c_str());
  definition_columns();
  int32_t count = 5;
  // Both outputs start with wrong values, a count of 5 and a pointer that is not null, so the test
  // shows that an empty list sets both. The pointer is not meant to be followed.
  DB_XMLINDEX_INFO* list = reinterpret_cast<DB_XMLINDEX_INFO*>(&count);
  ASSERT_EQ(DB_xmlindex_get_list(inst_, &count, &list), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(list, nullptr);
}

TEST_F(Db2XmlIndexDefs, OnlyTheOwnerDeletesADefinitionNoColumnUses) {
  struct Case {
    const char* name;
    const char* in_use;  // null: no in-use test
    int answer;
  } cases[] = {{"books", "0", 0}, {"books", "1", QO_XML_INDEX_SHARED}, {"editor1.books", nullptr, QO_NOT_XML_INDEX_OWNER}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + (c.in_use ? c.in_use : "-"));
    // Another owner in the name is refused before the in-use test, so nothing is scripted for it.
    if (c.in_use) expect_in_use("GIS", "BOOKS", c.in_use);
    if (c.answer == 0) {
      o().expect(kIndexDelete);
      o().on_connection(autonomous_);
      run({"GIS", "BOOKS"}, {}, "0");
    }
    const std::u16string name = vyr::core::widen(c.name);
    EXPECT_EQ(DB_xmlindex_delete(inst_, name.c_str()), c.answer) << "one using column keeps the definition";
  }
  // An engine code of the procedure is that code.
  expect_in_use("GIS", "BOOKS", "0");
  o().expect(kIndexDelete);
  // -20334 plus 20000 is -334, the code of QO_XML_INDEX_NOEXIST. The in-use count is 0 for a
  // definition that does not exist, just as for an unused one, so it is the delete that notices.
  run({"GIS", "BOOKS"}, {}, "-20334");
  EXPECT_EQ(DB_xmlindex_delete(inst_, u"books"), QO_XML_INDEX_NOEXIST);
}

// The last argument chooses how the values go: false deletes them by tag id, true empties the
// whole values table. The column id names that table, VYR_XML_IDX5, and the index id 7 is the
// first input of the tag calls.
TEST_F(Db2XmlIndexDefs, AColumnsTagsGoWithTheirValuesAHundredAndEightyIdsACall) {
  DB_XMLCOLUMN_INFO column{};
  column.column_id = 5;
  column.index_id = 7;
  // Three tags: their values by their ids, then one call.
  std::vector<DB_XMLINDEX_TAG> tags(400);
  for (size_t i = 0; i < tags.size(); ++i) tags[i].tag_id = int32_t(i + 1);
  // The values go on the primary connection, whose work stays open for the caller, while the tags'
  // removal is committed on the autonomous one. committed_only below checks both.
  o().expect("DELETE FROM GIS.VYR_XML_IDX5 WHERE tag_id IN (?,?,? )");
  o().on_connection(primary_);
  o().binds({"1", "2", "3"});
  // No value found is no failure: a tag may have none, and its definition still has to go.
  o().no_data();
  o().expect(kTagDelete);
  o().on_connection(autonomous_);
  run({"7", "1,2,3"}, {}, "0");
  size_t mark = o().transactions().size();
  ASSERT_EQ(vyr::db2::db_xml_remove_column_tags(inst_, 3, tags.data(), &column, false), 0);
  committed_only(mark);

  // All 400 of them: three calls of 180, 180 and 40 ids, then the values table emptied.
  auto list = [&](int first, int last) {
    std::string s;
    for (int i = first; i <= last; ++i) s += (i == first ? "" : ",") + std::to_string(i);
    return s;
  };
  o().expect(kTagDelete);
  run({"7", list(1, 180)}, {}, "0");
  o().next_execution();
  run({"7", list(181, 360)}, {}, "0");
  o().next_execution();
  run({"7", list(361, 400)}, {}, "0");
  // TRUNCATE with IMMEDIATE cannot be undone in DB2, so it comes after the tag calls: if one of
  // those fails, as below, the values are still there.
  o().expect("TRUNCATE TABLE GIS.VYR_XML_IDX5 IMMEDIATE");
  ASSERT_EQ(vyr::db2::db_xml_remove_column_tags(inst_, 400, tags.data(), &column, true), 0);

  // A batch the procedure refuses stops the calls and rolls back.
  o().expect(kTagDelete);
  run({"7", list(1, 180)}, {}, "-20066");
  mark = o().transactions().size();
  EXPECT_EQ(vyr::db2::db_xml_remove_column_tags(inst_, 400, tags.data(), &column, true), QO_DB_IO_ERROR);
  rolled_back_first(mark);
}

TEST_F(Db2XmlIndexDefs, AColumnsIndexChangesTagByTag) {
  DB_XMLCOLUMN_INFO column{};
  column.column_id = 5;
  column.index_id = 7;
  column.xflags = DB_XML_DOC_TABLE;
  vyr::core::wcopy(column.table_name, DB_XMLCOLUMN_TABLE_LEN, u"GIS.BOOKS");
  vyr::core::wcopy(column.column_name, DB_XMLCOLUMN_NAME_LEN, u"DOC");
  Index old_index(u"BK", DB_XML_INDEX_OWN, {{u"/book/title", 1}});
  old_index.info.index_id = 7;
  old_index.tags[0].tag_id = 11;
  // Only the description of the one tag changes: its row is updated, nothing is removed
  // or inserted, and nothing needs indexing again.
  Index changed(u"BK", DB_XML_INDEX_OWN, {{u"/book/title", 1}});
  vyr::core::wcopy(changed.tags[0].description, DB_XMLINDEX_DESCRIPTION_LEN, u"the title");
  // The count of 1 is the column itself, so the change may go on; for a delete the same count is a
  // refusal.
  expect_in_use("GIS", "BK", "1");
  o().expect("call VYR.vyr_xmlidxtag_upd (?, ?, ?, ?, ?, ?, ? )");
  o().on_connection(autonomous_);
  // The inputs are the index id, name, alias, description and exclusion; the data type is not
  // among them, so this call cannot change it.
  run({"7", "/book/title", "0", "the title", "0"}, {}, "0");
  int32_t reindex = 5;
  ASSERT_EQ(DB_xml_alter_index(inst_, &column, &changed.info, &old_index.info, 0, &reindex, nullptr), 0);
  EXPECT_EQ(reindex, 0);
  EXPECT_EQ(changed.tags[0].tag_id, 0) << "a kept tag keeps its index values";

  // A tag name the catalogue cannot keep: refused before anything is sent.
  Index wide(u"BK", DB_XML_INDEX_OWN, {{std::u16string(897, u'w'), 1}});
  const std::string sent = o().statements();
  EXPECT_EQ(DB_xml_alter_index(inst_, &column, &wide.info, &old_index.info, 0, &reindex, nullptr),
            QO_XML_TAG_NAME_TOO_LONG);
  EXPECT_EQ(o().statements(), sent);
  // An index a second column uses keeps its tags.
  expect_in_use("GIS", "BK", "2");
  // With 2 columns on the index, changing its tags would also change the other column's index, so
  // the call stops after the count.
  EXPECT_EQ(DB_xml_alter_index(inst_, &column, &changed.info, &old_index.info, 0, &reindex, nullptr),
            QO_XML_INDEX_SHARED);
}

// The repair works from the catalogue, not from a tag list of the caller: it reads the definition
// by the column's index id and removes the values whose tag id is no longer stored there.
TEST_F(Db2XmlIndexDefs, AnInterruptedChangeLosesTheValuesOfTagsThatLeft) {
  DB_XMLCOLUMN_INFO column{};
  column.column_id = 5;
  column.index_id = 7;
  // Another user's column: its values table is the table owner's, not the connected user's.
  vyr::core::wcopy(column.table_name, DB_XMLCOLUMN_TABLE_LEN, u"EDITOR1.BOOKS");
  // The cast is needed: a bare nullptr and string literals give the braced list no common element
  // type. 42704 stands for a missing table and 42501 for a missing privilege; of the three cases
  // the last alone is reported.
  for (const char* fails : {static_cast<const char*>(nullptr), "42704", "42501"}) {
    SCOPED_TRACE(fails ? fails : "none");
    o().expect((std::string(kSelect) + " WHERE index_id = ?").c_str());
    o().binds({"7"});
    definition_columns();
    o().row({"7", "GIS", "BOOKS", "2", "books"});
    tag_columns("7");
    o().expect("DELETE FROM EDITOR1.VYR_XML_IDX5 WHERE tag_id NOT IN ( SELECT tag_id FROM GISDB.VYR.VYR_XML_INDEX_TAGS "
               "WHERE index_id= ?)");
    o().binds({"7"});
    if (!fails) o().no_data();
    else o().fail(fails, std::string(fails) == "42704" ? -204 : -551, "refused");
    // No values left to remove, or no values table at all, is a change already complete.
    EXPECT_EQ(DB_xml_redo_alter_index(inst_, &column, nullptr),
              fails && std::string(fails) == "42501" ? QO_NO_PERMISSIONS : 0);
  }
}

}  // namespace
