// What the index code asks DB2 for z/OS's catalogue (SYSIBM.SYSINDEXES, SYSKEYS), the
// table's creator and name bound. A key is unique for the rules U, P and C.
#pragma once

namespace vyr::db2 {

// Ends inside the WHERE clause, so text starting with " AND" can follow before the tail. A row is
// one key column: an index on (A, B) gives two rows with the same NAME.
constexpr const char16_t* kIndexDescribeHead =
    u" SELECT    si.NAME,    sc.COLNAME,    ( CASE WHEN si.UNIQUERULE IN ( 'U', 'P', 'C' )      THEN 1      ELSE 0   "
    u"   END ) AS is_unique,    ( CASE WHEN sc.ORDERING = 'D'      THEN 1      ELSE 0      END ) AS is_descending,  "
    u"  0 AS index_type  FROM    SYSIBM.SYSINDEXES si,    SYSIBM.SYSKEYS sc  WHERE si.TBCREATOR = ?  AND "
    u"si.TBNAME = ?  AND si.CREATOR = sc.IXCREATOR  AND si.NAME = sc.IXNAME  ";
// Must come last; COLSEQ puts an index's rows in key order.
constexpr const char16_t* kIndexDescribeTail = u" ORDER BY si.NAME , sc.COLSEQ ";
// The underscores escaped: a client's index KWXACT1B is the client's.
constexpr const char16_t* kArchiveIndexFilter =
    u" AND si.NAME NOT LIKE 'KWX\\_CT1\\_%' ESCAPE '\\'  AND si.NAME NOT LIKE 'KWX\\_CT2\\_%' ESCAPE '\\'  AND "
    u"si.NAME NOT LIKE 'KWX\\_CT3\\_%' ESCAPE '\\'  AND sc.COLNAME != 'KWX_FROM_DATE'  AND sc.COLNAME "
    u"!= 'KWX_TO_DATE'  AND sc.COLNAME != 'KWX_ARCHIVE_OID' ";
// Takes four binds: either of two names matches, so up to two indexes can come back.
constexpr const char16_t* kIndexLookupQuery =
    u"SELECT CREATOR, NAME FROM SYSIBM.SYSINDEXES WHERE TBCREATOR = ? AND TBNAME = ? AND (NAME = ? OR NAME = ?)";
constexpr const char16_t* kIndexTableQuery = u"SELECT TBNAME FROM SYSIBM.SYSINDEXES WHERE NAME = ?";
// The rule and type come back as the catalogue's own codes, not folded to 1 or 0 as in the
// describe query. Rows are again one per key column, so a reader starts a new index when the name
// changes.
constexpr const char16_t* kIndexCopyQuery =
    u" SELECT idx.name , idx.uniquerule , idx.indextype , idc.colname  FROM sysibm.sysindexes idx , "
    u"sysibm.syskeys idc  WHERE idx.tbcreator = ?  AND idx.tbname = ?  AND idx.creator = idc.ixcreator  AND "
    u"idx.name = idc.ixname  AND ( idx.indextype != 'XRGN'    AND idx.indextype != 'XPTH'    AND idx.indextype != "
    u"'XVIP'    AND idx.indextype != 'XVIL' )  AND IX_EXTENSION_TYPE != 'T'  ORDER BY idx.name , idc.colseq ";
// The three sizes come side by side in one row per index. A column that is in the keys of two
// indexes gives two rows.
constexpr const char16_t* kGridSizesQuery =
    u" SELECT    DB2GSE.ST_GetIndexParms(si.CREATOR, si.NAME, 1) AS gsize1 ,    DB2GSE.ST_GetIndexParms(si.CREATOR, "
    u"si.NAME, 2) AS gsize2 ,    DB2GSE.ST_GetIndexParms(si.CREATOR, si.NAME, 3) AS gsize3  FROM SYSIBM.SYSINDEXES si, "
    u"SYSIBM.SYSKEYS sk  WHERE si.TBCREATOR = ?  AND si.TBNAME = ?  AND sk.COLNAME = ?  AND si.CREATOR = sk.IXCREATOR "
    u" AND si.NAME = sk.IXNAME ";
// COLCOUNT = 1 makes the bound column the whole primary key; a column of a two-column key gives no
// row.
constexpr const char16_t* kColumnKeyQuery =
    u" SELECT    si.NAME AS pk_name  FROM    SYSIBM.SYSINDEXES si,  SYSIBM.SYSKEYS sc  WHERE si.TBCREATOR = ?  AND "
    u"si.TBNAME = ?  AND sc.COLNAME = ?  AND si.UNIQUERULE = 'P'  AND si.COLCOUNT = 1  AND si.CREATOR = "
    u"sc.IXCREATOR  AND si.NAME = sc.IXNAME ";
// The answer is whether a row comes back; the column may stand anywhere in the named index's key.
constexpr const char16_t* kColumnIndexQuery =
    u"SELECT 1 FROM SYSIBM.SYSINDEXES a, SYSIBM.SYSKEYS b WHERE a.CREATOR = b.IXCREATOR AND a.NAME = b.IXNAME AND "
    u"a.TBCREATOR = ? AND a.TBNAME = ? AND b.COLNAME = ? AND a.NAME = ?";

}  // namespace vyr::db2
