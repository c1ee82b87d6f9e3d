// The keys of a table archived in place on Informix: every primary key, unique
// constraint and unique index dropped and made again under its own name with
// KWX_TO_DATE as its last key column (never twice), or without it when archiving stops;
// a descending column keeps " DESC"; a table without keys is only counted; nothing is
// committed.
#include <sql.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "archive/ifx_archive_keys.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace archive_key_cases {
namespace {

// Both the COUNT(*) and the name reads build on this text. It stops inside an open quote, so the
// caller supplies the constraint type and closes it: "P' " for the primary key, "U' " for unique
// constraints.
constexpr const char* kConstraintsFrom =
    " FROM   informix.systables st ,   informix.sysindices si ,   informix.sysconstraints so  WHERE st.owner = ?  AND "
    "st.tabname = ?  AND st.tabid = si.tabid  AND si.idxname = so.idxname  AND so.constrtype = '";
// The outer join with "constrname IS NULL" keeps only unique indexes that back no constraint. An
// index behind a unique constraint is thus met once, through its constraint, and not rebuilt again
// here.
constexpr const char* kUniqueIndexesFrom =
    " FROM    informix.systables st ,    informix.sysindices si      LEFT OUTER JOIN informix.sysconstraints so        "
    "ON ( si.idxname = so.idxname )  WHERE st.owner = ?  AND st.tabname = ?  AND st.tabid = si.tabid  AND si.idxtype "
    "= 'U'  AND so.constrname IS NULL ";
// A negative column number marks a descending key part, hence the ABS in the join to syscolumns.
// With -3 at indexpart 1 the row is column 3, is_ascending 0, column_sequence 2. ORDER BY 3
// returns the columns in key order, which the rebuilt key has to repeat.
constexpr const char* kKeyColumns =
    " SELECT    sc.colname,    ( CASE WHEN ikeyextractcolno(si.indexkeys,i.indexpart) < 0      THEN 0      ELSE 1   "
    "   END ) AS is_ascending,    (i.indexpart + 1) AS column_sequence  FROM    informix.systables st,    "
    "informix.sysindices si,    informix.syscolumns sc,    TABLE(MULTISET{0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15}) AS "
    "i(indexpart)  WHERE st.owner = ?  AND st.tabname = ?  AND si.idxname = ?  AND st.tabid = sc.tabid  AND st.tabid "
    "= si.tabid  AND sc.colno = ABS ( ikeyextractcolno(si.indexkeys,i.indexpart) )  ORDER BY 3 ";

class InformixArchiveKeys : public ifxtest::Scripted {
 protected:
  void SetUp() override {
    Scripted::SetUp();
    open_ready();
    // Reset follows the opening, so what a test scripts next starts with the rebuild's own
    // statements.
    odbc_.reset();
  }
  void expect(const std::string& sql) {
    odbc_.expect(sql.c_str());
    // Ties the statement just expected to the primary connection; binds, columns and rows added
    // afterwards belong to that same statement.
    odbc_.on_connection(first_);
  }
  void count(const std::string& sql, const char* n) {
    expect(sql);
    odbc_.binds({"editor1", "parcels"});
    odbc_.column("(count(*))", SQL_INTEGER, 10, 0, false);
    odbc_.row({n});
  }
  // Scripts the order the rebuild must follow: each kind is counted and its keys remade before the
  // next kind is counted. A count of "0" skips the callback, so a test that passes only zeros can
  // leave the three functions unset.
  void counts(const char* p, const char* u, const char* i) {
    count(std::string(" SELECT COUNT(*) ") + kConstraintsFrom + "P' ", p);
    if (std::string(p) != "0") rebuild_pk();
    count(std::string(" SELECT COUNT(*) ") + kConstraintsFrom + "U' ", u);
    if (std::string(u) != "0") rebuild_unique();
    count(std::string(" SELECT COUNT(*) ") + kUniqueIndexesFrom, i);
    if (std::string(i) != "0") rebuild_index();
  }
  // Each row is column name, is_ascending and column_sequence, as text. The index name is bound
  // exactly as the catalogue gave it, leading space included.
  void key_columns(const char* index, const std::vector<std::vector<const char*>>& rows) {
    expect(kKeyColumns);
    odbc_.binds({"editor1", "parcels", index});
    odbc_.column("colname", SQL_WVARCHAR, 128, 0, false);
    odbc_.column("is_ascending", SQL_INTEGER, 10, 0, false);
    odbc_.column("column_sequence", SQL_INTEGER, 10, 0, false);
    for (const auto& r : rows) odbc_.row(r);
  }
  // The scripted keys: the primary key over objectid and a descending c1, the unique
  // constraint over code (already ending in KWX_TO_DATE), the unique index over tag.
  std::function<void()> rebuild_pk, rebuild_unique, rebuild_index;
  std::string to_date;
};

TEST_F(InformixArchiveKeys, EachKeyIsMadeAgainEndingInTheToDateOnce) {
  for (bool with : {true, false}) {
    SCOPED_TRACE(with);
    odbc_.reset();
    const std::string tail = with ? ", KWX_TO_DATE" : "";
    // The lambdas hold tail by reference, so they must run within the same pass of the loop;
    // counts() calls them there.
    rebuild_pk = [&] {
      expect(std::string(" SELECT so.constrname, si.idxname ") + kConstraintsFrom + "P' ");
      odbc_.binds({"editor1", "parcels"});
      odbc_.column("constrname", SQL_WVARCHAR, 128, 0, false);
      odbc_.column("idxname", SQL_WVARCHAR, 128, 0, false);
      odbc_.row({"parcels_pk", " 104_7"});
      // c1 has is_ascending 0, so the key comes back as "objectid, c1 DESC, KWX_TO_DATE", or as
      // "objectid, c1 DESC" when with is false.
      key_columns(" 104_7", {{"objectid", "1", "1"}, {"c1", "0", "2"}});
      expect("ALTER TABLE editor1.parcels DROP CONSTRAINT parcels_pk ");
      expect("ALTER TABLE editor1.parcels ADD CONSTRAINT PRIMARY KEY ( objectid, c1 DESC" + tail +
             " ) CONSTRAINT parcels_pk");
    };
    rebuild_unique = [&] {
      expect(std::string(" SELECT so.constrname, si.idxname ") + kConstraintsFrom + "U' ");
      odbc_.binds({"editor1", "parcels"});
      odbc_.column("constrname", SQL_WVARCHAR, 128, 0, false);
      odbc_.column("idxname", SQL_WVARCHAR, 128, 0, false);
      odbc_.row({"parcels_code_uk", " 104_8"});
      // The catalogue spells the column in lower case, yet it must be recognised as the to-date:
      // the result is "code, KWX_TO_DATE" or just "code", never both spellings.
      key_columns(" 104_8", {{"code", "1", "1"}, {"kwx_to_date", "1", "2"}});
      expect("ALTER TABLE editor1.parcels DROP CONSTRAINT parcels_code_uk ");
      expect("ALTER TABLE editor1.parcels ADD CONSTRAINT UNIQUE ( code" + tail + " ) CONSTRAINT parcels_code_uk");
    };
    rebuild_index = [&] {
      expect(std::string(" SELECT si.idxname ") + kUniqueIndexesFrom);
      odbc_.binds({"editor1", "parcels"});
      odbc_.column("idxname", SQL_WVARCHAR, 128, 0, false);
      odbc_.row({"parcels_tag_ux"});
      key_columns("parcels_tag_ux", {{"tag", "0", "1"}});
      // No constraint owns this index, so it is dropped and created directly by its own name.
      expect("DROP INDEX parcels_tag_ux");
      expect("CREATE UNIQUE INDEX parcels_tag_ux ON editor1.parcels ( tag DESC" + tail + " )");
    };
    // The whole script has to be queued before the call below consumes it.
    counts("1", "1", "1");
    EXPECT_EQ(vyr::informix::S_rebuild_unique_keys(inst_, u"editor1", u"parcels", with), 0) << odbc_.faults();
    EXPECT_EQ(odbc_.transactions(), "") << "the caller's unit holds them";
  }
}

TEST_F(InformixArchiveKeys, ATableWithoutKeysIsOnlyCounted) {
  counts("0", "0", "0");
  EXPECT_EQ(vyr::informix::S_rebuild_unique_keys(inst_, u"editor1", u"parcels", true), 0) << odbc_.faults();
  // A catalogue name that is not plain reaches no DDL.
  odbc_.reset();
  // Scripted by hand instead of through counts(), because the run ends at the name read: no key
  // column read, DROP or ADD is expected after it.
  count(std::string(" SELECT COUNT(*) ") + kConstraintsFrom + "P' ", "1");
  expect(std::string(" SELECT so.constrname, si.idxname ") + kConstraintsFrom + "P' ");
  odbc_.binds({"editor1", "parcels"});
  odbc_.column("constrname", SQL_WVARCHAR, 128, 0, false);
  odbc_.column("idxname", SQL_WVARCHAR, 128, 0, false);
  odbc_.row({"pk; drop table parcels", " 104_7"});
  EXPECT_EQ(vyr::informix::S_rebuild_unique_keys(inst_, u"editor1", u"parcels", true), QO_INVALID_PARAM_VALUE);
}

}  // namespace
}  // namespace archive_key_cases
