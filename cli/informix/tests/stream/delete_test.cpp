// Deletes through a stream on Informix: by a where text (none deletes with "1 = 1"), by
// ids in lists of 150, and a table archived in place closing its current rows at the
// archive time, its rows deleted instead when the archive already keeps their closing.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "connection/ifx_instance.h"
#include "vyr/backend/stream_edit.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace {

constexpr char kCurrent[] = "DATETIME(9999-12-31 23:59:59.00000) YEAR TO FRACTION(5)";

// The registrations the server knows: ann.parcels archives in place, ann.rivers is
// versioned, the rest are not registered.
int32_t registration(void*, const VYRWCHAR* table, DB_REGINFO* out) {
  const std::u16string name = vyr::core::wstr(table);
  if (name != u"ann.parcels" && name != u"ann.rivers") return QO_TABLE_NOREGISTERED;
  *out = DB_REGINFO{};
  out->registration_id = name == u"ann.parcels" ? 4 : 5;
  out->object_flags = name == u"ann.parcels" ? 0x40000 | 1 : 0x8 | 1;
  vyr::core::wcopy(out->owner, DB_REGINFO_NAME_LEN, u"ann");
  vyr::core::wcopy(out->table_name, DB_REGINFO_NAME_LEN, name.substr(4));
  vyr::core::wcopy(out->rowid_column, DB_REGINFO_NAME_LEN, u"objectid");
  return 0;
}

class InformixDelete : public ifxtest::ScriptedStream {
 protected:
  void SetUp() override {
    ScriptedStream::SetUp();
    inst_->common.hooks.registration_by_name_hook = registration;
    ifxtest::set_archive_time(stream_);
  }
  void expect(const std::string& sql) {
    odbc_.expect(sql.c_str());
    odbc_.on_connection(first_);
  }
};

TEST_F(InformixDelete, RowsGoByTheirWhereTextOrAreClosedWhereTheTableArchives) {
  const struct {
    const char* what;
    const char16_t* table;
    const char16_t* where;
    std::string sql;
    long rows;
  } cases[] = {
      {"a where text", u"ann.roads", u"where kind = 3", "DELETE FROM ann.roads WHERE kind = 3", 2},
      {"no where text", u"ann.roads", u"  ", "DELETE FROM ann.roads WHERE 1 = 1", 9},
      {"none matched", u"ann.roads", u"kind = 4", "DELETE FROM ann.roads WHERE kind = 4", 0},
      {"an archiving table", u"ann.parcels", u"code = 5 OR code = 6",
       std::string("UPDATE ann.parcels SET KWX_TO_DATE = ? WHERE KWX_TO_DATE = ") + kCurrent +
           " AND ( code = 5 OR code = 6 )",
       3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    expect(c.sql);
    if (c.sql.rfind("UPDATE", 0) == 0) odbc_.binds({"2026-03-29 02:30:00.0"});
    odbc_.row_count(c.rows);
    EXPECT_EQ(DB_stream_delete_where(stream_, c.table, c.where), 0);
  }
}

TEST_F(InformixDelete, AClosingTheArchiveHoldsAlreadyDeletesTheCurrentRowsInstead) {
  const std::string where = "code = 5";
  for (long rows : {2L, 0L}) {
    expect(std::string("UPDATE ann.parcels SET KWX_TO_DATE = ? WHERE KWX_TO_DATE = ") + kCurrent + " AND ( " +
           where + " )");
    odbc_.binds({"2026-03-29 02:30:00.0"});
    odbc_.fail("23000", -268, "Unique constraint (ann.kwx_ct2_4) violated.");
    expect("DELETE FROM ann.parcels WHERE ( " + where + " ) AND KWX_TO_DATE = " + kCurrent + " ");
    odbc_.row_count(rows);
    EXPECT_EQ(DB_stream_delete_where(stream_, u"ann.parcels", u"code = 5"), rows ? 0 : -1) << rows;
  }
  // Another refusal is the delete's failure.
  expect(std::string("UPDATE ann.parcels SET KWX_TO_DATE = ? WHERE KWX_TO_DATE = ") + kCurrent + " AND ( " + where +
         " )");
  odbc_.binds({"2026-03-29 02:30:00.0"});
  odbc_.fail("HY000", -243, "Could not position within a table.");
  EXPECT_EQ(DB_stream_delete_where(stream_, u"ann.parcels", u"code = 5"), QO_DB_IO_ERROR);
  DB_XERR x{};
  DB_stream_get_xerr(stream_, &x);
  EXPECT_EQ(x.dbms_code, -243);
}

// Without an archive time of the stream the rows close at the DBMS's clock in UTC (the
// base the archive enable and the archive views give the same dates), to the fraction of a
// second the archive columns keep: two edits within one second close at two times, never
// two versions of a row at one to-date. Inside a user transaction its edits share the
// moment of its first; its end lets the next edit read the clock again.
TEST_F(InformixDelete, WithoutAnArchiveTimeRowsCloseAtTheClockInUtc) {
  std::memset(stream_->archive_time, 0, sizeof stream_->archive_time);
  const std::string close = std::string("UPDATE ann.parcels SET KWX_TO_DATE = ? WHERE KWX_TO_DATE = ") + kCurrent +
                            " AND ( code = 5 )";
  auto clock = [&](const char* utc, const char* local) {
    expect("SELECT   vyr.current_UTC_time(),   CURRENT FROM sysmaster:informix.sysdual");
    odbc_.column("(expression)", SQL_TYPE_TIMESTAMP, 25, 5, false);
    odbc_.column("(current)", SQL_TYPE_TIMESTAMP, 25, 5, false);
    odbc_.row({utc, local});
  };
  auto closes_at = [&](const std::string& at) {
    expect(close);
    odbc_.binds({at});
    odbc_.row_count(1);
    EXPECT_EQ(DB_stream_delete_where(stream_, u"ann.parcels", u"code = 5"), 0) << odbc_.faults();
  };
  // The local CURRENT ten hours ahead: the UTC moment is the one bound.
  clock("2040-11-04 06:30:00.25", "2040-11-04 16:30:00.25");
  closes_at("2040-11-04 06:30:00.250000000");
  clock("2040-11-04 06:30:00.75001", "2040-11-04 16:30:00.75001");
  closes_at("2040-11-04 06:30:00.750010000");

  ASSERT_EQ(DB_trans_user_start(inst_), 0);
  clock("2040-11-04 06:30:01.5", "2040-11-04 16:30:01.5");
  closes_at("2040-11-04 06:30:01.500000000");
  closes_at("2040-11-04 06:30:01.500000000");
  EXPECT_EQ(DB_trans_user_commit(inst_), 0);
  clock("2040-11-04 06:30:02.125", "2040-11-04 16:30:02.125");
  closes_at("2040-11-04 06:30:02.125000000");

  // A clock the DBMS cannot read is the delete's failure, nothing closed.
  expect("SELECT   vyr.current_UTC_time(),   CURRENT FROM sysmaster:informix.sysdual");
  odbc_.fail("HY000", -243, "Could not position within a table.");
  EXPECT_EQ(DB_stream_delete_where(stream_, u"ann.parcels", u"code = 5"), QO_DB_IO_ERROR);
  DB_XERR x{};
  DB_stream_get_xerr(stream_, &x);
  EXPECT_EQ(x.dbms_code, -243);
}

TEST_F(InformixDelete, IdsGoInListsOfAHundredAndFifty) {
  std::vector<int64_t> ids;
  for (int64_t i = 1; i <= 151; ++i) ids.push_back(i * 10);
  std::string first = "DELETE FROM ann.roads WHERE objectid IN (";
  for (int64_t i = 1; i <= 150; ++i) first += (i > 1 ? "," : "") + std::to_string(i * 10);
  expect(first + ")");
  odbc_.row_count(150);
  expect("DELETE FROM ann.roads WHERE objectid IN (1510)");
  odbc_.row_count(1);
  DB_REGINFO reg{};
  reg.registration_id = 3;
  vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"ann");
  vyr::core::wcopy(reg.table_name, DB_REGINFO_NAME_LEN, u"roads");
  vyr::core::wcopy(reg.rowid_column, DB_REGINFO_NAME_LEN, u"objectid");
  EXPECT_EQ(DB_stream_delete_by_ids(stream_, &reg, ids.data(), int32_t(ids.size())), 0);
  EXPECT_EQ(DB_stream_delete_by_ids(stream_, &reg, ids.data(), 0), 0) << "nothing to delete";
  reg.rowid_column[0] = 0;
  EXPECT_EQ(DB_stream_delete_by_ids(stream_, &reg, ids.data(), 1), QO_NO_VYR_ROWID_COLUMN);
}

TEST_F(InformixDelete, TextsThatWouldChangeTheStatementAreRefused) {
  EXPECT_EQ(DB_stream_delete_where(stream_, u"ann.roads; DROP TABLE x", u""), QO_INVALID_LAYER_NAME);
  EXPECT_EQ(DB_stream_delete_where(stream_, u"", u""), QO_INVALID_LAYER_NAME);
  EXPECT_EQ(DB_stream_delete_where(stream_, u"ann.roads", u"1 = 1; DROP TABLE x"), QO_SQL_SYNTAX_ERROR);
  EXPECT_EQ(DB_stream_delete_where(stream_, u"ann.rivers", u""), QO_FUNCTION_NOT_SUPPORTED)
      << "a versioned table's rows go through its state";
}

// The delete a stream sets up runs with the stream's parameters, closing an archived
// table's current rows; one row by its id is -22 when it is not there.
TEST_F(InformixDelete, ASetUpDeleteTakesTheStreamsValuesAndOneRowGoesByItsId) {
  expect("DELETE FROM ann.roads WHERE kind = ?");
  odbc_.binds({"3"});
  odbc_.row_count(2);
  expect(std::string("UPDATE ann.parcels SET KWX_TO_DATE = ? WHERE KWX_TO_DATE = ") + kCurrent + " AND ( code = ? )");
  odbc_.binds({"2026-03-29 02:30:00.0", "3"});
  odbc_.row_count(1);
  int32_t value = 3;
  DB_INPUT_DESC descs[] = {{DB_CT_INTEGER, 4}};
  DB_PARAM_VALUE params[] = {{&value, 0}};
  ASSERT_EQ(DB_stream_init_delete_table(stream_, u"ann.roads", u"where kind = ?"), 0);
  DB_stream_set_parameter_info(stream_, 1, descs, params);
  EXPECT_EQ(DB_stream_execute_delete_table(stream_, nullptr), 0);
  ASSERT_EQ(DB_stream_init_delete_table(stream_, u"ann.parcels", u"code = ?"), 0);
  EXPECT_EQ(DB_stream_execute_delete_table(stream_, nullptr), 0) << "closed, not removed";
  EXPECT_EQ(DB_stream_init_delete_table(stream_, u"ann.parcels; DROP TABLE x", u""), QO_INVALID_LAYER_NAME);

  DB_REGINFO reg{};
  ASSERT_EQ(registration(nullptr, u"ann.parcels", &reg), 0);
  reg.object_flags = 1;  // not archived
  for (long rows : {1L, 0L}) {
    expect("DELETE FROM ann.parcels WHERE objectid = 12");
    odbc_.row_count(rows);
    EXPECT_EQ(DB_stream_delete_row(stream_, &reg, 12), rows ? 0 : QO_ROW_NOEXIST);
  }
}

// A versioned table's rows go through its state; one whose registration moves its edits
// to the base table loses them there, but not in schema-edit mode.
TEST_F(InformixDelete, AVersionedTableLosesBaseRowsOnlyWhenItsEditsGoToTheBase) {
  DB_REGINFO reg{};
  reg.registration_id = 3;
  vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"ann");
  vyr::core::wcopy(reg.table_name, DB_REGINFO_NAME_LEN, u"roads");
  vyr::core::wcopy(reg.rowid_column, DB_REGINFO_NAME_LEN, u"objectid");
  const int64_t ids[] = {12};
  struct Case {
    const char* what;
    int32_t flags;
    int32_t schema_edit_mode;
    bool deleted;
  } cases[] = {
      {"versioned", DB_REG_MULTIVERSION, 0, false},
      {"edits to the base", DB_REG_MULTIVERSION | DB_REG_EDITS_TO_BASE, 0, true},
      {"edits to the base in schema-edit mode", DB_REG_MULTIVERSION | DB_REG_EDITS_TO_BASE, 1, false},
  };
  for (const Case& c : cases) {
    reg.object_flags = c.flags;
    ASSERT_EQ(DB_stream_set_schema_edit_mode(stream_, c.schema_edit_mode), 0);
    if (c.deleted) {
      expect("DELETE FROM ann.roads WHERE objectid = 12");
      odbc_.row_count(1);
      expect("DELETE FROM ann.roads WHERE objectid IN (12)");
      odbc_.row_count(1);
    }
    const int expected = c.deleted ? 0 : QO_FUNCTION_NOT_SUPPORTED;
    EXPECT_EQ(DB_stream_delete_row(stream_, &reg, 12), expected) << c.what << odbc_.faults();
    EXPECT_EQ(DB_stream_delete_by_ids(stream_, &reg, ids, 1), expected) << c.what << odbc_.faults();
  }
  ASSERT_EQ(DB_stream_set_schema_edit_mode(stream_, 0), 0);
}

}  // namespace
