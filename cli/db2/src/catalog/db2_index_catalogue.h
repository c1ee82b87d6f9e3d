// What the index code asks DB2's catalogue (SYSCAT.INDEXES, INDEXCOLUSE): the texts are
// all that differ from another build's catalogue.
#pragma once

namespace vyr::db2 {

// A table's indexes by schema and name, one row a key column in key order: name, column,
// unique, descending, kind; an optional condition stands between head and tail.
constexpr const char16_t* kIndexDescribeHead =
    u" SELECT    si.INDNAME,    sc.COLNAME,    ( CASE WHEN si.UNIQUERULE IN ( 'U', 'P' )      THEN 1      ELSE 0   "
    u"   END ) AS is_unique,    ( CASE WHEN sc.COLORDER = 'D'      THEN 1      ELSE 0      END ) AS is_descending,  "
    u"  0 AS index_type  FROM    SYSCAT.INDEXES si,    SYSCAT.INDEXCOLUSE sc  WHERE si.TABSCHEMA = ?  AND "
    u"si.TABNAME = ?  AND si.INDSCHEMA = sc.INDSCHEMA  AND si.INDNAME = sc.INDNAME  ";
constexpr const char16_t* kIndexDescribeTail = u" ORDER BY si.INDNAME , sc.COLSEQ ";
// The condition leaving an archive's own indexes and columns out.
constexpr const char16_t* kArchiveIndexFilter =
    u" AND si.INDNAME NOT LIKE 'KWX\\_CT1\\_%' ESCAPE '\\'  AND si.INDNAME NOT LIKE 'KWX\\_CT2\\_%' ESCAPE '\\'  AND "
    u"si.INDNAME NOT LIKE 'KWX\\_CT3\\_%' ESCAPE '\\'  AND sc.COLNAME != 'KWX_FROM_DATE'  AND sc.COLNAME "
    u"!= 'KWX_TO_DATE'  AND sc.COLNAME != 'KWX_ARCHIVE_OID' ";
// An index of a table by its name as given or upper-cased: its schema and name.
constexpr const char16_t* kIndexLookupQuery =
    u"SELECT INDSCHEMA, INDNAME FROM SYSCAT.INDEXES WHERE TABSCHEMA = ? AND TABNAME = ? AND "
    u"(INDNAME = ? OR INDNAME = ?)";
// The table of an index named alone.
constexpr const char16_t* kIndexTableQuery = u"SELECT TABNAME FROM SYSCAT.INDEXES WHERE INDNAME = ?";
// A table's ordinary indexes to copy, one row a key column in key order: name, rule,
// kind, column (XML and extension indexes left out).
constexpr const char16_t* kIndexCopyQuery =
    u" SELECT idx.indname , idx.uniquerule , idx.indextype , idc.colname  FROM syscat.indexes idx , "
    u"syscat.indexcoluse idc  WHERE idx.tabschema = ?  AND idx.tabname = ?  AND idx.indschema = "
    u"idc.indschema  AND idx.indname = idc.indname  AND ( idx.indextype != 'XRGN'    AND "
    u"idx.indextype != 'XPTH'    AND idx.indextype != 'XVIP'    AND idx.indextype != 'XVIL' )  AND "
    u"IESCHEMA IS NULL  ORDER BY idx.indname , idc.colseq ";
// The grid sizes of the spatial index of a layer's column (the table's schema, name and
// the column bound).
constexpr const char16_t* kGridSizesQuery =
    u" SELECT    DB2GSE.ST_GetIndexParms(si.INDSCHEMA, si.INDNAME, 1) AS gsize1 ,    "
    u"DB2GSE.ST_GetIndexParms(si.INDSCHEMA, si.INDNAME, 2) AS gsize2 ,    DB2GSE.ST_GetIndexParms(si.INDSCHEMA, "
    u"si.INDNAME, 3) AS gsize3  FROM SYSCAT.INDEXES si, SYSCAT.INDEXCOLUSE sc  WHERE si.TABSCHEMA = ?  AND "
    u"si.TABNAME = ?  AND sc.COLNAME = ?  AND si.IESCHEMA = 'DB2GSE'  AND si.IENAME = 'SPATIAL_INDEX'  AND "
    u"si.IEARGUMENTS IS NOT NULL  AND si.INDSCHEMA = sc.INDSCHEMA  AND si.INDNAME = sc.INDNAME ";
// The one-column primary key over a column (its name); whether the table's index of a
// name covers a column.
constexpr const char16_t* kColumnKeyQuery =
    u" SELECT    si.INDNAME AS pk_name  FROM    SYSCAT.INDEXES si,  SYSCAT.INDEXCOLUSE sc  WHERE si.TABSCHEMA = ?  AND "
    u"si.TABNAME = ?  AND sc.COLNAME = ?  AND si.UNIQUERULE = 'P'  AND si.COLCOUNT = 1  AND si.INDSCHEMA = "
    u"sc.INDSCHEMA  AND si.INDNAME = sc.INDNAME ";
constexpr const char16_t* kColumnIndexQuery =
    u"SELECT 1 FROM SYSCAT.INDEXES a, SYSCAT.INDEXCOLUSE b WHERE a.INDSCHEMA = b.INDSCHEMA AND "
    u"a.INDNAME = b.INDNAME AND a.TABSCHEMA = ? AND a.TABNAME = ? AND b.COLNAME = ? AND "
    u"a.INDNAME = ?";

}  // namespace vyr::db2
