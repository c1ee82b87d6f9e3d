// The connection's registration cache keyed by table names under the DBMS's rules: a
// look-up spelled in another case hits the cached record where the DBMS ignores case,
// and goes to the DBMS (which then answers for itself) where names are exact.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <vyr/backend_api.h>
#include <vyr/errors.h>
#include <vyr/reginfo.h>
#include <vyr/sm_registration.h>

#include "fake_backend.h"
#include "fake_shared_state.h"

namespace {

int registry_reads() {
  int n = 0;
  for (const std::string& line : fake_be_call_lines()) n += line.rfind("registration_get_by_parts", 0) == 0;
  return n;
}

TEST(RegistrationCache, SecondLookUpHitsUnderTheDbmsNameRule) {
  struct Case {
    bool nocase;
    const char16_t* owner;
    const char16_t* table;
    int reads;  // registry reads of the second look-up
    int rc;
  } cases[] = {
      {false, u"EDITOR1", u"DEEDS", 0, 0},
      {false, u"editor1", u"deeds", 1, QO_TABLE_NOREGISTERED},
      {false, u"EDITOR1", u"Deeds", 1, QO_TABLE_NOREGISTERED},
      {true, u"EDITOR1", u"DEEDS", 0, 0},
      {true, u"editor1", u"deeds", 0, 0},
      {true, u"Editor1", u"DEEDS", 0, 0},
      {true, u"EDITOR1", u"DEED", 1, QO_TABLE_NOREGISTERED},
      {true, u"EDITOR2", u"DEEDS", 1, QO_TABLE_NOREGISTERED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.nocase ? "without case " : "exact ") +
                 std::string(c.owner, c.owner + std::char_traits<char16_t>::length(c.owner)) + "." +
                 std::string(c.table, c.table + std::char_traits<char16_t>::length(c.table)));
    fake_be_reset();
    fake_be_set("registry_rows", "12/0/EDITOR1.DEEDS");
    if (c.nocase) fake_be_set_int("names_nocase", 1);
    SM_HANDLE* sm = nullptr;
    ASSERT_EQ(0, fake_sm_open(&sm));
    DB_REGINFO reg{};
    ASSERT_EQ(0, SM_registration_find(sm, u"", u"EDITOR1", u"DEEDS", &reg));
    ASSERT_EQ(12, reg.registration_id);
    fake_be_clear_calls();
    EXPECT_EQ(c.rc, SM_registration_find(sm, u"", c.owner, c.table, &reg));
    EXPECT_EQ(c.reads, registry_reads());
    EXPECT_EQ(c.rc == 0 ? 12 : 0, reg.registration_id);
    if (c.rc == 0) EXPECT_EQ(std::u16string(u"DEEDS"), std::u16string(reg.table_name)) << "the registry's spelling";
    SM_server_close(sm, 1);
  }
  fake_be_reset();
}

int archive_reads() {
  int n = 0;
  for (const std::string& line : fake_be_call_lines()) n += line.rfind("archive_get_info", 0) == 0;
  return n;
}

// The archive records of the connection follow the same name rule: a business or history
// table spelled in another case is found in the cached list where the DBMS ignores case,
// so the DBMS is not asked again and the list gains no copy.
TEST(RegistrationCache, ArchiveLookUpHitsUnderTheDbmsNameRule) {
  struct Case {
    bool nocase;
    bool business;  // looked up by the business table, else by the history table
    const char16_t* name;
    int rc;
  } cases[] = {
      {false, true, u"EDITOR1.DEEDS", 0},
      {false, false, u"EDITOR1.DEEDS_H", 0},
      {false, true, u"editor1.deeds", QO_TABLE_NOREGISTERED},
      {true, true, u"EDITOR1.DEEDS", 0},
      {true, true, u"editor1.deeds", 0},
      {true, true, u"Editor1.Deeds", 0},
      {true, false, u"editor1.deeds_h", 0},
      {true, true, u"editor1.deeds_h", QO_NOT_ARCHIVED},  // a history table is no business table
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.nocase ? "without case " : "exact ") + (c.business ? "business " : "history ") +
                 std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
    fake_be_reset();
    fake_be_set("registry_rows", ("12/" + std::to_string(DB_REG_ARCHIVING | DB_REG_MULTIVERSION) +
                                  "/EDITOR1.DEEDS,13/" + std::to_string(DB_REG_HISTORY) + "/EDITOR1.DEEDS_H")
                                     .c_str());
    fake_be_set("archive_table", "EDITOR1.DEEDS");
    fake_be_set("history_table", "EDITOR1.DEEDS_H");
    if (c.nocase) fake_be_set_int("names_nocase", 1);
    SM_HANDLE* sm = nullptr;
    ASSERT_EQ(0, fake_sm_open(&sm));
    DB_ARCHIVE_INFO info{};
    ASSERT_EQ(0, SM_archive_find(sm, c.business ? u"EDITOR1.DEEDS" : nullptr, c.business ? nullptr : u"EDITOR1.DEEDS_H",
                                 &info));
    ASSERT_EQ(1, archive_reads());
    fake_be_clear_calls();
    // Three more look-ups: none reads the archive again.
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(c.rc, SM_archive_find(sm, c.business ? c.name : nullptr, c.business ? nullptr : c.name, &info));
      EXPECT_EQ(std::u16string(c.rc == 0 ? u"EDITOR1.DEEDS_H" : u""), std::u16string(info.history_table_name));
    }
    EXPECT_EQ(0, archive_reads());
    SM_server_close(sm, 1);
  }
  fake_be_reset();
}

}  // namespace
