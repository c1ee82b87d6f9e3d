// The names of a native XML column's value indexes on one table, bound: the connected
// user, the table and the key column, written as the catalogue holds it (the prefix
// before the column's name).
#pragma once

namespace vyr::db2 {

constexpr const char16_t* kXmlValueIndexNamesQuery =
    u"SELECT idx.indname FROM syscat.indexes idx, syscat.indexcoluse idc WHERE idx.tabschema = ? AND "
    u"idx.tabname = ? AND idx.indschema = idc.indschema AND idx.indname = idc.indname AND (idx.colnames = ? AND "
    u"idx.indextype = 'XVIL') ORDER BY idx.indname, idc.colseq";
constexpr const char16_t* kXmlValueIndexColumnPrefix = u"+";

}  // namespace vyr::db2
