// The PostgreSQL model bed over the versioned table vyr.parcels (registration 7, row id
// pid): what a state of the shared model's read tree reads of it through this
// back-end's versioned read.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <string>

#include "pg_model_bed.h"
#include "stream/mss_version_sql.h"
#include "vyr/backend/version_sql.h"
#include "vyr/common/lineage_list.h"
#include "vyr/testing/version_tree_model.h"

namespace msstest {

class ParcelsModelBed : public PgModelBed {
 protected:
  // "pid:name" of every row the state reads, through the versioned read of kind 2.
  std::string view(const vyr::testing::ReadTreeView& v) {
    using U = std::u16string;
    DB_STATE_INFO s{};
    s.state_id = v.state;
    s.lineage_name = v.lineage_name;
    s.lineage_count = int32_t(v.ancestors.size());
    vyr::common::db_lineage_encode(v.ancestors.data(), s.lineage_count, &s.lineage_list);
    VYRWCHAR* lineage = nullptr;
    EXPECT_EQ(DB_state_lineage_string(inst_.get(), &s, nullptr, 0, &lineage, 0, 0, 0), 0);
    std::free(s.lineage_list);
    const U columns[2] = {u"pid", u"name"};
    const VYRWCHAR* names[2] = {columns[0].c_str(), columns[1].c_str()};
    DB_STATE_SELECT_TABLE entry{};
    entry.registration_id = 7;
    std::copy_n(u"v", 2, entry.alias);
    std::copy_n(u"pid", 4, entry.rowid_column);
    entry.column_count = 2;
    entry.columns = names;
    DB_STATE_SELECT ss{};
    ss.filter_type = 2;
    ss.table_count = 1;
    ss.tables = &entry;
    ss.state_id = v.state;
    ss.lineage_name = v.lineage_name;
    ss.lineage_text = lineage;
    U derived;
    const U table = W(db_name_ + ".vyr.parcels");
    EXPECT_EQ(vyr::sqlserver::db_versioned_table_sql(inst_.get(), nullptr, &ss, table.c_str(), 0, &derived), 0);
    std::free(lineage);
    return first_column("SELECT pid || ':' || name FROM " + N(derived.c_str()) + " ORDER BY pid, name");
  }
};

}  // namespace msstest
