// Files of the source and build trees that test programs reach at run time. The build
// hands each path over relative to the program's own folder, so that the compiled text
// is the same in every clone of the tree (and a fresh clone hits the compiler cache);
// the program resolves it from where it runs.
#pragma once

#include <unistd.h>

#include <climits>
#include <string>

inline std::string vyr_test_path(const char* from_program_dir) {
  char exe[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  std::string dir = n > 0 ? std::string(exe, size_t(n)) : std::string(".");
  dir = dir.substr(0, dir.rfind('/'));
  return dir + "/" + from_program_dir;
}

#ifdef VYR_SERVER_SUITE_ONCE
// The server suite compiled once for every back-end: the program that links it names
// its bed and its paths (relative to its folder) in a generated file of its own.
extern const char vyr_server_suite_bed[];
// The families run again with ST_Geometry layers, separated by spaces.
extern const char vyr_server_suite_st_geometry_runs[];
extern const char vyr_server_suite_host[];
extern const char vyr_server_suite_export_list[];
extern const char vyr_server_suite_plugin_dir[];
#endif
