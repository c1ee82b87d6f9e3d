// The tables the other kwexstores of the database registered, kept per connection and
// read again when an instance's stamp in VYR.instances moves.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct DB_INSTANCE;

namespace vyr::ora {

struct OraInstanceRegistrations {
  std::u16string schema;
  std::vector<std::pair<std::u16string, std::u16string>> tables;  // (owner, table)
};

struct OraInstanceStamp {
  std::u16string schema;
  int64_t stamp = 0;
};

struct OraRegistryCache {
  std::vector<OraInstanceRegistrations> registrations;  // most recently read first
  std::vector<OraInstanceStamp> stamps;
  int64_t last_refresh = 0;                             // local seconds; 0 never
};

// Reads the instance's TABLE_REGISTRY again into a node at the head. -37 when it has
// none, -51, -12; -322 for a schema name no user can have.
int db_instance_registry_cache_load(DB_INSTANCE* inst, std::u16string_view schema);
// 1 when VYRNOFLAGGING is set (the caller asks the registry procedure per table);
// otherwise reads the other instances' stamps once TLMINTERVAL seconds have passed and
// reloads the new and changed ones: 0, -37, -51, -12.
int db_instance_registry_cache_refresh(DB_INSTANCE* inst);
// The stamps read and the changed instances reloaded, without the interval.
int db_instances_time_last_modified_refresh(DB_INSTANCE* inst);
// After a registration of the schema's instance: its node goes and, unless
// VYRNOFLAGGING is set, its stamp is moved to the DBMS's time.
int db_instance_registry_cache_touch(DB_INSTANCE* inst, std::u16string_view schema);
// Whether another instance registered (owner, table), ignoring case.
bool db_instance_registry_cache_holds(DB_INSTANCE* inst, std::u16string_view owner, std::u16string_view table);

}  // namespace vyr::ora
