/*
 * Texts and contacts enter through ReceiveMessage and the frame's work through Update; both reach
 * the components by ForEachComponent walks. Level changes end in ChangeLevel. One that must wait
 * is parked in m_heldLevel and m_heldCount, and RunHeldBackLevelChanges picks it up at the start
 * of Update or when the outermost WalkScope ends. The constructor publishes the global pointer and
 * the links that other code calls through, and the level table stays empty until PostInit.
 */
#include "gamelogic/GameLogicSystem.h"

#include "Base/reflection/Enum.h"
#include "Base/util/debug/ReportAssert.h"
#include "Core/engine/Engine.h"
#include "Core/engine/Message.h"
#include "audio/AudioManager.h"
#include "audio/SoundInstance.h"
#include "gamelogic/ComponentWalk.h"
#include "gamelogic/components/Bullet.h"
#include "gamelogic/components/Flag.h"
#include "gamelogic/components/PlayerController.h"
#include "gamelogic/components/Stats.h"
#include "gamelogic/components/Timer.h"
#include "graphics/UpperLinks.h"
#include "physics/PhysicsSystem.h"
#include "platform/GameLinks.h"

GameLogic::GameLogicSystem* g_pGameLogicSystem = nullptr;

namespace GameLogic {

// Defined in GameLogicTypes.cpp and declared here by hand, so both signatures must stay the same.
void RegisterGameComponentCreators();

namespace {

constexpr const char* kMenuMusic = "MenuTrackLoopV1";

// One plain counter for the whole process: nested walks add up, and walks must stay on one thread.
int g_walkDepth = 0;

Audio::AudioManager* AudioSystem() { return g_pAudioManager; }

// How reports name a level id.
std::string LevelName(int id) {
  if (id == Platform::kMainMenuLevel) return "the main menu";
  // Arena ids start at 1 and the name table at 0, so id 1 reads kArenaNames[0]; the IsArena test
  // keeps the index in range.
  if (Platform::IsArena(id)) return Platform::kArenaNames[id - 1];
  return "level " + std::to_string(id);
}

}  // namespace

// ---------------------------------------------------------------- walks

WalkScope::WalkScope() { ++g_walkDepth; }

WalkScope::~WalkScope() {
  // The count drops before the call, because RunHeldBackLevelChanges returns at once while a walk
  // is active. A nested scope going from 2 to 1 does nothing. The load therefore runs inside this
  // destructor, and code after a walk may find the earlier spaces gone.
  if (--g_walkDepth == 0 && g_pGameLogicSystem) g_pGameLogicSystem->RunHeldBackLevelChanges();
}

bool WalkScope::Active() { return g_walkDepth > 0; }

// ---------------------------------------------------------------- system

GameLogicSystem::GameLogicSystem() {
  g_pGameLogicSystem = this;
  Platform::GameLinks& links = Platform::Links();
  links.GetCurrentLevel = [] {
    return g_pGameLogicSystem ? g_pGameLogicSystem->GetCurrentLevel() : Platform::kNoLevel;
  };
  links.IsPaused = [] { return g_pGameLogicSystem && g_pGameLogicSystem->m_bPaused; };
  links.ChangeLevel = [](int id) {
    if (g_pGameLogicSystem) g_pGameLogicSystem->ChangeLevel(id);
  };
  // A player's glow takes its controller's colour.
  Kivo::Upper().PlayerColor = [](GameSpace& space, Handle controller, float4* colour) {
    // An unresolved handle returns false and leaves *colour untouched.
    auto* player = space.GetComponentByHandle<PlayerController>(controller, EComponent::PlayerController);
    if (!player) return false;
    *colour = player->m_Color;
    return true;
  };
}

GameLogicSystem::~GameLogicSystem() {
  m_levels.clear();
  // If a second system has taken over the pointer, its links stay in place when this one goes.
  if (g_pGameLogicSystem == this) {
    g_pGameLogicSystem = nullptr;
    Platform::GameLinks& links = Platform::Links();
    links.GetCurrentLevel = nullptr;
    links.IsPaused = nullptr;
    links.ChangeLevel = nullptr;
    Kivo::Upper().PlayerColor = nullptr;
  }
}

void GameLogicSystem::Initialize() { RegisterGameComponentCreators(); }

void GameLogicSystem::PostInit() {
  m_levels.emplace(Platform::kMainMenuLevel, std::make_unique<MainMenu>());
  m_levels.emplace(1, std::make_unique<GameLevel_1>());
  m_levels.emplace(2, std::make_unique<GameLevel_2>());
  m_levels.emplace(3, std::make_unique<GameLevel_3>());
  m_levels.emplace(4, std::make_unique<GameLevel_4>());
  m_levels.emplace(5, std::make_unique<GameLevel_5>());
  m_levels.emplace(6, std::make_unique<GameLevel_6>());
}

GameLevel* GameLogicSystem::GetLevel(int id) const {
  auto it = m_levels.find(id);
  return it == m_levels.end() ? nullptr : it->second.get();
}

void GameLogicSystem::Update(float dt) {
  // What the systems before this one asked for in this frame (and those
  // after it in the last).
  RunHeldBackLevelChanges();
  // The destructor resets the flag on every way out, including the early return for a pause. While
  // it is set, AskForLevel doesn't hold a change merely because a frame is running.
  struct Updating {
    bool& flag;
    explicit Updating(bool& f) : flag(f) { flag = true; }
    ~Updating() { flag = false; }
  } updating(m_bUpdating);
  // Tested after the held change has run, so a level change still goes through while the game is
  // paused.
  if (m_bPaused) return;
  if (m_nCurrentLevel != Platform::kNoLevel)
    if (GameLevel* level = GetLevel(m_nCurrentLevel)) level->Update(dt);
  // The id is read again here because the level's own Update may have changed it.
  if (m_nCurrentLevel != Platform::kMainMenuLevel) UpdatePlayerControllers(dt);
  // Each of these calls is a walk of its own. A change held during one loads as that walk ends,
  // and the calls after it then visit the new level's components.
  UpdateTimers(dt);
  UpdateStats(dt);
  UpdateFlags(dt);
  m_BulletSpawner.UpdateBullets(dt);
}

void GameLogicSystem::UpdatePlayerControllers(float dt) {
  ForEachComponent<PlayerController>(static_cast<int>(EComponent::PlayerController),
                                     [&](PlayerController& c) { c.Update(dt, m_BulletSpawner); });
}

void GameLogicSystem::UpdateTimers(float dt) {
  ForEachComponent<Timer>(static_cast<int>(EComponent::Timer), [dt](Timer& t) { t.Update(dt); });
}

void GameLogicSystem::UpdateStats(float dt) {
  ForEachComponent<Stats>(static_cast<int>(EComponent::Stats), [dt](Stats& s) { s.Update(dt); });
}

void GameLogicSystem::UpdateFlags(float dt) {
  ForEachComponent<Flag>(static_cast<int>(EComponent::Flag), [dt](Flag& f) { f.Update(dt); });
}

bool GameLogicSystem::LoadsFiles(int id) const {
  const GameLevel* level = id == Platform::kNoLevel ? nullptr : GetLevel(id);
  // An id outside the table or a level with an empty name gives false, so such a change may run in
  // the middle of a walk.
  return level && !level->GetName().empty();
}

void GameLogicSystem::ChangeLevel(int id) {
  // Changes keep their order: once one waits, the ones after it wait too.
  if (WalkScope::Active() && (LoadsFiles(id) || m_heldCount > 0)) {
    // Only the first change held is reported here; RunHeldBackLevelChanges reports the total if
    // more follow.
    if (m_heldCount == 0)
      REPORT("Level %d was asked for during an update of the spaces; it is loaded when the update ends.", id);
    HoldLevel(id);
    return;
  }
  // One asked for before this and still held would be unloaded by this one.
  m_heldCount = 0;
  if (m_nCurrentLevel != Platform::kNoLevel) {
    if (GameLevel* current = GetLevel(m_nCurrentLevel)) {
      // Bullets go first, while the level's spaces are still whole; contact tracking is reset once
      // those spaces have been cleared.
      m_BulletSpawner.ClearBullets();
      current->Unload();
      if (Physics::g_pPhysicsSystem) Physics::g_pPhysicsSystem->ResetContactTracking();
    }
  }
  // Stored before Load, so code that runs during the load already sees the new id.
  m_nCurrentLevel = id;
  if (id != Platform::kNoLevel)
    if (GameLevel* next = GetLevel(id)) next->Load();
}

void GameLogicSystem::AskForLevel(int id) {
  // During a walk the choice is left to ChangeLevel, which holds a loading change only until the
  // walk ends, not until the next update.
  if (g_pEngine && g_pEngine->InFrame() && !m_bUpdating && !WalkScope::Active())
    HoldLevel(id);
  else
    ChangeLevel(id);
}

void GameLogicSystem::HoldLevel(int id) {
  m_heldLevel = id;
  ++m_heldCount;
}

// Requests for 2, 5 and 1 leave m_heldLevel at 1 and m_heldCount at 3: the report says 3 and only
// level 1 loads.
void GameLogicSystem::RunHeldBackLevelChanges() {
  if (m_heldCount == 0 || WalkScope::Active()) return;
  const int id = m_heldLevel;
  if (m_heldCount > 1)
    REPORT("%d level changes were asked for in one frame; only the last, %s, is loaded.", m_heldCount,
           LevelName(id).c_str());
  m_heldCount = 0;
  ChangeLevel(id);
}

void GameLogicSystem::PlayMusic(const std::string& eventName) {
  Audio::AudioManager* audio = AudioSystem();
  // Returns before the stop, so while muted whatever is playing is left alone.
  if (!audio || audio->IsMuted() || audio->IsMusicMuted()) return;
  audio->StopAllSounds();
  // The record releases its instance when it goes; the music plays on.
  Audio::SoundInstance music;
  audio->PlayEvent(eventName, music);
  audio->ResumeMusic();
}

void GameLogicSystem::ReceiveMessage(Core::Message* message) {
  if (!message) return;
  // The id alone picks the cast, so a sender must pair each id with its matching message class.
  if (message->m_id == Core::kText)
    OnText(static_cast<Core::MessageUI*>(message)->m_text);
  else if (message->m_id == Core::kCollisionEnter)
    OnCollisionEnter(message);
  else if (message->m_id == Core::kCollision)
    OnCollisionStay(message);
}

void GameLogicSystem::OnText(const std::string& text) {
  const std::vector<std::string> words = Core::SplitWords(text);
  // A command without an argument is ignored, which also makes words[1] valid below; words after
  // the second are not read.
  if (words.size() < 2) return;
  const std::string& command = words[0];
  const std::string& word = words[1];
  Audio::AudioManager* audio = AudioSystem();

  if (command == "MuteMusic") {
    if (!audio) return;
    if (word == "true") {
      audio->MuteMusicAll();
      audio->StopAllSounds();
    } else {
      // No mute test and no stop: sent on every change by the menus.
      audio->UnmuteMusicAll();
      Audio::SoundInstance music;
      audio->PlayEvent(kMenuMusic, music);
    }
    return;
  }
  if (command == "MuteAll") {
    if (!audio) return;
    // Any word but "true" unmutes and puts the volume back to 1.
    const bool mute = word == "true";
    audio->SetMuted(mute);
    audio->SetVolumeAll(mute ? 0.0f : 1.0f);
    return;
  }
  if (command != "ChangeLevel") return;
  if (word == "MainMenu") {
    // Returns before the music restart below, so going to the main menu leaves the sounds to the
    // level change itself.
    AskForLevel(Platform::kMainMenuLevel);
    return;
  }
  // Only the six names: the word never becomes part of a file name.
  const int arena = Platform::ArenaId(word);
  // The change may only be held here, while the music below restarts at once.
  if (arena != Platform::kNoLevel) AskForLevel(arena);
  // Any other word changes nothing but still restarts the music.
  if (audio) audio->StopAllSounds();
  // Does nothing while muted; the stop before it has silenced the sounds even then.
  PlayMusic(kMenuMusic);
  if (audio) audio->ResumeAll();
}

void GameLogicSystem::OnCollisionEnter(Core::Message* message) {
  const auto& enter = *static_cast<Core::CollisionEnterMessage*>(message);
  // Players handle the contact before bullets do. Unless an outer walk is running, a level change
  // held in the first walk loads before the second begins.
  ForEachComponent<PlayerController>(static_cast<int>(EComponent::PlayerController),
                                     [&](PlayerController& c) { c.OnCollisionEnter(enter); });
  ForEachComponent<Bullet>(static_cast<int>(EComponent::Bullet),
                           [&](Bullet& b) { b.OnCollisionEnter(enter); });
}

void GameLogicSystem::OnCollisionStay(Core::Message* message) {
  const auto& stay = *static_cast<Core::CollisionMessage*>(message);
  ForEachComponent<PlayerController>(static_cast<int>(EComponent::PlayerController),
                                     [&](PlayerController& c) { c.OnCollisionStay(stay); });
}

}  // namespace GameLogic
