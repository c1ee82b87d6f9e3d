// The decoder threads of a pyramid build: each takes a stored tile from the decoder
// queue, decodes it and puts the pixels on the decoded queue (both a few tiles deep,
// put waiting while full). The pyramid walk reads and decodes its tiles itself, so in
// a build the decoders start, wait and end. stop() wakes and joins them; a tile still
// queued then is dropped. The first decode failure is kept and answered by put and take.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "raster/tile_encoder_pool.h"

class TileDecoderPool {
 public:
  using Decode = std::function<int32_t(const EncodedTile&, std::vector<unsigned char>* pixels)>;

  TileDecoderPool(int32_t decoders, size_t capacity, Decode decode)
      : capacity_(capacity > 0 ? capacity : 1), decode_(std::move(decode)) {
    for (int32_t i = 0; i < decoders; ++i) decoders_.emplace_back([this] { decoderLoop(); });
  }
  ~TileDecoderPool() { stop(); }
  TileDecoderPool(const TileDecoderPool&) = delete;
  TileDecoderPool& operator=(const TileDecoderPool&) = delete;

  int32_t put(EncodedTile&& tile) {
    std::unique_lock<std::mutex> lock(mutex_);
    notFull_.wait(lock, [&] { return coded_.size() < capacity_ || stopped_ || error_ != 0; });
    if (error_ != 0 || stopped_) return error_;
    coded_.push_back(std::move(tile));
    lock.unlock();
    codedReady_.notify_one();
    return 0;
  }
  // The next decoded tile, in the order the decoders finish them.
  int32_t take(PyramidTileJob* out) {
    std::unique_lock<std::mutex> lock(mutex_);
    decodedReady_.wait(lock, [&] { return !decoded_.empty() || error_ != 0; });
    if (error_ != 0) return error_;
    *out = std::move(decoded_.front());
    decoded_.pop_front();
    lock.unlock();
    decodedRoom_.notify_one();
    return 0;
  }
  int32_t stop() {
    {
      std::lock_guard<std::mutex> g(mutex_);
      stopped_ = true;
    }
    codedReady_.notify_all();
    decodedRoom_.notify_all();
    notFull_.notify_all();
    for (std::thread& t : decoders_)
      if (t.joinable()) t.join();
    std::lock_guard<std::mutex> g(mutex_);
    return error_;
  }

 private:
  void decoderLoop() {
    for (;;) {
      EncodedTile tile;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        codedReady_.wait(lock, [&] { return !coded_.empty() || stopped_ || error_ != 0; });
        if (stopped_ || error_ != 0) return;
        tile = std::move(coded_.front());
        coded_.pop_front();
      }
      notFull_.notify_one();
      PyramidTileJob job{tile.band, tile.level, tile.row, tile.column, {}};
      const int32_t rc = decode_(tile, &job.pixels);
      std::unique_lock<std::mutex> lock(mutex_);
      if (rc != 0) {
        if (error_ == 0) error_ = rc;
        lock.unlock();
        decodedReady_.notify_all();
        notFull_.notify_all();
        codedReady_.notify_all();
        return;
      }
      decodedRoom_.wait(lock, [&] { return decoded_.size() < capacity_ || stopped_; });
      if (stopped_) return;
      decoded_.push_back(std::move(job));
      lock.unlock();
      decodedReady_.notify_one();
    }
  }

  const size_t capacity_;
  Decode decode_;
  std::mutex mutex_;
  std::condition_variable notFull_, codedReady_, decodedReady_, decodedRoom_;
  std::deque<EncodedTile> coded_;
  std::deque<PyramidTileJob> decoded_;
  bool stopped_ = false;
  int32_t error_ = 0;
  std::vector<std::thread> decoders_;  // last: they start once everything above is made
};
