#pragma once

// Movies made by the ffmpeg tool, as a game's maker makes them: its test pattern as the pictures
// and a sine tone as the sound, in any container and codecs the tool writes.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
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
  // The pictures the tool writes: its test source gives one at every step of the rate that
  // starts before the duration ends.
  size_t PicturesWritten() const {
    return static_cast<size_t>(std::ceil(pictureSeconds * picturesPerSecond - 1e-9));
  }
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

// Joins movies of `folder` into `joined` with the tool's reader of lists of files, their packets
// copied as they are; empty, or what the tool said.
inline std::string JoinWithFfmpeg(const std::filesystem::path& folder,
                                  const std::vector<std::string>& parts,
                                  const std::string& joined) {
  const std::filesystem::path list = folder / "parts.txt";
  std::ofstream names(list);
  for (const std::string& part : parts) names << "file '" << (folder / part).string() << "'\n";
  names.close();
  return FfmpegFailure(
      program::Run(folder, {"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "concat", "-safe", "0",
                            "-i", list.string(), "-c", "copy", (folder / joined).string()}));
}

}  // namespace movie::testing
