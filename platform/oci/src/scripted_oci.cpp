// The scripted Oracle client: the OCI calls of vyr/oci/oci.h over the script that
// vyr/oci/scripted.h writes. One copy per process (a shared library), so a back-end
// library and the test that scripts it see the same script.
#include "vyr/oci/oci.h"

#include <algorithm>
#include <cstdarg>
#include <cctype>
#include <charconv>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/SAXParser.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/TransService.hpp>

#include "vyr/core/wstring.h"
#include "vyr/oci/scripted.h"
#include "scripted_internal.h"

namespace {

// Code 0 doubles as "nothing armed" where a Diag stands alone as a one-shot failure, as in
// Script::array_read_fail. OCIErrorGet puts the head back from the code, so {900, "invalid SQL
// statement"} reads "ORA-00900: invalid SQL statement".
struct Diag {
  int code = 0;
  std::string message;  // without the "ORA-nnnnn: " head
};

// Serves both the select list of a statement and the columns of an object given to OCIDescribeAny.
// OCIAttrGet narrows these ints to the width of each attribute (size to ub2, precision to sb2,
// scale to sb1), so a scripted value has to fit there. The defaults describe a nullable text
// column of 4000.
struct Column {
  std::string name;
  int type = SQLT_CHR;
  int size = 4000;
  int precision = 0;
  int scale = 0;
  bool nullable = true;
  int form = 0;              // OCI_ATTR_CHARSET_FORM
  std::string type_name;     // an object column's type and its schema
  std::string type_schema;
};

// One statement and its whole answer. It waits in Script::expected, where the test's calls fill in
// the last one, and OCIStmtPrepare moves it to Script::taken and to the statement handle. The
// shared ownership lets faults() still report what was left unused after the handle has been
// prepared again or freed. Expectations made by absent_answer and model_answer hang on the handle
// alone and so are not part of that report.
struct Expectation {
  std::string sql;
  std::vector<Column> columns;
  std::vector<std::vector<std::string>> rows;
  // Has the same shape as rows. fetch_into reads nulls[row][column] without a check of its own, so
  // whatever adds or replaces rows must do the same here.
  std::vector<std::vector<bool>> nulls;
  // A fetched LOB whose n-th piece read fails, by (row, column).
  std::map<std::pair<size_t, size_t>, std::pair<int, Diag>> lob_fails;
  // A value below 0 means the script named no count; a statement that is no query then reports 0
  // rows.
  long row_count = -1;
  bool fails = false;
  int fail_at = 0;     // above 0: only that execution fails
  // Raised just before the scripted failure is looked at, so the first execution is number 1 and
  // fail_at = 2 fails the second one. A describe-only call returns earlier and is not counted.
  int executions = 0;
  bool fails_prepare = false;
  bool warns = false;
  Diag diag;
  std::vector<std::string> binds;  // one line per execution row
  // Index of the next line of binds to compare. It runs on over the rows of one execution and over
  // repeated executions: two executions of three rows each use six lines.
  size_t binds_used = 0;
  std::vector<std::string> defines;  // "<pos> <type>/<size>"
  bool defines_checked = false;
  // This and fetch_rows are compared from 0 up; -1 leaves the driver's batch size unchecked.
  int iterations = -1;
  int fetch_rows = -1;
  // The keys are upper-cased when scripted, because OCIStmtExecute looks them up by
  // upper(bind_key()). A bind by position has a key such as "#2".
  std::map<std::string, std::pair<bool, std::string>> outputs;  // key -> (null, value)
  std::vector<std::string> pieces;  // every piece handed over or read, in order
  size_t pieces_used = 0;
  // Values a dynamic bind's out-callback gets, by bind key: one list per iteration.
  std::map<std::string, std::vector<std::vector<std::string>>> returning;
  // How many lists of each bind have been handed out. For a scripted statement it goes on over
  // later executions; a model replaces returning at each execution and clears this with it.
  std::map<std::string, size_t> returning_used;
  // A modelled row's LOB columns, told of writes into the locators filled from them.
  std::map<std::pair<size_t, size_t>, std::function<void(const std::string&)>> lob_written;
  // The size_t is the index of the value within one iteration's list, as the out-callback gets it.
  std::map<std::pair<std::string, size_t>, std::function<void(const std::string&)>> returned_written;
  // The package's own answer at each execution, over the outputs named.
  std::function<void(vyr::oci::ScriptedCall&)> answer;
  // Made for a statement on an object the scripted database lacks: its binds are not
  // the script's to check.
  bool unchecked_binds = false;
  // Answered by a model: its rows are the answer's of each execution.
  bool modelled = false;
  // Without it a describe-only call describes the columns and leaves the model out, so the refusal
  // of a statement shows up at its execution.
  bool model_describes = false;  // the model is asked at a describe-only execution too
};

// An object value of the client's object cache: its type's name and its value as text.
constexpr uint32_t kObjectMagic = 0x0b1ec7u;
// The magic comes first so that is_object() can tell such an object by the first four bytes behind
// a bare pointer. The address of ind is handed to the driver as the object's indicator, so an
// object has to stay where it is: Script::objects holds it by unique_ptr until the process ends.
struct ScriptedObject {
  uint32_t magic = kObjectMagic;
  sb2 ind = 0;  // the object's own indicator: -1 NULL
  std::string type, value;
};

// The server's side of one session, made by each OCISessionBegin that gets past its scripted
// failures. ended and lost are separate: a lost session answers each checked call with lost_diag,
// yet it can still be ended once, while an ended one answers "not logged on". The entry outlives
// the session handle, so a test can look at it afterwards.
struct SessionModel {
  int number = 0;
  std::string user, schema, proxy;
  bool transaction = false;
  bool lost = false;
  bool ended = false;
  Diag lost_diag;
  std::map<std::string, std::string> package_state;  // what the packages keep for the session
};

// All state behind the C calls and the test's calls, guarded by the one mutex mu.
// ScriptedOci::drop() clears the script and most logs but leaves what belongs to the instance or
// to live handles: sessions, types, objects, pipes, locks, the seen log and the counts of XML
// documents. A new field needs a decision on which side of drop() it falls.
struct Script {
  std::recursive_mutex mu;  // a dynamic bind's callbacks call back in
  OCILobLocator* last_lob = nullptr;  // made by lob_locator(), for lob_read_fails()
  Diag array_read_fail;               // the next OCILobArrayRead fails with it (code 0 none)
  std::vector<std::string> lob_writes;  // the bytes of each OCILobWrite since the reset
  Diag lob_write_fail;                // the next OCILobWrite fails with it (code 0 none)
  // Strictly in order: OCIStmtPrepare compares with the front, the scripting calls change the
  // back.
  std::deque<std::shared_ptr<Expectation>> expected;
  std::vector<std::shared_ptr<Expectation>> taken;  // prepared since the reset
  std::vector<std::unique_ptr<SessionModel>> sessions;  // by number - 1, never reset
  int session_fails = 0;
  Diag session_diag;
  bool session_warns = false;
  Diag session_warn_diag;
  int attach_fails = 0;
  Diag attach_diag;
  int end_fails = 0;
  Diag end_diag;
  int session_end_fails = 0, detach_fails = 0;
  Diag session_end_diag, detach_diag;
  vyr::oci::ScriptedCounts counts;
  std::string user, password, dblink, client_identifier;
  unsigned credentials = 0, mode = 0;
  // Set by check_session() and OCISessionBegin and read by ScriptedOci::session(); 0 until the
  // first session has begun.
  int touched = 0;  // the session touched last
  // statements and seen both get each prepared text. drop() clears statements, while seen keeps
  // growing, so offsets into it stay valid.
  std::string statements, seen, params_log, transactions, faults, pieces_log;
  // Type descriptors and objects live as long as the program: a back-end may keep them.
  std::deque<std::unique_ptr<OCIType>> types;
  std::deque<std::unique_ptr<ScriptedObject>> objects;
  // An XMLTYPE value filled by define_object() joins this set too, since the driver frees it
  // through XmlFreeDocument just the same.
  std::set<const ScriptedObject*> dom_loaded;  // by XmlLoadDom, not yet freed
  // Of those, the ones a fetched object's text made: freed with their object, never alone.
  std::set<const ScriptedObject*> dom_owned;
  int dom_freed = 0;
  // The instance's pipes and user locks, shared by its sessions and kept over resets.
  std::map<std::string, std::deque<std::vector<std::string>>> pipes;
  std::map<std::string, int> locks;  // name -> the session holding it
  // Statements (by the start of their text) on objects the scripted database lacks.
  std::vector<std::pair<std::string, Diag>> absent;
  // Statements a model of the test's answers.
  struct Model {
    // Gets the statement's text and, for a query, fills the list with column specifications that
    // model_answer() parses. The first model whose matches answers true takes the statement, so
    // the order of registration counts.
    std::function<bool(const std::string&, std::vector<std::string>*)> matches;
    std::function<void(vyr::oci::ScriptedCall&)> fn;
    bool describes = false;  // also asked when a statement is only described
  };
  std::vector<Model> models;
  // Told of every end of a transaction: the session and whether it commits.
  std::vector<std::function<void(int, bool)>> transaction_ends;
};

// A session that ends or is lost lets its user locks go and forgets its package state.
void end_session_state(Script& s, SessionModel& m) {
  m.package_state.clear();
  // erase() hands back the next element, as the erased iterator can't be advanced.
  for (auto it = s.locks.begin(); it != s.locks.end();) it = it->second == m.number ? s.locks.erase(it) : std::next(it);
}

Script& script() {
  static Script* s = new Script;  // outlives every handle a late destructor frees
  return *s;
}

// Records a complaint for ScriptedOci::faults() and lets the call go on; where the driver should
// see an error as well, the caller also returns fail(). It takes no lock itself, the calls in here
// already hold Script::mu.
void fault(const std::string& f) { script().faults += f + "\n"; }

std::string upper(std::string s) {
  // The cast keeps bytes above 0x7f from reaching toupper() as negative values, for which its
  // behaviour is undefined.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Texts in and out of the client are UTF-16 with byte lengths.
std::string from_utf16(const void* p, size_t bytes) {
  if (!p) return std::string();
  const auto* w = static_cast<const char16_t*>(p);
  // The length comes in bytes, so 6 bytes give three UTF-16 units; an odd last byte is dropped by
  // the division.
  return vyr::core::narrow(std::u16string_view(w, bytes / 2));
}
std::string from_utf16z(const void* p, size_t max_bytes) {
  if (!p) return std::string();
  const auto* w = static_cast<const char16_t*>(p);
  // Stops at the terminator or at the end of the buffer, whichever comes first, so a buffer the
  // driver left without a terminator is not read past its size.
  size_t n = 0;
  while (n < max_bytes / 2 && w[n]) ++n;
  return vyr::core::narrow(std::u16string_view(w, n));
}

// The common head of all handles and descriptors. The calls compare type with the kind they expect
// before they cast down, and freeing sets it to 0. There is no virtual destructor, so a handle has
// to be deleted through its own type.
struct Handle {
  ub4 type = 0;
};
}  // namespace

// Marks a type descriptor made by ScriptedOci::type(). OCIBindObject and OCIDefineObject refuse a
// descriptor whose head says something else.
constexpr ub4 kTypeDescriptor = 0x7d0u;
struct OCIType : Handle {
  std::string name;  // "MDSYS.SDO_GEOMETRY"
};

struct OCIEnv : Handle {};
// Keeps the last diagnostic noted. A call that succeeds does not clear it, so OCIErrorGet is
// meaningful right after a call that failed or gave a warning.
struct OCIError : Handle {
  bool has = false;
  Diag diag;
};
struct OCIServer : Handle {
  bool attached = false;
};
// What the driver sets on the handle before it logs on. The live state is in the SessionModel that
// model points to; model is 0 until OCISessionBegin succeeds, and model_of() then finds nothing.
struct OCISession : Handle {
  std::string user, password, client_identifier, distinguished;
  OCISession* proxy = nullptr;
  int roles = 0;
  int model = 0;  // the session's number once begun
};
// Both pointers are borrowed: the driver sets them with OCIAttrSet, and freeing the service
// context frees neither handle.
struct OCISvcCtx : Handle {
  OCIServer* server = nullptr;
  OCISession* session = nullptr;
};
struct OCIStmt;
// Owned by its statement and gone at the next prepare or when the statement is freed. value, ind,
// alen and curele point into the driver's memory and are read at the execution, not at the bind,
// so those buffers must live and hold the values until then.
struct OCIBind : Handle {
  OCIStmt* stmt = nullptr;
  std::string name;  // as bound; empty for a bind by position
  ub4 position = 0;
  void* value = nullptr;
  sb4 size = 0;
  ub2 dty = 0;
  void* ind = nullptr;
  ub2* alen = nullptr;
  ub4 maxarr = 0;
  ub4* curele = nullptr;
  ub4 mode = 0;
  // Distances in bytes from one row to the next, from OCIBindArrayOfStruct. 0 means packed:
  // bound_text() then steps by the size of the value, of an sb2 and of a ub2.
  ub4 vskip = 0, indskip = 0, alskip = 0;
  // A dynamic bind's callbacks.
  OCICallbackInBind icb = nullptr;
  OCICallbackOutBind ocb = nullptr;
  void* ictx = nullptr;
  void* octx = nullptr;
  // Count of the values returned by the current iteration, read back through
  // OCI_ATTR_ROWS_RETURNED.
  ub4 rows_returned = 0;
  // An object bind.
  const OCIType* tdo = nullptr;
  void** obj = nullptr;
  void** objind = nullptr;
  std::string attributes;  // character-set attributes set on it
  // A value bound at execution and handed over in pieces.
  std::string collected;  // the bytes handed so far
  // One piece with a NULL indicator makes the whole value NULL, whatever bytes the other pieces
  // brought.
  bool collected_null = false;
  bool complete = false;
  int pieces = 0;
  // Set by OCIStmtSetPieceInfo and taken back by the next OCIStmtExecute. The fields below are
  // pointers into the driver's memory and are followed in that later call.
  bool has_piece = false;
  const void* piece_buf = nullptr;
  ub4* piece_alen = nullptr;
  const void* piece_ind = nullptr;
  ub1 piece_code = 0;
};
// Owned by its statement under its position, so a second define of one position changes this
// handle and keeps its address. value, ind, rlen and rcode are arrays with one entry a row,
// packed: a row's value lies at row * size.
struct OCIDefine : Handle {
  ub4 position = 0;
  void* value = nullptr;
  sb4 size = 0;
  ub2 dty = 0;
  void* ind = nullptr;
  ub2* rlen = nullptr;
  ub2* rcode = nullptr;
  ub4 mode = 0;
  // An object define.
  const OCIType* tdo = nullptr;
  void** obj = nullptr;
  void** objind = nullptr;
  std::string attributes;  // character-set and LOB prefetch attributes set on it
  // The buffer for the next piece of a value read in pieces.
  bool has_piece = false;
  void* piece_buf = nullptr;
  ub4* piece_alen = nullptr;
  void* piece_ind = nullptr;
  ub1 piece_code = 0;
};
// Kept by the statement in OCIStmt::params or, as a DescParam, by a describe handle.
// OCIDescriptorFree leaves it alone, since its owner frees it.
struct OCIParam : Handle {
  Column column;
  std::u16string name16;
};
// The locator holds the value of the LOB itself, not a reference to a stored one. Assigning one
// locator to another therefore makes an independent copy, and a write reaches the row of a model
// through written alone.
struct OCILobLocator : Handle {
  std::string content;  // bytes; UTF-16 for a character LOB
  bool character = false;
  bool empty = true;
  // An offset in bytes for character LOBs as well; OCILobRead2 converts character offsets before
  // it stores them here.
  size_t position = 0;  // bytes read by the pieces so far
  int pieces = 0;       // pieces read
  int fail_piece = 0;   // above 0: that piece fails
  Diag fail;
  // A model's row it was filled from, told of each write.
  std::function<void(const std::string&)> written;
};
// Moves through a few states that the calls check. e is set by a successful prepare, described by
// the execution or description of a query. exec_open spans the repeated OCIStmtExecute calls that
// hand over one execution's pieces, and row_open the repeated OCIStmtFetch calls that read one
// row's value in pieces. A prepare takes all of them back to the start.
struct OCIStmt : Handle {
  std::string sql;
  std::shared_ptr<Expectation> e;
  ub2 stmt_type = 0;
  std::vector<std::string> placeholders;  // upper-cased, distinct, in text order
  // The placeholders binds by position count: in a SQL statement every occurrence, in a
  // PL/SQL block each name once.
  std::vector<std::string> positions;
  std::vector<std::unique_ptr<OCIBind>> binds;
  std::map<ub4, std::unique_ptr<OCIDefine>> defines;
  std::vector<std::unique_ptr<OCIParam>> params;
  bool described = false;
  // Index in e->rows of the next row to fetch; a row read in pieces moves it when its last piece
  // is out.
  size_t next_row = 0;
  // For a query the rows fetched so far, for other statements the rows affected.
  // OCI_ATTR_ROW_COUNT reads it.
  long row_count = 0;
  bool exec_open = false;  // an execution waits for pieces of its binds
  // The piece asked for last (OCI_NEED_DATA): its bind or define and its code.
  bool piece_pending = false;
  void* piece_handle = nullptr;
  ub4 piece_type = 0;
  ub1 piece_inout = 0;
  ub1 piece_code = 0;
  // A row whose value of a define read in pieces is being read.
  bool row_open = false;
  OCIDefine* piece_define = nullptr;
  // The whole value in the bytes the driver sees, so UTF-16 for text; piece_offset counts the
  // bytes already handed out.
  std::string piece_value;
  size_t piece_offset = 0;
};

namespace {

void note(OCIError* err, const Diag& d) {
  // A call without an error handle is allowed: the failure is still returned, only its diagnostic
  // goes nowhere.
  if (!err) return;
  err->has = true;
  err->diag = d;
}
// Returns OCI_ERROR so that a call can note the diagnostic and leave in one statement.
sword fail(OCIError* err, const Diag& d) {
  note(err, d);
  return OCI_ERROR;
}
sword fail(OCIError* err, int code, const std::string& message) { return fail(err, Diag{code, message}); }

SessionModel* model_of(const OCISession* s) {
  Script& sc = script();
  // Numbers start at 1, so session 3 is sessions[2]. A handle that never began a session has 0 and
  // gives a null pointer.
  if (!s || s->model <= 0 || size_t(s->model) > sc.sessions.size()) return nullptr;
  return sc.sessions[size_t(s->model) - 1].get();
}
SessionModel* model_of(const OCISvcCtx* svc) { return svc ? model_of(svc->session) : nullptr; }

// A call on a service context without a live session, or on a lost one, fails as the
// server would answer it.
sword check_session(OCISvcCtx* svc, OCIError* err, SessionModel** out) {
  SessionModel* m = model_of(svc);
  *out = m;
  // The checks run from the outside in: first the attached server, then the session, then its
  // loss. A detached server therefore answers 3114 even if the session on it was lost.
  if (!svc || !svc->server || !svc->server->attached) return fail(err, 3114, "not connected to ORACLE");
  if (!m || m->ended) return fail(err, 1012, "not logged on");
  // Set before the loss is tested, so ScriptedOci::session() shows a lost session too once it is
  // used.
  script().touched = m->number;
  if (m->lost) return fail(err, m->lost_diag);
  return OCI_SUCCESS;
}

// Looks at the first word after blanks and opening parentheses: "(SELECT 1 ..." is a query, and
// WITH counts as one. A word outside the table, such as GRANT, gives 0, and so does a text that
// begins with a comment.
ub2 statement_type(const std::string& sql) {
  size_t i = 0;
  while (i < sql.size() && (std::isspace(static_cast<unsigned char>(sql[i])) || sql[i] == '(')) ++i;
  size_t j = i;
  while (j < sql.size() && std::isalpha(static_cast<unsigned char>(sql[j]))) ++j;
  const std::string w = upper(sql.substr(i, j - i));
  static const std::map<std::string, ub2> kinds = {
      {"SELECT", OCI_STMT_SELECT}, {"WITH", OCI_STMT_SELECT},   {"UPDATE", OCI_STMT_UPDATE},
      {"DELETE", OCI_STMT_DELETE}, {"INSERT", OCI_STMT_INSERT}, {"CREATE", OCI_STMT_CREATE},
      {"DROP", OCI_STMT_DROP},     {"ALTER", OCI_STMT_ALTER},   {"BEGIN", OCI_STMT_BEGIN},
      {"DECLARE", OCI_STMT_DECLARE}, {"CALL", OCI_STMT_CALL},   {"MERGE", OCI_STMT_MERGE}};
  auto k = kinds.find(w);
  return k == kinds.end() ? 0 : k->second;
}

// Decides whether OCIStmtExecute logs "ddl-commit" and closes the open transaction. Statement
// types settle CREATE, DROP and ALTER; the words in the loop have no type in statement_type() and
// are compared with the start of the text.
bool commits_implicitly(const std::string& sql, ub2 type) {
  const std::string u = upper(sql);
  if (type == OCI_STMT_CREATE || type == OCI_STMT_DROP) return true;
  // ALTER SESSION changes the session alone and leaves its transaction open; the other ALTER
  // statements are DDL.
  if (type == OCI_STMT_ALTER) return u.find("ALTER SESSION") == std::string::npos;
  for (const char* w : {"GRANT", "REVOKE", "TRUNCATE", "RENAME", "COMMENT"}) {
    size_t i = u.find_first_not_of(" \t\r\n");
    if (i != std::string::npos && u.compare(i, std::strlen(w), w) == 0) return true;
  }
  // A block that runs DDL text commits the session's transaction as the DDL would,
  // unless the block is autonomous: then only its own work is committed.
  if ((type == OCI_STMT_BEGIN || type == OCI_STMT_DECLARE) && u.find("PRAGMA AUTONOMOUS_TRANSACTION") == std::string::npos)
    for (size_t at = u.find("EXECUTE IMMEDIATE '"); at != std::string::npos; at = u.find("EXECUTE IMMEDIATE '", at + 1)) {
      // 19 is the length of "EXECUTE IMMEDIATE '", so this finds the first character of the DDL
      // text inside the literal. ALTER SESSION is left out here as well. The search then goes on
      // one character further, so a later EXECUTE IMMEDIATE of the same block is still found.
      const size_t text = u.find_first_not_of(" \t\r\n", at + 19);
      for (const char* w : {"CREATE ", "DROP ", "ALTER ", "GRANT ", "REVOKE ", "TRUNCATE ", "RENAME ", "COMMENT "})
        if (text != std::string::npos && u.compare(text, std::strlen(w), w) == 0 &&
            !(std::strcmp(w, "ALTER ") == 0 && u.compare(text, 14, "ALTER SESSION ") == 0))
          return true;
    }
  return false;
}

// Placeholders outside quotes and comments: ":name" or ":n", not ":=".
std::vector<std::string> placeholders(const std::string& sql, bool distinct = true) {
  // With distinct each name is listed once, which serves binds by name; without it each occurrence
  // counts, which serves binds by position. "a = :x or b = :X" gives [:X] in the first case and
  // [:X, :X] in the second. Names are upper-cased, so they must be compared with upper-cased bind
  // names.
  std::vector<std::string> out;
  for (size_t i = 0; i < sql.size(); ++i) {
    const char c = sql[i];
    if (c == '\'' || c == '"') {
      // A doubled quote needs no case of its own: 'it''s' is read as two literals side by side,
      // and nothing between them is looked at.
      const size_t end = sql.find(c, i + 1);
      // An unterminated literal or comment runs to the end of the text, so no placeholder can
      // follow it.
      if (end == std::string::npos) break;
      i = end;
    } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
      const size_t end = sql.find('\n', i);
      if (end == std::string::npos) break;
      i = end;
    } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
      const size_t end = sql.find("*/", i + 2);
      if (end == std::string::npos) break;
      // Leaves i on the closing slash; the step of the loop then moves past it.
      i = end + 1;
    } else if (c == ':' && i + 1 < sql.size() &&
               (std::isalnum(static_cast<unsigned char>(sql[i + 1])) || sql[i + 1] == '_')) {
      size_t j = i + 1;
      while (j < sql.size() && (std::isalnum(static_cast<unsigned char>(sql[j])) || sql[j] == '_' || sql[j] == '$' ||
                                sql[j] == '#'))
        ++j;
      const std::string name = ":" + upper(sql.substr(i + 1, j - i - 1));
      bool seen = false;
      for (const auto& n : out) seen = seen || (distinct && n == name);
      if (!seen) out.push_back(name);
      // The loop adds 1, so the scan goes on right after the name.
      i = j - 1;
    }
  }
  return out;
}

std::string hex(const unsigned char* p, size_t n) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += d[p[i] >> 4];
    s += d[p[i] & 15];
  }
  return s;
}

std::string number_text(double v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// These words form the lines that ScriptedOci::pieces() compares, such as ":DATA first
// 4=x'01020304'"; changing one breaks each script that names pieces.
const char* piece_name(ub1 p) {
  switch (p) {
    case OCI_ONE_PIECE: return "one";
    case OCI_FIRST_PIECE: return "first";
    case OCI_NEXT_PIECE: return "next";
    case OCI_LAST_PIECE: return "last";
  }
  return "?";
}

// Bytes of a value handed over in pieces, shown as binds() names values.
std::string bytes_text(ub2 dty, const std::string& bytes) {
  // Binary types are shown in hexadecimal, 01 ff as x'01ff'; other types are taken as UTF-16 text.
  if (dty == SQLT_LBI || dty == SQLT_BIN)
    return "x'" + hex(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) + "'";
  return from_utf16(bytes.data(), bytes.size());
}

// The bytes a value of the script is read as: RAW as it is, text as UTF-16.
std::string value_bytes(ub2 dty, const std::string& v) {
  // The opposite way of bytes_text(): "ab" read as text becomes 4 bytes, as LONG RAW it stays 2.
  // The byte counts in the piece lines of a fetch are counts of these bytes.
  if (dty == SQLT_LBI || dty == SQLT_BIN) return v;
  const std::u16string w = vyr::core::widen(v);
  return std::string(reinterpret_cast<const char*>(w.data()), w.size() * 2);
}

// One piece handed over or read, checked against the script's list.
void piece_line(Expectation& e, const std::string& sql, const std::string& line) {
  // Logged before the comparison, so pieces_log() also shows the pieces of modelled statements and
  // those that do not match.
  script().pieces_log += line + "\n";
  // A modelled statement's pieces carry the model's values: no script names them.
  if (e.modelled && e.pieces.empty()) return;
  if (e.pieces_used < e.pieces.size()) {
    if (e.pieces[e.pieces_used] != line) fault("piece of \"" + sql + "\": " + line + "\n  expected: " + e.pieces[e.pieces_used]);
    // A line that differs still uses up its entry, so one wrong piece gives one fault and the
    // following pieces are compared with their own lines.
    ++e.pieces_used;
  } else {
    fault("piece of \"" + sql + "\" not named in the script: " + line);
  }
}

// Reads the first bytes behind p, so p must point at something at least as large as the magic.
// Collections and laid-out objects have other layouts, which is why the callers ask for those
// kinds first.
bool is_object(const void* p) { return p && static_cast<const ScriptedObject*>(p)->magic == kObjectMagic; }

std::string bound_text(const OCIBind& b, size_t row);

// An object bind's value: "<TYPE>(<value>)"; its type must be the one the bind names.
std::string object_text(const OCIBind& b, size_t row) {
  if (!b.tdo) {
    fault("an object bind of " + (b.name.empty() ? "#" + std::to_string(b.position) : b.name) + " without its type");
    return "<object without its type>";
  }
  // obj and objind are arrays of pointers with one entry a row; the skips of OCIBindArrayOfStruct
  // play no part for objects.
  const void* obj = b.obj ? b.obj[row] : nullptr;
  const void* ind = b.objind ? b.objind[row] : nullptr;
  // The bind's indicator wins: a row marked -1 is NULL even if its object pointer is empty or
  // points to an object with a value.
  if (ind && *static_cast<const sb2*>(ind) == -1) return "<null>";
  if (vyr::oci::scripted::is_collection(obj)) {
    const std::string type = vyr::oci::scripted::collection_type(obj);
    if (type != b.tdo->name) fault("a collection of type " + type + " bound as " + b.tdo->name);
    return vyr::oci::scripted::collection_text(obj);
  }
  if (vyr::oci::scripted::is_laid_out(obj)) {
    const std::string type = vyr::oci::scripted::object_type(obj);
    if (type != b.tdo->name) fault("an object of type " + type + " bound as " + b.tdo->name);
    return vyr::oci::scripted::object_text(obj, ind);
  }
  if (!is_object(obj)) return "<no object>";
  const auto* o = static_cast<const ScriptedObject*>(obj);
  // Without an indicator in the bind the object's own one decides.
  if (o->ind == -1 && !ind) return "<null>";
  if (o->type != b.tdo->name) fault("an object of type " + o->type + " bound as " + b.tdo->name);
  return o->type + "(" + o->value + ")";
}

// The value a dynamic bind's in-callback gives for an iteration.
std::string callback_text(const OCIBind& b, size_t row) {
  void* buf = nullptr;
  ub4 alen = 0;
  ub1 piece = OCI_ONE_PIECE;
  void* ind = nullptr;
  const sb4 rc = b.icb(b.ictx, const_cast<OCIBind*>(&b), ub4(row), 0, &buf, &alen, &piece, &ind);
  if (rc != OCI_CONTINUE) fault("the in-callback of " + b.name + " answered " + std::to_string(rc));
  if (piece != OCI_ONE_PIECE) fault("the in-callback of " + b.name + " gave a value in pieces");
  if ((ind && *static_cast<sb2*>(ind) == -1) || !buf) return "<null>";
  // A plain temporary bind around the callback's buffer: its mode is 0 and it has no array length,
  // so bound_text() reads the bytes directly instead of calling back here. The length given takes
  // the place of the declared size.
  OCIBind v;
  v.dty = b.dty;
  v.size = sb4(alen);
  v.value = buf;
  return bound_text(v, 0);
}

// A PL/SQL table bound to a block (a bind with a maximum array length): its elements in
// use, "[<v1>,<v2>,...]".
std::string plsql_table_text(const OCIBind& b) {
  // A copy without maxarr and curele. With them bound_text() would take the element for a table
  // again and recurse without end.
  OCIBind e;
  e.dty = b.dty;
  e.size = b.size;
  e.value = b.value;
  e.ind = b.ind;
  e.alen = b.alen;
  e.vskip = b.vskip;
  e.indskip = b.indskip;
  e.alskip = b.alskip;
  std::string text = "[";
  // The driver's current count is capped by the declared maximum, so a wrong count does not lead
  // past the arrays.
  const ub4 n = std::min(*b.curele, b.maxarr);
  for (ub4 i = 0; i < n; ++i) text += (i ? "," : "") + bound_text(e, i);
  return text + "]";
}

// An integer NUMBER after its length byte in decimal; "<number>" for one with a
// fraction or bytes that are no NUMBER.
std::string varnum_text(const unsigned char* v) {
  // Layout: length byte, exponent byte, then base-100 digits, each stored as digit + 1 when
  // positive and 101 - digit when negative. 1234 is 3, 194, 13, 35: power = 194 - 193 = 1, and the
  // pairs 12 and 34 give "1234". -5 is 3, 62, 96, 102: power = 0, and 101 - 96 gives 5.
  const int length = v[0];
  if (length < 1 || length > 21) return "<number>";
  if (v[1] == 0x80) return length == 1 ? "0" : "<number>";
  const bool negative = v[1] < 0x80;
  const int power = negative ? 62 - int(v[1]) : int(v[1]) - 193;
  int digits = length - 1;
  // A negative number shorter than the full 20 digits ends with the byte 102, which is no digit.
  if (negative && digits > 0 && v[1 + digits] == 102) --digits;
  // power + 1 is the number of base-100 digits before the point; more digits than that, or a
  // negative power, mean a fraction.
  if (digits < 1 || power < 0 || digits > power + 1) return "<number>";
  std::string out = negative ? "-" : "";
  for (int i = 0; i <= power; ++i) {
    // Trailing zero pairs are not stored and are filled in here: 100 is stored as 2, 194, 2, so
    // power is 1 with one digit, and the loop writes "1" and then "00".
    const int d = i < digits ? (negative ? 101 - int(v[2 + i]) : int(v[2 + i]) - 1) : 0;
    if (d < 0 || d > 99) return "<number>";
    char pair[3] = {char('0' + d / 10), char('0' + d % 10), 0};
    // A first pair below 10 loses its leading zero, the later ones keep it: the pairs 1 and 5 are
    // "105".
    out += (i == 0 && d < 10) ? std::string(1, pair[1]) : std::string(pair);
  }
  return out;
}

// The value of one row of a bind, as binds() names it.
std::string bound_text(const OCIBind& b, size_t row) {
  // The order of these three tests matters. An object bind keeps its value outside b.value, a
  // table bind holds many values, and a bind at execution has no buffer at all, so each must leave
  // before the plain buffer is read.
  if (b.dty == SQLT_NTY) return object_text(b, row);
  if (b.maxarr && b.curele) return plsql_table_text(b);
  if (b.mode & OCI_DATA_AT_EXEC) {
    if (b.icb) return callback_text(b, row);
    // Complete once OCIStmtExecute has taken the last piece; it asks for all pieces before it
    // builds the bind line.
    if (!b.complete) return "<at-exec>";
    return b.collected_null ? "<null>" : bytes_text(b.dty, b.collected);
  }
  const ub4 vskip = b.vskip ? b.vskip : ub4(b.size);
  // Packed arrays step by the element size: a 4-byte integer of row 2 lies at byte 8. With a skip
  // of 24 from OCIBindArrayOfStruct it lies at byte 48.
  const ub4 indskip = b.indskip ? b.indskip : ub4(sizeof(sb2));
  const ub4 alskip = b.alskip ? b.alskip : ub4(sizeof(ub2));
  const auto* ind = b.ind ? reinterpret_cast<const sb2*>(static_cast<const char*>(b.ind) + row * indskip) : nullptr;
  const auto* alen = b.alen ? reinterpret_cast<const ub2*>(reinterpret_cast<const char*>(b.alen) + row * alskip) : nullptr;
  const auto* v = static_cast<const unsigned char*>(b.value) + row * vskip;
  if (ind && *ind == -1) return "<null>";
  if (!b.value) return "<none>";
  // Without a length array the declared size is the length of each value.
  const size_t n = alen ? *alen : size_t(b.size);
  switch (b.dty) {
    case SQLT_INT:
    case SQLT_UIN: {
      long long x = 0;
      // The declared size picks the width of the integer that is read; a size other than 1, 2, 4
      // or 8 is shown as text, so the comparison with the script fails visibly.
      if (b.size == 1) x = b.dty == SQLT_INT ? (long long)*(const int8_t*)v : (long long)*(const uint8_t*)v;
      else if (b.size == 2) x = b.dty == SQLT_INT ? (long long)*(const int16_t*)v : (long long)*(const uint16_t*)v;
      else if (b.size == 4) x = b.dty == SQLT_INT ? (long long)*(const int32_t*)v : (long long)*(const uint32_t*)v;
      else if (b.size == 8) x = *(const int64_t*)v;
      else return "<int of " + std::to_string(b.size) + " bytes>";
      return std::to_string(x);
    }
    // The form takes up to 22 bytes, the length byte and 21 more; a smaller buffer is not read.
    case SQLT_VNU: return b.size < 22 ? "<short number>" : varnum_text(v);
    case SQLT_FLT:
      if (b.size == 4) return number_text(double(*(const float*)v));
      if (b.size == 8) return number_text(*(const double*)v);
      return "<float of " + std::to_string(b.size) + " bytes>";
    // Ends at its terminator, so the length array plays no part here.
    case SQLT_STR: return from_utf16z(v, size_t(b.size));
    case SQLT_CHR:
    case SQLT_AFC:
    // The length is capped by the buffer size, so a length too large does not lead past the
    // buffer.
    case SQLT_LNG: return from_utf16(v, std::min(n, size_t(b.size)));
    case SQLT_BIN:
    case SQLT_LBI: return "x'" + hex(v, std::min(n, size_t(b.size))) + "'";
    case SQLT_BLOB:
    case SQLT_CLOB: {
      // A locator bound: the value its LOB holds.
      if (size_t(b.size) < sizeof(OCILobLocator*)) return "<short locator>";
      // The buffer holds a pointer to the locator, not the locator itself.
      const OCILobLocator* loc = *reinterpret_cast<OCILobLocator* const*>(v);
      if (!loc || loc->type != OCI_DTYPE_LOB) return "<no locator>";
      if (loc->character) return from_utf16(reinterpret_cast<const unsigned char*>(loc->content.data()), loc->content.size());
      return "x'" + hex(reinterpret_cast<const unsigned char*>(loc->content.data()), loc->content.size()) + "'";
    }
    case SQLT_DAT: {
      if (b.size < 7) return "<short date>";
      char buf[32];
      // An Oracle DATE keeps century and year with 100 added and hour, minute and second with 1
      // added: 120, 124, 2, 29, 13, 1, 1 is 2024-02-29 12:00:00.
      std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", (v[0] - 100) * 100 + (v[1] - 100), v[2], v[3],
                    v[4] - 1, v[5] - 1, v[6] - 1);
      return buf;
    }
    case SQLT_TIMESTAMP: {
      // The DATE bytes, then the nanoseconds big-endian.
      if (b.size < 11) return "<short timestamp>";
      char buf[48];
      // Four bytes, highest first: 29, 205, 101, 0 make 500000000, shown as ".500000000". All nine
      // digits are written, so a script has to name them all.
      const unsigned long ns = (unsigned long)v[7] << 24 | (unsigned long)v[8] << 16 | (unsigned long)v[9] << 8 | v[10];
      std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%09lu", (v[0] - 100) * 100 + (v[1] - 100), v[2],
                    v[3], v[4] - 1, v[5] - 1, v[6] - 1, ns);
      return buf;
    }
    default: return "<type " + std::to_string(b.dty) + ">";
  }
}

// Names a bind in logs and scripts: the name as the driver wrote it, colon included, or "#2" for a
// bind at position 2. Lookups in outputs and returning upper-case it first.
std::string bind_key(const OCIBind& b) {
  return b.name.empty() ? "#" + std::to_string(b.position) : b.name;
}

// Builds the text that ScriptedOci::binds() is compared with, one part for each bind in the order
// of binding: "<key> <type>/<size>=<value>", joined by "; ". Binding in another order, or with
// another buffer size, therefore counts as a difference.
std::string bind_line(const OCIStmt& st, size_t row) {
  std::string line;
  for (const auto& b : st.binds) {
    if (!line.empty()) line += "; ";
    line += bind_key(*b) + " " + std::to_string(b->dty) + "/" + std::to_string(b->size) + "=" + bound_text(*b, row);
  }
  return line;
}

// A decimal integer text in Oracle's NUMBER form after its length byte (base-100 digits
// from an exponent byte; a negative number complemented and closed by 102), whatever
// its size, so that a fetch can meet a value no 64-bit integer holds. False for a text
// that is no integer or needs more than the 20 digit bytes a NUMBER has.
bool varnum_of(const std::string& text, unsigned char out[22]) {
  std::string digits = text;
  const bool negative = !digits.empty() && digits[0] == '-';
  if (negative) digits.erase(0, 1);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return false;
  // Without leading zeros a text of zeros becomes empty and takes the special form below. The
  // min() covers find_first_not_of() answering npos for such a text.
  digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
  if (digits.empty()) {
    // Zero is the one byte 0x80 with no digits, for "-0" as well.
    out[0] = 1, out[1] = 0x80;
    return true;
  }
  // Pairs are counted from the decimal point, so an odd number of digits is padded in front: "123"
  // becomes 01, 23.
  if (digits.size() % 2) digits.insert(0, "0");
  std::vector<int> pairs;
  for (size_t i = 0; i < digits.size(); i += 2) pairs.push_back((digits[i] - '0') * 10 + (digits[i + 1] - '0'));
  // Taken before the trailing zero pairs are dropped, since it is the exponent that remembers
  // them. "1000000" gives the pairs 1, 0, 0, 0 and exponent 3; one pair remains, and the bytes are
  // 2, 196, 2.
  const int exponent = int(pairs.size()) - 1;
  while (pairs.back() == 0) pairs.pop_back();
  if (pairs.size() > 20) return false;
  size_t n = 0;
  out[++n] = static_cast<unsigned char>(negative ? 62 - exponent : 193 + exponent);
  for (int p : pairs) out[++n] = static_cast<unsigned char>(negative ? 101 - p : p + 1);
  // Closes a negative number, so that it sorts before one that has the same digits and more; with
  // all 20 digits in use it is left out.
  if (negative && pairs.size() < 20) out[++n] = 102;
  out[0] = static_cast<unsigned char>(n);
  return true;
}

// Writes one answer value into an output buffer; 1406 when it had to be cut.
int write_value(void* dst, sb4 size, ub2 dty, void* ind, ub2* len, const std::string& v, bool null,
                std::string* why) {
  // The result is the client's own status for the column: 0, 1405 for a NULL without an indicator
  // to tell it, or 1406 for a value that was cut. A buffer that does not suit its type is the
  // driver's mistake instead and comes back as text in why, which the callers turn into a fault.
  if (null) {
    if (!ind) return 1405;
    *static_cast<sb2*>(ind) = -1;
    return 0;
  }
  if (ind) *static_cast<sb2*>(ind) = 0;
  int status = 0;
  switch (dty) {
    case SQLT_INT:
    case SQLT_UIN: {
      long long x = 0;
      // A text that is no number leaves x at 0.
      std::from_chars(v.data(), v.data() + v.size(), x);
      if (size == 1) *static_cast<int8_t*>(dst) = int8_t(x);
      else if (size == 2) *static_cast<int16_t*>(dst) = int16_t(x);
      else if (size == 4) *static_cast<int32_t*>(dst) = int32_t(x);
      else if (size == 8) *static_cast<int64_t*>(dst) = int64_t(x);
      else *why = "an integer define of " + std::to_string(size) + " bytes";
      if (len) *len = ub2(size);
      break;
    }
    case SQLT_VNU: {
      if (size < 22) {
        *why = "a NUMBER define of " + std::to_string(size) + " bytes";
        break;
      }
      if (!varnum_of(v, static_cast<unsigned char*>(dst))) *why = "a NUMBER value that is no integer: " + v;
      if (len) *len = 22;
      break;
    }
    case SQLT_FLT: {
      double x = std::strtod(v.c_str(), nullptr);
      if (size == 4) *static_cast<float*>(dst) = float(x);
      else if (size == 8) *static_cast<double*>(dst) = x;
      else *why = "a float define of " + std::to_string(size) + " bytes";
      if (len) *len = ub2(size);
      break;
    }
    case SQLT_STR:
    case SQLT_CHR:
    case SQLT_AFC:
    case SQLT_LNG: {
      const std::u16string w = vyr::core::widen(v);
      // Counted in UTF-16 units, with one kept back for the terminator of SQLT_STR: a buffer of 10
      // bytes has room for 4 characters there and for 5 in the other text types.
      const size_t room = size_t(size) / 2 - (dty == SQLT_STR ? 1 : 0);
      const size_t n = std::min(room, w.size());
      if (n < w.size()) status = 1406;
      std::memcpy(dst, w.data(), n * 2);
      if (dty == SQLT_STR && size >= 2) static_cast<char16_t*>(dst)[n] = 0;
      // The length is in bytes and leaves the terminator out.
      if (len) *len = ub2(n * 2);
      break;
    }
    case SQLT_BIN:
    case SQLT_LBI: {
      const size_t n = std::min(size_t(size), v.size());
      if (n < v.size()) status = 1406;
      std::memcpy(dst, v.data(), n);
      if (len) *len = ub2(n);
      break;
    }
    case SQLT_DAT: {
      int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
      // Parts the text does not have keep their 0, so "2024-02-29" is midnight of that day and
      // becomes 120, 124, 2, 29, 1, 1, 1.
      std::sscanf(v.c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s);
      auto* o = static_cast<unsigned char*>(dst);
      if (size < 7) {
        *why = "a date define of " + std::to_string(size) + " bytes";
        break;
      }
      o[0] = static_cast<unsigned char>(y / 100 + 100);
      o[1] = static_cast<unsigned char>(y % 100 + 100);
      o[2] = static_cast<unsigned char>(mo);
      o[3] = static_cast<unsigned char>(d);
      o[4] = static_cast<unsigned char>(h + 1);
      o[5] = static_cast<unsigned char>(mi + 1);
      o[6] = static_cast<unsigned char>(s + 1);
      if (len) *len = 7;
      break;
    }
    case SQLT_TIMESTAMP: {
      // "YYYY-MM-DD hh:mi:ss[.fraction]": the DATE bytes, then the nanoseconds big-endian.
      int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
      char fraction[16] = {};
      std::sscanf(v.c_str(), "%d-%d-%d %d:%d:%d.%9[0-9]", &y, &mo, &d, &h, &mi, &s, fraction);
      if (size < 11) {
        *why = "a timestamp define of " + std::to_string(size) + " bytes";
        break;
      }
      unsigned long ns = 0;
      // Fills the fraction up with zeros on the right to nine digits: ".5" is 500000000 ns, not 5.
      // The array starts zeroed, so the positions after the digits count as 0.
      for (int i = 0; i < 9; ++i) ns = ns * 10 + (fraction[i] ? unsigned(fraction[i] - '0') : 0u);
      auto* o = static_cast<unsigned char*>(dst);
      o[0] = static_cast<unsigned char>(y / 100 + 100);
      o[1] = static_cast<unsigned char>(y % 100 + 100);
      o[2] = static_cast<unsigned char>(mo);
      o[3] = static_cast<unsigned char>(d);
      o[4] = static_cast<unsigned char>(h + 1);
      o[5] = static_cast<unsigned char>(mi + 1);
      o[6] = static_cast<unsigned char>(s + 1);
      o[7] = static_cast<unsigned char>(ns >> 24);
      o[8] = static_cast<unsigned char>(ns >> 16);
      o[9] = static_cast<unsigned char>(ns >> 8);
      o[10] = static_cast<unsigned char>(ns);
      if (len) *len = 11;
      break;
    }
    default: *why = "a define of type " + std::to_string(dty);
  }
  // A cut value puts its full length into the indicator instead of 0, so the driver can see that
  // there was more. The cap keeps it a positive sb2, as -1 would mean NULL.
  if (status && ind) *static_cast<sb2*>(ind) = sb2(std::min<size_t>(v.size(), 32767));
  return status;
}

void check_defines(OCIStmt& st) {
  Expectation& e = *st.e;
  // Compared once for each expectation, at its first fetch, when the driver has made its defines.
  // An empty list in the script means that they are not checked.
  if (e.defines.empty() || e.defines_checked) return;
  e.defines_checked = true;
  std::vector<std::string> got;
  // The map is ordered by position, so the script names its defines from position 1 upwards,
  // whatever order the driver made them in.
  for (const auto& [pos, d] : st.defines) got.push_back(std::to_string(pos) + " " + std::to_string(d->dty) + "/" +
                                                        std::to_string(d->size));
  if (got != e.defines) {
    std::string g, w;
    for (const auto& x : got) g += "[" + x + "]";
    for (const auto& x : e.defines) w += "[" + x + "]";
    fault("defines of \"" + st.sql + "\": " + g + ", expected " + w);
  }
}

// The next piece asked for: OCIStmtGetPieceInfo answers it until the buffer is handed.
void ask_piece(OCIStmt& st, void* handle, ub4 type, ub1 inout, ub1 code) {
  // First half of the exchange for values in pieces. The caller returns OCI_NEED_DATA next; the
  // driver then asks OCIStmtGetPieceInfo what is wanted, gives a buffer with OCIStmtSetPieceInfo
  // and repeats the same execute or fetch.
  st.piece_pending = true;
  st.piece_handle = handle;
  st.piece_type = type;
  st.piece_inout = inout;
  st.piece_code = code;
}

// The next piece of the value read in pieces, into the buffer last handed to its define;
// the row ends with the piece that holds the value's last byte.
sword next_fetch_piece(OCIStmt& st, OCIError* err) {
  OCIDefine* d = st.piece_define;
  // The driver repeated the fetch without OCIStmtSetPieceInfo. The row stays open, so a later
  // fetch with a buffer can go on.
  if (!d->has_piece) {
    fault("a fetch of \"" + st.sql + "\" went on without a buffer for the piece asked for");
    return fail(err, 3130, "the buffer for the next piece to be fetched is required");
  }
  d->has_piece = false;
  st.piece_pending = false;
  // The driver's length variable gives the room on the way in and gets the bytes written on the
  // way out.
  const ub4 room = d->piece_alen ? *d->piece_alen : 0;
  const size_t n = std::min<size_t>(room, st.piece_value.size() - st.piece_offset);
  if (n) std::memcpy(d->piece_buf, st.piece_value.data() + st.piece_offset, n);
  if (d->piece_alen) *d->piece_alen = ub4(n);
  if (d->piece_ind) *static_cast<sb2*>(d->piece_ind) = 0;
  // A value of 10 bytes read through a buffer of 4 takes three fetches with 4, 4 and 2 bytes; the
  // first two answer OCI_NEED_DATA. The comparison below is made after the step, so the piece that
  // fills up exactly with the last byte ends the row and no empty piece follows.
  st.piece_offset += n;
  piece_line(*st.e, st.sql, "@" + std::to_string(d->position) + " " + piece_name(d->piece_code) + " " + std::to_string(n));
  if (st.piece_offset < st.piece_value.size()) {
    // A buffer without room makes no progress; answering OCI_NEED_DATA here would let the driver
    // loop for ever.
    if (n == 0) {
      fault("a piece buffer of 0 bytes for \"" + st.sql + "\"");
      return fail(err, 3130, "the buffer for the next piece to be fetched is required");
    }
    ask_piece(st, d, OCI_HTYPE_DEFINE, OCI_PARAM_OUT, OCI_NEXT_PIECE);
    return OCI_NEED_DATA;
  }
  st.row_open = false;
  // The row counts now and not when it was opened, since fetch_into() left it uncounted.
  ++st.next_row;
  ++st.row_count;
  return OCI_SUCCESS;
}

// An object define's value: an object of the client's cache with the row's text, put
// where the define points (one it made before is used again).
void define_object(OCIStmt& st, OCIDefine& d, ub4 r, const std::string& v, bool null) {
  if (!d.tdo || !d.obj) {
    fault("an object define of position " + std::to_string(d.position) + " of \"" + st.sql + "\" without its type");
    return;
  }
  // Collections and laid-out objects have their own makers in the object model; each gives back
  // the object for the row and, through ind, the place of its indicator.
  if (vyr::oci::scripted::is_collection_type(d.tdo->name)) {
    void* ind = nullptr;
    d.obj[r] = vyr::oci::scripted::define_collection(d.tdo->name, d.obj[r], v, null, &ind);
    if (d.objind) d.objind[r] = ind;
    return;
  }
  if (vyr::oci::scripted::is_object_type(d.tdo->name)) {
    void* ind = nullptr;
    d.obj[r] = vyr::oci::scripted::define_object(d.tdo->name, d.obj[r], v, null, &ind);
    if (d.objind) d.objind[r] = ind;
    return;
  }
  // An object already in the driver's array is filled again, so fetching a thousand rows one by
  // one makes one object and not a thousand. An empty pointer is given a new object, and a pointer
  // to something else is reported and replaced.
  auto* o = static_cast<ScriptedObject*>(d.obj[r]);
  if (!is_object(o)) {
    if (o) fault("an object define of \"" + st.sql + "\" pointing at something not an object");
    script().objects.push_back(std::make_unique<ScriptedObject>());
    o = script().objects.back().get();
    d.obj[r] = o;
  }
  o->type = d.tdo->name;
  o->value = null ? std::string() : v;
  o->ind = null ? -1 : 0;
  // The driver gets a pointer to the object's own indicator, so both show the same state from now
  // on.
  if (d.objind) d.objind[r] = &o->ind;
  // An XMLTYPE value is a document of the client's XML context, freed through it (a
  // NULL one too); a model may hand back the value as it was bound.
  if (o->type == "SYS.XMLTYPE") {
    // A bind of a document shows as "SYS.XMLTYPE(<a/>)". When a model returns that text as a
    // column, the wrapping is taken off so that the fetched document is "<a/>" again.
    static const std::string wrap = "SYS.XMLTYPE(";
    if (!null && o->value.rfind(wrap, 0) == 0 && o->value.back() == ')')
      o->value = o->value.substr(wrap.size(), o->value.size() - wrap.size() - 1);
    script().dom_loaded.insert(o);
  }
}

// Writes up to n rows from the current one into the defines; answers OCI_NO_DATA when
// fewer were left, and a truncation as a warning. A value read in pieces stops the row
// at OCI_NEED_DATA; the fetches that follow hand it over piece by piece.
sword fetch_into(OCIStmt& st, OCIError* err, ub4 n) {
  check_defines(st);
  // A row waiting for pieces takes this fetch over completely; n is not looked at until that row
  // has ended.
  if (st.row_open) return next_fetch_piece(st, err);
  Expectation& e = *st.e;
  bool cut = false;
  ub4 r = 0;
  // r is the row in the driver's arrays and starts at 0 with each fetch; st.next_row is the row of
  // the answer and goes on.
  for (; r < n && st.next_row < e.rows.size(); ++r, ++st.next_row) {
    const auto& row = e.rows[st.next_row];
    OCIDefine* in_pieces = nullptr;
    for (auto& [pos, d] : st.defines) {
      // A define past the scripted row is reported and skipped; the other columns are still
      // filled.
      if (pos == 0 || pos > row.size()) {
        fault("define of position " + std::to_string(pos) + " of \"" + st.sql + "\" past the row");
        continue;
      }
      // Positions start at 1, the scripted values at 0.
      const bool null = e.nulls[st.next_row][pos - 1];
      if (d->dty == SQLT_NTY) {
        define_object(st, *d, r, row[pos - 1], null);
        continue;
      }
      if (d->dty == SQLT_BLOB || d->dty == SQLT_CLOB) {
        // The row's locator of the define's array gets the value as its LOB.
        auto** locators = static_cast<OCILobLocator**>(d->value);
        OCILobLocator* loc = locators ? locators[r] : nullptr;
        void* ind = d->ind ? static_cast<char*>(d->ind) + size_t(r) * sizeof(sb2) : nullptr;
        // The driver must have allocated a locator for each row of the array before it fetches;
        // none are made here.
        if (!loc || loc->type != OCI_DTYPE_LOB) {
          fault("a LOB define of \"" + st.sql + "\" without a locator for row " + std::to_string(r + 1));
          continue;
        }
        if (ind) *static_cast<sb2*>(ind) = null ? -1 : 0;
        loc->character = d->dty == SQLT_CLOB;
        // The whole value goes into the locator now, text as UTF-16. Old content, read position
        // and any armed failure of the previous row are replaced as well, because the driver uses
        // its locators again for each batch.
        loc->content = null ? std::string() : value_bytes(loc->character ? SQLT_CHR : SQLT_LBI, row[pos - 1]);
        loc->empty = loc->content.empty();
        loc->position = 0;
        loc->pieces = 0;
        // Looked up by the row of the answer, not by the row in the array, so a scripted failure
        // hits the same row whatever the batch size.
        const auto failing = e.lob_fails.find({st.next_row, pos - 1});
        loc->fail_piece = failing == e.lob_fails.end() ? 0 : failing->second.first;
        loc->fail = failing == e.lob_fails.end() ? Diag{} : failing->second.second;
        const auto told = e.lob_written.find({st.next_row, pos - 1});
        loc->written = told == e.lob_written.end() ? nullptr : told->second;
        continue;
      }
      if (d->mode & OCI_DYNAMIC_FETCH) {
        // An open piece belongs to one row, so such a statement has to be fetched row by row.
        if (n != 1) fault("\"" + st.sql + "\" reads a value in pieces " + std::to_string(n) + " rows at once");
        if (null) {
          if (d->ind) *static_cast<sb2*>(d->ind) = -1;
        } else {
          // Remembered until the other columns are written: when the driver gets OCI_NEED_DATA,
          // all the plain values of the row are already in its buffers.
          in_pieces = d.get();
        }
        continue;
      }
      const ub4 skip = ub4(d->size);
      void* dst = static_cast<char*>(d->value) + size_t(r) * skip;
      void* ind = d->ind ? static_cast<char*>(d->ind) + size_t(r) * sizeof(sb2) : nullptr;
      ub2* rlen = d->rlen ? d->rlen + r : nullptr;
      ub2* rcode = d->rcode ? d->rcode + r : nullptr;
      std::string why;
      const int s = write_value(dst, d->size, d->dty, ind, rlen, row[pos - 1], null, &why);
      if (!why.empty()) fault(why + " in \"" + st.sql + "\"");
      if (s == 1405) {
        // The rows written before this one still count; the failing row does not, and next_row
        // stays on it.
        st.row_count += r;
        return fail(err, 1405, "fetched column value is NULL");
      }
      // Per-column code of the row: 0, 1405 for NULL or 1406 for a cut value.
      if (rcode) *rcode = ub2(null ? 1405 : s);
      if (s == 1406) cut = true;
    }
    if (in_pieces) {
      st.row_count += r;
      // The return below leaves the loop without its step, so next_row stays on this row until
      // next_fetch_piece() has handed out the last byte.
      st.row_open = true;
      st.piece_define = in_pieces;
      st.piece_value = value_bytes(in_pieces->dty, row[in_pieces->position - 1]);
      st.piece_offset = 0;
      if (in_pieces->ind) *static_cast<sb2*>(in_pieces->ind) = 0;
      ask_piece(st, in_pieces, OCI_HTYPE_DEFINE, OCI_PARAM_OUT, OCI_FIRST_PIECE);
      return OCI_NEED_DATA;
    }
  }
  st.row_count += r;
  // With 3 rows left and 10 asked for, 3 are written, row_count rises by 3 and the answer is
  // OCI_NO_DATA. The driver must take the rows from the count and not from the status. This answer
  // also goes before the warning for a cut value.
  if (r < n) return OCI_NO_DATA;
  if (cut) {
    note(err, Diag{24345, "A Truncation or null fetch error occurred"});
    return OCI_SUCCESS_WITH_INFO;
  }
  return OCI_SUCCESS;
}

void drop_stmt_handles(OCIStmt& st) {
  // These count as handles but have no free call of their own, so they are taken off the count
  // here, before the lists are emptied. The driver's pointers to them are invalid afterwards.
  script().counts.handles -= int(st.binds.size() + st.defines.size() + st.params.size());
  st.binds.clear();
  st.defines.clear();
  st.params.clear();
}

// Makes the columns readable through OCIParamGet. If the script gave rows but no columns, they are
// derived from the first row as COLUMN1, COLUMN2 and so on, each a nullable text of 4000; they
// stay with the expectation, so later executions see the same ones.
void describe(OCIStmt& st) {
  Expectation& e = *st.e;
  if (e.columns.empty() && !e.rows.empty())
    for (size_t i = 0; i < e.rows[0].size(); ++i) {
      Column c;
      c.name = "COLUMN" + std::to_string(i + 1);
      e.columns.push_back(c);
    }
  st.described = true;
}

// Shared by both bind calls: name is empty for a bind by position, and pos is 0 for one by name.
// It checks the name or position against the text, finds or makes the handle and stores the
// pointers without reading the values.
sword bind_common(OCIStmt* st, OCIBind** bindpp, OCIError* err, const std::string& name, ub4 pos, void* valuep,
                  sb4 size, ub2 dty, void* indp, ub2* alenp, ub4 maxarr, ub4* curelep, ub4 mode) {
  if (!st || st->type != OCI_HTYPE_STMT || !bindpp) return OCI_INVALID_HANDLE;
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  if (!st->e) return fail(err, 24337, "statement handle not prepared");
  OCIBind* b = nullptr;
  const std::string key = name.empty() ? std::string() : upper(name);
  // Binding again changes the existing handle, whether it is recognised by the handle passed in,
  // by its name in any case or by its position. Binding ":id" and later ":ID" leaves one bind.
  for (auto& x : st->binds)
    if (x.get() == *bindpp || (!key.empty() && upper(x->name) == key) || (key.empty() && x->position == pos))
      b = x.get();
  if (!name.empty()) {
    bool known = false;
    // The placeholders are upper-cased and begin with a colon, so the driver has to include the
    // colon in the name.
    for (const auto& p : st->placeholders) known = known || p == key;
    if (!known) return fail(err, 1036, "illegal variable name/number");
  } else if (pos == 0 || pos > st->positions.size()) {
    return fail(err, 1036, "illegal variable name/number");
  }
  if (!b) {
    st->binds.push_back(std::make_unique<OCIBind>());
    b = st->binds.back().get();
    b->type = OCI_HTYPE_BIND;
    b->stmt = st;
    ++script().counts.handles;
  }
  b->name = name;
  b->position = name.empty() ? pos : 0;
  b->value = valuep;
  b->size = size;
  b->dty = dty;
  b->ind = indp;
  b->alen = alenp;
  b->maxarr = maxarr;
  b->curele = curelep;
  b->mode = mode;
  // A new bind starts plain: skips, callbacks, object type and a waiting piece of the previous one
  // are dropped. OCIBindArrayOfStruct, OCIBindDynamic and OCIBindObject must therefore come after
  // the bind, each time it is made. The attributes set on the handle stay.
  b->vskip = b->indskip = b->alskip = 0;
  b->icb = nullptr;
  b->ocb = nullptr;
  b->ictx = b->octx = nullptr;
  b->tdo = nullptr;
  b->obj = b->objind = nullptr;
  b->has_piece = false;
  *bindpp = b;
  return OCI_SUCCESS;
}

}  // namespace

extern "C" {

sword OCIEnvNlsCreate(OCIEnv** envhpp, ub4, void*, void*, void*, void*, size_t, void**, ub2 charset, ub2 ncharset) {
  if (!envhpp) return OCI_INVALID_HANDLE;
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  // Texts cross this interface as UTF-16, so an environment in another character set would have
  // its strings misread. It is reported, and the environment is still made.
  if (charset != OCI_UTF16ID || ncharset != OCI_UTF16ID) fault("an environment not UTF-16 for both character sets");
  *envhpp = new OCIEnv;
  (*envhpp)->type = OCI_HTYPE_ENV;
  ++script().counts.environments;
  ++script().counts.handles;
  return OCI_SUCCESS;
}

// Describe handles and the parameters of a description (at the end of the file).
Handle* describe_handle_new();
bool describe_handle_free(Handle* h);
// True when the handle and the attribute belong to a description, with the status in rc; false
// leaves the question to the rest of OCIAttrGet. The status can thus be an error while the
// function answers true.
bool describe_attr_get(const Handle* h, void* attributep, ub4* sizep, ub4 attrtype, OCIError* errhp, sword* rc);
sword describe_param_get(const void* list, OCIError* errhp, void** parmdpp, ub4 pos);

sword OCIHandleAlloc(const void* parenth, void** hndlpp, ub4 type, size_t, void**) {
  // Parents other than the environment are refused. Binds, defines and parameters can't be
  // allocated here; their statement makes them.
  if (!parenth || !hndlpp || static_cast<const Handle*>(parenth)->type != OCI_HTYPE_ENV) return OCI_INVALID_HANDLE;
  Handle* h = nullptr;
  switch (type) {
    case OCI_HTYPE_ERROR: h = new OCIError; break;
    case OCI_HTYPE_SVCCTX: h = new OCISvcCtx; break;
    case OCI_HTYPE_STMT: h = new OCIStmt; break;
    case OCI_HTYPE_SERVER: h = new OCIServer; break;
    case OCI_HTYPE_SESSION: h = new OCISession; break;
    case OCI_HTYPE_DESCRIBE: h = describe_handle_new(); break;
    default: return OCI_INVALID_HANDLE;
  }
  h->type = type;
  *hndlpp = h;
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  // counts.handles is raised for each handle and descriptor given out and lowered when it is
  // freed, so a test can see a leak as a count that did not return to its start.
  ++script().counts.handles;
  return OCI_SUCCESS;
}

sword OCIHandleFree(void* hndlp, ub4 type) {
  auto* h = static_cast<Handle*>(hndlp);
  if (!h || h->type != type) return OCI_INVALID_HANDLE;
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  --script().counts.handles;
  h->type = 0;
  // Each case deletes through the concrete type, since Handle has no virtual destructor and its
  // strings and lists would otherwise not be released.
  switch (type) {
    case OCI_HTYPE_ENV: delete static_cast<OCIEnv*>(h); break;
    case OCI_HTYPE_ERROR: delete static_cast<OCIError*>(h); break;
    case OCI_HTYPE_SVCCTX: delete static_cast<OCISvcCtx*>(h); break;
    case OCI_HTYPE_STMT: {
      auto* st = static_cast<OCIStmt*>(h);
      // Takes the statement's binds, defines and parameters off the handle count before they go
      // with it.
      drop_stmt_handles(*st);
      delete st;
      break;
    }
    case OCI_HTYPE_SERVER: delete static_cast<OCIServer*>(h); break;
    case OCI_HTYPE_SESSION: delete static_cast<OCISession*>(h); break;
    case OCI_HTYPE_DESCRIBE: describe_handle_free(h); break;
    default: return OCI_INVALID_HANDLE;
  }
  return OCI_SUCCESS;
}

sword OCIDescriptorAlloc(const void* parenth, void** descpp, ub4 type, size_t, void**) {
  if (!parenth || !descpp) return OCI_INVALID_HANDLE;
  if (type != OCI_DTYPE_LOB) {
    std::lock_guard<std::recursive_mutex> lock(script().mu);
    fault("OCIDescriptorAlloc of type " + std::to_string(type) + " is not scripted");
    return OCI_INVALID_HANDLE;
  }
  // A new locator is an empty binary LOB. A fetch, a temporary LOB or an assignment decides later
  // whether it holds characters.
  auto* loc = new OCILobLocator;
  loc->type = OCI_DTYPE_LOB;
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  ++script().counts.handles;
  *descpp = loc;
  return OCI_SUCCESS;
}

sword OCIDescriptorFree(void* descp, ub4 type) {
  if (type == OCI_DTYPE_LOB) {
    auto* loc = static_cast<OCILobLocator*>(descp);
    if (!loc || loc->type != OCI_DTYPE_LOB) return OCI_INVALID_HANDLE;
    std::lock_guard<std::recursive_mutex> lock(script().mu);
    --script().counts.handles;
    loc->type = 0;
    delete loc;
    return OCI_SUCCESS;
  }
  auto* p = static_cast<OCIParam*>(descp);
  // A parameter keeps its type here, so a driver may go on reading it until its owner goes.
  if (!p || type != OCI_DTYPE_PARAM || p->type != OCI_DTYPE_PARAM) return OCI_INVALID_HANDLE;
  return OCI_SUCCESS;  // held by its statement until the statement is freed
}

// Hands out a text attribute as a pointer to UTF-16 and its length in bytes. The pointer is into
// one buffer per thread, so the driver has to copy a name before it reads the next one: reading
// the name and then the schema makes the first pointer invalid.
static sword put_text(const std::string& s, OCISession* owner, void* attributep, ub4* sizep) {
  (void)owner;
  static thread_local std::u16string keep;  // lives until the next text attribute read
  keep = vyr::core::widen(s);
  *static_cast<const void**>(attributep) = keep.data();
  if (sizep) *sizep = ub4(keep.size() * 2);
  return OCI_SUCCESS;
}

sword OCIAttrGet(const void* trgthndlp, ub4 trghndltyp, void* attributep, ub4* sizep, ub4 attrtype, OCIError* errhp) {
  const auto* h = static_cast<const Handle*>(trgthndlp);
  if (!h || h->type != trghndltyp || !attributep) return OCI_INVALID_HANDLE;
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  // Asked first because parameters of a description and those of a statement carry the same handle
  // type; the function recognises its own by their address.
  if (sword rc = 0; describe_attr_get(h, attributep, sizep, attrtype, errhp, &rc)) return rc;
  if (trghndltyp == OCI_HTYPE_STMT) {
    const auto* st = static_cast<const OCIStmt*>(h);
    switch (attrtype) {
      case OCI_ATTR_ROW_COUNT: *static_cast<ub4*>(attributep) = ub4(st->row_count); return OCI_SUCCESS;
      case OCI_ATTR_STMT_TYPE: *static_cast<ub2*>(attributep) = st->stmt_type; return OCI_SUCCESS;
      case OCI_ATTR_PARAM_COUNT:
        // The count exists after an execution or a describe-only execution of a query; before that
        // the columns are not known.
        if (!st->described) return fail(errhp, 24338, "statement handle not executed");
        *static_cast<ub4*>(attributep) = ub4(st->e->columns.size());
        return OCI_SUCCESS;
    }
  } else if (trghndltyp == OCI_DTYPE_PARAM) {
    const auto* p = static_cast<const OCIParam*>(h);
    const Column& c = p->column;
    // A column's attributes come in different widths, and the driver's variable must have the one
    // named here. Column parameters of a description are answered here too, once
    // describe_attr_get() has declined.
    switch (attrtype) {
      case OCI_ATTR_DATA_TYPE: *static_cast<ub2*>(attributep) = ub2(c.type); return OCI_SUCCESS;
      case OCI_ATTR_DATA_SIZE: *static_cast<ub2*>(attributep) = ub2(c.size); return OCI_SUCCESS;
      case OCI_ATTR_CHAR_SIZE: *static_cast<ub2*>(attributep) = ub2(c.size); return OCI_SUCCESS;
      case OCI_ATTR_CHAR_USED: *static_cast<ub1*>(attributep) = 0; return OCI_SUCCESS;
      case OCI_ATTR_PRECISION: *static_cast<sb2*>(attributep) = sb2(c.precision); return OCI_SUCCESS;
      case OCI_ATTR_SCALE: *static_cast<sb1*>(attributep) = sb1(c.scale); return OCI_SUCCESS;
      case OCI_ATTR_IS_NULL: *static_cast<ub1*>(attributep) = c.nullable ? 1 : 0; return OCI_SUCCESS;
      case OCI_ATTR_CHARSET_ID: *static_cast<ub2*>(attributep) = 0; return OCI_SUCCESS;
      case OCI_ATTR_CHARSET_FORM: *static_cast<ub1*>(attributep) = ub1(c.form); return OCI_SUCCESS;
      case OCI_ATTR_NAME: return put_text(c.name, nullptr, attributep, sizep);
      case OCI_ATTR_TYPE_NAME: return put_text(c.type_name, nullptr, attributep, sizep);
      case OCI_ATTR_SCHEMA_NAME: return put_text(c.type_schema, nullptr, attributep, sizep);
    }
  } else if (trghndltyp == OCI_HTYPE_BIND && attrtype == OCI_ATTR_ROWS_RETURNED) {
    *static_cast<ub4*>(attributep) = static_cast<const OCIBind*>(h)->rows_returned;
    return OCI_SUCCESS;
  } else if (trghndltyp == OCI_HTYPE_SVCCTX) {
    const auto* svc = static_cast<const OCISvcCtx*>(h);
    if (attrtype == OCI_ATTR_SESSION) {
      *static_cast<OCISession**>(attributep) = svc->session;
      return OCI_SUCCESS;
    }
    if (attrtype == OCI_ATTR_SERVER) {
      *static_cast<OCIServer**>(attributep) = svc->server;
      return OCI_SUCCESS;
    }
  }
  // An attribute that no branch knows is both a fault for the test and an error for the driver, so
  // a new use in a driver is noticed even if it ignores the status.
  fault("OCIAttrGet of attribute " + std::to_string(attrtype) + " on a handle of type " + std::to_string(trghndltyp) +
        " is not scripted");
  return fail(errhp, 24315, "illegal attribute type");
}

// The character-set and prefetch attributes of binds and defines (at the end of the file).
sword bind_define_attr_set(std::string* attributes, const void* attributep, ub4 attrtype, OCIError* errhp);

// Texts are copied out of the driver's UTF-16 buffer at once, with size in bytes, so the buffer
// may go after the call. Handles such as the server, the session and the proxy are kept as
// pointers and must outlive their use.
sword OCIAttrSet(void* trgthndlp, ub4 trghndltyp, void* attributep, ub4 size, ub4 attrtype, OCIError* errhp) {
  auto* h = static_cast<Handle*>(trgthndlp);
  if (!h || h->type != trghndltyp) return OCI_INVALID_HANDLE;
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  if (trghndltyp == OCI_HTYPE_SVCCTX) {
    auto* svc = static_cast<OCISvcCtx*>(h);
    if (attrtype == OCI_ATTR_SERVER) {
      svc->server = static_cast<OCIServer*>(attributep);
      return OCI_SUCCESS;
    }
    if (attrtype == OCI_ATTR_SESSION) {
      svc->session = static_cast<OCISession*>(attributep);
      return OCI_SUCCESS;
    }
  } else if (trghndltyp == OCI_HTYPE_SESSION) {
    auto* s = static_cast<OCISession*>(h);
    switch (attrtype) {
      case OCI_ATTR_USERNAME: s->user = from_utf16(attributep, size); return OCI_SUCCESS;
      case OCI_ATTR_PASSWORD: s->password = from_utf16(attributep, size); return OCI_SUCCESS;
      case OCI_ATTR_CLIENT_IDENTIFIER: s->client_identifier = from_utf16(attributep, size); return OCI_SUCCESS;
      case OCI_ATTR_DISTINGUISHED_NAME: s->distinguished = from_utf16(attributep, size); return OCI_SUCCESS;
      case OCI_ATTR_PROXY_CREDENTIALS: s->proxy = static_cast<OCISession*>(attributep); return OCI_SUCCESS;
      // The number of roles arrives in size; the list of names itself is not kept.
      case OCI_ATTR_INITIAL_CLIENT_ROLES: s->roles = int(size); return OCI_SUCCESS;
    }
  } else if (trghndltyp == OCI_DTYPE_LOB && attrtype == OCI_ATTR_LOBEMPTY) {
    auto* loc = static_cast<OCILobLocator*>(h);
    // Turns the locator into an empty LOB for an insert; whether it holds characters stays as it
    // was.
    loc->content.clear();
    loc->empty = true;
    loc->position = 0;
    return OCI_SUCCESS;
  }
  // Attributes of binds and defines have no effect on the values. They are written down as text,
  // which a test reads with handle_attributes().
  if (trghndltyp == OCI_HTYPE_BIND || trghndltyp == OCI_HTYPE_DEFINE)
    return bind_define_attr_set(trghndltyp == OCI_HTYPE_BIND ? &static_cast<OCIBind*>(h)->attributes
                                                             : &static_cast<OCIDefine*>(h)->attributes,
                                attributep, attrtype, errhp);
  fault("OCIAttrSet of attribute " + std::to_string(attrtype) + " on a handle of type " + std::to_string(trghndltyp) +
        " is not scripted");
  return fail(errhp, 24315, "illegal attribute type");
}

// The length is in characters for a character LOB and in bytes for a binary one: 10 bytes of
// UTF-16 are 5.
sword OCILobGetLength(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, ub4* lenp) {
  if (!locp || locp->type != OCI_DTYPE_LOB || !lenp) return OCI_INVALID_HANDLE;
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  SessionModel* m = nullptr;
  if (sword rc = check_session(svchp, errhp, &m); rc != OCI_SUCCESS) return rc;
  *lenp = ub4(locp->character ? locp->content.size() / 2 : locp->content.size());
  return OCI_SUCCESS;
}

sword OCILobRead2(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, uint64_t* byte_amtp, uint64_t* char_amtp,
                  uint64_t offset, void* bufp, uint64_t bufl, ub1 piece, void*, void*, ub2, ub1) {
  if (!locp || locp->type != OCI_DTYPE_LOB || !bufp) return OCI_INVALID_HANDLE;
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  SessionModel* m = nullptr;
  if (sword rc = check_session(svchp, errhp, &m); rc != OCI_SUCCESS) return rc;
  // Bytes for one unit of offset and amount. A character is one UTF-16 unit here, so one outside
  // the basic plane counts as two.
  const size_t unit = locp->character ? 2 : 1;
  // A first or single piece sets the position from offset, which starts at 1: offset 3 of a
  // character LOB is byte 4. A next piece goes on where the last one stopped and ignores offset.
  if (piece != OCI_NEXT_PIECE) {
    locp->position = offset > 0 ? size_t(offset - 1) * unit : 0;
    locp->pieces = 0;
  }
  ++locp->pieces;
  // A single piece reads only the amount asked for.
  const uint64_t asked = locp->character ? (char_amtp ? *char_amtp : 0) : (byte_amtp ? *byte_amtp : 0);
  // Cleared after the amount asked for has been read from the same variables and before anything
  // can fail, so a failing read reports 0.
  if (byte_amtp) *byte_amtp = 0;
  if (char_amtp) *char_amtp = 0;
  // Pieces are counted from 1 since the last first piece; fail_piece 0 never matches, as the count
  // is at least 1 by now.
  if (locp->fail_piece == locp->pieces) return fail(errhp, locp->fail);
  const size_t left = locp->position < locp->content.size() ? locp->content.size() - locp->position : 0;
  // Rounded down to whole characters: a buffer of 5 bytes takes 4 bytes of a character LOB, so no
  // character is split between two pieces.
  size_t n = std::min<size_t>(left, size_t(bufl) / unit * unit);
  if (piece == OCI_ONE_PIECE && asked > 0) n = std::min<size_t>(n, size_t(asked) * unit);
  std::memcpy(bufp, locp->content.data() + locp->position, n);
  locp->position += n;
  if (byte_amtp) *byte_amtp = n;
  if (char_amtp) *char_amtp = n / unit;
  // In pieces the driver goes on while this answers OCI_NEED_DATA. A single read answers success
  // even if more of the LOB is left, and the amounts tell how much came.
  return piece != OCI_ONE_PIECE && locp->position < locp->content.size() ? OCI_NEED_DATA : OCI_SUCCESS;
}

// Gives the driver one column of a statement's select list, or hands over to describe_param_get()
// for the elements of a description's list. Each call makes a new parameter with its own copy of
// the column. It lives until the statement is prepared again or freed, so asking in a loop adds to
// the handle count until then.
sword OCIParamGet(const void* hndlp, ub4 htype, OCIError* errhp, void** parmdpp, ub4 pos) {
  if (htype == OCI_DTYPE_PARAM) return describe_param_get(hndlp, errhp, parmdpp, pos);
  auto* st = const_cast<OCIStmt*>(static_cast<const OCIStmt*>(hndlp));
  if (!st || htype != OCI_HTYPE_STMT || st->type != OCI_HTYPE_STMT || !parmdpp) return OCI_INVALID_HANDLE;
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  if (!st->described) return fail(errhp, 24338, "statement handle not executed");
  if (pos == 0 || pos > st->e->columns.size()) return fail(errhp, 24334, "no descriptor for this position");
  st->params.push_back(std::make_unique<OCIParam>());
  OCIParam* p = st->params.back().get();
  p->type = OCI_DTYPE_PARAM;
  p->column = st->e->columns[pos - 1];
  ++script().counts.handles;
  *parmdpp = p;
  return OCI_SUCCESS;
}

sword OCIErrorGet(void* hndlp, ub4 recordno, OraText* sqlstate, sb4* errcodep, OraText* bufp, ub4 bufsiz, ub4 type) {
  auto* err = static_cast<OCIError*>(hndlp);
  if (!err || type != OCI_HTYPE_ERROR || err->type != OCI_HTYPE_ERROR) return OCI_INVALID_HANDLE;
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  // There is one diagnostic, record 1; a driver that loops over the records ends at record 2.
  if (!err->has || recordno != 1) return OCI_NO_DATA;
  if (sqlstate) sqlstate[0] = 0;
  if (errcodep) *errcodep = err->diag.code;
  if (bufp && bufsiz >= 2) {
    char head[16];
    std::snprintf(head, sizeof head, "ORA-%05d: ", err->diag.code);
    const std::u16string w = vyr::core::widen(head + err->diag.message + "\n");
    // bufsiz is in bytes and one unit is kept for the terminator: 100 bytes hold up to 49
    // characters. A longer message is cut without notice.
    const size_t n = std::min(w.size(), size_t(bufsiz) / 2 - 1);
    auto* out = reinterpret_cast<char16_t*>(bufp);
    std::memcpy(out, w.data(), n * 2);
    out[n] = 0;
  }
  return OCI_SUCCESS;
}

sword OCIServerAttach(OCIServer* srvhp, OCIError* errhp, const OraText* dblink, sb4 dblink_len, ub4) {
  if (!srvhp || srvhp->type != OCI_HTYPE_SERVER) return OCI_INVALID_HANDLE;
  Script& s = script();
  std::lock_guard<std::recursive_mutex> lock(s.mu);
  // Kept before the scripted failure is looked at, so last_dblink() also shows what a failed
  // attach asked for.
  s.dblink = from_utf16(dblink, size_t(std::max(dblink_len, 0)));
  // Counts down: attach_fails = 2 lets the next two attaches fail and the third succeed. The
  // session, end and detach failures work the same way.
  if (s.attach_fails > 0) {
    --s.attach_fails;
    srvhp->attached = false;
    return fail(errhp, s.attach_diag);
  }
  srvhp->attached = true;
  ++s.counts.attaches;
  return OCI_SUCCESS;
}

sword OCIServerDetach(OCIServer* srvhp, OCIError* errhp, ub4) {
  if (!srvhp || srvhp->type != OCI_HTYPE_SERVER) return OCI_INVALID_HANDLE;
  Script& s = script();
  std::lock_guard<std::recursive_mutex> lock(s.mu);
  // The server is detached and counted before the scripted failure, so a driver that gets the
  // error finds it detached all the same.
  srvhp->attached = false;
  ++s.counts.detaches;
  if (s.detach_fails > 0) {
    --s.detach_fails;
    return fail(errhp, s.detach_diag);
  }
  return OCI_SUCCESS;
}

sword OCISessionBegin(OCISvcCtx* svchp, OCIError* errhp, OCISession* usrhp, ub4 credt, ub4 mode) {
  if (!svchp || svchp->type != OCI_HTYPE_SVCCTX || !usrhp || usrhp->type != OCI_HTYPE_SESSION)
    return OCI_INVALID_HANDLE;
  Script& s = script();
  std::lock_guard<std::recursive_mutex> lock(s.mu);
  if (!svchp->server || !svchp->server->attached) return fail(errhp, 3114, "not connected to ORACLE");
  // What the driver offered is kept before any scripted refusal, so a test can look at the
  // credentials of a logon that failed.
  s.user = usrhp->user;
  s.password = usrhp->password;
  s.credentials = credt;
  s.mode = mode;
  s.client_identifier = usrhp->client_identifier;
  if (s.session_fails > 0) {
    --s.session_fails;
    return fail(errhp, s.session_diag);
  }
  auto m = std::make_unique<SessionModel>();
  m->number = int(s.sessions.size()) + 1;
  // Names are folded as unquoted Oracle names are. A session without a user name takes its
  // distinguished name instead.
  m->user = upper(usrhp->user.empty() ? usrhp->distinguished : usrhp->user);
  m->schema = m->user;
  if (credt == OCI_CRED_PROXY) {
    // Must be read before the context gets the new session below: without an explicit proxy
    // handle, the session still on the context is the one that is gone through. "?" shows that
    // there was none that had begun.
    const SessionModel* through = model_of(usrhp->proxy ? usrhp->proxy : svchp->session);
    m->proxy = through ? through->user : std::string("?");
  }
  usrhp->model = m->number;
  s.touched = m->number;
  // Its number is its place in the list, which model_of() relies on; entries are not removed.
  s.sessions.push_back(std::move(m));
  svchp->session = usrhp;
  ++s.counts.sessions;
  if (s.session_warns) {
    s.session_warns = false;
    // The session has begun, in spite of the note: a warning, such as one for a password about to
    // expire, must not make the driver drop the session.
    note(errhp, s.session_warn_diag);
    return OCI_SUCCESS_WITH_INFO;
  }
  return OCI_SUCCESS;
}

sword OCISessionEnd(OCISvcCtx* svchp, OCIError* errhp, OCISession* usrhp, ub4) {
  if (!svchp || svchp->type != OCI_HTYPE_SVCCTX) return OCI_INVALID_HANDLE;
  Script& s = script();
  std::lock_guard<std::recursive_mutex> lock(s.mu);
  // Without a session handle the one on the service context is ended.
  OCISession* ses = usrhp ? usrhp : svchp->session;
  SessionModel* m = model_of(ses);
  if (!m || m->ended) return fail(errhp, 1012, "not logged on");
  ++s.counts.session_ends;
  // The end takes effect before the lost or scripted errors below are answered, so a driver that
  // gets an error must not try again: the second call answers 1012.
  m->ended = true;
  end_session_state(s, *m);
  // A transaction left open at the end is logged as "end-open 2;" for session 2, so a test can see
  // that the driver neither committed nor rolled back.
  if (m->transaction && !m->lost) s.transactions += "end-open " + std::to_string(m->number) + ";";
  m->transaction = false;
  if (m->lost) return fail(errhp, m->lost_diag);
  if (s.session_end_fails > 0) {
    --s.session_end_fails;
    return fail(errhp, s.session_end_diag);
  }
  return OCI_SUCCESS;
}

sword OCIPasswordChange(OCISvcCtx* svchp, OCIError* errhp, const OraText* user_name, ub4 usernm_len, const OraText*,
                        ub4, const OraText* npasswd, ub4 npasswd_len, ub4) {
  if (!svchp || svchp->type != OCI_HTYPE_SVCCTX) return OCI_INVALID_HANDLE;
  Script& s = script();
  std::lock_guard<std::recursive_mutex> lock(s.mu);
  s.user = from_utf16(user_name, usernm_len);
  s.password = from_utf16(npasswd, npasswd_len);
  // Uses the same countdown as OCISessionBegin, so session_fails_next() applies to whichever of
  // the two comes next. The user and the new password are kept even if the change is refused.
  if (s.session_fails > 0) {
    --s.session_fails;
    return fail(errhp, s.session_diag);
  }
  return OCI_SUCCESS;
}

static sword end_transaction(OCISvcCtx* svchp, OCIError* errhp, bool commit) {
  if (!svchp || svchp->type != OCI_HTYPE_SVCCTX) return OCI_INVALID_HANDLE;
  Script& s = script();
  std::lock_guard<std::recursive_mutex> lock(s.mu);
  SessionModel* m = nullptr;
  if (sword rc = check_session(svchp, errhp, &m); rc != OCI_SUCCESS) return rc;
  // A scripted failure leaves the transaction open, logs nothing and does not tell the listeners.
  if (s.end_fails > 0) {
    --s.end_fails;
    return fail(errhp, s.end_diag);
  }
  ++(commit ? s.counts.commits : s.counts.rollbacks);
  s.transactions += (commit ? "commit " : "rollback ") + std::to_string(m->number) + ";";
  m->transaction = false;
  // The listeners run with the mutex held. It is recursive, so on the same thread they may call
  // back into ScriptedOci.
  for (const auto& told : s.transaction_ends) told(m->number, commit);
  return OCI_SUCCESS;
}

sword OCITransCommit(OCISvcCtx* svchp, OCIError* errhp, ub4) { return end_transaction(svchp, errhp, true); }
sword OCITransRollback(OCISvcCtx* svchp, OCIError* errhp, ub4) { return end_transaction(svchp, errhp, false); }

// OCIBreak and OCIReset are counted and do nothing else: no execution is interrupted by them.
sword OCIBreak(void* hndlp, OCIError*) {
  if (!hndlp) return OCI_INVALID_HANDLE;
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  ++script().counts.breaks;
  return OCI_SUCCESS;
}

sword OCIReset(void* hndlp, OCIError*) {
  if (!hndlp) return OCI_INVALID_HANDLE;
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  ++script().counts.resets;
  return OCI_SUCCESS;
}

}  // extern "C"

namespace {

// A statement no expectation names, on an object the scripted database lacks: it
// prepares and fails at its execution as the DBMS answers for a missing object.
bool absent_answer(Script& s, OCIStmt& st, const std::string& sql) {
  for (const auto& [prefix, diag] : s.absent) {
    // rfind with position 0 compares the start of the text alone; case and blanks must match
    // exactly.
    if (sql.rfind(prefix, 0) != 0) continue;
    auto e = std::make_shared<Expectation>();
    e->sql = sql;
    e->fails = true;
    e->diag = diag;
    // The driver's binds are then logged without being compared. fail_at stays 0, so each
    // execution fails, and so does a describe-only call.
    e->unchecked_binds = true;
    st.e = e;
    return true;
  }
  return false;
}

// A statement no expectation names that a model of the test answers.
bool model_answer(Script& s, OCIStmt& st, const std::string& sql) {
  for (const auto& m : s.models) {
    // A new list for each model, so a model that declines can't leave columns behind for the next
    // one.
    std::vector<std::string> columns;
    if (!m.matches(sql, &columns)) continue;
    auto e = std::make_shared<Expectation>();
    e->sql = sql;
    for (const std::string& name : columns) {
      Column c;
      c.name = name;
      // "NAME NUMBER(p,s)", "NAME VARCHAR2(n)", "NAME CHAR(n)", "NAME NVARCHAR2(n)", "NAME DATE",
      // "NAME TIMESTAMP(f)", "NAME BLOB", "NAME LONG RAW", "NAME CLOB", "NAME NCLOB", "NAME SDO_GEOMETRY", "NAME SDO_DIM_ARRAY" or
      // "NAME SCHEMA.TYPE" (an object type), each with " NOT NULL" or not: a column
      // the model types.
      if (const size_t sp = name.find(' '); sp != std::string::npos) {
        // "PRICE NUMBER(10,2) NOT NULL" gives the name PRICE, clears nullable and leaves
        // "NUMBER(10,2)". That splits into the word NUMBER and the arguments "10,2)", where atoi()
        // stops at the comma or the parenthesis. A specification without a blank is a bare name
        // and keeps the defaults of Column.
        c.name = name.substr(0, sp);
        std::string type = name.substr(sp + 1);
        if (const size_t nn = type.find(" NOT NULL"); nn != std::string::npos) {
          c.nullable = false;
          type.erase(nn);
        }
        const size_t open = type.find('(');
        const std::string word = type.substr(0, open);
        const std::string args = open == std::string::npos ? "" : type.substr(open + 1);
        if (word == "NUMBER") {
          c.type = SQLT_NUM;
          c.size = 22;
          c.precision = args.empty() ? 0 : std::atoi(args.c_str());
          const size_t comma = args.find(',');
          // A bare NUMBER has precision 0 and scale -127, which marks a number without declared
          // limits; NUMBER(5) has scale 0, NUMBER(10,2) scale 2.
          c.scale = comma == std::string::npos ? (args.empty() ? -127 : 0) : std::atoi(args.c_str() + comma + 1);
        } else if (word == "VARCHAR2") {
          c.size = args.empty() ? 4000 : std::atoi(args.c_str());
        } else if (word == "CHAR") {
          c.type = SQLT_AFC;
          c.size = args.empty() ? 1 : std::atoi(args.c_str());
        } else if (word == "NVARCHAR2") {
          // The driver gives a column one size: here its characters.
          c.size = args.empty() ? 2000 : std::atoi(args.c_str());
          c.form = SQLCS_NCHAR;
        } else if (word == "DATE") {
          c.type = SQLT_DAT;
          c.size = 7;
        } else if (word == "TIMESTAMP") {
          // Its scale is the digits of the second's fraction it keeps.
          c.type = SQLT_TIMESTAMP;
          c.size = 11;
          c.scale = args.empty() ? 6 : std::atoi(args.c_str());
        } else if (word == "CLOB" || word == "NCLOB") {
          // A locator a row, its value the row's text.
          c.type = SQLT_CLOB;
          c.size = 4000;
          if (word == "NCLOB") c.form = SQLCS_NCHAR;
        } else if (word == "BLOB") {
          // A locator a row, its value the row's bytes.
          c.type = SQLT_BLOB;
          c.size = 4000;
        } else if (word == "LONG RAW") {
          // A row's value the column's bytes, read whole or in pieces.
          c.type = SQLT_LBI;
          c.size = 0;
        } else if (word == "XMLTYPE") {
          // The public name of SYS's XML type: a row's value is the document's text.
          c.type = SQLT_NTY;
          c.size = 2000;
          c.type_name = word;
          c.type_schema = "SYS";
        } else if (word == "SDO_GEOMETRY" || word == "SDO_DIM_ARRAY") {
          // An object column: its rows' values are the objects' texts.
          c.type = SQLT_NTY;
          c.size = 8;
          c.type_name = word;
          c.type_schema = "MDSYS";
        } else if (const size_t dot = word.find('.'); dot != std::string::npos && dot > 0 && dot + 1 < word.size()) {
          // "SCHEMA.TYPE": an object column of that type, likewise.
          c.type = SQLT_NTY;
          c.size = 8;
          c.type_name = word.substr(dot + 1);
          c.type_schema = word.substr(0, dot);
        } else {
          // Reported, and the column still goes into the list as a text column, so the positions
          // of the columns after it stay right.
          fault("a model's column of no type the client knows: " + name);
        }
      }
      e->columns.push_back(c);
    }
    e->answer = m.fn;
    // A model judges the binds itself through ScriptedCall, so they are not compared with the
    // script.
    e->unchecked_binds = true;
    e->modelled = true;
    e->model_describes = m.describes;
    st.e = e;
    return true;
  }
  return false;
}

}  // namespace

extern "C" {

// Starts a statement anew and finds who answers it. All handles of the previous statement are
// dropped first, so the driver's old bind and define pointers are invalid even if this prepare
// then fails.
sword OCIStmtPrepare(OCIStmt* stmtp, OCIError* errhp, const OraText* stmt, ub4 stmt_len, ub4 language, ub4) {
  if (!stmtp || stmtp->type != OCI_HTYPE_STMT || !stmt) return OCI_INVALID_HANDLE;
  Script& s = script();
  std::lock_guard<std::recursive_mutex> lock(s.mu);
  const std::string sql = from_utf16(stmt, stmt_len);
  if (language != OCI_NTV_SYNTAX) fault("\"" + sql + "\" prepared in a syntax other than the native one");
  s.statements += sql + "\n";
  s.seen += sql + "\n";
  // Before the new text is set, as these handles belong to the old one.
  drop_stmt_handles(*stmtp);
  stmtp->sql = sql;
  stmtp->e.reset();
  stmtp->described = false;
  stmtp->next_row = 0;
  stmtp->row_count = 0;
  stmtp->stmt_type = statement_type(sql);
  stmtp->exec_open = stmtp->row_open = stmtp->piece_pending = false;
  // DDL takes no binds: the :old and :new of a trigger body are correlation names.
  stmtp->placeholders = stmtp->stmt_type == OCI_STMT_CREATE ? std::vector<std::string>() : placeholders(sql);
  stmtp->positions = stmtp->stmt_type == OCI_STMT_CREATE                                       ? std::vector<std::string>()
                     : stmtp->stmt_type == OCI_STMT_BEGIN || stmtp->stmt_type == OCI_STMT_DECLARE ? stmtp->placeholders
                                                                                                  : placeholders(sql, false);
  // The front of the script goes first, then the absent objects, then the models. A statement that
  // is expected later but not next can thus be answered by a model, and its expectation then stays
  // in the queue for faults() to report.
  if ((s.expected.empty() || s.expected.front()->sql != sql) && absent_answer(s, *stmtp, sql)) return OCI_SUCCESS;
  if ((s.expected.empty() || s.expected.front()->sql != sql) && model_answer(s, *stmtp, sql)) return OCI_SUCCESS;
  if (s.expected.empty() || s.expected.front()->sql != sql) {
    fault("unexpected statement: " + sql +
          (s.expected.empty() ? std::string(" (none expected)") : "\n  expected: " + s.expected.front()->sql));
    // The expectation at the front is not used up, so the statement it waits for can still come.
    return fail(errhp, 900, "invalid SQL statement (not in the script)");
  }
  stmtp->e = s.expected.front();
  s.expected.pop_front();
  // Listed here even if the prepare fails below, so it counts as prepared in faults().
  s.taken.push_back(stmtp->e);
  if (stmtp->e->fails_prepare) {
    // Without an expectation, binding or executing the handle answers "statement handle not
    // prepared". The diagnostic is then read from the copy in taken.
    stmtp->e.reset();
    return fail(errhp, s.taken.back()->diag);
  }
  return OCI_SUCCESS;
}

sword OCIBindByName(OCIStmt* stmtp, OCIBind** bindpp, OCIError* errhp, const OraText* placeholder, sb4 placeh_len,
                    void* valuep, sb4 value_sz, ub2 dty, void* indp, ub2* alenp, ub2*, ub4 maxarr_len, ub4* curelep,
                    ub4 mode) {
  // A negative length counts as 0, and an empty name is refused. It must not reach bind_common(),
  // where an empty name stands for a bind by position.
  const std::string name = from_utf16(placeholder, size_t(std::max(placeh_len, 0)));
  if (name.empty()) return OCI_INVALID_HANDLE;
  return bind_common(stmtp, bindpp, errhp, name, 0, valuep, value_sz, dty, indp, alenp, maxarr_len, curelep, mode);
}

sword OCIBindByPos(OCIStmt* stmtp, OCIBind** bindpp, OCIError* errhp, ub4 position, void* valuep, sb4 value_sz,
                   ub2 dty, void* indp, ub2* alenp, ub2*, ub4 maxarr_len, ub4* curelep, ub4 mode) {
  return bind_common(stmtp, bindpp, errhp, std::string(), position, valuep, value_sz, dty, indp, alenp, maxarr_len,
                     curelep, mode);
}

sword OCIBindArrayOfStruct(OCIBind* bindp, OCIError*, ub4 pvskip, ub4 indskip, ub4 alskip, ub4) {
  if (!bindp || bindp->type != OCI_HTYPE_BIND) return OCI_INVALID_HANDLE;
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  // For rows that are structures: with pvskip 24 the value of row 2 is read 48 bytes after the
  // first. A skip of 0 leaves that array packed.
  bindp->vskip = pvskip;
  bindp->indskip = indskip;
  bindp->alskip = alskip;
  return OCI_SUCCESS;
}

sword OCIBindDynamic(OCIBind* bindp, OCIError*, void* ictxp, OCICallbackInBind icbfp, void* octxp,
                     OCICallbackOutBind ocbfp) {
  if (!bindp || bindp->type != OCI_HTYPE_BIND) return OCI_INVALID_HANDLE;
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  // The callbacks are stored all the same. bound_text() looks for them on binds made with
  // OCI_DATA_AT_EXEC, so on another bind the in-callback is not asked.
  if (!(bindp->mode & OCI_DATA_AT_EXEC)) fault("callbacks on " + bind_key(*bindp) + ", not bound at execution");
  // With an in-callback the value is asked for when the bind line is built, and OCIStmtExecute no
  // longer wants pieces for this bind.
  bindp->icb = icbfp;
  bindp->ictx = ictxp;
  bindp->ocb = ocbfp;
  bindp->octx = octxp;
  return OCI_SUCCESS;
}

sword OCIBindObject(OCIBind* bindp, OCIError* errhp, const OCIType* type, void** pgvpp, ub4*, void** indpp, ub4*) {
  if (!bindp || bindp->type != OCI_HTYPE_BIND) return OCI_INVALID_HANDLE;
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  if (!type || type->type != kTypeDescriptor) return fail(errhp, 22303, "type not found");
  if (bindp->dty != SQLT_NTY) fault("an object bound to " + bind_key(*bindp) + " of type " + std::to_string(bindp->dty));
  if (!pgvpp) return fail(errhp, 21560, "argument 4 is null, invalid, or out of range");
  bindp->tdo = type;
  // Arrays of the driver with one pointer a row; they are followed at the execution, so the
  // objects can be put in after this call.
  bindp->obj = pgvpp;
  bindp->objind = indpp;
  return OCI_SUCCESS;
}

sword OCIDefineObject(OCIDefine* defnp, OCIError* errhp, const OCIType* type, void** pgvpp, ub4*, void** indpp,
                      ub4*) {
  if (!defnp || defnp->type != OCI_HTYPE_DEFINE) return OCI_INVALID_HANDLE;
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  if (!type || type->type != kTypeDescriptor) return fail(errhp, 22303, "type not found");
  if (defnp->dty != SQLT_NTY)
    fault("an object defined at position " + std::to_string(defnp->position) + " of type " + std::to_string(defnp->dty));
  if (!pgvpp) return fail(errhp, 21560, "argument 4 is null, invalid, or out of range");
  defnp->tdo = type;
  // fetch_into() writes the objects into this array. Pointers it already holds are taken as
  // objects to fill again, so the driver has to clear it before the first fetch.
  defnp->obj = pgvpp;
  defnp->objind = indpp;
  return OCI_SUCCESS;
}

sword OCIStmtGetPieceInfo(const OCIStmt* stmtp, OCIError* errhp, void** hndlpp, ub4* typep, ub1* in_outp, ub4* iterp,
                          ub4* idxp, ub1* piecep) {
  if (!stmtp || stmtp->type != OCI_HTYPE_STMT || !hndlpp || !typep) return OCI_INVALID_HANDLE;
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  // Asking does not end the wait: the answer stays the same until the next execute or fetch has
  // taken the buffer.
  if (!stmtp->piece_pending) {
    fault("piece information asked of \"" + stmtp->sql + "\" with no piece wanted");
    return fail(errhp, 24300, "bad value for mode");
  }
  *hndlpp = stmtp->piece_handle;
  *typep = stmtp->piece_type;
  if (in_outp) *in_outp = stmtp->piece_inout;
  // Pieces are meant for one iteration or one row at a time, so iteration and index are 0.
  if (iterp) *iterp = 0;
  if (idxp) *idxp = 0;
  if (piecep) *piecep = stmtp->piece_code;
  return OCI_SUCCESS;
}

// Second half of the exchange: it notes where the next piece lies and moves no data. The buffer,
// the length and the indicator are read or written by the execute or fetch that follows, so they
// must live until that call returns.
sword OCIStmtSetPieceInfo(void* hndlp, ub4 type, OCIError* errhp, const void* bufp, ub4* alenp, ub1 piece,
                          const void* indp, ub2*) {
  if (!hndlp) return OCI_INVALID_HANDLE;
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  if (piece > OCI_LAST_PIECE) return fail(errhp, 24300, "bad value for mode");
  if (type == OCI_HTYPE_BIND) {
    auto* b = static_cast<OCIBind*>(hndlp);
    if (b->type != OCI_HTYPE_BIND) return OCI_INVALID_HANDLE;
    // A bind with callbacks gives its value through them, and a plain bind from its buffer; a
    // piece for either would not be used.
    if (!(b->mode & OCI_DATA_AT_EXEC) || b->icb) fault("a piece handed to " + bind_key(*b) + ", not bound in pieces");
    b->has_piece = true;
    b->piece_buf = bufp;
    b->piece_alen = alenp;
    b->piece_ind = indp;
    b->piece_code = piece;
    return OCI_SUCCESS;
  }
  if (type == OCI_HTYPE_DEFINE) {
    auto* d = static_cast<OCIDefine*>(hndlp);
    if (d->type != OCI_HTYPE_DEFINE) return OCI_INVALID_HANDLE;
    if (!(d->mode & OCI_DYNAMIC_FETCH)) fault("a piece buffer for position " + std::to_string(d->position) +
                                             ", not read in pieces");
    // Reported here because next_fetch_piece() takes the room from alenp: without it the room
    // counts as 0 bytes.
    if (!bufp || !alenp) fault("a piece buffer for position " + std::to_string(d->position) + " without its room");
    d->has_piece = true;
    d->piece_buf = const_cast<void*>(bufp);
    d->piece_alen = alenp;
    d->piece_ind = const_cast<void*>(indp);
    d->piece_code = piece;
    return OCI_SUCCESS;
  }
  return OCI_INVALID_HANDLE;
}

sword OCIDefineByPos(OCIStmt* stmtp, OCIDefine** defnpp, OCIError* errhp, ub4 position, void* valuep, sb4 value_sz,
                     ub2 dty, void* indp, ub2* rlenp, ub2* rcodep, ub4 mode) {
  if (!stmtp || stmtp->type != OCI_HTYPE_STMT || !defnpp) return OCI_INVALID_HANDLE;
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  if (!stmtp->e) return fail(errhp, 24337, "statement handle not prepared");
  if (position == 0) return fail(errhp, 1007, "variable not in select list");
  // Makes the entry if there is none. A position beyond the select list is accepted here and
  // reported at the fetch, where the row is known.
  auto& d = stmtp->defines[position];
  if (!d) {
    d = std::make_unique<OCIDefine>();
    d->type = OCI_HTYPE_DEFINE;
    ++script().counts.handles;
  }
  d->position = position;
  d->value = valuep;
  d->size = value_sz;
  d->dty = dty;
  d->ind = indp;
  d->rlen = rlenp;
  d->rcode = rcodep;
  d->mode = mode;
  // As with binds, a new define drops the object type and any waiting piece, so OCIDefineObject
  // must follow each OCIDefineByPos.
  d->tdo = nullptr;
  d->obj = d->objind = nullptr;
  d->has_piece = false;
  *defnpp = d.get();
  return OCI_SUCCESS;
}

// Runs one execution in fixed steps: checks, pieces, comparison of the binds, an implicit commit,
// the scripted failure, the answer, outputs and returned values, and for a query the first fetch.
// A driver that binds in pieces calls it several times for one execution, and the steps after the
// pieces run in the last of these calls.
sword OCIStmtExecute(OCISvcCtx* svchp, OCIStmt* stmtp, OCIError* errhp, ub4 iters, ub4 rowoff, const OCISnapshot*,
                     OCISnapshot*, ub4 mode) {
  if (!svchp || svchp->type != OCI_HTYPE_SVCCTX || !stmtp || stmtp->type != OCI_HTYPE_STMT) return OCI_INVALID_HANDLE;
  Script& s = script();
  std::lock_guard<std::recursive_mutex> lock(s.mu);
  SessionModel* m = nullptr;
  if (sword rc = check_session(svchp, errhp, &m); rc != OCI_SUCCESS) return rc;
  if (!stmtp->e) return fail(errhp, 24337, "statement handle not prepared");
  OCIStmt& st = *stmtp;
  Expectation& e = *st.e;
  const bool query = st.stmt_type == OCI_STMT_SELECT;
  // Looks at neither binds nor iterations and counts nothing. It runs before the checks below, so
  // a statement can be described with no variable bound.
  if (mode & OCI_DESCRIBE_ONLY) {
    if (e.fails && e.fail_at == 0) return fail(errhp, e.diag);  // the n-th execution is not the describe
    // A model may refuse the statement already when it is described (a missing table).
    if (e.modelled && e.model_describes && e.answer) {
      vyr::oci::ScriptedCall call;
      call.session = m->number;
      call.sql = st.sql;
      call.describe_only = true;
      e.answer(call);
      // Ends the call before the columns are described; a model that accepts leaves error at 0.
      // The call it got has no bound values, and its other answers are not used here.
      if (call.error != 0) return fail(errhp, call.error, call.error_message.c_str());
    }
    if (query) describe(st);
    return OCI_SUCCESS;
  }
  // The checks and the count belong to the first call of an execution; a repeated call with a
  // piece must not count again or clear what has been collected.
  if (!st.exec_open) {
    ++s.counts.executes;
    if (e.iterations >= 0 && ub4(e.iterations) != iters)
      fault("\"" + st.sql + "\" executed with " + std::to_string(iters) + " iterations, expected " +
            std::to_string(e.iterations));
    // A query may execute with 0 iterations and fetch later; any other statement needs at least
    // one.
    if (!query && iters == 0) return fail(errhp, 24333, "zero iteration count");
    // Every placeholder needs its bind. The names are folded once, not once a placeholder.
    std::vector<std::string> names;
    names.reserve(st.binds.size());
    for (const auto& b : st.binds) names.push_back(upper(b->name));
    for (size_t i = 0; i < st.positions.size(); ++i) {
      bool bound = false;
      // A bind by position matches the i-th placeholder as positions counts them, one by name
      // matches each occurrence of that name.
      for (size_t k = 0; k < st.binds.size() && !bound; ++k)
        bound = st.binds[k]->name.empty() ? st.binds[k]->position == i + 1 : names[k] == st.positions[i];
      if (!bound) {
        fault("placeholder " + st.positions[i] + " of \"" + st.sql + "\" not bound");
        return fail(errhp, 1008, "not all variables bound");
      }
    }
    // Set after the checks above, so an execution refused by them starts from the beginning when
    // it is repeated.
    st.exec_open = true;
    st.row_open = false;
    for (auto& b : st.binds) {
      b->collected.clear();
      b->collected_null = false;
      b->complete = false;
      b->pieces = 0;
    }
  }
  // Values bound at execution without callbacks come in pieces: take the one handed
  // over, then ask for the next until the last.
  for (auto& b : st.binds) {
    // Binds are served in the order in which they were made. Those already complete are passed
    // over, so a repeated call comes straight to the one that is waiting.
    if (!(b->mode & OCI_DATA_AT_EXEC) || b->icb || b->complete) continue;
    if (iters != 1) fault("\"" + st.sql + "\" hands values over in pieces for " + std::to_string(iters) + " iterations");
    if (b->has_piece) {
      b->has_piece = false;
      st.piece_pending = false;
      const ub4 n = b->piece_alen ? *b->piece_alen : 0;
      const bool null = b->piece_ind && *static_cast<const sb2*>(b->piece_ind) == -1;
      const std::string bytes = null || !b->piece_buf ? std::string()
                                                      : std::string(static_cast<const char*>(b->piece_buf), n);
      // The first piece must not be called "next", and a later one must be "next" or "last". A
      // wrong code is reported and the bytes are still added.
      if (b->pieces == 0 ? (b->piece_code == OCI_NEXT_PIECE) : (b->piece_code == OCI_FIRST_PIECE || b->piece_code == OCI_ONE_PIECE))
        fault("piece " + std::string(piece_name(b->piece_code)) + " of " + bind_key(*b) + " handed as piece " +
              std::to_string(b->pieces + 1));
      ++b->pieces;
      b->collected += bytes;
      b->collected_null = b->collected_null || null;
      piece_line(e, st.sql, bind_key(*b) + " " + piece_name(b->piece_code) + " " + std::to_string(bytes.size()) + "=" +
                                (null ? std::string("<null>") : bytes_text(b->dty, bytes)));
      if (b->piece_code == OCI_LAST_PIECE || b->piece_code == OCI_ONE_PIECE) {
        b->complete = true;
        // Goes on to the next bind; when none is waiting any more, the loop ends and the execution
        // proceeds.
        continue;
      }
    }
    // Reached when no piece was handed over or more are to come. The value can be sent as first,
    // next, next, last or whole as "one".
    ask_piece(st, b.get(), OCI_HTYPE_BIND, OCI_PARAM_IN, b->pieces == 0 ? OCI_FIRST_PIECE : OCI_NEXT_PIECE);
    return OCI_NEED_DATA;
  }
  st.exec_open = false;
  const size_t rows = query ? 1 : iters;  // a query binds once, whatever it fetches
  // Starts at rowoff, so a driver that repeats a batch from row 5 has rows 5 and up compared. A
  // statement without binds gives no line.
  for (size_t r = rowoff; r < rows && !st.binds.empty(); ++r) {
    const std::string line = bind_line(st, r);
    s.params_log += line + "\n";
    if (e.binds_used < e.binds.size()) {
      if (e.binds[e.binds_used] != line)
        fault("binds of \"" + st.sql + "\": " + line + "\n  expected: " + e.binds[e.binds_used]);
      // Used up even when it differs, so the following rows are compared with their own lines.
      ++e.binds_used;
    } else if (!e.unchecked_binds) {
      fault("binds of \"" + st.sql + "\" not named in the script: " + line);
    }
  }
  if (commits_implicitly(st.sql, st.stmt_type)) {
    // The commit comes before the statement runs, whether it then fails or not.
    s.transactions += "ddl-commit " + std::to_string(m->number) + ";";
    m->transaction = false;
    for (const auto& told : s.transaction_ends) told(m->number, true);
  }
  // From here the execution counts; the checks for pieces and binds were made before it, so a
  // scripted failure does not hide a wrong bind.
  ++e.executions;
  if (e.fails && (e.fail_at == 0 || e.fail_at == e.executions)) return fail(errhp, e.diag);
  const std::string u = upper(st.sql);
  if (u.rfind("ALTER SESSION SET CURRENT_SCHEMA", 0) == 0) {
    const size_t eq = u.find('=');
    if (eq != std::string::npos) {
      std::string schema = st.sql.substr(eq + 1);
      // Takes blanks, quotes and a closing semicolon off both ends: ' "app";' becomes app and is
      // kept as APP. session() shows it from now on.
      schema.erase(0, schema.find_first_not_of(" \t\""));
      schema.erase(schema.find_last_not_of(" \t\";") + 1);
      m->schema = upper(schema);
    }
  }
  // OUT variables of a block: the package's answer, else what the script named.
  std::map<std::string, std::pair<bool, std::string>> outputs = e.outputs;
  if (e.answer) {
    vyr::oci::ScriptedCall call;
    call.session = m->number;
    call.sql = st.sql;
    // Each bind's key made and put in order once, not once a row: a batch binds
    // thousands of rows, and each row's map is then filled from its end without a
    // comparison of keys. A key bound twice keeps its last bind, as an assignment would.
    std::vector<std::string> keys;
    keys.reserve(st.binds.size());
    for (const auto& b : st.binds) keys.push_back(upper(bind_key(*b)));
    std::vector<size_t> order(keys.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) { return keys[x] < keys[y]; });
    std::vector<size_t> kept;
    for (size_t i = 0; i < order.size(); ++i)
      if (i + 1 == order.size() || keys[order[i + 1]] != keys[order[i]]) kept.push_back(order[i]);
    call.bound_rows.reserve(st.binds.empty() ? 0 : rows);
    // Builds a map of key and shown value for each row. The keys :B, :A, :B give the order 1, 0,
    // 2, and kept is 1, 2, so :A comes first and :B has its last bind.
    for (size_t r = 0; r < rows && !st.binds.empty(); ++r) {
      std::map<std::string, std::string> row;
      for (size_t k : kept) row.emplace_hint(row.end(), keys[k], bound_text(*st.binds[k], r));
      call.bound_rows.push_back(std::move(row));
    }
    // The first row is the execution's values as `bound` names them.
    if (!call.bound_rows.empty()) call.bound = call.bound_rows.front();
    e.answer(call);
    // A modelled statement the model refuses fails as the DBMS would.
    if (e.modelled && call.error != 0) return fail(errhp, call.error, call.error_message.c_str());
    // A model's answer replaces rows, returned values and LOB listeners at each execution, so one
    // prepared statement can answer differently each time. The lists are moved out of the call,
    // which is not used for them afterwards.
    if (e.modelled) {
      if (call.row_count >= 0) e.row_count = call.row_count;
      e.returning = std::move(call.returning);
      e.returning_used.clear();
      e.lob_written = std::move(call.lob_written);
      e.returned_written = std::move(call.returned_written);
      e.rows.clear();
      e.nulls.clear();
      for (const auto& r : call.rows) {
        std::vector<bool> n;
        std::vector<std::string> v;
        for (const std::string& x : r) {
          // The text "<null>" stands for NULL in a model's rows, outputs and returned values, so a
          // column can't hold that text itself.
          n.push_back(x == "<null>");
          v.push_back(x == "<null>" ? std::string() : x);
        }
        e.rows.push_back(std::move(v));
        e.nulls.push_back(std::move(n));
      }
    }
    for (const auto& [bind, value] : call.outputs) {
      const bool null = value == "<null>";
      // Goes over what the script named for the same bind; binds the answer does not mention keep
      // the scripted output.
      outputs[upper(bind)] = {null, null ? std::string() : value};
    }
  }
  // Writes into the bind's first row. A bind without an entry is left untouched, so an input bind
  // keeps its value.
  for (const auto& b : st.binds) {
    auto o = outputs.find(upper(bind_key(*b)));
    if (o == outputs.end()) continue;
    std::string why;
    write_value(b->value, b->size, b->dty, b->ind, b->alen, o->second.second, o->second.first, &why);
    if (!why.empty()) fault(why + " in an output of \"" + st.sql + "\"");
  }
  // Values returned into dynamic binds: per iteration, the count, then each value into
  // the buffer the out-callback gives.
  for (const auto& b : st.binds) {
    const std::string key = upper(bind_key(*b));
    auto ret = e.returning.find(key);
    if (!b->ocb) {
      if (ret != e.returning.end()) fault("values returned into " + key + ", which has no out-callback");
      continue;
    }
    for (ub4 it = 0; it < iters; ++it) {
      // One list is used for each iteration. When none are left the count is 0 and the
      // out-callback is not called, as for a row that changed nothing.
      size_t& used = e.returning_used[key];
      std::vector<std::string> values;
      if (ret != e.returning.end() && used < ret->second.size()) values = ret->second[used++];
      // Set before the callbacks run, so that a callback can read OCI_ATTR_ROWS_RETURNED at its
      // first value and make room for all of them.
      b->rows_returned = ub4(values.size());
      for (size_t j = 0; j < values.size(); ++j) {
        void* buf = nullptr;
        ub4* alen = nullptr;
        ub1 piece = OCI_ONE_PIECE;
        void* ind = nullptr;
        ub2* rcode = nullptr;
        const sb4 cb = b->ocb(b->octx, b.get(), it, ub4(j), &buf, &alen, &piece, &ind, &rcode);
        if (cb != OCI_CONTINUE) fault("the out-callback of " + key + " answered " + std::to_string(cb));
        if (!buf || !alen) {
          fault("the out-callback of " + key + " gave no buffer for value " + std::to_string(j + 1));
          continue;
        }
        const bool null = values[j] == "<null>";
        if (b->dty == SQLT_BLOB) {
          // A returned BLOB: the locator the callback gives now points at the row's LOB,
          // its bytes as the script gives them (an empty BLOB mostly).
          auto* loc = static_cast<OCILobLocator*>(buf);
          if (loc->type != OCI_DTYPE_LOB) {
            fault("the out-callback of " + key + " gave no LOB locator for value " + std::to_string(j + 1));
            continue;
          }
          loc->content = null ? std::string() : values[j];
          loc->empty = null;
          loc->position = 0;
          const auto told = e.returned_written.find({key, j});
          loc->written = told == e.returned_written.end() ? nullptr : told->second;
          if (ind) *static_cast<sb2*>(ind) = null ? -1 : 0;
          if (rcode) *rcode = 0;
          continue;
        }
        ub2 len = 0;
        std::string why;
        // alen gives the room of the callback's buffer on the way in and, unless the value is
        // NULL, the bytes written on the way out. Each value is written in one piece, and one that
        // is cut gets the code 1406.
        const int w = write_value(buf, sb4(*alen), b->dty, ind, &len, null ? std::string() : values[j], null, &why);
        if (!why.empty()) fault(why + " returned into " + key);
        if (!null) *alen = len;
        if (rcode) *rcode = ub2(w == 1406 ? 1406 : 0);
      }
    }
  }
  const bool changes = st.stmt_type == OCI_STMT_INSERT || st.stmt_type == OCI_STMT_UPDATE ||
                       st.stmt_type == OCI_STMT_DELETE || st.stmt_type == OCI_STMT_MERGE;
  // Stays open until a commit, a rollback, DDL, or the end or loss of the session; the
  // ";transaction=open" of session() shows it.
  if (changes) m->transaction = true;
  // The commit is made when the statement itself has succeeded, after the outputs are written, and
  // the listeners hear of it like any other.
  if (mode & OCI_COMMIT_ON_SUCCESS) {
    ++s.counts.commits;
    s.transactions += "commit " + std::to_string(m->number) + ";";
    m->transaction = false;
    for (const auto& told : s.transaction_ends) told(m->number, true);
  }
  sword rc = OCI_SUCCESS;
  if (query) {
    describe(st);
    // A new execution starts the answer again from its first row.
    st.next_row = 0;
    st.row_count = 0;
    if (iters > 0) {
      rc = fetch_into(st, errhp, iters);
      // Rows left over after the fetch mean that the query had more than the driver declared: with
      // 1 row asked for and 2 scripted the answer is 1422. Too few rows show as OCI_NO_DATA from
      // fetch_into().
      if ((mode & OCI_EXACT_FETCH) && rc != OCI_ERROR && st.next_row < e.rows.size())
        return fail(errhp, 1422, "exact fetch returns more than requested number of rows");
    }
  } else {
    st.row_count = e.row_count >= 0 ? e.row_count : 0;
  }
  // A scripted warning shows on a clean success alone; OCI_NO_DATA, OCI_NEED_DATA and the warning
  // for a cut value go before it.
  if (rc == OCI_SUCCESS && e.warns) {
    note(errhp, e.diag);
    rc = OCI_SUCCESS_WITH_INFO;
  }
  return rc;
}

sword OCIStmtFetch(OCIStmt* stmtp, OCIError* errhp, ub4 nrows, ub2 orientation, ub4) {
  if (!stmtp || stmtp->type != OCI_HTYPE_STMT) return OCI_INVALID_HANDLE;
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  // described is set by executing or describing a query, so a fetch on any other statement ends
  // here.
  if (!stmtp->e || !stmtp->described) return fail(errhp, 24338, "statement handle not executed");
  if (orientation != OCI_FETCH_NEXT) fault("a fetch of orientation " + std::to_string(orientation));
  if (stmtp->e->fetch_rows >= 0 && ub4(stmtp->e->fetch_rows) != nrows)
    fault("\"" + stmtp->sql + "\" fetched " + std::to_string(nrows) + " rows at once, expected " +
          std::to_string(stmtp->e->fetch_rows));
  return fetch_into(*stmtp, errhp, nrows);
}

}  // extern "C"

// The test's side.
namespace vyr::oci {

namespace {
Expectation* last() {
  Script& s = script();
  if (s.expected.empty()) {
    fault("an answer scripted before any expected statement");
    // Takes the settings of a call made too early, so the test runs on and finds the fault instead
    // of crashing.
    static Expectation dummy;
    return &dummy;
  }
  return s.expected.back().get();
}
}  // namespace

ScriptedOci::ScriptedOci() = default;
ScriptedOci::~ScriptedOci() = default;

void ScriptedOci::absent_object(const char* prefix, int code, const char* message) {
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  // Kept until drop() and good for any number of statements that start with prefix.
  script().absent.emplace_back(prefix, Diag{code, message});
}

void ScriptedOci::model(std::function<bool(const std::string&, std::vector<std::string>*)> matches,
                        std::function<void(ScriptedCall&)> fn, bool describes) {
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  // Both functions run with the script's mutex held, matches at each prepare that the script's
  // front does not answer and fn at each execution.
  script().models.push_back({std::move(matches), std::move(fn), describes});
}

void ScriptedOci::transaction_ends(std::function<void(int session, bool commit)> fn) {
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  script().transaction_ends.push_back(std::move(fn));
}

void ScriptedOci::drop() {
  Script& s = script();
  std::lock_guard<std::recursive_mutex> lock(s.mu);
  s.expected.clear();
  s.absent.clear();
  s.models.clear();
  s.transaction_ends.clear();
  s.taken.clear();
  s.session_fails = s.attach_fails = s.end_fails = s.session_end_fails = s.detach_fails = 0;
  s.session_warns = false;
  // Handles made before the reset are still alive and will be freed after it. Starting again from
  // 0 would bring the count below zero.
  const int handles = s.counts.handles;
  s.counts = ScriptedCounts{};
  s.counts.handles = handles;
  s.statements.clear();
  s.params_log.clear();
  s.pieces_log.clear();
  s.transactions.clear();
  s.faults.clear();
  // The locator may be freed by now, so lob_read_fails() must not reach it after a reset.
  s.last_lob = nullptr;
  s.lob_writes.clear();
  s.array_read_fail = s.lob_write_fail = Diag{};
  scripted::discard_described();
  scripted::discard_type_failures();
}

// Opens a new expectation at the end of the script; the calls that follow, such as column(),
// row(), binds() and fail(), add to it until the next expect(). They must come before the driver
// prepares the statement, which takes it out of the queue.
void ScriptedOci::expect(const char* sql) {
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  auto e = std::make_shared<Expectation>();
  e->sql = sql;
  script().expected.push_back(e);
}

void ScriptedOci::column(const char* name, int type, int size, int precision, int scale, bool nullable) {
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  Column c;
  c.name = name;
  c.type = type;
  c.size = size;
  c.precision = precision;
  c.scale = scale;
  c.nullable = nullable;
  last()->columns.push_back(c);
}

void ScriptedOci::column_object(const char* type_name, const char* schema) {
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  Expectation* e = last();
  // Adds to the column scripted last, so the call has to follow its column().
  if (e->columns.empty()) return fault("column_object before any column");
  e->columns.back().type_name = type_name;
  e->columns.back().type_schema = schema;
}

void ScriptedOci::column_form(int form) {
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  Expectation* e = last();
  if (e->columns.empty()) return fault("column_form before any column");
  e->columns.back().form = form;
}

// Makes a locator as the driver's own calls would, counted as a handle, so OCIDescriptorFree has
// to release it. Character content is given as UTF-8 and kept as UTF-16. lob_read_fails() applies
// to the locator made last.
void* ScriptedOci::lob_locator(const std::string& content, bool character) {
  auto* loc = new OCILobLocator;
  loc->type = OCI_DTYPE_LOB;
  loc->character = character;
  loc->empty = content.empty();
  if (character) {
    const std::u16string text = vyr::core::widen(content);
    loc->content.assign(reinterpret_cast<const char*>(text.data()), text.size() * 2);
  } else {
    loc->content = content;
  }
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  ++script().counts.handles;
  script().last_lob = loc;
  return loc;
}

void ScriptedOci::lob_read_fails(int piece, int code, const char* message) {
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  if (!script().last_lob) return fault("lob_read_fails before any lob_locator");
  // Piece 1 is the first read. The failure stays on the locator and hits again when the value is
  // read anew from its start, until a fetch fills the locator.
  script().last_lob->fail_piece = piece;
  script().last_lob->fail = Diag{code, message};
}

void ScriptedOci::lob_write_fails(int code, const char* message) {
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  // Used up by the next OCILobWrite that passes its session check; later writes succeed again.
  script().lob_write_fail = Diag{code, message};
}

std::vector<std::string> ScriptedOci::lob_writes() const {
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  return script().lob_writes;
}

void ScriptedOci::lob_array_read_fails(int code, const char* message) {
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  script().array_read_fail = Diag{code, message};
}

void ScriptedOci::row_lob_read_fails(size_t column, int piece, int code, const char* message) {
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  Expectation* e = last();
  if (e->rows.empty() || column >= e->rows.back().size()) return fault("row_lob_read_fails: no such column of the last row");
  // The column is counted from 0, unlike the positions of defines. The row is the one scripted
  // last, so this call follows its row().
  e->lob_fails[{e->rows.size() - 1, column}] = {piece, Diag{code, message}};
}

void ScriptedOci::row_bytes(size_t column, const std::string& bytes) {
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  Expectation* e = last();
  if (e->rows.empty() || column >= e->rows.back().size()) {
    fault("row_bytes: no such column of the last row");
    return;
  }
  // Replaces a value of the last row by bytes that a C string can't carry, such as ones with a
  // zero inside, and makes it not NULL. row() may thus have held the place with a null pointer.
  e->rows.back()[column] = bytes;
  e->nulls.back()[column] = false;
}

void ScriptedOci::row(const std::vector<const char*>& values) {
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  Expectation* e = last();
  std::vector<std::string> r;
  std::vector<bool> n;
  for (const char* v : values) {
    r.push_back(v ? v : "");
    // A null pointer is NULL, while "" is an empty value that is not NULL; the two arrive
    // differently at the driver's indicators.
    n.push_back(v == nullptr);
  }
  e->rows.push_back(std::move(r));
  e->nulls.push_back(std::move(n));
}

void ScriptedOci::row_count(long rows) {
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  last()->row_count = rows;
}

void ScriptedOci::fail(int code, const char* message) {
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  last()->fails = true;
  // fail(), fail_execution(), fail_prepare() and warn() share this one diagnostic, so the last of
  // them sets the text for all.
  last()->diag = Diag{code, message};
}

void ScriptedOci::fail_execution(int n, int code, const char* message) {
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  last()->fails = true;
  // Counted from 1: n = 2 lets the first execution succeed, fails the second and lets the third
  // succeed again.
  last()->fail_at = n;
  last()->diag = Diag{code, message};
}

void ScriptedOci::fail_prepare(int code, const char* message) {
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  last()->fails_prepare = true;
  last()->diag = Diag{code, message};
}

void ScriptedOci::warn(int code, const char* message) {
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  last()->warns = true;
  last()->diag = Diag{code, message};
}

void ScriptedOci::binds(const std::vector<std::string>& values) {
  std::string line;
  // Joins the values as bind_line() does, so each argument is one bind in the form "<key>
  // <type>/<size>=<value>". One call describes one row; a batch of three rows needs three calls.
  for (const auto& v : values) line += (line.empty() ? "" : "; ") + v;
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  last()->binds.push_back(line);
}

void ScriptedOci::defines(const std::vector<std::string>& values) {
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  last()->defines = values;
}

void ScriptedOci::iterations(int n) {
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  last()->iterations = n;
}

void ScriptedOci::fetch_rows(int n) {
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  last()->fetch_rows = n;
}

void ScriptedOci::output(const char* bind, const char* value) {
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  const bool null = std::strcmp(value, "<null>") == 0;
  last()->outputs[upper(bind)] = {null, null ? std::string() : std::string(value)};
}

void ScriptedOci::pieces(const std::vector<std::string>& lines) {
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  last()->pieces = lines;
}

void ScriptedOci::returning(const char* bind, const std::vector<const char*>& values) {
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  std::vector<std::string> v;
  for (const char* x : values) v.push_back(x ? x : "<null>");
  // Each call adds the values of one more iteration, and an empty list stands for an iteration
  // that returns nothing. A null pointer is NULL.
  last()->returning[upper(bind)].push_back(std::move(v));
}

const OCIType* ScriptedOci::type(const char* name) {
  Script& s = script();
  std::lock_guard<std::recursive_mutex> lock(s.mu);
  // One descriptor for each name, so asking twice gives the same pointer and a back-end may keep
  // it and compare it. The name is matched exactly, case included.
  for (const auto& t : s.types)
    if (t->name == name) return t.get();
  s.types.push_back(std::make_unique<OCIType>());
  s.types.back()->type = kTypeDescriptor;
  s.types.back()->name = name;
  return s.types.back().get();
}

void* ScriptedOci::object(const char* type, const char* value) {
  Script& s = script();
  std::lock_guard<std::recursive_mutex> lock(s.mu);
  // The kind of type decides who makes the value; the object model makes collections and laid-out
  // objects, the rest is kept here as text. A null value makes a NULL object.
  if (vyr::oci::scripted::is_collection_type(type)) return vyr::oci::scripted::new_collection(type, value);
  if (vyr::oci::scripted::is_object_type(type)) return vyr::oci::scripted::new_laid_out_object(type, value);
  s.objects.push_back(std::make_unique<ScriptedObject>());
  ScriptedObject* o = s.objects.back().get();
  o->type = type;
  if (value) o->value = value;
  else o->ind = -1;
  return o;
}

std::string ScriptedOci::object_value(const void* object) const {
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  if (vyr::oci::scripted::is_collection(object)) return vyr::oci::scripted::collection_text(object);
  if (vyr::oci::scripted::is_laid_out(object)) return vyr::oci::scripted::object_text(object, nullptr);
  if (!is_object(object)) return "<not an object>";
  const auto* o = static_cast<const ScriptedObject*>(object);
  return o->ind == -1 ? std::string("<null>") : o->type + "(" + o->value + ")";
}

std::string ScriptedOci::pieces_log() const {
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  return script().pieces_log;
}

void ScriptedOci::session_fails_next(int count, int code, const char* message) {
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  // Sets the countdown anew instead of adding to it, so 0 takes an armed failure back.
  script().session_fails = count;
  script().session_diag = Diag{code, message};
}

void ScriptedOci::session_warns_next(int code, const char* message) {
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  script().session_warns = true;
  script().session_warn_diag = Diag{code, message};
}

void ScriptedOci::attach_fails_next(int count, int code, const char* message) {
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  script().attach_fails = count;
  script().attach_diag = Diag{code, message};
}

void ScriptedOci::end_fails_next(int count, int code, const char* message) {
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  script().end_fails = count;
  script().end_diag = Diag{code, message};
}

int ScriptedOci::ends_failing() const {
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  // What is left of the countdown, so a test can see whether the failing commits or rollbacks were
  // really tried.
  return script().end_fails;
}

void ScriptedOci::session_end_fails_next(int count, int code, const char* message) {
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  script().session_end_fails = count;
  script().session_end_diag = Diag{code, message};
}

void ScriptedOci::detach_fails_next(int count, int code, const char* message) {
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  script().detach_fails = count;
  script().detach_diag = Diag{code, message};
}

void ScriptedOci::lose_session(int n, int code, const char* message) {
  Script& s = script();
  std::lock_guard<std::recursive_mutex> lock(s.mu);
  if (n <= 0 || size_t(n) > s.sessions.size()) {
    fault("lose_session of session " + std::to_string(n) + ", never begun");
    return;
  }
  SessionModel& m = *s.sessions[size_t(n) - 1];
  // The session stays in the list and is not ended: each checked call on it now answers with this
  // diagnostic. Its transaction vanishes without an entry in the log, and the listeners are not
  // told.
  m.lost = true;
  m.lost_diag = Diag{code, message};
  m.proxy.clear();
  m.schema.clear();
  m.transaction = false;
  end_session_state(s, m);
}

int ScriptedOci::last_session() const {
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  // The number of the session begun last, since numbers are given out in order and entries stay; 0
  // if there was none.
  return int(script().sessions.size());
}

ScriptedCounts ScriptedOci::counts() const {
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  return script().counts;
}

std::string ScriptedOci::last_user() const { return script().user; }
std::string ScriptedOci::last_password() const { return script().password; }
std::string ScriptedOci::last_dblink() const { return script().dblink; }
unsigned ScriptedOci::last_credentials() const { return script().credentials; }
unsigned ScriptedOci::last_mode() const { return script().mode; }
std::string ScriptedOci::last_client_identifier() const { return script().client_identifier; }

// The state of the session used last in one line, such as
// "session=1;user=APP;schema=APP;proxy=;transaction=open"; empty before the first session.
std::string ScriptedOci::session() const {
  Script& s = script();
  std::lock_guard<std::recursive_mutex> lock(s.mu);
  if (s.touched <= 0) return std::string();
  const SessionModel& m = *s.sessions[size_t(s.touched) - 1];
  return "session=" + std::to_string(m.number) + ";user=" + m.user + ";schema=" + m.schema + ";proxy=" + m.proxy +
         ";transaction=" + (m.transaction ? "open" : "none");
}

std::string ScriptedOci::statements() const {
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  return script().statements;
}
std::string ScriptedOci::seen_statements() const {
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  return script().seen;
}
std::string ScriptedOci::seen_statements_since(size_t* mark) const {
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  const std::string& seen = script().seen;
  // The caller keeps mark and starts it at 0; each call then gives the statements prepared since
  // the one before. This works over a drop(), as the seen log is not cleared.
  const std::string since = *mark < seen.size() ? seen.substr(*mark) : std::string();
  *mark = seen.size();
  return since;
}
std::string ScriptedOci::params_log() const {
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  return script().params_log;
}
std::string ScriptedOci::transactions() const {
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  return script().transactions;
}

// The faults met so far, followed by what is still outstanding: statements not prepared, and bind
// lines, pieces or returned values not used up. The second part is worked out anew at each call
// and not stored, so a call in the middle of a test also lists what is yet to come. An empty text
// means that the script was followed to its end.
std::string ScriptedOci::faults() const {
  Script& s = script();
  std::lock_guard<std::recursive_mutex> lock(s.mu);
  std::string f = s.faults;
  for (const auto& e : s.expected) f += "expected statement never prepared: " + e->sql + "\n";
  // Names the first unused line alone; the ones after it usually have the same cause.
  for (const auto& e : s.taken)
    if (e->binds_used < e->binds.size())
      f += "binds of \"" + e->sql + "\" never executed: " + e->binds[e->binds_used] + "\n";
  for (const auto& e : s.taken) {
    if (e->pieces_used < e->pieces.size())
      f += "pieces of \"" + e->sql + "\" never handed: " + e->pieces[e->pieces_used] + "\n";
    for (const auto& [key, lists] : e->returning) {
      auto u = e->returning_used.find(key);
      if ((u == e->returning_used.end() ? 0 : u->second) < lists.size())
        f += "values to return into " + key + " of \"" + e->sql + "\" never returned\n";
    }
  }
  return f;
}

}  // namespace vyr::oci

namespace vyr::oci {

// The keys are upper-cased in the call, so the name may be given in any case but with its colon.
// An unknown bind gives an empty text, while a NULL one gives "<null>".
std::string ScriptedCall::value(const char* bind) const {
  std::string key(bind);
  for (char& c : key) c = char(std::toupper(static_cast<unsigned char>(c)));
  auto it = bound.find(key);
  return it == bound.end() ? std::string() : it->second;
}

// The name is kept as given; OCIStmtExecute upper-cases it when it merges the outputs.
void ScriptedCall::output(const char* bind, const std::string& v) { outputs[bind] = v; }

// The function runs at each execution that does not fail by script, after the binds have been
// compared and before the outputs are written. For a scripted statement its outputs are used, and
// the rows stay those of the script.
void ScriptedOci::answer(std::function<void(ScriptedCall&)> fn) {
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  last()->answer = std::move(fn);
}

void ScriptedOci::pipe_send(const std::string& pipe, const std::vector<std::string>& message) {
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  script().pipes[pipe].push_back(message);
}

// Takes the oldest message and does not wait: an unknown or empty pipe gives false. With a null
// message pointer the message is removed unseen.
bool ScriptedOci::pipe_receive(const std::string& pipe, std::vector<std::string>* message) {
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  auto it = script().pipes.find(pipe);
  if (it == script().pipes.end() || it->second.empty()) return false;
  if (message) *message = it->second.front();
  it->second.pop_front();
  return true;
}

size_t ScriptedOci::pipe_messages(const std::string& pipe) const {
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  auto it = script().pipes.find(pipe);
  return it == script().pipes.end() ? 0 : it->second.size();
}

// drop() leaves the pipes alone, so a test that needs empty ones has to call this.
void ScriptedOci::pipes_clear() {
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  script().pipes.clear();
}

// The answers follow DBMS_LOCK: 0 the lock is granted, 4 this session already holds it, 1 another
// one does. It does not wait, so 1 comes at once where the server would first let its timeout
// pass.
int ScriptedOci::lock_request(int session, const std::string& name) {
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  auto [it, added] = script().locks.emplace(name, session);
  if (added) return 0;
  return it->second == session ? 4 : 1;
}

int ScriptedOci::lock_release(int session, const std::string& name) {
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  auto it = script().locks.find(name);
  // 4 if the lock is free or belongs to another session, which keeps it.
  if (it == script().locks.end() || it->second != session) return 4;
  script().locks.erase(it);
  return 0;
}

int ScriptedOci::lock_holder(const std::string& name) const {
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  auto it = script().locks.find(name);
  return it == script().locks.end() ? 0 : it->second;
}

// Stores a value for the session until it ends or is lost. A number that was never begun is a
// fault here, while package_get() answers it with an empty text.
void ScriptedOci::package_set(int session, const std::string& key, const std::string& value) {
  Script& s = script();
  std::lock_guard<std::recursive_mutex> lock(s.mu);
  if (session <= 0 || size_t(session) > s.sessions.size()) {
    fault("package state of session " + std::to_string(session) + ", never begun");
    return;
  }
  s.sessions[size_t(session) - 1]->package_state[key] = value;
}

std::string ScriptedOci::package_get(int session, const std::string& key) const {
  Script& s = script();
  std::lock_guard<std::recursive_mutex> lock(s.mu);
  if (session <= 0 || size_t(session) > s.sessions.size()) return {};
  const auto& state = s.sessions[size_t(session) - 1]->package_state;
  auto it = state.find(key);
  return it == state.end() ? std::string() : it->second;
}

}  // namespace vyr::oci

// What the object model (scripted_objects.cpp) reaches of the statement model.
namespace vyr::oci::scripted {

std::recursive_mutex& mutex() { return script().mu; }
void fault(const std::string& text) { ::fault(text); }
sword fail(OCIError* err, int code, const std::string& message) { return ::fail(err, code, message); }
// The const_cast is needed because check_session() takes what the C calls have. It also notes the
// session as touched, so calls of the object model show in session() too.
sword check_service(const OCISvcCtx* svc, OCIError* err) {
  SessionModel* m = nullptr;
  return check_session(const_cast<OCISvcCtx*>(svc), err, &m);
}
std::string type_name(const OCIType* tdo) { return tdo && tdo->type == kTypeDescriptor ? tdo->name : std::string(); }
// ScriptedOci works on the shared script, so a temporary one reaches the same list of types.
const OCIType* type_named(const std::string& name) { return ScriptedOci().type(name.c_str()); }
sb2* object_indicator(void* object) { return is_object(object) ? &static_cast<ScriptedObject*>(object)->ind : nullptr; }
std::string number_text(double v) { return ::number_text(v); }

}  // namespace vyr::oci::scripted

// LOBs written, copied, assigned and made temporary: values of the locators the client
// hands out, the temporary ones counted until freed.
namespace {

std::set<const OCILobLocator*>& temporary_lobs() {
  // Never deleted, like the script, so a locator freed by a late destructor still finds the set.
  static auto* t = new std::set<const OCILobLocator*>;
  return *t;
}

bool is_lob(const OCILobLocator* l) { return l && l->type == OCI_DTYPE_LOB; }

}  // namespace

sword OCILobWrite(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, ub4* amtp, ub4 offset, void* bufp,
                  ub4 buflen, ub1 piece, void*, void*, ub2, ub1) {
  if (!is_lob(locp) || !amtp || (!bufp && buflen)) return OCI_INVALID_HANDLE;
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  SessionModel* m = nullptr;
  if (sword rc = check_session(svchp, errhp, &m); rc != OCI_SUCCESS) return rc;
  if (piece != OCI_ONE_PIECE) fault("a LOB written in pieces; the engine writes one buffer at a time");
  // Fires once and is disarmed before the return; the failing write is not logged and changes
  // nothing.
  if (script().lob_write_fail.code != 0) {
    const Diag d = script().lob_write_fail;
    script().lob_write_fail = Diag{};
    return fail(errhp, d);
  }
  script().lob_writes.emplace_back(static_cast<const char*>(bufp), bufp ? size_t(buflen) : 0);
  const size_t unit = locp->character ? 2 : 1;
  // Offsets start at 1 and count units: offset 5 is byte 4 in a binary LOB and byte 8 in a
  // character one.
  const size_t at = offset > 0 ? size_t(offset - 1) * unit : 0;
  const size_t n = size_t(buflen) / unit * unit;
  // A write past the end fills the gap with zero bytes: 2 bytes at offset 5 of an empty binary LOB
  // make 6 bytes, four of them zero. A write inside keeps what lies behind it, as the content is
  // not shortened.
  if (locp->content.size() < at + n) locp->content.resize(at + n, '\0');
  if (n) std::memcpy(locp->content.data() + at, bufp, n);
  locp->empty = false;
  *amtp = ub4(n / unit);
  // Tells the model the whole content after the write, not just the part written, so it can store
  // it as the column's new value.
  if (locp->written) locp->written(locp->content);
  return OCI_SUCCESS;
}

sword OCILobCopy(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* dst, OCILobLocator* src, ub4 amount,
                 ub4 dst_offset, ub4 src_offset) {
  if (!is_lob(dst) || !is_lob(src)) return OCI_INVALID_HANDLE;
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  SessionModel* m = nullptr;
  if (sword rc = check_session(svchp, errhp, &m); rc != OCI_SUCCESS) return rc;
  // Copying between character and binary LOBs would need a conversion, so it is refused.
  if (src->character != dst->character) return fail(errhp, 22275, "invalid LOB locator specified");
  const size_t unit = src->character ? 2 : 1;
  const size_t from = src_offset > 0 ? size_t(src_offset - 1) * unit : 0;
  const size_t to = dst_offset > 0 ? size_t(dst_offset - 1) * unit : 0;
  if (from > src->content.size()) return fail(errhp, 22926, "specified trim length is greater than current LOB value's length");
  // The amount is cut to what the source has left, so a very large amount copies the rest.
  const size_t n = std::min(size_t(amount) * unit, src->content.size() - from);
  // Taken out before the target is resized: if both are the same locator, the resize could move
  // the bytes that are being copied.
  const std::string piece = src->content.substr(from, n);
  if (dst->content.size() < to + n) dst->content.resize(to + n, '\0');
  std::memcpy(dst->content.data() + to, piece.data(), n);
  dst->empty = false;
  return OCI_SUCCESS;
}

sword OCILobLocatorAssign(OCISvcCtx* svchp, OCIError* errhp, const OCILobLocator* src, OCILobLocator** dstp) {
  if (!is_lob(src) || !dstp || !is_lob(*dstp)) return OCI_INVALID_HANDLE;
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  SessionModel* m = nullptr;
  if (sword rc = check_session(svchp, errhp, &m); rc != OCI_SUCCESS) return rc;
  OCILobLocator* dst = *dstp;
  // Copies the value, so a later write through one locator does not show in the other. An armed
  // read failure and the link to a model's row stay behind.
  dst->content = src->content;
  dst->character = src->character;
  dst->empty = src->empty;
  dst->position = 0;
  return OCI_SUCCESS;
}

sword OCILobCreateTemporary(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, ub2, ub1, ub1 lobtype, boolean,
                            OCIDuration duration) {
  if (!is_lob(locp)) return OCI_INVALID_HANDLE;
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  SessionModel* m = nullptr;
  if (sword rc = check_session(svchp, errhp, &m); rc != OCI_SUCCESS) return rc;
  if (lobtype != OCI_TEMP_BLOB && lobtype != OCI_TEMP_CLOB) return fail(errhp, 24801, "illegal parameter value");
  if (duration != OCI_DURATION_SESSION) fault("a temporary LOB of duration " + std::to_string(duration));
  // Whatever the locator held is dropped. The type asked for decides whether offsets count
  // characters from now on.
  locp->content.clear();
  locp->character = lobtype == OCI_TEMP_CLOB;
  locp->empty = false;
  temporary_lobs().insert(locp);
  return OCI_SUCCESS;
}

sword OCILobFreeTemporary(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp) {
  if (!is_lob(locp)) return OCI_INVALID_HANDLE;
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  SessionModel* m = nullptr;
  if (sword rc = check_session(svchp, errhp, &m); rc != OCI_SUCCESS) return rc;
  // Freeing twice, or freeing a LOB that was never temporary, is found here. The locator itself
  // stays allocated and still has to go through OCIDescriptorFree.
  if (!temporary_lobs().erase(locp)) {
    fault("OCILobFreeTemporary of a LOB that is not temporary");
    return fail(errhp, 22275, "invalid LOB locator specified");
  }
  locp->content.clear();
  locp->empty = true;
  return OCI_SUCCESS;
}

sword OCILobIsTemporary(OCIEnv*, OCIError*, OCILobLocator* locp, boolean* is_temporary) {
  if (!is_lob(locp) || !is_temporary) return OCI_INVALID_HANDLE;
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  *is_temporary = temporary_lobs().count(locp) ? 1 : 0;
  return OCI_SUCCESS;
}

sword OCILobArrayRead(OCISvcCtx* svchp, OCIError* errhp, ub4* array_iter, OCILobLocator** locs, uint64_t* byte_amts,
                      uint64_t* char_amts, uint64_t* offsets, void** bufs, uint64_t* bufls, ub1 piece, void*, void*,
                      ub2, ub1) {
  if (!array_iter || !locs || !bufs || !bufls) return OCI_INVALID_HANDLE;
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  if (piece != OCI_ONE_PIECE) fault("an array read of LOBs in pieces");
  // Fires once for the whole array, before any locator is read.
  if (script().array_read_fail.code != 0) {
    const Diag d = script().array_read_fail;
    script().array_read_fail = Diag{};
    return fail(errhp, d);
  }
  // Reads the locators one by one through OCILobRead2, which takes the mutex again; being
  // recursive, it allows that. The first one that fails ends the call, and the buffers before it
  // are already filled.
  for (ub4 i = 0; i < *array_iter; ++i) {
    const bool character = is_lob(locs[i]) && locs[i]->character;
    // The amount asked for comes from the array that suits the kind of LOB; without that array it
    // is 0, and the read is limited by the buffer alone.
    uint64_t* amt = character ? (char_amts ? &char_amts[i] : nullptr) : (byte_amts ? &byte_amts[i] : nullptr);
    uint64_t bytes = amt ? *amt : 0, chars = amt ? *amt : 0;
    const sword rc = OCILobRead2(svchp, errhp, locs[i], character ? nullptr : &bytes, character ? &chars : nullptr,
                                 offsets ? offsets[i] : 1, bufs[i], bufls[i], OCI_ONE_PIECE, nullptr, nullptr, 0, 0);
    if (rc != OCI_SUCCESS) return rc;
    // Both amounts are reported where the driver gave arrays: 3 characters come back as 6 bytes
    // and 3 characters, a binary LOB as its bytes and 0 characters.
    if (byte_amts) byte_amts[i] = character ? chars * 2 : bytes;
    if (char_amts) char_amts[i] = character ? chars : 0;
  }
  return OCI_SUCCESS;
}

namespace vyr::oci {

// Character content comes back as UTF-8, the form in which lob_locator() took it; binary content
// comes as it is.
std::string ScriptedOci::lob_content(const void* locator) const {
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  const auto* l = static_cast<const OCILobLocator*>(locator);
  if (!is_lob(l)) return "<not a LOB>";
  return l->character ? from_utf16(l->content.data(), l->content.size()) : l->content;
}

int ScriptedOci::temporary_lobs_live() const {
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  return int(temporary_lobs().size());
}

}  // namespace vyr::oci

// The attributes set on binds and defines, as handle_attributes() shows them.
sword bind_define_attr_set(std::string* line, const void* attributep, ub4 attrtype, OCIError* errhp) {
  if (!attributep) return fail(errhp, 24315, "illegal attribute type");
  // Each attribute becomes one item, joined by blanks in the order in which they were set: a form
  // of 1 and then a size of 4000 read "form=1 max=4000". Setting one again adds a second item and
  // does not replace the first.
  std::string item;
  switch (attrtype) {
    case OCI_ATTR_CHARSET_FORM: item = "form=" + std::to_string(*static_cast<const ub1*>(attributep)); break;
    case OCI_ATTR_CHARSET_ID: item = "csid=" + std::to_string(*static_cast<const ub2*>(attributep)); break;
    case OCI_ATTR_MAXDATA_SIZE: item = "max=" + std::to_string(*static_cast<const sb4*>(attributep)); break;
    case OCI_ATTR_LOBPREFETCH_SIZE: item = "prefetch=" + std::to_string(*static_cast<const ub4*>(attributep)); break;
    case OCI_ATTR_LOBPREFETCH_LENGTH: item = "length=" + std::to_string(*static_cast<const boolean*>(attributep)); break;
    default:
      fault("OCIAttrSet of attribute " + std::to_string(attrtype) + " on a bind or define is not scripted");
      return fail(errhp, 24315, "illegal attribute type");
  }
  *line += (line->empty() ? "" : " ") + item;
  return OCI_SUCCESS;
}

namespace vyr::oci {

std::string ScriptedOci::handle_attributes(const void* handle) const {
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  const auto* h = static_cast<const Handle*>(handle);
  if (h && h->type == OCI_HTYPE_BIND) return static_cast<const OCIBind*>(h)->attributes;
  if (h && h->type == OCI_HTYPE_DEFINE) return static_cast<const OCIDefine*>(h)->attributes;
  return "<not a bind or define>";
}

}  // namespace vyr::oci

// Schema objects as OCIDescribeAny finds them: the objects the script describes, a
// describe handle holding the last description, and its parameters (the object, its
// lists, their elements) kept until the handle is freed.
namespace {

// A table, view or package as the test describes it. Columns and subprograms are separate lists,
// each reached through its own list parameter.
struct DescribedObject {
  ub1 ptype = OCI_PTYPE_UNK;
  ub4 objid = 0;
  std::vector<Column> columns;
  std::vector<std::pair<std::string, ub1>> subprograms;
};

// objects and failures are keyed by dictionary_name(), so the scripting calls and OCIDescribeAny
// must both fold the name that way.
struct DescribeModel {
  std::map<std::string, DescribedObject> objects;
  std::string last;  // the object described last, for describe_column()
  std::map<std::string, Diag> failures;
};

DescribeModel& described() {
  static auto* m = new DescribeModel;
  return *m;
}

}  // namespace

void vyr::oci::scripted::discard_described() {
  DescribeModel& dm = described();
  dm.objects.clear();
  dm.last.clear();
  dm.failures.clear();
}

namespace {

// What a description's parameter stands for.
enum class DescRole { kObject, kColumns, kSubprograms, kColumn, kSubprogram };
// Derives from OCIParam and has the same handle type, so a column of a description can be read by
// the same code in OCIAttrGet as a column of a statement. desc_params() tells the two apart.
struct DescParam : OCIParam {
  DescRole role = DescRole::kObject;
  const DescribedObject* object = nullptr;
  OCIDescribe* owner = nullptr;
  ub1 ptype = 0;
};

}  // namespace

// Holds a copy of the object, so the test may change or drop the scripted one while the driver
// still reads this description. The parameters point into that copy and end with the handle or
// with the next description.
struct OCIDescribe : Handle {
  DescribedObject object;
  std::vector<std::unique_ptr<DescParam>> params;
  bool done = false;
};

namespace {

// The addresses of all live parameters of descriptions. A handle is looked up here before it is
// cast to DescParam, because its type alone does not tell.
std::set<const void*>& desc_params() {
  static auto* s = new std::set<const void*>;
  return *s;
}

// Makes a parameter that lives as long as the description. Each read of the object, of a list or
// of an element makes a new one; they are not added to the handle count.
DescParam* new_param(OCIDescribe* d, DescRole role) {
  d->params.push_back(std::make_unique<DescParam>());
  DescParam* p = d->params.back().get();
  p->type = OCI_DTYPE_PARAM;
  p->role = role;
  p->object = &d->object;
  p->owner = d;
  desc_params().insert(p);
  return p;
}

}  // namespace

Handle* describe_handle_new() { return new OCIDescribe; }

bool describe_handle_free(Handle* h) {
  auto* d = static_cast<OCIDescribe*>(h);
  // Must come before the delete: a later statement parameter could get one of these addresses and
  // would be taken for part of a description.
  for (const auto& p : d->params) desc_params().erase(p.get());
  delete d;
  return true;
}

bool describe_attr_get(const Handle* h, void* attributep, ub4* sizep, ub4 attrtype, OCIError* errhp, sword* rc) {
  if (h->type == OCI_HTYPE_DESCRIBE) {
    auto* d = const_cast<OCIDescribe*>(static_cast<const OCIDescribe*>(h));
    if (attrtype != OCI_ATTR_PARAM) return false;
    // Nothing can be read until an OCIDescribeAny has succeeded, nor after one that failed.
    if (!d->done) {
      *rc = fail(errhp, 24328, "illegal attribute value");
      return true;
    }
    *static_cast<OCIParam**>(attributep) = new_param(d, DescRole::kObject);
    *rc = OCI_SUCCESS;
    return true;
  }
  if (h->type != OCI_DTYPE_PARAM || !desc_params().count(h)) return false;
  const auto* p = static_cast<const DescParam*>(h);
  OCIDescribe* d = p->owner;
  *rc = OCI_SUCCESS;
  switch (attrtype) {
    case OCI_ATTR_PTYPE:
      // A parameter whose role does not have the attribute answers false, so OCIAttrGet goes on to
      // its own attributes and reports the ones it does not know.
      if (p->role != DescRole::kObject && p->role != DescRole::kSubprogram) return false;
      *static_cast<ub1*>(attributep) = p->role == DescRole::kObject ? p->object->ptype : p->ptype;
      return true;
    case OCI_ATTR_OBJID:
      if (p->role != DescRole::kObject) return false;
      *static_cast<ub4*>(attributep) = p->object->objid;
      return true;
    case OCI_ATTR_NUM_COLS:
      if (p->role != DescRole::kObject) return false;
      *static_cast<ub2*>(attributep) = ub2(p->object->columns.size());
      return true;
    case OCI_ATTR_LIST_COLUMNS:
    case OCI_ATTR_LIST_SUBPROGRAMS:
      if (p->role != DescRole::kObject) return false;
      *static_cast<OCIParam**>(attributep) =
          new_param(d, attrtype == OCI_ATTR_LIST_COLUMNS ? DescRole::kColumns : DescRole::kSubprograms);
      return true;
    case OCI_ATTR_NUM_PARAMS:
      if (p->role != DescRole::kColumns && p->role != DescRole::kSubprograms) return false;
      *static_cast<ub2*>(attributep) =
          ub2(p->role == DescRole::kColumns ? p->object->columns.size() : p->object->subprograms.size());
      return true;
    case OCI_ATTR_NAME:
      if (p->role != DescRole::kSubprogram) return false;  // a column's name is its column's
      *rc = put_text(p->column.name, nullptr, attributep, sizep);
      return true;
  }
  return false;
}

// Takes element pos, counted from 1, out of a list of columns or subprograms; a parameter of
// another role is refused. The element belongs to the same describe handle as its list.
sword describe_param_get(const void* list, OCIError* errhp, void** parmdpp, ub4 pos) {
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  if (!list || !parmdpp || !desc_params().count(list)) return OCI_INVALID_HANDLE;
  const auto* l = static_cast<const DescParam*>(list);
  if (l->role != DescRole::kColumns && l->role != DescRole::kSubprograms) return OCI_INVALID_HANDLE;
  const DescribedObject& o = *l->object;
  const size_t n = l->role == DescRole::kColumns ? o.columns.size() : o.subprograms.size();
  if (pos == 0 || pos > n) return fail(errhp, 24334, "no descriptor for this position");
  DescParam* p = new_param(l->owner, l->role == DescRole::kColumns ? DescRole::kColumn : DescRole::kSubprogram);
  if (l->role == DescRole::kColumns) {
    p->column = o.columns[pos - 1];
  } else {
    p->column.name = o.subprograms[pos - 1].first;
    p->ptype = o.subprograms[pos - 1].second;
  }
  *parmdpp = p;
  return OCI_SUCCESS;
}

// An object's name as the dictionary resolves it: each unquoted part in upper case, a
// quoted one as written.
namespace {
std::string dictionary_name(const std::string& name) {
  std::string out;
  bool quoted = false;
  // app."Mixed" becomes APP."Mixed". The quotes stay in the key, so "APP" in quotes and APP
  // without them are two different keys.
  for (char ch : name) {
    if (ch == '"') quoted = !quoted;
    out += quoted ? ch : char(std::toupper(static_cast<unsigned char>(ch)));
  }
  return out;
}
}  // namespace

sword OCIDescribeAny(OCISvcCtx* svchp, OCIError* errhp, void* objptr, ub4 objnm_len, ub1 objptr_typ, ub1, ub1 objtyp,
                     OCIDescribe* dschp) {
  if (!dschp || dschp->type != OCI_HTYPE_DESCRIBE || !objptr) return OCI_INVALID_HANDLE;
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  SessionModel* m = nullptr;
  if (sword rc = check_session(svchp, errhp, &m); rc != OCI_SUCCESS) return rc;
  if (objptr_typ != OCI_OTYPE_NAME) fault("OCIDescribeAny of an object not given by name");
  const std::string name = dictionary_name(from_utf16(objptr, objnm_len));
  DescribeModel& dm = described();
  // The previous description ends here, before anything is known about the new one. Its parameters
  // are invalid afterwards even if the object is not found.
  for (const auto& p : dschp->params) desc_params().erase(p.get());
  dschp->params.clear();
  dschp->done = false;
  if (auto it = dm.failures.find(name); it != dm.failures.end()) {
    const Diag why = it->second;
    // A scripted failure is used once, so describing the same name again finds the object.
    dm.failures.erase(it);
    return fail(errhp, why);
  }
  auto it = dm.objects.find(name);
  if (it == dm.objects.end()) return fail(errhp, 4043, "object " + name + " does not exist");
  // Asked for as another kind of object it counts as not existing; OCI_PTYPE_UNK accepts any kind.
  if (objtyp != OCI_PTYPE_UNK && objtyp != it->second.ptype)
    return fail(errhp, 4043, "object " + name + " does not exist");
  dschp->object = it->second;
  dschp->done = true;
  return OCI_SUCCESS;
}

namespace vyr::oci {

void ScriptedOci::describe_object(const char* name, int ptype, unsigned objid) {
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  DescribedObject& o = described().objects[dictionary_name(name)];
  // Describing a name again starts afresh, without the columns and subprograms it had. The calls
  // for columns and subprograms that follow add to this object.
  o = DescribedObject{};
  o.ptype = ub1(ptype);
  o.objid = objid;
  described().last = dictionary_name(name);
}

void ScriptedOci::describe_column(const char* name, int type, int size, int precision, int scale, bool nullable) {
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  auto it = described().objects.find(described().last);
  if (it == described().objects.end()) return ::fault("describe_column before describe_object");
  Column c;
  c.name = name;
  c.type = type;
  c.size = size;
  c.precision = precision;
  c.scale = scale;
  c.nullable = nullable;
  it->second.columns.push_back(c);
}

void ScriptedOci::describe_column_object(const char* type_name, const char* schema) {
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  auto it = described().objects.find(described().last);
  if (it == described().objects.end() || it->second.columns.empty())
    return ::fault("describe_column_object before describe_column");
  it->second.columns.back().type_name = type_name;
  it->second.columns.back().type_schema = schema;
}

void ScriptedOci::describe_column_form(int form) {
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  auto it = described().objects.find(described().last);
  if (it == described().objects.end() || it->second.columns.empty())
    return ::fault("describe_column_form before describe_column");
  it->second.columns.back().form = form;
}

void ScriptedOci::describe_subprogram(const char* name, int ptype) {
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  auto it = described().objects.find(described().last);
  if (it == described().objects.end()) return ::fault("describe_subprogram before describe_object");
  it->second.subprograms.emplace_back(name, ub1(ptype));
}

void ScriptedOci::describe_fails_next(const char* name, int code, const char* message) {
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  // Needs no describe_object() before it, as failures are looked at before the objects.
  described().failures[dictionary_name(name)] = Diag{code, message};
}

void ScriptedOci::describe_dropped(const char* name) {
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  described().objects.erase(dictionary_name(name));
}

}  // namespace vyr::oci

// DOM documents: an XMLTYPE object of the statement model whose value is its text. A
// load checks that the text is well-formed XML (Xerces, no DTD or external entity read).
namespace {

bool well_formed(const char* text, size_t length) {
  using namespace XERCES_CPP_NAMESPACE;
  // Xerces must be initialised before any parser is made; the static does it once per process,
  // also when threads meet here.
  static const bool ready = [] {
    XMLPlatformUtils::Initialize();
    return true;
  }();
  (void)ready;
  try {
    // Checks the form alone: no validation, no namespaces, and neither a DTD nor an external
    // entity is fetched, so a document can't make the test read files or the network.
    SAXParser parser;
    parser.setValidationScheme(SAXParser::Val_Never);
    parser.setDoNamespaces(false);
    parser.setLoadExternalDTD(false);
    parser.setDisableDefaultEntityResolution(true);
    MemBufInputSource in(reinterpret_cast<const XMLByte*>(text), XMLSize_t(length), "xmltype");
    parser.parse(in);
    // A broken document shows up as an exception or as a counted error; either one gives false.
    return parser.getErrorCount() == 0;
  } catch (...) {
    return false;
  }
}

// What a DOM keeps of a document's bytes: its characters, here as UTF-8, read in the
// encoding its declaration names; the declaration (and a byte-order mark) is not part
// of the tree, and a save writes none. False when the encoding is unknown.
bool dom_characters(const char* text, size_t length, std::string* out) {
  using namespace XERCES_CPP_NAMESPACE;
  std::string doc(text, length);
  // The byte-order mark goes first, as the declaration is looked for at the very start of the
  // text.
  if (doc.rfind("\xEF\xBB\xBF", 0) == 0) doc.erase(0, 3);
  std::string encoding;
  if (doc.rfind("<?xml", 0) == 0) {
    const size_t end = doc.find("?>");
    if (end == std::string::npos) return false;
    const std::string decl = doc.substr(0, end);
    if (const size_t at = decl.find("encoding"); at != std::string::npos) {
      const size_t quote = decl.find_first_of("'\"", at);
      // The value may stand in single or double quotes and ends at the same kind that opened it.
      const size_t close = quote == std::string::npos ? std::string::npos : decl.find(decl[quote], quote + 1);
      if (close == std::string::npos) return false;
      encoding = decl.substr(quote + 1, close - quote - 1);
    }
    doc.erase(0, end + 2);
  }
  std::string upper = encoding;
  for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  // No declaration, or one without an encoding, means UTF-8, the default of XML; the bytes are
  // then taken over unchanged.
  if (upper.empty() || upper == "UTF-8" || upper == "UTF8") {
    *out = std::move(doc);
    return true;
  }
  XMLTransService::Codes code = XMLTransService::Ok;
  // Widens the name character by character, which suits encoding names, as they are plain ASCII.
  std::u16string name(encoding.begin(), encoding.end());
  std::unique_ptr<XMLTranscoder> t(XMLPlatformUtils::fgTransService->makeNewTranscoderFor(
      reinterpret_cast<const XMLCh*>(name.c_str()), code, 16 * 1024));
  if (!t || code != XMLTransService::Ok) return false;
  std::u16string wide;
  std::vector<XMLCh> chunk(16 * 1024);
  std::vector<unsigned char> sizes(chunk.size());
  // Goes through the document in chunks of up to 16 * 1024 characters. eaten tells how many bytes
  // a round used, which differs from the characters made in an encoding of several bytes.
  for (XMLSize_t at = 0; at < doc.size();) {
    XMLSize_t eaten = 0;
    const XMLSize_t made = t->transcodeFrom(reinterpret_cast<const XMLByte*>(doc.data()) + at, doc.size() - at,
                                            chunk.data(), chunk.size(), eaten, sizes.data());
    // No progress means bytes that can't be read, such as a character cut off at the end; without
    // this the loop would not end.
    if (eaten == 0) return false;
    wide.append(reinterpret_cast<const char16_t*>(chunk.data()), made);
    at += eaten;
  }
  *out = vyr::core::utf16_to_utf8(wide);
  return true;
}

struct DomProps {
  const void* buffer = nullptr;
  ub4 length = 0;
  std::string encoding;
};

// Reads pairs of a name and a value up to a null name. The type of each value follows from its
// name, so a known property with no effect still has to be read over. After an unknown one the
// list can't be read any further, and what was found so far is returned.
DomProps dom_props(va_list ap) {
  DomProps p;
  while (const char* name = va_arg(ap, const char*)) {
    const std::string n = name;
    if (n == "buffer") p.buffer = va_arg(ap, const void*);
    else if (n == "buffer_length") p.length = va_arg(ap, ub4);
    else if (n == "output_encoding") p.encoding = va_arg(ap, const char*);
    else if (n == "validate" || n == "indent_step") (void)va_arg(ap, int);
    else {
      fault("a DOM property the scripted client does not know: " + n);
      break;
    }
  }
  return p;
}

}  // namespace

extern "C" {

xmldocnode* XmlLoadDom(xmlctx* xctx, xmlerr* err, ...) {
  Script& s = script();
  std::lock_guard<std::recursive_mutex> lock(s.mu);
  va_list ap;
  va_start(ap, err);
  const DomProps p = dom_props(ap);
  va_end(ap);
  if (err) *err = 0;
  if (!xctx || !p.buffer) {
    fault(!xctx ? "XmlLoadDom without an XML context" : "XmlLoadDom of something other than a buffer and its length");
    if (err) *err = 1;
    return nullptr;
  }
  const char* text = static_cast<const char*>(p.buffer);
  std::string characters;
  // Form first, then characters: the characters are taken out of text already known to be
  // well-formed.
  if (!well_formed(text, p.length) || !dom_characters(text, p.length, &characters)) {
    if (err) *err = 200;  // not well-formed
    return nullptr;
  }
  s.objects.push_back(std::make_unique<ScriptedObject>());
  ScriptedObject* o = s.objects.back().get();
  o->type = "SYS.XMLTYPE";
  o->value = std::move(characters);
  // Counts as live until XmlFreeDocument takes it out; xml_documents_live() is the size of this
  // set.
  s.dom_loaded.insert(o);
  // The node handed out is the object itself, so the same pointer can be bound as an XMLTYPE value
  // and is recognised by its magic.
  return reinterpret_cast<xmldocnode*>(o);
}

ub4 XmlSaveDom(xmlctx* xctx, xmlerr* err, xmldocnode* doc, ...) {
  Script& s = script();
  std::lock_guard<std::recursive_mutex> lock(s.mu);
  va_list ap;
  va_start(ap, doc);
  const DomProps p = dom_props(ap);
  va_end(ap);
  if (err) *err = 0;
  auto* o = reinterpret_cast<ScriptedObject*>(doc);
  if (!xctx || !is_object(o) || o->ind == -1) {
    if (err) *err = 1;
    return 0;
  }
  if (!p.encoding.empty() && p.encoding != "UTF-8") fault("a DOM saved as " + p.encoding + ", not UTF-8");
  // Without a buffer it answers the size needed, so a driver calls it twice: once for the size and
  // once with a buffer of at least that many bytes. No terminator is written or counted.
  if (!p.buffer) return ub4(o->value.size());
  if (p.length < o->value.size()) {
    if (err) *err = 2;  // the buffer is too small
    return 0;
  }
  std::memcpy(const_cast<void*>(p.buffer), o->value.data(), o->value.size());
  return ub4(o->value.size());
}

void XmlFreeDocument(xmlctx* xctx, xmldocnode* doc) {
  Script& s = script();
  std::lock_guard<std::recursive_mutex> lock(s.mu);
  auto* o = reinterpret_cast<ScriptedObject*>(doc);
  // Freed once: a second free, or a document XmlLoadDom did not make, is the caller's fault.
  if (xctx && s.dom_owned.count(o)) return fault("XmlFreeDocument of the metadata of a fetched object, which goes with it");
  if (!xctx || !is_object(o) || !s.dom_loaded.erase(o)) return fault("XmlFreeDocument of something not an XML document");
  // The object itself stays in Script::objects, emptied and marked NULL, so a pointer still held
  // by the driver shows as NULL. With the erase above, a second free is reported as a fault.
  ++s.dom_freed;
  o->ind = -1;
  o->value.clear();
}

}  // extern "C"

namespace vyr::oci::scripted {

// For a document that is part of a fetched object. It goes into both sets: dom_loaded lets it be
// read like any other, dom_owned keeps the driver from freeing it alone. The object model ends it
// with free_owned_document(). Text that is not well-formed gives a null pointer.
void* owned_document(const std::string& text) {
  Script& s = script();
  std::lock_guard<std::recursive_mutex> lock(s.mu);
  std::string characters;
  if (!well_formed(text.data(), text.size()) || !dom_characters(text.data(), text.size(), &characters)) return nullptr;
  s.objects.push_back(std::make_unique<ScriptedObject>());
  ScriptedObject* o = s.objects.back().get();
  o->type = "SYS.XMLTYPE";
  o->value = std::move(characters);
  s.dom_loaded.insert(o);
  s.dom_owned.insert(o);
  return o;
}

// A binary LOB inside an object. It is not added to the handle count, as the driver does not free
// it itself; its owner must use free_owned_lob().
void* owned_lob(const std::string& bytes) {
  auto* loc = new OCILobLocator;
  loc->type = OCI_DTYPE_LOB;
  loc->content = bytes;
  loc->empty = bytes.empty();
  return loc;
}

void free_owned_lob(const void* locator) { delete static_cast<const OCILobLocator*>(locator); }

void free_owned_document(const void* doc) {
  Script& s = script();
  std::lock_guard<std::recursive_mutex> lock(s.mu);
  auto* o = static_cast<const ScriptedObject*>(doc);
  // A document that is not owned is left as it is, so calling this twice or with some other
  // pointer has no effect.
  if (!s.dom_owned.erase(o)) return;
  s.dom_loaded.erase(o);
  ++s.dom_freed;
  auto* mine = const_cast<ScriptedObject*>(o);
  mine->ind = -1;
  mine->value.clear();
}

bool dom_text(const void* doc, std::string* text) {
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  auto* o = static_cast<const ScriptedObject*>(doc);
  // Reads live documents alone: once freed, a document is out of the set and gives false, even
  // though its object still exists.
  if (!is_object(o) || !script().dom_loaded.count(o)) return false;
  *text = o->value;
  return true;
}

}  // namespace vyr::oci::scripted

namespace vyr::oci {

int ScriptedOci::xml_documents_live() const {
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  // Includes documents owned by fetched objects and XMLTYPE values filled by a fetch, so these
  // have to be freed as well before the number returns to its start.
  return int(script().dom_loaded.size());
}

int ScriptedOci::xml_documents_freed() const {
  std::lock_guard<std::recursive_mutex> lock(script().mu);
  // Counts both ways of freeing, by the driver and with the owning object. drop() does not reset
  // it, so a test compares it with an earlier value.
  return script().dom_freed;
}

}  // namespace vyr::oci
