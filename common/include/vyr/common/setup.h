// Set-up driver and administration entry points: install, upgrade and repair of the
// engine's schema in a database, called by administration programs (never by the server).
// Each call opens its own connection and closes it before returning; calls are serialised
// within a process, and each leaves the working directory and DIZUVEV as it found them.
// Progress goes to the console output, errors to the error target (null: standard error).
#pragma once

#include <cstdint>
#include <cstdio>

#include "vyr/types.h"

typedef struct VyrErrlog VYR_ERRLOG;

// Operations of DB_wendal_setup.
#define VYR_SETUP_UPGRADE 1
#define VYR_SETUP_INSTALL 3
#define VYR_SETUP_STGEOM_INSTALL 10
#define VYR_SETUP_STGEOM_UPGRADE 11
#define VYR_SETUP_STRASTER_INSTALL 13
#define VYR_SETUP_STRASTER_UPGRADE 14
// Flag bit 0: on PostgreSQL the kwexstore uses PostGIS geometry.
#define VYR_SETUP_FLAG_POSTGIS 1

extern "C" {

// message_out: when *message_out is null a text is allocated with malloc (the caller frees
// it); otherwise the caller's buffer must hold 512 wide characters. 0 or a negative code.
VYR_EXPORT int DB_wendal_setup(const VYRWCHAR* service, const VYRWCHAR* hooks_text,
                               const char* dbms_client, const VYRWCHAR* database,
                               const VYRWCHAR* schema, const VYRWCHAR* user,
                               const VYRWCHAR* password, const VYRWCHAR* home, int32_t operation,
                               int32_t flags, VYR_ERRLOG* error_target, VYRWCHAR** message_out);

// The administration entry points share the leading arguments: service, DBMS client name,
// hooks text, database, schema, user, password, home.
#define VYR_ADMIN_ARGS                                                                   \
  const VYRWCHAR *service, const char *dbms_client, const VYRWCHAR *hooks_text,         \
      const VYRWCHAR *database, const VYRWCHAR *schema, const VYRWCHAR *user,            \
      const VYRWCHAR *password, const VYRWCHAR *home

VYR_EXPORT int DB_server_get_release(VYR_ADMIN_ARGS, VYR_ERRLOG* error_target,
                                     RELEASE_RECORD* library_release,
                                     RELEASE_RECORD* instance_release);
VYR_EXPORT int DB_version_constraints_enforce(VYR_ADMIN_ARGS, VYR_ERRLOG* error_target,
                                              int32_t enable, int32_t value);
VYR_EXPORT int DB_project_instance_delete(VYR_ADMIN_ARGS, VYR_ERRLOG* error_target);
// output_path null or empty: the report goes to standard error.
VYR_EXPORT int DB_server_state_tree_repair_tables(VYR_ADMIN_ARGS, const VYRWCHAR* tables,
                                                  const VYRWCHAR* version,
                                                  const char* output_path,
                                                  VYR_ERRLOG* error_target);
VYR_EXPORT int DB_server_state_tree_diagnose_tables(VYR_ADMIN_ARGS, const VYRWCHAR* tables,
                                                    const VYRWCHAR* version,
                                                    const char* output_path,
                                                    VYR_ERRLOG* error_target);
VYR_EXPORT int DB_server_state_tree_diagnose_metadata(VYR_ADMIN_ARGS, const char* output_path,
                                                      VYR_ERRLOG* error_target);
VYR_EXPORT int DB_server_state_tree_repair_metadata(VYR_ADMIN_ARGS, const char* output_path,
                                                    VYR_ERRLOG* error_target);
VYR_EXPORT int DB_setup_st_geometry(VYR_ADMIN_ARGS, int32_t operation, VYR_ERRLOG* error_target,
                                    VYRWCHAR** message_out);
VYR_EXPORT int DB_uninstall_st_geometry(VYR_ADMIN_ARGS, VYR_ERRLOG* error_target);

// SQL Server maintenance; on any other DBMS both return 0 at once.
VYR_EXPORT int DB_GCDRULE_ChangeOwner(const VYRWCHAR* hooks_text, const VYRWCHAR* schema,
                                      const VYRWCHAR* database, const VYRWCHAR* unused,
                                      const VYRWCHAR* user, const VYRWCHAR* password,
                                      VYR_ERRLOG* error_target);
VYR_EXPORT int DB_FixKWXProcedures(const VYRWCHAR* hooks_text, const VYRWCHAR* schema,
                                   const VYRWCHAR* database, const VYRWCHAR* user,
                                   const VYRWCHAR* password, VYR_ERRLOG* error_target);

// Console of the set-up calls: the confirmation prompt reads one line from in, progress
// and prompts go to out. Null restores standard input / output.
VYR_EXPORT void vyradm_set_console(FILE* in, FILE* out);

// DIZUVEV of this process.
VYR_EXPORT void vyradm_set_home(const char* path);
VYR_EXPORT int vyradm_home_exists(void);

}  // extern "C"
