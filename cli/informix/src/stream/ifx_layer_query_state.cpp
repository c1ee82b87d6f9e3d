/*
 * Puts derived tables for a chosen state into a layer query's statement, one for each table the
 * state select covers. The init saves the client's texts and a key of the select, then writes the
 * derived tables; a later execution compares keys and, when they differ, writes them again from
 * the saved texts. The rewriting edits the spec in place, so the saved texts are the source to
 * start from. Lineage values are gathered in marker order while the texts are written, so texts
 * and values have to be replaced together.
 */
#include "stream/ifx_layer_query_state.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "catalog/ifx_names.h"
#include "connection/ifx_param_groups.h"
#include "versioning/ifx_version_sql.h"
#include "vyr/common/sql_alias_rewrite.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/logfile_record.h"

namespace vyr::informix {

namespace {

using U = std::u16string;

constexpr int32_t kTablesThemselves = 17;

bool continues_name(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'$';
}

// Folds ASCII letters only. The table names and the rewriting rule both use this function, so the
// two sides compare in the same case.
U lower(const U& name) {
  U out = name;
  for (char16_t& c : out)
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
  return out;
}

// The database is left out of the comparison; the keyset's table name has its database prefix cut
// off before it gets here.
bool same_table(const QueryTable& a, const QueryTable& b) {
  return vyr::core::wequal_nocase(a.owner, b.owner) && vyr::core::wequal_nocase(a.table, b.table);
}

// The derived table's text with its markers: each "?" outside quoted text takes the
// next of the values its recorded groups give, lineage values by their place in the
// query's list, the log file's and keyset's ids by their own kinds.
int append_derived(DB_INSTANCE* inst, const U& text, const ParamListEntry* entry, const DB_STATE_SELECT& ss,
                   int64_t keyset_id, LayerQuery* lq, QueryText* out) {
  ParamGroupSource source = db_lineage_group_source(inst);
  const int32_t log_id = ss.log ? ss.log->data_id : 0;
  const int32_t keyset = int32_t(keyset_id);
  // The source keeps pointers to these locals, which therefore have to outlive the call that reads
  // the values.
  if (ss.log) source.logfile_data_id = &log_id;
  source.keyset_id = &keyset;
  std::vector<BoundParam> values;
  int16_t number = 1;
  // A log-file group without the select's log file has no value to bind.
  if (db_param_groups_values(entry, source, &number, &values)) return QO_INVALID_PARAM_VALUE;
  std::vector<int32_t> narrow;  // the groups of the 32-bit values, in order
  // The values are told apart here only as wide or not, so the kind of a narrow one comes from its
  // group's place. With the groups lineage, log file, keyset this list holds log file, keyset, and
  // the first narrow value takes the log file's marker.
  for (int32_t g = 0; entry && size_t(g) < entry->groups.size(); ++g)
    if (entry->groups[size_t(g)] == kLogfileDataId || entry->groups[size_t(g)] == kKeysetId)
      narrow.push_back(entry->groups[size_t(g)]);
  size_t next = 0, next_narrow = 0;
  char16_t quote = 0;
  U run;
  for (char16_t c : text) {
    if (quote) {
      // A doubled quote closes and reopens at once, so the "?" in 'it''s ?' still counts as
      // quoted.
      if (c == quote) quote = 0;
    } else if (c == u'\'' || c == u'"') {
      quote = c;
    } else if (c == u'?') {
      if (next >= values.size()) return QO_INVALID_PARAM_VALUE;
      *out += run;
      run.clear();
      const BoundParam& v = values[next++];
      if (v.wide) {
        // The index is taken before the value is added: with 8 values from an earlier table the
        // next marker gets index 8. The list therefore runs on across all tables of the query.
        out->marker(MarkerKind::kLineageGroup, int32_t(lq->lineage_values.size()));
        lq->lineage_values.push_back(v.value);
      } else if (narrow[next_narrow++] == kLogfileDataId) {
        // The query has room for one log file id; another derived table may repeat it but not
        // bring a different one.
        if (lq->state_log && lq->state_log_data_id != log_id) return QO_INVALID_PARAM_VALUE;
        lq->state_log = true;
        lq->state_log_data_id = log_id;
        out->marker(MarkerKind::kLogfileDataId);
      } else {
        out->marker(MarkerKind::kKeysetId);
      }
      continue;
    }
    run += c;
  }
  *out += run;
  // Every value its groups stand for has a marker, and no more.
  return next == values.size() ? 0 : QO_INVALID_PARAM_VALUE;
}

// What of a state select the derived tables' texts depend on, as one text ("" for none).
U state_key(const DB_STATE_SELECT* select) {
  if (!select) return U();
  U key;
  // The bars keep neighbouring values apart, so 1 and 23 differ from 12 and 3. Filter type 1,
  // state 42 and lineage 7 without a difference state begin the key "1|42|7|0|0|". A null text and
  // an empty one give the same key.
  for (int64_t v : {int64_t(select->filter_type), select->state_id, select->lineage_name, select->difference_state_id,
                    select->difference_lineage_name})
    key += vyr::core::widen(std::to_string(v)) + u"|";
  for (const VYRWCHAR* t : {select->lineage_text, select->difference_lineage_text, select->source_only_text,
                            select->difference_only_text, select->past_text})
    key += (t ? vyr::core::wstr(t) : U()) + u"|";
  if (select->log) key += vyr::core::widen(std::to_string(select->log->data_id));
  return key;
}

}  // namespace

// Entries are matched to the query's tables by position: with 3 tables and 2 entries, index 2 is
// read as the table itself.
bool db_layer_query_reads_state(const DB_STATE_SELECT* select, int32_t table_count, int32_t query_kind,
                                int32_t index) {
  return select && select->filter_type != 0 && select->tables && index < select->table_count &&
         index < table_count && select->tables[index].registration_id != 0 && query_kind != kTablesThemselves;
}

int db_layer_query_take_state(DB_STREAM* s, const DB_QUERYINFO& query, const DB_STATE_SELECT* select,
                              LayerQuery* lq) {
  // These copies have to come before the derived tables are written, which puts aliases into the
  // texts and may clear the keyset and log file pointers.
  lq->client_where = lq->spec.where;
  lq->client_tail = lq->tail;
  lq->client_columns = lq->spec.columns;
  lq->engine_conditions = lq->spec.conditions;
  lq->query_kind = query.query_kind;
  lq->had_keyset = lq->spec.keyset != nullptr;
  lq->had_logfile = lq->spec.logfile != nullptr;
  lq->written_for = state_key(select);
  for (int32_t i = 0; i < query.table_count; ++i)
    if (db_layer_query_reads_state(select, query.table_count, query.query_kind, i))
      return db_layer_query_state_tables(s, query.table_count, query.query_kind, *select, lq);
  return 0;
}

// The three clauses are built apart and appended once all have succeeded; a failure in the
// trailing text comes after they are in the output.
int db_layer_query_base_text(const LayerQuery& lq, QueryText* out) {
  QueryText select, from, where;
  bool shape = false;
  if (int rc = db_query_select_list_build(lq.spec, &select, &shape)) return rc;
  if (int rc = db_query_from_list_build(lq.spec, &from)) return rc;
  if (int rc = db_query_where_build(lq.spec, &where)) return rc;
  *out += select;
  *out += from;
  *out += where;
  if (!lq.tail.empty()) {
    *out += u" ";
    if (int rc = out->fragment(lq.tail)) return rc;
  }
  return 0;
}

int db_layer_query_follow_state(DB_STREAM* s, const DB_STATE_SELECT* select) {
  LayerQuery* lq = s->layer_query;
  if (!select || !lq) return 0;
  U key = state_key(select);
  if (key == lq->written_for) return 0;
  // Written again from the client's texts; a failure puts back what the query held.
  const QuerySpec kept = lq->spec;
  const U kept_tail = lq->tail;
  const std::vector<int64_t> kept_values = lq->lineage_values;
  const bool kept_log = lq->state_log;
  const int32_t kept_log_id = lq->state_log_data_id;
  lq->spec.where = lq->client_where;
  lq->tail = lq->client_tail;
  lq->spec.columns = lq->client_columns;
  lq->spec.conditions = lq->engine_conditions;
  for (QueryJoin& j : lq->spec.joins) j.condition = j.client_condition;
  // Without this a select that reads no state any more, such as one of filter type 0, would still
  // find the earlier derived tables and alias in the spec.
  lq->spec.versioned.clear();
  lq->spec.target_alias.clear();
  // An earlier pass may have moved the keyset or log file into a derived table and cleared the
  // pointer; the data itself is still in the layer query.
  lq->spec.keyset = lq->had_keyset ? &lq->keyset : nullptr;
  lq->spec.logfile = lq->had_logfile ? &lq->logfile : nullptr;
  lq->lineage_values.clear();
  lq->state_log = false;
  const int32_t count = int32_t(lq->spec.tables.size());
  int rc = 0;
  for (int32_t i = 0; i < count; ++i)
    if (db_layer_query_reads_state(select, count, lq->query_kind, i)) {
      rc = db_layer_query_state_tables(s, count, lq->query_kind, *select, lq);
      break;
    }
  // Built beside the current statement, which is replaced only after everything has succeeded.
  auto text = std::make_unique<QueryText>();
  if (rc == 0) rc = db_layer_query_base_text(*lq, text.get());
  if (rc != 0) {
    // The restored spec's keyset and log file pointers are still good, as they point at members of
    // this same layer query. The key is not touched, so the next execution tries the new state
    // again.
    lq->spec = kept;
    lq->tail = kept_tail;
    lq->lineage_values = kept_values;
    lq->state_log = kept_log;
    lq->state_log_data_id = kept_log_id;
    return rc;
  }
  if (lq->state_log) s->logfile_data_id = lq->state_log_data_id, s->logfile_data_id_set = 1;
  // The execution prepares what the new texts make (the statement of the init again when
  // no filter adds to it and its text changed).
  lq->base = *text;
  lq->built = false;
  lq->written_for = std::move(key);
  return 0;
}

int db_layer_query_state_tables(DB_STREAM* s, int32_t table_count, int32_t query_kind, const DB_STATE_SELECT& select,
                                LayerQuery* lq) {
  DB_INSTANCE* inst = s->common.instance;
  QuerySpec& q = lq->spec;
  // One slot for each table, in the order of the tables; the slot of a table read directly stays
  // empty.
  q.versioned.assign(q.tables.size(), QueryText{});
  lq->lineage_values.clear();
  lq->state_log = false;
  std::vector<vyr::common::SqlAliasedTable> named;
  const U user = vyr::core::wstr(inst->current_user);
  for (int32_t i = 0; size_t(i) < q.tables.size(); ++i) {
    if (!db_layer_query_reads_state(&select, table_count, query_kind, i)) continue;
    const DB_STATE_SELECT_TABLE& entry = select.tables[i];
    const U alias = vyr::core::wstr(entry.alias);
    // The alias becomes part of the statement's text, hence the demand for a plain name.
    if (alias.empty() || !db_plain_name(alias)) return QO_INVALID_PARAM_VALUE;
    const QueryTable& t = q.tables[size_t(i)];
    // A log file or keyset of this table restricts its derived table.
    if (q.logfile && select.log && select.log->registration_id == entry.registration_id) q.logfile = nullptr;
    VersionKeyset keyset;
    VersionReadExtras extras;
    QueryTable keyset_table;
    if (q.keyset) {
      keyset_table.owner = user;
      // Splits the keyset's table name: "db:own.keys" gives the owner "own" and the table "keys",
      // while a bare "keys" belongs to the current user.
      const size_t dot = q.keyset->table.rfind(u'.');
      keyset_table.table = dot == U::npos ? q.keyset->table : q.keyset->table.substr(dot + 1);
      if (dot != U::npos) {
        keyset_table.owner = q.keyset->table.substr(0, dot);
        if (const size_t colon = keyset_table.owner.find(u':'); colon != U::npos)
          keyset_table.owner.erase(0, colon + 1);
      }
      if (same_table(t, keyset_table)) {
        keyset.value_column = q.keyset->value_column;
        keyset.column = q.keyset->key_column;
        extras.keyset = &keyset;
        // Cleared once the derived table has it, so the outer query does not restrict by it too
        // and no later table takes it.
        q.keyset = nullptr;
      }
    }
    VYRWCHAR* text = nullptr;
    const U name = db_query_table_name(t);
    int rc = db_state_select_generate_sql(inst, s, &select, &extras, name.c_str(), nullptr, i, 0, &text);
    const U derived = text ? vyr::core::wstr(text) : U();
    // Freed before the result is tested, so a failing call leaves nothing behind.
    std::free(text);
    if (rc) return rc;
    // A kind without a derived table of its own has no rows to tell: the read is refused.
    if (derived.empty()) return QO_INVALID_PARAM_VALUE;
    const ParamListEntry* groups = db_param_list_find(inst, entry.registration_id);
    if ((rc = append_derived(inst, derived, groups, select, s->keyset_id, lq, &q.versioned[size_t(i)]))) return rc;
    if (same_table(t, q.target)) q.target_alias = alias;
    named.push_back({lower(t.database), lower(t.owner), lower(t.table), alias, true});
  }
  if (named.empty()) return 0;
  // The client's texts and the engine's own conditions (its document searches) name a
  // versioned table where its derived table now stands.
  const vyr::common::SqlNameRule rule{lower, continues_name, false, u':'};
  const std::vector<vyr::common::SqlAliasPrefix> prefixes = vyr::common::db_sql_alias_prefixes(named, rule);
  // The rewriting waits until all aliases are known. With the alias v1 for own.roads, a client's
  // "own.roads.id = 5" becomes "v1.id = 5".
  vyr::common::db_sql_apply_alias_prefixes(prefixes, rule, q.where);
  for (U& condition : q.conditions) vyr::common::db_sql_apply_alias_prefixes(prefixes, rule, condition);
  vyr::common::db_sql_apply_alias_prefixes(prefixes, rule, lq->tail);
  for (U& column : q.columns) vyr::common::db_sql_apply_alias_prefixes(prefixes, rule, column);
  for (QueryJoin& j : q.joins) vyr::common::db_sql_apply_alias_prefixes(prefixes, rule, j.condition);
  return 0;
}

void db_layer_query_lineage_values(const DB_STREAM* s, MarkerValues* values) {
  if (!s->layer_query) return;
  const std::vector<int64_t>& all = s->layer_query->lineage_values;
  // A marker's index is its value's place: eight values a row.
  values->lineage.clear();
  // Ten values make a row of eight and a row of two, so marker index 9 is row 1, place 1.
  for (size_t i = 0; i < all.size(); ++i) {
    if (i % 8 == 0) values->lineage.emplace_back();
    values->lineage.back().push_back(all[i]);
  }
}

}  // namespace vyr::informix
