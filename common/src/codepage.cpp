// Code pages over ICU and the client's language settings.
#include <vyr/common/codepage.h>

#include <vyr/errors.h>

#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/uloc.h>
#include <unicode/ustring.h>

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

static_assert(sizeof(UChar) == sizeof(VYRWCHAR), "ICU works on UTF-16 units");

namespace {

// ICU converter name, then five aliases (Oracle name, other, code page, two more).
struct CharsetRow {
  const char* icu;
  const char* alias[5];
};

const CharsetRow kCharsets[] = {
    {"Big5", {"zht16big5", "big5", "950", "big5", "BIG5"}},
    {"big5-hkscs", {"zht16hkscs", "big5", "950", "big5", "BIG5"}},
    {"Big5", {"zht16mswin950", "big5", "950", "big5", "BIG5"}},
    {"euc-hkscs", {"zht32euc", "EUCXtwn", "964", "euccns", "zh_tw,EUC"}},
    {"GB_2312-80", {"ZHS16CGB231280", "gb", "1383", "eucgb", "zh,EUC"}},
    {"GB_2312-80", {"ZHS16CGB231280", "gb", "1383", "eucgb", "zh"}},
    {"GBK", {"ZHS16GBK", "gbk", "1386", "gbk", "gbk"}},
    {"gb18030", {"ZHS32GB18030", "gb18030", "1392", "gb18030", "gb18030"}},
    {"Shift_JIS", {"ja16sjis", "sjis-s", "932", "sjis", "SJIS"}},
    {"EUC-JP", {"ja16euc", "ujis", "954", "eucjis", "ja,EUC"}},
    {"cp949", {"ko16ksc5601", "ksc", "949", "eucksc", "ko,EUC"}},
    {"cp949", {"ko16ksc5601", "ksc", "949", "eucksc", "ko"}},
    {"cp949", {"KO16MSWIN949", "ksc", "949", "eucksc", "ko"}},
    {"TIS-620", {"TH8TISASCII", "tis", "874", "tis620", "tis620"}},
    {"8859-1", {"we8iso8859p1", "8859-1", "819", "iso_1", "88591"}},
    {"8859-2", {"ee8iso8859p2", "8859-2", "912", "iso_2", "88592"}},
    {"8859-3", {"se8iso8859p3", "8859-3", nullptr, "iso_3", "88593"}},
    {"8859-4", {"nee8iso8859p4", "8859-4", nullptr, "iso_4", "88594"}},
    {"8859-5", {"cl8iso8859p5", "8859-5", "915", "iso_5", "88595"}},
    {"8859-6", {"ar8iso8859p6", "8859-6", "1089", "iso_6", "88596"}},
    {"8859-7", {"el8iso8859p7", "8859-7", "813", "iso_7", "88597"}},
    {"8859-8", {"iw8iso8859p8", "8859-8", "916", "iso_8", "88598"}},
    {"8859-9", {"we8iso8859p9", "8859-9", "920", "iso_9", "88599"}},
    {"8859-13", {"ne8iso8859p10", "8859-10", nullptr, "iso_10", "885910"}},
    {"8859-13", {"blt8iso8859p13", "8859-13", nullptr, "iso_13", "885913"}},
    {"8859-15", {"we8iso8859p15", "8859-15", nullptr, "iso_15", "885915"}},
    {"roman8", {"we8roman8", nullptr, nullptr, "roman8", nullptr}},
    {"cp437", {"us8pc437", "437", "437", "cp437", "437"}},
    {"cp850", {"we8pc850", "PC-Latin-1", "850", "cp850", "850"}},
    {"cp851", {"el8pc851", "851", "851", "cp851", "851"}},
    {"cp852", {"ee8pc852", "PC-Latin-2", "852", "cp852", "852"}},
    {"cp855", {"ru8pc855", "855", "855", "cp855", "855"}},
    {"cp857", {"tr8pc857", "857", "857", "cp857", "857"}},
    {"cp858", {"we8pc858", "858", "858", "cp858", "858"}},
    {"cp860", {"we8pc860", "860", "860", "cp860", "860"}},
    {"cp861", {"is8pc861", "861", "861", "cp861", "861"}},
    {"cp862", {"iw8pc1507", "862", "862", "cp862", "862"}},
    {"cp863", {"cdn8pc863", "863", "863", "cp863", "863"}},
    {"cp864", {nullptr, "864", "864", "cp864", "864"}},
    {"cp865", {"n8pc865", "865", "865", "cp865", "865"}},
    {"cp866", {"ru8pc866", "866", "866", "cp866", "866"}},
    {"cp869", {"el8pc869", "869", "869", "cp869", "869"}},
    {"cp708", {"AR8ASMO708PLUS", "708", "708", "cp708", "708"}},
    {"oem720", {"AR8ADOS720", "720", "720", "cp720", "720"}},
    {"oem737", {"el8pc737", "737", "737", "cp737", "737"}},
    {"oem775", {"blt8pc775", "775", "775", "cp775", "775"}},
    {"windows-1250", {"ee8mswin1250", "CP1250", "1250", "cp1250", "1250"}},
    {"windows-1251", {"cl8mswin1251", "CP1251", "1251", "cp1251", "1251"}},
    {"windows-1252", {"we8mswin1252", "CP1252", "1252", "cp1252", "1252"}},
    {"windows-1253", {"el8mswin1253", "CP1253", "1253", "cp1253", "1253"}},
    {"windows-1254", {"tr8mswin1254", "CP1254", "1254", "cp1254", "1254"}},
    {"windows-1255", {"iw8mswin1255", "CP1255", "1255", "cp1255", "1255"}},
    {"windows-1256", {"ar8mswin1256", "CP1256", "1256", "cp1256", "1256"}},
    {"windows-1257", {"blt8mswin1257", "CP1257", "1257", "cp1257", "1257"}},
    {"windows-1258", {"vn8mswin1258", "CP1258", "1258", "cp1258", "1258"}},
    {"UTF-16", {"AL16UTF16", "UTF16", "UTF16", "UTF16", "UTF16"}},
    {"UTF-8", {"AL32UTF8", "UTF8", "UTF8", "UTF8", "UTF8"}},
    {"UTF-8", {"UTF8", "UTF8", "UTF8", "UTF8", "UTF8"}},
};
static_assert(sizeof(kCharsets) / sizeof(kCharsets[0]) == 58);

// ICU locale id and Oracle language name; the first match wins.
struct LangRow {
  const char* locale;
  const char* language;
};

const LangRow kLanguages[] = {
    {"zh_CN", "SIMPLIFIED CHINESE"}, {"zh_TW", "TRADITIONAL CHINESE"}, {"af", "AFRIKAANS"},
    {"ar", "ARABIC"}, {"ar_EG", "EGYPTIAN"}, {"as", "ASSAMESE"}, {"az", "AZERBAIJANI"},
    {"bn", "BANGLA"}, {"be", "BYELORUSSIAN"}, {"bg", "BULGARIAN"}, {"fr_CA", "CANADIAN FRENCH"},
    {"ca", "CATALAN"}, {"kk", "CYRILLIC KAZAKH"}, {"sr", "CYRILLIC SERBIAN"},
    {"uz", "CYRILLIC UZBEK"}, {"cs", "CZECH"}, {"da", "DANISH"}, {"de", "GERMAN DIN"},
    {"de", "GERMAN"}, {"el", "GREEK"}, {"en", "AMERICAN"}, {"en", "ENGLISH"},
    {"eo", "ESPERANTO"}, {"es", "SPANISH"}, {"es", "LATIN AMERICAN SPANISH"},
    {"es_MX", "MEXICAN SPANISH"}, {"et", "ESTONIAN"}, {"eu", "BASQUE"}, {"fi", "FINNISH"},
    {"fo", "FAROESE"}, {"fr", "FRENCH"}, {"ga", "IRISH"}, {"gd", "SCOTTISH"},
    {"gu", "GUJARATI"}, {"he", "HEBREW"}, {"hi", "HINDI"}, {"hr", "CROATIAN"},
    {"hu", "HUNGARIAN"}, {"in", "INDONESIAN"}, {"is", "ICELANDIC"}, {"it", "ITALIAN"},
    {"iw", "HEBREW"}, {"ja", "JAPANESE"}, {"ji", "YIDDISH"}, {"kl", "GREENLANDIC"},
    {"ko", "KOREAN"}, {"lt", "LITHUANIAN"}, {"lv", "LATVIAN"}, {"mk", "MACEDONIAN"},
    {"ml", "MALAYALAM"}, {"mr", "MARATHI"}, {"ms", "MALAY"}, {"mt", "MALTESE"},
    {"nb", "NORWEGIAN BOKMAL"}, {"nl", "DUTCH"}, {"no", "NORWEGIAN"},
    {"nn", "NORWEGIAN NYNORSK"}, {"or_IN", "ORIYA"}, {"pa", "PUNJABI"}, {"pl", "POLISH"},
    {"pt", "PORTUGUESE"}, {"pt_BR", "BRAZILIAN PORTUGUESE"}, {"ro", "ROMANIAN"},
    {"ru", "RUSSIAN"}, {"sk", "SLOVAK"}, {"sl", "SLOVENIAN"}, {"sq", "ALBANIAN"},
    {"sr", "LATIN SERBIAN"}, {"sv", "SWEDISH"}, {"sw", "SWAHILI"}, {"th", "THAI"},
    {"tr", "TURKISH"}, {"uk", "UKRAINIAN"}, {"vi", "VIETNAMESE"}, {"kn", "KANNADA"},
    {"mn", "MONGOLIAN"}, {"sa", "SANSKRIT"}, {"sd", "SINDHI"}, {"ta", "TAMIL"},
    {"te", "TELUGU"}, {"tt", "TATAR"}, {"ur", "URDU"}, {"uz", "LATIN UZBEK"},
};
static_assert(sizeof(kLanguages) / sizeof(kLanguages[0]) == 83);

// Shared result rules of both conversion directions.
int32_t conversion_result(UErrorCode st, int32_t length, int32_t src_length, int32_t capacity,
                          int32_t* needed, const char* call, const char* cap_name) {
  if (st == U_STRING_NOT_TERMINATED_WARNING && src_length != -1) st = U_ZERO_ERROR;
  int32_t rc = 0;
  if (st != U_ZERO_ERROR) {
    std::fprintf(stderr, " %s uErrorCode(%d) = %s\n", call, static_cast<int>(st), u_errorName(st));
    if (st == U_ILLEGAL_ARGUMENT_ERROR) return QO_ICU_CONVERSION;
    rc = QO_ICU_CONVERSION;
  }
  int32_t need = length + (src_length == -1 ? 1 : 0);
  if (capacity < need) {
    std::fprintf(stderr, " MUB_ucnv_%s(): %s %d too small, need %d\n",
                 cap_name[0] == 'w' ? "toWChars" : "fromWChars", cap_name, capacity, need);
    rc = QO_ICU_CAPACITY;
  }
  if (needed) *needed = need;
  return rc;
}

// In-place case mapping through a copy of the source (ICU must not read what it writes).
template <typename Fn>
int32_t map_case(VYRWCHAR* text, int32_t capacity, const char* locale, int32_t* needed, Fn fn,
                 const char* what) {
  if (!text || capacity < 0) return QO_ICU_CONVERSION;
  std::u16string src(text);
  UErrorCode st = U_ZERO_ERROR;
  int32_t len = fn(reinterpret_cast<UChar*>(text), capacity, reinterpret_cast<const UChar*>(src.c_str()),
                   -1, locale, &st);
  if (needed) *needed = len;
  if (st == U_ZERO_ERROR) return 0;
  // Never leave a cut or unterminated text behind: the caller's text stays as it was.
  if (capacity > 0) std::memcpy(text, src.c_str(), std::min<size_t>(capacity, src.size() + 1) * 2);
  if (capacity < len) return QO_ICU_CAPACITY;
  std::fprintf(stderr, "%s conversion error %s\n", what, u_errorName(st));
  return QO_ICU_CONVERSION;
}

void copy_text(char* out, size_t capacity, const char* text) {
  size_t n = std::strlen(text);
  if (n >= capacity) return;  // never cut: an output that does not fit stays as it was
  std::memcpy(out, text, n + 1);
}

}  // namespace

extern "C" {

VYR_EXPORT UConverter* MUB_svr_ucnvOpen(const char* name, int32_t* status) {
  UErrorCode st = U_ZERO_ERROR;
  UConverter* cnv = ucnv_open(name, &st);
  if (U_FAILURE(st)) {
    std::fprintf(stderr, " MUB_conv_open():ucnv_open() uErrorCode(%d) = %s\n", static_cast<int>(st),
                 u_errorName(st));
    if (status) *status = -1;
    return nullptr;
  }
  if (status) *status = 0;
  return cnv;
}

VYR_EXPORT void MUB_svr_ucnvClose(UConverter* cnv) {
  if (cnv) ucnv_close(cnv);
}

VYR_EXPORT int32_t MUB_svr_ucnvFromWChars(UConverter* cnv, char* dst, int32_t dst_capacity,
                                          const VYRWCHAR* src, int32_t src_length, int32_t* needed) {
  UErrorCode st = U_ZERO_ERROR;
  int32_t len = ucnv_fromUChars(cnv, dst, dst_capacity, reinterpret_cast<const UChar*>(src), src_length, &st);
  return conversion_result(st, len, src_length, dst_capacity, needed,
                           "MUB_ucnv_fromWChars().ucnv_fromUChars()", "dstStrCapacity");
}

VYR_EXPORT int32_t MUB_svr_ucnvToWChars(UConverter* cnv, VYRWCHAR* dst, int32_t dst_capacity,
                                        const char* src, int32_t src_length, int32_t* needed) {
  UErrorCode st = U_ZERO_ERROR;
  int32_t len = ucnv_toUChars(cnv, reinterpret_cast<UChar*>(dst), dst_capacity, src, src_length, &st);
  return conversion_result(st, len, src_length, dst_capacity, needed,
                           "MUB_ucnv_toWChars().ucnv_toUChars()", "wDstStrCapacity");
}

VYR_EXPORT int32_t MUB_wisalpha(int32_t c) {
  if (c >= 0xE000 && c <= 0xF8FF) return 1;
  return u_isalpha(c) ? 1 : 0;
}

VYR_EXPORT int32_t MUB_wisalnum(int32_t c) {
  if (c >= 0xE000 && c <= 0xF8FF) return 1;
  return u_isalnum(c) ? 1 : 0;
}

VYR_EXPORT int32_t MUB_wisdigit(int32_t c) { return u_isdigit(c) ? 1 : 0; }

VYR_EXPORT int32_t MUB_wstrToUpper(VYRWCHAR* text, int32_t capacity, const char* locale, int32_t* needed) {
  return map_case(text, capacity, locale, needed, u_strToUpper, "MUB_wtoupper");
}

VYR_EXPORT int32_t MUB_wstrToLower(VYRWCHAR* text, int32_t capacity, const char* locale, int32_t* needed) {
  return map_case(text, capacity, locale, needed, u_strToLower, "MUB_wtolower");
}

VYR_EXPORT int32_t MUB_map_dbms_charset_to_vyr_charset(char* text, size_t capacity) {
  if (!text || capacity == 0) return 0;
  const char* dot = std::strrchr(text, '.');
  std::string name = dot ? dot + 1 : text;
  const char* found = "none";
  for (const auto& row : kCharsets) {
    bool hit = false;
    for (const char* a : row.alias) {
      if (a && strcasecmp(a, name.c_str()) == 0) {
        hit = true;
        break;
      }
    }
    if (hit) {
      found = row.icu;
      break;
    }
  }
  if (std::strlen(found) < capacity) {
    std::strcpy(text, found);
  } else if (capacity > std::strlen("none")) {
    std::strcpy(text, "none");
  } else {
    text[0] = 0;
  }
  return 0;
}

VYR_EXPORT void MUB_map_lang_to_iculocale(const char* name, char* icu_locale) {
  if (!name || !icu_locale) return;
  for (const auto& row : kLanguages) {
    if (strcasecmp(row.locale, name) == 0 || strcasecmp(row.language, name) == 0) {
      copy_text(icu_locale, VYR_ICU_LOCALE_LEN, row.locale);
      return;
    }
  }
}

VYR_EXPORT void MUB_get_client_nls_info(char* settings, char* charset, char* client_locale,
                                        char* icu_locale, int32_t* flag) {
  if (!settings || !charset || !client_locale || !icu_locale) return;
  // Cut the settings into fields in place; field 0 is not used.
  std::vector<char*> fields;
  fields.push_back(settings);
  for (char* p = settings; *p; ++p) {
    if (*p != ';') continue;
    *p = 0;
    fields.push_back(p + 1);
    // From the fourth ';' on, the rest belongs to the ICU locale.
    if (fields.size() == 4) break;
  }
  auto take = [](char* out, const char* field) {
    if (field[0]) copy_text(out, VYR_NLS_TEXT_LEN, field);
  };
  if (fields.size() >= 2) take(charset, fields[1]);
  if (fields.size() >= 3) take(client_locale, fields[2]);
  if (fields.size() >= 4) {
    if (flag) *flag = 1;
    take(icu_locale, fields[3]);
  }

  if (!icu_locale[0]) {
    // language_territory.charset: the language names the locale.
    const char* us = std::strchr(charset, '_');
    if (us) {
      std::string lang(charset, std::min<size_t>(us - charset, 31));
      MUB_map_lang_to_iculocale(lang.c_str(), icu_locale);
    }
    if (!icu_locale[0] && client_locale[0]) {
      std::string lang(client_locale, std::strcspn(client_locale, "."));
      MUB_map_lang_to_iculocale(lang.c_str(), icu_locale);
    }
    if (!icu_locale[0]) copy_text(icu_locale, VYR_NLS_TEXT_LEN, uloc_getDefault());
  }
  if (charset[0]) MUB_map_dbms_charset_to_vyr_charset(charset, VYR_NLS_TEXT_LEN);
}

}  // extern "C"

namespace vyr::common {

VYRWCHAR* wstr_fold(VYRWCHAR* text, int32_t n, const char* locale, bool upper, FoldFallback fallback) {
  if (!text) return text;
  size_t len = 0;
  while (text[len]) ++len;
  if (n >= 0 && size_t(n) < len) len = size_t(n);
  std::u16string buf(len * 3 + 1, u'\0');  // a mapping may lengthen the text
  std::memcpy(buf.data(), text, len * sizeof(VYRWCHAR));
  int32_t needed = 0;
  const int32_t rc = upper ? MUB_wstrToUpper(buf.data(), int32_t(buf.size()), locale, &needed)
                           : MUB_wstrToLower(buf.data(), int32_t(buf.size()), locale, &needed);
  // The rest of the text stays where it is: a fold that moves it is not taken.
  if (rc == 0 && std::char_traits<char16_t>::length(buf.c_str()) == len) {
    std::memcpy(text, buf.data(), len * sizeof(VYRWCHAR));
  } else if (fallback == FoldFallback::Ascii) {
    for (size_t i = 0; i < len; ++i) {
      if (upper && text[i] >= u'a' && text[i] <= u'z') text[i] = VYRWCHAR(text[i] - 32);
      if (!upper && text[i] >= u'A' && text[i] <= u'Z') text[i] = VYRWCHAR(text[i] + 32);
    }
  }
  return text;
}

}  // namespace vyr::common
