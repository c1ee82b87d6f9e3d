// The back-end conformance suite's Teradata: instances opened in direct-connect mode
// through the driver manager and the scripted ODBC driver, each open's session queries
// scripted. A light build keeps no shared state in the DBMS (its facts), so the cases
// on kept rows do not run here; the driver's faults fail the case.
#include <memory>

#include "connection/td_instance.h"
#include "vyr/light/testing/light_conformance_bed.h"
#include "vyr_test_paths.h"

namespace {

// The session queries of every open, answered as a Teradata session in Teradata mode.
void script_session(vyr::odbc::ScriptedOdbc& odbc, const char* user) {
  odbc.info(18, "15.10.0103");  // SQL_DBMS_VER
  odbc.info(17, "Teradata");    // SQL_DBMS_NAME
  odbc.info(16, "vyrdb");       // SQL_DATABASE_NAME
  odbc.expect("SELECT CURRENT_USER");
  odbc.row({user});
  odbc.expect(" SELECT DefaultCharType  FROM dbc.UsersV u  WHERE u.UserName = CURRENT_USER");
  odbc.row({"2"});
  odbc.expect(" SELECT Transaction_Mode  FROM dbc.SessionInfoX s  WHERE s.UserName = CURRENT_USER");
  odbc.row({"T"});
}

}  // namespace

std::unique_ptr<vyr::testing::BackendUnderTest> vyr::testing::make_backend_under_test() {
  return std::make_unique<lighttest::LightBackendUnderTest>(
      lighttest::LightBed{"Teradata", "vyrtdbut", {"Teradata"}, VYR_DBMS_TERADATA, 10, true}, script_session,
      vyr_test_path(VYR_BACKEND_MANIFEST));
}
