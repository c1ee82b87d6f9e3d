// The channel record and its byte-level operations, shared inside the library.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <vyr/chan/channel.h>

#include "codec.h"
#include "transport.h"
#include <vyr/errors.h>

struct VYR_CHANLSYS {
  std::shared_ptr<vyr::chan::MemPipe> pipe = std::make_shared<vyr::chan::MemPipe>();
  int refs = 1;
};

struct VYR_CHANNEL {
  static constexpr size_t kWriteChunk = 65536;
  static constexpr size_t kReadChunk = 65536;

  int32_t kind = 0;
  int64_t socket = -1;
  int32_t release = 0;
  int32_t side = CH_SIDE_SERVER;
  bool lost = false;
  bool scrub = false;  // wipe bytes once sent or consumed (channels that carry secrets)
  std::unique_ptr<vyr::chan::Transport> transport;
  std::vector<uint8_t> wbuf;
  std::vector<uint8_t> rbuf = std::vector<uint8_t>(kReadChunk);
  size_t rpos = 0, rlen = 0;
  std::string charset;
  CH_ucnv_open_fn ucnv_open = nullptr;
  CH_ucnv_close_fn ucnv_close = nullptr;
  CH_ucnv_from_wchars_fn ucnv_from = nullptr;
  CH_ucnv_to_wchars_fn ucnv_to = nullptr;

  int32_t fail() {
    lost = true;
    return QO_NET_FAILURE_CODE;
  }
  static constexpr int32_t QO_NET_FAILURE_CODE = -10;

  bool flush();
  // Exactly n bytes from the peer (flushing our own bytes first); failure loses the channel.
  bool get(void* dst, size_t n);
  bool skip(size_t n);
  bool readable_now();
  // Appends encoded bytes; sends when the buffer grows past one chunk.
  bool put(const std::vector<uint8_t>& bytes) { return put(bytes.data(), bytes.size()); }
  bool put(const void* p, size_t n);
  // Wipes the bytes of the read buffer that have been consumed.
  void scrub_read_buffer();
};

namespace vyr::chan {
// Runs `encode` into a scratch vector and appends it whole, or returns -10.
template <class F>
int32_t write_encoded(VYR_CHANNEL* ch, F&& encode) {
  if (!ch || ch->lost) return QO_NET_FAILURE;
  try {
    std::vector<uint8_t> bytes;
    Sink sink{bytes};
    encode(sink);
    return ch->put(bytes) ? 0 : ch->fail();
  } catch (...) {
    return ch->fail();
  }
}
inline int32_t read_result(VYR_CHANNEL* ch, bool ok) { return ok ? 0 : ch->fail(); }
inline bool usable(const VYR_CHANNEL* ch) { return ch && !ch->lost && ch->transport; }
}  // namespace vyr::chan
