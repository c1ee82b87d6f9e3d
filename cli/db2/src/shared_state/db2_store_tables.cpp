// The shared state's set-up on DB2: the catalogue sequences and the shared-state tables
// made present, the rows of vanished connections purged, and the figures of the engine's
// tables the manager answers.
#include <iterator>
#include <string>

#include "catalog/db2_names.h"
#include "catalog/db2_probes.h"
#include "connection/db2_errors.h"
#include "connection/db2_execute.h"
#include "connection/db2_instance.h"
#include "shared_state/db2_lock_time.h"
#include "shared_state/db2_procedures.h"
#include "shared_state/db2_sequences.h"
#include "shared_state/db2_store.h"
#include "transactions/db2_transactions.h"
#include "vyr/cli/shared_state/table_figures.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::db2 {

namespace {

using std::u16string;

// "<what>\nError: %d\nDBMS error code: %d\n<message>\n<text>\n" at level 0.
void print_failure(DB_INSTANCE* inst, const char* what, const u16string& name, int rc) {
  // The code and texts printed are those the last call left in the instance, so this is called
  // straight after the failure, before another statement can replace them.
  const DB_XERR& x = inst->common.xerr;
  // The arguments have to match the format: a table message holds %U and then %d and needs a name,
  // while a sequence message holds %d alone and needs an empty name. A mix-up would shift the
  // arguments.
  if (name.empty()) MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, what, rc);
  else MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, what, name.c_str(), rc);
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DBMS error code: %d\n%U\n%U\n", x.dbms_code, x.message, x.text);
}

// Ties a sequence to the catalogue column whose ids it hands out, so that a sequence made late can
// start above the ids already stored. The message takes the error code alone.
struct CatalogueSequence {
  const char16_t* name;
  SystemTable table;
  const char16_t* column;
  const char* message;
};

// Worked through from the top, stopping at the first failure. The connection sequence is kept
// apart because it has no column to start from. object_id_get holds its own list of these seven
// names, so a sequence added here is not handed out there until that list has it too.
constexpr CatalogueSequence kSequences[] = {
    {kLayerIdSequence, SystemTable::kLayers, u"LAYER_ID", "ERROR in creating LAYERS sequence.\nError: %d\n"},
    {kTableIdSequence, SystemTable::kTableRegistry, u"REGISTRATION_ID", "ERROR in creating REGISTRY sequence.\nError: %d\n"},
    {kRasterColumnIdSequence, SystemTable::kRasterColumns, u"RASTERCOLUMN_ID",
     "ERROR in creating RASTER COLUMN sequence.\nError: %d\n"},
    {kStateIdSequence, SystemTable::kStates, u"STATE_ID", "ERROR in creating STATE sequence.\nError: %d\n"},
    {kVersionIdSequence, SystemTable::kVersions, u"VERSION_ID", "ERROR in creating VERSION sequence.\nError: %d\n"},
    {kMetadataIdSequence, SystemTable::kMetadata, u"RECORD_ID", "ERROR in creating METADATA sequence.\nError: %d\n"},
    {kLocatorIdSequence, SystemTable::kLocators, u"LOCATOR_ID", "ERROR in creating LOCATOR sequence.\nError: %d\n"},
};
constexpr char kConnectionSequenceMessage[] = "ERROR in creating CONNECTION sequence.\nError: %d\n";
constexpr int64_t kNoMaximum = INT64_MAX;

// A missing sequence made one above its column's largest id; the connection ids start at
// 1 and cycle.
int sequence_present(DB_INSTANCE* inst, const char16_t* name, const u16string& table, const char16_t* column) {
  // Any answer other than "does not exist" goes back as it is: 0 for a sequence already there,
  // which is left untouched, or the failure of the test itself.
  const int exists = db_sequence_exists(inst, name);
  if (exists != QO_SEQUENCE_NOEXIST) return exists;
  // A null column means there is no stored id to start above, so the table's name is not read and
  // may be empty.
  if (!column) return db_sequence_create(inst, name, 1, 1, kNoMaximum, true, 1);
  int64_t largest = 0;
  // With 41 as the largest stored id the new sequence starts at 42, so it does not hand out an id
  // that a row already has. Unlike the connection ids these do not cycle, since coming round to 1
  // would meet stored rows again.
  if (int rc = db_table_get_max_id(inst, table, column, &largest)) return rc;
  return db_sequence_create(inst, name, largest + 1, 1, kNoMaximum, false, 1);
}

// The shared-state tables, in the order they are made.
struct SharedTable {
  SystemTable table;
  // Starts with a blank and ends with one, because the table's name is put directly before it and
  // the storage text directly after it.
  const char16_t* create;  // the CREATE text after the table's name
};

// A change to a text here reaches new tables only; one that already exists is changed by
// older_layout_upgrade, which needs the matching step. The lock tables' keys include lock_type, so
// one connection can have rows of different types for the same object, but not two equal ones. The
// lock_time default fills the column for inserts that do not name it.
constexpr SharedTable kTables[] = {
    {SystemTable::kLayerLocks,
     u" (vyr_id INTEGER NOT NULL, layer_id   INTEGER NOT NULL, autolock   CHAR(1) NOT NULL, lock_type  CHAR(1) NOT "
     u"NULL, lock_time  TIMESTAMP NOT NULL " VYR_DB2_LOCK_TIME_DEFAULT u", minx       INTEGER, miny       INTEGER, "
     u"maxx       INTEGER, maxy       INTEGER, CONSTRAINT layer_locks_pk PRIMARY KEY (vyr_id, layer_id, autolock, "
     u"lock_type)) "},
    {SystemTable::kStateLocks,
     u" (vyr_id  INTEGER NOT NULL, state_id   BIGINT NOT NULL, autolock   CHAR(1) NOT NULL, lock_type  CHAR(1) NOT "
     u"NULL, lock_time  TIMESTAMP NOT NULL " VYR_DB2_LOCK_TIME_DEFAULT u", CONSTRAINT state_locks_pk PRIMARY KEY "
     u"(vyr_id, state_id, autolock, lock_type)) "},
    {SystemTable::kTableLocks,
     u" (vyr_id INTEGER NOT NULL, registration_id   INTEGER NOT NULL, lock_type         CHAR(1) NOT NULL, lock_time  "
     u"TIMESTAMP NOT NULL " VYR_DB2_LOCK_TIME_DEFAULT u", CONSTRAINT table_locks_pk PRIMARY KEY (vyr_id, "
     u"registration_id, lock_type)) "},
    {SystemTable::kObjectLocks,
     u" (vyr_id INTEGER NOT NULL, object_id        INTEGER NOT NULL, object_type      INTEGER NOT NULL, "
     u"application_id   INTEGER NOT NULL, autolock         CHAR(1) NOT NULL, lock_type        CHAR(1) NOT NULL, "
     u"lock_time  TIMESTAMP NOT NULL " VYR_DB2_LOCK_TIME_DEFAULT u", CONSTRAINT object_locks_pk PRIMARY KEY (vyr_id, "
     u"object_id, object_type, application_id, autolock, lock_type)) "},
    {SystemTable::kProcessInformation,
     u" (      vyr_id          INTEGER NOT NULL,      app_id          VARCHAR(128) NOT NULL,      server_id       "
     u"INTEGER NOT NULL,      start_time      TIMESTAMP NOT NULL,      rcount          INTEGER NOT NULL,      wcount  "
     u"        INTEGER NOT NULL,      opcount         INTEGER NOT NULL,      numlocks        INTEGER NOT NULL,      "
     u"fb_partial      INTEGER NOT NULL,      fb_count        INTEGER NOT NULL,      fb_fcount       INTEGER NOT "
     u"NULL,      fb_kbytes       INTEGER NOT NULL,      owner           VARCHAR(30) NOT NULL,      direct_connect  "
     u"VARCHAR(1) NOT NULL,      sysname         VARCHAR(32) NOT NULL,      nodename        VARCHAR(256) NOT NULL,  "
     u"    xdr_needed      VARCHAR(1) NOT NULL,      CONSTRAINT process_pk PRIMARY KEY (vyr_id)) "},
    {SystemTable::kTablesModified,
     u" (table_name VARCHAR(32) NOT NULL,      time_last_modified  TIMESTAMP NOT NULL,      CONSTRAINT "
     u"tables_modified_pk PRIMARY KEY (table_name)) "},
    {SystemTable::kLineagesModified,
     u"   (lineage_name       BIGINT NOT NULL,  time_last_modified  TIMESTAMP NOT NULL, CONSTRAINT lineages_mod_pk "
     u"PRIMARY KEY (lineage_name) ) "},
};

// The rows of a new TABLES_MODIFIED: the stamped catalogue tables by their bare names.
constexpr const char16_t* kStampedTables[] = {u"LAYERS",      u"TABLE_REGISTRY",      u"VYR_XML_COLUMNS",
                                              u"RASTER_COLUMNS", u"HISTORICAL_ARCHIVES", u"VYR_ARCHIVES"};

int run(DB_INSTANCE* inst, const u16string& sql) {
  // A statement that answers "no row" has still done its work, so that code counts as success.
  const int rc = db_execute_ddlsql(inst, sql, true, 1);
  return rc == kDb2NoRow ? 0 : rc;
}

// A stamp row: the table's name bound, the DBMS's time.
int insert_stamp_row(DB_INSTANCE* inst, const u16string& table, const char16_t* name) {
  // Each row is committed by itself. If the third insert fails, two rows stay behind, and the next
  // set-up sees a count other than six and makes the table again.
  vyr::odbc::CliCursor st;
  const vyr::common::CursorParam params[] = {{DB_CT_NSTRING, 32}};
  int rc = st.prepareWithParams(inst, nullptr, u"INSERT INTO " + table + u" VALUES (?,CURRENT TIMESTAMP)", params);
  if (rc == 0) rc = st.setWString(1, 0, name);
  if (rc == 0) rc = st.execute();
  if (rc == 0) rc = st.commit();
  // The cursor holds its own error; copying it to the instance lets the caller's print_failure
  // show it.
  if (rc != 0) db_instance_set_cursor_xerr(inst, st.lastError());
  return rc;
}

// CREATE with the storage text, then the rows a new stamps table holds, then SELECT to
// everyone.
int create_table(DB_INSTANCE* inst, const SharedTable& t, const DB_SYSTAB_STORAGE_CONFIG* st) {
  const u16string name = db_make_system_table_name(inst, t.table);
  u16string sql = u"CREATE TABLE " + name + t.create;
  // The storage text is added only when a configuration was given, has reached the filled state
  // and has text for this table group; otherwise DB2's own defaults place the table.
  if (st && st->state >= DB_SYSTAB_STORAGE_FILLED && st->text[DB_SYSTAB_B_STORAGE][0])
    sql += vyr::core::wstr(st->text[DB_SYSTAB_B_STORAGE]);
  if (int rc = run(inst, sql)) return rc;
  // The other tables start empty; this one has to hold its six rows, since shared_state_create
  // judges its layout by the row count.
  if (t.table == SystemTable::kTablesModified)
    for (const char16_t* row : kStampedTables)
      if (int rc = insert_stamp_row(inst, name, row)) return rc;
  return run(inst, u"GRANT SELECT ON " + name + u" TO PUBLIC");
}

// The object locks leave the switch by break, so the return after it serves them and also a value
// outside the list.
SystemTable counted_table(vyr::sm::SmCountedTable table) {
  switch (table) {
    case vyr::sm::SM_COUNT_PROCESSES: return SystemTable::kProcessInformation;
    case vyr::sm::SM_COUNT_LAYER_LOCKS: return SystemTable::kLayerLocks;
    case vyr::sm::SM_COUNT_LAYERS: return SystemTable::kLayers;
    case vyr::sm::SM_COUNT_REGISTRATIONS: return SystemTable::kTableRegistry;
    case vyr::sm::SM_COUNT_STATE_LOCKS: return SystemTable::kStateLocks;
    case vyr::sm::SM_COUNT_TABLE_LOCKS: return SystemTable::kTableLocks;
    case vyr::sm::SM_COUNT_OBJECT_LOCKS: break;
  }
  return SystemTable::kObjectLocks;
}

// The second argument is left unread: this policy answers for the VERSIONS table whatever is
// asked.
u16string figure_table(const DB_INSTANCE* inst, std::u16string_view) {
  return db_make_system_table_name(inst, SystemTable::kVersions);
}
const VYRWCHAR* admin_user(const DB_INSTANCE*) { return kAdminSchema; }

// The DEFAULT version's read of the CLI family (it runs no statement of its own).
const vyr::cli::TableFigurePolicy kDefaultVersion{nullptr, figure_table, admin_user};

bool is_lock_table(SystemTable table) {
  return table == SystemTable::kLayerLocks || table == SystemTable::kStateLocks || table == SystemTable::kTableLocks ||
         table == SystemTable::kObjectLocks;
}

}  // namespace

// A table made by an older release: a lock table without lock_time gets the column,
// PROCESS_INFORMATION loses its unique constraint and gets the wide app_id.
int Db2SharedStateStore::older_layout_upgrade(DB_INSTANCE* inst, SystemTable table) {
  // Called for tables that were found present, so each branch first tests the layout and changes
  // it only if it is old. A second run therefore finds nothing to do.
  const u16string name = db_make_system_table_name(inst, table);
  if (is_lock_table(table)) {
    int rc = db_table_check_columns(inst, u"lock_time", name);
    // A missing column is the expected sign of an old table; the result of adding it replaces that
    // code, and only what is still non-zero is reported.
    if (rc == QO_COLUMN_NOEXIST) rc = lock_time_column_add(inst, table);
    if (rc != 0) print_failure(inst, "ERROR in upgrading %U.\nError: %d\n", name, rc);
    return rc;
  }
  // The two stamp tables need no step here and answer 0.
  if (table != SystemTable::kProcessInformation) return 0;
  int rc = pinfo_table_check(inst);
  // These two answers mark the old layout and are not failures. Any other non-zero answer skips
  // the upgrade and is reported as it stands.
  if (rc == kDb2ConstraintExists || rc == QO_NAME_TOO_LONG) rc = pinfo_table_upgrade(inst);
  if (rc != 0) print_failure(inst, "ERROR in altering %U.\nError: %d\n", name, rc);
  return rc;
}

int Db2SharedStateStore::default_state_get(DB_INSTANCE* inst, int64_t* state_id) {
  if (!inst || !state_id) return QO_INVALID_POINTER;
  return vyr::cli::db_shared_default_state(kDefaultVersion, inst, state_id);
}

// Can be run again on a finished set-up: objects already present are kept, apart from a stamps
// table with the wrong number of rows. The first failure returns at once without undoing earlier
// steps; a later run tests every object again and makes those still absent.
int Db2SharedStateStore::shared_state_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) {
  if (!inst) return QO_INVALID_POINTER;
  for (const CatalogueSequence& s : kSequences) {
    const int rc = sequence_present(inst, s.name, db_make_system_table_name(inst, s.table), s.column);
    if (rc != 0) {
      print_failure(inst, s.message, u"", rc);
      // Compares pointers, not text, which works because the entry was filled from this same
      // constant. For the layer sequence the caller gets the general QO_FAILURE, and the exact
      // code is found in the log only.
      return s.name == kLayerIdSequence ? QO_FAILURE : rc;
    }
  }
  if (int rc = sequence_present(inst, kConnectionIdSequence, u"", nullptr)) {
    print_failure(inst, kConnectionSequenceMessage, u"", rc);
    return rc;
  }
  for (const SharedTable& t : kTables) {
    const u16string name = db_make_system_table_name(inst, t.table);
    int64_t rows = 0;
    // The row count doubles as the test for existence: QO_TABLE_NOEXIST leads to the creation, and
    // the number itself matters only for TABLES_MODIFIED.
    int rc = db_table_get_row_count(inst, name, &rows);
    if (rc == QO_TABLE_NOEXIST) {
      if ((rc = create_table(inst, t, st)) != 0) {
        print_failure(inst, "ERROR in creating %U.\nError: %d\n", name, rc);
        return rc;
      }
      // A table just made has the current layout, so the upgrade is passed over.
      continue;
    }
    if (rc != 0) {
      print_failure(inst, "ERROR in testing %U's existence.\nError: %d\n", name, rc);
      return rc;
    }
    // Stamps of another layout are made again: they only tell connections what moved.
    if (t.table == SystemTable::kTablesModified && rows != int64_t(std::size(kStampedTables))) {
      // The new table is made only if the drop succeeded. A table with five rows, as an
      // interrupted fill leaves it, is replaced, while one with six is kept without its names
      // being compared.
      if ((rc = run(inst, u"DROP TABLE " + name)) != 0 || (rc = create_table(inst, t, st)) != 0) {
        print_failure(inst, "ERROR in creating %U.\nError: %d\n", name, rc);
        return rc;
      }
      continue;
    }
    // No message here, since the upgrade has already printed its own failure.
    if (int upgrade = older_layout_upgrade(inst, t.table)) return upgrade;
  }
  // Reached only when every sequence and table is in place.
  return db_commit_ddlsql(inst);
}

int Db2SharedStateStore::lock_and_process_tables_purge(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  // Without system tables there are no rows to purge, so this is success and not an error.
  if (!inst->has_system_tables) return 0;
  Db2ProcCall call{u"vyr_purge_pinfo", db_call_text(u"vyr_purge_pinfo", 3), {proc_wide(vyr::core::wstr(inst->database))}};
  call.order = Db2CallOrder::kCommitFirstNoRollback;
  return db_call_procedure(inst, call);
}

int Db2SharedStateStore::row_count(DB_INSTANCE* inst, vyr::sm::SmCountedTable table, int64_t* count) {
  if (!inst || !count) return QO_INVALID_POINTER;
  // Counted in the database at each call; nothing is kept between calls.
  return db_table_get_row_count(inst, db_make_system_table_name(inst, counted_table(table)), count);
}

int Db2SharedStateStore::largest_id(DB_INSTANCE* inst, vyr::sm::SmLargestId which, int64_t* id) {
  // The figure comes from the stored rows and not from the sequence. If the sequence has handed
  // out 57 but the highest stored row has 52, the answer is 52.
  if (!inst || !id) return QO_INVALID_POINTER;
  switch (which) {
    case vyr::sm::SM_LARGEST_LAYER_ID:
      return db_table_get_max_id(inst, db_make_system_table_name(inst, SystemTable::kLayers), u"layer_id", id);
    case vyr::sm::SM_LARGEST_REGISTRATION_ID:
      return db_table_get_max_id(inst, db_make_system_table_name(inst, SystemTable::kTableRegistry),
                                 u"registration_id", id);
    case vyr::sm::SM_LARGEST_RASTERCOLUMN_ID:
      return db_table_get_max_id(inst, db_make_system_table_name(inst, SystemTable::kRasterColumns),
                                 u"rastercolumn_id", id);
  }
  // A selector outside the three is refused, and *id is left as the caller had it.
  return QO_INVALID_PARAM_VALUE;
}

int Db2SharedStateStore::object_id_get(DB_INSTANCE* inst, int32_t id_type, int64_t* id) {
  if (!inst || !id) return QO_INVALID_POINTER;
  *id = 0;
  // Object-id types 5 to 11: layers, registrations, raster columns, states, versions,
  // metadata records, locators.
  static constexpr const char16_t* kByType[] = {kLayerIdSequence,  kTableIdSequence,    kRasterColumnIdSequence,
                                                kStateIdSequence,  kVersionIdSequence,  kMetadataIdSequence,
                                                kLocatorIdSequence};
  // Guards the index below: type 5 gives entry 0, the layers, type 8 gives entry 3, the states,
  // and type 11 gives entry 6, the locators. A refused type leaves *id at 0.
  if (id_type < 5 || id_type > 11) return QO_FAILURE;
  // A value taken from a DB2 sequence is not given back by a rollback, so gaps in the ids are
  // normal.
  return db_sequence_get_next(inst, kByType[id_type - 5], id);
}

}  // namespace vyr::db2
