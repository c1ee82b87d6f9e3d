// Transactions of the two connections of a session. Both connections always sit in
// an open transaction: every commit or rollback is followed at once by BEGIN.
#pragma once

#include "connection/pg_instance.h"
#include "vyr/backend_api.h"

namespace vyr::pg {

class DBCursor;

int db_trans_begin_primary(DB_INSTANCE* inst);
int db_trans_begin_secondary(DB_INSTANCE* inst);
int db_trans_commit(DB_INSTANCE* inst);
int db_trans_commit_secondary(DB_INSTANCE* inst);
int db_trans_rollback(DB_INSTANCE* inst);
int db_trans_rollback_secondary(DB_INSTANCE* inst);
int db_trans_commit_end(DB_INSTANCE* inst);
int db_trans_commit_end_secondary(DB_INSTANCE* inst);
int db_trans_in_user_transaction(DB_INSTANCE* inst);
// The auto-commit control counting one call as two rows.
int db_trans_auto_commit_control_pair(DB_INSTANCE* inst);
// Whether the next DB_trans_auto_commit_control will commit (always outside a user
// transaction), so that work gathered for later is sent before it.
bool db_trans_auto_commit_due_next(const DB_INSTANCE* inst);

// Work held back for the primary's open transaction: listed once (listing it again
// does nothing), taken off the list by its owner when sent, dropped or freed.
void db_pending_list(DB_INSTANCE* inst, PgPendingWork* work);
void db_pending_unlist(PgPendingWork* work);
// Sends every listed work, in the order listed; the first failure is returned, the
// transaction is rolled back by then and the rest is dropped. Every commit of the
// primary runs it first and does not commit when it fails.
int db_pending_send(DB_INSTANCE* inst);
// Drops every listed work: the primary's transaction is being rolled back.
void db_pending_drop(DB_INSTANCE* inst);
// Before a statement of its own on `conn`: when it is the primary and batches sent in
// pipeline mode are still answering, their answers are read first. The connection's
// transaction counts as having had something sent (`sending` false: only answers of
// what was sent before are read).
void db_pipeline_settle(DB_INSTANCE* inst, PGconn* conn, bool sending = true);
// After a read on the secondary that writes nothing, begun when the secondary's
// statement count was `before`: rows asked for ahead beside the registration read
// (PgRowsAhead) that served then still serve.
void db_rows_ahead_keep_through_read(DB_INSTANCE* inst, int64_t before);

// The row of the state read last by a statement of its own (not state 0, whose record
// the server keeps for the session; the versioning folder leaves its id, text and taker
// in the instance), as the statement to send in a registration read's
// round trip (DBCursor::alsoWithExecution): a read in a version reads its state when the
// stream's state is chosen and again when its query is set up, after the registration.
// The answer serves the next read of that state by id once, while nothing but reads that
// say so went on the secondary since the registration read (db_state_row_ahead_mark),
// and a read with its lineage only within the transaction the row was read in.
// Asked for once per read of the row; false, nothing asked for, without one.
bool db_state_row_ahead(DB_INSTANCE* inst, DBCursor* registration_read);
void db_state_row_ahead_mark(DB_INSTANCE* inst);
void db_state_row_ahead_drop(DB_INSTANCE* inst);

// A steady clock's milliseconds, never 0 (0 stands for "not yet" in the records that
// keep a time): how old an answer sent ahead or a login's transaction is.
int64_t db_steady_ms();

// The record of what a connection's open transaction holds since its BEGIN (the
// instance's trans_sent and trans_work). A send not made through db_pipeline_settle
// notes itself; an execution that a rollback would undo notes its work; a BEGIN
// answered starts the record afresh.
void db_trans_note_sent(DB_INSTANCE* inst, PGconn* conn);
void db_trans_note_work(DB_INSTANCE* inst, PGconn* conn);
void db_trans_note_begun(DB_INSTANCE* inst, PGconn* conn);
// The secondary's transaction just begun is its login's: an end asked for before anything
// goes in it, within a moment, keeps it.
void db_trans_note_login_begun(DB_INSTANCE* inst);
// Outside a user transaction, with the primary's open transaction holding no work and
// nothing held back for it: a failing statement there loses nothing when the whole
// transaction goes back, so it needs no savepoint of its own.
bool db_trans_primary_holds_nothing(const DB_INSTANCE* inst);
// Reads the answers of a cursor's batch fetched ahead on `conn` and, on the primary, of
// the statements warming its caches (pg_warm.h); nothing else.
void db_fetch_ahead_settle(DB_INSTANCE* inst, PGconn* conn);
// Keeps the DEALLOCATE of a statement closed inside a connection's open transaction for
// that transaction's end; false when it must go now (not one of the session's
// connections, no transaction open, or enough kept already).
bool db_dealloc_at_end(DB_INSTANCE* inst, PGconn* conn, const char* name);
// Keeps the CLOSE of a server cursor declared in the primary's open transaction (the
// caller knows it was) for that transaction's end, so that it goes in the end's round
// trip; false when it must go now: not the primary, inside a user transaction, rows
// held back for it, no transaction open, or enough kept already.
bool db_close_at_end(DB_INSTANCE* inst, PGconn* conn, const char* cursor);
// Sends the kept CLOSEs now when one names `cursor`: it is about to be declared again.
void db_closes_send_before_declare(DB_INSTANCE* inst, PGconn* conn, const char* cursor);

}  // namespace vyr::pg

// The exports the server declares come from vyr/backend_api.h; these are the others.
