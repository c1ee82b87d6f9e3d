/*
 * Works out which LONG RAW columns a query selects and prepares, for each, a statement that reads
 * its value by the row id fetched with the row. S_split_long_columns finds them in the DBMS's
 * describe of the query, while S_versioned_long_tables finds them by name, for tables read through
 * a state's derived table. Both store their records in the stream's sql_text.long_columns,
 * replacing the earlier set. The db_learn functions add to a list on the connection, which
 * db_registered_long_raw_columns then reports. db_long_column_read finally fetches one value piece
 * by piece.
 */
#include "stream/ora_long_columns.h"

#include <cstdlib>
#include <memory>
#include <new>

#include "catalog/ora_column_sync.h"
#include "catalog/ora_names.h"
#include "catalog/ora_object_names.h"
#include "session/ora_proxy.h"
#include "statement/ora_cursor.h"
#include "stream/ora_query_sql.h"
#include "stream/ora_select_list.h"
#include "stream/ora_versioned_read.h"
#include "vyr/backend/tables.h"
#include "vyr/column_reginfo.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/instance_hooks.h"
#include "vyr/oci/oci.h"
#include "stream/ora_query_support.h"

namespace vyr::ora {

namespace {

// The two statuses read_long_value tests for: the first keeps its piece loop going, the second
// means the statement found no row.
constexpr int32_t kLongPieceFollows = 99;
constexpr int32_t kLongNoData = 1403;

// The construct's table a requested column belongs to: the one table, or the one its
// qualifier names (by alias or by table); -1 when the query does not tell.
int32_t S_long_column_tables(DB_INSTANCE* inst, const DB_QUERYINFO* q, const VYRWCHAR* column) {
  // With a single table the qualifier is not checked, so even an expression is attributed to that
  // table.
  if (q->table_count == 1) return 0;
  const std::u16string c(column ? column : u"");
  // The split is at the last dot outside quotes, so GIS.ROADS.IMG has the qualifier GIS.ROADS, and
  // a dot within a quoted name does not count.
  const size_t dot = db_last_dot_outside_quotes(c);
  if (dot == std::u16string::npos) return -1;
  const std::u16string qualifier = c.substr(0, dot);
  for (int32_t t = 0; t < q->table_count; ++t) {
    std::u16string name(q->tables[t]);
    std::u16string alias;
    // A table entry may carry an alias after blanks: "ROADS  r" becomes name ROADS and alias r.
    // Trailing blanks alone give an empty alias, and the entry is then matched by its table name.
    if (const size_t blank = name.find(u' '); blank != std::u16string::npos) {
      alias = name.substr(name.find_first_not_of(u' ', blank) == std::u16string::npos
                              ? name.size()
                              : name.find_first_not_of(u' ', blank));
      name.resize(blank);
    }
    if (!alias.empty()) {
      if (vyr::core::wequal_nocase(alias, qualifier)) return t;
      // A table with an alias answers to that alias alone, as in SQL, where the alias hides the
      // table's name within the statement.
      continue;
    }
    OraTableName parsed;
    if (db_parse_table_name(name, db_connected_user(inst), &parsed) != 0) continue;
    const std::u16string owner = db_strip_identifier_quotes(parsed.owner);
    const std::u16string table = db_strip_identifier_quotes(parsed.table);
    // The qualifier may be owner and table, or the bare table when it holds no dot. The first
    // table that matches wins.
    if (db_equal_table_names(inst, qualifier, owner, table) ||
        (qualifier.find(u'.') == std::u16string::npos && vyr::core::wequal_nocase(qualifier, table)))
      return t;
  }
  return -1;
}

// The select-list key a long column is read by: one entry per key, shared by the
// columns of one table.
int32_t key_position(OraLongColumns* longs, const std::u16string& key) {
  // The returned index is what a column keeps as its key. Keys are compared as exact text, so the
  // same table must be qualified the same way to share an entry.
  for (size_t n = 0; n < longs->keys.size(); ++n)
    if (longs->keys[n] == key) return int32_t(n);
  longs->keys.push_back(key);
  return int32_t(longs->keys.size() - 1);
}

// A "*" column, bare (empty qualifier) or after a table's qualifier; an expression
// holding one ("COUNT(*)", "A*B") is none.
bool star_column(const std::u16string& c, std::u16string* qualifier) {
  const size_t b = c.find_first_not_of(u' ');
  if (b == std::u16string::npos) return false;
  const std::u16string t = c.substr(b, c.find_last_not_of(u' ') - b + 1);
  qualifier->clear();
  if (t == u"*") return true;
  // At least one character must stand before ".*": "r.*" gives the qualifier r, while ".*" alone
  // is no star column.
  if (t.size() < 3 || t.compare(t.size() - 2, 2, u".*") != 0) return false;
  *qualifier = t.substr(0, t.size() - 2);
  return true;
}

// A value's statement reads its table's row by the ROWID the query fetched with it.
std::u16string S_long_column_from(const std::u16string& table) { return u" FROM " + table; }

// The qualifier brings its own trailing dot or is empty: "GIS.ROADS." gives " WHERE
// GIS.ROADS.rowid = :rowid0". The bind name must stay the one read_long_value binds.
std::u16string S_long_column_where(const std::u16string& qualifier) {
  return u" WHERE " + qualifier + u"rowid = :rowid0";
}


// The columns a "*" over the construct's table `t` stands for: a state's entry's list,
// else the table's description.
int32_t star_table_columns(DB_STREAM* s, const DB_QUERYINFO* q, int32_t t, std::vector<std::u16string>* names) {
  // A non-empty from text marks a table read through the derived table. Its entry's own column
  // list, where it has one, decides what the "*" means, in the entry's order.
  if (const OraStreamVersioned* v = s->sql_text.versioned;
      v && size_t(t) < v->from.size() && !v->from[size_t(t)].empty() && size_t(t) < v->entries.size()) {
    const DB_STATE_SELECT_TABLE& e = v->entries[size_t(t)];
    if (e.column_count > 0 && e.columns) {
      for (int16_t k = 0; k < e.column_count; ++k) names->emplace_back(e.columns[k]);
      return 0;
    }
  }
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  const int rc = DB_table_describe(s->common.instance, db_query_bare_table(q->tables[t]).c_str(), nullptr, &count, &defs);
  // Takes over the malloc'ed definitions before the status is looked at, so they are freed on the
  // error return as well.
  const std::unique_ptr<DB_COLUMN_DEF, decltype(&std::free)> held(defs, &std::free);
  if (rc != 0) return rc;
  for (int16_t k = 0; k < count; ++k) names->push_back(vyr::core::wstr(defs[k].name));
  return 0;
}

// A record per described LONG RAW column among the client's `client` positions whose
// table the query tells (`expanded` gives each position's table after a "*"), read by
// its table's ROWID. The table name's parse code.
int32_t S_long_columns_from_describe(DB_STREAM* s, const DB_QUERYINFO* q, const OraDescribed& described,
                                     int32_t client, const OraExpandedColumns* expanded, OraLongColumns* longs) {
  DB_INSTANCE* inst = s->common.instance;
  for (int32_t k = 0; k < client && size_t(k) < described.fetch.size(); ++k) {
    // SQLT_LBI is OCI's type code for LONG RAW; columns of other types stay in the row fetch.
    if (described.fetch[size_t(k)].oracle_type != SQLT_LBI) continue;
    const int32_t t = expanded ? expanded->tables[size_t(k)] : S_long_column_tables(inst, q, q->columns[k]);
    // Without a known table there is no row id to read by, so the column gets no record.
    if (t < 0) continue;
    OraTableName table;
    if (int rc = db_parse_table_name(db_query_bare_table(q->tables[t]), db_connected_user(inst), &table)) return rc;
    // The key uses the query's own qualifier for the table, for example r.rowid for alias r,
    // because it is selected within the client's statement.
    const std::u16string key = db_query_table_qualifier(inst, s->common.layer, q->tables[t]) + u".rowid";
    OraLongColumn column;
    column.column = k;
    column.key = key_position(longs, key);
    const std::u16string name(vyr::core::wstr(described.columns[size_t(k)].name));
    const std::u16string from = table.owner + u"." + table.table;
    column.name = name;
    column.nullable = described.columns[size_t(k)].nullable != 0;
    column.table_index = t;
    column.table = from;
    // The value's statement stands by itself and so uses the real table name, not the alias:
    // column IMG of GIS.ROADS gives "SELECT IMG FROM GIS.ROADS WHERE GIS.ROADS.rowid = :rowid0".
    column.sql = u"SELECT " + (db_name_needs_quotes(name) ? db_quote_identifier(name) : name) +
                 S_long_column_from(from) + S_long_column_where(from + u".");
    longs->columns.push_back(std::move(column));
  }
  return 0;
}

}  // namespace

bool db_query_has_star(const DB_QUERYINFO* q) {
  std::u16string qualifier;
  // A query without a column array has no star, and a null column name is read as an empty one.
  for (int32_t i = 0; q->columns && i < q->column_count; ++i)
    if (star_column(q->columns[i] ? q->columns[i] : u"", &qualifier)) return true;
  return false;
}

// Replaces each star column by the columns it stands for and leaves a copy of the query that names
// them. names, tables and columns grow in step, one entry per position. *expanded stays false,
// with status 0, when there is no star or a star's qualifier matches no table.
int32_t S_expand_star_columns(DB_STREAM* s, const DB_QUERYINFO* q, OraExpandedColumns* out, bool* expanded) {
  *expanded = false;
  out->names.clear();
  out->tables.clear();
  out->columns.clear();
  out->pointers.clear();
  out->used = false;
  try {
    DB_INSTANCE* inst = s->common.instance;
    bool any = false;
    for (int32_t i = 0; i < q->column_count; ++i) {
      const std::u16string c(q->columns[i] ? q->columns[i] : u"");
      std::u16string qualifier;
      if (!star_column(c, &qualifier)) {
        out->names.push_back(c);
        // The table may be -1 here. The empty columns entry marks a position the client named
        // itself, and S_split_long_columns skips its name check for those.
        out->tables.push_back(S_long_column_tables(inst, q, c.c_str()));
        out->columns.emplace_back();
        continue;
      }
      any = true;
      // A bare "*" covers the tables in their FROM order, which is the order the DBMS expands it
      // in; a qualified one covers its single table.
      int32_t first = 0, last = q->table_count - 1;
      if (!qualifier.empty()) {
        first = last = S_long_column_tables(inst, q, c.c_str());
        if (first < 0) return 0;
      }
      for (int32_t t = first; t <= last; ++t) {
        std::vector<std::u16string> names;
        if (int32_t rc = star_table_columns(s, q, t, &names)) return rc;
        // A qualified star keeps the client's qualifier, so "r.*" over ID and NAME gives r.ID and
        // r.NAME. A bare star is qualified only when there are several tables, where the same
        // column name could be ambiguous.
        const std::u16string prefix =
            !qualifier.empty()    ? qualifier + u"."
            : q->table_count > 1 ? db_query_table_qualifier(inst, s->common.layer, q->tables[t]) + u"."
                                 : std::u16string();
        for (const std::u16string& n : names) {
          out->names.push_back(prefix + (db_name_needs_quotes(n) ? db_quote_identifier(n) : n));
          out->tables.push_back(t);
          out->columns.push_back(n);
        }
      }
    }
    if (!any) return 0;
    // The pointers are taken only after names is complete, since growing the vector may move its
    // strings. names and pointers must then stay unchanged for as long as out->query is used.
    for (const std::u16string& n : out->names) out->pointers.push_back(n.c_str());
    // A shallow copy: everything but the column list still points into the client's query, which
    // has to outlive it.
    out->query = *q;
    out->query.columns = out->pointers.data();
    out->query.column_count = int32_t(out->pointers.size());
    *expanded = true;
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int32_t S_split_long_columns(DB_STREAM* s, const DB_QUERYINFO* q, const OraDescribed& described, bool* found,
                             OraExpandedColumns* expanded) {
  *found = false;
  try {
    const OraSelectLayout& layout = s->sql_text.layout;
    // Positions follow the client's columns one to one unless a "*" stands for several:
    // the client's part is then what the engine's items leave.
    const bool star = db_query_has_star(q);
    // With a star, 12 described columns and 2 engine items leave 10 for the client. If the
    // describe holds no more than the engine's items, the client part is 0.
    const size_t hidden = size_t(layout.hidden());
    const int32_t client = !star ? layout.client_columns
                           : described.fetch.size() > hidden ? int32_t(described.fetch.size() - hidden)
                                                             : 0;
    bool any = false;
    for (int32_t k = 0; k < client && size_t(k) < described.fetch.size(); ++k)
      any = any || described.fetch[size_t(k)].oracle_type == SQLT_LBI;
    // Leaves early for the common query without LONG RAW, before any table has to be described for
    // a star.
    if (!any) return 0;
    if (star) {
      // Each position's name and table, from the tables' descriptions; a list that does
      // not match what the DBMS made of the "*" leaves the values read with their rows.
      bool done = false;
      if (int32_t rc = S_expand_star_columns(s, q, expanded, &done)) return rc;
      // Both the number of names and the described columns must agree, as the loops below and the
      // record builder index them by the same position.
      if (!done || expanded->names.size() != size_t(client) || described.columns.size() < size_t(client)) return 0;
      for (int32_t k = 0; k < client; ++k) {
        const std::u16string& named = expanded->columns[size_t(k)];
        // Names are compared only where a star produced them; a column the client wrote may be an
        // expression or carry another heading. One mismatch means the positions cannot be relied
        // on, so nothing is split.
        if (!named.empty() && named != vyr::core::wstr(described.columns[size_t(k)].name)) return 0;
      }
    }
    auto longs = std::make_unique<OraLongColumns>();
    if (int32_t rc = S_long_columns_from_describe(s, q, described, client, star ? expanded : nullptr, longs.get()))
      return rc;
    if (longs->columns.empty()) return 0;
    // The old set is dropped only now that the new one is complete, so an earlier return leaves
    // the stream as it was. The stream owns the released object.
    db_long_columns_free(s->sql_text.long_columns);
    s->sql_text.long_columns = longs.release();
    *found = true;
    expanded->used = star;
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

namespace {

// The columns of the table the connection found described as LONG RAW.
void described_long_raw_of(DB_INSTANCE* inst, const VYRWCHAR* table, std::vector<OraLongRawColumn>* out) {
  // Appends to out from the connection's list and skips names already there, so it can run after
  // the registered columns have been added.
  if (inst->described_long_raw.empty()) return;
  OraTableName name;
  if (db_parse_table_name(table, db_connected_user(inst), &name) != 0) return;
  // Entries are stored under owner and table joined by a dot, so an unqualified name first gets
  // the connected user as its owner.
  const std::u16string qualified = name.owner + u"." + name.table;
  for (const DB_INSTANCE::DescribedLongRaw& d : inst->described_long_raw) {
    if (!vyr::core::wequal_nocase(d.table, qualified)) continue;
    bool listed = false;
    for (const OraLongRawColumn& c : *out) listed = listed || vyr::core::wequal_nocase(c.name, d.column);
    if (!listed) out->push_back({d.column, d.nullable});
  }
}

}  // namespace

int32_t db_registered_long_raw_columns(DB_INSTANCE* inst, const VYRWCHAR* table, std::vector<OraLongRawColumn>* out) {
  out->clear();
  if (!table) return 0;
  const DB_INSTANCE_HOOKS& hooks = inst->common.hooks;
  // Without the hook there are no registered definitions to ask for, and the connection's list is
  // the only source.
  if (!hooks.column_defs_hook) {
    described_long_raw_of(inst, table, out);
    return 0;
  }
  DB_COLUMN_REGINFO* records = nullptr;
  int16_t n = 0;
  const int32_t rc = db_get_table_column_defs_hook(inst, table, &records, &n);
  if (rc != 0) {
    // A failing hook is passed on only if the connection's list has nothing for the table either.
    described_long_raw_of(inst, table, out);
    return out->empty() ? rc : 0;
  }
  try {
    for (int16_t i = 0; i < n; ++i)
      if (records[i].object_flags & kColLongRaw)
        out->push_back({vyr::core::wstr(records[i].column_name), (records[i].object_flags & kColNullable) != 0});
  } catch (const std::bad_alloc&) {
    // The records belong to the hook's side and go back through its release function, on this path
    // as on the normal one.
    if (records && hooks.column_defs_release) hooks.column_defs_release(n, records);
    return QO_OUT_OF_MEMORY;
  }
  if (records && hooks.column_defs_release) hooks.column_defs_release(n, records);
  described_long_raw_of(inst, table, out);
  return 0;
}

// Remembers the LONG RAW columns that a describe found in tables read through the derived table. A
// true return means db_registered_long_raw_columns will now report more than before; false means
// there was nothing new.
bool db_learn_described_long_raw(DB_STREAM* s) {
  const OraStreamVersioned* v = s->sql_text.versioned;
  const OraLongColumns* longs = s->sql_text.long_columns;
  if (!v || !longs) return false;
  DB_INSTANCE* inst = s->common.instance;
  bool learned = false;
  for (const OraLongColumn& c : longs->columns) {
    // Passes over columns already read by union_rowid, those without a table index or name, and
    // those whose table is not read through the derived table.
    if (c.versioned || c.table_index < 0 || size_t(c.table_index) >= v->from.size() ||
        v->from[size_t(c.table_index)].empty() || c.name.empty())
      continue;
    bool known = false;
    for (const DB_INSTANCE::DescribedLongRaw& d : inst->described_long_raw)
      known = known || (vyr::core::wequal_nocase(d.table, c.table) && vyr::core::wequal_nocase(d.column, c.name));
    if (known) continue;
    inst->described_long_raw.push_back({c.table, c.name, c.nullable});
    learned = true;
  }
  return learned;
}

// Learns the same facts from the data dictionary, for the query's tables that go through the
// derived table. The result is true only if the list grew and no step failed; a failure returns
// false with its status in *rc.
bool db_learn_catalogue_long_raw(DB_STREAM* s, const DB_QUERYINFO* q, int32_t* rc) {
  *rc = 0;
  const OraStreamVersioned* v = s->sql_text.versioned;
  if (!v || !q) return false;
  DB_INSTANCE* inst = s->common.instance;
  bool learned = false;
  for (int32_t t = 0; t < q->table_count && size_t(t) < v->from.size(); ++t) {
    if (v->from[size_t(t)].empty() || !q->tables || !q->tables[t]) continue;
    OraTableName table;
    if ((*rc = db_parse_table_name(db_query_bare_table(q->tables[t]), db_connected_user(inst), &table)) != 0)
      return false;
    const std::u16string qualified = table.owner + u"." + table.table;
    OraCursor c;
    int32_t r = c.prepare(inst, s,
                          u"SELECT column_name, nullable FROM all_tab_columns WHERE owner = :owner AND table_name = "
                          u":table_name AND data_type = 'LONG RAW'");
    // The dictionary holds names without their quotes, so both are stripped before they are bound.
    if (r == 0) r = c.setWString(1, 0, db_strip_identifier_quotes(table.owner).c_str());
    if (r == 0) r = c.setWString(2, 0, db_strip_identifier_quotes(table.table).c_str());
    // One status drives the whole loop: a failed prepare or bind skips the execute, and the body
    // reads a row straight after a successful execute, before the first fetch.
    for (r = r == 0 ? c.execute() : r; r == 0; r = c.fetch()) {
      VYRWCHAR column[kTablePartUnits + 1] = {}, nullable[2] = {};
      int ind = 0;
      if ((r = c.getWString(1, &ind, column, kTablePartUnits + 1)) != 0) break;
      c.getWString(2, &ind, nullable, 2);
      bool known = false;
      for (const DB_INSTANCE::DescribedLongRaw& d : inst->described_long_raw)
        known = known || (vyr::core::wequal_nocase(d.table, qualified) && vyr::core::wequal_nocase(d.column, column));
      if (known) continue;
      // A column counts as nullable unless the dictionary says N, so a flag that could not be read
      // also counts as nullable.
      inst->described_long_raw.push_back({qualified, column, nullable[0] != u'N'});
      learned = true;
    }
    // Running out of rows is the normal end. Any other status, including a failed read of the
    // column name, is an error.
    if (r != QO_NO_MORE_ROWS) {
      *rc = r;
      return false;
    }
  }
  return learned;
}

// Finds LONG RAW columns by name and not by describe, since the derived table does not show them.
// Tables outside the derived table are left alone here, and S_split_long_columns can still find
// theirs.
int32_t S_versioned_long_tables(DB_STREAM* s, const DB_QUERYINFO* q, OraExpandedColumns* expanded) {
  const OraStreamVersioned* v = s->sql_text.versioned;
  if (!v) return 0;
  try {
    DB_INSTANCE* inst = s->common.instance;
    // The derived table has no LONG RAW column for a "*" to find: its names come first.
    bool star = false;
    if (db_query_has_star(q)) {
      // Only a table with LONG RAW columns is worth describing for it.
      bool any = false;
      for (int32_t t = 0; t < q->table_count && !any; ++t) {
        if (size_t(t) >= v->from.size() || v->from[size_t(t)].empty()) continue;
        std::vector<OraLongRawColumn> raw;
        // A failed lookup counts as no LONG RAW columns for that table. The search stops at the
        // first table that has some.
        any = db_registered_long_raw_columns(inst, db_query_bare_table(q->tables[t]).c_str(), &raw) == 0 && !raw.empty();
      }
      if (!any) return 0;
      if (int32_t rc = S_expand_star_columns(s, q, expanded, &star)) return rc;
      if (!star) return 0;  // a "*" over a table the query does not tell
    }
    // After an expansion, positions refer to the expanded list, so the records' column numbers fit
    // that list and not the client's.
    const int32_t count = star ? int32_t(expanded->names.size()) : q->column_count;
    auto longs = std::make_unique<OraLongColumns>();
    for (int32_t i = 0; i < count; ++i) {
      const std::u16string c = star ? expanded->names[size_t(i)] : std::u16string(q->columns[i] ? q->columns[i] : u"");
      const int32_t t = star ? expanded->tables[size_t(i)] : S_long_column_tables(inst, q, c.c_str());
      // Skips columns with no known table and tables read directly, which have an empty from text.
      if (t < 0 || size_t(t) >= v->from.size() || v->from[size_t(t)].empty() || size_t(t) >= v->entries.size())
        continue;
      const std::u16string bare = db_query_bare_table(q->tables[t]);
      OraTableName table;
      if (int rc = db_parse_table_name(bare, db_connected_user(inst), &table)) return rc;
      // Asked as the derived table's generator asks; without records it marks none
      // either (the describe then tells).
      std::vector<OraLongRawColumn> raw;
      if (db_registered_long_raw_columns(inst, bare.c_str(), &raw) != 0) continue;
      const size_t dot = db_last_dot_outside_quotes(c);
      // The bare name is what gets compared: r."IMG" becomes IMG. An expression normally matches
      // no registered name and is passed over.
      const std::u16string name = db_strip_identifier_quotes(dot == std::u16string::npos ? c : c.substr(dot + 1));
      const OraLongRawColumn* found = nullptr;
      for (const OraLongRawColumn& r : raw)
        if (vyr::core::wequal_nocase(r.name, name)) found = &r;
      if (!found) continue;
      // The key is the union_rowid column of the derived table, not rowid, because a derived
      // table's row may come from either the base or the adds table.
      const std::u16string key = db_query_table_qualifier(inst, s->common.layer, q->tables[t]) + u".union_rowid";
      OraLongColumn column;
      column.column = i;
      column.key = key_position(longs.get(), key);
      const std::u16string selected = db_name_needs_quotes(found->name) ? db_quote_identifier(found->name) : found->name;
      // A ROWID names its table's row: the base table's, else the adds table's.
      column.sql = u"SELECT " + selected + S_long_column_from(table.owner + u"." + table.table) +
                   S_long_column_where(u"");
      // The second statement reads the same column from the adds table, whose name is made from
      // the registration id and the owner. It is built now so that the read can fall back to it
      // without looking anything up.
      column.adds_sql = u"SELECT " + selected +
                        S_long_column_from(db_make_adds_table_name(v->entries[size_t(t)].registration_id,
                                                                   table.owner.c_str())) +
                        S_long_column_where(u"");
      column.versioned = true;
      column.name = found->name;
      column.nullable = found->nullable;
      longs->columns.push_back(std::move(column));
    }
    if (longs->columns.empty()) return 0;
    db_long_columns_free(s->sql_text.long_columns);
    s->sql_text.long_columns = longs.release();
    // Tells the caller whether the records number the positions of the expanded list.
    expanded->used = star;
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

void S_long_column_keys(DB_STREAM* s) {
  // Must run once the layout of the select list is settled, because the position is copied and
  // does not follow later changes.
  if (OraLongColumns* longs = s->sql_text.long_columns)
    longs->key_position = s->sql_text.layout.position(OraSelectItem::LongKey);
}

namespace {

// One statement's read of the value on the key's row: *found false when it has no row.
int32_t read_long_value(DB_STREAM* s, const std::u16string& sql, const std::u16string& key,
                        std::vector<uint8_t>* whole, bool* is_null, bool* found) {
  // The outputs are reset first, so a failure never leaves the previous value's bytes in the
  // caller's buffer.
  whole->clear();
  *is_null = false;
  *found = true;
  DB_INSTANCE* inst = s->common.instance;
  DB_VYA vya;
  if (int32_t rc = db_vya_init(inst, &vya)) return rc;
  vya.bind_count = 1;
  vya.define_count = 1;
  // The DBMS error is copied to the stream before the statement is freed, as it is read through
  // that statement. Failures reported this way return QO_DB_IO_ERROR whatever the DBMS code was.
  auto failed = [&](const char* what) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, what, vya.last_status);
    DB_OCI_ERROR e;
    db_vya_get_error(&e, &vya);
    db_stream_set_dbms_error(s, &e);
    db_vya_free(&vya);
    return QO_DB_IO_ERROR;
  };
  // A local copy, because the bind takes a writable pointer and OCI reads the buffer at execute
  // time, so it has to live until then.
  std::u16string bound = key;
  int16_t ind = 0;
  int32_t rc = db_stream_prepare_stmt(s, &vya, sql.c_str());
  if (rc != 0) {
    db_vya_free(&vya);
    return rc;
  }
  // The length is in bytes and includes the terminator SQLT_STR needs: a row id of 18 characters
  // gives (18 + 1) * 2 = 38.
  if (db_vya_bind_by_name(&vya, ":rowid0", bound.data(), int32_t((bound.size() + 1) * 2), SQLT_STR, nullptr,
                          nullptr) != 0)
    return failed("db_long_column_read OCI Bind (rowid0) Error (%d).\n");
  // The define names no buffer of its own; the piece loop supplies one for each piece.
  if (db_vya_define_by_pos(&vya, 1, nullptr, 0, SQLT_LBI, &ind, nullptr, nullptr) != 0)
    return failed("db_long_column_read OCI Define Error (%d).\n");
  try {
    rc = db_vya_execute_stmt(&vya, 1, kExecDefault);
    std::vector<uint8_t> piece(size_t(DB_LONG_VALUE_PIECE));
    // Each round hands over the buffer, lets the fetch fill it and appends what arrived. length
    // goes in as the buffer's size and comes back as the bytes received, so a value of two and a
    // half pieces is appended as two full pieces and a half.
    while (rc == kLongPieceFollows) {
      uint32_t length = uint32_t(piece.size());
      if (db_vya_set_piece(&vya, piece.data(), length, &ind, &length, nullptr) != OCI_SUCCESS)
        return failed("db_long_column_read OCI Piece Error (%d).\n");
      rc = db_vya_fetch(&vya, 1);
      // The append comes before the status is tested again, so the last piece, whose fetch no
      // longer reports more to follow, is kept as well.
      whole->insert(whole->end(), piece.begin(), piece.begin() + std::min<size_t>(length, piece.size()));
    }
  } catch (const std::bad_alloc&) {
    db_vya_free(&vya);
    return QO_OUT_OF_MEMORY;
  }
  // A null value and a missing row both come back as null with status 0. Only the missing row
  // clears *found, which is what lets db_long_column_read try the adds table.
  if (rc == kLongNoData || ind == -1) {
    whole->clear();
    *is_null = true;
    *found = rc != kLongNoData;
    rc = 0;
  }
  if (rc != 0) return failed("db_long_column_read OCI Fetch Error (%d).\n");
  db_vya_free(&vya);
  return 0;
}

}  // namespace

int32_t db_long_column_read(DB_STREAM* s, const OraLongColumn& column, const std::u16string& key,
                            std::vector<uint8_t>* whole, bool* is_null) {
  bool found = false;
  // The base table is asked first. A row that exists there with a null value counts as found, so
  // the adds table is not tried for it.
  if (int32_t rc = read_long_value(s, column.sql, key, whole, is_null, &found)) return rc;
  // No row: a versioned column's row is the adds table's; else the row went since it
  // was fetched, and its value reads as null.
  if (!found && column.versioned) return read_long_value(s, column.adds_sql, key, whole, is_null, &found);
  return 0;
}

// Deleting a null pointer does nothing, so the places that install a new set can call this without
// checking for an old one.
void db_long_columns_free(OraLongColumns* columns) { delete columns; }

}  // namespace vyr::ora
