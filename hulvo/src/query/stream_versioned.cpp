// Versioned reads of a query stream: which state (and difference state) the query sees,
// the per-table entries the back-end turns into the state's view of each versioned
// table, and the lineage texts of those states.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <vyr/backend/version_sql.h>
#include <vyr/core/wstring.h>
#include <vyr/errors.h>

#include "query/svr_query.h"
#include "registry/svr_registry.h"
#include "version/svr_version.h"

namespace {

constexpr int32_t kKindNoState = 1, kKindState = 2, kKindNoDifference = 17;
// Query kinds of the difference kinds 1 to 11 of request 119.
constexpr int32_t kDifferenceKinds[12] = {0, 6, 7, 8, 9, 10, 11, 14, 15, 12, 13, 16};
// Flags of the lineage texts: (difference, kind) pairs as the back-end takes them.
constexpr int32_t kStateText = 4, kDifferenceText = 5;
// Kinds of the sublineage cuts: the state's part (against the difference state) and the
// difference state's part (against the state).
constexpr int32_t kSourceCut = 0, kDifferenceCut = 2;
// This BLOB column carries the annotation of CAD features: the view always passes it.
constexpr char16_t kCadColumn[] = u"QO_ANNO_CAD_DATA";

bool same_name_cased(const VYRWCHAR* a, const VYRWCHAR* b, bool case_sensitive) {
  if (case_sensitive) return MUB_wstrcmp(a, b) == 0;
  return MUB_wstrcasecmp(a, b) == 0;
}

void texts_free(SVR_QUERY* q) {
  VYRWCHAR** texts[] = {&q->lineage_sql, &q->diff_lineage_sql, &q->sublineage_sql, &q->diff_sublineage_sql,
                        &q->past_sublineage_sql};
  for (VYRWCHAR** t : texts) {
    std::free(*t);
    *t = nullptr;
  }
}

void mv_table_free(SVR_MV_TABLE* t) {
  for (int16_t i = 0; i < t->column_count; ++i) std::free(t->columns[i]);
  std::free(t->columns);
  t->columns = nullptr;
  t->column_count = 0;
  t->has_blob = 0;
}

void record_free(DB_STATE_INFO* r) {
  std::free(r->lineage_list);
  std::memset(r, 0, sizeof *r);
}

int64_t versioned_default_state(SVR_HANDLE* h) { return SM_shared_info64(h->sm_handle, SM_INFO64_DEFAULT_STATE); }

// A query column that asks for the table's column `name`: "*" or the name itself, with a
// qualifier that names the table (a one-table query may leave it out).
int32_t column_asked(SVR_HANDLE* h, const DB_QUERYINFO* query, const VYRWCHAR* table_part, const VYRWCHAR* name,
                     bool case_sensitive, bool* asked) {
  *asked = false;
  for (int32_t i = 0; i < query->column_count; ++i) {
    VYRWCHAR db[DB_REGINFO_NAME_LEN] = {}, owner[DB_REGINFO_NAME_LEN] = {}, tab[DB_REGINFO_TABLE_LEN] = {},
             col[DB_REGINFO_TABLE_LEN] = {};
    if (!query->columns[i] || DB_column_parse_name_no_user(h->instance, query->columns[i], db, owner, tab, col) != 0)
      continue;
    if (MUB_wstrcmp(col, u"*") != 0 && !same_name_cased(col, name, case_sensitive)) continue;
    if (query->table_count == 1) {
      if (tab[0] && !same_name_cased(tab, table_part, case_sensitive)) return QO_COLUMN_NOEXIST;
    } else if (!tab[0] || !same_name_cased(tab, table_part, case_sensitive)) {
      continue;
    }
    *asked = true;
  }
  return 0;
}

}  // namespace

int32_t mv_table_columns(SVR_STREAM* s, const DB_QUERYINFO* query, int32_t index, SVR_MV_TABLE* record) {
  SVR_HANDLE* h = s->server;
  mv_table_free(record);
  const VYRWCHAR* table = query->tables[index];
  VYRWCHAR db[DB_REGINFO_NAME_LEN] = {}, owner[DB_REGINFO_NAME_LEN] = {}, tab[DB_REGINFO_TABLE_LEN] = {};
  if (int32_t rc = DB_table_parse_name(h->instance, table, db, owner, tab)) return rc;
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  // A table that cannot be described leaves the list empty: the back-end then passes
  // every column.
  if (DB_table_describe(h->instance, table, nullptr, &count, &defs) != 0 || count <= 0) {
    std::free(defs);
    return 0;
  }
  const bool case_sensitive = DB_dbms_is_case_sensitive(h->instance) != 0;
  record->columns = static_cast<VYRWCHAR**>(std::calloc(size_t(count), sizeof(VYRWCHAR*)));
  int32_t rc = record->columns ? 0 : QO_OUT_OF_MEMORY;
  for (int16_t i = 0; rc == 0 && i < count; ++i) {
    bool listed = defs[i].type != DB_CT_BLOB;
    if (!listed && MUB_wstrcasecmp(defs[i].name, kCadColumn) == 0) listed = true;
    if (!listed) rc = column_asked(h, query, tab, defs[i].name, case_sensitive, &listed);
    if (rc != 0 || !listed) continue;
    if (defs[i].type == DB_CT_BLOB) record->has_blob = 1;
    record->columns[record->column_count] = MUB_wstrdup(defs[i].name);
    if (!record->columns[record->column_count]) rc = QO_OUT_OF_MEMORY;
    else ++record->column_count;
  }
  std::free(defs);
  if (rc != 0) mv_table_free(record);
  return rc;
}

int32_t stream_state_load(SVR_STREAM* s) {
  if (!s->state_set) return 0;
  SVR_HANDLE* h = s->server;
  SVR_QUERY* q = s->query;
  // The state's ancestor list is needed only to compare it with a difference state.
  const int32_t with_lineage = s->diff_kind != 0 && s->diff_set ? 1 : 0;
  record_free(&q->state_record);
  int32_t rc = state_get_by_id(h, s->state_id, with_lineage, &q->state_record);
  if (rc == 0 && s->diff_set && s->diff_kind != 0) {
    record_free(&q->diff_state_record);
    rc = state_get_by_id(h, s->diff_state_id, 1, &q->diff_state_record);
  }
  if (rc != 0) {
    record_free(&q->state_record);
    record_free(&q->diff_state_record);
  }
  return rc;
}

FeatureStateSelect::~FeatureStateSelect() { std::free(lineage); }

int32_t stream_feature_state_select(SVR_STREAM* s, const DB_REGINFO& reg, int16_t column_count,
                                    const VYRWCHAR* const* columns, FeatureStateSelect* out, bool* used) {
  *used = false;
  SVR_QUERY* q = s->query;
  if (!q) return 0;  // no query yet, so no state chosen for one
  int32_t rc = stream_state_refresh(s);
  if (rc == 0) rc = stream_state_load(s);
  if (rc != 0 || !s->state_set) return rc;
  if ((rc = lineage_string_get(s->server, &q->state_record, reg.registration_id, &out->lineage, 0, kStateText)) != 0)
    return rc;
  DB_STATE_SELECT_TABLE& t = out->table;
  t.registration_id = reg.registration_id;
  t.alias[0] = u'V', t.alias[1] = u'V', t.alias[2] = 0;
  std::memcpy(t.rowid_column, reg.rowid_column,
              sizeof(VYRWCHAR) * std::min<size_t>(DB_STATE_SELECT_ALIAS_LEN - 1, MUB_wstrlen(reg.rowid_column)));
  t.column_count = column_count;
  t.columns = columns;
  DB_STATE_SELECT& ss = out->select;
  ss.filter_type = kKindState;
  ss.state_id = q->state_record.state_id;
  ss.lineage_name = q->state_record.lineage_name;
  ss.lineage_text = out->lineage;
  ss.table_count = 1;
  ss.tables = &t;
  ss.layer_table_index = -1;
  *used = true;
  return 0;
}

void stream_version_free(SVR_STREAM* s) {
  SVR_QUERY* q = s->query;
  if (!q) return;
  texts_free(q);
  for (int32_t i = 0; q->mv_tables && i < q->mv_table_count; ++i) mv_table_free(&q->mv_tables[i]);
  std::free(q->mv_tables);
  q->mv_tables = nullptr;
  q->mv_table_count = 0;
  std::free(q->state_tables);
  q->state_tables = nullptr;
  q->state = DB_STATE_SELECT{};
  q->version_kind = 0;
  q->extra_bind_count = 0;
  q->lineage_state_id = q->lineage_name = q->diff_lineage_state_id = q->diff_lineage_name = 0;
  q->lineage_registration = q->lineage_diff_kind = 0;
  q->extra_values[0] = q->extra_values[1] = q->extra_values[2] = 0;
  record_free(&q->state_record);
  record_free(&q->diff_state_record);
  stream_state_unlock(s);
}

namespace {

// The lineage texts of a difference read and the query kind they allow: the difference
// state's lineage, the parts of the two lineages after their common ancestor and the
// common past. A kind whose texts are empty cannot differ and reads no rows.
int32_t difference_setup(SVR_STREAM* s, int32_t registration_id) {
  SVR_HANDLE* h = s->server;
  SVR_QUERY* q = s->query;
  int32_t rc = 0;
  if (!q->state_record.lineage_list) rc = DB_state_lineage_get(h->instance, &q->state_record);
  if (rc == 0 && !q->diff_state_record.lineage_list) rc = DB_state_lineage_get(h->instance, &q->diff_state_record);
  if (rc != 0) {
    last_xerr_from_instance(h);
    return rc;
  }
  int32_t kind = kDifferenceKinds[s->diff_kind];
  q->diff_lineage_state_id = q->diff_state_record.state_id;
  q->diff_lineage_name = q->diff_state_record.lineage_name;
  if ((rc = lineage_string_get(h, &q->diff_state_record, registration_id, &q->diff_lineage_sql, 1, kDifferenceText)))
    return rc;
  const DB_STATE_INFO *a = &q->state_record, *b = &q->diff_state_record;
  if ((rc = sublineage_string_get(h, a, b, registration_id, &q->extra_values[0], &q->sublineage_sql, kSourceCut)))
    return rc;
  if ((rc = sublineage_string_get(h, b, a, registration_id, &q->extra_values[1], &q->diff_sublineage_sql,
                                  kDifferenceCut)))
    return rc;
  if ((rc = past_sublineage_string_get(h, a, b, registration_id, &q->extra_values[2], &q->past_sublineage_sql)))
    return rc;
  for (const VYRWCHAR* t : {q->sublineage_sql, q->diff_sublineage_sql, q->past_sublineage_sql})
    if (t) q->extra_bind_count += 2;
  if (!q->sublineage_sql && kind >= 8 && kind <= 16) kind = kKindNoDifference;
  if (!q->diff_sublineage_sql && (kind == 6 || kind == 7 || kind == 9 || kind == 10)) kind = kKindNoDifference;
  if (!q->past_sublineage_sql && kind == 14) kind = kKindNoDifference;
  q->version_kind = kind;
  if (kind == kKindNoDifference) texts_free(q);
  return 0;
}

// The lineage texts of the stream's state (and difference state) for the query's
// versioned tables, and the state select the back-end reads them from.
int32_t lineage_texts_build(SVR_STREAM* s) {
  SVR_HANDLE* h = s->server;
  SVR_QUERY* q = s->query;
  int32_t rc = lineage_string_get(h, &q->state_record, q->lineage_registration, &q->lineage_sql, 0, kStateText);
  if (rc != 0) return rc;
  q->lineage_state_id = q->state_record.state_id;
  q->lineage_name = q->state_record.lineage_name;
  if (q->lineage_diff_kind != 0) rc = difference_setup(s, q->lineage_registration);
  else q->version_kind = kKindState;
  if (rc != 0) return rc;
  DB_STATE_SELECT& ss = q->state;
  ss.filter_type = q->version_kind;
  ss.state_id = q->lineage_state_id;
  ss.lineage_name = q->lineage_name;
  ss.lineage_text = q->lineage_sql;
  const bool differs = q->version_kind > kKindState;
  ss.difference_state_id = differs ? q->diff_lineage_state_id : 0;
  ss.difference_lineage_name = differs ? q->diff_lineage_name : 0;
  ss.difference_lineage_text = differs ? q->diff_lineage_sql : nullptr;
  ss.source_only_text = differs ? q->sublineage_sql : nullptr;
  ss.difference_only_text = differs ? q->diff_sublineage_sql : nullptr;
  ss.past_text = differs ? q->past_sublineage_sql : nullptr;
  return 0;
}

}  // namespace

int32_t stream_version_follow(SVR_STREAM* s) {
  SVR_HANDLE* h = s->server;
  SVR_QUERY* q = s->query;
  // Only a query that reads through a state's lineage can move to another state; one
  // set up without a state reads the base tables until it is set up again.
  if (!q || q->version_kind < kKindState || q->mv_table_count == 0) return 0;
  // The state the stream reads now: request 119 may have chosen another one, and a
  // stream that follows DEFAULT moves with it.
  const bool follows = s->state_mode == 1 || (s->state_mode == 0 && h->statecaching);
  const int64_t now = !s->state_set ? 0 : follows ? versioned_default_state(h) : s->state_id;
  const int32_t diff_kind = s->diff_set ? s->diff_kind : 0;
  const bool diff_follows = s->diff_state_mode == 1;
  const int64_t diff_now = diff_follows ? versioned_default_state(h) : s->diff_state_id;
  if (now == q->lineage_state_id && diff_kind == q->lineage_diff_kind &&
      (diff_kind == 0 || diff_now == q->diff_lineage_state_id))
    return 0;
  stream_state_unlock(s);
  int32_t rc = stream_state_refresh(s);
  if (rc == 0 && !s->state_set) {
    // DEFAULT left its last state behind: the stream reads the base state.
    s->state_set = 1;
    s->state_id = 0;
  }
  if (rc == 0) rc = stream_state_load(s);
  if (rc == 0) {
    texts_free(q);
    q->extra_bind_count = 0;
    q->extra_values[0] = q->extra_values[1] = q->extra_values[2] = 0;
    q->lineage_diff_kind = diff_kind;
    rc = lineage_texts_build(s);
  }
  if (rc != 0) {
    stream_version_free(s);
    stream_state_unlock(s);
  }
  return rc;
}

int32_t stream_version_setup(SVR_STREAM* s, const DB_QUERYINFO* query, int32_t ignore_difference) {
  SVR_HANDLE* h = s->server;
  SVR_QUERY* q = s->query;
  stream_version_free(s);
  const int32_t n = query ? query->table_count : 0;
  if (n > 0) {
    q->state_tables = static_cast<DB_STATE_SELECT_TABLE*>(std::calloc(size_t(n), sizeof(DB_STATE_SELECT_TABLE)));
    if (!q->state_tables) return QO_OUT_OF_MEMORY;
  }
  // Tables without an entry of their own are read plainly (registration id 0).
  q->state.table_count = n;
  q->state.tables = q->state_tables;
  q->state.layer_table_index = -1;

  bool met = false;
  int32_t last_registration = 0;
  int32_t rc = 0;
  for (int32_t i = 0; rc == 0 && i < n; ++i) {
    DB_REGINFO reg{};
    rc = registration_get_by_name(h->reg_cache, query->tables[i], &reg);
    if (rc == QO_TABLE_NOREGISTERED) {
      rc = 0;
      continue;
    }
    if (rc != 0) break;
    if (!(reg.object_flags & DB_REG_MULTIVERSION)) continue;
    last_registration = reg.registration_id;
    if (!s->state_set && s->state_mode == 1 && s->state_id == 0) {
      s->state_id = versioned_default_state(h);
      s->state_set = s->state_id != 0;
    }
    if (!s->state_set) {
      met = true;
      break;
    }
    if (!met) {
      met = true;
      if ((rc = stream_state_refresh(s)) != 0) break;
      if (!s->state_set) break;  // the DEFAULT version it followed has no state now
      if ((rc = stream_state_load(s)) != 0) break;
      q->mv_tables = static_cast<SVR_MV_TABLE*>(std::calloc(size_t(n), sizeof(SVR_MV_TABLE)));
      if (!q->mv_tables) {
        rc = QO_OUT_OF_MEMORY;
        break;
      }
    }
    DB_STATE_SELECT_TABLE& te = q->state_tables[i];
    te.registration_id = reg.registration_id;
    char alias[DB_STATE_SELECT_ALIAS_LEN];
    std::snprintf(alias, sizeof alias, "V__%d", reg.registration_id);
    for (size_t k = 0; alias[k]; ++k) te.alias[k] = VYRWCHAR(alias[k]);
    std::memcpy(te.rowid_column, reg.rowid_column,
                sizeof(VYRWCHAR) * std::min<size_t>(DB_STATE_SELECT_ALIAS_LEN - 1, MUB_wstrlen(reg.rowid_column)));
    if ((rc = mv_table_columns(s, query, i, &q->mv_tables[i])) != 0) break;
    te.column_count = q->mv_tables[i].column_count;
    te.columns = q->mv_tables[i].columns;
  }
  if (rc == 0 && met) {
    if (!s->state_set) {
      q->version_kind = kKindNoState;
      return 0;
    }
    q->mv_table_count = n;
    q->lineage_registration = last_registration;
    q->lineage_diff_kind = ignore_difference || !s->diff_set ? 0 : s->diff_kind;
    rc = lineage_texts_build(s);
    if (rc == 0) return 0;
  }
  if (rc == 0 && !met) return 0;
  stream_version_free(s);
  return rc;
}
