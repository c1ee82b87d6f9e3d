// A plug-in library for the tests of plug-in streams (not shipped). Handed typed inputs
// (a row count, a label and a file name) it makes that many rows of (id, label) in which
// the label carries the database user it asked its in-process connection for; handed
// one text ("double") over a query's rows it gives each row twice (the second id plus
// 1000) and, when the rows end, a row counting them; as an insert plug-in it writes each
// row it takes to the file. Built without SSA_get_last_error when ROWMAKER_INCOMPLETE is
// defined, so that loading it fails.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <string>

#include <vyr/client/client.h>
#include <vyr/hulvo/plugin.h>

namespace {

struct Row {
  int32_t id;
  std::u16string label;
};

struct Plugin {
  bool pass_through = false;
  int32_t count = 0;
  std::u16string prefix;
  std::string file;
  std::u16string user;
  int32_t seen = 0;
  std::deque<Row> queue;
};

std::u16string last_error;
// The stream's plug-in of the moment: a second start on the same stream replaces it.
Plugin* current = nullptr;

std::string narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

void note(const Plugin* p, const std::string& line) {
  if (p->file.empty()) return;
  std::ofstream(p->file, std::ios::app) << line << "\n";
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int32_t SSA_init(int64_t* context, SSA_CONNECTION* connection,
                                                       int32_t input_count, const DB_INPUT_DESC* inputs,
                                                       void** values, int32_t, const DB_COLUMN_DEF*,
                                                       const SSA_SETTINGS*, KxCoordRef*) {
  delete current;
  current = nullptr;
  auto* p = new Plugin;
  if (input_count == 1 && inputs[0].type == DB_CT_STRING) {
    const std::u16string text(static_cast<const VYRWCHAR*>(values[0]));
    if (text != u"double") {
      last_error = u"unknown text: " + text;
      delete p;
      return -7;
    }
    p->pass_through = true;
  } else if (input_count == 3 && inputs[0].type == DB_CT_INTEGER && inputs[1].type == DB_CT_STRING &&
             inputs[2].type == DB_CT_STRING) {
    p->count = *static_cast<int32_t*>(values[0]);
    p->prefix = static_cast<const VYRWCHAR*>(values[1]);
    p->file = narrow(static_cast<const VYRWCHAR*>(values[2]));
    if (p->count < 0) {
      last_error = u"a negative row count";
      delete p;
      return -7;
    }
  } else {
    last_error = u"unexpected inputs";
    delete p;
    return -7;
  }
  // The database session as the server that loaded us sees it.
  vyr::client::Client c(connection->channel);
  if (c.user_get(SVR_REQ_CURRENT_USER_GET, &p->user) != 0) {
    last_error = u"the in-process connection does not answer";
    delete p;
    return -8;
  }
  note(p, "init " + std::to_string(p->count) + " " + narrow(p->user));
  *context = reinterpret_cast<int64_t>(p);
  current = p;
  return 0;
}

__attribute__((visibility("default"))) int32_t SSA_describe(int64_t, SSA_CONNECTION*, int16_t* column_count,
                                                           DB_COLUMN_DEF** columns) {
  auto* defs = static_cast<DB_COLUMN_DEF*>(std::calloc(2, sizeof(DB_COLUMN_DEF)));
  if (!defs) return -12;
  const std::u16string id = u"id", label = u"label";
  std::copy(id.begin(), id.end(), defs[0].name);
  defs[0].type = DB_CT_INTEGER, defs[0].size = 4;
  std::copy(label.begin(), label.end(), defs[1].name);
  defs[1].type = DB_CT_STRING, defs[1].size = 64, defs[1].nullable = 1;
  *column_count = 2;
  *columns = defs;
  return 0;
}

__attribute__((visibility("default"))) int32_t SSA_exec(int64_t context, SSA_CONNECTION*, void** values,
                                                       int16_t* indicators, int32_t mode) {
  auto* p = reinterpret_cast<Plugin*>(context);
  if (p->pass_through) {
    if (mode == SSA_EXEC_END) {
      const std::string n = std::to_string(p->seen);
      p->queue.push_back({-1, u"rows " + std::u16string(n.begin(), n.end())});
      return 0;
    }
    ++p->seen;
    const int32_t id = *static_cast<int32_t*>(values[0]);
    const std::u16string label = indicators[1] == 1 ? u"" : static_cast<const VYRWCHAR*>(values[1]);
    p->queue.push_back({id, label});
    p->queue.push_back({id + 1000, label});
    return 0;
  }
  if (!p->file.empty() && p->count == 0) {
    // An insert plug-in: the row goes to the file, nothing comes out.
    const int32_t id = *static_cast<int32_t*>(values[0]);
    const std::u16string label = indicators[1] == 1 ? u"<null>" : static_cast<const VYRWCHAR*>(values[1]);
    note(p, "row " + std::to_string(id) + " " + narrow(label));
    return -4;
  }
  for (int32_t i = 1; i <= p->count; ++i) p->queue.push_back({i, p->prefix + u":" + p->user});
  return 0;
}

__attribute__((visibility("default"))) int32_t SSA_fetch(int64_t context, SSA_CONNECTION*, void** values,
                                                        int16_t* indicators) {
  auto* p = reinterpret_cast<Plugin*>(context);
  if (p->queue.empty()) return -4;
  Row r = p->queue.front();
  p->queue.pop_front();
  *static_cast<int32_t*>(values[0]) = r.id;
  auto* text = static_cast<VYRWCHAR*>(values[1]);
  const size_t n = r.label.size() < 64 ? r.label.size() : 64;
  std::memcpy(text, r.label.data(), n * sizeof(VYRWCHAR));
  text[n] = 0;
  indicators[0] = indicators[1] = 0;
  return 0;
}

__attribute__((visibility("default"))) int32_t SSA_close(int64_t context, SSA_CONNECTION*, int32_t final) {
  auto* p = reinterpret_cast<Plugin*>(context);
  if (!p) return 0;
  note(p, "close " + std::to_string(final));
  if (final) {
    delete p;
    if (p == current) current = nullptr;
  }
  return 0;
}

__attribute__((visibility("default"))) void SSA_free_description(DB_COLUMN_DEF* columns) { std::free(columns); }

#ifndef ROWMAKER_INCOMPLETE
__attribute__((visibility("default"))) void SSA_get_last_error(VYRWCHAR* text) {
  const size_t n = last_error.size() < SSA_ERROR_TEXT_LEN - 1 ? last_error.size() : SSA_ERROR_TEXT_LEN - 1;
  std::memcpy(text, last_error.data(), n * sizeof(VYRWCHAR));
  text[n] = 0;
}
#endif
}
