// Folding a lineage's edits into the base table of a multiversioned table: save to base
// (deletes, inserts, updates written back row by row, the updated rows whose base row is
// gone, delete entries where another version would see a row twice, then the lineage's
// delta rows removed). The versioned selections are the change queries of the state's
// lineage; every failure rolls back, the caller commits the save's success.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "layers/ora_layer_orphans.h"
#include "layers/ora_layer_storage.h"
#include "logfile/ora_log.h"
#include "statement/ora_error.h"
#include "statement/ora_number.h"
#include "statement/ora_objects.h"
#include "statement/ora_vya.h"
#include "stream/ora_raster_kind.h"
#include "stream/ora_sdo_stream.h"
#include "stream/ora_stream.h"
#include "stream/ora_type_map.h"
#include "tables/ora_table_support.h"
#include "transactions/ora_trans.h"
#include "versioning/ora_base_save.h"
#include "versioning/ora_mvdata_repair.h"
#include "versioning/ora_table_op_helpers.h"
#include "versioning/ora_version_query.h"
#include "vyr/backend/logfile.h"
#include "vyr/backend/registry.h"
#include "vyr/backend/save_trim.h"
#include "vyr/backend/tables.h"
#include "vyr/backend/version_sql.h"
#include "vyr/backend_api.h"
#include "vyr/common/decimal_text.h"
#include "vyr/common/kept_copies.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/shape/errors.h"
#include "vyr/shape/feature.h"
#include "vyr/server_config.h"
#include "xml/ora_xml_versioned.h"

namespace vyr::ora {

int32_t db_save_rows_per_fetch(const std::vector<int32_t>& widths, int32_t attrbufsize, int32_t maxarraysize) {
  int64_t row_bytes = 0;
  for (const int32_t w : widths) row_bytes += (int64_t(w) + 7) / 8 * 8;
  if (row_bytes == 0) return maxarraysize;
  return int32_t(std::min<int64_t>(maxarraysize, std::max<int64_t>(1, attrbufsize / row_bytes)));
}

namespace {
namespace base_save {

using Text = std::u16string;

// Names compared without regard to case.
bool same_name(const Text& a, const Text& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (vyr::core::ascii_upper(a[i]) != vyr::core::ascii_upper(b[i])) return false;
  return true;
}

Text save_suffix(const DB_LINEAGE_SUBQUERY* q) {
  return q->identifier > 0 && q->identifier < 0x7f ? Text(1, char16_t(q->identifier)) : Text();
}

int fail_with(DB_INSTANCE* inst, DB_VYA* vya) {
  if (inst->common.xerr.dbms_code == 0) {
    DB_OCI_ERROR e;
    db_vya_get_error(&e, vya);
    db_instance_set_dbms_error(inst, &e);
  }
  return QO_DB_IO_ERROR;
}

// One column of the base table as "SELECT * FROM T" describes it.
struct BaseColumn {
  DB_COLUMN_DEF def{};
  OraFetchType fetch;
  int32_t width = 0;  // bytes of one fetched value
};

// The plain columns that save to base moves as bytes: numbers, strings, dates. The
// values below move inside the DBMS, a LONG RAW value in pieces after its row; other
// object columns are not built here.
bool plain(const BaseColumn& c) {
  return c.fetch.oracle_type == SQLT_INT || c.fetch.oracle_type == SQLT_FLT || c.fetch.oracle_type == SQLT_DAT ||
         (c.fetch.oracle_type == SQLT_STR && c.width <= kMaxStringBind);
}

// Values that never leave the DBMS: large objects, XMLTYPE documents, and a text wider
// than a string bind takes (its UTF-16 value beyond 4,000 bytes), which a bind would
// cut. An updated row's value is taken from its version's own adds row.
bool kept_in_dbms(const BaseColumn& c) {
  return c.fetch.oracle_type == SQLT_BLOB || c.fetch.oracle_type == SQLT_CLOB ||
         (c.fetch.oracle_type == SQLT_NTY && c.def.type == DB_CT_XML) ||
         (c.fetch.oracle_type == SQLT_STR && 2 * c.fetch.buffer_size > kMaxStringBind);
}
bool long_raw(const BaseColumn& c) { return c.fetch.oracle_type == SQLT_LBI; }

// The spatial column of a layer that keeps its shapes as SDO_GEOMETRY or ST_Geometry
// values: moved through the layer's own reader and writer, never as bytes.
bool native_shape(const BaseColumn& c, const QO_LAYER* layer, int32_t kind) {
  return layer && (kind == kStorageSdoGeometry || kind == kStorageStGeometry) && c.def.type == DB_CT_SHAPE &&
         c.fetch.oracle_type == SQLT_NTY && same_name(c.def.name, layer->spatial_column);
}

int describe_base(DB_INSTANCE* inst, const Text& table, const Text& rowid, std::vector<BaseColumn>* out) {
  const Text sql = u"SELECT * FROM " + table;
  DB_VYA vya;
  db_vya_init(inst, &vya);
  int32_t rc = db_vya_prepare_stmt(&vya, sql.c_str());
  if (rc == 0) rc = db_vya_execute_stmt(&vya, 0, kExecDescribe);
  if (rc != 0) {
    fail_with(inst, &vya);
    db_vya_free(&vya);
    return rc < 0 ? rc : QO_DB_IO_ERROR;
  }
  ub4 count = 0;
  OCIAttrGet(vya.statement, OCI_HTYPE_STMT, &count, nullptr, OCI_ATTR_PARAM_COUNT, vya.error);
  for (ub4 i = 1; i <= count; ++i) {
    DB_VYA_COLUMN item{};
    if (db_vya_describe_column(&vya, &item, int32_t(i)) != 0) {
      rc = fail_with(inst, &vya);
      break;
    }
    BaseColumn c;
    db_map_dbms_to_vyr_type(inst, item, &c.def, &c.fetch);
    // The row-id column is read and bound as a 64-bit integer.
    if (same_name(c.def.name, rowid)) {
      c.def.type = DB_CT_INT64;
      c.def.size = 8;
      c.fetch = OraFetchType{8, SQLT_INT};
    }
    // Object values are fetched into their streams' objects, the values kept in the
    // DBMS and LONG RAW values not at all: none takes a place in the column arrays.
    c.width = c.fetch.oracle_type == SQLT_NTY || kept_in_dbms(c) || long_raw(c) ? 0
              : c.fetch.oracle_type == SQLT_STR                        ? 2 * c.fetch.buffer_size
                                                                       : c.fetch.buffer_size;
    out->push_back(c);
  }
  db_vya_free(&vya);
  return rc;
}

// The lineage markers of record A, bound as NUMBERs.
struct LineageBinds {
  uint8_t name[kOraNumberBytes];
  uint8_t state[kOraNumberBytes];
};

int bind_lineage(DB_VYA* vya, const DB_LINEAGE_SUBQUERY* a, LineageBinds* b) {
  if (!a->bind) return 0;
  const std::string k = vyr::core::narrow(save_suffix(a));
  db_int64_to_oracle_number(a->lineage_name, b->name);
  db_int64_to_oracle_number(a->high_id, b->state);
  int32_t rc = db_vya_bind_by_name(vya, (":lineage_name" + k).c_str(), b->name, kOraNumberBytes, SQLT_VNU, nullptr, nullptr);
  if (rc == 0) rc = db_vya_bind_by_name(vya, (":state_id" + k).c_str(), b->state, kOraNumberBytes, SQLT_VNU, nullptr, nullptr);
  return rc;
}

// One statement of the save, A's markers bound when it binds: 0 or -51 with Oracle's
// error kept (942 -37, 1031 -25).
int run_bound(DB_INSTANCE* inst, const Text& sql, const DB_LINEAGE_SUBQUERY* a, int64_t* rows = nullptr) {
  DB_VYA vya;
  db_vya_init(inst, &vya);
  vya.bind_count = 2;
  LineageBinds b;
  int32_t rc = db_vya_prepare_stmt(&vya, sql.c_str());
  if (rc == 0) rc = bind_lineage(&vya, a, &b);
  if (rc == 0) rc = db_vya_execute_stmt(&vya, 1, kExecDefault);
  int result = 0;
  if (rc != 0) {
    fail_with(inst, &vya);
    result = db_table_op_code(inst->common.xerr.dbms_code);
  } else if (rows) {
    *rows = db_vya_get_row_count(&vya);
  }
  db_vya_free(&vya);
  return result;
}

// What one save works with.
struct Save {
  DB_INSTANCE* inst;
  const DB_REGINFO* r;
  const DB_LINEAGE_SUBQUERY* a;
  OraDeltaNames n;
  std::vector<BaseColumn> columns;
  std::vector<Text> names;  // the entry's column slots
  std::vector<const VYRWCHAR*> slots;
  DB_STATE_SELECT_TABLE entry{};
  DB_STATE_SELECT ss{};
  Text edits;  // the lineage's states after the base state
  const QO_LAYER* layer = nullptr;  // the table's layer, when it is one
  int32_t storage = 0;              // the layer's storage kind
  int32_t shape_at = -1;            // the native spatial column among the columns
  // The ST_Raster column (its rasters kept in its values) among the columns.
  Text raster_column;
  int32_t raster_at = -1;
  int32_t long_raw_at = -1;  // the LONG RAW column among the columns
};

// What the LONG RAW column holds until its value is copied: INSERT ... SELECT, and the
// set operators of a state's view, cannot move it.
Text long_raw_placeholder(const Save& s) {
  return s.columns[size_t(s.long_raw_at)].def.nullable ? u"NULL" : u"HEXTORAW('00')";
}

void save_entry(Save& s, int32_t kind, const Text& alias, const std::vector<Text>& columns) {
  s.names = columns;
  s.slots.clear();
  for (const Text& c : s.names) s.slots.push_back(c.c_str());
  s.entry = DB_STATE_SELECT_TABLE{};
  s.entry.registration_id = s.r->registration_id;
  vyr::core::wcopy(s.entry.alias, DB_STATE_SELECT_ALIAS_LEN, alias);
  vyr::core::wcopy(s.entry.rowid_column, DB_STATE_SELECT_ALIAS_LEN, s.n.rowid);
  s.entry.column_count = int16_t(s.slots.size());
  s.entry.columns = s.slots.data();
  s.ss = DB_STATE_SELECT{};
  s.ss.filter_type = kind;
  s.ss.state_id = s.a->high_id;
  s.ss.lineage_name = s.a->lineage_name;
  // The whole lineage, and its part after the base state: the change kinds count a
  // replaced version only when it was written before that part, so with the base state
  // in it an updated base row would be neither an update nor an insert, and lost. The
  // generators take the condition on SL from each text itself.
  s.ss.lineage_text = s.a->text;
  if (s.edits.empty()) s.edits = Text(s.a->text) + u" AND l.lineage_id > 0";
  s.ss.source_only_text = s.edits.c_str();
  s.ss.table_count = 1;
  s.ss.tables = &s.entry;
}

int selection(Save& s, int32_t kind, const Text& alias, const std::vector<Text>& columns, Text* out) {
  save_entry(s, kind, alias, columns);
  OraVersionedRead read;
  VYRWCHAR* text = nullptr;
  const int rc = db_state_select_generate_sql(s.inst, &read, &s.ss, nullptr, s.n.business.c_str(), s.r->owner, 0, 0,
                                              &text, 0, nullptr);
  if (rc == 0 && text) *out = text;
  std::free(text);
  return rc;
}

std::vector<Text> column_names(const Save& s) {
  std::vector<Text> out;
  for (const BaseColumn& c : s.columns) out.push_back(c.def.name);
  return out;
}

// The columns and the state of each version, for the own-edit condition.
std::vector<Text> columns_with_state(const Save& s) {
  std::vector<Text> out = column_names(s);
  out.push_back(u"VYR_STATE_ID");
  return out;
}

// The registration's names as the kept copies' statements write them.
vyr::common::KeptCopyNames kept_names(const Save& s) {
  vyr::common::KeptCopyNames k;
  k.adds = s.n.adds;
  k.deletes = s.n.deletes;
  k.rowid = s.n.rowid;
  k.states = Text(s.inst->admin_schema) + u".states";
  k.lineages = Text(s.inst->admin_schema) + u".state_lineages";
  k.columns = column_names(s);
  if (s.long_raw_at >= 0) {
    k.copied_values.resize(k.columns.size());
    k.copied_values[size_t(s.long_raw_at)] = long_raw_placeholder(s);
  }
  return k;
}

Text own_edit(const Save& s, const Text& alias) { return vyr::common::db_kept_own_edit(kept_names(s), alias); }

// A select list of the columns under the alias; the LONG RAW column's placeholder, the
// selection carrying it in that column's place.
Text listed_under(const Save& s, const Text& alias) {
  Text list;
  const std::vector<Text> names = column_names(s);
  for (size_t i = 0; i < names.size(); ++i)
    list += (list.empty() ? u"" : u",") +
            (int32_t(i) == s.long_raw_at ? long_raw_placeholder(s) : alias + u"." + names[i]);
  return list;
}

// The columns and the state of each version, the LONG RAW column's placeholder in its
// place: what the selections that move whole rows list.
std::vector<Text> placed_columns(const Save& s) {
  std::vector<Text> out = columns_with_state(s);
  if (s.long_raw_at >= 0) out[size_t(s.long_raw_at)] = long_raw_placeholder(s);
  return out;
}

// A column of a type the row copy does not convert: -55, logged.
int not_copied(DB_INSTANCE* inst, const BaseColumn& c) {
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_copy_fetch_data() Error in converting Oracle type = %d\n",
                   c.fetch.oracle_type);
  return QO_INVALID_DATA_TYPE;
}

// Row `row` of the fetched column arrays into the update's bind buffers: the indicator,
// and the value unless it is NULL. -55 for a column of a type that is not copied here.
int S_copy_fetch_data(DB_INSTANCE* inst, const std::vector<BaseColumn>& columns,
                      const std::vector<std::vector<uint8_t>>& data, const std::vector<std::vector<int16_t>>& ind,
                      std::vector<std::vector<uint8_t>>* bound, std::vector<int16_t>* bound_ind, size_t row) {
  for (size_t i = 0; i < columns.size(); ++i) {
    // Objects go through their streams; long values are not fetched here.
    if (columns[i].fetch.oracle_type == SQLT_NTY || kept_in_dbms(columns[i]) || long_raw(columns[i])) continue;
    if (!plain(columns[i])) return not_copied(inst, columns[i]);
    const size_t w = size_t(columns[i].width);
    (*bound_ind)[i] = ind[i][row];
    if ((*bound_ind)[i] != -1) std::memcpy((*bound)[i].data(), data[i].data() + row * w, w);
  }
  return 0;
}

// The two streams an SDO_GEOMETRY layer's updated shapes go through: the selection's
// objects are read into shapes on one, the update's object is written from them on the
// other (a stream holds one row object, which a define would take from the bind).
struct SdoSaveStreams {
  DB_STREAM* read = nullptr;
  DB_STREAM* write = nullptr;
  COMPRESSED_FEATURE shape{};
  ~SdoSaveStreams() {
    MUB_comp_feature_free(&shape);
    for (DB_STREAM* s : {read, write})
      if (s) {
        DB_stream_free(s);
        std::free(s);
      }
  }
};

// A stream's failure made the instance's: the stream holds the DBMS error.
int stream_failed(DB_INSTANCE* inst, DB_STREAM* s, int rc) {
  if (rc == QO_DB_IO_ERROR && s && inst->common.xerr.dbms_code == 0) inst->common.xerr = s->common.xerr;
  return rc;
}

// The updated rows whose base row exists, written back one UPDATE a row. An
// SDO_GEOMETRY shape is read from the version's object into a shape and written as the
// layer's object ":sdo1" (its rows then come one a fetch, as object defines do); an
// ST_Geometry value, and an ST_Raster value, is taken by the DBMS from the version's own
// adds row, so its points or its raster move whole.
int S_save_updates_to_base(Save& s) {
  const Text alias = u"V__" + vyr::common::db_decimal(s.r->registration_id);
  const bool sdo = s.shape_at >= 0 && s.storage == kStorageSdoGeometry;
  const bool st = s.shape_at >= 0 && s.storage == kStorageStGeometry;
  // A value kept in the DBMS too.
  const auto from_adds = [&](size_t i) {
    return (st && int32_t(i) == s.shape_at) || (s.raster_at >= 0 && int32_t(i) == s.raster_at) ||
           kept_in_dbms(s.columns[i]);
  };
  // The rows' states name the versions those values come from.
  bool by_state = st || s.raster_at >= 0;
  for (const BaseColumn& c : s.columns) by_state = by_state || kept_in_dbms(c);
  Text list, set;
  int32_t rowid_index = -1;
  for (size_t i = 0; i < s.columns.size(); ++i) {
    const Text name = s.columns[i].def.name;
    // The LONG RAW value is copied after the rows, in pieces.
    if (int32_t(i) == s.long_raw_at) {
      set += (set.empty() ? u"" : u",") + name + u" = " + long_raw_placeholder(s);
      continue;
    }
    if (from_adds(i)) {
      set += (set.empty() ? u"" : u",") + name + u" = (SELECT v." + name + u" FROM " + s.n.adds + u" v WHERE v." +
             s.n.rowid + u" = :vyr_row_id AND v.VYR_STATE_ID = :vyr_row_state)";
      continue;
    }
    list += (list.empty() ? u"" : u",") + alias + u"." + name;
    if (same_name(name, s.n.rowid)) {
      rowid_index = int32_t(i);
      continue;
    }
    Text bind = u":" + vyr::common::db_decimal(int64_t(i) + 1);
    if (sdo && int32_t(i) == s.shape_at) {
      bind.clear();
      db_sdo_append_bind_name(&bind, nullptr);
    }
    set += (set.empty() ? u"" : u",") + name + u" = " + bind;
  }
  if (rowid_index < 0) return QO_COLUMN_NOEXIST;
  if (by_state) list += u"," + alias + u".VYR_STATE_ID";
  Text from;
  if (int rc = selection(s, 12, alias, placed_columns(s), &from)) return rc;
  const Text select = u"SELECT " + list + u" FROM " + from + u", " + s.n.business + u" b WHERE b." + s.n.rowid + u" = " +
                      alias + u"." + s.n.rowid + u" AND " + own_edit(s, alias);
  const Text update = u"UPDATE " + s.n.business + u" SET " + set + u" WHERE " + s.n.rowid + u" = :vyr_row_id";
  const int32_t attr = s.inst->config && s.inst->config->attrbufsize > 0 ? s.inst->config->attrbufsize : 50000;
  const int32_t most = s.inst->config && s.inst->config->maxarraysize > 0 ? s.inst->config->maxarraysize : 100;
  std::vector<int32_t> widths;
  for (const BaseColumn& c : s.columns) widths.push_back(c.width);
  // An object define takes one row a fetch.
  const int32_t rows = sdo ? 1 : db_save_rows_per_fetch(widths, attr, most);
  const size_t n = s.columns.size();
  std::vector<std::vector<uint8_t>> data(n), bound(n);
  std::vector<std::vector<int16_t>> ind(n);
  std::vector<int16_t> bound_ind(n);
  for (size_t i = 0; i < n; ++i) {
    data[i].assign(size_t(rows) * size_t(s.columns[i].width), 0);
    bound[i].assign(size_t(s.columns[i].width), 0);
    ind[i].assign(size_t(rows), 0);
  }
  std::vector<int64_t> states(size_t(rows), 0);
  int64_t row_id = 0, row_state = 0;
  SdoSaveStreams streams;
  if (sdo) {
    const DB_STREAM_CALLER caller{s.inst->current_user.c_str(), "save to base"};
    for (DB_STREAM** made : {&streams.read, &streams.write})
      if (int rc = DB_stream_init(made, s.inst, &caller, nullptr)) return rc;
    if (int rc = db_sqltype_init_update(streams.write, s.layer, 1)) return stream_failed(s.inst, streams.write, rc);
    // The column's metadata is read once: the reading stream takes the writer's facts.
    if (int rc = db_sqltype_set_shape_coordref(streams.read, s.layer)) return rc;
    OraSdoStream& from = *streams.write->sdo;
    OraSdoStream& to = *streams.read->sdo;
    to.facts = from.facts;
    to.metadata_layer = from.metadata_layer;
    to.owner = from.owner, to.table = from.table, to.column = from.column;
    if (int rc = db_sqltype_init_query(streams.read, s.layer)) return stream_failed(s.inst, streams.read, rc);
    Text unused;
    streams.write->sdo->point_mode = db_sdo_append_bind_name(&unused, s.layer);
  }
  DB_VYA sel, upd;
  db_vya_init(s.inst, &sel);
  db_vya_init(s.inst, &upd);
  sel.bind_count = 2;
  sel.define_count = int32_t(n) + 1;
  upd.bind_count = int32_t(n) + 2 + (sdo ? 6 : 0);
  LineageBinds lb;
  int rc = 0;
  const auto done = [&](int code) {
    // The statements go before the streams that own their objects.
    db_vya_free(&sel);
    db_vya_free(&upd);
    return code;
  };
  if (db_vya_prepare_stmt(&sel, select.c_str()) != 0 || bind_lineage(&sel, s.a, &lb) != 0) return done(fail_with(s.inst, &sel));
  int32_t position = 0;
  for (size_t i = 0; i < n; ++i) {
    if (from_adds(i) || int32_t(i) == s.long_raw_at) continue;
    ++position;
    if (sdo && int32_t(i) == s.shape_at) {
      if (int defined = db_sqltype_define_column(streams.read, &sel, position))
        return done(stream_failed(s.inst, streams.read, defined));
      continue;
    }
    if (db_vya_define_by_pos(&sel, position, data[i].data(), s.columns[i].width, uint16_t(s.columns[i].fetch.oracle_type),
                             ind[i].data(), nullptr, nullptr) != 0)
      return done(fail_with(s.inst, &sel));
  }
  if (by_state && db_vya_define_by_pos(&sel, position + 1, states.data(), sizeof(int64_t), SQLT_INT, nullptr, nullptr, nullptr) != 0)
    return done(fail_with(s.inst, &sel));
  if (db_vya_prepare_stmt(&upd, update.c_str()) != 0) return done(fail_with(s.inst, &upd));
  for (size_t i = 0; i < n; ++i) {
    if (int32_t(i) == rowid_index || int32_t(i) == s.shape_at || from_adds(i) || int32_t(i) == s.long_raw_at) continue;
    const std::string marker = ":" + std::to_string(i + 1);
    if (db_vya_bind_by_name(&upd, marker.c_str(), bound[i].data(), s.columns[i].width,
                            uint16_t(s.columns[i].fetch.oracle_type), &bound_ind[i], nullptr) != 0)
      return done(fail_with(s.inst, &upd));
  }
  if (sdo) {
    if (int bound_object = db_sqltype_bind_row_object(streams.write, &upd))
      return done(stream_failed(s.inst, streams.write, bound_object));
  }
  if (db_vya_bind_by_name(&upd, ":vyr_row_id", &row_id, sizeof row_id, SQLT_INT, nullptr, nullptr) != 0)
    return done(fail_with(s.inst, &upd));
  if (by_state && db_vya_bind_by_name(&upd, ":vyr_row_state", &row_state, sizeof row_state, SQLT_INT, nullptr, nullptr) != 0)
    return done(fail_with(s.inst, &upd));
  if (sdo) streams.shape.coordref = s.layer->coordref;
  int32_t status = db_vya_execute_stmt(&sel, rows, kExecDefault);
  int64_t taken = 0;
  while (status == 0 || status == 1403) {
    const int64_t got = db_vya_get_row_count(&sel) - taken;
    for (int64_t k = 0; k < got; ++k) {
      if (int copied = S_copy_fetch_data(s.inst, s.columns, data, ind, &bound, &bound_ind, size_t(k)))
        return done(copied);
      std::memcpy(&row_id, bound[size_t(rowid_index)].data(), sizeof row_id);
      row_state = states[size_t(k)];
      if (sdo) {
        // The version's object made a shape, and the shape the update's object.
        if (int read = db_sqltype_copy_feature_row(streams.read, s.layer, row_id, &streams.shape))
          return done(stream_failed(s.inst, streams.read, read));
        const bool null = streams.read->sdo->fetched_null != 0;
        // The row's indicators first; the shape's writer then sets the parts it holds.
        if (int marked = db_sdo_set_row_indicators(streams.write, null ? -1 : 0, 0)) return done(marked);
        if (!null) {
          if (int kx = MUB_feature_uncompress(1, &streams.shape, s.layer)) return done(MUB_map_shape_error_to_vyr(kx));
          if (int written = db_sqltype_buffer_feature(streams.write, s.layer, &streams.shape, 0))
            return done(stream_failed(s.inst, streams.write, written));
        }
      }
      if (db_vya_execute_stmt(&upd, 1, kExecDefault) != 0) {
        fail_with(s.inst, &upd);
        MUB_print_vyrerr(s.inst->common.log, VYR_LOG_ERROR,
                         "DB_registered_table_save_to_base Error updating base table, Error (%d).\n",
                         s.inst->common.xerr.dbms_code);
        return done(QO_DB_IO_ERROR);
      }
    }
    taken += got;
    if (status == 1403 || got < rows) break;
    status = db_vya_fetch(&sel, rows);
  }
  if (status != 0 && status != 1403) rc = fail_with(s.inst, &sel);
  return done(rc);
}

// The LONG RAW values a selection reads (column 1 the value, column 2 the row id), read
// in pieces and each written by one UPDATE of `table` prepared once: ":lr" the value,
// ":vyr_row_id" the row, `also` any further condition. A NULL value keeps the
// placeholder, NULL for a nullable column.
int S_copy_long_raw_values(Save& s, const Text& select, const Text& table, const Text& also = Text()) {
  const Text column = s.columns[size_t(s.long_raw_at)].def.name;
  DB_VYA upd;
  db_vya_init(s.inst, &upd);
  upd.bind_count = 2;
  bool prepared = false;
  int64_t bound_row = 0;
  LineageBinds lb;
  const int rc = db_long_raw_copy_rows(
      s.inst, select,
      [&](int64_t row_id, std::vector<uint8_t>& value) -> int {
        if (value.size() > size_t(INT32_MAX)) return QO_INVALID_PARAM_VALUE;
        if (!prepared) {
          const Text update =
              u"UPDATE " + table + u" SET " + column + u" = :lr WHERE " + s.n.rowid + u" = :vyr_row_id" + also;
          if (db_vya_prepare_stmt(&upd, update.c_str()) != 0 ||
              db_vya_bind_by_name(&upd, ":vyr_row_id", &bound_row, sizeof bound_row, SQLT_INT, nullptr, nullptr) != 0)
            return fail_with(s.inst, &upd);
          prepared = true;
        }
        bound_row = row_id;
        if (db_vya_bind_by_name(&upd, ":lr", value.data(), int32_t(value.size()), SQLT_LBI, nullptr, nullptr) != 0 ||
            db_vya_execute_stmt(&upd, 1, kExecDefault) != 0)
          return fail_with(s.inst, &upd);
        return 0;
      },
      [&](DB_VYA* sel) { return bind_lineage(sel, s.a, &lb); });
  db_vya_free(&upd);
  return rc;
}

// The LONG RAW values of the rows a step wrote with the placeholder, from the lineage's
// selection: kind 11 its inserted rows, kind 12 its updated ones.
int S_copy_long_raw_to_base(Save& s, int32_t kind) {
  const Text column = s.columns[size_t(s.long_raw_at)].def.name;
  const Text alias = kind == 11 ? u"i" : u"u";
  Text from;
  if (int rc = selection(s, kind, alias, {column, s.n.rowid, u"VYR_STATE_ID"}, &from)) return rc;
  return S_copy_long_raw_values(
      s, u"SELECT " + alias + u"." + column + u"," + alias + u"." + s.n.rowid + u" FROM " + from + u" WHERE " +
             own_edit(s, alias),
      s.n.business);
}

// Mode 1 the lineage's live adds rows, mode 2 the updated rows whose base row is gone.
// A LONG RAW column goes in as its placeholder and its values after: mode 2's copy
// takes every updated row's, those written back row by row included.
int S_save_inserts_to_base(Save& s, int32_t mode) {
  // Only the lineage's own edits: no copy an earlier save kept in it.
  Text from;
  if (mode == 1) {
    int64_t inserted = 0;
    if (int rc = selection(s, 11, u"i", placed_columns(s), &from)) return rc;
    if (int rc = run_bound(s.inst, u"INSERT INTO " + s.n.business + u" SELECT " + listed_under(s, u"i") + u" FROM " +
                                       from + u" WHERE " + own_edit(s, u"i"),
                           s.a, &inserted))
      return rc;
    return s.long_raw_at >= 0 && inserted > 0 ? S_copy_long_raw_to_base(s, 11) : 0;
  }
  if (int rc = selection(s, 12, u"u", placed_columns(s), &from)) return rc;
  if (int rc = run_bound(s.inst, u"INSERT INTO " + s.n.business + u" SELECT " + listed_under(s, u"u") + u" FROM " + from +
                                     u" WHERE u." + s.n.rowid + u" NOT IN (SELECT /*+ HASH_AJ */ " + s.n.rowid +
                                     u" FROM " + s.n.business + u") AND " + own_edit(s, u"u"),
                         s.a))
    return rc;
  return s.long_raw_at >= 0 ? S_copy_long_raw_to_base(s, 12) : 0;
}

int S_save_deletes_to_base(Save& s) {
  Text from;
  if (int rc = selection(s, 13, u"", {s.n.rowid}, &from)) return rc;
  // Hidden by a delete of the lineage, not by the mark of a row it never saw.
  return run_bound(s.inst, u"DELETE FROM " + s.n.business + u" WHERE " + s.n.rowid + u" IN " + from +
                               vyr::common::db_kept_hidden_by_lineage(kept_names(s), s.a->text),
                   s.a);
}

int S_delete_saved_delta_rows(Save& s, const Text& table, const char16_t* column) {
  return run_bound(s.inst, u"DELETE FROM " + table + u" WHERE " + column + u" IN (" + Text(s.a->text) + u")", s.a);
}

using StatePairs = std::vector<std::pair<int64_t, int64_t>>;

// The (state, lineage name) pairs a query of the state tables reads, the saved
// lineage's markers bound where its text binds them, and the registration when asked.
int S_fetch_state_pairs(Save& s, const VYRWCHAR* sql, bool registration_bound, StatePairs* out) {
  DB_VYA vya;
  db_vya_init(s.inst, &vya);
  vya.bind_count = 3;
  vya.define_count = 2;
  int32_t registration = s.r->registration_id;
  LineageBinds lb;
  uint8_t got[2][100][kOraNumberBytes];
  int32_t st = db_vya_prepare_stmt(&vya, sql);
  if (st == 0 && registration_bound)
    st = db_vya_bind_by_name(&vya, ":registration_id", &registration, sizeof registration, SQLT_INT, nullptr, nullptr);
  if (st == 0) st = bind_lineage(&vya, s.a, &lb);
  for (int c = 0; st == 0 && c < 2; ++c)
    st = db_vya_define_by_pos(&vya, c + 1, got[c], kOraNumberBytes, SQLT_VNU, nullptr, nullptr, nullptr);
  if (st != 0) {
    const int rc = fail_with(s.inst, &vya);
    db_vya_free(&vya);
    return rc;
  }
  st = db_vya_execute_stmt(&vya, 100, kExecDefault);
  int64_t taken = 0;
  while (st == 0 || st == 1403) {
    const int64_t rows = db_vya_get_row_count(&vya) - taken;
    for (int64_t k = 0; k < rows; ++k) {
      int64_t state = 0, name = 0;
      db_oracle_number_to_int64(got[0][k], &state);
      db_oracle_number_to_int64(got[1][k], &name);
      out->emplace_back(state, name);
    }
    taken += rows;
    if (st == 1403 || rows < 100) break;
    st = db_vya_fetch(&vya, 100);
  }
  const int rc = st == 0 || st == 1403 ? 0 : fail_with(s.inst, &vya);
  db_vya_free(&vya);
  return rc;
}

// The head states of the versions off the saved lineage that modified the table.
int S_get_other_version_states(Save& s, std::vector<int64_t>* states, std::vector<int64_t>* names) {
  const Text admin = s.inst->admin_schema;
  SQL_STRING q;
  db_sql_string_init(&q);
  int rc = 0;
  for (const Text& line : {u"SELECT s.state_id,s.lineage_name " + Text(), u"FROM " + admin + u".states s, " + admin +
                               u".versions v, " + admin + u".mvtables_modified m ",
                           u"WHERE s.state_id = v.state_id AND " + Text(), u"s.state_id = m.state_id AND " + Text(),
                           u"m.registration_id = :registration_id AND " + Text(),
                           u"s.state_id NOT IN (" + Text(s.a->text) + u")"})
    if (rc == 0) rc = db_sql_string_append_list_w(&q, {line.c_str()});
  if (rc != 0) {
    db_sql_string_free(&q);
    return QO_OUT_OF_MEMORY;
  }
  StatePairs pairs;
  rc = S_fetch_state_pairs(s, q.text, true, &pairs);
  db_sql_string_free(&q);
  for (const auto& [state, name] : pairs) {
    states->push_back(state);
    names->push_back(name);
  }
  return rc;
}

// What another state reads of the table: the base columns and each version's state,
// under the alias v, its lineage written out.
int S_state_view(Save& s, int64_t state, int64_t lineage_name, const Text& lineage, Text* out) {
  std::vector<Text> columns = placed_columns(s);
  std::vector<const VYRWCHAR*> slots;
  for (const Text& c : columns) slots.push_back(c.c_str());
  DB_STATE_SELECT_TABLE entry{};
  entry.registration_id = s.r->registration_id;
  vyr::core::wcopy(entry.alias, DB_STATE_SELECT_ALIAS_LEN, u"v");
  vyr::core::wcopy(entry.rowid_column, DB_STATE_SELECT_ALIAS_LEN, s.n.rowid);
  entry.column_count = int16_t(slots.size());
  entry.columns = slots.data();
  DB_STATE_SELECT ss{};
  ss.filter_type = 2;
  ss.state_id = state;
  ss.lineage_name = lineage_name;
  ss.lineage_text = lineage.c_str();
  ss.source_only_text = lineage.c_str();
  ss.table_count = 1;
  ss.tables = &entry;
  OraVersionedRead read;
  VYRWCHAR* text = nullptr;
  const int rc = db_state_select_generate_sql(s.inst, &read, &ss, nullptr, s.n.business.c_str(), s.r->owner, 0, 0,
                                              &text, 0, nullptr);
  if (rc == 0 && text) *out = text;
  std::free(text);
  return rc;
}

// Every other version's current state keeps what it reads of the rows the save changes.
int S_keep_other_versions(Save& s) {
  const Text admin = s.inst->admin_schema;
  vyr::common::KeepOtherVersionsFace face;
  face.other_heads = [&s, &admin](StatePairs* heads) {
    const Text sql = vyr::common::db_kept_other_heads_sql(admin + u".states", admin + u".versions", s.a->text);
    return S_fetch_state_pairs(s, sql.c_str(), false, heads);
  };
  face.lineage_of = [&s](int64_t state, int64_t lineage_name, Text* out) {
    return vyr::common::db_state_lineage_written(s.inst, state, lineage_name, out);
  };
  face.view_of = [&s](int64_t state, int64_t lineage_name, const Text& lineage, Text* view) {
    return S_state_view(s, state, lineage_name, lineage, view);
  };
  face.run = [&s](const Text& sql) { return run_bound(s.inst, sql, s.a); };
  // A head's copies of LONG RAW rows took the placeholder: each value is copied from the
  // version the copy was made of, a base row's or an adds row's.
  if (s.long_raw_at >= 0)
    face.copied = [&s](int64_t head, const Text& view) {
      const Text column = s.columns[size_t(s.long_raw_at)].def.name, R = s.n.rowid;
      const Text kept = vyr::common::db_kept_copied_rows(kept_names(s), s.a->text);
      const Text copies = u" AND VYR_STATE_ID = " + vyr::common::db_decimal(head);
      if (int rc = S_copy_long_raw_values(s,
                                          u"SELECT b." + column + u",b." + R + u" FROM " + s.n.business + u" b WHERE b." +
                                              R + u" IN (SELECT v." + R + u" FROM " + view + kept +
                                              u" AND v.VYR_STATE_ID = 0)",
                                          s.n.adds, copies))
        return rc;
      return S_copy_long_raw_values(s,
                                    u"SELECT a." + column + u",a." + R + u" FROM " + s.n.adds + u" a WHERE (a." + R +
                                        u",a.VYR_STATE_ID) IN (SELECT v." + R + u",v.VYR_STATE_ID FROM " + view + kept +
                                        u" AND v.VYR_STATE_ID <> 0)",
                                    s.n.adds, copies);
    };
  return vyr::common::db_keep_other_versions(kept_names(s), s.a->text, face);
}

int S_repair_other_version_states(Save& s) {
  std::vector<int64_t> states, names;
  if (int rc = S_get_other_version_states(s, &states, &names)) return rc;
  int64_t recreated = 0;
  return S_repair_duplicate_rows(s.inst, s.r, s.n.business.c_str(), s.n.adds.c_str(), s.n.deletes.c_str(),
                                 states.data(), names.data(), int32_t(states.size()), &recreated);
}

// The shape ids of the base rows the lineage deleted and of its adds rows, in a feature
// log made for the clean-up after the save. `b` is the lineage record of the shape log
// (state-id form, suffix 3).
int S_log_deleted_feature_ids(Save& s, const DB_LINEAGE_SUBQUERY* b, const QO_LAYER* layer, DB_LOGFILE_INFO* log,
                              bool* made) {
  *made = false;
  int32_t descriptor = 0;
  if (int rc = db_open_shape_id_log(s.inst, s.r, s.n.adds.c_str(), log, &descriptor)) return rc;
  *made = true;
  int rc = db_log_states_shape_ids(s.inst, *log, descriptor, s.n.adds.c_str(), s.a->text, b, 0);
  const int closed = DB_log_close(s.inst, descriptor);
  if (rc == 0) rc = closed;
  if (rc != 0) return rc;
  const Text data = db_make_logfile_data_table_name(s.inst, *log);
  const bool own = db_log_without_data_id(*log);
  const Text S = layer->spatial_column, admin = s.inst->admin_schema;
  const bool bound = s.a->bind != 0;
  const Text hint = bound ? u"" : u"/*+ FIRST_ROWS */ ";
  Text sql = own ? u"INSERT INTO " + data + u" (vyr_row_id) SELECT " + hint + u"b." + S + u" "
                 : u"INSERT INTO " + data + u" (logfile_data_id,vyr_row_id) SELECT " + hint + u"DISTINCT :logfile_data_id,b." +
                       S + u" ";
  const Text in1 = bound ? Text(s.a->text)
                         : u"select /*+ CARDINALITY (t 1) */ t.column_value from table (CAST (:numtab1 as " + admin +
                               u".vyrnumtab)) t";
  const Text in2 = bound ? Text(s.a->text)
                         : u"select /*+ CARDINALITY (t 1) */ t.column_value from table (CAST (:numtab2 as " + admin +
                               u".vyrnumtab)) t";
  sql += bound ? u" FROM   " + s.n.business + u" b WHERE  b." + s.n.rowid + u" IN (SELECT DISTINCT VYR_DELETES_ROW_ID FROM   " +
                     s.n.deletes + u" WHERE  DELETED_AT IN (" + in1 + u")) AND b." + S + u" IS NOT NULL UNION "
               : u" FROM " + s.n.business + u" b WHERE b." + s.n.rowid + u" IN (SELECT DISTINCT VYR_DELETES_ROW_ID FROM " +
                     s.n.deletes + u" WHERE DELETED_AT IN (" + in1 + u")) AND b." + S + u" IS NOT NULL UNION ";
  sql += own ? u" SELECT a." + S + u" " : u" SELECT :logfile_data_id,a." + S + u" ";
  sql += bound ? u" FROM " + s.n.adds + u" a WHERE  VYR_STATE_ID IN (" + in2 + u") AND " + S + u" IS NOT NULL"
               : u" FROM " + s.n.adds + u" a WHERE VYR_STATE_ID IN (" + in2 + u") AND " + S + u" IS NOT NULL";
  DB_VYA vya;
  db_vya_init(s.inst, &vya);
  vya.bind_count = 3;
  LineageBinds lb;
  int32_t data_id = log->data_id;
  void* tabs[2] = {nullptr, nullptr};
  OCIType* tdo = nullptr;
  int32_t st = db_vya_prepare_stmt(&vya, sql.c_str());
  if (st == 0 && bound) st = bind_lineage(&vya, s.a, &lb);
  if (st == 0 && !bound) {
    std::vector<int64_t> ids;
    if (!db_table_op_parse_ids(s.a->text, &ids)) {
      db_vya_free(&vya);
      return QO_INVALID_PARAM_VALUE;
    }
    const std::string type = vyr::core::narrow(admin.c_str()) + ".VYRNUMTAB";
    st = db_type_get_tdo(s.inst, type.c_str(), &tdo);
    for (int t = 0; st == 0 && t < 2; ++t) {
      st = db_object_new(s.inst, OCI_TYPECODE_TABLE, tdo, &tabs[t]);
      for (int64_t id : ids) {
        OCINumber number;
        if (st == 0) st = db_number_from_int64(s.inst, id, 1, &number);
        if (st == 0) st = db_coll_append(s.inst, &number, static_cast<OCIColl*>(tabs[t]));
      }
      if (st == 0) st = db_vya_bind_object(&vya, t ? ":numtab2" : ":numtab1", tdo, &tabs[t], SQLT_NTY, nullptr);
    }
  }
  if (st == 0 && !own)
    st = db_vya_bind_by_name(&vya, ":logfile_data_id", &data_id, sizeof data_id, SQLT_INT, nullptr, nullptr);
  if (st == 0) st = db_vya_execute_stmt(&vya, 1, kExecDefault);
  if (st != 0) {
    fail_with(s.inst, &vya);
    MUB_print_vyrerr(s.inst->common.log, VYR_LOG_ERROR, "Error (%d) while adding base table rows to deleted feature logfile.",
                     s.inst->common.xerr.dbms_code);
    rc = QO_DB_IO_ERROR;
  }
  db_vya_free(&vya);
  for (void* t : tabs)
    if (t) db_object_free(s.inst, t);
  return rc;
}

}  // namespace base_save
}  // namespace
}  // namespace vyr::ora

using namespace vyr::ora;

extern "C" {

int DB_registered_table_save_to_base(DB_INSTANCE* inst, const DB_REGINFO* r, int64_t, int32_t,
                                     const DB_LINEAGE_SUBQUERY* a, const VYRWCHAR*, int32_t) {
  using namespace base_save;
  if (!inst || !r || !a || !a->text) return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    // One commit, the caller's: the logs' steps and the repair's delete entries leave
    // their work to it, or a later failure would leave the base changed and the
    // lineage's delta rows still applying.
    OraCommitHold hold(inst);
    // An ST_Raster column's values move with their rows, their triggers keeping the raster
    // data; a block-table column's ids move as numbers, its rasters logged first and those
    // no row names afterwards removed (the raster code's). An XML column's ids move as
    // numbers; the documents no row holds afterwards go with the save.
    Save s{inst, r, a, {}, {}, {}, {}, {}, {}, {}};
    bool block_rasters = false;
    if (r->object_flags & DB_REG_RASTER) {
      bool in_values = false;
      if (int rc = db_raster_kept_in_values(inst, *r, &in_values, &s.raster_column)) return rc;
      block_rasters = !in_values;
      if (block_rasters && !(inst->raster_log_lineage && inst->raster_delete_logged)) return QO_OPERATION_NOT_AVAILABLE;
    }
    if (int rc = db_delta_names_of(r, &s.n)) return rc;
    if (int rc = describe_base(inst, s.n.business, s.n.rowid, &s.columns)) return rc;
    QO_LAYER* layer = nullptr;
    bool binary = false;
    if (r->object_flags & DB_REG_LAYER) {
      if (int rc = DB_layer_get_info_by_table_name(inst, nullptr, s.n.business.c_str(), nullptr, r->owner, &layer)) {
        db_rollback_work(inst);
        return rc;
      }
      s.layer = layer;
      s.storage = layer ? db_storage_kind_of(layer->eflags) : 0;
      // Shapes kept in the table's own values leave no shapes of their own behind.
      binary = layer != nullptr && s.storage != kStorageStGeometry && s.storage != kStorageSdoGeometry;
    }
    // Plain columns, a layer's own shape column and an ST_Raster column are written back:
    // anything else the row copy would refuse is refused before a row changes.
    for (size_t i = 0; i < s.columns.size(); ++i) {
      if (native_shape(s.columns[i], s.layer, s.storage) && s.shape_at < 0) {
        s.shape_at = int32_t(i);
        continue;
      }
      if (s.raster_at < 0 && !s.raster_column.empty() && s.columns[i].fetch.oracle_type == SQLT_NTY &&
          same_name(s.columns[i].def.name, s.raster_column)) {
        s.raster_at = int32_t(i);
        continue;
      }
      if (long_raw(s.columns[i]) && s.long_raw_at < 0) {
        s.long_raw_at = int32_t(i);
        continue;
      }
      if (kept_in_dbms(s.columns[i])) continue;
      if (!plain(s.columns[i])) return not_copied(inst, s.columns[i]);
    }
    DB_LOGFILE_INFO features{}, rasters{};
    bool logged = false, rasters_logged = false;
    const auto failed = [&](int rc, const char* message) {
      if (message) MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, message, rc);
      db_rollback_work(inst);
      hold.release();
      if (logged) db_log_delete_keeping_error(inst, features.name);
      if (rasters_logged) db_log_delete_keeping_error(inst, rasters.name);
      return rc;
    };
    if (binary) {
      // The shape log's lineage record: the saved state's lineage with the markers of
      // suffix 3, as the lineage builder writes it.
      DB_LINEAGE_SUBQUERY b{};
      b.identifier = '3';
      b.bind = a->bind;
      DB_STATE_INFO state{};
      state.state_id = a->high_id;
      state.lineage_name = a->lineage_name;
      if (a->bind) {
        if (int rc = DB_state_lineage_subquery(inst, &state, &b)) return failed(rc, nullptr);
      }
      const int rc = S_log_deleted_feature_ids(s, a->bind ? &b : nullptr, layer, &features, &logged);
      std::free(b.text);
      if (rc != 0) {
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                         "DB_registered_table_make_state_base: \n\tError adding base table rows to layer logfile.\n");
        return failed(rc, nullptr);
      }
    }
    // The rasters of the base rows the lineage deleted and of its adds rows. The log's
    // fill binds nothing: a bound lineage is written out with its values.
    if (block_rasters) {
      Text lineage = a->text;
      if (a->bind) {
        DB_STATE_INFO head{};
        head.state_id = a->high_id;
        head.lineage_name = a->lineage_name;
        VYRWCHAR* text = nullptr;
        const int rc = DB_state_lineage_string(inst, &head, nullptr, 0, &text, 0, 0, 0);
        lineage = text ? Text(text) : Text();
        std::free(text);
        if (rc) return failed(rc, nullptr);
      }
      const int rc = inst->raster_log_lineage(inst, r, s.n.adds.c_str(), s.n.deletes.c_str(), lineage.c_str(),
                                              lineage.c_str(), &rasters);
      rasters_logged = rasters.name[0] != 0;
      if (rc != 0) {
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                         "DB_registered_table_make_state_base: \n\tError adding base table rows to raster logfile.\n");
        return failed(rc, nullptr);
      }
    }
    if (int rc = S_keep_other_versions(s))
      return failed(rc, "DB_registered_table_save_to_base: Error keeping other versions' rows, rc = %d\n\n");
    if (int rc = S_save_deletes_to_base(s))
      return failed(rc, "DB_registered_table_save_to_base: Error writing deletes to base table, rc = %d\n\n");
    if (int rc = S_save_inserts_to_base(s, 1))
      return failed(rc, "DB_registered_table_save_to_base: Error writing inserts to base table, rc = %d\n\n");
    if (int rc = S_save_updates_to_base(s))
      return failed(rc, "DB_registered_table_save_to_base: Error writing updates to base table, rc = %d\n\n");
    if (int rc = S_save_inserts_to_base(s, 2))
      return failed(rc, "DB_registered_table_save_to_base: Error writing missing update rows to base table, rc = %d\n\n");
    if (int rc = S_repair_other_version_states(s))
      return failed(rc, "DB_registered_table_save_to_base: Error creating missing deletes entries, rc = %d\n\n");
    if (int rc = S_delete_saved_delta_rows(s, s.n.adds, u"VYR_STATE_ID"))
      return failed(rc, "DB_registered_table_save_to_base: Error deleting from adds table, rc = %d\n\n");
    if (int rc = S_delete_saved_delta_rows(s, s.n.deletes, u"DELETED_AT"))
      return failed(rc, "DB_registered_table_save_to_base: Error deleting from deletes table, rc = %d\n\n");
    if (r->object_flags & DB_REG_XML)
      if (int rc = db_xml_delete_orphan_docs(inst, *r, false))
        return failed(rc, "DB_registered_table_save_to_base: Error deleting orphan XML documents, rc = %d\n\n");
    // The first failure of the shape and raster removals is the save's; the logs'
    // deletions keep it.
    int rc = 0;
    if (logged) {
      rc = db_layer_delete_orphan_shapes(inst, *layer, r->registration_id, &features, false);
      db_log_delete_keeping_error(inst, features.name);
    }
    if (rasters_logged) {
      const int gone = inst->raster_delete_logged(inst, r, &rasters, 0);
      if (rc == 0) rc = gone;
      db_log_delete_keeping_error(inst, rasters.name);
    }
    return rc;
  } catch (const std::bad_alloc&) {
    db_rollback_work(inst);
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
