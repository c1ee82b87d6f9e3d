// vyr_upward_calls <src folder> <layers file> [<export list> [<header folder>]]
//
// The include check sees only #include lines: a function declared in a lower folder's
// header and defined in a folder above it still lets the lower folder call upward. This
// reads the sources of a layered tree (every file under <src>/<folder>/) and reports
// each function or method whose definition stands in a folder above a folder that
// declares it. It reads declarations and definitions at namespace and class scope:
// free functions (qualified by their namespaces), extern "C" functions (by name alone)
// and class members (qualified by their classes). An overload matches by its parameter
// types (written without names, defaults or namespaces); a function in an unnamed
// namespace or declared static is private to its file and is not read. The exports of
// the list (platform/types/backend_exports.list) are the interface, declared outside the
// tree, each in the folder the export-folder check holds it to: a declaration of one in
// the tree is not read either. With a header folder (cli/common's include/vyr/cli), the
// files under <header folder>/<folder>/ belong to <folder> too. Exit code 1 when it reports
// anything.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Token {
  enum Kind { Ident, Number, String, Punct } kind;
  std::string text;
};

bool ident_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool ident_char(char c) { return ident_start(c) || (c >= '0' && c <= '9'); }

// Comments and preprocessor lines go; a string keeps its text (extern "C").
std::vector<Token> tokenize(const std::string& s) {
  std::vector<Token> out;
  size_t i = 0;
  const size_t n = s.size();
  bool line_start = true;
  while (i < n) {
    char c = s[i];
    if (c == '\n') {
      line_start = true;
      ++i;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
      ++i;
      continue;
    }
    if (c == '/' && i + 1 < n && s[i + 1] == '/') {
      while (i < n && s[i] != '\n') ++i;
      continue;
    }
    if (c == '/' && i + 1 < n && s[i + 1] == '*') {
      size_t e = s.find("*/", i + 2);
      i = e == std::string::npos ? n : e + 2;
      continue;
    }
    if (c == '#' && line_start) {
      // to the end of the line, with its continuations
      while (i < n && s[i] != '\n') {
        if (s[i] == '\\' && i + 1 < n && s[i + 1] == '\n') ++i;
        ++i;
      }
      continue;
    }
    line_start = false;
    if (ident_start(c)) {
      size_t b = i;
      while (i < n && ident_char(s[i])) ++i;
      std::string word = s.substr(b, i - b);
      // string prefixes, raw strings
      if (i < n && (s[i] == '"' || s[i] == '\'') &&
          (word == "u8" || word == "u" || word == "U" || word == "L" || word == "R" || word == "u8R" || word == "uR" ||
           word == "UR" || word == "LR")) {
        if (word.back() == 'R' && s[i] == '"') {
          size_t open = s.find('(', i);
          std::string delim = ")" + s.substr(i + 1, open - i - 1) + "\"";
          size_t e = s.find(delim, open);
          i = e == std::string::npos ? n : e + delim.size();
          out.push_back({Token::String, ""});
          continue;
        }
        c = s[i];  // an ordinary literal follows
      } else {
        out.push_back({Token::Ident, word});
        continue;
      }
    }
    if (c >= '0' && c <= '9') {
      size_t b = i;
      while (i < n && (ident_char(s[i]) || s[i] == '.' || s[i] == '\'' ||
                       ((s[i] == '+' || s[i] == '-') && (s[i - 1] == 'e' || s[i - 1] == 'E' || s[i - 1] == 'p'))))
        ++i;
      out.push_back({Token::Number, s.substr(b, i - b)});
      continue;
    }
    if (c == '"' || c == '\'') {
      char q = c;
      size_t b = ++i;
      while (i < n && s[i] != q) {
        if (s[i] == '\\') ++i;
        ++i;
      }
      std::string text = s.substr(b, std::min(i, n) - b);
      ++i;
      out.push_back({q == '"' ? Token::String : Token::Number, text});
      continue;
    }
    if (c == ':' && i + 1 < n && s[i + 1] == ':') {
      out.push_back({Token::Punct, "::"});
      i += 2;
      continue;
    }
    if (c == '-' && i + 1 < n && s[i + 1] == '>') {
      out.push_back({Token::Punct, "->"});
      i += 2;
      continue;
    }
    if (c == '&' && i + 1 < n && s[i + 1] == '&') {
      out.push_back({Token::Punct, "&&"});
      i += 2;
      continue;
    }
    out.push_back({Token::Punct, std::string(1, c)});
    ++i;
  }
  return out;
}

const std::set<std::string> kTypeWords = {"void",     "bool",    "char",   "char8_t",  "char16_t",
                                          "char32_t", "wchar_t", "short",  "int",      "long",
                                          "float",    "double",  "signed", "unsigned", "auto"};
const std::set<std::string> kQualifierWords = {"const", "volatile", "struct", "class", "enum", "union", "typename"};
// Names before a parenthesis that do not make a function.
const std::set<std::string> kNotNames = {"decltype",      "__attribute__", "alignas", "noexcept",   "sizeof",
                                         "static_assert", "alignof",       "throw",   "if",         "while",
                                         "for",           "switch",        "return",  "__declspec", "requires"};

// One parameter list, each parameter's type without its name, default or namespaces.
std::string signature(const std::vector<Token>& t, size_t open, size_t close) {
  std::vector<std::vector<std::string>> params(1);
  int depth = 0;
  for (size_t i = open + 1; i < close; ++i) {
    const std::string& x = t[i].text;
    if (t[i].kind == Token::Punct) {
      if (x == "(" || x == "[" || x == "{" || x == "<") ++depth;
      if (x == ")" || x == "]" || x == "}" || x == ">") --depth;
      if (x == "," && depth == 0) {
        params.emplace_back();
        continue;
      }
    }
    params.back().push_back(t[i].kind == Token::String ? "\"\"" : x);
  }
  std::string out;
  for (auto& p : params) {
    // the default
    int d = 0;
    for (size_t i = 0; i < p.size(); ++i) {
      if (p[i] == "(" || p[i] == "<" || p[i] == "[") ++d;
      if (p[i] == ")" || p[i] == ">" || p[i] == "]") --d;
      if (p[i] == "=" && d == 0) {
        p.resize(i);
        break;
      }
    }
    // an array parameter is a pointer
    bool array = false;
    while (!p.empty() && p.back() == "]") {
      auto it = std::find(p.rbegin(), p.rend(), "[");
      if (it == p.rend()) break;
      p.resize(p.size() - (it - p.rbegin()) - 1);
      array = true;
    }
    // the name: an identifier after a type
    if (p.size() >= 2 && ident_start(p.back()[0]) && !kTypeWords.count(p.back()) && !kQualifierWords.count(p.back())) {
      const std::string& before = p[p.size() - 2];
      if (before != "::" && !kQualifierWords.count(before) && before != "unsigned" && before != "signed" &&
          (ident_start(before[0]) || before == "*" || before == "&" || before == "&&" || before == ">"))
        p.pop_back();
    }
    if (array) p.push_back("*");
    // namespaces of the types
    std::vector<std::string> q;
    for (size_t i = 0; i < p.size(); ++i) {
      if (i + 1 < p.size() && p[i + 1] == "::" && ident_start(p[i][0])) {
        ++i;
        continue;
      }
      if (p[i] == "::") continue;
      q.push_back(p[i]);
    }
    bool by_value =
        std::none_of(q.begin(), q.end(), [](const std::string& x) { return x == "*" || x == "&" || x == "&&"; });
    if (by_value) q.erase(std::remove(q.begin(), q.end(), "const"), q.end());
    if (q.size() == 1 && q[0] == "void" && params.size() == 1) q.clear();
    if (!out.empty() || &p != &params[0]) out += ", ";
    for (size_t i = 0; i < q.size(); ++i) out += (i ? " " : "") + q[i];
  }
  if (params.size() == 1 && out.empty()) return "";
  return out;
}

struct Entry {
  std::string name;  // qualified, "C:" before an extern "C" name
  std::string sig;
  size_t arity;
  std::string file;  // relative to src
  std::string folder;
  bool definition;
};

struct Scope {
  enum Kind { Namespace, Class, Linkage, Other } kind;
  std::string name;  // a namespace's or class's; "" for an unnamed namespace
};

class Reader {
 public:
  Reader(std::vector<Entry>& out, std::string file, std::string folder)
      : out_(out), file_(std::move(file)), folder_(std::move(folder)) {}

  void read(const std::vector<Token>& t) {
    t_ = &t;
    size_t i = 0;
    std::vector<Scope> scopes;
    while (i < t.size()) i = statement(i, scopes);
  }

 private:
  const std::vector<Token>& t() const { return *t_; }
  bool is(size_t i, const char* x) const { return i < t().size() && t()[i].text == x && t()[i].kind != Token::String; }

  size_t skip_balanced(size_t i) const {  // i at an opener: returns past its closer
    const std::string open = t()[i].text;
    const std::string close = open == "(" ? ")" : open == "[" ? "]" : open == "{" ? "}" : ">";
    int depth = 0;
    for (; i < t().size(); ++i) {
      if (t()[i].kind == Token::String) continue;
      if (t()[i].text == open) ++depth;
      if (t()[i].text == close && --depth == 0) return i + 1;
    }
    return i;
  }

  std::string scope_prefix(const std::vector<Scope>& scopes, bool with_classes) const {
    std::string p;
    for (const auto& s : scopes)
      if (s.kind == Scope::Namespace || (with_classes && s.kind == Scope::Class)) p += s.name + "::";
    return p;
  }
  bool private_scope(const std::vector<Scope>& scopes) const {
    for (const auto& s : scopes)
      if ((s.kind == Scope::Namespace && s.name.empty()) || s.kind == Scope::Other) return true;
    return false;
  }
  bool c_linkage(const std::vector<Scope>& scopes) const {
    for (const auto& s : scopes)
      if (s.kind == Scope::Linkage) return true;
    return false;
  }

  // One declaration or block at namespace or class scope, from i; returns where the
  // next one starts. Blocks of namespaces, linkage and classes are read through scopes.
  size_t statement(size_t i, std::vector<Scope>& scopes) {
    const auto& T = t();
    if (is(i, "}")) {
      if (!scopes.empty()) scopes.pop_back();
      ++i;
      if (is(i, ";")) ++i;
      return i;
    }
    if (is(i, ";")) return i + 1;
    // access labels
    if ((is(i, "public") || is(i, "private") || is(i, "protected")) && is(i + 1, ":")) return i + 2;
    if (is(i, "namespace") || (is(i, "inline") && is(i + 1, "namespace"))) {
      if (is(i, "inline")) ++i;
      size_t j = i + 1;
      std::vector<std::string> names;
      while (j < T.size() && T[j].kind == Token::Ident) {
        names.push_back(T[j].text);
        ++j;
        if (is(j, "::"))
          ++j;
        else if (is(j, "inline"))
          ++j;
      }
      if (is(j, "{")) {
        // (a nested "a::b" came in spelt out: one name here)
        scopes.push_back({Scope::Namespace, names.empty() ? "" : names.back()});
        return j + 1;
      }
      // an alias
      while (j < T.size() && !is(j, ";")) ++j;
      return j + 1;
    }
    if (is(i, "extern") && i + 1 < T.size() && T[i + 1].kind == Token::String) {
      if (is(i + 2, "{")) {
        scopes.push_back({Scope::Linkage, ""});
        return i + 3;
      }
      linkage_next_ = true;
      return i + 2;
    }
    if (is(i, "template")) {
      size_t j = i + 1;
      if (is(j, "<")) j = skip_angles(j);
      return statement_body(j, scopes);
    }
    return statement_body(i, scopes);
  }

  size_t skip_angles(size_t i) const {
    int depth = 0;
    for (; i < t().size(); ++i) {
      const auto& x = t()[i];
      if (x.kind != Token::Punct) continue;
      if (x.text == "(") {
        i = skip_balanced(i) - 1;
        continue;
      }
      if (x.text == "<") ++depth;
      if (x.text == ">" && --depth == 0) return i + 1;
    }
    return i;
  }

  // The declaration from b (after any template head).
  size_t statement_body(size_t b, std::vector<Scope>& scopes) {
    const auto& T = t();
    const bool c_link = linkage_next_;
    linkage_next_ = false;
    // a class, struct, union or enum with a body
    {
      size_t j = b;
      while (j < T.size() && (is(j, "typedef") || is(j, "["))) {
        if (is(j, "["))
          j = skip_balanced(j);
        else
          ++j;
      }
      if (is(j, "class") || is(j, "struct") || is(j, "union") || is(j, "enum")) {
        bool is_enum = is(j, "enum");
        size_t k = j + 1;
        if (is_enum && (is(k, "class") || is(k, "struct"))) ++k;
        while (is(k, "[")) k = skip_balanced(k);
        std::string name;
        while (k < T.size() && (T[k].kind == Token::Ident || is(k, "::"))) {
          if (T[k].kind == Token::Ident && T[k].text != "final" && T[k].text != "alignas") name = T[k].text;
          ++k;
        }
        if (is(k, "<")) k = skip_angles(k);
        // bases or an enum's type, up to the body or the end
        size_t m = k;
        while (m < T.size() && !is(m, "{") && !is(m, ";") && !is(m, "(") && !is(m, "=")) {
          if (is(m, "<"))
            m = skip_angles(m);
          else
            ++m;
        }
        if (is(m, "{")) {
          if (is_enum) {
            size_t e = skip_balanced(m);
            return finish(e);
          }
          scopes.push_back({name.empty() || private_scope(scopes) ? Scope::Other : Scope::Class, name});
          if (name.empty()) scopes.back().kind = Scope::Other;
          return m + 1;
        }
        if (is(m, ";")) return m + 1;
        // otherwise a function returning such a type: read on
      }
    }
    if (is(b, "using") || is(b, "typedef") || is(b, "static_assert") ||
        (is(b, "friend") && (is(b + 1, "class") || is(b + 1, "struct")))) {
      size_t j = b;
      while (j < T.size() && !is(j, ";")) {
        if (is(j, "{") || is(j, "("))
          j = skip_balanced(j);
        else
          ++j;
      }
      return j + 1;
    }
    // Up to the first "(" at the top level that follows a name: the function's.
    bool is_static = false, is_friend = false;
    size_t j = b;
    size_t name_end = 0, open = 0;
    while (j < T.size()) {
      const auto& x = T[j];
      if (x.kind == Token::Punct && (x.text == ";" || x.text == "{" || x.text == "}" || x.text == "=")) break;
      if (x.kind == Token::Ident && x.text == "static") is_static = true;
      if (x.kind == Token::Ident && x.text == "friend") is_friend = true;
      if (is(j, "[") && is(j + 1, "[")) {
        j = skip_balanced(j);
        continue;
      }
      if (x.kind == Token::Ident && x.text == "operator") {
        // the operator's name runs to its parameter list
        size_t k = j + 1;
        if (is(k, "(") && is(k + 1, ")")) k += 2;
        while (k < T.size() && !is(k, "(")) ++k;
        name_end = k;
        open = k;
        break;
      }
      if (is(j, "<") && j > b && T[j - 1].kind == Token::Ident) {
        j = skip_angles(j);
        continue;
      }
      if (is(j, "(")) {
        if (j > b && T[j - 1].kind == Token::Ident && !kNotNames.count(T[j - 1].text) &&
            !kTypeWords.count(T[j - 1].text)) {
          name_end = j;
          open = j;
          break;
        }
        j = skip_balanced(j);
        continue;
      }
      ++j;
    }
    if (!open) return finish(j);
    // the qualified name before it
    size_t q = name_end;
    std::vector<std::string> parts;
    {
      size_t k = name_end;
      // operator names: from the "operator" token
      size_t op = k;
      for (size_t m = b; m < k; ++m)
        if (is(m, "operator")) op = m;
      std::string last;
      if (op < k) {
        for (size_t m = op; m < k; ++m) last += T[m].text;
        q = op;
      } else {
        last = T[k - 1].text;
        q = k - 1;
      }
      if (q > b && is(q - 1, "~")) {
        last = "~" + last;
        --q;
      }
      parts.push_back(last);
      while (q >= b + 2 && is(q - 1, "::")) {
        size_t r = q - 2;
        if (is(r, ">")) {  // template arguments of a qualifier
          int depth = 0;
          while (r > b) {
            if (is(r, ">")) ++depth;
            if (is(r, "<") && --depth == 0) break;
            --r;
          }
          --r;
        }
        if (T[r].kind != Token::Ident) break;
        parts.insert(parts.begin(), T[r].text);
        q = r;
      }
      if (q > b && is(q - 1, "::")) parts.insert(parts.begin(), "");  // ::name
    }
    size_t close = skip_balanced(open) - 1;
    // a parenthesised declarator ("void (*hook)(int)") is no function
    if (is(open + 1, "*") || is(open + 1, "&") || is(open + 1, "^")) return finish(close + 1);
    // after the parameters: qualifiers, a trailing return type, "= 0", a body or an
    // initialiser list
    size_t k = close + 1;
    bool definition = false;
    while (k < T.size()) {
      if (is(k, ";")) break;
      if (is(k, "=")) {
        if (is(k + 1, "default") || is(k + 1, "delete"))
          definition = true;
        else if (!is(k + 1, "0")) {  // a variable's initialiser: not a function
          return finish(k);
        }
        k += 2;
        continue;
      }
      if (is(k, "(")) {
        k = skip_balanced(k);
        continue;
      }
      if (is(k, "<")) {
        ++k;
        continue;
      }
      if (is(k, ":")) {  // a constructor's initialisers, to the body
        ++k;
        while (k < T.size()) {
          if (is(k, "(")) {
            k = skip_balanced(k);
            continue;
          }
          if (is(k, "{")) {
            if (k > 0 && (T[k - 1].kind == Token::Ident || is(k - 1, ">"))) {
              k = skip_balanced(k);
              continue;
            }
            break;
          }
          if (is(k, ";")) break;
          ++k;
        }
        continue;
      }
      if (is(k, "{")) {
        definition = true;
        break;
      }
      ++k;
    }
    size_t next = is(k, "{") ? skip_balanced(k) : k + 1;
    const bool in_class = !scopes.empty() && scopes.back().kind == Scope::Class;
    if (private_scope(scopes)) return next;
    if (is_static && !in_class) return next;
    bool absolute = !parts.empty() && parts[0].empty();
    if (absolute) parts.erase(parts.begin());
    std::string written;
    for (size_t m = 0; m < parts.size(); ++m) written += (m ? "::" : "") + parts[m];
    // The scope the name is written in: a friend's is its class's namespace.
    std::string scope, name;
    if (c_link || c_linkage(scopes)) {
      name = "C:" + parts.back();
    } else if (is_friend) {
      if (parts.size() > 1) return next;  // a friend member of another class
      scope = scope_prefix(scopes, false);
      name = scope + written;
    } else {
      scope = absolute ? "" : scope_prefix(scopes, true);
      name = scope + written;
    }
    Entry e{name, signature(T, open, close), arity(T, open, close), file_, folder_, definition};
    scopes_of_.push_back(scope);
    written_.push_back(written);
    out_.push_back(e);
    return next;
  }

  static size_t arity(const std::vector<Token>& T, size_t open, size_t close) {
    if (close == open + 1) return 0;
    if (close == open + 2 && T[open + 1].text == "void") return 0;
    size_t n = 1;
    int depth = 0;
    for (size_t i = open + 1; i < close; ++i) {
      const auto& x = T[i].text;
      if (T[i].kind != Token::Punct) continue;
      if (x == "(" || x == "[" || x == "{" || x == "<") ++depth;
      if (x == ")" || x == "]" || x == "}" || x == ">") --depth;
      if (x == "," && depth == 0) ++n;
    }
    return n;
  }

  // past a declaration that is no function: to its ";" (a brace initialiser or a
  // lambda's body on the way)
  size_t finish(size_t j) const {
    const auto& T = t();
    while (j < T.size() && !is(j, ";")) {
      if (is(j, "}")) return j;  // the end of the enclosing scope
      if (is(j, "{") || is(j, "(") || is(j, "["))
        j = skip_balanced(j);
      else
        ++j;
    }
    return j + 1;
  }

 public:
  // per entry: the scope a definition was written in and its name as written
  std::vector<std::string> scopes_of_, written_;

 private:
  std::vector<Entry>& out_;
  std::string file_, folder_;
  const std::vector<Token>* t_ = nullptr;
  bool linkage_next_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: vyr_upward_calls <src folder> <layers file> [<export list> [<header folder>]]\n";
    return 2;
  }
  std::set<std::string> exports;
  if (argc > 3) {
    std::ifstream in(argv[3]);
    if (!in) {
      std::cerr << argv[3] << ": cannot read the export list\n";
      return 2;
    }
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream w(line.substr(0, line.find('#')));
      std::string word;
      if (w >> word) exports.insert("C:" + word);
    }
  }
  const fs::path src = fs::absolute(argv[1]);
  std::vector<std::string> layers;
  {
    std::ifstream in(argv[2]);
    if (!in) {
      std::cerr << argv[2] << ": cannot read the layers file\n";
      return 2;
    }
    std::string line;
    while (std::getline(in, line)) {
      line = line.substr(0, line.find('#'));
      std::istringstream w(line);
      std::string word;
      if (w >> word) layers.push_back(word);
    }
  }
  auto rank = [&](const std::string& folder) -> int {
    auto it = std::find(layers.begin(), layers.end(), folder);
    return it == layers.end() ? -1 : int(it - layers.begin());
  };

  std::vector<Entry> entries;
  // Each file with the root its folder is named under.
  std::vector<std::pair<fs::path, fs::path>> files;
  std::vector<fs::path> roots{src};
  if (argc > 4) roots.push_back(fs::absolute(argv[4]));
  for (const fs::path& root : roots) {
    if (!fs::is_directory(root)) continue;
    for (auto& p : fs::recursive_directory_iterator(root)) {
      if (!p.is_regular_file()) continue;
      auto ext = p.path().extension().string();
      if (ext == ".cpp" || ext == ".h" || ext == ".hpp" || ext == ".cc" || ext == ".inc")
        files.emplace_back(p.path(), root);
    }
  }
  std::sort(files.begin(), files.end());
  std::vector<std::string> entry_scope, entry_written;
  for (auto& [path, root] : files) {
    std::string rel = fs::relative(path, root).generic_string();
    auto slash = rel.find('/');
    if (slash == std::string::npos) continue;  // directly in src/: no folder's
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    auto tokens = tokenize(ss.str());
    // Nested namespaces ("namespace a::b {") close with one brace: spell them out.
    std::vector<Token> flat;
    std::vector<int> closes;  // per open brace: how many scopes it closes
    for (size_t i = 0; i < tokens.size(); ++i) {
      if (tokens[i].kind == Token::Ident && tokens[i].text == "namespace") {
        size_t j = i + 1;
        std::vector<std::string> names;
        while (j < tokens.size() && tokens[j].kind == Token::Ident) {
          names.push_back(tokens[j].text);
          ++j;
          if (j < tokens.size() && tokens[j].text == "::")
            ++j;
          else
            break;
        }
        if (names.size() > 1 && j < tokens.size() && tokens[j].text == "{") {
          for (auto& n : names) {
            flat.push_back({Token::Ident, "namespace"});
            flat.push_back({Token::Ident, n});
            flat.push_back({Token::Punct, "{"});
          }
          closes.push_back(int(names.size()));
          i = j;
          continue;
        }
      }
      if (tokens[i].kind == Token::Punct && tokens[i].text == "{") closes.push_back(1);
      if (tokens[i].kind == Token::Punct && tokens[i].text == "}") {
        int c = closes.empty() ? 1 : closes.back();
        if (!closes.empty()) closes.pop_back();
        for (int k = 0; k < c; ++k) flat.push_back({Token::Punct, "}"});
        continue;
      }
      flat.push_back(tokens[i]);
    }
    Reader r(entries, rel, rel.substr(0, slash));
    r.read(flat);
    entry_scope.insert(entry_scope.end(), r.scopes_of_.begin(), r.scopes_of_.end());
    entry_written.insert(entry_written.end(), r.written_.begin(), r.written_.end());
  }

  // Declarations by name; a definition's written name is looked up from its scope
  // outwards ("ora::f" inside namespace vyr is vyr::ora::f).
  std::map<std::string, std::vector<size_t>> declared;
  for (size_t i = 0; i < entries.size(); ++i)
    if (!entries[i].definition) declared[entries[i].name].push_back(i);
  auto resolve = [&](size_t i) -> std::string {
    const auto& e = entries[i];
    if (e.name.rfind("C:", 0) == 0) return e.name;
    std::string scope = entry_scope[i];
    const std::string& w = entry_written[i];
    while (true) {
      if (declared.count(scope + w)) return scope + w;
      if (scope.empty()) break;
      // drop the innermost part of the scope
      std::string s = scope.substr(0, scope.size() - 2);
      auto cut = s.rfind("::");
      scope = cut == std::string::npos ? "" : s.substr(0, cut + 2);
    }
    return e.name;
  };

  int faults = 0;
  std::set<std::string> seen;
  for (size_t i = 0; i < entries.size(); ++i) {
    const auto& d = entries[i];
    if (!d.definition || exports.count(d.name)) continue;
    const int top = rank(d.folder);
    if (top < 0) continue;
    std::string name = resolve(i);
    auto it = declared.find(name);
    if (it == declared.end()) continue;
    // the declarations of this overload; without one of the same parameters, those of
    // as many parameters, when none of them is the definition's own folder's or above
    std::vector<size_t> same;
    for (size_t k : it->second)
      if (entries[k].sig == d.sig) same.push_back(k);
    if (same.empty()) {
      bool own = false;
      for (size_t k : it->second)
        if (entries[k].arity == d.arity) {
          same.push_back(k);
          if (rank(entries[k].folder) >= top) own = true;
        }
      if (own) same.clear();
    }
    for (size_t k : same) {
      const auto& decl = entries[k];
      const int low = rank(decl.folder);
      if (low < 0 || low >= top) continue;
      std::string shown = name.rfind("C:", 0) == 0 ? name.substr(2) : name;
      std::string line = decl.file + ": declares " + shown + "(" + d.sig + "), defined in " + d.file + ": " + d.folder +
                         " is above " + decl.folder;
      if (seen.insert(line).second) {
        std::cout << line << "\n";
        ++faults;
      }
    }
  }
  if (faults) {
    std::cout << src.generic_string() << ": " << faults << " upward call(s): a definition above its declaration\n";
    return 1;
  }
  std::cout << src.generic_string() << ": no definition above the folder that declares it\n";
  return 0;
}
