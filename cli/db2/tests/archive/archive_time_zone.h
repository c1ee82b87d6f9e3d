// The archive tests' local time: a zone with a daylight-saving change (Central European
// time), set for the fixture's life and the caller's zone put back after it.
#pragma once

#include <cstdlib>
#include <ctime>
#include <string>

namespace db2test {

class ArchiveTimeZone {
 public:
  ArchiveTimeZone() {
    const char* tz = std::getenv("TZ");
    had_ = tz != nullptr;
    if (tz) old_ = tz;
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
  }
  ~ArchiveTimeZone() {
    if (had_) setenv("TZ", old_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }
  ArchiveTimeZone(const ArchiveTimeZone&) = delete;
  ArchiveTimeZone& operator=(const ArchiveTimeZone&) = delete;

 private:
  bool had_ = false;
  std::string old_;
};

}  // namespace db2test
