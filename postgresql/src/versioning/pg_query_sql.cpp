/*
 * Builds the text of a PostgreSQL select statement from a PgQuery, together with the list of
 * parameters that its markers bind. db_query_build_statement drives the work: it clears earlier
 * results, checks the caller's fragments, finds the layer's table and the aliased tables, then
 * builds the select list, the from clause and the where clause. These steps share their state
 * through the PgQuery, so their order matters: the where clause counts its markers from the
 * parameters the from clause has placed. A table with an alias in the state selection is read
 * through its versioned view, and names that refer to it are rewritten to the alias. A separate
 * catalogue query lists a table's columns and marks the geometry ones.
 */
#include "versioning/pg_query_sql.h"

#include <algorithm>
#include <cstdlib>

#include "connection/pg_db_stream.h"
#include "statement/pg_cursor.h"
#include "statement/pg_names.h"
#include "statement/pg_renumber.h"
#include "tables/pg_table_util.h"
#include "connection/pg_text.h"
#include "vyr/errors.h"

namespace vyr::pg {
namespace {

using U = std::u16string;

constexpr int32_t kLogRowidTypes = 0x6;  // log types 2 and 4 need the row-id column
// Compared with kwx_to_date to pick the current rows of an archiving table.
constexpr char16_t kArchiveOpenEnd[] = u"9999-12-31 23:59:59";

// Folds ASCII letters only; other characters, accented letters included, pass through unchanged.
// The text is taken by value, so the caller's string stays as it was.
U lower_query_text(U s) {
  for (char16_t& c : s)
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
  return s;
}

bool query_ieq(const U& a, const U& b) { return lower_query_text(a) == lower_query_text(b); }

// Strips blanks and tabs, not line breaks. The end index stops at the start index, so a text of
// blanks alone gives an empty string.
U trim(const U& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == u' ' || s[b] == u'\t')) ++b;
  while (e > b && (s[e - 1] == u' ' || s[e - 1] == u'\t')) --e;
  return s.substr(b, e - b);
}

// A column expression: an optional function around it and the name's parts.
struct ColumnExpr {
  U function;  // empty when none
  U inner;     // what the function is applied to, or the whole expression
  std::vector<U> parts;
  bool star = false;
  U name() const { return parts.empty() ? U() : parts.back(); }
  U table() const { return parts.size() >= 2 ? parts[parts.size() - 2] : U(); }
};

// Splits "sum(t.len)" into function "sum", inner "t.len" and parts "t" and "len". What follows the
// last ")" is not kept, so a caller that cares about a cast such as "::int" must look at the
// written text again.
ColumnExpr split_column(const U& text) {
  ColumnExpr e;
  U t = trim(text);
  size_t open = t.find(u'(');
  size_t close = t.rfind(u')');
  // A "(" at position 0 has no name before it, so "(a)" is taken as a plain expression.
  if (open != U::npos && close != U::npos && close > open && open > 0) {
    bool ident = true;
    // Everything before the "(" must be name characters. "a + f(b)" fails on the blank, so it gets
    // no function and its inner text is the whole expression.
    for (size_t i = 0; i < open; ++i) {
      char16_t c = t[i];
      if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_'))
        ident = false;
    }
    if (ident) {
      e.function = t.substr(0, open);
      e.inner = trim(t.substr(open + 1, close - open - 1));
    }
  }
  if (e.function.empty()) e.inner = t;
  e.parts = db_query_split_name(e.inner);
  // True for "*" and "t.*", and also for the argument of "count(*)"; callers test the function as
  // well when they mean a plain star.
  e.star = !e.parts.empty() && e.parts.back() == u"*";
  return e;
}

}  // namespace

// Splits at dots outside double quotes and leaves the quotes in the parts: "a.b".roads gives the
// two parts "a.b", still quoted, and roads. The result has at least one part, an empty one for an
// empty name, which is why callers may use back() without a test.
std::vector<std::u16string> db_query_split_name(const std::u16string& name) {
  std::vector<U> parts;
  U cur;
  bool quoted = false;
  for (char16_t c : name) {
    if (c == u'"') quoted = !quoted;
    if (c == u'.' && !quoted) {
      parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  parts.push_back(cur);
  return parts;
}

namespace {

// Whether the query table as written names the layer's table.
bool is_layer_table(const PgQuery& q, const U& written) {
  if (q.layer_table.empty()) return false;
  std::vector<U> p = db_query_split_name(lower_query_text(written));
  // Compared from the right: the table name must match, then the owner and the database, but only
  // as far as they were written. A bare "roads" therefore matches the layer whatever its owner.
  if (!query_ieq(p.back(), q.layer_table)) return false;
  if (p.size() >= 2 && !query_ieq(p[p.size() - 2], q.layer_owner)) return false;
  if (p.size() >= 3 && !q.layer_db.empty() && !query_ieq(p[0], q.layer_db)) return false;
  return true;
}

// The alias of query table `index`, empty when it is read plainly.
U table_alias(const PgQuery& q, size_t index) {
  // A registration id of 0 marks an entry without a versioned read. An empty result is the sign
  // used throughout for a table that is read directly, and a non-empty one proves that
  // state_select and its tables exist.
  const DB_STATE_SELECT* ss = q.state_select;
  if (!ss || !ss->tables || int32_t(index) >= ss->table_count || ss->tables[index].registration_id == 0) return U();
  return U(ss->tables[index].alias);
}

// The qualifier of the layer's table: its alias, or the table as it was written.
U layer_qualifier(const PgQuery& q) {
  if (q.layer_table_index >= 0) {
    U alias = table_alias(q, size_t(q.layer_table_index));
    if (!alias.empty()) return alias;
    return lower_query_text(q.tables[size_t(q.layer_table_index)]);
  }
  // Reached only when the layer's table is not among the query's tables, since an index of 0 or
  // more has returned above.
  switch (q.qual_level) {
    case 4: return q.layer_db + u"." + q.layer_owner + u"." + q.layer_table;
    case 3: return q.layer_owner + u"." + q.layer_table;
    default: return q.layer_table;
  }
}

U postgis_shape_item(const PgQuery& q, const U& qualifier, const U& column) {
  // With schema "public", qualifier "bob.roads", column "shape" and unknown_srid 0 the item is
  // public.st_asewkb(public.ST_setSRID(bob.roads.shape,0)) AS shape. Without a schema the
  // functions are found by the session's search path. The AS keeps the column's own name on the
  // result.
  const U schema = q.postgis.empty() ? U() : q.postgis + u".";
  return schema + u"st_asewkb(" + schema + u"ST_setSRID(" + qualifier + u"." + column + (q.unknown_srid == 0 ? u",0)) AS " : u",-1)) AS ") +
         column;
}

int shape_item(const PgQuery& q, U* out) {
  U qual = layer_qualifier(q);
  // The PostGIS flag is tested first, so it wins if both are set. Any other storage has no select
  // form here and fails the build.
  if (q.storage & PG_STORAGE_POSTGIS)
    *out = postgis_shape_item(q, qual, q.layer_column);
  else if (q.storage & PG_STORAGE_ST_GEOMETRY)
    *out = qual + u"." + q.layer_column;
  else
    return QO_UNSUPPORTED_STORAGE;
  return 0;
}

bool single_table(const PgQuery& q) { return q.tables.size() == 1 && q.joins.empty(); }

// Index of the query table a written table name denotes, or -1.
int32_t table_index_of(const PgQuery& q, const U& written) {
  std::vector<U> want = db_query_split_name(lower_query_text(written));
  for (size_t i = 0; i < q.tables.size(); ++i) {
    std::vector<U> have = db_query_split_name(lower_query_text(q.tables[i]));
    if (have.back() != want.back()) continue;
    // Owners are compared only when both names carry one; a bare wanted name matches a qualified
    // table by its name alone.
    if (want.size() >= 2 && have.size() >= 2 && want[want.size() - 2] != have[have.size() - 2]) continue;
    // The listed table is bare, so it counts as the current user's: "bob.roads" finds "roads" when
    // the user is bob, but "ann.roads" does not.
    if (want.size() >= 2 && have.size() < 2 && want[want.size() - 2] != lower_query_text(q.user)) continue;
    return int32_t(i);
  }
  return -1;
}

// The log file's registered table, as an alias when it is read through a view.
U log_table_qualified(const PgQuery& q) {
  const DB_REGINFO& r = q.log.reginfo;
  U out;
  if (r.database_name[0]) out = U(r.database_name) + u".";
  out += U(r.owner) + u"." + U(r.table_name);
  int32_t i = table_index_of(q, out);
  if (i >= 0) {
    U alias = table_alias(q, size_t(i));
    if (!alias.empty()) return alias;
  }
  return out;
}

// Callers pass one less than the number of parts to drop the column: "bob", "roads", "id" with
// count 2 gives "bob.roads". A count of 0 gives an empty text.
U join_parts(const std::vector<U>& parts, size_t count) {
  U t;
  for (size_t i = 0; i < count; ++i) t += (i ? u"." : u"") + parts[i];
  return t;
}

// The row-id column written for QO_ROW_ID.
int rowid_item(const PgQuery& q, const ColumnExpr& e, const U& written, U* out) {
  if (!q.registration) return QO_NO_VYR_ROWID_COLUMN;
  int32_t index = -1;
  if (e.parts.size() >= 2) {
    index = table_index_of(q, join_parts(e.parts, e.parts.size() - 1));
  } else if (q.layer_table_index >= 0) {
    index = q.layer_table_index;
  } else if (q.tables.size() == 1) {
    index = 0;
  } else {
    // The pseudo column must resolve to exactly one table with a layer.
    int32_t found = 0;
    for (size_t t = 0; t < q.tables.size(); ++t) {
      DB_REGINFO reg{};
      if (q.registration(q.tables[t], &reg) == 0 && (reg.object_flags & DB_REG_LAYER)) index = int32_t(t), ++found;
    }
    // No layer leaves the name unresolved and two make it ambiguous; both are refused here.
    if (found != 1) return QO_NO_OUTPUT_BUFFER;
  }
  if (index < 0) return QO_NO_OUTPUT_BUFFER;
  DB_REGINFO reg{};
  int rc = q.registration(q.tables[size_t(index)], &reg);
  // An unregistered table is no failure of the lookup: it goes on with no row-id column, so the
  // caller gets QO_NO_VYR_ROWID_COLUMN instead.
  if (rc != 0 && rc != QO_TABLE_NOREGISTERED) return rc;
  bool has_rowid = rc == 0 && (reg.object_flags & DB_REG_ROWID_COLUMN) && reg.rowid_column[0];
  U alias = table_alias(q, size_t(index));
  if (!alias.empty()) {
    if (!has_rowid) {
      // A layer without a registered row-id column: its spatial column stands in.
      if (rc == 0 && (reg.object_flags & DB_REG_LAYER) && int32_t(index) == q.layer_table_index &&
          !q.layer_column.empty()) {
        *out = alias + u"." + q.layer_column + u" " + written;
        return 0;
      }
      return QO_NO_VYR_ROWID_COLUMN;
    }
    *out = alias + u"." + U(reg.rowid_column) + u" AS " + written;
    return 0;
  }
  if (!has_rowid) return QO_NO_VYR_ROWID_COLUMN;
  *out = U(reg.owner) + u"." + U(reg.table_name) + u"." + U(reg.rowid_column) + u" AS " + written;
  return 0;
}

bool query_archive_column(const U& name) {
  U n = lower_query_text(name);
  // Tests prefixes, so a name with a suffix, such as kwx_to_date_1, counts as an archive column
  // too. The first test uses 12 of the 13 characters, that is "kwx_from_dat".
  return n.rfind(U(u"kwx_from_date").substr(0, 12), 0) == 0 || n.rfind(u"kwx_to_date", 0) == 0 ||
         n.rfind(u"kwx_archive_oid", 0) == 0 || n.rfind(u"kwx_geomattr_data", 0) == 0;
}

bool ident_char(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
         c == u'"' || c > 0x7f;
}

}  // namespace

// The alias that should qualify a column, or empty when the column can stay as written. An
// unqualified column belongs to the only table, or among several tables to the layer's table; a
// qualified one is looked up by everything before its last part.
U db_query_alias_column(const PgQuery& q, const std::vector<U>& parts) {
  if (!q.uses_aliases || parts.empty()) return U();
  if (parts.size() == 1) {
    if (q.tables.size() == 1) return table_alias(q, 0);
    return q.layer_table_index >= 0 ? table_alias(q, size_t(q.layer_table_index)) : U();
  }
  int32_t i = table_index_of(q, join_parts(parts, parts.size() - 1));
  return i >= 0 ? table_alias(q, size_t(i)) : U();
}

// Leaves a trailing ", " like the other select items; db_query_build_select_list blanks the last
// comma at its end.
void db_query_add_star_column(const PgQuery& q, size_t table_index, U& text) {
  U alias = table_alias(q, table_index);
  std::vector<U> p = db_query_split_name(lower_query_text(q.tables[table_index]));
  U qual = !alias.empty() ? alias : p.back();
  if (alias.empty() && p.size() == 2) qual = p[0] + u"." + p[1];
  if (alias.empty() && p.size() >= 3) qual = p[0] + u"." + p[1] + u"." + p[2];
  text += u" " + qual + u".*, ";
}

// Writes the columns one by one instead of a star, because geometry columns must be wrapped as
// EWKB. Without an alias the qualifier is the layer's owner and table, so an unaliased table
// passed here must be the layer's.
int db_table_list_select_columns(const PgQuery& q, size_t table_index, U& text) {
  if (!q.table_columns) return QO_OPERATION_NOT_AVAILABLE;
  std::vector<PgTableColumn> cols;
  if (int rc = q.table_columns(q.tables[table_index], &cols)) return rc;
  U alias = table_alias(q, table_index);
  U qual = !alias.empty() ? alias : q.layer_owner + u"." + q.layer_table;
  for (const PgTableColumn& c : cols) text += u" " + (c.geometry ? postgis_shape_item(q, qual, c.name) : qual + u"." + c.name) + u", ";
  return 0;
}

int db_query_build_select_list(PgQuery& q, bool add_shape, bool add_rowid, bool add_logid) {
  U& text = q.select_text;
  text = u"select ";
  if (!q.prefix.empty()) text += q.prefix + u" ";
  // Each item ends in ", ", which lets later steps append without knowing whether they come first
  // or last.
  auto item = [&](const U& s) { text += u" " + s + u", "; };
  // A copy, because a star may be expanded below; q.columns keeps the caller's list for the next
  // build.
  std::vector<U> columns = q.columns;

  // An archiving table queried with "*" shows its current columns without the archive ones.
  if (columns.size() == 1 && trim(columns[0]) == u"*" && single_table(q) && q.registration && q.table_columns) {
    DB_REGINFO reg{};
    if (q.registration(q.tables[0], &reg) == 0 && (reg.object_flags & DB_REG_ARCHIVING) &&
        !(reg.object_flags & DB_REG_MULTIVERSION)) {
      std::vector<PgTableColumn> cols;
      if (int rc = q.table_columns(q.tables[0], &cols)) return rc;
      columns.clear();
      for (const PgTableColumn& c : cols)
        if (!query_archive_column(c.name)) columns.push_back(c.name);
    }
  }

  bool shape_in_list = false, star_expanded_aliased = false;
  int32_t user_columns = 0;
  for (const U& written : columns) {
    ColumnExpr e = split_column(written);
    U name = e.name();
    ++user_columns;
    if (e.function.empty() && query_ieq(name, u"QO_ROW_ID")) {
      U it;
      if (int rc = rowid_item(q, e, written, &it)) return rc;
      item(it);
      continue;
    }
    // An unqualified name is taken to belong to the layer's table. For "bob.roads.shape" the test
    // is made on "bob.roads".
    bool names_layer_table = e.parts.size() < 2 || is_layer_table(q, join_parts(e.parts, e.parts.size() - 1));
    if (e.function.empty() && !q.layer_column.empty() && !e.star && query_ieq(name, q.layer_column) && names_layer_table) {
      shape_in_list = true;  // written once, after the other columns
      --user_columns;
      continue;
    }
    // The star already brings the shape, so shape_selected is set to keep the shape from being
    // added again below.
    if (e.function.empty() && e.star && names_layer_table && q.storage & PG_STORAGE_ST_GEOMETRY) {
      item(layer_qualifier(q) + u".*");
      q.shape_selected = true;
      continue;
    }
    if (e.function.empty() && e.star && names_layer_table && q.storage & PG_STORAGE_POSTGIS) {
      // Every table of the list: the layer's column by column, its shape as EWKB.
      for (size_t t = 0; t < q.tables.size(); ++t) {
        if (int32_t(t) != q.layer_table_index) {
          U alias = table_alias(q, t);
          item((alias.empty() ? lower_query_text(q.tables[t]) : alias) + u".*");
          continue;
        }
        if (int rc = db_table_list_select_columns(q, t, text)) return rc;
        if (!table_alias(q, t).empty()) star_expanded_aliased = true;
      }
      q.shape_selected = true;
      continue;
    }
    // A bare star over several tables with a log file is written as one star for each table, under
    // its alias if it has one.
    if (e.function.empty() && e.parts.size() == 1 && e.star && q.tables.size() > 1 && q.has_log) {
      for (size_t t = 0; t < q.tables.size(); ++t) {
        U alias = table_alias(q, t);
        item((alias.empty() ? lower_query_text(q.tables[t]) : alias) + u".*");
      }
      continue;
    }
    if (e.function.empty() && e.parts.size() == 1 && e.star && single_table(q) && q.layer_table.empty()) {
      db_query_add_star_column(q, 0, text);
      continue;
    }
    if (q.uses_aliases) {
      U alias = db_query_alias_column(q, e.parts);
      // A star, or a column without an alias, leaves this block and is written unchanged at the
      // end of the loop.
      if (!alias.empty() && !e.star) {
        U aliased = alias + u"." + name;
        if (e.function.empty())
          item(aliased);
        else if (query_ieq(e.function, u"count"))
          item(e.function + u"(" + aliased + u")::int");
        else
          item(e.function + u"(" + aliased + u")");
        continue;
      }
    } else if (single_table(q) && query_ieq(e.function, u"count") && e.parts.size() == 1) {
      // A cast written by the caller is kept: "count(*)::bigint" has "::" after its last ")" and
      // goes out as it is, while "count(*)" becomes "count(*)::int".
      size_t close = written.rfind(u')');
      if (close == U::npos || written.find(u"::", close) == U::npos) {
        item(e.function + u"(" + e.inner + u")::int");
        continue;
      }
    }
    item(written);
  }

  // Naming the shape column several times still gives one item, placed after the other listed
  // columns.
  if (shape_in_list) {
    U it;
    if (int rc = shape_item(q, &it)) return rc;
    item(it);
    q.shape_selected = true;
  }
  // Counts the columns added from here on that the caller did not list. They come in a fixed
  // order: row id, log column, shape, geometry attributes. A shape the caller named was written
  // above and is not counted.
  q.hidden_columns = 0;
  if (add_rowid && q.has_log && (q.log_select_flags & kLogRowidTypes)) {
    text += u" (" + log_table_qualified(q) + u"." + U(q.log.reginfo.rowid_column) + u"), ";
    q.rowid_added = true;
    ++q.hidden_columns;
  }
  if (add_logid && q.has_log && (q.log.flags & DB_LOG_USER_COLUMN)) {
    item(log_table_qualified(q) + u"." + U(q.log.column_name));
    q.logid_added = true;
    ++q.hidden_columns;
  }
  if (add_shape && !q.shape_selected) {
    U it;
    if (int rc = shape_item(q, &it)) return rc;
    item(it);
    // shape_extra tells a shape added here from one the caller asked for; shape_selected is set in
    // both cases.
    q.shape_selected = q.shape_extra = true;
    ++q.hidden_columns;
  }
  // The attributes go with a shape, so they are added only when one is selected. This must follow
  // the shape step, which may have just set the flag.
  if ((q.storage & PG_STORAGE_POSTGIS) && q.geomattr && q.shape_selected) {
    item(layer_qualifier(q) + u".KWX_GEOMATTR_DATA");
    q.geomattr_added = true;
    ++q.hidden_columns;
  }
  (void)star_expanded_aliased;
  // The text ends in ", " after the last item, so the comma is the second character from the end.
  // It becomes a blank, which also separates the list from "from".
  size_t n = text.size();
  if (n >= 2 && text[n - 2] == u',') text[n - 2] = u' ';
  return 0;
}

int db_query_add_from_table(PgQuery& q, U& text, const U& table, bool parenthesised) {
  U name = lower_query_text(table);
  int32_t index = table_index_of(q, name);
  if (parenthesised) text += u" (";
  // The position of the "(" when one was written. Text is only appended after it, so the index
  // stays valid until the bracket is closed or blanked.
  size_t open = text.size() - 1;
  bool added_xml = false;
  if (index >= 0 && !table_alias(q, size_t(index)).empty()) {
    if (!q.versioned_view) return QO_OPERATION_NOT_AVAILABLE;  // the versioned SQL plugs in here
    // The lineage parameters go to one table: the only one, or the layer's table among several.
    bool lineage = q.tables.size() == 1 || index == q.layer_table_index;
    U view;
    std::vector<PgQueryParam> placed;
    int rc = q.versioned_view(q, size_t(index), lineage, !trim(q.where).empty(), &view, &placed);
    if (rc != 0) return rc;
    text += u" " + view + u" ";
    // Appended in the order the views enter the text, so the tables must be written in the order
    // their markers are to be counted.
    q.params.insert(q.params.end(), placed.begin(), placed.end());
    if (lineage) q.lineage_params = true;
    q.state_params += int32_t(placed.size());
  } else {
    // A table named without its schema is the current user's, as its registration is
    // found: named so, whatever the session's search path puts first.
    const bool bare = db_query_split_name(name).size() == 1 && !q.user.empty() &&
                      db_identifier_ok(lower_query_text(q.user)) && db_identifier_ok(name);
    text += u" " + (bare ? lower_query_text(q.user) + u"." + name : name) + u" ";
    // The searched XML columns of a plain table: its documents that match, by their
    // document table or by the log file of their ids (a versioned table's view applies
    // them inside).
    std::vector<int64_t> joined;
    // Only filters of this table that are not native are joined here. db_query_build_where later
    // adds their conditions against the names joined in this loop.
    for (const PgXmlFilter& f : q.xml_filters) {
      if (f.table_index != index || index < 0 || f.native) continue;
      if (!f.condition.empty()) {
        bool again = false;
        for (int64_t id : joined) again = again || id == f.column_id;
        if (again) continue;  // one join serves every search of the column
        joined.push_back(f.column_id);
        text += u" INNER JOIN " + f.doc_table + u" ON " + f.doc_table + u".vyr_xml_id = " + name + u"." + f.column + u" ";
      } else {
        // The column id keeps the aliases of several log joins apart: column 12 is joined as
        // XLF_12, and the where clause uses that same name for the data-id test.
        const U alias = u"XLF_" + widen(std::to_string(f.column_id).c_str());
        text += u" INNER JOIN " + f.log_data_table + u" " + alias + u" ON " + name + u"." + f.column + u" = " + alias +
                u".vyr_row_id ";
      }
      added_xml = true;
    }
  }
  // The "(" of the parenthesised form closes after XML joins, else becomes a blank.
  if (parenthesised) {
    if (added_xml) text += u")";
    else text[open] = u' ';
  }
  return 0;
}

// A cross join takes no hint. An unknown kind is refused before anything is appended.
int db_query_append_join_keyword(U& text, int32_t kind, const U& hint) {
  switch (kind) {
    case DB_JOIN_INNER: text += u" INNER " + hint + u" JOIN "; break;
    case DB_JOIN_LEFT_OUTER: text += u" LEFT OUTER " + hint + u" JOIN "; break;
    case DB_JOIN_RIGHT_OUTER: text += u" RIGHT OUTER " + hint + u" JOIN "; break;
    case DB_JOIN_FULL_OUTER: text += u" FULL OUTER " + hint + u" JOIN "; break;
    case DB_JOIN_CROSS: text += u" CROSS JOIN "; break;
    default: return QO_INVALID_PARAM_VALUE;
  }
  return 0;
}

int db_query_build_join_list(PgQuery& q, U& text) {
  for (size_t i = 0; i < q.joins.size(); ++i) {
    const PgQueryJoin& j = q.joins[i];
    // An item without a left side continues the chain before it, as in "a INNER JOIN b ... LEFT
    // OUTER JOIN c". One with a left side starts a new chain, set off by a comma unless it is the
    // first.
    if (j.left_kind != DB_JOIN_ITEM_NONE) {
      if (i > 0) text += u",";
      if (j.left_kind == DB_JOIN_ITEM_LITERAL)
        text += u" " + j.left + u" ";
      else if (int rc = db_query_add_from_table(q, text, j.left, false))
        return rc;
    }
    if (int rc = db_query_append_join_keyword(text, j.join_kind, j.hint)) return rc;
    if (j.right_kind == DB_JOIN_ITEM_LITERAL)
      text += u" " + j.right + u" ";
    else if (j.right_kind == DB_JOIN_ITEM_TABLE)
      if (int rc = db_query_add_from_table(q, text, j.right, true)) return rc;
    // No ON is added, so the condition must bring its own. It is copied first, because the alias
    // rewriting changes the text and q.joins must stay as the caller gave it.
    if (j.join_kind != DB_JOIN_CROSS && !j.condition.empty()) {
      U condition = j.condition;
      if (q.uses_aliases)
        if (int rc = db_where_clause_apply_aliases(q, condition)) return rc;
      text += u" " + condition + u" ";
    }
  }
  return 0;
}

int db_query_build_from(PgQuery& q, int32_t* state_params) {
  U& text = q.from_text;
  text = u"from ";
  q.state_params = 0;
  // The where clause tests the same three flags before it refers to LF_. The two conditions must
  // stay alike, or the statement names a table it does not list.
  if (q.has_log && q.log_restricts && !q.log_in_view) {
    U data = q.log.data_owner[0] ? U(q.log.data_owner) + u"." + U(q.log.data_table) : U(q.log.data_table);
    text += u" " + data + u" LF_,";
  }
  // Stays -1 when the key set is inactive or joined here as KS; the where clause adds the KS
  // condition only for -1.
  q.keyset_in_view = -1;
  if (q.keyset.active) {
    int32_t i = table_index_of(q, q.keyset.query_table);
    if (i >= 0 && !table_alias(q, size_t(i)).empty()) {
      q.keyset_in_view = i;  // applied inside that table's versioned view
    } else {
      text += u" (SELECT DISTINCT " + q.keyset.keyset_column + u" FROM " + q.keyset.keyset_table +
              u" WHERE keyset_id = ?) KS,";
      // Recorded before the tables add their own parameters, since the KS subquery stands ahead of
      // them in the text.
      q.params.push_back({PG_QP_KEYSET, PG_CT_INTEGER, 4, -1});
    }
  }
  if (!q.joins.empty()) {
    if (int rc = db_query_build_join_list(q, text)) return rc;
  } else {
    for (const U& t : q.tables) {
      if (int rc = db_query_add_from_table(q, text, t, false)) return rc;
      text += u",";
    }
    // Blanks the comma after the last table. This relies on at least one table, which
    // db_query_build_statement checks beforehand.
    text.back() = u' ';
  }
  if (state_params) *state_params = q.state_params;
  return 0;
}

namespace {

// PostgreSQL folds unquoted names to lower case; a qualifier behind a name character
// (quotes and non-ASCII letters included) is part of that name.
const vyr::common::SqlNameRule& pg_name_rule() {
  static const vyr::common::SqlNameRule rule{[](const U& s) { return lower_query_text(s); }, ident_char};
  return rule;
}

}  // namespace

std::vector<PgAliasPrefix> db_query_build_alias_prefixes(const PgQuery& q) {
  std::vector<vyr::common::SqlAliasedTable> tables;
  for (size_t i = 0; i < q.tables.size(); ++i) {
    U alias = table_alias(q, i);
    if (alias.empty()) continue;
    std::vector<U> p = db_query_split_name(q.tables[i]);
    vyr::common::SqlAliasedTable t;
    t.table = p.back();
    // A table written without an owner gets the current user, the same assumption that
    // table_index_of makes.
    t.owner = p.size() >= 2 ? p[p.size() - 2] : q.user;
    if (p.size() >= 3) {
      t.database = p[0];
      t.current_database = query_ieq(p[0], q.current_db);
    }
    t.alias = alias;
    tables.push_back(std::move(t));
  }
  return vyr::common::db_sql_alias_prefixes(tables, pg_name_rule());
}

// Changes the text in place. The prefixes are built again on each call, so the result follows the
// present tables and aliases.
int db_where_clause_apply_aliases(const PgQuery& q, U& text) {
  vyr::common::db_sql_apply_alias_prefixes(db_query_build_alias_prefixes(q), pg_name_rule(), text);
  return 0;
}

int db_query_build_where(DB_INSTANCE* /*inst*/, PgQuery& q, int32_t caller_params, const PgParamInfo* caller_defs) {
  U where = q.where;
  size_t b = 0;
  while (b < where.size() && (where[b] == u' ' || where[b] == u'\t')) ++b;
  where = where.substr(b);
  // The caller may write the clause with or without the keyword; it is dropped here because the
  // text is wrapped in " where ( ... )" below.
  if (lower_query_text(where.substr(0, 6)) == u"where ") where = where.substr(6);
  if (trim(where).empty()) where.clear();

  // Counts the parameters taken by the key set and the versioned views, so the from clause has to
  // be built first.
  int32_t placed = int32_t(q.params.size());
  std::vector<PgQueryParam> caller;
  if (caller_params > 0 && !where.empty()) {
    // Each marker binds the value it names: "$2 ... $1" keeps its order, "$1" twice
    // binds one value twice.
    U placed_text;
    std::vector<int32_t> named;
    int32_t highest = 0;
    if (int rc = db_sql_place_caller_markers(where.c_str(), placed, &placed_text, &named, &highest)) return rc;
    if (highest > caller_params) return QO_INVALID_PARAM_VALUE;  // more markers than values
    where = placed_text;
    // v is the index of the caller's value and of its definition. A value named twice gets two
    // entries with the same index, and parameters that are not the caller's carry -1 there.
    // Without definitions the type and size are 0.
    for (int32_t v : named)
      caller.push_back({PG_QP_CALLER, caller_defs ? caller_defs[v].type : 0, caller_defs ? caller_defs[v].size : 0, v});
  }
  if (q.uses_aliases && !where.empty())
    if (int rc = db_where_clause_apply_aliases(q, where)) return rc;

  U& text = q.where_text;
  text.clear();
  if (!where.empty()) text = u" where (" + where + u")";
  // Starts the clause when nothing has been written yet, otherwise continues it with the given
  // word.
  auto connective = [&](const char16_t* lower_form) { text += text.empty() ? U(u" where ") : U(lower_form); };

  bool log_marker = false;
  if (q.has_log && q.log_restricts && !q.log_in_view) {
    U id_column = q.log_select_flags == 3 ? U(q.log.column_name) : U(q.log.reginfo.rowid_column);
    // Ends in the ")" that closes the bracket each branch below opens before it.
    U row_side = u" LF_.vyr_row_id = " + lower_query_text(q.log.table_name) + u"." + id_column + u" )";
    if (q.uses_aliases) row_side = u" LF_.vyr_row_id = " + log_table_qualified(q) + u"." + id_column + u" )";
    if ((q.log.flags & DB_LOG_STANDALONE) && q.log_rows < 1) {
      // An empty stand-alone log file: joined without a data-id condition.
      connective(u" and ");
      text += u" (";
    } else {
      U marker = u"$" + widen(std::to_string(placed + int32_t(caller.size()) + 1).c_str());
      if (where.empty()) {
        connective(u" and ");
        text += u" ( LF_.logfile_data_id = " + marker + u" and ";
      } else {
        // Replaces the text set above rather than adding to it, so that the log condition stands
        // ahead of the caller's clause.
        text = u" where ( LF_.logfile_data_id = " + marker + u" ) and (" + where + u") and ( ";
      }
      log_marker = true;
    }
    text += row_side;
  }
  // Markers in text order: the log file's data id comes before the caller's clause.
  if (log_marker) q.params.push_back({PG_QP_LOG_DATA_ID, PG_CT_INTEGER, 4, -1});
  q.params.insert(q.params.end(), caller.begin(), caller.end());

  if (q.keyset.active && q.keyset_in_view < 0) {
    text += text.empty() ? U(u" WHERE ") : U(u" AND ");
    text += u" (KS." + q.keyset.keyset_column + u" = " + lower_query_text(q.keyset.query_table) + u"." + q.keyset.query_column +
            u") ";
  }
  // XPath searches of plain tables (a versioned table's view joins its documents), and
  // those of native XML columns, which test the row's own value.
  std::vector<const U*> properties;
  for (const PgXmlFilter& f : q.xml_filters) {
    // Skips filters bound to no table, and those a versioned view has applied itself. Native
    // columns are kept even for a versioned table.
    if (f.table_index < 0 || (!f.native && !table_alias(q, size_t(f.table_index)).empty())) continue;
    if (f.property) {
      // Held back because property searches are joined by OR, while the other filters are added
      // one by one with AND. The pointers stay valid because q.xml_filters is not changed here.
      properties.push_back(&f.condition);
    } else if (!f.condition.empty()) {
      text += text.empty() ? U(u" WHERE ") : U(u" AND ");
      text += u"(" + f.condition + u")";
    } else if (f.log_has_data_id) {
      connective(u" and ");
      text += u" ( XLF_" + widen(std::to_string(f.column_id).c_str()) + u".logfile_data_id = " +
              widen(std::to_string(f.log_data_id).c_str()) + u" )";
    }
  }
  // The property searches: one of them is met.
  if (properties.size() == 1) {
    connective(u" and ");
    text += u" ( " + *properties[0] + u" )";
  } else if (properties.size() > 1) {
    // The outer brackets keep the ORs together, as in " and ( ( a ) OR ( b ))"; without them an
    // earlier AND would bind only to the first search.
    text += text.empty() ? U(u" where (") : U(u" and (");
    for (size_t i = 0; i < properties.size(); ++i) text += (i ? u" OR ( " : u" ( ") + *properties[i] + u" )";
    text += u")";
  }
  if (q.kind == DB_QUERY_KIND_ARCHIVE_CURRENT && q.registration && single_table(q)) {
    DB_REGINFO reg{};
    // A failed lookup or a table that is not archiving adds no condition and raises no error.
    if (q.registration(q.tables[0], &reg) == 0 && (reg.object_flags & DB_REG_ARCHIVING) && reg.owner[0]) {
      text += text.empty() ? U(u" WHERE kwx_to_date = ") : U(u" AND kwx_to_date = ");
      text += u" '" + U(kArchiveOpenEnd) + u"'";
    }
  }
  return 0;
}

int db_query_build_statement(DB_INSTANCE* inst, PgQuery& q, int32_t caller_params, const PgParamInfo* caller_defs,
                             bool add_shape, bool add_rowid, bool add_logid) {
  // Cleared before the first check, so a query that is refused early does not keep the statement
  // or parameters of an earlier build.
  q.select_text.clear(), q.from_text.clear(), q.where_text.clear(), q.statement.clear();
  q.params.clear();
  q.built = q.shape_selected = q.shape_extra = q.rowid_added = q.logid_added = q.geomattr_added = false;
  q.lineage_params = false;
  q.state_params = 0;
  q.hidden_columns = 0;
  if (q.tables.empty()) return QO_INVALID_PARAM_VALUE;

  // Caller fragments reach the statement as written: one statement, balanced.
  for (const U* f : {&q.where, &q.prefix, &q.postfix, &q.order})
    if (int rc = db_sql_fragment_check(*f)) return rc;
  for (const U& c : q.columns)
    if (int rc = db_sql_fragment_check(c)) return rc;
  for (const PgQueryJoin& j : q.joins)
    for (const U* f : {&j.condition, &j.hint, &j.left, &j.right})
      if (int rc = db_sql_fragment_check(*f)) return rc;

  // The first table that names the layer is used. This and the alias flags below must be settled
  // before the builders run, since they choose qualifiers by them.
  q.layer_table_index = -1;
  for (size_t i = 0; i < q.tables.size(); ++i)
    if (is_layer_table(q, q.tables[i])) {
      q.layer_table_index = int32_t(i);
      q.qual_level = int32_t(db_query_split_name(q.tables[i]).size());
      if (q.qual_level == 2) q.qual_level = 3;
      if (q.qual_level > 3) q.qual_level = 4;
      break;
    }
  q.uses_aliases = false;
  q.log_in_view = false;
  for (size_t i = 0; i < q.tables.size(); ++i) {
    if (table_alias(q, i).empty()) continue;
    q.uses_aliases = true;
    // state_select needs no null test here: a non-empty alias has shown that it and the entry at
    // this index exist.
    if (q.has_log && q.state_select->tables[i].registration_id == q.log.reginfo.registration_id)
      q.log_in_view = true;  // the view applies the log file itself
  }

  int rc = db_query_build_select_list(q, add_shape, add_rowid, add_logid);
  if (rc == 0) rc = db_query_build_from(q, nullptr);
  if (rc == 0) rc = db_query_build_where(inst, q, caller_params, caller_defs);
  // A copy takes the alias rewriting, so a second build starts again from the caller's postfix.
  U postfix = q.postfix;
  if (rc == 0 && q.uses_aliases && !postfix.empty()) rc = db_where_clause_apply_aliases(q, postfix);
  if (rc == 0 && q.paginate) {
    // Limit and offset come last, after the parameters of the from and where clauses, in this
    // order.
    q.params.push_back({PG_QP_LIMIT, PG_CT_INT64, 8, -1});
    q.params.push_back({PG_QP_OFFSET, PG_CT_INT64, 8, -1});
  }
  // A failure in any step leaves no partial text or parameters behind, and q.built is still false
  // from the reset above.
  if (rc != 0) {
    q.select_text.clear(), q.from_text.clear(), q.where_text.clear();
    q.params.clear();
    return rc;
  }
  q.statement = q.select_text + q.from_text + q.where_text;
  if (!postfix.empty()) q.statement += u" " + postfix;
  std::string utf8;
  utf8 = vyr::core::narrow(q.statement.c_str());
  log_print(inst, 1, "Select SQL << %s >>\n\n", utf8.c_str());
  q.built = true;
  return 0;
}

int db_table_columns_of(DB_INSTANCE* inst, const U& table, std::vector<PgTableColumn>* out) {
  VYRWCHAR db[PG_CURRENT_DB_LEN] = {}, owner[PG_OWNER_PART_LEN] = {}, tab[PG_TABLE_PART_LEN] = {};
  if (int rc = db_parse_table_name(inst, table.c_str(), inst->user_name, db, owner, tab)) return rc;
  DBCursor cur;
  PgParamDef defs[2] = {{PG_CT_NSTRING, 160}, {PG_CT_NSTRING, 160}};
  // The catalogue query skips system columns (attnum of 0 or less) and dropped ones, and keeps the
  // order of definition. A column counts as geometry by the name of its type, whatever schema the
  // type is in.
  int rc = cur.prepareWithParams(inst, nullptr,
                                 u"SELECT a.attname::text, (t.typname = 'geometry')::int FROM pg_attribute a "
                                 u"JOIN pg_class c ON c.oid = a.attrelid JOIN pg_namespace n ON n.oid = c.relnamespace "
                                 u"JOIN pg_type t ON t.oid = a.atttypid WHERE n.nspname = $1 AND c.relname = $2 "
                                 u"AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum",
                                 2, defs);
  if (rc == 0) rc = cur.setWString(1, 0, owner);
  if (rc == 0) rc = cur.setWString(2, 0, tab);
  if (rc == 0) rc = cur.execute();
  // No row at the first step means that no such table, or none with a column, was found, and this
  // is reported as a missing table. After the first row the same code is just the end of the list.
  if (rc == QO_NO_MORE_ROWS) return QO_TABLE_NOEXIST;
  // execute has already brought the first row, so the loop reads before it fetches. Columns are
  // appended to out as they are read, so an error midway leaves the earlier ones in it.
  while (rc == 0) {
    VYRWCHAR name[PG_COLUMN_PART_LEN * 2] = {};
    int ind = 0;
    int32_t geometry = 0;
    if ((rc = cur.getWString(1, &ind, name, PG_COLUMN_PART_LEN * 2)) != 0) break;
    if ((rc = cur.getInt(2, &ind, &geometry)) != 0) break;
    out->push_back({U(name), geometry != 0});
    rc = cur.fetch();
  }
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

}  // namespace vyr::pg
