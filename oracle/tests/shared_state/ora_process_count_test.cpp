// The connection count: the plain count below CONNECTIONS, a purge through pinfo_util
// once it is reached.
#include <gtest/gtest.h>

#include <string>

#include "../statement/ora_test_instance.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"
#include "vyr/server_config.h"

namespace vyr::ora {
namespace {

using testing::OraInstanceTest;

// Runs DB_instance_get_process_count against scripted Oracle answers with a limit of ten
// connections. Each case queues the statements the call should send along with their replies,
// makes the call, then checks the result and the script's faults. The script is reset before the
// next case, so no expectation carries over.
class OraProcessCountTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    // The cases sit on both sides of this limit: 9 rows send no purge, 10 already do.
    config.connections = 10;
    inst.config = &config;
  }
  void expect_count(const char* rows) {
    script.expect("SELECT COUNT(*) FROM VYR.PROCESS_INFORMATION");
    script.column("COUNT(*)", SQLT_NUM, 22, 0, -127);
    script.row({rows});
  }
  DB_SERVER_CONFIG config{};
};

TEST_F(OraProcessCountTest, AFullInstanceIsPurgedAndTheRestCounted) {
  struct Case {
    const char* rows;
    const char* sql_code;  // the purge's answer; null: no purge
    const char* left;
    int32_t count;
  } cases[] = {{"0", nullptr, nullptr, 0},
               {"9", nullptr, nullptr, 9},
               {"10", "0", "4", 4},
               {"12", "-1", "12", 12}};  // a failed purge is only recorded
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    expect_count(c.rows);
    if (c.sql_code) {
      script.expect("BEGIN /* Wendal plsql */ VYR.pinfo_util.purge_unused (:new_count); :sql_code := "
                    "VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := "
                    "SQLERRM; END;");
      // The count just read goes in as :new_count and the purge's output replaces it: 10 goes in,
      // 4 comes back and is the answer.
      script.binds({std::string(":new_count 3/4=") + c.rows, ":sql_code 3/4=0", ":error_string 5/1024="});
      script.output(":new_count", c.left);
      script.output(":sql_code", c.sql_code);
    }
    // No case expects -1, so a call that never sets the count fails even where 0 is expected.
    int32_t count = -1;
    vyr_xerr_clear(&inst.common.xerr);
    EXPECT_EQ(DB_instance_get_process_count(&inst, 0, &count), 0);
    EXPECT_EQ(count, c.count);
    // A failed purge still returns 0, so the recorded message is what shows it.
    if (c.sql_code && std::string(c.sql_code) != "0")
      EXPECT_EQ(std::u16string(inst.common.xerr.message), u"Error in PL/SQL block to clean up leftover entries for VYR instance");
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
  script.expect("SELECT COUNT(*) FROM VYR.PROCESS_INFORMATION");
  script.fail_prepare(942, "table or view does not exist");
  int32_t count = -1;
  EXPECT_EQ(DB_instance_get_process_count(&inst, 0, &count), QO_TABLE_NOEXIST);
  EXPECT_EQ(DB_instance_connection_exists(&inst, 4242), QO_FUNCTION_NOT_SUPPORTED);
}

}  // namespace
}  // namespace vyr::ora
