// Native XML on z/OS through the scripted driver: a column emptied (the keys dropped, the
// documents truncated without IMMEDIATE, the rows' ids nulled, then the keys made again,
// in that order); a column's value indexes found in SYSIBM by bound names, dropped and
// made again in z/OS's key types; a tag of a data type without one ending the run with
// -317 before its statement is sent; a native column's schema named by SYSIBM's schema
// repository, the one fetched last; its value indexes described as the tags of one index.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "vyr/backend/xml.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"
#include "xml/db2_xml_columns.h"

namespace {

using db2test::scripted_db2;

// Holds a registration, a column, a tag and an index that the tests pass to the calls by address.
// The registration's flags are left for each test to set, since they decide whether the column is
// native and whether the A table takes part.
class Db2ZosNativeXml : public db2test::Db2OpenTest {
 protected:
  void SetUp() override {
    open_as("GIS", u"gis");
    reg_.registration_id = 12;
    vyr::core::wcopy(reg_.database_name, DB_REGINFO_NAME_LEN, u"GISDB");
    vyr::core::wcopy(reg_.owner, DB_REGINFO_NAME_LEN, u"GIS");
    vyr::core::wcopy(reg_.table_name, DB_REGINFO_TABLE_LEN, u"BOOKS");
    // The native column "doc" of GIS.BOOKS with an index of one price tag.
    column_.xflags = DB_XML_NATIVE;
    vyr::core::wcopy(column_.table_name, DB_XMLCOLUMN_TABLE_LEN, u"GIS.BOOKS");
    vyr::core::wcopy(column_.column_name, DB_XMLCOLUMN_NAME_LEN, u"doc");
    vyr::core::wcopy(tag_.tag_name, DB_XMLINDEX_TAG_NAME_LEN, u"/book/price");
    // Type 2 is a number and is written as decfloat in the index statements expected below.
    tag_.data_type = 2;
    vyr::core::wcopy(index_.index_name, DB_XMLINDEX_NAME_LEN, u"bk");
    index_.tag_count = 1;
    // The index points at the fixture's own tag and does not own it, so neither may be given to a
    // function that frees tags.
    index_.tags = &tag_;
  }
  DB_REGINFO reg_{};
  DB_XMLCOLUMN_INFO column_{};
  DB_XMLINDEX_TAG tag_{};
  DB_XMLINDEX_INFO index_{};
};

TEST_F(Db2ZosNativeXml, TheKeysGoTheDocumentsAreTruncatedTheIdsNulledAndTheKeysComeBack) {
  auto& o = scripted_db2();
  // Without DB_REG_NATIVE_XML the column keeps its documents in a table beside BOOKS, which is why
  // tables ending in the column id are truncated here.
  reg_.object_flags = DB_REG_MULTIVERSION;
  o.expect("SELECT column_id FROM GISDB.VYR.VYR_XML_COLUMNS WHERE registration_id = ? AND UPPER(column_name) = "
           "UPPER(?)");
  o.binds({"12", "doc"});
  o.column("COLUMN_ID", SQL_INTEGER, 10, 0, false);
  o.row({"5"});
  // The index table is emptied and loses its own key before the keys of BOOKS and A12 go, and only
  // then is the document table truncated. On the way back the ids are already NULL, so the new
  // keys find nothing that lacks its document.
  const char* const statements[] = {
      "TRUNCATE TABLE GIS.VYR_XML_IDX5",
      "ALTER TABLE GIS.VYR_XML_IDX5 DROP CONSTRAINT xmlix5_fk1",
      "ALTER TABLE GIS.BOOKS DROP CONSTRAINT vyr_xmlid_fk5",
      "ALTER TABLE GIS.A12 DROP CONSTRAINT vyr_xmlid_afk5",
      "TRUNCATE TABLE GIS.VYR_XML_DOC5",
      "UPDATE GIS.BOOKS SET DOC = NULL WHERE DOC IS NOT NULL",
      "UPDATE GIS.A12 SET DOC = NULL WHERE DOC IS NOT NULL",
      "ALTER TABLE GIS.VYR_XML_IDX5 ADD CONSTRAINT xmlix5_fk1 FOREIGN KEY (vyr_xml_id) REFERENCES GIS.VYR_XML_DOC5 "
      "(vyr_xml_id) ON DELETE CASCADE",
      "ALTER TABLE GIS.BOOKS ADD CONSTRAINT vyr_xmlid_fk5 FOREIGN KEY (DOC) REFERENCES GIS.VYR_XML_DOC5 (vyr_xml_id)",
      "ALTER TABLE GIS.A12 ADD CONSTRAINT vyr_xmlid_afk5 FOREIGN KEY (DOC) REFERENCES GIS.VYR_XML_DOC5 (vyr_xml_id)",
  };
  for (const char* sql : statements) {
    o.expect(sql);
    o.on_connection(primary_);
  }
  EXPECT_EQ(DB_xml_column_truncate(inst_, &reg_, u"doc"), 0);
}

// The flags ask for both a native column and a second table, so the find, drop and create steps
// run through once for BOOKS and then again for A12.
TEST_F(Db2ZosNativeXml, ANativeColumnsValueIndexesAreFoundInSysibmAndMadeAgain) {
  auto& o = scripted_db2();
  reg_.object_flags = DB_REG_MULTIVERSION | DB_REG_NATIVE_XML;
  for (const std::string table : {"BOOKS", "A12"}) {
    o.expect("SELECT idx.name FROM sysibm.sysindexes idx, sysibm.syskeys idc WHERE idx.tbcreator = ? AND "
             "idx.tbname = ? AND idx.creator = idc.ixcreator AND idx.name = idc.ixname AND (idc.colname = ? AND "
             "idx.ix_extension_type = 'V') ORDER BY idx.name, idc.colseq");
    // The column was given as doc and is bound as DOC, the form in which the catalogue keeps
    // ordinary names.
    o.binds({"GIS", table.c_str(), "DOC"});
    o.column("NAME", SQL_VARCHAR, 128, 0, false);
    // The catalogue's name is in capitals while the CREATE INDEX writes BK_b_0. Both name the same
    // index, as DB2 folds unquoted names to upper case. The letter tells the tables apart: b for
    // BOOKS, a for A12.
    const std::string name = table == "BOOKS" ? "BK_B_0" : "BK_A_0";
    o.row({name.c_str()});
    // The old index has to go before the new one is made, because the two share a name.
    o.expect(("DROP INDEX " + name).c_str());
    o.expect(("CREATE INDEX BK_" + std::string(table == "BOOKS" ? "b" : "a") + "_0 ON GIS." + table +
              " (DOC) generate key using xmlpattern '/book/price'  as sql decfloat ")
                 .c_str());
  }
  // Starts at 5 so that the 0 checked after the call proves it was written; the test for an
  // unknown keyword starts from the same value.
  int32_t reindex = 5;
  EXPECT_EQ(DB_xml_alter_index(inst_, &column_, &index_, &index_, 0, &reindex, &reg_), 0);
  EXPECT_EQ(reindex, 0);
}

// Covers several schemas, none and a refused read. With OLDSCHEMA and then BOOKSCHEMA fetched, the
// second overwrites the first. No row at all is a success with an empty name, so a caller cannot
// take the empty name for an error.
TEST_F(Db2ZosNativeXml, ANativeColumnNamesTheSchemaFetchedLastFromSysibm) {
  auto& o = scripted_db2();
  reg_.object_flags = DB_REG_NATIVE_XML;
  const char* schema_query =
      "SELECT DISTINCT(CAT.XSROBJECTNAME) FROM GIS.BOOKS, SYSIBM.XSROBJECTS AS CAT WHERE XMLXSROBJECTID(DOC) = "
      "CAT.XSROBJECTID ";
  struct Case {
    std::vector<const char*> schemas;
    bool fails;
    int result;
    const char* named;
  };
  const Case cases[] = {
      {{"OLDSCHEMA", "BOOKSCHEMA"}, false, 0, "BOOKSCHEMA"},
      {{}, false, 0, ""},
      {{}, true, QO_DB_IO_ERROR, ""},
  };
  for (const Case& c : cases) {
    // The condition 1 = 0 returns no rows; the statement is there to have the column's type
    // described.
    o.expect("SELECT DOC FROM GIS.BOOKS WHERE 1 = 0");
    o.column("DOC", -370, 0, 0, true);
    o.expect(schema_query);
    o.column("XSROBJECTNAME", SQL_VARCHAR, 128, 0, false);
    for (const char* name : c.schemas) o.row({name});
    if (c.fails) o.fail("42501", -551, "not authorized");
    DB_XMLCOLUMN_INFO info{};
    // With a null index pointer the value indexes are not asked for, so no statement for them is
    // scripted.
    EXPECT_EQ(DB_xmlcolumn_get_info(inst_, &reg_, u"doc", &info, nullptr), c.result);
    // Checked after the failure too: the schema must be empty then, and not hold part of an
    // answer.
    EXPECT_EQ(vyr::core::narrow(info.schema), c.named);
  }
}

// Passing an index pointer adds a third statement to the column probe and the schema query. It is
// the list statement with a column condition, so four names are bound.
TEST_F(Db2ZosNativeXml, ANativeColumnsValueIndexesAreDescribedAsTheTagsOfOneIndex) {
  auto& o = scripted_db2();
  reg_.object_flags = DB_REG_NATIVE_XML;
  o.expect("SELECT DOC FROM GIS.BOOKS WHERE 1 = 0");
  o.column("DOC", -370, 0, 0, true);
  o.expect("SELECT DISTINCT(CAT.XSROBJECTNAME) FROM GIS.BOOKS, SYSIBM.XSROBJECTS AS CAT WHERE XMLXSROBJECTID(DOC) = "
           "CAT.XSROBJECTID ");
  // No rows follow: a column without a registered schema still has its indexes described.
  o.column("XSROBJECTNAME", SQL_VARCHAR, 128, 0, false);
  o.expect("SELECT RTRIM(idc.colname), RTRIM(idx.creator), RTRIM(idx.name), RTRIM(tidx.typename), tidx.length, "
           "tidx.derived_from FROM sysibm.sysindexes idx, sysibm.syskeys idc, sysibm.syskeytargets tidx WHERE "
           "idx.dbname = ? AND idx.tbcreator = ? AND idx.tbname = ? AND idx.creator = idc.ixcreator AND idx.name = "
           "idc.ixname AND (idx.ix_extension_type = 'V') AND tidx.ixschema = idx.creator AND tidx.ixname = idx.name "
           "AND (idc.colname) = ? AND (RTRIM(tidx.typename) = 'VARCHAR' OR RTRIM(tidx.typename) = 'DECFLOAT') "
           "ORDER BY idx.name, idc.colseq");
  o.binds({"GISDB", "GIS", "BOOKS", "DOC"});
  for (const char* c : {"COLNAME", "CREATOR", "NAME", "TYPENAME"}) o.column(c, SQL_VARCHAR, 128, 0, true);
  o.column("LENGTH", SQL_INTEGER, 10, 0, true);
  o.column("DERIVED_FROM", SQL_VARCHAR, 4000, 0, true);
  // Two catalogue indexes become two tags of one described index, in the order fetched. The
  // pattern becomes the tag's name and the key type its data type, VARCHAR giving 1 and DECFLOAT
  // giving 2.
  o.row({"DOC", "GIS", "BK_B_0", "VARCHAR", "100", "/book/title"});
  o.row({"DOC", "GIS", "BK_B_1", "DECFLOAT", "16", "/book/price"});
  DB_XMLCOLUMN_INFO info{};
  DB_XMLINDEX_INFO* index = nullptr;
  ASSERT_EQ(DB_xmlcolumn_get_info(inst_, &reg_, u"doc", &info, &index), 0);
  ASSERT_NE(index, nullptr);
  // An index put together from the catalogue has no id of its own, so the index and its tags carry
  // -1, and its name stays empty because each tag came from an index with a different name.
  EXPECT_EQ(index->index_id, -1);
  EXPECT_EQ(index->index_type, DB_XML_INDEX_OWN);
  EXPECT_EQ(vyr::core::narrow(index->owner), "GIS");
  EXPECT_EQ(vyr::core::narrow(index->index_name), "");
  ASSERT_EQ(index->tag_count, 2);
  EXPECT_EQ(vyr::core::narrow(index->tags[0].tag_name), "/book/title");
  EXPECT_EQ(index->tags[0].data_type, 1);
  EXPECT_EQ(index->tags[1].data_type, 2) << "DECFLOAT is a number";
  EXPECT_EQ(index->tags[1].tag_id, -1);
  // The tags go first, as they are reached through the index, which the caller then frees itself.
  DB_xmlindex_free_tags(index);
  std::free(index);
}

// The keyword is looked up before the catalogue is asked for indexes. Were it the other way round,
// a mistyped keyword would cost the column its old index with no new one made.
TEST_F(Db2ZosNativeXml, AnUnknownKeywordIsRefusedBeforeAnIndexGoesAndNoRecordMakesNone) {
  auto& o = scripted_db2();
  reg_.object_flags = DB_REG_NATIVE_XML;
  vyr::core::wcopy(column_.config_keyword, DB_XMLCOLUMN_KEYWORD_LEN, u"NOPE");
  // DBTUNE holds DEFAULTS alone: the keyword is unknown.
  o.expect("SELECT keyword, parameter_name, config_string FROM GISDB.VYR.DBTUNE WHERE keyword = ? OR keyword = ? "
           "ORDER BY parameter_name");
  o.binds({"NOPE", "DEFAULTS"});
  for (const char* c : {"KEYWORD", "PARAMETER_NAME", "CONFIG_STRING"}) o.column(c, SQL_VARCHAR, 128, 0, true);
  // The statement asks for NOPE and DEFAULTS together and gets a row for DEFAULTS alone. Falling
  // back on that row would hide the mistake, so the call must return QO_DBTUNE_KEYWORD_NOTFOUND.
  o.row({"DEFAULTS", "XML_IDX_INVALID_VALUES", "REJECT INVALID VALUES"});
  int32_t reindex = 5;
  EXPECT_EQ(DB_xml_alter_index(inst_, &column_, &index_, &index_, 0, &reindex, &reg_), QO_DBTUNE_KEYWORD_NOTFOUND);
  // The absence of both texts shows that the run ended before any index was looked for or dropped.
  EXPECT_EQ(o.statements().find("DROP INDEX"), std::string::npos);
  EXPECT_EQ(o.statements().find("sysindexes"), std::string::npos);

  // Without an index record z/OS makes no value index.
  EXPECT_EQ(vyr::db2::db_xml_value_indexes(inst_, nullptr, reg_, u"GIS.BOOKS", u"DOC", 1, false, nullptr), 0);
  // The search covers the statements of the refused call as well as those of the call without a
  // record.
  EXPECT_EQ(o.statements().find("CREATE INDEX"), std::string::npos);
}

// Tags are handled in order and the first one without a key type ends the run, so what was made
// before it has already been sent.
TEST_F(Db2ZosNativeXml, EachTagsKeysInZosTypesAndADateTagRefused) {
  std::vector<DB_XMLINDEX_TAG> tags(3);
  const char16_t* paths[] = {u"/book/title", u"/book/@o'neil", u"/book/date"};
  // Type 1 becomes varchar(100) and type 2 decfloat, while type 4, the date, has no key type here.
  const int32_t types[] = {1, 2, 4};
  for (int i = 0; i < 3; ++i) {
    vyr::core::wcopy(tags[i].tag_name, DB_XMLINDEX_TAG_NAME_LEN, paths[i]);
    tags[i].data_type = types[i];
  }
  DB_XMLINDEX_INFO index{};
  vyr::core::wcopy(index.index_name, DB_XMLINDEX_NAME_LEN, u"bk");
  index.index_type = DB_XML_INDEX_OWN;
  index.tag_count = 3;
  // The index borrows the vector's storage, so the vector must neither grow nor go away before the
  // call.
  index.tags = tags.data();
  auto& o = db2test::scripted_db2();
  // Only two statements are expected for three tags. The number at the end of each name is the
  // tag's position, from 0, and the quote in @o'neil is doubled inside the literal.
  const char* texts[] = {
      "CREATE INDEX BK_b_0 ON GIS.BOOKS (DOC) generate key using xmlpattern '/book/title'  as sql varchar(100) ",
      "CREATE INDEX BK_b_1 ON GIS.BOOKS (DOC) generate key using xmlpattern '/book/@o''neil'  as sql decfloat ",
  };
  for (const char* t : texts) o.expect(t);
  EXPECT_EQ(vyr::db2::db_xml_value_indexes(inst_, &index, reg_, u"GIS.BOOKS", u"DOC", 1, false, nullptr),
            QO_XML_TAG_TYPE_NO_VALUE_INDEX);
}

}  // namespace
