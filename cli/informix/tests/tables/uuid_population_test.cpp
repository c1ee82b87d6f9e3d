// A new UUID column filled: every business row a new braced UUID, the adds rows of an
// object still in the business table its UUID and the others new ones, an empty table
// generating nothing, and a missing column answered before a row is changed.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/scripted_model.h"
#include "vyr/reginfo.h"

namespace {

// The UUID updates, whose values are random: each execution's row id and UUID read
// rather than named.
class UuidUpdates : public vyr::odbc::ScriptedModel {
 public:
  // Only an update that sets globalid from a marker is answered here; the reads, the copy into the
  // adds table by subquery and the update of nosuch do not match and are scripted with expect in
  // the tests.
  vyr::odbc::ScriptedAnswer prepare(const std::string& sql) override {
    vyr::odbc::ScriptedAnswer a;
    a.known = sql.find(" SET globalid = ? WHERE objectid = ?") != std::string::npos;
    if (!a.known) a.why = "not a UUID update";
    return a;
  }
  vyr::odbc::ScriptedAnswer execute(const std::string& sql, const std::vector<vyr::odbc::ScriptedValue>& values,
                                    const std::string&) override {
    vyr::odbc::ScriptedAnswer a = prepare(sql);
    // The markers bind in statement order: values[0] is the UUID, values[1] the row id. The text
    // before " SET" keeps the table, so row 1 of the business table is recorded as "UPDATE
    // editor1.parcels 1".
    if (a.known && values.size() == 2) {
      rows.push_back(sql.substr(0, sql.find(" SET")) + " " + values[1].bytes);
      uuids.push_back(values[0].bytes);
      a.row_count = 1;
    }
    return a;
  }
  std::vector<std::string> rows, uuids;
};

class InformixUuidPopulation : public ifxtest::Scripted {
 protected:
  void SetUp() override {
    Scripted::SetUp();
    open_ready();
    odbc_.reset();
    odbc_.model(&updates_);
    // The adds table is named after this id: 7 gives the a7 of the statements below.
    reg_.registration_id = 7;
    vyr::core::wcopy(reg_.owner, DB_REGINFO_NAME_LEN, u"editor1");
    vyr::core::wcopy(reg_.table_name, DB_REGINFO_TABLE_LEN, u"parcels");
    vyr::core::wcopy(reg_.rowid_column, DB_REGINFO_NAME_LEN, u"objectid");
  }
  void TearDown() override {
    Scripted::TearDown();
    // updates_ is destroyed before the inherited odbc_, so the pointer to it is cleared here.
    odbc_.model(nullptr);
  }
  // An empty list still describes the column, so the read succeeds with no rows.
  void ids(const char* sql, std::vector<const char*> rows) {
    odbc_.expect(sql);
    odbc_.on_connection(first_);
    odbc_.column("objectid", SQL_BIGINT, 19, 0, false);
    for (const char* r : rows) odbc_.row({r});
  }
  UuidUpdates updates_;
  DB_REGINFO reg_{};
};

TEST_F(InformixUuidPopulation, BusinessRowsAndNewObjectsOfTheAddsGetNewUuids) {
  reg_.object_flags = DB_REG_MULTIVERSION;
  ids("SELECT objectid FROM editor1.parcels ", {"1", "2"});
  // Objects 1 and 2 got their UUIDs in the step before; this copies them to their adds rows, so it
  // has to follow that step. Object 9 is in the adds table alone and needs a new one.
  odbc_.expect(
      "UPDATE VYRSCRIPT:'editor1'.a7 SET globalid = (SELECT b.globalid FROM editor1.parcels b WHERE b.objectid = "
      "VYRSCRIPT:'editor1'.a7.objectid) WHERE objectid IN (SELECT objectid FROM editor1.parcels)");
  ids("SELECT DISTINCT objectid FROM VYRSCRIPT:'editor1'.a7 WHERE objectid NOT IN (SELECT objectid FROM "
      "editor1.parcels) ",
      {"9"});
  ASSERT_EQ(DB_table_populate_uuid_column(inst_, &reg_, u"globalid"), 0);
  const std::vector<std::string> want = {"UPDATE editor1.parcels 1", "UPDATE editor1.parcels 2",
                                         "UPDATE VYRSCRIPT:'editor1'.a7 9"};
  EXPECT_EQ(updates_.rows, want);
  std::set<std::string> distinct;
  for (const std::string& u : updates_.uuids) {
    // 32 hexadecimal digits, 4 hyphens and 2 braces make 38.
    EXPECT_EQ(u.size(), 38u) << u;
    EXPECT_EQ(u.front(), '{');
    EXPECT_EQ(u.back(), '}');
    distinct.insert(u);
  }
  EXPECT_EQ(distinct.size(), 3u);
  const std::string p = std::to_string(first_);
  // One commit each for the business rows, the copy and the adds-only object, all on the first
  // connection.
  EXPECT_EQ(odbc_.transactions(), "commit " + p + ";commit " + p + ";commit " + p + ";") << "each step commits";
}

TEST_F(InformixUuidPopulation, AnEmptyTableGeneratesNothingAndAMissingColumnIsAnswered) {
  ids("SELECT objectid FROM editor1.parcels ", {});
  ASSERT_EQ(DB_table_populate_uuid_column(inst_, &reg_, u"globalid"), 0);
  EXPECT_TRUE(updates_.rows.empty());

  ids("SELECT objectid FROM editor1.parcels ", {"1"});
  // The column is first named in the update, whose prepare fails: -217 becomes QO_COLUMN_NOEXIST
  // and no row is changed.
  odbc_.expect("UPDATE editor1.parcels SET nosuch = ? WHERE objectid = ?");
  odbc_.fail_prepare("S0022", -217, "Column (nosuch) not found in any table in the query (or SLV is undefined).");
  EXPECT_EQ(DB_table_populate_uuid_column(inst_, &reg_, u"nosuch"), QO_COLUMN_NOEXIST);
  // No statement is scripted for this call or the next: the name and the flags are refused before
  // the table is read.
  EXPECT_EQ(DB_table_populate_uuid_column(inst_, &reg_, u"globalid; drop table x"), QO_INVALID_NAME);
  reg_.object_flags = DB_REG_MULTIVERSION | DB_REG_ARCHIVING;
  EXPECT_EQ(DB_table_populate_uuid_column(inst_, &reg_, u"globalid"), QO_FUNCTION_NOT_SUPPORTED)
      << "nothing is started that could not be finished";
}

}  // namespace
