// The exports that release what an earlier export handed out, or close through another
// export: the same on every back-end that takes these objects.
#include <cstdlib>

#include "vyr/backend_api.h"
#include "vyr/backend/xml.h"

extern "C" {

// Freeing a stream closes it for good.
VYR_EXPORT int DB_stream_free(DB_STREAM* stream) { return DB_stream_close(stream, 1, 1); }

// An altered column is written back as a whole.
VYR_EXPORT int DB_xmlcolumn_alter(DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO* column) {
  return DB_xmlcolumn_update(inst, column);
}

}  // extern "C"
