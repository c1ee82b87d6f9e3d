#include "vyr/common/xml_index_hand_out.h"

#include <cstdlib>

#include "vyr/errors.h"

namespace vyr::common {

int db_xmlindex_hand_out(DB_INSTANCE* inst, int32_t index_id, XmlIndexRead read, DB_XMLINDEX_INFO** index) {
  if (index_id <= 0 || !index) return 0;
  auto* record = static_cast<DB_XMLINDEX_INFO*>(std::calloc(1, sizeof(DB_XMLINDEX_INFO)));
  if (!record) return QO_OUT_OF_MEMORY;
  if (int rc = read(inst, index_id, record)) {
    std::free(record);
    return rc;
  }
  *index = record;
  return 0;
}

}  // namespace vyr::common
