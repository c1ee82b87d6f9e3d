// The upkeep of Informix's pool of log-file tables over the scripted driver: a surplus
// table that no live connection holds retired and dropped, one held kept, a missing one
// made with its catalogue row in one unit of work on the primary connection (a failure
// rolls both back); names that are no pool table's passed over.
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
  // The administrator's DBTUNE keyword, read before the first table is made: no rows,
  // the build's own storage.
  void expect_keyword() {
    expect(
        "SELECT keyword, parameter_name, config_string FROM VYRSCRIPT:vyr.dbtune WHERE keyword = ? OR keyword = ? "
        "ORDER BY parameter_name");
    odbc_.binds({"LOGFILE_VYR", "LOGFILE_DEFAULTS"});
  }
  // Pool table n's statements on the primary connection up to its catalogue row.
  void expect_table(int n) {
    const std::string t = "VYRSCRIPT:vyr_vyr_logpool_" + std::to_string(n);
    const std::string ix = "vyr_vyr_logpool_" + std::to_string(n) + "_idx";
    expect(("CREATE TABLE " + t +
            " (  logfile_data_id INTEGER NOT NULL,  vyr_row_id      BIGINT NOT NULL) EXTENT SIZE 16 NEXT SIZE 16 "
            "LOCK MODE ROW")
               .c_str());
    expect(("CREATE INDEX " + ix + "1 ON " + t + " (logfile_data_id,vyr_row_id) FILLFACTOR 90").c_str());
    expect(("CREATE INDEX " + ix + "2 ON " + t + " (vyr_row_id) FILLFACTOR 90").c_str());
  }
  void expect_row(int n) {
    expect(("INSERT INTO VYRSCRIPT:vyr_vyr_logfile_pool (table_id) VALUES (" + std::to_string(n) + ")").c_str());
  }
  void expect_grant(int n) {
    expect(("GRANT SELECT, INSERT, UPDATE, DELETE ON VYRSCRIPT:vyr_vyr_logpool_" + std::to_string(n) + " TO PUBLIC")
               .c_str());
  }
  std::string ends(const std::string& what, int n) {
    std::string all;
    for (int i = 0; i < n; ++i) all += what + " " + std::to_string(first_) + ";";
    return all;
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

TEST_F(InformixLogPool, AMissingTableIsMadeWithItsRowInOneUnitOfWork) {
  expect_list({});
  expect_keyword();
  expect_table(1);
  // A row there already is no failure.
  expect_row(1);
  odbc_.fail("23000", -268, "Unique constraint (vyr.vyr_logfile_pool_pk) violated.");
  expect_grant(1);
  EXPECT_EQ(vyr::informix::db_update_logfile_pool(inst_, 1), 0) << odbc_.faults();
  // The table and its row committed together, then the grant.
  EXPECT_EQ(odbc_.transactions(), ends("commit", 2));
}

TEST_F(InformixLogPool, ThePoolIsBroughtToItsSize) {
  struct Case {
    const char* name;
    std::vector<const char*> present;
    int size;
    std::vector<int> made;
    std::vector<int> gone;
  };
  const Case cases[] = {
      {"at size", {"vyr_vyr_logpool_1", "vyr_vyr_logpool_2"}, 2, {}, {}},
      {"too small", {"vyr_vyr_logpool_2"}, 3, {1, 3}, {}},
      {"too large", {"vyr_vyr_logpool_1", "vyr_vyr_logpool_2", "vyr_vyr_logpool_3"}, 1, {}, {2, 3}},
      {"none wanted", {}, 0, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    odbc_.reset();
    expect_list(c.present);
    // Each surplus row is retired as it is found, before any table is dropped.
    for (int n : c.gone) {
      expect_holder(n, nullptr);
      expect(("DELETE FROM VYRSCRIPT:vyr_vyr_logfile_pool WHERE table_id = " + std::to_string(n)).c_str());
    }
    for (int n : c.gone) expect(("DROP TABLE VYRSCRIPT:vyr_vyr_logpool_" + std::to_string(n)).c_str());
    if (!c.made.empty()) expect_keyword();
    for (int n : c.made) {
      expect_table(n);
      expect_row(n);
      expect_grant(n);
    }
    EXPECT_EQ(vyr::informix::db_update_logfile_pool(inst_, c.size), 0) << odbc_.faults();
    EXPECT_EQ(odbc_.faults(), "");
    // Each retired row and dropped table commits; each made table commits once with its
    // row and once with its grant.
    EXPECT_EQ(odbc_.transactions(), ends("commit", int(2 * c.gone.size() + 2 * c.made.size())));
  }
}

TEST_F(InformixLogPool, AFailureWhileMakingATableTakesBackTableAndRow) {
  struct Case {
    const char* name;
    int failing;  // 0: the CREATE TABLE, 1 and 2: an index, 3: the catalogue row
    const char* sqlstate;
    int native;
    int rc;
  };
  const Case cases[] = {
      {"the table", 0, "HY000", -261, QO_LOG_SYSTEM_FAILURE},
      {"an index", 2, "HY000", -212, QO_LOG_SYSTEM_FAILURE},
      {"the row", 3, "42000", -273, QO_LOGS_NOT_ENABLED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    odbc_.reset();
    expect_list({"vyr_vyr_logpool_1"});
    expect_keyword();
    const std::string t = "VYRSCRIPT:vyr_vyr_logpool_2";
    const std::string statements[] = {
        "CREATE TABLE " + t +
            " (  logfile_data_id INTEGER NOT NULL,  vyr_row_id      BIGINT NOT NULL) EXTENT SIZE 16 NEXT SIZE 16 "
            "LOCK MODE ROW",
        "CREATE INDEX vyr_vyr_logpool_2_idx1 ON " + t + " (logfile_data_id,vyr_row_id) FILLFACTOR 90",
        "CREATE INDEX vyr_vyr_logpool_2_idx2 ON " + t + " (vyr_row_id) FILLFACTOR 90",
        "INSERT INTO VYRSCRIPT:vyr_vyr_logfile_pool (table_id) VALUES (2)"};
    for (int i = 0; i <= c.failing; ++i) expect(statements[i].c_str());
    odbc_.fail(c.sqlstate, c.native, "Refused.");
    // Nothing after the failure: no later table, no grant.
    EXPECT_EQ(vyr::informix::db_update_logfile_pool(inst_, 3), c.rc);
    EXPECT_EQ(odbc_.faults(), "");
    EXPECT_EQ(odbc_.transactions(), ends("rollback", 1));
  }
}

TEST_F(InformixLogPool, AFailedListingEndsTheUpkeep) {
  expect(kList);
  odbc_.fail("42000", -272, "No SELECT permission.");
  EXPECT_EQ(vyr::informix::db_update_logfile_pool(inst_, 1), QO_DB_IO_ERROR);
}

}  // namespace
