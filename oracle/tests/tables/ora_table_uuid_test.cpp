// A registered table's UUID column filled over the scripted client: only rows without
// a value get one, the versions of a row in the adds and history tables take its value
// or one shared new value, a failure rolls the work back keeping its error, and names
// that are no identifiers send nothing.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "vyr/archive_record.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace {

std::u16string g_archive_table;
int32_t find_history(void*, const VYRWCHAR* table, int64_t, DB_ARCHIVE_INFO* out) {
  g_archive_table = table;
  vyr::core::wcopy(out->history_table_name, DB_ARCHIVE_TABLE_LEN, u"GIS.PARCELS_H");
  return 0;
}

class OraTableUuidTest : public vyr::ora::testing::OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.current_user = u"GIS";
    inst.common.hooks.archive_find_hook = find_history;
    g_archive_table.clear();
    vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"GIS");
    vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"PARCELS");
    vyr::core::wcopy(reg.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
    reg.registration_id = 12;
  }
  // A row-id select with its rows.
  void ids(const char* sql, const std::vector<const char*>& rows) {
    script.expect(sql);
    script.column("OBJECTID", SQLT_NUM, 22, 38, 0, false);
    for (const char* r : rows) script.row({r});
  }
  // The updates that give row ids new UUIDs (random, so read rather than named): what
  // each execution bound, in order.
  void updates_read() {
    script.model(
        [](const std::string& sql, std::vector<std::string>*) {
          return sql.find("SET GLOBALID = :uuid_val WHERE OBJECTID = :rowid_val AND GLOBALID IS NULL") !=
                 std::string::npos;
        },
        [this](vyr::oci::ScriptedCall& call) {
          updates.push_back(call.sql.substr(0, call.sql.find(" SET")) + " " + call.value(":ROWID_VAL") + " " +
                            call.value(":UUID_VAL"));
        });
  }
  std::string ended(const char* how) { return std::string(how) + " " + std::to_string(script.last_session()) + ";"; }
  DB_REGINFO reg{};
  std::vector<std::string> updates;
};

TEST_F(OraTableUuidTest, OnlyEmptyValuesAreFilledAcrossVersionsAndHistory) {
  reg.object_flags = 0x8 | 0x40000;
  updates_read();
  ids("SELECT OBJECTID FROM GIS.PARCELS WHERE GLOBALID IS NULL", {"3", "5"});
  script.expect(
      "UPDATE GIS.A12 a SET a.GLOBALID = (SELECT b.GLOBALID FROM GIS.PARCELS b WHERE b.OBJECTID = a.OBJECTID) WHERE "
      "a.GLOBALID IS NULL AND a.OBJECTID IN (SELECT OBJECTID FROM GIS.PARCELS)");
  ids("SELECT DISTINCT OBJECTID FROM GIS.A12 WHERE GLOBALID IS NULL AND OBJECTID NOT IN (SELECT OBJECTID FROM "
      "GIS.PARCELS)",
      {"7"});
  script.expect(
      "UPDATE GIS.PARCELS_H h SET h.GLOBALID = (SELECT MIN(b.GLOBALID) FROM (SELECT GLOBALID,OBJECTID FROM "
      "GIS.PARCELS UNION SELECT GLOBALID,OBJECTID FROM GIS.A12) b WHERE b.OBJECTID = h.OBJECTID) WHERE h.GLOBALID IS "
      "NULL AND h.OBJECTID IN (SELECT OBJECTID FROM GIS.PARCELS UNION ALL SELECT OBJECTID FROM GIS.A12)");
  // No history row stands alone: no update is prepared for them.
  ids("SELECT DISTINCT OBJECTID FROM GIS.PARCELS_H WHERE GLOBALID IS NULL AND OBJECTID NOT IN (SELECT OBJECTID FROM "
      "GIS.PARCELS UNION ALL SELECT OBJECTID FROM GIS.A12)",
      {});
  ASSERT_EQ(DB_table_populate_uuid_column(&inst, &reg, u"GLOBALID"), 0);
  EXPECT_EQ(g_archive_table, u"GIS.PARCELS");
  ASSERT_EQ(updates.size(), 3u);
  // Each row id once, in its table, each with a UUID of its own in braces.
  const char* rows[] = {"UPDATE GIS.PARCELS 3 ", "UPDATE GIS.PARCELS 5 ", "UPDATE GIS.A12 7 "};
  std::set<std::string> uuids;
  for (size_t i = 0; i < updates.size(); ++i) {
    const std::string& u = updates[i];
    ASSERT_EQ(u.rfind(rows[i], 0), 0u) << u;
    const std::string uuid = u.substr(std::string(rows[i]).size());
    ASSERT_EQ(uuid.size(), 38u) << u;
    EXPECT_EQ(uuid.front(), '{');
    EXPECT_EQ(uuid.back(), '}');
    uuids.insert(uuid);
  }
  EXPECT_EQ(uuids.size(), 3u);
  EXPECT_EQ(script.transactions(), ended("commit"));
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraTableUuidTest, PlainTablesFailuresAndNames) {
  // A plain registered table: the base table only.
  updates_read();
  ids("SELECT OBJECTID FROM GIS.PARCELS WHERE GLOBALID IS NULL", {"3"});
  ASSERT_EQ(DB_table_populate_uuid_column(&inst, &reg, u"GLOBALID"), 0);
  EXPECT_EQ(updates.size(), 1u);
  EXPECT_EQ(g_archive_table, u"");
  EXPECT_EQ(script.faults(), "");
  script.reset();
  updates.clear();
  updates_read();

  // The history table's copy fails after the base and adds rows were filled: the work
  // goes back and the Oracle error stays.
  reg.object_flags = 0x8 | 0x40000;
  ids("SELECT OBJECTID FROM GIS.PARCELS WHERE GLOBALID IS NULL", {"3"});
  script.expect(
      "UPDATE GIS.A12 a SET a.GLOBALID = (SELECT b.GLOBALID FROM GIS.PARCELS b WHERE b.OBJECTID = a.OBJECTID) WHERE "
      "a.GLOBALID IS NULL AND a.OBJECTID IN (SELECT OBJECTID FROM GIS.PARCELS)");
  ids("SELECT DISTINCT OBJECTID FROM GIS.A12 WHERE GLOBALID IS NULL AND OBJECTID NOT IN (SELECT OBJECTID FROM "
      "GIS.PARCELS)",
      {});
  script.expect(
      "UPDATE GIS.PARCELS_H h SET h.GLOBALID = (SELECT MIN(b.GLOBALID) FROM (SELECT GLOBALID,OBJECTID FROM "
      "GIS.PARCELS UNION SELECT GLOBALID,OBJECTID FROM GIS.A12) b WHERE b.OBJECTID = h.OBJECTID) WHERE h.GLOBALID IS "
      "NULL AND h.OBJECTID IN (SELECT OBJECTID FROM GIS.PARCELS UNION ALL SELECT OBJECTID FROM GIS.A12)");
  script.fail(1652, "ORA-01652: unable to extend temp segment");
  EXPECT_EQ(DB_table_populate_uuid_column(&inst, &reg, u"GLOBALID"), QO_DB_IO_ERROR);
  EXPECT_EQ(updates.size(), 1u);
  EXPECT_EQ(inst.common.xerr.dbms_code, 1652);
  EXPECT_EQ(script.transactions(), ended("rollback"));
  EXPECT_EQ(script.faults(), "");
  script.reset();

  // Names that would reach past the statement: nothing is sent.
  EXPECT_EQ(DB_table_populate_uuid_column(&inst, &reg, u"GLOBALID = NULL --"), QO_INVALID_NAME);
  vyr::core::wcopy(reg.rowid_column, DB_REGINFO_NAME_LEN, u"1=1");
  EXPECT_EQ(DB_table_populate_uuid_column(&inst, &reg, u"GLOBALID"), QO_INVALID_NAME);
  EXPECT_EQ(script.statements(), "");
  EXPECT_EQ(script.faults(), "");
}

}  // namespace
