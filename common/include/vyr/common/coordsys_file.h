// The installation's coordinate-system file (gcspcs.cref, format in
// docs/coordinate-system-file.md): its records parsed and written, and the file found
// under the installation home. Every back-end that loads a coordinate-system table
// reads it through these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vyr::common {

struct CsysRecord {
  int32_t id = 0;
  std::string name, organization, description, definition;
};

// Largest field sizes in bytes; a longer field refuses the whole file.
constexpr size_t kCsysNameMax = 127;
constexpr size_t kCsysDefinitionMax = 2047;

// Parses the text of a coordinate-system file: 0, or -79 when it holds no record or a
// malformed or over-long one (then its line number in *bad_line when given; 0 is left
// there for a file without records).
int db_coordsys_parse(const std::string& text, std::vector<CsysRecord>* out, int* bad_line = nullptr);
// One record as a line of the file (with its line end); empty when a field does not fit
// or holds '?' or a line end.
std::string db_coordsys_format(const CsysRecord& rec);
// The file to read under the installation home (DIZUVEV): Resources/DatabaseSupport
// when that folder exists, else lib, with etc as the fallback when the first cannot be
// opened. 0 and the text, -79 when none opens or it is empty.
int db_coordsys_read_file(std::string* text, std::string* path = nullptr);

}  // namespace vyr::common
