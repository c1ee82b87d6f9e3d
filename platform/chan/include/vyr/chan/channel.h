// Client channel: typed values between the server and its client over a byte stream
// (TCP socket, Unix-domain socket or an in-process pair). Every call answers 0 on
// success; any other answer means the connection is lost (handlers answer -10), except
// where a call says otherwise. A lost channel stays lost: later calls fail at once.
#pragma once

#include <ctime>
#include <vyr/types.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct VYR_CHANNEL VYR_CHANNEL;
// The host side of in-process channels: one pair of byte queues that a server-side and
// a client-side channel attach to.
typedef struct VYR_CHANLSYS VYR_CHANLSYS;

#define CH_KIND_MEMORY 2          // in-process pair, attached with CH_CMEM_readjust_chanlsys
#define CH_KIND_SHARED 3          // Unix-domain socket passed by the parent
#define CH_SIDE_SERVER 0
#define CH_SIDE_CLIENT 1
#define CH_RELEASE_64BIT_IDS 89312  // from this client release on row ids travel as 64 bits
#define CH_RELEASE_64BIT_STATES 89100  // and state ids
#define CH_RELEASE_XPATH_SEARCHES 103006  // from this release on a query info carries XML searches
#define CH_RELEASE_BAND_OBJECTS 103006    // and a raster attribute the bands' objects
#define CH_BLOB_SEGMENT_MAX 60000   // largest long-value piece
#define CH_STRING_MAX 16777216      // largest string the channel accepts, in units or bytes

// Code-page callbacks of a connection's converter (kept with the channel for callers).
typedef void* (*CH_ucnv_open_fn)(const char* codepage);
typedef void (*CH_ucnv_close_fn)(void* converter);
typedef int32_t (*CH_ucnv_from_wchars_fn)(void* converter, char* out, int32_t out_cap,
                                          const VYRWCHAR* in, int32_t in_len);
typedef int32_t (*CH_ucnv_to_wchars_fn)(void* converter, VYRWCHAR* out, int32_t out_cap,
                                        const char* in, int32_t in_len);

// kind 2: in-memory (no transport until attached); kind 3: Unix-domain socket `socket`
// (may be -1 until CH_reset_shared_chanl_io); other kinds: the connected TCP socket.
// The channel does not own the socket: the caller closes it.
VYR_EXPORT int32_t CH_create(int32_t kind, int64_t socket, VYR_CHANNEL** out);
VYR_EXPORT void CH_destroy(VYR_CHANNEL* ch);
VYR_EXPORT int32_t CH_chanlsys_create(VYR_CHANLSYS** out);
VYR_EXPORT void CH_chanlsys_release(VYR_CHANLSYS* sys);
// Attach an in-memory channel to the host's pair on the channel's side.
VYR_EXPORT int32_t CH_CMEM_readjust_chanlsys(VYR_CHANNEL* ch, VYR_CHANLSYS* sys);
// Bind a kind-3 channel to the inherited Unix-domain socket descriptor `n`.
VYR_EXPORT int32_t CH_reset_shared_chanl_io(VYR_CHANNEL* ch, int32_t n);

// Release of the peer's protocol (the client release reported with request 218; 0 until
// then). Decides the row-id width of fid arrays.
VYR_EXPORT int32_t CH_set_release(VYR_CHANNEL* ch, int32_t release);
VYR_EXPORT int32_t CH_get_release(const VYR_CHANNEL* ch);
VYR_EXPORT int32_t CH_set_converter(VYR_CHANNEL* ch, CH_ucnv_open_fn open_fn,
                                    CH_ucnv_close_fn close_fn, CH_ucnv_from_wchars_fn from_fn,
                                    CH_ucnv_to_wchars_fn to_fn);
VYR_EXPORT int32_t CH_set_clntcharset(VYR_CHANNEL* ch, const char* charset);
VYR_EXPORT const char* CH_get_clntcharset(const VYR_CHANNEL* ch);
VYR_EXPORT int32_t CH_set_client_or_server(VYR_CHANNEL* ch, int32_t side);
VYR_EXPORT int32_t CH_is_xdr_type(const VYR_CHANNEL* ch);
// 1 when bytes from the peer can be read without waiting, else 0.
VYR_EXPORT int32_t CH_data_waiting(VYR_CHANNEL* ch);
// Request code; 0 or -1.
VYR_EXPORT int32_t CH_read_command(VYR_CHANNEL* ch, int32_t* code);
VYR_EXPORT int32_t CH_write_command(VYR_CHANNEL* ch, int32_t code);
// Send what is buffered. Blocking reads flush first; so do the ends of replies.
VYR_EXPORT int32_t CH_flush(VYR_CHANNEL* ch);
VYR_EXPORT int32_t CH_is_lost(const VYR_CHANNEL* ch);

VYR_EXPORT int32_t CH_read_short(VYR_CHANNEL* ch, int16_t* v);
VYR_EXPORT int32_t CH_write_short(VYR_CHANNEL* ch, int16_t v);
VYR_EXPORT int32_t CH_read_long(VYR_CHANNEL* ch, int32_t* v);
VYR_EXPORT int32_t CH_write_long(VYR_CHANNEL* ch, int32_t v);
VYR_EXPORT int32_t CH_read_ulong(VYR_CHANNEL* ch, uint32_t* v);
VYR_EXPORT int32_t CH_write_ulong(VYR_CHANNEL* ch, uint32_t v);
VYR_EXPORT int32_t CH_read_int64(VYR_CHANNEL* ch, int64_t* v);
VYR_EXPORT int32_t CH_write_int64(VYR_CHANNEL* ch, int64_t v);
VYR_EXPORT int32_t CH_read_uint64(VYR_CHANNEL* ch, uint64_t* v);
VYR_EXPORT int32_t CH_write_uint64(VYR_CHANNEL* ch, uint64_t v);
VYR_EXPORT int32_t CH_read_float(VYR_CHANNEL* ch, float* v);
VYR_EXPORT int32_t CH_write_float(VYR_CHANNEL* ch, float v);
VYR_EXPORT int32_t CH_read_lfloat(VYR_CHANNEL* ch, double* v);
VYR_EXPORT int32_t CH_write_lfloat(VYR_CHANNEL* ch, double v);
// The date travels as its nine int fields (36 bytes); other struct tm fields are cleared.
VYR_EXPORT int32_t CH_read_date(VYR_CHANNEL* ch, struct tm* v);
VYR_EXPORT int32_t CH_write_date(VYR_CHANNEL* ch, const struct tm* v);

// Wide string into `buf` of `bound` units (terminator included): a longer string loses
// the connection. A null string reads as empty.
VYR_EXPORT int32_t CH_read_safe_string(VYR_CHANNEL* ch, VYRWCHAR* buf, int32_t bound);
// Wide string allocated with malloc (caller frees with free); null string gives null.
// -999 when memory runs out (the string is skipped, the channel stays usable).
VYR_EXPORT int32_t CH_read_dynamic_string(VYR_CHANNEL* ch, VYRWCHAR** out);
VYR_EXPORT int32_t CH_write_dynamic_string(VYR_CHANNEL* ch, const VYRWCHAR* s);
VYR_EXPORT int32_t CH_write_nstring(VYR_CHANNEL* ch, const VYRWCHAR* s);
// Narrow (UTF-8) texts; a null pointer travels as null.
VYR_EXPORT int32_t CH_write_string(VYR_CHANNEL* ch, const char* s);
VYR_EXPORT int32_t CH_write_astring(VYR_CHANNEL* ch, const char* s);
// Narrow text into `buf` of `bound` bytes (terminator included); null reads as empty.
VYR_EXPORT int32_t CH_read_string(VYR_CHANNEL* ch, char* buf, int32_t bound);

// Arrays: the count travels separately (the caller writes and reads it).
VYR_EXPORT int32_t CH_read_long_array(VYR_CHANNEL* ch, int32_t* values, int32_t count);
VYR_EXPORT int32_t CH_write_long_array(VYR_CHANNEL* ch, const int32_t* values, int32_t count);
// Row ids: 32-bit each for a peer below release 89312, else 64-bit. Writing a value that
// does not fit an old peer answers -410 and writes nothing.
VYR_EXPORT int32_t CH_read_fid_array(VYR_CHANNEL* ch, int64_t* ids, int64_t count);
VYR_EXPORT int32_t CH_write_fid_array(VYR_CHANNEL* ch, const int64_t* ids, int64_t count);

// Long value pieces: each piece carries its bytes and a last flag; the end record the
// total length with 1.
VYR_EXPORT int32_t CH_write_blob_seg(VYR_CHANNEL* ch, const void* data, int32_t length,
                                     int32_t last);
VYR_EXPORT int32_t CH_write_blob_end(VYR_CHANNEL* ch, int64_t total, int32_t flag);
// Reads one piece into `buf` (at least 60,000 bytes); when the end record comes instead,
// `is_end` is 1, `length` 0 and `total` the total length.
VYR_EXPORT int32_t CH_read_blob_seg(VYR_CHANNEL* ch, void* buf, int32_t* length,
                                    int32_t* last, int32_t* is_end, int64_t* total);

#ifdef __cplusplus
}
#endif
