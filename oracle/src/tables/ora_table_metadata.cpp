// What Oracle itself knows of a table, for a client that copies or registers it: per
// column its type, nulls, default (read whole), read-only and unique marks and the
// identity column; per table its owner, registration, the user's privileges and the
// primary key. Every name reaches the catalogue queries as a bound value.
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "catalog/ora_names.h"
#include "catalog/ora_object_names.h"
#include "catalog/ora_privileges.h"
#include "statement/ora_catalog_describe.h"
#include "statement/ora_cursor.h"
#include "statement/ora_error.h"
#include "stream/ora_type_map.h"
#include "vyr/common/table_metadata.h"
#include "vyr/backend/layers.h"
#include "vyr/backend/tables.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/instance_hooks.h"
#include "vyr/reginfo.h"

namespace vyr::ora {

namespace {

constexpr int32_t kAskPrivileges = 0x2, kAskDetails = 0x4, kAskPrimaryKey = 0x8, kAskEverything = 0x10;
constexpr int32_t kOwnerPrivileges = 30;  // SELECT, UPDATE, INSERT, DELETE
constexpr int32_t kChangePrivileges = QO_PRIV_UPDATE | QO_PRIV_INSERT | QO_PRIV_DELETE;
constexpr int32_t kIdentityRelease = 16;  // identity columns came with 12.1
constexpr int32_t kSynonymNotDescribable = 24372;
constexpr size_t kMetadataNameUnits = 31;
// LONG texts arrive whole up to the cursor's long buffer: 32,767 characters.
constexpr size_t kDefaultTextUnits = 32767;

struct Catalogue {
  DB_INSTANCE* inst;
  std::u16string owner, table;  // as the catalogue stores them
  uint32_t object_id = 0;       // the table's, from its description
};


DB_COLUMN_METADATA* column_named(DB_TABLE_METADATA* md, const VYRWCHAR* name) {
  for (int32_t i = 0; i < md->column_count; ++i)
    if (vyr::core::wequal_nocase(vyr::core::wstr(md->columns[i].name), vyr::core::wstr(name))) return &md->columns[i];
  return nullptr;
}

// A catalogue query, its markers bound in the order they first appear (by default the
// table's owner and name, then the extra values); each row handed to the visitor, which
// may read the cursor's columns. -51 for a DBMS failure (the extended error).
template <typename Visit>
int32_t query_rows_bound(const Catalogue& c, std::u16string_view sql, const std::vector<const VYRWCHAR*>& binds,
                         Visit visit) {
  OraCursor cursor;
  int rc = cursor.prepare(c.inst, nullptr, sql);
  for (size_t i = 0; rc == 0 && i < binds.size(); ++i) rc = cursor.setWString(int(i) + 1, 0, binds[i]);
  if (rc == 0) rc = cursor.execute();
  while (rc == 0) {
    if ((rc = visit(cursor)) != 0) return rc;
    rc = cursor.fetch();
  }
  if (rc == QO_NO_MORE_ROWS) return 0;
  return rc == QO_OUT_OF_MEMORY ? rc : QO_DB_IO_ERROR;
}

template <typename Visit>
int32_t query_rows(const Catalogue& c, std::u16string_view sql, const std::vector<const VYRWCHAR*>& extra,
                   Visit visit) {
  std::vector<const VYRWCHAR*> binds = {c.owner.c_str(), c.table.c_str()};
  binds.insert(binds.end(), extra.begin(), extra.end());
  return query_rows_bound(c, sql, binds, visit);
}

// A name column of the current row, or false when it is null.
bool name_of(OraCursor& cursor, int column, VYRWCHAR (&out)[DB_METADATA_TABLE_LEN]) {
  int ind = 0;
  return cursor.getWString(column, &ind, out, DB_METADATA_TABLE_LEN) == 0 && ind == 0;
}

int32_t db_describe_describe_column_metadata(Catalogue& c, const OraTableName& name, DB_TABLE_METADATA* md) {
  DB_VYA_COLUMN* described = nullptr;
  int32_t count = 0, is_view = 0;
  uint32_t object_id = 0;
  const int32_t rc = db_describe_table(c.inst, name.owner.c_str(), name.table.c_str(), &described, &count, &is_view,
                                       &object_id);
  if (rc != 0) {
    std::free(described);
    if (rc == QO_OUT_OF_MEMORY || rc == QO_INVALID_POINTER) return rc;
    DB_OCI_ERROR e;
    db_instance_get_oci_error(&e, c.inst);
    db_instance_set_dbms_error(c.inst, &e);
    return e.code == 942 || e.code == 4043 || e.code == kSynonymNotDescribable ? QO_TABLE_NOEXIST : QO_DB_IO_ERROR;
  }
  md->columns = static_cast<DB_COLUMN_METADATA*>(std::calloc(size_t(count ? count : 1), sizeof(DB_COLUMN_METADATA)));
  if (!md->columns) {
    std::free(described);
    return QO_OUT_OF_MEMORY;
  }
  md->column_count = count;
  md->is_view = is_view;
  c.object_id = object_id;
  for (int32_t k = 0; k < count; ++k) {
    OraExtendedColumn e;
    OraFetchType fetch;
    db_extended_map_dbms_to_vyr_type(c.inst, described[k], &e, &fetch);
    DB_COLUMN_METADATA& m = md->columns[k];
    vyr::core::wcopy(m.name, kMetadataNameUnits + 1, vyr::core::wstr(described[k].name));
    m.column_type = e.type;
    m.spatial_kind = e.geometry_kind;  // Oracle's kinds: 3 ST_Geometry, 4 SDO_GEOMETRY
    m.nullable = e.nullable;
    m.has_decimals = e.scale_given;
    m.size = e.size;
    m.decimal_digits = e.scale;
  }
  std::free(described);
  return 0;
}

// Columns another user may change through a column grant; the rest are read-only.
int32_t mark_read_only_columns(const Catalogue& c, DB_TABLE_METADATA* md) {
  for (int32_t i = 0; i < md->column_count; ++i) md->columns[i].readonly = 1;
  return query_rows(c,
                    u"SELECT column_name FROM all_col_privs WHERE table_schema = :owner_name AND table_name = "
                    u":table_name AND privilege IN ('INSERT', 'UPDATE', 'DELETE') ",
                    {}, [&](OraCursor& cursor) {
                      VYRWCHAR column[DB_METADATA_TABLE_LEN] = {};
                      if (name_of(cursor, 1, column))
                        if (DB_COLUMN_METADATA* m = column_named(md, column)) m->readonly = 0;
                      return 0;
                    });
}

// Defaults as Oracle keeps them, whole; a generated column's expression makes it
// read-only, and its text is not written again as a default.
int32_t get_column_defaults(const Catalogue& c, DB_TABLE_METADATA* md) {
  return query_rows(
      c,
      u"select column_name,default_length, decode(virtual_column,'YES',1,0),data_default from all_tab_cols where "
      u"owner = :owner_name and table_name = :table_name and hidden_column = :hidden and default_length > 0",
      {u"NO"}, [&](OraCursor& cursor) {
        VYRWCHAR column[DB_METADATA_TABLE_LEN] = {};
        if (!name_of(cursor, 1, column)) return 0;
        DB_COLUMN_METADATA* m = column_named(md, column);
        if (!m) return 0;
        int ind = 0;
        int32_t generated = 0;
        if (cursor.getInt(3, &ind, &generated) != 0) return int(QO_DB_IO_ERROR);
        std::u16string text(kDefaultTextUnits + 1, u'\0');
        if (cursor.getWString(4, &ind, text.data(), text.size()) != 0) return int(QO_DB_IO_ERROR);
        if (ind > 0) return int(QO_DB_IO_ERROR);  // longer than a LONG read can hold: never cut
        if (ind != 0) return 0;
        text.resize(std::char_traits<char16_t>::length(text.c_str()));
        std::free(m->default_text);
        m->default_text = static_cast<VYRWCHAR*>(std::calloc(text.size() + 1, sizeof(VYRWCHAR)));
        if (!m->default_text) return int(QO_OUT_OF_MEMORY);
        vyr::core::wcopy(m->default_text, text.size() + 1, text);
        if (generated) m->readonly = m->suppress_default = 1;
        return 0;
      });
}

int32_t get_primary_key(const Catalogue& c, DB_TABLE_METADATA* md) {
  std::u16string constraint;
  std::vector<std::u16string> columns;
  const int32_t rc = query_rows(
      c,
      u"SELECT ac.constraint_name, acc.column_name FROM all_constraints ac,all_cons_columns acc WHERE ac.owner = "
      u":owner_name AND ac.table_name = :table_name AND ac.constraint_type = :cons_type AND ac.owner = acc.owner AND "
      u"ac.table_name = acc.table_name AND ac.constraint_name = acc.constraint_name",
      {u"P"}, [&](OraCursor& cursor) {
        VYRWCHAR name[DB_METADATA_TABLE_LEN] = {}, column[DB_METADATA_TABLE_LEN] = {};
        if (constraint.empty() && name_of(cursor, 1, name)) constraint = name;
        if (name_of(cursor, 2, column)) columns.emplace_back(column);
        return 0;
      });
  if (rc != 0) return rc;
  vyr::core::wcopy(md->pk_constraint, DB_METADATA_TABLE_LEN, constraint);
  if (columns.empty()) return 0;
  md->pk_columns = static_cast<VYRWCHAR(*)[DB_METADATA_NAME_LEN]>(
      std::calloc(columns.size(), sizeof(VYRWCHAR[DB_METADATA_NAME_LEN])));
  if (!md->pk_columns) {
    md->pk_constraint[0] = 0;
    return QO_OUT_OF_MEMORY;
  }
  for (size_t i = 0; i < columns.size(); ++i) vyr::core::wcopy(md->pk_columns[i], DB_METADATA_NAME_LEN, columns[i]);
  md->pk_column_count = int32_t(columns.size());
  return 0;
}

// Columns that are the only column of a unique index.
int32_t mark_unique_columns(const Catalogue& c, DB_TABLE_METADATA* md) {
  return query_rows(c,
                    u"SELECT column_name FROM (SELECT aic.column_name, COUNT (aic.column_name) OVER (PARTITION BY "
                    u"aic.index_name) cnt FROM all_indexes ai, all_ind_columns aic WHERE ai.owner = :owner_name AND "
                    u"ai.table_name = :table_name AND ai.uniqueness = 'UNIQUE' AND ai.index_name = aic.index_name AND "
                    u"ai.owner = aic.index_owner AND ai.table_name = aic.table_name) WHERE cnt = 1",
                    {}, [&](OraCursor& cursor) {
                      VYRWCHAR column[DB_METADATA_TABLE_LEN] = {};
                      if (name_of(cursor, 1, column))
                        if (DB_COLUMN_METADATA* m = column_named(md, column)) m->unique = 1;
                      return 0;
                    });
}

// The identity column, an integer one without nulls or decimals, is the autoincrement
// column.
int32_t find_identity_autoincrement(const Catalogue& c, DB_TABLE_METADATA* md) {
  return query_rows(c,
                    u"SELECT column_name FROM ALL_TAB_COLUMNS WHERE owner = :owner_name AND table_name = :table_name "
                    u"AND identity_column = :id_col",
                    {u"YES"}, [&](OraCursor& cursor) {
                      VYRWCHAR column[DB_METADATA_TABLE_LEN] = {};
                      DB_COLUMN_METADATA* m = name_of(cursor, 1, column) ? column_named(md, column) : nullptr;
                      if (m && (m->column_type == DB_CT_INTEGER || m->column_type == DB_CT_INT64) && !m->nullable &&
                          m->decimal_digits == 0)
                        m->serial = 1;
                      return 0;
                    });
}

bool integer_without_decimals(const DB_COLUMN_METADATA& m) {
  return (m.column_type == DB_CT_INTEGER || m.column_type == DB_CT_INT64) && m.decimal_digits == 0;
}

// Whether a column could hold an autoincrement: an integer without decimals, nulls and
// default that is unique, or else the table's only primary-key column of that kind.
bool has_autoincrement_candidate(const DB_TABLE_METADATA* md) {
  for (int32_t i = 0; i < md->column_count; ++i) {
    const DB_COLUMN_METADATA& m = md->columns[i];
    if (integer_without_decimals(m) && !m.nullable && m.unique && !m.default_text) return true;
  }
  if (md->pk_column_count != 1) return false;
  for (int32_t i = 0; i < md->column_count; ++i) {
    const DB_COLUMN_METADATA& m = md->columns[i];
    if (vyr::core::wequal_nocase(vyr::core::wstr(m.name), vyr::core::wstr(md->pk_columns[0])))
      return integer_without_decimals(m) && !m.default_text;
  }
  return false;
}

// The first column the query returns is the autoincrement one; true when one was found.
int32_t mark_first_autoincrement(const Catalogue& c, std::u16string_view sql, const std::vector<const VYRWCHAR*>& binds,
                                 DB_TABLE_METADATA* md, bool* found) {
  return query_rows_bound(c, sql, binds, [&](OraCursor& cursor) {
    VYRWCHAR column[DB_METADATA_TABLE_LEN] = {};
    if (*found || !name_of(cursor, 1, column)) return 0;
    if (DB_COLUMN_METADATA* m = column_named(md, column)) m->serial = 1, *found = true;
    return 0;
  });
}

// The engine's own autoincrement of an owner's table: its BEFORE INSERT trigger that
// takes ids from its sequence, both named by the table's object id.
int32_t find_trigger_autoincrement(const Catalogue& c, DB_TABLE_METADATA* md, bool* found) {
  const std::u16string trigger = db_make_aincr_trigger_name(c.object_id);
  const std::u16string sequence = db_make_aincr_sequence_name(c.object_id);
  return mark_first_autoincrement(
      c,
      u"SELECT atc.column_name FROM ALL_TRIGGERS at, ALL_TRIGGER_COLS atc WHERE at.owner = atc.trigger_owner AND "
      u"at.trigger_name = atc.trigger_name AND at.table_owner = atc.table_owner AND at.table_name = atc.table_name AND "
      u"at.trigger_type = :t_type AND at.triggering_event = :t_event AND at.status = :t_status AND at.table_owner = "
      u":owner_name AND at.table_name = :table_name AND at.trigger_name = :trig_name AND EXISTS (SELECT 1 FROM "
      u"ALL_DEPENDENCIES WHERE owner = :owner_name AND name =:trig_name AND TYPE = :obj_type AND referenced_owner = "
      u":owner_name AND referenced_name = :r_obj AND referenced_type = :r_obj_type)",
      {u"BEFORE EACH ROW", u"INSERT", u"ENABLED", c.owner.c_str(), c.table.c_str(), trigger.c_str(), u"TRIGGER",
       sequence.c_str(), u"SEQUENCE"},
      md, found);
}

// Another user's table marks its autoincrement column with a comment.
int32_t find_comment_autoincrement(const Catalogue& c, DB_TABLE_METADATA* md, bool* found) {
  return mark_first_autoincrement(c,
                                  u"SELECT column_name FROM ALL_COL_COMMENTS WHERE owner = :owner_name AND table_name = "
                                  u":table_name AND comments = :ai_comment ",
                                  {c.owner.c_str(), c.table.c_str(), u"TULO auto-incrementing"}, md, found);
}

int32_t table_metadata(DB_INSTANCE* inst, const VYRWCHAR* user, const VYRWCHAR* table, int32_t mask,
                       DB_TABLE_METADATA* md) {
  const std::u16string caller = user && user[0] ? std::u16string(user) : db_connected_user(inst);
  OraTableName name;
  if (int rc = db_parse_table_name(table, caller, &name)) return rc;
  Catalogue c{inst, db_strip_identifier_quotes(name.owner), db_strip_identifier_quotes(name.table)};
  if (int32_t rc = db_describe_describe_column_metadata(c, name, md)) return rc;
  vyr::core::wcopy(md->owner, DB_METADATA_NAME_LEN, c.owner);
  vyr::core::wcopy(md->table_name, DB_METADATA_TABLE_LEN, c.table);
  md->privileges = 0;
  const std::u16string qualified = name.owner + u"." + name.table;
  const DB_INSTANCE_HOOKS& hooks = inst->common.hooks;
  if (inst->system_tables && hooks.registration_by_name_hook) {
    DB_REGINFO reg{};
    md->registered = hooks.registration_by_name_hook(hooks.server_context, qualified.c_str(), &reg) == 0 ? 1 : 0;
  }
  const bool own = vyr::core::wequal_nocase(caller, c.owner);
  if (mask & (kAskPrivileges | kAskEverything)) {
    if (own) {
      md->privileges = kOwnerPrivileges;
    } else if (int rc = db_get_access_info_table(inst, nullptr, qualified.c_str(), &md->privileges)) {
      md->privileges = 0;
      return rc;
    }
    if (!own && !(md->privileges & kChangePrivileges))
      if (int32_t rc = mark_read_only_columns(c, md)) return rc;
  }
  if (mask & (kAskDetails | kAskEverything))
    if (int32_t rc = get_column_defaults(c, md)) return rc;
  if (mask & (kAskPrimaryKey | kAskEverything))
    if (int32_t rc = get_primary_key(c, md)) return rc;
  if (mask & (kAskDetails | kAskEverything)) {
    if (int32_t rc = mark_unique_columns(c, md)) return rc;
    for (int32_t i = 0; i < md->column_count; ++i) md->columns[i].serial = 0;
    bool found = false;
    if (inst->dbms_release > kIdentityRelease) {
      if (int32_t rc = find_identity_autoincrement(c, md)) return rc;
      for (int32_t i = 0; i < md->column_count; ++i) found |= md->columns[i].serial != 0;
    }
    if (!found && has_autoincrement_candidate(md)) {
      const int32_t rc = own ? find_trigger_autoincrement(c, md, &found) : find_comment_autoincrement(c, md, &found);
      if (rc) return rc;
    }
  }
  return 0;
}

}  // namespace

}  // namespace vyr::ora

extern "C" int DB_table_get_dbms_metadata(DB_INSTANCE* inst, const VYRWCHAR* user, const VYRWCHAR* table,
                                          int32_t mask, DB_TABLE_METADATA* metadata) {
  if (!inst || !table || !metadata) return QO_INVALID_POINTER;
  *metadata = DB_TABLE_METADATA{};
  vyr_xerr_clear(&inst->common.xerr);
  try {
    const int rc = vyr::ora::table_metadata(inst, user, table, mask, metadata);
    if (rc != 0) vyr::common::db_table_metadata_release(metadata);
    return rc;
  } catch (const std::bad_alloc&) {
    vyr::common::db_table_metadata_release(metadata);
    return QO_OUT_OF_MEMORY;
  }
}
