// The product's Java archive as a CLI back-end registers it in the DBMS: the client's
// file checked before its classes run with the DBMS's rights, then replaced under its
// archive id or, when it was not registered, installed.
#pragma once

#include <string>

struct DB_INSTANCE;

namespace vyr::cli {

// The archive's canonical path (links resolved) when `candidate` is a regular file.
bool db_java_archive_at(const std::string& candidate, std::string* path);

// Whether anyone but its owner may write the file or the folder that holds it (a file
// that cannot be examined counts as writable).
bool db_java_archive_others_may_write(const std::string& path);

// What the DBMS's registration calls are: the replace and the install each take the
// archive's URL and its id as markers; the refresh, run after a replace, none.
struct JavaArchivePolicy {
  const char* file;        // the archive's file name, for the log
  const char* id;          // its id in the database
  const char16_t* replace;
  const char16_t* install;
  const char16_t* refresh;  // null: nothing runs after a replace
};

// The replace; when it fails the install, logged with its code when that fails too;
// after a replace the refresh, logged likewise. The answer of the last call; nothing is
// committed.
int db_java_archive_register(DB_INSTANCE* inst, const JavaArchivePolicy& p, const std::string& url);

}  // namespace vyr::cli
