// Oracle's outer joins ("(+)") as the LEFT JOINs they mean, so that texts written with
// them run on the PostgreSQL test bed: each SELECT's items whose columns carry "(+)" join
// last, on those conditions; groups in parentheses and union branches each on their own.
#pragma once

#include <cctype>
#include <map>
#include <string>
#include <vector>

namespace vyr::ora::testing::outer_joins {


// Turns Oracle "(+)" outer joins into LEFT JOINs by cutting the SQL text at keywords, without a
// full parser. rewrite works from the innermost parentheses outwards, splits each level at its
// unions and hands every branch to rewrite_select, which rebuilds the FROM and WHERE clauses. The
// splitting rests on top_level, which ignores anything in parentheses and matches keywords in
// upper case only. Nothing here calls strip_comments, so a caller whose text has comments runs it
// separately.
inline bool word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '.'; }

inline std::string strip_comments(const std::string& sql) {
  std::string out;
  for (size_t i = 0; i < sql.size(); ++i) {
    // A comment becomes one blank so that the words around it don't merge; an unclosed one drops
    // the rest of the text.
    if (sql.compare(i, 2, "/*") == 0) {
      const size_t end = sql.find("*/", i + 2);
      i = end == std::string::npos ? sql.size() : end + 1;
      out += ' ';
      continue;
    }
    out += sql[i];
  }
  return out;
}

// The positions of `word` outside parentheses.
inline std::vector<size_t> top_level(const std::string& s, const std::string& word) {
  std::vector<size_t> at;
  int depth = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '(') ++depth;
    if (s[i] == ')') --depth;
    // The neighbouring characters matter only where the word itself begins or ends with a word
    // character: "AND" is not found inside "BRAND", yet "," matches directly after a name.
    if (depth == 0 && s.compare(i, word.size(), word) == 0 && (i == 0 || !word_char(s[i - 1]) || !word_char(word[0])) &&
        (i + word.size() >= s.size() || !word_char(s[i + word.size()]) || !word_char(word.back())))
      at.push_back(i);
  }
  return at;
}

inline std::vector<std::string> split_top(const std::string& s, const std::string& sep) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (size_t at : top_level(s, sep)) {
    parts.push_back(s.substr(from, at - from));
    from = at + sep.size();
  }
  parts.push_back(s.substr(from));
  return parts;
}

inline std::string trim(const std::string& s) {
  const size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

inline std::string join(const std::vector<std::string>& parts, const std::string& sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? sep : "") + parts[i];
  return out;
}

inline std::string rewrite(const std::string& text);

// One SELECT without set operators: items whose columns carry "(+)" join last, on
// those conditions.
inline std::string rewrite_select(const std::string& part) {
  // Subqueries keep their parentheses, so the first FROM and WHERE found belong to this SELECT.
  const std::vector<size_t> from = top_level(part, "FROM"), where = top_level(part, "WHERE");
  if (part.find("(+)") == std::string::npos || from.empty() || where.empty()) return part;
  const std::string head = part.substr(0, from[0]);
  const std::vector<std::string> items = split_top(part.substr(from[0] + 4, where[0] - from[0] - 4), ",");
  std::vector<std::string> kept, conditions;
  std::map<std::string, std::vector<std::string>> outer;
  for (const std::string& c : split_top(part.substr(where[0] + 5), "AND")) {
    const size_t plus = c.find("(+)");
    if (plus == std::string::npos) {
      conditions.push_back(trim(c));
      continue;
    }
    size_t start = plus;
    while (start > 0 && word_char(c[start - 1])) --start;
    // The scan back from the mark yields the qualified column, whose prefix names the outer item:
    // "a.x = b.x(+)" is filed under "b" as "a.x = b.x".
    const std::string column = c.substr(start, plus - start);
    std::string cond = c;
    cond.erase(plus, 3);
    outer[column.substr(0, column.find('.'))].push_back(trim(cond));
  }
  std::string joins;
  for (const std::string& raw : items) {
    const std::string item = trim(raw);
    const size_t blank = item.find_last_of(' ');
    const std::string alias = blank == std::string::npos ? item : item.substr(blank + 1);
    auto o = outer.find(alias);
    if (o == outer.end()) kept.push_back(item);
    else joins += " LEFT JOIN " + item + " ON " + join(o->second, " AND ");
  }
  // "FROM A a, B b WHERE a.x = b.x(+) AND a.y = 1" becomes "FROM A a LEFT JOIN B b ON a.x = b.x
  // WHERE a.y = 1". CROSS JOIN replaces the comma because JOIN binds tighter than a comma, which
  // would hide earlier items from the ON conditions.
  return head + "FROM " + join(kept, " CROSS JOIN ") + joins + " WHERE " + join(conditions, " AND ") + " ";
}

inline std::string rewrite(const std::string& text) {
  // The groups in parentheses first, each a text of its own.
  std::string s;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '(') {
      s += text[i];
      continue;
    }
    int depth = 0;
    size_t j = i;
    for (; j < text.size(); ++j) {
      if (text[j] == '(') ++depth;
      if (text[j] == ')' && --depth == 0) break;
    }
    // A "(+)" mark passes through here unchanged, since its inner text "+" comes back as it is.
    s += "(" + rewrite(text.substr(i + 1, j - i - 1)) + ")";
    i = j;
  }
  if (s.find("(+)") == std::string::npos) return s;
  std::vector<std::string> out;
  // UNION ALL is split first, because a search for "UNION" would match it too and leave "ALL" in
  // the next branch.
  for (const std::string& a : split_top(s, "UNION ALL")) {
    std::vector<std::string> b;
    for (const std::string& p : split_top(a, "UNION")) b.push_back(rewrite_select(p));
    out.push_back(join(b, " UNION "));
  }
  return join(out, " UNION ALL ");
}

}  // namespace vyr::ora::testing::outer_joins
