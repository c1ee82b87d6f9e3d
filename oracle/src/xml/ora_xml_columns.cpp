// XML columns: the engine's document storage (a catalogue row, the document table with
// its text index, the index table, the document id sequence and the business table's
// id column with its index and foreign key) or a native XMLTYPE column; their
// description, catalogue updates and removal. A creation that fails takes away all it
// made; a column name is checked as an identifier before it reaches any DDL.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "catalog/ora_dbtune.h"
#include "catalog/ora_ddl_names.h"
#include "catalog/ora_names.h"
#include "catalog/ora_object_names.h"
#include "catalog/ora_table_grants.h"
#include "shared_state/ora_sm_store.h"
#include "statement/ora_cursor.h"
#include "statement/ora_vya.h"
#include "tables/ora_table_create.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/backend/tables.h"
#include "vyr/backend/xml.h"
#include "vyr/column_def.h"
#include "vyr/common/cursor_ids.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/common/decimal_text.h"
#include "vyr/common/xml_cache.h"
#include "vyr/common/xml_index_hand_out.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"
#include "xml/ora_xml_catalog.h"

using namespace vyr::ora;

namespace {

using Text = std::u16string;

constexpr char16_t kItemLobStorage[] = u"CACHE CHUNK 8K PCTVERSION 5";



// Runs `fn` keeping the extended error the caller is about to return.
template <typename F>
void keeping_error(DB_INSTANCE* inst, F fn) {
  const DB_XERR kept = inst->common.xerr;
  fn();
  inst->common.xerr = kept;
}


bool equal_nocase(std::u16string_view a, std::u16string_view b) { return vyr::core::wequal_nocase(Text(a), Text(b)); }

// The registered table as owner.table, and the adds table of a multiversioned one.
Text business_table(const DB_REGINFO* reg) { return db_make_two_part_name(reg->owner, reg->table_name); }
bool multiversioned(const DB_REGINFO* reg) { return (reg->object_flags & DB_REG_MULTIVERSION) != 0; }
Text adds_table(const DB_REGINFO* reg) { return db_make_adds_table_name(reg->registration_id, nullptr); }

// The client's column name as SQL takes it: upper-cased and checked as an identifier.
int column_identifier(const VYRWCHAR* name, Text* out) {
  if (!name || !name[0]) return QO_INVALID_NAME;
  Text upper = vyr::core::wstr(name);
  if (upper[0] != u'"')
    for (char16_t& ch : upper)
      if (ch >= u'a' && ch <= u'z') ch = char16_t(ch - u'a' + u'A');
  if (int rc = db_identifier_part(upper, kColumnPartUnits, out)) return rc;
  // A plain name or a well-formed quoted one, and one part only.
  if (int rc = db_ddl_name_check(*out)) return rc;
  return db_last_dot_outside_quotes(*out) == std::u16string_view::npos ? 0 : QO_INVALID_NAME;
}

// The business table's column of that name, if it has one.
struct Existing {
  bool found = false;
  int32_t position = 0;  // from 0; the column count when not found
  DB_COLUMN_DEF def{};
};

int find_column(DB_INSTANCE* inst, const DB_REGINFO* reg, const Text& column, Existing* out) {
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  const Text table = business_table(reg);
  if (int rc = DB_table_describe(inst, table.c_str(), reg, &count, &defs)) return rc;
  const Text bare = db_strip_identifier_quotes(column);
  out->position = count;
  for (int16_t i = 0; i < count; ++i)
    if (equal_nocase(defs[i].name, bare)) {
      out->found = true;
      out->position = i;
      out->def = defs[i];
      break;
    }
  std::free(defs);
  return 0;
}

// -366 when the column holds a value in the table or its adds table. Every count read
// is looked at, not the first row alone.
int column_is_empty(DB_INSTANCE* inst, const DB_REGINFO* reg, const Text& column) {
  const Text table = business_table(reg);
  Text sql = u"SELECT COUNT(*) FROM " + table + u" WHERE " + column + u" IS NOT NULL";
  if (multiversioned(reg))
    sql = u"SELECT COUNT(*)  FROM " + adds_table(reg) + u" WHERE " + column + u" IS NOT NULL \t        UNION \t        "
          u"SELECT COUNT(*) FROM " + table + u" WHERE " + column + u" IS NOT NULL";
  OraCursor c;
  int rc = c.prepare(inst, nullptr, sql);
  if (rc == 0) rc = c.execute();
  rc = vyr::common::db_each_first_column<int64_t>(
      c, rc, [](bool, int64_t n) { return n > 0 ? QO_XML_COLUMN_HAS_VALUES : 0; });
  if (rc == QO_XML_COLUMN_HAS_VALUES) return rc;
  return rc == QO_NO_MORE_ROWS ? 0 : QO_DB_IO_ERROR;
}

// The existing column must be a nullable integer column without values.
int existing_column_check(DB_INSTANCE* inst, const DB_REGINFO* reg, const Text& column, const Existing& e) {
  if (!e.found) return 0;
  if (e.def.type != DB_CT_INTEGER) return QO_INVALID_COLUMN_TYPE;
  if (!e.def.nullable) return QO_COLUMN_NOT_NULLABLE;
  return column_is_empty(inst, reg, column);
}

int32_t S_insert_column_definition(DB_INSTANCE* inst, int32_t registration_id, const Text& column, int32_t minimum_id,
                          const VYRWCHAR* keyword, int32_t xflags, int32_t* column_id) {
  int64_t id = 0;
  if (int rc = db_shared_state_store().sequence_get_nextval(inst, inst->admin_schema + u".XML_COLUMN_ID_GENERATOR", &id))
    return rc;
  *column_id = int32_t(id);
  Text name = db_strip_identifier_quotes(column), kw = keyword ? Text(keyword) : Text();
  int16_t kw_ind = kw.empty() ? -1 : 0;
  int32_t cid = *column_id, rid = registration_id, min = minimum_id, flags = xflags;
  const OraPackageBind binds[] = {
      {":column_id", &cid, sizeof cid, SQLT_INT},
      {":registration_id", &rid, sizeof rid, SQLT_INT},
      {":column_name", name.data(), int32_t((name.size() + 1) * 2), SQLT_STR},
      {":minimum_id", &min, sizeof min, SQLT_INT},
      {":config_keyword", kw.data(), int32_t((kw.size() + 1) * 2), SQLT_STR, &kw_ind},
      {":xflags", &flags, sizeof flags, SQLT_INT},
  };
  return db_xml_procedure_run(inst, db_xml_columns_insert_block(inst->admin_schema), binds,
                              "xml_util.xml_columns_def_insert", inst->admin_schema);
}

int32_t S_delete_column_definition(DB_INSTANCE* inst, int32_t column_id) {
  const OraPackageBind binds[] = {{":column_id", &column_id, sizeof column_id, SQLT_INT}};
  return db_xml_procedure_run(inst, db_xml_columns_delete_block(inst->admin_schema), binds,
                              "xml_util.xml_columns_def_delete", inst->admin_schema);
}

// The id column's index and foreign key on the business table, then on the adds table;
// a column added here goes again when its table's keys fail.
int add_column_keys(DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO* c, const DB_REGINFO* reg, const Text& column,
                    bool existed, const DB_DBTUNE_KEYWORD* k) {
  const Text doc = db_make_xml_doc_table_name(c->column_id, nullptr);
  struct Target {
    Text table, index, key;
    int32_t index_param;
  };
  std::vector<Target> targets{{business_table(reg), u"vyr_xmlid_ix" + vyr::common::db_decimal(c->column_id),
                               u"vyr_xmlid_fk" + vyr::common::db_decimal(c->column_id), kB_INDEX_XML}};
  if (multiversioned(reg))
    targets.push_back({adds_table(reg), u"vyr_xmlid_aix" + vyr::common::db_decimal(c->column_id),
                       u"vyr_xmlid_afk" + vyr::common::db_decimal(c->column_id), kA_INDEX_XML});
  // What a failure on one table leaves on the tables before it goes too: their keys
  // would keep the document table from being dropped.
  auto undo = [&](const Target& t, bool keyed) {
    keeping_error(inst, [&] {
      if (keyed) db_xml_ddl(inst, u"ALTER TABLE " + t.table + u" DROP CONSTRAINT " + t.key);
      db_xml_ddl(inst, u"DROP INDEX " + t.index);
      if (!existed) db_xml_ddl(inst, u"ALTER TABLE " + t.table + u" DROP COLUMN " + column);
    });
  };
  for (size_t i = 0; i < targets.size(); ++i) {
    const Target& t = targets[i];
    if (!existed)
      if (int rc = db_xml_ddl(inst, u"ALTER TABLE " + t.table + u" ADD " + column + u" INTEGER NULL")) {
        for (size_t j = 0; j < i; ++j) undo(targets[j], true);
        return rc;
      }
    int rc = db_xml_ddl(inst, u"CREATE INDEX " + t.index + u" on " + t.table + u" (" + column + u") " +
                                  db_xml_keyword_param(k, t.index_param));
    if (rc == 0) {
      rc = db_xml_ddl(inst, u"ALTER TABLE " + t.table + u" ADD CONSTRAINT " + t.key + u" FOREIGN KEY (" + column +
                                u")REFERENCES " + doc + u" (" + kXmlDocIdColumn + u")");
      if (rc != 0) undo(t, false);
    } else if (!existed) {
      keeping_error(inst, [&] { db_xml_ddl(inst, u"ALTER TABLE " + t.table + u" DROP COLUMN " + column); });
    }
    if (rc != 0) {
      for (size_t j = 0; j < i; ++j) undo(targets[j], true);
      return rc;
    }
  }
  return 0;
}

// The keys add_column_keys made, taken away again when a later step fails.
void remove_column_keys(DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO* c, const DB_REGINFO* reg, const Text& column,
                        bool existed) {
  const Text n = vyr::common::db_decimal(c->column_id);
  std::vector<std::pair<Text, Text>> targets{{business_table(reg), n}};
  if (multiversioned(reg)) targets.push_back({adds_table(reg), n});
  for (size_t i = 0; i < targets.size(); ++i) {
    const Text& t = targets[i].first;
    const char16_t* a = i == 0 ? u"" : u"a";
    db_xml_ddl(inst, u"ALTER TABLE " + t + u" DROP CONSTRAINT vyr_xmlid_" + a + u"fk" + n);
    db_xml_ddl(inst, u"DROP INDEX vyr_xmlid_" + Text(a) + u"ix" + n);
    if (!existed) db_xml_ddl(inst, u"ALTER TABLE " + t + u" DROP COLUMN " + column);
  }
}

bool item_table(const DB_REGINFO* reg) {
  return equal_nocase(reg->table_name, u"KWX_ITEMS") || equal_nocase(reg->table_name, u"KWX_ITEMRELATIONSHIPS");
}

int S_create_xml_column(DB_INSTANCE* inst, DB_XMLCOLUMN_INFO* c, const DB_XMLINDEX_INFO* index,
                         const DB_REGINFO* reg) {
  Text column;
  if (int rc = column_identifier(c->column_name, &column)) return rc;
  Existing existing;
  if (int rc = find_column(inst, reg, column, &existing)) return rc;
  if (int rc = existing_column_check(inst, reg, column, existing)) return rc;
  DB_DBTUNE_KEYWORD* k = nullptr;
  if (c->config_keyword[0]) {
    if (int rc = db_table_load_keyword(inst, c->config_keyword, &k)) return rc;
    if (!k) return QO_DBTUNE_KEYWORD_NOTFOUND;
  }
  const bool items = item_table(reg);
  if (k && equal_nocase(db_xml_keyword_param(k, kXML_DOC_MODE), u"UNCOMPRESSED")) c->xflags |= DB_XML_UNCOMPRESSED;
  const bool uncompressed = (c->xflags & DB_XML_UNCOMPRESSED) != 0;
  Text doc_type = u"BLOB";
  if (k && !items) {
    const Text kind = db_xml_keyword_param(k, kXML_DOC_UNCOMPRESSED_TYPE);
    if (uncompressed) {
      if (equal_nocase(kind, u"CLOB")) doc_type = u"CLOB", c->xflags |= DB_XML_DOC_TEXT;
      else if (equal_nocase(kind, u"NCLOB")) doc_type = u"NCLOB", c->xflags |= DB_XML_DOC_WIDE;
      else c->xflags |= DB_XML_DOC_BYTEA;
    }
  } else {
    if (uncompressed) doc_type = u"NCLOB", c->xflags |= DB_XML_DOC_WIDE;
    else c->xflags |= DB_XML_DOC_BYTEA;
  }
  vyr::core::wcopy(c->column_name, DB_XMLCOLUMN_NAME_LEN, db_strip_identifier_quotes(column));
  if (int rc = S_insert_column_definition(inst, reg->registration_id, column, c->minimum_id, c->config_keyword, c->xflags,
                                 &c->column_id))
    return rc;
  const int32_t n = c->column_id;
  const Text doc = db_make_xml_doc_table_name(n, nullptr);
  Text sql = u"CREATE TABLE " + doc + u"   (" + kXmlDocIdColumn +
             u" INTEGER NOT NULL,   doc_property INTEGER,   xml_doc    " + doc_type +
             u" NOT NULL,   xml_doc_val CLOB,   CONSTRAINT xml_doc" + vyr::common::db_decimal(n) +
             u"_pk PRIMARY KEY (" + kXmlDocIdColumn + u") ";
  if (k) {
    if (const Text ix = db_xml_keyword_param(k, kXML_DOC_INDEX); !ix.empty()) sql += u"USING INDEX " + ix + u" ";
    sql += u")";
    const Text lob = items ? Text(kItemLobStorage) : db_xml_keyword_param(k, kXML_DOC_LOB_STORAGE);
    const Text val = items ? Text(kItemLobStorage) : db_xml_keyword_param(k, kXML_DOC_VAL_LOB_STORAGE);
    if (!lob.empty()) sql += u" LOB (xml_doc) STORE AS (" + lob + u")";
    if (!val.empty()) sql += u" LOB (xml_doc_val) STORE AS (" + val + u") ";
    if (const Text st = db_xml_keyword_param(k, kXML_DOC_STORAGE); !st.empty()) sql += u" " + st;
  } else {
    sql += u")";
  }
  if (int rc = db_xml_ddl(inst, sql)) {
    // The catalogue row does not outlive a document table that was never made.
    keeping_error(inst, [&] { S_delete_column_definition(inst, n); });
    return rc;
  }
  const Text sequence = db_make_xml_doc_id_generator_name(n, inst->current_user.c_str());
  bool with_index = false, sequence_made = false, cached = false;
  int rc = db_xml_ddl(inst, u"CREATE INDEX xml_doc" + vyr::common::db_decimal(n) + u"_ix ON " + doc +
                                u" (doc_property) " + db_xml_keyword_param(k, kXML_DOC_INDEX));
  if (rc == 0) {
    Text text = u"CREATE INDEX xmldocix" + vyr::common::db_decimal(n) + u"_tx ON " + doc +
                u" (xml_doc_val) INDEXTYPE IS CTXSYS.CONTEXT";
    if (const Text p = db_xml_keyword_param(k, kXML_IDX_INDEX_TEXT); !p.empty()) text += u" PARAMETERS('" + db_escape_quotes(p) + u"')";
    rc = db_xml_ddl(inst, text);
  }
  if (rc == 0 && index && (index->index_type == DB_XML_INDEX_SHARED || index->index_type == DB_XML_INDEX_OWN)) {
    c->index_id = index->index_id;
    rc = DB_xml_create_index_table(inst, c, index, reg);
    with_index = rc == 0;
  }
  if (rc == 0) {
    rc = db_shared_state_store().sequence_create(inst, sequence, 10, 1, 4294967295LL, false, -1);
    sequence_made = rc == 0;
  }
  if (rc == 0) {
    rc = db_xml_cache_add(inst, c, reg->registration_id);
    cached = rc == 0;
  }
  bool keyed = false;
  if (rc == 0) {
    rc = add_column_keys(inst, c, reg, column, existing.found, k);
    keyed = rc == 0;
  }
  const Text idx = db_make_xml_idx_table_name(n, nullptr);
  const Text granted = db_strip_identifier_quotes(Text(reg->table_name));
  if (rc == 0) rc = db_table_copy_grants(inst, granted.c_str(), doc, false);
  if (rc == 0 && with_index) rc = db_table_copy_grants(inst, granted.c_str(), idx, false);
  if (rc == 0 && !equal_nocase(db_strip_identifier_quotes(inst->current_user), inst->admin_schema)) {
    rc = DB_table_grant_access(inst, doc.c_str(), 30, 0, inst->admin_schema.c_str());
    if (rc == 0 && with_index) rc = DB_table_grant_access(inst, idx.c_str(), 30, 0, inst->admin_schema.c_str());
  }
  if (rc != 0) {
    keeping_error(inst, [&] {
      if (keyed) remove_column_keys(inst, c, reg, column, existing.found);
      if (with_index) {
        db_xml_ddl(inst, u"DROP TABLE " + idx);
        db_shared_state_store().sequence_drop(inst, db_make_xml_idx_id_generator_name(n, inst->current_user.c_str()));
      }
      db_xml_ddl(inst, u"DROP TABLE " + doc);
      S_delete_column_definition(inst, n);
      if (sequence_made) db_shared_state_store().sequence_drop(inst, sequence);
      if (cached) db_xml_cache_remove(inst, c);
    });
  }
  return rc;
}

Text ascii_upper(Text t) {
  for (char16_t& ch : t) ch = vyr::core::ascii_upper(ch);
  return t;
}

}  // namespace

namespace vyr::ora {

// A PL/SQL literal of the text: its quotes doubled.
Text db_xml_plsql_literal(std::u16string_view text) {
  Text out = u"'";
  for (char16_t ch : text) {
    out += ch;
    if (ch == u'\'') out += u'\'';
  }
  return out + u"'";
}

Text S_create_schema_trigger_sql(const Text& table, const Text& column, std::u16string_view schema,
                                 int32_t position) {
  const Text message = u"'Fail to validate XML document against " + Text(schema) + u" schema.'";
  return u"CREATE OR REPLACE TRIGGER " + table + vyr::common::db_decimal(position) +
         u"_IU BEFORE INSERT OR UPDATE ON " + table + u" FOR EACH ROW BEGIN IF :NEW." + column +
         u" IS NOT NULL AND :NEW." + column + u".isSchemaValid(" + db_xml_plsql_literal(schema) +
         u") != 1 THEN RAISE_APPLICATION_ERROR(-20000, " + db_xml_plsql_literal(message) + u"); END IF; END;";
}

bool db_xml_trigger_schema(std::u16string_view body, std::u16string_view column, Text* schema) {
  schema->clear();
  const Text upper = ascii_upper(Text(body));
  const Text call = u".ISSCHEMAVALID(";
  for (size_t at = upper.find(call); at != Text::npos; at = upper.find(call, at + 1)) {
    // ":NEW.<column>" right before the call.
    size_t start = at;
    while (start > 0 && upper[start - 1] != u'.' && upper[start - 1] > u' ' && upper[start - 1] != u':') --start;
    if (start < 5 || upper.compare(start - 5, 5, u":NEW.") != 0) continue;
    if (!equal_nocase(db_strip_identifier_quotes(Text(body.substr(start, at - start))),
                      db_strip_identifier_quotes(Text(column))))
      continue;
    size_t i = at + call.size();
    while (i < body.size() && body[i] == u' ') ++i;
    if (i >= body.size() || body[i] != u'\'') continue;
    Text out;
    for (++i; i < body.size(); ++i) {
      if (body[i] != u'\'') {
        out += body[i];
        continue;
      }
      if (i + 1 < body.size() && body[i + 1] == u'\'') {
        out += u'\'';
        ++i;
        continue;
      }
      *schema = out;
      return true;
    }
  }
  return false;
}

}  // namespace vyr::ora

namespace {

// The schema a native column's validation trigger names: the triggers of the table
// named after it are read, and the one whose body calls isSchemaValid on the column
// gives it; none leaves it empty. -51 for a failed read.
int S_get_native_xml_schema(DB_INSTANCE* inst, const DB_REGINFO* reg, const Text& column, VYRWCHAR* out) {
  out[0] = 0;
  const Text owner = ascii_upper(Text(reg->owner)), table = ascii_upper(Text(reg->table_name));
  // The table's name in the LIKE pattern with its wildcards escaped.
  Text pattern;
  for (char16_t ch : table) {
    if (ch == u'_' || ch == u'%' || ch == u'\\') pattern += u'\\';
    pattern += ch;
  }
  pattern += u"%\\_IU";
  OraCursor c;
  int rc = c.prepare(inst, nullptr,
                     u"SELECT TRIGGER_BODY FROM ALL_TRIGGERS WHERE TABLE_OWNER = :owner AND TABLE_NAME = :table_name "
                     u"AND TRIGGER_NAME LIKE :trigger_name ESCAPE '\\'");
  if (rc == 0) rc = c.setWString(1, 0, owner.c_str());
  if (rc == 0) rc = c.setWString(2, 0, table.c_str());
  if (rc == 0) rc = c.setWString(3, 0, pattern.c_str());
  if (rc == 0) rc = c.execute();
  std::vector<VYRWCHAR> body(8001);
  while (rc == 0) {
    int ind = 0;
    if ((rc = c.getWString(1, &ind, body.data(), body.size())) != 0) break;
    if (ind != -1) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_INFO, "TRIGGERS_BODY = %U\n", body.data());
      Text schema;
      if (db_xml_trigger_schema(body.data(), column, &schema)) {
        vyr::core::wcopy(out, DB_XMLCOLUMN_SCHEMA_LEN, schema.c_str());
        c.close();
        return 0;
      }
    }
    rc = c.fetch();
  }
  c.close();
  return rc == QO_NO_MORE_ROWS ? 0 : QO_DB_IO_ERROR;
}

// A native column: an XMLTYPE column of the table (and its adds table) stored as binary
// XML, with the DBMS's XML and text indexes as the keyword asks, and the trigger that
// validates its documents against the schema the record names.
int S_create_native_xml_column(DB_INSTANCE* inst, DB_XMLCOLUMN_INFO* c, const DB_XMLINDEX_INFO* index,
                         const DB_REGINFO* reg) {
  Text column;
  if (int rc = column_identifier(c->column_name, &column)) return rc;
  bool xml_index = true, text_index = false;
  if (c->config_keyword[0]) {
    DB_DBTUNE_KEYWORD* k = nullptr;
    if (int rc = db_table_load_keyword(inst, c->config_keyword, &k)) return rc;
    if (!k) return QO_DBTUNE_KEYWORD_NOTFOUND;
    xml_index = equal_nocase(db_xml_keyword_param(k, kXMLDB_INDEX_TAG), u"YES");
    text_index = equal_nocase(db_xml_keyword_param(k, kXMLDB_INDEX_FULLTEXT), u"YES");
  }
  Existing existing;
  if (int rc = find_column(inst, reg, column, &existing)) return rc;
  std::vector<std::pair<Text, char16_t>> tables{{business_table(reg), u'b'}};
  if (multiversioned(reg)) tables.push_back({adds_table(reg), u'a'});
  int32_t position = existing.position + (existing.found ? 0 : 1);
  if (existing.found) {
    if (existing.def.type != DB_CT_INTEGER) return QO_INVALID_COLUMN_TYPE;
    // The integer column is replaced only while it holds nothing.
    if (int rc = column_is_empty(inst, reg, column)) return rc;
    for (const auto& t : tables)
      if (int rc = db_xml_ddl(inst, u"ALTER TABLE " + t.first + u" DROP COLUMN " + column)) return rc;
  }
  const Text quoted = db_quote_identifier(db_strip_identifier_quotes(column));
  const Text suffix = vyr::common::db_decimal(reg->registration_id) + u"_" + vyr::common::db_decimal(position) + u" ";
  for (const auto& t : tables) {
    const Text prefix(1, t.second);
    int rc = db_xml_ddl(inst, u"ALTER TABLE " + t.first + u" ADD (" + column + u" XMLTYPE) XMLTYPE COLUMN " + quoted +
                           u" STORE AS BINARY XML");
    if (rc == 0 && xml_index && index)
      rc = db_xml_ddl(inst, u"CREATE INDEX " + prefix + u"_xml_idx1_" + suffix + u"ON " + t.first + u" (" + column +
                         u") INDEXTYPE IS XDB.XMLINDEX ");
    if (rc == 0 && text_index && index)
      rc = db_xml_ddl(inst, u"CREATE INDEX " + prefix + u"_xml_idx2_" + suffix + u"ON " + t.first + u" (" + column +
                         u") INDEXTYPE IS CTXSYS.CONTEXT ");
    if (rc == 0 && c->schema[0])
      rc = db_xml_ddl(inst, S_create_schema_trigger_sql(t.first, column, c->schema, position));
    if (rc != 0) return QO_DB_IO_ERROR;
  }
  vyr::core::wcopy(c->column_name, DB_XMLCOLUMN_NAME_LEN, db_strip_identifier_quotes(column));
  c->column_id = 0;
  return 0;
}

// The domain indexes on the column go first, then the column; the last failure counts.
int drop_native_column(DB_INSTANCE* inst, const Text& owner, const Text& table, const Text& qualified,
                       const Text& column) {
  std::vector<Text> indexes;
  {
    OraCursor c;
    int rc = c.prepare(inst, nullptr,
                       u"SELECT i.index_name FROM user_indexes i, user_ind_columns ic WHERE i.index_name = "
                       u"ic.index_name AND i.index_type = 'DOMAIN' AND i.table_owner = :owner AND i.table_name = "
                       u":table_name AND ic.column_name = :column_name");
    const Text bare_owner = db_strip_identifier_quotes(owner), bare_table = db_strip_identifier_quotes(table),
               bare_column = db_strip_identifier_quotes(column);
    if (rc == 0) rc = c.setWString(1, 0, bare_owner.c_str());
    if (rc == 0) rc = c.setWString(2, 0, bare_table.c_str());
    if (rc == 0) rc = c.setWString(3, 0, bare_column.c_str());
    if (rc == 0) rc = c.execute();
    while (rc == 0) {
      VYRWCHAR name[129] = {};
      int ind = 0;
      if ((rc = c.getWString(1, &ind, name, 129)) != 0) break;
      indexes.push_back(db_quote_identifier(name));
      rc = c.fetch();
    }
    if (rc != QO_NO_MORE_ROWS) return QO_DB_IO_ERROR;
  }
  int result = 0;
  for (const Text& ix : indexes)
    if (int rc = db_xml_ddl(inst, u"DROP INDEX " + ix)) result = rc;
  if (int rc = db_xml_ddl(inst, u"ALTER TABLE " + qualified + u" DROP COLUMN " + column)) result = rc;
  return result;
}

// A native column goes from the table and its adds table with the DBMS's indexes on it.
int S_delete_native_xml_column(DB_INSTANCE* inst, const DB_REGINFO* registration, const Text& name) {
  const Text table = business_table(registration);
  int rc = drop_native_column(inst, registration->owner, registration->table_name, table, name);
  if (multiversioned(registration)) {
    const Text adds = adds_table(registration);
    if (int a = drop_native_column(inst, registration->owner, adds, adds, name)) rc = a;
  }
  return rc;
}

// Every step runs; the first failure is kept, the adds table's replacing it.
int S_delete_xml_column(DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO* column, const DB_REGINFO* registration,
                        const Text& name) {
  const Text table = business_table(registration);
  int first = 0;
  DB_XERR first_error{};
  auto note = [&](int rc, bool replaces) {
    if (rc != 0 && (first == 0 || replaces)) {
      first = rc;
      first_error = inst->common.xerr;
    }
  };
  const int32_t n = column->column_id;
  note(db_xml_ddl(inst, u"ALTER TABLE " + table + u" DROP COLUMN " + name), false);
  if (multiversioned(registration))
    note(db_xml_ddl(inst, u"ALTER TABLE " + adds_table(registration) + u" DROP COLUMN " + name), true);
  note(db_shared_state_store().sequence_drop(inst, db_make_xml_doc_id_generator_name(n, registration->owner)), false);
  const int dropped = db_xml_ddl(inst, u"DROP TABLE " + db_make_xml_doc_table_name(n, nullptr));
  note(dropped == QO_TABLE_NOEXIST ? 0 : dropped, false);
  const int deleted = S_delete_column_definition(inst, n);
  note(deleted == QO_NO_MORE_ROWS ? 0 : deleted, false);
  db_xml_cache_remove(inst, column);
  if (first != 0) inst->common.xerr = first_error;
  return first;
}

}  // namespace

extern "C" {

int DB_xml_get_default_storage_type(DB_INSTANCE* inst, const VYRWCHAR* keyword, int32_t* flags) {
  if (!inst || !flags) return QO_INVALID_POINTER;
  try {
    if (!keyword || !keyword[0]) {
      *flags |= DB_XML_DOC_TABLE;
      return 0;
    }
    DB_DBTUNE_KEYWORD* k = nullptr;
    if (int rc = db_table_load_keyword(inst, keyword, &k)) return rc;
    const Text storage = db_xml_keyword_param(k, kXML_COLUMN_STORAGE);
    if (equal_nocase(storage, u"VYR_XML")) *flags |= DB_XML_DOC_TABLE;
    else if (equal_nocase(storage, u"DB_XML")) *flags |= DB_XML_NATIVE;
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_xmlcolumn_create(DB_INSTANCE* inst, DB_XMLCOLUMN_INFO* column, const DB_XMLINDEX_INFO* index,
                        const DB_REGINFO* registration) {
  if (!inst || !column || !registration) return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    return (column->xflags & DB_XML_NATIVE) ? S_create_native_xml_column(inst, column, index, registration)
                                             : S_create_xml_column(inst, column, index, registration);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_xmlcolumn_update(DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO* column) {
  if (!inst || !column) return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    return S_update_column_definition(inst, column->column_id, column->index_id > 0 ? column->index_id : 0,
                                           column->minimum_id, column->config_keyword, column->xflags);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_xmlcolumn_get_info(DB_INSTANCE* inst, const DB_REGINFO* registration, const VYRWCHAR* column,
                          DB_XMLCOLUMN_INFO* out, DB_XMLINDEX_INFO** index) {
  if (!inst || !registration || !out) return QO_INVALID_POINTER;
  std::memset(out, 0, sizeof *out);
  if (index) *index = nullptr;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    const Text table = business_table(registration);
    vyr::core::wcopy(out->table_name, DB_XMLCOLUMN_TABLE_LEN, table);
    out->registration_id = registration->registration_id;
    if (registration->object_flags & DB_REG_NATIVE_XML) {
      Text name;
      if (!column || column_identifier(column, &name) != 0) return QO_NOT_XML_COLUMN;
      Existing e;
      if (int rc = find_column(inst, registration, name, &e)) return rc;
      if (!e.found || e.def.type != DB_CT_XML) return QO_NOT_XML_COLUMN;
      vyr::core::wcopy(out->column_name, DB_XMLCOLUMN_NAME_LEN, column);
      vyr::core::wcopy(out->config_keyword, DB_XMLCOLUMN_KEYWORD_LEN, registration->config_keyword);
      out->xflags = DB_XML_NATIVE;
      return S_get_native_xml_schema(inst, registration, name, out->schema);
    }
    const bool named = column && column[0];
    Text bare;
    if (named) {
      Text name;
      if (column_identifier(column, &name) != 0) return QO_NOT_XML_COLUMN;
      bare = db_strip_identifier_quotes(name);
    }
    OraCursor c;
    int rc = c.prepare(inst, nullptr,
                       u"SELECT column_id, column_name, index_id, minimum_id, config_keyword, xflags FROM " +
                           db_make_xmlcolumns_table_name(inst) + u" WHERE registration_id = :registration_id" +
                           (named ? u" AND column_name = :column_name" : u"") + u" ORDER BY column_id");
    if (rc == 0) rc = c.setInt(1, 0, registration->registration_id);
    if (rc == 0 && named) rc = c.setWString(2, 0, bare.c_str());
    if (rc == 0) rc = c.execute();
    int ind = 0;
    if (rc == 0) rc = c.getInt(1, &ind, &out->column_id);
    if (rc == 0) rc = c.getWString(2, &ind, out->column_name, DB_XMLCOLUMN_NAME_LEN);
    if (rc == 0 && (rc = c.getInt(3, &ind, &out->index_id)) == 0 && ind == -1) out->index_id = 0;
    if (rc == 0 && (rc = c.getInt(4, &ind, &out->minimum_id)) == 0 && ind == -1) out->minimum_id = 0;
    if (rc == 0 && (rc = c.getWString(5, &ind, out->config_keyword, DB_XMLCOLUMN_KEYWORD_LEN)) == 0 && ind == -1)
      out->config_keyword[0] = 0;
    if (rc == 0 && (rc = c.getInt(6, &ind, &out->xflags)) == 0 && ind == -1) out->xflags = 0;
    c.close();
    if (rc == QO_NO_MORE_ROWS) return QO_NOT_XML_COLUMN;
    if (rc != 0) return QO_DB_IO_ERROR;
    return vyr::common::db_xmlindex_hand_out(inst, out->index_id, db_xmlindex_get_info_by_id, index);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_xmlcolumn_delete(DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO* column, const DB_REGINFO* registration) {
  if (!inst || !column || !registration) return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    Text name;
    if (int rc = column_identifier(column->column_name, &name)) return rc;
    return (registration->object_flags & DB_REG_NATIVE_XML) ? S_delete_native_xml_column(inst, registration, name)
                                                             : S_delete_xml_column(inst, column, registration, name);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_xml_columns_delete_all(DB_INSTANCE* inst, const DB_REGINFO* registration) {
  if (!inst || !registration) return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    struct Row {
      int32_t column_id;
      Text column, index;
    };
    std::vector<Row> rows;
    {
      OraCursor c;
      int rc = c.prepare(inst, nullptr,
                         u"SELECT col.column_id, col.column_name, idx.index_name FROM " +
                             db_make_xmlcolumns_table_name(inst) + u" col,     " + db_make_xml_indexes_table_name(inst) +
                             u" idx WHERE col.index_id = idx.index_id(+) AND registration_id = :reg_id");
      if (rc == 0) rc = c.setInt(1, 0, registration->registration_id);
      if (rc == 0) rc = c.execute();
      while (rc == 0) {
        Row r{};
        VYRWCHAR col[DB_XMLCOLUMN_NAME_LEN + 1] = {}, idx[DB_XMLINDEX_NAME_LEN + 1] = {};
        int ind = 0;
        rc = c.getInt(1, &ind, &r.column_id);
        if (rc == 0) rc = c.getWString(2, &ind, col, DB_XMLCOLUMN_NAME_LEN + 1);
        if (rc == 0 && (rc = c.getWString(3, &ind, idx, DB_XMLINDEX_NAME_LEN + 1)) == 0 && ind == -1) idx[0] = 0;
        if (rc != 0) break;
        r.column = col;
        r.index = idx;
        rows.push_back(std::move(r));
        rc = c.fetch();
      }
      if (rc != QO_NO_MORE_ROWS) return QO_DB_IO_ERROR;
    }
    if (rows.empty()) return QO_NOT_XML_COLUMN;
    const Text table = business_table(registration);
    int first = 0;
    DB_XERR first_error{};
    auto note = [&](int rc) {
      if (rc != 0 && first == 0) {
        first = rc;
        first_error = inst->common.xerr;
      }
    };
    for (const Row& r : rows) {
      const Text n = vyr::common::db_decimal(r.column_id);
      db_xml_ddl(inst, u"ALTER TABLE " + table + u" DROP CONSTRAINT vyr_xmlid_fk" + n);
      const int32_t ix = db_execute_immediate(inst, (Text(u"DROP INDEX ") + registration->owner + u".vyr_xmlid_ix" + n).c_str(),
                                              0, kExecEndsTransaction);
      note(ix == 0 || ix == 1418 ? 0 : QO_DB_IO_ERROR);
      if (multiversioned(registration))
        db_xml_ddl(inst, u"ALTER TABLE " + adds_table(registration) + u" DROP CONSTRAINT vyr_xmlid_afk" + n);
      for (const Text& s : {db_make_xml_doc_id_generator_name(r.column_id, inst->current_user.c_str()),
                            db_make_xml_idx_id_generator_name(r.column_id, inst->current_user.c_str())}) {
        const int rc = db_shared_state_store().sequence_drop(inst, s);
        note(rc == QO_TABLE_NOEXIST ? 0 : rc);
      }
      // A failed drop is the product's -51, never Oracle's own number.
      for (const Text& t : {db_make_xml_idx_table_name(r.column_id, nullptr), db_make_xml_doc_table_name(r.column_id, nullptr)}) {
        const int rc = db_xml_ddl(inst, u"DROP TABLE " + t);
        note(rc == QO_TABLE_NOEXIST ? 0 : rc);
      }
      const int deleted = S_delete_column_definition(inst, r.column_id);
      note(deleted == QO_NO_MORE_ROWS ? 0 : deleted);
      if (!r.index.empty()) {
        keeping_error(inst, [&] { DB_xmlindex_delete(inst, db_quote_identifier(r.index).c_str()); });
      }
    }
    if (first != 0) inst->common.xerr = first_error;
    return first;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
