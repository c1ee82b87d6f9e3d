// XML documents of the CLI builds: the encoding of a document's bytes, its conversion to
// UTF-16 for the text storage kinds and back, the transfer form, a fetched document and
// the index values of one document.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "vyr/common/xml_parse.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/xml_index_record.h"

namespace vyr::cli {

// Longest string tag value that is indexed (characters).
constexpr size_t kXmlStringTagMax = 256;

// Encoding of a document without a usable declaration: '<' ... '>' in its narrow bytes or
// under 4 bytes is UTF-8; byte-order marks (blank flag clear); the '<' patterns of UTF-16
// and UTF-32; else what the parser reports. The blank flag is set after a pattern or a
// parse when the name is neither UTF-8 nor UTF-16LE. 0, -340 or the parser's code.
int db_xml_detect_encoding(DB_INSTANCE* inst, const uint8_t* doc, int32_t length, std::string* encoding, bool* blank);

// The document as UTF-16 for storage under the column's flags. NVARCHAR storage (0x10)
// takes the given name, else a byte-order mark, else UTF-8; the other kinds take the
// declared encoding (blanked in `doc` and in the result) or the detected one. A
// byte-order mark is written first on request (not for NVARCHAR storage). 0, -12 or the
// converter's code.
int db_xml_doc_to_wchars(DB_INSTANCE* inst, uint8_t* doc, int32_t length, std::u16string_view encoding, int32_t flags,
                         bool byte_order_mark, std::u16string* out);

// Overwrites the encoding attribute of the text's XML declaration with blanks.
void db_xml_blank_encoding(std::u16string* text);

// The UTF-16 document back in the encoding its declaration names (UTF-8 without one).
// The output is sized by the converter, so multi-byte encodings are never cut.
int db_xml_wchars_to_doc(DB_INSTANCE* inst, std::u16string_view text, std::string* out);

// The 8-byte header and the plain document behind it.
std::vector<uint8_t> db_xml_plain_transfer_form(const uint8_t* doc, int32_t length);
// Room for a compressed document of `length` bytes: header plus the deflate bound.
int64_t db_xml_compressed_bound(int64_t length);

// One index-values row per value of the index's tags, through the prepared insert (five
// parameters: document id, tag id, double_tag, text_tag, string_tag). String values are
// measured first: one over `string_max` characters (256) gives -451 before anything is inserted. A
// value whose type differs from its tag's is left out and gives -332 when all inserts
// succeeded.
// Tags are found by their path under the build's name rule (`compare` answers 0 for
// the same name). A build whose insert takes its markers otherwise binds and runs each
// value itself (`bind`).
using XmlValueBind =
    std::function<int(vyr::odbc::CliCursor& insert, int32_t doc_id, const DB_XMLINDEX_TAG& tag, const DB_XML_TAG_VALUE& value)>;
int db_xml_insert_tag_values(DB_INSTANCE* inst, const DB_XML_TAG_VALUE_LIST& values, int32_t doc_id,
                             const DB_XMLINDEX_INFO& index, vyr::odbc::CliCursor& insert,
                             int (*compare)(const DB_INSTANCE*, const VYRWCHAR*, const VYRWCHAR*),
                             const XmlValueBind& bind = nullptr, size_t string_max = kXmlStringTagMax);

// The fetched row's document in transfer form: the id from its select position (NULL:
// no document), the stored bytes from theirs in pieces of 60,000 bytes. Compressed
// storage is the transfer form already; text storage is converted back first, then the
// plain document gets the header.
int db_xml_fetch_doc(DB_INSTANCE* inst, vyr::odbc::CliCursor& cursor, int16_t id_position, int16_t doc_position, int32_t flags,
                     int32_t* doc_id, std::vector<uint8_t>* transfer, bool* no_document);

}  // namespace vyr::cli
