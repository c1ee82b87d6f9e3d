// The back-end conformance suite's Teradata: instances opened in direct-connect mode
// through the driver manager and the scripted ODBC driver, each open's session queries
// scripted. A light build keeps no shared state in the DBMS (its facts), so the cases
// on kept rows do not run here; the driver's faults fail the case.
#include <memory>

#include "connection/td_instance.h"
#include "vyr/light/testing/light_conformance_bed.h"
#include "td_bed_session.h"
#include "vyr_test_paths.h"

std::unique_ptr<vyr::testing::BackendUnderTest> vyr::testing::make_backend_under_test() {
  return std::make_unique<lighttest::LightBackendUnderTest>(
      lighttest::LightBed{"Teradata", "vyrtdbut", {"Teradata"}, VYR_DBMS_TERADATA, 10, true}, tdbed::script_session,
      vyr_test_path(VYR_BACKEND_MANIFEST));
}
