// Existing XML columns on DB2: described from the catalogue with their index; all of a
// table's removed (a text-search index already gone passes, another failure stops);
// emptied (the keys dropped, the documents truncated, the rows' ids nulled before the
// keys come back); a native column's value indexes made again for a changed index; a
// native column's schema named by the DBMS's schema repository.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "vyr/backend/xml.h"
#include "vyr/backend_api.h"
#include "vyr/common/xml_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace {

using db2test::scripted_db2;

// Holds the registration the tests share: id 12 on GIS.BOOKS. The id comes back in the expected
// SQL as the bound "12" and in the table names A12 and I12. The object flags start at zero, so a
// test that needs a multiversion or native XML table sets them before its call.
class Db2XmlColumnAdmin : public db2test::Db2OpenTest {
 protected:
  // Connects as GIS, the owner of the registered table. Ownership matters to removal: this user
  // gets an ALTER TABLE .. DROP COLUMN sent, while the fixture at the end of the file connects as
  // someone else and gets none.
  void SetUp() override {
    open_as("GIS", u"gis");
    reg_.registration_id = 12;
    vyr::core::wcopy(reg_.database_name, DB_REGINFO_NAME_LEN, u"GISDB");
    vyr::core::wcopy(reg_.owner, DB_REGINFO_NAME_LEN, u"GIS");
    vyr::core::wcopy(reg_.table_name, DB_REGINFO_TABLE_LEN, u"BOOKS");
  }
  // Statements are queued on this one driver in the order the call under test should send them;
  // each binds, column, row, fail or output belongs to the expect before it.
  static vyr::odbc::ScriptedOdbc& o() { return scripted_db2(); }
  DB_REGINFO reg_{};
};

// Three reads feed one another: the column row gives index_id 7, which is bound to the read of the
// index and again to the read of its tags.
TEST_F(Db2XmlColumnAdmin, AColumnIsDescribedFromItsCatalogueRowWithItsIndex) {
  o().expect("SELECT column_id, column_name, index_id, minimum_id, config_keyword, xflags FROM "
             "GISDB.VYR.VYR_XML_COLUMNS WHERE registration_id = ? AND UPPER(column_name) = UPPER(?)");
  // The name is bound as the client wrote it, because the statement applies UPPER to both sides;
  // "doc" therefore finds the stored DOC.
  o().binds({"12", "doc"});
  o().column("COLUMN_ID", SQL_INTEGER, 10, 0, false);
  o().column("COLUMN_NAME", SQL_VARCHAR, 32, 0, false);
  o().column("INDEX_ID", SQL_INTEGER, 10, 0, true);
  o().column("MINIMUM_ID", SQL_INTEGER, 10, 0, true);
  o().column("CONFIG_KEYWORD", SQL_VARCHAR, 32, 0, true);
  o().column("XFLAGS", SQL_INTEGER, 10, 0, false);
  // The keyword is SQL NULL here and must reach the caller as an empty string. The 128 is what the
  // xflags check compares with DB_XML_DOC_TABLE.
  o().row({"5", "DOC", "7", "1", nullptr, "128"});
  o().expect("SELECT index_id, owner, index_name,index_type, description FROM GISDB.VYR.VYR_XML_INDEXES WHERE "
             "index_id = ?");
  o().binds({"7"});
  o().column("INDEX_ID", SQL_INTEGER, 10, 0, false);
  o().column("OWNER", SQL_VARCHAR, 32, 0, false);
  o().column("INDEX_NAME", SQL_VARCHAR, 32, 0, false);
  o().column("INDEX_TYPE", SQL_INTEGER, 10, 0, false);
  o().column("DESCRIPTION", SQL_VARCHAR, 64, 0, true);
  o().row({"7", "GIS", "BK", "2", nullptr});
  o().expect("SELECT tag_id, tag_name, data_type, tag_alias, description, is_excluded FROM "
             "GISDB.VYR.VYR_XML_INDEX_TAGS WHERE index_id = ? ORDER BY tag_id");
  o().binds({"7"});
  o().column("TAG_ID", SQL_INTEGER, 10, 0, false);
  o().column("TAG_NAME", SQL_VARCHAR, 896, 0, false);
  o().column("DATA_TYPE", SQL_INTEGER, 10, 0, false);
  o().column("TAG_ALIAS", SQL_INTEGER, 10, 0, true);
  o().column("DESCRIPTION", SQL_VARCHAR, 64, 0, true);
  o().column("IS_EXCLUDED", SQL_INTEGER, 10, 0, false);
  o().row({"11", "/book/title", "1", nullptr, nullptr, "0"});
  DB_XMLCOLUMN_INFO info{};
  DB_XMLINDEX_INFO* index = nullptr;
  ASSERT_EQ(DB_xmlcolumn_get_info(inst_, &reg_, u"doc", &info, &index), 0);
  EXPECT_EQ(info.column_id, 5);
  EXPECT_EQ(info.index_id, 7);
  EXPECT_EQ(info.xflags, DB_XML_DOC_TABLE);
  EXPECT_EQ(vyr::core::narrow(info.config_keyword), "") << "a NULL keyword";
  ASSERT_NE(index, nullptr);
  ASSERT_EQ(index->tag_count, 1);
  EXPECT_EQ(index->tags[0].tag_id, 11);
  // The caller owns the returned index. Its tags go first, since the pointer to them lives inside
  // the structure that free then releases.
  DB_xmlindex_free_tags(index);
  std::free(index);

  // No such column.
  o().expect("SELECT column_id, column_name, index_id, minimum_id, config_keyword, xflags FROM "
             "GISDB.VYR.VYR_XML_COLUMNS WHERE registration_id = ? AND UPPER(column_name) = UPPER(?)");
  o().binds({"12", "note"});
  // The result is described but has no row, which is how a missing column shows. No index read is
  // queued, so the call has to stop after this statement.
  o().column("COLUMN_ID", SQL_INTEGER, 10, 0, false);
  EXPECT_EQ(DB_xmlcolumn_get_info(inst_, &reg_, u"note", &info, &index), QO_NOT_XML_COLUMN);
}

// For a native column no VYR_XML_COLUMNS read is expected: the column is recognised from its type
// in the table itself, and the schema name comes from SYSCAT.XSROBJECTS.
TEST_F(Db2XmlColumnAdmin, ANativeColumnNamesTheSchemaOfItsFirstDocument) {
  reg_.object_flags = DB_REG_NATIVE_XML;
  struct Case {
    std::vector<const char*> schemas;
    const char* named;
  };
  const Case cases[] = {{{"BOOKSCHEMA", "OLDSCHEMA"}, "BOOKSCHEMA"}, {{}, ""}};
  for (const Case& c : cases) {
    // The condition is never true, so the query fetches no document and serves only to describe
    // the column's type.
    o().expect("SELECT DOC FROM GIS.BOOKS WHERE 1 = 0");
    o().column("DOC", -370, 0, 0, true);
    o().expect("SELECT DISTINCT(CAT.OBJECTNAME) FROM GIS.BOOKS, SYSCAT.XSROBJECTS AS CAT WHERE XMLXSROBJECTID(DOC) = "
               "CAT.OBJECTID ");
    o().column("OBJECTNAME", SQL_VARCHAR, 128, 0, false);
    // With two schemas in use the first row wins, so BOOKSCHEMA is named and OLDSCHEMA ignored;
    // with no rows the schema stays empty and the call still succeeds.
    for (const char* name : c.schemas) o().row({name});
    DB_XMLCOLUMN_INFO info{};
    // A null index pointer asks for the column alone, so no query for value indexes is queued; the
    // next test passes a pointer and expects one.
    ASSERT_EQ(DB_xmlcolumn_get_info(inst_, &reg_, u"doc", &info, nullptr), 0);
    EXPECT_EQ(info.xflags, DB_XML_NATIVE);
    EXPECT_EQ(vyr::core::narrow(info.schema), c.named);
  }
}

// DB2 keeps one XML value index per pattern, while the API describes one index with many tags.
// Each catalogue row therefore becomes a tag: five rows give tag_count 5.
TEST_F(Db2XmlColumnAdmin, ANativeColumnsValueIndexesAreDescribedAsTheTagsOfOneIndex) {
  reg_.object_flags = DB_REG_NATIVE_XML;
  o().expect("SELECT DOC FROM GIS.BOOKS WHERE 1 = 0");
  o().column("DOC", -370, 0, 0, true);
  o().expect("SELECT DISTINCT(CAT.OBJECTNAME) FROM GIS.BOOKS, SYSCAT.XSROBJECTS AS CAT WHERE XMLXSROBJECTID(DOC) = "
             "CAT.OBJECTID ");
  o().column("OBJECTNAME", SQL_VARCHAR, 128, 0, false);
  o().expect("SELECT RTRIM(idc.colname), RTRIM(tidx.indschema), RTRIM(tidx.indname), tidx.typemodel, "
             "RTRIM(tidx.datatype), tidx.hashed, tidx.length, tidx.pattern FROM syscat.indexes idx, syscat.indexcoluse "
             "idc, SYSCAT.INDEXXMLPATTERNS tidx WHERE idx.tabschema = ? AND idx.tabname = ? AND  idx.indschema = "
             "idc.indschema AND idx.indname = idc.indname AND (idx.indextype = 'XVIL') AND tidx.indname = idx.indname "
             "AND (idc.colname) = ? ORDER BY idx.indname, idc.colseq");
  // This statement compares colname without UPPER, so the client's "doc" has to be folded to DOC
  // before it is bound.
  o().binds({"GIS", "BOOKS", "DOC"});
  for (const char* c : {"COLNAME", "INDSCHEMA", "INDNAME", "TYPEMODEL", "DATATYPE", "HASHED"})
    o().column(c, SQL_VARCHAR, 128, 0, true);
  o().column("LENGTH", SQL_SMALLINT, 5, 0, true);
  o().column("PATTERN", SQL_VARCHAR, 4000, 0, true);
  // Each pair is a DBMS type name and the data_type expected for it, the number kept as text for
  // atoi. BIGINT stands for a type with no tag type of its own and gives 0 without failing the
  // call.
  const char* types[][2] = {{"VARCHAR", "1"}, {"DOUBLE", "2"}, {"DATE", "4"}, {"TIMESTAMP", "5"}, {"BIGINT", "0"}};
  for (const auto& t : types) o().row({"DOC", "GIS", "XIDX", "N", t[0], "N", "0", "/book/p"});
  DB_XMLCOLUMN_INFO info{};
  DB_XMLINDEX_INFO* index = nullptr;
  ASSERT_EQ(DB_xmlcolumn_get_info(inst_, &reg_, u"doc", &info, &index), 0);
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(index->index_type, DB_XML_INDEX_OWN);
  ASSERT_EQ(index->tag_count, 5);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(types[i][0]);
    EXPECT_EQ(index->tags[i].data_type, std::atoi(types[i][1]));
    // These tags are built from SYSCAT rows, which carry no tag id, so -1 marks them as having
    // none.
    EXPECT_EQ(index->tags[i].tag_id, -1);
  }
  DB_xmlindex_free_tags(index);
  std::free(index);
}

TEST_F(Db2XmlColumnAdmin, EmptyingAVersionedColumnNullsItsIdsBeforeTheKeysComeBack) {
  // The multiversion flag brings the adds table A12 into the work: it has its own key to drop, ids
  // to null and key to restore. Without the flag, as in the last test of the file, only the base
  // table is touched.
  reg_.object_flags = DB_REG_MULTIVERSION;
  o().expect("SELECT column_id FROM GISDB.VYR.VYR_XML_COLUMNS WHERE registration_id = ? AND UPPER(column_name) = "
             "UPPER(?)");
  o().binds({"12", "doc"});
  o().column("COLUMN_ID", SQL_INTEGER, 10, 0, false);
  o().row({"5"});
  // The order is the point. The keys that reference VYR_XML_DOC5 must be gone before it is
  // truncated. The ids must be null before the keys return: a BOOKS row still holding DOC = 9
  // would point at a document that no longer exists, and DB2 would refuse the constraint.
  const char* const statements[] = {
      "TRUNCATE TABLE GIS.VYR_XML_IDX5 IMMEDIATE",
      "ALTER TABLE GIS.VYR_XML_IDX5 DROP CONSTRAINT xmlix5_fk1",
      "ALTER TABLE GIS.BOOKS DROP CONSTRAINT vyr_xmlid_fk5",
      "ALTER TABLE GIS.A12 DROP CONSTRAINT vyr_xmlid_afk5",
      "TRUNCATE TABLE GIS.VYR_XML_DOC5 IMMEDIATE",
      "UPDATE GIS.BOOKS SET DOC = NULL WHERE DOC IS NOT NULL",
      "UPDATE GIS.A12 SET DOC = NULL WHERE DOC IS NOT NULL",
      "ALTER TABLE GIS.VYR_XML_IDX5 ADD CONSTRAINT xmlix5_fk1 FOREIGN KEY (vyr_xml_id) REFERENCES GIS.VYR_XML_DOC5 "
      "(vyr_xml_id) ON DELETE CASCADE",
      "ALTER TABLE GIS.BOOKS ADD CONSTRAINT vyr_xmlid_fk5 FOREIGN KEY (DOC) REFERENCES GIS.VYR_XML_DOC5 (vyr_xml_id)",
      "ALTER TABLE GIS.A12 ADD CONSTRAINT vyr_xmlid_afk5 FOREIGN KEY (DOC) REFERENCES GIS.VYR_XML_DOC5 (vyr_xml_id)",
  };
  for (const char* sql : statements) {
    o().expect(sql);
    // Every step runs on the primary connection; only the lookup of the column id is left
    // unpinned.
    o().on_connection(primary_);
  }
  // The adds table without its key yet; a table without rows to null.
  o().no_data();
  EXPECT_EQ(DB_xml_column_truncate(inst_, &reg_, u"doc"), 0);

  // Inside the client's transaction nothing is emptied: the truncation would end it.
  o().expect("SELECT column_id FROM GISDB.VYR.VYR_XML_COLUMNS WHERE registration_id = ? AND UPPER(column_name) = "
             "UPPER(?)");
  o().binds({"12", "doc"});
  o().column("COLUMN_ID", SQL_INTEGER, 10, 0, false);
  o().row({"5"});
  // Only the column lookup is queued for this case, so the refusal has to come before the first
  // TRUNCATE or ALTER.
  inst_->user_transaction = 1;
  // Marks the current end of the transaction log, so the search below sees only what this call
  // adds. With a primary numbered 1 it looks for " 1;", which matches "commit 1;" but not "commit
  // 11;". The autonomous connection may still end its own work.
  const size_t ends = o().transactions().size();
  EXPECT_EQ(DB_xml_column_truncate(inst_, &reg_, u"doc"), QO_TRANS_IN_PROGRESS);
  EXPECT_EQ(o().transactions().find(" " + std::to_string(primary_) + ";", ends), std::string::npos);
  // Put back so that the last case is answered for its unknown column and not for an open
  // transaction.
  inst_->user_transaction = 0;

  // Not an XML column of the table.
  o().expect("SELECT column_id FROM GISDB.VYR.VYR_XML_COLUMNS WHERE registration_id = ? AND UPPER(column_name) = "
             "UPPER(?)");
  o().binds({"12", "note"});
  o().column("COLUMN_ID", SQL_INTEGER, 10, 0, false);
  EXPECT_EQ(DB_xml_column_truncate(inst_, &reg_, u"note"), QO_NOT_XML_COLUMN);
}

TEST_F(Db2XmlColumnAdmin, RemovingAllColumnsPassesOverWhatIsGoneAndStopsAtATextIndexThatStays) {
  // The left join keeps a column that has no index; its index_name then comes back NULL.
  const char* kColumns =
      "SELECT col.column_id, col.column_name, idx.index_name FROM GISDB.VYR.VYR_XML_COLUMNS col LEFT JOIN "
      "GISDB.VYR.VYR_XML_INDEXES idx ON col.index_id = idx.index_id WHERE registration_id = ?";
  // Queues the listing of the table's columns. Without a row the table has no XML column, which is
  // an error of its own and not an empty success.
  auto expect_columns = [&](bool any) {
    o().expect(kColumns);
    o().binds({"12"});
    o().column("COLUMN_ID", SQL_INTEGER, 10, 0, false);
    o().column("COLUMN_NAME", SQL_VARCHAR, 32, 0, false);
    o().column("INDEX_NAME", SQL_VARCHAR, 32, 0, true);
    // The index name is NULL, yet the text-search index and VYR_XML_IDX5 are still expected to be
    // dropped below: removal does not rely on the listing to decide whether they exist.
    if (any) o().row({"5", "DOC", nullptr});
  };
  expect_columns(false);
  EXPECT_EQ(DB_xml_columns_delete_all(inst_, &reg_), QO_NOT_XML_COLUMN);

  // Both passes send the same statements up to the first SYSTS_DROP; its answer decides whether
  // the removal goes on.
  for (bool text_index_stays : {false, true}) {
    SCOPED_TRACE(text_index_stays);
    expect_columns(true);
    o().expect("ALTER TABLE GIS.BOOKS DROP CONSTRAINT vyr_xmlid_fk5");
    o().fail("42704", -204, "SQL0204N  VYR_XMLID_FK5 is an undefined name");
    // The document-id index, gone already.
    o().expect("SELECT INDSCHEMA, INDNAME FROM SYSCAT.INDEXES WHERE TABSCHEMA = ? AND TABNAME = ? AND (INDNAME = ? OR "
               "INDNAME = ?)");
    // The catalogue compares names exactly, so the lower-case and the upper-case spelling are both
    // bound. No row comes back, and so no DROP INDEX follows.
    o().binds({"GIS", "BOOKS", "vyr_xmlid_ix5", "VYR_XMLID_IX5"});
    o().column("INDSCHEMA", SQL_VARCHAR, 128, 0, false);
    o().column("INDNAME", SQL_VARCHAR, 128, 0, false);
    o().expect("DELETE FROM GISDB.GIS.I12 WHERE id_type = 1005");
    o().expect("SELECT COUNT(*) FROM GISDB.GIS.I12");
    o().column("1", SQL_INTEGER, 10, 0, false);
    // One row is left in I12 after column 5's are deleted, so the table is kept. A count of 0
    // makes the removal drop it, as the test of a single column shows.
    o().row({"1"});
    o().expect("CALL SYSPROC.SYSTS_DROP(?, ?, '', ?)");
    o().binds({"GIS", "XMLIX5_TXT", "<out>"});
    if (text_index_stays) {
      // This failure and the harmless one below share SQLSTATE 38H10 and code -20427. Only the
      // message tells them apart: CIE00311 stops the removal, CIE00316 means the index is gone and
      // lets it continue.
      o().fail("38H10", -20427, "CIE00311 The index is in use");
      EXPECT_EQ(DB_xml_columns_delete_all(inst_, &reg_), QO_DB_IO_ERROR);
      // Nothing more is queued for this pass: the other text index, both side tables and the
      // catalogue row must be left alone once a text index refuses to go.
      continue;
    }
    o().fail("38H10", -20427, "CIE00316 Text search index does not exist");
    o().expect("CALL SYSPROC.SYSTS_DROP(?, ?, '', ?)");
    o().binds({"GIS", "XMLDOC5_TXT", "<out>"});
    o().expect("DROP TABLE GIS.VYR_XML_IDX5");
    o().fail("42704", -204, "SQL0204N  VYR_XML_IDX5 is an undefined name");
    o().expect("DROP TABLE GIS.VYR_XML_DOC5");
    o().expect("call VYR.vyr_xmlcols_del (?,?,?) ");
    o().binds({"5", "<out>", "<out>"});
    // Outputs are numbered by parameter position from 1, so 2 and 3 are the two "<out>" markers
    // after the column id.
    o().output(2, "0");
    o().output(3, "");
    EXPECT_EQ(DB_xml_columns_delete_all(inst_, &reg_), 0);
  }
}

// The base table and then the adds table are handled alike: find the value indexes on the column,
// drop each, then create one for each tag of the new index.
TEST_F(Db2XmlColumnAdmin, ANativeColumnsValueIndexesAreMadeAgainForItsNewIndex) {
  reg_.object_flags = DB_REG_MULTIVERSION | DB_REG_NATIVE_XML;
  DB_XMLCOLUMN_INFO column{};
  column.xflags = DB_XML_NATIVE;
  vyr::core::wcopy(column.table_name, DB_XMLCOLUMN_TABLE_LEN, u"GIS.BOOKS");
  vyr::core::wcopy(column.column_name, DB_XMLCOLUMN_NAME_LEN, u"doc");
  DB_XMLINDEX_TAG tag{};
  vyr::core::wcopy(tag.tag_name, DB_XMLINDEX_TAG_NAME_LEN, u"/book/price");
  tag.data_type = 2;
  DB_XMLINDEX_INFO index{};
  vyr::core::wcopy(index.index_name, DB_XMLINDEX_NAME_LEN, u"bk");
  index.tag_count = 1;
  index.tags = &tag;
  for (const char* table : {"BOOKS", "A12"}) {
    o().expect("SELECT idx.indname FROM syscat.indexes idx, syscat.indexcoluse idc WHERE idx.tabschema = ? AND "
               "idx.tabname = ? AND idx.indschema = idc.indschema AND idx.indname = idc.indname AND (idx.colnames = ? "
               "AND idx.indextype = 'XVIL') ORDER BY idx.indname, idc.colseq");
    // SYSCAT.INDEXES writes an index's columns with their order in front, "+" for ascending, so
    // "+DOC" matches only an index on DOC alone.
    o().binds({"GIS", table, "+DOC"});
    o().column("INDNAME", SQL_VARCHAR, 128, 0, false);
    // The names carry a letter for the table, B for the base and A for the adds, so one logical
    // index can exist on both tables in the same schema.
    const std::string a = std::string(table) == "BOOKS" ? "BK_B_0" : "BK_A_0";
    const std::string b = std::string(table) == "BOOKS" ? "BK_B_1" : "BK_A_1";
    o().row({a.c_str()});
    // Two indexes exist but the new index has one tag, so two drops are followed by a single
    // create: the numbering follows the new tags, not the old indexes.
    o().row({b.c_str()});
    o().expect(("DROP INDEX " + a).c_str());
    o().expect(("DROP INDEX " + b).c_str());
    // For BOOKS this expects BK_b_0, which DB2 folds to the BK_B_0 just dropped, so the drops must
    // come first. The tag's data_type 2 becomes "double", the reverse of the mapping checked when
    // a native column is described.
    o().expect((std::string("CREATE INDEX BK_") + (table[0] == 'B' ? "b" : "a") + "_0 ON GIS." + table +
                " (DOC) generate key using xmlpattern '/book/price'  as sql double ")
                   .c_str());
  }
  // Starts at a value other than 0, so the check after the call proves that the call itself wrote
  // the 0.
  int32_t reindex = 5;
  EXPECT_EQ(DB_xml_alter_index(inst_, &column, &index, &index, 0, &reindex, &reg_), 0);
  EXPECT_EQ(reindex, 0);
}

TEST_F(Db2XmlColumnAdmin, RemovingAColumnCleansUpAfterAFailureAndReturnsIt) {
  DB_XMLCOLUMN_INFO column{};
  column.column_id = 5;
  column.xflags = DB_XML_DOC_TABLE;
  vyr::core::wcopy(column.table_name, DB_XMLCOLUMN_TABLE_LEN, u"GIS.BOOKS");
  vyr::core::wcopy(column.column_name, DB_XMLCOLUMN_NAME_LEN, u"doc");
  // The column is cached first so that the empty cache at the end shows removal took it out, even
  // though the drop failed.
  ASSERT_EQ(db_xml_cache_add(inst_, &column, 12), 0);
  // The column cannot be dropped: the generator's rows, the document table and the
  // catalogue row go all the same, and the drop's failure is the answer.
  o().expect("ALTER TABLE GIS.BOOKS DROP COLUMN DOC ");
  o().fail("42501", -551, "SQL0551N  not authorized");
  o().expect("DELETE FROM GISDB.GIS.I12 WHERE id_type = 1005");
  // The generator's rows go on the autonomous connection, apart from the unit of work on the
  // primary.
  o().on_connection(autonomous_);
  o().expect("SELECT COUNT(*) FROM GISDB.GIS.I12");
  o().column("1", SQL_INTEGER, 10, 0, false);
  // No rows are left for any column, so the generator's table is dropped as well.
  o().row({"0"});
  o().expect("DROP TABLE GISDB.GIS.I12");
  o().expect("DROP TABLE GIS.VYR_XML_DOC5");
  o().fail("42704", -204, "SQL0204N  VYR_XML_DOC5 is an undefined name");
  o().expect("call VYR.vyr_xmlcols_del (?,?,?) ");
  o().binds({"5", "<out>", "<out>"});
  o().output(2, "0");
  o().output(3, "");
  EXPECT_EQ(DB_xmlcolumn_delete(inst_, &column, &reg_), QO_NO_PERMISSIONS);
  // The later -204 for the missing document table must not replace the first failure: the caller
  // still sees -551 and the permission code that goes with it.
  EXPECT_EQ(inst_->common.xerr.dbms_code, -551);
  EXPECT_EQ(db_get_xml_cache_handle(inst_), nullptr) << "the cache forgets the column";

  // A native column on DB2 before 9.7: nothing is sent.
  reg_.object_flags = DB_REG_NATIVE_XML;
  inst_->dbms_major = 9;
  inst_->dbms_minor = 5;
  // Compares the driver's record of sent statements before and after, so the refusal for 9.5 is
  // shown to come without any round trip.
  const std::string sent = o().statements();
  EXPECT_EQ(DB_xmlcolumn_delete(inst_, &column, &reg_), QO_OPERATION_NOT_AVAILABLE);
  EXPECT_EQ(o().statements(), sent);
}

TEST_F(Db2XmlColumnAdmin, ACachedColumnIsFoundByTheNameAClientGives) {
  // DB2 folds the names: a column written in another case, or qualified, is the entry's.
  const char16_t* const names[][2] = {{u"GIS.BOOKS", u"doc"}, {u"gis.books", u"DOC"}, {u"BOOKS", u"books.doc"}};
  for (const auto& n : names) {
    DB_XMLCOLUMN_INFO c{};
    c.column_id = 5;
    c.xflags = DB_XML_DOC_TABLE;
    vyr::core::wcopy(c.table_name, DB_XMLCOLUMN_TABLE_LEN, u"GIS.BOOKS");
    vyr::core::wcopy(c.column_name, DB_XMLCOLUMN_NAME_LEN, u"DOC");
    ASSERT_EQ(db_xml_cache_add(inst_, &c, 12), 0);
    ASSERT_NE(db_get_xml_cache_handle(inst_), nullptr);
    // Copies the whole entry, column_id included, and then changes only the names. The copy named
    // "note" still has id 5 and must not match, so the id alone does not identify an entry.
    DB_XMLCOLUMN_INFO asked = c;
    vyr::core::wcopy(asked.table_name, DB_XMLCOLUMN_TABLE_LEN, n[0]);
    vyr::core::wcopy(asked.column_name, DB_XMLCOLUMN_NAME_LEN, n[1]);
    // Another column of the table is not it.
    DB_XMLCOLUMN_INFO other = asked;
    vyr::core::wcopy(other.column_name, DB_XMLCOLUMN_NAME_LEN, u"note");
    db_xml_cache_remove(inst_, &other);
    EXPECT_NE(db_get_xml_cache_handle(inst_), nullptr);
    db_xml_cache_remove(inst_, &asked);
    EXPECT_EQ(db_get_xml_cache_handle(inst_), nullptr) << vyr::core::narrow(n[1]);
    // Releases the cache so that each spelling starts with an entry of its own.
    db_xml_cache_free(inst_);
  }
}

// The administrator working on EDITOR1's table: the column's tables are EDITOR1's, where
// the readers of its documents look for them, not the connected user's.
class Db2XmlColumnOfAnotherOwner : public db2test::Db2OpenTest {
 protected:
  // Connects as ADMIN while the registration and the column both name EDITOR1, so any statement
  // built from the connected user's name would differ from the expected text.
  void SetUp() override {
    open_as("ADMIN", u"admin");
    reg_.registration_id = 12;
    vyr::core::wcopy(reg_.database_name, DB_REGINFO_NAME_LEN, u"GISDB");
    vyr::core::wcopy(reg_.owner, DB_REGINFO_NAME_LEN, u"EDITOR1");
    vyr::core::wcopy(reg_.table_name, DB_REGINFO_TABLE_LEN, u"ROADS");
    column_.column_id = 5;
    column_.xflags = DB_XML_DOC_TABLE;
    vyr::core::wcopy(column_.table_name, DB_XMLCOLUMN_TABLE_LEN, u"EDITOR1.ROADS");
    vyr::core::wcopy(column_.column_name, DB_XMLCOLUMN_NAME_LEN, u"doc");
  }
  static vyr::odbc::ScriptedOdbc& o() { return scripted_db2(); }
  DB_REGINFO reg_{};
  DB_XMLCOLUMN_INFO column_{};
};

TEST_F(Db2XmlColumnOfAnotherOwner, EmptyingAndRemovalNameTheTablesOfTheTablesOwner) {
  o().expect("SELECT column_id FROM GISDB.VYR.VYR_XML_COLUMNS WHERE registration_id = ? AND UPPER(column_name) = "
             "UPPER(?)");
  o().binds({"12", "doc"});
  o().column("COLUMN_ID", SQL_INTEGER, 10, 0, false);
  o().row({"5"});
  // The same sequence as for GIS.BOOKS without the adds table, since this registration is not
  // multiversion. Every table, including those the constraints reference, carries EDITOR1.
  const char* const emptying[] = {
      "TRUNCATE TABLE EDITOR1.VYR_XML_IDX5 IMMEDIATE",
      "ALTER TABLE EDITOR1.VYR_XML_IDX5 DROP CONSTRAINT xmlix5_fk1",
      "ALTER TABLE EDITOR1.ROADS DROP CONSTRAINT vyr_xmlid_fk5",
      "TRUNCATE TABLE EDITOR1.VYR_XML_DOC5 IMMEDIATE",
      "UPDATE EDITOR1.ROADS SET DOC = NULL WHERE DOC IS NOT NULL",
      "ALTER TABLE EDITOR1.VYR_XML_IDX5 ADD CONSTRAINT xmlix5_fk1 FOREIGN KEY (vyr_xml_id) REFERENCES "
      "EDITOR1.VYR_XML_DOC5 (vyr_xml_id) ON DELETE CASCADE",
      "ALTER TABLE EDITOR1.ROADS ADD CONSTRAINT vyr_xmlid_fk5 FOREIGN KEY (DOC) REFERENCES EDITOR1.VYR_XML_DOC5 "
      "(vyr_xml_id)",
  };
  for (const char* sql : emptying) {
    o().expect(sql);
    o().on_connection(primary_);
  }
  EXPECT_EQ(DB_xml_column_truncate(inst_, &reg_, u"doc"), 0);

  // Only EDITOR1 drops a column of the table (nothing is sent for it); the column's
  // generator rows, document table and catalogue row go all the same.
  o().expect("DELETE FROM GISDB.EDITOR1.I12 WHERE id_type = 1005");
  o().on_connection(autonomous_);
  o().expect("SELECT COUNT(*) FROM GISDB.EDITOR1.I12");
  o().column("1", SQL_INTEGER, 10, 0, false);
  // Another column's row remains, so I12 stays.
  o().row({"1"});
  o().expect("DROP TABLE EDITOR1.VYR_XML_DOC5");
  o().on_connection(primary_);
  o().expect("call VYR.vyr_xmlcols_del (?,?,?) ");
  o().binds({"5", "<out>", "<out>"});
  o().output(2, "0");
  o().output(3, "");
  // No queued statement fails, so the permission code is the call's own answer to the user not
  // being the owner, returned after the rest has been cleaned up.
  EXPECT_EQ(DB_xmlcolumn_delete(inst_, &column_, &reg_), QO_NO_PERMISSIONS);
}

}  // namespace
