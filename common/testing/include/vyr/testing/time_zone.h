// The process's time zone for the length of a test: the tests that run after it in the
// same process read local times in the zone they started with.
#pragma once

#include <cstdlib>
#include <ctime>
#include <string>

namespace vyr::testing {

class ZoneOfTheCase {
 public:
  void set(const char* zone) {
    if (!saved_) {
      const char* tz = std::getenv("TZ");
      had_ = tz != nullptr;
      old_ = tz ? tz : "";
      saved_ = true;
    }
    setenv("TZ", zone, 1);
    tzset();
  }
  void restore() {
    if (!saved_) return;
    if (had_)
      setenv("TZ", old_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
    saved_ = false;
  }

 private:
  bool saved_ = false, had_ = false;
  std::string old_;
};

}  // namespace vyr::testing
