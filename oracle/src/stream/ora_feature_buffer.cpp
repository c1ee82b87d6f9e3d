#include "stream/ora_feature_buffer.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "stream/ora_insert_arrays.h"
#include "stream/ora_stream.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"

namespace vyr::ora {

namespace {

std::atomic<OraAutolockCallback> autolock{nullptr};

VYR_ERRLOG* feature_buffer_log(DB_STREAM* s) { return s->common.instance ? s->common.instance->common.log : nullptr; }

OraAutolockCallback callback_of(const OraFeatureBuffer* b) { return b->own_callback ? b->callback : autolock.load(); }

bool locks_wanted(const OraFeatureBuffer* b) { return !b->no_area_locks && callback_of(b) != nullptr; }

// Points of a row into the buffer, or the oversized row of an empty buffer.
int32_t copy_points(DB_STREAM* stream, OraFeatureBuffer* b, const uint8_t* points, int32_t length) {
  if (length > b->remaining() || (b->alone_above > 0 && length > b->alone_above)) {
    if (b->rows > 0) {
      MUB_print_vyrerr(feature_buffer_log(stream), VYR_LOG_ERROR,
                       "S_copy_feature_to_buffer: Setting oversized points but there are rows buffered. \n\n");
      return -1;
    }
    b->oversized = points;
    b->oversized_length = length;
  } else {
    if (length > 0) std::memcpy(b->points.data() + b->used, points, size_t(length));
    b->used += length;
  }
  b->lengths[b->rows] = length;
  return 0;
}

}  // namespace

void db_set_autolock_callback(OraAutolockCallback callback) { autolock.store(callback); }
OraAutolockCallback db_autolock_callback() { return autolock.load(); }

int32_t db_allocate_feature_array(OraFeatureBuffer* b, int32_t capacity, int32_t points_bytes) {
  try {
    b->points.assign(size_t(std::max(points_bytes, 0)), 0);
    b->lengths.assign(size_t(std::max(capacity, 1)), 0);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  b->capacity = std::max(capacity, 1);
  b->rows = 0;
  b->total = 0;
  b->used = 0;
  b->oversized = nullptr;
  b->oversized_length = 0;
  b->flush_pending = 0;
  b->reset_lock();
  return 0;
}

int32_t db_flush_feature_array(DB_STREAM* stream, OraFeatureBuffer* b, const OraFeatureRowWriter& write) {
  if (b->rows == 0) return 0;
  // Rows without a shape cover nothing to lock.
  const bool covers = b->lock[0] <= b->lock[2] && b->lock[1] <= b->lock[3];
  const OraAutolockCallback cb = covers && locks_wanted(b) ? callback_of(b) : nullptr;
  if (cb) {
    if (int rc = cb(b->lock_user, b->layer_id, b->lock, 1); rc != 0) {
      if (stream->common.instance) stream->common.xerr = stream->common.instance->common.xerr;
      return rc;
    }
  }
  // A failing row takes the flush's rows back with it, never the caller's transaction.
  DB_INSTANCE* inst = stream->common.instance;
  const bool own_mark = inst && !b->caller_flushes;
  const bool marked = own_mark && db_insert_savepoint(inst) == 0;
  int32_t rc = own_mark && !marked ? QO_DB_IO_ERROR : 0;
  const uint8_t* at = b->points.data();
  for (int32_t i = 0; i < b->rows && rc == 0; ++i) {
    const bool alone = b->oversized && i == 0;
    rc = write(i, alone ? b->oversized : at, b->lengths[i]);
    if (!alone) at += b->lengths[i];
  }
  if (rc != 0 && marked) db_insert_rollback_to_savepoint(inst);
  b->rows = 0;
  b->used = 0;
  b->oversized = nullptr;
  b->oversized_length = 0;
  if (rc == 0) b->flush_pending = 1;
  // The lock goes whatever became of the rows.
  if (cb) {
    const int released = cb(b->lock_user, b->layer_id, b->lock, 0);
    if (rc == 0) rc = released;
  }
  b->reset_lock();
  return rc;
}

int32_t db_buffer_feature(DB_STREAM* stream, OraFeatureBuffer* b, const uint8_t* points, int32_t length,
                          const int64_t env[4], const OraFeatureRowWriter& write) {
  if ((length > b->remaining() || (b->alone_above > 0 && length > b->alone_above)) && b->rows > 0 &&
      !b->caller_flushes)
    if (int32_t rc = db_flush_feature_array(stream, b, write); rc != 0) return rc;
  if (int32_t rc = copy_points(stream, b, points, length); rc != 0) return rc;
  b->lock[0] = std::min(b->lock[0], env[0]);
  b->lock[1] = std::min(b->lock[1], env[1]);
  b->lock[2] = std::max(b->lock[2], env[2]);
  b->lock[3] = std::max(b->lock[3], env[3]);
  ++b->rows;
  ++b->total;
  // A full buffer goes now, and so does a row too large for it: nothing joins it.
  if (!b->caller_flushes && (b->rows >= b->capacity || b->oversized)) return db_flush_feature_array(stream, b, write);
  return 0;
}

}  // namespace vyr::ora
