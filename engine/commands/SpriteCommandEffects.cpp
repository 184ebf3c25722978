// The transition statements: the mask transition of one sprite, the five transitions that run
// to their end inside one statement, and the three particle effects that a script sets up once
// and then steps once per frame.
#include <array>
#include <cstdio>
#include <cstdlib>

#include "engine/commands/SpriteCommand.h"
#include "engine/commands/SpriteDevices.h"
#include "engine/commands/SpriteMessages.h"
#include "engine/commands/SpriteObject.h"
#include "engine/script/LoadProblem.h"
#include "engine/script/RuntimeError.h"
#include "engine/script/ScriptRuntime.h"
#include "pmx47/graphics/DGraphics.h"
#include "pmx47/graphics/cEffect/GridParticleEffect.h"
#include "pmx47/graphics/cEffect/ParticleField3DEffect.h"
#include "pmx47/graphics/cEffect/RollEffect.h"
#include "pmx47/graphics/cEffect/RowFlipEffect.h"
#include "pmx47/graphics/cEffect/ScatterParticleEffect.h"
#include "pmx47/graphics/cEffect/SpinZoomEffect.h"
#include "pmx47/graphics/cEffect/TextScrollEffect.h"
#include "pmx47/graphics/cEffect/WaveEffect.h"

namespace {

// The particle effects keep their parameters between statements for the whole run.
std::array<GridParticleEffect, 4>& GridSlots() {
  // Built at the first call and kept until the program ends, so a later statement can step what an
  // earlier one started. Argument 3 of GridParticles selects the slot.
  static std::array<GridParticleEffect, 4> slots;
  return slots;
}

ParticleField3DEffect& Field() {
  static ParticleField3DEffect field;
  return field;
}

std::array<ScatterParticleEffect, 3>& ScatterRecords() {
  static std::array<ScatterParticleEffect, 3> records;
  return records;
}

DGraphics* Graphics() {
  return TheSpriteDevices().graphics;
}

// A transition that runs inside one statement ends, showing its end picture, when the engine is
// asked to end: it never keeps a closed window or a time limit waiting.
bool EngineEnding() {
  // The effects receive this function as the argument of Run, which is how a transition that holds
  // up the script learns of the request to end.
  return Runtime().EndAsked();
}

}  // namespace

// The effect is a local, so nothing carries over from one transition to the next. `arguments` has
// to fill it before Setup, which works from those fields. In GDI mode or without a device the
// function returns before any argument is read.
template <class Effect, class Arguments>
void SpriteCommand::RunToEnd(Arguments arguments) {
  DGraphics* graphics = Graphics();
  if (IsGdi() || graphics == nullptr) return;
  Effect effect;
  arguments(effect);
  effect.Setup(*graphics);
  (void)effect.Run(EngineEnding);
}

EffectSprite SpriteCommand::EffectSpriteArg(size_t i) const {
  SpriteObject* sprite = SpriteArg(i);
  // A missing sprite becomes a default EffectSprite, so the effects get a value in either case and
  // no null pointer.
  return sprite != nullptr ? sprite->ForEffect() : EffectSprite();
}

void SpriteCommand::StartMaskTransition(SpriteObject& sprite) {
  // There is no mode check here because this transition works in both modes. The second sprite may
  // be null and is passed on as it is.
  sprite.StartMaskTransition(secondSprite, static_cast<uint32_t>(GetIntArg(2)));
}

// Does not use RunToEnd because its Setup also takes the game system, to read the shard file, and
// can fail.
void SpriteCommand::TextScroll() {
  DGraphics* graphics = Graphics();
  if (IsGdi() || graphics == nullptr) return;
  TextScrollEffect effect;
  effect.first = EffectSpriteArg(0);
  effect.second = EffectSpriteArg(1);
  effect.fileName = GetStringArg(2);
  effect.initialSpeed = GetFloatArg(3);
  effect.gravity = GetFloatArg(4);
  // The load problem is printed before the error box, so the cause is on record even if the player
  // then chooses to exit.
  if (!effect.Setup(*graphics, TheSpriteDevices().system)) {
    if (const GameSystem* system = TheSpriteDevices().system) {
      PrintLoadProblem(*system, GameSystem::DataKind::kData, effect.fileName);
    }
    // A player who continues sees the transition without shards.
    char text[512];
    std::snprintf(text, sizeof text, SpriteText(SpriteMessage::ShardFileFailed).c_str(),
                  effect.fileName.c_str());
    if (!ReportRuntimeErrorText(text)) FatalExit();
  }
  (void)effect.Run(EngineEnding);
}

void SpriteCommand::Wave() {
  RunToEnd<WaveEffect>([&](WaveEffect& effect) {
    effect.first = EffectSpriteArg(0);
    effect.second = EffectSpriteArg(1);
    effect.alphaStep = GetFloatArg(2);
    effect.frameAngleSpeed = GetFloatArg(3);
    effect.rowAngleSpeed = GetFloatArg(4);
    effect.amplitude = GetFloatArg(5);
  });
}

void SpriteCommand::Roll() {
  RunToEnd<RollEffect>([&](RollEffect& effect) {
    effect.first = EffectSpriteArg(0);
    effect.second = EffectSpriteArg(1);
    effect.speed = GetIntArg(2);
    effect.bandWidth = GetIntArg(3);
  });
}

void SpriteCommand::RowFlip() {
  RunToEnd<RowFlipEffect>([&](RowFlipEffect& effect) {
    // The sign gives the direction and the magnitude the speed: 5 closes with step 5, -5 opens
    // with step 5, and 0 counts as opening. The 64-bit value lets INT32_MIN be negated; its
    // magnitude 2147483648 is then capped at 2147483647.
    const int64_t step = GetIntArg(1);
    effect.sprite = EffectSpriteArg(0);
    effect.closing = step > 0;
    effect.step = static_cast<int32_t>(std::min<int64_t>(std::llabs(step), INT32_MAX));
  });
}

void SpriteCommand::SpinZoom() {
  RunToEnd<SpinZoomEffect>([&](SpinZoomEffect& effect) {
    effect.first = EffectSpriteArg(0);
    effect.second = EffectSpriteArg(1);
    effect.zoomStep = GetFloatArg(2);
    effect.rotationSpeed = GetFloatArg(3);
  });
}

// Argument 1 chooses between starting and stepping. Particle, pause flag and limit are refreshed
// by either call, so a script can change them while the effect runs; the remaining parameters are
// read at a start and kept in the slot.
void SpriteCommand::GridParticles() {
  DGraphics* graphics = Graphics();
  if (IsGdi() || graphics == nullptr) return;
  GridParticleEffect& slot = GridSlots()[static_cast<size_t>(GetIntArgInRange(3, 4, 0))];
  slot.particle = EffectSpriteArg(0);
  slot.paused = GetBoolArg(2);
  slot.limit = GetIntArg(4);
  if (!GetBoolArg(1)) {
    slot.Step();
    return;
  }
  slot.columns = GetIntArg(5);
  slot.rows = GetIntArg(6);
  slot.preSteps = GetIntArg(7);
  // Pair p comes from arguments 8 + 2p and 9 + 2p: x0 and y0 from 8 and 9, the velocity jitters
  // from 16 and 17. The order of the rows is thus the script's argument order, and alpha follows
  // at 18.
  float* const pairs[5][2] = {{&slot.x0, &slot.y0},
                              {&slot.dx, &slot.dy},
                              {&slot.jitterX, &slot.jitterY},
                              {&slot.vx, &slot.vy},
                              {&slot.velocityJitterX, &slot.velocityJitterY}};
  for (size_t p = 0; p < 5; ++p) {
    *pairs[p][0] = GetFloatArg(8 + 2 * p);
    *pairs[p][1] = GetFloatArg(9 + 2 * p);
  }
  slot.alpha = GetFloatArg(18);
  slot.alphaJitter = GetFloatArg(19);
  slot.Start(*graphics);
}

// A single field serves the whole run, so a new start overwrites the parameters of the previous
// one. A step call refreshes the particle and the pause flag alone.
void SpriteCommand::ParticleField3D() {
  DGraphics* graphics = Graphics();
  if (IsGdi() || graphics == nullptr) return;
  ParticleField3DEffect& field = Field();
  field.particle = EffectSpriteArg(0);
  field.paused = GetBoolArg(2);
  if (!GetBoolArg(1)) {
    field.Step();
    return;
  }
  field.fadeIn = GetBoolArg(3);
  field.quadsPerRow = GetIntArg(4);
  field.rows = GetIntArgInRange(5, ParticleField3DEffect::kMaxRows, 0);
  field.spawnInterval = GetIntArg(6);
  field.preSteps = GetIntArg(7);
  field.eyeX = GetFloatArg(8);
  field.eyeY = GetFloatArg(9);
  field.eyeZ = GetFloatArg(10);
  field.startHeight = GetFloatArg(11);
  field.fallSpeed = GetFloatArg(12);
  field.fallJitter = GetFloatArg(13);
  field.floorHeight = GetFloatArg(14);
  field.spreadX = GetFloatArg(15);
  field.spreadZ = GetFloatArg(16);
  // Derived from the fall speed and both heights, so it has to follow their assignments and
  // precede Start.
  field.alphaPerStep =
      ParticleField3DEffect::AlphaPerStep(field.fallSpeed, field.startHeight, field.floorHeight);
  field.Start(*graphics);
}

// Unlike the other two particle effects, a step call here reads nothing but the record index and
// the start flag. The sprites and the pause flag stay as the last start set them, and changing
// them takes another start.
void SpriteCommand::ScatterParticles() {
  DGraphics* graphics = Graphics();
  if (IsGdi() || graphics == nullptr) return;
  // The record index is checked like the other effects' indexes.
  ScatterParticleEffect& record = ScatterRecords()[static_cast<size_t>(GetIntArgInRange(0, 3, 0))];
  if (!GetBoolArg(3)) {
    record.Step();
    return;
  }
  record.area = EffectSpriteArg(1);
  record.particle = EffectSpriteArg(2);
  record.suppressDrawing = GetBoolArg(4);
  record.paused = GetBoolArg(5);
  record.count = GetIntArg(6);
  record.preSteps = GetIntArg(7);
  record.interval = GetIntArg(8);
  record.alphaSpeed = GetFloatArg(9);
  record.Start(*graphics);
}
