// Attribute indexes on DB2: the CREATE INDEX texts (the archive period in a unique key of
// an archived table), DB2's refusals as the product's codes (an existing name is -51 for
// one index and -63 in a batch), a batch undone to what it made, the catalogue's rows
// folded into descriptions, a drop that finds nothing, the table of an index.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "tables/db2_table_indexes.h"
#include "vyr/backend/tables.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace {

using db2test::scripted_db2;

int32_t ix_archived(void*, const VYRWCHAR*, DB_REGINFO* out) {
  *out = DB_REGINFO{};
  out->registration_id = 9;
  out->object_flags = 0x40000;
  return 0;
}

// The index describe's text up to its filter (the fixture gives its answer's columns).
constexpr const char* kDescribeHead =
    " SELECT    si.INDNAME,    sc.COLNAME,    ( CASE WHEN si.UNIQUERULE IN ( 'U', 'P' )      THEN 1      ELSE 0   "
    "   END ) AS is_unique,    ( CASE WHEN sc.COLORDER = 'D'      THEN 1      ELSE 0      END ) AS is_descending,  "
    "  0 AS index_type  FROM    SYSCAT.INDEXES si,    SYSCAT.INDEXCOLUSE sc  WHERE si.TABSCHEMA = ?  AND "
    "si.TABNAME = ?  AND si.INDSCHEMA = sc.INDSCHEMA  AND si.INDNAME = sc.INDNAME  ";

// Connects as GIS, which is why the unqualified roads in the describe tests is bound as GIS and
// ROADS.
class Db2TableIndexes : public db2test::Db2OpenTest {
 protected:
  void SetUp() override { open_as("GIS", u"gis"); }
  // Applies to the statement expected last, so it must follow expect() and come before the rows.
  // The columns stand in the order of the describe's select list.
  void describe_columns() {
    scripted_db2().binds({"GIS", "ROADS"});
    scripted_db2().column("INDNAME", SQL_VARCHAR, 128, 0, false);
    scripted_db2().column("COLNAME", SQL_VARCHAR, 128, 0, false);
    for (const char* c : {"IS_UNIQUE", "IS_DESCENDING", "INDEX_TYPE"}) scripted_db2().column(c, SQL_INTEGER, 10, 0, false);
  }
  // Returns the commits and rollbacks logged after the mark, each written as the action, the
  // connection and a semicolon.
  std::string ends_since(size_t mark) { return scripted_db2().transactions().substr(mark); }
};

// The result is chosen by the SQLSTATE, not by the native code: 42710 and 42S11 both arrive with
// -601, yet the first is a general database error and the second an existing index. 42S22 and
// 42703 both mean a missing column.
TEST_F(Db2TableIndexes, OneIndexMapsDb2sRefusals) {
  struct Case {
    const char* state;  // null: made
    int native;
    int result;
  };
  const Case cases[] = {
      {nullptr, 0, 0},
      {"42710", -601, QO_DB_IO_ERROR},  // the name is taken: a DBMS failure here
      {"42S02", -204, QO_TABLE_NOEXIST},
      {"42S22", -205, QO_COLUMN_NOEXIST},
      {"42703", -107, QO_COLUMN_NOEXIST},
      {"42S11", -601, QO_INDEX_EXISTS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    // The column list is rebuilt from the caller's text: the blank after the comma goes, while a
    // quoted name keeps its quotes and its case. The unique argument of 1 puts UNIQUE into the
    // statement.
    scripted_db2().expect("CREATE UNIQUE INDEX IDX1 on GIS.ROADS (CODE,\"Name\" ) ");
    scripted_db2().on_connection(primary_);
    if (c.state) scripted_db2().fail(c.state, c.native, "refused");
    const size_t mark = scripted_db2().transactions().size();
    EXPECT_EQ(DB_table_create_index(inst_, u"GIS.ROADS", u"IDX1", u"CODE, \"Name\"", 1, nullptr, 0), c.result);
    // The commit is expected after a refusal as well as after a success, so a failed CREATE leaves
    // no unit of work open on the primary connection.
    EXPECT_EQ(ends_since(mark), "commit " + std::to_string(primary_) + ";") << "the default unit of work ends";
    // The general code says little by itself, so the native code and a message that names the
    // table must reach the caller.
    if (c.result == QO_DB_IO_ERROR) {
      EXPECT_EQ(inst_->common.xerr.dbms_code, -601);
      EXPECT_NE(vyr::core::narrow(inst_->common.xerr.message).find("(GIS.ROADS)"), std::string::npos);
    }
  }
}

// The unique argument decides. With 1, KWX_TO_DATE is appended to the key, so rows that share a
// CODE but differ in that date do not collide. With 0 the column list stays as the caller gave it,
// even though the table is archived.
TEST_F(Db2TableIndexes, AnArchivedTablesUniqueKeyTakesTheArchivePeriod) {
  inst_->common.hooks.registration_by_name_hook = ix_archived;
  scripted_db2().expect("CREATE UNIQUE INDEX IDX1 on GIS.ROADS (CODE , KWX_TO_DATE) ");
  EXPECT_EQ(DB_table_create_index(inst_, u"GIS.ROADS", u"IDX1", u"CODE", 1, nullptr, 0), 0);
  scripted_db2().expect("CREATE  INDEX IDX2 on GIS.ROADS (CODE ) ");
  EXPECT_EQ(DB_table_create_index(inst_, u"GIS.ROADS", u"IDX2", u"CODE", 0, nullptr, 0), 0);
  // The checks above are EXPECTs, which do not leave the test on failure, so this reset is reached
  // even when a code is wrong.
  inst_->common.hooks.registration_by_name_hook = nullptr;
}

// The statement log is copied before the calls and must be equal after them. The three bad names
// are a table with more SQL behind it, a column list ending in a comma, and an index name carrying
// an ON clause.
TEST_F(Db2TableIndexes, ANameThatIsNoIdentifierSendsNothing) {
  const std::string opened = scripted_db2().statements();
  EXPECT_EQ(DB_table_create_index(inst_, u"GIS.ROADS; DROP TABLE X", u"IDX1", u"CODE", 0, nullptr, 0),
            QO_INVALID_NAME);
  EXPECT_EQ(DB_table_create_index(inst_, u"GIS.ROADS", u"IDX1", u"CODE,", 0, nullptr, 0), QO_INVALID_NAME);
  EXPECT_EQ(DB_table_drop_index(inst_, nullptr, u"IDX1 ON X"), QO_INVALID_NAME);
  EXPECT_EQ(scripted_db2().statements(), opened);
}

// The descriptions point at the local arrays, which must outlive the calls. A sort order of 1 is
// ascending and adds no word; 0 adds DESC, as for MISSING. The second description leaves unique at
// zero, hence the two blanks in "CREATE  INDEX".
TEST_F(Db2TableIndexes, ABatchThatFailsLeavesNoneOfItsIndexes) {
  VYRWCHAR first[1][DB_INDEX_COLUMN_LEN] = {}, second[2][DB_INDEX_COLUMN_LEN] = {};
  vyr::core::wcopy(first[0], DB_INDEX_COLUMN_LEN, u"CODE");
  vyr::core::wcopy(second[0], DB_INDEX_COLUMN_LEN, u"NAME");
  vyr::core::wcopy(second[1], DB_INDEX_COLUMN_LEN, u"MISSING");
  int32_t asc[1] = {1}, mixed[2] = {1, 0};
  DB_INDEX_DESC list[2] = {};
  list[0].column_count = 1, list[0].column_names = first, list[0].sort_orders = asc, list[0].unique = 1;
  vyr::core::wcopy(list[0].index_name, DB_INDEX_NAME_LEN, u"IDX1");
  list[1].column_count = 2, list[1].column_names = second, list[1].sort_orders = mixed;
  vyr::core::wcopy(list[1].index_name, DB_INDEX_NAME_LEN, u"IDX2");
  struct Case {
    const char* state;
    int result;
  };
  // Here an existing name is -63; a missing column -38.
  for (const Case& c : {Case{"42S22", QO_COLUMN_NOEXIST}, Case{"42710", QO_INDEX_EXISTS}, Case{"57011", QO_DB_IO_ERROR}}) {
    SCOPED_TRACE(c.state);
    // The first index is made, the second is refused, and then the first is dropped. IDX2 does not
    // exist at that point, so no DROP is expected for it.
    scripted_db2().expect("CREATE UNIQUE INDEX IDX1 on GIS.ROADS ( CODE ) ");
    scripted_db2().expect("CREATE  INDEX IDX2 on GIS.ROADS ( NAME ,MISSING DESC) ");
    // The native code is the same in the three cases, so the differing results can come from the
    // SQLSTATE alone. 57011 has no code of its own and falls back to the database error.
    scripted_db2().fail(c.state, -205, "refused");
    scripted_db2().expect(" DROP INDEX IDX1");
    EXPECT_EQ(DB_table_create_indexes(inst_, u"GIS.ROADS", 2, list, nullptr, 0), c.result);
    // The DROP that undoes the batch runs after the failure and succeeds, but it must not
    // overwrite the error details that explain why the batch failed.
    if (c.result == QO_DB_IO_ERROR) EXPECT_EQ(inst_->common.xerr.dbms_code, -205) << "the first failure is kept";
  }
}

// A new description starts where the index name changes, so the fold depends on the ORDER BY: rows
// of one index must be adjacent and in key order. Three rows give two descriptions here, with NAME
// and KIND both under IDX2.
TEST_F(Db2TableIndexes, TheCataloguesRowsFoldIntoOneDescriptionPerIndex) {
  scripted_db2().expect((std::string(kDescribeHead) + " ORDER BY si.INDNAME , sc.COLSEQ ").c_str());
  describe_columns();
  scripted_db2().row({"IDX1", "CODE", "1", "0", "0"});
  scripted_db2().row({"IDX2", "NAME", "0", "0", "0"});
  scripted_db2().row({"IDX2", "KIND", "0", "1", "0"});
  int32_t count = 0;
  DB_INDEX_DESC* list = nullptr;
  // An ASSERT, because the lines below read through the list and would go through a null pointer
  // after a failure.
  ASSERT_EQ(DB_table_describe_indexes(inst_, u"roads", &count, &list), 0);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(list[0].unique, 1) << "a primary key or unique rule";
  EXPECT_EQ(list[1].column_count, 2);
  EXPECT_EQ(std::u16string(list[1].column_names[1]), u"KIND");
  // The sort order is the inverse of the IS_DESCENDING column: 0 in the row becomes 1, and 1
  // becomes 0.
  EXPECT_EQ(list[1].sort_orders[0], 1);
  EXPECT_EQ(list[1].sort_orders[1], 0) << "COLORDER D is descending";
  // The caller owns the result: the two arrays of each description are freed first, then the list
  // that holds the pointers to them.
  for (int32_t i = 0; i < count; ++i) {
    std::free(list[i].column_names);
    std::free(list[i].sort_orders);
  }
  std::free(list);
}

// An archived table's own indexes are left out by their literal prefix: a user's index
// KWXACT1_IX, which differs only where the underscore stands, is still described.
TEST_F(Db2TableIndexes, AnArchivedTablesOwnIndexesAreLeftOutByTheirLiteralPrefix) {
  const bool had = inst_->has_system_tables;
  inst_->has_system_tables = true;
  inst_->common.hooks.registration_by_name_hook = ix_archived;
  // In LIKE a bare underscore matches any one character, so without the escapes KWX_CT1_% would
  // match KWXACT1_IX, with the A taking the place of the first underscore. The column conditions
  // keep the archive's own columns out of the described keys.
  scripted_db2().expect((std::string(kDescribeHead) + " AND si.INDNAME NOT LIKE "
      "'KWX\\_CT1\\_%' ESCAPE '\\'  AND si.INDNAME NOT LIKE 'KWX\\_CT2\\_%' ESCAPE '\\'  AND si.INDNAME NOT LIKE "
      "'KWX\\_CT3\\_%' ESCAPE '\\'  AND sc.COLNAME != 'KWX_FROM_DATE'  AND sc.COLNAME != 'KWX_TO_DATE'  AND "
      "sc.COLNAME != 'KWX_ARCHIVE_OID'  ORDER BY si.INDNAME , sc.COLSEQ ")
                            .c_str());
  describe_columns();
  // The scripted driver returns this row without applying the filter. The text comparison checks
  // the filter; the row checks that the code does not discard such a name itself after the fetch.
  scripted_db2().row({"KWXACT1_IX", "CODE", "0", "0", "0"});
  int32_t count = 0;
  DB_INDEX_DESC* list = nullptr;
  // The code is kept and checked after the hook and the flag are put back, because a failing
  // ASSERT leaves the test at once and would skip the reset.
  const int rc = DB_table_describe_indexes(inst_, u"roads", &count, &list);
  inst_->common.hooks.registration_by_name_hook = nullptr;
  inst_->has_system_tables = had;
  ASSERT_EQ(rc, 0);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(std::u16string(list[0].index_name), u"KWXACT1_IX");
  std::free(list[0].column_names);
  std::free(list[0].sort_orders);
  std::free(list);
}

// An unqualified index name is folded to upper case and sent without an owner, and a qualified one
// keeps its owner. A DROP that ends with no data is reported as a missing row, not as success.
TEST_F(Db2TableIndexes, ADropThatFindsNothingAndTheTableOfAnIndex) {
  scripted_db2().expect("DROP INDEX IDX1");
  scripted_db2().no_data();
  EXPECT_EQ(DB_table_drop_index(inst_, nullptr, u"idx1"), QO_ROW_NOEXIST);
  scripted_db2().expect("DROP INDEX GIS.IDX1");
  EXPECT_EQ(DB_table_drop_index(inst_, nullptr, u"gis.idx1"), 0);

  VYRWCHAR table[DB_INDEX_NAME_LEN] = {};
  scripted_db2().expect("SELECT TABNAME FROM SYSCAT.INDEXES WHERE INDNAME = ?");
  scripted_db2().binds({"IDX1"});
  scripted_db2().column("TABNAME", SQL_VARCHAR, 128, 0, false);
  scripted_db2().row({"ROADS"});
  ASSERT_EQ(DB_table_get_name_from_index_name(inst_, u"idx1", table), 0);
  EXPECT_EQ(std::u16string(table), u"ROADS");
  // The columns are described but no row follows, which is how an unknown index looks to the
  // caller. It has its own code, different from the one a drop gives.
  scripted_db2().expect("SELECT TABNAME FROM SYSCAT.INDEXES WHERE INDNAME = ?");
  scripted_db2().binds({"IDX9"});
  scripted_db2().column("TABNAME", SQL_VARCHAR, 128, 0, false);
  EXPECT_EQ(DB_table_get_name_from_index_name(inst_, u"idx9", table), QO_INDEX_NOEXIST);
}

}  // namespace

namespace {

TEST_F(Db2TableIndexes, AnIntegerKeyIsLookedForUnderTheTablesOwner) {
  // The cast keeps both pairs the same type, which the braced list of a range-for requires.
  for (const auto& [count, result] : {std::pair{"1", 0}, std::pair{"0", int(QO_NO_INTEGER_KEY)}}) {
    SCOPED_TRACE(count);
    // The count covers columns that are not nullable, of type INTEGER and part of the primary key
    // (KEYSEQ above 0). A count of 0 becomes QO_NO_INTEGER_KEY. The owner bound is ANN, taken from
    // the name, although GIS is connected.
    scripted_db2().expect(
        "SELECT count(*) FROM SYSCAT.COLUMNS WHERE TABSCHEMA = ? AND TABNAME = ? AND NULLS = 'N' AND TYPENAME = "
        "'INTEGER' AND KEYSEQ > 0 ");
    scripted_db2().binds({"ANN", "ROADS"});
    scripted_db2().column("1", SQL_INTEGER, 10, 0, false);
    scripted_db2().row({count});
    EXPECT_EQ(vyr::db2::db_table_check_integer_key(inst_, u"ann.roads"), result);
  }
}

}  // namespace
