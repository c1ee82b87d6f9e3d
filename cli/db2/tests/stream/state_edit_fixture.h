// The stream of the edits in a version's state: GIS.PARCELS registered as versioned
// (registration 12, its adds and deletes tables GISDB.GIS.A12 and D12), edited in state 5
// of lineage 2 whose lineage text holds markers, and the versioned read the DB2
// generator writes for the columns an edit reads.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "edit_stream_fixture.h"
#include "stream/db2_version_sql.h"
#include "vyr/backend/stream_query.h"
#include "vyr/core/wstring.h"
#include "vyr/reginfo.h"

namespace db2test {

// The lineage pairs (name, state) each read binds first.
inline constexpr const char* kStateLineage = "2;5;2;5;2;5";

class Db2StateEditTest : public Db2EditStreamTest {
 protected:
  void SetUp() override {
    Db2EditStreamTest::SetUp();
    reg_.object_flags = DB_REG_ROWID_COLUMN | DB_REG_MULTIVERSION;
    state_.state_id = 5;
    state_.lineage_name = 2;
    state_.lineage_text = u"SELECT  l.lineage_id FROM VYR.state_lineages l WHERE l.lineage_name = ? AND l.lineage_id <= ?";
  }
  // "SELECT OBJECTID,VYR_STATE_ID FROM <the versioned read of `columns`>".
  std::string versioned_read(std::vector<const VYRWCHAR*> columns) {
    DB_STATE_SELECT_TABLE entry{};
    entry.registration_id = 12;
    vyr::core::wcopy(entry.alias, DB_STATE_SELECT_ALIAS_LEN, u"V__12");
    vyr::core::wcopy(entry.rowid_column, DB_STATE_SELECT_ALIAS_LEN, u"OBJECTID");
    entry.column_count = int16_t(columns.size());
    entry.columns = columns.data();
    DB_STATE_SELECT copy = state_;
    copy.filter_type = 2;
    copy.table_count = 1;
    copy.tables = &entry;
    SQL_STRING s;
    db_sql_string_init(&s);
    EXPECT_EQ(vyr::db2::db_state_select_generate_sql(inst_, nullptr, copy, nullptr, u"GIS.PARCELS", nullptr, 0, &s), 0);
    const std::string text = s.text ? vyr::core::narrow(s.text) : "";
    db_sql_string_free(&s);
    return "SELECT OBJECTID,VYR_STATE_ID FROM " + text;
  }
  // One execution's values, written "<v>;<v>;...".
  static void binds(const std::string& line) {
    std::vector<std::string> values;
    size_t at = 0;
    for (size_t end; (end = line.find(';', at)) != std::string::npos; at = end + 1) values.push_back(line.substr(at, end - at));
    values.push_back(line.substr(at));
    scripted_db2().binds(values);
  }
  DB_STATE_SELECT state_{};
};

}  // namespace db2test
