// What DB2 knows about a table (view or not, its columns as described, identity and
// defaults, primary key and one-column unique keys, registration and the caller's
// privileges).
#include <cstdlib>
#include <new>
#include <span>
#include <string>

#include "catalog/db2_metadata_catalogue.h"
#include "catalog/db2_names.h"
#include "catalog/db2_primary_calls.h"
#include "connection/db2_errors.h"
#include "connection/db2_execute.h"
#include "connection/db2_instance.h"
#include "statement/db2_describe.h"
#include "statement/db2_single_values.h"
#include "tables/db2_identity_lookup.h"
#include "tables/db2_table_grants.h"
#include "tables/db2_table_names.h"
#include "tables/db2_views.h"
#include "vyr/backend/layers.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/backend/tables.h"
#include "vyr/backend_api.h"
#include "vyr/cli/tables/described_columns.h"
#include "vyr/column_def.h"
#include "vyr/common/table_metadata.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/instance_hooks.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/reginfo.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;

// Bits of the caller's mask. The columns, view flag and registration are read whatever the mask
// says; kAskEverything turns on the other three and alone brings the unique-key query. A mask of
// 0x4 gives identity and defaults but leaves privileges at 0.
constexpr int32_t kAskPrivileges = 0x2, kAskIdentity = 0x4, kAskPrimaryKey = 0x8, kAskEverything = 0x10;
constexpr int32_t kOwnerPrivileges = 30, kWritePrivileges = 4 | 8 | 16;
constexpr int32_t kSpatialStorage = 5;
// Longest default text kept, without its terminator.
constexpr size_t kDefaultChars = 2048;

// The pointer returned reaches into md->columns, so it lasts no longer than that array. Identity
// rows ask for an exact match; the key queries compare through db_compare_names.
DB_COLUMN_METADATA* find_column(DB_TABLE_METADATA* md, const Text& name, bool exact) {
  for (int32_t i = 0; i < md->column_count; ++i) {
    const VYRWCHAR* have = md->columns[i].name;
    if (exact ? vyr::core::wstr(have) == name : db_compare_names(have, name.c_str()) == 0) return &md->columns[i];
  }
  return nullptr;
}

// A catalogue query bound with the table's owner and name, its rows handed to `row`.
template <typename Row>
int catalogue_rows(DB_INSTANCE* inst, const DB_TABLE_METADATA* md, const Text& sql, Row row) {
  const vyr::common::CursorParam params[] = {{DB_CT_NSTRING, 128}, {DB_CT_NSTRING, 128}};
  vyr::odbc::CliCursor st;
  int rc = db2_primary_calls().prepare(st, inst, sql, params, false);
  // Owner and table name must already be in md, unquoted, because they are compared with catalogue
  // values.
  if (rc == 0) rc = st.setWString(1, 0, md->owner);
  if (rc == 0) rc = st.setWString(2, 0, md->table_name);
  if (rc == 0) rc = st.execute();
  // The first row is handled before any fetch, because execute itself brings it. No rows at all
  // ends in QO_NO_MORE_ROWS, which counts as success.
  for (; rc == 0; rc = st.fetch())
    if ((rc = row(st)) != 0) break;
  if (rc == QO_NO_MORE_ROWS) return 0;
  // Out of memory keeps its own code; any other failure, the row handler's included, becomes
  // QO_DB_IO_ERROR with the cursor's error copied to the instance.
  if (rc == QO_OUT_OF_MEMORY) return rc;
  db_instance_set_cursor_xerr(inst, st.lastError());
  return QO_DB_IO_ERROR;
}

// A read that fails counts as null and does not end the query.
Text column_text(vyr::odbc::CliCursor& st, int column, bool* null) {
  Text value;
  bool is_null = false;
  if (db2_primary_calls().text(st, column, &is_null, &value) != 0) is_null = true;
  if (null) *null = is_null;
  return value;
}

int read_columns(DB_INSTANCE* inst, DB_TABLE_METADATA* md, const Text& object) {
  vyr::odbc::CliCursor st;
  SQLRETURN r = st.allocateOn(inst, inst->primary);
  if (SQL_SUCCEEDED(r)) r = st.prepareStatementText(u"SELECT * FROM " + object);
  if (!SQL_SUCCEEDED(r)) {
    // The SQLSTATE must be read while the statement handle still lives; it tells a missing object
    // (42S02, 42704) from other failures.
    DB_CLI_ERROR record{};
    db_cli_get_diag_record(&record, inst, st.statement(), r);
    db_cli_set_instance_xerr(inst, record);
    const std::string state = vyr::core::narrow(record.sqlstate);
    return state == "42S02" || state == "42704" ? int(QO_TABLE_NOEXIST) : int(QO_DB_IO_ERROR);
  }
  Db2Described described;
  if (int rc = db_describe_select(inst, nullptr, &st, &described)) return rc;
  // Shape columns get their storage kind and flags here. The index starts at 0 while result
  // columns start at 1, so the first column is asked for as 1.
  return vyr::cli::db_metadata_columns_from_defs(md, described.defs, [&](size_t i, DB_COLUMN_METADATA& c) {
    if (c.column_type != DB_CT_SHAPE) return 0;
    c.spatial_kind = kSpatialStorage;
    return db_get_spatial_col_eflags(inst, &st, int16_t(i + 1), &c.shape_flags);
  });
}

int read_identity_defaults(DB_INSTANCE* inst, DB_TABLE_METADATA* md) {
  return catalogue_rows(
      inst, md,
      kColumnIdentityQuery,
      [&](vyr::odbc::CliCursor& st) {
        bool null = false;
        int64_t identity = 0;
        DB_COLUMN_METADATA* c = find_column(md, column_text(st, 1, nullptr), true);
        // A row that names no described column is passed over.
        if (!c) return 0;
        if (int rc = db2_primary_calls().int64(st, 2, &null, &identity)) return rc;
        c->serial = identity ? 1 : 0;
        Text value = column_text(st, 4, &null);
        // A null default leaves default_text as it was.
        if (null) return 0;
        // A longer default is cut, not refused: 3000 characters become 2048, and the buffer below
        // takes 2049 with the terminator.
        if (value.size() > kDefaultChars) value.resize(kDefaultChars);
        // Freed first so that a second row for the same column replaces the text without a leak.
        std::free(c->default_text);
        c->default_text = static_cast<VYRWCHAR*>(std::calloc(value.size() + 1, sizeof(VYRWCHAR)));
        if (!c->default_text) return int(QO_OUT_OF_MEMORY);
        vyr::core::wcopy(c->default_text, value.size() + 1, value);
        return 0;
      });
}

// Starts by emptying the key, so a table without one ends with a count of 0 and a null array.
// pk_columns must therefore be null or a heap pointer on entry.
int read_primary_key(DB_INSTANCE* inst, DB_TABLE_METADATA* md) {
  md->pk_constraint[0] = 0;
  md->pk_column_count = 0;
  std::free(md->pk_columns);
  md->pk_columns = nullptr;
  const int rc = catalogue_rows(
      inst, md,
      kPrimaryKeyQuery,
      [&](vyr::odbc::CliCursor& st) {
        bool null = false;
        int64_t columns = 0, seq = 0;
        if (int rc = db2_primary_calls().int64(st, 1, &null, &columns)) return rc;
        if (int rc = db2_primary_calls().int64(st, 4, &null, &seq)) return rc;
        // Only the first row sizes the array and names the constraint; later rows just fill
        // positions.
        if (!md->pk_columns) {
          if (columns < 1) return int(QO_DB_IO_ERROR);
          md->pk_columns = static_cast<VYRWCHAR(*)[DB_METADATA_NAME_LEN]>(
              std::calloc(size_t(columns), sizeof(VYRWCHAR[DB_METADATA_NAME_LEN])));
          if (!md->pk_columns) return int(QO_OUT_OF_MEMORY);
          md->pk_column_count = int32_t(columns);
          vyr::core::wcopy(md->pk_constraint, DB_METADATA_TABLE_LEN, column_text(st, 2, nullptr));
        }
        // A sequence outside the key's count is no position of it.
        if (seq < 1 || seq > md->pk_column_count) return 0;
        // Placed by sequence, not by arrival: a row with sequence 2 fills pk_columns[1] even when
        // it comes first.
        vyr::core::wcopy(md->pk_columns[seq - 1], DB_METADATA_NAME_LEN, column_text(st, 3, nullptr));
        return 0;
      });
  // Only a key of one column makes that column unique by itself; the columns of a wider key are
  // not marked.
  if (rc == 0 && md->pk_column_count == 1)
    if (DB_COLUMN_METADATA* c = find_column(md, vyr::core::wstr(md->pk_columns[0]), false)) c->unique = 1;
  return rc;
}

int read_unique_columns(DB_INSTANCE* inst, DB_TABLE_METADATA* md) {
  return catalogue_rows(inst, md, kUniqueColumnsQuery,
                        [&](vyr::odbc::CliCursor& st) {
                          if (DB_COLUMN_METADATA* c = find_column(md, column_text(st, 1, nullptr), false))
                            c->unique = 1;
                          return 0;
                        });
}

int table_metadata(DB_INSTANCE* inst, const VYRWCHAR* user, const VYRWCHAR* table, int32_t mask,
                   DB_TABLE_METADATA* md) {
  // This name serves twice: as the default owner of an unqualified table and as the grantee whose
  // privileges are read.
  const Text who = user && user[0] ? vyr::core::wstr(user) : vyr::core::wstr(inst->current_user);
  TableName name;
  if (int rc = db_parse_table_name(inst, vyr::core::wstr(table), who, false, &name)) return rc;
  // Two spellings are kept: unquoted for the catalogue queries and the metadata, statement form
  // for the SELECT, the hook and the grants.
  const Text owner = db_unquote_identifier(name.owner), bare = db_unquote_identifier(name.table);
  const Text object = db_statement_part(name.owner) + u"." + db_statement_part(name.table);
  // A length equal to the limit is refused because the terminator needs a place. A part that
  // db_statement_part rejects comes back empty, leaving a period at one end of object, as in .T
  // for a lost owner.
  if (owner.size() >= DB_METADATA_NAME_LEN || bare.size() >= DB_METADATA_TABLE_LEN ||
      object.size() < 3 || object.front() == u'.' || object.back() == u'.')
    return QO_INVALID_NAME;
  vyr::core::wcopy(md->database_name, DB_METADATA_NAME_LEN, vyr::core::wstr(inst->database));
  vyr::core::wcopy(md->owner, DB_METADATA_NAME_LEN, owner);
  vyr::core::wcopy(md->table_name, DB_METADATA_TABLE_LEN, bare);
  md->privileges = 0;
  bool is_view = false;
  if (int rc = db_table_is_view(inst, bare, owner, &is_view)) return rc;
  md->is_view = is_view ? 1 : 0;
  // Must precede the steps below, which set readonly, serial, default and unique marks on the
  // columns built here.
  if (int rc = read_columns(inst, md, object)) return rc;
  md->registered = 0;
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  DB_REGINFO reg{};
  // A failed lookup is no error; the table simply counts as unregistered.
  if (inst->has_system_tables && h.registration_by_name_hook &&
      h.registration_by_name_hook(h.server_context, object.c_str(), &reg) == 0)
    md->registered = 1;
  int result = 0;
  if (mask & (kAskPrivileges | kAskEverything)) {
    // An owner, matched without regard to case, gets the fixed mask with no look at the grants.
    if (MUB_wstrcasecmp(who.c_str(), owner.c_str()) == 0) {
      md->privileges = kOwnerPrivileges;
    } else {
      int32_t held = 0;
      result = db_table_get_grantee_permissions(inst, who.c_str(), object.c_str(), &held, true);
      if (result == QO_DB_IO_ERROR) return result;
      md->privileges = held;
      // A held mask of 2 makes every column readonly; a mask of 6 has the bit 4 and leaves them
      // alone.
      if (!(held & kWritePrivileges))
        for (int32_t i = 0; i < md->column_count; ++i) md->columns[i].readonly = 1;
    }
  }
  if (mask & (kAskIdentity | kAskEverything)) {
    if ((result = read_identity_defaults(inst, md)) != 0) return result;
  }
  if (mask & (kAskPrimaryKey | kAskEverything)) {
    if ((result = read_primary_key(inst, md)) != 0) return result;
  }
  if (mask & kAskEverything) return read_unique_columns(inst, md);
  return result;
}

}  // namespace

int db_table_identity_column(DB_INSTANCE* inst, const VYRWCHAR* table, Text* column) {
  column->clear();
  DB_TABLE_METADATA md{};
  int rc = table_metadata(inst, inst->current_user, table, kAskIdentity, &md);
  for (int32_t i = 0; rc == 0 && i < md.column_count; ++i)
    if (md.columns[i].serial) {
      *column = vyr::core::wstr(md.columns[i].name);
      break;
    }
  // Released on success and failure alike, which is why the name was copied out above.
  vyr::common::db_table_metadata_release(&md);
  // A table read without error but lacking an identity column gets its own code; a failed read
  // keeps the code it had.
  if (rc == 0 && column->empty()) rc = QO_NO_AUTOINCREMENT;
  return rc;
}

}  // namespace vyr::db2

extern "C" {

int DB_table_get_dbms_metadata(DB_INSTANCE* inst, const VYRWCHAR* user, const VYRWCHAR* table, int32_t mask,
                               DB_TABLE_METADATA* metadata) {
  if (!inst || !table || !metadata) return QO_INVALID_POINTER;
  return vyr::db2::db_metadata_guarded([&] { return vyr::db2::table_metadata(inst, user, table, mask, metadata); });
}

}  // extern "C"
