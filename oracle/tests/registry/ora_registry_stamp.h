// The registry's stamp moved after a registered table's columns changed, as a test
// scripts it: the DBMS's clock read, then the package block that writes TABLE_REGISTRY's
// stamp with the time read.
#pragma once

#include <ctime>
#include <string>

#include "vyr/backend_api.h"
#include "vyr/oci/scripted.h"
#include "vyr/testing/early_second.h"

namespace vyr::ora::testing {

inline void expect_registry_stamp(vyr::oci::ScriptedOci& script, DB_INSTANCE& inst) {
  // The clock is asked again, so that the stamp bound is the one it answered; a reading
  // early in a second is taken once.
  inst.clock_offset = 0x7FFFFFFF;
  vyr::testing::start_early_in_a_second();
  const std::time_t at = 1798675200;  // 2027-01-01, local time
  std::tm t{};
  localtime_r(&at, &t);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &t);
  script.expect("SELECT SYSDATE FROM DUAL ");
  script.row({text});
  script.expect(
      "DECLARE tlm VYR.vyr_util.tlm_record_t;BEGIN /* Wendal plsql */ tlm.table_name := :table_name; "
      "tlm.time_last_modified := :time_last_modified; VYR.vyr_util.set_table_last_modified(tlm); :sql_code := "
      "VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;");
  script.binds({":table_name 5/30=TABLE_REGISTRY", std::string(":time_last_modified 12/7=") + text,
                ":sql_code 3/4=0", ":error_string 5/1024="});
  script.output(":sql_code", "0");
}

}  // namespace vyr::ora::testing
