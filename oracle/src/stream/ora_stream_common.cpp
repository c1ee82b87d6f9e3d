// A stream's common part for the code below the stream folder, which knows the stream
// record only by name.
#include "stream/ora_stream.h"

namespace vyr::ora {

CommonStreamState* db_stream_common(DB_STREAM* stream) { return stream ? &stream->common : nullptr; }

}  // namespace vyr::ora
