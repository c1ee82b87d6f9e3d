// XML index definitions and index tables on Oracle over the scripted client: the
// xml_util blocks and their result map, the readers (tags a hundred rows a round trip),
// the owner and in-use checks, the index table's DDL with its clean-up, and the text
// indexes' synchronisation.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ora_xml_fixture.h"
#include "vyr/backend/xml.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "xml/ora_xml_catalog.h"

namespace vyr::ora {
namespace {

using namespace testing;

// The record is filled field by field from the binds, so the binds run index_id, index_name,
// owner, index_type, description and then the two outcome variables.
std::string indexes_insert() {
  return std::string("DECLARE xml_index VYR.xml_util.xml_indexes_record_t; BEGIN /* Wendal plsql */ xml_index.index_id    "
                     ":= :index_id; xml_index.index_name  := :index_name; xml_index.owner       := :owner; "
                     "xml_index.index_type  := :index_type; xml_index.description := :description; "
                     "VYR.xml_util.xml_indexes_def_insert(xml_index);") + kBlockEnd;
}
// The definition's id travels beside the record, not in it, and the block handles one tag, so a
// definition of three tags runs it three times.
std::string tags_insert() {
  return std::string("DECLARE indexIdVal   VYR.xml_util.xml_index_tags_index_id_t; index_tag   "
                     "VYR.xml_util.xml_index_tags_record_t; BEGIN /* Wendal plsql */ indexIdVal              := "
                     ":index_id; index_tag.tag_id        := :tag_id; index_tag.tag_name      := :tag_name; "
                     "index_tag.data_type     := :data_type; index_tag.tag_alias         := :alias; "
                     "index_tag.description   := :description; index_tag.is_excluded   := :is_excluded; "
                     "VYR.xml_util.xml_index_tags_def_insert(indexIdVal, index_tag);") + kBlockEnd;
}
const char* kByName =
    "SELECT index_id, owner, index_name, index_type, description FROM VYR.vyr_xml_indexes WHERE owner = :owner and "
    "index_name = :index_name";
// A scripted row must give its six values in this select order: id, name, type, alias,
// description, exclusion flag.
const char* kTags =
    "SELECT tag_id, tag_name, data_type, tag_alias, description, is_excluded     FROM VYR.vyr_xml_index_tags     "
    "WHERE index_id = :index_id ORDER BY tag_id";

// Starts from a zeroed record, so tag_id and is_excluded stay 0 unless the test sets them; create
// fills in tag_id.
DB_XMLINDEX_TAG tag(const char16_t* name, int type, int alias = 0, const char16_t* description = u"") {
  DB_XMLINDEX_TAG t{};
  vyr::core::wcopy(t.tag_name, DB_XMLINDEX_TAG_NAME_LEN, name);
  vyr::core::wcopy(t.description, DB_XMLINDEX_DESCRIPTION_LEN, description);
  t.data_type = type;
  t.tag_alias = alias;
  return t;
}

class OraXmlIndexTest : public OraXmlTest {
 protected:
  // The definitions' select list as the DBMS describes it (a query without rows too).
  void definitions(const char* sql) {
    // Adds neither binds nor rows. The caller appends them, and a caller that appends no row
    // scripts an empty result.
    script.expect(sql);
    script.column("INDEX_ID", SQLT_NUM, 22);
    script.column("OWNER", SQLT_CHR, 64);
    script.column("INDEX_NAME", SQLT_CHR, 64);
    script.column("INDEX_TYPE", SQLT_NUM, 22);
    script.column("DESCRIPTION", SQLT_CHR, 128);
  }
  // The names are given as they are bound, upper-cased, even where the call under test passes them
  // in lower case.
  void by_name(const char* owner, const char* name) {
    definitions(kByName);
    script.binds({join({wide(":owner", owner), wide(":index_name", name)})});
  }
  // Lists the grants made on a table. Without a row after it, no GRANT statement is to follow.
  void grants_of(const char* table) {
    script.expect("SELECT DISTINCT grantee,privilege,grantable FROM user_tab_privs_made WHERE table_name = :table_name "
                  "ORDER BY grantee");
    script.binds({wide(":table_name", table)});
    script.column("GRANTEE", SQLT_CHR, 128);
    script.column("PRIVILEGE", SQLT_CHR, 80);
    script.column("GRANTABLE", SQLT_CHR, 6);
  }
  // The table belongs to SCOTT, the fixture's current user, and the column id becomes the number
  // in the object names: id 5 gives vyr_xml_idx5, vyr_xml_doc5 and xmlix5_tx.
  DB_XMLCOLUMN_INFO column(int id, int index_id, const char16_t* keyword = u"XMLK") {
    DB_XMLCOLUMN_INFO c{};
    c.column_id = id;
    c.index_id = index_id;
    vyr::core::wcopy(c.table_name, DB_XMLCOLUMN_TABLE_LEN, u"SCOTT.DOCS");
    vyr::core::wcopy(c.column_name, DB_XMLCOLUMN_NAME_LEN, u"BODY");
    vyr::core::wcopy(c.config_keyword, DB_XMLCOLUMN_KEYWORD_LEN, keyword);
    c.xflags = DB_XML_DOC_TABLE | DB_XML_DOC_TEXT;
    return c;
  }
};

// A new definition: its id and each tag's from the admin schema's sequences, the name
// upper-cased, an empty description and a zero alias bound as NULL, and the tag ids
// handed back in the caller's order.
TEST_F(OraXmlIndexTest, CreateDrawsIdsAndBindsEveryValue) {
  // The three tags cover the nullable binds both ways: only the second has an alias and a
  // description, and only the third is excluded.
  DB_XMLINDEX_TAG tags[] = {tag(u"/doc/title", DB_XML_TAG_TEXT), tag(u"/doc/@year", DB_XML_TAG_NUMBER, 4, u"year"),
                            tag(u"/doc/kind", DB_XML_TAG_STRING)};
  tags[2].is_excluded = 1;
  DB_XMLINDEX_INFO index{};
  vyr::core::wcopy(index.index_name, DB_XMLINDEX_NAME_LEN, u"books");
  index.index_type = DB_XML_INDEX_SHARED;
  index.tag_count = 3;
  index.tags = tags;
  // The id is drawn before the insert because the definition's block and all its tag blocks bind
  // it.
  nextval("XML_INDEX_ID_GENERATOR", "41");
  script.expect(indexes_insert().c_str());
  script.binds({join({num(":index_id", 41), str(":index_name", "BOOKS"), str(":owner", "SCOTT"), num(":index_type", 1),
                      ":description 5/2=<null>", kResult})});
  const char* ids[] = {"7", "17", "27"};
  const char* names[] = {"/doc/title", "/doc/@year", "/doc/kind"};
  // Each tag draws its own id just before its insert, so sequence reads and blocks alternate: 7,
  // insert, 17, insert, 27, insert.
  for (int i = 0; i < 3; ++i) {
    nextval("XML_TAG_ID_GENERATOR", ids[i]);
    script.expect(tags_insert().c_str());
    script.binds({join({num(":index_id", 41), num(":tag_id", std::atoi(ids[i])), str(":tag_name", names[i]),
                        num(":data_type", tags[i].data_type), i == 1 ? num(":alias", 4) : ":alias 3/4=<null>",
                        i == 1 ? str(":description", "year") : ":description 5/2=<null>",
                        num(":is_excluded", i == 2), kResult})});
  }
  ASSERT_EQ(DB_xmlindex_create(&inst, &index), 0);
  EXPECT_EQ(index.index_id, 41);
  // The caller left the owner empty; it comes back as the current user.
  EXPECT_EQ(vyr::core::wstr(index.owner), u"SCOTT");
  EXPECT_EQ(tags[0].tag_id, 7);
  EXPECT_EQ(tags[1].tag_id, 17);
  EXPECT_EQ(tags[2].tag_id, 27);
  next();
}

// What a block's :sql_code becomes: a package's application error its product code
// (DBMS code 0), anything else -51 with the code kept; the message names the procedure,
// the text is SQLERRM's.
TEST_F(OraXmlIndexTest, ProcedureResultsMapToProductCodes) {
  // A mapped code is the block's code plus 20000: -20093 gives -93 and -20998 gives -998. Lying in
  // the application range is not enough, as -20010 stays a database error and keeps its code.
  // Since -20998 follows -20010, a DBMS code left over from the case before would show up as a
  // mismatch.
  struct Case {
    const char* sql_code;
    int rc, dbms;
  } cases[] = {{"-20093", -93, 0}, {"-1", QO_DB_IO_ERROR, -1}, {"-20010", QO_DB_IO_ERROR, -20010},
               {"-20998", -998, 0}, {"-20001", -1, 0}, {"-6550", QO_DB_IO_ERROR, -6550}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql_code);
    // A count of 0 lets the delete pass the in-use check and reach the block whose outcome is
    // tested.
    in_use("SCOTT", "BOOKS", "0");
    script.expect(indexes_delete_block().c_str());
    script.binds({join({str(":owner", "SCOTT"), str(":index_name", "BOOKS"), kResult})});
    script.output(":SQL_CODE", c.sql_code);
    // The same text is used for all codes, which shows that it is handed on as received and plays
    // no part in the mapping.
    script.output(":ERROR_STRING", "ORA-20093: refused");
    EXPECT_EQ(DB_xmlindex_delete(&inst, u"books"), c.rc);
    EXPECT_EQ(inst.common.xerr.code, c.rc);
    EXPECT_EQ(inst.common.xerr.dbms_code, c.dbms);
    EXPECT_EQ(vyr::core::narrow(inst.common.xerr.message),
              "Error executing stored procedure VYR.xml_util.xml_indexes_def_delete");
    EXPECT_EQ(vyr::core::narrow(inst.common.xerr.text), "ORA-20093: refused");
    script.discard();
  }
  // A block that fails as a statement is -51 with Oracle's error.
  in_use("SCOTT", "BOOKS", "1");
  script.expect(indexes_delete_block().c_str());
  script.binds({join({str(":owner", "SCOTT"), str(":index_name", "BOOKS"), kResult})});
  // Here the execution itself fails, so the DBMS code is the positive 6550; the same error caught
  // inside the block arrived above as -6550.
  script.fail(6550, "ORA-06550: line 1, column 7");
  EXPECT_EQ(DB_xmlindex_delete(&inst, u"books"), QO_DB_IO_ERROR);
  EXPECT_EQ(inst.common.xerr.dbms_code, 6550);
  next();
}

// A tag the package refuses takes the whole definition with it, and the caller gets the
// package's code and text, not the delete's.
TEST_F(OraXmlIndexTest, RefusedTagUndoesTheDefinition) {
  // The first tag is accepted and the second refused, so at the failure a definition row and one
  // tag row already exist.
  DB_XMLINDEX_TAG tags[] = {tag(u"/a", DB_XML_TAG_TEXT), tag(u"/b", DB_XML_TAG_NUMBER)};
  DB_XMLINDEX_INFO index{};
  vyr::core::wcopy(index.index_name, DB_XMLINDEX_NAME_LEN, u"PAIR");
  index.index_type = DB_XML_INDEX_OWN;
  index.tag_count = 2;
  index.tags = tags;
  nextval("XML_INDEX_ID_GENERATOR", "5");
  script.expect(indexes_insert().c_str());
  script.binds({join({num(":index_id", 5), str(":index_name", "PAIR"), str(":owner", "SCOTT"), num(":index_type", 2),
                      ":description 5/2=<null>", kResult})});
  nextval("XML_TAG_ID_GENERATOR", "1");
  script.expect(tags_insert().c_str());
  script.binds({join({num(":index_id", 5), num(":tag_id", 1), str(":tag_name", "/a"), num(":data_type", 1),
                      ":alias 3/4=<null>", ":description 5/2=<null>", num(":is_excluded", 0), kResult})});
  nextval("XML_TAG_ID_GENERATOR", "11");
  script.expect(tags_insert().c_str());
  script.binds({join({num(":index_id", 5), num(":tag_id", 11), str(":tag_name", "/b"), num(":data_type", 2),
                      ":alias 3/4=<null>", ":description 5/2=<null>", num(":is_excluded", 0), kResult})});
  // The block runs to its end and reports the refusal through its output variables, so the error
  // has to be noticed there and not in the execution's return code.
  script.output(":SQL_CODE", "-20478");
  script.output(":ERROR_STRING", "ORA-20478: bad data type");
  // The undo takes the ordinary delete path, in-use count included, and has no separate statement
  // for the tag already stored.
  in_use("SCOTT", "PAIR", "0");
  script.expect(indexes_delete_block().c_str());
  script.binds({join({str(":owner", "SCOTT"), str(":index_name", "PAIR"), kResult})});
  // The delete's block succeeds after the refusal, so the return code and the extended error must
  // be those kept from the second tag.
  EXPECT_EQ(DB_xmlindex_create(&inst, &index), QO_XML_INVALID_DATATYPE);
  EXPECT_EQ(inst.common.xerr.code, QO_XML_INVALID_DATATYPE);
  EXPECT_EQ(vyr::core::narrow(inst.common.xerr.message),
            "Error executing stored procedure VYR.xml_util.xml_tags_def_insert");
  EXPECT_EQ(vyr::core::narrow(inst.common.xerr.text), "ORA-20478: bad data type");
  next();
}

// Only the owner deletes, and only while at most one column uses the definition; alter
// checks the same, then deletes and creates again.
TEST_F(OraXmlIndexTest, OwnerAndInUseChecks) {
  // Refused from the name alone: no statement is scripted, so not even the in-use count is read.
  EXPECT_EQ(DB_xmlindex_delete(&inst, u"MAPS.BOOKS"), QO_NOT_XML_INDEX_OWNER);
  // The name arrives qualified and in lower case; it is split at the dot and upper-cased before it
  // is compared and bound.
  in_use("SCOTT", "BOOKS", "2");
  EXPECT_EQ(DB_xmlindex_delete(&inst, u"scott.books"), QO_XML_INDEX_SHARED);
  in_use("SCOTT", "BOOKS", "1");
  script.expect(indexes_delete_block().c_str());
  script.binds({join({str(":owner", "SCOTT"), str(":index_name", "BOOKS"), kResult})});
  EXPECT_EQ(DB_xmlindex_delete(&inst, u"BOOKS"), 0);
  next();

  // The definition has neither tags nor a type, so the creation that follows binds type 0 and runs
  // no tag block.
  DB_XMLINDEX_INFO index{};
  vyr::core::wcopy(index.index_name, DB_XMLINDEX_NAME_LEN, u"BOOKS");
  vyr::core::wcopy(index.owner, DB_XMLINDEX_NAME_LEN, u"MAPS");
  EXPECT_EQ(DB_xmlindex_alter(&inst, &index), QO_NOT_XML_INDEX_OWNER);
  // The owner in the record is matched regardless of case, and the insert further down binds it as
  // SCOTT.
  vyr::core::wcopy(index.owner, DB_XMLINDEX_NAME_LEN, u"scott");
  in_use("SCOTT", "BOOKS", "2");
  EXPECT_EQ(DB_xmlindex_alter(&inst, &index), QO_XML_INDEX_SHARED);
  // Two counts are read: one for the alter's own check and one for the delete that it runs.
  in_use("SCOTT", "BOOKS", "1");
  in_use("SCOTT", "BOOKS", "1");
  script.expect(indexes_delete_block().c_str());
  script.binds({join({str(":owner", "SCOTT"), str(":index_name", "BOOKS"), kResult})});
  // An altered definition does not keep its id. The creation draws a new one, 61 here, and the
  // caller must take it from the record.
  nextval("XML_INDEX_ID_GENERATOR", "61");
  script.expect(indexes_insert().c_str());
  script.binds({join({num(":index_id", 61), str(":index_name", "BOOKS"), str(":owner", "SCOTT"), num(":index_type", 0),
                      ":description 5/2=<null>", kResult})});
  EXPECT_EQ(DB_xmlindex_alter(&inst, &index), 0);
  EXPECT_EQ(index.index_id, 61);
  next();
  // A hostile name never reaches the text.
  EXPECT_EQ(DB_xmlindex_delete(&inst, u"SCOTT.X; DROP TABLE T"), QO_INVALID_NAME);
  next();
}

// Reading a definition: 250 tags in three round trips of at most 100 rows, in tag-id
// order, a NULL alias 0 and a NULL description empty; a definition without tags has no
// array; a missing one is -334 with the record zeroed; no shared definitions is an
// empty list.
TEST_F(OraXmlIndexTest, ReadsDefinitionsWithTheirTagsInBatches) {
  // The call below passes an unqualified lower-case name, which is looked up under the current
  // user as BOOKS.
  by_name("SCOTT", "BOOKS");
  script.row({"41", "SCOTT", "BOOKS", "1", nullptr});
  script.expect(kTags);
  script.binds({num(":index_id", 41)});
  script.fetch_rows(100);
  // Both vectors are filled completely before the next loop takes c_str() from them. A push_back
  // that reallocates moves the strings, and pointers taken earlier to short ones would dangle.
  std::vector<std::string> ids, names;
  for (int i = 0; i < 250; ++i) {
    ids.push_back(std::to_string(i + 1));
    names.push_back("/doc/t" + std::to_string(i));
  }
  // Row 0 has no alias and row 1 no description, while their neighbours have both. The checks on
  // rows 0, 1 and 2 thus show that a NULL neither takes over a neighbour's value nor spreads to
  // it.
  for (int i = 0; i < 250; ++i)
    script.row({ids[i].c_str(), names[i].c_str(), "2", i == 0 ? nullptr : "3", i == 1 ? nullptr : "d", "0"});
  DB_XMLINDEX_INFO got{};
  ASSERT_EQ(DB_xmlindex_get_info(&inst, u"books", &got), 0);
  EXPECT_EQ(got.index_id, 41);
  EXPECT_EQ(got.index_type, 1);
  EXPECT_EQ(vyr::core::wstr(got.description), u"");
  ASSERT_EQ(got.tag_count, 250);
  EXPECT_EQ(got.tags[0].tag_alias, 0);
  EXPECT_EQ(got.tags[1].tag_alias, 3);
  EXPECT_EQ(vyr::core::wstr(got.tags[1].description), u"");
  EXPECT_EQ(vyr::core::wstr(got.tags[2].description), u"d");
  // The last row of the third, partly filled batch: 100 and 100 rows, then 50.
  EXPECT_EQ(got.tags[249].tag_id, 250);
  EXPECT_EQ(vyr::core::wstr(got.tags[249].tag_name), u"/doc/t249");
  // Freeing also resets the pointer and the count, so the record can be filled again, as the next
  // cases do.
  DB_xmlindex_free_tags(&got);
  EXPECT_EQ(got.tags, nullptr);
  EXPECT_EQ(got.tag_count, 0);
  next();

  by_name("SCOTT", "EMPTY");
  script.row({"42", "SCOTT", "EMPTY", "2", "no tags"});
  // The tags are queried even though there are none; it is the empty result that leaves the
  // pointer null.
  script.expect(kTags);
  script.binds({num(":index_id", 42)});
  ASSERT_EQ(DB_xmlindex_get_info(&inst, u"EMPTY", &got), 0);
  EXPECT_EQ(got.tag_count, 0);
  EXPECT_EQ(got.tags, nullptr);
  EXPECT_EQ(vyr::core::wstr(got.description), u"no tags");
  next();

  by_name("SCOTT", "GONE");
  // Set to a value that the call must wipe, so that the zeroed record can be told from an
  // untouched one. No tag query is scripted, since without a definition there is no id to look up.
  got.index_id = 9;
  EXPECT_EQ(DB_xmlindex_get_info(&inst, u"GONE", &got), QO_XML_INDEX_NOEXIST);
  EXPECT_EQ(got.index_id, 0);
  EXPECT_EQ(got.tags, nullptr);
  next();

  // The tags' read failing midway leaves nothing allocated.
  by_name("SCOTT", "HALF");
  // The definition itself is read successfully, so the id 43 is known when the tag query fails;
  // the record must still come back zeroed.
  script.row({"43", "SCOTT", "HALF", "1", nullptr});
  script.expect(kTags);
  script.binds({num(":index_id", 43)});
  script.fail(1013, "ORA-01013: user requested cancel");
  EXPECT_EQ(DB_xmlindex_get_info(&inst, u"HALF", &got), QO_DB_IO_ERROR);
  EXPECT_EQ(got.tags, nullptr);
  EXPECT_EQ(got.index_id, 0);
  next();

  // Both outputs start with misleading values, so the empty list has to be written and not merely
  // left alone.
  int32_t count = 5;
  DB_XMLINDEX_INFO* list = &got;
  definitions("SELECT index_id, owner, index_name, index_type, description FROM VYR.vyr_xml_indexes WHERE index_type = 1");
  EXPECT_EQ(DB_xmlindex_get_list(&inst, &count, &list), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(list, nullptr);
  next();

  // The type stands in the text as a literal: 1 is what DB_XML_INDEX_SHARED binds as in the
  // creation test.
  definitions("SELECT index_id, owner, index_name, index_type, description FROM VYR.vyr_xml_indexes WHERE index_type = 1");
  script.row({"41", "SCOTT", "BOOKS", "1", "b"});
  script.row({"50", "MAPS", "ROADS", "1", nullptr});
  // The definitions are read first, then the tags of each in list order. The second has none and
  // so keeps a null pointer.
  script.expect(kTags);
  script.binds({num(":index_id", 41)});
  script.row({"3", "/doc/title", "1", nullptr, nullptr, "0"});
  script.expect(kTags);
  script.binds({num(":index_id", 50)});
  ASSERT_EQ(DB_xmlindex_get_list(&inst, &count, &list), 0);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(list[0].tag_count, 1);
  EXPECT_EQ(vyr::core::wstr(list[1].owner), u"MAPS");
  EXPECT_EQ(list[1].tags, nullptr);
  // The caller owns the result in two layers: each entry's tags are freed first, because their
  // pointers live in the array, and then the array itself with std::free.
  for (int i = 0; i < count; ++i) DB_xmlindex_free_tags(&list[i]);
  std::free(list);
  next();
}

// A copy shares no tag memory with its source, so either can be changed or freed without touching
// the other.
TEST_F(OraXmlIndexTest, CopyKeepsItsOwnTagArray) {
  DB_XMLINDEX_TAG tags[] = {tag(u"/a", 1), tag(u"/b", 2)};
  DB_XMLINDEX_INFO source{};
  source.index_id = 3;
  source.tag_count = 2;
  source.tags = tags;
  DB_XMLINDEX_INFO copy{};
  ASSERT_EQ(db_xmlindex_copy(&source, &copy), 0);
  ASSERT_NE(copy.tags, tags);
  // Changing the source after the copy shows that the tags were duplicated: the copy still has
  // type 1.
  tags[0].data_type = 9;
  EXPECT_EQ(copy.tags[0].data_type, 1);
  EXPECT_EQ(copy.index_id, 3);
  DB_xmlindex_free_tags(&copy);
  // The source's pointer still leads to the array; the count of 0 alone decides that the copy gets
  // none.
  source.tag_count = 0;
  ASSERT_EQ(db_xmlindex_copy(&source, &copy), 0);
  EXPECT_EQ(copy.tags, nullptr);
  // Freeing through a null record is allowed and does nothing.
  DB_xmlindex_free_tags(nullptr);
}

// The table for column 5 with the keyword's storage text at its end; the tab and the runs of
// spaces belong to the expected text. The cascading foreign key makes deleting a document row
// remove its index rows too, and it needs the document table to exist before this one.
std::string index_table_ddl(const std::string& tail) {
  return "CREATE TABLE vyr_xml_idx5   (xml_key_column INTEGER NOT NULL,   VYR_XML_ID             INTEGER NOT NULL,   "
         "tag_id         INTEGER NOT NULL,   double_tag     DOUBLE PRECISION,   string_tag \t   NVARCHAR2(256),     "
         "text_tag       CLOB,   CONSTRAINT xmlix5_pk PRIMARY KEY (xml_key_column) USING INDEX PCTFREE 0 INITRANS 4 "
         "NOLOGGING, CONSTRAINT xmlix5_fk1 FOREIGN KEY (VYR_XML_ID)REFERENCES vyr_xml_doc5 (VYR_XML_ID) ON DELETE "
         "CASCADE) LOB (text_tag) STORE AS (NOCACHE NOLOGGING CHUNK 4K PCTVERSION 5)  " + tail;
}

// The index table with its sequence, indexes, grants and text index, then the column's
// row; the text index's parameters a literal with its quotes doubled.
TEST_F(OraXmlIndexTest, IndexTableDdlInOrder) {
  const DB_XMLCOLUMN_INFO c = column(5, 41);
  // The storage value differs from the PCTFREE 0 INITRANS 4 of the indexes, so the test shows that
  // it reaches the table and not the indexes. The quote in the text parameters is there to be
  // doubled: X'Y becomes X''Y.
  keyword("XMLK", {{"XMLK", "XML_IDX_INDEX_TEXT", "SYNC (ON COMMIT) STOPLIST X'Y"}, {"XMLK", "XML_IDX_STORAGE", "PCTFREE 1"}});
  script.expect(index_table_ddl("PCTFREE 1").c_str());
  script.expect(vyr::ora::testing::autonomous_ddl("CREATE SEQUENCE SCOTT.xml_idx5_id_generator INCREMENT BY 10 START WITH 1 NOCYCLE ").c_str());
  // Granting to PUBLIC lets users other than the owner draw keys from the sequence.
  script.expect(vyr::ora::testing::autonomous_ddl("GRANT SELECT ON SCOTT.xml_idx5_id_generator TO PUBLIC").c_str());
  script.expect("CREATE INDEX xmlix5_id ON vyr_xml_idx5 (VYR_XML_ID) PCTFREE 0 INITRANS 4 NOLOGGING");
  // Whoever may read the documents may read their index: the grants on the document table, looked
  // up in upper case, are repeated on the new table. VIEWER's is not grantable, so its GRANT has
  // no grant option.
  grants_of("VYR_XML_DOC5");
  script.row({"VIEWER", "SELECT", "NO"});
  script.expect("GRANT SELECT ON vyr_xml_idx5 TO VIEWER");
  script.expect("CREATE INDEX xmlix5_tg ON vyr_xml_idx5 (tag_id) PCTFREE 0 INITRANS 4 NOLOGGING");
  script.expect("CREATE INDEX xmlix5_db ON vyr_xml_idx5 (double_tag) PCTFREE 0 INITRANS 4 NOLOGGING");
  script.expect("CREATE INDEX xmlix5_st ON vyr_xml_idx5 (string_tag) PCTFREE 0 INITRANS 4 NOLOGGING");
  script.expect("CREATE INDEX xmlix5_tx ON vyr_xml_idx5 (text_tag) INDEXTYPE IS CTXSYS.CONTEXT PARAMETERS('SYNC (ON "
                "COMMIT) STOPLIST X''Y')");
  testing::not_oracle().insert("CREATE INDEX xmlix5_tx ON vyr_xml_idx5 (text_tag) INDEXTYPE IS CTXSYS.CONTEXT "
                               "PARAMETERS('SYNC (ON COMMIT) STOPLIST X''Y')");
  // The column's row comes last, after all the DDL, so a step that fails earlier leaves it
  // unchanged. The keyword and flags are written back as the caller gave them.
  script.expect(columns_update_block().c_str());
  script.binds({join({num(":column_id", 5), num(":index_id", 41), num(":minimum_id", -1), str(":config_keyword", "XMLK"),
                      num(":xflags", DB_XML_DOC_TABLE | DB_XML_DOC_TEXT), kResult})});
  EXPECT_EQ(DB_xml_create_index_table(&inst, &c, nullptr, nullptr), 0);
  next();
}

// A failure after the table was made takes the table and its sequence away and returns
// the failure with its DBMS error; a keyword without rows makes nothing.
TEST_F(OraXmlIndexTest, FailedIndexTableLeavesNothingBehind) {
  const DB_XMLCOLUMN_INFO c = column(5, 41);
  // Only the storage is configured, so the text index below is created without a PARAMETERS
  // clause.
  keyword("XMLK", {{"XMLK", "XML_IDX_STORAGE", "PCTFREE 0 INITRANS 4"}});
  script.expect(index_table_ddl("PCTFREE 0 INITRANS 4").c_str());
  script.expect(vyr::ora::testing::autonomous_ddl("CREATE SEQUENCE SCOTT.xml_idx5_id_generator INCREMENT BY 10 START WITH 1 NOCYCLE ").c_str());
  script.expect(vyr::ora::testing::autonomous_ddl("GRANT SELECT ON SCOTT.xml_idx5_id_generator TO PUBLIC").c_str());
  script.expect("CREATE INDEX xmlix5_id ON vyr_xml_idx5 (VYR_XML_ID) PCTFREE 0 INITRANS 4 NOLOGGING");
  grants_of("VYR_XML_DOC5");
  script.expect("CREATE INDEX xmlix5_tg ON vyr_xml_idx5 (tag_id) PCTFREE 0 INITRANS 4 NOLOGGING");
  script.expect("CREATE INDEX xmlix5_db ON vyr_xml_idx5 (double_tag) PCTFREE 0 INITRANS 4 NOLOGGING");
  script.expect("CREATE INDEX xmlix5_st ON vyr_xml_idx5 (string_tag) PCTFREE 0 INITRANS 4 NOLOGGING");
  script.expect("CREATE INDEX xmlix5_tx ON vyr_xml_idx5 (text_tag) INDEXTYPE IS CTXSYS.CONTEXT");
  // The text index is the last DDL step, so the clean-up here has the most to remove.
  script.fail(29855, "ORA-29855: error occurred in the execution of ODCIINDEXCREATE routine");
  // Dropping the table takes its indexes and grants with it in Oracle; the sequence is an object
  // of its own and needs its own drop.
  script.expect("DROP TABLE vyr_xml_idx5");
  script.expect(vyr::ora::testing::autonomous_ddl("DROP SEQUENCE SCOTT.xml_idx5_id_generator").c_str());
  EXPECT_EQ(DB_xml_create_index_table(&inst, &c, nullptr, nullptr), QO_DB_IO_ERROR);
  // Both drops succeed after the failure, so this code must have been kept across them.
  EXPECT_EQ(inst.common.xerr.dbms_code, 29855);
  next();

  const DB_XMLCOLUMN_INFO none = column(6, 41, u"NOSUCH");
  // The read returns a row, but it belongs to DEFAULTS. The defaults do not stand in for a missing
  // keyword, so the call ends before any DDL.
  keyword("NOSUCH", {{"DEFAULTS", "XML_IDX_STORAGE", "PCTFREE 2"}});
  EXPECT_EQ(DB_xml_create_index_table(&inst, &none, nullptr, nullptr), QO_DBTUNE_KEYWORD_NOTFOUND);
  next();

  // The sequence refused: the table goes again.
  keyword("XMLK", {{"XMLK", "XML_IDX_STORAGE", "PCTFREE 0 INITRANS 4"}});
  script.expect(index_table_ddl("PCTFREE 0 INITRANS 4").c_str());
  script.expect(vyr::ora::testing::autonomous_ddl("CREATE SEQUENCE SCOTT.xml_idx5_id_generator INCREMENT BY 10 START WITH 1 NOCYCLE ").c_str());
  script.fail(1031, "ORA-01031: insufficient privileges");
  // Only the table is dropped, because the sequence was never made.
  script.expect("DROP TABLE vyr_xml_idx5");
  EXPECT_EQ(DB_xml_create_index_table(&inst, &c, nullptr, nullptr), QO_DB_IO_ERROR);
  EXPECT_EQ(inst.common.xerr.dbms_code, 1031);
  next();
}

// An index table already gone still has its sequence dropped, the column's row cleared
// and the documents' marks taken away.
TEST_F(OraXmlIndexTest, DeleteIndexTable) {
  const DB_XMLCOLUMN_INFO c = column(5, 41);
  // The second pass fails the drop with ORA-00942, which counts as already done; the steps after
  // it must be the same as in the first.
  for (bool gone : {false, true}) {
    SCOPED_TRACE(gone);
    script.expect("DROP TABLE vyr_xml_idx5");
    if (gone) script.fail(942, "ORA-00942: table or view does not exist");
    script.expect(vyr::ora::testing::autonomous_ddl("DROP SEQUENCE SCOTT.xml_idx5_id_generator").c_str());
    script.expect(columns_update_block().c_str());
    // The clearing values are fixed: the record's own index id 41, its keyword and its flags are
    // not bound.
    script.binds({join({num(":column_id", 5), num(":index_id", -1), num(":minimum_id", 0), ":config_keyword 5/2=<null>",
                        num(":xflags", -1), kResult})});
    // A positive doc_property marks a document whose values conflicted with the index's tags; with
    // the index gone the marks have no meaning.
    script.expect("UPDATE vyr_xml_doc5 SET doc_property = NULL WHERE doc_property > 0");
    EXPECT_EQ(DB_xml_delete_index_table(&inst, &c, nullptr), 0);
    next();
  }
  script.expect("DROP TABLE vyr_xml_idx5");
  // Any other failure of the drop stops the deletion: neither the sequence nor the column's row is
  // touched while the table still stands.
  script.fail(54, "ORA-00054: resource busy");
  EXPECT_EQ(DB_xml_delete_index_table(&inst, &c, nullptr), QO_DB_IO_ERROR);
  next();
}

// An empty memory leaves the second argument out altogether. The value is inserted as given, so
// callers write it with its quotes already doubled.
std::string sync(const std::string& index, const std::string& memory) {
  return "BEGIN CTXSYS.CTX_DDL.SYNC_INDEX('" + index + "'" + (memory.empty() ? "" : " , '" + memory + "'") +
         "); EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;";
}

// Another user's table synchronises nothing; a column without index only its documents'
// text index; the memory value passed quoted; a failed synchronisation names ctx_ddl.
TEST_F(OraXmlIndexTest, TextIndexSynchronisation) {
  // The table belongs to MAPS while the user is SCOTT: success is returned without any statement,
  // the keyword's read included.
  DB_XMLCOLUMN_INFO c = column(5, 41);
  vyr::core::wcopy(c.table_name, DB_XMLCOLUMN_TABLE_LEN, u"MAPS.DOCS");
  EXPECT_EQ(DB_xmlindex_update_text_index(&inst, &c), 0);
  next();

  c = column(5, 41);
  // The stray quote must appear doubled in both calls: 20M' becomes 20M''. The index table's text
  // index is synchronised before the documents' one.
  keyword("XMLK", {{"XMLK", "XML_IDX_TEXT_UPDATE_MEMORY", "20M'"}});
  script.expect(sync("xmlix5_tx", "20M''").c_str());
  script.binds({kResult});
  script.expect(sync("xmldocix5_tx", "20M''").c_str());
  script.binds({kResult});
  // The LOB changes follow once both synchronisations have succeeded, two on the document table
  // and one on the index table.
  script.expect("ALTER TABLE vyr_xml_doc5 MODIFY LOB(xml_doc) (CACHE)");
  script.expect("ALTER TABLE vyr_xml_doc5 MODIFY LOB(xml_doc_val) (CACHE)");
  script.expect("ALTER TABLE vyr_xml_idx5 MODIFY LOB(text_tag) (CACHE)");
  EXPECT_EQ(DB_xmlindex_update_text_index(&inst, &c), 0);
  next();

  // With index id 0 and no keyword, three things fall away: the dbtune read, the memory argument
  // and whatever concerns the index table, its text_tag column included.
  c = column(5, 0, u"");
  script.expect(sync("xmldocix5_tx", "").c_str());
  script.binds({kResult});
  script.expect("ALTER TABLE vyr_xml_doc5 MODIFY LOB(xml_doc) (CACHE)");
  script.expect("ALTER TABLE vyr_xml_doc5 MODIFY LOB(xml_doc_val) (CACHE)");
  EXPECT_EQ(DB_xmlindex_update_text_index(&inst, &c), 0);
  next();

  // The column is the one from the case above. The synchronisation fails, so no ALTER TABLE is to
  // follow.
  script.expect(sync("xmldocix5_tx", "").c_str());
  script.binds({kResult});
  // This code stays a database error and keeps its value. Adding 20000, as for a mapped code,
  // would give 0, which reads as success.
  script.output(":SQL_CODE", "-20000");
  script.output(":ERROR_STRING", "ORA-20000: Oracle Text error");
  EXPECT_EQ(DB_xmlindex_update_text_index(&inst, &c), QO_DB_IO_ERROR);
  EXPECT_EQ(inst.common.xerr.dbms_code, -20000);
  EXPECT_EQ(vyr::core::narrow(inst.common.xerr.message), "Error executing stored procedure ctxsys.ctx_ddl.sync_index");
  next();
}

}  // namespace
}  // namespace vyr::ora
