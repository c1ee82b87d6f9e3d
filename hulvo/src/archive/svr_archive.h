// Archiving of registered tables: switching it on and off, the archive records of
// business and history tables, and the consistent moment of a difference query.
#pragma once

#include <cstdint>

#include <vyr/archive_record.h>
#include <vyr/reginfo.h>

#include "core/svr_buf.h"
#include "core/svr_handle.h"
#include "core/svr_reply.h"
#include "core/svr_workers.h"

// Turns archiving on for the record's business table (-96 not the owner, -162 another
// database, -326 a multiversioned table without history table, -178 a history table
// for a table that is not multiversioned, -413 archiving already, -169 no engine row
// ids, -251 a view, -289 protected without id list, -62 the history table exists, -53
// XML columns in place, -248 locked by another connection).
int32_t archive_enable(SVR_HANDLE* h, const DB_ARCHIVE_INFO* archive);
// Turns it off (-25 neither owner nor administrator, -162, -414 not archiving, -289,
// -248). The option goes to the back-end.
int32_t archive_disable(SVR_HANDLE* h, const VYRWCHAR* table, int32_t option);
// The archive record by business table (history false) or by history table. The caller
// must be able to read the table (-25).
int32_t archive_find(SVR_HANDLE* h, const VYRWCHAR* table, bool history, DB_ARCHIVE_INFO* out);
// Archives the changes of the stretch of a lineage after state low up to state high
// into the history tables of the archiving multiversioned tables changed there, all
// at one archive time (the DBMS clock, seconds since 1970) in one transaction (-191 a
// state locked, -25 no insert and update on a history table).
int32_t archive_table(SVR_HANDLE* h, int64_t low, int64_t high, int64_t* when);

// The archive requests (archive/archive_requests.cpp).
extern const SvrRequestEntry svr_archive_requests[];
extern const int32_t svr_archive_request_count;
