// What a table's DBMS metadata asks DB2 for z/OS's catalogue, the table's creator and
// name bound. No column is reported identity or generated: the build makes and changes
// no identity column, so only the defaults are read.
#pragma once

namespace vyr::db2 {

constexpr const char16_t* kColumnIdentityQuery =
    u" SELECT    sc.NAME AS column_name ,    0 AS is_identity_column ,    0 AS is_generated_column ,    CASE "
    u"sc.DEFAULT    WHEN 'N' THEN NULL    ELSE sc.DEFAULTVALUE    END AS default_value  FROM    SYSIBM.SYSCOLUMNS sc  "
    u"WHERE sc.TBCREATOR = ?  AND sc.TBNAME = ? ";
constexpr const char16_t* kPrimaryKeyQuery =
    u" SELECT    st.COLCOUNT AS num_pk_cols ,    st.CONSTNAME AS pk_name ,    sc.COLNAME AS pkcol_name ,    sc.COLSEQ "
    u"AS pkcol_num  FROM    SYSIBM.SYSTABCONST  st ,  SYSIBM.SYSKEYCOLUSE sc  WHERE st.TBCREATOR = ?  AND st.TBNAME = "
    u"?  AND st.TYPE = 'P'  AND st.CONSTNAME = sc.CONSTNAME  AND st.TBCREATOR = sc.TBCREATOR  AND st.TBNAME = "
    u"sc.TBNAME  ORDER BY sc.COLSEQ ";
constexpr const char16_t* kUniqueColumnsQuery =
    u" SELECT    sk.COLNAME AS unique_colname   FROM    SYSIBM.SYSINDEXES si, SYSIBM.SYSKEYS sk  WHERE si.TBCREATOR = "
    u"?  AND si.TBNAME = ?  AND si.UNIQUERULE IN ( 'U' , 'C' , 'N' )  AND si.COLCOUNT = 1  AND si.CREATOR = "
    u"sk.IXCREATOR  AND si.NAME = sk.IXNAME ";

}  // namespace vyr::db2
