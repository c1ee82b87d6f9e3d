// Shared table locks on a list of table names: the registered ones among them are
// locked in one round trip, all or nothing.
#include <vector>

#include "sm_internal.h"
#include "vyr/sm_locks.h"
#include "vyr/sm_registration.h"
#include "vyr/errors.h"

using namespace vyr::sm;

extern "C" {

int SM_table_shared_schema_lock_add(SM_HANDLE* sm, int32_t count, const VYRWCHAR* const* names) {
  if (!sm) return QO_INVALID_POINTER;
  if (count < 0 || (count > 0 && !names)) return QO_INVALID_PARAM_VALUE;
  if (locks_off(sm) || count == 0) return 0;
  struct Saved {
    SmTableLockNode* node;
    int32_t kind;
  };
  std::vector<Saved> saved;
  std::vector<SmTableLockNode*> fresh;
  auto undo = [&](int rc) {
    for (Saved& s : saved) s.node->kind = s.kind;
    for (SmTableLockNode* n : fresh) delete n;
    return rc;
  };
  try {
    int32_t id = current_id(sm);
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < count; ++i) {
      if (!names[i]) return undo(QO_INVALID_POINTER);
      VYRWCHAR database[DB_REGINFO_NAME_LEN] = {}, owner[DB_REGINFO_NAME_LEN] = {}, table[DB_REGINFO_TABLE_LEN] = {};
      int rc = store().table_parse_name(sm->instance, names[i], database, owner, table);
      DB_REGINFO reg{};
      if (rc == 0) rc = SM_registration_find(sm, database, owner, table, &reg);
      if (rc == QO_TABLE_NOREGISTERED) continue;  // not registered: nothing to lock
      if (rc != 0) return undo(rc);
      SmTableLockNode* held = nullptr;
      for (SmTableLockNode* e = sm->table_locks; e && !held; e = e->next)
        if (e->connection_id == id && e->registration_id == reg.registration_id) held = e;
      for (SmTableLockNode* n : fresh)
        if (n->registration_id == reg.registration_id) held = n;  // named twice
      if (held) {
        if (held->kind == 1) continue;
        saved.push_back({held, held->kind});
        held->kind = 1;
      } else {
        fresh.push_back(new SmTableLockNode{id, reg.registration_id, 1, nullptr});
      }
      ids.push_back(reg.registration_id);
    }
    if (ids.empty()) return undo(0);
    int rc = store().table_shared_schema_lock_add(sm->instance, id, static_cast<int32_t>(ids.size()), ids.data());
    if (rc != 0) return undo(rc);
    for (SmTableLockNode* n : fresh) {
      n->next = sm->table_locks;
      sm->table_locks = n;
    }
    return 0;
  } catch (...) {
    return undo(QO_OUT_OF_MEMORY);
  }
}

}  // extern "C"
