// Archiving in place of a registered table that is not multiversioned: the table keeps
// every version of a row, each from its KWX_FROM_DATE to its KWX_TO_DATE (open:
// 9999-12-31 23:59:59). Turning it on renames the row-id column KWX_ARCHIVE_OID (one id
// per version), adds the object id under the registered row-id name and the two dates,
// and gives every unique key KWX_TO_DATE; turning it off keeps only the current
// versions and reverses that. The table's structure changes in one transaction under an
// exclusive table lock; the column registry, catalogue row, view and registry flag
// follow, each undone when a later step fails.
#include "registered_tables/mss_nv_archive.h"

#include <string>
#include <vector>

#include "catalog/mss_dbms.h"
#include "catalog/mss_dbtune.h"
#include "catalog/mss_layer_flags.h"
#include "catalog/mss_object_names.h"
#include "catalog/mss_procedures.h"
#include "catalog/mss_system_tables.h"
#include "connection/mss_cli_profile.h"
#include "connection/mss_connect.h"
#include "connection/mss_cursor_values.h"
#include "connection/mss_exec.h"
#include "editing/mss_edit.h"
#include "layers/mss_spatial_index.h"
#include "registered_tables/mss_registered_columns.h"
#include "registered_tables/mss_registered_views.h"
#include "schema/mss_column_list.h"
#include "schema/mss_dependents.h"
#include "schema/mss_table_ddl.h"
#include "shared_state/mss_sm_store.h"
#include "versioning/mss_archive.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/registry.h"
#include "vyr/backend_api.h"
#include "vyr/column_reginfo.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/common/decimal_text.h"
#include "vyr/common/desc_cache.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/shared_state_store.h"
#include "vyr/core/errlog.h"
#include "vyr/core/vtime.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

using Text = std::u16string;

// These names go into the DDL and into the default constraints' names, as in KWX_TO_DATE42_def for
// registration 42. Disabling finds both by the same spelling, so a changed name would strand
// tables that are archiving already.
constexpr const char16_t* kFrom = u"KWX_FROM_DATE";
constexpr const char16_t* kTo = u"KWX_TO_DATE";
constexpr const char16_t* kOid = u"KWX_ARCHIVE_OID";
// Bit in a registered column's object_flags; a column that carries it gets the index
// UUID_<registration id>, rebuilt in both directions.
constexpr int32_t kGlobalIdColumn = 0x100;

bool nv_same(DB_INSTANCE* inst, const Text& a, const Text& b) { return db_compare_names(inst, a.c_str(), b.c_str()) == 0; }
// True when the index has the column at any position in its key, not just the first.
bool nv_holds(DB_INSTANCE* inst, const DEPENDENT_INDEX& d, const Text& column) {
  for (const Text& c : d.columns)
    if (nv_same(inst, c, column)) return true;
  return false;
}
// Runs one piece of SQL text without parameters. Names are concatenated into it, mostly without
// brackets, which is why callers put them through db_check_table_name first.
int nv_run(DB_INSTANCE* inst, const Text& sql) { return db_execute_immediate(inst, sql, true, 0); }
// Turns the listed return codes into success and passes any other through. An update of an empty
// table, for instance, ends in QO_NO_MORE_ROWS, which is no failure here.
int nv_accept(int rc, std::initializer_list<int> ok) {
  for (int o : ok)
    if (rc == o) return 0;
  return rc;
}

// Converts epoch seconds to the ODBC form. struct tm counts years from 1900 and months from 0, so
// tm_year 124 with tm_mon 0 becomes 2024 and 1. The fraction stays zero, so the bound dates are
// whole seconds.
SQL_TIMESTAMP_STRUCT nv_utc_timestamp(int64_t seconds) {
  struct tm t{};
  MUB_gmtime(seconds, &t);
  SQL_TIMESTAMP_STRUCT ts{};
  ts.year = SQLSMALLINT(t.tm_year + 1900);
  ts.month = SQLUSMALLINT(t.tm_mon + 1);
  ts.day = SQLUSMALLINT(t.tm_mday);
  ts.hour = SQLUSMALLINT(t.tm_hour);
  ts.minute = SQLUSMALLINT(t.tm_min);
  ts.second = SQLUSMALLINT(t.tm_sec);
  return ts;
}

// What both directions read before anything changes.
struct NvCollect {
  // Null when the registration names no configuration keyword; the ct indexes then get no extra
  // columns and no storage clauses.
  DB_DBTUNE_KEYWORD* k = nullptr;
  // Null unless the table is registered as a layer. Spatial indexes and the side table are looked
  // up just for layers in native storage.
  QO_LAYER* layer = nullptr;
  std::vector<SPATIAL_INDEX_ROW> spatial;
  bool side_table = false;
  std::vector<DEPENDENT_XML_INDEX> xml;
  std::vector<DEPENDENT_INDEX> indexes;
  // The rows must wait in a holding table during the rebuild. Set on Azure only, and column_text
  // and column_list are filled only when it is set.
  bool hold = false;
  Text column_text, column_list;
  std::vector<Text> global_ids;
};

// Names and handles the steps share. It borrows the registration, which must outlive it, and the
// strings are empty until nv_names has filled them.
struct Nv {
  DB_INSTANCE* inst;
  DB_REGINFO* reg;
  // business carries the database name as well, owner_table is owner.table, and n is the
  // registration id in decimal, used as a suffix for index, constraint and holding table names.
  Text owner, table, business, owner_table, rowid, n;
  Text with_db(const Text& object) const {
    return db_make_table_name(reg->database_name, owner, object);
  }
};

// Checks the names before any of them reaches SQL text. Owner, table and row-id column must be
// present, so a table registered without a row-id column is refused; the database name may be
// empty.
int nv_names(DB_INSTANCE* inst, DB_REGINFO* reg, Nv* m) {
  for (const VYRWCHAR* part : {reg->owner, reg->table_name, reg->rowid_column})
    if (!part[0] || db_check_table_name(inst, part) != 0) return QO_INVALID_NAME;
  if (reg->database_name[0] && db_check_table_name(inst, reg->database_name) != 0) return QO_INVALID_NAME;
  m->owner = vyr::core::wstr(reg->owner);
  m->table = vyr::core::wstr(reg->table_name);
  m->rowid = vyr::core::wstr(reg->rowid_column);
  m->n = vyr::common::db_decimal(reg->registration_id);
  m->business = db_make_table_name(reg->database_name, m->owner, m->table);
  m->owner_table = m->owner + u"." + m->table;
  return 0;
}

}  // namespace

// Returns 0 when there is a row, QO_NO_MORE_ROWS when the table is empty, and another code when it
// can't be read. db_nv_archive_enable uses the same three outcomes to learn whether a view exists.
int S_table_has_rows(DB_INSTANCE* inst, const Text& table) {
  int32_t one = 0;
  return db_fetch_int_once(inst, u"SELECT TOP 1 1 FROM " + table, &one);
}

// Decides whether the rows must be moved aside. A unique clustered index on key_column outlives
// the rebuild, because nv_touched leaves it alone, so the rows can stay. Without one they move,
// unless the table is empty. On an error hold stays false.
int S_nv_archive_needs_holding_table(DB_INSTANCE* inst, const Text& table, const std::vector<DEPENDENT_INDEX>& indexes,
                                     const Text& key_column, bool* hold) {
  *hold = false;
  for (const DEPENDENT_INDEX& d : indexes)
    if (d.type == 1 && (d.is_unique || d.is_primary_key || d.is_unique_constraint) && nv_holds(inst, d, key_column))
      return 0;
  const int rc = S_table_has_rows(inst, table);
  if (rc == QO_NO_MORE_ROWS) return 0;
  if (rc != 0) return rc;
  *hold = true;
  return 0;
}

namespace {

// Reads everything the rebuild needs while the table still has its old shape, since the index
// definitions can't be read back once they are dropped. Mode 1 is turning archiving on, mode 0
// turning it off.
int S_nv_archive_collect_indexes(Nv& m, int mode, NvCollect* c) {
  if (m.reg->config_keyword[0])
    if (int rc = db_load_keyword(m.inst, m.reg->config_keyword, true, &c->k)) return rc;
  if (m.reg->object_flags & DB_REG_LAYER) {
    if (int rc = DB_layer_get_info_by_table_name(m.inst, nullptr, m.business.c_str(), nullptr, m.reg->owner, &c->layer))
      return rc;
    if (c->layer->eflags & kLayerNativeStorage) {
      if (int rc = S_get_spatial_indexes(m.inst, m.business, &c->spatial)) return rc;
      // The geometry sits in a table of its own, which needs its ids changed along with the
      // business table's.
      c->side_table = (c->layer->eflags & kLayerCad) && !(c->layer->layer_mask & DB_HAS_GEOM_COL_MASK);
    }
  }
  if (int rc = S_get_xml_indexes(m.inst, m.business, &c->xml)) return rc;
  if (int rc = S_get_column_indexes(m.inst, m.business, Text(), &c->indexes)) return rc;
  std::vector<DB_COLUMN_REGINFO> rows;
  if (db_registered_column_rows(m.inst, m.business, &rows) == 0)
    for (const DB_COLUMN_REGINFO& r : rows)
      if (r.object_flags & kGlobalIdColumn) {
        if (db_check_table_name(m.inst, r.column_name) != 0) return QO_INVALID_NAME;
        c->global_ids.push_back(r.column_name);
      }
  if (!m.inst->azure) return 0;
  // The clustered index to look for is on the column about to be renamed: the row id when
  // enabling, KWX_ARCHIVE_OID when disabling. An index follows its column through sp_rename.
  if (int rc = S_nv_archive_needs_holding_table(m.inst, m.business, c->indexes, mode == 1 ? m.rowid : Text(kOid),
                                                &c->hold))
    return rc;
  if (!c->hold) return 0;
  bool large = false;
  int32_t count = 0;
  std::vector<Text> names;
  if (int rc = db_table_build_column_list(m.inst, m.reg, &c->column_text, &large, &count, &names)) return rc;
  // The last character goes because the text is placed directly before the closing parenthesis of
  // CREATE TABLE.
  if (!c->column_text.empty()) c->column_text.pop_back();
  for (const Text& name : names) {
    // When disabling, the rows come back to a table without the dates, whose version id has taken
    // the row-id name. The row-id column stays in the list and carries the object id back.
    if (mode == 0 && (nv_same(m.inst, name, kFrom) || nv_same(m.inst, name, kTo) || nv_same(m.inst, name, kOid))) continue;
    c->column_list += (c->column_list.empty() ? u"" : u",") + db_bracket_identifier(name);
  }
  return 0;
}

// Copies the rows to <table>_H_<n> and empties the table. TRUNCATE takes part in the transaction,
// so a rollback brings the rows back; SQL Server refuses it on a table that a foreign key
// references.
int S_nv_archive_hold_rows(Nv& m, const NvCollect& c) {
  const Text held = m.business + u"_H_" + m.n;
  if (int rc = nv_run(m.inst, u"CREATE TABLE " + held + u" (" + c.column_text + u")")) return rc;
  if (int rc = nv_run(m.inst, u"CREATE CLUSTERED INDEX " + m.table + u"_H_" + m.n + u"_idx ON " + held + u" (" + m.rowid + u")"))
    return rc;
  if (int rc = nv_run(m.inst, u"INSERT INTO " + held + u" (" + c.column_list + u") SELECT " + c.column_list + u" FROM " +
                               m.business))
    return rc;
  return nv_run(m.inst, u"TRUNCATE TABLE " + m.business);
}

// Brings the held rows back once the new columns and keys exist, then drops the holding table. It
// must read the same column_list that S_nv_archive_hold_rows wrote with.
int S_nv_archive_restore_rows(Nv& m, const NvCollect& c, int mode, int64_t moment) {
  const Text held = m.business + u"_H_" + m.n;
  if (mode == 1) {
    // The old row id is selected twice, once within the list as object id and once as version id:
    // row 57 returns with both set to 57. KWX_TO_DATE is not named, so its default makes each row
    // an open version.
    if (int rc = nv_run(m.inst, u"INSERT INTO " + m.business + u" (" + c.column_list + u"," + kOid + u") SELECT " +
                                 c.column_list + u"," + m.rowid + u" FROM " + held))
      return rc;
    vyr::odbc::CliCursor u;
    const int32_t pair[] = {DB_CT_DATE, 16};
    // The insert gave KWX_FROM_DATE its GETUTCDATE() default; this replaces it with the one moment
    // that is also recorded in the archive catalogue.
    int rc = u.prepareParamsKind(m.inst, nullptr, u"update " + m.owner_table + u" set " + kFrom + u" = ?", 1, pair,
                                 false, kCursorPrimary);
    const SQL_TIMESTAMP_STRUCT ts = nv_utc_timestamp(moment);
    if (rc == 0) rc = u.setDate(1, 0, &ts);
    if (rc == 0) rc = nv_accept(u.execute(), {0, QO_NO_MORE_ROWS});
    if (rc != 0) return rc;
  } else {
    if (int rc = nv_run(m.inst, u"INSERT INTO " + m.business + u" (" + c.column_list + u") SELECT " + c.column_list +
                                 u" FROM " + held))
      return rc;
  }
  return nv_run(m.inst, u"DROP TABLE " + held);
}

// Adds the two dates and a new column under the row-id name, which must be free by now through the
// rename. The moment used goes back to the caller, for the restored rows and for the catalogue
// row.
int S_nv_archive_add_columns(Nv& m, int64_t archive_date, int64_t* moment) {
  // No date given: the DBMS's clock, which the FROM column's default and later archives read,
  // never the machine's (ahead of it, the first versions would begin after their closing).
  *moment = archive_date;
  if (!archive_date)
    if (int rc = DB_dbms_current_time(m.inst, moment)) return rc;
  const Text type = (m.reg->object_flags & DB_REG_ROWID_INT64) ? u"BIGINT" : u"INTEGER";
  // KWX_TO_DATE can be NOT NULL at once because its default fills existing rows with the open end.
  // The other two have no default yet, so they start nullable and are tightened after they have
  // been filled.
  if (int rc = nv_run(m.inst, u"alter table " + m.business + u" add " + kFrom + u" datetime2 null, " + kTo +
                               u" datetime2 not null CONSTRAINT " + kTo + m.n +
                               u"_def default cast('9999-12-31 23:59:59.000000' as datetime2)," + m.rowid + u" " +
                               type + u" null"))
    return rc;
  vyr::odbc::CliCursor u;
  const int32_t pair[] = {DB_CT_DATE, 16};
  int rc = u.prepareParamsKind(m.inst, nullptr, u"update " + m.owner_table + u" set " + kFrom + u" = ? ", 1, pair,
                               false, kCursorPrimary);
  const SQL_TIMESTAMP_STRUCT ts = nv_utc_timestamp(*moment);
  if (rc == 0) rc = u.setDate(1, 0, &ts);
  if (rc == 0) rc = nv_accept(u.execute(), {0, QO_NO_MORE_ROWS});
  if (rc != 0) return rc;
  // The default comes after the update, so existing rows share one start and only later inserts
  // take the server's UTC clock.
  return nv_run(m.inst, u"alter table " + m.owner_table + u" ALTER COLUMN " + kFrom + u" datetime2 not null;alter table " +
                         m.owner_table + u" ADD CONSTRAINT " + kFrom + m.n + u"_def default GETUTCDATE() for " + kFrom);
}

// Keeps the side table's ids in step with the business table. While archiving, GEOMETRY_ID matches
// the version id and GEOMETRY_ARCHIVE_OID keeps the object id: version 57 of object 12 has 57 and
// 12.
int S_nv_archive_geometry_table(Nv& m, const QO_LAYER* layer, bool enable) {
  const Text cad = u"VYR_GEOMETRY" + vyr::common::db_decimal(layer->layer_id);
  const Text type = (m.reg->object_flags & DB_REG_ROWID_INT64) ? u"BIGINT" : u"INTEGER";
  if (enable) {
    if (int rc = nv_run(m.inst, u"ALTER TABLE " + cad + u" ADD GEOMETRY_ARCHIVE_OID " + type + u" NULL")) return rc;
    nv_run(m.inst, u"UPDATE " + cad + u" set GEOMETRY_ARCHIVE_OID = GEOMETRY_ID");
    return nv_run(m.inst, u"ALTER TABLE " + cad + u" ALTER COLUMN GEOMETRY_ARCHIVE_OID " + type + u" NOT NULL");
  }
  // Geometries of deleted versions go first. The subquery needs KWX_ARCHIVE_OID still holding
  // version ids and the business table still holding its rows, so this must run before the caller
  // changes either.
  if (int rc = nv_run(m.inst, u"DELETE FROM " + cad + u" WHERE GEOMETRY_ID NOT IN (SELECT " + Text(kOid) + u" FROM " +
                               m.owner_table + u")"))
    return rc;
  // The geometry takes the object id, the value its row will have as row id once archiving is off.
  if (int rc = nv_run(m.inst, u"UPDATE " + cad + u" set GEOMETRY_ID = GEOMETRY_ARCHIVE_OID")) return rc;
  return nv_run(m.inst, u"ALTER TABLE " + cad + u" DROP COLUMN GEOMETRY_ARCHIVE_OID");
}

// The entries the change of row identity touches: keys and unique indexes (mode 0 also
// every index on the object id), not the row-id index and not a clustered index on the
// version id, which survive the change.
bool nv_touched(Nv& m, const DEPENDENT_INDEX& d, int mode) {
  if (nv_same(m.inst, d.name, db_make_rowid_index_name(m.reg->registration_id, nullptr))) return false;
  const bool on_rowid = nv_holds(m.inst, d, m.rowid);
  // This clustered index follows its column through the rename. When enabling, an index on the row
  // id so becomes one on the version id, which is still unique for each version.
  if (d.type == 1 && (mode == 1 ? on_rowid : nv_holds(m.inst, d, kOid))) return false;
  // When disabling, the object-id column is dropped, and SQL Server refuses that while an index
  // uses it; hence plain indexes on it count as well.
  return d.is_primary_key || d.is_unique_constraint || d.is_unique || (mode == 0 && on_rowid);
}

// Must be given the same list and mode as S_nv_archive_create_keys, since both choose through
// nv_touched; otherwise a dropped key would not come back.
int S_nv_archive_drop_keys(Nv& m, const std::vector<DEPENDENT_INDEX>& indexes, int mode) {
  for (const DEPENDENT_INDEX& d : indexes) {
    if (!nv_touched(m, d, mode)) continue;
    if (db_check_table_name(m.inst, d.name.c_str()) != 0) return QO_INVALID_NAME;
    // An index that backs a primary key or unique constraint can't be removed with DROP INDEX,
    // only by dropping its constraint.
    const Text sql = d.is_primary_key || d.is_unique_constraint
                         ? u"ALTER TABLE " + m.business + u" DROP CONSTRAINT " + d.name
                         : u"DROP INDEX " + d.name + u" ON " + m.business;
    // Gone already (the ct indexes of an archiving table are dropped before): passed over.
    if (int rc = nv_accept(nv_run(m.inst, sql), {0, QO_TABLE_NOEXIST, QO_INDEX_NOEXIST})) return rc;
  }
  return 0;
}

// Rebuilds the dropped entries from their collected definitions. Columns are named as before, so a
// key on the row id now means the object id when enabling, and the former version id when
// disabling.
int S_nv_archive_create_keys(Nv& m, const std::vector<DEPENDENT_INDEX>& indexes, int mode) {
  for (const DEPENDENT_INDEX& d : indexes) {
    if (!nv_touched(m, d, mode)) continue;
    // The ct indexes serve archiving only and are not brought back. UUID_<n> is created by
    // nv_disable_structure, without KWX_TO_DATE.
    if (mode == 0 && (nv_same(m.inst, d.name, u"kwx_ct2_" + m.n) || nv_same(m.inst, d.name, u"kwx_ct3_" + m.n) ||
                      nv_same(m.inst, d.name, u"UUID_" + m.n)))
      continue;
    const Text kind = d.type == 1 ? u"CLUSTERED" : u"NONCLUSTERED";
    Text sql;
    if (d.is_primary_key)
      sql = u"ALTER TABLE " + m.business + u" ADD CONSTRAINT " + d.name + u" PRIMARY KEY " + kind;
    else if (d.is_unique_constraint)
      sql = u"ALTER TABLE " + m.business + u" ADD CONSTRAINT " + d.name + u" UNIQUE " + kind;
    else
      sql = Text(d.is_unique ? u"CREATE UNIQUE " : u"CREATE ") + kind + u" INDEX " + d.name + u" ON " + m.business;
    sql += u" (";
    bool first = true;
    for (size_t i = 0; i < d.columns.size(); ++i) {
      // Leaves out the column that enabling added. The comma depends on first and not on i, so a
      // skipped leading column leaves no stray comma, and i still matches the entry in descending.
      if (mode == 0 && nv_same(m.inst, d.columns[i], kTo)) continue;
      if (db_check_table_name(m.inst, d.columns[i].c_str()) != 0) return QO_INVALID_NAME;
      sql += (first ? u"" : u",") + d.columns[i] + (i < d.descending.size() && d.descending[i] ? u" DESC" : u" ASC");
      first = false;
    }
    // Lets versions of one row share a key value: unique (CODE) becomes (CODE ASC,KWX_TO_DATE),
    // where closed versions differ by end date and a value can occur only once among the open
    // ones.
    if (mode == 1) sql += Text(u",") + kTo;
    sql += u") WITH (";
    // On Azure only IGNORE_DUP_KEY is carried over; elsewhere the index also gets its other
    // options and its former data space back.
    if (!m.inst->azure) {
      sql += d.is_padded ? u"PAD_INDEX = ON, " : u"PAD_INDEX = OFF, ";
      // Zero means that no fill factor was set. It is left out because SQL Server accepts only 1
      // to 100 in this option.
      if (d.fill_factor > 0) sql += u" FILLFACTOR = " + vyr::common::db_decimal(d.fill_factor) + u", ";
      sql += d.ignore_dup_key ? u"IGNORE_DUP_KEY = ON, " : u"IGNORE_DUP_KEY = OFF, ";
      sql += d.allow_row_locks ? u"ALLOW_ROW_LOCKS = ON, " : u"ALLOW_ROW_LOCKS = OFF, ";
      sql += d.allow_page_locks ? u"ALLOW_PAGE_LOCKS = ON " : u"ALLOW_PAGE_LOCKS = OFF ";
      sql += u") ON " + db_bracket_identifier(d.data_space);
    } else {
      sql += d.ignore_dup_key ? u"IGNORE_DUP_KEY = ON ) " : u"IGNORE_DUP_KEY = OFF ) ";
    }
    if (int rc = nv_run(m.inst, sql)) return rc;
  }
  return 0;
}

// Held until commit or rollback: no edit sees a half-rebuilt table.
int nv_lock_table(Nv& m) {
  // An empty table gives QO_NO_MORE_ROWS, yet the table lock is taken all the same.
  int32_t one = 0;
  return nv_accept(db_fetch_int_once(m.inst, u"SELECT 1 FROM " + m.business + u" WITH (TABLOCKX, HOLDLOCK)", &one),
                {0, QO_NO_MORE_ROWS});
}

// Runs before the keys are dropped, because SQL Server won't drop a primary key that spatial or
// XML indexes depend on. accept_missing covers the XML indexes only.
int nv_drop_spatial_and_xml(Nv& m, const NvCollect& c, bool accept_missing) {
  for (const SPATIAL_INDEX_ROW& s : c.spatial) {
    if (db_check_table_name(m.inst, s.index_name.c_str()) != 0) return QO_INVALID_NAME;
    if (int rc = nv_run(m.inst, u"DROP INDEX " + s.index_name + u" ON " + m.business)) return rc;
  }
  for (const DEPENDENT_XML_INDEX& x : c.xml) {
    // Dropping a primary XML index takes its secondary ones with it, so these need no statement of
    // their own. They stay in the list for the later rebuild.
    if (!x.secondary_type.empty()) continue;
    if (db_check_table_name(m.inst, x.name.c_str()) != 0) return QO_INVALID_NAME;
    int rc = nv_run(m.inst, u"DROP INDEX " + x.name + u" ON " + m.business);
    if (accept_missing && rc == QO_TABLE_NOEXIST) rc = 0;
    if (rc != 0) return rc;
  }
  return 0;
}

// sp_rename wants the old name qualified as owner.table.column and the new one bare; a qualified
// new name would become part of the column's name.
int nv_rename_column(Nv& m, const Text& from, const Text& to) {
  vyr::odbc::CliCursor st;
  const vyr::common::CursorParam two[] = {{DB_CT_NSTRING, 400}, {DB_CT_NSTRING, 160}};
  int rc = db_cursor_prepare(st, m.inst, u"{ call sp_rename (?, ?, 'column') }", two);
  if (rc == 0) rc = db_cursor_set_text(st, 1, m.owner_table + u"." + from);
  if (rc == 0) rc = db_cursor_set_text(st, 2, to);
  if (rc == 0) rc = st.execute();
  return nv_accept(rc, {0, QO_NO_MORE_ROWS});
}

// The column a partition parameter names, for a ct index.
int nv_ct_extra(Nv& m, const NvCollect& c, int32_t id, std::initializer_list<Text> lists, Text* out) {
  out->clear();
  if (!c.k) return 0;
  std::vector<Text> l(lists);
  if (int rc = db_dbtune_get_extra_index_column(m.inst, c.k, id, m.business, l.data(), int32_t(l.size()), out)) return rc;
  // The text starts with its separator, since it is appended straight after the index's last
  // column; the name to check begins one character later.
  if (!out->empty() && db_check_table_name(m.inst, out->c_str() + 1) != 0) return QO_INVALID_NAME;
  return 0;
}

// Creates the three indexes of an archiving table: by dates, by object id with end date, and by
// object id. Parameters are read and checked before the first index is created. Without extra
// columns, the unique kwx_ct2 allows one open version per object.
int nv_ct_indexes(Nv& m, const NvCollect& c) {
  Text e1, e2, s1, s2;
  if (int rc = nv_ct_extra(m, c, kB_PARTITION_USER, {Text(u"kwx_from_date,kwx_to_date")}, &e1)) return rc;
  if (int rc = nv_ct_extra(m, c, kB_PARTITION_TO_DATE, {m.rowid + u",kwx_to_date"}, &e2)) return rc;
  if (c.k) {
    s1 = db_keyword_text(c.k, kB_INDEX_USER);
    s2 = db_keyword_text(c.k, kB_INDEX_TO_DATE);
  }
  // These clauses are appended to the statements as raw text, so they are checked first.
  if (int rc = db_dbtune_check_clause(s1)) return rc;
  if (int rc = db_dbtune_check_clause(s2)) return rc;
  Text e3;
  if (int rc = nv_ct_extra(m, c, kB_PARTITION_USER, {m.rowid}, &e3)) return rc;
  if (int rc = nv_run(m.inst, u"create index kwx_ct1_" + m.n + u" on " + m.business + u" (kwx_from_date,kwx_to_date " + e1 +
                               u") " + s1))
    return rc;
  if (int rc = nv_run(m.inst, u"create unique index kwx_ct2_" + m.n + u" on " + m.business + u" (" + m.rowid +
                               u",kwx_to_date " + e2 + u") " + s2))
    return rc;
  return nv_run(m.inst, u"create index kwx_ct3_" + m.n + u" on " + m.business + u" (" + m.rowid + u" " + e3 + u") " + s1);
}

// Adds or removes the column registry's rows for the two dates and the version id. The row-id
// column keeps its own entry, as its name is the same before and after.
int nv_column_registry_rows(Nv& m, bool insert) {
  DB_COLUMN_REGINFO rows[3] = {};
  const char16_t* names[3] = {kFrom, kTo, kOid};
  const bool wide = m.reg->object_flags & DB_REG_ROWID_INT64;
  for (int i = 0; i < 3; ++i) {
    vyr::core::wcopy(rows[i].database_name, DB_REGINFO_NAME_LEN, m.reg->database_name);
    vyr::core::wcopy(rows[i].owner, DB_REGINFO_NAME_LEN, m.reg->owner);
    vyr::core::wcopy(rows[i].table_name, DB_REGINFO_TABLE_LEN, m.reg->table_name);
    vyr::core::wcopy(rows[i].column_name, DB_COLREG_COLUMN_LEN, names[i]);
    rows[i].vyr_type = DB_CT_DATE;
  }
  // The loop typed all three as dates; the version id has the row id's width instead.
  rows[2].vyr_type = wide ? DB_CT_INT64 : DB_CT_INTEGER;
  rows[2].column_size = wide ? 19 : 10;
  if (insert) return DB_column_registry_def_insert(m.inst, rows, 3);
  for (const DB_COLUMN_REGINFO& r : rows)
    if (int rc = DB_column_registry_def_delete(m.inst, &r)) return rc;
  return 0;
}

// A failure inside the structural transaction: rolled back with the first error kept.
int nv_roll_back(DB_INSTANCE* inst, int rc) {
  const DB_XERR kept = inst->common.xerr;
  DB_trans_def_rollback(inst);
  inst->common.xerr = kept;
  return rc;
}

// The steps of enabling, in an order that matters: the rename frees the row-id name, the new
// columns come next, then the keys over them, and last what depends on keys. The first failure
// returns at once and db_nv_archive_enable rolls back.
int nv_enable_structure(Nv& m, NvCollect& c, int64_t archive_date, int64_t* moment) {
  if (int rc = nv_lock_table(m)) return rc;
  if (c.hold)
    if (int rc = S_nv_archive_hold_rows(m, c)) return rc;
  if (int rc = nv_drop_spatial_and_xml(m, c, false)) return rc;
  if (int rc = nv_rename_column(m, m.rowid, kOid)) return rc;
  if (int rc = S_nv_archive_add_columns(m, archive_date, moment)) return rc;
  // Each existing row becomes the first version of its object, so both ids start equal: row 57 is
  // version 57 of object 57. Held rows get this from S_nv_archive_restore_rows.
  if (!c.hold)
    if (int rc = nv_run(m.inst, u"update " + m.business + u" set " + m.rowid + u" = " + kOid)) return rc;
  const Text type = (m.reg->object_flags & DB_REG_ROWID_INT64) ? u" BIGINT NOT NULL" : u" INTEGER NOT NULL";
  // Must precede the keys, since a primary key accepts no nullable column.
  if (int rc = nv_run(m.inst, u"alter table " + m.business + u" ALTER COLUMN " + m.rowid + type)) return rc;
  if (int rc = nv_ct_indexes(m, c)) return rc;
  if (int rc = S_nv_archive_drop_keys(m, c.indexes, 1)) return rc;
  if (int rc = S_nv_archive_create_keys(m, c.indexes, 1)) return rc;
  // Spatial indexes need the clustered primary key, so they wait until the keys are back.
  if (int rc = S_create_spatial_indexes(m.inst, m.business, c.spatial)) return rc;
  if (int rc = S_create_xml_indexes(m.inst, m.business, c.xml)) return rc;
  // The held rows return only now, into a table whose indexes are complete.
  if (c.hold)
    if (int rc = S_nv_archive_restore_rows(m, c, 1, *moment)) return rc;
  if (c.side_table)
    if (int rc = S_nv_archive_geometry_table(m, c.layer, true)) return rc;
  for (const Text& g : c.global_ids) {
    // An index of this name may have survived from before or been rebuilt with the keys; either
    // way it gives way to the unique one over global id and end date.
    if (int rc = nv_accept(nv_run(m.inst, u"DROP INDEX UUID_" + m.n + u" ON " + m.business),
                        {0, QO_INDEX_NOEXIST, QO_TABLE_NOEXIST}))
      return rc;
    if (int rc = nv_run(m.inst, u"create unique index UUID_" + m.n + u" on " + m.business + u"(" + g + u"," + kTo + u") "))
      return rc;
  }
  return 0;
}

// Undoes nv_enable_structure, with one row per object left. Removing closed versions must come
// first, because the object id can be a unique row id again only when no object has two rows.
int nv_disable_structure(Nv& m, NvCollect& c) {
  if (int rc = nv_lock_table(m)) return rc;
  vyr::odbc::CliCursor d;
  const int32_t pair[] = {DB_CT_DATE, 16};
  int rc = d.prepareParamsKind(m.inst, nullptr, u"delete from " + m.business + u" where kwx_to_date <> ?", 1, pair, false,
                               kCursorPrimary);
  const SQL_TIMESTAMP_STRUCT open_end = db_edit_open_ended_date();
  if (rc == 0) rc = d.setDate(1, 0, &open_end);
  if (rc == 0) rc = nv_accept(d.execute(), {0, QO_NO_MORE_ROWS});
  if (rc != 0) return rc;
  // Must come before the rows are held: with the table truncated, the NOT IN subquery would be
  // empty and every geometry would be deleted.
  if (c.side_table)
    if ((rc = S_nv_archive_geometry_table(m, c.layer, false)) != 0) return rc;
  if (c.hold)
    if ((rc = S_nv_archive_hold_rows(m, c)) != 0) return rc;
  // The object id moves into the column that will be renamed to the row id: open version 57 of
  // object 12 ends up as row 12. Held rows skip this, since their object id is restored through
  // the column list.
  if (!c.hold)
    if ((rc = nv_run(m.inst, u"update " + m.business + u" set " + kOid + u" = " + m.rowid)) != 0) return rc;
  if ((rc = nv_accept(nv_run(m.inst, u"DROP INDEX kwx_ct1_" + m.n + u" ON " + m.business), {0, QO_INDEX_EXISTS, QO_INDEX_NOEXIST, QO_TABLE_NOEXIST})) != 0)
    return rc;
  if ((rc = nv_accept(nv_run(m.inst, u"DROP INDEX kwx_ct2_" + m.n + u" ON " + m.business),
                   {0, QO_INDEX_NOEXIST, QO_TABLE_NOEXIST})) != 0)
    return rc;
  if ((rc = nv_accept(nv_run(m.inst, u"drop index kwx_ct3_" + m.n + u" on " + m.business),
                   {0, QO_INDEX_NOEXIST, QO_TABLE_NOEXIST})) != 0)
    return rc;
  if ((rc = nv_drop_spatial_and_xml(m, c, true)) != 0) return rc;
  if ((rc = S_nv_archive_drop_keys(m, c.indexes, 0)) != 0) return rc;
  for (const char16_t* column : {kFrom, kTo}) {
    // SQL Server refuses to drop a column that still has a default constraint, so the constraint
    // goes first, found by the name that S_nv_archive_add_columns gave it.
    if ((rc = nv_run(m.inst, u"alter table " + m.business + u" DROP CONSTRAINT " + column + m.n + u"_def")) != 0) return rc;
    if ((rc = nv_run(m.inst, u"alter table " + m.business + u" DROP COLUMN " + column)) != 0) return rc;
  }
  // Dropping the object-id column frees its name for the version-id column, which by now holds the
  // same values.
  if ((rc = nv_run(m.inst, u"alter table " + m.business + u" DROP COLUMN " + m.rowid)) != 0) return rc;
  if ((rc = nv_rename_column(m, kOid, m.rowid)) != 0) return rc;
  if ((rc = S_nv_archive_create_keys(m, c.indexes, 0)) != 0) return rc;
  for (const Text& g : c.global_ids)
    if ((rc = nv_run(m.inst, u"create index UUID_" + m.n + u" on " + m.business + u"(" + g + u") ")) != 0) return rc;
  if ((rc = S_create_spatial_indexes(m.inst, m.business, c.spatial)) != 0) return rc;
  if ((rc = S_create_xml_indexes(m.inst, m.business, c.xml)) != 0) return rc;
  if (c.hold)
    if ((rc = S_nv_archive_restore_rows(m, c, 0, 0)) != 0) return rc;
  return 0;
}

}  // namespace

// Turns archiving off, and also serves db_nv_archive_enable as its undo once the structure has
// been committed. For that reason it reads the registration afresh by id and doesn't rely on a
// caller's copy.
int db_nv_archive_disable(DB_INSTANCE* inst, int32_t registration_id) {
  DB_REGINFO reg{};
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  // An installed hook takes precedence over the shared-state store as the source of the
  // registration.
  int rc = h.registration_by_id_hook ? h.registration_by_id_hook(h.server_context, registration_id, &reg)
                                     : db_shared_state_store().registration_get_by_id(inst, registration_id, &reg);
  if (rc != 0) return rc;
  Nv m{inst, &reg, {}, {}, {}, {}, {}, {}};
  if ((rc = nv_names(inst, &reg, &m)) != 0) return rc;
  NvCollect c;
  if ((rc = S_nv_archive_collect_indexes(m, 0, &c)) != 0) return rc;
  if ((rc = DB_trans_def_start(inst)) != 0) return rc;
  if ((rc = nv_disable_structure(m, c)) != 0) return nv_roll_back(inst, rc);
  if ((rc = DB_trans_def_commit(inst)) != 0) return rc;
  if ((rc = nv_column_registry_rows(m, false)) != 0) return rc;
  db_desc_cache_invalidate(inst, registration_id);
  // A registration without a recorded view name gets the default one, so that the drop has a name
  // to work with.
  if (!reg.imv_view_name[0]) vyr::core::wcopy(reg.imv_view_name, DB_REGINFO_TABLE_LEN, db_make_edit_view_name(m.table));
  return S_nv_archive_view_drop(inst, &reg);
}

// Turns archiving on; an archive_date of 0 means the database server's current time. It works on
// its own copy of the registration, so the caller's does not receive the archiving flag.
int db_nv_archive_enable(DB_INSTANCE* inst, const DB_REGINFO* registration, int64_t archive_date) {
  DB_REGINFO reg = *registration;
  Nv m{inst, &reg, {}, {}, {}, {}, {}, {}};
  if (int rc = nv_names(inst, &reg, &m)) return rc;
  // A table that archives already is refused before any DDL, even when its registration
  // lost the flag: its archive row or its to-date column tells it, and archiving it again
  // would make its closed versions rows of their own.
  int32_t rows = 0;
  if (int rc = db_fetch_int(inst,
                            u"SELECT COUNT(*) FROM " + db_make_archives_table_name(inst) + u" WHERE archiving_regid = " +
                                vyr::common::db_decimal(reg.registration_id),
                            &rows))
    return rc;
  if (rows > 0 || db_probe_column(inst, kTo, m.business) == 0) return QO_ALREADY_ARCHIVING;
  NvCollect c;
  if (int rc = S_nv_archive_collect_indexes(m, 1, &c)) return rc;
  if (int rc = DB_trans_def_start(inst)) return rc;
  int64_t moment = 0;
  // Up to the commit a rollback is enough to undo the work; after it, later failures have to call
  // db_nv_archive_disable.
  if (int rc = nv_enable_structure(m, c, archive_date, &moment)) return nv_roll_back(inst, rc);
  if (int rc = DB_trans_def_commit(inst)) return rc;
  if (int rc = nv_column_registry_rows(m, true)) return rc;
  DB_ARCHIVE_INFO archive{};
  vyr::core::wcopy(archive.from_date, DB_ARCHIVE_COLUMN_LEN, kFrom);
  vyr::core::wcopy(archive.to_date, DB_ARCHIVE_COLUMN_LEN, kTo);
  // The table is entered as its own archive, with the same id on both sides, and with the moment
  // that its first versions start from.
  if (int rc = db_sp_archive_def_insert(inst, reg.registration_id, reg.registration_id, moment, &archive)) {
    // The undo runs statements of its own that can overwrite the error record, so the first error
    // is saved and put back.
    const DB_XERR kept = inst->common.xerr;
    db_nv_archive_disable(inst, reg.registration_id);
    inst->common.xerr = kept;
    return rc;
  }
  db_desc_cache_invalidate(inst, reg.registration_id);
  // Ends the work so far, so that a rollback after a failed view creation takes back nothing but
  // the view.
  db_trans_commit_or_restart(inst);
  // The archive view is optional: its failures are logged and archiving stays on.
  const Text view = db_make_edit_view_name(m.table);
  const int present = S_table_has_rows(inst, m.owner + u"." + view);
  bool make_view = true;
  if (present == 0 || present == QO_NO_MORE_ROWS) {
    // Only the engine's own archive view is replaced; a user's object is left alone.
    bool ours = false;
    // A failed ownership check counts as not ours, so an object of unknown origin is never
    // dropped.
    if (S_view_is_own_archive_view(inst, m.owner, view, reg.registration_id, &ours) != 0 || !ours ||
        nv_run(inst, u"DROP VIEW " + m.owner + u"." + view) != 0) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                       "An object named %U already exists.Non versioned archive view for table %U - Not created.\n",
                       view.c_str(), m.table.c_str());
      db_trans_commit_or_restart(inst);
      make_view = false;
    }
  }
  if (make_view) {
    if (int rc = S_nv_archive_view_create(inst, &reg, c.layer)) {
      if (rc == QO_NO_PERMISSIONS)
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                         "user has no permission to create view.Non versioned archive view for table %U - Not created.\n",
                         m.table.c_str());
      else
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                         "Failed to create view (%d).Non versioned archive view for table %U - Not created.\n", rc,
                         m.table.c_str());
      db_trans_rollback_work(inst);
    }
  }
  // The flag is written last, when the table, its column rows and the catalogue entry are already
  // in place.
  reg.object_flags |= DB_REG_ARCHIVING;
  if (int rc = DB_sp_registry_def_update(inst, &reg)) {
    const DB_XERR kept = inst->common.xerr;
    db_nv_archive_disable(inst, reg.registration_id);
    // Unlike the earlier undo, this one also has a catalogue row to remove, because that insert
    // succeeded.
    db_sp_archive_def_delete(inst, reg.registration_id);
    inst->common.xerr = kept;
    return rc;
  }
  int64_t now = 0;
  // Stamps the registry as changed, with the server's time. If the clock can't be read, the stamp
  // is left out and enabling still succeeds.
  if (DB_dbms_current_time(inst, &now) == 0) db_shared_state_store().table_touch(inst, SM_STAMP_REGISTRY, &now);
  return 0;
}

}  // namespace vyr::sqlserver
