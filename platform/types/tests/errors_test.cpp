#include <gtest/gtest.h>

#include <set>

#include "vyr/errors.h"
#include "vyr/types.h"

namespace {
struct Row { int32_t code; const char* name; };
constexpr Row kRows[] = {
#define X(name, code, text) {code, #name},
    VYR_ERROR_CODES(X)
#undef X
};
}  // namespace

TEST(ErrorTable, CodesAreUniqueAndNeverPositive) {
  std::set<int32_t> seen;
  for (const auto& r : kRows) {
    EXPECT_LE(r.code, 0) << r.name;
    EXPECT_TRUE(seen.insert(r.code).second) << "duplicate code " << r.code << " " << r.name;
  }
}

TEST(ErrorTable, LooksUpNamesTheClientUses) {
  struct { int32_t code; const char* name; } cases[] = {
      {-1, "QO_FAILURE"},       {-20, "QO_LAYER_NOEXIST"}, {-37, "QO_TABLE_NOEXIST"},
      {-51, "QO_DB_IO_ERROR"},  {-220, "QO_TABLE_NOREGISTERED"},
      {-409, "QO_DB_CONNECTION_LOST"}, {-3004, "SB_ROW_BLOBS_FOLLOW"},
      // The shape library's codes, which reach clients as they are.
      {-2003, "KX_TOO_FEW_POINTS"}, {-2008, "KX_SELF_INTERSECTING"}, {-2045, "KX_VERSION_UNKNOWN"},
  };
  for (const auto& c : cases) EXPECT_STREQ(vyr_error_name(c.code), c.name);
  EXPECT_EQ(vyr_error_name(-123456), nullptr);
  EXPECT_EQ(vyr_error_text(-123456), nullptr);
}

TEST(ExtendedError, ClearEmptiesBothTexts) {
  DB_XERR x;
  x.code = -51;
  x.dbms_code = 42;
  x.message[0] = u'a';
  x.text[0] = u'b';
  vyr_xerr_clear(&x);
  EXPECT_EQ(x.code, 0);
  EXPECT_EQ(x.dbms_code, 0);
  EXPECT_EQ(x.message[0], 0);
  EXPECT_EQ(x.text[0], 0);
}
