// States and versions read on Informix over the scripted driver: the engine's tables in
// the current database, a state with its lineage cut at its parent, a leaf's children
// reported as none, a missing state -172, and a version by owner (folded) and name.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "vyr/backend/registry.h"
#include "vyr/backend_api.h"
#include "vyr/common/lineage_list.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

constexpr const char* kStateById =
    "SELECT state_id, owner, creation_time, closing_time, lineage_name, parent_state_id FROM VYRSCRIPT:vyr.states "
    "WHERE state_id = ?";
constexpr const char* kStateByParent =
    "SELECT state_id, owner, creation_time, closing_time, lineage_name, parent_state_id FROM VYRSCRIPT:vyr.states "
    "WHERE parent_state_id = ?";
constexpr const char* kLineage =
    "SELECT lineage_id FROM VYRSCRIPT:vyr.state_lineages WHERE lineage_name = ? AND lineage_id <= ? ORDER BY "
    "lineage_id";

class InformixStateReads : public ifxtest::ScriptedEngine {
 protected:
  void state_columns() {
    odbc_.column("state_id", SQL_BIGINT, 19, 0, false);
    odbc_.column("owner", SQL_WVARCHAR, 32, 0, false);
    odbc_.column("creation_time", SQL_TYPE_TIMESTAMP, 19, 0, false);
    odbc_.column("closing_time", SQL_TYPE_TIMESTAMP, 19, 0, true);
    odbc_.column("lineage_name", SQL_BIGINT, 19, 0, false);
    odbc_.column("parent_state_id", SQL_BIGINT, 19, 0, false);
  }
};

// An open state with its ancestors from the root to its parent; the closing time NULL
// reads 0.
TEST_F(InformixStateReads, AStateIsReadWithItsLineageCutAtItsParent) {
  odbc_.expect(kStateById);
  odbc_.binds({"12"});
  state_columns();
  odbc_.row({"12", "ann", "2026-03-29 02:30:00", nullptr, "7", "9"});
  odbc_.expect(kLineage);
  odbc_.binds({"7", "12"});
  odbc_.column("lineage_id", SQL_BIGINT, 19, 0, false);
  for (const char* id : {"0", "4", "9", "12"}) odbc_.row({id});
  DB_STATE_INFO s{};
  ASSERT_EQ(DB_state_get_by_id(inst_, 12, 1, &s), 0) << odbc_.faults();
  EXPECT_EQ(std::string(s.tag), "StA");
  EXPECT_EQ(vyr::core::wstr(s.owner), u"ann");
  EXPECT_EQ(s.closing_time, 0);
  EXPECT_NE(s.creation_time, 0);
  EXPECT_EQ(s.lineage_name, 7);
  ASSERT_EQ(s.lineage_count, 3);
  int64_t ids[3] = {};
  ASSERT_EQ(vyr::common::db_lineage_decode(s.lineage_list, s.lineage_count, ids), 0);
  EXPECT_EQ(ids[0], 0);
  EXPECT_EQ(ids[2], 9);
  std::free(s.lineage_list);
}

// A missing state is -172; a leaf has no children, which is an answer, not a failure.
TEST_F(InformixStateReads, AMissingStateAndALeafsChildren) {
  odbc_.expect(kStateById);
  odbc_.binds({"99"});
  state_columns();
  DB_STATE_INFO s{};
  EXPECT_EQ(DB_state_get_by_id(inst_, 99, 0, &s), QO_STATE_NOEXIST);
  odbc_.expect(kStateByParent);
  odbc_.binds({"12"});
  state_columns();
  int32_t flag = -1;
  EXPECT_EQ(DB_state_has_children(inst_, 12, &flag), 0) << odbc_.faults();
  EXPECT_EQ(flag, 0);
}

// A version by its owner as the DBMS keeps it (lower case) and its name.
TEST_F(InformixStateReads, AVersionIsReadByItsFoldedOwnerAndName) {
  expect("SELECT name, owner, version_id, status, state_id, description, parent_name, parent_owner, "
         "parent_version_id, creation_time FROM VYRSCRIPT:vyr.versions WHERE owner = ? AND name = ?");
  odbc_.binds({"ann", "North"});
  odbc_.column("name", SQL_WVARCHAR, 64, 0, false);
  odbc_.column("owner", SQL_WVARCHAR, 32, 0, false);
  odbc_.column("version_id", SQL_INTEGER, 10, 0, false);
  odbc_.column("status", SQL_INTEGER, 10, 0, false);
  odbc_.column("state_id", SQL_BIGINT, 19, 0, false);
  odbc_.column("description", SQL_WVARCHAR, 64, 0, true);
  odbc_.column("parent_name", SQL_WVARCHAR, 64, 0, true);
  odbc_.column("parent_owner", SQL_WVARCHAR, 32, 0, true);
  odbc_.column("parent_version_id", SQL_INTEGER, 10, 0, true);
  odbc_.column("creation_time", SQL_TYPE_TIMESTAMP, 19, 0, false);
  odbc_.row({"North", "ann", "7", "1", "42", nullptr, "DEFAULT", "vyr", "1", "2026-03-29 02:30:00"});
  DB_VERSION_INFO v{};
  ASSERT_EQ(DB_version_get_by_name(inst_, u"ANN", u"North", &v), 0) << odbc_.faults();
  EXPECT_EQ(v.version_id, 7);
  EXPECT_EQ(v.state_id, 42);
  EXPECT_EQ(vyr::core::wstr(v.parent_name), u"DEFAULT");
  EXPECT_EQ(std::string(v.tag), "VeR");
}

// A scan runs on the primary connection (the DBMS has no pool), its condition's literal
// bound; it keeps its cursor between calls until its rows end.
TEST_F(InformixStateReads, AStateScanBindsItsConditionAndServesEachRow) {
  expect(
      "SELECT state_id, owner, creation_time, closing_time, lineage_name, parent_state_id FROM VYRSCRIPT:vyr.states "
      "WHERE owner = ? ORDER BY state_id");
  odbc_.binds({"ann"});
  state_columns();
  odbc_.row({"4", "ann", "2026-03-29 02:30:00", "2026-03-29 02:31:00", "7", "0"});
  odbc_.row({"9", "ann", "2026-03-29 02:32:00", nullptr, "7", "4"});
  DB_STATE_INFO s{};
  ASSERT_EQ(DB_state_scan(inst_, 1, u"owner = 'ann'", 0, &s), 0) << odbc_.faults();
  EXPECT_EQ(s.state_id, 4);
  EXPECT_NE(s.closing_time, 0);
  ASSERT_EQ(DB_state_scan(inst_, 2, nullptr, 0, &s), 0) << odbc_.faults();
  EXPECT_EQ(s.state_id, 9);
  EXPECT_EQ(s.closing_time, 0);
  EXPECT_EQ(DB_state_scan(inst_, 2, nullptr, 0, &s), QO_NO_MORE_ROWS);
  EXPECT_EQ(DB_state_scan(inst_, 2, nullptr, 0, &s), QO_SCAN_NOT_OPEN);
}

}  // namespace
