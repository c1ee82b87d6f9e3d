// Tile queries of a stream (requests 149 and 147). A fetch thread fills one buffer ahead
// of the client: while the client reads a buffer, the next one is fetched from the DBMS.
// The thread makes every back-end call of the query; the request thread only sends.
//
// A buffer on the channel: a long error code (0, or the failure that ended the query), a
// long last flag, a long tile count, and per tile its band id, level, row and column as
// longs and its bytes as a block (long length, bytes).
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <vyr/chan/channel.h>
#include <vyr/chan/query_codecs.h>
#include <vyr/chan/raster_codecs.h>
#include <vyr/chan/xml_archive_codecs.h>
#include <vyr/common/state.h>
#include <vyr/errors.h>
#include <vyr/request_codes.h>

#include "core/svr_reply.h"
#include "core/svr_request_io.h"
#include "raster/svr_raster.h"

namespace {

struct QueryTile {
  int32_t band, level, row, column;
  std::vector<unsigned char> data;
};

struct TileBuffer {
  std::vector<QueryTile> tiles;
  size_t bytes = 0;
  bool last = false;
  int32_t error = 0;
};

class svrRasterQuery {
 public:
  explicit svrRasterQuery(SVR_STREAM* s) : stream_(s) {}
  ~svrRasterQuery() { raster_query_stop(); }

  // Request 149 after the stream id: raster id, constraint, column and row offsets, the
  // client's buffer size.
  int32_t run() {
    raster_query_stop();
    SVR_HANDLE* h = stream_->server;
    int32_t raster_id = 0, col_offset = 0, row_offset = 0, size = 0;
    QO_RASTERCONSTRAINT* constraint = static_cast<QO_RASTERCONSTRAINT*>(std::calloc(1, sizeof(QO_RASTERCONSTRAINT)));
    if (!constraint) return QO_OUT_OF_MEMORY;
    int32_t rc = CH_read_long(h->channel, &raster_id);
    if (rc == 0) rc = CH_read_raster_constraint(h->channel, constraint);
    if (rc == 0) rc = CH_read_long(h->channel, &col_offset);
    if (rc == 0) rc = CH_read_long(h->channel, &row_offset);
    if (rc == 0) rc = CH_read_long(h->channel, &size);
    if (rc != 0) {
      std::free(constraint->bands);
      std::free(constraint);
      return QO_NET_FAILURE;
    }
    // The stream owns the constraint from here.
    DB_stream_set_raster_constraint(stream_->db_stream, constraint, col_offset, row_offset, size > 0 ? size : 0);
    if ((rc = DB_stream_init_raster_query(stream_->db_stream)) != 0) {
      DB_stream_get_xerr(stream_->db_stream, &stream_->xerr);
      return rc;
    }
    rasterId_ = raster_id;
    limit_ = size_t(size > 0 ? size : 0);
    filling_ = TileBuffer{};
    ready_ = TileBuffer{};
    readyFull_ = false;
    stopped_ = false;
    started_ = true;
    thread_ = std::thread([this] { raster_query_fill(); });
    return 0;
  }

  // Request 147: the next buffer; after the last one, an empty last buffer again.
  int32_t raster_query_send_buffer() {
    VYR_CHANNEL* ch = stream_->server->channel;
    TileBuffer out;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (started_ && !ended_) {
        changed_.wait(lock, [&] { return readyFull_; });
        out.tiles.swap(ready_.tiles);
        out.last = ready_.last;
        out.error = ready_.error;
        ended_ = ready_.last;
        readyFull_ = false;
        ready_ = TileBuffer{};
      } else {
        out.last = true;
        if (!started_) out.error = QO_NOT_SET_UP;  // no query was started on the stream
      }
    }
    changed_.notify_all();
    if (CH_write_long(ch, out.error) || CH_write_long(ch, out.last ? 1 : 0) ||
        CH_write_long(ch, int32_t(out.tiles.size())))
      return QO_NET_FAILURE;
    for (const QueryTile& t : out.tiles)
      if (CH_write_long(ch, t.band) || CH_write_long(ch, t.level) || CH_write_long(ch, t.row) ||
          CH_write_long(ch, t.column) || MUB_write_direct_blob(ch, t.data.data(), int32_t(t.data.size())))
        return QO_NET_FAILURE;
    return CH_flush(ch) == 0 ? 0 : QO_NET_FAILURE;
  }

  void raster_query_stop() {
    {
      std::lock_guard<std::mutex> g(mutex_);
      stopped_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
    started_ = ended_ = false;
  }

 private:
  // Hands the filling buffer over once the client took the previous one; false when stopped.
  bool handOver(bool last, int32_t error) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return !readyFull_ || stopped_; });
    if (stopped_) return false;
    ready_.tiles.swap(filling_.tiles);
    ready_.last = last;
    ready_.error = error;
    readyFull_ = true;
    filling_ = TileBuffer{};
    lock.unlock();
    changed_.notify_all();
    return true;
  }

  void raster_query_fill() {
    QO_RASTERTILE tile{};
    int32_t rc = 0;
    while ((rc = DB_stream_fetch_tile(stream_->db_stream, rasterId_, &tile)) == 0) {
      const size_t need = size_t(tile.length) + 20;
      if (limit_ > 0 && need > limit_) {
        // A tile no buffer holds ends the query rather than sending empty buffers forever.
        rc = QO_ROW_TOO_LARGE;
        break;
      }
      if (limit_ > 0 && filling_.bytes + need > limit_ && !handOver(false, 0)) return;
      QueryTile t{tile.rasterband_id, tile.level, tile.row, tile.column,
                  std::vector<unsigned char>(tile.data, tile.data + tile.length)};
      filling_.bytes += need;
      filling_.tiles.push_back(std::move(t));
      {
        std::lock_guard<std::mutex> g(mutex_);
        if (stopped_) return;
      }
    }
    int32_t error = 0;
    if (rc != QO_NO_MORE_ROWS) {
      if (rc == QO_DB_IO_ERROR) DB_stream_get_xerr(stream_->db_stream, &stream_->xerr);
      error = rc;
    }
    handOver(true, error);
  }

  SVR_STREAM* stream_;
  int32_t rasterId_ = 0;
  size_t limit_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  TileBuffer filling_, ready_;
  bool readyFull_ = false, stopped_ = false, started_ = false, ended_ = false;
};

// The query of each stream that started one; the connection's request thread alone
// creates and deletes them, the lock guards the lookups of several connections in one
// process.
std::mutex g_queries_mutex;
std::map<SVR_STREAM*, svrRasterQuery*> g_queries;

svrRasterQuery* query_of(SVR_STREAM* s, bool create) {
  std::lock_guard<std::mutex> g(g_queries_mutex);
  auto it = g_queries.find(s);
  if (it != g_queries.end()) return it->second;
  if (!create) return nullptr;
  svrRasterQuery* q = new (std::nothrow) svrRasterQuery(s);
  if (q) g_queries[s] = q;
  return q;
}

}  // namespace

// Stops and deletes the stream's query when it has one.
void raster_query_free(SVR_STREAM* s) {
  svrRasterQuery* q = nullptr;
  {
    std::lock_guard<std::mutex> g(g_queries_mutex);
    auto it = g_queries.find(s);
    if (it == g_queries.end()) return;
    q = it->second;
    g_queries.erase(it);
  }
  delete q;  // stops and joins its fetch thread
}

// Request 149 after the stream id; the handler sends the code.
int32_t raster_query_start(SVR_STREAM* s) {
  svrRasterQuery* q = query_of(s, true);
  return q ? q->run() : QO_OUT_OF_MEMORY;
}

// Request 147 after the stream id: one buffer, no code of its own.
int32_t raster_query_fetch(SVR_STREAM* s) {
  svrRasterQuery* q = query_of(s, true);
  return q ? q->raster_query_send_buffer() : QO_OUT_OF_MEMORY;
}

namespace {

void raster_query_release(SVR_STREAM* s, SvrStreamEnd) { raster_query_free(s); }

const SvrStreamReleaseRegistration raster_release_registration(SvrStreamFamily::kRaster, raster_query_release);

int32_t stream_raster_query(SVR_HANDLE* h, int32_t) {
  int32_t id = 0;
  READ_ARG(CH_read_long(h->channel, &id));
  SVR_STREAM* s = nullptr;
  int32_t rc = stream_find(id, h, &s);
  if (rc != 0) {
    // The request's arguments are read all the same: the channel stays in step.
    int32_t skip = 0;
    QO_RASTERCONSTRAINT c{};
    READ_ARG(CH_read_long(h->channel, &skip));
    READ_ARG(CH_read_raster_constraint(h->channel, &c));
    std::free(c.bands);
    for (int i = 0; i < 3; ++i) READ_ARG(CH_read_long(h->channel, &skip));
    return reply(h, rc);
  }
  return reply(h, raster_query_start(s));
}

int32_t stream_raster_fetch(SVR_HANDLE* h, int32_t) {
  int32_t id = 0;
  READ_ARG(CH_read_long(h->channel, &id));
  SVR_STREAM* s = nullptr;
  if (stream_find(id, h, &s) != 0) {
    // No stream: a last buffer carrying the code.
    return CH_write_long(h->channel, QO_INVALID_STREAM) || CH_write_long(h->channel, 1) ||
                   CH_write_long(h->channel, 0)
               ? QO_NET_FAILURE
               : 0;
  }
  return raster_query_fetch(s);
}

}  // namespace

const SvrRequestEntry svr_raster_query_requests[] = {
    {SVR_REQ_STREAM_RASTER_QUERY, stream_raster_query},
    {SVR_REQ_STREAM_RASTER_FETCH, stream_raster_fetch},
};
const int32_t svr_raster_query_request_count = 2;
