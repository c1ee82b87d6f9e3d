// The kwexstore item tables of an older release brought up to date: a unique clustered
// index on the key of the four tables that have one, and the item tables' triggers that
// count changes, except changes of the item types that are no modification.
#include <string>
#include <vector>

#include "catalog/mss_names.h"
#include "catalog/mss_procedures.h"
#include "catalog/mss_system_tables.h"
#include "connection/mss_exec.h"
#include "schema/mss_table_index.h"
#include "vyr/backend/tables.h"
#include "vyr/backend_api.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

// Both limits include the release they name: a database at 101006 gets the indexes and the
// triggers, one at 101007 the triggers alone, and one at 103004 neither.
constexpr int32_t kLastIndexRelease = 101006;
constexpr int32_t kLastTriggerRelease = 103003;

// The index name is a default, used when no index of the table holds the key column yet; otherwise
// the existing index's name is kept.
struct KeyedTable {
  const char16_t* table;
  const char16_t* key;
  const char16_t* index;
};
constexpr KeyedTable kKeyedTables[] = {
    {u"KWX_ItemTypes", u"UUID", u"ItemTypes_UUID_idx"},
    {u"KWX_ItemRelationshipTypes", u"UUID", u"ItmRTypes_UUID_idx"},
    {u"KWX_Tables_Last_Modified", u"table_name", u"KWX_LMODIFIED_IX1"},
    {u"KWX_ReplicaLog", u"ID", u"KWX_REPLICALOG_IX1"},
};

struct ItemTable {
  const char16_t* table;
  const char16_t* trigger;
  const char16_t* types;  // the item types whose changes are no modification
};
constexpr ItemTable kItemTables[] = {
    {u"KWX_Items", u"KWX_ITEMS_TAB_TR",
     u"'4ED4A58E-621F-4043-95ED-850FBA45FCBC', 'D98421EB-D582-4713-9484-43304D0810F6', "
     u"'DC64B6E4-DC0F-43BD-B4F5-F22385DCF055', '5B966567-FB87-4DDE-938B-B4B37423539D', "
     u"'D86502F9-9758-45C6-9D23-6DD1A0107B47'"},
    {u"KWX_ItemRelationships", u"KWX_ITEMS_REL_TR",
     u"'8DB31AF1-DF7C-4632-AA10-3CC44B0C6914', 'CC28387C-441F-4D7C-A802-41A160317FE0', "
     u"'79CC71C8-B7D9-4141-9014-B6373E236ABB', 'D022DE33-45BD-424C-88BF-5B1B6B957BD3'"},
};

// A match at any position counts, so an index on several columns is also taken as the key's index.
// Case is ignored.
bool has_column(const DB_INDEX_DESC& index, std::u16string_view column) {
  for (int16_t c = 0; c < index.column_count; ++c)
    if (vyr::core::wequal_nocase(vyr::core::wstr(index.column_names[c]), column)) return true;
  return false;
}

// Returns nothing because a missing index does not stop the upgrade: a failed drop or create is
// logged, and the next table is tried. A table that cannot be probed is passed over without a
// message.
void clustered_key(DB_INSTANCE* inst, const KeyedTable& t) {
  const std::u16string table = db_admin_owner(inst) + u"." + t.table;
  if (db_probe_column(inst, u"1", table) != 0) return;
  int32_t count = 0;
  DB_INDEX_DESC* list = nullptr;
  std::vector<int32_t> clustered;
  if (db_table_get_index_list(inst, table.c_str(), &count, &list, &clustered) != 0) return;
  std::u16string index = t.index;
  bool skip = false, found = false;
  for (int32_t i = 0; i < count; ++i) {
    // A table can have just one clustered index, so one on whatever column ends the work here. The
    // flags are a separate list beside the descriptions, hence the check of its size.
    if (i < int32_t(clustered.size()) && clustered[size_t(i)] == 1) skip = true;
    if (!found && has_column(list[i], t.key)) {
      index = vyr::core::wstr(list[i].index_name);
      found = true;
    }
  }
  // The index name was copied into a string of its own above, so it outlives the descriptions
  // freed here.
  db_free_index_descriptions(count, list);
  if (skip) return;
  // The old index has to go first, since the new one is created under the same name. If it cannot
  // be dropped, the table keeps it and nothing is created.
  if (found && DB_table_drop_index(inst, table.c_str(), index.c_str()) != 0) {
    MUB_print_vyrerr(inst->common.log, 0, "DB_kwx_tab_schema_upgrade Error(%d) dropping index.\n",
                     int(inst->common.xerr.dbms_code));
    return;
  }
  // Both attempts share this tail. For KWX_ReplicaLog without an index on its key it reads INDEX
  // KWX_REPLICALOG_IX1 ON, the owner-qualified table, then (ID).
  const std::u16string on = u" INDEX " + index + u" ON " + table + u" (" + t.key + u")";
  int rc = db_execute_immediate(inst, u"CREATE UNIQUE CLUSTERED" + on, true, 1);
  if (rc == 0) return;
  MUB_print_vyrerr(inst->common.log, 0, "DB_kwx_tab_schema_upgrade, Error (%d), unable to create clustered index %U ON %U.\n",
                   rc, index.c_str(), table.c_str());
  // The old index may be gone by now, so a nonclustered one is tried rather than leaving the key
  // without an index. It is unique too, so duplicate keys make both attempts fail.
  if ((rc = db_execute_immediate(inst, u"CREATE UNIQUE NONCLUSTERED" + on, true, 1)) != 0)
    MUB_print_vyrerr(inst->common.log, 0,
                     "DB_kwx_tab_schema_upgrade, Error (%d), unable to create nonclustered index %U ON %U.\n", rc,
                     index.c_str(), table.c_str());
}

// A table that cannot be probed counts as success, as there is nothing to put a trigger on. An
// error in creating the trigger is returned, and the caller then stops before the next table.
int counting_trigger(DB_INSTANCE* inst, const ItemTable& t) {
  if (db_probe_column(inst, u"1", db_admin_owner(inst) + u"." + t.table) != 0) return 0;
  return db_execute_immediate(
      inst, db_sql_object_text(inst, "KWX_item_trigger", {{"item_trigger", t.trigger}, {"item_table", t.table}, {"item_types", t.types}}),
      true, 1);
}

}  // namespace

}  // namespace vyr::sqlserver

extern "C" int DB_kwx_tab_schema_upgrade(DB_INSTANCE* inst, const RELEASE_RECORD* rel) {
  if (!inst || !rel) return QO_INVALID_POINTER;
  try {
    using namespace vyr::sqlserver;
    if (rel->release <= kLastIndexRelease)
      for (const KeyedTable& t : kKeyedTables) clustered_key(inst, t);
    if (rel->release <= kLastTriggerRelease)
      for (const ItemTable& t : kItemTables)
        if (int rc = counting_trigger(inst, t)) return rc;
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}
