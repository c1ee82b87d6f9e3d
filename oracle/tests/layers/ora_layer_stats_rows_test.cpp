// The stored statistics row of a layer over the scripted client: read for the base
// table and a version with their empty ranges, written through the package's record
// with the feature total bound as 64-bit and empty ranges as NULL, and deleted.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "layers/ora_layer_stats_rows.h"
#include "vyr/backend/statistics.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/testing/early_second.h"

namespace {

using namespace vyr::ora;

// Drives the read, insert, update and delete calls for a layer's statistics row against a scripted
// client that holds the expected statement text, the expected binds and the answers to give. A
// scenario queues its expectations, makes the call, compares the return code and the error record,
// and then asks the script for faults. The loops reset the script between scenarios so that no
// expectation leaks into the next one. The fixture's instance supplies the schema written before
// the table and package names and the clock offset that goes into the time stamp.
const char* kStatsSelect =
    "SELECT minx, miny, maxx, maxy, minz, maxz, minm, maxm, total_features, total_points, last_analyzed FROM "
    "VYR.vyr_layer_stats WHERE layer_id = 7";
// The block's own handler turns an Oracle error raised inside the package into the outputs
// :sql_code and :error_string, so to the client the execution succeeds. Only an error outside the
// handler, such as a block that doesn't compile, reaches the client as a failed call. The tests
// below cover both routes.
const char* kStatsEnd =
    " :sql_code := VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := "
    "SQLERRM; END;";

// Insert and update send the same block apart from the procedure name, which is spliced in before
// the argument. The assignments run minz, minm, maxz, maxm, and the expected bind list further
// down keeps that order.
std::string stats_block(const char* proc) {
  return std::string("DECLARE layer_stats  VYR.layer_stats_util.layer_stats_record_t; BEGIN /* Wendal plsql */ "
                     "layer_stats.layer_id := :layer_id; layer_stats.version_id := :version_id; layer_stats.minx := "
                     ":minx; layer_stats.miny := :miny; layer_stats.maxx := :maxx; layer_stats.maxy := :maxy; "
                     "layer_stats.minz := :minz; layer_stats.minm := :minm; layer_stats.maxz := :maxz; "
                     "layer_stats.maxm := :maxm; layer_stats.total_features := :total_features; "
                     "layer_stats.total_points := :total_points; layer_stats.last_analyzed := :last_analyzed; "
                     "VYR.layer_stats_util.") +
         proc + " (layer_stats);" + kStatsEnd;
}

// Gives the text that the script prints for a date bind. The conversion uses the process's time
// zone, so the expectation holds in whatever zone the test runs.
std::string local_date(int64_t seconds) {
  const std::time_t t = std::time_t(seconds);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

class OraLayerStatsRowsTest : public vyr::ora::testing::OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.current_user = u"GIS";
    inst.schema_name = u"VYR";
    // Not zero on purpose: a stamp taken from the client's clock alone would miss the expected
    // value by 3600 seconds.
    inst.clock_offset = 3600;  // the DBMS's clock an hour ahead, known
  }
  // Follows the order of the select list. LAST_ANALYZED is described as a number too, which does
  // no harm here because the rows give it as null.
  void describe_columns() {
    for (const char* c : {"MINX", "MINY", "MAXX", "MAXY", "MINZ", "MAXZ", "MINM", "MAXM", "TOTAL_FEATURES",
                          "TOTAL_POINTS", "LAST_ANALYZED"})
      script.column(c, SQLT_NUM, 22, 38, 8);
  }
};

// Versions 0 and -1 both ask for the row whose version_id is NULL, yet the result carries the
// version as the caller passed it, so -1 comes back as -1.
TEST_F(OraLayerStatsRowsTest, ReadWithEmptyRanges) {
  struct Case {
    const char* what;
    int32_t version;
    const char* where;
    std::vector<const char*> row;  // empty: no row
    double minz, maxz, minm, maxm;
    // The first case uses 3000000000, above the 32-bit limit of 2147483647, so a total fetched
    // into 32 bits would fail the comparison.
    int64_t features;
  } cases[] = {
      {"the base table, both ranges held", 0, " AND version_id IS NULL",
       {"1", "2", "30", "40", "-5", "5", "0", "100", "3000000000", "12", nullptr}, -5, 5, 0, 100, 3000000000LL},
      {"a version, no measures", 4, " AND version_id = 4",
       {"1", "2", "30", "40", "-5", "5", nullptr, nullptr, "9", "12", nullptr}, -5, 5, DB_ENVELOPE_EMPTY_MIN,
       DB_ENVELOPE_EMPTY_MAX, 9},
      {"no row", -1, " AND version_id IS NULL", {}, DB_ENVELOPE_EMPTY_MIN, DB_ENVELOPE_EMPTY_MAX,
       DB_ENVELOPE_EMPTY_MIN, DB_ENVELOPE_EMPTY_MAX, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    script.expect((std::string(kStatsSelect) + c.where).c_str());
    describe_columns();
    if (!c.row.empty()) script.row(c.row);
    OraLayerStatsRow r;
    // A leftover value that the call must overwrite. In the case without a row the total has to
    // come back as 0, not 77.
    r.total_features = 77;
    ASSERT_EQ(db_get_layer_stats(&inst, 7, c.version, &r), 0);
    EXPECT_EQ(r.layer_id, 7);
    EXPECT_EQ(r.version_id, c.version);
    if (c.row.empty()) {
      EXPECT_EQ(r.minx, DB_ENVELOPE_EMPTY_MIN);
      EXPECT_EQ(r.maxy, DB_ENVELOPE_EMPTY_MAX);
    } else {
      EXPECT_EQ(r.minx, 1);
      EXPECT_EQ(r.maxy, 40);
      EXPECT_EQ(r.total_points, 12);
    }
    EXPECT_EQ(r.minz, c.minz);
    EXPECT_EQ(r.maxz, c.maxz);
    EXPECT_EQ(r.minm, c.minm);
    EXPECT_EQ(r.maxm, c.maxm);
    EXPECT_EQ(r.total_features, c.features);
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
  script.expect((std::string(kStatsSelect) + " AND version_id IS NULL").c_str());
  describe_columns();
  script.fail_execution(1, 942, "ORA-00942: table or view does not exist");
  OraLayerStatsRow r;
  EXPECT_EQ(db_get_layer_stats(&inst, 7, 0, &r), QO_DB_IO_ERROR);
  EXPECT_EQ(inst.common.xerr.dbms_code, 942);
  // After a failed read the caller still finds the empty range here, so the row can't be mistaken
  // for an extent.
  EXPECT_EQ(r.minx, DB_ENVELOPE_EMPTY_MIN);
  EXPECT_NE(log_text().find("db_get_layer_stats() Fetch Error(942)"), std::string::npos);
  EXPECT_EQ(script.faults(), "");
}

// Insert and update: the record's fields bound by name, the feature total as 64-bit,
// an empty z or m range as NULL, the base version as NULL, the DBMS's time stamped.
TEST_F(OraLayerStatsRowsTest, WrittenAsThePackagesRecord) {
  struct Case {
    const char* what;
    const char* proc;
    bool update;
    int32_t version;
    // Each flag steers two things at once: whether the row gets a real or an empty range, and
    // whether the expected binds show numbers or <null>.
    bool z, m;
    // The code that the block hands back. A package error of -20005 becomes the return value -5,
    // while -1400 becomes the general I/O error.
    const char* sql_code;
    int rc;
  } cases[] = {
      {"insert of the base table with both ranges", "insert_layer_stats", false, 0, true, true, "0", 0},
      {"update of a version without measures", "update_layer_stats", true, 3, true, false, "0", 0},
      {"insert without z or m; the package refuses", "insert_layer_stats", false, 2, false, false, "-20005", -5},
      {"update with an Oracle code from the package", "update_layer_stats", true, 0, true, true, "-1400",
       QO_DB_IO_ERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OraLayerStatsRow r;
    r.layer_id = 7;
    r.version_id = c.version;
    // Fractions such as 1.5 and 40.25 are exact in binary, so their printed bind text is stable.
    r.minx = 1.5, r.miny = 2, r.maxx = 30, r.maxy = 40.25;
    r.minz = c.z ? -5 : DB_ENVELOPE_EMPTY_MIN, r.maxz = c.z ? 5 : DB_ENVELOPE_EMPTY_MAX;
    r.minm = c.m ? 0 : DB_ENVELOPE_EMPTY_MIN, r.maxm = c.m ? 100 : DB_ENVELOPE_EMPTY_MAX;
    r.total_features = 5000000000LL;
    r.total_points = 123;
    // The stamp is the local time of the DBMS's clock: the call starts early in a second, and
    // a second passing during it all the same changes the stamp, so such a run is repeated.
    for (int attempt = 0;; ++attempt) {
      const int64_t before = int64_t(vyr::testing::start_early_in_a_second());
      script.expect(stats_block(c.proc).c_str());
      const std::string version = c.version > 0 ? std::to_string(c.version) : "<null>";
      script.binds({":layer_id 3/4=7", ":version_id 3/4=" + version, ":minx 4/8=1.5", ":miny 4/8=2", ":maxx 4/8=30",
                    ":maxy 4/8=40.25", c.z ? ":minz 4/8=-5" : ":minz 4/8=<null>",
                    c.m ? ":minm 4/8=0" : ":minm 4/8=<null>", c.z ? ":maxz 4/8=5" : ":maxz 4/8=<null>",
                    c.m ? ":maxm 4/8=100" : ":maxm 4/8=<null>", ":total_features 3/8=5000000000",
                    ":total_points 3/4=123", ":last_analyzed 12/7=" + local_date(before + 3600), ":sql_code 3/4=0",
                    ":error_string 5/1024="});
      // The bind list above shows the values going in, 0 and an empty string. This sets what the
      // block leaves in them afterwards.
      script.output(":sql_code", c.sql_code);
      if (std::string(c.sql_code) != "0") script.output(":error_string", "ORA-20005: layer stats row missing");
      const int rc = c.update ? db_sp_layer_stats_def_update(&inst, &r) : db_sp_layer_stats_def_insert(&inst, &r);
      // Stands before the checks of the result, so a run that crossed into the next second is
      // dropped without recording a failure.
      if (int64_t(std::time(nullptr)) != before && attempt < 3) {
        script.discard();
        continue;
      }
      EXPECT_EQ(rc, c.rc);
      if (c.rc == -5) {
        // A refusal by the package leaves the DBMS code at 0 and puts its words in the error text.
        // An Oracle code is kept with SQLCODE's minus sign, as the -1400 case shows.
        EXPECT_EQ(inst.common.xerr.dbms_code, 0);
        EXPECT_EQ(vyr::core::narrow(inst.common.xerr.message),
                  "Error executing stored procedure VYR.layer_stats_util.insert_layer_stats");
        EXPECT_EQ(vyr::core::narrow(inst.common.xerr.text), "ORA-20005: layer stats row missing");
      }
      if (c.rc == QO_DB_IO_ERROR) EXPECT_EQ(inst.common.xerr.dbms_code, -1400);
      EXPECT_EQ(script.faults(), "");
      // Neither count can be negative, so a sum of 0 proves both are 0: ending the transaction
      // stays with the caller.
      EXPECT_EQ(script.counts().commits + script.counts().rollbacks, 0);
      script.reset();
      break;
    }
  }
}

TEST_F(OraLayerStatsRowsTest, Deleted) {
  const std::string block =
      std::string("BEGIN /* Wendal plsql */ VYR.layer_stats_util.delete_layer_stats (:layer_id, :version_id);") +
      kStatsEnd;
  // Version 0 stands for the base table and is bound as NULL, while 6 is bound as itself.
  for (int32_t version : {0, 6}) {
    SCOPED_TRACE(version);
    script.expect(block.c_str());
    script.binds({":layer_id 3/4=7", ":version_id 3/4=" + (version ? std::to_string(version) : std::string("<null>")),
                  ":sql_code 3/4=0", ":error_string 5/1024="});
    script.output(":sql_code", "0");
    EXPECT_EQ(db_sp_layer_stats_def_delete(&inst, 7, version), 0);
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
  script.expect(block.c_str());
  script.binds({":layer_id 3/4=7", ":version_id 3/4=<null>", ":sql_code 3/4=0", ":error_string 5/1024="});
  // Here the block itself is rejected, so no output is set and the code arrives from the client as
  // positive 6550, unlike the negative SQLCODE values above.
  script.fail(6550, "ORA-06550: line 1, column 7: PLS-00201: identifier must be declared");
  EXPECT_EQ(db_sp_layer_stats_def_delete(&inst, 7, 0), QO_DB_IO_ERROR);
  EXPECT_EQ(inst.common.xerr.dbms_code, 6550);
  EXPECT_EQ(script.faults(), "");
}

}  // namespace
