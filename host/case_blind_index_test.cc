#include "host/case_blind_index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/path.h"

namespace {

std::vector<size_t> positions(const host::CaseBlindIndex& index, std::string_view name) {
  std::vector<size_t> found;
  for (const host::CaseBlindIndex::Slot& s : index.find(name)) found.push_back(s.position);
  return found;
}

TEST(CaseBlindIndex, FindsEveryNameEqualButForCaseInListOrder) {
  const std::vector<std::string> names = {
      "Notes.TXT", "MESSAGES.DAT",  "notes.txt", "a", "NOTES.TXT",
      "notes.tx",  "\xC9T\xC9.TXT", "A",         "a", ""};
  host::CaseBlindIndex index(names);
  struct Case {
    const char* name;
    std::vector<size_t> want;
  } cases[] = {
      {"notes.TXT", {0, 2, 4}},  // spellings and duplicates, the first given first
      {"messages.dat", {1}},
      {"a", {3, 7, 8}},
      {"NOTES.TX", {5}},  // a prefix is another name
      {"NOTES.TXTX", {}},
      {"\xC9t\xC9.txt", {6}},  // only ASCII letters fold
      {"\xE9T\xE9.TXT", {}},
      {"", {9}},
      {"B", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(positions(index, c.name), c.want) << c.name;
}

// The index must agree with the pairwise rule it replaces on names that differ in the bytes
// around the letters, where a folding that is not ASCII-only would differ.
TEST(CaseBlindIndex, AgreesWithThePairwiseRule) {
  std::vector<std::string> names;
  for (int a : {0x40, 0x41, 0x5A, 0x5B, 0x60, 0x61, 0x7A, 0x7B, 0xC1, 0xE1})
    for (int b : {'A', 'a', '_'}) names.push_back({static_cast<char>(a), static_cast<char>(b)});
  host::CaseBlindIndex index(names);
  for (const std::string& probe : names) {
    std::vector<size_t> want;
    for (size_t i = 0; i < names.size(); ++i)
      if (host::sameNameIgnoringCase(names[i], probe)) want.push_back(i);
    EXPECT_EQ(positions(index, probe), want) << probe;
  }
}

TEST(CaseBlindIndex, AnEmptyListFindsNothing) {
  host::CaseBlindIndex index(std::vector<std::string>{});
  EXPECT_TRUE(index.find("A").empty());
}

}  // namespace
