// A table's description for the client as the driver and the catalogue give it: the
// default texts and identity flags of the catalogue's codes, the key's columns in key
// order, a tabauth text's mask, and the whole record read part by part as asked.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "tables/ifx_table_metadata.h"
#include "vyr/backend/layers.h"
#include "vyr/common/table_metadata.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using namespace vyr::informix;
using vyr::core::narrow;
using vyr::core::wstr;

TEST(InformixTableMetadata, DefaultsAndIdentityFromTheCatalogueCodes) {
  // For DATETIME the low byte of collength gives the range of CURRENT: 6 * 16 + 10 = 106 is HOUR
  // TO SECOND and 0 * 16 + 15 = 15 is YEAR TO FRACTION(5).
  struct Case {
    int32_t coltype, collength;
    // The kind picks the form: C, N, T and U yield a keyword whatever is stored, L yields the
    // stored literal, and an empty kind means no default and an empty text.
    const char16_t* kind;
    // How a literal is read depends on the type. Character types keep the whole text, lose
    // trailing blanks (and the "!" of "o'k!"), and get quotes with inner ones doubled. Numbers
    // drop the first word: "4 42" gives 42, and "  7 3.5  " gives 3.5 with the outer blanks
    // ignored.
    const char16_t* stored;
    const char* text;
  } cases[] = {
      {10, 6 * 16 + 10, u"C", u"", "CURRENT HOUR TO SECOND"},
      {10, 0 * 16 + 15, u"C", u"", "CURRENT YEAR TO FRACTION(5)"},
      {13, 40, u"L", u"north ", "'north'"},
      {13 + 256, 40, u"L", u"o'k!", "'o''k'"},
      {0, 10, u"L", u"abc       ", "'abc'"},
      {2, 4, u"L", u"4 42", "42"},
      {5, 0, u"L", u"  7 3.5  ", "3.5"},
      {2, 4, u"N", u"", "NULL"},
      {7, 4, u"T", u"", "TODAY"},
      {13, 8, u"U", u"", "USER"},
      {2, 4, u"", u"", ""},
  };
  for (const Case& c : cases) {
    CatalogColumn col;
    col.coltype = c.coltype;
    col.collength = c.collength;
    col.default_kind = c.kind;
    col.default_text = c.stored;
    EXPECT_EQ(narrow(db_column_default_text(col)), c.text) << narrow(c.stored);
  }
  // Codes 6, 18 and 53 are SERIAL, SERIAL8 and BIGSERIAL. 256 + 53 = 309 shows that the NOT NULL
  // flag must be masked off before comparing.
  for (int32_t serial : {6, 18, 53, 256 + 53}) EXPECT_EQ(db_column_is_identity(serial), 1) << serial;
  // INTEGER, INT8 and BIGINT, the plain counterparts of the three serial types, are not
  // identities.
  for (int32_t other : {2, 17, 52}) EXPECT_EQ(db_column_is_identity(other), 0) << other;
}

TEST(InformixTableMetadata, KeyColumnsInKeyOrderAndTabauthMasks) {
  // Each part is a column number in key order, negative where the index descends, and the
  // remaining zeros are unused slots. So {3, -1} means column 3 and then column 1.
  const int32_t parts[16] = {3, -1};
  // The rows arrive in column order, a before c, as the join makes no promise about key order.
  // Matching them to the parts by absolute value turns them round.
  const std::vector<KeyColumn> rows = {{u"a", 1}, {u"c", 3}};
  const std::vector<std::u16string> key = db_key_columns_in_order(parts, rows);
  // An assertion that ends the case, because the next two lines index the vector.
  ASSERT_EQ(key.size(), 2u);
  EXPECT_EQ(key[0], u"c");
  EXPECT_EQ(key[1], u"a");
  // The position picks the privilege: SELECT 2, UPDATE 4, INSERT 8 and DELETE 16, so this text
  // gives 14. Case tells the grant option apart and doesn't matter to the mask.
  EXPECT_EQ(db_tabauth_mask(u"Su-i-----"), 2 | 4 | 8);
  // All four together are 2 + 4 + 8 + 16 = 30, the value used in these tests for someone who holds
  // everything.
  EXPECT_EQ(db_tabauth_mask(u"SU-ID----"), 30);
  EXPECT_EQ(db_tabauth_mask(u"---------"), 0);
  // A text shorter than nine letters is read as far as it goes.
  EXPECT_EQ(db_tabauth_mask(u"s"), 2);
}

// A count of 1 marks the name as a view. A count of 0 says just that it isn't one; whether the
// table exists is settled by the describe that follows.
constexpr const char* kViewSql =
    " SELECT COUNT(*)  FROM informix.systables st  WHERE st.tabtype = 'V'  AND st.owner = ?  AND st.tabname = ? ";

// Keeps one metadata record per case and frees it afterwards, so a case that stops at a failed
// ASSERT still releases what was read.
class InformixDbmsMetadata : public ifxtest::Scripted {
 protected:
  void SetUp() override {
    Scripted::SetUp();
    open_ready();
  }
  void TearDown() override {
    // Runs after the failing reads as well, so the release has to accept a record that holds
    // nothing.
    vyr::common::db_table_metadata_release(&md_);
    Scripted::TearDown();
  }
  // Scripts the view check that opens each read. The owner defaults to ann, someone other than the
  // connected editor1, which makes the privileges come from the grants.
  void expect_view(const char* count, const char* owner = "ann") {
    odbc_.expect(kViewSql);
    odbc_.on_connection(first_);
    odbc_.binds({owner, "parcels"});
    odbc_.column("(count(*))", SQL_INTEGER, 10, 0, false);
    odbc_.row({count});
  }
  // Starts zeroed, so the release in TearDown finds null pointers even if the case never filled
  // it.
  DB_TABLE_METADATA md_{};
};

// The statements are scripted in the order they must be sent: view check, describe, privileges,
// catalogue columns, primary key, unique indexes. Each later read adds to the columns that the
// describe has set up.
TEST_F(InformixDbmsMetadata, EveryPartIsReadAsAskedWithNamesBound) {
  expect_view("0");
  // No row is scripted: the statement serves for the driver's description of its columns, which
  // gives names, types and nullability.
  odbc_.expect("SELECT * FROM ann.parcels");
  odbc_.on_connection(first_);
  odbc_.column("id", SQL_INTEGER, 10, 0, false);
  odbc_.column("name", SQL_VARCHAR, 40, 0, true);
  odbc_.column("shape", SQL_LONGVARBINARY, 2048, 0, true);
  // The driver reports the shape as plain long binary. The type name is what lets it become
  // DB_CT_SHAPE with the flag for points.
  odbc_.column_type_name("shape", "ST_Point");
  odbc_.expect(
      " SELECT tabauth  FROM informix.systabauth au ,       informix.systables tab  WHERE au.tabid = tab.tabid  AND ( "
      "au.grantee = ?    OR au.grantee = 'public'    OR au.grantee IN (      SELECT sr.rolename      FROM "
      "informix.sysroleauth sr      WHERE sr.grantee = ? ) )  AND tab.owner = ?  AND tab.tabname = ?  UNION  SELECT "
      "'SU-ID----'  FROM informix.sysusers su  WHERE su.usertype = 'D'  AND ( su.username = ?    OR su.username = "
      "'public'    OR su.username IN (      SELECT sr.rolename      FROM   informix.sysroleauth sr      WHERE  "
      "sr.grantee = ? ) ) ");
  // The connected user is bound four times, as grantee and role holder in each half of the UNION.
  // The table's owner and name sit between the two pairs.
  odbc_.binds({"editor1", "editor1", "ann", "parcels", "editor1", "editor1"});
  odbc_.column("tabauth", SQL_CHAR, 9, 0, false);
  // Rows are combined, not the last one taken: "s--------" gives 2 and the empty row after it
  // removes nothing.
  odbc_.row({"s--------"});
  odbc_.row({"---------"});
  odbc_.expect(
      " SELECT sc.colname, sc.coltype, sc.collength, sd.type, sd.default  FROM informix.systables st ,      "
      "informix.syscolumns sc  LEFT OUTER JOIN informix.sysdefaults sd  ON sd.tabid = sc.tabid  AND sd.colno = "
      "sc.colno  WHERE st.owner = ?  AND st.tabname = ?  AND sc.tabid = st.tabid ");
  odbc_.binds({"ann", "parcels"});
  odbc_.column("colname", SQL_VARCHAR, 128, 0, false);
  odbc_.column("coltype", SQL_SMALLINT, 5, 0, false);
  odbc_.column("collength", SQL_SMALLINT, 5, 0, false);
  odbc_.column("type", SQL_CHAR, 1, 0, true);
  odbc_.column("default", SQL_VARCHAR, 256, 0, true);
  // 262 is 256 + 6, a NOT NULL column of a serial type, which sets the identity flag. The two
  // nulls are the outer join's answer for a column without a default.
  odbc_.row({"id", "262", "4", nullptr, nullptr});
  odbc_.row({"name", "13", "40", "L", "north "});
  odbc_.row({"shape", "41", "2048", nullptr, nullptr});
  odbc_.expect(
      " SELECT so.constrname, sc.colname, sc.colno,  si.part1, si.part2, si.part3, si.part4, si.part5, si.part6, "
      "si.part7, si.part8,  si.part9, si.part10, si.part11, si.part12, si.part13, si.part14, si.part15, si.part16  "
      "FROM informix.systables st ,      informix.sysconstraints so ,      informix.sysindexes si ,      "
      "informix.syscolumns sc  WHERE st.owner = ?  AND st.tabname = ?  AND so.tabid = st.tabid  AND so.constrtype = "
      "'P'  AND si.tabid = st.tabid  AND si.idxname = so.idxname  AND sc.tabid = st.tabid  AND sc.colno IN ( "
      "ABS(si.part1), ABS(si.part2), ABS(si.part3), ABS(si.part4), ABS(si.part5), ABS(si.part6), ABS(si.part7), "
      "ABS(si.part8), ABS(si.part9), ABS(si.part10), ABS(si.part11), ABS(si.part12), ABS(si.part13), ABS(si.part14), "
      "ABS(si.part15), ABS(si.part16) ) ");
  odbc_.binds({"ann", "parcels"});
  odbc_.column("constrname", SQL_VARCHAR, 128, 0, false);
  odbc_.column("colname", SQL_VARCHAR, 128, 0, false);
  // The order follows the SELECT list: the column's number and then the sixteen index parts, all
  // integers.
  for (const char* c : {"colno", "part1", "part2", "part3", "part4", "part5", "part6", "part7", "part8", "part9",
                        "part10", "part11", "part12", "part13", "part14", "part15", "part16"})
    odbc_.column(c, SQL_INTEGER, 10, 0, false);
  // Part 1 holds 1, the colno of id, and the other fifteen are 0, so the key has one column and id
  // counts as unique by itself.
  odbc_.row({"u101_7", "id", "1", "1", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0"});
  // Asking for part2 = 0 limits this to single-column indexes, as one column of a wider index
  // needn't be unique. Primary key indexes are left out; id gets its flag from the key read
  // before.
  odbc_.expect(
      " SELECT    sc.colname AS unique_colname  FROM    informix.systables st ,    informix.syscolumns sc ,    "
      "informix.sysindexes si  WHERE st.owner = ?  AND st.tabname = ?  AND si.idxtype = 'U'  AND si.part2 = 0  AND "
      "si.idxname NOT IN (    SELECT so.idxname    FROM informix.sysconstraints so    WHERE so.constrtype = 'P' ) AND "
      "st.tabid = sc.tabid  AND sc.tabid = si.tabid  AND sc.colno = ABS ( si.part1 ) ");
  odbc_.binds({"ann", "parcels"});
  odbc_.column("unique_colname", SQL_VARCHAR, 128, 0, false);
  odbc_.row({"NAME"});
  // The flag 0x10 brings in the default, key and unique index reads; the next case passes 2 and
  // none of them is sent.
  ASSERT_EQ(DB_table_get_dbms_metadata(inst_, nullptr, u"ann.parcels", 0x10, &md_), 0);
  EXPECT_EQ(wstr(md_.owner), u"ann");
  EXPECT_EQ(wstr(md_.table_name), u"parcels");
  EXPECT_EQ(md_.is_view, 0);
  EXPECT_EQ(md_.registered, 0);
  EXPECT_EQ(md_.privileges, 2);
  ASSERT_EQ(md_.column_count, 3);
  EXPECT_EQ(md_.columns[0].serial, 1) << "a BIGSERIAL is the identity";
  EXPECT_EQ(md_.columns[0].unique, 1) << "the one key column";
  EXPECT_EQ(md_.columns[0].nullable, 0);
  EXPECT_EQ(md_.columns[1].serial, 0);
  EXPECT_EQ(wstr(md_.columns[1].default_text), u"'north'");
  EXPECT_EQ(md_.columns[1].unique, 1) << "a single-column unique index, names compared without case";
  EXPECT_EQ(md_.columns[2].column_type, DB_CT_SHAPE);
  EXPECT_EQ(md_.columns[2].spatial_kind, 6);
  EXPECT_EQ(md_.columns[2].shape_flags, 0x2) << "an ST_Point column holds points";
  // No default is a null pointer, not an empty string, so a client has to test it before reading.
  EXPECT_EQ(md_.columns[2].default_text, nullptr);
  // The mask is 2, SELECT without any right to change rows, and that makes each column read-only
  // whatever its type.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(md_.columns[i].readonly, 1) << "SELECT alone";
  EXPECT_EQ(wstr(md_.pk_constraint), u"u101_7");
  ASSERT_EQ(md_.pk_column_count, 1);
  EXPECT_EQ(wstr(md_.pk_columns[0]), u"id");
}

TEST_F(InformixDbmsMetadata, TheOwnersTableAndAMissingOne) {
  // Only the parts asked for are read; the owner holds every privilege.
  expect_view("1", "editor1");
  odbc_.expect("SELECT * FROM editor1.parcels");
  odbc_.column("id", SQL_INTEGER, 10, 0, false);
  // A count of 1 says the connected user owns the table, which settles the privileges at 30
  // without reading systabauth.
  odbc_.expect("SELECT COUNT(*) FROM INFORMIX.SYSTABLES WHERE OWNER = ? AND TABNAME = LOWER(?)");
  odbc_.binds({"editor1", "parcels"});
  odbc_.column("(count(*))", SQL_INTEGER, 10, 0, false);
  odbc_.row({"1"});
  ASSERT_EQ(DB_table_get_dbms_metadata(inst_, nullptr, u"parcels", 2, &md_), 0);
  EXPECT_EQ(md_.is_view, 1);
  EXPECT_EQ(md_.privileges, 30);
  EXPECT_EQ(md_.columns[0].readonly, 0);
  EXPECT_EQ(md_.pk_column_count, 0);
  // Frees the first result before the record is used again; the next call would otherwise
  // overwrite pointers still in use.
  vyr::common::db_table_metadata_release(&md_);

  expect_view("0");
  odbc_.expect("SELECT * FROM ann.parcels");
  // A missing table shows up when the describe is prepared, after a view count of 0, and nothing
  // is read after it.
  odbc_.fail_prepare("42S02", -206, "The specified table (parcels) is not in the database.");
  EXPECT_EQ(DB_table_get_dbms_metadata(inst_, nullptr, u"ann.parcels", 0x10, &md_), QO_TABLE_NOEXIST);
  EXPECT_EQ(md_.columns, nullptr) << "nothing is left to free";
  // This call answers a malformed name with QO_INVALID_PARAM_VALUE, where the table changes use
  // QO_INVALID_NAME. It does so before the view check.
  EXPECT_EQ(DB_table_get_dbms_metadata(inst_, nullptr, u"ann.parcels x", 0x10, &md_), QO_INVALID_PARAM_VALUE);
}

}  // namespace
