// Temporary fixture folders.
#include "TempDir.h"

#include <atomic>
#include <fstream>
#include <random>

// Makes a uniquely named folder under the system's temporary directory and removes it on
// destruction; both Write overloads end in the string_view one, which takes its UTF-8 path from
// PathOf.
TempDir::TempDir() {
  static std::atomic<unsigned> counter{0};
  std::random_device seed;
  // The counter tells apart folders made in one process, the random number those of parallel
  // processes; create_directories accepts an existing folder, so equal names would share one.
  m_path = std::filesystem::temp_directory_path() /
           ("tools-test-" + std::to_string(seed()) + "-" + std::to_string(counter++));
  std::filesystem::create_directories(m_path);
}

TempDir::~TempDir() {
  // With an error_code remove_all reports a failed removal instead of throwing filesystem_error,
  // which would terminate the program from a destructor.
  std::error_code ignored;
  std::filesystem::remove_all(m_path, ignored);
}

std::string TempDir::Write(std::string_view name, std::span<const unsigned char> bytes) const {
  return Write(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string TempDir::Write(std::string_view name, std::string_view bytes) const {
  const std::string path = PathOf(name);
  // The unnamed stream closes at the end of this statement, so the file can be reopened once the
  // path is returned.
  std::ofstream(std::filesystem::u8path(path), std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
  return path;
}

std::string TempDir::PathOf(std::string_view name) const {
  // In C++20 u8string holds char8_t, hence the copy into a std::string; an empty name gives the
  // folder itself with a trailing separator.
  const auto u8 = (m_path / std::filesystem::u8path(name)).u8string();
  return {u8.begin(), u8.end()};
}
