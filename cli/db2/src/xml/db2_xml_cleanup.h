// Documents of engine-storage XML columns that no row refers to any more, removed after
// the rows that referred to them went.
#pragma once

#include "vyr/reginfo.h"

struct DB_INSTANCE;

namespace vyr::db2 {

// Every document of the registration's XML columns that no row of its table (nor, when
// `versioned`, of its adds table) refers to; the index values go with them (their
// foreign key cascades). The deletes run in the caller's unit of work on the primary
// connection: they commit with the deletes of the rows. 0, or the first failure with
// the DBMS's error in the extended error.
int db_xml_delete_orphan_docs(DB_INSTANCE* inst, const DB_REGINFO& reg, bool versioned);

}  // namespace vyr::db2
