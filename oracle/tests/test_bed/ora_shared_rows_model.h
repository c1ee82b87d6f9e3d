// A small model of the admin schema's shared-state tables for the scripted Oracle client:
// the process rows and the four kinds of lock row, changed only through the blocks of
// pinfo_util and lock_util as Oracle's store sends them, and read by its queries. The
// packages lie outside the engine; the model answers as a conforming one does: it numbers
// the connections, refuses a lock that conflicts with another connection's (-20049) and
// a release of a lock not held (-20048). Statements it does not know stay the client's
// faults.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "vyr/oci/scripted.h"

namespace vyr::ora::testing {

// Answers scripted Oracle statements by looking for known names in their text and working on rows
// held in memory. A text is first recognised by knows, or by plays when a larger model is in
// front, and then played by answer, which hands lock blocks on to lock_call. There the binds
// become a Lock, which conflict compares with the rows in locks_ before place adds it, while
// release and drop_all take rows out. Lock table queries go through reads, which install does not
// wire up, so an enclosing model has to call it. The lock reads and blocks share locks_, so a read
// sees what earlier blocks left there.
class SharedRowsModel {
 public:
  struct Process {
    int64_t server_id = 0;
    std::string direct, sysname, nodename, xdr;
  };
  struct Lock {
    // Letters, not an enum: locks_of, conflict, the scans and lock_call's kinds all use the same
    // four, so a new kind needs a branch in each of them.
    char what;  // 'L' layer, 'S' state, 'T' table, 'O' object
    // The target is a layer, state, registration or object id depending on the kind; type and app
    // are filled for object locks and stay 0 for the rest.
    int64_t vyr_id, target, type = 0, app = 0;
    // In lock_type, 'E' and 'X' count as exclusive; for state locks 'M' and '-' have rules of
    // their own in conflict. These two have no default, so a Lock should be made with braces, as
    // bound_lock does.
    char autolock, lock_type;
    // False means the lock covers the whole layer; the four bounds are then meaningless zeros and
    // are read back as nulls.
    bool area = false;
    int64_t minx = 0, miny = 0, maxx = 0, maxy = 0;
  };

  void install(vyr::oci::ScriptedOci& script) {
    // Both callbacks hold a plain pointer to this model, so it must stay alive and in place for as
    // long as the script may call them.
    script.model([this](const std::string& sql, std::vector<std::string>* columns) { return knows(sql, columns); },
                 [this](vyr::oci::ScriptedCall& c) { answer(c); });
  }

  // For a model of more tables that plays these two packages' blocks among its own.
  bool plays(const std::string& sql) const { return members_known(sql); }
  // Does not check the text itself: ask plays first, since a block that answer has no branch for
  // still gets :sql_code 0.
  void play(vyr::oci::ScriptedCall& c) { answer(c); }

  // The lock tables' reads the store sends: a count of a table's rows, and a scan of a
  // lock table whole or under the terms of its finds, each term's value bound. False for
  // any other text; a scan binding other values is answered with no rows and a fault.
  bool reads(const std::string& sql, std::vector<std::string>* columns, vyr::oci::ScriptedCall* c,
             std::string* faults) const {
    // Matched as whole texts, case and spacing included; a count with a WHERE is not among them.
    static const std::map<std::string, char> kCounted = {{"SELECT COUNT(*) FROM VYR.LAYER_LOCKS", 'L'},
                                                         {"SELECT COUNT(*) FROM VYR.STATE_LOCKS", 'S'},
                                                         {"SELECT COUNT(*) FROM VYR.TABLE_LOCKS", 'T'},
                                                         {"SELECT COUNT(*) FROM VYR.OBJECT_LOCKS", 'O'}};
    if (const auto counted = kCounted.find(sql); counted != kCounted.end()) {
      *columns = {"COUNT(*) NUMBER"};
      if (c) c->rows.push_back({std::to_string(locks_of(counted->second).size())});
      return true;
    }
    // One lock table's query: the text up to its conditions, the columns it describes, and the
    // conditions it may carry. The column order must agree with the row built for that kind
    // further down.
    struct Scan {
      char what;
      const char* head;
      std::vector<std::string> columns;
      std::vector<std::pair<std::string, std::string>> terms;  // term, its marker
    };
    static const Scan kScans[] = {
        {'L', "SELECT vyr_id,layer_id,autolock,lock_type,minx,miny,maxx,maxy FROM   VYR.layer_locks ",
         {"VYR_ID NUMBER(38,0)", "LAYER_ID NUMBER(38,0)", "AUTOLOCK", "LOCK_TYPE", "MINX NUMBER(38,0)",
          "MINY NUMBER(38,0)", "MAXX NUMBER(38,0)", "MAXY NUMBER(38,0)"},
         {{"layer_id = :layer_id", ":LAYER_ID"}}},
        {'S', "SELECT vyr_id,state_id,autolock,lock_type FROM   VYR.state_locks ",
         {"VYR_ID NUMBER(38,0)", "STATE_ID NUMBER(38,0)", "AUTOLOCK", "LOCK_TYPE"},
         {{"state_id = :state_id", ":STATE_ID"}}},
        {'T', "SELECT vyr_id,registration_id,lock_type FROM   VYR.table_locks ",
         {"VYR_ID NUMBER(38,0)", "REGISTRATION_ID NUMBER(38,0)", "LOCK_TYPE"},
         {{"registration_id = :registration_id", ":REGISTRATION_ID"}}},
        {'O', "SELECT vyr_id,object_id,object_type,application_id,autolock,lock_type FROM   VYR.object_locks ",
         {"VYR_ID NUMBER(38,0)", "OBJECT_ID NUMBER(38,0)", "OBJECT_TYPE NUMBER(38,0)",
          "APPLICATION_ID NUMBER(38,0)", "AUTOLOCK", "LOCK_TYPE"},
         {{"OBJECT_ID = :object_id", ":OBJECT_ID"},
          {"OBJECT_TYPE = :object_type", ":OBJECT_TYPE"},
          {"APPLICATION_ID = :application_id", ":APPLICATION_ID"}}},
    };
    for (const Scan& scan : kScans) {
      const std::string head = scan.head;
      // A prefix test: rfind from position 0 can match only at the start. Each head ends in one
      // space, so a whole-table text ends in three, the last two being the rest tested below.
      if (sql.rfind(head, 0) != 0) continue;
      // "  " for the whole table, else "WHERE " and the terms joined by AND.
      const std::string rest = sql.substr(head.size());
      std::vector<std::pair<std::string, std::string>> used;
      if (rest != "  ") {
        if (rest.rfind("WHERE ", 0) != 0) return false;
        // Starts past "WHERE " (6 characters) and steps over each " AND " (5). With "WHERE
        // OBJECT_ID = :object_id AND OBJECT_TYPE = :object_type" the first term runs from 6 to 28
        // and the second starts at 33.
        for (size_t at = 6; at < rest.size();) {
          size_t end = rest.find(" AND ", at);
          if (end == std::string::npos) end = rest.size();
          const std::string term = rest.substr(at, end - at);
          bool found = false;
          for (const auto& t : scan.terms)
            if (t.first == term) used.push_back(t), found = true;
          // One unknown term refuses the whole text, before *columns is touched, so the caller can
          // still offer it to another model.
          if (!found) return false;
          at = end == rest.size() ? end : end + 5;
        }
      }
      *columns = scan.columns;
      // Without a call the caller is asking only whether the text is known and what columns it
      // has. With a call, faults must point to a string too.
      if (!c) return true;
      std::vector<std::string> bound, wanted;
      for (const auto& kv : c->bound) bound.push_back(kv.first);
      for (const auto& t : used) wanted.push_back(t.second);
      std::sort(bound.begin(), bound.end());
      std::sort(wanted.begin(), wanted.end());
      // Both lists are sorted, so the order of binding does not matter, but a missing or extra
      // bind does. Names are compared exactly, in the markers' upper case.
      if (bound != wanted) {
        *faults += "the shared-state model: \"" + sql + "\" bound other values\n";
        return true;
      }
      for (const Lock& l : locks_) {
        if (l.what != scan.what) continue;
        bool meets = true;
        for (const auto& [term, marker] : used) {
          const int64_t want = std::strtoll(c->value(marker.c_str()).c_str(), nullptr, 10);
          // Any marker but these two is compared with the target, so a new term on another field
          // needs its own arm here.
          const int64_t have = marker == ":OBJECT_TYPE" ? l.type : marker == ":APPLICATION_ID" ? l.app : l.target;
          meets = meets && have == want;
        }
        if (!meets) continue;
        const std::string id = std::to_string(l.vyr_id), target = std::to_string(l.target);
        const std::string autolock(1, l.autolock), type(1, l.lock_type);
        switch (l.what) {
          case 'L':
            if (l.area)
              c->rows.push_back({id, target, autolock, type, std::to_string(l.minx), std::to_string(l.miny),
                                 std::to_string(l.maxx), std::to_string(l.maxy)});
            else
              c->rows.push_back({id, target, autolock, type, "<null>", "<null>", "<null>", "<null>"});
            break;
          case 'S': c->rows.push_back({id, target, autolock, type}); break;
          case 'T': c->rows.push_back({id, target, type}); break;
          default:
            c->rows.push_back({id, target, std::to_string(l.type), std::to_string(l.app), autolock, type});
        }
      }
      return true;
    }
    return false;
  }

  // The lock rows that meet a condition.
  template <typename Keep>
  int64_t count_locks(Keep keep) const {
    int64_t n = 0;
    for (const Lock& l : locks_) n += keep(l) ? 1 : 0;
    return n;
  }

  // The lock rows of one kind ('L', 'S', 'T' or 'O').
  std::vector<Lock> locks_of(char what) const {
    std::vector<Lock> out;
    for (const Lock& l : locks_)
      if (l.what == what) out.push_back(l);
    return out;
  }

  // Rows of a table, of one connection (vyr_id -1: all).
  int64_t count(const std::string& table, int32_t vyr_id) const {
    // Table names come in lower case without a schema. An unknown name leaves the kind 0, which no
    // lock placed here has, so its count is 0.
    if (table == "process_information") {
      if (vyr_id < 0) return int64_t(processes_.size());
      return processes_.count(vyr_id) ? 1 : 0;
    }
    const char what = table == "layer_locks" ? 'L' : table == "state_locks" ? 'S' : table == "table_locks" ? 'T'
                      : table == "object_locks" ? 'O' : 0;
    int64_t n = 0;
    for (const Lock& l : locks_)
      if (l.what == what && (vyr_id < 0 || l.vyr_id == vyr_id)) ++n;
    return n;
  }

 private:
  static bool has(const std::string& sql, const char* part) { return sql.find(part) != std::string::npos; }
  // Text that does not start with a number, such as "<null>" or an empty value, reads as 0.
  static int64_t number(const vyr::oci::ScriptedCall& c, const char* bind) {
    return std::strtoll(c.value(bind).c_str(), nullptr, 10);
  }
  static char letter(const vyr::oci::ScriptedCall& c, const char* bind) {
    const std::string v = c.value(bind);
    return v.empty() ? 0 : v[0];
  }

  // Every member of the two packages a block names must be one the model plays.
  static bool members_known(const std::string& sql) {
    static const char* const known[] = {
        "pinfo_util.get_vyr_id", "pinfo_util.insert_pinfo", "pinfo_util.update_pinfo", "pinfo_util.delete_pinfo",
        "pinfo_util.delete_pinfo_by_pid", "pinfo_util.cleanup", "pinfo_util.get_current_vyr_id", "pinfo_util.logoff",
        "pinfo_util.C_is_direct_connection", "pinfo_util.C_connection_lock_prefix", "pinfo_util.pinfo_record_t",
        "pinfo_util.purge_unused", "lock_util.layer_lock_t", "lock_util.state_lock_t", "lock_util.table_lock_t",
        "lock_util.object_lock_t", "lock_util.add_layer_lock", "lock_util.modify_layer_lock",
        "lock_util.delete_layer_lock", "lock_util.add_state_lock", "lock_util.delete_state_lock",
        "lock_util.add_table_lock", "lock_util.delete_table_lock", "lock_util.add_object_lock",
        "lock_util.delete_object_lock", "lock_util.delete_layer_locks_by_vyr_id",
        "lock_util.delete_state_locks_by_vyr_id", "lock_util.delete_table_locks_by_vyr_id",
        "lock_util.delete_object_locks_by_vyr_id", "lock_util.delete_all_locks_by_vyr_id",
        "lock_util.delete_all_locks_by_pid"};
    // Stays false when the text names neither package, so an unrelated statement is not claimed
    // merely because nothing in it was unknown.
    bool any = false;
    for (const char* pkg : {"VYR.pinfo_util.", "VYR.lock_util."}) {
      for (size_t at = sql.find(pkg); at != std::string::npos; at = sql.find(pkg, at + 1)) {
        // Skips "VYR." and reads on over letters, digits, underscores and dots:
        // "VYR.lock_util.add_layer_lock (" gives "lock_util.add_layer_lock", the form used in the
        // list.
        size_t end = at + 4;
        while (end < sql.size() && (std::isalnum(static_cast<unsigned char>(sql[end])) || sql[end] == '_' ||
                                    sql[end] == '.'))
          ++end;
        const std::string member = sql.substr(at + 4, end - at - 4);
        bool found = false;
        for (const char* k : known) found = found || member == k;
        if (!found) return false;
        any = true;
      }
    }
    return any;
  }

  bool knows(const std::string& sql, std::vector<std::string>* columns) {
    if (members_known(sql)) return true;
    if (sql.rfind("SELECT vyr_id,server_id,start_time,", 0) == 0 && has(sql, "VYR.process_information")) {
      *columns = {"VYR_ID",   "SERVER_ID",  "START_TIME", "RCOUNT",    "WCOUNT",   "OPCOUNT",
                  "NUMLOCKS", "FB_PARTIAL", "FB_COUNT",   "FB_FCOUNT", "FB_KBYTES", "OWNER",
                  "DIRECT_CONNECT", "SYSNAME", "NODENAME", "XDR_NEEDED"};
      return true;
    }
    return false;
  }

  void answer(vyr::oci::ScriptedCall& c) {
    const std::string& sql = c.sql;
    // Success is set first, and the branches that refuse put their own code after it. Moving this
    // below them would hide the refusals.
    c.output(":sql_code", "0");
    if (sql.rfind("SELECT", 0) == 0) return read_process(c);
    // Ids start at 1 and are not used again after a delete. No process row exists yet;
    // insert_pinfo makes it.
    if (has(sql, "pinfo_util.get_vyr_id")) return c.output(":vyr_id", std::to_string(++last_id_));
    if (has(sql, "pinfo_util.insert_pinfo")) {
      Process p;
      p.server_id = number(c, ":SERVER_ID");
      p.direct = c.value(":DIRECT_CONNECT");
      p.sysname = c.value(":SYSNAME");
      p.nodename = c.value(":NODENAME");
      p.xdr = c.value(":XDR_NEEDED");
      processes_[number(c, ":VYR_ID")] = p;
      return;
    }
    // Must be tested before delete_pinfo, whose name is the beginning of this one; the other way
    // round, a delete by pid would be taken for a delete by :VYR_ID.
    if (has(sql, "pinfo_util.delete_pinfo_by_pid")) {
      for (auto it = processes_.begin(); it != processes_.end();)
        it = it->second.server_id == number(c, ":PID") ? processes_.erase(it) : std::next(it);
      return;
    }
    if (has(sql, "pinfo_util.delete_pinfo")) {
      if (!processes_.erase(number(c, ":VYR_ID"))) c.output(":sql_code", "-20097");
      return;
    }
    if (has(sql, "lock_util.")) return lock_call(c);
    // The purges, the start-up pipe, counters: nothing of the model's changes.
  }

  void read_process(vyr::oci::ScriptedCall& c) {
    const int64_t id = number(c, ":ID");
    // Both forms of the query bind :ID; the condition's text decides whether it means the server
    // or the connection.
    const bool by_server = has(c.sql, "server_id = :id");
    for (const auto& [vyr_id, p] : processes_) {
      if (by_server ? p.server_id != id : vyr_id != id) continue;
      // Sixteen values in the order of the columns knows gives. The start time is null, the
      // counters are zero and the owner is fixed, as the model does not track them.
      c.rows.push_back({std::to_string(vyr_id), std::to_string(p.server_id), "<null>", "0", "0", "0", "0", "0", "0",
                        "0", "0", "VYR", p.direct, p.sysname, p.nodename, p.xdr});
    }
  }

  static bool exclusive(const Lock& l) { return l.lock_type == 'E' || l.lock_type == 'X'; }

  // Whether two locks of different connections exclude each other, as lock_util rules.
  static bool conflict(const Lock& a, const Lock& b) {
    // A connection never conflicts with itself, so it can hold several rows on one target.
    if (a.what != b.what || a.vyr_id == b.vyr_id) return false;
    switch (a.what) {
      case 'L': {
        if (a.target != b.target || (!exclusive(a) && !exclusive(b))) return false;
        if (!a.area || !b.area) return true;  // a whole layer meets every area
        // Bounds are inclusive, so areas that only touch do conflict: x from 0 to 10 meets x from
        // 10 to 20, but not x from 11 to 20, given that their y ranges overlap.
        return a.minx <= b.maxx && b.minx <= a.maxx && a.miny <= b.maxy && b.miny <= a.maxy;
      }
      // The order of the tests matters. An 'X' on state 5 excludes a shared lock on state 9 and
      // also a '-' lock, but not an 'M'. Past these tests only 'E' is still exclusive, and only on
      // the same state.
      case 'S': {
        if (a.lock_type == 'M' || b.lock_type == 'M') return false;  // marks exclude nothing
        if (a.lock_type == 'X' || b.lock_type == 'X') return true;   // the whole tree
        if (a.lock_type == '-' || b.lock_type == '-') return false;
        return a.target == b.target && (exclusive(a) || exclusive(b));
      }
      case 'T': return a.target == b.target && (exclusive(a) || exclusive(b));
      default:
        return a.target == b.target && a.type == b.type && a.app == b.app && (exclusive(a) || exclusive(b));
    }
  }

  Lock bound_lock(const vyr::oci::ScriptedCall& c, char what) {
    Lock l{};
    l.what = what;
    l.vyr_id = number(c, ":VYR_ID");
    l.autolock = letter(c, ":AUTOLOCK");
    l.lock_type = letter(c, ":LOCK_TYPE");
    switch (what) {
      case 'L':
        l.target = number(c, ":LAYER_ID");
        // :MINX alone decides whether there is an area; the other three bounds are then read
        // without a check, a null one becoming 0.
        l.area = c.value(":MINX") != "<null>" && !c.value(":MINX").empty();
        if (l.area) l.minx = number(c, ":MINX"), l.miny = number(c, ":MINY"), l.maxx = number(c, ":MAXX"),
                    l.maxy = number(c, ":MAXY");
        break;
      case 'S': l.target = number(c, ":STATE_ID"); break;
      // Table locks have no autolock column in their scan, so the field gets a fixed letter
      // instead of whatever the call binds.
      case 'T': l.target = number(c, ":REGISTRATION_ID"); l.autolock = 'N'; break;
      default:
        l.target = number(c, ":OBJECT_ID");
        l.type = number(c, ":OBJECT_TYPE");
        l.app = number(c, ":APPLICATION_ID");
    }
    return l;
  }

  void place(vyr::oci::ScriptedCall& c, const Lock& l) {
    // The whole list is checked before the row is added, so a refused lock leaves nothing behind.
    for (const Lock& other : locks_)
      if (conflict(l, other)) return c.output(":sql_code", "-20049");
    locks_.push_back(l);
  }

  // The first row of the connection that the call names.
  void release(vyr::oci::ScriptedCall& c, char what, bool by_autolock) {
    const Lock want = bound_lock(c, what);
    for (auto it = locks_.begin(); it != locks_.end(); ++it) {
      if (it->what != what || it->vyr_id != want.vyr_id || it->target != want.target) continue;
      if (what == 'O' && (it->type != want.type || it->app != want.app)) continue;
      // A connection may hold the same target both as an autolock and not; only a row with the
      // bound letter is taken. One row goes per call, so a lock placed twice needs two releases.
      if (by_autolock && it->autolock != want.autolock) continue;
      locks_.erase(it);
      return;
    }
    c.output(":sql_code", "-20048");
  }

  // A kind of 0 drops the connection's locks of all four kinds. Dropping none is no error, unlike
  // in release.
  void drop_all(char what, int64_t vyr_id) {
    for (auto it = locks_.begin(); it != locks_.end();)
      it = (what == 0 || it->what == what) && it->vyr_id == vyr_id ? locks_.erase(it) : std::next(it);
  }

  void lock_call(vyr::oci::ScriptedCall& c) {
    const std::string& sql = c.sql;
    const struct {
      const char* name;
      char what;
    } kinds[] = {{"layer", 'L'}, {"state", 'S'}, {"table", 'T'}, {"object", 'O'}};
    // The first name found decides and the call returns, so a block naming several of these
    // members has just one played. The space before the parenthesis is part of the match.
    for (const auto& k : kinds) {
      const std::string kind = k.name;
      if (has(sql, ("lock_util.add_" + kind + "_lock (").c_str())) return place(c, bound_lock(c, k.what));
      if (has(sql, ("lock_util.delete_" + kind + "_locks_by_vyr_id").c_str()))
        return drop_all(k.what, number(c, ":VYR_ID"));
      if (has(sql, ("lock_util.delete_" + kind + "_lock (").c_str())) return release(c, k.what, k.what != 'T');
    }
    if (has(sql, "lock_util.modify_layer_lock")) {
      // The conflict check comes before the search for the held row, so a change that is both
      // refused and not held reports -20049.
      const Lock l = bound_lock(c, 'L');
      for (const Lock& other : locks_)
        if (conflict(l, other)) return c.output(":sql_code", "-20049");
      for (Lock& held : locks_)
        if (held.what == 'L' && held.vyr_id == l.vyr_id && held.target == l.target && held.autolock == 'N') {
          // The held row is overwritten whole, bounds and lock type included. The letter is put
          // back to 'N' because the copy carries whatever :AUTOLOCK gave, and a later change looks
          // for 'N'.
          held = l;
          held.autolock = 'N';
          return;
        }
      return c.output(":sql_code", "-20048");
    }
    if (has(sql, "lock_util.delete_all_locks_by_"))
      return drop_all(0, c.value(":VYR_ID").empty() ? number(c, ":PID") : number(c, ":VYR_ID"));
  }

  int64_t last_id_ = 0;
  // Keyed by connection id, so process rows are read back in ascending id, and inserting an id
  // again replaces its row.
  std::map<int64_t, Process> processes_;
  // Kept in the order of placing, which scans return and by which release takes the oldest
  // matching row.
  std::vector<Lock> locks_;
};

}  // namespace vyr::ora::testing
