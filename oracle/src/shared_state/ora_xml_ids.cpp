// The document ids of XML columns: drawn from each column's own sequence, ten at a time.
#include <cstdint>
#include <new>
#include <string>

#include "catalog/ora_dbms_names.h"
#include "catalog/ora_names.h"
#include "catalog/ora_object_names.h"
#include "shared_state/ora_sm_store.h"
#include "statement/ora_cursor.h"
#include "vyr/common/id_generators.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {

namespace {

// The increment the engine makes a document id generator with: one NEXTVAL is ten ids.
constexpr int64_t kXmlIdStep = 10;

}  // namespace

int OraSharedStateStore::registration_ids_get(DB_INSTANCE* inst, const VYRWCHAR*, const VYRWCHAR* owner, int32_t,
                                              int32_t id_type, int64_t count, int64_t* first,
                                              int64_t* obtained) {
  if (!inst || !owner || !first || !obtained) return QO_INVALID_POINTER;
  *first = *obtained = 0;
  // Only document ids come through here; a reset of a column's ids goes through its id
  // start (the sequence made again), not a count.
  if (id_type <= vyr::common::kIdXmlBase || count <= 0) return QO_FUNCTION_NOT_SUPPORTED;
  try {
    const int32_t column_id = id_type - vyr::common::kIdXmlBase;
    const std::u16string sequence = db_make_xml_doc_id_generator_name(column_id, owner);
    int64_t value = 0;
    int32_t rc = sequence_get_nextval(inst, sequence, &value);
    if (rc == QO_SEQUENCE_NOEXIST) {
      // Only the table's owner makes the missing generator, after the stored ids.
      if (db_wstr_casecmp(inst, db_connected_user(inst).c_str(), owner) != 0) {
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "No sequence exists for xml column %d.\n", int(column_id));
        return QO_DB_IO_ERROR;
      }
      int64_t highest = 0;
      if ((rc = column_get_max_id(inst, db_make_xml_doc_table_name(column_id, owner), u"VYR_XML_ID", &highest)))
        return rc;
      rc = sequence_create(inst, sequence, kXmlIdStep, highest + 1, 4294967295LL, false, 1);
      if (rc != 0 && rc != QO_SEQUENCE_EXISTS) return rc;
      rc = sequence_get_nextval(inst, sequence, &value);
    }
    if (rc != 0) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Error getting xml id.\n");
      return rc < 0 ? rc : QO_DB_IO_ERROR;
    }
    *first = value;
    *obtained = kXmlIdStep;
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// The ids of a block not handed out are not given back: the sequence goes on past them.
int OraSharedStateStore::registration_ids_return(DB_INSTANCE* inst, const VYRWCHAR*, const VYRWCHAR*, int32_t,
                                                 int32_t id_type, int64_t, int64_t) {
  if (!inst) return QO_INVALID_POINTER;
  return id_type > vyr::common::kIdXmlBase ? 0 : QO_FUNCTION_NOT_SUPPORTED;
}

int OraSharedStateStore::registration_ids_reset(DB_INSTANCE* inst, const VYRWCHAR*, const VYRWCHAR* owner, int32_t,
                                                int32_t id_type, int64_t base) {
  if (!inst) return QO_INVALID_POINTER;
  if (id_type <= vyr::common::kIdXmlBase || base < 1) return QO_FUNCTION_NOT_SUPPORTED;
  try {
    // The generator lives with the table, where the draws look for it, also when the
    // admin user resets it for the owner.
    const std::u16string schema = owner && *owner ? std::u16string(owner) : db_connected_user(inst);
    const std::u16string sequence = db_make_xml_doc_id_generator_name(id_type - vyr::common::kIdXmlBase, schema.c_str());
    return sequence_recreate(inst, sequence, kXmlIdStep, base, 4294967295LL, false, -1);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int OraSharedStateStore::xml_column_id(DB_INSTANCE* inst, int32_t registration_id, const VYRWCHAR* column,
                                       int32_t* column_id) {
  if (!inst || !column || !column_id) return QO_INVALID_POINTER;
  *column_id = 0;
  try {
    OraCursor c;
    int rc = c.prepare(inst, nullptr,
                       u"SELECT column_id FROM " + db_make_xmlcolumns_table_name(inst) +
                           u" WHERE registration_id = :registration_id AND UPPER(column_name) = UPPER(:column_name)");
    if (rc == 0) rc = c.setInt(1, 0, registration_id);
    if (rc == 0) rc = c.setWString(2, 0, column);
    if (rc == 0) rc = c.execute();
    int ind = 0;
    if (rc == 0) rc = c.getInt(1, &ind, column_id);
    c.close();
    if (rc == QO_NO_MORE_ROWS) return QO_NOT_XML_COLUMN;
    return rc == 0 ? 0 : QO_DB_IO_ERROR;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int OraSharedStateStore::xml_largest_doc_id(DB_INSTANCE* inst, const DB_REGINFO* registration, int32_t column_id,
                                            int64_t* id) {
  if (!inst || !registration || !id) return QO_INVALID_POINTER;
  *id = 0;
  try {
    return column_get_max_id(inst, db_make_xml_doc_table_name(column_id, registration->owner), u"VYR_XML_ID", id);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::ora
