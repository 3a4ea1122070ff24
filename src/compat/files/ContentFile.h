#pragma once
// ContentFile: how every reader of the game's content opens a file. Content
// lives in the run folder, where players and modders can put anything, so a
// reader opens only regular files (links followed), never blocks on a FIFO
// or a device while opening, and refuses a file larger than the cap for its
// kind. A refusal says why in one short text, which the caller reports with
// the file's name; nothing else is printed here.
#include <cstdint>
#include <cstdio>
#include <string>

namespace ContentFile {

// Caps per kind of content, in bytes. Generous next to what the game ships,
// small enough that a hostile file cannot exhaust memory.
constexpr std::uint64_t kMiB = 1024ull * 1024ull;
constexpr std::uint64_t kTextCap = 64 * kMiB;     // levels, spaces, archetypes, scripts, indexes
constexpr std::uint64_t kRecordingCap = 64 * kMiB;  // gamepad recordings
constexpr std::uint64_t kBankCap = 256 * kMiB;    // sound banks
constexpr std::uint64_t kImageCap = 64 * kMiB;    // texture files (encoded)
constexpr std::uint64_t kModelCap = 256 * kMiB;   // model files
constexpr std::uint64_t kShaderCap = 4 * kMiB;    // shader sources and precompiled code
constexpr std::uint64_t kPageCap = 16 * kMiB;     // menu pages and their files

// Opens path for reading (binary) when it names a regular file of at most cap
// bytes. Returns null otherwise and, when why is given, sets it to the
// reason ("no such file", "not a regular file", "larger than 64 MB", ...).
std::FILE* Open(const char* path, std::uint64_t cap, std::string* why = nullptr);

// Reads the whole file into bytes under the same rules; false (bytes empty)
// on a refusal or a read error, with the reason in why. A file that grows
// past the cap while it is read is refused too.
bool Read(const char* path, std::uint64_t cap, std::string& bytes, std::string* why = nullptr);

// True when path names a regular file (links followed), without opening it.
bool IsRegular(const char* path);

// "64 MB", "512 KB" or "100 bytes": how a cap is named in reports.
std::string DescribeSize(std::uint64_t bytes);

}  // namespace ContentFile
