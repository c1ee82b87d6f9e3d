// Describe cache: one slot per first table (by registration id), each a list of
// described select lists; descriptions come from the server's column definitions
// when possible, else from the DBMS.
#include "vyr/common/desc_cache.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vyr/column_def.h"
#include "vyr/common/backend.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

using vyr::common::BackendServices;
using vyr::common::ColumnName;
using vyr::common::DescColumn;
using vyr::common::ObjectName;

namespace {

constexpr int32_t kSlotStep = 200;
// Returned by the two routes that work from column definitions; describe() catches it and starts
// over with the DBMS.
constexpr int kUseDbms = -1;

// Holds the statements whose first table has this registration id; id 0 marks a free slot. A join
// is filed under its first table only, so invalidating a table means searching the entries of
// other slots as well.
struct DescSlot {
  int32_t registration_id;
  int32_t hits;
  int32_t statements;
  DESC_CACHE_ENTRY* entries;  // the first one is preallocated and kept until close
};

}  // namespace

// in_use is one past the highest slot ever taken, not a count: slots below it may be free again
// after an invalidation. selects and joins count the descriptions made.
struct DESC_CACHE_DATA {
  int32_t slot_count;
  int32_t in_use;
  int32_t selects;
  int32_t joins;
  DescSlot* slots;
  int16_t describes_overflow;
  int32_t describes;
  // The registry stamp each registration's entries were made under.
  struct Stamp {
    int32_t registration_id;
    int64_t stamp;
  }* stamps;
  int32_t stamp_count;
  int32_t stamp_cap;
};

namespace {

// For paths where the cache and its instance are already checked, as it dereferences both.
// Invalidation and teardown use backend_of, which gives null instead.
BackendServices* backend(DESC_CACHE* c) { return common_state(c->instance)->backend; }

using vyr::core::wcopy;
using vyr::core::wdup;
using vyr::core::wequal_nocase;

bool icontains(const std::u16string& hay, const std::u16string& needle) {
  if (needle.empty() || hay.size() < needle.size()) return false;
  for (size_t i = 0; i + needle.size() <= hay.size(); ++i)
    if (wequal_nocase(std::u16string_view(hay).substr(i, needle.size()), needle)) return true;
  return false;
}

BackendServices* backend_of(DESC_CACHE* c) {
  CommonInstanceState* st = c && c->instance ? common_state(c->instance) : nullptr;
  return st ? st->backend : nullptr;
}

// Frees what the entry owns, not the entry itself. Zeroing it lets start_entry release and refill
// the same entry, and next is put back so that the entry keeps its place in the slot's list.
void release_entry_content(BackendServices* be, DESC_CACHE_ENTRY* e) {
  if (e->select_names)
    for (int32_t i = 0; i < e->select_count; ++i) std::free(e->select_names[i]);
  std::free(e->select_names);
  std::free(e->registration_ids);
  std::free(e->columns);
  std::free(e->bind_types);
  std::free(e->bind_sizes);
  std::free(e->xml_columns);
  if (be) be->free_entry_lists(e);
  else std::free(e->kind_lists);
  DESC_CACHE_ENTRY* next = e->next;
  std::memset(e, 0, sizeof(*e));
  e->next = next;
}

void free_entry(BackendServices* be, DESC_CACHE_ENTRY* e) {
  release_entry_content(be, e);
  std::free(e);
}

// Adds 200 slots, each with its preallocated entry. The array may move, so a DescSlot pointer
// taken before the call must not be used after it.
int grow(DESC_CACHE_DATA* d) {
  int32_t n = d->slot_count + kSlotStep;
  auto* slots = static_cast<DescSlot*>(std::realloc(d->slots, sizeof(DescSlot) * n));
  if (!slots) return QO_OUT_OF_MEMORY;
  // Stored at once because realloc may already have released the old block; a failure further down
  // must still leave a valid array behind.
  d->slots = slots;
  for (int32_t i = d->slot_count; i < n; ++i) {
    slots[i] = DescSlot{0, 0, 0, nullptr};
    slots[i].entries = static_cast<DESC_CACHE_ENTRY*>(std::calloc(1, sizeof(DESC_CACHE_ENTRY)));
    if (!slots[i].entries) {
      // Keeps the rule that every counted slot has an entry. If growing from 200 slots fails at i
      // = 250, the cache goes on with 250.
      d->slot_count = i;
      return QO_OUT_OF_MEMORY;
    }
  }
  d->slot_count = n;
  return 0;
}

// Looks for the column's name followed by a dot anywhere in the WHERE text, ignoring case: for
// SHAPE, "shape.area > 5" matches and "shape is null" does not.
bool where_names_shape_property(const DESC_QUERY* q, const std::u16string& shape) {
  if (!q->where || shape.empty()) return false;
  return icontains(q->where, shape + u".");
}

// Columns into the entry's arrays (described count = columns + extras) and noted.
int fill_entry(DESC_CACHE* c, DESC_CACHE_ENTRY* e, const DESC_QUERY* q, const std::vector<DescColumn>& cols,
               const std::vector<int>& table_pos) {
  BackendServices* be = backend(c);
  int32_t extras = be->count_extra_columns(c->instance, e, cols);
  if (extras < 0) return extras;
  // With 3 columns and 2 extras, described_count is 5 while columns_described becomes 3; the last
  // two places are still zero when mark_columns receives the entry.
  int32_t n = static_cast<int32_t>(cols.size()) + extras;
  e->described_count = n;
  // At least one element is requested because calloc may return null for a size of zero, which
  // would read as out of memory. After a failure the arrays already made stay in the entry for the
  // caller to release.
  e->columns = static_cast<DB_COLUMN_DEF*>(std::calloc(n > 0 ? n : 1, sizeof(DB_COLUMN_DEF)));
  e->bind_types = static_cast<int32_t*>(std::calloc(n > 0 ? n : 1, sizeof(int32_t)));
  e->bind_sizes = static_cast<int32_t*>(std::calloc(n > 0 ? n : 1, sizeof(int32_t)));
  if (!e->columns || !e->bind_types || !e->bind_sizes) return QO_OUT_OF_MEMORY;
  std::vector<int32_t> xml;
  for (size_t i = 0; i < cols.size(); ++i) {
    const DescColumn& d = cols[i];
    DB_COLUMN_DEF& def = e->columns[i];
    wcopy(def.name, DB_COLUMN_NAME_LEN, d.name);
    def.type = d.type;
    def.size = d.size;
    def.decimal_digits = d.decimal_digits;
    def.nullable = d.nullable;
    def.rowid_kind = d.rowid_kind;
    e->bind_types[i] = d.bind_type;
    e->bind_sizes[i] = d.bind_size;
    int32_t idx = static_cast<int32_t>(i);
    // Relies on start_entry having set the indexes to -1. The first shape or raster column wins,
    // and later ones do not replace it.
    if (d.type == DB_CT_SHAPE && e->shape_column < 0) e->shape_column = idx;
    if (d.type == DB_CT_RASTER && e->raster_column < 0) e->raster_column = idx;
    if (d.type == DB_CT_XML) xml.push_back(idx);
    if (d.flags & DESC_COLUMN_ROWID) {
      // The first row id column is noted as owner.table.column. Selecting the same one again
      // changes nothing; a different one sets DESC_TWO_ROWIDS and leaves the first in place.
      std::u16string qualified = d.owner + u"." + d.table + u"." + d.name;
      if (e->rowid_column >= 0 && std::u16string(e->rowid_name) != qualified) {
        e->flags |= DESC_TWO_ROWIDS;
      } else if (e->rowid_column < 0) {
        e->rowid_column = idx;
        wcopy(e->rowid_name, DESC_ROWID_NAME_LEN, qualified);
        e->flags |= DESC_ROWID_NOTED;
      }
    }
    (void)table_pos;
  }
  e->columns_described = static_cast<int32_t>(cols.size());
  if (!xml.empty()) {
    e->xml_columns = static_cast<int32_t*>(std::malloc(xml.size() * sizeof(int32_t)));
    if (!e->xml_columns) return QO_OUT_OF_MEMORY;
    std::memcpy(e->xml_columns, xml.data(), xml.size() * sizeof(int32_t));
    e->xml_count = static_cast<int32_t>(xml.size());
  }
  // Comes last because the backend is given the entry with its columns, bindings and XML positions
  // filled in.
  return be->mark_columns(c->instance, q, e);
}

// Fills in what the query and the registration ids tell by themselves, before any describe route
// runs. It releases first, so it also clears what an abandoned route left in the entry.
int start_entry(DESC_CACHE* c, DESC_CACHE_ENTRY* e, const int32_t* reg_ids, const DESC_QUERY* q,
                int32_t options) {
  release_entry_content(backend(c), e);
  // 0 is a valid position, so the zeroed fields need -1 to mean none.
  e->rowid_column = e->shape_column = e->raster_column = e->unregistered_table = -1;
  for (int32_t& s : e->special_columns) s = -1;
  e->table_count = q->table_count;
  e->registration_ids = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * (q->table_count > 0 ? q->table_count : 1)));
  if (!e->registration_ids) return QO_OUT_OF_MEMORY;
  for (int32_t t = 0; t < q->table_count; ++t) {
    if (wequal_nocase(q->tables[t], u"sys.dual")) e->flags |= DESC_SYS_DUAL;
    e->registration_ids[t] = reg_ids[t];
    // -1 is the id db_desc_cache_is_keyset_table reports for a keyset table. If several tables
    // have it, the position and name of the last one are kept.
    if (reg_ids[t] == -1) {
      e->flags |= DESC_KEYSET_JOIN;
      e->unregistered_table = t;
      wcopy(e->unregistered_name, DESC_TABLE_NAME_LEN, q->tables[t]);
    }
  }
  e->select_count = q->column_count;
  e->select_names = static_cast<VYRWCHAR**>(std::calloc(q->column_count > 0 ? q->column_count : 1, sizeof(VYRWCHAR*)));
  if (!e->select_names) return QO_OUT_OF_MEMORY;
  for (int32_t k = 0; k < q->column_count; ++k) {
    e->select_names[k] = wdup(q->columns[k]);
    if (!e->select_names[k]) return QO_OUT_OF_MEMORY;
    // Each name is compared with those before it, so the list A, B, a sets the flag at its third
    // item.
    for (int32_t j = 0; j < k; ++j)
      if (wequal_nocase(q->columns[j], q->columns[k])) e->flags |= DESC_DUPLICATE_NAMES;
    std::u16string item(q->columns[k]);
    if (item.find(u'(') != std::u16string::npos && item.find(u')') != std::u16string::npos)
      e->flags |= DESC_FUNCTION_ITEM;
  }
  if (options & DESC_OPTION_STATE_ID) e->flags |= DESC_STATE_ID;
  if (backend(c)->facts().describe_count_queries_apart && q->count_query) e->flags |= DESC_COUNT_QUERY;
  return 0;
}

bool is_star(const std::u16string& item) {
  return item == u"*" || (item.size() >= 2 && item.compare(item.size() - 2, 2, u".*") == 0);
}

// One table from the server's column definitions; -1 hands the query to the DBMS.
int describe_from_defs(DESC_CACHE* c, DESC_CACHE_ENTRY* e, const DESC_QUERY* q) {
  BackendServices* be = backend(c);
  if (int rc = be->check_query_access(c->instance, q)) return rc;
  std::vector<DescColumn> defs;
  if (int rc = be->column_defs(c->instance, q->tables[0], &defs)) return rc;
  // shape, and match further down, point into defs, so defs must stay unchanged until the columns
  // are chosen; cols takes copies.
  const DescColumn* shape = nullptr;
  for (const DescColumn& d : defs)
    if (d.type == DB_CT_SHAPE) {
      shape = &d;
      break;
    }
  // The mark belongs to the table's shape column, selected or not: reuse compares it
  // with the same column.
  if (shape && where_names_shape_property(q, shape->name)) e->flags |= DESC_SHAPE_PROPERTY_WHERE;
  std::vector<DescColumn> cols;
  // Only a lone star sets DESC_STAR; a star among other items is expanded below without it. Either
  // way one item can yield many columns, so described_count may exceed select_count.
  if (q->column_count == 1 && is_star(q->columns[0])) {
    cols = defs;
    e->flags |= DESC_STAR;
  } else if (be->facts().describe_count_queries_apart && q->count_query) {
    for (int32_t k = 0; k < q->column_count; ++k) {
      DescColumn d;
      // Every item of such a count query gets the KWX_TILING definition, whatever its text says.
      if (int rc = be->special_column_def(c->instance, u"KWX_TILING", &d)) return rc;
      cols.push_back(d);
    }
    return fill_entry(c, e, q, cols, {});
  } else {
    std::u16string user(c->user ? c->user : u"");
    for (int32_t k = 0; k < q->column_count; ++k) {
      ColumnName cn;
      if (be->parse_column_name(c->instance, q->columns[k], user.c_str(), &cn) != 0) return kUseDbms;
      if (cn.column == u"*") {
        cols.insert(cols.end(), defs.begin(), defs.end());
        continue;
      }
      // An item qualified by the shape column's name, such as shape.area, is a property of that
      // column and not a column of a table called shape. The test must precede the lookup by name,
      // which would search the definitions for area.
      if (shape && !cn.table.table.empty() && be->compare_names(cn.table.table.c_str(), shape->name.c_str())) {
        DescColumn d;
        int rc = be->shape_property_def(c->instance, static_cast<int>(cols.size()), q->columns[k], *shape, &d);
        if (rc) return rc;
        cols.push_back(d);
        continue;
      }
      // The backend supplies these definitions. VYR_STATE_ID is special only if the caller asked
      // for it through DESC_OPTION_STATE_ID; otherwise it is looked up like an ordinary column.
      if (wequal_nocase(cn.column, u"QO_ROW_ID") || ((e->flags & DESC_STATE_ID) && wequal_nocase(cn.column, u"VYR_STATE_ID"))) {
        DescColumn d;
        if (int rc = be->special_column_def(c->instance, cn.column.c_str(), &d)) return rc;
        cols.push_back(d);
        continue;
      }
      const DescColumn* match = nullptr;
      for (const DescColumn& d : defs)
        if (be->compare_names(d.name.c_str(), cn.column.c_str())) {
          match = &d;
          break;
        }
      // An item the definitions do not know is left to the DBMS instead of being reported as an
      // error.
      if (!match) return kUseDbms;
      cols.push_back(*match);
    }
  }
  return fill_entry(c, e, q, cols, {});
}

// Adds at most one clause: by_clause wins, and second_clause counts only if the backend's facts
// allow it. The leading space lets callers append the result directly.
std::u16string extra_clause(BackendServices* be, const DESC_QUERY* q) {
  if (q->by_clause && q->by_clause[0]) return u" " + std::u16string(q->by_clause);
  if (be->facts().describe_second_clause && q->second_clause && q->second_clause[0]) return u" " + std::u16string(q->second_clause);
  return u"";
}

// Splits "agg(x)" into the function and its argument.
bool split_aggregate(const std::u16string& item, std::u16string* fn, std::u16string* arg) {
  // "count(a.b)" gives count and a.b. "count(x)+1" is refused because it does not end in a
  // parenthesis, and "(x)" because it has no function name. Other calls of the same form, such as
  // upper(x), split as well.
  size_t open = item.find(u'(');
  if (open == std::u16string::npos || open == 0 || item.back() != u')') return false;
  *fn = item.substr(0, open);
  *arg = item.substr(open + 1, item.size() - open - 2);
  return true;
}

// Rebuilds the select list as text, with the tables in the form table_make_name gives, and lets
// the DBMS describe it. Text returned by resolve_attribute is used as it stands; other items are
// rewritten here.
int describe_dbms_alone(DESC_CACHE* c, DESC_CACHE_ENTRY* e, const DESC_QUERY* q) {
  BackendServices* be = backend(c);
  const char16_t* count_cast = be->facts().count_item_cast;
  std::u16string user(c->user ? c->user : u"");
  std::vector<ObjectName> tables(q->table_count);
  std::vector<std::u16string> qualified(q->table_count);
  for (int32_t t = 0; t < q->table_count; ++t) {
    if (int rc = be->parse_table_name(c->instance, q->tables[t], user.c_str(), &tables[t])) return rc;
    qualified[t] = be->table_make_name(c->instance, tables[t]);
  }
  std::u16string sql = u"SELECT ";
  for (int32_t k = 0; k < q->column_count; ++k) {
    if (k) sql += u",";
    std::u16string resolved;
    if (int rc = be->resolve_attribute(c->instance, q, q->columns[k], &resolved)) return rc;
    if (!resolved.empty()) {
      sql += resolved;
      continue;
    }
    std::u16string item(q->columns[k]), fn, arg;
    bool agg = split_aggregate(item, &fn, &arg);
    std::u16string target = agg ? arg : item;
    // The last dot sets off the column, so owner.t.a splits into owner.t and a. If that table is
    // one of the query's, its qualified form Q replaces it and count(owner.t.a) becomes
    // count(Q.a), plus the count cast if the backend has one. Other table parts stay as written.
    size_t dot = target.rfind(u'.');
    bool cast_count = count_cast && agg && wequal_nocase(fn, u"count");
    if (dot != std::u16string::npos && target != u"*") {
      std::u16string table_part = target.substr(0, dot), column = target.substr(dot + 1);
      ObjectName tn;
      if (be->parse_table_name(c->instance, table_part.c_str(), user.c_str(), &tn) == 0)
        for (int32_t t = 0; t < q->table_count; ++t)
          if (tn.table == tables[t].table && tn.owner == tables[t].owner) table_part = qualified[t];
      std::u16string written = table_part + u"." + column;
      if (agg) written = fn + u"(" + written + u")" + (cast_count ? std::u16string(count_cast) : std::u16string());
      sql += written;
    } else if (cast_count && item.find(u")::") == std::u16string::npos) {
      // Reached by counts without a dotted argument, such as count(*). An item like
      // count(*)::numeric(10) also splits as an aggregate, and the test for ")::" keeps it from
      // being cast a second time.
      sql += fn + u"(" + arg + u")" + count_cast;
    } else {
      sql += item;
    }
  }
  sql += u" FROM ";
  for (int32_t t = 0; t < q->table_count; ++t) sql += (t ? u"," : u"") + qualified[t];
  // Kept apart from sql because the retries below append tables to the end of the FROM list; the
  // clause is joined on for each call only.
  std::u16string clause = extra_clause(be, q);
  std::vector<DescColumn> cols;
  int rc = be->describe_sql(c->instance, (sql + clause).c_str(), &cols);
  db_desc_cache_count_dbms_describe(c);
  // An item of a layer's feature table needs that table in the FROM list: add the
  // aliases one table at a time until the text describes.
  for (int32_t index = -1; rc != 0 && be->add_layer_tables(c->instance, q, &index, &sql) == 0;) {
    cols.clear();
    rc = be->describe_sql(c->instance, (sql + clause).c_str(), &cols);
    db_desc_cache_count_dbms_describe(c);
    if (rc == 0) {
      e->flags |= DESC_LAYER_COLUMN;
      MUB_print_vyrerr(nullptr, VYR_LOG_DIAG, "   Described (F-table) SQL << %U >>\n", (sql + clause).c_str());
    }
  }
  if (rc) return rc;
  return fill_entry(c, e, q, cols, {});
}

// A join: each item's definition from the server's definitions of its table; -1 when
// an item cannot be tied to one of the query's tables.
int describe_join_with_defs(DESC_CACHE* c, DESC_CACHE_ENTRY* e, const DESC_QUERY* q) {
  BackendServices* be = backend(c);
  if (int rc = be->check_query_access(c->instance, q)) return rc;
  std::u16string user(c->user ? c->user : u"");
  std::vector<ObjectName> tables(q->table_count);
  for (int32_t t = 0; t < q->table_count; ++t) {
    if (e->flags & DESC_SYS_DUAL) return kUseDbms;
    if (int rc = be->parse_table_name(c->instance, q->tables[t], user.c_str(), &tables[t])) return rc;
  }
  std::vector<std::vector<DescColumn>> defs(q->table_count);
  // Definitions are fetched once per table, at the first item that needs them, so a table without
  // a selected item costs no fetch.
  std::vector<bool> loaded(q->table_count, false);
  std::vector<DescColumn> cols;
  std::vector<int> positions;
  for (int32_t k = 0; k < q->column_count; ++k) {
    std::u16string item(q->columns[k]);
    // Only plain table.column items are handled here. One star, parenthesis or name without a dot
    // sends the whole query to the DBMS route.
    if (is_star(item) || item.find(u'(') != std::u16string::npos) return kUseDbms;
    size_t dot = item.rfind(u'.');
    if (dot == std::u16string::npos) return kUseDbms;
    ObjectName tn;
    if (be->parse_table_name(c->instance, item.substr(0, dot).c_str(), user.c_str(), &tn) != 0) return kUseDbms;
    std::u16string column = item.substr(dot + 1);
    int32_t pos = -1;
    for (int32_t t = 0; t < q->table_count && pos < 0; ++t)
      if (be->compare_names(tn.table.c_str(), tables[t].table.c_str()) &&
          be->compare_names(tn.owner.c_str(), tables[t].owner.c_str()))
        pos = t;
    // A table with id -1 goes to the DBMS route even when its name matches. If the query lists the
    // same table twice, the first position is used.
    if (pos < 0 || e->registration_ids[pos] == -1) return kUseDbms;
    if (!loaded[pos]) {
      if (int rc = be->column_defs(c->instance, q->tables[pos], &defs[pos])) return rc;
      loaded[pos] = true;
    }
    const DescColumn* match = nullptr;
    for (const DescColumn& d : defs[pos])
      if (be->compare_names(d.name.c_str(), column.c_str())) {
        match = &d;
        break;
      }
    if (!match) return kUseDbms;
    cols.push_back(*match);
    positions.push_back(pos);
  }
  // Every item is now tied to a table. The statement still goes to the DBMS, but its answer
  // replaces just the bind fields, and only when both sides have the same number of columns.
  std::u16string sql = u"SELECT ";
  for (int32_t k = 0; k < q->column_count; ++k) {
    std::u16string item(q->columns[k]);
    size_t dot = item.rfind(u'.');
    sql += (k ? u"," : u"") + be->table_make_name(c->instance, tables[positions[k]]) + u"." + item.substr(dot + 1);
  }
  sql += u" FROM ";
  for (int32_t t = 0; t < q->table_count; ++t) sql += (t ? u"," : u"") + std::u16string(q->tables[t]);
  sql += extra_clause(be, q);
  std::vector<DescColumn> described;
  int rc = be->describe_sql(c->instance, sql.c_str(), &described);
  db_desc_cache_count_dbms_describe(c);
  if (rc) return rc;
  // The DBMS decides how the columns are bound.
  if (described.size() == cols.size())
    for (size_t i = 0; i < cols.size(); ++i) {
      cols[i].bind_type = described[i].bind_type;
      cols[i].bind_size = described[i].bind_size;
    }
  return fill_entry(c, e, q, cols, positions);
}

// Tries the definitions first; only kUseDbms leads on to the DBMS, and any other nonzero code ends
// the attempt. After a failure the entry may be half filled, and cache_get releases it.
int describe(DESC_CACHE* c, DESC_CACHE_ENTRY* e, const int32_t* reg_ids, const DESC_QUERY* q, int32_t options) {
  if (int rc = start_entry(c, e, reg_ids, q, options)) return rc;
  int rc = q->table_count > 1 ? describe_join_with_defs(c, e, q) : describe_from_defs(c, e, q);
  if (rc == kUseDbms) {
    // Start again from a clean entry for the DBMS route.
    if ((rc = start_entry(c, e, reg_ids, q, options)) != 0) return rc;
    rc = describe_dbms_alone(c, e, q);
  }
  // Whichever route described it, the entry notes whether the WHERE clause reads a
  // property of its shape column; reuse depends on it.
  if (rc == 0 && e->shape_column >= 0 && where_names_shape_property(q, e->columns[e->shape_column].name))
    e->flags |= DESC_SHAPE_PROPERTY_WHERE;
  return rc;
}

bool serves(DESC_CACHE* c, const DESC_CACHE_ENTRY* e, const int32_t* reg_ids, const DESC_QUERY* q,
            int32_t options) {
  BackendServices* be = backend(c);
  if (q->table_count > 1) {
    if (e->table_count != q->table_count || e->select_count != q->column_count) return false;
    // The slot has already matched table 0, so the comparison starts at 1.
    for (int32_t t = 1; t < q->table_count; ++t)
      if (e->registration_ids[t] != reg_ids[t]) return false;
  } else if (e->select_count != q->column_count) {
    return false;
  }
  // These two tests work one way: an entry made with the state id passes here for a query that did
  // not ask for it, but not the reverse.
  if ((options & DESC_OPTION_STATE_ID) && !(e->flags & DESC_STATE_ID)) return false;
  if (be->facts().describe_count_queries_apart && q->count_query && !(e->flags & DESC_COUNT_QUERY)) return false;
  for (int32_t k = 0; k < q->column_count; ++k) {
    // Items are compared by position, so the same columns in another order need an entry of their
    // own.
    std::u16string a(e->select_names[k]), b(q->columns[k]);
    if (a.size() != b.size() || !be->compare_names(a.c_str(), b.c_str())) return false;
  }
  // For a single table the backend may settle the matter: 1 accepts, 0 or a higher value refuses,
  // and a negative result leaves it to the shape test below.
  if (q->table_count == 1)
    if (int reuse = be->can_reuse(c->instance, q, e); reuse >= 0) return reuse == 1;
  // An entry made for "shape.area > 5" does not serve a query whose WHERE clause leaves the
  // shape's properties alone, nor the other way round.
  if (e->shape_column >= 0) {
    bool named = where_names_shape_property(q, e->columns[e->shape_column].name);
    if (named != ((e->flags & DESC_SHAPE_PROPERTY_WHERE) != 0)) return false;
  }
  return true;
}

void count_made(DESC_CACHE_DATA* d, DescSlot* s, const DESC_QUERY* q) {
  ++d->selects;
  if (q->table_count > 1) ++d->joins;
  ++s->statements;
}

// Empties the whole slot, even if only one join in it uses the changed table. Later entries are
// freed, while the preallocated first one is only cleared. joined_with affects nothing but the log
// text.
void drop_slot(BackendServices* be, DescSlot* s, int32_t joined_with) {
  int32_t dropped = 0;
  DESC_CACHE_ENTRY* e = s->entries->next;
  while (e) {
    DESC_CACHE_ENTRY* next = e->next;
    free_entry(be, e);
    ++dropped;
    e = next;
  }
  // registration_ids tells a filled first entry from a cleared one, so it has to be read before
  // the release below.
  if (s->entries->registration_ids) ++dropped;
  s->entries->next = nullptr;
  release_entry_content(be, s->entries);
  if (joined_with)
    MUB_print_vyrerr(nullptr, VYR_LOG_DIAG,
                     "\nDescribe Cache Remove Table Reg [%d] joined with Table Reg [%d]  \t   Selects[%d]\n",
                     s->registration_id, joined_with, dropped);
  else
    MUB_print_vyrerr(nullptr, VYR_LOG_DIAG, "\nDescribe Cache Remove Table Reg [%d]   \t   Selects[%d]\n",
                     s->registration_id, dropped);
  // Frees the slot for another table; this follows the log calls because they print the id.
  s->registration_id = s->hits = s->statements = 0;
}

// Finds the slot of the first table and an entry in it that serves the query, or describes the
// query and stores the result. The entry handed out still belongs to the cache.
int cache_get(DESC_CACHE* c, const int32_t* reg_ids, const DESC_QUERY* q, int32_t options,
              DESC_CACHE_ENTRY** out) {
  DESC_CACHE_DATA* d = c->data;
  BackendServices* be = backend(c);
  // Has to come before the search, since a hit returns without running a describe route.
  if (be->facts().describe_checks_access_on_reuse)
    if (int rc = be->check_query_access(c->instance, q)) return rc;
  for (int32_t i = d->in_use - 1; i >= 0; --i) {
    DescSlot* s = &d->slots[i];
    if (s->registration_id == 0 || s->registration_id != reg_ids[0]) continue;
    DESC_CACHE_ENTRY* last = nullptr;
    for (DESC_CACHE_ENTRY* e = s->entries; e; e = e->next) {
      if (serves(c, e, reg_ids, q, options)) {
        e->hit = 1;
        ++s->hits;
        *out = e;
        return 0;
      }
      last = e;
    }
    // last is set by now, because every slot has its preallocated entry. The new entry is linked
    // in only after describe succeeds, so a later search cannot find a failed one.
    auto* e = static_cast<DESC_CACHE_ENTRY*>(std::calloc(1, sizeof(DESC_CACHE_ENTRY)));
    if (!e) return QO_OUT_OF_MEMORY;
    int rc = describe(c, e, reg_ids, q, options);
    if (rc) {
      free_entry(be, e);
      return rc;
    }
    last->next = e;
    count_made(d, s, q);
    *out = e;
    return 0;
  }
  int32_t slot = -1;
  // Takes the lowest free slot, which may be one that an invalidation emptied.
  for (int32_t i = 0; i < d->slot_count; ++i)
    if (d->slots[i].registration_id == 0) {
      slot = i;
      break;
    }
  if (slot < 0) {
    if (int rc = grow(d)) return rc;
    // With no slot free, in_use equals the old slot_count and so names the first slot that grow
    // added: 200 when the first 200 are full.
    slot = d->in_use;
  }
  if (slot >= d->in_use) d->in_use = slot + 1;
  DescSlot* s = &d->slots[slot];
  int rc = describe(c, s->entries, reg_ids, q, options);
  if (rc) {
    release_entry_content(be, s->entries);
    return rc;
  }
  // Set only after success. Until then the slot counts as free, and its cleared entry can serve
  // the next table.
  s->registration_id = reg_ids[0];
  count_made(d, s, q);
  *out = s->entries;
  return 0;
}

}  // namespace

// Adds one alias per call and records its table in index, so the next call goes on from there; 1
// means none is left. Aliases pile up in the text: if tables 0 and 2 have one, the second call
// leaves both in the FROM list.
int BackendServices::add_layer_tables(DB_INSTANCE* instance, const DESC_QUERY* query, int32_t* index,
                                      std::u16string* from) {
  for (int32_t t = *index + 1; t < query->table_count; ++t) {
    std::u16string alias = layer_table_alias(instance, query, t);
    if (alias.empty()) continue;
    *from += u"," + alias;
    *index = t;
    return 0;
  }
  return 1;
}

void BackendServices::free_entry_lists(DESC_CACHE_ENTRY* entry) {
  std::free(entry->kind_lists);
  entry->kind_lists = nullptr;
  entry->kind_list_size = 0;
}

int db_desc_cache_init(DESC_CACHE* cache) {
  if (!cache) return QO_INVALID_POINTER;
  auto* d = static_cast<DESC_CACHE_DATA*>(std::calloc(1, sizeof(DESC_CACHE_DATA)));
  if (!d) return QO_OUT_OF_MEMORY;
  // Attached before grow runs, so that db_desc_cache_free can also clean up after a failed first
  // allocation.
  cache->data = d;
  return grow(d);
}

// registration_ids needs one id per table, in the query's order. The entry returned lasts only
// until an invalidation or db_desc_cache_free reaches its slot; after a failure *out is null.
int db_desc_cache_get(DESC_CACHE* cache, const int32_t* registration_ids, const DESC_QUERY* query,
                      int32_t options, DESC_CACHE_ENTRY** out) {
  if (!out) return QO_INVALID_POINTER;
  *out = nullptr;
  if (!cache || !cache->data || !cache->instance || !registration_ids || !query || query->table_count < 1)
    return QO_INVALID_PARAM_VALUE;
  // The describe code builds strings and vectors, which can throw; an exception becomes a return
  // code here and does not reach the caller.
  try {
    return cache_get(cache, registration_ids, query, options, out);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

void db_desc_cache_invalidate(DESC_CACHE* cache, int32_t registration_id) {
  if (!cache || !cache->data || registration_id == 0) return;
  DESC_CACHE_DATA* d = cache->data;
  for (int32_t i = d->in_use - 1; i >= 0; --i) {
    DescSlot* s = &d->slots[i];
    if (s->registration_id == 0) continue;
    if (s->registration_id == registration_id) {
      drop_slot(backend_of(cache), s, 0);
      continue;
    }
    for (DESC_CACHE_ENTRY* e = s->entries; e; e = e->next) {
      bool joined = false;
      // Position 0 is the slot's own id, tested above. If the slot of table 5 holds a join with
      // table 7, invalidating 7 clears everything cached under 5.
      for (int32_t t = 1; t < e->table_count && !joined; ++t) joined = e->registration_ids[t] == registration_id;
      if (joined) {
        drop_slot(backend_of(cache), s, registration_id);
        // drop_slot has freed or cleared the entries being walked, so e must not be followed any
        // further.
        break;
      }
    }
  }
}

// The first stamp of a registration is only recorded; a different one later drops the entries that
// use it. Stamps 10, 10, 12 invalidate once, at the 12. Ids of 0 or below and a stamp of 0 are
// ignored.
void db_desc_cache_restamp(DESC_CACHE* cache, int32_t registration_id, int64_t stamp) {
  if (!cache || !cache->data || registration_id <= 0 || stamp == 0) return;
  DESC_CACHE_DATA* d = cache->data;
  for (int32_t i = 0; i < d->stamp_count; ++i) {
    if (d->stamps[i].registration_id != registration_id) continue;
    if (d->stamps[i].stamp != stamp) {
      db_desc_cache_invalidate(cache, registration_id);
      d->stamps[i].stamp = stamp;
    }
    return;
  }
  if (d->stamp_count == d->stamp_cap) {
    const int32_t cap = d->stamp_cap ? d->stamp_cap * 2 : 16;
    void* grown = std::realloc(d->stamps, size_t(cap) * sizeof(*d->stamps));
    // Without room the registration's stamp is not kept: its next look-up comes here again.
    if (!grown) return;
    d->stamps = static_cast<DESC_CACHE_DATA::Stamp*>(grown);
    d->stamp_cap = cap;
  }
  d->stamps[d->stamp_count++] = {registration_id, stamp};
}

void db_desc_cache_invalidate(DB_INSTANCE* instance, int32_t registration_id) {
  if (instance) db_desc_cache_invalidate(&common_state(instance)->desc_cache, registration_id);
}

// A negative shape_named means unknown, and then any WHERE clause is accepted. A flagged entry
// serves a WHERE with shape_named 1 or -1, but not 0, and not a query without WHERE. An unflagged
// or null entry is refused only for shape_named 1 with a WHERE.
int db_desc_entry_serves_where(const DESC_CACHE_ENTRY* entry, bool has_where, int shape_named) {
  const bool flagged = entry && (entry->flags & DESC_SHAPE_PROPERTY_WHERE);
  if (has_where && shape_named >= 0 && (shape_named == 1) != flagged) return 0;
  return has_where || !flagged ? 1 : 0;
}

// Returns 0 for yes, and QO_FAILURE for no or for a name that does not parse. The prefix test is
// case-sensitive and looks at the parsed table name without its owner.
int db_desc_cache_is_keyset_table(DESC_CACHE* cache, const VYRWCHAR* table, int32_t* registration_id) {
  if (!cache || !cache->instance || !table) return QO_FAILURE;
  ObjectName n;
  BackendServices* be = backend(cache);
  if (be->parse_table_name(cache->instance, table, cache->user, &n) != 0) return QO_FAILURE;
  if (n.table.compare(0, 7, u"KEYSET_") != 0) return QO_FAILURE;
  if (registration_id) *registration_id = -1;
  return 0;
}

void db_desc_cache_count_dbms_describe(DESC_CACHE* cache) {
  if (!cache || !cache->data) return;
  DESC_CACHE_DATA* d = cache->data;
  // Avoids signed overflow by carrying into a second counter: [1][0] in the closing log stands for
  // 2147483648 describes.
  if (d->describes == INT32_MAX) {
    d->describes = 0;
    ++d->describes_overflow;
  } else {
    ++d->describes;
  }
}

// Counts allocated slots, free ones included, so a new cache already reports 200.
int32_t db_desc_cache_slot_count(const DESC_CACHE* cache) {
  return cache && cache->data ? cache->data->slot_count : 0;
}

void db_desc_cache_figures(const DESC_CACHE* cache, DESC_CACHE_FIGURES* out) {
  if (!out) return;
  *out = DESC_CACHE_FIGURES{};
  if (!cache || !cache->data) return;
  const DESC_CACHE_DATA* d = cache->data;
  out->statements = d->selects;
  out->dbms_describes = d->describes;
  // Slots from in_use up have never been taken. Hits cover live slots only, because drop_slot
  // resets the count, whereas statements above is a running total.
  for (int32_t i = 0; i < d->in_use; ++i) {
    const DescSlot* s = &d->slots[i];
    if (!s->registration_id) continue;
    ++out->tables;
    out->hits += s->hits;
    for (const DESC_CACHE_ENTRY* e = s->entries; e; e = e->next)
      if (e->registration_ids) out->columns += e->described_count;
  }
}

// Logs the closing figures and frees the cache's data, but not the DESC_CACHE itself. With data
// set back to null, a second call returns at once.
void db_desc_cache_free(DESC_CACHE* cache, VyrErrlog* log) {
  if (!cache || !cache->data) return;
  DESC_CACHE_DATA* d = cache->data;
  MUB_print_vyrerr(log, VYR_LOG_DIAG, "\nDescribe Cache...\n");
  MUB_print_vyrerr(log, VYR_LOG_DIAG, "\n\tCache Size............................. %d\n", d->slot_count);
  MUB_print_vyrerr(log, VYR_LOG_DIAG, "\n\tNumber of Table Objects Cached          (%d)\n", d->in_use);
  MUB_print_vyrerr(log, VYR_LOG_DIAG, "\n\tNumber of Selects Cached                (%d)\n", d->selects);
  MUB_print_vyrerr(log, VYR_LOG_DIAG, "\n\tNumber of Joins Cached (DBMS-described) (%d)\n", d->joins);
  MUB_print_vyrerr(log, VYR_LOG_DIAG,
                   "\n\t\t\t\tCached     Cached\n\t\t\t\t Hits    Statements\n\t\t\t       ---------------------\n");
  // Runs to slot_count and not to in_use, because even a slot that was never taken owns an entry.
  for (int32_t i = 0; i < d->slot_count; ++i) {
    DescSlot* s = &d->slots[i];
    if (s->registration_id)
      MUB_print_vyrerr(log, VYR_LOG_DIAG, "\n\tTable Reg [%d]   \t   %d         %d\n", s->registration_id, s->hits,
                       s->statements);
    DESC_CACHE_ENTRY* e = s->entries;
    while (e) {
      DESC_CACHE_ENTRY* next = e->next;
      free_entry(backend_of(cache), e);
      e = next;
    }
  }
  std::free(d->slots);
  d->slots = nullptr;
  d->slot_count = 0;
  std::free(d->stamps);
  d->stamps = nullptr;
  d->stamp_count = d->stamp_cap = 0;
  MUB_print_vyrerr(log, VYR_LOG_DIAG, "\n");
  MUB_print_vyrerr(log, VYR_LOG_DIAG, "    SELECT's DBMS Described: [%d][%d]\n\n", d->describes_overflow, d->describes);
  std::free(d);
  cache->data = nullptr;
}
