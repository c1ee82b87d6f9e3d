// One value read by a query of its own (32 and 64 bits, NULL, no row, a missing table,
// another failure) and the plan trace switch, on the primary connection.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "connection/ifx_single_values.h"
#include "../ifx_scripted.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

namespace {

using vyr::informix::db_analyze_sql;
using vyr::informix::db_fetch_int;
using vyr::informix::db_fetch_int64;

// Reads single values and switches the plan trace on an instance that is already open. Each case
// first queues the statement with its column and row, or with its failure, and then makes the call
// that uses it up. Besides the return code, the tests look at the output variable, the extended
// error in inst_->common.xerr, the log and the transactions.
class InformixSingleValues : public ifxtest::Scripted {
 protected:
  void SetUp() override {
    Scripted::SetUp();
    open_ready();
  }
};

TEST_F(InformixSingleValues, TheFirstColumnOfTheFirstRowIsRead) {
  odbc_.expect("SELECT COUNT(*) FROM vyr.layers");
  // first_ is the number of the primary connection, so the query would not match if it were sent
  // on the autonomous one.
  odbc_.on_connection(first_);
  odbc_.column("(count(*))", SQL_INTEGER, 10, 0, false);
  odbc_.row({"12"});
  int32_t n = -1;
  EXPECT_EQ(db_fetch_int(inst_, u"SELECT COUNT(*) FROM vyr.layers", &n), 0);
  EXPECT_EQ(n, 12);

  // A value above 2^32 keeps every bit; a NULL reads as 0.
  odbc_.expect("SELECT MAX(objectid) FROM ann.parcels");
  odbc_.column("(max)", SQL_BIGINT, 19, 0, true);
  // Cut to 32 bits this would read as 6000000000 - 4294967296 = 1705032704.
  odbc_.row({"6000000000"});
  int64_t big = -1;
  EXPECT_EQ(db_fetch_int64(inst_, u"SELECT MAX(objectid) FROM ann.parcels", &big), 0);
  EXPECT_EQ(big, 6000000000LL);
  odbc_.expect("SELECT MAX(objectid) FROM ann.parcels");
  odbc_.column("(max)", SQL_BIGINT, 19, 0, true);
  odbc_.row({nullptr});
  EXPECT_EQ(db_fetch_int64(inst_, u"SELECT MAX(objectid) FROM ann.parcels", &big), 0);
  // The variable still held 6000000000 from the read before, so the 0 was written for the NULL and
  // was not there by chance.
  EXPECT_EQ(big, 0);
  EXPECT_EQ(odbc_.transactions(), "") << "a read commits nothing";
}

TEST_F(InformixSingleValues, NoRowLeavesTheValueAndFailuresAreTheExtendedError) {
  odbc_.expect("SELECT a FROM t1 WHERE b = 2");
  odbc_.column("a", SQL_INTEGER, 10, 0, false);
  int32_t n = 7;
  EXPECT_EQ(db_fetch_int(inst_, u"SELECT a FROM t1 WHERE b = 2", &n), QO_NO_MORE_ROWS);
  EXPECT_EQ(n, 7);
  // Finding no row is reported by the return code alone; the extended error stays clear, unlike in
  // the failures below.
  EXPECT_EQ(inst_->common.xerr.code, 0);

  odbc_.expect("SELECT a FROM no_such_table");
  // This failure comes when the statement is prepared, the -244 below when it is run. Both must
  // reach the extended error and leave the variable at 7.
  odbc_.fail_prepare("S0002", -206, "The specified table (no_such_table) is not in the database.");
  EXPECT_EQ(db_fetch_int(inst_, u"SELECT a FROM no_such_table", &n), QO_TABLE_NOEXIST);
  EXPECT_EQ(inst_->common.xerr.dbms_code, -206);
  EXPECT_EQ(n, 7);

  odbc_.expect("SELECT a FROM t1");
  odbc_.fail("HY000", -244, "Could not do a physical-order read to fetch next row.");
  int64_t big = 7;
  EXPECT_EQ(db_fetch_int64(inst_, u"SELECT a FROM t1", &big), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, -244);
  EXPECT_EQ(big, 7);
  // A null instance and a null output give the same code, and no statement is queued for either
  // call.
  EXPECT_EQ(db_fetch_int(nullptr, u"SELECT 1", &n), QO_INVALID_POINTER);
  EXPECT_EQ(db_fetch_int(inst_, u"SELECT 1", nullptr), QO_INVALID_POINTER);
}

TEST_F(InformixSingleValues, ThePlanTraceSwitchesOnAndOffAndItsFailureIsLogged) {
  odbc_.expect("SET EXPLAIN ON");
  odbc_.on_connection(first_);
  EXPECT_EQ(db_analyze_sql(inst_, true), 0);
  odbc_.expect("SET EXPLAIN OFF");
  EXPECT_EQ(db_analyze_sql(inst_, false), 0);
  EXPECT_NE(log_text().find("SQL Trace Facility On..."), std::string::npos);
  EXPECT_NE(log_text().find("SQL Trace Facility Off..."), std::string::npos);

  odbc_.expect("SET EXPLAIN ON");
  odbc_.fail("42000", -201, "A syntax error has occurred.");
  // The failed switch has to show up in three places: the return code, the extended error with
  // -201 and the log.
  EXPECT_EQ(db_analyze_sql(inst_, true), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, -201);
  EXPECT_NE(log_text().find(" error in db_analyze_sql("), std::string::npos);
  // Neither the switches nor the failure may commit or roll back what the caller has under way.
  EXPECT_EQ(odbc_.transactions(), "");
}

}  // namespace
