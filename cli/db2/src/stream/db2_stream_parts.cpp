#include "stream/db2_stream_parts.h"

#include <atomic>

namespace vyr::db2 {

namespace {

// Filled by the parts' registrations before the first stream exists.
std::atomic<Db2PartRelease>& slot(Db2StreamPart part) {
  static std::atomic<Db2PartRelease> table[size_t(Db2StreamPart::kCount)] = {};
  return table[size_t(part)];
}

}  // namespace

Db2PartRelease db_stream_part_release_set(Db2StreamPart part, Db2PartRelease release) {
  if (part >= Db2StreamPart::kCount) return nullptr;
  return slot(part).exchange(release);
}

void db_stream_part_release(DB_STREAM* stream, Db2StreamPart part, int32_t release_filters, int32_t release_all) {
  if (part >= Db2StreamPart::kCount) return;
  if (Db2PartRelease release = slot(part).load()) release(stream, release_filters, release_all);
}

}  // namespace vyr::db2
