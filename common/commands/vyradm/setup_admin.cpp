// Administration entry points: each opens its own connection, runs one back-end operation
// and closes the connection again.
#include <cstdio>
#include <cstring>
#include <new>

#include "setup_internal.h"
#include "vyr/core/format.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/no_throw.h"

namespace vyr::setup {
namespace {

// Filled by position through VYR_ADMIN_PASS, so the field order must match that macro's list.
// Seven of the eight fields share one pointer type, so a swapped pair would still compile. The
// struct only borrows the caller's pointers.
struct AdminArgs {
  const VYRWCHAR* service;
  const char* client;  // the caller's DBMS name; the back-end's facts decide instead
  const VYRWCHAR* hooks_text;
  const VYRWCHAR* database;
  const VYRWCHAR* schema;
  const VYRWCHAR* user;
  const VYRWCHAR* password;
  const VYRWCHAR* home;
};

// Home and service, hooks block and connection; 0 with r.inst open, else the code.
int open_frame(Run& r, const AdminArgs& a, OpenRule rule) {
  r.schema = wstr(a.schema);
  r.database = wstr(a.database);
  r.user = wstr(a.user);
  r.password = wstr(a.password);
  r.hooks_text = wstr(a.hooks_text);
  // An empty schema is let through; any other must pass valid_identifier before the environment is
  // set up or a connection is opened.
  if (!r.schema.empty() && !valid_identifier(r.schema)) return QO_INVALID_PARAM_VALUE;
  // The connection is made from what r holds, so home and service are filled in first. A failure
  // here returns with nothing opened.
  if (int rc = db_setup_environment(a.home, a.service, &r.home, &r.service)) return rc;
  int rc = r.connect(rule);
  // A failed connect is cleaned up here, so callers just return the code.
  if (rc != 0) r.close();
  return rc;
}

// Runs an entry point's body through no_throw so that no exception leaves an extern "C" function.
// The two codes are the ones DB_wendal_setup returns for std::bad_alloc and for anything else.
template <typename F>
int guarded(F&& f) {
  return vyr::no_throw(QO_OUT_OF_MEMORY, QO_FAILURE, std::forward<F>(f));
}

// Report file of the state-tree tools: the named file, else the error stream.
struct Report {
  FILE* f = stderr;
  // Separates a file opened here from the borrowed stderr: the destructor closes f only when this
  // is true, so stderr stays usable for the rest of the process.
  bool own = false;
  ~Report() {
    if (own) std::fclose(f);
  }
  int open(const char* path) {
    // A null or empty path is not an error: f stays stderr and the result is 0.
    if (!path || !*path) return 0;
    // Mode "w" empties an existing file of that name at once, before the tool has produced any
    // output.
    f = std::fopen(path, "w");
    if (!f) {
      // fopen left f null. Putting stderr back keeps f usable, and own is still false, so the
      // destructor will not close it.
      f = stderr;
      return QO_TEMP_FILE_WRITE;
    }
    own = true;
    return 0;
  }
};

using TablesFn = int (*)(DB_INSTANCE*, const VYRWCHAR*, const VYRWCHAR*, FILE*);
using MetadataFn = int (*)(DB_INSTANCE*, FILE*);

// A non-null tables_fn wins; metadata_fn is called only when tables_fn is null, so one of the two
// must be set. The metadata entries pass null for tables and version, which that branch does not
// use. failure is the text reported with a non-zero result.
int state_tree(const AdminArgs& a, VYR_ERRLOG* log, const char* path, TablesFn tables_fn,
               MetadataFn metadata_fn, const VYRWCHAR* tables, const VYRWCHAR* version,
               const char* failure) {
  // Locals are destroyed in reverse order: the report file is closed first, then r ends, and the
  // guard goes last.
  ProcessStateGuard guard;
  Run r(log, nullptr);
  if (int rc = open_frame(r, a, OpenRule::kAdminPlain)) return rc;
  // Log set-up comes before the report file is opened, so a failure here leaves an existing report
  // untouched.
  if (int rc = DB_log_init(r.inst)) {
    r.report_code(rc, "Unable to initialize logfile handling");
    return rc;
  }
  Report rep;
  if (int rc = rep.open(path)) return rc;
  int rc = tables_fn ? tables_fn(r.inst, tables, version, rep.f) : metadata_fn(r.inst, rep.f);
  // Running out of rows is a normal end for the table tools and becomes 0. The same code from a
  // metadata tool stays a failure.
  if (tables_fn && rc == QO_NO_MORE_ROWS) rc = 0;
  if (rc != 0) r.report_code(rc, failure);
  return rc;
}

}  // namespace
}  // namespace vyr::setup

using vyr::setup::AdminArgs;
using vyr::setup::OpenRule;
using vyr::setup::ProcessStateGuard;
using vyr::setup::Run;

// Expands to a braced initialiser and relies on the parameter names that VYR_ADMIN_ARGS gives each
// entry point, so a renamed parameter stops the build here.
#define VYR_ADMIN_PASS {service, dbms_client, hooks_text, database, schema, user, password, home}

extern "C" {

VYR_EXPORT int DB_server_get_release(VYR_ADMIN_ARGS, VYR_ERRLOG* error_target,
                                     RELEASE_RECORD* library_release,
                                     RELEASE_RECORD* instance_release) {
  // Both records are required. The check stands before guarded, so a null pointer is refused
  // without opening a connection.
  if (!library_release || !instance_release) return QO_INVALID_PARAM_VALUE;
  return vyr::setup::guarded([&] {
    ProcessStateGuard guard;
    Run r(error_target, nullptr);
    AdminArgs a VYR_ADMIN_PASS;
    if (int rc = vyr::setup::open_frame(r, a, OpenRule::kDriver)) return rc;
    *instance_release = RELEASE_RECORD{};
    // library_release is written only after this read succeeds; on failure the caller's record
    // keeps its old contents.
    if (int rc = DB_instance_get_release(r.inst, instance_release)) {
      r.report_code(rc, "Error in getting VYR server Release");
      return rc;
    }
    vyr::setup::library_release(library_release);
    // Set after the fill, since the call above takes the whole record and could overwrite it.
    library_release->release_low = 0;
    return 0;
  });
}

// With enable 0 the constraints are switched off without log set-up or storage settings, and value
// is ignored: enable 0 with value 5 acts like enable 0 with value 0. Any other enable prepares
// both first and hands value to the enforcing call.
VYR_EXPORT int DB_version_constraints_enforce(VYR_ADMIN_ARGS, VYR_ERRLOG* error_target,
                                              int32_t enable, int32_t value) {
  return vyr::setup::guarded([&] {
    ProcessStateGuard guard;
    Run r(error_target, nullptr);
    AdminArgs a VYR_ADMIN_PASS;
    if (int rc = vyr::setup::open_frame(r, a, OpenRule::kAdminPlain)) return rc;
    if (!enable) {
      int rc = DB_instance_disable_version_constraints(r.inst);
      if (rc) r.report_code(rc, "Error disabling versioning referential integrity.\n");
      return rc;
    }
    if (int rc = DB_log_init(r.inst)) {
      r.report_code(rc, "Unable to initialize logfile handling");
      return rc;
    }
    // The storage record must be allocated before it is read, and read before the enforcing call
    // below receives it.
    if (int rc = r.alloc_storage()) return rc;
    r.read_storage();
    int rc = DB_instance_enforce_version_constraints(r.inst, r.storage.get(), value);
    if (rc) r.report_code(rc, "Error in enabling referential integrity constraints");
    return rc;
  });
}

// The back-end's result goes back to the caller as it is; this entry adds no message of its own
// when the deletion fails.
VYR_EXPORT int DB_project_instance_delete(VYR_ADMIN_ARGS, VYR_ERRLOG* error_target) {
  return vyr::setup::guarded([&] {
    ProcessStateGuard guard;
    Run r(error_target, nullptr);
    AdminArgs a VYR_ADMIN_PASS;
    if (int rc = vyr::setup::open_frame(r, a, OpenRule::kAdminPlain)) return rc;
    return DB_instance_delete_project_instance(r.inst);
  });
}

VYR_EXPORT int DB_server_state_tree_repair_tables(VYR_ADMIN_ARGS, const VYRWCHAR* tables,
                                                  const VYRWCHAR* version,
                                                  const char* output_path,
                                                  VYR_ERRLOG* error_target) {
  // Only pointers are copied here, so building the struct outside guarded cannot throw.
  AdminArgs a VYR_ADMIN_PASS;
  return vyr::setup::guarded([&] {
    return vyr::setup::state_tree(a, error_target, output_path,
                                  DB_instance_state_tree_repair_tables, nullptr, tables, version,
                                  "Unable to repair tables");
  });
}

// The diagnosing function is passed as a pointer and must keep the TablesFn signature. tables and
// version go to it as they come, so the meaning of a null is up to the back-end.
VYR_EXPORT int DB_server_state_tree_diagnose_tables(VYR_ADMIN_ARGS, const VYRWCHAR* tables,
                                                    const VYRWCHAR* version,
                                                    const char* output_path,
                                                    VYR_ERRLOG* error_target) {
  AdminArgs a VYR_ADMIN_PASS;
  return vyr::setup::guarded([&] {
    return vyr::setup::state_tree(a, error_target, output_path,
                                  DB_instance_state_tree_diagnose_tables, nullptr, tables, version,
                                  "Unable to diagnose tables");
  });
}

// The null in the tables_fn place is what selects the metadata branch of state_tree; the two later
// nulls fill the unused tables and version places.
VYR_EXPORT int DB_server_state_tree_diagnose_metadata(VYR_ADMIN_ARGS, const char* output_path,
                                                      VYR_ERRLOG* error_target) {
  AdminArgs a VYR_ADMIN_PASS;
  return vyr::setup::guarded([&] {
    return vyr::setup::state_tree(a, error_target, output_path, nullptr,
                                  DB_instance_state_tree_diagnose_metadata, nullptr, nullptr,
                                  "Unable to diagnose metadata");
  });
}

VYR_EXPORT int DB_server_state_tree_repair_metadata(VYR_ADMIN_ARGS, const char* output_path,
                                                    VYR_ERRLOG* error_target) {
  AdminArgs a VYR_ADMIN_PASS;
  return vyr::setup::guarded([&] {
    return vyr::setup::state_tree(a, error_target, output_path, nullptr,
                                  DB_instance_state_tree_repair_metadata, nullptr, nullptr,
                                  "Unable to repair metadata");
  });
}

// Stops at the first stage that fails: privileges, DBMS version, storage, existence test,
// creation. operation steers two choices. In a refusal, 3 and 10 give install wording and grants,
// 1 and 11 upgrade ones. For creation, 10 and 11 go through DB_stgeom_create_schema and the rest
// through DB_instance_st_geometry_create. So 11 shows the upgrade grants when refused and takes
// the schema call when allowed.
VYR_EXPORT int DB_setup_st_geometry(VYR_ADMIN_ARGS, int32_t operation, VYR_ERRLOG* error_target,
                                    VYRWCHAR** message_out) {
  return vyr::setup::guarded([&] {
    ProcessStateGuard guard;
    Run r(error_target, message_out);
    AdminArgs a VYR_ADMIN_PASS;
    if (int rc = vyr::setup::open_frame(r, a, OpenRule::kDriver)) return rc;
    const vyr::common::BackendFacts& f = r.facts();
    if (f.st_geometry_privileges != vyr::common::StGeometryPrivileges::kNotChecked) {
      // The operation number is tested only on back-ends that check privileges; on others any
      // number gets past this point.
      if (operation != 1 && operation != 3 && operation != 10 && operation != 11)
        return static_cast<int>(QO_REDUCED_BUILD);
      if (DB_check_special_privileges(r.inst, 0) != 0) {
        // The + binds tighter than the conditional, so the grant lines are appended to the Oracle
        // text only. The superuser text stands alone and is empty when the back-end supplies none.
        std::u16string m =
            f.st_geometry_privileges == vyr::common::StGeometryPrivileges::kSuperuser
                ? vyr::core::widen(f.st_geometry_install_refusal ? f.st_geometry_install_refusal : "")
                : vyr::core::wformat(
                     "To %s the St_Geometry type for Oracle,\nthe following additional "
                     "permissions need\nto be granted to the %U user to accomplish\nthe "
                     "install:\n\n",
                     operation == 3 || operation == 10 ? "install" : "upgrade", r.user.c_str()) +
                     vyr::setup::grant_lines(operation == 3 || operation == 10
                                                   ? vyr::setup::GrantList::kInstallAdmin
                                                   : vyr::setup::GrantList::kUpgradeAdmin,
                                               r.user);
        // The text goes in as an argument and not as the format, so a percent sign in it is not
        // read as a conversion.
        r.error("%U", m.c_str());
        r.set_message(m);
        // A lambda without a declared return type needs the same type from all its returns; the
        // cast makes this one int, like the returns of rc.
        return static_cast<int>(QO_SETUP_PRIVILEGES);
      }
    }
    if (f.st_geometry_checks_dbms_version) {
      int rc = DB_connection_is_dbms_ver_supported(r.inst);
      // An unsupported version gets its own text. Any other non-zero result means the test itself
      // failed, and is reported with its code.
      if (rc == QO_DBMS_VERSION_UNSUPPORTED) {
        r.error(" Error: %s\n", "DBMS version not supported");
        return rc;
      }
      if (rc != 0) {
        r.report_code(rc, "Unable to check if database version is supported.\n");
        return rc;
      }
    }
    if (int rc = r.alloc_storage()) return rc;
    r.read_storage();
    // Flag 1: a real test (a null or 0 flag answers "nothing to do" without asking).
    int32_t check = 1;
    int rc = DB_instance_st_geometry_exists(r.inst, &check);
    // 0 means the type is already there, and 1 that it is missing and may be created. Any other
    // value is an error from the test and is returned.
    if (rc == 0) return static_cast<int>(QO_OBJECT_EXISTS);
    if (rc != 1) return rc;
    r.progress("St_Geometry type being installed or updated...\n");
    // Starts null because the failure path hands it on even if the back-end call never set it.
    VYRWCHAR* msg = nullptr;
    rc = (operation == 10 || operation == 11)
             ? DB_stgeom_create_schema(r.inst, r.storage.get(), &msg)
             : DB_instance_st_geometry_create(r.inst, r.storage.get(), &msg);
    if (rc == 0) {
      // A message may be left even on success; free accepts null, so no test is needed.
      std::free(msg);
      r.progress("St_Geometry type created or updated...\n");
      return 0;
    }
    vyr::setup::report_stgeom_failure(r, msg);
    // The back-end's own rc is not returned: the caller gets one fixed code.
    return static_cast<int>(QO_SETUP_STGEOMETRY_FAILED);
  });
}

VYR_EXPORT int DB_uninstall_st_geometry(VYR_ADMIN_ARGS, VYR_ERRLOG* error_target) {
  return vyr::setup::guarded([&] {
    ProcessStateGuard guard;
    Run r(error_target, nullptr);
    AdminArgs a VYR_ADMIN_PASS;
    if (int rc = vyr::setup::open_frame(r, a, OpenRule::kDriver)) return rc;
    const vyr::common::BackendFacts& f = r.facts();
    if (f.st_geometry_privileges != vyr::common::StGeometryPrivileges::kNotChecked) {
      // The flag is 1 here and 0 in DB_setup_st_geometry; privilege_refusal in the driver likewise
      // passes 1 for an upgrade and 0 for an install. A refusal is written as progress text and
      // returns the back-end's own code.
      if (int rc = DB_check_special_privileges(r.inst, 1)) {
        if (f.st_geometry_privileges == vyr::common::StGeometryPrivileges::kSuperuser)
          r.progress("%s", f.st_geometry_uninstall_refusal ? f.st_geometry_uninstall_refusal : "");
        else
          r.progress("To Uninstall the St_Geometry type for Oracle,\nthe following additional "
                     "permissions need\nto be granted to the %U user:\n\n%U",
                     r.user.c_str(),
                     vyr::setup::grant_lines(vyr::setup::GrantList::kUpgradeAdmin, r.user)
                         .c_str());
        return rc;
      }
    }
    // Flag 1: a real test (a null or 0 flag answers "nothing to do" without asking).
    int32_t check = 1;
    int rc = DB_instance_st_geometry_exists(r.inst, &check);
    if (rc == 0 || rc == 1) return DB_instance_st_geometry_remove(r.inst);
    return 0;
  });
}

}  // extern "C"

// ---- SQL Server maintenance entries ----

namespace vyr::setup {
namespace {

// Connection of the SQL Server entries: no home or service set-up, and the shared state
// opened on top. 0 with r.inst and *sm open.
int open_sqlserver(Run& r, const VYRWCHAR* hooks_text, const VYRWCHAR* schema,
                   const VYRWCHAR* database, const VYRWCHAR* user, const VYRWCHAR* password,
                   SM_HANDLE** sm) {
  r.schema = wstr(schema);
  r.database = wstr(database);
  r.user = wstr(user);
  r.password = wstr(password);
  r.hooks_text = wstr(hooks_text);
  if (!r.schema.empty() && !valid_identifier(r.schema)) return QO_INVALID_PARAM_VALUE;
  if (int rc = r.connect(OpenRule::kDriver)) {
    r.close();
    return rc;
  }
  // Comes before DB_instance_init, which is handed r.cfg and would otherwise get settings that had
  // not been read.
  db_setup_server_config_read(r, true);
  if (int rc = DB_instance_init(r.inst, &r.cfg)) {
    r.report_code(rc, "Unable to initialize connection");
    return rc;
  }
  // The release is kept in r because DB_GCDRULE_ChangeOwner passes it to SM_convert after this
  // function returns.
  if (int rc = DB_instance_get_release(r.inst, &r.release)) {
    r.report_code(rc, "Error in getting VYR server Release");
    return rc;
  }
  // This is the last step, so after an earlier failure *sm still holds the null its callers start
  // with, and they skip the close.
  return SM_server_open(r.inst, r.service.c_str(), r.home.c_str(), 0, 0, 1, r.hooks.locale, sm,
                        r.log);
}

}  // namespace
}  // namespace vyr::setup

extern "C" {

// The fourth parameter is ignored but still takes its position, so user and password are the fifth
// and sixth arguments.
VYR_EXPORT int DB_GCDRULE_ChangeOwner(const VYRWCHAR* hooks_text, const VYRWCHAR* schema,
                                      const VYRWCHAR* database, const VYRWCHAR* /*unused*/,
                                      const VYRWCHAR* user, const VYRWCHAR* password,
                                      VYR_ERRLOG* error_target) {
  // On back-ends without this conversion the entry succeeds at once and opens no connection.
  if (!vyr::common::backend_facts().setup_converts_owner) return 0;
  return vyr::setup::guarded([&] {
    ProcessStateGuard guard;
    Run r(error_target, nullptr);
    SM_HANDLE* sm = nullptr;
    int rc = vyr::setup::open_sqlserver(r, hooks_text, schema, database, user, password, &sm);
    if (rc == 0) rc = SM_convert(r.inst, 1, &r.release, r.log);
    // The close depends on sm and not on rc, so the shared state is released after a failed
    // conversion too, while r still exists.
    if (sm) SM_server_close(sm, 1);
    return rc;
  });
}

VYR_EXPORT int DB_FixKWXProcedures(const VYRWCHAR* hooks_text, const VYRWCHAR* schema,
                                   const VYRWCHAR* database, const VYRWCHAR* user,
                                   const VYRWCHAR* password, VYR_ERRLOG* error_target) {
  if (!vyr::common::backend_facts().setup_converts_owner) return 0;
  return vyr::setup::guarded([&] {
    ProcessStateGuard guard;
    Run r(error_target, nullptr);
    SM_HANDLE* sm = nullptr;
    int rc = vyr::setup::open_sqlserver(r, hooks_text, schema, database, user, password, &sm);
    if (rc == 0) {
      VYRWCHAR current[64] = {0}, admin[64] = {0};
      DB_instance_get_current_user(r.inst, current);
      DB_instance_get_admin_user(r.inst, admin);
      // Connected as the admin user: nothing to drop and nothing to convert. Dropping the
      // per-owner id objects needs the registration record, which this library cannot
      // read yet, so another user is refused rather than converted half-way.
      if (MUB_wstrcasecmp(current, admin) != 0) rc = QO_OPERATION_NOT_AVAILABLE;
    }
    if (sm) SM_server_close(sm, 1);
    return rc;
  });
}

}  // extern "C"
