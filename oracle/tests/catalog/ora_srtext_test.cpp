// The coordinate-system text of a projection code: geographic and projected systems
// by their codes, an unknown code an empty text, and always 0.
#include <gtest/gtest.h>

#include <string>

#include "../statement/ora_test_instance.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/spatial_ref_record.h"

namespace vyr::ora::ora_srtext_test {
namespace {

class OraSrtextTest : public vyr::ora::testing::OraInstanceTest {};

TEST_F(OraSrtextTest, TextsOfProjectionCodes) {
  struct Case {
    int32_t code;
    const char* starts;  // empty: an empty text
  } cases[] = {{4326, "GEOGCS["}, {2193, "PROJCS["}, {999999, ""}, {-1, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    VYRWCHAR text[DB_SRTEXT_WIDE_LEN];
    text[0] = u'x', text[1] = 0;
    inst.common.xerr.code = QO_DB_IO_ERROR;
    EXPECT_EQ(DB_connection_get_srtext(&inst, c.code, text), 0);
    const std::string got = vyr::core::narrow(text);
    EXPECT_EQ(got.substr(0, std::string(c.starts).size()), c.starts);
    if (!*c.starts) EXPECT_EQ(got, "");
    EXPECT_EQ(inst.common.xerr.code, 0);
  }
  EXPECT_EQ(DB_connection_get_srtext(&inst, 4326, nullptr), QO_INVALID_POINTER);
  // No statement reaches the DBMS.
  EXPECT_EQ(script.statements(), "");
}

}  // namespace
}  // namespace vyr::ora::ora_srtext_test
