/*
 * Turns privilege, object and grantee texts into one GRANT or REVOKE, runs it and commits. No
 * input is pasted in as it came: the privileges are matched against a fixed list, the other two
 * are split into tokens, and the statement is rebuilt from the accepted pieces. A text that fails
 * its check stops the call before anything reaches the server. The two public entry points share
 * run_grant and differ in the connection used and in how missing-object errors are reported.
 */
#include "catalog/pg_grants.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "statement/pg_connection.h"
#include "statement/pg_cursor.h"
#include "connection/pg_text.h"
#include "statement/pg_trans.h"
#include "vyr/errors.h"

namespace vyr::pg {
namespace {

constexpr size_t kMaxIdentifier = 63;  // the server's NAMEDATALEN - 1

// For a quoted token the text is the decoded name without its quotes, so kind must be tested along
// with text: a quoted "." is a name, not a separator.
struct Token {
  enum Kind { word, quoted, punct } kind;
  std::string text;
};

// Bytes from 0x80 up count as letters, which lets UTF-8 names through whole without decoding them.
bool word_start(unsigned char c) { return std::isalpha(c) || c == '_' || c >= 0x80; }
bool word_char(unsigned char c) { return std::isalnum(c) || c == '_' || c == '$' || c >= 0x80; }

// Words, quoted names and the marks . ( ) ,; anything else refuses the text.
bool lex(const std::string& s, std::vector<Token>* out) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = s[i];
    if (c == ' ' || c == '\t') {
      ++i;
    } else if (word_start(c)) {
      size_t b = i;
      while (i < s.size() && word_char(s[i])) ++i;
      out->push_back({Token::word, s.substr(b, i - b)});
    } else if (c == '"') {
      std::string name;
      // A doubled quote stands for one quote character, so "a""b" yields a"b; text that ends
      // before the closing quote is refused.
      for (++i;; ++i) {
        if (i >= s.size()) return false;
        if (s[i] == '"') {
          if (i + 1 < s.size() && s[i + 1] == '"') {
            name += '"';
            ++i;
          } else {
            ++i;
            break;
          }
        } else {
          name += s[i];
        }
      }
      if (name.empty()) return false;
      out->push_back({Token::quoted, name});
    } else if (c == '.' || c == '(' || c == ')' || c == ',') {
      out->push_back({Token::punct, std::string(1, char(c))});
      ++i;
    } else {
      return false;
    }
  }
  return true;
}

std::string upper_grant_text(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
std::string lower_grant_text(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A plain name folds to lower case as the server would; a quoted one stays.
bool name_of(const Token& t, std::string* out) {
  if (t.kind == Token::punct) return false;
  std::string n = t.kind == Token::word ? lower_grant_text(t.text) : t.text;
  // The length is counted in bytes, as the server does. Longer names are refused here because the
  // server would cut them short and could then hit a different object.
  if (n.size() > kMaxIdentifier) return false;
  *out = db_quote_identifier(n);
  return true;
}

// Accepts a comma-separated list in any case and with blanks around the items: " select , Insert"
// becomes "SELECT, INSERT". An empty item, as in "SELECT,", or a column list refuses the whole
// text.
bool privileges_sql(const char* privileges, std::string* out) {
  static const char* const kWords[] = {"SELECT", "INSERT",  "UPDATE", "DELETE", "TRUNCATE",       "REFERENCES",
                                       "TRIGGER", "EXECUTE", "USAGE",  "ALL",    "ALL PRIVILEGES"};
  if (!privileges) return false;
  std::string all(privileges), item;
  out->clear();
  size_t b = 0;
  while (true) {
    size_t e = all.find(',', b);
    item = all.substr(b, e == std::string::npos ? std::string::npos : e - b);
    size_t f = item.find_first_not_of(" \t"), l = item.find_last_not_of(" \t");
    if (f == std::string::npos) return false;
    item = upper_grant_text(item.substr(f, l - f + 1));
    bool known = false;
    for (const char* w : kWords) known = known || item == w;
    if (!known) return false;
    *out += (out->empty() ? "" : ", ") + item;
    if (e == std::string::npos) return true;
    b = e + 1;
  }
}

bool object_sql(const std::string& text, std::string* out) {
  std::vector<Token> t;
  if (!lex(text, &t) || t.empty()) return false;
  size_t i = 0;
  std::string kind;
  // A leading word is an object kind only when another name follows it directly. In "TABLE
  // app.orders" the second token is app, so TABLE is the kind; in "app.orders" it is the dot, so
  // app is already the schema.
  if (t[0].kind == Token::word && t.size() > 1 && t[1].kind != Token::punct) {
    kind = upper_grant_text(t[0].text);
    if (kind != "TABLE" && kind != "SEQUENCE" && kind != "FUNCTION") return false;
    i = 1;
  }
  std::string part;
  if (!name_of(t[i++], &part)) return false;
  *out = (kind.empty() ? "" : kind + " ") + part;
  // At most one qualifier is taken; in a.b.c the second dot reaches the argument list check below
  // and is refused.
  if (i + 1 < t.size() && t[i].text == "." && t[i].kind == Token::punct) {
    if (!name_of(t[i + 1], &part)) return false;
    *out += "." + part;
    i += 2;
  }
  if (i == t.size()) return true;
  // An argument list of type words, for functions only.
  if (kind != "FUNCTION" || t[i].kind != Token::punct || t[i].text != "(" || t.back().text != ")" ||
      t.back().kind != Token::punct)
    return false;
  // Words between commas are joined into one type, so "(character varying, INTEGER)" becomes
  // "(character varying, integer)". The loop stops before the closing parenthesis, which was
  // checked above; nested parentheses, dots and quoted names are refused, and "()" gives an empty
  // list.
  std::string args, type;
  for (++i; i + 1 < t.size(); ++i) {
    if (t[i].kind == Token::word) {
      type += (type.empty() ? "" : " ") + lower_grant_text(t[i].text);
    } else if (t[i].kind == Token::punct && t[i].text == "," && !type.empty()) {
      args += (args.empty() ? "" : ", ") + type;
      type.clear();
    } else {
      return false;
    }
  }
  if (!type.empty()) args += (args.empty() ? "" : ", ") + type;
  else if (!args.empty()) return false;  // a trailing comma
  *out += "(" + args + ")";
  return true;
}

// Only the unquoted word means everyone; a quoted "public" is treated as an ordinary role name.
bool grantee_sql(const std::string& text, bool* is_public, std::string* out) {
  std::vector<Token> t;
  if (!lex(text, &t) || t.size() != 1) return false;
  *is_public = t[0].kind == Token::word && upper_grant_text(t[0].text) == "PUBLIC";
  if (*is_public) {
    *out = "PUBLIC";
    return true;
  }
  return name_of(t[0], out);
}

int run_grant(DB_INSTANCE* inst, DB_STREAM* stream, int connection, const char* privileges, const VYRWCHAR* object,
        const VYRWCHAR* grantee, int grant, int with_grant_option) {
  if (!inst || !object || !grantee) return QO_INVALID_POINTER;
  int rc = 0;
  // Refused text is logged without being quoted, and no cursor is opened for it.
  std::string sql = db_grant_revoke_sql(privileges, object, grantee, grant, with_grant_option, &rc);
  if (rc != 0) {
    log_print(inst, 0, "db_grant_revoke: refused privilege, object or grantee text.\n");
    return rc;
  }
  DBCursor cur;
  cur.useConnection(connection);
  std::u16string w = from_utf8(sql);
  rc = cur.executeImmediate(inst, stream, w.c_str());
  cur.close();
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  if (rc != 0) return rc;
  // The commit has to go to the connection that ran the statement, or the change would stay
  // pending there. A failed statement returns above without committing.
  return connection == 1 ? db_trans_commit_secondary(inst) : db_trans_commit(inst);
}

}  // namespace

// rc holds the failure code until all three texts have passed, so an empty result always comes
// with a nonzero rc.
std::string db_grant_revoke_sql(const char* privileges, const VYRWCHAR* object, const VYRWCHAR* grantee, int grant,
                                int with_grant_option, int* rc) {
  *rc = QO_INVALID_PARAM_VALUE;
  std::string priv, obj, who, o, g;
  bool is_public = false;
  if (!object || !grantee) return "";
  o = vyr::core::narrow(object);
  g = vyr::core::narrow(grantee);
  if (!privileges_sql(privileges, &priv) || !object_sql(o, &obj) || !grantee_sql(g, &is_public, &who)) return "";
  *rc = 0;
  std::string sql = grant ? "GRANT " + priv + " ON " + obj + " TO " + who : "REVOKE " + priv + " ON " + obj + " FROM " + who;
  // PUBLIC never receives the grant option, and a revoke never carries it.
  if (grant && with_grant_option && !is_public) sql += " WITH GRANT OPTION";
  return sql;
}

int db_grant_revoke(DB_INSTANCE* inst, DB_STREAM* stream, const char* privileges, const VYRWCHAR* object,
                    const VYRWCHAR* grantee, int grant, int with_grant_option) {
  int rc = run_grant(inst, stream, 0, privileges, object, grantee, grant, with_grant_option);
  // The object may be a function with argument types, so a missing function or type is reported
  // like a missing table and callers can test one code.
  if (rc == QO_TYPE_MISSING || rc == QO_FUNCTION_MISSING) rc = QO_TABLE_NOEXIST;
  return rc;
}

// Runs on connection 1 and returns the error codes unmapped, unlike db_grant_revoke.
int db_grant_revoke_secondary(DB_INSTANCE* inst, DB_STREAM* stream, const char* privileges, const VYRWCHAR* object,
                              const VYRWCHAR* grantee, int grant, int with_grant_option) {
  return run_grant(inst, stream, 1, privileges, object, grantee, grant, with_grant_option);
}

}  // namespace vyr::pg
