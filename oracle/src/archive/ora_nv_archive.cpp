// Archiving in place of a registered table that is not multiversioned: the table keeps
// every version of its rows, each from its KWX_FROM_DATE to its KWX_TO_DATE (UTC; open
// 9999-12-31 23:59:59), numbered by KWX_ARCHIVE_OID; every unique key takes KWX_TO_DATE;
// an edit view over the current versions (the _EVW view and its INSTEAD OF triggers)
// gives plain SQL clients the table as it is now. Oracle commits each DDL statement, so
// a failed conversion leaves the steps before it; the next one starts with the clean-up.
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "archive/ora_archive.h"
#include "catalog/ora_ddl_names.h"
#include "catalog/ora_names.h"
#include "catalog/ora_object_names.h"
#include "catalog/ora_table_grants.h"
#include "registry/ora_registry_writes.h"
#include "shared_state/ora_moments.h"
#include "shared_state/ora_sm_store.h"
#include "statement/ora_cursor.h"
#include "stream/ora_feature_rows.h"
#include "statement/ora_error.h"
#include "statement/ora_vya.h"
#include "tables/ora_table_describe.h"
#include "transactions/ora_trans.h"
#include "versioning/ora_nvv_texts.h"
#include "versioning/ora_nvv_view.h"
#include "vyr/archive_record.h"
#include "vyr/backend/admin_entries.h"
#include "vyr/backend/layers.h"
#include "vyr/backend/registry.h"
#include "vyr/column_reginfo.h"
#include "vyr/common/decimal_text.h"
#include "vyr/common/desc_cache.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/shared_state_stamps.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/oci/oci.h"
#include "stream/ora_query_support.h"

namespace vyr::ora {

namespace {

using U = std::u16string;

// Column-registry flag of the global-id column.
constexpr int32_t kGlobalIdColumn = 0x100;
// The release code from which a trigger may assign a sequence's NEXTVAL.
constexpr int32_t kRelease11g = 15;
constexpr int32_t kIndexColumnsMost = 32;

// What the conversion names, each checked as written: the owner-qualified table and
// every object the conversion makes in the owner's schema.
struct NvNames {
  U owner, table, qualified, rowid, n, sequence, trigger, rowid_index, view;
};

int nv_names(const DB_REGINFO& r, NvNames* n) {
  n->owner = vyr::core::wstr(r.owner);
  n->table = vyr::core::wstr(r.table_name);
  n->rowid = vyr::core::wstr(r.rowid_column);
  for (const U* name : {&n->owner, &n->table, &n->rowid})
    if (int rc = db_ddl_name_check(*name)) return rc;
  n->qualified = n->owner + u"." + n->table;
  n->n = vyr::common::db_decimal(r.registration_id);
  n->sequence = n->owner + u".sync_id_seq_" + n->n;
  n->trigger = n->owner + u".kwx_archive_tr" + n->n;
  n->rowid_index = db_make_rowid_index_name(r.registration_id, r.owner);
  n->view = r.imv_view_name[0] ? vyr::core::wstr(r.imv_view_name) : db_make_edit_view_name(n->table);
  return db_ddl_name_check(n->view);
}


// A DML statement of the conversion with its one DATE bound (none when name is null):
// the rows it changed. -51 with the DBMS error the instance's.
int nv_dml(DB_INSTANCE* inst, const U& sql, const char* name, uint8_t* date, int64_t* rows, const char* failure) {
  DB_VYA vya{};
  db_vya_init(inst, &vya);
  vya.bind_count = name ? 1 : 0;
  int rc = db_vya_prepare_stmt(&vya, sql.c_str());
  if (rc == 0 && name) rc = db_vya_bind_by_name(&vya, name, date, 7, SQLT_DAT, nullptr, nullptr);
  if (rc == 0) rc = db_vya_execute(&vya, 1);
  if (rc == 0 && rows) *rows = db_vya_get_row_count(&vya);
  if (rc != 0) {
    DB_OCI_ERROR e{};
    db_vya_get_error(&e, &vya);
    db_instance_set_dbms_error(inst, &e);
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, failure, e.code, e.message);
    rc = QO_DB_IO_ERROR;
  }
  db_vya_free(&vya);
  return rc;
}

// The registry's change stamp set to the DBMS's now.
int nv_stamp_registry(DB_INSTANCE* inst) {
  int64_t now = 0;
  if (int rc = db_shared_state_store().dbms_current_time(inst, &now)) return rc;
  return db_shared_state_store().table_touch(inst, SM_STAMP_REGISTRY, &now);
}

// The registration as the registry holds it.
int nv_registration(DB_INSTANCE* inst, int32_t id, DB_REGINFO* out) {
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  if (h.registration_by_id_hook) return h.registration_by_id_hook(h.server_context, id, out);
  return DBS_registration_get_by_id(inst, id, out);
}

// The table's registered columns (through the server's hook), released on every path.
struct NvColumns {
  const DB_INSTANCE_HOOKS* hooks = nullptr;
  DB_COLUMN_REGINFO* records = nullptr;
  int16_t count = 0;
  ~NvColumns() {
    if (records && hooks && hooks->column_defs_release) hooks->column_defs_release(count, records);
  }
};

int nv_columns(DB_INSTANCE* inst, const NvNames& n, NvColumns* out) {
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  out->hooks = &h;
  if (!h.column_defs_hook) return 0;
  return db_get_table_column_defs_hook(inst, n.qualified.c_str(), &out->records, &out->count);
}

// The foreign keys that reference a constraint, each logged by name before a CASCADE
// drops them (they are not made again).
int nv_log_dropped_keys(DB_INSTANCE* inst, const NvNames& n, const U& constraint) {
  OraCursor c;
  int rc = c.prepare(inst, nullptr,
                     u"SELECT ac.owner, ac.table_name, ac.constraint_name FROM all_constraints ac WHERE "
                     u"ac.constraint_type = 'R' AND ac.r_owner = :oname AND ac.r_constraint_name = :cname");
  if (rc == 0) rc = c.setWString(1, 0, db_strip_identifier_quotes(n.owner).c_str());
  if (rc == 0) rc = c.setWString(2, 0, db_strip_identifier_quotes(constraint).c_str());
  if (rc == 0) rc = c.execute();
  for (; rc == 0; rc = c.fetch()) {
    VYRWCHAR owner[129] = {}, table[129] = {}, name[129] = {};
    int ind = 0;
    c.getWString(1, &ind, owner, 129);
    c.getWString(2, &ind, table, 129);
    c.getWString(3, &ind, name, 129);
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "Archiving %U.%U drops foreign key %U.%U.%U, which referenced its key %U.\n", n.owner.c_str(),
                     n.table.c_str(), owner, table, name, constraint.c_str());
  }
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

// The constraint a unique index enforces: its name and kind (1 unique, 2 primary key);
// 1403 when none.
int S_index_constraint_get(DB_INSTANCE* inst, const NvNames& n, const U& index, U* name, int32_t* kind) {
  OraCursor c;
  int rc = c.prepare(inst, nullptr,
                     u"select ac.constraint_name, decode(ac.constraint_type,'U',1,'P','2',3) from all_constraints ac "
                     u"where ac.owner = :oname and ac.table_name = :tname and ac.index_name = :iname and "
                     u"ac.constraint_type IN ('U','P')");
  if (rc == 0) rc = c.setWString(1, 0, db_strip_identifier_quotes(n.owner).c_str());
  if (rc == 0) rc = c.setWString(2, 0, db_strip_identifier_quotes(n.table).c_str());
  if (rc == 0) rc = c.setWString(3, 0, index.c_str());
  if (rc == 0) rc = c.execute();
  if (rc == QO_NO_MORE_ROWS) return 1403;
  if (rc != 0) return rc;
  VYRWCHAR text[129] = {};
  int ind = 0;
  c.getWString(1, &ind, text, 129);
  c.getInt(2, &ind, kind);
  *name = text;
  return 0;
}

// A name read from the catalogue, as a statement writes it.
U nv_catalogue_name(const VYRWCHAR* bare) {
  const U name = bare;
  return db_ddl_name_check(name) == 0 ? name : db_quote_identifier(name);
}

// One unique index made again with KWX_TO_DATE as its last column (add) or without it:
// as an index, or as the unique or primary-key constraint that owned it.
int S_unique_index_rebuild(DB_INSTANCE* inst, const NvNames& n, const U& index, bool add) {
  std::vector<U> columns, old_columns;  // the new key's without KWX_TO_DATE; the old key's as they were
  {
    OraCursor c;
    int rc = c.prepare(inst, nullptr,
                       u"SELECT aic.column_name FROM all_ind_columns aic WHERE aic.index_owner = :i_owner AND "
                       u"aic.index_name = :i_index ORDER BY column_position");
    if (rc == 0) rc = c.setWString(1, 0, db_strip_identifier_quotes(n.owner).c_str());
    if (rc == 0) rc = c.setWString(2, 0, index.c_str());
    if (rc == 0) rc = c.execute();
    for (; rc == 0 && columns.size() < size_t(kIndexColumnsMost); rc = c.fetch()) {
      VYRWCHAR name[129] = {};
      int ind = 0;
      c.getWString(1, &ind, name, 129);
      old_columns.push_back(nv_catalogue_name(name));
      if (!vyr::core::wequal_nocase(name, u"KWX_TO_DATE")) columns.push_back(old_columns.back());
    }
    if (rc != 0 && rc != QO_NO_MORE_ROWS) return rc;
  }
  const U idx = nv_catalogue_name(index.c_str());
  U sql;
  int rc = S_execute_ddlsql(inst, u"DROP index " + n.owner + u"." + idx,
                            u"Failed to drop index " + n.owner + u"." + idx);
  if (rc == 0) {
    sql = u"CREATE unique index " + n.owner + u"." + idx + u" on " + n.qualified + u" (";
  } else if (rc == 2429) {
    U constraint;
    int32_t kind = 0;
    if ((rc = S_index_constraint_get(inst, n, index, &constraint, &kind)) != 0) return rc;
    constraint = nv_catalogue_name(constraint.c_str());
    rc = S_execute_ddlsql(inst, u"ALTER TABLE " + n.qualified + u" DROP CONSTRAINT " + constraint,
                          u"Failed to drop constraint " + n.qualified);
    if (rc == 2273) {
      // Referenced by foreign keys: each named in the log before they go.
      if ((rc = nv_log_dropped_keys(inst, n, constraint)) != 0) return rc;
      rc = S_execute_ddlsql(inst, u"ALTER TABLE " + n.qualified + u" DROP CONSTRAINT " + constraint + u" CASCADE",
                            u"Failed to drop constraint " + n.qualified);
    }
    if (rc != 0) return rc;
    sql = u"ALTER TABLE " + n.qualified + u" ADD CONSTRAINT " + constraint +
          (kind == 2 ? u" PRIMARY KEY (" : u" UNIQUE (");
  } else {
    return rc;
  }
  auto with = [&](const std::vector<U>& list) {
    U text = sql;
    for (size_t i = 0; i < list.size(); ++i) text += (i ? u"," : u"") + list[i];
    return text + u")";
  };
  if (add) columns.push_back(u"KWX_TO_DATE");
  rc = S_execute_ddlsql(inst, with(columns), u"Failed to re-create index " + n.owner + u"." + idx);
  // The old key went: refused, the new one leaves the table with the old one again.
  if (rc != 0) {
    const DB_XERR kept = inst->common.xerr;
    S_execute_ddlsql(inst, with(old_columns), u"Failed to re-create index " + n.owner + u"." + idx);
    inst->common.xerr = kept;
  }
  return rc;
}

int S_unique_indexes_rebuild(DB_INSTANCE* inst, const NvNames& n, bool add) {
  std::vector<U> indexes;
  {
    OraCursor c;
    int rc = c.prepare(inst, nullptr,
                       u"SELECT ai.index_name FROM all_indexes ai WHERE ai.owner = :i_owner AND ai.table_name = "
                       u":i_table AND ai.uniqueness = 'UNIQUE' AND ai.index_type not like 'FUNCTION%' AND "
                       u"ai.index_name not like 'KWX_CT%'");
    if (rc == 0) rc = c.setWString(1, 0, db_strip_identifier_quotes(n.owner).c_str());
    if (rc == 0) rc = c.setWString(2, 0, db_strip_identifier_quotes(n.table).c_str());
    if (rc == 0) rc = c.execute();
    for (; rc == 0; rc = c.fetch()) {
      VYRWCHAR name[129] = {};
      int ind = 0;
      c.getWString(1, &ind, name, 129);
      indexes.push_back(name);
    }
    if (rc != QO_NO_MORE_ROWS) return rc;
  }
  for (const U& index : indexes)
    if (int rc = S_unique_index_rebuild(inst, n, index, add)) return rc;
  return 0;
}

// The three archive columns' registry entries.
int nv_column_entries_delete(DB_INSTANCE* inst, const DB_REGINFO& r) {
  int first = 0;
  for (const char16_t* column : {u"KWX_FROM_DATE", u"KWX_TO_DATE", u"KWX_ARCHIVE_OID"}) {
    DB_COLUMN_REGINFO c{};
    vyr::core::wcopy(c.owner, DB_REGINFO_NAME_LEN, r.owner);
    vyr::core::wcopy(c.table_name, DB_REGINFO_TABLE_LEN, r.table_name);
    vyr::core::wcopy(c.column_name, DB_COLREG_COLUMN_LEN, column);
    const int rc = DB_column_registry_def_delete(inst, &c);
    if (!first) first = rc;
  }
  return first;
}

// Every row stamped with the moment (seconds since 1970, or the DBMS's now for 0) as a
// UTC DATE: the moment used is the catalogue's archive date.
int S_nv_archive_update_table_from_date(DB_INSTANCE* inst, const NvNames& n, int64_t start_time, int64_t* used) {
  int64_t seconds = start_time;
  if (seconds == 0) {
    double ole = 0;
    if (int rc = db_archive_current_time(inst, &ole, nullptr, nullptr)) return rc;
    int64_t ms = 0;
    if (int rc = db_moment_from_ole_date(ole, &ms)) return rc;
    seconds = ms / 1000;
  }
  uint8_t stamp[7] = {};
  if (int rc = db_moment_to_ora_date(seconds * 1000, OraTimeBase::kUtc, stamp)) return rc;
  *used = seconds;
  return nv_dml(inst, u"UPDATE " + n.qualified + u" SET kwx_from_date = :kwx_from_date ", ":kwx_from_date", stamp,
                nullptr, "S_nv_archive_update_table_from_date OCI Bind/Execute Error (%d).\n");
}

// The rows numbered 1, 2, ... as their archive ids: the number of rows.
int S_nv_archive_number_rows(DB_INSTANCE* inst, const NvNames& n, int64_t* rows) {
  return nv_dml(inst, u"update " + n.qualified + u" set kwx_archive_oid = rownum", nullptr, nullptr, rows,
                "S_nv_archive_number_rows OCI Execute Error (%d).\n");
}

// The trigger that gives a new version its archive id from the table's sequence.
int S_nv_archive_trigger_create(DB_INSTANCE* inst, const NvNames& n) {
  const U body = inst->dbms_release >= kRelease11g
                     ? u":NEW.kwx_archive_oid := " + n.sequence + u".NEXTVAL;"
                     : u"SELECT " + n.sequence + u".NEXTVAL INTO :NEW.kwx_archive_oid FROM DUAL;";
  return S_execute_ddlsql(inst,
                          u"CREATE OR REPLACE TRIGGER " + n.trigger + u" BEFORE INSERT ON " + n.qualified +
                              u" FOR EACH ROW DECLARE BEGIN IF :NEW.kwx_archive_oid IS NULL THEN " + body +
                              u" END IF; EXCEPTION WHEN OTHERS THEN RAISE; END;",
                          u"Unable to create trigger " + n.trigger);
}

int S_nv_archive_trigger_drop(DB_INSTANCE* inst, const NvNames& n) {
  return S_execute_ddlsql(inst, u"DROP TRIGGER " + n.trigger, u"Failed to drop trigger " + n.trigger);
}

// The archive columns, sequence, trigger, row-id index, column entries, view and view
// triggers removed: every step, or (stop) up to the first failure.
int S_nv_archive_cleanup(DB_INSTANCE* inst, const DB_REGINFO& r, const NvNames& n, bool stop) {
  const U drop_column = u"ALTER TABLE " + n.qualified + u" DROP COLUMN ";
  const U steps[][2] = {
      {drop_column + u"kwx_from_date", u"Failed to drop column kwx_from_date of " + n.qualified},
      {drop_column + u"kwx_to_date", u"Failed to drop column kwx_to_date of " + n.qualified},
      {drop_column + u"kwx_archive_oid", u"Failed to drop column kwx_archive_oid of " + n.qualified},
      {u"DROP SEQUENCE " + n.sequence, u"Failed to drop sequence " + n.sequence},
  };
  for (const auto& s : steps) {
    const int rc = S_execute_ddlsql(inst, s[0], s[1]);
    if (stop && rc != 0) return rc;
  }
  int rc = S_nv_archive_trigger_drop(inst, n);
  if (stop && rc != 0) return rc;
  rc = S_execute_ddlsql(inst, u"DROP INDEX " + n.rowid_index, u"Failed to drop index " + n.rowid_index);
  if (stop && rc != 0) return rc;
  rc = nv_column_entries_delete(inst, r);
  if (stop && rc != 0) return rc;
  db_desc_cache_invalidate(inst, r.registration_id);
  // The view's drop decides nothing: the table no longer archives either way.
  db_archive_drop_nv_view(inst, r, n.view);
  return 0;
}

}  // namespace


int S_nv_archive_enable(DB_INSTANCE* inst, const DB_REGINFO* reg, int64_t start_time) {
  // Enabling again would begin with the clean-up, which drops the history the table
  // holds: refused.
  if (reg->object_flags & DB_REG_ARCHIVING) return QO_ALREADY_ARCHIVING;
  if (!(reg->object_flags & DB_REG_ROWID_COLUMN) || !reg->rowid_column[0]) return QO_NO_VYR_ROWID_COLUMN;
  // Each DDL statement commits: a caller's open transaction would be ended with it.
  if (db_trans_in_user_trans(inst)) return QO_TRANS_IN_PROGRESS;
  NvNames n;
  if (int rc = nv_names(*reg, &n)) return rc;
  // A table with a catalogue row or archive columns archives already, whatever its
  // registration says: the clean-up would drop the history it holds.
  {
    DB_ARCHIVE_INFO held{};
    const int found = DB_archive_get_info(inst, reg->registration_id, -1, &held);
    if (found == 0) return QO_ALREADY_ARCHIVING;
    if (found != QO_NOT_ARCHIVED) return found;
    vyr_xerr_clear(&inst->common.xerr);
    std::vector<DB_COLUMN_DEF> described;
    if (int rc = db_table_describe_columns(inst, n.qualified.c_str(), reg, &described)) return rc;
    for (const DB_COLUMN_DEF& d : described)
      if (vyr::core::wequal_nocase(d.name, u"KWX_TO_DATE")) return QO_ALREADY_ARCHIVING;
  }

  // 1. What an earlier attempt left (never a table that archives, refused above).
  S_nv_archive_cleanup(inst, *reg, n, false);
  S_sp_archive_def_delete(inst, reg->registration_id);
  vyr_xerr_clear(&inst->common.xerr);

  // 2. The archive columns.
  int rc = S_execute_ddlsql(inst,
                            u"ALTER TABLE " + n.qualified +
                                u" ADD (kwx_from_date timestamp(6) default sys_extract_utc(systimestamp) not "
                                u"null,kwx_to_date timestamp(6) default to_timestamp('12.31.9999 "
                                u"23:59:59.000000','mm.dd.yyyy HH24:MI:SS.FF6') not null, kwx_archive_oid integer)",
                            u"Unable to add the archive columns to " + n.qualified);
  if (rc != 0) return rc;

  // 3 to 5. Under an exclusive lock: every row stamped with the start moment (UTC) and
  // numbered; undone together when either fails.
  // The lock is no DDL: it holds until the stamping and numbering end.
  rc = S_execute_ddlsql(inst, u"lock table " + n.qualified + u" in exclusive mode", u"Unable to lock " + n.qualified,
                        kExecPlain);
  int64_t seconds = 0, rows = 0;
  if (rc == 0) rc = S_nv_archive_update_table_from_date(inst, n, start_time, &seconds);
  if (rc == 0) rc = S_nv_archive_number_rows(inst, n, &rows);
  if (rc != 0) {
    const DB_XERR kept = inst->common.xerr;
    db_rollback(inst);
    inst->common.xerr = kept;
    return rc;
  }

  // 6 to 10. The id sequence (in the owner's schema, as the trigger names it), the
  // trigger that fills a new version's id, the indexes of versions.
  const U steps[][2] = {
      {u"ALTER TABLE " + n.qualified + u" MODIFY (KWX_ARCHIVE_OID INTEGER NOT NULL)",
       u"Unable to modify column KWX_ARCHIVE_OID of " + n.qualified},
      {u"create index " + n.owner + u".kwx_ct1_" + n.n + u" on " + n.qualified + u" (kwx_from_date,kwx_to_date)",
       u"Unable to create index kwx_ct1_" + n.n},
      {u"create unique index " + n.owner + u".kwx_ct2_" + n.n + u" on " + n.qualified + u" (" + n.rowid +
           u",kwx_to_date)",
       u"Unable to create index kwx_ct2_" + n.n},
      {u"create unique index " + n.owner + u".kwx_ct3_" + n.n + u" on " + n.qualified + u" (kwx_archive_oid)",
       u"Unable to create index kwx_ct3_" + n.n},
      {u"create index " + n.rowid_index + u" on " + n.qualified + u" (" + n.rowid + u")",
       u"Unable to create index " + n.rowid_index},
  };
  rc = S_execute_ddlsql(inst,
                        u"CREATE SEQUENCE " + n.sequence + u" START WITH " + vyr::common::db_decimal(rows + 1) +
                            u" INCREMENT BY 1 NOCACHE NOCYCLE",
                        u"Unable to create sequence " + n.sequence);
  if (rc == 0) rc = S_nv_archive_trigger_create(inst, n);
  if (rc != 0) return rc;
  for (const auto& s : steps)
    if ((rc = S_execute_ddlsql(inst, s[0], s[1])) != 0) return rc;

  // 11. Every other unique key keeps one current version per value.
  if ((rc = S_unique_indexes_rebuild(inst, n, true)) != 0) return rc;

  // 12. The global-id index likewise (results not used, as an absent index is fine).
  {
    NvColumns columns;
    if ((rc = nv_columns(inst, n, &columns)) != 0) return rc;
    for (int16_t i = 0; i < columns.count; ++i) {
      const DB_COLUMN_REGINFO& c = columns.records[i];
      if (!(c.object_flags & kGlobalIdColumn) || db_ddl_name_check(c.column_name) != 0) continue;
      const U index = n.owner + u".UUID_" + n.n;
      S_execute_ddlsql(inst, u"drop index " + index, u"Failed to drop index " + index);
      S_execute_ddlsql(inst,
                       u"create unique index " + index + u" on " + n.qualified + u"(" + c.column_name +
                           u",KWX_TO_DATE) ",
                       u"Failed to re-create index " + index);
    }
  }

  // 13 to 16. The catalogue row, the registration with its flag and view, the view.
  DB_ARCHIVE_INFO info{};
  vyr::core::wcopy(info.from_date, DB_ARCHIVE_COLUMN_LEN, u"KWX_FROM_DATE");
  vyr::core::wcopy(info.to_date, DB_ARCHIVE_COLUMN_LEN, u"KWX_TO_DATE");
  if ((rc = S_sp_archive_def_insert(inst, reg->registration_id, reg->registration_id, seconds, &info)) != 0) return rc;
  db_desc_cache_invalidate(inst, reg->registration_id);
  DB_REGINFO archived = *reg;
  archived.object_flags |= DB_REG_ARCHIVING;
  if ((rc = DB_sp_registry_def_update(inst, &archived)) != 0) return rc;
  if ((rc = nv_stamp_registry(inst)) != 0) return rc;
  return db_archive_create_nv_view(inst, archived, n.view);
}

int S_nv_archive_disable(DB_INSTANCE* inst, int32_t registration_id) {
  if (db_trans_in_user_trans(inst)) return QO_TRANS_IN_PROGRESS;
  DB_REGINFO r{};
  if (int rc = nv_registration(inst, registration_id, &r)) return rc;
  NvNames n;
  if (int rc = nv_names(r, &n)) return rc;
  NvColumns columns;
  if (int rc = nv_columns(inst, n, &columns)) return rc;

  // 2. Only the current versions stay.
  uint8_t open_end[7] = {};
  db_archive_max_date_init(open_end);
  int rc = nv_dml(inst, u"DELETE FROM " + n.qualified + u" WHERE kwx_to_date != :max_date", ":max_date", open_end,
                  nullptr, "S_nv_archive_disable - Error deleting archive rows (%d) (%U)");
  if (rc == 0) rc = db_commit(inst) == 0 ? 0 : QO_DB_IO_ERROR;
  if (rc != 0) {
    const DB_XERR kept = inst->common.xerr;
    db_rollback(inst);
    inst->common.xerr = kept;
    return rc;
  }
  // 3. The unique keys without KWX_TO_DATE.
  if ((rc = S_unique_indexes_rebuild(inst, n, false)) != 0) return rc;
  // 4. The archive objects.
  if ((rc = S_nv_archive_cleanup(inst, r, n, true)) != 0) return rc;
  // 5. The global-id index on the column alone.
  for (int16_t i = 0; i < columns.count; ++i) {
    const DB_COLUMN_REGINFO& c = columns.records[i];
    if (!(c.object_flags & kGlobalIdColumn) || db_ddl_name_check(c.column_name) != 0) continue;
    const U index = n.owner + u".UUID_" + n.n;
    rc = S_execute_ddlsql(inst, u"drop index " + index, u"Failed to drop index " + index);
    if (rc != 0 && rc != QO_INDEX_NOEXIST && rc != QO_TABLE_NOEXIST) return rc;
    if ((rc = S_execute_ddlsql(inst, u"create index " + index + u" on " + n.qualified + u"(" + c.column_name + u") ",
                               u"Failed to create index " + index)) != 0)
      return rc;
  }
  // 6. The row-id index, unique again.
  return S_execute_ddlsql(inst, u"CREATE UNIQUE INDEX " + n.rowid_index + u" ON " + n.qualified + u" (" + n.rowid + u")",
                          u"Unable to create index " + n.rowid_index);
}

}  // namespace vyr::ora

using namespace vyr::ora;

extern "C" {

int DB_archive_create_history(DB_INSTANCE* inst, const DB_REGINFO* registration, const VYRWCHAR* history_table,
                              const VYRWCHAR* from_column, const VYRWCHAR* to_column, int64_t start_time) {
  if (!inst || !registration) return QO_INVALID_POINTER;
  try {
    if (!history_table || !history_table[0]) {
      // In place only for a table that keeps no versions of its own.
      if (registration->object_flags & DB_REG_MULTIVERSION) return QO_INVALID_PARAM_VALUE;
      return S_nv_archive_enable(inst, registration, start_time);
    }
    if (!(registration->object_flags & DB_REG_MULTIVERSION)) return QO_INVALID_PARAM_VALUE;
    return db_archive_history_create(inst, registration, history_table, from_column, to_column);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_archive_delete(DB_INSTANCE* inst, int32_t archiving_id, const DB_REGINFO* history, int32_t option) {
  if (!inst) return QO_INVALID_POINTER;
  try {
    if (!history || history->registration_id == 0) {
      if (int rc = S_nv_archive_disable(inst, archiving_id)) return rc;
      return S_sp_archive_def_delete(inst, archiving_id);
    }
    // A binary history layer's shared feature references are made unique first, with
    // the layer's delete trigger off meanwhile; any failure keeps the catalogue row.
    if ((history->object_flags & DB_REG_LAYER) && option == 0) {
      QO_LAYER* layer = nullptr;
      if (int rc = DB_layer_get_info_by_table_name(inst, nullptr, history->table_name, nullptr, history->owner, &layer))
        return rc;
      if (layer && db_feature_storage_kind(layer->eflags)) {
        const QO_LAYER copy = *layer;
        if (int rc = DB_layer_drop_user_trigger(inst, copy.layer_id)) return rc;
        int rc = S_generate_F_records(inst, *history, copy);
        const int again = DB_layer_create_user_trigger(inst, &copy);
        if (rc == 0) rc = again;
        if (rc != 0) return rc;
      }
    }
    return S_sp_archive_def_delete(inst, archiving_id);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
