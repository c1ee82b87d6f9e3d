// Parse trees of XPath searches made by hand, as the compiler's parser leaves them.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "vyr/common/xpath_compiler.h"

namespace vyr::pg::testing {

using U16 = std::u16string;

// A predicate as the parser leaves it: its element path, name, value and operator.
struct Pred {
  U16 path, tag, value;
  int32_t kind = XPATH_VALUE_STRING, op = XPATH_OP_EQ, connector = XPATH_NONE;
  bool attribute = false, alias = false;
};

// Parse trees made by hand: each node is a chain of predicates; nodes are chained too.
class Trees {
 public:
  XPATH_NODE* build(const std::vector<std::vector<Pred>>& nodes, const std::vector<int32_t>& connectors = {}) {
    XPATH_NODE* first = nullptr;
    XPATH_NODE** at = &first;
    for (size_t i = 0; i < nodes.size(); ++i) {
      nodes_.push_back(std::make_unique<XPATH_NODE>());
      XPATH_NODE* n = nodes_.back().get();
      std::memset(n, 0, sizeof *n);
      n->connector = i < connectors.size() ? connectors[i] : XPATH_NONE;
      XPATH_PRED** p = &n->preds;
      for (const Pred& d : nodes[i]) {
        *p = pred(d);
        p = &(*p)->next;
      }
      *at = n;
      at = &n->next;
    }
    return first;
  }

 private:
  XPATH_PRED* pred(const Pred& d) {
    preds_.push_back(std::make_unique<XPATH_PRED>());
    XPATH_PRED* p = preds_.back().get();
    std::memset(p, 0, sizeof *p);
    std::copy(d.path.begin(), d.path.end(), p->path);
    texts_.push_back(std::make_unique<U16>(d.tag));
    p->tag = d.tag.empty() ? nullptr : texts_.back()->data();
    texts_.push_back(std::make_unique<U16>(d.value));
    p->value = texts_.back()->data();
    p->value_kind = d.kind;
    p->op = d.op;
    p->connector = d.connector;
    p->attribute = d.attribute;
    p->location = d.alias;
    return p;
  }
  std::vector<std::unique_ptr<XPATH_NODE>> nodes_;
  std::vector<std::unique_ptr<XPATH_PRED>> preds_;
  std::vector<std::unique_ptr<U16>> texts_;
};

}  // namespace vyr::pg::testing
