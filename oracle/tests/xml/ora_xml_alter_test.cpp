// An XML index changed in place over the scripted client: the definition keeps its id,
// a kept tag is rewritten and comes back with tag id 0, a changed one loses its rows
// and definition in the caller's transaction and is defined again; removing every tag
// empties the index table; the redo removes rows of tags no longer in the index.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ora_xml_fixture.h"
#include "vyr/backend/xml.h"
#include "vyr/core/wstring.h"
#include "vyr/column_def.h"
#include "vyr/column_reginfo.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace vyr::ora {
namespace {

using namespace testing;

// Builds one tag from a zeroed struct, so the alias stays empty and is_excluded stays 0; the
// expected binds rely on both. Stored tags are given their real id, requested ones 0, so a nonzero
// id afterwards can only have come from the call.
DB_XMLINDEX_TAG alter_tag(const char16_t* name, int type, int id, const char16_t* description = u"") {
  DB_XMLINDEX_TAG t{};
  vyr::core::wcopy(t.tag_name, DB_XMLINDEX_TAG_NAME_LEN, name);
  vyr::core::wcopy(t.description, DB_XMLINDEX_DESCRIPTION_LEN, description);
  t.data_type = type;
  t.tag_id = id;
  return t;
}

// Carries neither a tag id nor a data type, so only the alias, description and exclusion of a
// named tag can change this way; a new data type has to go through the delete and insert blocks.
std::string tags_update_block() {
  return std::string("DECLARE indexIdVal   VYR.xml_util.xml_index_tags_index_id_t; index_tag   "
                     "VYR.xml_util.xml_index_tags_record_t; BEGIN /* Wendal plsql */ indexIdVal              := "
                     ":index_id; index_tag.tag_name      := :tag_name; index_tag.tag_alias         := :alias; "
                     "index_tag.description   := :description; index_tag.is_excluded   := :is_excluded; "
                     "VYR.xml_util.xml_index_tags_def_update(indexIdVal, index_tag);") + kBlockEnd;
}
// Takes the tag ids as one bound array, so any number of definitions go in a single call.
std::string tags_delete_block() {
  return std::string("DECLARE indexIdVal   VYR.xml_util.xml_index_tags_index_id_t; index_tag   "
                     "VYR.xml_util.xml_index_tags_record_t; BEGIN /* Wendal plsql */ "
                     "VYR.xml_util.xml_index_tags_def_delete(:index_id, :tag_list);") + kBlockEnd;
}
// Unlike the update block it sends tag_id and data_type, so the new id must be drawn from the
// sequence before this block runs.
std::string tags_insert_block() {
  return std::string("DECLARE indexIdVal   VYR.xml_util.xml_index_tags_index_id_t; index_tag   "
                     "VYR.xml_util.xml_index_tags_record_t; BEGIN /* Wendal plsql */ indexIdVal              := "
                     ":index_id; index_tag.tag_id        := :tag_id; index_tag.tag_name      := :tag_name; "
                     "index_tag.data_type     := :data_type; index_tag.tag_alias         := :alias; "
                     "index_tag.description   := :description; index_tag.is_excluded   := :is_excluded; "
                     "VYR.xml_util.xml_index_tags_def_insert(indexIdVal, index_tag);") + kBlockEnd;
}
// FORALL runs the DELETE once for each element of the bound id array, from :start to :end counted
// from 1. The handler raises the error again so that the client still sees it, and the block holds
// no COMMIT.
const char* kRowsDelete =
    "DECLARE BEGIN /* Wendal plsql */ FORALL indx IN:start .. :end DELETE FROM vyr_xml_idx5 WHERE tag_id = "
    ":tagid(indx); EXCEPTION WHEN OTHERS THEN RAISE; END; ";

class OraXmlAlterTest : public OraXmlTest {
 protected:
  // The column id 5 and the index id 41 differ on purpose: 5 names the index table vyr_xml_idx5,
  // while 41 is what the catalogue calls bind, so mixing them up breaks the expected statements.
  void SetUp() override {
    OraXmlTest::SetUp();
    column = DB_XMLCOLUMN_INFO{};
    column.column_id = 5;
    column.index_id = 41;
    column.xflags = DB_XML_DOC_TABLE;
    old_tags = {alter_tag(u"/doc/title", 1, 7), alter_tag(u"/doc/year", 2, 17)};
    before = DB_XMLINDEX_INFO{};
    before.index_id = 41;
    before.index_type = DB_XML_INDEX_OWN;
    vyr::core::wcopy(before.index_name, DB_XMLINDEX_NAME_LEN, u"BODYIX");
    before.tag_count = 2;
    before.tags = old_tags.data();
  }
  // Describes the wanted state as a copy of the stored one with other tags. The result borrows the
  // caller's vector, which must outlive it and not grow; ids written by the call are read back
  // through that vector.
  DB_XMLINDEX_INFO now_with(std::vector<DB_XMLINDEX_TAG>& tags) {
    DB_XMLINDEX_INFO n = before;
    // Cleared so that finding 41 here afterwards proves the call filled it in.
    n.index_id = 0;
    n.tag_count = int32_t(tags.size());
    n.tags = tags.empty() ? nullptr : tags.data();
    return n;
  }
  DB_XMLCOLUMN_INFO column;
  // Owns the array that before.tags points at, so it must not be resized once SetUp has run.
  std::vector<DB_XMLINDEX_TAG> old_tags;
  DB_XMLINDEX_INFO before;
};

// The year tag is asked for as /DOC/YEAR while /doc/year is stored: names match regardless of
// case, and the new spelling is what gets sent. The title tag is unchanged and no statement is
// expected for it.
TEST_F(OraXmlAlterTest, DescriptionOnlyRewritesTheTag) {
  std::vector<DB_XMLINDEX_TAG> tags = {alter_tag(u"/doc/title", 1, 0), alter_tag(u"/DOC/YEAR", 2, 0, u"the year")};
  DB_XMLINDEX_INFO now = now_with(tags);
  in_use("SCOTT", "BODYIX", "1");
  script.expect(tags_update_block().c_str());
  script.binds({join({num(":index_id", 41), str(":tag_name", "/DOC/YEAR"), ":alias 3/4=<null>",
                      str(":description", "the year"), num(":is_excluded", 0), kResult})});
  // Starts at a value the call would not return, so the 0 below shows that it was written.
  int32_t reindex = 9;
  EXPECT_EQ(DB_xml_alter_index(&inst, &column, &now, &before, 0, &reindex, nullptr), 0);
  EXPECT_EQ(reindex, 0);
  EXPECT_EQ(now.index_id, 41);
  EXPECT_EQ(tags[0].tag_id, 0);
  EXPECT_EQ(tags[1].tag_id, 0);
  next();
}

// A data type change: the old tag's rows (in the caller's transaction, no commit of its
// own) and definition go, the tag is defined again with a new id.
TEST_F(OraXmlAlterTest, DataTypeChangeReplacesTheTag) {
  std::vector<DB_XMLINDEX_TAG> tags = {alter_tag(u"/doc/title", 1, 0), alter_tag(u"/doc/year", 3, 0)};
  DB_XMLINDEX_INFO now = now_with(tags);
  in_use("SCOTT", "BODYIX", "1");
  script.expect(kRowsDelete);
  // One id gives the bounds 1 and 1; two ids, as in the refusals below, give 1 and 2.
  script.binds({":start 3/4=1; :end 3/4=1; :tagid 3/4=[17]"});
  script.expect(tags_delete_block().c_str());
  script.binds({join({num(":index_id", 41), ":tag_list 3/4=[17]", kResult})});
  nextval("XML_TAG_ID_GENERATOR", "27");
  script.expect(tags_insert_block().c_str());
  script.binds({join({num(":index_id", 41), num(":tag_id", 27), str(":tag_name", "/doc/year"), num(":data_type", 3),
                      ":alias 3/4=<null>", ":description 5/2=<null>", num(":is_excluded", 0), kResult})});
  int32_t reindex = 0;
  EXPECT_EQ(DB_xml_alter_index(&inst, &column, &now, &before, 0, &reindex, nullptr), 0);
  // The year rows are gone and the new tag 27 has none yet, so the caller is told to index the
  // documents again.
  EXPECT_EQ(reindex, 1);
  EXPECT_EQ(tags[0].tag_id, 0);
  EXPECT_EQ(tags[1].tag_id, 27);
  EXPECT_EQ(script.counts().commits, 0);
  next();
}

// Every tag leaving and none coming: the rows go by one DELETE of the whole table in the
// caller's transaction, not by tag nor by a committing TRUNCATE.
TEST_F(OraXmlAlterTest, EveryTagRemovedEmptiesTheIndexTable) {
  std::vector<DB_XMLINDEX_TAG> tags;
  DB_XMLINDEX_INFO now = now_with(tags);
  in_use("SCOTT", "BODYIX", "1");
  // Here the definitions go before the rows, the reverse of the order used when rows are removed
  // tag by tag.
  script.expect(tags_delete_block().c_str());
  script.binds({join({num(":index_id", 41), ":tag_list 3/4=[7,17]", kResult})});
  script.expect("DELETE FROM vyr_xml_idx5");
  int32_t reindex = 0;
  EXPECT_EQ(DB_xml_alter_index(&inst, &column, &now, &before, 0, &reindex, nullptr), 0);
  EXPECT_EQ(reindex, 1);
  next();
}

// The refusals: another owner, a definition two columns use, a change of kind; the
// failure of a step is the package's code.
TEST_F(OraXmlAlterTest, Refusals) {
  // The title changes type from 1 to 2 and the year is missing, so both stored ids, 7 and 17, have
  // to go once the checks pass.
  std::vector<DB_XMLINDEX_TAG> tags = {alter_tag(u"/doc/title", 2, 0)};
  DB_XMLINDEX_INFO now = now_with(tags);
  int32_t reindex = 0;
  vyr::core::wcopy(now.owner, DB_XMLINDEX_NAME_LEN, u"MAPS");
  // Nothing is scripted for this refusal or the next: the owner and the kind are checked before
  // the use count is read.
  EXPECT_EQ(DB_xml_alter_index(&inst, &column, &now, &before, 0, &reindex, nullptr), QO_NOT_XML_INDEX_OWNER);
  now.owner[0] = 0;
  now.index_type = DB_XML_INDEX_SHARED;
  EXPECT_EQ(DB_xml_alter_index(&inst, &column, &now, &before, 0, &reindex, nullptr), QO_XML_INDEX_TYPE_CHANGE);
  now.index_type = DB_XML_INDEX_OWN;
  // A use count of 2 stops the call before any row or definition is touched; a count of 1 lets it
  // go on.
  in_use("SCOTT", "BODYIX", "2");
  EXPECT_EQ(DB_xml_alter_index(&inst, &column, &now, &before, 0, &reindex, nullptr), QO_XML_INDEX_SHARED);
  next();

  in_use("SCOTT", "BODYIX", "1");
  script.expect(kRowsDelete);
  script.binds({":start 3/4=1; :end 3/4=2; :tagid 3/4=[7,17]"});
  script.expect(tags_delete_block().c_str());
  script.binds({join({num(":index_id", 41), ":tag_list 3/4=[7,17]", kResult})});
  // The block itself runs, and the failure arrives in its output bind: -20336 becomes the
  // shared-index error. The row DELETE has already run by then, so a failed call can leave changes
  // in the caller's transaction.
  script.output(":SQL_CODE", "-20336");
  EXPECT_EQ(DB_xml_alter_index(&inst, &column, &now, &before, 0, &reindex, nullptr), QO_XML_INDEX_SHARED);
  EXPECT_EQ(reindex, 0);
  next();
}

// The rows to keep are read from the catalogue by index id instead of from a list of removed tags,
// so repeating the redo deletes nothing further.
TEST_F(OraXmlAlterTest, RedoRemovesRowsOfLeftTags) {
  const char* sql =
      "DELETE FROM vyr_xml_idx5 WHERE tag_id NOT IN ( SELECT tag_id FROM VYR.vyr_xml_index_tags WHERE "
      "index_id=:indexid)";
  script.expect(sql);
  script.binds({num(":indexid", 41)});
  EXPECT_EQ(DB_xml_redo_alter_index(&inst, &column, nullptr), 0);
  EXPECT_EQ(script.counts().commits, 0);
  next();
  script.expect(sql);
  script.binds({num(":indexid", 41)});
  // A missing index table has no rows left to remove, so the redo counts as done.
  script.fail(942, "ORA-00942: table or view does not exist");
  EXPECT_EQ(DB_xml_redo_alter_index(&inst, &column, nullptr), 0);
  next();
  script.expect(sql);
  script.binds({num(":indexid", 41)});
  // A busy table may still hold the rows, so this error is returned and not swallowed.
  script.fail(54, "ORA-00054: resource busy");
  EXPECT_EQ(DB_xml_redo_alter_index(&inst, &column, nullptr), QO_DB_IO_ERROR);
  next();
}

// Hands the caller an allocated array, given back through release_native. BODY is the third column
// but the second XML one, and the index name expected below ends in 1: places count from 0 and the
// integer column is skipped.
int32_t native_columns(void*, const VYRWCHAR* table, DB_COLUMN_REGINFO** out, int16_t* count) {
  const struct {
    const char16_t* name;
    int32_t type;
  } cols[] = {{u"ID", DB_CT_INTEGER}, {u"NOTES", DB_CT_XML}, {u"BODY", DB_CT_XML}};
  auto* r = static_cast<DB_COLUMN_REGINFO*>(std::calloc(3, sizeof(DB_COLUMN_REGINFO)));
  for (int i = 0; i < 3; ++i) {
    vyr::core::wcopy(r[i].table_name, DB_REGINFO_TABLE_LEN, table);
    vyr::core::wcopy(r[i].column_name, DB_COLREG_COLUMN_LEN, cols[i].name);
    r[i].vyr_type = cols[i].type;
    r[i].object_flags = DB_COLREG_NULLABLE;
  }
  *out = r;
  *count = 3;
  return 0;
}
// Must stay the counterpart of the calloc in native_columns.
void release_native(int16_t, DB_COLUMN_REGINFO* r) { std::free(r); }

// A native column keeps the DBMS's XML index in line: one is made, named after the
// registration and the column's place among the table's XML columns, when the table
// has none; an existing one is left alone.
TEST_F(OraXmlAlterTest, NativeColumnGetsTheDbmsXmlIndex) {
  inst.common.hooks.column_defs_hook = native_columns;
  inst.common.hooks.column_defs_release = release_native;
  DB_REGINFO reg{};
  reg.registration_id = 7;
  reg.object_flags = DB_REG_NATIVE_XML;
  vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"SCOTT");
  vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"DOCS");
  column.xflags = DB_XML_NATIVE;
  // A native column has no catalogue id, so it is identified by its name and the registration.
  column.column_id = 0;
  vyr::core::wcopy(column.column_name, DB_XMLCOLUMN_NAME_LEN, u"BODY");
  // The stored definition has two tags and this one none, yet no tag statement is expected: a
  // native column skips the tag comparison.
  std::vector<DB_XMLINDEX_TAG> tags;
  DB_XMLINDEX_INFO now = now_with(tags);
  const char* list =
      "SELECT INDEX_NAME FROM USER_XML_INDEXES WHERE TABLE_NAME = UPPER(:table_name) AND TABLE_OWNER = UPPER(:owner)";
  // The first pass finds no index and expects the CREATE; the second finds one and expects nothing
  // after the query.
  for (bool present : {false, true}) {
    script.expect(list);
    script.binds({join({wide(":table_name", "DOCS"), wide(":owner", "SCOTT")})});
    script.column("INDEX_NAME", SQLT_CHR, 128);
    if (present) script.row({"B_XML_IDX1_7_1"});
    else script.expect("CREATE INDEX b_xml_idx1_7_1 ON SCOTT.DOCS (BODY) INDEXTYPE IS XDB.XMLINDEX ");
    int32_t reindex = 5;
    EXPECT_EQ(DB_xml_alter_index(&inst, &column, &now, &before, 0, &reindex, &reg), 0);
    // No tag rows need rebuilding in either pass, so the 5 set above must come back as 0.
    EXPECT_EQ(reindex, 0);
    next();
  }
}

}  // namespace
}  // namespace vyr::ora
