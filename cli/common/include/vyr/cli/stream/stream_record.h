// The DBMS-neutral head of a CLI build's stream record: the build's DB_STREAM derives
// from it, so the shared stream code reads these fields by name and leaves the rest of
// the record to the build. The record is zero-filled by its maker and freed with free():
// every field here is plain data.
#pragma once

#include <cstdint>

#include "vyr/backend_api.h"
#include "vyr/column_def.h"
#include "vyr/common/state.h"
#include "vyr/logfile_record.h"

namespace vyr::cli {

// Name buffers of the stream's target: one name part, and a table name as written.
constexpr int32_t kStreamNameChars = 33;
constexpr int32_t kStreamTableChars = 161;

struct StreamRecord {
  CommonStreamState common;  // instance, extended error, layer, describe entry, filters

  // Target table and layer.
  VYRWCHAR table_name[kStreamTableChars];
  VYRWCHAR table_owner[kStreamNameChars];
  VYRWCHAR table_database[kStreamNameChars];
  VYRWCHAR spatial_column[kStreamNameChars];
  VYRWCHAR feature_table_name[kStreamTableChars];
  DB_COLUMN_DEF* columns;  // the caller's
  int16_t column_count;
  // The columns the statement describes (the caller's, without what the build appends).
  int16_t described_count;
  // A grid search must read the business table (for the logged id, say).
  int32_t business_table_needed;

  // The automatic log file (vyr/cli/stream/auto_log.h): on or off, its descriptor and
  // record, the 0-based statement column of each row's id (-1: the feature id read with
  // the shape) and whether the execution appended that column behind the caller's.
  int32_t auto_log;
  int32_t auto_log_file;
  DB_LOGFILE_INFO auto_log_info;
  int16_t log_column;
  int16_t log_column_appended;
};

}  // namespace vyr::cli
