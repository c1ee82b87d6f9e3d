// One state, its lineage, the base state's insert and the tables modified in given
// states. The statements used once a state are kept prepared for the connection.
#include "versioning/ora_states.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include "statement/ora_error.h"
#include "statement/ora_objects.h"
#include "statement/ora_vya.h"
#include "transactions/ora_trans.h"
#include "vyr/backend/admin_entries.h"
#include "vyr/backend_api.h"
#include "vyr/common/lineage_list.h"
#include "vyr/common/older_entries.h"
#include "vyr/core/bitmap.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {

// The state is made on first use and lives until db_versioning_free. A failed allocation yields
// null rather than an exception, so each caller tests the result and answers QO_OUT_OF_MEMORY.
OraVersioning* db_versioning(DB_INSTANCE* inst) {
  if (!inst->versioning) inst->versioning = new (std::nothrow) OraVersioning();
  return inst->versioning;
}

// Can be called on a statement that was never prepared or is already released, since only the
// prepared flag decides whether the handle is freed. The next user finds the flag at 0 and
// prepares the statement again, which is how the error paths below recover.
void db_kept_release(OraKeptStmt* s) {
  if (s->prepared) db_vya_free(&s->vya);
  s->prepared = 0;
  s->text.clear();
}

namespace {

void cursor_release(OraStateCursor* c) {
  db_kept_release(&c->stmt);
  c->block.reset();
  std::free(c->handed_out);
  c->handed_out = nullptr;
  c->open = 0;
}

}  // namespace

// Accepts a null instance and one that never had versioning state. Everything kept must be
// released before the delete because the bound variables and fetch arrays live inside the object.
// Clearing the pointer at the end lets db_versioning start afresh and makes a second call
// harmless.
void db_versioning_free(DB_INSTANCE* inst) {
  OraVersioning* v = inst ? inst->versioning : nullptr;
  if (!v) return;
  db_kept_release(&v->lineage);
  for (OraKeptStmt& s : v->reads) db_kept_release(&s);
  for (OraKeptStmt& s : v->version_reads) db_kept_release(&s);
  db_kept_release(&v->modified);
  db_kept_release(&v->mark);
  db_kept_release(&v->repair);
  // The collection goes after the modified statement, which is bound to its address.
  if (v->numtab) db_object_free(inst, v->numtab);
  cursor_release(&v->scan);
  cursor_release(&v->range);
  cursor_release(&v->parentage);
  cursor_release(&v->version_scan);
  db_old_state_scan_release(inst, &v->old_scan);
  delete v;
  inst->versioning = nullptr;
}

// Reads the seven-byte DBMS date: century and year are stored plus 100, hour, minute and second
// plus 1, month and day as they are. For example 120,124,3,15,14,31,1 is 2024-03-15 13:30:00, and
// tm_year becomes 20 * 100 + 24 - 1900 = 124. The value is taken as local time of this process.
int64_t db_state_date_seconds(const uint8_t date[7]) {
  std::tm t{};
  t.tm_year = (date[0] - 100) * 100 + (date[1] - 100) - 1900;
  t.tm_mon = date[2] - 1;
  t.tm_mday = date[3];
  t.tm_hour = date[4] - 1;
  t.tm_min = date[5] - 1;
  t.tm_sec = date[6] - 1;
  // A negative value makes mktime work out itself whether summer time applies on that date; 0
  // would shift summer dates by the daylight offset.
  t.tm_isdst = -1;
  return int64_t(std::mktime(&t));
}

// The inverse of db_state_date_seconds, in the same local time zone, so both must change together.
// The year 2024 is written as 2024 / 100 + 100 = 120 and 2024 % 100 + 100 = 124.
void db_state_seconds_date(int64_t seconds, uint8_t date[7]) {
  const std::time_t s = std::time_t(seconds);
  std::tm t{};
  localtime_r(&s, &t);
  const int year = t.tm_year + 1900;
  date[0] = uint8_t(year / 100 + 100);
  date[1] = uint8_t(year % 100 + 100);
  date[2] = uint8_t(t.tm_mon + 1);
  date[3] = uint8_t(t.tm_mday);
  date[4] = uint8_t(t.tm_hour + 1);
  date[5] = uint8_t(t.tm_min + 1);
  date[6] = uint8_t(t.tm_sec + 1);
}

namespace {

std::u16string admin(DB_INSTANCE* inst) { return inst->admin_schema; }

// A failure read from the statement: the DBMS error kept, -51.
int dbms_failure(DB_INSTANCE* inst, DB_VYA* vya) {
  DB_OCI_ERROR e;
  db_vya_get_error(&e, vya);
  db_instance_set_dbms_error(inst, &e);
  return QO_DB_IO_ERROR;
}

// The count stays 0 when encoding fails, so a caller can't take the number of ids for the length
// of a list it didn't get.
int encode(const std::vector<int64_t>& ids, uint8_t** list, int32_t* count) {
  int rc = vyr::common::db_lineage_encode(ids.data(), int32_t(ids.size()), list);
  *count = rc == 0 ? int32_t(ids.size()) : 0;
  return rc;
}

}  // namespace

// Binds and defines point at fields of the kept OraVersioning object, not at locals, so a later
// call only writes lineage_name and lineage_state and executes again. Returns 0 at once when the
// statement already stands in the wanted form.
int S_prepare_lineage_stmt(DB_INSTANCE* inst, int32_t form) {
  OraVersioning* v = db_versioning(inst);
  if (!v) return QO_OUT_OF_MEMORY;
  OraKeptStmt& s = v->lineage;
  // The statement keeps the form it was prepared in; another form prepares it again.
  if (s.prepared && v->lineage_form != form) db_kept_release(&s);
  if (s.prepared) return 0;
  // Form 0 picks the ids of a lineage name up to the state itself: with ids 0, 3, 5 and 9 under
  // one name, state 5 gets 0, 3 and 5. The other form matches on state_id alone, so it has one
  // bind instead of two. Both sort by id, since the caller later keeps just a leading part of the
  // result.
  s.text = form == 0 ? u"SELECT /*+ INDEX(state_lineages LINEAGES_PK) TULO PLK_3  */  lineage_id FROM   " +
                           admin(inst) +
                           u".state_lineages WHERE  lineage_name = :lineage_name AND lineage_id <= :state_id "
                           u"ORDER BY lineage_id"
                     : u"SELECT /*+ INDEX(state_lineages LINEAGES_PK) TULO PLK_3  */ lineage_id FROM   " +
                           admin(inst) + u".state_lineages WHERE  state_id = :state_id ORDER BY lineage_id";
  db_vya_init(inst, &s.vya);
  s.vya.bind_count = form == 0 ? 2 : 1;
  s.vya.define_count = 1;
  int32_t rc = db_vya_prepare_stmt(&s.vya, s.text.c_str());
  if (rc == 0 && form == 0)
    rc = db_vya_bind_by_name(&s.vya, ":lineage_name", &v->lineage_name, sizeof(int64_t), SQLT_INT, nullptr, nullptr);
  if (rc == 0)
    rc = db_vya_bind_by_name(&s.vya, ":state_id", &v->lineage_state, sizeof(int64_t), SQLT_INT, nullptr, nullptr);
  if (rc == 0)
    rc = db_vya_define_by_pos(&s.vya, 1, v->lineage_ids, sizeof(int64_t), SQLT_INT, nullptr, nullptr, nullptr);
  // Set before the result is checked, because db_kept_release frees the handle only when the flag
  // is on; a half-finished prepare would otherwise keep its handle.
  s.prepared = 1;
  if (rc != 0) {
    db_kept_release(&s);
    return rc < 0 ? rc : QO_DB_IO_ERROR;
  }
  v->lineage_form = form;
  return 0;
}

// Reads the ids in blocks through the kept statement, cuts them to the ancestors for the given
// parent and encodes them. The outputs are cleared first, so on an early error the caller holds a
// null list and a count of 0. No row at all is reported as QO_STATE_NOEXIST.
int S_fetch_state_lineage(DB_INSTANCE* inst, int32_t form, int64_t lineage_name, int64_t state_id, int64_t parent,
                          uint8_t** list, int32_t* count) {
  *list = nullptr;
  *count = 0;
  if (int rc = S_prepare_lineage_stmt(inst, form); rc != 0) return rc;
  // The pointer needs no test here, as a successful prepare has already created the object.
  OraVersioning* v = inst->versioning;
  OraKeptStmt& s = v->lineage;
  v->lineage_name = lineage_name;
  v->lineage_state = state_id;
  std::vector<int64_t> ids;
  int64_t before = 0;
  int32_t rc = db_vya_execute_stmt(&s.vya, kStateBlock, kExecDefault);
  while (true) {
    // 1403 means the rows have run out and isn't an error. A positive code has its details read
    // from the statement before the release below destroys it. Dropping the statement makes the
    // next call prepare a new one.
    if (rc != 0 && rc != 1403) {
      if (rc > 0) dbms_failure(inst, &s.vya);
      db_kept_release(&s);
      return QO_DB_IO_ERROR;
    }
    // The row count is cumulative over the whole execution, so the difference from the previous
    // total is what this block holds. With blocks of 100 and 250 rows the totals are 100, 200 and
    // 250, giving 100, 100 and 50 ids.
    const int64_t total = db_vya_get_row_count(&s.vya);
    for (int64_t i = 0; i < total - before; ++i) ids.push_back(v->lineage_ids[i]);
    before = total;
    // Tested only after the rows are copied, because the last, partly filled block arrives
    // together with 1403.
    if (rc == 1403) break;
    rc = db_vya_fetch(&s.vya, kStateBlock);
  }
  if (ids.empty()) return QO_STATE_NOEXIST;
  // Only leading ids survive, as many as the ancestor count says, which relies on the ascending
  // order of the query.
  ids.resize(size_t(vyr::common::db_lineage_ancestor_count(ids.data(), int32_t(ids.size()), parent)));
  return encode(ids, list, count);
}

// Pulls every lineage row into memory so that S_find_state_lineage can answer without a statement
// per state. Any earlier table is dropped first, and each failure leaves an empty one, never a
// partly loaded one. The statement is local and is freed on every path.
int S_load_lineage_table(DB_INSTANCE* inst) {
  OraVersioning* v = db_versioning(inst);
  if (!v) return QO_OUT_OF_MEMORY;
  S_free_lineage_table(inst);
  vyr::common::LineageTable& t = v->table;
  DB_VYA vya;
  db_vya_init(inst, &vya);
  vya.define_count = 2;
  int64_t names[kStateBlock], ids[kStateBlock];
  // Sorting by name and then id keeps the ids of one lineage together and ascending in the two
  // parallel arrays.
  const std::u16string sql =
      u"SELECT  lineage_name,lineage_id FROM    " + admin(inst) + u".state_lineages ORDER BY lineage_name,lineage_id";
  int32_t rc = db_vya_prepare_stmt(&vya, sql.c_str());
  if (rc == 0) rc = db_vya_define_by_pos(&vya, 1, names, sizeof(int64_t), SQLT_INT, nullptr, nullptr, nullptr);
  if (rc == 0) rc = db_vya_define_by_pos(&vya, 2, ids, sizeof(int64_t), SQLT_INT, nullptr, nullptr, nullptr);
  if (rc != 0) {
    db_vya_free(&vya);
    return rc < 0 ? rc : QO_DB_IO_ERROR;
  }
  int64_t before = 0;
  rc = db_vya_execute_stmt(&vya, kStateBlock, kExecDefault);
  while (true) {
    if (rc != 0 && rc != 1403) {
      if (rc > 0) dbms_failure(inst, &vya);
      db_vya_free(&vya);
      S_free_lineage_table(inst);
      return QO_DB_IO_ERROR;
    }
    const int64_t total = db_vya_get_row_count(&vya);
    // Growing the arrays may throw; the exception is turned into a return code here so that the
    // statement is freed and the partial table dropped.
    try {
      for (int64_t i = 0; i < total - before; ++i) {
        t.names.push_back(names[i]);
        t.ids.push_back(ids[i]);
      }
    } catch (const std::bad_alloc&) {
      db_vya_free(&vya);
      S_free_lineage_table(inst);
      return QO_OUT_OF_MEMORY;
    }
    before = total;
    if (rc == 1403) break;
    rc = db_vya_fetch(&vya, kStateBlock);
  }
  db_vya_free(&vya);
  t.cursor = 0;
  // Set only once all rows are in.
  t.loaded = true;
  return 0;
}

// Assigning a fresh value resets rows, cursor and loaded flag together, and does so in place, so
// the reference S_load_lineage_table takes to the table stays valid.
void S_free_lineage_table(DB_INSTANCE* inst) {
  if (inst && inst->versioning) inst->versioning->table = vyr::common::LineageTable{};
}

// The in-memory counterpart of S_fetch_state_lineage, with the same encoded result. It doesn't
// create the versioning object: without one it returns QO_FAILURE.
int S_find_state_lineage(DB_INSTANCE* inst, int64_t lineage_name, int64_t state_id, int64_t parent, uint8_t** list,
                         int32_t* count) {
  *list = nullptr;
  *count = 0;
  OraVersioning* v = inst->versioning;
  if (!v) return QO_FAILURE;
  std::vector<int64_t> ids;
  const int rc = vyr::common::db_lineage_table_find(&v->table, lineage_name, state_id, parent, &ids);
  return rc != 0 ? rc : encode(ids, list, count);
}

namespace {

// Kind 0 finds the state itself, kind 1 a child of it, kind 2 the state if a version refers to it.
// Each kind has its own kept statement and row buffer, so alternating between kinds never forces a
// new prepare. Just one row is fetched, which for kind 1 is any one of the children.
int get_by_where(DB_INSTANCE* inst, int32_t kind, int64_t state_id, int32_t with_lineage, DB_STATE_INFO* out) {
  static const char16_t* const kComments[] = {u"/* TULO PLK_1 */", u"/* TULO PLK_4 */", u"/* TULO PLK_11 */"};
  OraVersioning* v = db_versioning(inst);
  if (!v) return QO_OUT_OF_MEMORY;
  OraKeptStmt& s = v->reads[kind];
  OraStateRow* row = &v->read_rows[kind];
  if (!s.prepared) {
    const std::u16string condition = kind == 0   ? u"state_id = :id"
                                     : kind == 1 ? u"parent_state_id = :id"
                                                 : u"state_id IN (SELECT state_id FROM " + admin(inst) +
                                                       u".versions WHERE state_id = :id)";
    s.text = std::u16string(u"SELECT ") + kComments[kind] +
             u" state_id,owner,creation_time,closing_time,lineage_name,parent_state_id FROM " + admin(inst) +
             u".states WHERE " + condition;
    db_vya_init(inst, &s.vya);
    s.vya.bind_count = 1;
    s.vya.define_count = 6;
    int32_t rc = db_vya_prepare_stmt(&s.vya, s.text.c_str());
    if (rc == 0) rc = db_vya_bind_by_name(&s.vya, ":id", &row->bound, sizeof(int64_t), SQLT_INT, nullptr, nullptr);
    if (rc == 0) rc = db_vya_define_by_pos(&s.vya, 1, &row->id, sizeof(int64_t), SQLT_INT, nullptr, nullptr, nullptr);
    if (rc == 0)
      rc = db_vya_define_by_pos(&s.vya, 2, row->owner, sizeof row->owner, SQLT_STR, nullptr, nullptr, nullptr);
    if (rc == 0) rc = db_vya_define_by_pos(&s.vya, 3, row->created, 7, SQLT_DAT, nullptr, nullptr, nullptr);
    // Of the six columns only the closing time has an indicator, which becomes -1 when the column
    // is null.
    if (rc == 0) rc = db_vya_define_by_pos(&s.vya, 4, row->closed, 7, SQLT_DAT, &row->closed_ind, nullptr, nullptr);
    if (rc == 0)
      rc = db_vya_define_by_pos(&s.vya, 5, &row->lineage, sizeof(int64_t), SQLT_INT, nullptr, nullptr, nullptr);
    if (rc == 0)
      rc = db_vya_define_by_pos(&s.vya, 6, &row->parent, sizeof(int64_t), SQLT_INT, nullptr, nullptr, nullptr);
    s.prepared = 1;
    if (rc != 0) {
      db_kept_release(&s);
      return rc < 0 ? rc : QO_DB_IO_ERROR;
    }
  }
  // The statement was bound to this field's address, so storing the id here is what passes it to
  // the execute.
  row->bound = state_id;
  row->closed_ind = 0;
  const int32_t rc = db_vya_execute_stmt(&s.vya, 1, kExecDefault);
  // An empty result isn't a failure of the statement, so it stays prepared for the next call.
  if (rc == 1403) return QO_STATE_NOEXIST;
  if (rc != 0) {
    // A missing table keeps its own code so that callers can tell it apart; other failures become
    // QO_DB_IO_ERROR.
    const int32_t result = rc == QO_TABLE_NOEXIST ? QO_TABLE_NOEXIST : QO_DB_IO_ERROR;
    db_kept_release(&s);
    return result;
  }
  // The answer is built in a local and copied out as the last step, so an error, including one
  // from the lineage read, leaves the caller's structure untouched.
  DB_STATE_INFO st = {};
  std::memcpy(st.tag, "StA", 4);
  st.state_id = row->id;
  vyr::core::wcopy(st.owner, DB_STATE_OWNER_LEN, row->owner);
  st.creation_time = db_state_date_seconds(row->created);
  // A null closing time becomes 0, the value DB_states_def_insert turns back into a null.
  st.closing_time = row->closed_ind == -1 ? 0 : db_state_date_seconds(row->closed);
  st.lineage_name = row->lineage;
  st.parent_state_id = row->parent;
  if (with_lineage) {
    const int lrc = S_fetch_state_lineage(inst, 0, st.lineage_name, st.state_id, st.parent_state_id,
                                          &st.lineage_list, &st.lineage_count);
    if (lrc != 0) return lrc;
  }
  *out = st;
  return 0;
}

// Turns "no such row" into a flag of 0 with a successful return, while real errors pass through.
// Lineage is not requested, so the discarded state info owns no memory.
int has_rows(DB_INSTANCE* inst, int32_t kind, int64_t state_id, int32_t* flag) {
  if (!inst || !flag) return QO_INVALID_POINTER;
  *flag = 0;
  DB_STATE_INFO st;
  const int rc = get_by_where(inst, kind, state_id, 0, &st);
  if (rc == 0) *flag = 1;
  return rc == QO_STATE_NOEXIST ? 0 : rc;
}

// Bit r - 1 of every registration r > 0 the statement answers, 100 rows a fetch.
int set_registration_bits(DB_INSTANCE* inst, DB_VYA* vya, MUB_BITMAP* bitmap) {
  // The array lives on this call's stack, so the define has to be repeated for each call even when
  // the statement is already prepared.
  int32_t ids[kStateBlock];
  int32_t rc = db_vya_define_by_pos(vya, 1, ids, sizeof(int32_t), SQLT_INT, nullptr, nullptr, nullptr);
  if (rc != 0) return rc < 0 ? rc : QO_DB_IO_ERROR;
  int64_t before = 0;
  rc = db_vya_execute_stmt(vya, kStateBlock, kExecDefault);
  while (true) {
    if (rc != 0 && rc != 1403) {
      if (rc > 0) dbms_failure(inst, vya);
      return QO_DB_IO_ERROR;
    }
    const int64_t total = db_vya_get_row_count(vya);
    for (int64_t i = 0; i < total - before; ++i)
      if (ids[i] > 0) MUB_Bitmap_Set(bitmap, ids[i] - 1, 1);
    before = total;
    if (rc == 1403) return 0;
    rc = db_vya_fetch(vya, kStateBlock);
  }
}

// The registrations modified in a list of states: the ids go in the admin schema's
// number collection, emptied and refilled for each call, never into the text.
int modified_by_ids(DB_INSTANCE* inst, const std::vector<int64_t>& states, MUB_BITMAP* bitmap) {
  OraVersioning* v = db_versioning(inst);
  if (!v) return QO_OUT_OF_MEMORY;
  OraKeptStmt& s = v->modified;
  if (!v->numtab) {
    OCIType* tdo = nullptr;
    const std::string type = vyr::core::narrow(admin(inst).c_str()) + ".VYRNUMTAB";
    if (db_type_get_tdo(inst, type.c_str(), &tdo) != 0 ||
        db_object_new(inst, OCI_TYPECODE_TABLE, tdo, &v->numtab) != OCI_SUCCESS || !v->numtab) {
      v->numtab = nullptr;
      return QO_DB_IO_ERROR;
    }
  }
  if (!s.prepared) {
    s.text = u"SELECT /*+ FIRST_ROWS */ registration_id FROM " + admin(inst) +
             u".mvtables_modified WHERE state_id IN (select /*+ CARDINALITY (t 10) */ t.column_value from table "
             u"(CAST (:numtab as " +
             admin(inst) + u".vyrnumtab)) t)";
    db_vya_init(inst, &s.vya);
    s.vya.bind_count = 1;
    s.vya.define_count = 1;
    int32_t rc = db_vya_prepare_stmt(&s.vya, s.text.c_str());
    if (rc == 0) {
      OCIType* tdo = nullptr;
      const std::string type = vyr::core::narrow(admin(inst).c_str()) + ".VYRNUMTAB";
      rc = db_type_get_tdo(inst, type.c_str(), &tdo);
      // The bind takes the address of the kept pointer, so refilling the collection changes the
      // ids seen by the next execute without a new bind.
      if (rc == 0) rc = db_vya_bind_object(&s.vya, ":numtab", tdo, &v->numtab, SQLT_NTY, nullptr);
    }
    s.prepared = 1;
    if (rc != 0) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG,
                       "DB_state_list_get_modified_mvtables Error preparing sql statment: %U\n\n", s.text.c_str());
      db_kept_release(&s);
      return rc < 0 ? rc : QO_DB_IO_ERROR;
    }
  }
  OCIColl* coll = static_cast<OCIColl*>(v->numtab);
  // Without this the ids of the previous call would still be in the collection and their tables
  // would show up in the answer.
  if (db_coll_clear(inst, coll) != 0) return QO_DB_IO_ERROR;
  for (int64_t id : states) {
    OCINumber n;
    if (db_number_from_int64(inst, id, 1, &n) != OCI_SUCCESS || db_coll_append(inst, &n, coll) != 0)
      return QO_DB_IO_ERROR;
  }
  const int rc = set_registration_bits(inst, &s.vya, bitmap);
  // The kept statement is dropped after a failure so that the next call starts from a new prepare;
  // the collection is left alone because it is cleared before use anyway.
  if (rc != 0) db_kept_release(&s);
  return rc;
}

}  // namespace

}  // namespace vyr::ora

using namespace vyr::ora;

extern "C" {

int DB_state_get_by_id(DB_INSTANCE* inst, int64_t state_id, int32_t with_lineage, DB_STATE_INFO* out) {
  if (!inst || !out) return QO_INVALID_POINTER;
  // Without system tables there is no state to read, so the result is an all-zero info and
  // success. The old lineage list is freed here, so on entry that pointer must be null or a block
  // from the malloc family.
  if (!inst->system_tables) {
    std::free(out->lineage_list);
    *out = DB_STATE_INFO{};
    return 0;
  }
  return get_by_where(inst, 0, state_id, with_lineage, out);
}

int DB_state_has_children(DB_INSTANCE* inst, int64_t state_id, int32_t* flag) {
  return has_rows(inst, 1, state_id, flag);
}

// The query reads the states table, so the flag is 1 only if the state's own row exists as well as
// a version that refers to it.
int DB_state_has_versions(DB_INSTANCE* inst, int64_t state_id, int32_t* flag) {
  return has_rows(inst, 2, state_id, flag);
}

// Looks the lineage up from the name and id already in the structure, passing -1 as the parent.
// List and count are replaced together and only on success.
int DB_state_lineage_get(DB_INSTANCE* inst, DB_STATE_INFO* state) {
  if (!inst || !state) return QO_INVALID_POINTER;
  uint8_t* list = nullptr;
  int32_t count = 0;
  const int rc = S_fetch_state_lineage(inst, 0, state->lineage_name, state->state_id, -1, &list, &count);
  if (rc != 0) return rc;
  state->lineage_list = list;
  state->lineage_count = count;
  return 0;
}

// Writes the row with the DBMS's current time as creation time, whatever the structure holds, and
// always with parent 0. Success ends in a commit, which also makes permanent any other pending
// work in this connection's transaction.
int DB_states_def_insert(DB_INSTANCE* inst, const DB_STATE_INFO* state) {
  if (!inst || !state) return QO_INVALID_POINTER;
  int64_t now = 0;
  int rc = DB_dbms_current_time(inst, &now);
  if (rc != 0) return rc;
  uint8_t date[7];
  db_state_seconds_date(now, date);
  int64_t id = state->state_id, lineage = state->lineage_name, parent = 0;
  VYRWCHAR owner[DB_STATE_OWNER_LEN];
  vyr::core::wcopy(owner, DB_STATE_OWNER_LEN, state->owner);
  // Both time columns are bound to the same date; an indicator of -1 makes the closing time null
  // for a state that is still open, and 0 stores the current time.
  int16_t closed_ind = state->closing_time == 0 ? -1 : 0;
  DB_VYA vya;
  db_vya_init(inst, &vya);
  vya.bind_count = 6;
  const std::u16string sql = u"INSERT INTO " + inst->admin_schema +
                             u".states (state_id,owner,creation_time,closing_time,parent_state_id,lineage_name) "
                             u"VALUES (:state_id,:owner,:creation_time,:closing_time,:parent_state_id,:lineage_name)";
  rc = db_vya_prepare_stmt(&vya, sql.c_str());
  if (rc != 0) {
    // Copied before the statement is freed, so the test below sees the code left by the prepare.
    // The two codes tested are reported as a lost connection, not logged as a parse error.
    const int32_t ora = inst->common.xerr.dbms_code;
    db_vya_free(&vya);
    if (ora == 3114 || ora == 1092) {
      inst->common.xerr.code = QO_DB_CONNECTION_GONE;
      return QO_DB_CONNECTION_GONE;
    }
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_state_def_insert OCI oparse error.\n");
    return rc;
  }
  rc = db_vya_bind_by_name(&vya, ":state_id", &id, sizeof id, SQLT_INT, nullptr, nullptr);
  if (rc == 0)
    rc = db_vya_bind_by_name(&vya, ":owner", owner, int32_t((vyr::core::wlen(owner) + 1) * 2), SQLT_STR, nullptr,
                             nullptr);
  if (rc == 0) rc = db_vya_bind_by_name(&vya, ":creation_time", date, 7, SQLT_DAT, nullptr, nullptr);
  if (rc == 0) rc = db_vya_bind_by_name(&vya, ":closing_time", date, 7, SQLT_DAT, &closed_ind, nullptr);
  if (rc == 0) rc = db_vya_bind_by_name(&vya, ":parent_state_id", &parent, sizeof parent, SQLT_INT, nullptr, nullptr);
  if (rc == 0) rc = db_vya_bind_by_name(&vya, ":lineage_name", &lineage, sizeof lineage, SQLT_INT, nullptr, nullptr);
  if (rc == 0) rc = db_vya_execute_stmt(&vya, 1, kExecDefault);
  if (rc != 0) {
    const std::time_t t = std::time_t(now);
    char when[64] = {};
    // ctime_r ends its text with a newline, which is why the format below has none after the two
    // times.
    ctime_r(&t, when);
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "DB_state_def_insert() OCI Exec error (%d).\nstate_id       = %I64d\nowner          = \"%U\"\n"
                     "creation_time  = %sclosing_time   = %sparent_state   = %I64d\n",
                     rc, id, owner, when, when, int64_t(0));
    db_vya_free(&vya);
    return QO_DB_IO_ERROR;
  }
  db_vya_free(&vya);
  return db_commit(inst);
}

// An empty list succeeds and leaves the bitmap as it was. Text that db_state_ids_parse rejects is
// returned as its error before any statement is touched.
int DB_state_list_get_modified_mvtables(DB_INSTANCE* inst, const VYRWCHAR*, const VYRWCHAR* state_list,
                                        const VYRWCHAR*, MUB_BITMAP* bitmap) {
  if (!inst || !bitmap) return QO_INVALID_POINTER;
  if (!state_list) return QO_FAILURE;
  vyr_xerr_clear(&inst->common.xerr);
  // Only a list of ids is taken: a subquery text would be the caller's SQL.
  std::vector<int64_t> ids;
  if (int rc = vyr::common::db_state_ids_parse(state_list, &ids); rc != 0) return rc;
  if (ids.empty()) return 0;
  return modified_by_ids(inst, ids, bitmap);
}

// Runs the same kept statement as the list call, with a collection of one id.
int DB_state_get_modified_mvtables(DB_INSTANCE* inst, const DB_STATE_INFO* state, MUB_BITMAP* bitmap) {
  if (!inst || !state || !bitmap) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  return modified_by_ids(inst, {state->state_id}, bitmap);
}

}  // extern "C"
