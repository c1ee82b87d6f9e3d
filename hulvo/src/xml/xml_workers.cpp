// Workers of the XML requests. Index and column changes run in the default transaction:
// committed on success, rolled back on failure, and stamped with SM_xml_touch so that
// other connections read their XML metadata again.
//
// Read-only rule: every worker that writes (index create, alter and delete, text-index
// update, column create, alter, delete and storage, schema create, update and delete)
// answers read_only_code on a read-only connection. No XML write is exempt; the document
// tag requests (224, 258) only parse the document they carry.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <vyr/common/xml_parse.h>
#include <vyr/common/xpath_validate.h>
#include <vyr/errors.h>
#include <vyr/sm_registration.h>

#include "registry/svr_registry.h"
#include "xml/svr_xml.h"

namespace {

constexpr int32_t kHistoryIndexBase = 29;  // a history index name keeps this much of the business one

int32_t keep_error(SVR_HANDLE* h, int32_t rc) {
  if (rc != 0) last_xerr_from_instance(h);
  return rc;
}

// Rolls back unless committed; a commit that fails is the answer.
struct DefaultTransaction {
  SVR_HANDLE* h;
  bool open = false;
  explicit DefaultTransaction(SVR_HANDLE* server) : h(server) {}
  int32_t start() {
    int32_t rc = DB_trans_def_start(h->instance);
    open = rc == 0;
    return keep_error(h, rc);
  }
  int32_t commit() {
    open = false;
    return keep_error(h, DB_trans_def_commit(h->instance));
  }
  ~DefaultTransaction() {
    if (open) DB_trans_updt_rollback(h->instance);
  }
};

// The table lock of an alteration, released on every exit.
struct TableLock {
  SVR_HANDLE* h;
  int32_t id;
  int32_t previous = -1;
  bool taken = false;
  TableLock(SVR_HANDLE* server, int32_t registration_id) : h(server), id(registration_id) {}
  ~TableLock() { registration_table_lock_restore(h, id, previous, &taken); }
};

struct IndexRecord {
  DB_XMLINDEX_INFO r{};
  IndexRecord() = default;
  IndexRecord(const IndexRecord&) = delete;
  IndexRecord& operator=(const IndexRecord&) = delete;
  ~IndexRecord() { DB_xmlindex_free_tags(&r); }
};

// "owner.name" when the record has an owner, else the name.
std::u16string index_full_name(const DB_XMLINDEX_INFO& index) {
  return index.owner[0] ? std::u16string(index.owner) + u"." + index.index_name : std::u16string(index.index_name);
}

int32_t validate_tags(SVR_HANDLE* h, const DB_XMLINDEX_INFO& index) {
  if (index.tag_count < 0 || (index.tag_count > 0 && !index.tags)) return QO_INVALID_PARAM_VALUE;
  for (int32_t i = 0; i < index.tag_count; ++i) {
    if (int32_t rc = DB_xmlindex_validate_datatype(h->instance, index.tags[i].data_type)) return rc;
    if (int32_t rc = DB_xpath_validate_tag(h->instance, index.tags[i].tag_name)) return rc;
  }
  return 0;
}

bool same_tag(const DB_XMLINDEX_TAG& a, const DB_XMLINDEX_TAG& b) {
  return std::u16string(a.tag_name) == b.tag_name && a.data_type == b.data_type && a.tag_alias == b.tag_alias &&
         a.is_excluded == b.is_excluded;
}

// Equal tag lists (each tag of a found in b, searched from the same place on, wrapping).
bool same_tags(const DB_XMLINDEX_INFO& a, const DB_XMLINDEX_INFO& b) {
  if (a.tag_count != b.tag_count) return false;
  for (int32_t i = 0; i < a.tag_count; ++i) {
    bool found = false;
    for (int32_t k = 0; k < b.tag_count && !found; ++k) found = same_tag(a.tags[i], b.tags[(i + k) % b.tag_count]);
    if (!found) return false;
  }
  return true;
}

// The registration of a column request's table, owned by the caller in this database.
int32_t column_table_check(SVR_HANDLE* h, const VYRWCHAR* table, DB_REGINFO* reg) {
  int32_t rc = registration_get_by_name(h->reg_cache, table, reg);
  if (rc != 0) return rc;
  if (!current_user_owns(h, reg->owner)) return QO_NOT_OWNER;
  if (!in_current_database(h, reg->database_name)) return QO_INVALID_DATABASE;
  return 0;
}

int32_t registration_flags_write(SVR_HANDLE* h, DB_REGINFO* reg, int32_t set, int32_t clear) {
  reg->object_flags = (reg->object_flags | set) & ~clear;
  int32_t rc = registry_def_update(h, reg);
  if (rc == 0) registration_touch(h->reg_cache, reg->registration_id);
  return rc;
}

// Resolves or creates the column's index. *created tells whether this call made it.
// Index types 3 and 4 become 2 with tags and give no index without.
int32_t index_resolve(SVR_HANDLE* h, DB_XMLINDEX_INFO* index, bool* created, bool* none) {
  *created = false;
  *none = false;
  if (index->index_type == 3 || index->index_type == 4) {
    if (index->tag_count == 0) {
      *none = true;
      return 0;
    }
    index->index_type = DB_XML_INDEX_OWN;
  }
  if (int32_t rc = validate_tags(h, *index)) return rc;
  IndexRecord found;
  std::u16string name = index_full_name(*index);
  int32_t rc = DB_xmlindex_get_info(h->instance, name.c_str(), &found.r);
  if (index->index_type == DB_XML_INDEX_SHARED) {
    if (rc != 0) return keep_error(h, rc);
    if (found.r.index_type != DB_XML_INDEX_SHARED) return QO_XML_INDEX_EXISTS;
    std::memcpy(index->owner, found.r.owner, sizeof index->owner);
    if (!same_tags(*index, found.r)) return QO_XML_INDEX_EXISTS;
    index->index_id = found.r.index_id;
    for (int32_t i = 0; i < index->tag_count; ++i) index->tags[i].tag_id = found.r.tags[i].tag_id;
    return 0;
  }
  if (rc == 0) return QO_XML_INDEX_EXISTS;
  if (rc != QO_XML_INDEX_NOEXIST) return keep_error(h, rc);
  if ((rc = DB_xmlindex_create(h->instance, index)) != 0) return keep_error(h, rc);
  *created = true;
  return 0;
}

void index_drop_created(SVR_HANDLE* h, const DB_XMLINDEX_INFO& index) {
  std::u16string name = index_full_name(index);
  DB_xmlindex_delete(h->instance, name.c_str());
}

// With the registration as this worker wrote it: the cache may still hold the flags of
// before.
int32_t column_metadata_refresh(SVR_HANDLE* h, const DB_REGINFO& reg) {
  int32_t rc = keep_error(h, DB_registered_column_metadata_update(h->instance, &reg, nullptr));
  // The connection's own cached columns go now: the change stamp has the DBMS clock's
  // second, which the change before this one (the registration, say) may share.
  if (rc == 0 && h->reg_cache)
    if (REG_CACHE_ENTRY* e = registration_cache_find(h->reg_cache, reg.registration_id)) registration_columns_forget(e);
  if (rc == 0) rc = registration_touch(h->reg_cache, reg.registration_id);
  return rc;
}

// The column on one registration (the business table or its history table).
int32_t column_add(SVR_HANDLE* h, DB_REGINFO* reg, DB_XMLCOLUMN_INFO* column, DB_XMLINDEX_INFO* index) {
  if (!(column->xflags & (DB_XML_DOC_TABLE | DB_XML_NATIVE))) {
    int32_t flags = 0;
    int32_t rc = DB_xml_get_default_storage_type(h->instance, column->config_keyword, &flags);
    if (rc != 0) return keep_error(h, rc);
    column->xflags |= flags;
  }
  bool created = false, none = false;
  DB_XMLINDEX_INFO* use = nullptr;
  if (index && (column->xflags & DB_XML_DOC_TABLE)) {
    if (int32_t rc = index_resolve(h, index, &created, &none)) return rc;
    if (!none) use = index;
  }
  int32_t rc = DB_xmlcolumn_create(h->instance, column, use, reg);
  if (rc != 0) {
    keep_error(h, rc);
  } else {
    const bool native = column->xflags & DB_XML_NATIVE;
    rc = registration_flags_write(h, reg, native ? DB_REG_NATIVE_XML : DB_REG_XML, 0);
    if (rc != 0) DB_xmlcolumn_delete(h->instance, column, reg);
  }
  if (rc != 0 && created) index_drop_created(h, *index);
  return rc;
}

int32_t index_table_drop(SVR_HANDLE* h, const DB_XMLCOLUMN_INFO& column, const DB_REGINFO& reg,
                         const DB_XMLINDEX_INFO* index) {
  int32_t rc = DB_xml_delete_index_table(h->instance, &column, &reg);
  if (rc == QO_TABLE_NOEXIST) rc = 0;
  if (rc != 0) return keep_error(h, rc);
  if (index && index->index_type != DB_XML_INDEX_SHARED) {
    std::u16string name = index_full_name(*index);
    rc = keep_error(h, DB_xmlindex_delete(h->instance, name.c_str()));
  }
  return rc;
}

int32_t index_add(SVR_HANDLE* h, DB_XMLCOLUMN_INFO* column, const DB_REGINFO& reg, DB_XMLINDEX_INFO* index) {
  bool created = false, none = false;
  int32_t rc = index_resolve(h, index, &created, &none);
  if (rc != 0 || none) return rc;
  rc = DB_xml_create_index_table(h->instance, column, index, &reg);
  if (rc == 0) {
    column->index_id = index->index_id;
    rc = DB_xml_index_values(h->instance, column, index, &reg);
    if (rc != 0) DB_xml_delete_index_table(h->instance, column, &reg);
  }
  keep_error(h, rc);
  if (rc != 0 && created) index_drop_created(h, *index);
  return rc;
}

int32_t column_change(SVR_HANDLE* h, const DB_REGINFO& reg, DB_XMLCOLUMN_INFO* request, DB_XMLINDEX_INFO* index) {
  DB_XMLCOLUMN_INFO current{};
  DB_XMLINDEX_INFO* current_index = nullptr;
  int32_t rc = DB_xmlcolumn_get_info(h->instance, &reg, request->column_name, &current, &current_index);
  if (rc != 0) return keep_error(h, rc);
  struct Free {
    DB_XMLINDEX_INFO* p;
    ~Free() {
      DB_xmlindex_free_tags(p);
      std::free(p);
    }
  } free_current{current_index};
  constexpr int32_t kDocOnly = DB_XML_UNCOMPRESSED | DB_XML_DOC_BYTEA | DB_XML_DOC_TEXT | DB_XML_DOC_WIDE |
                               DB_XML_ALTERING | DB_XML_DOC_TABLE;
  if ((current.xflags & DB_XML_NATIVE) != 0 ? (request->xflags & kDocOnly) != 0
                                            : (request->xflags & DB_XML_NATIVE) != 0)
    return QO_XML_FLAG_CHANGE_REFUSED;
  if (current.xflags & DB_XML_NATIVE) return 0;  // a native column has nothing of its own to change
  if (index)
    if (int32_t v = validate_tags(h, *index)) return v;
  if (!request->config_keyword[0]) std::memcpy(request->config_keyword, u"DEFAULTS", sizeof(u"DEFAULTS"));
  if ((request->xflags & DB_XML_UNCOMPRESSED) && !(current.xflags & DB_XML_UNCOMPRESSED))
    return QO_XML_FLAG_CHANGE_REFUSED;
  // Storage flags stay as the column was made.
  request->xflags = (request->xflags & ~kDocOnly) | (current.xflags & kDocOnly & ~DB_XML_ALTERING);
  request->column_id = current.column_id;
  request->registration_id = current.registration_id;
  request->index_id = current.index_id;
  if (index && current_index) index->index_id = current_index->index_id;
  // A marked column's last alteration stopped between its steps: the rows of tags that
  // left its index go first, and the change that follows builds every tag's rows again.
  const bool redo = (current.xflags & DB_XML_ALTERING) != 0;
  if (redo && current_index) {
    rc = DB_xml_redo_alter_index(h->instance, &current, &reg);
    if (rc != 0 && rc != QO_OPERATION_NOT_AVAILABLE) return keep_error(h, rc);
  }
  // The row carries the alteration mark until the index change is done.
  DB_XMLCOLUMN_INFO marked = *request;
  marked.xflags |= DB_XML_ALTERING;
  if ((rc = DB_xmlcolumn_alter(h->instance, &marked)) != 0) return keep_error(h, rc);
  // The mark is kept on its own: when the change fails after it, its work is undone but
  // the mark stays, and the next alteration builds the index rows again whole.
  if ((rc = DB_trans_def_commit(h->instance)) != 0 || (rc = DB_trans_def_start(h->instance)) != 0)
    return keep_error(h, rc);

  if (index && current_index) {
    // Even the tags already stored are asked for again after an unfinished alteration.
    if (redo || !same_tags(*index, *current_index)) {
      std::memcpy(index->owner, current_index->owner, sizeof index->owner);
      std::memcpy(index->index_name, current_index->index_name, sizeof index->index_name);
      index->index_type = current_index->index_type;
      // In place: the tags that go take their rows along, the documents are read again
      // for the new tags alone.
      int32_t reindex = 0;
      rc = DB_xml_alter_index(h->instance, request, index, current_index, redo ? 1 : 0, &reindex, &reg);
      if (rc == 0 && reindex) {
        rc = DB_xml_index_values(h->instance, request, index, &reg);
      } else if (rc == QO_OPERATION_NOT_AVAILABLE) {
        // A back-end without the change in place builds the index rows again whole.
        rc = DB_xml_delete_index_table(h->instance, &current, &reg);
        if (rc == 0) rc = DB_xmlindex_alter(h->instance, index);
        if (rc == 0) rc = DB_xml_create_index_table(h->instance, request, index, &reg);
        if (rc == 0) rc = DB_xml_index_values(h->instance, request, index, &reg);
      }
      if (rc != 0) return keep_error(h, rc);
    }
  } else if (current_index) {
    if ((rc = index_table_drop(h, current, reg, current_index)) != 0) return rc;
    request->index_id = 0;
  } else if (index) {
    if ((rc = index_add(h, request, reg, index)) != 0) return rc;
    request->index_id = index->index_id;
  }
  if ((rc = DB_xmlcolumn_alter(h->instance, request)) != 0) return keep_error(h, rc);
  return 0;
}

int32_t column_remove(SVR_HANDLE* h, DB_REGINFO* reg, const VYRWCHAR* column_name) {
  DB_XMLCOLUMN_INFO column{};
  DB_XMLINDEX_INFO* index = nullptr;
  int32_t rc = DB_xmlcolumn_get_info(h->instance, reg, column_name, &column, &index);
  if (rc != 0) return keep_error(h, rc);
  if (index) rc = index_table_drop(h, column, *reg, index);
  DB_xmlindex_free_tags(index);
  std::free(index);
  if (rc == 0) rc = keep_error(h, DB_xmlcolumn_delete(h->instance, &column, reg));
  // A DBMS that drops no column answers so after the column's tables and catalogue row
  // are gone: it is no XML column any more, and the registration follows below; the
  // answer stays the caller's.
  const int32_t kept = rc == QO_OPERATION_NOT_AVAILABLE ? rc : 0;
  if (rc != 0 && !kept) return rc;
  rc = 0;
  // The last XML column of each storage takes its registration flag with it. Columns of
  // documents are listed by the XML catalogue (the DBMS holds their ids); columns of the
  // DBMS's own type by the table as the DBMS describes it now, as the catalogue of some
  // back-ends lists none of them and the registered columns are not refreshed yet.
  int32_t clear = 0;
  DB_XMLCOLUMN_INFO any{};
  if (DB_xmlcolumn_get_info(h->instance, reg, nullptr, &any, nullptr) == QO_NOT_XML_COLUMN) clear |= DB_REG_XML;
  if (reg->object_flags & DB_REG_NATIVE_XML) {
    int16_t count = 0;
    DB_COLUMN_DEF* described = nullptr;
    if ((rc = DB_table_describe_from_dbms(h->instance, column.table_name, nullptr, &count, &described)) != 0)
      return keep_error(h, rc);
    bool native_left = false;
    for (int16_t i = 0; i < count; ++i) native_left = native_left || described[i].type == DB_CT_XML;
    std::free(described);
    if (!native_left) clear |= DB_REG_NATIVE_XML;
  }
  if (clear) rc = registration_flags_write(h, reg, 0, clear);
  return rc != 0 ? rc : kept;
}

// The history table's index is the business one with "_h" (the base cut to 29 characters).
void history_index_name(DB_XMLINDEX_INFO* index) {
  std::u16string n(index->index_name);
  if (n.size() >= size_t(kHistoryIndexBase)) n.resize(kHistoryIndexBase);
  n += u"_h";
  std::memset(index->index_name, 0, sizeof index->index_name);
  std::memcpy(index->index_name, n.c_str(), n.size() * sizeof(VYRWCHAR));
}

int32_t schema_document_check(const VYRWCHAR* location, const char* document, int32_t length) {
  if (!location || !location[0]) return QO_INVALID_PARAM_VALUE;
  if (!document || length <= 0) return QO_XML_SCHEMA_NO_DOCUMENT;
  return 0;
}

}  // namespace

int32_t xmlindex_create(SVR_HANDLE* h, DB_XMLINDEX_INFO* index) {
  if (h->read_only) return h->read_only_code;
  DefaultTransaction t(h);
  int32_t rc = t.start();
  if (rc == 0) rc = validate_tags(h, *index);
  if (rc == 0) rc = keep_error(h, DB_xmlindex_create(h->instance, index));
  if (rc == 0) rc = t.commit();
  return rc == 0 ? SM_xml_touch(h->sm_handle, 0) : rc;
}

int32_t xmlindex_alter(SVR_HANDLE* h, DB_XMLINDEX_INFO* index) {
  if (h->read_only) return h->read_only_code;
  DefaultTransaction t(h);
  int32_t rc = t.start();
  if (rc != 0) return rc;
  IndexRecord current;
  std::u16string name = index_full_name(*index);
  if ((rc = DB_xmlindex_get_info(h->instance, name.c_str(), &current.r)) != 0) return keep_error(h, rc);
  if (current.r.index_type != index->index_type) return QO_XML_INDEX_TYPE_CHANGE;
  if ((rc = validate_tags(h, *index)) != 0) return rc;
  if ((rc = keep_error(h, DB_xmlindex_alter(h->instance, index))) != 0) return rc;
  if ((rc = t.commit()) != 0) return rc;
  return SM_xml_touch(h->sm_handle, 0);
}

int32_t xmlindex_delete(SVR_HANDLE* h, const VYRWCHAR* name) {
  if (h->read_only) return h->read_only_code;
  DefaultTransaction t(h);
  int32_t rc = t.start();
  if (rc != 0) return rc;
  IndexRecord current;
  if ((rc = DB_xmlindex_get_info(h->instance, name, &current.r)) != 0) return keep_error(h, rc);
  if ((rc = keep_error(h, DB_xmlindex_delete(h->instance, name))) != 0) return rc;
  if ((rc = t.commit()) != 0) return rc;
  return SM_xml_touch(h->sm_handle, 0);
}

int32_t xmlindex_get_info(SVR_HANDLE* h, const VYRWCHAR* name, DB_XMLINDEX_INFO* out) {
  return keep_error(h, DB_xmlindex_get_info(h->instance, name, out));
}

int32_t xmlindex_get_list(SVR_HANDLE* h, int32_t* count, DB_XMLINDEX_INFO** list) {
  return keep_error(h, DB_xmlindex_get_list(h->instance, count, list));
}

int32_t xmlindex_update_text_index(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* column) {
  if (h->read_only) return h->read_only_code;
  DB_REGINFO reg{};
  int32_t rc = registration_get_by_name(h->reg_cache, table, &reg);
  if (rc != 0) return rc;
  DefaultTransaction t(h);
  if ((rc = t.start()) != 0) return rc;
  DB_XMLCOLUMN_INFO info{};
  if ((rc = keep_error(h, DB_xmlcolumn_get_info(h->instance, &reg, column, &info, nullptr))) != 0) return rc;
  if ((rc = keep_error(h, DB_xmlindex_update_text_index(h->instance, &info))) != 0) return rc;
  return t.commit();
}

int32_t xml_index_tags_from_doc(SVR_HANDLE* h, const char* document, int32_t length, DB_XMLINDEX_INFO* index) {
  if (!document || length < 0) return QO_INVALID_PARAM_VALUE;
  const int32_t cs = DB_dbms_is_case_sensitive(h->instance);
  DB_XML_TAG_VALUE_LIST values{};
  int32_t rc = DB_xml_parse_doc(h->instance, document, size_t(length), nullptr, cs, &values, nullptr, nullptr, nullptr,
                                nullptr);
  if (rc == 0) rc = DB_xml_copy_xmlindexinfo_from_tags(index, cs, &values);
  DB_xml_free_tag_values(values.first, values.count);
  return keep_error(h, rc);
}

int32_t xml_doc_get_tags(SVR_HANDLE* h, const char* document, int32_t length, const DB_XMLINDEX_INFO* index,
                         int32_t* count, DB_XMLINDEX_TAG** tags) {
  *count = 0;
  *tags = nullptr;
  if (!document || length < 0) return QO_INVALID_PARAM_VALUE;
  const int32_t cs = DB_dbms_is_case_sensitive(h->instance);
  DB_XML_TAG_VALUE_LIST values{};
  const DB_XMLINDEX_INFO* by = index && index->tag_count > 0 ? index : nullptr;
  int32_t rc = DB_xml_parse_doc(h->instance, document, size_t(length), by, cs, &values, nullptr, nullptr, nullptr,
                                nullptr);
  if (rc != 0) return keep_error(h, rc);
  std::vector<DB_XMLINDEX_TAG> out;
  for (const DB_XML_TAG_VALUE* v = values.first; v && int32_t(out.size()) <= values.count; v = v->next) {
    if (!v->tag_path) continue;
    std::u16string path(v->tag_path);
    if (path.size() >= DB_XMLINDEX_TAG_NAME_LEN) continue;
    bool seen = false;
    for (const DB_XMLINDEX_TAG& t : out) seen = seen || path == t.tag_name;
    if (seen) continue;
    DB_XMLINDEX_TAG t{};
    std::memcpy(t.tag_name, path.c_str(), path.size() * sizeof(VYRWCHAR));
    t.data_type = v->value_class >= DB_XML_TAG_TEXT && v->value_class <= DB_XML_TAG_STRING ? v->value_class
                                                                                           : DB_XML_TAG_TEXT;
    out.push_back(t);
  }
  DB_xml_free_tag_values(values.first, values.count);
  if (out.empty()) return 0;
  *tags = static_cast<DB_XMLINDEX_TAG*>(std::malloc(out.size() * sizeof(DB_XMLINDEX_TAG)));
  if (!*tags) return QO_OUT_OF_MEMORY;
  std::memcpy(*tags, out.data(), out.size() * sizeof(DB_XMLINDEX_TAG));
  *count = int32_t(out.size());
  return 0;
}

int32_t xmlcolumn_create(SVR_HANDLE* h, DB_XMLCOLUMN_INFO* column, DB_XMLINDEX_INFO* index) {
  if (h->read_only) return h->read_only_code;
  DB_REGINFO reg{};
  int32_t rc = column_table_check(h, column->table_name, &reg);
  if (rc != 0) return rc;
  if (registration_names_equal(h, column->column_name, reg.rowid_column)) return QO_INVALID_COLUMN_TYPE;
  DB_XMLCOLUMN_INFO existing{};
  rc = DB_xmlcolumn_get_info(h->instance, &reg, column->column_name, &existing, nullptr);
  if (rc == 0) return QO_XML_COLUMN_EXISTS;
  if (rc != QO_NOT_XML_COLUMN) return keep_error(h, rc);
  if (!column->config_keyword[0]) std::memcpy(column->config_keyword, u"DEFAULTS", sizeof(u"DEFAULTS"));
  DefaultTransaction t(h);
  if ((rc = t.start()) != 0) return rc;
  // The history table's copy of the column, set aside before the business call fills ids in.
  const bool archived = reg.object_flags & DB_REG_ARCHIVING;
  DB_XMLCOLUMN_INFO history_column = *column;
  DB_XMLINDEX_INFO history_index{};
  std::vector<DB_XMLINDEX_TAG> history_tags;
  if (archived && index) {
    history_index = *index;
    history_tags.assign(index->tags, index->tags + (index->tag_count > 0 ? index->tag_count : 0));
    history_index.tags = history_tags.data();
    history_index_name(&history_index);
  }
  if ((rc = column_add(h, &reg, column, index)) != 0) return rc;
  if (archived) {
    DB_REGINFO history{};
    rc = archive_history_registration_get(h, &reg, &history);
    if (rc == 0) {
      VYRWCHAR full[DB_XMLCOLUMN_TABLE_LEN] = {};
      rc = DB_table_make_name(history.database_name, history.owner, history.table_name, full);
      std::memcpy(history_column.table_name, full, sizeof full);
    }
    if (rc == 0) rc = column_add(h, &history, &history_column, index ? &history_index : nullptr);
    if (rc != 0) {
      // Without its history column the business column goes again.
      DB_XERR kept = h->last_xerr;
      column_remove(h, &reg, column->column_name);
      h->last_xerr = kept;
      return rc;
    }
  }
  if ((rc = t.commit()) != 0) return rc;
  // The registered columns name the new column's type, which streams describe; they are
  // read from what the commit made visible.
  if ((rc = column_metadata_refresh(h, reg)) != 0) return rc;
  return SM_xml_touch(h->sm_handle, column->column_id);
}

namespace {

// Calls `one` with each XML column of the table (record and index, null without one)
// until a call fails. The described type of a column kept in document tables is its
// id's: the catalogue tells which columns are XML columns.
template <typename F>
int32_t for_each_xml_column(SVR_HANDLE* h, const DB_REGINFO* reg, F one) {
  VYRWCHAR table[DB_XMLCOLUMN_TABLE_LEN] = {};
  int32_t rc = DB_table_make_name(reg->database_name, reg->owner, reg->table_name, table);
  if (rc != 0) return rc;
  int16_t count = 0;
  DB_COLUMN_DEF* described = nullptr;
  DB_REGINFO copy = *reg;
  if ((rc = DB_table_describe(h->instance, table, &copy, &count, &described)) != 0) return keep_error(h, rc);
  for (int16_t i = 0; rc == 0 && i < count; ++i) {
    DB_XMLCOLUMN_INFO column{};
    DB_XMLINDEX_INFO* index = nullptr;
    if ((rc = DB_xmlcolumn_get_info(h->instance, reg, described[i].name, &column, &index)) != 0) {
      if (rc == QO_NOT_XML_COLUMN) {
        rc = 0;
        continue;
      }
      keep_error(h, rc);
      break;
    }
    rc = one(column, index);
    DB_xmlindex_free_tags(index);
    std::free(index);
  }
  std::free(described);
  return rc;
}

}  // namespace

int32_t xml_columns_repeat_on_history(SVR_HANDLE* h, const DB_REGINFO* business, DB_REGINFO* history) {
  if (!(business->object_flags & (DB_REG_XML | DB_REG_NATIVE_XML))) return 0;
  VYRWCHAR history_table[DB_XMLCOLUMN_TABLE_LEN] = {};
  int32_t rc = DB_table_make_name(history->database_name, history->owner, history->table_name, history_table);
  if (rc != 0) return rc;
  return for_each_xml_column(h, business, [&](DB_XMLCOLUMN_INFO& column, DB_XMLINDEX_INFO* index) {
    // The business column's definition on the history table, its own index named for it.
    std::memcpy(column.table_name, history_table, sizeof history_table);
    column.column_id = 0;
    column.registration_id = history->registration_id;
    if (index) {
      history_index_name(index);
      index->index_id = 0;
      for (int32_t t = 0; t < index->tag_count; ++t) index->tags[t].tag_id = 0;
    }
    return column_add(h, history, &column, index);
  });
}

int32_t xml_columns_set_io_mode(SVR_HANDLE* h, const DB_REGINFO* reg, int32_t mode) {
  if (!(reg->object_flags & DB_REG_XML)) return 0;
  return for_each_xml_column(h, reg, [&](DB_XMLCOLUMN_INFO& column, DB_XMLINDEX_INFO*) -> int32_t {
    // A native column has no tables of its own to switch.
    if (!(column.xflags & DB_XML_DOC_TABLE)) return 0;
    const bool loading = column.xflags & DB_XML_LOAD_MODE;
    if ((mode == 1) == loading) return 0;
    // The switch and the mode bit are committed together.
    DefaultTransaction t(h);
    int32_t rc = t.start();
    if (rc != 0) return rc;
    if (mode == 1) {
      if ((rc = keep_error(h, DB_xml_set_load_mode(h->instance, &column))) != 0) return rc;
      column.xflags |= DB_XML_LOAD_MODE;
    } else {
      if ((rc = keep_error(h, DB_xml_set_normal_mode(h->instance, &column))) != 0) return rc;
      column.xflags &= ~DB_XML_LOAD_MODE;
    }
    if ((rc = keep_error(h, DB_xmlcolumn_update(h->instance, &column))) != 0) return rc;
    return t.commit();
  });
}

int32_t xmlcolumn_alter(SVR_HANDLE* h, DB_XMLCOLUMN_INFO* column, DB_XMLINDEX_INFO* index) {
  if (h->read_only) return h->read_only_code;
  DB_REGINFO reg{};
  int32_t rc = column_table_check(h, column->table_name, &reg);
  if (rc != 0) return rc;
  TableLock lock(h, reg.registration_id);
  if ((rc = registration_lock_table_exclusive(h, &reg, &lock.previous, &lock.taken)) != 0) return rc;
  DefaultTransaction t(h);
  if ((rc = t.start()) != 0) return rc;
  if ((rc = column_change(h, reg, column, index)) != 0) return rc;
  if ((rc = t.commit()) != 0) return rc;
  return SM_xml_touch(h->sm_handle, column->column_id);
}

int32_t xmlcolumn_delete(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* column) {
  if (h->read_only) return h->read_only_code;
  DB_REGINFO reg{};
  int32_t rc = column_table_check(h, table, &reg);
  if (rc != 0) return rc;
  DefaultTransaction t(h);
  if ((rc = t.start()) != 0) return rc;
  // A column the DBMS keeps (see column_remove) is removed all the same: what went with
  // it is committed and made known, and the caller is told the column stays.
  int32_t kept = 0;
  const auto remove = [&](DB_REGINFO* r) {
    int32_t removed = column_remove(h, r, column);
    if (removed == QO_OPERATION_NOT_AVAILABLE) kept = removed, removed = 0;
    return removed;
  };
  if ((rc = remove(&reg)) != 0) return rc;
  if (reg.object_flags & DB_REG_ARCHIVING) {
    DB_REGINFO history{};
    if ((rc = archive_history_registration_get(h, &reg, &history)) != 0) return rc;
    if ((rc = remove(&history)) != 0) return rc;
  }
  if ((rc = t.commit()) != 0) return rc;
  if ((rc = column_metadata_refresh(h, reg)) != 0) return rc;
  if ((rc = SM_xml_touch(h->sm_handle, 0)) != 0) return rc;
  return kept;
}

int32_t xmlcolumn_get_info(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* column, DB_XMLCOLUMN_INFO* out,
                           DB_XMLINDEX_INFO** index) {
  DB_REGINFO reg{};
  int32_t rc = registration_get_by_name(h->reg_cache, table, &reg);
  if (rc != 0) return rc;
  return keep_error(h, DB_xmlcolumn_get_info(h->instance, &reg, column, out, index));
}

int32_t xmlschema_create(SVR_HANDLE* h, const VYRWCHAR* location, const char* document, int32_t length) {
  if (h->read_only) return h->read_only_code;
  int32_t rc = schema_document_check(location, document, length);
  if (rc != 0) return rc;
  DefaultTransaction t(h);
  if ((rc = t.start()) != 0) return rc;
  if ((rc = keep_error(h, DB_xmlschema_create(h->instance, location, document, length))) != 0) return rc;
  return t.commit();
}

int32_t xmlschema_update(SVR_HANDLE* h, const VYRWCHAR* location, const char* document, int32_t length,
                         const char* style_sheet, int32_t style_sheet_length, int32_t options) {
  if (h->read_only) return h->read_only_code;
  int32_t rc = schema_document_check(location, document, length);
  if (rc != 0) return rc;
  DefaultTransaction t(h);
  if ((rc = t.start()) != 0) return rc;
  rc = keep_error(h, DB_xmlschema_update(h->instance, location, document, length, style_sheet, style_sheet_length,
                                         options));
  if (rc != 0) return rc;
  return t.commit();
}

int32_t xmlschema_get_info(SVR_HANDLE* h, const VYRWCHAR* location, char** document, int32_t* length) {
  *document = nullptr;
  *length = 0;
  if (!location || !location[0]) return QO_INVALID_PARAM_VALUE;
  return keep_error(h, DB_xmlschema_get_info(h->instance, location, document, length));
}

int32_t xmlschema_delete(SVR_HANDLE* h, const VYRWCHAR* location, uint32_t options) {
  if (h->read_only) return h->read_only_code;
  if (!location || !location[0]) return QO_INVALID_PARAM_VALUE;
  DefaultTransaction t(h);
  int32_t rc = t.start();
  if (rc != 0) return rc;
  if ((rc = keep_error(h, DB_xmlschema_delete(h->instance, location, options))) != 0) return rc;
  return t.commit();
}

int32_t xml_columns_drop(SVR_HANDLE* h, int32_t delete_flag, DB_REGINFO* reg, const VYRWCHAR* table) {
  int32_t first = 0;
  auto note = [&](int32_t rc) {
    if (rc != 0 && first == 0) first = keep_error(h, rc);
  };
  if (delete_flag) {
    int32_t rc = DB_xml_columns_delete_all(h->instance, reg);
    note(rc == QO_NOT_XML_COLUMN ? 0 : rc);
    // Both XML flags go: toggling one would set it on a registration that never had it.
    rc = registration_flags_write(h, reg, 0, DB_REG_XML | DB_REG_NATIVE_XML);
    note(rc == QO_TABLE_NOEXIST ? 0 : rc);
  } else {
    DB_COLUMN_REGINFO* columns = nullptr;
    int16_t count = 0;
    note(svr_registered_columns_get_list(h->reg_cache, table, &columns, &count));
    for (int16_t i = 0; first == 0 && i < count; ++i) {
      if (columns[i].vyr_type != DB_CT_XML) continue;
      DB_XMLCOLUMN_INFO column{};
      int32_t rc = DB_xmlcolumn_get_info(h->instance, reg, columns[i].column_name, &column, nullptr);
      if (rc == QO_NOT_XML_COLUMN) continue;
      if (rc == 0 && (column.xflags & DB_XML_DOC_TABLE)) {
        rc = DB_xml_column_truncate(h->instance, reg, column.column_name);
        if (rc == 0) rc = SM_xml_set_id_start(h->sm_handle, reg, column.column_name, column.column_id, column.minimum_id);
      }
      note(rc);
    }
  }
  SM_xml_touch(h->sm_handle, 0);
  return first;
}
