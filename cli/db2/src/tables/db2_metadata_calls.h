// Metadata rows written through the engine's procedures on the primary connection. A
// write is one unit of work: outside a user transaction it is committed or rolled back
// whole; inside one it runs under a savepoint, which a failure rolls back to, and the
// user's commit decides. The calls here end nothing: their callers' units do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct DB_INSTANCE;
struct DB_METADATA_RECORD;

namespace vyr::db2 {

// The ids one delete call takes; the places it does not need are -1.
constexpr size_t kMetadataIdsPerCall = 10;

// The rows whose record ids the query selects (its markers bound to the wide values)
// deleted, and records inserted, inside the caller's unit of work.
int db_metadata_delete_by_query_in_unit(DB_INSTANCE* inst, const std::u16string& query,
                                        const std::vector<std::u16string>& values);
int db_metadata_insert_rows_in_unit(DB_INSTANCE* inst, const DB_METADATA_RECORD* records, int32_t count);

// One write's unit of work on the primary connection: outside a user transaction
// committed or rolled back whole; inside one under a savepoint that a failure rolls back
// to, the user's commit deciding.
class Db2WriteUnit {
 public:
  explicit Db2WriteUnit(DB_INSTANCE* inst);
  int begin();
  // The write's result: kept whole on 0, undone whole otherwise (the failure's error is
  // what the instance keeps).
  int end(int rc);

 private:
  DB_INSTANCE* inst_;
  bool nested_;
};

// The procedures' calls: deletes of up to ten ids a call, the records' inserts, one
// row's update (0, or the code the instance keeps).
int db_metadata_delete_ids(DB_INSTANCE* inst, const int32_t* ids, size_t count);
int db_metadata_insert_records(DB_INSTANCE* inst, DB_METADATA_RECORD* const* records, int32_t count);
int db_metadata_update_row(DB_INSTANCE* inst, const DB_METADATA_RECORD* record);

}  // namespace vyr::db2
