#pragma once

// Movies made by the ffmpeg tool, as a game's maker makes them: its test pattern as the pictures
// and a sine tone as the sound, in any container and codecs the tool writes; and the tags of an
// FLV file, whose times the tests damage.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/RunProgram.h"

namespace movie::testing {

struct FfmpegMovie {
  std::string file;           // its name, whose ending names the container
  double pictureSeconds = 1;  // 0: no pictures
  int32_t picturesPerSecond = 10;
  double soundSeconds = 1;  // 0: no sound
  int32_t soundRate = 44100;
  int32_t channels = 1;
  std::vector<std::string> codecs;  // the tool's options that choose them
  // The longer of the pictures and the sound.
  double Seconds() const { return pictureSeconds > soundSeconds ? pictureSeconds : soundSeconds; }
};

// The ffmpeg command that makes the movie in `folder`.
inline program::Command FfmpegCommand(const std::filesystem::path& folder,
                                      const FfmpegMovie& movie) {
  std::vector<std::string> args = {"ffmpeg", "-nostdin", "-v", "error", "-y"};
  if (movie.pictureSeconds > 0) {
    args.insert(args.end(),
                {"-f", "lavfi", "-i",
                 "testsrc=size=160x120:rate=" + std::to_string(movie.picturesPerSecond) +
                     ":duration=" + std::to_string(movie.pictureSeconds)});
  }
  if (movie.soundSeconds > 0) {
    args.insert(args.end(), {"-f", "lavfi", "-i",
                             "sine=sample_rate=" + std::to_string(movie.soundRate) +
                                 ":duration=" + std::to_string(movie.soundSeconds),
                             "-ac", std::to_string(movie.channels)});
  }
  args.insert(args.end(), movie.codecs.begin(), movie.codecs.end());
  args.push_back((folder / movie.file).string());
  return {folder, args};
}

// Empty when the tool made its movie, else what it said.
inline std::string FfmpegFailure(const program::Outcome& made) {
  if (made.status == 0) return {};
  return "ffmpeg failed (status " + std::to_string(made.status) +
         "; Debian package ffmpeg): " + made.err;
}

// Makes the movie in `folder`; empty, or what the tool said when it failed.
inline std::string MakeWithFfmpeg(const std::filesystem::path& folder, const FfmpegMovie& movie) {
  const program::Command command = FfmpegCommand(folder, movie);
  return FfmpegFailure(program::Run(command.folder, command.args));
}

// One tag of an FLV file: its type (8 sound, 9 pictures), and where its time lies.
struct FlvTag {
  uint8_t type = 0;
  size_t offset = 0;  // of the tag's header
};

// The tags of an FLV file, in file order.
inline std::vector<FlvTag> FlvTags(const std::vector<uint8_t>& file) {
  std::vector<FlvTag> tags;
  if (file.size() < 13) return tags;
  const size_t header = static_cast<size_t>(file[5]) << 24 | static_cast<size_t>(file[6]) << 16 |
                        static_cast<size_t>(file[7]) << 8 | file[8];
  for (size_t at = header + 4; at + 11 <= file.size();) {
    const size_t size = static_cast<size_t>(file[at + 1]) << 16 |
                        static_cast<size_t>(file[at + 2]) << 8 | file[at + 3];
    tags.push_back({file[at], at});
    at += 11 + size + 4;
  }
  return tags;
}

// The time of a tag in milliseconds: 24 bits and 8 more above them.
inline uint32_t FlvTime(const std::vector<uint8_t>& file, const FlvTag& tag) {
  const uint8_t* t = file.data() + tag.offset + 4;
  return static_cast<uint32_t>(t[3]) << 24 | static_cast<uint32_t>(t[0]) << 16 |
         static_cast<uint32_t>(t[1]) << 8 | t[2];
}

inline void SetFlvTime(std::vector<uint8_t>& file, const FlvTag& tag, uint32_t ms) {
  uint8_t* t = file.data() + tag.offset + 4;
  t[0] = static_cast<uint8_t>(ms >> 16);
  t[1] = static_cast<uint8_t>(ms >> 8);
  t[2] = static_cast<uint8_t>(ms);
  t[3] = static_cast<uint8_t>(ms >> 24);
}

inline constexpr uint8_t kFlvSound = 8;
inline constexpr uint8_t kFlvPictures = 9;

// Moves the times of the tags of the given types `addMs` on from the middle of the file: the
// first tag of each type there when `onlyOne`, else every one from there on. False when a type
// has no tag there.
inline bool MoveFlvTimes(std::vector<uint8_t>& file, const std::vector<uint8_t>& types,
                         uint32_t addMs, bool onlyOne) {
  const std::vector<FlvTag> tags = FlvTags(file);
  std::vector<bool> moved(types.size(), false);
  for (size_t i = tags.size() / 2; i < tags.size(); ++i) {
    const auto type = std::find(types.begin(), types.end(), tags[i].type);
    if (type == types.end()) continue;
    const auto which = static_cast<size_t>(type - types.begin());
    if (onlyOne && moved[which]) continue;
    SetFlvTime(file, tags[i], FlvTime(file, tags[i]) + addMs);
    moved[which] = true;
  }
  return std::all_of(moved.begin(), moved.end(), [](bool m) { return m; });
}

}  // namespace movie::testing
