// The upkeep of Informix's pool of log-file tables over the scripted driver: a surplus
// table that no live connection holds retired and dropped, one held kept, a missing one
// made with its catalogue row; names that are no pool table's passed over.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/ifx_instance.h"
#include "../ifx_scripted.h"
#include "logfile/ifx_log.h"
#include "vyr/errors.h"

namespace {

constexpr const char* kList =
    "SELECT TABNAME FROM SYSTABLES WHERE OWNER = LOWER('vyr') AND TABNAME LIKE 'vyr\\_vyr\\_logpool\\_%' ESCAPE '\\'";

class InformixLogPool : public ifxtest::ScriptedEngine {
 protected:
  void expect_list(const std::vector<const char*>& names) {
    expect(kList);
    odbc_.column("TABNAME", SQL_VARCHAR, 128, 0, false);
    for (const char* n : names) odbc_.row({n});
  }
  void expect_holder(int n, const char* holder) {
    expect(("SELECT vyr_id FROM VYRSCRIPT:vyr_vyr_logfile_pool WHERE table_id = " + std::to_string(n) +
            " AND vyr_id IN (SELECT vyr_id FROM VYRSCRIPT:vyr.process_information) ")
               .c_str());
    odbc_.column("VYR_ID", SQL_INTEGER, 10, 0, true);
    if (holder) odbc_.row({holder});
  }
  // The data tables are made on the secondary connection.
  void secondary(const char* sql) {
    odbc_.expect(sql);
    odbc_.on_connection(first_ + 1);
  }
};

TEST_F(InformixLogPool, ASurplusTableGoesUnlessALiveConnectionHoldsIt) {
  expect_list({"vyr_vyr_logpool_1", "vyr_vyr_logpool_2", "vyr_vyr_logpool_3", "vyr_vyr_logpool_3x"});
  expect_holder(2, nullptr);
  expect("DELETE FROM VYRSCRIPT:vyr_vyr_logfile_pool WHERE table_id = 2");
  expect_holder(3, "55");
  expect("DROP TABLE VYRSCRIPT:vyr_vyr_logpool_2");
  EXPECT_EQ(vyr::informix::db_update_logfile_pool(inst_, 1), 0) << odbc_.faults();
}

TEST_F(InformixLogPool, AMissingTableIsMadeWithItsRow) {
  expect_list({});
  // No DBTUNE rows of the administrator's: the build's own storage.
  expect(
      "SELECT keyword, parameter_name, config_string FROM VYRSCRIPT:vyr.dbtune WHERE keyword = ? OR keyword = ? "
      "ORDER BY parameter_name");
  odbc_.binds({"LOGFILE_VYR", "LOGFILE_DEFAULTS"});
  secondary(
      "CREATE TABLE VYRSCRIPT:vyr_vyr_logpool_1 (  logfile_data_id INTEGER NOT NULL,  vyr_row_id      BIGINT NOT "
      "NULL) EXTENT SIZE 16 NEXT SIZE 16 LOCK MODE ROW");
  secondary("CREATE INDEX vyr_vyr_logpool_1_idx1 ON VYRSCRIPT:vyr_vyr_logpool_1 (logfile_data_id,vyr_row_id) FILLFACTOR 90");
  secondary("CREATE INDEX vyr_vyr_logpool_1_idx2 ON VYRSCRIPT:vyr_vyr_logpool_1 (vyr_row_id) FILLFACTOR 90");
  expect("GRANT SELECT, INSERT, UPDATE, DELETE ON VYRSCRIPT:vyr_vyr_logpool_1 TO PUBLIC");
  // A row there already is no failure.
  expect("INSERT INTO VYRSCRIPT:vyr_vyr_logfile_pool (table_id) VALUES (1)");
  odbc_.fail("23000", -268, "Unique constraint (vyr.vyr_logfile_pool_pk) violated.");
  EXPECT_EQ(vyr::informix::db_update_logfile_pool(inst_, 1), 0) << odbc_.faults();
}

TEST_F(InformixLogPool, AFailedListingEndsTheUpkeep) {
  expect(kList);
  odbc_.fail("42000", -272, "No SELECT permission.");
  EXPECT_EQ(vyr::informix::db_update_logfile_pool(inst_, 1), QO_DB_IO_ERROR);
}

}  // namespace
