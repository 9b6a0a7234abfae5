/*
 * Gives a test its own directory, resolves file names against it, and locates the built programs
 * that tests run.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace test_support {

TempDir::TempDir() {
  // mkdtemp fills in the X's in place, so path_ is taken from pattern only after the call.
  std::string pattern = (std::filesystem::temp_directory_path() / "korvali-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // With an error code, remove_all reports failure instead of throwing; an exception leaving a
  // destructor would end the test program.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void TempDir::write(std::string_view name, std::string_view bytes) const {
  std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void TempDir::write(std::string_view name, const std::vector<std::uint8_t>& bytes) const {
  write(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string TempDir::read(std::string_view name) const {
  // A file that cannot be opened reads as an empty string, as an empty file does; exists() tells
  // them apart.
  std::ifstream in(path_ / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool TempDir::exists(std::string_view name) const {
  return std::filesystem::exists(path_ / name);
}

std::filesystem::path builtProgram(std::string_view relativePath) {
  const char* dir = std::getenv("KORVALI_BUILD_DIR");
  if (dir == nullptr) throw std::runtime_error("KORVALI_BUILD_DIR is not set");
  return std::filesystem::path(dir) / relativePath;
}

}  // namespace test_support
