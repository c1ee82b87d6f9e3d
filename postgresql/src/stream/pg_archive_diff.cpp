// The SQL that reads the versions of the rows a difference query classified: an id list
// for few rows, a grouping in the DBMS for many. Moments are written as UTC literals the
// engine formats itself and ids as integers, so nothing of the client's reaches the text
// but its own column list and where clause.
#include "vyr/common/archive_differences.h"
#include "stream/pg_archive_diff.h"

#include <new>

#include "connection/pg_text.h"
#include "spatial_ref/pg_spatial_ref.h"
#include "statement/pg_session.h"
#include "tables/pg_table_util.h"
#include "stream/pg_spatial_search.h"
#include "stream/pg_stream_query.h"
#include "vyr/backend/registration.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/spatial_filter.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"

namespace vyr::pg {
namespace {

constexpr auto in_list = &vyr::common::archive_difference_id_list;

using U = std::u16string;

// Copies the text char by char, which is enough because a timestamp is plain ASCII. The quotes
// around the literal are added by the two builders, not here.
U diff_literal(const PgTime& t) {
  char text[64];
  db_format_timestamp_text(&t, text, sizeof text);
  U out;
  for (const char* p = text; *p; ++p) out += char16_t(*p);
  return out;
}


// What both forms share: the table, its columns, the moments.
struct ArchiveDiffParts {
  // T is the full table name, R the row id column, V the column that tells one version of a row
  // from another. A version holds from `from` up to but not including `to`. L is the select list,
  // and t1 and t2 are the two moments without quotes.
  U T, R, V, from, to, L, where, t1, t2;
  U filter;  // " AND " and the envelope test of the search shape ($1), or empty
};

// Finds the version ids in three branches, one for each id list, then joins them back to the table
// by version id. The column t1 in this SQL is the class number (1 inserted, 2 updated, 3 deleted)
// that sorts the result; it is not the moment p.t1.
U diff_by_ids(const PgArchiveDiffState& st, const ArchiveDiffParts& p) {
  const U head = u"SELECT a." + p.V;
  // The version current at the second moment. With t2 = 20, a version 12-20 has already ended and
  // does not match, while 20-99 does.
  const U in_window_t2 = u") AND a." + p.from + u" <= '" + p.t2 + u"' AND a." + p.to + u" > '" + p.t2 + u"' ";
  U s = u"WITH DifferenceQ AS (";
  s += head + u" as ARCHIVE_ROWID_,1 t1 FROM " + p.T + u" a WHERE a." + p.R + u" IN (" + in_list(st.inserted) +
       in_window_t2;
  s += u" UNION ALL " + head + u" as ARCHIVE_ROWID_,2 t1 FROM " + p.T + u" a WHERE a." + p.R + u" IN (" +
       in_list(st.updated) + in_window_t2;
  // A deleted row has no version at t2, so this takes the one current at t1 and those that lived
  // wholly between the moments. With t1 = 10 and t2 = 20, a row with versions 5-12 and 12-18
  // returns both.
  s += u" UNION ALL " + head + u" as ARCHIVE_ROWID_,3 t1 FROM " + p.T + u" a WHERE a." + p.R + u" IN (" +
       in_list(st.deleted) + u") AND ((a." + p.from + u" <= '" + p.t1 + u"' AND a." + p.to + u" > '" + p.t1 +
       u"') OR (a." + p.from + u" >= '" + p.t1 + u"' AND a." + p.to + u" <= '" + p.t2 + u"')))";
  s += u" SELECT " + p.L + u" FROM " + p.T + u", DifferenceQ i WHERE " + p.T + u"." + p.V + u" = i.ARCHIVE_ROWID_ ";
  s += p.filter;
  if (!p.where.empty()) s += u" AND " + p.where;
  s += u" ORDER BY i.t1";
  return s;
}

// Works without the id lists: the DBMS classifies each row again from the two moments, using the
// earliest start and latest end among its versions touched in between. The class numbers and the
// versions chosen for each class follow diff_by_ids, so a change to one form belongs in the other
// too.
U diff_grouped(const ArchiveDiffParts& p) {
  const U& t1 = p.t1;
  const U& t2 = p.t2;
  const U mn = u"MIN(" + p.from + u")", mx = u"MAX(" + p.to + u")";
  U s = u"WITH DifferenceQ AS (SELECT a." + p.V + u" as ARCHIVE_ROWID_, op_type FROM " + p.T + u" a INNER JOIN (SELECT " +
        p.R + u",CASE ";
  // With t1 = 10 and t2 = 20: a single version 15-99 gives 1; versions 5-12 and 12-99 give minimum
  // 5 and maximum 99, so 2; a single version 5-12 gives 3. Class 4 is left for null bounds, and
  // the outer WHERE drops it.
  s += u"WHEN (" + mn + u"  > '" + t1 + u"' AND " + mx + u"  > '" + t2 + u"' ) THEN 1 ";
  s += u"WHEN (" + mn + u" <= '" + t1 + u"' AND " + mx + u" > '" + t2 + u"' ) THEN 2 ";
  s += u"WHEN ((" + mn + u" <= '" + t1 + u"' AND " + mx + u" <= '" + t2 + u"') OR (" + mn + u" >= '" + t1 + u"' AND " +
       mx + u" <= '" + t2 + u"')) THEN 3 ELSE 4 END AS op_type ";
  // Keeps versions that began or ended after t1 and up to t2; one lasting 5-99 across both moments
  // is left out. The outer parentheses are needed because the filter appended next starts with AND
  // and must apply to both sides of the OR.
  s += u"FROM " + p.T + u" WHERE (" + p.from + u" > '" + t1 + u"' AND " + p.from + u" <= '" + t2 + u"' OR " + p.to +
       u" > '" + t1 + u"' AND " + p.to + u" <= '" + t2 + u"') ";
  // Rows outside the filter are not grouped at all.
  s += p.filter;
  s += u" GROUP BY " + p.R + u" ORDER BY " + p.R + u") DQ (" + p.R + u", op_type ) ON a." + p.R + u" = DQ." + p.R;
  // The bounds need no qualifier here, since DQ exposes only the row id and op_type. Of the 5-12
  // and 12-99 pair in class 2, only 12-99 passes.
  s += u" WHERE ( ( DQ.op_type = 1 AND " + p.from + u" <= '" + t2 + u"' AND " + p.to + u"    > '" + t2 +
       u"' )  OR ( DQ.op_type = 2  AND " + p.from + u" <= '" + t2 + u"'  AND " + p.to + u"    > '" + t2 +
       u"' )  OR ( DQ.op_type = 3  AND ((" + p.from + u" <= '" + t1 + u"'  AND " + p.to + u" > '" + t1 + u"') OR (" +
       p.from + u" >= '" + t1 + u"' AND " + p.to + u" <= '" + t2 + u"'))))  ORDER BY DQ.op_type ";
  // The table stands here without an alias, so that columns qualified with its full name, such as
  // the shape column db_archive_diff_sql may add, resolve.
  s += u") SELECT " + p.L + u" FROM " + p.T + u", DifferenceQ i WHERE " + p.T + u"." + p.V + u" = i.ARCHIVE_ROWID_ ";
  if (!p.where.empty()) s += u" AND " + p.where;
  s += u" ORDER BY i.op_type";
  return s;
}

// The same column, qualified or not, in any case.
bool db_same_column_name(const U& item, const U& column) {
  // Compares what follows the last dot: "a.b.SHAPE" matches "shape". An expression such as
  // "f(t.shape)" leaves "shape)" and does not match, so the column counts as not selected.
  const size_t dot = item.rfind(u'.');
  return db_lower(item.substr(dot == U::npos ? 0 : dot + 1)) == db_lower(column);
}

// The envelope test of the stream's filter shape on the table's spatial column.
int diff_filter(DB_STREAM* stream, const DB_REGINFO& reg, U* out) {
  // The layer is dereferenced unchecked; db_archive_diff_filtered must have returned true first.
  DB_INSTANCE* inst = stream->common.instance;
  const QO_LAYER* layer = stream->common.layer;
  PgPrefilterParts parts;
  parts.storage = stream->layer_storage_flags;
  parts.owner = reg.owner, parts.table = reg.table_name, parts.column = layer->spatial_column;
  parts.srid = layer->coordref ? layer->coordref->srid : 0;
  if (parts.storage & PG_STORAGE_POSTGIS) {
    // The schema is looked up only while the instance has none recorded.
    if (!inst->postgis_schema[0])
      if (int rc = db_get_postgis_schema(inst)) return rc;
    parts.schema = inst->postgis_schema;
    // The column's own srid, which need not be the engine's.
    if (layer->coordref)
      if (int rc = db_coordref_native_srid(inst, layer->coordref, &parts.srid)) return rc;
  }
  U predicate;
  if (int rc = db_spatial_prefilter_sql(parts, &predicate)) return rc;
  *out = u" AND " + predicate;
  return 0;
}

}  // namespace

// True only with a filter, an active prefilter, a layer and one of the two storages that
// db_spatial_prefilter_sql is asked for here. The SQL text and the bound parameter both hang on
// this one answer, so they agree on whether $1 exists.
bool db_archive_diff_filtered(const DB_STREAM* stream) {
  const SPATIAL_FILTER_GROUP* g = stream->common.spatial_filters;
  return g && g->count > 0 && stream->rec.prefilter_active && stream->common.layer &&
         (stream->layer_storage_flags & (PG_STORAGE_POSTGIS | PG_STORAGE_ST_GEOMETRY));
}

// Fills in the stream's owner, table, layer and storage flags, which db_archive_diff_sql reads
// later. The spatial column and flags are cleared first, so an error return leaves no earlier
// table's values in them.
int db_archive_diff_layer(DB_STREAM* stream, const DB_REGINFO* registration) {
  DB_INSTANCE* inst = stream->common.instance;
  wcopy(stream->rec.owner, PG_STREAM_PART_LEN, registration->owner);
  wcopy(stream->rec.table, PG_STREAM_TABLE_LEN, registration->table_name);
  stream->rec.spatial_column_name[0] = 0;
  stream->layer_storage_flags = 0;
  if (registration->object_flags & DB_REG_LAYER) {
    VYRWCHAR full[DB_REGINFO_TABLE_LEN + 2 * DB_REGINFO_NAME_LEN] = {};
    if (int rc = DB_table_make_name(nullptr, registration->owner, registration->table_name, full)) return rc;
    QO_LAYER* layer = nullptr;
    if (int rc = DB_layer_get_info_by_table_name(inst, stream, full, nullptr, stream->rec.user, &layer)) return rc;
    // A lookup that succeeds without yielding a layer is still an error, because the registration
    // says the table has one.
    if (!layer) return QO_LAYER_NOEXIST;
    stream->common.layer = layer;
  }
  if (const QO_LAYER* layer = stream->common.layer) {
    wcopy(stream->rec.spatial_column_name, PG_STREAM_PART_LEN, layer->spatial_column);
    stream->layer_storage_flags = layer->eflags & (PG_STORAGE_POSTGIS | PG_STORAGE_ST_GEOMETRY);
  }
  return 0;
}

// The instance owns the state. Null comes back when there is none and `create` is false, or when
// the allocation fails, so callers must check.
PgArchiveDiffState* db_archive_diff_state(DB_INSTANCE* inst, bool create) {
  if (!inst) return nullptr;
  if (!inst->archive_diff && create) inst->archive_diff = new (std::nothrow) PgArchiveDiffState;
  return inst->archive_diff;
}

void db_archive_diff_state_free(DB_INSTANCE* inst) {
  if (!inst) return;
  delete inst->archive_diff;
  // Resetting the pointer makes a second call harmless and lets a later create start afresh.
  inst->archive_diff = nullptr;
}

int db_archive_diff_sql(DB_STREAM* stream, std::u16string* out) {
  if (!stream || !out) return QO_INVALID_POINTER;
  DB_INSTANCE* inst = stream->common.instance;
  PgStreamQuery* sq = db_stream_query_get(stream, false);
  const PgArchiveDiffState* st = db_archive_diff_state(inst, false);
  // The versions belong to a classification made on this connection before.
  if (!sq || !st) return QO_INVALID_PARAM_VALUE;
  try {
    PgQuery& q = sq->q;
    const U owner(stream->rec.owner), table(stream->rec.table);
    DB_REGINFO reg{};
    if (int rc = db_stream_query_registration(inst, owner.empty() ? table : owner + u"." + table, &reg)) return rc;
    VYRWCHAR full[DB_REGINFO_TABLE_LEN + 2 * DB_REGINFO_NAME_LEN] = {};
    if (int rc = DB_table_make_name(reg.database_name, reg.owner, reg.table_name, full)) return rc;
    if (int rc = db_sql_fragment_check(q.where)) return rc;
    ArchiveDiffParts p;
    p.T = full;
    // The row id column recorded with the classification wins; the registered one is only the
    // fallback.
    p.R = st->row_column.empty() ? U(reg.rowid_column) : st->row_column;
    p.V = st->version_column, p.from = st->from_column, p.to = st->to_column;
    for (size_t i = 0; i < q.columns.size(); ++i) p.L += (i ? u"," : u"") + q.columns[i];
    // The query object outlives this call, so what an earlier build left is cleared; otherwise
    // parameters would pile up and the search shape would no longer be $1.
    q.shape_extra = false, q.hidden_columns = 0;
    q.params.clear();
    p.where = q.where;
    p.t1 = diff_literal(st->first), p.t2 = diff_literal(st->second);
    const bool filtered = db_archive_diff_filtered(stream);
    if (filtered) {
      if (int rc = diff_filter(stream, reg, &p.filter)) return rc;
      // Each row's shape is tested after the envelope: read after the caller's columns
      // when they leave it out.
      const U column = stream->common.layer->spatial_column;
      bool selected = false;
      for (const U& c : q.columns) selected = selected || db_same_column_name(c, column);
      if (!selected) {
        // Added last and counted as hidden, so the positions of the caller's own columns do not
        // move.
        p.L += u"," + p.T + u"." + column;
        q.shape_extra = true, q.hidden_columns = 1;
      }
    }
    // The three lists are counted together; the total only picks the form of the SQL.
    const size_t ids = st->inserted.size() + st->updated.size() + st->deleted.size();
    *out = ids >= kArchiveDiffGroupedFrom ? diff_grouped(p) : diff_by_ids(*st, p);
    q.shape_selected = true;
    // The search shape is bound at execution like any query's.
    if (filtered) q.params.push_back(PgQueryParam{PG_QP_SEARCH_SHAPE, PG_CT_BLOB, 0, -1});
    return 0;
  } catch (const std::bad_alloc&) {
    // String and vector growth can throw; the exception becomes a return code like the other
    // failures.
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::pg
