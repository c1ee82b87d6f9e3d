// The text-search extension an XML column's full-text indexes and searches use, named
// by the DBTUNE parameter XML_IDX_FULLTEXT_TYPE of the column's keyword: "bts" or "etx",
// in any case.
#pragma once

#include <string>

#include "connection/ifx_instance.h"

namespace vyr::informix {

enum class XmlFullText { kBts, kEtx };

constexpr int32_t kXmlFullTextTypeParam = 44;

// The keyword's extension (DEFAULTS for an empty keyword): -87 when the keyword has no
// rows; -429 with the configuration message in the error log for any other name.
int db_xml_fulltext_type(DB_INSTANCE* inst, const VYRWCHAR* keyword, XmlFullText* out);

// "bts" or "etx": the operator-class prefix and access method of the full-text indexes.
const char16_t* db_xml_fulltext_name(XmlFullText type);

}  // namespace vyr::informix
