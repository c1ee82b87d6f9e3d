#include <vyr/common/subprograms.h>

#include <gtest/gtest.h>
#include <vyr/errors.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// When started as a child by the stop test, this binary acts as a server process: it
// arms the stop handling with the semaphore named on its command line, writes a marker
// from the clean-up callback and otherwise waits.
const char* const kChildEnv = "VYR_SUBPROGRAMS_TEST_CHILD";

void child_note(const char* what) {
  std::ofstream(std::getenv(kChildEnv), std::ios::app) << what << "\n";
}

void child_cleanup() { child_note("cleaned"); }

const int kChildMode = [] {
  const char* marker = std::getenv(kChildEnv);
  if (!marker) return 0;
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::vector<std::string> argv;
  for (std::string a; std::getline(in, a, '\0');) argv.push_back(a);
  // ... <stop semaphore> <client-to-server FIFO> <server-to-client FIFO>
  SubPrograms_OnStop(child_cleanup, argv[argv.size() - 3].c_str());
  // A stretch a stop must not cut: the clean-up comes after it.
  SubPrograms_StopHandling(0);
  child_note("armed");
  usleep(800 * 1000);
  child_note("stretch");
  SubPrograms_StopHandling(1);
  sleep(30);
  _exit(5);
}();

struct Deaths {
  std::mutex m;
  std::condition_variable cv;
  std::map<int32_t, int32_t> codes;
};
Deaths g_deaths;

void on_death(int32_t pid, int32_t code) {
  std::lock_guard<std::mutex> lock(g_deaths.m);
  g_deaths.codes[pid] = code;
  g_deaths.cv.notify_all();
}

// The exit code reported for pid, or -1000 when none came within the time.
int32_t death_of(int32_t pid, int ms = 5000) {
  std::unique_lock<std::mutex> lock(g_deaths.m);
  if (!g_deaths.cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return g_deaths.codes.count(pid) > 0; }))
    return -1000;
  return g_deaths.codes[pid];
}

// One listener per process, as a listener process has; each test may run alone.
bool g_listening = false;

void listen() {
  if (g_listening) return;
  ASSERT_EQ(SubPrograms_Initialize(nullptr, "test", on_death), 0);
  g_listening = true;
}

int32_t start_sh(const char* script, int32_t mode = 1) {
  int32_t r = -1, w = -1;
  return SubPrograms_StartProgram(mode, 0, "/bin/sh", &r, &w, nullptr, nullptr, "-c", script, "sh", nullptr);
}

std::string temp_dir() {
  char tmpl[] = "/tmp/vyr_subprog_XXXXXX";
  return mkdtemp(tmpl);
}

TEST(SubPrograms, AliveBeforeInitializeAndNamesChecked) {
  if (!g_listening) {
    EXPECT_EQ(SubPrograms_ProgramAlive(12345), 1);
    EXPECT_EQ(SubPrograms_Initialize(nullptr, "../x", on_death), -1);
    EXPECT_EQ(SubPrograms_Initialize(nullptr, "", on_death), -1);
  }
  listen();
  EXPECT_EQ(SubPrograms_ProgramAlive(12345), 0);
  EXPECT_EQ(SubPrograms_Initialize(nullptr, "test", on_death), -1);  // already listening
}

TEST(SubPrograms, ExitCodesReachTheDeathCallback) {
  listen();
  SubPrograms_DeathHandling(1);
  int32_t pid = start_sh("exit 3");
  ASSERT_GT(pid, 0);
  SubPrograms_DeathHandling(1);  // mode 1 left the watcher paused
  EXPECT_EQ(death_of(pid), 3);
  EXPECT_EQ(SubPrograms_ProgramAlive(pid), 0);
}

TEST(SubPrograms, ForcedStopReports99) {
  listen();
  int32_t pid = start_sh("exec sleep 30");
  ASSERT_GT(pid, 0);
  SubPrograms_DeathHandling(1);
  EXPECT_EQ(SubPrograms_ProgramAlive(pid), 1);
  EXPECT_EQ(SubPrograms_TerminateProgram(pid), 0);
  EXPECT_EQ(death_of(pid), SUBPROGRAMS_TERMINATED_CODE);
}

TEST(SubPrograms, UnknownChildren) {
  listen();
  EXPECT_EQ(SubPrograms_StopProgram(999999), -3);
  EXPECT_EQ(SubPrograms_TerminateProgram(999999), -3);
  int32_t r = 0, w = 0;
  EXPECT_EQ(SubPrograms_StartProgram(1, 1, "/bin/sh", &r, &w, nullptr, nullptr, nullptr), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(SubPrograms_StartProgram(1, 0, "/no/such/program", &r, &w, nullptr, nullptr, nullptr), -2);
  SubPrograms_DeathHandling(1);
}

TEST(SubPrograms, QuotedPathAndCommandLineTail) {
  listen();
  std::string dir = temp_dir();
  std::string prog = dir + "/my shell";
  ASSERT_EQ(symlink("/bin/sh", prog.c_str()), 0);
  std::string out = dir + "/args";
  std::string script = "printf '%s\\n' \"$@\" > '" + out + "'";
  int32_t r = -1, w = -1;
  int32_t pid = SubPrograms_StartProgram(1, 0, prog.c_str(), &r, &w, nullptr, nullptr, "-c", script.c_str(), "sh",
                                         "extra", nullptr);
  ASSERT_GT(pid, 0);
  SubPrograms_DeathHandling(1);
  EXPECT_EQ(death_of(pid), 0);
  std::ifstream in(out);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "extra");
  EXPECT_EQ(lines[1].rfind("/VYR_stop_semaphore_" + std::to_string(getpid()) + "_", 0), 0u) << lines[1];
  EXPECT_NE(lines[2].find("/vyr_client_to_server_FIFO_test"), std::string::npos) << lines[2];
  EXPECT_NE(lines[3].find("/vyr_server_to_client_FIFO_test"), std::string::npos) << lines[3];

  // The FIFOs sit in a directory only this user can enter, and are handed out as descriptors.
  struct stat st {};
  std::string fifo_dir = lines[2].substr(0, lines[2].rfind('/'));
  ASSERT_EQ(stat(fifo_dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat(lines[2].c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_GE(r, 0);
  EXPECT_GE(w, 0);
  EXPECT_NE(r, w);
  unlink(out.c_str());
  unlink(prog.c_str());
  rmdir(dir.c_str());
}

TEST(SubPrograms, PausedWatcherReportsAfterResume) {
  listen();
  SubPrograms_DeathHandling(0);
  int32_t pid = start_sh("exit 4", 0);  // mode 0: the caller paused it
  ASSERT_GT(pid, 0);
  EXPECT_EQ(death_of(pid, 1500), -1000);  // nothing while paused
  SubPrograms_DeathHandling(1);
  EXPECT_EQ(death_of(pid), 4);

  int32_t pid6 = start_sh("exit 6", 1);  // mode 1 pauses by itself and stays paused
  ASSERT_GT(pid6, 0);
  EXPECT_EQ(death_of(pid6, 1500), -1000);
  SubPrograms_DeathHandling(1);
  EXPECT_EQ(death_of(pid6), 6);
}

TEST(SubPrograms, ManyChildrenAreAllReported) {
  listen();
  std::vector<int32_t> pids;
  for (int i = 0; i < 70; ++i) {
    int32_t pid = start_sh(("exit " + std::to_string(i % 50)).c_str(), 1);
    ASSERT_GT(pid, 0);
    pids.push_back(pid);
  }
  SubPrograms_DeathHandling(1);
  for (size_t i = 0; i < pids.size(); ++i) EXPECT_EQ(death_of(pids[i]), static_cast<int32_t>(i % 50));
}

TEST(SubPrograms, PoliteStopRunsTheChildsCleanUp) {
  listen();
  std::string dir = temp_dir();
  std::string marker = dir + "/marker";
  setenv(kChildEnv, marker.c_str(), 1);
  int32_t r = -1, w = -1;
  int32_t pid = SubPrograms_StartProgram(1, 0, "/proc/self/exe", &r, &w, nullptr, nullptr, nullptr);
  unsetenv(kChildEnv);
  ASSERT_GT(pid, 0);
  SubPrograms_DeathHandling(1);
  // Stop while the child is inside its stretch.
  for (int i = 0; i < 100 && access(marker.c_str(), F_OK) != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(SubPrograms_StopProgram(pid), 0);
  EXPECT_EQ(death_of(pid), 0);
  std::ifstream in(marker);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "armed\nstretch\ncleaned\n");
  unlink(marker.c_str());
  rmdir(dir.c_str());
}

TEST(SubPrograms, StartAsAnotherUserIsRefused) {
  listen();
  int32_t r = 0, w = 0;
  EXPECT_EQ(SubPrograms_StartProgramAsUser(1, 0, "/opt/vyr", &r, &w, "someone", "secret", nullptr, nullptr, nullptr),
            QO_INVALID_USER);
  EXPECT_EQ(r, -1);
  EXPECT_EQ(w, -1);
}

// End reports the children still running with the still-active code.
TEST(SubPrograms, EndReportsEveryChildLeft) {
  listen();
  int32_t a = start_sh("exec sleep 30");
  int32_t b = start_sh("exec sleep 30");
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  SubPrograms_End();
  EXPECT_EQ(death_of(a, 0), SUBPROGRAMS_STILL_ACTIVE);
  EXPECT_EQ(death_of(b, 0), SUBPROGRAMS_STILL_ACTIVE);
  EXPECT_EQ(SubPrograms_ProgramAlive(a), 0);
  EXPECT_EQ(SubPrograms_StopProgram(a), -1);
  EXPECT_EQ(start_sh("exit 0"), -4);
  for (int32_t p : {a, b}) {
    kill(p, SIGKILL);
    waitpid(p, nullptr, 0);
  }
  SubPrograms_End();  // a second end does nothing
  // A listener can start afresh after its end.
  ASSERT_EQ(SubPrograms_Initialize(nullptr, "again", on_death), 0);
  int32_t c = start_sh("exit 7");
  SubPrograms_DeathHandling(1);
  EXPECT_EQ(death_of(c), 7);
  SubPrograms_End();
  g_listening = false;
}

}  // namespace
