// DB2's names and undo for the indexes of registered tables: the business table named
// under its owner, the copies on A<n> and on the history table named as the engine's
// own index copies are, a copy taken back through the catalogue of its table.
#include "registry/db2_registered_indexes.h"

#include <string>
#include <vector>

#include "catalog/db2_names.h"
#include "connection/db2_errors.h"
#include "connection/db2_instance.h"
#include "vyr/archive_record.h"
#include "vyr/backend/tables.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/instance_hooks.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;

// OWNER.TABLE of the registration, each part one identifier.
int business_table(DB_INSTANCE* inst, const DB_REGINFO* reg, Text* name) {
  for (const VYRWCHAR* part : {reg->owner, reg->table_name})
    if (!part[0] || DB_check_identifier(inst, part) != 0) return QO_INVALID_NAME;
  *name = vyr::core::wstr(reg->owner) + u"." + vyr::core::wstr(reg->table_name);
  return 0;
}

// OWNER.A<n>.
Text adds_table(DB_INSTANCE*, const DB_REGINFO* reg) {
  return vyr::core::wstr(reg->owner) + u".A" + vyr::core::widen(std::to_string(reg->registration_id));
}

// The history table's registration, through the server's registration-by-name hook.
int history_registration(DB_INSTANCE* inst, const DB_REGINFO* reg, DB_REGINFO* out) {
  Text history;
  if (int rc = db_registration_get_history_table_name(inst, reg, &history)) return rc;
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  if (!h.registration_by_name_hook) return QO_TABLE_NOREGISTERED;
  return h.registration_by_name_hook(h.server_context, history.c_str(), out);
}

// The listed indexes taken back from the business table or the adds table, each through
// its table's catalogue; failures are passed over and the extended error kept.
void drop_listed(DB_INSTANCE* inst, const DB_REGINFO* reg, bool adds, const std::vector<DB_INDEX_DESC>& list) {
  Text table;
  if (adds) table = adds_table(inst, reg);
  else if (business_table(inst, reg, &table) != 0) return;
  const DB_XERR kept = inst->common.xerr;
  for (const DB_INDEX_DESC& d : list) (void)DB_table_drop_index(inst, table.c_str(), d.index_name);
  inst->common.xerr = kept;
}

int copy_name(DB_INSTANCE* inst, const DB_REGINFO* reg, bool history, const VYRWCHAR* index, Text* out) {
  if (!history) {
    *out = db_make_adds_index_name(vyr::core::wstr(index));
    return 0;
  }
  DB_REGINFO h{};
  if (int rc = history_registration(inst, reg, &h)) return rc;
  *out = db_make_history_index_name(vyr::core::wstr(index), h.registration_id);
  return 0;
}

}  // namespace

const vyr::cli::RegisteredIndexPolicy& db2_registered_index_policy() {
  static const vyr::cli::RegisteredIndexPolicy p = [] {
    vyr::cli::RegisteredIndexPolicy q{};
    q.table_name = business_table;
    q.adds_table = adds_table;
    q.history_table = db_registration_get_history_table_name;
    q.compare_names = [](DB_INSTANCE*, const VYRWCHAR* a, const VYRWCHAR* b) { return db_compare_names(a, b); };
    q.current_user = [](DB_INSTANCE* inst) { return vyr::core::wstr(inst->current_user); };
    q.drop_listed = drop_listed;
    q.copy_name = copy_name;
    return q;
  }();
  return p;
}

}  // namespace vyr::db2

extern "C" {

int DB_registered_table_create_indexes(DB_INSTANCE* inst, const DB_REGINFO* reg, int16_t count,
                                       const DB_INDEX_DESC* indexes, const VYRWCHAR* keyword) {
  if (inst) vyr::db2::db_instance_xerr_clear(inst);
  return vyr::cli::db_registered_table_create_indexes(vyr::db2::db2_registered_index_policy(), inst, reg, count,
                                                      indexes, keyword);
}

}  // extern "C"
