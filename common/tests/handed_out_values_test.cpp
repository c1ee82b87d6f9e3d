// Values handed to the caller without a statement: a long value into the caller's
// growable buffer, and the raster id asked of the raster column itself.
#include <cstdlib>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "vyr/common/blob_value_copy.h"
#include "vyr/common/raster_column_named.h"
#include "vyr/errors.h"

namespace {

TEST(BlobValueCopy, TheBufferGrowsOnlyWhenTooSmallAndTheLengthIsSet) {
  DB_BLOB_VALUE v{};
  const std::vector<uint8_t> five = {1, 2, 3, 4, 5};
  ASSERT_EQ(vyr::common::db_blob_value_copy(&v, five.data(), five.size()), 0);
  ASSERT_NE(v.data, nullptr);
  EXPECT_EQ(v.length, 5);
  EXPECT_EQ(v.capacity, 5);
  EXPECT_EQ(std::memcmp(v.data, five.data(), 5), 0);
  // A shorter value keeps the buffer.
  uint8_t* kept = v.data;
  const uint8_t two[] = {9, 8};
  ASSERT_EQ(vyr::common::db_blob_value_copy(&v, two, 2), 0);
  EXPECT_EQ(v.data, kept);
  EXPECT_EQ(v.capacity, 5);
  EXPECT_EQ(v.length, 2);
  EXPECT_EQ(v.data[0], 9);
  std::free(v.data);
}

TEST(BlobValueCopy, AnEmptyValueStillHasABufferAndATooLongOneIsRefused) {
  DB_BLOB_VALUE v{};
  ASSERT_EQ(vyr::common::db_blob_value_copy(&v, nullptr, 0), 0);
  EXPECT_NE(v.data, nullptr);
  EXPECT_EQ(v.capacity, 1);
  EXPECT_EQ(v.length, 0);
  // A length without its bytes (a header's size over a document read with no data) is
  // an empty value, never bytes the buffer happened to hold.
  v.length = 3;
  ASSERT_EQ(vyr::common::db_blob_value_copy(&v, nullptr, 16), 0);
  EXPECT_EQ(v.length, 0);
  EXPECT_EQ(v.capacity, 1);
  v.length = 7;
  EXPECT_EQ(vyr::common::db_blob_value_copy(&v, nullptr, size_t(INT32_MAX) + 1), QO_OUT_OF_MEMORY);
  EXPECT_EQ(v.length, 7);  // the value as it was
  EXPECT_EQ(v.capacity, 1);
  std::free(v.data);
}

TEST(RasterColumnNamed, TheHeldRasterOrTheRowsValueInRange) {
  struct Case {
    const char* what;
    int32_t held;
    bool give_value;
    int64_t value;
    int32_t use_row_value;
    int rc;
    int32_t id;
  } cases[] = {
      {"the held raster", 17, false, 0, 0, 0, 17},
      {"the held raster, the value not asked", 17, true, 99, 0, 0, 17},
      {"the row's value", 17, true, 99, 1, 0, 99},
      {"the row's value asked but not given", 17, false, 0, 1, QO_INVALID_POINTER, -5},
      {"a value beyond 32 bits", 17, true, int64_t(INT32_MAX) + 1, 1, QO_INVALID_PARAM_VALUE, -5},
      {"a value below 32 bits", 17, true, int64_t(INT32_MIN) - 1, 1, QO_INVALID_PARAM_VALUE, -5},
      {"the smallest value", 17, true, INT32_MIN, 1, 0, INT32_MIN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t id = -5;
    EXPECT_EQ(vyr::common::db_raster_column_named(c.held, c.give_value ? &c.value : nullptr, c.use_row_value, &id), c.rc);
    EXPECT_EQ(id, c.id);
  }
}

}  // namespace
