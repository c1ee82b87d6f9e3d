// Informix's names for the indexes of registered tables (the CLI family's body): the
// business table, the adds table a<n> and the history table each named
// "<database>:<owner>.<name>", the current database standing in for an empty one; the
// copies "<index>_a" (its first 28 characters) and "H<history registration>_<index>"
// (cut to 30). Informix drops an index by its name alone and answers -22 for one that is
// not there.
#include "versioning/ifx_versioned_indexes.h"

#include <string>
#include <vector>

#include "catalog/ifx_names.h"
#include "connection/ifx_instance.h"
#include "tables/ifx_registered_tables.h"
#include "tables/ifx_table_create.h"
#include "tables/ifx_table_index.h"
#include "vyr/backend/tables.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::informix {

namespace {

using Text = std::u16string;

Text index_database(const DB_INSTANCE* inst, const DB_REGINFO& reg) {
  return vyr::core::wstr(reg.database_name[0] ? reg.database_name : inst->current_database);
}

// The names reach CREATE and DROP INDEX as they are: identifiers only.
int indexed_table(DB_INSTANCE* inst, const DB_REGINFO* reg, Text* name) {
  const Text database = index_database(inst, *reg), owner = vyr::core::wstr(reg->owner),
             table = vyr::core::wstr(reg->table_name);
  if (!db_ddl_identifier_ok(database) || !db_ddl_identifier_ok(owner) || !db_ddl_identifier_ok(table))
    return QO_INVALID_NAME;
  *name = database + u":" + owner + u"." + table;
  return 0;
}

Text indexed_adds_table(DB_INSTANCE* inst, const DB_REGINFO* reg) {
  const Text database = index_database(inst, *reg);
  return db_make_registration_object_name(u"a", reg->registration_id, database.c_str(), reg->owner);
}

// The history table the archive record names, in the registration's database.
int indexed_history_table(DB_INSTANCE* inst, const DB_REGINFO* reg, Text* name) {
  Text table;
  if (int rc = db_registration_history_table(inst, reg, &table)) return rc;
  if (table.empty()) return QO_TABLE_NOEXIST;
  if (table.find(u':') == Text::npos) {
    if (table.find(u'.') == Text::npos) table = vyr::core::wstr(reg->owner) + u"." + table;
    table = index_database(inst, *reg) + u":" + table;
  }
  if (!db_ddl_table_name_ok(table)) return QO_INVALID_NAME;
  *name = table;
  return 0;
}

// Informix keeps undelimited names folded: compared without case, quotes left out.
Text index_bare_name(const VYRWCHAR* name) {
  Text n = vyr::core::wstr(name);
  if (n.size() >= 2 && n.front() == u'"' && n.back() == u'"') n = n.substr(1, n.size() - 2);
  return n;
}

int index_compare_names(DB_INSTANCE*, const VYRWCHAR* a, const VYRWCHAR* b) {
  return vyr::core::wequal_nocase(index_bare_name(a), index_bare_name(b)) ? 0 : 1;
}

// The listed indexes dropped again by name; failures passed over, the extended error kept.
void drop_listed_indexes(DB_INSTANCE* inst, const DB_REGINFO* reg, bool adds, const std::vector<DB_INDEX_DESC>& list) {
  Text table;
  if (adds) table = indexed_adds_table(inst, reg);
  else if (indexed_table(inst, reg, &table) != 0) return;
  const DB_XERR kept = inst->common.xerr;
  for (const DB_INDEX_DESC& d : list) (void)DB_table_drop_index(inst, table.c_str(), d.index_name);
  inst->common.xerr = kept;
}

// A copy on the history table is named by the history table's own registration.
int index_copy_name(DB_INSTANCE* inst, const DB_REGINFO* reg, bool history, const VYRWCHAR* index, Text* out) {
  if (!history) {
    *out = db_make_adds_index_name(vyr::core::wstr(index));
    return 0;
  }
  Text table;
  if (int rc = indexed_history_table(inst, reg, &table)) return rc;
  // The server knows its registrations as owner.table.
  const Text owned = table.substr(table.find(u':') + 1);
  DB_REGINFO h{};
  int rc = 0;
  if (!db_table_registration_of(inst, owned.c_str(), &h, &rc)) return rc ? rc : int(QO_TABLE_NOREGISTERED);
  *out = db_make_history_index_name(vyr::core::wstr(index), h.registration_id);
  return 0;
}

}  // namespace

const vyr::cli::RegisteredIndexPolicy& registered_index_policy() {
  static const vyr::cli::RegisteredIndexPolicy p = [] {
    vyr::cli::RegisteredIndexPolicy q{};
    q.table_name = indexed_table;
    q.adds_table = indexed_adds_table;
    q.history_table = indexed_history_table;
    q.compare_names = index_compare_names;
    q.current_user = [](DB_INSTANCE* inst) { return index_bare_name(inst->current_user); };
    q.drop_listed = drop_listed_indexes;
    q.copy_name = index_copy_name;
    q.missing_index = QO_ROW_NOEXIST;
    return q;
  }();
  return p;
}

}  // namespace vyr::informix

extern "C" {

int DB_registered_table_create_index(DB_INSTANCE* inst, const DB_REGINFO* reg, const VYRWCHAR* columns,
                                     int32_t unique, const VYRWCHAR* index, const VYRWCHAR* keyword) {
  if (inst) vyr_xerr_clear(&inst->common.xerr);
  return vyr::cli::db_registered_table_create_index(vyr::informix::registered_index_policy(), inst, reg, columns,
                                                    unique, index, keyword);
}

int DB_registered_table_drop_index(DB_INSTANCE* inst, const DB_REGINFO* reg, const VYRWCHAR* index) {
  if (inst) vyr_xerr_clear(&inst->common.xerr);
  return vyr::cli::db_registered_table_drop_index(vyr::informix::registered_index_policy(), inst, reg, index);
}

}  // extern "C"
