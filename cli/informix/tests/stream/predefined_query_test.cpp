// The fixed queries over a registered table on Informix: the adds and deletes of a state
// range per row id (their aggregates cast to INTEGER unless the server reads 64-bit
// integers), the history rows within a time window, and the answers for other types.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "vyr/backend/version_sql.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/server_config.h"

namespace {

std::string normal(const std::string& s) {
  std::string out;
  for (char c : s) {
    const bool blank = c == ' ' || c == '\n';
    if (blank && (out.empty() || out.back() == ' ')) continue;
    out += blank ? ' ' : c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

DB_REGINFO parcels() {
  DB_REGINFO r{};
  r.registration_id = 12;
  vyr::core::wcopy(r.database_name, DB_REGINFO_NAME_LEN, u"VYRSCRIPT");
  vyr::core::wcopy(r.owner, DB_REGINFO_NAME_LEN, u"editor1");
  vyr::core::wcopy(r.table_name, DB_REGINFO_TABLE_LEN, u"parcels_h");
  vyr::core::wcopy(r.rowid_column, DB_REGINFO_NAME_LEN, u"objectid");
  return r;
}

// The business table parcels is registered with row ids in gid; any other is not.
int32_t business(void*, const VYRWCHAR* table, DB_REGINFO* out) {
  if (std::u16string(table) != u"editor1.parcels") return QO_TABLE_NOREGISTERED;
  *out = parcels();
  vyr::core::wcopy(out->rowid_column, DB_REGINFO_NAME_LEN, u"gid");
  return 0;
}

class InformixPredefinedQueries : public ifxtest::ScriptedStream {
 protected:
  int make(int32_t kind, std::string* out, const DB_ARCHIVE_INFO* archive = nullptr) {
    const DB_REGINFO r = parcels();
    VYRWCHAR* t = reinterpret_cast<VYRWCHAR*>(1);
    const int rc = DB_registered_table_make_predefined_query(stream_, &r, archive, kind, &t);
    *out = t ? normal(vyr::core::narrow(t)) : "<null>";
    std::free(t);
    return rc;
  }
};

TEST_F(InformixPredefinedQueries, AddsAndDeletesOfAStateRange) {
  const std::string range =
      "(SELECT l.lineage_id FROM VYR.state_lineages l WHERE l.lineage_name = ? AND l.lineage_id > ? AND "
      "l.lineage_id <= ?)";
  std::string text;
  ASSERT_EQ(make(DB_PREDEFINED_ADDS, &text), 0);
  EXPECT_EQ(text,
            "SELECT objectid VYR_ADDS_ROW_ID , CAST (COUNT ( objectid ) AS INTEGER) COUNT_ROW_ID , CAST (MIN ( "
            "VYR_STATE_ID ) AS INTEGER) MIN_VYR_STATE_ID , CAST (MAX ( VYR_STATE_ID ) AS INTEGER) MAX_VYR_STATE_ID "
            "FROM VYRSCRIPT:'editor1'.a12 WHERE VYR_STATE_ID IN " +
                range + " GROUP BY objectid ORDER BY objectid");
  // With 64-bit integers read as such the aggregates are plain.
  DB_SERVER_CONFIG config{};
  config.int64types = 1;
  inst_->server_config = &config;
  ASSERT_EQ(make(DB_PREDEFINED_DELETES, &text), 0);
  inst_->server_config = nullptr;
  EXPECT_EQ(text,
            "SELECT VYR_DELETES_ROW_ID , COUNT ( VYR_DELETES_ROW_ID ) COUNT_ROW_ID , MIN ( DELETED_AT ) "
            "MIN_DELETED_AT , MAX ( DELETED_AT ) MAX_DELETED_AT FROM VYRSCRIPT:'editor1'.d12 WHERE DELETED_AT IN " +
                range + " GROUP BY VYR_DELETES_ROW_ID ORDER BY VYR_DELETES_ROW_ID");
}

// The history rows by the business table's row-id column; a business table that is not
// registered is the lookup's answer, and no other type has a text.
TEST_F(InformixPredefinedQueries, HistoryRowsAndOtherTypes) {
  DB_ARCHIVE_INFO a{};
  vyr::core::wcopy(a.from_date, DB_ARCHIVE_COLUMN_LEN, u"valid_from");
  vyr::core::wcopy(a.to_date, DB_ARCHIVE_COLUMN_LEN, u"valid_to");
  std::string text;
  vyr::core::wcopy(a.table_name, DB_ARCHIVE_TABLE_LEN, u"editor1.parcels");
  EXPECT_EQ(make(DB_PREDEFINED_HISTORY, &text, &a), QO_TABLE_NOREGISTERED) << "without a hook nothing is known";
  EXPECT_EQ(text, "<null>");
  inst_->common.hooks.registration_by_name_hook = business;
  ASSERT_EQ(make(DB_PREDEFINED_HISTORY, &text, &a), 0);
  EXPECT_EQ(text,
            "SELECT gid VYR_ROW_ID, MIN (valid_from) MIN_FROM_DATE,MAX (valid_to) MAX_TO_DATE FROM "
            "VYRSCRIPT:editor1.parcels_h WHERE gid IN (SELECT gid FROM VYRSCRIPT:editor1.parcels_h WHERE valid_from > ? "
            "AND valid_from <= ? OR valid_to > ? AND valid_to <= ? ) GROUP BY gid ORDER BY gid");
  vyr::core::wcopy(a.table_name, DB_ARCHIVE_TABLE_LEN, u"editor1.roads");
  EXPECT_EQ(make(DB_PREDEFINED_HISTORY, &text, &a), QO_TABLE_NOREGISTERED);
  EXPECT_EQ(text, "<null>");
  for (int32_t kind : {0, 4}) {
    EXPECT_EQ(make(kind, &text), QO_REDUCED_BUILD) << kind;
    EXPECT_EQ(text, "<null>") << kind;
  }
}

}  // namespace
