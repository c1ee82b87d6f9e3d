// DB2 for z/OS keeps XML value indexes in SYSIBM.SYSINDEXES (extension type 'V') with
// their key columns in SYSIBM.SYSKEYS, the column's name as it is.
#pragma once

namespace vyr::db2 {

constexpr const char16_t* kXmlValueIndexNamesQuery =
    u"SELECT idx.name FROM sysibm.sysindexes idx, sysibm.syskeys idc WHERE idx.tbcreator = ? AND idx.tbname = ? AND "
    u"idx.creator = idc.ixcreator AND idx.name = idc.ixname AND (idc.colname = ? AND idx.ix_extension_type = 'V') "
    u"ORDER BY idx.name, idc.colseq";
constexpr const char16_t* kXmlValueIndexColumnPrefix = u"";

}  // namespace vyr::db2
