// Writes a coordinate-system file for the installation from PROJ's database:
//   make_gcspcs VERSION [CODE ...] > gcspcs.cref
// Without codes it writes every EPSG system from 2000 to 32767 that the projection
// library knows and whose definition fits the table.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pg_coordsys.h"
#include "vyr/proj/rq.h"

// Every system of the file gets a default spatial reference whose text column holds
// 1,024 characters: a longer definition could be loaded but never referenced.
constexpr size_t kSpatialRefTextMax = 1024;

int main(int argc, char** argv) {
  using vyr::pg::CsysRecord;
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s VERSION [CODE ...]\n", argv[0]);
    return 2;
  }
  std::vector<int32_t> codes;
  for (int i = 2; i < argc; ++i) codes.push_back(std::atoi(argv[i]));
  if (codes.empty())
    for (int32_t c = 2000; c <= 32767; ++c) codes.push_back(c);
  CsysRecord version;
  version.name = "version";
  version.organization = "TULO";
  version.description = argv[1];
  std::string out = vyr::pg::db_coordsys_format(version);
  if (out.empty()) {
    std::fprintf(stderr, "version text does not fit\n");
    return 1;
  }
  std::fputs(out.c_str(), stdout);
  int written = 0;
  static char text[RQ_TEXT_MAX], name[RQ_NAME_MAX];
  for (int32_t code : codes) {
    RqObject* cs = rq_factory_coordsys(code);
    if (!cs) continue;
    CsysRecord rec;
    rec.id = code;
    rec.organization = "EPSG";
    if (rq_coordsys_to_string(cs, text, sizeof text) > 0 && std::strlen(text) <= kSpatialRefTextMax &&
        rq_coordsys_name(cs, name, sizeof name) > 0) {
      rec.definition = text;
      rec.name = name;
      rec.description = name;
      for (char& c : rec.description)
        if (c == '_') c = ' ';
      std::string line = vyr::pg::db_coordsys_format(rec);
      if (!line.empty()) {
        std::fputs(line.c_str(), stdout);
        ++written;
      }
    }
    rq_coordsys_del(cs);
  }
  std::fprintf(stderr, "%d coordinate systems written\n", written);
  return 0;
}
