// A small model of the admin schema's shared-state tables for the scripted Oracle client:
// the process rows and the four kinds of lock row, changed only through the blocks of
// pinfo_util and lock_util as Oracle's store sends them, and read by its queries. The
// packages lie outside the engine; the model answers as a conforming one does: it numbers
// the connections, refuses a lock that conflicts with another connection's (-20049) and
// a release of a lock not held (-20048). Statements it does not know stay the client's
// faults.
#pragma once

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "vyr/oci/scripted.h"

namespace vyr::ora::testing {

class SharedRowsModel {
 public:
  struct Process {
    int64_t server_id = 0;
    std::string direct, sysname, nodename, xdr;
  };
  struct Lock {
    char what;  // 'L' layer, 'S' state, 'T' table, 'O' object
    int64_t vyr_id, target, type = 0, app = 0;
    char autolock, lock_type;
    bool area = false;
    int64_t minx = 0, miny = 0, maxx = 0, maxy = 0;
  };

  void install(vyr::oci::ScriptedOci& script) {
    script.model([this](const std::string& sql, std::vector<std::string>* columns) { return knows(sql, columns); },
                 [this](vyr::oci::ScriptedCall& c) { answer(c); });
  }

  // For a model of more tables that plays these two packages' blocks among its own.
  bool plays(const std::string& sql) const { return members_known(sql); }
  void play(vyr::oci::ScriptedCall& c) { answer(c); }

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
    bool any = false;
    for (const char* pkg : {"VYR.pinfo_util.", "VYR.lock_util."}) {
      for (size_t at = sql.find(pkg); at != std::string::npos; at = sql.find(pkg, at + 1)) {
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
    c.output(":sql_code", "0");
    if (sql.rfind("SELECT", 0) == 0) return read_process(c);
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
    const bool by_server = has(c.sql, "server_id = :id");
    for (const auto& [vyr_id, p] : processes_) {
      if (by_server ? p.server_id != id : vyr_id != id) continue;
      c.rows.push_back({std::to_string(vyr_id), std::to_string(p.server_id), "<null>", "0", "0", "0", "0", "0", "0",
                        "0", "0", "VYR", p.direct, p.sysname, p.nodename, p.xdr});
    }
  }

  static bool exclusive(const Lock& l) { return l.lock_type == 'E' || l.lock_type == 'X'; }

  // Whether two locks of different connections exclude each other, as lock_util rules.
  static bool conflict(const Lock& a, const Lock& b) {
    if (a.what != b.what || a.vyr_id == b.vyr_id) return false;
    switch (a.what) {
      case 'L': {
        if (a.target != b.target || (!exclusive(a) && !exclusive(b))) return false;
        if (!a.area || !b.area) return true;  // a whole layer meets every area
        return a.minx <= b.maxx && b.minx <= a.maxx && a.miny <= b.maxy && b.miny <= a.maxy;
      }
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
        l.area = c.value(":MINX") != "<null>" && !c.value(":MINX").empty();
        if (l.area) l.minx = number(c, ":MINX"), l.miny = number(c, ":MINY"), l.maxx = number(c, ":MAXX"),
                    l.maxy = number(c, ":MAXY");
        break;
      case 'S': l.target = number(c, ":STATE_ID"); break;
      case 'T': l.target = number(c, ":REGISTRATION_ID"); l.autolock = 'N'; break;
      default:
        l.target = number(c, ":OBJECT_ID");
        l.type = number(c, ":OBJECT_TYPE");
        l.app = number(c, ":APPLICATION_ID");
    }
    return l;
  }

  void place(vyr::oci::ScriptedCall& c, const Lock& l) {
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
      if (by_autolock && it->autolock != want.autolock) continue;
      locks_.erase(it);
      return;
    }
    c.output(":sql_code", "-20048");
  }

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
    for (const auto& k : kinds) {
      const std::string kind = k.name;
      if (has(sql, ("lock_util.add_" + kind + "_lock (").c_str())) return place(c, bound_lock(c, k.what));
      if (has(sql, ("lock_util.delete_" + kind + "_locks_by_vyr_id").c_str()))
        return drop_all(k.what, number(c, ":VYR_ID"));
      if (has(sql, ("lock_util.delete_" + kind + "_lock (").c_str())) return release(c, k.what, k.what != 'T');
    }
    if (has(sql, "lock_util.modify_layer_lock")) {
      const Lock l = bound_lock(c, 'L');
      for (const Lock& other : locks_)
        if (conflict(l, other)) return c.output(":sql_code", "-20049");
      for (Lock& held : locks_)
        if (held.what == 'L' && held.vyr_id == l.vyr_id && held.target == l.target && held.autolock == 'N') {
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
  std::map<int64_t, Process> processes_;
  std::vector<Lock> locks_;
};

}  // namespace vyr::ora::testing
