#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Fields of movie files that the tests and the fuzz seeds damage, found by walking each
// container's structure: the times of FLV tags, the time scale and presentation offsets of an
// MP4 file, the picture times of an MPEG transport stream, the sound rate of an AVI file. Each
// change answers false when the file has no such field.
namespace movie::fields {

// One tag of an FLV file: its type (8 sound, 9 pictures), and where its header lies.
struct FlvTag {
  uint8_t type = 0;
  size_t offset = 0;
};
inline constexpr uint8_t kFlvSound = 8;
inline constexpr uint8_t kFlvPictures = 9;

// The tags of an FLV file, in file order.
std::vector<FlvTag> FlvTags(const std::vector<uint8_t>& file);
// The time of a tag in milliseconds: 24 bits and 8 more above them.
uint32_t FlvTime(const std::vector<uint8_t>& file, const FlvTag& tag);
void SetFlvTime(std::vector<uint8_t>& file, const FlvTag& tag, uint32_t ms);
// Moves the times of the tags of the given types `addMs` on from the middle of the file: the
// first tag of each type there when `onlyOne`, else every one from there on. False when a type
// has no tag there.
bool MoveFlvTimes(std::vector<uint8_t>& file, const std::vector<uint8_t>& types, uint32_t addMs,
                  bool onlyOne);
// Sets the composition time (how long after its decoding a picture is shown, in milliseconds)
// of the H.264 picture tag `picture` (0 the first, after the decoder's set-up tag).
bool SetFlvCompositionTime(std::vector<uint8_t>& file, size_t picture, int32_t ms);

// Sets the time scale of the first track's media header (ticks a second).
bool SetMp4TimeScale(std::vector<uint8_t>& file, uint32_t scale);
// Sets the presentation offset of entry `entry` of the first track's composition offsets, in
// the track's ticks (negative: shown before it is decoded).
bool SetMp4PresentationOffset(std::vector<uint8_t>& file, size_t entry, int32_t ticks);
// Puts one data reference entry in the data references ('dref') of track `track` (0 the first),
// in place of those it has: of `type` ("url ", "alis"...), with `flags` (1: the data lies in the
// file itself) and `body` after them. The boxes that hold it grow with it; false when the file
// has none, or when its movie box lies before data that growing it would move.
bool SetMp4DataReference(std::vector<uint8_t>& file, const char* type, uint32_t flags,
                         const std::vector<uint8_t>& body, size_t track = 0);
// A Macintosh alias record, the body of an "alis" entry: the file's name (up to 63 bytes; may be
// empty), its whole path as an entry after the fixed part (left out when empty), and how many
// folders up from the movie and down to the file the two have in common ("levels").
std::vector<uint8_t> Mp4AliasRecord(const std::string& file, const std::string& path,
                                    uint16_t levelsUp, uint16_t levelsDown);
// Packs the movie box with zlib into a compressed movie box ('cmov'), as QuickTime writes a
// compressed header; false when there is none, or it lies before the data.
bool CompressMp4Header(std::vector<uint8_t>& file);

// Moves the presentation times of the pictures of an MPEG transport stream `ticks` (of 90 kHz)
// on, from picture `first` (in file order) on, `count` of them; with `decodingToo` their
// decoding times as well.
bool MoveTsPictureTimes(std::vector<uint8_t>& file, size_t first, size_t count, int64_t ticks,
                        bool decodingToo);

// Sets the sample rate in the format of an AVI file's sound stream.
bool SetAviSoundRate(std::vector<uint8_t>& file, uint32_t rate);

}  // namespace movie::fields
