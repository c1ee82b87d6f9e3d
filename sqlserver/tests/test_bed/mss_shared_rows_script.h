// The shared-state statements of a scripted SQL Server, answered as the installed
// procedures answer them: process rows and lock rows kept in the script's own table of
// rows, each lock request decided by the procedures' conflict rules against the rows
// the earlier requests left (0, -48, -49 as the procedure returns them; 2627 for a
// process already registered). A row is counted once the statement that writes it has
// reached the driver, and the values each of these statements bound are checked
// against the ones its answer was decided on.
#pragma once

#include <unistd.h>

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "vyr/odbc/scripted.h"
#include "vyr/sm_locks.h"

namespace msscase {

// A row of one of the five tables.
struct KeptRow {
  std::string table;  // "process_information", "layer_locks", ...
  int32_t vyr_id = 0;
  int64_t target = 0;  // layer, state, registration or object id
  int32_t object_type = 0, application = 0;
  char autolock = 'N', type = 'S';
  bool has_area = false;
  int64_t minx = 0, miny = 0, maxx = 0, maxy = 0;
  std::string sysname, nodename;
};

using Rows = std::vector<KeptRow>;

class SharedRowsScript {
 public:
  explicit SharedRowsScript(vyr::odbc::ScriptedOdbc& odbc) : odbc_(odbc) {}

  // The connection id the object-id generator hands out next.
  int32_t connection_id() {
    const int32_t id = next_id_++;
    odbc_.expect("{call gisdb.vyr.VYR_get_primary_oid (?,?,?) }");
    odbc_.binds({"12", "1", "<out>"});  // one id of the connections' generator
    odbc_.output(3, std::to_string(id).c_str());
    return id;
  }

  // The registration of the instance's own connection: its liveness table, then the
  // row; a connection registered already is told by the duplicate key, and its row read
  // back is its own.
  void register_process(int32_t id, const std::string& sysname, const std::string& nodename, int32_t xdr,
                        int32_t direct_connect) {
    const std::string table = "##VYR_" + std::to_string(getpid()) + "_" + std::to_string(id) + "_gisdb";
    odbc_.expect(("CREATE TABLE " + table + " (keycol INTEGER)").c_str());
    const bool there = count_in(rows_, "process_information", id) > 0;
    KeptRow r;
    r.table = "process_information";
    r.vyr_id = id;
    r.sysname = sysname;
    r.nodename = nodename;
    step("{ call gisdb.vyr.VYR_pinfo_def_insert (?, ?, ?, ?, ?, ?, ?) }",
         Bound{std::to_string(id), std::to_string(getpid()), direct_connect ? "Y" : "N", sysname, nodename,
                xdr ? "Y" : "N", "tempdb.vyr." + table},
         [r, there](Rows& rows) {
           if (!there) rows.push_back(r);
         });
    if (!there) return;
    odbc_.fail("23000", 2627, "Violation of PRIMARY KEY constraint 'process_pk'.");
    find_process(id);  // whose row it is: the connection's own
  }

  // A connection's process row read by its id: the kept row, or none.
  void find_process(int32_t id) {
    step("SELECT vyr_id, server_id, start_time, rcount, wcount, opcount, numlocks, fb_partial, fb_count, fb_fcount, "
         "fb_kbytes, owner, direct_connect, sysname, nodename, xdr_needed FROM gisdb.vyr.VYR_process_information WHERE "
         "vyr_id = ?",
         Bound{std::to_string(id)}, nullptr);
    odbc_.column("vyr_id", SQL_INTEGER, 10, 0, false);
    odbc_.column("server_id", SQL_INTEGER, 10, 0, false);
    odbc_.column("start_time", SQL_TYPE_TIMESTAMP, 23, 3, false);
    for (const char* c : {"rcount", "wcount", "opcount", "numlocks", "fb_partial", "fb_count", "fb_fcount", "fb_kbytes"})
      odbc_.column(c, SQL_INTEGER, 10, 0, false);
    odbc_.column("owner", SQL_WVARCHAR, 30, 0, false);
    odbc_.column("direct_connect", SQL_VARCHAR, 1, 0, false);
    odbc_.column("sysname", SQL_WVARCHAR, 32, 0, false);
    odbc_.column("nodename", SQL_WVARCHAR, 256, 0, false);
    odbc_.column("xdr_needed", SQL_VARCHAR, 1, 0, false);
    for (const KeptRow& r : rows_)
      if (r.table == "process_information" && r.vyr_id == id) {
        const std::string pid = std::to_string(getpid()), vyr_id = std::to_string(id);
        odbc_.row({vyr_id.c_str(), pid.c_str(), "2026-03-04 05:06:07", "0", "0", "0", "0", "0", "0", "0", "0", "vyr",
                   "Y", r.sysname.c_str(), r.nodename.c_str(), "N"});
      }
  }

  // A layer lock of the kind (0 shared layer .. 4 auto area) placed by the insert
  // procedure; its answer.
  int layer_lock(int32_t id, int32_t layer, int32_t kind, const SM_AREA& area) {
    KeptRow r = layer_row(id, layer, kind, area);
    // A normal lock replaces the connection's normal lock on the layer, whatever follows.
    if (r.autolock == 'N') remove(rows_, r, same_layer_lock);
    const int answer = conflicts(r) ? -49 : 0;
    call_step("{ ? = call gisdb.vyr.VYR_layer_lock_def_insert (?,?,?,?,?,?,?,?) }", layer_bound(r), answer,
              [r, answer](Rows& rows) {
                if (r.autolock == 'N') remove(rows, r, same_layer_lock);
                if (answer == 0) rows.push_back(r);
              });
    return answer;
  }
  // The connection's normal lock changed to the kind: -48 without one, -49 (the old
  // lock kept) on a conflict.
  int layer_lock_update(int32_t id, int32_t layer, int32_t kind, const SM_AREA& area) {
    KeptRow r = layer_row(id, layer, kind, area);
    int answer = -48;
    Rows without = rows_;
    if (remove(without, r, same_layer_lock)) {
      std::swap(rows_, without);
      answer = conflicts(r) ? -49 : 0;
      std::swap(rows_, without);
    }
    call_step("{ ? = call gisdb.vyr.VYR_layer_lock_def_update (?,?,?,?,?,?,?,?) }", layer_bound(r), answer,
              [r, answer](Rows& rows) {
                if (answer != 0) return;
                remove(rows, r, same_layer_lock);
                rows.push_back(r);
              });
    return answer;
  }
  // The connection's normal (or automatic) lock on the layer removed: -48 without one.
  int layer_unlock(int32_t id, int32_t layer, bool automatic) {
    KeptRow r;
    r.table = "layer_locks";
    r.vyr_id = id;
    r.target = layer;
    r.autolock = automatic ? 'Y' : 'N';
    const int answer = count_matching(r, same_layer_lock) ? 0 : -48;
    call_step("{ ? = call gisdb.vyr.VYR_layer_lock_def_delete (?,?,?) }",
              Bound{"<out>", std::to_string(id), std::to_string(layer), std::string(1, r.autolock)}, answer,
              [r](Rows& rows) { remove(rows, r, same_layer_lock); });
    return answer;
  }

  // A state lock of the kind (0 shared tree, 1 exclusive tree, 2 shared, 3 exclusive,
  // 4 auto shared, 5 auto exclusive, 6 mark).
  int state_lock(int32_t id, int64_t state, int32_t kind) {
    static const char types[] = {'-', 'X', 'S', 'E', 'S', 'E', 'M'};
    KeptRow r;
    r.table = "state_locks";
    r.vyr_id = id;
    r.target = state;
    r.autolock = kind >= 4 ? 'Y' : 'N';
    r.type = types[kind];
    auto same = [](const KeptRow& a, const KeptRow& b) {
      return a.vyr_id == b.vyr_id && a.target == b.target && a.autolock == b.autolock && a.type != 'M';
    };
    Rows without = rows_;
    if (r.type != 'M') remove(without, r, same);
    std::swap(rows_, without);
    const int answer = r.type != 'M' && conflicts(r) ? -49 : 0;
    std::swap(rows_, without);
    call_step("{? = call gisdb.vyr.VYR_state_lock_def_insert (?,?,?,?)}",
              Bound{"<out>", std::to_string(id), std::to_string(state), std::string(1, r.autolock),
                     std::string(1, r.type)},
              answer, [r, answer, same](Rows& rows) {
                if (answer != 0) return;
                if (r.type != 'M') remove(rows, r, same);
                rows.push_back(r);
              });
    return answer;
  }
  // A table lock of the kind (1 shared, 2 exclusive); the connection's lock on the table
  // makes way for it, and comes back on a conflict.
  int table_lock(int32_t id, int32_t registration, int32_t kind) {
    KeptRow r;
    r.table = "table_locks";
    r.vyr_id = id;
    r.target = registration;
    r.type = kind == 2 ? 'E' : 'S';
    auto same = [](const KeptRow& a, const KeptRow& b) { return a.vyr_id == b.vyr_id && a.target == b.target; };
    const int answer = conflicts_without(r, same) ? -49 : 0;
    call_step("{ ? = call gisdb.vyr.VYR_table_lock_def_insert (?,?,?) }",
              Bound{"<out>", std::to_string(id), std::to_string(registration), std::string(1, r.type)}, answer,
              [r, answer, same](Rows& rows) {
                if (answer != 0) return;
                remove(rows, r, same);
                rows.push_back(r);
              });
    return answer;
  }
  // An object lock of the kind (0 shared, 1 exclusive, 2 automatic exclusive) on the
  // object of the record.
  int object_lock(const SM_OBJECT_LOCK& o, int32_t kind) {
    KeptRow r;
    r.table = "object_locks";
    r.vyr_id = o.connection_id;
    r.target = o.object_id;
    r.object_type = o.object_type;
    r.application = o.application_id;
    r.autolock = kind == 2 ? 'Y' : 'N';
    r.type = kind == 0 ? 'S' : 'E';
    auto same = [](const KeptRow& a, const KeptRow& b) {
      return a.vyr_id == b.vyr_id && a.target == b.target && a.object_type == b.object_type &&
             a.application == b.application && a.autolock == b.autolock;
    };
    const int answer = conflicts_without(r, same) ? -49 : 0;
    call_step("{? = call gisdb.vyr.VYR_object_lock_def_insert (?,?,?,?,?,?)}",
              Bound{"<out>", std::to_string(r.vyr_id), std::to_string(r.target), std::to_string(r.object_type),
                     std::to_string(r.application), std::string(1, r.autolock), std::string(1, r.type)},
              answer, [r, answer, same](Rows& rows) {
                if (answer != 0) return;
                remove(rows, r, same);
                rows.push_back(r);
              });
    return answer;
  }

  // Every lock of the connection, kind by kind, in the order a close removes them.
  void remove_locks(int32_t id) {
    for (const char* kind : {"layer", "state", "table", "object"}) {
      const std::string table = std::string(kind) + "_locks";
      step((std::string("{ call gisdb.vyr.VYR_") + kind + "_lock_def_delete_user (?) }").c_str(),
           Bound{std::to_string(id)}, [table, id](Rows& rows) {
             Rows kept;
             for (const KeptRow& r : rows)
               if (r.table != table || r.vyr_id != id) kept.push_back(r);
             rows.swap(kept);
           });
    }
  }
  // The counters of the connection's process row written (a fresh handle's: none).
  void update_process(int32_t id) {
    step("{ call gisdb.vyr.VYR_pinfo_def_update (?,?,?,?,?,?,?,?,?) }",
         Bound{std::to_string(id), "0", "0", "0", "0", "0", "0", "0", "0"}, nullptr);
  }
  // The close of an in-process handle: its locks go, its counters are written and, when
  // the handle is freed, its process row goes.
  void close_handle(int32_t id, bool freed) {
    remove_locks(id);
    update_process(id);
    if (freed) remove_process(id);
  }
  // The connection's process row and, with it, every lock it still holds.
  void remove_process(int32_t id) {
    step("{ call gisdb.vyr.VYR_pinfo_def_delete (?) }", Bound{std::to_string(id)}, [id](Rows& rows) {
      Rows kept;
      for (const KeptRow& r : rows)
        if (r.vyr_id != id) kept.push_back(r);
      rows.swap(kept);
    });
  }

  // Rows of a table (of one connection, or all with -1) that the statements sent so far
  // have written.
  int64_t count(const std::string& table, int32_t id) const {
    Rows rows;
    for (const Step& s : sent()) if (s.effect) s.effect(rows);
    return count_in(rows, table, id);
  }

  // The statements of the script that reached the driver whose bound values differ
  // from the ones the script decided on; empty when all agree.
  std::string bound_mismatches() const {
    const std::vector<std::string> texts = lines(odbc_.statements()), values = lines(odbc_.params_log());
    if (texts.size() != values.size())
      return "the driver logged " + std::to_string(texts.size()) + " statements but " + std::to_string(values.size()) +
             " executions: the values cannot be told apart";
    std::string out;
    for (const Step& s : sent()) {
      const size_t at = position(texts, s.sql, s.occurrence);
      if (values[at] != s.bound) out += s.sql + ": bound " + values[at] + " expected " + s.bound + "\n";
    }
    return out;
  }

 private:
  using Bound = std::vector<std::string>;  // the values of one execution, in marker order
  struct Step {
    std::string sql;
    int occurrence;  // the n-th time this text is scripted, 1 the first
    std::string bound;
    std::function<void(Rows&)> effect;
  };

  static std::string line_of(const std::vector<std::string>& values) {
    std::string line;
    for (size_t i = 0; i < values.size(); ++i) line += std::to_string(i + 1) + "=" + values[i] + ";";
    return line;
  }
  static std::vector<std::string> lines(const std::string& log) {
    std::vector<std::string> out;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  static size_t position(const std::vector<std::string>& texts, const std::string& sql, int occurrence) {
    int seen = 0;
    for (size_t i = 0; i < texts.size(); ++i)
      if (texts[i] == sql && ++seen == occurrence) return i;
    return texts.size();
  }
  // The steps whose statement the driver has seen.
  std::vector<Step> sent() const {
    const std::vector<std::string> texts = lines(odbc_.statements());
    std::vector<Step> out;
    for (const Step& s : steps_)
      if (position(texts, s.sql, s.occurrence) < texts.size()) out.push_back(s);
    return out;
  }

  void step(const std::string& sql, const Bound& values, std::function<void(Rows&)> effect) {
    odbc_.expect(sql.c_str());
    odbc_.binds(values);
    steps_.push_back(Step{sql, ++scripted_[sql], line_of(values), effect});
    if (effect) effect(rows_);
  }
  // A lock procedure called with its return value as the first marker.
  void call_step(const std::string& sql, const Bound& values, int answer,
                 std::function<void(Rows&)> effect) {
    step(sql, values, effect);
    odbc_.output(1, std::to_string(answer).c_str());
  }

  static int64_t count_in(const Rows& rows, const std::string& table, int32_t id) {
    int64_t n = 0;
    for (const KeptRow& r : rows) n += r.table == table && (id == -1 || r.vyr_id == id);
    return n;
  }
  template <class Same>
  static bool remove(Rows& rows, const KeptRow& r, Same same) {
    Rows kept;
    for (const KeptRow& k : rows)
      if (k.table != r.table || !same(k, r)) kept.push_back(k);
    const bool removed = kept.size() != rows.size();
    rows.swap(kept);
    return removed;
  }
  template <class Same>
  bool count_matching(const KeptRow& r, Same same) const {
    for (const KeptRow& k : rows_)
      if (k.table == r.table && same(k, r)) return true;
    return false;
  }
  template <class Same>
  bool conflicts_without(const KeptRow& r, Same same) {
    Rows without = rows_;
    remove(without, r, same);
    std::swap(rows_, without);
    const bool c = conflicts(r);
    std::swap(rows_, without);
    return c;
  }
  static bool same_layer_lock(const KeptRow& a, const KeptRow& b) {
    return a.vyr_id == b.vyr_id && a.target == b.target && a.autolock == b.autolock;
  }
  static KeptRow layer_row(int32_t id, int32_t layer, int32_t kind, const SM_AREA& area) {
    KeptRow r;
    r.table = "layer_locks";
    r.vyr_id = id;
    r.target = layer;
    r.autolock = kind == 4 ? 'Y' : 'N';
    r.type = kind == 0 || kind == 2 ? 'S' : 'E';
    r.has_area = kind >= 2;
    if (r.has_area) {
      r.minx = area.minx;
      r.miny = area.miny;
      r.maxx = area.maxx;
      r.maxy = area.maxy;
    }
    return r;
  }
  static Bound layer_bound(const KeptRow& r) {
    auto v = [&](int64_t x) { return r.has_area ? std::to_string(x) : std::string("<null>"); };
    return Bound{"<out>", std::to_string(r.vyr_id), std::to_string(r.target), std::string(1, r.autolock),
                  std::string(1, r.type), v(r.minx), v(r.miny), v(r.maxx), v(r.maxy)};
  }

  // The candidate rows of the conflict test of the request's kind: one makes a conflict.
  bool conflicts(const KeptRow& q) const {
    for (const KeptRow& k : rows_) {
      if (k.table != q.table) continue;
      const bool holder = k.vyr_id != q.vyr_id || k.autolock == q.autolock;
      const bool exclusive = k.type == 'E' || q.type == 'E';
      if (q.table == "layer_locks") {
        const bool overlap = !k.has_area || !q.has_area ||
                             (k.maxx >= q.minx && k.maxy >= q.miny && q.maxx >= k.minx && q.maxy >= k.miny);
        if (k.target == q.target && holder && exclusive && overlap) return true;
      } else if (q.table == "state_locks") {
        if (k.type == 'M') continue;
        if ((k.target == q.target && holder && exclusive) || k.type == 'X' || q.type == 'X') return true;
      } else if (q.table == "table_locks") {
        if (k.target == q.target && exclusive) return true;
      } else if (q.table == "object_locks") {
        if (k.target == q.target && k.object_type == q.object_type && k.application == q.application && holder &&
            exclusive)
          return true;
      }
    }
    return false;
  }

  vyr::odbc::ScriptedOdbc& odbc_;
  int32_t next_id_ = 41;
  Rows rows_;  // as the statements scripted so far leave them
  std::vector<Step> steps_;
  std::map<std::string, int> scripted_;
};

}  // namespace msscase
