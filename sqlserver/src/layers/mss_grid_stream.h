// A private stream of the connection for the layer functions that work on a stream (the
// grid-index rebuild and grid sizes refuse a null one): made at first use and freed on
// every way out. Its end commits and clears the instance's error, so the error of a
// failure goes back after it.
#pragma once

#include <cstdlib>
#include <string>

#include "catalog/mss_name_parse.h"
#include "connection/mss_instance.h"
#include "connection/mss_stream.h"
#include "vyr/backend_api.h"

namespace vyr::sqlserver {

class MssPrivateStream {
 public:
  explicit MssPrivateStream(DB_INSTANCE* inst) : inst_(inst) {}
  ~MssPrivateStream() {
    if (!stream_) return;
    const DB_XERR kept = inst_->common.xerr;
    DB_stream_free(stream_);
    std::free(stream_);
    inst_->common.xerr = kept;
  }
  MssPrivateStream(const MssPrivateStream&) = delete;
  MssPrivateStream& operator=(const MssPrivateStream&) = delete;
  // The stream, made on the first call for the connection's user. 0 or the error of
  // its making.
  int get(DB_STREAM** out) {
    *out = nullptr;
    if (!stream_) {
      user_ = db_current_user_name(inst_);
      const DB_STREAM_CALLER caller{user_.c_str(), nullptr};
      if (int rc = DB_stream_init(&stream_, inst_, &caller, nullptr)) return rc;
    }
    *out = stream_;
    return 0;
  }

 private:
  DB_INSTANCE* inst_;
  std::u16string user_;  // the stream keeps a pointer to it
  DB_STREAM* stream_ = nullptr;
};

}  // namespace vyr::sqlserver
