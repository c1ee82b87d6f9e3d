/*
 * Defines the lock, process and stamp tables of the admin schema as data, and creates them or
 * brings older ones up to date. One list holds the columns, key, indexes and grant of the tables;
 * the DDL builders, the creation and the index repair read from it. shared_state_create walks the
 * list in order, decides by a row count whether a table is made, made anew or upgraded, and stops
 * at the first failure. DDL commits by itself in Oracle, so steps already done stay, and a later
 * run continues from what it finds in the dictionary.
 */
#include "shared_state/ora_shared_tables.h"

#include <map>
#include <set>
#include <string>
#include <vector>

#include "shared_state/ora_sm_store.h"
#include "statement/ora_cursor.h"
#include "statement/ora_vya.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {

namespace {

// The fallback storage clause, used where no configured text is loaded.
constexpr const char16_t* kFixedStorage =
    u"STORAGE (FREELISTS 4 INITIAL 40K NEXT 40K MINEXTENTS 1 MAXEXTENTS 200 PCTINCREASE 0)";

struct IndexDef {
  const char16_t* name;
  const char16_t* columns;
};

// One shared table as data. A null key_name leaves out the primary key constraint, and key_column
// is then unused.
struct TableDef {
  const char16_t* name;
  const char16_t* columns;
  const char16_t* key_name;  // a primary key, or null
  const char16_t* key_column;
  const char16_t* fixed;     // the table's fixed clause, before STORAGE
  // Order matters for the process table: its first index is the one whose failure is tolerated.
  std::vector<IndexDef> indexes;
  const char16_t* grant;
};

// Indexed by the value of OraSharedTable, so the entries must stay in the order of that enum. The
// list is built on the first call and shared afterwards.
const std::vector<TableDef>& tables() {
  static const std::vector<TableDef> defs = {
      {u"layer_locks",
       u"vyr_id INTEGER NOT NULL, layer_id INTEGER NOT NULL, autolock CHAR(1) NOT NULL, lock_type CHAR(1) NOT NULL, "
       u"lock_time DATE DEFAULT SYSDATE NOT NULL, minx INTEGER, miny INTEGER, maxx INTEGER, maxy INTEGER",
       nullptr, nullptr, u"PCTFREE 5 INITRANS 2", {}, u"GRANT SELECT ON layer_locks TO PUBLIC"},
      {u"state_locks",
       u"vyr_id INTEGER NOT NULL, state_id INTEGER NOT NULL, autolock CHAR(1) NOT NULL, lock_type CHAR(1) NOT NULL, "
       u"lock_time DATE DEFAULT SYSDATE NOT NULL",
       nullptr, nullptr, u"PCTFREE 5 INITRANS 4", {}, u"GRANT SELECT ON state_locks TO PUBLIC"},
      {u"table_locks",
       u"vyr_id INTEGER NOT NULL, registration_id INTEGER NOT NULL, lock_type NCHAR(1) NOT NULL, lock_time DATE "
       u"DEFAULT SYSDATE NOT NULL",
       nullptr, nullptr, u"PCTFREE 5 INITRANS 4", {{u"table_locks_idx1", u"vyr_id,registration_id"}},
       u"GRANT SELECT ON table_locks TO PUBLIC"},
      {u"object_locks",
       u"vyr_id INTEGER NOT NULL, object_id INTEGER NOT NULL, object_type INTEGER NOT NULL, application_id INTEGER "
       u"NOT NULL, autolock CHAR(1) NOT NULL, lock_type CHAR(1) NOT NULL, lock_time DATE DEFAULT SYSDATE NOT NULL",
       nullptr, nullptr, u"PCTFREE 5 INITRANS 4", {}, u"GRANT SELECT ON object_locks TO PUBLIC"},
      {u"process_information",
       u"vyr_id INTEGER NOT NULL, server_id INTEGER NOT NULL, audsid INTEGER NOT NULL, start_time DATE NOT NULL, "
       u"rcount INTEGER NOT NULL, wcount INTEGER NOT NULL, opcount INTEGER NOT NULL, numlocks INTEGER NOT NULL, "
       u"fb_partial INTEGER NOT NULL, fb_count INTEGER NOT NULL, fb_fcount INTEGER NOT NULL, fb_kbytes INTEGER NOT "
       u"NULL, owner NVARCHAR2(30) NOT NULL, direct_connect VARCHAR2(1) NOT NULL, sysname NVARCHAR2(32) NOT NULL, "
       u"nodename NVARCHAR2(256) NOT NULL, xdr_needed VARCHAR2(1) NOT NULL, proxy_yn VARCHAR2(1), parent_vyr_id "
       u"INTEGER",
       u"process_pk", u"vyr_id", u"PCTFREE 5 PCTUSED 90 INITRANS 1",
       {{u"process_idx1", u"owner"}, {u"process_idx2", u"server_id"}}, u"GRANT SELECT ON process_information TO PUBLIC"},
      // Writers go through vyr_util.set_table_last_modified: readers get SELECT only,
      // so that no user can move the stamps every connection's caches trust.
      {u"vyr_tables_modified", u"table_name NVARCHAR2(32) NOT NULL, time_last_modified DATE NOT NULL", nullptr,
       nullptr, u"PCTFREE 5 INITRANS 4", {{u"vyr_tables_mod_idx1", u"table_name,time_last_modified"}},
       u"GRANT SELECT ON vyr_tables_modified TO PUBLIC"},
      {u"lineages_modified", u"lineage_name INTEGER NOT NULL, time_last_modified DATE NOT NULL", u"lineages_mod_pk",
       u"lineage_name", u"PCTFREE 5 INITRANS 4", {{u"lineages_mod_idx1", u"time_last_modified"}},
       u"GRANT SELECT ON lineages_modified TO PUBLIC"},
  };
  return defs;
}

// One row per name goes into vyr_tables_modified. shared_state_create compares the row count with
// 7, so a name added here needs that number changed too; otherwise each run would drop and rebuild
// the table.
constexpr const char16_t* kStampedTables[] = {u"LAYERS",          u"TABLE_REGISTRY",      u"STATES",
                                              u"RASTER_COLUMNS",  u"VYR_XML_COLUMNS",     u"HISTORICAL_ARCHIVES",
                                              u"VYR_ARCHIVES"};

// True only for a configuration whose state has reached 100 and whose slot has text; with a null
// configuration the fixed clauses apply.
bool dbtune_text(const DB_SYSTAB_STORAGE_CONFIG* st, int slot) {
  return st && st->state >= 100 && st->text[slot][0] != 0;
}

std::u16string index_storage(const DB_SYSTAB_STORAGE_CONFIG* st) {
  if (dbtune_text(st, DB_SYSTAB_B_INDEX_USER)) return st->text[DB_SYSTAB_B_INDEX_USER];
  return std::u16string(u"PCTFREE 5 INITRANS 2 ") + kFixedStorage;
}

int32_t run(DB_INSTANCE* inst, const std::u16string& sql, int32_t kind) {
  return db_execute_immediate(inst, sql.c_str(), 1, kind);
}

// Prints the error kept in inst->common.xerr, so it belongs directly after the failing call,
// before another statement runs on the connection.
void log_failure(DB_INSTANCE* inst, const char* what, const char16_t* table, int32_t rc) {
  const std::string name = vyr::core::narrow(table);
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%s %s.\nError: %d\nDBMS error code: %d\n%U\n%U\n", what,
                   name.c_str(), rc, inst->common.xerr.dbms_code, inst->common.xerr.message, inst->common.xerr.text);
}

// The columns of one of the admin schema's tables, upper case, with their lengths in
// characters, asked of the catalogue (no failing statement probes them).
int32_t table_columns(DB_INSTANCE* inst, const char16_t* table, std::map<std::u16string, int64_t>* out) {
  OraCursor c;
  int32_t rc = c.prepare(inst, nullptr,
                         u"SELECT column_name, char_length FROM all_tab_columns WHERE owner = :owner AND table_name = "
                         u"UPPER(:table_name)");
  if (rc == 0) rc = c.setWString(1, 0, inst->admin_schema.c_str());
  if (rc == 0) rc = c.setWString(2, 0, table);
  if (rc == 0) rc = c.execute();
  // The execute brings the first row, so the body reads before it fetches, and QO_NO_MORE_ROWS is
  // the normal end. A table that does not exist gives an empty map and 0, not an error.
  for (; rc == 0; rc = c.fetch()) {
    // Room for 128 characters and the terminator.
    VYRWCHAR name[129] = {};
    int ind = 0;
    int64_t length = 0;
    c.getWString(1, &ind, name, 129);
    c.getInt64(2, &ind, &length);
    (*out)[name] = length;
  }
  return rc == QO_NO_MORE_ROWS ? 0 : QO_DB_IO_ERROR;
}

// The indexes a table has, upper case.
int32_t table_indexes(DB_INSTANCE* inst, const char16_t* table, std::set<std::u16string>* out) {
  OraCursor c;
  // Searched by the table's owner, so an index kept in another schema is found as well.
  int32_t rc = c.prepare(inst, nullptr,
                         u"SELECT index_name FROM all_indexes WHERE table_owner = :owner AND table_name = "
                         u"UPPER(:table_name)");
  if (rc == 0) rc = c.setWString(1, 0, inst->admin_schema.c_str());
  if (rc == 0) rc = c.setWString(2, 0, table);
  if (rc == 0) rc = c.execute();
  for (; rc == 0; rc = c.fetch()) {
    VYRWCHAR name[129] = {};
    int ind = 0;
    c.getWString(1, &ind, name, 129);
    out->insert(name);
  }
  return rc == QO_NO_MORE_ROWS ? 0 : QO_DB_IO_ERROR;
}

// The definitions are written in lower case, while the dictionary holds unquoted names in upper
// case.
std::u16string upper(const char16_t* s) {
  std::u16string u(s);
  for (char16_t& c : u)
    if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
  return u;
}

// The index and table names carry no schema, so the session must be working in the admin schema.
std::u16string index_ddl(const TableDef& t, const IndexDef& ix, const DB_SYSTAB_STORAGE_CONFIG* st) {
  return std::u16string(u"CREATE INDEX ") + ix.name + u" ON " + t.name + u" (" + ix.columns + u") " +
         index_storage(st);
}

// The indexes of an existing table made again where missing: the owner index of the
// process rows only speeds up listings, so its failure is logged and passed over.
int32_t indexes_again(DB_INSTANCE* inst, OraSharedTable table, const DB_SYSTAB_STORAGE_CONFIG* st) {
  const TableDef& t = tables()[size_t(table)];
  if (t.indexes.empty()) return 0;
  std::set<std::u16string> have;
  if (int32_t rc = table_indexes(inst, t.name, &have)) return rc;
  for (const IndexDef& ix : t.indexes) {
    // Presence goes by name alone: an index of that name on other columns is left as it is.
    if (have.count(upper(ix.name))) continue;
    const int32_t rc = run(inst, index_ddl(t, ix, st), kExecEndsTransaction);
    if (rc == 0) continue;
    if (table == kProcessInformation && ix.name == t.indexes.front().name) {
      log_failure(inst, "ERROR in creating index on ", t.name, rc);
      continue;
    }
    return rc;
  }
  return 0;
}

}  // namespace

// A value out of range gives an empty string, not null, so the result can be joined into text at
// once.
const char16_t* db_shared_table_name(OraSharedTable table) {
  return table >= 0 && table < kSharedTableCount ? tables()[size_t(table)].name : u"";
}

// For lineages_modified without a configuration the text ends "CONSTRAINT lineages_mod_pk PRIMARY
// KEY (lineage_name) USING INDEX PCTFREE 5 INITRANS 2 STORAGE (...)) PCTFREE 5 INITRANS 4 STORAGE
// (...)": the first clause is the key index's, the second the table's own. A value out of range
// gives empty text.
std::u16string db_shared_table_ddl(OraSharedTable table, const DB_SYSTAB_STORAGE_CONFIG* st) {
  if (table < 0 || table >= kSharedTableCount) return {};
  const TableDef& t = tables()[size_t(table)];
  // PROCESS_INFORMATION takes the fixed clauses throughout unless the keyword was read.
  const bool loaded = st && st->state >= 100;
  std::u16string sql = std::u16string(u"CREATE TABLE ") + t.name + u" (" + t.columns;
  if (t.key_name) {
    sql += std::u16string(u", CONSTRAINT ") + t.key_name + u" PRIMARY KEY (" + t.key_column + u") USING INDEX " +
           (loaded ? index_storage(st) : index_storage(nullptr));
  }
  sql += u") ";
  // A configured text replaces the whole clause, including the table's own PCTFREE and INITRANS,
  // not just the STORAGE part.
  if (dbtune_text(st, DB_SYSTAB_B_STORAGE))
    sql += st->text[DB_SYSTAB_B_STORAGE];
  else
    sql += std::u16string(t.fixed) + u" " + kFixedStorage;
  return sql;
}

// Runs table, indexes, stamp rows and grant in that order. A failure returns at once and leaves
// the earlier steps in place, since each has been committed.
int32_t db_shared_table_create(DB_INSTANCE* inst, OraSharedTable table, const DB_SYSTAB_STORAGE_CONFIG* st) {
  if (!inst) return QO_INVALID_POINTER;
  if (table < 0 || table >= kSharedTableCount) return QO_INVALID_PARAM_VALUE;
  const TableDef& t = tables()[size_t(table)];
  if (int32_t rc = run(inst, db_shared_table_ddl(table, st), kExecEndsTransaction)) return rc;
  for (const IndexDef& ix : t.indexes) {
    const int32_t rc = run(inst, index_ddl(t, ix, st), kExecEndsTransaction);
    // The owner index only speeds up listings: the table stands without it.
    if (rc != 0 && !(table == kProcessInformation && ix.name == t.indexes.front().name)) return rc;
  }
  // The rows must be there before the table is used: shared_state_create takes a stamp table with
  // another count as damaged.
  if (table == kTablesModified) {
    for (const char16_t* name : kStampedTables)
      if (int32_t rc = run(inst, std::u16string(u"INSERT INTO vyr_tables_modified VALUES ('") + name + u"',SYSDATE)",
                           kExecCommit))
        return rc;
  }
  return run(inst, t.grant, kExecCommit);
}

// Accepts only the lock tables. The default fills the rows already there with the time of the
// upgrade, without which Oracle would refuse a NOT NULL column on a table that holds rows.
int32_t db_lock_table_upgrade(DB_INSTANCE* inst, OraSharedTable table) {
  if (!inst) return QO_INVALID_POINTER;
  if (table < kLayerLocks || table > kObjectLocks) return QO_INVALID_PARAM_VALUE;
  const std::u16string sql = u"ALTER TABLE " + inst->admin_schema + u"." + tables()[size_t(table)].name +
                             u" ADD lock_time DATE DEFAULT SYSDATE NOT NULL";
  // ORA-1430: another connection added it meanwhile.
  const int32_t ora = db_execute_immediate(inst, sql.c_str(), 0, kExecEndsTransaction);
  // Report 0 hands back Oracle's number, which is what lets 1430 be told apart; other positive
  // numbers become QO_DB_IO_ERROR and negative codes pass through.
  if (ora == 0 || ora == 1430) return 0;
  return ora > 0 ? QO_DB_IO_ERROR : ora;
}

// Tells the age of the table from its columns. PROXY_YN means current; AUDSID without it lacks
// only the proxy columns; without AUDSID the NODENAME column decides what else is due.
// QO_COLUMN_NOEXIST here means that flags holds work for db_process_information_upgrade.
int32_t db_process_information_check(DB_INSTANCE* inst, int32_t* flags) {
  if (!inst || !flags) return QO_INVALID_POINTER;
  *flags = 0;
  std::map<std::u16string, int64_t> columns;
  if (int32_t rc = table_columns(inst, u"process_information", &columns)) return rc;
  if (columns.count(u"PROXY_YN")) return 0;
  if (columns.count(u"AUDSID")) {
    *flags = kPinfoAddProxy;
    return QO_COLUMN_NOEXIST;
  }
  *flags = kPinfoAddAudsid;
  // A missing NODENAME asks for the name columns, one of 255 characters or fewer for widening to
  // 256. A table without AUDSID and with a NODENAME of 64 thus gets kPinfoAddAudsid and
  // kPinfoWidenNodename together.
  const auto node = columns.find(u"NODENAME");
  if (node == columns.end())
    *flags |= kPinfoAddNames;
  else if (node->second <= 255)
    *flags |= kPinfoWidenNodename;
  return QO_COLUMN_NOEXIST;
}

// The flags are tested from the oldest layout to the newest, because kPinfoAddAudsid is also set
// beside the name flags: tested first, it would hide the work on NODENAME. With flags 0 no
// statement runs and the answer is 0.
int32_t db_process_information_upgrade(DB_INSTANCE* inst, int32_t flags) {
  if (!inst) return QO_INVALID_POINTER;
  const std::u16string alter = u"ALTER TABLE " + inst->admin_schema + u".process_information ";
  // The default gives existing rows a value, which Oracle needs before it accepts a NOT NULL
  // column on a filled table.
  const std::u16string audsid = alter + u"ADD (audsid INTEGER DEFAULT -1 NOT NULL)";
  const std::u16string proxy = alter + u"ADD (proxy_yn VARCHAR2(1),parent_vyr_id INTEGER)";
  std::vector<std::u16string> steps;
  if (flags & kPinfoAddNames) {
    // This statement adds audsid together with the names, so only the proxy step follows it.
    steps = {alter + u"ADD (sysname NVARCHAR2(32) DEFAULT N'UNKNOWN' NOT NULL, nodename NVARCHAR2(256) DEFAULT "
                     u"N'UNKNOWN' NOT NULL, xdr_needed VARCHAR2(1) DEFAULT 'N' NOT NULL, audsid INTEGER DEFAULT -1 NOT "
                     u"NULL)",
             proxy};
  } else if (flags & kPinfoWidenNodename) {
    steps = {alter + u"MODIFY (nodename NVARCHAR2(256))", audsid, proxy};
  } else if (flags & kPinfoAddAudsid) {
    steps = {audsid, proxy};
  } else if (flags & kPinfoAddProxy) {
    steps = {proxy};
  }
  // Each ALTER commits on its own. If the second of three fails, the next check finds the wide
  // NODENAME, asks for AUDSID only, and the upgrade goes on from there.
  for (const std::u16string& sql : steps)
    if (int32_t rc = run(inst, sql, kExecEndsTransaction)) return rc;
  return 0;
}

// The table name goes into the statement as it stands, so callers pass it qualified and ready for
// SQL. Oracle gives 942 also for a table the user may not see.
int OraSharedStateStore::table_get_row_count(DB_INSTANCE* inst, const std::u16string& table, int64_t* count) {
  if (!inst || !count) return QO_INVALID_POINTER;
  *count = 0;
  OraCursor c;
  int32_t rc = c.prepare(inst, nullptr, u"SELECT COUNT(*) FROM " + table);
  if (rc == 0) rc = c.execute();
  if (rc != 0) return c.lastError().native == 942 ? QO_TABLE_NOEXIST : QO_DB_IO_ERROR;
  int ind = 0;
  return c.getInt64(1, &ind, count);
}

// Makes every shared-state table present, in order: a missing one is created, a
// VYR_TABLES_MODIFIED without its seven rows made anew, an older one brought to the
// current columns and its missing indexes made. Each failure is logged and returned.
// Rows left in the lock or process tables by an earlier run are purged of gone
// connections at the end; that failure is only logged.
int OraSharedStateStore::shared_state_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) {
  if (!db_shared_rows_kept(inst)) return 0;
  bool rows_left = false;
  for (int32_t i = 0; i < kSharedTableCount; ++i) {
    const auto table = OraSharedTable(i);
    const char16_t* name = db_shared_table_name(table);
    int64_t rows = 0;
    // One count answers three questions: whether the table exists, whether the stamp table has its
    // seven rows, and whether rows of an earlier run call for the purge.
    int32_t rc = table_get_row_count(inst, inst->admin_schema + u"." + name, &rows);
    if (rc == QO_TABLE_NOEXIST) {
      rc = db_shared_table_create(inst, table, st);
      if (rc != 0) log_failure(inst, "ERROR in creating", name, rc);
    } else if (rc != 0) {
      log_failure(inst, "ERROR in testing", name, rc);
    } else if (table == kTablesModified && rows != 7) {
      // A stamp table without its seven rows would leave caches unchecked: made anew.
      rc = run(inst, std::u16string(u"DROP TABLE ") + name, kExecEndsTransaction);
      // The new table gets its stamps, index and grant from the same routine as a first creation,
      // since the drop took them all away.
      if (rc == 0) rc = db_shared_table_create(inst, table, st);
      if (rc != 0) log_failure(inst, "ERROR in creating", name, rc);
    } else {
      // Takes the lock tables and then the process table to be the first values of OraSharedTable;
      // rows in the two stamp tables do not count.
      if (table <= kProcessInformation && rows > 0) rows_left = true;
      if (table <= kObjectLocks) {
        std::map<std::u16string, int64_t> columns;
        rc = table_columns(inst, name, &columns);
        // The dictionary is asked first, so the ALTER runs only where the column is missing.
        if (rc == 0 && !columns.count(u"LOCK_TIME")) rc = db_lock_table_upgrade(inst, table);
        if (rc != 0) log_failure(inst, "ERROR in upgrading", name, rc);
      } else if (table == kProcessInformation) {
        int32_t flags = 0;
        rc = db_process_information_check(inst, &flags);
        if (rc == QO_COLUMN_NOEXIST) rc = db_process_information_upgrade(inst, flags);
        if (rc != 0) log_failure(inst, "ERROR in upgrading", name, rc);
      }
      if (rc == 0) {
        // Only tables that were already there come here; a table just created got its indexes from
        // db_shared_table_create.
        rc = indexes_again(inst, table, st);
        if (rc != 0) log_failure(inst, "ERROR in creating index on ", name, rc);
      }
    }
    // Later tables are not touched after a failure; those already handled stay and pass the tests
    // on the next run.
    if (rc != 0) return rc;
  }
  if (rows_left) {
    // Comes after the loop, when the tables it cleans have their current columns.
    if (int32_t rc = shared_tables_purge_unused(inst))
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Error %d in purge unused shared entries.\n", rc);
  }
  return 0;
}

}  // namespace vyr::ora
