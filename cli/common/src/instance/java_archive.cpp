#include "vyr/cli/instance/java_archive.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <span>
#include <string>

#include "vyr/common/cursor.h"
#include "vyr/common/state.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::cli {

namespace {

int archive_call(DB_INSTANCE* inst, const char16_t* sql, const std::string& url, const char* id, bool with_id) {
  const vyr::common::CursorParam params[] = {{DB_CT_STRING, int32_t(url.size() + 1)},
                                             {DB_CT_STRING, int32_t(std::char_traits<char>::length(id) + 1)}};
  vyr::odbc::CliCursor st;
  int rc = st.prepareWithParams(inst, nullptr, sql, std::span<const vyr::common::CursorParam>(params, with_id ? 2 : 0));
  if (rc == 0 && with_id) rc = st.setString(1, 0, url.c_str());
  if (rc == 0 && with_id) rc = st.setString(2, 0, id);
  if (rc == 0) rc = st.execute();
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  return rc;
}

}  // namespace

bool db_java_archive_at(const std::string& candidate, std::string* path) {
  char resolved[PATH_MAX];
  if (!realpath(candidate.c_str(), resolved)) return false;
  struct stat file {};
  if (stat(resolved, &file) != 0 || !S_ISREG(file.st_mode)) return false;
  *path = resolved;
  return true;
}

bool db_java_archive_others_may_write(const std::string& path) {
  const std::string folder = path.substr(0, path.find_last_of('/'));
  struct stat st {};
  if (stat(folder.empty() ? "/" : folder.c_str(), &st) != 0) return true;
  struct stat file {};
  if (stat(path.c_str(), &file) != 0) return true;
  return ((st.st_mode | file.st_mode) & (S_IWGRP | S_IWOTH)) != 0;
}

int db_java_archive_register(DB_INSTANCE* inst, const JavaArchivePolicy& p, const std::string& url) {
  VyrErrlog* log = common_state(inst)->log;
  if (archive_call(inst, p.replace, url, p.id, true) != 0) {
    const int rc = archive_call(inst, p.install, url, p.id, true);
    if (rc != 0)
      MUB_print_vyrerr(log, VYR_LOG_ERROR, "WARNING: Attempt to install JAR file %s failed with error code (%d).\n",
                       p.file, rc);
    return rc;
  }
  if (!p.refresh) return 0;
  const int rc = archive_call(inst, p.refresh, url, p.id, false);
  if (rc != 0)
    MUB_print_vyrerr(log, VYR_LOG_ERROR,
                     "WARNING: Attempt to refresh classes in JAR file %s failed with error code (%d).\n", p.file, rc);
  return rc;
}

}  // namespace vyr::cli
