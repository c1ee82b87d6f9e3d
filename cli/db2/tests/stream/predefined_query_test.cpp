// The fixed summary queries over a registered table on DB2: the adds and deletes of a
// state range per row id (their aggregates cast to INTEGER unless the server reads 64-bit
// integers), the history rows overlapping a time window, and the answers for other
// types. The texts are held blank for blank and read by the DB2 grammar.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "db2_open_fixture.h"
#include "vyr/backend/version_sql.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/server_config.h"

namespace {

DB_REGINFO registration_12() {
  DB_REGINFO r{};
  r.registration_id = 12;
  vyr::core::wcopy(r.owner, DB_REGINFO_NAME_LEN, u"OWNER");
  vyr::core::wcopy(r.table_name, DB_REGINFO_TABLE_LEN, u"PARCELS_H");
  vyr::core::wcopy(r.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  return r;
}

// The business table OWNER.PARCELS keeps its row ids in GID; no other is registered.
int32_t business(void*, const VYRWCHAR* table, DB_REGINFO* out) {
  if (std::u16string(table) != u"OWNER.PARCELS") return QO_TABLE_NOREGISTERED;
  *out = registration_12();
  vyr::core::wcopy(out->rowid_column, DB_REGINFO_NAME_LEN, u"GID");
  return 0;
}

class Db2PredefinedQueries : public db2test::Db2OpenTest {
 protected:
  void SetUp() override {
    open_as("VYR", u"vyr");
    const DB_STREAM_CALLER caller{u"VYR", "1_1"};
    DB_STREAM_OPTIONS options{};
    ASSERT_EQ(DB_stream_init(&s_, inst_, &caller, &options), 0);
  }
  void TearDown() override {
    if (s_) {
      DB_stream_free(s_);
      std::free(s_);
    }
    std::string why;
    EXPECT_TRUE(vyr::cli::testing::db2_grammar_accepts(texts_, &why)) << why;
    Db2OpenTest::TearDown();
  }
  int make(int32_t kind, std::string* out, const DB_ARCHIVE_INFO* archive = nullptr) {
    const DB_REGINFO r = registration_12();
    VYRWCHAR* t = reinterpret_cast<VYRWCHAR*>(1);
    const int rc = DB_registered_table_make_predefined_query(s_, &r, archive, kind, &t);
    *out = t ? vyr::core::narrow(t) : "<null>";
    if (t) texts_ += *out + "\n";
    std::free(t);
    return rc;
  }
  DB_STREAM* s_ = nullptr;
  std::string texts_;
};

TEST_F(Db2PredefinedQueries, AddsAndDeletesOfAStateRange) {
  const std::string range = "FROM VYR.state_lineages l WHERE l.lineage_name = ? AND l.lineage_id > ? AND "
                            "l.lineage_id <= ?) ";
  struct Case {
    int32_t kind;
    bool int64types;
    std::string text;
  } cases[] = {
      {DB_PREDEFINED_ADDS, true,
       " SELECT OBJECTID VYR_ADDS_ROW_ID , COUNT ( OBJECTID ) COUNT_ROW_ID , MIN ( VYR_STATE_ID ) MIN_VYR_STATE_ID "
       ", MAX ( VYR_STATE_ID ) MAX_VYR_STATE_ID FROM GISDB.OWNER.A12 WHERE VYR_STATE_ID IN (SELECT l.lineage_id " +
           range + " GROUP BY OBJECTID ORDER BY OBJECTID"},
      {DB_PREDEFINED_ADDS, false,
       " SELECT OBJECTID VYR_ADDS_ROW_ID , CAST (COUNT ( OBJECTID ) AS INTEGER) COUNT_ROW_ID , CAST (MIN ( "
       "VYR_STATE_ID ) AS INTEGER) MIN_VYR_STATE_ID , CAST (MAX ( VYR_STATE_ID ) AS INTEGER) MAX_VYR_STATE_ID FROM "
       "GISDB.OWNER.A12 WHERE VYR_STATE_ID IN (SELECT l.lineage_id " +
           range + " GROUP BY OBJECTID ORDER BY OBJECTID"},
      // The deletes' subquery has two blanks after SELECT and its clauses end in one.
      {DB_PREDEFINED_DELETES, true,
       " SELECT VYR_DELETES_ROW_ID , COUNT ( VYR_DELETES_ROW_ID ) COUNT_ROW_ID , MIN ( DELETED_AT ) MIN_DELETED_AT "
       ", MAX ( DELETED_AT ) MAX_DELETED_AT FROM GISDB.OWNER.D12 WHERE DELETED_AT IN (SELECT  l.lineage_id " +
           range + "GROUP BY VYR_DELETES_ROW_ID ORDER BY VYR_DELETES_ROW_ID "},
      {DB_PREDEFINED_DELETES, false,
       " SELECT VYR_DELETES_ROW_ID , CAST (COUNT ( VYR_DELETES_ROW_ID ) AS INTEGER) COUNT_ROW_ID , CAST (MIN ( "
       "DELETED_AT ) AS INTEGER) MIN_DELETED_AT , CAST (MAX ( DELETED_AT ) AS INTEGER) MAX_DELETED_AT FROM GISDB.OWNER.D12 "
       "WHERE DELETED_AT IN (SELECT  l.lineage_id " +
           range + "GROUP BY VYR_DELETES_ROW_ID ORDER BY VYR_DELETES_ROW_ID "},
  };
  for (const Case& c : cases) {
    DB_SERVER_CONFIG config{};
    config.int64types = c.int64types ? 1 : 0;
    inst_->server_config = &config;
    std::string text;
    EXPECT_EQ(make(c.kind, &text), 0) << c.kind;
    inst_->server_config = nullptr;
    EXPECT_EQ(text, c.text) << c.kind << " " << c.int64types;
  }
}

// The history rows by the business table's row-id column and the archive record's date
// columns; a business table that is not registered is the lookup's answer, and no other
// type has a text.
TEST_F(Db2PredefinedQueries, HistoryRowsAndOtherTypes) {
  DB_ARCHIVE_INFO a{};
  vyr::core::wcopy(a.from_date, DB_ARCHIVE_COLUMN_LEN, u"KWX_FROM_DATE");
  vyr::core::wcopy(a.to_date, DB_ARCHIVE_COLUMN_LEN, u"KWX_TO_DATE");
  vyr::core::wcopy(a.table_name, DB_ARCHIVE_TABLE_LEN, u"OWNER.PARCELS");
  std::string text;
  EXPECT_EQ(make(DB_PREDEFINED_HISTORY, &text, &a), QO_TABLE_NOREGISTERED) << "without a server nothing is known";
  EXPECT_EQ(text, "<null>");
  EXPECT_EQ(make(DB_PREDEFINED_HISTORY, &text, nullptr), QO_INVALID_POINTER);
  inst_->common.hooks.registration_by_name_hook = business;
  ASSERT_EQ(make(DB_PREDEFINED_HISTORY, &text, &a), 0);
  EXPECT_EQ(text,
            "SELECT GID VYR_ROW_ID, MIN (KWX_FROM_DATE) MIN_FROM_DATE,MAX (KWX_TO_DATE) MAX_TO_DATE FROM "
            "OWNER.PARCELS_H WHERE GID IN (SELECT GID FROM OWNER.PARCELS_H WHERE KWX_FROM_DATE > ? AND KWX_FROM_DATE "
            "<= ? OR KWX_TO_DATE > ? AND KWX_TO_DATE <= ? ) GROUP BY GID ORDER BY GID ");
  vyr::core::wcopy(a.table_name, DB_ARCHIVE_TABLE_LEN, u"OWNER.ROADS");
  EXPECT_EQ(make(DB_PREDEFINED_HISTORY, &text, &a), QO_TABLE_NOREGISTERED);
  EXPECT_EQ(text, "<null>");
  for (int32_t kind : {0, 4}) {
    EXPECT_EQ(make(kind, &text), QO_REDUCED_BUILD) << kind;
    EXPECT_EQ(text, "<null>") << kind;
  }
}

}  // namespace
