/*
 * Drives the channels over which a parent process and the server it starts exchange start-up
 * values, using socket files in a private directory. Handshake listens on two files, lets a thread
 * play the server and accepts both connections, which gives one channel for each direction. Values
 * carry on a channel in sequence, so each read must match the type and place of its write. The
 * other tests pin down the failures: -15 for a directory or name that is refused, -11 for an
 * accept that runs out of time and -10 for a lost channel or failed connection.
 */
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <vyr/chan/parent.h>

namespace {

struct PrivateDir {
  char path[256];
  PrivateDir() { EXPECT_EQ(0, LO_make_private_dir(path, sizeof path)); }
  std::string file(const char* name) const { return std::string(path) + "/" + name; }
  // rmdir removes only an empty directory, so the socket files must be gone by now, which closing
  // their listeners takes care of.
  ~PrivateDir() { rmdir(path); }
};

// The parent's two channels and the server's two, connected.
struct Handshake {
  // The destructor body closes the channels before this member is destroyed, so the directory is
  // removed after its sockets.
  PrivateDir dir;
  LO_CHANNEL *parent_in = nullptr, *parent_out = nullptr;  // parent reads / writes
  LO_CHANNEL *server_out = nullptr, *server_in = nullptr;  // server writes / reads
  Handshake() {
    // The names follow the server's view: it writes to w and reads from r, so the parent reads
    // from w and writes to r.
    std::string w = dir.file("w"), r = dir.file("r");
    // Both listeners must exist before the server thread starts, since opening the client side
    // fails with -10 when a listener is missing.
    EXPECT_EQ(0, LO_listen(w.c_str(), &parent_in));
    EXPECT_EQ(0, LO_listen(r.c_str(), &parent_out));
    std::thread server([&] { EXPECT_EQ(0, LO_open_client(w.c_str(), r.c_str(), &server_out, &server_in)); });
    EXPECT_EQ(0, LO_accept(parent_in, 5000));
    EXPECT_EQ(0, LO_accept(parent_out, 5000));
    // The thread sets server_out and server_in, so they may be used only after this join.
    server.join();
  }
  ~Handshake() {
    for (LO_CHANNEL* c : {parent_in, parent_out, server_out, server_in}) LO_close(c);
  }
};

TEST(ParentChannel, PrivateDirectoryIsClosedToOthers) {
  PrivateDir d;
  struct stat st;
  ASSERT_EQ(0, stat(d.path, &st));
  // The mask drops the file type bits and keeps the permissions for owner, group and others.
  EXPECT_EQ(0700u, st.st_mode & 0777);
  EXPECT_EQ(geteuid(), st.st_uid);
}

// The start-up hand-shake: the twelve parameters in order, then the status report.
TEST(ParentChannel, StartUpParametersInOrder) {
  Handshake h;
  std::thread parent([&] {
    EXPECT_EQ(0, LO_write_string(h.parent_out, "packed-secret"));
    EXPECT_EQ(0, LO_write_long(h.parent_out, 1));
    EXPECT_EQ(0, LO_write_long(h.parent_out, 7));
    EXPECT_EQ(0, LO_write_string(h.parent_out, "/opt/vyr"));
    EXPECT_EQ(0, LO_write_long(h.parent_out, 33));
    EXPECT_EQ(0, LO_write_long(h.parent_out, 12));
    EXPECT_EQ(0, LO_write_nstring(h.parent_out, u"gis"));
    EXPECT_EQ(0, LO_write_long(h.parent_out, -1234));
    EXPECT_EQ(0, LO_write_long(h.parent_out, 2000000000));
    EXPECT_EQ(0, LO_write_string(h.parent_out, "Linux"));
    EXPECT_EQ(0, LO_write_string(h.parent_out, "node1"));
    EXPECT_EQ(0, LO_write_nstring(h.parent_out, u"vyr"));
  });
  char pw[258], home[1024], sys[64], node[64];
  VYRWCHAR db[64], inst[64];
  int32_t kind, type, p5, sock, refusal, when;
  ASSERT_EQ(0, LO_read_string(h.server_in, pw, sizeof pw));
  ASSERT_EQ(0, LO_read_long(h.server_in, &kind));
  ASSERT_EQ(0, LO_read_long(h.server_in, &type));
  ASSERT_EQ(0, LO_read_string(h.server_in, home, sizeof home));
  ASSERT_EQ(0, LO_read_long(h.server_in, &p5));
  ASSERT_EQ(0, LO_read_long(h.server_in, &sock));
  // The capacity of a wide text is given in units, not bytes. sizeof db would be 128 here and
  // would let the read run past the array.
  ASSERT_EQ(0, LO_read_nstring(h.server_in, db, 64));
  ASSERT_EQ(0, LO_read_long(h.server_in, &refusal));
  ASSERT_EQ(0, LO_read_long(h.server_in, &when));
  ASSERT_EQ(0, LO_read_string(h.server_in, sys, sizeof sys));
  ASSERT_EQ(0, LO_read_string(h.server_in, node, sizeof node));
  ASSERT_EQ(0, LO_read_nstring(h.server_in, inst, 64));
  parent.join();
  EXPECT_STREQ("packed-secret", pw);
  EXPECT_EQ(1, kind);
  EXPECT_EQ(7, type);
  EXPECT_STREQ("/opt/vyr", home);
  EXPECT_EQ(12, sock);
  EXPECT_EQ(std::u16string(u"gis"), std::u16string(db));
  EXPECT_EQ(-1234, refusal);
  EXPECT_EQ(2000000000, when);
  EXPECT_STREQ("node1", node);
  EXPECT_EQ(std::u16string(u"vyr"), std::u16string(inst));

  // Report: status, ports, process id, then the user.
  for (int32_t v : {0, 5151, 0, int32_t(getpid())}) ASSERT_EQ(0, LO_write_long(h.server_out, v));
  ASSERT_EQ(0, LO_write_nstring(h.server_out, u"null=user"));
  // Four numbers were written before the user name, so four are read before it. Element 1 is the
  // first port, 5151.
  int32_t got[4];
  for (int32_t& v : got) ASSERT_EQ(0, LO_read_long(h.parent_in, &v));
  EXPECT_EQ(5151, got[1]);
  VYRWCHAR user[33];
  ASSERT_EQ(0, LO_read_nstring(h.parent_in, user, 33));
  EXPECT_EQ(std::u16string(u"null=user"), std::u16string(user));
}

TEST(ParentChannel, OverlongTextAndClosedParentLoseTheChannel) {
  Handshake h;
  // The text is 300 characters and the reader's buffer holds 258 bytes, so it cannot fit with its
  // terminator.
  ASSERT_EQ(0, LO_write_string(h.parent_out, std::string(300, 'p').c_str()));
  char pw[258];
  EXPECT_EQ(-10, LO_read_string(h.server_in, pw, sizeof pw));
  int32_t v;
  EXPECT_EQ(-10, LO_read_long(h.server_in, &v));  // stays lost

  LO_close(h.parent_in);
  // Cleared so that the Handshake destructor does not close the same channel a second time.
  h.parent_in = nullptr;
  EXPECT_EQ(-10, LO_read_long(h.server_out, &v));  // the write side sees the close too
}

TEST(ParentChannel, RefusesDirectoriesOpenToOthers) {
  PrivateDir d;
  // Group and others gain read and search rights, which is enough for both the listening and the
  // connecting side to refuse the directory.
  ASSERT_EQ(0, chmod(d.path, 0755));
  std::string p = d.file("w");
  LO_CHANNEL* c = nullptr;
  EXPECT_EQ(-15, LO_listen(p.c_str(), &c));
  LO_CHANNEL *w = nullptr, *r = nullptr;
  EXPECT_EQ(-15, LO_open_client(p.c_str(), p.c_str(), &w, &r));
  EXPECT_EQ(nullptr, w);
  // A name without an absolute path gets the same refusal as an open directory.
  EXPECT_EQ(-15, LO_open_client("relative-name", "x", &w, &r));
}

TEST(ParentChannel, MissingListenerAndTimeouts) {
  PrivateDir d;
  std::string w = d.file("w"), r = d.file("r");
  LO_CHANNEL *wc = nullptr, *rc = nullptr;
  // The directory is acceptable here but nothing listens in it, so the result is -10 and not -15.
  EXPECT_EQ(-10, LO_open_client(w.c_str(), r.c_str(), &wc, &rc));
  LO_CHANNEL* l = nullptr;
  ASSERT_EQ(0, LO_listen(w.c_str(), &l));
  // Nobody connects, so the short wait runs out. The separate code lets a caller tell a late peer
  // from a lost one.
  EXPECT_EQ(-11, LO_accept(l, 20));
  // Only the first channel listens: nothing stays open on failure.
  EXPECT_EQ(-10, LO_open_client(w.c_str(), r.c_str(), &wc, &rc));
  EXPECT_EQ(nullptr, wc);
  LO_close(l);
  EXPECT_NE(0, access(w.c_str(), F_OK));  // the listener removed its socket file
}

TEST(ParentChannel, DirectConnectHandles) {
  int fds[2];
  ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, fds));
  LO_CHANNEL *a = nullptr, *b = nullptr;
  // The channels take over the two descriptors: the test closes them only through LO_close.
  ASSERT_EQ(0, LO_open_handle(fds[0], &a));
  ASSERT_EQ(0, LO_open_handle(fds[1], &b));
  ASSERT_EQ(0, LO_write_long(a, -1020));
  int32_t v = 0;
  ASSERT_EQ(0, LO_read_long(b, &v));
  EXPECT_EQ(-1020, v);
  LO_close(a);
  LO_close(b);
  LO_CHANNEL* c = nullptr;
  EXPECT_EQ(-10, LO_open_handle(-1, &c));
  // Does not fit a descriptor. Cut to 32 bits it would become 0, which is a valid descriptor
  // number, so the range must be checked before narrowing.
  EXPECT_EQ(-10, LO_open_handle(int64_t(1) << 40, &c));
}

}  // namespace
