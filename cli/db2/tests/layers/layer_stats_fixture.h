// An instance opened as GIS with the layer GIS.PARCELS (id 7, areas on SHAPE) cached and
// registered (id 12, row ids in OBJECTID), for the statistics and envelope cases: each
// case's statements read by the DB2 grammar and its script used up before the next.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../../../platform/shape/tests/fixtures.h"
#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "stream/db2_layer_query.h"
#include "stream/db2_version_sql.h"
#include "stream/edit_stream_fixture.h"
#include "vyr/backend/stream_query.h"
#include "vyr/backend/version_sql.h"
#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/logfile_record.h"
#include "vyr/reginfo.h"

namespace db2test {

// The head of DB2's envelope SELECT over the shapes of `q`.SHAPE, up to its FROM.
inline std::string envelope_head(const std::string& q) {
  const std::string shape = q + ".SHAPE))";
  return "SELECT min(DB2GSE.ST_MinX(" + shape + ",min(DB2GSE.ST_MinY(" + shape + ",max(DB2GSE.ST_MaxX(" + shape +
         ",max(DB2GSE.ST_MaxY(" + shape + ",min(DB2GSE.ST_MinZ(" + shape + ",max(DB2GSE.ST_MaxZ(" + shape + " FROM ";
}

// `n` double columns of an envelope SELECT's result.
inline void double_columns(int n) {
  for (int i = 0; i < n; ++i) scripted_db2().column(("C" + std::to_string(i)).c_str(), SQL_DOUBLE, 15, 0, true);
}

inline int32_t parcels_registration(void*, const VYRWCHAR* table, DB_REGINFO* out) {
  *out = DB_REGINFO{};
  const std::u16string name(table);
  if (name != u"GIS.PARCELS" && name != u"GIS.ROADS") return QO_TABLE_NOREGISTERED;
  out->registration_id = name == u"GIS.PARCELS" ? 12 : 20;
  out->object_flags = DB_REG_ROWID_COLUMN;
  vyr::core::wcopy(out->owner, DB_REGINFO_NAME_LEN, u"GIS");
  vyr::core::wcopy(out->table_name, DB_REGINFO_TABLE_LEN, name.substr(4));
  vyr::core::wcopy(out->rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  return 0;
}

// A log file of `table`'s rows in log-file pool table 5 under data id 41.
inline DB_LOGFILE_INFO pooled_log(const char16_t* table, int32_t registration) {
  DB_LOGFILE_INFO log{};
  vyr::core::wcopy(log.name, DB_LOG_NAME_LEN, u"GIS.SEL1");
  vyr::core::wcopy(log.table_name, DB_LOG_TABLE_LEN, table);
  vyr::core::wcopy(log.reginfo.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  log.registration_id = registration;
  log.pool_table = 5;
  log.data_id = 41;
  return log;
}

// GIS.PARCELS read in state 7 of lineage 5 under V12, the source predicate's values set
// as the server sets them.
struct VersionedParcelsRead {
  const VYRWCHAR* columns[2] = {u"OBJECTID", u"SHAPE"};
  DB_STATE_SELECT_TABLE entry{};
  DB_STATE_SELECT select{};
  explicit VersionedParcelsRead(DB_INSTANCE* inst) {
    entry.registration_id = 12;
    vyr::core::wcopy(entry.alias, DB_STATE_SELECT_ALIAS_LEN, u"V12");
    vyr::core::wcopy(entry.rowid_column, DB_STATE_SELECT_ALIAS_LEN, u"OBJECTID");
    entry.column_count = 2;
    entry.columns = columns;
    select.filter_type = 2;
    select.lineage_name = 5;
    select.state_id = 7;
    select.lineage_text =
        u"SELECT  l.lineage_id FROM VYR.state_lineages l WHERE l.lineage_name = ? AND l.lineage_id <= ?";
    select.table_count = 1;
    select.tables = &entry;
    DB_STATE_INFO state{};
    state.state_id = 7;
    state.lineage_name = 5;
    VYRWCHAR* lineage = nullptr;
    EXPECT_EQ(DB_state_lineage_string(inst, &state, nullptr, 0, &lineage, 1, 0, 4), 0);
    std::free(lineage);
  }
  // The derived table of entry `index` as the generator writes it (pinned by its own
  // tests), with `log` as the read's log file.
  std::string derived(DB_INSTANCE* inst, const DB_LOGFILE_INFO* log, int32_t index = 0) {
    DB_STATE_SELECT s = select;
    s.log = log;
    SQL_STRING text;
    db_sql_string_init(&text);
    EXPECT_EQ(vyr::db2::db_state_select_generate_sql(inst, nullptr, s, nullptr, u"GIS.PARCELS", u"GIS", index, &text),
              0);
    const std::string out = text.text ? vyr::core::narrow(text.text) : "";
    db_sql_string_free(&text);
    return out;
  }
  // The values its markers take in its text's order: the log file's data id, else the
  // source lineage's name and state in turn.
  static std::vector<std::string> values(const std::string& derived) {
    std::vector<std::string> out;
    bool name = true;
    for (size_t at = derived.find('?'); at != std::string::npos; at = derived.find('?', at + 1)) {
      if (at >= 18 && derived.substr(at - 18, 18) == "logfile_data_id = ") {
        out.push_back("41");
        continue;
      }
      out.push_back(name ? "5" : "7");
      name = !name;
    }
    return out;
  }
};

// GIS.PARCELS in the instance's layer cache, with the rights given.
inline void cache_parcels_layer(DB_INSTANCE* inst, QO_LAYER* layer, KxCoordRef* ref, int32_t privileges) {
  ASSERT_EQ(db_layer_cache_init(inst, 16), 0);
  parcels_layer(layer, ref, privileges);
  int16_t counter = 0;
  ASSERT_EQ(db_layer_cache_add_bulk(inst, layer, &counter), 0);
  db_layer_cache_end_bulk(inst);
}

class Db2LayerStatsTest : public Db2OpenTest {
 protected:
  void SetUp() override {
    open_as("GIS", u"gis");
    cache_parcels_layer(inst_, &layer_, ref_.ref, QO_PRIV_SELECT);
    inst_->common.hooks.registration_by_name_hook = parcels_registration;
    next_case();
  }
  void next_case() {
    std::string why;
    EXPECT_TRUE(vyr::cli::testing::db2_grammar_accepts(scripted_db2().statements(), &why)) << why;
    EXPECT_EQ(scripted_db2().faults(), "");
    scripted_db2().reset();
  }
  TestRef ref_;
  QO_LAYER layer_{};
};

}  // namespace db2test
