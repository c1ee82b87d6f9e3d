// DB2 for z/OS's catalogue is SYSIBM's.
#pragma once

namespace vyr::db2 {

constexpr const char16_t* kSequenceIncrementQuery =
    u"SELECT INCREMENT FROM   SYSIBM.SYSSEQUENCES WHERE  OWNER = ? AND NAME = ?";
// An aggregate with no GROUP BY, so a constraint that is not there comes back as a row holding 0,
// not as an empty result.
constexpr const char16_t* kConstraintCountQuery =
    u"SELECT COUNT(*) FROM SYSIBM.SYSTABCONST WHERE TBCREATOR = ? AND TBNAME = ? AND CONSTNAME = ? ";
constexpr const char16_t* kTableTypeQuery = u"SELECT TYPE FROM SYSIBM.SYSTABLES WHERE CREATOR = ? AND NAME = ?";

}  // namespace vyr::db2
