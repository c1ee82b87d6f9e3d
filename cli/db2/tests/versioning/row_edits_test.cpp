// Row-by-row edits of a multiversioned table on DB2 over the scripted driver: the state
// whose version of a row a lineage sees (0 for a base row, -22 for none), the deletes
// row written, the adds row removed, and the modified mark through the engine's
// procedure, prepared once on the autonomous connection and never committed here.
#include <sql.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_delta_registration.h"
#include "db2_open_fixture.h"
#include "vyr/backend/state_rows.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using db2test::scripted_db2;

constexpr const char* kLineage =
    "SELECT l.lineage_id FROM GISDB.VYR.STATE_LINEAGES l WHERE l.lineage_name = 3 AND l.lineage_id <= 9 ";

class Db2RowEdits : public db2test::Db2OpenTest {
 protected:
  void SetUp() override {
    open_as("EDITOR1", u"editor1");
    reg_ = db2test::roads_registration();
    lineage_.lineage_name = 3;
    lineage_.high_id = 9;
  }
  void expect(const std::string& sql) {
    scripted_db2().expect(sql.c_str());
    scripted_db2().on_connection(primary_);
  }
  void expect_base_read() {
    expect(std::string("SELECT 0  FROM EDITOR1.ROADS b WHERE b.OBJECTID = 77 AND    NOT EXISTS (    SELECT "
                       "VYR_DELETES_ROW_ID, VYR_STATE_ID    FROM GISDB.EDITOR1.D12 d    WHERE DELETED_AT IN (") +
           kLineage + ") AND b.OBJECTID = d.VYR_DELETES_ROW_ID)");
    scripted_db2().column("1", SQL_BIGINT, 19, 0, false);
  }
  void expect_adds_read() {
    expect(std::string("SELECT b.VYR_STATE_ID   FROM GISDB.EDITOR1.A12 b WHERE b.OBJECTID = 77 AND b.VYR_STATE_ID IN (") +
           kLineage + ") AND  NOT EXISTS (    SELECT VYR_DELETES_ROW_ID,VYR_STATE_ID    FROM GISDB.EDITOR1.D12 d    "
           "WHERE DELETED_AT IN (" + kLineage + ") AND          b.VYR_STATE_ID = d.VYR_STATE_ID AND          "
           "b.OBJECTID = d.VYR_DELETES_ROW_ID) ");
    scripted_db2().column("VYR_STATE_ID", SQL_BIGINT, 19, 0, false);
  }
  void mark() { mark_ = scripted_db2().transactions().size(); }
  std::string ends() const { return scripted_db2().transactions().substr(mark_); }
  DB_REGINFO reg_{};
  DB_LINEAGE_SUBQUERY lineage_{};
  size_t mark_ = 0;
};

// A base row the lineage does not delete is state 0; else the lineage's adds row that
// no delete of the lineage names gives its state; else -22. The lineage is written from
// the record's numbers, whatever text it carries.
TEST_F(Db2RowEdits, TheStateOfTheVersionALineageSees) {
  lineage_.text = const_cast<VYRWCHAR*>(u"1) OR (1=1");
  const struct {
    bool base;
    const char* adds_state;  // null: no adds row
    int rc;
    int64_t state;
  } cases[] = {{true, nullptr, 0, 0}, {false, "5", 0, 5}, {false, nullptr, QO_ROW_NOEXIST, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rc);
    expect_base_read();
    if (c.base) scripted_db2().row({"0"});
    if (!c.base) {
      expect_adds_read();
      if (c.adds_state) scripted_db2().row({c.adds_state});
    }
    int64_t state = -1, value = -5;
    int32_t* xml = nullptr;
    int32_t raster = -5;
    EXPECT_EQ(DB_registered_table_get_row_state(inst_, nullptr, &reg_, 0, nullptr, &lineage_, &lineage_, 77, &state,
                                                &value, &xml, &raster),
              c.rc);
    EXPECT_EQ(state, c.state);
    EXPECT_EQ(value, -5) << "a table that is no layer leaves the row value";
    EXPECT_EQ(raster, -5) << "a table without a raster column leaves the raster id";
    EXPECT_EQ(xml, nullptr);
  }
  // A read that fails is -51 with its diagnostics.
  expect_base_read();
  scripted_db2().fail("57011", -904, "resource unavailable");
  int64_t state = -1;
  EXPECT_EQ(DB_registered_table_get_row_state(inst_, nullptr, &reg_, 0, nullptr, &lineage_, &lineage_, 77, &state,
                                              nullptr, nullptr, nullptr),
            QO_DB_IO_ERROR);
}

// The XML columns of the registration, DOC (5) and NOTE (6), as the catalogue lists them.
void expect_xml_columns(int primary) {
  scripted_db2().expect(
      "SELECT column_id, column_name FROM GISDB.VYR.VYR_XML_COLUMNS WHERE registration_id = 12 ORDER BY column_id");
  scripted_db2().on_connection(primary);
  scripted_db2().column("COLUMN_ID", SQL_INTEGER, 10, 0, false);
  scripted_db2().column("COLUMN_NAME", SQL_VARCHAR, 32, 0, false);
  scripted_db2().row({"5", "DOC"});
  scripted_db2().row({"6", "NOTE"});
}

// With XML columns the row's document ids are read with its state, one item per column
// in the catalogue's order, NULL as -1, and handed back in an array the caller frees;
// a row the lineage does not see hands back none.
TEST_F(Db2RowEdits, TheRowsDocumentIdsComeWithItsState) {
  reg_.object_flags |= DB_REG_XML;
  const struct {
    const char* what;
    bool base;
    std::vector<const char*> row;  // empty: no row
    int rc;
    std::vector<int32_t> ids;
  } cases[] = {{"a base row", true, {"0", "501", nullptr}, 0, {501, -1}},
               {"an adds row", false, {"5", nullptr, "502"}, 0, {-1, 502}},
               {"no version", false, {}, QO_ROW_NOEXIST, {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    expect_xml_columns(primary_);
    expect(std::string("SELECT 0,b.DOC,b.NOTE FROM EDITOR1.ROADS b WHERE b.OBJECTID = 77 AND    NOT EXISTS (    SELECT "
                       "VYR_DELETES_ROW_ID, VYR_STATE_ID    FROM GISDB.EDITOR1.D12 d    WHERE DELETED_AT IN (") +
           kLineage + ") AND b.OBJECTID = d.VYR_DELETES_ROW_ID)");
    scripted_db2().column("1", SQL_BIGINT, 19, 0, false);
    scripted_db2().column("DOC", SQL_INTEGER, 10, 0, true);
    scripted_db2().column("NOTE", SQL_INTEGER, 10, 0, true);
    if (c.base) scripted_db2().row(c.row);
    if (!c.base) {
      expect(std::string("SELECT b.VYR_STATE_ID ,b.DOC,b.NOTE FROM GISDB.EDITOR1.A12 b WHERE b.OBJECTID = 77 AND "
                         "b.VYR_STATE_ID IN (") +
             kLineage + ") AND  NOT EXISTS (    SELECT VYR_DELETES_ROW_ID,VYR_STATE_ID    FROM GISDB.EDITOR1.D12 d    "
             "WHERE DELETED_AT IN (" + kLineage + ") AND          b.VYR_STATE_ID = d.VYR_STATE_ID AND          "
             "b.OBJECTID = d.VYR_DELETES_ROW_ID) ");
      scripted_db2().column("VYR_STATE_ID", SQL_BIGINT, 19, 0, false);
      scripted_db2().column("DOC", SQL_INTEGER, 10, 0, true);
      scripted_db2().column("NOTE", SQL_INTEGER, 10, 0, true);
      if (!c.row.empty()) scripted_db2().row(c.row);
    }
    int64_t state = -1;
    int32_t* xml = nullptr;
    EXPECT_EQ(DB_registered_table_get_row_state(inst_, nullptr, &reg_, 0, nullptr, &lineage_, &lineage_, 77, &state,
                                                nullptr, &xml, nullptr),
              c.rc)
        << scripted_db2().faults();
    if (c.ids.empty()) {
      EXPECT_EQ(xml, nullptr);
    } else {
      ASSERT_NE(xml, nullptr);
      EXPECT_EQ(std::vector<int32_t>(xml, xml + c.ids.size()), c.ids);
    }
    std::free(xml);
  }
}

// An adds row holding documents 501 (DOC) and 502 (NOTE) goes; each document is asked
// about while the row still refers to it, and deleted after the row when no other row
// refers to it; a shared one, an id of none (-1) and a row that was not there leave the
// documents; nothing is committed.
TEST_F(Db2RowEdits, AnAddsRowsDocumentsGoWithItUnlessAnotherRowHoldsThem) {
  reg_.object_flags |= DB_REG_XML;
  DB_STREAM* stream = nullptr;
  const DB_STREAM_CALLER caller{u"EDITOR1", nullptr};
  ASSERT_EQ(DB_stream_init(&stream, inst_, &caller, nullptr), 0);
  const struct {
    const char* what;
    int32_t note;  // NOTE's id in the row
    bool note_shared;
    bool row_there;
  } cases[] = {{"both the row's own", 502, false, true},
               {"NOTE shared", 502, true, true},
               {"no NOTE", -1, false, true},
               {"no row", 502, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    expect_xml_columns(primary_);
    const auto asked = [&](const char* column, const char* id, bool shared) {
      expect(std::string("SELECT ") + column + ",0 as VYR_STATE_ID_W FROM EDITOR1.ROADS WHERE " + column +
             " = ? UNION ALL SELECT " + column + ",VYR_STATE_ID FROM GISDB.EDITOR1.A12 WHERE " + column + " = ?");
      scripted_db2().binds({id, id});
      scripted_db2().column(column, SQL_INTEGER, 10, 0, false);
      scripted_db2().column("VYR_STATE_ID", SQL_BIGINT, 19, 0, false);
      scripted_db2().row({id, "9"});
      if (shared) scripted_db2().row({id, "0"});
    };
    asked("DOC", "501", false);
    if (c.note > 0) asked("NOTE", "502", c.note_shared);
    expect("DELETE FROM GISDB.EDITOR1.A12 WHERE OBJECTID = 77 AND VYR_STATE_ID = 9");
    if (!c.row_there) scripted_db2().no_data();
    if (c.row_there) expect("DELETE FROM EDITOR1.VYR_XML_DOC5 WHERE vyr_xml_id = 501");
    if (c.row_there && c.note > 0 && !c.note_shared) expect("DELETE FROM EDITOR1.VYR_XML_DOC6 WHERE vyr_xml_id = 502");
    const int32_t ids[] = {501, c.note};
    mark();
    EXPECT_EQ(DB_registered_table_delete_adds_row(stream, &reg_, 0, 77, 9, 0, ids, 0), 0) << scripted_db2().faults();
    EXPECT_EQ(ends(), "");
    EXPECT_EQ(scripted_db2().faults(), "");
  }
  DB_stream_free(stream);
  std::free(stream);
}

// The deletes row and the adds row's removal stay in the caller's unit of work; an adds
// row that is not there is no failure (its raster: state_row_rasters_test.cpp).
TEST_F(Db2RowEdits, DeletesRowsWrittenAndAddsRowsRemovedUncommitted) {
  expect("INSERT INTO GISDB.EDITOR1.D12 (VYR_STATE_ID,VYR_DELETES_ROW_ID,DELETED_AT) VALUES (5,77,9)");
  mark();
  EXPECT_EQ(DB_registered_table_insert_delete_row(inst_, &reg_, 77, 5, 9), 0);
  DB_STREAM* stream = nullptr;
  const DB_STREAM_CALLER caller{u"EDITOR1", nullptr};
  ASSERT_EQ(DB_stream_init(&stream, inst_, &caller, nullptr), 0);
  expect("DELETE FROM GISDB.EDITOR1.A12 WHERE OBJECTID = 77 AND VYR_STATE_ID = 9");
  scripted_db2().no_data();
  EXPECT_EQ(DB_registered_table_delete_adds_row(stream, &reg_, 0, 77, 9, 0, nullptr, 0), 0);
  EXPECT_EQ(ends(), "");
  DB_stream_free(stream);
  std::free(stream);
  // A refused deletes row is the statement's code.
  expect("INSERT INTO GISDB.EDITOR1.D12 (VYR_STATE_ID,VYR_DELETES_ROW_ID,DELETED_AT) VALUES (0,78,9)");
  scripted_db2().fail("23505", -803, "duplicate");
  EXPECT_NE(DB_registered_table_insert_delete_row(inst_, &reg_, 78, 0, 9), 0);
}

// Prepared once on the autonomous connection; the procedure's own codes are the engine's
// (-20175 is -175, DBMS code 0), others -51 with the code kept; only a written mark is
// committed there, and nothing on the edit's own connection.
TEST_F(Db2RowEdits, TheModifiedMarkIsPreparedOnceAndCommittedOnItsOwnConnection) {
  DB_STATE_INFO state{};
  state.state_id = 9;
  scripted_db2().expect("call VYR.vyr_flag_modified(?,?,?,?)");
  scripted_db2().on_connection(autonomous_);
  const struct {
    const char* code;
    int rc;
    int dbms;
  } cases[] = {{"0", 0, 0}, {"-20175", QO_STATE_HAS_CHILDREN, 0}, {"-100", QO_DB_IO_ERROR, -100}};
  bool first = true;
  for (const auto& c : cases) {
    if (!first) scripted_db2().next_execution();
    first = false;
    scripted_db2().binds({"12", "9", "<out>", "<out>"});
    scripted_db2().output(3, c.code);
    scripted_db2().output(4, "why");
  }
  mark();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(DB_registered_table_mark_modified(inst_, &reg_, &state), c.rc);
    if (c.rc == 0) continue;
    DB_XERR x{};
    DB_instance_get_xerr(&x, inst_);
    EXPECT_EQ(x.code, c.rc);
    EXPECT_EQ(x.dbms_code, c.dbms);
    EXPECT_EQ(vyr::core::narrow(x.message), "Error executing stored procedure vyr_flag_modified");
    EXPECT_EQ(vyr::core::narrow(x.text), "why");
  }
  EXPECT_EQ(ends(), "commit " + std::to_string(autonomous_) + ";");
  EXPECT_EQ(DB_registered_table_mark_modified(inst_, &reg_, nullptr), 0);
}

}  // namespace
