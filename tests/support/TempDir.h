// A temporary folder for fixture files, removed with everything in it when the test ends.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // Writes bytes to the file name in the folder; returns its full path (UTF-8).
  std::string Write(std::string_view name, std::span<const unsigned char> bytes) const;
  std::string Write(std::string_view name, std::string_view bytes) const;
  // The full path of name in the folder, whether it exists or not.
  std::string PathOf(std::string_view name) const;

 private:
  std::filesystem::path m_path;
};
