/*
 * Turns the embedded SQL texts into objects in the database and grants rights on them. A creator
 * drops its own family first, then passes each name to db_create_listed_object, which fills in the
 * text, runs the CREATE, grants the privilege and lists the name. The list is handed from creator
 * to creator, so one failed CREATE also drops what earlier creators put on it. Failures travel as
 * return codes with the native code in inst->common.xerr, which has to be read or copied before
 * another statement runs on the instance.
 */
#include "catalog/mss_procedures.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "catalog/mss_dbms.h"
#include "catalog/mss_name_parse.h"
#include "catalog/mss_names.h"
#include "connection/mss_connect.h"
#include "connection/mss_exec.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/common/sql_resources.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

const vyr::common::SqlResource kSqlResources[] = {
#include "mss_sql_resources.inc"
};

// Native errors of a CREATE whose object exists already.
constexpr int32_t kObjectExistsNative = 2729;
constexpr int32_t kObjectExistsOtherNative = 3012;

// The functions and the view of the installed set: each kind has its own DROP.
const char16_t* const kInstalledFunctions[] = {
    u"VYR_get_view_state", u"VYR_get_version_access", u"VYR_is_user_vyr_dba", u"check_mv_release",
    u"retrieve_guid",      u"VYR_get_permissions",    u"VYR_get_cad_table_name", u"is_simple",
    u"is_versioned",       u"rowid_name",             u"version_view_name",  u"is_replicated",
    u"globalid_name",      u"geometry_column_type",   u"is_archive_enabled", u"archive_view_name"};
constexpr const char16_t* kInstalledView = u"VYR_generate_guid";

// The resource lines are put together at the first call; the map is constant from then on.
const std::map<std::string, std::string>& resources() {
  static const std::map<std::string, std::string> all =
      vyr::common::sql_resource_lines(kSqlResources, std::size(kSqlResources));
  return all;
}

// A comma-separated list of SELECT, INSERT, UPDATE, DELETE and EXECUTE: the text goes
// into the statement as it stands.
bool privilege_list_is_valid(std::u16string_view list) {
  // "SELECT, update" gives the items "SELECT" and "update"; blanks are trimmed and case is
  // ignored, so both match and the list is valid. One unknown item refuses the whole list.
  size_t at = 0, names = 0;
  // The test is <= so that the place after a last comma is still looked at: in "SELECT," the
  // second round starts at 7, the length, finds an empty item and returns false. An empty list
  // fails in the same way.
  while (at <= list.size()) {
    size_t end = list.find(u',', at);
    if (end == std::u16string_view::npos) end = list.size();
    std::u16string_view item = list.substr(at, end - at);
    while (!item.empty() && item.front() == u' ') item.remove_prefix(1);
    while (!item.empty() && item.back() == u' ') item.remove_suffix(1);
    bool known = false;
    for (const char16_t* name : {u"SELECT", u"INSERT", u"UPDATE", u"DELETE", u"EXECUTE"})
      known = known || vyr::core::wequal_nocase(std::u16string(item), name);
    if (!known) return false;
    ++names;
    at = end + 1;
  }
  return names > 0;
}

}  // namespace

const std::string* db_sql_resource(const char* name) { return vyr::common::sql_resource_find(resources(), name); }

std::vector<std::string> db_sql_resource_names() { return vyr::common::sql_resource_names(resources()); }

// The caller's values go in before the owner and database, so an "owner" or "db" key in the map
// takes its placeholder first. An unknown name gives an empty text, which db_create_listed_object
// refuses.
std::u16string db_sql_object_text(const DB_INSTANCE* inst, const char* name,
                                  const std::map<std::string, std::u16string>& values) {
  const std::string* text = db_sql_resource(name);
  if (!text) return u"";
  std::u16string out = vyr::core::widen(*text);
  for (const auto& [key, value] : values) vyr::common::sql_resource_fill(&out, vyr::core::widen(key), value);
  vyr::common::sql_resource_fill(&out, u"owner", db_admin_owner(inst));
  vyr::common::sql_resource_fill(&out, u"db", vyr::core::wstr(inst->admin_database));
  return out;
}

// The short form for one privilege: it widens its texts and goes through the full overload,
// without the grant option.
int db_grant_revoke(DB_INSTANCE* inst, const char* privilege, std::u16string_view object, const char* grantee,
                    bool grant) {
  return db_grant_revoke(inst, vyr::core::widen(privilege), object, vyr::core::widen(grantee), grant, false);
}

namespace {

// The database part of database.owner.object (dots inside brackets or quotes belong to
// their part) and the rest as written; no database part for a shorter name.
void split_database_part(std::u16string_view object, std::u16string* database, std::u16string_view* rest) {
  // Collects the dots that stand outside brackets and quotes. In db.[a.b].t these are at 2 and 8,
  // so the database is db and the rest is [a.b].t. A doubled closing character inside a part is
  // stepped over as a pair and leaves the part open.
  std::vector<size_t> dots;
  char16_t close = 0;
  for (size_t i = 0; i < object.size(); ++i) {
    const char16_t c = object[i];
    if (close) {
      if (c == close && i + 1 < object.size() && object[i + 1] == close)
        ++i;
      else if (c == close)
        close = 0;
    } else if (c == u'[') {
      close = u']';
    } else if (c == u'"') {
      close = u'"';
    } else if (c == u'.') {
      dots.push_back(i);
    }
  }
  database->clear();
  *rest = object;
  // Exactly two dots mean three parts. A name with fewer or more dots is handed on whole, with an
  // empty database.
  if (dots.size() != 2) return;
  *database = db_bare_part(object.substr(0, dots[0]));
  *rest = object.substr(dots[0] + 1);
}

int grant_revoke_here(DB_INSTANCE* inst, std::u16string_view privileges, std::u16string_view object,
                      std::u16string_view grantee, bool grant, bool with_grant_option);

}  // namespace

// Checks the privileges before anything is sent, splits off the database part, changes database if
// that part names another one, runs the statement and changes back. With sales as the current
// database, sales.dbo.t runs as dbo.t without a change.
int db_grant_revoke(DB_INSTANCE* inst, std::u16string_view privileges, std::u16string_view object,
                    std::u16string_view grantee, bool grant, bool with_grant_option) {
  // GRANT and REVOKE take [owner.]object of the current database: a database part goes,
  // and the statement runs in that database when it is another.
  if (!privilege_list_is_valid(privileges)) return QO_INVALID_PARAM_VALUE;
  std::u16string database;
  std::u16string_view local;
  split_database_part(object, &database, &local);
  // Read before the change of database: it is both what the database part is compared with and the
  // name to go back to.
  VYRWCHAR now[MSS_NAME_LEN] = {};
  DB_database_get_current(inst, now);
  const bool other = !database.empty() && db_compare_names(inst, database.c_str(), now) != 0;
  if (other)
    if (int rc = DB_database_use(inst, database.c_str())) return rc;
  int rc = grant_revoke_here(inst, privileges, local, grantee, grant, with_grant_option);
  if (other) {
    // Back to the database the caller was in; the statement's own failure is the one kept.
    const DB_XERR kept = inst->common.xerr;
    // Changing back may write the same error record, so the record is copied beforehand and put
    // back when the statement had failed.
    const int back = DB_database_use(inst, now);
    if (rc != 0) inst->common.xerr = kept;
    // The grant worked but the session is not back in the caller's database, so the caller must
    // hear of it.
    if (rc == 0) rc = back;
  }
  return rc;
}

namespace {

// Builds and runs one statement, such as GRANT SELECT ON dbo.t TO [bob] WITH GRANT OPTION, then
// turns certain native errors into success or a code of the library. Other failures keep the code
// they came with. The privileges and the object go in as given; the grantee is bracketed here.
int grant_revoke_here(DB_INSTANCE* inst, std::u16string_view privileges, std::u16string_view object,
                      std::u16string_view grantee, bool grant, bool with_grant_option) {
  constexpr int32_t kNoSuchGrant = 3358;      // nothing to revoke: the wanted state holds
  constexpr int32_t kGrantorIsGrantee = 4604; // the admin owner granting to itself
  constexpr int32_t kNoGrantRight = 4613;
  constexpr int32_t kNeedsCascade = 4611;
  // Only PUBLIC in capitals is the role; a user named public goes in brackets.
  std::u16string who = grantee == u"PUBLIC" ? std::u16string(grantee) : db_bracket_identifier(grantee);
  std::u16string sql = (grant ? u"GRANT " : u"REVOKE ") + std::u16string(privileges) + u" ON " +
                       std::u16string(object) + (grant ? u" TO " : u" FROM ") + who;
  if (grant && with_grant_option) sql += u" WITH GRANT OPTION";
  int rc = db_execute_immediate(inst, sql, true, 1);
  if (rc != 0) {
    // Copied here because the CASCADE run below can replace the record.
    const int32_t native = inst->common.xerr.dbms_code;
    if (native == kNoSuchGrant) {
      rc = 0;
    } else if (native == kGrantorIsGrantee) {
      // The owner already holds the right on its own object, so granting to itself counts as done;
      // the name is compared without regard to case.
      rc = vyr::core::wequal_nocase(std::u16string(grantee), db_admin_owner(inst)) ? 0 : QO_INVALID_USER;
    } else if (native == kNoGrantRight) {
      rc = QO_NO_PERMISSIONS;
    } else if (native == kNeedsCascade && !grant) {
      // The second run's code is returned as it is and does not pass through the cases above.
      rc = db_execute_immediate(inst, sql + u" CASCADE", true, 1);
    }
    // A failure counted as success has still left its error in the record; without the clearing
    // the caller would get 0 beside an old error.
    if (rc == 0) vyr_xerr_clear(&inst->common.xerr);
  }
  return rc;
}

}  // namespace

// For a]b the result is [a]]b]: inside brackets the server reads ]] as one literal bracket, so the
// name cannot end early.
std::u16string db_bracket_identifier(std::u16string_view name) {
  std::u16string out = u"[";
  for (char16_t c : name) {
    out += c;
    if (c == u']') out += u']';
  }
  return out + u"]";
}

// Owner and name are joined as given, dbo and p to dbo.p, so a name that needs brackets must
// arrive with them.
int db_grant_execute_to_public(DB_INSTANCE* inst, std::u16string_view owner, std::u16string_view name) {
  std::u16string object = owner.empty() ? std::u16string(name) : std::u16string(owner) + u"." + std::u16string(name);
  return db_grant_revoke(inst, "EXECUTE", object, "PUBLIC", true);
}

// Tries the CREATE, and after an "exists already" error drops the object and tries once more. The
// native code counts only together with a failed return code, since the record may hold an older
// error.
int db_execute_create_w(DB_INSTANCE* inst, std::u16string_view text, std::u16string_view name) {
  int rc = db_execute_on(inst, inst->primary, text, false);
  const int32_t native = inst->common.xerr.dbms_code;
  if (rc != 0 && (native == kObjectExistsNative || native == kObjectExistsOtherNative)) {
    // The result of the drop is not looked at: if the object is still there, the second CREATE
    // fails and its code is returned.
    db_execute_on(inst, inst->primary, u"drop procedure " + std::u16string(name), false);
    rc = db_execute_on(inst, inst->primary, text, false);
  }
  // The text is a view that need not end in a zero, so a temporary string is made for the log
  // call.
  if (rc != 0) MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "SQL: %U\n", std::u16string(text).c_str());
  return rc;
}

void db_drop_installed_objects(DB_INSTANCE* inst, const MssObjectList& list) {
  for (const std::u16string& name : list.names) {
    // The list holds names without kinds, so the kind is found by comparison and procedure is the
    // default. A new function must also be added to kInstalledFunctions, or its clean-up would
    // send DROP PROCEDURE for it.
    const char16_t* kind = u"drop procedure ";
    for (const char16_t* f : kInstalledFunctions)
      if (db_compare_names(inst, name.c_str(), f) == 0) kind = u"drop function ";
    if (db_compare_names(inst, name.c_str(), kInstalledView) == 0) kind = u"drop view ";
    // db_execute_immediate prints a failure; the clean-up goes on.
    db_execute_immediate(inst, kind + db_make_vyr_object_name(inst, name), true, 1);
  }
}

// Codes are ignored because a first installation has nothing to drop; an object that survives is
// met again by the retry in db_execute_create_w.
void db_drop_procedures(DB_INSTANCE* inst, std::initializer_list<const char16_t*> names) {
  for (const char16_t* name : names)
    db_execute_on(inst, inst->primary, u"DROP PROCEDURE " + db_make_vyr_object_name(inst, name), false);
}

int db_create_listed_object(DB_INSTANCE* inst, MssObjectList* list, const char* name,
                            const std::map<std::string, std::u16string>& values, bool log_failed_text,
                            const char* privilege) {
  // Tested before anything is created: with 200 names listed, the next object is refused and the
  // server is left as it was.
  if (list->names.size() >= kObjectListSlots) return QO_OUT_OF_MEMORY;
  const std::u16string text = db_sql_object_text(inst, name, values);
  if (text.empty()) return QO_INVALID_PARAM_VALUE;
  const std::u16string wide_name = vyr::core::widen(name);
  int rc = db_execute_create_w(inst, text, db_make_vyr_object_name(inst, wide_name));
  if (rc != 0) {
    if (log_failed_text) MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Failed SQL:'%U'\n", text.c_str());
    // The list is emptied after the drops so that a later failure in the same run does not drop
    // these names again. The caller gets the code of the failed CREATE, not one from the clean-up.
    db_drop_installed_objects(inst, *list);
    list->names.clear();
    return rc;
  }
  rc = db_grant_revoke(inst, privilege, db_make_vyr_object_name(inst, wide_name), "PUBLIC", true);
  if (rc != 0) return rc;
  // A name is listed once both its CREATE and its grant have succeeded.
  list->names.push_back(wide_name);
  return 0;
}

int db_create_procedure_release(DB_INSTANCE* inst, MssObjectList* list) {
  db_drop_procedures(inst, {u"VYR_procedure_release"});
  int32_t level = 0;
  int rc = db_get_server_version_level(inst, &level);
  if (rc != 0) return rc;
  // One number carries both the server level and the release of the set: level 15 with release 103
  // gives 15000103. A change of either therefore changes the procedure's answer. The release must
  // stay below 1000000 to keep the two apart.
  const int32_t release = level * 1000000 + kProcedureSetRelease;
  return db_create_listed_object(inst, list, "VYR_procedure_release",
                                 {{"release", vyr::core::widen(std::to_string(release))}});
}

// Both names are dropped, while the insert is the one object created here.
int db_create_server_config_procedures(DB_INSTANCE* inst, MssObjectList* list) {
  db_drop_procedures(inst, {u"VYR_server_config_insert", u"VYR_server_config_truncate"});
  return db_create_listed_object(inst, list, "VYR_server_config_insert");
}

int db_create_dbtune_procedures(DB_INSTANCE* inst, MssObjectList* list) {
  // The same four names stand here and in the loop below, wide for the drop and narrow for the
  // resource lookup; a change to one list belongs in the other too.
  db_drop_procedures(inst, {u"VYR_dbtune_def_insert", u"VYR_dbtune_def_update", u"VYR_dbtune_def_delete",
                            u"VYR_dbtune_def_truncate"});
  for (const char* name : {"VYR_dbtune_def_insert", "VYR_dbtune_def_update", "VYR_dbtune_def_delete",
                           "VYR_dbtune_def_truncate"}) {
    // Stops at the first failure. If a CREATE failed, the listed objects are already dropped and
    // the list is empty, so nothing is undone here.
    int rc = db_create_listed_object(inst, list, name);
    if (rc != 0) return rc;
  }
  return 0;
}

}  // namespace vyr::sqlserver
