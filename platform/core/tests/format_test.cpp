/*
 * Checks the printf and scanf style functions that work on UTF-16 text with a narrow format
 * string. The helper F sends a format and its arguments through the va_list entry and returns the
 * text, and the directive table compares such results with what is wanted. Other tests cover
 * refused directives, output that is also an argument, very long and bounded results, and
 * independence from the process locale. The scanning tests check both the stored values and the
 * returned count, which tells a mismatch from exhausted input.
 */
#include "vyr/core/format.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstdarg>
#include <string>
#include <vector>

#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using vyr::core::utf16_to_utf8;
using vyr::core::wformat;

// Formats through the exported C entry into a roomy buffer and checks its answer.
std::u16string F(const char* format, ...) {
  // Filled with '#', so the terminator that ends the string below must come from the formatter.
  std::vector<VYRWCHAR> buf(1 << 16, u'#');
  va_list ap;
  va_start(ap, format);
  int32_t n = MUB_vwsprintf(buf.data(), format, ap);
  va_end(ap);
  std::u16string out(buf.data());
  // The return value counts UTF-16 units without the terminator.
  EXPECT_EQ(n, int32_t(out.size())) << format;
  return out;
}

struct Case {
  const char* what;
  std::u16string got;
  std::u16string want;
};

TEST(Wsprintf, Directives) {
  const Case cases[] = {
      {"int min", F("%d", INT32_MIN), u"-2147483648"},
      {"width", F("[%5d]", 42), u"[   42]"},
      {"left", F("[%-5d]", 42), u"[42   ]"},
      {"zero pad", F("%05d", -42), u"-0042"},
      {"plus", F("%+d %+d", 7, -7), u"+7 -7"},
      {"precision int", F("%.8d", 123), u"00000123"},
      {"star width", F("[%*d]", 4, 9), u"[   9]"},
      {"negative star width", F("[%*d]", -4, 9), u"[9   ]"},
      {"unsigned", F("%u", 4294967295u), u"4294967295"},
      {"long is 32-bit", F("%ld/%lu", int32_t(-5), uint32_t(7)), u"-5/7"},
      {"short", F("%hd", 70000), u"4464"},
      {"long long", F("%lld", INT64_MIN), u"-9223372036854775808"},
      {"I64", F("%I64d/%I64u", INT64_MAX, UINT64_MAX), u"9223372036854775807/18446744073709551615"},
      {"32 then 64 keep argument order", F("%d %I64d %d", 1, int64_t(1) << 40, 3), u"1 1099511627776 3"},
      {"hex", F("%x %X %#x %08x", 255, 255, 255, 0xbeef), u"ff FF 0xff 0000beef"},
      {"fixed", F("%lf", 3.25), u"3.250000"},
      {"precision double", F("%.8lf", 1.0 / 3.0), u"0.33333333"},
      {"no decimals", F("%.0f %.0f", 2.5, 3.5), u"2 4"},
      {"exponent", F("%le", 12345.678), u"1.234568e+04"},
      {"general", F("%g %g %g", 0.0001, 1e20, 100.0), u"0.0001 1e+20 100"},
      {"round trip", F("%.17g", 0.1), u"0.10000000000000001"},
      {"char", F("%c%c", 'A', 'z'), u"Az"},
      {"wide char", F("%C", 0x20AC), u"\u20AC"},
      {"percent", F("100%%"), u"100%"},
      {"narrow utf8", F("%s!", "Gr\xC3\xBC\xC3\x9F" "e"), u"Gr\u00FC\u00DFe!"},
      {"narrow width", F("[%-6s][%6s]", "ab", "cd"), u"[ab    ][    cd]"},
      {"narrow precision cuts on a character", F("%.3s", "\xC3\xA4" "bc"), u"\u00E4b"},
      {"wide", F("%U=%U", u"\u5730\u56FE", u"\U0001F30D"), u"\u5730\u56FE=\U0001F30D"},
      {"wide width counts units", F("[%4U]", u"\u00E9"), u"[   \u00E9]"},
      {"wide precision keeps pairs whole", F("[%.1U][%.2U]", u"\U0001F600x", u"\U0001F600x"), u"[][\U0001F600]"},
      {"null texts", F("%U %s", static_cast<const VYRWCHAR*>(nullptr), static_cast<const char*>(nullptr)),
       u"(null) (null)"},
      {"literal non-ascii format", F("\xE2\x82\xAC%d", 5), u"\u20AC5"},
      {"mixed", F("SELECT %U FROM %s WHERE id = %I64d", u"name", "t", int64_t(9)),
       u"SELECT name FROM t WHERE id = 9"},
  };
  // Compared as UTF-8 so that a failure prints readable text.
  for (const auto& c : cases) EXPECT_EQ(utf16_to_utf8(c.got), utf16_to_utf8(c.want)) << c.what;
}

TEST(Wsprintf, RefusesUnknownAndUnsafeDirectives) {
  // "abc %" and "%5" end before a conversion letter; the others name conversions or sizes that are
  // not supported.
  for (const char* bad : {"%q", "%n", "abc %", "%ls", "%Ld", "%5"}) {
    VYRWCHAR buf[32] = u"untouched";
    // Gives %n a valid int to write to, should it ever be carried out.
    int dummy = 0;
    EXPECT_EQ(MUB_wsprintf(buf, bad, &dummy), QO_INVALID_PARAM_VALUE) << bad;
    // A failure leaves an empty string, so neither the old text nor the "abc" before the bad
    // directive remains.
    EXPECT_EQ(buf[0], 0) << bad;
  }
  std::u16string s = u"keep";
  // The literal x in front of the bad directive must not be appended either.
  EXPECT_EQ(vyr::core::wformat_append(s, "x%q", 1), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(s, u"keep");  // a failed append leaves the text as it was
}

TEST(Wsprintf, OutputMayBeAnArgument) {
  VYRWCHAR buf[64] = u"abc";
  // The result has to be built apart from buf: written in place, the '-' would overwrite the
  // terminator of "abc" before the second %U reads it.
  EXPECT_EQ(MUB_wsprintf(buf, "%U-%U", buf, buf), 7);
  EXPECT_EQ(std::u16string(buf), u"abc-abc");
  // The usual append idiom.
  EXPECT_EQ(MUB_wsprintf(buf, "%U, %d", buf, 12), 11);
  EXPECT_EQ(std::u16string(buf), u"abc-abc, 12");
}

TEST(Wsprintf, ResultsHaveNoLengthLimit) {
  std::u16string big(200000, u'x');
  big[123456] = u'\u00DF';
  std::vector<VYRWCHAR> out(big.size() * 2 + 64);
  int32_t n = MUB_wbigsprintf(out.data(), "<%U|%U|%s>", big.c_str(), big.c_str(), "end");
  // The 7 extra units are "<", two "|", "end" and ">".
  ASSERT_EQ(n, int32_t(2 * big.size() + 7));
  std::u16string got(out.data());
  EXPECT_EQ(got, u"<" + big + u"|" + big + u"|end>");
  EXPECT_EQ(wformat("%U", big.c_str()), big);
  EXPECT_EQ(wformat("%300000d", 1).size(), 300000u);
}

TEST(Wsprintf, BoundedFormCutsOnWholeCharactersAndReportsTheNeed) {
  struct BoundCase {
    int cap;
    std::u16string want;
  };
  // "ab" + U+1F600 + "cd": 6 units
  const BoundCase cases[] = {{0, u""}, {1, u""}, {3, u"ab"}, {4, u"ab"}, {5, u"ab\U0001F600"}, {7, u"ab\U0001F600cd"}};
  // The capacity includes the terminator. With 4 there is room for 3 units, "ab" and half of the
  // pair, so the cut falls back to "ab"; with 5 the pair fits. The returned need stays 6
  // regardless, which lets a caller measure with a null buffer and capacity 0.
  for (const auto& c : cases) {
    std::vector<VYRWCHAR> buf(size_t(c.cap) + 2, u'#');
    int32_t need = MUB_wsnprintf(c.cap ? buf.data() : nullptr, c.cap, "ab%Ucd", u"\U0001F600");
    EXPECT_EQ(need, 6) << c.cap;
    if (c.cap) {
      EXPECT_EQ(std::u16string(buf.data()), c.want) << c.cap;
    }
    // The first unit past the capacity must keep its fill.
    EXPECT_EQ(buf[size_t(c.cap)], u'#') << c.cap;
  }
}

// A process locale with a decimal comma must not reach numbers in SQL text.
TEST(Wsprintf, NumbersIgnoreTheProcessLocale) {
  char dir[] = "/tmp/vyr_locale_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string cmd = std::string("localedef -i de_DE -f UTF-8 ") + dir + "/de_DE.UTF-8 >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "localedef cannot build de_DE here";
  // Must precede setlocale, which looks in this directory for the locale just built.
  setenv("LOCPATH", dir, 1);
  const char* set = std::setlocale(LC_ALL, "de_DE.UTF-8");
  if (!set) GTEST_SKIP() << "de_DE locale not loadable";
  char probe[16];
  // Without this probe the test could pass while the locale had no effect.
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  EXPECT_STREQ(probe, "1,5");  // the locale is really in force
  EXPECT_EQ(F("%.2lf %g %le", 1.5, 0.25, 1e5), u"1.50 0.25 1.000000e+05");
  float f = 0;
  // Under a decimal comma a locale-bound parser would stop after the 2.
  EXPECT_EQ(MUB_wsscanf(u"2.75", "%f", &f), 1);
  EXPECT_FLOAT_EQ(f, 2.75f);
  // The locale is process-wide, so it is reset for the tests that follow.
  std::setlocale(LC_ALL, "C");
  unsetenv("LOCPATH");
  std::system((std::string("rm -rf ") + dir).c_str());
}

TEST(Wsscanf, ReadsNumbersAndWords) {
  int32_t i = 0, j = 0;
  int64_t big = 0;
  double d = 0;
  float f = 0;
  int16_t h = 0;
  uint32_t x = 0;
  EXPECT_EQ(MUB_wsscanf(u"  -12 9223372036854775807 2.5e3", "%d %I64d %lf", &i, &big, &d), 3);
  EXPECT_EQ(i, -12);
  EXPECT_EQ(big, INT64_MAX);
  EXPECT_DOUBLE_EQ(d, 2500.0);
  EXPECT_EQ(MUB_wsscanf(u"x=0x1F,y=-0.125", "x=%x,y=%f", &x, &f), 2);
  EXPECT_EQ(x, 0x1Fu);
  EXPECT_FLOAT_EQ(f, -0.125f);
  // The width ends the first number after 3 digits, and the next directive goes on at the 4.
  EXPECT_EQ(MUB_wsscanf(u"123456", "%3hd%d", &h, &j), 2);
  EXPECT_EQ(h, 123);
  EXPECT_EQ(j, 456);
  int32_t k = 0;
  EXPECT_EQ(MUB_wsscanf(u"10.3.6", "%d.%d.%d", &i, &j, &k), 3);
  // Packs the three parts into one number: 10 * 10000 + 3 * 100 + 6.
  EXPECT_EQ(i * 10000 + j * 100 + k, 100306);

  // The scan width excludes the terminator, so %4U needs 5 units and %7s needs 8 bytes.
  VYRWCHAR word[5];
  char narrow[8];
  EXPECT_EQ(MUB_wsscanf(u"\u5730\u56FE\u5730\u56FEzz rest", "%4U", word), 1);
  EXPECT_EQ(std::u16string(word), u"\u5730\u56FE\u5730\u56FE");
  EXPECT_EQ(MUB_wsscanf(u"\u00E4\u00E4\u00E4\u00E4 x", "%7s", narrow), 1);
  EXPECT_STREQ(narrow, "\xC3\xA4\xC3\xA4\xC3\xA4");  // the fourth does not fit into 7 bytes
}

TEST(Wsscanf, StopsAtTheFirstMismatch) {
  // The 7 shows that a target behind the mismatch is not touched.
  int32_t a = 7, b = 7;
  double d = 0;
  EXPECT_EQ(MUB_wsscanf(u"12 abc", "%d %d", &a, &b), 1);
  EXPECT_EQ(a, 12);
  EXPECT_EQ(b, 7);
  // 0 means there was text but it did not match; -1 below means the input ended, or held only
  // blanks, before the first conversion.
  EXPECT_EQ(MUB_wsscanf(u"abc", "%d", &a), 0);
  EXPECT_EQ(MUB_wsscanf(u"", "%d", &a), -1);
  EXPECT_EQ(MUB_wsscanf(u"   ", "%lf", &d), -1);
  // A starred directive reads its number but stores and counts nothing.
  EXPECT_EQ(MUB_wsscanf(u"5", "%*d"), 0);
  VYRWCHAR w[4];
  EXPECT_EQ(MUB_wsscanf(u"word", "%U", w), 0);  // a word needs a width
  int64_t v = 0;
  EXPECT_EQ(MUB_wsscanf(u"5", "%Ld", &v), 0);   // no target type for these
  EXPECT_EQ(MUB_wsscanf(u"5", "%zd", &v), 0);
  EXPECT_EQ(MUB_wsscanf(u"5.0", "%hf", &v), 0);
}

}  // namespace
