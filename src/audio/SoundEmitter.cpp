#include "audio/SoundEmitter.h"

#include "Base/reflection/Enum.h"
#include "Base/reflection/Reflection.h"
#include "Base/registration/Registration.h"
#include "Core/engine/ScriptBridge.h"
#include "Core/engine/factory/ComponentCreator.h"
#include "Core/engine/factory/Factory.h"
#include "audio/AudioManager.h"

namespace Audio {

SoundEmitter::SoundEmitter() : m_pAudioManager(g_pAudioManager) {}

// Emitters live in pools that move them: scripts get the engine's component
// reference (the space and the handle, resolved on every access), never the
// emitter's address.
void SoundEmitter::PushToLua(lua_State* L) { Core::PushComponentForScripts(L, this); }

void RegisterSoundEmitterCreator() {
  static Core::ComponentCreatorType<SoundEmitter> creator(static_cast<int>(EComponent::SoundEmitter));
  if (g_pFactory) g_pFactory->RegisterComponentType(&creator, GET_TYPE(SoundEmitter));
}

}  // namespace Audio

namespace {

void RegisterSoundEmitterType() {
  REGISTER_TYPE_NAMED(Audio::SoundEmitter, "SoundEmitter", false);
  ADD_MEMBER(Audio::SoundEmitter, m_currentSong);
  ADD_MEMBER(Audio::SoundEmitter, m_volume);
  ADD_MEMBER(Audio::SoundEmitter, m_pitch);
  ADD_MEMBER(Audio::SoundEmitter, m_isPlaying);
  ADD_MEMBER(Audio::SoundEmitter, m_isLoop);
}

}  // namespace

VT_TYPE_MODULE(SoundEmitter, 28, RegisterSoundEmitterType);
