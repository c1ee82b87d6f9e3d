// The test's reset of the scripted Oracle client: what a case left unchecked fails it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vyr/oci/scripted.h"

namespace vyr::oci {

namespace {

// The faults, each a line with the indented lines that follow it.
std::vector<std::string> fault_entries(const std::string& faults) {
  // "a\n  b\nc" gives two entries, "a\n  b" and "c". Empty lines are skipped, and an indented line
  // with no entry before it starts one of its own.
  std::vector<std::string> out;
  for (size_t at = 0; at < faults.size();) {
    size_t end = faults.find('\n', at);
    if (end == std::string::npos) end = faults.size();
    const std::string line = faults.substr(at, end - at);
    if (!out.empty() && line.rfind("  ", 0) == 0) out.back() += "\n" + line;
    else if (!line.empty()) out.push_back(line);
    at = end + 1;
  }
  return out;
}

}  // namespace

void ScriptedOci::reset(const char* file, int line) { discard({}, file, line); }

// Matching is by substring over a whole entry, indented lines included. One expected text may
// account for several entries, and one entry may satisfy several texts, so the counts need not
// agree. Both lists are built before anything is reported, so a single call can add two failures,
// one for each direction.
void ScriptedOci::discard(const std::vector<std::string>& expected_faults, const char* file, int line) {
  std::string unexpected, missing;
  const std::vector<std::string> entries = fault_entries(faults());
  for (const std::string& entry : entries) {
    bool named = false;
    for (const std::string& text : expected_faults) named = named || entry.find(text) != std::string::npos;
    if (!named) unexpected += entry + "\n";
  }
  for (const std::string& text : expected_faults) {
    bool held = false;
    for (const std::string& entry : entries) held = held || entry.find(text) != std::string::npos;
    if (!held) missing += "  " + text + "\n";
  }
  if (!unexpected.empty())
    ADD_FAILURE_AT(file, line) << "the scripted Oracle client's reset drops what the test left unchecked:\n"
                               << unexpected;
  if (!missing.empty())
    ADD_FAILURE_AT(file, line) << "the scripted Oracle client saw none of the faults the test expects:\n"
                               << missing << "its faults:\n"
                               << faults();
  // The drop comes last because the second message still reads faults(). ADD_FAILURE_AT does not
  // leave the function, so the script is emptied after a failure too and the next case does not
  // inherit its faults.
  drop();
}

}  // namespace vyr::oci
