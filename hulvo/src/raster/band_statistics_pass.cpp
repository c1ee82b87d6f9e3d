// The tile queue of the statistics workers: one mutex, a condition for room and one for
// a tile or the end. Workers copy a tile out under the lock and decode it outside; each
// merges its private results under the lock once, after the end. A reader failure marks
// the queue last and failed, so no worker waits on a queue that is going away.
#include "raster/band_statistics_pass.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <vyr/errors.h>

namespace {

struct TileQueue {
  std::mutex mutex;
  std::condition_variable room;
  std::condition_variable ready;
  std::deque<std::vector<unsigned char>> tiles;
  size_t capacity = 8;
  bool last = false;
  int32_t error = 0;  // first failure of a worker or the reader
};

// blank: the bins, ignore values and (second pass) extremes of the shared results with
// nothing counted, made before the workers start; they only read it, while they merge
// into `shared` under the lock.
void worker(TileQueue* q, const RasterTileShape* shape, int32_t compression, BandStatisticsPass pass,
            const std::vector<QoStatistics>* blank, std::vector<QoStatistics>* shared) {
  std::vector<QoStatistics> own(*blank);
  std::vector<unsigned char> tile, pixels;
  int32_t failed = 0;
  std::unique_lock<std::mutex> lock(q->mutex);
  for (;;) {
    q->ready.wait(lock, [&] { return !q->tiles.empty() || q->last; });
    if (q->tiles.empty()) break;  // last and empty: the lock stays for the merge
    tile.swap(q->tiles.front());
    q->tiles.pop_front();
    q->room.notify_one();
    lock.unlock();
    if (!failed) {
      failed = RasterCodec::decodeTile(compression, *shape, tile.data(), tile.size(), &pixels);
      // A tile with a mask counts only its pixels with data.
      const unsigned char* mask =
          !failed && pixels.size() == shape->maskedBytes() ? pixels.data() + shape->pixelBytes() : nullptr;
      for (size_t c = 0; !failed && c < own.size(); ++c) {
        if (pass == BandStatisticsPass::moments)
          own[c].calculateStats(*shape, pixels.data(), int32_t(c), mask);
        else
          own[c].getHistogram(*shape, pixels.data(), int32_t(c), mask);
      }
    }
    lock.lock();
  }
  if (failed && q->error == 0) q->error = failed;
  for (size_t c = 0; c < own.size(); ++c) {
    if (pass == BandStatisticsPass::moments) (*shared)[c].add(own[c]);
    (*shared)[c].addHistogram(own[c].histogram());
  }
}

}  // namespace

int32_t band_statistics_pass(const RasterTileShape& shape, int32_t compression, BandStatisticsPass pass,
                             int32_t workers, int32_t capacity, const BandTileSource& next,
                             std::vector<QoStatistics>* stats) {
  // Outlives the workers (declared before what joins them).
  std::vector<QoStatistics> blank(*stats);
  for (QoStatistics& s : blank) {
    if (pass == BandStatisticsPass::moments) s.clearCounts();
    else s.clearHistogram();
  }
  TileQueue q;
  q.capacity = size_t(capacity > 0 ? capacity : 1);
  std::vector<std::thread> threads;
  // Joins the workers on every way out, the queue marked last first.
  struct Join {
    TileQueue& q;
    std::vector<std::thread>& threads;
    ~Join() {
      {
        std::lock_guard<std::mutex> g(q.mutex);
        q.last = true;
      }
      q.ready.notify_all();
      for (std::thread& t : threads)
        if (t.joinable()) t.join();
    }
  } join{q, threads};
  try {
    for (int32_t i = 0; i < (workers > 0 ? workers : 1); ++i)
      threads.emplace_back(worker, &q, &shape, compression, pass, &blank, stats);
  } catch (const std::system_error&) {
    if (threads.empty()) return QO_OUT_OF_MEMORY;
  }
  std::vector<unsigned char> tile;
  int32_t rc = 0;
  for (;;) {
    rc = next(&tile);
    if (rc != 0) break;
    std::unique_lock<std::mutex> lock(q.mutex);
    q.room.wait(lock, [&] { return q.tiles.size() < q.capacity || q.error != 0; });
    if (q.error != 0) break;
    q.tiles.push_back(std::move(tile));
    tile.clear();
    lock.unlock();
    q.ready.notify_one();
  }
  {
    std::lock_guard<std::mutex> g(q.mutex);
    q.last = true;
    if (rc != QO_NO_MORE_ROWS && rc != 0 && q.error == 0) q.error = rc;
  }
  q.ready.notify_all();
  for (std::thread& t : threads) t.join();
  std::lock_guard<std::mutex> g(q.mutex);
  return q.error;
}
