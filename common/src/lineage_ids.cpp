#include "vyr/common/lineage_ids.h"

#include <algorithm>
#include <cstddef>

#include "vyr/common/lineage_list.h"

namespace vyr::common {

int db_lineage_ids(const DB_STATE_INFO& state, std::vector<int64_t>* ids) {
  ids->assign(size_t(state.lineage_count > 0 ? state.lineage_count : 0), 0);
  if (ids->empty()) return 0;
  return db_lineage_decode(state.lineage_list, state.lineage_count, ids->data());
}

int db_lineage_parent(const DB_STATE_INFO& state, int64_t* parent) {
  *parent = 0;
  std::vector<int64_t> ids;
  if (int rc = db_lineage_ids(state, &ids)) return rc;
  if (!ids.empty()) *parent = ids.back();
  return 0;
}

int db_lineage_holds(const DB_STATE_INFO& state, int64_t id, bool* held) {
  *held = false;
  std::vector<int64_t> ids;
  if (int rc = db_lineage_ids(state, &ids)) return rc;
  *held = std::find(ids.begin(), ids.end(), id) != ids.end();
  return 0;
}

}  // namespace vyr::common
