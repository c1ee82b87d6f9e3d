// The shared SERVER_CONFIG defaults: one value per parameter and DBMS (the DBMS's own
// from its facts), each parameter writing its own field of the record.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "fake_facts.h"
#include "vyr/common/server_config_defaults.h"
#include "vyr/types.h"

namespace {

TEST(ServerConfigDefaults, ValuesPerDbms) {
  struct Case {
    int32_t dbms;
    const char* name;
    int32_t value;
  } cases[] = {
      {VYR_DBMS_POSTGRESQL, "STREAMPOOLSIZE", 3},      {VYR_DBMS_ORACLE, "STREAMPOOLSIZE", 6},
      {VYR_DBMS_POSTGRESQL, "LOGFILEPOOLSIZE", 10},    {VYR_DBMS_SQLSERVER, "LOGFILEPOOLSIZE", 0},
      {VYR_DBMS_POSTGRESQL, "MAXSTANDALONELOGS", 3},   {VYR_DBMS_ORACLE, "MAXSTANDALONELOGS", 0},
      {VYR_DBMS_POSTGRESQL, "ALLOWSESSIONLOGFILE", 1}, {VYR_DBMS_ORACLE, "ALLOWSESSIONLOGFILE", 0},
      {VYR_DBMS_POSTGRESQL, "CONNECTIONS", 999999},    {VYR_DBMS_ORACLE, "MAXBLOBSIZE", -1},
      {VYR_DBMS_POSTGRESQL, "DEFAULTPRECISION", 64},   {VYR_DBMS_POSTGRESQL, "MAXGRIDSPERFEAT", 8000},
  };
  for (const Case& c : cases) {
    // No case expects 12345, so a lookup that reports success without writing the value fails the
    // comparison.
    int32_t v = 12345;
    ASSERT_TRUE(db_server_config_default(fakefacts::facts_of(c.dbms), c.name, &v)) << c.name;
    EXPECT_EQ(v, c.value) << c.name << " on " << c.dbms;
  }
  // An unknown name must leave the caller's value alone, hence the check that 7 survives.
  int32_t v = 7;
  EXPECT_FALSE(db_server_config_default(fakefacts::facts_of(VYR_DBMS_POSTGRESQL), "NO_SUCH_PARAMETER", &v));
  EXPECT_EQ(v, 7);
}

TEST(ServerConfigDefaults, RecordHoldsEveryDefaultInItsOwnField) {
  int32_t count = 0;
  const SERVER_CONFIG_DEFAULT* table = db_server_config_default_table(&count);
  // Without a lower limit, an empty table would let the loop below pass without checking a single
  // field.
  ASSERT_GT(count, 30);
  // The two systems differ in some defaults, such as STREAMPOOLSIZE with 3 and 6, so a fill that
  // ignored the facts it is given would show.
  for (int32_t dbms : {int32_t(VYR_DBMS_POSTGRESQL), int32_t(VYR_DBMS_ORACLE)}) {
    DB_SERVER_CONFIG cfg;
    // The pattern makes a field that the fill leaves untouched differ from its default or from
    // zero.
    std::memset(&cfg, 0x5a, sizeof cfg);
    db_server_config_fill_defaults(fakefacts::facts_of(dbms), &cfg);
    std::set<size_t> offsets;
    for (int32_t i = 0; i < count; ++i) {
      // The insert reports false for an offset already seen, which means two parameters would
      // overwrite each other.
      EXPECT_TRUE(offsets.insert(table[i].offset).second) << table[i].name << " shares a field";
      // This must hold before the copy below, which would otherwise read beyond the record.
      ASSERT_LE(table[i].offset + sizeof(int32_t), sizeof cfg);
      int32_t got = 0, expected = 0;
      std::memcpy(&got, reinterpret_cast<const char*>(&cfg) + table[i].offset, sizeof got);
      ASSERT_TRUE(db_server_config_default(fakefacts::facts_of(dbms), table[i].name, &expected));
      EXPECT_EQ(got, expected) << table[i].name;
    }
    EXPECT_EQ(cfg.accept_timeout, 10);
    // An empty first character is enough to make the text field an empty string.
    EXPECT_EQ(cfg.logs[0], 0);
    EXPECT_EQ(cfg.temp[0], 0);
    EXPECT_EQ(cfg.reserved9, 0) << "fields without a parameter are cleared";
    EXPECT_EQ(cfg.first_layer_check_off, 0);
  }
}

}  // namespace
