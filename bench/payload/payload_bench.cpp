// Times extractPayload on the compiled-in payload, on a worst case (128 entries of
// incompressible data, the inflated container just under the limit) and on any payload files
// given, each several times into fresh folders, and reports the median time, the inflated
// throughput and the peak working set. Then where the time goes: inflating alone, the SHA-256
// pass alone, and the whole reader with an in-memory file system, whose difference to the real
// extraction is the time spent in the Win32 file calls.
//
// Each payload is extracted in a child process of its own, so that its peak working set holds
// only the extraction (and the payload bytes, as the installer holds its compiled-in copy), not
// the building of the worst case or the other payload's run.
//
//   payload_bench [runs [payload file...]]
#include <windows.h>
// psapi.h needs the types of windows.h.
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "base/handles.h"
#include "base/paths.h"
#include "base/utf.h"
#include "install/payload_extract.h"
#include "install/payload_resource.h"
#include "payload/payload_digest.h"
#include "payload/payload_format.h"
#include "payload/payload_memory_sink.h"
#include "payload/payload_reader.h"
#include "payload/payload_stream.h"
#include "payload/payload_writer.h"
#include "testing/files.h"
#include "testing/temporary_folder.h"

namespace pel {
namespace {

// The worst case: 128 entries (the five required ones among them) of pseudo-random bytes that
// DEFLATE cannot shrink, filling the container to one byte below the limit.
std::string worstCaseContainer() {
  std::vector<payloadEntry> entries;
  for (std::string_view name : payloadRequiredEntries)
    entries.push_back({std::string(name), {}, {}});
  for (int i = 0; entries.size() < payloadMaxEntries; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "data/file-%03d.bin", i);
    entries.push_back({name, {}, {}});
  }
  size_t overhead = payloadHeaderSize;
  for (const payloadEntry& e : entries) overhead += 8 + e.name.size() + 32;
  size_t dataTotal = payloadInflatedLimit - 1 - overhead;
  uint64_t state = 0x9E3779B97F4A7C15ull;
  for (size_t i = 0; i < entries.size(); ++i) {
    size_t size = dataTotal / entries.size() + (i == 0 ? dataTotal % entries.size() : 0);
    std::string& data = entries[i].data;
    data.resize(size);
    for (char& c : data) {  // xorshift64*
      state ^= state >> 12;
      state ^= state << 25;
      state ^= state >> 27;
      c = static_cast<char>((state * 0x2545F4914F6CDD1Dull) >> 56);
    }
  }
  return encodeContainer(entries, payloadRules::enforce).value();
}

size_t inflatedSize(std::string_view payload) {
  inflatedStream in(payload, payloadInflatedLimit);
  std::vector<char> chunk(1 << 16);
  size_t total = 0;
  for (;;) {
    size_t before = in.remaining();
    readStatus status = in.readExact(chunk.data(), chunk.size());
    total += before - in.remaining();
    if (status != readStatus::complete) return total;
  }
}

// Child: extracts `payload` `runs` times into fresh folders below `work` and prints one line.
int runChild(const std::string& label, const std::string& payloadFile, int runs,
             const std::string& work, size_t inflated) {
  std::string owned;
  std::string_view payload;
  if (payloadFile == "-") {
    payload = compiledPayload();
  } else {
    owned = test::readFile(payloadFile).value_or("");
    payload = owned;
  }
  if (payload.empty()) {
    std::fprintf(stderr, "%s: no payload\n", label.c_str());
    return 1;
  }
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  std::vector<double> seconds;
  for (int i = 0; i < runs; ++i) {
    std::string target = joinPath(work, label + "-" + std::to_string(i));
    test::makeFolder(target);
    LARGE_INTEGER start, end;
    QueryPerformanceCounter(&start);
    error err = extractPayload(payload, target);
    QueryPerformanceCounter(&end);
    test::removeTree(target);
    if (err) {
      std::fprintf(stderr, "%s: %s\n", label.c_str(), err.message().c_str());
      return 1;
    }
    seconds.push_back(double(end.QuadPart - start.QuadPart) / double(frequency.QuadPart));
  }
  std::sort(seconds.begin(), seconds.end());
  double median = seconds[seconds.size() / 2];
  PROCESS_MEMORY_COUNTERS memory{};
  memory.cb = sizeof memory;
  GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory);

  // Where the time goes: the same inflating, and the one SHA-256 pass over every byte (the bytes
  // read back are compared, not hashed), without the file system. Measured after the peak working
  // set was read, in 64 KiB pieces.
  std::vector<double> inflating, hashing, inMemory;
  std::vector<char> chunk(1 << 16);
  sha256Hasher hasher;
  for (int i = 0; i < runs; ++i) {
    LARGE_INTEGER start, middle, end;
    QueryPerformanceCounter(&start);
    {
      inflatedStream in(payload, payloadInflatedLimit);
      while (in.readExact(chunk.data(), chunk.size()) == readStatus::complete) {
      }
    }
    QueryPerformanceCounter(&middle);
    for (size_t done = 0; done < inflated; done += chunk.size()) {
      std::string_view piece(chunk.data(), std::min(chunk.size(), inflated - done));
      if (!hasher.digest(piece).ok()) return 1;
    }
    QueryPerformanceCounter(&end);
    inflating.push_back(double(middle.QuadPart - start.QuadPart) / double(frequency.QuadPart));
    hashing.push_back(double(end.QuadPart - middle.QuadPart) / double(frequency.QuadPart));
    {
      memorySink memory(work);
      QueryPerformanceCounter(&start);
      error err = readPayload(payload, work, memory);
      QueryPerformanceCounter(&end);
      if (err) return 1;
    }
    inMemory.push_back(double(end.QuadPart - start.QuadPart) / double(frequency.QuadPart));
  }
  std::sort(inflating.begin(), inflating.end());
  std::sort(hashing.begin(), hashing.end());
  std::sort(inMemory.begin(), inMemory.end());
  double inflateMedian = inflating[inflating.size() / 2], hashMedian = hashing[hashing.size() / 2];
  double memoryMedian = inMemory[inMemory.size() / 2];
  std::printf(
      "%-8s payload %9zu B  inflated %9zu B  runs %2d  median %8.2f ms  (min %8.2f, max %8.2f)"
      "  %7.1f MB/s  peak working set %6.1f MB\n",
      label.c_str(), payload.size(), inflated, runs, median * 1e3, seconds.front() * 1e3,
      seconds.back() * 1e3, double(inflated) / median / 1e6,
      double(memory.PeakWorkingSetSize) / (1024.0 * 1024.0));
  std::printf(
      "%-8s   of which: inflate %.2f ms, SHA-256 once %.2f ms (%.0f MB/s), file system "
      "and the rest %.2f ms\n",
      label.c_str(), inflateMedian * 1e3, hashMedian * 1e3, double(inflated) / hashMedian / 1e6,
      (median - inflateMedian - hashMedian) * 1e3);
  std::printf(
      "%-8s   the reader into memory (inflate, digest, comparison, copies) %.2f ms, so the Win32 "
      "file "
      "calls %.2f ms\n",
      label.c_str(), memoryMedian * 1e3, (median - memoryMedian) * 1e3);
  std::fflush(stdout);
  return 0;
}

int spawn(const std::string& label, const std::string& payloadFile, int runs,
          const std::string& work, size_t inflated) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring command = L"\"" + std::wstring(self) + L"\" --child " + widen(label) + L" \"" +
                         widen(payloadFile) + L"\" " + std::to_wstring(runs) + L" \"" +
                         widen(work) + L"\" " + std::to_wstring(inflated);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &process)) {
    std::fprintf(stderr, "cannot start the child: %lu\n", GetLastError());
    return 1;
  }
  uniqueKernelHandle thread{process.hThread}, child{process.hProcess};
  WaitForSingleObject(child.get(), INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(child.get(), &code);
  return int(code);
}

int runParent(int runs, const std::vector<std::string>& payloadFiles) {
  const test::temporaryFolder temporary("pel-payload-bench-");
  const std::string& work = temporary.path();
  std::string worstFile = joinPath(work, "worst.bin");
  size_t worstInflated = 0;
  {
    std::string container = worstCaseContainer();
    worstInflated = container.size();
    test::writeFile(worstFile, compressPayload(container).value());
  }
  int status = spawn("shipped", "-", runs, work, inflatedSize(compiledPayload()));
  if (status == 0) status = spawn("worst", worstFile, runs, work, worstInflated);
  for (const std::string& file : payloadFiles) {
    if (status != 0) break;
    std::string payload = test::readFile(file).value_or("");
    if (payload.empty()) {
      std::fprintf(stderr, "cannot read %s\n", file.c_str());
      status = 1;
      break;
    }
    std::string label = baseName(file);
    if (size_t dot = label.rfind('.'); dot != std::string::npos) label.resize(dot);
    status = spawn(label, file, runs, work, inflatedSize(payload));
  }
  return status;
}

}  // namespace
}  // namespace pel

int wmain(int argc, wchar_t** argv) {
  if (argc == 7 && std::wstring(argv[1]) == L"--child") {
    return pel::runChild(pel::narrow(argv[2]), pel::narrow(argv[3]), _wtoi(argv[4]),
                         pel::narrow(argv[5]), size_t(_wtoi64(argv[6])));
  }
  int runs = argc >= 2 ? _wtoi(argv[1]) : 9;
  std::vector<std::string> payloadFiles;
  for (int i = 2; i < argc; ++i) payloadFiles.push_back(pel::narrow(argv[i]));
  return pel::runParent(runs > 0 ? runs : 9, payloadFiles);
}
