/*
 * Assembles the SQL of a stream's layer query and, beside it, the list of its parameter markers.
 * Builder::run clears the results of an earlier build, checks the table names, then writes the
 * select list, the FROM list and the conditions in that order. The order matters: the select list
 * settles whether the row carries the layer's shape and which side tables it reads, and the FROM
 * list chooses its joins from that. Input and results share one MssLayerSql, while the counters of
 * a single build live in the Builder. The small functions ahead of it settle by which name or
 * alias a table is in scope.
 */
#include "stream/mss_layer_eflags.h"
#include "stream/mss_layer_sql.h"

#include "stream/mss_archive_diff.h"

#include <algorithm>
#include <string>

#include "catalog/mss_dbms.h"
#include "catalog/mss_layer_flags.h"
#include "catalog/mss_name_parse.h"
#include "catalog/mss_names.h"
#include "catalog/mss_object_names.h"
#include "stream/mss_column_defs.h"
#include "vyr/column_def.h"
#include "vyr/common/sql_alias_rewrite.h"
#include "vyr/common/sql_fragment.h"
#include "vyr/core/wstring.h"
#include "vyr/backend/registration.h"
#include "vyr/errors.h"
#include "vyr/shape/feature.h"

namespace vyr::sqlserver {

namespace {

using U = std::u16string;

// The size declared for the markers of the filter shape and its WKB, the largest a signed 32-bit
// size can hold.
constexpr int32_t kLongSize = 2147483647;
constexpr int32_t kLegacyLevel = 5;  // geography filters take WKB and SRID up to this level
// Bit of a log file's flags: its ids match the column named in the log itself, not the row id
// column of its registration (log_id_column).
constexpr int32_t kLogOwnColumn = 0x80;

// Names written bare that the feature or grid-index tables also have.
constexpr const char16_t* kColliding[] = {u"AREA", u"LEN", u"ENTITY", u"POINTS", u"NUMOFPTS",
                                          u"SP_FID", u"GX", u"GY", u"FID"};
// Columns of f<n> a client may name through the spatial column.
constexpr const char16_t* kFeatureColumns[] = {u"fid", u"numofpts", u"entity", u"eminx", u"eminy",
                                               u"emaxx", u"emaxy", u"eminz", u"emaxz", u"min_measure",
                                               u"max_measure", u"area", u"len", u"points"};

// Names of tables, owners and columns are compared by the instance's own rule; same_nocase ignores
// case whatever the instance, as for the fixed words QO_ROW_ID and AREA.
bool same(const MssLayerSql& q, const U& a, const U& b) { return db_compare_names(q.inst, a.c_str(), b.c_str()) == 0; }
bool same_nocase(const U& a, const U& b) { return vyr::core::wequal_nocase(a, b); }

// Either binary form counts. This test and the next are false for a null layer, so a true result
// also proves that there is a layer to read.
bool binary_storage(const QO_LAYER* l) { return l && (l->eflags & (kLayerBinaryFeatures | kLayerBinaryWkb)); }
bool native_storage(const QO_LAYER* l) { return l && (l->eflags & kLayerNativeStorage); }

// Empty text is blank too, since all_of over nothing is true.
bool blank(const U& t) {
  return std::all_of(t.begin(), t.end(), [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; });
}

// Dots outside double quotes and brackets.
int count_dots(const U& name) {
  int n = 0;
  // A doubled quote inside a quoted part flips the state twice and so leaves it as it was. The
  // name [a.b].c has one dot by this count, because the first stands inside brackets.
  bool quoted = false, bracket = false;
  for (char16_t c : name) {
    if (c == u'"' && !bracket) quoted = !quoted;
    else if (c == u'[' && !quoted) bracket = true;
    else if (c == u']' && !quoted) bracket = false;
    else if (c == u'.' && !quoted && !bracket) ++n;
  }
  return n;
}

// Joins a prefix and a decimal number: "f" and 12 give f12, "XLF_" and 7 give XLF_7.
U number_name(const char16_t* prefix, int32_t n) {
  U out = prefix;
  for (char c : std::to_string(n)) out += char16_t(c);
  return out;
}

// ROADS gives 1, gis.ROADS gives 3, and a name with two or more dots, such as db.gis.ROADS, gives
// 4. The builder writes its own references to the table in the form this number names.
int qualification_of(const U& name) {
  const int dots = count_dots(name);
  return dots == 0 ? 1 : dots == 1 ? 3 : 4;
}

// Where `mark` last stands in a name outside its quoted and bracketed parts (npos: nowhere).
size_t last_unquoted(const U& name, char16_t mark) {
  bool quoted = false, bracket = false;
  size_t cut = U::npos;
  for (size_t i = 0; i < name.size(); ++i) {
    const char16_t c = name[i];
    if (c == u'"' && !bracket) quoted = !quoted;
    else if (c == u'[' && !quoted) bracket = true;
    else if (c == u']' && !quoted) bracket = false;
    else if (c == mark && !quoted && !bracket) cut = i;
  }
  return cut;
}

// The table name without an alias written behind it.
U cut_alias(const U& name) {
  // The alias is what follows the last blank outside quotes and brackets: "gis.ROADS r" becomes
  // gis.ROADS, while [My Table] keeps its inner blank.
  const size_t cut = last_unquoted(name, u' ');
  U t = cut == U::npos ? name : name.substr(0, cut);
  while (!t.empty() && t.back() == u' ') t.pop_back();
  // A name whose only blank leads it would be cut to nothing, so it is returned whole.
  return t.empty() ? name : t;
}

// A table name as a query may write it: dotted parts, each an identifier (a temporary
// table's leading "#" allowed), or quoted or bracketed; an alias behind it an identifier.
bool valid_table_name(DB_INSTANCE* inst, const U& written) {
  // Walks the name part by part, `at` standing at the start of the next one. The alias is checked
  // first, as a plain identifier. An empty name, a trailing dot or two dots in a row leave an
  // empty part and fail.
  const U name = cut_alias(written);
  U alias = written.substr(name.size());
  while (!alias.empty() && alias.front() == u' ') alias.erase(0, 1);
  if (!alias.empty() && DB_check_identifier(inst, alias.c_str()) != 0) return false;
  size_t at = 0;
  while (at <= name.size()) {
    size_t end = at;
    if (end < name.size() && (name[end] == u'[' || name[end] == u'"')) {
      const char16_t close = name[end] == u'[' ? u']' : u'"';
      for (++end;; ++end) {
        if (end >= name.size()) return false;
        if (name[end] == close) {
          // A closing mark written twice stands for itself inside a delimited part, so [a]]b] is
          // one part and the search for its end goes on behind the pair.
          if (end + 1 < name.size() && name[end + 1] == close) {
            ++end;
            continue;
          }
          break;
        }
      }
      ++end;
    } else {
      while (end < name.size() && name[end] == u'#') ++end;
      const size_t start = end;
      while (end < name.size() && name[end] != u'.') ++end;
      const U part = name.substr(start, end - start);
      if (part.empty() || part.find(u'.') != U::npos || DB_check_identifier(inst, part.c_str()) != 0) return false;
    }
    if (end == name.size()) return true;
    // Behind a part only the end of the name or a dot may follow; text straight after a closing
    // bracket, as in [a]b, is refused.
    if (name[end] != u'.') return false;
    at = end + 1;
  }
  return false;
}

// ASCII characters only. Letters beyond ASCII count as part of a name just in continues_name,
// which the alias rewriting uses.
bool identifier_char(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
         c == u'#' || c == u'@' || c == u'$';
}

// A qualifier behind one of these is part of a longer name: identifier characters,
// letters beyond ASCII and the closing quote or bracket of a delimited part.
bool continues_name(char16_t c) { return identifier_char(c) || c == u'"' || c == u']' || c > 0x7f; }

bool reads_versioned(const MssLayerSql& q) {
  return std::any_of(q.versioned.begin(), q.versioned.end(), [](int32_t id) { return id != 0; });
}

// A table is read in a version when it has a nonzero entry in q.versioned and an alias to go with
// it. Both vectors may be shorter than q.tables; a table past their end is read plainly.
bool version_read(const MssLayerSql& q, size_t index) {
  return index < q.versioned.size() && q.versioned[index] != 0 && index < q.version_aliases.size();
}

// The last part of a dotted name as written (dots inside quotes or brackets kept).
U last_part(const U& name) {
  // ROADS.[a.b] gives [a.b], with its brackets, ready to be put behind another qualifier.
  const size_t cut = last_unquoted(name, u'.');
  return cut == U::npos ? name : name.substr(cut + 1);
}

// Replaces the qualifiers that name a versioned table by the alias of its derived table, since the
// table's own name is out of scope once the FROM list reads it through that derived table. Text
// comes back unchanged when no table is versioned, and a table whose name does not parse is left
// out of the rewriting.
U version_alias_text(const MssLayerSql& q, const U& text) {
  if (text.empty() || !reads_versioned(q)) return text;
  std::vector<vyr::common::SqlAliasedTable> tables;
  U current;
  bool current_asked = false;
  for (size_t i = 0; i < q.tables.size(); ++i) {
    if (!version_read(q, i)) continue;
    TableNameParts p;
    if (db_parse_table_name(cut_alias(q.tables[i]), q.user, &p) != 0) continue;
    vyr::common::SqlAliasedTable t{p.database, p.owner, p.table, q.version_aliases[i], false};
    if (!p.database.empty()) {
      // The current database is asked for at most once a call, and only when some versioned table
      // is written with a database. Without an answer no table is marked as lying in the current
      // one.
      if (!current_asked) {
        current = q.current_database ? q.current_database() : U();
        current_asked = true;
      }
      t.current_database = !current.empty() && same(q, p.database, current);
    }
    tables.push_back(std::move(t));
  }
  const DB_INSTANCE* inst = q.inst;
  const vyr::common::SqlNameRule rule{[inst](const U& s) { return db_name_fold_case(inst, s); }, continues_name};
  U out = text;
  vyr::common::db_sql_apply_alias_prefixes(vyr::common::db_sql_alias_prefixes(tables, rule), rule, out);
  return out;
}

// Query table `written` as the FROM list writes it: a lone table's alias is dropped.
U layer_sql_table_in_from(const MssLayerSql& q, const U& written) {
  return q.tables.size() == 1 ? cut_alias(written) : written;
}

// A caller's text that names a lone table by the alias the FROM list drops: each such
// qualifier becomes the table's name, so that it still names the table in scope.
U lone_alias_text(const MssLayerSql& q, const U& text) {
  if (text.empty() || q.tables.size() != 1) return text;
  const U& written = q.tables[0];
  const U name = cut_alias(written);
  // No alias was written, so there is nothing to replace. With the lone table "gis.ROADS r", the r
  // of r.LANES gives way to gis.ROADS.
  if (name.size() >= written.size()) return text;
  U alias = written.substr(name.size());
  alias.erase(0, alias.find_first_not_of(u' '));
  const DB_INSTANCE* inst = q.inst;
  const vyr::common::SqlNameRule rule{[inst](const U& s) { return db_name_fold_case(inst, s); }, continues_name};
  U out = text;
  vyr::common::db_sql_apply_alias_prefixes({{rule.fold(alias + u"."), name, 3}}, rule, out);
  return out;
}

// Query table `index` as the FROM list leaves it in scope: by its versioned read's alias,
// by the alias written behind it among several tables, else by its name.
U layer_sql_table_in_scope(const MssLayerSql& q, size_t index) {
  // The versioned read comes first because its derived table hides both the name and the written
  // alias. For "gis.ROADS r" read plainly the result is r beside another table, but gis.ROADS when
  // it stands alone.
  if (version_read(q, index)) return q.version_aliases[index];
  const U& written = q.tables[index];
  const U name = cut_alias(written);
  if (q.tables.size() > 1 && name.size() < written.size()) {
    U alias = written.substr(name.size());
    alias.erase(0, alias.find_first_not_of(u' '));
    return alias;
  }
  return name;
}

// Compares owner and table, and the database only when both the written name and the layer have
// one. False without a layer or for a name that does not parse.
bool layer_sql_is_layer_table(const MssLayerSql& q, const U& written) {
  const QO_LAYER* l = q.layer;
  if (!l) return false;
  TableNameParts p;
  if (db_parse_table_name(cut_alias(written), q.user, &p) != 0) return false;
  if (!p.database.empty() && l->database_name[0] && !same(q, p.database, l->database_name)) return false;
  return same(q, p.owner, l->owner) && same(q, p.table, l->table_name);
}

// One build of the statement. The markers are kept in a list per clause, because the conditions
// may have to put a marker of their own in front of the caller's; run joins the lists in text
// order. carries_shape is settled by select_list and read by from_text, so the two can't change
// places.
struct Builder {
  MssLayerSql& q;
  int32_t mode;
  bool append_shape;
  bool carries_shape = false;
  size_t table_position = 0;  // the next query table's place, for its versioned read
  // Caller markers recorded so far, counted across all clauses, and thus the index of the next one
  // in q.caller_types.
  int caller_seen = 0;
  std::vector<MssQueryParam> select_params, from_params, where_params, order_params;

  const QO_LAYER* layer() const { return q.layer; }

  // Appends a caller's fragment: checked, and its markers recorded as the caller's.
  int fragment(U& out, const U& text, std::vector<MssQueryParam>& params) {
    // The check comes before the append, so a refused fragment leaves `out` and the marker lists
    // as they were.
    if (int rc = vyr::common::db_sql_fragment_check(text)) return rc;
    out += text;
    const int n = vyr::common::db_sql_count_markers(text);
    for (int i = 0; i < n; ++i) {
      // The index runs on from clause to clause: two markers in the select list and one in the
      // conditions get 0, 1 and 2. Fragments must therefore be passed here in the order in which
      // they stand in the statement.
      const int idx = caller_seen++;
      // A marker the caller gave no type for is recorded as a 4-byte integer; a count that differs
      // from q.caller_params is refused at the end of run.
      int32_t type = DB_CT_INTEGER, size = 4;
      if (q.caller_types && idx < q.caller_params) {
        type = q.caller_types[idx].type;
        size = q.caller_types[idx].size;
        // Dates of method 8 travel as client type 4 (OLE dates).
        if (q.query_method == DB_QUERY_KIND_ARCHIVE_MOMENT && type == DB_CT_DOUBLE) type = DB_CT_DATE, size = 16;
      }
      params.push_back({kQpCaller, type, size, idx});
    }
    return 0;
  }

  bool is_layer_table(const U& written) const { return layer_sql_is_layer_table(q, written); }

  // The layer's table as the query writes it; its own table name when it is not listed.
  U layer_table_written() const {
    for (const U& t : q.tables)
      if (is_layer_table(t)) return cut_alias(t);
    return layer() ? U(layer()->table_name) : U();
  }

  // The layer's table by table_qualification: bare up to 2, owner.table for 3, else all.
  U layer_reference() const {
    const QO_LAYER* l = layer();
    if (q.table_qualification <= 2) return l->table_name;
    if (q.table_qualification == 3) return U(l->owner) + u"." + l->table_name;
    return U(l->database_name) + u"." + l->owner + u"." + l->table_name;
  }

  // The layer's table as the statement's conditions name it: a versioned read hides the
  // table behind its derived table's alias, and among several tables an alias written
  // behind the table hides its name (a lone table's alias is dropped); otherwise `own`.
  U layer_condition_reference(const U& own) const {
    for (size_t i = 0; i < q.tables.size(); ++i)
      if (is_layer_table(q.tables[i]) && version_read(q, i)) return q.version_aliases[i];
    if (q.tables.size() > 1)
      if (const U alias = layer_alias(); !alias.empty()) return alias;
    return own;
  }

  // This and side_table dereference the layer, so call them only behind a test that proves there
  // is one, such as binary_storage or is_layer_table.
  U feature_table() const { return db_make_feature_table_name(*layer()); }
  U side_table() const {
    return db_make_geometry_table_name(layer()->layer_id, layer()->database_name, layer()->owner);
  }

  // ---- select list --------------------------------------------------------------------

  // The alias the query gives the layer's table, empty without one.
  U layer_alias() const {
    for (const U& t : q.tables) {
      const U name = cut_alias(t);
      if (name.size() < t.size() && is_layer_table(t)) {
        U alias = t.substr(name.size());
        alias.erase(0, alias.find_first_not_of(u' '));
        return alias;
      }
    }
    return U();
  }

  U table_in_scope(size_t index) const { return layer_sql_table_in_scope(q, index); }

  // A client's column (or aggregate of one) that names a versioned table of the query,
  // through that table's alias; empty when it names none.
  U versioned_reference(const U& written) const {
    if (!reads_versioned(q)) return U();
    ColumnNameParts c;
    U function;
    // An expression that does not parse, or a column without a table in front, yields empty, and
    // select_list then passes the text on as the caller wrote it.
    if (db_parse_column_with_aggregate(q.inst, written, u"", false, &c, &function) != 0 || c.table.empty()) return U();
    for (size_t i = 0; i < q.tables.size(); ++i) {
      if (!version_read(q, i)) continue;
      TableNameParts p;
      if (db_parse_table_name(q.inst, cut_alias(q.tables[i]), q.user, false, &p) != 0) continue;
      // Owner and database narrow the match only when they are written, so ROADS.LANES finds
      // gis.ROADS as well.
      if (!same(q, c.table, p.table) || (!c.owner.empty() && !same(q, c.owner, p.owner)) ||
          (!c.database.empty() && !p.database.empty() && !same(q, c.database, p.database)))
        continue;
      // Takes the text between the parentheses of an aggregate. For MAX(gis.ROADS.LANES), 20
      // characters, it starts at 4 and takes 20 - 3 - 2 = 15, which is gis.ROADS.LANES; under the
      // alias V1 the result is MAX(V1.LANES).
      const U inner = function.empty() ? written : written.substr(function.size() + 1, written.size() - function.size() - 2);
      const U column = q.version_aliases[i] + u"." + last_part(inner);
      return function.empty() ? column : function + u"(" + column + u")";
    }
    return U();
  }

  // `c` is looked at only when the parse succeeded. A star is not matched here, as select_list
  // deals with it, and a bare name equal to the spatial column is taken as the layer's.
  bool column_is_shape(const ColumnNameParts& c, bool parsed) const {
    if (!parsed || !layer() || c.column == u"*" || !same(q, c.column, layer()->spatial_column)) return false;
    if (c.table.empty()) return true;
    // An alias counts only without an owner in front and among several tables; a lone table's
    // alias has already been turned into its name.
    if (c.owner.empty() && q.tables.size() > 1 && !layer_alias().empty() && same(q, c.table, layer_alias()))
      return true;
    if (!same(q, c.table, layer()->table_name)) return false;
    return c.owner.empty() || same(q, c.owner, layer()->owner);
  }

  // Writes the row id under the fixed name QO_ROW_ID. In a layer with binary storage the spatial
  // column holds the number that table_reference joins to fid, so that column itself is the row
  // id.
  int row_id_column(U& out, const ColumnNameParts& c) {
    if (!layer()) return QO_NO_OUTPUT_BUFFER;
    if (!c.table.empty() && !(same(q, c.table, layer()->table_name) && (c.owner.empty() || same(q, c.owner, layer()->owner))))
      return QO_NO_OUTPUT_BUFFER;
    const U table = layer_table_written();
    U column = layer()->spatial_column;
    if (native_storage(layer())) {
      // The spatial column holds the shape itself: the row id is the registration's.
      DB_REGINFO reg{};
      const int rc = q.registration ? q.registration(table, &reg) : QO_TABLE_NOREGISTERED;
      // A table without a registration has no row id to offer and is reported as
      // QO_NO_OUTPUT_BUFFER, like one registered without a row id column; other look-up errors go
      // back as they are.
      if (rc != 0) return rc == QO_TABLE_NOREGISTERED ? QO_NO_OUTPUT_BUFFER : rc;
      if (!reg.rowid_column[0]) return QO_NO_OUTPUT_BUFFER;
      column = reg.rowid_column;
    }
    const U reference = layer_condition_reference(table);
    out += u" " + reference + u"." + column + (reads_versioned(q) ? u" AS QO_ROW_ID, " : u" QO_ROW_ID, ");
    return 0;
  }

  // `table` as written (for its registration and description), `reference` as in scope.
  int star_of_table(U& out, const U& table, const U& reference, bool layer_table) {
    // Still 0 here means that run found no layer table in the list. The lone table's own form then
    // decides how qualified_bare writes later columns.
    if (q.table_qualification == 0 && q.tables.size() == 1) q.table_qualification = qualification_of(table);
    DB_REGINFO reg{};
    const int rc = q.registration ? q.registration(table, &reg) : QO_TABLE_NOREGISTERED;
    if (rc != 0 && rc != QO_TABLE_NOREGISTERED) return rc;
    // Tables that archive without being versioned, and a layer's table with a geometry-attribute
    // column, have their columns listed one by one. Their star would also return columns the
    // client is not meant to see. Listing needs the table_columns callback; without it the query
    // is refused.
    const bool archiving = rc == 0 && (reg.object_flags & kRegArchiving) && !(reg.object_flags & kRegVersioned);
    if (archiving || (q.geomattr_column && layer_table)) {
      // The described columns leave out what the client does not read.
      std::vector<U> cols;
      if (!q.table_columns) return QO_OPERATION_NOT_AVAILABLE;
      if (int r = q.table_columns(table, &cols)) return r;
      for (const U& c : cols) out += u" " + reference + u"." + c + u", ";
    } else {
      out += u" " + reference + u".*, ";
    }
    if (layer_table) carries_shape = q.star_includes_shape = true;
    return 0;
  }

  // A client writes an attribute of the shape as SHAPE.AREA, which the parser splits into table
  // SHAPE and column AREA. The item becomes ROADS.SHAPE.STArea(); the method's own name is
  // accepted too, and an attribute outside the table is an error.
  int geometry_attribute(U& out, const ColumnNameParts& c) {
    static constexpr std::pair<const char16_t*, const char16_t*> kMethods[] = {
        {u"AREA", u"STArea()"}, {u"LEN", u"STLength()"}, {u"NUMOFPTS", u"STNumPoints()"}};
    for (const auto& [attribute, method] : kMethods)
      if (same_nocase(c.column, attribute) || same_nocase(c.column, method)) {
        out += u" " + layer_condition_reference(layer()->table_name) + u"." + layer()->spatial_column + u"." + method +
               u", ";
        return 0;
      }
    return QO_INTEGRITY_VIOLATION;
  }

  // Writes one item per requested column, each ending in ", ", and gathers on the way what the
  // other clauses need to know: whether the shape is in the row, whether feature columns are read
  // and which side table supplies extra data.
  int select_list() {
    U& s = q.select_text;
    s = u"select ";
    if (!q.prefix.empty()) {
      if (int rc = fragment(s, q.prefix, select_params)) return rc;
      s += u" ";
    }
    const QO_LAYER* l = layer();
    q.geomattr_column = native_storage(l) && (l->layer_mask & DB_HAS_GEOM_COL_MASK);
    const bool one_table = q.tables.size() == 1;
    for (size_t i = 0; i < q.columns.size(); ++i) {
      // The alias must go first, because the FROM list drops it for a lone table and the tests
      // below compare table names.
      const U written = lone_alias_text(q, q.columns[i]);
      ColumnNameParts c;
      const bool parsed = db_parse_column_name(q.inst, written, u"", false, &c) == 0;
      if (parsed && same_nocase(c.column, u"QO_ROW_ID")) {
        if (int rc = row_id_column(s, c)) return rc;
        continue;
      }
      const bool star = parsed && c.column == u"*";
      const bool bare = parsed && c.table.empty() && c.owner.empty();
      if (one_table && parsed && (bare || (star && c.table.empty()))) {
        if (star) {
          if (int rc = star_of_table(s, cut_alias(q.tables[0]), table_in_scope(0), is_layer_table(q.tables[0])))
            return rc;
        } else if (colliding(c.column)) {
          if (int rc = qualified_bare(s, written)) return rc;
        } else if (int rc = fragment(s, u" " + written + u", ", select_params)) {
          return rc;
        }
      } else if (star && !one_table && (q.geomattr_column || (q.has_log && c.table.empty()))) {
        // With a log file in the FROM list a plain star would return the log's columns too, so it
        // is spelled out table by table. The same is done when the layer has a geometry-attribute
        // column to leave out.
        if (int rc = expand_star(s, c)) return rc;
      } else if (parsed && native_storage(l) && !c.table.empty() && same(q, c.table, l->spatial_column) &&
                 c.owner.find(u'(') == U::npos) {
        if (int rc = geometry_attribute(s, c)) return rc;
      } else if (const U versioned = versioned_reference(written); !versioned.empty()) {
        if (int rc = fragment(s, u" " + versioned + u", ", select_params)) return rc;
      } else if (int rc = fragment(s, u" " + written + u", ", select_params)) {
        return rc;
      }
      if (column_is_shape(c, parsed)) {
        carries_shape = true;
        // True only for a query that is nothing but the shape: one column, one table, no
        // condition, no log file, binary storage and no base layer.
        q.shape_only = q.columns.size() == 1 && one_table && blank(q.where) && !q.has_log && binary_storage(l) &&
                       l->base_layer_id <= 0;
      } else if (star && l && (c.table.empty() || same(q, c.table, l->table_name))) {
        carries_shape = q.star_includes_shape = true;
      }
      if (parsed && l && !c.table.empty() && same(q, c.table, l->spatial_column)) {
        // A column written through the spatial column, such as SHAPE.fid, lives in the feature
        // table, so table_reference has to join that table even when the shape itself is not
        // selected.
        q.feature_columns_needed = q.full_shape_fetch = true;
      }
    }
    if (!q.log_column.empty()) {
      s += u" " + q.log_column + u", ";
      q.log_column_appended = true;
    }
    if (append_shape && !carries_shape && l) {
      // The hidden shape is added only when the list lacks it, so a row does not carry it twice.
      // It stands behind the client's columns, whose positions stay the same.
      s += u" " + layer_condition_reference(layer_reference()) + u"." + l->spatial_column + u", ";
      carries_shape = q.shape_appended = true;
    }
    // Rows can be tested against the filters in process only when their shape is fetched.
    q.filter_in_process = carries_shape;
    q.feature_item = -1;
    if (l && l->spatial_column[0])
      for (size_t i = 0; i < q.columns.size(); ++i) {
        ColumnNameParts c;
        if (db_parse_column_name(q.inst, q.columns[i], u"", false, &c) != 0 || c.table.empty()) continue;
        for (const char16_t* f : kFeatureColumns)
          if (same_nocase(c.table, f) && same(q, c.column, f)) q.feature_item = int32_t(i);
      }
    // 2 marks a row that carries the shape, 5 one that does not. table_reference reads it when the
    // client lists the feature table itself.
    q.fetch_kind = carries_shape ? 2 : 5;
    // The CAD or geometry-attribute column stands before the feature-table columns.
    if (native_storage(l) && carries_shape && ((l->layer_mask & kLayerMaskCadData) || q.geomattr_column)) {
      if (q.geomattr_column) {
        const U own = U(l->database_name) + u"." + l->owner + u"." + l->table_name;
        s += u" " + layer_condition_reference(own) + u".KWX_GEOMATTR_DATA, ";
        q.geomattr_selected = true;
      } else {
        s += u" " + side_table() + u".CAD, ";
        q.cad_side_join = true;
      }
      // Counts the one column added here, which the client did not ask for.
      q.extra_columns = 1;
    }
    // The extended list goes on behind the base list's last comma.
    if ((q.fetch_kind == 2 || append_shape) && mode != kLayerSqlJoinNever && binary_storage(l)) {
      const U a = l->spatial_column;
      // The copy is taken while the base list still ends in its comma, so the feature columns can
      // follow directly. Blanking that comma earlier would run the two lists together.
      q.select_text_ext = q.select_text + u" " + a + u".fid F_fid," + a + u".numofpts F_numofpts," + a +
                     u".entity F_entity," + a + u".points F_points";
      // Must equal the number of columns appended above: fid, numofpts, entity and points, plus
      // anno_text for an annotation layer.
      q.feature_columns = 4;
      if (l->eflags & kEflagAnno) {
        q.select_text_ext += u"," + a + u".anno_text F_anno_text";
        q.feature_columns = 5;
      }
      q.select_text_ext += u" ";
    }
    // Blanks the comma behind the last item: "select A, " ends in two blanks instead, ready for
    // "from".
    if (s.size() >= 2 && s.compare(s.size() - 2, 2, u", ") == 0) s[s.size() - 2] = u' ';
    return 0;
  }

  // Matches by prefix: NUM begins NUMOFPTS and is qualified as well, while AREA_HA is longer than
  // AREA and stays bare.
  static bool colliding(const U& name) {
    for (const char16_t* c : kColliding) {
      const U full = c;
      if (name.size() <= full.size() && same_nocase(full.substr(0, name.size()), name)) return true;
    }
    return false;
  }

  // A bare name the feature table also has, qualified with the business table.
  int qualified_bare(U& out, const U& column) {
    // The derived table of a versioned read offers its columns under its alias only.
    if (version_read(q, 0)) {
      out += u" " + q.version_aliases[0] + u"." + column + u", ";
      return 0;
    }
    TableNameParts p;
    if (int rc = db_parse_table_name(cut_alias(q.tables[0]), q.user, &p)) return rc;
    // Follows the way the query names the table: with gis.ROADS (3) the column AREA becomes
    // gis.ROADS.AREA, with plain ROADS (1) it becomes ROADS.AREA.
    switch (q.table_qualification) {
      case 3: out += u" " + p.owner + u"." + p.table + u"." + column + u", "; break;
      case 2:
      case 4: out += u" " + p.database + u"." + p.owner + u"." + p.table + u"." + column + u", "; break;
      default: out += u" " + p.table + u"." + column + u", "; break;
    }
    return 0;
  }

  // "*" over several tables: every table named, the layer's by its described columns.
  int expand_star(U& out, const ColumnNameParts& c) {
    for (size_t i = 0; i < q.tables.size(); ++i) {
      const U& t = q.tables[i];
      const U table = cut_alias(t);
      // A star with a table in front, as in ROADS.*, expands only the tables of that name, and of
      // that owner when one is written; a plain star expands them all.
      if (!c.table.empty()) {
        TableNameParts p;
        if (db_parse_table_name(table, q.user, &p) != 0 || !same(q, p.table, c.table) ||
            (!c.owner.empty() && !same(q, p.owner, c.owner)))
          continue;
      }
      if (int rc = star_of_table(out, table, table_in_scope(i), is_layer_table(t))) return rc;
    }
    return 0;
  }

  // ---- FROM ---------------------------------------------------------------------------

  // The reference of query table `written`; `paren` for the right operand of a join.
  int table_reference(U& out, const U& written, bool paren) {
    // The count moves on even for a table that writes nothing below, so that index keeps pointing
    // at the same entry of q.versioned and q.version_texts. Call this once per table, in list
    // order.
    const size_t index = table_position++;  // tables count in the order they appear
    const QO_LAYER* l = layer();
    const U table = layer_sql_table_in_from(q, written);
    if (binary_storage(l)) {
      TableNameParts p;
      // The client may list the feature table itself, as f12 for layer 12 under the layer's owner,
      // or by the spatial column's name. It is written here only if the layer's table will not
      // bring it in with a join of its own; otherwise its alias would stand twice in the FROM
      // list.
      const bool feature_named = db_parse_table_name(cut_alias(table), q.user, &p) == 0 &&
                                 same(q, number_name(u"f", l->layer_id), p.table) &&
                                 same(q, p.owner, l->owner);
      if (feature_named || same_nocase(cut_alias(table), l->spatial_column)) {
        if (q.fetch_kind != 2 && mode != kLayerSqlJoinAlways && !carries_shape) {
          out += u" " + feature_table() + u" " + l->spatial_column + u" ";
          q.feature_join = true;
        }
        return 0;
      }
    }
    const size_t open = out.size();
    if (paren) out += u" (";
    TableNameParts check;
    if (int rc = db_parse_table_name(cut_alias(table), q.user, &check)) return rc;
    const bool versioned = index < q.versioned.size() && q.versioned[index] != 0;
    if (versioned) {
      // The state's rows of the table, under the entry's alias.
      if (index >= q.version_texts.size() || q.version_texts[index].empty()) return QO_OPERATION_NOT_AVAILABLE;
      out += u" " + q.version_texts[index] + u" ";
      // When the key set is searched inside this table's versioned text, the markers of that text
      // belong at this place in the FROM list.
      if (q.keyset.active && q.keyset_in_version == int32_t(index))
        for (int32_t k = 0; k < q.keyset_version_markers; ++k) from_params.push_back({kQpKeysetId, DB_CT_INTEGER, 4, 0});
    } else {
      out += u" " + table + u" ";
    }
    bool joined = false;
    const bool layer_table = is_layer_table(table);
    // The joins refer to the table by its alias when it has one.
    U ref = cut_alias(table);
    if (versioned) {
      ref = q.version_aliases[index];
    } else if (ref.size() < table.size()) {
      ref = table.substr(ref.size());
      ref.erase(0, ref.find_first_not_of(u' '));
    }
    if (layer_table && binary_storage(l) && mode != kLayerSqlJoinNever &&
        (mode == kLayerSqlJoinAlways || carries_shape || (!q.feature_join && q.feature_columns_needed))) {
      // The feature table takes the spatial column's name as its alias: LEFT JOIN f12 SHAPE ON
      // SHAPE.fid = ROADS.SHAPE. That is why SHAPE.fid and the F_ columns resolve. The left join
      // keeps rows that have no feature.
      const U a = l->spatial_column;
      out += u" LEFT JOIN " + feature_table() + u" " + a + u" ON " + a + u".fid = " + ref + u"." + a + u" ";
      q.feature_join = joined = true;
    }
    if (layer_table && q.cad_side_join) {
      DB_REGINFO reg{};
      const int rc = q.registration ? q.registration(ref, &reg) : QO_TABLE_NOREGISTERED;
      if (rc != 0) return rc;
      const U side = side_table();
      // A read of the current rows of an archive finds its side rows by the archive id, other
      // reads by the registered row id. stamp_param is therefore settled in run before any clause
      // is written.
      const U key = q.stamp_param ? U(u"KWX_ARCHIVE_OID") : U(reg.rowid_column);
      out += u" LEFT JOIN " + side + u" ON " + side + u".GEOMETRY_ID = " + ref + u"." + key;
      if (reg.object_flags & kRegVersioned) out += u" AND " + side + u".VYR_STATE_ID = 0 ";
      joined = true;
    }
    // The documents, or the log file of document ids, of the searched XML columns of a
    // table read plainly (one document join a column).
    if (!versioned) {
      // Two searches on one column share a single document join, since joining the same table
      // twice under one name is an error. A log file gets the alias XLF_ and the column's id,
      // which where_text uses again.
      std::vector<int32_t> documents;
      for (const MssXmlRestriction& r : q.xml_restrictions) {
        if (!same(q, r.owner, check.owner) || !same(q, r.table, check.table)) continue;
        const U column = ref + u"." + r.column;
        if (r.kind == MssXmlRestriction::kLogFile) {
          const U alias = number_name(u"XLF_", r.column_id);
          out += u" INNER JOIN " + r.log_table + u" " + alias + u" ON " +
                 column + u" = " + alias + u".vyr_row_id ";
        } else if (std::find(documents.begin(), documents.end(), r.column_id) == documents.end()) {
          documents.push_back(r.column_id);
          out += u" INNER JOIN " + r.doc_table + u" ON " + r.doc_table + u".vyr_xml_id = " + column + u" ";
        } else {
          continue;
        }
        joined = true;
      }
    }
    // The opening parenthesis was written before it was known whether a join would follow. With a
    // join it is closed, so that the whole group is the right operand; without one it is
    // overwritten by a blank, as T-SQL does not accept a lone table in parentheses.
    if (paren) {
      if (joined) out += u")";
      else out[open + 1] = u' ';
    }
    return 0;
  }

  int join_list(U& out) {
    for (size_t i = 0; i < q.joins.size(); ++i) {
      const MssQueryJoin& j = q.joins[i];
      // A join without a left item carries on from the one before it, so A INNER JOIN B followed
      // by LEFT OUTER JOIN C is two entries, the second with an empty left. A left item after the
      // first starts a new comma-separated source.
      if (j.left_kind != DB_JOIN_ITEM_NONE && !j.left.empty()) {
        if (i > 0) out += u",";
        if (j.left_kind == DB_JOIN_ITEM_LITERAL) {
          if (int rc = fragment(out, u" " + j.left + u" ", from_params)) return rc;
        } else if (int rc = table_reference(out, j.left, false)) {
          return rc;
        }
      }
      static constexpr const char16_t* kKinds[] = {nullptr, u" INNER ", u" LEFT OUTER ", u" RIGHT OUTER ",
                                                   u" FULL OUTER "};
      // The kind is used directly as an index into kKinds, so the four kinds from inner to full
      // outer must keep their consecutive values.
      if (j.join_kind >= DB_JOIN_INNER && j.join_kind <= DB_JOIN_FULL_OUTER) {
        out += kKinds[j.join_kind];
        // T-SQL takes a join hint between the kind and the word JOIN, as in INNER HASH JOIN.
        if (int rc = fragment(out, j.hint, from_params)) return rc;
        out += u" JOIN ";
      } else if (j.join_kind == DB_JOIN_CROSS) {
        out += u" CROSS JOIN ";
      }
      if (j.right_kind != DB_JOIN_ITEM_NONE && !j.right.empty()) {
        if (j.right_kind == DB_JOIN_ITEM_LITERAL) {
          if (int rc = fragment(out, u" " + j.right + u" ", from_params)) return rc;
        } else if (int rc = table_reference(out, j.right, true)) {
          return rc;
        }
      }
      // No ON is added here, so the condition's text brings its own. A cross join takes no
      // condition, and one given with it is left out.
      if (j.join_kind != 0 && j.join_kind != DB_JOIN_CROSS && !j.condition.empty())
        if (int rc = fragment(out, u" " + version_alias_text(q, j.condition) + u" ", from_params)) return rc;
    }
    return 0;
  }

  int from_text() {
    U& f = q.from_text;
    f = u"from ";
    q.feature_join = false;
    table_position = 0;
    // The log file and the key set come first, each with its comma already written because a table
    // follows.
    if (q.has_log) f += u" " + db_make_logfile_data_table_name(q.inst, &q.log, q.user.c_str()) + u" LF_,";
    if (q.keyset.active && q.keyset_in_version < 0) {
      // DISTINCT keeps a value stored twice in the key set from doubling the rows it matches. Its
      // marker is recorded before the tables', as it stands ahead of them in the text.
      f += u" (SELECT DISTINCT " + q.keyset.value_column + u" FROM " + q.keyset_table + u" WHERE keyset_id = ?) KS,";
      from_params.push_back({kQpKeysetId, DB_CT_INTEGER, 4, 0});
    }
    if (!q.joins.empty()) return join_list(f);
    for (const U& t : q.tables) {
      const size_t before = f.size();
      if (int rc = table_reference(f, t, false)) return rc;
      // table_reference may write nothing for a feature table that is joined elsewhere, and a
      // comma after nothing would break the list.
      if (f.size() > before) f += u",";
    }
    if (!f.empty() && f.back() == u',') f.back() = u' ';
    return 0;
  }

  // ---- WHERE --------------------------------------------------------------------------

  U log_id_column() const {
    // The column the log's ids are matched with: the spatial column for a log of a layer's
    // features, the log's own named column, or else the registered row id.
    if (q.log.flags & DB_LOG_LAYER) return layer() ? U(layer()->spatial_column) : U();
    if (q.log.flags & kLogOwnColumn) return q.log.column_name;
    return q.log.reginfo.rowid_column;
  }

  // Adds the conditions one after another, each choosing between "where" and "and" by whether the
  // text is still empty. Each marker must be recorded at the moment its "?" is written, or the
  // values would be bound to the wrong places.
  int where_text() {
    U& w = q.where_text;
    w.clear();
    U cond = q.where;
    size_t at = 0;
    while (at < cond.size() && (cond[at] == u' ' || cond[at] == u'\t')) ++at;
    cond.erase(0, at);
    // The client may write the condition with or without the word WHERE; it is taken off so that
    // the text can go into parentheses.
    if (cond.size() >= 6 && same_nocase(cond.substr(0, 6), u"where ")) cond.erase(0, 6);
    const bool has_cond = !blank(cond);
    // The inner call comes first: for a lone versioned "ROADS r" it turns r.LANES into
    // ROADS.LANES, which the outer one can then recognise and put under the version's alias.
    if (has_cond) cond = version_alias_text(q, lone_alias_text(q, cond));
    if (has_cond && native_storage(layer())) cond = db_where_map_geometry_attributes(q.inst, cond, layer()->spatial_column);
    if (has_cond) {
      w = u" where (";
      if (int rc = fragment(w, cond, where_params)) return rc;
      w += u")";
    }
    if (q.has_log) {
      // A standalone log with a table of its own holds one set of ids, so the join on the row id
      // is enough. A shared table also needs the data id to pick out the right set.
      const bool own_table = (q.log.flags & DB_LOG_STANDALONE) && q.log.pool_table == 0;
      if (own_table) {
        w += w.empty() ? u" where (" : u" and (";
      } else {
        // The data id comes first; the client's condition stays in parentheses of its own.
        std::vector<MssQueryParam> cond_params;
        // The data id's marker now stands ahead of the client's condition, so the client's markers
        // are taken back and recorded again behind it.
        cond_params.swap(where_params);
        where_params.push_back({kQpLogDataId, DB_CT_INTEGER, 4, 0});
        if (!has_cond) {
          w = u" where ( LF_.logfile_data_id = ? and ";
        } else {
          w = u" where ( LF_.logfile_data_id = ? ) and (";
          // Winds the count back so that the same markers get the same indices again. With one
          // marker in the select list and two here, the count goes from 3 to 1 and the second pass
          // gives 1 and 2 as before.
          caller_seen -= int(cond_params.size());
          if (int rc = fragment(w, cond, where_params)) return rc;
          w += u") and ( ";
        }
      }
      // Closes the parenthesis that each of the branches above has left open.
      w += u" LF_.vyr_row_id = " + U(q.log.table_name) + u"." + log_id_column() + u" )";
    }
    if (q.keyset.active && q.keyset_in_version < 0) {
      w += w.empty() ? u" WHERE " : u" AND ";
      w += u" (KS." + q.keyset.value_column + u" = " + q.keyset.table + u"." + q.keyset.column + u") ";
    }
    // The XML searches: every XPath search and log file, and one of the properties.
    std::vector<const MssXmlRestriction*> properties;
    for (const MssXmlRestriction& r : q.xml_restrictions) {
      // This search is already part of the versioned read's text and would otherwise be applied
      // twice.
      if (r.in_version) continue;
      if (r.kind == MssXmlRestriction::kProperty) {
        properties.push_back(&r);
      } else if (r.kind == MssXmlRestriction::kXpath) {
        w += w.empty() ? u" WHERE " : u" AND ";
        w += r.condition;
      } else {
        const DB_LOGFILE_INFO& log = r.log;
        if ((log.flags & DB_LOG_STANDALONE) && log.pool_table == 0) continue;  // its own table holds its ids alone
        w += w.empty() ? u" where " : u" and ";
        // The data id is written as a number, so no marker is recorded for it.
        w += u" ( " + number_name(u"XLF_", r.column_id) + u".logfile_data_id = " +
             vyr::core::widen(std::to_string(log.data_id)) + u" )";
      }
    }
    // Several properties are alternatives joined by OR and need parentheses, or the OR would
    // loosen the conditions before it. One alone needs none.
    if (properties.size() > 1) w += w.empty() ? u" where (" : u" and (";
    else if (properties.size() == 1) w += w.empty() ? u" where " : u" and ";
    for (size_t i = 0; i < properties.size(); ++i)
      w += (i ? u" OR " : u"") + U(u" ( ") + properties[i]->doc_table + u".doc_property = " +
           vyr::core::widen(std::to_string(properties[i]->property)) + u" )";
    if (properties.size() > 1) w += u")";
    const QO_LAYER* l = layer();
    if (q.stamp_param && l) {
      // Limits a read of an archive's current rows to those whose end date equals the stamp bound
      // here.
      w += w.empty() ? u"WHERE " : u" AND ";
      w += u" " + layer_condition_reference(layer_reference()) + u".KWX_TO_DATE = ? ";
      where_params.push_back({kQpStamp, DB_CT_DATE, 16, 0});
    }
    q.native_filter = false;
    // An envelope whose minimum exceeds its maximum in either direction means no filter. Under the
    // grid-index search the envelope is applied there and not here.
    if (native_storage(l) && q.envelope[0] <= q.envelope[2] && q.envelope[1] <= q.envelope[3] && !q.grid_search) {
      w += w.empty() ? u"WHERE " : u" AND ";
      const U column = layer_condition_reference(l->table_name) + u"." + l->spatial_column;
      if ((l->eflags & QO_STORAGE_GEOMETRY_TYPE) || q.server_level > kLegacyLevel) {
        // Filter is SQL Server's index-based primary test and may let through rows that only come
        // near the envelope; the exact test is made on the fetched shape.
        w += u" " + column + u".Filter (?) =  1";
        where_params.push_back({kQpFilterShape, DB_CT_SHAPE, kLongSize, 0});
      } else {
        // The older geography form takes two markers, the WKB and then its SRID, and they are
        // recorded in that order.
        w += u" " + column + u".Filter (geography::STGeomFromWKB(?,?)) = 1";
        where_params.push_back({kQpFilterWkb, DB_CT_BLOB, kLongSize, 0});
        where_params.push_back({kQpFilterSrid, DB_CT_INTEGER, 4, 0});
      }
      q.native_filter = true;
    }
    return 0;
  }

  // Clears every result first, because the same assembly may be built again in another mode or
  // with a hidden shape. Returns 0 or the code of the first step that fails.
  int run() {
    q.params.clear();
    q.select_text.clear(), q.select_text_ext.clear(), q.from_text.clear(), q.where_text.clear(), q.statement.clear();
    q.feature_join = q.feature_columns_needed = q.full_shape_fetch = q.filter_in_process = false;
    q.shape_only = q.star_includes_shape = q.shape_appended = false;
    q.geomattr_column = q.geomattr_selected = q.cad_side_join = q.native_filter = q.stamp_param = false;
    q.log_column_appended = false;
    q.feature_columns = q.extra_columns = 0;
    if (q.tables.empty()) return QO_INVALID_PARAM_VALUE;
    // Table names go into the text as written and can't be bound as parameters, so all of them,
    // the key set's and the joins' included, are checked before any clause is written.
    for (const U& t : q.tables)
      if (!valid_table_name(q.inst, t)) return QO_INVALID_NAME;
    if (q.keyset.active && !valid_table_name(q.inst, q.keyset.table)) return QO_INVALID_NAME;
    for (const MssQueryJoin& j : q.joins)
      if ((j.left_kind == DB_JOIN_ITEM_TABLE && !valid_table_name(q.inst, j.left)) ||
          (j.right_kind == DB_JOIN_ITEM_TABLE && !valid_table_name(q.inst, j.right)))
        return QO_INVALID_NAME;
    // The versions of the rows the connection's last difference query classified.
    const MSS_ARCHIVE_DIFFERENCES* diff = nullptr;
    // This method reads the result of a difference query run earlier on the same connection, and
    // works on exactly one table.
    if (q.query_method == DB_QUERY_KIND_ARCHIVE_DIFFERENCES) {
      diff = q.inst ? q.inst->archive_differences : nullptr;
      if (!diff || diff->table.empty() || q.tables.size() != 1) return QO_INVALID_PARAM_VALUE;
    }
    // Takes the form in which the query writes the layer's table. It stays 0 when that table is
    // not listed.
    q.table_qualification = 0;
    for (const U& t : q.tables)
      if (is_layer_table(t)) {
        q.table_qualification = qualification_of(cut_alias(t));
        DB_REGINFO reg{};
        // The stamp applies only to a table that archives and is not versioned; the registration
        // is looked up for this query method alone.
        if (q.query_method == DB_QUERY_KIND_ARCHIVE_CURRENT && q.registration &&
            q.registration(cut_alias(t), &reg) == 0 && (reg.object_flags & kRegArchiving) &&
            !(reg.object_flags & kRegVersioned))
          q.stamp_param = true;
      }
    if (int rc = select_list()) return rc;
    if (int rc = from_text()) return rc;
    if (int rc = where_text()) return rc;
    // The order text gets the same rewriting as the conditions, so an alias or SHAPE.AREA means
    // the same thing in both. It brings its own ORDER BY.
    U order = version_alias_text(q, lone_alias_text(q, q.order));
    if (native_storage(layer())) order = db_where_map_geometry_attributes(q.inst, order, layer()->spatial_column);
    U order_text;
    if (!order.empty()) {
      order_text = u" ";
      if (int rc = fragment(order_text, order, order_params)) return rc;
    }
    // A caller who described two parameters but wrote three markers, or one, is refused here,
    // before a statement exists that would bind them wrongly.
    if (caller_seen != q.caller_params) return QO_INVALID_PARAM_VALUE;
    q.statement = (q.select_text_ext.empty() ? q.select_text : q.select_text_ext) + q.from_text + q.where_text + order_text;
    if (diff) {
      // Each version joined by its archive id, in the order inserted, updated, deleted;
      // the lone table by the name the FROM list leaves in scope (its alias is dropped).
      const U reference = layer_sql_table_in_scope(q, 0);
      q.statement = db_archive_differences_fetch_sql(
          *diff, (q.select_text_ext.empty() ? q.select_text : q.select_text_ext) + q.from_text, q.where_text, reference);
      // Eight date markers, numbered 0 to 7, lead the list ahead of those of the clauses.
      for (int32_t m = 0; m < 8; ++m) q.params.push_back({kQpDiffMoment, DB_CT_DATE, 16, m});
    }
    // Markers are bound by position, so the lists are joined in the order in which the clauses
    // stand in the statement.
    for (auto* part : {&select_params, &from_params, &where_params, &order_params})
      q.params.insert(q.params.end(), part->begin(), part->end());
    if (q.paginate) {
      // SQL Server accepts OFFSET only behind an ORDER BY, so a paginated query needs an order
      // text. The two markers come last, the offset before the limit.
      q.statement += u" OFFSET ? ROWS FETCH NEXT ? ROWS ONLY";
      q.params.push_back({kQpPageOffset, DB_CT_INT64, 8, 0});
      q.params.push_back({kQpPageLimit, DB_CT_INT64, 8, 0});
    }
    return 0;
  }
};

}  // namespace

// Turns the attributes a client writes through the spatial column into method calls: SHAPE.AREA >
// 5 becomes SHAPE.STArea() > 5. Text outside such names is copied as it stands, and an empty
// spatial column leaves everything unchanged.
std::u16string db_where_map_geometry_attributes(const DB_INSTANCE* inst, const std::u16string& text,
                                                const std::u16string& spatial_column) {
  static constexpr std::pair<const char16_t*, const char16_t*> kMethods[] = {
      {u"AREA", u"STArea()"}, {u"LEN", u"STLength()"}, {u"NUMOFPTS", u"STNumPoints()"}};
  if (spatial_column.empty()) return text;
  // The folded copy is searched at the offsets of the original, so folding must keep the length of
  // the text.
  const U folded = db_name_fold_case(inst, text);
  const U qualifier = db_name_fold_case(inst, spatial_column + u".");
  U out;
  size_t i = 0;
  while (i < text.size()) {
    const char16_t c = text[i];
    if (c == u'\'') {  // a literal is copied as written
      size_t end = i + 1;
      // Two quotes in a row are one quote inside the literal and are stepped over together, so
      // 'it''s SHAPE.AREA' is copied whole. A literal without an end takes the rest of the text.
      while (end < text.size() && !(text[end] == u'\'' && (end + 1 >= text.size() || text[end + 1] != u'\'')))
        end += text[end] == u'\'' ? 2 : 1;
      out.append(text, i, end + 1 - i);
      i = end + 1;
      continue;
    }
    bool replaced = false;
    // The name must start here: MYSHAPE.AREA is left alone, while ROADS.SHAPE.AREA matches behind
    // its dot.
    if ((i == 0 || !identifier_char(text[i - 1])) && folded.compare(i, qualifier.size(), qualifier) == 0) {
      const size_t name_at = i + qualifier.size();
      for (const auto& [attribute, method] : kMethods) {
        const U a = attribute;
        const size_t end = name_at + a.size();
        // The attribute must end here as well. SHAPE.AREA_HA is another name, and an opening
        // parenthesis means that it is already a call.
        if (end <= text.size() && same_nocase(text.substr(name_at, a.size()), a) &&
            (end == text.size() || (!identifier_char(text[end]) && text[end] != u'('))) {
          out.append(text, i, qualifier.size());
          out += method;
          i = end;
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out += text[i++];
  }
  return out;
}

// The shape record of the hidden column belongs to the assembly and is released with it.
MssLayerSql::~MssLayerSql() { MUB_comp_feature_free(&hidden_shape); }

// Two numbers per marker, type and then size, in the order of q.params; three markers give six
// entries.
std::vector<int32_t> db_layer_sql_param_pairs(const MssLayerSql& q) {
  std::vector<int32_t> pairs;
  for (const MssQueryParam& p : q.params) {
    pairs.push_back(p.client_type);
    pairs.push_back(p.size);
  }
  return pairs;
}

std::u16string db_table_without_alias(const std::u16string& written) { return cut_alias(written); }

// An index past the last table gives an empty name, here and in the next function.
std::u16string db_layer_sql_table_in_from(const MssLayerSql& q, size_t index) {
  return index < q.tables.size() ? layer_sql_table_in_from(q, q.tables[index]) : std::u16string();
}

std::u16string db_layer_sql_table_in_scope(const MssLayerSql& q, size_t index) {
  return index < q.tables.size() ? layer_sql_table_in_scope(q, index) : std::u16string();
}

// The place of the first listed table that is the layer's, or -1 when none is.
int32_t db_layer_sql_layer_table(const MssLayerSql& q) {
  for (size_t i = 0; i < q.tables.size(); ++i)
    if (layer_sql_is_layer_table(q, q.tables[i])) return int32_t(i);
  return -1;
}

std::u16string db_layer_sql_version_aliases(const MssLayerSql& q, const std::u16string& text) {
  return version_alias_text(q, text);
}

// Each build gets a fresh Builder, so the marker and table counts start at 0. After an error
// q.statement is empty, because run clears it at the start and fills it only behind its last
// check; the other results may be partly set and should not be used.
int db_stream_build_layer_sql(MssLayerSql& q, int32_t mode, bool append_shape) {
  Builder b{q, mode, append_shape};
  return b.run();
}

}  // namespace vyr::sqlserver
