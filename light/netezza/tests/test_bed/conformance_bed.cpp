// The back-end conformance suite's Netezza over the scripted ODBC driver
// (vyr/light/testing/scripted_backend_under_test.h): each open's session statements, the
// maker's spatial package answering.
#include <memory>

#include "connection/nz_instance.h"
#include "test_bed/nz_bed_session.h"
#include "vyr/light/testing/scripted_backend_under_test.h"
#include "vyr_test_paths.h"

std::unique_ptr<vyr::testing::BackendUnderTest> vyr::testing::make_backend_under_test() {
  return std::make_unique<lighttest::ScriptedLightBackendUnderTest>(
      vyr_test_path(VYR_BACKEND_MANIFEST), std::vector<std::string>{"NetezzaSQL"},
      [](vyr::odbc::ScriptedOdbc& odbc, const char* user) {
        nzbed::script_session(odbc, user);
        // A stream opens a connection of its own, which sets the same path.
        odbc.standing("SET PATH = CURRENT_CATALOG, INZA, INZA.INZA");
      },
      [](DB_INSTANCE* inst, int32_t vyr_id) { inst->vyr_id = vyr_id; });
}
