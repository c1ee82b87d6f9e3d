// The schema of the Spatial Extender's procedures on DB2.
#pragma once

namespace vyr::db2 {

constexpr const char16_t* kGseProcedureSchema = u"db2gse";

}  // namespace vyr::db2
