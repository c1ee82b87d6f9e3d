/*
 * Turns a client's query description into an Informix statement on a stream and rebuilds that
 * statement when spatial constraints change. Initialisation parses tables, joins and columns into
 * a QuerySpec held by a heap LayerQuery, settles the layer, writes out the stars, adds keyset, log
 * file, history and state parts, then prepares a base text. The stream takes over the LayerQuery
 * only once that prepare has succeeded. Setting spatial constraints just clears the built flag.
 * The execution build then picks an envelope statement, a filter statement or the base text, and
 * sets the flag again so that later calls do nothing.
 */
#include "stream/ifx_layer_query.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "catalog/ifx_log_names.h"
#include "catalog/ifx_names.h"
#include "connection/ifx_instance.h"
#include "stream/ifx_layer_query_state.h"
#include "stream/ifx_layer_query_xml.h"
#include "stream/ifx_stream.h"
#include "stream/ifx_stream_raster_find.h"
#include "stream/ifx_stream_values.h"
#include "vyr/backend/stream_query.h"
#include "vyr/backend/logfile.h"
#include "vyr/backend/tables.h"
#include "vyr/backend/stream_spatial.h"
#include "vyr/backend_api.h"
#include "vyr/cli/stream/archive_moments.h"
#include "vyr/cli/stream/filter_row.h"
#include "vyr/cli/stream/layer_filters.h"
#include "vyr/cli/stream/query_joins.h"
#include "vyr/cli/stream/query_stars.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/logfile_record.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/feature.h"
#include "vyr/shape/shape.h"

namespace vyr::informix {

namespace {

using U = std::u16string;

// Tested against a served layer's eflags; it decides whether the query's spec carries annotation.
constexpr int32_t kLayerAnnotation = 0x200000;
constexpr int32_t kLogStreamTable = 0x4;   // the log file holds the stream's table's rows
constexpr int32_t kLogOwnColumn = 0x80;    // the log file names a column of its table
constexpr int32_t kLogOwnDataTable = 0x10;  // a standalone log file keeps a data table of its own
constexpr int32_t kRasterSelect = 2;        // the raster column's select privilege
constexpr int32_t kHistoryDifferences = 9;  // the query kind of an archive difference's rows

vyr::cli::StreamRecord* layer_query_record(DB_STREAM* s) { return s; }

// Hands out the stream's own filter fields, the last two by address, so whoever releases the work
// changes the stream itself.
vyr::cli::FilterWork filter_work(DB_STREAM* s) {
  return {s->filter_count, s->filters, s->filter_option, &s->filter_searches, &s->filter_aux};
}

// The Informix side of the shared filter code: name comparison, name splitting and layer identity.
// The table is built once and its lambdas capture nothing, so one instance serves every stream.
const vyr::cli::LayerFilterPolicy& filter_policy() {
  static const vyr::cli::LayerFilterPolicy policy = {
      layer_query_record,
      [](DB_INSTANCE*, const VYRWCHAR* a, const VYRWCHAR* b) { return vyr::core::wcasecmp(a, b); },
      [](const U& name, const U& default_owner, U* owner, U* table) {
        // The last dot splits the name, so "db:own.tab" first gives owner "db:own" and table
        // "tab"; the database prefix is then cut from the owner. Without a dot the default owner
        // is used.
        const size_t dot = name.rfind(u'.');
        *owner = dot == U::npos ? default_owner : name.substr(0, dot);
        if (const size_t colon = owner->find(u':'); colon != U::npos) owner->erase(0, colon + 1);
        *table = dot == U::npos ? name : name.substr(dot + 1);
        return table->empty() ? 1 : 0;
      },
      [](DB_INSTANCE*, const VYRWCHAR* name, U* database, U* owner, U* table, U* column) {
        // Takes the name apart from both ends: "db:own.tab.col" loses "db" at the colon, then
        // "col" at the last dot, then "tab", and what is left is the owner. A bare "col" fills
        // only the column. An empty column, as in "own.tab.", is answered with 1.
        U rest = vyr::core::wstr(name);
        database->clear(), owner->clear(), table->clear();
        if (const size_t colon = rest.find(u':'); colon != U::npos) {
          *database = rest.substr(0, colon);
          rest.erase(0, colon + 1);
        }
        const size_t last = rest.rfind(u'.');
        *column = last == U::npos ? rest : rest.substr(last + 1);
        if (last != U::npos) {
          rest.resize(last);
          const size_t dot = rest.rfind(u'.');
          *table = dot == U::npos ? rest : rest.substr(dot + 1);
          if (dot != U::npos) *owner = rest.substr(0, dot);
        }
        return column->empty() ? 1 : 0;
      },
      [](DB_INSTANCE* inst) { return vyr::core::wstr(inst->current_user); },
      // Informix keeps a layer's shapes in its business table.
      [](const QO_LAYER& l) { return db_query_table_name({vyr::core::wstr(l.database_name), vyr::core::wstr(l.owner),
                                                          vyr::core::wstr(l.table_name)}); },
      [](const QO_LAYER&) { return true; },
      [](const QO_LAYER&) { return false; },
      [](DB_STREAM*) -> const std::vector<U>* { return nullptr; },
      // The stream reads a copy of its layer's record; a layer id is one layer of its
      // database.
      [](const QO_LAYER& a, const QO_LAYER& b) {
        return a.layer_id == b.layer_id && vyr::core::wequal_nocase(vyr::core::wstr(a.database_name),
                                                                    vyr::core::wstr(b.database_name));
      },
  };
  return policy;
}

// A table of the client's list: "[<database>:]<owner>.<table>", "<database>.<owner>.<table>"
// or a bare name (the connected user's). -66 for a name that is not plain.
int parse_table(DB_INSTANCE* inst, const VYRWCHAR* written, QueryTable* out) {
  if (!written) return QO_INVALID_POINTER;
  U rest = vyr::core::wstr(written);
  *out = QueryTable{};
  // A colon decides first. Without one, a database is read only when there are two dots:
  // "db.own.tab" gives database "db" and leaves "own.tab", while "own.tab" has a single dot and
  // names no database.
  if (const size_t colon = rest.find(u':'); colon != U::npos) {
    out->database = rest.substr(0, colon);
    rest.erase(0, colon + 1);
  } else if (const size_t first = rest.find(u'.'); first != U::npos && rest.find(u'.', first + 1) != U::npos) {
    out->database = rest.substr(0, first);
    rest.erase(0, first + 1);
  }
  db_split_table_name(inst, nullptr, rest, &out->owner, &out->table);
  // Names end up in statement text, so each part has to pass the plain-name check here; the
  // database is checked only when one was written.
  if (out->table.empty() || out->owner.empty() || !db_plain_name(out->table) || !db_plain_name(out->owner) ||
      (!out->database.empty() && !db_plain_name(out->database)))
    return QO_INVALID_PARAM_VALUE;
  return 0;
}

// The join description's entries over the query's tables, which are the entries' tables
// in their order; their words and conditions are checked as the CLI family checks them
// (vyr/cli/stream/query_joins.h). A literal item (a subquery of the client's) is not
// read on Informix yet.
int take_joins(DB_INSTANCE* inst, const DB_QUERYINFO& query, QuerySpec* q) {
  // The query's tables must already be in q->tables, since the entries are matched against them by
  // position.
  if (!query.joins) return QO_INVALID_PARAM_VALUE;
  size_t next = 0;
  // Resolves one side of an entry to an index into q->tables, or -1 for a side that is absent. A
  // table has to match the next unclaimed one in the list, compared by owner and table only, and
  // the counter moves on only after a match.
  const auto item = [&](int32_t kind, const VYRWCHAR* text, int32_t* at) -> int {
    *at = -1;
    if (kind == DB_JOIN_ITEM_NONE || !text || !text[0]) return 0;
    if (kind == DB_JOIN_ITEM_LITERAL) return QO_FUNCTION_NOT_SUPPORTED;
    if (kind != DB_JOIN_ITEM_TABLE || next >= q->tables.size()) return QO_INVALID_PARAM_VALUE;
    QueryTable t;
    if (int rc = parse_table(inst, text, &t)) return rc;
    const QueryTable& listed = q->tables[next];
    if (!vyr::core::wequal_nocase(t.owner, listed.owner) || !vyr::core::wequal_nocase(t.table, listed.table))
      return QO_INVALID_PARAM_VALUE;
    *at = int32_t(next++);
    return 0;
  };
  // The left side is resolved before the right because both draw on the same counter. With tables
  // A, B, C, an entry "A, B" gets 0 and 1, and a following entry with no left side and C on the
  // right gets -1 and 2. The counter then stands at 3, the size of the list, and the description
  // is accepted.
  for (int32_t k = 0; k < query.join_count; ++k) {
    const DB_QUERY_JOIN& j = query.joins[k];
    QueryJoin e;
    if (int rc = item(j.left_kind, j.left, &e.left)) return rc;
    if (int rc = vyr::cli::db_query_join_words(j.join_kind, j.hint, &e.words)) return rc;
    if (int rc = item(j.right_kind, j.right, &e.right)) return rc;
    if (int rc = vyr::cli::db_query_join_condition(j.join_kind, j.condition, &e.client_condition)) return rc;
    // The condition starts as the client's; both are kept, so client_condition still holds the
    // original text if condition is changed.
    e.condition = e.client_condition;
    q->joins.push_back(std::move(e));
  }
  // Every table of the query is one of the entries'.
  return next == q->tables.size() ? 0 : int(QO_INVALID_PARAM_VALUE);
}

// The log file's rows as the where clause selects them.
int take_logfile(DB_INSTANCE* inst, const DB_LOGFILE_INFO& log, LayerQuery* lq) {
  QueryLogfile& lf = lq->logfile;
  // The stream-table flag is tested first, so a log with both 0x4 and 0x80 set is kind 2. Kind 3
  // takes its column from the log record, the other kinds from a registration.
  lf.kind = (log.flags & kLogStreamTable) ? 2 : (log.flags & kLogOwnColumn) ? 3 : 1;
  if (int rc = parse_table(inst, log.table_name, &lf.table)) return rc;
  if (lf.kind == 3) {
    lf.rowid_column = vyr::core::wstr(log.column_name);
  } else {
    lf.rowid_column = vyr::core::wstr(log.reginfo.rowid_column);
    DB_REGINFO reg{};
    // The log record's own registration comes first; the catalogue is asked only when that carries
    // no row-id column. The name may still be empty afterwards, which the check below lets
    // through.
    if (lf.rowid_column.empty() && db_registration_by_name(inst, db_query_table_name(lf.table), &reg))
      lf.rowid_column = vyr::core::wstr(reg.rowid_column);
  }
  if (!lf.rowid_column.empty() && !db_plain_name(lf.rowid_column)) return QO_INVALID_PARAM_VALUE;
  lf.data_table = db_make_logfile_data_table_name(inst, &log, nullptr, nullptr);
  lf.own_data_table = (log.flags & kLogOwnDataTable) != 0;
  // The record does not say how many ids it holds: the rows go by its data id.
  lf.ids = 1;
  // The spec points into the same LayerQuery, so the object must not be moved or copied from here
  // on. Handing over the unique_ptr keeps its address and is fine.
  lq->spec.logfile = &lq->logfile;
  return 0;
}

// Checks the three client names and stores them in the LayerQuery, with the spec pointing at that
// member as it does for a log file. The key column is cut to its last part, so "own.tab.id" is
// kept as "id". The table may contain dots and a colon, the two columns may not.
int take_keyset(DB_INSTANCE* inst, const DB_KEYSET_RESTRICTION& k, LayerQuery* lq) {
  if (!k.value_column || !k.table || !k.column) return QO_INVALID_POINTER;
  QueryKeyset& ks = lq->keyset;
  ks.value_column = vyr::core::wstr(k.value_column);
  ks.table = vyr::core::wstr(k.table);
  ks.key_column = db_last_name_part(vyr::core::wstr(k.column));
  ks.keyset_table = db_make_keyset_table_name(inst);
  if (!db_plain_name(ks.value_column) || !db_plain_name(ks.table, u".:") || !db_plain_name(ks.key_column))
    return QO_INVALID_PARAM_VALUE;
  lq->spec.keyset = &lq->keyset;
  return 0;
}

// Prepares first and replaces the stream's text only on success, so a refused statement leaves the
// previous query_text in place. On success the stream owns the new text; on failure the unique_ptr
// frees it.
int prepare_layer_text(DB_STREAM* s, std::unique_ptr<QueryText> text) {
  if (int rc = db_stream_prepare_text(s, text->text())) return rc;
  delete s->query_text;
  s->query_text = text.release();
  return 0;
}

// The database is left out of the comparison: two tables with equal owner and name count as the
// same.
bool star_same_table(const QueryTable& a, const QueryTable& b) {
  return vyr::core::wequal_nocase(a.owner, b.owner) && vyr::core::wequal_nocase(a.table, b.table);
}

// A table as a column qualifier: "<owner>.<table>", as the engine's own conditions name it.
U star_qualifier(const QueryTable& t) { return t.owner + u"." + t.table; }

// The query's table a "<table>" or "[<database>:]<owner>.<table>" names (null: none).
const QueryTable* star_named_table(const QuerySpec& q, std::u16string_view name) {
  // The database prefix is dropped and not compared. A name without an owner matches the first
  // listed table of that name, whatever its owner. The pointer returned goes into q.tables and
  // lasts only while that vector is unchanged.
  U rest(name);
  if (const size_t colon = rest.find(u':'); colon != U::npos) rest.erase(0, colon + 1);
  const size_t dot = rest.rfind(u'.');
  const U owner = dot == U::npos ? U() : rest.substr(0, dot), table = dot == U::npos ? rest : rest.substr(dot + 1);
  for (const QueryTable& t : q.tables)
    if (vyr::core::wequal_nocase(t.table, table) && (owner.empty() || vyr::core::wequal_nocase(t.owner, owner)))
      return &t;
  return nullptr;
}

// A '*' that stands for the layer's table: a bare one, or one the layer's table is named by.
bool star_of_layer(const QuerySpec& q, const U& column) {
  if (column == u"*") return true;
  // At least three characters are needed, since ".*" alone names no table.
  if (column.size() < 3 || column.compare(column.size() - 2, 2, u".*") != 0) return false;
  const QueryTable* t = star_named_table(q, std::u16string_view(column).substr(0, column.size() - 2));
  return t && star_same_table(*t, q.target);
}

// The layer's '*'s written out: the layer's table's columns one by one, qualified by the
// table's name as the query knows it (never the client's text), so that its shape comes
// through QO_AsVyr; a bare '*' writes every other table of the query as "<table>.*".
int expand_layer_stars(DB_INSTANCE* inst, QuerySpec* q) {
  // The new list is collected apart and swapped in at the end, because the loop is still reading
  // q->columns and a failure must leave them as they were.
  std::vector<U> columns;
  const auto written_out = [&](const QueryTable& t) -> int {
    std::vector<U> items;
    const U qualifier = star_qualifier(t);
    // The qualifier is passed as the alias as well, so a shape item comes back with its column
    // already qualified inside the QO_AsVyr call. Plain names come back bare and get the prefix
    // below. For a layer table gis.parcels with columns id and shape, id becomes "gis.parcels.id"
    // while the shape's item is taken as it is.
    if (int rc = db_query_table_columns_expand(inst, *q, qualifier + u".*", qualifier, &items)) return rc;
    for (const U& item : items)
      columns.push_back(item.find(u"QO_AsVyr(") != U::npos ? item : qualifier + u"." + item);
    return 0;
  };
  for (const U& column : q->columns) {
    if (!star_of_layer(*q, column)) {
      columns.push_back(column);
      continue;
    }
    // A star with a name got past star_of_layer only because star_named_table found its table, so
    // the result can be dereferenced here without another test.
    if (column != u"*") {
      if (int rc = written_out(*star_named_table(*q, std::u16string_view(column).substr(0, column.size() - 2))))
        return rc;
      continue;
    }
    // Tables are taken in the query's order, so the columns of a bare star keep the order in which
    // the client listed the tables.
    for (const QueryTable& t : q->tables) {
      if (!star_same_table(t, q->target)) {
        columns.push_back(star_qualifier(t) + u".*");
        continue;
      }
      if (int rc = written_out(t)) return rc;
    }
  }
  q->columns = std::move(columns);
  return 0;
}

// "DATETIME(<year>-<month>-<day> <h>:<m>:<s>.<ms>) YEAR TO FRACTION(3)".
U history_moment_literal(const SQL_TIMESTAMP_STRUCT& t) {
  // The fraction of an ODBC timestamp counts nanoseconds, so dividing by 1000000 leaves
  // milliseconds: 123456789 becomes 123. Finer digits are cut, not rounded.
  char text[64] = {};
  std::snprintf(text, sizeof text, "DATETIME(%4d-%02d-%02d %02d:%02d:%02d.%03d) YEAR TO FRACTION(3)", int(t.year),
                int(t.month), int(t.day), int(t.hour), int(t.minute), int(t.second), int(t.fraction / 1000000u));
  return vyr::core::widen(text);
}

// A history-difference query (kind 9): the rows the connection's last archive difference
// classified for the stream's table, each at its moment, in the order of their kinds.
int history_moments_add(DB_INSTANCE* inst, LayerQuery* lq) {
  // Needs q.target, so it can run only after the layer or the single table has been settled.
  QuerySpec& q = lq->spec;
  if (q.target.table.empty()) return QO_WRONG_LAYER_OR_TABLE;
  DB_REGINFO reg{};
  if (!db_registration_by_name(inst, star_qualifier(q.target), &reg)) return QO_TABLE_NOREGISTERED;
  // The rows of another table, or none read yet on this connection, are no answer.
  const U changes = u"VYR_ARCHIVING_CHANGES_" + vyr::core::widen(std::to_string(reg.registration_id));
  // For registration id 42 the connection must hold VYR_ARCHIVING_CHANGES_42. The two moments read
  // below come from the connection too, and belong to that same difference.
  if (inst->archive_changes_table != changes) return QO_NO_ARCHIVE;
  const U rowid = vyr::core::wstr(reg.rowid_column);
  if (rowid.empty()) return QO_NO_VYR_ROWID_COLUMN;
  if (!db_plain_name(rowid)) return QO_INVALID_PARAM_VALUE;
  const vyr::cli::ArchiveMomentsSql m =
      vyr::cli::db_archive_moments_sql(changes, star_qualifier(q.target) + u"." + rowid,
                                       history_moment_literal(inst->archive_low_moment),
                                       history_moment_literal(inst->archive_high_moment));
  q.moments_join = m.join;
  q.moments_condition = m.condition;
  // The ordering by kind takes the place of any postfix the caller gave.
  lq->tail = m.order;
  return 0;
}

// An envelope whose minimum exceeds its maximum on either axis means that none is set. Equal
// values count as set, so 5,5,5,5 is a query at a point, while 0,0,-1,-1 is no envelope.
bool envelope_set(const DB_STREAM* s) {
  return s->filter_envelope[0] <= s->filter_envelope[2] && s->filter_envelope[1] <= s->filter_envelope[3];
}

}  // namespace

// Finds the layer of one table. A return of 0 with a null *out means that no layer is known and
// the table is to be read as a plain one; it is not an error. The result is the stream's own layer
// pointer, so a caller that goes on to change common.layer has to keep it first.
int db_stream_table_layer(DB_STREAM* s, const std::u16string& table, int16_t count, const VYRWCHAR* const* columns,
                          const QO_LAYER** out) {
  *out = nullptr;
  DB_INSTANCE* inst = s->common.instance;
  QueryTable t;
  if (int rc = parse_table(inst, table.c_str(), &t)) return rc;
  // A layer already on the stream answers without a lookup if owner and table agree. Layer id -1
  // marks the record of an SQL text, which is no real layer.
  if (const QO_LAYER* l = s->common.layer; l && l->layer_id != -1 &&
                                           vyr::core::wequal_nocase(vyr::core::wstr(l->owner), t.owner) &&
                                           vyr::core::wequal_nocase(vyr::core::wstr(l->table_name), t.table)) {
    *out = l;
    return 0;
  }
  // A connection without a layer cache (set up by the instance's init) knows no layers.
  if (db_layer_cache_capacity(inst) <= 0) return 0;
  const VYRWCHAR* tables[] = {table.c_str()};
  const int rc = db_layer_cache_load_tables(inst, s, count, columns, 1, tables);
  // Cleared whatever the outcome, so that a lookup whose failure is tolerated below leaves no
  // error details on the stream.
  vyr_xerr_clear(&s->common.xerr);
  // Until this build reads the layer catalogue (-83) its tables are read as tables.
  if (rc != 0 && rc != QO_TABLE_NOREGISTERED && rc != QO_FUNCTION_NOT_SUPPORTED) return rc;
  *out = rc == 0 ? s->common.layer : nullptr;
  return 0;
}

// Informix writes a described name as it is, and refuses one that is not plain.
const vyr::cli::LayerStarPolicy kLayerStar{
    u"QO_AsVyr",
    [](const U& n, U* text) {
      *text = n;
      return db_plain_name(n);
    },
    [](const U& a, const U& b) { return vyr::core::wequal_nocase(a, b); }};

// Appends the columns behind a '*' or "<table>.*" to items. Shape columns come as their conversion
// item and all others as bare names, so qualifying those is left to the caller. Any other form, or
// a table the query does not list, is refused.
int db_query_table_columns_expand(DB_INSTANCE* inst, const QuerySpec& q, std::u16string_view column,
                                  const U& alias, std::vector<U>* items) {
  std::vector<const QueryTable*> tables;
  if (column == u"*") {
    for (const QueryTable& t : q.tables) tables.push_back(&t);
  } else {
    if (column.size() < 3 || column.substr(column.size() - 2) != u".*") return QO_INVALID_PARAM_VALUE;
    const QueryTable* t = star_named_table(q, column.substr(0, column.size() - 2));
    if (!t) return QO_INVALID_PARAM_VALUE;
    tables.push_back(t);
  }
  for (const QueryTable* t : tables) {
    const U name = db_query_table_name(*t);
    DB_REGINFO reg{};
    const bool registered = db_registration_by_name(inst, star_qualifier(*t), &reg);
    // Only the target table is given the spatial column's name; for the others it is passed empty.
    const bool layer = !q.spatial_column.empty() && star_same_table(*t, q.target);
    // The caller's alias wins, then the target's alias for the target table, and last
    // "<owner>.<table>".
    const U qualifier = !alias.empty() ? alias : star_same_table(*t, q.target) && !q.target_alias.empty()
                                                     ? q.target_alias
                                                     : star_qualifier(*t);
    std::vector<vyr::cli::LayerStarColumn> columns;
    if (int rc = vyr::cli::db_layer_star_columns(kLayerStar, inst, name, registered ? &reg : nullptr,
                                                 layer ? q.spatial_column : U(), qualifier, &columns))
      return rc;
    for (const vyr::cli::LayerStarColumn& c : columns) items->push_back(c.shape ? c.item : c.name);
  }
  return 0;
}

// Writes out bare stars for a query without a layer; "<table>.*" and named columns pass through
// unchanged. The registered name is passed on only for an archived table, and it is filled only
// when the query has exactly one table.
int db_query_plain_stars(DB_INSTANCE* inst, bool archived, bool logfile, QuerySpec* q) {
  static const vyr::cli::QueryStarPolicy policy = {[](std::u16string_view n) { return db_plain_name(U(n)); }};
  std::vector<vyr::cli::QueryStarTable> tables;
  for (const QueryTable& t : q->tables) tables.push_back({star_qualifier(t), false});
  // The hook knows a table by "<owner>.<table>", as the registrations do.
  const U registered = q->tables.size() == 1 ? star_qualifier(q->tables[0]) : U();
  std::vector<U> columns;
  for (const U& column : q->columns) {
    if (column != u"*") {
      columns.push_back(column);
      continue;
    }
    std::vector<U> items;
    if (int rc = vyr::cli::db_query_plain_star_items(policy, inst, tables, archived ? registered.c_str() : nullptr,
                                                     logfile, &items))
      return rc;
    // No items means there is nothing to replace, so the star itself stays in the list and the
    // server expands it.
    if (items.empty()) items.push_back(column);
    columns.insert(columns.end(), items.begin(), items.end());
  }
  q->columns = std::move(columns);
  return 0;
}

// Deletes the log files made for the XPath conditions along with the query, which needs the
// instance to be alive still. The result of each deletion is dropped, as a destructor has nobody
// to report it to.
LayerQuery::~LayerQuery() {
  if (feature) KxShapeFree(feature);
  for (const U& name : xpath_logs) (void)DB_log_delete(instance, name.c_str());
}

// The new query is built in a local LayerQuery, and each early return destroys it with whatever it
// holds. The steps depend on their order: tables before joins, the target before its registration,
// and stars, conditions and state before the base text.
int db_stream_init_query_layer(DB_STREAM* s, const DB_QUERYINFO* query, const DB_STATE_SELECT* ss,
                               const DB_LOGFILE_INFO* log, const QO_LAYER* layer) {
  DB_INSTANCE* inst = s->common.instance;
  if (query->table_count <= 0 || !query->tables || query->column_count <= 0 || !query->columns)
    return QO_NO_QUERY_INFO;
  auto lq = std::make_unique<LayerQuery>();
  QuerySpec& q = lq->spec;
  for (int32_t i = 0; i < query->table_count; ++i) {
    QueryTable t;
    if (int rc = parse_table(inst, query->tables[i], &t)) return rc;
    q.tables.push_back(std::move(t));
  }
  for (int32_t i = 0; i < query->column_count; ++i) {
    if (!query->columns[i]) return QO_INVALID_POINTER;
    q.columns.push_back(vyr::core::wstr(query->columns[i]));
  }
  if (query->join_count > 0)
    if (int rc = take_joins(inst, *query, &q)) return rc;
  q.where = query->where ? vyr::core::wstr(query->where) : U();
  q.kind = query->query_kind;
  if (int rc = vyr::cli::db_query_select_prefix_check(query->prefix)) return rc;
  q.prefix = query->prefix ? vyr::core::wstr(query->prefix) : U();
  lq->tail = query->postfix ? vyr::core::wstr(query->postfix) : U();

  // The layer: the caller's, else the one the layer cache knows for the query's tables.
  QO_LAYER* remembered = s->common.layer;
  // Such a record was allocated for the stream alone, so it is freed here, with the description
  // before the coordref that holds it. Any other layer is only let go of, not freed.
  if (remembered && remembered->layer_id == -1) {
    // An SQL text's own layer record does not serve a layer query.
    if (remembered->coordref) std::free(remembered->coordref->description), KxCoordRefFree(remembered->coordref);
    std::free(remembered);
  }
  s->common.layer = nullptr;
  const QO_LAYER* served = layer;
  // The cache is asked only for a single table. Several tables without a layer from the caller run
  // without one, and then the target stays empty.
  if (!served && query->table_count == 1) {
    if (int rc = db_stream_table_layer(s, vyr::core::wstr(query->tables[0]), int16_t(query->column_count),
                                       query->columns, &served))
      return rc;
    // The lookup may have left its layer on the stream. The query works from the record stored in
    // lq->layer below, and the stream is pointed at that one only at the very end.
    s->common.layer = nullptr;
  }
  vyr_xerr_clear(&s->common.xerr);
  if (served) {
    if (!(served->privileges & QO_PRIV_SELECT)) return QO_NO_PERMISSIONS;
    // Taken over into the query so that later executions do not depend on the caller's record or
    // the cache's.
    lq->layer = *served;
    lq->has_layer = true;
    q.target = {vyr::core::wstr(served->database_name), vyr::core::wstr(served->owner),
                vyr::core::wstr(served->table_name)};
    q.spatial_column = vyr::core::wstr(served->spatial_column);
    q.annotation = (served->eflags & kLayerAnnotation) != 0;
    if (!db_plain_name(q.target.owner) || !db_plain_name(q.target.table) ||
        (!q.target.database.empty() && !db_plain_name(q.target.database)) ||
        !db_plain_name(q.spatial_column))
      return QO_INVALID_PARAM_VALUE;
  } else if (q.tables.size() == 1) {
    q.target = q.tables[0];
  }
  // The registration supplies the row-id column and tells whether the table is archived in place,
  // which the plain star expansion below needs. An unregistered table simply goes without both.
  DB_REGINFO reg{};
  if (!q.target.table.empty() && db_registration_by_name(inst, q.target.owner + u"." + q.target.table, &reg)) {
    q.rowid_column = vyr::core::wstr(reg.rowid_column);
    if (!q.rowid_column.empty() && !db_plain_name(q.rowid_column)) return QO_INVALID_PARAM_VALUE;
    q.archived = db_archives_in_place(reg);
  }
  // Set before the XPath step, because from then on a failing return runs the destructor, which
  // deletes the logs through this instance.
  lq->instance = inst;
  if (int rc = db_layer_query_xpath_conditions(s, *query, q, &q.conditions, &lq->xpath_logs)) return rc;
  // The stream's raster column, where one of its tables is registered with one.
  if (int rc = db_stream_raster_find(s, query->column_count, query->columns, query->table_count, query->tables,
                                     kRasterSelect))
    return rc;
  if (query->keyset)
    if (int rc = take_keyset(inst, *query->keyset, lq.get())) return rc;
  if (log)
    if (int rc = take_logfile(inst, *log, lq.get())) return rc;
  // A layer's stars need the shape conversion; without a layer they go by the archive and log-file
  // rules. Either way this has to come before the base text, which is built from the final column
  // list.
  if (lq->has_layer) {
    if (int rc = expand_layer_stars(inst, &q)) return rc;
  } else if (int rc = db_query_plain_stars(inst, q.archived, log != nullptr, &q)) {
    return rc;
  }
  if (q.kind == kHistoryDifferences)
    if (int rc = history_moments_add(inst, lq.get())) return rc;
  // Comes after the log file has been taken, as the state may bring a log of its own whose data id
  // is compared with the caller's below.
  if (int rc = db_layer_query_take_state(s, *query, ss, lq.get())) return rc;

  auto text = std::make_unique<QueryText>();
  // Built before any of the stream's names change, so a query refused up to this point leaves them
  // as they were.
  if (int rc = db_layer_query_base_text(*lq, text.get())) return rc;

  // The stream's names are the layer's (or its one table's).
  vyr::core::wcopy(s->table_database, vyr::cli::kStreamNameChars, q.target.database);
  vyr::core::wcopy(s->table_owner, vyr::cli::kStreamNameChars, q.target.owner);
  vyr::core::wcopy(s->table_name, vyr::cli::kStreamTableChars, q.target.table);
  vyr::core::wcopy(s->spatial_column, vyr::cli::kStreamNameChars, q.spatial_column);
  // -1 stands for a query without a keyset.
  s->keyset_id = query->keyset ? query->keyset->keyset_id : -1;
  s->logfile_data_id = log ? log->data_id : 0;
  s->logfile_data_id_set = log ? 1 : 0;
  if (lq->state_log) {
    // One data id binds every log-file marker of the text.
    if (lq->spec.logfile && log->data_id != lq->state_log_data_id) return QO_INVALID_PARAM_VALUE;
    // Without a log file from the caller, the state's data id is the one to bind, and the stream
    // must be told that it is set.
    s->logfile_data_id = lq->state_log_data_id, s->logfile_data_id_set = 1;
  }
  // A copy is kept because the text itself goes to the stream. db_stream_build_layer_execution
  // compares against it, and prepares it again once filters are gone.
  lq->base = *text;
  if (int rc = prepare_layer_text(s, std::move(text))) return rc;
  // The old query is given up only after the new statement has been prepared. From here the stream
  // owns the new one.
  delete s->layer_query;
  s->layer_query = lq.release();
  s->auto_log = 0;  // a layer query keeps no automatic log
  // Points into the stream's own layer query, so it is valid only as long as that object is.
  if (s->layer_query->has_layer) s->common.layer = &s->layer_query->layer;
  return 0;
}

// Builds the statement for filters without an envelope. The column positions go through locals and
// are stored only after the prepare has succeeded, so a failure leaves the earlier ones standing.
int db_stream_prepare_layer_query(DB_STREAM* s) {
  LayerQuery* lq = s->layer_query;
  const QuerySpec& q = lq->spec;
  QueryText select, from, where;
  bool shape = false;
  if (int rc = db_query_select_list_build(q, &select, &shape)) return rc;
  if (int rc = db_query_from_list_build(q, &from)) return rc;
  if (int rc = db_query_where_build(q, &where)) return rc;
  auto text = std::make_unique<QueryText>();
  int32_t shape_index = -1, rowid_index = lq->rowid_index;
  // The leading space keeps the tail apart from the text before it; an empty tail adds nothing.
  const U tail = lq->tail.empty() ? U() : u" " + lq->tail;
  if (int rc = db_query_layer_text(q, select, from, where, lq->rowid_index >= 0, s->column_count, tail,
                                   s->common.instance->common.log, text.get(), &shape_index, &rowid_index))
    return rc;
  if (int rc = prepare_layer_text(s, std::move(text))) return rc;
  lq->shape_index = shape_index;
  lq->rowid_index = rowid_index;
  return 0;
}

// Called ahead of an execution, and does nothing while the built flag stands. An envelope takes
// precedence and carries the filters with it, filters alone come next, and otherwise the base text
// has to be the one prepared.
int db_stream_build_layer_execution(DB_STREAM* s) {
  LayerQuery* lq = s->layer_query;
  if (!lq || lq->built) return 0;
  const QuerySpec& q = lq->spec;
  // Which of the caller's columns are the shape and the row id.
  lq->shape_index = s->shape_column;
  // Starts again at -1, because an earlier build may have stored a position that belonged to its
  // own statement. If the row-id column was selected more than once, the last one counts.
  lq->rowid_index = -1;
  for (int16_t i = 0; s->columns && i < s->column_count; ++i)
    if (!q.rowid_column.empty() && vyr::core::wequal_nocase(db_last_name_part(vyr::core::wstr(s->columns[i].name)),
                                                            q.rowid_column))
      lq->rowid_index = i;
  // Filters work on the layer's shapes, so without a layer they do not change the statement.
  const bool filters = s->filter_count > 0 && lq->has_layer;
  if (lq->has_layer && envelope_set(s)) {
    // The envelope query needs the layer's SRID, which is read from the coordref.
    if (!lq->layer.coordref) return QO_INVALID_POINTER;
    EnvelopeQuery e;
    e.fetch_shape = filters;
    e.shape_selected = lq->shape_index >= 0;
    e.rowid_selected = lq->rowid_index >= 0;
    e.srid = lq->layer.coordref->srid;
    e.tail = lq->tail.empty() ? U() : u" " + lq->tail;
    // In and out: the positions of the caller's columns go in, and those of the prepared statement
    // come back and are stored only on success.
    int32_t shape_index = lq->shape_index, rowid_index = lq->rowid_index;
    if (int rc = db_stream_prepare_envelope_query(s, q, e, &shape_index, &rowid_index)) return rc;
    lq->shape_index = shape_index;
    lq->rowid_index = rowid_index;
  } else if (filters) {
    if (int rc = db_stream_prepare_layer_query(s)) return rc;
  } else if (!s->query_text || s->query_text->text() != lq->base.text()) {
    // The filters that made another statement are gone.
    if (int rc = prepare_layer_text(s, std::make_unique<QueryText>(lq->base))) return rc;
  }
  // Reached only when every step has succeeded, so a failed build is tried again at the next call.
  lq->built = true;
  return 0;
}

}  // namespace vyr::informix

extern "C" {

int DB_stream_init_query_layer(DB_STREAM* stream, const DB_QUERYINFO* query, const DB_STATE_SELECT* state_select,
                               const DB_LOGFILE_INFO* log, const QO_LAYER* layer) {
  if (!stream || !stream->common.instance) return QO_INVALID_POINTER;
  vyr_xerr_clear(&stream->common.xerr);
  if (!query) return QO_NO_QUERY_INFO;
  // The strings, vectors and make_unique calls inside can throw; running out of memory is turned
  // into a return code so that it does not pass through the C interface.
  try {
    return vyr::informix::db_stream_init_query_layer(stream, query, state_select, log, layer);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_stream_set_spatial_constraints(DB_STREAM* stream, int16_t count, QO_FILTER* filters, const int64_t* envelope,
                                      int32_t option) {
  if (!stream || !stream->common.instance) return QO_INVALID_POINTER;
  // A count of 0 with null filters is allowed.
  if (count < 0 || (count > 0 && !filters)) return QO_INVALID_PARAM_VALUE;
  vyr_xerr_clear(&stream->common.xerr);
  using vyr::informix::filter_policy;
  // The check comes before the release, so filters that are refused leave the stream's present
  // ones untouched.
  if (int rc = vyr::cli::db_stream_check_filter_layers(filter_policy(), stream, count, filters)) return rc;
  vyr::cli::db_filter_work_release(vyr::informix::filter_work(stream));
  vyr::cli::db_stream_take_spatial_constraints(filter_policy(), stream, count, filters, envelope, option);
  // A new filter builds the layer query's statement again at its next execution.
  if (stream->layer_query) stream->layer_query->built = false;
  return 0;
}

}  // extern "C"
