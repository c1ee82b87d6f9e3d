// Attribute indexes: an archiving table's unique key closed by its end date, a list
// whose failing member takes the ones made before it, the catalogue's rows folded into
// descriptions (descending parts, the R-tree as one column), the owning table found in
// any case, and names that are not identifiers never sent.
#include <algorithm>
#include <cstdlib>
#include <regex>
#include <vector>
#include <string>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "tables/ifx_table_index.h"
#include "vyr/backend/statistics.h"
#include "vyr/backend/tables.h"
#include "vyr/common/index_descriptions.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/scripted_model.h"
#include "vyr/reginfo.h"

namespace {

using vyr::core::narrow;

// Answers for parcels with or without its owner, as callers may pass either form. Every other
// name, such as roads, is reported as not registered and so gets an ordinary index.
int32_t archiving_registration(void*, const VYRWCHAR* table, DB_REGINFO* out) {
  const std::u16string name = vyr::core::wstr(table);
  if (name != u"editor1.parcels" && name != u"parcels") return QO_TABLE_NOREGISTERED;
  *out = DB_REGINFO{};
  out->registration_id = 7;
  out->object_flags = DB_REG_ARCHIVING;
  return 0;
}

class InformixTableIndex : public ifxtest::Scripted {
 protected:
  void SetUp() override {
    Scripted::SetUp();
    open_ready();
    // The hook belongs to the instance, so it is set once the connection is open; both tests on
    // parcels depend on it.
    inst_->common.hooks.registration_by_name_hook = archiving_registration;
    odbc_.reset();
  }
  void expect(const char* sql) {
    odbc_.expect(sql);
    odbc_.on_connection(first_);
  }
  // The order is that of the outer select list. The last column is a literal 0 there, for the
  // R-tree rows as well as the others.
  void index_columns() {
    odbc_.column("idx_name", SQL_WVARCHAR, 160, 0, false);
    odbc_.column("col_name", SQL_WVARCHAR, 32, 0, false);
    for (const char* c : {"is_unique", "is_descending", "kind"}) odbc_.column(c, SQL_INTEGER, 10, 0, false);
  }
};

TEST_F(InformixTableIndex, AnArchivingTablesUniqueKeyEndsWithItsEndDate) {
  // With the end date in the key, several archived versions of a row may share code and zone as
  // long as their end dates differ. Without it the second version of a row would be refused as a
  // duplicate.
  expect("CREATE UNIQUE INDEX parcels_uk on parcels (code, zone  , KWX_TO_DATE) ");
  EXPECT_EQ(DB_table_create_index(inst_, u"parcels", u"parcels_uk", u"code, zone", 1, nullptr, 0), 0);
  // The same table gets no end date here, because an index that is not unique has nothing to
  // protect. The double space is where UNIQUE would stand.
  expect("CREATE  INDEX parcels_ix on parcels (code  ) ");
  EXPECT_EQ(DB_table_create_index(inst_, u"parcels", u"parcels_ix", u"code", 0, nullptr, 0), 0);
  // A unique index on a table with no registration keeps just the columns it was given.
  expect("CREATE UNIQUE INDEX roads_uk on roads (code  ) ");
  EXPECT_EQ(DB_table_create_index(inst_, u"roads", u"roads_uk", u"code", 1, nullptr, 0), 0);
  const std::string primary = std::to_string(first_);
  EXPECT_EQ(odbc_.transactions(), "commit " + primary + ";commit " + primary + ";commit " + primary + ";");

  // The native number decides the answer, not the SQLSTATE alone: -352 and -206 share S0002 but
  // mean a missing column and a missing table. -212 shows a number that ends as the general I/O
  // error.
  struct Case {
    const char* state;
    int native;
    int rc;
  } failures[] = {{"S0002", -352, QO_COLUMN_NOEXIST},
                  {"S0002", -206, QO_TABLE_NOEXIST},
                  {"S0011", -316, QO_INDEX_EXISTS},
                  {"HY000", -212, QO_DB_IO_ERROR}};
  for (const Case& c : failures) {
    expect("CREATE  INDEX roads_ix on roads (code  ) ");
    odbc_.fail(c.state, c.native, "refused");
    EXPECT_EQ(DB_table_create_index(inst_, u"roads", u"roads_ix", u"code", 0, nullptr, 0), c.rc) << c.native;
  }
  // This is the message left by the last case, with the table's name added in parentheses.
  EXPECT_EQ(narrow(inst_->common.xerr.message), "refused (roads)");
  // The list is checked member by member: the first text carries a second statement, the second
  // ends in an empty member, and the third has two words where one name belongs.
  for (const char16_t* bad : {u"code); drop table x; --", u"code,", u"code zone"})
    EXPECT_EQ(DB_table_create_index(inst_, u"roads", u"roads_ix", bad, 0, nullptr, 0), QO_INVALID_NAME);
  EXPECT_EQ(DB_table_create_index(inst_, u"roads", u"ix;", u"code", 0, nullptr, 0), QO_INVALID_NAME);
}

TEST_F(InformixTableIndex, AFailingIndexOfAListDropsTheOnesMadeBeforeIt) {
  VYRWCHAR cols[2][DB_INDEX_COLUMN_LEN] = {};
  vyr::core::wcopy(cols[0], DB_INDEX_COLUMN_LEN, u"code");
  vyr::core::wcopy(cols[1], DB_INDEX_COLUMN_LEN, u"zone");
  // 1 is ascending and 0 descending, so zone is the column that gets DESC in each statement.
  int32_t orders[2] = {1, 0};
  DB_INDEX_DESC list[3] = {};
  const char16_t* names[] = {u"ix_a", u"ix_b", u"ix_c"};
  for (int i = 0; i < 3; ++i) {
    vyr::core::wcopy(list[i].index_name, DB_INDEX_NAME_LEN, names[i]);
    list[i].column_count = 2;
    // All three descriptions borrow the same two arrays, which have to outlive the calls; only the
    // names and the unique mark differ.
    list[i].column_names = cols;
    list[i].sort_orders = orders;
  }
  list[1].unique = 1;
  expect("CREATE  INDEX ix_a on parcels ( code ,zone DESC) ");
  // Only the unique member of the list gains the end date, and it is added after the caller's
  // columns without a direction.
  expect("CREATE UNIQUE INDEX ix_b on parcels ( code ,zone DESC, KWX_TO_DATE) ");
  expect("CREATE  INDEX ix_c on parcels ( code ,zone DESC) ");
  odbc_.fail("HY000", -212, "Cannot add index.");
  // The drops go in the order of creation. ix_c was never made, so no drop is expected for it.
  expect(" DROP INDEX ix_a");
  expect(" DROP INDEX ix_b");
  EXPECT_EQ(DB_table_create_indexes(inst_, u"parcels", 3, list, nullptr, 0), QO_DB_IO_ERROR);
  // Two statements succeed after the failure, so the error has to survive the clean-up for the
  // caller to see -212.
  EXPECT_EQ(inst_->common.xerr.dbms_code, -212) << "the first failure is the one kept";

  // A bad name anywhere in the list sends nothing.
  vyr::core::wcopy(list[2].index_name, DB_INDEX_NAME_LEN, u"ix c");
  EXPECT_EQ(DB_table_create_indexes(inst_, u"parcels", 3, list, nullptr, 0), QO_INVALID_NAME);
}

TEST_F(InformixTableIndex, TheCatalogueRowsFoldIntoOneDescriptionPerIndex) {
  // An index keeps its key as a list of column numbers, negative when descending, and the multiset
  // supplies the part positions 0 to 15 to read it. A key of 3 and -5 gives column 3 ascending,
  // then column 5 descending, and ABS lets both join to colno.
  const std::string sql =
      "SELECT idx_name, col_name, is_unique, is_descending, 0 FROM ( SELECT si.idxname AS idx_name, sc.colname AS "
      "col_name, CASE WHEN si.idxtype = 'U' THEN 1 ELSE 0 END AS is_unique, CASE WHEN "
      "ikeyextractcolno(si.indexkeys, i.indexpart) < 0 THEN 1 ELSE 0 END AS is_descending, i.indexpart + 1 AS "
      "col_seq FROM informix.systables st, informix.sysindices si, informix.syscolumns sc, informix.sysams sa, "
      "TABLE(MULTISET{0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15}) AS i(indexpart) WHERE st.owner = ? AND st.tabname = ? "
      "AND st.tabtype = 'T' AND si.tabid = st.tabid AND sc.tabid = st.tabid AND sa.am_id = si.amid AND sa.am_name = "
      "'btree' AND sc.colno = ABS(ikeyextractcolno(si.indexkeys, i.indexpart))";
  // The R-tree key is read as text, and removing the operator class number in brackets leaves the
  // column number: with class 7, '3[7]' becomes '3'. The constants 0, 0, 1 are not unique, not
  // descending and first in sequence. The final ORDER BY covers both halves and keeps the parts of
  // an index together.
  const std::string rtree =
      " UNION SELECT si.idxname, sc.colname, 0, 0, 1 FROM informix.systables st, informix.sysindices si, "
      "informix.syscolumns sc, informix.sysopclasses so WHERE st.owner = ? AND st.tabname = ? AND si.tabid = st.tabid "
      "AND sc.tabid = st.tabid AND so.amid = si.amid AND so.opclassname = 'st_geometry_ops' AND sc.colno = "
      "REPLACE(si.indexkeys::lvarchar,'['||so.opclassid||']','') ) ix ORDER BY idx_name, col_seq";
  expect((sql + rtree).c_str());
  // Each half of the UNION has its own owner and table markers, so the pair is bound twice.
  odbc_.binds({"editor1", "roads", "editor1", "roads"});
  index_columns();
  odbc_.row({"roads_ix", "code", "0", "0", "0"});
  odbc_.row({"roads_ix", "zone", "0", "1", "0"});
  odbc_.row({"roads_sidx", "shape", "0", "0", "0"});
  int32_t count = 0;
  DB_INDEX_DESC* got = nullptr;
  ASSERT_EQ(DB_table_describe_indexes(inst_, u"roads", &count, &got), 0);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(narrow(got[0].index_name), "roads_ix");
  ASSERT_EQ(got[0].column_count, 2);
  // The flag is turned round on the way: is_descending 0 becomes sort order 1, and 1 becomes 0.
  EXPECT_EQ(got[0].sort_orders[0], 1);
  EXPECT_EQ(got[0].sort_orders[1], 0);
  EXPECT_EQ(narrow(got[1].column_names[0]), "shape");
  EXPECT_EQ(got[1].column_count, 1);
  EXPECT_EQ(got[1].unique, 0);
  // The caller owns the result. Each description holds arrays of its own, so the matching function
  // releases it, with the count from the same call.
  vyr::common::db_free_index_descriptions(count, got);

  // An archiving table's own archive indexes and columns are left out.
  inst_->system_tables = 1;
  // The filters belong to the B-tree half and stand before the UNION. An underscore is a wildcard
  // in LIKE, so it is escaped; otherwise a user's index such as kwxact1x1 would be left out too.
  const std::string filtered = sql +
                               " AND si.idxname NOT LIKE 'kwx\\_ct1\\_%' ESCAPE '\\'  AND si.idxname NOT LIKE 'kwx\\_ct2\\_%' ESCAPE '\\'  AND "
                               "si.idxname NOT LIKE 'kwx\\_ct3\\_%' ESCAPE '\\'  AND sc.colname != LOWER('KWX_FROM_DATE')  AND "
                               "sc.colname != LOWER('KWX_TO_DATE')  AND sc.colname != LOWER('KWX_ARCHIVE_OID') " +
                               rtree;
  expect(filtered.c_str());
  odbc_.binds({"editor1", "parcels", "editor1", "parcels"});
  index_columns();
  // No rows is a success with a count of 0, not an error.
  EXPECT_EQ(DB_table_describe_indexes(inst_, u"parcels", &count, &got), 0);
  EXPECT_EQ(count, 0);
  // With a count of 0 there are no inner arrays to release, and free accepts a null pointer as
  // well.
  std::free(got);
}

TEST_F(InformixTableIndex, AnIndexIsFoundAndDroppedByItsName) {
  // Both sides are raised to upper case by the server, so the caller's spelling is bound as given:
  // ROADS_IX finds the index stored as roads_ix.
  constexpr const char* kOwner =
      "SELECT tab.tabname FROM informix.systables tab, informix.sysindexes idx WHERE tab.tabid = idx.tabid AND "
      "UPPER(idx.idxname) = UPPER(?)";
  VYRWCHAR table[DB_INDEX_NAME_LEN] = {};
  expect(kOwner);
  odbc_.binds({"ROADS_IX"});
  odbc_.column("tabname", SQL_WVARCHAR, 128, 0, false);
  odbc_.row({"roads"});
  ASSERT_EQ(DB_table_get_name_from_index_name(inst_, u"ROADS_IX", table), 0);
  EXPECT_EQ(narrow(table), "roads");
  expect(kOwner);
  odbc_.binds({"gone_ix"});
  odbc_.column("tabname", SQL_WVARCHAR, 128, 0, false);
  // An empty result is turned into an error, so a caller does not go on with an empty or stale
  // table name.
  EXPECT_EQ(DB_table_get_name_from_index_name(inst_, u"gone_ix", table), QO_INDEX_NOEXIST);

  expect("DROP INDEX roads_ix");
  EXPECT_EQ(DB_table_drop_index(inst_, u"roads", u"roads_ix"), 0);
  expect("DROP INDEX roads_ix");
  odbc_.fail("S0012", -319, "Index (roads_ix) does not exist.");
  // A drop reports a missing index with a different code from the lookup above, which callers
  // handling both have to allow for.
  EXPECT_EQ(DB_table_drop_index(inst_, u"roads", u"roads_ix"), QO_ROW_NOEXIST);
  EXPECT_EQ(DB_table_drop_index(inst_, u"roads", u"roads_ix; drop table roads"), QO_INVALID_NAME);
}

// No index is built anew on Informix: every part the flags name, with or without a
// registration or an instance, answers -83 and sends nothing.
TEST_F(InformixTableIndex, AnIndexRebuildIsRefusedWhateverItNames) {
  DB_REGINFO reg{};
  const std::u16string owner = u"editor1", table = u"roads";
  // The copies bring no terminator with them; the zeroed structure supplies it.
  std::copy(owner.begin(), owner.end(), reg.owner);
  std::copy(table.begin(), table.end(), reg.table_name);
  reg.registration_id = 5;
  reg.object_flags = 0x8 | 0x1;
  const std::string before = odbc_.statements();
  // The masks are none, each of five bits alone, and 0x1F, which is all five together.
  for (int32_t mask : {0, 0x1, 0x2, 0x4, 0x8, 0x10, 0x1F}) {
    SCOPED_TRACE(mask);
    EXPECT_EQ(DB_table_rebuild_index(inst_, u"editor1.roads", mask, &reg), QO_FUNCTION_NOT_SUPPORTED);
    EXPECT_EQ(DB_table_rebuild_index(inst_, u"roads", mask, nullptr), QO_FUNCTION_NOT_SUPPORTED);
  }
  // With a null instance the refusal has to come before anything reads from it.
  EXPECT_EQ(DB_table_rebuild_index(nullptr, nullptr, 0x10, nullptr), QO_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(odbc_.statements(), before);
}

}  // namespace

namespace {

class InformixIndexCopies : public ifxtest::Scripted {
 protected:
  void SetUp() override {
    Scripted::SetUp();
    open_ready();
    odbc_.reset();
  }
  void expect(const char* sql) {
    odbc_.expect(sql);
    odbc_.on_connection(first_);
  }
  // Four rows describe three indexes. Ordering by name and then by part keeps the columns of
  // roads_ix together and in key order. Type U marks a unique index and D one that allows
  // duplicates.
  void expect_source() {
    expect(
        "SELECT si.idxname, si.idxtype, sc.colname, i.indexpart FROM informix.systables st, informix.sysindices si, "
        "informix.syscolumns sc, informix.sysams sa, TABLE(MULTISET{0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15}) AS "
        "i(indexpart) WHERE st.owner = ? AND st.tabname = ? AND si.tabid = st.tabid AND sc.tabid = st.tabid AND "
        "sa.am_id = si.amid AND sa.am_name = 'btree' AND sc.colno = ABS(ikeyextractcolno(si.indexkeys, "
        "i.indexpart)) ORDER BY 1, 4");
    odbc_.binds({"editor1", "roads"});
    odbc_.column("idxname", SQL_WVARCHAR, 128, 0, false);
    odbc_.column("idxtype", SQL_WVARCHAR, 1, 0, false);
    odbc_.column("colname", SQL_WVARCHAR, 128, 0, false);
    odbc_.column("indexpart", SQL_INTEGER, 10, 0, false);
    odbc_.row({"roads_ix", "D", "code", "0"});
    odbc_.row({"roads_ix", "D", "zone", "1"});
    odbc_.row({"roads_pk", "U", "objectid", "0"});
    odbc_.row({"roads_uk", "U", "code", "0"});
  }
};

TEST_F(InformixIndexCopies, ACopyOntoTheAddsTableIsNeverUnique) {
  expect_source();
  // Each copy takes the source's name with _a added, and its columns are joined in the order the
  // rows gave them.
  expect("CREATE  INDEX roads_ix_a on a7 (code,zone  ) ");
  // The source roads_uk is unique, but its copy is created without UNIQUE.
  expect("CREATE  INDEX roads_uk_a on a7 (code  ) ");
  odbc_.fail("S0011", -316, "Index (roads_uk_a) already exists in database.");
  // ROADS_PK matches the catalogue's roads_pk in spite of its case, and no CREATE is expected for
  // it. The name already taken by roads_uk_a is only logged, so the call still answers 0.
  EXPECT_EQ(vyr::informix::db_table_copy_indexes(inst_, u"roads", u"a7", {u"ROADS_PK"}, true, {}, nullptr, 1), 0);
  EXPECT_NE(log_text().find("Unable to duplicate index roads_uk for table roads onto table a7 because index "
                            "roads_uk_a already exists."),
            std::string::npos);

  // Without unique copies allowed, a unique index not permitted stops the copy.
  expect_source();
  // This copy is made before the refusal, and no DROP is expected after it: a caller that gets the
  // error has to reckon with indexes already on the target.
  expect("CREATE  INDEX roads_ix_a on a7 (code,zone  ) ");
  EXPECT_EQ(vyr::informix::db_table_copy_indexes(inst_, u"roads", u"a7", {u"roads_pk"}, false, {}, nullptr, 1),
            QO_UNIQUE_INDEX_NOT_COPIED);
}

}  // namespace

namespace {

// Takes any R-tree index and keeps its text: the drawn name is not known beforehand.
struct RtreeTexts : vyr::odbc::ScriptedModel {
  // Only a statement with USING RTREE counts as known, so any other text sent while this model is
  // set is not accepted by it.
  vyr::odbc::ScriptedAnswer prepare(const std::string& sql) override {
    vyr::odbc::ScriptedAnswer a;
    a.known = sql.find("USING RTREE") != std::string::npos;
    return a;
  }
  vyr::odbc::ScriptedAnswer execute(const std::string& sql, const std::vector<vyr::odbc::ScriptedValue>&,
                                    const std::string&) override {
    // Texts are kept on execution and not on preparation, so a statement that goes through both is
    // recorded once.
    seen.push_back(sql);
    return prepare(sql);
  }
  std::vector<std::string> seen;
};

TEST_F(InformixIndexCopies, AnRtreeIndexOfTheSpatialColumn) {
  expect(" CREATE INDEX roads_sidx ON editor1.roads ( shape ST_Geometry_Ops )  USING RTREE ");
  EXPECT_EQ(vyr::informix::db_table_create_rtree_index(inst_, u"roads", u"shape", u"roads_sidx"), 0);
  EXPECT_EQ(vyr::informix::db_table_create_rtree_index(inst_, u"roads", u"shape )", u"roads_sidx"), QO_INVALID_NAME);
  RtreeTexts texts;
  odbc_.model(&texts);
  // A null index name asks for one to be drawn from the owner, the table and the column.
  EXPECT_EQ(vyr::informix::db_table_create_rtree_index(inst_, u"roads", u"shape", nullptr), 0);
  const std::u16string long_table(120, u't');
  EXPECT_EQ(vyr::informix::db_table_create_rtree_index(inst_, long_table.c_str(), u"shape", nullptr), 0);
  // The model is a local object, so it is detached before the test ends and the fixture is torn
  // down.
  odbc_.model(nullptr);
  ASSERT_EQ(texts.seen.size(), 2u);
  // The number in the name varies from run to run, so only its length of one to four digits is
  // checked.
  const std::regex drawn(" CREATE INDEX editor1_roads_shape_[0-9]{1,4}_SIDX ON editor1.roads \\( shape ST_Geometry_Ops \\)  "
                         "USING RTREE ");
  EXPECT_TRUE(std::regex_match(texts.seen[0], drawn)) << texts.seen[0];
  // Position 0 makes this a test of the beginning, and _shape_ right after the 32 letters shows
  // the cut is exact: a 33rd t would not match.
  EXPECT_EQ(texts.seen[1].find(" CREATE INDEX editor1_" + std::string(32, 't') + "_shape_"), 0u)
      << "a long table name gives its first 32 characters";
}

}  // namespace
