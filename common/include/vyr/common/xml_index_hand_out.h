// An XML column's index definition handed to the caller of a column read, in a record
// of its own that the caller frees with free().
#pragma once

#include <cstdint>

#include "vyr/xml_index_record.h"

struct DB_INSTANCE;

namespace vyr::common {

// The back-end's read of an index definition by its id.
using XmlIndexRead = int (*)(DB_INSTANCE* inst, int32_t index_id, DB_XMLINDEX_INFO* out);

// Nothing when the column has no index (`index_id` 0 or less) or the caller asked for
// none (`index` null); else *index is a new record that `read` filled. 0, QO_OUT_OF_MEMORY,
// or the read's failure with nothing handed out.
int db_xmlindex_hand_out(DB_INSTANCE* inst, int32_t index_id, XmlIndexRead read, DB_XMLINDEX_INFO** index);

}  // namespace vyr::common
