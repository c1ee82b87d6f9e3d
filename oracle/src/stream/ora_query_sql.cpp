#include "stream/ora_query_sql.h"

#include <new>

#include "catalog/ora_names.h"
#include "statement/ora_identifiers.h"
#include "vyr/common/sql_alias_rewrite.h"
#include "vyr/common/sql_fragment.h"
#include "vyr/errors.h"

namespace vyr::ora {

namespace {

char16_t upper_unit(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c; }

std::u16string upper_text(std::u16string_view s) {
  std::u16string u(s);
  for (char16_t& c : u) c = upper_unit(c);
  return u;
}

bool is_blank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

}  // namespace

int32_t db_query_split_where(const char16_t* client, OraWhereParts* out) {
  *out = OraWhereParts{};
  try {
    std::u16string text;
    // Common's rule: blanks and one leading "where " go, the rest is one fragment.
    if (int rc = vyr::common::db_sql_edit_where(client, &text)) return rc;
    while (!text.empty() && is_blank(text.back())) text.pop_back();
    if (text.empty()) return 0;
    const std::u16string upper = upper_text(text);
    const size_t at = upper.rfind(u" ORDER BY ");
    if (at != std::u16string::npos && text.find_first_of(u"'()", at) == std::u16string::npos) {
      out->order_by = text.substr(at + 1);
      text.resize(at);
      while (!text.empty() && is_blank(text.back())) text.pop_back();
    }
    out->condition = std::move(text);
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

std::u16string db_query_bare_table(const VYRWCHAR* table) {
  std::u16string t(table ? table : u"");
  const size_t blank = t.find(u' ');
  if (blank != std::u16string::npos) t.resize(blank);
  return t;
}

std::u16string db_query_table_alias(const VYRWCHAR* table) {
  const std::u16string t(table ? table : u"");
  const size_t blank = t.find(u' ');
  const size_t alias = blank == std::u16string::npos ? blank : t.find_first_not_of(u' ', blank);
  return alias == std::u16string::npos ? std::u16string() : t.substr(alias);
}

std::u16string S_build_where_clause(const OraWhereParts& client, const std::vector<std::u16string>& conditions) {
  std::u16string where;
  if (!client.condition.empty()) where = u" WHERE (" + client.condition + u")";
  for (const std::u16string& c : conditions) {
    if (c.empty()) continue;
    where += where.empty() ? u" WHERE " : u" AND ";
    where += c;
  }
  if (!client.order_by.empty()) where += u" " + client.order_by;
  return where;
}

std::u16string S_entity_condition(std::u16string_view entity_column, int32_t flags) {
  static const struct {
    int32_t flag, code;
  } kinds[] = {{0x2, 1}, {0x4, 2}, {0x8, 4}, {0x10, 8}};
  const bool single_part_only = (flags & 0x40000) == 0;
  std::u16string out;
  auto term = [&](int32_t code) {
    if (!out.empty()) out += u" OR ";
    out += std::u16string(entity_column) + u" = ";
    const std::string n = std::to_string(code);
    out.append(n.begin(), n.end());
  };
  for (const auto& k : kinds) {
    if (!(flags & k.flag)) continue;
    term(k.code);
    if (single_part_only) term(k.code + 256);
  }
  return out;
}

void S_add_entity_filter(std::u16string_view spatial_column, int32_t flags, std::vector<std::u16string>* conditions) {
  if (spatial_column.empty() || flags <= 0) return;
  const std::u16string condition = S_entity_condition(std::u16string(spatial_column) + u".ENTITY", flags);
  if (!condition.empty()) conditions->push_back(u"(" + condition + u")");
}

std::u16string db_query_log_from(std::u16string_view data_table, bool by_data_id) {
  std::u16string out = u"(SELECT DISTINCT vyr_row_id FROM " + std::u16string(data_table) + u" ";
  if (by_data_id) out += u"WHERE " + std::u16string(data_table) + u".logfile_data_id = :lf_data_id ";
  return out + u") LF_, ";
}

std::u16string db_query_log_condition(std::u16string_view row_id_column) {
  return u"(LF_.vyr_row_id = " + std::u16string(row_id_column) + u")";
}

std::u16string db_query_keyset_from(std::u16string_view key_column, std::u16string_view keyset_table) {
  return u"(SELECT DISTINCT " + std::u16string(key_column) + u" FROM " + std::u16string(keyset_table) +
         u" WHERE keyset_id = :keyset_id) KS,";
}

std::u16string db_query_keyset_condition(std::u16string_view key_column, std::u16string_view column) {
  return u"(KS." + std::u16string(key_column) + u" = " + std::u16string(column) + u")";
}

std::u16string db_query_row_lock_condition(int32_t flags, std::u16string_view lock_table,
                                           std::u16string_view row_id_column) {
  constexpr int32_t kMine = 0x20, kOthers = 0x40, kFree = 0x80;
  const int32_t asked = flags & (kMine | kOthers | kFree);
  if (asked == 0 || asked == (kMine | kOthers | kFree)) return {};
  const std::u16string locked = u"SELECT row_id FROM " + std::u16string(lock_table) + u" WHERE row_id = " +
                                std::u16string(row_id_column);
  std::u16string out;
  auto add = [&](const std::u16string& term) {
    if (!out.empty()) out += u" OR ";
    out += term;
  };
  if ((asked & (kMine | kOthers)) == (kMine | kOthers)) {
    add(u"EXISTS (" + locked + u")");
  } else {
    if (asked & kMine) add(u"EXISTS (" + locked + u" AND user_name = :lock_user)");
    if (asked & kOthers) add(u"EXISTS (" + locked + u" AND user_name != :lock_user)");
  }
  if (asked & kFree) add(u"NOT EXISTS (" + locked + u")");
  return u"(" + out + u")";
}

void S_append_join_kind(int32_t kind, std::u16string_view hint, std::u16string* sql) {
  const std::u16string h = hint.empty() ? std::u16string() : std::u16string(hint) + u" ";
  switch (kind) {
    case 1: *sql += u" INNER " + h + u"JOIN "; return;
    case 2: *sql += u" LEFT OUTER " + h + u"JOIN "; return;
    case 3: *sql += u" RIGHT OUTER " + h + u"JOIN "; return;
    case 4: *sql += u" FULL OUTER " + h + u"JOIN "; return;
    case 5: *sql += u" CROSS JOIN "; return;
  }
}

int32_t S_make_join_list(const std::vector<OraQueryJoin>& joins, const OraJoinListWriter& writer,
                         std::u16string* sql) {
  auto side = [&](int32_t kind, const std::u16string& item, bool left) -> int32_t {
    if (kind == DB_JOIN_ITEM_NONE || item.empty()) return 0;
    if (kind == DB_JOIN_ITEM_LITERAL)
      if (int32_t rc = vyr::common::db_sql_fragment_check(item)) return rc;
    return writer.item(kind, item, left, sql);
  };
  for (size_t k = 0; k < joins.size(); ++k) {
    const OraQueryJoin& j = joins[k];
    if (k > 0 && j.left_kind != DB_JOIN_ITEM_NONE && !j.left.empty()) *sql += writer.separator;
    if (int32_t rc = side(j.left_kind, j.left, true)) return rc;
    if (!j.hint.empty())
      if (int32_t rc = vyr::common::db_sql_fragment_check(j.hint)) return rc;
    // A join of no kind lists its two tables.
    const size_t before = sql->size();
    S_append_join_kind(j.join_kind, j.hint, sql);
    if (sql->size() == before && j.right_kind != DB_JOIN_ITEM_NONE && !j.right.empty()) *sql += u",";
    if (int32_t rc = side(j.right_kind, j.right, false)) return rc;
    if (j.join_kind != 0 && j.join_kind != DB_JOIN_CROSS && !j.condition.empty()) {
      if (int32_t rc = vyr::common::db_sql_fragment_check(j.condition)) return rc;
      std::u16string condition = j.condition;
      if (writer.condition)
        if (int32_t rc = writer.condition(&condition)) return rc;
      *sql += u" " + condition;
    }
  }
  return 0;
}

namespace {

// Oracle folds unquoted names to upper case; a quote, like a name character or a dot,
// continues the name before a qualifier, and quoted names are left alone.
const vyr::common::SqlNameRule& versioned_name_rule() {
  static const vyr::common::SqlNameRule rule{[](const std::u16string& s) { return upper_text(s); },
                                             [](char16_t c) { return db_is_name_char(c) || c == u'"'; }, true};
  return rule;
}

// Each versioned table's qualifiers paired with its alias; a table the default owner
// cannot complete has none.
std::vector<vyr::common::SqlAliasPrefix> S_make_alias_patterns(std::u16string_view default_owner,
                                                               const std::vector<OraVersionedTable>& tables) {
  std::vector<vyr::common::SqlAliasedTable> aliased;
  for (const OraVersionedTable& t : tables) {
    OraTableName name;
    if (db_parse_table_name(t.table, default_owner, &name) != 0) continue;
    aliased.push_back({u"", db_strip_identifier_quotes(name.owner), db_strip_identifier_quotes(name.table), t.alias,
                       false});
  }
  return vyr::common::db_sql_alias_prefixes(aliased, versioned_name_rule());
}

}  // namespace

int32_t db_sql_qualify_versioned_tables(std::u16string_view default_owner, const std::vector<OraVersionedTable>& tables,
                                        std::u16string* text) {
  try {
    vyr::common::db_sql_apply_alias_prefixes(S_make_alias_patterns(default_owner, tables), versioned_name_rule(),
                                             *text);
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int64_t db_sql_find_owner_prefix(std::u16string_view owner, std::u16string_view sql) {
  if (owner.empty()) return -1;
  const size_t at = upper_text(sql).find(upper_text(owner) + u".");
  return at == std::u16string::npos ? -1 : int64_t(at);
}

}  // namespace vyr::ora
