// The tag index rows of a document: batches bound as arrays, keys ten at a time, long
// texts a row at a time and in pieces, conflicts marked on the document.
#include "xml/ora_xml_tag_rows.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "catalog/ora_dbms_names.h"
#include "catalog/ora_dbtune.h"
#include "catalog/ora_object_names.h"
#include "shared_state/ora_sm_store.h"
#include "statement/ora_error.h"
#include "tables/ora_table_create.h"
#include "vyr/common/state.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "xml/ora_xml_catalog.h"

namespace vyr::ora {
namespace {

// An execute that returns this status is asking for the next piece of a dynamically bound value.
// It is not a failure, so send_pieces loops on it.
constexpr int32_t kNeedData = 99;
// The key sequence of a column must advance by at least this much on each draw, since
// S_get_xml_idxid_range hands out v to v + 9 from a single value.
constexpr int32_t kKeysPerDraw = 10;

size_t text_units(const VYRWCHAR* t) { return t ? vyr::core::wlen(t) : 0; }

// The path is compared without regard to case and the first match wins. A null path matches
// nothing, so the caller skips such a value just as it skips a path the index does not hold.
const DB_XMLINDEX_TAG* find_tag(DB_INSTANCE* inst, const DB_XMLINDEX_INFO& index, const VYRWCHAR* path) {
  for (int32_t i = 0; i < index.tag_count; ++i)
    if (path && db_wstr_casecmp(inst, index.tags[i].tag_name, path) == 0) return &index.tags[i];
  return nullptr;
}

// Logs the statement's status and copies its DBMS error into the instance, but only when none is
// recorded there yet, so the first cause survives later failures. The return is QO_DB_IO_ERROR
// whatever the status was.
int32_t instance_failure(DB_INSTANCE* inst, DB_VYA* vya, const char* what) {
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, what, vya->last_status);
  if (inst->common.xerr.dbms_code == 0) {
    DB_OCI_ERROR e;
    db_vya_get_error(&e, vya);
    db_instance_set_dbms_error(inst, &e);
  }
  return QO_DB_IO_ERROR;
}

// One batch's rows, every array as long as the batch may be.
struct Batch {
  // The text width is worked out twice because slot is declared after texts and so is not yet set
  // when texts is sized. The floor of 2 keeps the bind width above zero for a plan without any
  // text or string value.
  explicit Batch(const OraXmlTagBatch& plan)
      : keys(size_t(plan.rows)), ids(size_t(plan.rows)), tag_ids(size_t(plan.rows)), doubles(size_t(plan.rows)),
        double_ind(size_t(plan.rows)), strings(size_t(plan.rows) * kXmlStringTagSlot), string_len(size_t(plan.rows)),
        string_ind(size_t(plan.rows)), text_len(size_t(plan.rows)), text_ind(size_t(plan.rows)),
        texts(size_t(plan.rows) * size_t(std::max(plan.max_bytes, 2))), slot(std::max(plan.max_bytes, 2)) {}
  // Must run before the first row is stored, since long_rows gets its size only here. The
  // indicators are left alone because S_insert_indexed_tags sets all three for each row it adds.
  void clear() {
    std::fill(strings.begin(), strings.end(), 0);
    std::fill(texts.begin(), texts.end(), 0);
    std::fill(string_len.begin(), string_len.end(), 0);
    std::fill(text_len.begin(), text_len.end(), 0);
    long_rows.assign(keys.size(), nullptr);
    count = 0;
  }
  std::vector<int32_t> keys, ids, tag_ids;
  std::vector<double> doubles;
  std::vector<int16_t> double_ind;
  std::vector<uint8_t> strings;
  std::vector<uint16_t> string_len;
  std::vector<int16_t> string_ind;
  std::vector<uint16_t> text_len;
  std::vector<int16_t> text_ind;
  std::vector<uint8_t> texts;
  std::vector<const VYRWCHAR*> long_rows;  // long-text mode: a text handed in pieces
  int32_t slot;
  int32_t count = 0;
};

// Binds the arrays starting at row `from`. With 0, one execute of b.count iterations walks the
// whole batch; in long-text mode the row's own index is passed and a single iteration follows. The
// arrays must stay in place until that execute has run.
int32_t bind_common(DB_VYA* vya, Batch& b, int32_t from) {
  if (db_vya_bind_by_name(vya, ":xml_key_col", &b.keys[size_t(from)], 4, SQLT_INT, nullptr, nullptr) ||
      db_vya_bind_by_name(vya, ":xml_id", &b.ids[size_t(from)], 4, SQLT_INT, nullptr, nullptr) ||
      db_vya_bind_by_name(vya, ":tag_id", &b.tag_ids[size_t(from)], 4, SQLT_INT, nullptr, nullptr) ||
      db_vya_bind_by_name(vya, ":double_val", &b.doubles[size_t(from)], 8, SQLT_FLT, &b.double_ind[size_t(from)],
                          nullptr) ||
      db_vya_bind_by_name(vya, ":varchar_val", b.strings.data() + size_t(from) * kXmlStringTagSlot, kXmlStringTagSlot,
                          SQLT_CHR, &b.string_ind[size_t(from)], &b.string_len[size_t(from)]))
    return QO_DB_IO_ERROR;
  return 0;
}

// Texts go as LONG, without a terminator: text_tag keeps every byte it is given, and a
// string bind is capped far below the texts a document holds.
int32_t bind_text_array(DB_VYA* vya, Batch& b, int32_t from) {
  return db_vya_bind_by_name(vya, ":string_val", b.texts.data() + size_t(from) * size_t(b.slot), b.slot, SQLT_LNG,
                             &b.text_ind[size_t(from)], &b.text_len[size_t(from)])
             ? QO_DB_IO_ERROR
             : 0;
}

// One row's long text handed over in pieces of 100,000 bytes.
int32_t send_pieces(DB_INSTANCE* inst, DB_VYA* vya, const VYRWCHAR* text) {
  const size_t units = text_units(text);
  const size_t total = units * 2;
  if (db_vya_bind_dynamic(vya, ":string_val", nullptr, int32_t(total), SQLT_LNG, 0, nullptr, nullptr))
    return instance_failure(inst, vya, "S_insert_indexed_tags: bind error (%d).\n");
  // The first execute has no text to send yet; it returns kNeedData, and every later execute
  // consumes the piece set just before it.
  int32_t rc = db_vya_execute(vya, 1);
  std::vector<VYRWCHAR> piece(size_t(kXmlTagTextBuffer) / 2);
  size_t sent = 0;
  int16_t ind = 0;
  while (rc == kNeedData) {
    const size_t n = std::min(piece.size(), units - sent);
    // The buffer can be reused because the previous execute has already taken its content. A text
    // of 120,000 units goes as 50,000, 50,000 and 20,000 units, marked first, next and last.
    std::memcpy(piece.data(), text + sent, n * 2);
    const bool last = sent + n >= units;
    const uint8_t kind = last ? (sent == 0 ? uint8_t(OCI_ONE_PIECE) : uint8_t(OCI_LAST_PIECE))
                              : (sent == 0 ? uint8_t(OCI_FIRST_PIECE) : uint8_t(OCI_NEXT_PIECE));
    uint32_t length = 0;
    if (db_vya_set_piece_as(vya, piece.data(), uint32_t(n * 2), &ind, &length, nullptr, kind) != OCI_SUCCESS)
      return instance_failure(inst, vya, "S_insert_indexed_tags: piece error (%d).\n");
    sent += n;
    rc = db_vya_execute(vya, 1);
  }
  if (rc != 0) return instance_failure(inst, vya, "S_insert_indexed_tags: execute error (%d).\n");
  return 0;
}

// Sends the collected rows: the whole batch in one execute, or row by row in long-text mode. An
// empty batch succeeds without touching the statement, which lets the caller flush unconditionally
// at its end. Nothing here undoes batches already written when a later one fails.
int32_t write_batch(DB_INSTANCE* inst, DB_VYA* statement, Batch& b, const OraXmlTagBatch& plan) {
  if (b.count == 0) return 0;
  if (!plan.long_text) {
    if (bind_common(statement, b, 0) || bind_text_array(statement, b, 0))
      return instance_failure(inst, statement, "S_insert_indexed_tags: bind error (%d).\n");
    if (db_vya_execute(statement, b.count) != 0)
      return instance_failure(inst, statement, "S_insert_indexed_tags: execute error (%d).\n");
    return 0;
  }
  // A row at a time; after a text sent in pieces the insert is prepared afresh.
  for (int32_t r = 0; r < b.count; ++r) {
    if (bind_common(statement, b, r)) return instance_failure(inst, statement, "S_insert_indexed_tags: bind error (%d).\n");
    if (const VYRWCHAR* text = b.long_rows[size_t(r)]) {
      if (int32_t rc = send_pieces(inst, statement, text)) return rc;
      // The SQL is copied first, so the text passed to the prepare does not belong to the
      // statement being prepared. The next row binds every placeholder again, so no bind has to
      // outlive this.
      const std::u16string sql = statement->sql ? statement->sql : u"";
      if (db_vya_prepare_stmt(statement, sql.c_str()) != 0)
        return instance_failure(inst, statement, "S_insert_indexed_tags: prepare error (%d).\n");
      continue;
    }
    if (bind_text_array(statement, b, r)) return instance_failure(inst, statement, "S_insert_indexed_tags: bind error (%d).\n");
    if (db_vya_execute(statement, 1) != 0)
      return instance_failure(inst, statement, "S_insert_indexed_tags: execute error (%d).\n");
  }
  return 0;
}

}  // namespace

// The placeholder names must match those in bind_common, bind_text_array and send_pieces. The
// table name is joined into the text because SQL cannot bind an identifier.
std::u16string db_xml_index_insert_sql(const std::u16string& index_table) {
  return u"INSERT INTO " + index_table + u" ( xml_key_column, " + kXmlDocIdColumn +
         u", tag_id, double_tag, string_tag, text_tag ) VALUES (:xml_key_col, :xml_id, :tag_id, :double_val, "
         u":varchar_val, :string_val )";
}

// Sizes the batch by its longest value, counted as two bytes a unit plus two. With a 100,000-byte
// buffer, a longest text of 1,000 units gives 2,002 bytes and so at most 49 rows, fewer if
// kXmlTagBatchRows is lower. String values count too, though they travel in their own slots. A
// list of numbers alone keeps the plan's default row count.
OraXmlTagBatch db_xml_tag_batch(const DB_XML_TAG_VALUE_LIST& values) {
  OraXmlTagBatch plan;
  int64_t max = 0;
  int32_t n = 0;
  for (const DB_XML_TAG_VALUE* v = values.first; v && n < values.count; v = v->next, ++n)
    if (v->value_class == DB_XML_CLASS_TEXT || v->value_class == DB_XML_CLASS_STRING)
      max = std::max<int64_t>(max, 2 * int64_t(text_units(v->text)) + 2);
  plan.max_bytes = int32_t(std::min<int64_t>(max, INT32_MAX));
  // One text above the limit puts the whole document into row-at-a-time mode, short texts
  // included. The division below gives at least one row only while this limit does not exceed
  // kXmlTagTextBuffer.
  if (max > kXmlTagLongText) {
    plan.rows = 1;
    plan.long_text = true;
  } else if (max > 0) {
    plan.rows = int32_t(std::min<int64_t>(kXmlTagBatchRows, kXmlTagTextBuffer / max));
  }
  return plan;
}

// Fills keys in runs of ten, one sequence value per run. For 23 keys it draws three times and uses
// ten, ten and three; the rest of the last run is dropped, so gaps in the keys are normal. On a
// failed draw keys[0] becomes -1 and the other entries must not be used.
int32_t S_get_xml_idxid_range(DB_INSTANCE* inst, int32_t column_id, int32_t count, int32_t* keys) {
  if (!inst || !keys || count < 1) return QO_INVALID_POINTER;
  const std::u16string generator = db_make_xml_idx_id_generator_name(column_id, nullptr);
  for (int32_t i = 0; i < count; i += kKeysPerDraw) {
    int64_t v = 0;
    if (db_shared_state_store().sequence_get_nextval(inst, generator, &v) != 0) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_get_xml_idxid_range: Error getting xml_idx id.\n");
      keys[0] = -1;
      return QO_DB_IO_ERROR;
    }
    for (int32_t k = 0; k < kKeysPerDraw && i + k < count; ++k) keys[i + k] = int32_t(v + k);
  }
  return 0;
}

// A value of 0 is stored as NULL through the indicator, and any other value as itself. It runs on
// a statement of its own, so the caller's prepared insert keeps its state.
int32_t db_xml_set_doc_property(DB_INSTANCE* inst, const std::u16string& owner, int32_t column_id, int32_t doc_id,
                                int32_t value) {
  if (!inst) return QO_INVALID_POINTER;
  const std::u16string sql = u"UPDATE " + db_make_xml_doc_table_name(column_id, owner.c_str()) +
                             u" SET doc_property = :doc_prop WHERE " + kXmlDocIdColumn + u" = :xml_id";
  DB_VYA vya;
  if (int32_t rc = db_vya_init(inst, &vya)) return rc;
  vya.bind_count = 2;
  int32_t prop = value, id = doc_id;
  int16_t prop_ind = value == 0 ? -1 : 0;
  int32_t rc = 0;
  if (db_vya_prepare_stmt(&vya, sql.c_str()) != 0 ||
      db_vya_bind_by_name(&vya, ":doc_prop", &prop, 4, SQLT_INT, &prop_ind, nullptr) != 0 ||
      db_vya_bind_by_name(&vya, ":xml_id", &id, 4, SQLT_INT, nullptr, nullptr) != 0 ||
      db_vya_execute(&vya, 1) != 0)
    rc = instance_failure(inst, &vya, "db_xml_set_doc_property: Error (%d).\n");
  db_vya_free(&vya);
  return rc;
}

// Both outputs are reset before anything can fail, so a column without a configuration keyword or
// without an index reports no method and empty memory. The memory setting is cut to 34 characters.
int32_t db_xml_get_text_update_method(DB_INSTANCE* inst, const XMLCOLUMN_CACHE_ENTRY& column, int32_t* method,
                                      std::u16string* memory) {
  if (!inst || !method || !memory) return QO_INVALID_POINTER;
  *method = kXmlTextUpdateNone;
  memory->clear();
  if (!column.config_keyword[0] || column.index.index_id <= 0) return 0;
  DB_DBTUNE_KEYWORD* k = nullptr;
  if (int rc = db_table_load_keyword(inst, column.config_keyword, &k)) return rc;
  if (!k) return QO_DBTUNE_KEYWORD_NOTFOUND;
  const std::u16string value = db_xml_keyword_param(k, kXML_IDX_TEXT_UPDATE_METHOD);
  // An unknown setting is logged and treated as none instead of failing the insert; an empty one
  // is accepted silently.
  if (vyr::core::wequal_nocase(value, u"BUFFERED")) *method = kXmlTextUpdateBuffered;
  else if (vyr::core::wequal_nocase(value, u"IMMEDIATE")) *method = kXmlTextUpdateImmediate;
  else if (!value.empty() && !vyr::core::wequal_nocase(value, u"NONE"))
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "Warning: Invalid XML_IDX_TEXT_UPDATE_METHOD setting.\nSetting this parameter to default value.\n\n");
  *memory = db_xml_keyword_param(k, kXML_IDX_TEXT_UPDATE_MEMORY).substr(0, 34);
  return 0;
}

// The statement must arrive prepared with the text of db_xml_index_insert_sql. *method is written
// only when at least one text row was stored, so the caller has to initialise it.
// QO_XML_TAG_CONFLICT is returned after all matching rows have gone in, unlike the other errors,
// which stop the work at once.
int32_t S_insert_indexed_tags(DB_INSTANCE* inst, const XMLCOLUMN_CACHE_ENTRY& column, const std::u16string& owner,
                              const DB_XML_TAG_VALUE_LIST& values, int32_t doc_id, const DB_XMLINDEX_INFO& index,
                              int32_t column_id, DB_VYA* statement, int32_t* method) {
  if (!inst || !statement) return QO_INVALID_POINTER;
  if (values.count <= 0 || !values.first) return 0;
  try {
    // Keys are drawn for every value before any is matched to a tag. next_key moves only for rows
    // that are kept, so the surplus stays unused.
    std::vector<int32_t> keys(size_t(values.count));
    if (int32_t rc = S_get_xml_idxid_range(inst, column_id, values.count, keys.data())) return rc;
    const OraXmlTagBatch plan = db_xml_tag_batch(values);
    Batch b(plan);
    b.clear();
    bool conflict = false;
    int32_t texts = 0;
    size_t next_key = 0;
    int32_t n = 0;
    for (const DB_XML_TAG_VALUE* v = values.first; v && n < values.count; v = v->next, ++n) {
      const DB_XMLINDEX_TAG* tag = find_tag(inst, index, v->tag_path);
      if (!tag || tag->tag_id == 0) continue;
      // A value whose class differs from the tag's declared type gets no row. The document is
      // marked with property 1 and the loop goes on, so its other tags are still indexed.
      if (tag->data_type != v->value_class) {
        conflict = true;
        const std::u16string message = u"QO_XML_TAG_CONFLICT Error: " + std::u16string(v->tag_path) + u"\n\n";
        db_xerr_set(&inst->common.xerr, 0, 0, message.c_str(), nullptr);
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "QO_XML_TAG_CONFLICT Warning: %U\n\n", v->tag_path);
        if (int32_t rc = db_xml_set_doc_property(inst, owner, column_id, doc_id, 1)) return rc;
        continue;
      }
      const size_t r = size_t(b.count);
      b.keys[r] = keys[next_key++];
      b.ids[r] = doc_id;
      b.tag_ids[r] = tag->tag_id;
      // All three value columns start as NULL, and the branch for the value's class then clears
      // exactly one indicator. Stale data from an earlier batch is therefore ignored.
      b.double_ind[r] = b.string_ind[r] = b.text_ind[r] = -1;
      const size_t units = text_units(v->text);
      if (v->value_class == DB_XML_CLASS_NUMBER) {
        b.doubles[r] = v->number;
        b.double_ind[r] = 0;
      } else if (v->value_class == DB_XML_CLASS_STRING) {
        // An oversized string ends the whole insert. Rows still waiting in the batch are not sent,
        // while earlier batches already have been.
        if (units > size_t(kXmlStringTagChars)) {
          MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Error (%d) - Invalid tag value: << %U >>\n",
                           QO_XML_INVALID_TAG_VALUE, v->text);
          return QO_XML_INVALID_TAG_VALUE;
        }
        std::memcpy(b.strings.data() + r * kXmlStringTagSlot, v->text, units * 2);
        b.string_len[r] = uint16_t(units * 2);
        b.string_ind[r] = 0;
      } else {
        ++texts;
        b.text_ind[r] = 0;
        // Measured as in db_xml_tag_batch, so whatever is copied below fits its slot. Its length
        // is kept in 16 bits, which kXmlTagLongText must respect. A text sent in pieces is only
        // pointed to, so the value list must outlive the batch.
        if (plan.long_text && int64_t(units) * 2 + 2 >= kXmlTagLongText) {
          b.long_rows[r] = v->text;
        } else {
          std::memcpy(b.texts.data() + r * size_t(b.slot), v->text, units * 2);
          b.text_len[r] = uint16_t(units * 2);
        }
      }
      if (++b.count == plan.rows) {
        if (int32_t rc = write_batch(inst, statement, b, plan)) return rc;
        b.clear();
      }
    }
    // Sends the last, partly filled batch.
    if (int32_t rc = write_batch(inst, statement, b, plan)) return rc;
    // The configuration is read only when text rows exist, since number and string rows do not
    // concern the text index. A failure here is returned although the rows are already inserted.
    if (texts > 0) {
      int32_t m = 0;
      std::u16string memory;
      if (int32_t rc = db_xml_get_text_update_method(inst, column, &m, &memory)) {
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_insert_indexed_tags: Unable to get text index info.\n\n");
        return rc;
      }
      if (method) *method = m;
    }
    return conflict ? QO_XML_TAG_CONFLICT : 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::ora
