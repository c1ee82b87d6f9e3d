/*
 * Builds the side tables of a registered table by copying its described columns, then its grants,
 * indexes and CHECK constraints. S_create_adds_table runs through the shared shadow-table builder,
 * which also serves history tables; the deletes table has a fixed layout of its own. Results are
 * int codes with 0 for success, and the DBMS details stay in inst->common.xerr, so cleanup must
 * not overwrite them. Once a table is created, the step that fails drops it, sometimes inside the
 * called function and sometimes in its caller. Before adding a step, check which of the two does
 * so.
 */
#include "versioning/db2_delta_tables.h"

#include <string>
#include <vector>

#include "catalog/db2_index_catalogue.h"
#include "catalog/db2_names.h"
#include "catalog/db2_primary_calls.h"
#include "connection/db2_errors.h"
#include "connection/db2_execute.h"
#include "connection/db2_instance.h"
#include "registry/db2_registration_lookup.h"
#include "registry/db2_side_tables.h"
#include "tables/db2_dbms_stats.h"
#include "tables/db2_table_create.h"
#include "tables/db2_table_describe.h"
#include "tables/db2_table_maintenance.h"
#include "tables/db2_xml_pattern_indexes.h"
#include "versioning/db2_history_indexes.h"
#include "vyr/backend/layers.h"
#include "vyr/backend/tables.h"
#include "vyr/backend_api.h"
#include "vyr/cli/layers/layer_geometry_type.h"
#include "vyr/cli/statement/primary_calls.h"
#include "vyr/cli/versioning/deletes_table.h"
#include "vyr/column_def.h"
#include "vyr/common/cursor.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;

// DBTUNE parameters: the storage of the adds table's unique state indexes, and of the
// deletes table's indexes.
constexpr int32_t kParamAIndexUser = 8, kParamDIndex = 3;
constexpr int kCommittedDdl = 3;

Text num(int64_t v) { return vyr::core::widen(std::to_string(v)); }
Text w(const VYRWCHAR* s) { return vyr::core::wstr(s); }

// A drop after a failure keeps the failure's extended error.
void drop_keeping_error(DB_INSTANCE* inst, const Text& table) {
  const DB_XERR kept = inst->common.xerr;
  (void)DB_table_drop(inst, table.c_str());
  inst->common.xerr = kept;
}

// The registration's keyword record, none without a keyword; -87 for one DBTUNE lacks.
int keyword_of(DB_INSTANCE* inst, const DB_REGINFO& reg, DB_DBTUNE_KEYWORD** k) {
  *k = nullptr;
  // A registration without a keyword is no error: the record stays null and index_storage then
  // yields an empty text, so the index gets no storage clause.
  if (!reg.config_keyword[0]) return 0;
  if (int rc = vyr::common::db_dbtune_get_keyword(inst, reg.object_flags, reg.config_keyword, k)) return rc;
  // The lookup can succeed and still hand back no record, so the pointer is tested as well as the
  // code.
  return *k ? 0 : QO_DBTUNE_KEYWORD_NOTFOUND;
}

// A keyword's storage text for an index; one that could end the statement is refused.
int index_storage(const DB_DBTUNE_KEYWORD* k, int32_t id, Text* out) {
  *out = k ? w(vyr::common::db_dbtune_param_get_string(k, id)) : Text();
  // The storage text is pasted into the CREATE INDEX statement as it stands, so this check has to
  // come before any use of it.
  return vyr::common::db_dbtune_clause_ends_ddl(*out) ? QO_INVALID_PARAM_VALUE : 0;
}

// "CREATE UNIQUE INDEX <index> on <table> (<columns> ASC) <storage>", committed; a
// failure is logged with the caller's name.
int unique_index(DB_INSTANCE* inst, const char* caller, const Text& index, const Text& table, const Text& columns,
                 const Text& storage) {
  // ASC is written once and belongs to the last column; the others ascend by SQL's default. For
  // registration 12 with row id OID the text begins CREATE UNIQUE INDEX A12_rx3 on OWNER.A12,
  // followed by the row id and VYR_STATE_ID in parentheses.
  Text sql = u"CREATE UNIQUE INDEX " + index + u" on " + table + u" (" + columns + u" ASC) ";
  if (!storage.empty()) sql += storage;
  const int rc = db_execute_ddlsql(inst, sql, true, kCommittedDdl);
  if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%s Execute Error (%d) creating index %U\n", caller,
                     int(inst->common.xerr.dbms_code), index.c_str());
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "SQL stmt <%U>\n", sql.c_str());
  }
  return rc;
}

Text business_of(const DB_REGINFO& reg) { return w(reg.owner) + u"." + w(reg.table_name); }

int layer_of(DB_INSTANCE* inst, const DB_REGINFO& reg, QO_LAYER** layer) {
  *layer = nullptr;
  // A table that is no layer answers 0 with a null layer, so callers must test the pointer and not
  // only the code.
  if (!(reg.object_flags & DB_REG_LAYER)) return 0;
  return DB_layer_get_info_by_table_name(inst, nullptr, business_of(reg).c_str(), nullptr, reg.owner, layer);
}

bool same_name(const Text& a, const Text& b) { return db_compare_names(a.c_str(), b.c_str()) == 0; }

}  // namespace

Text db_delta_table_name(const DB_REGINFO& reg, char16_t letter) {
  return w(reg.owner) + u"." + Text(1, letter) + num(reg.registration_id);
}

// Works in three passes: the catalogue rows are gathered into one entry per index, the unique ones
// are checked, and only then are the copies made. It never drops the target; a failure halfway
// leaves the copies made so far, and db_registered_table_duplicate_indexes drops the table for its
// callers.
int db_table_duplicate_indexes(DB_INSTANCE* inst, const Text& source, const Text& target,
                               const std::vector<Text>& excluded, bool allow_unique, const std::vector<Text>& allowed,
                               const VYRWCHAR* keyword, int32_t kind) {
  TableName parts;
  if (int rc = db_parse_table_name(inst, source, w(inst->current_user), false, &parts)) return rc;
  // The source's own owner and name are bound: the catalogue is read for that table only.
  const vyr::cli::PrimaryCalls& c = db2_primary_calls();
  const vyr::common::CursorParam params[] = {{DB_CT_NSTRING, 128}, {DB_CT_NSTRING, 128}};
  vyr::odbc::CliCursor st;
  int rc = c.prepare(st, inst, kIndexCopyQuery, params, false);
  // The names are bound as values and compared with the catalogue's plain names, so the quotes of
  // a delimited identifier must come off first.
  if (rc == 0) rc = c.set_text(st, 1, db_unquote_identifier(parts.owner));
  if (rc == 0) rc = c.set_text(st, 2, db_unquote_identifier(parts.table));
  if (rc == 0) rc = st.execute();
  struct Index {
    Text name, columns;
    bool unique = false;
  };
  std::vector<Index> indexes;
  // The first pass uses the row that execute delivered, and fetch runs only after a row is
  // handled. A source without indexes ends at once with QO_NO_MORE_ROWS and an empty list.
  for (; rc == 0; rc = st.fetch()) {
    bool null = false;
    Text name, rule, column;
    if ((rc = c.text(st, 1, &null, &name)) != 0) break;
    if ((rc = c.text(st, 2, &null, &rule)) != 0) break;
    if ((rc = c.text(st, 4, &null, &column)) != 0) break;
    // A new entry starts when the name differs from the last one, so the query must deliver an
    // index's rows together and in key order. Rows (IX1, U, A), (IX1, U, B), (IX2, D, C) give a
    // unique IX1 on A,B and a plain IX2 on C.
    if (indexes.empty() || indexes.back().name != name) indexes.push_back({name, Text(), !rule.empty() && rule[0] == u'U'});
    Index& ix = indexes.back();
    ix.columns += (ix.columns.empty() ? u"" : u",") + db_delimited_identifier(column);
  }
  // QO_NO_MORE_ROWS is the only good way out of the loop. Failures of prepare, binding and reading
  // also arrive here, and their diagnostics are copied from the statement before it goes out of
  // scope.
  if (rc != QO_NO_MORE_ROWS) {
    db_instance_set_cursor_xerr(inst, st.lastError());
    return QO_DB_IO_ERROR;
  }
  st.close();
  auto listed = [](const std::vector<Text>& list, const Text& name) {
    for (const Text& l : list)
      if (same_name(l, name)) return true;
    return false;
  };
  // Every index is checked before the first is made: a refused unique index leaves the
  // target as it was.
  for (const Index& ix : indexes)
    if (!allow_unique && ix.unique && !listed(excluded, ix.name) && !listed(allowed, ix.name))
      return QO_UNIQUE_INDEX_NOT_COPIED;
  // A history table's copies are named for its own registration, read at the first copy:
  // the business index's name is taken in the schema already.
  int64_t history_id = 0;
  for (const Index& ix : indexes) {
    if (listed(excluded, ix.name)) continue;
    if (ix.columns.empty()) return QO_INVALID_NAME;
    // The target must be registered before its indexes are copied, or the lookup's code ends the
    // call. An id of 0 means not read yet.
    if (kind == kTableHistory && history_id == 0) {
      DB_REGINFO history{};
      if (int found = db_registration_get_by_name(inst, target.c_str(), &history)) return found;
      history_id = history.registration_id;
    }
    // An adds copy of IX1 becomes IX1_a; kinds other than adds and history keep the source's name.
    const Text name = kind == kTableAdds       ? db_make_adds_index_name(ix.name)
                      : kind == kTableHistory ? db_make_history_index_name(ix.name, history_id)
                                              : ix.name;
    // The copies are made without uniqueness because an adds table may hold the same business row
    // once for each state, and a unique business key would refuse the second one.
    const int made = DB_table_create_index(inst, target.c_str(), name.c_str(), ix.columns.c_str(), 0, keyword, kind);
    if (made == QO_INDEX_EXISTS) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                       "Unable to duplicate index %U for table %U onto table %U because index %U already exists.\n",
                       ix.name.c_str(), source.c_str(), target.c_str(), name.c_str());
      continue;
    }
    if (made != 0) return made;
  }
  return db_table_duplicate_xml_indexes(inst, source.c_str(), target.c_str(), kind == kTableAdds ? 1 : 0);
}

// Each step runs only while rc is 0, so every failure, even a missing keyword found before the
// first index, reaches the single drop at the end. Callers must not drop the table again.
int S_create_adds_table_indexes(DB_INSTANCE* inst, const DB_REGINFO& reg, const Text& adds) {
  DB_DBTUNE_KEYWORD* k = nullptr;
  Text storage;
  int rc = keyword_of(inst, reg, &k);
  if (rc == 0) rc = index_storage(k, kParamAIndexUser, &storage);
  const Text id = num(reg.registration_id), rowid = db_delimited_identifier(w(reg.rowid_column));
  // An empty result means the row-id name could not be delimited; going on would put an index with
  // a missing column into the SQL.
  if (rc == 0 && rowid.empty()) rc = QO_INVALID_NAME;
  // The two indexes hold the same pair in opposite order: rx3 serves a search by row id, rx2 one
  // by state. Both allow a row only once in a state.
  if (rc == 0)
    rc = unique_index(inst, "S_create_adds_table", u"A" + id + u"_rx3", adds, rowid + u",VYR_STATE_ID", storage);
  if (rc == 0)
    rc = unique_index(inst, "S_create_adds_table", u"A" + id + u"_rx2", adds, u"VYR_STATE_ID," + rowid, storage);
  QO_LAYER* layer = nullptr;
  if (rc == 0) rc = layer_of(inst, reg, &layer);
  if (rc == 0 && layer) rc = DB_layer_enable_adds_indices(inst, layer, reg.registration_id);
  if (rc != 0) drop_keeping_error(inst, adds);
  return rc;
}

int db_registered_table_duplicate_indexes(DB_INSTANCE* inst, const DB_REGINFO& reg, int32_t kind, const Text& table,
                                          bool allow_unique) {
  DB_DBTUNE_KEYWORD* k = nullptr;
  int rc = keyword_of(inst, reg, &k);
  std::vector<Text> excluded;
  if (rc == 0) {
    // On an adds table the row-id index would be redundant, since A<n>_rx3 already leads with that
    // column.
    excluded.push_back(db_make_rowid_index_name(reg.registration_id, u""));
    if (reg.object_flags & DB_REG_LAYER) excluded.push_back(u"UUID_OID_" + num(reg.registration_id));
    if (kind == kTableHistory) rc = db_history_uncopied_indexes(inst, reg, k, &excluded);
    if (rc == 0)
      rc = db_table_duplicate_indexes(inst, business_of(reg), table, excluded, allow_unique, {}, reg.config_keyword,
                                      kind);
  }
  // This drops the table for any failure above, a failed keyword lookup included, so it must be
  // called only for a table the caller is willing to lose.
  if (rc != 0) drop_keeping_error(inst, table);
  return rc;
}

// Everything that can be refused or read beforehand comes before the CREATE, so those early
// returns leave nothing to clean up. After it, each failing path drops the table once.
int db_registered_table_create_shadow_table(DB_INSTANCE* inst, const DB_REGINFO& reg, int32_t kind, const Text& table,
                                            bool allow_unique, const Text& from_column, const Text& to_column) {
  if (kind != kTableAdds && kind != kTableHistory) return QO_INVALID_PARAM_VALUE;
  if (kind == kTableHistory && (from_column.empty() || to_column.empty())) return QO_INVALID_NAME;
  const Text business = business_of(reg);
  Db2Described d;
  if (int rc = db_table_describe_from_dbms(inst, business.c_str(), &reg, &d)) return rc;
  QO_LAYER* layer = nullptr;
  if (int rc = layer_of(inst, reg, &layer)) return rc;
  // The described definitions are adjusted in place: the layer's shape flags decide the spatial
  // column's type, and the row id becomes NOT NULL even where the business table allows nulls.
  for (DB_COLUMN_DEF& c : d.defs) {
    if (layer && db_compare_names(c.name, layer->spatial_column) == 0)
      c.type = vyr::cli::db_layer_flags_to_column_type(layer->eflags);
    if (db_compare_names(c.name, reg.rowid_column) == 0) c.nullable = 0;
  }
  if (kind == kTableAdds) {
    DB_COLUMN_DEF state{};
    vyr::core::wcopy(state.name, DB_COLUMN_NAME_LEN, u"VYR_STATE_ID");
    state.type = DB_CT_INT64;
    state.nullable = 0;
    d.defs.push_back(state);
    d.sql_types.push_back(0);
  } else {
    // The history's two dates, always set by the copies that write it.
    for (const Text* name : {&from_column, &to_column}) {
      // A name of exactly DB_COLUMN_NAME_LEN characters is refused too, as its terminating zero
      // would not fit.
      if (name->size() >= DB_COLUMN_NAME_LEN) return QO_NAME_TOO_LONG;
      DB_COLUMN_DEF date{};
      vyr::core::wcopy(date.name, DB_COLUMN_NAME_LEN, name->c_str());
      date.type = DB_CT_DATE;
      date.nullable = 0;
      d.defs.push_back(date);
      d.sql_types.push_back(11);  // the DBMS's TIMESTAMP
    }
  }
  // Counted after the extra columns are appended, so the defaults and the CREATE cover them as
  // well.
  const int32_t count = int32_t(d.defs.size());
  // Without the defaults the table is made without them.
  std::vector<Text> names, defaults;
  const bool with_defaults =
      db_table_get_column_defaults(inst, w(reg.owner), w(reg.table_name), count, &names, &defaults) == 0;
  // One entry per column of the new table. With five business columns and VYR_STATE_ID, entries 0
  // to 4 take the described types and entry 5 stays 0.
  std::vector<int16_t> buffer_types(d.defs.size(), 0);
  for (size_t i = 0; i < d.types.size() && i < buffer_types.size(); ++i) buffer_types[i] = d.types[i];
  // No drop here: the CREATE may have failed because a table of that name was there before, and
  // that one must survive.
  if (int rc = db_table_create_with_defaults(inst, table.c_str(), count, d.defs.data(), reg.config_keyword, kind,
                                             with_defaults ? &names : nullptr, with_defaults ? &defaults : nullptr,
                                             buffer_types.data(), nullptr))
    return rc;
  // Returns without a drop because the called function has already dropped the table.
  if (kind == kTableAdds)
    if (int rc = S_create_adds_table_indexes(inst, reg, table)) return rc;
  int rc = S_grant_all_privileges_to_vyr(inst, table);
  if (rc == 0) rc = db_table_copy_privileges(inst, business.c_str(), table.c_str(), false);
  if (rc != 0) {
    drop_keeping_error(inst, table);
    return rc;
  }
  // The index copy drops the table itself when it fails. A history table gets the
  // business table's indexes when it is filled.
  if (kind == kTableAdds)
    if ((rc = db_registered_table_duplicate_indexes(inst, reg, kind, table, allow_unique)) != 0) return rc;
  if ((rc = db_table_copy_check_constraints(inst, business.c_str(), table.c_str())) != 0)
    drop_keeping_error(inst, table);
  return rc;
}

// The two date column names keep their empty defaults, which only the history kind reads.
int S_create_adds_table(DB_INSTANCE* inst, const DB_REGINFO& reg, bool allow_unique) {
  return db_registered_table_create_shadow_table(inst, reg, kTableAdds, db_delta_table_name(reg, u'A'), allow_unique);
}

// A failed CREATE returns at once and drops nothing; from then on the steps are chained on rc and
// end in one drop.
int S_create_deletes_table(DB_INSTANCE* inst, const DB_REGINFO& reg) {
  DB_COLUMN_DEF cols[3];
  vyr::cli::db_deletes_table_columns(reg.object_flags, cols);
  const Text deletes = db_delta_table_name(reg, u'D');
  if (int rc = DB_table_create(inst, deletes.c_str(), 3, cols, reg.config_keyword, kTableDeletes)) return rc;
  DB_DBTUNE_KEYWORD* k = nullptr;
  Text storage;
  int rc = keyword_of(inst, reg, &k);
  if (rc == 0) rc = index_storage(k, kParamDIndex, &storage);
  const Text id = num(reg.registration_id);
  // The three keys are rotations of the same columns, so a search by state, by deleting state or
  // by row id each finds an index that leads with it, while all three enforce the same uniqueness.
  const struct {
    const char16_t* suffix;
    const char16_t* columns;
  } indexes[] = {{u"_ix3", u"VYR_STATE_ID,VYR_DELETES_ROW_ID,DELETED_AT"},
                 {u"_ix4", u"DELETED_AT,VYR_STATE_ID,VYR_DELETES_ROW_ID"},
                 {u"_ix5", u"VYR_DELETES_ROW_ID,DELETED_AT,VYR_STATE_ID"}};
  for (const auto& ix : indexes)
    if (rc == 0) rc = unique_index(inst, "S_create_deletes_table", u"D" + id + ix.suffix, deletes, ix.columns, storage);
  if (rc == 0) rc = S_grant_all_privileges_to_vyr(inst, deletes);
  if (rc == 0) rc = db_table_copy_privileges(inst, business_of(reg).c_str(), deletes.c_str(), false);
  // Statistics are gathered last, when the indexes already exist.
  if (rc == 0) rc = db_table_analyze(inst, reg.owner, deletes.c_str());
  if (rc != 0) drop_keeping_error(inst, deletes);
  return rc;
}

}  // namespace vyr::db2
