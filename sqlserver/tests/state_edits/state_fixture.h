// What the edits in a version's state share in their tests: state 5 of lineage 3 over
// registration 12, read under the alias "v", and that read as the generator writes it.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "../editing/edit_fixture.h"
#include "stream/mss_version_sql.h"

namespace msstest {

class StateEditTest : public EditTest {
 protected:
  void SetUp() override {
    EditTest::SetUp();
    entry_.registration_id = 12;
    std::copy_n(u"v", 2, entry_.alias);
    std::copy_n(u"OBJECTID", 9, entry_.rowid_column);
    ss_.filter_type = 2;
    ss_.table_count = 1;
    ss_.tables = &entry_;
    ss_.state_id = 5;
    ss_.lineage_name = 3;
    ss_.lineage_text = u"L";
  }
  // The versioned read of these columns as the generator writes it.
  std::string from(std::vector<std::u16string> columns) {
    std::vector<const VYRWCHAR*> ptrs;
    for (const std::u16string& c : columns) ptrs.push_back(c.c_str());
    DB_STATE_SELECT_TABLE one = entry_;
    one.column_count = int16_t(ptrs.size());
    one.columns = ptrs.data();
    DB_STATE_SELECT copy = ss_;
    copy.tables = &one;
    VYRWCHAR* t = nullptr;
    int64_t uses = 0;
    EXPECT_EQ(vyr::sqlserver::db_state_select_generate_sql(inst_, nullptr, &copy, u"gisdb.EDITOR1.PARCELS", 0, 0, false,
                                                           nullptr, &t, &uses),
              0);
    std::string out = t ? N(t) : "";
    std::free(t);
    return out;
  }
  DB_STATE_SELECT_TABLE entry_{};
  DB_STATE_SELECT ss_{};
};

}  // namespace msstest
