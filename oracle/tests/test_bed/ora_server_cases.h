// The suite's cases the scripted Oracle bed holds statements for, by "Suite.Case": each
// one's script, in the order its sessions send them.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "test_bed/ora_server_scripts.h"
#include "vyr/oci/scripted.h"

namespace vyr::ora::testing {

using CaseScript = std::function<void(vyr::oci::ScriptedOci&)>;

// The request sequence of the admin's connection: the instance's release asked by the
// client, the user transactions (no statement: OCI's own), every layer cached (the
// registrations the admin sees, then the layers), and the connection's end.
inline void script_thread_session(vyr::oci::ScriptedOci& s) {
  script_thread_start(s);
  script_release(s);
  script_global_privileges(s, true);
  script_registration_scan_all(s);
  script_cache_all_layers(s);
  script_connection_end(s, "1");
}

// editor1's session (id 1) and the admin's (id 2), each started in turn; editor1's
// lock, the admin's look at it, editor1's end.
inline void script_two_sessions(vyr::oci::ScriptedOci& s) {
  script_thread_start(s, "EDITOR1", "1");
  script_thread_start(s, "VYR", "2");
  script_release(s);
  auto locks = std::make_shared<ObjectLocks>();
  script_object_lock_add(s, locks, "1", "42", "E");
  script_log_by_name(s, "EDITOR1", "SELECTION");
  script_tables_modified(s);
  script_registration_by_name(s, "EDITOR1", "PARCELS", "7");
  script_log_create(s, "EDITOR1", "SELECTION", "1", "7");
  script_users_list(s, {{"1", "EDITOR1"}, {"2", "VYR"}});
  script_object_lock_add(s, locks, "2", "42", "S");
  script_logs_of_owner(s, "EDITOR1", "SELECTION", "1", "7");
  script_object_lock_delete(s, locks, "1", "42");
  script_connection_end(s, "1", "EDITOR1");
  script_object_lock_add(s, locks, "2", "42", "S");
  script_connection_end(s, "2");
}

// The server parameters the running case's script keeps, null when it keeps none.
inline std::shared_ptr<ServerConfigRows>& case_server_config() {
  static std::shared_ptr<ServerConfigRows> rows;
  return rows;
}

// The admin (id 1) and editor1 (id 2) read the parameters; editor1's load is refused
// before any statement; the admin's writes every row, MAXBLOBSIZE 1000 up, and editor1
// reads that back.
inline void script_server_parameters(vyr::oci::ScriptedOci& s) {
  auto cfg = std::make_shared<ServerConfigRows>();
  case_server_config() = cfg;
  script_thread_start(s, "VYR", "1", cfg.get());
  script_thread_start(s, "EDITOR1", "2", cfg.get());
  script_config_rows_read(s, *cfg);
  script_config_rows_read(s, *cfg);
  ServerConfigRows changed = *cfg;
  std::string* blob = changed.find("MAXBLOBSIZE");
  *blob = std::to_string(std::stoi(*blob) + 1000);
  script_config_write(s, cfg, changed.rows);
  script_config_rows_read(s, changed);
  script_connection_end(s, "2", "EDITOR1");
  script_connection_end(s, "1");
}

// The tree's change stamp the manager reads before it trusts its cached DEFAULT state:
// no row, so the tree never changed.
inline void script_tree_stamp_read(vyr::oci::ScriptedOci& s) {
  s.expect("SELECT lineage_name, time_last_modified FROM VYR.LINEAGES_MODIFIED WHERE lineage_name = :lineage_name OR "
           "lineage_name = -1");
  s.column("LINEAGE_NAME", SQLT_NUM, 22, 38, 0);
  s.column("TIME_LAST_MODIFIED", SQLT_DAT, 7);
  s.binds({":lineage_name 3/8=-1"});
}

// editor1's session with the plug-ins installed: a plug-in's rows and the user it asks
// its connection for take no statement.
inline void script_plugin_session(vyr::oci::ScriptedOci& s) {
  script_thread_start(s, "EDITOR1", "1");
  script_tree_stamp_read(s);
  script_connection_end(s, "1", "EDITOR1");
}

// The locators the running case's script keeps, null when it keeps none.
inline std::shared_ptr<LocatorRows>& case_locators() {
  static std::shared_ptr<LocatorRows> rows;
  return rows;
}

// editor1 (id 1) makes a locator with two properties, reads it by name and in a list;
// editor2 (id 2) lists none of his own and may neither change nor delete it; editor1
// changes, reads and deletes it.
inline void script_locators_of_two_users(vyr::oci::ScriptedOci& s) {
  auto locators = std::make_shared<LocatorRows>();
  locators->client = &s;
  case_locators() = locators;
  script_thread_start(s, "EDITOR1", "1");
  script_thread_start(s, "EDITOR2", "2");
  script_next_id(s, "LOCATOR_ID_GENERATOR", "1");
  script_next_id(s, "METADATA_ID_GENERATOR", "1");
  script_next_id(s, "METADATA_ID_GENERATOR", "2");
  script_locator_write(s, locators, "insert_locator",
                       {":locator_id 3/4=1", ":name 5/16=streets", ":owner 5/16=EDITOR1", ":category 5/16=Address",
                        ":type 3/4=0", ":description 5/2=<null>", ":num_properties 3/4=2", ":record_id_list 3/4=[1,2]",
                        ":property_list 5/64=[zone,side]", ":value_list 5/510=[A,left]"});
  const LocatorRows::Row first{"1", "streets", "EDITOR1", "Address", "0", "", {{"zone", "A"}, {"side", "left"}}};
  const LocatorRows::Row changed{"1", "streets", "EDITOR1", "Address", "0", "", {{"zone", "B"}, {"side", "right"}}};
  const std::string by_id = " AND l.locator_id = :locator_id ORDER BY m.record_id";
  script_locator_read(s, " AND l.name = :name AND l.owner = :owner ORDER BY m.record_id",
                      {":name 1/14=streets; :owner 1/14=EDITOR1"}, {first});
  script_locator_read(s, " AND (owner = 'EDITOR1' AND (category = 'Address')) ORDER BY l.locator_id, m.record_id", {},
                      {first});
  script_locator_read(s, " AND (owner = 'EDITOR2' AND (1 = 1)) ORDER BY l.locator_id, m.record_id", {}, {});
  // editor2's update and delete: the owner read first refuses both.
  script_locator_read(s, by_id, {":locator_id 3/4=1"}, {first});
  script_locator_read(s, by_id, {":locator_id 3/4=1"}, {first});
  // editor1's update: new ids for its properties.
  script_locator_read(s, by_id, {":locator_id 3/4=1"}, {first});
  script_next_id(s, "METADATA_ID_GENERATOR", "3");
  script_next_id(s, "METADATA_ID_GENERATOR", "4");
  script_locator_write(s, locators, "update_locator",
                       {":locator_id 3/4=1", ":name 5/16=streets", ":owner 5/16=EDITOR1", ":category 5/16=Address",
                        ":type 3/4=0", ":description 5/2=<null>", ":num_properties 3/4=2", ":record_id_list 3/4=[3,4]",
                        ":property_list 5/64=[zone,side]", ":value_list 5/510=[B,right]"});
  script_locator_read(s, by_id, {":locator_id 3/4=1"}, {changed});
  script_locator_read(s, by_id, {":locator_id 3/4=1"}, {changed});
  script_locator_delete(s, locators, "1");
  script_connection_end(s, "2", "EDITOR2");
  script_connection_end(s, "1", "EDITOR1");
}

// The plain SQL the running case's set-up sends through the bed, by user: the scripted
// instance holds what it makes, as the case's script answers it.
inline std::map<std::string, std::string>& case_setup_sql() {
  static std::map<std::string, std::string> texts;
  return texts;
}

// editor1's towns read through a query stream whose rows the plug-in doubles: the rows
// come with the execution (100 at a time), no fetch after.
inline void script_plugin_on_query(vyr::oci::ScriptedOci& s) {
  case_setup_sql()["editor1"] =
      "CREATE TABLE editor1.towns (id integer, name varchar(64));INSERT INTO editor1.towns VALUES (1, 'Avon'), (2, "
      "'Brill'), (3, NULL)";
  script_thread_start(s, "EDITOR1", "1");
  script_tree_stamp_read(s);
  s.expect("SELECT id, name FROM editor1.towns ORDER BY id");
  s.column("ID", SQLT_NUM, 22, 38, 0);
  s.column("NAME", SQLT_CHR, 64);
  s.defines({"1 3/4", "2 5/130"});
  s.iterations(100);
  s.row({"1", "Avon"});
  s.row({"2", "Brill"});
  s.row({"3", nullptr});
  script_connection_end(s, "1", "EDITOR1");
}

inline const std::map<std::string, CaseScript>& server_case_scripts() {
  static const std::map<std::string, CaseScript> table = {
      {"ServerOnOracle.ThreadServesTheSequenceAndEndsItsSession", script_thread_session},
      {"TwoSessionsOnOracle.ASecondSessionSeesTheFirstsProcessRowLockAndLogFile", script_two_sessions},
      {"CatalogOnOracle.LocatorsOfTwoUsers", script_locators_of_two_users},
      {"ConfigOnOracle.ServerParametersAreSetByTheAdministratorAndReadByAll", script_server_parameters},
      {"PluginOnOracle.AQueryPlugInMakesTheRowsAndAsksItsOwnConnection", script_plugin_session},
      {"PluginOnOracle.AQuerysRowsGoThroughThePlugInOnTheirWayToTheClient", script_plugin_on_query},
      {"PluginOnOracle.LibrariesOutsideTheInstallationOrIncompleteAreRefused", script_plugin_session},
      {"PluginOnOracle.AnInsertPlugInTakesEachRowAloneAndInBuffers", script_plugin_session},
  };
  return table;
}

}  // namespace vyr::ora::testing
