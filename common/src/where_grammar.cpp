#include "vyr/common/where_grammar.h"

#include <cctype>
#include <cstdlib>

#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::common {
namespace {

struct Tok {
  enum Kind { end, word, number, string, op } kind = end;
  std::string text;  // words upper-cased; strings without quotes
};

class Parser {
 public:
  Parser(const std::string& s, const WhereColumn* cols, size_t n, int first, const char* time_type, WhereText* out,
         const char* named_prefix = nullptr, const char* integer_type = "bigint")
      : s_(s), cols_(cols), ncols_(n), next_marker_(first), time_type_(time_type), out_(out),
        named_prefix_(named_prefix), integer_type_(integer_type) {}

  bool run() {
    if (!advance()) return false;
    if (!(tok_.kind == Tok::word && tok_.text == "ORDER")) {
      if (tok_.kind == Tok::end) return true;
      if (!expr(&out_->condition)) return false;
    }
    if (tok_.kind == Tok::word && tok_.text == "ORDER") {
      if (!advance() || !is_word("BY") || !advance()) return false;
      while (true) {
        const WhereColumn* c = column();
        if (!c) return false;
        out_->order_by += (out_->order_by.empty() ? "" : ", ") + std::string(c->name);
        if (!advance()) return false;
        if (is_word("ASC") || is_word("DESC")) {
          out_->order_by += " " + tok_.text;
          if (!advance()) return false;
        }
        if (!(tok_.kind == Tok::op && tok_.text == ",")) break;
        if (!advance()) return false;
      }
    }
    return tok_.kind == Tok::end;
  }

 private:
  bool is_word(const char* w) const { return tok_.kind == Tok::word && tok_.text == w; }
  bool is_op(const char* o) const { return tok_.kind == Tok::op && tok_.text == o; }

  const WhereColumn* column() const {
    if (tok_.kind != Tok::word) return nullptr;
    for (size_t i = 0; i < ncols_; ++i) {
      std::string n = cols_[i].name;
      for (char& ch : n) ch = char(std::toupper(static_cast<unsigned char>(ch)));
      if (n == tok_.text) return &cols_[i];
    }
    return nullptr;
  }

  bool advance() {
    while (pos_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[pos_]))) ++pos_;
    tok_ = Tok();
    if (pos_ >= s_.size()) return true;
    unsigned char c = s_[pos_];
    if (std::isalpha(c) || c == '_') {
      size_t b = pos_;
      while (pos_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '_')) ++pos_;
      tok_.kind = Tok::word;
      tok_.text = s_.substr(b, pos_ - b);
      for (char& ch : tok_.text) ch = char(std::toupper(static_cast<unsigned char>(ch)));
      return true;
    }
    if (std::isdigit(c)) {
      size_t b = pos_;
      while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) ++pos_;
      if (pos_ < s_.size() && (std::isalpha(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '.')) return false;
      tok_.kind = Tok::number;
      tok_.text = s_.substr(b, pos_ - b);
      return tok_.text.size() <= 18;
    }
    if (c == '\'') {
      std::string v;
      for (++pos_;; ++pos_) {
        if (pos_ >= s_.size()) return false;  // unbalanced quote
        if (s_[pos_] == '\'') {
          if (pos_ + 1 < s_.size() && s_[pos_ + 1] == '\'') {
            v += '\'';
            ++pos_;
          } else {
            ++pos_;
            break;
          }
        } else {
          v += s_[pos_];
        }
      }
      tok_.kind = Tok::string;
      tok_.text = v;
      return true;
    }
    static const char* const kOps[] = {"<>", "<=", ">=", "!=", "=", "<", ">", "(", ")", ",", "-"};
    for (const char* o : kOps) {
      size_t n = std::char_traits<char>::length(o);
      if (s_.compare(pos_, n, o) == 0) {
        tok_.kind = Tok::op;
        tok_.text = o;
        pos_ += n;
        return true;
      }
    }
    return false;
  }

  // A column or a literal (as a marker); *col is the column when it is one.
  bool operand(std::string* sql, const WhereColumn** col, bool* literal_text) {
    *col = nullptr;
    *literal_text = false;
    if (const WhereColumn* c = column()) {
      *col = c;
      *sql = c->name;
      return advance();
    }
    bool negative = false;
    if (is_op("-")) {
      negative = true;
      if (!advance()) return false;
    }
    WhereValue v;
    if (tok_.kind == Tok::number) {
      v.is_integer = true;
      v.integer = std::strtoll(tok_.text.c_str(), nullptr, 10) * (negative ? -1 : 1);
    } else if (tok_.kind == Tok::string && !negative) {
      v.text = tok_.text;
      *literal_text = true;
    } else {
      return false;
    }
    out_->values.push_back(v);
    if (named_prefix_)
      *sql = named_prefix_ + std::to_string(next_marker_++);
    else
      *sql = next_marker_ > 0 ? "$" + std::to_string(next_marker_++) : std::string("?");
    return advance();
  }

  // A text literal compared with a column of another kind is read as that kind.
  void cast(std::string* sql, bool literal_text, const WhereColumn* other) const {
    if (!literal_text || !other || other->kind == WhereKind::text) return;
    *sql = "CAST(" + *sql + " AS " + std::string(other->kind == WhereKind::time ? time_type_ : integer_type_) + ")";
  }

  bool predicate(std::string* sql) {
    std::string left, right;
    const WhereColumn *lc = nullptr, *rc = nullptr;
    bool lt = false, rt = false;
    if (!operand(&left, &lc, &lt)) return false;
    if (is_word("IS")) {
      if (!advance()) return false;
      std::string w = " IS ";
      if (is_word("NOT")) {
        w += "NOT ";
        if (!advance()) return false;
      }
      if (!is_word("NULL")) return false;
      *sql = left + w + "NULL";
      return advance();
    }
    bool negated = false;
    if (is_word("NOT")) {
      negated = true;
      if (!advance()) return false;
    }
    if (is_word("IN")) {
      if (!advance() || !is_op("(") || !advance()) return false;
      std::string list;
      while (true) {
        if (tok_.kind == Tok::word) return false;  // literals only
        if (!operand(&right, &rc, &rt)) return false;
        cast(&right, rt, lc);
        list += (list.empty() ? "" : ", ") + right;
        if (is_op(",")) {
          if (!advance()) return false;
          continue;
        }
        if (!is_op(")")) return false;
        break;
      }
      cast(&left, lt, nullptr);
      *sql = left + (negated ? " NOT IN (" : " IN (") + list + ")";
      return advance();
    }
    std::string op;
    if (is_word("LIKE")) {
      op = negated ? " NOT LIKE " : " LIKE ";
    } else if (!negated && tok_.kind == Tok::op &&
               (tok_.text == "=" || tok_.text == "<>" || tok_.text == "!=" || tok_.text == "<" ||
                tok_.text == ">" || tok_.text == "<=" || tok_.text == ">=")) {
      op = " " + tok_.text + " ";
    } else {
      return false;
    }
    if (!advance() || !operand(&right, &rc, &rt)) return false;
    cast(&left, lt, rc);
    cast(&right, rt, lc);
    *sql = left + op + right;
    return true;
  }

  bool factor(std::string* sql) {
    if (++depth_ > 64) return false;
    bool ok;
    if (is_word("NOT")) {
      std::string inner;
      ok = advance() && factor(&inner);
      *sql = "NOT " + inner;
    } else if (is_op("(")) {
      std::string inner;
      ok = advance() && expr(&inner) && is_op(")") && advance();
      *sql = "(" + inner + ")";
    } else {
      ok = predicate(sql);
    }
    --depth_;
    return ok;
  }

  bool term(std::string* sql) {
    if (!factor(sql)) return false;
    while (is_word("AND")) {
      std::string more;
      if (!advance() || !factor(&more)) return false;
      *sql += " AND " + more;
    }
    return true;
  }

  bool expr(std::string* sql) {
    if (!term(sql)) return false;
    while (is_word("OR")) {
      std::string more;
      if (!advance() || !term(&more)) return false;
      *sql += " OR " + more;
    }
    return true;
  }

  const std::string& s_;
  const WhereColumn* cols_;
  size_t ncols_;
  int next_marker_;
  const char* time_type_;
  WhereText* out_;
  const char* named_prefix_;
  const char* integer_type_;
  size_t pos_ = 0;
  int depth_ = 0;
  Tok tok_;
};

}  // namespace

int db_where_parse(const VYRWCHAR* text, const WhereColumn* columns, size_t ncolumns, int first, WhereText* out,
                   const char* time_type) {
  *out = WhereText();
  if (!text) return 0;
  std::string s;
  s = vyr::core::narrow(text);
  Parser p(s, columns, ncolumns, first, time_type, out);
  if (!p.run()) {
    *out = WhereText();
    return QO_SQL_SYNTAX_ERROR;
  }
  return 0;
}

}  // namespace vyr::common

namespace vyr::common {

int db_where_parse_named(const VYRWCHAR* text, const WhereColumn* columns, size_t ncolumns, const char* prefix,
                         WhereText* out, const char* time_type, const char* integer_type) {
  *out = WhereText();
  if (!text) return 0;
  std::string s;
  s = vyr::core::narrow(text);
  Parser p(s, columns, ncolumns, 1, time_type, out, prefix, integer_type);
  if (!p.run()) {
    *out = WhereText();
    return QO_SQL_SYNTAX_ERROR;
  }
  return 0;
}

}  // namespace vyr::common
