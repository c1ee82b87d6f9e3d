// The archives catalogue on Informix: its rows written and removed through the engine's
// procedures on the secondary connection, committed there at once (a refusal rolled back
// with the routine's code), and the DBMS's current moment in UTC and in local time.
#pragma once

#include <cstdint>
#include <ctime>

#include "connection/ifx_instance.h"
#include "vyr/archive_record.h"
#include "vyr/common/cursor.h"

namespace vyr::informix {

// The catalogue row of an archiving table: its history's registration, the from-date and
// to-date columns the record names, the archive date (local broken-down time), flags 0.
int S_sp_archive_def_insert(DB_INSTANCE* inst, int32_t archiving_id, int32_t history_id, const std::tm& date,
                            const DB_ARCHIVE_INFO& columns);
int S_sp_archive_def_delete(DB_INSTANCE* inst, int32_t archiving_id);

// The DBMS's current moment, in UTC (the engine's current_UTC_time) and in local time.
int S_get_archive_moments(DB_INSTANCE* inst, vyr::common::CursorTime* utc, vyr::common::CursorTime* local);

}  // namespace vyr::informix
