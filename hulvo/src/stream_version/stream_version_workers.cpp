// Workers of the global-id and archive stream requests.
#include <cstdlib>
#include <cstring>

#include <vyr/backend/stream_archive.h>
#include <vyr/common/state.h>
#include <vyr/errors.h>

#include "registry/svr_registry.h"
#include "stream_version/svr_stream_version.h"

namespace {

// Call this right after a failed call on the stream's db_stream, since it fetches the extended
// error held there; rc comes back unchanged so callers can return it directly.
int32_t stream_failed(SVR_STREAM* s, int32_t rc) {
  DB_stream_get_xerr(s->db_stream, &s->xerr);
  // A failure the back-end recorded no code for still leaves a nonzero code on the stream.
  if (s->xerr.code == 0) s->xerr.code = rc;
  return rc;
}

}  // namespace

int32_t stream_query_rowid_by_uuid(SVR_STREAM* s, const VYRWCHAR* table, const VYRWCHAR* column,
                                   const VYRWCHAR* const* uuids, int32_t count, uint32_t* bits, DB_LOGFILE_INFO* log) {
  SVR_HANDLE* h = s->server;
  // Cleared before the lookup, so a failed lookup hands back a zeroed record.
  std::memset(log, 0, sizeof *log);
  if (int32_t rc = registration_get_by_name(h->reg_cache, table, &s->registration)) return rc;
  int32_t rc = DB_stream_query_rowid_by_uuid(s->db_stream, &s->registration, nullptr, column, uuids, count, bits, log);
  return rc != 0 ? stream_failed(s, rc) : 0;
}

int32_t stream_query_rowid_by_uuid_array(SVR_STREAM* s, const VYRWCHAR* table, const VYRWCHAR* column,
                                         const VYRWCHAR* const* uuids, int32_t count, int64_t* row_ids) {
  SVR_HANDLE* h = s->server;
  // A failed lookup returns before row_ids is touched and leaves s->xerr as it was.
  if (int32_t rc = registration_get_by_name(h->reg_cache, table, &s->registration)) return rc;
  int32_t rc = DB_stream_query_rowid_by_uuid_array(s->db_stream, &s->registration, nullptr, column, uuids, count,
                                                   row_ids);
  return rc != 0 ? stream_failed(s, rc) : 0;
}

int32_t archive_query_differences(SVR_STREAM* s, const VYRWCHAR* table, double from, double to, int64_t counts[3],
                                  int64_t* ids[3]) {
  SVR_HANDLE* h = s->server;
  // Set before the first return, so the caller may free all three lists on any path.
  for (int k = 0; k < 3; ++k) counts[k] = 0, ids[k] = nullptr;
  int32_t rc = DB_trans_def_start(h->instance);
  if (rc != 0) {
    last_xerr_from_instance(h);
    return rc;
  }
  // A local record: the stream's own registration stays unchanged here.
  DB_REGINFO reg{};
  if ((rc = registration_get_by_name(h->reg_cache, table, &reg)) != 0) return rc;
  const int32_t f = reg.object_flags;
  const bool history = f & DB_REG_HISTORY;
  // HISTORY alone is enough; ARCHIVING counts only without MULTIVERSION, so ARCHIVING plus
  // MULTIVERSION without HISTORY is refused.
  if (!history && !((f & DB_REG_ARCHIVING) && !(f & DB_REG_MULTIVERSION))) return QO_NO_ARCHIVE;
  VYRWCHAR full[DB_REGINFO_TABLE_LEN + 2 * DB_REGINFO_NAME_LEN] = {};
  if ((rc = DB_table_make_name(reg.database_name, reg.owner, reg.table_name, full)) != 0) return rc;
  DB_ARCHIVE_INFO archive{};
  // The name goes in one of two arguments, the other null: second for a history table, first for
  // an archiving one.
  if ((rc = SM_archive_find(h->sm_handle, history ? nullptr : full, history ? full : nullptr, &archive)) != 0)
    return rc;
  rc = DB_stream_query_archive_differences(s->db_stream, &reg, &archive, from, to, counts, ids);
  if (rc != 0) {
    // Lists filled before the failure are released and nulled, so a caller's own free does no
    // harm.
    for (int k = 0; k < 3; ++k) std::free(ids[k]), ids[k] = nullptr, counts[k] = 0;
    return stream_failed(s, rc);
  }
  return counts[0] == 0 && counts[1] == 0 && counts[2] == 0 ? QO_NO_MORE_ROWS : 0;
}
