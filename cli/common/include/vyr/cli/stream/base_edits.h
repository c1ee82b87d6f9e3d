// A multiversioned table whose registration moves its edits to the base table: outside
// schema-edit mode its updates and deletes that come without a state (the server sends
// them so for such a table alone) take the base table's rows, as a plain table's do.
#pragma once

#include <cstdint>

#include "vyr/cli/stream/stream_record.h"
#include "vyr/reginfo.h"

namespace vyr::cli {

// The registration flag such an edit lets pass (DB_REG_MULTIVERSION), else 0.
inline int32_t db_base_edit_allowed(const StreamRecord* s, const DB_REGINFO& r) {
  const int32_t f = r.object_flags;
  return (f & DB_REG_MULTIVERSION) && (f & DB_REG_EDITS_TO_BASE) && s->schema_edit_mode != 1 ? DB_REG_MULTIVERSION
                                                                                              : 0;
}

}  // namespace vyr::cli
