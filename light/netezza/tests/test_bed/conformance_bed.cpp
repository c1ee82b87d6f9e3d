// The back-end conformance suite's Netezza over the scripted ODBC driver
// (vyr/light/testing/scripted_backend_under_test.h): each open's session statements, the
// maker's spatial package answering.
#include <memory>

#include "connection/nz_instance.h"
#include "vyr/light/testing/scripted_backend_under_test.h"
#include "vyr_test_paths.h"

std::unique_ptr<vyr::testing::BackendUnderTest> vyr::testing::make_backend_under_test() {
  return std::make_unique<lighttest::ScriptedLightBackendUnderTest>(
      vyr_test_path(VYR_BACKEND_MANIFEST), std::vector<std::string>{"NetezzaSQL"},
      [](vyr::odbc::ScriptedOdbc& odbc, const char* user) {
        odbc.info(18, "7.2.1");       // SQL_DBMS_VER
        odbc.info(17, "NetezzaSQL");  // SQL_DBMS_NAME
        odbc.info(16, "GISDB");       // SQL_DATABASE_NAME
        odbc.info(28, "1");           // SQL_IDENTIFIER_CASE: upper
        odbc.expect("SET PATH = CURRENT_CATALOG, INZA, INZA.INZA");
        odbc.expect("SELECT CURRENT_USER");
        odbc.row({user});
        odbc.expect("SELECT ST_VERSION()");
        odbc.row({"TULO spatial 3.1"});
      },
      [](DB_INSTANCE* inst, int32_t vyr_id) { inst->vyr_id = vyr_id; });
}
