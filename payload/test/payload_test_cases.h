// Containers for the reader and extraction tests, each with what an extraction of it must
// give. Shared so that the same table runs in memory (both builds) and on disk (Windows).
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "payload/payload_writer.h"

namespace pel {

struct payloadCase {
  std::string name;
  std::string payload;      // raw DEFLATE, as compiled in
  std::string wantMessage;  // "" for success
  uint32_t wantCode = 0;    // when set: the platform's own error with this code is expected
  std::map<std::string, std::string> wantFiles;  // entry name -> contents, afterwards
};

// The five required entries with small distinct contents.
std::vector<payloadEntry> requiredEntries();
// The container of `entries` as given, without the packer's checks.
std::string containerOf(const std::vector<payloadEntry>& entries);
std::string deflated(std::string_view container);
// A DEFLATE stream that stops without its final block: everything of `container` can be read,
// then the decoder runs out of input.
std::string deflatedUnfinished(std::string_view container);
void setEntryCount(std::string& container, uint32_t count);

std::vector<payloadCase> payloadCases();

// The folders that the files of `files` need ("a/b/c" needs "a" and "a/b"): after an extraction
// these and no others exist, so that a refused entry is seen to leave no folder either.
std::set<std::string> foldersOf(const std::map<std::string, std::string>& files);

// Expects of an extraction of `c` what its row says: the error (the platform's own for its code,
// or the container message), the files left with their contents, and no folder beyond those the
// files need. Failures name the case.
void expectOutcome(const payloadCase& c, const error& err,
                   const std::map<std::string, std::string>& files,
                   const std::set<std::string>& folders);

}  // namespace pel
