#include "gamelogic/components/Timer.h"

#include <cmath>

#include "Base/reflection/Enum.h"
#include "Core/engine/Engine.h"
#include "Core/engine/ScriptBridge.h"
#include "Core/types/object/Object.h"
#include "Core/types/space/Space.h"
#include "Core/types/transform/Transform.h"
#include "audio/AudioManager.h"
#include "gamelogic/Cues.h"
#include "gamelogic/components/PlayerController.h"
#include "gamelogic/components/Stats.h"
#include "graphics/RenderComponents.h"

namespace GameLogic {

namespace {

// The HUD's countdown states.
constexpr int kShowThree = 4;
constexpr int kShowTwo = 5;
constexpr int kShowOne = 6;
constexpr int kShowGo = 7;
constexpr int kShowNothing = 0;

// The objects that are not decor.
bool IsDecor(const std::string& name) {
  static const char* const kNotDecor[] = {"Timer", "Light", "Player1", "Player2", "Player3", "Player4"};
  if (name.empty()) return false;
  for (const char* n : kNotDecor)
    if (name == n) return false;
  return true;
}

}  // namespace

void Timer::PushToLua(lua_State* L) { Core::PushComponentForScripts(L, this); }

std::vector<Core::GameObject*> Timer::ResolvePlayers() const {
  std::vector<Core::GameObject*> players;
  GameSpace* space = GetSpace();
  if (!space) return players;
  for (Handle h : m_players)
    if (Core::GameObject* object = space->GetGameObject(h)) players.push_back(object);
  return players;
}

Core::GameObject* Timer::PlayerAt(int position) const {
  GameSpace* space = GetSpace();
  if (!space || position < 1 || position > kPositions || position > static_cast<int>(m_players.size()))
    return nullptr;
  return space->GetGameObject(m_players[static_cast<size_t>(position - 1)]);
}

const char* Timer::LeaderName(int position) {
  static const char* const kNames[kPositions] = {"blue", "purple", "green", "red"};
  return position >= 1 && position <= kPositions ? kNames[position - 1] : "";
}

int Timer::StrictLeader() const {
  for (int i = 0; i < kPositions; ++i) {
    if (!PlayerAt(i + 1)) continue;  // missing positions never lead
    bool above = true;
    for (int j = 0; j < kPositions && above; ++j)
      if (j != i && !(m_scores[i] > m_scores[j])) above = false;
    if (above) return i + 1;
  }
  return -1;
}

std::string Timer::WinnerName() const {
  static const char* const kNames[kPositions] = {"Blue", "Purple", "Green", "Red"};
  const int leader = StrictLeader();
  return leader > 0 ? kNames[leader - 1] : "Draw";
}

void Timer::Update(float dt) {
  if (m_players.empty()) return;
  if (m_startTime > 0.0f) {
    if (m_bRunning) Countdown(dt);
  } else if (m_time < 0.0f) {
    EndOfMatch(dt);
    Running(dt);
  } else {
    Running(dt);
  }
  Clock(dt);
}

void Timer::Countdown(float dt) {
  if (m_startTime >= kFirstCountdownFrame && !m_bStarted) {
    m_bStarted = true;
    PlayCue("GameStart");
    TurnPlayersToBall();
  }
  m_startTime -= dt;
  const float t = m_startTime;
  const int state = t >= 3.0f ? kShowThree : t >= 2.0f ? kShowTwo : t >= 1.0f ? kShowOne : t >= 0.0f ? kShowGo : kShowNothing;
  CallPage("toggleAllPlayerDead", {state});
  if (state != kShowThree) return;
  // Each text reaches every system: take the players one by one.
  for (size_t i = 0; i < m_players.size(); ++i) {
    GameSpace* space = GetSpace();
    Core::GameObject* player = space ? space->GetGameObject(m_players[i]) : nullptr;
    if (auto* controller = Core::FindComponent<PlayerController>(player, EComponent::PlayerController))
      controller->UpdatePlayerStats();
  }
}

void Timer::TurnPlayersToBall() {
  if (!g_pEngine) return;
  Core::GameObject* ball = nullptr;
  for (GameSpace* space : g_pEngine->GetGameSpaces())
    if ((ball = space->FindObjectByName("Light"))) break;
  auto* ballTransform = Core::FindComponent<Core::Transform>(ball, EComponent::Transform);
  if (!ballTransform) return;
  const float4 home = *ballTransform->GetTranslation();
  for (int position = 1; position <= kPositions; ++position) {
    Core::GameObject* player = PlayerAt(position);
    auto* controller = Core::FindComponent<PlayerController>(player, EComponent::PlayerController);
    auto* transform = Core::FindComponent<Core::Transform>(player, EComponent::Transform);
    if (!controller || !transform) continue;
    float4 d = home - *transform->GetTranslation();
    d.y = 0.0f;
    d.w = 0.0f;
    float length = 0.0f;
    d.Normalize(&length);
    // A ball straight above or below gives no direction: keep the player's
    // own, or it could never walk again.
    if (!(length > 0.0f)) continue;
    controller->m_Aim = d;
    controller->m_DefaultForward = d;
    controller->m_Facing = d;
  }
}

void Timer::EndOfMatch(float dt) {
  if (m_fEndDelay > 0.0f) {
    for (int position = 1; position <= kPositions; ++position) {
      auto* stats = Core::FindComponent<Stats>(PlayerAt(position), EComponent::Stats);
      if (!stats) continue;
      stats->Die(true);
      m_scores[position - 1] = stats->m_nScore;
      stats->m_bEnabled = false;
    }
  }
  if (m_bRunning) {
    if (g_pAudioManager && !g_pAudioManager->IsMuted()) {
      g_pAudioManager->StopAllSounds();
      PlayCue("GameEnd (2)");
    }
    m_bRunning = false;
  }
  m_fEndDelay -= dt;
  if (m_fEndDelay <= 0.0f) {
    CallPage("goMainMenu");
    // The level change only queues this space: the rest of the frame still
    // finds it.
    SendText("ChangeLevel MainMenu");
  }
  CallPage("displayWinner", {WinnerName()});
}

void Timer::Running(float dt) {
  m_time -= dt;
  for (int position = 1; position <= kPositions; ++position) {
    const auto* stats = Core::FindComponent<Stats>(PlayerAt(position), EComponent::Stats);
    m_scores[position - 1] = stats ? stats->m_nScore : 0;
  }
  const int before = m_nLeader;
  const int leader = StrictLeader();
  if (leader > 0) {
    if (leader != m_nLeader) {
      m_nLeader = leader;
      const auto* controller = Core::FindComponent<PlayerController>(PlayerAt(leader), EComponent::PlayerController);
      if (controller) {
        const float4 colour = controller->m_Color;
        ColourDecor(colour.x, colour.y, colour.z);
      }
      CallPage("showLeading", {LeaderName(leader)});
    }
  } else {
    // A shared lead: the decor glows white, the last leader stays stored.
    ColourDecor(1.0f, 1.0f, 1.0f);
  }
  if (m_nLeader != before) PlayCue("MenuBack");
}

void Timer::Clock(float dt) {
  m_fSecondTimer -= dt;
  if (m_time < 0.0f) return;
  // Every whole second the clock passes is shown once, when it passes it.
  // (Shown once a second by the second timer alone, the seconds fall on the
  // clock's whole seconds, where the float sums of frame times land a hair
  // either side: now and then a second would be skipped.) While the clock
  // stands (the countdown), its second is shown again once a second, the
  // second timer carrying what is left over: sixty frames of 1/60 s are a
  // second, not sixty-one.
  const int second = static_cast<int>(m_time);  // truncated toward zero
  const bool passed = second != m_nShownSecond;
  const bool standing = m_time == m_fShownTime;
  if (!passed && !(standing && m_fSecondTimer <= 0.0f)) return;
  CallPage("updateTimer", {second});
  m_nShownSecond = second;
  m_fShownTime = m_time;
  if (passed) {
    m_fSecondTimer = 1.0f;
  } else {
    // After a stall of seconds the clock goes on from now.
    do m_fSecondTimer += 1.0f;
    while (m_fSecondTimer <= 0.0f);
  }
}

void Timer::ColourDecor(float r, float g, float b) {
  if (!g_pEngine) return;
  for (GameSpace* space : g_pEngine->GetGameSpaces()) {
    for (int i = 0; i < space->GetObjectCount(); ++i) {
      Core::GameObject* object = space->GetObjectAt(i);
      if (!IsDecor(object->name)) continue;
      if (auto* glow = Core::FindComponent<EmissiveComponent>(object, EComponent::EmissiveComponent))
        glow->SetEmittedColor(float4(r, g, b, glow->m_emittedColor.w));
    }
  }
}

}  // namespace GameLogic
