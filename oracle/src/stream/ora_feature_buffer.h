// The feature side of a buffered insert into a binary layer: the points of the buffered
// rows in one buffer (a row too large for it referenced in place and written alone),
// the envelope the rows cover, and the flush under an automatic area lock that is
// released on every way out.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

struct DB_STREAM;

namespace vyr::ora {

// The server's area lock: 1 takes an automatic lock over the envelope (system units:
// min x, min y, max x, max y), 0 releases it. A non-zero answer to 1 refuses the lock.
using OraAutolockCallback = int (*)(void* user, int32_t layer_id, const int64_t envelope[4], int32_t add);
// One for the process: every insert set-up that is given one replaces it.
void db_set_autolock_callback(OraAutolockCallback callback);
OraAutolockCallback db_autolock_callback();

struct OraFeatureBuffer {
  static constexpr int64_t kEmptyMin = 2147483647;
  int32_t capacity = 0;  // rows
  int32_t rows = 0;
  int64_t total = 0;     // rows buffered since the set-up
  std::vector<uint8_t> points;
  std::vector<int32_t> lengths;
  int32_t used = 0;
  const uint8_t* oversized = nullptr;  // the caller's, alone in the buffer
  int32_t oversized_length = 0;
  int32_t flush_pending = 0;  // the attribute rows of the flushed features are still to go
  int64_t lock[4] = {kEmptyMin, kEmptyMin, 0, 0};
  int32_t no_area_locks = 0;  // set by the insert for tables that take none
  // The insert sends the buffer itself, with its attribute rows, under a savepoint of
  // its own: the buffer then neither flushes on its own nor sets a savepoint.
  int32_t caller_flushes = 0;
  int32_t layer_id = 0;
  void* lock_user = nullptr;  // the server's handle
  // Rows of more points than this are written alone (0: only those beyond the room).
  int32_t alone_above = 0;
  // The stream's own area-lock callback, in place of the process's one.
  int32_t own_callback = 0;
  OraAutolockCallback callback = nullptr;
  int32_t remaining() const { return int32_t(points.size()) - used; }
  void reset_lock() { lock[0] = lock[1] = kEmptyMin, lock[2] = lock[3] = 0; }
};

// Sets the buffer up for `capacity` rows and `points_bytes` of points (-12).
int32_t db_allocate_feature_array(OraFeatureBuffer* b, int32_t capacity, int32_t points_bytes);

// Writes the buffered rows one by one (row, its points, their length): 0 or a code.
using OraFeatureRowWriter = std::function<int32_t(int32_t row, const uint8_t* points, int32_t length)>;

// Sends the buffered rows: the area lock over their envelope first (its refusal is
// returned and nothing is written), then the rows, then the lock released, whether the
// rows went or not. A failed row takes the flush's rows back to the savepoint set before
// them (the caller's transaction stays) and leaves the buffer empty. The lock envelope
// starts again empty.
int32_t db_flush_feature_array(DB_STREAM* stream, OraFeatureBuffer* b, const OraFeatureRowWriter& write);

// Buffers one feature's points and system-unit envelope (min x, min y, max x, max y).
// A full buffer is flushed; points larger than the room left are preceded by a flush
// and, still too large, are written alone at once. -1 for points too large while rows
// are buffered (not reached through this call).
int32_t db_buffer_feature(DB_STREAM* stream, OraFeatureBuffer* b, const uint8_t* points, int32_t length,
                          const int64_t envelope[4], const OraFeatureRowWriter& write);

}  // namespace vyr::ora
