// The listener's side of one server process: the nine start arguments go to the server
// library, which reads the rest from the parent channels named in them.
//
// `hulvo_host --forks <fd>`: a fork host. It waits on the inherited socket <fd> for the
// start arguments of one server after another and hands each to a server process forked
// from it, so that a session starts from a process whose libraries are already loaded and
// relocated (vyr/client/host_forks.h). It ends when the other side closes the socket.
//
// The fork itself is made ahead: one process forked before the request waits for it (a
// spare, used by one session only, holding nothing of a user or a database), so a
// session's start does not wait for the host to copy its address space. The next spare is
// forked when a session ends or the host was idle a moment after a start, not during
// the start it would slow down; a request that finds no spare is forked at once.
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <vyr/client/host_forks.h>
#include <vyr/common/xml_library.h>
#include <vyr/core/beside.h>
#include <vyr/core/raster_codec_library.h>
#include <vyr/hulvo/hulvo.h>
#include <vyr/shape/coordref.h>
#include <vyr/shape/shape.h>

namespace {

namespace fk = vyr::client::forks;

int child_ended[2] = {-1, -1};

// The dynamic loader's setting that binds every symbol when a program starts, and the
// argument the fork host starts itself again with once it set it.
constexpr char kBindAtStart[] = "LD_BIND_NOW";
constexpr char kRestartedBound[] = "--bound";
// Set when the host set kBindAtStart itself: its sessions drop it.
bool drop_binding_setting = false;
// The argument of a start that only shows the program starts with kBindAtStart set.
constexpr char kBindCheck[] = "--bind-check";

// Whether this program starts with every symbol bound at its start: a start of it with
// the setting that ends at once, waited for.
bool binding_at_start_works() {
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    setenv(kBindAtStart, "1", 1);
    char* check[] = {const_cast<char*>("/proc/self/exe"), const_cast<char*>(kBindCheck), nullptr};
    execv("/proc/self/exe", check);
    _exit(127);
  }
  int st = 0;
  while (waitpid(pid, &st, 0) < 0)
    if (errno != EINTR) return false;
  return WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

void on_child(int) {
  const int saved = errno;
  char b = 0;
  (void)!write(child_ended[1], &b, 1);
  errno = saved;
}

// A request's start arguments; false when the datagram is not a whole request.
bool parse_request(const char* buf, size_t n, fk::ForkRequest* rq, std::vector<std::string>* args) {
  *rq = fk::ForkRequest{};
  args->clear();
  if (n < sizeof *rq) return false;
  std::memcpy(rq, buf, sizeof *rq);
  for (size_t at = sizeof *rq; at < n;) {
    const char* s = buf + at;
    const size_t len = strnlen(s, n - at);
    args->emplace_back(s, len);
    at += len + 1;
  }
  return rq->client_fd >= 3 && args->size() == size_t(rq->argc);
}

// What a forked process drops of the host's before it serves anything.
void leave_host(int ctl) {
  if (drop_binding_setting) unsetenv(kBindAtStart);
  signal(SIGCHLD, SIG_DFL);
  close(ctl);
  close(child_ended[0]);
  close(child_ended[1]);
}

// The server of one request, in the forked process: never returns.
[[noreturn]] void run_server(int client, int want, std::vector<std::string> args) {
  // The number the parent's start parameters name for the client socket.
  if (client != want) {
    if (dup2(client, want) < 0) _exit(2);
    close(client);
  } else {
    fcntl(client, F_SETFD, 0);
  }
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  S_hulvo_main_argv(int32_t(args.size()), argv.data());
  // Only a network failure in the request loop returns here.
  _exit(2);
}

void notify(int ctl, int32_t kind, int32_t pid, int32_t status) {
  fk::ForkNotice n{kind, pid, status};
  fk::send_with_fd(ctl, &n, sizeof n, -1);
}

// How long the host waits, after it handed its spare to a session, for that start to go
// by before it forks the next one (unless a session ends first): the fork's copy of the
// host would otherwise compete with the start for the processor.
constexpr int kSpareAfterMs = 50;

// A process forked ahead of its request: `sock` hands it the request (the host's end),
// pid its id; none when pid <= 0.
struct Spare {
  pid_t pid = -1;
  int sock = -1;
};

// The spare's side: it waits for the one request the host hands it (the datagram as the
// host received it, with the client socket) and serves it; without one (the host ended or
// gave the spare up) it ends.
[[noreturn]] void spare_wait(int from_host) {
  std::vector<char> buf(fk::kMaxRequest);
  int client = -1;
  const ssize_t n = fk::recv_with_fd(from_host, buf.data(), buf.size(), &client);
  close(from_host);
  fk::ForkRequest rq{};
  std::vector<std::string> args;
  if (n <= 0 || client < 0 || !parse_request(buf.data(), size_t(n), &rq, &args)) _exit(0);
  run_server(client, rq.client_fd, std::move(args));
}

Spare fork_spare(int ctl) {
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    leave_host(ctl);
    close(sv[0]);
    spare_wait(sv[1]);
  }
  close(sv[1]);
  if (pid < 0) {
    close(sv[0]);
    return {};
  }
  return {pid, sv[0]};
}

// The request handed to the spare: its process id, or 0 when it could not take it (gone,
// or the hand-over failed: closing its end of the socket ends it).
pid_t hand_to_spare(Spare* spare, const char* buf, size_t n, int client) {
  if (spare->pid <= 0) return 0;
  const bool taken = fk::send_with_fd(spare->sock, buf, n, client) == 0;
  close(spare->sock);
  const pid_t pid = spare->pid;
  *spare = Spare{};
  return taken ? pid : 0;
}

// The cryptographic library's set-up, once for every fork: its configuration read, the
// digests of a password login (SHA-256 and its HMAC) looked up and the random generator
// its nonce comes from set up, which a fresh process does at its first login. Each fork
// still draws random bytes of its own: the generator reseeds in a forked process.
void warm_crypto() {
  OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CONFIG, nullptr);
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  static const unsigned char key[] = "key", text[] = "text";
  EVP_Digest(text, sizeof text, out, &n, EVP_sha256(), nullptr);
  HMAC(EVP_sha256(), key, int(sizeof key), text, sizeof text, out, &n);
  (void)RAND_bytes(out, 1);
}

// The libraries the engine opens on first use (projections, geometry, XML, raster
// codecs), opened once here: a fork finds them loaded and relocated, where a new program
// starts without them.
void warm_libraries() {
  for (const char* name : {VYR_PROJ_LIBRARY, VYR_GEOS_LIBRARY}) (void)dlopen(name, RTLD_NOW | RTLD_LOCAL);
  std::string why;
  (void)vyr::core::open_beside(VYR_XML_LIBRARY, &why);
  (void)vyr::core::open_beside(VYR_RASTER_CODEC_LIBRARY, &why);
}

// The geometry engine's own records of its library (the calls it takes from it) and of
// this thread's context are made on first use: one rectangle makes them here, so that a
// session's first query with a shape filter finds them made.
void warm_shapes() {
  KxCoordRef* ref = nullptr;
  KxShape box = nullptr;
  const double env[4] = {0, 0, 1, 1};
  if (KxCoordRefCreate(&ref) == 0 && KxCoordRefSetOriginsUnits(ref, 0, 0, 1000, 0, 1, 0, 1) == 0 &&
      KxShapeCreate(ref, &box) == 0)
    (void)KxShapeGenerateRectangle(env, box);
  if (box) KxShapeFree(box);
  if (ref) KxCoordRefFree(ref);
}

int fork_host(int ctl) {
  warm_crypto();
  warm_libraries();
  warm_shapes();
  if (pipe2(child_ended, O_CLOEXEC | O_NONBLOCK) != 0) return 6;
  fcntl(ctl, F_SETFD, FD_CLOEXEC);
  struct sigaction sa{};
  sa.sa_handler = on_child;
  sa.sa_flags = SA_RESTART | SA_NOCLDSTOP;
  sigaction(SIGCHLD, &sa, nullptr);
  Spare spare = fork_spare(ctl);
  notify(ctl, fk::kReady, int32_t(getpid()), 0);
  std::vector<char> buf(fk::kMaxRequest);
  for (;;) {
    pollfd p[2] = {{ctl, POLLIN, 0}, {child_ended[0], POLLIN, 0}};
    const int woke = poll(p, 2, spare.pid > 0 ? -1 : kSpareAfterMs);
    if (woke < 0) {
      if (errno == EINTR) continue;
      return 6;
    }
    if (woke == 0) {
      // No request nor end for a while after a session's start: the next spare now.
      spare = fork_spare(ctl);
      continue;
    }
    if (p[1].revents) {
      char drain[64];
      while (read(child_ended[0], drain, sizeof drain) > 0) {
      }
      std::vector<std::pair<pid_t, int>> ended;
      int st = 0;
      for (pid_t pid; (pid = waitpid(-1, &st, WNOHANG)) > 0;) ended.push_back({pid, st});
      // A session's end, where no start waits on the host: the next spare is forked now.
      if (!ended.empty() && spare.pid <= 0) spare = fork_spare(ctl);
      for (const auto& [pid, status] : ended) notify(ctl, fk::kEnded, pid, status);
    }
    if (!p[0].revents) continue;
    int client = -1;
    const ssize_t n = fk::recv_with_fd(ctl, buf.data(), buf.size(), &client);
    if (n <= 0) {
      // The program went away: the servers it started run on alone; the spare, told by
      // its socket's end, ends now.
      if (spare.pid > 0) {
        close(spare.sock);
        int st = 0;
        while (waitpid(spare.pid, &st, 0) < 0 && errno == EINTR) {
        }
      }
      return 0;
    }
    fk::ForkRequest rq{};
    std::vector<std::string> args;
    if (client < 0 || !parse_request(buf.data(), size_t(n), &rq, &args)) {
      if (client >= 0) close(client);
      notify(ctl, fk::kStarted, -EINVAL, 0);
      continue;
    }
    int32_t started = int32_t(hand_to_spare(&spare, buf.data(), size_t(n), client));
    if (started <= 0) {
      // No spare to take it: the server is forked now.
      const pid_t pid = fork();
      if (pid == 0) {
        leave_host(ctl);
        run_server(client, rq.client_fd, std::move(args));
      }
      started = pid < 0 ? -errno : pid;
    }
    close(client);
    notify(ctl, fk::kStarted, started, 0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The check of binding_at_start_works: the loader bound everything to get here.
  if (argc == 2 && std::strcmp(argv[1], kBindCheck) == 0 && std::getenv(kBindAtStart)) return 0;
  const bool restarted = argc == 4 && std::strcmp(argv[3], kRestartedBound) == 0;
  if ((argc == 3 || restarted) && std::strcmp(argv[1], "--forks") == 0) {
    char* end = nullptr;
    const long fd = std::strtol(argv[2], &end, 10);
    if (!end || *end || fd < 0) return 1;
    // Every symbol of every library bound once, at the host's start: a forked session
    // then binds none on first use (each binding a look-up and a copied page of its own).
    // The loader reads the setting at a program's start only, so the host starts again
    // with it, once a start with it was seen to work (a library with a symbol nothing
    // provides would stop such a start); otherwise it goes on as it is. Its sessions drop
    // the setting again, so a program they start starts as it would have.
    const char* bound = std::getenv(kBindAtStart);
    if (!restarted && (!bound || !*bound) && binding_at_start_works()) {
      setenv(kBindAtStart, "1", 1);
      char* again[] = {argv[0], argv[1], argv[2], const_cast<char*>(kRestartedBound), nullptr};
      execv("/proc/self/exe", again);
      unsetenv(kBindAtStart);
    }
    drop_binding_setting = restarted;
    return fork_host(int(fd));
  }
  S_hulvo_main_argv(argc, argv);
  // Only a network failure in the request loop returns here.
  return 2;
}
