/*
 * Keeps one atomic function pointer for each stream part and one for the raster column finder. The
 * pointers sit in function-local statics, so a registration that runs as another file's static
 * initialiser finds its slot built, whatever the order of initialisation. The setters swap a
 * pointer in and hand back the old one; the callers load it once, then test and call that same
 * copy.
 */
#include "stream/db2_stream_parts.h"

#include <atomic>

namespace vyr::db2 {

namespace {

// Filled by the parts' registrations before the first stream exists.
std::atomic<Db2PartRelease>& slot(Db2StreamPart part) {
  static std::atomic<Db2PartRelease> table[size_t(Db2StreamPart::kCount)] = {};
  return table[size_t(part)];
}

std::atomic<Db2RasterColumnFind>& finder() {
  static std::atomic<Db2RasterColumnFind> find{nullptr};
  return find;
}

}  // namespace

Db2PartRelease db_stream_part_release_set(Db2StreamPart part, Db2PartRelease release) {
  if (part >= Db2StreamPart::kCount) return nullptr;
  return slot(part).exchange(release);
}

void db_stream_part_release(DB_STREAM* stream, Db2StreamPart part, int32_t release_filters, int32_t release_all) {
  // kCount is the table's size, so it is itself out of range.
  if (part >= Db2StreamPart::kCount) return;
  if (Db2PartRelease release = slot(part).load()) release(stream, release_filters, release_all);
}

Db2RasterColumnFind db_stream_raster_find_set(Db2RasterColumnFind find) { return finder().exchange(find); }

int db_stream_raster_find(DB_STREAM* stream, int32_t column_count, const VYRWCHAR* const* columns,
                          int32_t table_count, const VYRWCHAR* const* tables, int32_t required) {
  Db2RasterColumnFind find = finder().load();
  return find ? find(stream, column_count, columns, table_count, tables, required) : 0;
}

}  // namespace vyr::db2
