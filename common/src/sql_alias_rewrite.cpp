#include "vyr/common/sql_alias_rewrite.h"

#include <algorithm>

namespace vyr::common {

namespace {

using U = std::u16string;

U folded(const SqlNameRule& rule, const U& s) { return rule.fold ? rule.fold(s) : s; }

// The end of the literal that opens at `at` (a doubled quote stays inside); the text's
// end when it is not closed.
size_t literal_end(const U& text, size_t at) {
  for (size_t end = at + 1; end < text.size(); ++end) {
    if (text[end] != u'\'') continue;
    if (end + 1 < text.size() && text[end + 1] == u'\'') {
      ++end;
      continue;
    }
    return end;
  }
  return text.size();
}

}  // namespace

std::vector<SqlAliasPrefix> db_sql_alias_prefixes(const std::vector<SqlAliasedTable>& tables, const SqlNameRule& rule) {
  std::vector<SqlAliasPrefix> all;
  for (const SqlAliasedTable& t : tables) {
    if (t.alias.empty()) continue;
    const U owner_table = t.owner + u"." + t.table + u".";
    if (!t.database.empty()) {
      all.push_back({folded(rule, t.database + rule.database_separator + owner_table), t.alias, 1});
      if (t.current_database) {
        all.push_back({folded(rule, owner_table), t.alias, 2});
        all.push_back({folded(rule, t.table + u"."), t.alias, 3});
      }
    } else {
      all.push_back({folded(rule, owner_table), t.alias, 1});
      all.push_back({folded(rule, t.table + u"."), t.alias, 3});
    }
  }
  std::vector<SqlAliasPrefix> out;
  for (const SqlAliasPrefix& a : all) {
    if (a.kind != 1) {
      int n = 0;
      for (const SqlAliasPrefix& b : all)
        if (b.kind != 1 && b.prefix == a.prefix) ++n;
      if (n > 1) continue;
    }
    out.push_back(a);
  }
  std::stable_sort(out.begin(), out.end(), [](const SqlAliasPrefix& a, const SqlAliasPrefix& b) { return a.kind < b.kind; });
  return out;
}

void db_sql_apply_alias_prefixes(const std::vector<SqlAliasPrefix>& prefixes, const SqlNameRule& rule, U& text) {
  for (const SqlAliasPrefix& a : prefixes) {
    if (a.prefix.empty()) continue;
    const U copy = folded(rule, text);
    if (copy.size() != text.size()) return;  // a fold that moves positions cannot be spliced
    U out;
    size_t i = 0;
    while (i < text.size()) {
      if (text[i] == u'\'') {
        const size_t end = std::min(literal_end(text, i) + 1, text.size());
        out.append(text, i, end - i);
        i = end;
        continue;
      }
      if (rule.skip_quoted_names && text[i] == u'"') {
        const size_t close = text.find(u'"', i + 1);
        const size_t end = close == U::npos ? text.size() : close + 1;
        out.append(text, i, end - i);
        i = end;
        continue;
      }
      const bool starts_name =
          i == 0 || (text[i - 1] != u'.' && !(rule.continues_name && rule.continues_name(text[i - 1])));
      if (starts_name && copy.compare(i, a.prefix.size(), a.prefix) == 0) {
        out += a.alias + u".";
        i += a.prefix.size();
        continue;
      }
      out += text[i++];
    }
    text = std::move(out);
  }
}

}  // namespace vyr::common
