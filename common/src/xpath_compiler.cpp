// XPath query compiler: tokenizer, recursive-descent parser, the choice between the
// SQL route and the log-file route, and the combination of partial log files.
#include "vyr/common/xpath_compiler.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "vyr/common/backend.h"
#include "vyr/common/sql_string.h"
#include "vyr/common/xml_cache.h"
#include "vyr/common/xpath_validate.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

// Token types are single bits, so a set of acceptable tokens can be tested with one mask. An
// unreadable token has type -1, which has all bits set, so mask tests must check for type > 0
// first.
enum Tok : int32_t {
  T_AND = 1,
  T_OR = 2,
  T_EQ = 4,
  T_NE = 8,
  T_LE = 16,
  T_LT = 32,
  T_GE = 64,
  T_GT = 128,
  T_VALUE = 2048,
  T_LBRACKET = 4096,
  T_RBRACKET = 8192,
  T_LPAREN = 16384,
  T_RPAREN = 32768,
  T_PATH = 65536,
  T_COMMA = 131072,
  T_WS = 262144,
  T_END = 524288,
  T_AT = 1048576,
  T_LOCATION = 2097152,
  T_OPERATORS = T_EQ | T_NE | T_LE | T_LT | T_GE | T_GT,
};

// The first three are return codes. The kDetail values go into the error record's dbms_code, where
// kMisplaced also appears as a detail.
constexpr int kSyntax = -345;
constexpr int kMisplaced = -346;
constexpr int kNoIndex = -370;
constexpr int kDetailLocation = -351;
constexpr int kDetailComparison = -352;
constexpr int kDetailOperator = -353;
constexpr int kDetailContains = -354;
constexpr int kDetailToken = -356;

// -1 means nothing is forced and the environment variable decides; 0 or more overrides it.
std::atomic<int> g_forced_env{-1};

// Only ASCII letters are folded, and the lengths must match, so a longer word that merely starts
// with the keyword is not equal.
bool ieq(const std::u16string& a, const char* b) {
  size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    char16_t c = a[i];
    if (c >= u'a' && c <= u'z') c = c - u'a' + u'A';
    char d = b[i];
    if (d >= 'a' && d <= 'z') d = d - 'a' + 'A';
    if (c != static_cast<char16_t>(d)) return false;
  }
  return true;
}

bool is_ws(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

using vyr::core::wdup;

// Spaces, dots and zeros with an optional final L: the zero forms a number may take.
bool zero_form(const std::u16string& s) {
  // "0.0L" and "00" pass. A lone "L" fails because nothing is left once the suffix is dropped.
  if (s.empty()) return false;
  size_t n = s.size();
  if (s[n - 1] == u'L' || s[n - 1] == u'l') --n;
  if (n == 0) return false;
  for (size_t i = 0; i < n; ++i)
    if (s[i] != u' ' && s[i] != u'.' && s[i] != u'0') return false;
  return true;
}

// A number read completely (C locale); the text never reaches SQL unchecked.
bool full_number(const std::u16string& s) {
  // strtod must stop at the end of the text or at trailing spaces, so "1.5 " passes and "1.5x"
  // fails. The last test rejects text in which no number was found at all.
  std::string a = vyr::core::ascii_of(s);
  if (a.empty() || a.find('?') != std::string::npos) return false;
  char* end = nullptr;
  std::strtod(a.c_str(), &end);
  while (end && *end == ' ') ++end;
  return end && *end == 0 && end != a.c_str();
}

// Only the form matters, so the parsed value is dropped. "12.5" fails because strtol stops at the
// dot, and trailing spaces are not allowed here.
bool full_integer(const std::u16string& s) {
  std::string a = vyr::core::ascii_of(s);
  if (a.empty()) return false;
  char* end = nullptr;
  long v = std::strtol(a.c_str(), &end, 10);
  (void)v;
  return end && *end == 0 && end != a.c_str();
}

// Drops one suffix letter at most: "5L" becomes "5", which full_number can then read to its end.
std::u16string strip_l(std::u16string s) {
  if (!s.empty() && (s.back() == u'L' || s.back() == u'l')) s.pop_back();
  return s;
}

// A slice of the query text. start and len are in UTF-16 units, and for a quoted value len
// includes both quotes; at the end of the text len is 0.
struct Token {
  int32_t type = 0;
  size_t start = 0, len = 0;
  bool quoted = false;
};

// Each grammar method returns 0 or an error code and reads from pos_. New nodes are linked into
// the tree before they are filled, so after a failure the whole partial tree is still reachable
// from ctx->root and can be freed.
class Parser {
 public:
  Parser(XPATH_COMPILE_CONTEXT* ctx, const VYRWCHAR* text) : ctx_(ctx), text_(text) {}

  // A blank text returns 0 and leaves root null, so callers must check root as well as the return
  // code. Anything left over after a complete expression is an error.
  int run() {
    skip_ws();
    if (peek().type == T_END) return 0;
    int rc = expression(&ctx_->root, false);
    if (rc) return rc;
    skip_ws();
    if (peek().type != T_END) return fail(kSyntax, kDetailToken, pos_);
    return 0;
  }

  size_t error_pos = 0;

 private:
  XPATH_COMPILE_CONTEXT* ctx_;
  std::u16string text_;
  size_t pos_ = 0;
  int tok_error_ = 0;

  // Reads past the end give 0, which lets scan look at p + 1 without a bounds check and doubles as
  // the end marker.
  char16_t at(size_t i) const { return i < text_.size() ? text_[i] : 0; }

  bool word_char(size_t i, int32_t* units) const {
    *units = 1;
    if (i >= text_.size()) return false;
    return db_xpath_is_name_char(text_.c_str() + i, units);
  }

  // Reads one token at p without moving pos_. The parser can therefore peek repeatedly, and only
  // take() consumes.
  Token scan(size_t p) {
    Token t;
    t.start = p;
    char16_t c = at(p);
    if (c == 0) {
      t.type = T_END;
      return t;
    }
    t.len = 1;
    switch (c) {
      case u' ': case u'\t': case u'\n': case u'\r': t.type = T_WS; return t;
      case u'[': t.type = T_LBRACKET; return t;
      case u']': t.type = T_RBRACKET; return t;
      case u'(': t.type = T_LPAREN; return t;
      case u')': t.type = T_RPAREN; return t;
      case u',': t.type = T_COMMA; return t;
      case u'@': t.type = T_AT; return t;
      case u'=': t.type = T_EQ; return t;
      case u'|': t.type = T_OR; return t;
      case u'<':
        if (at(p + 1) == u'=') { t.len = 2; t.type = T_LE; } else t.type = T_LT;
        return t;
      case u'>':
        if (at(p + 1) == u'=') { t.len = 2; t.type = T_GE; } else t.type = T_GT;
        return t;
      // A "!" without "=" is not an operator; it falls through to the word scan below, where it is
      // an allowed character.
      case u'!':
        if (at(p + 1) == u'=') { t.len = 2; t.type = T_NE; return t; }
        break;
      default: break;
    }
    int32_t units = 1;
    bool starts = word_char(p, &units) || std::u16string_view(u"\"#$'*-./_!").find(c) != std::u16string_view::npos;
    if (!starts) {
      t.type = -1;
      tok_error_ = 1;
      return t;
    }
    // A quoted value runs to the next quote of the same kind, with no escape, so the other kind
    // may appear inside. An unclosed quote is an unreadable token.
    if (c == u'"' || c == u'\'') {
      size_t q = text_.find(c, p + 1);
      if (q == std::u16string::npos) {
        t.type = -1;
        tok_error_ = 1;
        return t;
      }
      t.len = q - p + 1;
      t.quoted = true;
      t.type = T_VALUE;
      return t;
    }
    // Slashes, dots and "@" belong to a word, so "/a/b" is one token, and so are "1.5" and "-3".
    size_t e = p;
    while (e < text_.size()) {
      if (word_char(e, &units)) { e += units; continue; }
      if (std::u16string_view(u"!#$*-./@_\"").find(text_[e]) != std::u16string_view::npos) { ++e; continue; }
      break;
    }
    t.len = e - p;
    std::u16string w = text_.substr(p, t.len);
    // Keywords are compared after the whole word is read, so "ANDY" stays a name.
    if (ieq(w, "AND")) { t.type = T_AND; return t; }
    if (ieq(w, "OR")) { t.type = T_OR; return t; }
    // The word is a keyword only when a bracket follows, possibly after whitespace; otherwise it
    // is typed like an ordinary word.
    if (ieq(w, "location_alias")) {
      size_t q = e;
      while (is_ws(at(q))) ++q;
      if (at(q) == u'(' || at(q) == u'[') { t.type = T_LOCATION; return t; }
    }
    char16_t after = at(e);
    // The type depends on the character after the word, not on its content: the 5 in "5 ]" is
    // T_PATH but in "5]" it is T_VALUE. Code that reads names or values must therefore accept both
    // types.
    t.type = (after == 0 || after == u' ' || after == u'\t' || after == u'[') ? T_PATH : T_VALUE;
    return t;
  }

  Token peek() { return scan(pos_); }
  void take(const Token& t) { pos_ = t.start + t.len; }
  std::u16string text_of(const Token& t) const { return text_.substr(t.start, t.len); }
  void skip_ws() {
    while (is_ws(at(pos_))) ++pos_;
  }

  // Only the first failure fills the error record, since no_error_yet is cleared here, and its
  // text is cut to 255 characters plus the terminator. error_pos is a zero-based offset into the
  // query and is set on each call.
  int fail(int code, int detail, size_t where) {
    error_pos = where;
    if (ctx_->no_error_yet) {
      ctx_->no_error_yet = 0;
      ctx_->error.code = code;
      ctx_->error.dbms_code = detail;
      const char* known = vyr_error_text(detail);
      std::string text = std::string("[") + (known ? known : "XPath syntax error") + "]";
      size_t n = 0;
      for (; n < text.size() && n < 255; ++n) ctx_->error.text[n] = static_cast<unsigned char>(text[n]);
      ctx_->error.text[n] = 0;
      std::fprintf(stderr, "VYR XPATH Error: %d\n%s\n", code, text.c_str());
    }
    return code;
  }
  // A token that could not be scanned is reported as a token error, whatever detail the caller
  // expected to give.
  int tokfail(const Token& t, int detail) {
    return fail(kSyntax, t.type == -1 ? kDetailToken : detail, t.start);
  }

  // Builds a flat list through next, with each connector stored on its left operand. "a AND b OR
  // c" puts AND on a and OR on b; no precedence is applied here, as LogRoute::reduce does that for
  // log files.
  int expression(XPATH_NODE** out, bool in_group) {
    int rc = operand(out, in_group);
    if (rc) return rc;
    skip_ws();
    Token t = peek();
    if (t.type == T_AND || t.type == T_OR) {
      (*out)->connector = t.type == T_AND ? XPATH_AND : XPATH_OR;
      take(t);
      return expression(&(*out)->next, in_group);
    }
    return 0;
  }

  XPATH_NODE* new_node() { return static_cast<XPATH_NODE*>(std::calloc(1, sizeof(XPATH_NODE))); }
  XPATH_PRED* new_pred() { return static_cast<XPATH_PRED*>(std::calloc(1, sizeof(XPATH_PRED))); }

  // Checks the token right after a term without consuming it. Whitespace is acceptable here
  // because the callers skip it before they look for a connector. A ")" is accepted only inside a
  // group.
  int after_term(bool in_group, bool allow_pred) {
    Token t = peek();
    int ok = T_AND | T_OR | T_WS | T_END | (in_group ? T_RPAREN : 0) | (allow_pred ? T_LBRACKET : 0);
    if (!(t.type > 0 && (t.type & ok))) return tokfail(t, kDetailToken);
    return 0;
  }

  // Handles a parenthesized group, a location term, or a path with an optional predicate. calloc
  // leaves unused fields zero, which later code reads as no group, no predicates and no next.
  int operand(XPATH_NODE** out, bool in_group) {
    skip_ws();
    Token t = peek();
    XPATH_NODE* node = new_node();
    if (!node) return QO_OUT_OF_MEMORY;
    *out = node;
    if (t.type == T_LPAREN) {
      take(t);
      node->group = 1;
      if (int rc = expression(&node->child, true)) return rc;
      skip_ws();
      Token close = peek();
      if (close.type != T_RPAREN) return tokfail(close, kDetailToken);
      take(close);
      return after_term(in_group, false);
    }
    if (t.type == T_LOCATION) {
      take(t);
      node->location = 1;
      return location_term(node, in_group);
    }
    if (t.type != T_PATH) return tokfail(t, kDetailToken);
    std::u16string path = text_of(t);
    int32_t where = 0;
    int vr = db_xpath_check_tag_path(ctx_->instance, path.c_str(), &where);
    // where counts from 1 within the path, so it is shifted to a zero-based query offset: a path
    // starting at 4 with where = 3 gives 6.
    if (vr != 0)
      return fail(vr == kMisplaced ? kMisplaced : kSyntax, vr, t.start + (where > 0 ? where - 1 : 0));
    // A path that does not fit the node's fixed array is a syntax error rather than being cut
    // short.
    if (!vyr::core::wcopy_fit(node->path, XPATH_PATH_LEN, path)) return fail(kSyntax, kDetailToken, t.start);
    if (path != u"//*") ctx_->all_paths_star = 0;
    take(t);
    // Whitespace is not skipped here, so "[" must directly follow the path; "/a [b]" ends the
    // operand and then fails in run().
    Token next = peek();
    if (next.type == T_LBRACKET) {
      take(next);
      return predicate(&node->preds, node->path, false);
    }
    return after_term(in_group, true);
  }

  // Parses "(integer)" and an optional comparison. The result is a single predicate marked as
  // location, with the number kept as text in tag.
  int location_term(XPATH_NODE* node, bool in_group) {
    XPATH_PRED* p = new_pred();
    if (!p) return QO_OUT_OF_MEMORY;
    node->preds = p;
    p->location = 1;
    skip_ws();
    Token t = peek();
    if (t.type != T_LPAREN) return tokfail(t, kDetailLocation);
    take(t);
    skip_ws();
    t = peek();
    if (t.type != T_VALUE && t.type != T_PATH) return tokfail(t, t.len ? kDetailLocation : kDetailToken);
    std::u16string num = text_of(t);
    // full_integer refuses a suffix, so "0L" gets through only by zero_form, while "12L" is
    // rejected.
    if (t.quoted || !(full_integer(num) || zero_form(num))) return fail(kSyntax, kDetailLocation, t.start);
    p->tag = wdup(num);
    if (!p->tag) return QO_OUT_OF_MEMORY;
    take(t);
    skip_ws();
    t = peek();
    if (t.type != T_RPAREN) return tokfail(t, kDetailLocation);
    take(t);
    skip_ws();
    t = peek();
    // The comparison is optional; without one, op keeps the 0 from calloc.
    if (t.type == T_END || t.type == T_AND || t.type == T_OR || (in_group && t.type == T_RPAREN)) return 0;
    if (!(t.type > 0 && (t.type & T_OPERATORS))) return tokfail(t, kDetailToken);
    p->op = op_of(t.type);
    take(t);
    skip_ws();
    t = peek();
    std::u16string v = text_of(t);
    // Only double quotes make a text value here; a single-quoted one matches neither branch and is
    // rejected. Testing quoted first also keeps v[0] from being read on an empty token.
    if (t.quoted && v[0] == u'"') {
      p->value = wdup(v.substr(1, v.size() - 2));
      p->value_kind = XPATH_VALUE_TEXT;
    } else if ((t.type == T_VALUE || t.type == T_PATH) && !t.quoted && (full_number(strip_l(v)) || zero_form(v))) {
      p->value = wdup(strip_l(v));
      p->value_kind = XPATH_VALUE_NUMBER;
    } else {
      return tokfail(t, kDetailToken);
    }
    if (!p->value) return QO_OUT_OF_MEMORY;
    take(t);
    return after_term(in_group, false);
  }

  static int32_t op_of(int32_t type) {
    switch (type) {
      case T_EQ: return XPATH_OP_EQ;
      case T_NE: return XPATH_OP_NE;
      case T_LE: return XPATH_OP_LE;
      case T_LT: return XPATH_OP_LT;
      case T_GE: return XPATH_OP_GE;
      default: return XPATH_OP_GT;
    }
  }

  // pterm { (AND | OR) predicate } ending with "]" (or the end) or, in a group, ")".
  int predicate(XPATH_PRED** out, const VYRWCHAR* path, bool in_group) {
    // path is the enclosing node's path and is handed unchanged to each term and nested group. As
    // in expression(), the connector sits on the left term.
    int rc = pterm(out, path, in_group);
    if (rc) return rc;
    skip_ws();
    Token t = peek();
    if (t.type == T_AND || t.type == T_OR) {
      (*out)->connector = t.type == T_AND ? XPATH_AND : XPATH_OR;
      take(t);
      return predicate(&(*out)->next, path, in_group);
    }
    // A group must be closed by its own ")", which is consumed here. The end of the text is
    // accepted only outside a group.
    if (in_group) {
      if (t.type != T_RPAREN) return tokfail(t, kDetailToken);
      take(t);
      return 0;
    }
    if (t.type == T_RBRACKET) {
      take(t);
      return 0;
    }
    if (t.type == T_END) return 0;  // a missing "]" at the end is accepted
    return tokfail(t, kDetailToken);
  }

  // Reads an optional "@" and a name. No whitespace is skipped after "@", so "@id" is valid and "@
  // id" is not.
  int name_part(XPATH_PRED* p, const VYRWCHAR* path, int detail) {
    skip_ws();
    Token t = peek();
    if (t.type == T_AT) {
      p->attribute = 1;
      take(t);
      t = peek();
    }
    if ((t.type != T_PATH && t.type != T_VALUE) || t.quoted) return tokfail(t, detail);
    std::u16string name = text_of(t);
    // The name ends up in the index-table SQL: it must be a plain tag name.
    std::u16string probe = u"/" + name;
    int32_t where = 0;
    int vr = db_xpath_check_tag_path(ctx_->instance, probe.c_str(), &where);
    if (vr != 0) return fail(vr == kMisplaced ? kMisplaced : kSyntax, vr, t.start);
    p->tag = wdup(name);
    if (!p->tag) return QO_OUT_OF_MEMORY;
    // Copies the full array, so path must point to a buffer as large as p->path and not just to a
    // terminated string.
    std::memcpy(p->path, path, sizeof(p->path));
    take(t);
    return 0;
  }

  // Returns 0 when the combined path does not fit or the lookup sets no type. read_value compares
  // the result with 3, so 0 is handled as ordinary text.
  int32_t tag_type(const XPATH_PRED* p) {
    VYRWCHAR tag[XPATH_PATH_LEN * 2];
    if (db_xpath_pred_tag_path(p, tag, XPATH_PATH_LEN * 2) != 0) return 0;
    int32_t type = 0;
    db_xpath_get_tag_type(ctx_->instance, tag, ctx_->index_id, &type);
    return type;
  }

  bool no_index_value_search(const XPATH_PRED* p) {
    return ctx_->index_id == 0 && std::u16string(p->path) != u"//*";
  }

  // A term is a group, a CONTAINS call, or a name with an optional comparison.
  int pterm(XPATH_PRED** out, const VYRWCHAR* path, bool in_group) {
    skip_ws();
    XPATH_PRED* p = new_pred();
    if (!p) return QO_OUT_OF_MEMORY;
    *out = p;
    Token t = peek();
    if (t.type == T_LPAREN) {
      take(t);
      p->group = 1;
      std::memcpy(p->path, path, sizeof(p->path));
      return predicate(&p->child, path, true);
    }
    // CONTAINS is a keyword only when a bracket follows, so "[CONTAINS = 5]" compares a tag of
    // that name. "[" is let through as well, so that contains() reports it with its own error
    // detail.
    if ((t.type == T_VALUE || t.type == T_PATH) && !t.quoted && ieq(text_of(t), "CONTAINS")) {
      size_t q = t.start + t.len;
      while (is_ws(at(q))) ++q;
      if (at(q) == u'(' || at(q) == u'[' || at(q) == u'{') {
        take(t);
        return contains(p, path);
      }
    }
    if (int rc = name_part(p, path, kDetailComparison)) return rc;
    skip_ws();
    t = peek();
    // A bare name is a complete term and op stays 0. The ending token is left for predicate() to
    // consume.
    if (t.type == T_AND || t.type == T_OR || t.type == T_RBRACKET || t.type == T_END ||
        (in_group && t.type == T_RPAREN))
      return 0;
    if (!(t.type > 0 && (t.type & T_OPERATORS))) return tokfail(t, kDetailOperator);
    p->op = op_of(t.type);
    take(t);
    skip_ws();
    t = peek();
    if (t.type != T_VALUE && t.type != T_PATH) return tokfail(t, kDetailComparison);
    return read_value(p, t, kDetailComparison, false);
  }

  // The value of a comparison or CONTAINS: quoted text (kind 2, or 3 for a tag the index
  // declares as a string) or a number read completely (a final L dropped).
  int read_value(XPATH_PRED* p, const Token& t, int detail, bool contains) {
    std::u16string v = text_of(t);
    if (t.quoted) {
      if (no_index_value_search(p)) return kNoIndex;
      p->value_kind = tag_type(p) == 3 ? XPATH_VALUE_STRING : XPATH_VALUE_TEXT;
      // Text kind allows only "=" and "!=", so b < "x" fails unless the index declares b as type
      // 3. Numbers are not subject to this rule.
      if (!contains && p->value_kind == XPATH_VALUE_TEXT && p->op != XPATH_OP_EQ && p->op != XPATH_OP_NE)
        return fail(kMisplaced, kMisplaced, t.start);
      // Cuts both quotes: a four-unit token holding ab in quotes becomes substr(1, 2).
      p->value = wdup(v.substr(1, v.size() - 2));
    } else {
      // In CONTAINS an unquoted number is searched as text, so it needs an index just like a
      // quoted value.
      if (contains && no_index_value_search(p)) return kNoIndex;
      if (!(full_number(strip_l(v)) || zero_form(v))) return fail(kSyntax, detail, t.start);
      p->value_kind = contains ? XPATH_VALUE_TEXT : XPATH_VALUE_NUMBER;
      p->value = wdup(strip_l(v));
    }
    if (!p->value) return QO_OUT_OF_MEMORY;
    take(t);
    return 0;
  }

  // Parses "(name, value)" after the keyword. Whitespace is allowed around each part, and
  // name_part also accepts an attribute here.
  int contains(XPATH_PRED* p, const VYRWCHAR* path) {
    p->op = XPATH_OP_CONTAINS;
    skip_ws();
    Token t = peek();
    if (t.type != T_LPAREN) return tokfail(t, kDetailContains);
    take(t);
    if (int rc = name_part(p, path, kDetailContains)) return rc;
    skip_ws();
    t = peek();
    if (t.type != T_COMMA) return tokfail(t, kDetailContains);
    take(t);
    skip_ws();
    t = peek();
    if (t.type != T_VALUE && t.type != T_PATH) return tokfail(t, kDetailContains);
    if (int rc = read_value(p, t, kDetailContains, true)) return rc;
    skip_ws();
    t = peek();
    if (t.type != T_RPAREN) return tokfail(t, kDetailContains);
    take(t);
    return 0;
  }
};

// Walks next in a loop and recurses only into child, so the stack depth follows group nesting and
// not the length of a chain. next is read before its owner is freed.
void free_preds(XPATH_PRED* p) {
  while (p) {
    XPATH_PRED* next = p->next;
    free_preds(p->child);
    std::free(p->tag);
    std::free(p->value);
    std::free(p);
    p = next;
  }
}

// ---- log-file route -------------------------------------------------------------------

struct LogRoute {
  XPATH_COMPILE_CONTEXT* ctx;
  vyr::common::BackendServices* be;

  // Reduces a chain: AND runs by intersection, then the runs by union. Every partial
  // log file except the result is deleted. The result name goes to `result`.
  template <typename Node>
  int reduce(Node* first, VYRWCHAR* result) {
    // first must not be null, because the head of each run is read below. For "a AND b OR c" the
    // runs are {a, b} and {c}: b is intersected into a, then c is united into a, and a's file is
    // the result.
    std::vector<std::vector<Node*>> runs(1);
    for (Node* n = first; n; n = n->next) {
      runs.back().push_back(n);
      // Only an OR with a successor opens a new run, so no run is left empty.
      if (n->connector == XPATH_OR && n->next) runs.emplace_back();
    }
    std::vector<Node*> heads;
    for (auto& run : runs) {
      for (size_t i = 1; i < run.size(); ++i) {
        if (int rc = combine(run[0]->logfile, run[i]->logfile, 1)) return rc;
        // The other file has just been deleted, so its owner takes over the surviving name and no
        // entry keeps the name of a deleted file.
        std::memcpy(run[i]->logfile, run[0]->logfile, sizeof(run[0]->logfile));
      }
      heads.push_back(run[0]);
    }
    for (size_t i = 1; i < heads.size(); ++i) {
      if (int rc = combine(heads[0]->logfile, heads[i]->logfile, 2)) return rc;
      std::memcpy(heads[i]->logfile, heads[0]->logfile, sizeof(heads[0]->logfile));
    }
    std::memcpy(result, heads[0]->logfile, sizeof(heads[0]->logfile));
    return 0;
  }

  // into is both an input and the target. other is deleted only after the combination succeeded.
  int combine(const VYRWCHAR* into, const VYRWCHAR* other, int op) {
    int rc = be->log_combine(ctx->instance, into, other, into, op, nullptr);
    if (rc) return rc;
    return be->log_delete(ctx->instance, other);
  }

  // A group is reduced first and its result stored in the group's own logfile, so reduce() can
  // treat it like any single predicate.
  int preds(XPATH_PRED* first, VYRWCHAR* result) {
    for (XPATH_PRED* p = first; p; p = p->next) {
      if (p->group) {
        if (int rc = preds(p->child, p->logfile)) return rc;
      } else if (int rc = be->xpath_pred_logfile(ctx, p)) {
        return rc;
      }
    }
    return reduce(first, result);
  }

  int nodes(XPATH_NODE* first, VYRWCHAR* result) {
    for (XPATH_NODE* n = first; n; n = n->next) {
      if (n->group) {
        if (int rc = nodes(n->child, n->logfile)) return rc;
        continue;
      }
      if (!n->preds) {
        // Only a path: the documents that hold the element.
        XPATH_PRED* p = static_cast<XPATH_PRED*>(std::calloc(1, sizeof(XPATH_PRED)));
        // The added predicate has no tag and no operator. It is attached to the node, so freeing
        // the tree releases it too.
        if (!p) return QO_OUT_OF_MEMORY;
        std::memcpy(p->path, n->path, sizeof(p->path));
        n->preds = p;
      }
      if (int rc = preds(n->preds, n->logfile)) return rc;
    }
    return reduce(first, result);
  }
};

}  // namespace

// Path "/a" with tag "id" gives "/a/id", or "/a/@id" for an attribute; without a tag the path
// stands alone. A length equal to capacity is refused because the terminator needs a unit as well.
int db_xpath_pred_tag_path(const XPATH_PRED* pred, VYRWCHAR* out, int32_t capacity) {
  std::u16string s(pred->path);
  if (pred->tag) s += (pred->attribute ? u"/@" : u"/") + std::u16string(pred->tag);
  if (static_cast<int32_t>(s.size()) >= capacity) return QO_INVALID_PARAM_VALUE;
  std::memcpy(out, s.c_str(), (s.size() + 1) * sizeof(VYRWCHAR));
  return 0;
}

void db_xpath_free_tree(XPATH_NODE* n) {
  while (n) {
    XPATH_NODE* next = n->next;
    db_xpath_free_tree(n->child);
    free_preds(n->preds);
    std::free(n);
    n = next;
  }
}

// Returns null for CONTAINS and for a predicate without an operator, so callers must check before
// using the text.
const char16_t* db_xpath_operator_text(int32_t op) {
  switch (op) {
    case XPATH_OP_EQ: return u"=";
    case XPATH_OP_NE: return u"!=";
    case XPATH_OP_LE: return u"<=";
    case XPATH_OP_LT: return u"<";
    case XPATH_OP_GE: return u">=";
    case XPATH_OP_GT: return u">";
    default: return nullptr;
  }
}

// A forced value wins over the environment. Otherwise the variable is read once per process, so
// later changes have no effect, and its mere presence counts, whatever its value.
bool db_xpath_use_logfile_env() {
  int forced = g_forced_env.load();
  if (forced >= 0) return forced != 0;
  static std::once_flag once;
  static bool set = false;
  std::call_once(once, [] { set = std::getenv("USEXPATHLOGFILE") != nullptr; });
  return set;
}

// A negative value lifts the override and returns the decision to the environment.
void db_xpath_force_logfile_env(int value) { g_forced_env.store(value); }

namespace {

// Stores the query text that leads up to the error, without the character at pos, and leaves an
// existing message alone. A position of 300 starts the window at 45, which gives the last 255
// units.
void message_window(XPATH_COMPILE_CONTEXT* ctx, const VYRWCHAR* text, size_t pos) {
  if (ctx->error.message[0]) return;
  size_t len = 0;
  while (text[len]) ++len;
  if (pos > len) pos = len;
  size_t start = pos < 256 ? 0 : pos - 255;
  size_t n = 0;
  for (size_t i = start; i < pos && n < DB_XERR_MSG_LEN - 1; ++i) ctx->error.message[n++] = text[i];
  ctx->error.message[n] = 0;
}

int compile(DB_STREAM* stream, DB_INSTANCE* instance, const DB_REGINFO* registration, int32_t column_id,
            int32_t index_id, const VYRWCHAR* xpath, VYRWCHAR* logfile_name, int64_t* logfile_id,
            const VYRWCHAR* doc_table, SQL_STRING* sql) {
  XPATH_COMPILE_CONTEXT ctx{};
  ctx.instance = instance;
  ctx.registration = registration;
  ctx.column_id = column_id;
  ctx.index_id = index_id;
  ctx.no_error_yet = 1;
  ctx.all_paths_star = 1;
  // Frees the tree on every way out, including exceptions. It is declared after ctx and so runs
  // while ctx still exists.
  struct TreeGuard {
    XPATH_COMPILE_CONTEXT* c;
    ~TreeGuard() { db_xpath_free_tree(c->root); }
  } guard{&ctx};

  Parser parser(&ctx, xpath);
  int rc = parser.run();
  if (rc) {
    // These two codes do not pass through fail(), so there is no error position to show.
    if (rc != kNoIndex && rc != QO_OUT_OF_MEMORY) message_window(&ctx, xpath, parser.error_pos);
    if (stream) DB_stream_set_xerr(stream, &ctx.error);
    return rc;
  }
  if (!ctx.root) return QO_INVALID_POINTER;  // an empty text selects nothing to compile

  vyr::common::BackendServices* be = common_state(instance)->backend;
  // The caller's string may hold an earlier query. Its length is reset and its buffer kept.
  sql->used = 0;
  if (sql->text) sql->text[0] = 0;
  bool logfile_route = !ctx.all_paths_star && db_xpath_use_logfile_env();
  if (!logfile_route) {
    if ((rc = db_sql_string_append_list_w(sql, {u" ", doc_table, u".VYR_XML_ID IN "})) != 0) return rc;
    // On success the log name and id stay empty and zero, which tells the caller that the result
    // is in sql. On failure the partly built SQL is cleared and the log-file route takes over.
    if (be->xpath_generate_sql(instance, &ctx, ctx.root, doc_table, index_id, sql) == 0) return 0;
    sql->used = 0;
    if (sql->text) sql->text[0] = 0;
  }
  LogRoute route{&ctx, be};
  VYRWCHAR result[XPATH_LOGNAME_LEN] = {};
  // The id is looked up only after the whole tree is reduced to one file.
  rc = route.nodes(ctx.root, result);
  if (rc == 0) rc = be->log_get_id(instance, result, logfile_id);
  if (rc) {
    if (stream) db_stream_copy_instance_xerr(instance, stream);
    return rc;
  }
  // Written only after both steps succeeded. The full array is copied, so logfile_name must have
  // room for XPATH_LOGNAME_LEN units.
  std::memcpy(logfile_name, result, sizeof(result));
  return 0;
}

}  // namespace

// The caller must set instance and index_id in ctx beforehand, since value checks use them. It
// must also free ctx->root afterwards, even on failure, because there is no guard here as in
// compile().
int db_xpath_parse(XPATH_COMPILE_CONTEXT* ctx, const VYRWCHAR* text) {
  ctx->no_error_yet = 1;
  ctx->all_paths_star = 1;
  Parser parser(ctx, text);
  int rc = parser.run();
  if (rc && rc != kNoIndex && rc != QO_OUT_OF_MEMORY)
    message_window(ctx, text, parser.error_pos);
  return rc;
}

int db_xpath_compile_query(DB_STREAM* stream, DB_INSTANCE* instance, const DB_REGINFO* registration,
                           int32_t column_id, int32_t index_id, const VYRWCHAR* xpath,
                           VYRWCHAR* logfile_name, int64_t* logfile_id, const VYRWCHAR* doc_table,
                           SQL_STRING* sql) {
  // Both outputs are reset before the remaining checks, so a later failure leaves an empty name
  // and id 0.
  if (!logfile_name || !logfile_id || !sql) return QO_INVALID_PARAM_VALUE;
  logfile_name[0] = 0;
  *logfile_id = 0;
  if (!xpath) {
    if (stream) DB_stream_clear_xerr(stream);
    return QO_INVALID_POINTER;
  }
  if (!instance || !doc_table) return QO_INVALID_PARAM_VALUE;
  // Exceptions stop here and become an out-of-memory code; compile()'s guard has already released
  // the tree by then.
  try {
    return compile(stream, instance, registration, column_id, index_id, xpath, logfile_name, logfile_id,
                   doc_table, sql);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}
