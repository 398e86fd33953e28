// Loads the inclusive offset range of a file into a buffer with one spare position.

#include "ReadRange.h"

#include <cstring>
#include <limits>
#include <memory>
#include <new>

#ifndef _WIN32
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "AvailableMemory.h"
#include "HexField.h"
#include "InputFile.h"

namespace {

// Asks for transparent huge pages for a big buffer: a read into 4 KiB pages spends more time
// in their page faults than in copying (1 GiB from the page cache here: 0.70 s, with 2 MiB
// pages 0.22 s). Advice only: where it is not taken the buffer works the same.
void AdviseHugePages([[maybe_unused]] uint8_t* p, [[maybe_unused]] size_t n) {
#ifdef MADV_HUGEPAGE
  constexpr size_t kWorthIt = size_t{4} << 20;
  const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t first = (reinterpret_cast<uintptr_t>(p) + page - 1) & ~(page - 1);
  const uintptr_t stop = (reinterpret_cast<uintptr_t>(p) + n) & ~(page - 1);
  if (n >= kWorthIt && stop > first) madvise(reinterpret_cast<void*>(first), stop - first, MADV_HUGEPAGE);
#endif
}

// A buffer for the range [base, base + last] and the spare position, its bytes not yet set:
// ReadRange sets each position once, from the file or to 0, instead of zeroing all first.
std::optional<RangeBuffer> AllocateUnfilledRange(uint32_t base, uint32_t last) {
  // The range and the spare position; start 0, end FFFFFFFF would need 2^32 + 1 of them.
  const uint64_t positions = uint64_t{last} + 2;
  if (positions > UINT32_MAX || positions > std::numeric_limits<size_t>::max()) return std::nullopt;
  // The system would grant more than it has and kill the process as the range is read into it.
  if (positions > AvailableMemory()) return std::nullopt;
  // The buffer lies at the same place in its cache lines as the file's bytes do in the page
  // cache: copying from there to a buffer 16 bytes out of step takes 3.8 x as long here
  // (1 GiB: 0.80 s against 0.21 s).
  constexpr size_t kAlign = RangeBytesDeleter::kRangeAlign;
  const size_t lead = base % kAlign;
  uint8_t* block = new (std::align_val_t{kAlign}, std::nothrow) uint8_t[lead + static_cast<size_t>(positions)];
  if (!block) return std::nullopt;
  RangeBuffer range;
  range.dwBase = base;
  range.dwLast = last;
  range.pBytes = std::unique_ptr<uint8_t[], RangeBytesDeleter>(block + lead, RangeBytesDeleter{lead});
  AdviseHugePages(block, lead + static_cast<size_t>(positions));
  return range;
}

}  // namespace

void RangeBytesDeleter::operator()(uint8_t* p) const { ::operator delete[](p - lead, std::align_val_t{kRangeAlign}); }

std::optional<RangeBuffer> AllocateRange(uint32_t base, uint32_t last) {
  std::optional<RangeBuffer> range = AllocateUnfilledRange(base, last);
  if (range) std::memset(range->pBytes.get(), 0, size_t{last} + 2);
  return range;
}

RangeBuffer MakeRange(uint32_t base, std::span<const uint8_t> bytes) {
  RangeBuffer range = AllocateUnfilledRange(base, static_cast<uint32_t>(bytes.size() - 1)).value();
  std::memcpy(range.pBytes.get(), bytes.data(), bytes.size());
  range.pBytes[bytes.size()] = 0;
  return range;
}

RangeStatus OpenRangeFile(std::string_view path, std::string_view startText, std::string_view endText, uint32_t& base,
                          uint32_t& last, std::optional<InputFile>& file) {
  base = ParseHexField(startText);
  const uint32_t end = ParseHexField(endText);
  if (end < base) return RangeStatus::RANGE_REVERSED;
  if (InputFile::Open(path, InputRules::FilesOnly, file).status != RangeStatus::RANGE_OK) {
    return RangeStatus::RANGE_OPEN_FAILED;
  }
  last = end - base;
  return RangeStatus::RANGE_OK;
}

RangeStatus ReadRange(std::string_view path, std::string_view startText, std::string_view endText, RangeBuffer& range,
                      std::error_code* readError) {
  uint32_t base = 0, last = 0;
  std::optional<InputFile> file;
  if (const RangeStatus opened = OpenRangeFile(path, startText, endText, base, last, file);
      opened != RangeStatus::RANGE_OK) {
    return opened;
  }

  std::optional<RangeBuffer> loaded = AllocateUnfilledRange(base, last);
  if (!loaded) return RangeStatus::RANGE_TOO_LARGE;

  // A range past the end of the file is no error: the positions the file does not have hold 0.
  const size_t wanted = size_t{loaded->dwLast} + 1;
  RangeReader reader(*file, base, wanted, PastEnd::Zeros, false);
  if (!reader.ReadInto({loaded->pBytes.get(), wanted})) {
    if (readError) *readError = reader.Failure().reason;
    return RangeStatus::RANGE_READ_FAILED;
  }
  loaded->pBytes[wanted] = 0;  // the spare position
  range = std::move(*loaded);
  return RangeStatus::RANGE_OK;
}
