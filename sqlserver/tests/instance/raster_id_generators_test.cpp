// Raster and band ids from the generator of the raster column's table: one id of type 3
// or 4 at a time; a missing generator made by the table's owner to start where the
// caller says (never for another user's table, nor without a start above 0).
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "../raster/raster_script.h"
#include "catalog/mss_procedures.h"
#include "instance/mss_raster_id_generators.h"
#include "../versioning/registry_rows.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using msstest::Scripted;
namespace mss = vyr::sqlserver;

using MssRasterIdGenerators = Scripted;

// The 12 is the registration id that expect_registration answers with; the two must change
// together.
constexpr const char* kGetIds = "{call gisdb.EDITOR1.i12_get_ids (?,?,?,?)}";

// Only the owner varies between the tests. The table is given as "parcels" while the registration
// answers "PARCELS", which is the spelling expected later in the grants' read.
QO_RASTERCOLUMN column_of(const char16_t* owner) {
  QO_RASTERCOLUMN c{};
  c.rastercolumn_id = 7;
  c.minimum_id = 1;
  vyr::core::wcopy(c.database_name, QO_RASTERCOLUMN_NAME_LEN, u"gisdb");
  vyr::core::wcopy(c.owner, QO_RASTERCOLUMN_NAME_LEN, owner);
  vyr::core::wcopy(c.table_name, QO_RASTERCOLUMN_TABLE_LEN, u"parcels");
  vyr::core::wcopy(c.column_name, QO_RASTERCOLUMN_NAME_LEN, u"image");
  return c;
}

// Scripts the read of the table's registration, looked up by the column's table, owner and
// database, and answers one row. Its id 12 leads to the generator's names, such as i12_get_ids.
void expect_registration(vyr::odbc::ScriptedOdbc& odbc, const std::string& owner) {
  odbc.expect(("SELECT registration_id, table_name, owner, database_name, rowid_column, description, object_flags, "
               "registration_date, config_keyword, minimum_id, imv_view_name FROM gisdb.vyr.VYR_table_registry WHERE "
               "table_name = N'parcels' AND owner = N'" +
               owner + "' AND database_name = N'gisdb'")
                  .c_str());
  // The columns are described before the row, whose eleven values follow the order of the select
  // list.
  msstest::registry_columns(odbc, false);
  odbc.row({"12", "PARCELS", owner.c_str(), "gisdb", "OBJECTID", nullptr, "67", "1700000000", nullptr, "1", nullptr});
}

// What the callback works on: the start it is to answer, and a count that shows whether it was
// asked at all.
struct Start {
  int64_t first;
  int calls = 0;
};
// The user pointer must be a Start; the column passed in is not looked at.
int64_t start_at(void* user, const QO_RASTERCOLUMN*) {
  auto* s = static_cast<Start*>(user);
  ++s->calls;
  return s->first;
}

TEST_F(MssRasterIdGenerators, AnIdOfEachTypeFromTheTablesGenerator) {
  open_ready();
  const QO_RASTERCOLUMN c = column_of(u"EDITOR1");
  // Band 0 asks for a raster id (type 3, answer 41), band 1 for a band id (type 4, answer 501).
  for (int32_t band : {0, 1}) {
    SCOPED_TRACE(band ? "band id" : "raster id");
    expect_registration(odbc_, "EDITOR1");
    odbc_.expect(kGetIds);
    odbc_.binds({band ? "4" : "3", "1", "<out>", "<out>"});  // the id type, one id
    odbc_.output(3, band ? "501" : "41");
    odbc_.output(4, "1");
    // 99 matches neither scripted answer, so an id taken from the callback instead of the
    // generator would fail the test.
    Start start{99};
    int64_t id = 0;
    // The log keeps growing over both rounds; the search below starts here to see only what this
    // call bound.
    const size_t at = odbc_.params_log().size();
    ASSERT_EQ(mss::db_raster_id_next(inst_, &c, band, &start_at, &start, &id), 0);
    EXPECT_EQ(id, band ? 501 : 41);
    EXPECT_NE(odbc_.params_log().substr(at).find(band ? "1=4;2=1;" : "1=3;2=1;"), std::string::npos) << "the id type, one id";
    EXPECT_EQ(start.calls, 0) << "the generator was there";
  }
  EXPECT_EQ(odbc_.faults(), "");
}

// Without a generator: another user's table, or a start of 0, gets no id and no DDL; the
// owner's makes it (its table, procedures, first row) and takes the first id.
TEST_F(MssRasterIdGenerators, AMissingGeneratorIsMadeByTheOwnerOnly) {
  // The owner is tested before the start is asked for: another user's table leaves the callback at
  // 0 calls, while a start of 0 is refused after one call.
  struct Case {
    const char* why;
    const char16_t* owner;
    int64_t first;
    int rc;
    int start_calls;
  } cases[] = {
      {"another user's table", u"editor9", 42, QO_FAILURE, 0},
      {"no start above 0", u"EDITOR1", 0, QO_FAILURE, 1},
      {"the owner's table", u"EDITOR1", 42, 0, 1},
  };
  open_ready();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.why);
    const QO_RASTERCOLUMN c = column_of(k.owner);
    const std::string owner = vyr::core::narrow(std::u16string(k.owner));
    expect_registration(odbc_, owner);
    odbc_.expect(("{call gisdb." + owner + ".i12_get_ids (?,?,?,?)}").c_str());
    odbc_.binds({"3", "1", "<out>", "<out>"});
    // Error 2812 is SQL Server's answer for a stored procedure it can't find, the sign here that
    // the generator is missing.
    odbc_.fail("42000", 2812, "Could not find stored procedure.");
    const bool made = k.rc == 0;
    if (made) {
      odbc_.expect(
          "CREATE TABLE [gisdb].[EDITOR1].[i12] ( id_type INTEGER NOT NULL, base_id INTEGER NOT NULL, num_ids INTEGER "
          "NOT NULL, last_id INTEGER, CONSTRAINT i12_pk PRIMARY KEY (id_type, num_ids, base_id))");
      // The get procedure is created before the return procedure, both from stored texts with the
      // generator's names filled in.
      for (bool get : {true, false})
        odbc_.expect(vyr::core::narrow(mss::db_sql_object_text(
                                           inst_, get ? "i_get_ids" : "i_return_ids",
                                           {{"verb", u"CREATE"},
                                            {"procedure", get ? u"[EDITOR1].[i12_get_ids]" : u"[EDITOR1].[i12_return_ids]"},
                                            {"table", u"[gisdb].[EDITOR1].[i12]"},
                                            {"base_type", u"INTEGER"}}))
                         .c_str());
      // The row for id type 3 carries the callback's 42 as both base_id and last_id, with num_ids
      // -1.
      odbc_.expect("INSERT INTO gisdb.EDITOR1.i12 (id_type, base_id, num_ids, last_id) VALUES       (3, 42, -1, 42)");
      msstest::expect_generator_grants(odbc_, inst_, "EDITOR1", 12);
      odbc_.binds({"EDITOR1", "PARCELS"});  // the grants' read, the last statement of those
      // The call that failed is sent again once the generator is there, and its first answer is
      // the start itself, 42.
      odbc_.expect(kGetIds);
      odbc_.binds({"3", "1", "<out>", "<out>"});
      odbc_.output(3, "42");
      odbc_.output(4, "1");
    }
    Start start{k.first};
    // Starts at -1 so that the 0 expected after a failure must have been written by the call.
    int64_t id = -1;
    const size_t sent = odbc_.statements().size();
    EXPECT_EQ(mss::db_raster_id_next(inst_, &c, 0, &start_at, &start, &id), k.rc);
    EXPECT_EQ(id, made ? 42 : 0);
    EXPECT_EQ(start.calls, k.start_calls);
    // Looks only at what this case sent: a CREATE must be there when the generator was made and
    // absent when the request was refused.
    EXPECT_EQ(odbc_.statements().substr(sent).find("CREATE") != std::string::npos, made);
  }
  EXPECT_EQ(odbc_.faults(), "");
}

}  // namespace
