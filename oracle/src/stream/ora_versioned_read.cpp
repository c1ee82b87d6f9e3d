#include "stream/ora_versioned_read.h"

#include <new>

#include "catalog/ora_names.h"
#include "stream/ora_query_sql.h"
#include "stream/ora_select_list.h"
#include "stream/ora_spatial_search.h"
#include "vyr/backend_api.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"

namespace vyr::ora {

namespace {

// ORA-01036: the statement has no such bind name.
constexpr int32_t kBindNameNotInStatement = 1036;

bool same_pair(const OraStreamVersioned& v, const DB_STATE_SELECT& select) {
  return v.pair[0] == select.state_id && v.pair[1] == select.lineage_name && v.pair[2] == select.difference_state_id &&
         v.pair[3] == select.difference_lineage_name;
}

// The values of the pair; the common ancestors are those the instance's last cut of
// the pair left, so they are taken only when the pair is new.
void set_lineage(DB_INSTANCE* inst, OraStreamVersioned& v, const DB_STATE_SELECT& select) {
  db_int64_to_oracle_number(select.lineage_name, v.lineage_name);
  db_int64_to_oracle_number(select.state_id, v.state_id);
  db_int64_to_oracle_number(select.difference_lineage_name, v.diff_lineage_name);
  db_int64_to_oracle_number(select.difference_state_id, v.diff_state_id);
  db_int64_to_oracle_number(inst->source_common_ancestor, v.source_ancestor);
  db_int64_to_oracle_number(inst->diff_common_ancestor, v.diff_ancestor);
  v.pair[0] = select.state_id;
  v.pair[1] = select.lineage_name;
  v.pair[2] = select.difference_state_id;
  v.pair[3] = select.difference_lineage_name;
}

int32_t derived_tables(DB_STREAM* s, const DB_QUERYINFO* q, const DB_STATE_SELECT* select,
                       std::vector<std::u16string>* from, int32_t* binds, bool whole_objects) {
  return db_versioned_derived_tables(s->common.instance, s->common.layer, q, select, from, binds, nullptr,
                                     whole_objects);
}

// The versioned entry holding the layer's table (the last that names it), or -1.
void S_find_layer_version_filter(DB_STREAM* s, OraStreamVersioned& v) {
  v.layer_index = -1;
  const QO_LAYER* layer = s->common.layer;
  if (!layer) return;
  for (size_t i = 0; i < v.entries.size() && i < v.query_tables.size(); ++i)
    if (v.entries[i].registration_id != 0 &&
        db_equal_table_names(s->common.instance, db_query_bare_table(v.query_tables[i].c_str()), layer->owner,
                             layer->table_name))
      v.layer_index = int32_t(i);
}

// The entries as the state select gave them, for a search built at a later execution.
void keep_entries(DB_STREAM* s, OraStreamVersioned& v, const DB_STATE_SELECT& select) {
  v.filter_type = select.filter_type;
  v.entries.assign(select.tables, select.tables + select.table_count);
  v.entry_columns.assign(v.entries.size(), {});
  v.entry_column_names.assign(v.entries.size(), {});
  for (size_t i = 0; i < v.entries.size(); ++i) {
    DB_STATE_SELECT_TABLE& e = v.entries[i];
    for (int16_t k = 0; k < e.column_count && e.columns; ++k) v.entry_columns[i].emplace_back(e.columns[k]);
    for (const std::u16string& c : v.entry_columns[i]) v.entry_column_names[i].push_back(c.c_str());
    e.columns = v.entry_column_names[i].empty() ? nullptr : v.entry_column_names[i].data();
  }
  S_find_layer_version_filter(s, v);
}

}  // namespace

int32_t db_versioned_derived_tables(DB_INSTANCE* inst, const QO_LAYER* layer, const DB_QUERYINFO* q,
                                    const DB_STATE_SELECT* select, std::vector<std::u16string>* from,
                                    int32_t* binds, std::vector<OraVersionedTable>* tables, bool whole_objects) {
  from->assign(size_t(q->table_count), std::u16string());
  *binds = 0;
  if (tables) tables->clear();
  if (!inst->versioned_table_sql) return QO_OPERATION_NOT_AVAILABLE;
  if (select->table_count > q->table_count) return QO_INVALID_PARAM_VALUE;
  for (int32_t i = 0; i < select->table_count; ++i) {
    if (select->tables[i].registration_id == 0) continue;
    if (!q->tables || !q->tables[i]) return QO_INVALID_POINTER;
    const std::u16string table = db_query_bare_table(q->tables[i]);
    const bool layer_table = layer && db_equal_table_names(inst, table, layer->owner, layer->table_name);
    int32_t b = 0;
    if (int32_t rc = inst->versioned_table_sql(inst, select, layer_table ? layer : nullptr, table.c_str(), i,
                                               nullptr, &(*from)[size_t(i)], &b, layer_table && whole_objects))
      return rc;
    *binds |= b;
    if (tables) tables->push_back({table, std::u16string(select->tables[i].alias)});
  }
  return 0;
}

void db_versioned_lineage_values(DB_INSTANCE* inst, const DB_STATE_SELECT& select, OraStreamVersioned* v) {
  set_lineage(inst, *v, select);
}

int32_t db_versioned_bind_lineage(DB_VYA* vya, OraStreamVersioned& v, DB_OCI_ERROR* error) {
  return db_versioned_each_lineage(v, [&](const char* name, uint8_t* value) -> int32_t {
    if (db_vya_bind_by_name(vya, name, value, kOraNumberBytes, SQLT_VNU, nullptr, nullptr) == 0) return 0;
    db_vya_get_error(error, vya);
    return error->code == kBindNameNotInStatement ? 0 : QO_DB_IO_ERROR;
  });
}

int32_t db_stream_versioned_setup(DB_STREAM* s, const DB_QUERYINFO* q, const DB_STATE_SELECT* select) {
  db_stream_versioned_free(s);
  if (!select || select->filter_type < 2 || !select->tables || select->table_count < 1) return 0;
  bool any = false;
  for (int32_t i = 0; i < select->table_count; ++i) any = any || select->tables[i].registration_id != 0;
  if (!any) return 0;
  DB_INSTANCE* inst = s->common.instance;
  if (!inst->versioned_table_sql) return QO_OPERATION_NOT_AVAILABLE;
  if (select->table_count > q->table_count) return QO_INVALID_PARAM_VALUE;
  try {
    // A WHERE text naming the ST_Geometry column reads the values whole: the derived
    // table keeps them as objects, which that text and the select list name.
    if (int32_t rc = db_stgeom_scan_where_clause(s, q)) return rc;
    if (!s->common.layer || s->common.layer->layer_id == -1) s->fetch.st_whole_object = 0;
    auto* v = new OraStreamVersioned();
    s->sql_text.versioned = v;
    v->whole_objects = s->fetch.st_whole_object != 0;
    if (int32_t rc = derived_tables(s, q, select, &v->from, &v->binds, v->whole_objects)) {
      db_stream_versioned_free(s);
      return rc;
    }
    for (int32_t i = 0; i < select->table_count; ++i) {
      if (select->tables[i].registration_id == 0) continue;
      const std::u16string derived(select->tables[i].alias);
      v->tables.push_back({db_query_bare_table(q->tables[i]), derived});
      // The derived table takes the place of the client's alias too: its texts and the
      // items written on that alias name the derived table's.
      const std::u16string client = db_query_table_alias(q->tables[i]);
      if (!client.empty()) v->tables.push_back({client, derived});
    }
    v->query_tables.assign(q->tables, q->tables + q->table_count);
    keep_entries(s, *v, *select);
    set_lineage(inst, *v, *select);
    return 0;
  } catch (const std::bad_alloc&) {
    db_stream_versioned_free(s);
    return QO_OUT_OF_MEMORY;
  }
}

int32_t db_stream_versioned_qualify(DB_STREAM* s, std::u16string* text) {
  const OraStreamVersioned* v = s->sql_text.versioned;
  const std::u16string user = db_connected_user(s->common.instance);
  if (v && !v->tables.empty())
    if (int32_t rc = db_sql_qualify_versioned_tables(user, v->tables, text)) return rc;
  // "tg" hides the topology layer's table name from the statement: the client's
  // qualifiers by that name go onto tg, as a state's go onto its derived table's alias.
  if (const QO_LAYER* l = s->common.layer; l && s->query.layer_named_tg) {
    try {
      return db_sql_qualify_versioned_tables(user, {{std::u16string(l->owner) + u"." + l->table_name, u"tg"}}, text);
    } catch (const std::bad_alloc&) {
      return QO_OUT_OF_MEMORY;
    }
  }
  return 0;
}

const std::u16string* db_stream_versioned_from(const DB_STREAM* s, int32_t index) {
  const OraStreamVersioned* v = s->sql_text.versioned;
  if (!v || index < 0 || size_t(index) >= v->from.size() || v->from[size_t(index)].empty()) return nullptr;
  return &v->from[size_t(index)];
}

int32_t db_stream_versioned_follow(DB_STREAM* s, const DB_STATE_SELECT* select) {
  OraStreamVersioned* v = s->sql_text.versioned;
  if (!v || !select || (same_pair(*v, *select) && v->filter_type == select->filter_type)) return 0;
  DB_INSTANCE* inst = s->common.instance;
  // The standard view of another state binds its lineage only: the same text rebinds.
  if (!(v->binds & ~kBindSourceLineage) && v->filter_type == select->filter_type) {
    set_lineage(inst, *v, *select);
    return 0;
  }
  try {
    std::vector<const VYRWCHAR*> tables;
    for (const std::u16string& t : v->query_tables) tables.push_back(t.c_str());
    DB_QUERYINFO q{};
    q.table_count = int32_t(tables.size());
    q.tables = tables.data();
    if (select->table_count > q.table_count) return QO_OPERATION_NOT_AVAILABLE;
    std::vector<std::u16string> from;
    int32_t binds = 0;
    // The values are kept as the statement was first written: the select list's build
    // leaves the stream's own mark only on a selected shape column.
    if (int32_t rc = derived_tables(s, &q, select, &from, &binds, v->whole_objects)) return rc;
    if (from == v->from && binds == v->binds) {
      set_lineage(inst, *v, *select);
      return 0;
    }
    // Written again: each derived table of the old pair becomes the new pair's.
    if (v->statement.empty() || from.size() != v->from.size()) return QO_OPERATION_NOT_AVAILABLE;
    auto rewrite = [&](std::u16string* text) {
      size_t at = 0;
      for (size_t i = 0; i < from.size(); ++i) {
        if (v->from[i].empty() != from[i].empty()) return false;
        if (v->from[i].empty()) continue;
        const size_t found = text->find(v->from[i], at);
        if (found == std::u16string::npos) return false;
        text->replace(found, v->from[i].size(), from[i]);
        at = found + from[i].size();
      }
      return true;
    };
    std::u16string sql = v->statement;
    if (!rewrite(&sql)) return QO_OPERATION_NOT_AVAILABLE;
    // The id list's re-query and the shape's re-query are written from the query's
    // parts: they read the new pair too.
    if (OraSearchState* st = s->sql_text.search) {
      std::u16string list_from = st->fid_list_from, rest = st->from_text;
      if ((!list_from.empty() && !rewrite(&list_from)) || (!rest.empty() && !rewrite(&rest)))
        return QO_OPERATION_NOT_AVAILABLE;
      st->fid_list_from = std::move(list_from);
      st->from_text = std::move(rest);
    }
    v->from = std::move(from);
    v->binds = binds;
    keep_entries(s, *v, *select);
    set_lineage(inst, *v, *select);
    v->statement = sql;
    s->sql_text.placeholders_scanned = 0;
    if (int32_t rc = DB_stream_prepare_sql(s, sql.c_str(), 1)) return rc;
    // The columns are those described already: the next execution defines them on the
    // new statement.
    s->sql_text.executed = 0;
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

void db_stream_versioned_keep_statement(DB_STREAM* s, const std::u16string& sql) {
  if (OraStreamVersioned* v = s->sql_text.versioned) v->statement = sql;
}

int32_t S_bind_state_select(DB_STREAM* s, DB_VYA* vya) {
  OraStreamVersioned* v = s->sql_text.versioned;
  if (!v || !v->binds) return 0;
  DB_OCI_ERROR e{};
  if (db_versioned_bind_lineage(vya, *v, &e) == 0) return 0;
  MUB_print_vyrerr(s->common.instance ? s->common.instance->common.log : nullptr, VYR_LOG_ERROR,
                   "S_bind_state_select OCI Bind Error (%d).\n", e.code);
  db_stream_set_dbms_error(s, &e);
  db_vya_free(vya);
  db_vya_init(s->common.instance, vya);
  return QO_DB_IO_ERROR;
}

int32_t db_stream_versioned_bind_count(const DB_STREAM* s) {
  const OraStreamVersioned* v = s->sql_text.versioned;
  if (!v) return 0;
  const int32_t b = v->binds;
  return ((b & kBindSourceLineage) ? 2 : 0) + ((b & kBindDifferenceLineage) ? 2 : 0) +
         ((b & kBindSourceAncestor) ? 1 : 0) + ((b & kBindDifferenceAncestor) ? 1 : 0);
}

bool db_stream_versioned_searches(const DB_STREAM* s) {
  const OraStreamVersioned* v = s->sql_text.versioned;
  return v && v->layer_index >= 0 && (v->filter_type == 2 || v->filter_type == 3) &&
         s->common.instance->versioned_table_sql;
}

// Query table i of the search: the layer's table as the state's rows joined to the
// candidates, another versioned table as its derived table, the rest by name.
int32_t S_add_versioned_table(DB_STREAM* s, OraGridJoin* grid, size_t i, std::u16string* item) {
  OraStreamVersioned& v = *s->sql_text.versioned;
  DB_INSTANCE* inst = s->common.instance;
  const VYRWCHAR* table = v.query_tables[i].c_str();
  if (int32_t(i) != v.layer_index) {
    *item = !v.from[i].empty() ? v.from[i]
                               : S_add_from_table(inst, s->common.layer, table, s->query.layer_named_by_table != 0);
    return 0;
  }
  DB_STATE_SELECT select{};
  select.filter_type = v.filter_type;
  select.state_id = v.pair[0];
  select.lineage_name = v.pair[1];
  select.table_count = int32_t(v.entries.size());
  select.tables = v.entries.data();
  int32_t binds = 0;
  const std::u16string bare = db_query_bare_table(table);
  if (int32_t rc = inst->versioned_table_sql(inst, &select, s->common.layer, bare.c_str(), int32_t(i), grid, item,
                                             &binds, false))
    return rc;
  // The grid join binds what the query's own derived table binds.
  return (binds & ~v.binds) ? QO_OPERATION_NOT_AVAILABLE : 0;
}

int32_t S_add_versioned_tables(DB_STREAM* s, OraGridJoin* grid, std::vector<std::u16string>* from,
                               std::u16string* layer_alias, std::vector<std::u16string>* aliases) {
  if (!db_stream_versioned_searches(s)) return QO_OPERATION_NOT_AVAILABLE;
  const OraStreamVersioned& v = *s->sql_text.versioned;
  from->assign(v.query_tables.size(), std::u16string());
  aliases->clear();
  for (size_t i = 0; i < v.query_tables.size(); ++i) {
    if (int32_t rc = S_add_versioned_table(s, grid, i, &(*from)[i])) return rc;
    if (i < v.entries.size() && v.entries[i].registration_id != 0) aliases->emplace_back(v.entries[i].alias);
  }
  *layer_alias = v.entries[size_t(v.layer_index)].alias;
  return 0;
}

void db_stream_versioned_free(DB_STREAM* s) {
  if (!s) return;
  delete s->sql_text.versioned;
  s->sql_text.versioned = nullptr;
}

}  // namespace vyr::ora
