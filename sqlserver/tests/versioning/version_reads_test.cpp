// Versions read back: by id, by owner (folded) and name under READCOMMITTED, a missing
// one, and the scan whose condition is read by the grammar and bound.
#include <string>

#include "../mss_scripted.h"
#include "version_rows.h"
#include "vyr/backend/registry.h"

namespace {

using msstest::N;
using msstest::Scripted;

constexpr const char* kSelect =
    "SELECT name, owner, version_id, status, state_id, description, parent_name, parent_owner, parent_version_id, "
    "creation_time FROM gisdb.vyr.VYR_versions";

class MssVersionReads : public Scripted {};

TEST_F(MssVersionReads, ByIdAndByName) {
  open_ready();
  odbc_.expect((std::string(kSelect) + " WITH (READCOMMITTED) WHERE version_id = ?").c_str());
  odbc_.binds({"1"});
  msstest::version_columns(odbc_);
  odbc_.row({"DEFAULT", "VYR", "1", "1", "12", "Instance default version.", nullptr, nullptr, nullptr,
             "2026-01-01 10:00:00"});
  DB_VERSION_INFO v{};
  ASSERT_EQ(DB_version_get_by_id(inst_, 1, &v), 0);
  EXPECT_EQ(N(v.name), "DEFAULT");
  EXPECT_EQ(v.state_id, 12);
  // The null parent name in the scripted row reads back as an empty string.
  EXPECT_EQ(N(v.parent_name), "");
  EXPECT_EQ(std::string(v.tag), "VeR");
  EXPECT_NE(v.creation_time, 0);
  odbc_.expect((std::string(kSelect) + " WITH (READCOMMITTED) WHERE owner = ? AND name = ?").c_str());
  odbc_.binds({"EDITOR1", "work"});
  msstest::version_columns(odbc_);
  // Columns are described but no row is scripted, and an empty result has to come back as
  // QO_VERSION_NOEXIST.
  EXPECT_EQ(DB_version_get_by_name(inst_, u"editor1", u"work", &v), QO_VERSION_NOEXIST);
  const std::vector<std::string> lines = msstest::bound_values(odbc_);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "1=1;");
  EXPECT_EQ(lines[1], "1=EDITOR1;2=work;") << "the owner folded, the name as given";
}

TEST_F(MssVersionReads, ScanWithABoundCondition) {
  open_ready();
  odbc_.expect((std::string(kSelect) + " WHERE parent_name = ? ORDER BY version_id DESC").c_str());
  odbc_.binds({"DEFAULT"});
  msstest::version_columns(odbc_);
  odbc_.row({"a", "EDITOR1", "4", "0", "20", "", "DEFAULT", "VYR", "1", "2026-01-02 10:00:00"});
  odbc_.row({"b", "EDITOR1", "3", "0", "21", "", "DEFAULT", "VYR", "1", "2026-01-02 11:00:00"});
  DB_VERSION_INFO v{};
  // Operation 1 opens the scan and already returns the first row. The literal 'DEFAULT' leaves the
  // text and becomes the marker's value.
  ASSERT_EQ(DB_version_scan(inst_, 1, u"parent_name = 'DEFAULT' order by version_id desc", &v), 0);
  EXPECT_EQ(v.version_id, 4);
  ASSERT_EQ(DB_version_scan(inst_, 2, nullptr, &v), 0);
  EXPECT_EQ(N(v.parent_owner), "VYR");
  EXPECT_EQ(DB_version_scan(inst_, 2, nullptr, &v), QO_NO_MORE_ROWS);
  // Running out of rows also ends the scan, so a further fetch reports it as not open instead of
  // repeating QO_NO_MORE_ROWS.
  EXPECT_EQ(DB_version_scan(inst_, 2, nullptr, &v), QO_SCAN_NOT_OPEN);
  EXPECT_EQ(msstest::bound_values(odbc_).back(), "1=DEFAULT;");
  odbc_.expect(kSelect);
  msstest::version_columns(odbc_);
  EXPECT_EQ(DB_version_scan(inst_, 1, nullptr, &v), QO_NO_MORE_ROWS) << "no condition, no ordering";
  const std::string before = odbc_.statements();
  EXPECT_EQ(DB_version_scan(inst_, 1, u"name = 'a' UNION SELECT name FROM sys.objects", &v), QO_SQL_SYNTAX_ERROR);
  // The UNION text is refused before anything reaches the driver, so the statement log is
  // unchanged.
  EXPECT_EQ(odbc_.statements(), before);
  EXPECT_EQ(DB_version_scan(inst_, 3, nullptr, &v), 0);
}

}  // namespace
