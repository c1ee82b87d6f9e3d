// What a table's DBMS metadata asks DB2's catalogue, the table's schema and name bound:
// the columns' identity and defaults (name, identity, generated, default), the primary
// key (its column count, name, each column and its place) and the one-column unique keys.
#pragma once

namespace vyr::db2 {

constexpr const char16_t* kColumnIdentityQuery =
    u" SELECT    sc.COLNAME AS column_name ,    CASE sc.IDENTITY    WHEN 'Y' THEN 1 /* TRUE */    ELSE 0 /* FALSE "
    u"*/    END AS is_identity_column ,    CASE sc.GENERATED    WHEN 'A' THEN 1 /* TRUE */    WHEN 'D' THEN 1 /* "
    u"TRUE */    ELSE 0 /* FALSE */    END AS is_generated_column ,    sc.DEFAULT AS default_value  FROM    "
    u"SYSCAT.COLUMNS sc  WHERE sc.TABSCHEMA = ?  AND sc.TABNAME = ? ";
constexpr const char16_t* kPrimaryKeyQuery =
    u" SELECT    si.COLCOUNT AS num_pk_cols  ,    si.INDNAME AS pk_name ,    sc.COLNAME AS pkcol_name ,    sc.COLSEQ "
    u"AS pkcol_num  FROM    SYSCAT.INDEXES si,  SYSCAT.INDEXCOLUSE sc  WHERE si.TABSCHEMA = ?  AND si.TABNAME = ?  "
    u"AND si.UNIQUERULE = 'P'  AND si.INDSCHEMA = sc.INDSCHEMA  AND si.INDNAME = sc.INDNAME  ORDER BY sc.COLSEQ ";
constexpr const char16_t* kUniqueColumnsQuery =
    u" SELECT    sc.COLNAME AS unique_colname   FROM    SYSCAT.INDEXES si, SYSCAT.INDEXCOLUSE sc  "
    u"WHERE si.TABSCHEMA = ?  AND si.TABNAME = ?  AND si.UNIQUERULE = 'U'  AND si.COLCOUNT = 1  "
    u"AND si.INDSCHEMA = sc.INDSCHEMA  AND si.INDNAME = sc.INDNAME ";

}  // namespace vyr::db2
