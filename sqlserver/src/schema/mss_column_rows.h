// The column-registry rows of a registered table as the server's hook gives them, copied
// so that the hook's records go back at once. Every folder above the schema reads them
// through this one reader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "connection/mss_instance.h"
#include "vyr/column_reginfo.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

// The rows of `table`; -220 without the hook, else the hook's answer.
inline int db_registered_column_rows(DB_INSTANCE* inst, const std::u16string& table,
                                     std::vector<DB_COLUMN_REGINFO>* rows) {
  rows->clear();
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  if (!h.column_defs_hook) return QO_TABLE_NOREGISTERED;
  DB_COLUMN_REGINFO* records = nullptr;
  int16_t n = 0;
  const int rc = h.column_defs_hook(h.server_context, table.c_str(), &records, &n);
  if (rc == 0 && records) rows->assign(records, records + (n > 0 ? n : 0));
  if (records && h.column_defs_release) h.column_defs_release(n, records);
  return rc;
}

}  // namespace vyr::sqlserver
