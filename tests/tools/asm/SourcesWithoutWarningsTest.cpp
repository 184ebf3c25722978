// The sources the project ships, the demo's and the documentation pages' examples, assemble
// without a warning: a warning there would teach a game maker the mistake it names.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "tests/support/DocExamples.h"
#include "tests/tools/asm/AsmTestSupport.h"

namespace kvr::tools::test {
namespace {

namespace fs = std::filesystem;

fs::path SourceRoot() {
  return fs::path(std::getenv("KVR_SOURCE_DIR"));
}

// Assembles each ".kvs" file among `files` (the others may be included) and names every warning.
void ExpectNoWarnings(const std::map<std::string, std::string>& files, const std::string& where) {
  size_t assembled = 0;
  for (const auto& [name, text] : files) {
    if (!name.ends_with(".kvs")) continue;
    SCOPED_TRACE(where + "/" + name);
    AsmError error;
    const auto out = Assemble(text, &error, files);
    ASSERT_TRUE(out) << error.Format();
    for (const AsmError& warning : out->warnings) ADD_FAILURE() << warning.FormatWarning();
    ++assembled;
  }
  EXPECT_GT(assembled, 0u) << where;
}

TEST(SourcesWithoutWarningsTest, TheDemosScripts) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(SourceRoot() / "demo")) {
    if (entry.path().extension() != ".kvs") continue;
    files[entry.path().filename().string()] = docexamples::ReadText(entry.path());
  }
  ExpectNoWarnings(files, "demo");
}

TEST(SourcesWithoutWarningsTest, TheDocumentationPagesExamples) {
  for (const auto& entry : fs::directory_iterator(SourceRoot() / "docs")) {
    if (entry.path().extension() != ".md") continue;
    const docexamples::DocExample example =
        docexamples::ReadDocExample(docexamples::ReadText(entry.path()));
    std::map<std::string, std::string> files(example.files.begin(), example.files.end());
    bool sources = false;
    for (const auto& [name, text] : files) sources = sources || name.ends_with(".kvs");
    if (sources) ExpectNoWarnings(files, entry.path().filename().string());
  }
}

}  // namespace
}  // namespace kvr::tools::test
