// Views dropped by their parsed name (lower case folded, quoted parts kept, anything that
// is no identifier delimited or refused before a statement), the DBMS's answers mapped,
// the multiversioned-view lookup with both parts bound, and the engine's internal names.
#include <string>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "tables/db2_views.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace {

using db2test::scripted_db2;

// Exercises the view helpers on DB2 through scripted answers: dropping a view, finding the table
// behind a multiversioned view, telling views from tables in the catalogue, and recognising the
// engine's internal table names. The tests compare the statements and binds sent, the return
// codes, and the commits logged by the scripted driver. That log and the list of statements grow
// through a test, so a test notes their state first and compares what came after. EDITOR1 is the
// connected user, which decides the owner of an unqualified view in the multiversioned lookup.
class Db2Views : public db2test::Db2OpenTest {
 protected:
  void SetUp() override { open_as("EDITOR1", u"editor1"); }
};

TEST_F(Db2Views, TheDropNamesTheViewAsDb2TakesItAndCommits) {
  // The database part is dropped when it is the connected one, and a quoted part keeps its case
  // and its doubled quotes. The last case splits at its dot: "v1; drop table gis" is no plain
  // identifier, so it loses its blanks, is upper-cased and delimited as "V1;DROPTABLEGIS", and the
  // whole stays one view's name.
  struct Case {
    const char16_t* given;
    const char* sql;
  } cases[] = {
      {u"gis.roads_v", "DROP VIEW GIS.ROADS_V"},
      {u"roads_v", "DROP VIEW ROADS_V"},
      {u"GISDB.gis.roads_v", "DROP VIEW GIS.ROADS_V"},
      {u"\"MapEd\".v1", "DROP VIEW \"MapEd\".V1"},
      {u"\"Map\"\"s\".v1", "DROP VIEW \"Map\"\"s\".V1"},
      {u"v1; drop table gis.parcels", "DROP VIEW \"V1;DROPTABLEGIS\".PARCELS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    // The log holds the earlier cases' commits too; the text from this mark on is this drop's
    // alone, exactly one commit.
    const size_t mark = scripted_db2().transactions().size();
    scripted_db2().expect(c.sql);
    scripted_db2().on_connection(primary_);
    EXPECT_EQ(DB_view_drop(inst_, c.given), 0);
    EXPECT_EQ(scripted_db2().transactions().substr(mark), "commit " + std::to_string(primary_) + ";");
  }
}

TEST_F(Db2Views, NamesThatAreNoViewNameAreRefusedBeforeAnyStatement) {
  const std::string before = scripted_db2().statements();
  // In turn: a control character, an empty view part, a single quote mark inside a quoted part,
  // and a quoted part never closed.
  EXPECT_EQ(DB_view_drop(inst_, u"gis.v\x01"), QO_INVALID_NAME);
  EXPECT_EQ(DB_view_drop(inst_, u"gis."), QO_INVALID_NAME);
  EXPECT_EQ(DB_view_drop(inst_, u"\"gis\"x\".v"), QO_INVALID_NAME);
  EXPECT_EQ(DB_view_drop(inst_, u"\"gis.v"), QO_INVALID_NAME);
  // A well-formed name in another database is told apart from a malformed one by its own code.
  EXPECT_EQ(DB_view_drop(inst_, u"OTHERDB.GIS.V1"), QO_INVALID_DATABASE);
  EXPECT_EQ(DB_view_drop(inst_, nullptr), QO_INVALID_POINTER);
  EXPECT_EQ(scripted_db2().statements(), before);
}

TEST_F(Db2Views, TheDbmsAnswersOfADropAreMapped) {
  // An undefined name, -204, becomes QO_TABLE_NOEXIST even though a view was asked for; a missing
  // privilege, -551, becomes QO_NO_PERMISSIONS; -904, an unavailable resource, ends as
  // QO_DB_IO_ERROR.
  scripted_db2().expect("DROP VIEW GIS.NOSUCH");
  scripted_db2().fail("42704", -204, "SQL0204N  \"GIS.NOSUCH\" is an undefined name.");
  EXPECT_EQ(DB_view_drop(inst_, u"GIS.NOSUCH"), QO_TABLE_NOEXIST);
  // The mapped code loses the DBMS's own number, which stays readable in the instance's xerr.
  EXPECT_EQ(inst_->common.xerr.dbms_code, -204);
  scripted_db2().expect("DROP VIEW GIS.V2");
  scripted_db2().fail("42501", -551, "SQL0551N  \"EDITOR1\" does not have the required privilege.");
  EXPECT_EQ(DB_view_drop(inst_, u"GIS.V2"), QO_NO_PERMISSIONS);
  scripted_db2().expect("DROP VIEW GIS.V3");
  scripted_db2().fail("57011", -904, "SQL0904N  Unsuccessful execution caused by an unavailable resource.");
  EXPECT_EQ(DB_view_drop(inst_, u"GIS.V3"), QO_DB_IO_ERROR);
}

// The view's name is bound before its owner, the reverse of their order in "gis.roads_mv".
constexpr const char* kMvLookup =
    "SELECT table_name FROM GISDB.VYR.TABLE_REGISTRY WHERE imv_view_name = ? AND owner = ? ";

TEST_F(Db2Views, TheMultiversionedViewLookupBindsTheParsedName) {
  VYRWCHAR table[DB_REGINFO_TABLE_LEN] = {u'x'};
  scripted_db2().expect(kMvLookup);
  scripted_db2().binds({"ROADS_MV", "GIS"});
  scripted_db2().column("TABLE_NAME", SQL_VARCHAR, 160, 0, false);
  scripted_db2().row({"ROADS"});
  ASSERT_EQ(DB_is_mv_view(inst_, u"gis.roads_mv", table), 0);
  EXPECT_EQ(vyr::core::narrow(table), "ROADS");

  // The connected user owns an unqualified view; no row is no multiversioned view.
  scripted_db2().expect(kMvLookup);
  // The apostrophe is bound as it stands, not doubled, because the name travels as a value and not
  // as part of the statement's text.
  scripted_db2().binds({"O'BRIEN_V", "EDITOR1"});
  scripted_db2().column("TABLE_NAME", SQL_VARCHAR, 160, 0, false);
  ASSERT_EQ(DB_is_mv_view(inst_, u"o'brien_v", table), 0);
  // `table` still held ROADS from the lookup before, so the empty name shows that the buffer is
  // cleared when no row is found.
  EXPECT_EQ(vyr::core::narrow(table), "");

  scripted_db2().expect(kMvLookup);
  scripted_db2().binds({"V", "GIS"});
  scripted_db2().fail("42704", -204, "SQL0204N  \"VYR.TABLE_REGISTRY\" is an undefined name.");
  // Filled again because the lookup before left it empty; otherwise the check that a failure
  // clears it would prove nothing.
  table[0] = u'x';
  // The same -204 that a drop maps to QO_TABLE_NOEXIST is an I/O error here: it is the registry
  // that is missing, not the view asked about.
  EXPECT_EQ(DB_is_mv_view(inst_, u"GIS.V", table), QO_DB_IO_ERROR);
  EXPECT_EQ(table[0], 0);
  EXPECT_EQ(inst_->common.xerr.dbms_code, -204);
}

TEST_F(Db2Views, TheCatalogueTellsViewsAndMarksARegisteredView) {
  const char* kIsView =
      " SELECT COUNT(*)  FROM SYSCAT.TABLES st  WHERE st.TYPE = 'V'  AND st.TABSCHEMA = ?  AND st.TABNAME = ? ";
  bool is_view = false;
  scripted_db2().expect(kIsView);
  scripted_db2().on_connection(primary_);
  scripted_db2().binds({"GIS", "ROADS_V"});
  scripted_db2().column("1", SQL_INTEGER, 10, 0, false);
  scripted_db2().row({"1"});
  // The helper takes the name before the owner, while the statement binds the owner first.
  ASSERT_EQ(vyr::db2::db_table_is_view(inst_, u"ROADS_V", u"GIS", &is_view), 0);
  EXPECT_TRUE(is_view);
  scripted_db2().expect(kIsView);
  scripted_db2().binds({"GIS", "ROADS"});
  scripted_db2().column("1", SQL_INTEGER, 10, 0, false);
  scripted_db2().row({"0"});
  // `is_view` is still true from the call before, so the false below must have been written by
  // this one.
  ASSERT_EQ(vyr::db2::db_table_is_view(inst_, u"ROADS", u"GIS", &is_view), 0);
  EXPECT_FALSE(is_view);

  const char* kType = "SELECT t.TYPE FROM SYSCAT.TABLES t WHERE t.TABSCHEMA = ? AND t.TABNAME = ?";
  DB_REGINFO reg{};
  vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"GIS");
  vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"ROADS_V");
  reg.object_flags = 0x3;
  size_t mark = scripted_db2().transactions().size();
  scripted_db2().expect(kType);
  scripted_db2().binds({"GIS", "ROADS_V"});
  scripted_db2().column("TYPE", SQL_CHAR, 1, 0, false);
  scripted_db2().row({"V"});
  ASSERT_EQ(vyr::db2::db_is_object_view(inst_, &reg), 0);
  // One bit, 0x80, is added to the flags already there: 0x3 | 0x80 = 0x83.
  EXPECT_EQ(reg.object_flags, 0x83);
  EXPECT_EQ(scripted_db2().transactions().substr(mark), "commit " + std::to_string(primary_) + ";");

  // A table, and an object the catalogue does not list, keep their flags.
  for (const char* type : {"T", static_cast<const char*>(nullptr)}) {
    reg.object_flags = 0x3;
    scripted_db2().expect(kType);
    scripted_db2().binds({"GIS", "ROADS_V"});
    scripted_db2().column("TYPE", SQL_CHAR, 1, 0, false);
    // For the null case the column is declared without a row, which is an object the catalogue
    // does not list; it is no error.
    if (type) scripted_db2().row({type});
    ASSERT_EQ(vyr::db2::db_is_object_view(inst_, &reg), 0);
    EXPECT_EQ(reg.object_flags, 0x3);
  }

  // Marked anew, so that the transactions of the calls above do not count. After the failed select
  // the log must gain nothing, whereas the successful read above ended in a commit.
  mark = scripted_db2().transactions().size();
  scripted_db2().expect(kType);
  scripted_db2().binds({"GIS", "ROADS_V"});
  scripted_db2().fail("57011", -904, "SQL0904N  Unsuccessful execution caused by an unavailable resource.");
  EXPECT_EQ(vyr::db2::db_is_object_view(inst_, &reg), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, -904);
  EXPECT_EQ(scripted_db2().transactions().substr(mark), "");
}

// The letter may be in either case and the digits may be missing, so "A" alone is internal. "A12B"
// fails on the letter after its digits, "AB" on its second character, and "B12" on its first
// letter.
TEST_F(Db2Views, InternalNamesAreALetterOfTheSideTablesAndDigits) {
  struct Case {
    const char16_t* name;
    bool internal;
  } cases[] = {
      {u"A12", true}, {u"d7", true}, {u"I3", true}, {u"l40", true}, {u"A", true},
      {u"A12B", false}, {u"AB", false}, {u"B12", false}, {u"", false}, {u"ROADS", false},
  };
  inst_->has_system_tables = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(vyr::core::narrow(c.name));
    EXPECT_EQ(vyr::db2::db_table_name_is_internal(inst_, c.name), c.internal);
  }
  // The instance's flag decides before the name does: A12, internal above, is an ordinary name
  // once the flag is 0.
  inst_->has_system_tables = 0;
  EXPECT_FALSE(vyr::db2::db_table_name_is_internal(inst_, u"A12")) << "without the engine's tables";
}

}  // namespace
