// Plug-in streams: loading a plug-in library from the installation, binding its entry
// points, the in-process connection whose requests a thread of this server answers,
// and the calls that hand rows to and take rows from the plug-in.
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <vyr/backend_api.h>
#include <vyr/chan/channel.h>
#include <vyr/chan/shape_records.h>
#include <vyr/common/subprograms.h>
#include <vyr/core/errlog.h>
#include <vyr/core/wstring.h>
#include <vyr/errors.h>
#include <vyr/shape/errors.h>
#include <vyr/shape/feature.h>
#include <vyr/shape/shape.h>

#include "core/svr_top.h"
#include "plugin/svr_plugin.h"
#include "query/svr_query.h"

namespace {

const char* const kEntryNames[SVR_PLUGIN_ENTRY_COUNT] = {
    "SSA_init", "SSA_describe", "SSA_exec", "SSA_fetch", "SSA_close", "SSA_free_description", "SSA_get_last_error"};

// The folders of the installation a plug-in may come from, in the order they are tried.
const char* const kPluginFolders[] = {"/bin/", "/", "/ssa/"};

// Shape flags of a fetched row's column.
constexpr int32_t kFlagHeights = 0x10000;
constexpr int32_t kFlagMeasures = 0x80000;
constexpr int32_t kFlagAnnotation = 0x200000;
constexpr int32_t kFlagCad = 0x400000;
constexpr int32_t kFlagOtherReference = 0x10000000;

void plugin_stream_error(SVR_STREAM* s, int32_t code, int32_t second, const std::string& message,
                      const std::string& text = std::string()) {
  s->xerr.code = code;
  s->xerr.dbms_code = second;
  MUB_wstrfromUTF8(s->xerr.message, DB_XERR_MSG_LEN, message.c_str(), -1);
  MUB_wstrfromUTF8(s->xerr.text, DB_XERR_TEXT_LEN, text.c_str(), -1);
}

// A plug-in is named by its file name alone: a separator, a leading dot or a character
// outside letters, digits, '_', '-' and '.' would let a client load any shared object
// into a server that holds the user's session.
bool plugin_plain_name(const char* name) {
  if (!name[0] || name[0] == '.') return false;
  for (const char* p = name; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (!std::isalnum(c) && c != '_' && c != '-' && c != '.') return false;
  }
  return true;
}

bool plugin_ends_with_nocase(const std::string& s, const char* tail) {
  size_t n = std::strlen(tail);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != tail[i]) return false;
  return true;
}

// "myplug.DLL", "myplug.so", "myplug.sl" and "myplug" all name myplug.so.
std::string plugin_file_name(const char* name) {
  std::string n = name;
  for (const char* ext : {".dll", ".so", ".sl"}) {
    if (plugin_ends_with_nocase(n, ext)) {
      n.resize(n.size() - std::strlen(ext));
      break;
    }
  }
  return n + ".so";
}

// The library's path when it lies inside the folder (links resolved), else empty.
std::string plugin_contained_path(const std::string& folder, const std::string& file) {
  char real_folder[PATH_MAX], real_file[PATH_MAX];
  if (!realpath(folder.c_str(), real_folder)) return std::string();
  std::string candidate = folder + file;
  if (!realpath(candidate.c_str(), real_file)) return std::string();
  std::string f = real_folder;
  if (f.back() != '/') f += '/';
  return std::strncmp(real_file, f.c_str(), f.size()) == 0 ? std::string(real_file) : std::string();
}

void plugin_error_text(SVR_STREAM* s, std::string* text) {
  SVR_PLUGIN* p = s->plugin;
  if (!p || !p->entries || !p->entries->get_last_error) return;
  VYRWCHAR* buf = static_cast<VYRWCHAR*>(std::calloc(SSA_ERROR_TEXT_LEN + 1, sizeof(VYRWCHAR)));
  if (!buf) return;
  p->entries->get_last_error(buf);
  buf[SSA_ERROR_TEXT_LEN] = 0;
  char narrow[DB_XERR_TEXT_LEN];
  if (MUB_wstrtoUTF8(narrow, sizeof narrow, buf, -1) == 0 || narrow[0]) *text = narrow;
  std::free(buf);
}

// A plug-in call failed: the stream's error carries the plug-in's text and result.
int32_t plugin_call_failed(SVR_STREAM* s, const char* entry, int32_t result) {
  std::string text;
  plugin_error_text(s, &text);
  plugin_stream_error(s, QO_PLUGIN_FAILED, result,
                      std::string("Error while calling ") + entry + "() function in " + s->plugin->name + ".", text);
  return QO_PLUGIN_FAILED;
}

// ---- the in-process connection and its thread -------------------------------------

void* plugin_thread_main(void* arg) {
  SVR_HANDLE* t = static_cast<SVR_HANDLE*>(arg);
  for (;;) {
    int32_t code = 0;
    if (request_read_code(t, &code) != 0) break;
    if (code < 0 || code >= SVR_REQUEST_COUNT) {
      MUB_print_vyrerr(t->errlog, VYR_LOG_ERROR,
                       "Unrecognized command code %d!  Probable client-server mismatch.\n", code);
      break;
    }
    if (t->pinfo) t->pinfo->opcount++;
    if (code == SVR_REQ_DISCONNECT) break;
    t->request_code = code;
    int32_t rc = top_request_handler(code)(t, code);
    std::fflush(stderr);
    std::fflush(stdout);
    if (rc == QO_NET_FAILURE) break;
  }
  stream_free_all(t);
  return nullptr;
}

// The thread's record: the parent's connection, its instance and shared state, with a
// channel and a stream list of its own.
SVR_HANDLE* plugin_thread_record_make(SVR_HANDLE* parent, VYR_CHANNEL* channel) {
  SVR_HANDLE* t = static_cast<SVR_HANDLE*>(std::malloc(sizeof(SVR_HANDLE)));
  if (!t) return nullptr;
  std::memcpy(t, parent, sizeof(SVR_HANDLE));
  t->channel = channel;
  t->streams = nullptr;
  t->stream_count = 0;
  t->next_stream_id = 1;
  t->buffer_pool = nullptr;
  t->next = nullptr;
  t->on_process_list = 0;
  t->embedded = 1;
  t->user_trans_open = 0;
  t->state_records = nullptr;
  t->modified_tables = nullptr;
  t->modified_state_id = 0;
  vyr_xerr_clear(&t->last_xerr);
  // The parent's own process information is shared, not copied.
  if (parent->pinfo == &parent->own_pinfo) t->pinfo = &parent->own_pinfo;
  return t;
}

void plugin_connection_free(SVR_PLUGIN* p) {
  if (p->connection) {
    // The plug-in's side goes first: the thread's next read fails and it ends.
    if (p->connection->channel) CH_destroy(p->connection->channel);
    p->connection->channel = nullptr;
  }
  if (p->thread_running) {
    pthread_join(p->thread, nullptr);
    p->thread_running = 0;
  }
  if (p->thread_record) {
    if (p->thread_record->channel) CH_destroy(p->thread_record->channel);
    std::free(p->thread_record);
    p->thread_record = nullptr;
  }
  if (p->connection) {
    if (p->connection->chanlsys) CH_chanlsys_release(p->connection->chanlsys);
    std::free(p->connection);
    p->connection = nullptr;
  }
}

int32_t plugin_connection_start(SVR_HANDLE* h, SVR_STREAM* s) {
  SVR_PLUGIN* p = s->plugin;
  SSA_CONNECTION* c = static_cast<SSA_CONNECTION*>(std::calloc(1, sizeof(SSA_CONNECTION)));
  if (!c) return QO_OUT_OF_MEMORY;
  p->connection = c;
  c->xerr = &s->xerr;
  c->release = h->release;
  c->maxblobsize = h->maxblobsize;
  VYR_CHANNEL* server_side = nullptr;
  if (CH_chanlsys_create(&c->chanlsys) != 0 || CH_create(CH_KIND_MEMORY, -1, &c->channel) != 0 ||
      CH_create(CH_KIND_MEMORY, -1, &server_side) != 0) {
    if (server_side) CH_destroy(server_side);
    plugin_connection_free(p);
    return QO_NET_FAILURE;
  }
  CH_set_release(server_side, h->release.release);
  CH_set_client_or_server(server_side, CH_SIDE_SERVER);
  svr_channel_converter_set(server_side);
  CH_set_client_or_server(c->channel, CH_SIDE_CLIENT);
  CH_set_release(c->channel, h->release.release);
  if (CH_CMEM_readjust_chanlsys(server_side, c->chanlsys) != 0 ||
      CH_CMEM_readjust_chanlsys(c->channel, c->chanlsys) != 0) {
    CH_destroy(server_side);
    plugin_connection_free(p);
    return QO_NET_FAILURE;
  }
  p->thread_record = plugin_thread_record_make(h, server_side);
  if (!p->thread_record) {
    CH_destroy(server_side);
    plugin_connection_free(p);
    return QO_OUT_OF_MEMORY;
  }
  p->thread_record->client_release = h->release.release;
  if (pthread_create(&p->thread, nullptr, plugin_thread_main, p->thread_record) != 0) {
    plugin_connection_free(p);
    return QO_FAILURE;
  }
  p->thread_running = 1;
  return 0;
}

// The settings record SSA_init is handed.
SSA_SETTINGS plugin_settings_of(SVR_HANDLE* h, SVR_STREAM* s) {
  SSA_SETTINGS st;
  std::memset(&st, 0, sizeof st);
  st.options = h->options;
  st.auto_log_id = s->auto_log_id;
  SVR_QUERY* q = s->query;
  st.auto_log_only = q ? q->auto_log_only : 0;
  st.row_locking = s->row_locking;
  st.filters = q ? q->filters : nullptr;
  st.filter_count = q ? q->filter_count : 0;
  st.buffered_insert = s->buffered_insert;
  st.state_id = s->state_id;
  st.diff_state_id = s->diff_state_id;
  st.invalid_shape_mode = s->invalidshape_mode;
  return st;
}

// The plug-in's columns become the stream's (copied: the plug-in's own go back to it).
int32_t plugin_take_description(SVR_STREAM* s) {
  SVR_PLUGIN* p = s->plugin;
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  int32_t rc = p->entries->describe(p->context, p->connection, &count, &defs);
  if (rc != 0) return plugin_call_failed(s, "SSA_describe", rc);
  if (count < 0 || (count > 0 && !defs)) {
    if (defs) p->entries->free_description(defs);
    return plugin_call_failed(s, "SSA_describe", QO_FAILURE);
  }
  DB_COLUMN_DEF* copy = nullptr;
  if (count > 0) {
    copy = static_cast<DB_COLUMN_DEF*>(std::malloc(sizeof(DB_COLUMN_DEF) * size_t(count)));
    if (copy) std::memcpy(copy, defs, sizeof(DB_COLUMN_DEF) * size_t(count));
  }
  if (defs) p->entries->free_description(defs);
  if (count > 0 && !copy) return QO_OUT_OF_MEMORY;
  rc = stream_query_columns_set(s, count, copy);
  if (rc != 0) return rc;
  p->columns_are_plugins = 1;
  std::free(p->row_flags);
  p->row_flags = static_cast<int32_t*>(std::calloc(size_t(count) + 1, sizeof(int32_t)));
  return p->row_flags ? 0 : QO_OUT_OF_MEMORY;
}

// A shape of a fetched row goes into transfer form, in the stream's reference.
int32_t plugin_fetched_shape(SVR_STREAM* s, int16_t column, COMPRESSED_FEATURE* f) {
  SVR_PLUGIN* p = s->plugin;
  int32_t flags = 0;
  if (f->zs) flags |= kFlagHeights;
  if (f->ms) flags |= kFlagMeasures;
  if (f->anno) flags |= kFlagAnnotation;
  if (f->cad) flags |= kFlagCad;
  if (!f->data || f->data_size == 0) {
    int32_t rc = MUB_allocate_for_compression(f, f->numofpts, flags);
    if (rc == 0) rc = MUB_feature_compress(f, flags);
    if (rc != 0) return rc == QO_CORE_OUT_OF_MEMORY ? QO_OUT_OF_MEMORY : MUB_map_shape_error_to_vyr(rc);
  }
  int32_t row_flags = flags & (kFlagAnnotation | kFlagCad);
  if (f->coordref && p->coordref && !KxCoordRefIsEqual(f->coordref, p->coordref)) {
    row_flags |= kFlagOtherReference;
    KxCoordRefDuplicate(f->coordref, p->coordref);
  }
  f->coordref = p->coordref;
  if (p->row_flags) p->row_flags[column] = row_flags;
  return 0;
}

}  // namespace

// ---- the stream's record ----------------------------------------------------------

SVR_PLUGIN* stream_plugin(SVR_STREAM* s) {
  if (!s->plugin) s->plugin = static_cast<SVR_PLUGIN*>(std::calloc(1, sizeof(SVR_PLUGIN)));
  return s->plugin;
}

bool stream_plugin_active(const SVR_STREAM* s) { return s->plugin && s->plugin->active && s->plugin->library; }

int32_t plugin_load(SVR_STREAM* s, const VYRWCHAR* wide_name) {
  SVR_PLUGIN* p = stream_plugin(s);
  if (!p) return QO_OUT_OF_MEMORY;
  char name[512];
  int32_t rc = MUB_wstrtoUTF8(name, sizeof name, wide_name, -1);
  if (rc != 0 && rc != QO_ICU_CAPACITY) return QO_OUT_OF_MEMORY;
  if (rc == QO_ICU_CAPACITY || !plugin_plain_name(name)) {
    p->active = 0;
    plugin_stream_error(s, QO_PLUGIN_MISSING, 0, "The plug-in library must be named by its file name alone.");
    return QO_PLUGIN_MISSING;
  }
  std::string file = plugin_file_name(name);
  char home[SVR_PATH_LEN * 3];
  MUB_wstrtoUTF8(home, sizeof home, s->server->home, -1);
  std::string last_error = "not found";
  for (const char* folder : kPluginFolders) {
    std::string dir = std::string(home) + folder;
    std::string path = plugin_contained_path(dir, file);
    if (path.empty()) continue;
    void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
      const char* e = dlerror();
      last_error = e ? e : "cannot load";
      continue;
    }
    p->library = lib;
    break;
  }
  if (!p->library) {
    p->active = 0;
    plugin_stream_error(s, QO_PLUGIN_MISSING, 0, last_error);
    return QO_PLUGIN_MISSING;
  }
  p->active = 1;
  std::snprintf(p->name, sizeof p->name, "%s", file.c_str());
  rc = KxCoordRefCreate(&p->coordref);
  if (rc != 0) {
    plugin_unload(s);
    return rc == QO_CORE_OUT_OF_MEMORY ? QO_OUT_OF_MEMORY : MUB_map_shape_error_to_vyr(rc);
  }
  return 0;
}

int32_t plugin_bind_entry_points(SVR_STREAM* s, int32_t count, const char* const* names) {
  SVR_PLUGIN* p = s->plugin;
  if (!p || !p->library) return QO_PLUGIN_MISSING;
  std::free(p->entries);
  p->entries = static_cast<SVR_PLUGIN_ENTRIES*>(std::calloc(1, sizeof(SVR_PLUGIN_ENTRIES)));
  if (!p->entries) return QO_OUT_OF_MEMORY;
  void** slots = reinterpret_cast<void**>(p->entries);
  for (int32_t i = 0; i < count && i < SVR_PLUGIN_ENTRY_COUNT; ++i) {
    slots[i] = dlsym(p->library, names[i]);
    if (!slots[i]) {
      MUB_print_vyrerr(s->server->errlog, VYR_LOG_ERROR, "Error loading %s function in %s\n", names[i], p->name);
      plugin_stream_error(s, QO_PLUGIN_MISSING, 0, std::string("Error loading ") + names[i] + " function in " + p->name);
      return QO_PLUGIN_MISSING;
    }
  }
  return 0;
}

int32_t plugin_unload(SVR_STREAM* s) {
  SVR_PLUGIN* p = s->plugin;
  if (!p) return 0;
  int32_t rc = 0;
  plugin_connection_free(p);
  if (p->library) {
    p->active = 0;
    KxCoordRefFree(p->coordref);
    p->coordref = nullptr;
    std::free(p->entries);
    p->entries = nullptr;
    p->name[0] = 0;
    if (dlclose(p->library) != 0) {
      const char* e = dlerror();
      plugin_stream_error(s, QO_FAILURE, 0, e ? e : "cannot unload the plug-in library");
      rc = QO_FAILURE;
    }
  }
  p->library = nullptr;
  p->context = 0;
  return rc;
}

int32_t plugin_stream_init(SVR_HANDLE* h, SVR_STREAM* s, const DB_INPUT_DESC* descs, void** values,
                           const VYRWCHAR* name, int32_t count, KxCoordRef* coordref) {
  // Shape inputs: their reference from the client, then the shape in its arrays.
  int32_t rc = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (descs[i].type != DB_CT_SHAPE) continue;
    COMPRESSED_FEATURE* f = static_cast<COMPRESSED_FEATURE*>(values[i]);
    int32_t step = 0;
    if (!f->coordref && KxCoordRefCreate(&f->coordref) != 0) step = QO_OUT_OF_MEMORY;
    if (step == 0 && CH_read_coordref(h->channel, f->coordref, 1024) != 0) step = QO_NET_FAILURE;
    if (step == 0) step = MUB_rebuild_transmitted_coordsys(f->coordref);
    if (step == 0) step = MUB_feature_uncompress(0, f, nullptr);
    if (step == QO_CORE_OUT_OF_MEMORY) step = QO_OUT_OF_MEMORY;
    if (step == QO_NET_FAILURE) return QO_NET_FAILURE;
    send_return_code(h, step);
    if (rc == 0) rc = step;
  }
  if (rc != 0) return rc;

  SVR_PLUGIN* p = stream_plugin(s);
  if (!p) return QO_OUT_OF_MEMORY;
  char wanted[512];
  MUB_wstrtoUTF8(wanted, sizeof wanted, name, -1);
  const std::string wanted_file = plugin_plain_name(wanted) ? plugin_file_name(wanted) : std::string();
  if (p->library && strcasecmp(p->name, wanted_file.c_str()) != 0) plugin_unload(s);
  if (!p->library) {
    if ((rc = plugin_load(s, name)) != 0) return rc;
    if ((rc = plugin_bind_entry_points(s, SVR_PLUGIN_ENTRY_COUNT, kEntryNames)) != 0) {
      plugin_unload(s);
      return rc;
    }
  } else {
    p->active = 1;
  }
  if (!p->connection && (rc = plugin_connection_start(h, s)) != 0) {
    plugin_unload(s);
    return rc;
  }
  SVR_QUERY* q = stream_query(s);
  if (!q) return QO_OUT_OF_MEMORY;
  SSA_SETTINGS settings = plugin_settings_of(h, s);
  rc = p->entries->init(&p->context, p->connection, count, descs, values, q->column_count, q->columns, &settings,
                        coordref ? coordref : p->coordref);
  if (rc != 0) {
    rc = plugin_call_failed(s, "SSA_init", rc);
    plugin_unload(s);
    return rc;
  }
  p->draining = p->end_sent = 0;
  if (q->column_count == 0) {
    rc = plugin_take_description(s);
    if (rc != 0) return rc;
  }
  return 0;
}

int32_t plugin_exec(SVR_STREAM* s, int32_t mode, void** values, int16_t* indicators) {
  SVR_PLUGIN* p = s->plugin;
  SVR_QUERY* q = s->query;
  if (!stream_plugin_active(s)) return QO_PLUGIN_MISSING;
  if (mode == SSA_EXEC_ROW && (p->columns_are_plugins || p->kind == SSA_KIND_INSERT) && q) {
    for (int16_t i = 0; i < q->column_count; ++i) {
      if (q->columns[i].type != DB_CT_SHAPE || indicators[i] == 1 || !values[i]) continue;
      int32_t rc = MUB_feature_uncompress(1, static_cast<COMPRESSED_FEATURE*>(values[i]), nullptr);
      if (rc != 0) return rc == QO_CORE_OUT_OF_MEMORY ? QO_OUT_OF_MEMORY : MUB_map_shape_error_to_vyr(rc);
    }
  }
  int32_t rc = p->entries->exec(p->context, p->connection, values, indicators, mode);
  if (rc == 0 || rc == QO_NO_MORE_ROWS) return rc;
  return plugin_call_failed(s, "SSA_exec", rc);
}

int32_t plugin_fetch(SVR_STREAM* s, void** values, int16_t* indicators) {
  SVR_PLUGIN* p = s->plugin;
  SVR_QUERY* q = s->query;
  if (!stream_plugin_active(s)) return QO_PLUGIN_MISSING;
  int32_t rc = p->entries->fetch(p->context, p->connection, values, indicators);
  if (rc == QO_NO_MORE_ROWS) return rc;
  if (rc != 0) return plugin_call_failed(s, "SSA_fetch", rc);
  for (int16_t i = 0; q && i < q->column_count; ++i) {
    if (q->columns[i].type != DB_CT_SHAPE || indicators[i] == 1 || !values[i]) continue;
    rc = plugin_fetched_shape(s, i, static_cast<COMPRESSED_FEATURE*>(values[i]));
    if (rc != 0) return rc;
  }
  return 0;
}

int32_t plugin_query_execute(SVR_STREAM* s) {
  SVR_PLUGIN* p = s->plugin;
  SVR_QUERY* q = s->query;
  p->draining = 1;  // the rows come from the plug-in alone
  p->end_sent = 1;
  return plugin_exec(s, SSA_EXEC_ROW, q->values, q->indicators);
}

void plugin_query_restart(SVR_STREAM* s) {
  if (s->plugin) s->plugin->draining = s->plugin->end_sent = 0;
}

int32_t stream_next_row(SVR_STREAM* s) {
  SVR_QUERY* q = s->query;
  if (!stream_plugin_active(s))
    return DB_stream_fetch_row(s->db_stream, 1, q->values, q->indicators, q->filter_results, &q->row_id);
  SVR_PLUGIN* p = s->plugin;
  for (;;) {
    if (p->draining) {
      int32_t rc = plugin_fetch(s, q->values, q->indicators);
      if (rc != QO_NO_MORE_ROWS) {
        q->row_id = 0;
        return rc;
      }
      p->draining = 0;
      if (p->end_sent) return QO_NO_MORE_ROWS;
    }
    // A query's row goes to the plug-in; what it makes of it comes out above.
    int32_t rc = DB_stream_fetch_row(s->db_stream, 1, q->values, q->indicators, q->filter_results, &q->row_id);
    int32_t mode = SSA_EXEC_ROW;
    if (rc == QO_NO_MORE_ROWS) {
      if (p->end_sent) return rc;
      p->end_sent = 1;
      mode = SSA_EXEC_END;
    } else if (rc != 0) {
      return rc;
    }
    rc = plugin_exec(s, mode, q->values, q->indicators);
    if (rc == 0) {
      p->draining = 1;
    } else if (rc == QO_NO_MORE_ROWS) {
      if (mode == SSA_EXEC_END) return rc;
    } else {
      return rc;
    }
  }
}

void plugin_thread_exit(SVR_HANDLE* h, int32_t status) {
  stream_free_all(h);
  SubPrograms_ThreadExit(status);
  std::abort();  // not reached
}

namespace {

// The plug-in hears of the stream's end; at the stream's free the library goes too.
void plugin_stream_release(SVR_STREAM* s, SvrStreamEnd end) {
  SVR_PLUGIN* p = s->plugin;
  if (!p) return;
  if (stream_plugin_active(s) && p->entries && p->entries->close)
    p->entries->close(p->context, p->connection, end == SvrStreamEnd::kFree ? 1 : 0);
  if (end != SvrStreamEnd::kFree) return;
  plugin_unload(s);
  std::free(p->row_flags);
  std::free(p);
  s->plugin = nullptr;
}

const SvrStreamReleaseRegistration plugin_release_registration(SvrStreamFamily::kPlugin, plugin_stream_release);

// A query stream's rows pass through its plug-in (query/svr_query.h).
bool plugin_makes_query_rows(const SVR_STREAM* s) { return stream_plugin_active(s) && s->plugin->kind == SSA_KIND_QUERY; }

const SvrQueryRowSourceRegistration plugin_rows_registration(
    {plugin_makes_query_rows, plugin_query_restart, plugin_query_execute, stream_next_row});

}  // namespace
