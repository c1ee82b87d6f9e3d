// The state tree's tables: STATES with its base state and id sequence, VERSIONS with the
// default version, MVTABLES_MODIFIED, and STATE_LINEAGES built from the tree, never left
// without its base row and index.
#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "catalog/ora_catalogue_tables.h"
#include "catalog/ora_names.h"
#include "statement/ora_cursor.h"
#include "statement/ora_error.h"
#include "statement/ora_vya.h"
#include "transactions/ora_trans.h"
#include "vyr/backend_api.h"
#include "vyr/backend/registry.h"
#include "versioning/ora_states.h"
#include "vyr/common/lineage_ids.h"
#include "vyr/common/lineage_rows.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace {

constexpr size_t kLineageBatch = 250;
constexpr size_t kBatchesPerCommit = 10;

std::u16string clause(const DB_SYSTAB_STORAGE_CONFIG* st, int slot, const char16_t* fixed) {
  if (st && st->state >= DB_SYSTAB_STORAGE_FILLED && st->text[slot][0]) return st->text[slot];
  return fixed;
}

// Runs a statement that may fail without the failure being the caller's answer,
// keeping the error of what failed before.
void quiet(DB_INSTANCE* inst, const std::u16string& sql) {
  const DB_XERR kept = inst->common.xerr;
  db_execute_immediate(inst, sql.c_str(), 0, kExecEndsTransaction);
  inst->common.xerr = kept;
}

// 1 when the state-id sequence is there, 0 when not, or a failure.
int32_t db_states_nc_sequence_exists(DB_INSTANCE* inst) {
  DB_VYA vya;
  db_vya_init(inst, &vya);
  int32_t rc = db_vya_prepare_stmt(&vya, (u"SELECT " + inst->admin_schema + u".state_id_generator_nc.currval FROM dual").c_str());
  if (rc == 0) rc = db_vya_execute_stmt(&vya, 0, kExecDefault);
  const int32_t ora = rc != 0 ? db_catalogue_error_code(&vya) : 0;
  db_vya_free(&vya);
  if (rc == 0 || ora == 8002) return 1;  // 8002: there, not yet used by this session
  if (ora == 2289 || rc == QO_DB_IO_ERROR) return 0;
  return rc < 0 ? rc : QO_DB_IO_ERROR;
}

int32_t read_int64(DB_INSTANCE* inst, const std::u16string& sql, int64_t* value) {
  OraCursor c;
  int32_t rc = c.prepare(inst, nullptr, sql);
  if (rc == 0) rc = c.execute();
  int ind = 0;
  if (rc == 0) rc = c.getInt64(1, &ind, value);
  return rc;
}

// The older sequence's next value: 0 with it, or the failure (none there).
int32_t db_states_sequence_nextval(DB_INSTANCE* inst, int64_t* value) {
  return read_int64(inst, u"SELECT " + inst->admin_schema + u".state_id_generator.NEXTVAL FROM dual", value);
}

// Made by the admin schema's owner only; an older sequence's next value is kept when it
// is further on.
int32_t db_states_nc_sequence_create(DB_INSTANCE* inst, int64_t start) {
  std::u16string owner = inst->schema_name.empty() ? inst->admin_schema : inst->schema_name;
  std::u16string user = db_connected_user(inst);
  for (auto* s : {&owner, &user})
    for (char16_t& c : *s)
      if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
  if (owner != user) return QO_TABLE_NOEXIST;
  int64_t older = 0;
  if (db_states_sequence_nextval(inst, &older) == 0 && older > start) start = older;
  vyr_xerr_clear(&inst->common.xerr);
  return db_catalogue_ddl(inst, u"CREATE SEQUENCE state_id_generator_nc MAXVALUE 9223372036854775807 START WITH " +
                       vyr::core::widen(std::to_string(start)) + u" NOCACHE ORDER");
}

std::u16string lineage_index(const DB_SYSTAB_STORAGE_CONFIG* st, bool built) {
  return u"CREATE INDEX lineage_id_idx2 ON state_lineages(lineage_id) " +
         clause(st, DB_SYSTAB_STATE_LINEAGES_INDEX,
                built ? u"PCTFREE 10 INITRANS 4 STORAGE (FREELISTS 4 INITIAL 5M NEXT 1M MINEXTENTS 1 MAXEXTENTS 200)"
                      : u"PCTFREE 5 INITRANS 4 STORAGE (FREELISTS 4 INITIAL 10M NEXT 4M MINEXTENTS 1 MAXEXTENTS 200)");
}

// 0 when the lineage index is there, -64 when not, -51.
int32_t db_lineage_index_exists(DB_INSTANCE* inst) {
  OraCursor c;
  int32_t rc = c.prepare(inst, nullptr,
                         u"SELECT COUNT(*) FROM user_ind_columns WHERE table_name = :table_name AND column_name = "
                         u":column_name AND index_name = :index_name");
  if (rc == 0) rc = c.setWString(1, 0, u"STATE_LINEAGES");
  if (rc == 0) rc = c.setWString(2, 0, u"LINEAGE_ID");
  if (rc == 0) rc = c.setWString(3, 0, u"LINEAGE_ID_IDX2");
  if (rc == 0) rc = c.execute();
  int64_t indexed = 0;
  int ind = 0;
  if (rc == 0) rc = c.getInt64(1, &ind, &indexed);
  if (rc != 0) return QO_DB_IO_ERROR;
  return indexed > 0 ? 0 : QO_INDEX_NOEXIST;
}

// The index added to an existing table (its own clause); one there already is success.
// 0 or Oracle's number.
int32_t S_instance_add_lineage_id_index(DB_INSTANCE* inst) {
  const int32_t ora = db_execute_immediate(inst, lineage_index(nullptr, false).c_str(), 0, kExecEndsTransaction);
  if (ora == 0 || ora == 955 || ora == 1408) return 0;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_instance_add_lineage_id_index:Error creating index (%d)Error: << %U >>\n",
                   inst->common.xerr.dbms_code, inst->common.xerr.message);
  return ora;
}

// The lineage rows in arrays of 250, every tenth array and the last one committed.
int32_t insert_lineage_rows(DB_INSTANCE* inst, const std::vector<vyr::common::LineageRow>& rows) {
  OraCursor c;
  int32_t rc = c.prepare(inst, nullptr,
                         u"INSERT INTO " + inst->admin_schema +
                             u".state_lineages (lineage_name, lineage_id) VALUES (:lineage_name, :lineage_id)");
  if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_instance_lineage_table_create parse error.\n");
    return rc;
  }
  size_t batches = 0;
  for (size_t at = 0; at < rows.size() && rc == 0; at += kLineageBatch) {
    const size_t n = std::min(kLineageBatch, rows.size() - at);
    rc = c.setArraySize(int32_t(n));
    for (size_t i = 0; i < n && rc == 0; ++i) {
      rc = c.setInt64(1, 0, rows[at + i].first);
      if (rc == 0) rc = c.setInt64(2, 0, rows[at + i].second);
      if (rc == 0 && i + 1 < n) rc = c.nextParamRow();
    }
    int32_t done = 0;
    if (rc == 0) rc = c.executeCount(&done);
    if (rc != 0) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_instance_lineage_table_create() Exec error (%d).\n",
                       inst->common.xerr.dbms_code);
      for (size_t i = 0; i < n; ++i)
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "[%10d]: Lineage Name = %10I64d, Lineage Id = %10I64d\n",
                         int(i + 1), rows[at + i].first, rows[at + i].second);
      return QO_DB_IO_ERROR;
    }
    if (++batches % kBatchesPerCommit == 0 || at + n == rows.size()) rc = db_commit(inst);
  }
  return rc;
}

// The state tree of an older layout, whose STATES rows carry each state's lineage: a
// state's parent is the last state of its stored lineage, from the end backwards, that
// is an earlier state. 0, or -172 (logged) for a state none of whose listed states is
// an earlier one; the scan's failure otherwise.
int states_from_stored_lineages(DB_INSTANCE* inst, std::vector<vyr::common::StateParent>* out) {
  out->clear();
  std::set<int64_t> seen;
  DB_STATE_INFO st{};
  // Every state, by state id.
  int32_t rc = db_state_old_format_scan(inst, 1, u"ORDER BY state_id", 0, &st);
  for (; rc == 0; rc = db_state_old_format_scan(inst, 2, nullptr, 0, &st)) {
    std::vector<int64_t> ids;
    if ((rc = vyr::common::db_lineage_ids(st, &ids)) != 0) break;
    int64_t parent = -1;
    if (st.state_id == 0) parent = 0;
    for (auto it = ids.rbegin(); parent < 0 && it != ids.rend(); ++it)
      if (*it != st.state_id && seen.count(*it)) parent = *it;
    if (parent < 0) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                       "State Id %I64d's stored lineage names no earlier state: STATE_LINEAGES not created.\n",
                       st.state_id);
      rc = QO_STATE_NOEXIST;
      break;
    }
    out->push_back({st.state_id, parent});
    seen.insert(st.state_id);
  }
  db_state_old_format_scan(inst, 3, nullptr, 0, &st);
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

}  // namespace
}  // namespace vyr::ora

extern "C" {

using namespace vyr::ora;

int DB_instance_states_table_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  if (int32_t rc = db_catalogue_clauses_check(st, {DB_SYSTAB_STATES_TABLE, DB_SYSTAB_STATES_INDEX})) return rc;
  const std::u16string index =
      clause(st, DB_SYSTAB_STATES_INDEX, u"INITRANS 5 STORAGE (FREELISTS 4 INITIAL 128K NEXT 128K MINEXTENTS 1 MAXEXTENTS 200)");
  const std::u16string sql =
      u"CREATE TABLE states (state_id INTEGER NOT NULL, owner NVARCHAR2(32) NOT NULL, creation_time DATE NOT NULL, "
      u"closing_time DATE, parent_state_id INTEGER NOT NULL, lineage_name INTEGER NOT NULL, CONSTRAINT states_cuk "
      u"UNIQUE (parent_state_id, lineage_name) USING INDEX " + index +
      u", CONSTRAINT states_pk PRIMARY KEY (state_id) USING INDEX " + index + u") " +
      clause(st, DB_SYSTAB_STATES_TABLE, u"INITRANS 4 STORAGE (FREELISTS 4 INITIAL 1M NEXT 128K MINEXTENTS 1 MAXEXTENTS 200)");
  if (int32_t rc = db_catalogue_ddl(inst, sql)) return rc;
  // The base state, closed from the start.
  DB_STATE_INFO base{};
  std::memcpy(base.tag, "StA", 4);
  vyr::core::wcopy(base.owner, DB_STATE_OWNER_LEN, inst->admin_schema);
  base.closing_time = 1;
  if (int32_t rc = DB_states_def_insert(inst, &base)) return rc;
  if (int32_t rc = db_catalogue_commit(inst, u"GRANT SELECT ON states TO PUBLIC")) return rc;
  const int32_t there = db_states_nc_sequence_exists(inst);
  if (there < 0) return there;
  return there ? 0 : db_states_nc_sequence_create(inst, 1);
}

int DB_instance_states_table_exists(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  // An older layout's lineage_length must take NULLs: current writers leave it out.
  DB_VYA vya;
  db_vya_init(inst, &vya);
  int32_t rc = db_vya_prepare_stmt(&vya, (u"SELECT lineage_length FROM " + inst->admin_schema + u".states").c_str());
  if (rc == 0) rc = db_vya_execute_stmt(&vya, 0, kExecDescribe);
  DB_VYA_COLUMN column{};
  if (rc == 0) rc = db_vya_describe_column(&vya, &column, 1);
  const int32_t ora = rc != 0 ? db_catalogue_error_code(&vya) : 0;
  db_vya_free(&vya);
  if (rc == 0 && !column.nullable) {
    if (int32_t alter = db_catalogue_ddl(inst, u"ALTER TABLE states MODIFY (lineage_length NULL)")) return alter;
  } else if (rc != 0 && ora != 904) {
    return ora == 942 ? QO_TABLE_NOEXIST : (rc < 0 ? rc : QO_DB_IO_ERROR);
  }
  const int32_t there = db_states_nc_sequence_exists(inst);
  if (there < 0) return there;
  if (there) return 0;
  int64_t highest = 0;
  if (int32_t max = DB_instance_get_max_state_id(inst, &highest)) return max;
  return db_states_nc_sequence_create(inst, highest + 1);
}

int DB_instance_states_table_upgrade(DB_INSTANCE* inst) { return inst ? 0 : QO_INVALID_POINTER; }

int DB_instance_versions_table_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  if (int32_t rc = db_catalogue_clauses_check(st, {DB_SYSTAB_VERSIONS_TABLE, DB_SYSTAB_VERSIONS_INDEX})) return rc;
  const std::u16string index =
      clause(st, DB_SYSTAB_VERSIONS_INDEX, u"INITRANS 4 STORAGE (FREELISTS 4 INITIAL 128K NEXT 128K MINEXTENTS 1 MAXEXTENTS 200)");
  const std::u16string sql =
      u"CREATE TABLE versions (name NVARCHAR2(64) NOT NULL, owner NVARCHAR2(32) NOT NULL, version_id INTEGER NOT "
      u"NULL, status INTEGER NOT NULL, state_id INTEGER NOT NULL, description NVARCHAR2(65), parent_name "
      u"NVARCHAR2(64), parent_owner NVARCHAR2(32), parent_version_id INTEGER, creation_time DATE NOT NULL, "
      u"CONSTRAINT versions_uk UNIQUE (name, owner) USING INDEX " + index +
      u", CONSTRAINT versions_uk2 UNIQUE (version_id) USING INDEX " + index + u") " +
      clause(st, DB_SYSTAB_VERSIONS_TABLE, u"INITRANS 4 STORAGE (FREELISTS 4 INITIAL 256K NEXT 128K MINEXTENTS 1 MAXEXTENTS 200)");
  if (int32_t rc = db_catalogue_ddl(inst, sql)) return rc;
  DB_VERSION_INFO v{};
  std::memcpy(v.tag, "VeR", 4);
  vyr::core::wcopy(v.name, DB_VERSION_NAME_LEN, u"DEFAULT");
  vyr::core::wcopy(v.owner, DB_VERSION_OWNER_LEN, inst->admin_schema);
  vyr::core::wcopy(v.description, DB_VERSION_DESCRIPTION_LEN, u"Instance default version.");
  v.version_id = 1;
  v.status = 1;
  VYRWCHAR name[DB_VERSION_NAME_LEN] = {};
  if (int32_t rc = DB_versions_def_insert(inst, &v, 0, name, 0)) return rc;
  // The state index only speeds up lookups by state.
  quiet(inst, u"CREATE INDEX VER_STATE_IX ON VERSIONS (STATE_ID)");
  return db_catalogue_commit(inst, u"GRANT SELECT ON versions TO PUBLIC");
}

int DB_instance_versions_table_exists(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  return db_table_probe(inst, u"*", db_catalogue_admin_named(inst, u"versions"));
}

int DB_instance_modified_table_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  if (int32_t rc = db_catalogue_clauses_check(st, {DB_SYSTAB_MVTABLES_MODIFIED_TABLE, DB_SYSTAB_MVTABLES_MODIFIED_INDEX}))
    return rc;
  constexpr const char16_t* kFixed = u"INITRANS 4 STORAGE (FREELISTS 4 INITIAL 2M NEXT 1M MINEXTENTS 1 MAXEXTENTS 200)";
  if (int32_t rc = db_catalogue_ddl(inst, u"CREATE TABLE mvtables_modified (state_id INTEGER NOT NULL, registration_id INTEGER "
                             u"NOT NULL) " + clause(st, DB_SYSTAB_MVTABLES_MODIFIED_TABLE, kFixed)))
    return rc;
  if (int32_t rc = db_catalogue_ddl(inst, u"CREATE UNIQUE INDEX mvtables_modified_ix ON mvtables_modified "
                             u"(state_id,registration_id) " + clause(st, DB_SYSTAB_MVTABLES_MODIFIED_INDEX, kFixed)))
    return rc;
  return db_catalogue_commit(inst, u"GRANT SELECT ON mvtables_modified TO PUBLIC");
}

int DB_instance_modified_table_exists(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  return db_table_probe(inst, u"*", db_catalogue_admin_named(inst, u"mvtables_modified"));
}


int DB_instance_lineages_table_exists(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  int64_t base = 0;
  int32_t rc = read_int64(inst,
                          u"SELECT count(*) FROM " + inst->admin_schema +
                              u".state_lineages WHERE lineage_name = 0 AND lineage_id = 0",
                          &base);
  if (rc != 0) return rc;
  if (base == 0) {
    rc = db_catalogue_commit(inst, u"INSERT INTO " + inst->admin_schema + u".state_lineages SELECT state_id,state_id FROM " +
                              inst->admin_schema + u".states WHERE state_id = 0");
    if (rc != 0) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                       "DB_instance_lineages_table_exists:Error inserting base state entry into state_lineages "
                       "table. (%d)",
                       rc);
      return rc;
    }
  }
  rc = db_lineage_index_exists(inst);
  if (rc != QO_INDEX_NOEXIST) return rc;
  rc = S_instance_add_lineage_id_index(inst);
  if (rc != 0)
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "DB_instance_lineages_table_exists:Error creating STATE_LINEAGE(lineage_id) index (%d)", rc);
  return rc > 0 ? QO_DB_IO_ERROR : rc;
}

// The lineage table from the state tree. With rename_old the table there is kept aside
// until the new one is complete, and put back when anything fails; the new table always
// gets its base row and index.
int DB_instance_lineages_table_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st, int rename_old,
                                      int base_only) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  if (int32_t rc = db_catalogue_clauses_check(st, {DB_SYSTAB_STATE_LINEAGES_TABLE, DB_SYSTAB_STATE_LINEAGES_INDEX})) return rc;
  std::vector<vyr::common::LineageRow> rows;
  if (!base_only) {
    int64_t count = 0;
    if (int32_t rc = DB_instance_get_state_count(inst, &count)) return rc;
    std::vector<vyr::common::StateParent> states;
    int64_t id = 0, parent = 0;
    int32_t rc = count > 0 ? DB_state_parentage_scan(inst, 1, &id, &parent) : QO_NO_MORE_ROWS;
    for (; rc == 0; rc = DB_state_parentage_scan(inst, 2, &id, &parent)) states.push_back({id, parent});
    if (count > 0) DB_state_parentage_scan(inst, 3, &id, &parent);
    if (rc != QO_NO_MORE_ROWS) return rc;
    int64_t orphan = 0;
    if (vyr::common::db_lineage_rows(states, &rows, &orphan) != 0) {
      for (const auto& [s, p] : states)
        if (s == orphan) parent = p;
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                       "State Id %I64d's parent state ID %I64d not found, fallingback to old lineage information to "
                       "create STATE_LINEAGES.\n",
                       orphan, parent);
      // An older layout's STATES rows carry each state's lineage: the tree from them.
      if (int32_t r = states_from_stored_lineages(inst, &states)) return r;
      rows.clear();
      if (vyr::common::db_lineage_rows(states, &rows, &orphan) != 0) return QO_STATE_NOEXIST;
    }
  }
  if (rows.empty()) rows.push_back({0, 0});
  if (rename_old) {
    if (int32_t rc = db_catalogue_ddl(inst, u"RENAME state_lineages TO state_lineages_old")) return rc;
  }
  auto undo = [&](bool made) {
    if (made) quiet(inst, u"DROP TABLE state_lineages");
    if (rename_old) quiet(inst, u"RENAME state_lineages_old TO state_lineages");
  };
  int32_t rc = db_catalogue_ddl(inst, u"CREATE TABLE state_lineages (lineage_name INTEGER NOT NULL, lineage_id INTEGER NOT NULL, "
                         u"CONSTRAINT lineages_pk PRIMARY KEY (lineage_name,lineage_id)) " +
                             clause(st, DB_SYSTAB_STATE_LINEAGES_TABLE,
                                    u"PCTFREE 5 INITRANS 4 STORAGE (FREELISTS 4 INITIAL 7M NEXT 1M MINEXTENTS 1 "
                                    u"MAXEXTENTS 200)"));
  if (rc != 0) {
    undo(false);
    return rc;
  }
  if ((rc = db_catalogue_commit(inst, u"GRANT SELECT ON state_lineages TO PUBLIC")) == 0 && (rc = insert_lineage_rows(inst, rows)) == 0)
    rc = db_catalogue_ddl(inst, lineage_index(st, true));
  if (rc != 0) {
    undo(true);
    return rc;
  }
  const std::u16string stats = u"BEGIN DBMS_STATS.gather_table_stats ('" + db_connected_user(inst) + u"','state_lineages'); END;";
  if (int32_t r = db_execute_immediate(inst, stats.c_str(), 0, kExecDefault))
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Error %d when analyzing STATE_LINEAGES -- table not analyzed.\n", r);
  if (rename_old) {
    if (int32_t r = db_execute_immediate(inst, u"DROP TABLE state_lineages_old", 0, kExecEndsTransaction))
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Error %d when attempting to drop STATE_LINEAGES_OLD, continuing.\n", r);
  }
  return 0;
}

}  // extern "C"
