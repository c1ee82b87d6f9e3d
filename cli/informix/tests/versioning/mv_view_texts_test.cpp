// The texts of a multiversioned table's view and its triggers on Informix, held against
// golden texts: the state column in any case is the constant 0 in the base branch and
// never passed on, the adds table's column order kept, names checked before any text.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "versioning/ifx_mv_view_texts.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace {

using vyr::informix::db_mv_trigger_make_sql;
using vyr::informix::db_mv_view_make_sql;

// The row id sits second and the state column last, so a generator that moved either to the front
// would no longer match the texts expected below.
const std::vector<std::u16string> kMvColumns = {u"name", u"objectid", u"shape", u"vyr_state_id"};

// Registration id 12 gives the names a12, d12 and v12_insert in the expected texts. The flags stay
// zero from the value initialization, and the generators still answer 0. An empty database name
// takes the "gis:" prefix off the tables.
DB_REGINFO mv_parcels(const char16_t* database = u"gis") {
  DB_REGINFO r{};
  r.registration_id = 12;
  vyr::core::wcopy(r.database_name, DB_REGINFO_NAME_LEN, database);
  vyr::core::wcopy(r.owner, DB_REGINFO_NAME_LEN, u"editor1");
  vyr::core::wcopy(r.table_name, DB_REGINFO_TABLE_LEN, u"parcels");
  vyr::core::wcopy(r.rowid_column, DB_REGINFO_NAME_LEN, u"objectid");
  vyr::core::wcopy(r.imv_view_name, DB_REGINFO_TABLE_LEN, u"parcels_mv");
  return r;
}

std::string mv_text(const std::u16string& s) { return vyr::core::narrow(s); }

// The lineage condition stands three times in the view: on the deletes in each branch and on the
// adds rows' own state. Its leading and trailing spaces count, since the whole text is compared.
constexpr const char* kMvLineage =
    " IN (  SELECT sl.lineage_id  FROM vyr.state_lineages sl, vyr.states s  WHERE s.state_id = vyr.current_state()  "
    "AND sl.lineage_name = s.lineage_name  AND sl.lineage_id <= s.state_id ) ";

TEST(InformixMvTexts, TheViewUnitesTheBaseRowsNotDeletedWithTheLineagesAdds) {
  std::u16string sql;
  ASSERT_EQ(db_mv_view_make_sql(nullptr, mv_parcels(), kMvColumns, &sql), 0);
  // For example, row 5 edited at state 9 has a d12 entry with VYR_STATE_ID 0 and DELETED_AT 9,
  // which hides its base row, and an a12 row at state 9, which the second branch returns. A later
  // edit at 12 adds an entry with state 9 deleted at 12, so only the newest copy shows. The
  // branches cannot both return that row, which is why UNION ALL is enough.
  const std::string want =
      std::string(" CREATE VIEW editor1.parcels_mv (  name, objectid, shape, vyr_state_id  ) AS  SELECT "
                  "b.name,b.objectid,b.shape,0 vyr_state_id  FROM gis:editor1.parcels b WHERE NOT EXISTS  ( SELECT "
                  "VYR_DELETES_ROW_ID , VYR_STATE_ID FROM gis:'editor1'.d12 d  WHERE d.VYR_STATE_ID = 0 AND  "
                  "d.DELETED_AT") +
      kMvLineage +
      "AND  b.objectid = d.VYR_DELETES_ROW_ID )  UNION ALL  SELECT a.name,a.objectid,a.shape,a.vyr_state_id  FROM "
      "gis:'editor1'.a12 a  WHERE NOT EXISTS  ( SELECT VYR_DELETES_ROW_ID , VYR_STATE_ID FROM gis:'editor1'.d12 d  "
      "WHERE d.DELETED_AT" +
      kMvLineage + "AND  a.objectid = d.VYR_DELETES_ROW_ID AND  a.VYR_STATE_ID = d.VYR_STATE_ID ) AND  a.VYR_STATE_ID" +
      kMvLineage;
  EXPECT_EQ(mv_text(sql), want);

  // Without a database the business table is the owner's; a state column in upper case
  // is the constant too.
  ASSERT_EQ(db_mv_view_make_sql(nullptr, mv_parcels(u""), {u"objectid", u"VYR_STATE_ID"}, &sql), 0);
  // The alias keeps the spelling the caller gave, while the value is still 0.
  EXPECT_NE(mv_text(sql).find("SELECT b.objectid,0 VYR_STATE_ID  FROM editor1.parcels b WHERE"), std::string::npos)
      << mv_text(sql);
  EXPECT_NE(mv_text(sql).find("SELECT a.objectid,a.VYR_STATE_ID  FROM 'editor1'.a12 a"), std::string::npos);
}

TEST(InformixMvTexts, EachTriggerPassesItsProceduresParametersInOrder) {
  // The insert passes the plain columns in order and then the row id; the delete passes the old
  // state and the old row id; the update passes the insert's list followed by the delete's. An
  // empty text is wanted for a kind outside 0 to 2, which is not an error.
  struct Case {
    int kind;
    const char* want;
  } cases[] = {
      {0,
       " CREATE TRIGGER editor1.v12_insert INSTEAD OF INSERT ON editor1.parcels_mv REFERENCING NEW AS new  FOR EACH "
       "ROW ( EXECUTE PROCEDURE editor1.v12_insert (  new.name ,  new.shape , new.objectid ) ) "},
      {1,
       " CREATE TRIGGER editor1.v12_delete INSTEAD OF DELETE ON editor1.parcels_mv REFERENCING OLD AS old  FOR EACH "
       "ROW ( EXECUTE PROCEDURE editor1.v12_delete ( old.VYR_STATE_ID , old.objectid ) ) "},
      {2,
       " CREATE TRIGGER editor1.v12_update INSTEAD OF UPDATE ON editor1.parcels_mv REFERENCING NEW AS new OLD AS old  "
       "FOR EACH ROW ( EXECUTE PROCEDURE editor1.v12_update (  new.name ,  new.shape , new.objectid , "
       "old.VYR_STATE_ID , old.objectid ) ) "},
      {3, ""},
      {-1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // Starting from a filled string shows that kinds 3 and -1 clear the output rather than leave
    // it untouched.
    std::u16string sql = u"left over";
    ASSERT_EQ(db_mv_trigger_make_sql(nullptr, mv_parcels(), kMvColumns, c.kind, &sql), 0);
    EXPECT_EQ(mv_text(sql), c.want);
  }
  // A delete does not depend on the columns.
  std::u16string with, without;
  ASSERT_EQ(db_mv_trigger_make_sql(nullptr, mv_parcels(), kMvColumns, 1, &with), 0);
  // This column name has spaces and still passes, because the delete trigger refers only to the
  // state and row id columns.
  ASSERT_EQ(db_mv_trigger_make_sql(nullptr, mv_parcels(), {u"not a name"}, 1, &without), 0);
  EXPECT_EQ(with, without);
}

// A name that is not one plain name is refused before any text is built.
TEST(InformixMvTexts, NamesThatAreNotPlainAreRefused) {
  // Each record has just one bad field, so a refusal can be traced to that field's check.
  DB_REGINFO owner = mv_parcels(), view = mv_parcels(), key = mv_parcels();
  vyr::core::wcopy(owner.owner, DB_REGINFO_NAME_LEN, u"editor1; drop table x");
  vyr::core::wcopy(view.imv_view_name, DB_REGINFO_TABLE_LEN, u"v\"x");
  vyr::core::wcopy(key.rowid_column, DB_REGINFO_NAME_LEN, u"id)--");
  for (const DB_REGINFO* r : {&owner, &view, &key}) {
    std::u16string sql;
    EXPECT_EQ(db_mv_view_make_sql(nullptr, *r, kMvColumns, &sql), QO_INVALID_PARAM_VALUE);
    EXPECT_EQ(db_mv_trigger_make_sql(nullptr, *r, kMvColumns, 0, &sql), QO_INVALID_PARAM_VALUE);
    // The string was empty before both calls, so this shows that a refusal writes no partial text.
    EXPECT_TRUE(sql.empty());
  }
  std::u16string sql;
  EXPECT_EQ(db_mv_view_make_sql(nullptr, mv_parcels(), {u"name", u"x, y"}, &sql), QO_INVALID_PARAM_VALUE);
  // Kind 2 is used because its parameter list is built from the columns; "x, y" would read as two
  // of them.
  EXPECT_EQ(db_mv_trigger_make_sql(nullptr, mv_parcels(), {u"name", u"x, y"}, 2, &sql), QO_INVALID_PARAM_VALUE);
}

}  // namespace
