// The shared name, case and id calls: names under Oracle's rule, folds that keep a
// text's length, the connection id in effect and the array size of the configuration.
#include <gtest/gtest.h>

#include <string>

#include "catalog/ora_dbms_names.h"
#include "session/ora_proxy.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using namespace vyr::ora;

std::string text_of(const char16_t* s) { return vyr::core::narrow(s ? std::u16string_view(s) : std::u16string_view()); }

TEST(OraDbmsNamesTest, NamesCompareUnderOraclesRuleAndEqualOnlyAtTheSameLength) {
  DB_INSTANCE inst;
  struct Case {
    const char16_t *a, *b;
    bool compare_equal;
    int equal;  // db_names_equal
  } cases[] = {
      {u"PARCELS", u"parcels", true, 1},
      {u"PARCELS", u"ROADS", false, 0},
      // A bare name that needs quotes loses them on both sides, so the lengths differ.
      {u"parcels", u"\"PARCELS\"", true, 0},
      {u"\"PARCELS\"", u"PARCELS", false, 0},
      {u"\"a\"", u"\"A\"", true, 1},
      {u"", u"", true, 0},  // an empty name equals nothing
      {u"PARCELS", nullptr, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(text_of(c.a) + " / " + text_of(c.b));
    EXPECT_EQ(db_compare_names(&inst, c.a, c.b) == 0, c.compare_equal);
    EXPECT_EQ(db_names_equal(&inst, nullptr, c.a, c.b), c.equal);
  }
  EXPECT_EQ(db_wstr_casecmp(&inst, u"Vyr", u"VYR"), 0);
  EXPECT_LT(db_wstr_casecmp(&inst, u"A", u"b"), 0);
}

TEST(OraDbmsNamesTest, FoldsTakeAtMostNCharactersAndKeepTheLength) {
  DB_INSTANCE inst;
  struct Case {
    const char16_t* in;
    int32_t n;
    bool upper;
    const char16_t* out;
  } cases[] = {
      {u"parcels", -1, true, u"PARCELS"}, {u"parcels", 3, true, u"PARcels"}, {u"PARCELS", -1, false, u"parcels"},
      {u"\u00e9tat", -1, true, u"\u00c9TAT"},
      // The sharp s would grow to "SS": only the ASCII letters fold.
      {u"stra\u00dfe", -1, true, u"STRA\u00dfE"},
      {u"abc", 0, true, u"abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(text_of(c.in));
    std::u16string text(c.in);
    VYRWCHAR* r = c.upper ? db_wstr_toupper(&inst, text.data(), c.n) : db_wstr_tolower(&inst, text.data(), c.n);
    EXPECT_EQ(r, text.data());
    EXPECT_EQ(text_of(text.c_str()), text_of(c.out));
  }
  EXPECT_EQ(db_wstr_toupper(&inst, nullptr, -1), nullptr);
}

TEST(OraDbmsNamesTest, TheConnectionIdInEffectFollowsTheProxySession) {
  DB_INSTANCE inst;
  db_set_current_vyr_id(&inst, 17);
  EXPECT_EQ(db_get_current_vyr_id(&inst), 17);
  EXPECT_EQ(inst.vyr_id_in_effect, 17);
  inst.proxy_active = 1;
  inst.current_proxy_id = 4;
  EXPECT_EQ(db_get_current_vyr_id(&inst), 4);
  // A new own id while a proxy is in effect leaves the id in effect the proxy's.
  db_set_current_vyr_id(&inst, 18);
  EXPECT_EQ(inst.vyr_id_in_effect, 17);
  inst.current_proxy_id = -1;
  EXPECT_EQ(db_get_current_vyr_id(&inst), 18);
  // Proxy ids are numbered by the connection while the shared state gives none.
  EXPECT_EQ(db_proxy_vyr_id_get(&inst), 1);
  EXPECT_EQ(db_proxy_vyr_id_get(&inst), 2);
}

TEST(OraDbmsNamesTest, TheArraySizeIsTheConfigurations) {
  DB_INSTANCE inst;
  EXPECT_EQ(db_get_max_array_size(&inst), 100);
  DB_SERVER_CONFIG config{};
  config.maxarraysize = 250;
  inst.config = &config;
  EXPECT_EQ(db_get_max_array_size(&inst), 250);
}

TEST(OraDbmsNamesTest, DisablingTheSchemaCacheClearsItsMark) {
  DB_INSTANCE inst;
  inst.all_layers_cached = 1;
  EXPECT_EQ(DB_connection_disable_schema_cache(&inst), 0);
  EXPECT_EQ(inst.all_layers_cached, 0);
  EXPECT_EQ(DB_connection_disable_schema_cache(nullptr), QO_INVALID_POINTER);
}

}  // namespace
