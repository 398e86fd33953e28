// spanscan's input: a file named by its path, or standard input, and a range of it in memory.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Offsets.h"
#include "RangeBuffer.h"

enum class LoadStatus { Ok, OpenFailed, ReadFailed, TooLarge };

struct LoadResult {
  LoadStatus status = LoadStatus::Ok;
  std::string strReason;  // the system's words for what failed, in English
};

class InputFile {
 public:
  // Opens path, UTF-8 ("-" is standard input). A regular file or block device is read where the
  // range lies; standard input and pipes are streams without offsets, read whole here (up to
  // memory: TooLarge beyond). Directories, terminals and other devices are refused.
  static LoadResult Open(std::string_view path, std::optional<InputFile>& file);
  ~InputFile();
  InputFile(InputFile&& other) noexcept;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  InputFile& operator=(InputFile&&) = delete;

  uint64_t Size() const { return m_nSize; }

  // Reads bytes [range.first, range.first + range.count) into buffer, zeros where the file
  // has no bytes, as a RangeBuffer whose offsets start at dwBase. A failed read is an error,
  // never zeros: only the end of the file gives them.
  LoadResult Load(ByteRange range, uint32_t dwBase, RangeBuffer& buffer) const;

 private:
  InputFile() = default;

  int m_fd = -1;                  // a file read in place, or -1
  std::vector<uint8_t> m_stream;  // a stream's whole content
  uint64_t m_nSize = 0;
};
