// The SQLSTATE map of the Teradata build and the quoting helpers, as pure tables.
#include <string>

#include <gtest/gtest.h>

#include "vyr/errors.h"
#include "vyr/light/odbc/cli.h"
#include "vyr/light/odbc/names.h"
#include "connection/td_instance.h"

namespace {

std::u16string W(const char* s) {
  std::u16string out;
  for (; *s; ++s) out += static_cast<char16_t>(*s);
  return out;
}

TEST(LightSqlstateMap, TeradataCodes) {
  struct Case {
    const char* sqlstate;
    int native;
    int code;
  };
  const Case cases[] = {
      {"42S01", 3803, QO_OBJECT_EXISTS},     {"42S02", 0, QO_TABLE_NOEXIST},
      {"42S21", 0, QO_COLUMN_EXISTS},        {"42S22", 0, QO_COLUMN_NOEXIST},
      {"42000", -3523, QO_NO_PERMISSIONS},   {"42000", -5315, QO_NO_PERMISSIONS},
      {"42000", 3523, QO_SQL_SYNTAX_ERROR},  {"42000", 0, QO_SQL_SYNTAX_ERROR},
      {"28000", 8017, QO_INVALID_USER},      {"IM002", 0, QO_DATASOURCE_UNUSABLE},
      {"08001", 0, QO_DB_CONNECTION_LOST},   {"08002", 0, QO_DB_CONNECTION_LOST},
      {"08003", 0, QO_DB_CONNECTION_LOST},   {"08004", 0, QO_DB_CONNECTION_LOST},
      {"08007", 0, QO_DB_CONNECTION_LOST},   {"08S01", 0, QO_DB_CONNECTION_LOST},
      {"08006", 0, QO_DB_IO_ERROR},          {"42S0", 0, QO_DB_IO_ERROR},
      {"42S011", 0, QO_DB_IO_ERROR},         {"", 0, QO_DB_IO_ERROR},
      {"HY000", 0, QO_DB_IO_ERROR},
  };
  for (const Case& c : cases)
    EXPECT_EQ(light_map_sqlstate(vyr::teradata::sqlstate_rules(), W(c.sqlstate).c_str(), c.native), c.code)
        << c.sqlstate << " / " << c.native;
  EXPECT_EQ(light_map_sqlstate(vyr::teradata::sqlstate_rules(), nullptr, 0), QO_DB_IO_ERROR);
  EXPECT_EQ(db_cli_is_connection_lost(u"08S01"), 1);
  EXPECT_EQ(db_cli_is_connection_lost(u"08000"), 0);
}

TEST(LightNames, QuotingHelpers) {
  struct Case {
    const char16_t* name;
    int needs;
  };
  for (const Case& c : {Case{u"roads", 0}, Case{u"my roads", 1}, Case{u"1roads", 1}, Case{u"_r", 1},
                        Case{u"#r", 1}, Case{u"$r", 1}, Case{u"r$", 0}, Case{u"a.b", 1}, Case{u"a-b", 1},
                        Case{u"", 0}, Case{nullptr, 0}})
    EXPECT_EQ(db_identifier_needs_quotes(c.name), c.needs);
  struct Unq {
    const char16_t *in, *out;
  };
  for (const Unq& c : {Unq{u"\"my roads\"", u"my roads"}, Unq{u"roads", u"roads"}, Unq{u"\"", u""},
                       Unq{u"\"ab", u"a"}}) {
    std::u16string s = c.in;
    db_unquote_identifier(s.data());
    EXPECT_EQ(std::u16string(s.c_str()), c.out);
  }
}

}  // namespace
