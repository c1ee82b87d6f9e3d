// Message catalogue reader and the library's release record.
#include <vyr/common/read_msg.h>

#include <vyr/core/errlog.h>
#include <vyr/errors.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include <vyr/backend_api.h>

namespace {

constexpr int32_t kErrorBlock = 500;
constexpr int32_t kWarningBlock = 20;

// Names that become path parts: a plain name only, so the catalogue path cannot leave
// the installation's message folder.
bool plain_catalogue_name(const char* s) {
  if (!s || !*s) return false;
  for (; *s; ++s) {
    char c = *s;
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// A pointer table that always has room for the entry after the last one.
struct Table {
  char** slots = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;
  int32_t block;
  explicit Table(int32_t b) : block(b) {}
  bool add(char* p) {
    if (count + 1 >= capacity) {
      auto* n = static_cast<char**>(std::realloc(slots, sizeof(char*) * (capacity + block)));
      if (!n) return false;
      slots = n;
      capacity += block;
    }
    slots[count++] = p;
    return true;
  }
  bool close(char* end) {
    if (!add(end)) return false;
    --count;  // the end pointer is not an entry
    return true;
  }
};

// Drops every CR that ends a line (and a CR at the very end), in place.
size_t strip_cr(char* text, size_t n) {
  size_t w = 0;
  for (size_t r = 0; r < n; ++r) {
    if (text[r] == '\r' && (r + 1 == n || text[r + 1] == '\n')) continue;
    text[w++] = text[r];
  }
  text[w] = 0;
  return w;
}

}  // namespace

extern "C" {

VYR_EXPORT int32_t read_message(const char* home, const char* language, const char* directory,
                                MSG_CATALOG* catalog, VYR_ERRLOG* log) {
  if (!catalog || !home) return QO_INVALID_POINTER;
  std::memset(catalog, 0, sizeof(*catalog));
  if (!plain_catalogue_name(language) || !plain_catalogue_name(directory)) {
    MUB_print_vyrerr(log, VYR_LOG_ERROR, "Message catalogue name refused: %s %s", language ? language : "",
                     directory ? directory : "");
    return QO_NO_MESSAGE_CATALOGUE;
  }
  std::string path = home;
  if (!path.empty() && path.back() != '/') path += '/';
  path += std::string("locale/msg/") + directory + "/" + language + "_error.msg";

  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    MUB_print_vyrerr(log, VYR_LOG_ERROR, "Error getting file information %s", path.c_str());
    return QO_NO_MESSAGE_CATALOGUE;
  }
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    MUB_print_vyrerr(log, VYR_LOG_ERROR, "Error opening file %s", path.c_str());
    return QO_NO_MESSAGE_CATALOGUE;
  }
  size_t size = static_cast<size_t>(st.st_size);
  char* text = static_cast<char*>(std::calloc(size + 1, 1));
  if (!text) {
    std::fclose(f);
    return QO_OUT_OF_MEMORY;
  }
  size_t got = std::fread(text, 1, size, f);
  bool bad = got != size && !std::feof(f);
  std::fclose(f);
  if (bad) {
    MUB_print_vyrerr(log, VYR_LOG_ERROR, "error reading file %s\n", path.c_str());
    std::free(text);
    return QO_NO_MESSAGE_CATALOGUE;
  }
  size_t n = strip_cr(text, got);

  Table errors(kErrorBlock);
  Table warnings(kWarningBlock);
  Table* current = &errors;
  bool ok = true;
  char* end = text + n;
  for (char* line = text; ok && line < end;) {
    char* eol = static_cast<char*>(std::memchr(line, '\n', end - line));
    char* next = eol ? eol + 1 : end;
    char first = *line;
    if (first == '#') {
      // Only the first such comment ends the error part; later ones are plain comments.
      size_t look = std::min<size_t>(80, (eol ? eol : end) - line);
      if (current == &errors && std::string(line, look).find("WARNING MESSAGE") != std::string::npos) {
        ok = errors.close(line);
        current = &warnings;
      }
    } else if (first != '+' && first != ' ' && first != '\n') {
      ok = current->add(line);
    }
    line = next;
  }
  if (ok) ok = current->close(end);
  if (ok && current == &errors) ok = warnings.close(end);  // empty warning table
  if (!ok) {
    std::free(errors.slots);
    std::free(warnings.slots);
    std::free(text);
    return QO_OUT_OF_MEMORY;
  }
  catalog->text = text;
  catalog->errors = errors.slots;
  catalog->warnings = warnings.slots;
  catalog->error_count = errors.count;
  catalog->warning_count = current == &warnings ? warnings.count : 0;
  return 0;
}

VYR_EXPORT int32_t MUB_get_release(RELEASE_RECORD* record) {
  if (!record) return QO_INVALID_POINTER;
  std::memset(record, 0, sizeof(*record));
  std::sscanf("10.3", "%d.%d.%d", &record->major, &record->minor, &record->bugfix);
  record->release = VYR_RELEASE_NUMBER;
  // The back-end's release texts: revision texts of DB_REV_LEN bytes, the fourth its
  // release text.
  char suffix[DB_REV_LEN] = "", date[DB_REV_LEN] = "", build[DB_REV_LEN] = "", rel[DB_REV_LEN] = "";
  DB_dbms_get_rev(suffix, date, build, rel);
  rel[sizeof rel - 1] = 0;
  // Display text of a fixed record: ASCII release text, cut to fit.
  int i = 0;
  for (; rel[i] && i < RELEASE_DESC_LEN - 1; ++i) record->desc[i] = static_cast<unsigned char>(rel[i]);
  record->desc[i] = 0;
  return 0;
}

}  // extern "C"

bool msg_catalog_text(const MSG_CATALOG* catalog, int32_t code, std::string* out) {
  if (out) out->clear();
  if (!catalog || !catalog->text || !out) return false;
  char** table;
  int64_t entry;
  int32_t count;
  if (code > kMsgCatalogFirstWarning) {
    table = catalog->errors;
    entry = -static_cast<int64_t>(code);
    count = catalog->error_count;
  } else {
    table = catalog->warnings;
    entry = -static_cast<int64_t>(code) + kMsgCatalogFirstWarning;
    count = catalog->warning_count;
  }
  if (!table || entry < 0 || entry >= count) return false;
  std::string raw(table[entry], table[entry + 1]);
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '\n') {
      out->push_back(raw[i]);
      continue;
    }
    if (i + 1 < raw.size() && raw[i + 1] == '+') {
      ++i;  // continuation: drop the line feed and the '+'
      continue;
    }
    break;
  }
  return true;
}

void msg_catalog_free(MSG_CATALOG* catalog) {
  if (!catalog) return;
  std::free(catalog->text);
  std::free(catalog->errors);
  std::free(catalog->warnings);
  std::memset(catalog, 0, sizeof(*catalog));
}
