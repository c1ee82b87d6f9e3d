// The shared-state manager's store on PostgreSQL: the part on the shared tables (process
// rows, locks, stamps, id generators) is PgSharedTablesStore's, in shared_state/; this
// completes it with the connection's answers and what needs the folders above that one
// (registry, XML and raster columns, set-up and upgrade, archives).
#include "instance/pg_sm_store.h"

#include <cstring>
#include <string>

#include "statement/pg_cursor.h"
#include "statement/pg_dbms.h"
#include "shared_state/pg_id_generators.h"
#include "shared_state/pg_shared_tables_store.h"
#include "statement/pg_names.h"
#include "shared_state/pg_pinfo.h"
#include "raster_store/pg_raster_store.h"
#include "registry/pg_registration.h"
#include "statement/pg_session.h"
#include "shared_state/pg_shared_tables.h"
#include "tables/pg_table_catalog.h"
#include "catalog/pg_systab_util.h"
#include "connection/pg_text.h"
#include "statement/pg_trans.h"
#include "statement/pg_warm.h"
#include "instance/pg_upgrade.h"
#include "layers/pg_layer_cache.h"
#include "xml/pg_xml.h"
#include "vyr/errors.h"

namespace vyr::pg {
namespace {

using vyr::sm::SmCountedTable;
using vyr::sm::SmLargestId;

// Rows of an admin-schema table, counted on the secondary connection.
int count_rows(DB_INSTANCE* inst, const char* table, int64_t* rows) {
  *rows = 0;
  std::u16string sql = from_utf8("select count(*) from " + db_systab_name(inst, table));
  // The count starts at 0 and is filled by the select, so a failed read leaves the caller with 0
  // and the error code.
  int rc = db_select_int64_secondary(inst, sql.c_str(), rows);
  // The commit ends the secondary connection's read transaction whether or not the select worked.
  // Its own result is dropped: the caller gets the select's.
  db_trans_commit_secondary(inst);
  return rc;
}

// Holds no data of its own: each answer comes from the DB_INSTANCE passed in or from the database,
// which lets one object serve every connection. Most overrides only forward; those with a body
// check ranges, build a name or choose the connection to read on.
class PgSharedStateStore final : public PgSharedTablesStore {
 public:
  // The three answers from the open connection tolerate a null instance and then say 0 or a null
  // pointer, so a caller of server_config must be ready for null.
  int has_system_tables(DB_INSTANCE* inst) override { return inst && inst->open.system_tables ? 1 : 0; }
  int is_read_only(DB_INSTANCE* inst) override { return inst && inst->open.read_only ? 1 : 0; }
  const DB_SERVER_CONFIG* server_config(DB_INSTANCE* inst) override { return inst ? inst->open.config : nullptr; }
  int32_t current_vyr_id(DB_INSTANCE* inst) override { return db_get_current_vyr_id(inst); }
  void set_vyr_id(DB_INSTANCE* inst, int32_t id) override { db_set_vyr_id(inst, id); }

  int shared_state_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) override {
    return DB_instance_shared_memory_create(inst, st);
  }
  int shared_state_convert(DB_INSTANCE* inst, int32_t whole_instance, const RELEASE_RECORD* old,
                           VYR_ERRLOG* log) override {
    return db_instance_upgrade(inst, whole_instance, old, log);
  }

  // The enum value is used directly as an index into kTables, so the array must keep the order of
  // SmCountedTable: value 2, for example, counts the rows of vyr_layers. A new enum value needs
  // its table at the same position, otherwise it is refused as out of range.
  int row_count(DB_INSTANCE* inst, SmCountedTable table, int64_t* count) override {
    static const char* const kTables[] = {"vyr_process_information", "vyr_layer_locks", "vyr_layers",
                                          "vyr_table_registry",      "vyr_state_locks", "vyr_table_locks",
                                          "vyr_object_locks"};
    *count = 0;
    if (!inst || table < 0 || table >= int32_t(std::size(kTables))) return QO_INVALID_PARAM_VALUE;
    return count_rows(inst, kTables[table], count);
  }
  // Works like row_count, with a table and its id column per enum value: index 1 reads the largest
  // registration_id of vyr_table_registry. The catalogue helper delivers 32 bits, which are
  // widened only on success, so a failure leaves 0 in the result.
  int largest_id(DB_INSTANCE* inst, SmLargestId which, int64_t* id) override {
    static const char* const kTables[][2] = {
        {"vyr_layers", "layer_id"}, {"vyr_table_registry", "registration_id"}, {"vyr_raster_columns", "rastercolumn_id"}};
    *id = 0;
    if (!inst || which < 0 || which >= int32_t(std::size(kTables))) return QO_INVALID_PARAM_VALUE;
    int32_t n = 0;
    int rc = db_table_get_max_id(inst, db_systab_name(inst, kTables[which][0]).c_str(), kTables[which][1], &n);
    if (rc == 0) *id = n;
    return rc;
  }
  // Takes a range of one id from the generator of this type, the same generator call family that
  // registration_ids_get uses for whole blocks.
  int object_id_get(DB_INSTANCE* inst, int32_t id_type, int64_t* id) override {
    return db_generator_get_range(inst, id_type, 1, id);
  }
  // State id of the admin's DEFAULT version.
  int default_state_get(DB_INSTANCE* inst, int64_t* state) override {
    std::u16string sql = from_utf8(db_default_state_sql(inst));
    int rc = db_select_int64_secondary(inst, sql.c_str(), state);
    // On success the commit's result is the method's result, so a state that was read can still
    // come back with an error. On failure the transaction is rolled back and the read's own code
    // is kept.
    if (rc == 0) return db_trans_commit_secondary(inst);
    db_trans_rollback_secondary(inst);
    return rc;
  }

  int table_touch(DB_INSTANCE* inst, int32_t which, int64_t* when) override {
    return db_stamp_touch(inst, which, when);
  }
  int opening_reads_take(DB_INSTANCE* inst, SmOpeningReads* out) override {
    if (!inst || !out) return QO_INVALID_POINTER;
    // Settling has to come before the take, which would otherwise look for rows that the warm-up
    // has not yet collected.
    if (inst->primary_warming) db_primary_warm_settle(inst);  // its rows may still be on their way
    return db_opening_reads_take(inst, out);
  }
  int dbms_current_time(DB_INSTANCE* inst, int64_t* now) override { return DB_dbms_current_time(inst, now); }

  int registration_get_by_id(DB_INSTANCE* inst, int32_t registration_id, DB_REGINFO* out) override {
    return db_registry_get_by_id(inst, registration_id, out);
  }
  // Joins the three parts into one name and looks the registration up by it. A name that cannot be
  // built ends the call before anything is sent to the server.
  int registration_get_by_parts(DB_INSTANCE* inst, const VYRWCHAR* database, const VYRWCHAR* owner,
                                const VYRWCHAR* table, DB_REGINFO* out) override {
    VYRWCHAR name[PG_OBJECT_NAME_LEN] = {};
    int rc = DB_table_make_name(database, owner, table, name);
    if (rc != 0) return rc;
    // A registration read is the first catalogue read of a request on a table: its
    // describe's columns and the layer row its layer look-up reads are asked for on the
    // primary while the secondary reads it, and the column registry's rows come in the
    // registration read's own round trip.
    if (inst->open.system_tables && !inst->primary_warming) {
      // The layer statement is prepared first because it travels with the column request: its
      // address is handed over only if db_layer_row_ahead filled it. If the send is refused, the
      // layer row is dropped again, so that nobody later waits for an answer that was never
      // requested.
      PgWarmStatement layer("");
      const bool with_layer = db_layer_row_ahead(inst, name, &layer);
      if (!db_table_columns_send_ahead(inst, name, with_layer ? &layer : nullptr)) db_layer_row_ahead_drop(inst);
    }
    rc = db_registry_get_by_name(inst, name, out, true);
    // Runs whatever the registration read returned, since the layer row was asked for separately;
    // the read's code is still what the caller gets.
    db_layer_row_ahead_mark(inst);
    return rc;
  }
  int registration_scan_by_bitmap(DB_INSTANCE* inst, int32_t start, const MUB_BITMAP* bitmap,
                                  DB_REGINFO* out) override {
    return S_registration_scan_by_bitmap(inst, start, bitmap, out);
  }
  int registration_scan(DB_INSTANCE* inst, int32_t start, DB_REGINFO* out) override {
    return DB_registration_scan(inst, start, out);
  }
  int registration_scan_modified(DB_INSTANCE* inst, int32_t start, int64_t low_state, int64_t high_state,
                                 int64_t lineage, DB_REGINFO* out) override {
    return S_registration_scan_modified(inst, start, low_state, high_state, lineage, out);
  }
  // Ids of a registered table come from a function of that table, whose name is made from the
  // owner and the registration id; the database part is not used. The count obtained is reported
  // separately because it may differ from the count asked for, and both outputs are 0 if the call
  // stops early.
  int registration_ids_get(DB_INSTANCE* inst, const VYRWCHAR*, const VYRWCHAR* owner, int32_t registration_id,
                           int32_t id_type, int64_t count, int64_t* first, int64_t* obtained) override {
    *first = 0;
    *obtained = 0;
    if (count > INT32_MAX || count < INT32_MIN) return QO_INVALID_PARAM_VALUE;  // the generator counts in 32 bits
    VYRWCHAR fn[PG_OBJECT_NAME_LEN] = {};
    int rc = db_make_get_ids_procedure_name(owner, registration_id, fn);
    if (rc != 0) return rc;
    int32_t got = 0;
    rc = db_generator_get_range(inst, id_type, fn, int32_t(count), first, &got);
    *obtained = got;
    return rc;
  }
  // The counterpart of registration_ids_get: it builds the name of the table's return function
  // from the same owner and registration id, and hands back the block of count ids that begins at
  // first.
  int registration_ids_return(DB_INSTANCE* inst, const VYRWCHAR*, const VYRWCHAR* owner, int32_t registration_id,
                              int32_t id_type, int64_t first, int64_t count) override {
    if (count > INT32_MAX || first > INT32_MAX) return QO_INVALID_PARAM_VALUE;
    VYRWCHAR fn[PG_OBJECT_NAME_LEN] = {};
    int rc = db_make_return_ids_procedure_name(owner, registration_id, fn);
    if (rc != 0) return rc;
    return db_generator_return_range(inst, id_type, fn, int32_t(count), first);
  }
  // Read in the caller's transaction: a truncate that it holds shows.
  int raster_id_next(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column, int32_t band,
                     int64_t (*start)(void*, const QO_RASTERCOLUMN*), void* user, int64_t* id) override {
    return db_raster_id_next(inst, column, band, start, user, id);
  }
  int raster_ids_drop(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column, int32_t band) override {
    return db_raster_ids_drop(inst, column, band);
  }
  // COALESCE turns the null maximum of an empty document table into 0, and an aggregate without
  // GROUP BY yields one row even then, so there is no "no rows" case to translate. Unlike the two
  // look-ups below, it neither selects connection 1 nor ends a transaction.
  int xml_largest_doc_id(DB_INSTANCE* inst, const DB_REGINFO* registration, int32_t column_id,
                         int64_t* id) override {
    *id = 0;
    DBCursor cur;
    std::u16string sql = from_utf8("SELECT COALESCE(MAX(vyr_xml_id), 0)::bigint FROM " +
                                   db_xml_doc_table_name(*registration, column_id));
    int rc = cur.prepareWithParams(inst, nullptr, sql.c_str(), 0, nullptr);
    if (rc == 0) rc = cur.executeDiscard();
    int ind = 0;
    if (rc == 0) rc = cur.getInt64(1, &ind, id);
    cur.close();
    return rc;
  }
  int xml_column_id(DB_INSTANCE* inst, int32_t registration_id, const VYRWCHAR* column,
                    int32_t* column_id) override {
    *column_id = 0;
    DBCursor cur;
    // The look-up runs on connection 1 without a savepoint, and the commit below ends its
    // transaction, so the caller's work on the primary connection is not committed along with it.
    cur.useConnection(1);
    cur.disableSavepoint();
    static const PgParamDef defs[2] = {{PG_CT_INTEGER, 4}, {PG_CT_NSTRING, 32}};
    // Both sides are lowered, so the column is found however the caller spells its case.
    std::u16string sql = from_utf8("SELECT column_id FROM " + db_systab_name(inst, "vyr_xml_columns") +
                                   " WHERE registration_id = $1 AND lower(column_name) = lower($2)");
    int rc = cur.prepareWithParams(inst, nullptr, sql.c_str(), 2, defs);
    if (rc == 0) rc = cur.setInt(1, 0, registration_id);
    if (rc == 0) rc = cur.setWString(2, 0, column);
    if (rc == 0) rc = cur.executeDiscard();
    int ind = 0;
    if (rc == 0) cur.getInt(1, &ind, column_id);
    cur.close();
    db_trans_commit_secondary(inst);
    // A missing row means that the column is not registered as XML, and the caller is told that
    // instead of the cursor's end-of-rows code. Other errors pass through unchanged.
    return rc == QO_NO_MORE_ROWS ? QO_NOT_XML_COLUMN : rc;
  }
  // The table of a layer, read from the layers table by its id.
  int layer_table(DB_INSTANCE* inst, int32_t layer_id, VYRWCHAR* database, VYRWCHAR* owner,
                  VYRWCHAR* table) override {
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
    // The three buffers are written only when a row was fetched, and must have room for
    // DB_REGINFO_NAME_LEN, DB_REGINFO_NAME_LEN and DB_REGINFO_TABLE_LEN characters. After an error
    // they hold what the caller put there.
    if (rc == 0) {
      cur.getWString(1, &ind, database, DB_REGINFO_NAME_LEN);
      cur.getWString(2, &ind, owner, DB_REGINFO_NAME_LEN);
      cur.getWString(3, &ind, table, DB_REGINFO_TABLE_LEN);
    }
    cur.close();
    db_trans_commit_secondary(inst);
    return rc == QO_NO_MORE_ROWS ? QO_LAYER_NOEXIST : rc;
  }

  int table_parse_name(DB_INSTANCE* inst, const VYRWCHAR* name, VYRWCHAR* database, VYRWCHAR* owner,
                       VYRWCHAR* table) override {
    // The parser gets bare pointers and cannot see how long the caller's buffers are. This stops
    // the build if a part's length ever outgrows the DB_REGINFO length that callers of this
    // interface use.
    static_assert(DB_REGINFO_NAME_LEN >= PG_DB_PART_LEN && DB_REGINFO_NAME_LEN >= PG_OWNER_PART_LEN &&
                  DB_REGINFO_TABLE_LEN >= PG_TABLE_PART_LEN);
    return DB_table_parse_name(inst, name, database, owner, table);
  }
  int table_make_name(const VYRWCHAR* database, const VYRWCHAR* owner, const VYRWCHAR* table,
                      VYRWCHAR* out) override {
    VYRWCHAR name[PG_OBJECT_NAME_LEN] = {};
    int rc = DB_table_make_name(database, owner, table, name);
    if (rc != 0) return rc;
    std::u16string full = name;
    // The name is built in a larger local buffer first, and out is written only once it is known
    // to fit. The terminating zero needs a place too, so the longest name accepted has
    // DB_ARCHIVE_TABLE_LEN - 1 characters.
    if (full.size() >= DB_ARCHIVE_TABLE_LEN) return QO_INVALID_NAME;
    std::memcpy(out, full.c_str(), (full.size() + 1) * sizeof(VYRWCHAR));
    return 0;
  }
  int archive_get_info(DB_INSTANCE* inst, int32_t archiving_id, int32_t history_id,
                       DB_ARCHIVE_INFO* out) override {
    return DB_archive_get_info(inst, archiving_id, history_id, out);
  }
};

}  // namespace

// The store is made on the first call and lives until the program ends; C++ guarantees that
// threads racing for that first call get one object. Callers share the reference and must not
// delete it.
vyr::sm::SharedStateStore& db_shared_state_store() {
  static PgSharedStateStore store;
  return store;
}

}  // namespace vyr::pg

// Entry point with C linkage, so no exception may leave it: whatever is thrown inside is reported
// as QO_OUT_OF_MEMORY. A database without system tables has nothing to purge and counts as
// success.
extern "C" int DB_pinfo_purge_unused(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  if (!inst->open.system_tables) return 0;
  try {
    return vyr::pg::db_shared_state_store().lock_and_process_tables_purge(inst);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}
