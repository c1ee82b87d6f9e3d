// What served a multiversioned view's inserts, updates and deletes on DB2 for z/OS: z/OS
// has no INSTEAD OF triggers, so they were procedures named after the trigger names.
#pragma once

namespace vyr::db2 {

// The drop of an edit object: this text, then the owner, a period, the trigger's name and
// the suffix; the kind of object, for the log.
constexpr const char16_t* kMvEditObjectDrop = u"DROP PROCEDURE ";
constexpr const char16_t* kMvEditObjectSuffix = u"PROC";
constexpr const char* kMvEditObjectKind = "procedure";

}  // namespace vyr::db2
