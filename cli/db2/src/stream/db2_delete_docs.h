// The documents a stream's delete leaves behind: the XML code, a layer above the
// streams, registers how the documents of a registered table that no row refers to any
// more are removed; a delete of a table with XML columns is refused while none is.
#pragma once

#include "vyr/reginfo.h"

struct DB_INSTANCE;

namespace vyr::db2 {

using Db2OrphanDocsDelete = int (*)(DB_INSTANCE* inst, const DB_REGINFO& reg, bool versioned);

// Registered once by the XML code (null until then).
void db_delete_orphan_docs_hook_set(Db2OrphanDocsDelete hook);

// At namespace scope, in a file every program that opens an instance holds.
struct Db2OrphanDocsRegistration {
  explicit Db2OrphanDocsRegistration(Db2OrphanDocsDelete hook) { db_delete_orphan_docs_hook_set(hook); }
};

}  // namespace vyr::db2
