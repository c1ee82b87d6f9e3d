// The edit functions, rules and drop texts of a multiversioned view. Each function applies
// one edited row of the view: inside an edit session on a version ("old-style") to the
// adds and deletes tables in the session's state; editing DEFAULT directly ("new-style")
// to the base table while DEFAULT is at state 0 and no later version changed the row, to
// the delta tables otherwise; an archived table's history rows follow DEFAULT edits. The
// state-only variant always edits in the state the session's version points to.
//
// Every name in the texts is quoted or checked; the functions run with their creator's
// rights and a pinned search path (the session's own temporary tables stay visible).
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "statement/pg_connection.h"
#include "versioning/pg_delta_sql.h"
#include "connection/pg_instance.h"
#include "versioning/pg_mv_view.h"
#include "statement/pg_names.h"
#include "catalog/pg_systab_util.h"
#include "connection/pg_text.h"
#include "vyr/archive_record.h"
#include "vyr/backend_api.h"
#include "vyr/column_reginfo.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace vyr::pg {
namespace {

// This object_flags bit selects the state-only functions in S_mv_edit_check_registration, and it
// also makes setup skip the history look-up.
constexpr int32_t kRegStateOnly = 0x10000;
constexpr int32_t kColumnTypeRaster = 9;
// This flag matters only together with the raster type above: a column that has both makes the
// whole registration unsupported for view editing.
constexpr int32_t kColumnNotViewEditable = 0x80000;

// A null pointer becomes an empty string, so callers can test for a missing name with empty().
std::string narrow_mv_text(const VYRWCHAR* w) {
  std::string s;
  if (w) s = vyr::core::narrow(w);
  return s;
}

// The cast to unsigned char is required because std::tolower has undefined behaviour for negative
// values, which bytes above 127 become where char is signed.
std::string lower_mv_text(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Decides whether a name survives PostgreSQL's folding of unquoted identifiers unchanged.
// "shape_2" passes; "Shape", "2nd" and an empty name do not. The limit of 60 leaves room for the
// two-character parameter prefix within PostgreSQL's default limit of 63 bytes.
bool plain_lower_identifier(const std::string& s) {
  if (s.empty() || s.size() > 60) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    const bool ok = (c >= 'a' && c <= 'z') || c == '_' || (i > 0 && c >= '0' && c <= '9');
    if (!ok) return false;
  }
  return true;
}

// A text of one SQL literal.
std::string mv_literal(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    // A quote inside the literal is doubled, so O'Neil becomes 'O''Neil'.
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

// Everything one generation needs, worked out once.
struct MvText {
  DB_INSTANCE* inst = nullptr;
  const DB_REGINFO* r = nullptr;
  // The order of this list fixes the order of function parameters, rule arguments, column lists
  // and value lists, so each loop over it must keep that order.
  std::vector<std::string> cols;  // catalogue names
  // Zero is also a valid position, so these mean nothing until setup has found both columns.
  size_t rowid = 0, state = 0;    // positions in cols
  DeltaNames n;
  std::string owner_q, view;      // quoted owner, quoted owner.view
  std::string fn, fn_bare;        // qualified and bare function name
  std::string admin;              // quoted admin schema
  std::string admin_user;         // the admin user, as a literal's content
  std::string states, versions, lineages;
  // Names of the routines that hand out and take back row ids for this table; the hist_ pair below
  // does the same for the history table's own row ids.
  std::string get_ids, return_ids;
  bool archived = false;
  // History table of an archived table.
  std::string hist, hist_rowid, hist_from, hist_to, hist_get_ids, hist_return_ids;
  // The history table's columns in the order db_delta_column_names gave them; history_insert
  // writes a value for each one.
  std::vector<std::string> hist_cols;

  std::string col(size_t i) const { return db_quote_identifier(cols[i]); }
  // A parameter of the function: the prefix and the column, unquoted when the column is
  // a plain lower-case name (every reference folds the same way), quoted otherwise.
  static std::string param(const char* prefix, const std::string& c) {
    // The prefix also keeps a column named like an SQL keyword usable without quotes: "order"
    // becomes N_order. A column "Shape" gives "N_Shape" with quotes, in the parameter list and in
    // the body alike.
    return plain_lower_identifier(c) ? prefix + c : db_quote_identifier(prefix + c);
  }
  std::string N(size_t i) const { return param("N_", cols[i]); }
  std::string O(size_t i) const { return param("O_", cols[i]); }
  // The type is taken from the adds table because that table also has the state column. PostgreSQL
  // resolves %TYPE when the CREATE or DROP statement runs, so the signature holds the actual type
  // and does not follow a later change of the column.
  std::string type(size_t i) const { return n.adds + "." + col(i) + "%TYPE"; }
  // The routine name stays unquoted, so PostgreSQL folds it: VYR_get_current_state calls
  // vyr_get_current_state in the admin schema.
  std::string routine(const char* name) const { return admin + "." + name; }
};

// Appends the pieces as one call: with pretty printing on, one more line break after it.
int add(SQL_STRING* s, std::initializer_list<std::string> pieces) {
  // The first append that fails ends the call, which leaves the text cut off at that piece. A text
  // may be used only when the whole generation returned 0.
  for (const std::string& p : pieces)
    if (int rc = db_sql_string_append(s, p.c_str())) return rc;
  return s->pretty ? db_sql_string_append(s, "\n") : 0;
}

// ADD and TRY return from the function they stand in as soon as a step fails, so they fit only
// functions that return an int code. The do-while wrapper makes each use a single statement.
#define ADD(s, ...)                               \
  do {                                            \
    if (int rc_ = add(s, {__VA_ARGS__})) return rc_; \
  } while (0)
// Unlike ADD, this ends the line even when pretty printing is off. Generated "--" comments depend
// on that, since without the line break they would swallow the code after them.
#define LINE(s, text) ADD(s, std::string(text) + "\n")
#define TRY(expr)                    \
  do {                               \
    if (int rc_ = (expr)) return rc_; \
  } while (0)

// ---- parameter lists ----

std::string insert_params(const MvText& t) {
  std::string out;
  for (size_t i = 0; i < t.cols.size(); ++i) {
    // The state is no parameter of an insert, because the function itself works out which state
    // the row goes to. Columns objectid, name, vyr_state_id give the parameters N_objectid and
    // N_name.
    if (i == t.state) continue;
    if (!out.empty()) out += ", ";
    out += t.N(i) + " " + t.type(i);
  }
  return out;
}

// A delete needs only the identity of the row copy, its row id and its state. Both come in
// catalogue order, whichever is first, and old_row_rule_args must pass them in the same order.
std::string delete_params(const MvText& t) {
  std::string out;
  for (size_t i = 0; i < t.cols.size(); ++i) {
    if (i != t.rowid && i != t.state) continue;
    if (!out.empty()) out += ", ";
    out += t.O(i) + " " + t.type(i);
  }
  return out;
}

// The state is passed only as the old value and the row id as new then old; other columns pass
// only the new value. Columns objectid, name, vyr_state_id give N_objectid, O_objectid, N_name,
// O_vyr_state_id, which is the order update_rule_args has to match.
std::string update_params(const MvText& t) {
  std::string out;
  for (size_t i = 0; i < t.cols.size(); ++i) {
    if (!out.empty()) out += ",\n";
    if (i == t.state)
      out += t.O(i) + " " + t.type(i);
    else if (i == t.rowid)
      out += t.N(i) + " " + t.type(i) + ", " + t.O(i) + " " + t.type(i);
    else
      out += t.N(i) + " " + t.type(i);
  }
  return out;
}

// Serves the DROP text as well. PostgreSQL identifies a function by its argument types, so the
// drop finds the function only if it lists the same parameters as the CREATE.
std::string params_of(const MvText& t, int kind) {
  return kind == kMvEditInsert ? insert_params(t) : kind == kMvEditDelete ? delete_params(t) : update_params(t);
}

// ---- pieces shared by the full variant ----

int head(SQL_STRING* f, const MvText& t, const std::string& params, const std::vector<std::string>& declarations) {
  ADD(f, "CREATE OR REPLACE FUNCTION \n");
  ADD(f, t.fn, "(", params, ") \n");
  ADD(f, "RETURNS INTEGER \n");
  ADD(f, "AS $BODY$ \n");
  ADD(f, "DECLARE \n");
  for (const std::string& d : declarations) LINE(f, d);
  ADD(f, "BEGIN \n");
  return 0;
}

// pg_temp is named last on purpose: when a search path leaves it out, PostgreSQL looks there
// first, and a temporary table could then hide a catalogue table of the same name. The unqualified
// vyr_current_version_is_default is found through it.
const char kTail[] = "$BODY$ LANGUAGE plpgsql SECURITY DEFINER VOLATILE SET search_path = pg_catalog, pg_temp;\n";

int tail(SQL_STRING* f) {
  ADD(f, "   RETURN 0; \n");
  ADD(f, "END;\n");
  ADD(f, kTail);
  return 0;
}

// Pads the name to column 29 so the declarations line up, and keeps at least one space after a
// longer name. A name of 26 characters is 29 with its indent and is widened to 30, so it never
// runs into the keyword.
std::string constant(const char* name, int value) {
  std::string d = std::string("   ") + name;
  d.resize(std::max<size_t>(d.size() + 1, 29), ' ');
  return d + "CONSTANT INTEGER NOT NULL DEFAULT " + std::to_string(value) + ";";
}

std::string variable(const char* name, const char* type) {
  std::string d = std::string("   ") + name;
  d.resize(std::max<size_t>(d.size() + 1, 29), ' ');
  return d + type + ";";
}

const char kArchiveComment[] = "   -- The following block is only inserted if the multiversion table is an archive.";
const char kArchiveRefusal[] =
    "      RAISE EXCEPTION 'You may not use this interface to modify archiving tables in the DEFAULT version. (VYR "
    "error -25).';";
// This value marks a history row as still open. history_insert writes it, and the later closes,
// updates and deletes find the row by comparing for equality, so each of them must use this same
// text.
const char kOpenEnd[] = "TO_TIMESTAMP('9999-12-31 23:59:59','YYYY-MM-DD HH24:MI:SS')";

// Must stand before any edit, so that a refused call has written nothing. A session without the
// temporary relation lands in the handler and counts as FALSE. If the relation exists but is
// empty, SELECT INTO sets l_status to null, the comparison is not true, and the edit goes on.
int archive_guard(SQL_STRING* f, const MvText& t) {
  if (!t.archived) return 0;
  LINE(f, kArchiveComment);
  LINE(f, "   BEGIN");
  LINE(f, "      SELECT * INTO l_status from vyr_current_version_is_default;");
  LINE(f, "   EXCEPTION WHEN undefined_table THEN");
  LINE(f, "      l_status := FALSE;");
  LINE(f, "   END;");
  LINE(f, "   IF l_status = TRUE THEN");
  LINE(f, kArchiveRefusal);
  LINE(f, "      RETURN 0;");
  LINE(f, "   END IF;");
  return 0;
}

// Has to come before old_style_head: PL/pgSQL raises an error when a field of a record is read
// before the record has been assigned.
int session_fetch(SQL_STRING* f, const MvText& t) {
  LINE(f, "   -- Fetch global information.");
  LINE(f, "   edit_session_info := " + t.routine("VYR_get_edit_session_info") + "();");
  return 0;
}

// Opens an IF that is left open. The caller adds the statements for an edit inside a session,
// new_style_head then writes the ELSE, and the caller writes the closing END IF after the DEFAULT
// part. Statements put in between must therefore be balanced in themselves.
int old_style_head(SQL_STRING* f, const MvText& t) {
  LINE(f, "   IF NOT edit_session_info.G_edit_mode_default THEN");
  LINE(f, "      -- \"Old-style\" versioned editing.");
  LINE(f, "      IF edit_session_info.G_edit_state <> QO_edit_mode_start THEN");
  LINE(f, "         RAISE EXCEPTION '% (VYR error %).',");
  LINE(f, "                    'User must call VYR_edit_version before editing the view.',");
  LINE(f, "                    QO_MVV_NOT_STD_EDIT_MODE;");
  LINE(f, "      END IF;");
  // Read only after the session check has passed; the old-style statements that follow compare the
  // row's state with this value and write to it.
  LINE(f, "      current_state := " + t.routine("VYR_get_current_state") + "();");
  return 0;
}

// The session's relation may exist without its row (created empty by the lineage check):
// no row means DEFAULT was not chosen explicitly, as a missing relation does.
int new_style_head(SQL_STRING* f) {
  // STRICT turns a missing or second row into an exception, which the inner block catches together
  // with a missing relation. The block is kept this small so that the same exceptions raised by
  // later statements are not swallowed.
  LINE(f, "   ELSE");
  LINE(f, "      -- \"New-style\" DEFAULT editing.");
  LINE(f, "      BEGIN");
  LINE(f, "         SELECT status INTO STRICT default_version_set");
  LINE(f, "         FROM   vyr_current_version_is_default;");
  LINE(f, "      EXCEPTION WHEN undefined_table OR no_data_found OR too_many_rows THEN");
  LINE(f, "         default_version_set := FALSE;");
  LINE(f, "      END;");
  LINE(f, "      IF default_version_set THEN");
  LINE(f, "         RAISE EXCEPTION '% % (VYR error %).',");
  LINE(f, "            'Cannot call set_current_version before editing default version.',");
  LINE(f, "            'Call VYR_set_default before editing. ',");
  LINE(f, "            QO_MVV_SET_DEFAULT;");
  LINE(f, "      END IF;");
  return 0;
}

// Loads the state DEFAULT points to and that state's lineage; the lineage is needed only if
// new_branch has to be called. lower_kw changes nothing but the spelling of the function name in
// the text.
int default_state_and_lineage(SQL_STRING* f, const MvText& t, const char* lower_kw) {
  LINE(f, "      SELECT state_id,lineage_name");
  LINE(f, "      INTO   current_state,current_lineage");
  LINE(f, "      FROM   " + t.states);
  LINE(f, "      WHERE  state_id =");
  LINE(f, "         (SELECT state_id");
  LINE(f, "          FROM   " + t.versions);
  LINE(f, "           WHERE  name = 'DEFAULT' AND " + std::string(lower_kw) + "(owner) = " + mv_literal(t.admin_user) +
              ");");
  return 0;
}

int lock_and_edit_count(SQL_STRING* f, const MvText& t) {
  // The lock comes before the count, so no other transaction can add or remove delete marks
  // between the count and the edit that relies on it. EXCLUSIVE mode still lets plain reads
  // through and is held until the transaction ends.
  LINE(f, "      LOCK TABLE " + t.n.deletes + " IN EXCLUSIVE MODE;");
  // Counts lineages that contain DEFAULT's state and also a later state where this row was marked
  // deleted. With DEFAULT at 5 and row 42 marked deleted at 8, edit_cnt is above zero if a lineage
  // of state 8 also holds 5. If state 8 lies on a lineage without 5, the count is 0 and the edit
  // may stay in place.
  LINE(f, "      SELECT COUNT(*) INTO edit_cnt");
  LINE(f, "      FROM   " + t.lineages);
  LINE(f, "      WHERE lineage_id = current_state AND lineage_id IN");
  LINE(f, "            (SELECT DISTINCT lineage_id");
  LINE(f, "             FROM   " + t.lineages);
  LINE(f, "             WHERE lineage_name IN");
  LINE(f, "                   (SELECT lineage_name");
  LINE(f, "                    FROM   " + t.lineages);
  LINE(f, "                    WHERE lineage_id IN");
  LINE(f, "                          (SELECT deleted_at");
  LINE(f, "                           FROM   " + t.n.deletes);
  LINE(f, "                           WHERE vyr_deletes_row_id = " + t.O(t.rowid) + " AND");
  LINE(f, "                                  deleted_at > current_state)));");
  return 0;
}

// Moves current_state to a newly made state, so statements written after this call go there and
// leave the state that later versions build on as it was. A negative result means no branch was
// made, and the exception stops the edit before any row is written.
int new_branch(SQL_STRING* f, const MvText& t, const std::string& indent) {
  LINE(f, indent + "new_state := " + t.routine("VYR_new_branch_state") + "(current_state,current_lineage);");
  LINE(f, indent + "IF new_state < QO_SUCCESS THEN");
  LINE(f, indent + "   RAISE EXCEPTION '% % (VYR error %).',");
  LINE(f, indent + "                    'The DEFAULT version continues to be modified, commit,',");
  LINE(f, indent + "                    'rollback or re-execute the last statement to proceed.',");
  LINE(f, indent + "                    QO_VERSION_HAS_MOVED;");
  LINE(f, indent + "END IF;");
  LINE(f, indent + "current_state := new_state;");
  return 0;
}

// Hides one copy of the row from current_state onwards without removing it. For row 42 stored in
// state 3 and deleted in state 7 this writes (3, 42, 7). A branch must come first, because
// deleted_at takes whatever current_state holds at that point.
int deletes_row(SQL_STRING* f, const MvText& t, const std::string& indent) {
  LINE(f, indent + "INSERT INTO " + t.n.deletes + "(vyr_state_id,vyr_deletes_row_id,deleted_at)");
  LINE(f, indent + "VALUES (" + t.O(t.state) + "," + t.O(t.rowid) + ",current_state);");
  return 0;
}

// An edit or delete in place of a copy another version's save kept in the state makes
// it the state's own change.
int unpin_row(SQL_STRING* f, const MvText& t, const std::string& indent) {
  // Emitted only in branches where the row's state equals the current state, so O_ of the state
  // column also names the state being edited. When no such mark exists, the DELETE matches nothing
  // and the edit goes on.
  LINE(f, indent + "DELETE FROM " + t.n.deletes + " WHERE vyr_state_id = " + std::to_string(kPinnedRowMark) +
              " AND vyr_deletes_row_id = " + t.O(t.rowid) + " AND deleted_at = " + t.O(t.state) + ";");
  return 0;
}

// Marks the table changed in the state the edit wrote; a state the caller may not edit
// is refused there, and the edit stops with it (its rows go with the statement).
std::string modified_or_refused(const MvText& t, const std::string& state) {
  // The state is pasted in as an SQL expression, either a variable or a call, and appears twice in
  // the text. Code 42501 is PostgreSQL's insufficient_privilege, so clients can tell this refusal
  // from the other errors raised here.
  return "IF " + t.routine("VYR_mvmodified_table_update") + " (" + std::to_string(t.r->registration_id) + ", " +
         state + ") <> 0 THEN RAISE EXCEPTION 'No permission to edit state %.', " + state +
         " USING ERRCODE = '42501'; END IF;";
}

// With unless_base, an edit that stayed in the base table at state 0 is not recorded, as it wrote
// no delta rows. It runs after the edit, so when new_branch was used it records the new state and
// not the one DEFAULT had before.
int change_count(SQL_STRING* f, const MvText& t, bool unless_base) {
  if (unless_base) LINE(f, "   IF current_state <> 0 THEN");
  LINE(f, "   " + modified_or_refused(t, "current_state"));
  if (unless_base) LINE(f, "   END IF;");
  return 0;
}

// Gives the columns in the same order as adds_values, so the two can be put together as one
// INSERT. The base table has no state column, hence the switch.
std::string mv_column_list(const MvText& t, bool with_state) {
  std::string out;
  for (size_t i = 0; i < t.cols.size(); ++i) {
    if (!with_state && i == t.state) continue;
    if (!out.empty()) out += ", ";
    out += t.col(i);
  }
  return out;
}

// Values of a row of the adds table; rowid_value and state_value stand in for those two.
std::string adds_values(const MvText& t, const std::string& rowid_value, const std::string& state_value) {
  std::string out;
  for (size_t i = 0; i < t.cols.size(); ++i) {
    if (!out.empty()) out += ", ";
    // Inserts pass next_rowid here; updates pass the old row id, so that the new copy stays the
    // same row in the view.
    out += i == t.rowid ? rowid_value : i == t.state ? state_value : t.N(i);
  }
  return out;
}

// Leaves out the state column, so an update in place keeps the copy in the state it already
// belongs to.
std::string mv_set_list(const MvText& t) {
  std::string out;
  for (size_t i = 0; i < t.cols.size(); ++i) {
    if (i == t.state) continue;
    if (!out.empty()) out += ", ";
    out += t.col(i) + " = " + t.N(i);
  }
  return out;
}

// Takes one row id from a generator, giving the rest of its block back at once.
int row_id_block(SQL_STRING* f, const std::string& indent, const std::string& get_ids, const std::string& return_ids,
                 const std::string& target) {
  // The caller has to declare row_id_info, QO_ROWID_GENERATOR and the target variable. One id is
  // asked for, but the generator may grant more: with base id 100 and 5 ids obtained, 100 is used
  // and the 4 ids from 101 are returned.
  LINE(f, indent + "row_id_info := " + get_ids + " (QO_ROWID_GENERATOR,1);");
  LINE(f, indent + "IF row_id_info.sql_code <> 0 THEN");
  LINE(f, indent + "   RAISE EXCEPTION 'Unable to obtain ROWID value (SQL code %)',");
  LINE(f, indent + "                   row_id_info.sql_code;");
  LINE(f, indent + "END IF;");
  LINE(f, indent + "IF row_id_info.o_num_obtained_ids > 1 THEN");
  LINE(f, indent + "   PERFORM " + return_ids + " (QO_ROWID_GENERATOR,");
  LINE(f, indent + "                                   row_id_info.o_base_id + 1,");
  LINE(f, indent + "                                   row_id_info.o_num_obtained_ids - 1);");
  LINE(f, indent + "END IF;");
  LINE(f, indent + target + " := row_id_info.o_base_id;");
  return 0;
}

// A new open history row of an archived table; rowid_value is what the column named like
// the registration's row-id column gets.
int history_insert(SQL_STRING* f, const MvText& t, const std::string& indent, const std::string& rowid_value) {
  // This overwrites row_id_info, so the id of the view's own row must already have been copied
  // out, as next_rowid is. The history row gets a separate id from the history table's generator.
  TRY(row_id_block(f, indent, t.hist_get_ids, t.hist_return_ids, "archive_rowid"));
  std::string columns, values;
  const std::string rowid_name = lower_mv_text(narrow_mv_text(t.r->rowid_column));
  for (const std::string& c : t.hist_cols) {
    if (!columns.empty()) columns += ", ", values += ", ";
    columns += db_quote_identifier(c);
    // Names are compared without regard to case. The history table's own row id, from-date and
    // to-date columns are tested first; the table's row-id column gets rowid_value. A remaining
    // column takes the N_ parameter built from its own name, so the view needs a column of that
    // name.
    const std::string lc = lower_mv_text(c);
    if (lc == lower_mv_text(t.hist_rowid))
      values += "archive_rowid";
    else if (lc == lower_mv_text(t.hist_from))
      values += "TRANSACTION_TIMESTAMP()";
    else if (lc == lower_mv_text(t.hist_to))
      values += kOpenEnd;
    else if (lc == rowid_name)
      values += rowid_value;
    else
      values += MvText::param("N_", c);
  }
  LINE(f, indent + "INSERT INTO " + t.hist + "(" + columns + ")");
  LINE(f, indent + "VALUES (" + values + ");");
  return 0;
}

// Touches only the open row, so history rows closed earlier keep their end dates.
// TRANSACTION_TIMESTAMP() stays the same throughout a transaction, so the end of the old row
// equals the start of the row history_insert adds in the same update.
int history_close(SQL_STRING* f, const MvText& t, const std::string& indent) {
  LINE(f, indent + "UPDATE " + t.hist);
  LINE(f, indent + "SET    " + db_quote_identifier(t.hist_to) + " = TRANSACTION_TIMESTAMP()");
  LINE(f, indent + "WHERE  " + db_quote_identifier(t.cols[t.rowid]) + " = " + t.O(t.rowid) + " AND");
  LINE(f, indent + "       " + db_quote_identifier(t.hist_to) + " = " + kOpenEnd + ";");
  return 0;
}

// The insert rule: the new row's columns but the state, in the function's order.
int insert_rule(SQL_STRING* rule, const MvText& t, const char* select) {
  std::string args;
  for (size_t i = 0; i < t.cols.size(); ++i) {
    if (i == t.state) continue;
    if (!args.empty()) args += ", ";
    // Leaves out the same column as insert_params, so arguments and parameters match one to one.
    args += "NEW." + t.col(i);
  }
  ADD(rule, "CREATE OR REPLACE RULE ", db_quote_identifier(t.fn_bare), " AS ON INSERT TO ", t.view,
      "\nDO INSTEAD \n", select, t.fn, "(");
  ADD(rule, args);
  ADD(rule, ");\n");
  return 0;
}

// ---- the full variant ----

int S_make_mv_insert_function(const MvText& t, SQL_STRING* rule, SQL_STRING* f) {
  std::vector<std::string> d;
  if (t.archived) {
    d.push_back(variable("l_status", "BOOL default FALSE"));
    d.push_back(variable("archive_rowid", "INTEGER"));
  }
  for (auto* v : {"next_rowid INTEGER", "edit_session_info RECORD", "row_id_info RECORD",
                  "default_version_set BOOL default FALSE", "current_state BIGINT"}) {
    std::string s = v;
    // Only the first space splits name from type, so "default_version_set BOOL default FALSE"
    // keeps "BOOL default FALSE" as one piece.
    size_t sp = s.find(' ');
    d.push_back(variable(s.substr(0, sp).c_str(), s.substr(sp + 1).c_str()));
  }
  d.push_back(constant("QO_edit_mode_start", 2));
  d.push_back(constant("QO_ROWID_GENERATOR", 2));
  d.push_back(constant("QO_SUCCESS", 0));
  d.push_back(constant("QO_MVV_NOT_STD_EDIT_MODE", QO_MVV_NOT_STD_EDIT_MODE));
  d.push_back(constant("QO_MVV_SET_DEFAULT", QO_MVV_SET_DEFAULT));
  TRY(head(f, t, insert_params(t), d));
  TRY(archive_guard(f, t));
  LINE(f, "   -- Determine the rowid.");
  // A row id supplied by the caller is kept and the generator is not asked. The id is settled
  // before the edit mode is looked at, because the old-style and the DEFAULT part both insert
  // next_rowid.
  LINE(f, "   IF " + t.N(t.rowid) + " IS NOT NULL THEN");
  LINE(f, "      next_rowid := " + t.N(t.rowid) + ";");
  LINE(f, "   ELSE");
  TRY(row_id_block(f, "      ", t.get_ids, t.return_ids, "next_rowid"));
  LINE(f, "   END IF;");
  TRY(session_fetch(f, t));
  TRY(old_style_head(f, t));
  LINE(f, "      INSERT INTO " + t.n.adds + "(" + mv_column_list(t, true) + ")");
  LINE(f, "      VALUES (" + adds_values(t, "next_rowid", "current_state") + ");");
  TRY(new_style_head(f));
  // STRICT makes a missing DEFAULT version an error here. This statement lies outside the block
  // with the handler, so the exception ends the function.
  LINE(f, "      SELECT state_id INTO STRICT current_state");
  LINE(f, "      FROM   " + t.versions);
  LINE(f, "      WHERE  name = 'DEFAULT' AND LOWER(owner) = " + mv_literal(t.admin_user) + ";");
  // At state 0 the row goes straight to the base table, without a state value. At any other state
  // it becomes a row of the adds table carrying that state. An insert needs no count of later
  // edits, so no branch is made.
  LINE(f, "      IF current_state = 0 THEN");
  std::string base_values;
  for (size_t i = 0; i < t.cols.size(); ++i) {
    if (i == t.state) continue;
    if (!base_values.empty()) base_values += ",";
    base_values += i == t.rowid ? "next_rowid" : t.N(i);
  }
  LINE(f, "         INSERT INTO " + t.n.base + "(" + mv_column_list(t, false) + ")");
  LINE(f, "         VALUES (" + base_values + ");");
  LINE(f, "      ELSE");
  LINE(f, "         INSERT INTO " + t.n.adds + "(" + mv_column_list(t, true) + ")");
  LINE(f, "         VALUES (" + adds_values(t, "next_rowid", "current_state") + ");");
  LINE(f, "      END IF;");
  if (t.archived) {
    LINE(f, kArchiveComment);
    // Stands inside the DEFAULT part, so inserts made in an edit session on a version write no
    // history.
    TRY(history_insert(f, t, "      ", "next_rowid"));
  }
  LINE(f, "   END IF;");
  TRY(change_count(f, t, false));
  TRY(tail(f));

  return insert_rule(rule, t, "SELECT ");
}

// The variables for drawing row ids are declared only for updates of an archived table. A delete
// closes or removes a history row but never creates one, and neither function needs a new id for
// the view's row.
std::vector<std::string> delete_update_declarations(const MvText& t, bool update) {
  std::vector<std::string> d;
  if (t.archived) {
    d.push_back(variable("l_status", "BOOL default FALSE"));
    if (update) {
      d.push_back(variable("row_id_info", "RECORD"));
      d.push_back(variable("archive_rowid", "INTEGER"));
    }
  }
  d.push_back(variable("edit_session_info", "RECORD"));
  d.push_back(variable("current_state", "BIGINT"));
  d.push_back(variable("current_lineage", "BIGINT"));
  d.push_back(variable("default_version_set", "BOOL default FALSE"));
  d.push_back(variable("edit_cnt", "INTEGER"));
  d.push_back(variable("new_state", "BIGINT"));
  d.push_back(constant("QO_edit_mode_start", 2));
  if (update && t.archived) d.push_back(constant("QO_ROWID_GENERATOR", 2));
  d.push_back(constant("QO_SUCCESS", 0));
  d.push_back(constant("QO_VERSION_HAS_MOVED", QO_VERSION_HAS_MOVED));
  if (update) d.push_back(constant("QO_MVV_ROWID_UPDATE", QO_MVV_ROWID_UPDATE));
  d.push_back(constant("QO_MVV_NOT_STD_EDIT_MODE", QO_MVV_NOT_STD_EDIT_MODE));
  d.push_back(constant("QO_MVV_SET_DEFAULT", QO_MVV_SET_DEFAULT));
  return d;
}

// Passes the row id and the state in catalogue order, the same pair and order as delete_params.
std::string old_row_rule_args(const MvText& t) {
  std::string args;
  for (size_t i = 0; i < t.cols.size(); ++i) {
    if (i != t.rowid && i != t.state) continue;
    if (!args.empty()) args += ", ";
    args += "OLD." + t.col(i);
  }
  return args;
}

int S_make_mv_delete_function(const MvText& t, SQL_STRING* rule, SQL_STRING* f) {
  TRY(head(f, t, delete_params(t), delete_update_declarations(t, false)));
  TRY(archive_guard(f, t));
  TRY(session_fetch(f, t));
  TRY(old_style_head(f, t));
  const std::string O_state = t.O(t.state), O_rowid = t.O(t.rowid), rowid = t.col(t.rowid);
  // A copy from another state may still be seen by other versions, so it is only marked as
  // deleted. A copy made in the current state is removed from the adds table itself. For a session
  // at state 7, a row from state 3 gets a mark and a row from state 7 is deleted.
  LINE(f, "      IF " + O_state + " != current_state THEN");
  TRY(deletes_row(f, t, "         "));
  LINE(f, "      ELSE");
  LINE(f, "         DELETE FROM " + t.n.adds);
  LINE(f, "         WHERE " + rowid + " = " + O_rowid + " AND vyr_state_id = " + O_state + ";");
  TRY(unpin_row(f, t, "         "));
  LINE(f, "      END IF;");
  TRY(new_style_head(f));
  TRY(default_state_and_lineage(f, t, "LOWER"));
  TRY(lock_and_edit_count(f, t));
  LINE(f, "      IF current_state = 0 THEN");
  // The base row may go only while no later state on DEFAULT's lineage has a delete mark for it.
  // Otherwise DEFAULT is moved to a new state first and the row is hidden from there, while the
  // base row stays.
  LINE(f, "         IF edit_cnt > 0 THEN");
  TRY(new_branch(f, t, "            "));
  TRY(deletes_row(f, t, "            "));
  LINE(f, "         ELSE");
  LINE(f, "            DELETE FROM " + t.n.base + " WHERE " + rowid + " = " + O_rowid + "; ");
  LINE(f, "         END IF;");
  LINE(f, "      ELSE");
  // The row comes from an earlier state, so it needs a delete mark in either case; edit_cnt
  // decides only whether that mark is written in DEFAULT's present state or in a new branch.
  LINE(f, "         IF " + O_state + " <> current_state THEN");
  LINE(f, "            IF edit_cnt > 0 THEN");
  TRY(new_branch(f, t, "               "));
  LINE(f, "            END IF;");
  TRY(deletes_row(f, t, "            "));
  LINE(f, "         ELSE");
  // The copy belongs to DEFAULT's present state. If a later state already marked it deleted,
  // removing it would leave that mark pointing at nothing, so it is kept and hidden from a new
  // branch instead.
  LINE(f, "            IF edit_cnt > 0 THEN");
  TRY(new_branch(f, t, "               "));
  TRY(deletes_row(f, t, "               "));
  LINE(f, "            ELSE");
  LINE(f, "               DELETE FROM " + t.n.adds);
  LINE(f, "               WHERE " + rowid + " = " + O_rowid + " AND vyr_state_id = " + O_state + ";");
  TRY(unpin_row(f, t, "               "));
  LINE(f, "            END IF;");
  LINE(f, "         END IF;");
  LINE(f, "      END IF;");
  if (t.archived) {
    LINE(f, kArchiveComment);
    // new_branch may have changed current_state by now, so a delete that branched goes to the ELSE
    // and closes the history row with an end date. Only a delete in the row's own state removes
    // the open history row.
    LINE(f, "      IF " + O_state + " = current_state THEN");
    LINE(f, "         DELETE FROM " + t.hist);
    LINE(f, "         WHERE  " + rowid + " = " + O_rowid + " AND");
    LINE(f, "                " + db_quote_identifier(t.hist_to) + " = " + kOpenEnd + ";");
    LINE(f, "      ELSE");
    TRY(history_close(f, t, "         "));
    LINE(f, "      END IF;");
  }
  LINE(f, "   END IF;");
  TRY(change_count(f, t, true));
  TRY(tail(f));

  ADD(rule, "CREATE OR REPLACE RULE ", db_quote_identifier(t.fn_bare), " AS ON DELETE TO ", t.view);
  ADD(rule, "\nDO INSTEAD \n ( \n", "SELECT ", t.fn, "(");
  ADD(rule, old_row_rule_args(t));
  ADD(rule, ") ; \n", " );\n");
  return 0;
}

// The argument order has to equal update_params: for objectid, name, vyr_state_id it gives
// NEW.objectid, OLD.objectid, NEW.name, OLD.vyr_state_id.
std::string update_rule_args(const MvText& t) {
  std::string args;
  for (size_t i = 0; i < t.cols.size(); ++i) {
    if (!args.empty()) args += ",\n";
    if (i == t.state)
      args += "OLD." + t.col(i);
    else if (i == t.rowid)
      args += "NEW." + t.col(i) + ", OLD." + t.col(i);
    else
      args += "NEW." + t.col(i);
  }
  return args;
}

// Delete marks and copies in the adds table are tied together by row id, so a changed id would cut
// the new copy off from the row it replaces. The check comes before any write.
int rowid_guard(SQL_STRING* f, const MvText& t) {
  LINE(f, "   IF " + t.N(t.rowid) + " <> " + t.O(t.rowid) + " THEN");
  LINE(f, "      RAISE EXCEPTION '% (VYR error %).',");
  LINE(f, "                      'Cannot update multiversion view ROWID.',");
  LINE(f, "                      QO_MVV_ROWID_UPDATE;");
  LINE(f, "   END IF;");
  return 0;
}

int S_make_mv_update_function(const MvText& t, SQL_STRING* rule, SQL_STRING* f) {
  TRY(head(f, t, update_params(t), delete_update_declarations(t, true)));
  TRY(archive_guard(f, t));
  TRY(rowid_guard(f, t));
  TRY(session_fetch(f, t));
  TRY(old_style_head(f, t));
  const std::string O_state = t.O(t.state), O_rowid = t.O(t.rowid), rowid = t.col(t.rowid);
  // These two texts are reused in three branches. They name the variable current_state and not a
  // fixed value, so after new_branch the same INSERT writes to the new state.
  const std::string adds_insert_cols = "INSERT INTO " + t.n.adds + " (" + mv_column_list(t, true) + ")";
  const std::string adds_insert_values = "VALUES (" + adds_values(t, O_rowid, "current_state") + ");";
  // Changing a row from another state takes two writes: a new copy in the current state and a mark
  // that hides the old one. Row 42 from state 3, edited at state 7, gives an adds row (42, 7) and
  // a deletes row (3, 42, 7). Without the mark both copies would remain live.
  LINE(f, "      IF " + O_state + " != current_state THEN");
  LINE(f, "         " + adds_insert_cols);
  LINE(f, "         " + adds_insert_values);
  TRY(deletes_row(f, t, "         "));
  LINE(f, "      ELSE");
  LINE(f, "         UPDATE " + t.n.adds);
  LINE(f, "         SET    " + mv_set_list(t));
  LINE(f, "         WHERE  " + rowid + " = " + O_rowid + " AND vyr_state_id = " + O_state + ";");
  TRY(unpin_row(f, t, "         "));
  LINE(f, "      END IF;");
  TRY(new_style_head(f));
  TRY(default_state_and_lineage(f, t, "lower"));
  TRY(lock_and_edit_count(f, t));
  LINE(f, "      IF current_state = 0 THEN");
  // Updating the base row in place would overwrite what later versions changed from. When such a
  // change exists, the new values go to the adds table in a branched state and the base row is
  // only marked.
  LINE(f, "         IF edit_cnt > 0 THEN");
  TRY(new_branch(f, t, "            "));
  LINE(f, "            " + adds_insert_cols);
  LINE(f, "            " + adds_insert_values);
  TRY(deletes_row(f, t, "            "));
  LINE(f, "         ELSE");
  LINE(f, "            UPDATE " + t.n.base);
  LINE(f, "            SET    " + mv_set_list(t));
  LINE(f, "            WHERE  " + rowid + " = " + O_rowid + ";");
  LINE(f, "         END IF;");
  LINE(f, "      ELSE");
  // A copy from an earlier state is replaced by a new one, after a branch if a later state already
  // changed the row. The branch has to come before the INSERT and the delete mark, since both use
  // current_state.
  LINE(f, "         IF " + O_state + " <> current_state THEN");
  LINE(f, "            IF edit_cnt > 0 THEN");
  TRY(new_branch(f, t, "               "));
  LINE(f, "             END IF;");
  LINE(f, "            " + adds_insert_cols);
  LINE(f, "            " + adds_insert_values);
  TRY(deletes_row(f, t, "            "));
  LINE(f, "          ELSE");
  LINE(f, "             UPDATE " + t.n.adds);
  LINE(f, "             SET    " + mv_set_list(t));
  LINE(f, "             WHERE  " + rowid + " = " + O_rowid + " AND vyr_state_id = " + O_state + ";");
  TRY(unpin_row(f, t, "             "));
  LINE(f, "         END IF;");
  LINE(f, "      END IF;");
  if (t.archived) {
    LINE(f, kArchiveComment);
    LINE(f, "      IF " + O_state + " = current_state THEN");
    LINE(f, "         UPDATE " + t.hist + "         SET    " + mv_set_list(t));
    LINE(f, "         WHERE  " + rowid + " = " + t.N(t.rowid) + " AND");
    LINE(f, "                " + db_quote_identifier(t.hist_to) + " = " + kOpenEnd + ";");
    LINE(f, "      ELSE");
    // The close has to come before the insert: both rows share the row id and the open end date,
    // so in the other order the close would end the new history row too.
    TRY(history_close(f, t, "         "));
    TRY(history_insert(f, t, "         ", t.N(t.rowid)));
    LINE(f, "      END IF;");
  }
  LINE(f, "   END IF;");
  TRY(change_count(f, t, true));
  TRY(tail(f));

  ADD(rule, "CREATE OR REPLACE RULE ", db_quote_identifier(t.fn_bare), " AS ON UPDATE TO ", t.view);
  ADD(rule, "\nDO INSTEAD \n", "SELECT ", t.fn, "(");
  ADD(rule, update_rule_args(t));
  ADD(rule, "); \n");
  return 0;
}

// ---- the state-only variant ----

const char kStateTail[] = "LANGUAGE 'plpgsql' VOLATILE SECURITY DEFINER SET search_path = pg_catalog, pg_temp; \n";

// This variant has no DEFAULT part, so it declares no lineage, count or new state. The pieces
// carry their own line breaks because ADD adds one only with pretty printing on, and the insert
// gets extra variables because only it draws a row id.
int state_head(SQL_STRING* f, const MvText& t, const std::string& params, int kind) {
  ADD(f, "CREATE OR REPLACE FUNCTION ");
  ADD(f, t.fn, "(", params, ")");
  std::string fixed = "\n RETURNS INTEGER AS \n$BODY$ \nDECLARE \n";
  fixed += variable("status", "BOOL default FALSE") + "\n";
  fixed += variable("edit_session_info", "RECORD") + "\n";
  if (kind == kMvEditInsert) {
    fixed += variable("next_rowid", "INTEGER") + "\n";
    fixed += variable("current_state", "BIGINT") + "\n";
    fixed += variable("row_id_info", "RECORD") + "\n";
  }
  fixed += constant("QO_edit_mode_start", 2) + "\n";
  if (kind == kMvEditInsert) fixed += constant("QO_ROWID_GENERATOR", 2) + "\n";
  if (kind == kMvEditUpdate) fixed += constant("QO_MVV_ROWID_UPDATE", QO_MVV_ROWID_UPDATE) + "\n";
  fixed += constant("QO_MVV_NOT_STD_EDIT_MODE", QO_MVV_NOT_STD_EDIT_MODE) + "\n";
  fixed += "BEGIN \n";
  ADD(f, fixed);
  return 0;
}

// G_edit_mode_default is not looked at here: there is a single way to edit, so the session must
// have been opened for editing in each case.
int state_session_check(SQL_STRING* f) {
  ADD(f,
      "-- Fetch global information.\n"
      "   edit_session_info := vyr.VYR_get_edit_session_info();\n"
      "   IF edit_session_info.G_edit_state <> QO_edit_mode_start THEN\n"
      "      RAISE EXCEPTION '% (VYR error %).',\n"
      "                      'User must call VYR_edit_version before editing the view.',\n"
      "                      QO_MVV_NOT_STD_EDIT_MODE;\n"
      "   END IF;\n\n");
  return 0;
}

int state_archive_guard(SQL_STRING* f, const MvText& t) {
  if (!t.archived) return 0;
  ADD(f, std::string(
             "-- The following block is only inserted if the multiversion table is an archive.\n"
             "   Select * INTO status from vyr_current_version_is_default;\n"
             "   IF status = TRUE THEN\n") +
             kArchiveRefusal + "\n      RETURN 0;\n");
  ADD(f, "   END IF; \n");
  return 0;
}

int state_tail(SQL_STRING* f) {
  ADD(f, "RETURN 0; \n");
  ADD(f, "END; \n");
  ADD(f, "$BODY$ \n");
  ADD(f, kStateTail);
  return 0;
}

// The text ends with ELSE. The caller must have opened the IF before it and has to write the
// in-place statement and the END IF after it. The upper-case column names are unquoted and fold to
// lower case.
std::string state_deletes_row(const MvText& t) {
  return "  INSERT INTO " + t.n.deletes + "(VYR_STATE_ID, VYR_DELETES_ROW_ID, DELETED_AT) " + " VALUES (" +
         t.O(t.state) + ", " + t.O(t.rowid) + ", " + t.routine("VYR_get_current_state") + "() ); \n ELSE \n";
}

std::string state_modified(const MvText& t) {
  return "    " + modified_or_refused(t, t.routine("VYR_get_current_state") + "()") + " \n";
}

int S_make_mv_state_insert_function(const MvText& t, SQL_STRING* rule, SQL_STRING* f) {
  TRY(state_head(f, t, insert_params(t), kMvEditInsert));
  TRY(state_session_check(f));
  TRY(state_archive_guard(f, t));
  // The row id and the state are fetched only once the version is known to be writable; otherwise
  // the function ends in the -187 error without drawing an id.
  ADD(f, "IF ", t.routine("VYR_current_version_writable"), "() = TRUE THEN");
  LINE(f, "   IF " + t.N(t.rowid) + " IS NOT NULL THEN");
  LINE(f, "      next_rowid := " + t.N(t.rowid) + ";");
  LINE(f, "   ELSE");
  LINE(f, "      row_id_info := " + t.get_ids + " (QO_ROWID_GENERATOR,1);");
  LINE(f, "      IF row_id_info.sql_code <> 0 THEN");
  LINE(f, "         RAISE EXCEPTION 'Unable to obtain ROWID value (SQL code %)',");
  LINE(f, "                         row_id_info.sql_code;");
  LINE(f, "      END IF;");
  LINE(f, "      IF row_id_info.o_num_obtained_ids > 1 THEN");
  LINE(f, "         PERFORM " + t.return_ids + " (QO_ROWID_GENERATOR,");
  LINE(f, "                                    row_id_info.o_base_id + 1,");
  LINE(f, "                                    row_id_info.o_num_obtained_ids - 1);");
  LINE(f, "      END IF;");
  LINE(f, "      next_rowid := row_id_info.o_base_id;");
  LINE(f, "   END IF;");
  // The state is read once into a variable, so the inserted row and the record of the changed
  // state are sure to name the same one.
  ADD(f, "   current_state := ", t.routine("VYR_get_current_state"), "();");
  ADD(f, "   INSERT INTO ", t.n.adds, "(", mv_column_list(t, true), ")");
  ADD(f, "VALUES (", adds_values(t, "next_rowid", "current_state"), ");");
  ADD(f, "    ", modified_or_refused(t, "current_state"));
  ADD(f, "ELSE \n", "      RAISE EXCEPTION 'No state set (VYR error -187).'; \n", "END IF; \nRETURN 0; \n");
  ADD(f, "END; \n");
  ADD(f, "$BODY$ \n");
  ADD(f, kStateTail);

  return insert_rule(rule, t, "Select ");
}

int S_make_mv_state_delete_function(const MvText& t, SQL_STRING* rule, SQL_STRING* f) {
  TRY(state_head(f, t, delete_params(t), kMvEditDelete));
  TRY(state_session_check(f));
  TRY(state_archive_guard(f, t));
  // Follows the rule of the old-style delete: a copy from another state gets a delete mark, and a
  // copy of the session's own state is removed from the adds table.
  ADD(f, "IF ", t.O(t.state), " != ", t.routine("VYR_get_current_state"), "() THEN");
  ADD(f, state_deletes_row(t));
  ADD(f, "  DELETE From " + t.n.adds + " Where " + t.col(t.rowid) + " = " + t.O(t.rowid) +
             " AND VYR_STATE_ID = " + t.O(t.state) + ";\nEND IF; \n");
  ADD(f, state_modified(t));
  TRY(state_tail(f));

  ADD(rule, "CREATE OR REPLACE RULE ", db_quote_identifier(t.fn_bare), " AS ON DELETE TO ", t.view);
  ADD(rule, "\nDO INSTEAD \n ( \n", "Select ", t.fn, "(");
  ADD(rule, old_row_rule_args(t));
  ADD(rule, ") ; \n", " );\n");
  return 0;
}

int S_make_mv_state_update_function(const MvText& t, SQL_STRING* rule, SQL_STRING* f) {
  TRY(state_head(f, t, update_params(t), kMvEditUpdate));
  ADD(f, "   IF " + t.N(t.rowid) + " <> " + t.O(t.rowid) + " THEN\n" +
             "      RAISE EXCEPTION '% (VYR error %).',\n"
             "                      'Cannot update multiversion view ROWID.',\n"
             "                      QO_MVV_ROWID_UPDATE;\n"
             "   END IF;\n\n");
  TRY(state_session_check(f));
  TRY(state_archive_guard(f, t));
  // Two IFs are opened here. The inner one picks between a new copy and an update in place and is
  // closed by the "End IF" after the Update. The outer ELSE raises the -187 error for a version
  // that cannot be written.
  ADD(f, "IF ", t.routine("VYR_current_version_writable"), "() = TRUE THEN");
  ADD(f, "IF ", t.O(t.state), " != ", t.routine("VYR_get_current_state"), "() THEN");
  std::string values;
  for (size_t i = 0; i < t.cols.size(); ++i) {
    if (!values.empty()) values += ", ";
    // The values follow the column order of the INSERT below. The new copy takes the old row id,
    // and its state comes straight from the call, as this function declares no current_state
    // variable.
    values += i == t.rowid ? t.O(i) : i == t.state ? t.routine("VYR_get_current_state") + "()" : t.N(i);
  }
  std::string cols;
  for (size_t i = 0; i < t.cols.size(); ++i) cols += (i ? "," : "") + t.col(i);
  ADD(f, "  INSERT INTO ", t.n.adds, " (", cols, ") \n      VALUES (", values, " ); \n");
  ADD(f, state_deletes_row(t));
  ADD(f, "   Update " + t.n.adds + " Set " + mv_set_list(t) + "\n   Where  " + t.n.adds + "." + t.col(t.rowid) + " = " +
             t.O(t.rowid) + " AND " + t.n.adds + ".VYR_STATE_ID = " + t.O(t.state) + "; \n    End IF; ");
  ADD(f, "\n" + state_modified(t) + " ELSE \n      RAISE EXCEPTION 'No state set (VYR error -187).';\n");
  ADD(f, "END IF; \n");
  TRY(state_tail(f));

  ADD(rule, "CREATE OR REPLACE RULE ", db_quote_identifier(t.fn_bare), " AS ON UPDATE TO ", t.view);
  ADD(rule, "\nDO INSTEAD \n", "SELECT ", t.fn, "(");
  ADD(rule, update_rule_args(t));
  ADD(rule, "); \n");
  return 0;
}

// ---- set-up ----

int history_setup(MvText* t) {
  DB_ARCHIVE_INFO info{};
  int rc = DB_archive_get_info(t->inst, t->r->registration_id, 0, &info);
  if (rc != 0) return rc;
  VYRWCHAR database[DB_REGINFO_NAME_LEN] = {}, owner[DB_REGINFO_NAME_LEN] = {}, table[DB_REGINFO_TABLE_LEN] = {};
  if ((rc = DB_table_parse_name(t->inst, info.history_table_name, database, owner, table)) != 0) return rc;
  const std::string hist_owner = lower_mv_text(narrow_mv_text(owner)), hist_table = lower_mv_text(narrow_mv_text(table));
  t->hist = db_quote_identifier(hist_owner) + "." + db_quote_identifier(hist_table);
  t->hist_rowid = narrow_mv_text(info.history_rowid_column);
  t->hist_from = narrow_mv_text(info.from_date);
  t->hist_to = narrow_mv_text(info.to_date);
  VYRWCHAR name[PG_OBJECT_NAME_LEN] = {};
  // The schema is handed over already quoted because the names built from it are written into the
  // function body as they are.
  const std::u16string wowner = from_utf8(db_quote_identifier(hist_owner));
  if ((rc = db_make_get_ids_procedure_name(wowner.c_str(), info.history_regid, name)) != 0) return rc;
  t->hist_get_ids = narrow_mv_text(name);
  if ((rc = db_make_return_ids_procedure_name(wowner.c_str(), info.history_regid, name)) != 0) return rc;
  t->hist_return_ids = narrow_mv_text(name);
  // Only the schema and the base name are filled in, which lets the column look-up for delta
  // tables read the history table as if it were a base table.
  DeltaNames hn;
  hn.schema = hist_owner;
  hn.base = t->hist;
  if ((rc = db_delta_column_names(t->inst, hn, &t->hist_cols)) != 0) return rc;
  // Without columns history_insert would write an INSERT with empty lists, so an empty result is
  // reported as a missing table.
  return t->hist_cols.empty() ? QO_TABLE_NOEXIST : 0;
}

int setup(DB_INSTANCE* inst, const DB_REGINFO* r, const std::vector<std::string>& columns, int kind, MvText* t) {
  t->inst = inst;
  t->r = r;
  t->cols = columns;
  if (int rc = db_delta_names(r, &t->n)) return rc;
  const std::string rowid = lower_mv_text(narrow_mv_text(r->rowid_column));
  bool have_rowid = false, have_state = false;
  for (size_t i = 0; i < columns.size(); ++i) {
    // Catalogue names only: nothing that could end a quoted name or the text.
    if (columns[i].empty() || columns[i].find('\0') != std::string::npos) return QO_INVALID_NAME;
    if (lower_mv_text(columns[i]) == rowid && !have_rowid) t->rowid = i, have_rowid = true;
    if (lower_mv_text(columns[i]) == "vyr_state_id" && !have_state) t->state = i, have_state = true;
  }
  // Both positions start at 0, so going on without this test would treat the first column as the
  // row id or the state. A missing state column is reported with the same code as a missing row-id
  // column.
  if (!have_rowid || !have_state) return QO_NO_VYR_ROWID_COLUMN;
  t->owner_q = db_quote_identifier(t->n.schema);
  // The view name recorded in the registration wins; only when it is empty is a name built from
  // the table name.
  std::string view = lower_mv_text(narrow_mv_text(r->imv_view_name));
  if (view.empty()) {
    VYRWCHAR v[PG_OBJECT_NAME_LEN] = {};
    db_make_edit_view_name(r->table_name, v);
    view = lower_mv_text(narrow_mv_text(v));
  }
  t->view = t->owner_q + "." + db_quote_identifier(view);
  VYRWCHAR fn[PG_OBJECT_NAME_LEN] = {};
  // The name depends on the registration id and the edit kind. The rule gets the same bare name,
  // while calls to the function use the form qualified with the owner.
  db_make_mv_edit_function_name(r->registration_id, kind, fn);
  t->fn_bare = narrow_mv_text(fn);
  t->fn = t->owner_q + "." + db_quote_identifier(t->fn_bare);
  const char* admin = db_admin_schema(inst);
  // A null or empty admin schema falls back to "vyr". The one name serves both as the quoted
  // schema of the routines and as the owner compared when DEFAULT is looked up.
  t->admin_user = admin && *admin ? admin : "vyr";
  t->admin = db_quote_identifier(t->admin_user);
  t->states = db_systab_name(inst, "vyr_states");
  t->versions = db_systab_name(inst, "vyr_versions");
  t->lineages = db_systab_name(inst, "vyr_state_lineages");
  const std::u16string wowner = from_utf8(t->owner_q);
  VYRWCHAR name[PG_OBJECT_NAME_LEN] = {};
  if (int rc = db_make_get_ids_procedure_name(wowner.c_str(), r->registration_id, name)) return rc;
  t->get_ids = narrow_mv_text(name);
  if (int rc = db_make_return_ids_procedure_name(wowner.c_str(), r->registration_id, name)) return rc;
  t->return_ids = narrow_mv_text(name);
  t->archived = (r->object_flags & DB_REG_ARCHIVING) != 0;
  // The state-only functions refuse archived tables in DEFAULT and write no history, so they need
  // none of the history names. Any failure in history_setup stops the generation.
  if (t->archived && !(r->object_flags & kRegStateOnly)) return history_setup(t);
  return 0;
}

}  // namespace

int S_mv_edit_check_registration(DB_INSTANCE* inst, const DB_REGINFO* r, int* variant) {
  *variant = (r->object_flags & kRegStateOnly) ? kMvEditStateOnly : kMvEditFull;
  // An XML column rules out view editing at once. A registration without the raster flag passes
  // without a column look-up, and only for the rest are the column definitions read.
  if (r->object_flags & DB_REG_XML) return QO_MVV_UNSUPPORTED_COLUMN;
  if (!(r->object_flags & DB_REG_RASTER)) return 0;
  VYRWCHAR name[PG_OBJECT_NAME_LEN] = {};
  int rc = DB_table_make_name(r->database_name, r->owner, r->table_name, name);
  if (rc != 0) return rc;
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  // Without the hook or its context the columns cannot be examined, and the registration is
  // accepted.
  if (!h.column_defs_hook || !h.server_context) return 0;
  DB_COLUMN_REGINFO* defs = nullptr;
  int16_t count = 0;
  rc = h.column_defs_hook(h.server_context, name, &defs, &count);
  if (rc != 0) return rc;
  // The loop stops through rc and does not return, so the definitions are released below when a
  // column is refused as well.
  for (int16_t i = 0; i < count && rc == 0; ++i)
    if (defs[i].vyr_type == kColumnTypeRaster && (defs[i].object_flags & kColumnNotViewEditable))
      rc = QO_MVV_UNSUPPORTED_COLUMN;
  if (defs && h.column_defs_release) h.column_defs_release(count, defs);
  return rc;
}

int db_make_mv_edit_sql(DB_INSTANCE* inst, const DB_REGINFO* r, const QO_LAYER*,
                        const std::vector<std::string>& columns, int kind, int, SQL_STRING* rule,
                        SQL_STRING* function, SQL_STRING* drop) {
  if (!inst || !r || !rule || !function || !drop) return QO_INVALID_POINTER;
  // All three texts are initialised before anything else can fail, so whatever code comes back,
  // the caller holds valid strings, though perhaps incomplete ones.
  for (SQL_STRING* s : {rule, function, drop}) {
    db_sql_string_init(s);
    s->pretty = db_sql_string_pretty_default();
  }
  // An unknown kind is no error: the call returns 0 and leaves the three texts empty. After this
  // test, whatever is neither insert nor delete is an update, which the last return of each
  // variant relies on.
  if (kind < kMvEditInsert || kind > kMvEditUpdate) return 0;
  try {
    int variant = kMvEditFull;
    if (int rc = S_mv_edit_check_registration(inst, r, &variant)) return rc;
    MvText t;
    if (int rc = setup(inst, r, columns, kind, &t)) return rc;
    // Built before the function and the rule, from the same parameter list as the CREATE, so it
    // names exactly the signature that is created.
    if (int rc = add(drop, {"DROP FUNCTION IF EXISTS ", t.fn, "(", params_of(t, kind), ")"})) return rc;
    if (variant == kMvEditStateOnly) {
      if (kind == kMvEditInsert) return S_make_mv_state_insert_function(t, rule, function);
      if (kind == kMvEditDelete) return S_make_mv_state_delete_function(t, rule, function);
      return S_make_mv_state_update_function(t, rule, function);
    }
    if (kind == kMvEditInsert) return S_make_mv_insert_function(t, rule, function);
    if (kind == kMvEditDelete) return S_make_mv_delete_function(t, rule, function);
    return S_make_mv_update_function(t, rule, function);
  } catch (...) {
    // The string and vector work above can throw, so each exception is turned into a return code
    // and none leaves this function.
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::pg
