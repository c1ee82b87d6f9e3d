// The listener's side of one server process: the nine start arguments go to the server
// library, which reads the rest from the parent channels named in them.
//
// `hulvo_host --forks <fd>`: a fork host. It waits on the inherited socket <fd> for the
// start arguments of one server after another and forks a server process for each, so
// that a session starts from a process whose libraries are already loaded and relocated
// (vyr/client/host_forks.h). It ends when the other side closes the socket.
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

void on_child(int) {
  const int saved = errno;
  char b = 0;
  (void)!write(child_ended[1], &b, 1);
  errno = saved;
}

// The server of one request, in the forked process: never returns.
[[noreturn]] void run_server(int ctl, int client, int want, std::vector<std::string> args) {
  signal(SIGCHLD, SIG_DFL);
  close(ctl);
  close(child_ended[0]);
  close(child_ended[1]);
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
  std::vector<char> buf(fk::kMaxRequest);
  for (;;) {
    pollfd p[2] = {{ctl, POLLIN, 0}, {child_ended[0], POLLIN, 0}};
    if (poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return 6;
    }
    if (p[1].revents) {
      char drain[64];
      while (read(child_ended[0], drain, sizeof drain) > 0) {
      }
      int st = 0;
      for (pid_t pid; (pid = waitpid(-1, &st, WNOHANG)) > 0;) notify(ctl, fk::kEnded, pid, st);
    }
    if (!p[0].revents) continue;
    int client = -1;
    const ssize_t n = fk::recv_with_fd(ctl, buf.data(), buf.size(), &client);
    if (n <= 0) return 0;  // the program went away: the servers it started run on alone
    fk::ForkRequest rq{};
    std::vector<std::string> args;
    if (size_t(n) >= sizeof rq) {
      std::memcpy(&rq, buf.data(), sizeof rq);
      for (size_t at = sizeof rq; at < size_t(n);) {
        const char* s = buf.data() + at;
        const size_t len = strnlen(s, size_t(n) - at);
        args.emplace_back(s, len);
        at += len + 1;
      }
    }
    if (client < 0 || rq.client_fd < 3 || args.size() != size_t(rq.argc)) {
      if (client >= 0) close(client);
      notify(ctl, fk::kStarted, -EINVAL, 0);
      continue;
    }
    const pid_t pid = fork();
    if (pid == 0) run_server(ctl, client, rq.client_fd, std::move(args));
    const int32_t started = pid < 0 ? -errno : pid;
    close(client);
    notify(ctl, fk::kStarted, started, 0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--forks") == 0) {
    char* end = nullptr;
    const long fd = std::strtol(argv[2], &end, 10);
    if (!end || *end || fd < 0) return 1;
    return fork_host(int(fd));
  }
  S_hulvo_main_argv(argc, argv);
  // Only a network failure in the request loop returns here.
  return 2;
}
