// Table DDL over the scripted driver: the HANA statements of each operation, the name
// guard that keeps SQL out of names, the drop inside a transaction, statistics, and the
// next value of an identity column read without taking one.
#include <functional>
#include <string>

#include "../hn_scripted.h"
#include "vyr/core/wstring.h"

namespace {

using hntest::N;
using HnDdl = hntest::Scripted;

TEST_F(HnDdl, StatementsOfEachOperation) {
  open_ready();
  struct Case {
    const char* name;
    std::function<int()> call;
    const char* sql;
  };
  const Case cases[] = {
      {"rename", [&] { return DB_table_rename(inst_, u"EDITOR1.ROADS", u"LANES"); }, "RENAME TABLE EDITOR1.ROADS TO LANES"},
      {"rename column", [&] { return DB_table_rename_column(inst_, u"EDITOR1.ROADS", u"DESCR", u"NOTE"); },
       "RENAME COLUMN EDITOR1.ROADS.DESCR TO NOTE "},
      {"truncate", [&] { return DB_table_truncate(inst_, u"EDITOR1.ROADS"); }, "TRUNCATE TABLE EDITOR1.ROADS"},
      {"drop index", [&] { return DB_table_drop_index(inst_, u"ignored", u"EDITOR1.ROADS_IX"); },
       "DROP INDEX EDITOR1.ROADS_IX"},
  };
  for (const Case& c : cases) {
    odbc_.expect(c.sql);
    EXPECT_EQ(c.call(), 0) << c.name;
    odbc_.expect(c.sql);
    odbc_.fail("HY000", 259, "invalid table name");
    EXPECT_EQ(c.call(), QO_TABLE_NOEXIST) << c.name;
  }
  EXPECT_EQ(DB_table_update_dbms_stats(inst_, u"EDITOR1.ROADS", nullptr, nullptr, 0x20), 0);
  EXPECT_EQ(DB_table_update_dbms_stats(inst_, u"EDITOR1.ROADS", u"ROADS_IX", nullptr, 0x20), QO_REDUCED_BUILD);
}

// A name that is no name never reaches the DBMS.
TEST_F(HnDdl, NamesThatCarrySqlAreRefused) {
  open_ready();
  const char16_t* bad = u"EDITOR1.ROADS; DROP TABLE EDITOR1.OTHER";
  EXPECT_EQ(DB_table_rename(inst_, bad, u"X"), QO_INVALID_NAME);
  EXPECT_EQ(DB_table_rename(inst_, u"EDITOR1.ROADS", bad), QO_INVALID_NAME);
  EXPECT_EQ(DB_table_rename_column(inst_, u"EDITOR1.ROADS", u"A TO B", u"C"), QO_INVALID_NAME);
  EXPECT_EQ(DB_table_truncate(inst_, bad), QO_INVALID_NAME);
  EXPECT_EQ(DB_table_drop_index(inst_, nullptr, u"IX\""), QO_INVALID_NAME);
  EXPECT_EQ(DB_table_drop(inst_, bad), QO_INVALID_NAME);
  int64_t next = 0;
  EXPECT_EQ(DB_table_get_next_aincr_id(inst_, bad, &next), QO_INVALID_NAME);
  EXPECT_EQ(odbc_.counts().executes, 1) << "only the session query ran";
}

// The drop runs in a transaction of its own, after the table was found; a table that is
// not there leaves nothing dropped and the transaction rolled back. Inside the caller's
// transaction the caller ends it.
TEST_F(HnDdl, DropFindsTheTableFirst) {
  open_ready();
  odbc_.expect("SELECT * FROM EDITOR1.ROADS");
  odbc_.column("CODE", 4, 10, 0, false);
  odbc_.expect("DROP TABLE EDITOR1.ROADS");
  EXPECT_EQ(DB_table_drop(inst_, u"roads"), 0);
  EXPECT_EQ(odbc_.counts().autocommit_off, 1);
  EXPECT_EQ(inst_->trans.user_trans_active, 0);

  odbc_.expect("SELECT * FROM EDITOR1.GONE");
  odbc_.fail_prepare("HY000", 259, "invalid table name");
  EXPECT_EQ(DB_table_drop(inst_, u"gone"), QO_TABLE_NOEXIST);
  EXPECT_GE(odbc_.counts().rollbacks, 1);
  EXPECT_EQ(odbc_.statements().find("DROP TABLE EDITOR1.GONE"), std::string::npos);

  ASSERT_EQ(DB_trans_user_start(inst_), 0);
  odbc_.expect("SELECT * FROM EDITOR1.ROADS");
  odbc_.column("CODE", 4, 10, 0, false);
  odbc_.expect("DROP TABLE EDITOR1.ROADS");
  const int commits = odbc_.counts().commits + odbc_.counts().autocommit_on;
  EXPECT_EQ(DB_table_drop(inst_, u"roads"), 0);
  EXPECT_EQ(inst_->trans.user_trans_active, 1);
  EXPECT_EQ(odbc_.counts().commits + odbc_.counts().autocommit_on, commits) << "the caller's transaction stays open";
}

// The identity column is the first the driver calls auto-unique; the next value is its
// largest plus one, 1 for an empty table; no identity column is -571 and a value past
// 32 bits is refused.
TEST_F(HnDdl, NextIdentityValue) {
  open_ready();
  struct Case {
    bool identity;
    const char* largest;  // null: NULL (empty table)
    int rc;
    int64_t value;
  };
  const Case cases[] = {
      {false, nullptr, QO_NO_AUTOINCREMENT, -1},
      {true, nullptr, 0, 1},
      {true, "41", 0, 42},
      {true, "4294967294", 0, 4294967295LL},
      {true, "4294967295", QO_VALUE_TOO_LARGE_FOR_CLIENT, -1},
  };
  for (const Case& c : cases) {
    odbc_.reset();
    odbc_.expect("SELECT * FROM EDITOR1.ROADS");
    odbc_.column("CODE", -5, 19, 0, false);
    odbc_.column("DESCR", 12, 20, 0, true);
    odbc_.column_attribute("CODE", SQL_DESC_AUTO_UNIQUE_VALUE, c.identity ? 1 : 0);
    odbc_.column_attribute("DESCR", SQL_DESC_AUTO_UNIQUE_VALUE, 0);
    if (c.identity) {
      odbc_.expect("SELECT MAX(\"CODE\") FROM EDITOR1.ROADS");
      odbc_.row({c.largest});
    }
    int64_t value = -1;
    EXPECT_EQ(DB_table_get_next_aincr_id(inst_, u"roads", &value), c.rc) << (c.largest ? c.largest : "null");
    EXPECT_EQ(value, c.value) << (c.largest ? c.largest : "null");
  }
}

}  // namespace

namespace {

using HnSharedDdl = hntest::Scripted;

// Index sets, grants and view drops are the light family's statements; on HANA too a
// failed index set undoes only the indexes this call made.
TEST_F(HnSharedDdl, IndexesGrantsAndViews) {
  open_ready();
  VYRWCHAR cols_a[2][DB_INDEX_COLUMN_LEN] = {u"CODE", u"DESCR"};
  VYRWCHAR cols_b[1][DB_INDEX_COLUMN_LEN] = {u"ZONE"};
  int32_t orders[2] = {1, 1};
  DB_INDEX_DESC set[2] = {};
  set[0].column_count = 2, set[0].column_names = cols_a, set[0].unique = 1, set[0].sort_orders = orders;
  vyr::core::wcopy(set[0].index_name, DB_INDEX_NAME_LEN, u"ROADS_UK");
  set[1].column_count = 1, set[1].column_names = cols_b, set[1].sort_orders = orders;
  vyr::core::wcopy(set[1].index_name, DB_INDEX_NAME_LEN, u"ROADS_ZONE");
  odbc_.expect("CREATE UNIQUE INDEX ROADS_UK on EDITOR1.ROADS (  CODE,DESCR)");
  odbc_.expect("CREATE  INDEX ROADS_ZONE on EDITOR1.ROADS (  ZONE)");
  odbc_.fail("42S11", 261, "duplicate index name");
  odbc_.expect("DROP INDEX ROADS_UK ON EDITOR1.ROADS");
  EXPECT_EQ(DB_table_create_indexes(inst_, u"EDITOR1.ROADS", 2, set, nullptr, 0), QO_DB_IO_ERROR);
  EXPECT_EQ(odbc_.statements().find("DROP INDEX ROADS_ZONE"), std::string::npos) << "the other index stays";

  odbc_.expect("GRANT UPDATE, SELECT ON EDITOR1.ROADS TO EDITOR2");
  EXPECT_EQ(DB_table_grant_access(inst_, u"EDITOR1.ROADS", 6, 0, u"EDITOR2"), 0);
  EXPECT_EQ(DB_table_revoke_access(inst_, u"EDITOR1.ROADS", 0, u"EDITOR2"), QO_NOTHING_TO_REVOKE);
  odbc_.expect("DROP VIEW EDITOR1.BIG_ROADS");
  odbc_.fail("HY000", 259, "invalid table name");
  EXPECT_EQ(DB_view_drop(inst_, u"big_roads"), QO_VIEW_NOEXIST);
}

}  // namespace
