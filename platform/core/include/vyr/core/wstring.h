// UTF-16 text primitives of the core runtime, and conversions between narrow (UTF-8),
// UTF-16 and UTF-8 text. Wide text is VYRWCHAR (char16_t); narrow text is UTF-8.
// Comparisons answer <0, 0, >0 as the C functions do; "case" forms ignore ASCII case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "vyr/types.h"

extern "C" {

// ---- Wide strings with C meaning -------------------------------------------------
VYR_EXPORT int32_t MUB_wstrlen(const VYRWCHAR* s);
VYR_EXPORT VYRWCHAR* MUB_wstrcpy(VYRWCHAR* dst, const VYRWCHAR* src);
// Copies at most n units; like strncpy, pads with NULs and does not terminate when src is longer.
VYR_EXPORT VYRWCHAR* MUB_wstrncpy(VYRWCHAR* dst, const VYRWCHAR* src, int32_t n);
VYR_EXPORT VYRWCHAR* MUB_wstrcat(VYRWCHAR* dst, const VYRWCHAR* src);
// Appends at most n units of src and always terminates (strncat).
VYR_EXPORT VYRWCHAR* MUB_wstrncat(VYRWCHAR* dst, const VYRWCHAR* src, int32_t n);
VYR_EXPORT int32_t MUB_wstrcmp(const VYRWCHAR* a, const VYRWCHAR* b);
VYR_EXPORT int32_t MUB_wstrncmp(const VYRWCHAR* a, const VYRWCHAR* b, int32_t n);
VYR_EXPORT int32_t MUB_wstrcasecmp(const VYRWCHAR* a, const VYRWCHAR* b);
VYR_EXPORT int32_t MUB_wstrncasecmp(const VYRWCHAR* a, const VYRWCHAR* b, int32_t n);
VYR_EXPORT VYRWCHAR* MUB_wstrchr(const VYRWCHAR* s, VYRWCHAR c);
VYR_EXPORT VYRWCHAR* MUB_wstrrchr(const VYRWCHAR* s, VYRWCHAR c);
VYR_EXPORT VYRWCHAR* MUB_wstrstr(const VYRWCHAR* haystack, const VYRWCHAR* needle);
VYR_EXPORT VYRWCHAR* MUB_wmemset(VYRWCHAR* dst, VYRWCHAR c, size_t n);
// Heap copy (free with free()); null when memory runs out or s is null.
VYR_EXPORT VYRWCHAR* MUB_wstrdup(const VYRWCHAR* s);
// atoi on wide text: leading blanks, optional sign, decimal digits; 0 when none.
VYR_EXPORT int32_t MUB_wtoi(const VYRWCHAR* s);

// ---- Wide against narrow (UTF-8) ---------------------------------------------------
// n = 0 compares the whole texts; n > 0 compares at most n wide units.
VYR_EXPORT int32_t MUB_wa_strcmp(const VYRWCHAR* w, const char* a, int32_t n, int32_t ignore_case);
VYR_EXPORT int32_t MUB_wa_strcasecmp(const VYRWCHAR* w, const char* a, int32_t n);
VYR_EXPORT int32_t MUB_wa_strncmp(const VYRWCHAR* w, const char* a, int32_t n);
VYR_EXPORT int32_t MUB_wa_strncasecmp(const VYRWCHAR* w, const char* a, int32_t n);
// First occurrence of the narrow needle in the wide text, or null.
VYR_EXPORT VYRWCHAR* MUB_wa_strstr(const VYRWCHAR* w, const char* needle, int32_t ignore_case);
VYR_EXPORT VYRWCHAR* MUB_wa_strcasestr(const VYRWCHAR* w, const char* needle);
// Appends narrow text to a wide one; dst needs room for strlen(src) more units.
VYR_EXPORT VYRWCHAR* MUB_wa_strcat(VYRWCHAR* dst, const char* src);

// ---- Delimited search ----------------------------------------------------------------
// First / last c that is not between an open mark and the next close mark. A text
// between marks that is never closed is skipped to the end (nothing inside it is found).
VYR_EXPORT VYRWCHAR* MUB_dstrchr(const VYRWCHAR* s, VYRWCHAR c, VYRWCHAR open, VYRWCHAR close);
VYR_EXPORT VYRWCHAR* MUB_dstrrchr(const VYRWCHAR* s, VYRWCHAR c, VYRWCHAR open, VYRWCHAR close);

// Drops blanks (space, tab, CR, LF) in place; answers the new length.
VYR_EXPORT int32_t MUB_RemoveSpaces(VYRWCHAR* s);
VYR_EXPORT int32_t MUB_RemoveSpacesA(char* s);

// ---- Conversions ---------------------------------------------------------------------
// count: input units to convert, or -1 for the whole text. The output is always
// NUL-terminated. Answers 0; QO_ICU_CAPACITY (-393) when it did not fit (the output then
// holds the whole characters that fit); QO_ICU_CONVERSION (-394) is never used for
// invalid input: broken UTF-8 / lone surrogates become U+FFFD.
//
// Unbounded forms: out must hold count+1 units (narrow to wide never grows), and for
// wide to narrow MUB_utf8_size(in, count)+1 bytes. Prefer the bounded forms below.
VYR_EXPORT int32_t MUB_WCharsFromAChars(VYRWCHAR* out, const char* in, int32_t count);
VYR_EXPORT int32_t MUB_ACharsFromWChars(char* out, const VYRWCHAR* in, int32_t count);
// Bounded forms: capacity counts output units (bytes for narrow), terminator included.
VYR_EXPORT int32_t MUB_wstrtoUTF8(char* out, int32_t capacity, const VYRWCHAR* in, int32_t count);
VYR_EXPORT int32_t MUB_wstrfromUTF8(VYRWCHAR* out, int32_t capacity, const char* in, int32_t count);
// Wide to the local narrow code page (UTF-8 here).
VYR_EXPORT int32_t MUB_fromWChars(char* out, int32_t capacity, const VYRWCHAR* in, int32_t count);
// Bytes the UTF-8 form of a wide text needs (no terminator); count -1 = whole text.
VYR_EXPORT int32_t MUB_utf8_size(const VYRWCHAR* in, int32_t count);
// UTF-16 units the wide form of a UTF-8 text needs (no terminator); count -1 = whole text.
VYR_EXPORT int32_t MUB_utf16_size(const char* in, int32_t count);

// Transfer ("storage") form of wide text: UTF-16 little-endian, converted in place over
// count units. A no-op on little-endian hosts; kept so callers state the boundary.
VYR_EXPORT void MUB_wstr_to_storage(VYRWCHAR* s, int32_t count);
VYR_EXPORT void MUB_wstr_from_storage(VYRWCHAR* s, int32_t count);
// Releases what the wide-string functions keep process-wide (nothing today); safe to repeat.
VYR_EXPORT void MUB_wstr_cleanup(void);

}  // extern "C"

namespace vyr::core {
// Growable conversions; invalid input becomes U+FFFD.
VYR_EXPORT std::u16string utf8_to_utf16(std::string_view in);
VYR_EXPORT std::string utf16_to_utf8(std::u16string_view in);

// ---- Small wide-text helpers: the one set every library uses -------------------------
// Fixed-field writers take the destination, its capacity in units (terminator included),
// then the source. A null source counts as the empty text.
inline char16_t ascii_upper(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; }
inline char16_t ascii_lower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

VYR_EXPORT size_t wlen(const VYRWCHAR* s);
VYR_EXPORT std::u16string wstr(const VYRWCHAR* s);
// ASCII case ignored; answers -1, 0 or 1.
VYR_EXPORT int wcasecmp(const VYRWCHAR* a, const VYRWCHAR* b);
VYR_EXPORT bool wequal_nocase(std::u16string_view a, std::u16string_view b);

// For display texts in fixed records: keeps at most cap-1 units, never half a surrogate
// pair, and always terminates (cap 0 writes nothing).
VYR_EXPORT void wcopy(VYRWCHAR* dst, size_t cap, const VYRWCHAR* src);
VYR_EXPORT void wcopy(VYRWCHAR* dst, size_t cap, std::u16string_view src);
// For names and values that must not be cut: false, with dst untouched, when src needs
// cap units or more or holds a NUL.
VYR_EXPORT bool wcopy_fit(VYRWCHAR* dst, size_t cap, std::u16string_view src);
// UTF-8 into a fixed field, cut like wcopy.
VYR_EXPORT void wcopy_utf8(VYRWCHAR* dst, size_t cap, std::string_view src);
VYR_EXPORT void wcopy_utf8(VYRWCHAR* dst, size_t cap, const char* src);

// Heap copy with terminator (free with free()); null when memory runs out.
VYR_EXPORT VYRWCHAR* wdup(std::u16string_view s);
// Narrow text is UTF-8 both ways; null counts as empty.
VYR_EXPORT std::u16string widen(std::string_view utf8);
VYR_EXPORT std::u16string widen(const char* utf8);
VYR_EXPORT std::string narrow(std::u16string_view s);
VYR_EXPORT std::string narrow(const VYRWCHAR* s);
// ASCII text for logs and number parsing: '?' for every unit outside ASCII.
VYR_EXPORT std::string ascii_of(std::u16string_view s);
VYR_EXPORT std::string ascii_of(const VYRWCHAR* s);
}  // namespace vyr::core
