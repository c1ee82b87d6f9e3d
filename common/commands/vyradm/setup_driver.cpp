// DB_wendal_setup: connect, check that the connection may act, decide the effective
// operation from the release stored in the instance, run it, close.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "setup_internal.h"
#include "vyr/core/format.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::setup {
namespace {

bool equals_nocase(const std::u16string& a, const char16_t* b) { return vyr::core::wequal_nocase(a, b); }

// Connected clients: entries of dead processes are purged first; the count runs even when
// that purge fails, so a failed clean-up never lets an install run beside live clients.
int check_clients(Run& r) {
  if (!r.facts().setup_counts_clients) return 0;
  // The result is ignored: a recycle bin that cannot be purged does not stop the set-up.
  if (r.facts().setup_purges_recyclebin) DBS_user_purge_recyclebin(r.inst);
  if (int p = DB_pinfo_purge_unused(r.inst))
    r.warn("Warning: Unable to clean up unused process entries (%d)\n", p);
  int32_t count = 0;
  int rc = DB_instance_get_process_count(r.inst, 0, &count);
  // A missing table is taken as no recorded clients, and the function then ends with 0.
  if (rc != 0 && rc != QO_TABLE_NOEXIST) {
    r.error("Unable to initialize connection.\n");
    return rc;
  }
  // One entry is allowed: with a count of 1 the set-up goes on, with 2 it is refused.
  if (rc == 0 && count > 1) {
    r.error("vyr instance has active client connections.\nDisconnect all connections before "
            "upgrading the instance.");
    return QO_ACTIVE_CONNECTIONS;
  }
  return 0;
}

// operation is what the caller asked for, before effective_operation changes it. An upgrade
// request that later turns into an install therefore skips the privilege test here and meets the
// one in install instead.
int user_checks(Run& r, int32_t operation) {
  if (r.facts().setup_checks_login_user && equals_nocase(r.user, u"vyr")) {
    // The result of the call is not looked at. If the zeroed buffer is not filled, the name reads
    // as empty and the check ends with QO_SETUP_WRONG_USER.
    VYRWCHAR current[64] = {0};
    DB_instance_get_current_user(r.inst, current);
    std::u16string cur = wstr(current);
    // Logging in as vyr can still leave the session under another database user: dbo has its own
    // code, while guest, for example, gives QO_SETUP_WRONG_USER.
    if (!equals_nocase(cur, u"vyr"))
      return equals_nocase(cur, u"dbo") ? QO_SETUP_CONNECTED_AS_DBO : QO_SETUP_WRONG_USER;
    if (operation == VYR_SETUP_INSTALL && DB_check_special_privileges(r.inst, 0) != 0) {
      const char* m =
          "To create an VYR-schema kwexstore for SQL Server, grant all required privileges to the "
          "kwexstore admin user. See the Brisko Server help for a list of privileges.\n";
      r.error("%s", m);
      r.set_message(widen(m));
      return QO_SETUP_PRIVILEGES;
    }
  }
  // Only a set-up without a user name reaches this test, so the name has to be asked from the
  // connection.
  if (r.facts().setup_requires_admin_user && r.user.empty()) {
    VYRWCHAR current[64] = {0};
    DB_instance_get_current_user(r.inst, current);
    if (!DB_instance_user_is_vyr_admin(r.inst, current)) {
      r.report_code(QO_INVALID_USER, "User must be vyr admin.\n");
      return QO_INVALID_USER;
    }
  }
  if (r.facts().setup_checks_dbms_version) {
    int rc = DB_connection_is_dbms_ver_supported(r.inst);
    if (rc == QO_DBMS_VERSION_UNSUPPORTED) {
      // The unique_ptr releases the record on return and on an exception. The result of
      // DB_instance_get_xerr is not looked at, so a back-end that fills nothing leaves the cleared
      // record to be printed.
      auto x = std::make_unique<DB_XERR>();
      vyr_xerr_clear(x.get());
      DB_instance_get_xerr(x.get(), r.inst);
      r.error(" Error: %U\n", x->message);
      return rc;
    }
    if (rc != 0) {
      r.error("Unable to check if database version is supported.\n");
      return rc;
    }
  }
  return 0;
}

// what is used as a format string and must hold exactly one integer conversion, which receives rc.
// For QO_NO_PERMISSIONS the back-end's own text, if it has one, is used instead and also becomes
// the caller's message. rc comes back unchanged, so callers can return this call directly.
int type_failure(Run& r, int rc, const char* what) {
  if (rc == QO_NO_PERMISSIONS && r.facts().type_privilege_message) {
    const char* m = r.facts().type_privilege_message;
    r.error("%s", m);
    r.set_message(widen(m));
    return rc;
  }
  r.error(what, rc);
  return rc;
}

// Both the full install and the ST_GEOMETRY install take the first branch; other operations
// upgrade. The upgrade is first tried with false. Result 3 leads to a question, and a yes repeats
// the call with true. A second 3 is not asked about again and ends in type_failure.
int st_geometry(Run& r, int32_t operation) {
  if (operation == VYR_SETUP_STGEOM_INSTALL || operation == VYR_SETUP_INSTALL) {
    int rc = db_setup_st_geometry_install(r);
    return rc ? type_failure(r, rc, "ST_GEOMETRY install not completed (%d).\n") : 0;
  }
  int rc = db_setup_st_geometry_upgrade(r, false);
  if (rc == 3) {
    r.progress("\tInvalid ST_GEOMETRY release - Drop ST_GEOMETRY type will drop shape column.\n\t");
    if (!confirm()) {
      r.error("ST_GEOMETRY upgrade not completed (%d).\n", QO_STGEOMETRY_DROP_DECLINED);
      return QO_STGEOMETRY_DROP_DECLINED;
    }
    rc = db_setup_st_geometry_upgrade(r, true);
  }
  return rc ? type_failure(r, rc, "ST_GEOMETRY upgrade not completed (%d).\n") : 0;
}

// Works like st_geometry, with 6 as the result that leads to the question. kNotAvailable is an
// error for the caller, while kSkipped counts as success with nothing done.
int st_raster(Run& r, int32_t operation) {
  if (r.facts().st_raster == vyr::common::StRasterSetup::kNotAvailable) return QO_OPERATION_NOT_AVAILABLE;
  if (r.facts().st_raster == vyr::common::StRasterSetup::kSkipped) return 0;
  r.read_storage();
  if (operation == VYR_SETUP_STRASTER_INSTALL) {
    int rc = db_setup_st_raster_install(r);
    return rc ? type_failure(r, rc, "ST_RASTER install not completed (%d).\n") : 0;
  }
  int rc = db_setup_st_raster_upgrade(r, false);
  if (rc == 6) {
    r.progress("\tInvalid ST_RASTER release - Drop ST_RASTER type will drop raster column.\n\t");
    if (!confirm()) {
      r.error("ST_RASTER upgrade not completed (%d).\n", QO_STRASTER_DROP_DECLINED);
      return QO_STRASTER_DROP_DECLINED;
    }
    rc = db_setup_st_raster_upgrade(r, true);
  }
  return rc ? type_failure(r, rc, "ST_RASTER upgrade not completed (%d).\n") : 0;
}

// SQL Server: an instance without release in a database other than the admin database
// must not be "upgraded" while the admin database's LAYERS table is reachable from it.
int admin_database_check(Run& r, int32_t requested) {
  DB_STREAM* s = nullptr;
  DB_STREAM_CALLER caller{r.user.c_str(), "vyrsetup"};
  int rc = DB_stream_init(&s, r.inst, &caller, nullptr);
  if (rc != 0) {
    r.error("ERROR: DB_stream_init, Cannot valid setup (%d)\n", rc);
    return rc;
  }
  // The query is prepared and never executed: whether the table name resolves is all that is
  // asked.
  rc = DB_stream_prepare_sql(s, u"select 1 from vyr.vyr.VYR_layers", 0);
  // The stream is released before rc is judged, so none of the returns below has to do it.
  // std::free then releases the block that s points to.
  DB_stream_free(s);
  std::free(s);
  // Success means the admin tables are reachable. That stops an upgrade request, but an install
  // request with the same result goes on.
  if (rc == 0 && requested == VYR_SETUP_UPGRADE) {
    r.error("Cannot upgrade kwexstore. Connected database is not vyr admin database.\n");
    return QO_SETUP_NOT_ADMIN_DATABASE;
  }
  if (rc == 0 || rc == QO_REDUCED_BUILD || rc == QO_TABLE_NOEXIST) return 0;
  r.error("ERROR: DB_stream_prepare_sql, Cannot valid setup (%d)\n", rc);
  return rc;
}

// Effective operation from the stored release; negative: stop with that code.
int effective_operation(Run& r, int32_t operation, int32_t* out) {
  r.release = RELEASE_RECORD{};
  int rc = DB_instance_get_release(r.inst, &r.release);
  // Two flags give three outcomes. rc 0 with release 109000 is found. rc 0 with release -1, or an
  // invalid release table, is none. Any other rc leaves both false: the stored release could not
  // be read.
  bool found = rc == 0 && r.release.release != -1;
  bool none = rc == QO_RELEASE_TABLE_INVALID || (rc == 0 && r.release.release == -1);
  *out = operation;
  if (operation == VYR_SETUP_STGEOM_INSTALL || operation == VYR_SETUP_STGEOM_UPGRADE ||
      operation == VYR_SETUP_STRASTER_INSTALL || operation == VYR_SETUP_STRASTER_UPGRADE) {
    // Relies on the numeric order of the constants: of the four operations in this branch, the
    // ST_RASTER ones must be greater than VYR_SETUP_STGEOM_UPGRADE.
    bool geom = operation <= VYR_SETUP_STGEOM_UPGRADE;
    if (found) {
      *out = geom ? VYR_SETUP_STGEOM_UPGRADE : VYR_SETUP_STRASTER_UPGRADE;
    } else if (none) {
      r.release = RELEASE_RECORD{};
      *out = geom ? VYR_SETUP_STGEOM_INSTALL : VYR_SETUP_STRASTER_INSTALL;
    } else {
      // An unreadable release does not stop a type operation; *out keeps the operation that was
      // requested.
      r.progress(geom ? "INSTALL_ST_GEOMETRY: Can not get VYR server release info. Continue...\n"
                      : "INSTALL_ST_RASTER: Can not get VYR server release info. Continue...\n");
    }
    return 0;
  }
  if (!found && !none) {
    r.report_code(rc, "Error in getting VYR server Release");
    return QO_SETUP_RELEASE_FAILED;
  }
  if (found) {
    // An install request on an instance that has a release becomes an upgrade. Other operations
    // stay as requested.
    if (operation == VYR_SETUP_INSTALL) *out = VYR_SETUP_UPGRADE;
    return 0;
  }
  // Without a stored release only an install or an upgrade can go on; any other operation needs an
  // existing instance.
  if (operation != VYR_SETUP_UPGRADE && operation != VYR_SETUP_INSTALL) {
    const char16_t* table = r.facts().release_table;
    r.error("No %U table found for DBMS user \"vyr\".\nError: %d\n", table,
            QO_RELEASE_TABLE_INVALID);
    r.set_message(vyr::core::wformat("%U : Error (%d)\n", table, QO_RELEASE_TABLE_INVALID));
    return QO_SETUP_VERIFY_FAILED;
  }
  if (r.facts().setup_checks_admin_database && !equals_nocase(r.database, u"vyr")) {
    if (int rc = admin_database_check(r, operation)) return rc;
  }
  // From here an upgrade request also runs as an install, and the reset keeps the -1 of the failed
  // look-up out of the later steps.
  r.release = RELEASE_RECORD{};
  *out = VYR_SETUP_INSTALL;
  return 0;
}

// The refusal when the admin user lacks what installing or upgrading needs: -25 after the
// DBMS's message, or 0 when the DBMS has nothing to check or the privileges are there.
int privilege_refusal(Run& r, bool install) {
  const vyr::common::BackendFacts& facts = r.facts();
  // The call is made only on back-ends that ask for privilege checks, because || stops at the
  // first true operand.
  if (!facts.setup_checks_privileges || DB_check_special_privileges(r.inst, install ? 0 : 1) == 0)
    return 0;
  const char* verb = install ? "install" : "upgrade";
  const char* refusal = install ? facts.privilege_refusal_install : facts.privilege_refusal_upgrade;
  std::u16string text;
  // A back-end's own text is used alone. Otherwise the Oracle wording is built, with verb filling
  // two places and the grant lines after it.
  if (refusal) {
    text = vyr::core::wformat("%s", refusal);
  } else {
    bool admin = equals_nocase(r.schema, u"vyr");
    // The admin schema is written as vyr whatever case the caller used, and another schema keeps
    // its spelling: VYR becomes vyr, Sales stays Sales.
    std::u16string who = admin ? std::u16string(u"vyr") : r.schema;
    GrantList list = install ? (admin ? GrantList::kInstallAdmin : GrantList::kInstallUser)
                             : (admin ? GrantList::kUpgradeAdmin : GrantList::kUpgradeUser);
    text = vyr::core::wformat(
               "To %s your vyr for Oracle\nkwexstore, you will also have to grant the "
               "following\nadditional permissions to the %U user to accomplish\nthe %s:\n",
               verb, who.c_str(), verb) +
           grant_lines(list, who);
  }
  r.error("%U", text.c_str());
  r.set_message(text);
  return QO_NO_PERMISSIONS;
}

int upgrade(Run& r) {
  if (int rc = privilege_refusal(r, false)) return rc;
  r.read_storage();
  int32_t rel = r.release.release;
  // Both ends count: 93001 and 109999 qualify, 93000 and 110000 do not. For the two tables 0 means
  // present. Passing the test only prints the message; the upgrade steps below still run.
  if (rel >= 93001 && rel <= 109999 && DB_instance_layers_table_exists(r.inst) == 0 &&
      DB_instance_lineages_table_exists(r.inst) == 0) {
    r.progress("vyr is already at an acceptable release:\n\t%d.%d.%d %U\n", r.release.major,
               r.release.minor, r.release.bugfix, r.release.desc);
    // Cleared only when the stored release is at least this build's number; an older one in the
    // range leaves the setting as it was.
    if (rel >= VYR_RELEASE_NUMBER) r.force_release_update = false;
  }
  if (r.facts().setup_st_geometry) {
    // A failure here returns before db_setup_upgrade, so the schema upgrade does not start without
    // its geometry type.
    if (int rc = st_geometry(r, VYR_SETUP_STGEOM_UPGRADE)) return rc;
  }
  if (int rc = db_setup_upgrade(r)) {
    r.error("VYR release upgrade not completed(%d).\n", rc);
    return rc;
  }
  return 0;
}

int install(Run& r) {
  if (r.facts().setup_checks_user_schema) {
    int rc = DB_check_user_schema(r.inst);
    if (rc == QO_SCHEMA_EXISTS) {
      if (r.schema.empty())
        r.error("Schema already Exists \n");
      else
        r.error("Schema %U already Exists \n", r.schema.c_str());
      return rc;
    }
    // A missing table does not stop an install. Other failures are returned without a message.
    if (rc != 0 && rc != QO_TABLE_NOEXIST) return rc;
  }
  if (int rc = privilege_refusal(r, true)) return rc;
  r.read_storage();
  if (r.facts().setup_st_geometry) {
    if (int rc = st_geometry(r, VYR_SETUP_STGEOM_INSTALL)) return rc;
  }
  if (int rc = db_setup_install(r)) {
    r.error("VYR schema object install not completed.\n");
    return rc;
  }
  // wendal_setup calls close again after the switch, so close has to accept being called twice.
  r.close();
  r.progress("\nSuccessfully installed vyr.\n\n");
  return 0;
}

// Argument checks come before the connection, connection checks before the release is read, and
// the release before an operation is chosen. A step that fails returns its code at once, and the
// later steps do not run.
int wendal_setup(const VYRWCHAR* service, const VYRWCHAR* hooks_text, const char* dbms_client,
                 const VYRWCHAR* database, const VYRWCHAR* schema, const VYRWCHAR* user,
                 const VYRWCHAR* password, const VYRWCHAR* home, int32_t operation, int32_t flags,
                 VYR_ERRLOG* log, VYRWCHAR** message_out) {
  // The back-end linked here decides what applies; the caller's client name does not.
  (void)dbms_client;
  // Returns before Run exists, so no connection is opened and message_out is not used.
  if ((operation == VYR_SETUP_STGEOM_INSTALL || operation == VYR_SETUP_STGEOM_UPGRADE) &&
      !vyr::common::backend_facts().setup_st_geometry)
    return 0;

  ProcessStateGuard guard;
  Run r(log, message_out);
  r.schema = wstr(schema);
  r.database = wstr(database);
  r.user = wstr(user);
  r.password = wstr(password);
  r.hooks_text = wstr(hooks_text);

  // The schema names objects in SQL text: refuse anything but a plain name.
  if (!r.schema.empty() && !valid_identifier(r.schema)) {
    r.report_code(QO_INVALID_PARAM_VALUE, "The schema name must be a plain identifier.");
    return QO_INVALID_PARAM_VALUE;
  }
  // The operations call read_storage later, so the record has to exist by then.
  if (int rc = r.alloc_storage()) return rc;

  if (int rc = db_setup_environment(home, service, &r.home, &r.service)) {
    r.report_code(rc, "Unable to set up for DBMS connection.");
    return rc;
  }
  // Where the DBMS-side code fixes the admin schema, no other name is accepted.
  if (const char16_t* fixed = r.facts().fixed_admin_schema;
      fixed && !r.schema.empty() && !equals_nocase(r.schema, fixed)) {
    // report_code takes a narrow string, so the fixed name is converted to UTF-8.
    std::string m = std::string("The admin schema on ") + r.facts().dbms_name + " is \"" +
                    vyr::core::utf16_to_utf8(fixed) + "\".";
    r.report_code(QO_INVALID_PARAM_VALUE, m.c_str());
    return QO_INVALID_PARAM_VALUE;
  }
  if (int rc = r.connect(OpenRule::kDriver)) {
    r.report_code(rc, "DB_wendal_setup: Unable to connect");
    r.close();
    return rc;
  }
  if (r.facts().setup_sets_postgis_property) {
    // The result is ignored, so a back-end that cannot store the property does not stop the
    // set-up. This is the one place where flags is read.
    DB_instance_set_property(r.inst, u"QO_INSTALL_POSTGIS_KWX",
                             (flags & VYR_SETUP_FLAG_POSTGIS) ? u"TRUE" : u"FALSE");
  }
  if (r.facts().refuses_case_sensitive_database && DB_dbms_is_case_sensitive(r.inst)) {
    r.error("Case sensitive database is not supported");
    return QO_CASE_SENSITIVE_DATABASE;
  }
  db_setup_server_config_read(r, true);
  if (int rc = DB_instance_init(r.inst, &r.cfg)) {
    r.report_code(rc, "Unable to initialize connection");
    return rc;
  }
  // User checks come first, so a wrong login is refused before check_clients purges process
  // entries.
  if (int rc = user_checks(r, operation)) return rc;
  if (int rc = check_clients(r)) return rc;

  int32_t op = operation;
  if (int rc = effective_operation(r, operation, &op)) return rc;

  int rc = 0;
  switch (op) {
    case VYR_SETUP_UPGRADE:
      rc = upgrade(r);
      break;
    case VYR_SETUP_INSTALL:
      rc = install(r);
      break;
    case VYR_SETUP_STGEOM_INSTALL:
      // upgrade and install read the storage settings themselves. This case calls st_geometry
      // directly, so it reads them first.
      r.read_storage();
      rc = st_geometry(r, op);
      break;
    case VYR_SETUP_STGEOM_UPGRADE:
      rc = st_geometry(r, op);
      break;
    case VYR_SETUP_STRASTER_INSTALL:
    case VYR_SETUP_STRASTER_UPGRADE:
      rc = st_raster(r, op);
      break;
    // An operation without a case here has passed the checks above and ends with 0.
    default:
      break;
  }
  r.close();
  // Progress text may still be buffered when control goes back to the caller, so it is pushed out
  // here.
  std::fflush(console_out());
  return rc;
}

}  // namespace
}  // namespace vyr::setup

// String building and make_unique in the set-up can throw, and an exception must not cross the C
// boundary. The handler for std::bad_alloc stands first because a catch-all has to be the last
// one.
extern "C" VYR_EXPORT int DB_wendal_setup(const VYRWCHAR* service, const VYRWCHAR* hooks_text,
                                          const char* dbms_client, const VYRWCHAR* database,
                                          const VYRWCHAR* schema, const VYRWCHAR* user,
                                          const VYRWCHAR* password, const VYRWCHAR* home,
                                          int32_t operation, int32_t flags,
                                          VYR_ERRLOG* error_target, VYRWCHAR** message_out) {
  try {
    return vyr::setup::wendal_setup(service, hooks_text, dbms_client, database, schema, user,
                                    password, home, operation, flags, error_target, message_out);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  } catch (...) {
    return QO_FAILURE;
  }
}
