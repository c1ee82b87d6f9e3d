#include "vyr/core/wstring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "vyr/errors.h"

namespace {

using vyr::core::utf16_to_utf8;
using vyr::core::utf8_to_utf16;

std::u16string W(const char* s) { return utf8_to_utf16(s); }

int sign(int v) { return (v > 0) - (v < 0); }

// On ASCII text every wide function must mean what its narrow C twin means.
struct PairCase {
  const char* a;
  const char* b;
  int n;
};

const PairCase kPairs[] = {
    {"abc", "abc", 3},   {"abc", "abd", 3},  {"abd", "abc", 2},     {"", "", 1},
    {"", "a", 1},        {"a", "", 1},       {"ABC", "abc", 3},     {"abcdef", "abc", 3},
    {"abc", "abcdef", 4}, {"Hello", "hELLo", 5}, {"zeta", "Alpha", 1}, {"a.b.c", ".", 0},
    {"hay stack", "st", 9}, {"aaab", "aab", 2}, {"[x", "Z", 1},     {"_", "a", 1},
};

TEST(WideStrings, MatchNarrowCFunctionsOnAscii) {
  for (const auto& c : kPairs) {
    SCOPED_TRACE(std::string(c.a) + " | " + c.b);
    std::u16string a = W(c.a), b = W(c.b);
    EXPECT_EQ(MUB_wstrlen(a.c_str()), int32_t(std::strlen(c.a)));
    EXPECT_EQ(sign(MUB_wstrcmp(a.c_str(), b.c_str())), sign(std::strcmp(c.a, c.b)));
    EXPECT_EQ(sign(MUB_wstrncmp(a.c_str(), b.c_str(), c.n)), sign(std::strncmp(c.a, c.b, size_t(c.n))));
    EXPECT_EQ(sign(MUB_wstrcasecmp(a.c_str(), b.c_str())), sign(strcasecmp(c.a, c.b)));
    EXPECT_EQ(sign(MUB_wstrncasecmp(a.c_str(), b.c_str(), c.n)), sign(strncasecmp(c.a, c.b, size_t(c.n))));
    EXPECT_EQ(sign(MUB_wa_strcmp(a.c_str(), c.b, 0, 0)), sign(std::strcmp(c.a, c.b)));
    EXPECT_EQ(sign(MUB_wa_strcmp(a.c_str(), c.b, 0, 1)), sign(strcasecmp(c.a, c.b)));
    EXPECT_EQ(sign(MUB_wa_strcasecmp(a.c_str(), c.b, 0)), sign(strcasecmp(c.a, c.b)));
    if (c.n > 0) {
      EXPECT_EQ(sign(MUB_wa_strncmp(a.c_str(), c.b, c.n)), sign(std::strncmp(c.a, c.b, size_t(c.n))));
      EXPECT_EQ(sign(MUB_wa_strncasecmp(a.c_str(), c.b, c.n)), sign(strncasecmp(c.a, c.b, size_t(c.n))));
    }

    const char* hit = std::strstr(c.a, c.b);
    VYRWCHAR* whit = MUB_wstrstr(a.c_str(), b.c_str());
    VYRWCHAR* wahit = MUB_wa_strstr(a.c_str(), c.b, 0);
    if (hit) {
      ASSERT_NE(whit, nullptr);
      EXPECT_EQ(whit - a.c_str(), hit - c.a);
      ASSERT_NE(wahit, nullptr);
      EXPECT_EQ(wahit - a.c_str(), hit - c.a);
    } else {
      EXPECT_EQ(whit, nullptr);
      EXPECT_EQ(wahit, nullptr);
    }
    const char* chit = strcasestr(c.a, c.b);
    VYRWCHAR* wchit = MUB_wa_strcasestr(a.c_str(), c.b);
    EXPECT_EQ(chit ? wchit - a.c_str() : -1, chit ? chit - c.a : -1);

    if (*c.b) {
      const char* ch = std::strchr(c.a, c.b[0]);
      const char* rch = std::strrchr(c.a, c.b[0]);
      VYRWCHAR* wch = MUB_wstrchr(a.c_str(), b[0]);
      VYRWCHAR* wrch = MUB_wstrrchr(a.c_str(), b[0]);
      EXPECT_EQ(ch ? wch - a.c_str() : -1, ch ? ch - c.a : -1);
      EXPECT_EQ(rch ? wrch - a.c_str() : -1, rch ? rch - c.a : -1);
    }

    // Copies and appends end exactly where the C functions end.
    char nbuf[64];
    VYRWCHAR wbuf[64];
    std::strcpy(nbuf, c.a);
    std::strcat(nbuf, c.b);
    MUB_wstrcpy(wbuf, a.c_str());
    MUB_wstrcat(wbuf, b.c_str());
    EXPECT_EQ(std::u16string(wbuf), W(nbuf));
    MUB_wstrcpy(wbuf, a.c_str());
    MUB_wa_strcat(wbuf, c.b);
    EXPECT_EQ(std::u16string(wbuf), W(nbuf));
    std::strcpy(nbuf, c.a);
    std::strncat(nbuf, c.b, size_t(c.n));
    MUB_wstrcpy(wbuf, a.c_str());
    MUB_wstrncat(wbuf, b.c_str(), c.n);
    EXPECT_EQ(std::u16string(wbuf), W(nbuf));
  }
}

TEST(WideStrings, NcpyPadsAndDoesNotTerminateLikeStrncpy) {
  VYRWCHAR buf[8];
  MUB_wmemset(buf, u'#', 8);
  MUB_wstrncpy(buf, u"ab", 5);
  EXPECT_EQ(std::u16string(buf, 8), std::u16string(u"ab\0\0\0###", 8));
  MUB_wmemset(buf, u'#', 8);
  MUB_wstrncpy(buf, u"abcdef", 3);
  EXPECT_EQ(std::u16string(buf, 8), u"abc#####");
}

TEST(WideStrings, CaseFoldingIsAsciiOnly) {
  EXPECT_EQ(MUB_wstrcasecmp(u"STRASSE", u"strasse"), 0);
  EXPECT_NE(MUB_wstrcasecmp(u"\u00C4", u"\u00E4"), 0);  // Ä vs ä: not folded
  EXPECT_EQ(MUB_wa_strcasecmp(u"SELECT", "select", 0), 0);
  // Mixed forms compare by UTF-16 unit after decoding the narrow UTF-8 side.
  EXPECT_EQ(MUB_wa_strcmp(u"gr\u00FC\u00DFe", "gr\xC3\xBC\xC3\x9F" "e", 0, 0), 0);
  EXPECT_EQ(MUB_wa_strcmp(u"\U0001F600x", "\xF0\x9F\x98\x80x", 0, 0), 0);
  EXPECT_LT(MUB_wa_strcmp(u"abc", "abcd", 0, 0), 0);
  EXPECT_EQ(MUB_wa_strncmp(u"abcX", "abcY", 3), 0);
}

TEST(WideStrings, Dup) {
  VYRWCHAR* d = MUB_wstrdup(u"t\u00E9xt");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(std::u16string(d), u"t\u00E9xt");
  std::free(d);
  EXPECT_EQ(MUB_wstrdup(nullptr), nullptr);
}

TEST(WideStrings, WtoiMatchesAtoiAndSaturates) {
  const char* cases[] = {"42", "  -17xyz", "+8", "", "abc", "2147483647", "-2147483648", "\t\n 5"};
  for (const char* c : cases) EXPECT_EQ(MUB_wtoi(W(c).c_str()), std::atoi(c)) << c;
  EXPECT_EQ(MUB_wtoi(u"99999999999999"), INT32_MAX);
  EXPECT_EQ(MUB_wtoi(u"-99999999999999"), INT32_MIN);
}

TEST(WideStrings, DelimitedSearchSkipsQuotedText) {
  struct Case {
    const char16_t* text;
    char16_t c, open, close;
    int first, last;  // -1: not found
  };
  const Case cases[] = {
      {u"a = ? and b = '?'", u'?', u'\'', u'\'', 4, 4},
      {u"'it''s?' = ?", u'?', u'\'', u'\'', 11, 11},
      {u"\"a.b\".\"c.d\"", u'.', u'"', u'"', 5, 5},
      {u"owner.table", u'.', u'"', u'"', 5, 5},
      {u"db.owner.tab", u'.', u'"', u'"', 2, 8},
      {u"x 'open ? never closed", u'?', u'\'', u'\'', -1, -1},
      {u"f(x.y).z", u'.', u'(', u')', 6, 6},
      {u"", u'?', u'\'', u'\'', -1, -1},
  };
  for (const auto& c : cases) {
    VYRWCHAR* f = MUB_dstrchr(c.text, c.c, c.open, c.close);
    VYRWCHAR* l = MUB_dstrrchr(c.text, c.c, c.open, c.close);
    EXPECT_EQ(f ? f - c.text : -1, c.first) << utf16_to_utf8(c.text);
    EXPECT_EQ(l ? l - c.text : -1, c.last) << utf16_to_utf8(c.text);
  }
}

TEST(WideStrings, RemoveSpaces) {
  VYRWCHAR w[] = u" my table\t\r\n name ";
  EXPECT_EQ(MUB_RemoveSpaces(w), 11);
  EXPECT_EQ(std::u16string(w), u"mytablename");
  char a[] = "  GEOGCS[ \"WGS 84\" ]";
  EXPECT_EQ(MUB_RemoveSpacesA(a), 15);
  EXPECT_STREQ(a, "GEOGCS[\"WGS84\"]");
}

// ---- conversions ----

struct RoundTrip {
  const char* name;
  std::u16string wide;
  std::string utf8;
};

TEST(Conversions, RoundTripIncludingSurrogatePairs) {
  const RoundTrip cases[] = {
      {"empty", u"", ""},
      {"ascii", u"SELECT 1", "SELECT 1"},
      {"latin", u"Stra\u00DFe", "Stra\xC3\x9F" "e"},
      {"cjk", u"\u5730\u56FE", "\xE5\x9C\xB0\xE5\x9B\xBE"},
      {"astral", u"a\U0001F30Db\U00010348", "a\xF0\x9F\x8C\x8D" "b\xF0\x90\x8D\x88"},
      {"max", u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(utf16_to_utf8(c.wide), c.utf8);
    EXPECT_EQ(utf8_to_utf16(c.utf8), c.wide);
    EXPECT_EQ(MUB_utf8_size(c.wide.c_str(), -1), int32_t(c.utf8.size()));
    EXPECT_EQ(MUB_utf16_size(c.utf8.c_str(), -1), int32_t(c.wide.size()));

    std::vector<char> n(c.utf8.size() + 1, 'x');
    ASSERT_EQ(MUB_wstrtoUTF8(n.data(), int32_t(n.size()), c.wide.c_str(), -1), 0);
    EXPECT_EQ(std::string(n.data()), c.utf8);
    std::vector<VYRWCHAR> w(c.wide.size() + 1, u'x');
    ASSERT_EQ(MUB_wstrfromUTF8(w.data(), int32_t(w.size()), c.utf8.c_str(), -1), 0);
    EXPECT_EQ(std::u16string(w.data()), c.wide);

    // Unbounded forms with the documented room.
    std::vector<VYRWCHAR> w2(c.utf8.size() + 1);
    ASSERT_EQ(MUB_WCharsFromAChars(w2.data(), c.utf8.c_str(), -1), 0);
    EXPECT_EQ(std::u16string(w2.data()), c.wide);
    std::vector<char> n2(size_t(MUB_utf8_size(c.wide.c_str(), -1)) + 1);
    ASSERT_EQ(MUB_ACharsFromWChars(n2.data(), c.wide.c_str(), -1), 0);
    EXPECT_EQ(std::string(n2.data()), c.utf8);
  }
}

TEST(Conversions, InvalidInputBecomesReplacementCharacters) {
  struct Case {
    const char* name;
    std::string utf8;
    std::u16string wide;
  };
  const Case bad8[] = {
      {"lone continuation", "a\x80" "b", u"a\uFFFDb"},
      {"truncated sequence", "a\xE2\x82", u"a\uFFFD\uFFFD"},
      {"overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD"},
      {"overlong three-byte", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
      {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"invalid lead", "\xFFz", u"\uFFFDz"},
  };
  for (const auto& c : bad8) EXPECT_EQ(utf8_to_utf16(c.utf8), c.wide) << c.name;

  const std::u16string lone_high = std::u16string(u"a") + char16_t(0xD800) + u"b";
  const std::u16string lone_low = std::u16string(u"a") + char16_t(0xDC00);
  EXPECT_EQ(utf16_to_utf8(lone_high), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(utf16_to_utf8(lone_low), "a\xEF\xBF\xBD");
  EXPECT_EQ(MUB_utf8_size(lone_high.c_str(), -1), 5);
}

TEST(Conversions, BoundedFormsNeverOverrunAndCutOnWholeCharacters) {
  // "a" + U+1F600 (two units, four bytes) + "b"
  const std::u16string wide = u"a\U0001F600b";
  const std::string utf8 = "a\xF0\x9F\x98\x80" "b";
  struct Case {
    int cap;
    int32_t rc;
    std::string narrow_out;
    std::u16string wide_out;
  };
  const Case cases[] = {
      {1, QO_ICU_CAPACITY, "", u""},
      {2, QO_ICU_CAPACITY, "a", u"a"},
      {3, QO_ICU_CAPACITY, "a", u"a"},  // the pair does not fit into one unit
      {4, QO_ICU_CAPACITY, "a", u"a\U0001F600"},
      {6, QO_ICU_CAPACITY, "a\xF0\x9F\x98\x80", wide},
      {7, 0, utf8, wide},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cap);
    std::vector<char> n(size_t(c.cap) + 4, '#');
    int32_t rc8 = MUB_wstrtoUTF8(n.data(), c.cap, wide.c_str(), -1);
    EXPECT_EQ(rc8, c.rc);
    EXPECT_EQ(std::string(n.data()), c.narrow_out);
    for (size_t i = size_t(c.cap); i < n.size(); ++i) EXPECT_EQ(n[i], '#');

    std::vector<VYRWCHAR> w(size_t(c.cap) + 4, u'#');
    int32_t rc16 = MUB_wstrfromUTF8(w.data(), c.cap, utf8.c_str(), -1);
    EXPECT_EQ(std::u16string(w.data()), c.wide_out);
    EXPECT_EQ(rc16, c.wide_out == wide ? 0 : QO_ICU_CAPACITY);
    for (size_t i = size_t(c.cap); i < w.size(); ++i) EXPECT_EQ(w[i], u'#');
  }
  EXPECT_EQ(MUB_wstrtoUTF8(nullptr, 4, u"x", -1), QO_INVALID_POINTER);
  char one[1];
  EXPECT_EQ(MUB_wstrtoUTF8(one, 0, u"x", -1), QO_ICU_CAPACITY);
}

TEST(Conversions, CountLimitsTheInput) {
  VYRWCHAR w[16];
  ASSERT_EQ(MUB_WCharsFromAChars(w, "abcdef", 3), 0);
  EXPECT_EQ(std::u16string(w), u"abc");
  char n[16];
  ASSERT_EQ(MUB_ACharsFromWChars(n, u"abcdef", 2), 0);
  EXPECT_STREQ(n, "ab");
  ASSERT_EQ(MUB_wstrfromUTF8(w, 16, "xyz", 0), 0);
  EXPECT_EQ(std::u16string(w), u"");
}

TEST(Conversions, StorageFormIsLittleEndianUtf16) {
  VYRWCHAR w[] = u"A\u20AC";
  MUB_wstr_to_storage(w, 2);
  const auto* bytes = reinterpret_cast<const unsigned char*>(w);
  EXPECT_EQ(bytes[0], 0x41);
  EXPECT_EQ(bytes[1], 0x00);
  EXPECT_EQ(bytes[2], 0xAC);
  EXPECT_EQ(bytes[3], 0x20);
  MUB_wstr_from_storage(w, 2);
  EXPECT_EQ(std::u16string(w), u"A\u20AC");
}

// The fixed-field writers: wcopy cuts (display texts), wcopy_fit refuses (names, values).
struct CopyCase {
  const char16_t* src;  // null: no source
  size_t src_len;       // units of src to hand over (may hold a NUL)
  size_t cap;
  const char16_t* cut;  // what wcopy leaves
  bool fits;            // what wcopy_fit answers; on false the field keeps "old"
};

const CopyCase kCopies[] = {
    {u"abc", 3, 4, u"abc", true},
    {u"abcd", 4, 4, u"abc", false},         // one unit too long: cut vs refused
    {u"", 0, 1, u"", true},
    {nullptr, 0, 4, u"", true},             // no source is the empty text
    {u"a\U0001F600", 3, 3, u"a", false},    // never half a surrogate pair
    {u"a\U0001F600", 3, 4, u"a\U0001F600", true},
    {u"ab\0cd", 5, 8, u"ab", false},        // a NUL inside would cut a name silently
};

TEST(WideHelpers, CopyCutsOrRefusesButNeverOverruns) {
  for (const CopyCase& c : kCopies) {
    SCOPED_TRACE(utf16_to_utf8(c.cut) + " cap " + std::to_string(c.cap));
    std::u16string_view src = c.src ? std::u16string_view(c.src, c.src_len) : std::u16string_view();
    VYRWCHAR field[10];
    std::fill(std::begin(field), std::end(field), u'#');
    vyr::core::wcopy(field, c.cap, src);
    EXPECT_EQ(std::u16string(field), c.cut);
    EXPECT_EQ(field[c.cap], u'#');

    std::fill(std::begin(field), std::end(field), u'#');
    if (c.src_len == 0 || src.find(u'\0') == std::u16string_view::npos) {  // the pointer form reads up to a NUL
      vyr::core::wcopy(field, c.cap, c.src);
      EXPECT_EQ(std::u16string(field), c.cut);
      EXPECT_EQ(field[c.cap], u'#');
    }

    VYRWCHAR keep[10] = u"old";
    EXPECT_EQ(vyr::core::wcopy_fit(keep, c.cap, src), c.fits);
    EXPECT_EQ(std::u16string(keep), c.fits ? std::u16string(src) : u"old");
  }
  VYRWCHAR untouched[2] = {u'#', u'#'};
  vyr::core::wcopy(untouched, 0, u"abc");
  EXPECT_EQ(untouched[0], u'#');
}

TEST(WideHelpers, Utf8CopyCutsOnWholeCharacters) {
  VYRWCHAR field[4];
  vyr::core::wcopy_utf8(field, 4, "ab\xF0\x9F\x98\x80");  // a pair would need units 3 and 4
  EXPECT_EQ(std::u16string(field), u"ab");
  vyr::core::wcopy_utf8(field, 4, static_cast<const char*>(nullptr));
  EXPECT_EQ(std::u16string(field), u"");
}

TEST(WideHelpers, NarrowTextIsUtf8BothWays) {
  // Widening byte by byte would turn "é" into two units.
  EXPECT_EQ(vyr::core::widen("caf\xC3\xA9"), u"caf\u00E9");
  EXPECT_EQ(vyr::core::narrow(u"caf\u00E9"), "caf\xC3\xA9");
  EXPECT_EQ(vyr::core::widen(static_cast<const char*>(nullptr)), u"");
  EXPECT_EQ(vyr::core::narrow(static_cast<const VYRWCHAR*>(nullptr)), "");
  EXPECT_EQ(vyr::core::ascii_of(u"x\u00E9\U0001F600y"), "x???y");
}

TEST(WideHelpers, CaseInsensitiveComparisonTakesNullAsEmpty) {
  struct {
    const char16_t *a, *b;
    int want;
  } cases[] = {  // folded to lower case as strcasecmp does: "_" sorts before "A"
      {u"Vyr", u"vYR", 0}, {nullptr, u"", 0}, {u"", nullptr, 0}, {nullptr, u"a", -1},
               {u"a", u"B", -1},    {u"_", u"A", -1},  {u"\u00C9", u"\u00E9", -1}};
  for (const auto& c : cases) {
    EXPECT_EQ(vyr::core::wcasecmp(c.a, c.b), c.want);
    if (c.a && c.b) {
      EXPECT_EQ(vyr::core::wequal_nocase(c.a, c.b), c.want == 0);
    }
  }
  VYRWCHAR* d = vyr::core::wdup(std::u16string_view(u"a\0b", 3));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(std::u16string(d, 4), std::u16string(u"a\0b\0", 4));
  std::free(d);
}

}  // namespace
