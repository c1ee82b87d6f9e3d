// Helpers of the set-up tests: a small installation home, whole query results read from
// outside the engine, and whether the shared-state start of the set-up is built yet.
#pragma once

#include "pq.h"
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "vyr/backend_api.h"
#include "vyr/errors.h"
#include "vyr_test_paths.h"

namespace vyr::pg::testing {

// A home with the shipped dbtune and defaults files and the five-system coordinate file
// of the tests; removed with the object.
class SetupHome {
 public:
  SetupHome() {
    char tmpl[] = "/tmp/vyrhome_XXXXXX";
    path_ = mkdtemp(tmpl) ? tmpl : "";
    namespace fs = std::filesystem;
    fs::create_directories(path_ + "/etc");
    fs::create_directories(path_ + "/log");
    std::string data = vyr_test_path(VYR_PG_TEST_DATA);
    fs::copy_file(data + "/../../etc/dbtune.vyr", path_ + "/etc/dbtune.vyr");
    fs::copy_file(data + "/../../etc/pemvar.defs", path_ + "/etc/pemvar.defs");
    fs::copy_file(data + "/gcspcs.cref", path_ + "/etc/gcspcs.cref");
  }
  ~SetupHome() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Every row of a query on a database, fields separated by '|', rows by '\n'; the error
// text after "ERROR:" when it fails.
inline std::string query_all(const std::string& db, const std::string& sql) {
  PqSession c(pq_conninfo(db));
  if (!c.ok()) return "ERROR:" + c.error();
  return c.all_rows(sql);
}

}  // namespace vyr::pg::testing
