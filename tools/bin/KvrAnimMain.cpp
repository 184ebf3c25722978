// kvr-anim: appends an "ANIMV450" animation trailer to a picture from its text description
// (frame size, count, layout, times): a sprite of several frames, such as a button's three.
//   kvr-anim DESCRIPTION.txt PICTURE OUTPUT
//   kvr-anim --keys
#include "tools/AnimationConfig.h"
#include "tools/GameFileConfig.h"
#include "tools/HostFiles.h"

namespace {

bool Build(const kvr::tools::ConfigText& config, const kvr::tools::WriterInputs& inputs,
           std::vector<uint8_t>& bytes, kvr::tools::ConfigError& error,
           std::vector<kvr::tools::ConfigError>&) {
  std::vector<uint8_t> picture;
  if (!kvr::tools::HostFiles::Read(inputs.files[0], &picture)) {
    error = {0, "cannot read the picture " + inputs.files[0]};
    return false;
  }
  return kvr::tools::AnimatedPictureFromConfig(config, inputs.files[0], std::move(picture), bytes,
                                               error);
}

}  // namespace

int main(int argc, char** argv) {
  return kvr::tools::RunWriterTool(argc, argv,
                                   {.name = "kvr-anim",
                                    .keys = kvr::tools::AnimationKeys(),
                                    .build = &Build,
                                    .inputFile = "PICTURE"});
}
