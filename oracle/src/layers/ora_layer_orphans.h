// Shapes that nothing references any more, deleted from a binary layer's storage.
#pragma once

#include <cstdint>
#include <string>

#include "connection/ora_instance.h"
#include "vyr/layer_record.h"
#include "vyr/logfile_record.h"

namespace vyr::ora {

// The delete of the rows of `target` whose `key` neither the business table's `column`
// holds nor, with `adds` not empty, the adds table's; with `log_table` only the ids it
// lists (those of :logfile_data_id when by_data_id). Shapes and XML documents share it.
std::u16string db_orphan_delete_sql(const std::u16string& target, const std::u16string& key,
                                    const std::u16string& business, const std::u16string& adds,
                                    const std::u16string& column, const std::u16string& log_table, bool by_data_id);

// The feature rows, then the grid rows, whose id no business row holds (nor a row of
// the adds table A<adds_registration_id>, when not 0); only the ids the log file lists
// when one is given. With commit each statement commits, else the caller's transaction
// keeps the deletes. The native kinds have nothing to delete: 0.
int db_layer_delete_orphan_shapes(DB_INSTANCE* inst, const QO_LAYER& layer, int64_t adds_registration_id,
                                  const DB_LOGFILE_INFO* log, bool commit);

}  // namespace vyr::ora
