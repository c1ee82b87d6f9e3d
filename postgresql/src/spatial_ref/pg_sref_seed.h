// The default spatial reference of each coordinate system, as values: what the set-up
// stores for a code and its definition. Working them out needs the projection library
// (the code's area of use, and the code the definition text is identified as), which
// takes tens of milliseconds per system; the build does it once for the shipped
// coordinate-system file and writes the results beside it (gcspcs.seed), so that a
// first install only writes rows. Format: docs/coordinate-system-file.md.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace vyr::pg {

struct SrefSeed {
  int32_t code = 0;
  uint64_t text_hash = 0;  // of the definition the values were worked out from
  int32_t defaults_rc = 0;  // non-zero: the code has no default reference (skipped)
  int32_t identified = 0;   // factory code of the definition text, 0 when none
  int32_t srid = 0;         // srid of its row: the code (500000: 300000)
  int32_t object_flags = 0;
  double falsex = 0, falsey = 0, xyunits = 0, falsez = 0, zunits = 0, falsem = 0, munits = 0;
  double xy_tol = 0, z_tol = 0, m_tol = 0;  // NaN when not set
};

using SrefSeedMap = std::map<int32_t, SrefSeed>;

// FNV-1a (64 bits) of a definition text.
uint64_t db_sref_seed_hash(const std::string& definition);
// Works the values out through the projection library. 0, or -65 without memory.
int db_sref_seed_compute(int32_t code, const std::string& definition, SrefSeed* out);
// The stored text of a reference with this definition ("UNKNOWN" for none).
std::string db_sref_seed_srtext(const std::string& definition);

// The seed file: a version line, then one line per code.
extern const char kSrefSeedHeader[];
std::string db_sref_seed_format(const SrefSeed& seed);
// 0, -66 for a wrong version line or a malformed line (its number in *bad_line).
int db_sref_seed_parse(const std::string& text, SrefSeedMap* out, int* bad_line = nullptr);
// The seed of a code when the file has one worked out from this very definition.
const SrefSeed* db_sref_seed_find(const SrefSeedMap& seeds, int32_t code, const std::string& definition);

}  // namespace vyr::pg
