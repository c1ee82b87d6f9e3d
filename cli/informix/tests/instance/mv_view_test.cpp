// Whether a view is a registered table's multiversioned view on Informix: the registry is
// asked by the view's owner and name, both bound, an unquoted part folded to lower case and
// a quoted one as written; a view that is none answers an empty name, and a failed read
// -51 with the DBMS's diagnostics kept.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace {

constexpr const char* kByView =
    "SELECT table_name FROM VYRSCRIPT:vyr.table_registry WHERE imv_view_name = ? AND owner = ? ";

class InformixMvView : public ifxtest::ScriptedEngine {};

TEST_F(InformixMvView, TheRegistryIsAskedByTheViewsOwnerAndName) {
  inst_->identifiers_upper = 0;  // the case an Informix database keeps its names in
  struct Case {
    const char16_t* name;
    std::vector<std::string> binds;
    const char* table;  // null: no row
  } cases[] = {
      {u"Parcels_MV", {"parcels_mv", "editor1"}, "parcels"},
      {u"\"Ann\".\"Parcels MV\"", {"Parcels MV", "Ann"}, "parcels"},
      {u"ann.roads_mv", {"roads_mv", "ann"}, nullptr},
  };
  for (const Case& c : cases) {
    expect(kByView);
    odbc_.binds(c.binds);
    odbc_.column("table_name", SQL_WVARCHAR, 128, 0, false);
    if (c.table) odbc_.row({c.table});
    VYRWCHAR table[DB_REGINFO_TABLE_LEN] = u"stale";
    ASSERT_EQ(DB_is_mv_view(inst_, c.name, table), 0) << odbc_.faults();
    EXPECT_EQ(vyr::core::narrow(table), c.table ? c.table : "") << vyr::core::narrow(c.name);
  }
  expect(kByView);
  odbc_.binds({"parcels_mv", "editor1"});
  odbc_.fail("42000", -272, "No SELECT permission.");
  VYRWCHAR table[DB_REGINFO_TABLE_LEN] = {};
  EXPECT_EQ(DB_is_mv_view(inst_, u"parcels_mv", table), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, -272);
  EXPECT_EQ(table[0], 0);
  EXPECT_EQ(DB_is_mv_view(inst_, nullptr, table), QO_INVALID_POINTER);
}

}  // namespace
