#include "vyr/common/log_query_ids.h"

#include <vector>

#include "vyr/backend/logfile.h"
#include "vyr/errors.h"

namespace vyr::common {

namespace {

constexpr int32_t kIdBlock = 100;

}  // namespace

int db_log_add_query_ids(DB_INSTANCE* inst, int32_t fd, Cursor& cursor, int id_column,
                         const std::function<int(bool* wanted)>& row_wanted) {
  std::vector<int64_t> block;
  int rc = 0;
  for (; rc == 0; rc = cursor.fetch()) {
    if (row_wanted) {
      bool wanted = false;
      if ((rc = row_wanted(&wanted)) != 0) return rc;
      if (!wanted) continue;
    }
    int null = 0;
    int64_t id = 0;
    if ((rc = cursor.getInt64(id_column, &null, &id)) != 0) return rc;
    if (null) continue;
    block.push_back(id);
    if (int32_t(block.size()) == kIdBlock) {
      if ((rc = DB_log_add_id_list(inst, fd, block.data(), kIdBlock)) != 0) return rc;
      block.clear();
    }
  }
  if (rc != QO_NO_MORE_ROWS) return rc;
  if (!block.empty()) return DB_log_add_id_list(inst, fd, block.data(), int32_t(block.size()));
  return 0;
}

}  // namespace vyr::common
