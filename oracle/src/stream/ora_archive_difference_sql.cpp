/*
 * Builds the text of one query over the instance's three id lists and binds its values.
 * db_archive_difference_sql writes a WITH clause of three unioned selects, one for each list, and
 * joins the table to it; db_archive_set_difference_binds then supplies the moments and the
 * collections. Text, bind count and binds each test the same lists for emptiness, so the lists
 * must not change between these calls. The moments are converted into buffers of the instance,
 * while the collections belong to the caller's array and are freed after the query.
 */
#include "stream/ora_archive_difference_sql.h"

#include <new>
#include <string>
#include <vector>

#include "catalog/ora_ddl_names.h"
#include "shared_state/ora_moments.h"
#include "statement/ora_objects.h"
#include "stream/ora_state_edit.h"
#include "stream/ora_stream.h"
#include "vyr/common/sql_string.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/oci/oci.h"

namespace vyr::ora {

namespace {

using U = std::u16string;

// The order is that of the ids array: 0 inserted, 1 updated, 2 deleted. The names must match the
// ones written into the query text.
const char* const kDiffListBinds[3] = {":insert_oids", ":update_oids", ":delete_oids"};

// Groups of pieces; each ends with a line feed when VYRPRETTYSQL is set.
struct DiffText {
  U text;
  bool pretty = db_sql_string_pretty_default() != 0;
  void group(std::initializer_list<U> pieces) {
    for (const U& p : pieces) text += p;
    if (pretty) text += u'\n';
  }
};

}  // namespace

// Counts in the same step give the same SQL text: 120 and 450 ids both give 500. Above 50000 the
// answer stays 100000, however long the list.
const char16_t* db_archive_difference_bucket(size_t n) {
  if (n <= 10) return u"10";
  if (n <= 100) return u"100";
  if (n <= 500) return u"500";
  if (n <= 1000) return u"1000";
  if (n <= 5000) return u"5000";
  if (n <= 10000) return u"10000";
  if (n <= 50000) return u"50000";
  return u"100000";
}

int db_archive_difference_sql(const DB_INSTANCE* inst, const OraDifferenceQuery& q, U* out) {
  if (!inst || !out) return QO_INVALID_POINTER;
  out->clear();
  // Names cannot be bound, so they are joined into the text and checked first. The output is
  // already cleared here, so it must not be one of the query's own strings.
  for (const U* name : {&q.table, &q.name, &q.rowid, &q.admin})
    if (int rc = db_ddl_name_check(*name)) return rc;
  if (q.select_list.empty()) return QO_INVALID_PARAM_VALUE;
  try {
    const OraArchiveDifferences& d = inst->archive_differences;
    static const char16_t* const kinds[3] = {u" as ARCHIVE_ROWID_,1 t1 FROM ", u" as ARCHIVE_ROWID_,2 t1 FROM ",
                                             u" as ARCHIVE_ROWID_,3 t1 FROM "};
    static const char16_t* const lists[3] = {u"TABLE (CAST (:insert_oids AS ", u"TABLE (CAST (:update_oids AS ",
                                             u"TABLE (CAST (:delete_oids AS "};
    U with = u"WITH DifferenceQ AS (";
    for (int k = 0; k < 3; ++k) {
      if (k) with += u" UNION ALL ";
      with += u"SELECT a.KWX_ARCHIVE_OID" + U(kinds[k]) + q.table + u" a WHERE a." + q.rowid + u" IN (";
      // Oracle takes no empty IN list, so a literal keeps the select valid and no collection is
      // bound for it.
      if (d.ids[k].empty())
        with += u"0";
      else
        with += u"SELECT /*+ CARDINALITY (t " + U(db_archive_difference_bucket(d.ids[k].size())) +
                u") */ t.column_value FROM " + lists[k] + q.admin + u".vyrnumtab)) t";
      // The first parenthesis closes the IN list; the last branch also closes the WITH clause. A
      // version holds from its from date up to, but not including, its to date, so when one closes
      // at the instant the next opens, just the newer one matches.
      if (k == 0) with += u") AND a.KWX_FROM_DATE <= :i1 AND a.KWX_TO_DATE > :i2 ";
      else if (k == 1) with += u") AND a.KWX_FROM_DATE <= :i3 AND a.KWX_TO_DATE > :i4 ";
      else
        with += u") AND ((a.KWX_FROM_DATE <= :i5 AND a.KWX_TO_DATE > :i6) OR (a.KWX_FROM_DATE >= :i7 AND "
                u"a.KWX_TO_DATE <= :i8)))";
    }
    DiffText body;
    body.group({with});
    body.group({u" SELECT ", q.select_list, u" FROM ", q.table, u" ", q.name, u", DifferenceQ i "});
    body.group({u"WHERE ", q.name, u".KWX_ARCHIVE_OID = i.ARCHIVE_ROWID_ "});
    // The client's own condition keeps its meaning: in parentheses.
    if (!q.where.empty()) body.group({u" AND (", q.where, u")"});
    // Rows come grouped by list: 1 inserted, 2 updated, 3 deleted.
    body.group({u" ORDER BY i.t1"});
    *out = std::move(body.text);
    return 0;
  } catch (const std::bad_alloc&) {
    out->clear();
    return QO_OUT_OF_MEMORY;
  }
}

// Each freed slot is set to null, so a second call does nothing. Slots must be null or hold a live
// collection, also before the first bind call, which starts by freeing them.
void db_archive_difference_lists_free(DB_INSTANCE* inst, void* lists[3]) {
  for (int k = 0; k < 3; ++k)
    if (lists[k]) db_object_free(inst, lists[k]), lists[k] = nullptr;
}

// Lists of 3, 0 and 5 ids give 8 + 1 + 0 + 1 = 10.
int32_t db_archive_difference_bind_count(const DB_INSTANCE* inst) {
  int32_t n = 8;
  for (const auto& l : inst->archive_differences.ids) n += l.empty() ? 0 : 1;
  return n;
}

int db_archive_set_difference_binds(DB_STREAM* stream, DB_VYA* vya, void* lists[3]) {
  if (!stream || !vya || !lists || !stream->common.instance) return QO_INVALID_POINTER;
  DB_INSTANCE* inst = stream->common.instance;
  OraArchiveDifferences& d = inst->archive_differences;
  db_archive_difference_lists_free(inst, lists);
  // The error is read out before the statement that holds it is freed, and the record is then
  // initialised again. Only failed binds come here; the other failures below return without
  // freeing the statement.
  auto failed = [&]() {
    DB_OCI_ERROR e{};
    db_vya_get_error(&e, vya);
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_archive_set_historical_utc_binds OCI Bind Error (%d).\n",
                     e.code);
    db_stream_set_dbms_error(stream, &e);
    db_vya_free(vya);
    db_vya_init(inst, vya);
    return QO_DB_IO_ERROR;
  };
  for (int i = 0; i < 8; ++i) {
    // :i5 to :i7 take moment 1, the others moment 2.
    const int64_t moment = i >= 4 && i <= 6 ? d.from : d.to;
    if (int rc = db_moment_to_ora_timestamp(moment, OraTimeBase::kUtc, d.moments[i])) return rc;
    const std::string name = ":i" + std::to_string(i + 1);
    if (db_vya_bind_by_name(vya, name.c_str(), d.moments[i], 11, SQLT_TIMESTAMP, nullptr, nullptr) != 0)
      return failed();
  }
  OCIType* type = nullptr;
  for (int k = 0; k < 3; ++k) {
    if (d.ids[k].empty()) continue;
    // The type is looked up at the first non-empty list and reused for the others; with three
    // empty lists it is not needed at all.
    if (!type) {
      const std::string name = vyr::core::narrow(inst->admin_schema.c_str()) + ".VYRNUMTAB";
      if (db_type_get_tdo(inst, name.c_str(), &type) != 0) {
        // The lookup reports on the instance, so its error is copied to the stream.
        stream->common.xerr = inst->common.xerr;
        return QO_DB_IO_ERROR;
      }
    }
    if (int rc = db_state_id_collection(stream, d.ids[k].data(), int64_t(d.ids[k].size()), &lists[k]))
      return rc;
    // The bind is given the address of the caller's slot, so the array must outlive the execution.
    if (db_vya_bind_object(vya, kDiffListBinds[k], type, &lists[k], SQLT_NTY, nullptr) != 0) return failed();
  }
  return 0;
}

}  // namespace vyr::ora
