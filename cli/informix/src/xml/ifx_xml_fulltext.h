// The text-search extension an XML column's full-text indexes and searches use, named
// by the DBTUNE parameter XML_IDX_FULLTEXT_TYPE of the column's keyword: "bts" or "etx",
// in any case.
#pragma once

#include <string>

#include "connection/ifx_instance.h"
#include "vyr/common/dbtune_keyword.h"

namespace vyr::informix {

enum class XmlFullText { kBts, kEtx };

constexpr int32_t kXmlFullTextTypeParam = 44;

// The keyword's parameters (DEFAULTS for an empty keyword; the connection's cached
// record) and its extension: -87 when the keyword has no rows; -429 with the
// configuration message in the error log for an extension neither "bts" nor "etx".
int db_xml_keyword(DB_INSTANCE* inst, const VYRWCHAR* keyword, DB_DBTUNE_KEYWORD** out, XmlFullText* type);
int db_xml_fulltext_type(DB_INSTANCE* inst, const VYRWCHAR* keyword, XmlFullText* out);

// The text of parameter `id` to write into DDL; -66 for a text that is no storage
// clause (a DBTUNE row never adds a statement of its own).
int db_xml_dbtune_text(const DB_DBTUNE_KEYWORD* k, int32_t id, std::u16string* out);

// A number as the texts of the column's tables write it.
std::u16string db_xml_number(int64_t n);

// "bts" or "etx": the operator-class prefix and access method of the full-text indexes.
const char16_t* db_xml_fulltext_name(XmlFullText type);

}  // namespace vyr::informix
