/*
 * Moves raw bytes for a channel either over a connected descriptor or through two in-memory
 * queues, both behind the Transport interface. An in-memory end sends into the other side's queue
 * and receives from its own. One mutex and one condition variable guard both queues and the closed
 * flags, so a full queue holds back the sender, an empty one the receiver, and closing a side
 * wakes whoever waits.
 */
#include "transport.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vyr::chan {
namespace {

class FdTransport final : public Transport {
 public:
  explicit FdTransport(int fd) : fd_(fd) {}
  bool send_all(const uint8_t* data, size_t n) override {
    while (n > 0) {
      // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE.
      // send may take only part of the data, so the loop goes on from where it stopped.
      ssize_t w = ::send(fd_, data, n, MSG_NOSIGNAL);
      if (w < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      data += w;
      n -= static_cast<size_t>(w);
    }
    return true;
  }
  long recv_some(uint8_t* data, size_t max) override {
    for (;;) {
      ssize_t r = ::recv(fd_, data, max, 0);
      if (r < 0 && errno == EINTR) continue;
      return static_cast<long>(r);
    }
  }
  bool readable_now() override {
    struct pollfd p = {fd_, POLLIN, 0};
    for (;;) {
      int r = ::poll(&p, 1, 0);
      if (r < 0 && errno == EINTR) continue;
      // poll also reports hang-up and error conditions that were not asked for, so a closed peer
      // counts as readable.
      return r > 0;
    }
  }

 private:
  int fd_;
};

class MemTransport final : public Transport {
 public:
  // Attaching reopens the side and empties its incoming queue; the destructor marks it closed,
  // which ends the peer's waits.
  MemTransport(std::shared_ptr<MemPipe> pipe, int side) : pipe_(std::move(pipe)), side_(side) {
    pipe_->open_side(side_);
  }
  ~MemTransport() override { pipe_->close_side(side_); }
  bool send_all(const uint8_t* data, size_t n) override { return pipe_->push(1 - side_, data, n); }
  long recv_some(uint8_t* data, size_t max) override { return pipe_->pop(side_, data, max); }
  bool readable_now() override { return pipe_->has_data(side_); }

 private:
  std::shared_ptr<MemPipe> pipe_;
  int side_;
};

}  // namespace

std::unique_ptr<Transport> make_fd_transport(int fd) { return std::make_unique<FdTransport>(fd); }

std::unique_ptr<Transport> make_mem_transport(std::shared_ptr<MemPipe> pipe, int side) {
  return std::make_unique<MemTransport>(std::move(pipe), side);
}

bool MemPipe::push(int to_side, const uint8_t* data, size_t n) {
  std::unique_lock<std::mutex> lock(mu_);
  while (n > 0) {
    // Writing to a side that has gone away fails like a reset socket.
    if (closed_[to_side] || closed_[1 - to_side]) return false;
    Queue& q = q_[to_side];
    // With 1,000,000 bytes waiting and 100,000 to send, 48,576 go in at once; the other 51,424
    // wait here until pop makes room. The closed flags are checked again after each wake-up.
    if (q.size() >= kQueueLimit) {
      cv_.wait(lock);
      continue;
    }
    if (q.head > 0 && q.head == q.bytes.size()) {
      q.bytes.clear();
      q.head = 0;
    }
    size_t room = kQueueLimit - q.size();
    size_t take = n < room ? n : room;
    q.bytes.insert(q.bytes.end(), data, data + take);
    data += take;
    n -= take;
    cv_.notify_all();
  }
  return true;
}

long MemPipe::pop(int side, uint8_t* data, size_t max) {
  std::unique_lock<std::mutex> lock(mu_);
  Queue& q = q_[side];
  while (q.size() == 0) {
    // Tested only when the queue is empty, so bytes sent before the peer closed are still
    // delivered.
    if (closed_[1 - side] || closed_[side]) return 0;
    cv_.wait(lock);
  }
  size_t take = q.size() < max ? q.size() : max;
  std::memcpy(data, q.bytes.data() + q.head, take);
  q.head += take;
  if (q.head == q.bytes.size()) {
    q.bytes.clear();
    q.head = 0;
  }
  cv_.notify_all();
  return static_cast<long>(take);
}

bool MemPipe::has_data(int side) {
  std::lock_guard<std::mutex> lock(mu_);
  // A closed peer counts as readable because pop would then return 0 without waiting.
  return q_[side].size() > 0 || closed_[1 - side];
}

void MemPipe::open_side(int side) {
  std::lock_guard<std::mutex> lock(mu_);
  closed_[side] = false;
  q_[side].bytes.clear();
  q_[side].head = 0;
}

void MemPipe::close_side(int side) {
  std::lock_guard<std::mutex> lock(mu_);
  closed_[side] = true;
  cv_.notify_all();
}

}  // namespace vyr::chan
