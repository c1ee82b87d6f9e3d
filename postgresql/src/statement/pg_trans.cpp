#include "statement/pg_trans.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include <libpq-fe.h>

#include "statement/pg_connection.h"
#include "statement/pg_cursor.h"
#include "statement/pg_names.h"
#include "statement/pg_session.h"
#include "statement/pg_warm.h"
#include "connection/pg_slots.h"
#include "connection/pg_text.h"
#include "vyr/errors.h"

namespace vyr::pg {

namespace {

enum class Conn { kPrimary, kSecondary };

// How long after the secondary's login its first transaction is still its start's.
constexpr int64_t kLoginTransactionKeptMs = 100;

int32_t& flag_of(DB_INSTANCE* inst, Conn c) {
  return c == Conn::kPrimary ? inst->in_trans_primary : inst->in_trans_secondary;
}

// Runs one transaction command; a COMMIT that the server turned into a rollback (the
// transaction had failed) counts as a failure.
int run(DB_INSTANCE* inst, Conn c, const char* command) {
  if (!inst) return QO_INVALID_POINTER;
  DBCursor cur;
  if (c == Conn::kSecondary) cur.useConnection(1);
  cur.disableSavepoint();
  VYRWCHAR* text = db_wstr_from_astr(inst, command, 1);
  if (!text) return QO_OUT_OF_MEMORY;
  if (inst->wslots.count < 1 || text != inst->wslots.buffers[0]) {
    std::free(text);  // the slot could not grow: never send the placeholder text
    return QO_OUT_OF_MEMORY;
  }
  int rc = cur.executeImmediate(inst, nullptr, text);
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  if (rc == 0 && std::strcmp(command, "COMMIT") == 0 &&
      std::strcmp(cur.commandStatus(), "ROLLBACK") == 0) {
    db_xerr_set_a(&inst->common.xerr, QO_DB_IO_ERROR, QO_DB_IO_ERROR,
                  "The transaction had failed; COMMIT rolled it back.");
    rc = QO_DB_IO_ERROR;
  }
  return rc;
}

int begin(DB_INSTANCE* inst, Conn c) {
  std::string command = db_trans_begin_command(inst, c == Conn::kPrimary);
  int rc = run(inst, c, command.c_str());
  if (rc == 0) {
    flag_of(inst, c) = 1;
    db_trans_note_begun(inst, c == Conn::kPrimary ? inst->primary : inst->secondary);
  }
  return rc;
}

// A transaction that had nothing sent since its BEGIN has nothing to lose, and neither
// has one of the engine's own that only read the catalogue (reads marked as such; the
// caller's user transaction counts as work from its start): its end and the next BEGIN
// are sent without waiting for their answer, which the next statement on the connection
// reads first (db_fetch_ahead_settle). The new transaction begins when it would have begun (its
// start time is the same), and the caller goes on meanwhile.
bool quiet(const DB_INSTANCE* inst, int which, PGconn* conn) {
  if (!conn || inst->end_ahead[which] || (which == 0 && inst->pending_work)) return false;
  if (inst->trans_sent[which] && inst->trans_work[which]) return false;
  return PQpipelineStatus(conn) == PQ_PIPELINE_OFF && PQtransactionStatus(conn) == PQTRANS_INTRANS;
}

int end_and_begin(DB_INSTANCE* inst, Conn c, const char* command) {
  if (!inst) return QO_INVALID_POINTER;
  int32_t& flag = flag_of(inst, c);
  PGconn* conn = c == Conn::kPrimary ? inst->primary : inst->secondary;
  const int which = c == Conn::kPrimary ? 0 : 1;
  db_pipeline_settle(inst, conn, false);  // a batch on its way first: the status is the transaction's
  // The secondary's login began its transaction a moment ago and nothing went in it:
  // ending it would commit nothing, so its first end keeps it (once; a rollback still
  // goes). Only a moment: the kept transaction's start time is the login's.
  if (which == 1 && inst->secondary_login_begun) {
    const int64_t age = db_steady_ms() - inst->secondary_login_begun;
    inst->secondary_login_begun = 0;
    if (age < kLoginTransactionKeptMs && flag == 1 && !inst->trans_sent[1] && !inst->end_ahead[1] &&
        inst->dealloc_count[1] == 0 && std::strcmp(command, "COMMIT") == 0 && conn &&
        PQtransactionStatus(conn) == PQTRANS_INTRANS)
      return 0;
  }
  const bool ahead = flag == 1 && quiet(inst, which, conn);
  const PGTransactionStatusType status = conn ? PQtransactionStatus(conn) : PQTRANS_UNKNOWN;
  const bool rollback = std::strcmp(command, "ROLLBACK") == 0;
  // The end and the next begin go in one round trip, except the COMMIT of a failed
  // transaction, which goes alone so that its answer (a rollback) is seen.
  if (flag == 1 && (status == PQTRANS_INTRANS || (rollback && status == PQTRANS_INERROR))) {
    std::string both = std::string(command) + "; " + db_trans_begin_command(inst, c == Conn::kPrimary);
    // Statements closed in this transaction are deallocated in the same round trip; an
    // aborted transaction takes no DEALLOCATE, so they then wait for the next end.
    if (status == PQTRANS_INTRANS && inst->dealloc_count[which] > 0) {
      both = inst->deallocs[which] + both;
      inst->deallocs[which].clear();
      inst->dealloc_count[which] = 0;
    }
    // Cursors whose rows ran out close first: a held one left open would be stored
    // whole by the COMMIT. A rollback takes them with it (declared in this transaction).
    if (which == 0 && inst->close_count > 0) {
      if (status == PQTRANS_INTRANS && !rollback) both = inst->closes + both;
      inst->closes.clear();
      inst->close_count = 0;
    }
    if (ahead) {
      if (inst->exec_observer) inst->exec_observer(inst->exec_observer_ctx, conn, both.c_str());
      if (PQsendQuery(conn, both.c_str()) == 1) {
        inst->end_ahead[which] = 1;
        db_trans_note_begun(inst, conn);
        return 0;
      }
    }
    flag = 0;
    if (int rc = run(inst, c, both.c_str())) {
      // A statement in front of the end that failed left the transaction failed and the
      // end unsent: it goes back whole, as a COMMIT of a failed transaction does, and a
      // new one begins; the end's failure is the answer.
      if (conn && PQtransactionStatus(conn) == PQTRANS_INERROR) {
        const std::string again = "ROLLBACK; " + db_trans_begin_command(inst, c == Conn::kPrimary);
        PGresult* r = PQexec(conn, again.c_str());
        if (PQresultStatus(r) == PGRES_COMMAND_OK) {
          flag = 1;
          db_trans_note_begun(inst, conn);
        }
        PQclear(r);
        return rc;
      }
      // A failed end leaves no transaction behind and the begin unsent: as when they
      // go one by one, the flag stays; a failed begin leaves it clear.
      flag = conn && PQtransactionStatus(conn) == PQTRANS_IDLE ? 1 : 0;
      return rc;
    }
    flag = 1;
    db_trans_note_begun(inst, conn);
    return 0;
  }
  if (flag == 1) {
    flag = 0;
    int rc = run(inst, c, command);
    if (rc != 0) {
      flag = 1;
      return rc;
    }
  }
  return begin(inst, c);
}

int commit_both(DB_INSTANCE* inst) {
  if (db_trans_commit(inst) != 0) return QO_DB_IO_ERROR;
  if (db_trans_commit_secondary(inst) != 0) return QO_DB_IO_ERROR;
  return 0;
}

int auto_commit(DB_INSTANCE* inst, int step) {
  if (!inst) return QO_INVALID_POINTER;
  if (inst->user_trans) {
    if (inst->autocommit_interval <= 0) return 0;
    inst->autocommit_counter += step;
    if (inst->autocommit_counter < inst->autocommit_interval) return 0;
    inst->autocommit_counter = 0;
    // An intermediate commit of a user transaction whose work was already lost
    // must not report success.
    if (inst->user_trans_lost) return QO_DB_IO_ERROR;
  }
  return commit_both(inst);
}

}  // namespace

int db_trans_begin_primary(DB_INSTANCE* inst) { return inst ? begin(inst, Conn::kPrimary) : QO_INVALID_POINTER; }
int db_trans_begin_secondary(DB_INSTANCE* inst) { return inst ? begin(inst, Conn::kSecondary) : QO_INVALID_POINTER; }
int db_trans_commit(DB_INSTANCE* inst) {
  if (int rc = db_pending_send(inst)) return rc;
  return end_and_begin(inst, Conn::kPrimary, "COMMIT");
}
int db_trans_commit_secondary(DB_INSTANCE* inst) { return end_and_begin(inst, Conn::kSecondary, "COMMIT"); }
int db_trans_rollback(DB_INSTANCE* inst) {
  db_pending_drop(inst);
  return end_and_begin(inst, Conn::kPrimary, "ROLLBACK");
}
int db_trans_rollback_secondary(DB_INSTANCE* inst) {
  return end_and_begin(inst, Conn::kSecondary, "ROLLBACK");
}

int db_trans_commit_end(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  if (int rc = db_pending_send(inst)) return rc;
  inst->in_trans_primary = 0;
  std::string end = inst->closes + "END";
  inst->closes.clear();
  inst->close_count = 0;
  return run(inst, Conn::kPrimary, end.c_str());
}

int db_trans_commit_end_secondary(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  inst->in_trans_secondary = 0;
  return run(inst, Conn::kSecondary, "END");
}

int db_trans_in_user_transaction(DB_INSTANCE* inst) { return inst && inst->user_trans ? 1 : 0; }

int db_trans_auto_commit_control_pair(DB_INSTANCE* inst) { return auto_commit(inst, 2); }

bool db_trans_auto_commit_due_next(const DB_INSTANCE* inst) {
  if (!inst) return false;
  if (!inst->user_trans) return true;
  return inst->autocommit_interval > 0 && inst->autocommit_counter + 1 >= inst->autocommit_interval;
}

void db_pending_list(DB_INSTANCE* inst, PgPendingWork* work) {
  if (!inst || !work || work->inst) return;
  work->inst = inst;
  work->next = nullptr;
  PgPendingWork** tail = &inst->pending_work;
  while (*tail) tail = &(*tail)->next;
  *tail = work;
}

void db_pending_unlist(PgPendingWork* work) {
  if (!work || !work->inst) return;
  for (PgPendingWork** p = &work->inst->pending_work; *p; p = &(*p)->next)
    if (*p == work) {
      *p = work->next;
      break;
    }
  work->inst = nullptr;
  work->next = nullptr;
}

int db_pending_send(DB_INSTANCE* inst) {
  // What a send itself commits (its log ids) must not start another round.
  if (!inst || inst->pending_sending) return 0;
  inst->pending_sending = 1;
  int rc = 0;
  while (PgPendingWork* work = inst->pending_work) {
    rc = work->send(work);
    db_pending_unlist(work);  // a send that failed may not have taken itself off
    if (rc != 0) break;
  }
  inst->pending_sending = 0;
  if (rc != 0) db_pending_drop(inst);
  return rc;
}

void db_fetch_ahead_settle(DB_INSTANCE* inst, PGconn* conn) {
  if (!inst || !conn) return;
  const int which = conn == inst->primary ? 0 : conn == inst->secondary ? 1 : -1;
  if (which >= 0 && inst->end_ahead[which]) {
    // The end of a transaction that wrote nothing, sent without waiting: when it failed
    // (the connection aside) the connection goes back to a new transaction.
    inst->end_ahead[which] = 0;
    bool failed = false;
    while (PGresult* r = PQgetResult(conn)) {
      if (PQresultStatus(r) != PGRES_COMMAND_OK) failed = true;
      PQclear(r);
    }
    if (failed) {
      log_print(inst, 1, "The end of a transaction sent without waiting failed: %s", PQerrorMessage(conn));
      if (PQtransactionStatus(conn) != PQTRANS_INTRANS && PQstatus(conn) == CONNECTION_OK) {
        const std::string again = (PQtransactionStatus(conn) == PQTRANS_IDLE ? std::string() : "ROLLBACK; ") +
                                  db_trans_begin_command(inst, which == 0);
        PGresult* r = PQexec(conn, again.c_str());
        if (PQresultStatus(r) == PGRES_COMMAND_OK) db_trans_note_begun(inst, conn);
        PQclear(r);
      }
    }
  }
  if (inst->primary_warming && conn == inst->primary) db_primary_warm_settle(inst);
  // A cursor's batch fetched ahead: its answers are read and kept for it.
  for (int i = 0; i < 2; ++i)
    if (DBCursor* c = inst->fetch_ahead[i]; c && (i == 0 ? inst->primary : inst->secondary) == conn) {
      inst->fetch_ahead[i] = nullptr;
      c->settleFetchAhead();
    }
}

bool db_dealloc_at_end(DB_INSTANCE* inst, PGconn* conn, const char* name) {
  constexpr int32_t kMaxKept = 32;
  if (!inst || !conn || !name || !*name || (conn != inst->primary && conn != inst->secondary)) return false;
  const int which = conn == inst->primary ? 0 : 1;
  if (inst->end_ahead[which]) db_fetch_ahead_settle(inst, conn);  // the transaction's status first
  if ((which == 0 ? inst->in_trans_primary : inst->in_trans_secondary) != 1) return false;
  if (inst->dealloc_count[which] >= kMaxKept || PQpipelineStatus(conn) != PQ_PIPELINE_OFF ||
      PQtransactionStatus(conn) != PQTRANS_INTRANS)
    return false;
  inst->deallocs[which] += "DEALLOCATE ";
  inst->deallocs[which] += name;
  inst->deallocs[which] += "; ";
  ++inst->dealloc_count[which];
  return true;
}

namespace {

int which_of(const DB_INSTANCE* inst, PGconn* conn) {
  if (!inst || !conn) return -1;
  return conn == inst->primary ? 0 : conn == inst->secondary ? 1 : -1;
}

}  // namespace

void db_trans_note_sent(DB_INSTANCE* inst, PGconn* conn) {
  if (int which = which_of(inst, conn); which >= 0) {
    inst->trans_sent[which] = 1;
    if (which == 1) inst->secondary_login_begun = 0;
  }
}

void db_trans_note_work(DB_INSTANCE* inst, PGconn* conn) {
  if (int which = which_of(inst, conn); which >= 0) {
    inst->trans_sent[which] = inst->trans_work[which] = 1;
    if (which == 1) inst->secondary_login_begun = 0;
  }
}

void db_trans_note_login_begun(DB_INSTANCE* inst) {
  if (inst && inst->in_trans_secondary == 1) inst->secondary_login_begun = db_steady_ms();
}

void db_trans_note_begun(DB_INSTANCE* inst, PGconn* conn) {
  const int which = which_of(inst, conn);
  if (which < 0) return;
  if (which == 1) inst->secondary_login_begun = 0;  // a later transaction is not the login's
  inst->trans_sent[which] = inst->trans_work[which] = 0;
  ++inst->trans_serial[which];
  // The transaction that declared the kept cursors has ended, and they with it (an end
  // that commits sends their CLOSEs in front).
  if (which == 0) inst->closes.clear(), inst->close_count = 0;
}

bool db_close_at_end(DB_INSTANCE* inst, PGconn* conn, const char* cursor) {
  constexpr int32_t kMaxKept = 32;
  if (!inst || !conn || conn != inst->primary || !cursor || !*cursor) return false;
  if (inst->user_trans || inst->pending_work || inst->in_trans_primary != 1 || inst->close_count >= kMaxKept)
    return false;
  if (PQpipelineStatus(conn) != PQ_PIPELINE_OFF || PQtransactionStatus(conn) != PQTRANS_INTRANS) return false;
  inst->closes += "CLOSE ";
  inst->closes += cursor;
  inst->closes += "; ";
  ++inst->close_count;
  return true;
}

void db_closes_send_before_declare(DB_INSTANCE* inst, PGconn* conn, const char* cursor) {
  if (!inst || conn != inst->primary || inst->close_count == 0 || !cursor) return;
  if (inst->closes.find(std::string("CLOSE ") + cursor + ";") == std::string::npos) return;
  std::string text = inst->closes;
  inst->closes.clear();
  inst->close_count = 0;
  text.resize(text.size() - 2);  // the last "; "
  db_pipeline_settle(inst, conn);
  if (inst->exec_observer) inst->exec_observer(inst->exec_observer_ctx, conn, text.c_str());
  PGresult* r = PQexec(conn, text.c_str());
  if (PQresultStatus(r) != PGRES_COMMAND_OK) log_print(inst, 0, "Error closing cursor\n");
  PQclear(r);
}

bool db_trans_primary_holds_nothing(const DB_INSTANCE* inst) {
  return inst && inst->primary && !inst->user_trans && inst->in_trans_primary == 1 && !inst->trans_work[0] &&
         !inst->pending_work;
}

void db_pipeline_settle(DB_INSTANCE* inst, PGconn* conn, bool sending) {
  if (!inst || !conn) return;
  if (sending) db_trans_note_sent(inst, conn);
  if (sending && conn == inst->primary) ++inst->primary_sends;
  if (sending && conn == inst->secondary) ++inst->secondary_sends;
  // A statement on the secondary may change what an answer asked for ahead on the
  // primary says (a spatial reference's row): that answer is not used.
  if (conn == inst->secondary) inst->srid_ahead = PgSridAhead{};
  db_fetch_ahead_settle(inst, conn);
  if (conn != inst->primary || !inst->pending_work || inst->pending_sending) return;
  // Batches in a pipeline, rows in a COPY that runs, or rows held that the statement must
  // find in.
  if (PQpipelineStatus(conn) == PQ_PIPELINE_OFF && PQtransactionStatus(conn) != PQTRANS_ACTIVE) {
    bool held = false;
    for (PgPendingWork* work = inst->pending_work; work && !held; work = work->next) held = work->settle_idle;
    if (!held) return;
  }
  inst->pending_sending = 1;
  for (PgPendingWork* work = inst->pending_work; work; work = work->next) work->settle(work);
  inst->pending_sending = 0;
}

void db_rows_ahead_keep_through_read(DB_INSTANCE* inst, int64_t before) {
  if (!inst) return;
  for (PgRowsAhead* a : {&inst->layer_row_ahead, &inst->registry_columns_ahead, &inst->state_row_ahead})
    if (a->sent && a->secondary_at == before) a->secondary_at = inst->secondary_sends;
}

bool db_state_row_ahead(DB_INSTANCE* inst, DBCursor* registration_read) {
  db_state_row_ahead_drop(inst);
  if (!inst || !registration_read || !inst->open.system_tables || inst->state_row_last <= 0) return false;
  PgRowsAhead& a = inst->state_row_ahead;
  if (inst->state_row_last_sql.empty() || !inst->state_row_last_take) return false;
  a.sql = inst->state_row_last_sql;
  a.values = {std::to_string(inst->state_row_last)};
  a.sent = true;
  // Asked for once: a read of another state, or none, takes no more rows along.
  inst->state_row_last = -1;
  registration_read->alsoWithExecution(a.sql, a.values, 1, inst->state_row_last_take);
  return true;
}

void db_state_row_ahead_mark(DB_INSTANCE* inst) {
  if (!inst || !inst->state_row_ahead.sent) return;
  inst->state_row_ahead.secondary_at = inst->secondary_sends;
  inst->state_row_ahead_serial = inst->trans_serial[1];
}

void db_state_row_ahead_drop(DB_INSTANCE* inst) {
  if (inst) inst->state_row_ahead = PgRowsAhead{};
}

int64_t db_steady_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
             .count() + 1;
}

void db_pending_drop(DB_INSTANCE* inst) {
  if (!inst) return;
  while (PgPendingWork* work = inst->pending_work) {
    db_pending_unlist(work);
    work->drop(work);
  }
}

}  // namespace vyr::pg

using namespace vyr::pg;

extern "C" {

int DB_trans_updt_start(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  return inst->user_trans ? 0 : commit_both(inst);
}

int DB_trans_def_commit(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  inst->common.xerr.code = 0;
  return inst->user_trans ? 0 : commit_both(inst);
}

int DB_trans_def_commit_end(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  inst->common.xerr.code = 0;
  if (inst->user_trans) return 0;
  if (db_trans_commit_end(inst) != 0) return QO_DB_IO_ERROR;
  if (db_trans_commit_end_secondary(inst) != 0) return QO_DB_IO_ERROR;
  return 0;
}

int DB_trans_user_start(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  int rc = 0;
  if (!inst->user_trans) {
    rc = commit_both(inst);
    inst->user_trans_lost = 0;  // a loss inside an open one stays until its commit
  }
  inst->user_trans = 1;
  // The caller's transaction: whatever it holds, its end waits for its answer.
  if (inst->primary) db_trans_note_work(inst, inst->primary);
  inst->autocommit_counter = 0;
  return rc;
}

int DB_trans_user_commit(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  // Rows still held back go first: a failing one is this commit's answer, and its
  // failure has already taken the transaction back.
  const int sent = inst->user_trans_lost ? 0 : db_pending_send(inst);
  bool lost = inst->user_trans_lost != 0;
  inst->user_trans = 0;
  inst->user_trans_lost = 0;
  inst->autocommit_counter = 0;
  if (sent != 0) {
    db_trans_commit_secondary(inst);
    log_print(inst, 0, "User transaction lost at its commit: a held-back row failed (%d); nothing committed.\n", sent);
    return sent;
  }
  if (lost) {
    // Part of the work was already rolled back: commit nothing of the rest either.
    // The bookkeeping connection is independent of the user's work and commits as usual.
    db_trans_rollback(inst);
    db_trans_commit_secondary(inst);
    db_xerr_set_a(&inst->common.xerr, QO_DB_IO_ERROR, 0,
                  "The user transaction was rolled back after a failed statement.");
    log_print(inst, 0, "User transaction lost after a failed statement; nothing committed.\n");
    return QO_DB_IO_ERROR;
  }
  return commit_both(inst);
}

int DB_trans_auto_commit_control(DB_INSTANCE* inst) { return auto_commit(inst, 1); }

int DB_trans_set_compress_mode(DB_INSTANCE* inst, int32_t mode) {
  if (!inst) return QO_INVALID_POINTER;
  if (mode != 0) return 0;
  // Leaving compress mode drops the lineage rows whose lineage no state names any more.
  VYRWCHAR lineages[PG_OBJECT_NAME_LEN], states[PG_OBJECT_NAME_LEN];
  int rc = db_make_system_table_name(inst, PgSysName::state_lineages, lineages);
  if (rc == 0) rc = db_make_system_table_name(inst, PgSysName::states, states);
  if (rc != 0) return rc;
  std::u16string sql = u"DELETE FROM " + std::u16string(lineages) +
                       u" WHERE  lineage_name NOT IN (SELECT  s.lineage_name FROM " + states + u" s)";
  return db_execute_direct_primary(inst, sql.c_str(), 0, 1);
}

}  // extern "C"
