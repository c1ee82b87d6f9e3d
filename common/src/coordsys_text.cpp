// The coordinate-system file's text: records parsed from it and written to it. Apart
// from the file's reading, so that the build's generator of the file links with only
// the few sources it needs.
#include <cstdint>

#include "vyr/common/coordsys_file.h"
#include "vyr/common/text_lines.h"

#include "vyr/errors.h"

namespace vyr::common {
namespace {

// One field "?text?" starting at p; the text may not hold '?' or a line end.
bool take_field(const std::string& line, size_t* p, size_t max, std::string* out) {
  if (*p >= line.size() || line[*p] != '?') return false;
  size_t end = line.find('?', *p + 1);
  if (end == std::string::npos || end - *p - 1 > max) return false;
  *out = line.substr(*p + 1, end - *p - 1);
  *p = end + 1;
  return true;
}

bool parse_line(const std::string& line, CsysRecord* rec) {
  size_t comma = line.find(',');
  if (comma == std::string::npos || comma == 0) return false;
  int64_t id = 0;
  for (size_t i = 0; i < comma; ++i) {
    if (line[i] < '0' || line[i] > '9' || id > INT32_MAX / 10) return false;
    id = id * 10 + (line[i] - '0');
  }
  if (id > INT32_MAX) return false;
  rec->id = int32_t(id);
  size_t p = comma + 1;
  std::string* fields[] = {&rec->name, &rec->organization, &rec->description, &rec->definition};
  for (int f = 0; f < 4; ++f) {
    if (f > 0 && (p >= line.size() || line[p++] != ',')) return false;
    if (!take_field(line, &p, f == 3 ? kCsysDefinitionMax : kCsysNameMax, fields[f])) return false;
  }
  return p == line.size();
}

}  // namespace

int db_coordsys_parse(const std::string& text, std::vector<CsysRecord>* out, int* bad_line) {
  out->clear();
  const int refused = db_text_lines_each(text, [out](int, const std::string& line) {
    if (line.empty()) return true;
    CsysRecord rec;
    if (!parse_line(line, &rec)) return false;
    out->push_back(std::move(rec));
    return true;
  });
  // A malformed record is a file that cannot be read: the same answer as a missing one,
  // its line telling the two apart.
  if (refused) {
    if (bad_line) *bad_line = refused;
    out->clear();
    return QO_TEMP_FILE_WRITE;
  }
  return out->empty() ? QO_TEMP_FILE_WRITE : 0;
}

std::string db_coordsys_format(const CsysRecord& rec) {
  const std::string* fields[] = {&rec.name, &rec.organization, &rec.description, &rec.definition};
  std::string line = std::to_string(rec.id);
  if (rec.id < 0) return "";
  for (int f = 0; f < 4; ++f) {
    const std::string& v = *fields[f];
    if (v.size() > (f == 3 ? kCsysDefinitionMax : kCsysNameMax) || v.find_first_of("?\r\n") != std::string::npos)
      return "";
    line += ",?" + v + "?";
  }
  return line + "\n";
}

}  // namespace vyr::common
