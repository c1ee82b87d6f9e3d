// Code-page conversion over ICU, character classes, case mapping and the client's
// language settings (character set and locale).
#pragma once

#include <vyr/types.h>

struct UConverter;

// Room the outputs of MUB_get_client_nls_info must have (bytes, terminator included).
#define VYR_NLS_TEXT_LEN 256
// Room the output of MUB_map_lang_to_iculocale must have.
#define VYR_ICU_LOCALE_LEN 32

extern "C" {

// Opens an ICU converter; status 0, or -1 (reported on stderr) with a null result.
VYR_EXPORT UConverter* MUB_svr_ucnvOpen(const char* name, int32_t* status);
VYR_EXPORT void MUB_svr_ucnvClose(UConverter* cnv);
// UTF-16 to the converter's set. Source length -1: NUL-terminated. 0, -393 (capacity
// below *needed) or -394. *needed counts the terminator for a terminated source.
VYR_EXPORT int32_t MUB_svr_ucnvFromWChars(UConverter* cnv, char* dst, int32_t dst_capacity,
                                          const VYRWCHAR* src, int32_t src_length, int32_t* needed);
// The converter's set to UTF-16; capacity in UTF-16 units.
VYR_EXPORT int32_t MUB_svr_ucnvToWChars(UConverter* cnv, VYRWCHAR* dst, int32_t dst_capacity,
                                        const char* src, int32_t src_length, int32_t* needed);

// Character classes of a code point (private-use letters count as letters).
VYR_EXPORT int32_t MUB_wisalpha(int32_t c);
VYR_EXPORT int32_t MUB_wisalnum(int32_t c);
VYR_EXPORT int32_t MUB_wisdigit(int32_t c);

// Case mapping in place for an ICU locale; capacity in UTF-16 units. 0, -393, -394.
VYR_EXPORT int32_t MUB_wstrToUpper(VYRWCHAR* text, int32_t capacity, const char* locale, int32_t* needed);
VYR_EXPORT int32_t MUB_wstrToLower(VYRWCHAR* text, int32_t capacity, const char* locale, int32_t* needed);

// Replaces a DBMS character-set setting ("AMERICAN_AMERICA.WE8MSWIN1252", "1252", ...)
// by its ICU converter name, or "none". The buffer holds `capacity` bytes; always 0.
VYR_EXPORT int32_t MUB_map_dbms_charset_to_vyr_charset(char* text, size_t capacity);
// ICU locale id of an Oracle language name or locale id ("AMERICAN" -> "en");
// an unknown name leaves icu_locale (VYR_ICU_LOCALE_LEN bytes) unchanged.
VYR_EXPORT void MUB_map_lang_to_iculocale(const char* name, char* icu_locale);
// Splits the client's ';'-separated settings (cut in place) into the converter name of
// the DBMS character set, the client locale and the ICU locale (each VYR_NLS_TEXT_LEN
// bytes); `flag` becomes 1 when the ICU locale was given explicitly.
VYR_EXPORT void MUB_get_client_nls_info(char* settings, char* charset, char* client_locale,
                                        char* icu_locale, int32_t* flag);
}

namespace vyr::common {

// What a case fold does where the locale's mapping would change a text's length (the
// German sharp s): fold ASCII letters only, or leave the text as it was.
enum class FoldFallback { Ascii, Keep };
// Folds at most n units of a text in place (n < 0: all of it) with the ICU locale (""
// the root locale, null ICU's default); answers the text. The one fold the back-ends' case calls
// share, each with its fallback.
VYRWCHAR* wstr_fold(VYRWCHAR* text, int32_t n, const char* locale, bool upper, FoldFallback fallback);

}  // namespace vyr::common
