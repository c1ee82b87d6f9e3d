// An instance opened as GIS with one stream, for the edit streams' scripted cases: each
// case's statements read by the DB2 grammar and its script used up before the next.
#pragma once

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/shape/shape.h"
#include "vyr/reginfo.h"

namespace db2test {

// The SQLSTATEs an edit's prepare fails with and the codes the edit answers.
struct PrepareFailure {
  const char* state;
  int expected;
};
inline constexpr PrepareFailure kPrepareFailures[] = {
    {"42S02", QO_TABLE_NOEXIST}, {"42S22", QO_COLUMN_NOEXIST}, {"42601", QO_DB_IO_ERROR}};

// The layer GIS.PARCELS of areas on SHAPE, in reference `ref`, with the rights given.
inline void parcels_layer(QO_LAYER* l, KxCoordRef* ref, int32_t privileges) {
  l->layer_id = 7;
  l->privileges = privileges;
  l->eflags = KX_TYPE_AREA_FLAG;
  l->coordref = ref;
  vyr::core::wcopy(l->database_name, QO_LAYER_NAME_LEN, u"GISDB");
  vyr::core::wcopy(l->owner, QO_LAYER_NAME_LEN, u"GIS");
  vyr::core::wcopy(l->table_name, QO_LAYER_TABLE_LEN, u"PARCELS");
  vyr::core::wcopy(l->spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
}

class Db2EditStreamTest : public Db2OpenTest {
 protected:
  void SetUp() override {
    open_as("GIS", u"gis");
    DB_STREAM_OPTIONS options{};
    options.maxarraysize = 100;
    const DB_STREAM_CALLER caller{u"GIS", "1_1"};
    ASSERT_EQ(DB_stream_init(&s_, inst_, &caller, &options), 0);
    reg_.registration_id = 12;
    reg_.object_flags = DB_REG_ROWID_COLUMN;
    vyr::core::wcopy(reg_.owner, DB_REGINFO_NAME_LEN, u"GIS");
    vyr::core::wcopy(reg_.table_name, DB_REGINFO_TABLE_LEN, u"PARCELS");
    vyr::core::wcopy(reg_.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
    next_case();  // the open's statements
  }
  void TearDown() override {
    if (s_) {
      DB_stream_free(s_);
      std::free(s_);
    }
    Db2OpenTest::TearDown();
  }
  void next_case() {
    std::string why;
    EXPECT_TRUE(vyr::cli::testing::db2_grammar_accepts(scripted_db2().statements(), &why)) << why;
    EXPECT_EQ(scripted_db2().faults(), "");
    scripted_db2().reset();
  }
  // The next statement, on the primary connection.
  void expect_primary(const std::string& sql) {
    scripted_db2().expect(sql.c_str());
    scripted_db2().on_connection(primary_);
  }
  DB_STREAM* s_ = nullptr;
  DB_REGINFO reg_{};
};

}  // namespace db2test
