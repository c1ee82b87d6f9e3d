// The search statement of a binary layer.
#include "stream/ora_search_sql.h"

#include <algorithm>
#include <functional>
#include <string>

#include "catalog/ora_object_names.h"
#include "stream/ora_grid_search.h"
#include "stream/ora_query_sql.h"
#include "stream/ora_select_list.h"
#include "vyr/common/decimal_text.h"
#include "vyr/common/sql_fragment.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace {

using Text = std::u16string;

constexpr int32_t kSearchBinaryKinds = 0x1000000 | 0x10000000 | 0x2000000;
constexpr int32_t kSearchNativeKinds = 0x4000000 | 0x8000000 | 0x800000;
constexpr int32_t kSearchBaseIndexes = 0x20000000;
constexpr int32_t kSearchAnnotation = 0x200000;

Text after(const Text& text, size_t prefix) { return text.size() > prefix ? text.substr(prefix) : Text(); }

// O, T and N of the layer, its tables and the number its index objects are named by.
struct SearchNames {
  Text o, t, n, sf, ss, ot, index;
};

SearchNames names_of(const QO_LAYER& l) {
  SearchNames x;
  x.o = l.owner, x.t = l.table_name, x.n = l.spatial_column;
  // The layer's own tables, as any user reads them: qualified by the layer's owner.
  x.sf = db_make_feature_table_name_for_layer(&l, true);
  x.ss = x.o + u".S" + vyr::common::db_decimal(l.layer_id);
  x.ot = x.o + u"." + x.t;
  // A layer on its base layer's index objects names them by the base layer.
  x.index = vyr::common::db_decimal(l.eflags & kSearchBaseIndexes ? l.base_layer_id : l.layer_id);
  return x;
}

// The grid levels a search reads: up to the first grid size of 0, at least one.
int32_t search_levels(const QO_LAYER& l) { return l.gsize2 == 0 ? 1 : l.gsize3 == 0 ? 2 : 3; }

// How the query's own tables name the layer's: by the client's alias when it gave one.
Text binary_layer_name(const OraSearchQuery& q, const SearchNames& x) {
  return q.table_alias.empty() ? x.ot : q.table_alias;
}

// The layer's table in a hint: as the FROM list names it (its table name unaliased).
Text binary_layer_hint_name(const OraSearchQuery& q, const SearchNames& x) {
  const Text name = binary_layer_name(q, x);
  return vyr::core::wequal_nocase(name, x.ot) ? x.t : name;
}

int S_add_spix_hint(const OraSearchQuery& q, const SearchNames& x, Text* s) {
  if (q.versioned && (q.fetch_kind == 4 || q.fetch_kind == 3)) {
    // The state's rows lead; each versioned table is joined by nested loops.
    *s += u" /*+ ";
    for (const Text& a : q.versioned_aliases) *s += u" USE_NL(" + a + u") ";
    *s += u" INDEX(" + x.n + u" F" + x.index + u"_UK1) */ ";
    return 0;
  }
  switch (q.fetch_kind) {
    case 10:
    case 11: *s += u" /*+ INDEX(SP_ S" + x.index + u"_IX1) */ "; return 0;
    case 3: *s += u"/*+ INDEX(" + x.n + u" F" + x.index + u"_UK1) */ "; return 0;
    case 4:
      *s += u"/*+ LEADING INDEX(S_ S" + x.index + u"_IX1) INDEX(" + x.n + u" F" + x.index + u"_UK1) INDEX(" +
            binary_layer_hint_name(q, x) + u" A" + x.index + u"_IX1) */ ";
      return 0;
    default: return QO_INVALID_FETCH_KIND;
  }
}

void S_add_search_select_list(const OraSearchQuery& q, const SearchNames& x, Text* s) {
  bool k = false;
  const int32_t kind = q.fetch_kind;
  if (kind == 4 || kind == 11 || (kind == 3 && q.fetches_attributes)) {
    *s += after(q.select_text, 7);
    k = true;
  } else if (kind == 10 && !q.versioned) {
    *s += u" DISTINCT ";
  }
  const Text comma = k ? u"," : u"";
  // A state's read carries the candidates' columns under the layer entry's alias.
  const Text c = q.versioned ? q.layer_alias + u"." : u"S_.";
  if (kind == 10 || kind == 11) {
    *s += comma + (q.versioned ? c + u"sp_fid," + c + u"emaxx," + c + u"emaxy " : u"sp_fid, emaxx, emaxy");
    return;
  }
  *s += comma + c + u"eminx," + c + u"eminy," + c + u"emaxx," + c + u"emaxy ";
  *s += u"," + x.n + u".fid," + x.n + u".numofpts," + x.n + u".entity," + x.n + u".points," + x.n + u".rowid ";
  if ((q.layer->eflags & kSearchAnnotation) && !q.row_id_appended) *s += u"," + x.n + u".anno_text ";
}

// The grid index's candidates of the window, one row a feature (every cell of one in
// cell order when `envelope_order`), with the business table when `base_filter`.
Text grid_subquery(const SearchNames& x, int32_t fetch_kind, bool envelope_order, bool base_filter,
                   const Text& condition) {
  Text s = u"(SELECT  /*+ INDEX(SP_ S" + x.index + u"_IX1) */ ";
  if (fetch_kind == 10 || fetch_kind == 11) s += u"DISTINCT sp_fid, emaxx, emaxy ";
  else if (envelope_order)
    s += u" sp_fid, eminx, eminy, emaxx, emaxy, gx, gy, row_number()  over (partition by sp_fid order by gx,gy) rn ";
  else s += u"DISTINCT sp_fid, eminx, eminy, emaxx, emaxy ";
  s += u"FROM " + x.ss + u" SP_ ";
  if (base_filter) s += u", " + x.ot + u" B_ ";
  s += u" WHERE " + condition;
  if (base_filter) s += u" AND SP_.sp_fid = B_." + x.n;
  return s + u")";
}

Text S_add_spatial_subquery(const OraSearchQuery& q, const SearchNames& x, const Text& condition) {
  return grid_subquery(x, q.fetch_kind, q.envelope_order, q.base_filter, condition);
}

// The document tables of the query's table i, each behind ",": in a state's read
// (`known` off) not those of a multiversioned table, whose read joins them itself.
void S_add_xml_doc_tables(const OraSearchQuery& q, size_t i, bool known, Text* s) {
  if (i >= q.xml_tables.size() || (!known && q.xml_tables[i].multiversion)) return;
  for (const Text& doc : q.xml_tables[i].docs) *s += u"," + doc;
}

// In a state's read, the ids of each log-file XPath result as a derived table.
void S_add_logfile_subqueries(const OraSearchQuery& q, Text* s) {
  for (const OraSearchLogfileXpath& x : q.logfile_xpaths)
    if (x.data_id > 0)
      *s += u", (SELECT vyr_row_id FROM " + x.data_table + u" WHERE logfile_data_id = " +
            vyr::common::db_decimal(x.data_id) + u") XLF_" + vyr::common::db_decimal(x.column_id);
}

// One table of the query: the layer's as O.T, another by its name.
void S_add_table_reference(const SearchNames& x, const Text& t, Text* s) {
  *s += vyr::core::wequal_nocase(t, x.t) || vyr::core::wequal_nocase(t, x.ot) ? x.ot : u" " + t;
}

// The query's joins in place of its table list, each table written by `write`. The
// document tables of the joined tables follow the whole list: Oracle takes no comma item
// inside a join, and an ON condition sees only the joined tables.
int join_tables(const OraSearchQuery& q, const std::function<void(const Text&, Text*)>& write, Text* s) {
  std::vector<size_t> listed;
  OraJoinListWriter writer;
  writer.item = [&](int32_t kind, const Text& item, bool left, Text* sql) -> int32_t {
    if (int rc = vyr::common::db_sql_fragment_check(item)) return rc;
    if (left) *sql += u" ";
    if (kind == DB_JOIN_ITEM_LITERAL) {
      *sql += item;
      return 0;
    }
    write(item, sql);
    for (size_t i = 0; i < q.tables.size(); ++i)
      if (vyr::core::wequal_nocase(q.tables[i], item) && std::find(listed.begin(), listed.end(), i) == listed.end()) {
        listed.push_back(i);
        break;
      }
    return 0;
  };
  if (int rc = S_make_join_list(q.joins, writer, s)) return rc;
  for (size_t i : listed) S_add_xml_doc_tables(q, i, true, s);
  return 0;
}

int S_add_join_table_list(const OraSearchQuery& q, const SearchNames& x, Text* s) {
  return join_tables(q, [&x](const Text& t, Text* sql) { S_add_table_reference(x, t, sql); }, s);
}

// A state's read of the query's joins: each named table, in the joins' order, as the FROM
// item the state gives the query's table of that place (the layer's as its rows joined
// to the candidates, another versioned one as its derived table); the ON conditions name
// the state's aliases already.
int S_add_versioned_join_list(const OraSearchQuery& q, Text* s) {
  size_t next = 0;
  OraJoinListWriter writer;
  writer.item = [&](int32_t kind, const Text& item, bool left, Text* sql) -> int32_t {
    if (!left) *sql += u" ";
    if (kind == DB_JOIN_ITEM_LITERAL) {
      *sql += item;
      return 0;
    }
    if (next >= q.versioned_from.size()) return QO_INVALID_PARAM_VALUE;
    *sql += q.versioned_from[next++];
    return 0;
  };
  return S_make_join_list(q.joins, writer, s);
}

// The query's own tables after the index: its log-file rows, then its joins or its
// tables, each with its document tables.
int add_query_tables(const OraSearchQuery& q, const SearchNames& x, Text* s) {
  if (!q.logfile_subquery.empty()) *s += q.logfile_subquery;
  if (!q.joins.empty()) return S_add_join_table_list(q, x, s);
  for (size_t i = 0; i < q.tables.size(); ++i) {
    if (i) *s += u", ";
    S_add_table_reference(x, q.tables[i], s);
    S_add_xml_doc_tables(q, i, true, s);
  }
  return 0;
}

// A state's FROM items: the query's tables as the state gives them (the layer's read
// with its window filter), then the XPath results held in log files; the binary layer's
// feature table, when `feature_table` names it, ahead of the document tables.
int versioned_from_clause(const OraSearchQuery& q, const Text& feature_table, Text* s) {
  // A layer log file's rows restrict the state's rows outside them, as the query's own
  // statement reads them.
  *s += q.logfile_subquery;
  if (!q.joins.empty()) {
    if (int rc = S_add_versioned_join_list(q, s)) return rc;
  } else {
    for (size_t i = 0; i < q.versioned_from.size(); ++i) *s += (i ? u", " : u"") + q.versioned_from[i];
  }
  S_add_logfile_subqueries(q, s);
  *s += feature_table;
  for (size_t i = 0; i < q.tables.size(); ++i) S_add_xml_doc_tables(q, i, false, s);
  return 0;
}

int S_add_search_from_clause(const OraSearchQuery& q, const SearchNames& x, const Text& condition, Text* s) {
  *s += u" FROM ";
  const int32_t kind = q.fetch_kind;
  if (q.versioned) return versioned_from_clause(q, kind == 4 || kind == 3 ? u", " + x.sf + u" " + x.n + u" " : Text(), s);
  if (kind != 10) *s += S_add_spatial_subquery(q, x, condition);
  switch (kind) {
    case 3:
      if (q.own_from) *s += u" S_, " + after(q.from_text, 5) + u" ";
      else *s += u" S_, " + x.sf + u" " + x.n + u" ";
      if (q.base_filter) *s += u", " + x.ot + u" B_ ";
      if (q.layer->base_layer_id > 0 && !q.own_from) *s += u", " + x.ot + u" ";
      return 0;
    case 10:
      *s += x.ss + u" SP_ ";
      if (q.base_filter) *s += u", " + x.ot + u" B_ ";
      return 0;
    case 4:
      *s += u" S_ , ";
      if (q.own_from) {
        *s += after(q.from_text, 5) + u" ";
        return 0;
      }
      if (int rc = add_query_tables(q, x, s)) return rc;
      *s += u", " + x.sf + u" " + x.n + u" ";
      return 0;
    default:  // 11
      *s += u" S_ , ";
      if (!q.own_from) return add_query_tables(q, x, s);
      return 0;
  }
}

void S_add_search_where_clause(const OraSearchQuery& q, const SearchNames& x, const Text& condition, Text* s) {
  *s += u" WHERE ";
  if (q.versioned) {
    const Text& a = q.layer_alias;
    if (q.fetch_kind == 4) *s += a + u"." + x.n + u" = " + x.n + u".fid";
    else if (q.fetch_kind == 3) *s += x.n + u".fid = " + a + u".sp_fid";
    else *s += a + u".sp_fid = " + a + u"." + x.n;
    if (!q.where_text.empty()) *s += u" AND " + after(q.where_text, 6);
    return;
  }
  // The query's own tables name the layer's by the client's alias; a table the search
  // lists itself by owner.table.
  const Text own = binary_layer_name(q, x);
  switch (q.fetch_kind) {
    case 3:
      *s += u"S_.sp_fid = " + x.n + u".fid";
      if (q.own_from) *s += u" AND S_.sp_fid = " + own + u"." + x.n;
      if (q.base_filter) *s += u" AND " + x.n + u".fid = B_." + x.n;
      if (q.layer->base_layer_id > 0) *s += u" AND S_.sp_fid = " + (q.own_from ? own : x.ot) + u"." + x.n;
      break;
    case 4:
      *s += u"S_.sp_fid = " + x.n + u".fid " + (q.own_from ? u"AND S_.sp_fid = " : u"AND S_.sp_fid =") + own + u"." +
            x.n;
      break;
    case 10:
      *s += condition;
      if (q.base_filter) *s += u" AND SP_.sp_fid = B_." + x.n;
      break;
    default:  // 11
      *s += u"S_.sp_fid = " + own + u"." + x.n;
  }
  if (!q.where_text.empty()) *s += u" AND " + after(q.where_text, 6);
}

void S_add_search_order_by(const OraSearchQuery& q, const SearchNames& x, Text* s) {
  // The first cell of each feature only (a state's read keeps it inside its branches);
  // the cell order unless the query orders.
  if (q.versioned) {
    if (!q.order_by_text.empty()) *s += u" " + q.order_by_text;
    else if (q.envelope_order) *s += u" order by " + q.layer_alias + u".gx, " + q.layer_alias + u".gy ";
    return;
  }
  if (q.envelope_order) *s += u" AND s_.rn =1 ";
  if (!q.order_by_text.empty()) {
    *s += u" " + (q.fetch_kind == 3 ? S_rewrite_order_by_shape_column(q.order_by_text, x.n) : q.order_by_text);
    return;
  }
  if (q.envelope_order) *s += u"  order by s_.gx, s_.gy ";
}

// The name a native kind's search reads the layer's table by: the query's, else the
// kind's own (an SDO_GEOMETRY layer's table is read by owner.table).
Text native_layer_name(const OraSearchQuery& q, const SearchNames& x) {
  if (!q.table_alias.empty()) return q.table_alias;
  if (q.storage & kQueryStGeometry) return x.t;
  if (q.storage & kQueryTopology) return u"tg";
  return x.ot;
}

// The layer's table in a native kind's table list, aliased by that name.
Text native_layer_reference(const OraSearchQuery& q, const SearchNames& x) {
  const Text name = native_layer_name(q, x);
  return vyr::core::wequal_nocase(name, x.ot) ? x.ot : x.ot + u" " + name;
}

// Whether a table name of the query is the layer's table: by owner and table when it
// names an owner, else by the table alone.
bool names_layer_table(const SearchNames& x, const Text& name) {
  const size_t dot = name.find(u'.');
  if (dot == Text::npos) return vyr::core::wequal_nocase(name, x.t);
  return vyr::core::wequal_nocase(name.substr(0, dot), x.o) && vyr::core::wequal_nocase(name.substr(dot + 1), x.t);
}

}  // namespace

int S_make_table_list(const OraSearchQuery& q, std::u16string* text) {
  if (!q.layer || !text) return QO_INVALID_POINTER;
  const SearchNames x = names_of(*q.layer);
  Text s;
  if (!q.joins.empty()) {
    auto write = [&](const Text& t, Text* sql) {
      *sql += names_layer_table(x, t) ? native_layer_reference(q, x) : t;
    };
    // The right-hand side of a join has no blank before it.
    if (int rc = join_tables(q, write, &s)) return rc;
  } else {
    s = native_layer_reference(q, x);
    std::vector<Text> listed;
    for (const Text& t : q.tables) {
      // Another table with the alias the client's texts name it by; a table listed once.
      const Text bare = t.substr(0, t.find(u' '));
      if (bare.empty() || names_layer_table(x, bare)) continue;
      bool seen = false;
      for (const Text& l : listed) seen = seen || vyr::core::wequal_nocase(l, t);
      if (seen) continue;
      listed.push_back(t);
      s += u"," + t + u" ";
    }
  }
  *text = std::move(s);
  return 0;
}

int spatialtype_spatial_query(const OraSearchQuery& q, int32_t window, bool geodetic, std::u16string* sql) {
  if (!q.layer || !sql) return QO_INVALID_POINTER;
  if (!(q.storage & (kQuerySdoGeometry | kQueryTopology))) return QO_UNSUPPORTED_STORAGE;
  const SearchNames x = names_of(*q.layer);
  const Text n = q.column.empty() ? x.n : q.column;
  const Text k = window == 1 ? u"1" : u"2";
  Text w = u"MDSYS.SDO_GEOMETRY(:gtype" + k + u",:srid" + k + u",NULL,:elem_info" + k + u",:ordinates" + k + u")";
  if (geodetic) w = u"MDSYS.SDO_CS.VIEWPORT_TRANSFORM(" + w + (window == 1 ? u",:srid3)" : u",:srid4)");
  if (q.versioned) {
    const Text branch = window == 1 ? u"b" : u"a";
    if (q.storage & kQueryTopology) *sql += u"SDO_ANYINTERACT(" + branch + u"." + n + u", " + w + u") = 'TRUE'";
    else *sql += u"mdsys.sdo_filter(" + branch + u"." + n + u", " + w + u", 'querytype=window') = 'TRUE'";
    return 0;
  }
  Text tables;
  if (int rc = S_make_table_list(q, &tables)) return rc;
  *sql += q.logfile_subquery + tables;
  // The document tables of a joined table follow its join list already.
  if (q.joins.empty())
    for (size_t i = 0; i < q.tables.size(); ++i) S_add_xml_doc_tables(q, i, true, sql);
  const Text name = native_layer_name(q, x);
  if (q.storage & kQueryTopology) *sql += u" WHERE SDO_ANYINTERACT(" + name + u"." + n + u", " + w + u") = 'TRUE'";
  else *sql += u" WHERE mdsys.sdo_filter(" + name + u"." + n + u", " + w + u", 'querytype=window') = 'TRUE'";
  return 0;
}

int S_add_stgeom_envelope_filter(const OraSearchQuery& q, std::u16string_view alias, std::u16string* sql) {
  if (!q.layer || !sql) return QO_INVALID_POINTER;
  if (!(q.storage & kQueryStGeometry)) return QO_UNSUPPORTED_STORAGE;
  if (!q.versioned) {
    // Outside a state only the tables: the WHERE clause carries the filter.
    Text tables;
    if (int rc = S_make_table_list(q, &tables)) return rc;
    *sql += q.logfile_subquery + tables;
    if (q.joins.empty())
      for (size_t i = 0; i < q.tables.size(); ++i) S_add_xml_doc_tables(q, i, true, sql);
    return 0;
  }
  const Text n = q.column.empty() ? Text(q.layer->spatial_column) : q.column;
  const Text owner = q.type_owner.empty() ? Text() : q.type_owner + u".";
  *sql += owner + u"ST_EnvIntersects(" + Text(alias) + u"." + n + u"," +
          (alias == u"b" ? u":1,:2,:3,:4" : u":5,:6,:7,:8") + (q.envelope_order ? u",'OrderByGrid') = 1 " : u") = 1 ");
  return 0;
}

std::u16string S_rewrite_order_by_shape_column(std::u16string_view order_by, std::u16string_view column) {
  auto up = [](std::u16string_view v) {
    Text u(v);
    for (char16_t& c : u)
      if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
    return u;
  };
  const Text text = up(order_by), col = up(column);
  if (col.empty()) return text;
  // Whole names only: a column SHAPE_LEN is not the shape column.
  auto name_char = [](char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'$' || c == u'#';
  };
  Text out;
  size_t at = 0;
  for (size_t hit; (hit = text.find(col, at)) != Text::npos; at = hit + col.size()) {
    const size_t end = hit + col.size();
    out += text.substr(at, end - at);
    const bool whole = (hit == 0 || !name_char(text[hit - 1])) && (end >= text.size() || !name_char(text[end]));
    if (whole && (end >= text.size() || text[end] != u'.')) out += u".fid";
  }
  return out + text.substr(at);
}

int db_spatial_filter_from_item(const QO_LAYER& layer, int32_t fetch_kind, bool envelope_order, bool base_filter,
                                std::u16string* out, int32_t* grid_markers) {
  *grid_markers = 0;
  if (!(layer.eflags & kSearchBinaryKinds) || (layer.eflags & kSearchNativeKinds)) return QO_UNSUPPORTED_STORAGE;
  const SearchNames x = names_of(layer);
  *out = grid_subquery(x, fetch_kind, envelope_order, base_filter,
                       S_add_grid_condition(search_levels(layer), grid_markers));
  return 0;
}

int db_spatial_search_build_sql(const OraSearchQuery& q, std::u16string* out, int32_t* grid_markers) {
  if (!q.layer || !out || !grid_markers) return QO_INVALID_POINTER;
  out->clear();
  *grid_markers = 0;
  if ((q.storage & (kQuerySdoGeometry | kQueryTopology | kQueryStGeometry)) && q.versioned) {
    // A state's read: each branch of the layer's derived table carries the window filter,
    // so the query's own items, condition and order stand over the state's tables.
    if (q.versioned_from.empty() || q.layer_alias.empty()) return QO_OPERATION_NOT_AVAILABLE;
    Text s = u"SELECT " + after(q.select_text, 7) + u" FROM ";
    if (int rc = versioned_from_clause(q, Text(), &s)) return rc;
    if (q.where_text.size() > 6) s += u" WHERE " + q.where_text.substr(6);
    // The type library's cell order stands in for the client's order.
    if (!q.order_by_text.empty() && !(q.envelope_order && (q.storage & kQueryStGeometry)))
      s += u" " + q.order_by_text;
    *out = std::move(s);
    return 0;
  }
  if (q.storage & (kQuerySdoGeometry | kQueryTopology)) {
    // The query's own items over its tables, the window filter, the query's condition and
    // order behind it.
    Text s = u"SELECT " + after(q.select_text, 7) + u" FROM ";
    if (int rc = spatialtype_spatial_query(q, 1, q.geodetic, &s)) return rc;
    if (q.where_text.size() > 6) s += u" AND " + q.where_text.substr(6);
    if (!q.order_by_text.empty()) s += u" " + q.order_by_text;
    *out = std::move(s);
    return 0;
  }
  if (q.storage & kQueryStGeometry) {
    // The same statement with the type library's envelope test as the window filter; its
    // rows already come in cell order when they are asked to.
    const SearchNames x = names_of(*q.layer);
    const Text n = q.column.empty() ? x.n : q.column;
    const Text owner = q.type_owner.empty() ? Text() : q.type_owner + u".";
    Text s = u"SELECT " + after(q.select_text, 7) + u" FROM ";
    if (int rc = S_add_stgeom_envelope_filter(q, u"", &s)) return rc;
    s += u" WHERE " + owner + u"ST_EnvIntersects(" + native_layer_name(q, x) + u"." + n + u"," +
         (q.envelope_order ? u":1,:2,:3,:4,'OrderByGrid') = 1 " : u":1,:2,:3,:4) = 1 ");
    if (q.where_text.size() > 6) s += u" AND " + q.where_text.substr(6);
    if (!q.order_by_text.empty() && !q.envelope_order) s += u" " + q.order_by_text;
    *out = std::move(s);
    return 0;
  }
  // A state's read without its FROM items is not built yet.
  if (q.storage & kSearchNativeKinds) return QO_OPERATION_NOT_AVAILABLE;
  if (q.versioned && (q.versioned_from.empty() || q.layer_alias.empty())) return QO_OPERATION_NOT_AVAILABLE;
  if (!(q.storage & kSearchBinaryKinds)) return QO_UNSUPPORTED_STORAGE;
  const SearchNames x = names_of(*q.layer);
  Text s = u"SELECT ";
  if (int rc = S_add_spix_hint(q, x, &s)) return rc;
  int32_t markers = 0;
  const Text condition = S_add_grid_condition(search_levels(*q.layer), &markers);
  if (!q.versioned) *grid_markers = markers;
  S_add_search_select_list(q, x, &s);
  if (int rc = S_add_search_from_clause(q, x, condition, &s)) return rc;
  S_add_search_where_clause(q, x, condition, &s);
  S_add_search_order_by(q, x, &s);
  *out = std::move(s);
  return 0;
}

}  // namespace vyr::ora
