// The back-end conformance suite's SAP HANA over the scripted ODBC driver
// (vyr/light/testing/scripted_backend_under_test.h): each open's one session query.
#include <memory>

#include "connection/hn_instance.h"
#include "vyr/light/testing/scripted_backend_under_test.h"
#include "vyr_test_paths.h"

std::unique_ptr<vyr::testing::BackendUnderTest> vyr::testing::make_backend_under_test() {
  return std::make_unique<lighttest::ScriptedLightBackendUnderTest>(
      vyr_test_path(VYR_BACKEND_MANIFEST), std::vector<std::string>{"HDBODBC32"},
      [](vyr::odbc::ScriptedOdbc& odbc, const char* user) {
        odbc.info(18, "2.00.045.00");  // SQL_DBMS_VER
        odbc.info(16, "HXE");          // SQL_DATABASE_NAME
        odbc.expect("SELECT CURRENT_USER FROM DUMMY");
        odbc.row({user});
      },
      [](DB_INSTANCE* inst, int32_t vyr_id) { inst->vyr_id = vyr_id; });
}
