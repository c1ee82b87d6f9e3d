// The back-end conformance suite's Teradata over the scripted ODBC driver
// (vyr/light/testing/scripted_backend_under_test.h): each open's session queries, in
// Teradata mode.
#include <memory>

#include "connection/td_instance.h"
#include "vyr/light/testing/scripted_backend_under_test.h"
#include "vyr_test_paths.h"

std::unique_ptr<vyr::testing::BackendUnderTest> vyr::testing::make_backend_under_test() {
  return std::make_unique<lighttest::ScriptedLightBackendUnderTest>(
      vyr_test_path(VYR_BACKEND_MANIFEST), std::vector<std::string>{"Teradata"},
      [](vyr::odbc::ScriptedOdbc& odbc, const char* user) {
        odbc.info(18, "15.10.0103");  // SQL_DBMS_VER
        odbc.info(17, "Teradata");    // SQL_DBMS_NAME
        odbc.info(16, "vyrdb");       // SQL_DATABASE_NAME
        odbc.expect("SELECT CURRENT_USER");
        odbc.row({user});
        odbc.expect(" SELECT DefaultCharType  FROM dbc.UsersV u  WHERE u.UserName = CURRENT_USER");
        odbc.row({"2"});
        odbc.expect(" SELECT Transaction_Mode  FROM dbc.SessionInfoX s  WHERE s.UserName = CURRENT_USER");
        odbc.row({"T"});
      },
      [](DB_INSTANCE* inst, int32_t vyr_id) { inst->vyr_id = vyr_id; });
}
