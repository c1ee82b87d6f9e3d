// The switch that records what clients send, for the server's fuzz target: when the
// environment variable VYR_CLIENT_RECORD names a folder, a client's socket goes through a
// relay that passes every byte on and appends what the client sends to a file of its own
// there (one file a session, "<process id>-<n>.bin").
#pragma once

namespace vyr::client {

// The descriptor the client's channel is to use in place of `fd`: `fd` itself when the
// switch is off, else the client's end of the relay, which then owns `fd` (closing the
// returned descriptor ends the relay and closes `fd`).
int recorded_client_socket(int fd);

}  // namespace vyr::client
