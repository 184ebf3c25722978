#pragma once

#include <optional>
#include <string>

namespace movie {

class MovieSource;

// The file that a QuickTime or MP4 file's tracks take their data from, when it is another file:
// the name in the first entry of a track's data references ('dref' in moov/trak/mdia/minf/dinf)
// without the flag that says the data lies in the file itself, as the entry gives it (a 'url ' or
// 'urn ' entry's text, an alias record's file name; up to its first zero byte). An entry without
// the flag that names nothing is not taken for one: the library reads such a track from the file
// itself, or leaves it out. Nothing when the
// tracks' data lies in the file, or the boxes cannot be walked. The walk is bounded by the boxes'
// sizes, the file's size and a most number of boxes a level; it reads the source through Seek and
// Read and puts the position back where it was.
std::optional<std::string> FindExternalDataReference(MovieSource& source);

}  // namespace movie
