/*
 * Keeps the values that editor changes to physics shapes and transforms replaced, so the newest
 * change can be taken back. Each command holds its own copy of the old value and a reference that
 * is resolved only when Undo runs; if that gives null, the command writes nothing. CommandHistory
 * owns the commands as a stack: the last one appended is the one that is named and undone, and an
 * undone command is destroyed, so there is no redo.
 */
#include "editor/internal/Commands.h"

#include "Core/types/object/Object.h"
#include "Core/types/transform/Transform.h"
#include "physics/Colliders.h"

namespace Editor {

namespace {
int g_liveCommands = 0;
}

Command::Command() { ++g_liveCommands; }
Command::~Command() { --g_liveCommands; }
int Command::LiveCount() { return g_liveCommands; }

SphereCommand::SphereCommand(float oldRadius, const MemberRef& target)
    : UndoableCommand(target), m_fOldRadius(oldRadius) {
  // Points into this command itself, so the command must stay at one address. The history moves
  // only the unique_ptr, never the command.
  m_pOldValue = &m_fOldRadius;
}

void SphereCommand::Undo() {
  // The cast is unchecked: the reference given to the constructor must name a Sphere.
  if (auto* sphere = static_cast<Physics::Sphere*>(m_target.Resolve()))
    sphere->m_fRadius = m_fOldRadius;
}

BoxCommand::BoxCommand(const float4& oldHalfExtents, const MemberRef& target)
    : UndoableCommand(target), m_oldHalfExtents(oldHalfExtents) {
  m_pOldValue = &m_oldHalfExtents;
}

void BoxCommand::Undo() {
  if (auto* box = static_cast<Physics::Box*>(m_target.Resolve()))
    box->m_HalfExtents = m_oldHalfExtents;
}

CapsuleCommand::CapsuleCommand(const float4& oldTop, const float4& oldBottom, float oldRadius,
                               const MemberRef& target)
    : UndoableCommand(target), m_old{oldTop, oldBottom, oldRadius} {
  m_pOldValue = &m_old;
}

void CapsuleCommand::Undo() {
  if (auto* capsule = static_cast<Physics::Capsule*>(m_target.Resolve())) {
    capsule->m_TopPoint = m_old.top;
    capsule->m_BottomPoint = m_old.bottom;
    capsule->m_fRadius = m_old.radius;
  }
}

TransformCommand::TransformCommand(const float4& oldTranslation, const quaternion& oldRotation,
                                   const float4& oldScale, const MemberRef& target,
                                   const ObjectRef& owner)
    : UndoableCommand(target), m_owner(owner) {
  m_old.translation = oldTranslation;
  m_old.rotation = oldRotation;
  m_old.scale = oldScale;
  m_pOldValue = &m_old;
}

// Restores two places: the resolved Position directly, then the owner's Transform through its
// setters. With the owner gone or without a Transform, only the first is written.
void TransformCommand::Undo() {
  auto* position = static_cast<Position*>(m_target.Resolve());
  if (!position) return;
  position->translation = m_old.translation;
  position->rotation = m_old.rotation;
  position->scale = m_old.scale;
  Core::GameObject* owner = m_owner.ResolveAlive();
  auto* transform =
      owner ? owner->GetComponent<Core::Transform>(EComponent::Transform) : nullptr;
  if (!transform) return;
  transform->SetTranslation(m_old.translation);
  transform->SetRotation(m_old.rotation);
  transform->SetScale(m_old.scale);
}

void CommandHistory::Append(std::unique_ptr<Command> command) {
  if (command) m_commands.push_back(std::move(command));
}

// Labels whatever is last in the list, so call it right after Append. Append drops a null command,
// and the labels would then land on the older one.
void CommandHistory::NameNewest(const std::string& objectName, const std::string& memberName) {
  if (m_commands.empty()) return;
  m_commands.back()->m_objectName = objectName;
  m_commands.back()->m_memberName = memberName;
}

void CommandHistory::Undo() {
  if (m_commands.empty()) return;
  // Taken off the list first: nothing an Undo does can reach it again.
  std::unique_ptr<Command> newest = std::move(m_commands.back());
  m_commands.pop_back();
  newest->Undo();
}

void CommandHistory::Clear() { m_commands.clear(); }

}  // namespace Editor
