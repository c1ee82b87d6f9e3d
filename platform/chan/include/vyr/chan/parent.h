// Parent channel: the two local channels between a server and the process that started
// it, carrying typed values in the client channel's encoding. Each channel is a
// Unix-domain stream socket whose path lies in a private directory (mode 0700, owned by
// the user of both processes); the peer must run as the same user. Every call answers 0
// on success; a failed read or write answers -10 and the channel stays lost. Nothing
// read or written here is ever logged (the password travels this way).
#pragma once

#include <vyr/types.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct LO_CHANNEL LO_CHANNEL;

// Parent side: makes a fresh private directory under the temporary directory (VYRTMP,
// TMPDIR, TEMP, TMP, then /tmp) and writes its path into `dir`. -59 on failure, -66 when
// `cap` is too small.
VYR_EXPORT int32_t LO_make_private_dir(char* dir, int32_t cap);
// Parent side: listens at `path`, whose directory must be private. -15 when the
// directory is not private, -10 on socket failures.
VYR_EXPORT int32_t LO_listen(const char* path, LO_CHANNEL** out);
// Parent side: waits up to timeout_ms for the server; -11 when none came, -9 when the
// peer runs as another user, -10 on failures.
VYR_EXPORT int32_t LO_accept(LO_CHANNEL* ch, int32_t timeout_ms);

// Server side: connects the channel it writes to (start argument 7) and the one it reads
// from (start argument 8). -15 when a directory is not private, -9 when the listener
// runs as another user, -10 otherwise. Both or neither are opened.
VYR_EXPORT int32_t LO_open_client(const char* write_name, const char* read_name,
                                  LO_CHANNEL** write_ch, LO_CHANNEL** read_ch);
// Direct-connect: a connected stream socket given as a number. The channel owns it.
VYR_EXPORT int32_t LO_open_handle(int64_t handle, LO_CHANNEL** out);
// Closes the socket; a listening parent also removes its socket file.
VYR_EXPORT void LO_close(LO_CHANNEL* ch);

VYR_EXPORT int32_t LO_read_long(LO_CHANNEL* ch, int32_t* v);
VYR_EXPORT int32_t LO_write_long(LO_CHANNEL* ch, int32_t v);
// Narrow text into `buf` of `bound` bytes (terminator included); longer loses the channel.
VYR_EXPORT int32_t LO_read_string(LO_CHANNEL* ch, char* buf, int32_t bound);
VYR_EXPORT int32_t LO_write_string(LO_CHANNEL* ch, const char* s);
// Wide text into `buf` of `bound` units (terminator included).
VYR_EXPORT int32_t LO_read_nstring(LO_CHANNEL* ch, VYRWCHAR* buf, int32_t bound);
VYR_EXPORT int32_t LO_write_nstring(LO_CHANNEL* ch, const VYRWCHAR* s);

#ifdef __cplusplus
}
#endif
