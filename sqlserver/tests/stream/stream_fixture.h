// Streams of the tests: made and freed as the server does (DB_stream_free, then free).
#pragma once

#include <cstdlib>

#include <gtest/gtest.h>

#include "connection/mss_stream.h"
#include "vyr/core/wstring.h"
#include "vyr/logfile_record.h"

namespace msstest {

inline DB_STREAM* make_stream(DB_INSTANCE* inst, int32_t max_array) {
  DB_STREAM_OPTIONS options{};
  options.maxarraysize = max_array;
  const DB_STREAM_CALLER caller{u"editor1", "12_3"};
  DB_STREAM* s = nullptr;
  EXPECT_EQ(DB_stream_init(&s, inst, &caller, &options), 0);
  return s;
}

inline void free_stream(DB_STREAM* s) {
  DB_stream_free(s);
  std::free(s);
}

// A log file of the fixture table PARCELS (registration row ids OBJECTID, layer 7) whose
// ids lie in gisdb.EDITOR1.VYR_logpool_3 under data id 41.
inline DB_LOGFILE_INFO parcels_log(int32_t flags, int32_t pool) {
  DB_LOGFILE_INFO log{};
  vyr::core::wcopy(log.table_name, DB_LOG_TABLE_LEN, u"PARCELS");
  vyr::core::wcopy(log.data_db, DB_LOG_PART_LEN, u"gisdb");
  vyr::core::wcopy(log.data_owner, DB_LOG_PART_LEN, u"EDITOR1");
  vyr::core::wcopy(log.data_table, DB_LOG_PART_LEN, u"VYR_logpool_3");
  vyr::core::wcopy(log.reginfo.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  log.flags = flags;
  log.pool_table = pool;
  log.data_id = 41;
  log.layer_id = 7;
  return log;
}

}  // namespace msstest
