// The registration side of the shared-state manager on PostgreSQL: the back-end calls
// of its cache (registry reads, the registrations' id generators, XML column ids), and
// the registration lists and feature-id ranges this back-end answers itself.
#include <cstring>
#include <string>

#include "pg_cursor.h"
#include "pg_id_generators.h"
#include "pg_names.h"
#include "pg_registration.h"
#include "pg_session.h"
#include "pg_systab_util.h"
#include "pg_text.h"
#include "pg_trans.h"
#include "sm_handle.h"
#include "sm_registration_backend.h"
#include "vyr/core/bitmap.h"
#include "vyr/core/errlog.h"
#include "vyr/core/memory.h"
#include "vyr/sm_registration.h"
#include "vyr/errors.h"

namespace vyr::sm {

int DBS_registration_get_by_id(DB_INSTANCE* inst, int32_t registration_id, DB_REGINFO* out) {
  return pg::DBS_registration_get_by_id(inst, registration_id, out);
}

int DBS_registration_get_by_parts(DB_INSTANCE* inst, const VYRWCHAR* database, const VYRWCHAR* owner,
                                  const VYRWCHAR* table, DB_REGINFO* out) {
  VYRWCHAR name[PG_OBJECT_NAME_LEN] = {};
  // The lookup takes one joined name, so the parts are put together first; if that fails, its code
  // is returned and the registry is not read.
  int rc = DB_table_make_name(database, owner, table, name);
  if (rc != 0) return rc;
  return pg::DBS_registration_get_by_name(inst, name, out);
}

int DBS_registration_ids_get(DB_INSTANCE* inst, const VYRWCHAR* owner, int32_t registration_id, int32_t id_type,
                             int64_t count, int64_t* first, int64_t* obtained) {
  *first = 0;
  *obtained = 0;
  // Both bounds are tested before the cast below: a count of 2147483648 would otherwise narrow to
  // -2147483648. The two outputs are already 0 when this returns.
  if (count > INT32_MAX || count < INT32_MIN) return QO_INVALID_PARAM_VALUE;  // the generator counts in 32 bits
  VYRWCHAR fn[PG_OBJECT_NAME_LEN] = {};
  int rc = pg::db_make_get_ids_procedure_name(owner, registration_id, fn);
  if (rc != 0) return rc;
  int32_t got = 0;
  // The range start goes straight into the 64-bit output, while the number obtained comes back in
  // 32 bits and is widened. That number is copied out even when rc is an error, so a caller has to
  // look at rc first.
  rc = pg::DBS_generator_get_range(inst, id_type, fn, int32_t(count), first, &got);
  *obtained = got;
  return rc;
}

int DBS_registration_ids_return(DB_INSTANCE* inst, const VYRWCHAR* owner, int32_t registration_id, int32_t id_type,
                                int64_t first, int64_t count) {
  // Only count is narrowed for the call below, but first is held to the same upper limit, so a
  // start of 2147483648 is refused before a name is built.
  if (count > INT32_MAX || first > INT32_MAX) return QO_INVALID_PARAM_VALUE;
  VYRWCHAR fn[PG_OBJECT_NAME_LEN] = {};
  int rc = pg::db_make_return_ids_procedure_name(owner, registration_id, fn);
  if (rc != 0) return rc;
  return pg::DBS_generator_return_range(inst, id_type, fn, int32_t(count), first);
}

// Finds the id with one bound query on connection 1 and leaves 0 in the output when nothing is
// read. Both sides of the name comparison go through lower(), so Doc and DOC find the same column.
int DBS_xml_column_id(DB_INSTANCE* inst, int32_t registration_id, const VYRWCHAR* column, int32_t* column_id) {
  *column_id = 0;
  pg::DBCursor cur;
  cur.useConnection(1);
  cur.disableSavepoint();
  static const pg::PgParamDef defs[2] = {{PG_CT_INTEGER, 4}, {PG_CT_NSTRING, 32}};
  std::u16string sql = pg::from_utf8("SELECT column_id FROM " + pg::db_systab_name(inst, "vyr_xml_columns") +
                                     " WHERE registration_id = $1 AND lower(column_name) = lower($2)");
  int rc = cur.prepareWithParams(inst, nullptr, sql.c_str(), 2, defs);
  if (rc == 0) rc = cur.setInt(1, 0, registration_id);
  if (rc == 0) rc = cur.setWString(2, 0, column);
  if (rc == 0) rc = cur.executeDiscard();
  int ind = 0;
  if (rc == 0) cur.getInt(1, &ind, column_id);
  cur.close();
  // This runs after a failed read too, so that the transaction is ended either way; its own result
  // is dropped and rc still describes the query.
  pg::db_trans_commit_secondary(inst);
  // -4 means that no row came back, which becomes -343 here; other codes pass unchanged.
  return rc == -4 ? -343 : rc;
}

int DBS_table_parse_name(DB_INSTANCE* inst, const VYRWCHAR* name, VYRWCHAR* database, VYRWCHAR* owner,
                         VYRWCHAR* table) {
  // The outputs carry no length, so buffers sized by the DB_REGINFO constants must hold the
  // longest part of each kind. If a PG length grew past its counterpart, the build would stop
  // here.
  static_assert(DB_REGINFO_NAME_LEN >= PG_DB_PART_LEN && DB_REGINFO_NAME_LEN >= PG_OWNER_PART_LEN &&
                DB_REGINFO_TABLE_LEN >= PG_TABLE_PART_LEN);
  return DB_table_parse_name(inst, name, database, owner, table);
}

int DBS_table_make_name(const VYRWCHAR* database, const VYRWCHAR* owner, const VYRWCHAR* table, VYRWCHAR* out) {
  VYRWCHAR name[PG_OBJECT_NAME_LEN] = {};
  int rc = DB_table_make_name(database, owner, table, name);
  if (rc != 0) return rc;
  std::u16string full = name;
  // The caller's buffer comes without a length and must hold DB_ARCHIVE_TABLE_LEN characters. The
  // >= keeps room for the terminator: with a limit of 10, a name of 9 copies 10 units, while a
  // name of 10 is refused and out stays untouched.
  if (full.size() >= DB_ARCHIVE_TABLE_LEN) return QO_INVALID_NAME;
  std::memcpy(out, full.c_str(), (full.size() + 1) * sizeof(VYRWCHAR));
  return 0;
}

int DBS_archive_get_info(DB_INSTANCE* inst, int32_t archiving_id, int32_t history_id, DB_ARCHIVE_INFO* out) {
  return DB_archive_get_info(inst, archiving_id, history_id, out);
}

}  // namespace vyr::sm

using namespace vyr::pg;

namespace {

// A handle without an instance counts as having no system tables; the list calls then answer 0
// with an empty list, not an error.
bool has_system_tables(SM_HANDLE* sm) { return sm->instance && sm->instance->open.system_tables; }

int registry_rows(DB_INSTANCE* inst, int64_t* rows) {
  *rows = 0;
  std::u16string sql = from_utf8("select count(*) from " + db_systab_name(inst, "vyr_table_registry"));
  int rc = db_select_int64_secondary(inst, sql.c_str(), rows);
  db_trans_commit_secondary(inst);
  return rc;
}

// The table of a layer, read from the layers table by its id (-20 when there is none).
int layer_table_name(DB_INSTANCE* inst, int32_t layer_id, VYRWCHAR* database, VYRWCHAR* owner, VYRWCHAR* table) {
  DBCursor cur;
  cur.useConnection(1);
  cur.disableSavepoint();
  static const PgParamDef defs[1] = {{PG_CT_INTEGER, 4}};
  std::u16string sql = from_utf8("SELECT database_name, owner, table_name FROM " +
                                 db_systab_name(inst, "vyr_layers") + " WHERE layer_id = $1");
  int rc = cur.prepareWithParams(inst, nullptr, sql.c_str(), 1, defs);
  if (rc == 0) rc = cur.setInt(1, 0, layer_id);
  if (rc == 0) rc = cur.executeDiscard();
  int ind = 0;
  if (rc == 0) {
    cur.getWString(1, &ind, database, DB_REGINFO_NAME_LEN);
    cur.getWString(2, &ind, owner, DB_REGINFO_NAME_LEN);
    cur.getWString(3, &ind, table, DB_REGINFO_TABLE_LEN);
  }
  cur.close();
  db_trans_commit_secondary(inst);
  return rc == -4 ? -20 : rc;
}

// Buffers of n + 1 records, as the callers free them.
DB_REGINFO* records(int64_t n) {
  // The size passed when such a buffer is freed has to count the extra record too: a list of 3
  // entries is freed as 4.
  return static_cast<DB_REGINFO*>(MUB_buffer_alloc(size_t(n + 1) * sizeof(DB_REGINFO)));
}

// Copies the first `kept` records into a buffer of kept + 1 and frees the first one;
// none kept gives no list.
int hand_out(DB_REGINFO* buf, int64_t cap, int64_t kept, DB_REGINFO** list, int32_t* count) {
  // A full buffer already has the size that goes with its count and is handed over as it is.
  // Otherwise, with cap 10 and kept 3, a new buffer of 4 records receives the 3 and the old one of
  // 11 is freed, so the size to free follows from count alone.
  if (kept == cap) {
    *list = buf;
    *count = int32_t(kept);
    return 0;
  }
  DB_REGINFO* out = nullptr;
  if (kept > 0 && !(out = records(kept))) {
    MUB_buffer_free(buf, size_t(cap + 1) * sizeof(DB_REGINFO));
    return QO_OUT_OF_MEMORY;
  }
  if (kept > 0) std::memcpy(out, buf, size_t(kept) * sizeof(DB_REGINFO));
  MUB_buffer_free(buf, size_t(cap + 1) * sizeof(DB_REGINFO));
  *list = out;
  *count = int32_t(kept);
  return 0;
}

// Fills up to n records from a scan (start, then next), each stamped and kept when
// `keep` says so; the scan is read on to its end.
template <typename Scan, typename Keep>
int collect(SM_HANDLE* sm, int64_t n, Scan scan, Keep keep, DB_REGINFO** list, int32_t* count) {
  DB_REGINFO* buf = records(n);
  if (!buf) return QO_OUT_OF_MEMORY;
  int64_t kept = 0;
  DB_REGINFO row;
  // An argument of 1 starts the scan and 0 asks for the next row; -4 is the normal end, and any
  // other non-zero code discards what was kept so far.
  int rc = scan(1, &row);
  for (; rc == 0; rc = scan(0, &row)) {
    row.stamp = sm->stamps[SM_STAMP_REGISTRY];
    // The capacity was fixed before the scan began, so the scan may yield more rows than were
    // counted; the kept < n test drops the surplus instead of writing past the buffer.
    if (kept < n && keep(row)) buf[kept++] = row;
  }
  if (rc != -4) {
    MUB_buffer_free(buf, size_t(n + 1) * sizeof(DB_REGINFO));
    return rc;
  }
  return hand_out(buf, n, kept, list, count);
}

}  // namespace

extern "C" {

int SM_registration_get_list(SM_HANDLE* sm, const MUB_BITMAP* bitmap, DB_REGINFO** list, int32_t* count) {
  if (!sm || !list || !count) return QO_INVALID_POINTER;
  *list = nullptr;
  *count = 0;
  // Building the SQL text can throw, and an exception must not leave through the C interface, so
  // whatever is thrown is answered as QO_OUT_OF_MEMORY.
  try {
    if (!has_system_tables(sm)) return 0;
    int64_t n = 0;
    if (bitmap) {
      // Each hit restarts the scan one position further and a negative answer ends it: hits at 3
      // and 8 give n = 2. Without a bitmap the capacity is the row count of the whole registry.
      for (int64_t b = MUB_Bitmap_Scan(bitmap, 0, 1); b >= 0; b = MUB_Bitmap_Scan(bitmap, b + 1, 1)) ++n;
    } else if (int rc = registry_rows(sm->instance, &n); rc != 0) {
      return rc;
    }
    if (n == 0) return 0;
    // The limit leaves room for the extra record, so n + 1 still fits in 32 bits, as does the
    // count handed back.
    if (n > INT32_MAX - 1) return QO_OUT_OF_MEMORY;
    DB_INSTANCE* inst = sm->instance;
    return collect(
        sm, n, [&](int32_t start, DB_REGINFO* r) { return S_registration_scan_by_bitmap(inst, start, bitmap, r); },
        [](const DB_REGINFO&) { return true; }, list, count);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int SM_registration_get_masked_list(SM_HANDLE* sm, int32_t mask, int32_t all_bits, DB_REGINFO** list,
                                    int32_t* count) {
  if (!sm || !list || !count) return QO_INVALID_POINTER;
  *list = nullptr;
  *count = 0;
  try {
    if (!has_system_tables(sm)) return 0;
    int64_t n = 0;
    registry_rows(sm->instance, &n);  // a failing count lists nothing
    if (n > INT32_MAX - 1) return QO_OUT_OF_MEMORY;
    DB_INSTANCE* inst = sm->instance;
    return collect(
        sm, n, [&](int32_t start, DB_REGINFO* r) { return DB_registration_scan(inst, start, r); },
        [&](const DB_REGINFO& r) {
          // With mask 6 and all_bits set, flags 7 are kept (7 & 6 is 6) and flags 2 are dropped.
          // With all_bits 0, flags 1 are kept and flags 2 dropped, since no masked bit may be set.
          // A mask of 0 keeps every row in both modes.
          return all_bits ? (r.object_flags & mask) == mask : (r.object_flags & mask) == 0;
        },
        list, count);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int SM_registration_get_modified_list(SM_HANDLE* sm, int64_t lineage, int64_t low_state, int64_t high_state,
                                      DB_REGINFO** list, int32_t* count) {
  if (!sm || !list || !count) return QO_INVALID_POINTER;
  *list = nullptr;
  *count = 0;
  try {
    if (!has_system_tables(sm)) return 0;
    int64_t n = 0;
    if (int rc = registry_rows(sm->instance, &n); rc != 0) return rc;
    if (n > INT32_MAX - 1) return QO_OUT_OF_MEMORY;
    DB_INSTANCE* inst = sm->instance;
    return collect(
        sm, n,
        [&](int32_t start, DB_REGINFO* r) {
          return S_registration_scan_modified(inst, start, low_state, high_state, lineage, r);
        },
        [](const DB_REGINFO&) { return true; }, list, count);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int64_t SM_layer_get_fid_range(SM_HANDLE* sm, int32_t layer_id, int64_t count) {
  if (!sm || !sm->instance) return QO_INVALID_POINTER;
  // Only counts of 0 and 1 get past these two tests. The id and the error codes share one return
  // value.
  if (count > 1) {
    MUB_print_vyrerr(sm->log, 0, "Attempting to obtain %lld ids from layer %u.\n", static_cast<long long>(count),
                     static_cast<unsigned>(layer_id));
    return QO_FUNCTION_NOT_SUPPORTED;
  }
  if (count < 0) return QO_INVALID_PARAM_VALUE;
  try {
    VYRWCHAR database[DB_REGINFO_NAME_LEN] = {}, owner[DB_REGINFO_NAME_LEN] = {}, table[DB_REGINFO_TABLE_LEN] = {};
    int rc = layer_table_name(sm->instance, layer_id, database, owner, table);
    if (rc != 0) return rc;
    DB_REGINFO reg;
    // The layer row gives only a table name, and the draw needs a registration id, so a layer
    // whose table has no registration ends here with the code of this lookup.
    if ((rc = SM_registration_find(sm, database, owner, table, &reg)) != 0) return rc;
    int64_t first = 0, got = 0;
    rc = SM_registration_get_rowid_range(sm, reg.registration_id, count, 0, 0, &first, &got);
    if (rc == -471 || rc == -37) {
      MUB_print_vyrerr(sm->log, 0, "No sequence exists for layer %u.\n", static_cast<unsigned>(layer_id));
      return QO_DB_IO_ERROR;
    }
    if (rc != 0) return rc;
    // A count of 0 answers the id the next draw hands out: the range start itself.
    return first;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
