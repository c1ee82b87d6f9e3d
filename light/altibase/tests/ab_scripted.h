// Test helpers of the Altibase back-end: the light family's scripted fixture, and the
// session of an open scripted as an Altibase connection answers it.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ab_scripted_client.h"
#include "connection/ab_instance.h"
#include "stream/ab_geometry_kit.h"
#include "vyr/light/testing/scripted_fixture.h"

namespace abtest {

using lighttest::N;
using lighttest::W;

constexpr const char* kUserSql = "SELECT USER_NAME() FROM DUAL";

// An Altibase point value as the DBMS sends it: type, byte order, flag, size, the MBR
// and the point.
inline std::vector<uint8_t> point_value(double x, double y) {
  std::vector<uint8_t> v(56, 0);
  const uint16_t type = vyr::altibase::kit::kPoint;
  const uint32_t size = 56;
  std::memcpy(&v[0], &type, 2);
  v[2] = 1;
  v[3] = 1;
  std::memcpy(&v[4], &size, 4);
  const double body[6] = {x, y, x, y, x, y};
  std::memcpy(&v[8], body, 16);
  std::memcpy(&v[24], body, 16);
  std::memcpy(&v[40], body, 16);
  return v;
}

class Scripted : public lighttest::ScriptedBase {
 protected:
  Scripted() : ScriptedBase({"Altibase"}) {}
  void SetUp() override {
    unsetenv("ABDBTRACELEVEL");
    set_up_log();
  }

  // What an open asks: the identity answers and the session's user.
  void expect_session(const char* version = "6.3.1.0.10", const char* user = "EDITOR1") {
    odbc_.info(2, "ALTI_GIS");      // SQL_DATA_SOURCE_NAME
    odbc_.info(17, "ALTIBASE");     // SQL_DBMS_NAME
    odbc_.info(18, version);        // SQL_DBMS_VER
    odbc_.expect(kUserSql);
    odbc_.row({user});
  }

  void open_ready() {
    expect_session();
    ASSERT_EQ(open(), 0);
  }

  // A stream record on the open instance as its creation leaves it; freed with free().
  DB_STREAM* new_stream(const DB_STREAM_OPTIONS& options = {}) {
    auto* s = static_cast<DB_STREAM*>(std::calloc(1, sizeof(DB_STREAM)));
    if (s) vyr::light::db_stream_record_init(s, inst_, nullptr, &options);
    return s;
  }
};

}  // namespace abtest
