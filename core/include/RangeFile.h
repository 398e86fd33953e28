// Opening a range's file and reading its bytes, the end of the file told apart from a failed read.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string_view>
#include <system_error>

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// Opens path, a UTF-8 text used unchanged, for reading in binary mode: a regular file or, on
// POSIX, a block device; anything else gives nothing.
FileHandle OpenForReading(std::string_view path);

// Positions the file at offset from its beginning (64-bit positioning); false when it cannot.
bool SeekFromStart(std::FILE* file, uint32_t offset);

// Reads up to size bytes from the file's position into dst and returns how many arrived.
// Fewer arrive at the end of the file, or when a read fails: then error holds the system's
// reason, and the bytes before the failure are in dst.
size_t ReadBytes(std::FILE* file, uint8_t* dst, size_t size, std::error_code& error);
