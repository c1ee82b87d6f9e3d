// Built pyramid tiles encoded on encoder threads while the pyramid walk goes on: put()
// queues a tile (waiting while the queue is full), each encoder takes one, encodes it
// and adds it to the buffer of encoded tiles; a full buffer goes to the writer thread
// (TileHandOver, one buffer in flight). finish() lets the encoders empty the queue,
// hands over the last buffer and joins everything. The first failure, an encoder's or
// the writer's, is kept: put() answers it, and finish() returns it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "raster/tile_hand_over.h"

struct PyramidTileJob {
  int32_t band = 0, level = 0, row = 0, column = 0;
  std::vector<unsigned char> pixels;
};

// An encoded tile: 4 bytes of room for the stored length, then the tile.
struct EncodedTile {
  int32_t band = 0, level = 0, row = 0, column = 0;
  std::vector<unsigned char> data;
};

class TileEncoderPool {
 public:
  using Encode = std::function<int32_t(const PyramidTileJob&, std::vector<unsigned char>* coded)>;
  using Write = std::function<int32_t(std::vector<EncodedTile>&)>;

  // capacity: queued tiles at most; buffer_tiles: encoded tiles per hand-over.
  TileEncoderPool(int32_t encoders, size_t capacity, size_t buffer_tiles, Encode encode, Write write)
      : capacity_(capacity > 0 ? capacity : 1),
        bufferTiles_(buffer_tiles > 0 ? buffer_tiles : 1),
        encode_(std::move(encode)),
        hand_(std::move(write)) {
    for (int32_t i = 0; i < encoders; ++i) encoders_.emplace_back([this] { encoderLoop(); });
  }
  ~TileEncoderPool() { finish(); }
  TileEncoderPool(const TileEncoderPool&) = delete;
  TileEncoderPool& operator=(const TileEncoderPool&) = delete;

  int32_t put(PyramidTileJob&& job) {
    std::unique_lock<std::mutex> lock(queueMutex_);
    notFull_.wait(lock, [&] { return queue_.size() < capacity_ || error_ != 0; });
    if (error_ != 0) return error_;
    queue_.push_back(std::move(job));
    lock.unlock();
    notEmpty_.notify_one();
    return 0;
  }

  int32_t finish() {
    {
      std::lock_guard<std::mutex> g(queueMutex_);
      if (finished_) return error_;
      finished_ = last_ = true;
    }
    notEmpty_.notify_all();
    for (std::thread& t : encoders_) t.join();
    int32_t rc = 0;
    {
      std::lock_guard<std::mutex> g(outMutex_);
      if (!out_.empty() && errorCode() == 0) rc = hand_.put(out_);
    }
    const int32_t written = hand_.finish();
    std::lock_guard<std::mutex> g(queueMutex_);
    if (error_ == 0) error_ = rc != 0 ? rc : written;
    return error_;
  }

 private:
  int32_t errorCode() {
    std::lock_guard<std::mutex> g(queueMutex_);
    return error_;
  }
  void fail(int32_t rc) {
    {
      std::lock_guard<std::mutex> g(queueMutex_);
      if (error_ == 0) error_ = rc;
    }
    notFull_.notify_all();
    notEmpty_.notify_all();
  }

  void encoderLoop() {
    for (;;) {
      PyramidTileJob job;
      {
        std::unique_lock<std::mutex> lock(queueMutex_);
        notEmpty_.wait(lock, [&] { return !queue_.empty() || last_ || error_ != 0; });
        if (error_ != 0 || queue_.empty()) return;
        job = std::move(queue_.front());
        queue_.pop_front();
      }
      notFull_.notify_one();
      EncodedTile tile{job.band, job.level, job.row, job.column, {}};
      std::vector<unsigned char> coded;
      if (int32_t rc = encode_(job, &coded)) return fail(rc);
      tile.data.resize(coded.size() + 4);
      std::copy(coded.begin(), coded.end(), tile.data.begin() + 4);
      // The buffer's lock is held while a full buffer is handed over: nothing takes
      // them in the other order.
      std::lock_guard<std::mutex> g(outMutex_);
      out_.push_back(std::move(tile));
      if (out_.size() < bufferTiles_) continue;
      if (int32_t rc = hand_.put(out_)) return fail(rc);
      out_.clear();
    }
  }

  const size_t capacity_;
  const size_t bufferTiles_;
  Encode encode_;
  std::mutex queueMutex_;
  std::condition_variable notFull_, notEmpty_;
  std::deque<PyramidTileJob> queue_;
  bool last_ = false;
  bool finished_ = false;
  int32_t error_ = 0;
  std::mutex outMutex_;
  std::vector<EncodedTile> out_;
  TileHandOver<std::vector<EncodedTile>> hand_;
  std::vector<std::thread> encoders_;  // last: they start once everything above is made
};
