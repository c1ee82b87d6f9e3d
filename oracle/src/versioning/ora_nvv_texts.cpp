#include "versioning/ora_nvv_texts.h"

#include <new>

#include "catalog/ora_ddl_names.h"
#include "catalog/ora_names.h"
#include "catalog/ora_object_names.h"
#include "vyr/common/sql_string.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {

namespace {

using U = std::u16string;

bool nvv_is(const U& column, std::u16string_view archive) {
  if (column.size() != archive.size()) return false;
  for (size_t i = 0; i < column.size(); ++i) {
    char16_t c = column[i];
    if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
    if (c != archive[i]) return false;
  }
  return true;
}


bool nvv_archive_column(const U& column) {
  return nvv_is(column, u"KWX_TO_DATE") || nvv_is(column, u"KWX_FROM_DATE") || nvv_is(column, u"KWX_ARCHIVE_OID");
}

// Lines of a text: each ends with a line feed when VYRPRETTYSQL is set.
struct NvvText {
  U text;
  bool pretty = db_sql_string_pretty_default() != 0;
  void line(const U& piece) {
    text += piece;
    if (pretty) text += u'\n';
  }
};

// The names a text is made of, each checked as written.
struct NvvNames {
  U owner, view, table, rowid, admin, owner_literal, n;
};

int nvv_names(DB_INSTANCE* inst, const DB_REGINFO& r, const std::vector<U>& columns, NvvNames* out) {
  out->owner = vyr::core::wstr(r.owner);
  out->view = vyr::core::wstr(r.imv_view_name);
  out->table = out->owner + u"." + vyr::core::wstr(r.table_name);
  out->rowid = vyr::core::wstr(r.rowid_column);
  out->admin = inst->admin_schema;
  for (const U* name : {&out->owner, &out->view, &out->table, &out->rowid, &out->admin})
    if (int rc = db_ddl_name_check(*name)) return rc;
  for (const U& c : columns)
    if (int rc = db_ddl_name_check(c)) return rc;
  // The owner goes into a PL/SQL string as its stored value.
  out->owner_literal = db_escape_quotes(db_strip_identifier_quotes(out->owner));
  out->n = vyr::core::widen(std::to_string(r.registration_id));
  return 0;
}

// The triggers' column list: every column but the archive id.
void nvv_column_list(const std::vector<U>& columns, NvvText* t) {
  bool first = true;
  for (const U& c : columns) {
    if (nvv_is(c, u"KWX_ARCHIVE_OID")) continue;
    t->line(first ? c : u"," + c);
    first = false;
  }
}

// The values of the column list, one for each listed column in the same order.
U S_nvv_append_values(int kind, const NvvNames& n, const std::vector<U>& columns) {
  U out;
  bool first = true;
  for (const U& c : columns) {
    if (nvv_is(c, u"KWX_ARCHIVE_OID")) continue;
    if (!first) out += u",";
    first = false;
    if (vyr::core::wequal_nocase(c, n.rowid)) out += kind == kNvvInsert ? U(u"next_rowid") : u":old." + n.rowid;
    else if (nvv_is(c, u"KWX_FROM_DATE")) out += kind == kNvvInsert ? u"sys_extract_utc(systimestamp)" : u"curr_time";
    else if (nvv_is(c, u"KWX_TO_DATE")) out += kNvvOpenEnd;
    else out += u":new." + c;
  }
  return out;
}

U nvv_trigger_name(const NvvNames& n, int64_t id, int kind) {
  U name;
  db_make_nvv_trigger_name(id, kind, &name);
  return n.owner + u"." + name;
}

void S_nvv_insert_trigger_sql(const NvvNames& n, int64_t id, const std::vector<U>& columns, NvvText* t) {
  t->line(u"CREATE OR REPLACE TRIGGER " + nvv_trigger_name(n, id, kNvvInsert) + u" ");
  t->line(u"INSTEAD OF INSERT ON " + n.owner + u"." + n.view + u" ");
  t->line(u"REFERENCING NEW AS NEW ");
  t->line(u"DECLARE ");
  t->line(u"next_rowid INTEGER;");
  t->line(u"BEGIN /* Wendal plsql */ ");
  t->line(u"If :new." + n.rowid + u" IS NOT NULL Then next_rowid := :new." + n.rowid + u"; ");
  t->line(u"Else next_rowid := " + n.admin + u".version_user_ddl.next_row_id ('" + n.owner_literal + u"'," + n.n +
          u"); End If; ");
  t->line(u"INSERT INTO " + n.table + u" (");
  nvv_column_list(columns, t);
  t->line(u") VALUES (" + S_nvv_append_values(kNvvInsert, n, columns) + u"); ");
  t->line(u"END;");
}

void S_nvv_update_trigger_sql(const NvvNames& n, int64_t id, const std::vector<U>& columns, NvvText* t) {
  t->line(u"CREATE OR REPLACE TRIGGER " + nvv_trigger_name(n, id, kNvvUpdate) + u" ");
  t->line(u"INSTEAD OF UPDATE ON " + n.owner + u"." + n.view + u" ");
  t->line(u"REFERENCING OLD AS OLD ");
  t->line(u"DECLARE ");
  t->line(u"curr_time TIMESTAMP := SYS_EXTRACT_UTC(SYSTIMESTAMP);");
  t->line(u"BEGIN /* Wendal plsql */ ");
  t->line(u"UPDATE " + n.table + u" ");
  t->line(u"SET KWX_TO_DATE = ");
  t->line(u"curr_time WHERE " + n.rowid + u" = :old." + n.rowid + u" AND KWX_TO_DATE = ");
  t->line(U(kNvvOpenEnd) + u"; INSERT INTO " + n.table + u" (");
  nvv_column_list(columns, t);
  t->line(u") VALUES (" + S_nvv_append_values(kNvvUpdate, n, columns) + u"); ");
  t->line(u"END;");
}

void S_nvv_delete_trigger_sql(const NvvNames& n, int64_t id, NvvText* t) {
  t->line(u"CREATE OR REPLACE TRIGGER " + nvv_trigger_name(n, id, kNvvDelete) + u" ");
  t->line(u"INSTEAD OF DELETE ON " + n.owner + u"." + n.view + u" ");
  t->line(u"REFERENCING OLD AS OLD ");
  t->line(u"DECLARE ");
  t->line(u"BEGIN /* Wendal plsql */ ");
  t->line(u"UPDATE " + n.table + u" ");
  t->line(u"SET KWX_TO_DATE = ");
  t->line(u"sys_extract_utc(systimestamp) WHERE " + n.rowid + u" = :old." + n.rowid + u" AND KWX_TO_DATE = ");
  t->line(U(kNvvOpenEnd) + u";END;");
}

}  // namespace

int db_nvv_view_generate_sql(DB_INSTANCE* inst, const DB_REGINFO& r, const std::vector<U>& columns, U* out) {
  if (!inst || !out) return QO_INVALID_POINTER;
  out->clear();
  try {
    NvvNames n;
    if (int rc = nvv_names(inst, r, columns, &n)) return rc;
    NvvText t;
    t.line(u"CREATE OR REPLACE VIEW " + n.owner + u"." + n.view + u" AS ");
    bool first = true;
    for (const U& c : columns) {
      if (nvv_archive_column(c)) continue;
      t.line((first ? u"SELECT " : u",") + c);
      first = false;
    }
    // A table of archive columns only has nothing to show.
    if (first) return QO_INVALID_PARAM_VALUE;
    t.line(u" FROM " + n.table);
    t.line(u" WHERE KWX_TO_DATE = ");
    t.line(kNvvOpenEnd);
    *out = std::move(t.text);
    return 0;
  } catch (const std::bad_alloc&) {
    out->clear();
    return QO_OUT_OF_MEMORY;
  }
}

int db_nvv_trigger_generate_sql(DB_INSTANCE* inst, const DB_REGINFO& r, const std::vector<U>& columns, int kind,
                                U* out) {
  if (!inst || !out) return QO_INVALID_POINTER;
  out->clear();
  if (kind != kNvvInsert && kind != kNvvDelete && kind != kNvvUpdate) return 0;
  try {
    NvvNames n;
    if (int rc = nvv_names(inst, r, columns, &n)) return rc;
    NvvText t;
    if (kind == kNvvInsert) S_nvv_insert_trigger_sql(n, r.registration_id, columns, &t);
    else if (kind == kNvvUpdate) S_nvv_update_trigger_sql(n, r.registration_id, columns, &t);
    else S_nvv_delete_trigger_sql(n, r.registration_id, &t);
    *out = std::move(t.text);
    return 0;
  } catch (const std::bad_alloc&) {
    out->clear();
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::ora
