/*
 * Serves registration lookups, id allocation, layer lookups and table naming for the Oracle store,
 * mostly by handing each request to a catalog or registry function on the same DB_INSTANCE. The id
 * calls branch on the id type: types above kIdXmlBase go to OraSharedStateStore, kRowIdType uses
 * the owner's sequence and the row id pipe, and other types are refused. Ids drawn by
 * registration_ids_get can be handed back through registration_ids_return, which sends them to the
 * pipe. Status codes are returned as ints, with 0 for success.
 */
#include "instance/ora_store.h"

#include <algorithm>
#include <ctime>
#include <string>

#include "vyr/common/id_generators.h"

#include "catalog/ora_dbms_names.h"
#include "catalog/ora_names.h"
#include "registry/ora_registration_scan.h"
#include "shared_state/ora_rowid_pipe.h"
#include "shared_state/ora_sequences.h"
#include "vyr/archive_record.h"
#include "vyr/backend/registration.h"
#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {

namespace {

constexpr int32_t kRowIdType = 2;

// Finds the registration's entry by linear search, or appends one with time 0, so the result is
// never null. The pointer refers into the list on inst; use it before another id is appended,
// since growth can move the entries.
int64_t* pipe_empty_slot(DB_INSTANCE* inst, int32_t registration_id) {
  for (auto& [id, when] : inst->rowid_pipe_empty)
    if (id == registration_id) return &when;
  inst->rowid_pipe_empty.emplace_back(registration_id, 0);
  return &inst->rowid_pipe_empty.back().second;
}

}  // namespace

int OraStore::registration_get_by_id(DB_INSTANCE* inst, int32_t registration_id, DB_REGINFO* out) {
  return S_query_registry_table_by_id(inst, registration_id, out);
}

// The database name is ignored; owner and table alone select the registration.
int OraStore::registration_get_by_parts(DB_INSTANCE* inst, const VYRWCHAR*, const VYRWCHAR* owner,
                                        const VYRWCHAR* table, DB_REGINFO* out) {
  return S_query_registry_table_by_name(inst, owner, table, out);
}

int OraStore::registration_scan_by_bitmap(DB_INSTANCE* inst, int32_t start, const MUB_BITMAP* bitmap,
                                          DB_REGINFO* out) {
  return db_registration_scan_bitmap(inst, start, bitmap, out);
}

int OraStore::registration_scan(DB_INSTANCE* inst, int32_t start, DB_REGINFO* out) {
  return S_scan_registrations(inst, start, out);
}

int OraStore::registration_scan_modified(DB_INSTANCE* inst, int32_t start, int64_t low_state, int64_t high_state,
                                         int64_t lineage, DB_REGINFO* out) {
  return db_registration_scan_modified(inst, start, low_state, high_state, lineage, out);
}

// Works in two modes for row ids. A count of 0 or less only reports the next id in *first and
// leaves *obtained at 0, drawing nothing; a positive count draws a range. Both outputs are cleared
// first, so a refused type leaves zeros.
int OraStore::registration_ids_get(DB_INSTANCE* inst, const VYRWCHAR* database, const VYRWCHAR* owner,
                                   int32_t registration_id, int32_t id_type, int64_t count, int64_t* first,
                                   int64_t* obtained) {
  *first = *obtained = 0;
  // Document ids come from the XML column's own generator.
  if (id_type > vyr::common::kIdXmlBase)
    return OraSharedStateStore::registration_ids_get(inst, database, owner, registration_id, id_type, count, first,
                                                     obtained);
  if (id_type != kRowIdType) return QO_FUNCTION_NOT_SUPPORTED;
  DB_REGINFO reg = {};
  // Owner, table, row id column and minimum id are taken from the registry row, not from the
  // caller's database and owner arguments.
  if (int rc = S_query_registry_table_by_id(inst, registration_id, &reg)) return rc;
  if (count <= 0) {
    // The generator's base: the next id the sequence hands out.
    int64_t current = 0;
    const int rc = sequence_get_currval(inst, rowid_sequence_make_name(reg.owner, uint32_t(registration_id)),
                                            &current);
    if (rc == QO_SEQUENCE_NOEXIST) {
      // The owner's sequence is made at its first draw, above the table's ids: that is
      // the base until then. Another user's missing sequence stands.
      if (db_wstr_casecmp(inst, db_connected_user(inst).c_str(), reg.owner) != 0) return QO_TABLE_NOEXIST;
      // The larger of highest + 1 and the minimum id wins: highest 57 with minimum 100 gives 100,
      // while highest 57 with minimum 1 gives 58. A minimum of 0 or less counts as 1.
      int64_t highest = 0;
      if (int m = column_get_max_id(inst, std::u16string(reg.owner) + u"." + reg.table_name, reg.rowid_column, &highest))
        return m;
      *first = std::max<int64_t>(highest + 1, reg.minimum_id > 0 ? reg.minimum_id : 1);
      // The missing sequence is an expected state here, so success is returned instead of rc.
      return 0;
    }
    *first = current + 1;
    // A current value of 400 gives 401. Other errors from the sequence read also leave through
    // here, so *first means something only when rc is 0.
    return rc;
  }
  const int32_t block = rowid_block_size(reg);
  // The count is 64-bit but the request is 32-bit, so 3000000000 is cut to 2147483647. Callers
  // must go by *obtained, not by the count they asked for.
  const int32_t wanted = count > 2147483647 ? 2147483647 : int32_t(count);
  // The slot is passed by address, so a time written to it stays on inst for the next draw on this
  // registration.
  const int rc = rowid_range_get(inst, reg, wanted, block, int64_t(std::time(nullptr)),
                                     pipe_empty_slot(inst, registration_id), first, obtained);
  // Another user's missing sequence stands as a missing generator.
  return rc == QO_SEQUENCE_NOEXIST ? QO_TABLE_NOEXIST : rc;
}

int OraStore::registration_ids_return(DB_INSTANCE* inst, const VYRWCHAR*, const VYRWCHAR*, int32_t registration_id,
                                      int32_t id_type, int64_t first, int64_t count) {
  if (id_type > vyr::common::kIdXmlBase)
    return OraSharedStateStore::registration_ids_return(inst, nullptr, nullptr, registration_id, id_type, first, count);
  if (id_type != kRowIdType) return QO_FUNCTION_NOT_SUPPORTED;
  // Returning nothing succeeds without touching the pipe, but only after the type check: an
  // unsupported type fails even with a count of 0.
  if (count <= 0) return 0;
  return rowid_pipe_send(inst, registration_id, first, count);
}

// The base reaches only the XML branch. For row ids the sequence is reset from the registration's
// own fields.
int OraStore::registration_ids_reset(DB_INSTANCE* inst, const VYRWCHAR* database, const VYRWCHAR* owner,
                                     int32_t registration_id, int32_t id_type, int64_t base) {
  if (id_type > vyr::common::kIdXmlBase)
    return OraSharedStateStore::registration_ids_reset(inst, database, owner, registration_id, id_type, base);
  if (!inst) return QO_INVALID_POINTER;
  if (id_type != kRowIdType) return QO_FUNCTION_NOT_SUPPORTED;
  DB_REGINFO reg = {};
  if (int rc = S_query_registry_table_by_id(inst, registration_id, &reg)) return rc;
  return rowid_sequence_reset(inst, reg);
}

// The caller's buffers must hold DB_REGINFO_NAME_LEN units for database and owner and
// DB_REGINFO_TABLE_LEN for table. They are written only after the layer is found.
int OraStore::layer_table(DB_INSTANCE* inst, int32_t layer_id, VYRWCHAR* database, VYRWCHAR* owner,
                          VYRWCHAR* table) {
  if (!inst || !database || !owner || !table) return QO_INVALID_POINTER;
  QO_LAYER* layer = nullptr;
  if (int rc = DB_layer_get_info(inst, nullptr, layer_id, &layer); rc != 0) return rc;
  // A lookup can report success yet leave no layer, so this must come before the fields are read.
  if (!layer) return QO_LAYER_NOEXIST;
  vyr::core::wcopy(database, DB_REGINFO_NAME_LEN, layer->database_name);
  vyr::core::wcopy(owner, DB_REGINFO_NAME_LEN, layer->owner);
  vyr::core::wcopy(table, DB_REGINFO_TABLE_LEN, layer->table_name);
  return 0;
}

int OraStore::table_parse_name(DB_INSTANCE* inst, const VYRWCHAR* name, VYRWCHAR* database, VYRWCHAR* owner,
                               VYRWCHAR* table) {
  // The parser receives no buffer sizes, so this compile-time check ties the lengths callers
  // allocate to the longest parts. The strict comparison leaves a unit for the terminator.
  static_assert(DB_REGINFO_NAME_LEN > kOwnerPartUnits && DB_REGINFO_TABLE_LEN > kTablePartUnits);
  return DB_table_parse_name(inst, name, database, owner, table);
}

int OraStore::table_make_name(const VYRWCHAR* database, const VYRWCHAR* owner, const VYRWCHAR* table,
                              VYRWCHAR* out) {
  // Sized for the owner, one separator, the table and a terminator. The name is built here first
  // because DB_table_make_name is not told how large its output is.
  VYRWCHAR name[kOwnerPartUnits + 1 + kTablePartUnits + 1] = {};
  if (int rc = DB_table_make_name(database, owner, table, name)) return rc;
  // A name that does not fit in DB_ARCHIVE_TABLE_LEN is reported as invalid, so a shortened name
  // never passes as a success.
  if (!vyr::core::wcopy_fit(out, DB_ARCHIVE_TABLE_LEN, std::u16string(name))) return QO_INVALID_NAME;
  return 0;
}

int OraStore::archive_get_info(DB_INSTANCE* inst, int32_t archiving_id, int32_t history_id, DB_ARCHIVE_INFO* out) {
  return DB_archive_get_info(inst, archiving_id, history_id, out);
}

}  // namespace vyr::ora
