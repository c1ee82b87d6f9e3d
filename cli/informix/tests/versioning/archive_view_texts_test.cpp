// The archive view of a table archived in place and its edit objects on Informix: the
// view and the procedures against golden texts, the archive columns in another letter
// case kept out of the view, the parameters and the trigger arguments, the insert's row
// id given or drawn, the view naming the table without its database and the procedures
// with it, the update keeping the row id; each trigger's arguments its procedure's
// parameters one for one.
#include <sql.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "versioning/ifx_archive_view_texts.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace archive_view_cases {
namespace {

using vyr::informix::MvColumnType;

// Collapses each run of spaces to a single one, so the golden texts don't depend on how the
// generator pads its pieces: "a   b " becomes "a b ". Tabs and newlines are left alone, and a
// single blank at either end survives, which is why the golden texts below begin and end with one.
std::string blanks_normalised(const std::u16string& text) {
  std::string out;
  for (char c : vyr::core::narrow(text)) {
    if (c == ' ' && !out.empty() && out.back() == ' ') continue;
    out += c;
  }
  return out;
}

DB_REGINFO parcels() {
  DB_REGINFO r{};
  // The id goes into the generated names: 7 gives nvv7_insert for the procedure and trigger, and
  // i7_get_ids for the function that draws row ids.
  r.registration_id = 7;
  r.object_flags = DB_REG_ARCHIVING;
  vyr::core::wcopy(r.database_name, DB_REGINFO_NAME_LEN, u"gis");
  vyr::core::wcopy(r.owner, DB_REGINFO_NAME_LEN, u"editor1");
  vyr::core::wcopy(r.table_name, DB_REGINFO_TABLE_LEN, u"parcels");
  vyr::core::wcopy(r.rowid_column, DB_REGINFO_NAME_LEN, u"objectid");
  vyr::core::wcopy(r.imv_view_name, DB_REGINFO_TABLE_LEN, u"parcels_evw");
  return r;
}

// The table in its own order: the archive columns spelt in three letter cases.
const std::vector<std::u16string> kColumns = {u"objectid", u"c1", u"kwx_from_date", u"c2", u"KWX_TO_DATE",
                                              u"Kwx_Archive_Oid"};
// Parallel to kColumns by index, so the archive columns need entries too, though they never become
// parameters. Entry 3, decimal with 8 and 2, belongs to c2 and turns into "decimal ( 8 , 2 )" in
// the parameter lists.
const std::vector<MvColumnType> kTypes = {
    {u"integer", SQL_INTEGER, 10, 0}, {u"char", SQL_CHAR, 10, 0},      {u"datetime year to fraction", SQL_TIMESTAMP, 25, 5},
    {u"decimal", SQL_DECIMAL, 8, 2},  {u"datetime year to fraction", SQL_TIMESTAMP, 25, 5}, {u"serial", SQL_INTEGER, 10, 0}};

// The end date that marks a version as current. The view filters on it, new versions are stored
// with it, and delete and update find the row to close by comparing with it, so all the texts must
// spell the same value.
constexpr const char* kOpen = "DATETIME(9999-12-31 23:59:59.00000) YEAR TO FRACTION(5)";

TEST(InformixArchiveView, TheViewShowsTheCurrentVersionsOfTheDataColumns) {
  std::u16string sql;
  ASSERT_EQ(vyr::informix::db_archive_view_make_sql(nullptr, parcels(), kColumns, &sql), 0);
  EXPECT_EQ(vyr::core::narrow(sql), std::string("CREATE VIEW editor1.parcels_evw AS SELECT objectid,c1,c2 FROM "
                                                "editor1.parcels WHERE KWX_TO_DATE = ") +
                                        kOpen);
}

TEST(InformixArchiveView, TheProceduresKeepEveryVersion) {
  // A null row id makes the procedure draw one from the id function; a given id is used as it is.
  // The new version starts at the current UTC time and ends at the open date.
  const std::string insert =
      " CREATE PROCEDURE editor1.nvv7_insert ( new_objectid_val integer , new_c1_val char ( 10 ) , new_c2_val decimal "
      "( 8 , 2 ) ) DEFINE l_rowid BIGINT ; DEFINE l_num_ids BIGINT ; BEGIN /** Generate new ROWID value if "
      "appropriate. **/ IF new_objectid_val IS NOT NULL THEN LET l_rowid = new_objectid_val ; ELSE EXECUTE FUNCTION "
      "gis:editor1.i7_get_ids ( 2 , 1 ) INTO l_rowid , l_num_ids ; END IF ; /** INSERT INTO business table. **/ INSERT "
      "INTO gis:editor1.parcels ( objectid , c1 , kwx_from_date , c2 , KWX_TO_DATE ) VALUES ( l_rowid , new_c1_val , "
      "vyr.current_UTC_time() , new_c2_val , " + std::string(kOpen) + "); END ; END PROCEDURE ";
  // Deleting removes no row: it sets the end date of the current version to now. Without the test
  // on the open date, the older versions sharing that objectid would have their end dates
  // overwritten.
  const std::string remove =
      " CREATE PROCEDURE editor1.nvv7_delete ( old_objectid_val INT ) BEGIN UPDATE gis:editor1.parcels SET KWX_TO_DATE "
      "= vyr.current_UTC_time() WHERE objectid = old_objectid_val AND KWX_TO_DATE = " + std::string(kOpen) +
      " ; END ; END PROCEDURE ";
  // The order matters: the current version is closed before the new one is inserted, because both
  // carry the same objectid and the open date, and an update run second would close the new row as
  // well. The time is read once into a variable, so the old version ends exactly where the new one
  // starts.
  const std::string update =
      " CREATE PROCEDURE editor1.nvv7_update ( old_objectid_val integer , new_c1_val char ( 10 ) , new_c2_val decimal "
      "( 8 , 2 ) ) DEFINE l_current_timestamp DATETIME YEAR TO FRACTION (5) ; DEFINE l_maximum_timestamp DATETIME YEAR "
      "TO FRACTION (5) ; BEGIN /** Get timestamp values. **/ LET l_current_timestamp = vyr.current_UTC_time() ; LET "
      "l_maximum_timestamp = " + std::string(kOpen) + " ; /** UPDATE base table. **/ UPDATE gis:editor1.parcels SET "
      "KWX_TO_DATE = l_current_timestamp WHERE objectid = old_objectid_val AND KWX_TO_DATE = l_maximum_timestamp; /** "
      "INSERT INTO base table. **/ INSERT INTO gis:editor1.parcels ( objectid , c1 , kwx_from_date , c2 , KWX_TO_DATE "
      ") VALUES ( old_objectid_val , new_c1_val , l_current_timestamp , new_c2_val , " + std::string(kOpen) +
      "); END ; END PROCEDURE ";
  // Indexed by kind: 0 is insert, 1 is delete, 2 is update.
  const std::string want[] = {insert, remove, update};
  for (int kind = 0; kind < 3; ++kind) {
    SCOPED_TRACE(kind);
    std::u16string sql;
    ASSERT_EQ(vyr::informix::db_archive_procedure_make_sql(nullptr, parcels(), kColumns, kTypes, kind, &sql), 0);
    EXPECT_EQ(blanks_normalised(sql), want[kind]);
    EXPECT_EQ(vyr::core::narrow(sql).find("rchive_oid"), std::string::npos) << "the serial numbers each version";
  }
  // The delete does not read the columns; another kind writes nothing.
  std::u16string sql = u"left over";
  ASSERT_EQ(vyr::informix::db_archive_procedure_make_sql(nullptr, parcels(), {u"not a name"}, {{}}, 1, &sql), 0);
  EXPECT_EQ(blanks_normalised(sql), remove);
  // An unknown kind returns 0 with an empty text, not an error. The string still holds the delete
  // procedure from the call above, so this also shows that the output is cleared.
  ASSERT_EQ(vyr::informix::db_archive_procedure_make_sql(nullptr, parcels(), kColumns, kTypes, 3, &sql), 0);
  EXPECT_TRUE(sql.empty());
}

// Each trigger's arguments are its procedure's parameters one for one: new.c to
// new_c_val, old.c to old_c_val; the archive columns in none of them.
TEST(InformixArchiveView, EachTriggersArgumentsAreItsProceduresParameters) {
  // Brings both spellings to one form: new.c1 and new_c1_val each yield "new_c1_val". The column
  // part of the pattern is lazy so that the optional suffix can match; a greedy one would swallow
  // it and give "new_c1_val_val" for the parameter.
  const auto names = [](const std::string& region) {
    std::vector<std::string> out;
    static const std::regex name(R"((new|old)[._](\w+?)(_val)?\b)");
    for (auto it = std::sregex_iterator(region.begin(), region.end(), name); it != std::sregex_iterator(); ++it)
      out.push_back(std::string((*it)[1]) + "_" + std::string((*it)[2]) + "_val");
    return out;
  };
  // The update passes old.objectid and leaves new.objectid out, so an edit through the view cannot
  // change the row id.
  const std::string triggers[] = {
      " CREATE TRIGGER editor1.nvv7_insert INSTEAD OF INSERT ON editor1.parcels_evw REFERENCING NEW AS new FOR EACH ROW "
      "( EXECUTE PROCEDURE editor1.nvv7_insert ( new.objectid , new.c1 , new.c2 ) ) ",
      " CREATE TRIGGER editor1.nvv7_delete INSTEAD OF DELETE ON editor1.parcels_evw REFERENCING OLD AS old FOR EACH ROW "
      "( EXECUTE PROCEDURE editor1.nvv7_delete ( old.objectid ) ) ",
      " CREATE TRIGGER editor1.nvv7_update INSTEAD OF UPDATE ON editor1.parcels_evw REFERENCING NEW AS new OLD AS old "
      "FOR EACH ROW ( EXECUTE PROCEDURE editor1.nvv7_update ( old.objectid , new.c1 , new.c2 ) ) "};
  for (int kind = 0; kind < 3; ++kind) {
    SCOPED_TRACE(kind);
    std::u16string trigger, procedure;
    ASSERT_EQ(vyr::informix::db_archive_trigger_make_sql(nullptr, parcels(), kColumns, kind, &trigger), 0);
    ASSERT_EQ(vyr::informix::db_archive_procedure_make_sql(nullptr, parcels(), kColumns, kTypes, kind, &procedure), 0);
    EXPECT_EQ(blanks_normalised(trigger), triggers[kind]);
    const std::string t = vyr::core::narrow(trigger), p = vyr::core::narrow(procedure);
    // The procedure is cut before its body, which uses the parameter names again and would add
    // extra matches. Delete has no DEFINE, so that search gives npos and the minimum falls on
    // BEGIN. For kind 2 both sides give old_objectid_val, new_c1_val, new_c2_val, in that order.
    EXPECT_EQ(names(t.substr(t.find("EXECUTE PROCEDURE"))), names(p.substr(0, std::min(p.find(" DEFINE"), p.find(" BEGIN")))));
  }
}

TEST(InformixArchiveView, AViewWithoutDataColumnsIsRefused) {
  // The second list is not empty, but nothing is left of it once the archive columns are taken
  // out.
  const std::vector<std::vector<std::u16string>> cases = {{}, {u"kwx_from_date", u"KWX_TO_DATE"}};
  for (const auto& columns : cases) {
    std::u16string sql = u"untouched";
    EXPECT_EQ(vyr::informix::db_archive_view_make_sql(nullptr, parcels(), columns, &sql), QO_INVALID_PARAM_VALUE);
    // A refusal leaves the caller's string as it was, unlike the unknown procedure kind, which
    // empties it.
    EXPECT_EQ(sql, u"untouched");
  }
}

TEST(InformixArchiveView, NamesThatAreNotPlainWriteNothing) {
  std::u16string sql;
  DB_REGINFO bad = parcels();
  vyr::core::wcopy(bad.imv_view_name, DB_REGINFO_TABLE_LEN, u"v; drop table parcels");
  EXPECT_EQ(vyr::informix::db_archive_view_make_sql(nullptr, bad, kColumns, &sql), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(vyr::informix::db_archive_trigger_make_sql(nullptr, bad, kColumns, 1, &sql), QO_INVALID_PARAM_VALUE);
  // The procedure's text names the table and not the view, so a bad column name is used to provoke
  // the refusal here. Two types are passed to match the two columns.
  EXPECT_EQ(vyr::informix::db_archive_procedure_make_sql(nullptr, parcels(), {u"objectid", u"c 1"},
                                                         {kTypes[0], kTypes[1]}, 0, &sql),
            QO_INVALID_PARAM_VALUE);
  EXPECT_TRUE(sql.empty());
  // Kind 3 is just past the known range of 0 to 2, and the answer is an empty name.
  EXPECT_EQ(vyr::informix::db_make_nvv_trigger_name(7, 3), u"");
}

}  // namespace
}  // namespace archive_view_cases
