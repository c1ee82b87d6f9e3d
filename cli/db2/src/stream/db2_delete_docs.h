// The documents a stream's delete leaves behind: the XML code, a layer above the
// streams, registers how the documents of a registered table that no row refers to any
// more are removed; a delete of a table with XML columns is refused while none is.
#pragma once

#include <cstdint>
#include <string>

#include "vyr/reginfo.h"

struct DB_STREAM;

struct DB_INSTANCE;

namespace vyr::db2 {

using Db2OrphanDocsDelete = int (*)(DB_INSTANCE* inst, const DB_REGINFO& reg, bool versioned);

// Registered once by the XML code (null until then).
void db_delete_orphan_docs_hook_set(Db2OrphanDocsDelete hook);

// At namespace scope, in a file every program that opens an instance holds.
struct Db2OrphanDocsRegistration {
  explicit Db2OrphanDocsRegistration(Db2OrphanDocsDelete hook) { db_delete_orphan_docs_hook_set(hook); }
};

// Rows of a table archived in place are closed, not deleted: the archive code, a layer
// above the streams, registers how ("1 = 1" or a parenthesised condition on `target`,
// or the row id's column and `row_id`); 0, -1002 when no open row matched, or the
// failure (the stream's extended error). A delete of such a table is refused while none is.
using Db2ArchivedDelete = int (*)(DB_STREAM* stream, const DB_REGINFO& reg, const std::u16string& target,
                                  const std::u16string& condition, const int64_t* row_id);
void db_delete_archived_hook_set(Db2ArchivedDelete hook);
struct Db2ArchivedDeleteRegistration {
  explicit Db2ArchivedDeleteRegistration(Db2ArchivedDelete hook) { db_delete_archived_hook_set(hook); }
};

}  // namespace vyr::db2
