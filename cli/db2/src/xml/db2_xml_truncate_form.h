// What follows "TRUNCATE TABLE <table>" when an XML column's tables are emptied.
#pragma once

namespace vyr::db2 {

constexpr const char16_t* kXmlTruncateTail = u" IMMEDIATE";

}  // namespace vyr::db2
