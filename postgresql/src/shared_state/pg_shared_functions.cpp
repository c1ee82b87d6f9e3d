/*
 * Installs the server-side functions for the shared tables by pairing small arrays of signatures
 * with SQL bodies held as resources. A generator passes its array to install_group, which sends
 * the entries one after another to install_fn; that loads the body, fills in its placeholders,
 * expands the parameter list and creates the function. Many parameter types are taken from columns
 * of the group's system table, so such a table has to exist before its generator runs. The first
 * error ends a group, and nothing here removes the functions created before it.
 */
#include "shared_state/pg_shared_functions.h"

#include <initializer_list>
#include <string>
#include <utility>

#include "catalog/pg_function_install.h"
#include "catalog/pg_systab_util.h"
#include "connection/pg_text.h"
#include "vyr/errors.h"

namespace vyr::pg {
namespace {

// One installed function: its name, parameters ("name column" pairs typed by a column
// of the group's table), result, body resource and the placeholders of that body.
struct Fn {
  const char* name;
  const char* params;  // "i_vyr_id vyr_id, i_layer_id layer_id" or a literal list after '='
  // Handed on as SQL text, so "SETOF BIGINT" works as well as "INTEGER"; unlike a parameter type
  // it is not looked up as a column.
  const char* returns;
  // Key for db_sql_resource. Entries may share a body: the four lock_def_delete_user functions do,
  // and their bodies differ only through table_value.
  const char* resource;
  const char* table_value;  // fills {{TABLE}}; null when the body has none
};

// Every placeholder in a body replaced by its value.
std::string fill_in(std::string s, const std::string& from, const std::string& to) {
  // The search resumes behind the inserted text, so a value that contains its own placeholder is
  // not expanded again. Replacing "a" by "aa" in "a" gives "aa" and stops, where a search from the
  // start would never end.
  for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size())) s.replace(p, from.size(), to);
  return s;
}

// "i_a a, i_b :integer" -> "i_a vyr.<table>.a%TYPE, i_b integer"; a list starting
// with '=' is taken as written.
std::string param_list(DB_INSTANCE* inst, const char* table, const char* spec) {
  // Only the '=' is dropped, so "=" alone gives an empty parameter list, as for
  // VYR_purge_processes. The table name is not resolved in this case, and commas or brackets
  // inside the types do no harm because nothing is parsed.
  if (spec[0] == '=') return spec + 1;
  std::string out, s = spec, qualified = db_systab_name(inst, table);
  size_t pos = 0;
  while (pos < s.size()) {
    // Items are split at every comma, so a type that has a comma of its own can be given only in a
    // literal '=' list.
    size_t end = s.find(',', pos);
    if (end == std::string::npos) end = s.size();
    std::string item = s.substr(pos, end - pos);
    while (!item.empty() && item.front() == ' ') item.erase(0, 1);
    // The first space parts name from type, so exactly one space belongs between them. "i_marked
    // :integer" becomes "i_marked integer", while "i_state_id state_id" becomes "i_state_id
    // <table>.state_id%TYPE". PostgreSQL resolves %TYPE when the function is created, so a later
    // change of the column's type does not reach the function until it is installed again.
    size_t sp = item.find(' ');
    if (!out.empty()) out += ", ";
    std::string type = item.substr(sp + 1);
    // ":type" is a plain type, not a column of the table.
    out += item.substr(0, sp) + " " + (type[0] == ':' ? type.substr(1) : qualified + "." + type + "%TYPE");
    // For the last item end equals the size, so pos passes it and the loop ends.
    pos = end + 1;
  }
  return out;
}

// Installs one function, its body's placeholders filled in with the admin's name and
// the given values.
int install_fn(DB_INSTANCE* inst, const char* table, const Fn& fn,
               std::initializer_list<std::pair<const char*, std::string>> values = {}) {
  const char* body = db_sql_resource(fn.resource);
  if (!body) return QO_OPERATION_NOT_AVAILABLE;
  // The admin's name goes in as a quoted SQL literal, so a body writes {{ADMIN}} without quotes of
  // its own.
  std::string text = fill_in(body, "{{ADMIN}}", db_sql_literal(db_admin_schema(inst)));
  // The pairs are applied in the order given, over the text the previous one left. A value that
  // contains the key of a later pair would therefore be expanded too.
  for (const auto& [key, value] : values) text = fill_in(text, key, value);
  // The same expanded list creates the function and names it in the privilege call, because
  // PostgreSQL tells functions apart by name and argument types.
  std::string params = param_list(inst, table, fn.params);
  int rc = db_install_function(inst, fn.name, params.c_str(), fn.returns, text);
  // Helpers named in lower case serve the functions above them only (which run with
  // the admin's rights); nobody else may call them.
  if (rc == 0 && std::string(fn.name).rfind("vyr_", 0) == 0)
    rc = db_grant_function_privileges(inst, "EXECUTE", db_systab_name(inst, fn.name), params.c_str(), "PUBLIC", 0);
  // A failed privilege change also ends here, so the message can appear for a function that was
  // itself created.
  if (rc != 0) log_print(inst, 0, "Error creating function %s.\n", fn.name);
  return rc;
}

// Array order is installation order, and entries behind a failing one are not tried. The table for
// {{TABLE}} is qualified here because its full name depends on the instance, which the static
// arrays cannot know.
int install_group(DB_INSTANCE* inst, const char* table, const Fn* fns, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    int rc = fns[i].table_value
                 ? install_fn(inst, table, fns[i], {{"{{TABLE}}", db_systab_name(inst, fns[i].table_value)}})
                 : install_fn(inst, table, fns[i]);
    if (rc != 0) return rc;
  }
  return 0;
}

// Takes the length from the array type, so adding an entry to a group needs no count kept in step.
template <size_t N>
int install_group(DB_INSTANCE* inst, const char* table, const Fn (&fns)[N]) {
  return install_group(inst, table, fns, N);
}

// Shared by the check, insert and update functions for layer locks. The right-hand words must be
// columns of vyr_layer_locks, so renaming a column there means changing it here.
constexpr const char* kLayerRequest =
    "i_vyr_id vyr_id, i_layer_id layer_id, i_autolock autolock, i_lock_type lock_type, i_minx minx, i_miny miny, "
    "i_maxx maxx, i_maxy maxy";
// Names an object lock without its type, which the delete function does not ask for.
// kObjectRequest repeats these five parameters and adds i_lock_type, so a change to the key
// belongs in both lists.
constexpr const char* kObjectKey =
    "i_vyr_id vyr_id, i_object_id object_id, i_object_type object_type, i_application_id application_id, "
    "i_autolock autolock";
constexpr const char* kObjectRequest =
    "i_vyr_id vyr_id, i_object_id object_id, i_object_type object_type, i_application_id application_id, "
    "i_autolock autolock, i_lock_type lock_type";

}  // namespace

// vyr_lock_holders_conflict has a literal list because its integer array matches no column of
// vyr_process_information. It and vyr_connection_id_held begin in lower case, so install_fn
// withdraws PUBLIC's right to call them; the other functions of the group keep theirs.
int db_create_pinfo_functions(DB_INSTANCE* inst) {
  static const Fn fns[] = {
      {"VYR_pinfo_is_alive", "i_vyr_id vyr_id", "BOOLEAN", "pinfo_is_alive", nullptr},
      {"VYR_pinfo_user_can_modify", "i_vyr_id vyr_id", "BOOLEAN", "pinfo_user_can_modify", nullptr},
      {"VYR_pinfo_def_delete", "i_vyr_id vyr_id", "INTEGER", "pinfo_def_delete", nullptr},
      {"vyr_lock_holders_conflict", "=i_holders integer[]", "INTEGER", "lock_holders_conflict", nullptr},
      {"VYR_pinfo_def_insert",
       "i_vyr_id vyr_id, i_server_id server_id, i_direct_connect direct_connect, i_sysname sysname, "
       "i_nodename nodename, i_xdr_needed xdr_needed",
       "INTEGER", "pinfo_def_insert", nullptr},
      {"VYR_pinfo_def_update",
       "i_vyr_id vyr_id, i_rcount rcount, i_wcount wcount, i_opcount opcount, i_numlocks numlocks, "
       "i_fb_partial fb_partial, i_fb_count fb_count, i_fb_fcount fb_fcount, i_fb_kbytes fb_kbytes",
       "INTEGER", "pinfo_def_update", nullptr},
      {"vyr_connection_id_held", "i_vyr_id vyr_id", "BOOLEAN", "connection_id_held", nullptr},
      {"VYR_purge_processes", "=", "INTEGER", "purge_processes", nullptr},
  };
  return install_group(inst, "vyr_process_information", fns);
}

// The scan helper also takes i_skip_own, which is not a column, and so spells out its types. These
// do not follow the table by themselves: integer for the ids and bigint for the envelope must be
// kept equal to the columns of vyr_layer_locks by hand.
int db_create_layer_lock_functions(DB_INSTANCE* inst) {
  static const Fn fns[] = {
      {"vyr_layer_lock_scan",
       "=i_vyr_id integer, i_layer_id integer, i_autolock character, i_lock_type character, i_minx bigint, "
       "i_miny bigint, i_maxx bigint, i_maxy bigint, i_skip_own boolean",
       "INTEGER", "layer_lock_scan", nullptr},
      {"VYR_layer_check_lock_conflicts", kLayerRequest, "INTEGER", "layer_check_lock_conflicts", nullptr},
      {"VYR_layer_lock_def_insert", kLayerRequest, "INTEGER", "layer_lock_def_insert", nullptr},
      {"VYR_layer_lock_def_delete", "i_vyr_id vyr_id, i_layer_id layer_id, i_autolock autolock", "INTEGER",
       "layer_lock_def_delete", nullptr},
      {"VYR_layer_lock_def_delete_user", "i_vyr_id vyr_id", "INTEGER", "lock_def_delete_user", "vyr_layer_locks"},
      {"VYR_layer_lock_def_update", kLayerRequest, "INTEGER", "layer_lock_def_update", nullptr},
  };
  return install_group(inst, "vyr_layer_locks", fns);
}

// Table locks have no autolock column, so no parameter list here carries one, unlike those of the
// layer, object and state locks.
int db_create_table_lock_functions(DB_INSTANCE* inst) {
  static const Fn fns[] = {
      {"vyr_table_lock_scan", "=i_vyr_id integer, i_registration_id integer, i_lock_type character, i_skip_own boolean",
       "INTEGER", "table_lock_scan", nullptr},
      {"VYR_table_check_lock_conflicts", "i_vyr_id vyr_id, i_registration_id registration_id, i_lock_type lock_type",
       "INTEGER", "table_check_lock_conflicts", nullptr},
      {"VYR_table_lock_def_insert", "i_vyr_id vyr_id, i_registration_id registration_id, i_lock_type lock_type",
       "INTEGER", "table_lock_def_insert", nullptr},
      {"VYR_table_lock_def_delete", "i_vyr_id vyr_id, i_registration_id registration_id", "INTEGER",
       "table_lock_def_delete", nullptr},
      {"VYR_table_lock_def_delete_user", "i_vyr_id vyr_id", "INTEGER", "lock_def_delete_user", "vyr_table_locks"},
  };
  return install_group(inst, "vyr_table_locks", fns);
}

// An object is named by id, type and application together, so the three travel side by side
// through the lists. The literal list of the scan helper has to be kept in step with
// kObjectRequest by hand.
int db_create_object_lock_functions(DB_INSTANCE* inst) {
  static const Fn fns[] = {
      {"vyr_object_lock_scan",
       "=i_vyr_id integer, i_object_id integer, i_object_type integer, i_application_id integer, i_autolock character, "
       "i_lock_type character, i_skip_own boolean",
       "INTEGER", "object_lock_scan", nullptr},
      {"VYR_object_check_lock_conflicts", kObjectRequest, "INTEGER", "object_check_lock_conflicts", nullptr},
      {"VYR_object_lock_def_insert", kObjectRequest, "INTEGER", "object_lock_def_insert", nullptr},
      {"VYR_object_lock_def_delete", kObjectKey, "INTEGER", "object_lock_def_delete", nullptr},
      {"VYR_object_lock_def_delete_user", "i_vyr_id vyr_id", "INTEGER", "lock_def_delete_user", "vyr_object_locks"},
  };
  return install_group(inst, "vyr_object_locks", fns);
}

}  // namespace vyr::pg

namespace vyr::pg {

int db_create_last_modified_function(DB_INSTANCE* inst) {
  static const Fn fns[] = {{"VYR_last_modified_def_update",
                            "i_table_name table_name, i_time_last_modified time_last_modified", "TIMESTAMP",
                            "last_modified_def_update", nullptr}};
  return install_group(inst, "vyr_tables_modified", fns);
}

// The lineage_name column is a BIGINT, so i_lineage_name takes a number despite its name.
int db_create_lineage_mod_function(DB_INSTANCE* inst) {
  static const Fn fns[] = {{"VYR_last_lineage_mod_def_insert",
                            "i_lineage_name lineage_name, i_time_last_modified time_last_modified", "INTEGER",
                            "last_lineage_mod_def_insert", nullptr}};
  return install_group(inst, "vyr_lineages_modified", fns);
}

// The two switches i_checkOrphans and i_useTruncateVal borrow the type of the vyr_id column, since
// the column after the space supplies nothing but a type.
int db_create_logfile_pool_functions(DB_INSTANCE* inst) {
  static const Fn fns[] = {
      {"VYR_logfile_pool_get_id", "i_vyr_id vyr_id, i_checkOrphans vyr_id, i_useTruncateVal vyr_id", "INTEGER",
       "logfile_pool_get_id", nullptr},
      {"VYR_logfile_pool_release_id", "i_table_id table_id", "INTEGER", "logfile_pool_release_id", nullptr},
  };
  return install_group(inst, "vyr_logfile_pool", fns);
}

}  // namespace vyr::pg

namespace vyr::pg {

// i_marked has no column in vyr_state_locks, hence the ':' in front of its type; the rest of that
// list still follows the table.
int db_create_state_lock_functions(DB_INSTANCE* inst) {
  static const Fn fns[] = {
      {"vyr_state_lock_scan",
       "=i_vyr_id integer, i_state_id bigint, i_autolock character, i_lock_type character, i_skip_own boolean",
       "INTEGER", "state_lock_scan", nullptr},
      {"VYR_state_check_lock_conflicts", "i_vyr_id vyr_id, i_state_id state_id, i_autolock autolock, i_lock_type lock_type",
       "INTEGER", "state_check_lock_conflicts", nullptr},
      {"VYR_state_lock_def_insert", "i_vyr_id vyr_id, i_state_id state_id, i_autolock autolock, i_lock_type lock_type",
       "INTEGER", "state_lock_def_insert", nullptr},
      {"VYR_state_lock_def_delete", "i_vyr_id vyr_id, i_state_id state_id, i_autolock autolock, i_marked :integer",
       "INTEGER", "state_lock_def_delete", nullptr},
      {"VYR_state_lock_def_delete_user", "i_vyr_id vyr_id", "INTEGER", "lock_def_delete_user", "vyr_state_locks"},
  };
  return install_group(inst, "vyr_state_locks", fns);
}

}  // namespace vyr::pg

namespace vyr::pg {

// Just VYR_state_def_delete draws on the table: its eight ids take the type of
// vyr_state_locks.state_id. That lock table must therefore exist before the state functions can be
// installed. The other lists are literal and have to be changed by hand if state ids ever change
// type.
int db_create_state_functions(DB_INSTANCE* inst) {
  static const Fn fns[] = {
      {"vyr_state_readable", "=i_state_id bigint", "BOOLEAN", "state_readable", nullptr},
      {"VYR_states_user_cannot_read", "=", "SETOF BIGINT", "states_user_cannot_read", nullptr},
      {"vyr_state_add",
       "=i_owner varchar, i_parent bigint, i_parent_lineage bigint, i_creation timestamp, i_closing timestamp",
       "BIGINT", "state_add", nullptr},
      {"VYR_state_def_delete",
       "id1 state_id, id2 state_id, id3 state_id, id4 state_id, id5 state_id, id6 state_id, id7 state_id, "
       "id8 state_id",
       "INTEGER", "state_def_delete", nullptr},
      {"VYR_state_def_insert",
       "=stateIdVal BIGINT, schemaVal VARCHAR(32), pStateIdVal BIGINT, pLineageNameVal BIGINT, vyrIdVal INTEGER, "
       "OpenOrCloseVal INTEGER",
       "BIGINT", "state_def_insert", nullptr},
      {"VYR_state_def_update", "=stateIdVal BIGINT, OpenOrCloseVal INTEGER", "TIMESTAMP", "state_def_update", nullptr},
      {"VYR_state_def_trim_states", "=highStateIdVal BIGINT, lowStateIdVal BIGINT", "INTEGER", "state_def_trim_states",
       nullptr},
      {"VYR_state_trim_pre_delete", "=highStateIdVal BIGINT, lowStateIdVal BIGINT", "INTEGER", "state_trim_pre_delete",
       nullptr},
      {"VYR_state_new_edit",
       "=stateIdVal BIGINT, schemaVal VARCHAR(32), pStateIdVal BIGINT, pLineageNameVal BIGINT, vyrIdVal INTEGER",
       "BIGINT", "state_new_edit", nullptr},
  };
  return install_group(inst, "vyr_state_locks", fns);
}

// Both lists are literal, so param_list never looks at the table named here.
int db_create_mvmodified_functions(DB_INSTANCE* inst) {
  static const Fn fns[] = {
      {"VYR_mvmodified_table_insert", "=registration_idVal INTEGER, state_idVal BIGINT", "INTEGER",
       "mvmodified_table_insert", nullptr},
      {"VYR_mvmodified_table_del_base_save",
       "=high_state_idVal BIGINT, lineage_nameVal BIGINT, id1 INTEGER, id2 INTEGER, id3 INTEGER, id4 INTEGER, "
       "id5 INTEGER, id6 INTEGER, id7 INTEGER, id8 INTEGER",
       "INTEGER", "mvmodified_table_del_base_save", nullptr},
  };
  return install_group(inst, "vyr_mvtables_modified", fns);
}

}  // namespace vyr::pg

namespace vyr::pg {
namespace {

// Serves both insert and update. The i_ prefix keeps parameters apart from the columns in the
// statements built below, as in "minx = i_minx".
constexpr const char* kStatsParams =
    "i_layer_id layer_id, i_version_id version_id, i_minx minx, i_miny miny, i_maxx maxx, i_maxy maxy, i_minz minz, "
    "i_minm minm, i_maxz maxz, i_maxm maxm, i_total_features total_features, i_total_points total_points";
// version_id may be null, and "version_id = NULL" is never true in SQL. IS NOT DISTINCT FROM
// treats two nulls as equal, so statistics stored without a version can still be updated and
// deleted.
constexpr const char* kStatsRow = "layer_id = i_layer_id AND version_id IS NOT DISTINCT FROM i_version_id";

}  // namespace

// Insert and update are made from one body, server_config_write, and differ only in
// {{ADD_MISSING}}. They go through install_fn directly because a Fn entry can carry a value for
// {{TABLE}} alone.
int db_create_server_config_functions(DB_INSTANCE* inst) {
  const char* t = "vyr_server_config";
  static const Fn fns[] = {
      {"VYR_server_config_truncate", "=", "INTEGER", "server_config_truncate", nullptr},
      {"VYR_server_config_delete", "i_prop_name prop_name", "INTEGER", "server_config_delete", nullptr},
  };
  const char* params = "i_prop_name prop_name, i_char_prop_value char_prop_value, i_num_prop_value num_prop_value";
  int rc = install_group(inst, t, fns);
  if (rc == 0)
    rc = install_fn(inst, t, {"VYR_server_config_insert", params, "INTEGER", "server_config_write", nullptr},
                         {{"{{ADD_MISSING}}", "true"}});
  if (rc == 0)
    rc = install_fn(inst, t, {"VYR_server_config_update", params, "INTEGER", "server_config_write", nullptr},
                         {{"{{ADD_MISSING}}", "false"}});
  return rc;
}

// The lists are literal, so vyr_process_information merely fills the argument and lends no types.
int db_create_keyset_functions(DB_INSTANCE* inst) {
  static const Fn fns[] = {
      {"vyr_keyset_access", "=tableNameVal VARCHAR", "BOOLEAN", "keyset_access", nullptr},
      {"VYR_keyset_create", "=tableNameVal VARCHAR, currentUserVal VARCHAR(32)", "INTEGER", "keyset_create", nullptr},
      {"VYR_keyset_delete", "=tableNameVal VARCHAR, keysetIdVal INTEGER", "INTEGER", "keyset_delete", nullptr},
      {"VYR_keyset_remove", "=tableNameVal VARCHAR", "INTEGER", "keyset_remove", nullptr},
  };
  return install_group(inst, "vyr_process_information", fns);
}

int db_create_archives_functions(DB_INSTANCE* inst) {
  static const Fn fns[] = {
      {"VYR_archives_def_delete", "archivingRegIdVal archiving_regid", "INTEGER", "archives_def_delete", nullptr},
      {"VYR_archives_def_insert",
       "archivingRegIdVal archiving_regid, historyRegIdVal history_regid, fromDateVal from_date, toDateVal to_date, "
       "archiveDateVal archive_date, archiveFlagsVal archive_flags",
       "INTEGER", "archives_def_insert", nullptr},
  };
  return install_group(inst, "vyr_archives", fns);
}

// The three writers share the body layer_stats_def_write; {{ACTION}} and {{STATEMENT}} make them
// insert, update or delete. The statements are finished here, with the qualified table name
// already in them, so a new statistics column has to be added to kStatsParams, the INSERT and the
// UPDATE together.
int db_create_layer_stats_functions(DB_INSTANCE* inst) {
  const char* t = "vyr_layer_stats";
  static const Fn check[] = {{"VYR_layer_stats_user_can_modify", "i_layer_id layer_id, i_version_id version_id",
                              "BOOLEAN", "layer_stats_user_can_modify", nullptr}};
  const std::string stats = db_systab_name(inst, t);
  int rc = install_group(inst, t, check);
  if (rc == 0)
    rc = install_fn(inst, t, {"VYR_layer_stats_def_insert", kStatsParams, "INTEGER", "layer_stats_def_write", nullptr},
                         {{"{{ACTION}}", "insert"},
                          {"{{STATEMENT}}",
                           "INSERT INTO " + stats +
                               " (layer_id, version_id, minx, miny, maxx, maxy, minz, minm, maxz, maxm, total_features, "
                               "total_points, last_analyzed) VALUES (i_layer_id, i_version_id, i_minx, i_miny, i_maxx, "
                               "i_maxy, i_minz, i_minm, i_maxz, i_maxm, i_total_features, i_total_points, "
                               "LOCALTIMESTAMP);"}});
  if (rc == 0)
    rc = install_fn(inst, t, {"VYR_layer_stats_def_update", kStatsParams, "INTEGER", "layer_stats_def_write", nullptr},
                         {{"{{ACTION}}", "update"},
                          {"{{STATEMENT}}",
                           "UPDATE " + stats +
                               " SET minx = i_minx, miny = i_miny, maxx = i_maxx, maxy = i_maxy, minz = i_minz, minm = "
                               "i_minm, maxz = i_maxz, maxm = i_maxm, total_features = i_total_features, total_points = "
                               "i_total_points, last_analyzed = LOCALTIMESTAMP WHERE " + std::string(kStatsRow) + ";"}});
  if (rc == 0)
    rc = install_fn(inst, t,
                         {"VYR_layer_stats_def_delete", "i_layer_id layer_id, i_version_id version_id", "INTEGER",
                          "layer_stats_def_write", nullptr},
                         {{"{{ACTION}}", "delete"},
                          {"{{STATEMENT}}", "DELETE FROM " + stats + " WHERE " + std::string(kStatsRow) + ";"}});
  return rc;
}

// Takes no parameters, so vyr_layers is not consulted. The name lacks the vyr_ prefix, so
// install_fn leaves PUBLIC's right to execute it alone.
int db_create_retrieve_guid_function(DB_INSTANCE* inst) {
  static const Fn fns[] = {{"RETRIEVE_GUID", "=", "TEXT", "retrieve_guid", nullptr}};
  return install_group(inst, "vyr_layers", fns);
}

}  // namespace vyr::pg
