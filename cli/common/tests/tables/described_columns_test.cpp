// Described columns handed to a caller: the copied definitions with the query's spatial
// column found, and a table's column metadata with each DBMS's shape facts added.
#include "vyr/cli/tables/described_columns.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using namespace vyr::cli;

// Builds a definition with a fixed size of 10; the defaults describe a nullable column without
// decimals, so a case spells out only what it tests.
DB_COLUMN_DEF column(const char16_t* name, int32_t type, int32_t nullable = 1, int32_t digits = 0) {
  DB_COLUMN_DEF d{};
  // The limit is the array's length in characters, not its size in bytes.
  vyr::core::wcopy(d.name, sizeof d.name / sizeof d.name[0], name);
  d.type = type;
  d.size = 10;
  d.decimal_digits = digits;
  d.nullable = nullable;
  return d;
}

// Runs the hand-out over lists with no, one and two spatial columns. With two, the count is 2 and
// the pointer names the last one, b.
TEST(DescribedColumns, HandedOutWithTheSpatialColumnCounted) {
  struct Case {
    std::vector<DB_COLUMN_DEF> defs;
    int spatial_count;
    const char16_t* spatial_name;
  };
  const Case cases[] = {
      {{column(u"id", DB_CT_INTEGER), column(u"shape", DB_CT_SHAPE)}, 1, u"shape"},
      {{column(u"id", DB_CT_INTEGER)}, 0, nullptr},
      {{column(u"a", DB_CT_SHAPE), column(u"b", DB_CT_SHAPE)}, 2, u"b"},
      // No column at all still gives the caller an array to free.
      {{}, 0, nullptr},
  };
  for (const Case& c : cases) {
    DB_COLUMN_DEF* out = nullptr;
    int16_t count = -1;
    // Left over from an earlier call: the hand-out clears it.
    const DB_COLUMN_DEF stale{};
    const DB_COLUMN_DEF* spatial = &stale;
    // The counts start at -1 so that an output left unset cannot pass for a real 0.
    int spatial_count = -1;
    ASSERT_EQ(db_hand_out_column_defs(c.defs, &out, &count, &spatial, &spatial_count), 0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(count, int16_t(c.defs.size()));
    for (size_t i = 0; i < c.defs.size(); ++i) EXPECT_EQ(vyr::core::wstr(out[i].name), vyr::core::wstr(c.defs[i].name));
    EXPECT_EQ(spatial_count, c.spatial_count);
    if (c.spatial_name)
      EXPECT_EQ(vyr::core::wstr(spatial->name), c.spatial_name);
    else
      EXPECT_EQ(spatial, nullptr);
    // Freed only after the spatial name is compared, so the check holds even if that pointer leads
    // into this array.
    std::free(out);
  }
}

// The first half checks what is copied and what the callback may add; the second makes the
// callback fail midway.
TEST(DescribedColumns, MetadataTakesEachColumnAndStopsAtTheFirstFailure) {
  // The three columns differ on purpose: price has 2 decimals and refuses NULL, shape has the odd
  // nullability 7, and note keeps the defaults.
  const std::vector<DB_COLUMN_DEF> defs = {column(u"price", DB_CT_DOUBLE, 0, 2), column(u"shape", DB_CT_SHAPE, 7),
                                           column(u"note", DB_CT_NSTRING)};
  DB_TABLE_METADATA md{};
  std::vector<size_t> seen;
  ASSERT_EQ(db_metadata_columns_from_defs(&md, defs,
                                          [&](size_t i, DB_COLUMN_METADATA& c) {
                                            seen.push_back(i);
                                            // The callback relies on column_type being filled in
                                            // before it is called, and its change must last in the
                                            // finished metadata.
                                            if (c.column_type == DB_CT_SHAPE) c.spatial_kind = 2;
                                            return 0;
                                          }),
            0);
  ASSERT_EQ(md.column_count, 3);
  EXPECT_EQ(seen, (std::vector<size_t>{0, 1, 2}));
  EXPECT_EQ(vyr::core::wstr(md.columns[0].name), u"price");
  EXPECT_EQ(md.columns[0].has_decimals, 1);
  EXPECT_EQ(md.columns[0].decimal_digits, 2);
  EXPECT_EQ(md.columns[0].nullable, 0);
  // Any other nullability answer is "NULL allowed".
  EXPECT_EQ(md.columns[1].nullable, 1);
  EXPECT_EQ(md.columns[1].spatial_kind, 2);
  // The callback left note alone, so its kind must still be 0.
  EXPECT_EQ(md.columns[2].spatial_kind, 0);
  EXPECT_EQ(md.columns[2].has_decimals, 0);
  std::free(md.columns);

  DB_TABLE_METADATA failed{};
  // The list is shared by both halves; without the clear, the first run's 0, 1, 2 would stay in
  // front.
  seen.clear();
  EXPECT_EQ(db_metadata_columns_from_defs(&failed, defs,
                                          [&](size_t i, DB_COLUMN_METADATA&) {
                                            seen.push_back(i);
                                            return i == 1 ? int(QO_DB_IO_ERROR) : 0;
                                          }),
            QO_DB_IO_ERROR);
  // Index 1 failed, so the callback must not be called for index 2.
  EXPECT_EQ(seen, (std::vector<size_t>{0, 1}));
  // Columns may or may not have been allocated before the failure; free accepts either, since the
  // struct started zeroed.
  std::free(failed.columns);
}

}  // namespace
