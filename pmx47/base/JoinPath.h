#pragma once

#include <string>
#include <string_view>

// The path of name inside folder, in the form every data location of the engine uses: each
// backslash separator of both parts becomes '/' (the bytes of double-byte characters are left
// alone, so a 0x5C trail byte as in "表" survives), and one '/' goes between the parts unless the
// folder is empty or already ends in '/' or ':', or the name starts with a separator. A name
// starting with "//:" loses those three characters. Nothing else is normalised.
std::string JoinPath(std::string_view folder, std::string_view name);

// True when a name taken relative to a folder stays inside it: it names no drive (no ':') and
// its ".." parts never climb above the folder ("a/../b" stays, "../b" and "a/../../b" do not).
// A leading separator does not leave the folder, as JoinPath appends such a name too.
bool StaysInside(std::string_view name);
// True when path is folder itself or a path below it that StaysInside it (compared as the
// texts stand, with either separator).
bool LiesInside(std::string_view path, std::string_view folder);
