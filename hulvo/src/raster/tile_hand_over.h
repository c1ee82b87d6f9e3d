// One buffer in flight between a receiving thread and a writer thread: put() waits until
// the writer took the previous buffer, the writer works outside the lock, and finish()
// joins it. The writer's first failure is kept; put() answers it at once, so the
// receiver stops handing over once the writer failed.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

template <class Buffer>
class TileHandOver {
 public:
  // write(buffer): 0 or the code that stops the writer.
  explicit TileHandOver(std::function<int32_t(Buffer&)> write) : write_(std::move(write)) {
    writer_ = std::thread([this] { run(); });
  }
  ~TileHandOver() { finish(); }
  TileHandOver(const TileHandOver&) = delete;
  TileHandOver& operator=(const TileHandOver&) = delete;

  // Hands the buffer over (its content moves); the writer's code when it failed before.
  int32_t put(Buffer& buffer) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return !full_ || error_ != 0; });
    if (error_ != 0) return error_;
    std::swap(slot_, buffer);
    full_ = true;
    lock.unlock();
    changed_.notify_all();
    return 0;
  }
  // Waits for the writer to write what it holds and joins it; its first failure or 0.
  int32_t finish() {
    {
      std::lock_guard<std::mutex> g(mutex_);
      done_ = true;
    }
    changed_.notify_all();
    if (writer_.joinable()) writer_.join();
    std::lock_guard<std::mutex> g(mutex_);
    return error_;
  }

 private:
  void run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return full_ || done_; });
      if (!full_) return;
      Buffer work;
      std::swap(work, slot_);
      full_ = false;
      const bool failed = error_ != 0;
      lock.unlock();
      changed_.notify_all();
      const int32_t rc = failed ? 0 : write_(work);
      lock.lock();
      if (rc != 0 && error_ == 0) error_ = rc;
    }
  }

  std::function<int32_t(Buffer&)> write_;
  std::mutex mutex_;
  std::condition_variable changed_;
  Buffer slot_{};
  bool full_ = false;
  bool done_ = false;
  int32_t error_ = 0;
  std::thread writer_;  // last: it starts once everything above is made
};
