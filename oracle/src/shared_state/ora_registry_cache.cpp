// Which tables the other kwexstores registered, so that a listing need not ask the
// registry procedure about every table: the other instances' stamps are read at most
// once per TLMINTERVAL, and only an instance whose stamp moved is read again.
#include "shared_state/ora_registry_cache.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <new>

#include "connection/ora_instance.h"
#include "shared_state/ora_sm_store.h"
#include "statement/ora_cursor.h"
#include "statement/ora_identifiers.h"
#include "vyr/backend_api.h"
#include "vyr/common/cursor.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/server_config.h"

namespace vyr::ora {

namespace {

constexpr size_t kNameUnits = 161;

bool no_flagging() { return std::getenv("VYRNOFLAGGING") != nullptr; }

OraRegistryCache& cache_of(DB_INSTANCE* inst) {
  if (!inst->registry_cache) inst->registry_cache = std::make_shared<OraRegistryCache>();
  return *inst->registry_cache;
}

int read_failure(OraCursor& c) { return c.lastError().native == 942 ? QO_TABLE_NOEXIST : QO_DB_IO_ERROR; }

void drop_node(OraRegistryCache& cache, std::u16string_view schema) {
  std::erase_if(cache.registrations,
                [&](const OraInstanceRegistrations& n) { return vyr::core::wequal_nocase(n.schema, schema); });
}

}  // namespace

int db_instance_registry_cache_load(DB_INSTANCE* inst, std::u16string_view schema) {
  if (!inst) return QO_INVALID_POINTER;
  try {
    // A name read from the instances table reaches SQL only when some user can have it.
    if (int rc = db_schema_name_check(schema)) return rc;
    const std::u16string id = db_sql_identifier(schema);
    OraRegistryCache& cache = cache_of(inst);
    drop_node(cache, schema);
    cache.registrations.insert(cache.registrations.begin(), OraInstanceRegistrations{std::u16string(schema), {}});
    auto& tables = cache.registrations.front().tables;
    OraCursor c;
    int rc = c.prepare(inst, nullptr, u"SELECT owner,table_name from " + id + u".TABLE_REGISTRY order by 1,2");
    if (rc == 0) rc = c.execute();
    for (; rc == 0; rc = c.fetch()) {
      VYRWCHAR owner[kNameUnits] = {}, table[kNameUnits] = {};
      int ind = 0;
      if ((rc = c.getWString(1, &ind, owner, kNameUnits)) != 0) break;
      if ((rc = c.getWString(2, &ind, table, kNameUnits)) != 0) break;
      tables.emplace_back(owner, table);
    }
    if (rc == QO_NO_MORE_ROWS) return 0;
    if (rc == QO_OUT_OF_MEMORY) return rc;
    return read_failure(c);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int db_instances_time_last_modified_refresh(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  try {
    OraRegistryCache& cache = cache_of(inst);
    OraCursor c;
    // The own schema is a value here: bound, not pasted. Only the instances of database
    // users: a name no user holds has no tables to read.
    int rc = c.prepare(inst, nullptr,
                       u"SELECT instance_name,time_last_modified FROM   VYR.instances WHERE instance_name <> "
                       u":schema_name AND instance_name in (select username from all_users)");
    if (rc == 0) rc = c.setWString(1, 0, inst->admin_schema.c_str());
    if (rc == 0) rc = c.execute();
    for (; rc == 0; rc = c.fetch()) {
      VYRWCHAR name[kNameUnits] = {};
      int ind = 0, date_ind = 0;
      vyr::common::CursorTime when{};
      if ((rc = c.getWString(1, &ind, name, kNameUnits)) != 0) break;
      if ((rc = c.getDate(2, &date_ind, &when)) != 0) break;
      const int64_t stamp = date_ind ? 0 : vyr::common::db_cursor_time_local_seconds(when);
      auto it = std::find_if(cache.stamps.begin(), cache.stamps.end(),
                             [&](const OraInstanceStamp& s) { return vyr::core::wequal_nocase(s.schema, name); });
      if (it != cache.stamps.end() && it->stamp == stamp) continue;
      if (it == cache.stamps.end()) {
        cache.stamps.insert(cache.stamps.begin(), OraInstanceStamp{name, INT64_MIN});  // matches no stamp, a NULL one included
        it = cache.stamps.begin();
      }
      // The node takes the stamp only once its tables are read, so a failed read is tried again.
      if (int load = db_instance_registry_cache_load(inst, name)) return load;
      it->stamp = stamp;
    }
    if (rc == QO_NO_MORE_ROWS) return 0;
    if (rc == QO_OUT_OF_MEMORY) return rc;
    return read_failure(c);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int db_instance_registry_cache_refresh(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  if (no_flagging()) return 1;
  try {
    OraRegistryCache& cache = cache_of(inst);
    const int64_t interval = inst->config ? inst->config->tlminterval : 1;
    const int64_t now = int64_t(std::time(nullptr));
    if (cache.last_refresh != 0 && now - cache.last_refresh < interval) return 0;
    if (int rc = db_instances_time_last_modified_refresh(inst)) return rc;
    cache.last_refresh = now;
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int db_instance_registry_cache_touch(DB_INSTANCE* inst, std::u16string_view schema) {
  if (!inst) return QO_INVALID_POINTER;
  try {
    drop_node(cache_of(inst), schema);
    if (no_flagging()) return 0;
    int64_t now = 0;
    if (int rc = DB_dbms_current_time(inst, &now)) return rc;
    return db_shared_state_store().instance_time_last_modified_set(inst, std::u16string(schema), now);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

bool db_instance_registry_cache_holds(DB_INSTANCE* inst, std::u16string_view owner, std::u16string_view table) {
  if (!inst || !inst->registry_cache) return false;
  for (const OraInstanceRegistrations& n : inst->registry_cache->registrations)
    for (const auto& [o, t] : n.tables)
      if (vyr::core::wequal_nocase(o, owner) && vyr::core::wequal_nocase(t, table)) return true;
  return false;
}

}  // namespace vyr::ora
