/*
 * Turns a failed libpq result into a fixed-size error record, copies that record into the extended
 * error of an instance or stream, and answers later questions by searching the stored text. After
 * the copy the SQLSTATE survives only inside the text field, behind "SQL state: ", so the state
 * checks are substring searches. The last functions keep and free copied results for reads sent
 * ahead.
 */
#include "connection/pg_error.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <libpq-fe.h>

#include "connection/pg_db_stream.h"
#include "connection/pg_text.h"
#include "vyr/errors.h"

namespace vyr::pg {

namespace {

// Cuts src to cap - 1 bytes and always terminates it; cap must be at least 1, because cap - 1
// would wrap at 0.
void copy_trunc(char* dst, size_t cap, const char* src) {
  size_t n = std::strlen(src);
  if (n > cap - 1) n = cap - 1;
  std::memcpy(dst, src, n);
  dst[n] = 0;
}

// A null connection does not count as bad, so an instance without a secondary is not taken for a
// lost one.
bool conn_bad(PGconn* c) { return c && PQstatus(c) != CONNECTION_OK; }

// The mapped product code goes to dbms_code, while code holds the general I/O error whatever the
// state was.
void set_pg_xerr(DB_XERR* x, const DB_PG_ERROR& err) {
  x->code = QO_DB_IO_ERROR;
  x->dbms_code = err.code;
  wcopy_utf8(x->message, DB_XERR_MSG_LEN, err.message);
  std::string text = std::string("SQL state: ") + err.sqlstate;
  wcopy_utf8(x->text, DB_XERR_TEXT_LEN, text.c_str());
}

}  // namespace

int32_t db_pg_map_sqlstate(const char* sqlstate) {
  return vyr::common::db_map_sqlstate(&pg_sqlstate_rules(), sqlstate, 0);
}

DB_PG_ERROR db_pg_error_make(int32_t code, const char* message) {
  DB_PG_ERROR e;
  std::memset(&e, 0, sizeof e);
  e.code = code;
  if (message) copy_trunc(e.message, sizeof e.message, message);
  return e;
}

DB_PG_ERROR db_pg_get_error(DB_INSTANCE* inst, const PGresult* res) {
  DB_PG_ERROR e = db_pg_error_make(QO_DB_IO_ERROR, nullptr);
  const char* state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
  bool broken = inst && (conn_bad(inst->primary) || conn_bad(inst->secondary));
  if (state) {
    copy_trunc(e.sqlstate, sizeof e.sqlstate, state);
    if (const char* pos = PQresultErrorField(res, PG_DIAG_STATEMENT_POSITION))
      e.position = std::atof(pos);
    const char* hint = PQresultErrorField(res, PG_DIAG_MESSAGE_HINT);
    if (hint && *hint) copy_trunc(e.hint, sizeof e.hint, hint);
    const char* msg = PQresultErrorMessage(res);
    if (msg && *msg) {
      copy_trunc(e.message, sizeof e.message, msg);
      // libpq ends its messages with a newline; one is dropped so that the text can be embedded in
      // a line.
      size_t n = std::strlen(e.message);
      if (n && e.message[n - 1] == '\n') e.message[n - 1] = 0;
    }
    e.code = db_pg_map_sqlstate(state);
    // A backend ended by the server (or by another session) reports a state of its own
    // before the socket closes; the caller must still learn that the connection is gone.
    if (e.code == QO_DB_IO_ERROR && broken) {
      // Only the general code gives way here: a state mapped to something more specific keeps that
      // code even on a broken connection.
      e.code = QO_DB_CONNECTION_LOST;
      e.native = -1;
    }
    return e;
  }
  // Reached without an SQLSTATE, as with a null result; on a working connection the record then
  // keeps the general code and an empty message.
  if (broken) {
    e.code = QO_DB_CONNECTION_LOST;
    e.native = -1;
    copy_trunc(e.message, sizeof e.message, "Connection to PostgreSQL server is lost. ");
  }
  return e;
}

void db_instance_set_pg_xerr(DB_INSTANCE* inst, const DB_PG_ERROR& err) {
  if (inst) set_pg_xerr(&inst->common.xerr, err);
}

void db_stream_set_pg_xerr(DB_STREAM* stream, const DB_PG_ERROR& err) {
  if (stream) set_pg_xerr(&stream->common.xerr, err);
}

void db_print_pg_error(DB_INSTANCE* inst, const DB_PG_ERROR& err, const char* context) {
  if (inst) {
    std::string text;
    char buf[PG_ERR_TEXT_LEN + 128];
    if (context && *context) {
      std::snprintf(buf, sizeof buf, "%s%s \n", "", context);
      text += buf;
    }
    std::snprintf(buf, sizeof buf, "%sev.SQLstate = %s\n", "", err.sqlstate);
    text += buf;
    std::snprintf(buf, sizeof buf, "%sVYR DBMS Error: %d  %s\n", "", err.code, err.message);
    text += buf;
    if (err.hint[0]) {
      std::snprintf(buf, sizeof buf, "%sProbable error cause - %s\n", "", err.hint);
      text += buf;
    }
    // The text goes in as an argument, so a percent sign in a server message is not read as a
    // format.
    log_print(inst, 0, "%s", text.c_str());
    return;
  }
  if (context) std::fprintf(stderr, "%s \n", context);
  std::fprintf(stderr, "ev.SQLstate = %s \n", err.sqlstate);
  std::fprintf(stderr, "ev.msg = %s \n", err.message);
  if (err.hint[0]) std::fprintf(stderr, "Probable error cause -  %s \n", err.hint);
}

// Searches the message as well as the text, unlike db_xerr_has_sqlstate; inst must not be null.
bool db_layer_xerr_has_state(DB_INSTANCE* inst, const char* sqlstate) {
  std::u16string state = from_utf8(sqlstate);
  return std::u16string(inst->common.xerr.text).find(state) != std::u16string::npos ||
         std::u16string(inst->common.xerr.message).find(state) != std::u16string::npos;
}

bool db_xerr_has_sqlstate(DB_INSTANCE* inst, const char* sqlstate) {
  std::string t;
  t = vyr::core::narrow(inst->common.xerr.text);
  return t.find(sqlstate) != std::string::npos;
}

bool db_xerr_message_has(DB_INSTANCE* inst, const char* text) {
  std::string t;
  t = vyr::core::narrow(inst->common.xerr.message);
  return t.find(text) != std::string::npos;
}

// For example, -51 stays -51 and 50051 becomes 50000 - 50051 = -51, while a value below INT32_MIN
// becomes the general I/O error.
int db_function_result(int64_t r) {
  if (r == 0) return 0;
  if (r < 0) return r < INT32_MIN ? QO_DB_IO_ERROR : int(r);
  return int(50000 - r);
}

}  // namespace vyr::pg

// The answers an instance keeps for a later read (PgRowsAhead) free their result.
void PgResultFree::operator()(PGresult* r) const {
  if (r) PQclear(r);
}

// The caller still owns r and clears it; if the copy fails, answered stays false.
void PgRowsAhead::answer(const PGresult* r) {
  if (!sent) return;
  PGresult* copy = PQcopyResult(r, PG_COPYRES_ATTRS | PG_COPYRES_TUPLES);
  if (!copy) return;
  rows.reset(copy);
  answered = true;
}
