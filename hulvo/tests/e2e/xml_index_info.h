// An XML index definition as a client sends it, made of its tags.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include <vyr/xml_index_record.h>

namespace {

struct Tag {
  const char16_t* path;
  int32_t type;
};

// The definition points into `storage`, which keeps its tags.
inline DB_XMLINDEX_INFO make_index(const char16_t* name, int32_t type, std::vector<DB_XMLINDEX_TAG>& storage,
                                   std::initializer_list<Tag> tags) {
  storage.clear();
  for (const Tag& t : tags) {
    DB_XMLINDEX_TAG r{};
    std::u16string p(t.path);
    std::copy(p.begin(), p.end(), r.tag_name);
    r.data_type = t.type;
    storage.push_back(r);
  }
  DB_XMLINDEX_INFO index{};
  index.index_type = type;
  std::u16string n(name);
  std::copy(n.begin(), n.end(), index.index_name);
  index.tag_count = int32_t(storage.size());
  index.tags = storage.empty() ? nullptr : storage.data();
  return index;
}

}  // namespace
