// Maintenance of a document-storage XML column: emptying it with its table, and load
// and normal mode (the document and index tables' indexes dropped for bulk loading and
// built again from the column's keyword).
#include <string>
#include <vector>

#include "catalog/ora_dbtune.h"
#include "catalog/ora_names.h"
#include "catalog/ora_object_names.h"
#include "statement/ora_cursor.h"
#include "statement/ora_vya.h"
#include "tables/ora_table_create.h"
#include "vyr/backend/xml.h"
#include "vyr/common/decimal_text.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"
#include "xml/ora_xml_catalog.h"

using namespace vyr::ora;

namespace {

using Text = std::u16string;

bool has_index_table(const DB_XMLCOLUMN_INFO* c) { return c->index_id > 0; }

// One statement of the truncation: Oracle's number, 0 on success.
int32_t truncate_step(DB_INSTANCE* inst, const Text& sql) {
  return db_execute_immediate(inst, sql.c_str(), 0, kExecEndsTransaction);
}

int32_t truncate_failed(DB_INSTANCE* inst, int32_t ora) {
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_xml_column_truncate: VYR_Oracle_Error (%d)\n", ora);
  return QO_DB_IO_ERROR;
}

}  // namespace

extern "C" {

int DB_xml_column_truncate(DB_INSTANCE* inst, const DB_REGINFO* registration, const VYRWCHAR* column) {
  if (!inst || !registration || !column) return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    int32_t n = 0;
    {
      OraCursor c;
      int rc = c.prepare(inst, nullptr,
                         u"SELECT column_id FROM " + db_make_xmlcolumns_table_name(inst) +
                             u" WHERE registration_id = :reg_id AND column_name = :col_name");
      if (rc == 0) rc = c.setInt(1, 0, registration->registration_id);
      if (rc == 0) rc = c.setWString(2, 0, column);
      if (rc == 0) rc = c.execute();
      if (rc == QO_NO_MORE_ROWS) return QO_NOT_XML_COLUMN;
      int ind = 0;
      if (rc == 0) rc = c.getInt(1, &ind, &n);
      if (rc != 0) return QO_DB_IO_ERROR;
    }
    const Text num = vyr::common::db_decimal(n);
    const Text idx = db_make_xml_idx_table_name(n, nullptr), doc = db_make_xml_doc_table_name(n, nullptr);
    const Text table = db_make_two_part_name(registration->owner, registration->table_name);
    const bool mv = (registration->object_flags & DB_REG_MULTIVERSION) != 0;
    const Text adds = db_make_adds_table_name(registration->registration_id, nullptr);
    int32_t ora = truncate_step(inst, u"TRUNCATE TABLE " + idx);
    const bool with_index = ora != 942;
    if (ora != 0 && ora != 942) return truncate_failed(inst, ora);
    ora = 0;
    // What was disabled is enabled again on every path, a failure's error kept.
    std::vector<Text> disabled;
    auto enable_all = [&](int32_t first) {
      const DB_XERR kept = inst->common.xerr;
      int32_t result = first;
      for (auto it = disabled.rbegin(); it != disabled.rend(); ++it) {
        const int32_t e = truncate_step(inst, u"ALTER TABLE " + *it);
        if (e != 0 && result == 0) result = e;
      }
      if (first != 0) inst->common.xerr = kept;
      return result;
    };
    auto disable = [&](const Text& on, const Text& constraint, bool ignore) {
      const int32_t rc = truncate_step(inst, u"ALTER TABLE " + on + u" DISABLE CONSTRAINT " + constraint);
      if (rc == 0) disabled.push_back(on + u" ENABLE CONSTRAINT " + constraint);
      return ignore ? 0 : rc;
    };
    if (with_index) ora = disable(idx, u"xmlix" + num + u"_fk1", false);
    if (ora == 0 && mv) ora = disable(adds, u"vyr_xmlid_afk" + num, true);
    if (ora == 0) ora = disable(table, u"vyr_xmlid_fk" + num, false);
    if (ora == 0) {
      ora = truncate_step(inst, u"TRUNCATE TABLE " + doc);
      if (ora == 942) ora = 0;
    }
    ora = enable_all(ora);
    if (ora == 0) return 0;
    if (ora == 2430) {
      truncate_failed(inst, ora);
      return QO_CONSTRAINT_MISSING;
    }
    return truncate_failed(inst, ora);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_xml_set_load_mode(DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO* column) {
  if (!inst || !column) return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    const Text n = vyr::common::db_decimal(column->column_id);
    std::vector<Text> names{u"xml_doc" + n + u"_ix", u"xmldocix" + n + u"_tx"};
    if (has_index_table(column))
      for (const char16_t* s : {u"_id", u"_tg", u"_db", u"_tx", u"_st"}) names.push_back(u"xmlix" + n + s);
    for (const Text& name : names)
      if (int rc = db_xml_ddl(inst, u"DROP INDEX " + name + u" ")) return rc;
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_xml_set_normal_mode(DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO* column) {
  if (!inst || !column) return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    DB_DBTUNE_KEYWORD* k = nullptr;
    if (int rc = db_table_load_keyword(inst, column->config_keyword[0] ? column->config_keyword : u"DEFAULTS", &k))
      return rc;
    if (!k) return QO_DBTUNE_KEYWORD_NOTFOUND;
    const Text n = vyr::common::db_decimal(column->column_id);
    const Text doc = db_make_xml_doc_table_name(column->column_id, nullptr);
    const Text idx = db_make_xml_idx_table_name(column->column_id, nullptr);
    const Text text = db_xml_keyword_param(k, kXML_IDX_INDEX_TEXT);
    // The text index's parameters are a literal: their quotes doubled.
    const Text parameters = text.empty() ? Text() : u" PARAMETERS('" + db_escape_quotes(text) + u"')";
    std::vector<Text> steps{
        u"CREATE INDEX xml_doc" + n + u"_ix ON " + doc + u" (doc_property) " + db_xml_keyword_param(k, kXML_DOC_INDEX),
        u"CREATE INDEX xmldocix" + n + u"_tx ON " + doc + u" (xml_doc_val) INDEXTYPE IS CTXSYS.CONTEXT" + parameters};
    if (has_index_table(column)) {
      const Text x = u"CREATE INDEX xmlix" + n;
      steps.push_back(x + u"_id ON " + idx + u" (" + kXmlDocIdColumn + u") " + db_xml_keyword_param(k, kXML_IDX_INDEX_ID));
      steps.push_back(x + u"_tg ON " + idx + u" (tag_id) " + db_xml_keyword_param(k, kXML_IDX_INDEX_TAG));
      steps.push_back(x + u"_db ON " + idx + u" (double_tag) " + db_xml_keyword_param(k, kXML_IDX_INDEX_DOUBLE));
      steps.push_back(x + u"_tx ON " + idx + u" (text_tag) INDEXTYPE IS CTXSYS.CONTEXT" + parameters);
      steps.push_back(x + u"_st ON " + idx + u" (string_tag) " + db_xml_keyword_param(k, kXML_IDX_INDEX_STRING));
    }
    for (const Text& sql : steps)
      if (int rc = db_xml_ddl(inst, sql)) return rc;
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
