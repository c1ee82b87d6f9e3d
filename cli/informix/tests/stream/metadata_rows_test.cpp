// Metadata rows on Informix over the scripted driver: the engine's procedures with every
// bound value, each answering one INTEGER; one commit for a whole write, one rollback
// (the refusal kept) when a call refuses; the reads' bound name parts and the scan.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/metadata_record.h"
#include "vyr/reginfo.h"

namespace {

constexpr const char* kInsert = "{call VYRSCRIPT:vyr.insert_metadata (?,?,?,?,?,?,?,?,?)}";
constexpr const char* kDelete = "{ call VYRSCRIPT:vyr.delete_metadata (?,?,?,?,?,?,?,?,?,?) } ";
constexpr const char* kUpdate = "{call VYRSCRIPT:vyr.update_metadata (?,?,?,?,?,?)}";
constexpr const char* kColumns =
    "SELECT record_id, object_name, object_database, object_owner, object_type, class_name, property, prop_value, "
    "description, creation_date FROM VYRSCRIPT:vyr.metadata";

class InformixMetadataRows : public ifxtest::ScriptedEngine {
 protected:
  // The call's one row: its answer.
  void answer(const char* code) {
    odbc_.column("(expression)", SQL_INTEGER, 10, 0, true);
    odbc_.row({code});
  }
  std::string ends(std::initializer_list<const char*> what) {
    std::string all;
    for (const char* w : what) all += std::string(w) + " " + std::to_string(first_) + ";";
    return all;
  }
  static DB_METADATA_RECORD record(int32_t id, const char16_t* property, const char16_t* value) {
    DB_METADATA_RECORD r{};
    r.record_id = id;
    vyr::core::wcopy(r.object_name, DB_METADATA_OBJECT_LEN, u"parcels");
    vyr::core::wcopy(r.object_owner, DB_METADATA_PART_LEN, u"editor1");
    r.object_type = 1;
    vyr::core::wcopy(r.class_name, DB_METADATA_PART_LEN, u"Survey");
    vyr::core::wcopy(r.property, DB_METADATA_PART_LEN, property);
    vyr::core::wcopy(r.prop_value, DB_METADATA_VALUE_LEN, value);
    return r;
  }
  void columns() {
    odbc_.column("record_id", SQL_INTEGER, 10, 0, false);
    for (const char* c : {"object_name", "object_database", "object_owner"}) odbc_.column(c, SQL_WVARCHAR, 160, 0, true);
    odbc_.column("object_type", SQL_INTEGER, 10, 0, true);
    for (const char* c : {"class_name", "property", "prop_value", "description"})
      odbc_.column(c, SQL_WVARCHAR, 255, 0, true);
    odbc_.column("creation_date", SQL_TYPE_TIMESTAMP, 19, 0, true);
  }
};

// The records go through one prepared call, each answer read before the next record;
// empty texts go as NULL but the object's name and owner. The first refusal stops the
// writes and rolls all of them back: an engine code (-20998..-20001) is the product's
// with DBMS code 0, any other answer -51 with the answer kept.
TEST_F(InformixMetadataRows, InsertsAreOneUnitThatTheFirstRefusalRollsBack) {
  DB_METADATA_RECORD rows[] = {record(31, u"Source", u"GPS"), record(32, u"", u"")};
  vyr::core::wcopy(rows[0].description, DB_METADATA_DESC_LEN, u"how measured");
  struct Case {
    const char* second;
    int rc;
    int32_t dbms_code;
  } cases[] = {{"0", 0, 0}, {"-20300", -300, 0}, {"-1", QO_DB_IO_ERROR, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.second);
    expect(kInsert);
    odbc_.binds({"31", "parcels", "<null>", "editor1", "1", "Survey", "Source", "GPS", "how measured"});
    answer("0");
    odbc_.next_execution();
    odbc_.binds({"32", "parcels", "<null>", "editor1", "1", "Survey", "<null>", "<null>", "<null>"});
    odbc_.row({c.second});
    DB_METADATA_RECORD* given = rows;
    EXPECT_EQ(DB_sp_metadata_def_insert(inst_, &given, 2), c.rc);
    EXPECT_EQ(odbc_.transactions(), c.rc == 0 ? ends({"commit", "commit"}) : ends({"commit", "rollback"}));
    EXPECT_EQ(inst_->common.xerr.dbms_code, c.dbms_code);
    if (c.rc != 0)
      EXPECT_EQ(vyr::core::narrow(inst_->common.xerr.message),
                "Error executing stored procedure vyr.metadata_util.insert_metadata");
    EXPECT_EQ(odbc_.faults(), "");
    odbc_.reset();
  }
}

// Up to ten ids a call, -1 in the places left; more ids take another call, the whole one
// commit; a refusal names the qualified procedure and rolls back.
TEST_F(InformixMetadataRows, DeletesPadTheirCallWithMinusOne) {
  const int32_t ids[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  expect(kDelete);
  odbc_.binds({"4", "5", "6", "-1", "-1", "-1", "-1", "-1", "-1", "-1"});
  answer("0");
  EXPECT_EQ(DB_sp_metadata_def_delete(inst_, 3, ids + 3), 0);
  EXPECT_EQ(odbc_.transactions(), ends({"commit", "commit"}));
  odbc_.reset();

  expect(kDelete);
  odbc_.binds({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"});
  answer("0");
  expect(kDelete);
  odbc_.binds({"11", "12", "-1", "-1", "-1", "-1", "-1", "-1", "-1", "-1"});
  answer("-20267");
  EXPECT_EQ(DB_sp_metadata_def_delete(inst_, 12, ids), -267);
  EXPECT_EQ(inst_->common.xerr.dbms_code, 0);
  EXPECT_EQ(vyr::core::narrow(inst_->common.xerr.message),
            "Error executing stored procedure VYRSCRIPT:vyr.delete_metadata");
  EXPECT_EQ(odbc_.transactions(), ends({"commit", "rollback"}));
}

// An update binds the class, property, value and description (NULL when empty) and the
// local time; a failed call is -51 with the driver's diagnostics, rolled back.
TEST_F(InformixMetadataRows, AnUpdateStampsTheLocalTime) {
  DB_METADATA_RECORD r = record(31, u"Source", u"");
  expect(kUpdate);
  odbc_.binds({"31", "Survey", "Source", "<null>", "<null>", "<now>"});
  answer("0");
  EXPECT_EQ(DB_sp_metadata_def_update(inst_, &r), 0);
  EXPECT_EQ(odbc_.transactions(), ends({"commit", "commit"}));
  odbc_.reset();

  expect(kUpdate);
  odbc_.binds({"31", "Survey", "Source", "<null>", "<null>", "<now>"});
  odbc_.fail("42000", -674, "routine (update_metadata) can not be resolved");
  EXPECT_EQ(DB_sp_metadata_def_update(inst_, &r), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, -674);
  EXPECT_EQ(odbc_.transactions(), ends({"commit", "rollback"}));
}

// A registered table's rows under a client's condition: its own rows by bound values
// before the condition, their ids deleted in one unit; a second statement in the
// condition is refused before anything runs.
TEST_F(InformixMetadataRows, RowsOfARegisteredTableByACondition) {
  DB_REGINFO reg{};
  vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"parcels");
  vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"editor1");
  expect("SELECT m.record_id FROM VYRSCRIPT:vyr.metadata m WHERE m.object_type = 1 AND    m.object_database = ? AND "
         "m.object_owner = ? AND m.object_name = ? AND (property = 'Source')");
  odbc_.binds({"VYRSCRIPT", "editor1", "parcels"});
  odbc_.column("record_id", SQL_INTEGER, 10, 0, false);
  odbc_.row({"31"});
  expect(kDelete);
  odbc_.binds({"31", "-1", "-1", "-1", "-1", "-1", "-1", "-1", "-1", "-1"});
  answer("0");
  EXPECT_EQ(DB_sp_metadata_def_delete_by_where(inst_, &reg, u"where property = 'Source'"), 0);
  EXPECT_EQ(odbc_.transactions(), ends({"commit", "commit"}));
  odbc_.reset();

  EXPECT_EQ(DB_sp_metadata_def_delete_by_where(inst_, &reg, u"1 = 1; drop table editor1.parcels"),
            QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(odbc_.statements(), "");
}

// A scan by an object's name binds its parts (the current user for a name alone, case
// kept); a row by id reads one row, a missing id is the product's code.
TEST_F(InformixMetadataRows, ReadsBindTheObjectsNameParts) {
  struct Case {
    const char16_t* name;
    const char* sql;
    std::vector<std::string> binds;
  } cases[] = {
      {u"Parcels", " WHERE object_name = ? AND object_owner = ? ORDER BY record_id", {"Parcels", "editor1"}},
      {u"gis.Editor2.parcels", " WHERE object_name = ? AND object_owner = ? AND object_database = ? ORDER BY record_id",
       {"parcels", "Editor2", "gis"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(vyr::core::narrow(c.name));
    expect((std::string(kColumns) + c.sql).c_str());
    odbc_.binds(c.binds);
    columns();
    odbc_.row({"31", "parcels", "VYRSCRIPT", "editor1", "1", "Survey", "Source", "GPS", nullptr, nullptr});
    odbc_.row({"32", "parcels", "VYRSCRIPT", "editor1", "1", "Survey", "Zone", "7", nullptr, nullptr});
    DB_METADATA_RECORD r{};
    ASSERT_EQ(DB_metadata_first(inst_, &r, nullptr, c.name), 0);
    EXPECT_EQ(r.record_id, 31);
    ASSERT_EQ(DB_metadata_next(inst_, &r, nullptr, c.name), 0);
    EXPECT_EQ(vyr::core::narrow(r.property), "Zone");
    EXPECT_EQ(DB_metadata_next(inst_, &r, nullptr, c.name), QO_NO_MORE_ROWS);
    EXPECT_EQ(odbc_.faults(), "");
    odbc_.reset();
  }

  expect((std::string(kColumns) + " WHERE record_id = ?").c_str());
  odbc_.binds({"77"});
  columns();
  DB_METADATA_RECORD r{};
  EXPECT_EQ(DB_metadata_get_info_by_id(inst_, 77, &r), QO_METADATA_ID_NOEXIST);
}

}  // namespace
