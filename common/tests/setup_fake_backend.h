// A scripted back-end for the set-up driver's tests. It keeps a small model of one database
// (which system objects exist, the stored release, connected clients) that persists between
// set-up runs, and records every back-end call in order. Answers can be forced per export.
#pragma once

#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <cstdio>

#include "vyr/server_config.h"
#include "vyr/types.h"

typedef struct VyrErrlog VYR_ERRLOG;
struct DB_INSTANCE;

namespace setupfake {

// Keys of the modelled system objects.
extern const std::vector<std::string> kAllObjects;

struct Fake {
  int32_t dbms = VYR_DBMS_POSTGRESQL;
  // Objects present in the database (0) or present in an older form (another code);
  // objects not listed are missing.
  std::map<std::string, int> objects;
  bool has_release = false;
  RELEASE_RECORD release{};
  int32_t process_count = 1;
  int32_t maxblobsize = -1;  // SERVER_CONFIG as stored
  int32_t connections = 999999;
  std::string current_user = "vyr";
  bool admin = true;
  DB_SERVER_CONFIG shared_state_config{};  // settings handed to SM_master_create

  std::vector<std::string> calls;                     // "DB_x" or "DB_x(argument)"
  std::map<std::string, std::deque<int>> script;      // forced answers, one per call
  std::map<std::string, int> fail;                    // answer of every call of an export
  int open_instances = 0;

  // Forces the next answer of an export.
  void answer_next(const std::string& name, int code) { script[name].push_back(code); }
  // Calls whose name starts with one of the prefixes, in order.
  std::vector<std::string> calls_matching(std::initializer_list<const char*> prefixes) const;
  bool called(const std::string& name) const;
};

Fake& fake();
// The fake's one connection, writing to the given error log.
DB_INSTANCE* instance(VYR_ERRLOG* log);
// A fresh model: an empty database of the given DBMS.
void reset(int32_t dbms = VYR_DBMS_POSTGRESQL);
// An installed instance of the given stored release with every system object present.
void installed(int32_t release, int32_t dbms = VYR_DBMS_POSTGRESQL);

// A home directory with etc/, an error log and a console for one test; the log and the
// console's output can be read back. Removes what it made.
class Sandbox {
 public:
  Sandbox();
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  const std::u16string& home() const { return whome_; }
  const std::string& home_path() const { return home_; }
  VYR_ERRLOG* log() const { return log_; }
  std::string log_text() const;      // the error log so far
  std::string console_text() const;  // what the set-up printed to its console
  void answer(const std::string& line);  // what the next prompt reads

 private:
  std::string home_;
  std::u16string whome_;
  VYR_ERRLOG* log_ = nullptr;
  FILE* in_ = nullptr;
  FILE* out_ = nullptr;
};

}  // namespace setupfake
