// A document's text form: the encoding attribute of its XML declaration and the UTF-16
// text converted back to the encoding it declares. Shared by every back-end that keeps
// documents as wide text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vyr/core/deflate.h"

#include "vyr/types.h"

// The encoding attribute of an XML declaration: [start, stop] is what blanking covers,
// name the declared name.
struct DbXmlEncodingAttr {
  size_t start = 0, stop = 0;
  std::u16string name;
};

// False when the text has no complete attribute between "<?xml" and "?>". The value
// starts after the first quote of the preferred kind (single or double) or, without
// one, of the other; blanks before it are skipped and it ends at a quote or blank.
template <class S>
bool db_xml_find_encoding(const S& text, bool single_quote_first, DbXmlEncodingAttr* out) {
  using C = typename S::value_type;
  const S decl{C('<'), C('?'), C('x'), C('m'), C('l')};
  const S close{C('?'), C('>')};
  const S attr{C('e'), C('n'), C('c'), C('o'), C('d'), C('i'), C('n'), C('g')};
  const size_t at = text.find(decl);
  if (at == S::npos) return false;
  const size_t end = text.find(close, at);
  if (end == S::npos) return false;
  const size_t enc = text.find(attr, at);
  if (enc == S::npos || enc > end) return false;
  const C first = single_quote_first ? C('\'') : C('"'), second = single_quote_first ? C('"') : C('\'');
  size_t quote = text.find(first, enc + attr.size());
  if (quote == S::npos || quote > end) quote = text.find(second, enc + attr.size());
  if (quote == S::npos || quote > end) return false;
  size_t i = quote + 1;
  while (i < text.size() && text[i] == C(' ')) ++i;
  std::u16string name;
  while (i < text.size() && text[i] != C('"') && text[i] != C('\'') && text[i] != C(' ')) name += char16_t(text[i++]);
  if (i >= text.size()) return false;
  out->start = enc;
  out->stop = i;
  out->name = name;
  return true;
}

// The name as ASCII for the converter ('?' for anything else).
std::string db_xml_encoding_narrow(const std::u16string& name);

// The encoding a byte-order mark at the start shows ("UTF-32BE", "UTF-32LE", "UTF-16BE",
// "UTF-16LE"), or null.
const char* db_xml_byte_order_mark(const uint8_t* doc, int32_t length);

// The document's bytes as UTF-16 from the named encoding, sized by the converter. 0, -12
// or the converter's code.
int db_xml_bytes_to_text(const std::string& encoding, const uint8_t* doc, int32_t length, std::u16string* out);

// The UTF-16 document back in the encoding its declaration names (UTF-8 without one).
// The output is sized by the converter, so multi-byte encodings are never cut. 0, -12
// or the converter's code.
int db_xml_text_to_doc(std::u16string_view text, std::string* out);

// The plain document of a stored xml_doc value under the column's flags: uncompressed
// wide text (0x08, 0x10) back in its declared encoding (a stored terminator dropped),
// other uncompressed bytes as they are, a compressed value through its header and the
// inflater (opened by the caller). 0, -12, the converter's or inflater's code, or -10
// (integrity) for a value its header does not describe.
int db_xml_stored_to_doc(MUB_ZSTREAM* inflate, const std::vector<uint8_t>& stored, int32_t flags,
                         std::vector<uint8_t>* out);
