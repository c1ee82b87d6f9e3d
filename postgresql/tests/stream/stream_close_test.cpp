// What a stream's close frees: its own records, never a shape it was lent.
#include <cstdlib>
#include <cstring>
#include <new>

#include <gtest/gtest.h>

#include "connection/pg_db_stream.h"
#include "vyr/backend_api.h"
#include "vyr/shape/shape.h"

namespace {

// A shape record of the caller's, lent to the stream while a statement runs: the close
// leaves it and its points as they were, whatever the stream's column set-up says.
TEST(StreamClose, LeavesALentShapeAlone) {
  struct SetUp {
    const char* what;
    int32_t shape_column, spatial_column;
  } cases[] = {{"shape column known", 0, 1}, {"spatial column without a shape column", -1, 1}, {"neither", -1, 0}};
  for (const SetUp& c : cases) {
    SCOPED_TRACE(c.what);
    DB_STREAM* s = nullptr;
    ASSERT_EQ(DB_stream_init(&s, nullptr, nullptr, nullptr), 0);
    COMPRESSED_FEATURE lent{};
    uint8_t points[16] = {1, 2, 3};
    lent.data = points;
    s->rec.shape = &lent;
    s->rec.shape_owned = 0;
    s->rec.shape_column = c.shape_column;
    s->rec.spatial_column = c.spatial_column;
    EXPECT_EQ(DB_stream_close(s, 1, 1), 0);
    EXPECT_EQ(s->rec.shape, nullptr) << "the stream forgets it";
    EXPECT_EQ(lent.data, points);
    EXPECT_EQ(points[2], 3);
    s->~DB_STREAM();
    std::free(s);
  }
}

}  // namespace
