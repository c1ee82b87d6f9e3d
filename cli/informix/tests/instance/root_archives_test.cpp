// The shared-state manager's archive list on Informix: the root store names and splits an
// archive's table as the back-end does and reads its record from Informix's catalogue
// row, a table without one not archived (no longer "not supported").
#include <string>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "instance/ifx_root_store.h"
#include "vyr/archive_record.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

class InformixRootArchives : public ifxtest::ScriptedEngine {
 protected:
  vyr::informix::InformixRootStore store_;
};

std::u16string lower(std::u16string s) {
  for (char16_t& c : s) c = vyr::core::ascii_lower(c);
  return s;
}

TEST_F(InformixRootArchives, AnArchivesTableIsNamedAndSplitAsTheBackEndDoes) {
  VYRWCHAR made[DB_ARCHIVE_TABLE_LEN] = {}, expected[DB_ARCHIVE_TABLE_LEN * 2] = {};
  ASSERT_EQ(DB_table_make_name(u"vyrscript", u"editor1", u"parcels", expected), 0);
  ASSERT_EQ(store_.table_make_name(u"vyrscript", u"editor1", u"parcels", made), 0);
  EXPECT_EQ(vyr::core::wstr(made), vyr::core::wstr(expected));

  VYRWCHAR database[DB_REGINFO_NAME_LEN] = {}, owner[DB_REGINFO_NAME_LEN] = {}, table[DB_REGINFO_TABLE_LEN] = {};
  ASSERT_EQ(store_.table_parse_name(inst_, made, database, owner, table), 0);
  EXPECT_EQ(lower(vyr::core::wstr(owner)), u"editor1");
  EXPECT_EQ(lower(vyr::core::wstr(table)), u"parcels");
}

TEST_F(InformixRootArchives, ATableWithoutACatalogueRowIsNotArchived) {
  odbc_.expect(
      "SELECT archiving_regid, history_regid, from_date, to_date,     archive_date,archive_flags FROM "
      "VYRSCRIPT:vyr.vyr_archives WHERE archiving_regid = ?");
  odbc_.binds({"3"});
  for (const char* c : {"archiving_regid", "history_regid", "from_date", "to_date", "archive_date", "archive_flags"})
    odbc_.column(c, SQL_INTEGER, 10, 0, false);
  odbc_.no_data();
  DB_ARCHIVE_INFO info{};
  EXPECT_EQ(store_.archive_get_info(inst_, 3, -1, &info), QO_NOT_ARCHIVED) << odbc_.faults();
}

}  // namespace
