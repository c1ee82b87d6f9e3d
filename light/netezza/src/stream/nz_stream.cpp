// The Netezza stream record: every stream has a DBMS session of its own, opened with
// the stream and closed with it, outside the instance's transaction; rows come in
// blocks of up to 250.
#include <cstdlib>

#include "vyr/backend_api.h"
#include "connection/nz_instance.h"
#include "vyr/errors.h"

#define NZ_FAMILY "dbmisc_io"

namespace {

constexpr int32_t kRowsPerFetch = 250;
constexpr int32_t kArrayBufferBytes = 1048576;

}  // namespace

extern "C" {

int DB_stream_init(DB_STREAM** out, DB_INSTANCE* inst, const DB_STREAM_CALLER* caller,
                   const DB_STREAM_OPTIONS* options) {
  if (!out || !inst) return QO_INVALID_POINTER;
  *out = nullptr;
  DB_STREAM* s = nullptr;
  const int made = vyr::light::db_stream_create(&s, inst, caller, options);
  if (made != 0) return made;
  // Whatever the caller asked: blocks of 250 rows in a buffer of one MiB.
  s->options.maxarraysize = kRowsPerFetch;
  s->options.attrbufsize = kArrayBufferBytes;
  const int rc = vyr::netezza::db_stream_connect(s);
  if (rc != 0) {
    // The caller gets no record to free twice: the session's failure stays with the
    // instance and the record goes here.
    db_instance_copy_stream_xerr(s, inst);
    DB_stream_free(s);
    std::free(s);
    return NZ_EXIT(inst, rc);
  }
  *out = s;
  return NZ_EXIT(inst, 0);
}

int DB_stream_close(DB_STREAM* stream, int32_t /*free_state*/, int32_t free_all) {
  if (!stream) return 0;
  vyr::light::db_release_array_buffers(&stream->sql, stream->array_insert, stream->spatial_column_index);
  vyr::light::db_stream_record_reset(stream, free_all);
  if (stream->common.instance) vyr::netezza::db_stream_disconnect(stream);
  if (stream->common.instance) NZ_EXIT_VOID(stream->common.instance);
  return 0;
}

int DB_stream_free(DB_STREAM* stream) {
  if (!stream) return 0;
  DB_stream_close(stream, 1, 1);
  if (stream->common.instance) NZ_EXIT_VOID(stream->common.instance);
  return 0;  // the caller frees the block
}

}  // extern "C"

#undef NZ_FAMILY  // the trace family of this file only
