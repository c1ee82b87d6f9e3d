// The query that reads the versions expressing archive differences (a stream query of
// the archive-difference kind) over the instance's last classification: its text and
// its binds.
#pragma once

#include <cstdint>
#include <string>

#include "connection/ora_instance.h"
#include "statement/ora_vya.h"

struct DB_STREAM;

namespace vyr::ora {

// The CARDINALITY hint of an id list: its size rounded up to 10, 100, 500, 1000, 5000,
// 10000, 50000 or 100000.
const char16_t* db_archive_difference_bucket(size_t count);

// What the difference query is made of: the stream's select list, the owner-qualified
// table, its name as the select list qualifies it, its row-id column, the admin schema
// and the query's own condition (empty: none). The id lists are the instance's.
struct OraDifferenceQuery {
  std::u16string select_list, table, name, rowid, admin, where;
};

// "WITH DifferenceQ AS (...) SELECT ..." over the last classification: the inserted and
// updated rows as they were at moment 2, the deleted ones as they were at moment 1 and
// every version that lived inside the window; an empty list matches no row and binds
// nothing. The names are checked as written.
int db_archive_difference_sql(const DB_INSTANCE* inst, const OraDifferenceQuery& query, std::u16string* out);

// The binds the query takes: :i1 to :i8 and one collection for each non-empty list.
int32_t db_archive_difference_bind_count(const DB_INSTANCE* inst);

// Binds :i1 to :i8 (moment 2 for :i1 to :i4 and :i8, moment 1 for :i5 to :i7, UTC
// TIMESTAMPs) and the non-empty lists as :insert_oids, :update_oids, :delete_oids into
// lists[3] (freed first, and again by db_archive_difference_lists_free after the query).
// A failed bind is the stream's DBMS error and frees the statement: -51.
int db_archive_set_difference_binds(DB_STREAM* stream, DB_VYA* vya, void* lists[3]);
void db_archive_difference_lists_free(DB_INSTANCE* inst, void* lists[3]);

}  // namespace vyr::ora
