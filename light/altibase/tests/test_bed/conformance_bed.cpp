// The back-end conformance suite's Altibase: instances opened in direct-connect mode
// through the driver manager and the scripted ODBC driver, each open's identity and
// session user scripted. A light build keeps no shared state in the DBMS (its facts),
// so the cases on kept rows do not run here; the driver's faults fail the case.
#include <memory>

#include "connection/ab_instance.h"
#include "vyr/light/testing/light_conformance_bed.h"
#include "vyr_test_paths.h"

namespace {

void script_session(vyr::odbc::ScriptedOdbc& odbc, const char* user) {
  odbc.info(17, "ALTIBASE");    // SQL_DBMS_NAME
  odbc.info(18, "6.3.1.0.10");  // SQL_DBMS_VER
  odbc.expect("SELECT USER_NAME() FROM DUAL");
  odbc.row({user});
}

}  // namespace

std::unique_ptr<vyr::testing::BackendUnderTest> vyr::testing::make_backend_under_test() {
  return std::make_unique<lighttest::LightBackendUnderTest>(
      lighttest::LightBed{"Altibase", "vyrabbut", {"Altibase"}, VYR_DBMS_ALTIBASE, 13, false}, script_session,
      vyr_test_path(VYR_BACKEND_MANIFEST));
}
