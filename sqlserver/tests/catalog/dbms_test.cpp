// SQL Server's DBMS services that need no connection: name, id, properties, the server
// version levels, pagination by level and the order of the database list.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalog/mss_dbms.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

namespace {

using namespace vyr::sqlserver;

TEST(MssDbms, NameIdAndProperties) {
  char name[64] = {};
  EXPECT_EQ(DB_dbms_get_name(name), 0);
  EXPECT_STREQ(name, "SQL Server");
  EXPECT_EQ(DB_dbms_get_id(), 5);
  EXPECT_EQ(DB_dbms_get_properties(), 0x160000F);
  DB_INSTANCE inst{};
  int32_t bits = -1;
  EXPECT_EQ(DB_connection_get_properties(&inst, &bits), 0);
  EXPECT_EQ(bits, 0);
  inst.azure = 1;
  EXPECT_EQ(DB_connection_get_properties(&inst, &bits), 0);
  EXPECT_EQ(bits, 0x800000);
  char suffix[DB_REV_LEN] = "stale", date[DB_REV_LEN], build[DB_REV_LEN], release[DB_REV_LEN];
  EXPECT_EQ(DB_dbms_get_rev(suffix, date, build, release), 0);
  EXPECT_STREQ(suffix, " for SQL Server");
  EXPECT_STREQ(date, "Wed Jan 20 10:01:53  2016");
  EXPECT_STREQ(build, "Build 2520");
  EXPECT_STREQ(release, "10.3.1 kwexstore");
}

TEST(MssDbms, VersionLevels) {
  struct Case {
    const char* version;
    int32_t level;
  };
  const Case cases[] = {
      {"7.00.623", 1},      {"8.00.2039", 2},     {"9.00.5000.00", 3},  {"10.0.1300.13", 4},
      {"10.0.1299.99", 4},  {"10.0.1300.14", 5},  {"10.0.1600.22", 5},  {"10.50.1600.1", 5},
      {"11.0.2100.60", 6},  {"12.0.2000.8", 7},   {"13.0.1601.5", 7},   {"16.0.1000.6", 7},
  };
  for (const Case& c : cases) EXPECT_EQ(db_version_level_of(c.version), c.level) << c.version;
}

TEST(MssDbms, PaginationFromLevelSix) {
  struct Case {
    int32_t level;
    int rc;
    int32_t support;
    const char* clause;
  };
  const Case cases[] = {
      {5, QO_OPERATION_NOT_AVAILABLE, 0, ""},
      {6, 0, 6, "SELECT a FROM t ORDER BY a OFFSET ? ROWS FETCH NEXT ? ROWS ONLY"},
      {7, 0, 6, "SELECT a FROM t ORDER BY a OFFSET ? ROWS FETCH NEXT ? ROWS ONLY"},
  };
  for (const Case& c : cases) {
    DB_INSTANCE inst{};
    inst.server_version_level = c.level;
    int32_t support = -1;
    EXPECT_EQ(DB_connection_get_pagination_support(&inst, &support), c.rc) << c.level;
    EXPECT_EQ(support, c.support) << c.level;
    VYRWCHAR out[DB_TEXT_OUT_LEN];
    out[0] = u'x';
    EXPECT_EQ(DB_connection_get_pagination_clause(&inst, u"SELECT a FROM t ORDER BY a", out, 0), c.rc);
    std::string got;
    for (const VYRWCHAR* p = out; *p; ++p) got += static_cast<char>(*p);
    EXPECT_EQ(got, c.clause) << c.level;
  }
}

std::vector<std::u16string> L(std::initializer_list<const char16_t*> names) {
  std::vector<std::u16string> out;
  for (const char16_t* n : names) out.emplace_back(n);
  return out;
}

std::string joined(const std::vector<std::u16string>& list) {
  std::string out;
  for (const std::u16string& n : list) out += std::string(n.begin(), n.end()) + ",";
  return out;
}

TEST(MssDbms, DatabaseListOrder) {
  struct Case {
    std::vector<std::u16string> usable;
    const char16_t *current, *admin, *fallback;
    bool case_sensitive;
    const char* expected;
  };
  const Case cases[] = {
      // only the current database: the default one, then it
      {L({u"cur"}), u"cur", u"admindb", u"dflt", false, "dflt,cur,"},
      // current, A and the administrative database
      {L({u"A", u"admindb", u"cur"}), u"cur", u"admindb", u"dflt", false, "cur,A,dflt,admindb,"},
      {L({u"admindb", u"A", u"cur", u"B"}), u"cur", u"admindb", u"dflt", false, "cur,A,B,dflt,admindb,"},
      // the administrative database is the current one: it ends the list too
      {L({u"A", u"cur"}), u"cur", u"cur", u"dflt", false, "cur,A,dflt,cur,"},
      // names compared under the case rule
      {L({u"A", u"ADMINDB", u"Cur"}), u"cur", u"admindb", u"dflt", false, "Cur,A,dflt,ADMINDB,"},
      {L({u"A", u"ADMINDB", u"Cur"}), u"cur", u"admindb", u"dflt", true, "A,ADMINDB,dflt,Cur,"},
      // the default database is inserted even when listed
      {L({u"dflt", u"cur"}), u"cur", u"admindb", u"dflt", false, "cur,dflt,dflt,"},
      {L({}), u"cur", u"admindb", u"dflt", false, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(joined(db_database_list_order(c.usable, c.current, c.admin, c.fallback, c.case_sensitive)), c.expected)
        << joined(c.usable);
}

}  // namespace
