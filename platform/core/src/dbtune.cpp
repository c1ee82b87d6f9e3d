// The dbtune file reader and writer (syntax in docs/core-formats.md).
#include "vyr/core/dbtune.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

thread_local std::string g_last_error;

struct Param {
  std::u16string name, value;
};
struct Keyword {
  std::u16string name;
  std::vector<Param> params;
};

// Malformed input: the message names the line.
struct ParseError {
  int line;
  std::string what;
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Names compare ignoring ASCII case.
bool ascii_iequal(const std::u16string& a, const VYRWCHAR* b) { return MUB_wstrcasecmp(a.c_str(), b) == 0; }

// A name is 1..31 UTF-16 units of anything but blanks, quotes and '#'.
const char* name_problem(std::string_view name) {
  if (name.empty()) return "empty name";
  for (char c : name)
    if (static_cast<unsigned char>(c) <= ' ' || c == '"' || c == '#')
      return "name holds a blank, a quote, '#' or a control character";
  if (vyr::core::utf8_to_utf16(name).size() >= DBTUNE_NAME_LEN) return "name longer than 31 characters";
  return nullptr;
}

// Rest of a line after a name or value: blanks, optionally a comment.
bool only_comment_left(std::string_view rest) {
  size_t i = 0;
  while (i < rest.size() && is_blank(rest[i])) ++i;
  return i == rest.size() || rest[i] == '#';
}

class Parser {
 public:
  std::vector<Keyword> parse(std::string text) {
    // CR is dropped everywhere (files written on Windows); a leading UTF-8 BOM is skipped.
    std::erase(text, '\r');
    std::string_view rest(text);
    if (rest.starts_with("\xEF\xBB\xBF")) rest.remove_prefix(3);
    while (!rest.empty() || !done_) {
      size_t nl = rest.find('\n');
      std::string_view line = rest.substr(0, nl);
      rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
      ++line_no_;
      if (in_value_)
        continue_value(line);
      else
        parse_line(line);
      if (nl == std::string_view::npos) done_ = true;
    }
    if (in_value_)
      throw ParseError{value_line_, "value of parameter " + value_name_ + " is not closed by a quote"};
    if (open_) throw ParseError{keyword_line_, "keyword " + keyword_name_ + " has no END"};
    return std::move(out_);
  }

 private:
  void parse_line(std::string_view line) {
    size_t i = 0;
    while (i < line.size() && is_blank(line[i])) ++i;
    line.remove_prefix(i);
    if (line.empty()) return;
    if (line.starts_with("##")) return open_keyword(line.substr(2));
    if (line[0] == '#') return;  // comment
    size_t end = 0;
    while (end < line.size() && !is_blank(line[end]) && line[end] != '"') ++end;
    std::string_view name = line.substr(0, end), after = line.substr(end);
    if (!open_)
      throw ParseError{line_no_, "line outside a keyword block (a block starts with ##KEYWORD)"};
    if (only_comment_left(after) && ascii_iequal(vyr::core::utf8_to_utf16(name), u"END")) {
      open_ = false;
      return;
    }
    if (const char* p = name_problem(name)) throw ParseError{line_no_, std::string(p) + ": " + std::string(name)};
    std::u16string wname = vyr::core::utf8_to_utf16(name);
    for (const auto& prm : out_.back().params)
      if (ascii_iequal(prm.name, wname.c_str()))
        throw ParseError{line_no_, "parameter " + std::string(name) + " given twice in keyword " + keyword_name_};
    size_t j = 0;
    while (j < after.size() && is_blank(after[j])) ++j;
    after.remove_prefix(j);
    if (after.empty() || after[0] == '#')
      throw ParseError{line_no_, "parameter " + std::string(name) + " has no value (write \"\" for an empty one)"};
    out_.back().params.push_back({wname, {}});
    if (after[0] == '"') {
      in_value_ = true;
      value_line_ = line_no_;
      value_name_ = std::string(name);
      value_.clear();
      return continue_value(after.substr(1), true);
    }
    size_t k = 0;
    while (k < after.size() && !is_blank(after[k]) && after[k] != '"' && after[k] != '#') ++k;
    if (!only_comment_left(after.substr(k)))
      throw ParseError{line_no_, "value of " + std::string(name) + " holds blanks or quotes: put it in double quotes"};
    out_.back().params.back().value = vyr::core::utf8_to_utf16(after.substr(0, k));
  }

  // Text of a quoted value up to its closing quote; "" stands for one quote.
  void continue_value(std::string_view line, bool first = false) {
    if (!first) value_ += '\n';
    for (size_t i = 0; i < line.size(); ++i) {
      if (line[i] != '"') {
        value_ += line[i];
        continue;
      }
      if (i + 1 < line.size() && line[i + 1] == '"') {
        value_ += '"';
        ++i;
        continue;
      }
      if (!only_comment_left(line.substr(i + 1)))
        throw ParseError{line_no_, "text after the closing quote of " + value_name_};
      in_value_ = false;
      out_.back().params.back().value = vyr::core::utf8_to_utf16(value_);
      return;
    }
  }

  void open_keyword(std::string_view line) {
    if (open_)
      throw ParseError{line_no_, "keyword block " + keyword_name_ + " (line " + std::to_string(keyword_line_) +
                                     ") has no END before this one"};
    size_t end = 0;
    while (end < line.size() && !is_blank(line[end])) ++end;
    std::string_view name = line.substr(0, end);
    if (const char* p = name_problem(name)) throw ParseError{line_no_, std::string("keyword: ") + p};
    if (!only_comment_left(line.substr(end))) throw ParseError{line_no_, "text after the keyword name"};
    std::u16string wname = vyr::core::utf8_to_utf16(name);
    for (const auto& k : out_)
      if (ascii_iequal(k.name, wname.c_str())) throw ParseError{line_no_, "keyword " + std::string(name) + " given twice"};
    out_.push_back({wname, {}});
    open_ = true;
    keyword_line_ = line_no_;
    keyword_name_ = std::string(name);
  }

  std::vector<Keyword> out_;
  int line_no_ = 0;
  bool done_ = false;
  bool open_ = false;
  int keyword_line_ = 0;
  std::string keyword_name_;
  bool in_value_ = false;
  int value_line_ = 0;
  std::string value_name_;
  std::string value_;
};

std::string narrow_path(const VYRWCHAR* path) {
  return vyr::core::utf16_to_utf8(std::u16string_view(path));
}

// Keeps the reason for MUB_dbtune_last_error; syntax errors also go to the default error
// output, since the callers report only the code.
int32_t fail(int32_t code, std::string message, bool print = true) {
  g_last_error = std::move(message);
  if (print) MUB_print_vyrerr(nullptr, VYR_LOG_ERROR, "dbtune file: %s\n", g_last_error.c_str());
  return code;
}

// Reads and parses a whole file; 0 or a code with g_last_error set.
int32_t load(const VYRWCHAR* path, std::vector<Keyword>* out) {
  std::string p = narrow_path(path);
  std::ifstream in(p, std::ios::binary);
  if (!in) return fail(QO_FILE_OPEN_FAILED, p + ": cannot be opened", false);
  std::ostringstream buf;
  buf << in.rdbuf();
  if (in.bad()) return fail(QO_FILE_OPEN_FAILED, p + ": cannot be read", false);
  try {
    *out = Parser().parse(std::move(buf).str());
  } catch (const ParseError& e) {
    return fail(QO_INVALID_PARAM_VALUE, p + ": line " + std::to_string(e.line) + ": " + e.what);
  }
  g_last_error.clear();
  return QO_SUCCESS;
}

VYRWCHAR* heap_text(const std::u16string& s) {
  auto* t = static_cast<VYRWCHAR*>(std::malloc((s.size() + 1) * sizeof(VYRWCHAR)));
  if (!t) throw std::bad_alloc();
  std::memcpy(t, s.data(), s.size() * sizeof(VYRWCHAR));
  t[s.size()] = 0;
  return t;
}

void copy_name(VYRWCHAR* dst, const std::u16string& s) {
  std::memcpy(dst, s.data(), s.size() * sizeof(VYRWCHAR));
  dst[s.size()] = 0;
}

// One block of n pointers followed by the n records; parameters and texts separately.
DBTUNE_KEYWORD_INFO** make_list(const std::vector<Keyword>& kws) {
  size_t n = kws.size();
  if (n == 0) return nullptr;
  auto** list = static_cast<DBTUNE_KEYWORD_INFO**>(
      std::calloc(1, n * (sizeof(DBTUNE_KEYWORD_INFO*) + sizeof(DBTUNE_KEYWORD_INFO))));
  if (!list) throw std::bad_alloc();
  auto* recs = reinterpret_cast<DBTUNE_KEYWORD_INFO*>(list + n);
  for (size_t i = 0; i < n; ++i) list[i] = &recs[i];
  try {
    for (size_t i = 0; i < n; ++i) {
      copy_name(recs[i].keyword, kws[i].name);
      size_t np = kws[i].params.size();
      if (np == 0) continue;
      recs[i].parameters = static_cast<DBTUNE_PARAM_INFO*>(std::calloc(np, sizeof(DBTUNE_PARAM_INFO)));
      if (!recs[i].parameters) throw std::bad_alloc();
      recs[i].num_parameters = static_cast<int32_t>(np);
      for (size_t j = 0; j < np; ++j) {
        copy_name(recs[i].parameters[j].parameter_name, kws[i].params[j].name);
        recs[i].parameters[j].config_string = heap_text(kws[i].params[j].value);
      }
    }
  } catch (...) {
    MUB_dbtunekeywordinfo_free_list(list, static_cast<int32_t>(n));
    throw;
  }
  return list;
}

size_t wlen(const VYRWCHAR* s, size_t max) {
  size_t n = 0;
  while (n < max && s[n]) ++n;
  return n;
}

std::string quote(const std::string& value) {
  std::string out = "\"";
  for (char c : value) {
    if (c == '\r') continue;  // the reader drops CR; written values keep LF only
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// The file text of a list; a name that could not be read back is refused.
int32_t render(DBTUNE_KEYWORD_INFO** list, int32_t count, std::string* text) {
  *text = "# dbtune file: ##KEYWORD blocks of PARAMETER \"value\" lines, each closed by END\n";
  for (int32_t i = 0; i < count; ++i) {
    const DBTUNE_KEYWORD_INFO* k = list[i];
    if (!k) continue;
    std::string kname = vyr::core::utf16_to_utf8({k->keyword, wlen(k->keyword, DBTUNE_NAME_LEN)});
    if (const char* p = name_problem(kname))
      return fail(QO_INVALID_PARAM_VALUE, "keyword " + std::to_string(i) + " (" + kname + "): " + p);
    if (k->num_parameters > 0 && !k->parameters)
      return fail(QO_INVALID_POINTER, "keyword " + kname + " has no parameter array");
    *text += "\n##" + kname + "\n";
    for (int32_t j = 0; j < k->num_parameters; ++j) {
      const DBTUNE_PARAM_INFO& prm = k->parameters[j];
      std::string pname =
          vyr::core::utf16_to_utf8({prm.parameter_name, wlen(prm.parameter_name, DBTUNE_NAME_LEN)});
      if (const char* p = name_problem(pname))
        return fail(QO_INVALID_PARAM_VALUE, "keyword " + kname + ", parameter " + pname + ": " + p);
      std::string value =
          prm.config_string ? vyr::core::utf16_to_utf8(std::u16string_view(prm.config_string)) : "";
      *text += pname + " " + quote(value) + "\n";
    }
    *text += "END\n";
  }
  return QO_SUCCESS;
}

const char* const kSystabParams[DB_SYSTAB_STORAGE_TEXTS] = {
    "B_STORAGE",       "B_INDEX_USER",         "B_INDEX_ROWID",          "STATES_TABLE",
    "STATES_INDEX",    "STATE_LINEAGES_TABLE", "STATE_LINEAGES_INDEX",   "VERSIONS_TABLE",
    "VERSIONS_INDEX",  "MVTABLES_MODIFIED_TABLE", "MVTABLES_MODIFIED_INDEX", "XML_INDEX_TAGS_TABLE",
    "XML_INDEX_TAGS_INDEX",
};

const Keyword* find_keyword(const std::vector<Keyword>& kws, const VYRWCHAR* name) {
  for (const auto& k : kws)
    if (ascii_iequal(k.name, name)) return &k;
  return nullptr;
}

const std::u16string* find_param(const Keyword* k, const VYRWCHAR* name) {
  if (!k) return nullptr;
  for (const auto& p : k->params)
    if (ascii_iequal(p.name, name)) return &p.value;
  return nullptr;
}

}  // namespace

extern "C" {

int32_t MUB_dbtuneinfo_read_file(DBTUNE_KEYWORD_INFO*** list, int32_t* count, const VYRWCHAR* path,
                                 int32_t flags) {
  if (list) *list = nullptr;
  if (count) *count = 0;
  if (!list || !count || !path) return QO_INVALID_POINTER;
  if (flags != 0) return QO_INVALID_PARAM_VALUE;
  try {
    std::vector<Keyword> kws;
    if (int32_t rc = load(path, &kws)) return rc;
    *list = make_list(kws);
    *count = static_cast<int32_t>(kws.size());
    return QO_SUCCESS;
  } catch (const std::bad_alloc&) {
    return fail(QO_CORE_OUT_OF_MEMORY, "out of memory");
  } catch (...) {
    return fail(QO_FAILURE, "unexpected failure");
  }
}

int32_t MUB_dbtuneinfo_write_file(DBTUNE_KEYWORD_INFO** list, int32_t count, const VYRWCHAR* path) {
  if (!path || (count > 0 && !list) || count < 0) return QO_INVALID_POINTER;
  try {
    std::string text;
    if (int32_t rc = render(list, count, &text)) return rc;
    std::string p = narrow_path(path);
    // Written to a fresh file beside the target and renamed over it, so a failed write
    // never leaves half a file in place of a good one. The file keeps the old one's mode.
    std::string tmp = p + ".XXXXXX";
    int fd = mkstemp(tmp.data());
    if (fd < 0) return fail(QO_FILE_OPEN_FAILED, p + ": cannot be created");
    struct stat old_st;
    fchmod(fd, stat(p.c_str(), &old_st) == 0 ? (old_st.st_mode & 07777) : 0644);
    bool ok = true;
    for (size_t done = 0; ok && done < text.size();) {
      ssize_t n = ::write(fd, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      ok = n > 0;
      if (ok) done += static_cast<size_t>(n);
    }
    ok = fsync(fd) == 0 && ok;
    ok = close(fd) == 0 && ok;
    if (!ok || std::rename(tmp.c_str(), p.c_str()) != 0) {
      unlink(tmp.c_str());
      return fail(QO_TEMP_FILE_WRITE, p + ": cannot be written");
    }
    g_last_error.clear();
    return QO_SUCCESS;
  } catch (const std::bad_alloc&) {
    return fail(QO_CORE_OUT_OF_MEMORY, "out of memory");
  } catch (...) {
    return fail(QO_FAILURE, "unexpected failure");
  }
}

int32_t MUB_dbtuneFile_read_sysconfig(const VYRWCHAR* keyword, const VYRWCHAR* path,
                                      DB_SYSTAB_STORAGE_CONFIG* config) {
  if (!config) return QO_INVALID_POINTER;
  std::memset(config, 0, sizeof *config);
  if (!keyword || !path) return QO_INVALID_POINTER;
  try {
    std::vector<Keyword> kws;
    if (int32_t rc = load(path, &kws)) return rc;
    const Keyword* own = find_keyword(kws, keyword);
    if (!own) return QO_SUCCESS;
    const Keyword* defaults = find_keyword(kws, u"DEFAULTS");
    for (int i = 0; i < DB_SYSTAB_STORAGE_TEXTS; ++i) {
      std::u16string name = vyr::core::utf8_to_utf16(kSystabParams[i]);
      const std::u16string* v = find_param(own, name.c_str());
      if (!v) v = find_param(defaults, name.c_str());
      if (!v) continue;
      if (v->size() >= DB_SYSTAB_STORAGE_TEXT_LEN) {
        std::memset(config, 0, sizeof *config);
        return fail(QO_INTEGRITY_VIOLATION,
                    narrow_path(path) + ": value of " + kSystabParams[i] + " longer than 8000 characters");
      }
      copy_name(config->text[i], *v);
    }
    config->state = DB_SYSTAB_STORAGE_FILLED;
    return QO_SUCCESS;
  } catch (const std::bad_alloc&) {
    return fail(QO_CORE_OUT_OF_MEMORY, "out of memory");
  } catch (...) {
    return fail(QO_FAILURE, "unexpected failure");
  }
}

void MUB_dbtunekeywordinfo_free_list(DBTUNE_KEYWORD_INFO** list, int32_t count) {
  if (!list) return;
  for (int32_t i = 0; i < count; ++i) {
    DBTUNE_KEYWORD_INFO* k = list[i];
    if (!k) continue;
    if (k->parameters)
      for (int32_t j = 0; j < k->num_parameters; ++j) std::free(k->parameters[j].config_string);
    std::free(k->parameters);
  }
  std::free(list);
}

void MUB_dbtune_free_keyword_list(VYRWCHAR** names, int32_t count) {
  if (!names) return;
  for (int32_t i = 0; i < count; ++i) std::free(names[i]);
  std::free(names);
}

void MUB_dbtune_free_parameter_list(VYRWCHAR** names, int32_t count) {
  MUB_dbtune_free_keyword_list(names, count);
}

const char* MUB_dbtune_last_error(void) { return g_last_error.c_str(); }

}  // extern "C"
