#pragma once

// The records of a compiled script image and of the global data file, field for field as the
// file holds them (ScriptFormat.h), so that writing them back gives the same bytes: what
// ImageRecordReader reads, what the script loader builds a Script from, and what the assembler
// writes and the disassembler prints. Strings are Shift-JIS bytes.

#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/script/ScriptFormat.h"
#include "engine/script/Statement.h"

// A token as the image stores it: the interpreter's own token record.
using ImageToken = ExpressionToken;

struct ImageCase {
  int32_t value = 0;
  int32_t offset = 0;
  int32_t isDefault = 0;  // the loader treats exactly 1 as the default entry

  bool operator==(const ImageCase&) const = default;
};

struct TextLineEntry {
  int32_t kind = 0;
  int32_t value = 0;
  std::array<uint8_t, 4> text{};

  bool operator==(const TextLineEntry&) const = default;
};

// The text part of an opcode-1 statement.
struct TextLineData {
  int32_t voiceCharacter = -1;
  int32_t speakerCharacter = 0;
  int32_t extra = 0;
  int32_t voiceNumber = 0;
  std::vector<TextLineEntry> entries;
  std::string voiceName;
  std::string voiceArchive;

  bool operator==(const TextLineData&) const = default;
};

struct ImageStatement {
  std::string debugText;  // up to 32 bytes; written only in DebugMode images
  int32_t opcode = 0;
  std::array<int32_t, spt::kReservedWords> reserved{};
  int32_t next = 0;
  int32_t line = 0;
  TextLineData textLine;  // written only when opcode is 1
  TokenList expression;
  std::vector<TokenList> arguments;
  std::vector<ImageCase> cases;

  bool operator==(const ImageStatement&) const = default;
};

struct ImageDeclaration {
  std::string name;
  std::string place;
  int32_t isReference = 0;
  int32_t count = 1;
  int32_t reserved = 0;
  std::array<int32_t, spt::kMaxDimensions> multipliers{};

  bool operator==(const ImageDeclaration&) const = default;
};

// The fifteen declaration lists, in ValueType order.
using DeclarationLists = std::array<std::vector<ImageDeclaration>, spt::kValueTypeCount>;

struct ScriptImage {
  // An image with no statements is written as the bare statement count 0 (flags, declarations
  // and labels are then not written).
  bool uninterruptible = false;
  bool unloadAfterCall = false;
  bool skipDebugger = false;
  DeclarationLists locals;
  std::vector<int32_t> labels;
  std::vector<ImageStatement> statements;

  bool operator==(const ScriptImage&) const = default;
};

// The contents of "global.dat" after its scramble header.
struct GlobalDataRecord {
  int32_t debugMode = 0;
  DeclarationLists globals;
  std::vector<std::string> characterNames;
  std::vector<std::string> preloadScripts;

  bool operator==(const GlobalDataRecord&) const = default;
};
