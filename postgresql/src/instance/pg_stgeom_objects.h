// The SQL objects of the ST_Geometry type: two base types, seven shape domains, the
// function set, operators, the GiST operator class and the predicate wrappers, bound to
// the native library the PostgreSQL server loads as 'st_geometry'. The statements run
// through a runner (the primary connection; a script in tests) and every function made
// is recorded, so that a failed installation takes them away again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "connection/pg_instance.h"

namespace vyr::pg {

// Runs one statement: print on or off, commit mode 1 or 3 (commit after it) or 2 (none).
typedef int (*StgeomRunner)(DB_INSTANCE* inst, const std::string& sql, int print, int mode);
int db_stgeom_run_primary(DB_INSTANCE* inst, const std::string& sql, int print, int mode);

// The functions one installation made, as created (name, argument text).
struct DB_FUNCTION_LIST {
  int32_t capacity = 0;
  int32_t count = 0;
  std::vector<std::u16string> names;
  std::vector<std::u16string> arguments;
};
int db_function_list_create(int32_t capacity, DB_FUNCTION_LIST** out);
int db_function_list_add(DB_FUNCTION_LIST* list, const VYRWCHAR* name, const VYRWCHAR* arguments);
void db_function_list_free(DB_FUNCTION_LIST* list);

struct StgeomContext {
  DB_INSTANCE* inst;
  StgeomRunner run;
  DB_FUNCTION_LIST* list;
};

// Room for every function a whole installation makes (182), so that a failure can take
// each of them away again.
constexpr int32_t kStgeomListCapacity = 200;
// Built-in release of the type's objects.
constexpr int kStgeomMajor = 1, kStgeomMinor = 8, kStgeomPatch = 1;
std::string db_stgeom_release_text();
// "<admin>.<name>".
std::string db_stgeom_name(DB_INSTANCE* inst, const char* name);

int db_function_list_drop_all(StgeomContext& c);
int db_drop_function(StgeomContext& c, const std::string& name, const std::string& arguments, int cascade);
int db_drop_installed_function(StgeomContext& c, const char* name, const char* arguments, int cascade);
int db_function_grant(StgeomContext& c, const char* privilege, const std::string& name, const std::string& arguments,
                      const char* grantee, int grant, int with_grant_option);
int db_function_grant_execute_public(StgeomContext& c, const std::string& name, const std::string& arguments);
// Grants EXECUTE on a function just made to PUBLIC and records it on the list; a failed
// grant drops the list's functions and that one. Both type installations use it.
int db_function_record_created(StgeomContext& c, const std::string& name, const char* arguments);
int db_stgeom_create_c_function(StgeomContext& c, const char* name, const char* arguments, const char* returns,
                                const char* symbol, const char* language);
int db_stgeom_create_sql_function(StgeomContext& c, const char* name, const char* arguments, const char* returns,
                                  const char* body);
int db_stgeom_create_release_function(StgeomContext& c);

int db_stgeom_create_types(StgeomContext& c);
int db_stgeom_create_functions(StgeomContext& c);
int db_stgeom_create_operators(StgeomContext& c);
int db_stgeom_create_upgrade_functions(StgeomContext& c);
int db_stgeom_drop_base_functions(StgeomContext& c, int cascade);
int db_stgeom_drop_operators(StgeomContext& c, int cascade);
int db_stgeom_drop_upgrade_functions(StgeomContext& c);
// The types and domains a failed first installation made, dropped again.
void db_stgeom_drop_types(StgeomContext& c);

}  // namespace vyr::pg
