/*
 * Owns the pointer stream->change: the getter fills it once, and freeing resets it to null, so a
 * second free does nothing.
 */
#include "stream/ora_change_stream.h"

#include <new>

#include "stream/ora_stream.h"

namespace vyr::ora {

OraChangeStream* db_change_stream(DB_STREAM* stream) {
  if (!stream) return nullptr;
  if (!stream->change) stream->change = new (std::nothrow) OraChangeStream;
  return stream->change;
}

void db_change_stream_free(DB_STREAM* stream) {
  if (!stream || !stream->change) return;
  delete stream->change;
  stream->change = nullptr;
}

}  // namespace vyr::ora
