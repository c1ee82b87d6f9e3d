// The feature side of buffered inserts: which rows go together, the row too large for
// the points buffer written alone, and the area lock around every flush, released after
// a failed write too.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "stream/ora_feature_buffer.h"
#include "vyr/backend_api.h"
#include "stream/ora_stream.h"
#include "transactions/ora_trans.h"

namespace ora_feature_buffer_test {

using namespace vyr::ora;

// Drives db_buffer_feature with rows whose fill byte and envelope come from one number, so a
// written row and a locked area can be traced back to their inputs. The lock callback appends to
// this log and the row writer to a list in the fixture; the tests compare both after each step.
// Both globals outlive a test, so each test has to start by resetting them. The last test repeats
// a failed flush against the scripted client to see which transaction statements are sent.
std::string calls;
// Returned for lock requests only: 0 grants the area, another value is the error the flush must
// hand back.
int refuse = 0;

int record_lock(void*, int32_t layer, const int64_t env[4], int32_t add) {
  calls += (add ? "lock " : "unlock ") + std::to_string(layer) + " " + std::to_string(env[0]) + "," +
           std::to_string(env[1]) + "," + std::to_string(env[2]) + "," + std::to_string(env[3]) + ";";
  return add ? refuse : 0;
}

class OraFeatureBufferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    calls.clear();
    refuse = 0;
    // A zeroed stream without an instance is enough here, because the writer below stands in for
    // the database. It comes from calloc, so TearDown releases it with free.
    stream = static_cast<DB_STREAM*>(std::calloc(1, sizeof(DB_STREAM)));
    db_set_autolock_callback(record_lock);
    ASSERT_EQ(db_allocate_feature_array(&b, 3, 100), 0);
    b.layer_id = 7;
  }
  void TearDown() override {
    // The callback is set for the process, not for the stream, so it would otherwise stay on for
    // later tests.
    db_set_autolock_callback(nullptr);
    std::free(stream);
  }
  int buffer(int32_t length, int64_t x) {
    // Each row is filled with its own number, so the first byte logged by the writer identifies
    // it. The vector keeps the bytes alive until the test ends.
    data.emplace_back(size_t(length), uint8_t(x));
    const int64_t env[4] = {x, x, x + 1, x + 1};
    return db_buffer_feature(stream, &b, data.back().data(), length, env, writer);
  }
  DB_STREAM* stream = nullptr;
  OraFeatureBuffer b;
  std::vector<std::vector<uint8_t>> data;
  std::vector<std::string> written;  // "<row>:<length>:<first byte>"
  int fail_at = -1;
  OraFeatureRowWriter writer = [this](int32_t row, const uint8_t* p, int32_t len) {
    written.push_back(std::to_string(row) + ":" + std::to_string(len) + ":" + std::to_string(len ? p[0] : 0));
    // fail_at counts writes from 1 across flushes, until written is cleared; -1 never matches,
    // since the size is at least 1 here.
    return int32_t(written.size()) == fail_at ? -51 : 0;
  };
};

TEST_F(OraFeatureBufferTest, FullBuffersAndOversizedRows) {
  ASSERT_EQ(buffer(40, 1), 0);
  ASSERT_EQ(buffer(40, 2), 0);
  EXPECT_TRUE(written.empty());
  // 20 bytes are left: this row is preceded by a flush, then fits.
  ASSERT_EQ(buffer(30, 3), 0);
  EXPECT_EQ(written, (std::vector<std::string>{"0:40:1", "1:40:2"}));
  // The locked area is the union of the buffered envelopes: 1,1,2,2 and 2,2,3,3 give 1,1,3,3. Row
  // 3 is not part of it, as it enters the buffer after the flush.
  EXPECT_EQ(calls, "lock 7 1,1,3,3;unlock 7 1,1,3,3;");
  // Larger than the whole buffer: the row before goes, then this one alone, in place.
  ASSERT_EQ(buffer(500, 4), 0);
  // Row indexes start again at 0 in each flush, so rows 3 and 4 are both written as row 0.
  EXPECT_EQ(written, (std::vector<std::string>{"0:40:1", "1:40:2", "0:30:3", "0:500:4"}));
  EXPECT_EQ(b.rows, 0);
  EXPECT_EQ(b.remaining(), 100);
  // Three rows fill the capacity and go together.
  calls.clear();
  // Only 30 of the 100 bytes are used; the row limit of 3 triggers the flush, inside the third
  // call.
  for (int i = 5; i <= 7; ++i) ASSERT_EQ(buffer(10, i), 0);
  EXPECT_EQ(calls, "lock 7 5,5,8,8;unlock 7 5,5,8,8;");
  // The flush leaves an empty area behind, so the next batch's union does not include the old one.
  EXPECT_EQ(b.lock[0], OraFeatureBuffer::kEmptyMin);
  EXPECT_EQ(b.lock[2], 0);
  EXPECT_EQ(b.total, 7);
  EXPECT_EQ(b.flush_pending, 1);
}

TEST_F(OraFeatureBufferTest, TheLockGoesAfterAFailedWriteAndARefusalWritesNothing) {
  fail_at = 2;
  ASSERT_EQ(buffer(10, 1), 0);
  ASSERT_EQ(buffer(10, 2), 0);
  // The third row fills the array, so the write error of the second row comes out of this call.
  EXPECT_EQ(buffer(10, 3), -51);
  EXPECT_EQ(calls, "lock 7 1,1,4,4;unlock 7 1,1,4,4;");
  // A failed write drops the batch, unlike a refused lock below, which keeps its rows.
  EXPECT_EQ(b.rows, 0);
  EXPECT_EQ(b.flush_pending, 0);

  calls.clear();
  written.clear();
  fail_at = -1;
  refuse = -37;
  ASSERT_EQ(buffer(10, 5), 0);
  ASSERT_EQ(buffer(10, 6), 0);
  EXPECT_EQ(buffer(10, 7), -37);
  EXPECT_TRUE(written.empty());
  // There is no unlock entry: an area that was not granted is not released.
  EXPECT_EQ(calls, "lock 7 5,5,8,8;");
  EXPECT_EQ(b.rows, 3);  // kept for the caller

  // Tables that take no area locks, and a process without a callback, make no calls.
  calls.clear();
  refuse = 0;
  b.no_area_locks = 1;
  ASSERT_EQ(db_flush_feature_array(stream, &b, writer), 0);
  EXPECT_EQ(calls, "");
  // The three rows kept from the refused flush are written now, without being buffered again.
  EXPECT_EQ(written.size(), 3u);
}

class OraFeatureFlushTest : public vyr::ora::testing::OraInstanceTest {};

TEST_F(OraFeatureFlushTest, AFailedRowTakesItsFlushBackNotTheUsersTransaction) {
  calls.clear();
  refuse = 0;
  db_set_autolock_callback(record_lock);
  ASSERT_EQ(DB_trans_user_start(&inst), 0);
  // Drops what starting the transaction recorded, so the checks below see only the flush.
  script.reset();
  DB_STREAM_OPTIONS options{};
  const DB_STREAM_CALLER caller{u"GIS", "1_1"};
  DB_STREAM* stream = nullptr;
  ASSERT_EQ(DB_stream_init(&stream, &inst, &caller, &options), 0);
  const char* sql = "INSERT INTO GIS.F7 (fid,points) VALUES (:fid,:points)";
  script.expect(sql);
  script.binds({":fid 3/8=1; :points 24/2=x'0101'"});
  script.binds({":fid 3/8=2; :points 24/2=x'0202'"});
  script.fail_execution(2, 1, "ORA-00001: unique constraint (GIS.F7_PK) violated");
  // The savepoint bounds the flush: row 1 succeeds and row 2 fails, and rolling back to it removes
  // row 1 while the user's earlier work stays.
  script.expect("SAVEPOINT VYR_INSERT_ARRAY");
  script.expect("ROLLBACK TO SAVEPOINT VYR_INSERT_ARRAY");
  vya.bind_count = 2;
  ASSERT_EQ(prepare(sql), 0);
  OraFeatureBuffer b;
  ASSERT_EQ(db_allocate_feature_array(&b, 10, 100), 0);
  b.layer_id = 7;
  OraFeatureRowWriter write = [&](int32_t row, const uint8_t* p, int32_t len) -> int32_t {
    // Bound by address, so it must live until the execute below, which runs before the lambda
    // returns.
    int64_t fid = row + 1;
    if (db_vya_bind_by_name(&vya, ":fid", &fid, 8, SQLT_INT, nullptr, nullptr) != 0) return -51;
    if (db_vya_bind_by_name(&vya, ":points", const_cast<uint8_t*>(p), len, SQLT_LBI, nullptr, nullptr) != 0) return -51;
    return db_vya_execute(&vya, 1) == 0 ? 0 : -51;
  };
  const uint8_t one[2] = {1, 1}, two[2] = {2, 2};
  const int64_t env[4] = {1, 1, 2, 2};
  ASSERT_EQ(db_buffer_feature(stream, &b, one, 2, env, write), 0);
  ASSERT_EQ(db_buffer_feature(stream, &b, two, 2, env, write), 0);
  EXPECT_EQ(db_flush_feature_array(stream, &b, write), -51);
  EXPECT_EQ(calls, "lock 7 1,1,2,2;unlock 7 1,1,2,2;");
  // Neither a commit nor a full rollback was sent, so the user transaction is still open for its
  // owner to end.
  EXPECT_EQ(script.transactions(), "");
  EXPECT_EQ(db_trans_in_user_trans(&inst), 1);
  EXPECT_EQ(script.faults(), "");
  db_set_autolock_callback(nullptr);
  DB_stream_free(stream);
  std::free(stream);
  DB_trans_user_rollback(&inst);
}

}  // namespace ora_feature_buffer_test
