// Archiving of the PostgreSQL back-end: the catalogue, archiving in place, the archive
// time of streams and the differences between two moments.
#pragma once

#include <cstdint>

#include "connection/pg_instance.h"
#include "vyr/reginfo.h"

namespace vyr::pg {

// The to-date of a version that is still current.
inline constexpr char kArchiveOpenEnd[] = "9999-12-31 23:59:59";

// Turns archiving in place on for a table that is not multiversioned: the three archive
// columns (existing rows start at start_time, seconds since 1970 UTC, or now), their
// indexes, the catalogue row, the edit view and the registration's archiving flag. One
// transaction: on failure nothing is left. -413 when the table archives already.
int db_archive_nv_enable(DB_INSTANCE* inst, const DB_REGINFO* reg, int64_t start_time);
// Turns it off again: closed versions are deleted, the columns, view and function go,
// the indexes are as before, the catalogue row is deleted. One transaction.
int db_archive_nv_disable(DB_INSTANCE* inst, int32_t registration_id);

// Writes the catalogue row of an archive (history_id equal to archiving_id in place).
int db_archive_catalogue_insert(DB_INSTANCE* inst, int32_t archiving_id, int32_t history_id, const VYRWCHAR* from,
                                const VYRWCHAR* to, int64_t archive_date);
// Makes the history table of a multiversioned table in its owner's schema: the business
// table's columns, then the two date columns, its grants and checks. One transaction.
int db_archive_history_create(DB_INSTANCE* inst, const DB_REGINFO* reg, const VYRWCHAR* history, const VYRWCHAR* from,
                              const VYRWCHAR* to);

}  // namespace vyr::pg
