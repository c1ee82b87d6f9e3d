// The repair tools' statements: a statement that ran, or touched no row, is a success
// with its rows counted; a refusal of any kind (a missing table, a duplicate, no right)
// is a failure, logged and reported with the extended error.
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "instance/db2_repair_sql.h"
#include "vyr/errors.h"

namespace {

using db2test::scripted_db2;

// The statement as the driver receives it. The calls below pass the same text in wide characters,
// so the two spellings must be changed together.
constexpr const char* kRepair = "DELETE FROM GISDB.VYR.STATE_LINEAGES WHERE lineage_name = 12";

class Db2RepairSql : public db2test::Db2OpenTest {
 protected:
  void SetUp() override { open_as("VYR", u"vyr"); }
};

TEST_F(Db2RepairSql, OnlyAStatementThatRanCountsAsARepair) {
  // Starts at -1, a count no statement here gives, so the 3 must come from the call.
  int64_t rows = -1;
  scripted_db2().expect(kRepair);
  scripted_db2().row_count(3);
  size_t mark = scripted_db2().transactions().size();
  ASSERT_EQ(vyr::db2::db_execute_repair_sql(inst_, u"DELETE FROM GISDB.VYR.STATE_LINEAGES WHERE lineage_name = 12", 1,
                                            u"lineage rows of state 12", nullptr, &rows),
            0);
  EXPECT_EQ(rows, 3);
  EXPECT_EQ(scripted_db2().transactions().substr(mark), "commit " + std::to_string(primary_) + ";");
  scripted_db2().expect(kRepair);
  // A repair that finds nothing to delete is still a success: it returns 0 with a count of 0.
  scripted_db2().row_count(0);
  // The description is empty and the report null, and the statement runs all the same.
  ASSERT_EQ(vyr::db2::db_execute_repair_sql(inst_, u"DELETE FROM GISDB.VYR.STATE_LINEAGES WHERE lineage_name = 12", 2,
                                            u"", nullptr, &rows),
            0);
  EXPECT_EQ(rows, 0);

  struct Refusal {
    const char* sqlstate;
    int native;
  };
  // Four different refusals, all expected to end in the same QO_DB_IO_ERROR. Elsewhere -204 or
  // -206 may be a usable answer, but a repair that met one has repaired nothing.
  for (const Refusal& r : {Refusal{"42S02", -204}, Refusal{"23505", -803}, Refusal{"42501", -551},
                           Refusal{"42S22", -206}}) {
    SCOPED_TRACE(r.sqlstate);
    scripted_db2().expect(kRepair);
    scripted_db2().fail(r.sqlstate, r.native, "refused");
    // A temporary file takes the report, so that what was written can be read back and checked.
    std::FILE* report = std::tmpfile();
    mark = scripted_db2().transactions().size();
    EXPECT_EQ(vyr::db2::db_execute_repair_sql(inst_, u"DELETE FROM GISDB.VYR.STATE_LINEAGES WHERE lineage_name = 12",
                                              1, u"lineage rows of state 12", report, &rows),
              QO_DB_IO_ERROR);
    EXPECT_EQ(rows, 0);
    // The log has no entry at all, so a refusal brings no rollback from this call either.
    EXPECT_EQ(scripted_db2().transactions().substr(mark), "") << "nothing committed";
    // The same stream was just written to, and C requires a repositioning before it may be read.
    // It also brings the reading back to the start.
    std::rewind(report);
    char text[512] = {};
    // Reads at most 511 bytes. The string is then built from the count read, so it does not depend
    // on a terminator.
    const size_t n = std::fread(text, 1, sizeof text - 1, report);
    std::fclose(report);
    const std::string written(text, n);
    EXPECT_NE(written.find("Execute Immediate error"), std::string::npos) << written;
    EXPECT_NE(written.find("lineage rows of state 12"), std::string::npos) << written;
    // The driver's message must stand indented on the line after the heading.
    EXPECT_NE(written.find("EXTENDED ERROR:\n  refused"), std::string::npos) << written;
  }
}

}  // namespace
