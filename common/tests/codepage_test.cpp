/*
 * Runs the code-page helpers over tables of inputs: settings and language names turned into
 * converter and locale names, text converted in both directions, characters classified and case
 * changed. The name mappings write into buffers the caller supplies, so each case starts from a
 * fresh or prefilled one. Conversions go through a converter that is opened first and closed last.
 * Where a result may not fit, the tests check both the code and the length reported.
 */
#include <vyr/common/codepage.h>

#include <gtest/gtest.h>
#include <vyr/errors.h>

#include <cstring>
#include <string>

namespace {

TEST(Codepage, CharsetSettingMapsToConverterName) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"AMERICAN_AMERICA.WE8MSWIN1252", "windows-1252"},
      {"AL32UTF8", "UTF-8"},
      {"ZHS16GBK", "GBK"},
      {"1252", "windows-1252"},          // code-page alias
      {"x.y.ja16sjis", "Shift_JIS"},     // only the part after the last dot counts
      {"ko", "cp949"},                   // first matching row wins
      {"zh_tw,EUC", "euc-hkscs"},
      {"KLINGON", "none"},
      {"windows-1252", "none"},          // converter names themselves are not aliases
      {"none", "none"},
  };
  for (const auto& c : cases) {
    // The answer replaces the setting in the same buffer, so each input is copied into one with
    // room for the longest converter name here.
    char buf[64];
    std::strcpy(buf, c.in);
    EXPECT_EQ(MUB_map_dbms_charset_to_vyr_charset(buf, sizeof buf), 0);
    EXPECT_STREQ(buf, c.want) << c.in;
  }
  // A buffer too small for the converter name is never overrun.
  char small[6] = "1252";
  // "windows-1252" takes 13 bytes with its terminator and the buffer has 6, so the fallback
  // "none", which takes 5, is what remains.
  MUB_map_dbms_charset_to_vyr_charset(small, sizeof small);
  EXPECT_STREQ(small, "none");
}

TEST(Codepage, LanguageMapsToIcuLocale) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {{"american", "en"}, {"GERMAN", "de"}, {"German Din", "de"}, {"pt_br", "pt_BR"},
               {"HEBREW", "he"},  {"iw", "iw"},      {"KLINGON", "keep"}};
  for (const auto& c : cases) {
    // Prefilled so that an unknown language shows as an untouched buffer: KLINGON leaves "keep".
    char out[VYR_ICU_LOCALE_LEN] = "keep";
    MUB_map_lang_to_iculocale(c.in, out);
    EXPECT_STREQ(out, c.want) << c.in;
  }
}

// The first field is skipped; charset setting, client locale and ICU locale follow. A given fourth
// field is taken as it stands and sets the flag to 1. Otherwise the locale comes from the charset
// setting's language, then from the client locale: KLINGON_X is unknown, so FRENCH gives "fr" and
// the flag stays 0.
TEST(Codepage, ClientSettingsAreSplitAndDerived) {
  struct Case {
    const char* settings;
    const char* charset;
    const char* client_locale;
    const char* icu_locale;
    int flag;
  } cases[] = {
      {"x;AMERICAN_AMERICA.AL32UTF8", "UTF-8", "", "en", 0},
      {"x;JAPANESE_JAPAN.JA16SJIS;ja_JP;ja", "Shift_JIS", "ja_JP", "ja", 1},
      {"x;;GERMAN.UTF8", "", "GERMAN.UTF8", "de", 0},        // locale from the client locale
      {"x;KLINGON_X.WE8MSWIN1252;FRENCH", "windows-1252", "FRENCH", "fr", 0},
      {"x;AL32UTF8;c;fr_FR;extra", "UTF-8", "c", "fr_FR;extra", 1},  // rest after the third ';'
  };
  for (const auto& c : cases) {
    char settings[128];
    std::strcpy(settings, c.settings);
    char charset[VYR_NLS_TEXT_LEN] = "";
    char client[VYR_NLS_TEXT_LEN] = "";
    char icu[VYR_NLS_TEXT_LEN] = "";
    int32_t flag = 0;
    MUB_get_client_nls_info(settings, charset, client, icu, &flag);
    EXPECT_STREQ(charset, c.charset) << c.settings;
    EXPECT_STREQ(client, c.client_locale) << c.settings;
    EXPECT_STREQ(icu, c.icu_locale) << c.settings;
    EXPECT_EQ(flag, c.flag) << c.settings;
  }
  // Without any ';' nothing is taken; the locale falls back to ICU's default.
  char settings[] = "plain";
  char charset[VYR_NLS_TEXT_LEN] = "";
  char client[VYR_NLS_TEXT_LEN] = "";
  char icu[VYR_NLS_TEXT_LEN] = "";
  // The flag pointer may be null. ICU's default locale depends on the machine, so it is only
  // checked for being non-empty.
  MUB_get_client_nls_info(settings, charset, client, icu, nullptr);
  EXPECT_STREQ(charset, "");
  EXPECT_STRNE(icu, "");
}

TEST(Codepage, ConversionReportsNeededLengthAndCapacity) {
  // A nonzero start shows that a successful open stores 0 itself.
  int32_t status = 5;
  UConverter* cnv = MUB_svr_ucnvOpen("windows-1252", &status);
  ASSERT_NE(cnv, nullptr);
  EXPECT_EQ(status, 0);

  char out[16];
  int32_t needed = 0;
  EXPECT_EQ(MUB_svr_ucnvFromWChars(cnv, out, sizeof out, u"caf\u00e9", -1, &needed), 0);
  EXPECT_EQ(needed, 5);  // four bytes and the terminator
  EXPECT_STREQ(out, "caf\xe9");
  // One byte too small, terminated and counted source.
  EXPECT_EQ(MUB_svr_ucnvFromWChars(cnv, out, 4, u"caf\u00e9", -1, &needed), QO_ICU_CAPACITY);
  EXPECT_EQ(needed, 5);
  // With a counted source the needed length leaves out the terminator: 4 here, against 5 for the
  // same text passed with -1.
  EXPECT_EQ(MUB_svr_ucnvFromWChars(cnv, out, 3, u"caf\u00e9", 4, &needed), QO_ICU_CAPACITY);
  EXPECT_EQ(needed, 4);
  // A counted source need not leave room for a terminator.
  EXPECT_EQ(MUB_svr_ucnvFromWChars(cnv, out, 4, u"caf\u00e9", 4, &needed), 0);

  VYRWCHAR w[8];
  // Three characters and the terminator make the 4 reported below, counted in wide characters, not
  // bytes.
  EXPECT_EQ(MUB_svr_ucnvToWChars(cnv, w, 8, "\xe9t\xe9", -1, &needed), 0);
  EXPECT_EQ(std::u16string(w), u"\u00e9t\u00e9");
  EXPECT_EQ(needed, 4);
  EXPECT_EQ(MUB_svr_ucnvToWChars(cnv, w, 2, "\xe9t\xe9", -1, &needed), QO_ICU_CAPACITY);
  MUB_svr_ucnvClose(cnv);
  MUB_svr_ucnvClose(nullptr);

  status = 0;
  EXPECT_EQ(MUB_svr_ucnvOpen("no-such-charset-xyz", &status), nullptr);
  EXPECT_EQ(status, -1);
}

TEST(Codepage, CharacterClasses) {
  struct Case {
    int32_t cp;
    int alpha, alnum, digit;
  } cases[] = {
      {'a', 1, 1, 0},     {'7', 0, 1, 1},     {'_', 0, 0, 0},   {0xE123, 1, 1, 0},  // private use
      {0x00E9, 1, 1, 0},  {0x0663, 0, 1, 1},  {0x1D400, 1, 1, 0},                     // supplementary
  };
  // 0x0663 is a digit outside ASCII, and 0x1D400 does not fit in 16 bits, so neither an ASCII
  // range check nor a cut to one UTF-16 unit would pass.
  for (const auto& c : cases) {
    EXPECT_EQ(MUB_wisalpha(c.cp), c.alpha) << c.cp;
    EXPECT_EQ(MUB_wisalnum(c.cp), c.alnum) << c.cp;
    EXPECT_EQ(MUB_wisdigit(c.cp), c.digit) << c.cp;
  }
}

TEST(Codepage, CaseMappingFollowsTheLocaleAndChecksCapacity) {
  VYRWCHAR t[16] = u"Istanbul";
  int32_t needed = 0;
  EXPECT_EQ(MUB_wstrToLower(t, 16, "tr", &needed), 0);
  EXPECT_EQ(std::u16string(t), u"\u0131stanbul");  // Turkish dotless i
  EXPECT_EQ(needed, 8);
  VYRWCHAR u[16] = u"stra\u00dfe";
  // Upper-casing can lengthen text: the sharp s becomes SS, so 6 units grow to 7 and the buffer
  // needs spare room.
  EXPECT_EQ(MUB_wstrToUpper(u, 16, "de", &needed), 0);
  EXPECT_EQ(std::u16string(u), u"STRASSE");
  struct Case {
    int32_t capacity;
    int32_t want;
  } cases[] = {{6, QO_ICU_CAPACITY}, {7, QO_ICU_CONVERSION}};  // 7: no room for the terminator
  // The result has 7 units. A capacity of 6 cannot hold them, and 7 holds them without a
  // terminator, which is a different code. The needed length is 7 both times because case mapping,
  // unlike the converters above, does not count the terminator.
  for (const auto& c : cases) {
    VYRWCHAR tight[8] = u"stra\u00dfe";
    EXPECT_EQ(MUB_wstrToUpper(tight, c.capacity, "de", &needed), c.want);
    EXPECT_EQ(needed, 7);
    EXPECT_EQ(std::u16string(tight), u"stra\u00dfe");  // left as it was
  }
}

}  // namespace
