// The edit buffers' pure parts: a broken-down time by the kind DB2 described its column
// with, the kinds by SQL type, and which client types are bound per row.
#include <gtest/gtest.h>

#include "stream/db2_edit_values.h"
#include "vyr/column_def.h"

namespace {

using namespace vyr::db2;

TEST(Db2EditValues, TimesGoInTheStructureOfTheirColumnsKind) {
  DB_DATE_VALUE tm{};
  tm.tm_year = 126, tm.tm_mon = 0, tm.tm_mday = 31, tm.tm_hour = 23, tm.tm_min = 59, tm.tm_sec = 58;
  SQL_DATE_STRUCT d{};
  db_tm_to_sql_datetime(tm, &d, DateKind::kDate);
  EXPECT_EQ(d.year, 2026);
  EXPECT_EQ(d.month, 1);
  EXPECT_EQ(d.day, 31);
  SQL_TIME_STRUCT t{};
  db_tm_to_sql_datetime(tm, &t, DateKind::kTime);
  EXPECT_EQ(t.hour, 23);
  EXPECT_EQ(t.minute, 59);
  EXPECT_EQ(t.second, 58);
  SQL_TIMESTAMP_STRUCT ts{};
  ts.fraction = 77;
  db_tm_to_sql_datetime(tm, &ts, DateKind::kTimestamp);
  EXPECT_EQ(ts.year, 2026);
  EXPECT_EQ(ts.month, 1);
  EXPECT_EQ(ts.day, 31);
  EXPECT_EQ(ts.hour, 23);
  EXPECT_EQ(ts.second, 58);
  EXPECT_EQ(ts.fraction, 0u);
}

TEST(Db2EditValues, KindsBySqlTypeAndWhatIsBoundPerRow) {
  const struct {
    int32_t sql_type;
    DateKind kind;
  } kinds[] = {{SQL_DATE, DateKind::kDate},          {SQL_TYPE_DATE, DateKind::kDate},
               {SQL_TIME, DateKind::kTime},          {SQL_TYPE_TIME, DateKind::kTime},
               {SQL_TYPE_TIMESTAMP, DateKind::kTimestamp}, {SQL_INTEGER, DateKind::kTimestamp}};
  for (const auto& k : kinds) EXPECT_EQ(db_date_kind_of(k.sql_type), k.kind) << k.sql_type;
  for (int32_t type = DB_CT_SMALLINT; type <= DB_CT_NCLOB; ++type) {
    // DB2's own XML columns bind the row's document.
    const bool per_row = type == DB_CT_BLOB || type == DB_CT_SHAPE || type == DB_CT_CLOB || type == DB_CT_NCLOB ||
                         type == DB_CT_XML;
    EXPECT_EQ(db_edit_bound_per_row(type), per_row) << type;
  }
}

}  // namespace
