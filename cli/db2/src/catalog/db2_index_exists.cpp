// Whether an index of the admin schema's table is there (a file of its own: the z/OS
// build asks its own catalogue its own way).
#include "catalog/db2_probes.h"

#include "vyr/errors.h"

namespace vyr::db2 {

int db_index_exists(DB_INSTANCE* inst, std::u16string_view table, std::u16string_view index) {
  int64_t count = 0;
  if (int rc = db_catalog_count(inst,
                                u"SELECT COUNT(*) FROM SYSCAT.INDEXES WHERE INDSCHEMA = ? AND TABNAME = ? AND INDNAME = ?",
                                {u"VYR", table, index}, &count))
    return rc;
  return count > 0 ? 0 : QO_INDEX_NOEXIST;
}

}  // namespace vyr::db2
