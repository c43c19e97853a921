// Whole files as bytes: what a test puts in place and compares byte for byte.
#pragma once

#include <filesystem>
#include <string>

namespace testsupport {

// Empty when the file cannot be read.
std::string ReadBytes(const std::filesystem::path& path);
// Makes missing parent folders; false when the file could not be written whole.
bool WriteBytes(const std::filesystem::path& path, const std::string& bytes);

}  // namespace testsupport
