// The shared-state rows of a scripted DBMS, answered as its installed procedures answer
// them: process rows and lock rows kept in the script's own table of rows, each lock
// request decided by the procedures' conflict rules against the rows the earlier requests
// left (0, -48 not held, -49 a conflict; a refused request keeps the connection's old
// lock). A row is counted once the statement that writes it has reached the driver, and
// the values each of these statements bound are checked against the ones its answer was
// decided on. Each DBMS's bed gives its statement texts, its markers and the form of its
// answers (a subclass); the cases' scripts, in the order the shared cases on kept rows
// make their calls, are written once here.
#pragma once

#include <unistd.h>

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "vyr/odbc/scripted.h"
#include "vyr/sm_locks.h"

namespace vyr::testing {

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

using KeptRows = std::vector<KeptRow>;

// Where one DBMS's procedures part from the rules every one of them keeps.
struct SharedRowsRules {
  // The answer of a lock request of a connection without its process row (the
  // procedures check that the caller owns it); 0 when they do not look.
  int without_process = 0;
  // A layer lock changed that the connection does not hold is placed as a new one,
  // where the others answer -48.
  bool update_places_unheld = false;
};

class SharedRowsScript {
 public:
  using Bound = std::vector<std::string>;  // the values of one execution, in marker order
  using Effect = std::function<void(KeptRows&)>;
  // The calls a connection's shared state makes.
  enum class Call {
    kLayerLock, kLayerLockUpdate, kLayerUnlock, kStateLock, kTableLock, kObjectLock,
    kLayerLocksOfUser, kStateLocksOfUser, kTableLocksOfUser, kObjectLocksOfUser,
    kProcessAdd, kProcessUpdate, kProcessDelete,
  };

  SharedRowsScript(vyr::odbc::ScriptedOdbc& odbc, SharedRowsRules rules) : odbc_(odbc), rules_(rules) {}
  virtual ~SharedRowsScript() = default;

  // The connection id the DBMS hands out next, its statement scripted.
  virtual int32_t connection_id() = 0;
  // A connection's process row read by its id: the kept row, or none.
  virtual void find_process(int32_t id) = 0;

  // The registration of a connection's process row.
  virtual void register_process(int32_t id, const std::string& sysname, const std::string& nodename, int32_t xdr,
                                int32_t direct_connect) {
    const KeptRow r = process_row(id, sysname, nodename);
    send(Call::kProcessAdd, id, process_values(id, sysname, nodename, xdr, direct_connect), nullptr,
         [r](KeptRows& rows) { rows.push_back(r); });
  }

  // A layer lock of the kind (0 shared layer .. 4 auto area); its answer.
  int layer_lock(int32_t id, int32_t layer, int32_t kind, const SM_AREA& area) {
    const KeptRow r = layer_row(id, layer, kind, area);
    // A normal lock replaces the connection's normal lock on the layer once granted.
    const bool replaces = r.autolock == 'N';
    int answer = refused_without_process(id);
    if (!answer) answer = replaces ? (conflicts_without(r, same_layer_lock) ? -49 : 0) : (conflicts(r) ? -49 : 0);
    return lock_call(Call::kLayerLock, r, layer_values(r), answer, [r, replaces](KeptRows& rows) {
      if (replaces) remove(rows, r, same_layer_lock);
      rows.push_back(r);
    });
  }
  // The connection's normal lock changed to the kind: -48 without one (unless the
  // DBMS places it), -49 (the old lock kept) on a conflict.
  int layer_lock_update(int32_t id, int32_t layer, int32_t kind, const SM_AREA& area) {
    const KeptRow r = layer_row(id, layer, kind, area);
    int answer = refused_without_process(id);
    if (!answer && !holds(r, same_layer_lock) && !rules_.update_places_unheld) answer = -48;
    if (!answer) answer = conflicts_without(r, same_layer_lock) ? -49 : 0;
    return lock_call(Call::kLayerLockUpdate, r, layer_values(r), answer, [r](KeptRows& rows) {
      remove(rows, r, same_layer_lock);
      rows.push_back(r);
    });
  }
  // The connection's normal (or automatic) lock on the layer removed: -48 without one.
  int layer_unlock(int32_t id, int32_t layer, bool automatic) {
    KeptRow r;
    r.table = "layer_locks";
    r.vyr_id = id;
    r.target = layer;
    r.autolock = automatic ? 'Y' : 'N';
    const int answer = holds(r, same_layer_lock) ? 0 : -48;
    return lock_call(Call::kLayerUnlock, r, Bound{std::to_string(id), std::to_string(layer), std::string(1, r.autolock)},
                     answer, [r](KeptRows& rows) { remove(rows, r, same_layer_lock); });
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
    int answer = refused_without_process(id);
    // A mark is never refused and never replaces a lock.
    if (!answer) answer = r.type != 'M' && conflicts_without(r, same) ? -49 : 0;
    return lock_call(Call::kStateLock, r,
                     Bound{std::to_string(id), std::to_string(state), std::string(1, r.autolock), std::string(1, r.type)},
                     answer, [r, same](KeptRows& rows) {
                       if (r.type != 'M') remove(rows, r, same);
                       rows.push_back(r);
                     });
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
    int answer = refused_without_process(id);
    if (!answer) answer = conflicts_without(r, same) ? -49 : 0;
    return lock_call(Call::kTableLock, r,
                     Bound{std::to_string(id), std::to_string(registration), std::string(1, r.type)}, answer,
                     [r, same](KeptRows& rows) {
                       remove(rows, r, same);
                       rows.push_back(r);
                     });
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
    int answer = refused_without_process(r.vyr_id);
    if (!answer) answer = conflicts_without(r, same) ? -49 : 0;
    return lock_call(Call::kObjectLock, r,
                     Bound{std::to_string(r.vyr_id), std::to_string(r.target), std::to_string(r.object_type),
                           std::to_string(r.application), std::string(1, r.autolock), std::string(1, r.type)},
                     answer, [r, same](KeptRows& rows) {
                       remove(rows, r, same);
                       rows.push_back(r);
                     });
  }

  // Every lock of the connection, kind by kind, in the order a close removes them.
  void remove_locks(int32_t id) {
    const std::pair<Call, const char*> kinds[] = {{Call::kLayerLocksOfUser, "layer_locks"},
                                                  {Call::kStateLocksOfUser, "state_locks"},
                                                  {Call::kTableLocksOfUser, "table_locks"},
                                                  {Call::kObjectLocksOfUser, "object_locks"}};
    for (const auto& [call, name] : kinds) {
      const std::string table = name;
      send(call, id, Bound{std::to_string(id)}, nullptr, [table, id](KeptRows& rows) {
        KeptRows kept;
        for (const KeptRow& r : rows)
          if (r.table != table || r.vyr_id != id) kept.push_back(r);
        rows.swap(kept);
      });
    }
  }
  // The counters of the connection's process row written (a fresh handle's: none).
  void update_process(int32_t id) {
    send(Call::kProcessUpdate, id, Bound{std::to_string(id), "0", "0", "0", "0", "0", "0", "0", "0"}, nullptr, nullptr);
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
    send(Call::kProcessDelete, id, Bound{std::to_string(id)}, nullptr, [id](KeptRows& rows) {
      KeptRows kept;
      for (const KeptRow& r : rows)
        if (r.vyr_id != id) kept.push_back(r);
      rows.swap(kept);
    });
  }

  // Rows of a table (of one connection, or all with -1) that the statements sent so far
  // have written.
  int64_t count(const std::string& table, int32_t id) const {
    KeptRows rows;
    for (const Step& s : sent())
      if (s.effect) s.effect(rows);
    return count_in(rows, table, id);
  }

  // The statements of the script that reached the driver whose bound values differ
  // from the ones the script decided on; empty when all agree. The driver logs the
  // values of executions: a text the DBMS's open only prepares (a probe) is named.
  std::string bound_mismatches(const std::set<std::string>& prepared_only = {}) const {
    std::vector<std::string> texts;
    for (const std::string& t : lines(odbc_.statements()))
      if (!prepared_only.count(t)) texts.push_back(t);
    const std::vector<std::string> values = lines(odbc_.params_log());
    if (texts.size() != values.size())
      return "the driver logged " + std::to_string(texts.size()) + " statements but " + std::to_string(values.size()) +
             " executions: the values cannot be told apart";
    std::string out;
    for (const Step& s : sent()) {
      const size_t at = position(texts, s.sql, s.occurrence);
      if (at == texts.size()) continue;
      if (values[at] != s.bound) out += s.sql + ": bound " + values[at] + " expected " + s.bound + "\n";
    }
    return out;
  }

 protected:
  // Scripts the call's statement: the inputs given (in the procedure's order) with the
  // DBMS's own markers around them, through step(); a lock call's answer (null for a
  // procedure that answers nothing) in the DBMS's form.
  virtual void send(Call call, int32_t id, const Bound& inputs, const int* answer, Effect effect) = 0;

  // The statement expected with the values it binds, its effect on the rows when it
  // has reached the driver.
  void step(const std::string& sql, const Bound& values, Effect effect) {
    odbc_.expect(sql.c_str());
    odbc_.binds(values);
    steps_.push_back(Step{sql, ++scripted_[sql], line_of(values), effect});
    if (effect) effect(rows_);
  }

  bool has_process(int32_t id) const { return count_in(rows_, "process_information", id) > 0; }
  static KeptRow process_row(int32_t id, const std::string& sysname, const std::string& nodename) {
    KeptRow r;
    r.table = "process_information";
    r.vyr_id = id;
    r.sysname = sysname;
    r.nodename = nodename;
    return r;
  }
  // The process row's inputs as the manager hands them: id, process, direct connect,
  // system, node, XDR.
  static Bound process_values(int32_t id, const std::string& sysname, const std::string& nodename, int32_t xdr,
                              int32_t direct_connect) {
    return Bound{std::to_string(id), std::to_string(getpid()), direct_connect ? "Y" : "N", sysname, nodename,
                 xdr ? "Y" : "N"};
  }
  // The next id of the connection ids' sequence, read by `sql` (on connection `on`, 0
  // any) as a BIGINT column of this name.
  int32_t next_of_sequence(const char* sql, const char* column, int on = 0) {
    const int32_t id = next_id_++;
    odbc_.expect(sql);
    if (on) odbc_.on_connection(on);
    odbc_.column(column, SQL_BIGINT, 19, 0, false);
    odbc_.row({std::to_string(id).c_str()});
    return id;
  }
  // The process row of the id read by `sql` as the CLI family's read selects it: its
  // sixteen columns by these names (the texts of type `text_type`), and the kept row
  // with the start time and owner given, or none.
  void process_read(const std::string& sql, int32_t id, const std::vector<const char*>& names, int text_type,
                    const char* started, const char* owner) {
    step(sql, Bound{std::to_string(id)}, nullptr);
    for (size_t i = 0; i < names.size(); ++i)
      odbc_.column(names[i], i == 2 ? SQL_TYPE_TIMESTAMP : i >= 11 ? text_type : SQL_INTEGER, i >= 11 ? 256 : 10, 0,
                   false);
    if (const KeptRow* r = process(id)) {
      const std::string pid = std::to_string(getpid()), vyr_id = std::to_string(id);
      odbc_.row({vyr_id.c_str(), pid.c_str(), started, "0", "0", "0", "0", "0", "0", "0", "0", owner, "Y",
                 r->sysname.c_str(), r->nodename.c_str(), "N"});
    }
  }
  // The kept process row of the id, when there is one.
  const KeptRow* process(int32_t id) const {
    for (const KeptRow& r : rows_)
      if (r.table == "process_information" && r.vyr_id == id) return &r;
    return nullptr;
  }

  vyr::odbc::ScriptedOdbc& odbc_;
  int32_t next_id_ = 41;  // the connection id handed out next

 private:
  struct Step {
    std::string sql;
    int occurrence;  // the n-th time this text is scripted, 1 the first
    std::string bound;
    Effect effect;
  };

  int lock_call(Call call, const KeptRow& r, const Bound& inputs, int answer, Effect granted) {
    send(call, r.vyr_id, inputs, &answer, answer == 0 ? std::move(granted) : nullptr);
    return answer;
  }
  int refused_without_process(int32_t id) const { return has_process(id) ? 0 : rules_.without_process; }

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

  static int64_t count_in(const KeptRows& rows, const std::string& table, int32_t id) {
    int64_t n = 0;
    for (const KeptRow& r : rows) n += r.table == table && (id == -1 || r.vyr_id == id);
    return n;
  }
  template <class Same>
  static bool remove(KeptRows& rows, const KeptRow& r, Same same) {
    KeptRows kept;
    for (const KeptRow& k : rows)
      if (k.table != r.table || !same(k, r)) kept.push_back(k);
    const bool removed = kept.size() != rows.size();
    rows.swap(kept);
    return removed;
  }
  template <class Same>
  bool holds(const KeptRow& r, Same same) const {
    for (const KeptRow& k : rows_)
      if (k.table == r.table && same(k, r)) return true;
    return false;
  }
  // The conflict test with the connection's lock that the request replaces set aside.
  template <class Same>
  bool conflicts_without(const KeptRow& r, Same same) {
    KeptRows without = rows_;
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
  static Bound layer_values(const KeptRow& r) {
    auto v = [&](int64_t x) { return r.has_area ? std::to_string(x) : std::string("<null>"); };
    return Bound{std::to_string(r.vyr_id), std::to_string(r.target), std::string(1, r.autolock),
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

  SharedRowsRules rules_;
  KeptRows rows_;  // as the statements scripted so far leave them
  std::vector<Step> steps_;
  std::map<std::string, int> scripted_;
};

// Scripts the statements of the running case when it is one of the shared cases on kept
// rows, in the order the case makes them (`open` scripts the open of one connection);
// false for any other case.
inline bool script_shared_rows_case(const std::string& test, const std::function<void()>& open,
                                    SharedRowsScript& rows) {
  auto running = [&](const char* name) { return test.find(name) != std::string::npos; };
  if (running("ProcessRowsFollowTheHandle")) {
    open();
    const int32_t a = rows.connection_id();
    open();
    const int32_t b = rows.connection_id();
    rows.register_process(a, "linux", "node'; drop table x; --", 1, 1);
    rows.register_process(b, "linux", "node-b", 1, 1);
    rows.find_process(a);
    rows.close_handle(a, true);
    rows.close_handle(b, true);
    return true;
  }
  if (running("ConflictsBetweenTwoConnections")) {
    // The requests of the case's table, first by one connection, second by the other;
    // the answers are the procedures' own.
    struct Request {
      char what;
      int32_t target, kind;
      SM_AREA area;
    };
    const SM_AREA a{0, 0, 10, 10}, far{20, 20, 30, 30}, touching{10, 10, 20, 20};
    const std::pair<Request, Request> requests[] = {
        {{'L', 7, 1, {}}, {'L', 7, 0, {}}},      {{'L', 7, 0, {}}, {'L', 7, 0, {}}},
        {{'L', 7, 1, {}}, {'L', 8, 1, {}}},      {{'L', 7, 3, a}, {'L', 7, 3, far}},
        {{'L', 7, 3, a}, {'L', 7, 3, touching}}, {{'L', 7, 2, a}, {'L', 7, 2, touching}},
        {{'L', 7, 2, a}, {'L', 7, 1, {}}},       {{'L', 7, 4, a}, {'L', 7, 2, a}},
        {{'S', 5, 3, {}}, {'S', 5, 2, {}}},      {{'S', 5, 2, {}}, {'S', 5, 2, {}}},
        {{'S', 5, 1, {}}, {'S', 9, 2, {}}},      {{'S', 5, 6, {}}, {'S', 5, 3, {}}},
        {{'T', 3, 1, {}}, {'T', 3, 1, {}}},      {{'T', 3, 2, {}}, {'T', 3, 1, {}}},
        {{'O', 11, 1, {}}, {'O', 11, 0, {}}},    {{'O', 11, 1, {}}, {'O', 12, 1, {}}},
    };
    auto place = [&rows](int32_t id, const Request& r) {
      switch (r.what) {
        case 'L': return rows.layer_lock(id, r.target, r.kind, r.area);
        case 'S': return rows.state_lock(id, r.target, r.kind);
        case 'T': return rows.table_lock(id, r.target, r.kind);
        default: return rows.object_lock(SM_OBJECT_LOCK{id, r.target, 4, 1001, 0}, r.kind);
      }
    };
    for (const auto& [first, second] : requests) {
      open();
      const int32_t x = rows.connection_id();
      open();
      const int32_t y = rows.connection_id();
      rows.register_process(x, "l", "x", 0, 1);
      rows.register_process(y, "l", "y", 0, 1);
      place(x, first);
      const bool placed = place(y, second) == 0;
      rows.close_handle(x, false);
      // A table lock the handle holds already is not asked for again.
      if (second.what != 'T' || !placed) place(y, second);
      rows.close_handle(x, true);
      rows.close_handle(y, true);
    }
    return true;
  }
  if (running("ReadOnlyHandlesPlaceNothing")) {
    open();
    const int32_t ro = rows.connection_id();
    open();
    const int32_t rw = rows.connection_id();
    rows.register_process(rw, "l", "rw", 0, 1);
    rows.layer_lock(rw, 7, 1, SM_AREA{});
    rows.close_handle(ro, true);
    rows.close_handle(rw, true);
    return true;
  }
  if (running("AModifiedLayerLockTakesItsNewKind")) {
    open();
    const int32_t h = rows.connection_id();
    rows.register_process(h, "l", "h", 0, 1);
    const SM_AREA area{0, 0, 10, 10};
    rows.layer_lock(h, 7, 1, SM_AREA{});
    rows.layer_lock_update(h, 7, 0, SM_AREA{});
    rows.layer_lock(h, 7, 4, area);
    rows.close_handle(h, true);
    return true;
  }
  return false;
}

}  // namespace vyr::testing
