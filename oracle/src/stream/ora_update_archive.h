// The archive steps of an update of a table archiving in place: before the UPDATE the
// current versions it will change are closed at the stream's archive time and copied as
// new current versions (which the UPDATE then changes, its kwx_from_date set to the
// archive time); when the UPDATE fails the copies go and the closed versions open again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "statement/ora_vya.h"
#include "stream/ora_codecs.h"

struct DB_STREAM;

namespace vyr::ora {

// The moments an archiving statement binds: :kwx1 and :kwx2 (the archive time as a
// TIMESTAMP) and :max_date (the open end as a DATE).
struct OraArchiveMoments {
  uint8_t archive_time[kOraTimestampBytes] = {};
  uint8_t max_date[kOraDateBytes] = {};
};

int32_t db_archive_moments(DB_STREAM* stream, OraArchiveMoments* out);
// An archiving UPDATE's moments bound: :kwx1 (its versions' new start) and :max_date
// (the current versions it changes). Not 0 when a bind fails.
int32_t db_archive_update_row_set_bind(DB_VYA* vya, OraArchiveMoments* moments);

// The versions one update archived: their archive ids and row ids.
struct OraArchiveBatch {
  std::vector<int64_t> oids, ids;
};

// Locks the current versions of the condition (empty: every row; its markers bound from
// the stream's parameters) that did not become current at the archive time, closes each
// and copies it. A failed copy opens the closed versions again. 0; -51 with the DBMS
// error in the stream. The versions close at the moments the UPDATE opens the new ones
// with, so that no stretch of time lies between the two.
int32_t db_archive_update_batch(DB_STREAM* stream, const std::u16string& table, const std::u16string& id_column,
                                const std::u16string& condition, const OraArchiveMoments& moments,
                                OraArchiveBatch* out);
// The same for the one row a single-row update changes, by its row id.
int32_t db_archive_update_by_oid(DB_STREAM* stream, const std::u16string& table, const std::u16string& id_column,
                                 int64_t id, const OraArchiveMoments& moments, OraArchiveBatch* out);
// Takes back a batch whose update failed: its copies deleted by row id, its closed
// versions opened by archive id. The update's failure stays the stream's error.
void db_archive_update_undo(DB_STREAM* stream, const std::u16string& table, const std::u16string& id_column,
                            const OraArchiveBatch& batch);

}  // namespace vyr::ora
