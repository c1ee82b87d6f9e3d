#include "stream/ora_update_archive.h"

#include <new>

#include "stream/ora_archive_moment.h"
#include "catalog/ora_names.h"
#include "shared_state/ora_moments.h"
#include "statement/ora_vya.h"
#include "stream/ora_stream.h"
#include "stream/ora_stream_sql.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/oci/oci.h"

namespace vyr::ora {

namespace {

constexpr int32_t kAuLockBlock = 100;

// One statement record, freed on every path.
struct AuStatement {
  DB_VYA vya{};
  explicit AuStatement(DB_INSTANCE* inst) { db_vya_init(inst, &vya); }
  ~AuStatement() { db_vya_free(&vya); }
  AuStatement(const AuStatement&) = delete;
  AuStatement& operator=(const AuStatement&) = delete;
};

int32_t au_prepare(DB_STREAM* s, DB_VYA* vya, const std::u16string& sql, int32_t binds, int32_t defines = 0) {
  vya->bind_count = binds;
  vya->define_count = defines;
  const int32_t rc = db_stream_prepare_stmt(s, vya, sql.c_str());
  return rc > 0 ? QO_DB_IO_ERROR : rc;
}

bool au_plain_name(const std::u16string& name) {
  if (name.empty()) return false;
  for (char16_t c : name)
    if (!((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'$' || c == u'#')) return false;
  return true;
}

// The table's columns but the three archive columns, as the copy writes them.
int32_t au_copied_columns(DB_STREAM* s, const std::u16string& table, std::u16string* out) {
  AuStatement st(s->common.instance);
  if (int32_t rc = au_prepare(s, &st.vya, u"SELECT * FROM " + table, 0)) return rc;
  out->clear();
  for (int32_t column = 1;; ++column) {
    DB_VYA_COLUMN item;
    const int32_t rc = db_vya_describe_column(&st.vya, &item, column);
    if (rc != 0) return db_stream_statement_failure(s, &st.vya, "db_archive_update_batch: describe error (%d).\n");
    const std::u16string name = vyr::core::wstr(item.name);
    if (name != u"KWX_ARCHIVE_OID" && name != u"KWX_FROM_DATE" && name != u"KWX_TO_DATE") {
      if (!out->empty()) *out += u",";
      *out += au_plain_name(name) ? name : db_quote_identifier(name);
    }
    if (column >= st.vya.define_count) break;
  }
  return 0;
}

// The versions to archive, 100 a fetch.
int32_t au_lock_versions(DB_STREAM* s, const std::u16string& table, const std::u16string& id_column,
                      const std::u16string& condition, OraArchiveMoments* m, OraArchiveBatch* out) {
  AuStatement st(s->common.instance);
  DB_VYA* vya = &st.vya;
  std::u16string sql = u"select kwx_archive_oid," + id_column + u" FROM " + table + u" WHERE ";
  if (!condition.empty()) sql += u"(" + condition + u") AND ";
  sql += u"kwx_from_date != :kwx1 and kwx_to_date = :max_date for update of kwx_archive_oid";
  const bool parameters = !condition.empty() && s->sql_text.param_count > 0;
  if (int32_t rc = au_prepare(s, vya, sql, 2 + (parameters ? s->sql_text.param_count : 0), 2)) return rc;
  int64_t oids[kAuLockBlock] = {}, ids[kAuLockBlock] = {};
  if (db_vya_bind_by_name(vya, ":kwx1", m->archive_time, kOraTimestampBytes, SQLT_TIMESTAMP, nullptr, nullptr) != 0 ||
      db_vya_bind_by_name(vya, ":max_date", m->max_date, kOraDateBytes, SQLT_DAT, nullptr, nullptr) != 0 ||
      db_vya_define_by_pos(vya, 1, oids, sizeof(int64_t), SQLT_INT, nullptr, nullptr, nullptr) != 0 ||
      db_vya_define_by_pos(vya, 2, ids, sizeof(int64_t), SQLT_INT, nullptr, nullptr, nullptr) != 0)
    return db_stream_statement_failure(s, vya, "db_archive_update_batch OCI Bind Error (%d).\n");
  if (parameters)
    if (int32_t rc = db_stream_set_parameter_values(s, vya)) return rc;
  int64_t before = 0;
  int32_t rc = db_vya_execute_stmt(vya, kAuLockBlock, kExecDefault);
  while (true) {
    if (rc != 0 && rc != 1403)
      return db_stream_statement_failure(s, vya, "db_archive_update_lock_row: OCI Execute/Fetch Error (%d).\n");
    const int64_t total = db_vya_get_row_count(vya);
    for (int64_t i = 0; i < total - before; ++i) {
      out->oids.push_back(oids[i]);
      out->ids.push_back(ids[i]);
    }
    before = total;
    if (rc == 1403) return 0;
    rc = db_vya_fetch(vya, kAuLockBlock);
  }
}

// One statement run once for each archive id.
int32_t au_each(DB_STREAM* s, const std::u16string& sql, const char* name, const std::vector<int64_t>& keys,
                 OraArchiveMoments* m, const char* moment, bool time, size_t* done) {
  AuStatement st(s->common.instance);
  DB_VYA* vya = &st.vya;
  *done = 0;
  if (int32_t rc = au_prepare(s, vya, sql, moment ? 2 : 1)) return rc;
  int64_t key = 0;
  if (db_vya_bind_by_name(vya, name, &key, sizeof key, SQLT_INT, nullptr, nullptr) != 0 ||
      (moment && db_vya_bind_by_name(vya, moment, time ? m->archive_time : m->max_date,
                                     time ? kOraTimestampBytes : kOraDateBytes, time ? SQLT_TIMESTAMP : SQLT_DAT,
                                     nullptr, nullptr) != 0))
    return db_stream_statement_failure(s, vya, "db_archive_update_batch OCI Bind Error (%d).\n");
  for (int64_t k : keys) {
    key = k;
    if (db_vya_execute(vya, 1) != 0)
      return db_stream_statement_failure(s, vya, "db_archive_update_batch OCI Execute Error (%d).\n");
    ++*done;
  }
  return 0;
}

}  // namespace

int32_t db_archive_update_row_set_bind(DB_VYA* vya, OraArchiveMoments* m) {
  if (db_vya_bind_by_name(vya, ":kwx1", m->archive_time, kOraTimestampBytes, SQLT_TIMESTAMP, nullptr, nullptr) != 0)
    return QO_DB_IO_ERROR;
  return db_vya_bind_by_name(vya, ":max_date", m->max_date, kOraDateBytes, SQLT_DAT, nullptr, nullptr) != 0
             ? QO_DB_IO_ERROR
             : 0;
}

int32_t db_archive_moments(DB_STREAM* s, OraArchiveMoments* out) {
  db_ora_open_end_date(out->max_date);
  int64_t moment = 0;
  if (int32_t rc = db_archive_stream_moment(s, &moment)) return rc;
  return db_moment_to_ora_timestamp(moment, OraTimeBase::kUtc, out->archive_time);
}

namespace {

// The locked versions closed at the archive time and copied as the new current ones. A
// failed step takes back what the earlier ones did: the copies made so far, the versions
// closed so far.
int32_t au_close_and_copy(DB_STREAM* s, const std::u16string& table, const std::u16string& id_column,
                          OraArchiveMoments* m, OraArchiveBatch* out) {
  if (out->oids.empty()) return 0;
  std::u16string columns;
  if (int32_t rc = au_copied_columns(s, table, &columns)) return rc;
  size_t closed = 0, copied = 0;
  int32_t rc = au_each(s, u"update " + table + u" set kwx_to_date = :kwx2 where kwx_archive_oid = :sync_id",
                       ":sync_id", out->oids, m, ":kwx2", true, &closed);
  if (rc == 0)
    rc = au_each(s,
                 u"INSERT INTO " + table + u" (" + columns + u") SELECT " + columns + u" FROM " + table +
                     u" WHERE KWX_ARCHIVE_OID = :sync_id",
                 ":sync_id", out->oids, m, nullptr, false, &copied);
  if (rc != 0) {
    OraArchiveBatch done;
    done.oids.assign(out->oids.begin(), out->oids.begin() + closed);
    done.ids.assign(out->ids.begin(), out->ids.begin() + copied);
    db_archive_update_undo(s, table, id_column, done);
    *out = OraArchiveBatch();
  }
  return rc;
}

// The one current version of a row, unless it became current at the archive time.
int32_t au_lock_version(DB_STREAM* s, const std::u16string& table, const std::u16string& id_column, int64_t id,
                        OraArchiveMoments* m, OraArchiveBatch* out) {
  AuStatement st(s->common.instance);
  DB_VYA* vya = &st.vya;
  const std::u16string sql = u"select kwx_archive_oid from " + table + u" where " + id_column +
                             u" = :id and kwx_from_date != :kwx1 and kwx_to_date = :max_date for update of "
                             u"kwx_archive_oid";
  if (int32_t rc = au_prepare(s, vya, sql, 3, 1)) return rc;
  int64_t oid = 0;
  if (db_vya_bind_by_name(vya, ":id", &id, sizeof id, SQLT_INT, nullptr, nullptr) != 0 ||
      db_vya_bind_by_name(vya, ":kwx1", m->archive_time, kOraTimestampBytes, SQLT_TIMESTAMP, nullptr, nullptr) != 0 ||
      db_vya_bind_by_name(vya, ":max_date", m->max_date, kOraDateBytes, SQLT_DAT, nullptr, nullptr) != 0 ||
      db_vya_define_by_pos(vya, 1, &oid, sizeof oid, SQLT_INT, nullptr, nullptr, nullptr) != 0)
    return db_stream_statement_failure(s, vya, "db_archive_update_by_oid OCI Bind Error (%d).\n");
  const int32_t rc = db_vya_execute_stmt(vya, 1, kExecDefault);
  if (rc == 1403) return 0;
  if (rc != 0)
    return db_stream_statement_failure(s, vya, "db_archive_update_lock_row: OCI Execute/Fetch Error (%d).\n");
  if (db_vya_get_row_count(vya) < 1) return 0;
  out->oids.push_back(oid);
  out->ids.push_back(id);
  return 0;
}

}  // namespace

int32_t db_archive_update_batch(DB_STREAM* s, const std::u16string& table, const std::u16string& id_column,
                                const std::u16string& condition, const OraArchiveMoments& moments,
                                OraArchiveBatch* out) {
  *out = OraArchiveBatch();
  try {
    OraArchiveMoments m = moments;
    if (int32_t rc = au_lock_versions(s, table, id_column, condition, &m, out)) return rc;
    return au_close_and_copy(s, table, id_column, &m, out);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int32_t db_archive_update_by_oid(DB_STREAM* s, const std::u16string& table, const std::u16string& id_column,
                                 int64_t id, const OraArchiveMoments& moments, OraArchiveBatch* out) {
  *out = OraArchiveBatch();
  try {
    OraArchiveMoments m = moments;
    if (int32_t rc = au_lock_version(s, table, id_column, id, &m, out)) return rc;
    return au_close_and_copy(s, table, id_column, &m, out);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

void db_archive_update_undo(DB_STREAM* s, const std::u16string& table, const std::u16string& id_column,
                            const OraArchiveBatch& batch) {
  if (batch.oids.empty() && batch.ids.empty()) return;
  try {
    const DB_XERR kept = s->common.xerr;
    // Only the open end is bound: no moment of the DBMS is read.
    OraArchiveMoments m;
    db_ora_open_end_date(m.max_date);
    size_t done = 0;
    if (!batch.ids.empty())
      au_each(s, u"delete from " + table + u" where " + id_column + u" = :oid and kwx_to_date = :max_date", ":oid",
              batch.ids, &m, ":max_date", false, &done);
    if (!batch.oids.empty())
      au_each(s, u"update " + table + u" set kwx_to_date = :max_date where kwx_archive_oid = :sync_id", ":sync_id",
             batch.oids, &m, ":max_date", false, &done);
    s->common.xerr = kept;
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace vyr::ora
