// Finding and reading the installation's coordinate-system file.
#include <sys/stat.h>

#include <cstdio>

#include "vyr/common/coordsys_file.h"
#include "vyr/core/env.h"
#include "vyr/errors.h"

namespace vyr::common {
namespace {

const char kCsysFileName[] = "gcspcs.cref";

bool csys_can_open(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return false;
  std::fclose(f);
  return true;
}

bool csys_is_dir(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

int db_coordsys_read_file(std::string* text, std::string* path_out) {
  text->clear();
  if (path_out) path_out->clear();
  const char* home = MUB_getenv("DIZUVEV");
  if (!home || !*home) return QO_TEMP_FILE_WRITE;
  std::string resources = core::path_join(core::path_join(home, "Resources"), "DatabaseSupport");
  std::string path = csys_is_dir(resources) ? core::path_join(resources, kCsysFileName)
                                       : core::path_join(core::path_join(home, "lib"), kCsysFileName);
  if (!csys_can_open(path)) path = core::path_join(core::path_join(home, "etc"), kCsysFileName);
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return QO_TEMP_FILE_WRITE;
  char buf[8192];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text->append(buf, n);
  std::fclose(f);
  if (path_out) *path_out = path;
  return text->empty() ? QO_TEMP_FILE_WRITE : 0;
}

}  // namespace vyr::common
