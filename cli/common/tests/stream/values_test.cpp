// Client values of the CLI streams without a connection: the parameter type of each
// client column type, the record a bound value keeps for a replay, the refusals, and the
// rows a rowset fetches at once.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "vyr/cli/stream/edit_values.h"
#include "vyr/cli/stream/row_values.h"
#include "vyr/errors.h"

namespace {

using vyr::cli::RecordedParam;

DB_COLUMN_DEF def(int32_t type, int32_t size) {
  DB_COLUMN_DEF d{};
  d.type = type;
  d.size = size;
  return d;
}

TEST(CliEditValues, ParameterTypeOfEachClientType) {
  struct Case {
    int32_t type, size, want_type, want_size;
  } cases[] = {
      {DB_CT_SMALLINT, 0, DB_CT_SMALLINT, 2}, {DB_CT_INTEGER, 0, DB_CT_INTEGER, 4},
      {DB_CT_RASTER, 0, DB_CT_INTEGER, 4},    {DB_CT_DOUBLE, 0, DB_CT_DOUBLE, 8},
      {DB_CT_STRING, 20, DB_CT_NSTRING, 20},  {DB_CT_UUID, 0, DB_CT_NSTRING, 38},
      {DB_CT_DATE, 0, DB_CT_DATE, 16},        {DB_CT_NCLOB, 99, DB_CT_NCLOB, 0},
      {DB_CT_SHAPE, 0, DB_CT_INT64, 8},       {DB_CT_XML, 0, DB_CT_INTEGER, 4},
      {DB_CT_XML, 100, DB_CT_NCLOB, 0},
  };
  for (const Case& c : cases) {
    int32_t type = 0, size = 0;
    ASSERT_EQ(vyr::cli::db_edit_param_pair(def(c.type, c.size), &type, &size), 0) << c.type;
    EXPECT_EQ(type, c.want_type) << c.type;
    EXPECT_EQ(size, c.want_size) << c.type;
  }
  int32_t type = 0, size = 0;
  EXPECT_EQ(vyr::cli::db_edit_param_pair(def(DB_CT_OTHER, 0), &type, &size), QO_INVALID_COLUMN_KIND);
}

TEST(CliEditValues, ARecordKeepsWhatWasBound) {
  RecordedParam r;
  const int64_t big = 5000000000LL;
  ASSERT_EQ(vyr::cli::db_edit_bind_value(nullptr, nullptr, 1, def(DB_CT_INT64, 0), 0, &big, &r), 0);
  EXPECT_EQ(r.type, DB_CT_INT64);
  EXPECT_FALSE(r.null);
  ASSERT_EQ(r.bytes.size(), sizeof big);
  int64_t back = 0;
  std::memcpy(&back, r.bytes.data(), sizeof back);
  EXPECT_EQ(back, big);

  // Narrow and wide texts are kept wide, with their end.
  const VYRWCHAR text[] = u"abc";
  ASSERT_EQ(vyr::cli::db_edit_bind_value(nullptr, nullptr, 1, def(DB_CT_STRING, 3), 0, text, &r), 0);
  EXPECT_EQ(r.type, DB_CT_NSTRING);
  EXPECT_EQ(r.bytes.size(), 4 * sizeof(VYRWCHAR));

  // A NULL is recorded as one, whatever the value pointer holds.
  const int32_t seven = 7;
  ASSERT_EQ(vyr::cli::db_edit_bind_value(nullptr, nullptr, 1, def(DB_CT_INTEGER, 0), DB_IND_NULL, &seven, &r), 0);
  EXPECT_TRUE(r.null);

  // The date goes as its timestamp: year and month counted from 1900 and 0.
  DB_DATE_VALUE d{};
  d.tm_year = 138, d.tm_mon = 0, d.tm_mday = 19, d.tm_hour = 3;
  ASSERT_EQ(vyr::cli::db_edit_bind_value(nullptr, nullptr, 1, def(DB_CT_DATE, 0), 0, &d, &r), 0);
  SQL_TIMESTAMP_STRUCT ts{};
  ASSERT_EQ(r.bytes.size(), sizeof ts);
  std::memcpy(&ts, r.bytes.data(), sizeof ts);
  EXPECT_EQ(ts.year, 2038);
  EXPECT_EQ(ts.month, 1);
  EXPECT_EQ(ts.day, 19);
  EXPECT_EQ(ts.hour, 3);
}

TEST(CliEditValues, RefusedValuesAreNotCut) {
  RecordedParam r;
  const VYRWCHAR longer[] = u"abcd";
  EXPECT_EQ(vyr::cli::db_edit_bind_value(nullptr, nullptr, 1, def(DB_CT_NSTRING, 3), 0, longer, &r), QO_NAME_TOO_LONG);
  const std::u16string uuid39(39, u'a');
  EXPECT_EQ(vyr::cli::db_edit_bind_value(nullptr, nullptr, 1, def(DB_CT_UUID, 0), 0, uuid39.c_str(), &r),
            QO_NAME_TOO_LONG);
  // A document for a product-stored XML column has no table to go to here.
  const int32_t doc = 1;
  EXPECT_EQ(vyr::cli::db_edit_bind_value(nullptr, nullptr, 1, def(DB_CT_XML, 0), 0, &doc, &r), QO_INVALID_COLUMN_KIND);
  EXPECT_EQ(vyr::cli::db_edit_bind_value(nullptr, nullptr, 1, def(DB_CT_XML, 0), DB_IND_NULL, nullptr, &r), 0);
  EXPECT_TRUE(r.null);
}

TEST(CliEditValues, RowIdOfEachNumberType) {
  const int16_t s = -3;
  const double f = 12.9;
  const int64_t w = 1LL << 40;
  EXPECT_EQ(vyr::cli::db_edit_row_id_value(def(DB_CT_SMALLINT, 0), &s), -3);
  EXPECT_EQ(vyr::cli::db_edit_row_id_value(def(DB_CT_DOUBLE, 0), &f), 12);
  EXPECT_EQ(vyr::cli::db_edit_row_id_value(def(DB_CT_INT64, 0), &w), w);
  EXPECT_EQ(vyr::cli::db_edit_row_id_value(def(DB_CT_NSTRING, 0), u"1"), 0);
  EXPECT_EQ(vyr::cli::db_edit_row_id_value(def(DB_CT_INTEGER, 0), nullptr), 0);
}

TEST(CliRowValues, RowsetSizeFromTheRowWidth) {
  struct Case {
    const char* name;
    int16_t count;
    int32_t sizes[2];
    int32_t types[2];
    int64_t buffer;
    int32_t array;
    int32_t want;
  } cases[] = {
      // (4 -> 8) + 8 and (10 -> 16) + 8: 40 bytes a row.
      {"two columns", 2, {4, 10}, {SQL_INTEGER, SQL_VARCHAR}, 400, 250, 10},
      // Wide text counts two bytes a character: (20 -> 24) + 8.
      {"wide text", 1, {10, 0}, {SQL_WVARCHAR, 0}, 320, 250, 10},
      {"capped by the array size", 1, {4, 0}, {SQL_INTEGER, 0}, 1 << 20, 25, 25},
      {"at least one row", 1, {100, 0}, {SQL_VARCHAR, 0}, 10, 250, 1},
      // A long value counts as one piece.
      {"long value", 1, {-1, 0}, {SQL_VARBINARY, 0}, 120016, 250, 2},
      {"no columns", 0, {0, 0}, {0, 0}, 1000, 250, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(vyr::cli::db_rowset_size(c.count, c.sizes, c.types, c.buffer, c.array), c.want) << c.name;
}

}  // namespace
