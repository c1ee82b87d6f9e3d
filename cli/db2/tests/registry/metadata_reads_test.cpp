// The metadata table's reads over the scripted driver: one row by its id, and the scan by
// a client's condition, by an object's name or over every row, on the instance's one
// scan statement.
#include <sql.h>

#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/metadata_record.h"

namespace {

using db2test::scripted_db2;

constexpr const char* kColumns =
    "SELECT record_id, object_name, object_database, object_owner, object_type, class_name, property, prop_value, "
    "description, creation_date FROM GISDB.VYR.METADATA";

class Db2MetadataReads : public db2test::Db2OpenTest {
 protected:
  void SetUp() override { open_as("EDITOR1", u"editor1"); }
  // The ten columns of a metadata query on the primary connection.
  void expect_query(const std::string& sql, const std::vector<std::string>& binds) {
    scripted_db2().expect(sql.c_str());
    scripted_db2().on_connection(primary_);
    if (!binds.empty()) scripted_db2().binds(binds);
    scripted_db2().column("RECORD_ID", SQL_INTEGER, 10, 0, false);
    for (const char* name : {"OBJECT_NAME", "OBJECT_DATABASE", "OBJECT_OWNER"})
      scripted_db2().column(name, SQL_VARCHAR, 160, 0, true);
    scripted_db2().column("OBJECT_TYPE", SQL_INTEGER, 10, 0, false);
    for (const char* name : {"CLASS_NAME", "PROPERTY", "PROP_VALUE", "DESCRIPTION"})
      scripted_db2().column(name, SQL_VARCHAR, 255, 0, true);
    scripted_db2().column("CREATION_DATE", SQL_TYPE_TIMESTAMP, 26, 6, true);
  }
  static void row(const char* id, const char* property) {
    scripted_db2().row({id, "PARCELS", nullptr, "EDITOR1", "1", nullptr, property, "5", nullptr,
                        "2024-05-01 10:20:30.000000"});
  }
};

TEST_F(Db2MetadataReads, ARowByIdFillsEveryFieldAndAMissingIdIsNotFound) {
  expect_query(std::string(kColumns) + " WHERE record_id = ?", {"41"});
  row("41", "SOURCE");
  DB_METADATA_RECORD r{};
  vyr::core::wcopy(r.class_name, DB_METADATA_PART_LEN, u"left over");
  ASSERT_EQ(DB_metadata_get_info_by_id(inst_, 41, &r), 0);
  EXPECT_EQ(r.record_id, 41);
  EXPECT_EQ(vyr::core::narrow(r.object_name), "PARCELS");
  EXPECT_EQ(vyr::core::narrow(r.property), "SOURCE");
  EXPECT_EQ(r.class_name[0], 0) << "a NULL text leaves the field empty";
  struct tm t {};
  t.tm_year = 124, t.tm_mon = 4, t.tm_mday = 1, t.tm_hour = 10, t.tm_min = 20, t.tm_sec = 30, t.tm_isdst = -1;
  EXPECT_EQ(r.creation_date, int64_t(mktime(&t))) << "the stored local time in seconds";
  expect_query(std::string(kColumns) + " WHERE record_id = ?", {"42"});
  EXPECT_EQ(DB_metadata_get_info_by_id(inst_, 42, &r), QO_METADATA_ID_NOEXIST);
}

// An object name's parts are bound: without an owner the current user's, a database
// only when the name has three parts, every part upper-cased unless delimited.
TEST_F(Db2MetadataReads, AScanByObjectNameBindsItsParts) {
  struct Case {
    const char16_t* name;
    std::string where;
    std::vector<std::string> binds;
  };
  for (const Case& c : std::vector<Case>{
           {u"PARCELS", " WHERE object_name = ? AND object_owner = ?", {"PARCELS", "EDITOR1"}},
           {u"parcels", " WHERE object_name = ? AND object_owner = ?", {"PARCELS", "EDITOR1"}},
           {u"editor2.\"Mixed\"", " WHERE object_name = ? AND object_owner = ?", {"\"Mixed\"", "EDITOR2"}},
           {u"editor2.PARCELS", " WHERE object_name = ? AND object_owner = ?", {"PARCELS", "EDITOR2"}},
           {u"\"Mixed\".PARCELS", " WHERE object_name = ? AND object_owner = ?", {"PARCELS", "\"Mixed\""}},
           {u"gisdb.editor2.PARCELS", " WHERE object_name = ? AND object_owner = ? AND object_database = ?",
            {"PARCELS", "EDITOR2", "GISDB"}},
       }) {
    SCOPED_TRACE(vyr::core::narrow(c.name));
    expect_query(std::string(kColumns) + c.where + " ORDER BY record_id", c.binds);
    row("41", "SOURCE");
    row("42", "SCALE");
    DB_METADATA_RECORD r{};
    ASSERT_EQ(DB_metadata_first(inst_, &r, nullptr, c.name), 0);
    EXPECT_EQ(r.record_id, 41);
    ASSERT_EQ(DB_metadata_next(inst_, &r, nullptr, nullptr), 0);
    EXPECT_EQ(r.record_id, 42);
    EXPECT_EQ(DB_metadata_next(inst_, &r, nullptr, nullptr), QO_NO_MORE_ROWS);
    EXPECT_EQ(DB_metadata_next(inst_, &r, nullptr, nullptr), QO_NO_MORE_ROWS) << "the scan's statement is gone";
  }
}

// A client's condition stays one expression inside parentheses; one that would leave it
// is refused before anything runs. Without a condition or a name every row is read.
TEST_F(Db2MetadataReads, AScanUnderAConditionStaysInsideIt) {
  expect_query(std::string(kColumns) + " WHERE (property = 'SOURCE' OR object_type = 2) ORDER BY record_id", {});
  row("41", "SOURCE");
  DB_METADATA_RECORD r{};
  ASSERT_EQ(DB_metadata_first(inst_, &r, u"where property = 'SOURCE' OR object_type = 2", u"PARCELS"), 0);
  EXPECT_EQ(DB_metadata_next(inst_, &r, nullptr, nullptr), QO_NO_MORE_ROWS);
  for (const char16_t* escape : {u"1 = 1) OR (1 = 1", u"1 = 1; DELETE FROM VYR.METADATA", u"1 = 1 -- x"})
    EXPECT_EQ(DB_metadata_first(inst_, &r, escape, nullptr), QO_INVALID_PARAM_VALUE) << vyr::core::narrow(escape);
  expect_query(std::string(kColumns) + " ORDER BY record_id", {});
  EXPECT_EQ(DB_metadata_first(inst_, &r, nullptr, nullptr), QO_NO_MORE_ROWS);
  expect_query(std::string(kColumns) + " ORDER BY record_id", {});
  scripted_db2().fail("42501", -551, "no select permission");
  EXPECT_EQ(DB_metadata_first(inst_, &r, u"", u""), QO_NO_PERMISSIONS);
  EXPECT_EQ(inst_->common.xerr.dbms_code, -551);
}

}  // namespace
