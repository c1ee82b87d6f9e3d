// The table listings: the content listing's predicates for each combination of flags
// and the engine's tables, its rows (a table per spatial column, registration tables
// left out, a user table that only resembles an engine one kept), and the privilege
// listing's filter, which a DBA's request for changes narrows to reading.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "tables/ifx_table_list.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/backend/tables.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using vyr::core::narrow;
using vyr::informix::db_table_content_sql;
using vyr::informix::db_table_list_sql;

// Registered tables, less those whose flag 1048576 is set.
constexpr const char* R =
    " tab_name IN (    SELECT table_name    FROM vyr.table_registry    WHERE BITAND(object_flags, 1048576) = 0 ) ";
constexpr const char* U = " tab_name NOT IN (    SELECT table_name    FROM vyr.table_registry ) ";
// The inner IS NOT NULL is needed: NOT IN against a list that contains a NULL is never true, so
// one registration without a view would empty the whole listing.
constexpr const char* V =
    " tab_name NOT IN (    SELECT imv_view_name    FROM vyr.table_registry    WHERE imv_view_name IS NOT NULL ) ";
// A table with no spatial column has a single row whose col_name is null; the next predicate is
// its opposite.
constexpr const char* N = " col_name IS NULL ";
constexpr const char* S = " col_name IS NOT NULL ";
// Leaves out tables with flag 8 set and 65536 clear. A table with both flags set stays in the
// listing.
constexpr const char* M =
    " tab_name NOT IN (    SELECT table_name    FROM vyr.table_registry    WHERE BITAND(object_flags, 8) = 8    AND "
    "BITAND(object_flags, 65536) = 0 ) ";
constexpr const char* H =
    " tab_name NOT IN (    SELECT table_name    FROM vyr.table_registry    WHERE BITAND(object_flags, 1048576) = "
    "1048576 ) ";

std::string cat(std::initializer_list<std::string> parts) {
  std::string out;
  for (const std::string& p : parts) out += p;
  return out;
}

TEST(InformixTableListSql, EachFlagCombinationAddsItsPredicates) {
  DB_INSTANCE inst{};
  // The text common to every listing, up to the flags' predicates, is the case of flags 0.
  inst.system_tables = 1;
  // The common text is taken from the function itself, so the cases below check only what the
  // flags add to it.
  const std::string engine_base = narrow(db_table_content_sql(&inst, 0));
  inst.system_tables = 0;
  const std::string plain_base = narrow(db_table_content_sql(&inst, 0));
  EXPECT_NE(engine_base.find("tab_name NOT LIKE 'vyr\\_%' ESCAPE '\\'"), std::string::npos);
  EXPECT_EQ(plain_base.find("'table_registry'"), std::string::npos) << "the engine's tables only where they are";
  // Flag 4 asks for tables without a spatial column and flag 8 for those with one, so 12 needs no
  // filter. Every case with flag 8 also ends in the ORDER BY.
  struct Case {
    bool engine;
    int32_t flags;
    std::string predicates;
  } cases[] = {
      {false, 8, cat({" AND ", S, " ORDER BY 1,2,3 "})},
      {false, 4, cat({" AND ", N})},
      {false, 12, " ORDER BY 1,2,3 "},
      {true, 2 | 4 | 8, cat({" AND ", " ( ( ", R, " AND ", N, " ) OR ", U, " ) AND ", V, " ORDER BY 1,2,3 "})},
      {true, 2 | 4, cat({" AND ", " ( ", R, " OR ", U, " ) AND ", N, " AND ", V})},
      {true, 2 | 8, cat({" AND ", " ( ( ", R, " AND ", N, " ) OR ( ", U, " AND ", S, " ) ) AND ", V, " ORDER BY 1,2,3 "})},
      {true, 2, cat({" AND ", R, " AND ", N})},
      {true, 4 | 8, cat({" AND ", U, " AND ", V, " ORDER BY 1,2,3 "})},
      {true, 4, cat({" AND ", U, " AND ", N, " AND ", V})},
      {true, 8, cat({" AND ", U, " AND ", S, " AND ", V, " ORDER BY 1,2,3 "})},
      {true, 0x20 | 4, cat({" AND ", M, " AND ", H})},
      {false, 0x20 | 4, ""},
  };
  for (const Case& c : cases) {
    inst.system_tables = c.engine;
    EXPECT_EQ(narrow(db_table_content_sql(&inst, c.flags)), (c.engine ? engine_base : plain_base) + c.predicates)
        << "engine " << c.engine << " flags " << c.flags;
  }
}

TEST(InformixTableListSql, EachPrivilegeOfTheMaskFiltersTheGrants) {
  const std::string none = narrow(db_table_list_sql(0));
  const std::string update = narrow(db_table_list_sql(4));
  const std::string filter = " AND (auth.tabauth like '%U%' or auth.tabauth like '%u%') ";
  const size_t at = update.find(filter);
  ASSERT_NE(at, std::string::npos);
  // Cutting the filter out again has to give the listing for mask 0 exactly, which shows that the
  // privilege changes nothing else in the text.
  EXPECT_EQ(update.substr(0, at) + update.substr(at + filter.size()), none);
  EXPECT_LT(update.find(" UNION "), at) << "the owner's own tables are not filtered";
  // 30 is 2 + 4 + 8 + 16, the four privileges together.
  const std::string all = narrow(db_table_list_sql(30));
  for (const char* f : {"'S%'", "'%U%'", "'%I%'", "'%D%'"}) EXPECT_NE(all.find(f), std::string::npos) << f;
}

class InformixTableList : public ifxtest::Scripted {
 protected:
  void SetUp() override {
    Scripted::SetUp();
    open_ready();
    odbc_.reset();
  }
  // The expected text comes from the same builders the calls use, so the tests of this fixture
  // check the binds and the handling of rows; the wording is checked above.
  void expect(const std::u16string& sql, std::vector<std::string> binds) {
    odbc_.expect(narrow(sql).c_str());
    odbc_.on_connection(first_);
    odbc_.binds(binds);
  }
};

TEST_F(InformixTableList, TablesAreListedOncePerSpatialColumn) {
  VYRWCHAR** names = nullptr;
  VYRWCHAR** columns = nullptr;
  int32_t* kinds = nullptr;
  // Starting from -1 shows that the 0 is written by the call and not left over.
  int32_t count = -1;
  // Without the engine's tables there is nothing registered to list.
  ASSERT_EQ(DB_table_list_tables(inst_, 2, &count, &names, &columns, &kinds), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(odbc_.statements(), "");

  inst_->system_tables = 1;
  expect(db_table_content_sql(inst_, 4 | 8), {"editor1", "editor1", "editor1", "editor1"});
  odbc_.column("tab_owner", SQL_WVARCHAR, 32, 0, false);
  odbc_.column("tab_name", SQL_WVARCHAR, 160, 0, false);
  odbc_.column("col_name", SQL_WVARCHAR, 128, 0, true);
  odbc_.column("col_type", SQL_WVARCHAR, 2, 0, true);
  // The owner arrives padded with blanks, which must be gone before it is joined to the table: the
  // name wanted is ann.parcels.
  odbc_.row({"ann     ", "parcels", "shape", "6"});
  odbc_.row({"ann     ", "parcels", "centre", "6"});
  // A12 and d12 are the registration tables left out, whatever the case of their letter. vyrxdata
  // stays because the underscore in the engine's prefix is meant literally. Five rows therefore
  // give three names.
  odbc_.row({"editor1", "A12", nullptr, nullptr});
  odbc_.row({"editor1", "d12", nullptr, nullptr});
  odbc_.row({"editor1", "vyrxdata", nullptr, nullptr});
  ASSERT_EQ(DB_table_list_tables(inst_, 4 | 8, &count, &names, &columns, &kinds), 0);
  ASSERT_EQ(count, 3);
  const char* want[] = {"VYRSCRIPT:ann.parcels", "VYRSCRIPT:ann.parcels", "VYRSCRIPT:editor1.vyrxdata"};
  for (int i = 0; i < count; ++i) EXPECT_EQ(narrow(names[i]), want[i]) << i;
  EXPECT_EQ(narrow(columns[0]), "shape");
  EXPECT_EQ(narrow(columns[1]), "centre");
  EXPECT_EQ(columns[2], nullptr);
  EXPECT_EQ(kinds[0], 6);
  // A table without a spatial column has a null column name and the kind -1.
  EXPECT_EQ(kinds[2], -1);
  // The caller frees each string and then the three arrays. The null entry in columns needs no
  // test, since free accepts it.
  for (int i = 0; i < count; ++i) {
    std::free(names[i]);
    std::free(columns[i]);
  }
  std::free(names);
  std::free(columns);
  std::free(kinds);
}

TEST_F(InformixTableList, ADbaAskingForChangesGetsTheTablesItReads) {
  // A user counts as a DBA directly, through public or through a granted role, so the same name is
  // bound twice.
  expect(
      u"SELECT COUNT(*) FROM informix.sysusers WHERE usertype = 'D' AND ( username = ? OR username = 'public' OR "
      u"username IN ( SELECT rolename FROM informix.sysroleauth WHERE grantee = ? ) )",
      {"editor1", "editor1"});
  odbc_.column("(count(*))", SQL_INTEGER, 10, 0, false);
  odbc_.row({"1"});
  // The call below asks for privilege 4, yet the listing expected is the one for 2.
  expect(db_table_list_sql(2), {"editor1", "editor1", "editor1"});
  odbc_.column("owner", SQL_WVARCHAR, 32, 0, false);
  odbc_.column("tabname", SQL_WVARCHAR, 128, 0, false);
  odbc_.row({"ann", "parcels"});
  odbc_.row({"ann", "l7"});
  VYRWCHAR** names = nullptr;
  int32_t count = 0;
  ASSERT_EQ(DB_table_list(inst_, 4, nullptr, &count, &names), 0);
  ASSERT_EQ(count, 2) << "a lock table's name is a user's name where the engine's tables are not";
  EXPECT_EQ(narrow(names[0]), "VYRSCRIPT:ann.parcels");
  for (int i = 0; i < count; ++i) std::free(names[i]);
  std::free(names);
  // The answer is kept for the connection.
  expect(db_table_list_sql(2), {"editor1", "editor1", "editor1"});
  odbc_.column("owner", SQL_WVARCHAR, 32, 0, false);
  odbc_.column("tabname", SQL_WVARCHAR, 128, 0, false);
  ASSERT_EQ(DB_table_list(inst_, 16, nullptr, &count, &names), 0);
  EXPECT_EQ(count, 0);
  std::free(names);
}

}  // namespace
