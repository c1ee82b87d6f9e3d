// The shared state Oracle keeps in the admin schema: the id sequences made from the
// highest id in use, then the lock, process and stamp tables; and the check a server runs
// before it starts, which repairs only the process table's columns.
#include <string>

#include "shared_state/ora_shared_tables.h"
#include "shared_state/ora_sm_store.h"
#include "statement/ora_cursor.h"
#include "statement/ora_error.h"
#include "statement/ora_vya.h"
#include "vyr/backend/instance_admin.h"
#include "vyr/backend_api.h"
#include "vyr/common/shared_state_store.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace {

// Tells highest() where to look for the largest id in use. Two values do more: kNone marks the
// connection sequence, which starts at 1 and cycles, and kInstance the sequence that lives in the
// VYR schema.
enum Highest { kLayer, kRegistration, kRasterColumn, kVersion, kMetadata, kLocator, kNone, kInstance };

struct SequenceDef {
  const char16_t* name;
  Highest start;
  const char* word;  // of the messages
};

// Both entry points walk this table in order and stop at the first failure. A failure on the
// kLayer entry is returned as QO_FAILURE, on the others as the code itself.
constexpr SequenceDef kSequences[] = {
    {u"LAYER_ID_GENERATOR", kLayer, "LAYERS"},
    {u"TABLE_ID_GENERATOR", kRegistration, "REGISTRY"},
    {u"RASTERCOLUMN_ID_GENERATOR", kRasterColumn, "RASTER COLUMN"},
    {u"VERSION_ID_GENERATOR", kVersion, "VERSION"},
    {u"METADATA_ID_GENERATOR", kMetadata, "METADATA"},
    {u"LOCATOR_ID_GENERATOR", kLocator, "LOCATOR"},
    {u"CONNECTION_ID_GENERATOR", kNone, "CONNECTION"},
    {u"INSTANCE_ID_GENERATOR", kInstance, "INSTANCES"},
};

// Compares an upper-case copy, so an admin schema written vyr counts too. The instance sequence is
// skipped for other admin schemas.
bool admin_is_vyr(const DB_INSTANCE* inst) {
  std::u16string a = inst->admin_schema;
  for (char16_t& c : a)
    if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
  return a == u"VYR";
}

std::u16string qualified(const DB_INSTANCE* inst, const SequenceDef& s) {
  return (s.start == kInstance ? std::u16string(u"VYR") : inst->admin_schema) + u"." + s.name;
}

void print_xerr(DB_INSTANCE* inst) {
  const DB_XERR& x = inst->common.xerr;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DBMS error code: %d\n%U\n%U\n", x.dbms_code, x.message, x.text);
}

void print_locating(DB_INSTANCE* inst, const std::u16string& what) {
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                   "\nError locating Wendal system tables and stored procedures (%U).\nUpgrade the kwexstore using "
                   "Brisko before starting pemvar.\n\n",
                   what.c_str());
}

// Gives the id that a new sequence must start above; 0 means nothing is in use, so numbering
// begins at 1.
int highest(DB_INSTANCE* inst, Highest which, int64_t* id) {
  OraSharedStateStore& store = db_shared_state_store();
  *id = 0;
  switch (which) {
    case kLayer: return store.largest_id(inst, vyr::sm::SM_LARGEST_LAYER_ID, id);
    case kRegistration: return store.largest_id(inst, vyr::sm::SM_LARGEST_REGISTRATION_ID, id);
    case kRasterColumn: return store.largest_id(inst, vyr::sm::SM_LARGEST_RASTERCOLUMN_ID, id);
    case kVersion: {
      // The version call fills a 32-bit value, so it gets a variable of its own and is widened
      // afterwards.
      int32_t v = 0;
      const int rc = DB_instance_get_max_version_id(inst, &v);
      *id = v;
      return rc;
    }
    case kMetadata: return DB_instance_get_max_metadata_id(inst, id);
    case kLocator: return DB_instance_get_max_locator_id(inst, id);
    case kInstance: {
      OraCursor c;
      int rc = c.prepare(inst, nullptr, u"SELECT MAX(instance_id) FROM VYR.instances");
      if (rc == 0) rc = c.execute();
      int ind = 0;
      if (rc == 0) rc = c.getInt64(1, &ind, id);
      // MAX over an empty table still returns one row, holding null; it counts as 0 and the first
      // instance id becomes 1.
      if (ind == vyr::common::kCursorNull) *id = 0;
      return rc;
    }
    case kNone: return 0;
  }
  return 0;
}

// Sorts the outcome by Oracle's number: 942 is a missing table, 904 a missing column, and other
// failures become QO_DB_IO_ERROR. The error is read before the statement is freed.
int32_t describe_probe(DB_INSTANCE* inst, const std::u16string& sql) {
  DB_VYA vya;
  db_vya_init(inst, &vya);
  int32_t rc = db_vya_prepare_stmt(&vya, sql.c_str());
  if (rc == 0) rc = db_vya_execute_stmt(&vya, 0, kExecDescribe);
  int32_t ora = 0;
  if (rc != 0) {
    DB_OCI_ERROR e;
    db_vya_get_error(&e, &vya);
    ora = e.code;
  }
  db_vya_free(&vya);
  if (rc == 0 || ora == 8002) return 0;
  if (ora == 942) return QO_TABLE_NOEXIST;
  if (ora == 904) return QO_COLUMN_NOEXIST;
  return QO_DB_IO_ERROR;
}

}  // namespace
}  // namespace vyr::ora

extern "C" {

using namespace vyr::ora;

// Existing sequences are left as they are, so the call can be repeated after a partial failure. A
// missing one starts one above the highest stored id, so that new ids do not meet old ones: with
// layer 40 the highest, it starts at 41. The tables follow once the sequences are in place.
int DB_instance_shared_memory_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  OraSharedStateStore& store = db_shared_state_store();
  for (const SequenceDef& s : kSequences) {
    if (s.start == kInstance && !admin_is_vyr(inst)) continue;
    const std::u16string name = qualified(inst, s);
    int rc = store.sequence_exists(inst, name);
    if (rc == QO_SEQUENCE_NOEXIST) {
      int64_t top = 0;
      rc = highest(inst, s.start, &top);
      if (rc == 0) {
        const bool connection = s.start == kNone;
        // The connection sequence ends at 2147483647 and cycles, which keeps its ids in a signed
        // 32-bit range; the others get no MAXVALUE and do not cycle. The last argument, cache 1,
        // becomes NOCACHE, so no cached numbers are lost when the database stops.
        rc = store.sequence_create(inst, name, 1, connection ? 1 : top + 1, connection ? 2147483647LL : 4294967295LL,
                                   connection, 1);
      }
      if (rc == 0 && s.start == kNone)
        rc = db_execute_immediate(inst, u"GRANT SELECT ON CONNECTION_ID_GENERATOR TO PUBLIC", 1, kExecCommit);
      if (rc != 0) {
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "ERROR in creating %s sequence.\nError: %d\n", s.word, rc);
        print_xerr(inst);
      }
    }
    // A probe that failed for another reason than absence also ends here, without a log line.
    if (rc != 0) return s.start == kLayer ? QO_FAILURE : rc;
  }
  return store.shared_state_create(inst, st);
}

// Stops at the first thing missing and returns its code. Sequences are not made here: an absent
// one is logged and answered with QO_TABLE_NOEXIST, the same code as an absent table.
int DB_instance_shared_memory_exists(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  OraSharedStateStore& store = db_shared_state_store();
  for (const SequenceDef& s : kSequences) {
    if (s.start == kInstance && !admin_is_vyr(inst)) continue;
    const std::u16string name = qualified(inst, s);
    int rc = store.sequence_exists(inst, name);
    if (rc == QO_SEQUENCE_NOEXIST) {
      print_locating(inst, name);
      rc = QO_TABLE_NOEXIST;
    }
    if (rc != 0) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%s sequence not found.\nError: %d\n", s.word, rc);
      print_xerr(inst);
      return s.start == kLayer ? QO_FAILURE : rc;
    }
  }
  // The lock tables are probed by lock_time, a column older ones may lack; for the others * tests
  // only that the table can be read.
  const struct {
    OraSharedTable table;
    const char16_t* column;
  } tables[] = {{kLayerLocks, u"lock_time"},       {kStateLocks, u"lock_time"},  {kTableLocks, u"lock_time"},
                {kObjectLocks, u"lock_time"},      {kProcessInformation, u"*"}, {kTablesModified, u"*"},
                {kLineagesModified, u"*"}};
  for (const auto& t : tables) {
    const std::u16string name = inst->admin_schema + u"." + db_shared_table_name(t.table);
    int32_t rc = describe_probe(inst, u"SELECT " + std::u16string(t.column) + u" FROM " + name);
    // The process rows' newer columns are the one repair a check makes.
    if (rc == 0 && t.table == kProcessInformation) {
      // The check says through flags which columns are missing, and the upgrade takes the same
      // flags to choose its ALTER statements.
      int32_t flags = 0;
      rc = db_process_information_check(inst, &flags);
      if (rc == QO_COLUMN_NOEXIST) rc = db_process_information_upgrade(inst, flags);
    }
    // The comparison needs the lock tables to come first in OraSharedTable. One without lock_time
    // is only reported here; shared_state_create is what adds the column.
    if (rc == QO_TABLE_NOEXIST || (rc == QO_COLUMN_NOEXIST && t.table <= kObjectLocks)) print_locating(inst, name);
    if (rc != 0) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "ERROR in testing %U's existence.\nError: %d\n", name.c_str(),
                       rc);
      print_xerr(inst);
      return rc;
    }
  }
  return 0;
}

}  // extern "C"
