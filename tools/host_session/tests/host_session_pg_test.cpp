// The listener's side of an instance held by a program: its own sessions wait outside a
// transaction, so a long run holds back no vacuum of the database.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <vyr/backend_api.h>
#include <vyr/client/host_session.h>
#include <vyr/request_codes.h>

#include "engine_db.h"

namespace vyr::pg::testing {
namespace {

std::string env_or(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v ? v : fallback;
}

// The parent process of `pid`, from /proc.
pid_t parent_of(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  char state = 0;
  int ppid = -1;
  return std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 ? ppid : -1;
}

// Whether `entry` ("NAME=value") is in the environment process `pid` started with.
bool environment_has(pid_t pid, const std::string& entry) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/environ");
  std::string e;
  while (std::getline(f, e, '\0'))
    if (e == entry) return true;
  return false;
}

class HostInstanceOnPostgres : public EngineDbTest<1> {
 protected:
  vyr::client::HostTarget target(bool forks) {
    vyr::client::HostTarget t;
    t.host_program = VYR_HULVO_HOST;
    t.port = env_or("PGPORT", "5432");
    t.database = db_->name();
    t.user = env_or("PGUSER", "");
    t.password = env_or("PGPASSWORD", "");
    t.home = ::testing::TempDir();
    t.forks = forks;
    return t;
  }
};

TEST_F(HostInstanceOnPostgres, ItsSessionsWaitOutsideATransaction) {
  vyr::client::HostTarget t = target(false);
  std::string err;
  auto host = vyr::client::HostInstance::open(t, nullptr, &err);
  ASSERT_TRUE(host) << err;
  const std::string sessions = "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND pid <> "
                               "pg_backend_pid() AND backend_type = 'client backend'";
  EXPECT_NE("0", q(sessions)) << "the instance holds its sessions open";
  EXPECT_EQ("0", q(sessions + " AND (state <> 'idle' OR backend_xmin IS NOT NULL)"));
}

// A program's sessions log to one file in the home's log folder, named for the program;
// the files of programs that have ended are kept to the newest ten, wherever in the home
// they lie, and no other file is touched.
TEST_F(HostInstanceOnPostgres, SessionLogsGoToTheLogFolderAndEndedOnesAreBounded) {
  namespace fs = std::filesystem;
  const fs::path home = fs::path(::testing::TempDir()) / ("session_logs_" + std::to_string(getpid()));
  fs::remove_all(home);
  fs::create_directories(home / "log");
  // Ended programs (process ids no system hands out): twelve in the folder, two older
  // ones at the top of the home, each a minute newer than the one before.
  const auto now = fs::file_time_type::clock::now();
  auto plant = [&](const fs::path& file, int minutes_ago) {
    std::ofstream(file) << "a session\n";
    fs::last_write_time(file, now - std::chrono::minutes(minutes_ago));
  };
  for (int i = 0; i < 12; ++i) plant(home / "log" / ("vyr_vyrhost_" + std::to_string(999999900 + i) + ".log"), 100 - i);
  for (int i = 0; i < 2; ++i) plant(home / ("vyr_vyrhost_" + std::to_string(999999800 + i) + ".log"), 200 - i);
  plant(home / "log" / "vyrdemo.log", 500);
  plant(home / "vyr_inst1.log", 500);

  vyr::client::HostTarget t = target(false);
  t.home = home.string();
  std::string err;
  ASSERT_EQ(vyr::client::HostInstance::install(t, nullptr, &err), 0) << err;
  {
    auto host = vyr::client::HostInstance::open(t, nullptr, &err);
    ASSERT_TRUE(host) << err;
    auto s = host->start(env_or("PGUSER", ""), env_or("PGPASSWORD", ""), &err);
    ASSERT_TRUE(s) << err;
    EXPECT_EQ(s->disconnect(), 0);
  }
  auto listed = [](const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.is_regular_file()) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::string mine = "vyr_vyrhost_" + std::to_string(getpid()) + ".log";
  std::vector<std::string> in_folder = {"vyrdemo.log", mine};
  for (int i = 2; i < 12; ++i) in_folder.push_back("vyr_vyrhost_" + std::to_string(999999900 + i) + ".log");
  std::sort(in_folder.begin(), in_folder.end());
  EXPECT_EQ(listed(home / "log"), in_folder);
  EXPECT_EQ(listed(home), std::vector<std::string>{"vyr_inst1.log"});
  EXPECT_GT(fs::file_size(home / "log" / mine), 0u) << "the session wrote its log there";
  fs::remove_all(home);
}

// A server process is a program of its own, or a fork of the fork host: either way it
// answers its client, ends with the same status when the client disconnects or goes
// away, and a refused login leaves the next session to start.
TEST_F(HostInstanceOnPostgres, SessionsAsForksOfOneHostStartAndEndAsProgramsDo) {
  std::string err;
  ASSERT_EQ(vyr::client::HostInstance::install(target(false), nullptr, &err), 0) << err;
  for (bool forks : {false, true}) {
    SCOPED_TRACE(forks ? "forks of one host" : "a program each");
    auto host = vyr::client::HostInstance::open(target(forks), nullptr, &err);
    ASSERT_TRUE(host) << err;
    const std::string user = env_or("PGUSER", ""), password = env_or("PGPASSWORD", "");
    // Two at once, from two threads.
    std::unique_ptr<vyr::client::HostSession> a, b;
    std::string ea, eb;
    std::thread ta([&] { a = host->start(user, password, &ea); });
    std::thread tb([&] { b = host->start(user, password, &eb); });
    ta.join();
    tb.join();
    ASSERT_TRUE(a) << ea;
    ASSERT_TRUE(b) << eb;
    for (auto* s : {a.get(), b.get()}) {
      RELEASE_RECORD r{};
      EXPECT_EQ(s->client().server_release_get(&r), 0);
      EXPECT_GT(s->peak_kb(), 0);
      const pid_t parent = parent_of(s->pid());
      if (forks)
        EXPECT_NE(parent, getpid());
      else
        EXPECT_EQ(parent, getpid());
      // A fork host binds its symbols at its start, so that its forks bind none lazily;
      // a program of its own binds only what it calls.
      if (forks)
        EXPECT_TRUE(environment_has(s->pid(), "LD_BIND_NOW=1"));
      else if (!std::getenv("LD_BIND_NOW"))
        EXPECT_FALSE(environment_has(s->pid(), "LD_BIND_NOW=1"));
    }
    EXPECT_EQ(a->disconnect(), 0);
    const int dropped = b->drop_client(30000);
    EXPECT_GE(dropped, 0) << "the server ends by itself when its client goes away";
    a.reset();
    b.reset();

    // A wrong password: no session, and the next start works.
    std::string refused;
    EXPECT_FALSE(host->start(user, password + "-wrong", &refused));
    EXPECT_NE(refused.find("did not start"), std::string::npos) << refused;
    auto c = host->start(user, password, &err);
    ASSERT_TRUE(c) << err;
    EXPECT_EQ(c->disconnect(), 0);
  }
}

// The processes a fork host has forked that still run, from /proc.
std::vector<pid_t> children_of(pid_t parent) {
  std::vector<pid_t> out;
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = pid_t(std::stol(name));
    if (parent_of(pid) == parent) out.push_back(pid);
  }
  return out;
}

// A process's start-up environment (its /proc environ), one entry a line.
std::string environment_of(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/environ");
  std::string env((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::replace(env.begin(), env.end(), '\0', '\n');
  return "\n" + env;
}

// A fork host forks each session's process ahead of its request: one process waits for
// the next session, serves that one session only and holds nothing of a user or a
// database before it. Sessions of two users in turn are each a process of their own with
// their own user and connection id; between sessions the waiting process is the host's
// only child, the next session is that process, and it goes with the host. The host
// runs with its libraries bound at its start.
TEST_F(HostInstanceOnPostgres, AForkedSessionsProcessServesOneSessionOfItsOwnUser) {
  std::string err;
  ASSERT_EQ(vyr::client::HostInstance::install(target(false), nullptr, &err), 0) << err;
  auto host = vyr::client::HostInstance::open(target(true), nullptr, &err);
  ASSERT_TRUE(host) << err;
  const std::string admin = env_or("PGUSER", "");
  const std::vector<std::pair<std::string, std::string>> logins = {
      {admin, env_or("PGPASSWORD", "")}, {"editor1", editor_password()}, {admin, env_or("PGPASSWORD", "")}};
  std::vector<pid_t> pids;
  std::vector<int32_t> ids;
  pid_t host_pid = -1;
  for (const auto& [user, password] : logins) {
    SCOPED_TRACE(user);
    auto s = host->start(user, password, &err);
    ASSERT_TRUE(s) << err;
    std::u16string who;
    ASSERT_EQ(s->client().user_get(SVR_REQ_CURRENT_USER_GET, &who), 0);
    EXPECT_EQ(who, std::u16string(user.begin(), user.end()));
    int32_t id = 0;
    ASSERT_EQ(s->client().connection_id_get(&id), 0);
    ids.push_back(id);
    pids.push_back(s->pid());
    const pid_t parent = parent_of(s->pid());
    if (host_pid < 0) host_pid = parent;
    EXPECT_EQ(parent, host_pid) << "every session is a child of the one host";
    EXPECT_EQ(s->disconnect(), 0);
  }
  EXPECT_NE(pids[0], pids[1]);
  EXPECT_NE(pids[1], pids[2]);
  EXPECT_NE(pids[0], pids[2]);
  EXPECT_NE(ids[0], ids[1]);
  EXPECT_NE(ids[1], ids[2]);
  // The host bound its libraries' symbols at its start (it started again with the
  // loader's setting), so its sessions bind none on first use.
  EXPECT_NE(environment_of(host_pid).find("\nLD_BIND_NOW=1\n"), std::string::npos);
  // The sessions ended (each disconnect waited for its process): what runs on is the one
  // process forked for the next session.
  const std::vector<pid_t> waiting = children_of(host_pid);
  ASSERT_EQ(waiting.size(), 1u);
  EXPECT_EQ(std::count(pids.begin(), pids.end(), waiting[0]), 0);
  // While a session runs on, the host forks the next process once it was idle a moment
  // (not during the start); the next session, begun beside it, is that process.
  auto running = host->start(admin, env_or("PGPASSWORD", ""), &err);
  ASSERT_TRUE(running) << err;
  EXPECT_EQ(running->pid(), waiting[0]);
  std::vector<pid_t> now;
  for (int i = 0; i < 1000 && (now = children_of(host_pid)).size() < 2; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(now.size(), 2u) << "a process waits beside the running session";
  const pid_t next = now[0] == running->pid() ? now[1] : now[0];
  auto beside = host->start(admin, env_or("PGPASSWORD", ""), &err);
  ASSERT_TRUE(beside) << err;
  EXPECT_EQ(beside->pid(), next);
  EXPECT_EQ(beside->disconnect(), 0);
  EXPECT_EQ(running->disconnect(), 0);
  const std::vector<pid_t> last = children_of(host_pid);
  ASSERT_EQ(last.size(), 1u);
  beside.reset();
  running.reset();
  host.reset();
  EXPECT_NE(kill(last[0], 0), 0) << "the waiting process ends with its host";
  EXPECT_EQ(errno, ESRCH);
  EXPECT_NE(kill(waiting[0], 0), 0);
}

// The instance opens with its fork host once that host can take requests: a host
// program that ends at its start fails the open, not the first session.
TEST_F(HostInstanceOnPostgres, AForkHostThatDoesNotStartFailsTheOpen) {
  std::string err;
  ASSERT_EQ(vyr::client::HostInstance::install(target(false), nullptr, &err), 0) << err;
  vyr::client::HostTarget t = target(true);
  t.host_program = "/bin/false";
  EXPECT_FALSE(vyr::client::HostInstance::open(t, nullptr, &err));
  EXPECT_NE(err.find("did not start"), std::string::npos) << err;
  auto host = vyr::client::HostInstance::open(target(true), nullptr, &err);
  ASSERT_TRUE(host) << err;
  auto s = host->start(env_or("PGUSER", ""), env_or("PGPASSWORD", ""), &err);
  ASSERT_TRUE(s) << err;
  EXPECT_EQ(s->disconnect(), 0);
}

// A server that dies of a signal is told from one that exits, whichever way it started:
// the waiting side learns the signal.
TEST_F(HostInstanceOnPostgres, AServerEndedByASignalNamesIt) {
  std::string err;
  ASSERT_EQ(vyr::client::HostInstance::install(target(false), nullptr, &err), 0) << err;
  for (bool forks : {false, true}) {
    SCOPED_TRACE(forks ? "forks of one host" : "a program each");
    auto host = vyr::client::HostInstance::open(target(forks), nullptr, &err);
    ASSERT_TRUE(host) << err;
    auto s = host->start(env_or("PGUSER", ""), env_or("PGPASSWORD", ""), &err);
    ASSERT_TRUE(s) << err;
    EXPECT_EQ(s->wait_end(100), -2) << "it runs on";
    EXPECT_EQ(s->end_signal(), 0);
    ASSERT_EQ(kill(s->pid(), SIGABRT), 0);
    EXPECT_EQ(s->wait_end(30000), -1);
    EXPECT_EQ(s->end_signal(), SIGABRT);
    auto t = host->start(env_or("PGUSER", ""), env_or("PGPASSWORD", ""), &err);
    ASSERT_TRUE(t) << err;
    EXPECT_EQ(t->disconnect(), 0);
    EXPECT_EQ(t->end_signal(), 0);
  }
}

}  // namespace
}  // namespace vyr::pg::testing
