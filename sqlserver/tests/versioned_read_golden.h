// The standard filter's versioned read of gisdb.editor1.parcels (registration 7, row ids
// OBJECTID, columns OBJECTID, NAME and VYR_STATE_ID, lineage text "L") under alias v, as
// the versioning writer gives it and the layer queries put it in their FROM clause.
#pragma once

#include <string>

namespace msstest {

inline const std::string kParcelsStandardFilter =
    "(SELECT /* Wendal NORMAL_FILTER */ b.OBJECTID,b.NAME,0 VYR_STATE_ID FROM  gisdb.editor1.parcels b  LEFT "
    "JOIN ( SELECT VYR_DELETES_ROW_ID,VYR_STATE_ID FROM gisdb.editor1.d7 WHERE VYR_STATE_ID = 0 AND "
    "DELETED_AT IN (L) ) d ON b.OBJECTID = d.VYR_DELETES_ROW_ID WHERE d.VYR_STATE_ID IS NULL UNION ALL SELECT "
    "a.OBJECTID,a.NAME,a.VYR_STATE_ID FROM  gisdb.editor1.a7 a  LEFT JOIN ( SELECT "
    "VYR_DELETES_ROW_ID,VYR_STATE_ID FROM gisdb.editor1.d7 WHERE VYR_STATE_ID > 0 AND DELETED_AT IN (L) ) d "
    "ON (a.OBJECTID = d.VYR_DELETES_ROW_ID) AND (a.VYR_STATE_ID = d.VYR_STATE_ID) WHERE a.VYR_STATE_ID IN "
    "(L) AND d.VYR_STATE_ID IS NULL ) v";

}  // namespace msstest
