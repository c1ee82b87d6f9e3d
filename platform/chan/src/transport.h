// Byte-stream transports under the channel codec.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace vyr::chan {

class Transport {
 public:
  virtual ~Transport() = default;
  // Sends every byte or fails.
  virtual bool send_all(const uint8_t* data, size_t n) = 0;
  // Blocks for at least one byte; >0 bytes read, 0 peer closed, <0 failure.
  virtual long recv_some(uint8_t* data, size_t max) = 0;
  // True when a read would not block (data or end of stream pending).
  virtual bool readable_now() = 0;
};

// A connected stream socket (TCP or Unix domain). The descriptor stays the caller's.
std::unique_ptr<Transport> make_fd_transport(int fd);

// Two byte queues shared by the two ends of an in-process channel.
class MemPipe {
 public:
  static constexpr size_t kQueueLimit = 1 << 20;
  bool push(int to_side, const uint8_t* data, size_t n);
  long pop(int side, uint8_t* data, size_t max);
  bool has_data(int side);
  void close_side(int side);
  // A side attached again starts afresh.
  void open_side(int side);

 private:
  struct Queue {
    std::vector<uint8_t> bytes;
    size_t head = 0;
    size_t size() const { return bytes.size() - head; }
  };
  std::mutex mu_;
  std::condition_variable cv_;
  Queue q_[2];          // q_[s]: bytes waiting for side s
  bool closed_[2] = {};  // side s has gone away
};

std::unique_ptr<Transport> make_mem_transport(std::shared_ptr<MemPipe> pipe, int side);

}  // namespace vyr::chan
