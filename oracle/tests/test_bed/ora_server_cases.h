// The suite's cases the scripted Oracle bed holds statements for, by "Suite.Case": each
// one's script, in the order its sessions send them.
#pragma once

#include <time.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "ora_autonomous_ddl.h"
#include "test_bed/ora_server_scripts.h"
#include "test_bed/ora_shared_rows_model.h"
#include "vyr/oci/scripted.h"
#include "vyr/testing/early_second.h"
#include "vyr/testing/sql_model.h"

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

// The admin's session, its client lost in the middle of a request inside a user
// transaction: the server ends it as a disconnect would.
inline void script_lost_client(vyr::oci::ScriptedOci& s) {
  script_thread_start(s);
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

// The admin's session (id 1) and editor1's (id 2): each reads its right to end others,
// editor1 is refused the admin's connection, and the admin ends editor1's.
inline void script_terminate_session(vyr::oci::ScriptedOci& s) {
  script_thread_start(s, "VYR", "1");
  script_thread_start(s, "EDITOR1", "2");
  // The roles that let a user end connections: the admin is a DBA, editor1 has none.
  const auto roles = [&s](const char* role) {
    s.expect("SELECT granted_role FROM user_role_privs WHERE granted_role IN ('DBA', 'SELECT_CATALOG_ROLE')");
    s.column("GRANTED_ROLE", SQLT_CHR, 128);
    if (role[0]) s.row({role});
  };
  roles("DBA");
  roles("");
  // Each end request empties the start-up pipe, reads the rights, then its target's row.
  const auto pipe = [&s] {
    s.expect("DECLARE    pipe_result  INTEGER;    start_token  VARCHAR2(64); BEGIN /* Wendal plsql */    pipe_result := "
             "DBMS_PIPE.RECEIVE_MESSAGE ('Wendal_StartUpPipe',0);    IF pipe_result = 0 THEN       "
             "DBMS_PIPE.UNPACK_MESSAGE (start_token);       VYR.pinfo_util.cleanup (start_token);    END IF;    "
             ":sql_code := VYR.vyr_util.QO_SUCCESS; EXCEPTION     WHEN OTHERS THEN        DBMS_PIPE.RESET_BUFFER;        "
             ":sql_code := SQLCODE;        :error_string := SQLERRM;  END; ");
    s.binds({":sql_code 3/4=0", ":error_string 5/1024="});
    s.output(":sql_code", "0");
  };
  pipe();
  roles("");
  script_pinfo_read(s, "1", "VYR", true);
  pipe();
  roles("DBA");
  script_pinfo_read(s, "2", "EDITOR1", true);
  // Editor1's sessions, found by its process row's audit id: killed first, only then its
  // locks and its process row deleted. Its server then ends as usual: the scripted
  // client keeps no killed session.
  s.expect("SELECT 1 FROM v$parameter WHERE name = 'cluster_database' AND value = 'TRUE'");
  s.column("1", SQLT_NUM, 22);
  s.expect("SELECT ses.sid, ses.serial#, pinfo.vyr_id FROM v$session ses,(SELECT audsid, vyr_id FROM "
           "VYR.process_information WHERE audsid != 0 AND (vyr_id = :vyr_id OR parent_vyr_id = :vyr_id)) pinfo WHERE "
           "ses.audsid = pinfo.audsid");
  s.binds({":vyr_id 3/4=2"});
  for (const char* c : {"SID", "SERIAL#", "VYR_ID"}) s.column(c, SQLT_NUM, 22);
  s.row({"141", "9", "2"});
  s.expect("ALTER SYSTEM KILL SESSION '141,9'");
  script_block(s, "VYR.lock_util.delete_all_locks_by_pid (:vyr_id);", {":vyr_id 3/4=2"});
  script_block(s, "VYR.pinfo_util.delete_pinfo_by_pid (:pid);", {":pid 3/4=2"});
  script_connection_end(s, "1");
  script_connection_end(s, "2", "EDITOR1");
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

// Further set-up texts of the running case, by user, each taken as made: a case that
// sends several to one user names them all here.
inline std::map<std::string, std::set<std::string>>& case_setup_texts() {
  static std::map<std::string, std::set<std::string>> texts;
  return texts;
}

// The layers the running case's script answers for, by "OWNER.TABLE": the bed's
// make_layer takes such a layer as made, under its id, and the script answers what the
// server reads of it.
inline std::map<std::string, int32_t>& case_layers() {
  static std::map<std::string, int32_t> layers;
  return layers;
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

// Tables of rows by name that know which tables a caller may have changed since it last
// asked: every access that can change a table marks it, and one that can change any
// (iterating the whole, an insert, an assignment) marks them all. A model's commit then
// compares only those, so a load committing row by row stays linear in its rows. Rows
// added through append() leave the rows before them known unchanged: a commit takes the
// new rows without comparing the old ones.
// Held privately: a caller never reaches a table through a plain map of them, which would
// change it unmarked.
template <typename Row>
class TrackedTables : private std::map<std::string, std::vector<Row>> {
  using Base = std::map<std::string, std::vector<Row>>;

 public:
  using typename Base::const_iterator;
  using typename Base::iterator;
  using typename Base::key_type;
  using typename Base::mapped_type;
  using typename Base::size_type;
  using typename Base::value_type;
  using Base::cbegin;
  using Base::cend;
  using Base::count;
  using Base::empty;
  using Base::end;
  using Base::size;
  // The tables as a plain map, to read or to copy.
  const Base& as_map() const { return *this; }
  TrackedTables() = default;
  // A copy is a table set of its own: its revisions are not the original's.
  TrackedTables(const TrackedTables& o)
      : Base(o), changed_(o.changed_), appended_(o.appended_), all_(o.all_) {}
  TrackedTables& operator=(const TrackedTables& o) {
    Base::operator=(o);
    touch_all();
    return *this;
  }
  TrackedTables& operator=(const Base& o) {
    Base::operator=(o);
    touch_all();
    return *this;
  }
  std::vector<Row>& operator[](const std::string& name) {
    mark(name);
    return Base::operator[](name);
  }
  std::vector<Row>& at(const std::string& name) {
    mark(name);
    return Base::at(name);
  }
  const std::vector<Row>& at(const std::string& name) const { return Base::at(name); }
  iterator find(const std::string& name) {
    mark(name);
    return Base::find(name);
  }
  const_iterator find(const std::string& name) const { return Base::find(name); }
  size_type erase(const std::string& name) {
    mark(name);
    return Base::erase(name);
  }
  iterator erase(const_iterator it) {
    mark(it->first);
    return Base::erase(it);
  }
  iterator erase(iterator it) {
    mark(it->first);
    return Base::erase(it);
  }
  iterator begin() {
    touch_all();
    return Base::begin();
  }
  const_iterator begin() const { return Base::begin(); }
  template <typename... A>
  auto emplace(A&&... a) {
    touch_all();
    return Base::emplace(std::forward<A>(a)...);
  }
  template <typename... A>
  auto insert(A&&... a) {
    touch_all();
    return Base::insert(std::forward<A>(a)...);
  }
  template <typename... A>
  auto try_emplace(A&&... a) {
    touch_all();
    return Base::try_emplace(std::forward<A>(a)...);
  }
  template <typename K>
  auto extract(K&& k) {
    touch_all();
    return Base::extract(std::forward<K>(k));
  }
  template <typename K>
  iterator lower_bound(const K& k) {
    touch_all();
    return Base::lower_bound(k);
  }
  template <typename K>
  iterator upper_bound(const K& k) {
    touch_all();
    return Base::upper_bound(k);
  }
  template <typename K>
  auto equal_range(const K& k) {
    touch_all();
    return Base::equal_range(k);
  }
  void clear() {
    touch_all();
    Base::clear();
  }
  void swap(TrackedTables& o) {
    Base::swap(o);
    touch_all();
    o.touch_all();
  }
  // Adds a row at the end of `name` (made if missing).
  void append(const std::string& name, Row row) {
    std::vector<Row>& rows = Base::operator[](name);
    if (!all_ && !changed_.count(name)) appended_.try_emplace(name, rows.size());  // the first size stays
    rows.push_back(std::move(row));
  }
  // Whether `name` may have changed since the last forget_changes(); every table when all
  // may have.
  bool may_have_changed(const std::string& name) const {
    return all_ || changed_.count(name) != 0 || appended_.count(name) != 0;
  }
  bool all_may_have_changed() const { return all_; }
  // The tables that may have changed, appended ones among them.
  std::set<std::string> changed() const {
    std::set<std::string> names = changed_;
    for (const auto& [name, kept] : appended_) names.insert(name);
    return names;
  }
  // Whether `name` changed since the last forget_changes() only by rows appended after
  // its first `*kept`, which are as they were then.
  bool only_appended(const std::string& name, size_t* kept) const {
    const auto found = appended_.find(name);
    if (all_ || found == appended_.end() || changed_.count(name)) return false;
    *kept = found->second;
    return true;
  }
  // A number that moves whenever `name` may have changed other than by append(), never
  // back and never to another table set's number: a caller that keeps something made of
  // a table's rows reads it again when the number moved, else takes only the rows
  // appended since.
  uint64_t revision(const std::string& name) const {
    const auto found = revisions_.find(name);
    return found == revisions_.end() ? all_revision_ : std::max(all_revision_, found->second);
  }
  void forget_changes() {
    all_ = false;
    changed_.clear();
    appended_.clear();
  }

 private:
  void mark(const std::string& name) {
    if (!all_) changed_.insert(name);
    // A model marks one table many times in a row: the last one's entry is at hand.
    if (last_marked_ == revisions_.end() || last_marked_->first != name)
      last_marked_ = revisions_.try_emplace(name).first;
    last_marked_->second = next_revision();
  }
  void touch_all() {
    all_ = true;
    all_revision_ = next_revision();
  }
  static uint64_t next_revision() {
    static std::atomic<uint64_t> last{0};
    return ++last;
  }
  std::set<std::string> changed_;
  std::map<std::string, size_t> appended_;  // table, its size at its first append
  bool all_ = true;
  uint64_t all_revision_ = next_revision();
  std::map<std::string, uint64_t> revisions_;  // of the tables marked
  typename std::map<std::string, uint64_t>::iterator last_marked_ = revisions_.end();
};

// The tables a case's script makes and the registrations it writes, by owner and name as
// Oracle stores them.
struct MadeTables {
  std::set<std::pair<std::string, std::string>> tables;
  std::vector<std::pair<std::string, std::string>> registrations;
  std::set<std::tuple<std::string, std::string, std::string>> grants;  // grantee, owner.table, privilege
  // The rows of the tables the case edits, by "OWNER.TABLE": value by upper-case column
  // ("<null>" for a NULL).
  using Row = std::map<std::string, std::string>;
  TrackedTables<Row> rows;

  // Whether a row meets "" or "column = 'text'", "column = number", "column IS NULL" or
  // "column IS NOT NULL" (a case's read back); *ok false for any other condition.
  static bool meets(const Row& row, const std::string& where, bool* ok) {
    if (where.empty()) return true;
    for (const char* test : {" IS NOT NULL", " IS NULL"}) {
      const std::string t = test;
      if (where.size() <= t.size() || where.compare(where.size() - t.size(), t.size(), t) != 0) continue;
      std::string column = where.substr(0, where.size() - t.size());
      std::transform(column.begin(), column.end(), column.begin(), ::toupper);
      const auto found = row.find(column);
      if (found == row.end()) return *ok = false;
      return (found->second == "<null>") == (t == " IS NULL");
    }
    // A numeric column against a number: "column >= 29.99" and the like.
    static const vyr::testing::TextPattern compared("(\\w+) (>=|<=|>|<) (-?[0-9]+(?:\\.[0-9]+)?)", vyr::testing::TextCase::kept);
    if (vyr::testing::TextMatch m; vyr::testing::text_match(where, m, compared)) {
      std::string column = m[1];
      std::transform(column.begin(), column.end(), column.begin(), ::toupper);
      const auto found = row.find(column);
      if (found == row.end()) return *ok = false;
      if (found->second == "<null>") return false;
      const double a = std::atof(found->second.c_str()), b = std::atof(m[3].str().c_str());
      const std::string op = m[2];
      return op == ">=" ? a >= b : op == "<=" ? a <= b : op == ">" ? a > b : a < b;
    }
    const size_t eq = where.find(" = ");
    if (eq == std::string::npos) return *ok = false;
    std::string column = where.substr(0, eq), value = where.substr(eq + 3);
    std::transform(column.begin(), column.end(), column.begin(), ::toupper);
    if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') value = value.substr(1, value.size() - 2);
    else if (value.empty() || value.find_first_not_of("0123456789-") != std::string::npos) return *ok = false;
    const auto found = row.find(column);
    return found != row.end() && found->second == value;
  }

  // Registrations meeting "column = 'value'" terms joined by AND (owner, table_name);
  // -1 for any other condition.
  int64_t count_registrations(const std::string& condition) const {
    std::vector<std::pair<std::string, std::string>> terms;
    for (size_t at = 0; at < condition.size();) {
      size_t end = condition.find(" AND ", at);
      if (end == std::string::npos) end = condition.size();
      const std::string term = condition.substr(at, end - at);
      const size_t eq = term.find(" = '");
      if (eq == std::string::npos || term.back() != '\'') return -1;
      terms.emplace_back(term.substr(0, eq), term.substr(eq + 4, term.size() - eq - 5));
      at = end == condition.size() ? end : end + 5;
    }
    int64_t n = 0;
    for (const auto& [owner, table] : registrations) {
      bool all = true;
      for (const auto& [column, value] : terms) {
        if (column != "owner" && column != "table_name") return -1;
        all = all && (column == "owner" ? owner : table) == value;
      }
      n += all;
    }
    return n;
  }
};

// The tables the running case's script makes, null when it makes none.
inline std::shared_ptr<MadeTables>& case_made_tables() {
  static std::shared_ptr<MadeTables> made;
  return made;
}

using vyr::testing::start_early_in_a_second;

// The DBMS's clock, read once a connection at 2026-12-30 08:00:00: the times the
// connection writes after it follow the machine's clock from the read on, and the
// script names them as of that second. So the statement expected last (one the case
// answers no other way) waits, once executed, for an early moment of a second, and the
// read and the writes after it fall within that second however slowly the case runs
// up to the read.
inline void script_clock_read_early_in_a_second(vyr::oci::ScriptedOci& s) {
  s.answer([](vyr::oci::ScriptedCall&) { start_early_in_a_second(); });
  s.expect("SELECT SYSDATE FROM DUAL ");
  s.row({"2026-12-30 08:00:00"});
}

// A package block with declarations of its own, its binds in order and :sql_code 0.
inline void script_declare_block(vyr::oci::ScriptedOci& s, const std::string& declarations, const std::string& body,
                                 std::vector<std::string> binds) {
  s.expect(("DECLARE " + declarations + "BEGIN /* Wendal plsql */ " + body + kBlockEnd).c_str());
  binds.push_back(":sql_code 3/4=0");
  binds.push_back(":error_string 5/1024=");
  s.binds(binds);
  s.output(":sql_code", "0");
}

// registry_util's insert of a plain registration of editor1's table, made at `date`
// (seconds of the DBMS's clock) with the DEFAULTS keyword.
inline void script_registration_insert(vyr::oci::ScriptedOci& s, const char* id, const std::string& table,
                                       const char* date) {
  script_declare_block(s, "registration  VYR.registry_util.registration_record_t; ",
                       "registration.registration_id := :registration_id; registration.table_name := :table_name; "
                       "registration.owner := :owner; registration.rowid_column := :rowid_column; "
                       "registration.description := :description; registration.object_flags := :object_flags; "
                       "registration.registration_date := :registration_date; registration.config_keyword := "
                       ":config_keyword; registration.minimum_id := :minimum_id; registration.imv_view_name := "
                       ":imv_view_name; VYR.registry_util.insert_registration (registration);",
                       {std::string(":registration_id 3/4=") + id, wide_bind(":table_name", table),
                        wide_bind(":owner", "EDITOR1"), ":rowid_column 5/2=<null>", ":description 5/2=<null>",
                        ":object_flags 3/4=0", std::string(":registration_date 68/8=") + date,
                        wide_bind(":config_keyword", "DEFAULTS"), ":minimum_id 68/8=<null>",
                        ":imv_view_name 5/2=<null>"});
}

// vyr_util's stamp of one of the admin schema's tables.
inline void script_table_stamp(vyr::oci::ScriptedOci& s, const std::string& table, const char* when) {
  s.expect("DECLARE tlm VYR.vyr_util.tlm_record_t;BEGIN /* Wendal plsql */ tlm.table_name := :table_name; "
           "tlm.time_last_modified := :time_last_modified; VYR.vyr_util.set_table_last_modified(tlm); :sql_code := "
           "VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;");
  s.binds({wide_bind(":table_name", table), std::string(":time_last_modified 12/7=") + when, ":sql_code 3/4=0",
           ":error_string 5/1024="});
  s.output(":sql_code", "0");
}

// The instance's stamp after a registration, through the owner's routine.
inline void script_instance_stamp(vyr::oci::ScriptedOci& s, const char* when) {
  s.expect(("BEGIN /* Wendal plsql */ VYR.set_instance_last_modified (:schema_name,:time_last_modified);" +
            std::string(kBlockEnd))
               .c_str());
  s.binds({wide_bind(":schema_name", "VYR"), std::string(":time_last_modified 12/7=") + when, ":sql_code 3/4=0",
           ":error_string 5/1024="});
  s.output(":sql_code", "0");
}

// A registration looked up by owner and table, with its row as the registry holds it.
inline void script_registration_by_name_row(vyr::oci::ScriptedOci& s, const std::string& owner,
                                            const std::string& table, const std::vector<const char*>& row) {
  s.expect("SELECT /* TULO PLK_6 */ registration_id,table_name,owner,rowid_column,description,object_flags,"
           "registration_date,config_keyword,minimum_id,imv_view_name FROM  VYR.table_registry WHERE owner = :owner "
           "AND table_name = :table_name");
  for (const char* c : {"REGISTRATION_ID", "TABLE_NAME", "OWNER", "ROWID_COLUMN", "DESCRIPTION", "OBJECT_FLAGS",
                        "REGISTRATION_DATE", "CONFIG_KEYWORD", "MINIMUM_ID", "IMV_VIEW_NAME"})
    s.column(c, SQLT_CHR, 320);
  s.binds({":owner 1/" + std::to_string(owner.size() * 2) + "=" + owner + "; :table_name 1/" +
           std::to_string(table.size() * 2) + "=" + table});
  if (!row.empty()) s.row(row);
}

// The columns OBJECTID (INTEGER) and LABEL (20 characters) as Oracle describes them.
inline void objectid_label_columns(vyr::oci::ScriptedOci& s) {
  s.column("OBJECTID", SQLT_NUM, 22, 38, 0);
  s.column("LABEL", SQLT_CHR, 20);
}

// registry_util's insert of one of editor1's registered columns.
inline void script_registered_column_insert(vyr::oci::ScriptedOci& s, const std::string& table,
                                            const std::string& column, const char* type, const char* size) {
  script_declare_block(s, "reg_column  VYR.registry_util.registered_column_record_t; ",
                       "reg_column.table_name := :table_name; reg_column.owner := :owner; reg_column.column_name := "
                       ":column_name; reg_column.vyr_type := :vyr_type; reg_column.column_size := :column_size; "
                       "reg_column.decimal_digits := :decimal_digits; reg_column.description := :description; "
                       "reg_column.object_flags := :object_flags; reg_column.object_id := :object_id; "
                       "VYR.registry_util.insert_registered_column (reg_column);",
                       {wide_bind(":table_name", table), wide_bind(":owner", "EDITOR1"),
                        wide_bind(":column_name", column), std::string(":vyr_type 3/4=") + type,
                        std::string(":column_size 3/4=") + size, ":decimal_digits 3/4=<null>",
                        ":description 5/2=<null>", ":object_flags 3/4=4", ":object_id 3/4=<null>"});
}

// editor1's table of OBJECTID and LABEL made and registered under `id`: the DDL, the
// registration written and read back through the registry, the table's columns
// described and registered. The connection's first registration also asks whether other
// instances share the database and reads the DBMS's clock.
inline void script_objectid_label_table(vyr::oci::ScriptedOci& s, const std::string& table, const char* id,
                                        bool first) {
  std::string lower = table;
  std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
  const std::string names = ":owner 1/14=EDITOR1; :table_name 1/" + std::to_string(table.size() * 2) + "=" + table;
  std::shared_ptr<MadeTables> made = case_made_tables();
  s.expect(("CREATE TABLE " + lower + " (objectid INTEGER NULL, label VARCHAR2(20) NULL) ").c_str());
  s.answer([made, table](vyr::oci::ScriptedCall&) { made->tables.emplace("EDITOR1", table); });
  script_next_id(s, "TABLE_ID_GENERATOR", id);
  // editor1 keeps no instance of his own: the master takes his tables.
  s.expect(
      "SELECT instance_id,UPPER(instance_name),creation_date,status FROM VYR.instances WHERE instance_name in "
      "(select username from all_users) ORDER BY instance_id");
  s.row({"1", "VYR", "2024-03-05 12:34:56", "1"});
  s.expect(("SELECT * FROM EDITOR1." + table).c_str());
  objectid_label_columns(s);
  s.expect("SELECT view_name FROM all_views WHERE owner = :owner AND view_name = :view_table");
  s.column("VIEW_NAME", SQLT_CHR, 128);
  s.binds({":owner 1/14=EDITOR1", ":view_table 1/" + std::to_string(table.size() * 2) + "=" + table});
  if (first) {
    s.expect("SELECT COUNT(*) FROM VYR.instances");
    s.row({"1"});
    script_clock_read_early_in_a_second(s);
  }
  script_registration_insert(s, id, table, "1798617600");
  s.answer([made, table](vyr::oci::ScriptedCall& c) {
    c.output(":sql_code", "0");
    made->registrations.emplace_back("EDITOR1", table);
  });
  script_instance_stamp(s, "2026-12-30 08:00:00");
  script_table_stamp(s, "TABLE_REGISTRY", "2026-12-30 08:00:00");
  script_tables_modified(s);
  script_registration_by_name_row(s, "EDITOR1", table, {id, table.c_str(), "EDITOR1", nullptr, nullptr, "0",
                                                        "1798617600", "DEFAULTS", nullptr, nullptr});
  s.expect("SELECT count(*) FROM ALL_CATALOG WHERE owner = :owner AND table_name = :table_name");
  s.binds({names});
  s.row({"1"});
  s.expect(("SELECT * FROM \"EDITOR1\".\"" + table + "\"").c_str());
  objectid_label_columns(s);
  script_registered_column_insert(s, table, "OBJECTID", "2", "10");
  script_registered_column_insert(s, table, "LABEL", "5", "20");
  // The registry's stamp moves again after the column rows: the next look-up reads the
  // stamps and the registration again.
  script_table_stamp(s, "TABLE_REGISTRY", "2026-12-30 08:00:00");
}

// editor1 (id 1) makes and registers BEFORE; inside a user transaction a second table is
// refused before any statement, BEFORE is described, and after the commit INSIDE is made.
inline void script_table_create_inside_transaction(vyr::oci::ScriptedOci& s) {
  case_made_tables() = std::make_shared<MadeTables>();
  script_thread_start(s, "EDITOR1", "1");
  script_objectid_label_table(s, "BEFORE", "1", true);
  script_tables_modified(s);
  script_registration_by_name_row(s, "EDITOR1", "BEFORE", {"1", "BEFORE", "EDITOR1", nullptr, nullptr, "0",
                                                           "1798617600", "DEFAULTS", nullptr, nullptr});
  s.expect("SELECT /* TULO PLK_8 */ column_name,vyr_type,column_size,decimal_digits,object_flags,object_id,"
           "description FROM   VYR.column_registry WHERE  owner = :owner AND table_name = :table_name");
  s.binds({":owner 1/14=EDITOR1; :table_name 1/12=BEFORE"});
  s.row({"OBJECTID", "2", "10", nullptr, "4", nullptr, nullptr});
  s.row({"LABEL", "5", "20", nullptr, "4", nullptr, nullptr});
  s.expect("SELECT keyword, parameter_name, UPPER(config_string) FROM VYR.dbtune where keyword = :upper_lyr_keyword");
  s.binds({":upper_lyr_keyword 1/16=DEFAULTS"});
  s.row({"DEFAULTS", "UNICODE_STRING", "FALSE"});
  s.expect("SELECT * FROM \"EDITOR1\".\"BEFORE\"");
  objectid_label_columns(s);
  script_objectid_label_table(s, "INSIDE", "2", false);
  script_connection_end(s, "1", "EDITOR1");
}

// editor1 grants SELECT and UPDATE on LOTS to editor2, revokes UPDATE, and a grantee
// that is not one name is refused before any statement.
inline void script_grant_and_revoke(vyr::oci::ScriptedOci& s) {
  case_setup_sql()["editor1"] =
      "CREATE TABLE editor1.lots (objectid integer, name varchar(20)); GRANT USAGE ON SCHEMA editor1 TO editor2";
  script_thread_start(s, "EDITOR1", "1");
  auto made = std::make_shared<MadeTables>();
  case_made_tables() = made;
  made->tables.emplace("EDITOR1", "LOTS");
  script_tables_modified(s);
  script_registration_by_name_row(s, "EDITOR1", "LOTS", {});
  s.expect("GRANT UPDATE, SELECT ON editor1.lots to  EDITOR2");
  s.answer([made](vyr::oci::ScriptedCall&) {
    for (const char* p : {"UPDATE", "SELECT"}) made->grants.emplace("EDITOR2", "EDITOR1.LOTS", p);
  });
  script_registration_by_name_row(s, "EDITOR1", "LOTS", {});
  s.expect("SELECT DISTINCT PRIVILEGE FROM ALL_TAB_PRIVS_MADE WHERE GRANTEE = :grantee AND OWNER = :owner AND "
           "TABLE_NAME = :table_name");
  s.column("PRIVILEGE", SQLT_CHR, 40);
  s.binds({":grantee 1/14=EDITOR2", ":owner 1/14=EDITOR1", ":table_name 1/8=LOTS"});
  s.row({"SELECT"});
  s.row({"UPDATE"});
  s.expect("REVOKE UPDATE ON EDITOR1.LOTS from EDITOR2");
  s.answer([made](vyr::oci::ScriptedCall&) { made->grants.erase({"EDITOR2", "EDITOR1.LOTS", "UPDATE"}); });
  script_connection_end(s, "1", "EDITOR1");
}

// The admin schema's DBTUNE table as a case's script keeps it: dbtune_util's blocks and
// the reads of the table answered from its rows. A statement of another form, or one
// that binds other values than its form names, is a fault of the model.
struct DbtuneRows {
  std::map<std::pair<std::string, std::string>, std::string> rows;  // (keyword, parameter): value, "<null>"
  std::string faults;

  static constexpr const char* kBlockTail =
      "; :sql_code := VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := "
      "SQLERRM; END;";
  static std::string block(const char* name, bool with_value) {
    return std::string("BEGIN /* Wendal plsql */ VYR.dbtune_util.") + name +
           (with_value ? " (:key,:param_name,:config_str)" : " (:key,:param_name)") + kBlockTail;
  }
  static constexpr const char* kAll = "SELECT keyword, parameter_name, config_string FROM VYR.dbtune order by keyword";
  static constexpr const char* kOfKeyword =
      "SELECT keyword, parameter_name, config_string FROM   VYR.dbtune WHERE  keyword = :keyword";
  static constexpr const char* kKeywords = "SELECT UNIQUE keyword FROM VYR.dbtune";
  // A keyword read with its defaults, its values as kept or upper-cased.
  static constexpr const char* kWithDefaults =
      "SELECT keyword, parameter_name, config_string FROM VYR.dbtune where keyword = :upper_lyr_keyword  OR keyword = "
      ":default_keyword";
  static constexpr const char* kWithDefaultsUpper =
      "SELECT keyword, parameter_name, UPPER(config_string) FROM VYR.dbtune where keyword = :upper_lyr_keyword  OR "
      "keyword = :default_keyword";

  bool knows(const std::string& sql, std::vector<std::string>* columns) const {
    if (sql == kAll || sql == kOfKeyword || sql == std::string(kOfKeyword) + "  AND parameter_name = :parameter_name" ||
        sql == kWithDefaults || sql == kWithDefaultsUpper) {
      *columns = {"KEYWORD", "PARAMETER_NAME", "CONFIG_STRING"};
      return true;
    }
    if (sql == kKeywords) {
      *columns = {"KEYWORD"};
      return true;
    }
    return sql == "DELETE FROM VYR.dbtune" || sql == block("insert_dbtune", true) ||
           sql == block("update_dbtune", true) || sql == block("delete_dbtune", false);
  }
  // The values a form binds, exactly.
  bool binds(vyr::oci::ScriptedCall& c, std::vector<std::string> keys) {
    std::vector<std::string> bound;
    for (const auto& kv : c.bound) bound.push_back(kv.first);
    std::sort(keys.begin(), keys.end());
    if (bound == keys) return true;
    std::string have;
    for (const std::string& k : bound) have += " " + k;
    faults += "the DBTUNE model's \"" + c.sql + "\" bound" + have + "\n";
    return false;
  }
  // The hooks' forms: every row, one value, and the rows meeting "column = 'value'"
  // terms joined by AND (keyword, parameter_name); -1 for any other condition.
  std::string listed() const {
    std::string out;
    for (const auto& [key, value] : rows)
      out += (out.empty() ? "" : ",") + key.first + "/" + key.second + "=" + (value == "<null>" ? "" : value);
    return std::to_string(rows.size()) + ":" + out;
  }
  std::string value(const std::string& keyword, const std::string& parameter) const {
    const auto found = rows.find({keyword, parameter});
    return found == rows.end() || found->second == "<null>" ? "" : found->second;
  }
  int64_t count(const std::string& condition) const {
    std::string keyword, parameter;
    for (size_t at = 0; at < condition.size();) {
      size_t end = condition.find(" AND ", at);
      if (end == std::string::npos) end = condition.size();
      const std::string term = condition.substr(at, end - at);
      const size_t eq = term.find(" = '");
      if (eq == std::string::npos || term.back() != '\'') return -1;
      const std::string column = term.substr(0, eq), v = term.substr(eq + 4, term.size() - eq - 5);
      if (column == "keyword") keyword = v;
      else if (column == "parameter_name") parameter = v;
      else return -1;
      at = end == condition.size() ? end : end + 5;
    }
    int64_t n = 0;
    for (const auto& kv : rows)
      n += (keyword.empty() || kv.first.first == keyword) && (parameter.empty() || kv.first.second == parameter);
    return n;
  }

  void answer(vyr::oci::ScriptedCall& c) {
    const std::string& sql = c.sql;
    if (sql == kWithDefaults || sql == kWithDefaultsUpper) {
      if (!binds(c, {":DEFAULT_KEYWORD", ":UPPER_LYR_KEYWORD"})) return;
      for (const auto& [key, value] : rows) {
        if (key.first != c.value(":UPPER_LYR_KEYWORD") && key.first != c.value(":DEFAULT_KEYWORD")) continue;
        std::string v = value;
        if (sql == kWithDefaultsUpper && v != "<null>")
          for (char& ch : v) ch = char(std::toupper(static_cast<unsigned char>(ch)));
        c.rows.push_back({key.first, key.second, v});
      }
      return;
    }
    if (sql == kAll || sql == kOfKeyword || sql.rfind(std::string(kOfKeyword) + "  AND", 0) == 0) {
      const bool one = sql.size() > std::string(kOfKeyword).size();
      if (sql == kAll ? !binds(c, {}) : !binds(c, one ? std::vector<std::string>{":KEYWORD", ":PARAMETER_NAME"}
                                                      : std::vector<std::string>{":KEYWORD"}))
        return;
      for (const auto& [key, value] : rows)
        if (sql == kAll || (key.first == c.value(":KEYWORD") && (!one || key.second == c.value(":PARAMETER_NAME"))))
          c.rows.push_back({key.first, key.second, value});
    } else if (sql == kKeywords) {
      if (!binds(c, {})) return;
      std::set<std::string> seen;
      for (const auto& kv : rows)
        if (seen.insert(kv.first.first).second) c.rows.push_back({kv.first.first});
    } else if (sql == "DELETE FROM VYR.dbtune") {
      if (binds(c, {})) rows.clear();
    } else if (sql == block("delete_dbtune", false)) {
      if (!binds(c, {":KEY", ":PARAM_NAME", ":SQL_CODE", ":ERROR_STRING"})) return;
      const std::string param = c.value(":PARAM_NAME");
      size_t gone = 0;
      for (auto it = rows.begin(); it != rows.end();)
        if (it->first.first == c.value(":KEY") && (param == "<null>" || it->first.second == param)) {
          it = rows.erase(it);
          ++gone;
        } else {
          ++it;
        }
      c.output(":sql_code", gone ? "0" : "100");
    } else {
      if (!binds(c, {":KEY", ":PARAM_NAME", ":CONFIG_STR", ":SQL_CODE", ":ERROR_STRING"})) return;
      const std::pair<std::string, std::string> key{c.value(":KEY"), c.value(":PARAM_NAME")};
      const bool insert = sql == block("insert_dbtune", true);
      if (insert == (rows.count(key) != 0)) {
        // A second row of a key, or an update of none: the package's errors.
        c.output(":sql_code", insert ? "-1" : "100");
        c.output(":error_string", insert ? "ORA-00001: unique constraint (VYR.DBTUNE_PK) violated" : "no row");
        return;
      }
      rows[key] = c.value(":CONFIG_STR");
      c.output(":sql_code", "0");
    }
  }
};

// The DBTUNE rows the running case's script keeps, null when it keeps none.
inline std::shared_ptr<DbtuneRows>& case_dbtune() {
  static std::shared_ptr<DbtuneRows> rows;
  return rows;
}

// The table's config column described before an import: a CLOB, nothing to convert.
inline void script_dbtune_table_check(vyr::oci::ScriptedOci& s) {
  s.expect("SELECT config_string FROM VYR.dbtune");
  s.column("CONFIG_STRING", SQLT_CLOB, 4000);
}

// The administrator (id 1) imports, lists, exports and imports again, and writes rows;
// editor1 (id 2) reads everything and is refused every change before any statement.
inline void script_dbtune_road(vyr::oci::ScriptedOci& s) {
  auto rows = std::make_shared<DbtuneRows>();
  case_dbtune() = rows;
  script_thread_start(s, "VYR", "1");
  script_thread_start(s, "EDITOR1", "2");
  s.model([rows](const std::string& sql, std::vector<std::string>* columns) { return rows->knows(sql, columns); },
          [rows](vyr::oci::ScriptedCall& c) { rows->answer(c); });
  script_dbtune_table_check(s);
  script_dbtune_table_check(s);
  script_connection_end(s, "2", "EDITOR1");
  script_connection_end(s, "1");
}

// editor1 (id 1) edits his unregistered table PLAIN: 20 rows inserted in one array, two
// updated by the key CODE, a long value of 1,000,001 bytes inserted, rows deleted by a
// condition and by ids. The answers keep the table's rows, which the case reads back.
inline void script_unregistered_table_edits(vyr::oci::ScriptedOci& s) {
  case_setup_sql()["editor1"] =
      "CREATE TABLE editor1.plain (code integer PRIMARY KEY, descr varchar(20), doc bytea)";
  auto made = std::make_shared<MadeTables>();
  case_made_tables() = made;
  made->tables.emplace("EDITOR1", "PLAIN");
  made->rows["EDITOR1.PLAIN"];
  // PLAIN's metadata as the owner reads it for its key: no defaults, the key CODE, no
  // identity column and no insert trigger on a sequence.
  const std::string names = ":owner_name 1/14=EDITOR1";
  s.describe_object("EDITOR1.PLAIN", OCI_PTYPE_TABLE, 70001);
  s.describe_column("CODE", SQLT_NUM, 22, 38, 0, false);
  s.describe_column("DESCR", SQLT_CHR, 20);
  s.describe_column("DOC", SQLT_BLOB, 4000);
  const auto key_metadata = [&s, names]() {
    script_registration_by_name_row(s, "EDITOR1", "PLAIN", {});
    s.expect("select column_name,default_length, decode(virtual_column,'YES',1,0),data_default from all_tab_cols where "
             "owner = :owner_name and table_name = :table_name and hidden_column = :hidden and default_length > 0");
    s.binds({names, ":table_name 1/10=PLAIN", ":hidden 1/4=NO"});
    s.column("COLUMN_NAME", SQLT_CHR, 256);
    s.column("DEFAULT_LENGTH", SQLT_NUM, 22, 0, -127);
    s.column("VIRTUAL", SQLT_NUM, 22, 0, -127);
    s.column("DATA_DEFAULT", SQLT_LNG, 0);
    s.expect("SELECT ac.constraint_name, acc.column_name FROM all_constraints ac,all_cons_columns acc WHERE ac.owner = "
             ":owner_name AND ac.table_name = :table_name AND ac.constraint_type = :cons_type AND ac.owner = acc.owner "
             "AND ac.table_name = acc.table_name AND ac.constraint_name = acc.constraint_name");
    s.binds({names, ":table_name 1/10=PLAIN", ":cons_type 1/2=P"});
    s.column("CONSTRAINT_NAME", SQLT_CHR, 128);
    s.column("COLUMN_NAME", SQLT_CHR, 128);
    s.row({"PLAIN_PK", "CODE"});
    s.expect("SELECT column_name FROM (SELECT aic.column_name, COUNT (aic.column_name) OVER (PARTITION BY "
             "aic.index_name) cnt FROM all_indexes ai, all_ind_columns aic WHERE ai.owner = :owner_name AND "
             "ai.table_name = :table_name AND ai.uniqueness = 'UNIQUE' AND ai.index_name = aic.index_name AND ai.owner = "
             "aic.index_owner AND ai.table_name = aic.table_name) WHERE cnt = 1");
    s.binds({names, ":table_name 1/10=PLAIN"});
    s.column("COLUMN_NAME", SQLT_CHR, 128);
    s.row({"CODE"});
    s.expect("SELECT column_name FROM ALL_TAB_COLUMNS WHERE owner = :owner_name AND table_name = :table_name AND "
             "identity_column = :id_col");
    s.column("COLUMN_NAME", SQLT_CHR, 128);
    s.binds({names, ":table_name 1/10=PLAIN", ":id_col 1/6=YES"});
    // No identity column: the owner's insert trigger on a sequence is looked for, and
    // there is none.
    s.expect("SELECT atc.column_name FROM ALL_TRIGGERS at, ALL_TRIGGER_COLS atc WHERE at.owner = atc.trigger_owner AND "
             "at.trigger_name = atc.trigger_name AND at.table_owner = atc.table_owner AND at.table_name = "
             "atc.table_name AND at.trigger_type = :t_type AND at.triggering_event = :t_event AND at.status = :t_status "
             "AND at.table_owner = :owner_name AND at.table_name = :table_name AND at.trigger_name = :trig_name AND "
             "EXISTS (SELECT 1 FROM ALL_DEPENDENCIES WHERE owner = :owner_name AND name =:trig_name AND TYPE = :obj_type "
             "AND referenced_owner = :owner_name AND referenced_name = :r_obj AND referenced_type = :r_obj_type)");
    s.column("COLUMN_NAME", SQLT_CHR, 128);
    s.binds({":t_type 1/30=BEFORE EACH ROW", ":t_event 1/12=INSERT", ":t_status 1/14=ENABLED", names,
             ":table_name 1/10=PLAIN", ":trig_name 1/22=BIFER_70001", ":obj_type 1/14=TRIGGER", ":r_obj 1/18=SEQ_70001",
             ":r_obj_type 1/16=SEQUENCE"});
  };
  script_thread_start(s, "EDITOR1", "1");
  script_tree_stamp_read(s);
  // The registry's stamps are read again whenever the cache's interval has passed, which
  // a long value's insert may outlast: answered whenever they come.
  s.model([](const std::string& sql, std::vector<std::string>* columns) {
            *columns = {"TABLE_NAME", "TIME_LAST_MODIFIED"};
            return sql == "SELECT table_name, time_last_modified FROM   VYR.vyr_tables_modified ";
          },
          [](vyr::oci::ScriptedCall& c) {
            for (const char* t : {"LAYERS", "STATES", "TABLE_REGISTRY", "VYR_XML_COLUMNS", "VYR_ARCHIVES"})
              c.rows.push_back({t, "2026-01-01 00:00:00"});
          });
  script_registration_by_name_row(s, "EDITOR1", "PLAIN", {});
  script_registration_by_name_row(s, "EDITOR1", "PLAIN", {});
  s.expect("SELECT CODE,DESCR FROM  EDITOR1.PLAIN ");
  s.column("CODE", SQLT_NUM, 22, 38, 0);
  s.column("DESCR", SQLT_CHR, 20);
  s.expect("SELECT column_name FROM ALL_TAB_COLUMNS WHERE owner = :owner_name AND table_name = :table_name AND "
           "identity_column = :id_col");
  s.column("COLUMN_NAME", SQLT_CHR, 128);
  s.binds({":owner_name 1/14=EDITOR1", ":table_name 1/10=PLAIN", ":id_col 1/6=YES"});
  script_registration_by_name_row(s, "EDITOR1", "PLAIN", {});
  s.expect("SELECT code, descr FROM plain");
  s.column("CODE", SQLT_NUM, 22, 38, 0);
  s.column("DESCR", SQLT_CHR, 20);
  s.expect("INSERT INTO EDITOR1.PLAIN (CODE,DESCR) VALUES ( :a1, :a2)");
  for (int i = 1; i <= 20; ++i) s.binds({":a1 3/4=" + std::to_string(i) + "; :a2 1/82=p"});
  s.answer([made](vyr::oci::ScriptedCall& c) {
    for (const auto& row : c.bound_rows)
      made->rows["EDITOR1.PLAIN"].push_back({{"CODE", row.at(":A1")}, {"DESCR", row.at(":A2")}, {"DOC", "<null>"}});
  });
  s.expect("SAVEPOINT VYR_INSERT_ARRAY");
  // The update by key: the table's key read from its metadata, the owner's own.
  script_registration_by_name_row(s, "EDITOR1", "PLAIN", {});
  script_registration_by_name_row(s, "EDITOR1", "PLAIN", {});
  key_metadata();
  s.expect("SELECT DESCR FROM  EDITOR1.PLAIN ");
  s.column("DESCR", SQLT_CHR, 20);
  script_registration_by_name_row(s, "EDITOR1", "PLAIN", {});
  s.expect("SELECT descr, CODE FROM plain");
  s.column("DESCR", SQLT_CHR, 20);
  s.column("CODE", SQLT_NUM, 22, 38, 0);
  s.expect("UPDATE EDITOR1.PLAIN SET DESCR = :a1 WHERE EDITOR1.PLAIN.CODE = :a2");
  for (const char* code : {"3", "4"}) s.binds({std::string(":a1 1/42=q; :a2 3/4=") + code});
  s.row_count(1);
  s.answer([made](vyr::oci::ScriptedCall& c) {
    for (const auto& bound : c.bound_rows)
      for (auto& row : made->rows["EDITOR1.PLAIN"])
        if (row["CODE"] == bound.at(":A2")) row["DESCR"] = bound.at(":A1");
  });
  // The long value's insert.
  script_registration_by_name_row(s, "EDITOR1", "PLAIN", {});
  script_registration_by_name_row(s, "EDITOR1", "PLAIN", {});
  s.expect("SELECT CODE,DOC FROM  EDITOR1.PLAIN ");
  s.column("CODE", SQLT_NUM, 22, 38, 0);
  s.column("DOC", SQLT_BLOB, 4000);
  s.expect("SELECT column_name FROM ALL_TAB_COLUMNS WHERE owner = :owner_name AND table_name = :table_name AND "
           "identity_column = :id_col");
  s.column("COLUMN_NAME", SQLT_CHR, 128);
  s.binds({names, ":table_name 1/10=PLAIN", ":id_col 1/6=YES"});
  script_registration_by_name_row(s, "EDITOR1", "PLAIN", {});
  s.expect("SELECT code, doc FROM plain");
  s.column("CODE", SQLT_NUM, 22, 38, 0);
  s.column("DOC", SQLT_BLOB, 4000);
  std::string doc;
  for (int i = 1; i < 1000001; ++i) doc += "5a";
  doc += "01";
  s.expect("INSERT INTO EDITOR1.PLAIN (CODE,DOC) VALUES ( :a1, :a2)");
  s.binds({":a1 3/4=100; :a2 24/1000001=x'" + doc + "'"});
  s.answer([made](vyr::oci::ScriptedCall& c) {
    const std::string bytes = c.value(":A2");
    made->rows["EDITOR1.PLAIN"].push_back(
        {{"CODE", c.value(":A1")}, {"DESCR", "<null>"}, {"DOC", bytes.substr(2, bytes.size() - 3)}});
  });
  // The delete by condition: the registry's stamps read again before each lookup.
  for (int i = 0; i < 3; ++i) script_registration_by_name_row(s, "EDITOR1", "PLAIN", {});
  s.expect("DELETE FROM EDITOR1.PLAIN WHERE ((code > 15))");
  s.answer([made](vyr::oci::ScriptedCall&) {
    auto& rows = made->rows["EDITOR1.PLAIN"];
    rows.erase(std::remove_if(rows.begin(), rows.end(), [](auto& r) { return std::stoll(r["CODE"]) > 15; }),
               rows.end());
  });
  s.row_count(6);
  // The delete by ids.
  for (int i = 0; i < 2; ++i) script_registration_by_name_row(s, "EDITOR1", "PLAIN", {});
  key_metadata();
  s.expect("DELETE FROM EDITOR1.PLAIN WHERE CODE IN (1,2)");
  s.answer([made](vyr::oci::ScriptedCall&) {
    auto& rows = made->rows["EDITOR1.PLAIN"];
    rows.erase(std::remove_if(rows.begin(), rows.end(), [](auto& r) { return r["CODE"] == "1" || r["CODE"] == "2"; }),
               rows.end());
  });
  s.row_count(2);
  script_connection_end(s, "1", "EDITOR1");
}

// editor1's point layer PARCELS (layer 5, engine row ids in OBJECTID, shapes in the
// feature table F5), as the edit cases make it.
inline void layer_of_edit_cases() {
  case_setup_texts()["editor1"] = {
      "CREATE TABLE editor1.parcels (objectid integer NOT NULL, descr varchar(40), shape geometry)",
      "GRANT SELECT, INSERT, UPDATE, DELETE ON editor1.parcels TO vyr"};
  case_layers()["EDITOR1.PARCELS"] = 5;
}

// PARCELS' layer row of the 47 columns the layer cache reads: a BLOB feature table of
// points on a grid of one plane unit, extent 0..10, its reference's plane 0..10 system
// 100000..101000 (false origin -1000, 100 units a plane unit), no secondary reference.
inline std::vector<const char*> parcels_layer_row() {
  static const std::string eflags = std::to_string(0x10000000 | 0x2);
  return {"5", "PARCELS", "1", "0", "0", "0", "0", "10", "10", nullptr, nullptr, nullptr, nullptr, eflags.c_str(), "0",
          nullptr, "PARCELS", "EDITOR1", "SHAPE", "1700000000", "DEFAULTS", nullptr, nullptr, "1", "0", "-1000",
          "-1000", "100", "-100000", "10000", "-100000", "10000", "UNKNOWN", "1", "0", nullptr, nullptr, nullptr,
          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
}

// The 47 columns of a layer read, from the layers joined with their spatial references.
constexpr const char* kLayerReadColumns =
    "SELECT layer_id, ly.description, gsize1, gsize2, gsize3, minx, miny, maxx, maxy, minz, minm, maxz, maxm, "
    "eflags, layer_mask, ly.database_name, ly.table_name, ly.owner, spatial_column, cdate, layer_config, "
    "optimal_array_size, stats_date, ly.minimum_id, base_layer_id, sr.falsex, sr.falsey, sr.xyunits, "
    "sr.falsez,sr.zunits, sr.falsem, sr.munits, sr.srtext, ly.srid,sr.object_flags,sr.xycluster_tol, "
    "sr.zcluster_tol, sr.mcluster_tol,sr2.falsex, sr2.falsey, sr2.xyunits, sr2.falsez,sr2.zunits, sr2.falsem, "
    "sr2.munits, ly.secondary_srid,sr2.object_flags FROM VYR.LAYERS ly LEFT OUTER JOIN VYR.spatial_references sr2 "
    "ON ly.secondary_srid = sr2.srid, VYR.spatial_references sr WHERE ly.srid = sr.srid";

// PARCELS' layer read into the connection's cache by its table, spatial column and owner.
inline void script_parcels_layer_by_column(vyr::oci::ScriptedOci& s) {
  s.expect((std::string(kLayerReadColumns) +
            " AND ly.table_name = :table_name AND spatial_column = :column_name AND ly.owner = :owner_name")
               .c_str());
  s.binds({":table_name 1/14=PARCELS; :column_name 1/10=SHAPE; :owner_name 1/14=EDITOR1"});
  s.row(parcels_layer_row());
}

// PARCELS' layer read into the connection's cache by its table and owner.
inline void script_parcels_layer_read(vyr::oci::ScriptedOci& s) {
  s.expect(
      "SELECT layer_id, ly.description, gsize1, gsize2, gsize3, minx, miny, maxx, maxy, minz, minm, maxz, maxm, "
      "eflags, layer_mask, ly.database_name, ly.table_name, ly.owner, spatial_column, cdate, layer_config, "
      "optimal_array_size, stats_date, ly.minimum_id, base_layer_id, sr.falsex, sr.falsey, sr.xyunits, "
      "sr.falsez,sr.zunits, sr.falsem, sr.munits, sr.srtext, ly.srid,sr.object_flags,sr.xycluster_tol, "
      "sr.zcluster_tol, sr.mcluster_tol,sr2.falsex, sr2.falsey, sr2.xyunits, sr2.falsez,sr2.zunits, sr2.falsem, "
      "sr2.munits, ly.secondary_srid,sr2.object_flags FROM VYR.LAYERS ly LEFT OUTER JOIN VYR.spatial_references sr2 "
      "ON ly.secondary_srid = sr2.srid, VYR.spatial_references sr WHERE ly.srid = sr.srid AND ( table_name = "
      ":table_name0  AND owner = :owner_name0 )");
  s.binds({":table_name0 1/14=PARCELS", ":owner_name0 1/14=EDITOR1"});
  s.row(parcels_layer_row());
}

// PARCELS' layer read by its id (the cache had let it go); `present`: the row is still
// there, else the read finds none.
inline void script_parcels_layer_by_id(vyr::oci::ScriptedOci& s, bool present) {
  std::string sql = kLayerReadColumns;
  sql.replace(sql.rfind(" WHERE ly.srid = sr.srid"), std::string::npos,
              " WHERE ly.layer_id = :layer_id AND ly.srid = sr.srid");
  s.expect(sql.c_str());
  if (present) {
    s.binds({":layer_id 3/4=5"});
    s.row(parcels_layer_row());
  }
}

// PARCELS' registration looked up by name (id 7, engine row ids in OBJECTID, a layer),
// and the table found in the catalogue `catalog_reads` times.
inline void script_parcels_in_catalog(vyr::oci::ScriptedOci& s) {
  s.expect("SELECT count(*) FROM ALL_CATALOG WHERE owner = :owner AND table_name = :table_name");
  s.binds({":owner 1/14=EDITOR1; :table_name 1/14=PARCELS"});
  s.row({"1"});
}
inline void script_parcels_registration(vyr::oci::ScriptedOci& s, int catalog_reads = 1) {
  script_registration_by_name_row(s, "EDITOR1", "PARCELS",
                                  {"7", "PARCELS", "EDITOR1", "OBJECTID", nullptr, "7", "1700000000", "DEFAULTS",
                                   nullptr, nullptr});
  for (int i = 0; i < catalog_reads; ++i) script_parcels_in_catalog(s);
}

// editor1's insert set up on PARCELS: the registration looked up, the layer read, the
// columns described and registered (the layer is made as the other beds make it, with no
// column-registry rows). `ids_given`: the client names OBJECTID, else the managed row-id
// column comes after the client's columns.
inline void script_parcels_insert_table(vyr::oci::ScriptedOci& s, bool ids_given = true) {
  script_tree_stamp_read(s);
  script_tables_modified(s);
  script_parcels_registration(s);
  script_parcels_layer_read(s);
  // The business table's columns: a binary layer's shape column holds its feature id.
  s.expect(ids_given ? "SELECT OBJECTID,DESCR,SHAPE FROM  EDITOR1.PARCELS " : "SELECT DESCR,SHAPE,OBJECTID FROM  EDITOR1.PARCELS ");
  if (ids_given) s.column("OBJECTID", SQLT_NUM, 22, 38, 0);
  s.column("DESCR", SQLT_CHR, 40);
  s.column("SHAPE", SQLT_NUM, 22, 38, 0);
  if (!ids_given) s.column("OBJECTID", SQLT_NUM, 22, 38, 0);
  s.expect("SELECT /* TULO PLK_8 */ column_name,vyr_type,column_size,decimal_digits,object_flags,object_id,"
           "description FROM   VYR.column_registry WHERE  owner = :owner AND table_name = :table_name");
  for (const char* c : {"COLUMN_NAME", "VYR_TYPE", "COLUMN_SIZE", "DECIMAL_DIGITS", "OBJECT_FLAGS", "OBJECT_ID",
                        "DESCRIPTION"})
    s.column(c, SQLT_CHR, 320);
  s.binds({":owner 1/14=EDITOR1; :table_name 1/14=PARCELS"});
  // The registration's DBTUNE keyword.
  s.expect("SELECT keyword, parameter_name, UPPER(config_string) FROM VYR.dbtune where keyword = :upper_lyr_keyword");
  s.binds({":upper_lyr_keyword 1/16=DEFAULTS"});
  s.row({"DEFAULTS", "UNICODE_STRING", "FALSE"});
  s.expect("SELECT * FROM \"EDITOR1\".\"PARCELS\"");
  s.column("OBJECTID", SQLT_NUM, 22, 38, 0);
  s.column("DESCR", SQLT_CHR, 40);
  s.column("SHAPE", SQLT_NUM, 22, 38, 0);
  // Unregistered columns are registered as the table describes them: the managed row-id
  // column (flags 7) and the layer's shape column (its layer id, the layer's description).
  const auto column_insert = [&s](const char* column, const char* type, const char* size, const std::string& about,
                                  const char* flags, const char* object) {
    script_declare_block(s, "reg_column  VYR.registry_util.registered_column_record_t; ",
                         "reg_column.table_name := :table_name; reg_column.owner := :owner; reg_column.column_name := "
                         ":column_name; reg_column.vyr_type := :vyr_type; reg_column.column_size := :column_size; "
                         "reg_column.decimal_digits := :decimal_digits; reg_column.description := :description; "
                         "reg_column.object_flags := :object_flags; reg_column.object_id := :object_id; "
                         "VYR.registry_util.insert_registered_column (reg_column);",
                         {wide_bind(":table_name", "PARCELS"), wide_bind(":owner", "EDITOR1"),
                          wide_bind(":column_name", column), std::string(":vyr_type 3/4=") + type,
                          std::string(":column_size 3/4=") + size, ":decimal_digits 3/4=<null>", about,
                          std::string(":object_flags 3/4=") + flags, std::string(":object_id 3/4=") + object});
  };
  column_insert("OBJECTID", "2", "10", ":description 5/2=<null>", "7", "<null>");
  column_insert("DESCR", "5", "40", ":description 5/2=<null>", "4", "<null>");
  column_insert("SHAPE", "8", "<null>", wide_bind(":description", "PARCELS"), "262148", "5");
  s.expect("SELECT /* TULO PLK_8 */ column_name,vyr_type,column_size,decimal_digits,object_flags,object_id,"
           "description FROM   VYR.column_registry WHERE  owner = :owner AND table_name = :table_name");
  s.binds({":owner 1/14=EDITOR1; :table_name 1/14=PARCELS"});
  s.row({"OBJECTID", "2", "10", nullptr, "7", nullptr, nullptr});
  s.row({"DESCR", "5", "40", nullptr, "4", nullptr, nullptr});
  s.row({"SHAPE", "8", nullptr, nullptr, "262148", "5", "PARCELS"});
}

// What the executions of an insert into PARCELS bind: each business row, feature row
// and grid row, one entry an execution or array row. The business rows join the case's
// rows of PARCELS when it keeps them.
struct ParcelsInsert {
  std::vector<std::vector<std::string>> rows, features, cells;
};

// The statements of an insert into PARCELS, prepared with each buffer or row: the
// business rows, the feature rows and the grid rows.
// The answer of an insert into PARCELS' feature table F5 where the case keeps the rows:
// each feature row by its id with its envelope, in plane units.
inline void answer_parcels_features(vyr::oci::ScriptedOci& s) {
  std::shared_ptr<MadeTables> made = case_made_tables();
  if (!made) return;
  s.answer([made](vyr::oci::ScriptedCall& c) {
    auto& rows = made->rows["EDITOR1.F5"];
    for (const auto& bound : c.bound_rows) {
      std::erase_if(rows, [&](auto& r) { return r["FID"] == bound.at(":FID"); });
      rows.push_back({{"FID", bound.at(":FID")}, {"EMINX", bound.at(":EMINX")}, {"EMINY", bound.at(":EMINY")}});
    }
  });
}

// `ids_given`: the client names OBJECTID, else the managed row-id column comes last.
inline void script_parcels_insert_statements(vyr::oci::ScriptedOci& s, const ParcelsInsert& in = {},
                                             bool ids_given = true) {
  s.expect(ids_given ? "INSERT INTO EDITOR1.PARCELS (OBJECTID,DESCR,SHAPE) VALUES ( :a1, :a2, :a3)"
                     : "INSERT INTO EDITOR1.PARCELS (DESCR,SHAPE,OBJECTID) VALUES ( :a1, :a2, :a3)");
  for (const auto& b : in.rows) s.binds(b);
  if (std::shared_ptr<MadeTables> made = case_made_tables(); made && !in.rows.empty())
    s.answer([made, ids_given](vyr::oci::ScriptedCall& c) {
      const char* id = ids_given ? ":A1" : ":A3";
      const char* descr = ids_given ? ":A2" : ":A1";
      const char* shape = ids_given ? ":A3" : ":A2";
      for (const auto& row : c.bound_rows)
        made->rows["EDITOR1.PARCELS"].push_back(
            {{"OBJECTID", row.at(id)}, {"DESCR", row.at(descr)}, {"SHAPE", row.at(shape)}});
    });
  s.expect("INSERT INTO EDITOR1.F5 (fid,numofpts,entity,eminx,eminy,emaxx,emaxy,eminz,emaxz,min_measure,max_measure,"
           "area,len,points) VALUES (:fid,:numofpts,:entity,:eminx,:eminy,:emaxx,:emaxy,:eminz,:emaxz,:min_measure,"
           ":max_measure,:area,:len,:points)");
  for (const auto& b : in.features) s.binds(b);
  if (!in.features.empty()) answer_parcels_features(s);
  s.expect("INSERT INTO EDITOR1.S5 (sp_fid, gx, gy, eminx, eminy, emaxx, emaxy) VALUES ( :fid, :gx, :gy, :eminx, "
           ":eminy, :emaxx, :emaxy )");
  for (const auto& b : in.cells) s.binds(b);
}

// PARCELS' registration looked up by its id.
inline void script_parcels_registration_by_id(vyr::oci::ScriptedOci& s) {
  s.expect("SELECT /* TULO PLK_7 */ registration_id,table_name,owner,rowid_column,description,object_flags,"
           "registration_date,config_keyword,minimum_id,imv_view_name FROM  VYR.table_registry WHERE registration_id "
           "= :id");
  for (const char* c : {"REGISTRATION_ID", "TABLE_NAME", "OWNER", "ROWID_COLUMN", "DESCRIPTION", "OBJECT_FLAGS",
                        "REGISTRATION_DATE", "CONFIG_KEYWORD", "MINIMUM_ID", "IMV_VIEW_NAME"})
    s.column(c, SQLT_CHR, 320);
  s.binds({":id 3/4=7"});
  s.row({"7", "PARCELS", "EDITOR1", "OBJECTID", nullptr, "7", "1700000000", "DEFAULTS", nullptr, nullptr});
}

// 400 of PARCELS' row ids from its sequence, 16 a value, from `first` on.
inline void script_parcels_rowid_block(vyr::oci::ScriptedOci& s, int first) {
  for (int i = 0; i < 25; ++i) {
    s.expect("SELECT EDITOR1.R7.NEXTVAL FROM dual");
    s.column("NEXTVAL", SQLT_NUM, 22, 0, -127);
    s.row({std::to_string(first + 16 * i).c_str()});
  }
}

// PARCELS' feature ids from layer 5's own sequence, a block of ten ids a value: answered
// whenever the back-end draws one, 1, 11, 21 and on, as Oracle's sequence of increment
// 10 hands them out.
inline void script_parcels_first_fid(vyr::oci::ScriptedOci& s) {
  auto next = std::make_shared<int64_t>(1);
  s.model(
      [](const std::string& sql, std::vector<std::string>* columns) {
        *columns = {"NEXTVAL NUMBER"};
        return sql == "SELECT EDITOR1.I5.NEXTVAL FROM dual";
      },
      [next](vyr::oci::ScriptedCall& c) {
        c.rows.push_back({std::to_string(*next)});
        *next += 10;
      });
}

// editor1 (id 1) loads a buffer of five points into PARCELS whose third is cut inside its
// point: rows 1 and 2 take their feature ids, the third refuses the buffer before any row
// is written.
inline void script_faulty_shape_in_a_buffer(vyr::oci::ScriptedOci& s) {
  layer_of_edit_cases();
  script_thread_start(s, "EDITOR1", "1");
  script_parcels_insert_table(s);
  script_parcels_insert_statements(s);
  script_parcels_first_fid(s);
  // Rows 1 and 2 took feature ids 1 and 2 of the layer's first block.
  script_connection_end(s, "1", "EDITOR1");
}

// editor1 (id 1) on PARCELS: an execute of a delete and of an update with nothing
// prepared are refused before any statement, also on an inserting stream; one row then
// goes in alone and is deleted by a condition.
inline void script_execute_with_nothing_prepared(vyr::oci::ScriptedOci& s) {
  layer_of_edit_cases();
  auto made = std::make_shared<MadeTables>();
  case_made_tables() = made;
  made->tables.emplace("EDITOR1", "PARCELS");
  made->rows["EDITOR1.PARCELS"];
  script_thread_start(s, "EDITOR1", "1");
  script_parcels_insert_table(s);
  // Row 1 at plane (0.01, 0.01): system 100001, grid cell (1000, 1000) of 100 units.
  script_parcels_insert_statements(
      s, {.rows = {{":a1 3/4=1; :a2 1/82=row 1; :a3 3/8=1"}},
          .features = {{":fid 3/8=1; :numofpts 3/4=1; :entity 3/2=1; :eminx 4/8=0.01; :eminy 4/8=0.01; :emaxx "
                        "4/8=0.01; :emaxy 4/8=0.01; :eminz 4/8=0; :emaxz 4/8=0; :min_measure 4/8=<null>; :max_measure "
                        "4/8=<null>; :area 4/8=0; :len 4/8=0; :points 24/20=x'0c00000000000100020202020202c29a0cc29a0c'"}},
          .cells = {{":fid 3/8=1; :gx 3/8=1000; :gy 3/8=1000; :eminx 3/8=100001; :eminy 3/8=100001; :emaxx "
                     "3/8=100001; :emaxy 3/8=100001"}}});
  script_parcels_first_fid(s);
  s.expect("SAVEPOINT VYR_INSERT_ARRAY");
  // The delete by condition: the layer's shapes go with their rows by the layer's own
  // trigger, not by the stream.
  s.expect("DELETE FROM EDITOR1.PARCELS WHERE ((objectid = 1))");
  s.row_count(1);
  s.answer([made](vyr::oci::ScriptedCall&) {
    auto& rows = made->rows["EDITOR1.PARCELS"];
    rows.erase(std::remove_if(rows.begin(), rows.end(), [](auto& r) { return r["OBJECTID"] == "1"; }), rows.end());
  });
  script_connection_end(s, "1", "EDITOR1");
}

// Row `i` of the edit cases' loads into PARCELS under id `id` (its feature id too): the
// business row, its feature row and its grid row, a point at plane (i / 100, i / 100).
inline ParcelsInsert parcels_point_row(int id, int i) {
  const std::string n = std::to_string(id), system = std::to_string(100000 + i);
  char plane[32];
  std::snprintf(plane, sizeof plane, "%g", i / 100.0);
  const std::string p = plane, cell = std::to_string((100000 + i) / 100);
  // The points as the feature row keeps them: a header, then each coordinate zigzagged
  // into base-128 digits.
  std::string points = "0c00000000000100020202020202";
  for (int axis = 0; axis < 2; ++axis)
    for (uint64_t v = uint64_t(2 * (100000 + i));; v >>= 7) {
      char digit[3];
      std::snprintf(digit, sizeof digit, "%02x", unsigned(v & 0x7f) | (v > 0x7f ? 0x80u : 0u));
      points += digit;
      if (v <= 0x7f) break;
    }
  return {.rows = {{":a1 3/4=" + n + "; :a2 1/82=row " + std::to_string(i) + "; :a3 3/8=" + n}},
          .features = {{":fid 3/8=" + n + "; :numofpts 3/4=1; :entity 3/2=1; :eminx 4/8=" + p + "; :eminy 4/8=" + p +
                        "; :emaxx 4/8=" + p + "; :emaxy 4/8=" + p +
                        "; :eminz 4/8=0; :emaxz 4/8=0; :min_measure 4/8=<null>; :max_measure 4/8=<null>; :area 4/8=0; "
                        ":len 4/8=0; :points 24/20=x'" + points + "'"}},
          .cells = {{":fid 3/8=" + n + "; :gx 3/8=" + cell + "; :gy 3/8=" + cell + "; :eminx 3/8=" + system +
                     "; :eminy 3/8=" + system + "; :emaxx 3/8=" + system + "; :emaxy 3/8=" + system}}};
}

// editor1 (id 1) inserts three rows into PARCELS one at a time; while the stream is open
// the layer and its table are neither emptied nor deleted; a fourth row, the stream
// freed, the layer emptied and then deleted.
inline void script_layer_in_use(vyr::oci::ScriptedOci& s) {
  layer_of_edit_cases();
  auto made = std::make_shared<MadeTables>();
  case_made_tables() = made;
  made->tables.emplace("EDITOR1", "PARCELS");
  made->rows["EDITOR1.PARCELS"];
  script_thread_start(s, "EDITOR1", "1");
  script_parcels_insert_table(s);
  // The engine's stamps are read again after the layer's own is written: answered
  // whenever they come.
  s.model([](const std::string& sql, std::vector<std::string>* columns) {
            *columns = {"TABLE_NAME", "TIME_LAST_MODIFIED"};
            return sql == "SELECT table_name, time_last_modified FROM   VYR.vyr_tables_modified ";
          },
          [](vyr::oci::ScriptedCall& c) {
            for (const char* t : {"LAYERS", "STATES", "TABLE_REGISTRY", "VYR_XML_COLUMNS", "VYR_ARCHIVES"})
              c.rows.push_back({t, "2026-01-01 00:00:00"});
          });
  script_parcels_insert_statements(s, parcels_point_row(1, 0));
  script_parcels_first_fid(s);
  s.expect("SAVEPOINT VYR_INSERT_ARRAY");
  // Rows 2 to 4: the refusals between the third and the fourth take no statement.
  for (int i = 1; i < 4; ++i) {
    script_parcels_insert_statements(s, parcels_point_row(i + 1, i));
    s.expect("SAVEPOINT VYR_INSERT_ARRAY");
  }
  // The stream's end writes the extent of what it inserted.
  script_declare_block(s,
                       "layer_id  VYR.layers_util.layer_id_t; minx      VYR.layers.minx%TYPE; miny      "
                       "VYR.layers.miny%TYPE; maxx      VYR.layers.maxx%TYPE; maxy      VYR.layers.maxy%TYPE; minz      "
                       "VYR.layers.minz%TYPE; minm      VYR.layers.minm%TYPE; maxz      VYR.layers.maxz%TYPE; maxm      "
                       "VYR.layers.maxm%TYPE; ",
                       "layer_id := :wanted_layer_id; minx := :new_minx; miny := :new_miny; maxx := :new_maxx; maxy := "
                       ":new_maxy; minz := :new_minz; minm := :new_minm; maxz := :new_maxz; maxm := :new_maxm; "
                       "VYR.layers_util.update_layer_extent (layer_id, minx, miny, maxx, maxy, minz, minm, maxz, maxm);",
                       {":wanted_layer_id 3/4=5; :new_minx 4/8=0; :new_miny 4/8=0; :new_maxx 4/8=10; :new_maxy 4/8=10; "
                        ":new_minz 4/8=<null>; :new_minm 4/8=<null>; :new_maxz 4/8=<null>; :new_maxm 4/8=<null>"});
  // The layer emptied: under an exclusive lock of the whole layer.
  script_clock_read_early_in_a_second(s);
  script_table_stamp(s, "LAYERS", "2026-12-30 08:00:00");
  script_parcels_registration(s, 2);
  script_parcels_layer_by_column(s);
  const auto layer_lock = [&s] {
    script_declare_block(s, "layer_lock  VYR.lock_util.layer_lock_t; ",
                         "layer_lock.vyr_id := :vyr_id; layer_lock.layer_id := :layer_id; layer_lock.autolock := "
                         ":autolock; layer_lock.lock_type := :lock_type; layer_lock.minx := :minx; layer_lock.miny := "
                         ":miny; layer_lock.maxx := :maxx; layer_lock.maxy := :maxy; VYR.lock_util.add_layer_lock "
                         "(layer_lock);",
                         {":vyr_id 3/4=1; :layer_id 3/4=5; :autolock 5/4=N; :lock_type 5/4=E; :minx 3/8=<null>; "
                          ":miny 3/8=<null>; :maxx 3/8=<null>; :maxy 3/8=<null>"});
  };
  layer_lock();
  s.expect("LOCK TABLE F5,S5 IN EXCLUSIVE MODE NOWAIT");
  s.expect("LOCK TABLE EDITOR1.PARCELS IN EXCLUSIVE MODE NOWAIT");
  s.expect("truncate table S5 reuse storage");
  s.expect("truncate table F5 reuse storage");
  s.expect("ALTER TRIGGER EDITOR1.SPCOL_DEL_CASCADE_5 DISABLE");
  // The shapes' ids range over the four rows' feature ids.
  s.expect("SELECT min(SHAPE), max(SHAPE) FROM EDITOR1.PARCELS");
  s.row({"1", "4"});
  s.expect("UPDATE EDITOR1.PARCELS SET SHAPE = NULL WHERE SHAPE > :low_key AND SHAPE < :high_key");
  // One range of 10,000 ids from below the lowest.
  s.binds({":low_key 3/8=0; :high_key 3/8=10001"});
  s.answer([made](vyr::oci::ScriptedCall& c) {
    const long long low = std::stoll(c.value(":LOW_KEY")), high = std::stoll(c.value(":HIGH_KEY"));
    for (auto& row : made->rows["EDITOR1.PARCELS"])
      if (row["SHAPE"] != "<null>" && std::stoll(row["SHAPE"]) > low && std::stoll(row["SHAPE"]) < high)
        row["SHAPE"] = "<null>";
  });
  s.expect("ALTER TRIGGER EDITOR1.SPCOL_DEL_CASCADE_5 ENABLE");
  // The layer's feature ids start again: the next one looked at comes from the block
  // the connection holds.
  script_block(s, "VYR.lock_util.delete_layer_lock (:vyr_id,:layer_id,:autolock);",
               {":vyr_id 3/4=1; :layer_id 3/4=5; :autolock 5/4=N"});
  // The layer deleted.
  script_parcels_in_catalog(s);
  script_parcels_in_catalog(s);
  layer_lock();
  s.expect("DROP TRIGGER EDITOR1.SPCOL_DEL_CASCADE_5");
  // The shapes were cleared already: no range of ids to clear again.
  s.expect("SELECT min(SHAPE), max(SHAPE) FROM EDITOR1.PARCELS");
  s.row({nullptr, nullptr});
  s.expect("DROP INDEX A5_IX1");
  s.expect("LOCK TABLE F5,S5 IN EXCLUSIVE MODE NOWAIT");
  s.expect("LOCK TABLE EDITOR1.PARCELS IN EXCLUSIVE MODE NOWAIT");
  s.expect("ALTER TABLE F5 DROP PRIMARY KEY CASCADE");
  s.expect("DROP TABLE F5");
  s.expect("DROP TABLE S5");
  // The layer's feature ids go, its sequence with them, outside the open transaction.
  script_table_stamp(s, "LAYERS", "2026-12-30 08:00:00");
  script_parcels_layer_by_id(s, true);
  s.expect(vyr::ora::testing::autonomous_ddl("DROP SEQUENCE EDITOR1.I5").c_str());
  script_block(s, "VYR.layers_util.delete_layer (:layer_id);", {":layer_id 3/4=5"});
  s.answer([](vyr::oci::ScriptedCall& c) {
    c.output(":sql_code", "0");
    case_layers().erase("EDITOR1.PARCELS");
  });
  // Its row gone, the writer's clearing finds no layer and drops nothing.
  script_table_stamp(s, "LAYERS", "2026-12-30 08:00:00");
  script_table_stamp(s, "LAYERS", "2026-12-30 08:00:00");
  script_parcels_layer_by_id(s, false);
  script_declare_block(s, "registration  VYR.registry_util.registration_record_t; ",
                       "registration.registration_id := :registration_id; registration.rowid_column := :rowid_column; "
                       "registration.description := :description; registration.object_flags := :object_flags; "
                       "registration.config_keyword := :config_keyword; registration.minimum_id := :minimum_id; "
                       "registration.imv_view_name := :imv_view_name; VYR.registry_util.update_registration "
                       "(registration);",
                       {":registration_id 3/4=7; :rowid_column 5/18=OBJECTID; :description 5/2=<null>; "
                        ":object_flags 3/4=3; :config_keyword 5/18=DEFAULTS; :minimum_id 68/8=1; :imv_view_name "
                        "5/2=<null>"});
  script_table_stamp(s, "TABLE_REGISTRY", "2026-12-30 08:00:00");
  // No view layer stands on it.
  s.expect("SELECT layer_id from VYR.LAYERS WHERE base_layer_id = :base_layer_id");
  s.column("LAYER_ID", SQLT_NUM, 22, 38, 0);
  s.binds({":base_layer_id 3/4=5"});
  // The registration read again, no longer a layer's.
  script_registration_by_name_row(s, "EDITOR1", "PARCELS",
                                  {"7", "PARCELS", "EDITOR1", "OBJECTID", nullptr, "3", "1700000000", "DEFAULTS",
                                   nullptr, nullptr});
  script_parcels_in_catalog(s);
  // The registration's columns as the server keeps them, read from the table, then
  // brought in line with the table that is no layer any more.
  script_parcels_in_catalog(s);
  s.expect("SELECT /* TULO PLK_8 */ column_name,vyr_type,column_size,decimal_digits,object_flags,object_id,"
           "description FROM   VYR.column_registry WHERE  owner = :owner AND table_name = :table_name");
  s.binds({":owner 1/14=EDITOR1; :table_name 1/14=PARCELS"});
  s.row({"OBJECTID", "2", "10", nullptr, "7", nullptr, nullptr});
  s.row({"DESCR", "5", "40", nullptr, "4", nullptr, nullptr});
  s.row({"SHAPE", "8", nullptr, nullptr, "262148", "5", "PARCELS"});
  s.expect("SELECT * FROM \"EDITOR1\".\"PARCELS\"");
  s.column("OBJECTID", SQLT_NUM, 22, 38, 0);
  s.column("DESCR", SQLT_CHR, 40);
  s.column("SHAPE", SQLT_NUM, 22, 38, 0);
  // The spatial column, a shape column no more, is registered as the number it holds.
  script_declare_block(s, "reg_column  VYR.registry_util.registered_column_record_t; ",
                       "reg_column.table_name := :table_name; reg_column.owner := :owner; reg_column.column_name := "
                       ":column_name; reg_column.vyr_type := :vyr_type; reg_column.column_size := :column_size; "
                       "reg_column.decimal_digits := :decimal_digits; reg_column.description := :description; "
                       "reg_column.object_flags := :object_flags; reg_column.object_id := :object_id; "
                       "VYR.registry_util.update_registered_column (reg_column);",
                       {wide_bind(":table_name", "PARCELS"), wide_bind(":owner", "EDITOR1"),
                        wide_bind(":column_name", "SHAPE"), ":vyr_type 3/4=2", ":column_size 3/4=0",
                        ":decimal_digits 3/4=<null>", wide_bind(":description", "PARCELS"),
                        ":object_flags 3/4=262148", ":object_id 3/4=<null>"});
  s.expect("SELECT * FROM \"EDITOR1\".\"PARCELS\"");
  s.column("OBJECTID", SQLT_NUM, 22, 38, 0);
  s.column("DESCR", SQLT_CHR, 40);
  s.column("SHAPE", SQLT_NUM, 22, 38, 0);
  script_block(s, "VYR.lock_util.delete_layer_lock (:vyr_id,:layer_id,:autolock);",
               {":vyr_id 3/4=1; :layer_id 3/4=5; :autolock 5/4=N"});
  script_connection_end(s, "1", "EDITOR1");
}

// editor1 (id 1) asks for statistics of ZONE in LOTS, a table of four rows that is no
// layer: its aggregates and distinct values over a condition, the distinct values over
// a limit, the row count as an old client; a condition carrying a second statement is
// refused before any statement.
inline void script_column_statistics(vyr::oci::ScriptedOci& s) {
  case_setup_sql()["editor1"] =
      "CREATE TABLE editor1.lots (objectid integer, zone integer, name varchar(20)); "
      "INSERT INTO editor1.lots VALUES (1, 10, 'a'), (2, 10, 'b'), (3, 20, 'b'), (4, 30, 'c')";
  auto made = std::make_shared<MadeTables>();
  case_made_tables() = made;
  made->tables.emplace("EDITOR1", "LOTS");
  const std::vector<std::pair<const char*, const char*>> rows = {{"1", "10"}, {"2", "10"}, {"3", "20"}, {"4", "30"}};
  for (const auto& [id, zone] : rows) made->rows["EDITOR1.LOTS"].push_back({{"OBJECTID", id}, {"ZONE", zone}});
  script_thread_start(s, "EDITOR1", "1");
  // Whether LOTS is a layer, whose shape column no statistics may name: it is none, and
  // each request asks again.
  const auto no_layer = [&s] {
    s.expect((std::string(kLayerReadColumns) + " AND ly.table_name = :table_name AND ly.owner = :owner_name").c_str());
    for (int i = 1; i <= 47; ++i) s.column(("C" + std::to_string(i)).c_str(), SQLT_CHR, 4000);
    s.binds({":table_name 1/8=LOTS; :owner_name 1/14=EDITOR1"});
  };
  const auto count_column = [&s] { s.column("COUNT(*)", SQLT_NUM, 22, 0, -127); };
  // ZONE as an INTEGER column describes, its values in order.
  const auto zones = [&s](const std::string& where, const std::vector<const char*>& values) {
    s.expect(("select zone  from EDITOR1.LOTS" + where + " order by zone").c_str());
    s.column("ZONE", SQLT_NUM, 22, 38, 0);
    for (const char* v : values) s.row({v});
  };
  no_layer();
  s.expect("select min (zone),avg (zone),max (zone),count(*) from EDITOR1.LOTS where objectid < 4");
  for (const char* c : {"MIN(ZONE)", "AVG(ZONE)", "MAX(ZONE)"}) s.column(c, SQLT_NUM, 22, 0, -127);
  count_column();
  s.row({"10", "13.333333333333333333333333333333333333", "20", "3"});
  zones(" where objectid < 4", {"10", "10", "20"});
  no_layer();
  zones("", {"10", "10", "20", "30"});
  const auto count = [&] {
    no_layer();
    s.expect("select count(*) from EDITOR1.LOTS");
    count_column();
    s.row({"4"});
  };
  count();
  // The second statement in the condition: refused once the tables are looked at.
  no_layer();
  count();
  script_connection_end(s, "1", "EDITOR1");
}

// The layer locks the scripted database holds, as lock_util keeps them: another
// connection's lock on the layer refuses a new one (-20049) where either is exclusive
// and their areas meet (a lock without an area takes the whole layer).
struct LayerLocks {
  struct Lock {
    std::string vyr_id, layer_id, autolock, type;
    bool area = false;
    long long minx = 0, miny = 0, maxx = 0, maxy = 0;
  };
  std::vector<Lock> held;

  static bool meet(const Lock& a, const Lock& b) {
    return !a.area || !b.area || (a.minx <= b.maxx && b.minx <= a.maxx && a.miny <= b.maxy && b.miny <= a.maxy);
  }
  // Locks meeting "" or "autolock = 'Y'" (or 'N'); -1 for any other condition.
  int64_t count(const std::string& condition) const {
    if (condition.empty()) return int64_t(held.size());
    if (condition != "autolock = 'Y'" && condition != "autolock = 'N'") return -1;
    const std::string flag = condition.substr(12, 1);
    return std::count_if(held.begin(), held.end(), [&](const Lock& l) { return l.autolock == flag; });
  }
};

// The layer locks the running case's script keeps, null when it keeps none.
inline std::shared_ptr<LayerLocks>& case_layer_locks() {
  static std::shared_ptr<LayerLocks> locks;
  return locks;
}

// lock_util's add of a lock on layer 5 by connection `id`: `area` "minx:miny:maxx:maxy"
// in system units, empty for the whole layer.
inline void script_layer_lock_add(vyr::oci::ScriptedOci& s, std::shared_ptr<LayerLocks> locks, const char* id,
                                  const char* autolock, const char* type, const std::string& area) {
  std::vector<std::string> box(4, "<null>");
  for (size_t at = 0, i = 0; !area.empty() && i < 4; ++i) {
    const size_t colon = area.find(':', at);
    box[i] = area.substr(at, colon == std::string::npos ? std::string::npos : colon - at);
    at = colon + 1;
  }
  script_declare_block(s, "layer_lock  VYR.lock_util.layer_lock_t; ",
                       "layer_lock.vyr_id := :vyr_id; layer_lock.layer_id := :layer_id; layer_lock.autolock := "
                       ":autolock; layer_lock.lock_type := :lock_type; layer_lock.minx := :minx; layer_lock.miny := "
                       ":miny; layer_lock.maxx := :maxx; layer_lock.maxy := :maxy; VYR.lock_util.add_layer_lock "
                       "(layer_lock);",
                       {std::string(":vyr_id 3/4=") + id + "; :layer_id 3/4=5; " + wide_bind(":autolock", autolock) +
                        "; " + wide_bind(":lock_type", type) + "; :minx 3/8=" + box[0] + "; :miny 3/8=" + box[1] +
                        "; :maxx 3/8=" + box[2] + "; :maxy 3/8=" + box[3]});
  s.answer([locks](vyr::oci::ScriptedCall& c) {
    LayerLocks::Lock l{c.value(":VYR_ID"), c.value(":LAYER_ID"), c.value(":AUTOLOCK"), c.value(":LOCK_TYPE")};
    l.area = c.value(":MINX") != "<null>";
    if (l.area) {
      l.minx = std::stoll(c.value(":MINX")), l.miny = std::stoll(c.value(":MINY"));
      l.maxx = std::stoll(c.value(":MAXX")), l.maxy = std::stoll(c.value(":MAXY"));
    }
    for (const LayerLocks::Lock& h : locks->held)
      if (h.layer_id == l.layer_id && h.vyr_id != l.vyr_id && (h.type == "E" || l.type == "E") &&
          LayerLocks::meet(h, l)) {
        c.output(":SQL_CODE", "-20049");
        return;
      }
    locks->held.push_back(l);
    c.output(":SQL_CODE", "0");
  });
}

// lock_util's delete of connection `id`'s locks on layer 5, automatic or not.
inline void script_layer_lock_delete(vyr::oci::ScriptedOci& s, std::shared_ptr<LayerLocks> locks, const char* id,
                                     const char* autolock) {
  script_block(s, "VYR.lock_util.delete_layer_lock (:vyr_id,:layer_id,:autolock);",
               {std::string(":vyr_id 3/4=") + id + "; :layer_id 3/4=5; " + wide_bind(":autolock", autolock)});
  s.answer([locks](vyr::oci::ScriptedCall& c) {
    auto& h = locks->held;
    const auto gone = std::remove_if(h.begin(), h.end(), [&](const LayerLocks::Lock& l) {
      return l.vyr_id == c.value(":VYR_ID") && l.layer_id == c.value(":LAYER_ID") && l.autolock == c.value(":AUTOLOCK");
    });
    const bool found = gone != h.end();
    h.erase(gone, h.end());
    c.output(":SQL_CODE", found ? "0" : "-20048");
  });
}

// The area-lock cases' set-up: PARCELS under automatic layer locking, the rows and
// locks kept, the admin's server (id 1) and editor1's (id 2) started.
inline std::shared_ptr<LayerLocks> script_autolocking_servers(vyr::oci::ScriptedOci& s) {
  layer_of_edit_cases();
  auto cfg = std::make_shared<ServerConfigRows>();
  *cfg->find("LAYERAUTOLOCKING") = "1";
  case_server_config() = cfg;
  auto made = std::make_shared<MadeTables>();
  case_made_tables() = made;
  made->tables.emplace("EDITOR1", "PARCELS");
  made->rows["EDITOR1.PARCELS"];
  auto locks = std::make_shared<LayerLocks>();
  case_layer_locks() = locks;
  script_thread_start(s, "VYR", "1", cfg.get());
  script_thread_start(s, "EDITOR1", "2", cfg.get());
  return locks;
}

// The admin holds plane (0, 0)..(5, 5) of editor1's PARCELS: the layer looked up, the
// rights editor1's grants gave him on the table and its feature table read.
inline void script_admin_holds_parcels_area(vyr::oci::ScriptedOci& s, std::shared_ptr<LayerLocks> locks) {
  script_tables_modified(s);
  script_parcels_registration(s, 0);
  script_parcels_layer_by_column(s);
  script_global_privileges(s, true);
  for (const char* table : {":table_name 1/14=PARCELS", ":table_name 1/4=F5"}) {
    s.expect("SELECT DISTINCT PRIVILEGE FROM ALL_TAB_PRIVS_RECD WHERE OWNER = :owner AND TABLE_NAME = :table_name AND "
             "PRIVILEGE IN ('SELECT','UPDATE','INSERT','DELETE')");
    s.column("PRIVILEGE", SQLT_CHR, 40);
    s.binds({std::string(":owner 1/14=EDITOR1; ") + table});
    for (const char* right : {"DELETE", "INSERT", "SELECT", "UPDATE"}) s.row({right});
  }
  script_layer_lock_add(s, locks, "1", "N", "E", "100000:100000:100500:100500");
}

// Under automatic layer locking, the admin (id 1) and editor1 (id 2): editor1 loads two
// points into PARCELS one at a time, each under an automatic lock of its point; the
// admin holds plane (0, 0)..(5, 5); editor1 moves row 1 beside it, and the moves of row 1
// into it and of row 2 out of it are refused by the automatic lock of the row's old and
// new point before any write.
inline void script_updates_lock_areas(vyr::oci::ScriptedOci& s) {
  auto locks = script_autolocking_servers(s);
  std::shared_ptr<MadeTables> made = case_made_tables();
  script_parcels_insert_table(s, false);
  // Row 1 at plane (6, 6), row 2 at plane (2, 2), their ids the table's managed ones.
  const auto managed = [](int id, int i) {
    ParcelsInsert in = parcels_point_row(id, i);
    const std::string n = std::to_string(id);
    in.rows = {{":a1 1/82=row " + std::to_string(i) + "; :a2 3/8=" + n + "; :a3 3/4=" + n}};
    return in;
  };
  // Each row under an automatic lock of its point, in system units.
  script_parcels_insert_statements(s, managed(1, 600), false);
  script_layer_lock_add(s, locks, "2", "Y", "E", "100600:100600:100600:100600");
  script_parcels_first_fid(s);
  s.expect("SAVEPOINT VYR_INSERT_ARRAY");
  script_layer_lock_delete(s, locks, "2", "Y");
  script_parcels_insert_statements(s, managed(2, 200), false);
  script_layer_lock_add(s, locks, "2", "Y", "E", "100200:100200:100200:100200");
  s.expect("SAVEPOINT VYR_INSERT_ARRAY");
  script_layer_lock_delete(s, locks, "2", "Y");
  script_admin_holds_parcels_area(s, locks);
  // editor1's updates of a row's shape by its id: the row's stored envelope read, both
  // shapes locked in system units.
  const auto update = [&](const char* id, const char* at, int to, bool refused) {
    s.expect("SELECT SHAPE,OBJECTID FROM  EDITOR1.PARCELS ");
    s.column("SHAPE", SQLT_NUM, 22, 38, 0);
    s.column("OBJECTID", SQLT_NUM, 22, 38, 0);
    s.expect("SELECT MIN(SHAPE.eminx), MIN(SHAPE.eminy), MAX(SHAPE.emaxx), MAX(SHAPE.emaxy), MIN(SHAPE.eminz), "
             "MAX(SHAPE.emaxz) FROM EDITOR1.F5 SHAPE, EDITOR1.PARCELS  where (EDITOR1.PARCELS.OBJECTID = :a1) and "
             "SHAPE.fid = EDITOR1.PARCELS.SHAPE and SHAPE.entity != 0");
    for (const char* c : {"MIN(SHAPE.EMINX)", "MIN(SHAPE.EMINY)", "MAX(SHAPE.EMAXX)", "MAX(SHAPE.EMAXY)",
                          "MIN(SHAPE.EMINZ)", "MAX(SHAPE.EMAXZ)"})
      s.column(c, SQLT_NUM, 22, 0, -127);
    s.binds({std::string(":a1 3/8=") + id});
    s.row({at, at, at, at, "0", "0"});
    const long long from = 100000 + std::stoll(at) * 100, dest = 100000 + to;
    const std::string lo = std::to_string(std::min(from, dest)), hi = std::to_string(std::max(from, dest));
    script_layer_lock_add(s, locks, "2", "Y", "E", lo + ":" + lo + ":" + hi + ":" + hi);
    if (refused) return;
    s.expect("SAVEPOINT VYR_INSERT_ARRAY");
    // The row's feature id, its own id as the load gave both.
    s.expect("SELECT SHAPE FROM EDITOR1.PARCELS WHERE OBJECTID = :a1");
    s.column("SHAPE", SQLT_NUM, 22, 38, 0);
    s.binds({std::string(":a1 3/8=") + id});
    s.row({id});
    // The feature row updated in place under its id, its old grid rows deleted by one
    // collection of ids, its new one written.
    const ParcelsInsert moved = parcels_point_row(std::stoi(id), to);
    s.expect("UPDATE EDITOR1.F5 SET numofpts = :numofpts, entity = :entity, eminx = :eminx, eminy = :eminy, emaxx = "
             ":emaxx, emaxy = :emaxy, eminz = :eminz, emaxz = :emaxz, min_measure = :min_measure, max_measure = "
             ":max_measure, area = :area, len = :len,points = :points WHERE fid = :fid");
    s.binds(moved.features[0]);
    s.row_count(1);
    answer_parcels_features(s);
    s.expect("INSERT INTO EDITOR1.S5 (sp_fid, gx, gy, eminx, eminy, emaxx, emaxy) VALUES ( :fid, :gx, :gy, :eminx, "
             ":eminy, :emaxx, :emaxy )");
    s.binds(moved.cells[0]);
    s.expect("DELETE FROM EDITOR1.S5 WHERE sp_fid IN (select /*+ CARDINALITY (t 10) */ t.column_value from table "
             "(CAST (:numtab as VYR.vyrnumtab)) t)");
    s.binds({std::string(":numtab 108/0=VYR.VYRNUMTAB(") + id + ")"});
    s.expect("UPDATE EDITOR1.PARCELS SET SHAPE = :a1 WHERE EDITOR1.PARCELS.OBJECTID = :a2");
    s.binds({std::string(":a1 3/8=") + id + "; :a2 3/4=" + id});
    s.row_count(1);
    script_layer_lock_delete(s, locks, "2", "Y");
  };
  update("1", "6", 700, false);
  update("1", "7", 300, true);
  update("2", "2", 800, true);
  // Rows 1 and 2 took feature ids 1 and 2 of the layer's first block.
  script_connection_end(s, "2", "EDITOR1");
  script_connection_end(s, "1");
}

// Under automatic layer locking, the admin (id 1) holds plane (0, 0)..(5, 5) of PARCELS
// and editor1 (id 2) loads buffered rows: a load whose first row lies in the area or on
// its edge is refused at that row's automatic lock; ten rows outside it go in, each
// under its own lock; in a user transaction a refused row (the 150th, gathered for a
// batch; the 201st, the first of the next client buffer) ends the load, the rows before
// it kept; once the area is let go the first rows go in.
inline void script_buffered_rows_locked_area(vyr::oci::ScriptedOci& s) {
  auto locks = script_autolocking_servers(s);
  script_admin_holds_parcels_area(s, locks);
  script_parcels_insert_table(s, false);
  // `count` rows with ids from `id_base` + 1 at points `first`.., their feature ids the
  // next ones drawn (`fid` the last).
  int fid = 0;
  const auto rows_of = [&fid](int first, int id_base, int count) {
    ParcelsInsert in;
    for (int n = 1; n <= count; ++n) {
      ParcelsInsert one = parcels_point_row(++fid, first + n - 1);
      const std::string id = std::to_string(id_base + n), f = std::to_string(fid);
      in.rows.push_back({":a1 1/162=row " + std::to_string(first + n - 1) + "; :a2 3/8=" + f + "; :a3 3/4=" + id});
      in.features.push_back(one.features[0]);
      in.cells.push_back(one.cells[0]);
    }
    return in;
  };
  const auto point = [](int i) {
    const std::string p = std::to_string(100000 + i);
    return p + ":" + p + ":" + p + ":" + p;
  };
  // Each later load's set-up describes the table again.
  const auto describe = [&s] {
    s.expect("SELECT DESCR,SHAPE,OBJECTID FROM  EDITOR1.PARCELS ");
    s.column("DESCR", SQLT_CHR, 40);
    s.column("SHAPE", SQLT_NUM, 22, 38, 0);
    s.column("OBJECTID", SQLT_NUM, 22, 38, 0);
  };
  // Inside the held area and across its edge: the first row's lock is refused.
  script_parcels_insert_statements(s, {}, false);
  script_layer_lock_add(s, locks, "2", "Y", "E", point(100));
  describe();
  script_parcels_insert_statements(s, {}, false);
  script_layer_lock_add(s, locks, "2", "Y", "E", point(495));
  // Outside it: each of the ten rows under its own automatic lock.
  describe();
  script_parcels_insert_statements(s, rows_of(600, 600, 10), false);
  for (int n = 0; n < 10; ++n) {
    script_layer_lock_add(s, locks, "2", "Y", "E", point(600 + n));
    if (n == 0) script_parcels_first_fid(s);
    script_layer_lock_delete(s, locks, "2", "Y");
  }
  s.expect("SAVEPOINT VYR_INSERT_ARRAY");
  // In a user transaction, rows whose `held`th lies in the held area: the first hundred
  // one at a time, those after gathered, each under its own automatic lock; the refused
  // row's lock is the last, and the rows gathered before it go in.
  const auto load_in_transaction = [&](int id_base, int held) {
    describe();
    // The statements are prepared once for the load: the client's later buffers of 200
    // rows join the rows gathered before them.
    script_parcels_insert_statements(s, rows_of(550, id_base, held - 1), false);
    for (int n = 0; n < held - 1; ++n) {
      script_layer_lock_add(s, locks, "2", "Y", "E", point(550 + n));
      // The statement's hundredth execution, after which the rows go in batches of a
      // hundred, and each full batch.
      if (n % 100 == 99) s.expect("SAVEPOINT VYR_INSERT_ARRAY");
      script_layer_lock_delete(s, locks, "2", "Y");
    }
    script_layer_lock_add(s, locks, "2", "Y", "E", point(250));
    if ((held - 1) % 100 != 0) s.expect("SAVEPOINT VYR_INSERT_ARRAY");
  };
  load_in_transaction(1000, 150);
  load_in_transaction(2000, 201);
  // The area let go, the rows that were refused first go in.
  script_layer_lock_delete(s, locks, "1", "N");
  describe();
  script_parcels_insert_statements(s, rows_of(100, 100, 10), false);
  for (int n = 0; n < 10; ++n) {
    script_layer_lock_add(s, locks, "2", "Y", "E", point(100 + n));
    script_layer_lock_delete(s, locks, "2", "Y");
  }
  s.expect("SAVEPOINT VYR_INSERT_ARRAY");
  // The 369 rows took feature ids 1 to 369, ten from each value of the layer's sequence.
  script_connection_end(s, "2", "EDITOR1");
  script_connection_end(s, "1");
}

// The admin schema's SPATIAL_REFERENCES as a case's script keeps it: srids, counted by
// the bed's count_rows ("srid = <n>" or every row), added and deleted by sref_util's
// blocks as their answers see the values bound.
struct SpatialRefRows {
  std::set<int64_t> srids;
  int64_t count(const std::string& condition) const {
    if (condition.empty()) return int64_t(srids.size());
    const std::string prefix = "srid = ";
    if (condition.rfind(prefix, 0) != 0) return -1;
    const std::string n = condition.substr(prefix.size());
    if (n.empty() || n.find_first_not_of("0123456789") != std::string::npos) return -1;
    return int64_t(srids.count(std::stoll(n)));
  }
};

// The spatial references the running case's script keeps, null when it keeps none.
inline std::shared_ptr<SpatialRefRows>& case_spatial_refs() {
  static std::shared_ptr<SpatialRefRows> rows;
  return rows;
}

// The sixteen columns the spatial-reference reads name, as Oracle describes them.
inline void spatial_ref_columns(vyr::oci::ScriptedOci& s) {
  for (const char* c : {"SRID", "DESCRIPTION", "AUTH_NAME", "AUTH_SRID", "FALSEX", "FALSEY", "XYUNITS", "FALSEZ",
                        "ZUNITS", "FALSEM", "MUNITS", "OBJECT_FLAGS", "SRTEXT", "XYCLUSTER_TOL", "ZCLUSTER_TOL",
                        "MCLUSTER_TOL"})
    s.column(c, SQLT_CHR, 4000);
}

// The reference the case makes (falses -1000, 100 units... as the client sends it) looked
// up among the rows without an authority: `srid` the one found, none when empty.
inline void script_spatial_ref_find(vyr::oci::ScriptedOci& s, const char* srid) {
  s.expect("select srid from VYR.spatial_references where falsex = :falsex and falsey = :falsey and xyunits = "
           ":xyunits and falsez = :falsez and zunits = :zunits and falsem = :falsem and munits = :munits and srtext "
           "= :srtext and object_flags = :object_flags and auth_srid is null and auth_name is null and "
           "NVL(xycluster_tol,0.0) = :xycluster_tol and NVL(zcluster_tol,0.0) = :zcluster_tol and "
           "NVL(mcluster_tol,0.0) = :mcluster_tol");
  s.binds({":falsex 4/8=-1000", ":falsey 4/8=-1000", ":xyunits 4/8=1000", ":falsez 4/8=0", ":zunits 4/8=1",
           ":falsem 4/8=0", ":munits 4/8=1", ":srtext 1/14=UNKNOWN", ":object_flags 3/4=0",
           ":xycluster_tol 4/8=0", ":zcluster_tol 4/8=0", ":mcluster_tol 4/8=0"});
  s.column("SRID", SQLT_NUM, 22, 38, 0);
  if (srid) s.row({srid});
}

inline void script_spatial_ref_lock(vyr::oci::ScriptedOci& s) {
  s.expect("BEGIN /* Wendal plsql */ VYR.sref_util.lock_spatial_references; :sql_code := VYR.vyr_util.QO_SUCCESS; "
           "EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;");
  s.binds({":sql_code 3/8=<null>", ":error_string 1/1024=<null>"});
  s.output(":sql_code", "0");
}

// A row of srid 0 as the install leaves it, and the case's reference as srid 1.
inline std::vector<const char*> spatial_ref_row_0() {
  return {"0",       "Default Spatial Reference SRID 0", "ST_GEOMETRY", "0",       "-400", "-400", "1e9", "-100000",
          "10000",   "-100000",                           "10000",       "1",       "UNKNOWN", "8.983153e-9", "0.001",
          "0.001"};
}
inline std::vector<const char*> spatial_ref_row_1() {
  return {"1", "e2e grid", nullptr, nullptr, "-1000", "-1000", "1000", "0", "1", "0", "1", "0", "UNKNOWN", nullptr,
          nullptr, nullptr};
}

// The administrator (id 1) adds the case's reference as srid 1 past the install's srid
// 0; editor1 (id 2) lists both, reads srid 1 and an unknown one, finds the equal one and
// is refused the change and the deletion before any statement; the administrator
// deletes srid 1, used by no layer.
inline void script_spatial_references(vyr::oci::ScriptedOci& s) {
  auto refs = std::make_shared<SpatialRefRows>();
  refs->srids = {0};
  case_spatial_refs() = refs;
  script_thread_start(s, "VYR", "1");
  script_thread_start(s, "EDITOR1", "2");
  // The check finds no equal reference, nor does the create; max + 1 under the lock.
  script_spatial_ref_find(s, nullptr);
  script_spatial_ref_find(s, nullptr);
  script_spatial_ref_lock(s);
  s.expect("select max(srid) from VYR.spatial_references");
  s.row({"0"});
  s.expect(
      "DECLARE spatial VYR.sref_util.sref_record_t; BEGIN /* Wendal plsql */ spatial.falsex := :falsex; "
      "spatial.falsey := :falsey; spatial.xyunits := :xyunits; spatial.falsez := :falsez; spatial.zunits := "
      ":zunits; spatial.falsem := :falsem; spatial.munits := :munits; spatial.xycluster_tol := :xycluster_tol; "
      "spatial.zcluster_tol := :zcluster_tol; spatial.mcluster_tol := :mcluster_tol; spatial.object_flags := "
      ":object_flags; spatial.srtext := :srtext; spatial.description := :description; spatial.auth_name := "
      ":auth_name; spatial.auth_srid := :auth_srid; spatial.srid := :srid; VYR.sref_util.insert_spatial_references "
      "(spatial);:sql_code := VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; "
      ":error_string := SQLERRM; END;");
  s.binds({":falsex 4/8=-1000", ":falsey 4/8=-1000", ":xyunits 4/8=1000", ":falsez 4/8=0", ":zunits 4/8=1",
           ":falsem 4/8=0", ":munits 4/8=1", ":xycluster_tol 4/8=-1", ":zcluster_tol 4/8=-1",
           ":mcluster_tol 4/8=-1", ":object_flags 3/4=0", ":srtext 1/14=UNKNOWN", ":description 1/16=e2e grid",
           ":auth_name 1/1=<null>", ":auth_srid 3/4=<null>", ":srid 3/4=1", ":sql_code 3/8=<null>",
           ":error_string 1/1024=<null>"});
  s.answer([refs](vyr::oci::ScriptedCall& c) {
    refs->srids.insert(std::stoll(c.value(":SRID")));
    c.output(":sql_code", "0");
  });
  const std::string select =
      "SELECT  srid, description, auth_name, auth_srid, falsex, falsey, xyunits, falsez, zunits, falsem, munits, "
      "object_flags, srtext, xycluster_tol, zcluster_tol, mcluster_tol FROM VYR.spatial_references";
  s.expect(select.c_str());
  spatial_ref_columns(s);
  s.row(spatial_ref_row_0());
  s.row(spatial_ref_row_1());
  s.expect((select + " WHERE srid = :srid").c_str());
  spatial_ref_columns(s);
  s.binds({":srid 3/4=1"});
  s.row(spatial_ref_row_1());
  s.expect((select + " WHERE srid = :srid").c_str());
  spatial_ref_columns(s);
  s.binds({":srid 3/4=987654"});
  // editor1's equal reference: the check finds srid 1.
  script_spatial_ref_find(s, "1");
  // The administrator's deletion: the row is there, no layer uses it.
  s.expect("SELECT count(*) from VYR.spatial_references WHERE srid = 1");
  s.row({"1"});
  s.expect("SELECT count(*) from VYR.LAYERS WHERE srid = 1");
  s.row({"0"});
  script_spatial_ref_lock(s);
  s.expect("BEGIN /* Wendal plsql */ VYR.sref_util.delete_spatial_references (:sref_id); :sql_code := "
           "VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; "
           "END;");
  s.binds({":sref_id 3/4=1", ":sql_code 3/8=<null>", ":error_string 1/1024=<null>"});
  s.answer([refs](vyr::oci::ScriptedCall& c) {
    refs->srids.erase(std::stoll(c.value(":SREF_ID")));
    c.output(":sql_code", "0");
  });
  script_connection_end(s, "2", "EDITOR1");
  script_connection_end(s, "1");
}

// The plain SQL reads the running case sends as the admin, each answered from the
// models its script keeps: a text not named here stays refused.
inline std::map<std::string, std::function<std::string()>>& case_admin_reads() {
  static std::map<std::string, std::function<std::string()>> reads;
  return reads;
}

// The admin schema's state tree and versions as a case's script keeps them: STATES,
// STATE_LINEAGES, VERSIONS and the state locks, read by the back-end's queries and
// written by version_util's and lock_util's blocks as their answers see the values
// bound. A statement of another form is a fault of the model.
struct VersionTreeRows {
  struct State {
    std::string owner, created, closed;  // closed "<null>" while open
    int64_t lineage = 0, parent = 0;
  };
  struct Version {
    std::string owner;
    int64_t id = 0, status = 0, state = 0;
    std::string description, parent_name, parent_owner, parent_id, created;
  };
  std::map<int64_t, State> states;
  std::map<int64_t, std::vector<int64_t>> lineages;  // lineage name: its state ids
  std::map<std::string, Version> versions;             // by "OWNER.NAME"
  int64_t next_state = 1, version_ids = 1;
  vyr::oci::ScriptedOci* client = nullptr;  // its session's user is the packages' USER
  SharedRowsModel locks;                     // the state locks
  // The connections whose ends the model answers, by id with their users, and the end
  // statements seen: each must come once per connection.
  std::map<std::string, std::string> ends_expected;
  std::multiset<std::string> ends_seen;
  // Connections that are no server's (a case's own instance and shared state): their end
  // sends no sweep of the user's log files.
  std::set<std::string> without_log_sweep;
  // A connection's releases of all its locks before its end, by id: each sends the
  // end's four lock forms once more.
  std::map<std::string, size_t> lock_releases;
  static std::vector<std::string> end_forms(const std::string& user) {
    std::vector<std::string> forms = {
        "SELECT logfile_name, logfile_id, logfile_data_id, registration_id, flags, session_tag, column_name,"
        "logfile_data_db, logfile_data_owner, logfile_data_table FROM " + user + ".vyr_logfiles WHERE  MOD(flags,2) = 0 ",
        "DELETE FROM " + user + ".vyr_logfile_data WHERE logfile_data_id NOT IN (SELECT /*+ HASH_AJ */ "
        "logfile_data_id from " + user + ".vyr_logfiles)"};
    for (const char* kind : {"layer", "state", "table", "object"})
      forms.push_back(std::string("BEGIN /* Wendal plsql */ VYR.lock_util.delete_") + kind +
                      "_locks_by_vyr_id (:vyr_id);" + kBlockEnd);
    forms.push_back(std::string("BEGIN /* Wendal plsql */ VYR.pinfo_util.delete_pinfo (:vyr_id);") + kBlockEnd);
    return forms;
  }
  bool is_end(const std::string& sql) const {
    // Every form starts with one of these: no forms are made for any other statement.
    if (!sql.starts_with("SELECT logfile_name, ") && !sql.starts_with("DELETE FROM ") &&
        !sql.starts_with("BEGIN /* Wendal plsql */ VYR."))
      return false;
    for (const auto& [id, user] : ends_expected)
      for (const std::string& form : end_forms(user))
        if (sql == form) return true;
    return false;
  }
  // What of the connections' ends never came, or came twice.
  // A form of no connection id comes once for each connection of its user.
  std::string end_faults() const {
    std::string out;
    std::map<std::string, size_t> of_user;
    for (const auto& kv : ends_expected) of_user[kv.second] += !without_log_sweep.count(kv.first);
    for (const auto& [id, user] : ends_expected)
      for (const std::string& form : end_forms(user)) {
        const bool by_id = form.find(":vyr_id") != std::string::npos;
        if (!by_id && without_log_sweep.count(id)) continue;
        const bool lock_form = form.find("VYR.lock_util.") != std::string::npos;
        const auto released = lock_releases.find(id);
        const size_t n = ends_seen.count((by_id ? id + " " : "") + form),
                     want = (by_id ? 1 : of_user[user]) +
                            (lock_form && released != lock_releases.end() ? released->second : 0);
        if (n != want)
          out += "the end of connection " + id + " sent " + std::to_string(n) + " times (not " + std::to_string(want) +
                 "): " + form + "\n";
      }
    return out;
  }
  std::string faults;
  std::string now = "2026-12-30 08:00:00";
  // The same moment as seconds of the DBMS's clock: the clock reads local time, in the
  // zone the case's process runs in (1798617600 in UTC).
  static std::string now_seconds() {
    struct tm local {};
    local.tm_year = 2026 - 1900, local.tm_mon = 11, local.tm_mday = 30, local.tm_hour = 8, local.tm_isdst = -1;
    return std::to_string(int64_t(mktime(&local)));
  }

  VersionTreeRows() {
    states[0] = {"VYR", now, now, 0, 0};
    lineages[0] = {0};
    versions["VYR.DEFAULT"] = {"VYR", 1, 1, 0, "Instance default version.", "<null>", "<null>", "<null>", now};
  }
  // The connection each session named last in a value it bound, by the session's number.
  std::map<std::string, std::string> session_connections;
  std::string session_number() const {
    const std::string shown = client->session();
    const size_t at = shown.find("session=") + 8;
    return shown.substr(at, shown.find(';', at) - at);
  }
  // The connection of the session executing: the one it named, else the one connection
  // of its user whose end the model answers.
  std::string session_vyr_id() {
    if (const auto named = session_connections.find(session_number()); named != session_connections.end())
      return named->second;
    std::string id;
    for (const auto& [vyr_id, user] : ends_expected)
      if (user == session_user()) {
        if (!id.empty()) faults += "the state tree's model tells no connection of " + user + " from another\n";
        id = vyr_id;
      }
    if (id.empty()) faults += "the state tree's model knows no connection of " + session_user() + "\n";
    return id;
  }
  // The user of the session executing, as the scripted client shows the one touched last.
  std::string session_user() const {
    const std::string shown = client->session();
    // None before the first session.
    const size_t marker = shown.find(";user=");
    if (marker == std::string::npos) return "";
    const size_t at = marker + 6, end = shown.find(';', at);
    return shown.substr(at, end - at);
  }
  static constexpr const char* kHighestRegistration = "SELECT MAX(registration_id) FROM VYR.TABLE_REGISTRY";
  static constexpr const char* kModifiedInStates =
      "SELECT /*+ FIRST_ROWS */ registration_id FROM VYR.mvtables_modified WHERE state_id IN (select /*+ "
      "CARDINALITY (t 10) */ t.column_value from table (CAST (:numtab as VYR.vyrnumtab)) t)";
  static bool has(const std::string& sql, const char* part) { return sql.find(part) != std::string::npos; }
  bool knows(const std::string& sql, std::vector<std::string>* columns) const {
    if (has(sql, "FROM VYR.states WHERE state_id = :id") || has(sql, "FROM VYR.states WHERE parent_state_id = :id") ||
        has(sql, "FROM VYR.states WHERE state_id IN (SELECT state_id FROM VYR.versions WHERE state_id = :id)")) {
      *columns = {"STATE_ID", "OWNER", "CREATION_TIME", "CLOSING_TIME", "LINEAGE_NAME", "PARENT_STATE_ID"};
      return true;
    }
    if (has(sql, "lineage_id FROM   VYR.state_lineages")) {
      *columns = {"LINEAGE_ID"};
      return true;
    }
    if (has(sql, "creation_time FROM   VYR.versions") || has(sql, "creation_time FROM VYR.versions")) {
      *columns = {"NAME", "OWNER", "VERSION_ID", "STATUS", "STATE_ID", "DESCRIPTION", "PARENT_NAME", "PARENT_OWNER",
                  "PARENT_VERSION_ID", "CREATION_TIME"};
      return true;
    }
    if (is_end(sql)) {
      if (sql.rfind("SELECT", 0) == 0)
        *columns = {"LOGFILE_NAME", "LOGFILE_ID", "LOGFILE_DATA_ID", "REGISTRATION_ID", "FLAGS", "SESSION_TAG",
                    "COLUMN_NAME", "LOGFILE_DATA_DB", "LOGFILE_DATA_OWNER", "LOGFILE_DATA_TABLE"};
      return true;
    }
    if (sql == "SELECT SYSDATE FROM DUAL ") {
      *columns = {"SYSDATE"};
      return true;
    }
    if (sql == kHighestRegistration) {
      *columns = {"MAX(REGISTRATION_ID)"};
      return true;
    }
    if (sql == kModifiedInStates) {
      *columns = {"REGISTRATION_ID"};
      return true;
    }
    if (sql == "SELECT VYR.VERSION_ID_GENERATOR.NEXTVAL FROM dual") {
      *columns = {"NEXTVAL"};
      return true;
    }
    return locks.plays(sql) || has(sql, "VYR.version_util.");
  }
  // The values each form binds, by the part of its text that names it; a form not
  // listed, or other values bound, is a fault.
  bool binds_its_values(const vyr::oci::ScriptedCall& c, const std::string& bound) {
    static const std::vector<std::pair<std::string, std::vector<std::string>>> kForms = {
        {"VYR.lock_util.add_state_lock", {":AUTOLOCK", ":LOCK_TYPE", ":STATE_ID", ":VYR_ID"}},
        {"VYR.lock_util.delete_state_lock ", {":AUTOLOCK", ":STATE_ID", ":VYR_ID"}},
        // A conversion's lock: the user lock of its name and the table lock row.
        {"DBMS_LOCK.REQUEST (lock_handle, DBMS_LOCK.X_MODE, 0, FALSE)", {":LOCK_NAME", ":REGISTRATION_ID", ":VYR_ID"}},
        {"DBMS_LOCK.RELEASE (lock_handle)", {":LOCK_NAME", ":REGISTRATION_ID", ":VYR_ID"}},
        {"VYR.lock_util.add_layer_lock",
         {":AUTOLOCK", ":LAYER_ID", ":LOCK_TYPE", ":MAXX", ":MAXY", ":MINX", ":MINY", ":VYR_ID"}},
        {"VYR.lock_util.modify_layer_lock",
         {":AUTOLOCK", ":LAYER_ID", ":LOCK_TYPE", ":MAXX", ":MAXY", ":MINX", ":MINY", ":VYR_ID"}},
        {"VYR.lock_util.delete_layer_lock ", {":AUTOLOCK", ":LAYER_ID", ":VYR_ID"}},
        {"VYR.lock_util.add_table_lock", {":LOCK_TYPE", ":REGISTRATION_ID", ":VYR_ID"}},
        // A layer's locks: its exclusive lock while it is altered.
        {"VYR.lock_util.add_layer_lock",
         {":AUTOLOCK", ":LAYER_ID", ":LOCK_TYPE", ":MAXX", ":MAXY", ":MINX", ":MINY", ":VYR_ID"}},
        {"VYR.lock_util.delete_layer_lock ", {":AUTOLOCK", ":LAYER_ID", ":VYR_ID"}},
        {"VYR.lock_util.delete_table_lock ", {":REGISTRATION_ID", ":VYR_ID"}},
        {"FROM VYR.states WHERE state_id = :id", {":ID"}},
        {"FROM VYR.states WHERE parent_state_id = :id", {":ID"}},
        {"FROM VYR.states WHERE state_id IN (SELECT state_id FROM VYR.versions WHERE state_id = :id)", {":ID"}},
        {"VYR.lock_util.delete_object_lock (", {":APPLICATION_ID", ":AUTOLOCK", ":OBJECT_ID", ":OBJECT_TYPE", ":VYR_ID"}},
        {"VYR.version_util.delete_version ", {":NAME"}},
        {"VYR.version_util.rename_version ", {":NEW_NAME", ":OLD_NAME", ":OWNER"}},
        {"VYR.lock_util.add_object_lock",
         {":APPLICATION_ID", ":AUTOLOCK", ":LOCK_TYPE", ":OBJECT_ID", ":OBJECT_TYPE", ":VYR_ID"}},
        {"lineage_id FROM   VYR.state_lineages", {":LINEAGE_NAME", ":STATE_ID"}},
        {"creation_time FROM   VYR.versions", {}},
        {"FROM VYR.versions WHERE owner = :owner AND name = :name", {":NAME", ":OWNER"}},
        {"FROM VYR.versions WHERE version_id = :version_id", {":VERSION_ID"}},
        {"VYR.version_util.insert_state ",
         {":NEW_LINEAGE_NAME", ":NEW_STATE_ID", ":NEW_STATE_TIME", ":OPEN_OR_CLOSED", ":PARENT_LINEAGE_NAME",
          ":PARENT_STATE_ID"}},
        {"VYR.version_util.new_edit_state ", {":NEW_LINEAGE_NAME", ":NEW_STATE_ID", ":NEW_STATE_TIME", ":PARENT_STATE_ID"}},
        {"VYR.version_util.touch_lineage ", {":LINEAGE_NAME", ":TIME_LAST_MODIFIED"}},
        {"VYR.version_util.close_state ", {":CLOSING_TIME", ":STATE_ID"}},
        {"VYR.version_util.insert_version ",
         {":DESCRIPTION", ":NAME", ":NAME_RULE", ":NEW_VERSION_NAME", ":OWNER", ":PARENT_NAME", ":PARENT_OWNER",
          ":PARENT_VERSION_ID", ":STATE_ID", ":STATUS", ":VERSION_ID"}},
        {"VYR.version_util.change_version_state(", {":NAME", ":NEW_STATE_ID", ":OLD_STATE_ID"}},
        {"VYR.version_util.change_version_state_in_trans(", {":NAME", ":NEW_STATE_ID", ":OLD_STATE_ID"}},
        {"SELECT VYR.VERSION_ID_GENERATOR.NEXTVAL FROM dual", {}},
        {kHighestRegistration, {}},
        {"VYR.version_util.range_delete_ok (", {":END_ID", ":START_ID"}},
        {"SELECT SYSDATE FROM DUAL ", {}},
        {"VYR.version_util.delete_states (", {":STATE_LIST"}},
        {kModifiedInStates, {":NUMTAB"}},
    };
    for (const auto& [part, values] : kForms) {
      if (!has(c.sql, part.c_str())) continue;
      std::vector<std::string> keys = values;
      // A scan of the versions under a caller's terms binds their values as :w1, :w2...
      if (part == "creation_time FROM   VYR.versions")
        for (const auto& [term, marker] : version_scan_terms(c.sql)) keys.push_back(marker);
      if (has(c.sql, ":sql_code")) keys.insert(keys.end(), {":ERROR_STRING", ":SQL_CODE"});
      std::sort(keys.begin(), keys.end());
      std::vector<std::string> seen;
      for (const auto& kv : c.bound) seen.push_back(kv.first);
      if (seen == keys) return true;
      faults += "the state tree's model: \"" + c.sql + "\" bound" + bound + "\n";
      return false;
    }
    faults += "the state tree's model answers no \"" + c.sql + "\"\n";
    return false;
  }
  // The terms of a version scan's condition, "column = :wN" or "column <> :wN" joined
  // by AND on a version's name, owner, state, status or id: ((column, operator), marker)
  // each; none for another condition.
  static std::vector<std::pair<std::pair<std::string, std::string>, std::string>> version_scan_terms(
      const std::string& sql) {
    static const std::string kFrom = "creation_time FROM   VYR.versions WHERE ";
    const size_t at = sql.find(kFrom);
    if (at == std::string::npos) return {};
    static const vyr::testing::TextPattern term(R"((name|owner|state_id|status|version_id) (=|<>) :(w\d+))", vyr::testing::TextCase::kept);
    std::vector<std::pair<std::pair<std::string, std::string>, std::string>> out;
    const std::string where = sql.substr(at + kFrom.size());
    for (size_t from = 0; from <= where.size();) {
      size_t end = where.find(" AND ", from);
      if (end == std::string::npos) end = where.size();
      vyr::testing::TextMatch m;
      const std::string one = where.substr(from, end - from);
      if (!vyr::testing::text_match(one, m, term)) return {};
      std::string marker = ":" + m[3].str();
      std::transform(marker.begin(), marker.end(), marker.begin(), ::toupper);
      out.push_back({{m[1], m[2]}, marker});
      from = end + 5;
    }
    return out;
  }
  // The values a package form binds, as the tree holds them: the connection's own id,
  // states and lineages that are there, the caller as owner. A value the tree does not
  // hold is the back-end's fault, named with the form.
  bool values_hold(const vyr::oci::ScriptedCall& c, const std::string& bound) {
    const std::string& sql = c.sql;
    std::string wrong;
    const auto state_of = [&](const char* bind) -> const State* {
      const auto found = states.find(std::atoll(c.value(bind).c_str()));
      if (found == states.end()) wrong += std::string(" ") + bind + " names no state;";
      return found == states.end() ? nullptr : &found->second;
    };
    // An administration tool's instance has drawn no connection id: it goes by 0.
    const auto holds_an_id = [&] {
      for (const auto& [id, user] : ends_expected)
        if (user == session_user()) return true;
      return false;
    };
    if (c.bound.count(":VYR_ID") && c.value(":VYR_ID") == "0" && !holds_an_id()) {
    } else if (c.bound.count(":VYR_ID")) {
      const auto id = ends_expected.find(c.value(":VYR_ID"));
      if (id == ends_expected.end() || id->second != session_user()) wrong += " :VYR_ID is no connection of the caller;";
      else session_connections[session_number()] = id->first;
    }
    if (has(sql, "VYR.version_util.insert_state ") || has(sql, "VYR.version_util.new_edit_state ")) {
      const State* parent = state_of(":PARENT_STATE_ID");
      if (has(sql, "insert_state ") && parent && c.value(":PARENT_LINEAGE_NAME") != std::to_string(parent->lineage))
        wrong += " :PARENT_LINEAGE_NAME is not the parent's lineage;";
      if (has(sql, "insert_state ") && c.value(":OPEN_OR_CLOSED") != "1" && c.value(":OPEN_OR_CLOSED") != "2")
        wrong += " :OPEN_OR_CLOSED is neither 1 nor 2;";
    } else if (has(sql, "VYR.version_util.close_state ")) {
      if (const State* s = state_of(":STATE_ID"); s && s->closed != "<null>") wrong += " the state is closed already;";
    } else if (has(sql, "VYR.version_util.insert_version ")) {
      state_of(":STATE_ID");
      if (c.value(":OWNER") != session_user()) wrong += " :OWNER is not the caller;";
      const std::string parent = c.value(":PARENT_OWNER") + "." + c.value(":PARENT_NAME");
      if (c.value(":PARENT_NAME") != "<null>" && !versions.count(parent)) wrong += " the parent version is not there;";
    } else if (has(sql, "VYR.version_util.change_version_state(") ||
               has(sql, "VYR.version_util.change_version_state_in_trans(")) {
      state_of(":NEW_STATE_ID");
    } else if (has(sql, "VYR.version_util.touch_lineage ")) {
      // Lineage -1 is the whole tree's stamp, moved when a version moves onto a state.
      const int64_t lineage = std::atoll(c.value(":LINEAGE_NAME").c_str());
      if (lineage != -1 && !lineages.count(lineage)) wrong += " :LINEAGE_NAME names no lineage;";
    }
    if (wrong.empty()) return true;
    faults += "the state tree's model: \"" + sql + "\" bound" + bound + ":" + wrong + "\n";
    return false;
  }
  void answer(vyr::oci::ScriptedCall& c) {
    const std::string& sql = c.sql;
    std::string b;
    for (auto& [k, v] : c.bound) b += " " + k + "=" + v;
    if (!is_end(sql) && (!binds_its_values(c, b) || !values_hold(c, b))) return;
    // The state locks are lock_util's, as the shared-state model plays them.
    if (has(sql, "VYR.lock_util.")) {
      if (is_end(sql)) {
        if (c.bound.size() != 3 || !ends_expected.count(c.value(":VYR_ID")))
          faults += "an end bound other values: " + b + "\n";
        ends_seen.insert(c.value(":VYR_ID") + " " + sql);
      }
      return locks.play(c);
    }
    if (is_end(sql)) {
      const bool by_id = sql.find(":vyr_id") != std::string::npos;
      if (by_id && (c.bound.size() != 3 || !ends_expected.count(c.value(":VYR_ID"))))
        faults += "an end bound other values: " + b + "\n";
      ends_seen.insert((by_id ? c.value(":VYR_ID") + " " : "") + sql);
    } else if (sql == "SELECT SYSDATE FROM DUAL ") {
      c.rows.push_back({now});
    } else if (has(sql, "VYR.version_util.delete_states (")) {
      for (const std::string& id : plsql_table_elements(c.value(":STATE_LIST"))) {
        const int64_t gone = std::stoll(id);
        states.erase(gone);
        for (auto& [name, ids] : lineages) ids.erase(std::remove(ids.begin(), ids.end(), gone), ids.end());
      }
    } else if (has(sql, "VYR.version_util.range_delete_ok (")) {
      // A range a version stands in may not go.
      const int64_t low = std::stoll(c.value(":START_ID")), high = std::stoll(c.value(":END_ID"));
      for (const auto& kv : versions)
        if (kv.second.state >= low && kv.second.state <= high) {
          c.output(":sql_code", "-20179");
          c.output(":error_string", "ORA-20179: a version stands on the range");
          return;
        }
    } else if (sql == kHighestRegistration) {
      // No table is registered: MAX of no rows.
      c.rows.push_back({"<null>"});
    } else if (sql == kModifiedInStates) {
      // No versioned table is modified in any state.
    } else if (sql == "SELECT VYR.VERSION_ID_GENERATOR.NEXTVAL FROM dual") {
      c.rows.push_back({std::to_string(++version_ids)});
    } else if (has(sql, "FROM VYR.states WHERE ")) {
      // One state by id, its children, or the state if a version stands on it.
      const int64_t id = std::stoll(c.value(":ID"));
      const bool children = has(sql, "parent_state_id = :id"), versioned = has(sql, "FROM VYR.versions");
      bool used = false;
      for (const auto& kv : versions) used = used || kv.second.state == id;
      for (const auto& [state_id, st] : states) {
        if (children ? (st.parent != id || state_id == id) : state_id != id) continue;
        if (versioned && !used) continue;
        c.rows.push_back({std::to_string(state_id), st.owner, st.created, st.closed, std::to_string(st.lineage),
                          std::to_string(st.parent)});
      }
    } else if (has(sql, "lineage_id FROM   VYR.state_lineages")) {
      const int64_t upto = std::stoll(c.value(":STATE_ID"));
      for (int64_t id : lineages[std::stoll(c.value(":LINEAGE_NAME"))])
        if (id <= upto) c.rows.push_back({std::to_string(id)});
    } else if (has(sql, "creation_time FROM   VYR.versions") || has(sql, "creation_time FROM VYR.versions")) {
      const bool one = has(sql, " WHERE owner = :owner AND name = :name");
      const bool by_id = has(sql, " WHERE version_id = :version_id");
      const auto terms = version_scan_terms(sql);
      if (!one && !by_id && has(sql, " WHERE ") && terms.empty())
        faults += "the state tree's model reads no versions where: " + sql + "\n";
      for (const auto& [key, v] : versions) {
        const std::string name = key.substr(key.find('.') + 1);
        if (one && (v.owner != c.value(":OWNER") || name != c.value(":NAME"))) continue;
        if (by_id && std::to_string(v.id) != c.value(":VERSION_ID")) continue;
        bool meets = true;
        for (const auto& [term, marker] : terms) {
          const std::string& column = term.first;
          const std::string have = column == "name" ? name : column == "owner" ? v.owner
                                   : column == "state_id" ? std::to_string(v.state)
                                   : column == "status" ? std::to_string(v.status) : std::to_string(v.id);
          meets = meets && ((have == c.value(marker.c_str())) == (term.second == "="));
        }
        if (!meets) continue;
        c.rows.push_back({name, v.owner, std::to_string(v.id), std::to_string(v.status), std::to_string(v.state),
                          v.description, v.parent_name, v.parent_owner, v.parent_id, v.created});
      }
    } else if (has(sql, "VYR.version_util.insert_version")) {
      const std::string key = c.value(":OWNER") + "." + c.value(":NAME");
      if (versions.count(key)) {
        c.output(":sql_code", "-20177");
        c.output(":error_string", "ORA-20177: version exists");
        return;
      }
      int64_t id = 1;
      for (const auto& kv : versions) id = std::max(id, kv.second.id + 1);
      versions[key] = {c.value(":OWNER"), id, std::stoll(c.value(":STATUS")), std::stoll(c.value(":STATE_ID")),
                       c.value(":DESCRIPTION"), c.value(":PARENT_NAME"), c.value(":PARENT_OWNER"),
                       c.value(":PARENT_VERSION_ID"), now};
      c.output(":new_version_name", c.value(":NAME"));
    } else if (has(sql, "VYR.version_util.delete_version ")) {
      if (!versions.erase(c.value(":NAME"))) {
        c.output(":sql_code", "-20126");
        c.output(":error_string", "ORA-20126: no such version");
        return;
      }
    } else if (has(sql, "VYR.version_util.rename_version ")) {
      const auto found = versions.find(c.value(":OWNER") + "." + c.value(":OLD_NAME"));
      const std::string renamed = c.value(":OWNER") + "." + c.value(":NEW_NAME");
      if (found == versions.end() || versions.count(renamed)) {
        c.output(":sql_code", found == versions.end() ? "-20126" : "-20177");
        c.output(":error_string", found == versions.end() ? "ORA-20126: no such version" : "ORA-20177: version exists");
        return;
      }
      auto v = found->second;
      versions.erase(found);
      versions[renamed] = v;
    } else if (has(sql, "VYR.version_util.change_version_state")) {
      const auto found = versions.find(c.value(":NAME"));
      if (found == versions.end() || std::to_string(found->second.state) != c.value(":OLD_STATE_ID")) {
        c.output(":sql_code", "-20126");
        c.output(":error_string", "ORA-20126: the version moved");
        return;
      }
      found->second.state = std::stoll(c.value(":NEW_STATE_ID"));
    } else if (has(sql, "VYR.version_util.insert_state ") || has(sql, "VYR.version_util.new_edit_state ")) {
      const int64_t parent = std::stoll(c.value(":PARENT_STATE_ID"));
      const int64_t id = next_state++;
      // The parent's lineage goes on when the parent is its lineage's last state.
      const int64_t parent_lineage = states[parent].lineage;
      const int64_t lineage = lineages[parent_lineage].back() == parent ? parent_lineage : id;
      if (lineage == id) {
        for (int64_t s : lineages[parent_lineage])
          if (s <= parent) lineages[id].push_back(s);
      }
      lineages[lineage].push_back(id);
      states[id] = {session_user(), now, "<null>", lineage, parent};
      // A new edit state closes its parent and is the caller's connection's, locked
      // exclusively: nothing can conflict with a state just made.
      if (has(sql, "VYR.version_util.new_edit_state ")) {
        if (states[parent].closed == "<null>") states[parent].closed = now;
        vyr::oci::ScriptedCall lock;
        lock.sql = "VYR.lock_util.add_state_lock (";
        lock.bound = {{":VYR_ID", session_vyr_id()}, {":STATE_ID", std::to_string(id)}, {":AUTOLOCK", "N"},
                      {":LOCK_TYPE", "E"}};
        locks.play(lock);
      }
      c.output(":new_state_id", std::to_string(id));
      c.output(":new_lineage_name", std::to_string(lineage));
      c.output(":new_state_time", now);
    } else if (has(sql, "VYR.version_util.close_state ")) {
      states[std::stoll(c.value(":STATE_ID"))].closed = now;
      c.output(":closing_time", now);
    }
    c.output(":sql_code", "0");
  }
};

// The state tree the running case's script keeps, null when it keeps none.
inline std::shared_ptr<VersionTreeRows>& case_version_tree() {
  static std::shared_ptr<VersionTreeRows> rows;
  return rows;
}

// editor1's (id 1) and editor2's (id 2) servers over the state tree's model, which also
// answers their ends, side by side in no order.
inline std::shared_ptr<VersionTreeRows> script_version_tree_servers(vyr::oci::ScriptedOci& s) {
  auto tree = std::make_shared<VersionTreeRows>();
  tree->client = &s;
  case_version_tree() = tree;
  script_thread_start(s, "EDITOR1", "1");
  script_thread_start(s, "EDITOR2", "2");
  tree->ends_expected = {{"1", "EDITOR1"}, {"2", "EDITOR2"}};
  s.model([tree](const std::string& sql, std::vector<std::string>* columns) { return tree->knows(sql, columns); },
          [tree](vyr::oci::ScriptedCall& c) { tree->answer(c); });
  return tree;
}

// editor1 makes and closes a state, a private version on it and a public one on
// DEFAULT's state; editor2 may move neither onto editor1's private state, nor make a
// dotted name; his own closed state moves the public version forward, never back.
inline void script_versions_moved_forward(vyr::oci::ScriptedOci& s) {
  auto tree = script_version_tree_servers(s);
  // The case's reads of the versions, answered from the model's rows.
  case_admin_reads()["SELECT string_agg(name || ':' || state_id, ',' ORDER BY name) FROM vyr.vyr_versions"] = [tree] {
    std::map<std::string, int64_t> by_name;
    for (const auto& [key, v] : tree->versions) by_name[key.substr(key.find('.') + 1)] = v.state;
    std::string out;
    for (const auto& [name, state] : by_name) out += (out.empty() ? "" : ",") + name + ":" + std::to_string(state);
    return out;
  };
  case_admin_reads()["SELECT state_id FROM vyr.vyr_versions WHERE name = 'pub'"] = [tree] {
    for (const auto& [key, v] : tree->versions)
      if (key.substr(key.find('.') + 1) == "pub") return std::to_string(v.state);
    return std::string();
  };
}

// editor1 and editor2 build, lock and delete states 1 to 3; the case's version
// 'shared' of editor1 on state 2, written and deleted as plain rows, is the model's.
inline void script_state_tree_of_two_users(vyr::oci::ScriptedOci& s) {
  auto tree = script_version_tree_servers(s);
  auto& reads = case_admin_reads();
  for (int64_t id = 1; id <= 3; ++id)
    reads["SELECT count(*) FROM vyr.vyr_states WHERE state_id = " + std::to_string(id)] = [tree, id] {
      return std::to_string(tree->states.count(id));
    };
  reads["INSERT INTO vyr.vyr_versions (name, owner, version_id, status, state_id, description, parent_name, "
        "parent_owner, parent_version_id, creation_time) VALUES ('shared', 'editor1', 500, 1, 2, 'd', 'DEFAULT', "
        "'vyr', 1, LOCALTIMESTAMP)"] = [tree] {
    tree->versions["EDITOR1.shared"] = {"EDITOR1", 500, 1, 2, "d", "DEFAULT", "VYR", "1", tree->now};
    return std::string();
  };
  reads["DELETE FROM vyr.vyr_versions WHERE name = 'shared'"] = [tree] {
    tree->versions.erase("EDITOR1.shared");
    return std::string();
  };
  reads["SELECT count(*) FROM vyr.vyr_state_locks WHERE lock_type <> 'M'"] = [tree] {
    return std::to_string(tree->locks.count_locks([](const auto& l) { return l.what == 'S' && l.lock_type != 'M'; }));
  };
  reads["SELECT count(*) FROM vyr.vyr_state_locks"] = [tree] {
    return std::to_string(tree->locks.count_locks([](const auto& l) { return l.what == 'S'; }));
  };
}

// The process rows of the admin schema as a case's script keeps them, by connection id
// with their owners, and pinfo_util's id generator: a bed session's held ids and the
// admin's row under the next id are written here, a server's rows by its insert blocks.
struct ProcessIds {
  int64_t next = 1;  // the id get_vyr_id hands out next
  std::map<int64_t, std::string> owners;
  int64_t owned_by(const std::string& owner) const {
    int64_t n = 0;
    for (const auto& kv : owners) n += kv.second == owner;
    return n;
  }
};

// The process rows the running case's script keeps, null when it keeps none.
inline std::shared_ptr<ProcessIds>& case_process_ids() {
  static std::shared_ptr<ProcessIds> rows;
  return rows;
}

// editor2's session holds ids 1 to 200 and the admin's row holds 201, the generator's
// next: editor1's server draws 201, whose row pinfo_util refuses as another login's
// (-20025), closes and draws 202.
inline void script_start_past_held_ids(vyr::oci::ScriptedOci& s) {
  auto ids = std::make_shared<ProcessIds>();
  case_process_ids() = ids;
  auto& reads = case_admin_reads();
  reads["SELECT count(*) FROM vyr.vyr_process_information WHERE owner = 'editor2'"] = [ids] {
    return std::to_string(ids->owned_by("EDITOR2"));
  };
  reads["SELECT base_id FROM vyr.vyr_object_ids WHERE id_type = 12"] = [ids] { return std::to_string(ids->next); };
  for (int64_t id : {201, 202})
    reads["SELECT owner FROM vyr.vyr_process_information WHERE vyr_id = " + std::to_string(id)] = [ids, id] {
      return ids->owners.count(id) ? ids->owners.at(id) : std::string();
    };
  OpenAnswers open;
  open.user = "EDITOR1";
  script_open(s, open);
  script_release(s);
  script_status(s);
  script_status(s);
  script_config_read(s);
  script_vyr_id(s, "201");
  script_pinfo_insert(s, "201", true);
  s.answer([ids](vyr::oci::ScriptedCall& c) {
    // Held by the admin's row: the package's refusal of another login's id.
    if (ids->owners.count(201) && ids->owners.at(201) != "EDITOR1") {
      c.output(":sql_code", "-20025");
      c.output(":error_string", "ORA-20025: process row of another user");
    }
  });
  // The refused id's row and locks are the admin's: the close that follows sends nothing
  // for them.
  script_vyr_id(s, "202");
  script_pinfo_insert(s, "202", true);
  s.answer([ids](vyr::oci::ScriptedCall&) { ids->owners[202] = "EDITOR1"; });
  script_pinfo_read(s, "202", "EDITOR1", true);
  script_connection_end(s, "202", "EDITOR1");
}

// editor1's XML schema requests: the DBMS registers the schema under its URL, so the
// evolution, the description and the deletion that follow find it; the requests the
// server refuses (no document, no location) send nothing.
inline void script_xml_schema_requests(vyr::oci::ScriptedOci& s) {
  script_thread_start(s, "EDITOR1", "1");
  const std::string url = "http://x/s.xsd";
  const std::string xsd = "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"/>";
  const std::string url_bind = ":SchemaURL 5/" + std::to_string(url.size() * 2 + 2) + "=" + url;
  const std::string result = ":sql_code 3/4=0; :error_string 5/1024=";
  const std::string tail = " EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;";
  const auto long_bind = [](const char* name, const std::string& v) {
    return std::string(name) + " 8/" + std::to_string(v.size() * 2) + "=" + v;
  };
  const auto purge_ids = [&]() {
    s.expect("SELECT SCHEMA_ID FROM ALL_XML_SCHEMAS WHERE OWNER = :owner AND SCHEMA_URL = :url AND HIDDEN = 'YES' AND "
             "BINARY = 'YES'");
    s.binds({":owner 1/14=EDITOR1; :url 1/" + std::to_string(url.size() * 2) + "=" + url});
    s.column("SCHEMA_ID", SQLT_CHR, 64);
  };
  s.expect(("DECLARE SchemaURL       VARCHAR2(767); SchemaDoc       CLOB; BEGIN DBMS_XMLSCHEMA.registerSchema("
            "schemaurl => :SchemaURL, schemadoc => :SchemaDoc, local     => TRUE, genTypes  => FALSE, genBean   => "
            "FALSE, genTables => TRUE, force     => FALSE, options =>  0 );" + tail)
               .c_str());
  s.binds({url_bind + "; " + long_bind(":SchemaDoc", xsd) + "; " + result});
  s.expect(("DECLARE SchemaURL       VARCHAR2(767); NewSchemaDoc    CLOB; xmlDoc          XMLType; BEGIN SchemaURL   "
            "  := :SchemaURL; NewSchemaDoc  := :NewSchemaDoc; xmlDoc        := XMLType(NewSchemaDoc);"
            "DBMS_XMLSCHEMA.copyEvolve( schemaurls => xdb$string_list_t(SchemaURL), newschemas => "
            "XMLSequenceType(xmlDoc), options => DBMS_XMLSCHEMA.COPYEVOLVE_BINARY_XML);" + tail)
               .c_str());
  s.binds({url_bind + "; " + long_bind(":NewSchemaDoc", xsd) + "; " + result});
  purge_ids();
  s.expect("SELECT owner, schema_url, local, hier_type, binary, hidden FROM ALL_XML_SCHEMAS WHERE UPPER(schema_url) = "
           "UPPER(:url) AND UPPER(owner) = UPPER(:owner)");
  s.binds({":url 1/" + std::to_string(url.size() * 2) + "=" + url + "; :owner 1/14=EDITOR1"});
  s.row({"EDITOR1", url.c_str(), "YES", "CONTENTS", "NO", "NO"});
  s.expect(("DECLARE BEGIN DBMS_XMLSCHEMA.DELETESCHEMA(:SchemaURL, DBMS_XMLSCHEMA.DELETE_RESTRICT);" + tail).c_str());
  s.binds({url_bind + "; " + result});
  purge_ids();
  script_connection_end(s, "1", "EDITOR1");
}

// editor1 registers a schema under the URL gis.deeds, evolves, describes and deletes it
// (no hidden copy to purge after either); then evolves and deletes it again and asks for
// it, each the DBMS's error or no row; a document the DBMS refuses is its error.
inline void script_xml_schema_life(vyr::oci::ScriptedOci& s) {
  script_thread_start(s, "EDITOR1", "1");
  const std::string url = "gis.deeds";
  const std::string xsd =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
      "targetNamespace=\"urn:deeds\"><xs:annotation><xs:documentation>owner's deed</xs:documentation></xs:annotation>"
      "<xs:element name=\"deed\"/></xs:schema>";
  const auto url_bind = [](const std::string& u) { return ":SchemaURL 5/" + std::to_string(u.size() * 2 + 2) + "=" + u; };
  const std::string result = ":sql_code 3/4=0; :error_string 5/1024=";
  const std::string tail = " EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;";
  const auto long_bind = [](const char* name, const std::string& v) {
    return std::string(name) + " 8/" + std::to_string(v.size() * 2) + "=" + v;
  };
  const auto refused = [&](const char* code, const char* text) {
    s.output(":sql_code", code);
    s.output(":error_string", text);
  };
  const std::string register_block =
      "DECLARE SchemaURL       VARCHAR2(767); SchemaDoc       CLOB; BEGIN DBMS_XMLSCHEMA.registerSchema("
      "schemaurl => :SchemaURL, schemadoc => :SchemaDoc, local     => TRUE, genTypes  => FALSE, genBean   => "
      "FALSE, genTables => TRUE, force     => FALSE, options =>  0 );" +
      tail;
  const std::string evolve_block =
      "DECLARE SchemaURL       VARCHAR2(767); NewSchemaDoc    CLOB; xmlDoc          XMLType; BEGIN SchemaURL   "
      "  := :SchemaURL; NewSchemaDoc  := :NewSchemaDoc; xmlDoc        := XMLType(NewSchemaDoc);"
      "DBMS_XMLSCHEMA.copyEvolve( schemaurls => xdb$string_list_t(SchemaURL), newschemas => "
      "XMLSequenceType(xmlDoc), options => 0);" +
      tail;
  const std::string delete_block =
      "DECLARE BEGIN DBMS_XMLSCHEMA.DELETESCHEMA(:SchemaURL, DBMS_XMLSCHEMA.DELETE_CASCADE);" + tail;
  const auto purge_ids = [&]() {
    s.expect("SELECT SCHEMA_ID FROM ALL_XML_SCHEMAS WHERE OWNER = :owner AND SCHEMA_URL = :url AND HIDDEN = 'YES' AND "
             "BINARY = 'YES'");
    s.binds({":owner 1/14=EDITOR1; :url 1/" + std::to_string(url.size() * 2) + "=" + url});
    s.column("SCHEMA_ID", SQLT_CHR, 64);
  };
  const auto described = [&]() {
    s.expect("SELECT owner, schema_url, local, hier_type, binary, hidden FROM ALL_XML_SCHEMAS WHERE UPPER(schema_url) = "
             "UPPER(:url) AND UPPER(owner) = UPPER(:owner)");
    s.binds({":url 1/" + std::to_string(url.size() * 2) + "=" + url + "; :owner 1/14=EDITOR1"});
  };
  const char* not_there = "ORA-31000: Resource 'gis.deeds' is not an XDB schema document";
  s.expect(register_block.c_str());
  s.binds({url_bind(url) + "; " + long_bind(":SchemaDoc", xsd) + "; " + result});
  s.expect(evolve_block.c_str());
  s.binds({url_bind(url) + "; " + long_bind(":NewSchemaDoc", xsd) + "; " + result});
  purge_ids();
  described();
  s.row({"EDITOR1", url.c_str(), "YES", "CONTENTS", "NO", "NO"});
  s.expect(delete_block.c_str());
  s.binds({url_bind(url) + "; " + result});
  purge_ids();
  // Gone: the evolution and the deletion are refused by the DBMS, the description finds no row.
  s.expect(evolve_block.c_str());
  s.binds({url_bind(url) + "; " + long_bind(":NewSchemaDoc", xsd) + "; " + result});
  refused("-31000", not_there);
  s.expect(delete_block.c_str());
  s.binds({url_bind(url) + "; " + result});
  refused("-31000", not_there);
  described();
  s.column("OWNER", SQLT_CHR, 64);
  // A document the DBMS cannot take.
  s.expect(register_block.c_str());
  s.binds({url_bind("gis.plots") + "; " + long_bind(":SchemaDoc", "<plot/>") + "; " + result});
  refused("-31011", "ORA-31011: XML parsing failed");
  script_connection_end(s, "1", "EDITOR1");
}

// editor1 asks the tags of documents: the server parses them itself, the DBMS is asked
// nothing between the session's start and its end.
inline void script_document_tags(vyr::oci::ScriptedOci& s) {
  script_thread_start(s, "EDITOR1", "1");
  script_connection_end(s, "1", "EDITOR1");
}

// editor1 (id 1) asks the DBMS's naming: only the attribute expressions read PARCELS'
// layer, by its table, column and owner.
inline void script_naming_answers(vyr::oci::ScriptedOci& s) {
  layer_of_edit_cases();
  script_thread_start(s, "EDITOR1", "1");
  // The layer cache reads the engine's stamps as the clock has it: answered whenever
  // they come.
  s.model([](const std::string& sql, std::vector<std::string>* columns) {
            *columns = {"TABLE_NAME", "TIME_LAST_MODIFIED"};
            return sql == "SELECT table_name, time_last_modified FROM   VYR.vyr_tables_modified ";
          },
          [](vyr::oci::ScriptedCall& c) {
            for (const char* t : {"LAYERS", "STATES", "TABLE_REGISTRY", "VYR_XML_COLUMNS", "VYR_ARCHIVES"})
              c.rows.push_back({t, "2026-01-01 00:00:00"});
          });
  script_parcels_layer_by_column(s);
  script_connection_end(s, "1", "EDITOR1");
}

inline const std::map<std::string, CaseScript>& server_case_scripts() {
  static const std::map<std::string, CaseScript> table = {
      {"ServerOnOracle.ThreadServesTheSequenceAndEndsItsSession", script_thread_session},
      {"ServerOnOracle.LostClientLeavesNoProcessRowNorTransaction", script_lost_client},
      {"TwoSessionsOnOracle.ASecondSessionSeesTheFirstsProcessRowLockAndLogFile", script_two_sessions},
      {"TwoSessionsOnOracle.TheAdminEndsAnotherConnectionAfterItsRightsAreRead", script_terminate_session},
      {"CatalogOnOracle.LocatorsOfTwoUsers", script_locators_of_two_users},
      {"DbmsNamingOnOracle.NamingAnswersOfTheDbms", script_naming_answers},
      {"ConfigOnOracle.ServerParametersAreSetByTheAdministratorAndReadByAll", script_server_parameters},
      {"PluginOnOracle.AQueryPlugInMakesTheRowsAndAsksItsOwnConnection", script_plugin_session},
      {"PluginOnOracle.AQuerysRowsGoThroughThePlugInOnTheirWayToTheClient", script_plugin_on_query},
      {"PluginOnOracle.LibrariesOutsideTheInstallationOrIncompleteAreRefused", script_plugin_session},
      {"PluginOnOracle.AnInsertPlugInTakesEachRowAloneAndInBuffers", script_plugin_session},
      {"ConfigOnOracle.DbtuneListImportExportAndChangesByTheAdministratorOnly", script_dbtune_road},
      {"CatalogOnOracle.GrantAndRevokeOnAPlainTable", script_grant_and_revoke},
      {"TablesOnOracle.TableCreateInsideAUserTransactionIsRefused", script_table_create_inside_transaction},
      {"EditOnOracle.UnregisteredTableIsEditedByItsKey", script_unregistered_table_edits},
      {"EditOnOracle.AFaultyShapeIsNamedByItsRowInTheBuffer", script_faulty_shape_in_a_buffer},
      {"EditOnOracle.ALayerBeingEditedByTheConnectionsStreamStaysUntilTheStreamIsFreed", script_layer_in_use},
      {"EditOnOracle.ExecuteWithNothingPreparedLeavesTheChannelInStep", script_execute_with_nothing_prepared},
      {"TablesOnOracle.ColumnStatisticsOverTheClientsCondition", script_column_statistics},
      {"EditOnOracle.UpdatesByIdLockTheRowsOldAndNewShapeAgainstAnotherUsersArea", script_updates_lock_areas},
      {"EditOnOracle.BufferedRowsInAnotherUsersLockedAreaAreRefusedUnderAutomaticLocking",
       script_buffered_rows_locked_area},
      {"CatalogOnOracle.SpatialReferencesListedFetchedAndChangedByTheAdministrator", script_spatial_references},
      {"VersionsOnOracle.OtherUsersMoveVersionsOnlyForwardToStatesTheyMayRead", script_versions_moved_forward},
      {"VersionsOnOracle.StateTreeOfTwoUsers", script_state_tree_of_two_users},
      {"VersionsOnOracle.AConnectionStartsWhileTheNextIdsAreHeld", script_start_past_held_ids},
      {"XmlColumnsOnOracle.SchemaRequestsAnswerNotSupportedAndTheSessionGoesOn", script_xml_schema_requests},
      {"XmlColumnsOnOracle.SchemasAreMadeReplacedDescribedAndDropped", script_xml_schema_life},
      {"XmlColumnsOnOracle.DocumentTagsNeverFetchExternalEntitiesAndBoundExpansion", script_document_tags},
      {"XmlColumnsOnOracle.ADocumentsTagsFillTheIndexRecordItCameWith", script_document_tags},
      {"XmlColumnsOnOracle.DocumentTagsFollowTheDatabasesNameRule", script_document_tags},
  };
  return table;
}

}  // namespace vyr::ora::testing
