// A driver state under either of its names: the older ODBC 2 name a rule is written with
// and the ODBC 3 name the driver manager hands on.
#include <gtest/gtest.h>

#include "vyr/cli/connection/sqlstate_names.h"

namespace {

TEST(CliSqlstateNames, AStateIsReadUnderEitherOfItsNames) {
  const struct {
    const char* arrived;
    const char* named;
    bool same;
  } cases[] = {
      {"42S02", "S0002", true},  {"42S22", "S0022", true},  {"42S01", "S0001", true}, {"42S11", "S0011", true},
      {"42S12", "S0012", true},  {"42S21", "S0021", true},  {"HY000", "S1000", true}, {"HY003", "S1003", true},
      {"HY009", "S1009", true},  {"22018", "22005", true},  {"42000", "37000", true}, {"42000", "42000", true},
      {"42s02", "S0002", true},  {"S0002", "42S02", true},  {"42S02", "S0022", false}, {"42S22", "42S02", false},
      {"HY000", "S1003", false}, {"42601", "37000", false}, {"", "S0002", false},     {nullptr, "S0002", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(vyr::cli::db_sqlstate_is(c.arrived, c.named), c.same)
        << (c.arrived ? c.arrived : "(none)") << " " << c.named;
}

}  // namespace
