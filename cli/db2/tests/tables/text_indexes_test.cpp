// DB2 Text Search indexes of XML columns: made and refreshed in the connected user's
// schema on the secondary connection, every name and the keyword's options bound, never
// pasted into the call's text.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "tables/db2_text_indexes.h"
#include "vyr/errors.h"

namespace {

using db2test::scripted_db2;

// Scripts the text search procedure calls and checks what is bound to them. Creating an index
// checks the names, reads the keyword's options if one is given, builds one option string and
// makes the call; refreshing needs just the index name. The calls are expected on the autonomous
// connection, with the connected user as schema. Invalid names and an unknown keyword must end the
// work before any call.
constexpr const char* kCreate = "CALL SYSPROC.SYSTS_CREATE(?, ?, ?, ?, '', ?)";
constexpr const char* kUpdate = "CALL SYSPROC.SYSTS_UPDATE(?, ?, '', '', ?)";
// The rows come sorted by parameter name, which is not the order the options take in the call, so
// the option string cannot simply be joined row by row.
constexpr const char* kKeywordRead =
    "SELECT keyword, parameter_name, config_string FROM GISDB.VYR.DBTUNE WHERE keyword = ? OR keyword = ? ORDER BY "
    "parameter_name";

class Db2TextIndexes : public db2test::Db2OpenTest {
 protected:
  void SetUp() override { open_as("EDITOR1", u"editor1"); }
  // DEFAULTS is bound next to the keyword, but the rows queued here are all the keyword's own.
  void expect_keyword(const char* keyword, const std::vector<std::pair<const char*, const char*>>& rows) {
    scripted_db2().expect(kKeywordRead);
    scripted_db2().binds({keyword, "DEFAULTS"});
    scripted_db2().column("KEYWORD", SQL_VARCHAR, 32, 0, false);
    scripted_db2().column("PARAMETER_NAME", SQL_VARCHAR, 32, 0, false);
    scripted_db2().column("CONFIG_STRING", SQL_VARCHAR, 2048, 0, true);
    for (const auto& [name, value] : rows) scripted_db2().row({keyword, name, value});
  }
  // Table and column form a single bound value such as GIS.ROADS(DOC), and all options form
  // another. The last marker is the procedure's output.
  void expect_create(const std::string& source, const std::string& options) {
    scripted_db2().expect(kCreate);
    scripted_db2().on_connection(autonomous_);
    scripted_db2().binds({"EDITOR1", "DOC_TX", source, options, "<out>"});
  }
};

TEST_F(Db2TextIndexes, AnIndexIsMadeOnTheUpperCasedColumnWithTheKeywordsOptionsBound) {
  // Without a keyword there are no options.
  expect_create("GIS.ROADS(DOC)", "");
  EXPECT_EQ(vyr::db2::db_text_index_create(inst_, u"DOC_TX", u"doc", u"gis.roads", nullptr, nullptr), 0);

  // A language alone starts with a blank; the code page comes first, the rest in order.
  expect_keyword("XMLKW", {{"XML_IDX_FULLTEXT_LANGUAGE", "en_US"}});
  expect_create("ROADS(DOC)", " LANGUAGE en_US");
  EXPECT_EQ(vyr::db2::db_text_index_create(inst_, u"DOC_TX", u"DOC", u"ROADS", nullptr, u"XMLKW"), 0);
  // The directory row arrives second but its option comes after the update settings, while the
  // code page leads, so this string has no blank in front as the language-only one has.
  expect_keyword("FULLKW", {{"XML_IDX_FULLTEXT_CCSID", "1208"},
                            {"XML_IDX_FULLTEXT_IDXDIRECTORY", "/ts/idx"},
                            {"XML_IDX_FULLTEXT_LANGUAGE", "de_DE"},
                            {"XML_IDX_FULLTEXT_UPD_FREQUENCY", "'D(*)H(0)M(0)'"},
                            {"XML_IDX_FULLTEXT_UPD_MINIMUM", "10"},
                            {"XML_IDX_FULLTEXT_WKDIRECTORY", "TSADMIN"}});
  // A quote inside a keyword's value stays a bound value.
  expect_create("GIS.ROADS(DOC)",
                "CODEPAGE 1208 LANGUAGE de_DE UPDATE FREQUENCY 'D(*)H(0)M(0)' UPDATE MINIMUM 10 COLLECTION DIRECTORY "
                "/ts/idx ADMINISTRATION TABLES IN TSADMIN");
  EXPECT_EQ(vyr::db2::db_text_index_create(inst_, u"DOC_TX", u"DOC", u"GIS.ROADS", nullptr, u"FULLKW"), 0);
}

TEST_F(Db2TextIndexes, BadNamesAndAMissingKeywordSendNoCallAndAFailedCallIsTheExtendedError) {
  // One character above the limit is the shortest name that must be refused, for a create and an
  // update alike.
  const std::u16string wide(vyr::db2::kTextIndexNameChars + 1, u'X');
  EXPECT_EQ(vyr::db2::db_text_index_create(inst_, wide.c_str(), u"DOC", u"ROADS", nullptr, nullptr),
            QO_NAME_TOO_LONG);
  EXPECT_EQ(vyr::db2::db_text_index_update(inst_, wide.c_str()), QO_NAME_TOO_LONG);
  // The table name becomes part of the source value, so it has to parse as an identifier before it
  // is joined to the column; text after the name or four dotted parts are refused.
  for (const char16_t* table : {u"ROADS(DOC)', '', ?) --", u"A.B.C.D", u""})
    EXPECT_EQ(vyr::db2::db_text_index_create(inst_, u"DOC_TX", u"DOC", table, nullptr, nullptr), QO_INVALID_NAME);
  EXPECT_EQ(vyr::db2::db_text_index_create(inst_, u"DOC_TX", u"DOC) --", u"ROADS", nullptr, nullptr), QO_INVALID_NAME);
  EXPECT_EQ(vyr::db2::db_text_index_create(inst_, nullptr, u"DOC", u"ROADS", nullptr, nullptr), QO_INVALID_POINTER);

  // The read itself succeeds and returns no row; that alone is the missing keyword, and no create
  // is queued after it.
  expect_keyword("NOSUCH", {});
  EXPECT_EQ(vyr::db2::db_text_index_create(inst_, u"DOC_TX", u"DOC", u"ROADS", nullptr, u"NOSUCH"),
            QO_DBTUNE_KEYWORD_NOTFOUND);

  expect_create("ROADS(DOC)", "");
  scripted_db2().fail("38H10", -20427, "SQL20427N  An error occurred during a text search administration procedure.");
  EXPECT_EQ(vyr::db2::db_text_index_create(inst_, u"DOC_TX", u"DOC", u"ROADS", nullptr, nullptr), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, -20427);
}

TEST_F(Db2TextIndexes, AnUpdateNamesTheConnectedUsersIndex) {
  scripted_db2().expect(kUpdate);
  scripted_db2().on_connection(autonomous_);
  // Only schema and index name are bound, as the update takes no table or keyword.
  scripted_db2().binds({"EDITOR1", "DOC_TX", "<out>"});
  EXPECT_EQ(vyr::db2::db_text_index_update(inst_, u"DOC_TX"), 0);
  EXPECT_EQ(vyr::db2::db_text_index_update(nullptr, u"DOC_TX"), QO_INVALID_POINTER);
}

}  // namespace
