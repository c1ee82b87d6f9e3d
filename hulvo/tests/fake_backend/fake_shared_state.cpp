// The shared state of the DBMS the fake plays: the rows a real DBMS keeps for the
// shared-state manager (process rows, locks, registrations, id generators, change
// stamps), kept in memory and scripted through the settings. The manager itself is the
// common library's; this is only its store. Every store call is logged as its method
// name with its arguments, and its result is the setting (or queued answer) of that
// name. The rows are shared by every connection of the process and emptied by
// fake_be_reset.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <vyr/core/bitmap.h>
#include <vyr/core/wstring.h>
#include <vyr/errors.h>
#include <vyr/server_config.h>
#include <vyr/sm_locks.h>

#include "fake_backend.h"
#include "fake_internal.h"
#include "fake_records.h"
#include "vyr/common/shared_state_store.h"

// An open scan of the fake's rows: a copy taken when it opened.
struct SmScanState {
  // An open scan fills just the one list that matches its row type, chosen by the member pointer
  // handed to scan_step; the others stay empty.
  std::vector<SM_PINFO> pinfo;
  std::vector<SM_LAYER_LOCK> layer;
  std::vector<SM_STATE_LOCK> state;
  std::vector<SM_TABLE_LOCK> table;
  std::vector<SM_OBJECT_LOCK> object;
  // Index of the next row to hand out, counted in whichever list was filled. The scan is over when
  // it reaches that list's size.
  size_t pos = 0;
};

using namespace fakebe;
using namespace vyr::sm;

namespace {

// One mutex guards all the rows. The helpers seeded() and seeded_registry() do not take it
// themselves, so whoever calls them must hold it for as long as the returned reference is in use.
struct Rows {
  // Recursive because registry_mutex() hands it to code outside: a thread that already holds it
  // can still call store methods, which lock it again.
  std::recursive_mutex m;
  bool seeded = false;
  // Keyed by connection id, so scans and the lookup by server id walk the rows in ascending id
  // order.
  std::map<int32_t, SM_PINFO> processes;
  std::vector<SM_LAYER_LOCK> layer;
  std::vector<SM_STATE_LOCK> state;
  std::vector<SM_TABLE_LOCK> table;
  std::vector<SM_OBJECT_LOCK> object;
  // Keyed by registration id. The rows seeded from "registry_rows" live here too, beside the
  // written ones.
  std::map<int32_t, DB_REGINFO> registry;  // rows the registry writers wrote
  bool registry_seeded = false;
  // Maps a generator number to the id its next call returns. A generator with no entry starts at
  // 100.
  std::map<int32_t, int64_t> next_id;      // object-id generators of the tests
  // Key -1 is the stamp that lineage_time_last_modified_get reports as the tree stamp.
  std::map<int64_t, int64_t> lineage_set;  // lineage stamps written
  // Registry scans: a copy taken at the start.
  std::vector<DB_REGINFO> scan_rows;
  // One list and one position serve all three registration scans, so opening one of them replaces
  // whichever was under way.
  size_t scan_pos = 0;
};

// A function-local static is built on first use, so it is ready even when static initialisers of
// other source files get here first.
Rows& rows() {
  static Rows r;
  return r;
}

// The bool exists so that its initialiser runs at program start and hands the callback to
// on_reset; its value is not read here.
const bool g_reset_registered = on_reset([] {
  Rows& r = rows();
  std::lock_guard<std::recursive_mutex> lock(r.m);
  // Clearing this flag and registry_seeded makes the next use read the settings again. A seed
  // setting changed after the first use therefore has no effect until a reset.
  r.seeded = false;
  r.processes.clear();
  r.layer.clear();
  r.state.clear();
  r.table.clear();
  r.object.clear();
  r.registry.clear();
  r.registry_seeded = false;
  r.next_id.clear();
  r.lineage_set.clear();
  r.scan_rows.clear();
  r.scan_pos = 0;
});

// Seeds the rows of other connections from the settings on first use:
// "other_connections" id/pid/direct (with "other_start_time", "other_rcount"),
// "layer_locks" conn/layer/kind[/minx/miny/maxx/maxy], "state_locks" conn/state/kind,
// "table_locks" conn/registration/kind, "object_locks" conn/object/type/application/kind.
Rows& seeded() {
  // Store methods reach lock and process rows through this and not through rows(), so that even a
  // delete made as the very first call finds the scripted rows. The caller holds the mutex.
  Rows& r = rows();
  if (r.seeded) return r;
  // Set even when no setting is present, so the settings are looked at once per reset.
  r.seeded = true;
  for (auto& v : items("other_connections")) {
    // Missing fields become 0 and extra ones are dropped, which keeps the indexing below in
    // bounds: "5/812" is read as id 5, pid 812, direct 0.
    v.resize(3, 0);
    SM_PINFO p{};
    p.connection_id = int32_t(v[0]);
    p.pid = int32_t(v[1]);
    p.direct_connect = int32_t(v[2]);
    // The names derive from the id: connection 5 belongs to "user5" on "node5". The start time and
    // rcount below are the same for every seeded connection.
    set_wide(p.owner, SM_PINFO_OWNER_LEN, "user" + std::to_string(p.connection_id));
    p.start_time = num("other_start_time", 1700000000);
    p.rcount = num("other_rcount", 11);
    std::snprintf(p.sysname, sizeof p.sysname, "Linux");
    std::snprintf(p.nodename, sizeof p.nodename, "node%d", p.connection_id);
    // Assignment by key, so when an id is listed twice the later item wins.
    r.processes[p.connection_id] = p;
  }
  for (auto& v : items("layer_locks")) {
    // The four area values are optional: "5/2/1" becomes connection 5, layer 2, kind 1 with an
    // area of 0 0 0 0.
    v.resize(7, 0);
    r.layer.push_back(SM_LAYER_LOCK{int32_t(v[0]), int32_t(v[1]), int32_t(v[2]), v[3], v[4], v[5], v[6]});
  }
  for (auto& v : items("state_locks")) {
    v.resize(3, 0);
    // The kind decides how the row is treated later: values below 4 count as normal locks, 4 and
    // above as automatic ones (see state_lock_delete).
    r.state.push_back(SM_STATE_LOCK{int32_t(v[0]), v[1], int16_t(v[2])});
  }
  for (auto& v : items("table_locks")) {
    v.resize(3, 0);
    r.table.push_back(SM_TABLE_LOCK{int32_t(v[0]), int32_t(v[1]), int16_t(v[2])});
  }
  for (auto& v : items("object_locks")) {
    v.resize(5, 0);
    r.object.push_back(SM_OBJECT_LOCK{int32_t(v[0]), int32_t(v[1]), int32_t(v[2]), int32_t(v[3]), int16_t(v[4])});
  }
  return r;
}

// "registry_rows" = id/flags/[owner.]table,...: registrations known before any was written.
std::map<int32_t, DB_REGINFO>& seeded_registry() {
  // Has its own flag, apart from seeded(), so reading the registry does not pull in the lock and
  // process rows. The caller holds the mutex here too.
  Rows& r = rows();
  if (r.registry_seeded) return r.registry;
  r.registry_seeded = true;
  const std::string seeded_rows = text("registry_rows");
  // Example: "12/4/sam.roads,13/0/rivers" gives registration 12 with flags 4, owner "sam" and
  // table "roads", then 13 with flags 0, no owner and table "rivers".
  for (size_t pos = 0; pos < seeded_rows.size();) {
    // For the last row find() returns npos, the largest size_t, so min() picks the end of the
    // text. The step to end + 1 then ends the loop.
    size_t end = std::min(seeded_rows.find(',', pos), seeded_rows.size());
    std::string row = seeded_rows.substr(pos, end - pos);
    pos = end + 1;
    size_t a = row.find('/'), b = a == std::string::npos ? a : row.find('/', a + 1);
    // atoi stops at the first character that is not a digit, so the whole row can be passed and
    // only the part before the first slash counts.
    int32_t id = std::atoi(row.c_str());
    // A row without both slashes is skipped. For a repeated id the first row is kept, the opposite
    // of "other_connections".
    if (b == std::string::npos || r.registry.count(id)) continue;
    DB_REGINFO reg{};
    // Four bytes, so the terminating zero of the literal is copied along with the three letters.
    std::memcpy(reg.tag, "ReG", 4);
    reg.registration_id = id;
    reg.object_flags = std::atoi(row.c_str() + a + 1);
    reg.permissions = -1;
    // "owner.table" names the owner too.
    std::string name = row.substr(b + 1);
    // Splits at the first dot only: "a.b.c" gives owner "a" and table "b.c". Without a dot the
    // owner stays empty from the zeroed record.
    if (size_t dot = name.find('.'); dot != std::string::npos) {
      set_wide(reg.owner, DB_REGINFO_NAME_LEN, name.substr(0, dot));
      name = name.substr(dot + 1);
    }
    set_wide(reg.table_name, DB_REGINFO_TABLE_LEN, name);
    r.registry[id] = reg;
  }
  return r.registry;
}

// Gives the log text of an area, always in the order minx miny maxx maxy. Both layer_lock_add and
// layer_lock_modify use it, so their entries read alike.
std::string area_text(int64_t minx, int64_t miny, int64_t maxx, int64_t maxy) {
  return std::to_string(minx) + " " + std::to_string(miny) + " " + std::to_string(maxx) + " " + std::to_string(maxy);
}

// The kind is a separate argument because object_lock_add receives it apart from the lock; the
// kind stored in the lock is not printed unless the caller passes it.
std::string object_text(const SM_OBJECT_LOCK* l, int32_t kind) {
  // Large enough for any values: five 32-bit numbers take at most 11 characters each, which with
  // four spaces and the terminator makes 60.
  char line[160];
  std::snprintf(line, sizeof line, "%d %d %d %d %d", l->connection_id, l->object_id, l->object_type,
                l->application_id, kind);
  return line;
}

// Logs a call and answers its programmed result.
int call(const std::string& fn, const std::string& args) {
  // Logged before the result is read, so a call programmed to fail still shows up. Without
  // arguments the entry is the bare name with no trailing space. Callers test the result before
  // they touch the rows, so a failed call changes none of them.
  record(args.empty() ? fn : fn + " " + args);
  return result(fn);
}

// One step of a scan over the copy `pick` makes at the start (mode 1).
template <class Row, class Pick>
int scan_step(const std::string& fn, const std::string& args, int32_t mode, Row* row, SmScanState** scan,
              std::vector<Row> SmScanState::*list, Pick pick) {
  // Mode 3 closes, mode 1 opens, anything else steps. Closing is not logged and may be repeated,
  // since deleting a null pointer does nothing.
  if (mode == 3) {
    delete *scan;
    *scan = nullptr;
    return 0;
  }
  if (mode == 1) {
    // Opening over a scan still in progress frees that one first. The caller's pointer must
    // therefore be null or a live scan even on the first call.
    delete *scan;
    *scan = nullptr;
    // A programmed failure leaves the pointer null, so there is nothing for the caller to close.
    if (int rc = call(fn, args)) return rc;
    *scan = new SmScanState;
    // Held only while the copy is made, because `pick` reads the shared rows. Later steps work on
    // the scan's own copy: they need no lock and do not see rows added or removed since. Opening
    // then falls through and returns the first row at once.
    std::lock_guard<std::recursive_mutex> lock(rows().m);
    (*scan)->*list = pick();
  }
  // Also the answer when the caller steps again after the last row, since reaching the end frees
  // the scan.
  if (!*scan) return QO_SCAN_NOT_OPEN;
  const std::vector<Row>& all = (*scan)->*list;
  // Running out closes the scan by itself. With no matching rows this happens within the opening
  // call.
  if ((*scan)->pos >= all.size()) {
    delete *scan;
    *scan = nullptr;
    return QO_NO_MORE_ROWS;
  }
  *row = all[(*scan)->pos++];
  return 0;
}

template <class Row, class Match>
std::vector<Row> filtered(const std::vector<Row>& all, Match match) {
  // Copies the matching rows and keeps their order, so a scan returns locks in the order they were
  // added.
  std::vector<Row> out;
  for (const Row& r : all)
    if (match(r)) out.push_back(r);
  return out;
}

template <class Row, class Match>
void erase_if(std::vector<Row>& all, Match match) {
  // remove_if moves the kept rows to the front in their old order and erase cuts off the rest.
  // When nothing matches, the list is left as it was.
  all.erase(std::remove_if(all.begin(), all.end(), match), all.end());
}

std::u16string wide(const std::string& s) {
  // The buffer has the size of a table name, and that bound applies to the owner names converted
  // here as well.
  VYRWCHAR w[DB_REGINFO_TABLE_LEN] = {};
  set_wide(w, DB_REGINFO_TABLE_LEN, s);
  return w;
}

void copy_wide(VYRWCHAR* out, size_t cap, const std::u16string& v) {
  // Leaves room for the terminator and cuts longer names without an error: with a cap of 4,
  // "roads" is stored as "roa". The cap must be at least 1, or the subtraction would wrap around.
  size_t len = std::min(v.size(), cap - 1);
  std::copy_n(v.data(), len, out);
  out[len] = 0;
}

int registry_scan(const std::string& fn, const std::string& args, int32_t start, DB_REGINFO* out,
                  bool (*keep)(const DB_REGINFO&, const void*), const void* arg) {
  // `keep` is a plain function pointer, so the lambdas passed in cannot capture anything; what
  // they need comes through `arg` or a static. The lock is held for the whole step because the
  // list and its position are shared.
  Rows& r = rows();
  std::lock_guard<std::recursive_mutex> lock(r.m);
  // A nonzero start logs the call, filters the registry into a fresh copy and goes on to return
  // its first row. Later steps are not logged.
  if (start) {
    if (int rc = call(fn, args)) return rc;
    r.scan_rows.clear();
    r.scan_pos = 0;
    for (auto& kv : seeded_registry())
      if (keep(kv.second, arg)) r.scan_rows.push_back(kv.second);
  }
  // The list is kept at the end, so further steps go on answering that there are no more rows,
  // unlike scan_step, which then reports a closed scan.
  if (r.scan_pos >= r.scan_rows.size()) return QO_NO_MORE_ROWS;
  *out = r.scan_rows[r.scan_pos++];
  return 0;
}

// A lineage's stamp: the later of the one written last and "lineage_stamp_<lineage>"
// (another connection's write); 100 when neither is there.
int64_t lineage_stamp(int64_t lineage) {
  // With 50 written and a setting of 120 the answer is 120; with 150 written it is 150. With 50
  // written and no setting it is 50, as the default of 100 counts only when nothing was written.
  const std::string name = "lineage_stamp_" + std::to_string(lineage);
  std::lock_guard<std::recursive_mutex> lock(rows().m);
  auto& written = rows().lineage_set;
  auto it = written.find(lineage);
  if (it == written.end()) return num(name, 100);
  return has(name) ? std::max(it->second, num(name, 100)) : it->second;
}

std::vector<int64_t> modified_range() {
  // Each number is an id in its own right, whichever separator is used: "3/5,9" means the ids 3, 5
  // and 9, and 4 is not among them.
  std::vector<int64_t> ids;
  for (auto& v : items("modified_range")) ids.insert(ids.end(), v.begin(), v.end());
  return ids;
}

// The store. Settings it reads besides the results: "system_tables" (default 1),
// "read_only_instance" (as the instance answers it), "connection_id" (the id vyr_id_get hands out, default 7), "procstats"
// (the server configuration's PROCSTATS, when set), "stamp" (every catalogue
// stamp, default 1), "lineage_stamp_<lineage>" (until one is written; default 100), "dbms_time" (default
// 1000), "default_state", "object_id_<type>", "row_count_<table>" and "largest_id_<id>"
// (counts and ids that stand for rows not modelled), "marked_<state>",
// "registration_id", "registration_flags", "registration_owner",
// "registration_rowid_column", "history_table", "history_registration_id",
// "archive_table", "rowid_start", "next_rowid", "modified_range", "names_nocase" (1: the
// DBMS matches table and owner names without case, as its registry read and as the
// cache's key; default exact).
class FakeSharedStateStore final : public vyr::sm::SharedStateStore {
 public:
  // A null instance has no system tables, whatever the setting says.
  int has_system_tables(DB_INSTANCE* inst) override { return inst && num("system_tables", 1) ? 1 : 0; }
  int is_read_only(DB_INSTANCE*) override { return num("read_only_instance", 0) ? 1 : 0; }
  const DB_SERVER_CONFIG* server_config(DB_INSTANCE*) override {
    if (!has("procstats")) return nullptr;
    // Static so that the returned pointer stays valid after the call, and per thread so that
    // threads do not overwrite each other's copy. The next call on the same thread refills it.
    static thread_local DB_SERVER_CONFIG config;
    // Clears what the previous call left, so procstats is the only field that carries a setting.
    config = DB_SERVER_CONFIG{};
    config.procstats = static_cast<int32_t>(num("procstats", -1));
    return &config;
  }
  int32_t current_vyr_id(DB_INSTANCE*) override { return static_cast<int32_t>(num("connection_id", 7)); }
  // Writes the same setting that current_vyr_id and vyr_id_get read. The instance is ignored, so
  // the id is one for the whole process and not one per connection.
  void set_vyr_id(DB_INSTANCE*, int32_t id) override { fake_be_set_int("connection_id", id); }

  int shared_state_create(DB_INSTANCE*, const DB_SYSTAB_STORAGE_CONFIG*) override {
    return call("shared_state_create", "");
  }
  int lock_and_process_tables_purge(DB_INSTANCE*) override { return call("lock_and_process_tables_purge", ""); }
  int shared_state_convert(DB_INSTANCE*, int32_t, const RELEASE_RECORD* old, VYR_ERRLOG*) override {
    // Logs the release being converted from, or 0 when there is no old record.
    return call("shared_state_convert", std::to_string(old ? old->release : 0));
  }

  // ---- process rows ----
  int vyr_id_get(DB_INSTANCE*) override {
    // The return value carries both outcomes: a nonzero programmed result is passed on as it is,
    // otherwise the connection id is returned.
    int rc = call("vyr_id_get", "");
    return rc != 0 ? rc : static_cast<int>(num("connection_id", 7));
  }
  int pinfo_insert(DB_INSTANCE*, int32_t vyr_id, int32_t server_id, int32_t direct_connect, const char* sysname,
                   const char* nodename, int32_t xdr) override {
    // Only the node name is logged. It is turned into a std::string, so it must not be null.
    if (int rc = call("pinfo_insert", nodename)) return rc;
    // The owner, start time and rcount stay zero in an inserted row; pinfo_update can fill them by
    // replacing the whole row.
    SM_PINFO p{};
    p.connection_id = vyr_id;
    p.pid = server_id;
    p.channel_type = xdr;
    p.direct_connect = direct_connect;
    std::snprintf(p.sysname, sizeof p.sysname, "%s", sysname);
    std::snprintf(p.nodename, sizeof p.nodename, "%s", nodename);
    std::lock_guard<std::recursive_mutex> lock(rows().m);
    // An existing row with the same id is overwritten and not reported as a duplicate.
    seeded().processes[vyr_id] = p;
    return 0;
  }
  int pinfo_delete(DB_INSTANCE*, int32_t vyr_id) override {
    if (int rc = call("pinfo_delete", std::to_string(vyr_id))) return rc;
    std::lock_guard<std::recursive_mutex> lock(rows().m);
    seeded().processes.erase(vyr_id);
    return 0;
  }
  int pinfo_update(DB_INSTANCE*, const SM_PINFO* info) override {
    if (int rc = call("pinfo_update", std::to_string(info->connection_id))) return rc;
    std::lock_guard<std::recursive_mutex> lock(rows().m);
    auto& all = seeded().processes;
    // Updating a connection that has no row changes nothing and still returns 0.
    if (auto it = all.find(info->connection_id); it != all.end()) it->second = *info;
    return 0;
  }
  int pinfo_get_by_id(DB_INSTANCE*, int32_t vyr_id, SM_PINFO* info) override {
    // Neither this lookup nor the one by server id is logged or has a programmed result; they
    // answer from the rows alone.
    std::lock_guard<std::recursive_mutex> lock(rows().m);
    auto& all = seeded().processes;
    auto it = all.find(vyr_id);
    if (it == all.end()) return QO_PROCESS_NOT_FOUND;
    *info = it->second;
    return 0;
  }
  int pinfo_get_by_server(DB_INSTANCE*, int32_t server_id, SM_PINFO* info) override {
    std::lock_guard<std::recursive_mutex> lock(rows().m);
    // When several connections share a server id, the one with the lowest connection id is
    // returned.
    for (auto& kv : seeded().processes)
      if (kv.second.pid == server_id) {
        *info = kv.second;
        return 0;
      }
    return QO_PROCESS_NOT_FOUND;
  }
  int pinfo_scan(DB_INSTANCE*, int32_t mode, SM_PINFO* row, SmScanState** scan) override {
    return scan_step("pinfo_scan", "", mode, row, scan, &SmScanState::pinfo, [] {
      std::vector<SM_PINFO> out;
      for (auto& kv : seeded().processes) out.push_back(kv.second);
      return out;
    });
  }

  // ---- numbers ----
  int row_count(DB_INSTANCE*, SmCountedTable table, int64_t* count) override {
    // The rows are counted first and the count then serves as the default for "row_count_<table>",
    // where <table> is the enum's number. A setting therefore replaces the count and is not added
    // to it. A table not listed counts 0.
    std::lock_guard<std::recursive_mutex> lock(rows().m);
    Rows& r = seeded();
    switch (table) {
      case SM_COUNT_PROCESSES: *count = int64_t(r.processes.size()); break;
      case SM_COUNT_LAYER_LOCKS: *count = int64_t(r.layer.size()); break;
      case SM_COUNT_REGISTRATIONS: *count = int64_t(seeded_registry().size()); break;
      case SM_COUNT_STATE_LOCKS: *count = int64_t(r.state.size()); break;
      case SM_COUNT_TABLE_LOCKS: *count = int64_t(r.table.size()); break;
      case SM_COUNT_OBJECT_LOCKS: *count = int64_t(r.object.size()); break;
      default: *count = 0; break;
    }
    *count = num("row_count_" + std::to_string(int(table)), *count);
    return 0;
  }
  int largest_id(DB_INSTANCE*, SmLargestId which, int64_t* id) override {
    *id = num("largest_id_" + std::to_string(int(which)), 0);
    return 0;
  }
  // Lineage (10) and version (11) ids count up from 100 unless set.
  int object_id_get(DB_INSTANCE*, int32_t id_type, int64_t* id) override {
    // A setting fixes the id, and every call then returns that same value. Without one, types 10
    // and 11 draw on generators 16 and 17, giving 100, 101 and so on separately for each; any
    // other type gets 0.
    const std::string name = "object_id_" + std::to_string(id_type);
    if (has(name) || (id_type != 10 && id_type != 11)) {
      *id = num(name, 0);
      return 0;
    }
    *id = next_generated_id(id_type == 10 ? 16 : 17);
    return 0;
  }
  int default_state_get(DB_INSTANCE*, int64_t* state_id) override {
    *state_id = num("default_state", 0);
    return 0;
  }

  // ---- change stamps ----
  int tables_get_last_modified(DB_INSTANCE*, int64_t stamps[SM_STAMP_COUNT]) override {
    // Reads the programmed result without logging the call. Every stamp gets the one value of
    // "stamp", so changing that setting moves all of them together.
    if (int rc = result("tables_get_last_modified")) return rc;
    for (int i = 0; i < SM_STAMP_COUNT; ++i) stamps[i] = num("stamp", 1);
    return 0;
  }
  // A failure can be set for one table ("table_touch_<which>") or for all.
  int table_touch(DB_INSTANCE*, int32_t which, int64_t*) override {
    // The result for this table comes before the general one, but the general one is an argument
    // and so is read in either case. The stamp parameter is not written.
    record("table_touch " + std::to_string(which));
    return result_or("table_touch_" + std::to_string(which), result("table_touch"));
  }
  int lineage_time_last_modified_get(DB_INSTANCE*, int64_t lineage, int64_t* stamp, int64_t* tree_stamp) override {
    // The tree stamp is found like any other, under lineage -1, so "lineage_stamp_-1" or a stamp
    // written for -1 moves it.
    if (int rc = call("lineage_time_last_modified_get", std::to_string(lineage))) return rc;
    *stamp = lineage_stamp(lineage);
    *tree_stamp = lineage_stamp(-1);
    return 0;
  }
  int lineage_time_last_modified_set(DB_INSTANCE*, int64_t lineage, int64_t when) override {
    if (int rc = call("lineage_time_last_modified_set", std::to_string(lineage) + " " + std::to_string(when)))
      return rc;
    std::lock_guard<std::recursive_mutex> lock(rows().m);
    // Stores the value as given, even if it is earlier than the one before.
    rows().lineage_set[lineage] = when;
    return 0;
  }
  int dbms_current_time(DB_INSTANCE*, int64_t* now) override {
    *now = num("dbms_time", 1000);
    // The time has been written by now, so the caller gets it even when the programmed result is a
    // failure.
    return result("dbms_current_time");
  }

  // ---- locks ----
  int layer_lock_add(DB_INSTANCE*, int32_t vyr_id, int32_t layer_id, int32_t kind, int64_t minx, int64_t miny,
                     int64_t maxx, int64_t maxy) override {
    // The entry holds the layer, kind and area but not the connection.
    if (int rc = call("layer_lock_add", std::to_string(layer_id) + " " + std::to_string(kind) + " " +
                                            area_text(minx, miny, maxx, maxy)))
      return rc;
    std::lock_guard<std::recursive_mutex> lock(rows().m);
    // No conflict is looked for and no older row is replaced: a second lock on the same layer
    // becomes a second row.
    seeded().layer.push_back(SM_LAYER_LOCK{vyr_id, layer_id, kind, minx, miny, maxx, maxy});
    return 0;
  }
  int layer_lock_modify(DB_INSTANCE*, int32_t vyr_id, int32_t layer_id, int32_t kind, int64_t minx, int64_t miny,
                        int64_t maxx, int64_t maxy) override {
    if (int rc = call("layer_lock_modify", std::to_string(layer_id) + " " + std::to_string(kind) + " " +
                                               area_text(minx, miny, maxx, maxy)))
      return rc;
    std::lock_guard<std::recursive_mutex> lock(rows().m);
    // Changes the connection's first lock on the layer that is not of kind 4, the kind
    // layer_lock_delete treats as automatic. If there is none, nothing changes and the call still
    // returns 0.
    for (SM_LAYER_LOCK& l : seeded().layer)
      if (l.connection_id == vyr_id && l.layer_id == layer_id && l.kind != 4) {
        l = SM_LAYER_LOCK{vyr_id, layer_id, kind, minx, miny, maxx, maxy};
        break;
      }
    return 0;
  }
  int layer_lock_delete(DB_INSTANCE*, int32_t vyr_id, int32_t layer_id, int automatic) override {
    if (int rc = call("layer_lock_delete", std::to_string(layer_id) + " " + std::to_string(automatic))) return rc;
    std::lock_guard<std::recursive_mutex> lock(rows().m);
    auto& all = seeded().layer;
    // Removes one row at most. If connection 7 holds kinds 2 and 4 on layer 3, automatic 1 takes
    // away the kind 4 row and automatic 0 the kind 2 row. The loop has to stop after erase, which
    // invalidates the iterator.
    for (auto it = all.begin(); it != all.end(); ++it)
      if (it->connection_id == vyr_id && it->layer_id == layer_id && (it->kind == 4) == (automatic != 0)) {
        all.erase(it);
        break;
      }
    return 0;
  }
  int layer_locks_delete_user(DB_INSTANCE*, int32_t vyr_id) override {
    if (int rc = call("layer_locks_delete_user", std::to_string(vyr_id))) return rc;
    std::lock_guard<std::recursive_mutex> lock(rows().m);
    // Takes every lock of the connection, automatic or not.
    erase_if(seeded().layer, [&](const SM_LAYER_LOCK& l) { return l.connection_id == vyr_id; });
    return 0;
  }
  // A failure can be set for one state ("state_lock_add_<state>") or for all.
  int state_lock_add(DB_INSTANCE*, int32_t vyr_id, int64_t state_id, int32_t kind) override {
    record("state_lock_add " + std::to_string(state_id) + " " + std::to_string(kind));
    if (int rc = result_or("state_lock_add_" + std::to_string(state_id), result("state_lock_add"))) return rc;
    std::lock_guard<std::recursive_mutex> lock(rows().m);
    auto& all = seeded().state;
    // Kinds 4 and above are simply added, so they can pile up. Adding kind 1 and then 2 leaves one
    // row of kind 2; adding kind 4 twice leaves two rows, and each automatic delete takes away
    // one.
    if (kind < 4)  // a normal lock replaces the connection's normal lock on the state
      erase_if(all, [&](const SM_STATE_LOCK& l) {
        return l.connection_id == vyr_id && l.state_id == state_id && l.kind < 4;
      });
    all.push_back(SM_STATE_LOCK{vyr_id, state_id, int16_t(kind)});
    return 0;
  }
  int state_lock_delete(DB_INSTANCE*, int32_t vyr_id, int64_t state_id, int automatic) override {
    if (int rc = call("state_lock_delete", std::to_string(state_id) + " " + std::to_string(automatic))) return rc;
    std::lock_guard<std::recursive_mutex> lock(rows().m);
    auto& all = seeded().state;
    // Everything from 4 upwards counts as automatic here, whereas layer locks use exactly 4. One
    // matching row is removed per call.
    for (auto it = all.begin(); it != all.end(); ++it)
      if (it->connection_id == vyr_id && it->state_id == state_id && (it->kind >= 4) == (automatic != 0)) {
        all.erase(it);
        break;
      }
    return 0;
  }
  int state_locks_delete_user(DB_INSTANCE*, int32_t vyr_id) override {
    if (int rc = call("state_locks_delete_user", std::to_string(vyr_id))) return rc;
    std::lock_guard<std::recursive_mutex> lock(rows().m);
    erase_if(seeded().state, [&](const SM_STATE_LOCK& l) { return l.connection_id == vyr_id; });
    return 0;
  }
  int state_is_marked(DB_INSTANCE*, int64_t state_id, int32_t* marked) override {
    *marked = static_cast<int32_t>(num("marked_" + std::to_string(state_id), 0));
    return 0;
  }
  // The kind first: callers look for "table_lock_add <kind>".
  int table_lock_add(DB_INSTANCE*, int32_t vyr_id, int32_t registration_id, int32_t kind) override {
    if (int rc = call("table_lock_add", std::to_string(kind) + " " + std::to_string(registration_id))) return rc;
    std::lock_guard<std::recursive_mutex> lock(rows().m);
    auto& all = seeded().table;
    // An existing lock of the connection on the table has its kind changed in place, so repeated
    // calls add no rows.
    for (SM_TABLE_LOCK& l : all)
      if (l.connection_id == vyr_id && l.registration_id == registration_id) {
        l.kind = int16_t(kind);
        return 0;
      }
    all.push_back(SM_TABLE_LOCK{vyr_id, registration_id, int16_t(kind)});
    return 0;
  }
  int table_lock_delete(DB_INSTANCE*, int32_t vyr_id, int32_t registration_id) override {
    if (int rc = call("table_lock_delete", std::to_string(registration_id))) return rc;
    std::lock_guard<std::recursive_mutex> lock(rows().m);
    // Table locks have no automatic variety, so the connection and the registration identify the
    // row; the kind is not looked at.
    erase_if(seeded().table, [&](const SM_TABLE_LOCK& l) {
      return l.connection_id == vyr_id && l.registration_id == registration_id;
    });
    return 0;
  }
  int table_locks_delete_user(DB_INSTANCE*, int32_t vyr_id) override {
    if (int rc = call("table_locks_delete_user", std::to_string(vyr_id))) return rc;
    std::lock_guard<std::recursive_mutex> lock(rows().m);
    erase_if(seeded().table, [&](const SM_TABLE_LOCK& l) { return l.connection_id == vyr_id; });
    return 0;
  }
  int table_shared_schema_lock_add(DB_INSTANCE*, int32_t vyr_id, int32_t count, const int32_t* ids) override {
    // Logs the count and then the ids: for tables 14 and 15 the entry is
    // "table_shared_schema_lock_add 2 14 15".
    std::string args = std::to_string(count);
    for (int32_t i = 0; i < count; ++i) args += " " + std::to_string(ids[i]);
    if (int rc = call("table_shared_schema_lock_add", args)) return rc;
    for (int32_t i = 0; i < count; ++i) {
      std::lock_guard<std::recursive_mutex> lock(rows().m);
      auto& all = seeded().table;
      // Dropping the old row first means the connection ends with a single lock of kind 1 on each
      // table, whatever kind it held before and even if an id is listed twice.
      erase_if(all, [&](const SM_TABLE_LOCK& l) { return l.connection_id == vyr_id && l.registration_id == ids[i]; });
      all.push_back(SM_TABLE_LOCK{vyr_id, ids[i], 1});
    }
    return 0;
  }
  int object_lock_add(DB_INSTANCE*, const SM_OBJECT_LOCK* lock, int32_t kind) override {
    if (int rc = call("object_lock_add", object_text(lock, kind))) return rc;
    // Works on a copy, as the caller's lock is const. The kind argument overrides the one in the
    // struct.
    SM_OBJECT_LOCK l = *lock;
    l.kind = int16_t(kind);
    std::lock_guard<std::recursive_mutex> guard(rows().m);
    seeded().object.push_back(l);
    return 0;
  }
  // The automatic flag picks the automatic exclusive lock (kind 2) or the user's.
  int object_lock_delete(DB_INSTANCE*, const SM_OBJECT_LOCK* lock, int automatic) override {
    if (int rc = call("object_lock_delete", object_text(lock, lock->kind) + " " + std::to_string(automatic)))
      return rc;
    std::lock_guard<std::recursive_mutex> guard(rows().m);
    auto& all = seeded().object;
    // The lock's own kind appears in the log but does not choose the row; only the automatic flag
    // does. With 0, the first row of the same connection, object, type and application whose kind
    // is not 2 is removed.
    for (auto it = all.begin(); it != all.end(); ++it)
      if (it->connection_id == lock->connection_id && it->object_id == lock->object_id &&
          it->object_type == lock->object_type && it->application_id == lock->application_id &&
          (it->kind == 2) == (automatic != 0)) {
        all.erase(it);
        break;
      }
    return 0;
  }
  int object_locks_delete_user(DB_INSTANCE*, int32_t vyr_id) override {
    if (int rc = call("object_locks_delete_user", std::to_string(vyr_id))) return rc;
    std::lock_guard<std::recursive_mutex> lock(rows().m);
    erase_if(seeded().object, [&](const SM_OBJECT_LOCK& l) { return l.connection_id == vyr_id; });
    return 0;
  }

  // Scans log "<scan> <filter> <value>" when they open.
  int layer_locks_scan(DB_INSTANCE*, int32_t mode, int32_t filter, int64_t value, SM_LAYER_LOCK* row,
                       SmScanState** scan) override {
    // The text is built on every step but logged only on opening.
    return scan_step("layer_locks_scan", std::to_string(filter) + " " + std::to_string(value), mode, row, scan,
                     &SmScanState::layer, [&] {
                       // The value matters only with the layer filter; under any other filter
                       // every lock is returned. The lambdas may capture by reference because
                       // scan_step runs them before it returns.
                       return filtered(seeded().layer, [&](const SM_LAYER_LOCK& l) {
                         return filter != vyr::sm::SM_FILTER_LAYER || l.layer_id == value;
                       });
                     });
  }
  int state_locks_scan(DB_INSTANCE*, int32_t mode, int32_t filter, int64_t value, SM_STATE_LOCK* row,
                       SmScanState** scan) override {
    return scan_step("state_locks_scan", std::to_string(filter) + " " + std::to_string(value), mode, row, scan,
                     &SmScanState::state, [&] {
                       // Same rule as for layers: the value is compared only under the state
                       // filter.
                       return filtered(seeded().state, [&](const SM_STATE_LOCK& l) {
                         return filter != vyr::sm::SM_FILTER_STATE || l.state_id == value;
                       });
                     });
  }
  int table_locks_scan(DB_INSTANCE*, int32_t mode, int32_t filter, int64_t value, SM_TABLE_LOCK* row,
                       SmScanState** scan) override {
    return scan_step("table_locks_scan", std::to_string(filter) + " " + std::to_string(value), mode, row, scan,
                     &SmScanState::table, [&] {
                       // Here the value is a registration id, compared only under the registration
                       // filter.
                       return filtered(seeded().table, [&](const SM_TABLE_LOCK& l) {
                         return filter != vyr::sm::SM_FILTER_REGISTRATION || l.registration_id == value;
                       });
                     });
  }
  // Logs the example: "object_locks_scan <connection> <object> <type> <application> <kind>".
  int object_locks_scan(DB_INSTANCE*, int32_t mode, const SM_OBJECT_LOCK* example, SM_OBJECT_LOCK* row,
                        SmScanState** scan) override {
    // A null example becomes all zeros, and a zero field matches anything, so every object lock is
    // returned. An example with object 5 alone returns all locks on object 5. The connection and
    // kind of the example are logged but do not filter.
    SM_OBJECT_LOCK ex{};
    if (example) ex = *example;
    return scan_step("object_locks_scan", object_text(&ex, ex.kind), mode, row, scan, &SmScanState::object, [&] {
      return filtered(seeded().object, [&](const SM_OBJECT_LOCK& l) {
        return (!ex.object_id || l.object_id == ex.object_id) && (!ex.object_type || l.object_type == ex.object_type) &&
               (!ex.application_id || l.application_id == ex.application_id);
      });
    });
  }

  // ---- registrations ----
  int registration_get_by_id(DB_INSTANCE*, int32_t registration_id, DB_REGINFO* out) override {
    // Logged, but without a programmed result: the outcome follows from the rows and the id
    // settings.
    record("registration_get_by_id " + std::to_string(registration_id));
    std::memset(out, 0, sizeof *out);
    {
      // Registry rows come first, so a seeded or written registration hides the settings for the
      // same id. The inner block releases the lock before those are read.
      std::lock_guard<std::recursive_mutex> lock(rows().m);
      auto& all = seeded_registry();
      if (auto it = all.find(registration_id); it != all.end()) {
        *out = it->second;
        return 0;
      }
    }
    if (registration_id != static_cast<int32_t>(num("registration_id", 0)) &&
        registration_id != static_cast<int32_t>(num("history_registration_id", 0)))
      return QO_TABLE_NOREGISTERED;
    // A record made from the settings holds just its id, unless the owner setting below adds to
    // it.
    out->registration_id = registration_id;
    // With "registration_owner" set the record also carries the flags and the owner.
    if (!text("registration_owner").empty() && registration_id == static_cast<int32_t>(num("registration_id", 0))) {
      out->object_flags = static_cast<int32_t>(num("registration_flags", 0));
      set_wide(out->owner, DB_REGINFO_NAME_LEN, text("registration_owner"));
    }
    return 0;
  }
  // Written registrations by table and owner (an empty owner is the current user's);
  // else the history table of "history_table" answers "history_registration_id", and
  // any other name "registration_id" (not registered when unset).
  int registration_get_by_parts(DB_INSTANCE* inst, const VYRWCHAR*, const VYRWCHAR* owner, const VYRWCHAR* table,
                                DB_REGINFO* out) override {
    record("registration_get_by_parts");
    std::memset(out, 0, sizeof *out);
    // The owner may be empty but not null, since a string is built from it. The database name is
    // ignored.
    std::u16string who = owner;
    // The current user is "current_user", else "real_user", else "vyr_user".
    if (who.empty()) who = wide(text("current_user", text("real_user", "vyr_user")));
    {
      std::lock_guard<std::recursive_mutex> lock(rows().m);
      // Rows are tried in ascending id order and compared through names_equal, so "names_nocase"
      // applies here.
      for (auto& kv : seeded_registry())
        if (names_equal(inst, kv.second.table_name, table) && names_equal(inst, kv.second.owner, who.c_str())) {
          *out = kv.second;
          return 0;
        }
    }
    std::string history = text("history_table");
    // Keeps only what follows the last dot, because the table argument comes without an owner:
    // "sam.roads_h" becomes "roads_h".
    history = history.substr(history.rfind('.') == std::string::npos ? 0 : history.rfind('.') + 1);
    if (!history.empty() && num("history_registration_id", 0) > 0 && wide(history) == table) {
      out->registration_id = static_cast<int32_t>(num("history_registration_id", 0));
      out->object_flags = DB_REG_HISTORY;
      return 0;
    }
    // From here on the table name no longer matters for the id: every name not answered above gets
    // the same registration.
    int32_t id = static_cast<int32_t>(num("registration_id", 0));
    if (id <= 0) return QO_TABLE_NOREGISTERED;
    out->registration_id = id;
    out->object_flags = static_cast<int32_t>(num("registration_flags", 0));
    set_wide(out->rowid_column, DB_REGINFO_NAME_LEN, text("registration_rowid_column"));
    // "registration_owner" names the owner (and the table keeps its name) when set.
    if (!text("registration_owner").empty()) {
      set_wide(out->owner, DB_REGINFO_NAME_LEN, text("registration_owner"));
      copy_wide(out->table_name, DB_REGINFO_TABLE_LEN, table);
    }
    return 0;
  }
  bool names_equal(DB_INSTANCE*, const VYRWCHAR* a, const VYRWCHAR* b) override {
    // Read on every comparison, so a change of the setting takes effect at once.
    return num("names_nocase", 0) ? MUB_wstrcasecmp(a, b) == 0 : MUB_wstrcmp(a, b) == 0;
  }
  int registration_scan_by_bitmap(DB_INSTANCE*, int32_t start, const MUB_BITMAP* bitmap, DB_REGINFO* out) override {
    return registry_scan(
        "registration_scan_by_bitmap", "", start, out,
        [](const DB_REGINFO& r, const void* b) {
          // A null bitmap keeps every registration. Otherwise a row stays when a scan of the
          // bitmap that begins at its id stops at that very id.
          return !b || MUB_Bitmap_Scan(static_cast<const MUB_BITMAP*>(b), r.registration_id, 1) == r.registration_id;
        },
        bitmap);
  }
  int registration_scan(DB_INSTANCE*, int32_t start, DB_REGINFO* out) override {
    return registry_scan("registration_scan", "", start, out, [](const DB_REGINFO&, const void*) { return true; },
                         nullptr);
  }
  int registration_scan_modified(DB_INSTANCE*, int32_t start, int64_t low_state, int64_t high_state, int64_t lineage,
                                 DB_REGINFO* out) override {
    // Static because the filter is a plain function pointer and cannot capture a local. The list
    // is refilled at each start, and the filter runs only then.
    static std::vector<int64_t> ids;
    if (start) ids = modified_range();
    // The lineage and the two states only go into the log; which rows are returned depends on
    // "modified_range" alone.
    return registry_scan(
        "registration_scan_modified",
        std::to_string(lineage) + " " + std::to_string(low_state) + " " + std::to_string(high_state), start, out,
        [](const DB_REGINFO& r, const void*) {
          return std::find(ids.begin(), ids.end(), r.registration_id) != ids.end();
        },
        nullptr);
  }
  // Ranges start at "rowid_start" (default 1) and are as long as asked; a count of 0
  // asks for the base, "next_rowid" when set.
  int registration_ids_get(DB_INSTANCE*, const VYRWCHAR*, const VYRWCHAR*, int32_t registration_id, int32_t id_type,
                           int64_t count, int64_t* first, int64_t* obtained) override {
    *first = 0;
    *obtained = 0;
    // The outputs were zeroed beforehand, so a programmed failure hands out an empty range.
    if (int rc = call("registration_ids_get", std::to_string(registration_id) + " " + std::to_string(id_type) +
                                                  " " + std::to_string(count)))
      return rc;
    *first = count == 0 ? num("next_rowid", num("rowid_start", 1)) : num("rowid_start", 1);
    *obtained = count;
    // Nothing is used up: with "rowid_start" 500, asking for 10 ids gives 500 and 10, and asking
    // again gives the same. With a count of 0 the base comes back and the obtained count is 0.
    return 0;
  }
  int registration_ids_return(DB_INSTANCE*, const VYRWCHAR*, const VYRWCHAR*, int32_t registration_id, int32_t id_type,
                              int64_t first, int64_t count) override {
    // Returned ids are logged and not kept, so they do not affect what registration_ids_get hands
    // out next.
    return call("registration_ids_return", std::to_string(registration_id) + " " + std::to_string(id_type) + " " +
                                               std::to_string(first) + " " + std::to_string(count));
  }
  int registration_ids_set_base(DB_INSTANCE*, const VYRWCHAR*, const VYRWCHAR*, int32_t registration_id,
                                int32_t id_type, int64_t next) override {
    // Only logged as well: the new base does not alter "rowid_start" or "next_rowid".
    return call("registration_ids_set_base",
                std::to_string(registration_id) + " " + std::to_string(id_type) + " " + std::to_string(next));
  }
  int registration_ids_reset(DB_INSTANCE*, const VYRWCHAR*, const VYRWCHAR*, int32_t registration_id, int32_t id_type,
                             int64_t base) override {
    return call("registration_ids_reset",
                std::to_string(registration_id) + " " + std::to_string(id_type) + " " + std::to_string(base));
  }
  // Raster (band 0) and band (band 1) ids of a raster column: the generator's start, then
  // one more each call ("next_raster_id_<band>" holds the next).
  int raster_id_next(DB_INSTANCE*, const QO_RASTERCOLUMN* column, int32_t band,
                     int64_t (*start)(void* user, const QO_RASTERCOLUMN* column), void* user, int64_t* id) override {
    if (int rc = call("raster_id_next", std::to_string(band))) return rc;
    const std::string key = "next_raster_id_" + std::to_string(band);
    // `start` is asked only while no counter exists, and anything below 1 is raised to 1, which is
    // also the value without a callback. If it answers 40, this call returns 40 and stores 41 for
    // the next.
    const int64_t next = has(key) ? num(key, 1) : std::max<int64_t>(1, start ? start(user, column) : 1);
    // The counter is kept as a setting per band, so all raster columns share it.
    fake_be_set_int(key.c_str(), next + 1);
    *id = next;
    return 0;
  }
  int xml_column_id(DB_INSTANCE*, int32_t, const VYRWCHAR*, int32_t* column_id) override {
    *column_id = static_cast<int32_t>(num("xml_column_id", 1));
    return result("xml_column_id");
  }
  // The layer's table is the one the layer lookups hand out ("layer_owner", "layer_table").
  int layer_table(DB_INSTANCE*, int32_t layer_id, VYRWCHAR* database, VYRWCHAR* owner, VYRWCHAR* table) override {
    if (int rc = call("layer_table", std::to_string(layer_id))) return rc;
    // The database part is always empty; owner and table come from the settings for every layer
    // id.
    set_wide(database, DB_REGINFO_NAME_LEN, "");
    set_wide(owner, DB_REGINFO_NAME_LEN, text("layer_owner"));
    set_wide(table, DB_REGINFO_TABLE_LEN, text("layer_table"));
    return 0;
  }
  // Names split at their dots.
  int table_parse_name(DB_INSTANCE*, const VYRWCHAR* name, VYRWCHAR* database, VYRWCHAR* owner,
                       VYRWCHAR* table) override {
    // The parts fill from the left and n counts the dots. "roads" sets only the table, "sam.roads"
    // the owner and table, "db.sam.roads" all three. A null or empty name gives three empty parts
    // and still returns 0.
    std::u16string parts[3];
    int n = 0;
    for (const VYRWCHAR* p = name; p && *p; ++p) {
      if (*p == u'.') {
        // Checked before n is used as an index, so parts[3] is never reached. A third dot fails
        // before any output is written.
        if (++n > 2) return QO_INVALID_NAME;
        continue;
      }
      parts[n] += *p;
    }
    copy_wide(database, DB_REGINFO_NAME_LEN, n == 2 ? parts[0] : std::u16string());
    copy_wide(owner, DB_REGINFO_NAME_LEN, n >= 1 ? parts[n - 1] : std::u16string());
    copy_wide(table, DB_REGINFO_TABLE_LEN, parts[n]);
    return 0;
  }
  int table_make_name(const VYRWCHAR*, const VYRWCHAR* owner, const VYRWCHAR* table, VYRWCHAR* out) override {
    // A null or empty owner leaves the bare table name, with no leading dot. The database argument
    // is not used.
    std::u16string s = owner && *owner ? std::u16string(owner) + u"." + table : std::u16string(table);
    copy_wide(out, DB_ARCHIVE_TABLE_LEN, s);
    return 0;
  }
  // "archive_table" and "history_table" name the pair every lookup finds.
  int archive_get_info(DB_INSTANCE*, int32_t archiving_id, int32_t history_id, DB_ARCHIVE_INFO* out) override {
    // Zeroed before the programmed result is read, so a failed call leaves an empty record.
    std::memset(out, 0, sizeof *out);
    if (int rc = call("archive_get_info", std::to_string(archiving_id) + " " + std::to_string(history_id))) return rc;
    // The two ids are only logged; every pair of them gets these same names.
    set_wide(out->table_name, DB_ARCHIVE_TABLE_LEN, text("archive_table"));
    set_wide(out->history_table_name, DB_ARCHIVE_TABLE_LEN, text("history_table"));
    return 0;
  }
};

}  // namespace

namespace fakebe {

vyr::sm::SharedStateStore& shared_state_store() {
  // The store object has no fields of its own: rows and settings live outside it, so one instance
  // can serve every connection.
  static FakeSharedStateStore store;
  return store;
}

// Returns the live map without locking. Callers should hold registry_mutex() while they read or
// change it.
std::map<int32_t, DB_REGINFO>& registry() { return seeded_registry(); }

void state_locks_drop(const int64_t* ids, int32_t count) {
  std::lock_guard<std::recursive_mutex> lock(rows().m);
  // Removes the locks of all connections on these states, normal and automatic alike. A null list
  // or a count of 0 does nothing, and the call is not logged.
  for (int32_t k = 0; ids && k < count; ++k)
    erase_if(seeded().state, [&](const SM_STATE_LOCK& l) { return l.state_id == ids[k]; });
}
// This is the mutex of all the rows, so holding it also makes other threads' lock and process
// calls wait.
std::recursive_mutex& registry_mutex() { return rows().m; }

int64_t next_generated_id(int32_t generator) {
  Rows& r = rows();
  std::lock_guard<std::recursive_mutex> lock(r.m);
  auto it = r.next_id.find(generator);
  // The first use creates the counter at 100. The post-increment below returns the current value
  // and stores the next, so a generator gives 100, then 101.
  if (it == r.next_id.end()) it = r.next_id.emplace(generator, 100).first;
  return it->second++;
}

// Splits a setting at commas into items and each item at slashes into numbers: "5/2/1,6/3" gives
// {5,2,1} and {6,3}. Items may differ in length, which is why callers that index into them resize
// them first.
std::vector<std::vector<int64_t>> items(const std::string& name) {
  std::vector<std::vector<int64_t>> out;
  std::string s = text(name);
  size_t pos = 0;
  while (pos < s.size()) {
    size_t end = s.find(',', pos);
    std::string item = s.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    std::vector<int64_t> v;
    // The test includes the end position, so an empty last field still counts: "5/" gives {5,0}.
    // An empty item between two commas gives {0}.
    for (size_t p = 0; p <= item.size();) {
      size_t slash = item.find('/', p);
      // Text that is not a number is read as 0, and a value too large for 64 bits is held at the
      // limit.
      v.push_back(std::strtoll(item.substr(p, slash == std::string::npos ? std::string::npos : slash - p).c_str(),
                               nullptr, 10));
      if (slash == std::string::npos) break;
      p = slash + 1;
    }
    out.push_back(v);
    // A comma at the very end adds no item, as the position then equals the size and the loop
    // stops. An unset or empty setting gives an empty list.
    pos = end == std::string::npos ? s.size() : end + 1;
  }
  return out;
}

}  // namespace fakebe
