// The stored statistics row of a layer per version, and the column-registry rewrite's
// values per column type.
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "../layer_rows_script.h"
#include "layers/mss_layer_stats_rows.h"
#include "vyr/backend/statistics.h"
#include "vyr/column_def.h"
#include "vyr/core/wstring.h"

namespace {

using msstest::Scripted;
using namespace vyr::sqlserver;

using MssLayerStatsRows = Scripted;


// A version of 0 asks for the base row, which is looked up with version_id IS NULL; a version such
// as 5 goes into the statement as a number.
TEST_F(MssLayerStatsRows, BaseAndVersionRows) {
  open_ready();
  const std::string head =
      "SELECT minx, miny, maxx, maxy, minz, maxz, minm, maxm, total_features, total_points, last_analyzed FROM "
      "gisdb.vyr.VYR_layer_stats WHERE layer_id = 12";
  odbc_.expect((head + " AND version_id IS NULL").c_str());
  msstest::describe_layer_stats_columns(odbc_);
  // no z range, an m range
  odbc_.row({"1", "2", "3", "4", nullptr, nullptr, "-5", "50", "5000000000", "20", "1700000000"});
  MSS_LAYER_STATS_ROW st;
  ASSERT_EQ(db_get_layer_stats(inst_, 12, 0, &st), 0);
  EXPECT_EQ(st.maxy, 4);
  // The NULL minz and maxz come back as the empty-range constants rather than as 0, which would
  // pass for a real extent.
  EXPECT_EQ(st.minz, DB_ENVELOPE_EMPTY_MIN);
  EXPECT_EQ(st.maxz, DB_ENVELOPE_EMPTY_MAX);
  EXPECT_EQ(st.minm, -5);
  EXPECT_EQ(st.maxm, 50);
  // Five billion does not fit in 32 bits, so this fails if the count is narrowed on the way.
  EXPECT_EQ(st.total_features, 5000000000LL);
  EXPECT_EQ(st.last_analyzed, 1700000000);

  odbc_.expect((head + " AND version_id = 5 ").c_str());
  msstest::describe_layer_stats_columns(odbc_);
  // Columns are described but no row is scripted, so the empty result must give QO_NO_STATISTICS.
  // The same record is passed again on purpose: its minx of 1 from the base row must be gone
  // afterwards.
  EXPECT_EQ(db_get_layer_stats(inst_, 12, 5, &st), QO_NO_STATISTICS);
  EXPECT_EQ(st.version_id, 5);
  EXPECT_EQ(st.minx, DB_ENVELOPE_EMPTY_MIN) << "the record starts empty";
}

TEST_F(MssLayerStatsRows, RegistryRewritePerColumnType) {
  open_ready();
  const char* call =
      "{ call gisdb.vyr.VYR_col_registry_def_update (?, ?, ?, ?, ?, ?, ?, ?, ?, ?,?) }";
  struct Case {
    int32_t type;
    const char* bound;
  };
  // Every case passes size 38, 8 digits and layer 12, and the type decides which are bound: a
  // double keeps size and digits, an integer the size alone, a blob neither, and only a shape
  // binds the layer id, as value 10. Value 4 is the record's column name, value 11 the name passed
  // separately.
  const Case cases[] = {
      {DB_CT_DOUBLE, "1=gisdb;2=PARCELS;3=EDITOR1;4=AREA2;5=4;6=38;7=8;8=<null>;9=1;10=<null>;11=AREA;"},
      {DB_CT_SHAPE, "1=gisdb;2=PARCELS;3=EDITOR1;4=AREA2;5=8;6=<null>;7=<null>;8=<null>;9=1;10=12;11=AREA;"},
      {DB_CT_BLOB, "1=gisdb;2=PARCELS;3=EDITOR1;4=AREA2;5=6;6=<null>;7=<null>;8=<null>;9=1;10=<null>;11=AREA;"},
      {DB_CT_INTEGER, "1=gisdb;2=PARCELS;3=EDITOR1;4=AREA2;5=2;6=38;7=<null>;8=<null>;9=1;10=<null>;11=AREA;"},
  };
  for (const Case& c : cases) {
    DB_COLUMN_REGINFO e{};
    vyr::core::wcopy(e.database_name, DB_REGINFO_NAME_LEN, u"gisdb");
    vyr::core::wcopy(e.owner, DB_REGINFO_NAME_LEN, u"EDITOR1");
    vyr::core::wcopy(e.table_name, DB_REGINFO_TABLE_LEN, u"PARCELS");
    vyr::core::wcopy(e.column_name, DB_COLREG_COLUMN_LEN, u"AREA2");
    e.vyr_type = c.type, e.column_size = 38, e.decimal_digits = 8, e.object_flags = 1;
    const size_t before = odbc_.params_log().size();
    odbc_.expect(call);
    msstest::binds_log(odbc_, std::string(c.bound) + "\n");
    ASSERT_EQ(db_col_registry_def_update(inst_, &e, 12, u"AREA"), 0) << c.type;
    // Comparing the whole added log, not searching in it, also shows that the procedure ran once.
    EXPECT_EQ(odbc_.params_log().substr(before), std::string(c.bound) + "\n") << c.type;
  }
  DB_COLUMN_REGINFO other{};
  other.vyr_type = DB_CT_OTHER;
  // No statement is scripted here, as the type is refused.
  EXPECT_EQ(db_col_registry_def_update(inst_, &other, 0, u"AREA"), QO_INVALID_DATA_TYPE);
}

}  // namespace
