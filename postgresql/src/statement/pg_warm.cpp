#include "statement/pg_warm.h"

#include <string>

#include <libpq-fe.h>

#include "statement/pg_connection.h"
#include "statement/pg_trans.h"

namespace vyr::pg {

namespace {

constexpr const char* kSavepoint = "SAVEPOINT vyr_warm";
constexpr const char* kRelease = "RELEASE SAVEPOINT vyr_warm";
constexpr const char* kUndo = "ROLLBACK TO SAVEPOINT vyr_warm; RELEASE SAVEPOINT vyr_warm";

}  // namespace

bool db_primary_warm_send(DB_INSTANCE* inst, const std::vector<PgWarmStatement>& list) {
  if (!inst || !inst->primary || inst->primary_warming || list.empty()) return false;
  PGconn* conn = inst->primary;
  if (inst->end_ahead[0]) db_fetch_ahead_settle(inst, conn);  // an end sent without waiting first
  if (PQstatus(conn) != CONNECTION_OK || PQpipelineStatus(conn) != PQ_PIPELINE_OFF) return false;
  const PGTransactionStatusType ts = PQtransactionStatus(conn);
  if (ts != PQTRANS_INTRANS && ts != PQTRANS_IDLE) return false;
  // Inside a transaction the statements go between a savepoint and its release, unless
  // the transaction holds nothing to keep (a failure then takes the whole of it back);
  // outside one the pipeline is its own implicit transaction.
  const bool guard = ts == PQTRANS_INTRANS && !db_trans_primary_holds_nothing(inst);
  std::vector<PgWarmStatement> steps;
  if (guard) steps.push_back({kSavepoint, 0});
  steps.insert(steps.end(), list.begin(), list.end());
  if (guard) steps.push_back({kRelease, 0});
  if (PQenterPipelineMode(conn) != 1) return false;
  db_trans_note_sent(inst, conn);  // reads: no work for the transaction
  bool sent = true;
  for (const PgWarmStatement& s : steps) {
    std::vector<const char*> values(size_t(s.params), "");
    for (size_t i = 0; i < values.size() && i < s.values.size(); ++i) values[i] = s.values[i].c_str();
    sent = PQsendQueryParams(conn, s.sql.c_str(), s.params, nullptr, s.params ? values.data() : nullptr, nullptr,
                             nullptr, s.format) == 1;
    if (!sent) break;
  }
  // A pipeline begun is always ended by its sync, so the settle finds the same shape.
  if (PQpipelineSync(conn) != 1) {
    // Only a connection that failed refuses the sync: what it still holds is dropped.
    while (PGresult* r = PQgetResult(conn)) PQclear(r);
    PQexitPipelineMode(conn);
    return false;
  }
  inst->primary_warming = int32_t(steps.size());  // the statements the settle reads
  inst->primary_warm_guarded = guard ? 1 : 0;
  inst->primary_warm_takes.clear();
  for (const PgWarmStatement& s : steps) inst->primary_warm_takes.push_back(s.take);
  return sent;
}

void db_primary_warm_settle(DB_INSTANCE* inst) {
  if (!inst || !inst->primary) return;
  PGconn* conn = inst->primary;
  const int32_t statements = inst->primary_warming;
  inst->primary_warming = 0;
  if (PQpipelineStatus(conn) == PQ_PIPELINE_OFF) return;
  if (statements <= 0) return;  // another owner's pipeline
  bool failed = false;
  std::vector<PgWarmTake> takes;
  takes.swap(inst->primary_warm_takes);
  // Each statement's answers end with one null result, which also tells whose answer
  // comes next; more nulls than statements without the sync mean a connection that
  // gives nothing more.
  for (int32_t nulls = 0;;) {
    PGresult* r = PQgetResult(conn);
    if (!r) {
      if (PQstatus(conn) != CONNECTION_OK || ++nulls > statements + 1) break;
      continue;
    }
    const ExecStatusType st = PQresultStatus(r);
    if (st == PGRES_TUPLES_OK && size_t(nulls) < takes.size() && takes[size_t(nulls)])
      takes[size_t(nulls)](inst, r);
    PQclear(r);
    if (st == PGRES_PIPELINE_SYNC) break;
    if (st == PGRES_FATAL_ERROR || st == PGRES_PIPELINE_ABORTED) failed = true;
  }
  PQexitPipelineMode(conn);
  // A failure left the open transaction failed: back to the savepoint, which goes too;
  // without one, the whole transaction (which held nothing) goes back and a new one begins.
  if (failed && PQtransactionStatus(conn) == PQTRANS_INERROR) {
    if (inst->primary_warm_guarded) {
      PQclear(PQexec(conn, kUndo));
    } else {
      const std::string again = "ROLLBACK; " + db_trans_begin_command(inst, true);
      PGresult* r = PQexec(conn, again.c_str());
      if (PQresultStatus(r) == PGRES_COMMAND_OK) db_trans_note_begun(inst, conn);
      PQclear(r);
    }
  }
}

}  // namespace vyr::pg
