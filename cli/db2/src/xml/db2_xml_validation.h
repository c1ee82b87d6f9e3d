#pragma once

#include <string>

namespace vyr::db2 {

// A new row's document of the column validated against the schema (an identifier, as
// statements name it): the value a validation trigger sets the column to.
std::u16string db_xml_validated_document(const std::u16string& column, const std::u16string& schema);

}  // namespace vyr::db2
