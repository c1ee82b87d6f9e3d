// SQL Server's DBMS services that need no connection: name, id, properties, the server
// version levels, pagination by level and the order of the database list.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalog/mss_dbms.h"
#include "vyr/core/wstring.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

namespace {

using namespace vyr::sqlserver;

// Narrows each UTF-16 unit to one char by a cast, which keeps the text right for ASCII names such
// as the ones compared below. It reads up to the terminator, so the argument must not be null.
std::string msstest_name(const char16_t* s) {
  std::string out;
  for (; *s; ++s) out += static_cast<char>(*s);
  return out;
}

TEST(MssDbms, NameIdAndProperties) {
  char name[64] = {};
  EXPECT_EQ(DB_dbms_get_name(name), 0);
  EXPECT_STREQ(name, "SQL Server");
  EXPECT_EQ(DB_dbms_get_id(), 5);
  EXPECT_EQ(DB_dbms_get_properties(), 0x160000F);
  DB_INSTANCE inst{};
  // Starts at -1, so that the 0 expected next proves the call wrote a value.
  int32_t bits = -1;
  EXPECT_EQ(DB_connection_get_properties(&inst, &bits), 0);
  EXPECT_EQ(bits, 0);
  inst.azure = 1;
  EXPECT_EQ(DB_connection_get_properties(&inst, &bits), 0);
  EXPECT_EQ(bits, 0x800000);
  // The stale text shows that the call replaces what the buffer held and does not append to it.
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
  // The parts are compared as numbers: as text, "10.0" would sort before "9.00", yet it gets the
  // higher level. The pairs around 10.0.1300 fix the step from 4 to 5 at the fourth part, 13
  // against 14, while 10.0.1299.99 stays at 4 because the third part decides first. From 12 up to
  // 16 the level stays at 7.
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
  // The support value is 6 on level 7 as well, so it does not simply repeat the server's level.
  // Below level 6 both calls refuse, and they still write their outputs: 0 and an empty text.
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
    // A leftover character makes the refused case on level 5 prove that the output is emptied; the
    // loop below would otherwise pick up the x.
    out[0] = u'x';
    EXPECT_EQ(DB_connection_get_pagination_clause(&inst, u"SELECT a FROM t ORDER BY a", out, 0), c.rc);
    std::string got;
    for (const VYRWCHAR* p = out; *p; ++p) got += static_cast<char>(*p);
    EXPECT_EQ(got, c.clause) << c.level;
  }
  // A query too long for the output with the clause is refused, not cut.
  DB_INSTANCE inst{};
  inst.server_version_level = 6;
  // The query alone would fit, with ten units to spare. The clause adds 37, so the result would
  // run 27 units past the array even before its terminator.
  const std::u16string longest(DB_TEXT_OUT_LEN - 10, u'a');
  VYRWCHAR out[DB_TEXT_OUT_LEN];
  EXPECT_EQ(DB_connection_get_pagination_clause(&inst, longest.c_str(), out, 0), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(out[0], 0);
}

std::vector<std::u16string> L(std::initializer_list<const char16_t*> names) {
  std::vector<std::u16string> out;
  for (const char16_t* n : names) out.emplace_back(n);
  return out;
}

// Each name is followed by a comma, the last one too, so an empty list gives "" and a repeated
// name stays visible.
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
  // The cases share one pattern: the current database moves to the front, the others keep their
  // order, the administrative one moves to the end, and the default goes in just before the last
  // entry. So A, admindb, cur becomes cur, A, admindb and then cur, A, dflt, admindb. A current or
  // administrative name that is not among the usable ones is not added, names keep the spelling of
  // the list, and an empty list gets no default either.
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

// The 66 function names in the client's slot order, each in its own 32-character entry
// the caller frees; a null list is refused.
TEST(MssDbms, FunctionNamesBySlot) {
  int32_t count = -1;
  VYRWCHAR** names = nullptr;
  ASSERT_EQ(DB_dbms_get_function_name(&count, &names), 0);
  ASSERT_EQ(count, 66);
  struct Slot {
    int slot;
    const char* name;
  };
  const Slot slots[] = {{0, "UPPER"},     {4, "LEN"},      {5, "NONE"},   {9, "SUBSTRING"}, {19, "LOG"},
                        {34, "DATEPART"}, {36, "LOCATE"},  {48, "CURRENT_USER"}, {51, "CURRENT_TIMESTAMP"},
                        {55, "VAR"},      {57, "%"},       {58, "_"},     {59, "\""},       {60, "\""},
                        {63, "ESCAPE"},   {64, ""},        {65, "+"}};
  for (const Slot& s : slots) {
    std::string got;
    for (const VYRWCHAR* c = names[s.slot]; *c; ++c) got += static_cast<char>(*c);
    EXPECT_EQ(got, s.name) << "slot " << s.slot;
  }
  // The entries go before the array that holds their pointers. Slot 64, whose name is empty, is
  // freed like the others.
  for (int32_t i = 0; i < count; ++i) std::free(names[i]);
  std::free(names);
  count = -1;
  EXPECT_EQ(DB_dbms_get_function_name(&count, nullptr), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(count, 0);
  char nls[32] = {};
  EXPECT_EQ(DB_dbms_get_nlsenv(nls), 0);
  EXPECT_STREQ(nls, "VYR_SQLCHARSET");
}

// Identifier comparisons follow the database's case rule; db_name_equal also wants the
// first name set and both of one length.
TEST(MssDbms, NameComparisonsUnderTheCaseRule) {
  DB_INSTANCE inst{};
  struct Case {
    int32_t case_rule;
    const char16_t *a, *b;
    size_t length;
    int ncompare, equal;
  };
  // The two results read in opposite senses: ncompare is 0 for a match, equal is 1. Rule 2 ignores
  // case and rule 1 does not. With length 5, ownerX and OWNERy match because the sixth character
  // is not looked at, but as whole names they differ.
  const Case cases[] = {
      {2, u"Owner", u"OWNER", 5, 0, 1},   {1, u"Owner", u"OWNER", 5, 1, 0},  {1, u"Owner", u"Owner", 5, 0, 1},
      {2, u"ownerX", u"OWNERy", 5, 0, 0}, {2, u"", u"", 5, 0, 0},            {2, u"abc", u"ab", 2, 0, 0},
  };
  for (const Case& c : cases) {
    inst.case_rule = c.case_rule;
    EXPECT_EQ(db_name_ncompare(&inst, c.a, c.b, c.length) == 0 ? 0 : 1, c.ncompare) << msstest_name(c.a);
    EXPECT_EQ(db_name_equal(&inst, c.a, c.b), c.equal) << msstest_name(c.a);
  }
  inst.case_rule = 2;
  vyr::core::wcopy(inst.current_user, MSS_NAME_LEN, u"EDITOR1");
  // The administrative schema passes as the user's own, yet the name handed back is still the
  // connected user's, in its stored spelling: asking for VYR gives EDITOR1. A refused owner
  // empties the output.
  vyr::core::wcopy(inst.admin_schema, MSS_NAME_LEN, u"vyr");
  VYRWCHAR user[MSS_NAME_LEN] = u"stale";
  EXPECT_EQ(db_check_owner_is_user(&inst, u"editor1", user), 0);
  EXPECT_EQ(std::u16string(user), u"EDITOR1");
  EXPECT_EQ(db_check_owner_is_user(&inst, u"VYR", user), 0);
  EXPECT_EQ(std::u16string(user), u"EDITOR1");
  EXPECT_EQ(db_check_owner_is_user(&inst, u"other", user), QO_NOT_OWNER);
  EXPECT_EQ(user[0], 0);
}

TEST(MssDbms, IdListsAndVyrIds) {
  struct Case {
    const char* text;
    std::vector<int64_t> ids;
  };
  // An empty text gives one id, 0, and not an empty list. 4294967296 is 2 to the power 32, so the
  // ids must be held in 64 bits, and a blank after the comma is skipped.
  const Case cases[] = {{"7", {7}}, {"1,22,333", {1, 22, 333}}, {"4294967296, -5", {4294967296LL, -5}}, {"", {0}}};
  for (const Case& c : cases) {
    int32_t count = -1;
    int64_t* ids = nullptr;
    ASSERT_EQ(db_parse_id_list(c.text, &count, &ids), 0) << c.text;
    EXPECT_EQ(std::vector<int64_t>(ids, ids + count), c.ids) << c.text;
    std::free(ids);
  }
  int32_t count = 0;
  int64_t* ids = nullptr;
  EXPECT_EQ(db_parse_id_list(nullptr, &count, &ids), QO_FAILURE);

  DB_INSTANCE inst{};
  // Needed because the zeroed instance would otherwise hold 0, which counts as a proxy session's
  // id and would hide the 41.
  inst.proxy_session_id = -1;
  db_set_connection_vyr_id(&inst, 41);
  EXPECT_EQ(db_get_current_vyr_id(&inst), 41);
  inst.proxy_session_id = 0;  // a proxy session's id, even 0, is the current one
  EXPECT_EQ(db_get_current_vyr_id(&inst), 0);
}

}  // namespace
