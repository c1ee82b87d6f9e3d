// The scripted driver's registration for the cursor programs: the SQL Server, DB2 and
// Informix driver names, in one ini folder for the whole program (the driver manager
// reads driver names from the first folder of the process), removed at its end.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace clitest {

inline const std::vector<std::string>& driver_names() {
  static const std::vector<std::string> names = {"ODBC Driver 17 for SQL Server", "IBM DB2 ODBC DRIVER",
                                                 "IBM INFORMIX ODBC DRIVER"};
  return names;
}

// The short name a case's instance takes by the driver name's place.
inline std::string driver_case_name(size_t index) {
  return index == 0 ? std::string("SqlServer") : index == 1 ? std::string("Db2") : std::string("Informix");
}

struct DriverDir {
  std::string path;
  DriverDir() {
    char pattern[] = "/tmp/vyr_cli_cursor_XXXXXX";
    if (const char* made = mkdtemp(pattern)) path = made;
  }
  ~DriverDir() {
    if (!path.empty()) std::system(("rm -rf '" + path + "'").c_str());
  }
};

inline const std::string& driver_dir() {
  static const DriverDir dir;
  return dir.path;
}

}  // namespace clitest
