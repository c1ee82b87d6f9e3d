// Updates and deletes of a table without registration over the scripted driver: the
// UPDATE by key with the shape column as ST_GeomFromWKB(?), deletes by condition, by
// keys and prepared with parameters, and the answers when no row was touched.
#include <cstdlib>
#include <cstring>
#include <string>

#include "../hn_scripted.h"
#include "stream/hn_stream.h"
#include "vyr/core/wstring.h"

namespace {

// Each test queues the statements it expects on odbc_, with their binds and outcome, then makes
// the stream call and checks the return code, and for bound statements the parameter log. An
// update runs in a fixed order: key mode, row columns, update buffer, execute. Deletes by keys
// need the key mode too, while deletes by condition do not. The one stream a test uses comes from
// make_stream, which opens the session first.
class HnUpdateDelete : public hntest::Scripted {
 protected:
  void TearDown() override {
    // Null when the test stopped before the stream existed. DB_stream_free releases what the
    // stream holds and std::free the record itself; both run before the base teardown because the
    // stream was made on inst_.
    if (stream_) {
      DB_stream_free(stream_);
      std::free(stream_);
    }
    hntest::Scripted::TearDown();
  }
  void make_stream() {
    open_ready();
    ASSERT_EQ(DB_stream_init(&stream_, inst_, nullptr, nullptr), 0);
  }
  DB_STREAM* stream_ = nullptr;
};

TEST_F(HnUpdateDelete, UpdateByKey) {
  make_stream();
  ASSERT_EQ(DB_stream_set_noreg_dml_mode(stream_, u"places", u"ID", 1), 0);
  // The key slot starts empty and the call below fills it in, so it must be a writable buffer and
  // come last.
  VYRWCHAR name[33] = u"NAME", key[33] = u"";
  VYRWCHAR* columns[2] = {name, key};
  ASSERT_EQ(DB_stream_init_set_noreg_row(stream_, u"places", 2, columns), 0);
  EXPECT_EQ(hntest::N(key), "ID") << "the row's last column is the key";
  DB_COLUMN_DEF defs[2] = {};
  vyr::core::wcopy(defs[0].name, DB_COLUMN_NAME_LEN, u"NAME");
  defs[0].type = DB_CT_STRING, defs[0].size = 20;
  vyr::core::wcopy(defs[1].name, DB_COLUMN_NAME_LEN, u"ID");
  defs[1].type = DB_CT_INTEGER;
  ASSERT_EQ(DB_stream_init_update_buffer(stream_, 2, defs), 0);
  std::u16string text = u"lane";
  int32_t id = 2;
  void* values[2] = {text.data(), &id};
  int16_t ind[2] = {DB_IND_VALUE, DB_IND_VALUE};
  // One expected statement with two sets of binds: the second execute must reuse the prepared
  // statement, with only the key changed from 2 to 3.
  odbc_.expect("UPDATE EDITOR1.PLACES SET  NAME = ? WHERE ID = ?");
  odbc_.binds({"lane", "2"});
  odbc_.binds({"lane", "3"});
  odbc_.row_count(1);
  VYRWCHAR rowid[33] = {};
  EXPECT_EQ(DB_stream_execute_update_row(stream_, ind, values, 0, rowid, 0), 0);
  // The rowid buffer receives the name of the key column, not the key value 2.
  EXPECT_EQ(hntest::N(rowid), "ID");
  EXPECT_NE(odbc_.params_log().find("1=lane;2=2;"), std::string::npos);
  // The next row runs the prepared statement again.
  id = 3;
  EXPECT_EQ(DB_stream_execute_update_row(stream_, ind, values, 0, rowid, 0), 0);
  EXPECT_NE(odbc_.params_log().find("1=lane;2=3;"), std::string::npos);
  // A key no row has is -1005.
  ASSERT_EQ(DB_stream_init_update_buffer(stream_, 2, defs), 0);
  id = 99;
  // Setting up the update buffer again drops the prepared statement, so the same text is expected
  // a second time.
  odbc_.expect("UPDATE EDITOR1.PLACES SET  NAME = ? WHERE ID = ?");
  odbc_.binds({"lane", "99"});
  odbc_.no_data();
  EXPECT_EQ(DB_stream_execute_update_row(stream_, ind, values, 0, rowid, 0), QO_NO_ROWS_UPDATED);
}

// A table or key too long for its part leaves the mode off: cut, either would be another
// one.
TEST_F(HnUpdateDelete, LongNamesLeaveTheKeyModeOff) {
  make_stream();
  // The owner part is short, so only the 160-character table part is too long. The key's 33
  // characters would need 34 places with the terminator.
  const std::u16string long_table = u"editor1." + std::u16string(160, u'p'), long_key(33, u'k');
  EXPECT_EQ(DB_stream_set_noreg_dml_mode(stream_, long_table.c_str(), u"ID", 1), QO_NAME_TOO_LONG);
  EXPECT_EQ(DB_stream_set_noreg_dml_mode(stream_, u"places", long_key.c_str(), 1), QO_NAME_TOO_LONG);
  VYRWCHAR name[33] = u"NAME", key[33] = u"";
  VYRWCHAR* columns[2] = {name, key};
  // Neither refused call left a key behind, so there is nothing to put in the row's last column.
  EXPECT_EQ(DB_stream_init_set_noreg_row(stream_, u"places", 2, columns), QO_NOT_SET_UP);
}

TEST_F(HnUpdateDelete, ShapeColumnOfAnUpdate) {
  make_stream();
  ASSERT_EQ(DB_stream_set_noreg_dml_mode(stream_, u"EDITOR1.PLACES", u"ID", 1), 0);
  VYRWCHAR shape[33] = u"SHAPE", key[33] = u"";
  VYRWCHAR* columns[2] = {shape, key};
  ASSERT_EQ(DB_stream_init_set_noreg_row(stream_, u"EDITOR1.PLACES", 2, columns), 0);
  DB_COLUMN_DEF defs[2] = {};
  vyr::core::wcopy(defs[0].name, DB_COLUMN_NAME_LEN, u"SHAPE");
  defs[0].type = DB_CT_SHAPE;
  vyr::core::wcopy(defs[1].name, DB_COLUMN_NAME_LEN, u"ID");
  defs[1].type = DB_CT_INTEGER;
  ASSERT_EQ(DB_stream_init_update_buffer(stream_, 2, defs), 0);
  int32_t id = 1;
  // A null shape still goes through ST_GeomFromWKB(?): the indicator makes the parameter null, and
  // the statement text stays the same.
  void* values[2] = {nullptr, &id};
  int16_t ind[2] = {DB_IND_NULL, DB_IND_VALUE};
  odbc_.expect("UPDATE EDITOR1.PLACES SET  SHAPE = ST_GeomFromWKB(?) WHERE ID = ?");
  odbc_.binds({"<null>", "1"});
  odbc_.row_count(1);
  EXPECT_EQ(DB_stream_execute_update_row(stream_, ind, values, 0, nullptr, 0), 0);
  EXPECT_NE(odbc_.params_log().find("1=<null>;2=1;"), std::string::npos);
}

TEST_F(HnUpdateDelete, DeletesAndWhatTheyTouched) {
  make_stream();
  struct Case {
    const char16_t* where;
    const char* sql;  // null: refused before any statement
    bool touches;
    int rc;
  };
  // A leading WHERE is absorbed, not doubled, and a null condition becomes 1 = 1, which matches
  // every row. The last two are refused because a semicolon, or a parenthesis closed before it is
  // opened, would reach beyond the condition.
  const Case cases[] = {
      {u"code > 2", "DELETE FROM EDITOR1.ROADS WHERE code > 2", true, 0},
      {u"  WHERE code = 7", "DELETE FROM EDITOR1.ROADS WHERE code = 7", false, QO_NO_ROWS_DELETED},
      {nullptr, "DELETE FROM EDITOR1.ROADS WHERE 1 = 1", true, 0},
      {u"code > 2; DROP TABLE EDITOR1.ROADS", nullptr, false, QO_INVALID_PARAM_VALUE},
      {u"code > 2) OR (1 = 1", nullptr, false, QO_INVALID_PARAM_VALUE},
  };
  for (const Case& c : cases) {
    if (c.sql) odbc_.expect(c.sql);
    if (c.sql && !c.touches) odbc_.no_data();
    EXPECT_EQ(DB_stream_delete_where(stream_, u"EDITOR1.ROADS", c.where), c.rc) << (c.sql ? c.sql : "refused");
  }

  // By keys: the key column the edit mode named.
  EXPECT_EQ(DB_stream_delete_by_ids(stream_, nullptr, nullptr, 0), QO_NOT_SET_UP);
  ASSERT_EQ(DB_stream_set_noreg_dml_mode(stream_, u"roads", u"CODE", 1), 0);
  const int64_t ids[] = {1, 5};
  // The keys are written into the list as numbers, so this statement has no binds.
  odbc_.expect("DELETE FROM EDITOR1.ROADS WHERE CODE IN (1,5)");
  EXPECT_EQ(DB_stream_delete_by_ids(stream_, nullptr, ids, 2), 0);

  // Prepared once with the caller's parameter; nothing touched is -1002.
  int32_t code = 3;
  DB_INPUT_DESC defs[1] = {{DB_CT_INTEGER, 4}};
  // The parameter holds the address of code, not its value: each execute reads it afresh, so
  // changing code from 3 to 4 is enough for the next run.
  DB_PARAM_VALUE values[1] = {{&code, DB_IND_VALUE}};
  DB_stream_set_parameter_info(stream_, 1, defs, values);
  ASSERT_EQ(DB_stream_init_delete_table(stream_, u"roads", u"where code = ?"), 0);
  odbc_.expect("DELETE FROM EDITOR1.ROADS WHERE code = ?");
  odbc_.binds({"3"});
  odbc_.binds({"4"});
  odbc_.row_count(2);
  EXPECT_EQ(DB_stream_execute_delete_table(stream_, nullptr), 0);
  code = 4;
  EXPECT_EQ(DB_stream_execute_delete_table(stream_, nullptr), 0) << "prepared once, bound again";
  // A new set-up prepares again, yet the parameter registered earlier still applies without being
  // set a second time.
  ASSERT_EQ(DB_stream_init_delete_table(stream_, u"roads", u"where code = ?"), 0);
  code = 5;
  odbc_.expect("DELETE FROM EDITOR1.ROADS WHERE code = ?");
  odbc_.binds({"5"});
  odbc_.no_data();
  EXPECT_EQ(DB_stream_execute_delete_table(stream_, nullptr), QO_NO_ROWS_DELETED);
  EXPECT_NE(odbc_.params_log().find("1=3;\n1=4;\n1=5;"), std::string::npos) << odbc_.params_log();
}

}  // namespace
