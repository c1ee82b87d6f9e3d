// Client channel: transports, settings and the typed value calls.
#include "channel_impl.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <new>
#include <string>
#include <sys/socket.h>

#include <vyr/errors.h>

using namespace vyr::chan;

// Sends the buffered bytes and empties the buffer whether or not the send worked. After a failure
// the channel is marked lost and the bytes are not offered again.
bool VYR_CHANNEL::flush() {
  if (lost || !transport) return false;
  if (wbuf.empty()) return true;
  bool ok = transport->send_all(wbuf.data(), wbuf.size());
  // The wipe must come before clear(), which sets the size to 0. Writing through a volatile
  // pointer keeps the compiler from dropping stores to memory that is not read again.
  if (scrub) {
    volatile uint8_t* p = wbuf.data();
    for (size_t i = 0; i < wbuf.size(); ++i) p[i] = 0;
  }
  wbuf.clear();
  if (!ok) lost = true;
  return ok;
}

// True means the bytes were accepted, not that they were sent: below kWriteChunk they wait for a
// later put, a get that has to receive, or an explicit flush. The threshold does not split a large
// put, which is buffered whole and then sent.
bool VYR_CHANNEL::put(const void* p, size_t n) {
  if (lost || !transport) return false;
  const uint8_t* b = static_cast<const uint8_t*>(p);
  wbuf.insert(wbuf.end(), b, b + n);
  return wbuf.size() < kWriteChunk || flush();
}

// Fills dst completely or returns false. If 10 bytes are wanted and 4 are buffered, the loop
// copies 4, receives more, and continues with the remaining 6. On failure, dst may already hold
// part of the data.
bool VYR_CHANNEL::get(void* dst, size_t n) {
  if (lost || !transport) return false;
  uint8_t* d = static_cast<uint8_t*>(dst);
  while (n > 0) {
    if (rpos == rlen) {
      // Pending output goes out before waiting for input. Otherwise the peer could be waiting for
      // the very request still held in wbuf, and neither side would move.
      if (!flush()) return false;
      long r = transport->recv_some(rbuf.data(), rbuf.size());
      // An orderly end of the stream and an error are treated alike, since the value being read
      // cannot be completed in either case.
      if (r <= 0) {
        lost = true;
        return false;
      }
      rpos = 0;
      rlen = static_cast<size_t>(r);
    }
    size_t take = rlen - rpos < n ? rlen - rpos : n;
    std::memcpy(d, rbuf.data() + rpos, take);
    rpos += take;
    d += take;
    n -= take;
  }
  return true;
}

// Consumes bytes through a small stack buffer so that the stream stays in step without an
// allocation. For 10000 bytes the slices are 4096, 4096 and 1808.
bool VYR_CHANNEL::skip(size_t n) {
  uint8_t scratch[4096];
  while (n > 0) {
    size_t take = n < sizeof scratch ? n : sizeof scratch;
    if (!get(scratch, take)) return false;
    n -= take;
  }
  return true;
}

bool VYR_CHANNEL::readable_now() {
  // Bytes already received into rbuf are no longer visible to the transport, so they have to be
  // checked first.
  if (rpos < rlen) return true;
  return transport && transport->readable_now();
}

// Wipes the bytes already consumed. Those from rpos on are still to be read and must stay intact.
void VYR_CHANNEL::scrub_read_buffer() {
  volatile uint8_t* p = rbuf.data();
  for (size_t i = 0; i < rpos; ++i) p[i] = 0;
}

namespace {
// The fcntl call rejects a number that is not an open descriptor. A negative family accepts a
// stream socket of whatever family; otherwise the socket's local address must belong to the given
// one.
bool is_stream_socket(int fd, int family) {
  if (fd < 0 || fcntl(fd, F_GETFD) < 0) return false;
  int type = 0;
  socklen_t len = sizeof type;
  if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) != 0 || type != SOCK_STREAM) return false;
  if (family < 0) return true;
  struct sockaddr_storage ss;
  socklen_t sl = sizeof ss;
  return getsockname(fd, reinterpret_cast<struct sockaddr*>(&ss), &sl) == 0 &&
         ss.ss_family == family;
}
}  // namespace

extern "C" {

// A memory channel, or a shared one with a negative socket, starts without a transport; get and
// put return false until one is attached. On failure *out stays null.
int32_t CH_create(int32_t kind, int64_t socket, VYR_CHANNEL** out) {
  if (!out) return QO_INVALID_POINTER;
  *out = nullptr;
  VYR_CHANNEL* ch = new (std::nothrow) VYR_CHANNEL;
  if (!ch) return QO_CORE_OUT_OF_MEMORY;
  ch->kind = kind;
  ch->socket = socket;
  if (kind == CH_KIND_MEMORY) {
    // Attached later to the host's pair.
  } else if (kind == CH_KIND_SHARED && socket < 0) {
    // Bound later with CH_reset_shared_chanl_io.
  } else {
    int fd = static_cast<int>(socket);
    // The comparison catches a value that does not fit an int: 4294967299 would be cut to 3 and
    // could name an unrelated open descriptor. Shared channels also require a local (AF_UNIX)
    // socket.
    if (socket != fd || !is_stream_socket(fd, kind == CH_KIND_SHARED ? AF_UNIX : -1)) {
      delete ch;
      return QO_NET_FAILURE;
    }
    ch->transport = make_fd_transport(fd);
  }
  *out = ch;
  return 0;
}

// Buffered output gets a last chance to go out, unless the channel is already lost. The result of
// that flush is not reported, so a caller who needs it calls CH_flush first.
void CH_destroy(VYR_CHANNEL* ch) {
  if (!ch) return;
  if (!ch->lost) ch->flush();
  delete ch;
}

int32_t CH_chanlsys_create(VYR_CHANLSYS** out) {
  if (!out) return QO_INVALID_POINTER;
  *out = new (std::nothrow) VYR_CHANLSYS;
  return *out ? 0 : QO_CORE_OUT_OF_MEMORY;
}

// Drops one reference; the call that brings the count to 0 deletes the object.
void CH_chanlsys_release(VYR_CHANLSYS* sys) {
  if (sys && --sys->refs == 0) delete sys;
}

int32_t CH_CMEM_readjust_chanlsys(VYR_CHANNEL* ch, VYR_CHANLSYS* sys) {
  if (!ch || !sys || ch->kind != CH_KIND_MEMORY) return QO_NET_FAILURE;
  ch->transport.reset();  // the old attachment goes before the side opens again
  // The end of the pipe follows ch->side, so CH_set_client_or_server has to run before this call.
  // The client takes end 1, the server end 0.
  ch->transport = make_mem_transport(sys->pipe, ch->side == CH_SIDE_CLIENT ? 1 : 0);
  // The new attachment starts clean: unread input and unsent output of the old one are discarded,
  // and a lost channel becomes usable again.
  ch->lost = false;
  ch->rpos = ch->rlen = 0;
  ch->wbuf.clear();
  return 0;
}

// The descriptor is checked before anything changes, so a refused one leaves the channel as it
// was. On success, buffered bytes from the earlier connection are dropped in both directions and
// the lost mark is cleared.
int32_t CH_reset_shared_chanl_io(VYR_CHANNEL* ch, int32_t n) {
  if (!ch || ch->kind != CH_KIND_SHARED || !is_stream_socket(n, AF_UNIX)) return QO_NET_FAILURE;
  ch->socket = n;
  ch->transport = make_fd_transport(n);
  ch->lost = false;
  ch->rpos = ch->rlen = 0;
  ch->wbuf.clear();
  return 0;
}

// The release decides the width of ids in the fid array calls, so it must be set before the first
// of them.
int32_t CH_set_release(VYR_CHANNEL* ch, int32_t release) {
  if (!ch) return QO_INVALID_POINTER;
  ch->release = release;
  return 0;
}

int32_t CH_get_release(const VYR_CHANNEL* ch) { return ch ? ch->release : 0; }

int32_t CH_set_converter(VYR_CHANNEL* ch, CH_ucnv_open_fn open_fn, CH_ucnv_close_fn close_fn,
                         CH_ucnv_from_wchars_fn from_fn, CH_ucnv_to_wchars_fn to_fn) {
  if (!ch) return QO_INVALID_POINTER;
  ch->ucnv_open = open_fn;
  ch->ucnv_close = close_fn;
  ch->ucnv_from = from_fn;
  ch->ucnv_to = to_fn;
  return 0;
}

int32_t CH_set_clntcharset(VYR_CHANNEL* ch, const char* charset) {
  if (!ch) return QO_INVALID_POINTER;
  try {
    // A null charset is stored as an empty one. The channel keeps its own copy, so the caller's
    // text need not outlive the call.
    ch->charset = charset ? charset : "";
  } catch (...) {
    return QO_CORE_OUT_OF_MEMORY;
  }
  return 0;
}

// The pointer refers to the channel's own string; it must not be freed, and it stops being valid
// when the charset is set again or the channel is destroyed.
const char* CH_get_clntcharset(const VYR_CHANNEL* ch) { return ch ? ch->charset.c_str() : ""; }

int32_t CH_set_client_or_server(VYR_CHANNEL* ch, int32_t side) {
  if (!ch || (side != CH_SIDE_SERVER && side != CH_SIDE_CLIENT)) return QO_INVALID_PARAM_VALUE;
  ch->side = side;
  return 0;
}

int32_t CH_is_xdr_type(const VYR_CHANNEL* ch) { return ch ? 1 : 0; }

int32_t CH_data_waiting(VYR_CHANNEL* ch) { return usable(ch) && ch->readable_now() ? 1 : 0; }

// A command that cannot be read marks the channel lost and answers -1, whereas unusable arguments
// answer QO_FAILURE.
int32_t CH_read_command(VYR_CHANNEL* ch, int32_t* code) {
  if (!usable(ch) || !code) return QO_FAILURE;
  return get_i32(*ch, *code) ? 0 : (ch->lost = true, -1);
}

int32_t CH_write_command(VYR_CHANNEL* ch, int32_t code) { return CH_write_long(ch, code); }

int32_t CH_flush(VYR_CHANNEL* ch) {
  if (!usable(ch)) return QO_NET_FAILURE;
  return ch->flush() ? 0 : QO_NET_FAILURE;
}

int32_t CH_is_lost(const VYR_CHANNEL* ch) { return !ch || ch->lost ? 1 : 0; }

// One read and one write per scalar, each named in full where it is made.
#define VYR_SCALAR_READ(FN, TYPE, GET)                                          \
  int32_t FN(VYR_CHANNEL* ch, TYPE* v) {                                        \
    if (!usable(ch) || !v) return ch ? ch->fail() : QO_NET_FAILURE;             \
    return read_result(ch, GET(*ch, *v));                                       \
  }
#define VYR_SCALAR_WRITE(FN, TYPE, PUT) \
  int32_t FN(VYR_CHANNEL* ch, TYPE v) { return write_encoded(ch, [&](Sink& s) { s.PUT(v); }); }

// Widths are fixed by the wire, not by the platform's C types: "long" is 32 bits here and "lfloat"
// is a double. The reader and writer of a pair must keep the same width, or the values after it
// are misread.
VYR_SCALAR_READ(CH_read_short, int16_t, get_i16)
VYR_SCALAR_WRITE(CH_write_short, int16_t, i16)
VYR_SCALAR_READ(CH_read_long, int32_t, get_i32)
VYR_SCALAR_WRITE(CH_write_long, int32_t, i32)
VYR_SCALAR_READ(CH_read_ulong, uint32_t, get_u32)
VYR_SCALAR_WRITE(CH_write_ulong, uint32_t, u32)
VYR_SCALAR_READ(CH_read_int64, int64_t, get_i64)
VYR_SCALAR_WRITE(CH_write_int64, int64_t, i64)
VYR_SCALAR_READ(CH_read_uint64, uint64_t, get_u64)
VYR_SCALAR_WRITE(CH_write_uint64, uint64_t, u64)
VYR_SCALAR_READ(CH_read_float, float, get_f32)
VYR_SCALAR_WRITE(CH_write_float, float, f32)
VYR_SCALAR_READ(CH_read_lfloat, double, get_f64)
VYR_SCALAR_WRITE(CH_write_lfloat, double, f64)
#undef VYR_SCALAR_READ
#undef VYR_SCALAR_WRITE

int32_t CH_read_date(VYR_CHANNEL* ch, struct tm* v) {
  if (!usable(ch) || !v) return ch ? ch->fail() : QO_NET_FAILURE;
  return read_result(ch, get_date(*ch, *v));
}

int32_t CH_write_date(VYR_CHANNEL* ch, const struct tm* v) {
  // Checked outside the encoder because the lambda dereferences v.
  if (!v) return ch ? ch->fail() : QO_NET_FAILURE;
  return write_encoded(ch, [&](Sink& s) { s.date(*v); });
}

// The bound counts 16-bit units, not bytes.
int32_t CH_read_safe_string(VYR_CHANNEL* ch, VYRWCHAR* buf, int32_t bound) {
  if (!usable(ch) || !buf || bound <= 0) return ch ? ch->fail() : QO_NET_FAILURE;
  return read_result(ch, get_wstr_fixed(*ch, buf, static_cast<size_t>(bound)));
}

// Sets *out to null for a null string and to an allocated, terminated copy otherwise; the caller
// frees it. An empty string gives a one-unit buffer, so null and empty stay distinct.
int32_t CH_read_dynamic_string(VYR_CHANNEL* ch, VYRWCHAR** out) {
  if (!usable(ch) || !out) return ch ? ch->fail() : QO_NET_FAILURE;
  *out = nullptr;
  uint32_t n;
  if (!get_u32(*ch, n)) return ch->fail();
  if (n == kNullCount) return 0;
  if (n > CH_STRING_MAX) return ch->fail();
  // Grow with the bytes that actually arrive, so a false count cannot make us allocate.
  size_t cap = 0, have = 0;
  VYRWCHAR* buf = nullptr;
  bool no_memory = false;
  while (have < n) {
    size_t take = n - have < 32768 ? n - have : 32768;
    if (!no_memory && have + take + 1 > cap) {
      // Capacity doubles but is held to n + 1. For n = 100000 it goes 32769, then 65538, then
      // 100001 instead of 131076, and the fourth slice of 1696 units fits without another realloc.
      size_t want = cap ? cap * 2 : take + 1;
      if (want < have + take + 1) want = have + take + 1;
      if (want > size_t(n) + 1) want = size_t(n) + 1;
      VYRWCHAR* grown = static_cast<VYRWCHAR*>(std::realloc(buf, want * sizeof(VYRWCHAR)));
      if (!grown) {
        // A failed realloc leaves the old block allocated, so it is freed here. The loop carries
        // on in skipping mode.
        std::free(buf);
        buf = nullptr;
        no_memory = true;
      } else {
        buf = grown;
        cap = want;
      }
    }
    if (no_memory) {
      // The rest of the text is still read off, two bytes per unit, so that the next value starts
      // at the right place. The channel stays usable and the caller gets just the memory error.
      if (!ch->skip(take * 2)) return ch->fail();
    } else if (!get_units(*ch, buf + have, take)) {
      std::free(buf);
      return ch->fail();
    }
    have += take;
  }
  if (no_memory) return QO_CORE_OUT_OF_MEMORY;
  // Reached for n = 0, when the loop has not run and the terminator still needs a place.
  if (!buf) {
    buf = static_cast<VYRWCHAR*>(std::malloc(sizeof(VYRWCHAR)));
    if (!buf) return QO_CORE_OUT_OF_MEMORY;
  }
  buf[n] = 0;
  *out = buf;
  return 0;
}

// A null pointer is passed to the sink as it is, with length 0, not replaced by an empty text. A
// text above CH_STRING_MAX is refused before anything is encoded.
static int32_t write_wide(VYR_CHANNEL* ch, const VYRWCHAR* s) {
  size_t n = s ? std::char_traits<VYRWCHAR>::length(s) : 0;
  if (n > CH_STRING_MAX) return QO_INVALID_PARAM_VALUE;
  return write_encoded(ch, [&](Sink& k) { k.wstr(s, n); });
}

static int32_t write_narrow(VYR_CHANNEL* ch, const char* s) {
  size_t n = s ? std::strlen(s) : 0;
  if (n > CH_STRING_MAX) return QO_INVALID_PARAM_VALUE;
  return write_encoded(ch, [&](Sink& k) { k.nstr(s, n); });
}

int32_t CH_write_dynamic_string(VYR_CHANNEL* ch, const VYRWCHAR* s) { return write_wide(ch, s); }
int32_t CH_write_nstring(VYR_CHANNEL* ch, const VYRWCHAR* s) { return write_wide(ch, s); }
int32_t CH_write_string(VYR_CHANNEL* ch, const char* s) { return write_narrow(ch, s); }
int32_t CH_write_astring(VYR_CHANNEL* ch, const char* s) { return write_narrow(ch, s); }

int32_t CH_read_string(VYR_CHANNEL* ch, char* buf, int32_t bound) {
  if (!usable(ch) || !buf || bound <= 0) return ch ? ch->fail() : QO_NET_FAILURE;
  return read_result(ch, get_nstr_fixed(*ch, buf, static_cast<size_t>(bound)));
}

// The count does not travel with the values, so both sides must agree on it beforehand. If the
// channel fails midway, the values read so far remain in the array.
int32_t CH_read_long_array(VYR_CHANNEL* ch, int32_t* values, int32_t count) {
  if (!usable(ch) || count < 0 || (count > 0 && !values)) return ch ? ch->fail() : QO_NET_FAILURE;
  for (int32_t i = 0; i < count; ++i)
    if (!get_i32(*ch, values[i])) return ch->fail();
  return 0;
}

int32_t CH_write_long_array(VYR_CHANNEL* ch, const int32_t* values, int32_t count) {
  if (count < 0 || (count > 0 && !values)) return ch ? ch->fail() : QO_NET_FAILURE;
  return write_encoded(ch, [&](Sink& s) {
    for (int32_t i = 0; i < count; ++i) s.i32(values[i]);
  });
}

int32_t CH_read_fid_array(VYR_CHANNEL* ch, int64_t* ids, int64_t count) {
  if (!usable(ch) || count < 0 || (count > 0 && !ids)) return ch ? ch->fail() : QO_NET_FAILURE;
  // Reader and writer choose the width from the release by the same test. Narrow ids are widened
  // with their sign, so -1 stays -1.
  bool wide = ch->release >= CH_RELEASE_64BIT_IDS;
  for (int64_t i = 0; i < count; ++i) {
    if (wide) {
      if (!get_i64(*ch, ids[i])) return ch->fail();
    } else {
      int32_t v;
      if (!get_i32(*ch, v)) return ch->fail();
      ids[i] = v;
    }
  }
  return 0;
}

int32_t CH_write_fid_array(VYR_CHANNEL* ch, const int64_t* ids, int64_t count) {
  if (!usable(ch)) return QO_NET_FAILURE;
  if (count < 0 || (count > 0 && !ids)) return ch->fail();
  bool wide = ch->release >= CH_RELEASE_64BIT_IDS;
  if (!wide) {
    // Refuse before anything is written, so the reply stays whole.
    for (int64_t i = 0; i < count; ++i)
      if (ids[i] > INT32_MAX || ids[i] < INT32_MIN) return QO_VALUE_TOO_LARGE_FOR_CLIENT;
  }
  // Large arrays go out in slices so the scratch stays small.
  for (int64_t done = 0; done < count;) {
    // An array of 20000 ids goes out as slices of 8192, 8192 and 3616, so the scratch holds at
    // most 65536 bytes of 8-byte ids. A failure in a later slice leaves earlier ones already
    // handed to the channel.
    int64_t take = count - done < 8192 ? count - done : 8192;
    int32_t rc = write_encoded(ch, [&](Sink& s) {
      for (int64_t i = done; i < done + take; ++i) wide ? s.i64(ids[i]) : s.i32(int32_t(ids[i]));
    });
    if (rc) return rc;
    done += take;
  }
  return 0;
}

// Piece: tag 1, length, last flag, bytes. End: tag 2, total (int64), flag.
int32_t CH_write_blob_seg(VYR_CHANNEL* ch, const void* data, int32_t length, int32_t last) {
  if (!usable(ch)) return QO_NET_FAILURE;
  // The limit matches the one the reader enforces, so a longer piece is refused here rather than
  // at the peer.
  if (length < 0 || length > CH_BLOB_SEGMENT_MAX || (length > 0 && !data)) return ch->fail();
  return write_encoded(ch, [&](Sink& s) {
    s.i32(1);
    s.i32(length);
    s.i32(last ? 1 : 0);
    s.bytes(data, static_cast<size_t>(length));
  });
}

// The end record is followed by a flush, so the pieces still waiting in the write buffer leave
// along with it.
int32_t CH_write_blob_end(VYR_CHANNEL* ch, int64_t total, int32_t flag) {
  int32_t rc = write_encoded(ch, [&](Sink& s) {
    s.i32(2);
    s.i64(total);
    s.i32(flag);
  });
  return rc ? rc : CH_flush(ch);
}

// Reads one record, either a piece or the end; *is_end tells which. The length argument is output
// only, so buf must have room for CH_BLOB_SEGMENT_MAX bytes whatever it held before. The caller
// repeats the call until *is_end is 1, and only then does *total carry the blob's size.
int32_t CH_read_blob_seg(VYR_CHANNEL* ch, void* buf, int32_t* length, int32_t* last,
                         int32_t* is_end, int64_t* total) {
  if (!usable(ch) || !buf || !length || !last || !is_end || !total)
    return ch ? ch->fail() : QO_NET_FAILURE;
  int32_t tag;
  if (!get_i32(*ch, tag)) return ch->fail();
  *length = 0;
  *last = 0;
  *is_end = 0;
  *total = 0;
  if (tag == 2) {
    int32_t flag;
    if (!get_i64(*ch, *total) || !get_i32(*ch, flag) || *total < 0) return ch->fail();
    *is_end = 1;
    return 0;
  }
  int32_t n, l;
  if (tag != 1 || !get_i32(*ch, n) || !get_i32(*ch, l) || n < 0 || n > CH_BLOB_SEGMENT_MAX ||
      (l != 0 && l != 1) || !ch->get(buf, static_cast<size_t>(n)))
    return ch->fail();
  *length = n;
  *last = l;
  return 0;
}

}  // extern "C"
