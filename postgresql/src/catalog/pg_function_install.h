// The engine's PL/pgSQL functions one at a time: the embedded SQL resources their
// bodies come from, and the create-and-grant every installer of a group uses.
#pragma once

#include <string>

#include "connection/pg_instance.h"

namespace vyr::pg {

// Text of an embedded SQL resource (sql/<name>.sql), null when absent.
const char* db_sql_resource(const char* name);
// Every occurrence of a placeholder replaced, for filling in resource bodies.
std::string replace_all(std::string s, const std::string& from, const std::string& to);

// The common procedure: DROP FUNCTION (result ignored), CREATE OR REPLACE FUNCTION
// <admin>.<name>(params) RETURNS <returns> with the body, LANGUAGE plpgsql SECURITY
// DEFINER SET search_path = vyr, pg_catalog, pg_temp (committed), then GRANT EXECUTE to
// PUBLIC (committed). `attributes` replaces "SECURITY DEFINER" for functions that run with
// the caller's rights or carry a volatility class; the search path is pinned either way.
int db_install_function(DB_INSTANCE* inst, const char* name, const char* params, const char* returns,
                        const std::string& body, const char* attributes = "SECURITY DEFINER");
int db_grant_function_privileges(DB_INSTANCE* inst, const char* privilege, const std::string& function,
                                 const char* params, const char* grantee, int grant);
int db_grant_function_execute(DB_INSTANCE* inst, const std::string& function, const char* params);

}  // namespace vyr::pg
