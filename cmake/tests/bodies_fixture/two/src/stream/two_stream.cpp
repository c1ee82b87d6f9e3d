// The other back-end of the fixture.
#include "stream/two_stream.h"

extern "C" {

int DB_fixture_copied(DB_STREAM* stream, int32_t mode) {
  /* the copy keeps the code, not the comments */
  if (!stream) return -1;
  mss_stream_state(stream)->mode = mode;
  return vyr::sqlserver::mss_flush(stream);
}

int DB_fixture_forward(DB_STREAM* stream) {
  return vyr::common::db_fixture_forward(stream);
}

int DB_fixture_allowed(DB_STREAM*, int32_t* bits) {
  if (!bits) return -2;
  *bits = 0;
  return 0;
}

int DB_fixture_differs(DB_STREAM* stream) {
  if (!stream) return -1;
  return two_rows(stream, "SELECT b FROM two_t");
}

int DB_fixture_declared(DB_STREAM* stream);

}  // extern "C"
