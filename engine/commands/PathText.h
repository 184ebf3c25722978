#pragma once

#include <string>
#include <string_view>

// A path's parts as the string statements take it apart: "\" and "/" separate its elements, a
// "\" that is the trail byte of a double-byte character (as in "ソ" or "表") separates nothing,
// and nothing else of the path is interpreted (no drives, no "." or ".." folding).
namespace pathtext {

// The last element: the text after the last separator; "." when the path ends in a separator
// after some element; the path itself when it holds only separators (a root) or none.
std::string FileName(std::string_view path);
// The path without its last element and the separators before it; a leading root separator
// stays; empty when the path has a single element.
std::string FolderName(std::string_view path);
// The last element's extension: from its last "." to the end; empty when it has none (and for
// the elements "." and "..").
std::string Extension(std::string_view path);
// The path with its last element's extension (if any) replaced by `extension`, which is put
// after it as it stands.
std::string ReplaceExtension(std::string_view path, std::string_view extension);

}  // namespace pathtext
