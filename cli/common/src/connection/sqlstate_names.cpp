#include "vyr/cli/connection/sqlstate_names.h"

#include <strings.h>

namespace vyr::cli {

namespace {

// The ODBC 2 states the driver manager renames for an ODBC 3 application, each beside the
// name it arrives under.
constexpr struct {
  const char* before;
  const char* now;
} kRenamed[] = {{"S0001", "42S01"}, {"S0002", "42S02"}, {"S0011", "42S11"}, {"S0012", "42S12"},
                {"S0021", "42S21"}, {"S0022", "42S22"}, {"37000", "42000"}, {"22005", "22018"},
                {"S1000", "HY000"}, {"S1001", "HY001"}, {"S1003", "HY003"}, {"S1009", "HY009"},
                {"S1010", "HY010"}, {"S1090", "HY090"}, {"S1C00", "HYC00"}, {"S1T00", "HYT00"}};

// The name `state` arrives under.
const char* arrival(const char* state) {
  for (const auto& r : kRenamed)
    if (strcasecmp(state, r.before) == 0) return r.now;
  return state;
}

}  // namespace

bool db_sqlstate_is(const char* arrived, const char* named) {
  return arrived && named && strcasecmp(arrival(arrived), arrival(named)) == 0;
}

bool db_sqlstate_is(const vyr::common::CursorError& error, const char* named) {
  return db_sqlstate_is(error.sqlstate, named);
}

}  // namespace vyr::cli
