// DB2 for z/OS's TRUNCATE takes no IMMEDIATE.
#pragma once

namespace vyr::db2 {

constexpr const char16_t* kXmlTruncateTail = u"";

}  // namespace vyr::db2
