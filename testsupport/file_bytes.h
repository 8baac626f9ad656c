#pragma once
// Whole files as bytes, for building data files and checking what was written.

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

using Bytes = std::vector<std::uint8_t>;

Bytes readBytes(const std::string& path);
std::string readText(const std::string& path);
void writeBytes(const std::string& path, const Bytes& bytes);
void writeText(const std::string& path, const std::string& text);
// Concatenates records into one file (creating parent directories).
void writeRecords(const std::string& path, const std::vector<Bytes>& records);
Bytes bytesOf(const std::string& text);

}  // namespace testsupport
