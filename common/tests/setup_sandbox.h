// What the set-up driver's tests share: the fake back-end (fake_backend.h) set up as the
// set-up sees a database, and a home directory with an error log and a console.
//
// The fake keeps its model of the database in settings (fake_setup.cpp): "object.<key>"
// for each system object present, "release" ("none" when the release table holds no
// row), the stored SERVER_CONFIG and the connection counts.
#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "fake_backend.h"
#include "vyr/types.h"

typedef struct VyrErrlog VYR_ERRLOG;
struct DB_INSTANCE;

namespace setupfake {

// Keys of the modelled system objects.
extern const std::vector<std::string> kAllObjects;

// A fresh model: an empty database of the given DBMS, no release, one client (the
// set-up's own), the admin user "vyr" connected.
void reset(int32_t dbms = VYR_DBMS_POSTGRESQL);
// An installed instance of the given stored release with every system object present.
void installed(int32_t release, int32_t dbms = VYR_DBMS_POSTGRESQL);
// One connection of the fake for calls made without the set-up driver, writing to the
// given error log.
DB_INSTANCE* instance(VYR_ERRLOG* log);

bool has_object(const std::string& key);
void set_object(const std::string& key, int exists_answer = 0);
void drop_object(const std::string& key);
// A numeric setting of the model ("release", "open_instances", ...).
int64_t number(const char* name);

// The fake's call log, one entry a call; the name of a call is its first word.
std::vector<std::string> calls();
// Calls whose text starts with one of the prefixes, in order.
std::vector<std::string> calls_matching(std::initializer_list<const char*> prefixes);
bool called(const std::string& name);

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
  // The lock file of a service's listener: temporary files go to the home directory
  // (VYRTMP) while the sandbox lives.
  std::string listener_lock(const std::string& service) const {
    return home_ + "/VYR_10.3_" + service + "_dezor_shared_mutex";
  }

 private:
  std::string home_;
  std::u16string whome_;
  VYR_ERRLOG* log_ = nullptr;
  std::string previous_tmp_;
  bool had_tmp_ = false;
  FILE* in_ = nullptr;
  FILE* out_ = nullptr;
};

}  // namespace setupfake
