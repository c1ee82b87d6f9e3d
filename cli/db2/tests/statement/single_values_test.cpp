// One number asked of DB2: the value read, a query without a row (-4, the value as it
// was), a missing table (-37), other failures as the extended error; and the VERSIONS
// index made only when the catalogue has none.
#include <string>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "statement/db2_single_values.h"
#include "vyr/errors.h"

namespace {

using db2test::scripted_db2;

constexpr const char* kCount = "SELECT COUNT(*) FROM GISDB.VYR.LAYERS WHERE LAYER_ID > 5";
constexpr const char* kIndexCount =
    "SELECT COUNT(*) FROM SYSCAT.INDEXES WHERE INDSCHEMA = 'VYR' AND INDNAME = 'VER_STATE_IX'";

class Db2SingleValues : public db2test::Db2OpenTest {
 protected:
  void SetUp() override { open_as("VYR", u"vyr"); }
};

// Each block scripts one answer and then makes one call, so value carries over from block to
// block.
TEST_F(Db2SingleValues, ANumberIsReadAndEachAnswerHasItsCode) {
  scripted_db2().expect(kCount);
  scripted_db2().on_connection(primary_);
  scripted_db2().column("1", SQL_INTEGER, 10, 0, false);
  scripted_db2().row({"42"});
  // Starting at -1 shows that the call wrote the 42; an answer of 0 alone would not prove it.
  int32_t value = -1;
  ASSERT_EQ(vyr::db2::db_fetch_int(inst_, vyr::core::widen(kCount), &value), 0);
  EXPECT_EQ(value, 42);

  scripted_db2().expect(kCount);
  scripted_db2().column("1", SQL_BIGINT, 19, 0, false);
  // 8589934592 is 2 to the 33rd, so its low 32 bits are all zero: a read cut to 32 bits would give
  // 0 and fail the check.
  scripted_db2().row({"8589934592"});
  int64_t wide = 0;
  ASSERT_EQ(vyr::db2::db_fetch_int64(inst_, vyr::core::widen(kCount), &wide), 0);
  EXPECT_EQ(wide, 8589934592);

  scripted_db2().expect(kCount);
  // The column is described but no row follows, so an empty result is told from a count of 0 by
  // its code.
  scripted_db2().column("1", SQL_INTEGER, 10, 0, false);
  value = 7;
  EXPECT_EQ(vyr::db2::db_fetch_int(inst_, vyr::core::widen(kCount), &value), QO_NO_MORE_ROWS);
  EXPECT_EQ(value, 7) << "no row leaves the value as it was";

  scripted_db2().expect("SELECT COUNT(*) FROM GISDB.VYR.GONE");
  // This failure comes at the prepare, the next one is scripted with fail; both must leave DB2's
  // own code in dbms_code.
  scripted_db2().fail_prepare("42S02", -204, "SQL0204N  \"VYR.GONE\" is an undefined name.");
  EXPECT_EQ(vyr::db2::db_fetch_int(inst_, u"SELECT COUNT(*) FROM GISDB.VYR.GONE", &value), QO_TABLE_NOEXIST);
  EXPECT_EQ(inst_->common.xerr.dbms_code, -204);

  scripted_db2().expect(kCount);
  scripted_db2().fail("57011", -904, "SQL0904N  Unsuccessful execution caused by an unavailable resource.");
  // -904 gets the general code as its answer, so only dbms_code still tells the cause.
  EXPECT_EQ(vyr::db2::db_fetch_int(inst_, vyr::core::widen(kCount), &value), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.code, QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, -904);
}

TEST_F(Db2SingleValues, TheVersionsIndexIsMadeOnlyWhereTheCatalogueHasNone) {
  for (const char* found : {"1", "0"}) {
    SCOPED_TRACE(found);
    scripted_db2().expect(kIndexCount);
    scripted_db2().on_connection(primary_);
    scripted_db2().column("1", SQL_INTEGER, 10, 0, false);
    scripted_db2().row({found});
    // The transaction log grows over both passes; the mark limits the check to what this pass
    // adds.
    const size_t mark = scripted_db2().transactions().size();
    if (std::string(found) == "0") {
      scripted_db2().expect("CREATE INDEX VYR.VER_STATE_IX ON GISDB.VYR.VERSIONS (STATE_ID)");
      scripted_db2().on_connection(primary_);
    }
    ASSERT_EQ(vyr::db2::db_versions_state_index_ensure(inst_), 0);
    // With "1" the count query alone ends no transaction; with "0" the CREATE INDEX is followed by
    // exactly one commit on the primary connection.
    EXPECT_EQ(scripted_db2().transactions().substr(mark),
              std::string(found) == "0" ? "commit " + std::to_string(primary_) + ";" : "");
  }
}

}  // namespace
