// The shared-state tables on Informix: each made in one statement with its key as the
// last element, the B_STORAGE clause (checked) after it, then read granted to PUBLIC; the
// routines are the only writers. The set-up makes the missing ones and brings older ones
// up to date.
#include "shared_state/ifx_sm_tables.h"

#include <string>

#include "catalog/ifx_names.h"
#include "catalog/ifx_probes.h"
#include "catalog/ifx_system_ddl.h"
#include "connection/ifx_cli_profile.h"
#include "connection/ifx_statement.h"
#include "shared_state/ifx_sequences.h"
#include "shared_state/ifx_sm_figures.h"
#include "shared_state/ifx_sm_store.h"
#include "vyr/backend_api.h"
#include "vyr/column_def.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::informix {

namespace {

using std::u16string;

constexpr char16_t kLockTime[] = u"lock_time DATETIME YEAR TO SECOND DEFAULT CURRENT YEAR TO SECOND NOT NULL";

u16string columns(SharedTable table) {
  const u16string lock_time = kLockTime;
  switch (table) {
    case SharedTable::kLayerLocks:
      return u"vyr_id INTEGER NOT NULL, layer_id INTEGER NOT NULL, autolock CHAR(1) NOT NULL, lock_type CHAR(1) NOT "
             u"NULL, " + lock_time + u", minx INTEGER, miny INTEGER, maxx INTEGER, maxy INTEGER, PRIMARY KEY (vyr_id, "
             u"layer_id, autolock, lock_type) CONSTRAINT layer_locks_pk";
    case SharedTable::kStateLocks:
      return u"vyr_id INTEGER NOT NULL, state_id BIGINT NOT NULL, autolock CHAR(1) NOT NULL, lock_type CHAR(1) NOT "
             u"NULL, " + lock_time + u", PRIMARY KEY (vyr_id, state_id, autolock, lock_type) CONSTRAINT state_locks_pk";
    case SharedTable::kTableLocks:
      return u"vyr_id INTEGER NOT NULL, registration_id INTEGER NOT NULL, lock_type CHAR(1) NOT NULL, " + lock_time +
             u", PRIMARY KEY (vyr_id, registration_id, lock_type) CONSTRAINT table_locks_pk";
    case SharedTable::kObjectLocks:
      return u"vyr_id INTEGER NOT NULL, object_id INTEGER NOT NULL, object_type INTEGER NOT NULL, application_id "
             u"INTEGER NOT NULL, autolock CHAR(1) NOT NULL, lock_type CHAR(1) NOT NULL, " + lock_time +
             u", PRIMARY KEY (vyr_id, object_id, object_type, application_id, autolock, lock_type) CONSTRAINT "
             u"object_locks_pk";
    case SharedTable::kProcessInformation:
      return u"vyr_id INTEGER NOT NULL, spid INTEGER NOT NULL, server_id INTEGER NOT NULL, start_time DATETIME YEAR "
             u"TO SECOND NOT NULL, rcount INTEGER NOT NULL, wcount INTEGER NOT NULL, opcount INTEGER NOT NULL, "
             u"numlocks INTEGER NOT NULL, fb_partial INTEGER NOT NULL, fb_count INTEGER NOT NULL, fb_fcount INTEGER "
             u"NOT NULL, fb_kbytes INTEGER NOT NULL, owner VARCHAR(30) NOT NULL, direct_connect VARCHAR(1) NOT NULL, "
             u"sysname VARCHAR(32) NOT NULL, nodename VARCHAR(255) NOT NULL, xdr_needed VARCHAR(1) NOT NULL, PRIMARY "
             u"KEY (vyr_id) CONSTRAINT process_pk";
    case SharedTable::kTablesModified:
      return u"table_name VARCHAR(32) NOT NULL, time_last_modified DATETIME YEAR TO SECOND NOT NULL, PRIMARY KEY "
             u"(table_name) CONSTRAINT tables_modified_pk";
    case SharedTable::kLineagesModified:
      break;
  }
  return u"lineage_name BIGINT NOT NULL, time_last_modified DATETIME YEAR TO SECOND NOT NULL, PRIMARY KEY "
         u"(lineage_name) CONSTRAINT lineages_mod_pk";
}

// The stamped tables' rows: each catalogue table by its bare name, then the history
// tables' mark and the archives.
int seed_stamps(DB_INSTANCE* inst) {
  const u16string into = u"INSERT INTO " + systab(inst, u"tables_modified") + u" VALUES ('";
  for (const char16_t* name :
       {u"layers", u"table_registry", u"vyr_xml_columns", u"raster_columns", u"historical_archives", u"vyr_archives"})
    if (int rc = db_execute_ddlsql(inst, into + name + u"',CURRENT)", kRecord, kCommit)) return rc;
  return 0;
}

}  // namespace

std::u16string_view db_shared_table_name(SharedTable table) {
  switch (table) {
    case SharedTable::kLayerLocks: return u"layer_locks";
    case SharedTable::kStateLocks: return u"state_locks";
    case SharedTable::kTableLocks: return u"table_locks";
    case SharedTable::kObjectLocks: return u"object_locks";
    case SharedTable::kProcessInformation: return u"process_information";
    case SharedTable::kTablesModified: return u"tables_modified";
    case SharedTable::kLineagesModified: break;
  }
  return u"lineages_modified";
}

int db_shared_table_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st, SharedTable table) {
  const std::u16string_view name = db_shared_table_name(table);
  if (int rc = create_table(inst, st, systab(inst, name), columns(table), DB_SYSTAB_B_STORAGE, kCommitDdl)) return rc;
  if (table == SharedTable::kTablesModified)
    if (int rc = seed_stamps(inst)) return rc;
  return grant_select(inst, name);
}

int db_lock_table_upgrade(DB_INSTANCE* inst, SharedTable table) {
  return db_execute_ddlsql(inst,
                           u"ALTER TABLE " + systab(inst, db_shared_table_name(table)) + u" ADD " + kLockTime + u" ",
                           kRecord, kCommit);
}

int db_constraint_exists(DB_INSTANCE* inst, std::u16string_view schema, std::u16string_view table,
                         std::u16string_view constraint) {
  u16string owner, bare;
  const u16string given_schema(schema);
  db_split_table_name(inst, given_schema.c_str(), table, &owner, &bare);
  // A database part names no owner.
  if (const size_t colon = owner.find(u':'); colon != u16string::npos) owner.erase(0, colon + 1);
  // The constraint of this table only: one of the same name on another table is no answer.
  const int32_t pairs[] = {DB_CT_NSTRING, 129, DB_CT_NSTRING, 129, DB_CT_NSTRING, 33};
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareParamsKind(inst, nullptr,
                                    u"SELECT COUNT(*) FROM sysobjstate so, systables t WHERE so.objtype = 'C' AND "
                                    u"so.name = LOWER(?) AND so.tabid = t.tabid AND t.tabname = LOWER(?) AND "
                                    u"t.owner = ?",
                                    3, pairs, true, vyr::odbc::kCursorAutonomous);
  const u16string name(constraint);
  if (rc == 0) rc = cursor.setWString(1, 0, name.c_str());
  if (rc == 0) rc = cursor.setWString(2, 0, bare.c_str());
  if (rc == 0) rc = cursor.setWString(3, 0, owner.c_str());
  if (rc == 0) rc = cursor.executeQuery();
  int64_t count = 0;
  int ind = 0;
  if (rc == 0) rc = cursor.getInt64(1, &ind, &count);
  if (rc != 0) {
    const vyr::common::CursorError& e = cursor.lastError();
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_constraint_exists: %d, %s %U\n", int(e.native),
                     e.sqlstate, e.message.c_str());
    db_cli_set_instance_xerr(inst, e);
    const DB_XERR kept = inst->common.xerr;
    (void)vyr::odbc::cli_end_transaction(inst->autonomous, false);
    cursor.close();
    inst->common.xerr = kept;
    return QO_DB_IO_ERROR;
  }
  cursor.close();
  return count > 0 ? kConstraintExists : 0;
}

int db_process_uk_check(DB_INSTANCE* inst) {
  DB_instance_clear_xerr(inst);
  inst->upgrade_flags = 0;
  const int rc = db_constraint_exists(inst, u"vyr", u"process_information", u"process_uk");
  if (rc == kConstraintExists) inst->upgrade_flags |= kProcessUkFlag;
  return rc;
}

int db_process_uk_drop(DB_INSTANCE* inst) {
  DB_instance_clear_xerr(inst);
  if (inst->upgrade_flags & kProcessUkFlag) {
    const int rc = db_execute_ddlsql(
        inst, u"ALTER TABLE " + systab(inst, u"process_information") + u" DROP CONSTRAINT process_uk", kRecord,
        kCommitDdl);
    if (rc) return rc;
  }
  inst->upgrade_flags = 0;
  return 0;
}

namespace {

// The instance's id generators and the catalogue column each numbers; the connection
// ids number no table.
struct IdSequence {
  std::u16string_view sequence;
  const char16_t* table;
  const char16_t* column;
};

// A missing generator is made above its column's largest id, so that the ids a new or
// upgraded instance hands out are free; the connection ids start at 1 and go round.
int id_sequence_ready(DB_INSTANCE* inst, const IdSequence& g) {
  const int exists = db_sequence_exists(inst, g.sequence);
  if (exists != QO_SEQUENCE_NOEXIST) return exists;
  if (!g.table) return db_sequence_create(inst, g.sequence, 1, true);
  int64_t largest = 0;
  if (int rc = db_table_get_max_id(inst, systab(inst, g.table), g.column, &largest)) return rc;
  return db_sequence_create(inst, g.sequence, largest + 1, false);
}

int id_sequences_ready(DB_INSTANCE* inst) {
  const IdSequence generators[] = {
      {kConnectionIdSequence, nullptr, nullptr},
      {db_object_id_sequence(5), u"layers", u"layer_id"},
      {db_object_id_sequence(6), u"table_registry", u"registration_id"},
      {db_object_id_sequence(7), u"raster_columns", u"rastercolumn_id"},
      {db_object_id_sequence(8), u"states", u"state_id"},
      {db_object_id_sequence(9), u"versions", u"version_id"},
      {db_object_id_sequence(10), u"metadata", u"record_id"},
      {db_object_id_sequence(11), u"locators", u"locator_id"},
  };
  for (const IdSequence& g : generators) {
    if (int rc = id_sequence_ready(inst, g)) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "ERROR in making the sequence %U ready.\nError: %d\n",
                       std::u16string(g.sequence).c_str(), rc);
      return rc;
    }
  }
  return 0;
}

}  // namespace

int InformixSharedStateStore::shared_state_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) {
  if (!inst) return QO_INVALID_POINTER;
  for (SharedTable table : kSharedTables) {
    const u16string name = systab(inst, db_shared_table_name(table));
    int64_t rows = 0;
    int rc = db_table_get_row_count(inst, name, &rows);
    if (rc == QO_TABLE_NOEXIST) rc = db_shared_table_create(inst, st, table);
    else if (rc == 0 && table == SharedTable::kTablesModified && rows != kStampedTables) {
      // A stamps table that lost or gained rows is made again with its six.
      rc = db_execute_ddlsql(inst, u"DROP TABLE " + name, kRecord, kCommitDdl);
      if (rc == 0) rc = db_shared_table_create(inst, st, table);
    } else if (rc == 0 && table == SharedTable::kProcessInformation) {
      rc = db_process_uk_check(inst);
      if (rc == kConstraintExists) rc = db_process_uk_drop(inst);
    } else if (rc == 0 && table <= SharedTable::kObjectLocks) {
      rc = db_check_table_columns(inst, u"lock_time", name);
      if (rc == QO_COLUMN_NOEXIST) rc = db_lock_table_upgrade(inst, table);
    }
    if (rc != 0) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "ERROR in making %U ready.\nError: %d\n", name.c_str(), rc);
      return rc;
    }
  }
  return id_sequences_ready(inst);
}

}  // namespace vyr::informix
