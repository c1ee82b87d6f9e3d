// The scripted Oracle client: the OCI calls of vyr/oci/oci.h answering from a script.
// A test names the statements it expects, in order, with the values each execution must
// bind (by name or position, with type and size), the defines and array sizes, and the
// rows, ORA- errors and warnings to answer; any statement it did not expect, placeholder
// left unbound, bound value not named and expectation left unused is a fault the test
// checks (faults(), and reset() fails the test with what was left).
//
// Each session begun has a small model (its number, user, current schema, proxy user,
// whether a transaction is open) that ends with the session: a new session starts empty,
// so a test sees what a reconnect has to set again. A session lost by number answers
// every later call with its error, as a broken connection does. Pipes and user locks
// belong to the scripted instance, so that one session sees what another left.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "vyr/oci/oci.h"
#include "vyr/types.h"

namespace vyr::oci {

struct ScriptedCounts {
  int environments = 0;  // OCIEnvNlsCreate
  int attaches = 0;      // OCIServerAttach
  int detaches = 0;
  int sessions = 0;      // OCISessionBegin that succeeded
  int session_ends = 0;
  int commits = 0;       // OCITransCommit, and executions that commit on success
  int rollbacks = 0;
  int executes = 0;      // OCIStmtExecute
  int breaks = 0;        // OCIBreak
  int resets = 0;        // OCIReset
  int handles = 0;       // handles allocated and not yet freed
};

// One execution as a package answering it sees it: the session it runs on, the values
// bound (by upper-case key, ":PIPE_NAME" or "#2", as binds() names values) and the OUT
// values it gives (as output() names them).
struct VYR_EXPORT ScriptedCall {
  int session = 0;
  std::string sql;  // the statement's text
  std::map<std::string, std::string> bound;
  // Every row of an array execution, the first as `bound` has it.
  std::vector<std::map<std::string, std::string>> bound_rows;
  std::map<std::string, std::string> outputs;
  // A modelled query's rows for this execution ("<null>" for a NULL).
  std::vector<std::vector<std::string>> rows;
  // A modelled change's OCI_ATTR_ROW_COUNT (-1 leaves the statement's own).
  long row_count = -1;
  // A modelled statement's failure: the ORA- code (0 none) and text its execution
  // answers, as a missing table's ORA-942.
  int error = 0;
  std::string error_message;
  // The execution only describes the statement: its rows and OUT values are not read.
  bool describe_only = false;
  // A modelled statement's values returned into a dynamic bind (RETURNING ... INTO), by
  // upper-case key (":ROW_ID"): one list an iteration.
  std::map<std::string, std::vector<std::vector<std::string>>> returning;
  // Told the bytes a locator holds after each write into it, when the locator was filled
  // from column `column` (0 the first) of row `row` of `rows`: a model keeps what the
  // client writes into the LOBs it selects.
  std::map<std::pair<size_t, size_t>, std::function<void(const std::string& bytes)>> lob_written;
  // The same for a BLOB returned into a dynamic bind: by the bind's key and the value's
  // place (0 the first) among those `returning` gives it.
  std::map<std::pair<std::string, size_t>, std::function<void(const std::string& bytes)>> returned_written;
  std::string value(const char* bind) const;  // empty when not bound
  void output(const char* bind, const std::string& value);
};

class VYR_EXPORT ScriptedOci {
 public:
  ScriptedOci();
  ~ScriptedOci();

  // A new script: what the test left unchecked (faults, expectations never used) fails
  // the running test at the caller's line, with what was dropped; then counters, logs,
  // expectations and what the script set up for the case (the absent objects, models,
  // described objects and scripted failures below) start again. Sessions stay as they
  // are.
  void reset(const char* file = __builtin_FILE(), int line = __builtin_LINE());
  // The same, the faults the test expects named: each fault must hold one of the texts
  // and each text be held by a fault, else the test fails with what differs. A fault is
  // a line of faults() with the indented lines that follow it. discard() with no text
  // expects none, as reset() does.
  void discard(const std::vector<std::string>& expected_faults = {}, const char* file = __builtin_FILE(),
               int line = __builtin_LINE());
  // A statement that no expectation names and whose text starts with `prefix` touches an
  // object the scripted database lacks: it prepares, its binds go unchecked, and its
  // execution fails with this ORA- code (942, say), as the DBMS answers. Kept until
  // discard().
  void absent_object(const char* prefix, int code, const char* message);

  // A small model of the scripted database's tables: a statement that no expectation
  // names and `matches` accepts (giving a query's result columns, read as texts) is
  // answered by `fn` at each execution, its rows and OUT values as fn gives them; its
  // binds are the model's to read. Kept until discard(); the grammar check still sees
  // the text. A column named "NAME NUMBER(p,s)", "NAME VARCHAR2(n)", "NAME NVARCHAR2(n)",
  // "NAME CHAR(n)", "NAME DATE", "NAME BLOB" (a row's value the LOB's bytes), "NAME LONG RAW" (its bytes), "NAME CLOB"
  // or "NAME NCLOB" (its text), "NAME SDO_GEOMETRY" or "NAME SDO_DIM_ARRAY" (MDSYS's object
  // types, a row's value the object's text), "NAME XMLTYPE" (SYS's, a row's value the
  // document's text) describes as that type, with " NOT NULL"
  // after it as a column that takes no NULL.
  // With `describes` the model is also asked when a statement is only described
  // (describe_only set; its binds are not there yet), so that it may refuse it.
  void model(std::function<bool(const std::string& sql, std::vector<std::string>* columns)> matches,
             std::function<void(ScriptedCall&)> fn, bool describes = false);
  // Told of every end of a session's transaction, as transactions() logs it (a commit,
  // a rollback, a DDL statement's commit, an execution that commits on success), so that
  // a model keeps or undoes what the transaction changed. Kept until discard().
  void transaction_ends(std::function<void(int session, bool commit)> fn);

  // The next statement prepared must be exactly this text (UTF-8).
  void expect(const char* sql);
  // A result column of the last expected statement, in order: name, external type
  // (OCI_ATTR_DATA_TYPE), size, precision, scale, nullable. Without any a query has as
  // many VARCHAR2 columns of 4,000 bytes as a row has values.
  void column(const char* name, int type, int size, int precision = 0, int scale = 0, bool nullable = true);
  // The last column's object type and the schema that owns it (OCI_ATTR_TYPE_NAME and
  // OCI_ATTR_SCHEMA_NAME), and its character-set form (1 database, 2 national).
  void column_object(const char* type_name, const char* schema);
  void column_form(int form);
  // A LOB the DBMS hands back, as a fetch fills a locator: bytes of a binary LOB, or
  // UTF-8 text of a character LOB (read as UTF-16, in characters). The caller frees it
  // with OCIDescriptorFree(.., OCI_DTYPE_LOB).
  void* lob_locator(const std::string& content, bool character = false);
  // The n-th piece read (1 the first) of the LOB made last fails with this ORA- code.
  void lob_read_fails(int piece, int code, const char* message);
  // The next OCILobArrayRead fails with this ORA- code.
  void lob_array_read_fails(int code, const char* message);
  // The next OCILobWrite fails with this ORA- code; the bytes of every write since the
  // reset, in order. A BLOB returned into a dynamic bind (type 113) is handed to the
  // locator the out-callback gives, its value the LOB's bytes.
  void lob_write_fails(int code, const char* message);
  std::vector<std::string> lob_writes() const;
  // The n-th piece read (1 the first) of the LOB that column `column` (0 the first) of
  // the last row given fetches into a locator fails with this ORA- code.
  void row_lob_read_fails(size_t column, int piece, int code, const char* message);
  // A result row; a null value is NULL.
  void row(const std::vector<const char*>& values);
  // The value of column `column` (0 the first) of the last row given, as bytes that may
  // hold zeros (a RAW or LONG RAW value).
  void row_bytes(size_t column, const std::string& bytes);
  // OCI_ATTR_ROW_COUNT after an execution of a change.
  void row_count(long rows);
  // The last expected statement fails at execute (or at prepare) with this ORA- code.
  void fail(int code, const char* message);
  void fail_prepare(int code, const char* message);
  // Only the n-th execution (1 the first) of the last expected statement fails; the
  // others succeed: one failing row of a statement run once a row.
  void fail_execution(int n, int code, const char* message);
  // The execution succeeds with a warning (OCI_SUCCESS_WITH_INFO and this record).
  void warn(int code, const char* message);
  // What each execution (each row of an array) must bind, in bind order, one entry a
  // placeholder: ":NAME <type>/<size>=<value>" for a bind by name (the name as bound),
  // "#<position> <type>/<size>=<value>" by position; "<null>" for a null indicator;
  // texts as UTF-8, numbers in decimal, RAW as hex (a bound BLOB locator as its LOB's
  // bytes, a CLOB's as its text), dates as "YYYY-MM-DD HH:MI:SS",
  // timestamps (type 180) as "YYYY-MM-DD HH:MI:SS.<nanoseconds, nine digits>".
  // A PL/SQL table bound to a block shows its elements in use as "[<v1>,<v2>,...]".
  // Call again for each further execution or array row. A statement that binds and whose
  // entry names none is a fault.
  void binds(const std::vector<std::string>& values);
  // What each define must be, in position order: "<position> <type>/<size>"; checked at
  // the first fetch (or at an execution that fetches).
  void defines(const std::vector<std::string>& values);
  // The iterations every execution must ask for, and the rows every fetch must ask for.
  void iterations(int n);
  void fetch_rows(int n);
  // What an execution writes into a variable bound by this name (":SQL_CODE", say) or
  // position ("#2"), as a PL/SQL block's OUT variable gets it; "<null>" sets the
  // indicator to -1.
  void output(const char* bind, const char* value);
  // Every piece of a value handed over (a bind at execution) or read (a define read in
  // pieces) by the last expected statement, in order: ":NAME <piece> <bytes>=<value>"
  // for a bind ("first", "next", "last" or "one"; the value as binds() names values),
  // "@<position> <piece> <bytes>" for a define (the bytes written). A piece not named is
  // a fault. binds() names a value handed in pieces by its whole.
  void pieces(const std::vector<std::string>& lines);
  // The values the execution returns into a dynamic bind (RETURNING ... INTO), for one
  // iteration; call again for each further iteration. A null value is NULL.
  void returning(const char* bind, const std::vector<const char*>& values);

  // Object values. A type descriptor by its name ("MDSYS.SDO_GEOMETRY"), the same for
  // the program's life; an object of it with its value as text (null: a NULL object),
  // which a bind of it shows as "MDSYS.SDO_GEOMETRY(<value>)" (a value may be given in
  // that form too, as a model hands back what was bound). A define of an object type
  // makes such objects of the row's values; object_value() reads one.
  const OCIType* type(const char* name);
  void* object(const char* type, const char* value);
  std::string object_value(const void* object) const;
  // Collections (MDSYS.SDO_DIM_ARRAY, MDSYS.SDO_ORDINATE_ARRAY, ...) are laid out for the
  // program as OCI lays them out: object() and a row's value give their elements as
  // "MDSYS.SDO_DIM_ELEMENT('X', -180, 180, 0.005), ..." or "1, 2, 3", and a bind of one
  // shows "MDSYS.SDO_DIM_ARRAY(<elements>)" in that form. The next OCITypeByName of the
  // name fails with this code (until discard()). objects_live() counts the collections and laid-out
  // objects made (by OCIObjectNew or a define) and not freed. MDSYS.SDO_GEOMETRY and
  // MDSYS.SDO_POINT_TYPE are laid out as well, as their C structures with the
  // collections as pointers and the indicator structure flattened (nine indicators of a
  // geometry): a value reads "2003, 8307, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 3),
  // MDSYS.SDO_ORDINATE_ARRAY(0, 0, 1, 1)", and its collections are freed with it.
  // MDSYS.SDO_GEORASTER is laid out too, its metadata a pointer to an XML document of
  // XmlLoadDom (shown as "SYS.XMLTYPE(<text>)"; objects_live() counts those documents).
  // VYR.ST_GEOMETRY is laid out too: thirteen NUMBERs and the points BLOB, which a row's
  // value gives as its bytes in quoted hex ("VYR.ST_GEOMETRY(8, 5, ..., 300001, '0A1B')").
  void type_fails_next(const char* name, int code, const char* message);
  // The element-info and ordinate arrays are VARRAYs of 1,048,576 elements: an append
  // past the bound fails with ORA-22165. collection_limit() lowers a type's bound (until
  // discard()) so that a test reaches it with a small value.
  void collection_limit(const char* type, size_t limit);
  int objects_live() const;
  // XML DB contexts made and not freed, and the duration the last one was made with (0
  // when it named none).
  int xml_contexts_live() const;
  // DOM documents loaded (XmlLoadDom) or fetched (a define of SYS.XMLTYPE) and not
  // freed, and documents freed in all. A loaded document keeps its characters as UTF-8,
  // read in the encoding its declaration names; the declaration is not kept.
  int xml_documents_live() const;
  int xml_documents_freed() const;
  // The value a LOB locator holds (bytes, or UTF-8 of a character LOB), and the
  // temporary LOBs made and not freed.
  std::string lob_content(const void* locator) const;
  int temporary_lobs_live() const;
  // The attributes set on a bind or define handle, in order: "form=2 csid=1000 max=400",
  // "prefetch=4000 length=1".
  std::string handle_attributes(const void* handle) const;
  // Schema objects OCIDescribeAny finds by their name as described ("GIS.ROADS"): a
  // table, view, type or package (OCI_PTYPE_*) with its object id; the columns of the
  // one described last (as column() names them) and the subprograms of a package
  // (OCI_PTYPE_PROC or OCI_PTYPE_FUNC). A name not described fails with ORA-4043; the
  // next description of a name can fail with another code. Kept until discard().
  void describe_object(const char* name, int ptype, unsigned objid);
  void describe_column(const char* name, int type, int size, int precision = 0, int scale = 0, bool nullable = true);
  // The object type and its schema of the column described last.
  void describe_column_object(const char* type_name, const char* schema);
  // The character-set form of the column described last (SQLCS_NCHAR: national).
  void describe_column_form(int form);
  void describe_subprogram(const char* name, int ptype);
  void describe_fails_next(const char* name, int code, const char* message);
  // An object described before and dropped since: its describe fails with ORA-4043 again.
  void describe_dropped(const char* name);
  int last_xml_duration() const;

  // The next `count` session begins fail with this ORA- code; a warning instead answers
  // OCI_SUCCESS_WITH_INFO and begins the session.
  void session_fails_next(int count, int code, const char* message);
  void session_warns_next(int code, const char* message);
  // The next `count` server attaches fail with this code.
  void attach_fails_next(int count, int code, const char* message);
  // The next `count` commits or rollbacks fail with this code.
  void end_fails_next(int count, int code, const char* message);
  // How many of those are still to fail.
  int ends_failing() const;
  // The next `count` session ends or server detaches fail with this code; the session
  // ends, the server detaches all the same.
  void session_end_fails_next(int count, int code, const char* message);
  void detach_fails_next(int count, int code, const char* message);
  // Session n (1 the first begun since the program started) is lost: every later call
  // on it fails with this code (3113, say) and its model forgets its proxy user, schema
  // and transaction.
  void lose_session(int n, int code, const char* message);
  // The number of the session begun last.
  int last_session() const;

  // The last expected statement is answered by a package: at each execution `fn` sees
  // the bound values and gives OUT values, over those output() named.
  void answer(std::function<void(ScriptedCall&)> fn);
  // The scripted instance's pipes (DBMS_PIPE) and user locks (DBMS_LOCK): its sessions
  // share them, resets keep them. A message is a list of values; receive takes the
  // oldest, false when the pipe is empty.
  void pipe_send(const std::string& pipe, const std::vector<std::string>& message);
  bool pipe_receive(const std::string& pipe, std::vector<std::string>* message);
  size_t pipe_messages(const std::string& pipe) const;
  void pipes_clear();
  // A request that does not wait: 0 granted, 1 held by another session (time-out), 4
  // already held by this one. A release: 0, or 4 when the session does not hold it. A
  // session's locks go when it ends or is lost.
  int lock_request(int session, const std::string& name);
  int lock_release(int session, const std::string& name);
  int lock_holder(const std::string& name) const;  // 0 when free
  // What the packages keep for one session between its calls; gone with the session.
  void package_set(int session, const std::string& key, const std::string& value);
  std::string package_get(int session, const std::string& key) const;

  ScriptedCounts counts() const;
  // The last session begin: its user, password, connect string, credentials and mode,
  // the proxy client, the client identifier and roles set before it.
  std::string last_user() const;
  std::string last_password() const;
  std::string last_dblink() const;
  unsigned last_credentials() const;
  unsigned last_mode() const;
  std::string last_client_identifier() const;
  // The session touched last: "session=<n>;user=..;schema=..;proxy=..;transaction=open|none".
  std::string session() const;
  // Every statement prepared since the reset, one a line.
  std::string statements() const;
  // Every statement text prepared since the program started, resets included.
  std::string seen_statements() const;
  // Those prepared since *mark (0: the program's start), which then marks the end: what
  // a check of each case reads once.
  std::string seen_statements_since(size_t* mark) const;
  // A line per execution row since the reset: the binds as binds() names them, joined
  // by "; ".
  std::string params_log() const;
  // Every piece handed over or read since the reset, as pieces() names them.
  std::string pieces_log() const;
  // "commit <n>;", "rollback <n>;" or "ddl-commit <n>;" for every end of a transaction
  // since the reset, with the session's number: a DDL statement commits what came
  // before it.
  std::string transactions() const;
  // Unexpected statements, unbound placeholders, unused expectations, bound values and
  // defines other than those named; empty when clean.
  std::string faults() const;

 private:
  // Drops the script, what the test left unchecked included.
  void drop();
};

}  // namespace vyr::oci
