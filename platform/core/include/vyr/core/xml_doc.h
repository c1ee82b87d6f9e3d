// The 8-byte header of a stored XML document (docs/core-formats.md): the document's
// length as a varLONG at bytes 0-3 and a flag byte at 5 whose bit 0x02 marks a payload
// that is not compressed. The other bytes are 0.
#pragma once

#include <cstdint>
#include <cstring>

#include "vyr/core/varint.h"

namespace vyr::core {

inline constexpr int32_t kXmlDocHeaderSize = 8;
inline constexpr uint8_t kXmlDocUncompressed = 0x02;
inline constexpr int32_t kXmlDocFlagByte = 5;

// An empty document keeps a zero length.
inline void xml_doc_header_write(int32_t length, bool uncompressed, uint8_t out[kXmlDocHeaderSize]) {
  std::memset(out, 0, kXmlDocHeaderSize);
  if (length > 0) MUB_encode_varLONG(length, out, out + MUB_VARLONG_SIZE);
  if (uncompressed) out[kXmlDocFlagByte] = kXmlDocUncompressed;
}

// False when fewer than 8 bytes are there or the length is negative.
inline bool xml_doc_header_read(const uint8_t* in, int64_t size, int32_t* length, bool* uncompressed) {
  if (!in || size < kXmlDocHeaderSize) return false;
  int32_t n = 0;
  if (!MUB_decode_varLONG(in, in + MUB_VARLONG_SIZE, &n) || n < 0) return false;
  *length = n;
  *uncompressed = (in[kXmlDocFlagByte] & kXmlDocUncompressed) != 0;
  return true;
}

}  // namespace vyr::core
