// The VERSIONS table as the back-end reads it: one version by owner and name or by id,
// a scan over a caller's condition (read with the where grammar, its literals bound),
// and the direct insert the set-up makes the DEFAULT version with.
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "catalog/ora_dbms_names.h"
#include "statement/ora_error.h"
#include "statement/ora_vya.h"
#include "transactions/ora_trans.h"
#include "versioning/ora_states.h"
#include "vyr/backend/registry.h"
#include "vyr/common/where_grammar.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {

// Splits a caller's condition into the condition text, the ORDER BY text and the literal values,
// which DB_version_scan binds as :w1, :w2 and so on.
int db_where_parse_oracle(const VYRWCHAR* where, const vyr::common::WhereColumn* columns, size_t n,
                          vyr::common::WhereText* out);

namespace {

// The same ten columns the reads select, each with the kind of value it holds.
const vyr::common::WhereColumn kVersionWhere[] = {
    {"name", vyr::common::WhereKind::text},           {"owner", vyr::common::WhereKind::text},
    {"version_id", vyr::common::WhereKind::integer},  {"status", vyr::common::WhereKind::integer},
    {"state_id", vyr::common::WhereKind::integer},    {"description", vyr::common::WhereKind::text},
    {"parent_name", vyr::common::WhereKind::text},    {"parent_owner", vyr::common::WhereKind::text},
    {"parent_version_id", vyr::common::WhereKind::integer}, {"creation_time", vyr::common::WhereKind::time},
};

// Positions follow the SELECT lists of get_by_where and DB_version_scan, so a column moved in one
// place has to move in all three. Each define passes the size of one array element, which lets a
// single fetch fill many rows. The statement keeps these addresses: the block must live, unmoved,
// as long as the statement is executed or fetched from. Only the columns with an indicator can
// report a NULL.
int define_versions(DB_VYA* v, OraVersionBlock& b) {
  int32_t rc = db_vya_define_by_pos(v, 1, b.name, sizeof b.name[0], SQLT_STR, nullptr, nullptr, nullptr);
  if (rc == 0) rc = db_vya_define_by_pos(v, 2, b.owner, sizeof b.owner[0], SQLT_STR, nullptr, nullptr, nullptr);
  if (rc == 0) rc = db_vya_define_by_pos(v, 3, b.id, sizeof b.id[0], SQLT_INT, nullptr, nullptr, nullptr);
  if (rc == 0) rc = db_vya_define_by_pos(v, 4, b.status, sizeof b.status[0], SQLT_UIN, nullptr, nullptr, nullptr);
  if (rc == 0) rc = db_vya_define_by_pos(v, 5, b.state, sizeof b.state[0], SQLT_INT, nullptr, nullptr, nullptr);
  if (rc == 0)
    rc = db_vya_define_by_pos(v, 6, b.description, sizeof b.description[0], SQLT_STR, b.description_ind, nullptr,
                              nullptr);
  if (rc == 0)
    rc = db_vya_define_by_pos(v, 7, b.parent_name, sizeof b.parent_name[0], SQLT_STR, b.parent_name_ind, nullptr,
                              nullptr);
  if (rc == 0)
    rc = db_vya_define_by_pos(v, 8, b.parent_owner, sizeof b.parent_owner[0], SQLT_STR, b.parent_owner_ind, nullptr,
                              nullptr);
  if (rc == 0)
    rc = db_vya_define_by_pos(v, 9, b.parent_id, sizeof b.parent_id[0], SQLT_INT, b.parent_id_ind, nullptr, nullptr);
  // Oracle's DATE in its internal seven-byte form; fill_version turns it into seconds.
  if (rc == 0) rc = db_vya_define_by_pos(v, 10, b.created, 7, SQLT_DAT, nullptr, nullptr, nullptr);
  return rc;
}

// Turns row `r` of a fetched block into a record. It starts from a zeroed record, so a text whose
// indicator is -1 (NULL) stays empty and a NULL parent id becomes 0. The caller's record is
// written only at the end, in one assignment.
void fill_version(const OraVersionBlock& b, int32_t r, DB_VERSION_INFO* out) {
  DB_VERSION_INFO ver = {};
  std::memcpy(ver.tag, "VeR", 4);
  vyr::core::wcopy(ver.name, DB_VERSION_NAME_LEN, b.name[r]);
  vyr::core::wcopy(ver.owner, DB_VERSION_OWNER_LEN, b.owner[r]);
  ver.version_id = b.id[r];
  ver.status = b.status[r];
  ver.state_id = b.state[r];
  if (b.description_ind[r] != -1) vyr::core::wcopy(ver.description, DB_VERSION_DESCRIPTION_LEN, b.description[r]);
  if (b.parent_name_ind[r] != -1) vyr::core::wcopy(ver.parent_name, DB_VERSION_NAME_LEN, b.parent_name[r]);
  if (b.parent_owner_ind[r] != -1) vyr::core::wcopy(ver.parent_owner, DB_VERSION_OWNER_LEN, b.parent_owner[r]);
  ver.parent_version_id = b.parent_id_ind[r] == -1 ? 0 : b.parent_id[r];
  ver.creation_time = db_state_date_seconds(b.created[r]);
  *out = ver;
}

// Reads one version by owner and name (form 0) or by id (form 1). The statement is prepared and
// its output defined on the first call, then kept for the instance, so `read` has to be the same
// object at each call with that form; read_of sees to that. A failed prepare or define releases
// the statement before returning.
int get_by_where(DB_INSTANCE* inst, int32_t form, OraVersionRead* read, DB_VERSION_INFO* out) {
  OraVersioning* v = db_versioning(inst);
  if (!v) return QO_OUT_OF_MEMORY;
  OraKeptStmt& s = v->version_reads[form];
  if (!s.prepared) {
    s.text = u"SELECT /* TULO PLK_2 */ name,owner,version_id,status,state_id,description,       "
             u"parent_name,parent_owner,parent_version_id,creation_time FROM " +
             inst->admin_schema + u".versions WHERE " +
             (form == 0 ? u"owner = :owner AND name = :name" : u"version_id = :version_id");
    db_vya_init(inst, &s.vya);
    s.vya.bind_count = form == 0 ? 2 : 1;
    s.vya.define_count = 10;
    int32_t rc = db_vya_prepare_stmt(&s.vya, s.text.c_str());
    s.prepared = 1;
    if (rc != 0) {
      db_kept_release(&s);
      return rc;
    }
    rc = define_versions(&s.vya, read->row);
    if (rc != 0) {
      db_kept_release(&s);
      // Negative codes pass through unchanged; a positive one becomes QO_DB_IO_ERROR. The bind
      // check below follows the same rule.
      return rc < 0 ? rc : QO_DB_IO_ERROR;
    }
  }
  // Texts are bound at their current length at each call.
  int32_t rc = 0;
  if (form == 0) {
    // The length is in bytes and counts the terminator: an owner GIS gives (3 + 1) * 2 = 8.
    rc = db_vya_bind_by_name(&s.vya, ":owner", read->owner, int32_t((vyr::core::wlen(read->owner) + 1) * 2),
                             SQLT_STR, nullptr, nullptr);
    if (rc == 0)
      rc = db_vya_bind_by_name(&s.vya, ":name", read->name, int32_t((vyr::core::wlen(read->name) + 1) * 2), SQLT_STR,
                               nullptr, nullptr);
  } else {
    rc = db_vya_bind_by_name(&s.vya, ":version_id", &read->id, sizeof(int32_t), SQLT_INT, nullptr, nullptr);
  }
  if (rc != 0) return rc < 0 ? rc : QO_DB_IO_ERROR;
  // The row buffer is shared by successive calls, so it is cleared to keep values of the previous
  // version out of this result.
  std::memset(&read->row, 0, sizeof read->row);
  rc = db_vya_execute_stmt(&s.vya, 1, kExecDefault);
  // 1403 is Oracle's "no data found": the statement ran, but no version matches.
  if (rc == 1403) return QO_VERSION_NOEXIST;
  // A missing VERSIONS table keeps its own code, so callers can tell it from other failures.
  if (rc == QO_TABLE_NOEXIST) return QO_TABLE_NOEXIST;
  if (rc != 0) return QO_DB_IO_ERROR;
  fill_version(read->row, 0, out);
  return 0;
}

// Creates the form's buffer on first use and then hands out the same one, because the kept
// statement of that form writes into it. Null means that memory ran out.
OraVersionRead* read_of(DB_INSTANCE* inst, int32_t form) {
  OraVersioning* v = db_versioning(inst);
  if (!v) return nullptr;
  if (!v->version_read_rows[form]) v->version_read_rows[form].reset(new (std::nothrow) OraVersionRead());
  return v->version_read_rows[form].get();
}

}  // namespace

// Gives each retry from 1 to 256 a different pair of hexadecimal digits, so all 256 pairs are used
// once. The plain numbers 01 to 99 come first, then a digit with a letter (0a to 9f), then a0 to
// ff, and 00 last. Any other retry value returns QO_VERSION_EXISTS and leaves `suffix` untouched.
int db_version_name_suffix(int32_t retry, char suffix[3]) {
  int value = 0;
  const char* form = "%02x";
  if (retry >= 1 && retry <= 99) {
    value = retry;
    form = "%02d";
  } else if (retry >= 100 && retry <= 159) {
    // Counts through the pairs that end in a letter, six to each leading digit: retry 100 gives 10
    // (0a), 106 gives 0 + 10 + 16 = 26 (1a), and 159 gives 5 + 10 + 144 = 159 (9f).
    const int k = retry - 100;
    value = k % 6 + 10 + 16 * (k / 6);
  } else if (retry >= 160 && retry <= 255) {
    value = retry;
  } else if (retry == 256) {
    value = 0;
  } else {
    return QO_VERSION_EXISTS;
  }
  std::snprintf(suffix, 3, form, value);
  return 0;
}

// DEFAULT with suffix 01 becomes DEFAULT01. The cut at DB_VERSION_NAME_LEN - 3 leaves room for the
// two suffix characters and the terminator.
std::u16string db_version_suffixed_name(const VYRWCHAR* name, const char suffix[3]) {
  // A name that already fills the column is shortened, never overrun.
  std::u16string base(name, std::min<size_t>(vyr::core::wlen(name), DB_VERSION_NAME_LEN - 3));
  base += char16_t(suffix[0]);
  base += char16_t(suffix[1]);
  return base;
}

}  // namespace vyr::ora

using namespace vyr::ora;

extern "C" {

int DB_version_get_by_name(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* name, DB_VERSION_INFO* out) {
  if (!inst || !owner || !name || !out) return QO_INVALID_POINTER;
  // Without system tables the call succeeds with a zeroed record, so a result of 0 alone does not
  // prove that a version was found. DB_version_get_by_id does the same.
  if (!inst->system_tables) {
    *out = DB_VERSION_INFO{};
    return 0;
  }
  OraVersionRead* read = read_of(inst, 0);
  if (!read) return QO_OUT_OF_MEMORY;
  // The keys are copied into the kept buffer, which the binds point at; the caller's texts are not
  // bound. Only the owner is folded to upper case, the name keeps its case.
  vyr::core::wcopy(read->owner, DB_VERSION_OWNER_LEN, owner);
  // An owner in double quotes is taken as written.
  if (owner[0] != u'"') db_wstr_toupper(inst, read->owner, DB_VERSION_OWNER_LEN - 1);
  vyr::core::wcopy(read->name, DB_VERSION_NAME_LEN, name);
  return get_by_where(inst, 0, read, out);
}

int DB_version_get_by_id(DB_INSTANCE* inst, int32_t version_id, DB_VERSION_INFO* out) {
  if (!inst || !out) return QO_INVALID_POINTER;
  if (!inst->system_tables) {
    *out = DB_VERSION_INFO{};
    return 0;
  }
  // Version ids start at 1: a smaller one names no version.
  if (version_id < 1) return QO_VERSION_NOEXIST;
  OraVersionRead* read = read_of(inst, 1);
  if (!read) return QO_OUT_OF_MEMORY;
  // Form 1 binds the address of this field, so the id has to be in place before the read.
  read->id = version_id;
  return get_by_where(inst, 1, read, out);
}

// Walks the versions one row per call. Mode 1 opens the scan and already returns the first row,
// mode 3 closes it and may come without `out`, and other modes return the next row. The instance
// has one scan cursor, so opening a scan ends the one before it. Running out of rows closes the
// scan too, and a further call then gets QO_SCAN_NOT_OPEN.
int DB_version_scan(DB_INSTANCE* inst, int32_t mode, const VYRWCHAR* where, DB_VERSION_INFO* out) {
  if (!inst || (!out && mode != 3)) return QO_INVALID_POINTER;
  OraVersioning* v = db_versioning(inst);
  if (!v) return QO_OUT_OF_MEMORY;
  OraStateCursor* c = &v->version_scan;
  auto end = [&] {
    db_kept_release(&c->stmt);
    c->open = 0;
  };
  if (mode == 3) {
    end();
    return 0;
  }
  std::unique_ptr<OraVersionBlock>& block = v->version_block;
  // A positive code is an Oracle error, whose details are copied to the instance first, because
  // end() releases the statement they are read from. Callers get QO_DB_IO_ERROR either way.
  auto failed = [&](int32_t rc) {
    if (rc > 0) {
      DB_OCI_ERROR e;
      db_vya_get_error(&e, &c->stmt.vya);
      db_instance_set_dbms_error(inst, &e);
    }
    end();
    return QO_DB_IO_ERROR;
  };
  // The row count is a running total over the whole scan, so the size of the new block is the
  // difference: 250 now after 200 before leaves 50 rows. Code 1403 can arrive together with a
  // last, partly filled block, which is why it only sets at_end and does not end the scan.
  auto fetched = [&](int32_t rc) {
    if (rc == 1403) c->at_end = 1;
    const int64_t running = db_vya_get_row_count(&c->stmt.vya);
    c->rows_left = int32_t(running - c->fetched);
    c->fetched = running;
    c->next_row = 0;
  };
  if (mode == 1) {
    // The old scan is closed before the condition is parsed, so a condition that does not parse
    // leaves no scan open.
    end();
    vyr::common::WhereText w;
    if (int rc = db_where_parse_oracle(where, kVersionWhere, sizeof kVersionWhere / sizeof *kVersionWhere, &w); rc != 0)
      return rc;
    // Allocated by the first scan and reused by later ones.
    if (!block) block.reset(new (std::nothrow) OraVersionBlock());
    if (!block) return QO_OUT_OF_MEMORY;
    std::memset(block.get(), 0, sizeof(OraVersionBlock));
    std::u16string sql = u"SELECT name,owner,version_id,status,state_id,description,       "
                         u"parent_name,parent_owner,parent_version_id,       creation_time FROM   " +
                         inst->admin_schema + u".versions";
    if (!w.condition.empty()) sql += u" WHERE " + vyr::core::widen(w.condition.c_str());
    if (!w.order_by.empty()) sql += u" ORDER BY " + vyr::core::widen(w.order_by.c_str());
    db_vya_init(inst, &c->stmt.vya);
    c->stmt.vya.bind_count = int32_t(w.values.size());
    c->stmt.vya.define_count = 10;
    int32_t rc = db_vya_prepare_stmt(&c->stmt.vya, sql.c_str());
    c->stmt.prepared = 1;
    c->stmt.text = sql;
    // A failed prepare returns its own code, unlike the later steps, which go through `failed`.
    if (rc != 0) {
      end();
      return rc;
    }
    c->texts.clear();
    c->numbers.clear();
    // Binds below hold the addresses of elements in these two containers. Reserving the full
    // number up front means no push_back moves the elements already bound; without it a second
    // value could leave the first bind pointing at freed memory.
    c->texts.reserve(w.values.size());
    c->numbers.reserve(w.values.size());
    for (size_t i = 0; rc == 0 && i < w.values.size(); ++i) {
      const std::string name = ":w" + std::to_string(i + 1);
      if (w.values[i].is_integer) {
        c->numbers.push_back(w.values[i].integer);
        rc = db_vya_bind_by_name(&c->stmt.vya, name.c_str(), &c->numbers.back(), sizeof(int64_t), SQLT_INT, nullptr,
                                 nullptr);
      } else {
        c->texts.push_back(vyr::core::widen(w.values[i].text.c_str()));
        std::u16string& t = c->texts.back();
        rc = db_vya_bind_by_name(&c->stmt.vya, name.c_str(), t.data(), int32_t((t.size() + 1) * 2), SQLT_STR,
                                 nullptr, nullptr);
      }
    }
    if (rc == 0) rc = define_versions(&c->stmt.vya, *block);
    if (rc != 0) return failed(rc);
    c->fetched = 0;
    c->at_end = 0;
    // The execute also fetches the first block, so 1403 here means fewer rows than the block
    // holds, possibly none.
    rc = db_vya_execute_stmt(&c->stmt.vya, kStateBlock, kExecDefault);
    if (rc != 0 && rc != 1403) return failed(rc);
    fetched(rc);
    // Set only once the execute has worked. Control then goes on to the common part below, which
    // hands out the first row.
    c->open = 1;
  } else if (!c->open) {
    return QO_SCAN_NOT_OPEN;
  }
  // Refills only when the block is used up and Oracle has not yet reported the end. If the last
  // row exactly filled a block, one more fetch is made; it brings 1403 and no rows, and the next
  // test ends the scan.
  if (c->rows_left == 0 && !c->at_end) {
    // Clears the rows and indicators of the block before, which the fetch may not overwrite
    // completely.
    std::memset(block.get(), 0, sizeof(OraVersionBlock));
    const int32_t rc = db_vya_fetch(&c->stmt.vya, kStateBlock);
    if (rc != 0 && rc != 1403) return failed(rc);
    fetched(rc);
  }
  if (c->rows_left == 0) {
    end();
    return QO_NO_MORE_ROWS;
  }
  fill_version(*block, c->next_row++, out);
  --c->rows_left;
  return 0;
}

}  // extern "C"

extern "C" {

// Inserts one version and commits it. `out_name` must hold DB_VERSION_NAME_LEN characters and
// receives the name actually stored, which can differ from the given one when `unique_name` is
// set. The record's creation time is not used: the row gets the database's SYSDATE. The version id
// is stored as given.
int DB_versions_def_insert(DB_INSTANCE* inst, const DB_VERSION_INFO* version, int32_t unique_name, VYRWCHAR* out_name,
                           int32_t) {
  if (!inst || !version || !out_name) return QO_INVALID_POINTER;
  vyr::core::wcopy(out_name, DB_VERSION_NAME_LEN, version->name);
  VYRWCHAR owner[DB_VERSION_OWNER_LEN], description[DB_VERSION_DESCRIPTION_LEN], parent_name[DB_VERSION_NAME_LEN],
      parent_owner[DB_VERSION_OWNER_LEN];
  vyr::core::wcopy(owner, DB_VERSION_OWNER_LEN, version->owner);
  vyr::core::wcopy(description, DB_VERSION_DESCRIPTION_LEN, version->description);
  vyr::core::wcopy(parent_name, DB_VERSION_NAME_LEN, version->parent_name);
  vyr::core::wcopy(parent_owner, DB_VERSION_OWNER_LEN, version->parent_owner);
  int32_t id = version->version_id, parent_id = version->parent_version_id;
  uint32_t status = version->status;
  int64_t state = version->state_id;
  // Empty texts and a parent id of 0 are stored as NULL, the reverse of what fill_version does
  // when it reads them.
  int16_t description_ind = description[0] ? 0 : -1, parent_name_ind = parent_name[0] ? 0 : -1,
          parent_owner_ind = parent_owner[0] ? 0 : -1, parent_id_ind = parent_id ? 0 : -1;
  auto bytes = [](const VYRWCHAR* t) { return int32_t((vyr::core::wlen(t) + 1) * 2); };
  DB_VYA vya;
  db_vya_init(inst, &vya);
  // Nine binds for ten columns, since creation_time comes from SYSDATE.
  vya.bind_count = 9;
  const std::u16string sql =
      u"INSERT INTO " + inst->admin_schema +
      u".versions (name,owner,version_id,status,state_id,description,parent_name,parent_owner,parent_version_id,"
      u"creation_time) VALUES (:name,:owner,:version_id,:status,:state_id,:description,:parent_name,:parent_owner,"
      u":parent_version_id,SYSDATE)";
  int32_t rc = db_vya_prepare_stmt(&vya, sql.c_str());
  if (rc != 0) {
    // Kept before the statement is freed, for the test that follows.
    const int32_t ora = inst->common.xerr.dbms_code;
    db_vya_free(&vya);
    // ORA-03114 (not connected) and ORA-01092 (instance terminated) mean the session is lost, so
    // the caller gets a code of its own for that.
    if (ora == 3114 || ora == 1092) {
      inst->common.xerr.code = QO_DB_CONNECTION_GONE;
      return QO_DB_CONNECTION_GONE;
    }
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_version_def_insert OCI oparse error.\n");
    return rc;
  }
  // Run again for each attempt, because a suffixed name can have another length than the one bound
  // before.
  auto bind_all = [&]() {
    int32_t r = db_vya_bind_by_name(&vya, ":name", out_name, bytes(out_name), SQLT_STR, nullptr, nullptr);
    if (r == 0) r = db_vya_bind_by_name(&vya, ":owner", owner, bytes(owner), SQLT_STR, nullptr, nullptr);
    if (r == 0) r = db_vya_bind_by_name(&vya, ":version_id", &id, sizeof id, SQLT_INT, nullptr, nullptr);
    if (r == 0) r = db_vya_bind_by_name(&vya, ":status", &status, sizeof status, SQLT_UIN, nullptr, nullptr);
    if (r == 0) r = db_vya_bind_by_name(&vya, ":state_id", &state, sizeof state, SQLT_INT, nullptr, nullptr);
    if (r == 0)
      r = db_vya_bind_by_name(&vya, ":description", description, bytes(description), SQLT_STR, &description_ind,
                              nullptr);
    if (r == 0)
      r = db_vya_bind_by_name(&vya, ":parent_name", parent_name, bytes(parent_name), SQLT_STR, &parent_name_ind,
                              nullptr);
    if (r == 0)
      r = db_vya_bind_by_name(&vya, ":parent_owner", parent_owner, bytes(parent_owner), SQLT_STR, &parent_owner_ind,
                              nullptr);
    if (r == 0)
      r = db_vya_bind_by_name(&vya, ":parent_version_id", &parent_id, sizeof parent_id, SQLT_INT, &parent_id_ind,
                              nullptr);
    return r;
  };
  // The first attempt uses the plain name and the next 256 a suffix; retry 257 has none left and
  // ends with QO_VERSION_EXISTS.
  for (int32_t retry = 0;; ++retry) {
    if (retry > 0) {
      char suffix[3];
      if (db_version_name_suffix(retry, suffix) != 0) {
        db_vya_free(&vya);
        return QO_VERSION_EXISTS;
      }
      // The suffix goes on the original name, not on the last one tried: after X01 comes X02, not
      // X0102.
      vyr::core::wcopy(out_name, DB_VERSION_NAME_LEN, db_version_suffixed_name(version->name, suffix).c_str());
    }
    rc = bind_all();
    if (rc == 0) rc = db_vya_execute_stmt(&vya, 1, kExecDefault);
    if (rc == 0) break;
    // Error 1 is Oracle's violated unique constraint. Without `unique_name` a duplicate is not
    // retried but logged and returned as QO_DB_IO_ERROR, like other failures.
    if (unique_name && inst->common.xerr.dbms_code == 1) continue;
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "DB_version_def_insert() OCI Exec error (%d).\nversion_name   = \"%U\"\nowner          = "
                     "\"%U\"\nstatus         = %x\nstate_id       = %I64d\ndescription =  = \"%U\"\n",
                     rc, out_name, owner, status, state, description);
    db_vya_free(&vya);
    return QO_DB_IO_ERROR;
  }
  db_vya_free(&vya);
  // The commit's code is the result, so a failed commit is reported even though the insert itself
  // went through.
  return db_commit(inst);
}

}  // extern "C"
