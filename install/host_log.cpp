/*
 * Finds the newest logged error that concerns one of the given extension IDs and is stamped after
 * a given time. The folder search reads the end of each candidate log and hands that text to the
 * line parser, which keeps one complaint per log; the latest of these wins. Each line passes a
 * fixed-column level check, then the message match, then the stamp parse and UTC conversion, and
 * failing any step drops only that line. No state is kept between calls, and a result of kind none
 * means that nothing matched.
 */
#include "install/host_log.h"

#include <algorithm>

#include "base/ascii_case.h"
#include "base/paths.h"

namespace pel {

namespace {

// The trailing space belongs to the prefix, so what follows it starts directly with the ID.
constexpr std::string_view signatureRefused = "Signature verification failed for extension ";
constexpr std::string_view manifestRefused =
    "An illegal argument occurred while creating the ExtensionManifest";

// Digits only, all of them: "2017".
std::optional<unsigned> number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    // "2017" builds up as 2, 20, 201, 2017. Callers pass at most four digits, so the value stays
    // within 9999 and fits a WORD as well.
    value = value * 10 + unsigned(c - '0');
  }
  return value;
}

bool leapYear(unsigned year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// "2017-01-09 13:22:07:567", the platform's stamp.
std::optional<SYSTEMTIME> stamp(std::string_view text) {
  // The length is tested first because the indexing after it relies on all 23 characters being
  // there.
  if (text.size() != 23 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' ||
      text[16] != ':' || text[19] != ':')
    return std::nullopt;
  auto year = number(text.substr(0, 4)), month = number(text.substr(5, 2)),
       day = number(text.substr(8, 2)), hour = number(text.substr(11, 2)),
       minute = number(text.substr(14, 2)), second = number(text.substr(17, 2)),
       millis = number(text.substr(20, 3));
  if (!year || !month || !day || !hour || !minute || !second || !millis) return std::nullopt;
  static constexpr unsigned monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // FILETIME counts from 1601, so earlier years have no value to convert to. The month must be in
  // range before it indexes monthDays below; milliseconds need no check, as three digits end at
  // 999.
  if (*year < 1601 || *month < 1 || *month > 12 || *day < 1 || *hour > 23 || *minute > 59 ||
      *second > 59)
    return std::nullopt;
  // February 2016 gives 28 + 1 = 29 days, February 2017 only 28, so "2017-02-29" is refused.
  const unsigned days = monthDays[*month - 1] + (*month == 2 && leapYear(*year) ? 1 : 0);
  if (*day > days) return std::nullopt;
  SYSTEMTIME time{};
  time.wYear = WORD(*year);
  time.wMonth = WORD(*month);
  time.wDay = WORD(*day);
  time.wHour = WORD(*hour);
  time.wMinute = WORD(*minute);
  time.wSecond = WORD(*second);
  time.wMilliseconds = WORD(*millis);
  return time;
}

bool idCharacter(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' ||
         c == '_' || c == '-';
}

// `id` as a whole word of `text`, not a part of a longer ID.
bool namesId(std::string_view text, std::string_view id) {
  // A rejected hit moves the search on by one character: for "com.a" in "xcom.a com.a", the hit at
  // 1 follows an 'x' and fails, and the one at 7 matches.
  for (size_t at = text.find(id); at != std::string_view::npos; at = text.find(id, at + 1)) {
    size_t end = at + id.size();
    // A full stop that ends a sentence is no part of the ID.
    if (end < text.size() && text[end] == '.') ++end;
    // With the full stop stepped over, "com.a. Next" still names "com.a", while "com.a.b" does
    // not, because 'b' continues the ID.
    if ((at == 0 || !idCharacter(text[at - 1])) && (end == text.size() || !idCharacter(text[end])))
      return true;
  }
  return false;
}

hostComplaint complaintOf(std::string_view message, const std::vector<std::string>& ids) {
  if (message.starts_with(signatureRefused)) {
    // Here the whole remainder must equal an ID, case included, once trailing blanks are cut; the
    // manifest message below may name the ID anywhere in its remainder.
    std::string_view id = message.substr(signatureRefused.size());
    while (!id.empty() && (id.back() == ' ' || id.back() == '\t')) id.remove_suffix(1);
    if (std::find(ids.begin(), ids.end(), id) != ids.end()) return hostComplaint::signatureRefused;
    return hostComplaint::none;
  }
  if (message.starts_with(manifestRefused)) {
    const std::string_view rest = message.substr(manifestRefused.size());
    for (const std::string& id : ids)
      if (!id.empty() && namesId(rest, id)) return hostComplaint::manifestUnreadable;
  }
  return hostComplaint::none;
}

}  // namespace

loggedComplaint complaintInLog(std::string_view tail, const std::vector<std::string>& extensionIds,
                               uint64_t since, const localToUtcFunction& localToUtc) {
  if (tail.size() > logTailBytes) {
    // The byte before the tail tells whether its first line is whole: a line feed ends the line
    // before it.
    const size_t end = tail.find('\n');
    tail = end == std::string_view::npos ? std::string_view{} : tail.substr(end + 1);
  }
  loggedComplaint last;
  while (!tail.empty()) {
    const size_t end = tail.find('\n');
    std::string_view line = tail.substr(0, end);
    tail = end == std::string_view::npos ? std::string_view{} : tail.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // "2017-01-09 13:22:07:567 : ERROR <message>"
    constexpr std::string_view level = " : ERROR ";
    // The size test keeps substr from throwing on lines shorter than 23 characters. The level
    // takes 9 more, so the message starts at offset 32.
    if (line.size() < 23 + level.size() || line.substr(23, level.size()) != level) continue;
    const hostComplaint kind = complaintOf(line.substr(23 + level.size()), extensionIds);
    if (kind == hostComplaint::none) continue;
    const std::optional<SYSTEMTIME> local = stamp(line.substr(0, 23));
    if (!local) continue;
    const std::optional<uint64_t> time = localToUtc(*local);
    if (!time || *time <= since) continue;
    // Stamps decide, not line order: a later line with an earlier time does not replace the one
    // held, while on equal times the later line wins.
    if (*time >= last.time) last = {kind, *time};
  }
  return last;
}

loggedComplaint latestComplaint(const installEnvironment& env,
                                const std::vector<std::string>& extensionIds, uint64_t since) {
  std::vector<std::string> folders;
  if (std::string local = env.variable("LOCALAPPDATA"); isAbsolutePath(local))
    folders.push_back(joinPath(local, "Temp"));
  if (std::string temp = env.variable("TEMP"); isAbsolutePath(temp)) {
    const std::string clean = cleanPath(temp);
    // TEMP often is the folder already listed, possibly in other letter case; comparing avoids
    // reading the same logs twice.
    if (folders.empty() || !equalsIgnoringAsciiCase(folders.front(), clean)) folders.push_back(clean);
  }
  loggedComplaint latest;
  for (const std::string& folder : folders) {
    for (int n = 5; n <= 16; ++n) {
      const std::string log = joinPath(folder, "CEP" + std::to_string(n) + "-AEFT.log");
      result<std::string> tail = env.fs.readTail(log, logTailBytes);
      // A log that cannot be read is skipped, so the remaining ones still count.
      if (!tail.ok()) continue;
      loggedComplaint found = complaintInLog(tail.value(), extensionIds, since, env.localToUtc);
      if (found.kind != hostComplaint::none && found.time >= latest.time) latest = found;
    }
  }
  return latest;
}

}  // namespace pel
