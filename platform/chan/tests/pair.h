// Test helper: a connected server/client channel pair over each transport.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>
#include <vyr/chan/channel.h>

enum class Transport { Tcp, InheritedUnix, InProcess };

inline std::string transport_name(const testing::TestParamInfo<Transport>& i) {
  switch (i.param) {
    case Transport::Tcp: return "Tcp";
    case Transport::InheritedUnix: return "InheritedUnix";
    default: return "InProcess";
  }
}

// Owns both channels, both descriptors and the in-process system. The server end uses fds[0] and
// the client end fds[1]; the in-process transport leaves both at -1.
struct ChannelPair {
  VYR_CHANNEL* server = nullptr;
  VYR_CHANNEL* client = nullptr;
  int fds[2] = {-1, -1};
  VYR_CHANLSYS* sys = nullptr;

  explicit ChannelPair(Transport t) {
    if (t == Transport::Tcp) {
      int lst = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      socklen_t al = sizeof a;
      // The port is left at 0, so the system picks a free one. getsockname then writes it back
      // into the same address, which connect uses.
      EXPECT_EQ(0, bind(lst, reinterpret_cast<sockaddr*>(&a), sizeof a));
      EXPECT_EQ(0, listen(lst, 2));
      EXPECT_EQ(0, getsockname(lst, reinterpret_cast<sockaddr*>(&a), &al));
      fds[1] = socket(AF_INET, SOCK_STREAM, 0);
      // Connecting before accept on one thread works because the kernel completes the connection
      // in the listen queue.
      EXPECT_EQ(0, connect(fds[1], reinterpret_cast<sockaddr*>(&a), sizeof a));
      fds[0] = accept(lst, nullptr, nullptr);
      close(lst);
      EXPECT_EQ(0, CH_create(1, fds[0], &server));
      EXPECT_EQ(0, CH_create(1, fds[1], &client));
    } else if (t == Transport::InheritedUnix) {
      EXPECT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, fds));
      EXPECT_EQ(0, CH_create(CH_KIND_SHARED, -1, &server));
      // The server channel is created without a descriptor and given one afterwards, while the
      // client gets its descriptor at creation, so both ways are covered.
      EXPECT_EQ(0, CH_reset_shared_chanl_io(server, fds[0]));
      EXPECT_EQ(0, CH_create(CH_KIND_SHARED, fds[1], &client));
    } else {
      EXPECT_EQ(0, CH_chanlsys_create(&sys));
      EXPECT_EQ(0, CH_create(CH_KIND_MEMORY, -1, &server));
      EXPECT_EQ(0, CH_create(CH_KIND_MEMORY, -1, &client));
      EXPECT_EQ(0, CH_set_client_or_server(client, CH_SIDE_CLIENT));
      EXPECT_EQ(0, CH_CMEM_readjust_chanlsys(server, sys));
      EXPECT_EQ(0, CH_CMEM_readjust_chanlsys(client, sys));
    }
    CH_set_client_or_server(client, CH_SIDE_CLIENT);
  }
  // The client goes away: its socket or its end of the in-process pair closes.
  void close_client() {
    CH_destroy(client);
    client = nullptr;
    if (fds[1] >= 0) close(fds[1]);
    // Resetting the descriptor keeps the destructor from closing the same number again, which by
    // then could belong to another file.
    fds[1] = -1;
  }
  ~ChannelPair() {
    // The channels go before the descriptors and the in-process system they were set up on.
    CH_destroy(server);
    CH_destroy(client);
    for (int fd : fds)
      if (fd >= 0) close(fd);
    if (sys) CH_chanlsys_release(sys);
  }
};

// Every TEST_P of the program runs over each transport; the one instantiation is in
// channel_test.cpp.
class OverEachTransport : public testing::TestWithParam<Transport> {};
