// The shared-state manager over real connections of one database: handles opened and
// closed, process rows, the numbers by code, counter writes, the service mutex, change
// stamps, and the local lock lists.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine_db.h"
#include "instance/pg_sm_store.h"
#include "shared_state/pg_pinfo.h"
#include "statement/pg_warm.h"
#include "sm_handle.h"
#include "vyr/backend_api.h"
#include "vyr/common/shared_state_store.h"
#include "vyr/core/env.h"
#include "vyr/core/wstring.h"
#include "vyr/raster_column_record.h"
#include "vyr/server_config.h"
#include "vyr/sm_locks.h"
#include "vyr/testing/early_second.h"

using namespace vyr::pg;
using namespace vyr::pg::testing;

namespace {

// Mutex files of these tests live in a directory of their own, removed when the
// process ends.
std::string* sm_mutex_dir_made = nullptr;

const std::string& mutex_dir() {
  static const std::string dir = [] {
    char tmpl[] = "/tmp/vyrsm_XXXXXX";
    if (!mkdtemp(tmpl)) return std::string("/tmp");
    sm_mutex_dir_made = new std::string(tmpl);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(*sm_mutex_dir_made, ignored);
    });
    setenv("VYRTMP", tmpl, 1);
    return std::string(tmpl);
  }();
  return dir;
}

// A full open, as the server makes it: beside the login its primary reads the change
// stamps and DEFAULT's state for the handle opened next.
struct FullOpen {
  std::unique_ptr<DB_INSTANCE, int (*)(DB_INSTANCE*)> inst{nullptr, DB_instance_close};
  DB_SERVER_CONFIG config{};
  int rc = -1;
};

void full_open_of(const std::string& database, FullOpen& o) {
  auto env = [](const char* name) { return std::string(std::getenv(name) ? std::getenv(name) : ""); };
  std::u16string db = vyr::core::widen(database), server = vyr::core::widen("127.0.0.1," + env("PGPORT"));
  std::u16string user = vyr::core::widen(env("PGUSER")), password = vyr::core::widen(env("PGPASSWORD"));
  DB_INSTANCE_HOOKS hooks{};
  std::memcpy(hooks.server_part, server.c_str(), (server.size() + 1) * sizeof(VYRWCHAR));
  DB_INSTANCE* inst = nullptr;
  o.rc = DB_instance_open("pg", u"vyr", db.c_str(), user.c_str(), password.c_str(), &hooks, 0, &inst, nullptr);
  o.inst.reset(inst);
  if (o.rc == 0) o.rc = DB_server_config_read(inst, 0, &o.config);
  if (o.rc == 0) o.rc = DB_instance_init(inst, &o.config);
}

class SmTest : public EngineDbTest<1> {
 protected:
  void SetUp() override {
    mutex_dir();
    EngineDbTest<1>::SetUp();
    db_server_config_defaults(&cfg_);
  }
  void TearDown() override {
    for (SM_HANDLE* h : handles_) SM_server_close(h, 1);
    handles_.clear();
    sessions_.clear();
    full_opens_.clear();
    EngineDbTest<1>::TearDown();
  }
  // A connection to the test's database that knows the engine's tables are there.
  DB_INSTANCE* connect(bool system_tables = true, const std::string& db = "") {
    sessions_.push_back(std::make_unique<Session>(db.empty() ? db_->name() : db));
    DB_INSTANCE* inst = sessions_.back()->get();
    inst->open.system_tables = system_tables ? 1 : 0;
    inst->open.config = &cfg_;
    return inst;
  }
  // A full open of the test's database; it lives until the handles on it are closed.
  DB_INSTANCE* full_open() {
    full_opens_.push_back(std::make_unique<FullOpen>());
    full_open_of(db_->name(), *full_opens_.back());
    EXPECT_EQ(full_opens_.back()->rc, 0);
    return full_opens_.back()->rc == 0 ? full_opens_.back()->inst.get() : nullptr;
  }
  SM_HANDLE* open(DB_INSTANCE* inst, int in_process = 1, int tlminterval = 0, int read_only = 0,
                  const char* service = "svc") {
    SM_HANDLE* h = nullptr;
    EXPECT_EQ(SM_server_open(inst, service, "", in_process, read_only, tlminterval, "", &h, nullptr), 0);
    if (h) handles_.push_back(h);
    return h;
  }
  void close(SM_HANDLE* h) {
    std::erase(handles_, h);
    SM_server_close(h, 1);
  }
  std::string rows(const std::string& table, const std::string& where = "true") {
    return q("SELECT count(*) FROM vyr." + table + " WHERE " + where);
  }
  int32_t id(SM_HANDLE* h) { return static_cast<int32_t>(SM_shared_info(h, 28)); }
  std::string of(SM_HANDLE* h) { return "vyr_id = " + std::to_string(id(h)); }

  DB_SERVER_CONFIG cfg_{};
  std::vector<std::unique_ptr<Session>> sessions_;
  std::vector<SM_HANDLE*> handles_;
  std::vector<std::unique_ptr<FullOpen>> full_opens_;
};

struct MasterHandle {
  SM_HANDLE* h = nullptr;
  ~MasterHandle() { SM_master_destroy(h); }
};

// ---- open, close and process rows ----

TEST_F(SmTest, OpenGivesAnIdAndCloseRemovesTheRowOfAThreadOnly) {
  MasterHandle m;
  ASSERT_EQ(SM_master_create(connect(), "svc", nullptr, nullptr, &m.h, nullptr), 0);
  for (int in_process : {1, 0}) {
    SCOPED_TRACE(in_process);
    DB_INSTANCE* inst = connect();
    SM_HANDLE* h = open(inst, in_process);
    ASSERT_NE(h, nullptr);
    int32_t vyr_id = id(h);
    EXPECT_GT(vyr_id, 0);
    EXPECT_EQ(inst->vyr_id, vyr_id);
    ASSERT_EQ(SM_pinfo_add(h, vyr_id, "linux", "node'; drop table x; --", 1, in_process), 0);
    SM_PINFO* own = SM_pinfo_find(h, vyr_id);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->pid, getpid());
    EXPECT_STREQ(own->nodename, "node'; drop table x; --");
    EXPECT_EQ(own->direct_connect, in_process);
    EXPECT_EQ(rows("vyr_process_information", of(h)), "1");
    std::string where = of(h);
    close(h);
    // A server process leaves its row to the purge, which removes it once the backend
    // of the connection is gone.
    EXPECT_EQ(rows("vyr_process_information", where), in_process ? "0" : "1");
  }
  sessions_.erase(sessions_.begin() + 2);  // the server process's connection ends
  SM_HANDLE* other = open(connect());
  // The backend of a closed connection leaves shortly after its client.
  for (int i = 0; i < 40 && rows("vyr_process_information") != "0"; ++i) {
    EXPECT_EQ(SM_pinfo_purge_unused(other), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(rows("vyr_process_information"), "0");
}

// The id setters and returns of older administration programs: the generators give the
// ids, so there is nothing to keep; the instances scan through a handle is its
// connection's; a local handle without a listener is not offered.
TEST_F(SmTest, OlderAdministrationEntriesKeepNothingAndScanTheInstances) {
  DB_INSTANCE* inst = connect();
  SM_HANDLE* h = open(inst);
  ASSERT_NE(h, nullptr);
  const int32_t ids[] = {4, 5};
  QO_RASTERCOLUMN column{};
  const std::string generators = q("SELECT count(*) FROM pg_sequences WHERE schemaname = 'vyr'");
  for (int rc : {SM_next_state_id_set(h, 99), SM_next_metadata_id_set(h, 99), SM_next_locator_id_set(h, 99),
                 SM_next_version_id_set(h, 99), SM_available_layer_ids_set(h, 2, ids),
                 SM_available_rastercolumn_ids_set(h, 2, ids), SM_raster_return_id(h, &column, 7),
                 SM_rasterband_return_id(h, &column, 7)})
    EXPECT_EQ(rc, 0);
  EXPECT_EQ(q("SELECT count(*) FROM pg_sequences WHERE schemaname = 'vyr'"), generators);

  ASSERT_EQ(DB_sp_instances_def_insert(inst), 0);
  DB_INSTANCE_INFO row{};
  ASSERT_EQ(SM_instance_scan(h, 1, &row), 0);
  EXPECT_EQ(std::u16string(row.name), u"VYR");
  EXPECT_EQ(SM_instance_scan(h, 2, &row), QO_NO_MORE_ROWS);
  EXPECT_EQ(SM_instance_scan(h, 2, &row), QO_SCAN_NOT_OPEN);
  EXPECT_EQ(SM_instance_scan(nullptr, 1, &row), QO_INVALID_POINTER);

  SM_HANDLE* local = nullptr;
  EXPECT_EQ(SM_local_server_open(inst, "svc", &local), QO_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(local, nullptr);
}

TEST_F(SmTest, ConnectionIdsCycleInsteadOfTurningNegative) {
  q("UPDATE vyr.vyr_object_ids SET base_id = 2147483647 WHERE id_type = 12");
  EXPECT_EQ(id(open(connect())), 2147483647);
  EXPECT_EQ(id(open(connect())), 1);
}

TEST_F(SmTest, AReusedProcessIdWithALaterBackendStartIsNotAlive) {
  SM_HANDLE* a = open(connect());
  SM_HANDLE* b = open(connect());
  ASSERT_EQ(SM_pinfo_add(a, id(a), "linux", "a", 0, 1), 0);
  SM_AREA area{0, 0, 10, 10};
  ASSERT_EQ(SM_lock_add(a, 7, 3, &area), 0);
  EXPECT_EQ(SM_pinfo_purge_unused(b), 0);
  EXPECT_EQ(rows("vyr_process_information", of(a)), "1") << "a live connection is kept";
  EXPECT_EQ(SM_lock_add(b, 7, 3, &area), -49);

  // The row now says it was written before the backend with its process id started:
  // that backend is someone else's.
  q("UPDATE vyr.vyr_process_information SET start_time = start_time - interval '1 hour' WHERE " + of(a));
  EXPECT_EQ(SM_lock_add(b, 7, 3, &area), 0);
  EXPECT_EQ(SM_pinfo_purge_unused(b), 0);
  EXPECT_EQ(rows("vyr_process_information", of(a)), "0");
  EXPECT_EQ(rows("vyr_layer_locks", of(a)), "0");
}

TEST_F(SmTest, FindsReadOtherRowsIntoTheScratchRecordAndMissingOnesAsNone) {
  SM_HANDLE* a = open(connect());
  SM_HANDLE* b = open(connect());
  ASSERT_EQ(SM_pinfo_add(a, id(a), "linux", "a", 0, 1), 0);
  ASSERT_EQ(SM_pinfo_add(b, id(b), "linux", "b", 1, 1), 0);
  SM_PINFO* seen = SM_pinfo_find(a, id(b));
  ASSERT_NE(seen, nullptr);
  EXPECT_NE(seen, SM_pinfo_find(a, id(a)));
  EXPECT_STREQ(seen->nodename, "b");
  EXPECT_EQ(seen->xdr, 1);
  EXPECT_EQ(SM_pinfo_find(a, 987654), nullptr);
  EXPECT_EQ(SM_pinfo_find_by_server(a, -5), nullptr);

  // The scan walks both rows, ends with -4, and refuses a next without a first.
  SM_PINFO row;
  EXPECT_EQ(SM_pinfo_scan(a, 2, &row), -14);
  std::vector<int32_t> ids;
  int rc = SM_pinfo_scan(a, 1, &row);
  for (; rc == 0; rc = SM_pinfo_scan(a, 2, &row)) ids.push_back(row.connection_id);
  EXPECT_EQ(rc, -4);
  EXPECT_EQ(ids.size(), 2u);
  EXPECT_EQ(SM_pinfo_scan(a, 2, &row), -14);
}

// ---- numbers by code ----

TEST_F(SmTest, SharedInfoAnswersEachCode) {
  SM_HANDLE* a = open(connect());
  SM_HANDLE* b = open(connect());
  ASSERT_EQ(SM_pinfo_add(a, id(a), "linux", "a", 0, 1), 0);
  ASSERT_EQ(SM_pinfo_add(b, id(b), "linux", "b", 0, 1), 0);
  SM_AREA area{0, 0, 5, 5};
  ASSERT_EQ(SM_lock_add(a, 7, 0, nullptr), 0);
  ASSERT_EQ(SM_lock_add(b, 8, 2, &area), 0);
  ASSERT_EQ(SM_state_lock_add(a, 0, 2), 0);
  ASSERT_EQ(SM_table_lock_add(a, 3, 1), 0);
  SM_OBJECT_LOCK obj{id(a), 11, 2, 1001, 0};
  ASSERT_EQ(SM_object_lock_add(a, &obj, 1), 0);
  auto num = [&](const std::string& sql) { return std::atoll(q(sql).c_str()); };

  struct Case {
    int32_t code;
    int64_t expected;
  } cases[] = {
      {1, 2}, {2, 2}, {3, 2}, {4, 2}, {9, 1}, {10, 1}, {13, 1}, {14, 1}, {19, 1}, {20, 1},
      {5, num("SELECT count(*) FROM vyr.vyr_layers")},
      {6, num("SELECT coalesce(max(layer_id), 0) FROM vyr.vyr_layers")},
      {7, num("SELECT count(*) FROM vyr.vyr_table_registry")},
      {8, num("SELECT coalesce(max(registration_id), 0) FROM vyr.vyr_table_registry")},
      {12, 0},
      {21, num("SELECT state_id FROM vyr.vyr_versions WHERE name = 'DEFAULT'")},
      {25, 2}, {26, 2}, {27, 2}, {29, 2},
      {28, id(a)},
      {0, 0}, {11, 0}, {30, 0}, {31, 0}, {99, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(SM_shared_info(a, c.code), c.expected) << "code " << c.code;
  EXPECT_EQ(SM_shared_info(nullptr, 29), 2);
  EXPECT_EQ(SM_shared_info64(a, 28), id(a));

  // New ids: each ask hands out the next one.
  for (int32_t code : {15, 16, 17, 18, 22, 23, 24}) {
    int64_t first = SM_shared_info(a, code), second = SM_shared_info64(b, code);
    EXPECT_GT(first, 0) << "code " << code;
    EXPECT_EQ(second, first + 1) << "code " << code;
  }
}

TEST_F(SmTest, DefaultStateIsReReadWhenTheTreeStampMoves) {
  SM_HANDLE* a = open(connect());
  int64_t first = SM_shared_info64(a, 21);
  EXPECT_EQ(first, std::atoll(q("SELECT state_id FROM vyr.vyr_versions WHERE name = 'DEFAULT'").c_str()));
  q("UPDATE vyr.vyr_versions SET state_id = 4242 WHERE name = 'DEFAULT'");
  EXPECT_EQ(SM_shared_info64(a, 21), first) << "the tree stamp did not move: cached";
  q("INSERT INTO vyr.vyr_lineages_modified (lineage_name, time_last_modified) VALUES (-1, now() + interval '1 day')");
  vyr::testing::wait_into_the_next_second();  // lineage stamps are read once a second
  EXPECT_EQ(SM_shared_info64(a, 21), 4242);
}

TEST_F(SmTest, TheOpensReadsServeTheHandleAndAgeAsItsOwnReads) {
  const std::string default_state = q("SELECT state_id FROM vyr.vyr_versions WHERE name = 'DEFAULT'");
  const int64_t before = static_cast<int64_t>(std::time(nullptr));
  DB_INSTANCE* inst = full_open();
  ASSERT_NE(inst, nullptr);

  const int64_t opened = static_cast<int64_t>(std::time(nullptr));
  // A change that moves no stamp, made once the open's read has its rows: that read
  // stands for the handle's.
  ASSERT_GT(inst->primary_warming, 0);
  db_primary_warm_settle(inst);
  q("UPDATE vyr.vyr_versions SET state_id = 4242 WHERE name = 'DEFAULT'");

  SM_HANDLE* h = open(inst, 1, 1);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(std::to_string(SM_shared_info64(h, 21)), default_state);
  // The stamps came with it, as read at the open.
  EXPECT_GE(h->stamps_read, before);
  EXPECT_LE(h->stamps_read, opened);
  int64_t stamps[SM_STAMP_COUNT] = {};
  ASSERT_EQ(db_shared_state_store().tables_get_last_modified(inst, stamps), 0);
  for (int i = 0; i < SM_STAMP_COUNT; ++i) EXPECT_EQ(h->stamps[i], stamps[i]) << "stamp " << i;
  ASSERT_NE(h->lineage_stamps, nullptr);
  EXPECT_EQ(h->lineage_stamps->lineage, -1);
  EXPECT_GE(h->lineage_stamps->read_at, h->stamps_read);
  // They are handed over once.
  SmOpeningReads again;
  EXPECT_EQ(db_opening_reads_take(inst, &again), QO_NO_MORE_ROWS);

  // Like the handle's own reads, they are read again once the tree or a table moved
  // and the interval has passed.
  q("INSERT INTO vyr.vyr_lineages_modified (lineage_name, time_last_modified) VALUES (-1, now() + interval '1 day') "
    "ON CONFLICT (lineage_name) DO UPDATE SET time_last_modified = EXCLUDED.time_last_modified");
  q("UPDATE vyr.vyr_tables_modified SET time_last_modified = now() + interval '2 days' "
    "WHERE lower(table_name) = 'vyr_table_registry'");
  vyr::testing::wait_into_the_next_second();
  EXPECT_EQ(SM_shared_info64(h, 21), 4242);
  EXPECT_GE(SM_registration_time_last_modified(h, 0), before + 2 * 86400 - 5);
}

TEST_F(SmTest, WithStampChecksOffDefaultsStateIsReadAtItsFirstUse) {
  DB_INSTANCE* inst = full_open();
  ASSERT_NE(inst, nullptr);
  db_primary_warm_settle(inst);  // the open's read has its rows
  q("UPDATE vyr.vyr_versions SET state_id = 4343 WHERE name = 'DEFAULT'");
  SM_HANDLE* h = open(inst, 1, 1);
  ASSERT_NE(h, nullptr);
  // Without stamp checks nothing would ever tell the handle that the open's read aged:
  // the state is the one of its first use.
  ASSERT_EQ(SM_disable_tlm_check(h), 0);
  EXPECT_EQ(SM_shared_info64(h, 21), 4343);
  EXPECT_EQ(h->stamps_read, 0);
}

TEST_F(SmTest, ATouchBeforeTheFirstReadIsNotUndoneByTheOpensReads) {
  DB_INSTANCE* inst = full_open();
  ASSERT_NE(inst, nullptr);
  SM_HANDLE* h = open(inst, 1, 1);
  ASSERT_NE(h, nullptr);
  const int64_t before = SM_registration_time_last_modified(nullptr, 0);
  ASSERT_EQ(SM_shared_registration_touch(h, 0), 0);
  // The touch asks for a re-read at once, whatever the open read a moment ago.
  const int64_t touched = std::atoll(
      q("SELECT floor(EXTRACT(EPOCH FROM time_last_modified::timestamptz))::bigint FROM vyr.vyr_tables_modified "
        "WHERE lower(table_name) = 'vyr_table_registry'").c_str());
  EXPECT_NE(touched, before);
  EXPECT_EQ(SM_registration_time_last_modified(h, 0), touched);
}

// ---- counters ----

TEST_F(SmTest, CountersAreWrittenAsProcstatsSaysAndOnceMoreAtClose) {
  struct Case {
    int32_t procstats;
    const char* after_update;
    const char* after_close;
  } cases[] = {{-1, "0", "0"}, {0, "5", "7"}, {3600, "0", "7"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.procstats);
    cfg_.procstats = c.procstats;
    SM_HANDLE* h = open(connect());
    ASSERT_EQ(SM_pinfo_add(h, id(h), "linux", "n", 0, 1), 0);
    SM_PINFO* own = SM_pinfo_find(h, id(h));
    ASSERT_NE(own, nullptr);
    own->rcount = 5;
    EXPECT_EQ(SM_pinfo_update(h, own), 0);
    std::string where = of(h);
    EXPECT_EQ(q("SELECT rcount FROM vyr.vyr_process_information WHERE " + where), c.after_update);
    own->rcount = 7;
    SM_server_close(h, 0);  // locks and counters end, the handle stays
    EXPECT_EQ(q("SELECT rcount FROM vyr.vyr_process_information WHERE " + where), c.after_close);
    close(h);
  }
}

// ---- the service mutex ----

TEST_F(SmTest, TheMutexExcludesASecondHolderUntilReleased) {
  DB_INSTANCE* inst = connect(false);
  SM_HANDLE* h = nullptr;
  EXPECT_EQ(SM_server_open(inst, "mtx", "", 0, 0, 0, "", &h, nullptr), -109) << "no listener made the mutex yet";
  EXPECT_EQ(h, nullptr);

  MasterHandle m;
  ASSERT_EQ(SM_master_create(nullptr, "mtx", nullptr, nullptr, &m.h, nullptr), 0);
  SM_HANDLE* a = open(inst, 0, 0, 0, "mtx");
  SM_HANDLE* b = open(connect(false), 0, 0, 0, "mtx");
  SM_HANDLE* thread_handle = open(connect(false), 1, 0, 0, "mtx");
  ASSERT_TRUE(a && b && thread_handle);
  EXPECT_NE(id(a), 0) << "made up without the engine's tables";

  ASSERT_EQ(SM_shared_mutex_lock(a), 0);
  // While it is held, the lock file refuses every other holder (asked without waiting).
  std::string path = vyr::core::temp_path() + "/" + a->mutex_name;
  int probe = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(probe, 0) << path;
  EXPECT_EQ(::flock(probe, LOCK_EX | LOCK_NB), -1) << "the second holder must wait";
  EXPECT_EQ(errno, EWOULDBLOCK);
  std::atomic<bool> got{false};
  std::thread other([&] {
    EXPECT_EQ(SM_shared_mutex_lock(b), 0);
    got = true;
    SM_shared_mutex_unlock(b);
  });
  EXPECT_EQ(SM_shared_mutex_lock(thread_handle), 0) << "a thread of the client's process takes no mutex";
  EXPECT_FALSE(got) << "the second holder got the mutex while the first held it";
  EXPECT_EQ(SM_shared_mutex_unlock(a), 0);
  other.join();
  EXPECT_TRUE(got);
  EXPECT_EQ(::flock(probe, LOCK_EX | LOCK_NB), 0) << "released by both holders";
  ::close(probe);
}

TEST_F(SmTest, MasterCreateWithoutTheEngineTablesOnlyMakesTheMutex) {
  ScratchDb bare;  // the test bed's database without the engine
  DB_INSTANCE* inst = connect(false, bare.name());
  std::string tables = "SELECT count(*) FROM pg_tables WHERE schemaname = 'vyr'";
  std::string before = admin_exec(tables, bare.name());
  MasterHandle m;
  ASSERT_EQ(SM_master_create(inst, "bare", nullptr, nullptr, &m.h, nullptr), 0);
  EXPECT_EQ(admin_exec(tables, bare.name()), before);
  SM_HANDLE* h = open(inst, 0, 0, 0, "bare");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(SM_pinfo_add(h, id(h), "linux", "n", 0, 0), 0) << "nothing to write";
  EXPECT_EQ(SM_pinfo_purge_unused(h), 0);
  EXPECT_EQ(SM_shared_info(h, 1), 0);
}

TEST_F(SmTest, MasterCreatePurgesConnectionsThatAreGone) {
  // A connection that registered and then vanished: its process id has no backend.
  q("INSERT INTO vyr.vyr_process_information (vyr_id, spid, server_id, start_time, rcount, wcount, opcount, "
    "numlocks, fb_partial, fb_count, fb_fcount, fb_kbytes, owner, direct_connect, sysname, nodename, xdr_needed) "
    "VALUES (777, 2147483000, 1, now() AT TIME ZONE 'UTC', 0, 0, 0, 0, 0, 0, 0, 0, 'vyr', 'N', 'l', 'n', 'N')");
  q("INSERT INTO vyr.vyr_table_locks (vyr_id, registration_id, lock_type) VALUES (777, 5, 'E')");
  ASSERT_EQ(rows("vyr_process_information", "vyr_id = 777"), "1");
  MasterHandle m;
  ASSERT_EQ(SM_master_create(connect(), "svc", nullptr, nullptr, &m.h, nullptr), 0);
  EXPECT_EQ(rows("vyr_process_information", "vyr_id = 777"), "0");
  EXPECT_EQ(rows("vyr_table_locks", "vyr_id = 777"), "0");
}

// ---- change stamps ----

TEST_F(SmTest, LayerStampsFollowTouchesOfOtherConnectionsAsTheIntervalAllows) {
  SM_HANDLE* none = open(connect(false));
  EXPECT_EQ(SM_layer_get_time_last_modified(none, 1), SM_STAMP_INITIAL + 1) << "no tables: every read is a change";
  EXPECT_EQ(SM_layer_get_time_last_modified(none, 1), SM_STAMP_INITIAL + 2);

  SM_HANDLE* every = open(connect(), 1, 0);
  SM_HANDLE* never = open(connect(), 1, -1);
  SM_HANDLE* toucher = open(connect());
  int64_t before = SM_layer_get_time_last_modified(every, 1);
  EXPECT_EQ(SM_layer_touch(toucher, 1), 0);
  int64_t after = SM_layer_get_time_last_modified(every, 1);
  EXPECT_GT(after, before);
  EXPECT_EQ(SM_layer_touch(toucher, 1), 0);
  EXPECT_EQ(SM_layer_get_time_last_modified(every, 1), after + 1) << "a second touch within the second moves by one";
  EXPECT_EQ(SM_layer_get_time_last_modified(never, 1), SM_STAMP_INITIAL);

  ASSERT_EQ(SM_disable_tlm_check(every), 0);
  EXPECT_EQ(SM_layer_touch(toucher, 1), 0);
  EXPECT_EQ(SM_layer_get_time_last_modified(every, 1), after + 1) << "checks off: not re-read";
  ASSERT_EQ(SM_enable_tlm_check(every), 0);
  EXPECT_EQ(SM_layer_get_time_last_modified(every, 1), after + 2);

  setenv("VYRNOFLAGGING", "1", 1);
  int64_t now = std::time(nullptr);
  EXPECT_LE(std::abs(SM_layer_get_time_last_modified(never, 1) - now), 2);
  EXPECT_EQ(SM_layer_touch(toucher, 1), 0);
  unsetenv("VYRNOFLAGGING");
  EXPECT_EQ(SM_layer_get_time_last_modified(every, 1), after + 2) << "the touch wrote nothing";
}

// The raster-column and XML-column stamps: each moves with its own kind's touches only.
TEST_F(SmTest, ColumnKindStampsFollowTouchesOfOtherConnections) {
  using Get = int64_t (*)(SM_HANDLE*);
  using Touch = int (*)(SM_HANDLE*, int32_t);
  const struct {
    const char* kind;
    Get get;
    Touch touch;
    std::vector<Touch> others;
    const char* others_unseen;
    bool null_handle_checked;
  } kinds[] = {{"raster column", SM_rastercolumn_get_time_last_modified, SM_rastercolumn_touch, {SM_layer_touch},
                "a layer's change is not a raster column's", false},
               {"XML column", SM_xml_get_time_last_modified, SM_xml_touch, {SM_layer_touch, SM_rastercolumn_touch},
                "a layer's or raster column's change is not an XML column's", true}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.kind);
    SM_HANDLE* none = open(connect(false));
    EXPECT_NE(k.get(none), k.get(none)) << "no tables: every read is a change";
    if (k.null_handle_checked) {
      EXPECT_EQ(0, k.get(nullptr));
    }
    SM_HANDLE* every = open(connect(), 1, 0);
    SM_HANDLE* toucher = open(connect());
    const int64_t before = k.get(every);
    EXPECT_EQ(before, k.get(every)) << "no change, the same stamp";
    for (Touch other : k.others) EXPECT_EQ(other(toucher, 1), 0);
    EXPECT_EQ(before, k.get(every)) << k.others_unseen;
    EXPECT_EQ(k.touch(toucher, 1), 0);
    const int64_t after = k.get(every);
    EXPECT_GT(after, before);
    EXPECT_EQ(k.touch(toucher, 1), 0);
    EXPECT_EQ(k.get(every), after + 1);
  }
}

// ---- locks through two connections ----

TEST_F(SmTest, LocalListsDecideReleasesAndCoverAutomaticLocks) {
  SM_HANDLE* h = open(connect());
  SM_AREA area{1, 1, 4, 4};
  std::string mine = of(h);
  EXPECT_EQ(SM_lock_delete(h, 7), -48);
  EXPECT_EQ(SM_autolock_delete(h, 7), -48);
  EXPECT_EQ(SM_lock_modify(h, 7, 0, nullptr), -48);

  // An automatic lock under the connection's own update lock costs no row, until the
  // update lock goes: then it is placed so that its area stays locked.
  ASSERT_EQ(SM_lock_add(h, 7, 1, nullptr), 0);
  ASSERT_EQ(SM_autolock_add(h, 7, &area), 0);
  EXPECT_EQ(rows("vyr_layer_locks", mine), "1");
  ASSERT_EQ(SM_lock_delete(h, 7), 0);
  EXPECT_EQ(rows("vyr_layer_locks", mine + " AND autolock = 'Y' AND minx = 1"), "1");
  EXPECT_EQ(rows("vyr_layer_locks", mine), "1");
  EXPECT_EQ(SM_lock_modify(h, 7, 3, &area), -48) << "only an automatic lock is held";
  EXPECT_EQ(SM_autolock_delete(h, 7), 0);
  EXPECT_EQ(rows("vyr_layer_locks", mine), "0");

  // A held lock changes in place.
  ASSERT_EQ(SM_lock_add(h, 8, 0, nullptr), 0);
  EXPECT_EQ(SM_lock_modify(h, 8, 3, &area), 0);
  EXPECT_EQ(rows("vyr_layer_locks", mine + " AND layer_id = 8 AND lock_type = 'E' AND maxx = 4"), "1");

  // States: an exclusive lock covers the automatic ones; a normal lock replaces the
  // normal one held; a recorded lock never reaches the table.
  ASSERT_EQ(SM_state_lock_add(h, 5, 3), 0);
  ASSERT_EQ(SM_state_lock_add(h, 5, 5), 0);
  ASSERT_EQ(SM_state_lock_add(h, 5, 4), 0);
  EXPECT_EQ(rows("vyr_state_locks", mine), "1");
  ASSERT_EQ(SM_state_lock_add(h, 5, 2), 0);
  EXPECT_EQ(rows("vyr_state_locks", mine + " AND lock_type = 'S'"), "1");
  ASSERT_EQ(SM_state_lock_record(h, 9, 3), 0);
  EXPECT_EQ(rows("vyr_state_locks", "state_id = 9"), "0");
  int local = 0;
  SM_state_locks_scan_local(
      h, [](const SM_STATE_LOCK*, void* n) { return ++*static_cast<int*>(n), 1; }, &local);
  EXPECT_GE(local, 2);

  // Marks survive the release of the normal lock and show in the mark test.
  ASSERT_EQ(SM_state_lock_add(h, 6, 6), 0);
  EXPECT_EQ(SM_state_is_marked(h, 6), 1);
  EXPECT_EQ(SM_state_is_marked(h, 5), 0);
  EXPECT_EQ(SM_state_lock_delete(h, 5, 0), 0);
  EXPECT_EQ(SM_state_lock_delete(h, 5, 0), -48);

  // A table lock changes kind in place.
  ASSERT_EQ(SM_table_lock_add(h, 3, 2), 0);
  ASSERT_EQ(SM_table_lock_add(h, 3, 1), 0);
  EXPECT_EQ(rows("vyr_table_locks", mine + " AND lock_type = 'S'"), "1");
  EXPECT_EQ(SM_table_lock_delete(h, 3), 0);
  EXPECT_EQ(rows("vyr_table_locks", mine), "0");
}

TEST_F(SmTest, FindsAndDisplaysWalkTheRowsOfEveryConnection) {
  SM_HANDLE* a = open(connect());
  SM_HANDLE* b = open(connect());
  SM_AREA area{0, 0, 9, 9};
  ASSERT_EQ(SM_lock_add(a, 7, 0, nullptr), 0);
  ASSERT_EQ(SM_lock_add(b, 7, 2, &area), 0);
  ASSERT_EQ(SM_lock_add(b, 8, 1, nullptr), 0);
  std::vector<SM_LAYER_LOCK> seen;
  auto collect = [](void* u, const SM_LAYER_LOCK* l) {
    static_cast<std::vector<SM_LAYER_LOCK>*>(u)->push_back(*l);
    return 0;
  };
  EXPECT_EQ(SM_locks_find_on_layer(a, 7, nullptr, collect, &seen), 0);
  ASSERT_EQ(seen.size(), 2u);
  for (const SM_LAYER_LOCK& l : seen) {
    if (l.kind == 0) {
      EXPECT_EQ(l.connection_id, id(a));
      EXPECT_EQ(l.minx, 2147483647);
      EXPECT_EQ(l.maxx, 0);
    } else {
      EXPECT_EQ(l.kind, 2);
      EXPECT_EQ(l.maxy, 9);
    }
  }
  // A callback's answer stops the walk and comes back; -4 counts as 0.
  EXPECT_EQ(SM_layer_locks_get_all(nullptr, a, nullptr, [](void*, const SM_LAYER_LOCK*) { return 5; }), 5);
  EXPECT_EQ(SM_layer_locks_get_all(nullptr, a, nullptr, [](void*, const SM_LAYER_LOCK*) { return -4; }), 0);
  EXPECT_EQ(SM_locks_display_used(a, nullptr, nullptr), 3);

  // Object locks by example: only the non-zero fields select.
  SM_OBJECT_LOCK o1{id(a), 11, 4, 1001, 0}, o2{id(b), 12, 4, 1, 0};
  ASSERT_EQ(SM_object_lock_add(a, &o1, 0), 0);
  ASSERT_EQ(SM_object_lock_add(b, &o2, 2), 0);
  struct Ex {
    SM_OBJECT_LOCK example;
    size_t found;
  } examples[] = {{{0, 0, 0, 1001, 0}, 1}, {{0, 0, 4, 0, 0}, 2}, {{0, 12, 4, 1, 0}, 1}, {{0, 0, 0, 0, 0}, 2},
                  {{0, 13, 0, 0, 0}, 0}};
  for (const Ex& e : examples) {
    std::vector<SM_OBJECT_LOCK> found;
    EXPECT_EQ(SM_object_locks_find_by_example(
                  a, &e.example, nullptr,
                  [](void* u, const SM_OBJECT_LOCK* l) {
                    static_cast<std::vector<SM_OBJECT_LOCK>*>(u)->push_back(*l);
                    return 0;
                  },
                  &found),
              0);
    EXPECT_EQ(found.size(), e.found);
  }
  EXPECT_EQ(SM_object_locks_find_by_example(a, nullptr, nullptr, [](void*, const SM_OBJECT_LOCK*) { return 3; },
                                            nullptr),
            3);
  EXPECT_EQ(a->object_scan, nullptr) << "the scan was read to its end";

  // State marks are not counted as locks in use.
  ASSERT_EQ(SM_state_lock_add(a, 5, 6), 0);
  ASSERT_EQ(SM_state_lock_add(b, 5, 6), 0);
  ASSERT_EQ(SM_state_lock_add(b, 4, 2), 0);
  EXPECT_EQ(SM_state_locks_display_used(a, nullptr, nullptr), 1);
}

TEST_F(SmTest, TwoThreadsPlacingSharedLayerLocksAtOnceBothSucceed) {
  SM_HANDLE* h[2] = {open(connect()), open(connect())};
  std::atomic<int> failures{0};
  auto run = [&](SM_HANDLE* sm) {
    for (int i = 0; i < 25; ++i) {
      if (SM_lock_add(sm, 7, 0, nullptr) != 0) ++failures;
      if (SM_lock_delete(sm, 7) != 0) ++failures;
    }
  };
  std::thread t0(run, h[0]), t1(run, h[1]);
  t0.join();
  t1.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(rows("vyr_layer_locks"), "0");
}

}  // namespace
