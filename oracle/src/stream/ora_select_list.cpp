#include "stream/ora_select_list.h"

#include <new>
#include <vector>

#include "catalog/ora_names.h"
#include "stream/ora_long_columns.h"
#include "stream/ora_query_sql.h"
#include "stream/ora_row_locks.h"
#include "stream/ora_stgeom_read.h"
#include "stream/ora_versioned_read.h"
#include "vyr/common/sql_fragment.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/instance_hooks.h"
#include "vyr/reginfo.h"

namespace vyr::ora {

namespace {

constexpr char16_t kSelectRowIdItem[] = u"QO_ROW_ID";
constexpr char16_t kSelectAnnoCad[] = u"QO_ANNO_CAD_DATA";
constexpr char16_t kSelectAnnoText[] = u"QO_ANNO_TEXT";
constexpr int32_t kSelectLogByRowId = 0x2;
constexpr int32_t kSelectLogByOwnColumn = 0x80;

// A requested column split at its last dot outside quotes.
struct Requested {
  std::u16string text;       // as the client wrote it
  std::u16string qualifier;  // before the last dot, empty for a bare name
  std::u16string name;       // the last part without its quotes
  int32_t dots = 0;          // dots outside quotes: 2 when an owner is given
};

Requested split_requested(const VYRWCHAR* column) {
  Requested r;
  r.text = column ? column : u"";
  bool quoted = false;
  for (char16_t c : r.text) {
    if (c == u'"') quoted = !quoted;
    else if (c == u'.' && !quoted) ++r.dots;
  }
  const size_t dot = db_last_dot_outside_quotes(r.text);
  if (dot == std::u16string::npos) {
    r.name = db_strip_identifier_quotes(r.text);
  } else {
    r.qualifier = r.text.substr(0, dot);
    r.name = db_strip_identifier_quotes(r.text.substr(dot + 1));
  }
  return r;
}

bool same(std::u16string_view a, std::u16string_view b) { return vyr::core::wequal_nocase(a, b); }

// The last part of a qualifier: "SCOTT.ROADS" gives ROADS.
std::u16string qualifier_tail(std::u16string_view qualifier) {
  const size_t dot = db_last_dot_outside_quotes(qualifier);
  return db_strip_identifier_quotes(dot == std::u16string::npos ? qualifier : qualifier.substr(dot + 1));
}

// A construct table: its name before a blank, and the alias after it.
struct ConstructTable {
  std::u16string name, alias;
};

ConstructTable construct_table(const VYRWCHAR* table) {
  return {db_query_bare_table(table), db_query_table_alias(table)};
}

bool is_layer_table(DB_INSTANCE* inst, const QO_LAYER* l, std::u16string_view table) {
  return l && db_equal_table_names(inst, table, l->owner, l->table_name);
}

// Whether the requested name, with its qualifiers, is the layer's spatial column:
// qualified by the layer's table (and owner) or by the table's alias.
bool S_column_matches(DB_INSTANCE* inst, const Requested& r, const QO_LAYER* l, std::u16string_view alias) {
  if (!l || !same(r.name, l->spatial_column)) return false;
  if (r.qualifier.empty()) return true;
  if (r.dots == 1 && (same(qualifier_tail(r.qualifier), l->table_name) ||
                      (!alias.empty() && same(qualifier_tail(r.qualifier), alias))))
    return true;
  return r.dots == 2 && is_layer_table(inst, l, r.qualifier);
}

// AREA or LEN of an SDO_GEOMETRY or topology shape: no column holds them.
bool S_check_sdo_special_column(const Requested& r, const QO_LAYER* l, std::u16string_view alias) {
  if (!same(r.name, u"AREA") && !same(r.name, u"LEN")) return false;
  if (r.qualifier.empty()) return false;
  const std::u16string tail = qualifier_tail(r.qualifier);
  return same(tail, l->spatial_column) || same(tail, l->table_name) || (!alias.empty() && same(tail, alias));
}

// An ST_Geometry attribute asked for as <shape>.AREA and so on: an attribute of the
// object column, written lower-case on the table's alias. Empty when it is none.
std::u16string S_stgeom_virtual_column(const Requested& r, const QO_LAYER* l) {
  if (r.qualifier.empty() || !same(qualifier_tail(r.qualifier), l->spatial_column)) return {};
  return db_stgeom_attribute_item(l, r.name);
}

// A bare name on a topology layer's table, read through the name the query gives it.
std::u16string S_topo_select_column(const Requested& r, const QO_LAYER* l, const std::u16string& qualifier) {
  if (r.text == u"*") return qualifier + u".*";
  if (r.text == u"0") return r.text;
  if (same(r.name, l->spatial_column)) return qualifier + u"." + r.text + u".get_geometry()";
  return qualifier + u"." + r.text;
}

// A bare name on a one-table query: one the feature or index table also holds is
// claimed for the queried table, "*" is the queried table's.
std::u16string S_qualify_select_column(const Requested& r, std::u16string_view qualifier) {
  static const char16_t* const claimed[] = {u"FID",    u"AREA",     u"LEN",    u"ENTITY", u"POINTS",
                                            u"NUMOFPTS", u"SP_FID", u"GX",     u"GY"};
  if (r.text == u"*") return std::u16string(qualifier) + u".*";
  if (!r.text.empty() && r.text.front() != u'"') {
    for (const char16_t* c : claimed) {
      const std::u16string_view full(c);
      // A prefix of one of them, compared over the requested name's length.
      if (r.text.size() <= full.size() && same(full.substr(0, r.text.size()), r.text))
        return std::u16string(qualifier) + u"." + r.text;
    }
  }
  return r.text;
}

int32_t registration_of(DB_INSTANCE* inst, std::u16string_view table, DB_REGINFO* out) {
  const DB_INSTANCE_HOOKS& hooks = inst->common.hooks;
  if (!hooks.registration_by_name_hook) return QO_TABLE_NOREGISTERED;
  const std::u16string name(table);
  *out = DB_REGINFO{};
  return hooks.registration_by_name_hook(hooks.server_context, name.c_str(), out);
}

// How many of the construct's tables hold a layer: the stream's layer's table, and every
// table whose registration says so.
int32_t construct_layers(DB_INSTANCE* inst, const DB_QUERYINFO* q, const QO_LAYER* l) {
  int32_t n = 0;
  for (int32_t i = 0; i < q->table_count; ++i) {
    const ConstructTable t = construct_table(q->tables[i]);
    DB_REGINFO reg;
    if (is_layer_table(inst, l, t.name) ||
        (registration_of(inst, t.name, &reg) == 0 && (reg.object_flags & DB_REG_LAYER)))
      ++n;
  }
  return n;
}

// QO_ROW_ID: the row-id column on ST_Geometry and SDO_GEOMETRY layers, the spatial
// column (the feature id) on the others, under the pseudo-column's name.
int32_t S_row_id_item(DB_STREAM* s, const DB_QUERYINFO* q, const Requested& r, const DB_REGINFO* reg,
                      std::u16string* item) {
  DB_INSTANCE* inst = s->common.instance;
  const QO_LAYER* l = s->common.layer;
  if (!l) return QO_NO_OUTPUT_BUFFER;
  if (r.dots == 2) {
    // An owner names the table: the layer's, and one of the query's.
    if (!is_layer_table(inst, l, r.qualifier)) return QO_NO_OUTPUT_BUFFER;
  } else if (construct_layers(inst, q, l) > 1) {
    return QO_NO_OUTPUT_BUFFER;
  }
  const int32_t storage = l->eflags;
  std::u16string column;
  if (storage & (kQueryStGeometry | kQuerySdoGeometry)) {
    if (!reg || !(reg->object_flags & DB_REG_ROWID_COLUMN) || !reg->rowid_column[0]) return QO_NO_OUTPUT_BUFFER;
    column = reg->rowid_column;
  } else {
    column = l->spatial_column;
  }
  *item = db_stream_layer_qualifier(s) + u"." + column + u" " + kSelectRowIdItem;
  return 0;
}

// Whether the layer's table is read through a state's derived table.
bool layer_table_derived(const DB_STREAM* s) {
  const OraStreamVersioned* v = s->sql_text.versioned;
  return v && db_stream_versioned_from(s, v->layer_index) != nullptr;
}

}  // namespace

namespace {
const char16_t* const kStgeomAttributes[] = {u"AREA", u"LEN",  u"NUMPTS", u"ENTITY", u"MINX", u"MAXX",
                                             u"MINY", u"MAXY", u"MINZ",   u"MAXZ",   u"MINM", u"MAXM"};
}  // namespace

bool db_is_stgeom_attribute(std::u16string_view name) {
  for (const char16_t* a : kStgeomAttributes)
    if (same(name, a)) return true;
  return false;
}

std::u16string db_stgeom_attribute_item(const QO_LAYER* l, std::u16string_view name) {
  for (const char16_t* a : kStgeomAttributes) {
    if (!same(name, a)) continue;
    std::u16string lower(a);
    for (char16_t& c : lower) c = char16_t(c - u'A' + u'a');
    return std::u16string(l->table_name) + u"." + std::u16string(l->spatial_column) + u"." + lower;
  }
  return {};
}

std::u16string db_query_layer_qualifier(const QO_LAYER* l, bool by_table) {
  if (l->eflags & kQueryTopology) return by_table ? std::u16string(l->table_name) : std::u16string(u"tg");
  if (l->eflags & kQueryStGeometry) return l->table_name;
  return std::u16string(l->owner) + u"." + std::u16string(l->table_name);
}

std::u16string db_stream_layer_qualifier(const DB_STREAM* s) {
  const QO_LAYER* l = s->common.layer;
  // The derived table defines no tg: the table's own name, which the state's
  // qualifying turns into the derived table's alias as for any other layer.
  if ((l->eflags & kQueryTopology) && layer_table_derived(s))
    return std::u16string(l->owner) + u"." + std::u16string(l->table_name);
  if (s->query.layer_alias[0]) return s->query.layer_alias;
  return db_query_layer_qualifier(l, s->query.layer_named_by_table != 0);
}

std::u16string db_query_table_qualifier(DB_INSTANCE* inst, const QO_LAYER* l, const VYRWCHAR* table) {
  const ConstructTable t = construct_table(table);
  if (!t.alias.empty()) return t.alias;
  if (is_layer_table(inst, l, t.name)) return db_query_layer_qualifier(l);
  return t.name;
}

std::u16string db_topo_shape_item(const DB_STREAM* s, const DB_QUERYINFO* q) {
  const QO_LAYER* l = s->common.layer;
  if (!l || !(l->eflags & kQueryTopology) || !q || q->table_count != 1 || !q->tables || !q->columns ||
      s->sql_text.versioned || s->query.shape_column < 0 || s->query.shape_column >= q->column_count)
    return {};
  const Requested r = split_requested(q->columns[s->query.shape_column]);
  if (!r.qualifier.empty() || !same(r.name, l->spatial_column)) return {};
  return S_topo_select_column(r, l, db_query_table_qualifier(s->common.instance, l, q->tables[0]));
}

int32_t db_query_log_qualifier(const DB_STREAM* s, const DB_LOGFILE_INFO* log, std::u16string* out) {
  DB_INSTANCE* inst = s->common.instance;
  const QO_LAYER* l = s->common.layer;
  if (l && is_layer_table(inst, l, log->table_name)) {
    *out = db_stream_layer_qualifier(s);
    return 0;
  }
  OraTableName logged;
  if (int rc = db_parse_table_name(log->table_name, db_connected_user(inst), &logged)) return rc;
  *out = logged.owner + u"." + logged.table;
  return 0;
}

std::u16string S_add_from_table(DB_INSTANCE* inst, const QO_LAYER* l, const VYRWCHAR* table, bool by_table) {
  const ConstructTable t = construct_table(table);
  if (t.alias.empty() && is_layer_table(inst, l, t.name)) {
    const std::u16string qualified = std::u16string(l->owner) + u"." + std::u16string(l->table_name);
    if (l->eflags & kQueryTopology) return qualified + u" " + db_query_layer_qualifier(l, by_table);
    if (l->eflags & kQueryStGeometry) return qualified + u" " + std::u16string(l->table_name);
  }
  return std::u16string(table ? table : u"");
}

int32_t db_stgeom_scan_where_clause(DB_STREAM* s, const DB_QUERYINFO* q) {
  s->fetch.st_whole_object = 0;
  const QO_LAYER* l = s->common.layer;
  if (!l || !(l->eflags & kQueryStGeometry) || !q || !q->where || !q->where[0]) return 0;
  try {
    for (int32_t t = 0; t < q->table_count; ++t) {
      const ConstructTable ct = construct_table(q->tables[t]);
      if (!is_layer_table(s->common.instance, l, ct.name)) continue;
      if (db_stgeom_where_names_column(q->where, l->table_name, l->spatial_column, q->table_count == 1)) {
        s->fetch.st_whole_object = 1;
        return 0;
      }
    }
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  return 0;
}

void S_add_sqltype_shape_columns(DB_STREAM* s, const std::u16string& qualifier, bool whole,
                                 std::vector<std::u16string>* hidden) {
  const QO_LAYER* l = s->common.layer;
  OraSelectLayout& layout = s->sql_text.layout;
  if (!l || !(l->eflags & kQueryStGeometry)) return;
  if (whole) {
    // The value's points, fetched inline.
    hidden->push_back(qualifier + u"." + std::u16string(l->spatial_column) + u".points");
    layout.add(OraSelectItem::Reader);
  } else if (layer_table_derived(s)) {
    // A state's derived table holds the value taken apart, its attributes as columns,
    // then the row's ROWID and which branch it came from: cut points are read again
    // from the base or the adds table by it.
    S_add_stgeom_state_columns(qualifier, l->spatial_column, hidden);
    layout.add(OraSelectItem::Reader, kStgeomReaderItems);
    layout.add(OraSelectItem::StateRow, kStgeomStateItems);
  } else {
    // The value's attributes: points, numpts, entity and the envelope.
    S_add_stgeom_columns(qualifier, l->spatial_column, hidden);
    layout.add(OraSelectItem::Reader, kStgeomReaderItems);
  }
}

namespace {

// The query table, its registration and the log file's key, as the client's columns are
// written against them.
struct SelectSetting {
  const QO_LAYER* layer;
  int32_t storage;
  bool st, object_shape, whole;
  const std::u16string& qualifier;
  const std::u16string& alias;
  bool registered;
  const DB_REGINFO& reg;
  const std::u16string& rowid_name;
  const DB_LOGFILE_INFO* log;
  bool log_own_key;
};

// Which of the engine's own items the client's columns already hold.
struct ClientHeld {
  bool rowid = false, anno = false, key = false;
};

// The client's columns of the select list, each prefixed as its layer's storage reads
// it; the positions of the items the engine keeps track of go to `out`.
int32_t S_add_attribute_columns(DB_STREAM* s, const DB_QUERYINFO* q, const SelectSetting& c, OraSelectList* out,
                                std::vector<std::u16string>* written, ClientHeld* held) {
  DB_INSTANCE* inst = s->common.instance;
  const QO_LAYER* l = c.layer;
  const int32_t storage = c.storage;
  const bool st = c.st, object_shape = c.object_shape, whole = c.whole;
  const std::u16string &qualifier = c.qualifier, &alias = c.alias, &rowid_name = c.rowid_name;
  const bool registered = c.registered;
  const DB_REGINFO& reg = c.reg;
  const DB_LOGFILE_INFO* log = c.log;
  const bool log_own_key = c.log_own_key;
  std::vector<std::u16string>& items = *written;
  bool &client_rowid = held->rowid, &client_anno = held->anno, &client_key = held->key;
  for (int32_t i = 0; i < q->column_count; ++i) {
    const Requested r = split_requested(q->columns[i]);
    if (int rc = vyr::common::db_sql_fragment_check(r.text)) return rc;
    const int32_t at = int32_t(items.size());
    if (same(r.name, kSelectAnnoCad)) out->anno_cad_column = at, client_anno = true;
    if (same(r.name, kSelectAnnoText)) out->anno_text_column = at;
    if (!rowid_name.empty() && same(r.name, rowid_name)) out->rowid_column = at, client_rowid = true;
    if (log_own_key && same(r.name, log->column_name))
      client_key = true;
    if (r.text == u"*" || (r.name == u"*" && l && is_layer_table(inst, l, r.qualifier))) {
      out->star = out->shape_selected = true;
      client_rowid = client_key = true;  // "*" holds them, at positions the describe finds
    }
    const bool spatial = S_column_matches(inst, r, l, alias);
    if (spatial) {
      out->shape_selected = true;
      out->shape_column = at;
    }
    std::u16string item = st ? S_stgeom_virtual_column(r, l) : std::u16string();
    const OraLongColumns* longs = s->sql_text.long_columns;
    const OraLongColumn* by_key = longs ? longs->at(at) : nullptr;
    if (by_key && by_key->versioned) {
      // The state's derived table has no LONG RAW value: the row's key reads it.
      item = u"NULL " + (db_name_needs_quotes(by_key->name) ? db_quote_identifier(by_key->name) : by_key->name);
    } else if (!item.empty()) {
      // An attribute of the ST_Geometry object.
    } else if (object_shape && S_check_sdo_special_column(r, l, alias)) {
      item = u"0";
    } else if (st && spatial) {
      // A placeholder: the reader items after the client's carry the shape. Fetched
      // whole, the column itself with its points behind the client's columns.
      item = whole ? qualifier + u"." + std::u16string(l->spatial_column) : std::u16string(u"0");
    } else if (same(r.name, kSelectRowIdItem)) {
      if (int rc = S_row_id_item(s, q, r, registered ? &reg : nullptr, &item)) return rc;
      out->rowid_column = at;
      client_rowid = true;
    } else if (q->table_count > 1 || !r.qualifier.empty()) {
      if (r.text == u"*" && log) {
        // The log file's rows are in the FROM list too: "*" is the construct's tables'.
        for (int32_t t = 0; t < q->table_count; ++t) {
          const ConstructTable ct = construct_table(q->tables[t]);
          item += (t ? u", " : u"") + (ct.alias.empty() ? ct.name : ct.alias) + u".*";
        }
      } else if (spatial && (storage & kQueryTopology)) {
        // The object's geometry, through the alias the method call needs.
        item = qualifier + u"." + std::u16string(l->spatial_column) + u".get_geometry()";
      } else {
        item = r.text;
      }
    } else if (l && (storage & kQueryTopology)) {
      item = S_topo_select_column(r, l, qualifier);
    } else {
      item = S_qualify_select_column(r, qualifier);
    }
    items.push_back(std::move(item));
  }
  return 0;
}

}  // namespace

int32_t S_build_select_list(DB_STREAM* s, const DB_QUERYINFO* q, const DB_LOGFILE_INFO* log,
                                   OraSelectList* out) {
  try {
    *out = OraSelectList{};
    DB_INSTANCE* inst = s->common.instance;
    const QO_LAYER* l = s->common.layer;
    const int32_t storage = l ? l->eflags : 0;
    const bool st = storage & kQueryStGeometry;
    const bool object_shape = storage & (kQuerySdoGeometry | kQueryTopology);
    const std::u16string user = db_connected_user(inst);
    // A registered layer's query whose WHERE text names its ST_Geometry column fetches
    // the values whole.
    if (int rc = db_stgeom_scan_where_clause(s, q)) return rc;
    const bool whole = st && l && l->layer_id != -1 && s->fetch.st_whole_object;

    // The query table: the layer's, named as every item on it names it, else the one
    // table of the construct.
    std::u16string qualifier;
    std::u16string alias;
    if (l && (q->table_count != 1 || is_layer_table(inst, l, construct_table(q->tables[0]).name))) {
      qualifier = db_stream_layer_qualifier(s);
      alias = s->query.layer_alias;
    } else if (q->table_count == 1) {
      alias = construct_table(q->tables[0]).alias;
      qualifier = db_query_table_qualifier(inst, l, q->tables[0]);
    }
    DB_REGINFO reg{};
    bool registered = false;
    if (l) registered = registration_of(inst, std::u16string(l->owner) + u"." + l->table_name, &reg) == 0;
    else if (q->table_count == 1) registered = registration_of(inst, construct_table(q->tables[0]).name, &reg) == 0;
    std::u16string rowid_name;
    if (registered && (reg.object_flags & DB_REG_ROWID_COLUMN)) rowid_name = reg.rowid_column;
    // The log file's own key column, or the row id it is keyed by.
    const bool log_own_key = log && (log->flags & kSelectLogByOwnColumn) && log->column_name[0];
    const bool log_rowid = log && !log_own_key && (log->flags & kSelectLogByRowId) && log->reginfo.rowid_column[0];
    if (rowid_name.empty() && log_rowid) rowid_name = log->reginfo.rowid_column;

    std::u16string text = u"SELECT ";
    if (q->prefix && q->prefix[0]) {
      const std::u16string prefix(q->prefix);
      if (int rc = vyr::common::db_sql_fragment_check(prefix)) return rc;
      text += prefix + u" ";
    }
    std::vector<std::u16string> items;
    ClientHeld held;
    const SelectSetting setting{l,         storage,    st,  object_shape, whole, qualifier,
                                alias,     registered, reg, rowid_name,   log,   log_own_key};
    if (int rc = S_add_attribute_columns(s, q, setting, out, &items, &held)) return rc;
    const bool client_rowid = held.rowid, client_anno = held.anno, client_key = held.key;

    // The engine's own items, in the layout's order.
    OraSelectLayout& layout = s->sql_text.layout;
    layout.reset(int32_t(items.size()));
    std::vector<std::u16string> hidden;
    if (st && out->shape_column >= 0) S_add_sqltype_shape_columns(s, qualifier, whole, &hidden);
    if (object_shape && out->shape_column >= 0 && !out->star && (storage & kQueryAnnotation) && !client_anno) {
      hidden.push_back(qualifier + u"." + kSelectAnnoCad);
      layout.add(OraSelectItem::Annotation);
    }
    const OraRowLockState* locks = s->row_locks;
    const bool lock_ids = locks && (locks->flags & (kLockFetched | kUnlockFetched));
    std::u16string log_qualifier;
    if (log)
      if (int rc = db_query_log_qualifier(s, log, &log_qualifier)) return rc;
    if (!rowid_name.empty() && !client_rowid &&
        (log_rowid || lock_ids || ((st || object_shape) && out->shape_column >= 0))) {
      hidden.push_back((log_rowid ? log_qualifier : qualifier) + u"." + rowid_name);
      layout.add(OraSelectItem::RowId);
    }
    if (log_own_key && !client_key) {
      hidden.push_back(log_qualifier + u"." + std::u16string(log->column_name));
      layout.add(OraSelectItem::AutoLog);
    }
    if (const OraLongColumns* longs = s->sql_text.long_columns) {
      for (const std::u16string& key : longs->keys) hidden.push_back(key);
      layout.add(OraSelectItem::LongKey, int32_t(longs->keys.size()));
    }
    if (out->rowid_column < 0) out->rowid_column = layout.position(OraSelectItem::RowId);
    if (out->anno_cad_column < 0) out->anno_cad_column = layout.position(OraSelectItem::Annotation);

    for (size_t i = 0; i < items.size(); ++i) text += (i ? u", " : u"") + items[i];
    for (const std::u16string& h : hidden) text += u", " + h;
    out->text = std::move(text);
    out->hidden = std::move(hidden);
    s->query.shape_column = int16_t(out->shape_column);
    s->arrays.annotation_column = int16_t(out->anno_cad_column);
    s->arrays.annotation_text_column = int16_t(out->anno_text_column);
    s->fetch.st_shape = st && out->shape_selected ? 1 : 0;
    s->fetch.st_whole_object = whole && out->shape_column >= 0 ? 1 : 0;
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::ora
