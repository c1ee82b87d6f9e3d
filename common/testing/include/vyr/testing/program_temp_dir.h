// Folders a test program makes in /tmp (a scripted driver's ini files, its logs), removed
// when the program ends however its cases ended: a machine that runs the suites all day
// would otherwise gather one folder a program. Only the process that made a folder
// removes it, so that a child it forks and that exits leaves the parent's folder alone.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

namespace vyr::testing {

namespace program_temp_detail {

struct Made {
  struct Folder {
    pid_t maker;
    std::string path;
  };
  std::mutex lock;
  std::vector<Folder> folders;
  ~Made() {
    std::error_code ignored;
    for (const Folder& f : folders)
      if (f.maker == getpid()) std::filesystem::remove_all(f.path, ignored);
  }
};

// Made on the first folder's request, so that it outlives what the program keeps in the
// folder (a static driver made after it is gone before it).
inline Made& made() {
  static Made m;
  return m;
}

}  // namespace program_temp_detail

// A new folder "/tmp/<prefix>XXXXXX" that goes when the program ends; "" when none
// could be made.
inline std::string program_temp_dir(const std::string& prefix) {
  program_temp_detail::Made& m = program_temp_detail::made();
  std::string path = "/tmp/" + prefix + "XXXXXX";
  if (!mkdtemp(path.data())) return "";
  std::lock_guard<std::mutex> hold(m.lock);
  m.folders.push_back({getpid(), path});
  return path;
}

}  // namespace vyr::testing
