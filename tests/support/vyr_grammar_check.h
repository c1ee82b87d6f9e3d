// An independent grammar, run by node over the statement texts a test sent: what the
// back-ends that send SQL of a DBMS this machine cannot run check their texts with. The
// texts it accepted are kept beside the programs (a file per check, its gaps and its
// grammar's release), so that a text checked once goes to node no more. The others go
// to one node for all the programs of a run (grammar_server.js, started by the first
// program that needs it): a run asks several hundred times, and each start of node
// costs a fifth to a third of a second.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "vyr_test_paths.h"

namespace vyr::testing {

struct NodeGrammar {
  const char* name;          // in the messages: "T-SQL", "Oracle"
  const char* check;         // the script, relative to the program's folder
  const char* gaps;          // its list of the grammar's gaps, the same way
  const char* modules_env;   // names the folder holding node_modules
  const char* home_folder;   // else this folder under HOME
  const char* package;       // the grammar's package under node_modules
  const char* kept_prefix;   // the accepted texts' file: <prefix>-<hash>
};

inline uint64_t grammar_hash(const std::string& text, uint64_t h = 1469598103934665603ull) {
  for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
  return h;
}

// What a text is kept as: its numbers after an underscore made 0. Such a number is part
// of a name (a test process's own database, vyrproc_<pid>; a temporary table named by
// the process and a counter), and a name parses alike whatever its digits; kept as they
// are, every run would send those texts to node again.
inline uint64_t grammar_key(const std::string& text) {
  std::string key;
  key.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    key += text[i];
    if (text[i] != '_' || i + 1 >= text.size() || text[i + 1] < '0' || text[i + 1] > '9') continue;
    key += '0';
    while (i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9') ++i;
  }
  return grammar_hash(key);
}

inline std::string grammar_file_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline std::string grammar_node_path(const NodeGrammar& g) {
  const char* modules = std::getenv(g.modules_env);
  const char* home = std::getenv("HOME");
  return (modules ? std::string(modules) : std::string(home ? home : "") + "/" + g.home_folder) + "/node_modules";
}

// The file of the texts accepted by this check, these gaps and this release of the
// grammar: a change to any of them starts it afresh.
inline std::string grammar_accepted_file(const NodeGrammar& g, const std::string& node_path) {
  uint64_t h = grammar_hash(grammar_file_text(vyr_test_path(g.check)));
  h = grammar_hash(grammar_file_text(vyr_test_path(g.gaps)), h);
  h = grammar_hash(grammar_file_text(node_path + "/" + g.package + "/package.json"), h);
  char name[96];
  std::snprintf(name, sizeof name, "%s-%016llx", g.kept_prefix, static_cast<unsigned long long>(h));
  return vyr_test_path(name);
}

inline std::string grammar_real_path(const std::string& path) {
  char real[PATH_MAX];
  return realpath(path.c_str(), real) ? std::string(real) : path;
}

// The server script: tests/support/grammar_server.js, two folders above the checks
// (each in its back-end's tests folder).
inline std::string grammar_server_script(const NodeGrammar& g) {
  std::string check = grammar_real_path(vyr_test_path(g.check));
  return grammar_real_path(check.substr(0, check.rfind('/')) + "/../../tests/support/grammar_server.js");
}

// The server's socket name: a change to the check, its gaps, the grammar or the server
// itself, or another user, reaches a server of its own.
inline std::string grammar_server_name(const NodeGrammar& g, const std::string& node_path,
                                       const std::string& server) {
  const std::string check = grammar_real_path(vyr_test_path(g.check));
  const std::string gaps = grammar_real_path(vyr_test_path(g.gaps));
  uint64_t h = grammar_hash(check + "\n" + gaps + "\n" + node_path + "\n" + server + "\n");
  h = grammar_hash(grammar_file_text(check), h);
  h = grammar_hash(grammar_file_text(gaps), h);
  h = grammar_hash(grammar_file_text(node_path + "/" + g.package + "/package.json"), h);
  h = grammar_hash(grammar_file_text(server), h);
  char name[96];
  std::snprintf(name, sizeof name, "vyr-grammar-%s-%u-%016llx", g.kept_prefix, static_cast<unsigned>(getuid()),
                static_cast<unsigned long long>(h));
  return name;
}

// A connection to the server of that name, run by this user; -1 when there is none.
// node binds the abstract name padded with zeros to the address's full length, newer
// releases perhaps without: both are tried.
inline int grammar_server_connect(const std::string& name) {
  for (bool padded : {true, false}) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    const socklen_t length = padded ? socklen_t(sizeof address)
                                    : socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) {
      // The name is anyone's to take: only this user's server is asked.
      ucred peer{};
      socklen_t size = sizeof peer;
      if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == getuid()) return fd;
    }
    ::close(fd);
  }
  return -1;
}

// The server started apart from this program (its own session, no descriptor of ours
// but /dev/null), so that it outlives it and holds nothing a test waits on. Its pid, or
// -1.
inline pid_t grammar_server_start(const NodeGrammar& g, const std::string& node_path, const std::string& server,
                                  const std::string& name) {
  posix_spawnattr_t attr;
  posix_spawn_file_actions_t actions;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  posix_spawn_file_actions_init(&actions);
  for (int fd = 0; fd < 3; ++fd) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDWR, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  const std::string node_env = "NODE_PATH=" + node_path;
  const std::string check = vyr_test_path(g.check), gaps = vyr_test_path(g.gaps);
  const char* argv[] = {"env", node_env.c_str(), "node", server.c_str(), name.c_str(), check.c_str(), gaps.c_str(),
                        nullptr};
  pid_t pid = -1;
  if (posix_spawnp(&pid, "env", &actions, &attr, const_cast<char* const*>(argv), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  return pid;
}

// The texts checked by the run's server, which the first program to need it starts:
// the check's exit status (its report in *report), or -1 when no server answered (the
// caller then runs the check itself).
inline int grammar_served_check(const NodeGrammar& g, const std::string& node_path, const std::string& texts,
                                std::string* report) {
  const std::string server = grammar_server_script(g);
  const std::string name = grammar_server_name(g, node_path, server);
  int fd = grammar_server_connect(name);
  if (fd < 0) {
    const pid_t pid = grammar_server_start(g, node_path, server, name);
    if (pid < 0) return -1;
    // Up to a minute for node to start on a loaded machine; a server that exits with 0
    // found another one listening under the name, any other exit is a check that
    // cannot start.
    bool ours = true;
    for (int waited = 0; fd < 0 && waited < 60000; waited += 20) {
      if (ours) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
          ours = false;
          if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) break;
        }
      }
      const timespec pause{0, 20 * 1000 * 1000};
      nanosleep(&pause, nullptr);
      fd = grammar_server_connect(name);
    }
    if (fd < 0) return -1;
  }
  bool sent = true;
  for (size_t at = 0; sent && at < texts.size();) {
    const ssize_t n = ::send(fd, texts.data() + at, texts.size() - at, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) sent = false;
    else at += size_t(n);
  }
  ::shutdown(fd, SHUT_WR);
  std::string answer;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    answer.append(buffer, size_t(n));
  }
  ::close(fd);
  // A whole answer is its status, a line break and the report: anything short of that
  // (the server gone mid-check) is no answer.
  if (!sent || answer.size() < 2 || answer[1] != '\n' || answer[0] < '0' || answer[0] > '2') return -1;
  *report = answer.substr(2);
  return answer[0] - '0';
}

// True when the grammar accepts every text (a text a line) or its gaps excuse it; else
// *why names what it rejects. Only the texts not accepted before go to node: to the
// run's server, else through files in `dir`. Without node or the grammar's package the check fails: scripts/deps
// installs both.
inline bool node_grammar_accepts(const NodeGrammar& g, const std::string& statements, const std::string& dir,
                                 std::string* why) {
  // Asked once a program: a check runs at the end of every case.
  static const bool has_node = std::system("command -v node >/dev/null 2>&1") == 0;
  if (!has_node) {
    *why = std::string("the ") + g.name + " grammar check cannot run: node is not installed (scripts/deps installs it)";
    return false;
  }
  const std::string node_path = grammar_node_path(g);
  const std::string accepted = grammar_accepted_file(g, node_path);
  std::set<uint64_t> known;
  {
    std::ifstream in(accepted);
    for (std::string line; std::getline(in, line);) known.insert(std::strtoull(line.c_str(), nullptr, 16));
  }
  std::string unknown, fresh;
  for (size_t at = 0; at <= statements.size();) {
    size_t end = statements.find('\n', at);
    if (end == std::string::npos) end = statements.size();
    const std::string line = statements.substr(at, end - at);
    at = end + 1;
    if (line.find_first_not_of(" \t\r\f\v") == std::string::npos) continue;
    const uint64_t h = grammar_key(line);
    if (known.insert(h).second) {
      unknown += line + "\n";
      char hex[24];
      std::snprintf(hex, sizeof hex, "%016llx\n", static_cast<unsigned long long>(h));
      fresh += hex;
    }
  }
  *why = std::string("the ") + g.name + " grammar rejects:\n";
  if (unknown.empty()) return true;
  std::string report;
  int rc = grammar_served_check(g, node_path, unknown, &report);
  if (rc < 0) {
    // No server to ask: the check on its own, which also says why a server could not
    // start (the grammar's package missing, a gaps line not of its form).
    const std::string file = dir + "/statements.sql", out = dir + "/grammar.out";
    std::ofstream(file) << unknown;
    const std::string command = "NODE_PATH='" + node_path + "' node '" + vyr_test_path(g.check) + "' '" +
                                vyr_test_path(g.gaps) + "' '" + file + "' >'" + out + "' 2>&1";
    rc = std::system(command.c_str());
    report = grammar_file_text(out);
    std::remove(file.c_str());
    std::remove(out.c_str());
  }
  *why += report;
  if (rc != 0) return false;
  // One append of whole lines: the programs running beside this one add theirs too.
  int fd = ::open(accepted.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0) {
    [[maybe_unused]] ssize_t n = ::write(fd, fresh.data(), fresh.size());
    ::close(fd);
  }
  return true;
}

// The same, the texts written (when no server answers) in a folder of its own, removed
// after.
inline bool node_grammar_accepts(const NodeGrammar& g, const std::string& statements, std::string* why) {
  char tmpl[] = "/tmp/vyrgrammar_XXXXXX";
  const char* dir = mkdtemp(tmpl);
  if (!dir) {
    *why = std::string("no folder for the ") + g.name + " grammar check";
    return false;
  }
  const bool ok = node_grammar_accepts(g, statements, dir, why);
  rmdir(dir);
  return ok;
}

}  // namespace vyr::testing
