/*
 * Reads TABLE_REGISTRY rows into registration records, either as an ordered scan the caller steps
 * through one row per call or as a single look-up by id or name. Scan state hangs off the
 * instance: the full, id-list and bitmap scans share one state, so starting one ends another in
 * progress, while the scan of modified registrations has its own state and can run beside them. A
 * start call prepares, binds, executes and delivers the first row; later calls hand out buffered
 * rows and fetch another block when they run out. Running out of rows or failing releases the
 * statement and its buffers, after which a continuing call gets QO_SCAN_NOT_OPEN.
 */
#include "registry/ora_registration_scan.h"

#include <cstring>
#include <string>

#include "catalog/ora_names.h"
#include "catalog/ora_privileges.h"
#include "layers/ora_sdo_metadata.h"
#include "statement/ora_cursor.h"
#include "statement/ora_error.h"
#include "statement/ora_vya.h"
#include "vyr/backend/registration.h"
#include "vyr/backend_api.h"
#include "vyr/core/bitmap.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {

// One block of TABLE_REGISTRY rows as column arrays, with the indicators of the
// nullable columns.
struct RegistryBlock {
  // The same index in each array belongs to the same row. The arrays are the fetch targets
  // themselves, so their element types and widths must agree with what define_block declares.
  int32_t id[kRegistryBlock];
  VYRWCHAR table[kRegistryBlock][DB_REGINFO_TABLE_LEN];
  VYRWCHAR owner[kRegistryBlock][DB_REGINFO_NAME_LEN];
  VYRWCHAR rowid[kRegistryBlock][DB_REGINFO_NAME_LEN];
  VYRWCHAR description[kRegistryBlock][DB_REGINFO_DESCRIPTION_LEN];
  int32_t flags[kRegistryBlock];
  uint32_t date[kRegistryBlock];
  VYRWCHAR keyword[kRegistryBlock][DB_REGINFO_NAME_LEN];
  int64_t minimum[kRegistryBlock];
  VYRWCHAR view[kRegistryBlock][DB_REGINFO_TABLE_LEN];
  // An indicator of -1 marks a NULL, as OCI reports it; the columns without an indicator array are
  // read as never NULL.
  int16_t rowid_ind[kRegistryBlock], description_ind[kRegistryBlock], keyword_ind[kRegistryBlock],
      minimum_ind[kRegistryBlock], view_ind[kRegistryBlock];
};

// `prepared` says the statement needs freeing and `active` says rows may be asked for; a start
// that fails half way has the first without the second. `rows_left` and `next_row` mark the
// undelivered part of the block.
struct OraRegistrationScan {
  int32_t active = 0;
  // Set when the DBMS reports the end of the data. Rows of the last block may still be waiting
  // then, so it stops further fetches and not delivery.
  int32_t at_end = 0;
  int32_t rows_left = 0;
  int32_t next_row = 0;
  int64_t total = 0;
  DB_VYA vya{};
  int32_t prepared = 0;
  std::unique_ptr<RegistryBlock> block;
  std::vector<int32_t> ids;  // the bound ids of an id-list scan
  // A bitmap scan: ids set, where the next batch starts, batches, started.
  int64_t bitmap_ids = 0;
  int64_t bitmap_at = 0;
  int32_t batches = 0;
  int32_t started = 0;
  // The outcome of the bitmap scan's latest step; QO_NO_MORE_ROWS means the current batch is used
  // up and the next may start.
  int32_t last = QO_NO_MORE_ROWS;
  int32_t view_lookup = 1;  // the modified scan copies view names as they are
  int64_t modified_binds[3] = {};
  // The scan of the registrations modified in a lineage, apart from this one.
  std::unique_ptr<OraRegistrationScan> modified;
};

namespace {

// The order is a contract: define_block and registry_row read these columns by position, and the
// scans that spell out their own select list follow the same order. A column added or moved has to
// change in all of them.
constexpr char16_t kColumns[] =
    u"registration_id,table_name,owner,rowid_column,description,object_flags,registration_date,config_keyword,"
    u"minimum_id,imv_view_name";

void scan_end(OraRegistrationScan* s) {
  // The statement goes before the block, because its defines point into the block's arrays. The
  // flag makes a second call harmless, and the id list and bitmap position stay as they are so
  // that a bitmap scan can go on to its next batch.
  if (s->prepared) db_vya_free(&s->vya);
  s->prepared = 0;
  s->active = 0;
  s->block.reset();
}

// Created on first use and kept on the instance until db_registration_scan_free; null means memory
// ran out, which the callers report.
OraRegistrationScan* scan_of(DB_INSTANCE* inst) {
  if (!inst->registration_scan) inst->registration_scan = new (std::nothrow) OraRegistrationScan();
  return inst->registration_scan;
}

int32_t define_block(OraRegistrationScan* s) {
  RegistryBlock& b = *s->block;
  DB_VYA* v = &s->vya;
  // Each define passes the size of one element, which is also the step from one row to the next in
  // the array. The first failure skips the defines after it and is the code returned.
  int32_t rc = db_vya_define_by_pos(v, 1, b.id, sizeof b.id[0], SQLT_INT, nullptr, nullptr, nullptr);
  if (rc == 0) rc = db_vya_define_by_pos(v, 2, b.table, sizeof b.table[0], SQLT_STR, nullptr, nullptr, nullptr);
  if (rc == 0) rc = db_vya_define_by_pos(v, 3, b.owner, sizeof b.owner[0], SQLT_STR, nullptr, nullptr, nullptr);
  if (rc == 0) rc = db_vya_define_by_pos(v, 4, b.rowid, sizeof b.rowid[0], SQLT_STR, b.rowid_ind, nullptr, nullptr);
  if (rc == 0)
    rc = db_vya_define_by_pos(v, 5, b.description, sizeof b.description[0], SQLT_STR, b.description_ind, nullptr,
                              nullptr);
  if (rc == 0) rc = db_vya_define_by_pos(v, 6, b.flags, sizeof b.flags[0], SQLT_INT, nullptr, nullptr, nullptr);
  if (rc == 0) rc = db_vya_define_by_pos(v, 7, b.date, sizeof b.date[0], SQLT_UIN, nullptr, nullptr, nullptr);
  if (rc == 0)
    rc = db_vya_define_by_pos(v, 8, b.keyword, sizeof b.keyword[0], SQLT_STR, b.keyword_ind, nullptr, nullptr);
  if (rc == 0)
    rc = db_vya_define_by_pos(v, 9, b.minimum, sizeof b.minimum[0], SQLT_INT, b.minimum_ind, nullptr, nullptr);
  if (rc == 0) rc = db_vya_define_by_pos(v, 10, b.view, sizeof b.view[0], SQLT_STR, b.view_ind, nullptr, nullptr);
  return rc;
}

// A failed execution or fetch: the DBMS error kept, the scan over.
int scan_failed(DB_INSTANCE* inst, OraRegistrationScan* s) {
  // The error is read from the statement before scan_end frees it.
  DB_OCI_ERROR e;
  db_vya_get_error(&e, &s->vya);
  db_instance_set_dbms_error(inst, &e);
  scan_end(s);
  return QO_DB_IO_ERROR;
}

// The rows of the fetch just made: the running count less those before.
void block_fetched(OraRegistrationScan* s, int32_t rc) {
  // 1403 is Oracle's "no data found". An array fetch gives it when fewer rows came than were asked
  // for, so it can arrive together with a last, partly filled block.
  if (rc == 1403) s->at_end = 1;
  const int64_t running = s->vya.row_count;
  // The DBMS counts rows from the start of the scan: a count of 130 after an earlier 100 means
  // this fetch brought 30.
  s->rows_left = int32_t(running - s->total);
  s->total = running;
  s->next_row = 0;
}

void copy_text(VYRWCHAR* dst, size_t cap, const VYRWCHAR* src, int16_t ind) {
  // For a NULL the target is not written, so it keeps the empty text the caller's zeroed record
  // starts with.
  if (ind != -1) vyr::core::wcopy(dst, cap, src);
}

// Hands out the next buffered row and fetches a new block first when the buffer is empty and the
// end has not been seen. The record is built in a local and copied out last, so on failure or at
// the end the caller's record is not touched.
int deliver(DB_INSTANCE* inst, OraRegistrationScan* s, DB_REGINFO* out) {
  if (s->rows_left == 0 && !s->at_end) {
    // Clears the previous block, so a value the fetch does not write cannot show up as an old
    // row's data.
    std::memset(s->block.get(), 0, sizeof(RegistryBlock));
    const int32_t rc = db_vya_fetch(&s->vya, kRegistryBlock);
    if (rc != 0 && rc != 1403) return scan_failed(inst, s);
    block_fetched(s, rc);
  }
  // Reached with nothing left after the end was seen or after a fetch that brought no rows; the
  // scan closes itself here.
  if (s->rows_left == 0) {
    scan_end(s);
    return QO_NO_MORE_ROWS;
  }
  const RegistryBlock& b = *s->block;
  const int32_t r = s->next_row;
  DB_REGINFO reg = {};
  std::memcpy(reg.tag, "ReG", 4);
  reg.registration_id = b.id[r];
  vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, b.table[r]);
  vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, b.owner[r]);
  copy_text(reg.rowid_column, DB_REGINFO_NAME_LEN, b.rowid[r], b.rowid_ind[r]);
  copy_text(reg.description, DB_REGINFO_DESCRIPTION_LEN, b.description[r], b.description_ind[r]);
  copy_text(reg.config_keyword, DB_REGINFO_NAME_LEN, b.keyword[r], b.keyword_ind[r]);
  reg.object_flags = b.flags[r];
  reg.registration_date = b.date[r];
  // A NULL minimum id stands for 1, as in registry_row.
  reg.minimum_id = b.minimum_ind[r] == -1 ? 1 : b.minimum[r];
  // A view name is kept only while the owner still has that view.
  if (b.view_ind[r] != -1 && b.view[r][0] && (!s->view_lookup || db_is_object_view(inst, b.owner[r], b.view[r]) == 1))
    vyr::core::wcopy(reg.imv_view_name, DB_REGINFO_TABLE_LEN, b.view[r]);
  *out = reg;
  ++s->next_row;
  --s->rows_left;
  return 0;
}

// Starts a scan with this text and its binds (the ids, or the user's name).
int start(DB_INSTANCE* inst, OraRegistrationScan* s, const std::u16string& sql, const std::u16string* owner,
          DB_REGINFO* out) {
  // Callers end the earlier scan first: this function sets up the statement afresh and does not
  // free one still held.
  s->block.reset(new (std::nothrow) RegistryBlock());
  if (!s->block) return QO_OUT_OF_MEMORY;
  std::memset(s->block.get(), 0, sizeof(RegistryBlock));
  db_vya_init(inst, &s->vya);
  // Three kinds of scan meet here. With an owner there is one bind; otherwise view_lookup
  // separates the id scans, with one bind an id and none for the full registry, from the modified
  // scan with its three named binds.
  s->vya.bind_count = owner ? 1 : s->view_lookup ? int32_t(s->ids.size()) : 3;
  s->vya.define_count = 10;
  int32_t rc = db_vya_prepare_stmt(&s->vya, sql.c_str());
  // Set before the result of the prepare is tested, so that scan_end frees the statement even when
  // the prepare failed.
  s->prepared = 1;
  // The length is in bytes and includes the terminator: a name of five UTF-16 units is bound as (5
  // + 1) * 2 = 12.
  if (rc == 0 && owner)
    rc = db_vya_bind_by_name(&s->vya, ":owner", const_cast<char16_t*>(owner->c_str()),
                             int32_t((owner->size() + 1) * 2), SQLT_STR, nullptr, nullptr);
  for (size_t i = 0; rc == 0 && !owner && s->view_lookup && i < s->ids.size(); ++i)
    rc = db_vya_bind_by_pos(&s->vya, int32_t(i + 1), &s->ids[i], sizeof(int32_t), SQLT_INT, nullptr, nullptr);
  // The names stand in the order in which db_registration_scan_modified fills modified_binds:
  // lineage, low state, high state.
  const char* modified_names[] = {":lineage_name", ":low_state_id", ":high_state_id"};
  for (int i = 0; rc == 0 && !s->view_lookup && i < 3; ++i)
    rc = db_vya_bind_by_name(&s->vya, modified_names[i], &s->modified_binds[i], sizeof(int64_t), SQLT_INT, nullptr,
                             nullptr);
  // The defines must be in place before the execute, which already fetches the first block into
  // them.
  if (rc == 0) rc = define_block(s);
  if (rc != 0) {
    scan_end(s);
    // Negative codes are passed on as they are; positive ones come from the DBMS and become
    // QO_DB_IO_ERROR.
    return rc < 0 ? rc : QO_DB_IO_ERROR;
  }
  s->total = 0;
  s->at_end = 0;
  rc = db_vya_execute_stmt(&s->vya, kRegistryBlock, kExecDefault);
  if (rc != 0 && rc != 1403) {
    scan_end(s);
    return rc < 0 ? rc : QO_DB_IO_ERROR;
  }
  // block_fetched works from this count, so it is read from the statement before the first block
  // is measured.
  s->vya.row_count = db_vya_get_row_count(&s->vya);
  block_fetched(s, rc);
  s->active = 1;
  // The call that starts a scan also returns its first row. With an empty result it closes the
  // scan and returns QO_NO_MORE_ROWS.
  return deliver(inst, s, out);
}

int next_of(DB_INSTANCE* inst, OraRegistrationScan* s, DB_REGINFO* out) {
  if (!s || !s->active) return QO_SCAN_NOT_OPEN;
  return deliver(inst, s, out);
}

// Abandons the scan in progress and the bitmap's batches.
OraRegistrationScan* restart(DB_INSTANCE* inst) {
  OraRegistrationScan* s = scan_of(inst);
  if (s) {
    scan_end(s);
    // With no batches left, a continuing bitmap call is told that no scan is open instead of
    // resuming the abandoned one.
    s->batches = s->started = 0;
  }
  return s;
}

}  // namespace

int S_scan_registrations(DB_INSTANCE* inst, int32_t start_flag, DB_REGINFO* out) {
  if (!inst || !out) return QO_INVALID_POINTER;
  // Continues whichever scan the shared state holds, an id-list scan included.
  if (!start_flag) return next_of(inst, inst->registration_scan, out);
  OraRegistrationScan* s = restart(inst);
  if (!s) return QO_OUT_OF_MEMORY;
  int32_t bits = 0;
  if (int rc = db_get_global_privileges(inst, &bits)) return rc;
  const std::u16string& admin = inst->admin_schema;
  if (bits != 0) {
    // Ids left from an earlier id-list scan would otherwise be counted and bound to a statement
    // that has no markers for them. The owner scan below needs no clearing, since its owner bind
    // takes precedence over the ids.
    s->ids.clear();
    return start(inst, s,
                 u"SELECT /* TULO PLK_10 */ registration_id,table_name,       owner,rowid_column,       description,"
                 u"object_flags,registration_date,       config_keyword,minimum_id,imv_view_name FROM   " +
                     admin + u".table_registry ORDER BY registration_id",
                 nullptr, out);
  }
  // The tables granted to the user, and its own; quoted owners compare without quotes.
  const std::u16string user = db_connected_user(inst);
  // The first half yields a row for each matching privilege, so a table granted both SELECT and
  // UPDATE comes twice, and DISTINCT folds such repeats into one. The user's name is a local,
  // which is enough because the statement is executed before start returns.
  return start(inst, s,
               u"SELECT /* TULO PLK_10 */ DISTINCT * FROM (SELECT  r.registration_id,       r.table_name,r.owner,"
               u"r.rowid_column,       r.description,r.object_flags,r.registration_date,       r.config_keyword,"
               u"r.minimum_id,r.imv_view_name FROM   all_tab_privs_recd a,        " +
                   admin +
                   u".table_registry r WHERE  a.owner = REPLACE (r.owner,'\"') AND        a.table_name = r.table_name "
                   u"AND        a.privilege IN ('SELECT','UPDATE','INSERT',                       'DELETE') UNION ALL "
                   u"SELECT r.registration_id,       r.table_name,r.owner,r.rowid_column,       r.description,"
                   u"r.object_flags,r.registration_date,       r.config_keyword,r.minimum_id,r.imv_view_name FROM   " +
                   admin + u".table_registry r WHERE  r.owner = :owner) ORDER BY registration_id",
               &user, out);
}

int S_scan_registration_ids(DB_INSTANCE* inst, const std::vector<int32_t>& ids, DB_REGINFO* out) {
  if (!inst || !out) return QO_INVALID_POINTER;
  OraRegistrationScan* s = scan_of(inst);
  if (!s) return QO_OUT_OF_MEMORY;
  // Ends the statement without calling restart, which would also clear the batch counters of a
  // bitmap scan that is calling this for its next batch.
  scan_end(s);
  if (ids.empty()) return QO_NO_MORE_ROWS;
  // Kept in the scan because the binds take the addresses of its elements.
  s->ids = ids;
  // The ids are bound one a marker: the client layer binds no collections.
  std::u16string list;
  // Three ids give the text :1,:2,:3, matching the one-based positions that start binds.
  for (size_t i = 0; i < ids.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    list += (i ? u",:" : u":") + std::u16string(n.begin(), n.end());
  }
  return start(inst, s,
               u"SELECT /* TULO PLK_10 */ /*+ FIRST_ROWS */" + std::u16string(kColumns) + u" FROM " +
                   inst->admin_schema + u".table_registry WHERE registration_id IN (" + list +
                   u") ORDER BY registration_id",
               nullptr, out);
}

// Walks the set bits of the bitmap in batches, each an id-list scan of its own, and returns one
// row per call across all of them. Batches take the ids in rising order, so the whole result is
// ordered too. The bitmap is read again as batches start, so a continuing call must pass the same
// one, unchanged.
int db_registration_scan_bitmap(DB_INSTANCE* inst, int32_t start_flag, const MUB_BITMAP* bitmap, DB_REGINFO* out) {
  if (!bitmap) return S_scan_registrations(inst, start_flag, out);
  if (!inst || !out) return QO_INVALID_POINTER;
  OraRegistrationScan* s = scan_of(inst);
  if (!s) return QO_OUT_OF_MEMORY;
  if (start_flag) {
    restart(inst);
    int64_t n = 0;
    for (int64_t at = MUB_Bitmap_Scan(bitmap, 0, 1); at >= 0; at = MUB_Bitmap_Scan(bitmap, at + 1, 1)) ++n;
    if (n == 0) return QO_NO_MORE_ROWS;
    s->bitmap_ids = n;
    s->bitmap_at = 0;
    // Rounds up: with 150 ids to a batch, 301 ids give (301 + 149) / 150 = 3 batches.
    s->batches = int32_t((n + kRegistryIdBatch - 1) / kRegistryIdBatch);
    s->started = 0;
    s->last = QO_NO_MORE_ROWS;
  } else if (s->batches == 0) {
    return QO_SCAN_NOT_OPEN;
  }
  for (;;) {
    // The current batch goes on while its last step gave a row, and a new one starts when it ran
    // dry and batches remain. A batch whose ids match no registration just leads round the loop to
    // the next.
    if (s->last != QO_NO_MORE_ROWS || s->started == s->batches) {
      if (s->started == s->batches && s->last == QO_NO_MORE_ROWS) {
        s->batches = 0;
        return QO_NO_MORE_ROWS;
      }
      s->last = next_of(inst, s, out);
      if (s->last == 0) return 0;
      if (s->last != QO_NO_MORE_ROWS) {
        s->batches = 0;
        return s->last;
      }
      continue;
    }
    // The next batch: up to 150 ids not taken yet, in order.
    std::vector<int32_t> ids;
    for (int64_t at = MUB_Bitmap_Scan(bitmap, s->bitmap_at, 1); at >= 0 && int32_t(ids.size()) < kRegistryIdBatch;
         at = MUB_Bitmap_Scan(bitmap, at + 1, 1)) {
      // Bit positions start at 0 and registration ids at 1, so bit 0 stands for id 1.
      ids.push_back(int32_t(at + 1));
      // The next batch starts searching just past the last bit taken, so no id is read twice or
      // missed.
      s->bitmap_at = at + 1;
    }
    ++s->started;
    s->last = S_scan_registration_ids(inst, ids, out);
    if (s->last == 0) return 0;
    if (s->last != QO_NO_MORE_ROWS) {
      s->batches = 0;
      return s->last;
    }
  }
}

// Lists the registrations with a modification recorded in a state of the given lineage. The state
// range includes the low end and leaves out the high one: 10 and 20 cover states 10 to 19.
int db_registration_scan_modified(DB_INSTANCE* inst, int32_t start_flag, int64_t low_state, int64_t high_state,
                                  int64_t lineage, DB_REGINFO* out) {
  if (!inst || !out) return QO_INVALID_POINTER;
  OraRegistrationScan* main = scan_of(inst);
  if (!main) return QO_OUT_OF_MEMORY;
  if (!main->modified) main->modified.reset(new (std::nothrow) OraRegistrationScan());
  OraRegistrationScan* s = main->modified.get();
  if (!s) return QO_OUT_OF_MEMORY;
  if (!start_flag) return next_of(inst, s, out);
  scan_end(s);
  // Besides leaving view names unchecked, this makes start bind the three values below in place of
  // an id list.
  s->view_lookup = 0;
  s->ids.clear();
  s->modified_binds[0] = lineage;
  s->modified_binds[1] = low_state;
  s->modified_binds[2] = high_state;
  const std::u16string& a = inst->admin_schema;
  return start(inst, s,
               u"SELECT r.registration_id,r.table_name,r.owner,r.rowid_column,r.description,r.object_flags,"
               u"r.registration_date,r.config_keyword,r.minimum_id,r.imv_view_name FROM   " +
                   a + u".table_registry r WHERE  r.registration_id IN (SELECT m.registration_id FROM   " + a +
                   u".mvtables_modified m WHERE  m.state_id IN (SELECT l.lineage_id FROM   " + a +
                   u".state_lineages l WHERE  l.lineage_name = :lineage_name AND l.lineage_id >= :low_state_id AND "
                   u"l.lineage_id < :high_state_id)) ORDER BY r.registration_id",
               nullptr, out);
}

void db_registration_scan_free(DB_INSTANCE* inst) {
  if (!inst || !inst->registration_scan) return;
  // Both statements are ended by hand because deleting the structure does not free them; the
  // nested scan's memory then goes with its owner.
  if (inst->registration_scan->modified) scan_end(inst->registration_scan->modified.get());
  scan_end(inst->registration_scan);
  delete inst->registration_scan;
  inst->registration_scan = nullptr;
}

}  // namespace vyr::ora

extern "C" int DB_registration_scan(DB_INSTANCE* inst, int32_t start, DB_REGINFO* out) {
  return vyr::ora::S_scan_registrations(inst, start, out);
}

// The current user's privilege bits on every listed registration whose cell asks for
// them (-1); the first DBMS failure ends the list, the rest keep -1.
extern "C" int DB_registration_list_get_permissions(DB_INSTANCE* inst, DB_REGINFO* list, int32_t count) {
  if (!inst) return QO_INVALID_POINTER;
  if (count > 0 && !list) return QO_INVALID_POINTER;
  for (int32_t i = 0; i < count; ++i) {
    DB_REGINFO& r = list[i];
    // Cells holding something other than -1 are kept, so a list can be passed again to fill just
    // the gaps.
    if (r.permissions != -1) continue;
    const std::u16string table = std::u16string(r.owner) + u"." + r.table_name;
    int32_t bits = 0;
    const int rc = vyr::ora::db_get_access_info_table(inst, nullptr, table.c_str(), &bits);
    if (rc == QO_DB_IO_ERROR) {
      vyr::ora::db_get_access_info_clear(inst);
      return rc;
    }
    r.permissions = bits;
  }
  return 0;
}

namespace vyr::ora {

namespace {

// One TABLE_REGISTRY row into a record by the fill rule; -220 for none, -37 without the table.
int registry_row(DB_INSTANCE* inst, OraCursor& c, DB_REGINFO* out) {
  // Cleared first, so a look-up that fails leaves an empty record without a tag.
  std::memset(out, 0, sizeof *out);
  int rc = c.execute();
  if (rc == QO_NO_MORE_ROWS) return QO_TABLE_NOREGISTERED;
  if (rc != 0) return c.lastError().native == 942 ? QO_TABLE_NOEXIST : QO_DB_IO_ERROR;
  DB_REGINFO reg = {};
  int ind = 0;
  c.getInt(1, &ind, &reg.registration_id);
  c.getWString(2, &ind, reg.table_name, DB_REGINFO_TABLE_LEN);
  c.getWString(3, &ind, reg.owner, DB_REGINFO_NAME_LEN);
  c.getWString(4, &ind, reg.rowid_column, DB_REGINFO_NAME_LEN);
  c.getWString(5, &ind, reg.description, DB_REGINFO_DESCRIPTION_LEN);
  c.getInt(6, &ind, &reg.object_flags);
  c.getInt64(7, &ind, &reg.registration_date);
  c.getWString(8, &ind, reg.config_keyword, DB_REGINFO_NAME_LEN);
  c.getInt64(9, &ind, &reg.minimum_id);
  // The one indicator variable is reused for each column, so this test must directly follow the
  // read of column 9; the next read overwrites it.
  if (ind == vyr::common::kCursorNull) reg.minimum_id = 1;
  VYRWCHAR view[DB_REGINFO_TABLE_LEN] = {};
  c.getWString(10, &ind, view, DB_REGINFO_TABLE_LEN);
  if (ind != vyr::common::kCursorNull && view[0] && db_is_object_view(inst, reg.owner, view) == 1)
    vyr::core::wcopy(reg.imv_view_name, DB_REGINFO_TABLE_LEN, view);
  // The tag goes last: a record is never left half filled.
  std::memcpy(reg.tag, "ReG", 4);
  *out = reg;
  return 0;
}

}  // namespace

// Uses a cursor of its own, so a look-up does not disturb a scan in progress on the same instance.
int S_query_registry_table_by_id(DB_INSTANCE* inst, int32_t registration_id, DB_REGINFO* out) {
  if (!inst || !out) return QO_INVALID_POINTER;
  OraCursor c;
  int rc = c.prepare(inst, nullptr,
                     u"SELECT /* TULO PLK_7 */ " + std::u16string(kColumns) + u" FROM  " + inst->admin_schema +
                         u".table_registry WHERE registration_id = :id");
  if (rc == 0) rc = c.setInt(1, 0, registration_id);
  if (rc != 0) return rc;
  return registry_row(inst, c, out);
}

int S_query_registry_table_by_name(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table, DB_REGINFO* out) {
  if (!inst || !table || !out) return QO_INVALID_POINTER;
  OraTableName name;
  // A null or empty owner leaves the table text as given, which may itself carry an owner for the
  // parser to split off.
  const std::u16string text = owner && *owner ? std::u16string(owner) + u"." + table : std::u16string(table);
  if (int rc = db_parse_table_name(text, db_connected_user(inst), &name)) return rc;
  const std::u16string o = db_strip_identifier_quotes(name.owner), t = db_strip_identifier_quotes(name.table);
  OraCursor c;
  int rc = c.prepare(inst, nullptr,
                     u"SELECT /* TULO PLK_6 */ " + std::u16string(kColumns) + u" FROM  " + inst->admin_schema +
                         u".table_registry WHERE owner = :owner AND table_name = :table_name");
  if (rc == 0) rc = c.setWString(1, 0, o.c_str());
  if (rc == 0) rc = c.setWString(2, 0, t.c_str());
  if (rc != 0) return rc;
  return registry_row(inst, c, out);
}

}  // namespace vyr::ora
