// The rasters that rows a state operation removes may leave without a row: before the
// rows go, their raster ids are collected into a temporary log file; after, the
// collected rasters no row of the business or adds table holds any more are deleted
// with the caller's unit of work (nothing committed for them). The log file is deleted
// when this goes, on every path, the first failure's extended error kept. A
// registration without a raster column makes nothing.
#pragma once

#include <cstdint>
#include <string>

#include "connection/db2_instance.h"
#include "vyr/backend_api.h"
#include "vyr/logfile_record.h"
#include "vyr/reginfo.h"

namespace vyr::db2 {

class Db2RemovedRasters {
 public:
  Db2RemovedRasters(DB_INSTANCE* inst, const DB_REGINFO& registration);
  ~Db2RemovedRasters();
  Db2RemovedRasters(const Db2RemovedRasters&) = delete;
  Db2RemovedRasters& operator=(const Db2RemovedRasters&) = delete;

  // The raster ids of the adds rows of `state` whose row ids the log file `rows` lists.
  int collect(const std::u16string& adds, const DB_LOGFILE_INFO& rows, int64_t state);
  // The raster ids of the adds rows under the engine's own condition.
  int collect_where(const std::u16string& adds, const std::u16string& condition);
  // The collected rasters no row holds any more, deleted.
  int remove_orphans();

 private:
  void drop();
  DB_INSTANCE* inst_;
  const DB_REGINFO& reg_;
  DB_LOGFILE_INFO log_{};
  bool made_ = false;
};

}  // namespace vyr::db2
