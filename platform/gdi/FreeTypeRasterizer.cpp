#include "platform/gdi/FreeTypeRasterizer.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/os/CodePage.h"
#include "platform/os/HostFile.h"

namespace gdi {
namespace {

// Windows face names and the IPA faces that stand in for them. "Terminal" (the fixed-pitch face of
// tool windows) is the gothic: every half-width character half an em wide, every full-width one
// an em, and the half-width kana that the tool windows' captions use.
struct FaceAlias {
  const char* name;  // UTF-8
  const char* family;
};
constexpr FaceAlias kAliases[] = {
    {"ＭＳ ゴシック", "IPAGothic"},
    {"MS Gothic", "IPAGothic"},
    {"ＭＳ Ｐゴシック", "IPAPGothic"},
    {"MS PGothic", "IPAPGothic"},
    {"ＭＳ 明朝", "IPAMincho"},
    {"MS Mincho", "IPAMincho"},
    {"ＭＳ Ｐ明朝", "IPAPMincho"},
    {"MS PMincho", "IPAPMincho"},
    {"ＭＳ ＵＩ Ｇｏｔｈｉｃ", "IPAPGothic"},
    {"MS UI Gothic", "IPAPGothic"},
    {"Terminal", "IPAGothic"},
};
constexpr const char* kDefaultFamily = "IPAGothic";
constexpr size_t kMaxCached = 64;
constexpr size_t kMaxGlyphs = 8192;
constexpr double kMaxHeight = 1024.0;

std::string MatchFamily(FcConfig* config, const std::string& family) {
  FcPattern* pattern = FcPatternCreate();
  if (pattern == nullptr) {
    return {};
  }
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(config, pattern, &result);
  std::string path;
  if (match != nullptr) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file != nullptr) {
      path = reinterpret_cast<const char*>(file);
    }
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return path;
}

int32_t Round26(FT_Pos value) {
  return static_cast<int32_t>((value + 32) >> 6);
}

// FreeType's reads of a font file, through the file's descriptor; a count of zero asks whether
// the offset can be reached (zero when it can).
unsigned long ReadFontFile(FT_Stream stream, unsigned long offset, unsigned char* buffer,
                           unsigned long count) {
  if (count == 0) return offset <= stream->size ? 0 : 1;
  const auto* file = static_cast<const os::HostFile*>(stream->descriptor.pointer);
  unsigned long done = 0;
  while (done < count) {
    const ssize_t n =
        pread(file->Descriptor(), buffer + done, count - done, static_cast<off_t>(offset + done));
    if (n <= 0) break;
    done += static_cast<unsigned long>(n);
  }
  return done;
}

}  // namespace

// A face reads its font file as FreeType asks, rather than mapping it: every page of a mapped
// file that a glyph lookup touches stays in the process's memory, once for each face size, which
// for a Japanese font came to megabytes; reads keep only the tables FreeType holds.
struct FreeTypeRasterizer::Face {
  FT_Face face = nullptr;
  TextMetrics metrics;
  os::HostFile file;
  FT_StreamRec stream{};
  ~Face() {
    if (face != nullptr) {
      FT_Done_Face(face);
    }
  }
  // Opens the first face of the font file at `path`; why not when it cannot be read or is no
  // font (empty when it opened).
  std::string Open(FT_Library library, const std::string& path) {
    if (!file.Open(path, os::HostFile::Mode::kRead)) return file.Problem();
    const int64_t size = file.Size();
    if (size <= 0) return "an empty file";
    if (static_cast<uint64_t>(size) > ULONG_MAX) return "too large";
    stream.size = static_cast<unsigned long>(size);
    stream.descriptor.pointer = &file;
    stream.read = ReadFontFile;
    FT_Open_Args args{};
    args.flags = FT_OPEN_STREAM;
    args.stream = &stream;
    const FT_Error error = FT_Open_Face(library, &args, 0, &face);
    if (error == 0) return {};
    face = nullptr;
    return "FreeType does not read it as a font (error " + std::to_string(error) + ")";
  }
};

FreeTypeRasterizer::FreeTypeRasterizer() {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) == 0) {
    library_ = library;
  }
  // A configuration of our own, so that other users of fontconfig in the process (the window
  // toolkit) keep theirs and ours is freed with this object.
  fontConfig_ = FcInitLoadConfigAndFonts();
}

FreeTypeRasterizer::~FreeTypeRasterizer() {
  faces_.clear();
  if (library_ != nullptr) {
    FT_Done_FreeType(static_cast<FT_Library>(library_));
  }
  if (fontConfig_ != nullptr) {
    FcConfigDestroy(static_cast<FcConfig*>(fontConfig_));
  }
}

std::string FreeTypeRasterizer::FamilyOf(const std::string& faceNameUtf8) {
  if (faceNameUtf8.empty()) return kDefaultFamily;
  for (const FaceAlias& alias : kAliases) {
    if (faceNameUtf8 == alias.name) return alias.family;
  }
  return faceNameUtf8;
}

std::string FreeTypeRasterizer::ResolveFace(const std::string& faceNameCp932) {
  const auto known = resolved_.find(faceNameCp932);
  if (known != resolved_.end()) {
    return known->second;
  }
  const std::string family = FamilyOf(os::Cp932ToUtf8Lossy(faceNameCp932));
  FcConfig* config = static_cast<FcConfig*>(fontConfig_);
  std::string path = config != nullptr ? MatchFamily(config, family) : std::string();
  if (path.empty() && config != nullptr) {
    path = MatchFamily(config, kDefaultFamily);
  }
  if (resolved_.size() >= kMaxCached) {
    resolved_.clear();
  }
  resolved_[faceNameCp932] = path;
  return path;
}

FreeTypeRasterizer::Face* FreeTypeRasterizer::FaceFor(const LogFont& font) {
  if (library_ == nullptr) {
    return nullptr;
  }
  const std::string path = ResolveFace(font.faceName);
  if (path.empty()) {
    if (!toldNoFont_) {
      toldNoFont_ = true;
      std::fprintf(stderr,
                   "kvr: fontconfig finds no font file for the face \"%s\", nor for %s: text is "
                   "drawn as boxes\n",
                   os::Cp932ToUtf8Lossy(font.faceName).c_str(), kDefaultFamily);
    }
    return nullptr;
  }
  const auto key = std::make_tuple(path, font.height);
  const auto found = faces_.find(key);
  if (found != faces_.end()) {
    return found->second.get();
  }
  auto face = std::make_unique<Face>();
  const std::string problem = face->Open(static_cast<FT_Library>(library_), path);
  if (!problem.empty()) {
    if (toldFiles_.size() < kMaxCached && toldFiles_.insert(path).second) {
      std::fprintf(stderr,
                   "kvr: the font file %s cannot be used (%s): text in the face \"%s\" is "
                   "drawn as boxes\n",
                   path.c_str(), problem.c_str(), os::Cp932ToUtf8Lossy(font.faceName).c_str());
    }
    return nullptr;
  }
  FT_Face f = face->face;
  const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2));
  const double winAscent = os2 != nullptr ? os2->usWinAscent : f->ascender;
  const double winDescent = os2 != nullptr ? os2->usWinDescent : -f->descender;
  const double units = f->units_per_EM > 0 ? f->units_per_EM : 1000;
  double scale;  // pixels per font unit
  // Heights come from scripts; glyphs larger than kMaxHeight pixels are drawn at that size.
  const double height = std::min<double>(std::abs(static_cast<double>(font.height)), kMaxHeight);
  if (font.height > 0) {
    scale = height / std::max(1.0, winAscent + winDescent);
  } else {
    scale = (font.height < 0 ? height : 16) / units;
  }
  const FT_F26Dot6 size = static_cast<FT_F26Dot6>(std::lround(units * scale * 64.0));
  if (FT_Set_Char_Size(f, 0, std::max<FT_F26Dot6>(size, 64), 72, 72) != 0) {
    return nullptr;
  }
  TextMetrics& m = face->metrics;
  m.ascent = static_cast<int32_t>(std::lround(winAscent * scale));
  m.descent = static_cast<int32_t>(std::lround(winDescent * scale));
  m.height = m.ascent + m.descent;
  m.internalLeading = std::max(0, m.height - static_cast<int32_t>(std::lround(units * scale)));
  m.aveCharWidth =
      os2 != nullptr ? static_cast<int32_t>(std::lround(os2->xAvgCharWidth * scale)) : m.height / 2;
  m.maxCharWidth = Round26(f->size->metrics.max_advance);
  Face* raw = face.get();
  if (faces_.size() >= kMaxCached) {
    faces_.clear();  // scripts choose sizes and names: keep the cache bounded
  }
  faces_[key] = std::move(face);
  return raw;
}

bool FreeTypeRasterizer::GetTextMetrics(const LogFont& font, TextMetrics& out) {
  std::lock_guard<std::mutex> lock(mutex_);
  Face* face = FaceFor(font);
  if (face == nullptr) {
    return boxes_.GetTextMetrics(font, out);
  }
  out = face->metrics;
  out.weight = font.weight;
  return true;
}

FreeTypeRasterizer::Face* FreeTypeRasterizer::FaceWithGlyph(const LogFont& font, char32_t code,
                                                            unsigned* index) {
  Face* face = FaceFor(font);
  if (face == nullptr) {
    return nullptr;
  }
  *index = FT_Get_Char_Index(face->face, code);
  if (*index != 0 || font.faceName.empty()) {
    return face;
  }
  // A face without the character (a Latin face asked for kana, say) borrows it from the default
  // Japanese face at the same size; when that lacks it too, the first face's missing-glyph box
  // is drawn.
  LogFont fallback = font;
  fallback.faceName.clear();
  Face* other = FaceFor(fallback);
  const unsigned otherIndex = other != nullptr ? FT_Get_Char_Index(other->face, code) : 0;
  if (otherIndex != 0) {
    *index = otherIndex;
    return other;
  }
  // Loading the fallback may have emptied the bounded cache: look the first face up again.
  return FaceFor(font);
}

bool FreeTypeRasterizer::RenderGlyph(const LogFont& font, char32_t code, bool antialias,
                                     GlyphImage& out) {
  std::lock_guard<std::mutex> lock(mutex_);
  out = GlyphImage();
  if (code < 0x20) {
    return true;  // control characters (line feeds, tabs) have no outline and no advance
  }
  // Text drawn every frame asks for the same glyphs again and again.
  const GlyphKey key{font.faceName, font.height, font.weight >= 600, font.italic, antialias, code};
  const auto cached = glyphs_.find(key);
  if (cached != glyphs_.end()) {
    out = cached->second;
    return true;
  }
  if (!Rasterize(font, code, antialias, out)) {
    return false;
  }
  if (glyphs_.size() >= kMaxGlyphs) {
    glyphs_.clear();
  }
  glyphs_.emplace(key, out);
  return true;
}

bool FreeTypeRasterizer::Rasterize(const LogFont& font, char32_t code, bool antialias,
                                   GlyphImage& out) {
  FT_UInt index = 0;
  Face* face = FaceWithGlyph(font, code, &index);
  if (face == nullptr) {
    return boxes_.RenderGlyph(font, code, antialias, out);
  }
  FT_Face f = face->face;
  FT_Matrix shear{0x10000, font.italic ? 0x366A : 0, 0, 0x10000};  // about 12 degrees
  FT_Set_Transform(f, &shear, nullptr);
  if (FT_Load_Glyph(f, index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0) {
    return false;
  }
  if (font.weight >= 600) {
    FT_GlyphSlot_Embolden(f->glyph);
  }
  if (FT_Render_Glyph(f->glyph, antialias ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) != 0) {
    return false;
  }
  const FT_Bitmap& bitmap = f->glyph->bitmap;
  out.width = static_cast<int32_t>(bitmap.width);
  out.rows = static_cast<int32_t>(bitmap.rows);
  out.left = f->glyph->bitmap_left;
  out.top = f->glyph->bitmap_top;
  out.advance = Round26(f->glyph->advance.x);
  out.coverage.assign(static_cast<size_t>(out.width) * out.rows, 0);
  for (int32_t y = 0; y < out.rows; ++y) {
    const uint8_t* row = bitmap.buffer + static_cast<int64_t>(y) * bitmap.pitch;
    for (int32_t x = 0; x < out.width; ++x) {
      const uint8_t value = bitmap.pixel_mode == FT_PIXEL_MODE_MONO
                                ? ((row[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0)
                                : row[x];
      out.coverage[static_cast<size_t>(y) * out.width + x] = value;
    }
  }
  return true;
}

namespace {
GlyphRasterizer* gInstalled = nullptr;
}  // namespace

GlyphRasterizer& CurrentRasterizer() {
  if (gInstalled != nullptr) {
    return *gInstalled;
  }
  static FreeTypeRasterizer freeType;
  return freeType;
}

void SetCurrentRasterizer(GlyphRasterizer* rasterizer) {
  gInstalled = rasterizer;
}

}  // namespace gdi
