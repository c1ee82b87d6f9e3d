// What serves a multiversioned view's inserts, updates and deletes on DB2: its INSTEAD OF
// triggers. The z/OS build has its own copy of this header.
#pragma once

namespace vyr::db2 {

// The drop of an edit object: this text, then the owner, a period, the trigger's name and
// the suffix; the kind of object, for the log.
constexpr const char16_t* kMvEditObjectDrop = u"DROP TRIGGER ";
constexpr const char16_t* kMvEditObjectSuffix = u"";
constexpr const char* kMvEditObjectKind = "trigger";

}  // namespace vyr::db2
