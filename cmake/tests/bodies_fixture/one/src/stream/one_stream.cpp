// One back-end of the fixture: its stream exports.
#include "stream/one_stream.h"

extern "C" {

// Copied by the other back-end with only its prefixes changed (pg_ and vyr::pg:: here,
// mss_ and vyr::sqlserver:: there).
int DB_fixture_copied(DB_STREAM* stream, int32_t mode) {
  if (!stream) return -1;
  pg_stream_state(stream)->mode = mode;  // the other writes mss_stream_state
  return vyr::pg::pg_flush(stream);
}

// The same one-line forward in both: the body is in common.
int DB_fixture_forward(DB_STREAM* stream) { return vyr::common::db_fixture_forward(stream); }

// The same in both, with a reason on the allow-list.
int DB_fixture_allowed(DB_STREAM* stream, int32_t* bits) {
  if (!bits) return -2;
  *bits = 0;
  return 0;
}

// Alike in shape, not the same.
int DB_fixture_differs(DB_STREAM* stream) {
  if (!stream) return -1;
  return one_rows(stream, "SELECT a FROM one_t");
}

int DB_fixture_declared(DB_STREAM* stream);

}  // extern "C"
