/*
 * Runs changes to metadata records, each call as one Db2WriteUnit. The calls share one path: begin
 * the unit, do the work only if that succeeded, and pass the result to end, whose code is
 * returned. The C entry points also clear the instance's extended error before the unit starts.
 */
#include "stream/db2_metadata_rows.h"

#include <string>
#include <vector>

#include "connection/db2_errors.h"
#include "connection/db2_instance.h"
#include "tables/db2_metadata_calls.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"
#include "vyr/metadata_record.h"

namespace vyr::db2 {

using Text = std::u16string;

int db_metadata_delete_by_query(DB_INSTANCE* inst, const Text& query, const std::vector<Text>& values) {
  if (!inst) return QO_INVALID_POINTER;
  // An exception of whatever type is returned as out of memory, after unwinding has destroyed the
  // unit.
  try {
    Db2WriteUnit work(inst);
    int rc = work.begin();
    if (rc == 0) rc = db_metadata_delete_by_query_in_unit(inst, query, values);
    return work.end(rc);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::db2

extern "C" {

int DB_sp_metadata_def_insert(DB_INSTANCE* inst, DB_METADATA_RECORD** records, int32_t count) {
  if (!inst || (count > 0 && !records)) return QO_INVALID_POINTER;
  // With nothing to insert no unit is opened, and the extended error stays as it was.
  if (count <= 0) return 0;
  try {
    vyr::db2::db_instance_xerr_clear(inst);
    vyr::db2::Db2WriteUnit work(inst);
    int rc = work.begin();
    if (rc == 0) rc = vyr::db2::db_metadata_insert_records(inst, records, count);
    return work.end(rc);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_sp_metadata_def_update(DB_INSTANCE* inst, const DB_METADATA_RECORD* record) {
  if (!inst || !record) return QO_INVALID_POINTER;
  try {
    vyr::db2::db_instance_xerr_clear(inst);
    vyr::db2::Db2WriteUnit work(inst);
    int rc = work.begin();
    if (rc == 0) rc = vyr::db2::db_metadata_update_row(inst, record);
    return work.end(rc);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_sp_metadata_def_delete(DB_INSTANCE* inst, int32_t count, const int32_t* record_ids) {
  if (!inst || (count > 0 && !record_ids)) return QO_INVALID_POINTER;
  try {
    vyr::db2::db_instance_xerr_clear(inst);
    vyr::db2::Db2WriteUnit work(inst);
    int rc = work.begin();
    // A negative count becomes 0 before the conversion; cast directly, -1 would turn into the
    // largest size_t.
    if (rc == 0) rc = vyr::db2::db_metadata_delete_ids(inst, record_ids, count > 0 ? size_t(count) : 0);
    return work.end(rc);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
