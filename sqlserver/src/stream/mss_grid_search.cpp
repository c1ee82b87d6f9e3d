// The grid-index search: statement, placeholder values, execution and the in-process
// test of each candidate.
#include "stream/mss_layer_eflags.h"
#include "stream/mss_grid_search.h"

#include <cstring>
#include <new>

#include "catalog/mss_dbtune.h"
#include "catalog/mss_name_parse.h"
#include "catalog/mss_object_names.h"
#include "connection/mss_cli_profile.h"
#include "stream/mss_auto_log.h"
#include "stream/mss_layer_query.h"
#include "stream/mss_layer_sql.h"
#include "stream/mss_query_info.h"
#include "stream/mss_stream_sql.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/common/sql_fragment.h"
#include "vyr/common/spatial_filter.h"
#include "vyr/common/wkb_feature.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/shape/errors.h"
#include "vyr/shape/feature.h"

namespace vyr::sqlserver {

namespace {

using Text = std::u16string;

constexpr int32_t kBinaryCompressed = 0x1000000;
constexpr int32_t kBinaryWkb = 0x2000000;

Text level_alias(int32_t level) {
  Text a = u"SP";
  a += char16_t(u'0' + level);
  return a + u"_";
}

// The four tests of an index row's envelope against the filter envelope.
void envelope_tests(Text* sql, const Text& alias) {
  *sql += alias + u".eminx <= ? AND " + alias + u".eminy <= ? AND " + alias + u".emaxx >= ? AND " + alias +
          u".emaxy >= ? ";
}

// The index rows of one level whose cells lie in the filter's range, then (level 1) the
// overflow rows.
void cell_subquery(Text* sql, const Text& index, int32_t level) {
  const Text a = level_alias(level);
  *sql += u" SELECT sp_fid,eminx,eminy,emaxx,emaxy FROM " + index + u" " + a + u" WHERE " + a + u".gx >= ? AND " +
          a + u".gx <= ? AND " + a + u".gy >= ? AND " + a + u".gy <= ? AND ";
  envelope_tests(sql, a);
  if (level != 1) return;
  const Text o = u"SP11_";
  *sql += u" UNION ALL SELECT sp_fid,eminx,eminy,emaxx,emaxy FROM " + index + u" " + o + u" WHERE " + o +
          u".gx < 0 AND " + o + u".gy < 0 AND ";
  envelope_tests(sql, o);
}

Text cell_union(const MssGridSearchQuery& q, int32_t* markers) {
  Text sql = u" (";
  for (int32_t level = 1; level <= q.levels; ++level) {
    if (level > 1) sql += u" UNION ALL ";
    cell_subquery(&sql, q.index_table, level);
  }
  *markers = 12 + 8 * (q.levels - 1);
  return sql + u") SS_ ";
}

bool is_identifier_char(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
         c == u'@' || c == u'#' || c == u'$';
}

char16_t fold(char16_t c) { return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c; }

bool same_folded(std::u16string_view text, size_t at, std::u16string_view name) {
  if (at + name.size() > text.size()) return false;
  for (size_t i = 0; i < name.size(); ++i)
    if (fold(text[at + i]) != fold(name[i])) return false;
  return true;
}

int map_shape(int32_t rc) {
  if (rc == -999) return QO_OUT_OF_MEMORY;
  const int code = MUB_map_shape_error_to_vyr(rc);
  return code == -999 ? int(QO_OUT_OF_MEMORY) : code;
}

// Builds the search description of the stream's layer query.
int search_query(DB_STREAM* stream, MssGridSearchQuery* q) {
  const QO_LAYER* layer = stream->common.layer;
  DB_INSTANCE* inst = stream->common.instance;
  q->kind = db_grid_search_fetch_kind(layer->eflags, stream->business_table_needed != 0,
                                      stream->full_shape_fetch != 0);
  q->view_layer = layer->base_layer_id > 0;
  q->annotation = (layer->eflags & kEflagAnno) != 0;
  int64_t grid[kGridLevels] = {};
  if (int rc = db_spix_grid_to_system(layer, grid)) return rc;
  q->levels = grid[1] == 0 ? 1 : grid[2] == 0 ? 2 : 3;
  q->spatial_column = vyr::core::wstr(layer->spatial_column);
  q->index_table = db_make_spix_table_name_for_layer(layer, true);
  q->feature_table = db_make_feature_table_name_for_layer(layer, true);
  const MssQueryInfo* info = stream->query_info;
  if (info) {
    // The query's tables as the layer query writes them and names them in scope (a lone
    // table without its alias), its layer table found among them.
    const MssLayerSql* ls = db_stream_layer_sql(stream);
    MssLayerSql plain;
    if (!ls) {
      plain.inst = inst;
      plain.user = db_current_user_name(inst);
      plain.layer = layer;
      plain.tables = info->tables;
      ls = &plain;
    }
    for (size_t i = 0; i < ls->tables.size(); ++i) q->tables.push_back(db_layer_sql_table_in_from(*ls, i));
    const int32_t at = db_layer_sql_layer_table(*ls);
    if (!ls->tables.empty()) q->layer_table = db_layer_sql_table_in_scope(*ls, at < 0 ? 0 : size_t(at));
    q->columns = info->columns;
    // A "*" that brought the shape in stands for the described columns, each read by its
    // position: written out, qualified by the layer's table as it is in scope.
    if (ls->star_includes_shape && stream->columns && stream->column_count > 0 && ls->tables.size() == 1) {
      q->columns.clear();
      for (int16_t i = 0; i < stream->column_count; ++i)
        q->columns.push_back(q->layer_table + u"." + vyr::core::wstr(stream->columns[i].name));
    }
    q->where = info->where;
    q->order = info->order;
    q->prefix = info->prefix;
    q->joins = info->joins;
  }
  q->log_column = db_stream_search_log_column(stream);
  const MssLayerSql* ls = db_stream_layer_sql(stream);
  if (ls && ls->has_log) {
    // The log file's ids match a column of its table: read in a version by the read's
    // alias, else as the layer query names it. Its rows go with the business table's.
    const DB_LOGFILE_INFO& log = ls->log;
    Text ref = vyr::core::wstr(log.table_name);
    for (size_t i = 0; i < ls->versioned.size() && i < ls->version_aliases.size(); ++i)
      if (ls->versioned[i] != 0 && ls->versioned[i] == log.registration_id && !ls->version_aliases[i].empty())
        ref = ls->version_aliases[i];
    const Text column = (log.flags & DB_LOG_LAYER)         ? vyr::core::wstr(layer->spatial_column)
                        : (log.flags & DB_LOG_USER_COLUMN) ? vyr::core::wstr(log.column_name)
                                                           : vyr::core::wstr(log.reginfo.rowid_column);
    if (column.empty()) return QO_LOG_NO_ROWID_COLUMN;
    q->log = true;
    q->log_keyed = !((log.flags & DB_LOG_STANDALONE) && log.pool_table == 0);
    q->log_table = db_make_logfile_data_table_name(inst, &log, ls->user.c_str());
    q->log_id = ref + u"." + column;
    if (q->kind == kGridKindFeature) q->kind = kGridKindBusiness;
    if (q->kind == kGridKindPoints) q->kind = kGridKindPointsBusiness;
  }
  if (ls && db_layer_sql_versioned(*ls)) {
    // The layer's table is read in a version: its read made for this kind joins the
    // candidates; the other tables stand as the layer query writes them, and the
    // caller's texts name versioned tables by their aliases. Read plainly beside
    // versioned ones, the layer's table joins the candidates itself.
    const int32_t layer_at = db_layer_sql_layer_table(*ls);
    q->layer_plain = db_layer_sql_layer_table_plain(*ls);
    const int32_t at = q->layer_plain ? layer_at : ls->grid_version_table;
    if (at < 0 || size_t(at) >= ls->tables.size()) return QO_OPERATION_NOT_AVAILABLE;
    const int k = q->kind == kGridKindFeature ? 0 : q->kind == kGridKindBusiness ? 1 : q->kind == kGridKindPoints ? 2 : 3;
    q->versioned = true;
    q->from_envelope_markers = ls->grid_version_markers[k];
    q->from_grid_table = at;
    for (size_t i = 0; i < ls->tables.size(); ++i) {
      const bool read = i < ls->versioned.size() && ls->versioned[i] != 0 && i < ls->version_texts.size();
      if (read && ls->version_texts[i].empty()) return QO_OPERATION_NOT_AVAILABLE;
      q->from_tables.push_back(int32_t(i) == at && !q->layer_plain ? ls->grid_version_texts[k]
                               : read                               ? ls->version_texts[i]
                                                                    : db_layer_sql_table_in_from(*ls, i));
    }
    if (q->layer_plain) {
      // The candidate table stands first, joined to the layer's table by the conditions.
      const bool shapes = q->kind == kGridKindFeature || q->kind == kGridKindBusiness;
      int32_t markers = 0;
      const Text cells = cell_union(*q, &markers);
      q->candidates = u"(SELECT DISTINCT SS_.sp_fid," + Text(shapes ? u"SS_.eminx,SS_.eminy," : u"") +
                      u"SS_.emaxx,SS_.emaxy FROM " + cells + u") S_ ";
      q->from_envelope_markers = markers;
      q->from_grid_table = -1;
    } else {
      q->layer_table = ls->version_aliases[size_t(at)];
    }
    for (MssQueryJoin& j : q->joins) j.condition = db_layer_sql_version_aliases(*ls, j.condition);
    for (Text& c : q->columns) c = db_layer_sql_version_aliases(*ls, c);
    q->where = db_layer_sql_version_aliases(*ls, q->where);
    q->order = db_layer_sql_version_aliases(*ls, q->order);
  }
  if (q->tables.empty()) {
    q->layer_table = db_make_three_part_name(vyr::core::wstr(layer->database_name), vyr::core::wstr(layer->owner),
                                             vyr::core::wstr(layer->table_name));
    q->tables.push_back(q->layer_table);
  }
  return 0;
}

// " OPTION (<hint>)" from SPATIALQUERY_HINT of the layer's keyword, for a query with a
// condition; a failed lookup adds nothing.
Text search_hint(DB_STREAM* stream, const MssGridSearchQuery& q) {
  DB_INSTANCE* inst = stream->common.instance;
  const QO_LAYER* layer = stream->common.layer;
  if (q.where.empty() || !layer->layer_config[0]) return Text();
  const DB_INSTANCE_HOOKS& hooks = inst->common.hooks;
  if (!hooks.registration_by_name_hook) return Text();
  DB_REGINFO reg{};
  const Text table = db_make_three_part_name(vyr::core::wstr(layer->database_name), vyr::core::wstr(layer->owner),
                                             vyr::core::wstr(layer->table_name));
  if (hooks.registration_by_name_hook(hooks.server_context, table.c_str(), &reg) != 0) return Text();
  DB_DBTUNE_KEYWORD* k = nullptr;
  if (vyr::common::db_dbtune_get_keyword(inst, reg.object_flags, layer->layer_config, &k) != 0 || !k) return Text();
  const VYRWCHAR* hint = vyr::common::db_dbtune_param_get_string(k, kSPATIALQUERY_HINT);
  return hint && hint[0] ? u" OPTION (" + vyr::core::wstr(hint) + u")" : Text();
}

}  // namespace

bool db_layer_sql_layer_table_plain(const MssLayerSql& q) {
  if (!db_layer_sql_versioned(q)) return false;
  const int32_t at = db_layer_sql_layer_table(q);
  if (at < 0 || size_t(at) >= q.versioned.size() || q.versioned[size_t(at)] != 0) return false;
  for (size_t i = 0; i < q.versioned.size(); ++i)
    if (q.versioned[i] != 0 && (i >= q.version_texts.size() || q.version_texts[i].empty())) return false;
  return true;
}

int32_t db_grid_search_fetch_kind(int32_t eflags, bool business_table_needed, bool full_shape_fetch) {
  const bool business = business_table_needed;
  if (full_shape_fetch || (eflags & kGridNotPointsOnly)) return business ? kGridKindBusiness : kGridKindFeature;
  return business ? kGridKindPointsBusiness : kGridKindPoints;
}

std::u16string db_grid_search_order_by(std::u16string_view order, std::u16string_view column) {
  Text out;
  char16_t quote = 0;
  for (size_t i = 0; i < order.size(); ++i) {
    const char16_t c = order[i];
    out += c;
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == u'\'' || c == u'"') {
      quote = c;
      continue;
    }
    if (c == u'[') {
      quote = u']';
      continue;
    }
    const bool starts = i == 0 || !is_identifier_char(order[i - 1]);
    if (!starts || column.empty() || !same_folded(order, i, column)) continue;
    const size_t end = i + column.size();
    if (end < order.size() && (is_identifier_char(order[end]) || order[end] == u'.')) continue;
    out.append(order.substr(i + 1, column.size() - 1));
    out += u".fid";
    i = end - 1;
  }
  return out;
}

std::u16string db_grid_search_cells_sql(const std::u16string& index_table, int32_t levels, int32_t* markers) {
  MssGridSearchQuery q;
  q.index_table = index_table;
  q.levels = levels < 1 ? 1 : levels > kGridLevels ? kGridLevels : levels;
  return cell_union(q, markers);
}

namespace {

// The query's join list: each table operand written by `table` (given the operand as
// the query names it, in the order they appear), literal operands, hints and ON texts
// the caller's.
template <typename Table, typename Caller>
void join_list(const std::vector<MssQueryJoin>& joins, Text* from, Table&& table, Caller&& caller_piece) {
  for (size_t i = 0; i < joins.size(); ++i) {
    const MssQueryJoin& j = joins[i];
    if (j.left_kind != DB_JOIN_ITEM_NONE && !j.left.empty()) {
      if (i > 0) *from += u",";
      if (j.left_kind == DB_JOIN_ITEM_LITERAL) caller_piece(from, u" " + j.left);
      else table(from, j.left);
    }
    static constexpr const char16_t* kKinds[] = {nullptr, u" INNER ", u" LEFT OUTER ", u" RIGHT OUTER ",
                                                 u" FULL OUTER "};
    if (j.join_kind >= DB_JOIN_INNER && j.join_kind <= DB_JOIN_FULL_OUTER) {
      *from += kKinds[j.join_kind];
      caller_piece(from, j.hint);
      *from += u" JOIN ";
    } else if (j.join_kind == DB_JOIN_CROSS) {
      *from += u" CROSS JOIN ";
    }
    if (j.right_kind != DB_JOIN_ITEM_NONE && !j.right.empty()) {
      if (j.right_kind == DB_JOIN_ITEM_LITERAL) caller_piece(from, j.right);
      else table(from, j.right);
    }
    if (j.join_kind != 0 && j.join_kind != DB_JOIN_CROSS && !j.condition.empty()) caller_piece(from, u" " + j.condition);
  }
}

// The log file's rows of the query's: its data id first (unless its table is its own).
void log_conditions(const MssGridSearchQuery& q, Text* conditions, std::vector<int32_t>* markers) {
  *conditions += u" AND ";
  if (q.log_keyed) {
    *conditions += u"LF_.logfile_data_id = ? AND ";
    markers->push_back(kGridMarkerLogData);
  }
  *conditions += u"LF_.vyr_row_id = " + q.log_id + u" ";
}

// The statement when the layer's table is read in a version (alias r): the candidates
// come out of its read, which carries their columns; the feature table is joined on the
// feature id.
MssGridStatement versioned_statement(const MssGridSearchQuery& q) {
  MssGridStatement st;
  // A view layer's table, read plainly, is joined for its rows alone (as in the plain
  // search): the readers of kinds 3 and 10 find the grid columns first.
  int32_t kind = q.kind;
  if (q.view_layer && q.layer_plain && kind == kGridKindFeature) kind = kGridKindBusiness;
  if (q.view_layer && q.layer_plain && kind == kGridKindPoints) kind = kGridKindPointsBusiness;
  const bool view_switch = kind != q.kind;
  st.statement_kind = kind;
  const Text& sc = q.spatial_column;
  const Text& r = q.layer_table;
  const bool shapes = kind == kGridKindFeature || kind == kGridKindBusiness;
  const bool business = (kind == kGridKindBusiness || kind == kGridKindPointsBusiness) && !view_switch;
  int32_t caller = vyr::common::db_sql_count_markers(q.prefix);
  auto caller_piece = [&](Text* out, const Text& text) {
    *out += text;
    for (int n = vyr::common::db_sql_count_markers(text); n > 0; --n) st.markers.push_back(caller++);
  };
  Text select;
  if (business) {
    for (const Text& c : q.columns) caller_piece(&select, c + u",");
    st.business_columns = int32_t(q.columns.size());
    st.first_grid_column = st.business_columns + 1;
    if (!q.log_column.empty()) {
      select += q.log_column + u",";
      ++st.first_grid_column;
    }
  } else {
    for (const Text& c : q.columns) caller += vyr::common::db_sql_count_markers(c);
  }
  // The candidates' columns: out of the layer table's read (alias r), or of the
  // candidate table S_ that a plainly read layer table joins.
  const Text g = q.layer_plain ? Text(u"S_") : r;
  if (shapes) {
    select += g + u".eminx," + g + u".eminy," + g + u".emaxx," + g + u".emaxy ";
    select += u"," + sc + u".fid F_fid," + sc + u".numofpts F_numofpts," + sc + u".entity F_entity," + sc +
              u".points F_points ";
    if (q.annotation) select += u"," + sc + u".anno_text F_anno_text ";
  } else {
    select += Text(kind == kGridKindPoints && q.layer_plain ? u"DISTINCT " : u"") + g + u".sp_fid," + g + u".emaxx," +
              g + u".emaxy ";
  }
  st.envelope_markers = q.from_envelope_markers;
  // The tables as the layer query reads them, in the order they appear (the join list's
  // operands among them); the layer table's read holds the envelope markers.
  size_t position = 0;
  auto table = [&](Text* out, const Text& = Text()) {
    const size_t i = position++;
    if (i >= q.from_tables.size()) return;
    *out += u" " + q.from_tables[i] + u" ";
    if (int32_t(i) == q.from_grid_table)
      st.markers.insert(st.markers.end(), size_t(q.from_envelope_markers), kGridMarkerEnvelope);
  };
  Text from;
  if (q.layer_plain) {
    from = q.candidates + u",";
    st.markers.insert(st.markers.end(), size_t(q.from_envelope_markers), kGridMarkerEnvelope);
  }
  if (!q.joins.empty()) {
    // The join list stands last: no table follows an ON text.
    if (shapes) from += u" " + q.feature_table + u" " + sc + u" ,";
    if (q.log) from += u" " + q.log_table + u" LF_ ,";
    join_list(q.joins, &from, table, caller_piece);
  } else {
    for (size_t i = 0; i < q.from_tables.size(); ++i) {
      if (i) from += u",";
      table(&from);
    }
    if (q.log) from += u", " + q.log_table + u" LF_ ";
    if (shapes) from += u" , " + q.feature_table + u" " + sc + u" ";
  }
  Text conditions;
  if (q.layer_plain) {
    // r is the layer's table as it is in scope, which the candidates join.
    if (shapes) conditions = u"S_.sp_fid = " + sc + u".fid  AND " + r + u"." + sc + u" = S_.sp_fid";
    else conditions = u"S_.sp_fid = " + r + u"." + sc;
  } else if (kind == kGridKindFeature) {
    conditions = r + u".sp_fid = " + sc + u".fid ";
  } else if (kind == kGridKindBusiness) {
    conditions = r + u"." + sc + u" = " + sc + u".fid ";
  } else {
    conditions = r + u".sp_fid = " + r + u"." + sc + u" ";
  }
  if (q.log) log_conditions(q, &conditions, &st.markers);
  // The client's condition, in parentheses so that it cannot reach the index conditions.
  if (!q.where.empty()) {
    if (!conditions.empty()) conditions += u" AND ";
    caller_piece(&conditions, u"(" + q.where + u")");
  }
  if (conditions.size() > 5 && conditions.compare(0, 5, u" AND ") == 0) conditions.erase(0, 5);
  st.sql = u"SELECT " + select + u" FROM " + from + (conditions.empty() ? Text() : u" WHERE " + conditions);
  // A read in scope has the feature id as its spatial column, ordered as written; a
  // plainly read layer table's shape orders by its feature id.
  if (!q.order.empty())
    caller_piece(&st.sql, u" " + (q.layer_plain && kind == kGridKindFeature ? db_grid_search_order_by(q.order, sc)
                                                                           : q.order));
  return st;
}

}  // namespace

MssGridStatement db_grid_search_statement(const MssGridSearchQuery& q) {
  if (q.versioned) return versioned_statement(q);
  MssGridStatement st;
  int32_t kind = q.kind;
  // A view layer reads its attributes through the view's own table.
  if (q.view_layer && kind == kGridKindFeature) kind = kGridKindBusiness;
  if (q.view_layer && kind == kGridKindPoints) kind = kGridKindPointsBusiness;
  st.statement_kind = kind;
  const Text& sc = q.spatial_column;
  const bool shapes = kind == kGridKindFeature || kind == kGridKindBusiness;
  const bool business = kind == kGridKindBusiness || kind == kGridKindPointsBusiness;

  // The caller numbers its markers in the order the layer query writes them; a piece this
  // statement leaves out still takes its numbers.
  int32_t caller = vyr::common::db_sql_count_markers(q.prefix);
  auto caller_piece = [&](Text* out, const Text& text) {
    *out += text;
    for (int n = vyr::common::db_sql_count_markers(text); n > 0; --n) st.markers.push_back(caller++);
  };

  // A view layer joins its table for the rows alone: the readers of kinds 3 and 10 find
  // the grid columns first.
  const bool view_switch = kind != q.kind;
  Text select;
  if (business && !view_switch) {
    for (const Text& c : q.columns) caller_piece(&select, c + u",");
    st.business_columns = int32_t(q.columns.size());
    st.first_grid_column = st.business_columns + 1;
    if (!q.log_column.empty()) {
      select += q.log_column + u",";
      ++st.first_grid_column;
    }
  } else {
    for (const Text& c : q.columns) caller += vyr::common::db_sql_count_markers(c);
  }
  if (shapes) {
    select += u"S_.eminx,S_.eminy,S_.emaxx,S_.emaxy ";
    select += u"," + sc + u".fid F_fid," + sc + u".numofpts F_numofpts," + sc + u".entity F_entity," + sc +
              u".points F_points ";
    if (q.annotation) select += u"," + sc + u".anno_text F_anno_text ";
  } else if (kind == kGridKindPoints) {
    select += u"DISTINCT sp_fid, emaxx, emaxy ";
  } else {
    select += u"S_.sp_fid,S_.emaxx,S_.emaxy ";
  }

  int32_t markers = 0;
  const Text cells = cell_union(q, &markers);
  st.envelope_markers = markers;
  st.markers.insert(st.markers.end(), size_t(markers), kGridMarkerEnvelope);
  Text from;
  if (kind == kGridKindPoints) {
    from = u" " + cells;
  } else {
    from = u"(SELECT DISTINCT SS_.sp_fid,";
    if (shapes) from += u"SS_.eminx,SS_.eminy,";
    from += u"SS_.emaxx,SS_.emaxy FROM " + cells + u") S_ ";
    if (q.log) from += u", " + q.log_table + u" LF_ ";
    if (shapes && business && !q.joins.empty()) from += u", " + q.feature_table + u" " + sc + u" ";
    if (business && !q.joins.empty()) {
      // The query's own join list stands as one more table reference, the last one: no
      // table follows an ON text.
      from += u",";
      join_list(q.joins, &from, [&](Text* out, const Text& operand) { caller_piece(out, u" " + operand); },
                caller_piece);
    } else if (business) {
      for (const Text& t : q.tables) from += u", " + t;
    }
    if (shapes && !(business && !q.joins.empty())) from += u", " + q.feature_table + u" " + sc + u" ";
  }

  std::vector<Text> conditions;
  if (kind == kGridKindFeature) conditions.push_back(u"S_.sp_fid = " + sc + u".fid ");
  if (kind == kGridKindBusiness) conditions.push_back(u"S_.sp_fid = " + sc + u".fid  AND " + q.layer_table + u"." + sc + u" = S_.sp_fid");
  if (kind == kGridKindPointsBusiness) conditions.push_back(u"S_.sp_fid = " + q.layer_table + u"." + sc);
  if (q.log) {
    Text log;
    log_conditions(q, &log, &st.markers);
    conditions.push_back(log.substr(5));  // without its leading " AND "
  }
  Text where;
  // The client's condition, in parentheses so that it cannot reach the index conditions.
  if (!q.where.empty()) caller_piece(&where, u"(" + q.where + u")");
  if (!where.empty()) conditions.push_back(where);

  st.sql = u"SELECT " + select + u" FROM " + from;
  for (size_t i = 0; i < conditions.size(); ++i) st.sql += (i == 0 ? u" WHERE " : u" AND ") + conditions[i];
  if (!q.order.empty())
    caller_piece(&st.sql, u" " + (q.kind == kGridKindFeature ? db_grid_search_order_by(q.order, sc) : q.order));
  return st;
}

std::vector<int64_t> db_grid_search_values(const int64_t grid[kGridLevels], const int64_t e[4]) {
  int64_t offsets[kGridLevels];
  MssCellRange ranges[kGridLevels];
  const int32_t levels = db_spix_level_ranges(grid, e, offsets, ranges);
  std::vector<int64_t> v;
  for (int32_t k = 0; k < levels; ++k) {
    const MssCellRange& r = ranges[k];
    v.insert(v.end(), {r.minx, r.maxx, r.miny, r.maxy, e[2], e[3], e[0], e[1]});
    if (k == 0) v.insert(v.end(), {e[2], e[3], e[0], e[1]});
  }
  return v;
}

int db_grid_search_prepare(DB_STREAM* stream) {
  if (!stream || !stream->common.instance || !stream->common.layer) return QO_INVALID_POINTER;
  DB_INSTANCE* inst = stream->common.instance;
  const QO_LAYER* layer = stream->common.layer;
  if (!(layer->eflags & (kBinaryCompressed | kBinaryWkb))) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Invalid layer storage type.\n");
    return QO_UNSUPPORTED_STORAGE;
  }
  try {
    for (int attempt = 0;; ++attempt) {
      MssGridSearchQuery q;
      if (int rc = search_query(stream, &q)) return rc;
      MssGridStatement st = db_grid_search_statement(q);
      st.sql += search_hint(stream, q);
      stream->fetch_kind = q.kind;
      stream->grid_envelope_markers = st.envelope_markers;
      stream->grid_business_columns = st.business_columns;
      stream->grid_first_column = st.first_grid_column;
      MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "SQL: << %U >> \n", st.sql.c_str());
      int64_t grid[kGridLevels] = {};
      if (int rc = db_spix_grid_to_system(layer, grid)) return rc;
      // Each of a versioned read's branches searches the cells again.
      const std::vector<int64_t> pass = db_grid_search_values(grid, stream->filter_envelope);
      std::vector<int64_t> values;
      for (size_t n = 0; !pass.empty() && n + pass.size() <= size_t(st.envelope_markers); n += pass.size())
        values.insert(values.end(), pass.begin(), pass.end());
      // A layer without a first grid size has no cells to search: never run the statement
      // with markers left unbound.
      if (values.size() != size_t(st.envelope_markers)) return QO_INVALID_GRID_SIZE;
      std::vector<int32_t> pairs;
      for (int32_t m : st.markers) {
        if (m == kGridMarkerLogData) {
          pairs.insert(pairs.end(), {DB_CT_INTEGER, 4});
          continue;
        }
        if (m != kGridMarkerEnvelope && (m >= stream->parameter_count || !stream->parameter_types))
          return QO_INVALID_PARAM_VALUE;
        if (m == kGridMarkerEnvelope) pairs.insert(pairs.end(), {DB_CT_INT64, 8});
        else pairs.insert(pairs.end(), {stream->parameter_types[m].type, stream->parameter_types[m].size});
      }
      vyr::odbc::CliCursor* cursor = db_stream_statement(stream, kStmtIndex1);
      if (!cursor) return QO_OUT_OF_MEMORY;
      int rc = cursor->prepareParamsKind(inst, stream, st.sql, int16_t(st.markers.size()), pairs.data(), true,
                                         kCursorAutocommit);
      size_t envelope = 0;
      for (size_t i = 0; rc == 0 && i < st.markers.size(); ++i) {
        const auto marker = int16_t(i + 1);
        const MssLayerSql* ls = db_stream_layer_sql(stream);
        rc = st.markers[i] == kGridMarkerEnvelope ? cursor->setInt64(marker, 0, values[envelope++])
             : st.markers[i] == kGridMarkerLogData
                 ? (ls ? cursor->setInt(marker, 0, ls->log.data_id) : QO_NOT_SET_UP)
                 : db_stream_set_parameter_value(stream, cursor, int16_t(st.markers[i]), marker);
      }
      if (rc == QO_COLUMN_NOEXIST && attempt == 0 && !stream->full_shape_fetch) {
        stream->full_shape_fetch = 1;
        continue;
      }
      if (rc != 0) return rc;
      db_spix_init_counters(stream);
      stream->grid_executed = 0;
      return 0;
    }
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int db_stream_run_grid_search(DB_STREAM* stream) {
  if (!stream) return QO_INVALID_POINTER;
  const MssQueryInfo* info = stream->query_info;
  const bool shape_only = info && info->columns.size() == 1 && stream->shape_column == 0 && info->where.empty();
  stream->business_table_needed = stream->business_table_needed || !shape_only;
  return db_grid_search_prepare(stream);
}

namespace {

int read_value(vyr::odbc::CliCursor& cursor, int16_t column, bool wide, int64_t* out) {
  int null = 0;
  *out = 0;
  if (wide) return cursor.getInt64(column, &null, out);
  int32_t v = 0;
  const int rc = cursor.getInt(column, &null, &v);
  *out = v;
  return rc;
}

// The candidate's id and envelope (system units): seven values as the envelope test
// takes them.
int read_candidate(vyr::odbc::CliCursor& cursor, int32_t kind, int16_t first, bool wide, int64_t row[7]) {
  int null = 0;
  std::memset(row, 0, 7 * sizeof(int64_t));
  if (kind == kGridKindPoints || kind == kGridKindPointsBusiness) {
    int rc = cursor.getInt64(first, &null, &row[0]);
    if (rc == 0) rc = read_value(cursor, int16_t(first + 1), wide, &row[5]);
    if (rc == 0) rc = read_value(cursor, int16_t(first + 2), wide, &row[6]);
    row[3] = row[5], row[4] = row[6];
    return rc;
  }
  for (int16_t i = 0; i < 4; ++i)
    if (int rc = read_value(cursor, int16_t(first + i), wide, &row[3 + i])) return rc;
  return cursor.getInt64(int16_t(first + 4), &null, &row[0]);
}

// The candidate's shape into the stream's shape record.
int read_shape(vyr::odbc::CliCursor& cursor, const QO_LAYER* layer, int32_t kind, int16_t first, const int64_t row[7],
               COMPRESSED_FEATURE* shape) {
  if (kind == kGridKindPoints || kind == kGridKindPointsBusiness) {
    if (int32_t rc = vyr::common::db_spix_point_feature(layer->eflags, row[0], row[5], row[6], shape))
      return map_shape(rc);
  } else {
    int null = 0;
    int64_t fid = 0;
    int32_t points = 0;
    int16_t entity = 0;
    int rc = cursor.getInt64(int16_t(first + 4), &null, &fid);
    if (rc == 0) rc = cursor.getInt(int16_t(first + 5), &null, &points);
    if (rc == 0) rc = cursor.getShort(int16_t(first + 6), &null, &entity);
    if (rc != 0) return rc;
    std::vector<uint8_t> bytes;
    for (;;) {
      uint8_t piece[60000];
      int32_t got = 0;
      if ((rc = cursor.getBlobSegment(int16_t(first + 7), int32_t(sizeof piece), &null, &got, piece)) != 0) return rc;
      bytes.insert(bytes.end(), piece, piece + got);
      if (null || got < int32_t(sizeof piece)) break;
    }
    if (layer->eflags & kBinaryWkb) {
      if (!shape->coordref) shape->coordref = layer->coordref;
      int32_t type = 0;
      if (int32_t krc = KxShapeFromWkb(bytes.data(), int32_t(bytes.size()), &type, shape)) return map_shape(krc);
      if (int32_t krc = MUB_feature_compress(shape, layer->eflags)) return map_shape(krc);
    } else {
      if (int32_t krc = vyr::common::db_comp_feature_from_bytes(bytes.data(), int32_t(bytes.size()), layer->eflags, shape))
        return map_shape(krc);
    }
    shape->fid = fid;
    shape->numofpts = points;
    shape->entity = entity;
  }
  shape->minx = row[3], shape->miny = row[4], shape->maxx = row[5], shape->maxy = row[6];
  shape->area_flag = shape->length_flag = 0;
  return 0;
}

}  // namespace

int db_grid_search_fetch(DB_STREAM* stream, int32_t* result, int64_t* feature_id) {
  if (!stream || !stream->common.layer || !stream->shape_record) return QO_INVALID_POINTER;
  vyr::odbc::CliCursor* cursor = db_stream_statement(stream, kStmtIndex1);
  if (!cursor) return QO_OUT_OF_MEMORY;
  const QO_LAYER* layer = stream->common.layer;
  SPATIAL_FILTER_GROUP* group = stream->common.spatial_filters;
  auto business_kind = [&] {
    return stream->fetch_kind == kGridKindBusiness || stream->fetch_kind == kGridKindPointsBusiness;
  };
  auto execute = [&] {
    stream->grid_executed = 1;
    return cursor->executeRowset(business_kind() ? stream->array_size
                                                 : (stream->rowset_size > 0 ? stream->rowset_size : 1));
  };
  int rc = 0;
  if (!stream->grid_executed) {
    rc = execute();
    // A column the points-only statement lacks: once more with the feature table.
    if (rc == QO_COLUMN_NOEXIST && !stream->full_shape_fetch) {
      stream->full_shape_fetch = 1;
      if ((rc = db_grid_search_prepare(stream)) != 0) return rc;
      rc = execute();
    }
  } else {
    rc = cursor->fetch();
  }
  const int32_t kind = stream->fetch_kind;
  // The grid columns stand where the statement's text put them.
  const auto first = int16_t(stream->grid_first_column > 0 ? stream->grid_first_column : 1);
  const bool wide = (layer->eflags & kLayerInt64GridValues) != 0;
  try {
    const int16_t filters = group ? group->count : 0;
    std::vector<int32_t> results(size_t(filters > 0 ? filters : 1), 0);
    int32_t* rows[1] = {results.data()};
    for (; rc == 0; rc = cursor->fetch()) {
      int64_t row[7];
      if ((rc = read_candidate(*cursor, kind, first, wide, row)) != 0) return rc;
      if (feature_id) *feature_id = row[0];
      int32_t kept = 1;
      int64_t id = row[0];
      if (group) {
        if ((rc = db_spatial_test_envelopes(1, row, group, rows, &kept, &id)) != 0) return rc;
        if (kept == 0) continue;
      }
      if ((rc = read_shape(*cursor, layer, kind, first, row, stream->shape_record)) != 0) return rc;
      if (group) {
        COMPRESSED_FEATURE* shapes[1] = {stream->shape_record};
        if ((rc = db_spatial_test_shapes(1, shapes, row + 3, 1, layer, group, rows, &kept, &id)) != 0) return rc;
        if (result)
          for (int16_t j = 0; j < filters; ++j) result[j] = results[size_t(j)];
        std::fill(results.begin(), results.end(), 0);
        if (kept == 0) continue;
      }
      return 0;
    }
    return rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::sqlserver
