/*
 * Builds the table of payloads that extraction tests run through, with the error and files each
 * must lead to. A row starts as a list of entries, becomes a container through containerOf, which
 * skips the packer's checks so that broken input can be written, and is then compressed. Damage is
 * done at the stage it belongs to: in the entry list, in the container's bytes, or in the
 * compressed stream. expectOutcome compares an actual run with its row. Positions are found by
 * searching for an entry's name and stepping over the fixed-size fields around it, so these
 * helpers depend on the container layout.
 */
#include "payload/test/payload_test_cases.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "payload/payload_format.h"
#include "payload/payload_stream.h"

namespace pel {

std::vector<payloadEntry> requiredEntries() {
  std::vector<payloadEntry> entries;
  for (std::string_view name : payloadRequiredEntries)
    entries.push_back({std::string(name), "contents of " + std::string(name), std::nullopt});
  return entries;
}

std::string containerOf(const std::vector<payloadEntry>& entries) {
  return encodeContainer(entries, payloadRules::ignore).value();
}

std::string deflated(std::string_view container) {
  return compressPayload(container).value();
}

// Uses the raw format (window bits -15) with level and memory level 9. Z_SYNC_FLUSH writes out all
// pending input and ends on a byte boundary without marking a last block, so a byte appended to
// the result is read as the start of the next block header. Callers rely on this to plant a bad
// block at a known place. Returns an empty string if zlib cannot be set up.
std::string deflatedUnfinished(std::string_view container) {
  z_stream zs{};
  if (deflateInit2(&zs, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  // Room for the worst case plus the flush marker, because deflate is called just once and its
  // result is not looked at.
  std::string out(deflateBound(&zs, container.size()) + 64, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(container.data()));
  zs.avail_in = static_cast<uInt>(container.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  (void)deflate(&zs, Z_SYNC_FLUSH);
  out.resize(zs.total_out);
  (void)deflateEnd(&zs);
  return out;
}

std::set<std::string> foldersOf(const std::map<std::string, std::string>& files) {
  std::set<std::string> folders;
  for (const auto& [name, data] : files)
    for (size_t slash = name.find('/'); slash != std::string::npos;
         slash = name.find('/', slash + 1))
      folders.insert(name.substr(0, slash));
  return folders;
}

void expectOutcome(const payloadCase& c, const error& err,
                   const std::map<std::string, std::string>& files,
                   const std::set<std::string>& folders) {
  // For a platform error both the code and the text are compared, the text with what systemError
  // gives for that code, so no system message has to be spelled out here. wantMessage is not
  // looked at in this branch.
  if (c.wantCode != 0) {
    EXPECT_EQ(err.systemCode(), c.wantCode) << c.name << ": " << err.message();
    EXPECT_EQ(err.message(), systemError(c.wantCode).message()) << c.name;
  } else {
    EXPECT_EQ(err.message(), c.wantMessage) << c.name;
  }
  EXPECT_EQ(files, c.wantFiles) << c.name;
  EXPECT_EQ(folders, foldersOf(c.wantFiles)) << c.name;
}

// Overwrites the 4-byte count after the magic, low byte first: 129 becomes 81 00 00 00. The
// entries stay as they are, so the count can be made to disagree with them. The container must
// hold at least 8 bytes.
void setEntryCount(std::string& container, uint32_t count) {
  for (int i = 0; i < 4; ++i) container[4 + i] = static_cast<char>((count >> (8 * i)) & 0xFF);
}

namespace {

std::map<std::string, std::string> filesOf(const std::vector<payloadEntry>& entries) {
  std::map<std::string, std::string> files;
  for (const payloadEntry& e : entries) files.emplace(e.name, e.data);  // the first one stays
  return files;
}

// The required entries with `extra` inserted after the first two.
std::vector<payloadEntry> withEntryAt2(payloadEntry extra) {
  std::vector<payloadEntry> entries = requiredEntries();
  // Position 2 leaves two intact entries in front, so a row can show that a refusal at the third
  // keeps what was written before it; firstTwo() is the matching expectation.
  entries.insert(entries.begin() + 2, std::move(extra));
  return entries;
}

std::vector<payloadEntry> firstTwo() {
  std::vector<payloadEntry> all = requiredEntries();
  return {all[0], all[1]};
}

// A row that must succeed: the empty message and code 0 stand for no error, and the files expected
// are the entries themselves.
payloadCase good(std::string name, const std::vector<payloadEntry>& entries) {
  return {std::move(name), deflated(containerOf(entries)), "", 0, filesOf(entries)};
}

// Takes the container as bytes, not entries, so that callers can cut or patch it first. It is
// compressed into a complete stream here, which means the damage lies in the container and not in
// the DEFLATE data. `written` lists the entries that must remain after the failure.
payloadCase refused(std::string name, std::string container, std::string message,
                    const std::vector<payloadEntry>& written) {
  return {std::move(name), deflated(container), std::move(message), 0, filesOf(written)};
}

std::string msg(std::string_view format, std::string_view name) {
  return formatText(format, {name});
}

}  // namespace

std::vector<payloadCase> payloadCases() {
  std::vector<payloadCase> cases;
  const std::vector<payloadEntry> required = requiredEntries();
  const std::string badLength(payloadBadLength);
  const std::string corruptData = formatText(payloadCorrupt, {payloadCompressedDataInvalid});

  // Counts: 5 and 128 pass; the rest fail before any entry is read.
  cases.push_back(good("five entries", required));
  {
    std::vector<payloadEntry> many = required;
    // Five required entries plus file0 to file122 make 128.
    for (int i = 0; many.size() < 128; ++i)
      many.push_back({"more/file" + std::to_string(i) + ".txt", std::to_string(i), std::nullopt});
    cases.push_back(good("128 entries", many));
    many.push_back({"more/one too many", "x", std::nullopt});
    cases.push_back(refused("129 entries", containerOf(many), std::string(payloadBadCount), {}));
  }
  for (uint32_t count : {0u, 4u, 129u, 4294967295u}) {
    std::string container = containerOf(required);
    // Five sound entries follow each false count, so the count field alone must cause the refusal.
    // 4294967295 would be -1 if read as signed, and so would slip past a check of the upper bound
    // alone.
    setEntryCount(container, count);
    cases.push_back(
        refused("count " + std::to_string(count), container, std::string(payloadBadCount), {}));
  }

  // Lengths.
  std::string name512 =
      std::string(170, 'a') + "/" + std::string(170, 'b') + "/" + std::string(170, 'c');
  cases.push_back(good("name of 1 byte", withEntryAt2({"a", "one", std::nullopt})));
  // 170 + 1 + 170 + 1 + 170 = 512 bytes. The slashes keep each part below the 255 characters that
  // Windows file systems allow for one name, so the case can also run on disk.
  cases.push_back(good("name of 512 bytes", withEntryAt2({name512, "long", std::nullopt})));
  cases.push_back(good("empty data", withEntryAt2({"empty.txt", "", std::nullopt})));
  cases.push_back(refused("name of 0 bytes", containerOf(withEntryAt2({"", "x", std::nullopt})),
                          badLength, firstTwo()));
  cases.push_back(refused("name of 513 bytes",
                          containerOf(withEntryAt2({name512 + "d", "x", std::nullopt})), badLength,
                          firstTwo()));
  {
    // The length field says one byte more than the limit; nothing else of the entry is read.
    std::vector<payloadEntry> entries = withEntryAt2({"huge.bin", "", std::nullopt});
    std::string container = containerOf(entries);
    // The data length is the field right before the name, hence 4 bytes back. The limit plus one,
    // 8388609, is stored as 01 00 80 00.
    size_t at = container.find("huge.bin") - 4;
    uint32_t tooLong = payloadMaxDataLength + 1;
    for (int i = 0; i < 4; ++i) container[at + i] = static_cast<char>((tooLong >> (8 * i)) & 0xFF);
    cases.push_back(refused("data over 8388608 bytes", container, badLength, firstTwo()));
  }
  {
    std::vector<payloadEntry> entries = required;
    // The length field itself is within the limit, but the fields before the data take 56 bytes,
    // so the container passes 8388608 bytes before this data ends. The row therefore expects a
    // digest mismatch, not a bad length. As the first entry it leaves no file behind.
    entries.insert(entries.begin(),
                   {"full.bin", std::string(payloadMaxDataLength, 'z'), std::nullopt});
    cases.push_back(refused("data of exactly 8388608 bytes", containerOf(entries),
                            msg(payloadDigestMismatch, "full.bin"), {}));
  }

  // Names.
  for (std::string bad : {"/a", "a/", "a//b", "./a", "a/../b", "..", "a\\b", "C:x", "bad\xff.txt",
                          "bad\xc0\xaf.txt", "\xed\xa0\x80"}) {
    // Besides bad paths the list holds malformed UTF-8: a stray FF, C0 AF (an overlong form of the
    // slash) and ED A0 80 (a surrogate).
    cases.push_back(refused("invalid name " + bad,
                            containerOf(withEntryAt2({bad, "x", std::nullopt})),
                            msg(payloadInvalidName, bad), firstTwo()));
  }
  for (std::string fine : {"a/b/c.txt", "with space/file name.txt", "中文/文件 ü.txt"})
    cases.push_back(good("valid name " + fine, withEntryAt2({fine, "ok", std::nullopt})));
  // Names that Windows stores under another name (trailing dots and spaces) or opens as a
  // device: refused before anything of the entry is written. Empty data, as writing nothing to
  // NUL would otherwise succeed unseen.
  for (std::string changed :
       {"NUL",         "nul.txt",       "Nul",           "x/NUL/y",  "x/nul/y",  "COM\xc2\xb9",
        "com\xc2\xb9", "LPT\xc2\xb2.x", "lpt\xc2\xb2.X", "a.",       "a ",       "b/c.",
        "d./x",        "COM1.js",       "cOm1.JS",       "AUX",      "aUx",      "index.html.",
        "...",         "con",           "Con",           "CONIN$",   "conin$",   "conout$",
        "CONOUT$",     "LPT1",          "Lpt1",          "PRN.html", "prn.HTML", "COM0",
        "LPT0",        "nul .txt"}) {
    cases.push_back(refused("changed name " + changed,
                            containerOf(withEntryAt2({changed, "", std::nullopt})),
                            msg(payloadInvalidName, changed), firstTwo()));
  }
  // Near misses that must pass: a longer word, a device name followed by a hyphen, two digits
  // after COM, no digit after LPT, a device name as the extension, and a leading space.
  for (std::string lookAlike : {"CONSOLE", "nul-file.txt", "COM10", "LPT", "x.nul", " con"})
    cases.push_back(good("valid name " + lookAlike, withEntryAt2({lookAlike, "", std::nullopt})));

  // Digests: the entry with the wrong one is never written.
  {
    sha256Digest wrong{};
    wrong[0] = 1;
    cases.push_back(refused("wrong digest", containerOf(withEntryAt2({"wrong.txt", "data", wrong})),
                            msg(payloadDigestMismatch, "wrong.txt"), firstTwo()));
    // The digest of empty data stored for non-empty data.
    sha256Digest empty = sha256Hasher().digest("").value();
    // The stored digest is a valid one, only of other data, so a reader that compared before
    // hashing the contents would be caught here.
    cases.push_back(refused("digest of other data",
                            containerOf(withEntryAt2({"other.txt", "data", empty})),
                            msg(payloadDigestMismatch, "other.txt"), firstTwo()));
  }

  // The stream ends early: at an entry boundary, inside a header, a name, a digest, the data.
  {
    std::vector<payloadEntry> entries = required;
    entries.push_back({"last.txt", "last data", std::nullopt});
    std::string full = containerOf(entries);
    std::string sixOfSeven = full;
    // Six entries are present and the header promises seven, so all six are written before the end
    // is noticed.
    setEntryCount(sixOfSeven, 7);
    cases.push_back(refused("stream ends after entry 6 of 7", sixOfSeven,
                            std::string(payloadEndOfData), entries));
    // Stepping back 8 bytes removes the sixth entry's two length fields along with its name, which
    // puts the cut exactly between entries. The count still says six.
    std::string fiveOfSix = full.substr(0, full.find("last.txt") - 8);
    cases.push_back(refused("stream ends after entry 5 of 6", fiveOfSix,
                            std::string(payloadEndOfData), required));
    // The cuts are counted from the sixth entry's name: 5 of the 8 header bytes left, 3 of the 8
    // name bytes, 10 of the 32 digest bytes, none of the data, and 4 of its 9 bytes. Missing
    // fields are reported as truncation, while short data shows up as a digest mismatch.
    size_t name = full.find("last.txt");
    struct {
      const char* what;
      size_t cut;
      std::string message;
    } cuts[] = {
        {"inside a header", name - 3, std::string(payloadTruncated)},
        {"inside a name", name + 3, std::string(payloadTruncated)},
        {"inside a digest", name + 8 + 10, std::string(payloadTruncated)},
        {"before the data", name + 8 + 32, msg(payloadDigestMismatch, "last.txt")},
        {"inside the data", name + 8 + 32 + 4, msg(payloadDigestMismatch, "last.txt")},
    };
    for (const auto& c : cuts)
      cases.push_back(refused(std::string("stream ends ") + c.what, full.substr(0, c.cut),
                              c.message, required));
    // One byte short of the 8 that magic and count take.
    cases.push_back(
        refused("stream of 7 bytes", full.substr(0, 7), std::string(payloadUnreadable), {}));
    std::string wrongMagic = full;
    wrongMagic[3] = '2';
    cases.push_back(refused("magic PLM2", wrongMagic, std::string(payloadUnreadable), {}));
  }
  // Given as the payload directly, since refused() would compress it into a proper stream. The
  // first byte, FF, already announces a block of the reserved type 3. The 13 bytes include the
  // literal's closing zero.
  cases.push_back({"not DEFLATE at all",
                   std::string("\xff\xff\xff\xff garbage", 13),
                   std::string(payloadUnreadable),
                   0,
                   {}});

  // The end rule.
  {
    std::string container = containerOf(required);
    cases.push_back(
        refused("one extra byte", container + "!", std::string(payloadExtraData), required));
    // Every entry is complete here, yet success also needs the stream's proper end, so the files
    // stay and the error is still reported.
    cases.push_back({"stream without its final block", deflatedUnfinished(container),
                     std::string(payloadExtraData), 0, filesOf(required)});
    std::string corruptTail = deflatedUnfinished(container);
    // The bits of 07 are 111: the lowest marks the last block and the other two give the type.
    corruptTail += '\x07';  // a final block of the reserved type 3
    cases.push_back({"corrupt block after the last entry", corruptTail,
                     std::string(payloadExtraData), 0, filesOf(required)});

    // A container of exactly the limit fails only at the end; one byte less passes.
    size_t fixed = container.size() + 8 + std::string("big.bin").size() + 32;
    std::vector<payloadEntry> atLimit = required;
    // The new entry costs its data plus 47 bytes: 8 for the lengths, 7 for the name and 32 for the
    // digest. Filling up to the limit gives 8388608 bytes, and removing one byte below gives the
    // largest container that passes.
    atLimit.push_back({"big.bin", std::string(payloadInflatedLimit - fixed, 'b'), std::nullopt});
    cases.push_back(refused("container of 8388608 bytes", containerOf(atLimit),
                            std::string(payloadExtraData), atLimit));
    atLimit.back().data.pop_back();
    cases.push_back(good("container of 8388607 bytes", atLimit));
  }

  // Clashes on disk: the platform's own errors, unchanged.
  {
    std::vector<payloadEntry> entries = withEntryAt2({"dup.txt", "first", std::nullopt});
    entries.push_back({"dup.txt", "second", std::nullopt});
    // The full list can serve as the expectation because filesOf keeps the first of two equal
    // names, so "first" must survive and "second" must not replace it.
    payloadCase c = refused("same name twice", containerOf(entries), "", entries);
    c.wantCode = 80;  // ERROR_FILE_EXISTS
    cases.push_back(c);

    entries = withEntryAt2({"a", "file", std::nullopt});
    entries.push_back({"a/b", "below a file", std::nullopt});
    // Leaves out the last entry: "a" is already a file, so the folder that "a/b" needs cannot be
    // made and its data is not written.
    std::vector<payloadEntry> written(entries.begin(), entries.end() - 1);
    c = refused("a, then a/b", containerOf(entries), "", written);
    c.wantCode = 183;  // ERROR_ALREADY_EXISTS
    cases.push_back(c);

    // Windows file names ignore letter case, beyond ASCII too.
    struct {
      const char* what;
      std::string first, second;
      uint32_t code;
    } clashes[] = {
        {"Dup.txt, then DUP.TXT", "Dup.txt", "DUP.TXT", 80},
        {"\xc3\xa9t\xc3\xa9.txt, then \xc3\x89T\xc3\x89.txt", "\xc3\xa9t\xc3\xa9.txt",
         "\xc3\x89T\xc3\x89.txt", 80},
        {"\xce\xa3.txt, then \xcf\x83.txt", "\xce\xa3.txt", "\xcf\x83.txt", 80},
        {"file A, then a/b", "A", "a/b", 183},
        {"folder x/, then file X", "x/inner", "X", 80},
    };
    // The expected code depends on what is being created: 80 where a file meets an existing name,
    // even that of a folder, and 183 where a folder is needed but a file has the name.
    for (const auto& clash : clashes) {
      entries = withEntryAt2({clash.first, "first", std::nullopt});
      entries.push_back({clash.second, "second", std::nullopt});
      written.assign(entries.begin(), entries.end() - 1);
      c = refused(clash.what, containerOf(entries), "", written);
      c.wantCode = clash.code;
      cases.push_back(c);
    }
    // Characters that no Windows name holds: the file system's own refusal, before any write.
    for (std::string bad : {"a?b", "star*", "pipe|", "<angle>", "quote\"", "tab\t"}) {
      // Unlike the invalid names further up, these expect the platform's error and not a container
      // message.
      c = refused("character in " + bad, containerOf(withEntryAt2({bad, "x", std::nullopt})), "",
                  firstTwo());
      c.wantCode = 123;  // ERROR_INVALID_NAME
      cases.push_back(c);
    }
  }

  // Damage inside the compressed stream, after complete entries: what was written stays.
  {
    const std::string container = containerOf(required);
    // Ends just before the third entry, whose name starts with the text searched for; the 8 bytes
    // are its length fields. This holds only while that entry is third among the required ones.
    const std::string twoEntries = container.substr(0, container.find("host/core.generated") - 8);
    // The first two entries in complete blocks, then a block header of the reserved type 3.
    cases.push_back({"reserved block type after two entries",
                     deflatedUnfinished(twoEntries) + '\x06', corruptData, 0, filesOf(firstTwo())});
    // 07 differs from the 06 above just in the bit for the last block. Both must give the
    // decoder's error, because entries are still outstanding, whereas the same byte after the last
    // entry counts as extra data.
    cases.push_back({"reserved final block type after two entries",
                     deflatedUnfinished(twoEntries) + '\x07', corruptData, 0, filesOf(firstTwo())});

    // Incompressible data, so that cutting the compressed stream in its middle cuts that data.
    std::string noise(65536, '\0');
    // The start value must not be zero, or every step would yield zero again and the data would
    // compress to almost nothing. Being fixed, it gives the same bytes in each run.
    uint32_t state = 2463534242u;
    for (char& b : noise) {  // xorshift32
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      b = static_cast<char>(state);
    }
    const std::vector<payloadEntry> withNoise = withEntryAt2({"noise.bin", noise, std::nullopt});
    const std::string full = deflated(containerOf(withNoise));
    cases.push_back({"compressed stream cut inside an entry's data",
                     full.substr(0, full.size() / 2), msg(payloadDigestMismatch, "noise.bin"), 0,
                     filesOf(firstTwo())});
    const std::string noiseContainer = containerOf(withNoise);
    // Skips the 9 bytes of the name and the 32 of the digest, then takes 32768 of the 65536 data
    // bytes. The flushed stream ends cleanly there, so the missing half shows as a digest
    // mismatch.
    const size_t halfOfNoise = noiseContainer.find("noise.bin") + 9 + 32 + noise.size() / 2;
    cases.push_back({"compressed stream ends at a block boundary inside an entry's data",
                     deflatedUnfinished(noiseContainer.substr(0, halfOfNoise)),
                     msg(payloadDigestMismatch, "noise.bin"), 0, filesOf(firstTwo())});
    // Cut inside the header of the third entry: the read error is the decoder's.
    cases.push_back({"compressed stream ends inside an entry's header",
                     deflatedUnfinished(container.substr(0, twoEntries.size() + 3)), corruptData, 0,
                     filesOf(firstTwo())});
  }

  // Required entries: tested last, on disk, the first missing one in list order reported.
  {
    // Two extras for one removed entry make six, so the count rule is met and the search for
    // required entries is reached. The entries present have been written by then and stay.
    std::vector<payloadEntry> entries = required;
    entries.erase(entries.begin() + 3);  // js/panel.js
    entries.push_back({"extra/one.txt", "1", std::nullopt});
    entries.push_back({"extra/two.txt", "2", std::nullopt});
    cases.push_back(refused("js/panel.js missing", containerOf(entries),
                            msg(payloadMissingEntry, "js/panel.js"), entries));
    entries = required;
    // The later index goes first; erasing position 1 before would move index.html to position 3.
    // Two extras restore the count to five.
    entries.erase(entries.begin() + 4);  // index.html
    entries.erase(entries.begin() + 1);  // host/bridge.jsxbin
    entries.push_back({"x1", "1", std::nullopt});
    entries.push_back({"x2", "2", std::nullopt});
    cases.push_back(refused("bridge and index missing", containerOf(entries),
                            msg(payloadMissingEntry, "host/bridge.jsxbin"), entries));
  }
  return cases;
}

}  // namespace pel
