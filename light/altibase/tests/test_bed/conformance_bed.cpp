// The back-end conformance suite's Altibase: instances opened in direct-connect mode
// through the driver manager and the scripted ODBC driver, each open's identity and
// session user scripted. A light build keeps no shared state in the DBMS (its facts),
// so the cases on kept rows do not run here; the driver's faults fail the case.
#include <memory>

#include "connection/ab_instance.h"
#include "vyr/light/testing/scripted_backend_under_test.h"
#include "ab_bed_session.h"
#include "vyr_test_paths.h"

std::unique_ptr<vyr::testing::BackendUnderTest> vyr::testing::make_backend_under_test() {
  return std::make_unique<lighttest::ScriptedLightBackendUnderTest>(
      vyr_test_path(VYR_BACKEND_MANIFEST), std::vector<std::string>{"Altibase"}, abbed::script_session,
      [](DB_INSTANCE* inst, int32_t vyr_id) { inst->vyr_id = vyr_id; });
}
