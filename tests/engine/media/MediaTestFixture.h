#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/media/CdMusic.h"
#include "engine/media/MediaCommands.h"
#include "engine/media/MediaServices.h"
#include "engine/media/SoundObject.h"
#include "engine/media/StreamSoundCommand.h"
#include "platform/audio/SystemMixer.h"
#include "pmx47/base/GameSystem.h"
#include "pmx47/sound/Mixer.h"
#include "tests/engine/script/AssembledRun.h"
#include "tests/engine/script/ScriptTestFixture.h"
#include "tests/pmx47/sound/SoundRig.h"

// Runs assembled scripts with the media commands on a sound device whose timers and output
// move only with the test's clock (rig.Advance). The rig's folder holds the sounds, streams,
// list files and CD tracks. Scripts see the globals `sound s[5]` and `int v[8]`, which keep their
// values from one run to the next.
class MediaCommandTest : public ScriptTest {
 protected:
  static constexpr const char* kGlobals = "global sound s[5]\nglobal int v[8]\n";

  void SetUp() override {
    ScriptTest::SetUp();
    testimage::Declarations globals;
    globals[static_cast<int>(spt::ValueType::Sound)].push_back({"s", 0, 5, {1}});
    globals[static_cast<int>(spt::ValueType::Int)].push_back({"v", 0, 8, {1}});
    SetGlobals(globals);
    const std::string root = rig.folder.Path();
    system.dataFolders.soundsFolder = root;
    system.dataFolders.streamsFolder = root;
    system.dataFolders.dataFolder = root;
    system.dataFolders.cdRoot = root;
    system.SetSoundLoader(&rig.dsound);
    MediaServices& media = TheMedia();
    media = MediaServices();
    media.system = &system;
    audio::TheSystemMixer().Reset();
    TheMixerControls().Open(0);
    CdMusic& music = TheCdMusic();
    music.cd.drive.Attach(&rig.dsound, root);
    (void)music.cd.Open(0);
    InstallMediaCommands();
  }

  void TearDown() override {
    TheStreamSoundCommand().Reset();
    TheCdMusic().Reset();
    TheCdMusic().cd.Close();
    Runtime().ResetAll();
    TheMixerControls().Close();
    audio::TheSystemMixer().Reset();
    TheMedia() = MediaServices();
    ScriptTest::TearDown();
  }

  // Assembles the source (with the globals) as "t.spt", runs it and answers its returned int.
  int32_t Run(const std::string& body) {
    return RunAssembled(source, std::string(kGlobals) + body);
  }

  SoundObject& Global(int32_t element) {
    return *Runtime().globals.Vars<spt::ValueType::Sound>()[0].elements[element]->As<SoundObject>();
  }
  int32_t V(int32_t element) { return GlobalInt(0, element); }

  void WriteWave(const std::string& name, size_t frames, uint16_t channels = 2) {
    ASSERT_FALSE(rig.Write(name, kvr::tools::SoundFiles::Wave16(44100, channels,
                                                                TestSignal(frames, channels)))
                     .empty());
  }
  void WriteOgg(const std::string& name, size_t frames) {
    ASSERT_FALSE(rig.Write(name, kvr::tools::SoundFiles::OggVorbis(44100, 2, TestSignal(frames, 2)))
                     .empty());
  }

  SoundRig rig;
  GameSystem system;
};
