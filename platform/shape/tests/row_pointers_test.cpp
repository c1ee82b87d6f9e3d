// Value buffers for described columns: one of the right size and form per column type,
// long values with one piece of room, shapes freed with their arrays.
#include <cstring>

#include <gtest/gtest.h>

#include "vyr/backend/stream_query.h"
#include "vyr/shape/row_pointers.h"
#include "vyr/shape/shape.h"

namespace {

TEST(RowPointers, OneBufferPerColumnByType) {
  DB_COLUMN_DEF defs[6] = {};
  const int32_t types[6] = {DB_CT_SMALLINT, DB_CT_STRING, DB_CT_BLOB, DB_CT_SHAPE, DB_CT_DATE, DB_CT_NCLOB};
  for (int i = 0; i < 6; ++i) defs[i].type = types[i], defs[i].size = 10;
  void** values = nullptr;
  ASSERT_EQ(MUB_allocate_row_pointers(6, defs, &values), 0);
  ASSERT_NE(values, nullptr);
  for (int i = 0; i < 6; ++i) EXPECT_NE(values[i], nullptr) << i;
  // A text of its size plus the terminator, zero-filled.
  auto* text = static_cast<VYRWCHAR*>(values[1]);
  std::memset(text, 0x41, 10 * sizeof(VYRWCHAR));
  EXPECT_EQ(text[10], 0);
  for (int i : {2, 5}) {
    auto* b = static_cast<DB_BLOB_VALUE*>(values[i]);
    EXPECT_EQ(b->capacity, DB_LONG_VALUE_PIECE);
    ASSERT_NE(b->data, nullptr);
    b->data[DB_LONG_VALUE_PIECE - 1] = 1;  // the whole piece is there
  }
  MUB_free_row_pointers(6, defs, values);  // the sanitizer checks nothing is left
  EXPECT_EQ(MUB_allocate_row_pointers(0, defs, &values), 0);
  EXPECT_EQ(values, nullptr);
  EXPECT_EQ(MUB_allocate_row_pointers(2, nullptr, &values), -65);
  MUB_free_row_pointers(0, nullptr, nullptr);
}

}  // namespace
