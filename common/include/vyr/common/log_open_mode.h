// The open modes of a log file, one rule for every back-end: 0 reads an existing one;
// 1 writes one, made when missing and emptied when found; 2 writes an existing one; 3
// writes a new one (-252 when it exists). Writing needs the connection's log files
// started (-44). `found` is the catalogue lookup's answer, 0 when the log file exists.
#pragma once

#include <cstdint>
#include <functional>

namespace vyr::common {

struct LogOpenSteps {
  std::function<int()> create;          // makes the log file
  std::function<int()> clear;           // empties a found one opened with mode 1
  std::function<int()> check_existing;  // a found one opened for writing (may be empty)
};

int db_log_open_by_mode(int32_t mode, int found, bool may_write, const LogOpenSteps& steps);

}  // namespace vyr::common
