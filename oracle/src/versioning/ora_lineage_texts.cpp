// The lineage selections other statements embed after "IN (": a state's lineage, the
// part of one lineage another state does not share, the shared past of two states, a
// lineage from a start state, and lists of ids. The cut of two lineages and the list
// threshold are common's; a long list of ids goes into a log file of its own; the texts, hints and bind names are Oracle's. With
// VYRPRETTYSQL set every line of a text ends with a line feed.
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "logfile/ora_log.h"
#include "stream/ora_lineage_sql.h"
#include "versioning/ora_states.h"
#include "vyr/backend/logfile.h"
#include "vyr/backend/state_tree.h"
#include "vyr/backend/version_sql.h"
#include "vyr/common/lineage_ids.h"
#include "vyr/common/lineage_list.h"
#include "vyr/common/log_files.h"
#include "vyr/common/sql_string.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {

namespace {

using Lines = OraLineageLines;

std::u16string num(int64_t v) { return ora_lineage_number(v); }
std::u16string from_line(DB_INSTANCE* inst) { return ora_lineage_from(inst); }
int take(const Lines& l, VYRWCHAR** out) { return l.take(out); }

}  // namespace

OraLineageLines db_bound_part_lines(DB_INSTANCE* inst, int32_t part) {
  Lines l;
  l.line(u"SELECT  /*+  */ l.lineage_id ").line(from_line(inst));
  if (part == kBoundDifferencePart)
    l.line(u"WHERE l.lineage_name = :diff_lineage_name AND ")
        .line(u"l.lineage_id <= :diff_state_id AND ")
        .line(u"l.lineage_id > :diff_common_ancestor");
  else if (part == kBoundSourcePart)
    l.line(u"WHERE l.lineage_name = :source_lineage_name AND ")
        .line(u"l.lineage_id <= :source_state_id AND ")
        .line(u"l.lineage_id > :source_common_ancestor");
  else
    l.line(u"WHERE l.lineage_name = :source_lineage_name AND ").line(u"l.lineage_id <= :source_common_ancestor");
  return l;
}

}  // namespace vyr::ora

using namespace vyr::ora;

extern "C" {

int DB_state_sublineage_string(DB_INSTANCE* inst, const DB_STATE_INFO* a, const DB_STATE_INFO* b, void*, int32_t,
                               int64_t* common_ancestor, VYRWCHAR** text, int32_t, int32_t kind) {
  if (!inst || !a || !b || !text) return QO_INVALID_POINTER;
  *text = nullptr;
  try {
    vyr::common::LineageCut cut;
    if (int rc = vyr::common::db_lineage_cut(a, b, &cut)) return rc;
    if (cut.on_b) return 0;
    Lines l;
    if (kind == 1) {
      l.line(u"SELECT  /*+  */ l.lineage_id ").line(from_line(inst));
      l.line(u"WHERE l.lineage_name = " + num(a->lineage_name) + u" AND ")
          .line(u"l.lineage_id <= " + num(a->state_id) + u" AND ")
          .line(u"l.lineage_id > " + num(cut.common));
    } else {
      l = db_bound_part_lines(inst, kind == 2 ? kBoundDifferencePart : kBoundSourcePart);
    }
    if (common_ancestor) *common_ancestor = cut.common;
    (kind == 2 ? inst->diff_common_ancestor : inst->source_common_ancestor) = cut.common;
    return take(l, text);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_state_past_sublineage_string(DB_INSTANCE* inst, const DB_STATE_INFO* a, const DB_STATE_INFO* b, void*,
                                    int32_t, int64_t*, VYRWCHAR** text) {
  if (!inst || !a || !b || !text) return QO_INVALID_POINTER;
  *text = nullptr;
  try {
    vyr::common::LineageCut cut;
    if (int rc = vyr::common::db_lineage_cut(a, b, &cut)) return rc;
    // On b's lineage with nothing shared but the base state: no past of its own.
    if (cut.on_b && cut.common == 0) return 0;
    Lines l;
    l.line(u"SELECT  /*+  */ l.lineage_id ")
        .line(from_line(inst))
        .line(u"WHERE l.lineage_name = " + num(a->lineage_name) + u" AND ")
        .line(u"l.lineage_id <= " + num(cut.common));
    return take(l, text);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_state_partial_lineage_string(DB_INSTANCE* inst, const DB_STATE_INFO* state, int64_t start_id, void*,
                                    VYRWCHAR** text) {
  if (!inst || !state || !text) return QO_INVALID_POINTER;
  *text = nullptr;
  try {
    bool held = false;
    if (int rc = vyr::common::db_lineage_holds(*state, start_id, &held)) return rc;
    if (!held) return QO_STATE_NOT_IN_LINEAGE;
    Lines l;
    l.line(u"SELECT /*+  */ l.lineage_id ")
        .line(from_line(inst))
        .line(u"WHERE l.lineage_name = " + num(state->lineage_name) + u" AND ")
        .line(u"l.lineage_id <= " + num(state->state_id) + u" AND ")
        .line(u"l.lineage_id >= " + num(start_id));
    return take(l, text);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"

namespace vyr::ora {

namespace {

// A long list in a log file of its own, which the text's free deletes: a text stays
// good until it is freed, whatever list texts come after it.
int list_by_log_file(DB_INSTANCE* inst, const int64_t* ids, int32_t count, VYRWCHAR** text) {
  OraVersioning* v = db_versioning(inst);
  if (!v) return QO_OUT_OF_MEMORY;
  DB_LOGFILE_INFO info{};
  if (int rc = DB_log_make_name(inst, info.name); rc != 0) return rc;
  info.flags = DB_LOG_ROWID | DB_LOG_DELETE_BY_ID;
  info.registration_id = -1;
  info.reginfo.registration_id = -1;
  vyr::core::wcopy(info.reginfo.rowid_column, DB_REGINFO_NAME_LEN, u"VYR_STATE_ID");
  int32_t fd = 0;
  if (int rc = DB_log_open(inst, &info, 1, &fd); rc != 0) return rc;
  int rc = DB_log_add_id_list(inst, fd, ids, count);
  const int closed = DB_log_close(inst, fd);
  if (rc == 0) rc = closed;
  if (rc != 0) {
    DB_log_delete(inst, info.name);
    return rc;
  }
  const std::u16string table = db_make_logfile_data_table_name(inst, info);
  const size_t dot = table.rfind(u'.');
  const std::u16string hint = dot == std::u16string::npos ? table : table.substr(dot + 1);
  Lines l;
  l.line(u"SELECT /*+ USE_HASH (" + hint + u") */ DISTINCT vyr_row_id ").line(u"FROM " + table);
  if (!vyr::common::db_log_in_own_table(info) || info.pool_table > 0)
    l.line(u" WHERE " + table + u".logfile_data_id = " + num(info.data_id));
  if ((rc = take(l, text)) != 0) {
    DB_log_delete(inst, info.name);
    return rc;
  }
  v->list_logs.emplace_back(*text, info.name);
  return 0;
}

}  // namespace

}  // namespace vyr::ora

extern "C" {

int DB_state_list_string(DB_INSTANCE* inst, const int64_t* ids, int32_t count, void* formatter, VYRWCHAR** text) {
  if (!inst || !text || count < 0 || (count > 0 && !ids)) return QO_INVALID_POINTER;
  *text = nullptr;
  try {
    if (!vyr::common::db_state_list_uses_log_file(ids, count))
      return vyr::common::db_state_ids_text(ids, count, formatter, text);
    return list_by_log_file(inst, ids, count, text);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_state_list_string_free(DB_INSTANCE* inst, VYRWCHAR* text) {
  if (!inst) {
    std::free(text);
    return QO_INVALID_POINTER;
  }
  int rc = 0;
  if (text && inst->versioning) {
    auto& logs = inst->versioning->list_logs;
    for (auto it = logs.begin(); it != logs.end(); ++it)
      if (it->first == text) {
        rc = DB_log_delete(inst, it->second.c_str());
        logs.erase(it);
        break;
      }
  }
  std::free(text);
  return rc;
}

}  // extern "C"
