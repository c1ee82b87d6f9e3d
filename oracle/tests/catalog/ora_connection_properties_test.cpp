#include <gtest/gtest.h>

#include <string>

#include "connection/ora_instance.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

namespace {

// The connection properties: names of any case, the Unicode flag on only for "TRUE", the
// binary-storage flag off only for "FALSE"; other names and values change nothing.
TEST(OraConnectionPropertiesTest, TheUnicodeAndBinaryStorageFlags) {
  struct Case {
    const char16_t *name, *value;
    int32_t unicode, binary;  // the flags after, from unicode 0 and binary 1
  } cases[] = {
      {u"QO_UNICODE_STRING_TYPE_ONLY", u"TRUE", 1, 1},
      {u"qo_unicode_string_type_only", u"true", 1, 1},
      {u"QO_GENERIC_DDL_STRING_TYPE", u"True", 1, 1},
      {u"QO_UNICODE_STRING_TYPE_ONLY", u"YES", 0, 1},
      {u"QO_UNICODE_STRING_TYPE_ONLY", nullptr, 0, 1},
      {u"QO_ALLOW_VYRBINARY_TYPE_CREATE", u"false", 0, 0},
      {u"QO_ALLOW_VYRBINARY_TYPE_CREATE", u"NO", 0, 1},
      {u"QO_CLIENT_RELEASE", u"TRUE", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
    DB_INSTANCE inst;
    inst.common.hooks.unicode_string_types = 0;
    inst.allow_binary_storage = 1;
    EXPECT_EQ(DB_instance_set_property(&inst, c.name, c.value), 0);
    EXPECT_EQ(inst.common.hooks.unicode_string_types, c.unicode);
    EXPECT_EQ(inst.allow_binary_storage, c.binary);
  }
  // Set, then cleared by another value.
  DB_INSTANCE inst;
  ASSERT_EQ(DB_instance_set_property(&inst, u"QO_UNICODE_STRING_TYPE_ONLY", u"TRUE"), 0);
  ASSERT_EQ(DB_instance_set_property(&inst, u"QO_UNICODE_STRING_TYPE_ONLY", u"FALSE"), 0);
  EXPECT_EQ(inst.common.hooks.unicode_string_types, 0);
  EXPECT_EQ(DB_instance_set_property(nullptr, u"QO_UNICODE_STRING_TYPE_ONLY", u"TRUE"), QO_INVALID_POINTER);
}

}  // namespace
