// An index of a registered table, made on the table and copied, never unique, onto its
// adds table (A<n>, the name cut to 28 characters and "_a") and its history table
// (H<history id>_ and the name); a copy that fails takes back what the request made.
#include <string>

#include "catalog/ora_ddl_names.h"
#include "catalog/ora_object_names.h"
#include "connection/ora_instance.h"
#include "registry/ora_registered_schema.h"
#include "vyr/backend/admin_entries.h"
#include "vyr/backend/tables.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace vyr::ora {

namespace {

using Text = std::u16string;

// Indexes dropped again after a later failure; the failure's error stays.
void undo_indexes(DB_INSTANCE* inst, std::initializer_list<std::pair<const Text*, const Text*>> made) {
  const DB_XERR kept = inst->common.xerr;
  for (const auto& m : made)
    if (m.first && m.second && !m.second->empty()) DB_table_drop_index(inst, m.first->c_str(), m.second->c_str());
  inst->common.xerr = kept;
}

int create_index(DB_INSTANCE* inst, const DB_REGINFO* r, const VYRWCHAR* columns, int32_t unique,
                 const VYRWCHAR* index, const VYRWCHAR* keyword) {
  const bool mv = r->object_flags & DB_REG_MULTIVERSION;
  // The adds table's copy is never unique, so a version's rows would not be held to
  // the index: refused, whatever views the table has.
  if (mv && unique) return QO_UNIQUE_INDEX_NOT_COPIED;
  if (int rc = db_registered_owner_check(inst, r, false)) return rc;
  keyword = db_registered_keyword(keyword, r);
  const Text table = Text(r->owner) + u"." + r->table_name, name = index;
  if (int rc = DB_table_create_index(inst, table.c_str(), index, columns, unique, keyword, 0)) return rc;
  if (!mv) return 0;
  const Text adds = db_make_adds_table_name(r->registration_id, r->owner), adds_index = db_make_adds_index_name(name);
  if (int rc = DB_table_create_index(inst, adds.c_str(), adds_index.c_str(), columns, 0, keyword, 1)) {
    undo_indexes(inst, {{&table, &name}});
    return rc;
  }
  if (!(r->object_flags & DB_REG_ARCHIVING)) return 0;
  Text history;
  DB_REGINFO hreg{};
  int rc = db_registered_history(inst, r, &history, &hreg);
  const Text history_index = db_make_history_index_name(name, hreg.registration_id);
  if (rc == 0) rc = DB_table_create_index(inst, history.c_str(), history_index.c_str(), columns, 0, keyword, 3);
  if (rc != 0) undo_indexes(inst, {{&table, &name}, {&adds, &adds_index}});
  return rc;
}

int drop_index(DB_INSTANCE* inst, const DB_REGINFO* r, const VYRWCHAR* index) {
  if (int rc = db_registered_owner_check(inst, r, false)) return rc;
  const Text table = Text(r->owner) + u"." + r->table_name, name = index;
  if (int rc = DB_table_drop_index(inst, table.c_str(), index)) return rc;
  if (r->object_flags & DB_REG_MULTIVERSION) {
    const Text adds = db_make_adds_table_name(r->registration_id, r->owner);
    const int rc = DB_table_drop_index(inst, adds.c_str(), db_make_adds_index_name(name).c_str());
    if (rc != 0 && rc != QO_INDEX_NOEXIST) return rc;
  }
  if (r->object_flags & DB_REG_ARCHIVING) {
    Text history;
    DB_REGINFO hreg{};
    if (int rc = db_registered_history(inst, r, &history, &hreg)) return rc;
    const int rc = DB_table_drop_index(inst, history.c_str(), db_make_history_index_name(name, hreg.registration_id).c_str());
    if (rc != 0 && rc != QO_INDEX_NOEXIST) return rc;
  }
  return 0;
}

}  // namespace

}  // namespace vyr::ora

extern "C" {

int DB_registered_table_create_index(DB_INSTANCE* inst, const DB_REGINFO* registration, const VYRWCHAR* columns,
                                     int32_t unique, const VYRWCHAR* index, const VYRWCHAR* keyword) {
  if (!inst || !registration || !columns || !index) return QO_INVALID_POINTER;
  try {
    return vyr::ora::create_index(inst, registration, columns, unique, index, keyword);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_registered_table_drop_index(DB_INSTANCE* inst, const DB_REGINFO* registration, const VYRWCHAR* index) {
  if (!inst || !registration || !index) return QO_INVALID_POINTER;
  try {
    return vyr::ora::drop_index(inst, registration, index);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
