// Shapes that nothing references any more, deleted from a binary layer's storage.
#pragma once

#include <cstdint>

#include "connection/ora_instance.h"
#include "vyr/layer_record.h"
#include "vyr/logfile_record.h"

namespace vyr::ora {

// The feature rows, then the grid rows, whose id no business row holds (nor a row of
// the adds table A<adds_registration_id>, when not 0); only the ids the log file lists
// when one is given. With commit each statement commits, else the caller's transaction
// keeps the deletes. The native kinds have nothing to delete: 0.
int db_layer_delete_orphan_shapes(DB_INSTANCE* inst, const QO_LAYER& layer, int64_t adds_registration_id,
                                  const DB_LOGFILE_INFO* log, bool commit);

}  // namespace vyr::ora
