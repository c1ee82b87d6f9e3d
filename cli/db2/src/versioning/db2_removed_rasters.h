// The rasters that rows a state operation removes may leave without a row: before the
// rows go, their raster ids are collected into temporary log files; after, the
// collected rasters no row of the business or adds table holds any more are deleted
// with the caller's unit of work (nothing committed for them). The log files are
// deleted when this goes, on every path, the first failure's extended error kept. A
// registration without a raster column makes nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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
  // The raster ids of the rows of `table` (the business or the adds table) under the
  // engine's own condition.
  int collect_where(const std::u16string& table, const std::u16string& condition);
  // The collected rasters no row holds any more, deleted.
  int remove_orphans();

 private:
  void drop();
  DB_LOGFILE_INFO* next();
  DB_INSTANCE* inst_;
  const DB_REGINFO& reg_;
  std::vector<DB_LOGFILE_INFO> logs_;
};

// The raster of one adds row that goes: whether another row of the business or adds
// table refers to it, asked while the row still does (two rows then hold it); deleted
// after the row when none does, with the caller's unit of work.
class Db2AddsRowRaster {
 public:
  int check(DB_STREAM* stream, const DB_REGINFO& registration, int32_t raster_id);
  int remove(DB_INSTANCE* inst) const;

 private:
  int32_t rastercolumn_id_ = 0;
  int32_t raster_id_ = 0;
  bool unused_ = false;
};

}  // namespace vyr::db2
