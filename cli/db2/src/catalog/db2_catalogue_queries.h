// Catalogue questions whose text is all that differs between DB2's catalogue (SYSCAT)
// and DB2 for z/OS's (SYSIBM): the z/OS build has its own copy of this header. Each
// binds the same values in the same order in both.
#pragma once

namespace vyr::db2 {

// The increment of a sequence: its schema and its name bound.
constexpr const char16_t* kSequenceIncrementQuery =
    u"SELECT INCREMENT FROM   SYSCAT.SEQUENCES WHERE  SEQSCHEMA = ? AND SEQNAME = ?";
// The count of a table's constraints of one name: schema, table and constraint bound.
constexpr const char16_t* kConstraintCountQuery =
    u"SELECT COUNT(*) FROM SYSCAT.TABCONST WHERE TABSCHEMA = ? AND TABNAME = ? AND CONSTNAME = ? ";
// The type of a table (V: a view): its schema and its name bound.
constexpr const char16_t* kTableTypeQuery = u"SELECT TYPE FROM SYSCAT.TABLES WHERE TABSCHEMA = ? AND TABNAME = ?";

}  // namespace vyr::db2
