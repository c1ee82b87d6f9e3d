// What the instance counts in the engine's tables on Informix: raster columns, metadata
// rows (a client's filter is one condition, nothing more), the highest state id and the
// bitmaps of the layer and raster-column numbers in use.
#include <string>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "vyr/backend_api.h"
#include "vyr/core/bitmap.h"
#include "vyr/errors.h"

namespace {

class InformixInstanceCounts : public ifxtest::ScriptedEngine {
 protected:
  // A null value scripts a row holding NULL, which is what MAX gives over an empty table. The
  // column keeps the count's name even for the MAX statements.
  void expect_number(const char* sql, const char* value) {
    expect(sql);
    odbc_.column("(count(*))", SQL_BIGINT, 19, 0, true);
    odbc_.row({value});
  }
  // The ids are read on the secondary connection.
  void expect_ids(const char* sql, std::initializer_list<const char*> ids) {
    odbc_.expect(sql);
    odbc_.on_connection(first_ + 1);
    odbc_.column("id", SQL_INTEGER, 10, 0, false);
    for (const char* id : ids) odbc_.row({id});
  }
};

TEST_F(InformixInstanceCounts, CountsAndTheHighestStateIdReadTheirTable) {
  struct Case {
    const char* sql;
    const char* value;
    int64_t expected;
    int (*call)(DB_INSTANCE*, int64_t*);
  } cases[] = {
      {"SELECT count(*) FROM VYRSCRIPT:vyr.raster_columns", "3", 3, DB_instance_get_rascol_count},
      {"SELECT MAX(state_id) FROM VYRSCRIPT:vyr.states", "5000000000", 5000000000, DB_instance_get_max_state_id},
      {"SELECT MAX(state_id) FROM VYRSCRIPT:vyr.states", nullptr, 0, DB_instance_get_max_state_id},
  };
  // 5000000000 does not fit in 32 bits, so it shows that the id is read at full width. The NULL
  // maximum of an empty table is answered as 0 with success, not as an error.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    expect_number(c.sql, c.value);
    // Starting from -1 shows that a result of 0 was really written.
    int64_t n = -1;
    ASSERT_EQ(c.call(inst_, &n), 0);
    EXPECT_EQ(n, c.expected);
    // One statement is scripted per round and the call above has used it, so both pointer checks
    // must come before anything is sent.
    EXPECT_EQ(c.call(inst_, nullptr), QO_INVALID_POINTER);
    EXPECT_EQ(c.call(nullptr, &n), QO_INVALID_POINTER);
  }
  EXPECT_EQ(odbc_.transactions(), "") << "a read commits nothing";
}

TEST_F(InformixInstanceCounts, ARefusedCountIsAnsweredAndAMissingTableIsNamed) {
  expect("SELECT count(*) FROM VYRSCRIPT:vyr.raster_columns");
  odbc_.fail_prepare("S0002", -206, "The specified table (raster_columns) is not in the database.");
  int64_t n = -1;
  EXPECT_EQ(DB_instance_get_rascol_count(inst_, &n), QO_TABLE_NOEXIST);
  // The count is set to 0 on failure too; it was -1 before the call.
  EXPECT_EQ(n, 0);
  expect("SELECT MAX(state_id) FROM VYRSCRIPT:vyr.states");
  odbc_.column("(max)", SQL_BIGINT, 19, 0, true);
  // Unlike the refused prepare above, this error comes from a later step. It is reported as a
  // general I/O error with the native code kept.
  odbc_.fail("HY000", -244, "Could not do a physical-order read to fetch next row.");
  EXPECT_EQ(DB_instance_get_max_state_id(inst_, &n), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, -244);
}

TEST_F(InformixInstanceCounts, AMetadataFilterIsOneConditionWithOrWithoutWhere) {
  int64_t n = 0;
  // Leading blanks and the client's own WHERE, in either case, are dropped before the engine
  // writes its own, so both filters give the same statement.
  for (const char16_t* filter : {u"where object_type = 1", u"  object_type = 1"}) {
    expect_number("SELECT count(*) FROM VYRSCRIPT:vyr.metadata WHERE object_type = 1", "2");
    ASSERT_EQ(DB_instance_get_metadata_count(inst_, filter, &n), 0);
    EXPECT_EQ(n, 2);
  }
  // With a null filter the statement has no WHERE clause and counts the whole table.
  expect_number("SELECT count(*) FROM VYRSCRIPT:vyr.metadata", "5");
  ASSERT_EQ(DB_instance_get_metadata_count(inst_, nullptr, &n), 0);
  EXPECT_EQ(n, 5);
  // Inside a quoted literal the semicolon and the dashes are plain data, so the check has to
  // follow the quotes and not just search for those characters.
  expect_number("SELECT count(*) FROM VYRSCRIPT:vyr.metadata WHERE name = 'a;b--c'", "1");
  ASSERT_EQ(DB_instance_get_metadata_count(inst_, u"name = 'a;b--c'", &n), 0) << "inside a literal";
  const std::string before = odbc_.statements();
  // The four refusals are a second statement, a line comment, a block comment and a literal that
  // is never closed.
  for (const char16_t* bad : {u"1 = 1; DROP TABLE vyr.layers", u"1 = 1 -- x", u"1 = 1 /* x */", u"name = 'open"}) {
    // A value other than 0 is set before each call, to show that a refused filter clears the count
    // as well.
    n = 9;
    EXPECT_EQ(DB_instance_get_metadata_count(inst_, bad, &n), QO_INVALID_PARAM_VALUE);
    EXPECT_EQ(n, 0);
  }
  EXPECT_EQ(odbc_.statements(), before) << "nothing sent";
}

TEST_F(InformixInstanceCounts, AMetadataCountByTableBindsItsOwnerAndName) {
  struct Case {
    const char16_t* table;
    const char* owner;
    const char* value;
  } cases[] = {{u"gis.roads", "GIS", "4"}, {u"roads", "EDITOR1", "0"}};
  // Names take the case the connection reports; a bare name is the connected user's.
  for (const Case& c : cases) {
    expect("SELECT count(*) FROM VYRSCRIPT:vyr.metadata WHERE object_name = ? AND object_owner = ?");
    // The values are bound in the order of the placeholders, name first and owner second.
    // gis.roads gives ROADS and GIS; the bare roads gives ROADS and the connected user, EDITOR1.
    odbc_.binds({"ROADS", c.owner});
    odbc_.column("(count(*))", SQL_INTEGER, 10, 0, false);
    odbc_.row({c.value});
    int32_t n = -1;
    ASSERT_EQ(DB_instance_get_metadata_count_by_table(inst_, c.table, &n), 0);
    // A table without metadata, the second case, is a success with a count of 0.
    EXPECT_EQ(n, std::stoi(c.value));
  }
}

TEST_F(InformixInstanceCounts, TheNumberBitmapsHoldTheIdsInUseAndRefuseOnesOutside) {
  expect_ids("SELECT layer_id FROM VYRSCRIPT:vyr.layers", {"1", "3"});
  MUB_BITMAP* bits = nullptr;
  // The 5 is the highest number allowed: ids run from 1 to 5, and id n is held in bit n - 1.
  ASSERT_EQ(DB_instance_get_layer_number_bitmap(inst_, 5, &bits), 0);
  ASSERT_NE(bits, nullptr);
  EXPECT_EQ(odbc_.transactions(), "commit " + std::to_string(first_ + 1) + ";") << "the read ends its unit";
  // Ids 1 and 3 are bits 0 and 2.
  EXPECT_EQ(MUB_Bitmap_Scan(bits, 0, 1), 0);
  // From bit 1 the scan passes the clear bit of id 2 and stops at bit 2, which is id 3. From bit 3
  // on no bit is set, which is answered with -1.
  EXPECT_EQ(MUB_Bitmap_Scan(bits, 1, 1), 2);
  EXPECT_EQ(MUB_Bitmap_Scan(bits, 3, 1), -1);
  // The bitmap belongs to the caller, who must destroy it.
  MUB_Bitmap_Destroy(bits);

  struct Case {
    const char* sql;
    const char* id;
    int rc;
    int (*call)(DB_INSTANCE*, int32_t, MUB_BITMAP**);
  } refused[] = {
      {"SELECT layer_id FROM VYRSCRIPT:vyr.layers", "0", QO_LAYER_NUMBER_OUT_OF_RANGE,
       DB_instance_get_layer_number_bitmap},
      {"SELECT rastercolumn_id FROM VYRSCRIPT:vyr.raster_columns", "6", QO_RASTERCOLUMN_NUMBER_OUT_OF_RANGE,
       DB_instance_get_rascol_number_bitmap},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.sql);
    // A valid id comes first, so the refusal happens when one number has already been read. With a
    // limit of 5, the 0 lies just below the range and the 6 just above it.
    expect_ids(c.sql, {"2", c.id});
    // Any non-null address will do here, as it is never followed: it shows that the call itself
    // sets the pointer to null.
    bits = reinterpret_cast<MUB_BITMAP*>(this);
    EXPECT_EQ(c.call(inst_, 5, &bits), c.rc);
    EXPECT_EQ(bits, nullptr) << "nothing handed out";
  }

  // A refused read hands out no bitmap either: it is a DBMS failure (a missing table too)
  // with the DBMS's code kept, the secondary's unit rolled back and the failure printed
  // under the export's name (the log folds its lines).
  const struct {
    const char* sql;
    const char* state;
    int (*call)(DB_INSTANCE*, int32_t, MUB_BITMAP**);
    const char* name;
  } failed[] = {
      {"SELECT rastercolumn_id FROM VYRSCRIPT:vyr.raster_columns", "HY000", DB_instance_get_rascol_number_bitmap,
       "DB_instance_get_rascol_number_bitmap: -244, HY000 DB_instance_get_rascol_number_bitmap: refused"},
      {"SELECT layer_id FROM VYRSCRIPT:vyr.layers", "S0002", DB_instance_get_layer_number_bitmap,
       "DB_instance_get_layer_number_bitmap: -244, 42S02 DB_instance_get_layer_number_bitmap: refused"},
  };
  for (const auto& c : failed) {
    SCOPED_TRACE(c.sql);
    // The reads above have already left transactions on record. The script starts afresh so that
    // the rollback checked below can be the first entry.
    odbc_.reset();
    odbc_.expect(c.sql);
    odbc_.on_connection(first_ + 1);
    odbc_.fail_prepare(c.state, -244, "refused");
    bits = reinterpret_cast<MUB_BITMAP*>(this);
    EXPECT_EQ(c.call(inst_, 5, &bits), QO_DB_IO_ERROR);
    EXPECT_EQ(bits, nullptr);
    EXPECT_EQ(inst_->common.xerr.code, QO_DB_IO_ERROR);
    EXPECT_EQ(inst_->common.xerr.dbms_code, -244);
    // Searching backwards from position 0 can match only at the start of the text, so the rollback
    // must come first, whatever follows it.
    EXPECT_EQ(odbc_.transactions().rfind("rollback " + std::to_string(first_ + 1) + ";", 0), 0u)
        << odbc_.transactions();
    // The scripted state S0002 is logged as 42S02, its ODBC 3 form, while HY000 is the same in
    // both.
    EXPECT_NE(log_text().find(c.name), std::string::npos) << log_text();
  }
  EXPECT_EQ(DB_instance_get_layer_number_bitmap(inst_, 5, nullptr), QO_INVALID_POINTER);
}

}  // namespace
