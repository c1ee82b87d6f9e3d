// DB2 for z/OS keeps the Spatial Extender's procedures in SYSPROC.
#pragma once

namespace vyr::db2 {

constexpr const char16_t* kGseProcedureSchema = u"sysproc";

}  // namespace vyr::db2
